// The toolkit's break of a text into lines against the font's own drawn width: over many texts,
// scales and widths, the part it keeps is drawn no wider than the width (GetTextWidth, the pen's
// advance, bit for bit the part width it reports), the next word (or, for a word alone, the next
// letter) would have been wider, and a cut falls on a space or inside a word that fits nowhere.
// And the case the font's own break search gets wrong: a text it passes as fitting that the
// font draws wider than the room.
#include "ui/TextBreak.h"

#include "ControlsSupport.h"
#include "render/Font.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace
{
class TextBreak : public ControlsFixture
{
};
} // namespace

TEST_F(TextBreak, APartIsDrawnInsideTheWidthAndTheNextWordWouldNotBe)
{
    cFont* font = m_host->GetFont(1);
    ASSERT_NE(font, nullptr);
    ASSERT_GT(font->m_fSpacing, 0.0f) << "the font draws its letters apart";
    const char* words[] = {"a",          "Ash", "leads",  "the", "point", "team;",
                           "WWWWWWWWWW", "J",   "quarry", "",    "i",     "mark."};
    std::mt19937 random(1234);
    int broken = 0;
    for (int round = 0; round < 3000; ++round)
    {
        std::string text;
        for (int n = int(random() % 12); n > 0; --n)
            text += std::string(words[random() % 12]) + std::string(1 + random() % 2, ' ');
        font->m_fScaleX = font->m_fScaleY = 0.3f + 0.1f * float(random() % 12);
        const float width = float(random() % 400);
        SCOPED_TRACE("\"" + text + "\" in " + std::to_string(width));
        int position = -1;
        float part = -1.0f;
        const int fits = UiBreakText(font, text.c_str(), width, &position, &part);
        ASSERT_GE(position, 0);
        ASSERT_LE(size_t(position), text.size());
        const std::string kept = text.substr(0, size_t(position));
        EXPECT_EQ(part, font->GetTextWidth(kept.c_str()));
        if (fits)
        {
            EXPECT_EQ(size_t(position), text.size());
            EXPECT_LE(font->GetTextWidth(text.c_str()), width);
            continue;
        }
        ++broken;
        EXPECT_GT(font->GetTextWidth(text.c_str()), width);
        EXPECT_LE(part, width);
        if (text[size_t(position)] == ' ')
        {
            // Up to the space after the next word (or the end) would not have fitted.
            size_t next = text.find(' ', size_t(position) + 1);
            while (next != std::string::npos && next == size_t(position) + 1)
                next = text.find(' ', next + 1);
            const std::string longer = text.substr(0, next);
            EXPECT_GT(font->GetTextWidth(longer.c_str()), width) << "\"" << longer << "\"";
        }
        else
        {
            // No space before the cut: the first word alone does not fit, cut at its letter.
            EXPECT_EQ(kept.find(' '), std::string::npos);
            EXPECT_GT(font->GetTextWidth(text.substr(0, size_t(position) + 1).c_str()), width);
        }
    }
    EXPECT_GT(broken, 1000);
}

TEST_F(TextBreak, ATextTheFontsSearchPassesIsBrokenWhenItIsDrawnWider)
{
    cFont* font = m_host->GetFont(1);
    ASSERT_NE(font, nullptr);
    font->m_fScaleX = font->m_fScaleY = 0.5f;
    const std::string text = "stores. Walk the block, find the lift and";
    const float drawn = font->GetTextWidth(text.c_str());
    // Narrower than the drawn text by a few pixels: the font's search, which leaves the letter
    // spacing out, passes it whole.
    const float width = drawn - 4.0f;
    int position = 0;
    ASSERT_EQ(font->Check(text.c_str(), width, &position), 1);
    EXPECT_EQ(UiBreakText(font, text.c_str(), width, &position), 0);
    EXPECT_EQ(text.substr(0, size_t(position)), "stores. Walk the block, find the lift");
}

TEST_F(TextBreak, OnlyALetterWithAHookReachesLeftOfThePen)
{
    cFont* font = m_host->GetFont(1);
    ASSERT_NE(font, nullptr);
    font->m_fScaleX = font->m_fScaleY = 1.0f;
    EXPECT_GT(UiTextOverhang(font, "Join Game"), 1.0f);
    EXPECT_EQ(UiTextOverhang(font, "  Join"), UiTextOverhang(font, "Join"));
    EXPECT_LE(UiTextOverhang(font, "Host Game"), 1.0f);
    EXPECT_EQ(UiTextOverhang(font, ""), 0.0f);
    EXPECT_EQ(UiTextOverhang(nullptr, "Join"), 0.0f);
    font->m_fScaleX = 0.5f;
    const float half = UiTextOverhang(font, "J");
    font->m_fScaleX = 1.0f;
    EXPECT_FLOAT_EQ(2.0f * half, UiTextOverhang(font, "J"));
}
