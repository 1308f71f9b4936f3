#pragma once
// cDlgSinglePlayer: the "SINGLE PLAYER" page of the front end. It lists the current profile's
// saved games ("careers") and the open missions of the chosen one, and shows the chosen mission
// in a scrolled details panel: the difficulty, then the objectives text of a mission not yet
// played, or the last play's results with one block per agent (face, state, equipment,
// statistics). From here the player starts, branches or deletes a career, plays the mission
// (the briefing page) or goes back to the main menu.
//
// The page changes the current profile in memory only (current saved game, current mission,
// deleted games); it never writes the profile file. Every level index it reads from the profile
// is checked against the game data: one that names no level shows nothing. The details panel is
// not a child: the page draws it and hands it every event itself, and owns it and the face
// pictures it loaded. Main thread only.

#include "ui/Dialog.h"

#include <vector>

class cGeneralScroller;
class cTextViewer;
class cListBox;

class cDlgSinglePlayer : public cDialog
{
public:
    static constexpr int kId = 1019;
    static constexpr int kCampaignListId = 1020;
    static constexpr int kMissionListId = 1021;
    static constexpr int kPlayId = 1126;

    explicit cDlgSinglePlayer(cWnd* parent);
    ~cDlgSinglePlayer() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    void CreateDlg() override;

    // Refills a mission list with the open single-player missions of the current saved game and
    // selects the current one.
    void ChangeListMission(cListBox* list);
    // Rebuilds the details panel for the current saved game's current level.
    void MakeMissionDetails();
    // Appends one block per agent of the mission to the details panel.
    void GetAgentsDetails();
    // Adds a details line (wrapped to the panel) and accounts its rows in the content size.
    void AddDetailLine(cTextViewer* viewer, const char* text);

    int m_nAction; // 0 none, 1 new career, 2 branch career, 3 delete career
    float m_detailsHeight;
    float m_detailsWidth; // only grows while the page is open
    cGeneralScroller* m_details;

private:
    void DeleteDetails();
    void FillCampaignList();

    std::vector<int> m_faceShaders; // references the details panel's faces hold
};
