// The options dialog's key list beside the list it is made from: Draw of the 39-row, three-column
// key list while a key is being captured (the black box over the cell and the two cursor lines,
// on a stopped clock so that every frame draws the cursor) against cListMulti::Draw of the same
// rows, columns and cells. Reports both times and ours / reference (target: at most 1.1).
#include "SideBySide.h"
#include "UiBenchWorld.h"
#include "menu/InputList.h"
#include "platform/Time.h"
#include "ui/Dialog.h"
#include "ui/ListMulti.h"
#include "ui/MenuManager.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace
{
const char* kTraceName = "MenuBench";
using namespace uibench;

constexpr int kRows = 39;
constexpr uint32_t kStoppedTime = 100000;

uint32_t StoppedClock()
{
    return kStoppedTime;
}

// A host with one font over a renderer whose queue is only emptied; the toolkit's font is
// dropped with it (its shader is not a manager's).
struct tWorld
{
    cDiscardRender render;
    cMenuManager* host;
    cDialog* page;
    tTexStruct cells = NineCells();
    tWorld()
    {
        host = SNEW cMenuManager(nullptr);
        g_uiFonts->Add(MakeFont());
        page = SNEW cDialog(host);
        page->SetWnd(0, 0, 640, 480, -1);
        page->SetImage(0, &cells, 1);
        host->ExecuteDlg(page);
    }
    ~tWorld()
    {
        (*g_uiFonts->Get(0))->m_nShader = -1;
        SDELETE(host);
    }
    // The Keys page's list set-up, on the given class.
    template <class tList> tList* List()
    {
        tList* list = SNEW tList(page);
        list->SetWnd(32, 130, 480, 140, 5);
        list->SetImage(4, &cells, 1);
        list->SetColor(0);
        list->SetListColors(0, 0.5f, 0xFF989D69, 0xFFDDD151, 0xFFE6D1B1);
        list->SetCell(20, 2, 3);
        list->SetScrollProperties(0, 1, 0, 5, 0, 0);
        list->SetScrollerTextD(5, 0, 12, 0);
        list->SetScrollerStyles(2, 0, int(0xFF000000u));
        list->SetScrollerButtons(31, 14, 14, 31, 28, 21, 21, 28);
        list->SetListScrollerTex(&cells, &cells, &cells, &cells, &cells, &cells, nullptr, &cells,
                                 &cells);
        list->SetDlgParent(page);
        list->SetColumns(3);
        list->SetColumnsWidth(210, 120, 120);
        list->SetColumnsStyle(0, 1, 1);
        char name[32];
        for (int j = 0; j < kRows; ++j)
        {
            snprintf(name, sizeof name, "Action %02d", j + 1);
            list->SetColumnsText(uint32_t(-1), name, "Left Shift", "none");
        }
        page->AddChild(list);
        return list;
    }
};

// Alternate batches of the two on one page (the batch pairs' median ratio steadies the figure on
// a shared machine).
void KeyList(benchmark::State& state)
{
    tWorld w;
    cInputList* ours = w.List<cInputList>();
    ours->m_rowCount = kRows;
    ours->SetUnavailableKeys();
    cListMulti* reference = w.List<cListMulti>();
    SetTickSource(StoppedClock);
    // Capturing the alternate key of the third row, the cursor in its shown phase.
    ours->m_capturing = 1;
    ours->m_captureCell = 2 * 3 + 2;
    ours->m_blinkTime = kStoppedTime;
    ours->m_cursorVisible = 1;
    zrbench::Compare(
        state, 200, 200,
        [&]
        {
            ours->Draw();
            render->Flush();
        },
        [&]
        {
            reference->Draw();
            render->Flush();
        });
    SetTickSource(nullptr);
    if (!ours->m_capturing || !ours->m_cursorVisible)
        state.SkipWithError("the capture ended while drawing");
    state.counters["target"] = 1.1;
}
} // namespace

BENCHMARK(KeyList)->Name("BM_KeyListCapturing")->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
