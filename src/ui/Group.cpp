/*
 * Keeps one child of a container as the active choice and one as the highlight, the two moving
 * independently. HandleEvent lets the base class handle the event first, then treats what is left:
 * pointer moves, arrow keys and Enter. A change of m_active on the way is found by comparing it
 * with its value on entry, so that notification goes out from one place. GetData and SetData
 * translate the active member to and from a bit by its position in the child list.
 */
#include "ui/Group.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"

#include <cstring>

cGroup::cGroup(cWnd* parent) : cWnd(parent), m_active(nullptr), m_horizontal(1)
{
    m_type = WND_GROUP;
}

cGroup::~cGroup()
{
    GUARD("cGroup::~cGroup");
    // The head of the list is taken before DropChildren, and the walk then relies on the sibling
    // links; next is read before SDELETE because the link goes with the child.
    cWnd* c = m_firstChild;
    DropChildren();
    m_active = nullptr;
    while (c)
    {
        cWnd* next = c->m_nextSibling;
        SDELETE(c);
        c = next;
    }
    UNGUARD;
}

void cGroup::SetStandard()
{
    GUARD("cGroup::SetStandard");
    SetImage(0, GetTex(-1), 1);
    SetDlgParent(m_parent);
    if (m_parent)
        m_parent->AddChild(this);
    UNGUARD;
}

int cGroup::IndexOf(const cWnd* member) const
{
    int i = 0;
    for (const cWnd* c = m_firstChild; c; c = c->m_nextSibling, ++i)
        if (c == member)
            return i;
    return -1;
}

cWnd* cGroup::MemberAt(int index) const
{
    if (index < 0)
        return nullptr;
    cWnd* c = m_firstChild;
    for (int i = 0; c && i < index; ++i)
        c = c->m_nextSibling;
    return c;
}

int cGroup::MemberCount() const
{
    int n = 0;
    for (const cWnd* c = m_firstChild; c; c = c->m_nextSibling)
        ++n;
    return n;
}

void cGroup::SetState(int state)
{
    GUARD("cGroup::SetState");
    // An empty group returns here, so its own state is not changed either.
    if (!m_firstChild)
        return;
    if (m_selected)
        m_selected->UnSelectControls();
    m_selected = m_firstChild;
    m_firstChild->SetState(1);
    cWnd::SetState(state);
    UNGUARD;
}

void cGroup::Draw()
{
    GUARD("cGroup::Draw");
    // Only the members: the group's own images are never drawn.
    for (cWnd* c = m_firstChild; c; c = c->m_nextSibling)
        c->Draw();
    UNGUARD;
}

void cGroup::GetData(void* buffer)
{
    if (!buffer || !m_active)
        return;
    const int index = IndexOf(m_active);
    // An index above 30 would reach the sign bit, so nothing is written and the caller's buffer
    // keeps its old contents. The third member, index 2, gives 4.
    if (index < 0 || index > 30)
        return;
    const int value = 1 << index;
    memcpy(buffer, &value, sizeof value);
}

void cGroup::SetData(const void* buffer)
{
    if (!buffer || !m_active)
        return;
    int value;
    memcpy(&value, buffer, sizeof value);
    if (value <= 0)
        return;
    // A positive value has a bit somewhere in 0 to 30, so the search ends. The highest one wins: 6
    // picks bit 2, the third member.
    int bit = 30;
    while (!(value & (1 << bit)))
        --bit;
    if (cWnd* member = MemberAt(bit))
        m_active = member;
}

bool cGroup::MoveHighlight(bool next)
{
    if (!m_firstChild)
        return false;
    const int at = IndexOf(m_selected);
    cWnd* target;
    if (at < 0)
        target = next ? m_firstChild : MemberAt(MemberCount() - 1);
    else if (next)
        target = m_selected->m_nextSibling ? m_selected->m_nextSibling : m_selected;
    else
        target = at > 0 ? MemberAt(at - 1) : m_selected;
    if (target != m_selected)
    {
        if (m_selected)
            m_selected->UnSelectControls();
        m_selected = target;
    }
    // At either end the target is the old highlight, yet true is still returned, so HandleEvent
    // consumes the key there too.
    target->SetState(1);
    return true;
}

void cGroup::HandleEvent(tEvent* e)
{
    GUARD("cGroup::HandleEvent");
    if (!m_visible)
        return;
    // Taken before the base call, because a member handling the event can change m_active.
    cWnd* const before = m_active;
    cWnd::HandleEvent(e);
    const bool selected = m_parent && m_parent->m_selected == this;
    switch (e->type)
    {
    case UI_EVENT_COMMAND:
        if (e->command.target == this &&
            (e->command.code == UI_CMD_ITEM_DROPPED || e->command.code == UI_CMD_ITEM_DRAGGED))
        {
            PostOwnCommand();
            ClearEvent(e);
        }
        break;
    case UI_EVENT_MOVE:
        if (MouseInWnd(e->input.x, e->input.y))
        {
            // Over the group but over none of its members: no highlight.
            if (selected)
            {
                if (m_selected)
                    m_selected->UnSelectControls();
                m_selected = nullptr;
            }
            ClearEvent(e);
        }
        break;
    case UI_EVENT_RELEASE:
    case UI_EVENT_REPEAT:
    {
        const int key = e->input.key;
        if (key >= UI_KEY_MOUSE_LEFT || !selected)
            break;
        const int nextKey = m_horizontal ? UI_KEY_RIGHT : UI_KEY_DOWN;
        const int backKey = m_horizontal ? UI_KEY_LEFT : UI_KEY_UP;
        // Enter only sets m_active; the comparison after the switch posts the command, and posts
        // nothing when the highlighted member was active already.
        if (key == UI_KEY_ENTER)
        {
            // Reached only when no member took the Enter itself.
            if (m_selected)
                SetActive(m_selected);
            ClearEvent(e);
        }
        else if ((key == nextKey || key == backKey) && MoveHighlight(key == nextKey))
            ClearEvent(e);
        break;
    }
    default:
        break;
    }
    if (m_active != before)
        PostOwnCommand();
    UNGUARD;
}
