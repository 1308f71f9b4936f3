// The dedicated server's console input: lines read from a real pipe as a server's standard input
// gives them, in pieces, without ever blocking, one a frame, and refused whole when the
// console's input line could not hold them.
#include "app/OperatorConsole.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace
{
class OperatorConsole : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(pipe(m_pipe), 0); }
    void TearDown() override
    {
        for (int& fd : m_pipe)
            if (fd >= 0)
                close(fd);
    }
    void Write(const std::string& text)
    {
        ASSERT_EQ(write(m_pipe[1], text.data(), text.size()), ssize_t(text.size()));
    }
    void CloseWriter()
    {
        close(m_pipe[1]);
        m_pipe[1] = -1;
    }
    // One poll; what it took and refused joins the lists.
    int Poll(cConsoleLineReader& reader)
    {
        return reader.Poll([&](const char* line) { m_lines.push_back(line); },
                           [&](const char* why) { m_refused.push_back(why); });
    }
    // Polls until nothing is ready; the number of polls that handed something out.
    int Drain(cConsoleLineReader& reader)
    {
        int handed = 0;
        while (Poll(reader) && handed < 100000)
            ++handed;
        return handed;
    }

    int m_pipe[2] = {-1, -1};
    std::vector<std::string> m_lines, m_refused;
};
} // namespace

TEST_F(OperatorConsole, LinesComeWholeWhateverPiecesTheyArriveIn)
{
    cConsoleLineReader reader(m_pipe[0]);
    // Nothing typed: the poll returns at once.
    EXPECT_EQ(Poll(reader), 0);
    EXPECT_TRUE(m_lines.empty());

    const std::string at255(255, 'a'), at256(256, 'b');
    const struct
    {
        const char* m_what;
        std::vector<std::string> m_pieces;
        std::vector<std::string> m_lines;
        size_t m_refused;
    } cases[] = {
        {"one line", {"srvAddBot()\n"}, {"srvAddBot()"}, 0},
        {"a line in three pieces", {"srvSet", "BotSkill(0", ".5)\n"}, {"srvSetBotSkill(0.5)"}, 0},
        {"two lines at once, the second cut", {"a()\nb(", ")\n"}, {"a()", "b()"}, 0},
        {"a terminal's carriage return, tabs",
         {"AppVersion()\r\n", "\tx\t(1)\n"},
         {"AppVersion()", " x (1)"},
         0},
        {"blank lines", {"\n  \n\r\n\t\n"}, {}, 0},
        {"the longest line", {at255 + "\n"}, {at255}, 0},
        {"the longest line with a carriage return", {at255 + "\r\n"}, {at255}, 0},
        {"one character too many, refused whole", {at256 + "\n", "after()\n"}, {"after()"}, 1},
        {"an overlong line over several reads", {at255, at256, at256 + "\nok()\n"}, {"ok()"}, 1},
        {"control characters",
         {"srvKickClient(\x1b[2J)\n", std::string("a\0b\n", 4), "c\x7f\n"},
         {},
         3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_what);
        m_lines.clear();
        m_refused.clear();
        int handed = 0;
        for (const std::string& piece : c.m_pieces)
        {
            Write(piece);
            handed += Drain(reader);
        }
        EXPECT_EQ(m_lines, c.m_lines);
        EXPECT_EQ(size_t(handed), c.m_lines.size() + c.m_refused);
        EXPECT_EQ(m_refused.size(), c.m_refused);
    }
    EXPECT_FALSE(reader.Ended());
}

TEST_F(OperatorConsole, PastedLinesRunOneAFrameAndTheEndKeepsTheLastLine)
{
    cConsoleLineReader reader(m_pipe[0]);
    std::string typed;
    for (int i = 0; i < 1000; ++i)
        typed += "srvAddBot()\n";
    Write(typed + "Exit()");
    // The first frame reads one buffer and runs its first line; the rest waits in the pipe.
    EXPECT_EQ(Poll(reader), 1);
    EXPECT_EQ(m_lines.size(), 1u);
    int waiting = 0;
    ASSERT_EQ(ioctl(m_pipe[0], FIONREAD, &waiting), 0);
    EXPECT_EQ(size_t(waiting), typed.size() + 6 - cConsoleLineReader::kReadSize);
    CloseWriter();
    int frames = 1;
    while (!reader.Ended() && frames < 2000)
    {
        Poll(reader);
        ++frames;
    }
    ASSERT_EQ(m_lines.size(), 1001u);
    EXPECT_EQ(m_lines.back(), "Exit()");
    // A line a frame: the unfinished last one comes in the frame that read the end.
    EXPECT_EQ(frames, 1001);
    EXPECT_EQ(Poll(reader), 0);

    // An input that was never open ends the reading at once.
    cConsoleLineReader none(-1);
    EXPECT_EQ(Poll(none), 0);
    EXPECT_TRUE(none.Ended());
}

// What a player sent reaches the operator's terminal without its control characters.
TEST(OperatorConsoleEcho, ControlCharactersGoOutAsQuestionMarks)
{
    char buffer[128] = {};
    FILE* out = fmemopen(buffer, sizeof buffer, "w");
    ASSERT_NE(out, nullptr);
    WriteConsoleEcho(out, "Odo\x1b]0;owned\x07: hi\r\x7f \xc3\xa9");
    fclose(out);
    EXPECT_STREQ(buffer, "Odo?]0;owned?: hi?? \xc3\xa9\n");
}
