#pragma once
// cDlgMultiplayer: the older set's "MULTIPLAYER" screen, the whole frame with two tab pages.
// "Host Game" names a server, picks a multiplayer game and a map offering it and starts hosting;
// "Join Game" (DlgMultiplayerJoin.cpp) searches the local network, pings what answered, describes
// the selected server and joins it, or opens the address box. "Start" acts on the page shown: it
// fills the front end's start request and posts the start command to the menu host, which closes
// the menu; the dialog starts nothing itself.
//
// The game data's levels and the search answers are outside input: game numbers outside 1..8
// and levels past the 64th are left out of the host tables (one log line for each kind every time
// the tables are built), answers too short for their fixed fields are not listed, a map name
// without its terminator reads as unknown, and rows stop at 128. The dialog owns its ping manager
// and ping ids. Main thread only; Refresh blocks the frame for the search (about 150 ms).

#include "net/PingManager.h"
#include "objects/level/CompactServerInfo.h"
#include "ui/Dialog.h"

#include <string>

class cListMulti;
class cTabControl;
class cTextViewer;
struct tLanServerInfo;

// What the screen reads of a search answer. A block too short for its fixed fields is not a
// server (ok 0); a map name that runs to the block's end without its terminator is unknown
// (mapKnown 0).
struct tLegacyServerAnswer
{
    int ok = 0;
    int version = 0, players = 0, maxPlayers = 0, type = 0, flags = 0;
    tCompactServerInfo compact{};
    int mapKnown = 0;
    std::string map;
};
tLegacyServerAnswer LegacyReadServerAnswer(const tLanServerInfo& server);

class cDlgMultiplayer : public cDialog
{
public:
    static constexpr int kMaxRows = 128;
    static constexpr int kMaxMaps = 64;
    static constexpr int kGames = 8;
    // The fixed fields of a search answer: the map name starts after them.
    static constexpr int kInfoFixedSize = 93;
    enum : int
    {
        ID_DIALOG = 1053,
        ID_TABS = 1054,
        ID_JOIN_PAGE = 1055,
        ID_HOST_PAGE = 1056,
        ID_SERVER_LIST = 1101,
        ID_SERVER_NAME = 1102,
        ID_MAX_PLAYERS = 1103,
        ID_HOST_PASSWORD = 1104,
        ID_LOCKED = 1105,
        ID_VIEW_MAP = 1106,
        ID_GAME_LIST = 1107,
        ID_MAP_LIST = 1108,
        ID_SERVER_TEXT = 1111,
        ID_SERVER_OPTIONS = 1168,
        ID_JOIN_PASSWORD = 1175,
        ID_JOIN_NAME = 1183,
        ID_HOST_NAME = 1184,
    };
    enum : int
    {
        CMD_MENU = 140,
        CMD_REFRESH = 534,
        CMD_START = 535,
        CMD_ROW = 536,
        CMD_VIEW_MAP = 542,
        CMD_GAME = 544,
        CMD_MAP = 560,
        CMD_LOCKED = 564,
        CMD_SERVER_OPTIONS = 592,
        CMD_ENTER_IP = 597,
        CMD_TITLE = 900,
    };

    explicit cDlgMultiplayer(cWnd* parent);
    ~cDlgMultiplayer() override;

    void CreateDlg() override;
    void HandleEvent(tEvent* e) override;
    void Update() override;
    void DestroyDlg() override;

    void CreateDialogHostGameTab(cDialog* page);
    void CreateDialogJoinGameTab(cDialog* page);
    void PrepareHostGameData();
    // Refresh: the search, then the rows and ping ids of what the client's found list holds.
    void Refresh();
    void ListFoundServers();

    // --- the description of a found server in the viewer 1111 below a window ---
    void FindServerInfo(cWnd* window, int server);
    void AddAvailableCharacters(cTextViewer* viewer, int teamGame);
    void AddAvailableWeapons(cTextViewer* viewer, int teamGame, int level);
    void FindAvailableWeapons(cTextViewer* viewer, const char* unavailable);

    int m_nSelectedServer;
    int* m_pPingIds;
    int m_pingCount; // entries of m_pPingIds
    cPingManager m_pingManager;
    int m_rowServer[kMaxRows];
    int m_nRows;
    int m_mapGames[kMaxMaps][kGames];
    int m_mapLevel[kMaxMaps];
    int m_nMaps;

private:
    cTabControl* Tabs();
    cWnd* CurrentPage() override;
    cWnd* Page(int id);
    cWnd* OnPage(int page, int id);
    int HostPageCurrent();
    // The map list of the host page for the game chosen in its game list.
    void FillMaps(cWnd* hostPage);
    void MessageBox(const char* text);
    void StartHost();
    void StartJoin();
    void RowSelected();
    void EnterIP();
    void FreePings();
};
