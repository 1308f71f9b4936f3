// The toolkit's allocations: none in steady frames (pointer motion, hover, caret blinking, posted
// commands), and a balanced allocator after thousands of dialogs opened and closed, lists
// refilled and managers destroyed in both orders, with the toolkit-wide state reset.
#include "foundation/debug/Memory.h"

#include "UiTestSupport.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/Dialog.h"
#include "ui/GeneralScroller2.h"
#include "ui/InputLine.h"
#include "ui/ListBox.h"
#include "ui/Slider.h"
#include "ui/StaticText.h"
#include "ui/TabControl.h"

#include <gtest/gtest.h>
#include <string>

using namespace uitest;

namespace
{
class Memory : public UiFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Start());
        SetMemoryStatistics(1);
    }
    void TearDown() override
    {
        SetMemoryStatistics(0);
        UiFixture::TearDown();
    }
    static int64_t Allocations()
    {
        const tMemoryStatistics s = GetMemoryStatistics();
        return s.m_smalloc + s.m_snew;
    }
};
} // namespace

TEST_F(Memory, SteadyFramesAllocateNothing)
{
    const char* kTraceName = "steady";
    cDialog* d = SNEW cDialog(m_host);
    d->SetWnd(0, 0, 640, 480, -1);
    m_host->ExecuteDlg(d);
    for (int i = 0; i < 4; ++i)
    {
        cButton* b = SNEW cButton(d);
        b->SetWnd(20 + 100 * float(i), 20, 90, 40, i);
        b->SetImage(6, m_host->GetTex(13), 1);
        b->SetButton("Alpha", 1, 0.5f, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
        b->SetCommand(40 + i, UI_EVENT_COMMAND, d);
        d->AddChild(b);
    }
    cInputLine* line = SNEW cInputLine(d);
    line->SetWnd(20, 100, 200, 30, 9);
    line->SetInputLine(1, 0.5f, 18, 8, 0xFFFFFFFF);
    line->SetStandard("", "Bravo");
    line->SetActive();
    cListBox* list = SNEW cListBox(d);
    list->SetWnd(20, 150, 300, 200, 10);
    list->SetListColors(1, 0.5f, 0xFFFFFFFF, 0xFFFF00FF, 0xFF808080);
    list->SetScrollerCell(20);
    list->SetScrollProperties(0, 1, 0, 14);
    list->SetScrollerButtons(14, 14, 14, 14, 20, 14, 14, 20);
    list->SetListScrollerTex(nullptr, nullptr, m_host->GetTex(5), m_host->GetTex(6), nullptr,
                             m_host->GetTex(7), nullptr, nullptr, m_host->GetTex(8));
    d->AddChild(list);
    for (int i = 0; i < 30; ++i)
        list->AddItem("Charlie", 1, 0xFFFFFFFF);
    list->SelectItem(3);
    // Warm up: the queues, the recorder's buffers and the pointer's first moves.
    for (int f = 0; f < 20; ++f)
    {
        PointerTo(30 + f, 30);
        Frame(16);
        m_host->DrawMenu();
        Drawn();
    }
    const int64_t before = Allocations();
    int64_t recorder = 0;
    for (int f = 0; f < 1000; ++f)
    {
        // Across the buttons (hover), over the list, with the caret blinking.
        PointerTo(30 + (f * 37) % 400, f % 2 ? 40 : 200);
        cWnd::PostCommand(UI_EVENT_COMMAND, 77, d);
        Frame(16);
        m_host->DrawMenu();
        const int64_t mark = Allocations();
        Drawn(); // the recorder's own copies are not the toolkit's
        recorder += Allocations() - mark;
    }
    EXPECT_EQ(Allocations() - before - recorder, 0);
}

TEST_F(Memory, SteadyFramesOfTheControlsAllocateNothing)
{
    const char* kTraceName = "steady controls";
    cDialog* d = SNEW cDialog(m_host);
    d->SetWnd(0, 0, 640, 480, -1);
    m_host->ExecuteDlg(d);
    // A tab control with two pages of check boxes.
    cTabControl* tabs = SNEW cTabControl(d);
    tabs->SetWnd(10, 10, 300, 200, 5);
    tabs->SetHorizontal(1);
    tabs->SetDlgParent(d);
    d->AddChild(tabs);
    tabs->SetTabButtons(148, 32, 2, m_host->GetTex(16), 1);
    tabs->SetTabFont(1, 0.5f, 1, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004);
    tabs->AddTabButton("Host Game");
    tabs->AddTabButton("Join Game");
    cDialog* pages[2];
    for (int i = 0; i < 2; ++i)
    {
        pages[i] = SNEW cDialog(tabs);
        pages[i]->SetWnd(0, 0, 300, 160, 100 + i);
        pages[i]->ShowWnd(i == 0);
        cCheckButton* c = SNEW cCheckButton(pages[i]);
        c->SetWnd(10, 10, 24, 24, 60 + i);
        c->SetStandard("check");
        c->SetButton("Alpha", 1, 0.5f, 0, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004);
    }
    pages[0]->SetNextSibling(pages[1]);
    tabs->m_firstPage = tabs->m_page = pages[0];
    // An open combo of 30 items.
    cComboBox* combo = SNEW cComboBox(d);
    combo->SetWnd(340, 10, 160, 24, 30);
    combo->SetImage(0, m_host->GetTex(15), 1);
    combo->SetComboColors(1, 0.5f, 0xFFFAFAFA, 0xFF000001, 0xFF000002, 0xFF000003);
    combo->SetComboProperties(6, 3, 16, 16, 6, m_host->GetTex(23));
    combo->SetComboList(8, 16, 0, m_host->GetTex(15), 4, 2, 4, 2, 0);
    combo->SetListScrollerProperties(0, 1, 5, 5, 0, 0);
    combo->SetListScrollerButtons(31, 14, 14, 31, 28, 21, 21, 28);
    combo->SetListScrollerTex(m_host->GetTex(1), m_host->GetTex(2), m_host->GetTex(5),
                              m_host->GetTex(6), m_host->GetTex(3), m_host->GetTex(7), nullptr,
                              m_host->GetTex(4), m_host->GetTex(8));
    for (int i = 0; i < 30; ++i)
        combo->AddComboItem(i % 2 ? "Bravo" : "Charlie", 1);
    combo->SetComboText("Choose");
    combo->SetDlgParent(d);
    d->AddChild(combo);
    // A slider and a live panel of wrapped text.
    cSlider* slider = SNEW cSlider(d);
    slider->SetWnd(20, 300, 216, 16, 70);
    slider->SetSlider(0, 100, 1);
    slider->SetSlideButton(12, 12, 0, m_host->GetTex(3));
    slider->SetButton(10, 0, 1, 0.5f, 0xFFFFFFFF);
    d->AddChild(slider);
    cGeneralScroller2* panel = SNEW cGeneralScroller2(d);
    panel->SetWnd(340, 250, 200, 150, 20);
    panel->SetScrollProperties(1, 1, 14, 14, 0, 0);
    panel->SetScrollerButtons(31, 14, 14, 31, 28, 21, 21, 28);
    panel->SetListScrollerTex(m_host->GetTex(1), m_host->GetTex(2), m_host->GetTex(5),
                              m_host->GetTex(6), m_host->GetTex(3), m_host->GetTex(7), nullptr,
                              m_host->GetTex(4), m_host->GetTex(8));
    panel->SetScrollerText(1, 0.5f, 0xFFFAFAFA);
    panel->SetStep(10);
    d->AddChild(panel);
    for (int i = 0; i < 20; ++i)
        panel->SetTextLine("Ash leads, Birch and Cedar follow; Dune holds the rear with Elm.", 1);
    // Open the combo with its button, then take hold of the slider's thumb.
    float bx, by;
    combo->GetButton()->GetGlobalPos(&bx, &by);
    Click(int(bx) + 4, int(by) + 4);
    ASSERT_EQ(combo->m_listOpen, 1);
    // While the combo is open every event is its own: the pointer wanders over its list and the
    // rest of the dialog. Then, closed, the thumb is dragged to and fro, the wheel turns over the
    // panel and the pointer hovers over the tabs between the drags.
    auto frame = [&](int f, bool open)
    {
        if (open)
            PointerTo(350 + (f * 11) % 150, 40 + (f * 17) % 300);
        else if (f % 100 == 0)
        {
            // Onto the thumb wherever the last drag left it.
            float tx, ty;
            slider->m_thumb->GetGlobalPos(&tx, &ty);
            PointerTo(int(tx) + 4, int(ty) + 4);
        }
        else if (f % 100 == 1)
        {
            // Pressed there a frame later, once the pointer is over it.
        }
        else if (f % 100 < 50)
            PointerTo(26 + (f * 13) % 180, 306);
        else if (f % 2)
        {
            PointerTo(400, 300);
            Wheel(f % 4 == 1 ? -1 : 1);
        }
        else
            PointerTo(30 + (f * 7) % 280, f % 4 ? 190 : 60);
        if (!open && f % 100 == 1)
            Button(SDL_BUTTON_LEFT, true);
        if (!open && f % 100 == 49)
            Button(SDL_BUTTON_LEFT, false);
        Frame(16);
        m_host->DrawMenu();
    };
    int dragged = 0, wheeled = 0;
    for (bool open : {true, false})
    {
        if (!open)
        {
            Click(int(bx) + 4, int(by) + 4);
            ASSERT_EQ(combo->m_listOpen, 0);
        }
        for (int f = 0; f < 200; ++f)
        {
            frame(f, open);
            Drawn();
        }
        const int64_t before = Allocations();
        int64_t recorder = 0;
        int offset = panel->m_vOffset;
        for (int f = 0; f < 1000; ++f)
        {
            frame(f, open);
            dragged += slider->m_thumb->m_dragging;
            wheeled += panel->m_vOffset != offset;
            offset = panel->m_vOffset;
            EXPECT_EQ(combo->m_listOpen, open ? 1 : 0);
            const int64_t mark = Allocations();
            Drawn(); // the recorder's own copies are not the toolkit's
            recorder += Allocations() - mark;
        }
        EXPECT_EQ(Allocations() - before - recorder, 0) << (open ? "open combo" : "dragging");
    }
    // The frames did what they say.
    EXPECT_GT(dragged, 300);
    EXPECT_GT(wheeled, 100);
    EXPECT_GT(panel->m_contentHeight, panel->m_viewHeight);
}

TEST_F(Memory, ThousandsOfDialogsLeaveTheAllocatorBalanced)
{
    const char* kTraceName = "balance";
    // The dialog list and the stacking table keep the capacity they grew to: the first hundred
    // dialogs are opened before the count starts.
    int64_t before = 0;
    for (int i = 0; i < 10000; ++i)
    {
        if (i == 100)
            before = GetMemoryStatistics().m_total;
        cDialog* d = SNEW cDialog(m_host);
        d->SetWnd(0, 0, 100, 100, -1);
        cButton* b = SNEW cButton(d);
        b->SetStandard("Delta", 0);
        b->SetButton("Echo", 1, 0.5f, 1, 0, 0, 0, 0);
        cInputLine* line = SNEW cInputLine(d);
        line->SetInputLine(1, 0.5f, 18, 8, 0);
        line->SetStandard("Foxtrot", "Golf");
        m_host->ExecuteDlg(d);
        if (i % 3 == 0)
            line->SetActive();
        if (i % 100 == 99)
        {
            for (int p = m_host->GetOpenCount() - 1; p >= 0; --p)
                cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_host->DialogAt(p));
            Frame();
        }
    }
    Frame();
    EXPECT_EQ(m_host->GetOpenCount(), 0);
    EXPECT_EQ(g_textEntry, 0);
    // A list refilled many times.
    cDialog* d = SNEW cDialog(m_host);
    m_host->ExecuteDlg(d);
    cListBox* list = SNEW cListBox(d);
    d->AddChild(list);
    for (int round = 0; round < 50; ++round)
    {
        list->ClearList();
        for (int i = 0; i < 200; ++i)
            list->AddItem(("Hotel " + std::to_string(i)).c_str(), 1, 0xFFFFFFFF);
        list->DeleteItem(round % 200);
        list->ReplaceItem(5, "India");
    }
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, d);
    Frame();
    EXPECT_EQ(GetMemoryStatistics().m_total, before);

    // Managers destroyed in the reverse order of their creation, with dialogs still open.
    {
        cMenuManager* inner = SNEW cMenuManager(nullptr);
        inner->ExecuteDlg(SNEW cDialog(inner));
        cMenuManager* innermost = SNEW cMenuManager(nullptr);
        innermost->ExecuteDlg(SNEW cDialog(innermost));
        EXPECT_EQ(g_uiManagerCount, 3);
        SDELETE(innermost);
        SDELETE(inner);
    }
    EXPECT_EQ(g_uiManagerCount, 1);
    EXPECT_EQ(GetMemoryStatistics().m_total, before);
}

TEST(MemoryState, TheLastManagerResetsTheToolkit)
{
    const char* kTraceName = "state";
    {
        cMenuManager outer(nullptr);
        EXPECT_NE(g_uiEvents, nullptr);
        EXPECT_NE(g_uiFonts, nullptr);
        g_textEntry = 1;
        cMenuManager second(nullptr);
        EXPECT_EQ(g_textEntry, 0);
        cDialog* d = SNEW cDialog(&second);
        second.ExecuteDlg(d);
    }
    EXPECT_EQ(g_uiEvents, nullptr);
    EXPECT_EQ(g_uiFonts, nullptr);
    EXPECT_EQ(g_uiManagerCount, 0);
    EXPECT_EQ(g_topDialog, nullptr);
    EXPECT_EQ(g_textEntry, 0);
}
