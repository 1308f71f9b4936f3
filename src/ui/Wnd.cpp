/*
 * Implements the toolkit's base window: its place in the window tree, hit testing, event routing
 * and default drawing, plus the image tables, text helpers and shared state around it. GetEvents
 * turns input into records on one shared queue, and SetEvent and PostCommand add to the same
 * queue. HandleEvent carries a record down the tree: pointer events select the window under the
 * pointer, other events follow the selection and broadcasts ignore it, until ClearEvent marks the
 * record consumed. Screen positions are summed from the parents' offsets at each use, so moving a
 * window carries its children along without touching them.
 */
#include "ui/Wnd.h"

#include "foundation/common/List.h"
#include "foundation/common/Queue.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/File.h"
#include "foundation/file/FileManager.h"
#include "foundation/input/Input.h"
#include "render/Font.h"
#include "render/Render.h"
#include "sound/QVSoundInterface.h"

#include <cstring>

cQueue<tEvent>* g_uiEvents = nullptr;
cList<cFont*>* g_uiFonts = nullptr;
int g_uiManagerCount = 0;
cDialog* g_topDialog = nullptr;
// Kind, value and the icon's shader start at -1 because 0 is a usable value for them; with shader
// -1, UiDrawCell draws nothing.
tDragDrop g_dragDrop = {0, 0, 0, -1, -1, 0.0f, 0.0f, 0.0f, 0.0f, {-1, -1, 0.0f, 0.0f}};
int g_textEntry = 0;
int g_caretBlink[4] = {0, 0, 0, 0};
float g_uiScaleX = 1.0f;
float g_uiScaleY = 1.0f;
float g_uiClipRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
// GetEvents compares the input object with this pair, so the first call reports a move unless the
// pointer really is at 0, 0.
int g_uiPointerX = 0;
int g_uiPointerY = 0;

tTexStruct EmptyTexStruct()
{
    return kEmptyTexStruct;
}

// The table is owned exactly when it is not the shared empty one. The const_cast is sound because
// an owned table was created non-const by operator=.
cWndCells::~cWndCells()
{
    if (cell.table != &kEmptyTexStruct)
    {
        tTexStruct* owned = const_cast<tTexStruct*>(cell.table);
        SDELETE(owned);
    }
}

// Once a window owns a table it keeps it: later assignments, even of an empty table, overwrite it
// in place. Before that, only a table that differs from the empty one costs an allocation.
cWndCells& cWndCells::operator=(const tTexStruct& table)
{
    if (cell.table != &kEmptyTexStruct)
        *const_cast<tTexStruct*>(cell.table) = table;
    // An empty table given (no skin, or a look without pictures) is the shared one.
    else if (memcmp(&table, &kEmptyTexStruct, sizeof table) != 0)
        cell.table = SNEW tTexStruct(table);
    return *this;
}

cDragCells::~cDragCells()
{
    if (cell.table)
        SDELETE(cell.table);
}

cDragCells& cDragCells::operator=(const tTexStruct& table)
{
    if (!cell.table)
        cell.table = SNEW tTexStruct(table);
    else
        *cell.table = table;
    return *this;
}

// Merely indexing a non-const object allocates the table, even for a read. Code that only looks
// should go through a const reference, which gets the shared zeros below.
tImageCell* cDragCells::tRows::operator[](int row)
{
    if (!table)
        table = SNEW tTexStruct();
    return table->cell[row];
}

const tImageCell* cDragCells::tRows::operator[](int row) const
{
    // These zeros are not the same as kEmptyCell: the shader is 0, not -1. UiDrawCell still skips
    // such a cell, because its texture size is 0.
    static const tTexStruct kZeros = {};
    return (table ? table : &kZeros)->cell[row];
}

void UiPlaySound(int sound)
{
    if (sound >= 0 && g_soundInterface)
        g_soundInterface->Play(sound);
}

void UiPlaySoundDuplicate(int sound)
{
    if (sound >= 0 && g_soundInterface)
        g_soundInterface->PlayDuplicate(sound);
}

// The copy belongs to the caller and is released with UiFreeText. The n + 1 takes the terminating
// zero along.
char* UiCopyText(const char* text)
{
    GUARD("UiCopyText");
    if (!text)
        return nullptr;
    const size_t n = strlen(text);
    char* copy = static_cast<char*>(SMALLOC(n + 1));
    memcpy(copy, text, n + 1);
    return copy;
    UNGUARD;
}

// Takes the pointer by reference and nulls it, so a second call on the same variable does nothing.
void UiFreeText(char*& text)
{
    GUARD("UiFreeText");
    if (text)
        SFREE(text);
    text = nullptr;
    UNGUARD;
}

// The same buffer serves each line, so add must copy any text it wants to keep. A null path or a
// missing file manager gives 0, like a file that does not open.
int UiReadLines(const char* path, void (*add)(void* context, const char* line), void* context)
{
    GUARD("UiReadLines");
    cFile* file = g_fileManager && path ? g_fileManager->Open(path) : nullptr;
    if (!file)
        return 0;
    char line[256];
    try
    {
        while (!file->Eof())
        {
            // If ReadStr stores nothing, add receives an empty line rather than the previous one
            // again.
            line[0] = 0;
            file->ReadStr(line, 255);
            add(context, line);
        }
    }
    catch (...)
    {
        // An exception from reading or from add must not leave the file open, so it is closed here
        // before the exception travels on.
        SDELETE(file);
        throw;
    }
    SDELETE(file);
    return 1;
    UNGUARD;
}

// The scales stay on the shared font until someone writes others, so call this right before
// drawing or measuring rather than once at start-up.
cFont* UiPrepareFont(cWnd* window, int font, float scaleX, float scaleY)
{
    cFont* f = window->GetFont(font);
    if (f)
    {
        f->m_fScaleX = scaleX;
        f->m_fScaleY = scaleY;
    }
    return f;
}

int UiScreenWidth()
{
    return render ? render->m_config.nWidth : 640;
}

int UiScreenHeight()
{
    return render ? render->m_config.nHeight : 480;
}

void UiDrawCell(const tImageCell& cell, float x0, float y0, float x1, float y1, uint32_t colour)
{
    // A cell without a positive texture size would give infinite or negative coordinates.
    if (cell.shader == -1 || cell.texSize <= 0 || !render)
        return;
    tRenderRect rect{x0, y0, x1, y1};
    const float size = float(cell.texSize);
    // Texture coordinates are fractions of the square texture, measured from its top-left corner:
    // a 64 x 32 image in a 256 texel texture ends at 0.25, 0.125.
    tTextureRect uv{0.0f, 0.0f, cell.width / size, cell.height / size};
    render->DrawSprite(rect, uv, cell.shader, colour);
}

// --- construction ---

cWnd::cWnd(cWnd* parent)
    : m_id(-1), m_type(WND_PLAIN), m_x(0.0f), m_y(0.0f), m_width(0.0f), m_height(0.0f), m_style(0),
      m_tabOrder(-1), m_sounds{-1, -1, -1, -1}, m_state(0), m_parent(parent), m_firstChild(nullptr),
      m_nextSibling(nullptr), m_owner(nullptr), m_selected(nullptr), m_visible(1),
      m_nineSlice(1), m_imageMode(0), m_fillColor(0), m_toolTip(nullptr),
      m_dragMode(0), m_dragWidth(0.0f), m_dragHeight(0.0f), m_dragKind(0),
      m_dragValue(0), m_carried(0), m_command(UI_CMD_NONE), m_commandType(UI_EVENT_COMMAND),
      m_commandTarget(nullptr), m_tints{0, 0, 0, 0}
{
}

// Only the tool tip needs releasing by hand; the two cell tables free themselves as members.
// Children and the parent's links are left alone, so a window must be taken out of its parent's
// list before that list is walked again.
cWnd::~cWnd()
{
    GUARD("cWnd::~cWnd");
    UiFreeText(m_toolTip);
    UNGUARD;
}

// --- virtual defaults ---

void cWnd::MoveTo(float x, float y)
{
    SetPosition(x, y);
}

// The style bits say which states a window can take: 4 allows highlighted, 2 pressed, 1 disabled.
// A state that is not allowed leaves the current one in place, so style 6 accepts 0, 1 and 2 and
// ignores 3. State 0 is accepted from any state, including disabled.
void cWnd::SetState(int state)
{
    switch (state)
    {
    case 0:
        m_state = 0;
        break;
    case 1:
        if (m_style & 4)
            m_state = 1;
        break;
    case 2:
        if (m_style & 2)
            m_state = 2;
        break;
    case 3:
        if (m_style & 1)
            m_state = 3;
        break;
    default:
        break;
    }
}

void cWnd::Draw2(int state)
{
    GUARD("cWnd::Draw2");
    if (!m_visible)
        return;
    // The state is swapped by direct assignment because SetState could refuse it or run a
    // subclass's override. A number outside 0 to 3 draws the window in its current state.
    const int saved = m_state;
    if (state >= 0 && state <= 3)
        m_state = state;
    // The qualified call draws the plain base look even when a subclass overrides Draw.
    cWnd::Draw();
    m_state = saved;
    UNGUARD;
}

// Draws this window only, not its children. An image window shows either its nine pieces or cell 0
// of the state's row stretched over the whole rectangle; otherwise a fill colour of 0 means there
// is nothing to draw.
void cWnd::Draw()
{
    GUARD("cWnd::Draw");
    if (!m_visible || !render)
        return;
    float gx, gy;
    GetGlobalPos(&gx, &gy);
    if (m_imageMode == 1)
    {
        if (m_nineSlice == 1)
            DrawWnd(m_state);
        else
            UiDrawCell(m_tex.cell[m_state & 3][0], gx, gy, gx + m_width, gy + m_height,
                       m_tints[m_state & 3]);
    }
    else if (m_fillColor != 0)
    {
        tRenderRect rect{gx, gy, gx + m_width, gy + m_height};
        render->DrawBar(rect, m_fillColor);
    }
    UNGUARD;
}

// Runs down the chain of selected windows, resetting each one. The m_selected pointers stay set,
// which is why HandleEventInside also has to cope with a selected window whose state is 0.
void cWnd::UnSelectControls()
{
    GUARD("cWnd::UnSelectControls");
    SetState(0);
    if (m_selected)
        m_selected->UnSelectControls();
    UNGUARD;
}

void cWnd::SetWndColor(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3)
{
    m_tints[0] = c0;
    m_tints[1] = c1;
    m_tints[2] = c2;
    m_tints[3] = c3;
}

const tTexStruct* cWnd::GetTex(int number)
{
    return m_parent ? m_parent->GetTex(number) : nullptr;
}

uint32_t cWnd::GetColor(int number, int skin)
{
    return m_parent ? m_parent->GetColor(number, skin) : 0;
}

int cWnd::GetCurrentSkinNo()
{
    return m_parent ? m_parent->GetCurrentSkinNo() : -1;
}

int cWnd::GetCurrentFontNo()
{
    return m_parent ? m_parent->GetCurrentFontNo() : -1;
}

int cWnd::GetSound(int number)
{
    return m_parent ? m_parent->GetSound(number) : -1;
}

int cWnd::ExecuteDlg(cDialog* dialog)
{
    return m_parent ? m_parent->ExecuteDlg(dialog) : 0;
}

int cWnd::ActivateDlg(cDialog* dialog)
{
    return m_parent ? m_parent->ActivateDlg(dialog) : 0;
}

cFont* cWnd::GetFont(int number)
{
    if (!g_uiFonts || number < 0 || number >= g_uiFonts->Count())
        return nullptr;
    return *g_uiFonts->Get(number);
}

// --- HandleEvent ---

void cWnd::HandleEvent(tEvent* e)
{
    // A disabled window ignores even broadcasts, and through it they miss its children too; a
    // hidden one still takes them.
    GUARD("cWnd::HandleEvent");
    if (m_state == 3 || (!m_visible && e->type != UI_EVENT_BROADCAST))
        return;
    // Only move, press and release are tested against the rectangle. Double clicks, key repeats
    // and commands count as not inside, so they reach a window only while it is its parent's
    // selected child.
    const bool inside = e->type >= UI_EVENT_MOVE && e->type <= UI_EVENT_RELEASE &&
                        MouseInWnd(e->input.x, e->input.y);
    // Away from the pointer and not selected, only a broadcast has anything to do here.
    if (!inside && e->type != UI_EVENT_BROADCAST && !(m_parent && m_parent->m_selected == this))
        return;
    HandleEventInside(e, inside);
    UNGUARD;
}

void cWnd::HandleEventInside(tEvent* e, bool inside, bool children)
{
    GUARD("cWnd::HandleEventInside");
    if (m_state == 3)
        return;
    if (!m_visible && e->type != UI_EVENT_BROADCAST)
        return;
    if (inside && e->type >= UI_EVENT_MOVE && e->type <= UI_EVENT_RELEASE)
    {
        if (e->type == UI_EVENT_PRESS && e->input.key == UI_KEY_MOUSE_LEFT &&
            (m_dragMode == 1 || m_dragMode == 3))
        {
            float gx, gy;
            GetGlobalPos(&gx, &gy);
            // The grab offset must be stored before Drag runs, so that an override can already use
            // it. With the pointer at 130 and the window's left edge at 100, grabX is 30.
            g_dragDrop.grabX = float(e->input.x) - gx;
            g_dragDrop.grabY = float(e->input.y) - gy;
            Drag();
        }
        else if (e->type == UI_EVENT_RELEASE && e->input.key == UI_KEY_MOUSE_LEFT &&
                 (m_dragMode == 2 || m_dragMode == 3))
            Drop();

        // The event that brings the pointer in only selects and highlights. A press changes the
        // state to pressed only if the window was already selected when it arrived.
        if (m_parent && m_parent->m_selected != this)
        {
            // The pointer has just entered this window.
            if (m_parent->m_selected)
                m_parent->m_selected->UnSelectControls();
            // The old selection is reset before the pointer is replaced, since afterwards there
            // would be no way to reach its chain of selected children.
            m_parent->m_selected = this;
            if (m_style & 4)
            {
                const int was = m_state;
                SetState(1);
                // The highlight sound plays only when coming from the normal state, so a window
                // that was already highlighted or pressed stays silent.
                if (was == 0)
                    UiPlaySoundDuplicate(m_sounds[1]);
            }
        }
        else if (m_parent)
        {
            // A move highlights again when the window was reset while still selected. It also
            // turns a pressed window back to highlighted, even with the button held.
            if (e->type == UI_EVENT_MOVE && (m_style & 4))
            {
                if (m_state == 0)
                    UiPlaySoundDuplicate(m_sounds[1]);
                SetState(1);
            }
            else if (e->type == UI_EVENT_PRESS && e->input.key == UI_KEY_MOUSE_LEFT &&
                     (m_style & 2))
                SetState(2);
            else if (e->type == UI_EVENT_RELEASE && e->input.key == UI_KEY_MOUSE_LEFT)
            {
                // After a release, a window with style 6 returns to highlighted, while one with
                // style 2 or 3, which has no highlight, returns to normal.
                if (m_style & 4)
                    SetState(1);
                if (m_style == 2 || m_style == 3)
                    SetState(0);
            }
        }
    }
    // Drag, Drop or an overridden SetState may have consumed the event above.
    if (e->type == UI_EVENT_NONE)
        return;
    // Children see non-broadcast events only through a selected window. A window without a parent
    // is never selected, so the base handling passes only broadcasts down from it.
    if (!children || (e->type != UI_EVENT_BROADCAST && !(m_parent && m_parent->m_selected == this)))
        return;
    // The walk stops as soon as a child consumes the event. The next link is read after the
    // child's handler returns, so a child must not be deleted inside its own HandleEvent.
    for (cWnd* c = m_firstChild; c && e->type != UI_EVENT_NONE; c = c->m_nextSibling)
        c->HandleEvent(e);
    UNGUARD;
}

// --- placement and looks ---

void cWnd::SetWnd(float x, float y, float width, float height, int id)
{
    // Menu units become pixels here: on a screen 1280 wide, with g_uiScaleX at 2, an x of 100 is
    // stored as 200.
    SetPosition(x * g_uiScaleX, y * g_uiScaleY);
    SetSize(width * g_uiScaleX, height * g_uiScaleY);
    m_id = id;
}

void cWnd::SetPosition(float x, float y)
{
    // Compared bit for bit, so that a NaN written again still counts as no change.
    if (memcmp(&m_x.m_value, &x, sizeof x) == 0 && memcmp(&m_y.m_value, &y, sizeof y) == 0)
        return;
    m_x = x;
    m_y = y;
    Touched();
}

void cWnd::SetSize(float width, float height)
{
    if (memcmp(&m_width.m_value, &width, sizeof width) == 0 &&
        memcmp(&m_height.m_value, &height, sizeof height) == 0)
        return;
    m_width = width;
    m_height = height;
    Touched();
}

void cWnd::ShowWnd(int visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    Touched();
}

void cWnd::SetParentWnd(cWnd* parent)
{
    if (m_parent == parent)
        return;
    // Touched speaks to the current parent, so it is called once before the change and once after;
    // both the old and the new parent see their stamp move.
    Touched();
    m_parent = parent;
    Touched();
}

void cWnd::SetNextSibling(cWnd* next)
{
    // The list this window is in need not be its parent's: every remembered list end is doubted.
    ++s_siblingLinks;
    m_nextSibling = next;
    Touched();
}

// The children keep their own parent and sibling links, so their owner has to delete or relink
// them.
void cWnd::DropChildren()
{
    m_firstChild = nullptr;
    m_lastChild = nullptr;
    m_selected = nullptr;
    ChildrenChanged();
}

void cWnd::DrawShifted(float dx, float dy)
{
    // The fields are written directly because SetPosition would raise the parent's stamp on every
    // draw. Descendants shift as well, since their screen positions are summed through this
    // window.
    const float x = m_x, y = m_y;
    m_x = x - dx;
    m_y = y - dy;
    Draw();
    m_x = x;
    m_y = y;
}

// A null table changes style and slicing but keeps the cells the window already has.
void cWnd::SetImage(int style, const tTexStruct* table, int nineSlice)
{
    m_style = style;
    if (table)
        m_tex = *table;
    m_nineSlice = nineSlice;
    m_imageMode = 1;
}

void cWnd::SetColor(uint32_t colour)
{
    m_imageMode = 0;
    m_fillColor = colour;
}

// Appends without setting the child's parent field, which comes from its constructor or
// SetParentWnd. The child must not already be in this list: re-adding the last one would link it
// to itself.
void cWnd::AddChild(cWnd* child)
{
    if (!child)
        return;
    // A child taken from the middle of another list cuts that list: its remembered end may be
    // gone from it.
    if (child->m_nextSibling)
        ++s_siblingLinks;
    child->m_nextSibling = nullptr;
    ChildrenChanged();
    if (!m_firstChild)
    {
        m_firstChild = child;
        m_lastChild = child;
        m_lastChildLinks = s_siblingLinks;
        return;
    }
    cWnd* last = m_lastChild;
    // The remembered end is used only if it exists, no outside link was made since it was noted
    // and nothing follows it. Otherwise the list is walked once and the end found is remembered
    // for the next append.
    if (!last || m_lastChildLinks != s_siblingLinks || last->m_nextSibling)
    {
        last = m_firstChild;
        while (last->m_nextSibling)
            last = last->m_nextSibling;
    }
    last->m_nextSibling = child;
    m_lastChild = child;
    m_lastChildLinks = s_siblingLinks;
}

void cWnd::AddChildFirst(cWnd* child)
{
    if (!child)
        return;
    if (child->m_nextSibling)
        ++s_siblingLinks;
    child->m_nextSibling = m_firstChild;
    // Only an empty list gets a new end here; in any other case the last child stays the same.
    if (!m_firstChild)
    {
        m_lastChild = child;
        m_lastChildLinks = s_siblingLinks;
    }
    m_firstChild = child;
    ChildrenChanged();
}

void cWnd::RemoveChild(cWnd* child)
{
    cWnd* before = nullptr;
    for (cWnd* c = m_firstChild; c; before = c, c = c->m_nextSibling)
        if (c == child)
        {
            if (before)
                before->m_nextSibling = child->m_nextSibling;
            else
                m_firstChild = child->m_nextSibling;
            child->m_nextSibling = nullptr;
            // The end moves back to the child before it, or to null when the list is now empty.
            if (m_lastChild == child)
                m_lastChild = before;
            // Without this the parent would go on routing events by a window that is no longer its
            // child and may soon be deleted.
            if (m_selected == child)
                m_selected = nullptr;
            ChildrenChanged();
            return;
        }
}

// The inverse of MakePosGlobal. The sum starts at the parent, so the result is relative to the
// parent's corner, not this window's own: with parents at 100 and 20, screen x 150 becomes 30.
void cWnd::MakePosLocal(float* x, float* y) const
{
    for (const cWnd* p = m_parent; p; p = p->m_parent)
    {
        *x -= p->m_x;
        *y -= p->m_y;
    }
}

void cWnd::SetSound(int state, int sound)
{
    if (state >= 0 && state <= 3)
        m_sounds[state] = sound;
}

void cWnd::SetToolTipText(const char* text)
{
    GUARD("cWnd::SetToolTipText");
    // The old copy is freed first, so text must not be the pointer that GetToolTipText returned
    // for this window.
    UiFreeText(m_toolTip);
    m_toolTip = UiCopyText(text);
    UNGUARD;
}

// The -2 is written straight into the direct children and goes no deeper. A slider marks only its
// slide, and a scroll bar passes -2 on only when it is given -2 itself.
void cWnd::SetTabOrder(int number)
{
    m_tabOrder = number;
    // The inner parts of the composite widgets are their children.
    switch (m_type)
    {
    case WND_GROUP:
    case WND_LISTBOX:
    case WND_COMBOBOX:
        for (cWnd* c = m_firstChild; c; c = c->m_nextSibling)
            c->m_tabOrder = -2;
        break;
    case WND_SLIDER:
        for (cWnd* c = m_firstChild; c; c = c->m_nextSibling)
            if (c->m_type == WND_SLIDE)
                c->m_tabOrder = -2;
        break;
    case WND_SCROLLBAR:
        if (number == -2)
            for (cWnd* c = m_firstChild; c; c = c->m_nextSibling)
                c->m_tabOrder = -2;
        break;
    default:
        break;
    }
}

// HandleEventInside starts a drag for modes 1 and 3 and accepts a drop for modes 2 and 3. The look
// and size are copied now, so call this after SetImage and SetSize; later changes do not reach the
// dragged picture.
void cWnd::SetDragDrop(int mode, int kind, int value)
{
    m_dragMode = mode;
    m_dragKind = kind;
    m_dragValue = value;
    m_dragTex = m_tex.Table();
    m_dragWidth = m_width;
    m_dragHeight = m_height;
}

// The icon size replaces the window size that the shorter form has just stored, and is kept as
// given, without the menu scale.
void cWnd::SetDragDrop(int mode, int kind, int value, int unused, float iconWidth, float iconHeight)
{
    SetDragDrop(mode, kind, value);
    m_dragWidth = iconWidth;
    m_dragHeight = iconHeight;
}

void cWnd::SetCommand(int code, int eventType, cWnd* target)
{
    m_command = code;
    m_commandType = eventType;
    m_commandTarget = target;
}

// Looks at direct children, the children of groups, and the page a tab control currently shows,
// including groups on that page. Ids on other pages or in a group within a group are not found.
// The first match in list order wins, so an id inside an early group hides the same id on a later
// direct child.
cWnd* cWnd::FindChildrenWithId(int id)
{
    for (cWnd* c = m_firstChild; c; c = c->m_nextSibling)
    {
        if (c->m_id == id)
            return c;
        if (c->m_type == WND_TABCONTROL)
        {
            cWnd* page = c->CurrentPage();
            for (cWnd* p = page ? page->m_firstChild.Get() : nullptr; p; p = p->m_nextSibling)
            {
                if (p->m_id == id)
                    return p;
                if (p->m_type == WND_GROUP)
                    for (cWnd* g = p->m_firstChild; g; g = g->m_nextSibling)
                        if (g->m_id == id)
                            return g;
            }
        }
        else if (c->m_type == WND_GROUP)
        {
            for (cWnd* g = c->m_firstChild; g; g = g->m_nextSibling)
                if (g->m_id == id)
                    return g;
        }
    }
    return nullptr;
}

void cWnd::DrawWnd(int state)
{
    GUARD("cWnd::DrawWnd");
    // The mask keeps the row within the table's four states whatever number a caller passes.
    const int s = state & 3;
    const tImageCell* c = m_tex.cell[s];
    float gx, gy;
    GetGlobalPos(&gx, &gy);
    const float W = m_width, H = m_height, sx = g_uiScaleX, sy = g_uiScaleY;
    const uint32_t tint = m_tints[s];
    // Corners first, then the edges, then the centre. The right edge and the centre take their
    // widths from the top-right corner, the left edge its own.
    UiDrawCell(c[0], gx, gy, gx + sx * c[0].width, gy + sy * c[0].height, tint);
    UiDrawCell(c[2], gx + W - sx * c[2].width, gy, gx + W, gy + sy * c[2].height, tint);
    UiDrawCell(c[6], gx, gy + H - sy * c[6].height, gx + sx * c[6].width, gy + H, tint);
    UiDrawCell(c[8], gx + W - sx * c[8].width, gy + H - sy * c[8].height, gx + W, gy + H, tint);
    // Corners keep their scaled size and the edges fill what is left: for a window 200 wide at
    // scale 1, with top corners 10 and 12 wide, the top edge runs from 10 to 188.
    UiDrawCell(c[1], gx + sx * c[0].width, gy, gx + W - sx * c[2].width, gy + sy * c[0].height,
               tint);
    UiDrawCell(c[7], gx + sx * c[6].width, gy + H - sy * c[6].height, gx + W - sx * c[8].width,
               gy + H, tint);
    UiDrawCell(c[3], gx, gy + sy * c[0].height, gx + sx * c[3].width, gy + H - sy * c[6].height,
               tint);
    UiDrawCell(c[5], gx + W - sx * c[2].width, gy + sy * c[2].height, gx + W,
               gy + H - sy * c[8].height, tint);
    UiDrawCell(c[4], gx + sx * c[0].width, gy + sy * c[2].height, gx + W - sx * c[2].width,
               gy + H - sy * c[8].height, tint);
    UNGUARD;
}

// --- the event queue ---

void cWnd::GetEvents()
{
    GUARD("cWnd::GetEvents");
    if (!g_input || !g_uiEvents)
        return;
    tEvent e = tEvent();
    // The new position is remembered even if a key event replaces the move below. That movement is
    // then not reported on its own; a press or release carries the position instead.
    if (g_input->m_mouseX != g_uiPointerX || g_input->m_mouseY != g_uiPointerY)
    {
        e.type = UI_EVENT_MOVE;
        e.input.x = g_input->m_mouseX;
        e.input.y = g_input->m_mouseY;
        g_uiPointerX = g_input->m_mouseX;
        g_uiPointerY = g_input->m_mouseY;
    }
    if (g_input->KeyHit())
    {
        const int shifted = g_input->GetShifted();
        int key = 0, kind = 0;
        if (g_input->GetKey(&key, &kind))
        {
            tEvent k = tEvent();
            k.input.x = g_input->m_mouseX;
            k.input.y = g_input->m_mouseY;
            k.input.key = key;
            k.input.shifted = shifted;
            switch (kind)
            {
            case KEY_PRESS:
                k.type = UI_EVENT_PRESS;
                e = k;
                break;
            case KEY_RELEASE:
                k.type = UI_EVENT_RELEASE;
                e = k;
                break;
            case KEY_DOUBLECLICK:
                // A keyboard key's double click leaves the event as it was.
                if (key >= UI_KEY_MOUSE_LEFT)
                {
                    k.type = UI_EVENT_DOUBLECLICK;
                    e = k;
                }
                break;
            case KEY_REPEAT:
                k.type = UI_EVENT_REPEAT;
                // Repeats carry no position; HandleEvent does not hit-test them.
                k.input.x = k.input.y = 0;
                e = k;
                break;
            default:
                break;
            }
        }
    }
    if (e.type != UI_EVENT_NONE)
        g_uiEvents->EnQ(e);
    UNGUARD;
}

void cWnd::SetEvent(const tEvent* e)
{
    GUARD("cWnd::SetEvent");
    if (e && e->type != UI_EVENT_NONE && g_uiEvents)
        g_uiEvents->EnQ(*e);
    UNGUARD;
}

// The old type tells which half of the union is in use, so the payload is cleared before the type
// is overwritten. A broadcast's payload is left as it was.
void cWnd::ClearEvent(tEvent* e)
{
    if (e->type == UI_EVENT_COMMAND)
        e->command.code = 0;
    else if (e->type >= UI_EVENT_MOVE && e->type <= UI_EVENT_REPEAT)
        e->input = tEventInput{0, 0, 0, 0};
    e->type = UI_EVENT_NONE;
}

// Nothing is posted for type none, without a queue, or when Append gives no place. The code is
// narrowed to 16 bits, so it must lie between -32768 and 32767.
void cWnd::PostCommand(int type, int code, cWnd* target)
{
    // Written in the queue's own place: an event made aside and copied in was read back whole
    // right after its narrower fields were stored, which stalled every post.
    tEvent* e = type != UI_EVENT_NONE && g_uiEvents ? g_uiEvents->Append() : nullptr;
    if (!e)
        return;
    *e = tEvent();
    e->type = type;
    e->command.code = int16_t(code);
    e->command.target = target;
}
