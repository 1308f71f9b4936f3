#pragma once
// Two small dialogs of a multiplayer game, each the only dialog of its in-game page.
//
// cPrjSelectTeam: the side to play on (SpecOps, Tango or observer with teams; the game or
// observer without). The choice goes into the host's m_team and the host is asked to close; the
// application sends the team to the server only then, so one dialog requests one team at most.
// Escape closes without a choice (m_team stays as it was).
//
// cPrjRestartMap: after a hosted game's end, "Restart map?". Yes (or Enter) closes the menu and
// asks for the restart, No stops the game and returns to the multiplayer screen, Escape only
// closes the menu. Neither dialog closes itself: the application deletes the host with them.
// Their parent is the in-game host. Main thread only.

#include "ui/Dialog.h"

enum : int
{
    SELECT_TEAM_CMD_ESCAPE = 538,
    SELECT_TEAM_CMD_FIRST = 539, // team 0 with teams, the game (3) without
    SELECT_TEAM_CMD_TANGO = 540,
    SELECT_TEAM_CMD_OBSERVERS = 599,
};

enum : int
{
    RESTART_MAP_CMD_NO = 639,
    RESTART_MAP_CMD_YES = 640,
    RESTART_MAP_CMD_ESCAPE = 641,
};

class cPrjSelectTeam : public cDialog
{
public:
    explicit cPrjSelectTeam(cWnd* parent) : cDialog(parent) {}
    ~cPrjSelectTeam() override = default;

    void HandleEvent(tEvent* e) override;
    using cDialog::CreateDlg;
    // teamGame: non-zero in a game with teams.
    virtual void CreateDlg(int teamGame);

    int m_teamGame = 0;
};

class cPrjRestartMap : public cDialog
{
public:
    explicit cPrjRestartMap(cWnd* parent) : cDialog(parent) {}
    ~cPrjRestartMap() override = default;

    void HandleEvent(tEvent* e) override;
    void CreateDlg() override;
};
