// The older dialog set's boxes against plain builds of the same widgets. The options box: its
// whole CreateDlg with all seven pages (two hand-made adapters) and its destruction, against a
// flat function that makes as many widgets of each kind, with the same look calls, on seven plain
// pages of a tab control, and destroys them.
#include "UiBenchWorld.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/Options.h"
#include "menu/legacy/OptionsLook.h"
#include "render/RenderInterface.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/ListBox.h"
#include "ui/MenuManager.h"
#include "ui/Slider.h"
#include "ui/StaticText.h"
#include "ui/TabControl.h"

#include <cstring>

using namespace uibench;

namespace
{
// A host answering every image table with nine cells and every colour with one value.
class cBenchHost : public cMenuManager
{
public:
    cBenchHost() : cMenuManager(nullptr), m_cells(NineCells()) {}
    const tTexStruct* GetTex(int) override { return &m_cells; }
    uint32_t GetColor(int, int) override { return 0xFF405060; }
    int GetSound(int) override { return -1; }
    tTexStruct m_cells;
};

void Describe(tRenderAdapter* a, const char* name)
{
    memset(a, 0, sizeof *a);
    strcpy(a->szDescription, name);
    a->caps.bFullScreenGamma = 1;
    a->caps.nMinFilterCaps = a->caps.nMagFilterCaps = a->caps.nMipFilterCaps = 3;
    const int sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    for (tRenderDisplay* d : {&a->windowed, &a->display16, &a->display32})
    {
        d->pfDisplay = 1;
        d->nModes = 5;
        for (int i = 0; i < 5; ++i)
            d->modes[i][0] = sizes[i][0], d->modes[i][1] = sizes[i][1], d->modes[i][2] = 60;
        d->pfZBuffer16 = d->pfZBuffer32 = d->pfTexture16 = d->pfTexture32 = 1;
    }
}

struct tWorld
{
    cDiscardRender r;
    cBenchHost* host;
    cRenderInterface ri;
    tWorld()
    {
        const char* kTraceName = "LegacyMultiBench::tWorld";
        host = SNEW cBenchHost();
        g_uiFonts->Add(MakeFont());
        g_uiFonts->Add(MakeFont());
        Describe(&ri.m_api[0].adapters[0], "Bench adapter A");
        Describe(&ri.m_api[0].adapters[1], "Bench adapter B");
        ri.m_api[0].bAvailable = 1;
        ri.m_api[0].nAdapters = 2;
        ri.m_displayConfig = {0, 800, 600, 0, 32, 16, 32, 3, 0, 50, 50, 50};
        renderInterface = &ri;
    }
};

tWorld& World()
{
    static tWorld* world = new tWorld(); // lives to the end of the program
    return *world;
}

// What one options box is made of, counted once from a real one.
struct tCounts
{
    int kinds[32] = {};
    int comboItems = 0;
};

void Count(cWnd* w, tCounts* c)
{
    for (cWnd* k = w->m_firstChild; k; k = k->m_nextSibling)
    {
        if (k->m_type >= 0 && k->m_type < 32)
            ++c->kinds[k->m_type];
        if (k->m_type == WND_COMBOBOX && static_cast<cComboBox*>(k)->GetList())
            c->comboItems += static_cast<cComboBox*>(k)->GetList()->GetListLines();
        if (k->m_type == WND_TABCONTROL)
            for (cWnd* p = static_cast<cTabControl*>(k)->m_firstPage; p; p = p->m_nextSibling)
                Count(p, c);
        else
            Count(k, c);
    }
}

void Close(cBenchHost* host, cDialog* d)
{
    const char* kTraceName = "LegacyMultiBench::Close";
    host->DeleteDlgFromList(d);
    SDELETE(d);
}

const tCounts& Counts()
{
    static tCounts counts = []
    {
        tWorld& w = World();
        const char* kTraceName = "LegacyMultiBench::Counts";
        cOptions* box = SNEW cOptions(w.host);
        box->CreateDlg(0);
        tCounts c;
        Count(box, &c);
        Close(w.host, box);
        return c;
    }();
    return counts;
}

void OptionsOurs(benchmark::State& state)
{
    tWorld& w = World();
    Counts();
    for (auto _ : state)
    {
        const char* kTraceName = "OptionsOurs";
        cOptions* box = SNEW cOptions(w.host);
        box->CreateDlg(0);
        Close(w.host, box);
    }
}

// The same widgets, made flat: one box, its buttons and tab control with seven plain pages, and
// every counted kind spread over the pages with the look calls the pages use.
void OptionsReference(benchmark::State& state)
{
    tWorld& w = World();
    const tCounts& c = Counts();
    const char* const tabs[] = {"Video", "Audio", "Keys", "Mouse", "Settings", "Gameplay", "Skin"};
    for (auto _ : state)
    {
        const char* kTraceName = "OptionsReference";
        cDialog* box = SNEW cDialog(w.host);
        box->SetWnd(47, 39, 545, 402, 900);
        box->SetImage(0, box->GetTex(18), 1);
        box->SetDlgParent(w.host);
        box->SetWndColor(box->GetColor(2, -1));
        w.host->ExecuteDlg(box);
        LegacyToolTip(box);
        cTabControl* tab = SNEW cTabControl(box);
        tab->SetWnd(10, 10, 510, 313, 1013);
        tab->SetHorizontal(1);
        tab->SetDlgParent(box);
        box->AddChild(tab);
        tab->SetTabButtons(68, 30, 2, box->GetTex(16), 1);
        tab->SetTabFont(1, 0.8f, 2, 1, 2, 2, 1);
        cDialog* pages[7];
        cWnd* last = nullptr;
        for (int i = 0; i < 7; ++i)
        {
            tab->AddTabButton(tabs[i]);
            pages[i] = SNEW cDialog(tab);
            pages[i]->SetWnd(0, 0, 510, 283, 901 + i);
            pages[i]->SetImage(0, box->GetTex(19), 1);
            pages[i]->SetDlgParent(box);
            pages[i]->SetWndColor(box->GetColor(1, -1));
            pages[i]->ShowWnd(i == 0);
            LegacyToolTip(pages[i]);
            if (last)
                last->SetNextSibling(pages[i]);
            else
                tab->m_firstPage = pages[i];
            last = pages[i];
        }
        tab->m_page = tab->m_firstPage;
        int n = 0;
        const int combos = c.kinds[WND_COMBOBOX];
        for (int i = 0; i < combos; ++i)
        {
            cComboBox* combo = LegacyOptionsCombo(pages[n++ % 7], box, 140, 50, 80, 2000 + i, 600, "", 4, 0);
            const int items = c.comboItems / combos + (i < c.comboItems % combos ? 1 : 0);
            for (int k = 0; k < items; ++k)
                combo->AddComboItem("item", 1);
            combo->SetComboText("item");
        }
        for (int i = 0; i < c.kinds[WND_CHECKBUTTON]; ++i)
            LegacyOptionsCheck(pages[n++ % 7], box, 150, 40, 3000 + i, 600, "check", "", 1);
        for (int i = 0; i < c.kinds[WND_SLIDER]; ++i)
            LegacyOptionsSlider(pages[n++ % 7], box, 150, 70, 150, 4000 + i, 600, "", 50);
        for (int i = 0; i < c.kinds[WND_STATICTEXT] + c.kinds[WND_LABEL]; ++i)
            LegacyText(pages[n++ % 7], 1, 0.8f, 20, 50, "label");
        for (int i = 0; i < c.kinds[WND_BUTTON] + c.kinds[WND_IMAGE]; ++i)
            LegacyButton(pages[n++ % 7], 20, 215, 160, 32, "button", "", 600);
        Close(w.host, box);
    }
}
} // namespace

int main(int argc, char** argv)
{
    static const tCase cases[] = {{"Options", OptionsOurs, OptionsReference, 1.3}};
    return RunCases(argc, argv, cases);
}
