/*
 * Plays a disk file's pictures and sound on a worker thread, giving each due picture to a sample
 * callback and the sound to OpenAL. RenderFile must succeed first: it opens the file once without
 * decoders, notes size, pins and length, and closes it again. Run then starts a thread that
 * reopens the file by path, so Stop and SetPositions work by joining that thread and, for a seek
 * while running, starting a new one at the new position. Pictures are paced by the tick clock in
 * ClockPosition. The calling thread steers the worker through shared members such as m_quit,
 * m_volume and m_callback, while decoding state stays in the worker's own tWorker.
 */
#include "platform/MediaGraph.h"

#include "platform/Media.h"
#include "platform/Path.h"
#include "platform/Time.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

namespace
{
constexpr int kGraphIoBuffer = 32768;
// A sound stream outside these rate and channel limits counts as absent, so a file with pictures
// still plays, silently.
constexpr int kGraphMinRate = 1000;
constexpr int kGraphMaxRate = 384000;
constexpr int kGraphMaxChannels = 16;
// Sound decoded ahead of the output (frames at MEDIA_AUDIO_RATE): enough to ride over a picture
// decode, bounded so a file with sound far ahead of its pictures cannot pile up memory.
constexpr size_t kGraphAudioAhead = MEDIA_AUDIO_RATE;
// Four seconds, 176,400 frames. Looking for the next picture also decodes the sound packets met on
// the way, whatever kGraphAudioAhead says, so this second limit is what bounds the buffer.
constexpr size_t kGraphMaxPendingAudio = size_t(MEDIA_AUDIO_RATE) * 4;
constexpr size_t kGraphMaxQueuedPackets = 256;
// The unit of every position and picture time here: one second is 10,000,000 and one millisecond
// 10,000.
constexpr AVRational kGraphHundredNs = {1, 10000000};
// A picture this far before the start of a seek is skipped rather than shown.
constexpr int64_t kGraphSeekSlack = 400000;

int GraphReadPacket(void* opaque, uint8_t* buffer, int size)
{
    // opaque is the source pointer given to avio_alloc_context, so the source must outlive the
    // AVIOContext. FFmpeg expects AVERROR_EOF at the end rather than a count of 0.
    const int got = static_cast<cMediaSource*>(opaque)->Read(buffer, size);
    if (got < 0)
        return AVERROR(EIO);
    return got == 0 ? AVERROR_EOF : got;
}

int64_t GraphSeekPacket(void* opaque, int64_t offset, int whence)
{
    cMediaSource* source = static_cast<cMediaSource*>(opaque);
    // AVSEEK_SIZE asks for the size and moves nothing. AVSEEK_FORCE is a mere flag, removed so
    // that the rest can be compared with the three plain origins.
    if (whence & AVSEEK_SIZE)
        return source->Size();
    whence &= ~AVSEEK_FORCE;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return -1;
    return source->Seek(offset, whence);
}

// The OpenAL output with a gain the worker sets.
class cGraphAudio : public cMediaOpenALAudio
{
public:
    void SetGain(float gain)
    {
        // Without an open output there is no source to set, so the call does nothing.
        if (m_open)
            alSourcef(m_source, AL_GAIN, gain);
    }
};

float GraphGainOf(long volume)
{
    // The volume is in hundredths of a decibel: 0 gives 1.0, -600 about 0.5 and -2000 gives 0.1.
    // The lowest value, -10000, is made true silence instead of 0.00001.
    return volume <= -10000 ? 0.0f : float(std::pow(10.0, double(volume) / 2000.0));
}
} // namespace

// Everything one play of the worker owns; freed on every way out.
struct cMediaGraph::tWorker
{
    std::unique_ptr<cMediaSource> source;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    // Tells the destructor whether the context was opened or merely allocated, as FFmpeg releases
    // the two differently.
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
    int64_t startTime = 0; // the file's first time, 100 ns
    // Three separate ends: the demuxer has no more packets, the picture decoder is drained or gave
    // up, the sound decoder is drained. Packets and decoded data may remain after the first.
    bool readEnded = false;
    bool videoEnded = false;
    bool audioEnded = false;
    // Counts failed send and receive calls of the picture decoder together; a good picture sets it
    // back to 0.
    int failedInRow = 0;
    std::vector<int16_t> pending; // interleaved stereo
    // Counted in frames, not samples, so the first unplayed sample is pending[pendingStart * 2].
    size_t pendingStart = 0;
    std::vector<int16_t> convert;
    std::vector<uint8_t> packed;
    std::vector<uint8_t> flipped;
    // Time of the last decoded picture, which TimeOf gives to a frame that has no timestamp.
    int64_t lastTime = 0;

    ~tWorker()
    {
        // The order matters: the format context may still use io while it closes, so io goes after
        // it. The source is a member and is destroyed after this body, when no callback can reach
        // it any more. Pointers still null after a failed Open are accepted by these calls.
        for (AVPacket* p : videoPackets)
            av_packet_free(&p);
        av_packet_free(&packet);
        av_frame_free(&frame);
        av_frame_free(&audioFrame);
        sws_freeContext(scaler);
        swr_free(&resampler);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (formatOpen)
            avformat_close_input(&format);
        else
            avformat_free_context(format);
        if (io)
        {
            // FFmpeg may have replaced the buffer given at creation, so the one io holds now is
            // freed, and before io itself.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    size_t PendingFrames() const { return pending.size() / 2 - pendingStart; }

    // Opens the container and finds the streams; S_OK or the reason.
    HRESULT Open(const std::string& path, bool decoders)
    {
        source = OpenMediaDiskFile(path.c_str());
        if (!source)
            return MEDIA_E_FILENOTFOUND;
        // The level is process-wide and silences FFmpeg's messages for other users in the process
        // too.
        av_log_set_level(AV_LOG_QUIET);
        uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kGraphIoBuffer));
        if (!buffer)
            return E_OUTOFMEMORY;
        io = avio_alloc_context(buffer, kGraphIoBuffer, 0, source.get(), GraphReadPacket, nullptr,
                                GraphSeekPacket);
        if (!io)
        {
            // The buffer passes to io only on success, so here it still has to be freed by hand.
            av_free(buffer);
            return E_OUTOFMEMORY;
        }
        format = avformat_alloc_context();
        if (!format)
            return E_OUTOFMEMORY;
        // With the custom-I/O flag avformat_close_input leaves pb alone, and the destructor frees
        // it.
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        // Bounds the work done on a file before playing: about 1 MiB or 5 seconds of media are
        // probed, and at most 16 streams are created.
        format->probesize = 1 << 20;
        format->max_analyze_duration = 5 * int64_t(AV_TIME_BASE);
        format->max_streams = 16;
        if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0)
        {
            // A failed avformat_open_input has already freed the context, so the destructor must
            // not see it again.
            format = nullptr;
            return MEDIA_E_INVALIDFILEFORMAT;
        }
        formatOpen = true;
        // The header's picture size is checked before anything decodes or is sized from it.
        for (unsigned i = 0; i < format->nb_streams; ++i)
        {
            const AVCodecParameters* par = format->streams[i]->codecpar;
            // A size of 0 passes here because probing may still fill it in; it is refused after
            // the probe.
            if (par->codec_type == AVMEDIA_TYPE_VIDEO &&
                (par->width > MEDIA_MAX_FRAME_SIDE || par->height > MEDIA_MAX_FRAME_SIDE ||
                 par->width < 0 || par->height < 0))
                return E_INVALIDARG;
        }
        // avformat_find_stream_info wants one dictionary per stream. It opens decoders of its own
        // for probing, so the thread and pixel limits that OpenDecoder sets later have to be given
        // to these as well.
        std::vector<AVDictionary*> options(format->nb_streams, nullptr);
        for (AVDictionary*& d : options)
        {
            av_dict_set(&d, "threads", "1", 0);
            av_dict_set_int(&d, "max_pixels", int64_t(MEDIA_MAX_FRAME_SIDE) * MEDIA_MAX_FRAME_SIDE,
                            0);
        }
        const int r = avformat_find_stream_info(format, options.empty() ? nullptr : options.data());
        // FFmpeg leaves unused options in the dictionaries, so they are freed before the result is
        // looked at.
        for (AVDictionary*& d : options)
            av_dict_free(&d);
        if (r < 0)
            return MEDIA_E_INVALIDFILEFORMAT;
        // Some files do not begin at time 0. A start of 1,400,000 microseconds becomes 14,000,000
        // here, and TimeOf subtracts it so that positions count from 0.
        if (format->start_time != AV_NOPTS_VALUE && format->start_time > 0)
            startTime = av_rescale_q(format->start_time, AV_TIME_BASE_Q, kGraphHundredNs);

        // A missing stream gives a negative error code, not necessarily -1, so later tests ask for
        // < 0 or >= 0.
        videoStream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (videoStream >= 0)
        {
            const AVCodecParameters* par = format->streams[videoStream]->codecpar;
            width = par->width;
            height = par->height;
            // Checked again because probing can change what the header said; the picture buffers
            // are sized from these two values.
            if (width <= 0 || height <= 0 || width > MEDIA_MAX_FRAME_SIDE ||
                height > MEDIA_MAX_FRAME_SIDE)
                return E_INVALIDARG;
            // A picture stream that cannot be decoded refuses the file, whereas unusable sound
            // below is just left out.
            if (decoders && OpenDecoder(format->streams[videoStream], &video) < 0)
                return MEDIA_E_INVALIDFILEFORMAT;
        }
        audioStream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, videoStream, nullptr, 0);
        if (audioStream >= 0)
        {
            const AVCodecParameters* par = format->streams[audioStream]->codecpar;
            bool usable = par->sample_rate >= kGraphMinRate && par->sample_rate <= kGraphMaxRate &&
                          par->ch_layout.nb_channels >= 1 &&
                          par->ch_layout.nb_channels <= kGraphMaxChannels;
            if (usable && decoders)
                usable = OpenAudio();
            if (!usable)
                audioStream = -1;
        }
        if (videoStream < 0 && audioStream < 0)
            return MEDIA_E_INVALIDFILEFORMAT;
        // The demuxer may drop packets of streams nobody plays instead of returning them.
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (int(i) != videoStream && int(i) != audioStream)
                format->streams[i]->discard = AVDISCARD_ALL;
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        audioFrame = av_frame_alloc();
        if (!packet || !frame || !audioFrame)
            return E_OUTOFMEMORY;
        return S_OK;
    }

    // The context is stored in *out before the later steps can fail, so the caller owns it even
    // when an error is returned and must free it.
    static int OpenDecoder(AVStream* stream, AVCodecContext** out)
    {
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec)
            return AVERROR_DECODER_NOT_FOUND;
        AVCodecContext* c = avcodec_alloc_context3(codec);
        if (!c)
            return AVERROR(ENOMEM);
        *out = c;
        const int r = avcodec_parameters_to_context(c, stream->codecpar);
        if (r < 0)
            return r;
        c->thread_count = 1;
        c->max_pixels = int64_t(MEDIA_MAX_FRAME_SIDE) * MEDIA_MAX_FRAME_SIDE;
        // Lets the decoder interpret packet times, which best_effort_timestamp is later derived
        // from.
        c->pkt_timebase = stream->time_base;
        return avcodec_open2(c, codec, nullptr);
    }

    bool OpenAudio()
    {
        // On failure audio is null again, since the rest of the worker takes a non-null audio to
        // mean that sound is decoded.
        if (OpenDecoder(format->streams[audioStream], &audio) < 0)
        {
            avcodec_free_context(&audio);
            return false;
        }
        AVChannelLayout in{};
        // Some streams give only a channel count. The resampler needs a real layout, so the usual
        // one for that count is taken, for example stereo for 2.
        if (audio->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, audio->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&in, &audio->ch_layout);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        const bool ok =
            audio->sample_rate >= kGraphMinRate && audio->sample_rate <= kGraphMaxRate &&
            swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, MEDIA_AUDIO_RATE, &in,
                                audio->sample_fmt, audio->sample_rate, 0, nullptr) >= 0 &&
            swr_init(resampler) >= 0;
        av_channel_layout_uninit(&in);
        if (!ok)
        {
            swr_free(&resampler);
            avcodec_free_context(&audio);
        }
        return ok;
    }

    // The file's length in 100-ns units, 0 when the header does not say.
    int64_t Length() const
    {
        // The container's own length comes first, 12,500,000 microseconds becoming 125,000,000.
        // Without it the longer of the two chosen streams counts, each in its own time base.
        if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            return av_rescale_q(format->duration, AV_TIME_BASE_Q, kGraphHundredNs);
        int64_t longest = 0;
        for (int s : {videoStream, audioStream})
            if (s >= 0 && format->streams[s]->duration != AV_NOPTS_VALUE &&
                format->streams[s]->duration > 0)
                longest =
                    std::max(longest, av_rescale_q(format->streams[s]->duration,
                                                   format->streams[s]->time_base, kGraphHundredNs));
        return longest;
    }

    int64_t TimeOf(int64_t pts, int stream) const
    {
        if (pts == AV_NOPTS_VALUE)
            return lastTime;
        // With a time base of 1/1000 and a startTime of 0, a pts of 2500 becomes 25,000,000, which
        // is 2.5 seconds.
        return av_rescale_q(pts, format->streams[stream]->time_base, kGraphHundredNs) - startTime;
    }

    void TakeAudioFrame(int64_t skipBefore)
    {
        AVFrame* f = audioFrame;
        // The resampler was set up once for the decoder's opening format. A frame of another rate,
        // sample format or channel count would be misread by it, so it is dropped.
        if (f->nb_samples <= 0 || f->sample_rate != audio->sample_rate ||
            f->format != audio->sample_fmt ||
            f->ch_layout.nb_channels != audio->ch_layout.nb_channels)
            return;
        // An upper bound that includes samples the resampler still holds back; the real count is
        // got below. Over four seconds from one frame is refused before anything is sized from it.
        const int room = swr_get_out_samples(resampler, f->nb_samples);
        if (room <= 0 || room > MEDIA_AUDIO_RATE * 4)
            return;
        convert.resize(size_t(room) * 2);
        uint8_t* out = reinterpret_cast<uint8_t*>(convert.data());
        const int got = swr_convert(resampler, &out, room,
                                    const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        if (got <= 0)
            return;
        // Sound before a seek's start is not heard; a frame that starts before it is cut.
        int first = 0;
        const int64_t time = f->best_effort_timestamp == AV_NOPTS_VALUE
                                 ? skipBefore
                                 : TimeOf(f->best_effort_timestamp, audioStream);
        // With skipBefore 20,000,000 and a frame at 19,500,000, 500,000 * 44100 / 10000000 = 2205
        // frames are cut from its front. A frame without a timestamp is taken to start at
        // skipBefore and kept whole.
        if (time < skipBefore)
            first = int(std::min<int64_t>(got, (skipBefore - time) * MEDIA_AUDIO_RATE / 10000000));
        if (first >= got)
            return;
        // Played sound is erased once it makes up at least half the buffer, so the remainder is
        // not moved at every frame.
        if (pendingStart > 0 && pendingStart * 2 >= pending.size() / 2)
        {
            pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(pendingStart * 2));
            pendingStart = 0;
        }
        pending.insert(pending.end(), convert.begin() + std::ptrdiff_t(first) * 2,
                       convert.begin() + std::ptrdiff_t(got) * 2);
        // Over the limit the oldest sound goes: with 180,000 frames pending, the start moves on by
        // 3,600.
        if (PendingFrames() > kGraphMaxPendingAudio)
            pendingStart += PendingFrames() - kGraphMaxPendingAudio;
    }

    void DecodeAudioPacket(const AVPacket* p, int64_t skipBefore)
    {
        if (!audio || audioEnded)
            return;
        // A null p asks the decoder to drain, so the frames it still holds are fetched whatever
        // the send returned.
        if (avcodec_send_packet(audio, p) < 0 && p)
            return;
        for (;;)
        {
            const int r = avcodec_receive_frame(audio, audioFrame);
            if (r == AVERROR_EOF)
            {
                audioEnded = true;
                return;
            }
            if (r < 0)
                return;
            TakeAudioFrame(skipBefore);
            av_frame_unref(audioFrame);
        }
    }

    // Takes one packet from the file: picture packets are queued for DecodeNextPicture, sound is
    // decoded at once into pending. False means the file has ended; true does not promise that a
    // picture packet came.
    bool ReadOnePacket(int64_t skipBefore)
    {
        if (readEnded)
            return false;
        if (av_read_frame(format, packet) < 0)
        {
            // A read error counts as the end too. The sound decoder is drained here, once, because
            // readEnded stops later calls above.
            readEnded = true;
            DecodeAudioPacket(nullptr, skipBefore);
            return false;
        }
        if (packet->stream_index == videoStream && video)
        {
            AVPacket* copy = av_packet_alloc();
            if (copy)
            {
                av_packet_move_ref(copy, packet);
                videoPackets.push_back(copy);
            }
        }
        else if (packet->stream_index == audioStream)
            DecodeAudioPacket(packet, skipBefore);
        // After av_packet_move_ref the packet is already blank and this does nothing; for sound,
        // or when no copy could be allocated, it releases the data.
        av_packet_unref(packet);
        return true;
    }

    // The next picture into frame: 1 got one, 0 the video is over.
    bool DecodeNextPicture(int64_t skipBefore)
    {
        // Asks the decoder for a picture first and feeds it a packet only when it answers EAGAIN,
        // since one packet may yield no picture or several.
        for (;;)
        {
            if (videoEnded || !video)
                return false;
            const int r = avcodec_receive_frame(video, frame);
            if (r == 0)
            {
                // ConvertPicture reads width by height pixels, so a smaller frame would be read
                // past its end.
                if (frame->width != width || frame->height != height || frame->format < 0)
                {
                    av_frame_unref(frame);
                    continue; // a picture of another size than the stream's is skipped
                }
                failedInRow = 0;
                return true;
            }
            if (r == AVERROR_EOF)
            {
                videoEnded = true;
                return false;
            }
            if (r != AVERROR(EAGAIN))
            {
                if (++failedInRow >= MEDIA_MAX_FAILED_PACKETS)
                    videoEnded = true;
                continue;
            }
            // Reads on until a picture packet turns up; sound packets met on the way land in
            // pending.
            while (videoPackets.empty() && ReadOnePacket(skipBefore))
            {
            }
            if (videoPackets.empty())
            {
                // No packets are left: a null packet makes the decoder hand out the pictures it
                // held back, and then AVERROR_EOF ends the loop.
                avcodec_send_packet(video, nullptr);
                continue;
            }
            AVPacket* p = videoPackets.front();
            videoPackets.pop_front();
            const int s = avcodec_send_packet(video, p);
            av_packet_free(&p);
            if (s < 0 && s != AVERROR(EAGAIN) && s != AVERROR_EOF &&
                ++failedInRow >= MEDIA_MAX_FAILED_PACKETS)
                videoEnded = true;
        }
    }

    // The picture as packed BGR24 rows, bottom row first; false when it cannot be converted.
    bool ConvertPicture()
    {
        // Source and target size are equal, so this only changes the pixel format. The context is
        // reused until a frame comes in another format.
        scaler =
            sws_getCachedContext(scaler, width, height, AVPixelFormat(frame->format), width, height,
                                 AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
        if (!scaler)
            return false;
        // Rows have no padding: a width of 10 gives 30 bytes, not 32.
        const size_t row = size_t(width) * 3;
        // One spare row: some converters write a little past the last packed row.
        packed.resize(row * size_t(height + 1));
        flipped.resize(row * size_t(height));
        uint8_t* planes[4] = {packed.data(), nullptr, nullptr, nullptr};
        int pitches[4] = {int(row), 0, 0, 0};
        sws_scale(scaler, frame->data, frame->linesize, 0, height, planes, pitches);
        // With a height of 240, row 0 goes to row 239 and row 239 to row 0.
        for (int y = 0; y < height; ++y)
            std::memcpy(flipped.data() + size_t(height - 1 - y) * row,
                        packed.data() + size_t(y) * row, row);
        return true;
    }
};

cMediaGraph::cMediaGraph() {}

cMediaGraph::~cMediaGraph()
{
    // The worker uses this object, and destroying a joinable std::thread would end the process.
    JoinWorker();
}

HRESULT cMediaGraph::RenderFile(const char* windowsPath)
{
    if (!windowsPath)
        return E_POINTER;
    if (m_loaded)
        return MEDIA_E_UNEXPECTED;
    // Opened without decoders to learn the file's facts; it closes the file when this function
    // returns.
    tWorker probe;
    const HRESULT r = probe.Open(windowsPath, false);
    if (FAILED(r))
        return r;
    m_path = windowsPath;
    m_hasVideo = probe.videoStream >= 0;
    m_hasAudio = probe.audioStream >= 0;
    m_width = probe.width;
    m_height = probe.height;
    m_length = probe.Length();
    // The positions are fractions of the length: a stream that does not say it is refused.
    if (m_length <= 0)
        return MEDIA_E_INVALIDFILEFORMAT;
    // When both are present, the video pin is index 0 and the audio pin index 1.
    m_pinCount = 0;
    if (m_hasVideo)
        m_pins[m_pinCount++] = {MEDIA_PIN_VIDEO, 1};
    if (m_hasAudio)
        m_pins[m_pinCount++] = {MEDIA_PIN_AUDIO, 1};
    // Set last, so after a refused file Run, Stop and the position calls still answer
    // MEDIA_E_UNEXPECTED.
    m_loaded = 1;
    return S_OK;
}

int cMediaGraph::GetPinCount() const
{
    return m_pinCount;
}

const tMediaPin* cMediaGraph::GetPin(int index) const
{
    return index >= 0 && index < m_pinCount ? &m_pins[index] : nullptr;
}

int64_t cMediaGraph::ClockPosition() const
{
    if (!m_running)
        return m_startPosition;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms, or 320,000 units. The result stops at m_length.
    const uint32_t elapsed = GetTickCount() - m_runTick;
    return std::min(m_length, m_startPosition + int64_t(elapsed) * 10000);
}

HRESULT cMediaGraph::Run()
{
    if (!m_loaded)
        return MEDIA_E_UNEXPECTED;
    if (m_running)
        return S_OK;
    StartWorker();
    return S_OK;
}

HRESULT cMediaGraph::Stop()
{
    if (!m_loaded)
        return MEDIA_E_UNEXPECTED;
    if (!m_running)
        return S_OK;
    // Read before JoinWorker, which clears m_running; after that ClockPosition would give the old
    // start position.
    m_startPosition = ClockPosition();
    JoinWorker();
    return S_OK;
}

HRESULT cMediaGraph::GetPositions(int64_t* current, int64_t* stop)
{
    if (!m_loaded)
        return MEDIA_E_UNEXPECTED;
    if (current)
        *current = ClockPosition();
    if (stop)
        *stop = m_length;
    return S_OK;
}

HRESULT cMediaGraph::SetPositions(int64_t* current, int64_t* stop)
{
    (void)stop;
    if (!m_loaded)
        return MEDIA_E_UNEXPECTED;
    if (!current)
        return S_OK;
    // Seeking means ending the worker and starting another at the new position, clamped to the
    // file. A stopped graph just remembers the position for the next Run.
    const bool wasRunning = m_running;
    JoinWorker();
    m_startPosition = std::clamp<int64_t>(*current, 0, m_length);
    if (wasRunning)
        StartWorker();
    return S_OK;
}

HRESULT cMediaGraph::PutVolume(long volume)
{
    if (!m_loaded || !m_hasAudio)
        return E_NOTIMPL;
    if (volume > 0 || volume < -10000)
        return E_INVALIDARG;
    // The worker picks this up on its next pass, and a worker started later applies it on its
    // first.
    m_volume = volume;
    return S_OK;
}

HRESULT cMediaGraph::SetCallback(cMediaSampleCallback* callback)
{
    // The worker loads the pointer once for each picture, and the callback runs on the worker's
    // thread.
    m_callback = callback;
    return S_OK;
}

void cMediaGraph::StartWorker()
{
    // These are set before the thread exists because its loop reads m_quit and the clock at once.
    // The previous thread must have been joined, since assigning over a joinable std::thread ends
    // the process.
    m_quit = 0;
    m_finished = 0;
    m_runTick = GetTickCount();
    m_running = 1;
    const int64_t start = m_startPosition;
    m_thread = std::thread([this, start] { WorkerMain(start); });
}

void cMediaGraph::JoinWorker()
{
    if (m_thread.joinable())
    {
        // The worker looks at m_quit once per pass, so joining waits for the current decode and
        // callback. A callback must therefore not call Stop or SetPositions, which would make the
        // thread join itself.
        m_quit = 1;
        m_thread.join();
    }
    m_running = 0;
}

void cMediaGraph::WorkerMain(int64_t start)
{
    tWorker w;
    if (FAILED(w.Open(m_path, true)))
    {
        m_finished = 1;
        return; // the file changed under us: nothing plays, the clock still runs to the end
    }
    if (start > 0)
    {
        // Positions count from 0 but the file from startTime, so it is added back. The target is
        // also the latest time allowed, so the seek lands at or before it, and what lies between
        // is decoded and discarded.
        const int64_t target = av_rescale_q(start + w.startTime, kGraphHundredNs, AV_TIME_BASE_Q);
        avformat_seek_file(w.format, -1, INT64_MIN, target, target, 0);
    }
    // The output is created and used on this thread because its OpenAL context is bound to the
    // thread that opens it.
    cGraphAudio out;
    const bool withSound = w.audio && out.Open();
    long gainSet = 1; // not a volume: the first pass sets the gain
    bool havePicture = false;
    int64_t pictureTime = 0;
    bool soundStarted = false;

    while (!m_quit)
    {
        bool progressed = false;
        if (withSound)
        {
            const long volume = m_volume.load();
            if (volume != gainSet)
            {
                out.SetGain(GraphGainOf(volume));
                gainSet = volume;
            }
        }
        // The next picture, decoded ahead of its time.
        if (!havePicture && w.video && !w.videoEnded &&
            w.videoPackets.size() < kGraphMaxQueuedPackets)
        {
            while (w.DecodeNextPicture(start))
            {
                const int64_t t = w.TimeOf(w.frame->best_effort_timestamp, w.videoStream);
                w.lastTime = t;
                // With start at 50,000,000 a picture at 49,600,000 is kept and an earlier one
                // skipped. Skipped pictures still had to be decoded, because later ones may build
                // on them.
                if (t + kGraphSeekSlack < start)
                {
                    av_frame_unref(w.frame);
                    continue;
                }
                havePicture = true;
                pictureTime = std::max<int64_t>(t, 0);
                break;
            }
            progressed = true;
        }
        // Sound read ahead of the output.
        if (w.audio && !w.readEnded && w.PendingFrames() < kGraphAudioAhead &&
            w.videoPackets.size() < kGraphMaxQueuedPackets)
        {
            w.ReadOnePacket(start);
            progressed = true;
        }
        if (withSound)
        {
            out.Update();
            // Only whole buffers of 0.1 s are written until the file ends: of 10,000 pending
            // frames two lots of 4,410 go out and 1,180 wait. After the end the short rest is
            // written too.
            while (out.Room() >= MEDIA_AUDIO_BUFFER_FRAMES && w.PendingFrames() > 0 &&
                   (w.PendingFrames() >= size_t(MEDIA_AUDIO_BUFFER_FRAMES) || w.readEnded))
            {
                const int n = int(std::min<size_t>(w.PendingFrames(), MEDIA_AUDIO_BUFFER_FRAMES));
                out.Write(w.pending.data() + w.pendingStart * 2, n);
                w.pendingStart += size_t(n);
                progressed = true;
            }
            // Playing starts with two full buffers queued, so that a slow decode does not run it
            // dry at once. A shorter file never gets that far, hence the test for its end.
            if (!soundStarted && (out.Queued() >= MEDIA_AUDIO_PREFILL_FRAMES || w.readEnded))
            {
                out.Start();
                soundStarted = true;
            }
        }
        else if (w.audio)
            w.pendingStart = w.pending.size() / 2; // no output: the sound is dropped as it comes
        // A picture decoded early waits here for the clock, and while it waits no other is
        // decoded. A late one is shown, not skipped.
        if (havePicture && pictureTime <= ClockPosition())
        {
            cMediaSampleCallback* callback = m_callback.load();
            if (w.ConvertPicture() && callback)
            {
                // The pixels lie in a buffer that the next picture overwrites, so the callback
                // must copy what it wants to keep.
                callback->SampleCB(double(pictureTime), w.flipped.data(), long(w.flipped.size()));
                ++m_samples;
            }
            av_frame_unref(w.frame);
            havePicture = false;
            progressed = true;
        }
        // Only sets the flag: the loop runs on until m_quit, so sound already decoded can still be
        // written and played.
        if (!havePicture && (!w.video || w.videoEnded) && (!w.audio || w.readEnded))
            m_finished = 1;
        // Nothing was decoded, written or shown, so the thread rests briefly instead of spinning.
        if (!progressed)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
