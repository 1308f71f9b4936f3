// The menu hosts' allocations: a balanced allocator after a thousand message boxes opened and
// closed, front ends made and deleted again and again leaving the allocator, the shaders'
// references, the font list and the event queue as they were, and a thousand drawn frames of the
// main menu under a moving pointer allocating nothing.
#include "MenuTestSupport.h"
#include "foundation/common/List.h"
#include "foundation/common/Queue.h"
#include "foundation/debug/Memory.h"
#include "menu/Menu.h"
#include "menu/PrjMainMenu.h"
#include "menu/PrjMessageBox.h"
#include "platform/Registry.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "sound/QVSoundInterface.h"
#include "ui/RenderWnd.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace menutest;

namespace
{
class MenuMemory : public MenuFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround());
        SetRegistryFile(m_dir.File("registry.txt").c_str());
        SetMemoryStatistics(1);
    }
    void TearDown() override
    {
        SetMemoryStatistics(0);
        MenuFixture::TearDown();
        SetRegistryFile(nullptr);
        g_menuMode = 0;
    }
    static int64_t Allocations()
    {
        const tMemoryStatistics s = GetMemoryStatistics();
        return s.m_smalloc + s.m_snew;
    }
    static int64_t Live()
    {
        const tMemoryStatistics s = GetMemoryStatistics();
        return s.m_smalloc + s.m_snew - s.m_sfree - s.m_sdelete;
    }
};
} // namespace

TEST_F(MenuMemory, AThousandMessageBoxesLeaveTheAllocatorBalanced)
{
    const char* kTraceName = "boxes";
    Host(new cBaseMenu(nullptr));
    m_menu->SetCurrentFonts();
    MenuFrame();
    const int64_t before = Live();
    for (int i = 0; i < 1000; ++i)
    {
        cDialog* box;
        if (i % 2)
        {
            cPrjMessageBox* b = SNEW cPrjMessageBox(m_menu);
            b->CreateDlg(500, 190, "Saved");
            box = b;
        }
        else
        {
            cPrjConfirmation2* b = SNEW cPrjConfirmation2(m_menu);
            b->CreateDlg(479, 190, "Remove?", "Odo Brack");
            box = b;
        }
        cWnd::PostCommand(UI_EVENT_COMMAND, i % 2 ? UI_CMD_YES : UI_CMD_NO, box);
        MenuFrame();
        MenuFrame();
        ASSERT_EQ(m_menu->GetOpenCount(), 0) << i;
    }
    EXPECT_EQ(Live() - before, 0);
}

TEST_F(MenuMemory, FrontEndsComeAndGoWithoutATrace)
{
    // The first host loads the skin; later ones find it.
    g_menuMode = MENU_MODE_MAIN;
    Host(new cMenu(nullptr));
    delete m_menu;
    m_menu = nullptr;
    // Once more in each mode, for what the first frames make once (the music's stream).
    for (int mode : {int(MENU_MODE_MAIN), 0})
    {
        g_menuMode = mode;
        Host(new cMenu(nullptr));
        MenuFrame(16);
        static_cast<cMenu*>(m_menu)->ErrorMessage("Connection refused");
        MenuFrame(16);
        delete m_menu;
        m_menu = nullptr;
    }
    const int slot = m_shaders->GetShaderIndex("buttonactive_1");
    ASSERT_GE(slot, 0);
    const int references = m_shaders->GetShader(slot)->m_nRefCount;
    const int shaders = m_shaders->GetShadersCount();
    const int64_t before = Live();
    for (int i = 0; i < 20; ++i)
    {
        g_menuMode = i % 2 ? MENU_MODE_MAIN : 0;
        Host(new cMenu(nullptr));
        PointerTo(400, 100 + i % 50);
        MenuFrame(16);
        if (i % 3 == 0)
            static_cast<cMenu*>(m_menu)->ErrorMessage("Connection refused");
        delete m_menu;
        m_menu = nullptr;
        ASSERT_EQ(g_uiFonts, nullptr) << i;
        ASSERT_EQ(g_uiEvents, nullptr) << i;
    }
    EXPECT_EQ(Live() - before, 0);
    EXPECT_EQ(m_shaders->GetShader(slot)->m_nRefCount, references);
    EXPECT_EQ(m_shaders->GetShadersCount(), shaders);
}

namespace
{
// The main menu drawn by llvmpipe, its insignia model included.
class MenuMemoryPixels : public MenuMemory
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround(640, 480, true));
        SetRegistryFile(m_dir.File("registry.txt").c_str());
        SetMemoryStatistics(1);
    }
};
} // namespace

// Steady frames of the main menu: the pointer goes round the middle of every visible control
// (each button's hover sound and tool tip) and every frame is updated and drawn. Once the first
// rounds have shown what they show, a thousand frames allocate nothing.
TEST_F(MenuMemoryPixels, AThousandSteadyMainMenuFramesAllocateNothing)
{
    g_menuMode = MENU_MODE_MAIN;
    Host(new cMenu(nullptr));
    MenuFrame(16);
    cMenu* menu = static_cast<cMenu*>(m_menu);
    ASSERT_NE(menu->m_mainMenuDialog, nullptr);
    std::vector<std::pair<int, int>> round;
    for (cWnd* c = menu->m_mainMenuDialog->m_firstChild; c; c = c->m_nextSibling)
    {
        if (!c->m_visible || c->m_width < 2 || c->m_height < 2)
            continue;
        float x, y;
        c->GetGlobalPos(&x, &y);
        round.emplace_back(int(x + c->m_width / 2), int(y + c->m_height / 2));
    }
    ASSERT_GE(round.size(), 8u);
    auto walk = [&](int frames)
    {
        for (int f = 0; f < frames; ++f)
        {
            const auto& p = round[size_t(f) % round.size()];
            PointerTo(p.first, p.second);
            MenuFrame(600); // past the tool tip's delay, so each tip shows
            m_dx->BeginFrame(0xFF000000);
            m_menu->DrawMenu();
            m_dx->EndFrame(0);
        }
    };
    walk(int(round.size()) * 2);
    const int64_t before = Allocations();
    const int64_t live = Live();
    walk(1000);
    EXPECT_EQ(Allocations() - before, 0);
    EXPECT_EQ(Live() - live, 0);
    EXPECT_EQ(menu->GetOpenCount(), 1) << "the pointer's round opened nothing";
}
