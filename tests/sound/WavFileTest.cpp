// WAV reading against writers nobody here wrote (sox, libsndfile), the hand-made chunk orders
// and broken files, and the driver base's error names and abstract operations.

#include "SoundTestSupport.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "platform/DSound.h"
#include "sound/drivers/SndDrvBase.h"
#include "sound/drivers/SndDrvNone.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#ifdef ZR_HAVE_SNDFILE
#include <sndfile.h>
#endif

using namespace soundtest;

namespace
{
// A file that cannot be opened gives an empty string, not an error.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The shell's exit status is the answer, and the output is thrown away. The name goes into the
// command unquoted, so pass a plain word.
bool HaveTool(const char* tool)
{
    return zrtest::RunCommand(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0;
}

// The fields sndfile-info prints for the file's "fmt " chunk.
std::map<std::string, long> SndfileInfo(const std::string& path)
{
    std::string text;
    zrtest::RunCommand("sndfile-info '" + path + "'", &text);
    std::map<std::string, long> fields;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = line.substr(0, colon);
        // Trims the padding on both sides, so "  Block Align   : 4" is filed under "Block Align".
        // A key of blanks alone ends up empty.
        key.erase(0, key.find_first_not_of(' '));
        key.erase(key.find_last_not_of(' ') + 1);
        // The first value under a name stays, so a later line with the same name cannot replace
        // it. Base 0 lets strtol take decimal or 0x numbers, and a value that is not a number
        // becomes 0.
        if (!fields.count(key))
            fields[key] = strtol(line.c_str() + colon + 1, nullptr, 0);
    }
    return fields;
}

// What LoadWave gave back, with the samples copied into a string so that tests have no buffer to
// free.
struct tLoaded
{
    int m_length = 0;
    tWaveInfo m_info{};
    std::string m_data;
};

tLoaded Load(const char* name)
{
    tLoaded r;
    uint8_t* data = nullptr;
    // Filled with a pattern and not with zeros, so a field that LoadWave leaves unwritten fails a
    // comparison, even one that expects 0.
    memset(&r.m_info, 0xCD, sizeof r.m_info);
    r.m_length = cSndDrvBase::LoadWave(name, &data, &r.m_info);
    if (data)
    {
        // The returned length is the byte count of the buffer. When no buffer comes back, m_data
        // stays empty.
        r.m_data.assign(reinterpret_cast<char*>(data), size_t(r.m_length));
        GUARD("WavFileTest::Load");
        // The buffer passes to the caller, so it is released here once its bytes are copied.
        SFREE(data);
        UNGUARD;
    }
    return r;
}

class WavFile : public testing::Test
{
protected:
    // Only writes the files into the home. The test has to call Mount afterwards, before it loads
    // any of them by name.
    void CopyFixtures()
    {
        for (const char* name :
             {"canonical.wav", "fmt18_fact_list.wav", "list_before_fmt.wav",
              "smpl_before_fmt.wav", "smpl_two_loops.wav", "smpl_loop_past_data.wav",
              "wrong_avg_bytes.wav", "rifx.wav", "avi.wav", "stereo_8bit_odd.wav", "no_fmt.wav",
              "short_fmt.wav", "no_data.wav", "truncated_in_chunk.wav",
              "data_size_beyond_file.wav", "trailing_byte.wav"})
            m_home.Write(std::string("Sound\\") + name, ReadBytes(FixturePath(name)));
    }
    cDataHome m_home;
};
}

// Sox writes the files and two independent readers judge them: sndfile-info for the format fields
// and, where it is built in, libsndfile for the raw samples.
TEST_F(WavFile, SoxFilesReadAsLibsndfileReadsThem)
{
    if (!HaveTool("sox") || !HaveTool("sndfile-info"))
        GTEST_SKIP() << "sox or sndfile-info missing";
    struct tCase
    {
        int m_bits, m_channels, m_rate;
        // The length as sox takes it: "0.05" is seconds, "101s" is samples.
        const char* m_length;
    };
    std::vector<tCase> cases;
    // Two depths, two channel counts and four rates give 16 cases, and the odd-sized one below
    // makes 17.
    for (int bits : {8, 16})
        for (int channels : {1, 2})
            for (int rate : {8000, 11025, 22050, 44100})
                cases.push_back({bits, channels, rate, "0.05"});
    cases.push_back({8, 1, 8000, "101s"}); // an odd data chunk with its pad byte
    std::vector<std::string> names;
    for (const tCase& c : cases)
    {
        const std::string name = "sox_" + std::to_string(c.m_bits) + "_" +
                                 std::to_string(c.m_channels) + "_" + std::to_string(c.m_rate) +
                                 "_" + c.m_length + ".wav";
        const std::string path = m_home.PathOf("Sound\\" + name);
        // Sox writes straight to the path and not through Write, so the folder must be made here
        // first.
        zrtest::RunCommand("mkdir -p '" + m_home.Root() + "/Sound'");
        ASSERT_EQ(zrtest::RunCommand("sox -n -r " + std::to_string(c.m_rate) + " -c " +
                                     std::to_string(c.m_channels) + " -b " +
                                     std::to_string(c.m_bits) + " '" + path + "' synth " +
                                     c.m_length + " sine 300-3000"),
                  0);
        names.push_back(name);
    }
    // Mounted once all the files are there, because the manager covers the home as it stands at
    // that moment.
    m_home.Mount();
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const std::string path = m_home.PathOf("Sound\\" + names[i]);
        const tLoaded loaded = Load(("Sound\\" + names[i]).c_str());
        ASSERT_GT(loaded.m_length, 0) << names[i];
        // The fields are read with at(), which throws when the tool printed no such name, so a
        // missing field fails the test and is not compared as 0.
        const auto info = SndfileInfo(path);
        EXPECT_EQ(loaded.m_info.wfe.nChannels, info.at("Channels")) << names[i];
        EXPECT_EQ(long(loaded.m_info.wfe.nSamplesPerSec), info.at("Sample Rate")) << names[i];
        EXPECT_EQ(loaded.m_info.wfe.wBitsPerSample, info.at("Bit Width")) << names[i];
        EXPECT_EQ(loaded.m_info.wfe.nBlockAlign, info.at("Block Align")) << names[i];
        EXPECT_EQ(long(loaded.m_info.wfe.nAvgBytesPerSec), info.at("Bytes/sec")) << names[i];
        // The length is the data chunk's own size without the pad byte: 101 for the "101s" case,
        // though 102 bytes follow the chunk header.
        EXPECT_EQ(loaded.m_length, info.at("data")) << names[i];
        EXPECT_EQ(loaded.m_info.m_hasLoop, 0);
#ifdef ZR_HAVE_SNDFILE
        SF_INFO sfinfo{};
        SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &sfinfo);
        ASSERT_NE(sf, nullptr);
        // Room for 16 bytes more than LoadWave returned, so if libsndfile finds a longer data
        // chunk the strings differ instead of matching on a cut-off read.
        std::string raw(size_t(loaded.m_length) + 16, '\0');
        const sf_count_t got = sf_read_raw(sf, raw.data(), sf_count_t(raw.size()));
        sf_close(sf);
        raw.resize(size_t(got));
        EXPECT_TRUE(raw == loaded.m_data) << names[i];
#endif
    }
}

#ifdef ZR_HAVE_SNDFILE
// Takes a loop through a real writer: libsndfile stores it, LoadWaveInfo reads it, and the test
// decodes the same chunk by hand to compare.
TEST_F(WavFile, AnInstrumentLoopFromLibsndfileGivesTheLoopFields)
{
    const std::string path = m_home.PathOf("Sound\\loop.wav");
    zrtest::RunCommand("mkdir -p '" + m_home.Root() + "/Sound'");
    SF_INFO sfinfo{};
    sfinfo.samplerate = 22050;
    sfinfo.channels = 2;
    sfinfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &sfinfo);
    ASSERT_NE(sf, nullptr);
    SF_INSTRUMENT instrument{};
    instrument.basenote = 60;
    instrument.velocity_hi = 127;
    instrument.key_hi = 127;
    instrument.loop_count = 1;
    instrument.loops[0].mode = SF_LOOP_FORWARD;
    instrument.loops[0].start = 1000;
    instrument.loops[0].end = 5000;
    instrument.loops[0].count = 3;
    // Set before any frame is written, so that the loop can go into the header ahead of the
    // samples.
    ASSERT_EQ(sf_command(sf, SFC_SET_INSTRUMENT, &instrument, sizeof instrument), SF_TRUE);
    // 8000 frames of two 16-bit channels are 32000 bytes, the length expected from LoadWaveInfo
    // below.
    std::vector<short> frames(2 * 8000, 100);
    sf_writef_short(sf, frames.data(), 8000);
    sf_close(sf);
    m_home.Mount();

    tWaveInfo info{};
    int offset = 0;
    ASSERT_EQ(cSndDrvBase::LoadWaveInfo("Sound\\loop.wav", &info, &offset), 32000);
    ASSERT_EQ(info.m_hasLoop, 1);
    // libsndfile stores the end as the last frame of the loop, inclusive; the reader takes the
    // stored frame numbers times the block align.
    uint8_t smpl[60];
    const std::string bytes = ReadBytes(path);
    // A plain search is enough here: the samples are all 100, bytes 64 00, and cannot spell the
    // chunk's name.
    const size_t at = bytes.find("smpl");
    ASSERT_NE(at, std::string::npos);
    // Skips the 8 bytes of name and size. The 60 bytes taken are a 36-byte header and one loop of
    // 24.
    memcpy(smpl, bytes.data() + at + 8, 60);
    uint32_t start, end, count;
    // Within the loop, start is at 8, end at 12 and play count at 20, hence 44, 48 and 56 from the
    // start of the body.
    memcpy(&start, smpl + 44, 4);
    memcpy(&end, smpl + 48, 4);
    memcpy(&count, smpl + 56, 4);
    // A frame is 2 channels of 2 bytes, so the stored start of 1000 becomes byte 4000.
    EXPECT_EQ(info.m_loopStart, int(start * 4));
    EXPECT_EQ(info.m_loopEnd, int(end * 4));
    EXPECT_EQ(info.m_loopPlayCount, int(count));
    // Only start and count are held to the values set above. The end is compared just with what
    // the file stores, so the test does not depend on how the library counts it.
    EXPECT_EQ(start, 1000u);
    EXPECT_EQ(count, 3u);
}
#endif

// Compressed and float encodings, and also PCM with 24 bits or with four channels, must give
// length 0, no data and one known log line.
TEST_F(WavFile, FormatsTheDriversCannotPlayAreRefusedWithALine)
{
    if (!HaveTool("sox"))
        GTEST_SKIP() << "sox missing";
    // Each file name goes with the sox options that produce its format; rate, length and tone are
    // the same for all.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"msadpcm.wav", "-e ms-adpcm -b 4"},    {"imaadpcm.wav", "-e ima-adpcm -b 4"},
        {"float.wav", "-e floating-point -b 32"}, {"ulaw.wav", "-e u-law -b 8"},
        {"pcm24.wav", "-b 24"},                 {"quad.wav", "-b 16 -c 4"}};
    zrtest::RunCommand("mkdir -p '" + m_home.Root() + "/Sound'");
    for (const auto& c : cases)
        ASSERT_EQ(zrtest::RunCommand("sox -n -r 8000 " + c.second + " '" +
                                     m_home.PathOf("Sound\\" + c.first) + "' synth 0.05 sine 440"),
                  0)
            << c.first;
    m_home.Mount();
    for (const auto& c : cases)
    {
        // A new capture for each file, so a line logged for an earlier one cannot satisfy the
        // check.
        cLogCapture log;
        const std::string name = "Sound\\" + c.first;
        const tLoaded loaded = Load(name.c_str());
        EXPECT_EQ(loaded.m_length, 0) << c.first;
        EXPECT_TRUE(loaded.m_data.empty());
        // The message must hold the name just as it was passed in, backslash included.
        EXPECT_TRUE(log.Contains("File '" + name + "' has an unsupported format\n")) << log.Text();
    }
}

TEST_F(WavFile, ChunkOrdersAndBrokenFiles)
{
    CopyFixtures();
    m_home.Mount();
    // The samples of the canonical file, after 12 bytes of RIFF header, 24 of "fmt " and 8 of data
    // header. The other 2000-byte cases must yield these same bytes.
    const std::string canonical = ReadBytes(FixturePath("canonical.wav")).substr(44);
    struct tCase
    {
        const char* m_name;
        int m_length;   // expected result
        int m_offset;   // data offset, -1 when not checked
        int m_hasLoop;
    };
    // A length of 0 means the file is refused. A loop that cannot be used does not refuse it: the
    // files with two loops or with a loop past the data still load, with m_hasLoop 0. The 101
    // bytes of the odd stereo file come back as they are, not rounded to whole 2-byte frames.
    const tCase cases[] = {
        {"canonical.wav", 2000, 44, 0},
        {"fmt18_fact_list.wav", 2000, -1, 0},
        {"list_before_fmt.wav", 2000, -1, 0},
        {"smpl_before_fmt.wav", 20000, -1, 1},
        {"smpl_two_loops.wav", 20000, -1, 0},
        {"smpl_loop_past_data.wav", 2000, -1, 0},
        {"wrong_avg_bytes.wav", 2000, 44, 0},
        {"stereo_8bit_odd.wav", 101, 44, 0},
        {"rifx.wav", 0, -1, 0},
        {"avi.wav", 0, -1, 0},
        {"no_fmt.wav", 0, -1, 0},
        {"short_fmt.wav", 0, -1, 0},
        {"no_data.wav", 0, -1, 0},
        {"truncated_in_chunk.wav", 0, -1, 0},
        {"data_size_beyond_file.wav", 0, -1, 0},
        {"trailing_byte.wav", 0, -1, 0},
    };
    for (const tCase& c : cases)
    {
        cLogCapture log;
        const std::string name = std::string("Sound\\") + c.m_name;
        tWaveInfo info{};
        // Starts at -1, so an offset that was never written cannot pass for a real one.
        int offset = -1;
        EXPECT_EQ(cSndDrvBase::LoadWaveInfo(name.c_str(), &info, &offset), c.m_length) << c.m_name;
        if (c.m_offset >= 0)
        {
            EXPECT_EQ(offset, c.m_offset) << c.m_name;
        }
        EXPECT_EQ(info.m_hasLoop, c.m_hasLoop) << c.m_name;
        // Reads the file again through LoadWave, which must agree with LoadWaveInfo on the length.
        const tLoaded loaded = Load(name.c_str());
        EXPECT_EQ(loaded.m_length, c.m_length) << c.m_name;
        if (c.m_length == 2000)
        {
            EXPECT_TRUE(loaded.m_data == canonical) << c.m_name;
            // 88200 is 22050 frames a second of 4 bytes each, and it is expected for
            // wrong_avg_bytes.wav as well.
            EXPECT_EQ(loaded.m_info.wfe.nAvgBytesPerSec, 88200u) << c.m_name;
            EXPECT_EQ(loaded.m_info.wfe.nBlockAlign, 4);
        }
        if (c.m_length == 0)
        {
            // These files are refused without a "File ..." line, unlike missing files and
            // unsupported formats, which the tests expect to be logged.
            EXPECT_EQ(log.Count("File "), 0) << c.m_name << ": " << log.Text();
        }
    }
    // The loop of 1000 to 5000 frames of 16-bit stereo, though "smpl" came first.
    tWaveInfo info{};
    ASSERT_GT(cSndDrvBase::LoadWaveInfo("Sound\\smpl_before_fmt.wav", &info, nullptr), 0);
    // 1000 and 5000 frames times 4 bytes. The frame size is not known until "fmt " is read, so the
    // scaling cannot be finished when "smpl" is met. The end equals the data length of 20000, so a
    // loop may reach the very end of the data.
    EXPECT_EQ(info.m_loopStart, 4000);
    EXPECT_EQ(info.m_loopEnd, 20000);
    EXPECT_EQ(info.m_loopPlayCount, 3);
    {
        cLogCapture log;
        ASSERT_GT(cSndDrvBase::LoadWaveInfo("Sound\\smpl_loop_past_data.wav", &info, nullptr), 0);
        // The same info held a loop from the file before, so 0 here shows that the reader clears
        // the flag and does not just leave it alone.
        EXPECT_EQ(info.m_hasLoop, 0);
        EXPECT_TRUE(log.Contains("sample loop outside its data"));
    }
    {
        cLogCapture log;
        EXPECT_EQ(Load("Sound\\missing.wav").m_length, 0);
        EXPECT_TRUE(log.Contains("File Sound\\missing.wav not found\n"));
        // A null name is answered with 0, and a null offset pointer is allowed, as in the calls
        // above.
        EXPECT_EQ(cSndDrvBase::LoadWaveInfo(nullptr, &info, nullptr), 0);
    }
}

// One WAV is served loose, stored in a zip and deflated in a zip, and all three must load with the
// same samples.
TEST_F(WavFile, ArchivesServeTheSameBytes)
{
    if (!HaveTool("zip"))
        GTEST_SKIP() << "zip missing";
    CopyFixtures();
    // Packed in a folder outside the home, so zipped.wav and deflated.wav can be found only inside
    // the archives.
    zrtest::TempDir pack;
    zrtest::RunCommand("mkdir -p '" + pack.File("Sound") + "' && cp '" +
                       FixturePath("smpl_before_fmt.wav") + "' '" + pack.File("Sound/zipped.wav") +
                       "'");
    // The cd makes the entry names start at Sound/, like the loose files. -0 stores and -9
    // deflates; renaming between the two gives each archive its own entry with equal bytes.
    ASSERT_EQ(zrtest::RunCommand("cd '" + pack.Path() + "' && zip -q -0 '" + m_home.Root() +
                                 "/stored.zip' Sound/zipped.wav && mv Sound/zipped.wav "
                                 "Sound/deflated.wav && zip -q -9 '" +
                                 m_home.Root() + "/deflated.zip' Sound/deflated.wav"),
              0);
    m_home.Mount();
    const tLoaded loose = Load("Sound\\smpl_before_fmt.wav");
    // Asked for in another letter case and with a forward slash, to show that archive lookup minds
    // neither.
    const tLoaded stored = Load("sound/ZIPPED.wav");
    const tLoaded deflated = Load("Sound\\deflated.wav");
    ASSERT_EQ(loose.m_length, 20000);
    EXPECT_TRUE(stored.m_data == loose.m_data);
    EXPECT_TRUE(deflated.m_data == loose.m_data);
    // The loop fields must survive the archive too: 5000 frames of 4 bytes.
    EXPECT_EQ(deflated.m_info.m_loopEnd, 20000);
}

TEST(SndDrvBase, ErrorNamesOfTheDirectSoundCodes)
{
    cSndDrvNone driver;
    // CO_E_NOTINITIALIZED is given by its number. The cast is there because the literal is
    // unsigned while HRESULT is signed.
    const std::pair<HRESULT, const char*> names[] = {
        {DS_OK, "DS_OK"},
        {DS_NO_VIRTUALIZATION, "DS_NO_VIRTUALIZATION"},
        {DS_INCOMPLETE, "DS_INCOMPLETE"},
        {DSERR_UNSUPPORTED, "DSERR_UNSUPPORTED"},
        {DSERR_NOINTERFACE, "DSERR_NOINTERFACE"},
        {DSERR_GENERIC, "DSERR_GENERIC"},
        {DSERR_NOAGGREGATION, "DSERR_NOAGGREGATION"},
        {HRESULT(0x800401F0u), "CO_E_NOTINITIALIZED"},
        {DSERR_ACCESSDENIED, "DSERR_ACCESSDENIED"},
        {DSERR_OUTOFMEMORY, "DSERR_OUTOFMEMORY"},
        {DSERR_INVALIDPARAM, "DSERR_INVALIDPARAM"},
        {DSERR_ALLOCATED, "DSERR_ALLOCATED"},
        {DSERR_CONTROLUNAVAIL, "DSERR_CONTROLUNAVAIL"},
        {DSERR_INVALIDCALL, "DSERR_INVALIDCALL"},
        {DSERR_PRIOLEVELNEEDED, "DSERR_PRIOLEVELNEEDED"},
        {DSERR_BADFORMAT, "DSERR_BADFORMAT"},
        {DSERR_NODRIVER, "DSERR_NODRIVER"},
        {DSERR_ALREADYINITIALIZED, "DSERR_ALREADYINITIALIZED"},
        {DSERR_BUFFERLOST, "DSERR_BUFFERLOST"},
        {DSERR_OTHERAPPHASPRIO, "DSERR_OTHERAPPHASPRIO"},
        {DSERR_UNINITIALIZED, "DSERR_UNINITIALIZED"},
        {DSERR_BUFFERTOOSMALL, "DSERR_BUFFERTOOSMALL"},
        {DSERR_DS8_REQUIRED, "DSERR_DS8_REQUIRED"},
        {DSERR_OBJECTNOTFOUND, "DSERR_OBJECTNOTFOUND"},
    };
    for (const auto& n : names)
        EXPECT_STREQ(driver.GetErrorName(n.first), n.second);
    // A code outside the table gets a fixed text and not null, so callers can print the result as
    // it is.
    EXPECT_STREQ(driver.GetErrorName(1), "Unknown DS Error");
    // The published values of two of them.
    EXPECT_EQ(uint32_t(DSERR_NODRIVER), 0x88780078u);
    EXPECT_EQ(uint32_t(DSERR_INVALIDPARAM), 0x80070057u);
}

// Commands answer 1 as if they had worked, while calls that would create a sound or an environment
// answer 0. Code above the driver can therefore run unchanged without a sound device.
TEST(SndDrvBase, TheNullDriverAcceptsEverythingAndPlaysNothing)
{
    cSndDrvNone driver;
    EXPECT_STREQ(driver.m_driverName, "No sound");
    EXPECT_EQ(driver.Init(nullptr, 16), 1);
    ASSERT_EQ(driver.m_deviceCount, 1);
    EXPECT_STREQ(driver.m_deviceName[0], "No sound");
    // The entry after the last device is null, so the list can also be walked without the count.
    EXPECT_EQ(driver.m_deviceName[1], nullptr);
    EXPECT_EQ(driver.Set5(31, 0), 1);
    // The files named here do not exist; the answer is 0 and no file is needed for it.
    EXPECT_EQ(driver.NewSound("Sound\\does-not-exist.wav", 0, 1, 1), 0);
    EXPECT_EQ(driver.NewStreamingSound("Sound\\nor-this.wav", 0, 0), 0);
    EXPECT_EQ(driver.Play(0, 1), 1);
    EXPECT_EQ(driver.SoundState(0), 0);
    EXPECT_EQ(driver.Stop(0), 1);
    EXPECT_EQ(driver.Refresh3dSound(), 1);
    // Starts at 7 so that the 0 which Get1 writes can be told from a value left untouched.
    int value = 7;
    EXPECT_EQ(driver.Get1(0, 13, &value), 1);
    EXPECT_EQ(value, 0);
    float f = 2.5f;
    // Set back to 7 after Get1 cleared it, because Get2 and Get3 are expected to return 1 and
    // leave their outputs alone.
    value = 7;
    EXPECT_EQ(driver.Get2(0, 24, &f), 1);
    EXPECT_EQ(driver.Get3(2, &value), 1);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(driver.LoadEnvironment("Hall"), 0);
    EXPECT_EQ(driver.Set1(0, 2, -100), 1);
    EXPECT_EQ(driver.Set8(27, 1, 2, 3), 1);
}

namespace
{
// Overrides nothing, so each call lands in cSndDrvBase. It can be created at all only because the
// base gives its operations bodies instead of declaring them pure.
class cAbstractDriver : public cSndDrvBase
{
};
}

TEST(SndDrvBase, AnAbstractOperationLogsAndRaises)
{
    cAbstractDriver driver;
    cLogCapture log;
    bool raised = false;
    // Only cBackTraceException counts as the expected outcome; an exception of another type leaves
    // the test body and fails it.
    try
    {
        driver.Play(0, 0);
    }
    catch (const cBackTraceException&)
    {
        raised = true;
    }
    EXPECT_TRUE(raised);
    // The line names the class and the operation, which tells a maintainer which override a new
    // driver still lacks.
    EXPECT_TRUE(log.Contains("PURE virtual function call : cSndDrvBase::Play\n")) << log.Text();
    // The operations with bodies of their own do not raise.
    driver.SetListenerMatrix(nullptr);
    // The error names live in the base, so even a driver that overrides nothing can report them.
    EXPECT_STREQ(driver.GetErrorName(0), "DS_OK");
}
