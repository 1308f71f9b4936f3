// Every screen of both dialog sets (the front ends, their boxes, the planning, equipment,
// debriefing, inventory, pick-item, team, lobby and credits screens), on the real front-end host
// with the game's own fonts and the demo game data, at 640x480, 800x600 and 1024x768, checked by
// the toolkit's layout check: no text leaves its control and no two controls overlap. Each tab
// page is shown in turn (by a click on its tab) and checked. And on the screen: the older
// briefing's last word, which our font makes wider than the panel, wrapped inside it and drawn
// once the panel is scrolled down; the live briefing's lines ending inside their view; the live
// "Join Game" tab's caption drawn whole inside its button.
#include "MenuTestSupport.h"
#include "menu/Menu.h"
#include "menu/PrjCredits.h"
#include "menu/PrjDebriefing.h"
#include "menu/PrjEnterIP.h"
#include "menu/PrjEquipMultiplayer.h"
#include "menu/PrjKitRestrictions.h"
#include "menu/PrjLobby.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjModelRestictions.h"
#include "menu/PrjMultiplayer.h"
#include "menu/PrjOptions.h"
#include "menu/PrjParental.h"
#include "menu/PrjProfile.h"
#include "menu/PrjSelectTeam.h"
#include "menu/PrjServerOptions.h"
#include "menu/PrjSinglePlayer.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgBriefing.h"
#include "menu/legacy/DlgConfirmationInput.h"
#include "menu/legacy/DlgDebriefing.h"
#include "menu/legacy/DlgDemo.h"
#include "menu/legacy/DlgEnterIP.h"
#include "menu/legacy/DlgEquipAgent.h"
#include "menu/legacy/DlgHelp.h"
#include "menu/legacy/DlgInventory.h"
#include "menu/legacy/DlgMultiplayer.h"
#include "menu/legacy/DlgParental.h"
#include "menu/legacy/DlgPickItem.h"
#include "menu/legacy/DlgProfile.h"
#include "menu/legacy/DlgSelectTeam.h"
#include "menu/legacy/DlgServerOptions.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/LegacyOpeners.h"
#include "menu/legacy/MessageBox.h"
#include "objects/GameData.h"
#include "platform/Registry.h"
#include "render/Font.h"
#include "render/RenderInterface.h"
#include "render/dx/RenderDX.h"
#include "ui/CheckButton.h"
#include "ui/GeneralScroller.h"
#include "ui/GeneralScroller2.h"
#include "ui/LayoutCheck.h"
#include "ui/Scroller.h"
#include "ui/TabControl.h"
#include "ui/TextBreak.h"

#include <algorithm>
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

// Harbour Gate, the demo data's mission with agents to plan with, and its first agent (Barlow),
// whose equipment box the planning page opens.
constexpr int kHarbour = 2;
constexpr int kAgent = 6;

// The saved game's current mission: the demo mission (0), whose briefing has the longest lines,
// or another.
void AtLevel(int level)
{
    if (int32_t* block = LegacyCurrentLevelBlock())
        block[2] = level;
}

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
    {"legacy planning", true,
     [](cWnd* p)
     {
         AtLevel(kHarbour);
         OpenLegacyPlanning(p);
     }},
    {"legacy equipment", true,
     [](cWnd* p)
     {
         AtLevel(kHarbour);
         OpenLegacyEquipAgent(p, kAgent, 150.0f, 10.0f);
     }},
    {"legacy multiplayer equipment", true,
     [](cWnd* p) { Box<cDlgEquipAgent>(p, 0, 0, 0.0f, 0.0f); }},
    {"legacy debriefing, won", true, [](cWnd* p) { Box<cDlgDebriefing>(p, 1); }},
    {"legacy debriefing, lost", true, [](cWnd* p) { Box<cDlgDebriefing>(p, 0); }},
    {"legacy inventory", true, [](cWnd* p) { Box<cDlgInventory>(p); }},
    {"legacy pick item", true, [](cWnd* p) { Box<cDlgPickItem>(p); }},
    {"legacy team select", true, [](cWnd* p) { Box<cDlgSelectTeam>(p, 0); }},
    {"legacy team select, teams", true, [](cWnd* p) { Box<cDlgSelectTeam>(p, 1); }},
    {"legacy statistics", true,
     [](cWnd* p) { Box<cDlgStatistics>(p, 8, 0xFF45DC90u, "Harbour Gate"); }},
    {"legacy credits", true, [](cWnd* p) { OpenLegacyCredits(p, kCreditsFile, 0); }},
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
    {"single player", false, [](cWnd* p) { Box<cPrjSinglePlayer>(p); }},
    {"debriefing, won", false, [](cWnd* p) { Box<cPrjDebriefing>(p, 1); }},
    {"debriefing, lost", false, [](cWnd* p) { Box<cPrjDebriefing>(p, 0); }},
    {"equipment", false, [](cWnd* p) { Box<cPrjEquipMultiplayer>(p); }},
    {"team select", false, [](cWnd* p) { Box<cPrjSelectTeam>(p, 0); }},
    {"team select, teams", false, [](cWnd* p) { Box<cPrjSelectTeam>(p, 1); }},
    {"restart map", false, [](cWnd* p) { Box<cPrjRestartMap>(p); }},
    {"lobby, host", false, [](cWnd* p) { Box<cPrjLobby>(p, 1, 0); }},
    {"lobby, joined, teams", false, [](cWnd* p) { Box<cPrjLobby>(p, 0, 1); }},
    {"credits", false, [](cWnd* p) { Box<cPrjCredits>(p, kCreditsFile, 0); }},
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
    // The wheel until the panel stops: at the bottom of its content.
    template <class tPanel> void WheelToTheEnd(tPanel* panel)
    {
        int still = 0;
        for (int i = 0; i < 600 && still < 3; ++i)
        {
            const int before = panel->m_vOffset;
            Wheel(-1);
            MenuPump();
            still = panel->m_vOffset == before ? still + 1 : 0;
        }
    }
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
        AtLevel(0);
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
        g_lastMultiplayerTab = 0;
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
        AtLevel(0);
        Front(s.legacy);
        ASSERT_EQ(m_menu->GetOpenCount(), 1);
        cDialog* main = Top();
        s.open(main);
        MenuFrame();
        cDialog* d = Top();
        // Each screen but the main menus is a dialog of its own over the main menu.
        if (!strstr(s.name, "main menu"))
        {
            ASSERT_NE(d, main) << "the screen did not open";
        }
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
    WheelToTheEnd(panel);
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

namespace
{
// The panel's text blocks in child order.
std::vector<cTextViewer*> Blocks(cWnd* panel)
{
    std::vector<cTextViewer*> out;
    for (cWnd* c = panel->m_firstChild; c; c = c->m_nextSibling)
        if (cTextViewer* v = dynamic_cast<cTextViewer*>(c))
            out.push_back(v);
    return out;
}
} // namespace

// The live single-player page's briefing: the demo mission's text wrapped into the panel's view
// (the panel less its bar's strip and its right edge). Each line, measured the way the font draws
// it, ends inside the view; on the screen its last letter is drawn, and no pixel of the texts lies
// right of the view: the menu drawn with and without the panel's texts differs in the last
// letter's cell and nowhere in the strip between the view and the bar. Checked at the top and,
// where the text is longer than the view, once scrolled down to the end with the wheel.
TEST_P(BriefingPixels, TheLiveBriefingsLinesEndInsideItsView)
{
    Front(false);
    Box<cPrjSinglePlayer>(Top());
    MenuFrame();
    cDialog* page = Top();
    ASSERT_NE(dynamic_cast<cPrjSinglePlayer*>(page), nullptr);
    for (const std::string& p : UiCheckLayout(page))
        ADD_FAILURE() << p;
    auto* panel =
        dynamic_cast<cGeneralScroller2*>(page->FindChildrenWithId(SINGLE_PLAYER_BRIEFING_ID));
    ASSERT_NE(panel, nullptr);
    const std::vector<cTextViewer*> blocks = Blocks(panel);
    ASSERT_FALSE(blocks.empty());
    int wrapped = 0;
    for (cTextViewer* v : blocks)
        wrapped += v->m_lineCount > 1;
    ASSERT_GT(wrapped, 0) << "the demo briefing has lines wider than the panel";

    float view[4];
    panel->ViewRect(view);
    // Draws the menu; with hide, the panel's texts are left out.
    auto draw = [&](bool hide)
    {
        for (cTextViewer* v : blocks)
            v->ShowWnd(hide ? 0 : 1);
        m_dx->BeginFrame(0xFF000000);
        m_menu->DrawMenu();
        m_dx->Flush();
        std::vector<uint8_t> p = ReadPixels();
        m_dx->EndFrame(0);
        for (cTextViewer* v : blocks)
            v->ShowWnd(1);
        return p;
    };
    int checked = 0;
    auto checkShown = [&](const char* where)
    {
        const std::vector<uint8_t> with = draw(false), without = draw(true);
        float gx, gy;
        panel->GetGlobalPos(&gx, &gy);
        const float right = gx + panel->m_viewWidth;
        for (cTextViewer* v : blocks)
        {
            cFont* font = v->GetFont(v->m_font);
            ASSERT_NE(font, nullptr);
            font->m_fScaleX = v->m_fontScaleX;
            font->m_fScaleY = v->m_fontScaleY;
            const float cell = font->m_fCellHeight * v->m_fontScaleY;
            const float x0 = gx + v->m_x - float(panel->m_hOffset) + 1.0f;
            for (int i = 0; i < v->m_lineCount; ++i)
            {
                std::string line = v->GetLine(i);
                while (!line.empty() && line.back() == ' ')
                    line.pop_back();
                if (line.empty())
                    continue;
                const float y0 = gy + v->m_y - float(panel->m_vOffset) + 1.0f +
                                 (v->m_lineHeight - cell) * 0.5f + float(i) * v->m_lineHeight;
                // Lines the view shows whole.
                if (y0 < view[1] || y0 + cell > view[3])
                    continue;
                const float x1 = x0 + font->GetTextWidth(line.c_str());
                const float last = font->GetTextWidth(line.substr(line.size() - 1).c_str());
                SCOPED_TRACE(std::string(where) + ": \"" + line + "\"");
                EXPECT_LE(x1, right + 1.0f)
                    << "the line ends " << x1 - right << " px past the view";
                int changed = 0;
                for (int y = int(y0); y < int(y0 + cell) && y < m_height; ++y)
                    for (int x = int(x1 - last) - 1; x < int(x1) + 1 && x < m_width; ++x)
                        changed += Pixel(with, x, y) != Pixel(without, x, y);
                EXPECT_GE(changed, 1) << "the last letter's cell (" << x1 - last << ", " << y0
                                      << ")-(" << x1 << ", " << y0 + cell << ") is empty";
                ++checked;
            }
        }
        int past = 0;
        for (int y = int(view[1]); y < int(view[3]) && y < m_height; ++y)
            for (int x = int(right) + 2; x < int(view[2]) && x < m_width; ++x)
                past += Pixel(with, x, y) != Pixel(without, x, y);
        EXPECT_EQ(past, 0) << where << ": text pixels between the view's right edge " << right
                           << " and the bar at " << view[2];
    };
    checkShown("top");
    PointerTo(int((view[0] + view[2]) / 2), int((view[1] + view[3]) / 2));
    MenuPump();
    WheelToTheEnd(panel);
    if (panel->m_vOffset > 0)
        checkShown("scrolled down");
    EXPECT_GE(checked, 5);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BriefingPixels,
                         ::testing::Values(std::make_pair(640, 480), std::make_pair(800, 600),
                                           std::make_pair(1024, 768)),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

namespace
{
class TabPixels : public Layout
{
protected:
    bool Gl() const override { return true; }
};
} // namespace

// The live multiplayer screen's "Join Game" tab, inactive, active and under the pointer: its
// caption is drawn whole inside the button. The menu drawn with the caption and with it
// transparent differs only inside the button's frame, and its first letter (the "J", whose hook
// reaches left of the pen) is there.
TEST_P(TabPixels, JoinGameIsDrawnWholeInsideItsTab)
{
    for (const int page : {0, 1})
        for (const bool hovered : {false, true})
        {
            SCOPED_TRACE(std::string(page ? "Join Game page" : "Host Game page") +
                         (hovered ? ", pointer on the tab" : ""));
            g_lastMultiplayerTab = page;
            Front(false);
            Box<cPrjMultiplayer>(Top());
            MenuFrame();
            auto* tabs = dynamic_cast<cTabControl*>(Top()->FindChildrenWithId(1054));
            ASSERT_NE(tabs, nullptr);
            cCheckButton* join = nullptr;
            for (int i = 0; i < tabs->m_tabCount; ++i)
                if (auto* t = dynamic_cast<cCheckButton*>(tabs->TabAt(i));
                    t && t->m_caption && std::string(t->m_caption) == "Join Game")
                    join = t;
            ASSERT_NE(join, nullptr);
            float x, y;
            join->GetGlobalPos(&x, &y);
            PointerTo(hovered ? int(x + join->m_width / 2) : 2, hovered ? int(y + 4) : 2);
            MenuFrame(300);
            MenuFrame();
            EXPECT_EQ(join->m_checked, page);
            auto draw = [&]()
            {
                m_dx->BeginFrame(0xFF000000);
                m_menu->DrawMenu();
                m_dx->Flush();
                std::vector<uint8_t> p = ReadPixels();
                m_dx->EndFrame(0);
                return p;
            };
            const std::vector<uint8_t> with = draw();
            uint32_t colours[4];
            std::copy(join->m_captionColors, join->m_captionColors + 4, colours);
            std::fill(join->m_captionColors, join->m_captionColors + 4, 0u);
            const std::vector<uint8_t> without = draw();
            std::copy(colours, colours + 4, join->m_captionColors);

            // Inside the button's frame (two of its units each side).
            const float inset = 2.0f * g_uiScaleX;
            const float fx0 = x + inset, fx1 = x + join->m_width - inset;
            int inside = 0, outside = 0, first = 0;
            cFont* font = join->GetFont(join->m_font);
            ASSERT_NE(font, nullptr);
            font->m_fScaleX = join->m_fontScaleX;
            font->m_fScaleY = join->m_fontScaleY;
            const float pen = x + join->m_textX;
            const float j0 = pen - UiTextOverhang(font, "J"), j1 = pen + font->GetTextWidth("J");
            for (int py = 0; py < m_height; ++py)
                for (int px = 0; px < m_width; ++px)
                {
                    if (Pixel(with, px, py) == Pixel(without, px, py))
                        continue;
                    const bool in = px >= fx0 && px < fx1 && py >= y - 20.0f * g_uiScaleY &&
                                    py < y + join->m_height;
                    (in ? inside : outside)++;
                    first += in && px >= j0 && px < j1;
                }
            EXPECT_GT(inside, 20) << "the caption is drawn";
            EXPECT_EQ(outside, 0) << "caption pixels on or outside the frame of the tab at (" << x
                                  << ", " << y << ")";
            EXPECT_GE(first, 4) << "the J between " << j0 << " and " << j1;
        }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TabPixels,
                         ::testing::Values(std::make_pair(640, 480), std::make_pair(1024, 768)),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });
