#pragma once
// cPrjMultiplayer: the front end's multiplayer screen, with a Host Game page (player name,
// maximum players, password lock, game type and a map that offers it, and the kit and model
// restriction boxes) and a Join Game page (player name, password, the servers the local-network
// search found with their pings, Refresh, Enter IP and the restrictions viewer). The button at
// the bottom right acts on the page shown: hosting or joining fills the front end's start
// requests and asks the host to close; the application then starts the game. The dialog starts
// nothing itself.
//
// What the search brings in comes from the network: every record is read through its length,
// a block too short for a field gives no value for it, and rows and maps stop at their tables'
// sizes (128 and 64). The dialog owns its ping manager and its ping ids and holds one reference
// to the padlock picture. Main thread only; Refresh blocks the frame for the search (~150 ms).

#include "menu/PrjRestrictionsViewer.h"
#include "net/PingManager.h"

#include <vector>

class cComboBox;
class cListMulti;
class cTabControl2;
class cTextViewer;
struct tLanServerInfo;

// The page the multiplayer screen opens on: 0 Host Game, 1 Join Game. Kept for the run.
inline int g_lastMultiplayerTab = 0;

class cPrjMultiplayer : public cPrjCoverable
{
public:
    static constexpr int kMaxRows = 128;
    static constexpr int kMaxMaps = 64;
    static constexpr int kGameTypes = 8;
    enum : int
    {
        ID_DIALOG = 1053,
        ID_TABS = 1054,
        ID_JOIN_PAGE = 1055,
        ID_HOST_PAGE = 1056,
        ID_SERVER_LIST = 1101,
        ID_MAX_PLAYERS = 1103,
        ID_HOST_PASSWORD = 1104,
        ID_LOCKED = 1105,
        ID_GAME_TYPE = 1107,
        ID_MAP = 1108,
        ID_SERVER_TEXT = 1111,
        ID_JOIN_PASSWORD = 1175,
        ID_JOIN_NAME = 1183,
        ID_HOST_NAME = 1184,
        ID_START = 1199,
    };
    enum : int
    {
        CMD_MENU = 140,
        CMD_REFRESH = 534,
        CMD_START = 535,
        CMD_ROW_PICKED = 536,
        CMD_GAME_TYPE = 544,
        CMD_MAP = 560,
        CMD_LOCKED = 564,
        CMD_ENTER_IP = 597,
        CMD_SERVER_INFO = 708,
        CMD_KIT = 709,
        CMD_MODELS = 710,
    };

    explicit cPrjMultiplayer(cWnd* parent);
    ~cPrjMultiplayer() override;

    void CreateDlg() override;
    void DestroyDlg() override;
    void HandleEvent(tEvent* e) override;
    void Update() override;
    void Draw() override;

    // The hostable maps: every level of the game data that is not single player, with the game
    // definitions its "gameType" list names (1 .. 8).
    void PrepareHostGameData();
    // Refills the map combo with the maps offering game definition t.
    void FillMaps(int t);
    // Refresh: the search, the ping ids and the rows.
    void Refresh();
    // Its second half: the ping ids and the rows of what the client's found list holds.
    void ListFoundServers();

    // --- the description of a found server (for a dialog holding a text viewer 1111) ---
    void FindServerInfo(cDialog* dialog, int server);
    void AddAvailableCharacters(cTextViewer* viewer, int teams);
    void AddAvailableWeapons(cTextViewer* viewer, int teams, int level);
    void FindAvailableWeapons(cTextViewer* viewer, const char* unavailable);

    int m_selectedServer;
    int m_serverNeedsPassword;
    int* m_pingIds;
    int m_pingCount;
    cPingManager m_pingManager;
    int m_rowServer[kMaxRows];
    int m_rowCount;
    int m_mapGameTypes[kMaxMaps][kGameTypes];
    int m_mapLevel[kMaxMaps];
    int m_mapCount;
    int m_rowLocked[kMaxRows];
    int m_lockedShader;
    // What each found server's ping address (FoundServerAddress) resolved to in the last
    // listing, by found-server index, with the record's name and answering address that made
    // it: listing the same servers again, as every Refresh does on a quiet network, asks the
    // resolver only about records it has not seen in the listing before.
    struct tHostLookup
    {
        char m_hostName[64];  // the record's
        uint32_t m_answered;  // the record's address
        int m_found;          // 1 resolved, 0 not resolvable, -1 not asked (no ping socket)
        uint32_t m_address;   // what the name resolved to, network order
    };
    std::vector<tHostLookup> m_hostLookups;
    // The resolver the listing asks (LookupHostAddress of the platform's sockets); tests count
    // its calls through it.
    typedef int (*tLookupHost)(const char* name, uint32_t* address);
    static tLookupHost s_lookupHost;
    // The listing's own table, kept between listings so that no listing allocates it again.
    std::vector<tHostLookup> m_hostLookupsNow;

private:
    void CreateDialogJoinGameTab(cDialog* page);
    void CreateDialogHostGameTab(cDialog* page);
    cTabControl2* Tabs();
    cWnd* Page(int id);
    cWnd* OnPage(int page, int id);
    cListMulti* ServerList();
    int HostPageCurrent();
    void Host();
    void Join();
    void PageChanged(cWnd* now);
    void MessageBox(float width, const char* text);
    void FreePings();
    // The ping id of found server i: its look-up taken from the last listing or this one (now,
    // filled up to i) when a record of the same name and address was seen, else asked once; -1
    // without a ping socket or when the address does not resolve. nameLength: the length of the
    // record's host name read up to 63 characters (the look-up keeps no more).
    int PingFoundServer(int i, const tLanServerInfo& server, size_t nameLength,
                        std::vector<tHostLookup>& now);
};

// The join address of a found server: its host name when that reaches the server (shorter than
// the 32 characters the application keeps), else the dotted form of the address it answered from.
void FoundServerAddress(const tLanServerInfo& server, char* text, int size);
