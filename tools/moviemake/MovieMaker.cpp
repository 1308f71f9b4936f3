/*
 * Builds small AVI files through FFmpeg, from pictures and a sine tone computed in memory.
 * WriteMovie sets up a tWriter that holds all FFmpeg state, opens the encoders, writes the header,
 * then alternates one video frame with the audio that belongs to it. Both kinds of frame go
 * through Send, which hands them to an encoder, and Drain, which moves finished packets to the
 * muxer. At the end the encoders are flushed before the trailer is written. Functions return 1 or
 * 0, and a failing one puts its reason in error.
 */
#include "MovieMaker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
std::string AvText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    av_strerror(code, text, sizeof text);
    return text;
}

// Everything one write owns, freed on every way out.
struct tWriter
{
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    // The streams belong to format and go with it, so the destructor doesn't free them separately.
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool opened = false;

    // Runs on every return from WriteMovie, also when setup stopped halfway: the FFmpeg free
    // functions used here accept null pointers.
    ~tWriter()
    {
        // The file handle is reached through format, so it has to be closed before format is
        // freed.
        if (format && opened)
            avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
};

// BT.601 limited range, the encoder's own matrix.
void RgbToYuv(const uint8_t rgb[3], uint8_t yuv[3])
{
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    yuv[0] = uint8_t(std::lround(16.0 + 0.256788 * r + 0.504129 * g + 0.097906 * b));
    yuv[1] = uint8_t(std::lround(128.0 - 0.148223 * r - 0.290993 * g + 0.439216 * b));
    yuv[2] = uint8_t(std::lround(128.0 + 0.439216 * r - 0.367788 * g - 0.071427 * b));
}

// Takes packets until the encoder has none left. EAGAIN means it wants another frame and EOF that
// a flush is complete; both count as success.
int Drain(tWriter& w, AVCodecContext* codec, AVStream* stream, std::string* error)
{
    for (;;)
    {
        const int r = avcodec_receive_packet(codec, w.packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return 1;
        if (r < 0)
        {
            *error = "encoding failed: " + AvText(r);
            return 0;
        }
        // Encoder timestamps count frames or samples. The muxer may pick another stream time base
        // while writing the header, so the stream's value is read here for each packet.
        av_packet_rescale_ts(w.packet, codec->time_base, stream->time_base);
        w.packet->stream_index = stream->index;
        // The muxer takes over the packet's reference and leaves w.packet blank, ready for the
        // next round of the loop.
        const int wr = av_interleaved_write_frame(w.format, w.packet);
        if (wr < 0)
        {
            *error = "writing failed: " + AvText(wr);
            return 0;
        }
    }
}

// A null frame starts the flush, after which the encoder accepts no more input. Draining after
// every send keeps its output queue from filling up and blocking the next frame.
int Send(tWriter& w, AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string* error)
{
    const int r = avcodec_send_frame(codec, frame);
    if (r < 0)
    {
        *error = "encoder refused a frame: " + AvText(r);
        return 0;
    }
    return Drain(w, codec, stream, error);
}

int OpenVideo(tWriter& w, const tMovieSpec& spec, std::string* error)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec)
    {
        *error = "no MPEG-4 encoder";
        return 0;
    }
    w.videoStream = avformat_new_stream(w.format, nullptr);
    w.video = avcodec_alloc_context3(codec);
    if (!w.videoStream || !w.video)
    {
        *error = "out of memory";
        return 0;
    }
    AVCodecContext* c = w.video;
    c->width = spec.width;
    c->height = spec.height;
    c->time_base = AVRational{1, spec.fps};
    c->framerate = AVRational{spec.fps, 1};
    c->gop_size = spec.gop;
    // Without B-frames, packets leave the encoder in display order.
    c->max_b_frames = 0;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->thread_count = 1;
    // A fixed quantiser: flat colours come back within a step or two.
    c->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
    c->global_quality = FF_QP2LAMBDA * 2;
    // Must be set before avcodec_open2, since the encoder decides while opening whether its
    // headers go into extradata or into the stream.
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int r = avcodec_open2(c, codec, nullptr);
    if (r < 0)
    {
        *error = "video encoder: " + AvText(r);
        return 0;
    }
    w.videoStream->time_base = c->time_base;
    // Copied after opening, so that the extradata the encoder produced reaches the muxer.
    avcodec_parameters_from_context(w.videoStream->codecpar, c);
    return 1;
}

int OpenAudio(tWriter& w, const tMovieSpec& spec, std::string* error)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (!codec)
    {
        *error = "no PCM encoder";
        return 0;
    }
    w.audioStream = avformat_new_stream(w.format, nullptr);
    w.audio = avcodec_alloc_context3(codec);
    if (!w.audioStream || !w.audio)
    {
        *error = "out of memory";
        return 0;
    }
    AVCodecContext* c = w.audio;
    c->sample_rate = spec.sampleRate;
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&c->ch_layout, 1);
    c->time_base = AVRational{1, spec.sampleRate};
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    c->thread_count = 1;
    const int r = avcodec_open2(c, codec, nullptr);
    if (r < 0)
    {
        *error = "audio encoder: " + AvText(r);
        return 0;
    }
    w.audioStream->time_base = c->time_base;
    avcodec_parameters_from_context(w.audioStream->codecpar, c);
    return 1;
}

int WriteVideoFrame(tWriter& w, const tMovieSpec& spec, int index, std::string* error)
{
    AVFrame* f = w.frame;
    // Video and audio share w.frame. Unref drops the previous buffer and resets all fields, so
    // format and size are set anew before a buffer is requested.
    av_frame_unref(f);
    f->format = AV_PIX_FMT_YUV420P;
    f->width = spec.width;
    f->height = spec.height;
    if (av_frame_get_buffer(f, 0) < 0)
    {
        *error = "out of memory";
        return 0;
    }
    if (spec.blocks)
    {
        // Steps by 2 x 2 pixels, the area one chroma sample covers in 4:2:0. Blocks are 16 pixels
        // wide, so such a square never straddles two colours.
        for (int y = 0; y < spec.height; y += 2)
            for (int x = 0; x < spec.width; x += 2)
            {
                uint8_t rgb[3], yuv[3];
                MovieBlockColour(index, x / 16, y / 16, rgb);
                RgbToYuv(rgb, yuv);
                // The bounds matter for odd sizes, where the last square is cut to one column or
                // row. Rows are addressed by linesize, which can exceed the width because of
                // alignment.
                for (int dy = 0; dy < 2 && y + dy < spec.height; ++dy)
                    for (int dx = 0; dx < 2 && x + dx < spec.width; ++dx)
                        f->data[0][(y + dy) * f->linesize[0] + x + dx] = yuv[0];
                f->data[1][(y / 2) * f->linesize[1] + x / 2] = yuv[1];
                f->data[2][(y / 2) * f->linesize[2] + x / 2] = yuv[2];
            }
        f->pts = index;
        return Send(w, w.video, w.videoStream, f, error);
    }
    uint8_t yuv[4][3];
    for (int q = 0; q < 4; ++q)
    {
        uint8_t rgb[3];
        MoviePatternColour(index, q, rgb);
        RgbToYuv(rgb, yuv[q]);
    }
    const int halfW = spec.width / 2, halfH = spec.height / 2;
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x)
            f->data[0][y * f->linesize[0] + x] = yuv[(y >= halfH ? 2 : 0) + (x >= halfW ? 1 : 0)][0];
    // Rounding up gives an odd last column or row its chroma sample.
    for (int y = 0; y < (spec.height + 1) / 2; ++y)
        for (int x = 0; x < (spec.width + 1) / 2; ++x)
        {
            // Chroma sample x sits at luma column 2x. At width 160 halfW is 80, so x = 40 is the
            // first sample of the right half.
            const int q = (2 * y >= halfH ? 2 : 0) + (2 * x >= halfW ? 1 : 0);
            f->data[1][y * f->linesize[1] + x] = yuv[q][1];
            f->data[2][y * f->linesize[2] + x] = yuv[q][2];
        }
    f->pts = index;
    return Send(w, w.video, w.videoStream, f, error);
}

int WriteAudioBlock(tWriter& w, const tMovieSpec& spec, int64_t first, int count, std::string* error)
{
    AVFrame* f = w.frame;
    av_frame_unref(f);
    f->format = AV_SAMPLE_FMT_S16;
    f->sample_rate = spec.sampleRate;
    av_channel_layout_default(&f->ch_layout, 1);
    f->nb_samples = count;
    if (av_frame_get_buffer(f, 0) < 0)
    {
        *error = "out of memory";
        return 0;
    }
    int16_t* samples = reinterpret_cast<int16_t*>(f->data[0]);
    for (int i = 0; i < count; ++i)
    {
        // Time comes from the absolute sample number, not from i, so the sine continues without a
        // jump between blocks. At 22050 Hz a block with first = 2205 starts at 0.1 s.
        const double t = double(first + i) / spec.sampleRate;
        samples[i] = int16_t(std::lround(spec.amplitude * std::sin(2.0 * M_PI * spec.toneHz * t)));
    }
    // The audio time base is one sample, so the first sample's number is the timestamp.
    f->pts = first;
    return Send(w, w.audio, w.audioStream, f, error);
}
} // namespace

int WriteMovie(const char* path, const tMovieSpec& spec, std::string* error)
{
    std::string ignored;
    if (!error)
        error = &ignored;
    if (spec.width < 16 || spec.height < 16 || spec.fps < 1 || spec.frames < 1)
    {
        *error = "bad movie size";
        return 0;
    }
    tWriter w;
    int r = avformat_alloc_output_context2(&w.format, nullptr, "avi", path);
    if (r < 0 || !w.format)
    {
        *error = "no AVI muxer: " + AvText(r);
        return 0;
    }
    w.format->flags |= AVFMT_FLAG_BITEXACT;
    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    // The open helpers fill in error themselves; if it is still empty, the frame or packet
    // allocation failed. Both arms yield 0.
    if (!w.frame || !w.packet || !OpenVideo(w, spec, error) || (spec.withSound && !OpenAudio(w, spec, error)))
        return error->empty() ? (*error = "out of memory", 0) : 0;
    r = avio_open(&w.format->pb, path, AVIO_FLAG_WRITE);
    if (r < 0)
    {
        *error = std::string("cannot write '") + path + "': " + AvText(r);
        return 0;
    }
    // From here on the destructor closes the file.
    w.opened = true;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "fflags", "bitexact", 0);
    r = avformat_write_header(w.format, &options);
    // avformat_write_header leaves the options it didn't use in the dictionary, which stays ours
    // to free.
    av_dict_free(&options);
    if (r < 0)
    {
        *error = "header: " + AvText(r);
        return 0;
    }
    // One audio block per video frame keeps the two streams interleaved.
    const int64_t totalSamples = int64_t(spec.sampleRate) * spec.frames / spec.fps;
    int64_t written = 0;
    for (int i = 0; i < spec.frames; ++i)
    {
        if (!WriteVideoFrame(w, spec, i, error))
            return 0;
        if (spec.withSound)
        {
            // Computed from the start of the movie, so rounding never accumulates. At 22050 Hz and
            // 12 fps the ends are 1837, 3675 and so on, giving blocks of 1837 and 1838 samples.
            const int64_t until = int64_t(spec.sampleRate) * (i + 1) / spec.fps;
            const int count = int(std::min(until, totalSamples) - written);
            // A block can be empty when the sample rate is below the frame rate; it is then
            // skipped.
            if (count > 0 && !WriteAudioBlock(w, spec, written, count, error))
                return 0;
            written += count;
        }
    }
    // Packets still held by the encoders must reach the muxer before the trailer completes the
    // file.
    if (!Send(w, w.video, w.videoStream, nullptr, error) ||
        (spec.withSound && !Send(w, w.audio, w.audioStream, nullptr, error)))
        return 0;
    r = av_write_trailer(w.format);
    if (r < 0)
    {
        *error = "trailer: " + AvText(r);
        return 0;
    }
    return 1;
}

int WriteTestMovies(const char* folder, std::string* error)
{
    const std::string base = folder;
    struct tClip
    {
        const char* name;
        int width, height, sound;
    };
    const tClip clips[] = {{"tiles.avi", 640, 480, 1}, {"square.avi", 254, 254, 1}, {"wide.avi", 508, 254, 1},
                           {"silent.avi", 160, 120, 0}, {"edge.avi", 4096, 16, 0}, {"oversize.avi", 5000, 16, 0}};
    // Stops at the first clip that fails, with its name put before the reason; clips already
    // written stay in the folder.
    for (const tClip& clip : clips)
    {
        tMovieSpec spec;
        spec.width = clip.width;
        spec.height = clip.height;
        spec.withSound = clip.sound;
        spec.frames = 10;
        spec.blocks = 1;
        if (!WriteMovie((base + "/" + clip.name).c_str(), spec, error))
        {
            *error = std::string(clip.name) + ": " + *error;
            return 0;
        }
    }
    return 1;
}

int WriteDemoMovies(const char* folder, std::string* error)
{
    const std::string base = folder;
    // The defaults give 20 frames at 10 fps, thus 2 s and 44100 samples.
    tMovieSpec intro;
    if (!WriteMovie((base + "/brannock.avi").c_str(), intro, error))
        return 0;
    tMovieSpec silent;
    silent.frames = 10;
    silent.withSound = 0;
    return WriteMovie((base + "/Vivuzidez.avi").c_str(), silent, error);
}
