// The options dialog beside the toolkit it is made of, each reporting ours, the reference and
// ours / reference:
// - build: cPrjOptions::CreateDlg(0) through the first UpdateMenu and closed again (six pages,
//   the Video page's list chain on a hand-made adapter, 39 key rows), against the same numbers of
//   combos, sliders, checks, texts, buttons, pictures and a 39-row list made directly in one
//   dialog and closed (target: at most 1.5). No skin is loaded: both sides get no pictures;
// - key list frame: Draw of the 39-row, three-column key list while a key is being captured (the
//   black box over the cell and the two cursor lines, on a stopped clock so that every frame
//   draws the cursor) against cListMulti::Draw of the same rows, columns and cells (target: at
//   most 1.1).
#include "SideBySide.h"
#include "UiBenchWorld.h"
#include "game/client/KeyActions.h"
#include "menu/InputList.h"
#include "menu/PrjOptions.h"
#include "menu/PrjOptionsParts.h"
#include "menu/Profile.h"
#include "render/RenderInterface.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/Button.h"
#include "ui/Slider2.h"
#include "ui/StaticText.h"
#include "ui/TabControl2.h"
#include "platform/Time.h"
#include "ui/Dialog.h"
#include "ui/ListMulti.h"
#include "ui/MenuManager.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <typeinfo>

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
// The gamma ramp goes nowhere (the Video page's sliders apply it at once).
class cBenchRender : public cDiscardRender
{
public:
    void ApplyGamma() override {}
};

struct tWorld
{
    cBenchRender render;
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
    // The Keys page's list set-up, on the given class, on the page or the given dialog.
    template <class tList> tList* List(cDialog* on = nullptr)
    {
        if (!on)
            on = page;
        tList* list = SNEW tList(on);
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
        list->SetDlgParent(on);
        list->SetColumns(3);
        list->SetColumnsWidth(210, 120, 120);
        list->SetColumnsStyle(0, 1, 1);
        char name[32];
        for (int j = 0; j < kRows; ++j)
        {
            snprintf(name, sizeof name, "Action %02d", j + 1);
            list->SetColumnsText(uint32_t(-1), name, "Left Shift", "none");
        }
        on->AddChild(list);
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

// --- the options dialog's build ---

int AcceptAnyFormat(const void*, int, int)
{
    return 1;
}

// One adapter of 320 x 200 .. 1024 x 768 in 16 and 32 bits, every format accepted: the Video
// page's chain has every list to fill.
void BenchAdapters(cRenderInterface* ri)
{
    auto* d = new tAdapterDescription();
    memset(d, 0, sizeof *d);
    snprintf(d->szDescription, sizeof d->szDescription, "Bench adapter");
    d->caps.bCanRenderWindowed = 1;
    d->caps.nMinFilterCaps = d->caps.nMagFilterCaps = d->caps.nMipFilterCaps = 3;
    d->caps.bFullScreenGamma = 1;
    d->desktopWidth = 1024;
    d->desktopHeight = 768;
    d->desktopFormat = PF_X8R8G8B8;
    const int sizes[][2] = {{320, 200}, {640, 480}, {800, 600}, {1024, 768}};
    for (int f : {PF_R5G6B5, PF_X8R8G8B8})
        for (const auto& size : sizes)
        {
            int* m = d->modes[d->nModes++];
            m[0] = size[0], m[1] = size[1], m[2] = 60, m[3] = f;
        }
    d->acceptsDepth = AcceptAnyFormat;
    d->acceptsTexture = AcceptAnyFormat;
    memset(&ri->m_api, 0, sizeof ri->m_api);
    if (ri->EnumerateAdapter(*d, 0, &ri->m_api[0].adapters[0]) != 1)
        abort();
    delete d;
    ri->m_api[0].nAdapters = 1;
    ri->m_api[0].bAvailable = 1;
    ri->m_nApi = 0;
    ri->m_displayConfig = tDisplayConfig{0, 640, 480, 0, 16, 16, 16, 2, 0, 50, 50, 50};
    ri->m_defaultConfig = ri->m_displayConfig;
}

const int kOptionsPages[] = {OPTIONS_ID_VIDEO, OPTIONS_ID_AUDIO,    OPTIONS_ID_KEYS,
                             OPTIONS_ID_MOUSE, OPTIONS_ID_SETTINGS, OPTIONS_ID_GAMEPLAY};

// The widgets of a built dialog by kind.
void CountWidgets(cWnd* w, std::map<std::string, int>* counts)
{
    for (cWnd* c = w->m_firstChild; c; c = c->m_nextSibling)
    {
        ++(*counts)[typeid(*c).name()];
        CountWidgets(c, counts);
    }
}

struct tOptionsWorld : tWorld
{
    tOptionsWorld()
    {
        m_savedInterface = renderInterface;
        renderInterface = &m_ri;
        BenchAdapters(&m_ri);
        m_profile.CreateNewProfile("Tamsin Vale");
        g_profile = &m_profile;
    }
    ~tOptionsWorld()
    {
        g_profile = nullptr;
        renderInterface = m_savedInterface;
    }
    // The real dialog over the page (which stands for the main menu), through the first frame,
    // then closed again.
    cPrjOptions* Open()
    {
        cPrjOptions* o = SNEW cPrjOptions(page);
        o->CreateDlg(0);
        host->UpdateMenu();
        return o;
    }
    void Close(cDialog* d)
    {
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, d);
        host->UpdateMenu();
    }
    cRenderInterface m_ri;
    cRenderInterface* m_savedInterface = nullptr;
    cProfile m_profile;
};

// The real dialog's widget counts by kind and its combos' item counts, once.
struct tOptionsShape
{
    std::map<std::string, int> counts;
    std::vector<int> comboLines;
};

void ComboLines(cWnd* w, std::vector<int>* lines)
{
    for (cWnd* c = w->m_firstChild; c; c = c->m_nextSibling)
    {
        if (cComboBox* combo = dynamic_cast<cComboBox*>(c))
            lines->push_back(combo->GetList()->GetListLines());
        ComboLines(c, lines);
    }
}

const tOptionsShape& OptionsShape(tOptionsWorld& w)
{
    static tOptionsShape shape;
    if (shape.counts.empty())
    {
        cPrjOptions* o = w.Open();
        CountWidgets(o, &shape.counts);
        for (int id : kOptionsPages)
        {
            CountWidgets(o->Page(id), &shape.counts);
            ComboLines(o->Page(id), &shape.comboLines);
        }
        w.Close(o);
    }
    return shape;
}

int Count(const tOptionsShape& shape, const std::type_info& type)
{
    auto it = shape.counts.find(type.name());
    return it == shape.counts.end() ? 0 : it->second;
}

// The reference: the same numbers of combos (holding the real ones' final items), sliders,
// checks, texts, a 39-row key-sized list and plain buttons and pictures up to the dialog's counts, made with the dialog's own
// widget helpers directly in one dialog, with no pages, list chain or profile reading.
cDialog* BuildReference(tOptionsWorld& w, const tOptionsShape& shape, int buttons, int images)
{
    cDialog* d = SNEW cDialog(w.page);
    d->SetWnd(15, 12, 609, 456, 7);
    d->m_modal = 1;
    d->SetDlgParent(w.page);
    d->ExecuteDlg(d);
    char text[32];
    int n = 0;
    for (int lines : shape.comboLines)
    {
        ++n;
        cComboBox* c = OptionsCombo(d, d, 10, 10 + float(n % 10) * 30, 200, 100 + n, 700,
                                    "Tip", 5, 0xFFE6D1B1u, 6, lines > 6);
        for (int i = 0; i < lines; ++i)
        {
            snprintf(text, sizeof text, "Item %d", i);
            c->AddComboItem(text, 1);
        }
    }
    for (int i = 0; i < Count(shape, typeid(cSlider2)); ++i)
        OptionsSlider(d, d, 300 + float(i) * 20, 40, 150, 200 + i, 701, "Tip", 160, 0xFFFFFFFF);
    const int checks = Count(shape, typeid(cCheckButton)) + Count(shape, typeid(cRadioButton));
    for (int i = 0; i < checks; ++i)
        OptionsCheck(d, d, 20, 20 + float(i) * 18, 300 + i, 702, "Tip", "Check");
    for (int i = 0; i < buttons; ++i)
    {
        cButton* b = SNEW cButton(d);
        b->SetWnd(400, 10 + float(i) * 20, 100, 18, 400 + i);
        b->SetButton("Button", 1, 0.5f, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
        d->AddChild(b);
    }
    for (int i = 0; i < Count(shape, typeid(cStaticText)); ++i)
        OptionsLabel(d, 120, 10 + float(i) * 12, 0.5f, 2, "Label");
    for (int i = 0; i < images; ++i)
    {
        cImage* image = SNEW cImage(d);
        image->SetWnd(0, float(i), 600, 1, -1);
        d->AddChild(image);
    }
    w.List<cListMulti>(d);
    w.host->UpdateMenu();
    return d;
}

void OptionsBuild(benchmark::State& state)
{
    tOptionsWorld w;
    const tOptionsShape& shape = OptionsShape(w);
    if (shape.comboLines.size() != 10 || Count(shape, typeid(cInputList)) != 1)
    {
        state.SkipWithError("the options dialog is not of the expected shape");
        return;
    }
    int buttons = 0, images = 0;
    {
        // The reference holds as many widgets of each kind as the dialog's pages; its composite
        // widgets bring buttons of their own, so only the rest are made plain.
        cDialog* bare = BuildReference(w, shape, 0, 0);
        std::map<std::string, int> own;
        CountWidgets(bare, &own);
        w.Close(bare);
        buttons = std::max(0, Count(shape, typeid(cButton)) - own[typeid(cButton).name()]);
        images = std::max(0, Count(shape, typeid(cImage)) - own[typeid(cImage).name()]);
        cDialog* d = BuildReference(w, shape, buttons, images);
        std::map<std::string, int> counts;
        CountWidgets(d, &counts);
        w.Close(d);
        for (const std::type_info* t : {&typeid(cComboBox), &typeid(cSlider2), &typeid(cButton),
                                        &typeid(cStaticText), &typeid(cImage)})
            if (counts[t->name()] != Count(shape, *t))
            {
                fprintf(stderr, "%s: %d against %d\n", t->name(), counts[t->name()], Count(shape, *t));
                state.SkipWithError("the reference is not of the dialog's shape");
                return;
            }
    }
    zrbench::Compare(
        state, 5, 5, [&] { w.Close(w.Open()); },
        [&] { w.Close(BuildReference(w, shape, buttons, images)); });
    if (w.host->GetOpenCount() != 1)
        state.SkipWithError("a dialog was left open");
    state.counters["target"] = 1.5;
}
} // namespace

BENCHMARK(OptionsBuild)->Name("BM_OptionsDialogBuild")->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(KeyList)->Name("BM_KeyListCapturing")->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
