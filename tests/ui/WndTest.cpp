// The window base and the UI events: nine-slice geometry against a second computation, the state
// rules by style, routing to children, look-ups, and input from real SDL events turned into UI
// events (one per frame, double clicks, repeats, the queue's capacity).
#include "ui/Wnd.h"

#include "UiTestSupport.h"
#include "foundation/common/Queue.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "sound/QVSoundInterface.h"
#include "ui/Button.h"
#include "ui/Dialog.h"
#include "ui/TabControl.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <random>

using namespace uitest;

namespace
{
class Wnd : public UiFixture
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Start()); }
    // The events GetEvents queued, taken out.
    std::vector<tEvent> TakeQueued()
    {
        std::vector<tEvent> out;
        tEvent e = tEvent();
        while (!g_uiEvents->IsEmpty())
        {
            g_uiEvents->DeQ(e);
            out.push_back(e);
        }
        return out;
    }
    std::vector<tEvent> InputFrame(uint32_t advance = 0)
    {
        s_now += advance;
        m_input->Refresh();
        cWnd::GetEvents();
        return TakeQueued();
    }
};

// A reference for the nine cells, written from the cells' edges: each cell's rectangle is the
// box between the corner lines that bound it.
struct tRect
{
    float x0, y0, x1, y1;
};
std::vector<std::pair<int, tRect>> NineSliceReference(float gx, float gy, float W, float H,
                                                      float sx, float sy, const tImageCell* c)
{
    const float left0 = gx + sx * c[0].width, right2 = gx + W - sx * c[2].width;
    const float top0 = gy + sy * c[0].height, top2 = gy + sy * c[2].height;
    const float bottom6 = gy + H - sy * c[6].height, bottom8 = gy + H - sy * c[8].height;
    std::vector<std::pair<int, tRect>> r = {
        {0, {gx, gy, left0, top0}},
        {2, {right2, gy, gx + W, top2}},
        {6, {gx, bottom6, gx + sx * c[6].width, gy + H}},
        {8, {gx + W - sx * c[8].width, bottom8, gx + W, gy + H}},
        {1, {left0, gy, right2, top0}},
        {7, {gx + sx * c[6].width, bottom6, gx + W - sx * c[8].width, gy + H}},
        {3, {gx, top0, gx + sx * c[3].width, bottom6}},
        {5, {right2, top2, gx + W, bottom8}},
        {4, {left0, top2, right2, bottom8}},
    };
    return r;
}
} // namespace

TEST_F(Wnd, NineSliceRectanglesTexturesAndTintsMatchTheReference)
{
    std::mt19937 random(4611);
    SCOPED_TRACE("seed 4611");
    // Windows that stay on the 640 x 480 screen, so that nothing is clipped.
    std::uniform_real_distribution<float> size(1.0f, 40.0f), scale(0.5f, 2.5f), place(0.0f, 50.0f);
    std::uniform_int_distribution<int> tex(1, 64);
    for (int round = 0; round < 50; ++round)
    {
        g_uiScaleX = scale(random);
        g_uiScaleY = scale(random);
        cWnd parent(nullptr);
        parent.SetPosition(place(random), place(random));
        cWnd w(&parent);
        tTexStruct t = EmptyTexStruct();
        for (int s = 0; s < 4; ++s)
            for (int c = 0; c < 9; ++c)
                t.cell[s][c] = tImageCell{10 + s * 9 + c, tex(random), size(random), size(random)};
        w.SetImage(7, &t, 1);
        w.SetPosition(place(random), place(random));
        w.SetSize(200.0f + 4.0f * place(random), 150.0f + 4.0f * place(random));
        const uint32_t tints[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
        w.SetWndColor(tints[0], tints[1], tints[2], tints[3]);
        const int state = round % 4;
        w.m_state = state;
        w.Draw();
        const tDrawn d = Drawn();
        const auto ref = NineSliceReference(parent.m_x + w.m_x, parent.m_y + w.m_y, w.m_width,
                                            w.m_height, g_uiScaleX, g_uiScaleY, t.cell[state]);
        ASSERT_EQ(d.quads.size(), 9u);
        for (size_t i = 0; i < 9; ++i)
        {
            const int cell = ref[i].first;
            const tRect& r = ref[i].second;
            const tQuad& q = d.quads[i];
            const tImageCell& c = t.cell[state][cell];
            EXPECT_EQ(q.shader, c.shader) << round << " " << i;
            EXPECT_NEAR(q.x0, r.x0, 0.01f) << round << " cell " << cell;
            EXPECT_NEAR(q.y0, r.y0, 0.01f) << round << " cell " << cell;
            EXPECT_NEAR(q.x1, r.x1, 0.01f) << round << " cell " << cell;
            EXPECT_NEAR(q.y1, r.y1, 0.01f) << round << " cell " << cell;
            EXPECT_FLOAT_EQ(q.uL, 0.0f);
            EXPECT_FLOAT_EQ(q.vT, 0.0f);
            EXPECT_NEAR(q.uR, c.width / float(c.texSize), 1e-5f);
            EXPECT_NEAR(q.vB, c.height / float(c.texSize), 1e-5f);
            EXPECT_EQ(q.colour, tints[state]);
        }
    }
}

TEST_F(Wnd, SingleImageColourModeAndCellsWithoutATextureSize)
{
    cWnd w(nullptr);
    tTexStruct t = EmptyTexStruct();
    for (int c = 0; c < 9; ++c)
        t.cell[0][c] = tImageCell{20 + c, 32, 8.0f, 8.0f};
    t.cell[0][4].texSize = 0; // not drawn
    w.SetImage(0, &t, 1);
    w.SetPosition(10, 20);
    w.SetSize(100, 60);
    w.Draw();
    tDrawn d = Drawn();
    ASSERT_EQ(d.quads.size(), 8u);
    for (const tQuad& q : d.quads)
        EXPECT_NE(q.shader, 24);
    t.cell[0][4].texSize = -1;
    w.SetImage(0, &t, 1);
    w.Draw();
    EXPECT_EQ(Drawn().quads.size(), 8u);

    // One stretched image: cell 0 over the whole window.
    w.SetImage(0, &t, 0);
    w.SetWndColor(0xFF00FF00, 0, 0, 0);
    w.Draw();
    d = Drawn();
    ASSERT_EQ(d.quads.size(), 1u);
    EXPECT_FLOAT_EQ(d.quads[0].x0, 10.0f);
    EXPECT_FLOAT_EQ(d.quads[0].y1, 80.0f);
    EXPECT_FLOAT_EQ(d.quads[0].uR, 0.25f);
    EXPECT_EQ(d.quads[0].colour, 0xFF00FF00u);

    // Colour mode: a bar, nothing for colour 0, nothing when hidden.
    w.SetColor(0xFF123456);
    w.Draw();
    d = Drawn();
    ASSERT_EQ(d.quads.size(), 1u);
    EXPECT_EQ(d.quads[0].colour, 0xFF123456u);
    EXPECT_EQ(d.quads[0].shader, g_triangleShader);
    w.ShowWnd(0);
    w.Draw();
    w.ShowWnd(1);
    w.SetColor(0);
    w.Draw();
    EXPECT_TRUE(Drawn().quads.empty());

    // Draw2 draws the base look in another state and keeps the state.
    t.cell[2][0] = tImageCell{77, 16, 16, 16};
    w.SetImage(2, &t, 0);
    w.Draw2(2);
    d = Drawn();
    ASSERT_EQ(d.quads.size(), 1u);
    EXPECT_EQ(d.quads[0].shader, 77);
    EXPECT_EQ(w.m_state, 0);
}

TEST_F(Wnd, PlacementUnitsHitTestsAndSkinQuestions)
{
    g_uiScaleX = 2.0f;
    g_uiScaleY = 2.0f;
    cWnd root(nullptr);
    root.SetPosition(100, 50);
    cWnd w(&root);
    w.SetWnd(10, 20, 100, 50, 7);
    EXPECT_FLOAT_EQ(w.m_x, 20.0f);
    EXPECT_FLOAT_EQ(w.m_y, 40.0f);
    EXPECT_FLOAT_EQ(w.m_width, 200.0f);
    EXPECT_FLOAT_EQ(w.m_height, 100.0f);
    EXPECT_EQ(w.m_id, 7);
    // The left and top edges are inside, the right and bottom ones outside.
    EXPECT_EQ(w.MouseInWnd(120, 90), 1);
    EXPECT_EQ(w.MouseInWnd(319, 189), 1);
    EXPECT_EQ(w.MouseInWnd(320, 100), 0);
    EXPECT_EQ(w.MouseInWnd(200, 190), 0);
    EXPECT_EQ(w.MouseInWnd(119, 100), 0);
    float x = 1, y = 2;
    w.MakePosGlobal(&x, &y);
    EXPECT_FLOAT_EQ(x, 101.0f);
    EXPECT_FLOAT_EQ(y, 52.0f);
    w.MakePosLocal(&x, &y);
    EXPECT_FLOAT_EQ(x, 1.0f);

    w.SetSound(4, 9);
    w.SetSound(-1, 9);
    for (int s : w.m_sounds)
        EXPECT_EQ(s, -1);
    w.SetSound(2, 9);
    EXPECT_EQ(w.m_sounds[2], 9);

    EXPECT_EQ(root.GetTex(13), nullptr);
    EXPECT_EQ(root.GetCurrentSkinNo(), -1);
    EXPECT_EQ(root.GetCurrentFontNo(), -1);
    EXPECT_EQ(root.GetSound(0), -1);
    EXPECT_EQ(root.GetColor(1, -1), 0u);
    EXPECT_EQ(root.ExecuteDlg(nullptr), 0);
    EXPECT_EQ(root.ActivateDlg(nullptr), 0);
    // Through the host the questions are answered.
    cWnd child(m_host);
    EXPECT_EQ(child.GetTex(13), &m_host->m_tables[13]);
    EXPECT_EQ(child.GetSound(1), m_host->m_sounds[1]);
    EXPECT_EQ(child.GetColor(2, 1), 0xFFE2A313u);
    EXPECT_NE(child.GetFont(0), nullptr);
    EXPECT_NE(child.GetFont(1), nullptr);
    EXPECT_EQ(child.GetFont(2), nullptr);
    EXPECT_EQ(child.GetFont(-1), nullptr);

    w.SetToolTipText("Alpha");
    EXPECT_STREQ(w.GetToolTipText(), "Alpha");
    w.SetToolTipText("");
    ASSERT_NE(w.GetToolTipText(), nullptr);
    EXPECT_STREQ(w.GetToolTipText(), "");
}

namespace
{
// A window that counts the events it gets and consumes those of one type.
class cCounting : public cWnd
{
public:
    explicit cCounting(cWnd* parent, int eat = -1) : cWnd(parent), m_eat(eat) {}
    void HandleEvent(tEvent* e) override
    {
        ++m_seen;
        cWnd::HandleEvent(e);
        if (e->type == m_eat)
            ClearEvent(e);
    }
    int m_eat;
    int m_seen = 0;
};

tEvent Input(int type, int x, int y, int key)
{
    tEvent e = tEvent();
    e.type = type;
    e.input.x = x;
    e.input.y = y;
    e.input.key = key;
    return e;
}

// A tab control with one page of its own; the control deletes the page.
class cOnePageTabs : public cTabControl
{
public:
    explicit cOnePageTabs(cWnd* parent) : cTabControl(parent), m_pageWnd(*SNEW cWnd(this))
    {
        m_firstPage = m_page = &m_pageWnd;
    }
    cWnd& m_pageWnd;
};
} // namespace

TEST_F(Wnd, StatesFollowTheStyleAndRoutingFollowsTheSelection)
{
    cWnd root(nullptr);
    cWnd panel(&root);
    root.AddChild(&panel);
    panel.SetSize(300, 300);
    cCounting a(&panel), b(&panel);
    panel.AddChild(&a);
    panel.AddChild(&b);
    a.SetPosition(0, 0);
    a.SetSize(100, 100);
    b.SetPosition(100, 0);
    b.SetSize(100, 100);
    a.m_style = 6;
    a.SetSound(1, m_host->m_sounds[0]);
    b.m_style = 0;

    // The panel is not selected by its parent yet: its children see nothing. A pointer event
    // selects it first and then reaches them.
    tEvent e = Input(UI_EVENT_PRESS, 500, 500, 28);
    panel.HandleEvent(&e);
    EXPECT_EQ(a.m_seen, 0);
    e = Input(UI_EVENT_MOVE, 10, 10, 0);
    panel.HandleEvent(&e);
    EXPECT_EQ(root.m_selected, &panel);
    EXPECT_EQ(a.m_seen, 1);
    EXPECT_EQ(panel.m_selected, &a);
    EXPECT_EQ(a.m_state, 1);
    EXPECT_EQ(Tones(), std::vector<int>());
    m_sound->Refresh3d();
    EXPECT_EQ(Tones(), std::vector<int>{0}); // entering from state 0 plays the state-1 sound
    e = Input(UI_EVENT_PRESS, 10, 10, 256);
    panel.HandleEvent(&e);
    EXPECT_EQ(a.m_state, 2);
    e = Input(UI_EVENT_RELEASE, 10, 10, 256);
    panel.HandleEvent(&e);
    EXPECT_EQ(a.m_state, 1);
    // Moving onto b unselects a; b with style 0 stays in state 0 whatever happens.
    for (int type : {UI_EVENT_MOVE, UI_EVENT_PRESS, UI_EVENT_RELEASE})
    {
        e = Input(type, 150, 10, 256);
        panel.HandleEvent(&e);
        EXPECT_EQ(b.m_state, 0);
    }
    EXPECT_EQ(a.m_state, 0);
    EXPECT_EQ(panel.m_selected, &b);

    // Styles 2 and 3 go back to 0 on the release and are drawn released (the state-0 image,
    // not the pressed one), style 4 only highlights.
    tTexStruct looks = EmptyTexStruct();
    looks.cell[0][0] = tImageCell{40, 16, 16, 16};
    looks.cell[2][0] = tImageCell{42, 16, 16, 16};
    for (int style : {2, 3})
    {
        SCOPED_TRACE(style);
        b.SetImage(style, &looks, 0);
        e = Input(UI_EVENT_PRESS, 150, 10, 256);
        panel.HandleEvent(&e);
        EXPECT_EQ(b.m_state, 2);
        b.Draw();
        tDrawn pressed = Drawn();
        ASSERT_EQ(pressed.quads.size(), 1u);
        EXPECT_EQ(pressed.quads[0].shader, 42);
        e = Input(UI_EVENT_RELEASE, 150, 10, 256);
        panel.HandleEvent(&e);
        EXPECT_EQ(b.m_state, 0);
        b.Draw();
        tDrawn released = Drawn();
        ASSERT_EQ(released.quads.size(), 1u);
        EXPECT_EQ(released.quads[0].shader, 40);
    }
    b.SetImage(2, &looks, 0);

    // A disabled window neither changes nor passes events on; refused states are kept.
    a.m_style = 1;
    a.SetState(3);
    EXPECT_EQ(a.m_state, 3);
    a.SetState(2);
    EXPECT_EQ(a.m_state, 3);
    a.SetState(7);
    EXPECT_EQ(a.m_state, 3);
    cCounting inner(&a);
    a.AddChild(&inner);
    panel.m_selected = &a;
    e = Input(UI_EVENT_MOVE, 20, 20, 0);
    a.HandleEvent(&e);
    EXPECT_EQ(inner.m_seen, 0);
    a.SetState(0);

    // A broadcast reaches the children of a hidden window that is not selected; the walk stops
    // at the first consumer.
    panel.m_selected = nullptr;
    a.ShowWnd(0);
    cCounting eater(&a, UI_EVENT_BROADCAST), after(&a);
    a.AddChild(&eater);
    a.AddChild(&after);
    e = Command(5, nullptr, UI_EVENT_BROADCAST);
    a.HandleEvent(&e);
    EXPECT_EQ(inner.m_seen, 1);
    EXPECT_EQ(eater.m_seen, 1);
    EXPECT_EQ(after.m_seen, 0);
    e = Input(UI_EVENT_MOVE, 20, 20, 0);
    a.HandleEvent(&e);
    EXPECT_EQ(inner.m_seen, 1);
}

TEST_F(Wnd, FindChildrenWithIdLooksIntoGroupsAndTheCurrentPage)
{
    cWnd root(nullptr);
    cWnd plain(&root), group(&root), deep(&plain);
    group.m_type = WND_GROUP;
    cOnePageTabs tabs(&root);
    cWnd pageGroup(&tabs.m_pageWnd), inPage(&tabs.m_pageWnd), inPageGroup(&pageGroup),
        inGroup(&group);
    root.AddChild(&plain);
    root.AddChild(&group);
    root.AddChild(&tabs);
    plain.AddChild(&deep);
    group.AddChild(&inGroup);
    tabs.m_pageWnd.AddChild(&inPage);
    tabs.m_pageWnd.AddChild(&pageGroup);
    pageGroup.m_type = WND_GROUP;
    pageGroup.AddChild(&inPageGroup);
    plain.m_id = 1;
    deep.m_id = 2;
    inGroup.m_id = 3;
    inPage.m_id = 4;
    inPageGroup.m_id = 5;
    EXPECT_EQ(root.FindChildrenWithId(1), &plain);
    EXPECT_EQ(root.FindChildrenWithId(2), nullptr); // deeper windows are not searched
    EXPECT_EQ(root.FindChildrenWithId(3), &inGroup);
    EXPECT_EQ(root.FindChildrenWithId(4), &inPage);
    EXPECT_EQ(root.FindChildrenWithId(5), &inPageGroup);
    EXPECT_EQ(root.FindChildrenWithId(6), nullptr);
}

TEST_F(Wnd, TabOrderMarksTheInnerParts)
{
    cWnd root(nullptr);
    cWnd group(&root), bar(&root), list(&root);
    group.m_type = WND_GROUP;
    bar.m_type = WND_SCROLLBAR;
    list.m_type = WND_LISTBOX;
    cWnd g1(&group), b1(&bar), l1(&list);
    group.AddChild(&g1);
    bar.AddChild(&b1);
    list.AddChild(&l1);
    group.SetTabOrder(0);
    bar.SetTabOrder(1);
    list.SetTabOrder(2);
    EXPECT_EQ(g1.m_tabOrder, -2);
    EXPECT_EQ(b1.m_tabOrder, -1); // only when the bar itself is an inner part
    EXPECT_EQ(l1.m_tabOrder, -2);
    bar.SetTabOrder(-2);
    EXPECT_EQ(b1.m_tabOrder, -2);
    EXPECT_EQ(list.m_tabOrder, 2);
}

TEST_F(Wnd, InputBecomesOneEventPerFrame)
{
    // A move and a key in one frame: one press that carries the new position.
    PointerTo(100, 60);
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_A, false);
    std::vector<tEvent> q = InputFrame();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].type, UI_EVENT_PRESS);
    EXPECT_EQ(q[0].input.x, 100);
    EXPECT_EQ(q[0].input.y, 60);
    EXPECT_EQ(q[0].input.key, 30);
    EXPECT_EQ(q[0].input.shifted, 0);
    q = InputFrame();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].type, UI_EVENT_RELEASE);
    EXPECT_TRUE(InputFrame().empty());
    // A move alone.
    PointerTo(110, 70);
    q = InputFrame();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].type, UI_EVENT_MOVE);
    EXPECT_EQ(q[0].input.x, 110);
    EXPECT_EQ(q[0].input.key, 0);

    // Shift is carried; a repeat carries no position.
    Key(SDL_SCANCODE_LSHIFT, true);
    Key(SDL_SCANCODE_B, true);
    q = InputFrame();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].input.key, 42);
    q = InputFrame();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].input.key, 48);
    EXPECT_EQ(q[0].input.shifted, 1);
    q = InputFrame(300);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].type, UI_EVENT_REPEAT);
    EXPECT_EQ(q[0].input.key, 48);
    EXPECT_EQ(q[0].input.x, 0);
    EXPECT_EQ(q[0].input.y, 0);
    Key(SDL_SCANCODE_B, false);
    Key(SDL_SCANCODE_LSHIFT, false);
    while (!InputFrame().empty())
    {
    }

    // A quick double click: 3, 4, 5, 4.
    std::vector<int> types;
    for (int i = 0; i < 2; ++i)
    {
        Button(SDL_BUTTON_LEFT, true);
        Button(SDL_BUTTON_LEFT, false);
        for (int f = 0; f < 2; ++f)
            for (const tEvent& e : InputFrame(20))
                types.push_back(e.type);
    }
    EXPECT_EQ(types, (std::vector<int>{3, 4, 5, 4}));
}

TEST_F(Wnd, DoubleClickTimeAndDistanceBoundaries)
{
    struct tCase
    {
        uint32_t gap;
        int dx;
        int second; // type of the second press
    };
    // Within 160 ms and 4 pixels a press is a double click.
    const tCase cases[] = {{160, 0, 5}, {161, 0, 3}, {100, 4, 5}, {100, 5, 3}};
    int x = 200;
    for (const tCase& c : cases)
    {
        s_now += 1000;
        PointerTo(x, 100);
        InputFrame();
        Button(SDL_BUTTON_LEFT, true);
        Button(SDL_BUTTON_LEFT, false);
        InputFrame();
        InputFrame();
        s_now += c.gap;
        PointerTo(x + c.dx, 100);
        InputFrame();
        Button(SDL_BUTTON_LEFT, true);
        Button(SDL_BUTTON_LEFT, false);
        const std::vector<tEvent> q = InputFrame();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].type, c.second) << c.gap << " " << c.dx;
        InputFrame();
        x += 40;
    }
}

TEST_F(Wnd, TheQueueHoldsOneHundredTwentyEightEvents)
{
    TakeQueued();
    for (int i = 0; i < 129; ++i)
        cWnd::PostCommand(UI_EVENT_COMMAND, i, nullptr);
    tEvent none = tEvent();
    cWnd::SetEvent(&none); // type 0 adds nothing
    const std::vector<tEvent> q = TakeQueued();
    ASSERT_EQ(q.size(), 128u);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(q[size_t(i)].command.code, i);

    // Consuming: a command keeps its target, input loses its words, a broadcast only its type.
    tEvent c = Command(12, m_host);
    cWnd::ClearEvent(&c);
    EXPECT_EQ(c.type, 0);
    EXPECT_EQ(c.command.code, 0);
    EXPECT_EQ(c.command.target, m_host);
    tEvent in = Input(UI_EVENT_PRESS, 5, 6, 7);
    in.input.shifted = 1;
    cWnd::ClearEvent(&in);
    EXPECT_EQ(in.input.x + in.input.y + in.input.key + in.input.shifted, 0);
    tEvent b = Command(12, m_host, UI_EVENT_BROADCAST);
    cWnd::ClearEvent(&b);
    EXPECT_EQ(b.type, 0);
    EXPECT_EQ(b.command.code, 12);
}

// A dialog tests the point itself for the widgets that ignore events away from them; the answer
// must be MouseInWnd's to the last bit, also at fractional positions on every edge.
TEST_F(Wnd, ADialogsOwnHitTestAgreesWithMouseInWnd)
{
    cWnd root(nullptr);
    root.SetPosition(0.1f, 0.3f);
    cDialog dialog(&root);
    root.AddChild(&dialog);
    dialog.SetPosition(10.7f, 20.35f);
    dialog.SetSize(400, 300);
    root.m_selected = &dialog;
    // The dialog owns and deletes its children.
    cButton& button = *SNEW cButton(&dialog);
    dialog.AddChild(&button);
    button.SetPosition(33.3f, 44.45f);
    button.SetSize(50.05f, 20.15f);
    button.m_style = 6;
    int checked = 0, inside = 0;
    for (int y = 60; y <= 100; ++y)
        for (int x = 40; x <= 100; ++x)
        {
            // From far away each time, so that the button is never the selected child before.
            tEvent away = Input(UI_EVENT_MOVE, 1000, 1000, 0);
            dialog.HandleEvent(&away);
            ASSERT_EQ(dialog.m_selected, nullptr);
            tEvent e = Input(UI_EVENT_MOVE, x, y, 0);
            dialog.HandleEvent(&e);
            const bool hit = button.MouseInWnd(x, y) != 0;
            ASSERT_EQ(dialog.m_selected == &button, hit) << x << "," << y;
            ASSERT_EQ(button.m_state, hit ? 1 : 0) << x << "," << y;
            ++checked;
            inside += hit;
        }
    // Both answers were met, across all four edges.
    EXPECT_EQ(inside, 50 * 20);
    EXPECT_GT(checked, inside);
}

// Child lists under random appends, front insertions, removals, drops and sibling links made from
// outside (as the tab pages are chained), against a model of each list: an append always lands
// at the true end of its list, however the list changed since the last append.
TEST_F(Wnd, ChildListsKeepTheirOrderThroughEveryKindOfChange)
{
    const unsigned seed = 6541;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    constexpr int kWindows = 12;
    cWnd first(nullptr), second(nullptr);
    cWnd* const parents[2] = {&first, &second};
    std::vector<std::unique_ptr<cWnd>> windows;
    for (int i = 0; i < kWindows; ++i)
        windows.push_back(std::make_unique<cWnd>(nullptr));
    std::vector<cWnd*> model[2];
    auto owner = [&](cWnd* w) -> int
    {
        for (int p = 0; p < 2; ++p)
            if (std::find(model[p].begin(), model[p].end(), w) != model[p].end())
                return p;
        return -1;
    };
    auto freeWindow = [&]() -> cWnd*
    {
        std::vector<cWnd*> free;
        for (auto& w : windows)
            if (owner(w.get()) < 0)
                free.push_back(w.get());
        return free.empty() ? nullptr : free[rng() % free.size()];
    };
    // A window out of every list links nothing: it may be appended anywhere.
    auto release = [&](cWnd* w) { w->SetNextSibling(nullptr); };
    for (int step = 0; step < 4000; ++step)
    {
        const int p = int(rng() % 2);
        std::vector<cWnd*>& list = model[p];
        switch (rng() % 6)
        {
        case 0:
        case 1:
            if (cWnd* w = freeWindow())
            {
                parents[p]->AddChild(w);
                list.push_back(w);
            }
            break;
        case 2:
            if (cWnd* w = freeWindow())
            {
                parents[p]->AddChildFirst(w);
                list.insert(list.begin(), w);
            }
            break;
        case 3:
            if (!list.empty())
            {
                const size_t at = rng() % list.size();
                parents[p]->RemoveChild(list[at]);
                list.erase(list.begin() + long(at));
            }
            break;
        case 4:
            if (rng() % 8 == 0)
            {
                std::vector<cWnd*> dropped = list;
                parents[p]->DropChildren();
                list.clear();
                for (cWnd* w : dropped)
                    release(w);
            }
            break;
        case 5:
            // A window of the list is linked to a free one: the list ends there, and what
            // followed leaves it.
            if (!list.empty())
                if (cWnd* w = freeWindow())
                {
                    const size_t at = rng() % list.size();
                    std::vector<cWnd*> cut(list.begin() + long(at) + 1, list.end());
                    w->SetNextSibling(nullptr);
                    list[at]->SetNextSibling(w);
                    list.resize(at + 1);
                    list.push_back(w);
                    for (cWnd* c : cut)
                        release(c);
                }
            break;
        }
        for (int q = 0; q < 2; ++q)
        {
            std::vector<cWnd*> walked;
            for (cWnd* c = parents[q]->m_firstChild; c && walked.size() <= kWindows;
                 c = c->m_nextSibling)
                walked.push_back(c);
            ASSERT_EQ(walked, model[q]) << "step " << step << " list " << q;
        }
    }
    for (cWnd* parent : parents)
        parent->DropChildren();
}
