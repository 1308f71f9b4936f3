/*
 * Runs a window that owns a list of child widgets: it filters an incoming event, passes on what is
 * left to the children, and acts itself on what they leave uncleared. HandleEvent tries its stages
 * in a fixed order: broadcasts, the yes and no commands, dragging, text entry, the children, then
 * Escape, Enter and Tab; once a stage takes the event, the later ones do nothing with it. The
 * selected child and the Tab focus are kept apart, and Tab does not move while some other child
 * than the focus is selected. Drawing, updating and the data calls walk the same child list.
 */
#include "ui/Dialog.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "ui/Button.h"
#include "ui/StaticText.h"

#include <cmath>
#include <cstdint>
#include <strings.h>

cDialog::cDialog(cWnd* parent)
    : cWnd(parent), m_focus(nullptr), m_tabCount(0), m_modal(0), m_stayOnTop(0), m_lastDragX(0),
      m_lastDragY(0), m_dragging(0), m_toolTipWnd(nullptr), m_escapeCode(UI_CMD_NONE),
      m_escapeType(UI_EVENT_COMMAND), m_escapeTarget(nullptr), m_enterCode(UI_CMD_NONE),
      m_enterType(UI_EVENT_COMMAND), m_enterTarget(nullptr)
{
    m_type = WND_DIALOG;
}

cDialog::~cDialog()
{
    GUARD("cDialog::~cDialog");
    // The qualified call names this class's version, the one a destructor would reach anyway,
    // since the derived part is already gone by now.
    cDialog::DestroyDlg();
    UNGUARD;
}

void cDialog::DestroyDlg()
{
    GUARD("cDialog::DestroyDlg");
    cWnd* c = m_firstChild;
    // The list is detached before its members die, so no deletion runs against a half-destroyed
    // list. The loop below still follows m_nextSibling, so the links between the children must
    // survive this call.
    DropChildren();
    m_focus = nullptr;
    while (c)
    {
        cWnd* next = c->m_nextSibling;
        // A tool tip appended by its SetStandard is deleted once, below.
        if (c != m_toolTipWnd)
            SDELETE(c);
        c = next;
    }
    // The tip is deleted here whether or not it was among the children; the member is cleared
    // first, so nothing can reach the dying window through it.
    if (m_toolTipWnd)
    {
        cToolTip* tip = m_toolTipWnd;
        m_toolTipWnd = nullptr;
        SDELETE(tip);
    }
    UNGUARD;
}

void cDialog::MoveTo(int x, int y)
{
    float gx, gy;
    GetGlobalPos(&gx, &gy);
    // m_x and m_y are relative to the parent, so the move is made as a difference of screen
    // positions: with m_x 10 shown at screen 110, MoveTo(150, ...) gives 10 + (150 - 110) = 50.
    SetPosition(m_x + (float(x) - gx), m_y + (float(y) - gy));
}

void cDialog::HandleEvent(tEvent* e)
{
    GUARD("cDialog::HandleEvent");
    // A hidden dialog still takes broadcasts, but state 3, tested next, stops those too.
    if (!m_visible && e->type != UI_EVENT_BROADCAST)
        return;
    if (m_state == 3)
        return;
    if (e->type == UI_EVENT_BROADCAST)
    {
        cWnd::HandleEvent(e);
        return;
    }
    if (e->type == UI_EVENT_COMMAND && e->command.code == UI_CMD_YES)
    {
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        PostCommand(UI_EVENT_COMMAND, UI_CMD_ANSWERED_YES, m_parent);
        ClearEvent(e);
        return;
    }
    if (e->type == UI_EVENT_COMMAND && e->command.code == UI_CMD_NO)
    {
        // The no answer closes the dialog without telling the parent, unlike yes above.
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        ClearEvent(e);
        return;
    }

    // Dragging by the free area.
    if ((m_modal != 0 || m_stayOnTop == 1) && !m_selected && e->type == UI_EVENT_PRESS &&
        (e->input.key == UI_KEY_MOUSE_LEFT || e->input.key == UI_KEY_MOUSE_RIGHT) && !m_dragging &&
        MouseInWnd(e->input.x, e->input.y))
    {
        // A press starts a drag when it hits none of the children; otherwise it goes on to the
        // routing below.
        bool onChild = false;
        for (cWnd* c = m_firstChild; c && !onChild; c = c->m_nextSibling)
            onChild = c->MouseInWnd(e->input.x, e->input.y) != 0;
        if (!onChild)
        {
            m_dragging = 1;
            m_lastDragX = e->input.x;
            m_lastDragY = e->input.y;
            ClearEvent(e);
            return;
        }
    }
    if (m_dragging)
    {
        if (e->type == UI_EVENT_MOVE)
        {
            // The step is measured from the last pointer position: last (100, 80), now (104, 77)
            // and a dialog at (50, 60) give MoveTo(54, 57). The last position is then renewed, or
            // the next move would count this step again.
            if (e->input.x != m_lastDragX || e->input.y != m_lastDragY)
            {
                float gx, gy;
                GetGlobalPos(&gx, &gy);
                MoveTo(int(gx + float(e->input.x - m_lastDragX)),
                       int(gy + float(e->input.y - m_lastDragY)));
                m_lastDragX = e->input.x;
                m_lastDragY = e->input.y;
            }
            // Cleared even when the pointer stood still, so the children see no moves during a
            // drag.
            ClearEvent(e);
            return;
        }
        // Either button ends the drag, whichever one began it.
        if (e->type == UI_EVENT_RELEASE &&
            (e->input.key == UI_KEY_MOUSE_LEFT || e->input.key == UI_KEY_MOUSE_RIGHT))
        {
            m_dragging = 0;
            m_lastDragX = m_lastDragY = 0;
            g_textEntry = 0;
            ClearEvent(e);
            return;
        }
    }

    // While text is being entered, events go to the selected child alone, and the Escape, Enter
    // and Tab handling further down is not reached.
    if (g_textEntry)
    {
        if (m_selected)
            m_selected->HandleEvent(e);
        return;
    }
    RouteToChildren(e);
    // A move that is still uncleared here was taken by no child, so the selection is dropped.
    if (e->type == UI_EVENT_MOVE)
    {
        if (m_selected)
            m_selected->UnSelectControls();
        m_selected = nullptr;
    }
    else if (e->type == UI_EVENT_RELEASE)
    {
        if (e->input.key == UI_KEY_ESCAPE && m_escapeTarget)
        {
            // The dialog's own command comes before the default button; a null target is what lets
            // the fallback run.
            PostCommand(m_escapeType, m_escapeCode, m_escapeTarget);
            ClearEvent(e);
        }
        else if (e->input.key == UI_KEY_ENTER && m_enterTarget)
        {
            PostCommand(m_enterType, m_enterCode, m_enterTarget);
            ClearEvent(e);
        }
        else if (e->input.key == UI_KEY_ENTER || e->input.key == UI_KEY_ESCAPE)
        {
            // A box without its own key command answers with the button a player expects.
            if (cWnd* b = DefaultButton(e->input.key == UI_KEY_ESCAPE))
            {
                // The button's stored command is posted directly; the button itself gets no event
                // and does not change state.
                PostCommand(b->m_commandType, b->m_command, b->m_commandTarget);
                ClearEvent(e);
            }
        }
        else if (e->input.key == UI_KEY_TAB && m_tabCount > 0)
            MoveFocus(e);
    }
    UNGUARD;
}

// Most of a frame's pointer events are away from most widgets, and the quiet ones do nothing
// with them: their hit test is made here, against this dialog's ancestors gathered once, in the
// order MouseInWnd adds them, so that the answer is the same to the last bit.
void cDialog::RouteToChildren(tEvent* e)
{
    // Holds this dialog first, then its ancestors outwards. With more than 32 levels the shortcut
    // is given up and the children do their own hit tests.
    const cWnd* chain[32];
    int depth = 0;
    bool shortChain = true;
    for (const cWnd* p = this; p; p = p->m_parent)
    {
        if (depth == 32)
        {
            shortChain = false;
            break;
        }
        chain[depth++] = p;
    }
    // Stops as soon as a child clears the event. The next link is read after the handler returns,
    // so a child must not delete itself inside HandleEvent.
    for (cWnd* c = m_firstChild; c && e->type != UI_EVENT_NONE; c = c->m_nextSibling)
    {
        // The selected child is left out of the shortcut, so it still hears of a pointer that has
        // moved off it.
        if (shortChain && c->m_quietAway && c->m_parent == this && e->type != UI_EVENT_BROADCAST &&
            m_selected != c)
        {
            // Depends on the pointer event types being numbered in one run from UI_EVENT_MOVE to
            // UI_EVENT_RELEASE.
            if (!c->m_visible || c->m_state == 3 || e->type < UI_EVENT_MOVE ||
                e->type > UI_EVENT_RELEASE)
                continue;
            // Float addition depends on its order, so the sums start at the child and go outwards.
            float gx = c->m_x, gy = c->m_y;
            for (int i = 0; i < depth; ++i)
            {
                gx += chain[i]->m_x;
                gy += chain[i]->m_y;
            }
            const float px = float(e->input.x), py = float(e->input.y);
            // The box is half open: x 10 with width 5 takes 10 to 14 and not 15, so touching
            // neighbours do not both claim a point.
            if (!(gx <= px && px < gx + c->m_width && gy <= py && py < gy + c->m_height))
                continue;
        }
        c->HandleEvent(e);
    }
}

cWnd* cDialog::DefaultButton(bool cancel) const
{
    static const char* const kAccept[] = {"Ok", "Accept"};
    static const char* const kCancel[] = {"Cancel"};
    const char* const* names = cancel ? kCancel : kAccept;
    const int count = cancel ? 1 : 2;
    // Names are the outer loop, so an "Ok" button wins over "Accept" wherever the two stand among
    // the children. Case is ignored.
    for (int n = 0; n < count; ++n)
        for (cWnd* c = m_firstChild; c; c = c->m_nextSibling)
        {
            // The type test must come before the cast to cButton below. A button without a target
            // has nowhere to send its command and is passed over.
            if (c->m_type != WND_BUTTON || !c->m_visible || c->m_state == 3 || !c->m_commandTarget)
                continue;
            const char* caption = static_cast<const cButton*>(c)->m_caption;
            if (caption && strcasecmp(caption, names[n]) == 0)
                return c;
        }
    return nullptr;
}

void cDialog::MoveFocus(tEvent* e)
{
    GUARD("cDialog::MoveFocus");
    // Without a usable focus the search starts at -1, so that 0 is tried first.
    int number = m_focus && m_focus->m_state != 3 ? m_focus->m_tabOrder : -1;
    int wraps = 0;
    cWnd* found = nullptr;
    for (;;)
    {
        ++number;
        // The second wrap ends the search, after each number has been tried at least once: with
        // m_tabCount 3 and focus 1 the order is 2, 0, 1, 2, then stop.
        if (number > m_tabCount - 1)
        {
            number = 0;
            if (++wraps == 2)
                break;
        }
        cWnd* child = m_firstChild;
        while (child && child->m_tabOrder != number)
            child = child->m_nextSibling;
        if (!child || child->m_state == 3)
            continue;
        // The pointer rests on a window that is not the focus: Tab does nothing.
        if (m_selected && m_selected != m_focus)
            continue;
        if (m_selected)
            m_selected->UnSelectControls();
        m_selected = child;
        child->SetState(1);
        // Read after SetState, so the sound belongs to the new state; the mask keeps the index
        // within 0 to 3.
        UiPlaySound(child->m_sounds[child->m_state & 3]);
        ClearEvent(e);
        found = child;
        break;
    }
    if (found)
        m_focus = found;
    UNGUARD;
}

void cDialog::Draw()
{
    GUARD("cDialog::Draw");
    if (!m_visible)
        return;
    cWnd::Draw();
    // An open list reaches over its neighbours, so that box is held back until the other children
    // are drawn. The tool tip comes last, on top of everything here.
    cWnd* openCombo = nullptr;
    for (cWnd* c = m_firstChild; c; c = c->m_nextSibling)
    {
        if (c == m_toolTipWnd)
            continue;
        if (c->m_type == WND_COMBOBOX)
        {
            const cComboState* combo = dynamic_cast<const cComboState*>(c);
            if (combo && combo->m_listOpen)
            {
                openCombo = c;
                continue;
            }
        }
        c->Draw();
    }
    if (openCombo)
        openCombo->Draw();
    if (m_toolTipWnd)
        m_toolTipWnd->Draw();
    UNGUARD;
}

void cDialog::Update()
{
    // There is no visibility test, so the children of a hidden dialog go on updating.
    GUARD("cDialog::Update");
    for (cWnd* c = m_firstChild; c; c = c->m_nextSibling)
        c->Update();
    UNGUARD;
}

void cDialog::GetData(void* buffer)
{
    GUARD("cDialog::GetData");
    // Values are packed without padding: children of sizes 4, 0 and 32 write at offsets 0, 4 and
    // 4. The buffer must hold DataSize() bytes.
    uint8_t* at = static_cast<uint8_t*>(buffer);
    for (cWnd* c = m_firstChild; c; c = c->m_nextSibling)
    {
        c->GetData(at);
        at += c->DataSize();
    }
    UNGUARD;
}

void cDialog::SetData(const void* buffer)
{
    GUARD("cDialog::SetData");
    // Must walk the children exactly as GetData does; adding or removing a child in between shifts
    // the offsets of those after it.
    const uint8_t* at = static_cast<const uint8_t*>(buffer);
    for (cWnd* c = m_firstChild; c; c = c->m_nextSibling)
    {
        c->SetData(at);
        at += c->DataSize();
    }
    UNGUARD;
}

int cDialog::DataSize()
{
    int size = 0;
    for (cWnd* c = m_firstChild; c; c = c->m_nextSibling)
        size += c->DataSize();
    return size;
}

void cDialog::AddStripes(cWnd* parent, float x, float y, float width, float height)
{
    GUARD("cDialog::AddStripes");
    const tTexStruct* stripes = GetTex(0);
    // The spacing is in pixels whatever the scale: with scale 1.5, y 10 and height 10, r runs over
    // 15, 18, 21, 24 and 27, and stops before 30.
    for (float r = std::ceil(g_uiScaleY * y); std::ceil(g_uiScaleY * (y + height)) > r; r += 3.0f)
    {
        cImage* line = SNEW cImage(parent);
        line->SetWnd(x, 0.0f, width, 0.0f, -1);
        // Row and height are set directly in pixels, bypassing the menu units, so a line stays one
        // pixel thick.
        line->SetPosition(line->m_x, r);
        line->SetSize(line->m_width, 1.0f);
        line->SetStandard("", 0);
        line->SetImage(0, stripes, 0);
    }
    UNGUARD;
}

void cDialog::SetWndColor(uint32_t colour)
{
    cWnd::SetWndColor(colour, colour, colour, colour);
}

void cDialog::SetStandard(int look)
{
    GUARD("cDialog::SetStandard");
    // Any other look, or a missing table, leaves the dialog's image as it is.
    if (look == 0 || look == 1)
    {
        const tTexStruct* table = GetTex(look == 0 ? 18 : 19);
        if (table)
            SetImage(0, table, 1);
    }
    SetDlgParent(m_parent);
    if (m_parent)
        m_parent->AddChild(this);
    UNGUARD;
}

void cDialog::SetCommand(int code, int eventType, cWnd* target)
{
    // Replaces the earlier command; a null target hands Escape back to the "Cancel" button.
    m_escapeCode = code;
    m_escapeType = eventType;
    m_escapeTarget = target;
}

void cDialog::SetCommandEnter(int code, int eventType, cWnd* target)
{
    // As with Escape, a null target brings back the "Ok" or "Accept" button.
    m_enterCode = code;
    m_enterType = eventType;
    m_enterTarget = target;
}
