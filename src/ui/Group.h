#pragma once
// cGroup: the container of a set of buttons (its members, the children in the order they were
// added), of which one is the active member: the radio button that is checked. The group owns
// its members and deletes them. The highlight (the selected child) moves with the pointer and
// with the arrow keys on their release and repeat, without wrapping; the active member moves by
// click or Enter. Whenever an event passing through the group changes the active member, and
// when a member reports an item dropped on it or dragged out of it (commands 15 and 16), the
// group posts its own command. Its data is one int: 1 shifted left by the active member's index.
//
// A group without members does nothing on SetState and the arrow keys; SetData changes nothing
// for a value without a set bit, a negative value, or a bit at or beyond the member count.

#include "ui/Wnd.h"

class cGroup : public cWnd
{
public:
    explicit cGroup(cWnd* parent);
    ~cGroup() override;

    void HandleEvent(tEvent* e) override;
    void SetState(int state) override;
    void Draw() override;
    void GetData(void* buffer) override;
    void SetData(const void* buffer) override;
    int DataSize() override { return 4; }
    // --- added virtual operation ---
    // Style 0 with image table -1 in nine cells; owner; appended to the parent.
    virtual void SetStandard();

    void SetHorizontal(int horizontal) { m_horizontal = horizontal; }
    // Makes the member active; no check mark changes and nothing is posted.
    void SetActive(cWnd* member) { m_active = member; }
    cWnd* GetActive() const { return m_active; }
    // The member's index among the members, -1 when it is none of them.
    int IndexOf(const cWnd* member) const;
    cWnd* MemberAt(int index) const;
    int MemberCount() const;

    cWnd* m_active;
    int m_horizontal;

protected:
    // The highlight one member on (next) or back, stopping at the ends; from no highlight, next
    // takes the first member and back the last. The new one gets state 1. False without members.
    bool MoveHighlight(bool next);
    // The group's own command.
    void PostOwnCommand() { PostCommand(m_commandType, m_command, m_commandTarget); }
};
