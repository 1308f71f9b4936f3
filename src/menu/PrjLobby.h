#pragma once
// cPrjLobby: the full-screen room in which the players of a multiplayer game gather before it
// starts. It shows the game and its map, the roster of joined players with their teams and
// ready marks, a chat panel with its input line, the team choice, the character model and the
// kit for the first spawn, and Back, Settings (host only) and Ready.
//
// The lobby lives in the in-game menu host, which opens it for the server's lobby request and
// hands it the game client's text messages while it is the host's m_lobbyDialog. It reads the
// game client every drawn frame (roster, counters, the team the server reports) and sends every
// change of team, model or kit to the server at once; it never starts or stops the game itself:
// Back and the host's Ready raise the host's requests. The server's restriction block limits
// what it offers: the block and the roster come from the network and every index and length in
// them is checked. Main thread only.

#include "menu/GameMenu.h"
#include "menu/Profile.h"
#include "objects/GameRecords.h"
#include "ui/Dialog.h"

#include <cstdint>

// One roster row.
struct tLobbyPlayer
{
    char name[256];
    int32_t team; // 0 SpecOps, 1 Tango, 2 observer, 3 a game without teams; -1 none
    int32_t ready;
};

class cPrjLobby : public cDialog, public cLobbyTextSink
{
public:
    static constexpr int kPlayers = 32;
    enum : int
    {
        ID_CHAT_INPUT = 1217,
        ID_TEAM_CHAT = 1218,
        ID_CHAT_PANEL = 1219,
        ID_TEAM_GROUP = 1220,
        ID_RADIO_SPECOPS = 1221,
        ID_RADIO_TANGO = 1222,
        ID_RADIO_OBSERVER = 1223,
        ID_RADIO_PLAYER = 1224,
        ID_PRIMARY = 1225,
        ID_ARMOUR = 1226,
        ID_EQUIPMENT1 = 1227,
        ID_EQUIPMENT2 = 1228,
        ID_MODELS = 1229,
        ID_MODEL_VIEW = 1230,
        ID_ROSTER = 1231,
        ID_COUNT_PLAYERS = 1232,
        ID_COUNT_SPECOPS = 1233,
        ID_COUNT_TANGO = 1234,
        ID_COUNT_OBSERVERS = 1235,
    };
    enum : int
    {
        CMD_SETTINGS = 592,
        CMD_BACK = 715,
        CMD_READY = 716,
        CMD_TEAM_CHAT = 725,
        CMD_SEND_CHAT = 726,
        CMD_TEAM = 727,
        CMD_MODEL = 728,
        CMD_PRIMARY = 729,
        CMD_SIDEARM = 730,
        CMD_ARMOUR = 731,
        CMD_EQUIPMENT1 = 732,
        CMD_EQUIPMENT2 = 733,
        CMD_NOT_READY = 735,
    };
    // Indexes of m_teamColours (each team's not-ready and ready entries).
    enum : int
    {
        COLOUR_SPECOPS = 0,
        COLOUR_TANGO = 2,
        COLOUR_OBSERVER = 4,
    };
    // Slots of the next-respawn record the lobby writes.
    enum : int
    {
        SLOT_MODEL = 0,
        SLOT_PRIMARY = 1,
        SLOT_SIDEARM = 2,
        SLOT_ARMOUR = 3,
        SLOT_EQUIPMENT1 = 4,
        SLOT_EQUIPMENT2 = 5,
    };

    explicit cPrjLobby(cWnd* parent);
    ~cPrjLobby() override;

    using cDialog::CreateDlg;
    // host: this machine runs the server; teamGame: SpecOps against Tango.
    virtual void CreateDlg(int host, int teamGame);
    void DestroyDlg() override;
    void HandleEvent(tEvent* e) override;
    // The roster and the team are polled once every drawn frame.
    void Draw() override;
    void Update() override;
    // A text for the chat panel, wrapped to it at spaces, coloured by the kind's low byte.
    void AddNewMessage(const char* text, int kind) override;

    // --- the roster and the kit ---
    void UpdatePlayersListFromServer();
    void FillModels();
    void FillPrimary();
    void FillArmor();
    void FillEquipment();
    // The weapon-table index of the n-th (from 0) weapon of the class the team may carry; -1
    // when there is none.
    int FindIndexForSelectedWeapon(int n, int weaponClass) const;

    int m_host;
    int m_teamGame;
    uint8_t m_chatMode; // 1 everybody, 2 the own team
    char m_chatText[256];
    float m_chatY;
    int m_chatLines;
    int m_team;
    int m_teamChangePending;
    tRestrictions m_restrictions;
    tRespawnEquipment m_equipment;
    uint32_t m_teamColours[6];
    tLobbyPlayer m_players[kPlayers];
    float m_playersY;
    int m_gameDefinition;
    int m_playerCount;

private:
    // Chat-line keys before the dialog sees them; true when the event was taken.
    bool HandleChatKeys(tEvent* e);
    void HandleCommand(int code);
    void AddWidgets();
    void AddRadios(class cGroup* group);
    void AddKitCombos();
    // The game and map line (" " when either is unknown).
    void GameLine(char* out, int size);
    // One combo refilled with "none" and the allowed weapons of the class; their number.
    int FillCombo(int id, int weaponClass, int secondId);
    void ChooseWeapon(int slot, int comboId, int weaponClass);
    void ChooseModel();
    void ChooseSidearm();
    void SendEquipment();
    void ShowRoster(int previous);
    void FollowServerTeam();
    void SelectTeamRadio(int team);
    cWnd* Item(int id);
    uint32_t TeamColour(int team, int ready, bool* known) const;

    // What the roster panel was last filled with, so that a frame whose rows are the same keeps
    // the panel's windows (count -1: nothing kept).
    struct tShownRoster
    {
        tLobbyPlayer rows[kPlayers];
        int count = -1;
        uint32_t colours[6] = {};
        float lineHeight = 0.0f;
        uint32_t stamp = 0;
    };
    bool RosterShownAs(const class cWndScroller* panel, float lineHeight) const;
    void RememberRoster(const class cWndScroller* panel, float lineHeight);
    tShownRoster m_shownRoster;

    int m_lockedShader;

    // The chat panel, kept from its making to the children's end: every line of every message
    // goes there.
    class cWndScroller* m_chatPanel;
};
