#pragma once
// cDialog: the container window of the toolkit. Its children are the widgets of one screen or box;
// the dialog owns them and deletes them (and its tool-tip window) when it goes. It routes events
// to its children, turns Escape and Enter releases into its own commands (or, without them, into
// the commands of its Cancel and Ok buttons), closes itself on the
// yes and no commands (by posting the close command to the menu manager), can be dragged by its
// free area when it is modal or stays on top, moves a Tab focus among its direct children, and
// collects its data widgets' values into one buffer in child order.
//
// A dialog is opened with ExecuteDlg on any window of the host and closed by posting command 19
// with the dialog as target; a dialog embedded in another is attached with SetStandard instead
// and is deleted with its parent. Main thread only.

#include "ui/Wnd.h"

class cToolTip;

class cDialog : public cWnd
{
public:
    explicit cDialog(cWnd* parent);
    ~cDialog() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    void Update() override;
    void GetData(void* buffer) override;
    void SetData(const void* buffer) override;
    int DataSize() override;

    // --- added virtual operations, in slot order ---
    using cWnd::MoveTo;
    // Places the dialog so that its screen position becomes (x, y).
    virtual void MoveTo(int x, int y);
    virtual void CreateDlg() {}
    // Deletes every child and the tool-tip window.
    virtual void DestroyDlg();
    // Decorative one-pixel lines every third row over the rectangle (menu units).
    virtual void AddStripes(cWnd* parent, float x, float y, float width, float height);
    using cWnd::SetWndColor;
    virtual void SetWndColor(uint32_t colour);
    // Look 0: image table 18 of the skin, look 1: table 19, nine-sliced, style 0; then the owner
    // becomes the parent and the dialog is appended to its parent's children.
    virtual void SetStandard(int look);
    virtual int ValidateInfo() { return 1; }

    // The Escape command (posted on the release of Escape while its target is set).
    void SetCommand(int code, int eventType, cWnd* target);
    void SetCommandEnter(int code, int eventType, cWnd* target);

    // --- fields, in order ---
    cWnd* m_focus;
    int m_tabCount;
    int m_modal;
    int m_stayOnTop;
    int m_lastDragX, m_lastDragY;
    int m_dragging;
    cToolTip* m_toolTipWnd;
    int m_escapeCode, m_escapeType;
    cWnd* m_escapeTarget;
    int m_enterCode, m_enterType;
    cWnd* m_enterTarget;

    // The toolkit's default-button rule, for a dialog that set no Enter (Escape) command: its
    // visible, enabled button captioned "Ok" or else "Accept" (for Escape: "Cancel"), or null.
    cWnd* DefaultButton(bool cancel) const;

private:
    void MoveFocus(tEvent* e);
    void RouteToChildren(tEvent* e);
};
