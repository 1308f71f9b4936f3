#pragma once
// cDlgDebriefing: the older set's box over the level when a single-player mission ends: the
// outcome, the difficulty, civilian casualties, the game rules' debriefing lines and, for the
// player and each squad agent, the kit taken in and the mission's statistics. "Replay" restarts
// the level (asking first after a win), "Menu" aborts to the front end, and "Continue" (only the
// first time a mission is won) stores the results in the saved game, opens the next mission and
// leaves for the single-player page, or for the credits after the last one.
//
// A box of the in-game host: its requests go to the root of its parent chain. The squad is read
// only inside PrepareData and SaveInfoAboutLevel, never kept. Main thread only.

#include "ui/Dialog.h"

#include <cstdint>
#include <vector>

class cDlgDebriefing : public cDialog
{
public:
    static constexpr int kRows = 16;    // the player and at most 15 agents
    static constexpr int kColumns = 13; // name, state, five kit lines, six statistics
    static constexpr int kReplayId = 636, kMenuId = 635, kContinueId = 633;

    explicit cDlgDebriefing(cWnd* parent);
    ~cDlgDebriefing() override;

    void HandleEvent(tEvent* e) override;
    // --- added virtual operation ---
    using cDialog::CreateDlg;
    // completed: 1 the mission was won, 0 it failed.
    virtual void CreateDlg(int completed);

    // Fills the rows and the casualties from the running game's squad.
    void PrepareData();
    void FindScrollerSize(const char* text);
    // The mission's results into the current level's block of the saved game.
    void SaveInfoAboutLevel();
    // Which characters may go into the mission at level index `next` (the one "Continue" opens).
    void UpdateInfoAgents(int next);

    float m_fContentWidth;
    float m_fContentHeight;
    int32_t m_nCasualties;
    int32_t m_nSecondCount;
    int32_t m_nAgents;
    int32_t m_nRows;
    char m_szLines[kRows][kColumns][256];
    int32_t m_nFaceShader[kRows];
    int32_t m_bCompleted;

private:
    // Kit lines (columns 2 to 6) of a character's agent block in the current level; all "None"
    // for a character outside the blocks.
    void FillEquipment(int row, int character);
    void FillStatistics(int row, const void* stats);
    std::vector<int> m_loadedShaders; // the faces, given back with the box
};
