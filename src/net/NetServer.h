#pragma once
// cNetServer: the server end of the game's connections. An entity manager (its tables hold the
// authoritative entities) with a listening datagram driver and one client record per accepted
// connection (and per bot, without a channel), each with its own channel and segment list.
//
// It accepts connections, reads every client's traffic into that client's segment list, sends
// what the lists hold, and reports each lost client once through ClientDisconnected before its
// record goes. It never interprets a message: the game server reads and sends through each
// record's segment list.
//
// It owns its records (each owns its channel) and its driver; records go before the driver, so
// no channel outlives the driver unclosed nor is freed twice. Time: milliseconds since Create,
// the epoch its driver's TIME segments count from. Main thread only.

#include "entity/ObjManager.h"
#include "net/LanDriver.h"
#include "net/NetGameState.h"

#include <vector>

class cObjEntity;

// The server's record of one connection, or of a bot without a channel.
class cNetClientInfo
{
public:
    cNetClientInfo() = default;
    virtual ~cNetClientInfo();
    cNetClientInfo(const cNetClientInfo&) = delete;
    cNetClientInfo& operator=(const cNetClientInfo&) = delete;

    // The peer's host name into a buffer of 128 bytes: 1, or 0 and "Not Connected".
    int GetRemoteName(char* buffer);
    // The peer's port, or -1.
    int GetRemotePort();
    // The peer's dotted address into a buffer of 16 bytes: 1, or 0 and "0.0.0.0".
    int GetRemoteIp(char* buffer);

    cNetGameState m_segments;
    cLanDataChannel* m_channel = nullptr; // owned
    int m_clientId = -1;
    cObjEntity* m_clientEntity = nullptr;
};

class cNetServer : public cObjManager
{
public:
    cNetServer() = default;
    ~cNetServer() override;

    int IsServer() override { return 1; }
    int GetConnectionCount() override { return GetClientCount(); }
    float GetTime() override;
    // A client has gone (its record still exists); the game server overrides it.
    virtual void ClientDisconnected(int clientId);
    // The client id of a connection accepted now, or -1.
    virtual int CheckNewClients();

    // Shuts down, then makes the driver (UDP or loopback by the network-game flag); listens
    // from the first CheckNewClients on.
    int Create(int ignored, int port, int maxClients);
    void RxTx();
    void ReceiveClientMessages();
    void DispatchMessages();
    int GetClientCount() const { return int(m_clients.size()); }
    int GetClientId(int n) const
    {
        return n >= 0 && size_t(n) < m_clientIds.size() ? m_clientIds[size_t(n)] : -1;
    }
    cNetClientInfo* GetClientById(int clientId);
    // The record at a place of the list, or null.
    cNetClientInfo* GetClientByIndex(int n)
    {
        return n >= 0 && size_t(n) < m_clients.size() ? m_clients[size_t(n)] : nullptr;
    }
    int DisconnectClient(int clientId);
    // Disconnects every client that still has a channel (each reported), then deletes the
    // driver: 1, or 0 without a driver.
    int ShutdownServer();
    int IgnoreRemotes(int on);
    int AreRemotesIgnored() const;
    void EnableRemotePing(int clientId, int on);
    int SendMessageToClient(const void* data, int length, int mode, int clientId);
    int SetClientEntity(int clientId, cObjEntity* entity);
    cObjEntity* GetClientEntity(int clientId);
    // Target 1: the driver's.
    int QueryInfo(int target, int kind, void* out, int outSize);
    // A record without a channel (a bot) with the next client id, appended; its id.
    int AddBotClient();

    // Replication.
    void UpdateObjectStateForAllClients(cObjEntity* entity);
    void UpdateObjectStateForClient(int clientId, cObjEntity* entity);
    int CreateEntityForClient(int ignored, int classId, int slot, int clientId);
    int CreateEntityGroupForClient(int classId, int firstSlot, int count, int clientId);

    cLanDriver* GetDriver() const { return m_driver; }
    int GetPort() const { return m_port; }
    int GetMaxClients() const { return m_maxClients; }
    uint32_t GetEpoch() const { return m_epoch; }
    // Empty payloads read and dropped, over all clients so far.
    int GetEmptyPayloads() const { return m_emptyPayloads; }

private:
    void ReadChannel(cNetClientInfo* record, bool reliable);
    void DeleteRecord(cNetClientInfo* record);
    // The index of the first record whose id is above the given one (the count when none is).
    size_t FirstRecordAbove(int clientId) const;

    // The records in the order they came, which is also the order of their ids (ids only grow):
    // GetClientId(n) is an index and GetClientById a binary search, both asked every frame for
    // every client.
    std::vector<cNetClientInfo*> m_clients;
    // Their ids, side by side, so that neither lookup touches a record.
    std::vector<int> m_clientIds;
    int m_port = -1;
    int m_maxClients = 0;
    cLanDriver* m_driver = nullptr;
    int m_nextClientId = 1;
    uint32_t m_epoch = 0;
    int m_emptyPayloads = 0;
};
