#pragma once
// The in-game menu's boxes over a running game, each made by the in-game host with the host as
// parent:
// - cDlgGameMainMenu: "Return to game", "Options", "Abort Mission", "Main menu", "Replay" (a
//   single-player mission only), "Help", "Exit game". Leaving the mission, going to the main
//   menu and quitting ask first; the answer comes back as 20 and is acted on by m_nAction.
// - cDlgRestartMap: "Restart map?" on the hosting machine after a multiplayer game ended.
// - cDlgWaitServer: "Wait for server?" on a joined machine after a multiplayer game ended.
// None hands data back: each calls a close operation of the host or writes its requests, which
// the game application reads after the menu's update. Main thread only.

#include "ui/Dialog.h"

class cDlgGameMainMenu : public cDialog
{
public:
    static constexpr int kId = 1229;

    explicit cDlgGameMainMenu(cWnd* parent);

    void HandleEvent(tEvent* e) override;
    using cDialog::CreateDlg;
    // --- added virtual operation ---
    virtual void CreateDlg(int singlePlayer);

    int m_nAction; // 145 exit, 623 abort mission, 624 main menu; -1 none
    int m_bSinglePlayer;
};

class cDlgRestartMap : public cDialog
{
public:
    explicit cDlgRestartMap(cWnd* parent);
    void HandleEvent(tEvent* e) override;
    void CreateDlg() override;
};

class cDlgWaitServer : public cDialog
{
public:
    explicit cDlgWaitServer(cWnd* parent);
    void HandleEvent(tEvent* e) override;
    void CreateDlg() override;
};
