// The multiplayer screen's join page: the servers the local-network search found, their pings,
// the description of the selected one, joining it and the address box.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "game/client/QVClient.h"
#include "menu/Menu.h"
#include "menu/PrjMultiplayer.h"
#include "menu/PrjMultiplayerStart.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgEnterIP.h"
#include "menu/legacy/DlgMultiplayer.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/LegacyOpeners.h"
#include "menu/legacy/MessageBox.h"
#include "net/LanDriver.h"
#include "objects/GameData.h"
#include "objects/level/CompactServerInfo.h"
#include "objects/level/VerboseServerInfo.h"
#include "ui/Button.h"
#include "ui/InputLine.h"
#include "ui/ListMulti.h"
#include "ui/Scroller.h"
#include "ui/StaticText.h"
#include "ui/TabControl.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Builds and runs the join page around three numberings: an index into the client's found list, a
// visible row, and a ping id. ListFoundServers ties them together by storing the found index of
// each row in m_rowServer and keeping ping ids in found order. Update then writes pings into rows,
// while RowSelected and StartJoin turn a row back into a server. Answer blocks are decoded in one
// place, LegacyReadServerAnswer, and the listing, the description and the password check before
// joining rely on its result. A new search invalidates the row mapping, so rows and ping ids have
// to be rebuilt together after it.
constexpr uint32_t kLmjText = 0xFFFAFAFA;
// The limit counts the ", " separator too, so a line joined from several names ends at 79
// characters at most.
constexpr size_t kLmjLineWidth = 80;

// The first game-data level whose map is the answer's, -1 for none.
int LmjLevelOf(const tLegacyServerAnswer& a)
{
    // An unknown map or absent game data makes the count 0, so the loop is skipped and the result
    // is -1. The match is exact, including letter case.
    const int levels = g_gameData && a.mapKnown ? g_gameData->GetLevelCount() : 0;
    for (int l = 0; l < levels; ++l)
        if (const tGameLevel* level = g_gameData->GetLevel(l); level && a.map == level->m_bsp)
            return l;
    return -1;
}

// The first of the four games of a game type, -1 for none.
int LmjGameOf(int type)
{
    // The result is an index into g_mpGameTypes, not the type number itself; callers must check
    // for -1 before indexing with it.
    for (int g = 0; g < kMPGameTypeCount; ++g)
        if (g_mpGameTypes[g].m_type == type)
            return g;
    return -1;
}

// Names gathered into lines that wrap before 80 characters.
class cLmjNameLines
{
public:
    explicit cLmjNameLines(cTextViewer* viewer) : m_viewer(viewer) {}
    void Add(const char* name)
    {
        // Works one name behind: a full line goes to the viewer only when the next name no longer
        // fits, so Finish has to be called to bring out the last one.
        const size_t length = strlen(name);
        ++m_count;
        // With 70 characters gathered, a name of 7 makes 70 + 7 + 2 = 79 and stays; a name of 8
        // makes 80 and starts a new line. The empty check keeps an overlong first name from
        // pushing out a blank line; such a name gets a line of its own, uncut.
        if (!m_line.empty() && m_line.size() + length + 2 >= kLmjLineWidth)
        {
            m_viewer->AddTextLine(m_line.c_str());
            m_line = name;
            return;
        }
        if (!m_line.empty())
            m_line += ", ";
        m_line += name;
    }
    void Finish()
    {
        // Adds nothing when no name was gathered. The count is left alone, so callers can still
        // ask Count() afterwards to decide on a " None" line.
        if (!m_line.empty())
            m_viewer->AddTextLine(m_line.c_str());
        m_line.clear();
    }
    int Count() const { return m_count; }

private:
    cTextViewer* m_viewer;
    std::string m_line;
    int m_count = 0;
};

// A negative team takes characters of either side; otherwise m_team must equal it. The callers
// pass 0 for agents and 1 for terrorists.
void LmjSkins(cTextViewer* viewer, int team)
{
    cLmjNameLines names(viewer);
    const int count = g_gameData ? g_gameData->GetCharacterCount() : 0;
    for (int i = 0; i < count; ++i)
    {
        const tGameCharacter* c = g_gameData->GetCharacter(i);
        // Characters of another model type are left out whatever their team, and a null entry is
        // skipped.
        if (c && c->m_modelType == 2 && (team < 0 || c->m_team == team))
            names.Add(c->m_shortName);
    }
    names.Finish();
    if (names.Count() == 0)
        viewer->AddTextLine(" None");
}

// A template so that the server list and the description viewer get the same scroll bars and
// colours from the page's own textures.
template <class T> void LmjSkinBars(cDialog* page, T* w)
{
    w->SetScrollerStyles(2, 0, int(0xFF000000));
    w->SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
    w->SetListScrollerTex(page->GetTex(1), page->GetTex(2), page->GetTex(5), page->GetTex(6),
                          page->GetTex(3), page->GetTex(7), page->GetTex(-1), page->GetTex(-1),
                          page->GetTex(-1));
    const uint32_t c2 = page->GetColor(2, -1);
    w->SetWndColor(c2, c2, c2, c2);
}
} // namespace

// Copies what it needs out of the block, so the result does not depend on m_info staying alive.
// Callers must test ok first: a rejected block leaves the zero defaults, which look like real
// values.
tLegacyServerAnswer LegacyReadServerAnswer(const tLanServerInfo& s)
{
    tLegacyServerAnswer a;
    const uint32_t fixed = uint32_t(cDlgMultiplayer::kInfoFixedSize);
    // The comparison is <= because at least one byte must follow the 93 fixed ones, if only the
    // terminator of an empty map name. The shortest accepted block is 94 bytes, which covers the
    // single-byte reads below.
    if (!s.m_info || s.m_infoLength <= fixed)
        return a;
    const uint8_t* b = s.m_info;
    a.ok = 1;
    // Low byte first: bytes 2, 1 give 0x0102, which FindServerInfo prints as "1.2".
    a.version = b[0] | (b[1] << 8);
    a.players = b[2];
    a.maxPlayers = b[3];
    a.type = b[4];
    a.flags = b[5];
    // Copied bytewise because b + 6 need not be aligned for the struct. The struct must keep the
    // layout of the sent bytes and fit between offset 6 and the map name at 93.
    memcpy(&a.compact, b + 6, sizeof a.compact);
    // The search is bounded by the block's remaining length, so a name without a terminator is
    // never read past the end. In that case ok stays 1 and the server is still listed, with
    // "Unknown Map".
    if (const void* end = memchr(b + fixed, 0, s.m_infoLength - fixed))
    {
        a.mapKnown = 1;
        a.map.assign(reinterpret_cast<const char*>(b + fixed),
                     size_t(static_cast<const uint8_t*>(end) - (b + fixed)));
    }
    return a;
}

void cDlgMultiplayer::CreateDialogJoinGameTab(cDialog* page)
{
    GUARD("cDlgMultiplayer::CreateDialogJoinGameTab");
    LegacyText(page, 1, 0.8f, 15, 12, "Join An Existing Game");
    LegacyText(page, 1, 0.7f, 200, 22, "Name");
    cInputLine* name = SNEW cInputLine(page);
    name->SetWnd(240, 12, 150, 27, ID_JOIN_NAME);
    name->SetInputLine(1, 0.8f, 30, 8.0f, 0xFFFFFFFF);
    name->SetStandard("", g_profile ? g_profile->multiplayer.playerName : "");
    name->SetWndColor(page->GetColor(1, -1), page->GetColor(2, -1));
    // Window sizes are in screen pixels while SetWnd here takes unscaled units, hence the
    // division. A scale of 0 falls back to 625, which puts the password field at 495 to 595.
    const float W = g_uiScaleX != 0.0f ? page->m_width / g_uiScaleX : 625.0f;
    LegacyText(page, 1, 0.7f, W - 190, 22, "Password ");
    cInputLine* password = SNEW cInputPassword(page);
    password->SetWnd(W - 130, 12, 100, 27, ID_JOIN_PASSWORD);
    password->SetInputLine(1, 0.8f, 8, 8.0f, 0xFFFFFFFF);
    password->SetStandard("password", "");
    password->SetWndColor(page->GetColor(1, -1), page->GetColor(2, -1));

    cImage* frame = SNEW cImage(page);
    frame->SetWnd(12, 55, 589, 137, -1);
    frame->SetStandard("", 0);
    frame->SetWndColor(page->GetColor(2, -1));
    cListMulti* list = SNEW cListMulti(page);
    list->SetWnd(32, 65, 567, 100, ID_SERVER_LIST);
    list->SetImage(4, page->GetTex(-1), 1);
    list->SetColor(0);
    list->SetListColors(1, 0.7f, kLmjText, page->GetColor(2, -1), 0xFF54646D);
    list->SetScrollProperties(0, 1, 0, 12, 0, 0);
    list->SetScrollerTextD(0, 0, 12, 0);
    list->SetCell(20, 2, 3);
    LmjSkinBars(page, list);
    // The command goes to this dialog rather than to the page, since the row mapping and the
    // selected server are kept here.
    list->SetCommand(CMD_ROW, UI_EVENT_COMMAND, this);
    list->SetDlgParent(page);
    page->AddChild(list);
    list->SetColumns(5);
    list->SetColumnsWidth(123, 100, 120, 110, 85);
    list->SetColumnsStyle(1, 1, 1, 1, 1);
    // The column order is shared with ListFoundServers, which fills the cells in this order, and
    // with Update, which rewrites column 1, the ping.
    list->SetColumnsTitle("Name", "Ping", "Type", "Map", "Players/Max");
    list->SelectItem(0);

    AddStripes(page, 122.5f, 198, 373, 40);
    cButton* enter = LegacyButton(page, 106.5f, 202, 200, 32, "Enter IP",
                                  "Enter an IP and start game", CMD_ENTER_IP);
    enter->SetCommand(CMD_ENTER_IP, UI_EVENT_COMMAND, this);
    cButton* refresh = LegacyButton(page, 311.5f, 202, 200, 32, "Refresh", "Refresh", CMD_REFRESH);
    refresh->SetCommand(CMD_REFRESH, UI_EVENT_COMMAND, this);
    const uint32_t c1 = GetColor(1, -1);
    enter->SetWndColor(c1, c1, c1, c1);
    refresh->SetWndColor(c1, c1, c1, c1);

    cImage* infoFrame = SNEW cImage(page);
    infoFrame->SetWnd(12, 245, 589, 115, -1);
    infoFrame->SetStandard("", 0);
    infoFrame->SetWndColor(page->GetColor(2, -1));
    cTextViewer* viewer = SNEW cTextViewer(page);
    viewer->SetWnd(24, 275, 575, 83, ID_SERVER_TEXT);
    viewer->SetScrollerCell(15);
    viewer->SetColors(1, 0.8f, kLmjText);
    viewer->SetScrollProperties(1, 1, 12, 12, 0, 0);
    viewer->SetScrollerTextD(0, 0, 10, 10);
    LmjSkinBars(page, viewer);
    viewer->SetDlgParent(page);
    page->AddChild(viewer);
    cLabel* label = SNEW cLabel(page);
    label->SetText(1, 0.8f, 0);
    label->SetWndColor(kLmjText, uint32_t(-1));
    label->Text(24, 257, "Server Information");
    label->SetSelAsocWnd(viewer, kLmjText);
    label->SetStandard();

    list->SetTabOrder(0);
    enter->SetTabOrder(1);
    refresh->SetTabOrder(2);
    viewer->SetTabOrder(3);
    // Must match the tab orders given just above, 0 to 3; a further control in the order needs
    // this count raised too.
    page->m_tabCount = 4;
    page->m_focus = list;
    page->m_selected = list;
    list->SetState(1);
    // The page is passed instead of this, so the viewer just added is found directly and the
    // lookup does not depend on which tab is shown.
    FindServerInfo(page, m_nSelectedServer);
    UNGUARD;
}

void cDlgMultiplayer::FreePings()
{
    // Clearing the pointer and the count makes a second call harmless, and a null pointer is also
    // what tells Update that there are no pings to show.
    if (m_pPingIds)
        SFREE(m_pPingIds);
    m_pPingIds = nullptr;
    m_pingCount = 0;
}

void cDlgMultiplayer::DestroyDlg()
{
    GUARD("cDlgMultiplayer::DestroyDlg");
    // The ids go before the base class tears the windows down; Update then no longer looks for the
    // list.
    FreePings();
    cDialog::DestroyDlg();
    UNGUARD;
}

void cDlgMultiplayer::Refresh()
{
    GUARD("cDlgMultiplayer::Refresh");
    auto* list = dynamic_cast<cListMulti*>(OnPage(ID_JOIN_PAGE, ID_SERVER_LIST));
    if (!list)
        return;
    list->ClearList();
    // The old rows are dropped before the search, because their indices refer to the found list
    // that the search is about to renew.
    for (int r = 0; r < m_nRows; ++r)
        m_rowServer[r] = -1;
    m_nRows = 0;
    // Blocks until the search is over, so the found list can be read straight after it.
    if (g_client)
        g_client->SearchServers();
    ListFoundServers();
    UNGUARD;
}

void cDlgMultiplayer::ListFoundServers()
{
    GUARD("cDlgMultiplayer::ListFoundServers");
    auto* list = dynamic_cast<cListMulti*>(OnPage(ID_JOIN_PAGE, ID_SERVER_LIST));
    if (!list)
        return;
    list->ClearList();
    for (int r = 0; r < m_nRows; ++r)
        m_rowServer[r] = -1;
    m_nRows = 0;
    // The old id array was sized for the previous result, so it is released before a new one is
    // made, even when nothing was found.
    FreePings();
    const int n = g_client ? g_client->GetFoundServersCount() : 0;
    if (n >= 1)
    {
        // One id for each found server, including those that get no row below, so that Update can
        // index the array by found index. The memory comes uninitialised; the loop fills each
        // entry, with -1 where the server's data could not be read.
        m_pPingIds = static_cast<int*>(SMALLOC(sizeof(int) * size_t(n)));
        m_pingCount = n;
        m_pingManager.RemoveAllPings();
        for (int i = 0; i < n; ++i)
        {
            tLanServerInfo s;
            char address[64];
            if (g_client->GetFoundServerInfo(i, &s))
            {
                FoundServerAddress(s, address, int(sizeof address));
                m_pPingIds[i] = m_pingManager.AddPing(address, 5000, 32);
            }
            else
                m_pPingIds[i] = -1;
        }
    }
    for (int i = 0; i < n && m_nRows < kMaxRows; ++i)
    {
        tLanServerInfo s;
        if (!g_client->GetFoundServerInfo(i, &s))
            continue;
        const tLegacyServerAnswer a = LegacyReadServerAnswer(s);
        // Answers that cannot be decoded, or that carry one of these three types, get no row.
        // Other types missing from g_mpGameTypes are still listed, with "None" as their type.
        if (!a.ok || a.type == 0 || a.type == 32 || a.type == 255)
            continue;
        const int game = LmjGameOf(a.type);
        const int levelIndex = LmjLevelOf(a);
        const tGameLevel* level = LegacyLevel(levelIndex);
        char players[32];
        snprintf(players, sizeof players, "%d/%d", a.players, a.maxPlayers);
        char host[sizeof s.m_hostName + 1];
        // The precision caps the read at the field's size, so a host name that fills the field
        // without a terminator is still handled; the extra byte in host holds the terminator.
        snprintf(host, sizeof host, "%.*s", int(sizeof s.m_hostName), s.m_hostName);
        list->SetColumnsText(0xFFFFFFFF, host, "Pinging",
                             game >= 0 ? g_mpGameTypes[game].m_name : "None",
                             level ? level->m_shortName : "Unknown Map", players);
        // Found indices are stored in rising order, which Update relies on. With four servers
        // found and number 1 filtered out, rows 0, 1, 2 hold 0, 2, 3.
        m_rowServer[m_nRows++] = i;
    }
    if (n >= 1)
    {
        list->SelectItem(0);
        m_nSelectedServer = 0;
    }
    // The same command the list is set to send for a row, so a rebuilt list and a picked row are
    // handled alike. It is posted even when nothing was found, so that the description can follow
    // the emptied list.
    PostCommand(UI_EVENT_COMMAND, CMD_ROW, this);
    UNGUARD;
}

void cDlgMultiplayer::RowSelected()
{
    GUARD("cDlgMultiplayer::RowSelected");
    auto* list = dynamic_cast<cListMulti*>(OnPage(ID_JOIN_PAGE, ID_SERVER_LIST));
    if (!list)
        return;
    const int r = list->GetSelectedItem();
    // Translates the row to a found index, as the two differ once a server has been filtered out.
    // Without a valid row it becomes -1, which FindServerInfo shows as "No server available".
    m_nSelectedServer = r >= 0 && r < m_nRows ? m_rowServer[r] : -1;
    FindServerInfo(this, m_nSelectedServer);
    UNGUARD;
}

void cDlgMultiplayer::Update()
{
    GUARD("cDlgMultiplayer::Update");
    auto* list =
        m_pPingIds ? dynamic_cast<cListMulti*>(OnPage(ID_JOIN_PAGE, ID_SERVER_LIST)) : nullptr;
    if (list)
    {
        const int found = g_client ? g_client->GetFoundServersCount() : 0;
        // The found list may have changed size since the ids were made; the smaller count keeps
        // both the list and the id array within bounds.
        const int n = found < m_pingCount ? found : m_pingCount;
        // Rows were made in found order, so one cursor walks them alongside.
        for (int i = 0, r = 0; i < n; ++i)
        {
            m_pingManager.PollPing();
            // Skips rows of earlier servers. With rows holding 0, 2, 3, server 1 stops the cursor
            // at row 1, whose value 2 is not 1, so nothing is written; server 2 then matches that
            // row.
            while (r < m_nRows && m_rowServer[r] < i)
                ++r;
            if (r < m_nRows && m_rowServer[r] == i)
                list->SetText(r, 1, m_pingManager.GetPing(m_pPingIds[i]));
        }
    }
    // Runs whether or not there are pings, so the rest of the dialog keeps updating.
    cDialog::Update();
    UNGUARD;
}

void cDlgMultiplayer::FindServerInfo(cWnd* window, int server)
{
    GUARD("cDlgMultiplayer::FindServerInfo");
    cTextViewer* viewer =
        window ? dynamic_cast<cTextViewer*>(window->FindChildrenWithId(ID_SERVER_TEXT)) : nullptr;
    // The tab control finds children of its shown page only.
    if (!viewer && window == this)
        viewer = dynamic_cast<cTextViewer*>(OnPage(ID_JOIN_PAGE, ID_SERVER_TEXT));
    if (!viewer)
        return;
    viewer->Clear();
    tLanServerInfo s;
    tLegacyServerAnswer a;
    // A bad index, a missing client, an empty list and an unreadable answer all leave ok at 0 and
    // end in the one message below.
    if (server >= 0 && g_client && g_client->GetFoundServersCount() > 0 &&
        g_client->GetFoundServerInfo(server, &s))
        a = LegacyReadServerAnswer(s);
    if (!a.ok)
    {
        viewer->AddTextLine("No server available");
        return;
    }
    char line[256];
    in_addr address;
    // inet_ntop expects network byte order, so m_address is handed over as it is, without
    // swapping.
    address.s_addr = s.m_address;
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, dotted, sizeof dotted);
    snprintf(line, sizeof line, "Server IP Address: %s\n", dotted);
    viewer->AddTextLine(line);
    // Tests the whole byte, not a single bit; StartJoin uses the same test, and the two must agree
    // for the hint to match what joining demands.
    if (a.flags == 1)
        viewer->AddTextLine("Server requires password");
    snprintf(line, sizeof line, "Server Port: %d", int(s.m_port));
    viewer->AddTextLine(line);
    snprintf(line, sizeof line, "Protocol Version: %d.%d", (a.version >> 8) & 0xFF,
             a.version & 0xFF);
    viewer->AddTextLine(line);
    viewer->AddTextLine("");
    viewer->AddTextLine("Server Info:");
    char text[1024] = {};
    VerboseServerInfo(&a.compact, text, sizeof text);
    // Cuts the text in place at its newlines and drops empty pieces: "a\n\nb" gives the lines "a"
    // and "b". A newline at the very end leaves piece on the terminator, which stops the loop.
    for (char* piece = text; piece && *piece;)
    {
        char* end = strchr(piece, '\n');
        if (end)
            *end = 0;
        if (*piece)
            viewer->AddTextLine(piece);
        piece = end ? end + 1 : nullptr;
    }
    const int game = LmjGameOf(a.type);
    // Mode 3 lists the two sides separately and mode 2 gives one common list. An unknown type
    // gives -1 and, like other modes, adds neither skins nor weapons.
    const int teams = game >= 0 ? g_mpGameTypes[game].m_teamMode : -1;
    if (teams == 3)
        AddAvailableCharacters(viewer, 1);
    else if (teams == 2)
        AddAvailableCharacters(viewer, 0);
    const int level = LmjLevelOf(a);
    // Skins do not depend on the map, but the weapon lists come from the level, so an unknown map
    // ends the description here.
    if (level < 0)
        return;
    if (teams == 3)
        AddAvailableWeapons(viewer, 1, level);
    else if (teams == 2)
        AddAvailableWeapons(viewer, 0, level);
    UNGUARD;
}

void cDlgMultiplayer::AddAvailableCharacters(cTextViewer* viewer, int teamGame)
{
    GUARD("cDlgMultiplayer::AddAvailableCharacters");
    if (!viewer)
        return;
    viewer->AddTextLine("");
    // Without teams the team filter is switched off with -1, giving one list of skins for both
    // sides.
    if (!teamGame)
    {
        viewer->AddTextLine("  Skins:");
        LmjSkins(viewer, -1);
        return;
    }
    viewer->AddTextLine("  Agent Skins:");
    LmjSkins(viewer, 0);
    viewer->AddTextLine("");
    viewer->AddTextLine("  Terrorist Skins:");
    LmjSkins(viewer, 1);
    UNGUARD;
}

void cDlgMultiplayer::AddAvailableWeapons(cTextViewer* viewer, int teamGame, int level)
{
    GUARD("cDlgMultiplayer::AddAvailableWeapons");
    // The level is looked up again from its index and may come back null, in which case not even a
    // heading is added.
    const tGameLevel* l = LegacyLevel(level);
    if (!viewer || !l)
        return;
    viewer->AddTextLine(" ");
    if (!teamGame)
    {
        viewer->AddTextLine("Available weapons:");
        FindAvailableWeapons(viewer, l->m_unavailWeapons);
        return;
    }
    viewer->AddTextLine("Agents weapons:");
    FindAvailableWeapons(viewer, l->m_unavailQVWeapons);
    viewer->AddTextLine(" ");
    viewer->AddTextLine("Terrorists weapons:");
    FindAvailableWeapons(viewer, l->m_unavailTerroWeapons);
    UNGUARD;
}

// The level names what is missing, so the available weapons are found by going through the game
// data's weapons and leaving out those named in the text.
void cDlgMultiplayer::FindAvailableWeapons(cTextViewer* viewer, const char* unavailable)
{
    GUARD("cDlgMultiplayer::FindAvailableWeapons");
    if (!viewer)
        return;
    // A copy, cut at its commas; the game data's text stays as it is.
    std::vector<std::string> parts;
    const std::string text = unavailable ? unavailable : "";
    for (size_t at = 0; !text.empty();)
    {
        const size_t comma = text.find(',', at);
        // Without a further comma npos is passed as the length, which takes the rest of the text.
        // "a,b" gives "a" and "b"; spaces are kept, so "a, b" gives " b", which does not match a
        // weapon named "b".
        parts.push_back(text.substr(at, comma == std::string::npos ? comma : comma - at));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    cLmjNameLines names(viewer);
    const int count = g_gameData ? g_gameData->GetWeaponCount() : 0;
    for (int i = 0; i < count; ++i)
    {
        const tGameWeapon* w = g_gameData->GetWeapon(i);
        if (!w)
            continue;
        bool excluded = false;
        for (const std::string& p : parts)
            excluded = excluded || p == w->m_shortName;
        if (!excluded)
            names.Add(w->m_shortName);
    }
    names.Finish();
    // " None" appears only when the level excludes something and no weapon remains. A null or
    // empty text excludes nothing.
    if (!parts.empty() && names.Count() == 0)
        viewer->AddTextLine(" None");
    UNGUARD;
}

void cDlgMultiplayer::StartJoin()
{
    GUARD("cDlgMultiplayer::StartJoin");
    auto* nameLine = dynamic_cast<cInputLine*>(OnPage(ID_JOIN_PAGE, ID_JOIN_NAME));
    const char* name = nameLine ? nameLine->GetText() : "";
    // The profile is saved only when the name differs, and before the server is checked, so a new
    // name is kept even if joining stops at a message below.
    if (g_profile && strcmp(g_profile->multiplayer.playerName, name) != 0)
    {
        snprintf(g_profile->multiplayer.playerName, sizeof g_profile->multiplayer.playerName, "%s",
                 name);
        SaveLegacyProfile();
    }
    SetStartText(g_mpPlayerName, name);
    auto* list = dynamic_cast<cListMulti*>(OnPage(ID_JOIN_PAGE, ID_SERVER_LIST));
    const int r = list ? list->GetSelectedItem() : -1;
    tLanServerInfo s;
    // The order of the tests matters: the row is range-checked before it indexes m_rowServer, and
    // s is filled only by the last call, so it may be used only past this block.
    if (r < 0 || r >= m_nRows || !g_client || !g_client->GetFoundServerInfo(m_rowServer[r], &s))
    {
        MessageBox("No server selected");
        return;
    }
    // The host name when the application can use it whole, else the address it answered from.
    char address[64];
    FoundServerAddress(s, address, int(sizeof address));
    SetStartText(g_joinAddress, address);
    auto* passwordLine = dynamic_cast<cInputLine*>(OnPage(ID_JOIN_PAGE, ID_JOIN_PASSWORD));
    const char* password = passwordLine ? passwordLine->GetText() : "";
    SetStartText(g_mpPassword, password);
    // The answer is decoded afresh from the selected server. Stopping here leaves the start texts
    // filled but requests no start.
    if (LegacyReadServerAnswer(s).flags == 1 && IsBlankText(password))
    {
        MessageBox("Server requires password");
        return;
    }
    // The request has to be complete before the command is posted, since the command is what makes
    // the menu host act on it.
    RequestJoinStart();
    PostStartToHost(this);
    UNGUARD;
}

void cDlgMultiplayer::EnterIP()
{
    GUARD("cDlgMultiplayer::EnterIP");
    cWnd* tabs = Tabs();
    auto* nameLine = dynamic_cast<cInputLine*>(OnPage(ID_JOIN_PAGE, ID_JOIN_NAME));
    auto* passwordLine = dynamic_cast<cInputLine*>(OnPage(ID_JOIN_PAGE, ID_JOIN_PASSWORD));
    // The typed name and password are put into the start texts before the box opens, so they are
    // in place for a start made from there. Unlike StartJoin, this changes the profile's name
    // without saving the profile.
    if (tabs && nameLine)
    {
        if (g_profile)
            snprintf(g_profile->multiplayer.playerName, sizeof g_profile->multiplayer.playerName,
                     "%s", nameLine->GetText());
        SetStartText(g_mpPlayerName, nameLine->GetText());
    }
    if (tabs && passwordLine)
        SetStartText(g_mpPassword, passwordLine->GetText());
    cDlgEnterIP* box = SNEW cDlgEnterIP(this);
    box->CreateDlg();
    UNGUARD;
}
