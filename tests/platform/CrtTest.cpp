// The C runtime stand-ins: the 15-bit generator, case-insensitive comparisons, code pages.
#include "platform/Crt.h"

#include "platform/Sync.h"

#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace
{
TEST(Crt, RandGivesTheClassicSequence)
{
    // The first values of the Microsoft generator after srand(1).
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    srand(1);
    for (int value : expected)
        EXPECT_EQ(rand(), value);
    // std::rand and the named form are the same generator.
    srand(1);
    EXPECT_EQ(std::rand(), 41);
    EXPECT_EQ(crt_rand(), 18467);
    crt_srand(1);
    EXPECT_EQ(rand(), 41);
    EXPECT_EQ(RAND_MAX, 32767);
}

TEST(Crt, RandStaysInFifteenBitsAndReachesBothEnds)
{
    srand(12345);
    int lowest = 1 << 30, highest = -1;
    for (int i = 0; i < 1000000; ++i)
    {
        const int value = rand();
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
}

TEST(Crt, EachThreadStartsAtOneAndKeepsItsOwnState)
{
    srand(1);
    EXPECT_EQ(rand(), 41);
    int inThread[2] = {};
    std::thread worker(
        [&]
        {
            inThread[0] = rand();
            inThread[1] = rand();
        });
    worker.join();
    EXPECT_EQ(inThread[0], 41);
    EXPECT_EQ(inThread[1], 18467);
    // The thread's draws did not move this thread's sequence.
    EXPECT_EQ(rand(), 18467);
}

TEST(Crt, SharedLibrariesKeepTheSystemGenerator)
{
    // The program's rand is not exported, so a library looking rand up (Lua's math.random does)
    // reaches the C library's own generator and leaves the game's sequence alone.
    using tRand = int (*)();
    using tSrand = void (*)(unsigned);
    auto systemRand = reinterpret_cast<tRand>(dlsym(RTLD_DEFAULT, "rand"));
    auto systemSrand = reinterpret_cast<tSrand>(dlsym(RTLD_DEFAULT, "srand"));
    ASSERT_NE(systemRand, nullptr);
    ASSERT_NE(systemSrand, nullptr);
    EXPECT_NE(reinterpret_cast<void*>(systemRand), reinterpret_cast<void*>(&crt_rand));
    srand(1);
    systemSrand(1);
    bool wide = false;
    for (int i = 0; i < 8; ++i)
        wide = wide || systemRand() > 32767;
    EXPECT_TRUE(wide);
    EXPECT_EQ(rand(), 41);
}

TEST(Crt, CaseInsensitiveComparisonsLowerBothSides)
{
    struct tCase
    {
        const char* m_a;
        const char* m_b;
        int m_sign;
    };
    const tCase cases[] = {
        {"Data\\Library", "DATA\\LIBRARY", 0},
        {"abc", "ABD", -1},
        {"ABCD", "abc", 1},
        {"", "", 0},
        // Letters are lowered, so '_' (0x5F) sorts before them, unlike an upper-case compare.
        {"_", "a", -1},
        {"_", "A", -1},
        {"\xE9", "\xC9", 1}, // only ASCII letters fold
    };
    for (const tCase& c : cases)
    {
        const int result = _stricmp(c.m_a, c.m_b);
        EXPECT_EQ((result > 0) - (result < 0), c.m_sign) << c.m_a << " / " << c.m_b;
    }
    EXPECT_EQ(_stricmp(nullptr, "a"), 0x7FFFFFFF);
    EXPECT_EQ(_strnicmp("save12", "SAVE99", 4), 0);
    EXPECT_LT(_strnicmp("save12", "SAVE99", 5), 0);
    EXPECT_EQ(_strnicmp("ab", "AB", 10), 0);
    EXPECT_EQ(_strnicmp("x", "y", 0), 0);

    char text[] = "Data\\Library \xE9t\xE9";
    EXPECT_EQ(_strupr(text), text);
    EXPECT_STREQ(text, "DATA\\LIBRARY \xE9T\xE9");
    EXPECT_STREQ(_strlwr(text), "data\\library \xE9t\xE9");
    EXPECT_EQ(_strupr(nullptr), nullptr);
}

TEST(Crt, SystemCodePageIsWindows1252BothWays)
{
    // Every byte survives the trip through UTF-16 and back.
    char bytes[256];
    for (int i = 0; i < 256; ++i)
        bytes[i] = char(i);
    WCHAR wide[256];
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes, 256, wide, 256), 256);
    EXPECT_EQ(wide[0x41], u'A');
    EXPECT_EQ(wide[0x80], u'\u20AC'); // euro sign
    EXPECT_EQ(wide[0x92], u'\u2019');
    EXPECT_EQ(wide[0x9F], u'\u0178');
    EXPECT_EQ(wide[0xE9], u'\u00E9');
    char back[256];
    BOOL defaulted = TRUE;
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 256, back, 256, nullptr, &defaulted), 256);
    EXPECT_FALSE(defaulted);
    EXPECT_EQ(std::string(back, 256), std::string(bytes, 256));

    // A character outside the code page becomes the default character.
    const WCHAR chinese[] = u"a\u4E2Db";
    char out[8];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, chinese, -1, out, sizeof out, nullptr, &defaulted), 4);
    EXPECT_STREQ(out, "a?b");
    EXPECT_TRUE(defaulted);
}

TEST(Crt, ConversionSizesAndErrorsFollowWindows)
{
    // -1 counts the terminating zero; a size of 0 asks for the size.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    WCHAR two[2];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, two, 2), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(MultiByteToWideChar(1200, 0, "abc", -1, two, 2), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    // UTF-8: a character beyond the 16-bit plane takes a surrogate pair; broken input
    // becomes U+FFFD.
    WCHAR wide[8];
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, wide, 8), 2);
    EXPECT_EQ(wide[0], char16_t(0xD83D));
    EXPECT_EQ(wide[1], char16_t(0xDE00));
    char utf8[8];
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, 2, utf8, 8, nullptr, nullptr), 4);
    EXPECT_EQ(std::string(utf8, 4), "\xF0\x9F\x98\x80");
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xC3", 2, wide, 8), 2);
    EXPECT_EQ(wide[1], char16_t(0xFFFD));
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC0\xAF", 2, wide, 8), 1); // overlong '/'
    EXPECT_EQ(wide[0], char16_t(0xFFFD));
}
} // namespace
