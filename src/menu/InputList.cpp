/*
 * Lets the player rebind keys in a list whose columns 1 and 2 hold the keys of each row. A double
 * click on a cell, or the release of key 28 on a selected row, starts a capture, and the next
 * usable key goes to Bind or, for Escape, ends it. Cells are numbered by visible row times
 * m_columns plus column, so m_firstLine is added to reach the list row. Draw blinks a cursor in
 * the cell while the capture runs.
 */
#include "menu/InputList.h"

#include "foundation/debug/Guard.h"
#include "foundation/input/Input.h"
#include "platform/Time.h"
#include "render/Font.h"
#include "render/Render.h"
#include "ui/Dialog.h"

#include <algorithm>
#include <cmath>

cInputList::cInputList(cWnd* parent)
    : cListMulti(parent), m_capturing(0), m_captureCell(-1), m_blinkTime(0), m_cursorVisible(0),
      m_cursorWidth(10.0f), m_rowCount(-1)
{
    m_type = 22;
    // In these tables -1 stands for no key.
    std::fill(m_primaryKeysShown, m_primaryKeysShown + kMaxRows, -1);
    std::fill(m_secondaryKeysShown, m_secondaryKeysShown + kMaxRows, -1);
    std::fill(m_unavailableKeys, m_unavailableKeys + kMaxRows, -1);
}

void cInputList::SetUnavailableKeys()
{
    std::fill(m_unavailableKeys, m_unavailableKeys + kMaxRows, -1);
    const int keys[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1, 183, 197, 70, 69, 41};
    // The sixteen codes fill the front of the table, so kMaxRows must be at least 16; the rest
    // stays -1, which IsUnavailable skips.
    std::copy(std::begin(keys), std::end(keys), m_unavailableKeys);
}

int cInputList::IsUnavailable(int key) const
{
    for (int k : m_unavailableKeys)
        if (k != -1 && k == key)
            return 1;
    return 0;
}

// Gives the cell's number, or -1 outside the cells. Column 0 counts as column 1: with three
// columns, visible row 2 gives 7 for columns 0 and 1 and 8 for column 2.
int cInputList::MouseInCell(int x, int y) const
{
    float gx, gy;
    GetGlobalPos(&gx, &gy);
    const float rowHeight = m_lineHeight;
    if (rowHeight <= 0.0f || m_columns <= 0)
        return -1;
    const float title = m_titlesShown ? rowHeight : 0.0f;
    const int row = int(float(int(float(y) - gy - title)) / rowHeight);
    // The sign is tested separately because the cast to int rounds towards zero: a point just
    // above the rows would otherwise land in row 0.
    if (float(y) - gy - title < 0.0f || row >= int(float(int(m_height - title)) / rowHeight))
        return -1;
    const float top = gy + float(row) * rowHeight;
    const float x0 = gx + m_textLeft - float(m_firstColumn * m_columnStep);
    float before = 0.0f;
    for (int i = 0; i < m_columns; ++i)
    {
        // The widths are unscaled, so they are added up first and scaled here. A point exactly on
        // a border belongs to no cell.
        const float left = x0 + g_uiScaleX * before;
        const float right = left + g_uiScaleX * m_widths[i];
        before += m_widths[i];
        if (left < float(x) && float(x) < right && top < float(y) && float(y) < top + rowHeight)
            return row * m_columns + (i == 0 ? 1 : i);
    }
    return -1;
}

void cInputList::ShowKey(int row, int column, int key)
{
    if (row < 0 || row >= kMaxRows || (column != 1 && column != 2))
        return;
    (column == 1 ? m_primaryKeysShown : m_secondaryKeysShown)[row] = key;
    const char* name = key >= 0 && g_input ? g_input->GetKeyName(key) : nullptr;
    // A key without a name also reads "none", but the table above still holds it, so Bind can find
    // and clear it.
    SetText(row, column, key >= 0 && name ? name : "none");
}

void cInputList::StartCapture(int cell)
{
    m_captureCell = cell;
    m_capturing = 1;
    // The blink starts afresh, so the cursor shows as soon as the capture begins.
    m_blinkTime = GetTickCount();
    m_cursorVisible = 1;
    g_textEntry = 1;
}

void cInputList::EndCapture()
{
    m_captureCell = -1;
    m_capturing = 0;
    g_textEntry = 0;
}

void cInputList::Bind(int key)
{
    // The key leaves every cell that holds it, this one included, before it is set here.
    for (int j = 0; j < m_rowCount && j < kMaxRows; ++j)
    {
        if (m_primaryKeysShown[j] == key)
            ShowKey(j, 1, -1);
        if (m_secondaryKeysShown[j] == key)
            ShowKey(j, 2, -1);
    }
    // The captured cell counts rows from the top of the view: cell 7 with three columns and a
    // first line of 4 means row 7 / 3 + 4 = 6, column 1. EndCapture resets the cell, so it has to
    // come last.
    const int row = m_captureCell / m_columns + m_firstLine;
    const int column = m_captureCell % m_columns;
    ShowKey(row, column, key);
    EndCapture();
}

void cInputList::HandleEvent(tEvent* e)
{
    GUARD("cInputList::HandleEvent");
    if (!m_visible || m_state == 3)
        return;
    if (!m_capturing)
    {
        if (e->type == UI_EVENT_DOUBLECLICK && e->input.key == UI_KEY_MOUSE_LEFT)
        {
            const int cell = MouseInCell(e->input.x, e->input.y);
            if (cell != -1)
            {
                StartCapture(cell);
                m_selectedIndex = m_cursor = cell / m_columns + m_firstLine;
            }
            // Consumed even when the double click missed the cells.
            ClearEvent(e);
            return;
        }
        if (e->type == UI_EVENT_RELEASE && e->input.key == 28)
        {
            cListMulti::HandleEvent(e);
            // A row scrolled above the view (or none selected) has no cell to edit.
            if (m_selectedIndex >= m_firstLine)
            {
                // Starts in column 1: row 6 selected, a first line of 4 and three columns give
                // cell 7.
                StartCapture((m_selectedIndex - m_firstLine) * m_columns + 1);
                if (cDialog* page = dynamic_cast<cDialog*>(static_cast<cWnd*>(m_parent)))
                    page->m_focus = this;
            }
            ClearEvent(e);
            return;
        }
        cListMulti::HandleEvent(e);
        return;
    }
    // Other kinds of event are swallowed during a capture, so the list does not react to them.
    if (e->type != UI_EVENT_PRESS && e->type != UI_EVENT_RELEASE)
    {
        ClearEvent(e);
        return;
    }
    const int key = e->input.key;
    // Codes below 256 count on release and the others on press, so one stroke binds once; its
    // other half is ignored.
    const bool binding =
        (e->type == UI_EVENT_RELEASE && key < 256) || (e->type == UI_EVENT_PRESS && key >= 256);
    if (!binding)
        return;
    if (e->type == UI_EVENT_PRESS)
        SetEvent(e); // the press also reaches the control under the pointer, after the capture
    // Escape is tested first, so it cancels even if the table lists it. An unavailable key is
    // consumed but the capture goes on.
    if (key == UI_KEY_ESCAPE)
        EndCapture();
    else if (!IsUnavailable(key))
        Bind(key);
    ClearEvent(e);
    UNGUARD;
}

void cInputList::Draw()
{
    GUARD("cInputList::Draw");
    if (!m_visible)
        return;
    cListMulti::Draw();
    if (!m_capturing || !render || m_columns <= 0 || m_captureCell < 0)
        return;
    const uint32_t now = GetTickCount();
    if (now - m_blinkTime >= (m_cursorVisible ? kCursorShown : kCursorHidden))
    {
        // The frame that changes the phase draws nothing.
        m_cursorVisible = !m_cursorVisible;
        m_blinkTime = now;
        return;
    }
    // The visible row is what is needed here, so m_firstLine is not added.
    const int row = m_captureCell / m_columns;
    const int column = m_captureCell % m_columns;
    float gx, gy;
    GetGlobalPos(&gx, &gy);
    float before = 0.0f;
    for (int i = 0; i < column; ++i)
        before += m_widths[i];
    tRenderRect box;
    box.x0 = gx + g_uiScaleX * before;
    box.x1 = box.x0 + g_uiScaleX * m_widths[column] - 7.0f;
    box.y0 = std::ceil(float(row) * m_lineHeight + gy + 2.0f);
    box.y1 = std::floor(box.y0 + m_lineHeight - 4.0f);
    // Painted in both phases of the blink, to cover the cell's old text while a key is awaited.
    render->DrawBar(box, 0xFF000000u);
    if (!m_cursorVisible)
        return;
    const float cursor = g_uiScaleX * m_cursorWidth;
    // Centres the cursor: a scaled width of 100, an inset of 5 and a cursor of 10 give an offset
    // of 80 * 0.5 + 5 = 45.
    const float x0 =
        box.x0 + (g_uiScaleX * m_widths[column] - 2.0f * m_cellInset - cursor) * 0.5f + m_cellInset;
    cFont* font = GetFont(m_font);
    const float fontHeight = font ? font->m_fCellHeight * m_fontScaleY : 0.0f;
    const float y = fontHeight * 2.0f / 3.0f + m_textOffset + box.y0 + 2.0f;
    // Two lines one unit apart make the cursor a thicker underline.
    for (float dy : {0.0f, 1.0f})
        render->DrawLine2D(tRenderPoint2D{x0, y + dy}, tRenderPoint2D{x0 + cursor, y + dy},
                           0xFFFAFAFA);
    UNGUARD;
}
