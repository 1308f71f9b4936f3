#pragma once
// A server manager and N client managers in one process, pumped frame by frame in the game's
// order: each client's SendMessages, the server's RxTx, ReceiveClientMessages, CheckNewClients,
// DispatchMessages, then each client's RxTx and ReceiveServerMessages. Loopback (one client) or
// UDP on 127.0.0.1 (any number, the server on a free port), with the tick clock real or
// stepped by the test. Later issues build their game-level tests on it.
//
// The two-process form: StartProcessClient runs a client manager in a child process
// (net_test_peer client ...) that connects to this harness's server and pumps itself frame by
// frame in the same order; the server side is pumped by Frame as before.

#include "NetTestSupport.h"
#include "net/NetClient.h"
#include "net/NetServer.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nettest
{
// A server that records every ClientDisconnected.
class cRecordingServer : public cNetServer
{
public:
    ~cRecordingServer() override;
    void ClientDisconnected(int clientId) override { m_disconnected.push_back(clientId); }
    std::vector<int> m_disconnected;
};

// One end of a checked two-way message stream over a connection's segment list (either side):
// an optional tag message first, then `count` numbered reliable messages (negative: no end) of
// seeded random sizes from 1 to maxSize bytes with at most `window` of them waiting in the
// reliable queue, and one unreliable message each frame carrying a counter and the sender's
// clock. Checks that the other end's reliable messages arrive byte-identical, in order and
// once, and that its unreliable counters never go back. Messages of both kinds share the
// list's one message queue: the first byte tells them apart.
// The messages in flight of an endless stream, one of many clients' (a game's few a frame).
constexpr int kEndlessWindow = 2;

class cMessageStream
{
public:
    cMessageStream(uint32_t sendStream, uint32_t receiveStream, int count, int maxSize = 0x8000, int window = 16);
    // Queues what the window allows and this frame's unreliable message, stamped with `clock`
    // (the sending manager's GetTime); before the frame's sends.
    bool Send(cNetGameState& list, float clock);
    // Takes every message received and checks it; after the frame's receive.
    bool Receive(cNetGameState& list);
    bool Done(cNetGameState& list) const
    {
        return m_count >= 0 && m_sent == m_count && list.Size() == 0 && m_received == m_count;
    }
    // Reliable message `index` of a stream: 'R', the index (when there is room), seeded bytes.
    static tBytes Message(uint32_t stream, int index, int maxSize);

    int m_tag = -1;     // sent first when not negative
    int m_peerTag = -1; // the other end's tag, once it came
    std::string m_error;
    int m_sent = 0;
    int m_received = 0;
    int m_unreliableReceived = 0;
    // The clock stamp of the last unreliable message received, and whether one came.
    float m_peerClock = 0;
    bool m_havePeerClock = false;

private:
    uint32_t m_sendStream, m_receiveStream;
    int m_count, m_maxSize, m_window;
    bool m_tagSent = false;
    uint32_t m_unreliableSent = 0;
    int64_t m_lastUnreliable = -1;
};

class cNetHarness
{
public:
    // udp: the network-game flag for the managers' drivers (restored when the harness goes).
    cNetHarness(bool udp, int clients, int maxClients = 64);
    ~cNetHarness();

    // Frames until every client is connected and accepted, or the bound (frames) passes.
    bool Join(int boundFrames = 2000);
    // One frame in the game's order; each client's wait gives the socket a moment (UDP).
    void Frame();
    // The client that goes k-th in the coming frame. When a frame's datagrams overflow the
    // server's socket (a busy machine) the last ones are lost, so the start moves by a stride
    // near count/golden ratio: no client stays near the end for more than a few frames running,
    // where a start moving by one would starve the same block of clients for many frames and
    // the server would take them for dead.
    size_t Turn(size_t k) const;
    // Frames until the condition holds or the bound passes (real milliseconds).
    bool FramesUntil(const std::function<bool()>& done, int boundMs = 5000);

    // ---- the two-process form (UDP) ----
    // Starts `net_test_peer client` against this server (through `port`, 0 for the server's own):
    // it tags its stream with its process id and runs `count` messages of up to maxSize bytes
    // each way (negative: until it is killed), giving up after `seconds`. startTick, when not 0,
    // starts the child's tick clock there. The index of the child.
    int StartProcessClient(int count, int maxSize, int seconds, int port = 0, uint32_t startTick = 0);
    cChildProcess& Child(int index) { return *m_children[size_t(index)]; }
    int ChildPid(int index) const { return m_childPids[size_t(index)]; }
    int ChildCount() const { return int(m_children.size()); }

    cRecordingServer m_server;
    std::vector<std::unique_ptr<cNetClient>> m_clients;
    std::vector<int> m_clientIds; // by client index, -1 until accepted
    int m_port = 0;

private:
    int m_savedFlag;
    bool m_udp;
    size_t m_frames = 0;
    std::vector<std::unique_ptr<cChildProcess>> m_children;
    std::vector<int> m_childPids;
};

// The server's ends of message streams, one per client record, made as records appear: each
// sends stream 1 and expects stream 2 (as the child processes and StreamClient do).
class cServerStreams
{
public:
    cServerStreams(int count, int maxSize, int window = 16) : m_count(count), m_maxSize(maxSize), m_window(window) {}
    // Before the frame: every present record's Send.
    bool Send(cNetServer& server);
    // After the frame's receive: every present record's Receive.
    bool Receive(cNetServer& server);
    cMessageStream* Of(int clientId);
    // The client id whose stream carries this tag, or -1.
    int ClientOfTag(int tag) const;
    std::string m_error;

private:
    cMessageStream& Stream(int clientId);
    std::map<int, std::unique_ptr<cMessageStream>> m_streams;
    int m_count, m_maxSize, m_window;
};
}
