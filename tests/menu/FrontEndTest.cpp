// The front-end host and the main menu on the real skin, fonts and sounds: the parental values
// through the real registry store in a temporary file, the dialog each mode opens, the host's
// commands, the rebuild of the main menu, and the main menu's buttons and exit question through
// real clicks and key releases.
#include "MenuTestSupport.h"
#include "TexMaker.h"
#include "foundation/debug/Log.h"
#include "game/client/KeyActions.h"
#include "menu/Menu.h"
#include "menu/MenuSettings.h"
#include "menu/PrjMainMenu.h"
#include "menu/PrjMessageBox.h"
#include "menu/Profile.h"
#include "platform/Registry.h"
#include "render/RenderInterface.h"
#include "render/dx/RenderDX.h"
#include "sound/QVSoundInterface.h"
#include "support/TestSupport.h"
#include "world/light/LightEngine.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace menutest;

namespace
{
std::string* s_log = nullptr;

class FrontEnd : public MenuFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround());
        SetRegistryFile(m_dir.File("registry.txt").c_str());
        // The first run's profile dialog has tests of its own.
        g_offerProfileDialog = 0;
        s_log = &m_log;
        SetLogHook([](const char* text) { return (*s_log += text), 1; });
    }
    void TearDown() override
    {
        SetLogHook(nullptr);
        s_log = nullptr;
        MenuFixture::TearDown();
        SetRegistryFile(nullptr);
        g_menuMode = 0;
    }
    cMenu* Open(int mode)
    {
        g_menuMode = mode;
        cMenu* m = new cMenu(nullptr);
        Host(m);
        MenuFrame();
        return m;
    }
    cMenu* FrontMenu() { return static_cast<cMenu*>(m_menu); }
    void Post(int code, cWnd* target)
    {
        cWnd::PostCommand(UI_EVENT_COMMAND, code, target);
        MenuFrame();
    }
    void ClickButton(cDialog* d, int id)
    {
        cWnd* b = d->FindChildrenWithId(id);
        ASSERT_NE(b, nullptr) << id;
        float x, y;
        b->GetGlobalPos(&x, &y);
        MenuClick(int(x + b->m_width / 2), int(y + b->m_height / 2));
        for (int i = 0; i < 3; ++i)
            MenuFrame();
    }
    cDialog* Top() { return m_menu->DialogAt(m_menu->GetOpenCount() - 1); }
    std::string m_log;
};

void WriteStore(const std::string& path, const std::string& values)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << "[HKEY_LOCAL_MACHINE\\Software\\Brannock Rirar\\Kelto labs\\Vardel Dira "
         "(mature)\\Parental]\n"
      << values;
}
} // namespace

TEST_F(FrontEnd, ParentalValuesFromTheStore)
{
    struct
    {
        const char* store; // null: no file at all
        int wounds, splashes, colour;
    } const cases[] = {
        {nullptr, 1, 1, 2},
        {"Wounds=sz:FALSE\nSplashes=sz:FALSE\nColor=sz:0\n", 0, 0, 0},
        {"Wounds=sz:false\nSplashes=sz:TRUE\nColor=sz:1\n", 1, 1, 1},
        {"Wounds=sz:yes\nSplashes=sz:FALSE \nColor=sz:7\n", 1, 1, 7},
        {"Wounds=sz:FALSE\nColor=sz:abc\n", 0, 1, 0},
        {"Color=sz:258\n", 1, 1, 2},
        {"Splashes=sz:FALSE\n", 1, 0, 2},
        // A damaged store: nothing in it is read.
        {"\x01\x02garbage without a key\n=\n[[[\nWounds=zz\n", 1, 1, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.store ? c.store : "(no store)");
        const std::string path = m_dir.File("registry.txt");
        std::remove(path.c_str());
        if (c.store)
            WriteStore(path, c.store);
        g_bloodWounds = g_splashes = 9;
        g_bloodColor = 9;
        cMenu m(nullptr);
        EXPECT_EQ(g_bloodWounds, c.wounds);
        EXPECT_EQ(g_splashes, c.splashes);
        EXPECT_EQ(g_bloodColor, c.colour);
    }
}

TEST_F(FrontEnd, TheConstructorClearsTheStartRequests)
{
    g_startSinglePlayer = g_startJoin = g_startHost = g_startDemo = 1;
    g_hostMaxPlayers = 3;
    cMenu* m = Open(0);
    EXPECT_EQ(g_menuStartRequest.m_bSinglePlayer, 0);
    EXPECT_EQ(g_menuStartRequest.m_bJoin, 0);
    EXPECT_EQ(g_menuStartRequest.m_bHost, 0);
    EXPECT_EQ(g_menuStartRequest.m_bPlayRecord, 0);
    EXPECT_EQ(g_menuStartRequest.m_maxPlayers, 32);
    EXPECT_EQ(m->m_quitRequested, 0);
    EXPECT_EQ(m->m_startRequested, 0);
    EXPECT_EQ(m->m_mainMenuDialog, nullptr);
    EXPECT_EQ(m->GetCurrentFontNo(), 0);
    EXPECT_EQ(m->GetCurrentSkinNo(), 0);
}

TEST_F(FrontEnd, ModesOpenTheirDialogs)
{
    struct
    {
        int mode;
        int open;
    } const cases[] = {{0, 0}, {6, 0}, {3, 1}, {1, 1}, {4, 1}, {2, 1}, {5, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        cMenu* m = Open(c.mode);
        EXPECT_EQ(m->GetOpenCount(), c.open);
        if (c.mode == 3)
        {
            ASSERT_NE(m->m_mainMenuDialog, nullptr);
            EXPECT_EQ(m->m_mainMenuDialog->m_id, kMainMenuId);
        }
        // The host runs and draws its pointer without any dialog (the insignia of the main menu
        // and the single-player screen needs a device: it is drawn on llvmpipe below).
        if (c.open == 0)
        {
            m_recorder->TakeBatches();
            m->DrawMenu();
            int pointer = 0;
            for (const uitest::tQuad& q : Drawn().quads)
                pointer += q.shader == m->GetTex(20)->cell[0][0].shader;
            EXPECT_EQ(pointer, 1);
        }
        delete m_menu;
        m_menu = nullptr;
    }
    // Every mode's page is in this build.
    EXPECT_EQ(m_log.find("is not in this build"), std::string::npos);
}

TEST_F(FrontEnd, TheHostsCommands)
{
    cMenu* m = Open(0);
    cDialog* other = new cDialog(m);
    other->SetWnd(0, 0, 100, 100, 7);
    other->ExecuteDlg(other);
    MenuFrame();
    Post(MENU_CMD_START, other);
    EXPECT_EQ(m->m_startRequested, 0);
    Post(MENU_CMD_QUIT, other);
    EXPECT_EQ(m->m_quitRequested, 0);
    Post(MENU_CMD_START, m);
    EXPECT_EQ(m->m_startRequested, 1);
    EXPECT_EQ(m->m_quitRequested, 0);
    Post(MENU_CMD_QUIT, m);
    EXPECT_EQ(m->m_quitRequested, 1);
    // 589 without a main menu still opens one, in the same frame.
    Post(MENU_CMD_SETTINGS_CHANGED, m);
    ASSERT_NE(m->m_mainMenuDialog, nullptr);
    EXPECT_EQ(m->GetOpenCount(), 2);
    // And with one, replaces it.
    cPrjMainMenu* first = m->m_mainMenuDialog;
    Post(MENU_CMD_SETTINGS_CHANGED, m);
    EXPECT_EQ(m->GetOpenCount(), 2);
    EXPECT_NE(m->m_mainMenuDialog, nullptr);
    int mainMenus = 0;
    for (int i = 0; i < m->GetOpenCount(); ++i)
        mainMenus += m->DialogAt(i)->m_id == kMainMenuId;
    EXPECT_EQ(mainMenus, 1);
    (void)first;
}

TEST_F(FrontEnd, ErrorMessageOverTheFrontEnd)
{
    cMenu* m = Open(3);
    m->ErrorMessage("Connection refused");
    MenuFrame();
    cDialog* box = Top();
    ASSERT_NE(dynamic_cast<cPrjMessageBox*>(box), nullptr);
    EXPECT_EQ(box->m_x, 70.0f);
    EXPECT_EQ(box->m_y, 145.0f);
    // Escape acts as OK; the main menu below it receives the answer and changes nothing (its
    // pending action is 0).
    MenuTap(SDL_SCANCODE_ESCAPE);
    for (int i = 0; i < 3; ++i)
        MenuFrame();
    EXPECT_EQ(m->GetOpenCount(), 1);
    EXPECT_EQ(m->m_quitRequested, 0);
    EXPECT_EQ(m->m_mainMenuDialog->m_pendingAction, 0);
}

TEST_F(FrontEnd, TheMenuMusicStartsAndStops)
{
    g_soundInterface->m_settings.MusicGain = 60;
    SoundCalls();
    Open(3);
    bool started = false;
    for (const std::string& c : SoundCalls())
        started |= c.find("menu101.wav") != std::string::npos;
    EXPECT_TRUE(started);
    delete m_menu;
    m_menu = nullptr;
    bool stopped = false;
    for (const std::string& c : SoundCalls())
        stopped |= c.rfind("Stop(", 0) == 0 || c.rfind("ReleaseSound(", 0) == 0;
    EXPECT_TRUE(stopped);
    // Without a music volume no music starts.
    g_soundInterface->m_settings.MusicGain = 0;
    Open(3);
    for (const std::string& c : SoundCalls())
        EXPECT_EQ(c.find("menu101.wav"), std::string::npos) << c;
}

TEST_F(FrontEnd, TheMainMenuScreen)
{
    cMenu* m = Open(3);
    cPrjMainMenu* mm = m->m_mainMenuDialog;
    ASSERT_NE(mm, nullptr);
    EXPECT_EQ(mm->m_x, 0.0f);
    EXPECT_EQ(mm->m_width, 640.0f);
    EXPECT_EQ(mm->m_modal, 0);
    EXPECT_EQ(mm->m_stayOnTop, 0);
    EXPECT_EQ(mm->m_tabCount, 6);
    EXPECT_EQ(mm->m_focus, nullptr);
    const struct
    {
        int id;
        float y;
        int tab;
    } buttons[] = {{107, 73, 0},  {103, 130, 1}, {104, 187, 2},
                   {126, 244, 3}, {105, 301, 4}, {145, 358, 5}};
    for (const auto& b : buttons)
    {
        cWnd* w = mm->FindChildrenWithId(b.id);
        ASSERT_NE(w, nullptr) << b.id;
        EXPECT_EQ(w->m_x, 352.0f);
        EXPECT_EQ(w->m_y, b.y);
        EXPECT_EQ(w->m_width, 206.0f);
        EXPECT_EQ(w->m_tabOrder, b.tab);
    }
}

TEST_F(FrontEnd, ExitQuestionByKeysAndClicks)
{
    cMenu* m = Open(3);
    cPrjMainMenu* mm = m->m_mainMenuDialog;
    // Escape opens the question; Escape on it closes it without quitting.
    MenuTap(SDL_SCANCODE_ESCAPE);
    MenuFrame();
    ASSERT_EQ(m->GetOpenCount(), 2);
    EXPECT_NE(dynamic_cast<cPrjConfirmation*>(Top()), nullptr);
    EXPECT_EQ(mm->m_pendingAction, MAIN_MENU_PENDING_QUIT);
    MenuTap(SDL_SCANCODE_ESCAPE);
    for (int i = 0; i < 3; ++i)
        MenuFrame();
    EXPECT_EQ(m->GetOpenCount(), 1);
    EXPECT_EQ(m->m_quitRequested, 0);
    EXPECT_EQ(mm->m_pendingAction, MAIN_MENU_PENDING_QUIT); // No leaves it set
    // Single Player after the cancelled question goes to the single-player screen, which
    // replaces the main menu; its Back (Escape) brings a new one.
    ClickButton(mm, MAIN_MENU_CMD_SINGLE_PLAYER);
    EXPECT_EQ(m->m_quitRequested, 0);
    ASSERT_EQ(m->GetOpenCount(), 1);
    EXPECT_EQ(Top()->m_id, 1019);
    EXPECT_EQ(m->m_mainMenuDialog, nullptr);
    MenuTap(SDL_SCANCODE_ESCAPE);
    for (int i = 0; i < 3; ++i)
        MenuFrame();
    mm = m->m_mainMenuDialog;
    ASSERT_NE(mm, nullptr);
    EXPECT_EQ(mm->m_pendingAction, MAIN_MENU_PENDING_NONE);
    // Exit Game by a click, then Yes by a click: quit.
    ClickButton(mm, MAIN_MENU_CMD_EXIT);
    ASSERT_EQ(m->GetOpenCount(), 2);
    ClickButton(Top(), UI_CMD_YES);
    EXPECT_EQ(m->m_quitRequested, 1);
    EXPECT_EQ(mm->m_pendingAction, MAIN_MENU_PENDING_NONE);
}

namespace
{
class FrontEndPixels : public MenuFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround(640, 480, true));
        SetRegistryFile(m_dir.File("registry.txt").c_str());
    }
    void TearDown() override
    {
        MenuFixture::TearDown();
        SetRegistryFile(nullptr);
        g_menuMode = 0;
    }
};
} // namespace

// The main menu as llvmpipe draws it: the background quarters, the buttons in their skin and
// the pointer over them.
TEST_F(FrontEndPixels, TheMainMenuOnTheScreen)
{
    g_menuMode = MENU_MODE_MAIN;
    Host(new cMenu(nullptr));
    PointerTo(600, 20);
    MenuPump();
    m_dx->BeginFrame(0xFF000000);
    m_menu->DrawMenu();
    m_dx->Flush();
    const std::vector<uint8_t> p = ReadPixels();
    m_dx->EndFrame(0);
    if (const char* shot = getenv("ZR_MENU_SHOT"))
    {
        std::ofstream f(shot, std::ios::binary);
        f << "P6\n640 480\n255\n";
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
            {
                const uint32_t c = Pixel(p, x, y);
                f.put(char(c >> 16)).put(char(c >> 8)).put(char(c));
            }
    }
    auto tint = [](const char* name)
    { return texmake::MenuSkinTint(texmake::MenuSkinIndex(name)); };
    // The background quarters.
    EXPECT_TRUE(uitest::Near(Pixel(p, 100, 20), tint("bkgr1"), 3)) << std::hex << Pixel(p, 100, 20);
    EXPECT_TRUE(uitest::Near(Pixel(p, 620, 470), tint("bkgr4"), 3))
        << std::hex << Pixel(p, 620, 470);
    // A button's upper middle (its top row is two cells high): the inactive set's tint.
    EXPECT_TRUE(uitest::Near(Pixel(p, 455, 73 + 12), tint("buttoninactive"), 3))
        << std::hex << Pixel(p, 455, 85);
    // The cursor at the pointer.
    EXPECT_TRUE(uitest::Near(Pixel(p, 600, 20), tint("cursor"), 3))
        << std::hex << Pixel(p, 600, 20);
}

namespace
{
// A current profile for one test, and the globals it touches put back after it.
class FrontEndProfile : public FrontEnd
{
protected:
    void SetUp() override
    {
        FrontEnd::SetUp();
        m_profile = new cProfile();
        m_profile->CreateNewProfile("Tamsin Vale");
        g_profile = m_profile;
        m_lastFile = g_lastProfileFile[0];
        m_showFlag = g_profileListShowFlag;
    }
    void TearDown() override
    {
        FrontEnd::TearDown();
        g_profile = nullptr;
        delete m_profile;
        ResetKeyActions();
        g_profileListShowFlag = m_showFlag;
        memset(g_lastProfileFile, 0, sizeof g_lastProfileFile);
        g_ragdollDeaths = 1;
    }
    cProfile* m_profile = nullptr;
    char m_lastFile = 0;
    int m_showFlag = 1;
};

int ProfileFilesUnder(const std::string& folder)
{
    int n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        n += e.path().extension() == ".profile";
    return n;
}
} // namespace

// The display switches the profile keeps (light map, detail textures, dynamic lights) are in force
// from the front end's start, as the options show them after a restart.
TEST_F(FrontEndProfile, TheProfilesControlsAndDisplaySwitchesAreApplied)
{
    cLightEngine engine;
    const zrtest::cKeep<cLightEngine*> keepEngine(g_lightEngine, &engine);
    const zrtest::cKeep<int> keepDetail(g_noDetailTextures, g_noDetailTextures);
    m_profile->controls.primaryKeys[3] = 44;
    m_profile->controls.secondaryKeys[3] = -1;
    m_profile->controls.primaryKeys[38] = 257;
    m_profile->options.levelLightmap = 1;
    m_profile->options.dynamicLights = 0;
    m_profile->options.detailTextures = 1;
    render->m_bLightMap = 0;
    engine.m_dynamicLightsOn = 1;
    g_noDetailTextures = 1;
    cMenu* m = Open(0);
    EXPECT_EQ(g_keyActions[3].m_key1, 44);
    EXPECT_EQ(g_keyActions[3].m_key2, -1);
    EXPECT_EQ(g_keyActions[38].m_key1, 257);
    EXPECT_EQ(render->m_bLightMap, 1);
    EXPECT_EQ(engine.m_dynamicLightsOn, 0);
    EXPECT_EQ(g_noDetailTextures, 0);
    // A settings change applies the profile's options, bindings and switches again.
    m_profile->options.levelLightmap = 0;
    m_profile->options.ragdollDamage = 0;
    m_profile->options.dynamicLights = 1;
    m_profile->options.detailTextures = 0;
    m_profile->controls.primaryKeys[3] = 45;
    Post(MENU_CMD_SETTINGS_CHANGED, m);
    EXPECT_EQ(render->m_bLightMap, 0);
    EXPECT_EQ(g_ragdollDeaths, 0);
    EXPECT_EQ(g_keyActions[3].m_key1, 45);
    EXPECT_EQ(engine.m_dynamicLightsOn, 1);
    EXPECT_EQ(g_noDetailTextures, 1);
}

TEST_F(FrontEndProfile, TheProfileDialogIsOfferedOncePerRun)
{
    struct
    {
        const char* lastFile;
        int showFlag;
        int offer; // the flag before the start
        int offered;
    } const cases[] = {
        {"", 2, 1, 1},
        {"save1.profile", 1, 1, 1},
        {"save1.profile", 2, 1, 0},
        {"", 1, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lastFile << " " << c.showFlag << " " << c.offer);
        memset(g_lastProfileFile, 0, sizeof g_lastProfileFile);
        strcpy(g_lastProfileFile, c.lastFile);
        g_profileListShowFlag = c.showFlag;
        g_offerProfileDialog = c.offer;
        Open(3);
        EXPECT_EQ(g_offerProfileDialog, c.offer && !c.offered ? 1 : 0);
        delete m_menu;
        m_menu = nullptr;
    }
}

TEST_F(FrontEndProfile, YesOnTheExitQuestionSavesTheProfileOnce)
{
    // The save folder the game makes at start-up.
    std::filesystem::create_directories(m_dir.File("user/Save"));
    cMenu* m = Open(3);
    ASSERT_EQ(ProfileFilesUnder(m_dir.Path()), 0);
    MenuTap(SDL_SCANCODE_ESCAPE);
    MenuFrame();
    ASSERT_EQ(m->GetOpenCount(), 2);
    ClickButton(Top(), UI_CMD_YES);
    EXPECT_EQ(m->m_quitRequested, 1);
    EXPECT_EQ(ProfileFilesUnder(m_dir.Path()), 1);
    // The file is the profile: it loads back with its name.
    cProfile loaded;
    ASSERT_EQ(loaded.Load(m_profile->fileName), 1);
    EXPECT_STREQ(loaded.displayName, "Tamsin Vale");
}
