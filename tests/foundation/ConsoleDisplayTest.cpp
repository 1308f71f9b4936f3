// The console's visible side: the toggle key, the display lines, typing and the editing keys,
// completion, history, scrolling, what it allocates, and the sprites Draw queues (through the
// recording renderer), with real key events through the input devices.
#include "foundation/console/Console.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "objects/level/CompactServerInfo.h"
#include "objects/level/VerboseServerInfo.h"
#include "render/Font.h"
#include "support/InputTestSupport.h"
#include "support/RenderRecorder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A font of fixed 8-pixel glyphs, 16 high, without a file (its shader slot is made up).
void FixedFont(cFont& font)
{
    font.m_nShader = 7;
    font.m_fCellWidth = 8;
    font.m_fCellHeight = 16;
    font.m_fSpaceWidth = 8;
    font.m_fSpacing = 0;
    font.m_nTextureWidth = font.m_nTextureHeight = 256;
    for (int c = 33; c <= 127; ++c)
        font.m_glyphs[c - 33] = tFontGlyph{uint16_t((c % 32) * 8), uint16_t((c / 32) * 16), 0, 8};
}

class ConsoleDisplay : public zrtest::InputFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenTestWindow("ConsoleDisplay", "console", 640, 480));
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        m_input = new cInput();
        ASSERT_EQ(m_input->Init(m_window, GetModuleHandleA(nullptr)), 1);
        m_savedInput = g_input;
        g_input = m_input;
        m_render.m_config.nWidth = 640;
        m_render.m_config.nHeight = 480;
        FixedFont(m_font);
        m_console = std::make_unique<cConsole>();
        m_console->Init(&m_font, 3, 0, 0, 640, 320);
    }
    void TearDown() override
    {
        m_console.reset();
        m_font.m_nShader = -1;
        g_input = m_savedInput;
        delete m_input;
        m_input = nullptr;
        CloseTestWindow();
    }
    // Key events straight into the ring, then one console frame.
    void Keys(std::initializer_list<int> codes, int kind = KEY_PRESS)
    {
        for (int code : codes)
            m_input->PutKey(code, kind);
    }
    void Type(const std::string& text)
    {
        static const char* const kRow1 = "qwertyuiop", *const kRow2 = "asdfghjkl", *const kRow3 = "zxcvbnm";
        for (char c : text)
        {
            int code = 0;
            if (const char* p = strchr(kRow1, c))
                code = 16 + int(p - kRow1);
            else if (const char* q = strchr(kRow2, c))
                code = 30 + int(q - kRow2);
            else if (const char* r = strchr(kRow3, c))
                code = 44 + int(r - kRow3);
            else if (c == ' ')
                code = 57;
            else if (c >= '1' && c <= '9')
                code = 2 + (c - '1');
            else if (c == '0')
                code = 11;
            m_input->PutKey(code, KEY_PRESS);
        }
    }
    void Frame() { m_console->Update(); }
    void HoldToggle(bool down)
    {
        zrtest::PushKey(SDL_SCANCODE_GRAVE, down);
        m_input->Refresh();
    }
    void OpenConsole()
    {
        HoldToggle(true);
        Frame();
        HoldToggle(false);
        Frame();
        ASSERT_TRUE(m_console->Opened());
    }

    cInput* m_input = nullptr;
    cInput* m_savedInput = nullptr;
    zrtest::cRenderRecorder m_render;
    cFont m_font;
    std::unique_ptr<cConsole> m_console;
};
} // namespace

TEST_F(ConsoleDisplay, TheHeldKeyTogglesOnceAndRestoresTheMode)
{
    EXPECT_STREQ(m_console->GetFirstLine()->text, "Console ready...");
    EXPECT_EQ(m_console->GetFirstLine()->colour, 0xFF00FF00u);
    m_input->SetMode(0);
    HoldToggle(true);
    Frame();
    EXPECT_TRUE(m_console->Opened());
    EXPECT_EQ(m_input->GetMode(), 1);
    Frame();
    Frame();
    EXPECT_TRUE(m_console->Opened()); // still held: no second toggle
    HoldToggle(false);
    Frame();
    EXPECT_TRUE(m_console->Opened());
    // Keys pressed while open are the console's; the grave and tilde characters are not typed.
    Type("ab");
    Keys({41});
    Frame();
    EXPECT_STREQ(m_console->GetInputLine(), "ab");
    Type("c");
    HoldToggle(true);
    Frame();
    EXPECT_FALSE(m_console->Opened());
    EXPECT_EQ(m_input->GetMode(), 0);
    EXPECT_FALSE(m_input->KeyHit()); // what waited was thrown away
    EXPECT_STREQ(m_console->GetInputLine(), "ab");
    HoldToggle(false);
    Frame();
    EXPECT_FALSE(m_console->Opened());
}

TEST_F(ConsoleDisplay, EditingKeys)
{
    OpenConsole();
    Type(" hello");
    Frame();
    EXPECT_STREQ(m_console->GetInputLine(), "hello"); // a blank on an empty line is ignored
    Keys({203, 203, 14}); // left, left, backspace
    Frame();
    EXPECT_STREQ(m_console->GetInputLine(), "helo");
    EXPECT_EQ(m_console->GetCursor(), 2);
    Keys({199, 211}); // home, delete
    Frame();
    EXPECT_STREQ(m_console->GetInputLine(), "elo");
    EXPECT_EQ(m_console->GetCursor(), 0);
    Type("x");
    Keys({207, 205, 14, 42, 59, 75}); // end, right (stays), backspace, shift, F1, keypad 4
    Frame();
    EXPECT_STREQ(m_console->GetInputLine(), "xel");
    EXPECT_EQ(m_console->GetCursor(), 3);
    // Shifted keys give their shifted characters.
    m_input->m_keyStates[KEY_LSHIFT] = 1;
    Type("a1");
    m_input->m_keyStates[KEY_LSHIFT] = 0;
    Frame();
    EXPECT_STREQ(m_console->GetInputLine(), "xelA!");
    // A release event leaves the following keys for the next frame.
    Type("b");
    m_input->PutKey(48, KEY_RELEASE);
    Type("c");
    Frame();
    EXPECT_STREQ(m_console->GetInputLine(), "xelA!b");
    Frame();
    EXPECT_STREQ(m_console->GetInputLine(), "xelA!bc");
    // The line holds 255 characters at most.
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 100; ++i)
            m_input->PutKey(30, KEY_PRESS);
        Frame();
    }
    EXPECT_EQ(strlen(m_console->GetInputLine()), 255u);
}

TEST_F(ConsoleDisplay, CommandsHistoryAndBrowsing)
{
    int value = 0;
    m_console->AddVariable("val", &value, CONSOLE_INT);
    OpenConsole();
    for (const char* command : {"val 1", "val 2", "val 3"})
    {
        Type(command);
        Keys({28});
        Frame();
    }
    EXPECT_EQ(value, 3);
    EXPECT_STREQ(m_console->GetInputLine(), "");
    EXPECT_EQ(m_console->GetCursor(), 0);
    ASSERT_EQ(m_console->GetHistoryCount(), 3);
    Keys({200});
    Frame();
    EXPECT_STREQ(m_console->GetInputLine(), "val 3");
    EXPECT_EQ(m_console->GetCursor(), 5);
    Keys({200});
    Frame();
    EXPECT_STREQ(m_console->GetInputLine(), "val 2");
    Keys({208});
    Frame();
    EXPECT_STREQ(m_console->GetInputLine(), "val 3");
    Keys({208});
    Frame();
    EXPECT_STREQ(m_console->GetInputLine(), "");
    Keys({200, 200, 200, 200});
    Frame();
    EXPECT_STREQ(m_console->GetInputLine(), "val 1");
    // An empty Enter runs nothing.
    m_console->CommandClear();
    Keys({28});
    Frame();
    EXPECT_EQ(m_console->GetHistoryCount(), 3);
    // History keeps 256 entries, the oldest dropped; texts are cut at 255 characters.
    for (int i = 0; i < 300; ++i)
        m_console->Add2History(("cmd " + std::to_string(i)).c_str());
    EXPECT_EQ(m_console->GetHistoryCount(), 256);
    EXPECT_STREQ(m_console->GetHistory(0), "cmd 44");
    EXPECT_STREQ(m_console->GetHistory(255), "cmd 299");
    m_console->Add2History(std::string(300, 'h').c_str());
    EXPECT_EQ(strlen(m_console->GetHistory(255)), 255u);
}

TEST_F(ConsoleDisplay, CompletionInMixedCase)
{
    int a = 0, b = 0, c = 0;
    m_console->AddVariable("adFirst", &a, CONSOLE_INT);
    m_console->AddVariable("ADSecond", &b, CONSOLE_INT);
    m_console->AddVariable("bad", &c, CONSOLE_INT); // "ad" occurs, but not where the name starts
    OpenConsole();
    const int before = m_console->GetLineCount();
    Type("ad");
    Keys({15});
    Frame();
    EXPECT_STREQ(m_console->GetInputLine(), "ADSecond");
    EXPECT_EQ(m_console->GetCandidateCount(), 2);
    ASSERT_EQ(m_console->GetLineCount(), before + 2);
    const tConsoleLine* line = m_console->GetFirstLine();
    while (line->next && line->next->next)
        line = line->next;
    EXPECT_STREQ(line->text, " > ADSecond");
    EXPECT_STREQ(line->next->text, " > adFirst");
    EXPECT_EQ(line->colour, 0xFFDDDD00u);
    Keys({15});
    Frame();
    EXPECT_STREQ(m_console->GetInputLine(), "adFirst");
    Keys({15});
    Frame();
    EXPECT_STREQ(m_console->GetInputLine(), "ADSecond");
    EXPECT_EQ(m_console->GetCursor(), 8);
    // Backspace ends the completion; a Tab on the new line starts another.
    Keys({14, 15});
    Frame();
    EXPECT_STREQ(m_console->GetInputLine(), "ADSecond");
    // A name of 300 characters completes to its first 255.
    const std::string longName = "zz" + std::string(298, 'q');
    m_console->AddVariable(longName.c_str(), &a, CONSOLE_INT);
    m_console->CommandClear();
    m_console->ResetCompletion(); // typing alone does not end a completion
    Type("zz");
    Keys({15});
    Frame();
    EXPECT_EQ(std::string(m_console->GetInputLine()), longName.substr(0, 255));
}

TEST_F(ConsoleDisplay, LinesScrollingAndPages)
{
    for (int i = 0; i < 300; ++i)
        m_console->AddString2Display("line %d", i);
    EXPECT_EQ(m_console->GetLineCount(), 255);
    EXPECT_STREQ(m_console->GetFirstLine()->text, "line 45");
    // 320 high, lines of 16: 19 above the input line; the last page is shown.
    EXPECT_EQ(m_console->GetPageLines(), 19);
    EXPECT_STREQ(m_console->GetViewStart()->text, "line 281");
    OpenConsole();
    Keys({201});
    Frame();
    EXPECT_EQ(m_console->GetScroll(), 255 - 19 - 19);
    EXPECT_STREQ(m_console->GetViewStart()->text, "line 262");
    for (int i = 0; i < 20; ++i)
        Keys({201});
    Frame();
    EXPECT_EQ(m_console->GetScroll(), 0); // Page Up at the top stays there
    EXPECT_STREQ(m_console->GetViewStart()->text, "line 45");
    Keys({209, 209, 209, 209, 209, 209, 209, 209, 209, 209, 209, 209, 209, 209});
    Frame();
    EXPECT_EQ(m_console->GetScroll(), 255 - 19);
    EXPECT_EQ(m_console->AddText2Display(nullptr), 0);
    EXPECT_EQ(m_console->AddText2Display(""), 0);
    EXPECT_EQ(m_console->GetLineCount(), 255);
}

namespace
{
// The display lines from the n-th on: their texts and colours.
std::vector<std::pair<std::string, uint32_t>> LinesFrom(const cConsole& console, int first)
{
    std::vector<std::pair<std::string, uint32_t>> out;
    int i = 0;
    for (const tConsoleLine* l = console.GetFirstLine(); l; l = l->next, ++i)
        if (i >= first)
            out.push_back({std::string(l->text, size_t(l->length)), l->colour});
    return out;
}
} // namespace

// A text of several lines is a display line each, in the text's colour: the font draws no line
// feed, so they would be written over each other. Blank lines inside stay, the closing feed
// opens none.
TEST_F(ConsoleDisplay, EachLineOfATextIsADisplayLineOfItsOwn)
{
    typedef std::vector<std::string> tLines;
    const struct
    {
        const char* m_text;
        tLines m_lines;
    } cases[] = {
        {"one line", {"one line"}},
        {"a log line\n", {"a log line"}},
        {"first\nsecond", {"first", "second"}},
        {"Game type: Deathmatch\n\nKills limit: 10\n",
         {"Game type: Deathmatch", " ", "Kills limit: 10"}},
        {"dos\r\nlines\r\n", {"dos", "lines"}},
        {"\n", {" "}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_text);
        const int before = m_console->GetLineCount();
        m_console->AddText2Display(0xFF123456u, c.m_text);
        const auto lines = LinesFrom(*m_console, before);
        ASSERT_EQ(lines.size(), c.m_lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
        {
            EXPECT_EQ(lines[i].first, c.m_lines[i]);
            EXPECT_EQ(lines[i].second, 0xFF123456u);
        }
    }

    // The rules' server information, as the server logs it when a game starts: one display line
    // for each of its lines, none holding a feed.
    tCompactServerInfo info{};
    info.m_gameType = 2;
    info.m_killsLimit = 25;
    info.m_timeLimit = 10;
    info.m_respawnLimit = 0xFFFF;
    info.m_suicideScore = -1;
    char text[512] = "";
    VerboseServerInfo(&info, text, sizeof text);
    tLines expected;
    for (const char* start = text; *start;)
    {
        const char* feed = strchr(start, '\n');
        const std::string line = feed ? std::string(start, feed) : std::string(start);
        expected.push_back(line.empty() ? " " : line);
        if (!feed)
            break;
        start = feed + 1;
    }
    ASSERT_GE(expected.size(), 6u) << text;
    const int before = m_console->GetLineCount();
    m_console->AddString2Display("%s", text);
    const auto lines = LinesFrom(*m_console, before);
    ASSERT_EQ(lines.size(), expected.size()) << text;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_EQ(lines[i].first, expected[i]);
        EXPECT_EQ(lines[i].first.find('\n'), std::string::npos);
    }
    EXPECT_EQ(lines.front().first, "Game type: Deathmatch");
}

TEST_F(ConsoleDisplay, TypingAllocatesNothingAndALineCostsOneBlock)
{
    for (int i = 0; i < 300; ++i)
        m_console->AddString2Display("line %d", i);
    OpenConsole();
    SetMemoryStatistics(1);
    const tMemoryStatistics before = GetMemoryStatistics();
    for (int round = 0; round < 10; ++round)
    {
        for (int i = 0; i < 50; ++i)
            m_input->PutKey(30 + i % 9, KEY_PRESS);
        for (int i = 0; i < 50; ++i)
            m_input->PutKey(i % 2 ? 14 : 203, KEY_PRESS);
        Frame();
    }
    const tMemoryStatistics typed = GetMemoryStatistics();
    m_console->AddText2Display("one more");
    const tMemoryStatistics added = GetMemoryStatistics();
    SetMemoryStatistics(0);
    EXPECT_EQ(typed.m_smalloc - before.m_smalloc, 0);
    EXPECT_EQ(typed.m_snew - before.m_snew, 0);
    EXPECT_EQ(added.m_smalloc - typed.m_smalloc, 1);
    EXPECT_EQ(added.m_sfree - typed.m_sfree, 1);
}

TEST_F(ConsoleDisplay, DrawQueuesBackgroundInputLineAndLines)
{
    int v = 0;
    m_console->AddVariable("val", &v, CONSOLE_INT);
    OpenConsole();
    Type("val");
    Keys({203});
    Frame();
    m_render.TakeBatches();
    m_console->Draw();
    const auto batches = m_render.TakeBatches();
    // The background first, then text of the font's shader.
    ASSERT_GE(batches.size(), 2u);
    EXPECT_EQ(batches[0].m_shader, 3);
    const auto back = batches[0].RenderVertices();
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[0].color, 0x88FFFFFFu);
    float x0, y0, z;
    m_render.MapScreen(0, 0, x0, y0, z);
    EXPECT_FLOAT_EQ(back[0].x, x0);
    float x1, y1;
    m_render.MapScreen(640, 240, x1, y1, z);
    EXPECT_FLOAT_EQ(back[2].x, x1);
    EXPECT_FLOAT_EQ(back[2].y, y1);
    EXPECT_EQ(m_console->GetArea()[3], 240);
    // The text sprites: "> " is one glyph, "val", "_" after the cursor's two characters, then
    // "Console ready..." at x 10.
    const auto text = batches[1].RenderVertices();
    ASSERT_GE(text.size(), 4u * 6);
    auto pixelX = [&](float x) { return x * 640.0f / m_render.m_camera.m_fPlaneWidth + 320.0f; };
    auto pixelY = [&](float y) { return 240.0f - y * 480.0f / m_render.m_camera.m_fPlaneHeight; };
    EXPECT_NEAR(pixelX(text[0].x), 0, 1e-3);       // '>'
    EXPECT_NEAR(pixelY(text[0].y), 240 - 16, 1e-3); // on the input line
    EXPECT_NEAR(pixelX(text[4].x), 16, 1e-3);      // 'v' after "> "
    EXPECT_NEAR(pixelX(text[16].x), 16 + 16, 1e-3); // '_' after "va"
    EXPECT_EQ(text[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(text[20].color, 0xFF00FF00u);
    EXPECT_NEAR(pixelX(text[20].x), 10, 1e-3);     // 'C' of "Console ready..."
    EXPECT_NEAR(pixelY(text[20].y), 240 - 16 - 16, 1e-3);
}

TEST_F(ConsoleDisplay, AFontThatFailedShowsOnlyTheBackground)
{
    cFont failed;
    cConsole console;
    console.Init(&failed, 3, 0, 0, 640, 320);
    EXPECT_EQ(console.GetPageLines(), 0);
    for (int i = 0; i < 10; ++i)
        console.AddString2Display("line %d", i);
    console.Open();
    m_render.TakeBatches();
    console.Draw();
    const auto batches = m_render.TakeBatches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].RenderVertices().size(), 4u);
}

namespace
{
std::vector<std::pair<std::string, uint32_t>> s_echoed;
void CollectEcho(uint32_t colour, const char* line)
{
    s_echoed.push_back({line, colour});
}
} // namespace

// The echo (a dedicated server's standard output) gets each display line once, in its colour,
// the typed line and the answers alike, but not the log's lines: the log writes those itself.
TEST_F(ConsoleDisplay, TheEchoCopiesEachDisplayLineButNotTheLogs)
{
    s_echoed.clear();
    m_console->SetEcho(CollectEcho);
    m_console->AddText2Display(0xFFFF0000u, "refused\nfor two reasons");
    m_console->AddLogText("[APP     ] a log line\n");
    m_console->AddString2Display("answer %d", 42);
    m_console->ProcessCommand("nosuch()");
    const int before = m_console->GetLineCount();
    m_console->SetEcho(nullptr);
    m_console->AddText2Display("after the echo ended");

    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"refused", 0xFFFF0000u},
        {"for two reasons", 0xFFFF0000u},
        {"answer 42", m_console->m_defaultColour},
        {"nosuch()", m_console->m_defaultColour},
    };
    ASSERT_GE(s_echoed.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(s_echoed[i], expected[i]) << i;
    // The refusal of the unknown name, in the error colour, is the last.
    EXPECT_EQ(s_echoed.size(), expected.size() + 1);
    EXPECT_NE(s_echoed.back().first.find("nosuch"), std::string::npos);
    EXPECT_EQ(s_echoed.back().second, m_console->m_errorColour);
    // The log's line is on the display all the same.
    bool logged = false;
    for (const auto& line : LinesFrom(*m_console, 0))
        logged = logged || line.first == "[APP     ] a log line";
    EXPECT_TRUE(logged);
    EXPECT_EQ(LinesFrom(*m_console, before).back().first, "after the echo ended");
}
