#pragma once
// cMediaGraph: a small playback graph for one media file, shaped like the filter-graph calls the
// music and movie players make: load a file, run and stop it, read and set the positions in
// 100-ns units, set the volume in hundredths of a decibel, and receive every decoded picture
// through a sample callback. It never opens a window and never draws: pictures only reach the
// callback. Sound plays on an OpenAL Soft source of its own.
//
// What it promises:
// - The file is outside input: it passes the movie layer's checks (a picture side of 0 or beyond
//   MEDIA_MAX_FRAME_SIDE is refused with E_INVALIDARG before anything is sized from it; damaged
//   packets are skipped, 64 in a row end the stream).
// - Decoding runs on one worker thread (the streaming thread) that lives from Run to Stop, to a
//   seek or to the graph's end; it owns every FFmpeg object of the play. The callback runs on
//   that thread, with pictures of exactly width x 3 bytes a row, blue-green-red, bottom row first.
// - The positions follow the tick clock (GetTickCount) from Run on, so a test that replaces the
//   clock sees frames handed over exactly when the clock passes their time; the current position
//   never passes the stop position.
// - Every public call is made from one thread (the owner's); only the callback runs elsewhere.

#include "platform/Win.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

// Result codes of the graph besides the standard ones of platform/Win.h.
inline constexpr HRESULT MEDIA_E_FILENOTFOUND = HRESULT(0x800A0035u); // CTL_E_FILENOTFOUND
inline constexpr HRESULT MEDIA_E_INVALIDFILEFORMAT =
    HRESULT(0x800A0141u);                                           // CTL_E_INVALIDFILEFORMAT
inline constexpr HRESULT MEDIA_E_UNEXPECTED = HRESULT(0x8000FFFFu); // E_UNEXPECTED

// Receives the decoded pictures on the streaming thread.
class cMediaSampleCallback
{
public:
    virtual ~cMediaSampleCallback() {}
    // time: the picture's time in 100-ns units; the bytes are valid during the call only.
    virtual HRESULT SampleCB(double time, const uint8_t* bytes, long size) = 0;
};

// The graph's two output pins.
enum eMediaPinKind
{
    MEDIA_PIN_VIDEO = 0,
    MEDIA_PIN_AUDIO = 1,
};

struct tMediaPin
{
    eMediaPinKind kind;
    int direction; // 1 output: the graph's pins all lead out
};

class cMediaGraph
{
public:
    cMediaGraph();
    ~cMediaGraph();
    cMediaGraph(const cMediaGraph&) = delete;
    cMediaGraph& operator=(const cMediaGraph&) = delete;

    // Loads the file (a game path through the path resolver). S_OK, or the reason: the file is
    // missing, not a media file, or its picture size is refused. Only once per graph.
    HRESULT RenderFile(const char* windowsPath);
    HRESULT Run();
    HRESULT Stop();
    // Current and stop positions in 100-ns units.
    HRESULT GetPositions(int64_t* current, int64_t* stop);
    // Moves the current position (the stop position is the file's length and is kept).
    HRESULT SetPositions(int64_t* current, int64_t* stop);
    // 0 (full) down to -10000 (silent); E_NOTIMPL without sound, E_INVALIDARG outside the range.
    HRESULT PutVolume(long volume);
    long GetVolume() const { return m_volume.load(); }
    HRESULT SetCallback(cMediaSampleCallback* callback);

    int HasAudio() const { return m_hasAudio; }
    int HasVideo() const { return m_hasVideo; }
    int GetSourceWidth() const { return m_width; }
    int GetSourceHeight() const { return m_height; }
    int IsRunning() const { return m_running; }
    // The pins of the loaded graph (video first, then audio), for GetPin-style searches.
    int GetPinCount() const;
    const tMediaPin* GetPin(int index) const;
    // Pictures handed to the callback since loading (tests).
    int GetSamplesDelivered() const { return m_samples.load(); }
    // 1 once the running worker has read and decoded the whole file (its pictures handed over,
    // its sound queued or dropped); 0 again at the next Run or seek.
    int IsFinished() const { return m_finished.load(); }

private:
    struct tWorker;
    void StartWorker();
    void JoinWorker();
    int64_t ClockPosition() const;
    void WorkerMain(int64_t start);

    std::string m_path; // resolved disk path
    int m_loaded = 0;
    int m_hasAudio = 0;
    int m_hasVideo = 0;
    int m_width = 0;
    int m_height = 0;
    int64_t m_length = 0; // 100-ns units
    int m_running = 0;
    int64_t m_startPosition = 0;
    uint32_t m_runTick = 0;
    std::atomic<long> m_volume{0};
    std::atomic<int> m_quit{0};
    std::atomic<int> m_samples{0};
    std::atomic<int> m_finished{0};
    std::atomic<cMediaSampleCallback*> m_callback{nullptr};
    std::thread m_thread;
    tMediaPin m_pins[2] = {};
    int m_pinCount = 0;
};
