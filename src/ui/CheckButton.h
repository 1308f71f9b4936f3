#pragma once
// cCheckButton: the check box. A push button that keeps a checked flag, toggles it on a left
// click or an Enter release while it is the selected child, draws its box with the images of the
// pressed state while checked, shows an optional "on"/"off" label after its caption, and posts
// its command at every SetCheck, also when the flag does not change (the dialogs chain their
// refills on it). Checking by mouse plays the state-2 sound; unchecking is silent.
//
// cRadioButton: the member of a group (cGroup or a tab control, its parent). A click or Enter
// moves the group's check from the active member to this button: the old member's command, then
// this one's, then the group's own. Outside a group it only checks itself. A radio button is also
// a slot of drag and drop: it may carry an item (a kind, a value and an icon) that is dragged out
// of a source and dropped on a target of the same kind; the menu manager draws the dragged icon.
//
// Both keep cButton's caption fields; the caption position is relative to the window itself.

#include "ui/Button.h"

class cCheckButton : public cButton
{
public:
    explicit cCheckButton(cWnd* parent);
    ~cCheckButton() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    void GetData(void* buffer) override;
    void SetData(const void* buffer) override;
    int DataSize() override { return 4; }
    // --- added virtual operation ---
    using cButton::SetStandard;
    // Style 3 with image table 11 as one single image; owner, tool tip, appended to the parent;
    // the state-2 sound is the host's sound 12.
    virtual void SetStandard(const char* toolTip);

    // x and y in menu units (x -1: 5 pixels right of the box, centred vertically; y -1: centred);
    // the on/off x in pixels, -1 for no label.
    void SetTextPos(float x, float y, float onOffX);
    void SetCheck(int checked);
    int GetCheck() const { return m_checked; }

    int m_checked;
    float m_textX;  // caption left, pixels from the window's left edge; -1 not set
    float m_onOffX; // "on"/"off" left, pixels from the window's left edge; -1 none
    float m_textY;  // caption and label top, pixels from the window's top edge; -1 not set

protected:
    // The caption, then the label when wanted, at the window's place in one colour.
    void DrawCaption(uint32_t colour, bool label);
};

class cRadioButton : public cCheckButton
{
public:
    explicit cRadioButton(cWnd* parent);
    ~cRadioButton() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    void Drag() override;
    void Drop() override;
    using cCheckButton::SetStandard;
    // Style 6 with image table 12 in nine cells; tool tip; appended to the parent.
    void SetStandard(const char* toolTip) override;

    // The caption at alignment 0 (left), 1 (centred) or 2 (right) inside the window, vertically
    // centred; other alignments keep the position.
    void SetButton(const char* caption, int font, float size, int alignment, uint32_t c0,
                   uint32_t c1, uint32_t c2, uint32_t c3);

    // The look state: 1 while highlighted, else 2 when checked, else 0.
    int LookState() const { return m_state == 1 ? 1 : (m_checked ? 2 : 0); }

private:
    // The group's check moves here (the old member unchecked first when there is one).
    void TakeCheck();
};
