/*
 * Runs the client's side of a connection, from the first attempt to the traffic of each frame.
 * Init replaces the driver and starts an attempt, TryConnect polls it and adopts the resulting
 * channel, and SendMessages and ReceiveServerMessages then move data between that channel and
 * m_segments. While m_playing is set, payloads come from the record file instead, and both sources
 * end in ParseOwnedPayload. Most methods test m_driver, m_channel or m_playing first, so they can
 * be called before a connection exists.
 */
#include "net/NetClient.h"

#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "net/LocalDriver.h"
#include "net/RdpDriver.h"
#include "platform/Time.h"

#include <cstring>

int g_networkGame = 1;
int g_receiveFrame = 0;

cNetClient::cNetClient()
{
    GUARD("cNetClient::cNetClient");
    memset(&m_remote, 0, sizeof m_remote);
    snprintf(m_remote.m_hostName, sizeof m_remote.m_hostName, "%s", "Not available");
    // Only a first driver: Init goes through ResetLanDrv, which replaces it with the kind
    // g_networkGame then selects.
    m_driver = SNEW cRdpDriver(kRdpBandwidth);
    UNGUARD;
}

cNetClient::~cNetClient()
{
    GUARD("cNetClient::~cNetClient");
    if (m_channel)
    {
        m_channel->Close();
        SDELETE(m_channel);
    }
    m_channel = nullptr;
    if (m_driver)
        SDELETE(m_driver);
    m_driver = nullptr;
    if (m_recordFile)
        fclose(m_recordFile);
    m_recordFile = nullptr;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Connecting.

int cNetClient::Init(int, const char* host, int port)
{
    GUARD("cNetClient::Init");
    ResetLanDrv();
    return m_driver->StartConnect(host, port) ? 1 : 0;
    UNGUARD;
}

int cNetClient::ResetLanDrv()
{
    GUARD("cNetClient::ResetLanDrv");
    // The segment list outlives the channel, so it is emptied here to keep the last connection's
    // state out of the next one.
    m_segments.EmptyState();
    // The channel is ours; it leaves its driver before the driver goes.
    if (m_channel)
        SDELETE(m_channel);
    m_channel = nullptr;
    if (m_driver)
        SDELETE(m_driver);
    m_connected = 0;
    if (g_networkGame)
        m_driver = SNEW cRdpDriver(kRdpBandwidth);
    else
        m_driver = SNEW cLocalDriver(kRdpBandwidth);
    return 1;
    UNGUARD;
}

// Polls the attempt. UpdateConnectStatus gives 0 when it has ended without a channel, nonzero with
// a channel on success, and nonzero without one while pending. Success and failure both return 0
// here, so the caller asks ConnectionSucceeded which it was.
int cNetClient::TryConnect()
{
    GUARD("cNetClient::TryConnect");
    // An attempt that made its channel has ended.
    if (!m_driver || m_channel)
        return 0;
    cLanDataChannel* channel = nullptr;
    if (!m_driver->UpdateConnectStatus(&channel))
    {
        m_connected = 0;
        return 0;
    }
    if (channel)
    {
        m_channel = channel;
        channel->SetSegList(&m_segments);
        channel->GetRemoteInfo(&m_remote);
        m_remote.m_hostName[sizeof m_remote.m_hostName - 1] = 0;
        m_connected = 1;
        // The server's clock is asked for at once: until its answer, GetTime can only give this
        // process's own clock, which counts from another start than the server's (its Create),
        // and the first sync would otherwise wait up to 5000 ms after an earlier connection's.
        SyncTime(GetTickCount());
        return 0;
    }
    m_connected = 0;
    return 1;
    UNGUARD;
}

// Stays 1 after the channel closes, because m_channel is kept; IsConnected is the one that drops
// to 0.
int cNetClient::ConnectionSucceeded()
{
    return m_channel || m_playing ? 1 : 0;
}

int cNetClient::IsConnected()
{
    return m_connected || m_playing ? 1 : 0;
}

void cNetClient::CloseConnection()
{
    GUARD("cNetClient::CloseConnection");
    if (m_driver)
        m_driver->StopListening();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The frame.

void cNetClient::RxTx()
{
    GUARD("cNetClient::RxTx");
    if (!m_playing && m_driver)
        m_driver->RxTx();
    UNGUARD;
}

void cNetClient::ReadChannel(bool reliable)
{
    GUARD("cNetClient::ReadChannel");
    for (;;)
    {
        int length = 0;
        uint8_t* payload = reliable ? m_channel->Read(&length) : m_channel->ReadUnreliable(&length);
        if (!payload)
            return;
        if (length <= 0)
        {
            // An empty payload holds no record: dropped, and the ones behind it are read now.
            m_segments.CountParseFailure(cNetGameState::PARSE_EMPTY_PAYLOAD);
            SFREE(payload);
            continue;
        }
        // Recorded before parsing, since ParseOwnedPayload takes the block over and it must not be
        // touched afterwards.
        RecordSegment(g_receiveFrame, payload, length);
        m_segments.ParseOwnedPayload(this, payload, length);
    }
    UNGUARD;
}

void cNetClient::ReceiveServerMessages(int frame)
{
    GUARD("cNetClient::ReceiveServerMessages");
    if (m_playing)
    {
        // A null payload with m_playing still set ends this client frame only; a cleared m_playing
        // ends the play-back. With records stamped 7, 7 and 9, the first call parses both 7s, the
        // second parses nothing while m_playbackFrame goes from 8 to 9, and the third parses the
        // 9, so gaps between frames are kept.
        for (;;)
        {
            int length = 0;
            uint8_t* payload = ReadRecordSegment(&length);
            if (!m_playing)
            {
                if (payload)
                    SFREE(payload);
                EndPlayback();
                return;
            }
            if (!payload)
                return;
            m_segments.ParseOwnedPayload(this, payload, length);
        }
    }
    if (frame == -1)
        frame = g_receiveFrame + 1;
    g_receiveFrame = frame;
    if (!m_driver || !m_channel)
        return;
    ReadChannel(true);
    RecordNopSegment();
    ReadChannel(false);
    RecordNopSegment();
    // Tested after both reads, so payloads that arrived before the close are still parsed.
    if (m_channel->IsClosed())
        m_connected = 0;
    UNGUARD;
}

void cNetClient::EndPlayback()
{
    GUARD("cNetClient::EndPlayback");
    m_playing = 0;
    if (m_recordFile)
        fclose(m_recordFile);
    m_recordFile = nullptr;
    DeleteAllObjects();
    m_segments.EmptyState();
    UNGUARD;
}

// Needs a channel: callers check m_channel first.
void cNetClient::SyncTime(uint32_t now)
{
    m_channel->ScheduleTimeSync();
    ++m_timeSyncs;
    m_lastTimeSync = now;
    RecordTimeSegment();
}

void cNetClient::SyncTimeWhenDue()
{
    const uint32_t now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x00001300
    // it is 0x1400, or 5120 ms, and a sync is due.
    if (uint32_t(now - m_lastTimeSync) >= kTimeSyncInterval)
        SyncTime(now);
}

void cNetClient::SendMessages()
{
    GUARD("cNetClient::SendMessages");
    if (!m_channel)
        return;
    SyncTimeWhenDue();
    // Queued messages go to the channel before RxTx, so the driver can carry them in this same
    // call.
    m_segments.SendUnreliableMessages(m_channel);
    RxTx();
    UNGUARD;
}

float cNetClient::GetTime()
{
    GUARD("cNetClient::GetTime");
    if (!m_driver || !m_channel)
        return cObjManager::GetTime();
    float remote = 0;
    const float time = m_channel->GetRemoteTime(&remote) ? remote : cObjManager::GetTime();
    // Reading the time can thus send a request too; it shares m_lastTimeSync with SendMessages, so
    // the two together keep to one interval.
    SyncTimeWhenDue();
    return time;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Forwarding.

int cNetClient::SendCustomSegment(const void* data, int length, int mode)
{
    GUARD("cNetClient::SendCustomSegment");
    return m_channel ? m_segments.SendCustomSegment(data, length, mode) : 0;
    UNGUARD;
}

// Needs no channel, unlike sending, so messages parsed during play-back can be taken out as well.
uint8_t* cNetClient::ReadCustomMessage(int* length)
{
    return m_segments.ReadCustomMessage(length);
}

// Play-back reports 1 without passing anything on. Otherwise kinds 2 to 4 go to the segment list,
// and another kind is itself the result: kind 0 returns 0.
int cNetClient::UpdateObjectState(cObjEntity* entity)
{
    GUARD("cNetClient::UpdateObjectState");
    if (m_playing)
        return 1;
    const int role = entity->m_creationKind;
    if (role == 2 || role == 3 || role == 4)
        return m_segments.UpdateObjectState(entity);
    return role;
    UNGUARD;
}

int cNetClient::QueryInfo(int target, int kind, void* out, int outSize)
{
    GUARD("cNetClient::QueryInfo");
    if (target == 1 && m_driver)
        return m_driver->QueryInfo(kind, out, outSize);
    if (target == 2 && m_channel)
        return m_channel->QueryInfo(kind, out, outSize);
    return 0;
    UNGUARD;
}

// The setting lives in the channel alone: without one the call does nothing, and a later channel
// does not inherit it.
void cNetClient::EnableRemotePing(int on)
{
    if (m_driver && m_channel)
        m_channel->m_keepAlive = on;
}
