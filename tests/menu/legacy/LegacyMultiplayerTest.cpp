// The older set's multiplayer screen on the test host: the host page's maps by game type and
// its refusals, the start requests both pages leave, the server list built by a real search over
// UDP on this machine (crafted answers sent from 127.0.0.2 and on), the ping column, the
// description of a found server, the server options box, the address box, the server
// information window and the map box.

#include "DialogSupport.h"
#include "game/client/QVClient.h"
#include "menu/Menu.h"
#include "menu/PrjMultiplayer.h"
#include "menu/PrjMultiplayerStart.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgEnterIP.h"
#include "menu/legacy/DlgMainMenu.h"
#include "menu/legacy/DlgMultiplayer.h"
#include "menu/legacy/DlgMultiplayerMap.h"
#include "menu/legacy/DlgServerOptions.h"
#include "menu/legacy/Map.h"
#include "menu/legacy/MessageBox.h"
#include "net/LanDriver.h"
#include "net/PingManager.h"
#include "net/RdpDriver.h"
#include "objects/GameData.h"
#include "render/Font.h"
#include "render/ShaderManager.h"
#include "support/GameTestSupport.h"
#include "ui/CheckButton.h"
#include "ui/ListMulti.h"
#include "ui/Scroller.h"
#include "ui/TabControl.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace legacymp
{
using namespace legacytest;
namespace fs = std::filesystem;

// Three listed levels around the mended cases: a single-player level, game numbers outside 1..8
// and more arenas than the host tables hold.
std::string MpGameData()
{
    std::string s = R"(
DefineLevel() Set("name", "Solo Run") Set("bsp", "solo") Set("shortname", "Solo") Set("singleplayer", "1") Set("gameType", "1,2,3,4")
DefineLevel() Set("name", "Alpha Yard") Set("bsp", "alpha") Set("shortname", "Alpha") Set("singleplayer", "0") Set("gameType", "1,3") Set("unavailWeapons", "Pike") Set("unavailQVWeapons", "Kestrel,Pike") Set("unavailTerroWeapons", "Kestrel,Pike,Flare")
DefineLevel() Set("name", "Bravo Pit") Set("bsp", "bravo") Set("shortname", "Bravo") Set("singleplayer", "0") Set("gameType", "2")
DefineLevel() Set("name", "Odd Ground") Set("bsp", "odd") Set("shortname", "Odd") Set("singleplayer", "0") Set("gameType", "0,3,9,x")
DefineWeapon() Set("shortname", "Kestrel") Set("id", "2") Set("type", "11")
DefineWeapon() Set("shortname", "Pike") Set("id", "5") Set("type", "12")
DefineWeapon() Set("shortname", "Flare") Set("id", "9") Set("type", "14")
DefineCharacter() Set("id", "2") Set("shortname", "Finch") Set("modeltype", "2") Set("team", "0")
DefineCharacter() Set("id", "3") Set("shortname", "Wren") Set("modeltype", "2") Set("team", "1")
DefineCharacter() Set("id", "4") Set("shortname", "Odo") Set("modeltype", "1") Set("team", "1")
)";
    for (int i = 0; i < 70; ++i)
        s += "DefineLevel() Set(\"name\", \"Arena " + std::to_string(i) +
             "\") Set(\"bsp\", \"arena" + std::to_string(i) +
             "\") Set(\"singleplayer\", \"0\") Set(\"gameType\", \"4\")\n";
    return s;
}

// A search answer's block: version 1.5, players, places, type, flags, the compact record's type,
// the map name (given bytes, so a name without its terminator can be sent).
std::vector<uint8_t> Block(int players, int places, int type, int flags, const std::string& map,
                           bool terminated = true)
{
    std::vector<uint8_t> b(93, 0);
    b[0] = 0x05;
    b[1] = 0x01;
    b[2] = uint8_t(players);
    b[3] = uint8_t(places);
    b[4] = uint8_t(type);
    b[5] = uint8_t(flags);
    b[6] = uint8_t(type);
    b.insert(b.end(), map.begin(), map.end());
    if (terminated)
        b.push_back(0);
    return b;
}

// A raw search answer of the fixtures.
std::vector<uint8_t> Fixture(const char* name)
{
    std::ifstream in(std::string(ZR_TEST_DATA_DIR) + "/menu/legacy/data/answers/" + name,
                     std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Answers one search from sockets on 127.0.0.2, 127.0.0.3, ...: each answer from its own address.
class cResponder
{
public:
    explicit cResponder(std::vector<std::vector<uint8_t>> answers) : m_answers(std::move(answers))
    {
        m_listen = Open(1, &m_port);
        for (size_t i = 0; i < m_answers.size(); ++i)
        {
            int ignored = 0;
            m_senders.push_back(Open(int(2 + i), &ignored));
        }
        m_thread = std::thread([this] { Answer(); });
    }
    ~cResponder()
    {
        m_thread.join();
        close(m_listen);
        for (int s : m_senders)
            close(s);
    }
    int Port() const { return m_port; }
    bool Ok() const { return m_listen >= 0; }
    std::atomic<bool> m_answered{false};

private:
    static int Open(int host, int* port)
    {
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000000u | uint32_t(host));
        if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            return -1;
        socklen_t length = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
        *port = ntohs(a.sin_port);
        return s;
    }
    void Answer()
    {
        uint8_t request[16];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        timeval wait{2, 0};
        setsockopt(m_listen, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        if (recvfrom(m_listen, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from),
                     &length) != 1 ||
            request[0] != 10)
            return;
        for (size_t i = 0; i < m_answers.size(); ++i)
        {
            std::vector<uint8_t> segment = {11, uint8_t(m_answers[i].size()),
                                            uint8_t(m_answers[i].size() >> 8)};
            segment.insert(segment.end(), m_answers[i].begin(), m_answers[i].end());
            sendto(m_senders[i], segment.data(), segment.size(), 0,
                   reinterpret_cast<sockaddr*>(&from), length);
            // In small batches: the client's socket buffer is sized for its channels, not for a
            // crowd of answers at once, and it reads between its search steps.
            if (i % 10 == 9)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        m_answered = true;
    }
    std::vector<std::vector<uint8_t>> m_answers;
    int m_listen = -1;
    int m_port = 0;
    std::vector<int> m_senders;
    std::thread m_thread;
};

class LegacyMultiplayer : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        ResetMPGameTypes();
        ASSERT_NO_FATAL_FAILURE(LoadGameData(MpGameData()));
        fs::create_directories(m_dir.File("user/Save"));
        m_savedProfile = g_profile;
        m_profile.CreateNewProfile("Finch Vale");
        snprintf(m_profile.fileName, sizeof m_profile.fileName, "save1.profile");
        snprintf(m_profile.multiplayer.playerName, sizeof m_profile.multiplayer.playerName,
                 "Finch");
        g_profile = &m_profile;
        m_client = std::make_unique<cQVClient>();
        m_client->m_sleep = [](uint32_t ms)
        { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
        m_savedClient = g_client;
        g_client = m_client.get();
        memset(&g_menuStartRequest, 0, sizeof g_menuStartRequest);
    }
    void TearDown() override
    {
        DialogFixture::TearDown();
        SetRdpSearchTarget(0);
        cPingManager::ForceNoSocket(0);
        g_client = m_savedClient;
        m_client.reset();
        g_profile = m_savedProfile;
        ResetMPGameTypes();
        memset(&g_menuStartRequest, 0, sizeof g_menuStartRequest);
    }
    cDlgMultiplayer* Open()
    {
        const char* kTraceName = "LegacyMultiplayer::Open";
        cDlgMultiplayer* d = SNEW cDlgMultiplayer(m_host);
        d->CreateDlg();
        Settle();
        return d;
    }
    static cTabControl* Tabs(cDlgMultiplayer* d)
    {
        return static_cast<cTabControl*>(d->FindChildrenWithId(cDlgMultiplayer::ID_TABS));
    }
    static cWnd* Item(cDlgMultiplayer* d, int page, int id)
    {
        for (cWnd* p = Tabs(d)->m_firstPage; p; p = p->m_nextSibling)
            if (p->m_id == page)
                for (cWnd* c = p->m_firstChild; c; c = c->m_nextSibling)
                    if (c->m_id == id)
                        return c;
        return nullptr;
    }
    static cWnd* HostItem(cDlgMultiplayer* d, int id) { return Item(d, 1056, id); }
    static cWnd* JoinItem(cDlgMultiplayer* d, int id) { return Item(d, 1055, id); }
    // Clicks a tab by its caption.
    void ShowPage(cDlgMultiplayer* d, const char* caption)
    {
        cTabControl* tabs = Tabs(d);
        for (cWnd* c = tabs->m_firstChild; c; c = c->m_nextSibling)
            if (auto* b = dynamic_cast<cButton*>(c);
                b && b->m_caption && !strcmp(b->m_caption, caption))
            {
                ClickAt(b);
                return;
            }
        FAIL() << caption;
    }
    // Replaces a line's text by typing it.
    void Retype(cWnd* line, const std::string& text)
    {
        static_cast<cInputLine*>(line)->SetText("");
        TypeInto(line, text);
    }
    static std::vector<std::string> Items(cWnd* list)
    {
        std::vector<std::string> out;
        auto* l = static_cast<cListBox*>(list);
        for (int i = 0; i < l->GetListLines(); ++i)
            out.push_back(l->GetTextItem(i));
        return out;
    }
    static std::vector<std::string> Lines(cWnd* viewer)
    {
        std::vector<std::string> out;
        auto* v = static_cast<cTextViewer*>(viewer);
        for (int i = 0; v->GetLine(i); ++i)
            out.push_back(v->GetLine(i));
        return out;
    }
    // The texts of the message boxes open on top, closed again.
    std::vector<std::string> Messages()
    {
        std::vector<std::string> out;
        while (auto* box = dynamic_cast<cMessageBox*>(Top()))
        {
            out.insert(out.begin(), Texts(box));
            Post(box, UI_CMD_NO);
            Deliver();
        }
        return out;
    }
    // Whether the start command reached the host since the last look.
    bool StartPosted()
    {
        bool posted = false;
        for (const tEvent& e : Commands())
            posted = posted || (e.command.code == MENU_CMD_START && e.command.target == m_host);
        return posted;
    }
    std::string SaveFile() const { return m_dir.File("user/Save/save1.profile"); }

    cProfile m_profile;
    cProfile* m_savedProfile = nullptr;
    std::unique_ptr<cQVClient> m_client;
    cQVClient* m_savedClient = nullptr;
};

// The host tables keep the first 64 multiplayer levels and game numbers 1..8 only; the map list
// follows the chosen game and keeps the profile's map where the game offers it.
TEST_F(LegacyMultiplayer, MapsFollowTheGameAndBadDataIsLeftOut)
{
    m_profile.multiplayer.gameType = 7; // outside the four games: Deathmatch, written back
    m_profile.multiplayer.mapIndex = 3; // "Odd Ground"
    cDlgMultiplayer* d = Open();
    EXPECT_EQ(d->m_nMaps, 64);
    EXPECT_EQ(d->m_mapLevel[0], 1);
    EXPECT_EQ(d->m_mapLevel[63], 4 + 60);
    EXPECT_EQ(m_profile.multiplayer.gameType, 0);
    cWnd* games = HostItem(d, 1107);
    cWnd* maps = HostItem(d, 1108);
    EXPECT_EQ(static_cast<cListBox*>(games)->GetSelectedItem(), 0);
    struct tCase
    {
        int game;
        std::vector<std::string> first; // the first maps listed
        size_t count;
        int selected;
    };
    const tCase cases[] = {
        {2, {"Alpha Yard", "Odd Ground"}, 2, 1}, // the profile's map is offered: kept
        {0, {"Alpha Yard"}, 1, 0},               // not offered: the first
        {1, {"Bravo Pit"}, 1, 0},
        {3, {"Arena 0", "Arena 1"}, 61, 0}, // 64 levels kept, 3 of them before the arenas
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.game);
        ClickAt(games); // the list takes the keyboard, the press picks a row
        static_cast<cListBox*>(games)->SelectItem(c.game);
        Deliver();
        const std::vector<std::string> listed = Items(maps);
        ASSERT_EQ(listed.size(), c.count);
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(listed[i], c.first[i]);
        EXPECT_EQ(static_cast<cListBox*>(maps)->GetSelectedItem(), c.selected);
    }
    // A game data without maps for the game: an empty list, and Start says so.
    ASSERT_NO_FATAL_FAILURE(LoadGameData(
        R"(DefineLevel() Set("name", "Lone") Set("bsp", "lone") Set("singleplayer", "0") Set("gameType", "2"))"));
    d->PrepareHostGameData();
    static_cast<cListBox*>(games)->SelectItem(0);
    Deliver();
    EXPECT_TRUE(Items(maps).empty());
    EXPECT_EQ(static_cast<cListBox*>(maps)->GetSelectedItem(), -1);
    Press(d, "Start");
    EXPECT_EQ(Messages(), std::vector<std::string>{"No map available"});
    EXPECT_FALSE(StartPosted());
}

// Each check of the hosting start: the first two refuse but still write what they read, the
// last two stop at once; only a clean start saves the profile and posts the start.
TEST_F(LegacyMultiplayer, HostingStartChecksAndRequest)
{
    struct tCase
    {
        const char* players;
        bool locked;
        const char* password;
        std::vector<std::string> messages;
        const char* storedPassword;
    };
    const tCase cases[] = {
        {"0", false, "", {"Max Players number is wrong"}, ""},
        {"33", false, "", {"Max Players number is wrong"}, ""},
        {"", false, "", {"Max Players number is wrong"}, ""},
        {"1", true, "  ", {"Locked servers need a password"}, "  "},
        {"5", true, " k", {}, " k"},
        {"32", false, "abc", {}, ""}, // unlocked: no password whatever the line holds
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.players) + "/" + c.password);
        fs::remove(SaveFile());
        m_profile.multiplayer.locked = c.locked ? 1 : 0;
        m_profile.multiplayer.mapIndex = 1;
        m_profile.multiplayer.gameType = 2;
        snprintf(m_profile.multiplayer.serverName, sizeof m_profile.multiplayer.serverName,
                 "no_name");
        cDlgMultiplayer* d = Open();
        // The profile's "no_name" shows the profile's own name.
        EXPECT_STREQ(static_cast<cInputLine*>(HostItem(d, 1102))->GetText(), "Finch Vale");
        // The locked box's own command set the password line's state.
        EXPECT_EQ(HostItem(d, 1104)->m_state, c.locked ? 0 : 3);
        static_cast<cInputLine*>(HostItem(d, 1104))->SetText(c.password);
        Retype(HostItem(d, 1103), c.players);
        Retype(HostItem(d, 1184), "wren");
        Press(d, "Start");
        EXPECT_EQ(Messages(), c.messages);
        const bool ok = c.messages.empty();
        EXPECT_EQ(StartPosted(), ok);
        EXPECT_EQ(fs::exists(SaveFile()), ok);
        EXPECT_EQ(g_startHost, ok ? 1 : 0);
        EXPECT_STREQ(g_mpPassword, c.storedPassword);
        EXPECT_STREQ(m_profile.multiplayer.serverPassword, c.storedPassword);
        EXPECT_STREQ(g_mpPlayerName, "wren");
        EXPECT_STREQ(g_hostServerName, "Finch Vale");
        EXPECT_STREQ(g_hostMapName, "alpha");
        EXPECT_EQ(g_hostGameType, 2);
        if (ok)
        {
            EXPECT_EQ(g_hostMaxPlayers, atoi(c.players));
        }
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, d);
        Deliver();
        memset(&g_menuStartRequest, 0, sizeof g_menuStartRequest);
    }
}

// "Menu" goes back to the main menu; "View Map" and "Server Options" act on the host page only.
TEST_F(LegacyMultiplayer, HostPageButtonsOpenTheirBoxes)
{
    m_profile.multiplayer.mapIndex = 1;
    cDlgMultiplayer* d = Open();
    ShowPage(d, "Join Game");
    ASSERT_EQ(Tabs(d)->m_page->m_id, 1055);
    for (int code : {542, 592})
    {
        Post(d, code);
        Deliver();
        EXPECT_EQ(Top(), d) << code;
    }
    ShowPage(d, "Host Game");
    ASSERT_EQ(Tabs(d)->m_page->m_id, 1056);
    Press(static_cast<cDialog*>(Tabs(d)->m_page), "View Map");
    auto* map = dynamic_cast<cDlgMultiplayerMap*>(Top());
    ASSERT_NE(map, nullptr);
    float x, y;
    map->GetGlobalPos(&x, &y);
    EXPECT_EQ(x, 63.0f);
    EXPECT_EQ(y, 48.0f);
    Tap(SDL_SCANCODE_ESCAPE);
    Deliver();
    EXPECT_EQ(Top(), d);
    Press(static_cast<cDialog*>(Tabs(d)->m_page), "Server Options");
    auto* options = dynamic_cast<cDlgServerOptions*>(Top());
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->m_nGame, 0);
    Press(options, "Cancel");
    EXPECT_EQ(Top(), d);
    Press(d, "Menu");
    ASSERT_EQ(m_host->GetOpenCount(), 1);
    EXPECT_NE(dynamic_cast<cDlgMainMenu*>(Top()), nullptr);
}

// A real search: rows for listable answers only (no game, type 32 or 255, a block too short for
// its fields), unknown types and maps named so, the ping column, the description and joining.
TEST_F(LegacyMultiplayer, RefreshListsAnswersAndJoinsTheSelectedRow)
{
    // The raw answers of the fixtures, in this order; the block layout is the one Block() makes.
    const std::vector<std::vector<uint8_t>> answers = {
        Fixture("deathmatch_locked.bin"), // 0: locked Deathmatch on a known map
        Fixture("no_game.bin"),           // no game: no row
        Fixture("team_unknown_map.bin"),  // 2: Team Deathmatch, unknown map
        Fixture("type_32.bin"),           // no row
        Fixture("short_20_bytes.bin"),    // no row
        Fixture("unterminated_map.bin"),  // 5: unknown type, name without its end
        Fixture("type_255.bin"),          // no row
        Fixture("team_alpha.bin"),        // 7: Team Deathmatch on Alpha
    };
    ASSERT_EQ(answers[0], Block(3, 8, 2, 1, "alpha"));
    ASSERT_EQ(answers[4].size(), 20u);
    cResponder responder(answers);
    ASSERT_TRUE(responder.Ok());
    m_client->m_searchPort = responder.Port();
    SetRdpSearchTarget(htonl(0x7F000001u));
    cDlgMultiplayer* d = Open();
    ShowPage(d, "Join Game");
    cWnd* viewer = JoinItem(d, 1111);
    EXPECT_EQ(Lines(viewer), std::vector<std::string>{"No server available"});
    Press(d, "Start");
    EXPECT_EQ(Messages(), std::vector<std::string>{"No server selected"});

    Press(static_cast<cDialog*>(Tabs(d)->m_page), "Refresh");
    ASSERT_TRUE(responder.m_answered);
    ASSERT_EQ(m_client->GetFoundServersCount(), int(answers.size()));
    auto* list = static_cast<cListMulti*>(JoinItem(d, 1101));
    ASSERT_EQ(d->m_nRows, 4);
    ASSERT_EQ(list->GetRowCount(), 4);
    // The found list is in arrival order; each row names the server it shows.
    struct tRow
    {
        const char *type, *map, *players;
    };
    // Keyed by the answer's player count, which tells the answers apart.
    std::map<int, tRow> expected = {{3, {"Deathmatch", "Alpha", "3/8"}},
                                    {1, {"Team Deathmatch", "Unknown Map", "1/16"}},
                                    {5, {"None", "Unknown Map", "5/6"}},
                                    {4, {"Team Deathmatch", "Alpha", "4/10"}}};
    for (int r = 0; r < 4; ++r)
    {
        tLanServerInfo s;
        ASSERT_TRUE(m_client->GetFoundServerInfo(d->m_rowServer[r], &s));
        const int players = s.m_info[2];
        ASSERT_TRUE(expected.count(players)) << players;
        const tRow& want = expected[players];
        EXPECT_STREQ(list->GetCellText(r, 2), want.type) << r;
        EXPECT_STREQ(list->GetCellText(r, 3), want.map) << r;
        EXPECT_STREQ(list->GetCellText(r, 4), want.players) << r;
        if (r > 0)
        {
            EXPECT_GT(d->m_rowServer[r], d->m_rowServer[r - 1]);
        }
    }
    EXPECT_EQ(list->GetSelectedItem(), 0);
    EXPECT_EQ(d->m_nSelectedServer, d->m_rowServer[0]);

    // Pings: a time from 127.0.0.x, or "Error" where this machine opens no ICMP socket.
    bool answered = false;
    for (int frame = 0; frame < 200 && !answered; ++frame)
    {
        Frame(5);
        answered = true;
        for (int r = 0; r < 4; ++r)
        {
            const std::string ping = list->GetCellText(r, 1);
            answered = answered && ping != "Pinging";
        }
    }
    const bool icmp = d->m_pingManager.HasSocket() != 0;
    for (int r = 0; r < 4; ++r)
    {
        const std::string ping = list->GetCellText(r, 1);
        if (icmp)
        {
            EXPECT_TRUE(ping.find(" us") != std::string::npos ||
                        ping.find(" ms") != std::string::npos)
                << ping;
        }
        else
        {
            EXPECT_EQ(ping, "Error");
        }
    }
    if (!icmp)
        std::printf("no ICMP socket on this machine: ping times not checked\n");

    // Each row's description; a Team Deathmatch server on a known map lists both sides.
    for (int r = 0; r < 4; ++r)
    {
        tLanServerInfo s;
        ASSERT_TRUE(m_client->GetFoundServerInfo(d->m_rowServer[r], &s));
        if (s.m_info[2] != 4)
            continue;
        list->SelectItem(r);
        Deliver();
        EXPECT_EQ(d->m_nSelectedServer, d->m_rowServer[r]);
        const std::vector<std::string> lines = Lines(viewer);
        char address[64];
        in_addr a;
        a.s_addr = s.m_address;
        snprintf(address, sizeof address, "Server IP Address: %s\n", inet_ntoa(a));
        ASSERT_GE(lines.size(), 6u);
        EXPECT_EQ(lines[0], address);
        EXPECT_EQ(lines[1], "Server Port: " + std::to_string(s.m_port));
        EXPECT_EQ(lines[2], "Protocol Version: 1.5");
        EXPECT_EQ(lines[3], "");
        EXPECT_EQ(lines[4], "Server Info:");
        const std::vector<std::string> tail(lines.end() - 12, lines.end());
        EXPECT_EQ(tail, (std::vector<std::string>{
                            "", "  Agent Skins:", "Finch", "", "  Terrorist Skins:", "Wren", " ",
                            "Agents weapons:", "Flare", " ", "Terrorists weapons:", " None"}));
    }

    // Joining: the locked Deathmatch server wants a password.
    int locked = -1;
    for (int r = 0; r < 4; ++r)
    {
        tLanServerInfo s;
        m_client->GetFoundServerInfo(d->m_rowServer[r], &s);
        if (s.m_info[2] == 3)
            locked = r;
    }
    ASSERT_GE(locked, 0);
    list->SelectItem(locked);
    Deliver();
    // A Deathmatch server: one skin list and one weapon list.
    const std::vector<std::string> lockedLines = Lines(viewer);
    ASSERT_GE(lockedLines.size(), 7u);
    EXPECT_EQ(lockedLines[1], "Server requires password");
    EXPECT_EQ(std::vector<std::string>(lockedLines.end() - 6, lockedLines.end()),
              (std::vector<std::string>{"", "  Skins:", "Finch, Wren", " ",
                                        "Available weapons:", "Kestrel, Flare"}));
    fs::remove(SaveFile());
    Retype(JoinItem(d, 1183), "wren");
    Retype(JoinItem(d, 1175), " ");
    Press(d, "Start");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Server requires password"});
    EXPECT_FALSE(StartPosted());
    // The changed name was saved once.
    EXPECT_TRUE(fs::exists(SaveFile()));
    EXPECT_STREQ(m_profile.multiplayer.playerName, "wren");
    fs::remove(SaveFile());
    Retype(JoinItem(d, 1175), "key");
    Press(d, "Start");
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(StartPosted());
    EXPECT_FALSE(fs::exists(SaveFile()));
    EXPECT_EQ(g_startJoin, 1);
    EXPECT_EQ(g_startHost, 0);
    tLanServerInfo chosen;
    ASSERT_TRUE(m_client->GetFoundServerInfo(d->m_rowServer[locked], &chosen));
    char want[64];
    FoundServerAddress(chosen, want, sizeof want);
    EXPECT_STREQ(g_joinAddress, want);
    EXPECT_STREQ(g_mpPassword, "key");
    EXPECT_STREQ(g_mpPlayerName, "wren");

    // A search that finds nothing empties the list and the description.
    SetRdpSearchTarget(htonl(0x7F000001u));
    m_client->m_searchPort = 9; // nobody answers there
    Press(static_cast<cDialog*>(Tabs(d)->m_page), "Refresh");
    EXPECT_EQ(d->m_nRows, 0);
    EXPECT_EQ(d->m_pPingIds, nullptr);
    EXPECT_EQ(Lines(viewer), std::vector<std::string>{"No server available"});
}

// 200 listable servers (as the client's list holds them after a search): rows stop at 128 and
// every row still names its own server; no ping id is lost for the ones past the table.
TEST_F(LegacyMultiplayer, RowsStopAtTheTable)
{
    cPingManager::ForceNoSocket(1);
    for (int i = 0; i < 200; ++i)
        tClientTestAccess::AddFoundServer(*m_client, i % 2 ? "alpha-lan" : "bravo-lan",
                                          htonl(0x7F000002u + uint32_t(i)), 7778,
                                          Block(i % 250, 250, 2, 0, "alpha"));
    cDlgMultiplayer* d = Open();
    ShowPage(d, "Join Game");
    d->ListFoundServers();
    Deliver();
    EXPECT_EQ(d->m_nRows, 128);
    EXPECT_EQ(d->m_pingCount, 200);
    auto* list = static_cast<cListMulti*>(JoinItem(d, 1101));
    EXPECT_EQ(list->GetRowCount(), 128);
    for (int r = 0; r < 128; ++r)
    {
        EXPECT_EQ(d->m_rowServer[r], r);
        EXPECT_EQ(std::string(list->GetCellText(r, 4)), std::to_string(r) + "/250");
        EXPECT_STREQ(list->GetCellText(r, 0), r % 2 ? "alpha-lan" : "bravo-lan");
    }
    Frame(5);
    EXPECT_STREQ(list->GetCellText(127, 1), "Error");
}

// 200 openings of the screen, each with a listing, a description, the server options, the map
// and the address boxes, closed by the host: the allocator and the shader count come back to
// where the first opening left them.
TEST_F(LegacyMultiplayer, RepeatedOpeningsLeaveAllocatorAndShadersBalanced)
{
    for (int i = 0; i < 5; ++i)
        // No host name: the dotted address is pinged, no name is looked up.
        tClientTestAccess::AddFoundServer(*m_client, "", htonl(0x7F000001u), 7778,
                                          Block(i, 8, 2 + i % 2, i % 2, "alpha"));
    m_profile.multiplayer.mapIndex = 1;
    auto opening = [&]
    {
        cDlgMultiplayer* d = Open();
        // Each box in turn: commands reach the topmost dialog only.
        for (int code : {542, 592})
        {
            Post(d, code);
            Deliver();
            ASSERT_NE(Top(), d) << code;
            Tap(SDL_SCANCODE_ESCAPE);
            Deliver();
            ASSERT_EQ(Top(), d) << code;
        }
        ShowPage(d, "Join Game");
        d->ListFoundServers();
        static_cast<cListMulti*>(JoinItem(d, 1101))->SelectItem(1);
        Post(d, 597);
        Deliver();
        ASSERT_NE(dynamic_cast<cDlgEnterIP*>(Top()), nullptr);
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, Top());
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, d);
        Deliver();
        Commands();
        ASSERT_EQ(m_host->GetOpenCount(), 0);
    };
    SetMemoryStatistics(1);
    opening();
    const int64_t before = GetMemoryStatistics().m_total;
    const int shaders = m_shaders->GetShadersCount();
    for (int round = 1; round < 200; ++round)
    {
        ASSERT_NO_FATAL_FAILURE(opening());
        ASSERT_EQ(GetMemoryStatistics().m_total, before) << round;
    }
    EXPECT_EQ(m_shaders->GetShadersCount(), shaders);
    SetMemoryStatistics(0);
}

// The weapon and skin lines: an exclusion list of two names, one naming all, an empty one, and
// a skin list long enough to wrap before 80 characters without losing a name.
TEST_F(LegacyMultiplayer, NameLinesWrapAndNoneOnlyForAnExclusion)
{
    std::string script;
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i)
    {
        names.push_back("Skin" + std::to_string(100 + i));
        script += "DefineCharacter() Set(\"shortname\", \"" + names.back() +
                  "\") Set(\"modeltype\", \"2\") Set(\"team\", \"0\")\n";
    }
    script += R"(
DefineWeapon() Set("shortname", "Kestrel")
DefineWeapon() Set("shortname", "Pike")
DefineWeapon() Set("shortname", "Flare")
)";
    ASSERT_NO_FATAL_FAILURE(LoadGameData(script));
    cDlgMultiplayer* d = Open();
    auto* viewer = static_cast<cTextViewer*>(JoinItem(d, 1111));
    struct tCase
    {
        const char* unavailable;
        std::vector<std::string> lines;
    };
    const tCase cases[] = {
        {"Pike,Kestrel", {"Flare"}},
        {"Flare,Pike,Kestrel", {" None"}},
        {"", {"Kestrel, Pike, Flare"}},
        {"pike", {"Kestrel, Pike, Flare"}}, // names compare exactly
    };
    for (const tCase& c : cases)
    {
        viewer->Clear();
        d->FindAvailableWeapons(viewer, c.unavailable);
        EXPECT_EQ(Lines(viewer), c.lines) << c.unavailable;
    }
    viewer->Clear();
    d->AddAvailableCharacters(viewer, 0);
    std::vector<std::string> lines = Lines(viewer);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "  Skins:");
    std::string joined;
    for (size_t i = 2; i < lines.size(); ++i)
    {
        EXPECT_LT(lines[i].size(), 80u) << lines[i];
        joined += (joined.empty() ? "" : ", ") + lines[i];
    }
    std::string all;
    for (const std::string& n : names)
        all += (all.empty() ? "" : ", ") + n;
    EXPECT_EQ(joined, all);
    viewer->Clear();
    d->AddAvailableCharacters(viewer, 1);
    lines = Lines(viewer);
    EXPECT_EQ(lines.back(), " None"); // no terrorist skin
}

// The server options box edits one game definition in place.
TEST_F(LegacyMultiplayer, ServerOptionsShowAndStoreTheGame)
{
    cRecordingDialog* owner = OpenRecording(30, 40, 500, 400);
    auto open = [&](int game)
    {
        const char* kTraceName = "ServerOptionsShowAndStoreTheGame";
        cDlgServerOptions* box = SNEW cDlgServerOptions(owner);
        box->CreateDlg(game);
        Settle();
        return box;
    };
    auto text = [](cDialog* box, int id)
    { return std::string(static_cast<cInputLine*>(box->FindChildrenWithId(id))->GetText()); };

    // Capture The Flag: the capture limit, stored without touching the kills limit.
    const tMPGameType before = g_mpGameTypes[2];
    cDlgServerOptions* box = open(2);
    float x, y;
    box->GetGlobalPos(&x, &y);
    EXPECT_EQ(x, 70.0f);
    EXPECT_EQ(y, 20.0f);
    EXPECT_NE(Texts(box).find("Server Options: Capture The Flag"), std::string::npos);
    EXPECT_NE(Texts(box).find("Capture limit"), std::string::npos);
    EXPECT_EQ(text(box, 1169), "8");
    Retype(box->FindChildrenWithId(1169), "12");
    Press(box, "Ok");
    EXPECT_EQ(Top(), owner);
    EXPECT_EQ(g_mpGameTypes[2].m_captureLimit, 12);
    EXPECT_EQ(g_mpGameTypes[2].m_killLimit, before.m_killLimit);

    // Deathmatch: the rows it does not offer are disabled and stored as 0.
    g_mpGameTypes[0].m_rounds = 4;
    g_mpGameTypes[0].m_teamKillScore = -3;
    box = open(0);
    EXPECT_NE(Texts(box).find("Kills limit"), std::string::npos);
    for (int id : {1170, 1171, 1193, 1187, 1188, 1189, 1190, 1191, 1192})
    {
        EXPECT_EQ(box->FindChildrenWithId(id)->m_state, 3) << id;
        if (id != 1170)
        {
            EXPECT_EQ(text(box, id), "") << id;
        }
    }
    for (int id : {1169, 1172, 1173, 1185, 1186})
        EXPECT_NE(box->FindChildrenWithId(id)->m_state, 3) << id;
    EXPECT_EQ(text(box, 1173), "20");
    // Unchecking the time limit empties and disables the minutes; Ok keeps the old minutes.
    ClickAt(box->FindChildrenWithId(1172));
    EXPECT_EQ(box->FindChildrenWithId(1173)->m_state, 3);
    EXPECT_EQ(text(box, 1173), "");
    Press(box, "Ok");
    EXPECT_EQ(g_mpGameTypes[0].m_useTimeLimit, 0);
    EXPECT_EQ(g_mpGameTypes[0].m_timeLimit, 20);
    EXPECT_EQ(g_mpGameTypes[0].m_rounds, 0);
    EXPECT_EQ(g_mpGameTypes[0].m_teamKillScore, 0);
    EXPECT_EQ(g_mpGameTypes[0].m_suicideScore, -1);

    // Team Deathmatch: re-checking the respawn box shows the stored count, not what was typed.
    box = open(1);
    EXPECT_NE(Texts(box).find("Server Options: Team Deathmatch"), std::string::npos);
    cWnd* respawnCheck = box->FindChildrenWithId(1170);
    EXPECT_EQ(text(box, 1171), "10");
    Retype(box->FindChildrenWithId(1171), "3");
    ClickAt(respawnCheck);
    ClickAt(respawnCheck);
    EXPECT_EQ(text(box, 1171), "10");
    // Cancel and Escape store nothing.
    Retype(box->FindChildrenWithId(1186), "7");
    const tMPGameType kept = g_mpGameTypes[1];
    Press(box, "Cancel");
    EXPECT_EQ(memcmp(&kept, &g_mpGameTypes[1], sizeof kept), 0);
    box = open(1);
    Retype(box->FindChildrenWithId(1169), "99");
    Tap(SDL_SCANCODE_ESCAPE);
    Deliver();
    EXPECT_EQ(Top(), owner);
    EXPECT_EQ(memcmp(&kept, &g_mpGameTypes[1], sizeof kept), 0);

    // An index outside the four games builds nothing.
    const char* kTraceName = "ServerOptionsShowAndStoreTheGame";
    cDlgServerOptions* none = SNEW cDlgServerOptions(owner);
    none->CreateDlg(4);
    EXPECT_EQ(none->m_firstChild.Get(), nullptr);
    EXPECT_EQ(Top(), owner);
    SDELETE(none);
}

// The address box: a blank address is refused, anything else joins as typed; Cancel, Escape and
// Enter start nothing.
TEST_F(LegacyMultiplayer, EnterIPJoinsTheTypedAddress)
{
    cDlgMultiplayer* d = Open();
    ShowPage(d, "Join Game");
    Retype(JoinItem(d, 1183), "wren");
    Retype(JoinItem(d, 1175), "key");
    Press(static_cast<cDialog*>(Tabs(d)->m_page), "Enter IP");
    auto* box = dynamic_cast<cDlgEnterIP*>(Top());
    ASSERT_NE(box, nullptr);
    float x, y;
    box->GetGlobalPos(&x, &y);
    EXPECT_EQ(x, 170.0f);
    EXPECT_EQ(y, 165.0f);
    EXPECT_STREQ(g_mpPlayerName, "wren");
    EXPECT_STREQ(g_mpPassword, "key");
    EXPECT_STREQ(m_profile.multiplayer.playerName, "wren");
    EXPECT_FALSE(fs::exists(SaveFile()));
    cWnd* address = box->FindChildrenWithId(1174);
    Tap(SDL_SCANCODE_RETURN);
    Deliver();
    EXPECT_EQ(Top(), box);
    for (const char* blank : {"", "   "})
    {
        static_cast<cInputLine*>(address)->SetText(blank);
        Press(box, "Ok");
        EXPECT_EQ(Messages(), std::vector<std::string>{"No IP was entered"});
        EXPECT_FALSE(StartPosted());
        EXPECT_EQ(g_startJoin, 0);
    }
    Tap(SDL_SCANCODE_ESCAPE);
    Deliver();
    EXPECT_EQ(Top(), d);
    EXPECT_STREQ(g_mpPlayerName, "wren");
    EXPECT_FALSE(StartPosted());

    Press(static_cast<cDialog*>(Tabs(d)->m_page), "Enter IP");
    box = dynamic_cast<cDlgEnterIP*>(Top());
    ASSERT_NE(box, nullptr);
    static_cast<cInputLine*>(box->FindChildrenWithId(1174))->SetText(" bravo-lan");
    Press(box, "Ok");
    EXPECT_TRUE(StartPosted());
    EXPECT_STREQ(g_joinAddress, " bravo-lan");
    EXPECT_EQ(g_startJoin, 1);
    EXPECT_EQ(g_startHost, 0);
}

// The information window: one line a non-empty piece, sized to its lines, 1023 characters read.
TEST_F(LegacyMultiplayer, ServerInfoWindowFitsItsLines)
{
    cRecordingDialog* owner = OpenRecording();
    cFont* font = owner->GetFont(0);
    ASSERT_NE(font, nullptr);
    font->m_fScaleX = font->m_fScaleY = 1.0f;
    const float step = font->m_fCellHeight + 3.0f;
    std::string longText;
    for (int i = 0; i < 120; ++i)
        longText += "line" + std::to_string(1000 + i) + "\n"; // 9 characters a line
    struct tCase
    {
        std::string text;
        int lines;
        std::string last;
    };
    const tCase cases[] = {
        {"Game type: Deathmatch\nKills limit: 30\nTime limit: 20\n", 3, "Time limit: 20"},
        {"\n\nalpha-lan\n\n\nFinch\n", 2, "Finch"},
        {longText, 114, "line11"}, // 1023 = 113 lines of 9 and 6 characters
    };
    for (const tCase& c : cases)
    {
        const char* kTraceName = "ServerInfoWindowFitsItsLines";
        cDlgServerInfo* w = SNEW cDlgServerInfo(owner);
        w->CreateDlg(0xFF102030, c.text.c_str());
        const std::string texts = Texts(w);
        int count = 0;
        std::string last;
        for (cWnd* ch = w->m_firstChild; ch; ch = ch->m_nextSibling)
            if (ch->m_type == WND_STATICTEXT)
            {
                ++count;
                last = static_cast<cStaticText*>(ch)->m_text;
            }
        EXPECT_EQ(count, c.lines + 1);
        EXPECT_EQ(last, c.last);
        EXPECT_FLOAT_EQ(w->m_height, (float(c.lines) * step + 80.0f) * g_uiScaleY);
        EXPECT_EQ(Top(), w);
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, w);
        Deliver();
    }
}

// The map box: a missing map shows the tool bar only; each new box starts at zoom 1, floor 0.
TEST_F(LegacyMultiplayer, MapBoxStartsFreshEachTime)
{
    cRecordingDialog* owner = OpenRecording(40, 30, 560, 420);
    for (int round = 0; round < 2; ++round)
    {
        const char* kTraceName = "MapBoxStartsFreshEachTime";
        cDlgMultiplayerMap* box = SNEW cDlgMultiplayerMap(owner);
        box->CreateDlg(round == 0 ? "demo" : "no_such_level");
        Settle();
        float x, y;
        box->GetGlobalPos(&x, &y);
        EXPECT_EQ(x, 63.0f);
        EXPECT_EQ(y, 48.0f);
        auto* map = dynamic_cast<cMap*>(box->FindChildrenWithId(cDlgMultiplayerMap::kMapId));
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->m_mode, 2);
        EXPECT_EQ(map->m_zoom, 1.0f);
        EXPECT_EQ(map->m_floor, 0);
        EXPECT_EQ(map->FloorCount() > 0, round == 0);
        if (round == 0)
        {
            // Dragged by a free area of its frame, the box moves and its map keeps working.
            PointerTo(int(x) + 200, int(y) + 30);
            Pump();
            Button(SDL_BUTTON_LEFT, true);
            Pump();
            PointerTo(int(x) + 180, int(y) + 20);
            Pump();
            Button(SDL_BUTTON_LEFT, false);
            Pump();
            float nx, ny;
            box->GetGlobalPos(&nx, &ny);
            EXPECT_EQ(nx, x - 20.0f);
            EXPECT_EQ(ny, y - 10.0f);
            // Zoom in as far as it goes; the next box does not inherit it.
            for (int i = 0; i < 8; ++i)
                ClickAt(map->m_zoomIn);
            EXPECT_EQ(map->m_zoom, 64.0f);
            Press(box, "Ok");
        }
        else
        {
            Tap(SDL_SCANCODE_ESCAPE);
            Deliver();
        }
        EXPECT_EQ(Top(), owner);
    }
}
} // namespace legacymp
