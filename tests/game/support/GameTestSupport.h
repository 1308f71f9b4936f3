#pragma once
// What the game server and client tests share: a data home in a temporary folder with levels
// the level builder writes into it, a stepped tick clock, a capture of the log, the test entity
// classes, and a harness that runs a game server and its clients in one process frame by frame
// in the game's order (loopback for one client, UDP on 127.0.0.1 for any number).

#include "LevelBuilder.h"
#include "foundation/debug/Memory.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "net/LanDriver.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class cFileManager;
class cObjEntity;

namespace gametest
{
// ---- entity classes (GameTestClasses.cpp) ----
// Registers the game's classes (the player among them), then the test classes: "test_mirrored"
// (mirrored by index and created by name on clients), "test_recorder" (logs its updates) and
// "test_self_removing" (asks for its removal in its first update).
void RegisterGameTestClasses();
// The log of the server frame's steps: the recording entities always write into it; the test
// definitions of the neighbours' frame steps (music, heard sounds, statistics, the per-frame
// message) and a recording physics step only while RecordFrameSteps is on.
std::vector<std::string>& UpdateLog();
extern bool g_recordFrameSteps;

// ---- data ----
// The model script cache and the animation and model managers the game's renderer makes, so
// that the game's characters load their models on a server without one.
void InstallModelManagers();

// A data home in a temporary folder, mounted as the file manager while it lives; it holds the
// demo and character models.
class cGameHome
{
public:
    cGameHome();
    ~cGameHome();
    cGameHome(const cGameHome&) = delete;
    cGameHome& operator=(const cGameHome&) = delete;
    // Writes a file under the home ("\" or "/" separate folders).
    void Write(const std::string& name, const std::vector<uint8_t>& bytes);
    // Builds the level and writes it as "Bsp\<name>.bsp"; false when the builder refused it.
    // pathGrid: with the navigation grid the level tool makes (one area per room and corridor),
    // so that the level's AIs walk as in the program.
    bool WriteLevel(const std::string& name, const tLevelDescription& description,
                    bool pathGrid = false);
    const std::string& Root() const { return m_root; }
    const std::string& Folder() const { return m_folder; }
    void Mount();

private:
    std::string m_folder; // the temporary folder; the home is its "data" sub-folder
    std::string m_root;
    cFileManager* m_manager = nullptr;
    cFileManager* m_saved = nullptr;
};

// One room: the smallest level.
tLevelDescription SmallLevel();
// One room with `crates` breakable crates.
tLevelDescription BreakableLevel(int crates);
// One room with point lights, the second of them switchable.
tLevelDescription LightsLevel();

// ---- the clock ----
// The tick clock under the test's hand while it lives.
class cTicks
{
public:
    explicit cTicks(uint32_t start = 100000);
    ~cTicks();
    static void Advance(uint32_t milliseconds);
    static uint32_t Now();
};

// ---- the log ----
class cLogLines
{
public:
    cLogLines();
    ~cLogLines();
    bool Has(const std::string& part) const;
    int Count(const std::string& part) const;
    std::vector<std::string> Lines() const;
};

// ---- texts the clients received (message 19) ----
// Installs on a client a handler of message 19 that keeps every text.
void RecordTexts(cQVClient& client);
const std::vector<std::string>& TextsOf(const cQVClient& client);

// ---- the harness ----
class cGameHarness
{
public:
    // udp: the network-game flag while the harness lives (the clients and the server make their
    // drivers by it); the server listens on a free port.
    explicit cGameHarness(bool udp);
    ~cGameHarness();

    // Starts the server listening (maxPlayers, password, flags): false when it could not.
    bool Listen(int maxPlayers, const char* password, int flags);
    // A new client joining the server; its index.
    int AddClient(const char* name, const char* password);
    // A new client that has not joined yet (the test joins it); its index.
    int AddIdleClient();
    // One frame of every end in the game's order, the clock stepped by frameMs when a cTicks
    // lives (the harness never sleeps on a stepped clock). The animation clock moves on by the
    // frame time while a game runs unpaused, as the program's frame moves it.
    void Frame(float frameTime = 1.0f / 60.0f);
    // Frames until the condition holds or the bound passes (frames); whether it held.
    bool FramesUntil(const std::function<bool()>& done, int boundFrames = 600);
    // The state names each client passed, in order, with repeats folded.
    const std::vector<std::string>& States(int client) const { return m_states[size_t(client)]; }
    cQVClient& Client(int index) { return *m_clients[size_t(index)]; }
    int Port() const { return m_port; }

    cQVServer m_server;
    std::vector<std::unique_ptr<cQVClient>> m_clients;
    bool m_stepped = false; // frames advance the stepped clock by 16 ms

private:
    void NoteState(int client);
    int m_savedFlag;
    bool m_udp;
    int m_port = 0;
    std::vector<std::vector<std::string>> m_states;
};

// A network client that connects and never authenticates: it sees what a stranger sees, and
// sends what it is told.
class cStranger
{
public:
    explicit cStranger(int port);
    void Pump();
    void Send(const std::vector<uint8_t>& message, int mode = kGameMsgReliable);
    // Frames of the harness until the server's first message (its information) came.
    bool Greeted(cGameHarness& h);
    cNetClient m_client;
    bool m_connected = false;
    std::vector<std::vector<uint8_t>> m_messages;
};

// A program run beside the test with its standard output read line by line; killed when the
// object goes.
class cNodeProcess
{
public:
    cNodeProcess() = default;
    ~cNodeProcess();
    bool Start(const std::vector<std::string>& argv);
    // Reads what the program printed so far (without waiting).
    void Poll();
    // Waits until a line starting with the prefix came (or the bound, ms); that line, or "".
    std::string WaitFor(const std::string& prefix, int boundMs);
    // Waits until the program ends (or the bound); its status, -1 while running.
    int Wait(int boundMs);
    void Kill();
    // The process id while it runs, else -1.
    int Pid() const { return m_pid; }
    const std::vector<std::string>& Lines() { return m_lines; }
    // The lines starting with the prefix, the prefix cut off.
    std::vector<std::string> Starting(const std::string& prefix);

private:
    int m_pid = -1;
    int m_out = -1;
    int m_status = -1;
    std::string m_partial;
    std::vector<std::string> m_lines;
};

// Runs the client's half of a frame as the game application does.
void ClientFrame(cQVClient& client, float frameTime);

// Hands a whole custom message to the client as if the server had sent it.
void FeedClient(cQVClient& client, const std::vector<uint8_t>& message);
// ... and to a server's client record, as if that client had sent it.
void FeedServer(cQVServer& server, int clientId, const std::vector<uint8_t>& message);
// A client that took a server's information naming the game type (rules type), as its join
// does before the authentication.
void JoinGameType(cQVClient& client, int gameType);
} // namespace gametest

// The tests' hand on the server's and the client's inner steps.
struct tServerTestAccess
{
    static void CopyPhysicsToEntities(cQVServer& s) { s.CopyPhysicsToEntities(); }
    static cPhysManager*& PhysManager(cQVServer& s) { return s.m_physManager; }
    static void SetGameKind(cQVServer& s, int kind) { s.m_gameKind = uint8_t(kind); }
    static cClientRecords<ClientInfo>& Clients(cQVServer& s) { return s.m_clients; }
    static cObjGameRules*& GameRules(cQVServer& s) { return s.m_gameRules; }
    static void SetMapName(cQVServer& s, const char* name)
    {
        snprintf(s.m_mapName, sizeof s.m_mapName, "%s", name);
    }
    static void SetLobby(cQVServer& s, int lobby) { s.m_bLobby = lobby; }
};
struct tClientTestAccess
{
    static tGameStartData& GameStart(cQVClient& c) { return *c.m_gameStart; }
    static void SetMapName(cQVClient& c, const char* name)
    {
        snprintf(c.m_mapName, sizeof c.m_mapName, "%s", name);
    }
    static void SetPaused(cQVClient& c, int paused) { c.m_bPaused = paused; }
    // A command of these buttons sent as the client's input step sends one (the next sequence
    // number, the camera's position), over the wire to the server: what a player holding those
    // keys sends, without an input device.
    static void SendButtons(cQVClient& c, uint32_t buttons)
    {
        PlayerCommand command{};
        command.m_buttons = buttons;
        command.m_sequence = c.m_nextSequence;
        if (++c.m_nextSequence > kMaxCommandSequence)
            c.m_nextSequence = 1;
        command.m_position = c.m_cameraPos;
        c.SendInput(&command);
    }
    // The game kind and rules type of the last game-start message.
    static void SetGameKind(cQVClient& c, int kind, int rulesType)
    {
        c.m_gameMode = uint8_t(kind);
        c.m_rulesType = uint8_t(rulesType);
    }
    static void SetJoinState(cQVClient& c, int state) { c.m_joinState = state; }
    static void SetHeadHeight(cQVClient& c, float height) { c.m_clientData.m_headHeight = height; }
    static tClientData& ClientData(cQVClient& c) { return c.m_clientData; }
    static void SetViewEntity(cQVClient& c, int id) { c.m_viewEntity = id; }
    static void SetPlayerEntity(cQVClient& c, int id) { c.m_playerEntity = id; }
    // The id the server gave this client (its own record among the joined players).
    static void SetClientId(cQVClient& c, int id) { c.m_clientId = id; }
    static float ServerTime(const cQVClient& c) { return c.m_serverTime; }
    // A joined player as the join and score messages leave its record.
    static void AddPlayer(cQVClient& c, int clientId, const char* name, int score, int kills,
                          int deaths, int team)
    {
        c.AddJoinedClient(clientId, name);
        if (tJoinedClient* r = c.FindJoinedClient(clientId))
        {
            r->m_score = score;
            r->m_kills = kills;
            r->m_deaths = deaths;
            r->m_team = team;
        }
    }
    // A found server as the search lists it: the block is copied into the list's own block.
    static void AddFoundServer(cQVClient& c, const char* hostName, uint32_t address, uint32_t port,
                               const std::vector<uint8_t>& block)
    {
        tLanServerInfo record;
        memset(&record, 0, sizeof record);
        snprintf(record.m_hostName, sizeof record.m_hostName, "%s", hostName);
        record.m_address = address;
        record.m_port = port;
        record.m_info = static_cast<uint8_t*>(
            safe_malloc(block.empty() ? 1 : block.size(), __FILE__, __LINE__, "AddFoundServer"));
        if (!block.empty())
            memcpy(record.m_info, block.data(), block.size());
        record.m_infoLength = uint32_t(block.size());
        c.m_foundServers.push_back(record);
    }
    // The server's places as its information message gives them.
    static void SetMaxClients(cQVClient& c, int most)
    {
        c.m_bServerInfo = 1;
        c.m_maxClients = most;
    }
    // The game type and flags of the server's information.
    static void SetServerGame(cQVClient& c, int type, int flags)
    {
        c.m_bServerInfo = 1;
        c.m_gameType = type;
        c.m_gameFlags = flags;
    }
};
