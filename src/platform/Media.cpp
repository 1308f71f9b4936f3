/*
 * Plays a movie from a byte source into a video output and an optional sound output, using FFmpeg
 * to demux, decode, scale and resample. PlayMedia opens the movie, decodes a first picture before
 * it opens the outputs, queues some sound, and then shows each picture when its time comes, while
 * it polls the window and keeps the sound fed. All decoding state sits in one tPlayer: video
 * packets wait in a queue there, while sound is decoded as soon as it is read and waits as stereo
 * samples. The clock is the system tick count, not the sound position. The SDL window output and
 * the OpenAL output both put back the context that was current before they opened, so each Open
 * needs its Close.
 */
#include "platform/Media.h"

#include "platform/Path.h"
#include "platform/Time.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <SDL.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

// --- Byte sources -------------------------------------------------------------------------------

namespace
{
// Owns the open FILE and closes it on destruction, so the handle must not be closed elsewhere.
class cDiskSource : public cMediaSource
{
public:
    explicit cDiskSource(FILE* file) : m_file(file) {}
    ~cDiskSource() override { fclose(m_file); }
    int Read(uint8_t* buffer, int size) override
    {
        // A short read is a normal result and 0 means the end; an error is reported only when no
        // byte came with it.
        const size_t got = fread(buffer, 1, size_t(size), m_file);
        if (got == 0 && ferror(m_file))
            return -1;
        return int(got);
    }
    int64_t Seek(int64_t offset, int origin) override
    {
        if (fseeko(m_file, off_t(offset), origin) != 0)
            return -1;
        return int64_t(ftello(m_file));
    }
    int64_t Size() override
    {
        // Measures by seeking to the end, then returns to the old position so that a size query
        // does not disturb the reading.
        const off_t here = ftello(m_file);
        if (here < 0 || fseeko(m_file, 0, SEEK_END) != 0)
            return -1;
        const off_t size = ftello(m_file);
        fseeko(m_file, here, SEEK_SET);
        return int64_t(size);
    }

private:
    FILE* m_file;
};

// Reads from memory it does not own or copy: the bytes must outlive the source.
class cMemorySource : public cMediaSource
{
public:
    cMemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size), m_pos(0) {}
    int Read(uint8_t* buffer, int size) override
    {
        // A negative size counts as 0, and a read near the end is cut to what is left. As m_pos
        // never exceeds m_size, the subtraction cannot wrap.
        const size_t count = std::min(size_t(std::max(size, 0)), m_size - m_pos);
        if (count)
            memcpy(buffer, m_data + m_pos, count);
        m_pos += count;
        return int(count);
    }
    int64_t Seek(int64_t offset, int origin) override
    {
        // Origin 0 counts from the start, 1 from the current position and anything else from the
        // end.
        const int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(m_pos) : int64_t(m_size);
        // Bounding the offset by the size first keeps the addition below from overflowing.
        if (offset > int64_t(m_size) || offset < -int64_t(m_size))
            return -1;
        const int64_t target = base + offset;
        // The end itself is a valid target. With 100 bytes and the position at 40, moving on by 70
        // gives 110: the call returns -1 and the position stays at 40.
        if (target < 0 || target > int64_t(m_size))
            return -1;
        m_pos = size_t(target);
        return target;
    }
    int64_t Size() override { return int64_t(m_size); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos;
};
} // namespace

std::unique_ptr<cMediaSource> OpenMediaDiskFile(const char* windowsPath)
{
    // A null path is treated like a file that cannot be opened: both give a null source.
    FILE* file = windowsPath ? PathOpen(windowsPath, "rb") : nullptr;
    if (!file)
        return nullptr;
    return std::make_unique<cDiskSource>(file);
}

std::unique_ptr<cMediaSource> OpenMediaMemory(const uint8_t* data, size_t size)
{
    return std::make_unique<cMemorySource>(data, size);
}

// --- The window's video output ------------------------------------------------------------------

cMediaWindowVideo::cMediaWindowVideo(HWND window, const RECT& rect)
    : m_window(window), m_rect(rect), m_renderer(nullptr), m_texture(nullptr), m_savedGLWindow(nullptr),
      m_savedGLContext(nullptr), m_locked(false)
{
}

cMediaWindowVideo::~cMediaWindowVideo()
{
    Close();
}

// Creates a renderer on the window and a streaming texture of the output's size. Returns 1 when
// ready, 0 on failure, and closes any earlier session first.
int cMediaWindowVideo::Open(int width, int height)
{
    Close();
    SDL_Window* sdl = GetSDLWindow(m_window);
    if (!sdl || width <= 0 || height <= 0)
        return 0;
    // The renderer's own GL context, when one exists, comes back after the movie.
    m_savedGLWindow = SDL_GL_GetCurrentWindow();
    // Taken before SDL_CreateRenderer, which makes a GL context of its own current.
    m_savedGLContext = SDL_GL_GetCurrentContext();
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    m_renderer = SDL_CreateRenderer(sdl, -1, 0);
    if (!m_renderer)
    {
        Close();
        return 0;
    }
    m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!m_texture)
    {
        Close();
        return 0;
    }
    // Everything outside the movie's rectangle stays black, as Present copies the picture only
    // into that rectangle.
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    return 1;
}

// Gives the caller the texture's memory until the next Present or Close. It fails while a lock is
// already held, so each Lock needs a Present before the next.
int cMediaWindowVideo::Lock(uint8_t** pixels, int* pitch)
{
    if (!m_texture || m_locked)
        return 0;
    void* data = nullptr;
    if (SDL_LockTexture(m_texture, nullptr, &data, pitch) != 0)
        return 0;
    *pixels = static_cast<uint8_t*>(data);
    m_locked = true;
    return 1;
}

void cMediaWindowVideo::Present()
{
    if (!m_texture)
        return;
    // Unlocking hands the written pixels to the texture, so it has to come before the copy.
    // Without a lock the previous picture is drawn again.
    if (m_locked)
    {
        SDL_UnlockTexture(m_texture);
        m_locked = false;
    }
    // The rectangle is given by its edges while SDL wants a size: left 10 and right 330 become a
    // width of 320.
    const SDL_Rect dst{int(m_rect.left), int(m_rect.top), int(m_rect.right - m_rect.left),
                       int(m_rect.bottom - m_rect.top)};
    SDL_RenderCopy(m_renderer, m_texture, nullptr, &dst);
    // Called between the copy and the present, so whatever it renders lies over the picture and
    // appears in the same frame.
    OnDrawn();
    SDL_RenderPresent(m_renderer);
}

// Can be called at any time and more than once: each resource is tested and its pointer cleared.
// The texture goes before the renderer that owns it.
void cMediaWindowVideo::Close()
{
    if (m_texture)
    {
        if (m_locked)
            SDL_UnlockTexture(m_texture);
        SDL_DestroyTexture(m_texture);
    }
    m_texture = nullptr;
    m_locked = false;
    if (m_renderer)
    {
        SDL_DestroyRenderer(m_renderer);
        m_renderer = nullptr;
        // Destroying the renderer takes its GL context with it, so the saved one is made current
        // again, or none if there was none.
        if (m_savedGLContext && m_savedGLWindow)
            SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_savedGLWindow), static_cast<SDL_GLContext>(m_savedGLContext));
        else
            SDL_GL_MakeCurrent(nullptr, nullptr);
    }
    m_savedGLWindow = nullptr;
    m_savedGLContext = nullptr;
}

// --- OpenAL sound output ------------------------------------------------------------------------

cMediaOpenALAudio::cMediaOpenALAudio(ALCdevice_struct* device, const int* attributes)
    : m_device(device), m_ownDevice(false), m_context(nullptr), m_savedContext(nullptr), m_source(0), m_buffers{},
      m_bufferFrames{}, m_free{}, m_freeCount(0), m_queuedFrames(0), m_playedFrames(0), m_started(false),
      m_open(false)
{
    // Key and value pairs, ended by a zero key.
    for (; attributes && attributes[0]; attributes += 2)
    {
        // The list is copied, so the caller's array need not outlive the constructor.
        m_attributes.push_back(attributes[0]);
        m_attributes.push_back(attributes[1]);
    }
    // Puts back the ending zero the loop stopped at. A list that stays empty is passed to
    // alcCreateContext as null.
    if (!m_attributes.empty())
        m_attributes.push_back(0);
}

cMediaOpenALAudio::~cMediaOpenALAudio()
{
    Close();
}

int cMediaOpenALAudio::Open()
{
    Close();
    // Without a device from the caller the default one is opened, and m_ownDevice records that
    // Close has to close it.
    if (!m_device)
    {
        m_device = alcOpenDevice(nullptr);
        m_ownDevice = m_device != nullptr;
    }
    if (!m_device)
        return 0;
    // alcGetThreadContext and alcSetThreadContext belong to this extension, so without it the
    // output cannot open.
    if (!alcIsExtensionPresent(m_device, "ALC_EXT_thread_local_context"))
    {
        Close();
        return 0;
    }
    // A context of our own, bound to this thread only: whatever the game made current stays so.
    m_savedContext = alcGetThreadContext();
    m_context = alcCreateContext(m_device, m_attributes.empty() ? nullptr : m_attributes.data());
    if (!m_context || !alcSetThreadContext(m_context))
    {
        Close();
        return 0;
    }
    // Set before the source and buffers are made, so that a failure below lets Close release
    // whatever exists. Close needs the context current for that, which it is from here on.
    m_open = true;
    alGetError();
    alGenSources(1, &m_source);
    alGenBuffers(MEDIA_AUDIO_BUFFERS, m_buffers);
    if (alGetError() != AL_NO_ERROR)
    {
        Close();
        return 0;
    }
    // Fixed at the listener's own position, the source is not affected by where the listener
    // stands.
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(m_source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    // m_free is a stack of buffer indexes, and its first m_freeCount entries are the buffers not
    // queued on the source.
    m_freeCount = MEDIA_AUDIO_BUFFERS;
    for (int i = 0; i < MEDIA_AUDIO_BUFFERS; ++i)
        m_free[i] = i;
    return 1;
}

int cMediaOpenALAudio::Room()
{
    // Counted in whole buffers: a short Write still uses up a full buffer, so the room can shrink
    // by more than the frames written.
    return m_open ? m_freeCount * MEDIA_AUDIO_BUFFER_FRAMES : 0;
}

// Splits the frames over free buffers and queues them. Frames beyond the free buffers are dropped
// without a report, so callers ask Room first.
void cMediaOpenALAudio::Write(const int16_t* frames, int count)
{
    while (m_open && count > 0 && m_freeCount > 0)
    {
        const int index = m_free[--m_freeCount];
        const int n = std::min(count, MEDIA_AUDIO_BUFFER_FRAMES);
        // A frame is two 16-bit samples, hence 4 bytes in the size here and a step of 2 samples in
        // the pointer below.
        alBufferData(m_buffers[index], AL_FORMAT_STEREO16, frames, n * 4, MEDIA_AUDIO_RATE);
        alSourceQueueBuffers(m_source, 1, &m_buffers[index]);
        // The length is remembered per buffer, since the last one may be short and Update must
        // subtract exactly what was added.
        m_bufferFrames[index] = n;
        m_queuedFrames += n;
        frames += size_t(n) * 2;
        count -= n;
    }
}

void cMediaOpenALAudio::Start()
{
    if (!m_open)
        return;
    // Remembered even when nothing is queued yet: Update then starts the source once sound
    // arrives.
    m_started = true;
    if (m_queuedFrames > 0)
        alSourcePlay(m_source);
}

// Has to be called regularly: it is what returns played buffers to the free stack, without which
// Room drops to 0.
void cMediaOpenALAudio::Update()
{
    if (!m_open)
        return;
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0)
    {
        // OpenAL returns the buffer's name, so the search finds the index that holds its frame
        // count. The frames move from queued to played.
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_source, 1, &buffer);
        for (int i = 0; i < MEDIA_AUDIO_BUFFERS; ++i)
            if (m_buffers[i] == buffer)
            {
                m_queuedFrames -= m_bufferFrames[i];
                m_playedFrames += m_bufferFrames[i];
                m_free[m_freeCount++] = i;
                break;
            }
    }
    // A source that has played its whole queue stops and does not resume by itself when buffers
    // are added.
    if (m_started && m_queuedFrames > 0)
    {
        ALint state = 0;
        alGetSourcei(m_source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING)
            alSourcePlay(m_source); // ran dry and got more
    }
}

int cMediaOpenALAudio::Queued()
{
    return m_open ? m_queuedFrames : 0;
}

double cMediaOpenALAudio::PlayedSeconds()
{
    if (!m_open)
        return double(m_playedFrames) / MEDIA_AUDIO_RATE;
    // The offset counts from the start of the buffers still queued, and m_playedFrames covers
    // those already taken off. With 3000 frames taken off and an offset of 500, 3500 frames have
    // played.
    ALint offset = 0;
    alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    return double(m_playedFrames + offset) / MEDIA_AUDIO_RATE;
}

// Releases in reverse order of Open: source and buffers, context, then the device. It also serves
// as the clean-up for an Open that failed halfway.
void cMediaOpenALAudio::Close()
{
    if (m_open)
    {
        alSourceStop(m_source);
        // Detaches the queue from the source, because OpenAL refuses to delete buffers that are
        // still attached.
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteSources(1, &m_source);
        alDeleteBuffers(MEDIA_AUDIO_BUFFERS, m_buffers);
        m_source = 0;
        m_open = false;
    }
    if (m_context)
    {
        // The thread goes back to its earlier context first, so that the one being destroyed is no
        // longer current.
        alcSetThreadContext(m_savedContext);
        alcDestroyContext(m_context);
        m_context = nullptr;
    }
    m_savedContext = nullptr;
    // A device passed in by the caller stays open and is kept for a later Open.
    if (m_ownDevice && m_device)
    {
        alcCloseDevice(m_device);
        m_device = nullptr;
    }
    m_ownDevice = false;
    m_freeCount = 0;
    m_queuedFrames = 0;
    m_started = false;
}

// --- The player ---------------------------------------------------------------------------------

namespace
{
constexpr int kIoBufferSize = 32768;
// Sound decoded ahead of what the output takes, at most (frames).
constexpr size_t kMaxPendingFrames = size_t(MEDIA_AUDIO_RATE) * 4;
// Video packets read ahead while the first sound is gathered.
constexpr size_t kMaxQueuedPackets = 64;
// Audio input the resampler is given at all: outside this, the movie plays silent.
constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 384000;
constexpr int kMaxChannels = 16;

// Adapts a media source to libavformat, which expects AVERROR_EOF rather than 0 at the end of the
// data.
int ReadPacketCallback(void* opaque, uint8_t* buffer, int size)
{
    const int got = static_cast<cMediaSource*>(opaque)->Read(buffer, size);
    if (got < 0)
        return AVERROR(EIO);
    return got == 0 ? AVERROR_EOF : got;
}

int64_t SeekCallback(void* opaque, int64_t offset, int whence)
{
    cMediaSource* source = static_cast<cMediaSource*>(opaque);
    // This is a question about the length, not a seek, so the position must not move.
    if (whence & AVSEEK_SIZE)
        return source->Size();
    // The force flag is only a hint and would otherwise make the origin test below fail.
    whence &= ~AVSEEK_FORCE;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return -1;
    return source->Seek(offset, whence);
}

std::string AvText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    av_strerror(code, text, sizeof text);
    return text;
}

// Everything one play owns; the destructor frees it on every way out.
struct tPlayer
{
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    bool formatOpen = false;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* audioFrame = nullptr;
    std::deque<AVPacket*> videoPackets;
    int videoStream = -1;
    int audioStream = -1;
    int width = 0;
    int height = 0;

    // Reading state.
    bool readEnded = false;
    bool videoEnded = false;
    bool audioEnded = false;
    int failedInRow = 0;
    bool damaged = false;

    // Sound waiting for the output: interleaved stereo.
    std::vector<int16_t> pending;
    size_t pendingStart = 0; // frames already given away at the front
    int64_t audioFramesOut = 0;
    std::vector<int16_t> convertBuffer;

    // Each FFmpeg free function used here accepts null, so a player whose opening stopped partway
    // is released the same way. The container is closed before the I/O context it reads through.
    ~tPlayer()
    {
        for (AVPacket* p : videoPackets)
            av_packet_free(&p);
        av_packet_free(&packet);
        av_frame_free(&frame);
        av_frame_free(&audioFrame);
        sws_freeContext(scaler);
        swr_free(&resampler);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        // An opened container needs the closing call; one that was only allocated is just freed.
        if (formatOpen)
            avformat_close_input(&format);
        else
            avformat_free_context(format);
        if (io)
        {
            // The buffer is freed through the context, not through the pointer first allocated,
            // because libavformat may have replaced it. avio_context_free leaves the buffer alone.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // pending holds two samples per frame, while pendingStart is counted in frames.
    size_t PendingFrames() const { return pending.size() / 2 - pendingStart; }
};

// Finds and opens the decoder of a stream. The context is stored in out before the steps that can
// fail, so after an error the caller still has to free it.
int OpenDecoder(AVStream* stream, AVCodecContext** out)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return AVERROR_DECODER_NOT_FOUND;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c)
        return AVERROR(ENOMEM);
    *out = c;
    int r = avcodec_parameters_to_context(c, stream->codecpar);
    if (r < 0)
        return r;
    // One thread keeps the pictures and the tests deterministic.
    c->thread_count = 1;
    // Limits the picture area inside the decoder too, since a stream can announce a new size after
    // the header was checked.
    c->max_pixels = int64_t(MEDIA_MAX_FRAME_SIDE) * MEDIA_MAX_FRAME_SIDE;
    c->pkt_timebase = stream->time_base;
    return avcodec_open2(c, codec, nullptr);
}

// Opens the container and the streams; an error text when the movie cannot play.
std::string OpenMovie(tPlayer& p, cMediaSource& source)
{
    // A damaged movie would fill standard error with the decoders' complaints; the player
    // reports why a movie did not play in one log line of its own.
    av_log_set_level(AV_LOG_QUIET);
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer)
        return "out of memory";
    p.io = avio_alloc_context(buffer, kIoBufferSize, 0, &source, ReadPacketCallback, nullptr, SeekCallback);
    if (!p.io)
    {
        // Nothing has taken the buffer over yet, so it is freed here; from the next step on the
        // player's destructor does it.
        av_free(buffer);
        return "out of memory";
    }
    p.format = avformat_alloc_context();
    if (!p.format)
        return "out of memory";
    p.format->pb = p.io;
    // Tells libavformat that the I/O context is ours, so closing the container does not close it.
    p.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Bounded probing: a hostile header must not make the search read or decode for long.
    p.format->probesize = 1 << 20;
    p.format->max_analyze_duration = 5 * int64_t(AV_TIME_BASE);
    p.format->max_streams = 16;
    int r = avformat_open_input(&p.format, nullptr, nullptr, nullptr);
    if (r < 0)
    {
        // avformat_open_input frees the context when it fails, and clearing the pointer keeps the
        // destructor from freeing it again.
        p.format = nullptr; // freed by the failed open
        return "not a movie (" + AvText(r) + ")";
    }
    p.formatOpen = true;
    // The header's sizes are checked before the stream search decodes anything.
    for (unsigned i = 0; i < p.format->nb_streams; ++i)
    {
        AVCodecParameters* par = p.format->streams[i]->codecpar;
        // A size of 0 passes here, because the stream search may still find the real one; it is
        // refused after the search.
        if (par->codec_type == AVMEDIA_TYPE_VIDEO &&
            (par->width > MEDIA_MAX_FRAME_SIDE || par->height > MEDIA_MAX_FRAME_SIDE || par->width < 0 ||
             par->height < 0))
            return "refused frame size " + std::to_string(par->width) + "x" + std::to_string(par->height);
    }
    // The search opens decoders of its own, so each stream gets the same thread and size limits as
    // OpenDecoder sets.
    std::vector<AVDictionary*> options(p.format->nb_streams, nullptr);
    for (AVDictionary*& d : options)
    {
        av_dict_set(&d, "threads", "1", 0);
        av_dict_set_int(&d, "max_pixels", int64_t(MEDIA_MAX_FRAME_SIDE) * MEDIA_MAX_FRAME_SIDE, 0);
    }
    r = avformat_find_stream_info(p.format, options.empty() ? nullptr : options.data());
    // The search leaves unused options in the dictionaries, and they belong to the caller.
    for (AVDictionary*& d : options)
        av_dict_free(&d);
    if (r < 0)
        return "no stream information (" + AvText(r) + ")";

    p.videoStream = av_find_best_stream(p.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (p.videoStream < 0)
        return "no video stream";
    AVStream* vs = p.format->streams[p.videoStream];
    p.width = vs->codecpar->width;
    p.height = vs->codecpar->height;
    if (p.width <= 0 || p.height <= 0 || p.width > MEDIA_MAX_FRAME_SIDE || p.height > MEDIA_MAX_FRAME_SIDE)
        return "refused frame size " + std::to_string(p.width) + "x" + std::to_string(p.height);
    r = OpenDecoder(vs, &p.video);
    if (r < 0)
        return "no video decoder (" + AvText(r) + ")";

    // Sound is optional: anything wrong with it leaves the movie silent.
    p.audioStream = av_find_best_stream(p.format, AVMEDIA_TYPE_AUDIO, -1, p.videoStream, nullptr, 0);
    if (p.audioStream >= 0)
    {
        AVStream* as = p.format->streams[p.audioStream];
        const AVCodecParameters* par = as->codecpar;
        // The cheap range checks come first, so a decoder is opened only for a rate and channel
        // count the resampler accepts.
        bool usable = par->sample_rate >= kMinSampleRate && par->sample_rate <= kMaxSampleRate &&
                      par->ch_layout.nb_channels >= 1 && par->ch_layout.nb_channels <= kMaxChannels &&
                      OpenDecoder(as, &p.audio) >= 0;
        if (usable)
        {
            AVChannelLayout in{};
            // Some streams give only a channel count without an order; the default layout for that
            // count then stands in.
            if (p.audio->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                av_channel_layout_default(&in, p.audio->ch_layout.nb_channels);
            else
                av_channel_layout_copy(&in, &p.audio->ch_layout);
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            // The rate is checked again because opening the decoder may have changed it.
            usable = p.audio->sample_rate >= kMinSampleRate && p.audio->sample_rate <= kMaxSampleRate &&
                     swr_alloc_set_opts2(&p.resampler, &stereo, AV_SAMPLE_FMT_S16, MEDIA_AUDIO_RATE, &in,
                                         p.audio->sample_fmt, p.audio->sample_rate, 0, nullptr) >= 0 &&
                     swr_init(p.resampler) >= 0;
            av_channel_layout_uninit(&in);
        }
        if (!usable)
        {
            // Puts the player in the same state as a movie without sound; later code tests p.audio
            // and audioStream.
            swr_free(&p.resampler);
            avcodec_free_context(&p.audio);
            p.audioStream = -1;
        }
    }
    // Nothing else is read.
    for (unsigned i = 0; i < p.format->nb_streams; ++i)
        if (int(i) != p.videoStream && int(i) != p.audioStream)
            p.format->streams[i]->discard = AVDISCARD_ALL;

    p.packet = av_packet_alloc();
    p.frame = av_frame_alloc();
    p.audioFrame = av_frame_alloc();
    if (!p.packet || !p.frame || !p.audioFrame)
        return "out of memory";
    return "";
}

// Converts the decoded sound frame into the pending stereo samples.
void TakeAudioFrame(tPlayer& p)
{
    AVFrame* f = p.audioFrame;
    if (f->nb_samples <= 0 || f->sample_rate != p.audio->sample_rate || f->format != p.audio->sample_fmt ||
        f->ch_layout.nb_channels != p.audio->ch_layout.nb_channels)
        return; // a frame the resampler was not set up for
    // An upper limit that includes what the resampler still holds from earlier frames. The real
    // count comes from swr_convert and may be smaller.
    const int room = swr_get_out_samples(p.resampler, f->nb_samples);
    if (room <= 0 || room > MEDIA_AUDIO_RATE * 4)
        return;
    p.convertBuffer.resize(size_t(room) * 2);
    uint8_t* out = reinterpret_cast<uint8_t*>(p.convertBuffer.data());
    const int got = swr_convert(p.resampler, &out, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    if (got <= 0)
        return;
    // Compact what was given away before growing.
    if (p.pendingStart > 0 && p.pendingStart * 2 >= p.pending.size() / 2)
    {
        // Runs only once at least half of the stored frames are used up, so few samples are moved.
        // With 1000 frames stored and 500 given away, the 500 left move to the front.
        p.pending.erase(p.pending.begin(), p.pending.begin() + std::ptrdiff_t(p.pendingStart * 2));
        p.pendingStart = 0;
    }
    p.pending.insert(p.pending.end(), p.convertBuffer.begin(), p.convertBuffer.begin() + std::ptrdiff_t(got) * 2);
    // Sound nobody plays in time is dropped from the front.
    if (p.PendingFrames() > kMaxPendingFrames)
        p.pendingStart += p.PendingFrames() - kMaxPendingFrames;
}

// Feeds one packet to the sound decoder and takes every frame it yields. A null packet starts
// draining, after which the decoder reports its end and audioEnded stops further calls.
void DecodeAudioPacket(tPlayer& p, const AVPacket* packet)
{
    if (!p.audio || p.audioEnded)
        return;
    // A failed drain request still goes on to the loop, which collects what is left or sees the
    // end.
    if (avcodec_send_packet(p.audio, packet) < 0 && packet)
        return; // a damaged sound packet is skipped
    for (;;)
    {
        const int r = avcodec_receive_frame(p.audio, p.audioFrame);
        if (r == AVERROR_EOF)
        {
            p.audioEnded = true;
            return;
        }
        if (r < 0)
            return;
        TakeAudioFrame(p);
        av_frame_unref(p.audioFrame);
    }
}

// Reads one packet: video packets go to the read-ahead queue, sound is decoded at once.
// false at the end of the file or on a read error.
bool ReadOnePacket(tPlayer& p)
{
    // The end is final: a read error is treated like the end of the file, and no further read is
    // tried.
    if (p.readEnded)
        return false;
    const int r = av_read_frame(p.format, p.packet);
    if (r < 0)
    {
        p.readEnded = true;
        DecodeAudioPacket(p, nullptr); // the sound decoder gives what it holds
        return false;
    }
    if (p.packet->stream_index == p.videoStream)
    {
        AVPacket* copy = av_packet_alloc();
        if (copy)
        {
            // Moves the data and leaves p.packet blank, so the unref below releases only what was
            // not queued.
            av_packet_move_ref(copy, p.packet);
            p.videoPackets.push_back(copy);
        }
    }
    else if (p.packet->stream_index == p.audioStream)
        DecodeAudioPacket(p, p.packet);
    av_packet_unref(p.packet);
    return true;
}

// The next decoded picture into p.frame; false when the video is over (or damaged).
bool DecodeNextPicture(tPlayer& p)
{
    for (;;)
    {
        // Tested on each pass, because the error paths below loop back here after setting these
        // flags.
        if (p.videoEnded || p.damaged)
            return false;
        const int r = avcodec_receive_frame(p.video, p.frame);
        if (r == 0)
        {
            // A picture of another size is released, which resets its width to 0. OpenMovie
            // accepts only sizes above 0, so the caller's size test surely fails and counts it as
            // skipped.
            if (p.frame->width != p.width || p.frame->height != p.height || p.frame->format < 0)
            {
                av_frame_unref(p.frame);
                return true; // the caller counts it as skipped
            }
            p.failedInRow = 0;
            return true;
        }
        if (r == AVERROR_EOF)
        {
            p.videoEnded = true;
            return false;
        }
        if (r != AVERROR(EAGAIN))
        {
            // Only failures in a row count, since a good picture sets the counter back to 0. A few
            // damaged packets therefore do not end the movie.
            if (++p.failedInRow >= MEDIA_MAX_FAILED_PACKETS)
                p.damaged = true;
            continue;
        }
        // The decoder wants input.
        while (p.videoPackets.empty() && ReadOnePacket(p))
        {
        }
        if (p.videoPackets.empty())
        {
            // Reached only when reading has ended. The next receive calls give the pictures the
            // decoder held back for reordering, then AVERROR_EOF.
            avcodec_send_packet(p.video, nullptr); // drain what the decoder holds
            continue;
        }
        AVPacket* packet = p.videoPackets.front();
        p.videoPackets.pop_front();
        const int s = avcodec_send_packet(p.video, packet);
        av_packet_free(&packet);
        if (s < 0 && s != AVERROR(EAGAIN) && s != AVERROR_EOF && ++p.failedInRow >= MEDIA_MAX_FAILED_PACKETS)
            p.damaged = true;
    }
}

// Stretches the picture onto the output.
bool ShowPicture(tPlayer& p, cMediaVideoOut& video, int outWidth, int outHeight)
{
    // The scaler is kept in the player and reused as long as the sizes and the format stay the
    // same.
    AVFrame* f = p.frame;
    p.scaler = sws_getCachedContext(p.scaler, f->width, f->height, AVPixelFormat(f->format), outWidth, outHeight,
                                    AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!p.scaler)
        return false;
    uint8_t* pixels = nullptr;
    int pitch = 0;
    // Locked only once the scaler exists, so a lock is always followed by Present, which releases
    // it.
    if (!video.Lock(&pixels, &pitch))
        return false;
    // The output is one packed plane with four bytes per pixel, so the other three planes stay
    // empty.
    uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
    int pitches[4] = {pitch, 0, 0, 0};
    sws_scale(p.scaler, f->data, f->linesize, 0, f->height, planes, pitches);
    video.Present();
    return true;
}

// Gives the output whole buffers of sound (the rest too once the sound is over).
void FeedAudio(tPlayer& p, cMediaAudioOut* audio, bool started)
{
    if (!audio || !started)
        return;
    // Once no more sound can arrive, the last short piece may go out too.
    const bool finished = p.audioEnded || p.readEnded;
    for (;;)
    {
        const size_t have = p.PendingFrames();
        const int room = audio->Room();
        if (have == 0 || room <= 0)
            break;
        size_t count = std::min<size_t>(have, size_t(std::min(room, MEDIA_AUDIO_BUFFER_FRAMES)));
        // A part-filled buffer would take up a whole slot of the output for little sound, so the
        // rest waits for more.
        if (count < size_t(MEDIA_AUDIO_BUFFER_FRAMES) && !finished)
            break;
        // The count is no larger than Room, so Write takes all of it and pendingStart can advance
        // by the same amount.
        audio->Write(p.pending.data() + p.pendingStart * 2, int(count));
        p.pendingStart += count;
        p.audioFramesOut += int64_t(count);
    }
    if (p.PendingFrames() == 0)
    {
        p.pending.clear();
        p.pendingStart = 0;
    }
}

// Takes at most one message of the window; the reason the movie ends, or MEDIA_END_NONE.
eMediaEnd TakeMessage(HWND window)
{
    // Without a window no message is taken, and the movie runs to its end.
    if (!window)
        return MEDIA_END_NONE;
    MSG msg;
    if (!PeekMessageA(&msg, window, 0, 0, PM_REMOVE))
        return MEDIA_END_NONE;
    switch (msg.message)
    {
    case WM_QUIT:
        PostQuitMessage(int(msg.wParam)); // the message loop still has to see it
        return MEDIA_END_CLOSE;
    case WM_KEYUP:
    // The message is removed and not dispatched, so the window procedure does not see the release
    // that ended the movie.
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        return MEDIA_END_INPUT;
    default:
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        // A close request is still dispatched to the window before it ends the movie.
        return msg.message == WM_CLOSE ? MEDIA_END_CLOSE : MEDIA_END_NONE;
    }
}

// Milliseconds of the picture's presentation time after the first picture's, kept between the
// previous picture's time and one second after it.
double PictureTime(const tPlayer& p, int64_t pts, int64_t firstPts, double previous, double step, bool first)
{
    // The first picture defines time 0, whatever its own timestamp is.
    if (first)
        return 0.0;
    const AVRational tb = p.format->streams[p.videoStream]->time_base;
    // Used when a timestamp is missing: the picture follows the previous one by one frame length.
    double ms = previous + step;
    // Timestamps count in units of the time base. With a base of 1/15 and a picture 3 units after
    // the first, the result is 3 * 1000 / 15 = 200 ms.
    if (pts != AV_NOPTS_VALUE && firstPts != AV_NOPTS_VALUE && tb.den > 0 && tb.num > 0)
        ms = (double(pts) - double(firstPts)) * double(tb.num) * 1000.0 / double(tb.den);
    // Time never runs backwards: an earlier timestamp becomes the previous time, while a NaN or
    // positive infinity becomes one step after it.
    if (!std::isfinite(ms) || ms < previous)
        ms = ms < previous ? previous : previous + step;
    // A jump in the timestamps cannot hold a picture for longer than a second.
    return std::min(ms, previous + 1000.0);
}
} // namespace

// Runs the whole movie on the calling thread and returns when it has ended. A null audio plays it
// silent; a pace of 0 shows the pictures without waiting for their times.
tMediaResult PlayMedia(cMediaSource& source, cMediaVideoOut& video, cMediaAudioOut* audio, int outWidth,
                       int outHeight, HWND window, int pace)
{
    tMediaResult result;
    if (outWidth <= 0 || outHeight <= 0 || outWidth > 8192 || outHeight > 8192)
    {
        result.m_error = "refused rectangle " + std::to_string(outWidth) + "x" + std::to_string(outHeight);
        return result;
    }
    tPlayer p;
    result.m_error = OpenMovie(p, source);
    // Filled in even when opening failed, so the result can name the size that was refused.
    result.m_width = p.width;
    result.m_height = p.height;
    if (!result.m_error.empty())
        return result;

    // The first picture, before anything is shown.
    bool havePicture = false;
    // Pictures of the wrong size are counted and passed over until one fits. The window is not
    // touched until then, so a file that cannot play leaves it as it was.
    while (DecodeNextPicture(p))
    {
        if (p.frame->width == p.width && p.frame->height == p.height && p.frame->format >= 0)
        {
            havePicture = true;
            break;
        }
        ++result.m_framesSkipped;
    }
    if (!havePicture)
    {
        result.m_error = p.damaged ? "decoding failed" : "no picture decoded";
        return result;
    }
    if (!video.Open(outWidth, outHeight))
    {
        result.m_error = "no video output";
        return result;
    }
    // The output is opened only if the movie has a usable sound decoder. From here on, sound
    // stands for an open output.
    const bool sound = audio && p.audio && audio->Open();
    if (!sound)
    {
        // Nothing would take it: the sound is not decoded at all.
        avcodec_free_context(&p.audio);
        // No packet matches stream -1, so sound packets are read and thrown away.
        p.audioStream = -1;
        p.pending.clear();
        p.pendingStart = 0;
    }
    // The first fifth of a second of sound is queued before the first picture shows.
    if (sound)
        while (p.PendingFrames() < size_t(MEDIA_AUDIO_PREFILL_FRAMES) && p.videoPackets.size() < kMaxQueuedPackets &&
               ReadOnePacket(p))
        {
        }

    const AVStream* vs = p.format->streams[p.videoStream];
    AVRational rate = vs->avg_frame_rate.num > 0 && vs->avg_frame_rate.den > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
    // 30000/1001 pictures per second give a step of about 33.4 ms. Without a usable rate the step
    // is 40 ms, which is 25 pictures per second.
    double step = rate.num > 0 && rate.den > 0 ? 1000.0 * rate.den / rate.num : 40.0;
    if (!std::isfinite(step) || step < 1.0 || step > 1000.0)
        step = 40.0;

    FeedAudio(p, sound ? audio : nullptr, true);
    if (sound)
        audio->Start();
    const uint32_t start = GetTickCount();
    int64_t firstPts = AV_NOPTS_VALUE;
    double previous = 0.0;
    bool first = true;
    eMediaEnd end = MEDIA_END_NONE;
    uint32_t endTick = 0;

    // Waits until the movie clock reaches ms, listening to the window and feeding the sound.
    auto waitUntil = [&](double ms) -> bool
    {
        for (;;)
        {
            // Runs before any return, so even an unpaced movie reacts to one message per picture.
            const eMediaEnd taken = TakeMessage(window);
            if (taken != MEDIA_END_NONE)
            {
                // Sets the enclosing function's result, so a false return always comes with the
                // reason and the moment it happened.
                end = taken;
                endTick = GetTickCount();
                return false;
            }
            if (sound)
            {
                // The sound is read ahead of the pictures, so that the output never runs dry.
                while (p.PendingFrames() < size_t(2 * MEDIA_AUDIO_PREFILL_FRAMES) &&
                       p.videoPackets.size() < kMaxQueuedPackets && ReadOnePacket(p))
                {
                }
                FeedAudio(p, audio, true);
                // Follows the feeding, so a source that ran dry is restarted with the new buffers
                // already queued.
                audio->Update();
            }
            if (!pace)
                return true;
            // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to
            // 0x10 gives 32 ms.
            const double now = double(uint32_t(GetTickCount() - start));
            if (now >= ms)
                return true;
            // Sleeps at most 10 ms at a time, so messages and sound are served during a long wait:
            // 25 ms left gives 10, and 0.4 ms left gives 1.
            SDL_Delay(uint32_t(std::clamp(ms - now, 1.0, 10.0)));
        }
    };

    bool shown = true;
    // The first pass uses the picture decoded before the outputs were opened, so the decoding call
    // stands at the end.
    do
    {
        AVFrame* f = p.frame;
        if (f->width == p.width && f->height == p.height && f->format >= 0)
        {
            const int64_t pts = f->best_effort_timestamp;
            // May be AV_NOPTS_VALUE; PictureTime then spaces all pictures by the step.
            if (first)
                firstPts = pts;
            const double ms = PictureTime(p, pts, firstPts, previous, step, first);
            first = false;
            previous = ms;
            if (!waitUntil(ms))
                break;
            shown = ShowPicture(p, video, outWidth, outHeight);
            if (shown)
                ++result.m_framesShown;
            av_frame_unref(f);
            if (!shown)
                break;
        }
        else
            ++result.m_framesSkipped;
    } while (DecodeNextPicture(p));

    // Still unset means no message ended the movie.
    if (end == MEDIA_END_NONE)
    {
        end = p.damaged ? MEDIA_END_DAMAGED : MEDIA_END_FINISHED;
        // The last picture keeps its time on screen, and what was queued of the sound plays out,
        // within two seconds.
        if (shown && pace)
        {
            // The last picture has no successor to end it, so it is held for one frame length.
            const double last = previous + step;
            const double limit = double(uint32_t(GetTickCount() - start)) + 2000.0;
            for (;;)
            {
                const double now = double(uint32_t(GetTickCount() - start));
                const bool soundDone = !sound || (p.PendingFrames() == 0 && audio->Queued() == 0);
                // Waits in slices of 10 ms, as waitUntil also feeds the sound and frees played
                // buffers. A key or a close during this time replaces the finished or damaged
                // reason set above.
                if ((now >= last && soundDone) || now >= limit || !waitUntil(std::min(now + 10.0, limit)))
                    break;
            }
        }
    }
    result.m_end = end;
    // The tick at which the ending message was taken, or the present one when the movie ran out by
    // itself.
    result.m_endTick = endTick ? endTick : GetTickCount();
    result.m_audioFrames = p.audioFramesOut;
    if (sound)
        audio->Close();
    video.Close();
    return result;
}
