#pragma once
// cPrjGameMainMenu: the column of buttons the menu key opens over a running game (window id 1229,
// which the options dialog recognises as its in-game parent): return, restart the mission (single
// player only), abort, options, main menu and exit. cPrjGameMainMenuDemo is its twin while a
// recording plays back: return, main menu and exit.
//
// Neither acts on the game: each answer becomes a request on the in-game host, which the
// application carries out after the host's update. The three answers that end the game ask a
// yes-or-no question first and act on its answered-yes command; a No leaves the pending question
// as it was until the next one replaces it. The parent is always the in-game host. Main thread
// only.

#include "ui/Dialog.h"

inline constexpr int kGameMainMenuDialogId = 1229;

// The in-game main menu's commands.
enum : int
{
    GAME_MAIN_MENU_CMD_RETURN = 622,
    GAME_MAIN_MENU_CMD_ABORT = 623,
    GAME_MAIN_MENU_CMD_MAIN_MENU = 624,
    GAME_MAIN_MENU_CMD_OPTIONS = 126,
    GAME_MAIN_MENU_CMD_EXIT = 145,
    GAME_MAIN_MENU_CMD_RESTART = 702,
};

class cPrjGameMainMenu : public cDialog
{
public:
    explicit cPrjGameMainMenu(cWnd* parent) : cDialog(parent) {}
    ~cPrjGameMainMenu() override = default;

    void HandleEvent(tEvent* e) override;
    using cDialog::CreateDlg;
    // restartAllowed: non-zero offers "Restart level" (single-player missions).
    virtual void CreateDlg(int restartAllowed);

    int pendingCommand = -1; // 623, 624 or 145 while its question is open; -1 none
    int restartAllowed = 0;
};

class cPrjGameMainMenuDemo : public cDialog
{
public:
    explicit cPrjGameMainMenuDemo(cWnd* parent) : cDialog(parent) {}
    ~cPrjGameMainMenuDemo() override = default;

    void HandleEvent(tEvent* e) override;
    void CreateDlg() override;

    int pendingCommand = -1;
};
