// The input lines against a second implementation of their caret and scrolling arithmetic, over
// long random key sequences typed through SDL with the real font's widths (plain, chat, password
// and numeric forms); committing, restoring and the click outside; the caret's blink on the
// replaced clock; the numeric value's saturation; the password mask; the chat line's draining.
#include "ui/InputLine.h"

#include "UiTestSupport.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/Dialog.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

using namespace uitest;

namespace
{
// The caret rules written again from their description, on std::string.
struct tLineModel
{
    cFont* font = nullptr;
    float scaleX = 0, scaleY = 0;
    std::string text, edit;
    int caret = 0;
    float caretX = 0, scroll = 0;
    float width = 0, margin = 0, caretWidth = 0;
    size_t maxLength = 0;
    bool digitsOnly = false;

    float Width(const std::string& s) const
    {
        font->m_fScaleX = scaleX;
        font->m_fScaleY = scaleY;
        return font->GetTextWidth(s.c_str());
    }
    float Visible() const { return width - 2 * margin; }
    float Usable() const { return Visible() - caretWidth; }
    void ToEnd(float threshold)
    {
        caret = int(text.size());
        const float w = Width(text);
        if (w < threshold)
            caretX = w;
        else
        {
            caretX = Usable();
            scroll = w - Usable();
        }
    }
    void Apply(int value)
    {
        const float jump = float(int(Width(text.substr(0, 5))));
        if (value == 199)
        {
            caret = 0;
            caretX = scroll = 0;
        }
        else if (value == 207)
            ToEnd(Usable());
        else if (value == 203 && caret > 0)
        {
            --caret;
            const float p = Width(text.substr(0, size_t(caret)));
            if (Usable() > Width(text))
            {
                caretX = caretX < 0 ? 0 : p;
                scroll = 0;
            }
            else if (caretX > 0)
                caretX = p - scroll;
            else if (p > 30)
            {
                caretX += jump;
                scroll -= jump + caretWidth;
            }
            else
            {
                caretX = p;
                scroll = 0;
            }
        }
        else if (value == 205 && caret < int(text.size()))
        {
            ++caret;
            const float p = Width(text.substr(0, size_t(caret)));
            if (Width(text) < Usable())
            {
                caretX = p;
                scroll = 0;
            }
            else if (Usable() > caretX)
                caretX = p - scroll;
            else
            {
                caretX -= jump;
                scroll += jump + caretWidth;
            }
        }
        else if (value == 14 && caret > 0)
        {
            --caret;
            text.erase(size_t(caret), 1);
            const float p = Width(text.substr(0, size_t(caret)));
            if (Usable() > Width(text))
            {
                caretX = caretX < 0 ? 0 : p;
                scroll = 0;
            }
            else if (caretX > 0)
                caretX = p - scroll;
            else if (p > 30)
            {
                caretX += 30;
                scroll -= caretX + caretWidth;
            }
            else
            {
                caretX = p;
                scroll = 0;
            }
        }
        else if (value == 211 && caret < int(text.size()))
            text.erase(size_t(caret), 1);
        else if (value >= 32 && value <= 127 && text.size() < maxLength &&
                 (!digitsOnly || (value >= '0' && value <= '9')))
        {
            const size_t k = size_t(caret) + 1;
            const float p = Width(text.substr(0, k));
            if (Usable() > caretX)
                caretX = p - scroll + (k > text.size() ? caretWidth : 0);
            else
            {
                caretX -= 30;
                scroll = p - caretX + caretWidth;
            }
            text.insert(k - 1, 1, char(value));
            caret = int(k);
        }
    }
};

struct tKey
{
    SDL_Scancode scancode;
    int code;
};
const tKey kKeys[] = {
    {SDL_SCANCODE_A, 30},         {SDL_SCANCODE_W, 17},       {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_I, 23},         {SDL_SCANCODE_1, 2},        {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_SPACE, 57},     {SDL_SCANCODE_PERIOD, 52},  {SDL_SCANCODE_LEFT, 203},
    {SDL_SCANCODE_RIGHT, 205},    {SDL_SCANCODE_HOME, 199},   {SDL_SCANCODE_END, 207},
    {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_DELETE, 211}, {SDL_SCANCODE_F1, 59}};

class Lines : public UiFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Start());
        const char* kTraceName = "Lines::SetUp";
        m_dialog = SNEW cDialog(m_host);
        m_dialog->SetWnd(0, 0, 640, 480, -1);
        m_host->ExecuteDlg(m_dialog);
    }
    template <class T> T* MakeLine(int maxLength, float width = 120)
    {
        const char* kTraceName = "Lines::MakeLine";
        T* line = SNEW T(m_dialog);
        line->SetWnd(100, 100, width, 30, 1);
        line->SetInputLine(1, 0.5f, maxLength, 8, 0xFFFFFFFF);
        line->SetStandard("", "");
        line->SetWndColor(0xFF808080, 0xFFFFFFFF);
        m_dialog->m_selected = line;
        return line;
    }
    tLineModel ModelOf(const cInputLine* line, bool digits)
    {
        tLineModel m;
        m.font = m_dialog->GetFont(1);
        m.scaleX = line->m_fontScaleX;
        m.scaleY = line->m_fontScaleY;
        m.width = line->m_width;
        m.margin = line->m_margin;
        m.caretWidth = line->m_caretWidth;
        m.maxLength = size_t(line->MaxLength());
        m.digitsOnly = digits;
        m.text = line->GetText();
        m.caret = line->m_caret;
        m.caretX = line->m_caretX;
        m.scroll = line->m_scroll;
        return m;
    }
    // Types a random sequence and compares with the model after every key.
    void RandomTyping(cInputLine* line, bool digits, bool chat, unsigned seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        line->SetActive();
        tLineModel model = ModelOf(line, digits);
        std::uniform_int_distribution<int> pick(0, int(sizeof kKeys / sizeof kKeys[0]) - 1),
            coin(0, 3);
        for (int i = 0; i < 400; ++i)
        {
            const tKey& k = kKeys[size_t(pick(random))];
            const bool shift = coin(random) == 0;
            if (shift)
                Key(SDL_SCANCODE_LSHIFT, true);
            Key(k.scancode, true);
            Key(k.scancode, false);
            if (shift)
                Key(SDL_SCANCODE_LSHIFT, false);
            int value = static_cast<unsigned char>(m_input->Scan2ASCII(k.code, shift ? 1 : 0));
            if (value == 0 && k.code != 59)
                value = k.code;
            model.Apply(value);
            Pump();
            ASSERT_EQ(std::string(line->GetText()), model.text) << i;
            ASSERT_EQ(line->m_caret, model.caret) << i;
            ASSERT_FLOAT_EQ(line->m_caretX, model.caretX) << i;
            ASSERT_FLOAT_EQ(line->m_scroll, model.scroll) << i;
        }
        EXPECT_EQ(line->m_active, 1);
        (void)chat;
    }
    cDialog* m_dialog = nullptr;
};
} // namespace

TEST_F(Lines, PlainLineMatchesTheModel)
{
    RandomTyping(MakeLine<cInputLine>(40), false, false, 1234);
}

TEST_F(Lines, ChatLineMatchesTheModel)
{
    // Each key's release is taken and dropped by the drain; the edits are the plain line's.
    RandomTyping(MakeLine<cInputChatLine>(40), false, true, 555);
}

TEST_F(Lines, PasswordLineMatchesTheModelAndDrawsAsterisks)
{
    cInputPassword* line = MakeLine<cInputPassword>(30);
    RandomTyping(line, false, false, 77);
    line->SetText("abcdefgh");
    line->SetInactive();
    line->Draw();
    const tDrawn d = Drawn();
    ASSERT_EQ(d.quads.size(), 9u + 8u); // the nine cells, eight asterisks
    // The same glyph: the same right edge in the atlas (the first one's empty left column may
    // be clipped at the line's start).
    for (size_t i = 9; i < d.quads.size(); ++i)
        EXPECT_FLOAT_EQ(d.quads[i].uR, d.quads[9].uR);
}

TEST_F(Lines, NumericLineTakesDigitsOnlyAndSaturates)
{
    cNumInputLine* line = MakeLine<cNumInputLine>(60);
    RandomTyping(line, true, false, 99);
    const struct
    {
        const char* text;
        int value;
    } cases[] = {{"", 0},
                 {"0", 0},
                 {"42", 42},
                 {"2147483647", 2147483647},
                 {"99999999999", 2147483647},
                 {"-5", -5},
                 {"12ab", 12},
                 {"-99999999999", int(-2147483647 - 1)}};
    for (const auto& c : cases)
    {
        line->SetText(c.text);
        int value = 7;
        line->GetData(&value);
        EXPECT_EQ(value, c.value) << c.text;
    }
    const int negative = -17;
    line->SetData(&negative);
    EXPECT_STREQ(line->GetText(), "-17");
    EXPECT_EQ(line->DataSize(), 4);
    // Two digits fit a line of length 2; a repeat inserts nothing.
    cNumInputLine* small = MakeLine<cNumInputLine>(2);
    small->SetActive();
    for (SDL_Scancode k : {SDL_SCANCODE_4, SDL_SCANCODE_X, SDL_SCANCODE_5, SDL_SCANCODE_6})
        Tap(k);
    EXPECT_STREQ(small->GetText(), "45");
    small->Reset();
    Key(SDL_SCANCODE_3, true);
    Pump();
    Frame(300); // the repeat comes and is left alone
    Key(SDL_SCANCODE_3, false);
    Pump();
    EXPECT_STREQ(small->GetText(), "3");
}

TEST_F(Lines, ChatLineDrainsWaitingPressesAndPutsEnterBack)
{
    cInputChatLine* line = MakeLine<cInputChatLine>(40);
    line->SetActive();
    // Five presses and an Enter waiting in the ring behind the first key.
    for (SDL_Scancode k :
         {SDL_SCANCODE_H, SDL_SCANCODE_E, SDL_SCANCODE_Y, SDL_SCANCODE_P, SDL_SCANCODE_O})
        Key(k, true);
    Key(SDL_SCANCODE_RETURN, true);
    Key(SDL_SCANCODE_RETURN, false);
    m_input->Refresh();
    m_host->UpdateMenu();
    EXPECT_STREQ(line->GetText(), "heypo");
    // The Enter went back to the ring behind its release; it stays pending.
    int key = 0, kind = 0;
    ASSERT_TRUE(m_input->KeyHit());
    m_input->GetKey(&key, &kind);
    EXPECT_EQ(key, 28);
    EXPECT_EQ(kind, KEY_RELEASE);
    m_input->GetKey(&key, &kind);
    EXPECT_EQ(key, 28);
    EXPECT_EQ(kind, KEY_PRESS);
    EXPECT_EQ(line->m_active, 1); // the chat line never commits by itself
    // A release found while draining is lost and ends the loop.
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_A, false);
    Key(SDL_SCANCODE_B, true);
    m_input->Refresh();
    m_host->UpdateMenu();
    EXPECT_STREQ(line->GetText(), "heypoa");
    Pump();
    EXPECT_STREQ(line->GetText(), "heypoab");
}

TEST_F(Lines, CommitRestoreAndTheClickOutside)
{
    const char* kTraceName = "commit";
    cButton* other = SNEW cButton(m_dialog);
    other->SetWnd(300, 300, 80, 30, 2);
    other->SetStandard("", 0);
    other->SetCommand(66, UI_EVENT_COMMAND, m_dialog);
    cInputLine* line = MakeLine<cInputLine>(18);
    PointerTo(110, 110);
    Pump();
    // The first Enter only activates an idle line.
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(line->m_active, 1);
    EXPECT_EQ(g_textEntry, 1);
    EXPECT_STREQ(line->GetText(), "");
    Tap(SDL_SCANCODE_A);
    Tap(SDL_SCANCODE_B);
    Tap(SDL_SCANCODE_RETURN); // commit
    EXPECT_EQ(line->m_active, 0);
    EXPECT_EQ(g_textEntry, 0);
    Tap(SDL_SCANCODE_RETURN);
    Tap(SDL_SCANCODE_C);
    Tap(SDL_SCANCODE_D);
    Tap(SDL_SCANCODE_ESCAPE); // back to the last commit, not to the text before the last key
    EXPECT_STREQ(line->GetText(), "ab");
    // Keys of the excluded list never insert their codes; F1 is one.
    Tap(SDL_SCANCODE_RETURN);
    Tap(SDL_SCANCODE_F1);
    EXPECT_STREQ(line->GetText(), "ab");
    // A click on another widget commits, and the widget still gets the click one pass later.
    Tap(SDL_SCANCODE_E);
    Commands();
    Click(310, 310);
    EXPECT_EQ(line->m_active, 0);
    EXPECT_STREQ(line->m_editCopy, "abe");
    std::vector<int> codes;
    for (const tEvent& e : Commands())
        codes.push_back(e.command.code);
    EXPECT_EQ(codes, (std::vector<int>{8, 66, 9}));
    // Tab commits and reaches the dialog.
    PointerTo(110, 110);
    Pump();
    line->SetActive();
    Tap(SDL_SCANCODE_F);
    m_dialog->m_tabCount = 1;
    other->SetTabOrder(0);
    m_dialog->m_focus = line;
    Tap(SDL_SCANCODE_TAB);
    EXPECT_EQ(line->m_active, 0);
    EXPECT_STREQ(line->m_editCopy, "abef");

    // A second SetInputLine keeps what fits.
    line->SetInputLine(1, 0.5f, 2, 8, 0xFFFFFFFF);
    EXPECT_STREQ(line->GetText(), "ab");
    EXPECT_EQ(line->DataSize(), 3);
}

TEST_F(Lines, TheCaretBlinksOnTheClockAndFollowsTheClip)
{
    cInputLine* line = MakeLine<cInputLine>(18);
    line->SetText("Alpha");
    line->SetActive();
    const uint32_t start = s_now;
    line->Draw();
    tDrawn d = Drawn();
    ASSERT_EQ(d.lines.size(), 2u);
    float gx = 100 + line->m_margin, gy = 100 + line->m_textOffsetY;
    const float lineHeight = line->GetFont(1)->m_fCellHeight * line->m_fontScaleY;
    EXPECT_FLOAT_EQ(d.lines[0].x0, std::ceil(gx + line->m_caretX));
    EXPECT_FLOAT_EQ(d.lines[0].y0, std::ceil(gy + lineHeight * 0.6666667f + 2.0f));
    EXPECT_FLOAT_EQ(d.lines[1].y0, std::ceil(gy + lineHeight * 0.6666667f + 3.0f));
    EXPECT_EQ(d.lines[0].colour, 0xFFFAFAFAu);
    s_now = start + 350;
    line->Draw();
    EXPECT_EQ(Drawn().lines.size(), 2u);
    s_now = start + 351; // hidden from here, drawn nothing
    line->Draw();
    EXPECT_TRUE(Drawn().lines.empty());
    s_now = start + 351 + 150;
    line->Draw();
    EXPECT_TRUE(Drawn().lines.empty());
    s_now = start + 351 + 151; // visible again
    line->Draw();
    EXPECT_TRUE(Drawn().lines.empty());
    line->Draw();
    EXPECT_EQ(Drawn().lines.size(), 2u);
    // A scrolled panel's clip region narrows the line's clip and takes the cut rectangle.
    g_uiClipRect[0] = 0;
    g_uiClipRect[1] = 0;
    g_uiClipRect[2] = 150;
    g_uiClipRect[3] = 480;
    line->Draw();
    EXPECT_FLOAT_EQ(g_uiClipRect[0], gx);
    EXPECT_FLOAT_EQ(g_uiClipRect[2], 150.0f);
    EXPECT_FLOAT_EQ(g_uiClipRect[1], gy);
    for (float& v : g_uiClipRect)
        v = 0;
    EXPECT_FLOAT_EQ(m_recorder->m_clipRect[2], 640.0f); // reset at the end
}
