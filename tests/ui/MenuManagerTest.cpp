// The menu manager and the dialog with real input: delivery to the top dialog, closing (twice in
// one pass too), raising with the modal and stay-on-top rules, more than five dialogs, tool tips
// on the replaced clock, dragging a dialog, Tab focus, Escape and Enter, the dimming layer, and
// nested managers.
#include "UiTestSupport.h"
#include "foundation/common/List.h"
#include "foundation/common/Queue.h"
#include "foundation/debug/Memory.h"
#include "ui/Button.h"
#include "ui/Dialog.h"
#include "ui/InputLine.h"
#include "ui/StaticText.h"

#include <gtest/gtest.h>

using namespace uitest;

namespace
{
// A dialog that counts its deletion.
class cCountedDialog : public cDialog
{
public:
    explicit cCountedDialog(cWnd* parent, int* deleted = nullptr)
        : cDialog(parent), m_deleted(deleted)
    {
    }
    ~cCountedDialog() override
    {
        if (m_deleted)
            ++*m_deleted;
    }
    int* m_deleted;
};

class Manager : public UiFixture
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Start()); }

    cCountedDialog* Open(float x, float y, float w, float h, int* deleted = nullptr)
    {
        const char* kTraceName = "Manager::Open";
        cCountedDialog* d = SNEW cCountedDialog(m_host, deleted);
        d->SetWnd(x, y, w, h, -1);
        m_host->ExecuteDlg(d);
        return d;
    }
    cButton* AddButton(cDialog* d, float x, float y, int command, const char* tip = "")
    {
        const char* kTraceName = "Manager::AddButton";
        cButton* b = SNEW cButton(d);
        b->SetWnd(x, y, 80, 30, command);
        b->SetStandard(tip, 0);
        b->SetCommand(command, UI_EVENT_COMMAND, d);
        return b;
    }
    std::vector<cDialog*> Stack() const
    {
        std::vector<cDialog*> out;
        for (int p = 0; p < m_host->GetOpenCount(); ++p)
            out.push_back(m_host->DialogAt(p));
        return out;
    }
    std::vector<int> Codes(const std::vector<tEvent>& events, int type = UI_EVENT_COMMAND)
    {
        std::vector<int> out;
        for (const tEvent& e : events)
            if (e.type == type)
                out.push_back(e.command.code);
        return out;
    }
};
} // namespace

TEST_F(Manager, ClosingTwiceInOnePassDeletesOnce)
{
    int deleted = 0;
    cCountedDialog* below = Open(0, 0, 300, 300);
    cCountedDialog* top = Open(50, 50, 200, 200, &deleted);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_YES, top);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_YES, top);
    Frame();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(Stack(), (std::vector<cDialog*>{below}));
    EXPECT_EQ(g_topDialog, below);
    // Two yes commands: each posted close and answered-yes, in that order; the second pair was
    // posted by the dialog before it went.
    EXPECT_EQ(Codes(Commands()), (std::vector<int>{17, 17, 19, 20, 19, 20}));

    // A close aimed at a dialog that was never opened, or without a target, changes nothing.
    cCountedDialog page(m_host);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, &page);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, nullptr);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_NO, below);
    Frame();
    EXPECT_TRUE(Stack().empty());
    EXPECT_EQ(g_topDialog, nullptr);
}

TEST_F(Manager, AClickRaisesALowerDialogAndReachesIt)
{
    cCountedDialog* a = Open(0, 0, 200, 200);
    cButton* onA = AddButton(a, 10, 10, 101);
    cCountedDialog* b = Open(300, 0, 200, 200);
    cCountedDialog* c = Open(300, 250, 200, 200);
    ASSERT_EQ(Stack(), (std::vector<cDialog*>{a, b, c}));
    Click(20, 20);
    EXPECT_EQ(Stack(), (std::vector<cDialog*>{b, c, a}));
    EXPECT_EQ(g_topDialog, a);
    // The click itself was delivered to the raised dialog: the button posted 8, own, 9.
    EXPECT_EQ(Codes(Commands()), (std::vector<int>{8, 101, 9}));
    EXPECT_EQ(onA->m_state, 1);

    // A click outside every dialog raises nothing and unselects the top's chain.
    Click(600, 460);
    EXPECT_EQ(Stack(), (std::vector<cDialog*>{b, c, a}));
    EXPECT_EQ(onA->m_state, 0);

    // Activating swaps the dialog with the top one. Below a stay-on-top dialog a raised one goes
    // directly under it.
    b->m_stayOnTop = 1;
    m_host->ActivateDlg(b);
    ASSERT_EQ(Stack(), (std::vector<cDialog*>{a, c, b}));
    Commands();
    Click(20, 20);
    EXPECT_EQ(Stack(), (std::vector<cDialog*>{c, a, b}));
    EXPECT_EQ(g_topDialog, b);
    EXPECT_TRUE(Codes(Commands()).empty()); // delivered to b, the top

    // A modal top raises nothing; the click goes to the modal dialog.
    b->m_stayOnTop = 0;
    b->m_modal = 1;
    Click(310, 300);
    EXPECT_EQ(Stack(), (std::vector<cDialog*>{c, a, b}));

    // ActivateDlg of a dialog that is not open changes nothing.
    cCountedDialog stray(m_host);
    EXPECT_EQ(m_host->ActivateDlg(&stray), 0);
    EXPECT_EQ(Stack(), (std::vector<cDialog*>{c, a, b}));
}

TEST_F(Manager, ASixthAndSeventhDialogStackLikeTheFirstFive)
{
    std::vector<cDialog*> opened;
    for (int i = 0; i < 7; ++i)
        opened.push_back(Open(float(i * 80), 0, 70, 70));
    EXPECT_EQ(Stack(), opened);
    Click(10, 10); // raises the first
    std::vector<cDialog*> expected(opened.begin() + 1, opened.end());
    expected.push_back(opened[0]);
    EXPECT_EQ(Stack(), expected);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, opened[6]);
    Frame();
    expected.erase(expected.begin() + 5);
    EXPECT_EQ(Stack(), expected);
}

TEST_F(Manager, TheToolTipFollowsThePointerAfterFiveHundredMilliseconds)
{
    cCountedDialog* d = Open(0, 0, 640, 480);
    cButton* b = AddButton(d, 100, 100, 5, "Alpha");
    const char* kTraceName = "tooltip";
    cToolTip* tip = SNEW cToolTip(d);
    tip->SetWnd(0, 0, 0, 24, -1);
    tip->SetToolTip(1, 0.5f);
    d->m_toolTipWnd = tip;
    PointerTo(110, 110);
    Frame();
    EXPECT_EQ(m_host->GetTipWindow(), b);
    EXPECT_FALSE(tip->m_visible);
    ASSERT_NE(tip->GetText(), nullptr);
    Frame(500);
    EXPECT_FALSE(tip->m_visible);
    Frame(1);
    EXPECT_TRUE(tip->m_visible);
    EXPECT_FLOAT_EQ(tip->m_x, 120.0f);
    EXPECT_FLOAT_EQ(tip->m_y, 120.0f);
    // It follows the pointer at 10 pixels right and down.
    PointerTo(130, 115);
    Frame(16);
    EXPECT_FLOAT_EQ(tip->m_x, 140.0f);
    EXPECT_FLOAT_EQ(tip->m_y, 125.0f);
    // Leaving the button hides and empties it.
    PointerTo(400, 400);
    Frame(16);
    EXPECT_FALSE(tip->m_visible);
    EXPECT_EQ(tip->GetText(), nullptr);
    EXPECT_EQ(m_host->GetTipWindow(), nullptr);
}

TEST_F(Manager, AMovableDialogIsDraggedByItsFreeArea)
{
    cCountedDialog* d = Open(100, 100, 200, 150);
    cButton* b = AddButton(d, 110, 110, 5);
    d->m_modal = 1;
    // A press on the child (at 210, 210 on the screen) does not drag.
    PointerTo(220, 220);
    Frame();
    Button(SDL_BUTTON_LEFT, true);
    Frame();
    EXPECT_EQ(d->m_dragging, 0);
    Button(SDL_BUTTON_LEFT, false);
    Pump();
    EXPECT_EQ(b->m_held, 0);
    // The free area with the right button drags the dialog with the pointer.
    PointerTo(250, 200);
    Frame();
    Button(SDL_BUTTON_RIGHT, true);
    Frame();
    EXPECT_EQ(d->m_dragging, 1);
    PointerTo(270, 190);
    Frame();
    EXPECT_FLOAT_EQ(d->m_x, 120.0f);
    EXPECT_FLOAT_EQ(d->m_y, 90.0f);
    Button(SDL_BUTTON_RIGHT, false);
    Pump();
    EXPECT_EQ(d->m_dragging, 0);
    PointerTo(300, 200);
    Pump();
    EXPECT_FLOAT_EQ(d->m_x, 120.0f);
}

TEST_F(Manager, TabEscapeAndEnterInADialog)
{
    cCountedDialog* d = Open(0, 0, 640, 480);
    cButton* b0 = AddButton(d, 10, 10, 100);
    cButton* b1 = AddButton(d, 10, 60, 101);
    cButton* b2 = AddButton(d, 10, 110, 102);
    b0->SetTabOrder(0);
    b1->SetTabOrder(1);
    b2->SetTabOrder(2);
    d->m_tabCount = 3;
    d->m_focus = b2;
    d->SetCommand(31, UI_EVENT_COMMAND, d);
    d->SetCommandEnter(32, UI_EVENT_COMMAND, d);
    PointerTo(600, 400);
    Pump();
    Tap(SDL_SCANCODE_TAB);
    EXPECT_EQ(d->m_focus, b0);
    EXPECT_EQ(d->m_selected, b0);
    EXPECT_EQ(b0->m_state, 1);
    EXPECT_EQ(Tones(), std::vector<int>{0}); // the sound of the new state: the host's sound 0
    // A disabled child is passed over.
    b1->m_style |= 1;
    b1->SetState(3);
    Tap(SDL_SCANCODE_TAB);
    EXPECT_EQ(d->m_focus, b2);
    b1->SetState(0);
    // Enter on the focused button posts its command only, on the release.
    Commands();
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Codes(Commands()), (std::vector<int>{102}));
    // Escape posts the dialog's Escape command.
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Codes(Commands()), (std::vector<int>{31}));
    // Tab with the pointer resting on another child does nothing.
    PointerTo(20, 70);
    Pump();
    ASSERT_EQ(d->m_selected, b1);
    Tap(SDL_SCANCODE_TAB);
    EXPECT_EQ(d->m_focus, b2);
    // With no Enter target the release goes unhandled.
    d->SetCommandEnter(32, UI_EVENT_COMMAND, nullptr);
    PointerTo(600, 400);
    Pump();
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_TRUE(Codes(Commands()).empty());
    EXPECT_EQ(d->DataSize(), 0);
}

// Without key commands of its own a dialog answers Enter with its "Ok" (else "Accept") button and
// Escape with its "Cancel", also right after typing in a line; a disabled or hidden button is
// not pressed, and the dialog's own commands come first.
TEST_F(Manager, EnterAndEscapePressTheDefaultButtons)
{
    struct
    {
        const char* name;
        const char* acceptCaption;
        int acceptState; // 3: disabled
        bool ownCommands;
        std::vector<int> enter, escape;
    } const cases[] = {
        {"ok", "Ok", 0, false, {41}, {42}},          {"accept", "Accept", 0, false, {41}, {42}},
        {"disabled ok", "Ok", 3, false, {}, {42}},   {"other caption", "Start", 0, false, {}, {42}},
        {"own commands", "Ok", 0, true, {32}, {31}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cCountedDialog* d = Open(0, 0, 640, 480);
        cButton* accept = AddButton(d, 10, 200, 41);
        accept->SetButton(c.acceptCaption, 0, 0.5f, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                          0xFFFFFFFF);
        cButton* cancel = AddButton(d, 100, 200, 42);
        cancel->SetButton("Cancel", 0, 0.5f, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
        if (c.acceptState == 3)
        {
            accept->m_style |= 1;
            accept->SetState(3);
        }
        if (c.ownCommands)
        {
            d->SetCommand(31, UI_EVENT_COMMAND, d);
            d->SetCommandEnter(32, UI_EVENT_COMMAND, d);
        }
        const char* kTraceName = "line";
        cInputLine* line = SNEW cInputLine(d);
        line->SetWnd(10, 10, 200, 30, 1);
        line->SetInputLine(1, 0.5f, 18, 8, 0xFFFFFFFF);
        line->SetStandard("", "");
        d->m_focus = d->m_selected = line;
        line->SetActive();
        PointerTo(600, 400);
        Pump();
        Commands();
        Tap(SDL_SCANCODE_A);
        Tap(SDL_SCANCODE_RETURN);
        EXPECT_STREQ(line->GetText(), "a");
        EXPECT_EQ(Codes(Commands()), c.enter);
        Tap(SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(Codes(Commands()), c.escape);
        // Hidden, the Cancel is no longer pressed.
        cancel->ShowWnd(0);
        Tap(SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(Codes(Commands()), c.ownCommands ? std::vector<int>{31} : std::vector<int>{});
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, d);
        Pump();
        ASSERT_EQ(m_host->GetOpenCount(), 0);
    }
}

TEST_F(Manager, ADestroyedActiveLineLeavesTypingFree)
{
    cCountedDialog* below = Open(0, 0, 640, 480);
    AddButton(below, 10, 400, 55);
    cCountedDialog* top = Open(100, 100, 300, 200);
    const char* kTraceName = "line";
    cInputLine* line = SNEW cInputLine(top);
    line->SetWnd(110, 110, 200, 30, 1);
    line->SetInputLine(1, 0.5f, 18, 8, 0xFFFFFFFF);
    line->SetStandard("", "Alpha");
    line->SetActive();
    ASSERT_EQ(g_textEntry, 1);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, top);
    Frame();
    EXPECT_EQ(g_textEntry, 0);
    Commands();
    Click(20, 410);
    EXPECT_EQ(Codes(Commands()), (std::vector<int>{8, 55, 9}));
}

TEST_F(Manager, DimmingUnderTheTopDialogAndTheDragIcon)
{
    m_host->m_dimming = 1;
    cCountedDialog* a = Open(0, 0, 100, 100);
    a->SetImage(0, m_host->GetTex(18), 1);
    m_host->DrawMenu();
    tDrawn d = Drawn();
    const int dark = m_host->m_darkTex.cell[0][0].shader;
    ASSERT_GE(dark, 0);
    for (const tQuad& q : d.quads)
        EXPECT_NE(q.shader, dark); // one dialog: no dimming
    cCountedDialog* b = Open(200, 0, 100, 100);
    b->SetImage(0, m_host->GetTex(19), 1);
    m_host->DrawMenu();
    d = Drawn();
    ASSERT_EQ(d.quads.size(), 19u);
    EXPECT_EQ(d.quads[9].shader, dark); // after a's nine cells, before b's
    EXPECT_FLOAT_EQ(d.quads[9].x1, 640.0f);
    EXPECT_FLOAT_EQ(d.quads[9].y1, 480.0f);
    EXPECT_FLOAT_EQ(d.quads[9].uR, 1.0f);
    EXPECT_EQ(d.quads[9].colour, 0xFFFFFFFFu);
    EXPECT_EQ(d.quads[10].shader, m_host->m_tables[19].cell[0][0].shader);

    // A drag in progress draws its icon at the pointer minus the grab offset; the release ends it
    // with the drop sound.
    g_dragDrop.active = 1;
    g_dragDrop.icon = m_host->m_tables[23].cell[0][0];
    g_dragDrop.grabX = 5;
    g_dragDrop.grabY = 7;
    g_dragDrop.iconWidth = 30;
    g_dragDrop.iconHeight = 20;
    PointerTo(300, 300);
    Frame();
    EXPECT_EQ(g_dragDrop.iconShown, 1);
    m_host->DrawMenu();
    d = Drawn();
    ASSERT_FALSE(d.quads.empty());
    const tQuad& icon = d.quads.back();
    EXPECT_FLOAT_EQ(icon.x0, 295.0f);
    EXPECT_FLOAT_EQ(icon.y0, 293.0f);
    EXPECT_FLOAT_EQ(icon.x1, 325.0f);
    EXPECT_FLOAT_EQ(icon.y1, 313.0f);
    Tones();
    Button(SDL_BUTTON_LEFT, true);
    Button(SDL_BUTTON_LEFT, false);
    Pump();
    EXPECT_EQ(g_dragDrop.active, 0);
    EXPECT_EQ(g_dragDrop.dropped, 1);
    EXPECT_EQ(g_dragDrop.kind, -1);
    EXPECT_EQ(Tones(), std::vector<int>{7});
}

TEST_F(Manager, NestedManagersKeepTheirOwnQueues)
{
    cQueue<tEvent>* outer = g_uiEvents;
    cList<cFont*>* fonts = g_uiFonts;
    {
        cMenuManager inner(nullptr);
        EXPECT_EQ(g_uiManagerCount, 2);
        EXPECT_NE(g_uiEvents, outer);
        EXPECT_EQ(g_uiFonts, fonts);
        cWnd::PostCommand(UI_EVENT_COMMAND, 1, nullptr);
    }
    EXPECT_EQ(g_uiEvents, outer);
    EXPECT_TRUE(outer->IsEmpty());
    EXPECT_EQ(g_uiManagerCount, 1);
}

TEST_F(Manager, ABoxOpenedOverADialogGoesFirstWithTheManager)
{
    // A question whose parent is the screen below it, both still open when the manager goes:
    // the question is unlinked from a screen that still exists (ASan sees any other order).
    cDialog* screen = new cDialog(m_host);
    screen->SetWnd(0, 0, 640, 480, 1);
    m_host->ExecuteDlg(screen);
    cDialog* box = new cDialog(screen);
    box->SetWnd(100, 100, 200, 100, 2);
    m_host->ExecuteDlg(box);
    Frame();
    ASSERT_EQ(m_host->GetOpenCount(), 2);
    delete m_host;
    m_host = nullptr;
    EXPECT_EQ(g_uiManagerCount, 0);
}
