#pragma once
// cDlgEquipAgent: the agent equipment box of the planning page (single-player mode). The player
// drags weapon pictures from the grid onto five slots (primary, sidearm, armour, two pieces of
// equipment) or double-clicks them, sees the load, steps to the previous or next available
// agent, gives every agent the same kit ("Equip All"), opens the skill sheet ("Stats"), and
// stores the kit in the agent block of the current level with " Ok " (Cancel stores nothing).
// Its companions (the weapon details window, the skill sheet and the insignia window, which 603
// opens) register with it, report their position and tell it when they close.
//
// In multiplayer mode (CreateDlg (0, ...), after SetInfo and SetTeam) it equips the player of a
// running game instead: a list of the multiplayer models (of the player's side in a team game)
// replaces the agent arrows and the skill text, "Join" writes the model, the five items and the
// player's name into the in-game host's equipment record, "Insignia" opens the insignia window,
// and Join and Cancel both hand the host its close command (Cancel marks the choice cancelled).
//
// The companions are dialogs of their own (children of the box's parent, not of the box); the
// box keeps a pointer to each open one and each side clears the other's pointer when it goes.
// Their positions are remembered across openings in the globals below, (354, 10) at start.
// Main thread only.

#include "objects/GameRecords.h"
#include "ui/Dialog.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class cArms;
class cDlgArmsDetails;
class cDlgFullStats;
class cDlgInsignia;
class cGameMenu;
class cListBox;
class cRadioButton;

// Whether the details window and the skill sheet are wanted, and where they were left (menu
// units). One set for the program.
inline int g_detailsOpen = 0;
inline int g_statsOpen = 0;
inline int g_insigniaOpen = 0;
inline float g_detailsPos[2] = {354.0f, 10.0f};
inline float g_statsPos[2] = {354.0f, 10.0f};
inline float g_insigniaPos[2] = {354.0f, 10.0f};

class cDlgEquipAgent : public cDialog
{
public:
    static constexpr int kId = 1022;
    static constexpr int kGridId = 1033;
    static constexpr int kLoadId = 1128;
    static constexpr int kStatsId = 1127; // "Stats": opens the skill sheet (605)
    static constexpr int kModelListId = 1211;
    static constexpr int kNameId = 1215;
    static constexpr int kSkinId = 1216;
    static constexpr int kInsigniaId = 1219; // "Insignia": opens the insignia window (603)
    // The slots' window ids, by slot number - 1 (1 primary, 2 sidearm, 3 armour, 4 and 5
    // equipment).
    static constexpr int kSlotIds[5] = {1028, 1029, 1030, 1031, 1032};

    explicit cDlgEquipAgent(cWnd* parent);
    ~cDlgEquipAgent() override;

    void HandleEvent(tEvent* e) override;
    void DestroyDlg() override;
    using cDialog::CreateDlg;
    // --- added virtual operation: mode 1 single player (agent: a character index), mode 0
    // multiplayer (the model comes from the choice; the box sits at (0, 10)) ---
    virtual void CreateDlg(int mode, int agent, float x, float y);

    // Multiplayer: the choice the box starts from (model id, five items, the name and the
    // insignia, carried along). Without it the choice is empty: ids 0xFFFF, no name.
    void SetInfo(tRespawnEquipment choice);
    // Multiplayer: whether the game is played by teams, and the player's side (0 or 1).
    void SetTeam(int teamGame, int team);

    // The weapons the current level excludes into m_unavailable.
    void GetDataFromScript();
    // The five slots into the agent block, and the planning list's texts (multiplayer: into
    // the choice and the in-game host's record).
    void GetAgentEquipment();
    // Every available agent gets the current agent's kit.
    void EquipAllAgents();
    void CalculateTotalWeight(int weaponId);
    void EquipAgentWith(cRadioButton* slot, int weaponId);
    int FindNextAgent() const { return FindNextAgent(m_agent); }
    int FindPrevAgent() const { return FindPrevAgent(m_agent); }

    // The details window closed for good: not wanted, none open, the place back to the start.
    void ResetDetails();
    // The skill sheet closed: none open, the place back to the start.
    void ResetStatus();
    // The insignia window closed: none open, the place back to the start.
    void ResetInsignia();
    // Where the details window was left (menu units).
    void SetDetailsCoord(float x, float y);

    // --- the page's rules ---
    static constexpr int kMaxUnavailable = 256;
    // The weapon indices a comma list of short names excludes, in weapon list order for each
    // name (exact, letter case kept; empty names skipped); the first kMaxUnavailable kept.
    // Returns the count.
    static int ExcludedWeapons(const char* list, int* indices, int capacity);
    // The weight of the first weapon with the id (kilograms), 0 for none or a negative id.
    static float WeaponWeight(int weaponId);
    // The load text ("%.1f kg", or "%.1f lbs" at 2.205 pounds a kilogram) and its colour, which
    // always follows the kilograms: below 5 green, below 10 yellow, else red.
    static void LoadText(float kilograms, int pounds, char* text, size_t size, uint32_t* colour);
    // The next (or previous) available agent after (before) the one given, wrapping round to
    // it; -1 when none. Available: "modeltype" 1 and agent block +0 of the current level 1.
    static int FindNextAgent(int agent);
    static int FindPrevAgent(int agent);

    float m_load;        // kilograms
    int m_agent;         // character index, -1 none
    int m_singlePlayer;  // 1 single player
    int m_focusArrow;    // 1 after "<", 2 after ">"
    int m_rightSlot;     // slot number under the last right press, 0 none
    int m_detailsWeapon; // weapon index the details window shows
    cDlgArmsDetails* m_detailsWnd;
    cDlgFullStats* m_statsWnd;
    cDlgInsignia* m_insigniaWnd;
    int m_teamGame;             // multiplayer: nonzero in a team game
    int m_team;                 // multiplayer: the player's side, -1 none
    tRespawnEquipment m_choice; // multiplayer: slot 0 the model id, 1..5 the items
    int m_unavailable[kMaxUnavailable];
    int m_unavailableCount;

private:
    cRadioButton* Slot(int number) const;
    cArms* Grid() const;
    void UpdateLoad();
    void SaveCompanions();
    void CloseAll();
    // Steps to another agent: the planning page opens the next box for it.
    void StepAgent(int next);
    void ShowSlotItem(int code);
    void MarkSlot(int kind);
    // The multiplayer models' list of the player's side; m_agent becomes the chosen one.
    void FillModelList(cListBox* list);
    // The three pictures of character m_agent into images 1212..1214 (their references taken
    // once each), and giving them back.
    void LoadCharacterPictures();
    void ReleaseCharacterPictures();
    // Multiplayer: the model list chose another model (609).
    void ChangeModel();
    // Multiplayer: the model, the five items and the name into the choice, the in-game host's
    // record and the profile; the insignia window's choice into the host's record.
    void GetPlayerEquipment();
    // The in-game host above the box, null on the front end.
    cGameMenu* Host();

    std::vector<int> m_shaders; // references taken by the grid
    int m_pictureShaders[3];    // the character pictures' references, -1 none
};
