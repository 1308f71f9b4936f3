// Static texts, tool tips, labels, buttons and pictures: their drawing on the recording renderer
// (positions against the fonts' own widths), the tool tip's placement and clamp at two screen
// sizes, the label's tie to its window, and the button's commands and sounds from real input.
#include "UiTestSupport.h"
#include "foundation/debug/Memory.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/ComboBox.h"
#include "ui/Dialog.h"
#include "ui/ListBox.h"
#include "ui/StaticText.h"

#include <gtest/gtest.h>

using namespace uitest;

namespace
{
class Widgets : public UiFixture
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Start()); }
    cDialog* OpenDialog()
    {
        const char* kTraceName = "Widgets::OpenDialog";
        cDialog* d = SNEW cDialog(m_host);
        d->SetWnd(0, 0, 640, 480, -1);
        m_host->ExecuteDlg(d);
        return d;
    }
    std::vector<int> Codes()
    {
        std::vector<int> out;
        for (const tEvent& e : UiFixture::Commands())
            out.push_back(e.command.code);
        return out;
    }
};

class ToolTipAtSize : public UiFixture, public testing::WithParamInterface<int>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Start(640 * GetParam(), 480 * GetParam())); }
};
} // namespace

TEST_F(Widgets, StaticTextDrawsItsTextOverItsLook)
{
    cDialog* d = OpenDialog();
    const char* kTraceName = "text";
    cStaticText* t = SNEW cStaticText(d);
    t->SetWnd(0, 0, 200, 30, 3);
    t->SetText(1, 0.5f, 1);
    t->Text(40, 50, "Alpha");
    t->SetWndColor(0xFF112233, 0xFF445566);
    t->SetStandard();
    EXPECT_EQ(d->FindChildrenWithId(3), t);
    EXPECT_FLOAT_EQ(t->m_width, 200.0f); // Text leaves the size alone
    d->Draw();
    const tDrawn drawn = Drawn();
    ASSERT_EQ(drawn.quads.size(), 6u); // the bar and five glyphs
    EXPECT_EQ(drawn.quads[0].colour, 0xFF445566u);
    EXPECT_FLOAT_EQ(drawn.quads[0].x0, 40.0f);
    EXPECT_FLOAT_EQ(drawn.quads[0].y1, 80.0f);
    cFont* font = t->GetFont(1);
    EXPECT_EQ(drawn.quads[1].colour, 0xFF112233u);
    EXPECT_NEAR(drawn.quads[1].x0, 40.0f - font->m_glyphs['A' - 33].left * 0.5f, 1e-3);
    EXPECT_NEAR(drawn.quads[1].y0, 50.0f, 1e-3);

    // A background of -1 draws no rectangle; a missing font draws no text.
    t->SetWndColor(0xFF112233, 0xFFFFFFFF);
    d->Draw();
    EXPECT_EQ(Drawn().quads.size(), 5u);
    t->SetText(7, 0.5f, 1);
    d->Draw();
    EXPECT_TRUE(Drawn().quads.empty());
}

// Short texts are kept in the window, long ones on the heap: every way between the two, and a
// text handed back from the window itself (whole or a part of it), keeps the right text and
// frees nothing twice (the sanitizer build watches the frees).
TEST_F(Widgets, StaticTextKeepsShortAndLongTextsAndItsOwnTextHandedBack)
{
    cDialog* d = OpenDialog();
    const char* kTraceName = "text";
    cStaticText* t = SNEW cStaticText(d);
    t->SetStandard();
    EXPECT_EQ(t->GetText(), nullptr);
    const std::string texts[] = {"",
                                 "Tamsin Vale",
                                 std::string(127, 'a'),
                                 std::string(128, 'b'),
                                 std::string(300, 'c') + "d",
                                 "Odo Brack"};
    for (const std::string& from : texts)
        for (const std::string& to : texts)
        {
            t->Text(1, 2, from.c_str());
            ASSERT_EQ(t->GetText(), from);
            t->ChangeTextTo(to.c_str());
            ASSERT_EQ(t->GetText(), to);
            // Its own text back, then a part of it that begins inside it.
            t->ChangeTextTo(t->GetText());
            ASSERT_EQ(t->GetText(), to);
            const size_t skip = to.size() / 2;
            t->Text(1, 2, t->GetText() + skip);
            ASSERT_EQ(t->GetText(), to.substr(skip));
        }
    t->ChangeTextTo(nullptr);
    EXPECT_EQ(t->GetText(), nullptr);
    t->ChangeTextTo("Ilse Marrow");

    // A tool tip given a text through the plain setters lets it go when cleared.
    cToolTip* tip = SNEW cToolTip(d);
    tip->SetStandard();
    tip->ChangeTextTo("Quill Hart");
    tip->ClearText();
    EXPECT_EQ(tip->GetText(), nullptr);
    tip->ChangeTextTo(texts[4].c_str());
    tip->ClearText();
    tip->SetToolTipText(10, 10, "Quill Hart");
    EXPECT_STREQ(tip->GetText(), "Quill Hart");
}

TEST_P(ToolTipAtSize, TheTipIsSizedToItsTextAndKeptOnTheScreen)
{
    const char* kTraceName = "tip";
    cDialog* d = SNEW cDialog(m_host);
    d->SetWnd(0, 0, 640, 480, -1);
    m_host->ExecuteDlg(d);
    cToolTip* tip = SNEW cToolTip(d);
    d->m_toolTipWnd = tip;
    tip->SetWnd(0, 0, 0, 24, -1);
    tip->SetToolTip(1, 0.5f);
    tip->SetWndColor(0xFF000000, 0xFFFFFFFF);
    tip->SetImage(0, m_host->GetTex(24), 1);
    cFont* font = tip->GetFont(1);
    font->m_fScaleX = 0.5f * g_uiScaleX;
    const float textWidth = font->GetTextWidth("Bravo tip");
    const float W = float(m_width), H = float(m_height);
    tip->SetToolTipText(W - 10, 100, "Bravo tip");
    EXPECT_FLOAT_EQ(tip->m_width, textWidth + 32.0f);
    EXPECT_FLOAT_EQ(tip->m_x + tip->m_width, W); // its right edge touches the screen's
    EXPECT_FLOAT_EQ(tip->m_y, 100.0f);
    EXPECT_FLOAT_EQ(tip->m_textX, tip->m_x + 16.0f);
    const float height = 24.0f * g_uiScaleY;
    EXPECT_FLOAT_EQ(tip->m_textY,
                    100.0f + (height - 0.5f * g_uiScaleY * font->m_fCellHeight) / 2.0f);
    tip->SetToolTipTextCoord(20, H - 5);
    EXPECT_FLOAT_EQ(tip->m_y, H - height);
    EXPECT_FLOAT_EQ(tip->m_x, 20.0f);
    // Drawn: the bubble's nine cells, then the text at its own place.
    tip->ShowWnd(1);
    d->Draw();
    const tDrawn drawn = Drawn();
    ASSERT_EQ(drawn.quads.size(), 9u + 8u); // "Bravo tip": eight glyphs and a space
    EXPECT_NEAR(drawn.quads[0].x0, 20.0f, 1e-3);
    EXPECT_EQ(drawn.quads[9].colour, 0xFF000000u);
    // An empty text leaves the tip empty with width 0.
    tip->SetToolTipText(10, 10, "");
    EXPECT_EQ(tip->GetText(), nullptr);
    EXPECT_FLOAT_EQ(tip->m_width, 0.0f);
}
INSTANTIATE_TEST_SUITE_P(Sizes, ToolTipAtSize, testing::Values(1, 2));

TEST_F(Widgets, ALabelLightsWithItsWindowAndHighlightsItOnAClick)
{
    cDialog* d = OpenDialog();
    const char* kTraceName = "label";
    cButton* b = SNEW cButton(d);
    b->SetWnd(200, 100, 80, 30, 1);
    b->SetStandard("", 0);
    cLabel* l = SNEW cLabel(d);
    l->SetWnd(50, 100, 100, 30, 2);
    l->SetText(1, 0.5f, 1);
    l->Text(50, 100, "Alpha");
    l->SetWndColor(0xFF0000FF, 0);
    l->SetSelAsocWnd(b, 0xFFFF0000);
    l->SetStandard();
    // The button highlighted: the label draws in its highlight colour without being touched.
    PointerTo(210, 110);
    Pump();
    ASSERT_EQ(b->m_state, 1);
    l->Draw();
    tDrawn drawn = Drawn();
    ASSERT_FALSE(drawn.quads.empty());
    EXPECT_EQ(drawn.quads.back().colour, 0xFFFF0000u);
    // A click on the label highlights the button and selects the label.
    PointerTo(400, 400);
    Pump();
    EXPECT_EQ(b->m_state, 0);
    Click(60, 110);
    EXPECT_EQ(d->m_selected, l);
    EXPECT_EQ(b->m_state, 1);
    EXPECT_EQ(l->m_state, 1);
    // Without its background flag it ignores the pointer.
    PointerTo(400, 400);
    Pump();
    l->m_background = 0;
    Click(60, 110);
    EXPECT_EQ(b->m_state, 0);
    // With the flag and no associated window, a click only lights the label itself.
    l->m_background = 1;
    l->SetSelAsocWnd(nullptr, 0xFFFF0000);
    PointerTo(400, 400);
    Pump();
    Click(60, 110);
    EXPECT_EQ(l->m_state, 1);
}

TEST_F(Widgets, AButtonPostsEightItsCommandAndNineAndPlaysItsSounds)
{
    cDialog* d = OpenDialog();
    const char* kTraceName = "button";
    cButton* b = SNEW cButton(d);
    b->SetWnd(10, 100, 100, 40, 1);
    b->SetStandard("Alpha", 0);
    b->SetButton("Go", 1, 0.5f, 1, 0xFF010101, 0xFF020202, 0xFF030303, 0xFF040404);
    b->SetCommand(44, UI_EVENT_COMMAND, nullptr); // a null target still posts
    cFont* font = b->GetFont(1);
    const float w = float(int(font->GetTextWidth("Go")));
    EXPECT_FLOAT_EQ(b->m_captionX, 10.0f + (100.0f - w) / 2.0f + 1.0f);
    EXPECT_FLOAT_EQ(b->m_captionY, 100.0f + (40.0f - 0.5f * font->m_fCellHeight) / 2.0f + 1.0f);
    Tones();
    PointerTo(20, 110);
    Frame();
    EXPECT_EQ(b->m_state, 1);
    EXPECT_EQ(Tones(), std::vector<int>{0});
    Button(SDL_BUTTON_LEFT, true);
    Frame();
    EXPECT_EQ(b->m_state, 2);
    EXPECT_EQ(b->m_held, 1);
    EXPECT_EQ(Tones(), std::vector<int>{1});
    EXPECT_EQ(Codes(), std::vector<int>{8});
    Button(SDL_BUTTON_LEFT, false);
    Frame();
    EXPECT_EQ(b->m_state, 1);
    const std::vector<tEvent> c = UiFixture::Commands();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_TRUE(SameCommand(c[0], Command(44, nullptr)));
    EXPECT_TRUE(SameCommand(c[1], Command(9, d)));
    // The caption in the highlighted colour at the caption position.
    b->Draw();
    const tDrawn drawn = Drawn();
    ASSERT_EQ(drawn.quads.size(), 6u + 2u);
    EXPECT_EQ(drawn.quads[6].colour, 0xFF020202u);

    // A right click does nothing; a left press released outside keeps the held flag.
    Button(SDL_BUTTON_RIGHT, true);
    Button(SDL_BUTTON_RIGHT, false);
    Pump();
    EXPECT_TRUE(Codes().empty());
    s_now += 500; // no double click
    Button(SDL_BUTTON_LEFT, true);
    Frame();
    PointerTo(300, 300);
    Frame();
    Button(SDL_BUTTON_LEFT, false);
    Pump();
    EXPECT_EQ(Codes(), std::vector<int>{8});
    EXPECT_EQ(b->m_held, 0); // moving away unselected it
}

TEST_F(Widgets, AnImageNeverChangesItsState)
{
    cDialog* d = OpenDialog();
    const char* kTraceName = "image";
    cImage* i = SNEW cImage(d);
    i->SetWnd(10, 10, 100, 100, 1);
    i->SetStandard("Alpha", 0);
    i->SetWndColor(0xFF00FF00);
    EXPECT_EQ(i->m_style, 4);
    Click(20, 20);
    EXPECT_EQ(i->m_state, 0);
    i->Draw();
    const tDrawn drawn = Drawn();
    ASSERT_EQ(drawn.quads.size(), 9u);
    EXPECT_EQ(drawn.quads[0].colour, 0xFF00FF00u);
}

TEST_F(Widgets, AnOpenComboIsDrawnLastAndItsListReachesItsRightEdge)
{
    cDialog* d = OpenDialog();
    const char* kTraceName = "combo";
    cComboBox* combos[3];
    const uint32_t tints[3] = {0xFF000101, 0xFF000102, 0xFF000103};
    for (int i = 0; i < 3; ++i)
    {
        combos[i] = SNEW cComboBox(d);
        combos[i]->SetWnd(10, 10 + 40 * float(i), 200, 24, -1);
        combos[i]->SetImage(0, m_host->GetTex(39), 1);
        combos[i]->SetComboColors(1, 0.5f, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF00FF, 0xFF808080);
        combos[i]->SetComboProperties(4, 2, 16, 16, 6, m_host->GetTex(23));
        combos[i]->SetComboList(1, 20, 0, m_host->GetTex(39), 0, 0, 4, 0, 100);
        combos[i]->SetWndColor(tints[i], 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
        d->AddChild(combos[i]);
    }
    combos[0]->m_listOpen = combos[1]->m_listOpen = 1;
    d->Draw();
    // Only the last open combo is drawn, after the others.
    int first = 0, second = -1, closed = -1, at = 0;
    for (const tQuad& q : Drawn().quads)
    {
        first += q.colour == tints[0];
        if (q.colour == tints[1] && second < 0)
            second = at;
        if (q.colour == tints[2])
            closed = at;
        ++at;
    }
    EXPECT_EQ(first, 0);
    EXPECT_GT(second, closed);
    EXPECT_GE(closed, 0);

    // A drop-down list whose combo needs no scroll bar outlines up to its own right edge.
    cListBox* list = combos[0]->GetList();
    list->SetScrollProperties(0, 0, 0, 14); // a bar width, but no bar: the clip is the whole list
    list->SetListScrollerTex(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr);
    combos[0]->AddComboItem("Alpha", 1);
    list->ShowWnd(1);
    list->SelectItem(0);
    combos[0]->m_listNeedsScroll = 0;
    list->Draw();
    tDrawn drawn = Drawn();
    ASSERT_EQ(drawn.lines.size(), 4u);
    EXPECT_FLOAT_EQ(drawn.lines[3].x0,
                    10.0f + 200.0f - 2.0f); // the list's right edge, kept inside the clip
    combos[0]->m_listNeedsScroll = 1;
    list->Draw();
    drawn = Drawn();
    ASSERT_EQ(drawn.lines.size(), 4u);
    EXPECT_FLOAT_EQ(drawn.lines[3].x0,
                    10.0f + 200.0f - 14.0f - 4.0f - 1.0f); // before the bar and the text distance
}

TEST_F(Widgets, StandardLooksAndStripes)
{
    cDialog* d = OpenDialog();
    const char* kTraceName = "looks";
    cDialog* page = SNEW cDialog(d);
    page->SetStandard(1);
    EXPECT_EQ(d->FindChildrenWithId(-1), page);
    EXPECT_EQ(page->m_owner, d);
    EXPECT_EQ(page->m_tex.cell[0][0].shader, m_host->m_tables[19].cell[0][0].shader);
    EXPECT_EQ(page->m_style, 0);
    // Stripes: one-pixel pictures every third row over the rectangle, with table 0 stretched.
    g_uiScaleY = 2.0f;
    page->AddStripes(page, 10, 5, 100, 4);
    int stripes = 0;
    float row = 10.0f;
    for (cWnd* c = page->m_firstChild; c; c = c->m_nextSibling)
    {
        ASSERT_EQ(c->m_type, WND_IMAGE);
        EXPECT_FLOAT_EQ(c->m_y, row);
        EXPECT_FLOAT_EQ(c->m_height, 1.0f);
        EXPECT_EQ(c->m_nineSlice, 0);
        EXPECT_EQ(c->m_tex.cell[0][0].shader, m_host->m_tables[0].cell[0][0].shader);
        row += 3.0f;
        ++stripes;
    }
    EXPECT_EQ(stripes, 3); // rows 10, 13, 16 below 18
}
