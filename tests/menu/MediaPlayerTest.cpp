// The streamed music player and the movie player on the real media graph: clips from the movie
// and sound makers in a temporary folder, the clock replaced so positions and picture hand-over
// are exact, the movie tiles drawn on llvmpipe and compared with the test's own FFmpeg decode.
#include "MovieMaker.h"
#include "SoundMaker.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "render/Shader.h"
#include "menu/media/MoviePlayer.h"
#include "menu/media/Music.h"
#include "platform/Media.h"
#include "platform/MediaGraph.h"
#include "platform/Time.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "support/PixelRenderer.h"
#include "support/TestSupport.h"

// FFmpeg's headers are plain C and declare no C++ linkage guard of their own. Without this block
// the compiler would mangle the names and the link would fail.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <thread>

namespace
{
// Milliseconds handed out by FakeTicks. Atomic, so a tick read on another thread may overlap
// Advance. It is not reset between tests: a test may rely on differences, not on the value it
// starts with.
std::atomic<uint32_t> g_clock{100000};
uint32_t FakeTicks()
{
    return g_clock.load();
}

// The clock stands still unless the test moves it.
class cClock
{
public:
    cClock() { SetTickSource(FakeTicks); }
    // Takes FakeTicks out again. PlayMoviePlaysToTheEndOrRefuses measures real seconds and depends
    // on no fake clock being left behind.
    ~cClock() { SetTickSource(nullptr); }
    void Advance(uint32_t ms) { g_clock += ms; }
};

// Guards both the pointer below and the string it points to, since a line may be logged on another
// thread while the test reads the text.
std::mutex g_logMutex;
std::string* g_logText = nullptr;
// The hook that cLog installs. It copies the text into the current capture and then passes it on,
// so captured lines still reach the default output.
int CaptureLog(const char* text)
{
    {
        // The inner scope ends the lock before DefaultLogHook runs, so the default hook is not
        // called with the mutex held.
        std::lock_guard<std::mutex> lock(g_logMutex);
        // Null when a capture has just ended while a caller was already inside this function.
        if (g_logText)
            *g_logText += text;
    }
    return DefaultLogHook(text);
}

// Captures log text for as long as it lives. There is one global target, so captures must not be
// nested: an inner one would redirect the text and leave the outer one deaf when it ends.
class cLog
{
public:
    cLog()
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_logText = &m_text;
        SetLogHook(CaptureLog);
    }
    ~cLog()
    {
        // The hook goes first, then the pointer is cleared under the lock. A caller still inside
        // CaptureLog therefore meets either a living m_text or null, not a destroyed string.
        SetLogHook(nullptr);
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_logText = nullptr;
    }
    std::string Text()
    {
        // The copy is made under the lock, so the caller's string does not change while more is
        // logged.
        std::lock_guard<std::mutex> lock(g_logMutex);
        return m_text;
    }

private:
    std::string m_text;
};

// Counts callbacks across a whole test; the fixture's SetUp puts it back to zero.
int g_finishCalls = 0;
void CountFinish()
{
    ++g_finishCalls;
}

// Waits (real time) until the condition holds; false after a few seconds.
template <class F> bool WaitFor(F&& condition)
{
    // A thousand tries with 5 ms between them give at least five seconds. The sleep does not
    // consult the tick source, so this works while cClock stands still and another thread does the
    // work.
    for (int i = 0; i < 1000; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The first picture of a movie, decoded here: bottom-up BGR24 rows of width x 3 bytes.
std::vector<uint8_t> DecodeFirstPicture(const std::string& path, int* width, int* height)
{
    // Stays empty when the file cannot be opened or yields no picture. Width and height are then
    // left untouched, which is why the caller starts them at 0 and asserts on them.
    std::vector<uint8_t> out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return out;
    avformat_find_stream_info(format, nullptr);
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, format->streams[stream]->codecpar);
    // One thread keeps FFmpeg from decoding frames in parallel, which would hold the first picture
    // back for several packets.
    c->thread_count = 1;
    avcodec_open2(c, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool got = false;
    while (!got && av_read_frame(format, packet) >= 0)
    {
        // Packets of other streams, such as sound, are passed over but still released below.
        if (packet->stream_index == stream && avcodec_send_packet(c, packet) >= 0)
            got = avcodec_receive_frame(c, frame) == 0;
        // av_read_frame hands over a reference to the packet's data, which has to be dropped
        // before the packet is filled again.
        av_packet_unref(packet);
    }
    if (!got)
    {
        // A decoder may hold pictures back until it knows the input is over. The null packet says
        // so, and a short clip then gives up its first picture here.
        avcodec_send_packet(c, nullptr);
        got = avcodec_receive_frame(c, frame) == 0;
    }
    if (got)
    {
        const int w = frame->width, h = frame->height;
        *width = w;
        *height = h;
        std::vector<uint8_t> top(size_t(w) * 3 * size_t(h + 1));
        // Source and target sizes are equal, so nothing is scaled; the call just converts the
        // decoder's pixel format to BGR24.
        SwsContext* s = sws_getContext(w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_BGR24,
                                       SWS_POINT, nullptr, nullptr, nullptr);
        uint8_t* planes[4] = {top.data(), nullptr, nullptr, nullptr};
        int pitches[4] = {w * 3, 0, 0, 0};
        sws_scale(s, frame->data, frame->linesize, 0, h, planes, pitches);
        sws_freeContext(s);
        out.resize(size_t(w) * 3 * size_t(h));
        // Turns the rows over: with h = 480, row 0 goes to row 479. The player's frame buffer is
        // bottom-up, and the test compares the two byte for byte.
        for (int y = 0; y < h; ++y)
            std::copy_n(top.data() + size_t(y) * w * 3, size_t(w) * 3,
                        out.data() + size_t(h - 1 - y) * w * 3);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&c);
    avformat_close_input(&format);
    return out;
}

// The clips are made once and shared by the tests of this suite. Some tests add files of their own
// to the folder (junk.wav, long.avi), so a new file needs a name no other test uses.
class MediaPlayer : public testing::Test
{
public:
    static void SetUpTestSuite()
    {
        s_dir = new zrtest::TempDir;
        std::string error;
        ASSERT_EQ(WriteTestMovies(s_dir->Path().c_str(), &error), 1) << error;
        for (const tMadeFile& f : soundmake::MenuSounds())
        {
            // Of all the menu sounds, just the two that these tests play are written out.
            if (f.m_name != "Sound\\Test\\loop_smpl.wav" && f.m_name != "Music\\credits.wav")
                continue;
            std::string name = f.m_name;
            // The maker's names use backslashes, which are ordinary characters in a Linux file
            // name. "Music\credits.wav" becomes "Music/credits.wav", the form the tests pass to
            // File.
            std::replace(name.begin(), name.end(), '\\', '/');
            const std::string path = s_dir->File(name);
            // An ofstream does not create missing folders, so the write below would silently
            // produce nothing.
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path, std::ios::binary)
                .write(f.m_bytes.data(), std::streamsize(f.m_bytes.size()));
        }
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string File(const char* name) { return s_dir->File(name); }

protected:
    void SetUp() override { g_finishCalls = 0; }
    static zrtest::TempDir* s_dir;
};
zrtest::TempDir* MediaPlayer::s_dir = nullptr;
} // namespace

TEST(MediaPlayerTables, ResultNamesAndDescriptions)
{
    EXPECT_EQ(cMultimediaPlayer::GetErrorTableSize(), 49);
    // A null description leaves the description unchecked for that code; its name is still
    // compared.
    const struct
    {
        HRESULT code;
        const char* name;
        const char* description;
    } cases[] = {
        {HRESULT(0x80004005u), "E_FAIL", "Failure."},
        {HRESULT(0x80070057u), "E_INVALIDARG", "Argument is invalid."},
        {HRESULT(0x80004001u), "E_NOTIMPL", "Method is not supported."},
        {HRESULT(0x8007000Eu), "E_OUTOFMEMORY", "Insufficient memory."},
        {HRESULT(0x80004003u), "E_POINTER", "NULL pointer argument."},
        {HRESULT(0x8000FFFFu), "E_UNEXPECTED", "Unexpected error."},
        {1, "S_FALSE", "Success. Condition was FALSE."},
        {0, "S_OK", "Success."},
        {HRESULT(0x800A000Bu), "CTL_E_DIVISIONBYZERO", "The function attempted to divide by zero."},
        {HRESULT(0x800A0035u), "CTL_E_FILENOTFOUND", nullptr},
        {HRESULT(0x800A0141u), "CTL_E_INVALIDFILEFORMAT", nullptr},
        {HRESULT(0x800A02EAu), "CTL_E_REPLACEMENTSTOOLONG", nullptr},
        {HRESULT(0x80040154u), "E_UNKNOWN", "Unknown error"}, // a code the table does not hold
        {-1234, "E_UNKNOWN", "Unknown error"},
    };
    for (const auto& c : cases)
    {
        // The second argument selects the text: 0 gives the name, 1 the description.
        EXPECT_STREQ(cMultimediaPlayer::GetError(c.code, 0), c.name) << std::hex << c.code;
        if (c.description)
        {
            EXPECT_STREQ(cMultimediaPlayer::GetError(c.code, 1), c.description) << c.name;
        }
    }
}

TEST(MediaPlayerTables, VolumeTableFallsFromSilenceToFull)
{
    // The values are attenuations, so a larger number is quieter. The graph gets them negated: 50
    // percent is 600 here and -600 in MusicVolumeIsClampedAndReachesTheGraph.
    const std::pair<int, int> telling[] = {
        {0, 10000}, {1, 4000}, {2, 3300}, {3, 3000}, {4, 2700}, {5, 2600}, {10, 2000},
        {25, 1200}, {45, 690}, {46, 670}, {47, 650}, {48, 630}, {49, 610}, {50, 600},
        {51, 580},  {52, 560}, {53, 550}, {54, 530}, {55, 510}, {75, 240}, {95, 40},
        {96, 30},   {97, 20},  {98, 10},  {99, 0},   {100, 0}};
    for (const auto& [percent, value] : telling)
        EXPECT_EQ(g_mediaVolumeTable[percent], value) << percent;
    // Neighbours may be equal, as 99 and 100 are, so the test asks for "not rising" rather than
    // "falling".
    for (int p = 1; p <= 100; ++p)
        EXPECT_LE(g_mediaVolumeTable[p], g_mediaVolumeTable[p - 1]) << p;
    // The function holds its argument within 0 to 100 before the lookup: 150 counts as 100 and
    // gives 0, -5 counts as 0 and gives 10000. Indexing the table directly has no such protection.
    EXPECT_EQ(MediaVolumeAttenuation(150), 0);
    EXPECT_EQ(MediaVolumeAttenuation(-5), 10000);
}

TEST(MediaPlayerTables, AbstractOperationsLogAndRaise)
{
    cMultimediaPlayer base;
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"cMultimediaPlayer::RenderFile", [&] { base.RenderFile("x", 0); }},
        {"cMultimediaPlayer::Play", [&] { base.Play(0.0f); }},
        {"cMultimediaPlayer::Update", [&] { base.Update(); }},
        {"cMultimediaPlayer::GetPlayPosition", [&] { base.GetPlayPosition(); }},
    };
    for (const auto& [name, call] : calls)
    {
        // A fresh capture for each call, so a message left by the previous operation cannot
        // satisfy this one.
        cLog log;
        bool raised = false;
        try
        {
            call();
        }
        catch (const cBackTraceException&)
        {
            raised = true;
        }
        EXPECT_TRUE(raised) << name;
        // The newline is part of the searched text, so a longer operation name that merely begins
        // the same way does not match.
        EXPECT_NE(log.Text().find(std::string("PURE virtual function call : ") + name + "\n"),
                  std::string::npos)
            << log.Text();
    }
}

// --- cMusic --------------------------------------------------------------------------------

TEST_F(MediaPlayer, MusicPositionsFollowTheClockAndPlayStartsAtTheFraction)
{
    // Declared before the player and so destroyed after it: the player's destructor still runs on
    // the fake clock.
    cClock clock;
    cMusic music;
    ASSERT_EQ(music.RenderFile(File("Sound/Test/loop_smpl.wav").c_str(), 0), 1);
    EXPECT_EQ(music.IsLoaded(), 1);
    EXPECT_EQ(music.GetPlayPosition(), 0.0);
    music.Play(0.0f);
    EXPECT_EQ(music.IsPlaying(), 1);
    // The clip lasts one second, so the position in seconds and the fraction given to Play are the
    // same number: 250 ms reads 0.25, and Play(0.5) below starts at 0.5.
    clock.Advance(250);
    EXPECT_NEAR(music.GetPlayPosition(), 0.25, 0.01);
    music.Play(0.5f);
    EXPECT_NEAR(music.GetPlayPosition(), 0.5, 0.01);
    clock.Advance(100);
    EXPECT_NEAR(music.GetPlayPosition(), 0.6, 0.01);
    music.Stop();
    EXPECT_EQ(music.IsPlaying(), 0);
    // Had Stop not frozen the position, these 300 ms would carry it from 0.6 to 0.9.
    clock.Advance(300);
    EXPECT_NEAR(music.GetPlayPosition(), 0.6, 0.01); // stopped: the position waits
}

TEST_F(MediaPlayer, MusicEndCallsBackEveryUpdateUnlessLooping)
{
    cClock clock;
    cMusic music;
    ASSERT_EQ(music.RenderFile(File("Sound/Test/loop_smpl.wav").c_str(), 0), 1);
    music.SetFinishCallback(CountFinish);
    music.Play(0.0f);
    // An update in mid-clip must not report the end.
    music.Update();
    EXPECT_EQ(g_finishCalls, 0);
    // 200 ms more than the clip holds, so an unclamped position would read 1.2.
    clock.Advance(1200);
    EXPECT_EQ(music.GetPlayPosition(), 1.0); // never past the end
    // The end is noticed in Update, not when the clock passes it, and it is not used up by being
    // reported: two updates give two calls. A callback therefore has to cope with being called
    // again.
    music.Update();
    music.Update();
    EXPECT_EQ(g_finishCalls, 2);
    EXPECT_EQ(music.IsPlaying(), 0);

    // With looping on, the update that finds the end still calls back (2 becomes 3), then starts
    // the clip anew. The 100 ms of overshoot are dropped: the position is 0.0, not 0.1.
    music.SetLooping(1);
    music.Play(0.0f);
    clock.Advance(1100);
    music.Update();
    EXPECT_EQ(g_finishCalls, 3);
    EXPECT_EQ(music.IsPlaying(), 1);
    EXPECT_NEAR(music.GetPlayPosition(), 0.0, 0.01); // started again from the beginning
}

TEST_F(MediaPlayer, MusicVolumeIsClampedAndReachesTheGraph)
{
    cMusic music;
    music.SetVolume(40); // before loading: stored only
    EXPECT_EQ(music.GetVolume(), 40);
    ASSERT_EQ(music.RenderFile(File("Music/credits.wav").c_str(), 0), 1);
    const struct
    {
        int given, stored;
        long graph;
    } cases[] = {{150, 100, 0}, {-5, 0, -10000}, {50, 50, -600}, {1, 1, -4000}, {99, 99, 0}};
    // SetGain clamps first, and the clamped value picks the attenuation: -5 is stored as 0 and
    // reaches the graph as -10000. 99 stays 99 when read back, although it sounds the same as 100.
    for (const auto& c : cases)
    {
        music.SetGain(c.given);
        EXPECT_EQ(music.GetVolume(), c.stored) << c.given;
        EXPECT_EQ(music.GetGraph()->GetVolume(), c.graph) << c.given;
    }
}

TEST_F(MediaPlayer, MusicThatCannotLoadLogsOnceAndDoesNothing)
{
    cClock clock;
    cMusic music;
    cLog log;
    // A failed load returns 0 and logs the path together with the name of the error code.
    EXPECT_EQ(music.RenderFile(File("Music/missing.wav").c_str(), 0), 0);
    EXPECT_NE(log.Text().find("Could not automatically buid graph (file not found ?) " +
                              File("Music/missing.wav") + ": CTL_E_FILENOTFOUND\n"),
              std::string::npos)
        << log.Text();
    // Play on a player with nothing loaded changes no state: it does not count as playing, and the
    // requested 0.5 does not show up as a position.
    music.Play(0.5f);
    EXPECT_EQ(music.IsPlaying(), 0);
    EXPECT_EQ(music.GetPlayPosition(), 0.0);
    // The failure leaves nothing behind: a good file loads, and after that no other.
    EXPECT_EQ(music.RenderFile(File("Music/credits.wav").c_str(), 0), 1);
    // This file is good in itself; it is refused because the player already holds one. A player
    // serves a single file for its whole life.
    EXPECT_EQ(music.RenderFile(File("Sound/Test/loop_smpl.wav").c_str(), 0), 0);

    // Bytes that are no media file at all.
    const std::string junk = File("junk.wav");
    // The file exists but has no recognisable format, so the error has to differ from the one for
    // a missing file.
    zrtest::WriteFileText(junk, std::string(3000, 'x'));
    // A new player, because the first would refuse any file now and the format error would not be
    // reached.
    cMusic other;
    EXPECT_EQ(other.RenderFile(junk.c_str(), 0), 0);
    EXPECT_NE(log.Text().find("CTL_E_INVALIDFILEFORMAT"), std::string::npos) << log.Text();
}

TEST_F(MediaPlayer, MusicGetPinFindsTheGraphsOutput)
{
    cMusic music;
    // A null graph is allowed and yields no pin.
    EXPECT_EQ(cMusic::GetPin(nullptr, 1), nullptr);
    ASSERT_EQ(music.RenderFile(File("Music/credits.wav").c_str(), 0), 1);
    const tMediaPin* pin = cMusic::GetPin(music.GetGraph(), 1);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->kind, MEDIA_PIN_AUDIO);
    // Asked with 0 the same graph yields nothing, which shows that the second argument takes part
    // in the search.
    EXPECT_EQ(cMusic::GetPin(music.GetGraph(), 0), nullptr);
}

// --- cMoviePlayer ---------------------------------------------------------------------------

TEST_F(MediaPlayer, MovieTilesFollowTheVideoSize)
{
    // Opened before any player, since loading a movie registers its tile shaders with the shader
    // manager, and declared first so that it outlives the players.
    zrtest::cPixelRenderer pix;
    ASSERT_TRUE(pix.Open(640, 480));
    // A tile side of 256 holds 254 picture pixels and a border texel at either end. For tiles.avi,
    // 640 = 254 + 254 + 132, so the last column is 132 + 2 = 134 wide; 480 = 254 + 226, so the
    // last row is 228 high. An exact multiple of 254 leaves no narrow tile.
    const struct
    {
        const char* file;
        int across, down;
        std::vector<int> widths, heights;
    } cases[] = {
        {"tiles.avi", 3, 2, {256, 256, 134}, {256, 228}},
        {"square.avi", 1, 1, {256}, {256}},
        {"wide.avi", 2, 1, {256, 256}, {256}},
        {"edge.avi",
         17,
         1,
         {256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 34},
         {18}},
    };
    int firstTile = -1;
    for (const auto& c : cases)
    {
        // Lives for one file, as a player cannot load twice.
        cMoviePlayer player;
        ASSERT_EQ(player.RenderFile(File(c.file).c_str(), 0), 1) << c.file;
        ASSERT_EQ(player.GetTilesAcross(), c.across) << c.file;
        ASSERT_EQ(player.GetTilesDown(), c.down) << c.file;
        for (int i = 0; i < c.across; ++i)
            EXPECT_EQ(player.GetTileWidth(i), c.widths[size_t(i)]) << c.file << " column " << i;
        for (int j = 0; j < c.down; ++j)
            EXPECT_EQ(player.GetTileHeight(j), c.heights[size_t(j)]) << c.file << " row " << j;
        for (int j = 0; j < c.down; ++j)
            for (int i = 0; i < c.across; ++i)
            {
                char name[64];
                // Tiles are numbered row by row: with three across, column 1 of row 1 is 1 + 1 * 3
                // = 4.
                snprintf(name, sizeof name, "Movie0Shader%d", i + j * c.across);
                EXPECT_EQ(player.GetTileShader(i, j), shaderManager->GetShaderIndex(name)) << name;
                // An unknown name gives -1, and two -1 would pass the comparison above, so the
                // index is also checked for being real.
                EXPECT_GE(player.GetTileShader(i, j), 0) << name;
            }
        // Loaded once: a second file is refused.
        EXPECT_EQ(player.RenderFile(File(c.file).c_str(), 0), 0);
        // The tile shaders stay after a player goes; the next one takes them again by name.
        if (firstTile < 0)
            firstTile = player.GetTileShader(0, 0);
        EXPECT_EQ(player.GetTileShader(0, 0), firstTile) << c.file;
        // The first picture is taken, cut into every tile and drawn.
        cClock clock;
        player.SetPositions(0, 0, 640, 480);
        player.Play(0.0f);
        // A request of 1 asks for a picture; it drops to 0 once the streaming thread has filled
        // the frame buffer. The update must wait for that, or there would be nothing new to
        // upload.
        ASSERT_TRUE(WaitFor([&] { return player.GetFrameRequest() == 0; })) << c.file;
        // Update both uploads and draws, so it runs inside a frame of the renderer. The upload
        // sets the request back to 1.
        pix.Frame(0xFF000000u, [&] { player.Update(); });
        EXPECT_EQ(player.GetFrameRequest(), 1) << c.file;
    }
}

TEST_F(MediaPlayer, MovieRefusesAnOversizedHeaderWithOneLogLine)
{
    zrtest::cPixelRenderer pix;
    ASSERT_TRUE(pix.Open(640, 480));
    cLog log;
    cMoviePlayer player;
    const std::string path = File("oversize.avi");
    EXPECT_EQ(player.RenderFile(path.c_str(), 0), 0);
    EXPECT_EQ(player.IsLoaded(), 0);
    EXPECT_NE(log.Text().find("Could not load file \"" + path + "\": E_INVALIDARG\n"),
              std::string::npos)
        << log.Text();
    // Other tests register this same name, so the check relies on the renderer opened above
    // starting without any movie tiles.
    EXPECT_EQ(shaderManager->GetShaderIndex("Movie0Shader0"), -1); // nothing was sized from it
    player.Update();                                               // draws nothing, does not fail
}

// Every texel of every tile against a model of the cut: the inner texels and the border repeat
// the picture's pixel at (x0 + tx - 1, y0 + ty - 1) held inside the picture; the corners are
// magenta. Random pictures of sizes around the tile side, both texel formats.
TEST(MovieCopyImage, TilesMatchTheClampedCutOfThePicture)
{
    // The seed is new on each run and appears in a failure's trace. To repeat a failure, put that
    // number here in place of random_device.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Two tiles each way with remainders, one exact tile, two exact tiles, and sizes just past an
    // edge: 255 leaves a second column with a single picture pixel, 3 texels wide with its
    // borders.
    const int sizes[][2] = {{640, 480}, {254, 254}, {508, 254}, {255, 17}, {16, 300}};
    for (const auto& size : sizes)
    {
        const int vw = size[0], vh = size[1];
        std::vector<uint8_t> frame(size_t(vw) * vh * 3);
        for (uint8_t& b : frame)
            b = uint8_t(random());
        // Takes y from the top, while the buffer is stored bottom-up: y = 0 is the last row. Rows
        // are packed without padding, so 255 pixels take 765 bytes.
        auto pixel = [&](int x, int y) { return frame.data() + (size_t(vh - 1 - y) * vw + x) * 3; };
        // Division rounded up: 254 gives 507 / 254 = 1 tile, 255 gives 508 / 254 = 2.
        const int across = (vw + 253) / 254, down = (vh + 253) / 254;
        for (int bpp : {16, 32})
            for (int j = 0; j < down; ++j)
                for (int i = 0; i < across; ++i)
                {
                    // The last column takes what is left plus two border texels: 640 % 254 = 132
                    // gives 134. A remainder of 0, as with 508, means the last tile is full.
                    const int tw = i == across - 1 && vw % 254 ? vw % 254 + 2 : 256;
                    const int th = j == down - 1 && vh % 254 ? vh % 254 + 2 : 256;
                    // The filler marks texels that CopyImage has not touched. The buffer is sized
                    // for 32 bits; the 16-bit pass uses half of it.
                    std::vector<uint32_t> texels(256 * 256, 0x12345678u);
                    const int pitch = 256 * bpp / 8;
                    // The origin and size are in picture pixels without the border, hence 254
                    // steps and tw - 2; CopyImage adds the border itself.
                    cMoviePlayer::CopyImage(texels.data(), pitch, bpp, frame.data(), vw, vh,
                                            i * 254, j * 254, tw - 2, th - 2);
                    const uint8_t* base = reinterpret_cast<const uint8_t*>(texels.data());
                    int wrong = 0;
                    // Stops after five wrong texels, so that a broken cut does not flood the log
                    // with thousands of lines.
                    for (int ty = 0; ty < th && wrong < 5; ++ty)
                        for (int tx = 0; tx < tw && wrong < 5; ++tx)
                        {
                            const bool corner =
                                (tx == 0 || tx == tw - 1) && (ty == 0 || ty == th - 1);
                            uint32_t expected;
                            // At the picture's edge the border repeats the edge pixel: tile 0,
                            // texel 0 asks for -1 and gets 0. Between tiles it holds the
                            // neighbour's pixel: tile 1, texel 0 is 254 + 0 - 1 = 253, the last
                            // inner pixel of tile 0.
                            const uint8_t* p = pixel(std::clamp(i * 254 + tx - 1, 0, vw - 1),
                                                     std::clamp(j * 254 + ty - 1, 0, vh - 1));
                            uint32_t got;
                            if (bpp == 16)
                            {
                                // The frame is BGR, so p[2] is red and goes to the top five bits,
                                // green gets six, blue five. Low bits are cut off, not rounded.
                                // Full red and blue without green is 0xF81F, magenta.
                                expected = corner ? 0xF81Fu
                                                  : uint32_t(((p[2] >> 3) << 11) |
                                                             ((p[1] >> 2) << 5) | (p[0] >> 3));
                                got = reinterpret_cast<const uint16_t*>(base + ty * pitch)[tx];
                            }
                            else
                            {
                                // The same magenta in 32 bits. Alpha is always opaque, as the
                                // movie frame has none to copy.
                                expected = corner ? 0xFFFF00FFu
                                                  : 0xFF000000u | (p[2] << 16) | (p[1] << 8) | p[0];
                                got = reinterpret_cast<const uint32_t*>(base + ty * pitch)[tx];
                            }
                            if (got != expected)
                            {
                                ++wrong;
                                ADD_FAILURE() << vw << "x" << vh << " bpp " << bpp << " tile " << i
                                              << "," << j << " texel " << tx << "," << ty << ": "
                                              << std::hex << got << " not " << expected;
                            }
                        }
                    // Nothing beyond the tile's texels is written.
                    if (bpp == 32 && tw < 256)
                    {
                        // The first texel to the right of the tile's top row. For a full tile
                        // index 256 would already be the next row, and in 16 bits the index would
                        // not match the texel position, hence the condition.
                        EXPECT_EQ(texels[size_t(tw)], 0x12345678u);
                    }
                }
    }
}

// The first picture, taken by the grab callback on the streaming thread, uploaded and drawn at
// 1:1 on llvmpipe: the screen shows the test's own decode of that picture.
TEST_F(MediaPlayer, MovieDrawsTheDecodedPictureAcrossItsTiles)
{
    int w = 0, h = 0;
    const std::vector<uint8_t> reference = DecodeFirstPicture(File("tiles.avi"), &w, &h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    for (int bpp : {32, 16})
    {
        SCOPED_TRACE("bpp " + std::to_string(bpp));
        zrtest::cPixelRenderer pix;
        ASSERT_TRUE(pix.Open(640, 480));
        // Set before the player exists, so loading, upload and drawing all run with 16-bit
        // textures in this pass.
        if (bpp == 16)
            pix->m_config.pfTexture = PF_R5G6B5;
        cClock clock;
        cMoviePlayer player;
        ASSERT_EQ(player.RenderFile(File("tiles.avi").c_str(), 0), 1);
        EXPECT_EQ(player.HasAudio(), 1);
        player.SetPositions(0, 0, 640, 480);
        EXPECT_EQ(player.GetFrameRequest(), 1); // the first decoded picture is taken at once
        player.Play(0.0f);
        // The clock stands still, so this is the picture for time 0, and it stays in the buffer
        // until the update below takes it.
        ASSERT_TRUE(WaitFor([&] { return player.GetFrameRequest() == 0; }));
        // The graph's picture is the decoder's, byte for byte.
        EXPECT_TRUE(std::equal(reference.begin(), reference.end(), player.GetFrameBuffer()));
        const std::vector<uint32_t> screen = pix.Frame(0xFF000000u, [&] { player.Update(); });
        EXPECT_EQ(player.GetFrameRequest(), 1); // uploaded: the next picture may come
        // Point sampling at the sprites' edges may land half a pixel either way: each screen pixel
        // must be the picture's pixel there or a neighbour's.
        const int tolerance = bpp == 16 ? 9 : 1;
        // The screen is top-down 0xAARRGGBB, the reference bottom-up BGR, hence 479 - y and the
        // crossed channel order. A place outside the picture matches nothing, which lets the
        // neighbour search run over the edges. The 16-bit tolerance is wider because cutting three
        // low bits alone can shift a channel by 7.
        auto near = [&](uint32_t s, int x, int y)
        {
            if (x < 0 || y < 0 || x >= 640 || y >= 480)
                return false;
            const uint8_t* p = reference.data() + (size_t(479 - y) * 640 + x) * 3;
            return std::abs(int((s >> 16) & 0xFF) - p[2]) <= tolerance &&
                   std::abs(int((s >> 8) & 0xFF) - p[1]) <= tolerance &&
                   std::abs(int(s & 0xFF) - p[0]) <= tolerance;
        };
        // Pixels that match at their own place are counted apart. The neighbour search alone would
        // accept a picture shifted by one pixel as a whole; requiring over nine tenths, 276480 of
        // 307200, does not.
        int wrong = 0, exact = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
            {
                const uint32_t s = screen[size_t(y) * 640 + x];
                if (near(s, x, y))
                {
                    ++exact;
                    continue;
                }
                bool found = false;
                for (int dy = -1; dy <= 1 && !found; ++dy)
                    for (int dx = -1; dx <= 1 && !found; ++dx)
                        found = near(s, x + dx, y + dy);
                // The count goes on to the end, while just the first five wrong pixels are
                // printed.
                if (!found && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << s;
            }
        EXPECT_GT(exact, 640 * 480 * 9 / 10);
        EXPECT_EQ(wrong, 0);
        // For looking at a failure by eye: with this variable set, screen and reference are
        // written as PPM images, the reference turned the right way up.
        if (getenv("ZR_DUMP_MOVIE"))
        {
            std::ofstream a("/tmp/movie_screen.ppm", std::ios::binary),
                b("/tmp/movie_ref.ppm", std::ios::binary);
            a << "P6 640 480 255\n";
            b << "P6 640 480 255\n";
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x)
                {
                    const uint32_t v = screen[size_t(y) * 640 + x];
                    a << char(v >> 16) << char(v >> 8) << char(v);
                    const uint8_t* p = reference.data() + (size_t(479 - y) * 640 + x) * 3;
                    b << char(p[2]) << char(p[1]) << char(p[0]);
                }
        }
        // Uploads come at most every 30 ms: the update just after one only draws.
        clock.Advance(190); // picture 1 (100 ms) is due, picture 2 not yet
        // Picture 1 arrives now, 190 ms after the first upload and so well past the 30 ms limit;
        // the next update takes it and starts the interval anew.
        ASSERT_TRUE(WaitFor([&] { return player.GetFrameRequest() == 0; }));
        pix.Frame(0xFF000000u, [&] { player.Update(); });
        EXPECT_EQ(player.GetFrameRequest(), 1);
        clock.Advance(10); // 200 ms: picture 2 is due
        ASSERT_TRUE(WaitFor([&] { return player.GetFrameRequest() == 0; }));
        pix.Frame(0xFF000000u, [&] { player.Update(); });
        EXPECT_EQ(player.GetFrameRequest(), 0); // 10 ms after the last: not taken
        // 10 + 20 ms is exactly 30, so this also fixes the limit as inclusive.
        clock.Advance(20);
        pix.Frame(0xFF000000u, [&] { player.Update(); });
        EXPECT_EQ(player.GetFrameRequest(), 1); // 30 ms: taken
        player.Stop();
    }
}

TEST_F(MediaPlayer, MovieWithoutSoundPlaysAndOnlyStoresTheGain)
{
    zrtest::cPixelRenderer pix;
    ASSERT_TRUE(pix.Open(320, 240));
    cClock clock;
    cMoviePlayer player;
    ASSERT_EQ(player.RenderFile(File("silent.avi").c_str(), 0), 1);
    EXPECT_EQ(player.HasAudio(), 0);
    // Without an audio stream the gain is kept for reading back, but the graph's volume stays at 0
    // instead of taking the attenuation for 30.
    player.SetGain(30);
    EXPECT_EQ(player.GetGain(), 30);
    EXPECT_EQ(player.GetGraph()->GetVolume(), 0);
    player.SetFinishCallback(CountFinish);
    player.Play(0.0f);
    EXPECT_EQ(player.IsPlaying(), 1);
    clock.Advance(1000); // ten frames at ten a second
    // As with music, the end takes effect in Update: the player stops and calls back there, not
    // when the clock reaches the last frame.
    player.Update();
    EXPECT_EQ(player.IsPlaying(), 0);
    EXPECT_EQ(g_finishCalls, 1);
    int x = -1, y = -1, vw = 0, vh = 0;
    // The corner comes back as given, but the size read back is 160 by 120, not the 320 by 240
    // passed in. The two calls therefore cannot be paired to save and restore a placement.
    player.SetPositions(10, 20, 320, 240);
    player.GetPositions(&x, &y, &vw, &vh);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(vw, 160);
    EXPECT_EQ(vh, 120);
}

TEST_F(MediaPlayer, PlayMoviePlaysToTheEndOrRefuses)
{
    zrtest::cPixelRenderer pix;
    ASSERT_TRUE(pix.Open(320, 240));
    cLog log;
    // A file that cannot be loaded returns 0 without playing. Success is 1, and it comes after the
    // movie has run out, because the call blocks until then.
    EXPECT_EQ(PlayMovie(File("missing.avi").c_str()), 0);
    EXPECT_EQ(PlayMovie(File("oversize.avi").c_str()), 0);
    // The silent clip lasts one second on the real clock.
    const auto start = std::chrono::steady_clock::now();
    // No cClock here: the blocking loop needs time to pass, and with a standing clock the end
    // would not come.
    EXPECT_EQ(PlayMovie(File("silent.avi").c_str()), 1);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower bound shows that the clip was really played through; the wide upper one leaves
    // room for a slow machine.
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 5.0);
}

// A second play of a 300-frame movie leaves the allocator and every shader's references as the
// first play left them (the tile shaders stay loaded between plays).
TEST_F(MediaPlayer, ReplayingAMovieLeavesAllocatorAndShadersAsTheFirstPlay)
{
    zrtest::cPixelRenderer pix;
    ASSERT_TRUE(pix.Open(320, 240));
    tMovieSpec spec;
    spec.fps = 150; // 300 frames in two seconds of the real clock
    spec.frames = 300;
    spec.gop = 30;
    spec.withSound = 0;
    std::string error;
    const std::string path = File("long.avi");
    ASSERT_EQ(WriteMovie(path.c_str(), spec, &error), 1) << error;
    ASSERT_NE(shaderManager, nullptr);
    auto references = []
    {
        // One entry per shader slot, -1 for an empty one. Comparing the vectors catches a changed
        // count as well as a shader added or dropped.
        std::vector<int> out;
        for (int i = 0; i < shaderManager->GetShadersCount(); ++i)
        {
            cShader* s = shaderManager->GetShader(i);
            out.push_back(s ? s->m_nRefCount : -1);
        }
        return out;
    };
    SetMemoryStatistics(1);
    // The first play is the baseline, not part of the check: it registers the tile shaders, which
    // stay loaded and would look like a leak.
    ASSERT_EQ(PlayMovie(path.c_str()), 1);
    const tMemoryStatistics first = GetMemoryStatistics();
    const std::vector<int> shadersAfterFirst = references();
    ASSERT_EQ(PlayMovie(path.c_str()), 1);
    const tMemoryStatistics second = GetMemoryStatistics();
    SetMemoryStatistics(0);
    // Allocations minus releases is what is still alive. The totals themselves grow with a second
    // play, but the difference must not; a block lost per frame would raise it by 300.
    EXPECT_EQ((second.m_smalloc + second.m_snew) - (second.m_sfree + second.m_sdelete),
              (first.m_smalloc + first.m_snew) - (first.m_sfree + first.m_sdelete));
    EXPECT_EQ(references(), shadersAfterFirst);
}
