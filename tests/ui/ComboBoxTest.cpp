// The combo box with real input and the live dialogs' set-up (the scroll buttons 31, 14, 14, 31,
// 28, 21, 21, 28): opening and closing by button, Enter and a click outside, picking with the
// list's commands, the capture flag, list heights of whole lines against a direct computation at
// several maximum heights and screen sizes, the clipped text, the refilled list that keeps its
// text, and the dialog and list reading the combo's two flags.
#include "ui/ComboBox.h"

#include "ControlsSupport.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/ListBox.h"

#include <cmath>
#include <cstring>

using namespace uitest;

namespace
{
const char* kItems[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo"};

class Combos : public ControlsFixture
{
protected:
    // The live dialogs' order of set-up.
    cComboBox* Combo(cDialog* d, float x, float y, int items, float maxHeight = 0, int code = 502)
    {
        const char* kTraceName = "Combos::Combo";
        cComboBox* c = SNEW cComboBox(d);
        c->SetWnd(x, y, 160, 24, 30);
        c->SetImage(0, m_host->GetTex(39), 1);
        c->SetComboColors(1, 0.5f, 0xFFFAFAFA, 0xFF000001, 0xFF000002, 0xFF000003);
        c->SetComboProperties(6, 3, 16, 16, 6, m_host->GetTex(23));
        c->SetComboList(items, 16, 0, m_host->GetTex(39), 4, 2, 4, 2, maxHeight);
        c->SetListScrollerProperties(0, 1, 5, 5, 0, 0);
        c->SetListScrollerStyles(2, 0, 0);
        c->SetListScrollerButtons(31, 14, 14, 31, 28, 21, 21, 28);
        c->SetListScrollerTex(m_host->GetTex(1), m_host->GetTex(2), m_host->GetTex(5),
                              m_host->GetTex(6), m_host->GetTex(3), m_host->GetTex(7),
                              m_host->GetTex(-1), m_host->GetTex(4), m_host->GetTex(8));
        c->SetListCommand(code, UI_EVENT_COMMAND, d);
        c->SetWndColor(0xFF000010, 0xFF000011, 0xFF000012, 0xFF000013, 0xFF000014);
        c->SetSound(2, m_host->GetSound(2));
        for (int i = 0; i < items; ++i)
        {
            char text[32];
            snprintf(text, sizeof text, "%s %d", kItems[i % 5], i);
            c->AddComboItem(text, 1);
        }
        c->SetComboText("Choose");
        c->SetDlgParent(d);
        c->SetToolTipText("combo");
        d->AddChild(c);
        return c;
    }
    std::vector<int> Codes()
    {
        std::vector<int> out;
        for (const auto& c : Posted())
            out.push_back(c.first);
        return out;
    }
    void ClickButton(cComboBox* c)
    {
        float bx, by;
        c->GetButton()->GetGlobalPos(&bx, &by);
        Click(int(bx) + 4, int(by) + 4);
    }
    // The middle of list row i.
    void RowPoint(cComboBox* c, int row, int* x, int* y)
    {
        float lx, ly;
        c->GetList()->GetGlobalPos(&lx, &ly);
        *x = int(lx) + 20;
        *y = int(ly + c->GetList()->m_textTop + c->m_lineHeight * (float(row) + 0.5f));
    }
};
} // namespace

TEST_F(Combos, TheButtonOpensAPickClosesAndTheTextFollows)
{
    cDialog* d = OpenDialog();
    cComboBox* c = Combo(d, 100, 100, 5);
    // The button at the right end on whole pixels, the list just under the box.
    EXPECT_FLOAT_EQ(c->GetButton()->m_x, float(int(160.0f - 16.0f - 3.0f)));
    EXPECT_FLOAT_EQ(c->GetButton()->m_y, float(int((24.0f - 16.0f + 1.0f) * 0.5f)));
    EXPECT_EQ(c->GetButton()->m_nineSlice, 0);
    EXPECT_EQ(c->m_firstChild, c->GetButton());
    EXPECT_FLOAT_EQ(c->GetList()->m_y, 24.0f);
    EXPECT_EQ(c->GetList()->m_visible, 0);
    EXPECT_EQ(c->GetList()->m_tints[0], 0xFF000010u);
    EXPECT_EQ(c->GetList()->m_barColors[1], 0xFF000013u); // (bar2, bar2, bar3, box)
    Deliver();
    Posted();
    Tones();
    ClickButton(c);
    EXPECT_EQ(c->m_listOpen, 1);
    EXPECT_EQ(g_textEntry, 1);
    EXPECT_EQ(c->m_selected, c->GetList());
    EXPECT_EQ(c->GetList()->m_visible, 1);
    EXPECT_EQ(Tones(), std::vector<int>{2});
    Codes();
    int x, y;
    RowPoint(c, 1, &x, &y);
    Click(x, y);
    EXPECT_EQ(c->m_listOpen, 0);
    EXPECT_EQ(g_textEntry, 0);
    EXPECT_EQ(c->m_selected, c->GetButton());
    EXPECT_STREQ(c->GetComboText(), "Bravo 1");
    EXPECT_EQ(c->GetList()->GetSelectedItem(), 1);
    // The owner hears of the choice more than once.
    const std::vector<int> codes = Codes();
    EXPECT_GE(std::count(codes.begin(), codes.end(), 502), 2) << ::testing::PrintToString(codes);
    // A click outside closes and keeps the choice.
    ClickButton(c);
    EXPECT_EQ(c->m_listOpen, 1);
    Click(600, 400);
    EXPECT_EQ(c->m_listOpen, 0);
    EXPECT_EQ(g_textEntry, 0);
    EXPECT_STREQ(c->GetComboText(), "Bravo 1");
    // Enter on the selected combo opens it; the list's Enter picks the line under the cursor.
    d->m_selected = c;
    Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_ENTER));
    Deliver();
    EXPECT_EQ(c->m_listOpen, 1);
    for (int i = 0; i < 4; ++i) // the cursor left the list with the pointer: from -1 to 3
        Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_DOWN));
    Send(d, InputEvent(UI_EVENT_PRESS, 0, 0, UI_KEY_ENTER));
    Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_ENTER));
    Deliver();
    EXPECT_EQ(c->m_listOpen, 0);
    EXPECT_STREQ(c->GetComboText(), "Delta 3");
}

TEST_F(Combos, ListHeightsAreWholeLinesPlusTheMargins)
{
    for (int scale : {1, 2})
    {
        g_uiScaleX = float(scale);
        g_uiScaleY = float(scale);
        m_recorder->m_config.nHeight = 480 * scale;
        cDialog* d = OpenDialog();
        for (float y : {20.0f, 200.0f, 400.0f, 470.0f})
            for (float maxHeight : {0.0f, 50.0f, 95.0f, 200.0f, 1000.0f})
                for (int items : {0, 1, 3, 30})
                {
                    cComboBox* c = Combo(d, 10, y, items, maxHeight);
                    const double sy = scale, lh = 16.0 * sy, m = (2 + 2) * sy;
                    const double sh = 480.0 * scale, cy = double(c->m_y), ch = double(c->m_height);
                    const double t = maxHeight == 0.0f ? std::floor(sh - cy - ch - m)
                                                       : std::floor((maxHeight - 4.0) * sy);
                    const double n = std::max(0.0, std::floor(t / lh));
                    const double maximum = n * lh + m;
                    EXPECT_NEAR(c->m_listMaxHeight, maximum, 1e-3);
                    const bool scrolls = maximum - m < items * lh;
                    EXPECT_EQ(c->m_listNeedsScroll, scrolls ? 1 : 0);
                    const double height = scrolls ? maximum : m + items * lh;
                    EXPECT_NEAR(c->GetList()->m_height, height, 1e-3);
                    // Whole lines plus the margins.
                    const double lines = (c->GetList()->m_height - m) / lh;
                    EXPECT_NEAR(lines, std::round(lines), 1e-3);
                    // With more lines than fit the vertical bar shows.
                    if (c->GetList()->m_vBar)
                    {
                        c->AdjustListHeight(items);
                        EXPECT_EQ(c->GetList()->m_vBar->m_visible, scrolls ? 1 : 0);
                    }
                    d->RemoveChild(c);
                    const char* kTraceName = "heights";
                    SDELETE(c);
                }
    }
}

TEST_F(Combos, ARefilledListKeepsTheTextAndOutsideChangesFollow)
{
    cDialog* d = OpenDialog();
    cComboBox* c = Combo(d, 100, 100, 5);
    c->GetList()->SelectItem(1);
    PointerTo(110, 110);
    Pump();
    EXPECT_STREQ(c->GetComboText(), "Bravo 1");
    // The dialogs refill the list: no selection afterwards.
    c->GetList()->ClearList();
    for (const char* t : {"Foxtrot", "Golf"})
        c->AddComboItem(t, 1);
    c->AdjustListHeight(2);
    EXPECT_EQ(c->GetList()->GetSelectedItem(), -1);
    PointerTo(120, 112);
    Pump();
    EXPECT_STREQ(c->GetComboText(), "Bravo 1");
    EXPECT_EQ(c->m_lastSelection, -1);
    // SetData with a text that is not in the list: the text only.
    c->SetData("Hotel");
    EXPECT_STREQ(c->GetComboText(), "Hotel");
    EXPECT_EQ(c->GetList()->GetSelectedItem(), -1);
    c->SetData("Golf");
    EXPECT_EQ(c->GetList()->GetSelectedItem(), 1);
    char data[16];
    c->GetData(data);
    EXPECT_STREQ(data, "Golf");
    EXPECT_EQ(c->DataSize(), 5);
    // Before any text: the empty text.
    const char* kTraceName = "empty";
    cComboBox* fresh = SNEW cComboBox(d);
    strcpy(data, "x");
    fresh->GetData(data);
    EXPECT_STREQ(data, "");
    EXPECT_EQ(fresh->DataSize(), 1);
    fresh->SetComboText(nullptr);
    EXPECT_EQ(fresh->GetComboText(), nullptr);
    fresh->SetListCommand(1, 1, d); // no list yet: nothing
    fresh->AddComboItem("x", 1);
    SDELETE(fresh);
}

TEST_F(Combos, AnEmptyListIsNeverDrawnAndTheTextIsClipped)
{
    cDialog* d = OpenDialog();
    cComboBox* c = Combo(d, 100, 100, 0);
    ClickButton(c);
    EXPECT_EQ(c->m_listOpen, 1);
    Drawn();
    c->Draw();
    const tDrawn open = Drawn();
    for (const tQuad& q : open.quads)
        EXPECT_LT(q.y0, 124.0f); // nothing below the box
    ClickButton(c);
    EXPECT_EQ(c->m_listOpen, 0);
    EXPECT_EQ(g_textEntry, 0);
    // A text wider than the box stops 3 pixels before the button.
    c->SetComboText("A very long choice that does not fit into the box at all");
    c->Draw();
    const tDrawn drawn = Drawn();
    float clip[4];
    c->TextClip(clip);
    EXPECT_FLOAT_EQ(clip[2], 100.0f + 160.0f - 16.0f - 3.0f - 3.0f);
    float right = 0;
    for (const tQuad& q : drawn.quads)
        if (q.colour == 0xFFFAFAFAu)
            right = std::max(right, q.x1);
    EXPECT_GT(right, clip[2] - 10.0f);
    EXPECT_LE(right, clip[2] + 0.01f);
}

TEST_F(Combos, TheDialogDrawsAnOpenComboLast)
{
    cDialog* d = OpenDialog();
    cComboBox* open = Combo(d, 100, 100, 3);
    cComboBox* closed = Combo(d, 100, 140, 3);
    open->SetWndColor(0xFF000020, 0xFF000011, 0xFF000012, 0xFF000013, 0xFF000014);
    closed->SetWndColor(0xFF000030, 0xFF000011, 0xFF000012, 0xFF000013, 0xFF000014);
    ClickButton(open);
    ASSERT_EQ(open->m_listOpen, 1);
    Drawn();
    d->Draw();
    const tDrawn drawn = Drawn();
    int firstOpen = -1, lastClosed = -1;
    for (size_t i = 0; i < drawn.quads.size(); ++i)
    {
        if (drawn.quads[i].colour == 0xFF000020u && firstOpen < 0)
            firstOpen = int(i);
        if (drawn.quads[i].colour == 0xFF000030u)
            lastClosed = int(i);
    }
    ASSERT_GE(firstOpen, 0);
    EXPECT_GT(firstOpen, lastClosed);
    // Three lines fit: no scroll bar is needed, which the list reads.
    EXPECT_EQ(open->m_listNeedsScroll, 0);
    EXPECT_EQ(closed->m_listNeedsScroll, 0);
}
