/*
 * Runs the front end around its dialogs. A new host clears the start flags and reads the parental
 * settings; InitMenu then applies the profile, starts the music and opens the dialog g_menuMode
 * asks for. Dialogs answer with commands aimed at the host: MenuHandleEvent turns quit and start
 * into flags for the application, and on a settings change applies the profile again and replaces
 * the main menu. The two main menu pointers tie this together, since OpenMainMenu sets the one for
 * the dialog set in use and the settings command uses both to find what to close.
 */
#include "menu/Menu.h"

#include "foundation/console/Console.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "foundation/io/RegistryValues.h"
#include "game/client/KeyActions.h"
#include "menu/MenuSettings.h"
#include "menu/PrjCredits.h"
#include "menu/PrjMainMenu.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjMultiplayer.h"
#include "menu/PrjProfile.h"
#include "menu/PrjSinglePlayer.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgMainMenu.h"
#include "menu/legacy/LegacyOpeners.h"
#include "objects/GameData.h"
#include "render/Camera.h"
#include "render/Render.h"
#include "render/RenderInterface.h"
#include "sound/Music.h"
#include "sound/QVSoundInterface.h"
#include "ui/RenderWnd.h"
#include "world/light/LightEngine.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace
{
// A parental value as text; false when it cannot be read.
bool ReadParental(const char* name, char (&text)[128])
{
    // A missing value is the usual case (a new installation): read quietly, without the
    // store wrappers' error lines.
    memset(text, 0, sizeof text);
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, PARENTAL_REGISTRY_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // One byte less than the buffer is offered, so at most 127 bytes arrive and the zero at the
    // end survives even if the stored value has no terminator. A longer value makes the query fail
    // and counts as unreadable.
    DWORD type = 0, size = sizeof text - 1;
    const LONG result =
        RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    text[sizeof text - 1] = 0;
    return result == ERROR_SUCCESS;
}

// A function-local static is built on the first call, so the set is ready however early a page is
// reported.
std::set<std::string>& MissingPagesLogged()
{
    static std::set<std::string> logged;
    return logged;
}
} // namespace

void MenuPageMissing(const char* page)
{
    // insert reports true in second just for a name not yet in the set, which gives one log line
    // per page. A null name is filed as the empty string.
    if (MissingPagesLogged().insert(page ? page : "").second)
        LogPrintf(LOG_APP, "menu page %s is not in this build\n", page ? page : "");
}

cMenu::cMenu(cWnd* parent) : cBaseMenu(parent)
{
    GUARD("cMenu::cMenu");
    g_startSinglePlayer = 0;
    g_startJoin = 0;
    g_startHost = 0;
    g_startDemo = 0;
    g_hostMaxPlayers = 32;

    // Only the exact text "FALSE" turns a parental setting off.
    char text[128];
    // The test runs from left to right, so text is compared after a successful read. A missing
    // value, "false" or "0" all leave the setting at 1.
    g_bloodWounds = ReadParental("Wounds", text) && strcmp(text, "FALSE") == 0 ? 0 : 1;
    g_splashes = ReadParental("Splashes", text) && strcmp(text, "FALSE") == 0 ? 0 : 1;
    // Without a stored value the colour is 2, red. Text that does not begin with a number reads as
    // 0, black.
    g_bloodColor = ReadParental("Color", text) ? uint8_t(atoi(text)) : uint8_t(2);

    m_quitRequested = 0;
    m_startRequested = 0;
    m_mainMenuDialog = nullptr;
    m_legacyMainDialog = nullptr;
    if (g_console)
        g_console->AddFunctionHiddenV1("MenuGiveAllLevels", s_GiveAllLevels, -1);
    UNGUARD;
}

cMenu::~cMenu()
{
    GUARD("cMenu::~cMenu");
    // Takes back the command the constructor registered, by the same name and function.
    if (g_console)
        g_console->RemoveFunction("MenuGiveAllLevels", s_GiveAllLevels);
    StopMusic();
    UNGUARD;
}

void cMenu::ApplyControls()
{
    GUARD("cMenu::ApplyControls");
    if (!g_profile)
        return;
    const tProfileControls& c = g_profile->controls;
    // Both limits are needed: the first bounds the action table and the second the profile's key
    // arrays, and the smaller one ends the copy.
    for (int j = 0; j < kKeyActionCount && j < kProfileKeySlots; ++j)
    {
        g_keyActions[j].m_key1 = c.primaryKeys[j];
        g_keyActions[j].m_key2 = c.secondaryKeys[j];
    }
    if (g_input)
        g_input->SetSensitivity(float(c.mouseSensitivityX), float(c.mouseSensitivityY));
    UNGUARD;
}

void cMenu::ApplyDisplaySwitches()
{
    if (!g_profile)
        return;
    // The three display switches the profile keeps but its settings do not carry: without them
    // a restart would light and texture the world as the defaults say, whatever the options show.
    const tProfileOptions& o = g_profile->options;
    if (render)
    {
        render->m_bLightMap = o.levelLightmap ? 1 : 0;
        // The sense is reversed here: the profile says whether detail textures are on, the
        // renderer's flag says whether they are off.
        g_noDetailTextures = o.detailTextures ? 0 : 1;
    }
    if (g_lightEngine)
        g_lightEngine->m_dynamicLightsOn = o.dynamicLights ? 1 : 0;
}

// The order matters: the base host is set up first, then controls, sound, fonts, skin and display
// switches, so that the first dialog is created with all of them in place.
void cMenu::InitMenu()
{
    GUARD("cMenu::InitMenu");
    cBaseMenu::InitMenu();
    if (g_input)
    {
        g_input->m_mouseX = UiScreenWidth() / 2;
        g_input->m_mouseY = UiScreenHeight() / 2;
    }
    ApplyControls();
    if (g_soundInterface)
    {
        // A music gain of zero starts no music at all. Otherwise the volume is set before the
        // start, so the first notes already play at the profile's level.
        if (g_soundInterface->m_settings.MusicGain != 0)
        {
            SetMusicVolume(g_soundInterface->m_settings.MusicGain);
            StartMusic(nullptr, 0);
        }
        g_soundInterface->Set(7, g_soundInterface->m_settings.Gain);
    }
    SetCurrentFonts();
    SetCurrentSkin(0);
    ApplyDisplaySwitches();

    switch (g_menuMode)
    {
    case MENU_MODE_CREDITS:
    {
        cPrjCredits* credits = SNEW cPrjCredits(this);
        credits->CreateDlg(kCreditsFile, 1);
        break;
    }
    case MENU_MODE_SINGLE_PLAYER:
    case MENU_MODE_SINGLE_PLAYER_AGAIN:
    {
        if (g_legacyMenus)
        {
            OpenLegacySinglePlayer(this);
            break;
        }
        cPrjSinglePlayer* screen = SNEW cPrjSinglePlayer(this);
        screen->CreateDlg();
        break;
    }
    case MENU_MODE_MULTIPLAYER:
    {
        if (g_legacyMenus)
        {
            OpenLegacyMultiplayer(this);
            break;
        }
        cPrjMultiplayer* multiplayer = SNEW cPrjMultiplayer(this);
        multiplayer->CreateDlg();
        break;
    }
    case MENU_MODE_MAIN:
        OpenMainMenu();
        // Offered when no last profile file is known or the profile list flag is 1. The switch is
        // cleared before the dialog opens, so a later host in the same run skips it. OpenMainMenu
        // has to come first, because the main menu it stores becomes the dialog's parent.
        if (g_offerProfileDialog && (!g_lastProfileFile[0] || g_profileListShowFlag == 1))
        {
            g_offerProfileDialog = 0;
            // Offered over the main menu of the set in use, as that set's own menu does when
            // it comes back.
            if (g_legacyMenus)
                OpenLegacyProfile(m_legacyMainDialog);
            else
            {
                cPrjProfile* profiles = SNEW cPrjProfile(m_mainMenuDialog);
                profiles->CreateDlg();
            }
        }
        break;
    default:
        break;
    }
    UNGUARD;
}

// Creates the main menu of the set in use and keeps its pointer in that set's member; the other
// member is left as it was.
void cMenu::OpenMainMenu()
{
    GUARD("cMenu::OpenMainMenu");
    if (g_legacyMenus)
    {
        cDlgMainMenu* legacy = SNEW cDlgMainMenu(this);
        legacy->CreateDlg();
        m_legacyMainDialog = legacy;
        return;
    }
    m_mainMenuDialog = SNEW cPrjMainMenu(this);
    m_mainMenuDialog->CreateDlg();
    UNGUARD;
}

void cMenu::MenuHandleEvent(tEvent* e)
{
    GUARD("cMenu::MenuHandleEvent");
    // Commands for other windows pass through untouched. A command that is handled ends at
    // ClearEvent, while an unknown code returns before it and stays available.
    if (e->type != UI_EVENT_COMMAND || e->command.target != this)
        return;
    switch (e->command.code)
    {
    case MENU_CMD_QUIT:
        m_quitRequested = 1;
        break;
    case MENU_CMD_START:
        m_startRequested = 1;
        break;
    case MENU_CMD_MAIN_MENU:
        OpenMainMenu();
        break;
    // Settings and controls are applied at once, but the menu is replaced through posted commands:
    // first the close of the old one, then MENU_CMD_MAIN_MENU, which comes back to this switch and
    // opens the new one.
    case MENU_CMD_SETTINGS_CHANGED:
        ApplySettings();
        ApplyControls();
        if (m_mainMenuDialog)
            PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_mainMenuDialog);
        // The older set's pages close their main menu themselves and leave the pointer behind:
        // only a main menu that is still open is closed.
        for (int i = 0; m_legacyMainDialog && i < GetOpenCount(); ++i)
            if (DialogAt(i) == m_legacyMainDialog && DialogAt(i)->m_id == cDlgMainMenu::kId)
                PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_legacyMainDialog);
        // The loop above compares addresses before it reads anything through a pointer, and the id
        // test rules out a different dialog at the same address. Clearing the pointer here keeps a
        // later settings change from looking for a menu that is gone.
        m_legacyMainDialog = nullptr;
        PostCommand(UI_EVENT_COMMAND, MENU_CMD_MAIN_MENU, this);
        ApplyDisplaySwitches();
        break;
    default:
        return;
    }
    ClearEvent(e);
    UNGUARD;
}

void cMenu::UpdateMenu()
{
    GUARD("cMenu::UpdateMenu");
    cBaseMenu::UpdateMenu();
    UNGUARD;
}

void cMenu::DrawMenu()
{
    GUARD("cMenu::DrawMenu");
    DrawInCameraSpace();
    UNGUARD;
}

void cMenu::ErrorMessage(const char* text)
{
    GUARD("cMenu::ErrorMessage");
    cPrjMessageBox* box = SNEW cPrjMessageBox(this);
    box->CreateDlgWrapped(500, 190, text);
    UNGUARD;
}

cWnd* cMenu::AddRenderWnd(cWnd* parent, float x, float y, float width, float height,
                          const char* modelFile, const char* animation)
{
    GUARD("cMenu::AddRenderWnd");
    cRenderWnd* w = SNEW cRenderWnd(parent);
    w->SetWnd(x, y, width, height, -1);
    w->SetDlgParent(parent);
    // With a null parent the window is put into no child list here, so the caller has to keep the
    // returned pointer.
    if (parent)
        parent->AddChild(w);
    w->SetModel(modelFile);
    w->SetAnimation(animation);
    return w;
    UNGUARD;
}

void cMenu::s_GiveAllLevels()
{
    GUARD("cMenu::s_GiveAllLevels");
    cProfileGame* game = g_profile ? g_profile->GetCurrentGame() : nullptr;
    if (!game || !g_gameData)
        return;
    // The index is shared by the game data and the saved game's level records, so the loop stops
    // at the shorter of the two. Multiplayer levels keep their state, and the profile is not saved
    // here.
    for (int i = 0; i < g_gameData->GetLevelCount() && i < kProfileLevels; ++i)
        if (g_gameData->GetLevel(i)->m_singlePlayer)
            game->levels[i].unlocked = 1;
    UNGUARD;
}
