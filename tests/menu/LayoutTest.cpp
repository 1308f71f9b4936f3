// Every screen of both dialog sets, on the real front-end host with the game's own fonts and the
// demo game data, at 640x480 and 1024x768, checked by the toolkit's layout check: no text leaves
// its control and no two controls overlap. Each tab page is shown in turn (by a click on its
// tab) and checked. And the briefing's last word: the demo briefing's last line, which our font
// makes wider than the panel, is wrapped inside it and drawn once the panel is scrolled down.
#include "MenuTestSupport.h"
#include "menu/Menu.h"
#include "menu/PrjCredits.h"
#include "menu/PrjEnterIP.h"
#include "menu/PrjKitRestrictions.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjModelRestictions.h"
#include "menu/PrjMultiplayer.h"
#include "menu/PrjOptions.h"
#include "menu/PrjParental.h"
#include "menu/PrjProfile.h"
#include "menu/PrjServerOptions.h"
#include "menu/PrjSinglePlayer.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgBriefing.h"
#include "menu/legacy/DlgConfirmationInput.h"
#include "menu/legacy/DlgDemo.h"
#include "menu/legacy/DlgEnterIP.h"
#include "menu/legacy/DlgHelp.h"
#include "menu/legacy/DlgMultiplayer.h"
#include "menu/legacy/DlgParental.h"
#include "menu/legacy/DlgProfile.h"
#include "menu/legacy/DlgServerOptions.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/LegacyOpeners.h"
#include "menu/legacy/MessageBox.h"
#include "objects/GameData.h"
#include "platform/Registry.h"
#include "render/Font.h"
#include "render/RenderInterface.h"
#include "render/dx/RenderDX.h"
#include "ui/GeneralScroller.h"
#include "ui/LayoutCheck.h"
#include "ui/Scroller.h"
#include "ui/TabControl.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace menutest;

namespace
{
namespace fs = std::filesystem;

struct tScreen
{
    const char* name;
    bool legacy;
    // Opens the screen over the main menu (its parent).
    std::function<void(cWnd* mainMenu)> open;
};

template <class T, class... A> void Box(cWnd* parent, A... args)
{
    const char* kTraceName = "Layout::Box";
    T* d = SNEW T(parent);
    d->CreateDlg(args...);
}

const tScreen kScreens[] = {
    // The older set.
    {"legacy main menu", true, [](cWnd*) {}},
    {"legacy profile", true, [](cWnd* p) { OpenLegacyProfile(p); }},
    {"legacy profile name", true, [](cWnd* p) { Box<cDlgConfirmationInput2>(p, 0); }},
    {"legacy new game", true, [](cWnd* p) { OpenLegacyNewGame(p, 0, 0, 0); }},
    {"legacy options", true, [](cWnd* p) { OpenLegacyOptions(p, 0); }},
    {"legacy single player", true, [](cWnd* p) { OpenLegacySinglePlayer(p); }},
    {"legacy briefing", true, [](cWnd* p) { OpenLegacyBriefing(p); }},
    {"legacy multiplayer", true, [](cWnd* p) { OpenLegacyMultiplayer(p); }},
    {"legacy demo library", true, [](cWnd* p) { OpenLegacyDemoLibrary(p); }},
    {"legacy hidden menu", true, [](cWnd* p) { OpenLegacyHiddenMenu(p); }},
    {"legacy info", true, [](cWnd* p) { OpenLegacyInfo(p, "The level could not be loaded."); }},
    {"legacy message", true,
     [](cWnd* p) { Box<cMessageBox>(p, 377.0f, 187.0f, "Select a profile first"); }},
    {"legacy confirmation", true,
     [](cWnd* p) { Box<cDlgConfirmation>(p, 377.0f, 187.0f, "Are you sure you want to exit?"); }},
    {"legacy enter address", true, [](cWnd* p) { Box<cDlgEnterIP>(p); }},
    // The live set.
    {"main menu", false, [](cWnd*) {}},
    {"profile", false, [](cWnd* p) { Box<cPrjProfile>(p); }},
    {"options", false, [](cWnd* p) { Box<cPrjOptions>(p, 0); }},
    {"multiplayer", false, [](cWnd* p) { Box<cPrjMultiplayer>(p); }},
    {"message", false,
     [](cWnd* p) { Box<cPrjMessageBox>(p, 377.0f, 187.0f, "Select a profile first"); }},
    {"confirmation", false,
     [](cWnd* p) { Box<cPrjConfirmation>(p, 377.0f, 187.0f, "Are you sure you want to exit?"); }},
    {"enter address", false, [](cWnd* p) { Box<cPrjEnterIP>(p); }},
    {"server options", false, [](cWnd* p) { Box<cPrjServerOptions>(p, 0); }},
    {"kit restrictions", false, [](cWnd* p) { Box<cPrjKitRestrictions>(p); }},
};

// A display adapter with the usual modes, as the render interface enumerates one, so that the
// video pages fill their lists and sliders.
int AcceptAll(const void*, int, int)
{
    return 1;
}
void AdapterWithModes(cRenderInterface* in)
{
    auto d = std::make_unique<tAdapterDescription>();
    memset(d.get(), 0, sizeof *d);
    strcpy(d->szDescription, "Layout adapter");
    d->caps.bCanRenderWindowed = 1;
    d->caps.bFullScreenGamma = 1;
    d->caps.nMinFilterCaps = d->caps.nMagFilterCaps = d->caps.nMipFilterCaps = 3;
    d->desktopWidth = 1024;
    d->desktopHeight = 768;
    d->desktopFormat = PF_X8R8G8B8;
    for (int f : {PF_R5G6B5, PF_X8R8G8B8})
        for (const auto& size : {std::make_pair(640, 480), std::make_pair(800, 600),
                                 std::make_pair(1024, 768), std::make_pair(1280, 1024)})
        {
            int* m = d->modes[d->nModes++];
            m[0] = size.first, m[1] = size.second, m[2] = 60, m[3] = f;
        }
    d->acceptsDepth = AcceptAll;
    d->acceptsTexture = AcceptAll;
    ASSERT_EQ(in->EnumerateAdapter(*d, 0, &in->m_api[0].adapters[0]), 1);
    in->m_api[0].bAvailable = 1;
    in->m_api[0].nAdapters = 1;
    in->m_nApi = 0;
    in->m_displayConfig = {0, 1280, 1024, 0, 32, 16, 32, 3, 0, 50, 50, 50};
    strcpy(in->m_szConfigFile, "Cfg\\render.cfg");
}

class Layout : public MenuFixture, public ::testing::WithParamInterface<std::pair<int, int>>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround(GetParam().first, GetParam().second, Gl()));
        SetRegistryFile(m_dir.File("registry.txt").c_str());
        fs::create_directories(m_dir.File("user/Save"));
        m_savedData = g_gameData;
        g_gameData = &m_data;
        ASSERT_EQ(m_data.LoadScript("Script\\Game\\gamedata.lua"), 1);
        m_profile.CreateNewProfile("Tamsin Vale");
        m_profile.CreateNewGame("default");
        g_profile = &m_profile;
        // The demo mission, whose briefing has the longest lines.
        if (int32_t* block = LegacyCurrentLevelBlock())
            block[2] = 0;
        m_savedInterface = renderInterface;
        renderInterface = &m_interface;
        ASSERT_NO_FATAL_FAILURE(AdapterWithModes(&m_interface));
    }
    void TearDown() override
    {
        MenuFixture::TearDown();
        renderInterface = m_savedInterface;
        SetRegistryFile(nullptr);
        g_profile = nullptr;
        g_gameData = m_savedData;
        g_legacyMenus = 0;
        g_menuMode = 0;
    }
    // The pixel tests draw with a real GL context.
    virtual bool Gl() const { return false; }
    cDialog* Top() { return m_menu->DialogAt(m_menu->GetOpenCount() - 1); }
    void Front(bool legacy)
    {
        delete m_menu;
        m_menu = nullptr;
        g_legacyMenus = legacy ? 1 : 0;
        g_menuMode = MENU_MODE_MAIN;
        Host(new cMenu(nullptr));
        MenuFrame();
    }
    static void TabControls(cWnd* w, std::vector<cTabControl*>* out)
    {
        for (cWnd* c = w->m_firstChild; c; c = c->m_nextSibling)
        {
            if (cTabControl* t = dynamic_cast<cTabControl*>(c))
                out->push_back(t);
            TabControls(c, out);
        }
    }
    void Expect(cDialog* d, const std::string& where)
    {
        for (const std::string& p : UiCheckLayout(d))
            ADD_FAILURE() << where << ": " << p;
    }

    cGameData m_data;
    cGameData* m_savedData = nullptr;
    cProfile m_profile;
    cRenderInterface m_interface;
    cRenderInterface* m_savedInterface = nullptr;
};
} // namespace

TEST_P(Layout, EveryScreenKeepsItsTextsInsideAndItsControlsApart)
{
    for (const tScreen& s : kScreens)
    {
        SCOPED_TRACE(s.name);
        Front(s.legacy);
        ASSERT_EQ(m_menu->GetOpenCount(), 1);
        cDialog* main = Top();
        s.open(main);
        MenuFrame();
        cDialog* d = Top();
        Expect(d, s.name);
        std::vector<cTabControl*> tabs;
        TabControls(d, &tabs);
        for (cTabControl* t : tabs)
            for (int i = 0; i < t->m_tabCount; ++i)
            {
                cWnd* tab = t->TabAt(i);
                if (!tab || !tab->m_visible || tab->m_state == 3)
                    continue;
                float x, y;
                tab->GetGlobalPos(&x, &y);
                MenuFrame(300);
                MenuClick(int(x + tab->m_width / 2), int(y + tab->m_height / 2));
                MenuFrame();
                ASSERT_EQ(Top(), d);
                Expect(d, std::string(s.name) + ", tab " + std::to_string(i));
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Layout,
                         ::testing::Values(std::make_pair(640, 480), std::make_pair(800, 600),
                                           std::make_pair(1024, 768)),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

namespace
{
class BriefingPixels : public Layout
{
protected:
    bool Gl() const override { return true; }
};

cTextViewer* LastBlock(cWnd* w)
{
    cTextViewer* found = nullptr;
    for (cWnd* c = w->m_firstChild; c; c = c->m_nextSibling)
    {
        if (cTextViewer* v = dynamic_cast<cTextViewer*>(c))
            found = v;
        if (cTextViewer* v = LastBlock(c))
            found = v;
    }
    return found;
}
} // namespace

// The demo briefing's last line ends "the night's work."; our font makes it wider than the panel.
// Scrolled down with the wheel, the panel shows that word in full, inside its view.
TEST_P(BriefingPixels, TheLastWordIsDrawnInsideThePanel)
{
    Front(true);
    OpenLegacyBriefing(Top());
    MenuFrame();
    cDialog* page = Top();
    ASSERT_NE(dynamic_cast<cDlgBriefing*>(page), nullptr);
    // The briefing tab's page, the first of the tab control's pages and the one shown.
    auto* tabs = dynamic_cast<cTabControl*>(page->FindChildrenWithId(cDlgBriefing::kTabsId));
    ASSERT_NE(tabs, nullptr);
    cWnd* briefing = tabs->m_page;
    ASSERT_NE(briefing, nullptr);
    ASSERT_EQ(briefing->m_id, cDlgBriefing::kBriefingId);
    cGeneralScroller* panel = nullptr;
    for (cWnd* c = briefing->m_firstChild; c && !panel; c = c->m_nextSibling)
        panel = dynamic_cast<cGeneralScroller*>(c);
    ASSERT_NE(panel, nullptr);
    cTextViewer* block = LastBlock(panel);
    ASSERT_NE(block, nullptr);
    ASSERT_GT(block->m_lineCount, 3); // the file's three lines, wrapped
    const std::string last = block->GetLine(block->m_lineCount - 1);
    ASSERT_GE(last.size(), 5u);
    ASSERT_EQ(last.substr(last.size() - 5), "work.");

    float px, py;
    panel->GetGlobalPos(&px, &py);
    PointerTo(int(px + panel->m_viewWidth / 2), int(py + panel->m_viewHeight / 2));
    MenuPump();
    // The wheel until the panel stops: at the bottom of its content.
    int still = 0;
    for (int i = 0; i < 600 && still < 3; ++i)
    {
        const int before = panel->m_vOffset;
        Wheel(-1);
        MenuPump();
        still = panel->m_vOffset == before ? still + 1 : 0;
    }
    m_dx->BeginFrame(0xFF000000);
    m_menu->DrawMenu();
    m_dx->Flush();
    const std::vector<uint8_t> p = ReadPixels();
    m_dx->EndFrame(0);

    // Where the word is drawn: the block's text origin, shifted by the panel's offsets.
    cFont* font = block->GetFont(block->m_font);
    ASSERT_NE(font, nullptr);
    font->m_fScaleX = block->m_fontScaleX;
    font->m_fScaleY = block->m_fontScaleY;
    const float cell = font->m_fCellHeight * block->m_fontScaleY;
    const float x0 = px + block->m_x - float(panel->m_hOffset) + 1.0f +
                     font->GetTextWidth(last.substr(0, last.size() - 5).c_str());
    const float x1 = x0 + font->GetTextWidth("work.");
    const float y0 = py + block->m_y - float(panel->m_vOffset) + 1.0f +
                     (block->m_lineHeight - cell) * 0.5f +
                     float(block->m_lineCount - 1) * block->m_lineHeight;
    const float y1 = y0 + cell;
    EXPECT_GE(x0, px);
    EXPECT_LE(x1, px + panel->m_viewWidth);
    EXPECT_GE(y0, py);
    EXPECT_LE(y1, py + panel->m_viewHeight);
    int lit = 0;
    for (int y = int(y0); y < int(y1) && y < m_height; ++y)
        for (int x = int(x0); x < int(x1) && x < m_width; ++x)
        {
            const uint32_t c = Pixel(p, x, y);
            lit += ((c >> 16) & 0xFF) > 180 && ((c >> 8) & 0xFF) > 180 && (c & 0xFF) > 180;
        }
    EXPECT_GE(lit, 12) << "the word's box (" << x0 << ", " << y0 << ")-(" << x1 << ", " << y1
                       << ") is dark";
}

INSTANTIATE_TEST_SUITE_P(Sizes, BriefingPixels,
                         ::testing::Values(std::make_pair(640, 480), std::make_pair(800, 600),
                                           std::make_pair(1024, 768)),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });
