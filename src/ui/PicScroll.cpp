/*
 * Keeps a linked list of picture records and shows up to m_visibleCount of them in a column,
 * starting at list index m_scroll. Clicks and arrow keys set m_selectedCell and m_scroll, whose
 * sum is the list index that SetActivePicToPos turns into the active record; Draw and the mouse
 * tests share one cell geometry. Sizes come in as menu units and are stored scaled, except the
 * button offsets. SetPicScroll and the window's size must come before the buttons are made,
 * because their positions are worked out at that moment.
 */
#include "ui/PicScroll.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "render/Font.h"
#include "render/Render.h"
#include "ui/Button.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Copies at most size - 1 characters and always terminates.
void CopyField(char* field, size_t size, const char* text)
{
    // Null text gives an empty field; a 32-byte field takes at most 31 characters.
    const size_t n = text ? std::min(strlen(text), size - 1) : 0;
    if (n)
        memcpy(field, text, n);
    field[n] = 0;
}
} // namespace

cPicScroll::cPicScroll(cWnd* parent)
    : cWnd(parent), m_down(nullptr), m_up(nullptr), m_buttonsX(0.0f), m_buttonsY(0.0f),
      m_first(nullptr), m_active(nullptr), m_selectedCell(0), m_count(0), m_scroll(0),
      m_visibleCount(0), m_activeIndex(0), m_cellX(0.0f), m_cellY(0.0f), m_spacing(0.0f),
      m_cellWidth(0.0f), m_cellHeight(0.0f), m_margin(1.0f), m_iconWidth(0.0f), m_iconHeight(0.0f),
      m_pictureWidth(0.0f), m_pictureHeight(0.0f), m_detail(1), m_font(-1), m_fontScaleX(0.0f),
      m_fontScaleY(0.0f), m_textColor(0), m_lineColor(0), m_buttonTint(0), m_buttonPressedTint(0),
      m_pictureTint(0)
{
    m_type = WND_PICSCROLL;
}

cPicScroll::~cPicScroll()
{
    GUARD("cPicScroll::~cPicScroll");
    // Each button leaves the child list before it is deleted, so the list is not left holding a
    // dead pointer.
    for (cButton** b : {&m_down, &m_up})
        if (*b)
        {
            RemoveChild(*b);
            cButton* button = *b;
            *b = nullptr;
            SDELETE(button);
        }
    for (tPicture* p = m_first; p;)
    {
        // The link is read before the record that holds it is freed.
        tPicture* next = p->next;
        SFREE(p);
        p = next;
    }
    m_first = m_active = nullptr;
    UNGUARD;
}

void cPicScroll::SetStandard()
{
    GUARD("cPicScroll::SetStandard");
    SetDlgParent(m_parent);
    if (m_parent)
        m_parent->AddChild(this);
    UNGUARD;
}

void cPicScroll::SetWndColor(uint32_t line, uint32_t button, uint32_t pressed)
{
    m_lineColor = line;
    m_buttonTint = button;
    m_buttonPressedTint = pressed;
    // Existing buttons are recoloured here and later ones take the stored tints in MakeButton, so
    // colours may be set before or after the buttons. The cWnd:: prefix calls the base's version
    // directly, without virtual dispatch.
    for (cButton* b : {m_down, m_up})
        if (b)
            b->cWnd::SetWndColor(button, button, pressed, button);
}

void cPicScroll::SetPicScroll(int visible, float margin, float buttonsX, float buttonsY)
{
    m_visibleCount = visible;
    // Only the margin is scaled here. The button offsets stay in menu units, because SetButtonDown
    // and SetButtonUp do their arithmetic in those units.
    m_margin = margin * g_uiScaleX;
    m_buttonsX = buttonsX;
    m_buttonsY = buttonsY;
    m_scroll = 0;
}

void cPicScroll::SetPicPropreties(float x, float y, float cellWidth, float cellHeight,
                                  float spacing, float pictureWidth, float pictureHeight)
{
    const float sx = g_uiScaleX, sy = g_uiScaleY;
    // Compared before scaling, so equal arguments match exactly. A 64 by 64 picture in a 64 by 64
    // cell gives 0, and Draw then leaves out the texts and inner lines; in a 128 by 118 cell it
    // gives 1.
    m_detail = pictureWidth == cellWidth && pictureHeight == cellHeight ? 0 : 1;
    m_cellX = x * sx;
    m_cellY = y * sy;
    m_cellWidth = cellWidth * sx;
    m_cellHeight = cellHeight * sy;
    // The gap between cells, not their pitch: cell i starts i * (m_spacing + m_cellHeight) below
    // the first.
    m_spacing = spacing * sy;
    m_pictureWidth = pictureWidth * sx;
    m_pictureHeight = pictureHeight * sy;
}

void cPicScroll::SetDragIconSize(float width, float height)
{
    m_iconWidth = width * g_uiScaleX;
    m_iconHeight = height * g_uiScaleY;
}

void cPicScroll::SetFont(int font, float size, uint32_t colour)
{
    m_font = font;
    m_fontScaleX = size * g_uiScaleX;
    m_fontScaleY = size * g_uiScaleY;
    m_textColor = colour;
}

void cPicScroll::SetInsigniaColor(float red, float green, float blue, float)
{
    // Channels of 0..1; anything outside is held at the ends.
    auto channel = [](float v)
    {
        // NaN and both infinities become 0 before the conversion to an integer, which is undefined
        // for values that do not fit.
        const float c = std::isfinite(v) ? std::min(std::max(v, 0.0f), 1.0f) : 0.0f;
        return uint32_t(c * 255.0f);
    };
    // The alpha is always full. Red 1, green 0.5 and blue 0 give 0xFFFF7F00, since 127.5 is cut to
    // 127. Draw uses this tint only when m_detail is 0.
    m_pictureTint = 0xFF000000u | channel(red) << 16 | channel(green) << 8 | channel(blue);
}

cButton* cPicScroll::MakeButton(float x, float y, float width, float height, int style,
                                const tTexStruct* table, int command)
{
    GUARD("cPicScroll::MakeButton");
    cButton* b = SNEW cButton(this);
    b->SetWnd(x, y, width, height, -1);
    b->SetImage(style, table, 0);
    b->cWnd::SetWndColor(m_buttonTint, m_buttonTint, m_buttonPressedTint, m_buttonTint);
    // The command is addressed to this list, so a button's action comes back through HandleEvent,
    // which checks the target.
    b->SetCommand(command, UI_EVENT_COMMAND, this);
    AddChild(b);
    return b;
    UNGUARD;
}

void cPicScroll::SetButtonDown(float width, float height, int style, const tTexStruct* table)
{
    GUARD("cPicScroll::SetButtonDown");
    // A second call replaces the button, so the old one is unlinked and deleted first.
    if (m_down)
    {
        RemoveChild(m_down);
        SDELETE(m_down);
    }
    // At the top; it moves the list back.
    m_down = MakeButton(m_buttonsX + 1.0f, m_buttonsY + 1.0f, width, height, style, table,
                        UI_CMD_PICS_BACK);
    UNGUARD;
}

// m_height is in screen pixels and is divided by g_uiScaleY to get back to menu units. With a
// height of 600, a scale of 1.5, an offset of 5 and a button 20 high, the button's y is 400 - 5 -
// 20 = 375.
void cPicScroll::SetButtonUp(float width, float height, int style, const tTexStruct* table)
{
    GUARD("cPicScroll::SetButtonUp");
    if (m_up)
    {
        RemoveChild(m_up);
        SDELETE(m_up);
    }
    // At the bottom; it moves the list forward.
    m_up = MakeButton(m_buttonsX + 1.0f, m_height / g_uiScaleY - m_buttonsY - height, width, height,
                      style, table, UI_CMD_PICS_FORWARD);
    UNGUARD;
}

void cPicScroll::AddPic(const tTexStruct* cells, const tTexStruct* dragCells, int firstId,
                        int secondId, const char* name, const char* assignment, const char* primary,
                        const char* armour)
{
    GUARD("cPicScroll::AddPic");
    // Raw memory without a constructor: a field added to tPicture must be set here by hand, and
    // the record must stay plain data because the destructor only frees it.
    tPicture* p = static_cast<tPicture*>(SMALLOC(sizeof(tPicture)));
    p->cells = cells ? *cells : EmptyTexStruct();
    p->dragCells = dragCells ? *dragCells : EmptyTexStruct();
    p->firstId = firstId;
    p->secondId = secondId;
    p->available = 1;
    p->next = nullptr;
    CopyField(p->name, sizeof p->name, name);
    CopyField(p->assignment, sizeof p->assignment, assignment);
    CopyField(p->primary, sizeof p->primary, primary);
    CopyField(p->armour, sizeof p->armour, armour);
    if (!m_first)
    {
        // The first picture becomes active without a UI_CMD_PIC_CHANGED command.
        m_first = m_active = p;
        m_activeIndex = 0;
    }
    else
    {
        // Appending at the end keeps list indices equal to the order of the AddPic calls.
        tPicture* last = m_first;
        while (last->next)
            last = last->next;
        last->next = p;
    }
    ++m_count;
    UNGUARD;
}

tPicture* cPicScroll::PictureAt(int index) const
{
    // Without this test a negative index would skip the loop and return the first picture. An
    // index past the end walks off the list and gives null.
    if (index < 0)
        return nullptr;
    tPicture* p = m_first;
    for (int i = 0; p && i < index; ++i)
        p = p->next;
    return p;
}

tPicture* cPicScroll::BySecondId(int secondId) const
{
    // With duplicate ids the first record in list order is the one found.
    for (tPicture* p = m_first; p; p = p->next)
        if (p->secondId == secondId)
            return p;
    return nullptr;
}

void cPicScroll::GetAssign(char* destination, int secondId) const
{
    // The destination must hold 16 bytes, the full size of the field. It is left untouched when
    // the id is unknown.
    if (const tPicture* p = BySecondId(secondId))
        memcpy(destination, p->assignment, strlen(p->assignment) + 1);
}

void cPicScroll::ChangeAssign(int secondId, const char* text)
{
    if (tPicture* p = BySecondId(secondId))
        CopyField(p->assignment, sizeof p->assignment, text);
}

void cPicScroll::ChangePrimary(int secondId, const char* text)
{
    if (tPicture* p = BySecondId(secondId))
        CopyField(p->primary, sizeof p->primary, text);
}

void cPicScroll::ChangeArmor(int secondId, const char* text)
{
    if (tPicture* p = BySecondId(secondId))
        CopyField(p->armour, sizeof p->armour, text);
}

void cPicScroll::SetAvailable(int firstId, int available)
{
    for (tPicture* p = m_first; p; p = p->next)
        if (p->firstId == firstId)
        {
            // Only the first match changes. An unavailable picture can still be selected, but a
            // press does not start a drag and detail mode draws it fainter.
            p->available = available;
            return;
        }
}

void cPicScroll::SetActivePicToPos(int index)
{
    GUARD("cPicScroll::SetActivePicToPos");
    tPicture* p = PictureAt(index);
    // An index outside the list keeps the current active picture.
    if (!p)
        return;
    tPicture* before = m_active;
    m_active = p;
    // m_active is already set when the command is posted, and choosing the same picture again
    // posts nothing.
    if (p != before)
        PostCommand(UI_EVENT_COMMAND, UI_CMD_PIC_CHANGED, m_owner);
    UNGUARD;
}

void cPicScroll::CellOrigin(float* fx, float* fy) const
{
    *fx = m_x + m_cellX;
    *fy = m_y + m_cellY;
    MakePosGlobal(fx, fy);
}

// Returns the cell's place on screen, or -1; callers add m_scroll to get the list index. With the
// first cell at y 50, cells 100 high and spacing 10, cell 1 covers 160 up to but not including
// 260, and y 155 lies in the gap and gives -1.
int cPicScroll::MouseInCells(int x, int y) const
{
    float fx, fy;
    CellOrigin(&fx, &fy);
    const float px = float(x), py = float(y);
    if (px < fx || px >= fx + m_cellWidth)
        return -1;
    for (int i = 0; i < m_visibleCount; ++i)
    {
        const float top = fy + (m_spacing + m_cellHeight) * float(i);
        if (py >= top && py < top + m_cellHeight)
            return i;
    }
    return -1;
}

void cPicScroll::DragPic(int)
{
    GUARD("cPicScroll::DragPic");
    if (!m_active)
        return;
    // The manager shows the icon as soon as the pointer moves.
    g_dragDrop.active = 1;
    g_dragDrop.iconShown = 0;
    g_dragDrop.dropped = 0;
    // The window's own drag fields are filled first and then copied to the shared g_dragDrop, so
    // both describe the same picture.
    m_dragValue = m_active->firstId;
    m_dragTex = m_active->dragCells;
    m_dragWidth = m_iconWidth;
    m_dragHeight = m_iconHeight;
    // The icon is held at the same relative point as the picture.
    if (m_iconHeight != m_pictureHeight && m_pictureHeight != 0.0f)
        g_dragDrop.grabY *= m_iconHeight / m_pictureHeight;
    // The caller must have stored the grab point in picture pixels before this. A point 40 across
    // a picture 100 wide becomes 20 on an icon 50 wide; a zero picture width is skipped to avoid
    // dividing by it.
    if (m_iconWidth != m_pictureWidth && m_pictureWidth != 0.0f)
        g_dragDrop.grabX *= m_iconWidth / m_pictureWidth;
    g_dragDrop.value = m_dragValue;
    g_dragDrop.kind = m_dragKind;
    g_dragDrop.icon = m_dragTex.cell[0][0];
    g_dragDrop.iconWidth = m_dragWidth;
    g_dragDrop.iconHeight = m_dragHeight;
    UNGUARD;
}

void cPicScroll::SelectCell(int c)
{
    // Expects a cell that holds a picture; the press handler checks c + m_scroll against m_count
    // first.
    m_selectedCell = c;
    m_activeIndex = c + m_scroll;
    SetActivePicToPos(m_activeIndex);
    UiPlaySound(m_sounds[1]);
}

void cPicScroll::FollowCell()
{
    // When neither the cell nor the scroll moved, the sum is the same picture and no change
    // command is posted.
    m_activeIndex = m_selectedCell + m_scroll;
    SetActivePicToPos(m_activeIndex);
}

void cPicScroll::HandleEvent(tEvent* e)
{
    GUARD("cPicScroll::HandleEvent");
    if (!m_visible || m_state == 3)
        return;
    cWnd::HandleEvent(e);
    // The base window goes first, and an event it has used up arrives here as UI_EVENT_NONE.
    if (e->type == UI_EVENT_NONE)
        return;
    const bool selected = m_parent && m_parent->m_selected == this;
    switch (e->type)
    {
    case UI_EVENT_COMMAND:
        // Another list's buttons send the same codes, so the target decides whose command this is.
        if (e->command.target != this)
            break;
        if (e->command.code == UI_CMD_PICS_FORWARD)
        {
            // Stops when the last picture is in the last cell: with 10 pictures and 4 visible,
            // m_scroll goes from 5 to 6 (4 + 1 + 5 <= 10) and no further. The buttons move only
            // the view, so the active picture may scroll out of sight.
            if (m_visibleCount + 1 + m_scroll <= m_count)
                ++m_scroll;
            ClearEvent(e);
        }
        else if (e->command.code == UI_CMD_PICS_BACK)
        {
            if (m_scroll > 0)
                --m_scroll;
            ClearEvent(e);
        }
        break;
    case UI_EVENT_MOVE:
        if (MouseInWnd(e->input.x, e->input.y))
        {
            if (m_selected)
                m_selected->UnSelectControls();
            m_selected = nullptr;
            ClearEvent(e);
        }
        break;
    case UI_EVENT_PRESS:
    {
        // Key codes from UI_KEY_MOUSE_LEFT upwards count as mouse buttons, so this relies on the
        // order of the codes.
        if (e->input.key < UI_KEY_MOUSE_LEFT || !MouseInWnd(e->input.x, e->input.y))
            break;
        const int c = MouseInCells(e->input.x, e->input.y);
        // A visible cell without a picture holds nothing to pick.
        if (c >= 0 && c + m_scroll < m_count)
        {
            if (e->input.key == UI_KEY_MOUSE_LEFT)
            {
                // Selecting comes first because the drag below takes whatever m_active holds.
                SelectCell(c);
                float fx, fy;
                CellOrigin(&fx, &fy);
                const float dx = float(e->input.x) - fx;
                const float dy = float(e->input.y) - (fy + (m_spacing + m_cellHeight) * float(c));
                // Only the picture's own area starts a drag; a press on the texts beside or below
                // it just selects.
                if (m_active && m_active->available && dx < m_pictureWidth && dy < m_pictureHeight)
                {
                    g_dragDrop.grabX = dx;
                    g_dragDrop.grabY = dy;
                    DragPic(m_activeIndex);
                }
            }
            else if (e->input.key == UI_KEY_MOUSE_RIGHT)
            {
                SelectCell(c);
                // Posted after the selection, so the receiver finds the clicked picture already
                // active.
                PostCommand(m_commandType, m_command, m_commandTarget);
            }
        }
        // A press inside the window is used up even when it hits no picture.
        ClearEvent(e);
        break;
    }
    case UI_EVENT_RELEASE:
    case UI_EVENT_REPEAT:
        // Keys act on release and on repeat, and only while the parent has this list selected.
        if (e->input.key >= UI_KEY_MOUSE_LEFT || !selected)
            break;
        switch (e->input.key)
        {
        case UI_KEY_ENTER:
            // Posted, and left for others as well.
            PostCommand(m_commandType, m_command, m_commandTarget);
            break;
        case UI_KEY_DOWN:
            // The selection moves down to the last visible cell, and from there the list scrolls
            // beneath it. With 4 cells and 10 pictures, cell 3 at scroll 0 becomes cell 3 at
            // scroll 1, list index 4.
            if (m_selectedCell < m_visibleCount - 1)
                ++m_selectedCell;
            else if (m_visibleCount + 1 + m_scroll <= m_count)
                ++m_scroll;
            FollowCell();
            ClearEvent(e);
            break;
        case UI_KEY_UP:
            // The mirror of the down key: at cell 0 with m_scroll 0 nothing moves.
            if (m_selectedCell > 0)
                --m_selectedCell;
            else if (m_scroll > 0)
                --m_scroll;
            FollowCell();
            ClearEvent(e);
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    UNGUARD;
}

void cPicScroll::Frame(float x0, float y0, float x1, float y1, uint32_t colour)
{
    auto line = [&](float ax, float ay, float bx, float by)
    {
        render->DrawLine2D(tRenderPoint2D{std::ceil(ax), std::ceil(ay)},
                           tRenderPoint2D{std::ceil(bx), std::ceil(by)}, colour);
    };
    // The far edges lie one pixel inside the rectangle: from 0 to 100, the lines are at 0 and 99.
    line(x0, y0, x1 - 1.0f, y0);
    line(x0, y0, x0, y1 - 1.0f);
    line(x0, y1 - 1.0f, x1 - 1.0f, y1 - 1.0f);
    line(x1 - 1.0f, y0, x1 - 1.0f, y1);
}

void cPicScroll::Draw()
{
    GUARD("cPicScroll::Draw");
    if (!m_visible || !render)
        return;
    float gx, gy;
    GetGlobalPos(&gx, &gy);
    tRenderRect area{gx, gy, gx + m_width, gy + m_height};
    render->DrawBar(area, 0xAA000000);
    Frame(gx, gy, gx + m_width, gy + m_height, m_lineColor);
    if (m_down)
        m_down->Draw();
    if (m_up)
        m_up->Draw();
    // The font may be null; pictures, lines and frames are still drawn, so each use of it below is
    // guarded.
    cFont* font = UiPrepareFont(this, m_font, m_fontScaleX, m_fontScaleY);
    const float small = 0.1f;
    const float rowHeight = 27.0f * g_uiScaleY;
    const float lineHeight = font ? font->m_fCellHeight * m_fontScaleY : 0.0f;
    // The offset that centres a text line in a row, with the line height cut to whole pixels: a
    // row of 27 and a line of 15.6 give (27 - 15) / 2 = 6.
    const float t = (rowHeight - float(int(lineHeight))) * 0.5f;
    if (font)
        font->m_colour = m_textColor;
    float fx, fy;
    CellOrigin(&fx, &fy);
    // Only the list's very first picture gets this backing, so it disappears once the list is
    // scrolled. The line colour keeps its RGB and takes a weak alpha.
    if (m_scroll == 0 && m_detail)
    {
        tRenderRect first{fx, fy, fx + m_cellWidth, fy + m_cellHeight};
        render->DrawBar(first, (m_lineColor & 0x00FFFFFFu) | 0x44000000u);
    }
    const int cells = std::min(m_visibleCount, m_count);
    tPicture* p = PictureAt(m_scroll);
    char number[16];
    for (int i = 0; i < cells && p; ++i, p = p->next)
    {
        const float top = fy + (m_spacing + m_cellHeight) * float(i);
        // Without detail mode the tint is m_pictureTint and availability does not show.
        const uint32_t tint = m_detail ? (p->available ? 0xFFFFFFFFu : 0xAAFFFFFFu) : m_pictureTint;
        UiDrawCell(p->cells.cell[0][0], fx, top, fx + m_pictureWidth, top + m_pictureHeight, tint);
        if (font)
        {
            // Set again for every cell, because a detailed cell leaves the font at its normal
            // scales.
            font->m_fScaleX = m_fontScaleX - small;
            font->m_fScaleY = m_fontScaleY - small;
            // Numbers count from 1 over the whole list: the top cell at m_scroll 3 shows 4.
            snprintf(number, sizeof number, "%d", m_scroll + i + 1);
            font->Text(fx + 2.0f, top + 2.0f, number);
        }
        if (m_detail)
        {
            const float below = top + m_pictureHeight;
            render->DrawLine2D(tRenderPoint2D{std::ceil(fx), std::ceil(below)},
                               tRenderPoint2D{std::ceil(fx + m_cellWidth), std::ceil(below)},
                               m_lineColor);
            render->DrawLine2D(
                tRenderPoint2D{std::ceil(fx), std::ceil(below + rowHeight)},
                tRenderPoint2D{std::ceil(fx + m_cellWidth), std::ceil(below + rowHeight)},
                m_lineColor);
            render->DrawLine2D(
                tRenderPoint2D{std::ceil(fx + m_pictureWidth), std::ceil(top)},
                tRenderPoint2D{std::ceil(fx + m_pictureWidth), std::ceil(below - m_margin)},
                m_lineColor);
            if (font)
            {
                // The name still small, the rest at the normal scales.
                font->Text(fx + m_pictureWidth + 2.0f, top + 2.0f, p->name);
                font->m_fScaleX = m_fontScaleX;
                font->m_fScaleY = m_fontScaleY;
                font->Text(fx + 2.0f, below + rowHeight + t, p->primary);
                font->Text(fx + m_pictureWidth + 2.0f, below + rowHeight + t, p->armour);
                // Measured after the normal scales are back, so the width matches the text as
                // drawn. A text 80 wide in a cell 200 wide starts 60 from the left.
                const float w = font->GetTextWidth(p->assignment);
                font->Text(fx + (m_cellWidth - w) * 0.5f, below + t, p->assignment);
            }
        }
        // The frame lies m_margin outside the cell on each side, so frames of neighbouring cells
        // overlap when the spacing is less than twice the margin.
        const float m = m_margin;
        Frame(fx - m, top - m, fx + m_cellWidth + m, top + m_cellHeight + m,
              p == m_active ? 0xFFFFF799u : m_lineColor);
    }
    UNGUARD;
}
