#pragma once
// cListBox: the single-column list. Items are texts, each available or not and with an optional
// colour of its own. The cursor follows the pointer, the arrow keys and the wheel; a click or
// Enter selects, and every selection posts the list's command (a click that changes it posts it
// twice, as the dialogs expect). The top node (the item at the first line) is kept, so drawing
// never walks from the start; appends use the last node.
//
// Kept safe where the plain rules would not be: the top node never walks past the end or keeps a
// deleted item, a selection past the end after a delete moves to the new last item, scrolling
// the selection into view sets the bar directly instead of posting one event per line, and
// GetData without a selection writes an empty text.

#include "ui/Scroller.h"

struct tListItem
{
    char* text;
    tListItem* next;
    int available;
    uint32_t colour; // 0xFFFFFFFF (-1): the list's colours apply
};

class cListBox : public cScroller
{
public:
    explicit cListBox(cWnd* parent);
    ~cListBox() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    // The list's tints all become d; the bars get (d, a, b, c).
    void SetWndColor(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override;
    void GetData(void* buffer) override;
    void SetData(const void* buffer) override;
    int DataSize() override;

    void AddItem(const char* text, int available, uint32_t colour);
    void AddItemsFromFile(const char* path);
    void ReplaceItem(int index, const char* text);
    void DeleteItem(int index);
    void ClearList();
    const char* GetTextItem(int index) const;
    void SelectItem(int index);
    int GetSelectedItem() const { return m_selectedIndex; }
    int GetListLines() const { return m_lineCount; }
    void SetListColors(int font, float size, uint32_t normal, uint32_t selected,
                       uint32_t unavailable);
    void ChangeItemAvail(int index, int available);
    void SetSelectionRectD(float x, float y);

    int m_selectedIndex;
    int m_cursor;
    tListItem* m_firstItem;
    tListItem* m_lastItem;
    tListItem* m_topItem;
    float m_selMarginX, m_selMarginY;
    uint32_t m_normalColor;
    uint32_t m_selectedColor;
    uint32_t m_cursorColor;
    uint32_t m_unavailableColor;

protected:
    static tListItem* NewItem(const char* text, int available, uint32_t colour);
    static void FreeItem(tListItem* item);
    static void ReplaceText(tListItem* item, const char* text);
    tListItem* ItemAt(int index) const;
    int FirstAvailable() const;
    void FindTopItem();
    // The row under a pointer y (first line included).
    int RowAt(int y, float titleRows) const;
    void PostOwnCommand();
    // Down (or the wheel down) and Up (or the wheel up) move the cursor and scroll one row when
    // it leaves the view; the bar follows by its own command.
    void MoveCursorByKey(tEvent* e);
    // The vertical bar at the first line, without events.
    void SetBarToFirstLine();
    // First line after selecting row j of count rows: the row comes into view.
    void ScrollToRow(int j, int count);
    // The selection outline in the selected colour, rounded up and kept inside the clip
    // rectangle (its right end at most rightLimit).
    void DrawOutline(float left, float top, float right, float bottom, const float* clip,
                     float rightLimit);
};
