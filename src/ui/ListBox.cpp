/*
 * Keeps a singly linked chain of text rows and shows the stretch of it that begins at the first
 * visible line. Adding and deleting rows keep the line count, the scroll height and the first,
 * last and top nodes in step, and drawing starts from the top node. Pointer, key and bar events
 * change three separate things: the cursor, the selection and the first line. A changed first line
 * needs a matching top node, which FindTopItem supplies by walking the chain. Selections made
 * through SelectItem are announced by a posted command.
 */
#include "ui/ListBox.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/File.h"
#include "foundation/file/FileManager.h"
#include "render/Font.h"
#include "render/Render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// One block per item: the node, then its text. A replaced text gets a block of its own.
tListItem* cListBox::NewItem(const char* text, int available, uint32_t colour)
{
    const char* kTraceName = "cListBox::AddItem";
    const size_t n = strlen(text);
    // The extra byte holds the terminator. The text starts right behind the node, and that address
    // later serves as the mark that the text has no block of its own.
    tListItem* item = static_cast<tListItem*>(SMALLOC(sizeof(tListItem) + n + 1));
    item->text = reinterpret_cast<char*>(item + 1);
    memcpy(item->text, text, n + 1);
    item->next = nullptr;
    item->available = available;
    item->colour = colour;
    return item;
}

void cListBox::FreeItem(tListItem* item)
{
    const char* kTraceName = "cListBox::FreeItem";
    // Only a text that lies elsewhere than right behind its node was allocated separately. An
    // inline one goes with the node's block, and freeing it by itself would hand the allocator an
    // address inside a block.
    if (item->text != reinterpret_cast<char*>(item + 1))
        UiFreeText(item->text);
    SFREE(item);
}

void cListBox::ReplaceText(tListItem* item, const char* text)
{
    // The copy is made before the old text is freed, so a caller may pass the item's own current
    // text. A null becomes an empty text, which keeps the rule that an item's text is never null.
    // The inline room of a replaced text stays unused until the node itself is freed.
    char* copy = UiCopyText(text ? text : "");
    if (item->text != reinterpret_cast<char*>(item + 1))
        UiFreeText(item->text);
    item->text = copy;
}

cListBox::cListBox(cWnd* parent)
    : cScroller(parent), m_selectedIndex(-1), m_cursor(-1), m_firstItem(nullptr),
      m_lastItem(nullptr), m_topItem(nullptr), m_selMarginX(0.0f), m_selMarginY(0.0f),
      m_normalColor(0xFFFFFFFF), m_selectedColor(0xFFFF00FF), m_cursorColor(0xFFFFFFFF),
      m_unavailableColor(0xFFFFFFFF)
{
    m_type = WND_LISTBOX;
}

cListBox::~cListBox()
{
    GUARD("cListBox::~cListBox");
    // The chain belongs to the list, so its nodes and any replaced texts must be released here.
    ClearList();
    UNGUARD;
}

// --- items ---

tListItem* cListBox::ItemAt(int index) const
{
    // Index 0 is the first node. A negative index or one past the end gives null, and each call
    // costs a walk from the start.
    if (index < 0)
        return nullptr;
    tListItem* n = m_firstItem;
    for (int i = 0; n && i < index; ++i)
        n = n->next;
    return n;
}

// Gives -1 for an empty list as well as for one whose items are all unavailable, which callers can
// store directly as "no selection".
int cListBox::FirstAvailable() const
{
    int i = 0;
    for (const tListItem* n = m_firstItem; n; n = n->next, ++i)
        if (n->available)
            return i;
    return -1;
}

void cListBox::FindTopItem()
{
    // The walk stops at the last node: past the end there is no top node.
    m_topItem = ItemAt(m_firstLine);
}

void cListBox::AddItem(const char* text, int available, uint32_t colour)
{
    GUARD("cListBox::AddItem");
    tListItem* item = NewItem(text ? text : "", available, colour);
    // An empty list has no last node, so the new item becomes first, top and last at once. Later
    // items hang on the last node and leave the top where the view is.
    if (m_lastItem)
        m_lastItem->next = item;
    else
        m_firstItem = m_topItem = item;
    m_lastItem = item;
    // Only a horizontal bar takes the width; without one there is nothing to measure for.
    if (m_hBar)
    {
        // PrepareFont comes before the measuring because the width depends on the font and its
        // scale. The content width only grows here: with 120 stored, a text of 90 leaves it at 120
        // and one of 150 raises it.
        cFont* font = PrepareFont();
        const float width = font ? font->GetTextWidth(item->text) : 0.0f;
        SetScrollerWidth(std::max(m_contentWidth, width));
    }
    // The count goes up before the height is computed from it: the fifth item at a line height of
    // 20 gives 100.
    ++m_lineCount;
    SetScrollerHeight(float(m_lineCount) * m_lineHeight);
    UNGUARD;
}

void cListBox::AddItemsFromFile(const char* path)
{
    GUARD("cListBox::AddItemsFromFile");
    // The lambda captures nothing and gets the list through the self pointer. Each line becomes an
    // available item without a colour of its own.
    UiReadLines(
        path,
        [](void* self, const char* line)
        { static_cast<cListBox*>(self)->AddItem(line, 1, 0xFFFFFFFF); },
        this);
    UNGUARD;
}

void cListBox::ReplaceItem(int index, const char* text)
{
    GUARD("cListBox::ReplaceItem");
    tListItem* item = index >= 0 && index < m_lineCount ? ItemAt(index) : nullptr;
    if (!item)
        return;
    ReplaceText(item, text);
    UNGUARD;
}

void cListBox::DeleteItem(int index)
{
    GUARD("cListBox::DeleteItem");
    if (index < 0 || index >= m_lineCount || !m_firstItem)
        return;
    // Removing the only item goes through ClearList, so the code below can count on at least one
    // node remaining.
    if (index == 0 && m_lineCount == 1)
    {
        ClearList();
        return;
    }
    tListItem* gone = nullptr;
    tListItem* before = nullptr;
    if (index == 0)
    {
        gone = m_firstItem;
        m_firstItem = gone->next;
        // The rows move up by one, so a selection of 3 becomes 2 and stays on the same item. A
        // selection of 0 stays 0 and so passes to the new first item.
        if (m_selectedIndex > 0)
            --m_selectedIndex;
    }
    else
    {
        // The index is at least 1 and below the line count here, so both the predecessor and the
        // node to delete exist.
        before = ItemAt(index - 1);
        gone = before->next;
        before->next = gone->next;
        if (gone == m_lastItem)
            m_lastItem = before;
    }
    // A deleted top node hands its place on: to its successor, or to its predecessor at the end.
    if (m_topItem == gone)
        m_topItem = gone->next ? gone->next : before;
    // The node is freed only now, because the unlinking and the top node's replacement still read
    // its next pointer.
    FreeItem(gone);
    --m_lineCount;
    SetScrollerHeight(float(m_lineCount) * m_lineHeight);
    // With three items and row 2 selected, deleting row 2 leaves a count of 2 and moves the
    // selection to row 1.
    if (m_selectedIndex >= m_lineCount)
        m_selectedIndex = m_lineCount - 1;
    UNGUARD;
}

void cListBox::ClearList()
{
    GUARD("cListBox::ClearList");
    for (tListItem* n = m_firstItem; n;)
    {
        // The successor is read before the node is freed, since the link lives in the freed block.
        tListItem* next = n->next;
        FreeItem(n);
        n = next;
    }
    m_firstItem = m_lastItem = m_topItem = nullptr;
    m_lineCount = 0;
    m_columnCount = 0;
    m_firstLine = 0;
    m_selectedIndex = -1;
    m_cursor = -1;
    UNGUARD;
}

// The pointer leads into the list's own storage and ends with the next replacement or deletion of
// that item or with ClearList. A bad index, including the -1 of no selection, gives null.
const char* cListBox::GetTextItem(int index) const
{
    const tListItem* item = index >= 0 && index < m_lineCount ? ItemAt(index) : nullptr;
    return item ? item->text : nullptr;
}

void cListBox::ChangeItemAvail(int index, int available)
{
    tListItem* item = index >= 0 && index < m_lineCount ? ItemAt(index) : nullptr;
    if (!item)
        return;
    // Making the selected item unavailable moves the selection to the first available one, or to
    // -1 if there is none. No command is posted for this, so a caller that shows the selection
    // must refresh it itself.
    item->available = available;
    if (index == m_selectedIndex && !available)
        m_selectedIndex = FirstAvailable();
}

void cListBox::SetListColors(int font, float size, uint32_t normal, uint32_t selected,
                             uint32_t unavailable)
{
    m_font = font;
    // The size is multiplied by the screen scale, so callers pass design units. The cursor colour
    // is not a parameter and is reset to a fixed tint on each call.
    m_fontScaleX = g_uiScaleX * size;
    m_fontScaleY = g_uiScaleY * size;
    m_normalColor = normal;
    m_selectedColor = selected;
    m_unavailableColor = unavailable;
    m_cursorColor = 0xFFE6D1B1;
}

void cListBox::SetSelectionRectD(float x, float y)
{
    m_selMarginX = g_uiScaleX * x;
    m_selMarginY = g_uiScaleY * y;
}

void cListBox::SetWndColor(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    cWnd::SetWndColor(d, d, d, d);
    m_barColors[0] = d;
    m_barColors[1] = a;
    m_barColors[2] = b;
    m_barColors[3] = c;
    // Either bar may be absent. The colours kept in m_barColors have the same order as those
    // handed to the bars.
    for (cScrollBar2* bar : {m_hBar, m_vBar})
        if (bar)
            bar->SetWndColor(d, a, b, c);
}

void cListBox::GetData(void* buffer)
{
    if (!buffer)
        return;
    const char* text = GetTextItem(m_selectedIndex);
    if (!text)
        text = "";
    // The buffer must have room for DataSize bytes, as nothing here limits the copy. Without a
    // selection that is the single terminator byte.
    memcpy(buffer, text, strlen(text) + 1);
}

void cListBox::SetData(const void* buffer)
{
    const char* text = static_cast<const char*>(buffer);
    if (!text)
        return;
    int i = 0;
    // The walk does not stop at a match, so of several equal texts the last one is selected.
    // Without a match the selection stays as it was. No command is posted and the view does not
    // scroll.
    for (const tListItem* n = m_firstItem; n; n = n->next, ++i)
        if (strcmp(n->text, text) == 0)
            m_selectedIndex = i;
}

int cListBox::DataSize()
{
    const char* text = GetTextItem(m_selectedIndex);
    // The terminator is counted: "abc" needs 4 bytes and no selection needs 1, just what GetData
    // writes.
    return text ? int(strlen(text)) + 1 : 1;
}

// --- selection ---

void cListBox::PostOwnCommand()
{
    PostCommand(m_commandType, m_command, m_commandTarget);
}

void cListBox::SetBarToFirstLine()
{
    if (!m_vBar)
        return;
    m_vBar->SetRirar(m_firstLine * m_vBar->m_step);
    m_vBar->MoveSlide();
}

void cListBox::ScrollToRow(int j, int count)
{
    if (j < m_visibleLines)
        m_firstLine = 0;
    else if (j + m_visibleLines < count)
        m_firstLine = j;
    else
        m_firstLine = count - m_visibleLines;
}

void cListBox::SelectItem(int index)
{
    GUARD("cListBox::SelectItem");
    if (index < 0 || m_lineCount == 0)
        return;
    // An index past the end falls back to the first available item. An unavailable row leaves an
    // available current selection alone and otherwise falls back the same way. If nothing is
    // available the selection becomes -1 and no command is posted.
    int j = index;
    if (j >= m_lineCount)
    {
        j = FirstAvailable();
        if (j < 0)
        {
            m_selectedIndex = -1;
            return;
        }
    }
    else if (!ItemAt(j)->available)
    {
        const tListItem* current = m_selectedIndex >= 0 ? ItemAt(m_selectedIndex) : nullptr;
        if (current && current->available)
            return;
        j = FirstAvailable();
        if (j < 0)
        {
            m_selectedIndex = -1;
            return;
        }
    }
    // The cursor joins the selection, so the arrow keys go on from the selected row.
    m_selectedIndex = m_cursor = j;
    PostOwnCommand();
    if (j - m_firstLine >= m_visibleLines)
    {
        ScrollToRow(j, m_lineCount);
        FindTopItem();
    }
    // The bar goes straight to the first line: no event per line floods the queue.
    SetBarToFirstLine();
    UNGUARD;
}

int cListBox::RowAt(int y, float titleRows) const
{
    float wx, wy;
    GetGlobalPos(&wx, &wy);
    // Guards the division below against a line height that is zero or nearly so.
    if (m_lineHeight < 1.0f)
        return m_firstLine;
    const float offset = float(int(float(y) - wy - m_textTop - titleRows * m_lineHeight));
    return int(offset / m_lineHeight) + m_firstLine;
}

void cListBox::HandleEvent(tEvent* e)
{
    GUARD("cListBox::HandleEvent");
    if (!m_visible && e->type != UI_EVENT_BROADCAST)
        return;
    // State 3 blocks broadcasts too, while a merely hidden list still passes them to the base
    // class.
    if (m_state == 3)
        return;
    if (e->type == UI_EVENT_BROADCAST)
    {
        cWnd::HandleEvent(e);
        return;
    }
    // Taken before the base handler runs, so the comparison at the end covers a change made
    // anywhere in this call.
    const int before = m_selectedIndex;
    cWnd::HandleEvent(e);
    const bool focused = m_parent && m_parent->m_selected == this;
    switch (e->type)
    {
    case UI_EVENT_COMMAND:
        if (e->command.target != this)
            break;
        if (e->command.code == UI_CMD_HSCROLL_CHANGED)
        {
            m_firstColumn = ColumnOfBar();
            ClearEvent(e);
        }
        else if (e->command.code == UI_CMD_VSCROLL_CHANGED)
        {
            // The bar is the source here: its position sets the first line, and the top node must
            // follow before the next drawing.
            m_firstLine = LineOfBar();
            FindTopItem();
            ClearEvent(e);
        }
        break;
    case UI_EVENT_MOVE:
        if (!MouseInWnd(e->input.x, e->input.y))
            m_cursor = -1;
        else
        {
            // Below the last row the cursor becomes the line count, which is no row. Enter tests
            // for that before it selects.
            m_cursor = std::min(RowAt(e->input.y, 0.0f), m_lineCount);
            ClearEvent(e);
        }
        break;
    case UI_EVENT_PRESS:
        if (e->input.key == UI_KEY_MOUSE_LEFT && MouseInWnd(e->input.x, e->input.y))
        {
            const int row = RowAt(e->input.y, 0.0f);
            if (row >= 0 && row < m_lineCount)
            {
                SelectItem(row);
                ClearEvent(e);
                // The parent is told of a click even when the clicked row was already selected.
                PostCommand(UI_EVENT_COMMAND, UI_CMD_LIST_CLICKED, m_parent);
            }
        }
        else if (e->input.key == UI_KEY_ENTER && focused)
        {
            if (m_cursor >= 0 && m_cursor < m_lineCount)
                SelectItem(m_cursor);
            // Enter is used up by a focused list even when the cursor is on no row.
            ClearEvent(e);
        }
        break;
    case UI_EVENT_RELEASE:
    case UI_EVENT_REPEAT:
        if (!focused)
            break;
        MoveCursorByKey(e);
        break;
    default:
        break;
    }
    if (m_selectedIndex != before)
        PostOwnCommand();
    UNGUARD;
}

void cListBox::MoveCursorByKey(tEvent* e)
{
    if (e->input.key == UI_KEY_DOWN || e->input.key == UI_KEY_WHEEL_DOWN)
    {
        if (m_cursor < m_lineCount - 1)
            ++m_cursor;
        if (m_cursor >= m_firstLine + m_visibleLines)
        {
            ++m_firstLine;
            if (m_vBar)
                PostCommand(UI_EVENT_COMMAND, UI_CMD_SCROLL_FORWARD, m_vBar);
        }
        ClearEvent(e);
    }
    else if (e->input.key == UI_KEY_UP || e->input.key == UI_KEY_WHEEL_UP)
    {
        if (m_cursor > 0)
            --m_cursor;
        // A cursor of -1 stays there but still counts as above the view, so Up scrolls back until
        // the first line is 0.
        if (m_cursor < m_firstLine && m_firstLine > 0)
        {
            --m_firstLine;
            if (m_vBar)
                PostCommand(UI_EVENT_COMMAND, UI_CMD_SCROLL_BACK, m_vBar);
        }
        ClearEvent(e);
    }
}

// --- drawing ---

void cListBox::DrawOutline(float left, float top, float right, float bottom, const float* clip,
                           float rightLimit)
{
    // An empty or inverted rectangle draws nothing.
    if (!(left < right && top < bottom) || !render)
        return;
    left = std::ceil(left);
    right = std::ceil(right);
    top = std::ceil(top);
    bottom = std::ceil(bottom);
    left = std::max(left, clip[0]);
    right = std::min(right, rightLimit);
    top = std::max(top, clip[1]);
    if (!(top < clip[3]))
        return;
    // The bottom edge is pulled one pixel inside the clip, so a row cut off by the window still
    // gets a closed frame.
    if (bottom >= clip[3])
        bottom = clip[3] - 1.0f;
    auto line = [&](float x0, float y0, float x1, float y1) {
        render->DrawLine2D(tRenderPoint2D{x0, y0}, tRenderPoint2D{x1, y1}, m_selectedColor);
    };
    // Right and bottom are exclusive: an outline from 10 to 50 has its vertical edges at 10 and
    // 49.
    line(left, top, right - 1.0f, top);
    line(left, top, left, bottom - 1.0f);
    line(left, bottom - 1.0f, right, bottom - 1.0f);
    line(right - 1.0f, top, right - 1.0f, bottom);
}

void cListBox::Draw()
{
    GUARD("cListBox::Draw");
    if (!m_visible)
        return;
    float wx, wy;
    GetGlobalPos(&wx, &wy);
    const float clip[4] = {
        wx + 1.0f, wy + 1.0f,
        wx + m_width - (m_vBar ? m_vBarWidth + m_textRight : 0.0f) - m_selMarginX,
        wy + m_height - (m_hBar ? m_hBarHeight + m_textBottom : 0.0f) - m_selMarginY};
    cWnd::Draw();
    // The bars lie outside the clip rectangle, so they are drawn before it is set.
    if (m_lineCount > 0)
        DrawBars();
    if (!render)
        return;
    render->SetClippingRect(clip);
    cFont* font = PrepareFont();
    const float x = wx + m_textLeft - float(m_firstColumn * m_columnStep);
    float y = wy + m_textTop;
    // Centres the font cell in the row: a line height of 20 and a scaled cell of 16 leave 2 above
    // the text.
    const float inset = font ? (m_lineHeight - font->m_fCellHeight * m_fontScaleY) * 0.5f : 0.0f;
    const int last = std::min(m_firstLine + m_visibleLines, m_lineCount);
    // A first line above 0 cannot belong to the first node, so the top node is stale and is looked
    // up again.
    if (m_firstLine != 0 && m_topItem == m_firstItem)
        FindTopItem();
    bool outline = false;
    float oLeft = 0, oTop = 0, oRight = 0, oBottom = 0;
    const tListItem* item = m_topItem;
    for (int row = m_firstLine; row < last && item; ++row, item = item->next)
    {
        uint32_t colour;
        // The order decides: an item's own colour beats every state, then unavailable beats cursor
        // and selection.
        if (item->colour != 0xFFFFFFFFu)
            colour = item->colour;
        else if (!item->available)
            colour = m_unavailableColor;
        else if (row == m_cursor && row != m_selectedIndex)
            colour = m_cursorColor;
        else if (row == m_selectedIndex)
            colour = m_selectedColor;
        else
            colour = m_normalColor;
        if (font)
        {
            font->m_colour = colour;
            font->Text(x, y + inset, item->text);
        }
        // A selected row with a colour of its own gets no outline.
        if (row == m_selectedIndex && item->colour == 0xFFFFFFFFu)
        {
            // A combo's list that needs no scrolling has its outline run to the full width;
            // otherwise the bar's room is left free.
            const cComboState* combo = m_parent && m_parent->m_type == WND_COMBOBOX
                                           ? dynamic_cast<const cComboState*>(m_parent.Get())
                                           : nullptr;
            oLeft = wx - float(m_firstColumn * m_columnStep) + m_selMarginX;
            oRight =
                (combo && !combo->m_listNeedsScroll ? wx + m_width
                                                    : wx + m_width - m_vBarWidth - m_textRight) -
                m_selMarginX;
            oTop = y + m_selMarginY;
            oBottom = y + m_lineHeight + m_selMarginY;
            outline = true;
        }
        y += m_lineHeight;
    }
    // Drawn after the rows, so that no later row's text covers it.
    if (outline)
        DrawOutline(oLeft, oTop, oRight, oBottom, clip, clip[2] - 1.0f);
    render->SetClippingRect(nullptr);
    UNGUARD;
}
