#pragma once
// Helpers shared by the tests of the toolkit's controls: a fixture with a full-screen dialog
// open on the test host, event records built by hand, and command lists reduced to codes.

#include "UiTestSupport.h"
#include "foundation/debug/Memory.h"
#include "ui/Dialog.h"
#include "ui/ListMulti.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace uitest
{
inline tEvent InputEvent(int type, int x, int y, int key)
{
    tEvent e = tEvent();
    e.type = type;
    e.input.x = x;
    e.input.y = y;
    e.input.key = key;
    return e;
}

// The titled 6-column table (20, 35, 80, 45, 45, 45) of the scoreboards on the skin's table 18,
// white, with the magenta outline, before its rows.
inline cListMulti* SixColumnTable(cWnd* parent, cUiTestHost* host, float x, float y, float w,
                                  float h)
{
    const char* kTraceName = "uitest::SixColumnTable";
    cListMulti* t = SNEW cListMulti(parent);
    parent->AddChild(t);
    t->SetWnd(x, y, w, h, 2);
    t->SetImage(0, host->GetTex(18), 0);
    t->cWnd::SetWndColor(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    t->SetListColors(1, 0.45f, 0xFFFFFFFF, 0xFFFF00FF, 0xFF808080);
    t->SetScrollProperties(0, 1, 0, 14);
    t->SetScrollerTextD(4, 4, 4, 4);
    t->SetCell(18, 2, 3);
    t->SetColumns(6);
    t->SetColumnsWidth(20, 35, 80, 45, 45, 45);
    t->SetColumnsTitle("No", "Team", "Name", "Score", "Kills", "Deaths");
    return t;
}

class ControlsFixture : public UiFixture
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Start()); }
    // A dialog over the whole screen (or the given rectangle, menu units), open on the host.
    cDialog* OpenDialog(float x = 0, float y = 0, float w = 640, float h = 480)
    {
        const char* kTraceName = "ControlsFixture::OpenDialog";
        cDialog* d = SNEW cDialog(m_host);
        d->SetWnd(x, y, w, h, -1);
        m_host->ExecuteDlg(d);
        return d;
    }
    // The commands taken out of the queue since the last call, as (code, target) pairs.
    std::vector<std::pair<int, cWnd*>> Posted()
    {
        std::vector<std::pair<int, cWnd*>> out;
        for (const tEvent& e : Commands())
            out.push_back({e.command.code, e.command.target});
        return out;
    }
    // Sends one event straight into a window and returns what is left of it.
    static tEvent Send(cWnd* w, tEvent e)
    {
        w->HandleEvent(&e);
        return e;
    }
    // A click after a pause, so that two clicks in a row are never a double click.
    void Click(int x, int y, int button = SDL_BUTTON_LEFT)
    {
        s_now += 300;
        UiFixture::Click(x, y, button);
    }
    // Delivers what the handlers posted (commands only; no input is taken).
    void Deliver() { Frame(); }
};
} // namespace uitest
