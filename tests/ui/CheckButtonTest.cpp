// Check boxes and radio buttons with real input: toggling and its sounds and commands, the held
// flag, Enter without a press, the checked look and the on/off label on the recording renderer,
// the caption position, the group's check moving with its three commands, radio buttons outside
// a group, drag and drop between slots with the record checked field by field, random clicks
// and keys on a radio group against a model of the active member, the highlight and the commands,
// and random drags between slots against a model of the items, the record and the commands.
#include "ui/CheckButton.h"

#include "ControlsSupport.h"
#include "render/Font.h"
#include "ui/Group.h"

#include <algorithm>
#include <random>
#include <string>

using namespace uitest;

namespace
{
class CheckButtons : public ControlsFixture
{
protected:
    cCheckButton* AddCheck(cWnd* parent, float x, float y, int command)
    {
        const char* kTraceName = "CheckButtons::AddCheck";
        cCheckButton* c = SNEW cCheckButton(parent);
        c->SetWnd(x, y, 24, 24, command);
        c->SetStandard("tip");
        c->SetButton("Alpha", 1, 0.5f, 0, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004);
        c->SetCommand(command, UI_EVENT_COMMAND, m_host);
        return c;
    }
    cRadioButton* AddRadio(cGroup* g, float x, float y, int command)
    {
        const char* kTraceName = "CheckButtons::AddRadio";
        cRadioButton* r = SNEW cRadioButton(g);
        r->SetWnd(x, y, 60, 24, command);
        r->SetStandard("radio");
        r->SetSound(2, m_host->GetSound(12));
        r->SetCommand(command, UI_EVENT_COMMAND, m_host);
        return r;
    }
    cGroup* AddGroup(cDialog* d, float x, float y, float w, float h, int command)
    {
        const char* kTraceName = "CheckButtons::AddGroup";
        cGroup* g = SNEW cGroup(d);
        g->SetWnd(x, y, w, h, command);
        g->SetStandard();
        g->SetCommand(command, UI_EVENT_COMMAND, m_host);
        return g;
    }
    std::vector<int> Codes()
    {
        std::vector<int> out;
        for (const auto& c : Posted())
            out.push_back(c.first);
        return out;
    }
};
} // namespace

TEST_F(CheckButtons, AClickTogglesWithTheSoundOnlyWhenChecking)
{
    cDialog* d = OpenDialog();
    cCheckButton* c = AddCheck(d, 100, 100, 40);
    EXPECT_EQ(c->m_owner, d);
    EXPECT_EQ(c->m_style, 3);
    EXPECT_EQ(c->m_nineSlice, 0);
    EXPECT_EQ(c->m_sounds[2], m_host->GetSound(12));
    EXPECT_EQ(c->GetCheck(), 0);
    Tones();
    Click(110, 110);
    EXPECT_EQ(c->GetCheck(), 1);
    EXPECT_EQ(Codes(), std::vector<int>{40});
    EXPECT_EQ(Tones(), std::vector<int>{12});
    Click(110, 110);
    EXPECT_EQ(c->GetCheck(), 0);
    EXPECT_EQ(Codes(), std::vector<int>{40});
    EXPECT_EQ(Tones(), std::vector<int>());
    // The right button is swallowed and changes nothing.
    Click(110, 110, SDL_BUTTON_RIGHT);
    EXPECT_EQ(c->GetCheck(), 0);
    EXPECT_EQ(Codes(), std::vector<int>());
}

TEST_F(CheckButtons, ReleasingOutsideKeepsTheFlagAndTheHeldFlagUntilTheSelectionMoves)
{
    cDialog* d = OpenDialog();
    cCheckButton* c = AddCheck(d, 100, 100, 40);
    cCheckButton* other = AddCheck(d, 300, 100, 41);
    Send(c, InputEvent(UI_EVENT_MOVE, 110, 110, 0));
    EXPECT_EQ(Send(c, InputEvent(UI_EVENT_PRESS, 110, 110, UI_KEY_MOUSE_LEFT)).type, UI_EVENT_NONE);
    EXPECT_EQ(c->m_held, 1);
    Send(c, InputEvent(UI_EVENT_MOVE, 200, 200, 0));
    EXPECT_NE(Send(c, InputEvent(UI_EVENT_RELEASE, 200, 200, UI_KEY_MOUSE_LEFT)).type,
              UI_EVENT_NONE);
    EXPECT_EQ(c->GetCheck(), 0);
    EXPECT_EQ(c->m_held, 1);
    Deliver();
    EXPECT_EQ(Codes(), std::vector<int>());
    // The selection moves on: the held flag goes.
    PointerTo(310, 110);
    Pump();
    EXPECT_EQ(d->m_selected, other);
    EXPECT_EQ(c->m_held, 0);
}

TEST_F(CheckButtons, EnterReleasedTogglesWithoutAPressAndSetCheckAlwaysPosts)
{
    cDialog* d = OpenDialog();
    cCheckButton* c = AddCheck(d, 100, 100, 40);
    d->m_selected = c;
    tEvent e = Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_ENTER));
    EXPECT_EQ(e.type, UI_EVENT_NONE);
    EXPECT_EQ(c->GetCheck(), 1);
    // No press was seen, so nothing was held: silent.
    Deliver();
    EXPECT_EQ(Codes(), std::vector<int>{40});
    EXPECT_EQ(Tones(), std::vector<int>());
    // An Enter press, then its release: held, so heard.
    Send(d, InputEvent(UI_EVENT_PRESS, 0, 0, UI_KEY_ENTER));
    Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_ENTER));
    EXPECT_EQ(c->GetCheck(), 0);
    c->SetCheck(1);
    c->SetCheck(1);
    Deliver();
    EXPECT_EQ(Codes(), (std::vector<int>{40, 40, 40}));
    // Disabled: nothing at all.
    c->m_state = 3;
    c->SetCheck(0);
    Deliver();
    EXPECT_EQ(c->GetCheck(), 1);
    EXPECT_EQ(Codes(), std::vector<int>());
    // The argument is stored as passed; the data is 0 or 1.
    c->m_state = 0;
    c->SetCheck(7);
    EXPECT_EQ(c->GetCheck(), 7);
    int v = 5;
    c->SetData(&v);
    EXPECT_EQ(c->GetCheck(), 1);
    v = 9;
    c->GetData(&v);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(c->DataSize(), 4);
}

TEST_F(CheckButtons, TheLookAndTheLabel)
{
    cDialog* d = OpenDialog();
    cCheckButton* c = AddCheck(d, 100, 100, 40);
    c->cWnd::SetWndColor(0xFF000010, 0xFF000011, 0xFF000012, 0xFF000013);
    // Caption 5 pixels right of the box, centred; y is ignored when x is -1.
    c->SetTextPos(-1, 12, -1);
    cFont* font = m_host->GetFont(1);
    const float lineHeight = font->m_fCellHeight * 0.5f;
    EXPECT_FLOAT_EQ(c->m_textX, 29.0f);
    EXPECT_FLOAT_EQ(c->m_textY, (24.0f - lineHeight) * 0.5f);
    c->SetTextPos(40, -1, 70);
    EXPECT_FLOAT_EQ(c->m_textX, 40.0f);
    EXPECT_FLOAT_EQ(c->m_textY, (24.0f - lineHeight) * 0.5f);
    EXPECT_FLOAT_EQ(c->m_onOffX, 70.0f);

    Drawn();
    c->Draw();
    tDrawn drawn = Drawn();
    // The box as state 0 (one image), "Alpha" and "off".
    ASSERT_EQ(drawn.quads.size(), 1u + 5u + 3u);
    EXPECT_EQ(drawn.quads[0].shader, m_host->m_tables[11].cell[0][0].shader);
    EXPECT_EQ(drawn.quads[0].colour, 0xFF000010u);
    EXPECT_FLOAT_EQ(drawn.quads[0].x0, 100.0f);
    EXPECT_FLOAT_EQ(drawn.quads[0].x1, 124.0f);
    EXPECT_EQ(drawn.quads[1].colour, 0xFF000001u);
    c->SetCheck(1);
    c->m_state = 1; // highlighted: no look of its own, the caption colour follows the real state
    c->Draw();
    drawn = Drawn();
    ASSERT_EQ(drawn.quads.size(), 1u + 5u + 2u); // "on"
    EXPECT_EQ(drawn.quads[0].shader, m_host->m_tables[11].cell[2][0].shader);
    EXPECT_EQ(drawn.quads[0].colour, 0xFF000012u);
    EXPECT_EQ(drawn.quads[1].colour, 0xFF000002u);
    // Label position: on/off x from the window's left edge, not scaled.
    EXPECT_NEAR(drawn.quads[6].x0, 100.0f + 70.0f, 3.0f);
    // Without an on/off x there is no label.
    c->SetTextPos(40, -1, -1);
    c->Draw();
    EXPECT_EQ(Drawn().quads.size(), 1u + 5u);
}

TEST_F(CheckButtons, AClickInAGroupPostsOldNewThenTheGroup)
{
    cDialog* d = OpenDialog();
    cGroup* g = AddGroup(d, 50, 50, 300, 40, 60);
    cRadioButton* a = AddRadio(g, 0, 0, 61);
    cRadioButton* b = AddRadio(g, 100, 0, 62);
    g->SetActive(a);
    a->SetCheck(1);
    Deliver();
    Posted();
    Tones();
    Click(160, 60);
    EXPECT_EQ(g->GetActive(), b);
    EXPECT_EQ(a->GetCheck(), 0);
    EXPECT_EQ(b->GetCheck(), 1);
    EXPECT_EQ(Codes(), (std::vector<int>{61, 62, 60}));
    EXPECT_EQ(Tones(), std::vector<int>{12}); // the click's own copy; the check itself is silent
    // The active member clicked again: unchecked and checked, its command twice, no group's.
    Click(160, 60);
    EXPECT_EQ(b->GetCheck(), 1);
    EXPECT_EQ(Codes(), (std::vector<int>{62, 62}));
    Tones();
    // Enter on the selected member: the check moves and is heard (held after the press).
    d->m_selected = g;
    g->m_selected = a;
    Send(d, InputEvent(UI_EVENT_PRESS, 0, 0, UI_KEY_ENTER));
    Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_ENTER));
    Deliver();
    EXPECT_EQ(g->GetActive(), a);
    EXPECT_EQ(Codes(), (std::vector<int>{62, 61, 60}));
    EXPECT_EQ(Tones(), std::vector<int>{12});
}

TEST_F(CheckButtons, RadioButtonsWithoutAGroupOrWithoutAnActiveMember)
{
    cDialog* d = OpenDialog();
    const char* kTraceName = "radios";
    // Its parent is a plain window: a click checks the button itself.
    cWnd* plain = SNEW cWnd(d);
    plain->SetWnd(0, 0, 200, 200, -1);
    d->AddChild(plain);
    cRadioButton* alone = SNEW cRadioButton(plain);
    alone->SetWnd(10, 10, 50, 20, 70);
    alone->SetStandard("");
    alone->SetCommand(70, UI_EVENT_COMMAND, m_host);
    Click(20, 20);
    EXPECT_EQ(alone->GetCheck(), 1);
    EXPECT_EQ(Codes(), std::vector<int>{70});
    // A group with no active member: the clicked one becomes active, nothing is unchecked.
    cGroup* g = AddGroup(d, 300, 0, 200, 40, 80);
    cRadioButton* r = AddRadio(g, 0, 0, 81);
    Click(310, 10);
    EXPECT_EQ(g->GetActive(), r);
    EXPECT_EQ(r->GetCheck(), 1);
    EXPECT_EQ(Codes(), (std::vector<int>{81, 80}));
    d->RemoveChild(plain);
    SDELETE(alone);
    SDELETE(plain);
}

TEST_F(CheckButtons, TheRadioLookAndItsCaption)
{
    cDialog* d = OpenDialog();
    cGroup* g = AddGroup(d, 0, 0, 640, 100, 1);
    cRadioButton* r = AddRadio(g, 100, 20, 2);
    r->cWnd::SetWndColor(0xFF000010, 0xFF000011, 0xFF000012, 0xFF000013);
    r->SetButton("Bravo", 1, 0.5f, 2, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004);
    cFont* font = m_host->GetFont(1);
    font->m_fScaleX = font->m_fScaleY = 0.5f;
    const float w = float(int(font->GetTextWidth("Bravo")));
    EXPECT_FLOAT_EQ(r->m_textX, 60.0f - 2.0f - w);
    EXPECT_FLOAT_EQ(r->m_textY, (24.0f - font->m_fCellHeight * 0.5f) * 0.5f + 1.0f);
    r->SetButton("Bravo", 1, 0.5f, 1, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004);
    EXPECT_FLOAT_EQ(r->m_textX, (60.0f - w) * 0.5f + 1.0f);
    r->SetButton("Bravo", 1, 0.5f, 7, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004);
    EXPECT_FLOAT_EQ(r->m_textX, (60.0f - w) * 0.5f + 1.0f); // other alignments keep it
    Drawn();
    struct
    {
        int state, checked, look;
    } cases[] = {{0, 0, 0}, {0, 1, 2}, {1, 0, 1}, {1, 1, 1}, {2, 1, 2}};
    for (const auto& k : cases)
    {
        r->m_state = k.state;
        r->m_checked = k.checked;
        EXPECT_EQ(r->LookState(), k.look);
        r->Draw();
        const tDrawn drawn = Drawn();
        ASSERT_FALSE(drawn.quads.empty());
        EXPECT_EQ(drawn.quads[0].shader, m_host->m_tables[12].cell[k.look][0].shader);
        EXPECT_EQ(drawn.quads.back().colour, 0xFF000001u + uint32_t(k.look));
    }
}

TEST_F(CheckButtons, DragAndDropBetweenSlots)
{
    cDialog* d = OpenDialog();
    cGroup* g = AddGroup(d, 0, 0, 640, 200, 90);
    cRadioButton* source = AddRadio(g, 10, 10, 91);
    cRadioButton* full = AddRadio(g, 110, 10, 92);
    cRadioButton* wrong = AddRadio(g, 210, 10, 93);
    cRadioButton* copier = AddRadio(g, 310, 10, 94);
    for (cRadioButton* r : {source, full, wrong, copier})
        r->SetSound(1, m_host->GetSound(3));
    tTexStruct iconA = EmptyTexStruct(), iconB = EmptyTexStruct();
    iconA.cell[0][0] = m_host->m_tables[13].cell[0][0];
    iconB.cell[0][0] = m_host->m_tables[13].cell[1][0];
    source->SetImage(6, &iconA, 1);
    source->SetDragDrop(3, 11, 501, 0, 30, 20);
    source->SetImage(6, m_host->GetTex(12), 1);
    source->m_carried = 1;
    full->SetImage(6, &iconB, 1);
    full->SetDragDrop(3, 11, 502, 0, 25, 25);
    full->SetImage(6, m_host->GetTex(12), 1);
    full->m_carried = 1;
    wrong->SetDragDrop(2, 12, -1);
    copier->SetImage(6, &iconB, 1);
    copier->SetDragDrop(1, 11, 777, 0, 10, 10);
    Deliver();
    Posted();
    Tones();

    // Dragging the item out: the record takes it, the slot is emptied, sound 1, command 16.
    PointerTo(20, 20);
    Frame();
    Tones(); // the hover's own sound
    Button(SDL_BUTTON_LEFT, true);
    Pump();
    EXPECT_EQ(g_dragDrop.active, 1);
    EXPECT_EQ(g_dragDrop.iconShown, 1);
    EXPECT_EQ(g_dragDrop.dropped, 0);
    EXPECT_EQ(g_dragDrop.kind, 11);
    EXPECT_EQ(g_dragDrop.value, 501);
    EXPECT_EQ(g_dragDrop.icon.shader, iconA.cell[0][0].shader);
    EXPECT_FLOAT_EQ(g_dragDrop.iconWidth, 30.0f);
    EXPECT_FLOAT_EQ(g_dragDrop.grabX, 10.0f);
    EXPECT_EQ(source->m_carried, 0);
    EXPECT_EQ(source->m_dragValue, -1);
    EXPECT_EQ(Tones(), std::vector<int>{3});
    EXPECT_EQ(Codes(), (std::vector<int>{16, 90}));

    // On a slot of another kind: nothing changes there; the manager ends the drag.
    PointerTo(220, 20);
    Pump();
    Button(SDL_BUTTON_LEFT, false);
    Pump();
    EXPECT_EQ(wrong->m_carried, 0);
    EXPECT_EQ(g_dragDrop.active, 0);
    EXPECT_EQ(g_dragDrop.kind, -1);
    Posted();

    // A copier hands out copies as often as asked; a drop replaces what the slot carried.
    for (int round = 0; round < 2; ++round)
    {
        s_now += 300;
        PointerTo(320, 20);
        Pump();
        Button(SDL_BUTTON_LEFT, true);
        Pump();
        EXPECT_EQ(g_dragDrop.value, 777);
        EXPECT_EQ(copier->m_dragValue, 777);
        EXPECT_EQ(copier->m_carried, 0); // a mode-1 source keeps what it has
        PointerTo(120, 20);
        Pump();
        Button(SDL_BUTTON_LEFT, false);
        Pump();
        EXPECT_EQ(full->m_carried, 1);
        EXPECT_EQ(full->m_dragValue, 777);
        EXPECT_EQ(full->m_dragTex.cell[0][0].shader, iconB.cell[0][0].shader);
        EXPECT_FLOAT_EQ(full->m_dragWidth, 10.0f);
        EXPECT_EQ(g_dragDrop.active, 0);
        EXPECT_EQ(g_dragDrop.iconShown, 0);
        EXPECT_EQ(g_dragDrop.dropped, 1);
        EXPECT_EQ(g_dragDrop.kind, -1);
        EXPECT_EQ(g_dragDrop.value, -1);
        // 15 to the group, which posts its own command.
        const std::vector<int> codes = Codes();
        ASSERT_GE(codes.size(), 2u);
        EXPECT_EQ(codes[codes.size() - 2], 15);
        EXPECT_EQ(codes.back(), 90);
        full->m_dragValue = 0;
    }
    // The carried icon is drawn two pixels in, at its own size, over the slot.
    Drawn();
    full->Draw();
    const tDrawn drawn = Drawn();
    bool icon = false;
    for (const tQuad& q : drawn.quads)
        icon |= q.shader == iconB.cell[0][0].shader && q.x0 == 112.0f && q.x1 == 122.0f;
    EXPECT_TRUE(icon);
}

TEST_F(CheckButtons, RandomClicksAndKeysOnARadioGroupMatchAModel)
{
    // A model of a horizontal group of four radio buttons under real input: the active member,
    // the highlighted one, whether the group has the dialog's focus, and the commands in order.
    cDialog* d = OpenDialog();
    cGroup* g = AddGroup(d, 50, 50, 400, 40, 60);
    g->SetHorizontal(1);
    cRadioButton* r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = AddRadio(g, float(i) * 100, 0, 61 + i);
    Deliver();
    Posted();
    int active = -1, highlight = -1, entered = 0;
    bool focused = false;
    std::mt19937 rng(2024);
    // A key pressed and released in frames of their own, so that the same key twice is two.
    auto tap = [&](SDL_Scancode key)
    {
        Key(key, true);
        Pump();
        Key(key, false);
        Pump();
    };
    for (int step = 0; step < 300; ++step)
    {
        std::vector<int> want;
        // Checking member i: the old member's command, the new one's, then the group's; the
        // active member again: its command twice and no group's.
        auto check = [&](int i)
        {
            if (i == active)
                want = {61 + i, 61 + i};
            else
            {
                if (active >= 0)
                    want.push_back(61 + active);
                want.push_back(61 + i);
                want.push_back(60);
            }
            active = i;
        };
        const int action = int(rng() % 8);
        std::string what;
        if (action < 4)
        {
            what = "click " + std::to_string(action);
            Click(80 + action * 100, 60);
            check(action);
            // Then into the gap after the member, still over the group, which lets go of its
            // highlight (a pointer resting on a member would take it back at every move).
            PointerTo(130 + action * 100, 60);
            Pump();
            highlight = -1;
            focused = true;
        }
        else if (action == 4)
        {
            what = "click outside";
            Click(600, 400);
            // The dialog lets go of the group, whose state 0 highlights its first member.
            if (focused)
                highlight = 0;
            focused = false;
        }
        else if (action == 5 || action == 6)
        {
            const bool next = action == 5;
            what = next ? "right" : "left";
            tap(next ? SDL_SCANCODE_RIGHT : SDL_SCANCODE_LEFT);
            if (focused)
                highlight =
                    highlight < 0 ? (next ? 0 : 3) : std::clamp(highlight + (next ? 1 : -1), 0, 3);
        }
        else
        {
            what = "enter";
            tap(SDL_SCANCODE_RETURN);
            if (focused && highlight >= 0)
            {
                check(highlight);
                ++entered;
            }
        }
        Deliver();
        ASSERT_EQ(Codes(), want) << "step " << step << ": " << what;
        ASSERT_EQ(g->GetActive(), active >= 0 ? r[active] : nullptr) << step << ": " << what;
        ASSERT_EQ(g->m_selected, highlight >= 0 ? r[highlight] : nullptr) << step << ": " << what;
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(r[i]->GetCheck(), i == active ? 1 : 0) << step << ": " << what;
    }
    // The keys checked members as well as the clicks did.
    EXPECT_GT(entered, 8);
}

// Random drags between the slots of a group (a copier, movers full and empty, targets, two
// kinds) under real input against a model of the slots' items, the drag-and-drop record while
// the button is down and after it comes up, and the commands in order: 16 and the group's on
// taking an item out, 15 and the group's on a drop.
TEST_F(CheckButtons, RandomDragsBetweenSlotsFollowTheModel)
{
    cDialog* d = OpenDialog();
    cGroup* g = AddGroup(d, 0, 0, 640, 200, 90);
    struct tItem
    {
        int carried, value, shader;
        float width, height;
    };
    struct tSlot
    {
        int mode, kind;
        tItem item;
    };
    const int iconA = m_host->m_tables[13].cell[0][0].shader;
    const int iconB = m_host->m_tables[13].cell[1][0].shader;
    const int iconC = m_host->m_tables[13].cell[2][0].shader;
    tSlot model[6] = {
        {1, 11, {0, 700, iconA, 10, 12}}, {3, 11, {1, 501, iconB, 30, 20}},
        {3, 11, {0, -1, -1, 0, 0}},       {2, 11, {0, -1, -1, 0, 0}},
        {3, 12, {1, 900, iconC, 25, 25}}, {2, 12, {0, -1, -1, 0, 0}},
    };
    cRadioButton* slot[6];
    for (int i = 0; i < 6; ++i)
    {
        slot[i] = AddRadio(g, 10.0f + 100.0f * float(i), 10, 91 + i);
        const tItem& item = model[i].item;
        tTexStruct icon = EmptyTexStruct();
        icon.cell[0][0] = tImageCell{item.shader, 64, 16, 16};
        slot[i]->SetImage(6, &icon, 1);
        slot[i]->SetDragDrop(model[i].mode, model[i].kind, item.value, 0, item.width, item.height);
        slot[i]->SetImage(6, m_host->GetTex(12), 1);
        slot[i]->m_carried = item.carried;
    }
    Deliver();
    Posted();
    tItem dragged = {};
    bool dragging = false;
    int dropped = g_dragDrop.dropped;
    std::mt19937 rng(1140);
    for (int step = 0; step < 200; ++step)
    {
        const int s = int(rng() % 6);
        const int t = (s + 1 + int(rng() % 5)) % 6;
        const std::string what = std::to_string(s) + " to " + std::to_string(t);
        // The button goes down on the source.
        std::vector<int> want;
        tSlot& from = model[s];
        if (from.mode == 1 || (from.mode == 3 && from.item.carried))
        {
            dragging = true;
            dragged = from.item;
            dropped = 0;
            if (from.mode == 3)
            {
                from.item = tItem{0, -1, from.item.shader, from.item.width, from.item.height};
                want = {16, 90};
            }
        }
        s_now += 300;
        PointerTo(30 + 100 * s, 20);
        Pump();
        Button(SDL_BUTTON_LEFT, true);
        Pump();
        Deliver();
        ASSERT_EQ(Codes(), want) << step << ": " << what;
        ASSERT_EQ(g_dragDrop.active, dragging ? 1 : 0) << step << ": " << what;
        if (dragging)
        {
            ASSERT_EQ(g_dragDrop.kind, from.kind) << step << ": " << what;
            ASSERT_EQ(g_dragDrop.value, dragged.value) << step << ": " << what;
            ASSERT_EQ(g_dragDrop.icon.shader, dragged.shader) << step << ": " << what;
            ASSERT_FLOAT_EQ(g_dragDrop.iconWidth, dragged.width) << step << ": " << what;
            ASSERT_FLOAT_EQ(g_dragDrop.iconHeight, dragged.height) << step << ": " << what;
            ASSERT_FLOAT_EQ(g_dragDrop.grabX, 20.0f) << step << ": " << what;
        }
        else
            ASSERT_EQ(g_dragDrop.kind, -1) << step << ": " << what;
        // Over the target, then up.
        PointerTo(30 + 100 * t, 20);
        Pump();
        ASSERT_EQ(g_dragDrop.iconShown, dragging ? 1 : 0) << step << ": " << what;
        want.clear();
        tSlot& to = model[t];
        if (dragging && (to.mode == 2 || to.mode == 3) && to.kind == from.kind)
        {
            to.item = dragged;
            to.item.carried = 1;
            want = {15, 90};
        }
        if (dragging)
            dropped = 1;
        dragging = false;
        Button(SDL_BUTTON_LEFT, false);
        Pump();
        Deliver();
        ASSERT_EQ(Codes(), want) << step << ": " << what;
        ASSERT_EQ(g_dragDrop.active, 0) << step << ": " << what;
        ASSERT_EQ(g_dragDrop.iconShown, 0) << step << ": " << what;
        ASSERT_EQ(g_dragDrop.kind, -1) << step << ": " << what;
        ASSERT_EQ(g_dragDrop.value, -1) << step << ": " << what;
        ASSERT_EQ(g_dragDrop.dropped, dropped) << step << ": " << what;
        for (int i = 0; i < 6; ++i)
        {
            const tItem& m = model[i].item;
            ASSERT_EQ(slot[i]->m_carried, m.carried) << step << ": " << what << ", slot " << i;
            ASSERT_EQ(slot[i]->m_dragValue, m.value) << step << ": " << what << ", slot " << i;
            if (m.carried || model[i].mode == 1)
            {
                ASSERT_EQ(slot[i]->m_dragTex.cell[0][0].shader, m.shader) << step << ": " << i;
                ASSERT_FLOAT_EQ(slot[i]->m_dragWidth, m.width) << step << ": " << i;
                ASSERT_FLOAT_EQ(slot[i]->m_dragHeight, m.height) << step << ": " << i;
            }
            // No drag moves the group's check.
            ASSERT_EQ(slot[i]->GetCheck(), 0) << step << ": " << i;
        }
    }
}
