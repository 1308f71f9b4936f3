// The HUD's message list against a second implementation: a reference wrap that reads the
// glyph widths from the font file itself (not through cFont), a plain model of the list's
// appends and fading, and the lines DrawMessages queues, at several screen sizes.
#include "HudTestSupport.h"
#include "render/Font.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace hudtest;

namespace
{
const uint32_t kColours[6] = {0xFF6FD96F, 0xFF3DA614, 0xFFFFF799,
                              0xFF3DA614, 0xFFCE5125, 0xFFD6D2BE};

uint32_t TypeColour(int type)
{
    const int low = type & 0xFF;
    return kColours[low <= 5 ? low : 1];
}

// The reference wrap: the whole rest fits, or the line ends before the last space seen when the
// widths passed the limit, or inside the word when no space was seen. At most 16 lines.
std::vector<std::string> RefWrap(const std::string& input, const tFontMetrics& m, float scale,
                                 float width)
{
    const std::string text = input.substr(0, 255);
    std::vector<std::string> lines;
    size_t at = 0;
    for (;;)
    {
        while (at < text.size() && text[at] == ' ')
            ++at;
        float sum = 0.0f;
        int lastSpace = -1;
        size_t i = at;
        bool fits = true;
        size_t count = 0;
        for (; i < text.size(); ++i)
        {
            const unsigned char c = uint8_t(text[i]);
            if (c == ' ')
                lastSpace = int(i - at);
            sum += c >= 32 && c <= 127 ? m.m_widths[c] * scale : 0.0f;
            if (sum > width)
            {
                fits = false;
                count = lastSpace != -1 ? size_t(lastSpace) : i - at;
                break;
            }
        }
        if (fits)
            count = text.size() - at;
        if (!fits && count == 0)
            break;
        lines.push_back(text.substr(at, count));
        at += count;
        if (fits || lines.size() == 16)
            break;
    }
    return lines;
}

struct tRefRecord
{
    std::string m_text;
    double m_age;
    uint32_t m_colour;
};

// The list as the appends and the fading describe it.
struct cRefList
{
    std::vector<tRefRecord> m_records;
    int m_max = 0;
    int m_chars = 40;
    double m_fade = 25.0;

    void Append(const std::vector<std::string>& lines, uint32_t colour)
    {
        const int count = int(lines.size()), have = int(m_records.size());
        auto record = [&](const std::string& s) {
            return tRefRecord{s.substr(0, size_t(m_chars)), 0.0, colour};
        };
        if (count < m_max && have + count < m_max)
            for (const std::string& s : lines)
                m_records.push_back(record(s));
        else if (count < m_max)
        {
            m_records.erase(m_records.begin(), m_records.begin() + (have + count - m_max));
            for (const std::string& s : lines)
                m_records.push_back(record(s));
        }
        else
        {
            m_records.clear();
            for (int i = 0; i < m_max; ++i)
                m_records.push_back(record(lines[size_t(i)]));
        }
    }
    void Fade(double dt)
    {
        for (tRefRecord& r : m_records)
        {
            r.m_age += dt;
            if (r.m_age > m_fade)
                r.m_age = m_fade;
            const int alpha = int(255.0 - r.m_age * 255.0 / m_fade);
            r.m_colour = alpha < 1 ? 0 : (r.m_colour & 0x00FFFFFF) | uint32_t(alpha) << 24;
        }
    }
};

void ExpectSameList(const cHud& hud, const cRefList& ref, const std::string& when)
{
    ASSERT_EQ(hud.m_nMessages, int(ref.m_records.size())) << when;
    for (int i = 0; i < hud.m_nMessages; ++i)
    {
        const tRefRecord& r = ref.m_records[size_t(i)];
        ASSERT_EQ(std::string(hud.m_messages[i].m_text), r.m_text) << when << ", record " << i;
        ASSERT_EQ(hud.m_messages[i].m_colour, r.m_colour) << when << ", record " << i;
        ASSERT_EQ(hud.m_messages[i].m_age, r.m_age) << when << ", record " << i;
    }
}

// A random message: words of 2 to 12 characters, some runs without a break, a few bytes the
// font has no glyph for, now and then runs of spaces.
std::string RandomMessage(std::mt19937& rng)
{
    static const char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,!?'-:;()@#WMmw";
    std::uniform_int_distribution<int> kind(0, 9), length(2, 12), pick(0, int(sizeof kChars) - 2);
    std::string s;
    const int words = std::uniform_int_distribution<int>(0, 40)(rng);
    for (int w = 0; w < words && s.size() < 300; ++w)
    {
        const int k = kind(rng);
        const int n = k == 0 ? std::uniform_int_distribution<int>(20, 90)(rng) : length(rng);
        for (int i = 0; i < n; ++i)
            s.push_back(kChars[pick(rng)]);
        if (k == 1)
            s.push_back(char(0xE9)); // no glyph: no width
        s.append(k == 2 ? 3 : 1, ' ');
    }
    return s;
}

class HudMessages : public testing::Test
{
protected:
    void SetUp() override
    {
        m_metrics = ReadFontFile(DemoData() + "/Fonts/verdanafont10_16.fnt");
        ASSERT_GT(m_metrics.m_cellHeight, 0.0f);
    }

    // The layout the list should take at the recorder's size.
    void ExpectLayout(const cHud& hud, int width, int height)
    {
        const float sx = float(width) * 0.0015625f, sy = float(height) * 0.0020833334f;
        EXPECT_EQ(hud.m_sx, sx);
        EXPECT_EQ(hud.m_sy, sy);
        EXPECT_EQ(hud.m_msgWidth, sx * 200.0f);
        EXPECT_EQ(hud.m_msgLeft, sx * 10.0f);
        EXPECT_EQ(hud.m_msgBottom, float(height) - sy * 10.0f);
        EXPECT_EQ(hud.m_msgTop, sy * 270.0f);
        // 200 virtual units of lines, in double.
        const double lines =
            (double(height) - height * 0.0020833334 * 10.0 - height * 0.0020833334 * 270.0) /
            (height * 0.0020833334 * m_metrics.m_cellHeight);
        EXPECT_EQ(hud.m_nMaxMessages, int(lines + 1e-4)) << width << " x " << height;
    }

    tFontMetrics m_metrics;
    cHudData m_data;
};
} // namespace

TEST_F(HudMessages, RandomMessagesWrapAppendAndFadeAsTheReference)
{
    const int sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {320, 240}};
    std::mt19937 rng(4711);
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
        cRecorder r(size[0], size[1]);
        std::unique_ptr<cHud> hud = MakeHud();
        ExpectLayout(*hud, size[0], size[1]);
        cRefList ref;
        ref.m_max = hud->m_nMaxMessages;
        ASSERT_GT(ref.m_max, 4);
        std::uniform_real_distribution<double> frame(0.0, 0.9);
        for (int i = 0; i < 150; ++i)
        {
            const std::string text = RandomMessage(rng);
            const int type = std::uniform_int_distribution<int>(-3, 300)(rng);
            const std::vector<std::string> lines =
                RefWrap(text, m_metrics, hud->m_sx, hud->m_msgWidth);
            hud->AddNewMessage(text.c_str(), type);
            ref.Append(lines, TypeColour(type));
            ASSERT_NO_FATAL_FAILURE(
                ExpectSameList(*hud, ref, "message " + std::to_string(i) + " \"" + text + "\""));
            const double dt = frame(rng);
            hud->UpdateMessages(dt);
            ref.Fade(dt);
            ASSERT_NO_FATAL_FAILURE(
                ExpectSameList(*hud, ref, "fade after message " + std::to_string(i)));
        }
        // A display change: the layout follows the new size, the lines keep their wrapping.
        const int w2 = size[1], h2 = size[0];
        r.Resize(w2, h2);
        hud->m_sx = float(w2) * 0.0015625f;
        hud->m_sy = float(h2) * 0.0020833334f;
        hud->CalculateMaxMessageLines();
        ExpectLayout(*hud, w2, h2);
        ASSERT_NO_FATAL_FAILURE(ExpectSameList(*hud, ref, "after the display change"));
        ref.m_max = hud->m_nMaxMessages;
        for (int i = 0; i < 40; ++i)
        {
            const std::string text = RandomMessage(rng);
            hud->AddNewMessage(text.c_str(), i % 7);
            ref.Append(RefWrap(text, m_metrics, hud->m_sx, hud->m_msgWidth), TypeColour(i % 7));
            ASSERT_NO_FATAL_FAILURE(
                ExpectSameList(*hud, ref, "after the change, message " + std::to_string(i)));
        }
    }
}

TEST_F(HudMessages, TheEdgesOfWrappingAndAppending)
{
    cRecorder r(640, 480);
    std::unique_ptr<cHud> hud = MakeHud();
    ASSERT_EQ(hud->m_nMaxMessages, 12); // (470 - 270) / 16
    EXPECT_EQ(hud->m_nCharsPerLine, 40);

    // Empty and all-space messages make one empty line each.
    hud->AddNewMessage("", 0);
    hud->AddNewMessage("      ", 2);
    ASSERT_EQ(hud->m_nMessages, 2);
    EXPECT_STREQ(hud->m_messages[0].m_text, "");
    EXPECT_STREQ(hud->m_messages[1].m_text, "");
    EXPECT_EQ(hud->m_messages[1].m_colour, 0xFFFFF799u);

    // A line of narrow characters longer than 40 is cut to its first 40.
    const std::string dots(45, '.');
    ASSERT_EQ(RefWrap(dots, m_metrics, 1.0f, 200.0f).size(), 1u);
    hud->AddNewMessage(dots.c_str(), 0);
    EXPECT_EQ(std::string(hud->m_messages[2].m_text), std::string(40, '.'));

    // A word wider than the width breaks inside, after the last character that fits.
    const std::string word(60, 'W');
    const std::vector<std::string> broken = RefWrap(word, m_metrics, 1.0f, 200.0f);
    ASSERT_GE(broken.size(), 2u);
    float sum = 0;
    for (char c : broken[0])
        sum += m_metrics.m_widths[uint8_t(c)];
    EXPECT_LE(sum, 200.0f);
    EXPECT_GT(sum + m_metrics.m_widths['W'], 200.0f);
    hud->AddNewMessage(word.c_str(), 3);
    EXPECT_EQ(hud->m_nMessages, 3 + int(broken.size()));

    // A full list: a one-line message drops exactly the oldest line.
    while (hud->m_nMessages < 12)
        hud->AddNewMessage("filler", 1);
    hud->AddNewMessage("first of the full list", 4);
    hud->AddNewMessage("newest", 5);
    EXPECT_EQ(hud->m_nMessages, 12);
    EXPECT_STREQ(hud->m_messages[11].m_text, "newest");
    EXPECT_STREQ(hud->m_messages[10].m_text, "first of the full list");
    EXPECT_EQ(hud->m_messages[11].m_colour, 0xFFD6D2BEu);

    // As many lines as the list holds, or more: the list is the message's first N lines.
    std::string many;
    for (int i = 0; i < 16; ++i)
        many += "line" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " " +
                std::string(40, 'm') + " ";
    const std::vector<std::string> manyLines = RefWrap(many, m_metrics, 1.0f, 200.0f);
    ASSERT_GE(manyLines.size(), 12u);
    hud->AddNewMessage(many.c_str(), 0);
    ASSERT_EQ(hud->m_nMessages, 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(std::string(hud->m_messages[i].m_text), manyLines[size_t(i)].substr(0, 40));

    // At most 16 lines of one message.
    std::string endless;
    for (int i = 0; i < 40; ++i)
        endless += std::string(30, 'M') + " ";
    EXPECT_EQ(RefWrap(endless, m_metrics, 1.0f, 200.0f).size(), 16u);

    // Types above 5 take type 1's colour, never the server's.
    for (int type : {6, 7, 100, 255, 256 + 0, -1})
    {
        hud->AddNewMessage("x", type);
        EXPECT_EQ(hud->m_messages[11].m_colour, TypeColour(type)) << type;
    }
    EXPECT_EQ(TypeColour(256), 0xFF6FD96Fu); // the low byte
}

TEST_F(HudMessages, FadingHalvesAt12Point5AndVanishesBelowOne)
{
    cRecorder r(640, 480);
    std::unique_ptr<cHud> hud = MakeHud();
    hud->AddNewMessage("hello", 0);
    EXPECT_EQ(hud->m_messages[0].m_colour, 0xFF6FD96Fu);
    hud->UpdateMessages(12.5);
    EXPECT_EQ(hud->m_messages[0].m_colour >> 24, 127u);
    // The first frame below alpha 1: 255 - age * 255 / 25 < 1 from age 24.90196...
    hud->UpdateMessages(12.4);
    EXPECT_EQ(hud->m_messages[0].m_colour >> 24, 1u);
    hud->UpdateMessages(0.0019);
    EXPECT_EQ(hud->m_messages[0].m_colour >> 24, 1u);
    hud->UpdateMessages(0.0002);
    EXPECT_EQ(hud->m_messages[0].m_colour, 0u);
    // The age stops at the fade time; the record stays until new lines push it out.
    hud->UpdateMessages(100.0);
    EXPECT_EQ(hud->m_messages[0].m_age, 25.0);
    EXPECT_EQ(hud->m_nMessages, 1);
}

TEST_F(HudMessages, DrawnNewestFirstUpwardTwiceEachSkippingFadedLines)
{
    for (const auto& size : {std::pair{640, 480}, std::pair{1024, 768}, std::pair{960, 540}})
    {
        cRecorder r(size.first, size.second);
        std::unique_ptr<cHud> hud = MakeHud();
        hud->AddNewMessage("old and faded", 0);
        hud->UpdateMessages(30.0);
        hud->AddNewMessage("second line", 2);
        hud->UpdateMessages(3.0);
        hud->AddNewMessage("the newest line of all", 4);
        TakePrims(r);
        hud->DrawMessages();
        const std::vector<tPrim> got = TakePrims(r);
        cFont& font = *hud->m_pFont;
        const std::vector<tPrim> expected = DrawnBy(
            [&]
            {
                font.m_fScaleX = hud->m_sx;
                font.m_fScaleY = hud->m_sy;
                const float x = hud->m_sx * 10.0f + 1.0f;
                float y = float(size.second) - hud->m_sy * 10.0f;
                y = y - hud->m_sy * font.m_fCellHeight;
                font.m_colour = 0xFFCE5125;
                font.Text(x, y - 1.0f, "the newest line of all");
                font.Text(x, y - 1.0f, "the newest line of all");
                y = y - hud->m_sy * font.m_fCellHeight;
                font.m_colour = (0xFFFFF799 & 0xFFFFFF) | uint32_t(int(255.0 - 3.0 * 255.0 / 25.0))
                                                              << 24;
                font.Text(x, y - 1.0f, "second line");
                font.Text(x, y - 1.0f, "second line");
            });
        ASSERT_FALSE(expected.empty());
        ExpectSamePrims(got, expected, "message lines");
    }
}

TEST_F(HudMessages, BadInputIsCutOrDroppedWithALogLine)
{
    for (const auto& size : {std::pair{320, 240}, std::pair{7680, 4320}, std::pair{2, 2}})
    {
        cRecorder r(size.first, size.second);
        std::unique_ptr<cHud> hud = MakeHud();
        cLogLines log;
        // Every type byte, empty and 255 characters without a space, and a text longer than the
        // client ever hands over.
        const std::string run(255, 'W'), longer(2000, 'i');
        for (int type = 0; type < 256; ++type)
        {
            hud->AddNewMessage("", type);
            hud->AddNewMessage(run.c_str(), type);
            hud->AddNewMessage(longer.c_str(), type);
            ASSERT_LE(hud->m_nMessages, hud->m_nMaxMessages);
            for (int i = 0; i < hud->m_nMessages; ++i)
                ASSERT_LE(strlen(hud->m_messages[i].m_text), 40u);
        }
        EXPECT_TRUE(log.Has("HUD: message type 6 unknown"));
        hud->DrawMessages();
        // A narrow list: the run takes more than 16 lines, the rest is dropped.
        hud->m_msgWidth = hud->m_sx * 40.0f;
        hud->AddNewMessage(run.c_str(), 0);
        EXPECT_TRUE(log.Has("HUD: message cut after 16 lines"));
        // Not one character fits: the message is dropped, and the log says so.
        const int before = hud->m_nMessages;
        hud->m_msgWidth = 0.01f;
        hud->AddNewMessage("dropped", 0);
        EXPECT_EQ(hud->m_nMessages, before);
        EXPECT_TRUE(log.Has("HUD: message cut after 0 lines: \"dropped\""));
    }
}

TEST_F(HudMessages, WithoutAFontMessagesAreAcceptedAndDropped)
{
    cRecorder r(640, 480);
    cHud hud;
    hud.m_sx = 1.0f;
    hud.m_sy = 1.0f;
    hud.AddNewMessage("nothing to wrap with", 0);
    EXPECT_EQ(hud.m_nMessages, 0);
    hud.m_pFont = new cFont(); // loads nothing: no height
    hud.SetMessage(40);
    EXPECT_EQ(hud.m_nMaxMessages, 0);
    hud.AddNewMessage("accepted and dropped", 0);
    EXPECT_EQ(hud.m_nMessages, 0);
    hud.DrawMessages();
    EXPECT_TRUE(TakePrims(r).empty());
    delete hud.m_pFont;
    hud.m_pFont = nullptr;
}
