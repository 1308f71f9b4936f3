// The toolkit's allocations: none in steady frames (pointer motion, hover, caret blinking, posted
// commands), and a balanced allocator after thousands of dialogs opened and closed, lists
// refilled and managers destroyed in both orders, with the toolkit-wide state reset.
#include "foundation/debug/Memory.h"

#include "UiTestSupport.h"
#include "ui/Button.h"
#include "ui/Dialog.h"
#include "ui/InputLine.h"
#include "ui/ListBox.h"
#include "ui/StaticText.h"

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
