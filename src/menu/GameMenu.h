#pragma once
// cGameMenu: the in-game menu host, the menu host that opens over a running game for one page
// (the in-game main menu, team selection, equipment, the lobby, the debriefing, the notebook, the
// end-of-round screens). The game application makes it with the page written into g_menuMode,
// hands it the data its page needs, runs UpdateMenu once a frame and reads the request flags
// after each; it deletes the host when m_closeRequested is set (m_exitRequested quits the
// program from the open menu). The host keeps the requests of its dialogs and never acts on
// them itself: stopping the game, restarting and handing data back are the application's.
//
// While a host lives it receives the game client's text messages (g_menuTextReceiver) and
// passes them to the open lobby, if any. Unlike the front end it applies no profile settings
// and starts no music. Main thread only.

#include "menu/BaseMenu.h"
#include "menu/MenuState.h"
#include "objects/GameRecords.h"

// In-game pages (g_menuMode while the in-game host initialises).
enum : int
{
    GAME_MENU_PAGE_MAIN = 1,
    GAME_MENU_PAGE_EQUIPMENT = 2,
    GAME_MENU_PAGE_TEAM_SELECT = 3,
    GAME_MENU_PAGE_TEAM_SELECT_ANY = 4,
    GAME_MENU_PAGE_PICK_ITEM = 5,
    GAME_MENU_PAGE_INVENTORY = 6,
    GAME_MENU_PAGE_DEBRIEFING = 7,
    GAME_MENU_PAGE_WAIT_SERVER = 8,
    GAME_MENU_PAGE_RESTART_MAP = 9,
    GAME_MENU_PAGE_NOTEBOOK = 10,
    GAME_MENU_PAGE_LOBBY_TEAMS = 11,
    GAME_MENU_PAGE_LOBBY = 12,
    // The box over a join that is not through yet: where it goes, and Cancel.
    GAME_MENU_PAGE_CONNECTING = 13,
};

// Commands the in-game dialogs send to the host.
enum : int
{
    GAME_MENU_CMD_MAIN_MENU = 550,
    GAME_MENU_CMD_EQUIPMENT = 600,
    GAME_MENU_CMD_CLOSE = 626,
    GAME_MENU_CMD_DEBRIEFING = 637,
    GAME_MENU_CMD_LOBBY_TEAMS = 714,
    GAME_MENU_CMD_LOBBY = 724,
};

// What the host hands received chat lines to: the lobby dialog is one.
class cLobbyTextSink
{
public:
    virtual ~cLobbyTextSink() = default;
    virtual void AddNewMessage(const char* text, int mode) = 0;
};

class cGameMenu : public cBaseMenu
{
public:
    static constexpr int kPlayerCells = 4;
    static constexpr int kGroundCells = 4;
    static constexpr int kEquippedCells = 8;
    static constexpr uint8_t kEmptyItem = 255;

    explicit cGameMenu(cWnd* parent);
    ~cGameMenu() override;

    void MenuHandleEvent(tEvent* e) override;
    void UpdateMenu() override;
    void InitMenu() override;
    void DrawMenu() override;

    // --- requests, called by the dialogs ---
    void CloseGameMenu();
    void CloseGameMenuAbortMission();
    void CloseGameMenuMainMenu();
    // The program quits from the open menu: no close request.
    void CloseGameMenuExit();

    // --- data exchange, called by the application ---
    // At most four cells each; the rest of the side becomes empty.
    void SetPickItemPlayerData(const tItemInfo* cells, int count);
    void SetPickItemGroundData(const tItemInfo* cells, int count);
    // The non-empty cells of each side in order (outputs hold 4, 4 and 7 cells).
    void GetPickItemData(tItemInfo* playerOut, int* playerCount, tItemInfo* groundOut,
                         int* groundCount, tItemInfo* equippedOut, int* equippedCount) const;
    // The non-empty player cells and the non-empty cells of the first four equipped ones.
    void GetInventoryData(tItemInfo* playerOut, int* playerCount, tItemInfo* equippedOut,
                          int* equippedCount) const;
    void SetEquipData(const tRespawnEquipment& record, int teamModeFlag, int team);
    void GetEquipData(tRespawnEquipment* recordOut) const;
    void SetDebriefingData(int value) { m_debriefingData = value; }
    // A text message the game client received: to the lobby while one is open.
    void AddNewMessage(const char* text, int mode);

    // The host of a dialog: the outermost window of its parent chain, when it is an in-game host.
    static cGameMenu* HostOf(cWnd* window);
    // The name of a page whose dialog this build lacks ("menu page %s is not in this build"),
    // or null when the page has its dialog or needs none. A host without a dialog could not be
    // closed by the player, so the application opens none for such a page.
    static const char* MissingPageName(int page);

    // --- request flags (the application reads them) ---
    int m_exitRequested;
    int m_closeRequested;
    int m_abortMission;
    int m_toMainMenu;
    int m_toCredits;
    int m_toSinglePlayer;
    int m_toMultiplayer;
    int m_restartLevel;
    int m_restartMap;
    int m_lobbyStart;
    int m_team; // -1: none chosen
    int m_equipCancelled;
    // The pick-item and inventory exchanges were accepted (no live dialog sets them: those
    // pages have none).
    int m_pickItemAccepted;
    int m_inventoryAccepted;

    // --- data handed over by the application ---
    int m_singlePlayer;
    int m_equipTeamMode;
    int m_equipTeam;
    tRespawnEquipment m_equipment;
    tItemInfo m_playerCells[kPlayerCells];
    tItemInfo m_groundCells[kGroundCells];
    tItemInfo m_equippedCells[kEquippedCells];
    int m_playerCellCount;
    int m_groundCellCount;
    int m_debriefingData;
    int m_lobbyHostFlag;
    // The open lobby; the lobby clears it when it closes.
    cLobbyTextSink* m_lobbyDialog;
    int m_noteBookOpen;

private:
    void OpenPage(int page);
    void OpenMainMenuPage();
    static void ReceiveText(const char* text, int kind);
};
