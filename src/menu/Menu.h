#pragma once
// cMenu: the front end, the menu host that runs while no game runs. The game application makes
// it at start-up (unless a game starts from the command line), after a game stops and after an
// error, and deletes it when the player starts a game or quits. It applies the profile's
// controls, starts the menu music, opens the first dialog of the mode the application wrote
// into g_menuMode, and raises the two requests the application reads after each UpdateMenu:
// quit (command 150) and start (command 151, after a dialog filled g_menuStartRequest).
// Main thread only.

#include "menu/BaseMenu.h"
#include "menu/MenuState.h"

class cPrjMainMenu;

// Front-end modes (g_menuMode).
enum : int
{
    MENU_MODE_SINGLE_PLAYER = 1,
    MENU_MODE_MULTIPLAYER = 2,
    MENU_MODE_MAIN = 3,
    MENU_MODE_SINGLE_PLAYER_AGAIN = 4,
    MENU_MODE_CREDITS = 5,
};

// Commands the front end's dialogs send to the host.
enum : int
{
    MENU_CMD_QUIT = 150,
    MENU_CMD_START = 151,
    MENU_CMD_MAIN_MENU = 548,
    MENU_CMD_SETTINGS_CHANGED = 589,
};

// The start requests under the names the front end's dialogs use; one record, the
// application's, holds them.
inline int& g_startSinglePlayer = g_menuStartRequest.m_bSinglePlayer;
inline int& g_startJoin = g_menuStartRequest.m_bJoin;
inline int& g_startHost = g_menuStartRequest.m_bHost;
inline int& g_startDemo = g_menuStartRequest.m_bPlayRecord;
inline int& g_hostMaxPlayers = g_menuStartRequest.m_maxPlayers;

// The profile dialog is offered once per run, over the first main menu.
inline int g_offerProfileDialog = 1;

// A page of a later dialog set: logged once per page on channel 5, nothing opens.
void MenuPageMissing(const char* page);

class cMenu : public cBaseMenu
{
public:
    explicit cMenu(cWnd* parent);
    ~cMenu() override;

    void MenuHandleEvent(tEvent* e) override;
    void UpdateMenu() override;
    void InitMenu() override;
    void DrawMenu() override;

    // A message box over the front end with the text.
    void ErrorMessage(const char* text);
    // An animated model window inside a dialog (frame units).
    static cWnd* AddRenderWnd(cWnd* parent, float x, float y, float width, float height,
                              const char* modelFile, const char* animation);
    // "MenuGiveAllLevels": unlocks every single-player level of the current saved game.
    static void s_GiveAllLevels();

    int m_quitRequested;
    int m_startRequested;
    cPrjMainMenu* m_mainMenuDialog;
    // The older set's main menu while g_legacyMenus is set (its pages that make a new main menu
    // store it here), so that a profile change replaces it as it does the own one.
    cDialog* m_legacyMainDialog;

private:
    // The profile's key bindings and mouse sensitivity into the input.
    static void ApplyControls();
    // The profile's level light map, detail texture and dynamic light switches into the renderer
    // and the light engine.
    static void ApplyDisplaySwitches();
    void OpenMainMenu();
};
