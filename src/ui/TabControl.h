#pragma once
// cTabControl: a group of tab buttons (radio buttons it makes itself in one configured look) with
// a list of pages, one page per tab: only the page of the active tab is shown, drawn and given
// events. Horizontal tabs run from the right edge leftwards along the bottom, vertical ones
// downwards from the top. The arrow keys switch tabs (Left is the next tab of a horizontal
// control), Tab walks into the page and out of it at its last window, and while a line is being
// edited everything goes to the page. The control posts nothing of its own: a switch posts the
// two tab buttons' commands. Its data is the pages' data in page order.
//
// The owner builds the pages (dialogs whose parent is the control), links them through their
// next-sibling links in tab order, shows only the first and sets m_firstPage and m_page. The
// control deletes its pages, then its tab buttons. Without an active tab or without pages it
// handles its tab buttons as a plain group and has no page to show.

#include "ui/Group.h"

class cTabControl : public cGroup
{
public:
    explicit cTabControl(cWnd* parent);
    ~cTabControl() override;

    void HandleEvent(tEvent* e) override;
    // An offset: the tab buttons and the current page move by (dx, dy).
    void MoveTo(float dx, float dy) override;
    // The active tab becomes the selected child in state 1; the control's own state stays.
    void SetState(int state) override;
    void Draw() override;
    void Update() override;
    void GetData(void* buffer) override;
    void SetData(const void* buffer) override;
    int DataSize() override;
    cWnd* CurrentPage() override { return m_page; }
    // --- added virtual operation, after the group's SetStandard ---
    using cGroup::SetWndColor;
    // The normal, highlighted and checked tints; every tab gets (normal, highlight, checked,
    // normal).
    virtual void SetWndColor(uint32_t normal, uint32_t highlight, uint32_t checked);

    // Menu units; the table is copied. Tabs always draw nine cells.
    void SetTabButtons(float width, float height, int style, const tTexStruct* table, int mode);
    void SetTabFont(int font, float size, int alignment, uint32_t c0, uint32_t c1, uint32_t c2,
                    uint32_t c3);
    void SetTabTextPos(float x, float y) { m_tabTextX = x, m_tabTextY = y; }
    void AddTabButton(const char* caption);
    // The page at a place of the page list; null past its end.
    cWnd* PageAt(int index) const;
    // The tab button at an index among the first tab-count children; null outside.
    cWnd* TabAt(int index) const;

    // --- fields, in order ---
    cWnd* m_page;
    cWnd* m_firstPage;
    int m_pageIndex;
    int m_tabCount;
    int m_tabSpacing;  // menu units
    int m_activeRaise; // pixels
    float m_tabWidth, m_tabHeight;
    int m_tabStyle;
    tTexStruct m_tabTex;
    int m_tabImageMode;
    int m_tabFont;
    float m_tabFontSize;
    int m_tabAlignment;
    float m_tabTextX, m_tabTextY;
    uint32_t m_tabColors[4];
    uint32_t m_normalTint;
    uint32_t m_checkedTint;
    uint32_t m_highlightTint;

protected:
    // A tab at (menu units) y of the bottom row; the shared part of both controls' AddTabButton.
    void AddTab(const char* caption, float horizontalY);
    // The index of the active tab among the tabs (0 when it is none of them).
    int ActiveTabIndex() const;
    // Step 9: the page of the active tab is shown and the others' hidden.
    void SwitchPage();
    // The arrow keys: the check moves one tab on or back. True when the key was one of them.
    bool StepTab(int key);
    // The page gets the event (when there is one).
    void ToPage(tEvent* e)
    {
        if (m_page)
            m_page->HandleEvent(e);
    }
};
