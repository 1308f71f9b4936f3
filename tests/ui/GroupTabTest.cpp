// Groups and tab controls: the highlight keys without wrapping, Enter that no member takes, the
// group's own command and data, tab placement in both orientations against a direct computation
// at several scales, tab switching by click and keys with exactly one page shown, Tab into and
// out of a page, a page line being edited taking every key, the pages' data in order, the
// background sprites under the tabs, FindChildrenWithId searching the current page, and random
// clicks and keys against models of the tabs and of the lines in their pages.
#include "ControlsSupport.h"
#include "ui/CheckButton.h"
#include "ui/Group.h"
#include "ui/InputLine.h"
#include "ui/TabControl.h"

#include <random>

using namespace uitest;

namespace
{
class Groups : public ControlsFixture
{
protected:
    std::vector<int> Codes()
    {
        std::vector<int> out;
        for (const auto& c : Posted())
            out.push_back(c.first);
        return out;
    }
    // A vertical group of three plain highlightable windows (they take no keys themselves).
    cGroup* PlainGroup(cDialog* d, cWnd** members)
    {
        const char* kTraceName = "Groups::PlainGroup";
        cGroup* g = SNEW cGroup(d);
        g->SetWnd(100, 100, 100, 300, 1);
        g->SetStandard();
        g->SetHorizontal(0);
        g->SetCommand(50, UI_EVENT_COMMAND, m_host);
        for (int i = 0; i < 3; ++i)
        {
            members[i] = SNEW cWnd(g);
            members[i]->SetWnd(0, float(i * 100), 100, 90, 10 + i);
            members[i]->m_style = 4;
            g->AddChild(members[i]);
        }
        d->m_selected = g;
        return g;
    }
    // A tab control with the typical 148 x 32 tabs and one page per tab.
    cTabControl* Tabs(cDialog* d, int horizontal, std::vector<cDialog*>* pages, int count = 2)
    {
        const char* kTraceName = "Groups::Tabs";
        cTabControl* t = SNEW cTabControl(d);
        t->SetWnd(20, 20, 400, 300, 5);
        t->SetHorizontal(horizontal);
        t->m_tabSpacing = 4;
        t->m_activeRaise = 3;
        t->SetDlgParent(d);
        d->AddChild(t);
        t->SetTabButtons(148, 32, 2, m_host->GetTex(16), 1);
        t->SetTabFont(1, 0.8f, 2, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004);
        t->SetTabTextPos(10, 15);
        const char* names[] = {"Host Game", "Join Game", "Third"};
        for (int i = 0; i < count; ++i)
            t->AddTabButton(names[i]);
        t->SetWndColor(0xFF000101, 0xFF000102, 0xFF000103);
        cWnd* last = nullptr;
        for (int i = 0; i < count; ++i)
        {
            cDialog* p = SNEW cDialog(t);
            p->SetWnd(0, 0, 400, 260, 100 + i);
            p->ShowWnd(i == 0);
            if (last)
                last->SetNextSibling(p);
            else
                t->m_firstPage = p;
            last = p;
            pages->push_back(p);
        }
        t->m_page = t->m_firstPage;
        return t;
    }
};
} // namespace

TEST_F(Groups, TheHighlightKeysStopAtTheEndsAndMoveNoCheck)
{
    cDialog* d = OpenDialog();
    cWnd* m[3];
    cGroup* g = PlainGroup(d, m);
    g->SetActive(m[1]);
    Deliver();
    Posted();
    // The first press does nothing; the release and repeats act.
    EXPECT_NE(Send(d, InputEvent(UI_EVENT_PRESS, 0, 0, UI_KEY_DOWN)).type, UI_EVENT_NONE);
    EXPECT_EQ(g->m_selected, nullptr);
    EXPECT_EQ(Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_DOWN)).type, UI_EVENT_NONE);
    EXPECT_EQ(g->m_selected, m[0]);
    EXPECT_EQ(m[0]->m_state, 1);
    g->m_selected->UnSelectControls();
    g->m_selected = nullptr;
    Send(d, InputEvent(UI_EVENT_REPEAT, 0, 0, UI_KEY_UP));
    EXPECT_EQ(g->m_selected, m[2]);
    Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_DOWN));
    EXPECT_EQ(g->m_selected, m[2]);
    Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_UP));
    Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_UP));
    Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_UP));
    EXPECT_EQ(g->m_selected, m[0]);
    EXPECT_EQ(m[2]->m_state, 0);
    // Left and Right belong to a horizontal group.
    EXPECT_NE(Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_RIGHT)).type, UI_EVENT_NONE);
    EXPECT_EQ(g->GetActive(), m[1]);
    Deliver();
    EXPECT_EQ(Codes(), std::vector<int>());
}

TEST_F(Groups, EnterThatNoMemberTakesMakesTheHighlightActive)
{
    cDialog* d = OpenDialog();
    cWnd* m[3];
    cGroup* g = PlainGroup(d, m);
    g->SetActive(m[0]);
    g->m_selected = m[2];
    EXPECT_EQ(Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_ENTER)).type, UI_EVENT_NONE);
    EXPECT_EQ(g->GetActive(), m[2]);
    Deliver();
    EXPECT_EQ(Codes(), std::vector<int>{50});
    // Commands 15 and 16 aimed at the group become its own.
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_ITEM_DROPPED, g);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_ITEM_DRAGGED, g);
    Deliver();
    EXPECT_EQ(Codes(), (std::vector<int>{15, 16, 50, 50}));
}

TEST_F(Groups, DataIsTheActiveMembersBit)
{
    cDialog* d = OpenDialog();
    cWnd* m[3];
    cGroup* g = PlainGroup(d, m);
    int v = 77;
    g->GetData(&v);
    EXPECT_EQ(v, 77); // no active member: nothing written
    g->SetData(&(v = 4));
    EXPECT_EQ(g->GetActive(), nullptr);
    g->SetActive(m[2]);
    g->GetData(&v);
    EXPECT_EQ(v, 4);
    struct
    {
        int value;
        int active;
    } cases[] = {{1, 0}, {4, 2}, {6, 2}, {2, 1}, {0, 1}, {8, 1}, {-4, 1}, {int(0x80000000u), 1}};
    g->SetActive(m[1]);
    for (const auto& k : cases)
    {
        g->SetData(&(v = k.value));
        EXPECT_EQ(g->GetActive(), m[k.active]) << k.value;
    }
    EXPECT_EQ(g->DataSize(), 4);
    // SetState selects the first member; without members it does nothing.
    g->SetState(0);
    EXPECT_EQ(g->m_selected, m[0]);
    EXPECT_EQ(m[0]->m_state, 1);
    const char* kTraceName = "data";
    cGroup* empty = SNEW cGroup(d);
    d->AddChild(empty);
    empty->m_style = 4;
    empty->SetState(1);
    EXPECT_EQ(empty->m_state, 0);
    EXPECT_EQ(empty->m_selected, nullptr);
    empty->m_parent->m_selected = empty;
    EXPECT_NE(Send(empty, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_RIGHT)).type, UI_EVENT_NONE);
}

TEST_F(Groups, TabPlacementInBothOrientations)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> size(100.0f, 600.0f), tab(20.0f, 160.0f);
    std::uniform_int_distribution<int> spacing(0, 12);
    cDialog* d = OpenDialog();
    const char* kTraceName = "placement";
    for (float scale : {1.0f, 1.25f, 2.0f})
        for (int round = 0; round < 20; ++round)
        {
            g_uiScaleX = scale;
            g_uiScaleY = scale * 0.75f;
            const float W = size(rng), H = size(rng), tw = tab(rng), th = tab(rng);
            const int gap = spacing(rng);
            for (int horizontal : {1, 0})
            {
                cTabControl* t = SNEW cTabControl(d);
                t->SetWnd(10, 10, W, H, -1);
                t->SetHorizontal(horizontal);
                t->m_tabSpacing = gap;
                t->SetTabButtons(tw, th, 2, m_host->GetTex(16), 1);
                for (int n = 0; n < 4; ++n)
                    t->AddTabButton("Tab");
                int n = 0;
                for (cWnd* b = t->m_firstChild; b; b = b->m_nextSibling, ++n)
                {
                    // The tab control's size is stored in pixels; placements are menu units.
                    const double sx = g_uiScaleX, sy = g_uiScaleY;
                    const double pw = float(W * g_uiScaleX), ph = float(H * g_uiScaleY);
                    const double x =
                        horizontal ? (pw / sx - 1.0) - (n + 1) * double(tw) - gap * n : 0.0;
                    const double y =
                        horizontal ? (ph / sy - double(th)) + 1.0 : (gap + double(th)) * n;
                    EXPECT_NEAR(b->m_x, x * sx, 1e-3 * (1.0 + std::abs(x * sx)));
                    EXPECT_NEAR(b->m_y, y * sy, 1e-3 * (1.0 + std::abs(y * sy)));
                }
                EXPECT_EQ(n, 4);
                SDELETE(t);
            }
        }
}

TEST_F(Groups, TabsSwitchPagesByClickAndKeys)
{
    cDialog* d = OpenDialog();
    std::vector<cDialog*> pages;
    cTabControl* t = Tabs(d, 1, &pages, 3);
    cWnd* tabs[3] = {t->TabAt(0), t->TabAt(1), t->TabAt(2)};
    EXPECT_EQ(t->GetActive(), tabs[0]);
    EXPECT_EQ(static_cast<cCheckButton*>(tabs[0])->GetCheck(), 1);
    EXPECT_EQ(tabs[0]->m_sounds[2], m_host->GetSound(6));
    EXPECT_EQ(tabs[0]->m_owner, d);
    EXPECT_EQ(tabs[1]->m_tints[2], 0xFF000103u);
    Deliver();
    EXPECT_EQ(Codes(), (std::vector<int>{900})); // the first tab's check, with its default command
    auto shown = [&]
    {
        int visible = 0, which = -1;
        for (int i = 0; i < 3; ++i)
            if (pages[size_t(i)]->m_visible)
                ++visible, which = i;
        EXPECT_EQ(visible, 1);
        EXPECT_EQ(t->m_page, pages[size_t(which)]);
        EXPECT_EQ(t->m_pageIndex, which);
        return which;
    };
    // The second tab lies left of the first.
    float gx, gy;
    tabs[1]->GetGlobalPos(&gx, &gy);
    Click(int(gx) + 10, int(gy) + 10);
    EXPECT_EQ(t->GetActive(), tabs[1]);
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(Codes(), (std::vector<int>{900, 900}));
    // Left is the next tab of a horizontal control; at the leftmost one nothing changes.
    d->m_selected = t;
    Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_LEFT));
    EXPECT_EQ(t->GetActive(), tabs[2]);
    EXPECT_EQ(shown(), 2);
    EXPECT_EQ(t->m_selected, tabs[2]);
    Send(d, InputEvent(UI_EVENT_REPEAT, 0, 0, UI_KEY_LEFT));
    EXPECT_EQ(t->GetActive(), tabs[2]);
    Deliver();
    EXPECT_EQ(Codes(), (std::vector<int>{900, 900}));
    // Right steps back; on the first tab it unchecks and checks it again.
    Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_RIGHT));
    Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_RIGHT));
    EXPECT_EQ(shown(), 0);
    Deliver();
    Posted();
    Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_RIGHT));
    EXPECT_EQ(t->GetActive(), tabs[0]);
    EXPECT_EQ(static_cast<cCheckButton*>(tabs[0])->GetCheck(), 1);
    Deliver();
    EXPECT_EQ(Codes(), (std::vector<int>{900, 900}));
    // The press does nothing.
    Send(d, InputEvent(UI_EVENT_PRESS, 0, 0, UI_KEY_LEFT));
    EXPECT_EQ(shown(), 0);

    // A vertical control: Down is the next tab.
    cDialog* d2 = OpenDialog();
    std::vector<cDialog*> vpages;
    cTabControl* v = Tabs(d2, 0, &vpages, 2);
    d2->m_selected = v;
    Send(d2, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_DOWN));
    EXPECT_EQ(v->GetActive(), v->TabAt(1));
    EXPECT_TRUE(vpages[1]->m_visible);
    EXPECT_FALSE(vpages[0]->m_visible);
}

TEST_F(Groups, TabWalksIntoThePageAndOutAndAnEditedLineTakesEveryKey)
{
    cDialog* d = OpenDialog();
    std::vector<cDialog*> pages;
    cTabControl* t = Tabs(d, 1, &pages, 2);
    const char* kTraceName = "lines";
    cInputLine* lines[2];
    for (int i = 0; i < 2; ++i)
    {
        lines[i] = SNEW cInputLine(pages[0]);
        lines[i]->SetWnd(10, 10 + 40 * float(i), 150, 24, 200 + i);
        lines[i]->SetInputLine(1, 0.5f, 18, 8, 0xFFFFFFFF);
        lines[i]->SetStandard("", "Golf");
        lines[i]->SetTabOrder(i);
    }
    pages[0]->m_tabCount = 2;
    d->m_selected = t;
    // Tab into the page: the first line gets the focus.
    Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_TAB));
    EXPECT_EQ(t->m_selected, pages[0]);
    EXPECT_EQ(pages[0]->m_focus, lines[0]);
    EXPECT_EQ(pages[0]->m_selected, lines[0]);
    Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_TAB));
    EXPECT_EQ(pages[0]->m_focus, lines[1]);
    // Enter starts editing the line; every key then goes to the page.
    Send(d, InputEvent(UI_EVENT_PRESS, 0, 0, UI_KEY_ENTER));
    EXPECT_EQ(g_textEntry, 1);
    EXPECT_EQ(lines[1]->m_active, 1);
    Send(d, InputEvent(UI_EVENT_PRESS, 0, 0, UI_KEY_LEFT));
    Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_LEFT));
    EXPECT_EQ(t->GetActive(), t->TabAt(0));
    EXPECT_EQ(lines[1]->m_caret, 3);
    Send(d, InputEvent(UI_EVENT_PRESS, 0, 0, UI_KEY_TAB));
    EXPECT_EQ(g_textEntry, 0); // Tab commits the line
    // The last window's Tab leaves the tab control.
    Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_TAB));
    EXPECT_EQ(pages[0]->m_focus, nullptr);
    EXPECT_EQ(pages[0]->m_selected, nullptr);
    EXPECT_EQ(t->m_selected, nullptr);
    EXPECT_EQ(d->m_selected, nullptr);
    EXPECT_EQ(t->GetActive(), t->TabAt(0));
}

TEST_F(Groups, PageDataInPageOrderAndMoves)
{
    cDialog* d = OpenDialog();
    std::vector<cDialog*> pages;
    cTabControl* t = Tabs(d, 1, &pages, 2);
    const char* kTraceName = "data";
    std::vector<cCheckButton*> boxes;
    for (int i = 0; i < 5; ++i)
    {
        cCheckButton* c = SNEW cCheckButton(pages[i < 2 ? 0 : 1]);
        c->SetWnd(10, 10 + 30 * float(i), 20, 20, -1);
        c->m_parent->AddChild(c);
        boxes.push_back(c);
    }
    EXPECT_EQ(t->DataSize(), 8 + 12);
    const int in[5] = {1, 0, 0, 1, 1};
    t->SetData(in);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(boxes[size_t(i)]->GetCheck(), in[i]);
    int out[5] = {7, 7, 7, 7, 7};
    t->GetData(out);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(out[i], in[i]);
    // MoveTo is an offset for the tabs and the current page only.
    const float tx = t->TabAt(0)->m_x, px = pages[0]->m_x, qx = pages[1]->m_x, cx = t->m_x;
    t->MoveTo(5.5f, 2.0f);
    EXPECT_FLOAT_EQ(t->TabAt(0)->m_x, tx + 5.5f);
    EXPECT_FLOAT_EQ(pages[0]->m_x, px + 5.0f); // whole pixels
    EXPECT_FLOAT_EQ(pages[1]->m_x, qx);
    EXPECT_FLOAT_EQ(t->m_x, cx);
    // Only the current page is searched by id.
    EXPECT_EQ(d->FindChildrenWithId(100), nullptr);
    boxes[0]->m_id = 301;
    boxes[3]->m_id = 302;
    EXPECT_EQ(d->FindChildrenWithId(301), boxes[0]);
    EXPECT_EQ(d->FindChildrenWithId(302), nullptr);
}

TEST_F(Groups, TheBackgroundUnderEachTab)
{
    cDialog* d = OpenDialog();
    std::vector<cDialog*> pages;
    cTabControl* t = Tabs(d, 1, &pages, 2);
    t->ShowWnd(0); // not looked at
    Drawn();
    t->Draw();
    const tDrawn drawn = Drawn();
    const int bottom = m_host->m_tables[16].cell[0][7].shader;
    for (int i = 0; i < 2; ++i)
    {
        cWnd* tab = t->TabAt(i);
        float gx, gy;
        tab->GetGlobalPos(&gx, &gy);
        const float h6 = tab->m_tex.cell[0][6].height;
        int found = 0;
        for (const tQuad& q : drawn.quads)
            if (q.shader == bottom && q.x0 == gx && q.x1 == gx + tab->m_width)
            {
                ++found;
                EXPECT_FLOAT_EQ(q.y0, i == 0 ? gy - 3.0f : gy);
                EXPECT_FLOAT_EQ(q.y1, gy + tab->m_height - h6);
                EXPECT_FLOAT_EQ(q.uR, 1.0f);
                EXPECT_FLOAT_EQ(q.vB, 1.0f);
                EXPECT_EQ(q.colour, i == 0 ? 0xFF000103u : 0xFF000101u);
            }
        EXPECT_EQ(found, 1) << i;
    }
}

TEST_F(Groups, ALineInATabPageTakesAClickAndTheTypedKeys)
{
    cDialog* d = OpenDialog();
    std::vector<cDialog*> pages;
    cTabControl* t = Tabs(d, 1, &pages, 2);
    const char* kTraceName = "page line";
    cInputLine* line = SNEW cInputLine(pages[0]);
    line->SetWnd(10, 140, 150, 24, 200);
    line->SetInputLine(1, 0.5f, 18, 8, 0xFFFFFFFF);
    line->SetStandard("", "Dune");
    line->SetTabOrder(0);
    pages[0]->m_tabCount = 1;
    (void)t;
    Deliver();
    // The line lies at (30, 160) on the screen: the control at (20, 20), the page at its corner.
    PointerTo(200, 250);
    Pump();
    Click(60, 170);
    EXPECT_EQ(line->m_active, 1);
    EXPECT_EQ(g_textEntry, 1);
    Tap(SDL_SCANCODE_X);
    Tap(SDL_SCANCODE_Y);
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_STREQ(line->GetText(), "Dunexy");
    EXPECT_EQ(g_textEntry, 0);
}

// Random tab clicks and arrow keys on three tabs against a model: the active tab and the one
// shown page follow; Left is the next tab and stops at the last, Right the previous and on the
// first unchecks and checks it again; a click on the active tab checks it again; each check and
// uncheck of a tab posts its command; presses do nothing.
TEST_F(Groups, RandomTabClicksAndKeysFollowTheModel)
{
    cDialog* d = OpenDialog();
    std::vector<cDialog*> pages;
    cTabControl* t = Tabs(d, 1, &pages, 3);
    Deliver();
    Posted();
    d->m_selected = t;
    std::mt19937 rng(1471);
    int active = 0;
    for (int i = 0; i < 300; ++i)
    {
        std::vector<int> want;
        if (rng() % 3 == 0)
        {
            const int k = int(rng() % 3);
            float gx, gy;
            t->TabAt(k)->GetGlobalPos(&gx, &gy);
            Click(int(gx) + 10, int(gy) + 10);
            // A change unchecks the old tab and checks the new one; the active tab clicked again
            // is unchecked and checked, which posts twice as well.
            want = {900, 900};
            active = k;
            ASSERT_EQ(d->m_selected, t); // the click leaves the keys with the control
        }
        else
        {
            static const int kTypes[3] = {UI_EVENT_PRESS, UI_EVENT_REPEAT, UI_EVENT_RELEASE};
            const int type = kTypes[rng() % 3];
            const int key = rng() % 2 ? UI_KEY_LEFT : UI_KEY_RIGHT;
            Send(d, InputEvent(type, 0, 0, key));
            if (type != UI_EVENT_PRESS)
            {
                if (key == UI_KEY_LEFT && active < 2)
                    want = {900, 900}, ++active;
                else if (key == UI_KEY_RIGHT)
                    want = {900, 900}, active = std::max(active - 1, 0);
            }
            Deliver();
        }
        ASSERT_EQ(t->GetActive(), t->TabAt(active)) << "step " << i;
        for (int p = 0; p < 3; ++p)
            ASSERT_EQ(pages[size_t(p)]->m_visible, p == active) << "step " << i;
        ASSERT_EQ(t->m_pageIndex, active) << "step " << i;
        ASSERT_EQ(Codes(), want) << "step " << i;
    }
}

// Random keys on a tab control whose three pages hold two input lines each, against a model of
// the rules: Tab walks into the current page and through its lines and out of the control; Enter
// on the focused line starts editing, and while a line is edited every key goes to it (Tab commits
// and is left for the focus, Enter commits, Escape restores, letters and Backspace edit) and the
// arrows switch no tab; outside editing the arrows switch tabs, and Enter then goes to the
// highlighted tab. After every key: the active tab and the one shown page, the selection of the
// dialog, the control and every page, every page's focus, which line is edited, and every line's
// text.
TEST_F(Groups, RandomKeysOnTabsWithLinesInTheirPagesFollowTheModel)
{
    cDialog* d = OpenDialog();
    std::vector<cDialog*> pages;
    cTabControl* t = Tabs(d, 1, &pages, 3);
    const char* kTraceName = "model lines";
    cInputLine* lines[3][2];
    for (int p = 0; p < 3; ++p)
    {
        for (int i = 0; i < 2; ++i)
        {
            lines[p][i] = SNEW cInputLine(pages[size_t(p)]);
            lines[p][i]->SetWnd(10, 10 + 40 * float(i), 150, 24, 200 + 10 * p + i);
            lines[p][i]->SetInputLine(1, 0.5f, 6, 8, 0xFFFFFFFF);
            lines[p][i]->SetStandard("", "Golf");
            lines[p][i]->SetTabOrder(i);
        }
        pages[size_t(p)]->m_tabCount = 2;
    }
    Deliver();
    d->m_selected = t;

    enum tSel
    {
        NONE = -1,
        PAGE = -2
    }; // else the index of the highlighted tab
    struct tModel
    {
        int active = 0;
        bool dialogSelected = true;
        int controlSelected = NONE;
        int pageSelected[3] = {-1, -1, -1};
        int focus[3] = {-1, -1, -1};
        int editing = -1; // line of the current page being edited
        std::string text[3][2], saved[3][2];
        // How often the interesting turns came, so that the walk is known to reach them.
        int started = 0, typed = 0, restored = 0, left = 0, switched = 0;
    } m;
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < 2; ++i)
            m.text[p][i] = m.saved[p][i] = "Golf";

    // What a line does with a key (the line's own rules); true when it takes the event.
    const auto lineKey = [&](int p, int i, int type, int key)
    {
        std::string& text = m.text[p][i];
        if (type != UI_EVENT_PRESS)
            return false;
        if (m.editing != i)
        {
            if (key == UI_KEY_ENTER && m.pageSelected[p] == i)
            {
                m.editing = i;
                m.saved[p][i] = text;
                ++m.started;
                return true;
            }
            return false;
        }
        if (key == UI_KEY_TAB)
        {
            m.saved[p][i] = text;
            m.editing = -1;
            return false;
        }
        if (key == UI_KEY_ESCAPE)
            m.restored += text != m.saved[p][i], text = m.saved[p][i], m.editing = -1;
        else if (key == UI_KEY_ENTER)
            m.saved[p][i] = text, m.editing = -1;
        else if (key == UI_KEY_BACKSPACE)
        {
            if (!text.empty())
                text.pop_back();
        }
        else if (text.size() < 6)
            text += 'x', ++m.typed;
        return true;
    };
    // The page dialog (its own rules); true when the event is taken.
    const auto pageKey = [&](int type, int key)
    {
        const int p = m.active;
        if (m.editing >= 0)
        {
            if (m.pageSelected[p] >= 0)
                return lineKey(p, m.pageSelected[p], type, key);
            return false;
        }
        for (int i = 0; i < 2; ++i)
            if (lineKey(p, i, type, key))
                return true;
        if (type == UI_EVENT_RELEASE && key == UI_KEY_TAB)
        {
            int n = m.focus[p], wraps = 0;
            for (;;)
            {
                if (++n > 1)
                {
                    n = 0;
                    if (++wraps == 2)
                        return false;
                }
                if (m.pageSelected[p] >= 0 && m.pageSelected[p] != m.focus[p])
                    continue;
                m.pageSelected[p] = n;
                m.focus[p] = n;
                return true;
            }
        }
        return false;
    };
    // The tab control, then the dialog around it.
    const auto send = [&](int type, int key)
    {
        if (m.editing >= 0)
        {
            if (m.dialogSelected)
                pageKey(type, key);
            return;
        }
        const int p = m.active;
        bool taken = false;
        if (type == UI_EVENT_RELEASE && key == UI_KEY_TAB && m.dialogSelected)
        {
            if (m.focus[p] >= 1)
            {
                m.pageSelected[p] = -1;
                m.focus[p] = -1;
                m.controlSelected = NONE;
                m.dialogSelected = false;
                ++m.left;
                return;
            }
            if (m.focus[p] == 0 && m.pageSelected[p] < 0)
            {
                m.pageSelected[p] = 0;
                taken = true;
            }
            m.controlSelected = PAGE;
        }
        if (!taken && m.dialogSelected && m.controlSelected >= 0 && key == UI_KEY_ENTER)
            taken = true; // the highlighted tab takes Enter (it is the active one)
        if (!taken && m.dialogSelected)
            taken = pageKey(type, key);
        if (!taken && m.dialogSelected && type == UI_EVENT_RELEASE &&
            (key == UI_KEY_LEFT || key == UI_KEY_RIGHT))
        {
            const int was = m.active;
            m.active = key == UI_KEY_LEFT ? std::min(m.active + 1, 2) : std::max(m.active - 1, 0);
            m.switched += m.active != was;
            m.controlSelected = m.active;
        }
    };

    struct tKey
    {
        int type, key;
    };
    static const tKey kKeys[] = {
        {UI_EVENT_RELEASE, UI_KEY_TAB},
        {UI_EVENT_RELEASE, UI_KEY_TAB},
        {UI_EVENT_PRESS, UI_KEY_TAB},
        {UI_EVENT_PRESS, UI_KEY_ENTER},
        {UI_EVENT_PRESS, UI_KEY_ENTER},
        {UI_EVENT_RELEASE, UI_KEY_ENTER},
        {UI_EVENT_PRESS, 45}, // x
        {UI_EVENT_PRESS, 45},
        {UI_EVENT_PRESS, 45},
        {UI_EVENT_PRESS, UI_KEY_BACKSPACE},
        {UI_EVENT_PRESS, UI_KEY_ESCAPE},
        {UI_EVENT_RELEASE, UI_KEY_LEFT},
        {UI_EVENT_RELEASE, UI_KEY_RIGHT},
    };
    const unsigned seed = 1472;
    std::mt19937 rng(seed);
    for (int step = 0; step < 3000; ++step)
    {
        if (rng() % 25 == 0)
        {
            // The pointer comes back to the control.
            d->m_selected = t;
            m.dialogSelected = true;
        }
        const tKey k = kKeys[rng() % (sizeof kKeys / sizeof kKeys[0])];
        Send(d, InputEvent(k.type, 0, 0, k.key));
        send(k.type, k.key);
        Deliver();
        const std::string where = "step " + std::to_string(step) + " seed " + std::to_string(seed);
        ASSERT_EQ(t->GetActive(), t->TabAt(m.active)) << where;
        ASSERT_EQ(t->m_pageIndex, m.active) << where;
        for (int p = 0; p < 3; ++p)
            ASSERT_EQ(pages[size_t(p)]->m_visible, p == m.active) << where;
        ASSERT_EQ(d->m_selected, m.dialogSelected ? t : nullptr) << where;
        cWnd* const control = m.controlSelected == PAGE   ? pages[size_t(m.active)]
                              : m.controlSelected == NONE ? nullptr
                                                          : t->TabAt(m.controlSelected);
        ASSERT_EQ(t->m_selected, control) << where;
        for (int p = 0; p < 3; ++p)
        {
            cDialog* page = pages[size_t(p)];
            ASSERT_EQ(page->m_selected,
                      m.pageSelected[p] < 0 ? nullptr : lines[p][m.pageSelected[p]])
                << where << " page " << p;
            ASSERT_EQ(page->m_focus, m.focus[p] < 0 ? nullptr : lines[p][m.focus[p]])
                << where << " page " << p;
            for (int i = 0; i < 2; ++i)
            {
                ASSERT_EQ(lines[p][i]->m_active, p == m.active && m.editing == i ? 1 : 0)
                    << where << " line " << p << "," << i;
                ASSERT_EQ(lines[p][i]->GetText(), m.text[p][i])
                    << where << " line " << p << "," << i;
            }
        }
        ASSERT_EQ(g_textEntry, m.editing >= 0 ? 1 : 0) << where;
    }
    EXPECT_GT(m.started, 20);
    EXPECT_GT(m.typed, 20);
    EXPECT_GT(m.restored, 3);
    EXPECT_GT(m.left, 10);
    EXPECT_GT(m.switched, 20);
}
