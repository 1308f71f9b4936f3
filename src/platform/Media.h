#pragma once
// The movie layer: what the intro movies need of a multimedia stream and a blitter, on FFmpeg's
// libraries, SDL and OpenAL Soft. A movie is read from a byte source (a disk file or a game file),
// demuxed and decoded, every picture stretched (bilinear) onto the whole target rectangle and
// handed to a video output, and its sound turned into 16-bit stereo at 44,100 Hz for an audio
// output. A player paces both on the tick clock and listens to the window between frames.
//
// What it promises:
// - Outside input is never trusted: frame sizes of 0 or beyond 4096 are refused before anything
//   is allocated for them; a frame of another size than the stream's is skipped; a packet that
//   does not decode is skipped and 64 failed packets in a row end the movie; a presentation
//   time is kept between the previous frame's and one second after it; the end of the file or
//   any read error ends the movie. Every FFmpeg object is freed on every way out.
// - Pending sound is bounded (a few seconds); what cannot be played in time is dropped, never
//   piled up.
// - A movie ends at the release of a key or of the left or right mouse button, and at a close
//   request (WM_CLOSE, which is also dispatched, or WM_QUIT, which is posted again). A key or
//   button press does not end it.
// - The SDL renderer and the OpenAL device and context exist only while a movie plays; the GL
//   context and the ALC context that were current before are current again afterwards.
// Main thread only.

#include "platform/Win.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct ALCdevice_struct;
struct ALCcontext_struct;

inline constexpr int MEDIA_MAX_FRAME_SIDE = 4096;
inline constexpr int MEDIA_MAX_FAILED_PACKETS = 64;
inline constexpr int MEDIA_AUDIO_RATE = 44100;
inline constexpr int MEDIA_AUDIO_BUFFERS = 8;
inline constexpr int MEDIA_AUDIO_BUFFER_FRAMES = 4410; // 0.1 s per buffer of the ring
inline constexpr int MEDIA_AUDIO_PREFILL_FRAMES = 8820; // 0.2 s queued before the first frame

// Where the movie's bytes come from. Seek follows lseek (origin 0 start, 1 current, 2 end) and
// answers the new position or -1.
class cMediaSource
{
public:
    virtual ~cMediaSource() {}
    // Bytes read, 0 at the end, -1 on a read error.
    virtual int Read(uint8_t* buffer, int size) = 0;
    virtual int64_t Seek(int64_t offset, int origin) = 0;
    // The size in bytes, or -1 when unknown.
    virtual int64_t Size() = 0;
};

// A file on disk, opened through the path resolver; null when it does not open. (A game file of
// the file manager: OpenMediaGameFile, foundation/file/MediaGameFile.h.)
std::unique_ptr<cMediaSource> OpenMediaDiskFile(const char* windowsPath);
// Bytes in memory (not copied: they must outlive the source).
std::unique_ptr<cMediaSource> OpenMediaMemory(const uint8_t* data, size_t size);

// Receives the pictures, already stretched to the target rectangle, as BGRA rows.
class cMediaVideoOut
{
public:
    virtual ~cMediaVideoOut() {}
    // Prepares for pictures of width x height; 0 refuses the movie.
    virtual int Open(int width, int height) = 0;
    // Room for one picture: pixels and the distance between rows in bytes; 0 when none.
    virtual int Lock(uint8_t** pixels, int* pitch) = 0;
    // Shows the picture written since Lock.
    virtual void Present() = 0;
    virtual void Close() = 0;
};

// Shows pictures in a rectangle of a window through an SDL renderer ("opengl") that lives from
// Open to Close. OnDrawn runs after a picture is drawn and before it is presented (tests read the
// picture back there).
class cMediaWindowVideo : public cMediaVideoOut
{
public:
    cMediaWindowVideo(HWND window, const RECT& rect);
    ~cMediaWindowVideo() override;
    int Open(int width, int height) override;
    int Lock(uint8_t** pixels, int* pitch) override;
    void Present() override;
    void Close() override;
    virtual void OnDrawn() {}

    SDL_Renderer* GetRenderer() const { return m_renderer; }

protected:
    HWND m_window;
    RECT m_rect;
    SDL_Renderer* m_renderer;
    SDL_Texture* m_texture;
    void* m_savedGLWindow;
    void* m_savedGLContext;
    bool m_locked;
};

// Takes the movie's sound: 16-bit stereo frames at MEDIA_AUDIO_RATE.
class cMediaAudioOut
{
public:
    virtual ~cMediaAudioOut() {}
    // 0 when there is no sound to be had; the movie then plays silent.
    virtual int Open() = 0;
    // Frames that can be written now without waiting.
    virtual int Room() = 0;
    // Queues interleaved frames (count <= Room()).
    virtual void Write(const int16_t* frames, int count) = 0;
    // Starts playing what is queued.
    virtual void Start() = 0;
    // Once a loop pass: recycles what was played, restarts after a run dry.
    virtual void Update() = 0;
    // Frames queued and not yet played.
    virtual int Queued() = 0;
    virtual void Close() = 0;
};

// One OpenAL source over a ring of MEDIA_AUDIO_BUFFERS buffers on a context of its own, bound to
// this thread only: on the given device (a test's loopback device, left open at Close; its
// context attributes, zero-terminated, give the loopback format), or on a device it opens
// itself with alcOpenDevice(nullptr). The thread's previous context is current again after
// Close; the process-wide context is never touched.
class cMediaOpenALAudio : public cMediaAudioOut
{
public:
    explicit cMediaOpenALAudio(ALCdevice_struct* device = nullptr, const int* attributes = nullptr);
    ~cMediaOpenALAudio() override;
    int Open() override;
    int Room() override;
    void Write(const int16_t* frames, int count) override;
    void Start() override;
    void Update() override;
    int Queued() override;
    void Close() override;

    // Seconds the source has played so far (the buffers it finished plus its offset).
    double PlayedSeconds();

protected:
    ALCdevice_struct* m_device;
    std::vector<int> m_attributes;
    bool m_ownDevice;
    ALCcontext_struct* m_context;
    ALCcontext_struct* m_savedContext;
    unsigned m_source;
    unsigned m_buffers[MEDIA_AUDIO_BUFFERS];
    int m_bufferFrames[MEDIA_AUDIO_BUFFERS];
    int m_free[MEDIA_AUDIO_BUFFERS];
    int m_freeCount;
    int m_queuedFrames;
    int64_t m_playedFrames;
    bool m_started;
    bool m_open;
};

// How a movie ended, for the log and the tests.
enum eMediaEnd
{
    MEDIA_END_NONE = 0,      // did not play (see the error text)
    MEDIA_END_FINISHED = 1,  // the file ended (or could not be read further)
    MEDIA_END_INPUT = 2,     // a key or mouse-button release
    MEDIA_END_CLOSE = 3,     // a close request
    MEDIA_END_DAMAGED = 4,   // too many packets in a row did not decode
};

struct tMediaResult
{
    eMediaEnd m_end = MEDIA_END_NONE;
    int m_framesShown = 0;
    int m_framesSkipped = 0;
    int64_t m_audioFrames = 0; // sound frames handed to the output
    uint32_t m_endTick = 0;    // the tick count when the end was seen
    int m_width = 0;           // the movie's frame size
    int m_height = 0;
    std::string m_error;       // why it did not play, when it did not
};

// Plays one movie. window: where messages are taken from (null: none, nothing ends it early).
// pace 0 shows every frame at once (no waiting): the fuzz target and the damage tests use it.
// audio may be null.
tMediaResult PlayMedia(cMediaSource& source, cMediaVideoOut& video, cMediaAudioOut* audio, int outWidth,
                       int outHeight, HWND window, int pace = 1);
