#pragma once
// cNetClient: the client end of a game connection. An entity manager (its tables hold the
// client's mirrored entities) with one datagram driver, at most one channel to a server, the
// connection's segment list, and the recording and play-back of the received traffic.
//
// The game client derives from it and drives it each frame: SendMessages after queuing, then
// RxTx and ReceiveServerMessages. It never interprets a message: payloads go to the segment
// list's parser, and the game takes messages out with ReadCustomMessage.
//
// It owns its driver, its channel (deleted before the driver that made it), its segment list and
// its record file. The network-game flag picks the UDP driver (1) or the loopback (0) whenever
// the driver is made. Time: GetTime estimates the server's clock, milliseconds since the
// server's Create, whatever this machine's clock reads; it asks for it as the channel is made
// and every 5000 ms after, and answers this process's own clock only until the first answer.
// Main thread only.

#include "entity/ObjManager.h"
#include "net/LanDriver.h"
#include "net/NetGameState.h"

#include <cstdio>

// The process-wide network-game flag: 1 picks the UDP driver, 0 the loopback. The game
// application sets it before a game starts.
extern int g_networkGame;
// Advanced by every ReceiveServerMessages; the frame a recording stamps on each payload.
extern int g_receiveFrame;

class cNetClient : public cObjManager
{
public:
    static constexpr uint32_t kTimeSyncInterval = 5000;

    cNetClient();
    ~cNetClient() override;

    int IsServer() override { return 0; }
    float GetTime() override;
    // The record file (the three operations the client adds to the manager's).
    virtual int RecordToFile(const char* fileName);
    virtual int StopRecord();
    virtual int PlayRecordFile(const char* fileName);

    // ---- connecting ----
    int Init(int ignored, const char* host, int port);
    int ResetLanDrv();
    // 1 while the attempt is pending, 0 once it has ended (see ConnectionSucceeded).
    int TryConnect();
    int ConnectionSucceeded();
    int IsConnected();
    void CloseConnection();
    const char* GetRemoteName() const { return m_remote.m_hostName; }
    int GetRemotePort() const { return int(m_remote.m_port); }
    uint32_t GetRemoteInetAddr() const { return m_remote.m_address; }

    // ---- the frame ----
    void RxTx();
    // Reads and parses everything that arrived (or the recorded frame); every caller passes -1.
    void ReceiveServerMessages(int frame);
    void SendMessages();

    // ---- forwarding ----
    int SendCustomSegment(const void* data, int length, int mode);
    uint8_t* ReadCustomMessage(int* length);
    int UpdateObjectState(cObjEntity* entity);
    // Target 1 the driver's, 2 the channel's.
    int QueryInfo(int target, int kind, void* out, int outSize);
    void EnableRemotePing(int on);

    // ---- the record file ----
    int StopRecordPlay();
    void RecordSegment(int frame, const void* payload, int length);
    void RecordNopSegment() {}
    void RecordTimeSegment() {}
    // The next payload of the current play-back frame (a heap block the caller frees), or null.
    uint8_t* ReadRecordSegment(int* length);

    cNetGameState& GetSegments() { return m_segments; }
    cLanDriver* GetDriver() const { return m_driver; }
    cLanDataChannel* GetChannel() const { return m_channel; }
    int IsRecording() const { return m_recording; }
    int IsPlaying() const { return m_playing; }
    void SetPlaying(int playing) { m_playing = playing; }
    // Time-sync requests asked of the channel so far (one when the channel is made, then one
    // every 5000 ms).
    int GetTimeSyncs() const { return m_timeSyncs; }
    // Empty payloads read and dropped.
    int GetEmptyPayloads() const { return m_segments.GetParseFailures(cNetGameState::PARSE_EMPTY_PAYLOAD); }

    int m_playbackFrame = -1;

private:
    void SyncTime(uint32_t now);
    void SyncTimeWhenDue();
    void ReadChannel(bool reliable);
    void EndPlayback();

    cLanDriver* m_driver = nullptr;
    cLanDataChannel* m_channel = nullptr;
    uint32_t m_lastTimeSync = 0;
    tRemoteInfo m_remote;
    int m_recording = 0;
    int m_playing = 0;
    FILE* m_recordFile = nullptr;
    // The play-back file's size and where reading stands in it, counted here so that checking
    // a record's length against what is left costs no seek.
    long m_recordSize = 0;
    long m_recordPosition = 0;
    int m_connected = 0;
    cNetGameState m_segments;
    int m_timeSyncs = 0;
};
