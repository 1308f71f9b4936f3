/*
 * Gives game tests a disposable data folder, small built levels, hand-stepped ticks, captured log
 * lines and client texts, and a server with its clients run in one process. A data home mounts its
 * folder as g_fileManager, and the harness then drives every end through Frame, which moves the
 * clocks, updates the server and afterwards each client. The file manager, tick source, log hook,
 * network flag and recorded texts are process-wide, so the objects that set them install them on
 * construction and undo them on destruction, in an order that matters. Child programs are handled
 * apart from this, through a non-blocking pipe that is polled.
 */
#include "GameTestSupport.h"

#include "ModelBuilder.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "game/World.h"
#include "game/WorldLists.h"
#include "model/AnimControl.h"
#include "model/AnimManager.h"
#include "model/ModelData.h"
#include "model/ModelManager.h"
#include "net/LocalDriver.h"
#include "net/NetClient.h"
#include "net/RdpDriver.h"
#include "platform/Time.h"
#include "support/TestSupport.h"
#include "world/path/PathGridBuilder.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace gametest
{
// ---------------------------------------------------------------------------------------------
// Data.

namespace
{
// mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy of the pattern.
// The result is an empty string when no folder could be made.
std::string MakeFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zr_game_XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    const char* made = mkdtemp(buffer.data());
    return made ? std::string(made) : std::string();
}
} // namespace

void InstallModelManagers()
{
    // The script cache lives until a case runs the shutdown procedures, which take it down;
    // the next home makes it again.
    InitModelCache();
    // The managers are checked on every home: a render interface brought down in between
    // (DoneRenderInterface) deletes the ones it finds, and later models would load without a
    // mesh.
    if (!animManager)
        animManager = new cAnimManager();
    if (!modelManager)
        modelManager = new cModelManager();
}

cGameHome::cGameHome() : m_folder(MakeFolder()), m_root(m_folder + "/data")
{
    std::filesystem::create_directories(m_root);
    // The game's player and characters spawn with their models: the demo models, the
    // character model table's rows and the weapons, made once per process.
    static const std::vector<std::pair<std::string, std::string>> models = []
    {
        auto files = modelbuild::DemoFiles();
        for (auto& file : modelbuild::CharacterFiles())
            files.push_back(std::move(file));
        // A player spawns holding a knife or empty hands.
        for (auto& file : modelbuild::WeaponFiles())
            files.push_back(std::move(file));
        return files;
    }();
    // The contents are built once per process, but each home writes its own copy because its
    // folder is new. Names may hold sub-folders, hence the parent folders made first.
    for (const auto& [name, bytes] : models)
    {
        const std::string path = m_root + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    InstallModelManagers();
    // Must be taken before Mount, which puts g_fileManager back to this value before it replaces
    // the manager.
    m_saved = g_fileManager;
    Mount();
}

void cGameHome::Mount()
{
    // A home's folders are listed when it is added: a file written later needs a new manager.
    g_fileManager = m_saved;
    // On the first call this deletes null, which does nothing. On later calls g_fileManager has
    // already been turned away from the old manager, so it never points at a deleted one.
    delete m_manager;
    m_manager = new cFileManager(".zip", 2, ".kelto");
    m_manager->AddHomeDirectory(m_root.c_str());
    g_fileManager = m_manager;
    // The game lists its sounds at start; the server's entities precache theirs by that list.
    CreateSoundNameList();
}

// Teardown runs backwards: the level and the sound list go while this home is still mounted, then
// the global is restored, and only then is the manager deleted. The error_code overload keeps a
// failed folder removal from throwing out of the destructor.
cGameHome::~cGameHome()
{
    // The level came from this home: it goes with it.
    WorldUnLoadMap();
    DeleteSoundNameList();
    g_fileManager = m_saved;
    delete m_manager;
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void cGameHome::Write(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // Game-style names become host paths: "Bsp\demo.bsp" ends up as m_root + "/Bsp/demo.bsp".
    std::string relative = name;
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    const std::string path = m_root + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the bytes to disk before Mount lists the folder again. Each Write therefore
    // replaces the manager, and a pointer to the earlier one must not be kept.
    out.close();
    Mount();
}

// Nothing is written unless every step succeeds: a refused description or a failed grid returns
// false and leaves the home as it was.
bool cGameHome::WriteLevel(const std::string& name, const tLevelDescription& description,
                           bool pathGrid)
{
    tBuiltLevel level;
    std::string error;
    cLevelBuilder builder;
    if (!builder.Build(description, level, error))
        return false;
    std::vector<uint8_t> bytes = ::WriteLevel(level);
    if (pathGrid)
    {
        // As tools/levelbuild makes it.
        cPathGridBuilder grid;
        // Each air box that isn't water gives one floor, its x and z extent at the height of its
        // lower face. The doorways come after this loop because they are found between floors
        // already added.
        for (const tLevelAirBox& air : description.m_air)
            if (air.m_kind != LEVEL_WATER)
                grid.AddFloor(air.m_box.m_min.x, air.m_box.m_min.z, air.m_box.m_max.x,
                              air.m_box.m_max.z, air.m_box.m_min.y);
        grid.AddTouchingDoorways();
        if (!grid.BuildForLevel(bytes))
            return false;
    }
    Write("Bsp\\" + name + ".bsp", bytes);
    return true;
}

namespace
{
tAABB Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    tAABB box;
    box.m_min.Set(x0, y0, z0);
    box.m_max.Set(x1, y1, z1);
    return box;
}
} // namespace

tLevelDescription SmallLevel()
{
    tLevelDescription d;
    d.m_air.push_back({Box(0, 0, 0, 512, 256, 512), LEVEL_ROOM, 0});
    return d;
}

tLevelDescription BreakableLevel(int crates)
{
    tLevelDescription d = SmallLevel();
    for (int i = 0; i < crates; ++i)
    {
        // Crates are 32 wide and start every 64 units: crate 0 spans x 32 to 64, crate 1 spans 96
        // to 128. Eight fit the 512-wide room, the last spanning 480 to 512, flush with the wall.
        const float x = 32.0f + 64.0f * float(i);
        d.m_brushes.push_back({Box(x, 0, 64, x + 32, 32, 96), LEVEL_BREAKABLE});
    }
    return d;
}

tLevelDescription LightsLevel()
{
    tLevelDescription d = SmallLevel();
    d.m_lights.push_back({LEVEL_LIGHT_POINT, cVector3(128, 128, 128), {1, 1, 1}, 300, 0, 1, 0});
    // The 1 after the 300 is what sets this light apart as the switchable one; the other two have
    // 0 there.
    d.m_lights.push_back(
        {LEVEL_LIGHT_POINT, cVector3(384, 128, 384), {1, 0.5f, 0.5f}, 300, 1, 1, 0});
    d.m_lights.push_back(
        {LEVEL_LIGHT_POINT, cVector3(256, 128, 256), {0.5f, 0.5f, 1}, 300, 0, 1, 0});
    return d;
}

// ---------------------------------------------------------------------------------------------
// The clock.

namespace
{
// The tick source is a plain function without an object, so the time lives here and is shared by
// every cTicks. Keep one alive at a time: a second would restart the count, and its end would
// remove the source for both.
uint32_t g_now = 0;
uint32_t SteppedTicks()
{
    return g_now;
}
} // namespace

cTicks::cTicks(uint32_t start)
{
    g_now = start;
    SetTickSource(SteppedTicks);
}

cTicks::~cTicks()
{
    SetTickSource(nullptr);
}

void cTicks::Advance(uint32_t milliseconds)
{
    g_now += milliseconds;
}

uint32_t cTicks::Now()
{
    return g_now;
}

// ---------------------------------------------------------------------------------------------
// The log.

namespace
{
// Guards g_lines and the vector behind it, so that a line logged on one thread can't collide with
// a read on another.
std::mutex g_logMutex;
std::vector<std::string>* g_lines = nullptr;

int Capture(const char* text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    // g_lines is null outside the life of a cLogLines, so a call that arrives late is dropped.
    if (g_lines && text)
        g_lines->push_back(text);
    return 0;
}
} // namespace

cLogLines::cLogLines()
{
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_lines = new std::vector<std::string>;
    }
    // The hook goes in only once the vector exists and the lock has been released.
    SetLogHook(Capture);
}

cLogLines::~cLogLines()
{
    // The hook is removed first so that no new calls start. A Capture already waiting for the lock
    // then finds g_lines null instead of a deleted vector.
    SetLogHook(nullptr);
    std::lock_guard<std::mutex> lock(g_logMutex);
    delete g_lines;
    g_lines = nullptr;
}

// Returns a copy made under the lock, so callers can walk it while logging goes on.
std::vector<std::string> cLogLines::Lines() const
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_lines ? *g_lines : std::vector<std::string>();
}

bool cLogLines::Has(const std::string& part) const
{
    return Count(part) > 0;
}

// Counts lines, not occurrences: a line that holds the part twice counts once. An empty part
// matches every line.
int cLogLines::Count(const std::string& part) const
{
    int count = 0;
    for (const std::string& line : Lines())
        if (line.find(part) != std::string::npos)
            ++count;
    return count;
}

// ---------------------------------------------------------------------------------------------
// Texts.

namespace
{
// Keyed by the client's address. The harness erases its clients' entries before deleting them, or
// a later client at the same address would start with old texts.
std::map<const cQVClient*, std::vector<std::string>> g_texts;

int OnText(cQVClient& client)
{
    // This byte comes before the string in the message and must be consumed, though its value
    // isn't kept.
    client.Reader().ReadU8(255);
    char text[256];
    client.Reader().ReadString(text, sizeof text);
    g_texts[&client].push_back(text);
    return cQVClient::PARSE_NEXT;
}
} // namespace

void RecordTexts(cQVClient& client)
{
    g_texts[&client].clear();
    client.SetMessageHandler(SvMsg_Text, cQVClient::Entry<OnText>);
}

const std::vector<std::string>& TextsOf(const cQVClient& client)
{
    // A client that was never recorded gets an empty entry here. The reference stays valid while
    // other clients are added, since map nodes don't move.
    return g_texts[&client];
}

// ---------------------------------------------------------------------------------------------
// The harness.

void ClientFrame(cQVClient& client, float frameTime)
{
    const int state = client.GetClientState();
    if (state != Client_Joining && state != Client_Disconnected)
    {
        // Exchanging data first and then handling the messages lets Update see what arrived in
        // this same frame.
        client.RxTx();
        client.ReceiveServerMessages(-1);
    }
    client.Update(frameTime);
}

cGameHarness::cGameHarness(bool udp) : m_savedFlag(g_networkGame), m_udp(udp)
{
    // The flag and the local driver's state must be settled before any driver is made, which
    // happens later, in Listen and in the clients' joins.
    ResetLocalDriverState();
    g_networkGame = udp ? 1 : 0;
    m_server.m_listenPort = 0;
}

// The texts go first, while the client pointers still serve as keys. The clients go before the
// server stops, and the flag is restored last, once neither end needs it.
cGameHarness::~cGameHarness()
{
    for (auto& client : m_clients)
        g_texts.erase(client.get());
    m_clients.clear();
    m_server.StopServer();
    ResetLocalDriverState();
    g_networkGame = m_savedFlag;
}

bool cGameHarness::Listen(int maxPlayers, const char* password, int flags)
{
    if (!m_server.StartListen(maxPlayers, password, flags))
        return false;
    // Port 0 lets the system choose, so the real port is known only after StartListen succeeded.
    // The cast relies on the network flag having made the server's driver a cRdpDriver. AddClient
    // needs this port, so Listen comes first.
    if (m_udp)
        m_port = static_cast<cRdpDriver*>(m_server.GetDriver())->GetPort();
    return true;
}

// m_clients and m_states grow together, and the returned index is valid in both.
int cGameHarness::AddIdleClient()
{
    m_clients.push_back(std::make_unique<cQVClient>());
    m_states.emplace_back();
    return int(m_clients.size()) - 1;
}

int cGameHarness::AddClient(const char* name, const char* password)
{
    AddIdleClient();
    m_clients.back()->Join("127.0.0.1", name, password, m_port);
    // Records the state right after Join, which the first Frame might already have moved past.
    NoteState(int(m_clients.size()) - 1);
    return int(m_clients.size()) - 1;
}

cStranger::cStranger(int port)
{
    m_client.Init(0, "127.0.0.1", port);
}

void cStranger::Pump()
{
    // Connecting takes several calls: each Pump tries again until it succeeds, and still sends and
    // receives in the same call.
    if (!m_connected)
    {
        m_client.TryConnect();
        m_connected = m_client.ConnectionSucceeded() != 0;
    }
    m_client.SendMessages();
    m_client.RxTx();
    m_client.ReceiveServerMessages(-1);
    int length = 0;
    while (uint8_t* message = m_client.ReadCustomMessage(&length))
    {
        m_messages.emplace_back(message, message + length);
        // ReadCustomMessage hands over the block, so it is copied and then freed here. The loop
        // ends on null, when no message is left.
        SFREE(message);
    }
}

// Pumps once after each harness frame, since the server has to run in between to accept and
// answer. Gives up after 400 frames.
bool cStranger::Greeted(cGameHarness& h)
{
    return h.FramesUntil(
        [&]
        {
            Pump();
            return !m_messages.empty();
        },
        400);
}

void cStranger::Send(const std::vector<uint8_t>& message, int mode)
{
    m_client.SendCustomSegment(message.data(), int(message.size()), mode);
}

void FeedClient(cQVClient& client, const std::vector<uint8_t>& message)
{
    // The record is a byte 4, the length with its low byte first, then the message. A 300-byte
    // message (0x012C) starts 4, 0x2C, 0x01. Two length bytes limit a message to 65535 bytes.
    std::vector<uint8_t> record = {4, uint8_t(message.size() & 0xFF), uint8_t(message.size() >> 8)};
    record.insert(record.end(), message.begin(), message.end());
    client.GetSegments().ParseNetSegment(&client, record.data(), int(record.size()));
}

void FeedServer(cQVServer& server, int clientId, const std::vector<uint8_t>& message)
{
    std::vector<uint8_t> record = {4, uint8_t(message.size() & 0xFF), uint8_t(message.size() >> 8)};
    record.insert(record.end(), message.begin(), message.end());
    // An id without a client record feeds nothing and reports nothing.
    if (cNetClientInfo* info = server.GetClientById(clientId))
        info->m_segments.ParseNetSegment(&server, record.data(), int(record.size()));
}

void JoinGameType(cQVClient& client, int gameType)
{
    tServerInfoMessage info;
    info.m_maxPlayers = 8;
    info.m_playerCount = 1;
    info.m_rulesType = uint8_t(gameType);
    info.m_mapName = "demo";
    cByteStream stream;
    cGameMsgWriter out(stream);
    WriteServerInfoMsg(out, info);
    // The client is put into the joining state before the message arrives, and PollServerInfo then
    // takes up the information it brought.
    client.SetState(Client_Joining);
    FeedClient(client,
               std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetLength()));
    client.PollServerInfo();
}

void cGameHarness::NoteState(int client)
{
    const char* name = m_clients[size_t(client)]->GetStateDesc();
    auto& states = m_states[size_t(client)];
    // Compares the text, not the pointer. Only neighbouring repeats fold: A, A, B, A is kept as A,
    // B, A. States are sampled once per frame, so one entered and left within a frame isn't seen.
    if (states.empty() || states.back() != name)
        states.push_back(name);
}

void cGameHarness::Frame(float frameTime)
{
    // The step is 16 ms whatever frameTime is: 60 default frames move the ticks by 960 ms and the
    // frame time by a full second.
    if (m_stepped)
        cTicks::Advance(16);
    const int state = m_server.GetState();
    // The animation clock moves on as the program's host frame moves it: while a game runs
    // that nobody paused. A weapon's draw and fire animations end on that clock, so a frozen
    // clock leaves every drawn weapon in its draw for good and no round is ever fired.
    bool running = state == Server_GameStarted && !m_server.IsPaused();
    // One running, unpaused end is enough to move the clock. It moves once per frame, however many
    // clients run, because they all share it.
    for (const auto& client : m_clients)
        running = running ||
                  (client->GetClientState() == Client_GameStarted && !client->IsPaused());
    if (running)
        AdvanceGlobalTime(frameTime);
    if (state == Server_Listening || state == Server_GameStarted)
        m_server.Update(frameTime);
    for (size_t i = 0; i < m_clients.size(); ++i)
    {
        ClientFrame(*m_clients[i], frameTime);
        NoteState(int(i));
    }
    // Datagrams pass through the operating system and need real time to arrive. The default bound
    // of 600 frames in FramesUntil thus spans at least 120 ms on UDP.
    if (m_udp)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// The condition is tested after each frame, so one frame runs even if it already held. A bound of
// 0 returns false without testing it.
bool cGameHarness::FramesUntil(const std::function<bool()>& done, int boundFrames)
{
    for (int frame = 0; frame < boundFrames; ++frame)
    {
        Frame();
        if (done())
            return true;
    }
    return false;
}
// ---------------------------------------------------------------------------------------------
// Child programs.

cNodeProcess::~cNodeProcess()
{
    Kill();
    if (m_out >= 0)
        close(m_out);
}

// argv needs at least the program's name, which execvp looks up on the PATH. A program that can't
// be started still returns true here, and shows up as status 127 from Wait.
bool cNodeProcess::Start(const std::vector<std::string>& argv)
{
    int pipes[2];
    if (pipe(pipes) != 0)
        return false;
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0)
    {
        dup2(pipes[1], 1);
        close(pipes[0]);
        close(pipes[1]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp failed. _exit skips the exit handlers and stream buffers that
        // the child inherited from the test.
        _exit(127);
    }
    // The parent drops its copy of the write end, or the pipe would never report end of file after
    // the child ended.
    close(pipes[1]);
    m_out = pipes[0];
    // Without O_NONBLOCK, the read in Poll would hang whenever the child is silent. The other
    // status flags are kept.
    fcntl(m_out, F_SETFL, fcntl(m_out, F_GETFL) | O_NONBLOCK);
    m_pid = pid;
    return true;
}

void cNodeProcess::Poll()
{
    if (m_out < 0)
        return;
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = read(m_out, buffer, sizeof buffer);
        // Covers both end of file and an empty pipe, which reads as -1 in non-blocking mode.
        if (n <= 0)
            break;
        m_partial.append(buffer, size_t(n));
    }
    // Only finished lines move to m_lines: "ab\ncd" yields "ab" and leaves "cd" in m_partial until
    // its newline comes.
    for (size_t at; (at = m_partial.find('\n')) != std::string::npos;)
    {
        m_lines.push_back(m_partial.substr(0, at));
        m_partial.erase(0, at + 1);
    }
}

std::string cNodeProcess::WaitFor(const std::string& prefix, int boundMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    // Each call searches from the first line ever read, so output from before the call counts, and
    // asking twice for one prefix returns the same line. Within a call, no line is checked twice.
    size_t seen = 0;
    for (;;)
    {
        Poll();
        for (; seen < m_lines.size(); ++seen)
            if (m_lines[seen].rfind(prefix, 0) == 0)
                return m_lines[seen];
        if (std::chrono::steady_clock::now() > until)
            return "";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int cNodeProcess::Wait(int boundMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (m_pid > 0)
    {
        // Draining the pipe while waiting keeps a talkative child from blocking on a full pipe and
        // never ending.
        Poll();
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            // An ordinary exit gives its own code; death by a signal gives 128 plus its number, so
            // SIGKILL (9) reads as 137.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // The child has been reaped and its id may be reused, so it is forgotten before Kill
            // could signal it.
            m_pid = -1;
            break;
        }
        if (std::chrono::steady_clock::now() > until)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Collects what the child printed between the last read and its end.
    Poll();
    return m_status;
}

void cNodeProcess::Kill()
{
    if (m_pid > 0)
    {
        kill(m_pid, SIGKILL);
        int status = 0;
        // SIGKILL can't be caught, so this blocking wait ends soon, and it leaves no zombie
        // behind. No status is stored, so a later Wait returns -1 at once.
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
}

std::vector<std::string> cNodeProcess::Starting(const std::string& prefix)
{
    Poll();
    std::vector<std::string> out;
    for (const std::string& line : m_lines)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line.substr(prefix.size()));
    return out;
}
} // namespace gametest
