/*
 * Shows a horizontal strip of weapon pictures that can be scrolled, selected and dragged. The
 * pictures form a singly linked list in the order they were added, and the strip shows
 * m_visibleCells of them starting at m_firstVisible. Input moves that window or the selection,
 * then posts command codes to the owner, which reads the result from this object or from the
 * shared g_dragDrop. The selection is held as a list position, a screen cell and a picture
 * pointer. Scroll range, button sizes and colours are only stored by their setters, so they must
 * be set before SetArmsScrollTex builds the bar, and the step after it.
 */
#include "menu/legacy/Arms.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "objects/GameData.h"
#include "render/Render.h"
#include "ui/ScrollBar.h"
#include "ui/StaticText.h"

#include <cmath>

cArms::cArms(cWnd* parent)
    : cWnd(parent), m_scrollBar(nullptr), m_caption(nullptr), m_pics(nullptr), m_activePic(nullptr),
      m_activeCell(0), m_picCount(0), m_firstVisible(0), m_visibleCells(0), m_activeIndex(0),
      m_originX(0.0f), m_originY(0.0f), m_gap(0.0f), m_cellWidth(0.0f), m_cellHeight(0.0f),
      m_frameMargin(1.0f), m_kindCount{0, 0, 0, 0}, m_scrollMin(0),
      m_scrollMax(0), m_scrollValues{0.0f, 0.0f}, m_buttonValues{0.0f, 0.0f}, m_arrowWidth(0.0f),
      m_arrowHeight(0.0f), m_thumbWidth(0.0f), m_thumbHeight(0.0f), m_arrowStyle(0),
      m_thumbStyle(0), m_frameColor(0), m_scrollColor(0)
{
    m_type = WND_EQUIPPICTURE;
}

cArms::~cArms()
{
    GUARD("cArms::~cArms");
    while (m_pics)
    {
        // The next pointer is read before the node that holds it is deleted.
        tArmsPic* next = m_pics->next;
        SDELETE(m_pics);
        m_pics = next;
    }
    m_activePic = nullptr;
    if (m_scrollBar)
    {
        // Taken off the child list before deletion, so the base class destructor, which runs after
        // this body, does not meet a deleted child there.
        RemoveChild(m_scrollBar);
        SDELETE(m_scrollBar);
    }
    if (m_caption)
    {
        RemoveChild(m_caption);
        SDELETE(m_caption);
    }
    UNGUARD;
}

void cArms::SetWndColor(uint32_t frame, uint32_t scroll)
{
    m_frameColor = frame;
    m_scrollColor = scroll;
}

void cArms::SetPicPropreties(int visibleCells, float cellWidth, float cellHeight, float originX,
                             float originY, float gap, float frameMargin)
{
    m_visibleCells = visibleCells > 0 ? visibleCells : 0;
    m_firstVisible = 0;
    // Menu units become screen units here, once, so the g_uiScale values must already be set: a
    // cell width of 100 at scale 2 is stored as 200. The frame margin is kept as given. The strip
    // also goes back to its first picture.
    m_cellWidth = cellWidth * g_uiScaleX;
    m_cellHeight = cellHeight * g_uiScaleY;
    m_originX = originX * g_uiScaleX;
    m_originY = originY * g_uiScaleY;
    m_gap = gap * g_uiScaleY;
    m_frameMargin = frameMargin;
}

void cArms::AddPic(const tTexStruct* images, int weaponIndex)
{
    GUARD("cArms::AddPic");
    tArmsPic* pic = SNEW tArmsPic();
    // The image set is copied into the node, so the caller's need not outlive the call.
    pic->images = images ? *images : EmptyTexStruct();
    pic->weaponIndex = weaponIndex;
    pic->kind = 0;
    pic->weaponId = -1;
    pic->available = 0;
    pic->next = nullptr;
    // An index outside the game data, or no game data, still adds a picture, but with kind 0, id
    // -1 and not available, so it takes a cell and cannot be dragged.
    const tGameWeapon* weapon =
        g_gameData && weaponIndex >= 0 && weaponIndex < g_gameData->GetWeaponCount()
            ? g_gameData->GetWeapon(weaponIndex)
            : nullptr;
    if (weapon)
    {
        pic->kind = weapon->m_type;
        pic->weaponId = weapon->m_id;
        pic->available = weapon->m_available;
    }
    ++m_picCount;
    if (!m_pics)
    {
        // The first picture added becomes the selected one.
        m_pics = pic;
        m_activePic = pic;
        m_activeIndex = 0;
    }
    else
    {
        // Appending at the end keeps a picture's position equal to the order of the AddPic calls,
        // which the position-based methods rely on.
        tArmsPic* last = m_pics;
        while (last->next)
            last = last->next;
        last->next = pic;
    }
    // Kinds 11 to 14 are counted at kind - 11, so kind 13 raises m_kindCount[2]; other kinds are
    // in the total only.
    if (pic->kind >= 11 && pic->kind <= 14)
        ++m_kindCount[pic->kind - 11];
    UNGUARD;
}

tArmsPic* cArms::PicAt(int position) const
{
    if (position < 0)
        return nullptr;
    tArmsPic* p = m_pics;
    // Walks from the head, so the cost grows with the position; a position past the end runs out
    // of nodes and gives null.
    for (int i = 0; p && i < position; ++i)
        p = p->next;
    return p;
}

void cArms::SetActivePicToPos(int position)
{
    if (position <= 0)
    {
        // Zero and negative positions select the first picture, or null when the list is empty.
        m_activePic = m_pics;
        return;
    }
    // A position past the list (every item of a kind excluded) leaves the grid as it is.
    if (tArmsPic* p = PicAt(position))
        m_activePic = p;
}

void cArms::SetStaticText(float x, float y, const char* text, int font, float size, uint32_t colour)
{
    GUARD("cArms::SetStaticText");
    if (m_caption)
    {
        RemoveChild(m_caption);
        SDELETE(m_caption);
    }
    m_caption = SNEW cStaticText(this);
    m_caption->SetText(font, size, 0);
    m_caption->SetWndColor(colour, uint32_t(-1));
    m_caption->Text(x, y, text ? text : "");
    m_caption->SetDlgParent(m_owner);
    AddChild(m_caption);
    UNGUARD;
}

void cArms::SetArmsScroll(int minimum, int maximum, float a, float b)
{
    // Kept until SetArmsScrollTex builds the bar; a bar that already exists does not change.
    m_scrollMin = minimum;
    m_scrollMax = maximum;
    m_scrollValues[0] = a;
    m_scrollValues[1] = b;
}

void cArms::SetArmsScrollButtons(float a, float b, float arrowWidth, float arrowHeight,
                                 float thumbWidth, float thumbHeight, int arrowStyle,
                                 int thumbStyle)
{
    m_buttonValues[0] = a;
    m_buttonValues[1] = b;
    m_arrowWidth = arrowWidth;
    m_arrowHeight = arrowHeight;
    m_thumbWidth = thumbWidth;
    m_thumbHeight = thumbHeight;
    m_arrowStyle = arrowStyle;
    m_thumbStyle = thumbStyle;
}

void cArms::SetArmsScrollTex(const tTexStruct* arrow1, const tTexStruct* arrow2,
                             const tTexStruct* thumb)
{
    GUARD("cArms::SetArmsScrollTex");
    // Calling this again replaces the bar, and the new one does not carry over the steps given to
    // SetArmsStep.
    if (m_scrollBar)
    {
        RemoveChild(m_scrollBar);
        SDELETE(m_scrollBar);
    }
    m_scrollBar = SNEW cScrollBar(this);
    // The bar lies along the bottom edge, so the window's size must be set first. At scale 2 it is
    // 2 * 12 + 4 = 28 high; in a window 600 wide and 200 high it starts at y = 172 and is 600 - 28
    // - 14 = 558 wide.
    const float h = g_uiScaleY * 12.0f + 4.0f;
    m_scrollBar->SetPosition(0.0f, m_height - h);
    m_scrollBar->SetSize(m_width - h - g_uiScaleX * 7.0f, h);
    m_scrollBar->SetColor(0xFF000000);
    m_scrollBar->SetScroll(m_scrollMin, m_scrollMax, 1);
    m_scrollBar->SetScrollDown(m_arrowWidth, m_arrowHeight, m_arrowStyle, arrow1);
    m_scrollBar->SetScrollUp(m_arrowWidth, m_arrowHeight, m_arrowStyle, arrow2);
    m_scrollBar->SetScrollSlider(m_thumbWidth, m_thumbHeight, m_thumbStyle, thumb);
    m_scrollBar->SetWndColor(m_scrollColor, m_scrollColor, m_scrollColor, m_scrollColor);
    AddChild(m_scrollBar);
    UNGUARD;
}

void cArms::SetArmsStep(int step, int pageStep)
{
    if (!m_scrollBar)
        return;
    m_scrollBar->m_step = step;
    m_scrollBar->m_pageStep = pageStep;
}

void cArms::ChangeWeaponAvail(int weaponId, int available)
{
    // Stops at the first picture with the id, so a weapon added twice changes at its first place
    // alone.
    for (tArmsPic* p = m_pics; p; p = p->next)
        if (p->weaponId == weaponId)
        {
            p->available = available;
            return;
        }
}

void cArms::SetIdAsCrtPicture(int weaponId)
{
    int i = 0;
    for (tArmsPic* p = m_pics; p; p = p->next, ++i)
        if (p->weaponId == weaponId)
        {
            // Only the index is set: m_activePic, which Draw highlights and DragPic takes, stays
            // as it was, and so does m_activeCell. An id not in the list changes nothing.
            m_activeIndex = i;
            return;
        }
}

int cArms::GetIdFromIndex(int position, int kind) const
{
    // The kind must match too, so a position that holds a weapon of another kind gives -1, just
    // like one outside the list.
    const tArmsPic* p = position < m_picCount ? PicAt(position) : nullptr;
    return p && p->kind == kind ? p->weaponId : -1;
}

void cArms::CellOrigin(float* x, float* y) const
{
    *x = m_x + m_originX;
    *y = m_y + m_originY;
    // Hit testing, the grab point and drawing all start from this origin, so the cell under the
    // mouse is the one drawn there.
    MakePosGlobal(x, y);
}

int cArms::MouseInCells(int x, int y) const
{
    float ox, oy;
    CellOrigin(&ox, &oy);
    const float px = float(x), py = float(y);
    for (int i = 0; i < m_visibleCells; ++i)
    {
        const float left = ox + float(i) * (m_gap + m_cellWidth);
        // The left and top edges belong to a cell, the right and bottom ones do not, and the gap
        // belongs to none. With the origin at 10, width 100 and gap 5, cell 0 covers 10 up to 110
        // and cell 1 covers 115 up to 215, so x = 112 gives -1.
        if (left <= px && px < left + m_cellWidth && oy <= py && py < oy + m_cellHeight)
            return i;
    }
    return -1;
}

void cArms::DragPic()
{
    GUARD("cArms::DragPic");
    // An unavailable weapon can be selected but not dragged; the shared drag state then keeps
    // active and its payload as they were.
    if (!m_activePic || !m_activePic->available)
        return;
    g_dragDrop.active = 1;
    g_dragDrop.iconShown = 1;
    g_dragDrop.dropped = 0;
    m_dragKind = m_activePic->kind;
    m_dragValue = m_activePic->weaponId;
    m_dragTex = m_activePic->images;
    m_dragWidth = m_cellWidth - 4.0f;
    m_dragHeight = m_cellHeight - 4.0f;
    g_dragDrop.value = m_dragValue;
    g_dragDrop.kind = m_dragKind;
    // The icon under the pointer is the first cell of the picture's image set, drawn 4 units
    // smaller each way than the grid cell.
    g_dragDrop.icon = m_dragTex.cell[0][0];
    g_dragDrop.iconWidth = m_dragWidth;
    g_dragDrop.iconHeight = m_dragHeight;
    UiPlaySound(m_sounds[1]);
    UNGUARD;
}

void cArms::Select(int position, int cell)
{
    // The position counts through the whole list and the cell through the visible part, so callers
    // pass position = m_firstVisible + cell.
    m_activeIndex = position;
    m_activeCell = cell;
    SetActivePicToPos(position);
}

void cArms::PostToOwner(int code)
{
    PostCommand(UI_EVENT_COMMAND, code, m_owner);
}

void cArms::HandleEvent(tEvent* e)
{
    GUARD("cArms::HandleEvent");
    if (!m_visible || m_state == 3)
        return;
    // The bar gets the event before the strip. Its moves come back as UI_CMD_HSCROLL_CHANGED aimed
    // at this window, handled below.
    if (m_scrollBar)
        m_scrollBar->HandleEvent(e);
    switch (e->type)
    {
    case UI_EVENT_COMMAND:
        if (e->command.code == UI_CMD_HSCROLL_CHANGED && e->command.target == this)
        {
            const int v = m_scrollBar ? m_scrollBar->GetRirar() : 0;
            int first = v;
            // Keeps the last page full: with 10 pictures and 4 cells, a bar value of 8 gives 10 -
            // 4 = 6. With 3 pictures the same sum gives -1, which the next line raises to 0.
            if (v + m_visibleCells >= m_picCount)
                first = m_picCount - m_visibleCells;
            m_firstVisible = first > 0 ? first : 0;
            ClearEvent(e);
        }
        break;
    case UI_EVENT_MOVE:
        if (MouseInWnd(e->input.x, e->input.y))
        {
            if (m_selected)
            {
                m_selected->UnSelectControls();
                m_selected = nullptr;
            }
            ClearEvent(e);
        }
        break;
    case UI_EVENT_PRESS:
        if (e->input.key >= UI_KEY_MOUSE_LEFT && MouseInWnd(e->input.x, e->input.y))
        {
            const int c = MouseInCells(e->input.x, e->input.y);
            // A cell past the end of the list is drawn but holds no picture: with 8 pictures and
            // the strip starting at 6, cell 2 would be position 8 and is refused.
            const bool onPicture = c != -1 && m_firstVisible + c < m_picCount;
            if (onPicture && e->input.key == UI_KEY_MOUSE_LEFT)
            {
                // The selection is changed before the commands are posted, so an owner that
                // handles them finds the new picture.
                Select(m_firstVisible + c, c);
                PostToOwner(93);
                PostToOwner(533);
                // Held at the point of the cell where it was taken.
                float ox, oy;
                CellOrigin(&ox, &oy);
                // The offset is taken from the cell's own corner: with the origin at 10, width 100
                // and gap 5, a press at x = 130 in cell 1 gives 130 - 115 = 15.
                g_dragDrop.grabX = float(e->input.x) - (ox + float(c) * (m_gap + m_cellWidth));
                g_dragDrop.grabY = float(e->input.y) - oy;
                DragPic();
            }
            else if (onPicture && e->input.key == UI_KEY_MOUSE_RIGHT)
            {
                Select(m_firstVisible + c, c);
                PostToOwner(557);
                PostToOwner(533);
            }
            // A press inside the window is used up even when it misses the pictures, so it does
            // not act on anything behind.
            ClearEvent(e);
        }
        break;
    case UI_EVENT_DOUBLECLICK:
        if (e->input.key == UI_KEY_MOUSE_LEFT && !g_dragDrop.active &&
            MouseInWnd(e->input.x, e->input.y))
        {
            const int c = MouseInCells(e->input.x, e->input.y);
            if (c != -1 && m_firstVisible + c < m_picCount)
            {
                Select(m_firstVisible + c, c);
                PostToOwner(93);
                PostToOwner(533);
                // Fills in the same payload as DragPic but leaves the active flag and the grab
                // point alone, so no drag starts. Command 598 goes to the parent, not to the owner
                // as the other commands do.
                if (m_activePic && m_activePic->available)
                {
                    m_dragKind = m_activePic->kind;
                    m_dragValue = m_activePic->weaponId;
                    m_dragTex = m_activePic->images;
                    m_dragWidth = m_cellWidth - 4.0f;
                    m_dragHeight = m_cellHeight - 4.0f;
                    g_dragDrop.kind = m_dragKind;
                    g_dragDrop.value = m_dragValue;
                    g_dragDrop.icon = m_dragTex.cell[0][0];
                    g_dragDrop.iconWidth = m_dragWidth;
                    g_dragDrop.iconHeight = m_dragHeight;
                    UiPlaySound(m_sounds[1]);
                    PostCommand(UI_EVENT_COMMAND, 598, m_parent);
                }
            }
            ClearEvent(e);
        }
        break;
    case UI_EVENT_RELEASE:
    case UI_EVENT_REPEAT:
        // Keys below UI_KEY_MOUSE_LEFT are keyboard keys, so letting go of a mouse button does not
        // come in here.
        if (e->input.key < UI_KEY_MOUSE_LEFT &&
            (e->input.key == UI_KEY_RIGHT || e->input.key == UI_KEY_LEFT))
        {
            if (e->input.key == UI_KEY_RIGHT)
            {
                // The selection moves across the visible cells first, and the strip scrolls only
                // from the edge cell. With 10 pictures and 4 cells, cell 3 and first 2, 2 + 4 + 1
                // = 7 fits, so first becomes 3 and the index 6. At first = 6 the sum is 11 and the
                // strip stays. Left mirrors this down to 0.
                if (m_activeCell < m_visibleCells - 1)
                    ++m_activeCell;
                else if (m_firstVisible + m_visibleCells + 1 <= m_picCount)
                    ++m_firstVisible;
            }
            else
            {
                if (m_activeCell >= 1)
                    --m_activeCell;
                else if (m_firstVisible >= 1)
                    --m_firstVisible;
            }
            m_activeIndex = m_firstVisible + m_activeCell;
            SetActivePicToPos(m_activeIndex);
            PostToOwner(93);
            PostToOwner(533);
            ClearEvent(e);
        }
        break;
    default:
        break;
    }
    UNGUARD;
}

void cArms::Update()
{
    if (m_scrollBar)
        m_scrollBar->Update();
}

void cArms::Draw()
{
    GUARD("cArms::Draw");
    if (!m_visible || m_state == 3)
        return;
    if (m_scrollBar)
        m_scrollBar->Draw();
    if (m_caption)
        m_caption->Draw();
    // The bar and the caption have drawn themselves by now; the renderer is needed just for the
    // cells.
    if (!render)
        return;
    float ox, oy;
    CellOrigin(&ox, &oy);
    const float m = m_frameMargin;
    // The list is searched once for the first visible picture and then followed node by node. When
    // it runs out, pic stays null and the remaining cells are drawn as empty frames.
    const tArmsPic* pic = PicAt(m_firstVisible);
    for (int i = 0; i < m_visibleCells; ++i)
    {
        const float left = ox + float(i) * (m_gap + m_cellWidth), top = oy;
        uint32_t frame = m_frameColor;
        if (pic)
        {
            const tImageCell& cell = pic->images.cell[0][0];
            if (cell.shader != -1)
            {
                tRenderRect rect{left - m, top - m, left + m_cellWidth + m, top + m_cellHeight + m};
                // The picture may fill just part of its texture: 48 pixels of a 64-pixel texture
                // give 0.75. A size of 0 is replaced by 1 to avoid dividing by zero.
                const float size = cell.texSize > 0 ? float(cell.texSize) : 1.0f;
                tTextureRect uv{0.0f, 0.0f, cell.width / size, cell.height / size};
                render->DrawSprite(rect, uv, cell.shader, 0xFFFFFFFF);
                // The highlight needs a shader as well, so a selected picture without one keeps
                // the normal frame.
                if (pic == m_activePic)
                    frame = 0xFFFFF799;
            }
            pic = pic->next;
        }
        // Rounded up to whole pixels, so the four lines share the same corners.
        const float l = std::ceil(left - m), t = std::ceil(top - m),
                    r = std::ceil(left + m_cellWidth + m), b = std::ceil(top + m_cellHeight + m);
        render->DrawLine2D(tRenderPoint2D{l, t}, tRenderPoint2D{r, t}, frame);
        render->DrawLine2D(tRenderPoint2D{l, t}, tRenderPoint2D{l, b}, frame);
        render->DrawLine2D(tRenderPoint2D{l, b}, tRenderPoint2D{r, b}, frame);
        // Runs one pixel past the bottom line to close the lower right corner.
        render->DrawLine2D(tRenderPoint2D{r, t}, tRenderPoint2D{r, b + 1.0f}, frame);
    }
    UNGUARD;
}
