// cQVClient's side of joining, authentication and leaving, and of recording and playing back:
// the connection, the server information, the password digest, the wait for the game start, the
// report that the level loaded, and the disconnect.
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/io/CmdLine.h"
#include "game/client/QVClient.h"
#include "platform/Time.h"
#include "platform/net/Socket.h"
#include "world/bsp/BspTree.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

// A server name's look-up: asked on its thread, answered through the done flag.
struct cQVClient::tNameLookup
{
    // The lookup owns its own copy of the name, because the caller's text may be gone by the time
    // the detached thread reads it.
    std::string m_name;
    // This and m_address are plain fields: the thread writes them before it sets m_done, and
    // PollNameLookup reads them only after seeing m_done set.
    int m_found = 0;
    uint32_t m_address = 0; // network order
    std::atomic<int> m_done{0};
};

namespace
{
// Play-back sends nothing; the word only fills the digest the recorded join steps expect.
constexpr const char kPlaybackPassword[] = "play";

// "-port N" of the command line: the port a joining client connects to, or 0 without one (or
// with one outside 1 to 65535, which is logged).
int CommandLinePort()
{
    if (!g_cmdLine)
        return 0;
    const int at = g_cmdLine->Search("-port", 0);
    if (at < 0)
        return 0;
    const char* value = g_cmdLine->Get(at + 1);
    char* end = nullptr;
    // strtol stops at the ends of long for a number too large to hold, so the range check below
    // catches overflow as well.
    const long port = value ? strtol(value, &end, 10) : 0;
    // A port must be the whole argument: "27015x" leaves end on the x and is refused, and ""
    // leaves end at value.
    if (!value || end == value || *end || port < 1 || port > 65535)
    {
        LogPrintf(LOG_CLIENT, "-port '%s' is not a port from 1 to 65535, ignored\n",
                  value ? value : "");
        return 0;
    }
    return int(port);
}
} // namespace

int cQVClient::Join(const char* address, const char* playerName, const char* password, int port)
{
    GUARD("cQVClient::Join");
    // A port on the command line wins over the caller's; 0 means there is none, so the argument
    // stands.
    if (const int commandLinePort = CommandLinePort())
        port = commandLinePort;
    return JoinAt(address, playerName, password, port);
    UNGUARD;
}

// The loopback address is already dotted, so this path never starts a look-up thread, and "-port"
// has no say in it.
int cQVClient::JoinOwnServer(const char* playerName, const char* password, int port)
{
    GUARD("cQVClient::JoinOwnServer");
    return JoinAt("127.0.0.1", playerName, password, port);
    UNGUARD;
}

// Returns 1 when the join is under way, not when it is connected: PollJoin has to be called from
// then on to carry it through. On 0 after the reset below, the state is Client_ConnectFailed and
// the error says why.
int cQVClient::JoinAt(const char* address, const char* playerName, const char* password, int port)
{
    GUARD("cQVClient::JoinAt");
    SetBspSide(0);
    SetError(CLIENT_ERROR_NONE);
    if (m_state != Client_Disconnected)
    {
        Disconnect();
        if (m_state != Client_Disconnected)
            return 0;
    }
    ResetMenuBools();
    ClearRestrictions();
    m_bServerInfo = 0;
    m_clientId = -1;
    // Both ticks are filled in later, when the connection stands and when the authentication
    // message goes out; the timeouts measure from them.
    m_connectTick = m_authTick = 0xFFFFFFFFu;
    m_players.clear();
    m_bPlayerListFullLogged = 0;
    ClearFoundServersList();
    snprintf(m_joinAddress, sizeof m_joinAddress, "%s", address ? address : "");
    // Stored before any connecting starts, since StartConnecting takes the port from here,
    // possibly many frames later from PollNameLookup.
    m_joinPort = port;
    // Drops an earlier join's look-up. Its thread may still be running, but it holds its own
    // reference and its answer is no longer read.
    m_nameLookup.reset();
    // A name (not an address) is looked up beside the frames: the join goes on from PollJoin.
    uint32_t dotted = 0;
    const bool lookUp = address && g_networkGame && !ParseDottedAddress(address, &dotted);
    if (lookUp)
    {
        auto lookup = std::make_shared<tNameLookup>();
        lookup->m_name = address;
        try
        {
            // The lambda holds the shared pointer by value, so the record outlives whichever side
            // lets go first, and the thread can be detached rather than joined.
            std::thread(
                [lookup]
                {
                    uint32_t found = 0;
                    lookup->m_found = LookupHostAddress(lookup->m_name.c_str(), &found);
                    lookup->m_address = found;
                    // The release store comes last and pairs with the acquire load in
                    // PollNameLookup, which makes the two results visible along with the flag.
                    lookup->m_done.store(1, std::memory_order_release);
                })
                .detach();
            // Set only once the thread exists. If creating it threw, this stays null and the
            // condition below calls StartConnecting directly.
            m_nameLookup = lookup;
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the name is looked up here, as it always could be.
            LogPrintf(LOG_CLIENT, "no thread for the look-up of '%s': looked up at once\n",
                      address);
        }
    }
    if (!address || (!m_nameLookup && !StartConnecting(address)))
    {
        // StartConnecting may already have set the more exact CLIENT_ERROR_NO_SUCH_HOST, which the
        // general error must not replace.
        if (!GetError())
            SetError(CLIENT_ERROR_CONNECT);
        SetState(Client_ConnectFailed);
        return 0;
    }
    SetState(Client_Joining);
    snprintf(m_playerName, sizeof m_playerName, "%s", playerName ? playerName : "");
    // Digest and name are kept now and sent by PollServerInfo, once the server's information has
    // arrived.
    PasswordDigest(password, m_passwordDigest);
    return 1;
    UNGUARD;
}

int cQVClient::StartConnecting(const char* address)
{
    GUARD("cQVClient::StartConnecting");
    // A name that does not resolve is said as such; the driver's start fails for nothing else.
    uint32_t resolved = 0;
    // When PollNameLookup calls this, the address is already dotted, so the parse succeeds and the
    // blocking look-up is skipped.
    if (g_networkGame && !ParseDottedAddress(address, &resolved) &&
        !LookupHostAddress(address, &resolved))
    {
        LogPrintf(LOG_CLIENT, "no address for the server name '%s'\n", address);
        SetError(CLIENT_ERROR_NO_SUCH_HOST);
        return 0;
    }
    return Init(0, address, m_joinPort);
    UNGUARD;
}

// Returns 1 when this poll is used up: the answer is still awaited, has failed, or has just
// started the connection. Returns 0 when no look-up is pending and PollJoin may go on.
int cQVClient::PollNameLookup()
{
    GUARD("cQVClient::PollNameLookup");
    if (!m_nameLookup)
        return 0;
    if (!m_nameLookup->m_done.load(std::memory_order_acquire))
        return 1;
    // Taken out of the member first, so the answer is handled once and the next poll goes on to
    // the connection.
    const std::shared_ptr<tNameLookup> lookup = std::move(m_nameLookup);
    m_nameLookup.reset();
    if (!lookup->m_found)
    {
        LogPrintf(LOG_CLIENT, "no address for the server name '%s'\n", lookup->m_name.c_str());
        SetError(CLIENT_ERROR_NO_SUCH_HOST);
        SetState(Client_ConnectFailed);
        return 1;
    }
    char dotted[16];
    FormatDottedAddress(lookup->m_address, dotted, int(sizeof dotted));
    LogPrintf(LOG_CLIENT, "server name '%s' is %s\n", lookup->m_name.c_str(), dotted);
    if (!StartConnecting(dotted))
    {
        SetError(CLIENT_ERROR_CONNECT);
        SetState(Client_ConnectFailed);
    }
    return 1;
    UNGUARD;
}

// One step of the join per call: name look-up, connection, server information, then
// authentication. m_bServerInfo tells the last two apart, and also tells a connection lost after
// the information from one that never came up.
void cQVClient::PollJoin()
{
    GUARD("cQVClient::PollJoin");
    if (PollNameLookup())
        return;
    if (IsConnected())
    {
        if (!m_bServerInfo)
            PollServerInfo();
        else
            PollAuth();
        return;
    }
    if (m_bServerInfo)
    {
        // The server dropped the connection after its information: a refused password.
        SetState(Client_AuthFailed);
        SetError(CLIENT_ERROR_AUTH);
        return;
    }
    // A nonzero result leaves the attempt to the next poll; only after a zero is the outcome asked
    // for.
    if (TryConnect())
        return;
    if (!ConnectionSucceeded())
    {
        SetState(Client_ConnectFailed);
        return;
    }
    // The wait for the server information is timed from here.
    m_connectTick = GetTickCount();
    PollServerInfo();
    UNGUARD;
}

int cQVClient::PollServerInfo()
{
    GUARD("cQVClient::PollServerInfo");
    if (m_state != Client_Joining)
        return 0;
    RxTx();
    ReceiveServerMessages(-1);
    if (!ReceiveMessage())
    {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 32. Play-back is exempt from this timeout.
        if (uint32_t(GetTickCount() - m_connectTick) > kServerInfoTimeout && !IsPlaying())
        {
            SetState(Client_ConnectFailed);
            return 0;
        }
        return 1;
    }
    // Steps over the message's type byte, so that ParseServerInfo starts at the version.
    m_reader.ReadU8(kGameMsgNoType);
    // If the information is refused, m_bServerInfo stays 0 and later polls keep waiting for a good
    // one until the timeout.
    if (ParseServerInfo())
    {
        m_bServerInfo = 1;
        StartMessage(0);
        cGameMsgWriter out(m_message);
        WriteAuthMsg(out, m_passwordDigest, m_playerName);
        EndMessage(kGameMsgReliable);
        // Out at once: the reply can then come in the server's next frame.
        SendMessages();
        m_authTick = GetTickCount();
    }
    return 1;
    UNGUARD;
}

// Reads into locals and changes the members only after the full restriction block has arrived, so
// a refused message leaves the previous values alone.
int cQVClient::ParseServerInfo()
{
    GUARD("cQVClient::ParseServerInfo");
    const uint16_t version = m_reader.ReadU16(0);
    if (!m_reader.LastWhole() || version != kGameProtocolVersion)
    {
        // The high byte is the major version and the low byte the minor: 0x0203 is logged as 2.3.
        LogPrintf(LOG_CLIENT, "Invalid protocol version %d.%d. Expected %d.%d\n", version >> 8,
                  version & 0xFF, kGameProtocolMajor, kGameProtocolMinor);
        CountGameMsgRefused(GAME_SIDE_CLIENT, GAME_REFUSED_PROTOCOL_VERSION);
        return 0;
    }
    const int maxClients = m_reader.ReadU8(0);
    const int clientCount = m_reader.ReadU8(0);
    const int flags = m_reader.ReadU8(0) & 0x0F;
    const int rulesType = m_reader.ReadU8(0);
    char map[64];
    m_reader.ReadString(map, sizeof map);
    uint8_t block[kRestrictionBlockSize] = {};
    if (m_reader.ReadBytes(block, kRestrictionBlockSize) < kRestrictionBlockSize)
    {
        LogPrintf(LOG_CLIENT, "got bad server info\n");
        CountGameMsgRefused(GAME_SIDE_CLIENT, GAME_REFUSED_SERVER_INFO);
        return 0;
    }
    SetRestrictions(block);
    m_maxClients = maxClients;
    m_clientCount = clientCount;
    m_gameFlags = flags;
    m_gameType = rulesType;
    snprintf(m_mapName, sizeof m_mapName, "%s", map);
    return 1;
    UNGUARD;
}

int cQVClient::PollAuth()
{
    GUARD("cQVClient::PollAuth");
    if (m_state != Client_Joining)
        return 0;
    if (uint32_t(GetTickCount() - m_authTick) >= kAuthTimeout)
    {
        LogPrintf(LOG_CLIENT, "PollAuth: Authentication timed out ! Connect failed.\n");
        SetState(Client_ConnectFailed);
        return 0;
    }
    SendMessages();
    RxTx();
    ReceiveServerMessages(-1);
    if (ReceiveMessage())
    {
        // The reply alone is not enough: the server refuses by sending -1 as the client id.
        if (ParseAuthMessage() && m_clientId != -1)
        {
            EnableRemotePing(0);
            SetError(CLIENT_ERROR_NONE);
            SetState(Client_WaitForGameToStart);
        }
        else
        {
            // Another message than the reply, or the reply's refusal (-1).
            LogPrintf(LOG_CLIENT, "PollAuth: Authentication failed !\n");
            SetState(Client_AuthFailed);
        }
    }
    return 1;
    UNGUARD;
}

int cQVClient::ParseAuthMessage()
{
    GUARD("cQVClient::ParseAuthMessage");
    if (m_reader.ReadU8(kGameMsgNoType) != SvMsg_AuthReply)
        return 0;
    // An id missing from the message reads as -1 too, and so counts as a refusal.
    m_clientId = m_reader.ReadI32(-1);
    return 1;
    UNGUARD;
}

int cQVClient::WaitForGameStart()
{
    GUARD("cQVClient::WaitForGameStart");
    if (m_state != Client_WaitForGameToStart)
        return 0;
    SendMessages();
    RxTx();
    ReceiveServerMessages(-1);
    int result = 1;
    // Empties the queue; the result is that of the last message parsed, or 1 when none came.
    while (ReceiveMessage())
        result = ParseMessage();
    // Sends again, so that anything queued while parsing does not wait for the next frame.
    SendMessages();
    return result;
    UNGUARD;
}

int cQVClient::SendGameLoaded(int loaded)
{
    GUARD("cQVClient::SendGameLoaded");
    StartMessage(0);
    cGameMsgWriter out(m_message);
    // The argument only picks which message is sent; the state change below is the same for both.
    WriteIdMsg(out, loaded ? ClMsg_GameLoaded : ClMsg_GameLoadFailed);
    EndMessage(kGameMsgReliable);
    SendMessages();
    ReceiveServerMessages(-1);
    SetState(Client_GameStarted);
    // The head-up display is made here once the display and the application's frame exist;
    // until then there is none (g_hud stays null).
    return 1;
    UNGUARD;
}

int cQVClient::RecordToFile(const char* fileName)
{
    GUARD("cQVClient::RecordToFile");
    // Recording can start only before a join, so the file holds the connection from its beginning.
    if (m_state != Client_Disconnected)
        return 0;
    return cNetClient::RecordToFile(fileName);
    UNGUARD;
}

int cQVClient::PlayRecordFile(const char* fileName)
{
    GUARD("cQVClient::PlayRecordFile");
    if (m_state != Client_Disconnected)
    {
        Disconnect();
        if (m_state != Client_Disconnected)
            return 0;
    }
    m_bServerInfo = 0;
    m_clientId = -1;
    m_connectTick = m_authTick = 0xFFFFFFFFu;
    if (!cNetClient::PlayRecordFile(fileName))
    {
        LogPrintf(LOG_CLIENT, "Could not play record file\n");
        SetState(Client_ConnectFailed);
        return 1;
    }
    // Play-back goes through the same joining state as a live join, so PollJoin takes the recorded
    // messages through the same steps.
    SetState(Client_Joining);
    PasswordDigest(kPlaybackPassword, m_passwordDigest);
    return 0;
    UNGUARD;
}

void cQVClient::StopPlayRecord()
{
    if (IsPlaying())
        SetPlaying(0);
}

int cQVClient::Disconnect()
{
    GUARD("cQVClient::Disconnect");
    SetBspSide(0);
    SetError(CLIENT_ERROR_NONE);
    m_nameLookup.reset();
    ClearClientScript();
    m_connectTick = m_authTick = 0xFFFFFFFFu;
    m_bServerInfo = 0;
    m_gameFlags = m_gameType = m_clientCount = m_maxClients = 0;
    // Written directly, so that the previous state reads as disconnected too.
    m_state = m_prevState = Client_Disconnected;
    m_gameName[0] = 0;
    m_mapName[0] = 0;
    m_gameMode = 0xFF;
    // The message is unreliable and no answer is awaited, so it goes out three times in case some
    // copies are lost. This has to happen before CloseConnection.
    for (int i = 0; i < 3; ++i)
    {
        StartMessage(0);
        cGameMsgWriter out(m_message);
        WriteClientDisconnectMsg(out);
        EndMessage(kGameMsgUnreliable);
    }
    DeleteAllObjects();
    if (m_viewModel)
        m_viewModel->Release();
    m_viewModel = nullptr;
    if (IsRecording())
        StopRecord();
    CloseConnection();
    if (cLanDataChannel* channel = GetChannel())
        return channel->Close();
    return 0;
    UNGUARD;
}
