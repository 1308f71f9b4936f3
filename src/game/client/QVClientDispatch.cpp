// cQVClient's messages: building one message for the server, taking the server's custom
// messages, and the dispatcher that handles every game message of one by its type byte through
// one table of handlers. The handlers of joining, of the game's state and of the player list
// live here; the other families add theirs to the table.
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "game/client/ClientOverlays.h"
#include "game/client/QVClient.h"
#include "platform/Time.h"
#include "sound/Music.h"
#include "sound/QVSoundInterface.h"

#include <cstring>

int cQVClient::StartMessage(int kind)
{
    if (kind > 0)
        m_messageKind = kind;
    m_message.Empty();
    return 1;
}

int cQVClient::EndMessage(int mode)
{
    GUARD("cQVClient::EndMessage");
    const int size = m_message.GetLength();
    if (size <= 0 || size >= kGameMsgSizeLimit || !GetChannel())
        return 0;
    const int sent = SendCustomSegment(m_message.GetBuffer(), size, mode);
    m_message.Empty();
    return sent ? 1 : 0;
    UNGUARD;
}

int cQVClient::ReceiveMessage()
{
    GUARD("cQVClient::ReceiveMessage");
    int length = 0;
    uint8_t* message = ReadCustomMessage(&length);
    if (!message)
        return 0;
    if (m_incoming)
        SFREE(m_incoming);
    m_incoming = message;
    m_receive.Empty();
    m_receive.SetBuf(message, length);
    m_reader.Attach();
    return 1;
    UNGUARD;
}

int cQVClient::ParseMessage()
{
    GUARD("cQVClient::ParseMessage");
    // The position lives in a register between the messages; the reader holds it again on the
    // way out. The end is read again after each message: a handler may empty the stream.
    const uint8_t* at = m_reader.At();
    while (at < m_reader.End())
    {
        const tMessageEntry entry = m_handlers[*at++];
        if (__builtin_expect(!entry, 0))
        {
            // Nothing more is read for it: the next byte is taken as the next type.
            ++c_gameMsgUnknownId[GAME_SIDE_CLIENT];
            continue;
        }
        // The time, which every frame's message carries, is handled in the loop itself unless a
        // test took it over: a direct call the optimiser can inline, not an indirect one.
        const tParsed parsed = entry == Entry<OnTime> ? Entry<OnTime>(*this, at) : entry(*this, at);
        at = parsed.m_at;
        if (parsed.m_step == PARSE_STOP_0 || parsed.m_step == PARSE_STOP_1)
        {
            m_reader.Resume(at);
            return parsed.m_step == PARSE_STOP_1 ? 1 : 0;
        }
    }
    m_reader.Resume(at);
    m_bGameOver = 0;
    return 1;
    UNGUARD;
}

cQVClient::tMessageEntry cQVClient::SetMessageHandler(int type, tMessageEntry entry)
{
    if (type < 0 || type > 255)
        return nullptr;
    const tMessageEntry previous = m_handlers[type];
    m_handlers[type] = entry;
    return previous;
}

void cQVClient::InstallMessageHandlers()
{
    for (auto& handler : m_handlers)
        handler = nullptr;
    m_handlers[SvMsg_ServerInfo] = Entry<OnServerInfo>;
    m_handlers[SvMsg_ClientJoined] = Entry<OnClientJoined>;
    m_handlers[SvMsg_GameStart] = Entry<OnGameStart>;
    m_handlers[SvMsg_ClientLeft] = Entry<OnClientLeft>;
    m_handlers[SvMsg_GameReset] = Entry<OnGameReset>;
    m_handlers[SvMsg_ViewEntity] = Entry<OnViewEntity>;
    m_handlers[SvMsg_Time] = Entry<OnTime>;
    m_handlers[SvMsg_ReleaseSound] = Entry<OnReleaseSound>;
    m_handlers[SvMsg_PlayerEntity] = Entry<OnPlayerEntity>;
    m_handlers[SvMsg_ModelName] = Entry<OnModelName>;
    m_handlers[SvMsg_JoinState] = Entry<OnJoinState>;
    m_handlers[SvMsg_Pause] = Entry<OnPause>;
    m_handlers[SvMsg_Disconnect] = Entry<OnDisconnect>;
    m_handlers[SvMsg_Text] = Entry<OnText>;
    m_handlers[SvMsg_Stats] = Entry<OnStats>;
    m_handlers[SvMsg_GameScores] = Entry<OnGameScores>;
    m_handlers[SvMsg_GameOverSinglePlayer] = Entry<OnGameOverSinglePlayer>;
    m_handlers[SvMsg_GameOverNoTeam] = Entry<OnGameOverText>;
    m_handlers[SvMsg_GameOverTeam] = Entry<OnGameOverText>;
    m_handlers[SvMsg_CameraParams] = Entry<OnCameraParams>;
    m_handlers[SvMsg_Snapshot] = Entry<OnSnapshot>;
    m_handlers[SvMsg_ClientData] = Entry<OnClientData>;
    m_handlers[SvMsg_ObserverData] = Entry<OnObserverData>;
    m_handlers[SvMsg_RemoveEntity] = Entry<OnRemoveEntity>;
    InstallSoundHandlers();
    InstallDialogHandlers();
    InstallEffectHandlers();
}

// ---------------------------------------------------------------------------------------------
// The handlers of this file.

int cQVClient::OnServerInfo(cQVClient& c)
{
    return c.ParseServerInfo() ? PARSE_STOP_1 : PARSE_STOP_0;
}

int cQVClient::OnClientJoined(cQVClient& c)
{
    const int32_t id = c.m_reader.ReadI32(-1);
    char name[32];
    c.m_reader.ReadString(name, sizeof name);
    c.AddJoinedClient(id, name);
    return PARSE_NEXT;
}

int cQVClient::OnClientLeft(cQVClient& c)
{
    c.RemoveJoinedClient(c.m_reader.ReadI32(-1));
    return PARSE_NEXT;
}

int cQVClient::OnGameStart(cQVClient& c)
{
    return c.ParseGameStart();
}

int cQVClient::OnGameReset(cQVClient& c)
{
    // The HUD belongs to the game that ended; the next game start makes its own.
    ClientDeleteHud();
    c.DeleteAllObjects();
    c.ClSoundReleaseAll();
    c.SetState(Client_WaitForGameToStart);
    return PARSE_NEXT;
}

int cQVClient::OnViewEntity(cQVClient& c)
{
    c.m_viewEntity = c.m_reader.ReadI32(-1);
    return PARSE_NEXT;
}

int cQVClient::OnPlayerEntity(cQVClient& c)
{
    c.m_playerEntity = c.m_reader.ReadI32(-1);
    return PARSE_NEXT;
}

int cQVClient::OnTime(cQVClient& c)
{
    const float time = c.m_reader.ReadFloat(c.m_serverTime);
    c.m_prevServerTime = c.m_serverTime;
    c.m_serverTime = time;
    c.m_serverTimeInterval = c.m_serverTime - c.m_prevServerTime;
    c.m_timeSinceServerTime = 0;
    if (c.IsPlaying())
        c.PacePlayback(time);
    return PARSE_NEXT;
}

int cQVClient::OnReleaseSound(cQVClient& c)
{
    // The server's release of a cached sound: the client keeps its sounds until the next level,
    // so only the cache index is taken off the stream (read as type bytes, it would start other
    // messages).
    c.m_reader.ReadU16(0xFFFF);
    return PARSE_NEXT;
}

int cQVClient::OnModelName(cQVClient& c)
{
    char name[kWorldModelNameSize] = {};
    c.m_reader.ReadBytes(name, kWorldModelNameSize);
    name[kWorldModelNameSize - 1] = 0;
    if (g_clientModelCount < kMaxWorldModels)
        memcpy(g_clientModelNames[g_clientModelCount++], name, kWorldModelNameSize);
    return PARSE_NEXT;
}

int cQVClient::OnJoinState(cQVClient& c)
{
    c.m_joinState = c.m_reader.ReadU8(0xFF);
    return PARSE_NEXT;
}

int cQVClient::OnPause(cQVClient& c)
{
    c.m_bPaused = c.m_reader.ReadU8(0xFF) == 1 ? 1 : 0;
    if (g_soundInterface)
        g_soundInterface->Pause(c.m_bPaused);
    return PARSE_NEXT;
}

int cQVClient::OnDisconnect(cQVClient& c)
{
    c.SetError(CLIENT_ERROR_DISCONNECTED);
    c.SetState(Client_Disconnected);
    return PARSE_NEXT;
}

// ---------------------------------------------------------------------------------------------
// The game start.

int cQVClient::ParseGameStart()
{
    GUARD("cQVClient::ParseGameStart");
    m_bCloseGameMenu = 1;
    // A new game (a restarted map too) is not over: its players see no end table.
    m_bGameOver = 0;
    m_bShowStats = 0;
    m_gameOverText[0] = 0;
    ResetClientStates();
    memset(m_gameStart, 0, sizeof *m_gameStart);
    char map[sizeof m_mapName];
    // The client keeps 63 characters of a map name; a longer one could only load another map.
    bool usable = m_reader.ReadString(map, sizeof map) == cByteStream::READSTRING_OK;
    m_gameMode = m_reader.ReadU8(0xFF);
    m_rulesType = m_reader.ReadU8(0xFF);
    m_gameStart->m_gameMode = m_gameMode;
    m_gameStart->m_rulesType = m_rulesType;
    m_gameStart->m_modelCount = m_reader.ReadI32(-1);
    bool loaded = false;
    if (usable && m_gameStart->m_modelCount > 0)
    {
        ClSoundReleaseAll();
        if (g_soundInterface)
        {
            StopMusic();
            g_soundInterface->ReleaseAllDisposable();
        }
        loaded = clLoadSoundList() != 0;
    }
    if (usable && loaded)
    {
        // The blocks are held in fixed storage: a count over it makes the message unusable.
        const int lightBytes = m_reader.ReadU16(0xFFFF);
        if (lightBytes > kMaxLightStateBytes)
            usable = false;
        else
            m_gameStart->m_lightBytes = m_reader.ReadBytes(m_gameStart->m_lights, lightBytes);
    }
    if (usable && loaded)
    {
        const int brushCount = m_reader.ReadU16(0xFFFF);
        if (brushCount > kMaxGameStartBrushes)
            usable = false;
        else
            for (int i = 0; i < brushCount; ++i)
            {
                const uint16_t brush = m_reader.ReadU16(0xFFFF);
                if (!m_reader.LastWhole())
                    break;
                m_gameStart->m_brushes[m_gameStart->m_brushCount++] = brush;
            }
    }
    if (usable && loaded)
    {
        m_reader.ReadBytes(&m_gameStart->m_compact, kCompactServerInfoSize);
        snprintf(m_mapName, sizeof m_mapName, "%s", map);
        SetState(Client_StartingGame);
        m_serverTime = 0;
        if (IsPlaying())
            m_paceTick = GetTickCount();
        return PARSE_NEXT;
    }
    if (!usable)
    {
        LogPrintf(LOG_CLIENT,
                  "game start: a block is larger than the client holds, message dropped\n");
        CountGameMsgRefused(GAME_SIDE_CLIENT, GAME_REFUSED_GAME_START);
    }
    SetError(CLIENT_ERROR_MISMATCH);
    SendGameLoaded(0);
    m_reader.Detach();
    return PARSE_STOP_0;
    UNGUARD;
}

void cQVClient::PacePlayback(float gameTime)
{
    GUARD("cQVClient::PacePlayback");
    const float wait = (gameTime - m_paceTime) * 1000.0f;
    if (wait >= 0.0f && wait <= 100.0f)
    {
        const float rest = wait - float(uint32_t(GetTickCount() - m_paceTick));
        if (rest >= 1.0f && m_sleep)
            m_sleep(uint32_t(rest));
    }
    m_paceTime = gameTime;
    // The tick after the sleep: the sleep belongs to this message's wait, so the next one
    // counts only what passed after it (taken before it, every other message would sleep).
    m_paceTick = GetTickCount();
    UNGUARD;
}
