// The multiplayer screen on the menus' real skin and fonts: its opening from the front end, the
// hostable maps by game type, the Host and Join commands with their refusals and the start
// requests they leave, the server list built by a real search over UDP on this machine (crafted
// answers from 127.0.0.2 and on), and the description text of a found server.

#include "MenuTestSupport.h"
#include "app/HostRestrictions.h"
#include "game/client/QVClient.h"
#include "menu/Menu.h"
#include "menu/PrjMainMenu.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjMultiplayer.h"
#include "menu/PrjMultiplayerStart.h"
#include "menu/Profile.h"
#include "menu/Statistics.h"
#include "net/LanDriver.h"
#include "net/PingManager.h"
#include "net/RdpDriver.h"
#include "objects/GameData.h"
#include "platform/Registry.h"
#include "support/GameTestSupport.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/InputLine.h"
#include "ui/ListMulti.h"
#include "ui/RenderWnd.h"
#include "ui/Scroller.h"
#include "ui/StaticText.h"
#include "ui/TabControl2.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Level order matters: the tests name levels by their place here, so "Training Yard" is level 0
// and "Demo arena" level 1. A gameType number n lands in slot n - 1 of the dialog's table, so
// "2,3" fills slots 1 and 2. Adding or moving a level, weapon or character shifts the indices,
// lists and texts expected below.
constexpr const char* kMpGameData = R"(
DefineLevel() Set("name", "Training Yard") Set("bsp", "yard") Set("shortname", "Yard") Set("singleplayer", "1") Set("gameType", "1,2,3,4")
DefineLevel() Set("name", "Demo arena") Set("bsp", "arena") Set("shortname", "Arena") Set("singleplayer", "0") Set("gameType", "1,2,3,4") Set("unavailWeapons", "Pike,Flare") Set("unavailQVWeapons", "Kestrel") Set("unavailTerroWeapons", "")
DefineLevel() Set("name", "Yard Skirmish") Set("bsp", "skirmish") Set("shortname", "Skirmish") Set("singleplayer", "0") Set("gameType", "2,3")
DefineLevel() Set("name", "Odd numbers") Set("bsp", "odd") Set("shortname", "Odd") Set("singleplayer", "0") Set("gameType", "0,9,-2,abc")
DefineWeapon() Set("shortname", "Kestrel") Set("id", "2") Set("type", "11")
DefineWeapon() Set("shortname", "Pike") Set("id", "5") Set("type", "12")
DefineWeapon() Set("shortname", "Flare") Set("id", "9") Set("type", "14")
DefineCharacter() Set("id", "2") Set("shortname", "Trooper") Set("modeltype", "2") Set("team", "0")
DefineCharacter() Set("id", "3") Set("shortname", "Raider") Set("modeltype", "2") Set("team", "1")
DefineCharacter() Set("id", "4") Set("shortname", "Odo") Set("modeltype", "1") Set("team", "1")
)";

// A search answer's block: version 1.5, players, places, type, flags, the map name (given
// bytes, so a name without its terminator can be sent).
std::vector<uint8_t> MpBlock(int players, int places, int type, int flags, const std::string& map,
                             bool terminated = true)
{
    // The 93 bytes are the fixed part, and the map name starts right after them. Whatever is not
    // set below stays zero. MpBlock(3, 8, 2, 1, "arena") comes to 93 + 5 + 1 = 99 bytes.
    std::vector<uint8_t> b(93, 0);
    // The minor version number comes first, so the bytes 5, 1 read as version 1.5.
    b[0] = 0x05;
    b[1] = 0x01;
    b[2] = uint8_t(players);
    b[3] = uint8_t(places);
    b[4] = uint8_t(type);
    b[5] = uint8_t(flags);
    b[6] = uint8_t(type);
    // The name is copied by its size, not up to a zero, so a test can place a zero inside it and
    // more bytes behind.
    b.insert(b.end(), map.begin(), map.end());
    // Without the zero the name runs to the last byte of the block, and a reader has only the
    // block's length to stop at.
    if (terminated)
        b.push_back(0);
    return b;
}

// Answers one search from sockets on 127.0.0.2, 127.0.0.3, ...: each answer its own row.
class cMpResponder
{
public:
    // All sockets are opened before the thread starts, because the thread reads the answers and
    // the descriptors without a lock. Nothing in the class changes them until the destructor has
    // joined it.
    explicit cMpResponder(std::vector<std::vector<uint8_t>> answers) : m_answers(std::move(answers))
    {
        m_listen = Open(1, &m_port);
        for (size_t i = 0; i < m_answers.size(); ++i)
        {
            int ignored = 0;
            // Answer i leaves from 127.0.0.(2 + i). The different source addresses are what make
            // the answers separate servers, and the senders' ports are of no interest.
            m_senders.push_back(Open(int(2 + i), &ignored));
        }
        m_thread = std::thread([this] { Answer(); });
    }
    // Joining comes first, so that the thread is done with the descriptors before they are closed.
    // If no request came, this waits until the receive timeout of two seconds has run out.
    ~cMpResponder()
    {
        m_thread.join();
        close(m_listen);
        for (int s : m_senders)
            close(s);
    }
    int Port() const { return m_port; }
    bool Ok() const { return m_listen >= 0; }
    // Atomic because the answering thread writes it and the test reads it. It turns true only
    // after the last answer was handed to the socket, and stays false when the request timed out
    // or was not the expected byte.
    std::atomic<bool> m_answered{false};

private:
    // Binds a UDP socket to 127.0.0.host: host 2 gives 0x7F000000 | 2, which is 127.0.0.2. On
    // failure it returns -1 and leaves *port as it was.
    static int Open(int host, int* port)
    {
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000000u | uint32_t(host));
        if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            return -1;
        socklen_t length = sizeof a;
        // The bind asked for port 0, which lets the kernel choose, so the real number has to be
        // read back from the socket.
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
        *port = ntohs(a.sin_port);
        return s;
    }
    // Runs on the thread: waits for one search request, sends each block once to whoever asked,
    // and ends. A second search against the same responder gets no answer.
    void Answer()
    {
        uint8_t request[16];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        // The limit lets the thread end when no search comes; otherwise the join in the destructor
        // would wait forever.
        timeval wait{2, 0};
        setsockopt(m_listen, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        // The request must be exactly one byte of value 10. The buffer is larger than that so that
        // a longer datagram shows its length and is turned down.
        if (recvfrom(m_listen, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from),
                     &length) != 1 ||
            request[0] != 10)
            return;
        for (size_t i = 0; i < m_answers.size(); ++i)
        {
            // A segment is the byte 11, the block's length with the low byte first, then the
            // block. A block of 99 bytes starts 11, 99, 0.
            std::vector<uint8_t> segment = {11, uint8_t(m_answers[i].size()),
                                            uint8_t(m_answers[i].size() >> 8)};
            segment.insert(segment.end(), m_answers[i].begin(), m_answers[i].end());
            // The blocks go out in the order given, and the test relies on it: the found server
            // with index i is expected to be answer i.
            sendto(m_senders[i], segment.data(), segment.size(), 0,
                   reinterpret_cast<sockaddr*>(&from), length);
        }
        m_answered = true;
    }
    std::vector<std::vector<uint8_t>> m_answers;
    int m_listen = -1;
    int m_port = 0;
    std::vector<int> m_senders;
    std::thread m_thread;
};

// A host that notes the commands the dialogs send it.
class cMpNotingHost : public cBaseMenu
{
public:
    cMpNotingHost() : cBaseMenu(nullptr) {}
    // Only commands addressed to the host itself count; those for its dialogs are passed over. The
    // code is noted and the event left as it is, so a start command has no further effect here and
    // the test can go on with the dialog.
    void MenuHandleEvent(tEvent* e) override
    {
        if (e->type == UI_EVENT_COMMAND && e->command.target == this)
            m_codes.push_back(e->command.code);
    }
    std::vector<int> m_codes;
};

// Puts the fixture's own game data, profile and client behind the program's globals and puts the
// former ones back afterwards. The dialogs read those globals, so a test that wants other data or
// another first page sets it before Open().
class Multiplayer : public menutest::MenuFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround());
        ASSERT_EQ(m_data.LoadText(kMpGameData, strlen(kMpGameData), "multiplayer test"), 1);
        m_savedData = g_gameData;
        g_gameData = &m_data;
        m_savedProfile = g_profile;
        m_profile = new cProfile();
        m_profile->CreateNewProfile("Tamsin Vale");
        snprintf(m_profile->multiplayer.playerName, sizeof m_profile->multiplayer.playerName,
                 "Tamsin Vale");
        g_profile = m_profile;
        std::filesystem::create_directories(m_dir.File("user/Save"));
        m_client = std::make_unique<cQVClient>();
        // MenuFrame moves the fixture's clock by zero unless told otherwise, but the responder
        // answers from a real thread. The client's waits therefore sleep in real time, which gives
        // the answers time to arrive.
        m_client->m_sleep = [](uint32_t ms)
        { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
        m_savedClient = g_client;
        g_client = m_client.get();
        // The start flags and the last page outlive a test. They are cleared so that a check for
        // zero speaks of this test alone.
        memset(&g_menuStartRequest, 0, sizeof g_menuStartRequest);
        g_lastMultiplayerTab = 0;
    }
    // The order matters. The base class deletes the menu with its dialogs first, while the globals
    // still lead to live objects. Each global is then put back before the object it pointed to is
    // destroyed.
    void TearDown() override
    {
        MenuFixture::TearDown();
        // The search target and the missing ping socket are settings outside the fixture. Tests
        // switch them on and leave it to this place to undo them.
        SetRdpSearchTarget(0);
        cPingManager::ForceNoSocket(0);
        g_client = m_savedClient;
        m_client.reset();
        g_profile = m_savedProfile;
        delete m_profile;
        g_gameData = m_savedData;
        memset(&g_menuStartRequest, 0, sizeof g_menuStartRequest);
        g_lastMultiplayerTab = 0;
    }
    // The first call also makes the noting host; a later call puts another dialog on the same
    // host. The frame at the end lets the new dialog settle before a test looks at it.
    cPrjMultiplayer* Open()
    {
        if (!m_menu)
        {
            // The same object is known twice: m_menu owns it and is deleted in
            // MenuFixture::TearDown, while m_noting only keeps the type that has m_codes.
            m_noting = new cMpNotingHost();
            Host(m_noting);
            m_menu->SetCurrentFonts();
        }
        auto* d = new cPrjMultiplayer(m_menu);
        d->CreateDlg();
        MenuFrame();
        return d;
    }
    cDialog* Top() { return m_menu->DialogAt(m_menu->GetOpenCount() - 1); }
    // Posting only queues the command. The frame delivers it, so its effects can be checked as
    // soon as this returns.
    void Post(int code, cWnd* target)
    {
        cWnd::PostCommand(UI_EVENT_COMMAND, code, target);
        MenuFrame();
    }
    // Walks all pages from m_firstPage instead of asking for the page on show, so a control on the
    // hidden page is found too. Only direct children of the page are looked at, and the result is
    // null when the page or the id is missing.
    static cWnd* OnPage(cPrjMultiplayer* d, int pageId, int id)
    {
        auto* tabs = dynamic_cast<cTabControl2*>(d->FindChildrenWithId(cPrjMultiplayer::ID_TABS));
        for (cWnd* p = tabs ? tabs->m_firstPage : nullptr; p; p = p->m_nextSibling)
            if (p->m_id == pageId)
                for (cWnd* c = p->m_firstChild; c; c = c->m_nextSibling)
                    if (c->m_id == id)
                        return c;
        return nullptr;
    }
    static cWnd* HostItem(cPrjMultiplayer* d, int id) { return OnPage(d, 1056, id); }
    static cWnd* JoinItem(cPrjMultiplayer* d, int id) { return OnPage(d, 1055, id); }
    // The cast is unchecked: the window must exist and be an input line.
    static void SetInput(cWnd* w, const char* text) { static_cast<cInputLine*>(w)->SetText(text); }
    // Reads the list behind the combo box, not the text it shows. With "none available" on show
    // the result is still empty.
    static std::vector<std::string> ComboItems(cWnd* w)
    {
        std::vector<std::string> out;
        cListBox* list = static_cast<cComboBox*>(w)->GetList();
        for (int i = 0; i < list->GetListLines(); ++i)
            out.push_back(list->GetTextItem(i));
        return out;
    }
    // The messages of the boxes open over the dialog, closed again.
    std::vector<std::string> Messages()
    {
        // Boxes are taken from the top down and each text is put in front, so the result is in the
        // order they were opened. For the entries "99" and "" the password box lies on top and is
        // read first, yet ends up second.
        std::vector<std::string> out;
        while (auto* box = dynamic_cast<cPrjMessageBox*>(Top()))
        {
            for (cWnd* c = box->m_firstChild; c; c = c->m_nextSibling)
                if (c->m_type == WND_STATICTEXT)
                    out.insert(out.begin(), static_cast<cStaticText*>(c)->GetText());
            // The loop depends on the box being gone after this one frame; if it stayed on top,
            // the loop would not end. It stops at the first dialog that is not a message box.
            Post(17, box);
        }
        return out;
    }
    static std::string Caption(cPrjMultiplayer* d)
    {
        // A std::string cannot be made from a null pointer, so a missing button and a missing
        // caption both give "(none)".
        auto* b = dynamic_cast<cButton*>(d->FindChildrenWithId(cPrjMultiplayer::ID_START));
        return b && b->m_caption ? b->m_caption : "(none)";
    }

    cGameData m_data;
    cGameData* m_savedData = nullptr;
    // Owned by the fixture and deleted by hand in TearDown, once g_profile no longer points to it.
    cProfile* m_profile = nullptr;
    cProfile* m_savedProfile = nullptr;
    std::unique_ptr<cQVClient> m_client;
    cQVClient* m_savedClient = nullptr;
    cMpNotingHost* m_noting = nullptr;
};

TEST_F(Multiplayer, HostableMapsFollowTheGameType)
{
    cPrjMultiplayer* d = Open();
    // The single-player level is skipped; numbers outside 1 .. 8 name nothing.
    ASSERT_EQ(d->m_mapCount, 3);
    // m_mapLevel leads from a place in the dialog's map table to the level in the game data. The
    // skipped level 0 moves everything by one, so place 0 holds level 1.
    EXPECT_EQ(d->m_mapLevel[0], 1);
    EXPECT_EQ(d->m_mapLevel[1], 2);
    EXPECT_EQ(d->m_mapLevel[2], 3);
    for (int t = 0; t < 8; ++t)
    {
        // Slot t stands for the number t + 1. "1,2,3,4" sets slots 0 to 3, "2,3" sets 1 and 2, and
        // "0,9,-2,abc" sets none, though its level still takes a place in the table.
        EXPECT_EQ(d->m_mapGameTypes[0][t], t < 4) << t;
        EXPECT_EQ(d->m_mapGameTypes[1][t], t == 1 || t == 2) << t;
        EXPECT_EQ(d->m_mapGameTypes[2][t], 0) << t;
    }
    cWnd* types = HostItem(d, 1107);
    cWnd* maps = HostItem(d, 1108);
    ASSERT_NE(types, nullptr);
    ASSERT_NE(maps, nullptr);
    EXPECT_EQ(ComboItems(types), (std::vector<std::string>{"Deathmatch", "Team Deathmatch",
                                                           "Capture The Flag", "Survival"}));
    EXPECT_EQ(ComboItems(maps), (std::vector<std::string>{"Demo arena"}));
    for (int t : {1, 2})
    {
        // The selection is only announced here; the dialog refills the map list in the frame that
        // follows.
        static_cast<cComboBox*>(types)->GetList()->SelectItem(t);
        MenuFrame();
        EXPECT_EQ(ComboItems(maps), (std::vector<std::string>{"Demo arena", "Yard Skirmish"})) << t;
        // State 0 is an enabled control and 3 a disabled one, as the checks further down show.
        EXPECT_EQ(maps->m_state, 0);
    }
    // The saved map is preselected where offered.
    d->FillMaps(2);
    EXPECT_EQ(static_cast<cComboBox*>(maps)->GetList()->GetSelectedItem(), 0);
    g_profile->multiplayer.mapIndex = 2;
    d->FillMaps(2);
    EXPECT_EQ(static_cast<cComboBox*>(maps)->GetList()->GetSelectedItem(), 1);
    EXPECT_STREQ(static_cast<cComboBox*>(maps)->GetComboText(), "Yard Skirmish");
    // A type no map offers: "none available", disabled, and hosting says so.
    d->m_mapGameTypes[0][3] = 0;
    // "Demo arena" was the only map with slot 3 set, so clearing that one entry leaves Survival
    // without a map.
    static_cast<cComboBox*>(types)->GetList()->SelectItem(3);
    MenuFrame();
    EXPECT_TRUE(ComboItems(maps).empty());
    EXPECT_STREQ(static_cast<cComboBox*>(maps)->GetComboText(), "none available");
    EXPECT_EQ(maps->m_state, 3);
    Post(535, d);
    EXPECT_EQ(Messages(), std::vector<std::string>{"No map available"});
    EXPECT_EQ(g_startHost, 0);
}

// Works through refused entries up to an accepted one, then follows the accepted values into the
// start request and the saved profile.
TEST_F(Multiplayer, HostChecksEveryEntryAndFillsTheStartRequest)
{
    cPrjMultiplayer* d = Open();
    EXPECT_EQ(Caption(d), "Lobby");
    auto* locked = static_cast<cCheckButton*>(HostItem(d, 1105));
    cWnd* password = HostItem(d, 1104);
    EXPECT_EQ(locked->GetCheck(), 0);
    EXPECT_EQ(password->m_state, 3);
    // The password line follows the check box, but only once a frame has passed on the change.
    locked->SetCheck(1);
    MenuFrame();
    EXPECT_EQ(password->m_state, 0);
    struct tCase
    {
        const char* players;
        const char* password;
        std::vector<std::string> messages;
    };
    // The accepted case has to be last: nothing in the loop clears g_startHost, so after a success
    // every later refusal would still read 1. An empty count is refused like 0 and 17, a password
    // of blanks counts as none, and two faults give two messages at once.
    const tCase cases[] = {
        {"17", "key", {"Max Players number is 16"}},
        {"0", "key", {"Max Players number is 16"}},
        {"", "key", {"Max Players number is 16"}},
        {"8", "   ", {"Locked servers need a password"}},
        {"99", "", {"Max Players number is 16", "Locked servers need a password"}},
        {"16", "key", {}},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.players) + " '" + c.password + "'");
        // Emptied for each case, so that the check below tells whether this attempt alone sent the
        // host a command.
        m_noting->m_codes.clear();
        SetInput(HostItem(d, 1103), c.players);
        SetInput(HostItem(d, 1104), c.password);
        SetInput(HostItem(d, 1184), "Odo Brack");
        Post(535, d);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(g_startHost, c.messages.empty() ? 1 : 0);
        EXPECT_EQ(m_noting->m_codes.empty(), !c.messages.empty());
    }
    // One check for three flags: the sum is zero only if hosting set none of the other kinds of
    // start, as long as the flags are not negative.
    EXPECT_EQ(g_startJoin + g_startSinglePlayer + g_startDemo, 0);
    EXPECT_EQ(g_hostMaxPlayers, 16);
    EXPECT_STREQ(g_mpPlayerName, "Odo Brack");
    EXPECT_STREQ(g_mpPassword, "key");
    EXPECT_STREQ(g_hostMapName, "arena");
    // The hosted type is the line in the type list, so Deathmatch is 0 here. A search answer uses
    // other numbers, where 2 is Deathmatch and 3 is Team Deathmatch.
    EXPECT_EQ(g_hostGameType, 0);
    EXPECT_STREQ(g_hostServerName, "");
    EXPECT_EQ(g_lastMultiplayerTab, 0);
    // The profile holds the choices and was saved.
    cProfile reread;
    // Loaded from the file into a fresh profile, which shows that the choices were written out and
    // not just changed in memory.
    ASSERT_EQ(reread.Load(g_profile->fileName), 1);
    EXPECT_STREQ(reread.multiplayer.playerName, "Odo Brack");
    EXPECT_EQ(reread.multiplayer.maxPlayers, 16);
    EXPECT_EQ(reread.multiplayer.locked, 1);
    EXPECT_STREQ(reread.multiplayer.serverPassword, "key");
    EXPECT_EQ(reread.multiplayer.mapIndex, 1);
    EXPECT_STREQ(reread.multiplayer.mapName, "arena");
    // Unlocked: no password goes out.
    locked->SetCheck(0);
    MenuFrame();
    EXPECT_EQ(password->m_state, 3);
    // The password line still holds "key"; the cleared lock alone must keep it out of the request.
    Post(535, d);
    EXPECT_STREQ(g_mpPassword, "");
}

TEST_F(Multiplayer, RefreshListsTheAnswersAndJoinUsesTheSelectedRow)
{
    // With no ping socket the ping column does not depend on the machine's rights or on reply
    // times: it goes from "Pinging" to "Error".
    cPingManager::ForceNoSocket(1);
    const std::vector<std::vector<uint8_t>> answers = {
        MpBlock(3, 8, 2, 1, "arena"),           // locked Deathmatch on a known map
        MpBlock(0, 4, 0, 0, "arena"),           // no game rules: no row
        MpBlock(1, 16, 3, 0, "nowhere"),        // unknown map
        MpBlock(2, 2, 32, 0, "arena"),          // no row
        MpBlock(5, 6, 7, 0, "skirmish", false), // unknown type, map without terminator
        MpBlock(9, 9, 255, 1, "arena"),         // no row
    };
    // The responder's two seconds start running here, so Refresh has to be reached within them.
    // Its constructor has already settled the port that the next lines pass on.
    cMpResponder responder(answers);
    ASSERT_TRUE(responder.Ok());
    m_client->m_searchPort = responder.Port();
    SetRdpSearchTarget(htonl(0x7F000001u));
    // Page 1 is Join. The dialog picks its first page from this value, so it is set before Open().
    g_lastMultiplayerTab = 1;
    cPrjMultiplayer* d = Open();
    EXPECT_EQ(Caption(d), "Join ");
    // Nothing is listed before Refresh; Server Info and Join then refuse.
    Post(708, d);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Select a server first"});
    Post(535, d);
    EXPECT_EQ(Messages(), std::vector<std::string>{"No server selected"});

    // Refresh as its command runs it, the frame's ping step after it.
    d->Refresh();
    ASSERT_TRUE(responder.m_answered);
    // All six answers are kept as servers even though only three get a row. Server indices and row
    // numbers therefore differ, and m_rowServer translates between them.
    ASSERT_EQ(m_client->GetFoundServersCount(), 6);
    auto* list = static_cast<cListMulti*>(JoinItem(d, 1101));
    ASSERT_EQ(d->m_rowCount, 3);
    ASSERT_EQ(list->GetRowCount(), 3);
    // Answers 1, 3 and 5 carry the types 0, 32 and 255 and are left out, so rows 0, 1 and 2 show
    // servers 0, 2 and 4.
    const int servers[] = {0, 2, 4};
    // The last column is not a cell of the list: it is the lock flag expected in m_rowLocked. Type
    // 7 gives "None", and "skirmish" is recognised although its block ends without a zero.
    const char* rows[3][4] = {{"Deathmatch", "Arena", "3/8", "1"},
                              {"Team Deathmatch", "Unknown Map", "1/16", "0"},
                              {"None", "Skirmish", "5/6", "0"}};
    for (int r = 0; r < 3; ++r)
    {
        tLanServerInfo s;
        ASSERT_TRUE(m_client->GetFoundServerInfo(servers[r], &s));
        EXPECT_EQ(d->m_rowServer[r], servers[r]);
        EXPECT_STREQ(list->GetCellText(r, 0), s.m_hostName);
        EXPECT_STREQ(list->GetCellText(r, 2), rows[r][0]) << r;
        EXPECT_STREQ(list->GetCellText(r, 3), rows[r][1]) << r;
        EXPECT_STREQ(list->GetCellText(r, 4), rows[r][2]) << r;
        EXPECT_EQ(d->m_rowLocked[r], atoi(rows[r][3])) << r;
        EXPECT_STREQ(list->GetCellText(r, 1), "Pinging");
    }
    EXPECT_EQ(list->GetSelectedItem(), 0);
    // Without a ping socket every ping reads "Error" from the first frame on.
    MenuFrame();
    // m_selectedServer holds a server index. Row 0 gives 0 here, but row 2 gives 4 further down.
    EXPECT_EQ(d->m_selectedServer, 0);
    for (int r = 0; r < 3; ++r)
        EXPECT_STREQ(list->GetCellText(r, 1), "Error");

    // The padlock stands left of the locked row, under the title row. (The insignia's window
    // needs a device: it is hidden for the recording renderer.)
    for (cWnd* c = d->m_firstChild; c; c = c->m_nextSibling)
        if (dynamic_cast<cRenderWnd*>(c))
            c->ShowWnd(0);
    // Reading the record also empties it, so this call drops what earlier frames drew and the next
    // one sees only d->Draw().
    Drawn();
    d->Draw();
    std::vector<uitest::tQuad> locks;
    for (const uitest::tQuad& q : Drawn().quads)
        if (q.shader == d->m_lockedShader)
            locks.push_back(q);
    ASSERT_GE(d->m_lockedShader, 0);
    ASSERT_EQ(locks.size(), 1u);
    // On a 640 x 480 screen nothing is scaled: x is 11 + 61 - 16 - 1 = 55 and y is 72 + 84 + 20 =
    // 176. The locked server is on the first row; a lower row would put the padlock further down.
    EXPECT_EQ(locks[0].x0, 11.0f + 61.0f - 16.0f - 1.0f);
    EXPECT_EQ(locks[0].y0, 72.0f + 84.0f + 20.0f);
    EXPECT_EQ(locks[0].x1 - locks[0].x0, 16.0f);
    EXPECT_EQ(locks[0].y1 - locks[0].y0, 16.0f);

    // The locked server needs a password; the join then goes to the answering address.
    SetInput(JoinItem(d, 1183), "Quill Hart");
    // Two blanks are refused just like an empty password, and the refused attempt must leave
    // g_startJoin at 0.
    SetInput(JoinItem(d, 1175), "  ");
    Post(535, d);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Server requires password"});
    EXPECT_EQ(g_startJoin, 0);
    SetInput(JoinItem(d, 1175), "key");
    Post(535, d);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(g_startJoin, 1);
    tLanServerInfo first;
    ASSERT_TRUE(m_client->GetFoundServerInfo(0, &first));
    char want[64];
    // The expected text comes from the same function the dialog should agree with; its own rules
    // are checked in FoundServerAddressesReachTheServer.
    FoundServerAddress(first, want, sizeof want);
    EXPECT_STREQ(g_joinAddress, want);
    EXPECT_STREQ(g_mpPassword, "key");
    EXPECT_STREQ(g_mpPlayerName, "Quill Hart");
    EXPECT_STREQ(g_profile->multiplayer.playerName, "Quill Hart");
    // Exactly one command since the host was made: the refused attempts before it sent none.
    EXPECT_EQ(m_noting->m_codes, std::vector<int>{151});
    // Row 2 picked: the selection follows it.
    list->SelectItem(2);
    MenuFrame();
    EXPECT_EQ(d->m_selectedServer, 4);
    // Server Info opens the viewer over the covered dialog.
    Post(708, d);
    // Opening the viewer hides the dialog, and command 711, which closes the viewer, brings it
    // back.
    ASSERT_NE(dynamic_cast<cPrjRestrictionsViewer*>(Top()), nullptr);
    EXPECT_EQ(d->m_hidden, 1);
    // Covered, the screen draws nothing of itself.
    Drawn();
    d->Draw();
    EXPECT_TRUE(Drawn().quads.empty());
    Post(711, Top());
    EXPECT_EQ(d->m_hidden, 0);
}

// The resolver the listing asks, counting its questions by name.
std::vector<std::string> g_lookedUp;
// Passes the question on to the real look-up, so the pings get true addresses while the names are
// noted. The notes are global because a plain function has no object to keep them in.
int CountingLookup(const char* name, uint32_t* address)
{
    g_lookedUp.push_back(name);
    return LookupHostAddress(name, address);
}

TEST_F(Multiplayer, ListingAgainAsksTheResolverOnlyAboutRecordsItHasNotSeen)
{
    struct tRecord
    {
        std::string host;
        uint32_t address;
    };
    // FoundServerAddress uses a host name of up to 31 characters; one of 32 gives way to the
    // numeric address, so this record is asked about as 127.0.0.4.
    const std::string long32(32, 'k');
    // Two identical records, a record without a name, a name nobody resolves, the same name
    // from another address, and a name too long to join by.
    const std::vector<tRecord> records = {{"localhost", 0x7F000001u},
                                          {"localhost", 0x7F000001u},
                                          {"", 0x7F000003u},
                                          {"no-such-host.invalid", 0x0A000001u},
                                          {"localhost", 0x7F000002u},
                                          {long32, 0x7F000004u}};
    // Replaces the whole list, as a new search would. The addresses are written in host order in
    // the table and turned to network order here.
    auto fill = [this](const std::vector<tRecord>& list)
    {
        m_client->ClearFoundServersList();
        for (const tRecord& r : list)
            tClientTestAccess::AddFoundServer(*m_client, r.host.c_str(), htonl(r.address), 7778,
                                              MpBlock(1, 8, 2, 0, "arena"));
    };
    fill(records);
    g_lastMultiplayerTab = 1;
    cPrjMultiplayer* d = Open();
    if (!d->m_pingManager.HasSocket())
        GTEST_SKIP() << "no ICMP socket here: the listing asks nothing without one";
    // The notes are global, so a repeated run would otherwise begin with those of the run before.
    g_lookedUp.clear();
    // Swaps the dialog's look-up for as long as the object lives. The old one comes back even when
    // an ASSERT leaves the test early.
    struct tCounting
    {
        cPrjMultiplayer::tLookupHost saved = cPrjMultiplayer::s_lookupHost;
        tCounting() { cPrjMultiplayer::s_lookupHost = CountingLookup; }
        ~tCounting() { cPrjMultiplayer::s_lookupHost = saved; }
    } counting;
    // Each record's ping goes where the manager's own look-up of its join address would send it:
    // to the same entry as a ping added by that text.
    auto pingsGoWhereTheNamesLead = [&](const char* when)
    {
        // Pings are kept per found server, not per row, so their number equals the servers'.
        ASSERT_EQ(d->m_pingCount, m_client->GetFoundServersCount()) << when;
        for (int i = 0; i < d->m_pingCount; ++i)
        {
            tLanServerInfo s;
            ASSERT_TRUE(m_client->GetFoundServerInfo(i, &s));
            char text[64];
            FoundServerAddress(s, text, sizeof text);
            uint32_t want = 0;
            // A name that cannot be resolved has no entry to point to, so its ping id must be -1.
            if (!LookupHostAddress(text, &want))
            {
                EXPECT_EQ(d->m_pingIds[i], -1) << when << " " << text;
                continue;
            }
            // Entries are found by address alone, with port 0. Records that resolve to the same
            // address, like the "localhost" ones, must therefore all carry the id of one entry.
            cPingManager::tEntry* entry = d->m_pingManager.GetByAddr(MakeSocketAddress(want, 0));
            ASSERT_NE(entry, nullptr) << when << " " << text;
            EXPECT_EQ(d->m_pingIds[i], entry->m_id) << when << " " << text;
        }
    };

    d->ListFoundServers();
    const std::vector<std::string> first = {"localhost", "127.0.0.3", "no-such-host.invalid",
                                            "localhost", "127.0.0.4"};
    EXPECT_EQ(g_lookedUp, first);
    pingsGoWhereTheNamesLead("first listing");
    EXPECT_EQ(d->m_rowCount, 6);

    // The same servers again, and then in another order: nothing new to ask, the unresolvable
    // name included.
    g_lookedUp.clear();
    d->ListFoundServers();
    // Every record now stands at another place, so an answer has to be found again by its content
    // and not just by its position.
    std::vector<tRecord> turned(records.rbegin(), records.rend());
    fill(turned);
    d->ListFoundServers();
    // The message is only put together when the check fails, so g_lookedUp[0] is not touched while
    // the list is empty.
    EXPECT_TRUE(g_lookedUp.empty()) << g_lookedUp.size() << " questions, first " << g_lookedUp[0];
    pingsGoWhereTheNamesLead("listed again");

    // A new record is asked about; one that left the list is forgotten, so it is asked about
    // again when it comes back.
    std::vector<tRecord> changed = records;
    changed.erase(changed.begin() + 2);
    changed.push_back({"", 0x7F000005u});
    fill(changed);
    d->ListFoundServers();
    EXPECT_EQ(g_lookedUp, std::vector<std::string>{"127.0.0.5"});
    pingsGoWhereTheNamesLead("changed");
    fill(records);
    d->ListFoundServers();
    EXPECT_EQ(g_lookedUp, (std::vector<std::string>{"127.0.0.5", "127.0.0.3"}));
    pingsGoWhereTheNamesLead("back again");
}

// The listing compares a record's name with the one kept at its place a word at a time: names
// of every length around the word edges, changed at the start or the end, cut or lengthened by
// one, are asked about again exactly when they differ.
std::vector<std::string> g_askedNames;
// Gives each name the same address and succeeds without a real look-up. The made-up names cost no
// waiting, and the count of questions depends only on how names are compared.
int AnswerLoopback(const char* name, uint32_t* address)
{
    g_askedNames.push_back(name);
    *address = htonl(0x7F000001u);
    return 1;
}

TEST_F(Multiplayer, ListingAgainComparesNamesWholeAtEveryLength)
{
    g_lastMultiplayerTab = 1;
    cPrjMultiplayer* d = Open();
    if (!d->m_pingManager.HasSocket())
        GTEST_SKIP() << "no ICMP socket here: the listing asks nothing without one";
    struct tAnswering
    {
        cPrjMultiplayer::tLookupHost saved = cPrjMultiplayer::s_lookupHost;
        tAnswering() { cPrjMultiplayer::s_lookupHost = AnswerLoopback; }
        ~tAnswering() { cPrjMultiplayer::s_lookupHost = saved; }
    } answering;
    // Lists a single server and returns how many questions that took. Address, port and block stay
    // the same, so the name is the only thing that can make a record new.
    auto list = [&](const std::string& host)
    {
        m_client->ClearFoundServersList();
        tClientTestAccess::AddFoundServer(*m_client, host.c_str(), htonl(0x7F000001u), 7778,
                                          MpBlock(1, 8, 2, 0, "arena"));
        g_askedNames.clear();
        d->ListFoundServers();
        return g_askedNames.size();
    };
    // The lengths lie on and next to multiples of eight, up to 63, the longest name these tests
    // use. From 32 on the look-up is asked by address, yet a changed name must still count as a
    // new record.
    for (size_t length : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 55, 56, 57, 62, 63})
    {
        std::string name;
        for (size_t k = 0; k < length; ++k)
            name += char('a' + k % 26);
        // The first entry is the name itself and must bring no question. The capital 'Z' used for
        // the others does not occur in the names, so each of them truly differs.
        std::vector<std::pair<std::string, bool>> next = {{name, false}};
        if (length > 0)
        {
            std::string first = name, last = name;
            first[0] = 'Z';
            last[length - 1] = 'Z';
            next.insert(next.end(),
                        {{first, true}, {last, true}, {name.substr(0, length - 1), true}});
        }
        if (length < 63)
            next.push_back({name + "Z", true});
        for (const auto& [other, differs] : next)
        {
            // Makes this name the remembered one; how many questions that takes depends on the
            // round before and is of no interest. The next call is the one that is measured.
            list(name);
            EXPECT_EQ(list(other), differs ? 1u : 0u)
                << length << ": " << name << " then " << other;
            ASSERT_EQ(d->m_rowCount, 1);
            auto* rows = static_cast<cListMulti*>(JoinItem(d, 1101));
            EXPECT_EQ(std::string(rows->GetCellText(0, 0)), other);
        }
    }
}

// The map and count cells of a row: the block's map name compared where it lies (a prefix or an
// extension of a level's name is no match; a name that runs to the block's end is read to
// there), the counts of every width.
TEST_F(Multiplayer, RowsNameTheMapAndTheCountsTheBlockGives)
{
    struct tCase
    {
        std::vector<uint8_t> block;
        const char* map;
        const char* players;
    };
    // This block stops where the name would begin, unlike the case with an empty name, which still
    // has its zero as byte 94. Both must read as an unknown map.
    std::vector<uint8_t> noMap(93, 0);
    noMap[4] = 2;
    // "aren" and "arenas" are refused as a prefix and an extension of "arena", and "odd" followed
    // by a zero and "arena" ends at that zero. A count byte of 255 must read as 255 and not as a
    // negative number.
    const tCase cases[] = {{MpBlock(0, 9, 2, 0, "arena"), "Arena", "0/9"},
                           {MpBlock(10, 99, 2, 0, "aren"), "Unknown Map", "10/99"},
                           {MpBlock(100, 255, 2, 0, "arenas"), "Unknown Map", "100/255"},
                           {MpBlock(1, 8, 2, 0, "xrena"), "Unknown Map", "1/8"},
                           {MpBlock(1, 8, 2, 0, "arenx"), "Unknown Map", "1/8"},
                           {MpBlock(7, 200, 2, 0, ""), "Unknown Map", "7/200"},
                           {MpBlock(3, 16, 2, 0, "skirmish", false), "Skirmish", "3/16"},
                           {MpBlock(3, 16, 2, 0, std::string("odd\0arena", 9)), "Odd", "3/16"},
                           {noMap, "Unknown Map", "0/0"}};
    m_client->ClearFoundServersList();
    for (const tCase& c : cases)
        tClientTestAccess::AddFoundServer(*m_client, "kestrel", htonl(0x0A000005u), 7778, c.block);
    g_lastMultiplayerTab = 1;
    cPrjMultiplayer* d = Open();
    d->ListFoundServers();
    auto* rows = static_cast<cListMulti*>(JoinItem(d, 1101));
    ASSERT_EQ(d->m_rowCount, int(std::size(cases)));
    // Each block has type 2, so none is left out and row r belongs to case r.
    for (int r = 0; r < d->m_rowCount; ++r)
    {
        EXPECT_STREQ(rows->GetCellText(r, 3), cases[r].map) << r;
        EXPECT_STREQ(rows->GetCellText(r, 4), cases[r].players) << r;
    }
}

TEST_F(Multiplayer, FoundServerAddressesReachTheServer)
{
    struct tCase
    {
        const char* host;
        const char* want;
    };
    // The table below keeps pointers into these two strings, so they have to outlive it. Their
    // lengths sit on both sides of the limit: 31 characters are used as the name, 32 are not.
    const std::string long32(32, 'k'), long31(31, 'k');
    const tCase cases[] = {{"kestrel.lan", "kestrel.lan"},
                           {"", "10.1.2.3"},
                           {long31.c_str(), long31.c_str()},
                           {long32.c_str(), "10.1.2.3"}};
    for (const tCase& c : cases)
    {
        tLanServerInfo s;
        memset(&s, 0, sizeof s);
        snprintf(s.m_hostName, sizeof s.m_hostName, "%s", c.host);
        s.m_address = htonl(0x0A010203u);
        char text[64];
        FoundServerAddress(s, text, sizeof text);
        EXPECT_STREQ(text, c.want) << c.host;
    }
}

TEST_F(Multiplayer, PagesKeepTheNameAndTheButtonFollowsThePage)
{
    cPrjMultiplayer* d = Open();
    auto* tabs = static_cast<cTabControl2*>(d->FindChildrenWithId(cPrjMultiplayer::ID_TABS));
    EXPECT_EQ(tabs->m_page->m_id, 1056);
    // Typed on the Host page only. The change of page has to carry it to the Join page's own name
    // line and into the profile.
    SetInput(HostItem(d, 1184), "Ilse Marrow");
    // The Join tab by a click.
    cWnd* joinTab = tabs->TabAt(1);
    ASSERT_NE(joinTab, nullptr);
    float x, y;
    joinTab->GetGlobalPos(&x, &y);
    // The tab's position is already in screen pixels, so half its size leads to a point inside it
    // that can be clicked.
    MenuClick(int(x + joinTab->m_width / 2), int(y + joinTab->m_height / 2));
    for (int i = 0; i < 3; ++i)
        MenuFrame();
    ASSERT_EQ(tabs->m_page->m_id, 1055);
    EXPECT_EQ(Caption(d), "Join ");
    EXPECT_STREQ(static_cast<cInputLine*>(JoinItem(d, 1183))->GetText(), "Ilse Marrow");
    EXPECT_STREQ(g_profile->multiplayer.playerName, "Ilse Marrow");
    // Menu goes back to the main menu.
    Post(140, d);
    // A count of one shows that the main menu took the dialog's place and was not opened on top of
    // it.
    ASSERT_EQ(m_menu->GetOpenCount(), 1);
    EXPECT_NE(dynamic_cast<cPrjMainMenu*>(Top()), nullptr);
}

TEST_F(Multiplayer, TheMainMenusButtonAndModeTwoOpenIt)
{
    // Points the registry at a file in the test's own folder while the real front end runs. The
    // last line of the test undoes it.
    SetRegistryFile(m_dir.File("registry.txt").c_str());
    // Set before Host(), which runs InitMenu: the front end chooses its first dialog by this mode.
    g_menuMode = MENU_MODE_MAIN;
    g_offerProfileDialog = 0;
    auto* front = new cMenu(nullptr);
    Host(front);
    MenuFrame();
    ASSERT_NE(front->m_mainMenuDialog, nullptr);
    Post(104, front->m_mainMenuDialog);
    // Post has already run one frame; this second one completes the change from one dialog to the
    // next before it is checked.
    MenuFrame();
    EXPECT_EQ(front->m_mainMenuDialog, nullptr);
    ASSERT_EQ(front->GetOpenCount(), 1);
    EXPECT_EQ(Top()->m_id, cPrjMultiplayer::ID_DIALOG);
    // Host() overwrites m_menu without deleting what it held, so the first front end has to go
    // here. The null keeps TearDown from deleting it again if the test stops before the next
    // Host().
    delete m_menu;
    m_menu = nullptr;
    g_menuMode = MENU_MODE_MULTIPLAYER;
    front = new cMenu(nullptr);
    Host(front);
    MenuFrame();
    ASSERT_EQ(front->GetOpenCount(), 1);
    EXPECT_NE(dynamic_cast<cPrjMultiplayer*>(Top()), nullptr);
    delete m_menu;
    m_menu = nullptr;
    g_menuMode = 0;
    SetRegistryFile(nullptr);
}

// --- the description text ---

TEST_F(Multiplayer, TheDescriptionOfAFoundServer)
{
    cPrjMultiplayer* d = Open();
    // FindServerInfo is given only the dialog, so the text viewer has to be its child; 1111 is the
    // id this test gives it.
    cDialog* holder = new cDialog(m_menu);
    holder->SetWnd(0, 0, 300, 300, -1);
    holder->ExecuteDlg(holder);
    auto* viewer = new cTextViewer(holder);
    viewer->SetWnd(0, 0, 300, 300, 1111);
    holder->AddChild(viewer);
    // Collects the viewer's lines as they stand now. Each FindServerInfo replaces the former text,
    // so the lists don't grow from call to call.
    const auto lines = [&]
    {
        std::vector<std::string> out;
        for (tTextLine* l = viewer->m_firstNode; l; l = l->next)
            out.push_back(l->text);
        return out;
    };
    d->FindServerInfo(holder, 0);
    EXPECT_EQ(lines(), std::vector<std::string>{"No server available"});
    tClientTestAccess::AddFoundServer(*m_client, "kestrel", htonl(0x0A000005u), 7778,
                                      MpBlock(1, 8, 3, 1, "arena"));
    tClientTestAccess::AddFoundServer(*m_client, "pike", htonl(0x0A000006u), 7779,
                                      MpBlock(1, 8, 2, 0, "nowhere"));
    d->FindServerInfo(holder, 0);
    std::vector<std::string> got = lines();
    ASSERT_GE(got.size(), 6u);
    // The first line carries its line break inside the text, unlike the ones after it.
    EXPECT_EQ(got[0], "Server IP Address: 10.0.0.5\n");
    EXPECT_EQ(got[1], "Server requires password");
    EXPECT_EQ(d->m_serverNeedsPassword, 1);
    EXPECT_EQ(got[2], "Server Port: 7778");
    EXPECT_EQ(got[3], "Protocol Version: 1.5");
    EXPECT_EQ(got[4], "");
    EXPECT_EQ(got[5], "Server Info:");
    // A team game: skins per team, then each team's weapons without the level's exclusions.
    const std::vector<std::string> tail = {
        "",  "  Agent Skins:",  "Trooper",     "",  "  Terrorist Skins:",  "Raider",
        " ", "Agents weapons:", "Pike, Flare", " ", "Terrorists weapons:", "Kestrel, Pike, Flare"};
    // Compared from the end, since the number of lines before the skins is not fixed here. The
    // size is checked first because stepping back further than the start would be undefined.
    // "Odo", the one character with model type 1, is in neither list.
    ASSERT_GE(got.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(got.end() - long(tail.size()), got.end()), tail);
    // No teams, unknown map: all skins, no weapon lines.
    d->FindServerInfo(holder, 1);
    got = lines();
    EXPECT_EQ(std::vector<std::string>(got.end() - 3, got.end()),
              (std::vector<std::string>{"", "  Skins:", "Trooper, Raider"}));
    // A list longer than a line goes on; no name is lost; " None" for an empty list.
    viewer->Clear();
    std::string all;
    // The second argument names the weapons to leave out: an empty text keeps all three, and
    // naming all three leaves " None".
    d->FindAvailableWeapons(viewer, "");
    d->FindAvailableWeapons(viewer, "Kestrel,Pike,Flare");
    EXPECT_EQ(lines(), (std::vector<std::string>{"Kestrel, Pike, Flare", " None"}));
}

TEST_F(Multiplayer, LongNameListsWrapBeforeEightyCharacters)
{
    // Names of 9 characters with ", " between them: seven make 75 characters and an eighth would
    // make 86. The 29 names that remain need 317 in all, so they must spread over several lines.
    std::string script;
    for (int i = 0; i < 30; ++i)
        script += "DefineWeapon() Set(\"shortname\", \"Weapon" + std::to_string(100 + i) +
                  "\") Set(\"id\", \"" + std::to_string(i) + "\") Set(\"type\", \"11\")\n";
    cGameData data;
    ASSERT_EQ(data.LoadText(script.c_str(), script.size(), "wrap test"), 1);
    // Set before Open(), so that the dialog and the weapon lists work with these thirty weapons.
    g_gameData = &data;
    cPrjMultiplayer* d = Open();
    cDialog* holder = new cDialog(m_menu);
    holder->ExecuteDlg(holder);
    auto* viewer = new cTextViewer(holder);
    holder->AddChild(viewer);
    d->FindAvailableWeapons(viewer, "Weapon105");
    std::string joined;
    size_t count = 0;
    for (tTextLine* l = viewer->m_firstNode; l; l = l->next, ++count)
    {
        EXPECT_LT(strlen(l->text), 80u) << l->text;
        // The pieces are joined by the same ", " that stands between names, so a line must end
        // without a separator and a name may not be split.
        joined += (joined.empty() ? "" : ", ") + std::string(l->text);
    }
    EXPECT_GT(count, 1u);
    std::string want;
    for (int i = 0; i < 30; ++i)
        if (i != 5)
            want += (want.empty() ? "" : ", ") + ("Weapon" + std::to_string(100 + i));
    EXPECT_EQ(joined, want);
    // The local tables die with this function, but the dialogs are destroyed later, in TearDown,
    // and must not be left with a pointer to them.
    g_gameData = &m_data;
}
} // namespace

namespace
{
// A game hosted from the command line gets the block of an untouched new profile, for both game
// kinds, so the two ways of hosting never hand the server different blocks.
TEST_F(Multiplayer, TheCommandLineHostsBlockIsANewProfilesBlock)
{
    // The null entry stands for the demo data, which is loaded from its script inside the loop.
    for (const char* script : {kMpGameData, static_cast<const char*>(nullptr)})
    {
        cGameData demo;
        if (!script)
        {
            // The demo data's own tables.
            ASSERT_EQ(demo.LoadScript("Script\\Game\\gamedata.lua"), 1);
            g_gameData = &demo;
            ASSERT_GT(demo.GetWeaponCount(), 10);
            ASSERT_GT(demo.GetCharacterCount(), 0);
        }
        cProfile fresh;
        fresh.CreateNewProfile("Quill Hart");
        for (int teamGame : {0, 1})
        {
            SCOPED_TRACE(std::string(script ? "test data" : "demo data") + " teams " +
                         std::to_string(teamGame));
            tRestrictions fromProfile;
            // The blocks are compared byte by byte, so both start from zeros. Otherwise bytes that
            // nobody writes would hold chance values and differ.
            memset(&fromProfile, 0, sizeof fromProfile);
            fresh.GetRestrictions(teamGame, &fromProfile);
            uint8_t built[sizeof(tRestrictions)] = {};
            BuildDefaultRestrictions(teamGame, built);
            EXPECT_EQ(memcmp(&fromProfile, built, sizeof built), 0);
            // Not two empty blocks: weapons and models are allowed.
            EXPECT_TRUE(fromProfile.masks[0][0] != 0 && fromProfile.masks[2][0] != 0);
        }
        // Put back at the end of each round, before the demo tables go out of scope.
        g_gameData = &m_data;
    }
}
} // namespace

namespace
{
// Found-server records as the network may bring them (any length, any bytes, host names up to
// their field's size) through the rows, the description text, the join address and the
// restrictions viewer, under the sanitizers: nothing reads outside a record, texts stay in
// their buffers, and the rows stop at 128.
TEST_F(Multiplayer, RandomFoundServersFeedEveryReaderSafely)
{
    // A fixed seed makes a failure repeatable, and it is printed with the run's output.
    const unsigned seed = 1452;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    // Lengths from 0 to 140 fall on all sides of the layout: too short for the type byte, ending
    // within the 93 fixed bytes, or going on into the map name.
    std::uniform_int_distribution<int> byte(0, 255), length(0, 140), hostLength(0, 63),
        count(0, 140), small(0, 5);
    // Made-up host names would each wait for a name look-up of the ping.
    cPingManager::ForceNoSocket(1);
    cPrjMultiplayer* d = Open();
    cDialog* holder = new cDialog(m_menu);
    holder->ExecuteDlg(holder);
    auto* viewer = new cTextViewer(holder);
    viewer->SetWnd(0, 0, 300, 300, 1111);
    holder->AddChild(viewer);
    for (int round = 0; round < 12; ++round)
    {
        m_client->ClearFoundServersList();
        // The first round has more records than the 128 rows allowed, though those without a
        // usable type don't count towards them.
        const int n = round == 0 ? 130 : count(rng);
        int shown = 0;
        for (int i = 0; i < n; ++i)
        {
            std::vector<uint8_t> block(size_t(length(rng)));
            for (uint8_t& b : block)
                b = uint8_t(byte(rng));
            // Most blocks carry a real type so that rows are made.
            if (block.size() > 4 && small(rng) > 1)
                block[4] = uint8_t(1 + small(rng) % 4);
            // Repeats the dialog's rule to know how many rows to expect: the block must reach the
            // type byte, and the values 0, 32 and 255 give no row.
            if (block.size() > 4 && block[4] != 0 && block[4] != 32 && block[4] != 255)
                ++shown;
            std::string host;
            for (int c = hostLength(rng); c > 0; --c)
                host += char('a' + byte(rng) % 26);
            tClientTestAccess::AddFoundServer(*m_client, host.c_str(), uint32_t(byte(rng)) << 24,
                                              uint32_t(byte(rng)), block);
        }
        d->ListFoundServers();
        MenuFrame();
        ASSERT_EQ(d->m_rowCount, std::min(shown, 128)) << "round " << round;
        auto* list = static_cast<cListMulti*>(JoinItem(d, 1101));
        ASSERT_EQ(list->GetRowCount(), d->m_rowCount);
        for (int r = 0; r < d->m_rowCount; ++r)
        {
            tLanServerInfo s;
            ASSERT_TRUE(m_client->GetFoundServerInfo(d->m_rowServer[r], &s));
            // The field's size bounds the length, so the comparison holds even for a name that
            // fills its field without a zero.
            EXPECT_EQ(std::string(list->GetCellText(r, 0)),
                      std::string(s.m_hostName, strnlen(s.m_hostName, sizeof s.m_hostName)));
        }
        // Starts one before the first server and ends one past the last, so both indices that name
        // no server are tried in each round.
        for (int i = -1; i <= n; ++i)
        {
            d->FindServerInfo(holder, i);
            for (tTextLine* l = viewer->m_firstNode; l; l = l->next)
                EXPECT_LT(strlen(l->text), 300u);
            tLanServerInfo s;
            if (m_client->GetFoundServerInfo(i, &s))
            {
                char address[64];
                FoundServerAddress(s, address, sizeof address);
                // A name is used up to 31 characters and a numeric address is shorter than that,
                // so the text always fits in 32 bytes with its zero.
                EXPECT_LT(strlen(address), 32u);
            }
            if (i % 17 == 0)
            {
                // Opening a viewer for every record would be slow work, so only each seventeenth
                // gets one. When CreateDlg refuses, the dialog has not been opened and still
                // belongs to the test; otherwise command 711 closes it.
                auto* v = new cPrjRestrictionsViewer(d);
                if (v->CreateDlg(i))
                    Post(711, v);
                else
                    delete v;
            }
        }
    }
}

// Joined-player lists as the network may bring them, names of any length and teams from -5 to
// 300, through the score table.
TEST_F(Multiplayer, RandomPlayerListsFeedTheScoreTableSafely)
{
    const unsigned seed = 1600;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    // The letters start at 1 because a zero would cut the name short.
    std::uniform_int_distribution<int> nameLength(0, 300), team(-5, 300), score(-1000, 1000),
        count(0, 40), letter(1, 255);
    for (int round = 0; round < 20; ++round)
    {
        cQVClient client;
        const int n = count(rng);
        for (int i = 0; i < n; ++i)
        {
            std::string name;
            for (int c = nameLength(rng); c > 0; --c)
                name += char(letter(rng));
            tClientTestAccess::AddPlayer(client, i + 1, name.c_str(), score(rng), score(rng),
                                         score(rng), team(rng));
        }
        // Takes one off so that the range is -1 to 39, which includes a negative number and one
        // smaller than the number of players.
        tClientTestAccess::SetMaxClients(client, count(rng) - 1);
        tClientTestAccess::SetGameKind(client, 2 + round % 2, 0);
        // The overlay reads the client through the global. It is deleted before the global goes
        // back to the fixture's client, and this round's client is destroyed only after that.
        g_client = &client;
        cStatistics* overlay = g_createStatistics();
        overlay->Init();
        overlay->SetColor(0xFF45DC90u);
        overlay->SetPlayers(n, "Game Over");
        ASSERT_NE(overlay->m_scoreDialog, nullptr);
        // Up to 40 players are offered, but the table holds 32 rows at most.
        EXPECT_LE(overlay->m_scoreDialog->m_rowCount, 32);
        EXPECT_GE(overlay->m_scoreDialog->m_rowCount, 0);
        // Names come with up to 300 characters; each row must keep a shortened one that ends
        // within 256 bytes.
        for (int r = 0; r < overlay->m_scoreDialog->m_rowCount; ++r)
            EXPECT_LT(strlen(overlay->m_scoreDialog->m_rows[r].name), 256u);
        delete overlay;
        g_client = m_client.get();
    }
}
} // namespace
