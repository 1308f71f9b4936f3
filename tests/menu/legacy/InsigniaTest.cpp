// The insignia window over an equipment box on the real in-game host: the host's insignia
// selected and scrolled into view at opening with the host's tint, the tint from the picker and
// the brightness, "Close" writing the choice into the host's equipment record and Escape writing
// nothing, the box told either way, and a window that outlives its box closing without touching
// it.
#include "LegacySupport.h"
#include "MenuTestSupport.h"
#include "foundation/debug/Memory.h"
#include "menu/GameMenu.h"
#include "menu/legacy/DlgEquipAgent.h"
#include "menu/legacy/DlgInsignia.h"
#include "objects/GameData.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/ChooseColor.h"
#include "ui/PicScroll.h"
#include "ui/Slider.h"

#include <gtest/gtest.h>
#include <string>

using namespace menutest;

namespace
{
// Five insignia with ids 1, 3, 5, 7, 9, each on a picture of the menus' skin the host does not
// load itself.
const char kInsignia[] = "DefineInsignia()\nSet(\"id\", \"1\")\nSet(\"shaderFile\", \"credit1\")\n"
                         "DefineInsignia()\nSet(\"id\", \"3\")\nSet(\"shaderFile\", \"credit2\")\n"
                         "DefineInsignia()\nSet(\"id\", \"5\")\nSet(\"shaderFile\", \"credit3\")\n"
                         "DefineInsignia()\nSet(\"id\", \"7\")\nSet(\"shaderFile\", \"credit4\")\n"
                         "DefineInsignia()\nSet(\"id\", \"9\")\nSet(\"shaderFile\", \"locked\")\n";

class Insignia : public MenuFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround());
        g_gameData = new cGameData();
        ASSERT_EQ(g_gameData->LoadText(kInsignia, sizeof kInsignia - 1, "insignia"), 1);
        g_menuMode = GAME_MENU_PAGE_MAIN;
        m_game = new cGameMenu(nullptr);
        Host(m_game);
        MenuFrame();
        m_game->m_equipment.m_value = 5;
        m_game->m_equipment.m_value2 = 0xFF102030u;
        const char* kTraceName = "Insignia";
        m_box = SNEW cDlgEquipAgent(m_game);
        m_box->SetWnd(0, 10, 345, 461, cDlgEquipAgent::kId);
        m_box->m_singlePlayer = 0;
        m_game->ExecuteDlg(m_box);
        g_insigniaOpen = 0;
        g_insigniaPos[0] = 300.0f;
        g_insigniaPos[1] = 12.0f;
    }
    void TearDown() override
    {
        MenuFixture::TearDown();
        delete g_gameData;
        g_gameData = nullptr;
        g_menuMode = 0;
        g_insigniaOpen = 0;
        g_insigniaPos[0] = 354.0f;
        g_insigniaPos[1] = 10.0f;
    }
    cDlgInsignia* Open()
    {
        cWnd::PostCommand(UI_EVENT_COMMAND, 603, m_box);
        MenuPump();
        return m_box->m_insigniaWnd;
    }
    static cPicScroll* List(cDlgInsignia* w)
    {
        return dynamic_cast<cPicScroll*>(w->FindChildrenWithId(cDlgInsignia::kPicturesId));
    }
    static cSlider* Slider(cDlgInsignia* w)
    {
        return dynamic_cast<cSlider*>(w->FindChildrenWithId(cDlgInsignia::kBrightnessId));
    }
    static cChooseColor* Picker(cDlgInsignia* w)
    {
        return dynamic_cast<cChooseColor*>(w->FindChildrenWithId(cDlgInsignia::kColourId));
    }
    void ClickClose(cDlgInsignia* w)
    {
        cWnd* close = nullptr;
        for (cWnd* c = w->m_firstChild; c; c = c->m_nextSibling)
            if (c->m_type == WND_BUTTON)
                close = c;
        ASSERT_NE(close, nullptr);
        float x, y;
        close->GetGlobalPos(&x, &y);
        MenuClick(int(x + close->m_width * 0.5f), int(y + close->m_height * 0.5f));
        MenuPump();
    }
    // The tint the player makes: a picker colour at a brightness, announced as either control
    // announces a change.
    void Tint(cDlgInsignia* w, float r, float g, float b, int brightness)
    {
        cChooseColor* picker = Picker(w);
        picker->m_chosen[0] = r;
        picker->m_chosen[1] = g;
        picker->m_chosen[2] = b;
        Slider(w)->m_value = brightness;
        cWnd::PostCommand(UI_EVENT_COMMAND, 569, w);
        MenuPump();
    }
    cGameMenu* m_game = nullptr;
    cDlgEquipAgent* m_box = nullptr;
};
} // namespace

// Opening: the host's insignia active, the first visible picture (held so that the list ends
// full), the host's tint; the picker white, the brightness 100; no insignia of the host's id
// selects nothing.
TEST_F(Insignia, OpeningShowsTheHostsInsignia)
{
    const struct
    {
        int id, active, scroll;
    } cases[] = {{5, 2, 2}, {1, 0, 0}, {9, 4, 3}, {7, 3, 3}, {42, -1, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        m_game->m_equipment.m_value = uint16_t(c.id);
        g_insigniaPos[0] = 300.0f;
        cDlgInsignia* w = Open();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(g_insigniaOpen, 1);
        EXPECT_EQ(w->m_x, 300.0f);
        EXPECT_EQ(w->m_width, 147.0f);
        EXPECT_EQ(w->m_modal, 0);
        EXPECT_EQ(w->m_stayOnTop, 1);
        cPicScroll* list = List(w);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->m_count, 5);
        EXPECT_EQ(list->m_visibleCount, 2);
        if (c.active >= 0)
        {
            EXPECT_EQ(list->m_active, list->PictureAt(c.active));
            EXPECT_EQ(list->m_activeIndex, c.active);
            EXPECT_EQ(list->m_scroll, c.scroll);
            EXPECT_EQ(list->m_selectedCell, c.active - c.scroll);
            EXPECT_EQ(list->m_pictureTint, 0xFF102030u);
        }
        else
            EXPECT_EQ(list->m_active, nullptr);
        EXPECT_EQ(Slider(w)->GetRirar(), 100);
        float colour[4];
        Picker(w)->GetChoosenColor(colour);
        EXPECT_EQ(colour[0] + colour[1] + colour[2], 3.0f);
        // A second 603 while it is open opens nothing more.
        const int open = m_game->GetOpenCount();
        cWnd::PostCommand(UI_EVENT_COMMAND, 603, m_box);
        MenuPump();
        EXPECT_EQ(m_game->GetOpenCount(), open);
        MenuTap(SDL_SCANCODE_ESCAPE);
        MenuPump();
        EXPECT_EQ(m_box->m_insigniaWnd, nullptr);
    }
}

// The tint is the picker's colour times the brightness, each channel cut; 0 is opaque black.
TEST_F(Insignia, TheTintFollowsThePickerAndTheBrightness)
{
    const struct
    {
        float r, g, b;
        int v;
        uint32_t tint;
    } cases[] = {{1.0f, 0.5f, 0.25f, 50, 0xFF7F3F1Fu},
                 {1.0f, 1.0f, 1.0f, 100, 0xFFFFFFFFu},
                 {0.2f, 0.6f, 1.0f, 0, 0xFF000000u},
                 {0.0f, 1.0f, 0.5f, 30, 0xFF004C26u}};
    cDlgInsignia* w = Open();
    ASSERT_NE(w, nullptr);
    for (const auto& c : cases)
    {
        Tint(w, c.r, c.g, c.b, c.v);
        EXPECT_EQ(List(w)->m_pictureTint, c.tint) << c.v;
    }
    // The slider announces its own change. 1 x 20 x 0.01 x 255 is just under 51 in floats and is
    // cut, not rounded.
    Slider(w)->SetRirar(20);
    MenuPump();
    EXPECT_EQ(List(w)->m_pictureTint, 0xFF003219u);
}

// Close: the picked insignia and the tint go into the host's record, the box forgets the window
// and its place returns to the start. Close untouched writes back the same values.
TEST_F(Insignia, CloseKeepsTheChoice)
{
    cDlgInsignia* w = Open();
    ASSERT_NE(w, nullptr);
    ClickClose(w);
    EXPECT_EQ(m_game->m_equipment.m_value, 5);
    EXPECT_EQ(m_game->m_equipment.m_value2, 0xFF102030u);
    EXPECT_EQ(m_box->m_insigniaWnd, nullptr);
    EXPECT_EQ(g_insigniaOpen, 0);
    EXPECT_EQ(g_insigniaPos[0], 354.0f);
    EXPECT_EQ(g_insigniaPos[1], 10.0f);

    w = Open();
    ASSERT_NE(w, nullptr);
    cPicScroll* list = List(w);
    // The second visible cell: insignia 3 (id 7), pressed above the scroll button that covers
    // its lower half.
    float x, y;
    list->GetGlobalPos(&x, &y);
    const int cx = int(x + list->m_cellX + list->m_cellWidth * 0.5f);
    const int cy = int(y + list->m_cellY + list->m_cellHeight + list->m_spacing + 10.0f);
    ASSERT_EQ(list->MouseInCells(cx, cy), 1);
    MenuClick(cx, cy);
    MenuPump();
    ASSERT_EQ(list->m_activeIndex, 3);
    Tint(w, 1.0f, 0.5f, 0.25f, 50);
    ClickClose(w);
    EXPECT_EQ(m_game->m_equipment.m_value, 7);
    EXPECT_EQ(m_game->m_equipment.m_value2, 0xFF7F3F1Fu);
}

// Escape after a new tint and picture leaves the record as it was.
TEST_F(Insignia, EscapeKeepsTheRecord)
{
    cDlgInsignia* w = Open();
    ASSERT_NE(w, nullptr);
    List(w)->SetActivePicToPos(0);
    List(w)->m_activeIndex = 0;
    Tint(w, 0.0f, 1.0f, 0.0f, 100);
    MenuTap(SDL_SCANCODE_ESCAPE);
    MenuPump();
    EXPECT_EQ(m_box->m_insigniaWnd, nullptr);
    EXPECT_EQ(g_insigniaOpen, 0);
    EXPECT_EQ(m_game->m_equipment.m_value, 5);
    EXPECT_EQ(m_game->m_equipment.m_value2, 0xFF102030u);
}

// The host's insignia not in the list: Close writes only what the player touched, the tint here.
TEST_F(Insignia, AnUnknownInsigniaKeepsItsIdUnlessPicked)
{
    m_game->m_equipment.m_value = 42;
    cDlgInsignia* w = Open();
    ASSERT_NE(w, nullptr);
    ClickClose(w);
    EXPECT_EQ(m_game->m_equipment.m_value, 42);
    EXPECT_EQ(m_game->m_equipment.m_value2, 0xFF102030u);
    w = Open();
    Tint(w, 0.0f, 0.0f, 1.0f, 100);
    ClickClose(w);
    EXPECT_EQ(m_game->m_equipment.m_value, 42);
    EXPECT_EQ(m_game->m_equipment.m_value2, 0xFF0000FFu);
}

// The box going first (its arrows close it and leave the window open): the window forgets it,
// and its Close resets the open flag and the place itself, touching no freed box (ASan).
TEST_F(Insignia, AWindowThatOutlivesItsBox)
{
    cDlgInsignia* w = Open();
    ASSERT_NE(w, nullptr);
    w->SetPosition(320.0f, 20.0f);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_box);
    MenuPump();
    m_box = nullptr;
    EXPECT_EQ(w->m_pEquipDlg, nullptr);
    EXPECT_EQ(g_insigniaOpen, 1);
    ClickClose(w);
    EXPECT_EQ(g_insigniaOpen, 0);
    EXPECT_EQ(g_insigniaPos[0], 354.0f);
    EXPECT_EQ(g_insigniaPos[1], 10.0f);
    EXPECT_EQ(m_game->m_equipment.m_value, 5);
}

// Cancel on the box closes the window with it; the pictures' shader references are given back.
TEST_F(Insignia, CancelClosesTheWindowAndGivesTheShadersBack)
{
    auto references = []
    {
        int n = 0;
        for (const char* name : {"credit1", "credit2", "credit3", "credit4", "locked"})
            n += shaderManager->GetShaderIndex(name) >= 0;
        return n;
    };
    const int before = references();
    const int shaders = shaderManager->GetShadersCount();
    const int open = m_game->GetOpenCount();
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(references(), 5);
    m_game->ActivateDlg(m_box); // the player's click on Cancel raises the box first
    cWnd::PostCommand(UI_EVENT_COMMAND, 511, m_box);
    MenuPump();
    EXPECT_EQ(m_game->GetOpenCount(), open - 1);
    EXPECT_EQ(references(), before);
    EXPECT_EQ(shaderManager->GetShadersCount(), shaders);
    EXPECT_EQ(g_insigniaPos[0], 354.0f);
}

namespace
{
// The same window over a box whose topmost window is no in-game host (the front end's planning):
// there is no record to show or keep.
class InsigniaFrontEnd : public legacytest::LegacyFixture
{
protected:
    void SetUp() override
    {
        StartAt(640, 480);
        LoadGameData(kInsignia);
        const char* kTraceName = "InsigniaFrontEnd";
        legacytest::cRecordingDialog* page = OpenRecording();
        m_box = SNEW cDlgEquipAgent(page);
        m_box->SetWnd(0, 10, 345, 461, cDlgEquipAgent::kId);
        m_host->ExecuteDlg(m_box);
    }
    void TearDown() override
    {
        legacytest::LegacyFixture::TearDown();
        g_insigniaOpen = 0;
        g_insigniaPos[0] = 354.0f;
        g_insigniaPos[1] = 10.0f;
    }
    cDlgEquipAgent* m_box = nullptr;
};
} // namespace

// Nothing selected at opening; Close still tells the box and goes.
TEST_F(InsigniaFrontEnd, NoHostRecordNoSelection)
{
    cWnd::PostCommand(UI_EVENT_COMMAND, 603, m_box);
    Deliver();
    cDlgInsignia* w = m_box->m_insigniaWnd;
    ASSERT_NE(w, nullptr);
    cPicScroll* list = dynamic_cast<cPicScroll*>(w->FindChildrenWithId(cDlgInsignia::kPicturesId));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_count, 5);
    EXPECT_EQ(list->m_active, nullptr);
    EXPECT_EQ(w->m_tintSet, 0);
    const int open = m_host->GetOpenCount();
    cWnd::PostCommand(UI_EVENT_COMMAND, 604, w);
    Deliver();
    Deliver();
    EXPECT_EQ(m_host->GetOpenCount(), open - 1);
    EXPECT_EQ(m_box->m_insigniaWnd, nullptr);
    EXPECT_EQ(g_insigniaOpen, 0);
}

// The demo data's seven insignia, each with its own picture the window can load.
TEST_F(InsigniaFrontEnd, TheDemoInsigniaHavePictures)
{
    ASSERT_EQ(m_shaders->ExecuteScript("Shaders\\legacy.script"), 1);
    delete g_gameData;
    g_gameData = new cGameData();
    ASSERT_EQ(g_gameData->LoadScript("Script\\Game\\gamedata.lua"), 1);
    ASSERT_EQ(g_gameData->GetInsigniaCount(), 7);
    m_shaders->BeginShadersLoad();
    for (int i = 0; i < 7; ++i)
    {
        const tGameInsignia* insignia = g_gameData->GetInsignia(i);
        EXPECT_EQ(insignia->m_id, i + 1);
        const int slot = m_shaders->LoadShader(insignia->m_shaderFile);
        EXPECT_GE(slot, 0) << insignia->m_shaderFile;
        if (slot >= 0)
            m_shaders->DeleteShader(slot);
    }
    m_shaders->EndShadersLoad();
}
