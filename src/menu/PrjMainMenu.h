#pragma once
// cPrjMainMenu: the front end's main screen. A full-frame dialog (window id 1137, which the
// options dialog recognises its parent by) with the four background quarters, the title word,
// the turning insignia, six buttons and the title "Main Menu". The screens it leads to replace
// it (it closes itself first) and come back by opening a new one; the profile, options and exit
// question open over it. Its parent is always the front-end host. Main thread only.

#include "ui/Dialog.h"

// What the next answered-yes command (20) means.
enum : int
{
    MAIN_MENU_PENDING_NONE = 0,
    MAIN_MENU_PENDING_SINGLE_PLAYER = 1,
    MAIN_MENU_PENDING_MULTIPLAYER = 2,
    MAIN_MENU_PENDING_QUIT = 3,
};

// The main menu's button commands.
enum : int
{
    MAIN_MENU_CMD_SINGLE_PLAYER = 103,
    MAIN_MENU_CMD_MULTIPLAYER = 104,
    MAIN_MENU_CMD_CREDITS = 105,
    MAIN_MENU_CMD_PROFILE = 107,
    MAIN_MENU_CMD_OPTIONS = 126,
    MAIN_MENU_CMD_EXIT = 145,
};

inline constexpr int kMainMenuId = 1137;

class cPrjMainMenu : public cDialog
{
public:
    explicit cPrjMainMenu(cWnd* parent) : cDialog(parent) {}
    // The host forgets it: the screens that replace it close it first.
    ~cPrjMainMenu() override;
    void CreateDlg() override;
    void HandleEvent(tEvent* e) override;

    int m_pendingAction = MAIN_MENU_PENDING_NONE;
};
