#pragma once
// cPrjSinglePlayer: the front end's screen for starting a mission of the current profile's current
// saved game. It lists the unlocked single-player missions, shows the selected one's briefing with
// the results of its last completed run, the profile's name and the game's difficulty. Selecting a
// mission makes it the game's current level in memory; Start saves the profile, writes the
// level's default kit into its character records, raises the single-player start request and
// asks the host to close (151); the application builds the mission. Back returns to a new main
// menu. Its parent is always the front-end host. Main thread only.

#include "ui/Dialog.h"

class cGeneralScroller2;
class cListBox;

enum : int
{
    SINGLE_PLAYER_ID = 1019,
    SINGLE_PLAYER_BUTTON_ID = 1126,
    SINGLE_PLAYER_LIST_ID = 1021,
    SINGLE_PLAYER_BRIEFING_ID = 1236,

    SINGLE_PLAYER_CMD_SELECTED = 525,
    SINGLE_PLAYER_CMD_BACK = 136,
    SINGLE_PLAYER_CMD_START = 138,
};

class cPrjSinglePlayer : public cDialog
{
public:
    explicit cPrjSinglePlayer(cWnd* parent) : cDialog(parent) {}
    ~cPrjSinglePlayer() override = default;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    void CreateDlg() override;

    // The briefing view for the current game's current level, with its last results.
    void MakeMissionDetails();
    // The current level's default kit into the level's character records.
    void EquipAgentsWithDefault();

    cListBox* MissionList();
    cGeneralScroller2* Briefing();

    int startPending = 0;

private:
    // The level whose details CreateDlg made while its own selection command is still on the way:
    // that selection then finds the briefing already showing that level and does not read and
    // lay out the briefing file a second time. -1 once the selection came.
    int m_detailsReadyFor = -1;
};
