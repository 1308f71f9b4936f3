// A scrolled panel finds the children near its view through an index of rows that it makes again
// only when a child tells it of a change. Every way there is to move, size, show, hide, add,
// remove or re-parent a child is run in random order against a model of the rectangles kept by
// the test itself: after each step the panel draws exactly the pictures that overlap the view. A
// change that did not tell the panel leaves a stale index, and a picture appears or vanishes
// where the model says otherwise.
#include "ControlsSupport.h"
#include "ui/Button.h"
#include "render/Font.h"
#include "ui/GeneralScroller2.h"
#include "ui/StaticText.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace uitest;

namespace
{
constexpr uint32_t kFirstColour = 0xFF200000u;

class ChildRows : public ControlsFixture
{
protected:
    struct tRect
    {
        float x, y, w, h;
        bool visible = true;
        bool linked = true; // in the panel's child list
    };
    cGeneralScroller2* m_panel = nullptr;
    std::vector<tRect> m_model;
    std::vector<cImage*> m_pictures;
    std::vector<cWnd*> m_parts; // pictures do not delete parts given to them

    void MakePanel(int count, std::mt19937& rng)
    {
        const char* kTraceName = "ChildRows::MakePanel";
        cDialog* d = OpenDialog();
        m_panel = SNEW cGeneralScroller2(d);
        m_panel->SetWnd(20, 20, 300, 200, 20);
        m_panel->SetScrollProperties(0, 0, 0, 0, 0, 0);
        m_panel->SetDlgParent(d);
        d->AddChild(m_panel);
        std::uniform_int_distribution<int> x(-60, 420), y(-60, 1200), side(1, 60);
        for (int i = 0; i < count; ++i)
        {
            const tRect r{float(x(rng)), float(y(rng)), float(side(rng)), float(side(rng))};
            cImage* p = SNEW cImage(m_panel);
            p->SetWnd(r.x, r.y, r.w, r.h, -1);
            p->SetImage(0, m_host->GetTex(1), 0);
            p->SetWndColor(kFirstColour + uint32_t(i));
            m_panel->AddChild(p);
            m_pictures.push_back(p);
            m_model.push_back(r);
        }
        m_panel->SetScrollerSize(480, 1300);
        m_panel->m_vOffset = 300;
        m_panel->m_hOffset = 20;
    }
    void TearDown() override
    {
        for (cWnd* part : m_parts)
        {
            part->m_parent.Get()->DropChildren();
            const char* kTraceName = "ChildRows part";
            SDELETE(part);
        }
        // Pictures taken out of the list are the test's to delete.
        for (size_t i = 0; i < m_model.size(); ++i)
            if (!m_model[i].linked)
                SDELETE(m_pictures[i]);
        ControlsFixture::TearDown();
    }
    // Draws the panel and checks the pictures drawn against the model, in list order.
    void Check(const char* step)
    {
        Drawn();
        m_panel->Draw();
        const tDrawn drawn = Drawn();
        std::vector<int> seen(m_model.size(), 0);
        std::vector<size_t> order;
        for (const tQuad& q : drawn.quads)
            if (q.colour >= kFirstColour && q.colour < kFirstColour + m_model.size())
            {
                ++seen[q.colour - kFirstColour];
                order.push_back(q.colour - kFirstColour);
            }
        const float v[4] = {20.0f, 300.0f, 320.0f, 500.0f};
        for (size_t i = 0; i < m_model.size(); ++i)
        {
            const tRect& r = m_model[i];
            ASSERT_LE(seen[i], 1) << step << " picture " << i;
            if (!r.visible || !r.linked)
            {
                ASSERT_EQ(seen[i], 0) << step << " picture " << i;
                continue;
            }
            const float gap = std::max(std::max(v[0] - (r.x + r.w), r.x - v[2]),
                                       std::max(v[1] - (r.y + r.h), r.y - v[3]));
            // Within a pixel of an edge the clip may keep or cut it.
            if (gap < -1.0f)
            {
                ASSERT_EQ(seen[i], 1) << step << " picture " << i;
            }
            else if (gap > 1.0f)
            {
                ASSERT_EQ(seen[i], 0) << step << " picture " << i;
            }
        }
        // Drawn in the order of the child list.
        std::vector<size_t> listed;
        for (cWnd* c = m_panel->m_firstChild; c; c = c->m_nextSibling)
            for (size_t i = 0; i < m_pictures.size(); ++i)
                if (c == m_pictures[i] && seen[i])
                    listed.push_back(i);
        ASSERT_EQ(order, listed) << step;
    }
};
} // namespace

TEST_F(ChildRows, EveryWayOfChangingAChildReachesThePanelsIndex)
{
    const unsigned seed = 4748;
    std::mt19937 rng(seed);
    MakePanel(200, rng);
    ASSERT_NO_FATAL_FAILURE(Check("start"));
    std::uniform_int_distribution<int> pick(0, 199), way(0, 9), x(-60, 420), y(-60, 1200),
        side(1, 60);
    // A window the pictures are lent to for a while.
    cWnd other(nullptr);
    for (int step = 0; step < 400; ++step)
    {
        const size_t i = size_t(pick(rng));
        cImage* p = m_pictures[i];
        tRect& r = m_model[i];
        const int w = way(rng);
        const char* names[] = {"SetPosition", "SetSize",     "SetWnd",        "MoveTo",
                               "ShowWnd",     "Remove",      "AddChildFirst", "AddChild",
                               "a part",      "SetParentWnd"};
        if (!r.linked && w != 6 && w != 7)
            continue;
        switch (w)
        {
        case 0:
            r.x = float(x(rng));
            r.y = float(y(rng));
            p->SetPosition(r.x, r.y);
            break;
        case 1:
            r.w = float(side(rng));
            r.h = float(side(rng));
            p->SetSize(r.w, r.h);
            break;
        case 2:
            r = {float(x(rng)), float(y(rng)), float(side(rng)), float(side(rng)), r.visible};
            p->SetWnd(r.x, r.y, r.w, r.h, -1);
            break;
        case 3:
            r.x = float(x(rng));
            r.y = float(y(rng));
            p->MoveTo(r.x, r.y);
            break;
        case 4:
            r.visible = !r.visible;
            p->ShowWnd(r.visible ? 1 : 0);
            break;
        case 5:
            m_panel->RemoveChild(p);
            r.linked = false;
            break;
        case 6:
        case 7:
            if (r.linked)
                continue;
            if (w == 6)
                m_panel->AddChildFirst(p);
            else
                m_panel->AddChild(p);
            r.linked = true;
            break;
        case 8:
            // A part inside the picture: the picture now counts as a composite window.
            if (!p->m_firstChild)
            {
                const char* kTraceName = "ChildRows part";
                cWnd* part = SNEW cWnd(p);
                part->SetSize(1, 1);
                p->AddChild(part);
                m_parts.push_back(part);
            }
            break;
        case 9:
            // Lent to another window, moved there and given back.
            p->SetParentWnd(&other);
            r.x = float(x(rng));
            p->SetPosition(r.x, r.y);
            p->SetParentWnd(m_panel);
            break;
        }
        ASSERT_NO_FATAL_FAILURE(Check(names[w])) << "step " << step << " seed " << seed;
    }
}

// The index is made again only after a change: frames that change nothing, scrolling and the
// panel's own shifting of a child while it draws leave it as it is.
TEST_F(ChildRows, TheIndexIsMadeOnlyAfterAChange)
{
    std::mt19937 rng(4749);
    MakePanel(100, rng);
    ASSERT_NO_FATAL_FAILURE(Check("start"));
    const int builds = m_panel->RowIndexBuilds();
    for (int frame = 0; frame < 5; ++frame)
    {
        m_panel->m_vOffset = 300 + frame * 7;
        m_panel->Draw();
    }
    m_pictures[3]->DrawShifted(5, 5);
    m_panel->m_vOffset = 300;
    ASSERT_NO_FATAL_FAILURE(Check("quiet"));
    EXPECT_EQ(m_panel->RowIndexBuilds(), builds);
    // Setting what is already there is no change either.
    m_pictures[3]->SetPosition(m_pictures[3]->m_x, m_pictures[3]->m_y);
    m_pictures[3]->ShowWnd(1);
    ASSERT_NO_FATAL_FAILURE(Check("same"));
    EXPECT_EQ(m_panel->RowIndexBuilds(), builds);
    // One change, one new index, however many frames follow.
    m_model[3].y = 310;
    m_pictures[3]->SetPosition(m_pictures[3]->m_x, 310);
    ASSERT_NO_FATAL_FAILURE(Check("moved"));
    ASSERT_NO_FATAL_FAILURE(Check("moved again"));
    EXPECT_EQ(m_panel->RowIndexBuilds(), builds + 1);
}

// Rows of unusual height and positions that are not numbers are tested every frame rather than
// indexed: a backdrop as tall as the content is still drawn under the pictures in view.
TEST_F(ChildRows, TallAndUnplacedChildrenAreStillDrawn)
{
    std::mt19937 rng(4750);
    MakePanel(100, rng);
    m_model[0] = {0, 0, 400, 1300};
    m_pictures[0]->SetWnd(0, 0, 400, 1300, -1);
    ASSERT_NO_FATAL_FAILURE(Check("backdrop"));
    m_model[1] = {0, 0, 0, 0, false};
    m_pictures[1]->SetPosition(std::nanf(""), 0);
    ASSERT_NO_FATAL_FAILURE(Check("not a number"));
}

// Each way of changing a child, alone, on a panel whose index was made just before: a picture
// brought into the view (or taken out of it) that way is drawn (or not) on the next frame.
TEST_F(ChildRows, EachWayAloneIsSeenOnTheNextFrame)
{
    enum
    {
        POSITION,
        MOVE,
        PLACE,
        SIZE,
        SHOW,
        HIDE,
        ADD,
        ADD_FIRST,
        REMOVE,
        DROP_ALL,
        WAYS
    };
    for (int way = 0; way < WAYS; ++way)
    {
        SCOPED_TRACE(way);
        std::mt19937 rng(4751);
        MakePanel(50, rng);
        // Picture 0 stands in the view, picture 1 just above it, picture 2 far below.
        m_model[0] = {100, 350, 40, 40};
        m_pictures[0]->SetWnd(100, 350, 40, 40, -1);
        m_model[1] = {100, 250, 40, 10};
        m_pictures[1]->SetWnd(100, 250, 40, 10, -1);
        m_model[2] = {100, 1200, 40, 40};
        m_pictures[2]->SetWnd(100, 1200, 40, 40, -1);
        if (way == SHOW)
        {
            m_model[0].visible = false;
            m_pictures[0]->ShowWnd(0);
        }
        if (way == ADD || way == ADD_FIRST)
        {
            m_panel->RemoveChild(m_pictures[0]);
            m_model[0].linked = false;
        }
        ASSERT_NO_FATAL_FAILURE(Check("before"));
        const int builds = m_panel->RowIndexBuilds();
        switch (way)
        {
        case POSITION:
            m_pictures[2]->SetPosition(100, 400);
            m_model[2].y = 400;
            break;
        case MOVE:
            m_pictures[2]->MoveTo(100, 400);
            m_model[2].y = 400;
            break;
        case PLACE:
            m_pictures[2]->SetWnd(100, 400, 40, 40, -1);
            m_model[2].y = 400;
            break;
        case SIZE:
            m_pictures[1]->SetSize(40, 100);
            m_model[1].h = 100;
            break;
        case SHOW:
            m_pictures[0]->ShowWnd(1);
            m_model[0].visible = true;
            break;
        case HIDE:
            m_pictures[0]->ShowWnd(0);
            m_model[0].visible = false;
            break;
        case ADD:
        case ADD_FIRST:
            if (way == ADD)
                m_panel->AddChild(m_pictures[0]);
            else
                m_panel->AddChildFirst(m_pictures[0]);
            m_model[0].linked = true;
            break;
        case REMOVE:
            m_panel->RemoveChild(m_pictures[0]);
            m_model[0].linked = false;
            break;
        case DROP_ALL:
            // The panel's own children (the pictures) are handed to the test to delete.
            m_panel->DropChildren();
            for (tRect& r : m_model)
                r.linked = false;
            break;
        }
        ASSERT_NO_FATAL_FAILURE(Check("after"));
        EXPECT_EQ(m_panel->RowIndexBuilds(), builds + 1);
        // The next panel starts afresh; the host deletes the dialogs.
        for (size_t i = 0; i < m_model.size(); ++i)
            if (!m_model[i].linked)
                SDELETE(m_pictures[i]);
        m_model.clear();
        m_pictures.clear();
    }
}

// Lines of text are found by the rows their font reaches, their columns left to the panel: the
// lines in view are drawn and those out of it are not; a long line that starts left of the view
// reaches into it and is drawn; a line just above the view is drawn once its font grows down into
// the view (the new size tells the panel), and no more once it shrinks back.
TEST_F(ChildRows, TextLinesAreFoundByTheRowsTheirFontReaches)
{
    const char* kTraceName = "ChildRows texts";
    cDialog* d = OpenDialog();
    auto* panel = SNEW cGeneralScroller2(d);
    panel->SetWnd(20, 20, 300, 200, 20);
    panel->SetScrollProperties(0, 0, 0, 0, 0, 0);
    panel->SetDlgParent(d);
    d->AddChild(panel);
    cFont* font = panel->GetFont(1);
    ASSERT_NE(font, nullptr);
    const float cell = font->m_fCellHeight;
    ASSERT_GT(cell, 4.0f);
    // The view shows content rows 300 to 500 and columns 0 to 300.
    struct tLine
    {
        float x, y, scale;
        std::string text;
    };
    std::vector<tLine> model;
    for (int k = 0; k < 60; ++k)
        model.push_back({4.0f, 20.0f * float(k) + 3.0f, 0.5f, "Line " + std::to_string(k)});
    const size_t kLong = 18, kGrow = 60;
    model[kLong] = {-400.0f, model[kLong].y, 0.5f, std::string(200, 'W')};
    model.push_back({4.0f, 300.0f - cell * 0.5f - 6.0f, 0.5f, "grows"});
    std::vector<cStaticText*> texts;
    for (size_t k = 0; k < model.size(); ++k)
    {
        auto* t = SNEW cStaticText(panel);
        t->SetText(1, model[k].scale, 0);
        t->SetWndColor(kFirstColour + uint32_t(k), 0xFFFFFFFF);
        t->Text(model[k].x, model[k].y, model[k].text.c_str());
        panel->AddChild(t);
        texts.push_back(t);
    }
    panel->SetScrollerSize(480, 1300);
    panel->m_vOffset = 300;
    panel->m_hOffset = 0;
    auto check = [&](const char* step)
    {
        Drawn();
        panel->Draw();
        std::vector<int> seen(model.size(), 0);
        for (const tQuad& q : Drawn().quads)
            if (q.colour >= kFirstColour && q.colour < kFirstColour + model.size())
                seen[q.colour - kFirstColour] = 1;
        for (size_t k = 0; k < model.size(); ++k)
        {
            const tLine& l = model[k];
            const float bottom = l.y + cell * l.scale;
            if (l.y < 499.0f && bottom > 301.0f)
            {
                ASSERT_EQ(seen[k], 1) << step << " line " << k;
            }
            else if (l.y > 501.0f || bottom < 299.0f)
            {
                ASSERT_EQ(seen[k], 0) << step << " line " << k;
            }
        }
    };
    ASSERT_NO_FATAL_FAILURE(check("start"));
    ASSERT_TRUE(model[kLong].y > 300.0f && model[kLong].y < 480.0f);
    model[kGrow].scale = 2.0f;
    texts[kGrow]->SetText(1, 2.0f, 0);
    ASSERT_NO_FATAL_FAILURE(check("grown"));
    model[kGrow].scale = 0.5f;
    texts[kGrow]->SetText(1, 0.5f, 0);
    ASSERT_NO_FATAL_FAILURE(check("shrunk"));
}
