// The server information text of the compact server record: the texts of every game type from
// records laid out byte by byte, and a buffer that never overruns.
#include "objects/level/VerboseServerInfo.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
tCompactServerInfo Record(const std::vector<uint8_t>& bytes)
{
    tCompactServerInfo info;
    std::vector<uint8_t> all(23, 0);
    std::copy(bytes.begin(), bytes.end(), all.begin());
    memcpy(&info, all.data(), 23);
    return info;
}

std::string Text(const tCompactServerInfo& info, const std::string& before = "")
{
    char text[4096];
    snprintf(text, sizeof text, "%s", before.c_str());
    VerboseServerInfo(&info, text, sizeof text);
    return text;
}
} // namespace

TEST(HudServerInfo, TheTextsOfEveryGameType)
{
    // No multiplayer game: FF and 22 zeros; a zero type reads the same.
    EXPECT_EQ(Text(Record({0xFF}), "old"), "Server not configured!\n");
    EXPECT_EQ(Text(Record({0x00}), "old"), "Server not configured!\n");
    // The worked Capture The Flag record.
    const tCompactServerInfo ctf =
        Record({0x04, 0xFF, 0xFF, 0x08, 0x00, 0x14, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD,
                0xFF, 0x01, 0x00, 0x03, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00});
    EXPECT_EQ(Text(ctf, "old"), "Game type: Capture The Flag\n"
                                "\nCapture limit: 8\n"
                                "Time limit: 20 minutes\n"
                                "No respawn limit.\n"
                                "\nScoring strategy:\n"
                                "Suicide: -1\n"
                                "Kill same team: -3\n"
                                "Kill other team: 1\n"
                                "Player captures the flag: 3\n"
                                "Player returns the flag: 1\n"
                                "Team captures the flag: 1\n"
                                "Team returns the flag: 0\n");
    // The worked Team Deathmatch record.
    const tCompactServerInfo tdm = Record({0x03, 0x14, 0x00, 0xFF, 0xFF, 0x05, 0x00, 0x0A, 0x00,
                                           0xFF, 0xFF, 0x14, 0x00, 0xFD, 0xFF, 0x01, 0x00});
    EXPECT_EQ(Text(tdm), "Game type: Team Deathmatch\n"
                         "\nKills limit: 20\n"
                         "Time limit: 5 minutes\n"
                         "Respawn limit: 10\n"
                         "Number of rounds: 20\n"
                         "\nScoring strategy:\n"
                         "Suicide: -1\n"
                         "Kill same team: -3\n"
                         "Kill other team: 1\n");
    // Deathmatch with a kills limit of -1, and Survival.
    const tCompactServerInfo dm =
        Record({0x02, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00, 0x02});
    EXPECT_EQ(Text(dm), "Game type: Deathmatch\n"
                        "\nKills limit: 65535\n"
                        "No time limit.\n"
                        "Respawn limit: 3\n"
                        "\nScoring strategy:\n"
                        "Suicide: 0\n"
                        "Kill: 2\n");
    const tCompactServerInfo survival =
        Record({0x01, 0x05, 0x00, 0x00, 0x00, 0x0A, 0x00, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(Text(survival), "Game type: Survival\n"
                              "\nKills limit: 5\n"
                              "Time limit: 10 minutes\n"
                              "No respawn limit.\n"
                              "\nScoring strategy:\n"
                              "Suicide: -2\n"
                              "Kill: -1\n");
    // Another type writes no type line and appends to the text there.
    EXPECT_EQ(Text(Record({0x07, 0x01, 0x00}), "before\n"), "before\n"
                                                            "\nKills limit: 1\n"
                                                            "Time limit: 0 minutes\n"
                                                            "Respawn limit: 0\n"
                                                            "\nScoring strategy:\n"
                                                            "Suicide: 0\n");
}

TEST(HudServerInfo, AnUnknownTypeOpenedAgainAndAgainStaysInTheBuffer)
{
    // The HUD's buffer of 4096 characters behind a guard the text must never reach.
    std::vector<char> buffer(4096 + 64, '#');
    buffer[0] = 0;
    for (int type = 5; type < 255; ++type)
    {
        const tCompactServerInfo info = Record({uint8_t(type), 0x34, 0x12});
        for (int open = 0; open < 100; ++open)
            VerboseServerInfo(&info, buffer.data(), 4096);
        ASSERT_LE(strlen(buffer.data()), 4095u);
        for (size_t i = 4096; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], '#');
        buffer[0] = 0;
    }
    // An unterminated buffer is cut at its last byte first; a null record is no game.
    std::vector<char> raw(64, 'x');
    const tCompactServerInfo info = Record({0x09});
    VerboseServerInfo(&info, raw.data(), raw.size());
    EXPECT_EQ(strlen(raw.data()), 63u);
    char text[64] = "x";
    VerboseServerInfo(nullptr, text, sizeof text);
    EXPECT_STREQ(text, "Server not configured!\n");
    VerboseServerInfo(&info, text, 0);
    VerboseServerInfo(&info, nullptr, 10);
    // Every type byte of a record from the wire, into a small buffer.
    for (int type = 0; type < 256; ++type)
    {
        char small[48] = "";
        const tCompactServerInfo t =
            Record({uint8_t(type), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x80, 0x00,
                    0x80,          0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80});
        VerboseServerInfo(&t, small, sizeof small);
        ASSERT_LT(strlen(small), sizeof small) << type;
    }
}
