#pragma once
// cDlgPlanning: the "MISSION PLANNING" page between the briefing and the mission. Beside the
// mission's short text and a map key it lists the mission's agents (the game data's characters
// of "modeltype" 1: picture, short name, assignment, primary weapon, armour) and plans the
// mission on three tab pages: agent places on the level map (static agents), one escape zone per
// floor on a second map of the same level, and the protection formation around the protected
// person. "Start" stores the plan, writes the profile and asks the host to start the mission;
// "Back" stores the plan and returns to the briefing.
//
// The plan lives in the current saved game's current level block: drops and removals write it
// at once, the escape zone and the board are written on leaving. A picture of the agent list
// carries its character's index, and the page addresses agents by that index, never by a
// picture's position (the game data may list other characters before the agents). The page owns
// the picture shaders it loaded. Main thread only.

#include "ui/Dialog.h"

#include <vector>

class cMap;
class cPicScroll;
class cProtection;
class cTabControl;

class cDlgPlanning : public cDialog
{
public:
    static constexpr int kId = 1035;
    static constexpr int kAgentListId = 1036;
    static constexpr int kTabsId = 1038;
    static constexpr int kPlacesPageId = 1039;
    static constexpr int kZonesPageId = 1042;
    static constexpr int kBoardPageId = 1048;
    static constexpr int kPlacesMapId = 1040;
    static constexpr int kZonesMapId = 1041;
    static constexpr int kBoardId = 1043;

    explicit cDlgPlanning(cWnd* parent);
    ~cDlgPlanning() override;

    void HandleEvent(tEvent* e) override;
    void CreateDlg() override;

    // The escape zone of the zones map's floor and the board into the level block.
    void SaveMissionPlanningInfo();
    // Makes the character of that index the current agent and shows its picture in the list.
    void SetCurrentAgent(int index);
    void SetEquipCoord(float x, float y);

    int m_nCurrentAgent; // character index of the current agent, -1 none
    float m_fEquipDlgX, m_fEquipDlgY;
    int m_nAction; // 0 none, 1 to the main menu, 2 start

private:
    cTabControl* Tabs() const;
    cMap* PlacesMap() const;
    cMap* ZonesMap() const;
    cProtection* Board() const;
    cPicScroll* AgentList() const;
    // The id of the tab control's current page, 0 without one.
    int CurrentPageId() const;
    void FillAgentList(cPicScroll* list, const int32_t* block);
    void FillBoard(cProtection* board, int32_t* block);
    void PlaceStaticAgents(cMap* map, const int32_t* block);
    // A one-cell table of a character's face, loaded and kept for the destructor.
    int LoadFace(int character);
    void SetAssignText(int character, const char* prefix, int place);
    void AgentDropped();
    void AgentRemoved();

    std::vector<int> m_shaders; // references taken, given back by the destructor
    std::vector<int> m_faces;   // per character index, -1 not loaded
};
