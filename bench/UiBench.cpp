// The interface toolkit beside the least work any implementation must do, in one run; prints
// ours time / reference time per case:
// - routing: one UI frame's worth of 1,000 pointer moves and 100 clicks, delivered by UpdateMenu
//   (in batches the 128-event queue holds) to a dialog of 120 widgets, against a plain loop that
//   hit-tests the same 120 rectangles for the same 1,100 points (target: at most 4);
// - drawing: DrawMenu of two dialogs with 40 nine-slice buttons with captions, 20 texts and a
//   20-line list into a queue that is only emptied, against the same sprites and texts issued
//   straight through DrawSprite and cFont::Text (target: at most 1.3);
// - long lists: Draw of a 10,000-item list at first line 9,000 against first line 0 (at most
//   1.1), and 10,000 AddItem calls against as many std::vector<std::string>::push_back (at most 2);
// - typing: 1,000 printable keys into a line of 128 characters against the same number of
//   GetTextWidth calls over the growing text (at most 3).
#include "foundation/common/Queue.h"
#include "foundation/debug/Memory.h"
#include "render/Font.h"
#include "render/Render.h"
#include "ui/Button.h"
#include "ui/InputLine.h"
#include "ui/ListBox.h"
#include "ui/MenuManager.h"
#include "ui/StaticText.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
const char* kTraceName = "UiBench";

// A renderer that accepts sprites into the real queue but never draws them, so the drawing cases
// measure the building of the queue. It installs itself as the global render, which the toolkit
// draws through, so one instance at a time should be alive.
class cDiscardRender : public cRender
{
public:
    cDiscardRender()
    {
        // The screen size and the queue are set up before the clipping rectangle is reset.
        m_config.nWidth = 640;
        m_config.nHeight = 480;
        AllocateQueue();
        SetClippingRect(nullptr);
        render = this;
        g_triangleShader = 3;
        g_lineShader = 1;
    }
    ~cDiscardRender() override
    {
        render = nullptr;
        FreeQueue();
    }
    void Flush() override { DiscardQueue(); }
    void DrawMesh(const cMatrix4&, const tMeshVertex*, int, const uint16_t*, int, int) override {}
};

// Builds a font without a texture file. Glyph c sits at index c - 33 and in a 16 x 16 grid of
// 16-pixel cells: 'A' (65) lands at x = 65 % 16 * 16 = 16, y = 65 / 16 * 16 = 64. The space has no
// glyph and uses m_fSpaceWidth. Shader 2 came from no texture manager, so whoever deletes the font
// first sets m_nShader to -1.
cFont* MakeFont()
{
    cFont* font = SNEW cFont();
    font->m_nShader = 2;
    font->m_fCellWidth = 10;
    font->m_fCellHeight = 16;
    font->m_fSpaceWidth = 5;
    font->m_fSpacing = 1;
    font->m_nTextureWidth = font->m_nTextureHeight = 256;
    for (int c = 33; c <= 127; ++c)
        font->m_glyphs[c - 33] = tFontGlyph{uint16_t((c % 16) * 16), uint16_t((c / 16) * 16), 1, 8};
    return font;
}

// The four states get the same nine cells, with shaders 10 to 18, so a widget's state does not
// change which sprites it issues.
tTexStruct NineCells()
{
    tTexStruct t = EmptyTexStruct();
    for (int s = 0; s < 4; ++s)
        for (int c = 0; c < 9; ++c)
            t.cell[s][c] = tImageCell{10 + c, 32, 8, 8};
    return t;
}

// A host with one font, and the toolkit's fonts dropped with it (the shader is not a manager's).
struct tWorld
{
    // Declared first so that it is constructed before the host and destroyed after it: the global
    // render is valid for the whole life of the widgets.
    cDiscardRender render;
    cMenuManager* host;
    tTexStruct cells = NineCells();
    tWorld()
    {
        host = SNEW cMenuManager(nullptr);
        // The first font added gets index 0, the index the destructor fetches it by and the one
        // the widgets below are given.
        g_uiFonts->Add(MakeFont());
    }
    ~tWorld()
    {
        (*g_uiFonts->Get(0))->m_nShader = -1;
        SDELETE(host);
    }
    // The dialog is handed to the host through ExecuteDlg, so callers use the returned pointer but
    // do not delete it. Widgets are handed to their dialog in the same way, through AddChild.
    cDialog* Dialog(float x, float y, float w, float h)
    {
        cDialog* d = SNEW cDialog(host);
        d->SetWnd(x, y, w, h, -1);
        d->SetImage(0, &cells, 1);
        host->ExecuteDlg(d);
        return d;
    }
    cButton* Button(cDialog* d, float x, float y, float w, float h)
    {
        cButton* b = SNEW cButton(d);
        b->SetWnd(x, y, w, h, 1);
        b->SetImage(6, &cells, 1);
        b->SetButton("Alpha", 0, 0.5f, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
        // A clicked button posts a command to its dialog through the event queue, which is why the
        // routing batches leave room in it.
        b->SetCommand(100, UI_EVENT_COMMAND, d);
        d->AddChild(b);
        return b;
    }
    cStaticText* Text(cDialog* d, float x, float y)
    {
        cStaticText* t = SNEW cStaticText(d);
        t->SetWnd(x, y, 60, 16, 2);
        t->SetText(0, 0.5f, 0);
        t->Text(x, y, "Bravo");
        d->AddChild(t);
        return t;
    }
    // The default height of 20 * 16 + 8 = 328 suits twenty lines of 16. Callers that need another
    // size call SetWnd again on the result.
    cListBox* List(cDialog* d, float x, float y, int items)
    {
        cListBox* l = SNEW cListBox(d);
        l->SetWnd(x, y, 200, 20 * 16 + 8, 3);
        l->SetListColors(0, 0.5f, 0xFFFFFFFF, 0xFFFF00FF, 0xFF808080);
        l->SetScrollerCell(16);
        l->SetScrollProperties(0, 0, 0, 0);
        l->SetListScrollerTex(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr);
        char text[16];
        for (int i = 0; i < items; ++i)
        {
            // Texts of one length, so that only the position in the list differs.
            snprintf(text, sizeof text, "Line %05d", i + 1);
            l->AddItem(text, 1, 0xFFFFFFFF);
        }
        d->AddChild(l);
        return l;
    }
};

// --- routing ---

std::vector<std::pair<int, int>> Points()
{
    // The steps 37 and 53 share no factor with 640 and 480, so a pair repeats only after 1920
    // steps and the 1,100 points all differ. They jump across the screen: point 20 is (740 % 640,
    // 1060 % 480) = (100, 100).
    std::vector<std::pair<int, int>> p;
    for (int i = 0; i < 1100; ++i)
        p.push_back({(i * 37) % 640, (i * 53) % 480});
    return p;
}

void RoutingOurs(benchmark::State& state)
{
    tWorld w;
    cDialog* d = w.Dialog(0, 0, 640, 480);
    // 112 buttons in 8 rows of 14, then 5 texts, 2 lists and 1 input line make the 120 widgets.
    // The last button ends at (622, 246), above the texts at 260.
    for (int i = 0; i < 112; ++i)
        w.Button(d, float(10 + (i % 14) * 44), float(10 + (i / 14) * 30), 40, 26);
    for (int i = 0; i < 5; ++i)
        w.Text(d, float(10 + i * 80), 260);
    w.List(d, 10, 280, 40)->SetWnd(10, 280, 200, 90, 4);
    w.List(d, 220, 280, 40)->SetWnd(220, 280, 200, 90, 5);
    cInputLine* line = SNEW cInputLine(d);
    line->SetWnd(430, 280, 200, 24, 6);
    line->SetInputLine(0, 0.5f, 40, 4, 0xFFFFFFFF);
    d->AddChild(line);
    const std::vector<std::pair<int, int>> points = Points();
    for (auto _ : state)
        for (size_t at = 0; at < points.size();)
        {
            // As many as the queue holds with the commands the clicks post: 100 a batch.
            for (size_t n = 0; n < 100 && at < points.size(); ++n, ++at)
            {
                tEvent e = tEvent();
                // Every eleventh event is a button event, alternately press and release: 10 is a
                // press, 21 a release, 32 a press. Of 1,100 events 1,000 are moves, 50 presses and
                // 50 releases. A press and its release lie at different points, here (370, 50) and
                // (137, 153).
                e.type = at % 11 == 10 ? (at % 22 == 10 ? UI_EVENT_PRESS : UI_EVENT_RELEASE)
                                       : UI_EVENT_MOVE;
                e.input.x = points[at].first;
                e.input.y = points[at].second;
                e.input.key = e.type == UI_EVENT_MOVE ? 0 : UI_KEY_MOUSE_LEFT;
                cWnd::SetEvent(&e);
            }
            // Empties the queue before the next batch is posted; 1,100 points take 11 calls.
            w.host->UpdateMenu();
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1100);
}

void RoutingReference(benchmark::State& state)
{
    struct tRect
    {
        float x0, y0, x1, y1;
    };
    std::vector<tRect> rects;
    // The first 112 rectangles are exactly the buttons of RoutingOurs, 40 x 26 each. The last 8
    // continue the grid in a ninth row at y = 250 and stand for the remaining widgets by number,
    // not by shape.
    for (int i = 0; i < 120; ++i)
        rects.push_back({float(10 + (i % 14) * 44), float(10 + (i / 14) * 30),
                         float(50 + (i % 14) * 44), float(36 + (i / 14) * 30)});
    const std::vector<std::pair<int, int>> points = Points();
    for (auto _ : state)
    {
        int hits = 0;
        // There is no early exit, so an iteration makes 1,100 * 120 = 132,000 tests. The bounds
        // are half-open: x = 10 hits the first rectangle, x = 50 does not.
        for (const auto& p : points)
            for (const tRect& r : rects)
                hits += r.x0 <= float(p.first) && float(p.first) < r.x1 &&
                        r.y0 <= float(p.second) && float(p.second) < r.y1;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1100);
}

// --- drawing ---

void DrawingOurs(benchmark::State& state)
{
    tWorld w;
    for (int k = 0; k < 2; ++k)
    {
        // The two dialogs lie side by side at x = 0 and x = 320, while their widgets get the same
        // coordinates in both. The reference has no dialogs and adds k * 320 itself.
        cDialog* d = w.Dialog(float(k * 320), 0, 310, 480);
        for (int i = 0; i < 20; ++i)
            w.Button(d, float(10 + (i % 2) * 150), float(10 + (i / 2) * 22), 140, 20);
        for (int i = 0; i < 10; ++i)
            w.Text(d, float(10 + (i % 2) * 150), float(240 + (i / 2) * 18));
    }
    // Shortened from the default 328 to 130, so the list ends at 470, within the dialog's height
    // of 480.
    w.List(w.host->DialogAt(1), 10, 340, 20)->SetWnd(10, 340, 280, 130, 9);
    for (auto _ : state)
        w.host->DrawMenu();
}

void DrawingReference(benchmark::State& state)
{
    cDiscardRender r;
    cFont* font = MakeFont();
    const tTexStruct cells = NineCells();
    // Issues as many sprites as a nine-slice frame, with the same shaders, but does not reproduce
    // its layout: the rectangles nearly overlap. With 2 dialogs and 40 buttons a frame comes to 42
    // * 9 = 378 sprites.
    auto nine = [&](float x0, float y0, float x1, float y1)
    {
        for (int c = 0; c < 9; ++c)
        {
            tRenderRect rect{x0 + float(c), y0, x1 - float(c), y1};
            tTextureRect uv{0, 0, 0.25f, 0.25f};
            r.DrawSprite(rect, uv, cells.cell[0][c].shader, 0);
        }
    };
    for (auto _ : state)
    {
        for (int k = 0; k < 2; ++k)
        {
            nine(float(k * 320), 0, float(k * 320 + 310), 480);
            for (int i = 0; i < 20; ++i)
            {
                const float x = float(k * 320 + 10 + (i % 2) * 150), y = float(10 + (i / 2) * 22);
                nine(x, y, x + 140, y + 20);
                // Scale and colour are set again before each caption, as they are state of the
                // shared font. The list lines further down rely on the values left by the last
                // text.
                font->m_fScaleX = font->m_fScaleY = 0.5f;
                font->m_colour = 0xFFFFFFFF;
                font->Text(x + 50, y + 4, "Alpha");
            }
            for (int i = 0; i < 10; ++i)
            {
                font->m_fScaleX = font->m_fScaleY = 0.5f;
                font->m_colour = 0;
                font->Text(float(k * 320 + 10 + (i % 2) * 150), float(240 + (i / 2) * 18), "Bravo");
            }
        }
        for (int i = 0; i < 20; ++i)
            font->Text(340, float(345 + i * 16), "Line 00001");
    }
    font->m_nShader = -1;
    SDELETE(font);
}

// --- long lists ---

void ListAt(benchmark::State& state, int firstLine)
{
    tWorld w;
    cListBox* list = w.List(w.Dialog(0, 0, 640, 480), 10, 10, 10000);
    list->m_firstLine = firstLine;
    list->m_topItem = list->m_firstItem;
    for (int i = 0; i < firstLine; ++i)
        list->m_topItem = list->m_topItem->next;
    for (auto _ : state)
        list->Draw();
}
void ListFar(benchmark::State& state)
{
    ListAt(state, 9000);
}
void ListNear(benchmark::State& state)
{
    ListAt(state, 0);
}

// Formatted once and shared by both sides, outside their timed loops. At 10 characters at most,
// the texts fit the small-string buffer of the common standard libraries, so the reference's
// strings need no heap block of their own.
const std::vector<std::string>& ItemTexts()
{
    static std::vector<std::string> texts;
    if (texts.empty())
        for (int i = 0; i < 10000; ++i)
            texts.push_back("Line " + std::to_string(i + 1));
    return texts;
}

void AddItems(benchmark::State& state)
{
    tWorld w;
    cListBox* list = w.List(w.Dialog(0, 0, 640, 480), 10, 10, 0);
    const std::vector<std::string>& texts = ItemTexts();
    for (auto _ : state)
    {
        for (const std::string& t : texts)
            list->AddItem(t.c_str(), 1, 0xFFFFFFFF);
        // Emptied off the clock, so each iteration adds to an empty list and the cost of clearing
        // is not counted.
        state.PauseTiming();
        list->ClearList();
        state.ResumeTiming();
    }
}

void PushBacks(benchmark::State& state)
{
    const std::vector<std::string>& texts = ItemTexts();
    for (auto _ : state)
    {
        // A new vector each round, so its growth from zero capacity is part of the measured time.
        // Passing c_str() makes push_back build a string from plain characters, which is what
        // AddItem is given.
        std::vector<std::string> v;
        for (const std::string& t : texts)
            v.push_back(t.c_str());
        benchmark::DoNotOptimize(v.data());
        state.PauseTiming();
        v.clear();
        state.ResumeTiming();
    }
}

// --- typing ---

void TypingOurs(benchmark::State& state)
{
    tWorld w;
    cDialog* d = w.Dialog(0, 0, 640, 480);
    cInputLine* line = SNEW cInputLine(d);
    line->SetWnd(10, 10, 300, 24, 1);
    line->SetInputLine(0, 0.5f, 128, 4, 0xFFFFFFFF);
    d->AddChild(line);
    // Gives the line the focus directly, in the dialog and in the line itself, since no click does
    // it here.
    d->m_selected = line;
    line->SetActive();
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
        {
            // Starts over when the limit of 128 characters is reached, so no key meets a full
            // line. In 1,000 keys this happens 8 times, at 0, 128 and so on to 896; the reset at 0
            // also clears the 104 characters left by the previous iteration.
            if (i % 128 == 0)
                line->Reset();
            tEvent e = tEvent();
            e.type = UI_EVENT_PRESS;
            e.input.key = 'a' + i % 26; // codes without a character of their own insert themselves
            // Handed straight to the widget, so neither the queue nor the routing is in the
            // measured time.
            line->HandleEvent(&e);
        }
}

void TypingReference(benchmark::State& state)
{
    cFont* font = MakeFont();
    char text[130];
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
        {
            const int n = i % 128;
            text[n] = char('a' + i % 26);
            // Moves the terminator along with the text, so the width is taken over 1 to 128
            // characters and drops back to 1 when n wraps. The highest index written is 128,
            // inside the 130 bytes. An iteration measures 7 * 8256 + 5460 = 63,252 characters.
            text[n + 1] = 0;
            benchmark::DoNotOptimize(font->GetTextWidth(text));
        }
    font->m_nShader = -1;
    SDELETE(font);
}

class cTimeReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Keeps plain runs and skips aggregates such as the mean. When repetitions share a name,
        // the last one stays.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                m_time[run.benchmark_name()] =
                    run.GetAdjustedCPUTime(); // steadier than the wall clock on a shared machine
    }
    // Times stay in the run's own unit. The cases are registered with the same default unit on
    // both sides, so it cancels out in the ratio.
    std::map<std::string, double> m_time;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Pairs each measured function with its reference. The target is printed beside the ratio for
    // the reader; exceeding it does not change the exit code. For LongList the reference is the
    // same Draw at the top of the list.
    const struct
    {
        const char* name;
        void (*ours)(benchmark::State&);
        void (*reference)(benchmark::State&);
        double target;
    } cases[] = {{"Routing", RoutingOurs, RoutingReference, 4.0},
                 {"Drawing", DrawingOurs, DrawingReference, 1.3},
                 {"LongList", ListFar, ListNear, 1.1},
                 {"AddItem", AddItems, PushBacks, 2.0},
                 {"Typing", TypingOurs, TypingReference, 3.0}};
    for (const auto& c : cases)
    {
        benchmark::RegisterBenchmark((std::string(c.name) + "/ours").c_str(), c.ours);
        benchmark::RegisterBenchmark((std::string(c.name) + "/reference").c_str(), c.reference);
    }
    cTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\n%-10s %16s %8s\n", "case", "ours / reference", "target");
    for (const auto& c : cases)
    {
        // A benchmark that was filtered out has no entry; the lookup then creates one with 0, and
        // the test below drops the row.
        const double ours = reporter.m_time[std::string(c.name) + "/ours"];
        const double ref = reporter.m_time[std::string(c.name) + "/reference"];
        if (ours > 0 && ref > 0)
            printf("%-10s %16.2f %8.1f\n", c.name, ours / ref, c.target);
    }
    benchmark::Shutdown();
    return 0;
}
