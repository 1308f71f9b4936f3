// The scrolled containers: the text viewer, the list box and the table with real input, their
// file readers, the top node and selection after clears and deletes, scrolling a far selection
// into view without flooding the queue, the outline, and the scrolling credits.
#include "UiTestSupport.h"
#include "foundation/common/Queue.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/Dialog.h"
#include "ui/ListMulti.h"
#include "ui/Scroller.h"
#include "ui/TextScrolling.h"

#include <gtest/gtest.h>
#include <string>

using namespace uitest;

namespace
{
class Lists : public UiFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Start());
        const char* kTraceName = "Lists::SetUp";
        m_dialog = SNEW cDialog(m_host);
        m_dialog->SetWnd(0, 0, 640, 480, -1);
        m_host->ExecuteDlg(m_dialog);
    }
    // The usual set-up: 300 x 200 at (50, 50), lines of 20, both bars.
    template <class T> T* Build(T* s, bool horizontal = true)
    {
        s->SetWnd(50, 50, 300, 200, 1);
        s->SetScrollerCell(20);
        s->SetScrollProperties(horizontal ? 1 : 0, 1, 14, 14);
        s->SetScrollerTextD(4, 4, 4, 4);
        s->SetScrollerStyles(6, 6);
        s->SetScrollerButtons(14, 14, 14, 14, 20, 14, 14, 20);
        return s;
    }
    void Textures(cScroller* s)
    {
        cUiTestHost& h = *m_host;
        s->SetListScrollerTex(h.GetTex(5), h.GetTex(6), h.GetTex(5), h.GetTex(6), h.GetTex(7),
                              h.GetTex(7), nullptr, h.GetTex(8), h.GetTex(8));
    }
    cListBox* MakeList(int items)
    {
        const char* kTraceName = "Lists::MakeList";
        cListBox* list = Build(SNEW cListBox(m_dialog));
        list->SetListColors(1, 0.5f, 0xFF010101, 0xFF020202, 0xFF030303);
        Textures(list);
        list->SetWndColor(0xFF0A0A0A, 0xFF0B0B0B, 0xFF0C0C0C, 0xFF0D0D0D);
        list->SetCommand(70, UI_EVENT_COMMAND, m_dialog);
        m_dialog->AddChild(list);
        for (int i = 0; i < items; ++i)
            list->AddItem(("Line " + std::to_string(i + 1)).c_str(), 1, 0xFFFFFFFF);
        return list;
    }
    std::vector<int> Codes()
    {
        std::vector<int> out;
        for (const tEvent& e : UiFixture::Commands())
            out.push_back(e.command.code);
        return out;
    }
    cDialog* m_dialog = nullptr;
};
} // namespace

TEST_F(Lists, ListBoxLayoutBarsAndFile)
{
    cListBox* list = MakeList(0);
    EXPECT_EQ(list->m_visibleLines, 9);
    ASSERT_NE(list->m_vBar, nullptr);
    ASSERT_NE(list->m_corner, nullptr);
    EXPECT_EQ(list->m_vBar->m_step, 20);
    EXPECT_EQ(list->m_vBar->m_pageStep, 200);
    EXPECT_EQ(list->m_vBar->m_tints[0], 0xFF0D0D0Du);
    EXPECT_EQ(list->m_vBar->m_slideTint, 0xFF0A0A0Au);
    EXPECT_EQ(list->m_tints[2], 0xFF0D0D0Du);
    list->AddItemsFromFile("lines.txt");
    EXPECT_EQ(list->GetListLines(), 300 + 1); // the 400-character line continues on a second one
    EXPECT_STREQ(list->GetTextItem(0), "Line 1");
    EXPECT_EQ(strlen(list->GetTextItem(149)), 255u);
    EXPECT_EQ(strlen(list->GetTextItem(150)), 400u - 255u);
    EXPECT_STREQ(list->GetTextItem(200), "");
    EXPECT_STREQ(list->GetTextItem(300), "Line 300");
    EXPECT_EQ(list->GetTextItem(301), nullptr);
    EXPECT_TRUE(list->m_vBar->m_visible);
    EXPECT_EQ(list->m_vBar->m_max, (301 - 9) * 20);
    EXPECT_TRUE(list->m_hBar->m_visible);
    list->ClearList();
    list->AddItemsFromFile("crlf.txt");
    ASSERT_EQ(list->GetListLines(), 5);
    EXPECT_STREQ(list->GetTextItem(1), "Second");
    EXPECT_STREQ(list->GetTextItem(2), "");
    EXPECT_STREQ(list->GetTextItem(4), "Last without feed");
    list->AddItemsFromFile("missing.txt");
    EXPECT_EQ(list->GetListLines(), 5);
}

TEST_F(Lists, ClicksKeysAndTheWheelSelectAndScroll)
{
    cListBox* list = MakeList(30);
    // A click on row 2: the list's command, 11 to the parent, and the command again for the
    // change.
    Click(60, 50 + 4 + 2 * 20 + 5);
    EXPECT_EQ(list->GetSelectedItem(), 2);
    EXPECT_EQ(Codes(), (std::vector<int>{70, 11, 70}));
    // The same row again: once.
    s_now += 500;
    Click(60, 50 + 4 + 2 * 20 + 5);
    EXPECT_EQ(Codes(), (std::vector<int>{70, 11}));
    // Down on the last visible row scrolls one row and the bar one step.
    PointerTo(60, 50 + 4 + 8 * 20 + 5);
    Pump();
    EXPECT_EQ(list->m_cursor, 8);
    Tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(list->m_cursor, 9);
    EXPECT_EQ(list->m_firstLine, 1);
    EXPECT_EQ(list->m_vBar->GetRirar(), 20);
    EXPECT_STREQ(list->m_topItem->text, "Line 2");
    // The wheel scrolls only while the list is under the pointer.
    Wheel(1);
    Pump();
    EXPECT_EQ(list->m_cursor, 8);
    PointerTo(500, 400);
    Pump();
    EXPECT_EQ(list->m_cursor, -1);
    Wheel(-1);
    Pump();
    EXPECT_EQ(list->m_firstLine, 1);
    // Enter selects the cursor row.
    PointerTo(60, 50 + 4 + 3 * 20 + 5);
    Pump();
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(list->GetSelectedItem(), 4);
    // A click below the last item neither selects nor is consumed.
    cListBox* few = MakeList(0);
    few->SetWnd(400, 50, 200, 200, 2);
    few->AddItem("Alpha", 1, 0xFFFFFFFF);
    Codes();
    Click(410, 200);
    EXPECT_EQ(few->GetSelectedItem(), -1);
    EXPECT_TRUE(Codes().empty());
}

TEST_F(Lists, SelectionRulesAvailabilityAndData)
{
    cListBox* list = MakeList(5);
    list->ChangeItemAvail(0, 0);
    list->ChangeItemAvail(1, 0);
    list->SelectItem(0);
    EXPECT_EQ(list->GetSelectedItem(), 2);
    list->SelectItem(9);
    EXPECT_EQ(list->GetSelectedItem(), 2);
    list->SelectItem(4);
    list->SelectItem(1); // an available selection stays
    EXPECT_EQ(list->GetSelectedItem(), 4);
    list->ChangeItemAvail(4, 0);
    EXPECT_EQ(list->GetSelectedItem(), 2);
    list->SelectItem(-1);
    EXPECT_EQ(list->GetSelectedItem(), 2);
    char text[64];
    list->GetData(text);
    EXPECT_STREQ(text, "Line 3");
    EXPECT_EQ(list->DataSize(), 7);
    list->SetData("Line 4");
    EXPECT_EQ(list->GetSelectedItem(), 3);
    list->ClearList();
    list->GetData(text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(list->DataSize(), 1);
    list->ReplaceItem(3, "x");
    list->DeleteItem(3);
    list->ChangeItemAvail(3, 0);
}

TEST_F(Lists, DeletesKeepTheTopNodeAndTheSelection)
{
    const struct
    {
        int selected, deleted;
        const char* expected; // the selected text afterwards, "" for none
    } cases[] = {{0, 0, "Line 2"}, {3, 0, "Line 4"}, {9, 9, "Line 9"},
                 {5, 2, "Line 7"}, {5, 7, "Line 6"}, {9, 4, "Line 10"}};
    for (const auto& c : cases)
    {
        cListBox* list = MakeList(10);
        list->SelectItem(c.selected);
        list->DeleteItem(c.deleted);
        char text[64] = "?";
        list->GetData(text);
        EXPECT_STREQ(text, c.expected) << c.selected << " " << c.deleted;
        m_dialog->RemoveChild(list);
        const char* kTraceName = "Lists::Deletes";
        SDELETE(list);
    }
    // The top node deleted in the middle of the list: its successor takes its place.
    cListBox* list = MakeList(20);
    list->m_vBar->SetRirar(60);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_VSCROLL_CHANGED, list);
    Frame();
    ASSERT_STREQ(list->m_topItem->text, "Line 4");
    list->DeleteItem(3);
    EXPECT_STREQ(list->m_topItem->text, "Line 5");
    list->Draw();
    Drawn();
    // ClearList, then a click on the down arrow and a draw: nothing walks into freed items.
    list->ClearList();
    float ax, ay;
    list->m_vBar->m_arrowUp->GetGlobalPos(&ax, &ay);
    Click(int(ax) + 3, int(ay) + 3);
    EXPECT_EQ(list->m_topItem, nullptr);
    list->Draw();
    Drawn();
    list->AddItem("Alpha", 1, 0xFFFFFFFF);
    list->Draw();
    EXPECT_EQ(list->GetListLines(), 1);
}

TEST_F(Lists, SelectingFarAwaySetsTheBarDirectly)
{
    cListBox* list = MakeList(300);
    Codes();
    Key(SDL_SCANCODE_A, true); // a key press waiting in the input
    m_input->Refresh();
    list->SelectItem(250);
    m_host->UpdateMenu();
    EXPECT_EQ(list->m_firstLine, 250);
    EXPECT_EQ(list->m_vBar->GetRirar(), 250 * 20);
    EXPECT_STREQ(list->m_topItem->text, "Line 251");
    EXPECT_EQ(list->m_vBar->m_slide->m_position,
              list->m_vBar->m_slide->m_trackLength * 5000 / list->m_vBar->m_max);
    EXPECT_EQ(Codes(), std::vector<int>{70});
    EXPECT_TRUE(g_uiEvents->IsEmpty());
    // Near the end the last rows fill the view.
    list->SelectItem(295);
    EXPECT_EQ(list->m_firstLine, 300 - 9);
    // An item above the first line does not scroll.
    list->SelectItem(100);
    EXPECT_EQ(list->m_firstLine, 300 - 9);
    Key(SDL_SCANCODE_A, false);
    Pump();
}

TEST_F(Lists, ColoursAndTheOutline)
{
    cListBox* list = MakeList(4);
    list->AddItem("Own", 1, 0xFF00FF00);
    list->SelectItem(1);
    list->m_cursor = 2;
    list->Draw();
    tDrawn d = Drawn();
    ASSERT_EQ(d.lines.size(), 4u);
    // The outline of row 1: left at the list, right before the bar, one line high.
    const float top = std::ceil(50.0f + 4.0f + 20.0f);
    EXPECT_FLOAT_EQ(d.lines[0].x0, 51.0f); // raised to the clip's left
    EXPECT_FLOAT_EQ(d.lines[0].y0, top);
    EXPECT_FLOAT_EQ(d.lines[2].y0, top + 19.0f);
    EXPECT_FLOAT_EQ(d.lines[3].x0,
                    std::ceil(50.0f + 300.0f - 14.0f - 4.0f) - 2.0f); // clip right - 1, less one
    EXPECT_EQ(d.lines[0].colour, 0xFF020202u);
    std::vector<uint32_t> colours;
    for (const tQuad& q : d.quads)
        if (q.shader == list->GetFont(1)->m_nShader)
            colours.push_back(q.colour);
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours.front(), 0xFF010101u);
    EXPECT_EQ(colours.back(), 0xFF00FF00u);
    // An item with its own colour is drawn in it when selected, without an outline.
    list->SelectItem(4);
    list->Draw();
    d = Drawn();
    EXPECT_TRUE(d.lines.empty());
}

TEST_F(Lists, TextViewerScrollsAndSurvivesMissingFonts)
{
    const char* kTraceName = "viewer";
    cTextViewer* v = Build(SNEW cTextViewer(m_dialog));
    v->SetColors(1, 0.5f, 0xFF123456);
    Textures(v);
    v->SetWndColor(0xFF0A0A0A, 0xFF0B0B0B, 0xFF0C0C0C, 0xFF0D0D0D);
    m_dialog->AddChild(v);
    EXPECT_EQ(v->m_vBar->m_tints[0], 0xFF0A0A0Au); // handed on unchanged
    for (int i = 0; i < 5; ++i)
        v->AddTextLine(("Line " + std::to_string(i + 1)).c_str());
    EXPECT_FALSE(v->m_vBar->m_visible); // fewer lines than fit
    v->AddTextFromFile("lines.txt");
    EXPECT_TRUE(v->m_vBar->m_visible);
    EXPECT_TRUE(v->m_hBar->m_visible); // the long line widens the range
    PointerTo(100, 100);
    Pump();
    Tap(SDL_SCANCODE_DOWN);
    Wheel(-1);
    Pump();
    EXPECT_EQ(v->m_firstLine, 2);
    EXPECT_STREQ(v->m_topNode->text, "Line 3");
    Tap(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(v->m_firstColumn, 1);
    v->Draw();
    const tDrawn d = Drawn();
    ASSERT_FALSE(d.quads.empty());
    // After Clear the bars are at 0 and the horizontal range stays from the widest line.
    const int range = v->m_hBar->m_max;
    v->Clear();
    EXPECT_EQ(v->m_vBar->GetRirar(), 0);
    EXPECT_EQ(v->m_hBar->GetRirar(), 0);
    v->AddTextLine("short");
    EXPECT_EQ(v->m_hBar->m_max, range);
    // Clear, then a down arrow and a draw.
    v->Clear();
    Tap(SDL_SCANCODE_DOWN);
    v->Draw();
    Drawn();
    // No font, and a font at size 0: built, fed and drawn without a division by zero.
    for (int font : {-1, 1})
    {
        cTextViewer* z = Build(SNEW cTextViewer(m_dialog));
        z->SetColors(font, font < 0 ? 0.5f : 0.0f, 0xFFFFFFFF);
        Textures(z);
        m_dialog->AddChild(z);
        EXPECT_EQ(z->m_columnStep, 0);
        EXPECT_EQ(z->m_visibleColumns, 0);
        z->AddTextFromFile("lines.txt");
        EXPECT_EQ(z->m_hBar->m_max, 0);
        z->m_hBar->SetRirar(30);
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_HSCROLL_CHANGED, z);
        Frame();
        EXPECT_EQ(z->m_firstColumn, 0);
        z->Draw();
        Drawn();
    }
    // No SetScrollerCell: no visible lines.
    cTextViewer* flat = SNEW cTextViewer(m_dialog);
    flat->SetWnd(0, 0, 100, 100, 5);
    flat->SetScrollProperties(1, 1, 14, 14);
    Textures(flat);
    m_dialog->AddChild(flat);
    EXPECT_EQ(flat->m_visibleLines, 0);
    flat->AddTextLine("Alpha");
    flat->m_vBar->SetRirar(5);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_VSCROLL_CHANGED, flat);
    Frame();
    EXPECT_EQ(flat->m_firstLine, 0);
}

TEST_F(Lists, TableColumnsTitlesAndRows)
{
    const char* kTraceName = "table";
    cListMulti* t = Build(SNEW cListMulti(m_dialog), false);
    t->SetListColors(1, 0.5f, 0xFF010101, 0xFF020202, 0xFF030303);
    t->SetCell(18, 2, 3);
    Textures(t);
    t->SetCommand(71, UI_EVENT_COMMAND, m_dialog);
    m_dialog->AddChild(t);
    t->SetColumns(14);
    EXPECT_EQ(t->m_columns, 10);
    t->SetColumns(6);
    t->SetColumnsWidth(20, 35, 80, 45, 45, 45);
    t->SetColumnsStyle(0, 1, 2, 0, 0, 9);
    t->SetColumnsTitle("No", "Team", "Name", "Score", "Kills", "Deaths");
    EXPECT_FLOAT_EQ(t->GetColumnWidth(2), 80.0f);
    EXPECT_FLOAT_EQ(t->GetColumnWidth(6), -1.0f);
    for (int r = 0; r < 20; ++r)
        t->SetColumnsText(r == 3 ? 0xFF00FF00 : 0xFFFFFFFF, std::to_string(r + 1).c_str(), "Alpha",
                          "Bravo", "1", "2", "3");
    EXPECT_EQ(t->GetRowCount(), 20);
    EXPECT_STREQ(t->GetCellText(5, 2), "Bravo");
    t->SetText(5, 2, "Charlie");
    EXPECT_STREQ(t->GetCellText(5, 2), "Charlie");
    // With titles the row under the pointer is counted below the title row.
    PointerTo(100, 50 + 4 + 18 + 2 * 18 + 5);
    Pump();
    EXPECT_EQ(t->m_cursor, 2);
    Commands();
    Click(100, 50 + 4 + 18 + 2 * 18 + 5);
    EXPECT_EQ(t->GetSelectedItem(), 2);
    EXPECT_EQ(Codes(), std::vector<int>{71});
    t->SelectItem(25); // beyond the last row: nothing
    EXPECT_EQ(t->GetSelectedItem(), 2);
    t->SelectItem(1); // already visible, still moves the first line
    EXPECT_EQ(t->m_firstLine, 0);
    t->SelectItem(12);
    EXPECT_EQ(t->m_firstLine, 20 - t->m_visibleLines);
    // The coloured row is drawn entirely in its colour; style 9 draws nothing.
    t->SelectItem(0);
    t->Draw();
    const tDrawn d = Drawn();
    int green = 0;
    for (const tQuad& q : d.quads)
        green += q.colour == 0xFF00FF00u;
    EXPECT_EQ(green, int(strlen("4AlphaBravo123")) - 1);
    EXPECT_EQ(d.lines.size(), 4u);
    t->ClearList();
    EXPECT_EQ(t->GetRowCount(), 0);
}

TEST_F(Lists, CreditsRollTwoColumnsInTheirBand)
{
    const char* kTraceName = "credits";
    cTextCredits* c = SNEW cTextCredits(m_dialog);
    EXPECT_FLOAT_EQ(c->m_leftCentre, 150.0f);
    EXPECT_FLOAT_EQ(c->m_rightCentre, 440.0f);
    c->SetColor(1, 0.5f, 20);
    c->AddTextFromFile("credits.txt");
    m_dialog->AddChild(c);
    ASSERT_EQ(c->m_lineCount, 40);
    const std::string first = c->CurrentLine();
    for (int i = 0; i < 39; ++i)
        c->Update();
    EXPECT_NE(std::string(c->CurrentLine()), first);
    c->Update();
    EXPECT_EQ(std::string(c->CurrentLine()), first);
    c->Update(); // "Foxtrot lead#Ivy Isle" comes first
    c->SetPosition(c->m_x, 100);
    c->Draw();
    const tDrawn d = Drawn();
    cFont* font = c->GetFont(1);
    font->m_fScaleX = 0.5f;
    const float role = font->GetTextWidth("Foxtrot lead");
    ASSERT_GE(d.quads.size(), 4u);
    // Shadow first, 2 pixels right and down, then the text centred on the left column.
    EXPECT_EQ(d.quads[0].colour, 0xFF000000u);
    const float left = 150.0f - role * 0.5f - font->m_glyphs['F' - 33].left * 0.5f;
    EXPECT_NEAR(d.quads[0].x0, left + 2.0f, 1e-3);
    size_t firstText = 0;
    while (firstText < d.quads.size() && d.quads[firstText].colour != 0xFFFAFAFAu)
        ++firstText;
    ASSERT_LT(firstText, d.quads.size());
    EXPECT_NEAR(d.quads[firstText].x0, left, 1e-3);
    // Nothing below row 419 or above row 61.
    for (const tQuad& q : d.quads)
    {
        EXPECT_GE(q.y0, 61.0f - 1e-3);
        EXPECT_LE(q.y1, 419.0f + 1e-3);
    }
    // An unclosed list stops at its end.
    cTextScrolling* open = SNEW cTextScrolling(m_dialog);
    m_dialog->AddChild(open);
    open->SetColors(1, 0.5f, 20);
    open->AddTextLine("Alpha");
    open->AddTextLine("Bravo");
    open->Update();
    open->Update();
    EXPECT_STREQ(open->CurrentLine(), "Bravo");
    open->Draw();
    EXPECT_EQ(Drawn().quads.size(), 2u * 5u);
}

TEST(CreditsColumns, FollowTheScreenWidth)
{
    for (int width : {640, 800})
    {
        zrtest::cRenderRecorder r;
        r.m_config.nWidth = width;
        r.m_config.nHeight = 480;
        cTextCredits c(nullptr);
        EXPECT_FLOAT_EQ(c.m_leftCentre, width == 640 ? 150.0f : 190.0f);
        EXPECT_FLOAT_EQ(c.m_rightCentre, width == 640 ? 440.0f : 560.0f);
    }
}
