/*
 * Keeps the server's table of clients and moves their traffic between the driver and each record's
 * queue of segments. Create makes the driver, CheckNewClients turns a waiting connection into a
 * record whose channel is tied to that record's own segments, ReceiveClientMessages feeds arrived
 * payloads to the record parsers, and DispatchMessages sends what is queued. m_clients and
 * m_clientIds run in parallel, ascending by id because ids come from a growing counter, and every
 * lookup by id relies on that. Bot records have no channel, so channel work is skipped for them.
 */
#include "net/NetServer.h"

#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "net/LocalDriver.h"
#include "net/NetClient.h"
#include "net/RdpDriver.h"
#include "platform/Time.h"
#include "platform/net/Socket.h"

#include <algorithm>
#include <cstdio>

// ---------------------------------------------------------------------------------------------
// cNetClientInfo

cNetClientInfo::~cNetClientInfo()
{
    GUARD("cNetClientInfo::~cNetClientInfo");
    if (m_channel)
        SDELETE(m_channel);
    m_channel = nullptr;
    UNGUARD;
}

// The buffer must hold 128 bytes. It is filled even when the answer is 0, so a caller may print it
// either way.
int cNetClientInfo::GetRemoteName(char* buffer)
{
    if (!m_channel)
    {
        snprintf(buffer, 128, "%s", "Not Connected");
        return 0;
    }
    tRemoteInfo info{};
    m_channel->GetRemoteInfo(&info);
    // The name is ended by force, since %s would read past the array if the name filled it
    // completely.
    info.m_hostName[sizeof info.m_hostName - 1] = 0;
    snprintf(buffer, 128, "%s", info.m_hostName);
    return 1;
}

int cNetClientInfo::GetRemotePort()
{
    if (!m_channel)
        return -1;
    tRemoteInfo info{};
    m_channel->GetRemoteInfo(&info);
    return int(info.m_port);
}

int cNetClientInfo::GetRemoteIp(char* buffer)
{
    if (!m_channel)
    {
        snprintf(buffer, 16, "%s", "0.0.0.0");
        return 0;
    }
    tRemoteInfo info{};
    m_channel->GetRemoteInfo(&info);
    FormatDottedAddress(info.m_address, buffer, 16);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// cNetServer

cNetServer::~cNetServer()
{
    GUARD("cNetServer::~cNetServer");
    // Records go before the driver because deleting one deletes its channel. ClientDisconnected is
    // not called on this path, unlike in ShutdownServer.
    for (cNetClientInfo* record : m_clients)
        SDELETE(record);
    m_clients.clear();
    m_clientIds.clear();
    if (m_driver)
        SDELETE(m_driver);
    m_driver = nullptr;
    UNGUARD;
}

// The difference is cut to 32 bits, so it survives a wrap of the tick count: from 0xFFFFFF00 to
// 0x100 gives 512.
float cNetServer::GetTime()
{
    // Milliseconds since Create: a float keeps whole milliseconds for hours of a server's run,
    // which it would not for the machine's uptime.
    return float(double(uint32_t(GetTickCount() - m_epoch)));
}

// Both callers call this while the record is still in the table, so the id can still be looked up.
void cNetServer::ClientDisconnected(int) {}

int cNetServer::Create(int, int port, int maxClients)
{
    GUARD("cNetServer::Create");
    // A running server is shut down first. That resets the port and client limit, so both are
    // stored only afterwards.
    ShutdownServer();
    m_epoch = GetTickCount();
    if (g_networkGame)
    {
        cRdpDriver* driver = SNEW cRdpDriver(kRdpBandwidth);
        driver->SetClockEpoch(m_epoch);
        m_driver = driver;
    }
    else
    {
        cLocalDriver* driver = SNEW cLocalDriver(kRdpBandwidth);
        driver->SetClockEpoch(m_epoch);
        m_driver = driver;
    }
    // A placeholder until the game server sets its own.
    const uint8_t placeholder[4] = {0, 0, 0, 0};
    m_driver->SetServerInfo(placeholder, 4);
    m_port = port;
    m_maxClients = maxClients;
    return 1;
    UNGUARD;
}

// Takes at most one connection per call and answers its id, or -1 when there is no driver, no room
// or nobody waiting. Bots count towards the limit. The comparison is unsigned, so a negative
// maximum acts as a huge one.
int cNetServer::CheckNewClients()
{
    GUARD("cNetServer::CheckNewClients");
    if (!m_driver || unsigned(m_clients.size()) >= unsigned(m_maxClients))
        return -1;
    cLanDataChannel* channel = m_driver->Listen(m_port, m_maxClients);
    if (!channel)
        return -1;
    cNetClientInfo* record = SNEW cNetClientInfo;
    channel->SetSegList(&record->m_segments);
    record->m_channel = channel;
    record->m_clientId = m_nextClientId++;
    // ParseStateUpdate compares this id with an entity's m_netId to decide whether the client may
    // write to it.
    record->m_segments.SetConnectionId(record->m_clientId);
    m_clients.push_back(record);
    m_clientIds.push_back(record->m_clientId);
    return record->m_clientId;
    UNGUARD;
}

int cNetServer::AddBotClient()
{
    GUARD("cNetServer::AddBotClient");
    cNetClientInfo* record = SNEW cNetClientInfo;
    record->m_clientId = m_nextClientId++;
    record->m_segments.SetConnectionId(record->m_clientId);
    m_clients.push_back(record);
    m_clientIds.push_back(record->m_clientId);
    return record->m_clientId;
    UNGUARD;
}

void cNetServer::RxTx()
{
    GUARD("cNetServer::RxTx");
    if (m_driver)
        m_driver->RxTx();
    UNGUARD;
}

// Reads until the channel has nothing more. The record must have a channel.
void cNetServer::ReadChannel(cNetClientInfo* record, bool reliable)
{
    GUARD("cNetServer::ReadChannel");
    for (;;)
    {
        int length = 0;
        uint8_t* payload = reliable ? record->m_channel->Read(&length)
                                    : record->m_channel->ReadUnreliable(&length);
        if (!payload)
            return;
        if (length <= 0)
        {
            // An empty payload holds no record: dropped, and the ones behind it are read now.
            ++m_emptyPayloads;
            record->m_segments.CountParseFailure(cNetGameState::PARSE_EMPTY_PAYLOAD);
            SFREE(payload);
            continue;
        }
        // The payload is handed over with this call and not freed here, unlike the empty one
        // above.
        record->m_segments.ParseOwnedPayload(this, payload, length);
    }
    UNGUARD;
}

void cNetServer::DeleteRecord(cNetClientInfo* record)
{
    GUARD("cNetServer::DeleteRecord");
    for (size_t at = 0; at < m_clients.size(); ++at)
        if (m_clients[at] == record)
        {
            // Both arrays lose the same position, or ids would no longer match their records.
            m_clients.erase(m_clients.begin() + ptrdiff_t(at));
            m_clientIds.erase(m_clientIds.begin() + ptrdiff_t(at));
            break;
        }
    SDELETE(record);
    UNGUARD;
}

// With ids 1, 3, 4, asking for 3 gives 2, asking for 2 gives 1, and asking for 4 gives 3, the
// size, which ends the receive loop.
size_t cNetServer::FirstRecordAbove(int clientId) const
{
    return size_t(std::upper_bound(m_clientIds.begin(), m_clientIds.end(), clientId) -
                  m_clientIds.begin());
}

void cNetServer::ReceiveClientMessages()
{
    GUARD("cNetServer::ReceiveClientMessages");
    if (!m_driver)
        return;
    // By id rather than by position: what a record's handling adds or removes (the game's
    // answer to a lost client) neither skips a record nor visits one twice.
    for (size_t at = 0; at < m_clients.size();)
    {
        cNetClientInfo* record = m_clients[at];
        // Copied now, because the record may be deleted before the next position is looked up.
        const int id = record->m_clientId;
        if (record->m_channel)
        {
            if (record->m_channel->IsClosed())
            {
                ClientDisconnected(id);
                DeleteRecord(record);
            }
            else
            {
                ReadChannel(record, true);
                ReadChannel(record, false);
            }
        }
        at = FirstRecordAbove(id);
    }
    UNGUARD;
}

void cNetServer::DispatchMessages()
{
    GUARD("cNetServer::DispatchMessages");
    // Rounds over all clients repeat until one sends nothing; only then does the driver run.
    for (;;)
    {
        int sent = 0;
        for (cNetClientInfo* record : m_clients)
            if (record->m_channel)
                sent += record->m_segments.SendUnreliableMessages(record->m_channel);
        if (sent == 0)
            break;
    }
    RxTx();
    UNGUARD;
}

cNetClientInfo* cNetServer::GetClientById(int clientId)
{
    // The entry just below is the last id not above the one asked for. With ids 1 and 3, asking
    // for 2 lands on 1, which differs, so the answer is null.
    const size_t above = FirstRecordAbove(clientId);
    if (above == 0 || m_clientIds[above - 1] != clientId)
        return nullptr;
    return m_clients[above - 1];
}

// Answers 1 for an unknown id too.
int cNetServer::DisconnectClient(int clientId)
{
    GUARD("cNetServer::DisconnectClient");
    cNetClientInfo* record = GetClientById(clientId);
    if (!record)
        return 1;
    if (record->m_channel)
    {
        record->m_segments.Clear();
        record->m_channel->Close();
        SDELETE(record->m_channel);
        // Cleared so that the record's destructor does not delete the channel again.
        record->m_channel = nullptr;
    }
    ClientDisconnected(clientId);
    DeleteRecord(record);
    return 1;
    UNGUARD;
}

int cNetServer::ShutdownServer()
{
    GUARD("cNetServer::ShutdownServer");
    if (!m_driver)
        return 0;
    // No channel may outlive its driver: the records that still have one go first, each
    // reported as a DisconnectClient would.
    std::vector<int> connected;
    // Ids are gathered first because DisconnectClient erases from m_clients, which would break
    // this loop. Bots have no channel and stay in the table.
    for (cNetClientInfo* record : m_clients)
        if (record->m_channel)
            connected.push_back(record->m_clientId);
    for (int id : connected)
        DisconnectClient(id);
    SDELETE(m_driver);
    m_driver = nullptr;
    m_port = -1;
    m_maxClients = 0;
    return 1;
    UNGUARD;
}

int cNetServer::IgnoreRemotes(int on)
{
    if (!m_driver)
        return 0;
    m_driver->m_ignoreRemotes = on;
    return 1;
}

int cNetServer::AreRemotesIgnored() const
{
    return m_driver ? m_driver->m_ignoreRemotes : 0;
}

void cNetServer::EnableRemotePing(int clientId, int on)
{
    cNetClientInfo* record = GetClientById(clientId);
    if (record && record->m_channel)
        record->m_channel->m_keepAlive = on;
}

// An id of -1 addresses every record. The answer is 1 even when no record matches.
int cNetServer::SendMessageToClient(const void* data, int length, int mode, int clientId)
{
    GUARD("cNetServer::SendMessageToClient");
    for (cNetClientInfo* record : m_clients)
        if (clientId == -1 || record->m_clientId == clientId)
            record->m_segments.SendCustomSegment(data, length, mode);
    return 1;
    UNGUARD;
}

int cNetServer::SetClientEntity(int clientId, cObjEntity* entity)
{
    cNetClientInfo* record = GetClientById(clientId);
    if (!record)
        return 0;
    // Only the pointer is kept; the record's destructor leaves the entity alone.
    record->m_clientEntity = entity;
    return 1;
}

cObjEntity* cNetServer::GetClientEntity(int clientId)
{
    cNetClientInfo* record = GetClientById(clientId);
    return record ? record->m_clientEntity : nullptr;
}

int cNetServer::QueryInfo(int target, int kind, void* out, int outSize)
{
    GUARD("cNetServer::QueryInfo");
    if (target == 1 && m_driver)
        return m_driver->QueryInfo(kind, out, outSize);
    return 0;
    UNGUARD;
}

void cNetServer::UpdateObjectStateForAllClients(cObjEntity* entity)
{
    GUARD("cNetServer::UpdateObjectStateForAllClients");
    // Each record tracks states separately, so what counts as changed is worked out per client.
    for (cNetClientInfo* record : m_clients)
        record->m_segments.UpdateObjectState(entity);
    UNGUARD;
}

void cNetServer::UpdateObjectStateForClient(int clientId, cObjEntity* entity)
{
    GUARD("cNetServer::UpdateObjectStateForClient");
    if (cNetClientInfo* record = GetClientById(clientId))
        record->m_segments.UpdateObjectState(entity);
    UNGUARD;
}

int cNetServer::CreateEntityForClient(int, int classId, int slot, int clientId)
{
    GUARD("cNetServer::CreateEntityForClient");
    cNetClientInfo* record = GetClientById(clientId);
    if (!record)
        return -1;
    // The flag 1 makes the receiving ParseNewEntity create the entity with kind 4 instead of 3. A
    // bot's record gets 0, as one-shot records need a channel.
    return record->m_segments.AddNewEntity(classId, slot, 1);
    UNGUARD;
}

// An unknown client gives 0 here, but -1 in CreateEntityForClient. The receiver creates group
// members with kind 3, in consecutive slots from firstSlot.
int cNetServer::CreateEntityGroupForClient(int classId, int firstSlot, int count, int clientId)
{
    GUARD("cNetServer::CreateEntityGroupForClient");
    cNetClientInfo* record = GetClientById(clientId);
    if (!record)
        return 0;
    return record->m_segments.AddNewEntityGroup(firstSlot, count, classId);
    UNGUARD;
}
