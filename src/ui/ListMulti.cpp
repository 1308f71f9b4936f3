/*
 * Shows a table in which each column is a chain of cells of its own, and row r is the r-th cell of
 * each chain. Rows are appended whole, which keeps the chains equally long while the column count
 * stays the same. The column count must be set before the widths, styles, titles and rows, because
 * those calls fill only the columns in use. Events change the cursor, selection and first line
 * much as in the single-column list, whose key, bar and outline helpers are reused. After the
 * first line changes, each column's top cell must be found again, since drawing walks the columns
 * side by side from there.
 */
#include "ui/ListMulti.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "render/Font.h"
#include "render/Render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

cListMulti::cListMulti(cWnd* parent)
    : cListBox(parent), m_columns(0), m_cellInset(0.0f), m_textOffset(0.0f), m_styles{}, m_widths{},
      m_firstCell{}, m_topCell{}, m_lastCell{}, m_titles{}, m_titlesShown(0)
{
    m_type = WND_LISTMULTI;
}

cListMulti::~cListMulti()
{
    GUARD("cListMulti::~cListMulti");
    // The rows hang on this class's own column chains, which the base destructor does not walk, so
    // they must be freed here.
    ClearList();
    UNGUARD;
}

void cListMulti::SetColumns(int count)
{
    // The upper limit keeps later loops over the columns inside the fixed arrays.
    m_columns = std::clamp(count, 1, kMaxColumns);
}

void cListMulti::SetColumnsWidthList(const int* widths, int count)
{
    // Columns beyond the given list get width 0. Widths are kept unscaled, and drawing applies the
    // screen scale.
    for (int i = 0; i < m_columns; ++i)
        m_widths[i] = i < count ? float(widths[i]) : 0.0f;
}

void cListMulti::SetColumnWidth(int column, float width)
{
    // The limit is the array size rather than the columns in use, so a width may be set before its
    // column is switched on. GetColumnWidth answers -1 for such a column until then.
    if (column >= 0 && column < kMaxColumns)
        m_widths[column] = width;
}

float cListMulti::GetColumnWidth(int column) const
{
    return column >= 0 && column < m_columns ? m_widths[column] : -1.0f;
}

void cListMulti::SetColumnsStyleList(const int* styles, int count)
{
    for (int i = 0; i < m_columns; ++i)
        m_styles[i] = i < count ? styles[i] : 0;
}

void cListMulti::SetColumnsTitleList(const char* const* titles, int count)
{
    for (int i = 0; i < m_columns; ++i)
    {
        const char* t = i < count && titles[i] ? titles[i] : "";
        strncpy(m_titles[i], t, kTitleSize - 1);
        // strncpy writes no terminator when the title fills the room, so the last byte is set by
        // hand. A longer title is cut to kTitleSize - 1 bytes.
        m_titles[i][kTitleSize - 1] = 0;
    }
    // From now on the titles take the first row of the window, and pointer rows are counted from
    // below it.
    m_titlesShown = 1;
}

void cListMulti::SetListColors(int font, float size, uint32_t normal, uint32_t selected,
                               uint32_t unavailable)
{
    cListBox::SetListColors(font, size, normal, selected, unavailable);
    m_cursorColor = 0xFFE6D1B1;
}

void cListMulti::SetCell(float lineHeight, float inset, float textOffset)
{
    // Call this once the window has its size and before rows are added: the visible counts come
    // from the size, and each new row computes the scroll height from this line height.
    m_lineHeight = g_uiScaleY * lineHeight;
    m_cellInset = g_uiScaleX * inset;
    m_textOffset = g_uiScaleY * textOffset;
    if (m_lineHeight != 0.0f)
        m_visibleLines = int((m_height - m_hBarHeight - m_textBottom) / m_lineHeight);
    if (m_columnStep != 0)
        m_visibleColumns = int(m_width - m_vBarWidth - m_textRight) / m_columnStep;
}

namespace
{
// A cell and its text, rounded up so that the next cell of the row block starts aligned.
size_t CellBytes(size_t textLength)
{
    // On a 64-bit build the node takes 24 bytes, so a text of 5 letters needs 30 and is rounded up
    // to 32.
    const size_t n = sizeof(tListItem) + textLength + 1;
    return (n + alignof(tListItem) - 1) / alignof(tListItem) * alignof(tListItem);
}
} // namespace

void cListMulti::SetColumnsTextList(uint32_t colour, const char* const* texts, int count)
{
    GUARD("cListMulti::SetColumnsText");
    // One block a row: each cell with its text right behind it, as a list box item keeps its
    // own, the first column's cell at the block's start (it frees the row). A table is rebuilt
    // whole, row by row; one allocation a row instead of one a cell.
    size_t lengths[kMaxColumns], bytes = 0;
    for (int i = 0; i < m_columns; ++i)
    {
        // A missing or null text counts as empty, so every column in use gets a cell. Skipping one
        // would shift that column's later cells up against the other columns.
        lengths[i] = strlen(i < count && texts[i] ? texts[i] : "");
        bytes += CellBytes(lengths[i]);
    }
    uint8_t* block = m_columns > 0 ? static_cast<uint8_t*>(SMALLOC(bytes)) : nullptr;
    for (int i = 0; i < m_columns; ++i)
    {
        tListItem* cell = reinterpret_cast<tListItem*>(block);
        cell->text = reinterpret_cast<char*>(cell + 1);
        memcpy(cell->text, i < count && texts[i] ? texts[i] : "", lengths[i] + 1);
        cell->next = nullptr;
        cell->available = 1;
        cell->colour = colour;
        // Steps by the same amount the first pass added up, so the last cell ends where the block
        // ends.
        block += CellBytes(lengths[i]);
        // An empty column takes the cell as first and top; otherwise it is linked behind the last
        // one and the view stays put.
        if (m_lastCell[i])
            m_lastCell[i]->next = cell;
        else
            m_firstCell[i] = m_topCell[i] = cell;
        m_lastCell[i] = cell;
    }
    ++m_lineCount;
    SetScrollerHeight(float(m_lineCount) * m_lineHeight);
    UNGUARD;
}

void cListMulti::SetText(int row, int column, const char* text)
{
    GUARD("cListMulti::SetText");
    if (row < 0 || row >= m_lineCount || column < 0 || column >= m_columns)
        return;
    tListItem* cell = m_firstCell[column];
    for (int r = 0; cell && r < row; ++r)
        cell = cell->next;
    // The replacement gets a block of its own outside the row block, which ClearList recognises by
    // its address and frees separately. A null text empties the cell.
    if (cell)
        ReplaceText(cell, text);
    UNGUARD;
}

// Gives null outside the table. The pointer holds until that cell's text is replaced or the list
// is cleared.
const char* cListMulti::GetCellText(int row, int column) const
{
    if (row < 0 || row >= m_lineCount || column < 0 || column >= m_columns)
        return nullptr;
    const tListItem* cell = m_firstCell[column];
    for (int r = 0; cell && r < row; ++r)
        cell = cell->next;
    return cell ? cell->text : nullptr;
}

void cListMulti::ClearList()
{
    GUARD("cListMulti::ClearList");
    // The other columns' cells live in the first column's row blocks: their replaced texts go
    // first, then the blocks.
    for (int i = kMaxColumns - 1; i >= 0; --i)
    {
        for (tListItem* n = m_firstCell[i]; n;)
        {
            // Read before the free, which for the first column releases the cell that holds the
            // link.
            tListItem* next = n->next;
            if (n->text != reinterpret_cast<char*>(n + 1))
                UiFreeText(n->text);
            if (i == 0)
                SFREE(n);
            n = next;
        }
        m_firstCell[i] = m_topCell[i] = m_lastCell[i] = nullptr;
    }
    m_lineCount = 0;
    m_columnCount = 0;
    m_selectedIndex = -1;
    m_cursor = -1;
    m_firstLine = 0;
    UNGUARD;
}

void cListMulti::FindTopCells()
{
    // Unused columns have empty chains and simply get null, as does a column shorter than the
    // first line.
    for (int i = 0; i < kMaxColumns; ++i)
    {
        tListItem* n = m_firstCell[i];
        for (int r = 0; n && r < m_firstLine; ++r)
            n = n->next;
        m_topCell[i] = n;
    }
}

void cListMulti::SelectItem(int row)
{
    GUARD("cListMulti::SelectItem");
    // A row past the end is ignored here, with no fallback to another row, and availability is not
    // looked at.
    if (row < 0 || m_lineCount == 0 || row >= m_lineCount)
        return;
    m_selectedIndex = m_cursor = row;
    PostOwnCommand();
    // Runs even when the row is already in view: with 30 rows and 10 visible, row 12 becomes the
    // first line, while row 4 scrolls back to 0.
    ScrollToRow(row, m_lineCount);
    FindTopCells();
    SetBarToFirstLine();
    UNGUARD;
}

void cListMulti::HandleEvent(tEvent* e)
{
    GUARD("cListMulti::HandleEvent");
    // A hidden table drops broadcasts as well, unlike the single-column list.
    if (!m_visible || m_state == 3)
        return;
    const int before = m_selectedIndex;
    cWnd::HandleEvent(e);
    const bool focused = m_parent && m_parent->m_selected == this;
    const float titleRows = m_titlesShown ? 1.0f : 0.0f;
    switch (e->type)
    {
    case UI_EVENT_COMMAND:
        if (e->command.target == this && e->command.code == UI_CMD_VSCROLL_CHANGED)
        {
            m_firstLine = LineOfBar();
            FindTopCells();
            ClearEvent(e);
        }
        break;
    case UI_EVENT_MOVE:
        if (MouseInWnd(e->input.x, e->input.y))
        {
            // The cursor may land past the last row here. Drawing then matches no row, and Enter
            // checks the range.
            m_cursor = RowAt(e->input.y, titleRows);
            ClearEvent(e);
        }
        else
            m_cursor = -1;
        break;
    case UI_EVENT_PRESS:
        if (e->input.key == UI_KEY_MOUSE_LEFT && MouseInWnd(e->input.x, e->input.y))
        {
            const int row = RowAt(e->input.y, titleRows);
            // The selection is set directly instead of through SelectItem, so a click does not
            // scroll the table under the pointer, and the command is posted once, by the
            // comparison at the end.
            if (row >= 0 && row < m_lineCount)
                m_selectedIndex = row;
            ClearEvent(e);
        }
        else if (e->input.key == UI_KEY_ENTER && focused)
        {
            if (m_cursor >= 0 && m_cursor < m_lineCount)
                m_selectedIndex = m_cursor;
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

bool cListMulti::DrawRow(const char* const* texts, const tListItem* const* cells, float x0, float y,
                         uint32_t colour, const float* rect)
{
    // A row that does not fit whole is not drawn at all, and false tells the caller to stop.
    // Exactly one of texts and cells is given, and the caller has made sure that the renderer
    // exists.
    if (y + m_lineHeight > rect[3])
        return false;
    cFont* font = PrepareFont();
    float before = 0.0f;
    for (int i = 0; i < m_columns; ++i)
    {
        // The widths before this column are summed unscaled and then scaled: widths of 100 and 60
        // at scale 1.5 start the third column 240 right of x0.
        const float s = x0 + g_uiScaleX * before;
        before += m_widths[i];
        const float left = s + m_cellInset, right = s + g_uiScaleX * m_widths[i] - m_cellInset;
        const char* text = texts ? texts[i] : (cells[i] ? cells[i]->text : nullptr);
        if (cells && cells[i] && cells[i]->colour != 0xFFFFFFFFu)
            colour = cells[i]->colour; // it stays for the following cells that have none
        if (!font || !text)
            continue;
        font->m_colour = colour;
        const float width = font->GetTextWidth(text);
        float tx;
        switch (m_styles[i])
        {
        case 0:
            tx = left;
            break;
        case 1:
            tx = left + (m_widths[i] - 2.0f * m_cellInset - width) * 0.5f;
            break;
        case 2:
            // The text ends at the inset. One wider than its cell starts left of it and loses its
            // beginning to the clip.
            tx = right - width;
            break;
        // A column with any other style shows no text but still takes up its width.
        default:
            continue;
        }
        // Each cell has its own clip, so a long text cannot run into the next column. It stays set
        // on return, and the caller must replace it.
        const float cellClip[4] = {left, y, right, y + m_lineHeight};
        render->SetClippingRect(cellClip);
        font->Text(tx, y + m_textOffset, text);
    }
    return true;
}

void cListMulti::Draw()
{
    GUARD("cListMulti::Draw");
    if (!m_visible)
        return;
    float wx, wy;
    GetGlobalPos(&wx, &wy);
    const float rect[4] = {wx + 1.0f, wy + 1.0f,
                           wx + m_width - (m_vBar ? m_vBarWidth + m_textRight : m_textLeft),
                           wy + m_height - (m_hBar ? m_hBarHeight + m_textBottom : m_textTop)};
    cWnd::Draw();
    if (m_lineCount > 0)
        DrawBars();
    if (!render)
        return;
    const float x0 = wx + m_textLeft - float(m_firstColumn * m_columnStep);
    float y = wy + m_textTop;
    bool more = true;
    if (m_titlesShown)
    {
        const char* titles[kMaxColumns];
        for (int i = 0; i < kMaxColumns; ++i)
            titles[i] = m_titles[i];
        // The titles move sideways with the columns but not with the rows. If even they do not
        // fit, no row is drawn.
        more = DrawRow(titles, nullptr, x0, y, m_normalColor, rect);
        y += m_lineHeight;
    }
    bool outline = false;
    float oTop = 0.0f;
    const tListItem* cells[kMaxColumns];
    // The walk uses a copy, because moving m_topCell itself would shift the table at the next
    // drawing.
    std::copy(m_topCell, m_topCell + kMaxColumns, cells);
    // No visible count limits the loop; it ends at the last row or at the first one that does not
    // fit.
    for (int row = m_firstLine; more && row < m_lineCount && m_lineHeight > 0.0f; ++row)
    {
        uint32_t colour = m_normalColor;
        if (row == m_cursor && row != m_selectedIndex)
            colour = m_cursorColor;
        else if (row == m_selectedIndex)
        {
            colour = m_selectedColor;
            outline = true;
            oTop = y;
        }
        more = DrawRow(nullptr, cells, x0, y, colour, rect);
        if (!more)
        {
            // The outline was noted before the row was known to fit, so it is taken back for a
            // selected row that was not drawn.
            if (row == m_selectedIndex)
                outline = false;
            break;
        }
        // The columns advance together, which keeps the cells of one row side by side.
        for (int i = 0; i < kMaxColumns; ++i)
            if (cells[i])
                cells[i] = cells[i]->next;
        y += m_lineHeight;
    }
    // The last cell's clip is still in force and would cut the outline, so the table's own
    // rectangle is set first.
    render->SetClippingRect(rect);
    // The left edge is asked for 5 pixels outside and is held at the rectangle, while the right
    // one ends 5 short: a rectangle from 11 to 211 gives an outline from 11 to 206.
    if (outline)
        DrawOutline(rect[0] - 5.0f, oTop, rect[2] - 5.0f, oTop + m_lineHeight, rect,
                    std::ceil(rect[2]));
    render->SetClippingRect(nullptr);
    UNGUARD;
}
