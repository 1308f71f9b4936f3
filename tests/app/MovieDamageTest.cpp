// Damaged and hostile movies: cut files, flipped bits, an empty file, a header claiming a huge
// picture and a sound track with a broken sample rate. Every one ends, frees what it took and
// leaves start-up to go on.
#include "MovieMaker.h"
#include "PinLibraries.h"
#include "foundation/debug/Log.h"
#include "platform/Media.h"
#include "platform/Time.h"
#include "render/Render.h"
#include "support/GLWindow.h"
#include "support/TestSupport.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    const std::string text = zrtest::ReadFileText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    zrtest::WriteFileText(path, std::string(bytes.begin(), bytes.end()));
}

// The data of the n-th RIFF chunk with that four-character code (a plain scan: the test's own
// movies hold each code where the AVI muxer puts it); -1 when there is none.
long ChunkData(const std::vector<uint8_t>& bytes, const char* code, int nth)
{
    for (size_t i = 0; i + 8 <= bytes.size(); ++i)
        if (memcmp(&bytes[i], code, 4) == 0 && nth-- == 0)
            return long(i + 8);
    return -1;
}

void Put32(std::vector<uint8_t>& bytes, long at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[size_t(at) + size_t(i)] = uint8_t(value >> (8 * i));
}

// A clock that moves 50 ms at every reading: pacing costs no real time.
uint32_t s_fastNow = 0;
uint32_t FastClock()
{
    return s_fastNow += 50;
}

// Pictures and sound into nothing, counting.
class cNullVideo : public cMediaVideoOut
{
public:
    int Open(int width, int height) override
    {
        m_pixels.assign(size_t(width) * size_t(height) * 4, 0);
        m_pitch = width * 4;
        ++m_opens;
        return 1;
    }
    int Lock(uint8_t** pixels, int* pitch) override
    {
        *pixels = m_pixels.data();
        *pitch = m_pitch;
        return 1;
    }
    void Present() override {}
    void Close() override { ++m_closes; }
    std::vector<uint8_t> m_pixels;
    int m_pitch = 0;
    int m_opens = 0;
    int m_closes = 0;
};

class cNullAudio : public cMediaAudioOut
{
public:
    int Open() override
    {
        ++m_opens;
        return 1;
    }
    int Room() override { return MEDIA_AUDIO_BUFFER_FRAMES; }
    void Write(const int16_t*, int count) override { m_frames += count; }
    void Start() override {}
    void Update() override {}
    int Queued() override { return 0; }
    void Close() override { ++m_closes; }
    int64_t m_frames = 0;
    int m_opens = 0;
    int m_closes = 0;
};

std::string* s_log = nullptr;
int Capture(const char* text)
{
    if (s_log)
        *s_log += text;
    return 1;
}

size_t Lines(const std::string& text)
{
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

class MovieDamage : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new zrtest::TempDir();
        std::string error;
        ASSERT_EQ(WriteMovie(s_dir->File("good.avi").c_str(), tMovieSpec{}, &error), 1) << error;
        s_good = new std::vector<uint8_t>(ReadBytes(s_dir->File("good.avi")));
    }
    static void TearDownTestSuite()
    {
        delete s_good;
        delete s_dir;
        s_good = nullptr;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        s_fastNow = 0xFFFFF000u; // across the clock's wrap as well
        SetTickSource(FastClock);
    }
    void TearDown() override { SetTickSource(nullptr); }

    static zrtest::TempDir* s_dir;
    static std::vector<uint8_t>* s_good;
};
zrtest::TempDir* MovieDamage::s_dir = nullptr;
std::vector<uint8_t>* MovieDamage::s_good = nullptr;

// A header that claims 65535 x 65535 pictures, in the main header and the picture format.
std::vector<uint8_t> HugeHeader(std::vector<uint8_t> bytes)
{
    const long avih = ChunkData(bytes, "avih", 0);
    const long strf = ChunkData(bytes, "strf", 0);
    if (avih < 0 || strf < 0)
        return {};
    Put32(bytes, avih + 32, 65535);
    Put32(bytes, avih + 36, 65535);
    Put32(bytes, strf + 4, 65535);
    Put32(bytes, strf + 8, 65535);
    return bytes;
}

// The sound format's sample rate (and its byte rate) set to a value no device takes.
std::vector<uint8_t> BadSampleRate(std::vector<uint8_t> bytes, uint32_t rate)
{
    const long strf = ChunkData(bytes, "strf", 1);
    if (strf < 0)
        return {};
    Put32(bytes, strf + 4, rate);
    Put32(bytes, strf + 8, rate);
    return bytes;
}
} // namespace

TEST_F(MovieDamage, CutAndBitFlippedMoviesEndAndFreeWhatTheyTook)
{
    const std::vector<uint8_t>& good = *s_good;
    ASSERT_GT(good.size(), 10000u);
    struct tCase
    {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<tCase> cases;
    for (int i = 0; i < 98; ++i)
    {
        const size_t length = good.size() * size_t(i) / 98;
        cases.push_back({"cut at " + std::to_string(length), std::vector<uint8_t>(good.begin(), good.begin() + long(length))});
    }
    std::mt19937 random(20261212u);
    for (int i = 0; i < 300; ++i)
    {
        std::vector<uint8_t> bytes = good;
        for (int flip = 0; flip < 8; ++flip)
        {
            const size_t at = random() % bytes.size();
            bytes[at] ^= uint8_t(1u << (random() % 8));
        }
        cases.push_back({"bit flips " + std::to_string(i), std::move(bytes)});
    }

    int played = 0, refused = 0;
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto source = OpenMediaMemory(c.bytes.data(), c.bytes.size());
        cNullVideo video;
        cNullAudio audio;
        // Unpaced: the waits sleep for real whatever the clock says.
        const tMediaResult result = PlayMedia(*source, video, &audio, 64, 48, nullptr, 0);
        if (result.m_end == MEDIA_END_NONE)
        {
            ++refused;
            EXPECT_FALSE(result.m_error.empty());
            EXPECT_EQ(result.m_framesShown, 0);
        }
        else
        {
            ++played;
            EXPECT_TRUE(result.m_end == MEDIA_END_FINISHED || result.m_end == MEDIA_END_DAMAGED) << result.m_end;
            EXPECT_LE(result.m_framesShown, 20);
            // An output that was opened is closed again.
            EXPECT_EQ(video.m_opens, video.m_closes);
            EXPECT_EQ(audio.m_opens, audio.m_closes);
        }
    }
    // The whole movie plays from the longest cut on, and most flipped copies still play.
    EXPECT_GT(played, 300);
    EXPECT_GT(refused, 0);
}

TEST_F(MovieDamage, HostileHeadersAreRefusedOrPlaySilently)
{
    const std::vector<uint8_t> huge = HugeHeader(*s_good);
    ASSERT_FALSE(huge.empty());
    struct tCase
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int plays; // 1 silently, 0 refused, -1 either (the demuxer may refuse the header)
    } cases[] = {
        {"huge header", huge, 0},
        {"sample rate 4294967295", BadSampleRate(*s_good, 0xFFFFFFFFu), -1},
        {"sample rate 0", BadSampleRate(*s_good, 0), -1},
        {"sample rate 3", BadSampleRate(*s_good, 3), 1},
        {"sample rate 10 MHz", BadSampleRate(*s_good, 10000000), 1},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        auto source = OpenMediaMemory(c.bytes.data(), c.bytes.size());
        cNullVideo video;
        cNullAudio audio;
        const tMediaResult result = PlayMedia(*source, video, &audio, 64, 48, nullptr);
        if (c.plays < 0 && result.m_end == MEDIA_END_NONE)
        {
            EXPECT_FALSE(result.m_error.empty());
            EXPECT_EQ(video.m_opens, 0);
        }
        else if (c.plays)
        {
            EXPECT_EQ(result.m_end, MEDIA_END_FINISHED) << result.m_error;
            EXPECT_EQ(result.m_framesShown, 20);
            EXPECT_EQ(audio.m_frames, 0); // no sound from a track that cannot be resampled
        }
        else
        {
            EXPECT_EQ(result.m_end, MEDIA_END_NONE);
            EXPECT_NE(result.m_error.find("refused frame size"), std::string::npos) << result.m_error;
            EXPECT_EQ(video.m_opens, 0); // refused before anything was made for it
        }
    }
}

// The framework's movie routine on damaged files in a real window, with the real clock for three
// of them: each returns 1 within 5 s of the thread's processor time (and a minute of the wall
// clock, which on a loaded machine also counts the waits for a core; a routine stalled by a
// damaged file would hold on for good), logs at most one line, and leaves no renderer, GL
// context or sound context behind.
TEST_F(MovieDamage, TheMovieRoutineGoesOnAfterEveryDamagedFile)
{
    ASSERT_TRUE(InitPlatformVideo());
    zrtest::cGLWindow window(160, 120);
    ASSERT_NE(window.Handle(), nullptr);
    zrtest::PinLoadedLibraries();
    std::vector<uint8_t> flipped = *s_good;
    std::mt19937 random(7u);
    for (int flip = 0; flip < 8; ++flip)
        flipped[random() % flipped.size()] ^= 0x10;
    const std::vector<uint8_t> half(s_good->begin(), s_good->begin() + long(s_good->size() / 2));
    struct tCase
    {
        const char* file;
        std::vector<uint8_t> bytes;
        bool realTime;
    } cases[] = {
        {"empty.avi", {}, false},
        {"huge.avi", HugeHeader(*s_good), false},
        {"rate.avi", BadSampleRate(*s_good, 0xFFFFFFFFu), true},
        {"half.avi", half, true},
        {"flipped.avi", flipped, true},
    };
    std::string log;
    s_log = &log;
    SetLogHook(Capture);
    SDL_Window* sdl = GetSDLWindow(window.Handle());
    // The routine's own sound context must go; one the program had before it must stay (an
    // earlier test of the process may have left its sound system's context current).
    ALCcontext* const soundBefore = alcGetCurrentContext();
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        WriteBytes(s_dir->File(c.file), c.bytes);
        SetTickSource(c.realTime ? nullptr : FastClock);
        log.clear();
        const RECT rect{0, 0, 160, 120};
        const auto started = std::chrono::steady_clock::now();
        const double startedCpu = zrtest::ThreadCpuSeconds();
        EXPECT_EQ(cRender::PlayMovie(window.Handle(), s_dir->File(c.file).c_str(), &rect), 1);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_LE(zrtest::ThreadCpuSeconds() - startedCpu, 5.0);
        EXPECT_LE(seconds, 60.0);
        EXPECT_LE(Lines(log), 1u) << log;
        EXPECT_EQ(SDL_GetRenderer(sdl), nullptr);
        EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
        EXPECT_EQ(alcGetCurrentContext(), soundBefore);
    }
    // A name longer than any path the system holds: not cut to another name, just not found.
    const std::string longName = s_dir->File(std::string(5000, 'a') + ".avi");
    log.clear();
    const RECT rect{0, 0, 160, 120};
    EXPECT_EQ(cRender::PlayMovie(window.Handle(), longName.c_str(), &rect), 1);
    // One line, cut by the log's line length.
    EXPECT_EQ(log.rfind("movie '", 0), 0u) << log;
    EXPECT_EQ(log.find("movie '", 1), std::string::npos) << log;
    EXPECT_LE(Lines(log), 1u);
    EXPECT_EQ(SDL_GetRenderer(sdl), nullptr);
    SetLogHook(nullptr);
    s_log = nullptr;
}
