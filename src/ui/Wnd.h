#pragma once
// cWnd: the base of every window of the interface toolkit (menu hosts, dialogs, widgets), the UI
// event record tEvent with its queue, the image tables, and the state the whole toolkit shares.
//
// A window is a rectangle in pixels relative to its parent. Layout is done in the 640 x 480
// virtual frame: operations that take menu units multiply by g_uiScaleX / g_uiScaleY (screen
// width / 640 and height / 480, 1.0 until a host sets them), operations that take pixels store
// their arguments as they are. Windows form a tree (parent, first child, next sibling, one
// selected child); events travel down through HandleEvent, drawing through Draw. A window does
// not own its children through cWnd: dialogs and the widgets that build inner windows delete
// them. Every window owns its tool-tip text.
//
// Skin questions (GetTex, GetColor, GetSound, GetCurrentSkinNo, GetCurrentFontNo) and the dialog
// requests (ExecuteDlg, ActivateDlg) climb the parent chain until a window answers them: the
// menu host for the skin, the menu manager for the dialogs. A null answer is always possible.
//
// Input enters the one toolkit-wide event queue through GetEvents (at most one input event per
// UI frame); windows post commands with SetEvent and consume events with ClearEvent. Main thread
// only.

#include <cstdint>
#include <type_traits>

class cFont;
class cDialog;
class cWnd;
template <class T> class cQueue;
template <class T> class cList;

// --- event types ---
enum : int
{
    UI_EVENT_NONE = 0,
    UI_EVENT_COMMAND = 1,
    UI_EVENT_MOVE = 2,
    UI_EVENT_PRESS = 3,
    UI_EVENT_RELEASE = 4,
    UI_EVENT_DOUBLECLICK = 5,
    UI_EVENT_REPEAT = 6,
    UI_EVENT_BROADCAST = 7,
};

// --- key codes the toolkit tests (the input object's numbering) ---
enum : int
{
    UI_KEY_ESCAPE = 1,
    UI_KEY_BACKSPACE = 14,
    UI_KEY_TAB = 15,
    UI_KEY_ENTER = 28,
    UI_KEY_HOME = 199,
    UI_KEY_UP = 200,
    UI_KEY_LEFT = 203,
    UI_KEY_RIGHT = 205,
    UI_KEY_END = 207,
    UI_KEY_DOWN = 208,
    UI_KEY_DELETE = 211,
    UI_KEY_MOUSE_LEFT = 256,
    UI_KEY_MOUSE_RIGHT = 257,
    UI_KEY_WHEEL_UP = 264,
    UI_KEY_WHEEL_DOWN = 265,
};

// --- command codes the toolkit defines ---
enum : int
{
    UI_CMD_SCROLL_FORWARD = 0,
    UI_CMD_SCROLL_BACK = 1,
    UI_CMD_SLIDE_MOVED = 3,
    UI_CMD_HSCROLL_CHANGED = 6,
    UI_CMD_VSCROLL_CHANGED = 7,
    UI_CMD_BUTTON_DOWN = 8,
    UI_CMD_BUTTON_UP = 9,
    UI_CMD_LIST_CLICKED = 11,
    UI_CMD_PICS_FORWARD = 12,
    UI_CMD_PICS_BACK = 13,
    UI_CMD_PIC_CHANGED = 14,
    UI_CMD_ITEM_DROPPED = 15,
    UI_CMD_ITEM_DRAGGED = 16,
    UI_CMD_YES = 17,
    UI_CMD_NO = 18,
    UI_CMD_CLOSE = 19,
    UI_CMD_ANSWERED_YES = 20,
    UI_CMD_SCROLL_QUIET = 21,
    UI_CMD_NONE = 900,
};

// --- widget type codes ---
enum : int
{
    WND_PLAIN = 0,
    WND_BUTTON = 1,
    WND_GROUP = 2,
    WND_CHECKBUTTON = 3,
    WND_RADIOBUTTON = 4,
    WND_SLIDE = 5,
    WND_SLIDER = 6,
    WND_SCROLLBAR = 7,
    WND_TEXTVIEWER = 8,
    WND_STATICTEXT = 9,
    WND_LABEL = 10,
    WND_TOOLTIP = 11,
    WND_INPUTLINE = 12,
    WND_NUMINPUTLINE = 13,
    WND_LISTBOX = 14,
    WND_COMBOBOX = 15,
    WND_DIALOG = 16,
    WND_TABCONTROL = 17,
    WND_PICSCROLL = 18,
    WND_IMAGE = 19,
    WND_EQUIPPICTURE = 20,
    WND_LISTMULTI = 22,
    WND_TEXTSCROLLING = 23,
};

// One UI event. A plain record (the queue copies it bit for bit); never written to a file or
// the network. Build every event from a value-initialised record (tEvent e = tEvent();) so that
// whatever its layout does not use is 0.
struct tEventInput
{
    int x, y;    // pointer position in screen pixels when the event was taken
    int key;     // key code; 0 for a move
    int shifted; // 1 when a shift key was down
};
struct tEventCommand
{
    int16_t code;
    cWnd* target; // null when the code alone says it
    int value1, value2;
};
struct tEvent
{
    int type;
    union
    {
        tEventCommand command; // the larger layout first, so that {} clears the whole record
        tEventInput input;
    };
};

// One image cell: a shader slot (-1: empty), the square texture's size in texels, and the
// image's width and height inside it (texels, which are also its size in menu units).
struct tImageCell
{
    int shader;
    int texSize;
    float width;
    float height;
};
inline constexpr tImageCell kEmptyCell = {-1, -1, 0.0f, 0.0f};

// Four rows (states 0 normal, 1 highlighted, 2 pressed, 3 disabled) of nine cells: 0 top-left,
// 1 top, 2 top-right, 3 left, 4 centre, 5 right, 6 bottom-left, 7 bottom, 8 bottom-right.
struct tTexStruct
{
    tImageCell cell[4][9];
};
// A table of empty cells.
constexpr tTexStruct MakeEmptyTexStruct()
{
    tTexStruct t{};
    for (auto& row : t.cell)
        for (tImageCell& c : row)
            c = kEmptyCell;
    return t;
}
inline constexpr tTexStruct kEmptyTexStruct = MakeEmptyTexStruct();
tTexStruct EmptyTexStruct();

// A window's image table. Most windows (texts, the lines of a chat or a list panel) never get
// one: they share the empty table, which keeps them small and quick to make; SetImage gives a
// window its own copy. Read as a table: `cell[state][piece]`, `for (row : cell)`, Table().
class cWndCells
{
public:
    cWndCells() = default;
    ~cWndCells();
    cWndCells(const cWndCells&) = delete;
    cWndCells& operator=(const cWndCells&) = delete;
    cWndCells& operator=(const tTexStruct& table);
    const tTexStruct& Table() const { return *cell.table; }

    struct tRows
    {
        const tImageCell* operator[](int row) const { return table->cell[row]; }
        const tImageCell (*begin() const)[9] { return table->cell; }
        const tImageCell (*end() const)[9] { return table->cell + 4; }
        const tTexStruct* table = &kEmptyTexStruct;
    } cell;
};

// The cells a window shows while it is dragged. Few windows are ever dragged, and a window is
// made for every line of a chat or a list panel, so the table is made on first use: a window
// without it stays small enough for the allocator's quick sizes. It is read and written as a
// table (`cell[state][piece]`, assignment from a tTexStruct); until then it reads as zeros.
class cDragCells
{
public:
    cDragCells() = default;
    ~cDragCells();
    cDragCells(const cDragCells&) = delete;
    cDragCells& operator=(const cDragCells&) = delete;
    cDragCells& operator=(const tTexStruct& table);

    struct tRows
    {
        // A row of the table, made (zeroed) if there is none yet.
        tImageCell* operator[](int row);
        const tImageCell* operator[](int row) const;
        tTexStruct* table = nullptr;
    } cell;
};

// What the combo box (built with the toolkit's controls) shows to the dialog and the list box:
// a type-15 window derives from this as well as from cWnd, so the two fields are read through
// dynamic_cast and no layout is guessed.
class cComboState
{
public:
    virtual ~cComboState() = default;
    int m_listOpen = 0;        // non-zero while the drop-down list is shown
    int m_listNeedsScroll = 0; // 0 when every item fits in the drop-down's height
};

// A line of the text viewer and the scrolling text: a heap copy of the text and the next line.
struct tTextLine
{
    char* text;
    tTextLine* next;
};

// The drag-and-drop record the menu manager ends and draws.
struct tDragDrop
{
    int active;
    int iconShown;
    int dropped;
    int kind;           // -1 none
    int value;          // -1 none
    float grabX, grabY; // pointer minus the dragged window's corner when the drag began
    float iconWidth, iconHeight;
    tImageCell icon;
};

// --- the state the whole toolkit shares (one definition each, in Wnd.cpp) ---
extern cQueue<tEvent>* g_uiEvents; // the current UI event queue (128 records)
extern cList<cFont*>* g_uiFonts;   // the font list the hosts fill; owned by the toolkit
extern int g_uiManagerCount;       // menu managers in existence
extern cDialog* g_topDialog;       // the top dialog of the manager that ran UpdateMenu last
extern tDragDrop g_dragDrop;
extern int g_textEntry; // 1 while an input line is being edited
// Where the last active input line drew its caret: visible phase, x, y (whole pixels) and the
// phase's start tick. Reset by the menu managers.
extern int g_caretBlink[4];
extern float g_uiScaleX; // screen width / 640
extern float g_uiScaleY; // screen height / 480
// The scrolled panels' clip region (left, top, right, bottom in screen pixels); all 0 while no
// scrolled panel draws.
extern float g_uiClipRect[4];
// The pointer position GetEvents saw last.
extern int g_uiPointerX;
extern int g_uiPointerY;

// Plays a sound slot; nothing for -1 or without a sound interface.
void UiPlaySound(int sound);
void UiPlaySoundDuplicate(int sound);
// A heap copy of a text from the accounted allocator (null for null), and its release.
char* UiCopyText(const char* text);
void UiFreeText(char*& text);
// Reads a game file line by line (at most 255 characters a line; a longer one continues on the
// next line) until its end, handing each line to add; 0 when the file does not open.
int UiReadLines(const char* path, void (*add)(void* context, const char* line), void* context);
// The window's font of that number with the given scales written on it (fonts are shared); null
// when the list holds no such font.
cFont* UiPrepareFont(cWnd* window, int font, float scaleX, float scaleY);
// The screen size in pixels (640 x 480 without a renderer).
int UiScreenWidth();
int UiScreenHeight();
// Draws one image cell stretched over a rectangle; nothing for an empty cell or a texture size
// that is not positive.
void UiDrawCell(const tImageCell& cell, float x0, float y0, float x1, float y1, uint32_t colour);

// A field of a window's rectangle, visibility or place in the tree. It reads like its value, but
// only cWnd's own operations write it, and every write that changes it tells the window whose
// child list it concerns (see cWnd::ChildrenStamp). A subclass or a caller that wants to move,
// size, show, hide or relink a window therefore goes through those operations, and no change
// escapes the windows that keep indexes of their children.
template <class T> class tWndField
{
public:
    tWndField(const tWndField&) = default;
    operator T() const { return m_value; }
    T operator->() const requires std::is_pointer_v<T> { return m_value; }
    T Get() const { return m_value; }

private:
    friend class cWnd;
    explicit tWndField(T value) : m_value(value) {}
    tWndField& operator=(const tWndField&) = default;
    tWndField& operator=(T value)
    {
        m_value = value;
        return *this;
    }
    T m_value;
};

class cWnd
{
public:
    explicit cWnd(cWnd* parent);
    virtual ~cWnd();
    cWnd(const cWnd&) = delete;
    cWnd& operator=(const cWnd&) = delete;

    // --- virtual operations, in slot order ---
    virtual void HandleEvent(tEvent* e);
    virtual void MoveTo(float x, float y);
    virtual void SetState(int state);
    virtual void Draw2(int state);
    virtual void Draw();
    virtual void Update() {}
    virtual void UnSelectControls();
    virtual void SetWndColor(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3);
    virtual void GetData(void* buffer) {}
    virtual void SetData(const void* buffer) {}
    virtual int DataSize() { return 0; }
    virtual const tTexStruct* GetTex(int number);
    virtual uint32_t GetColor(int number, int skin);
    virtual int GetCurrentSkinNo();
    virtual int GetCurrentFontNo();
    virtual int GetSound(int number);
    virtual int ExecuteDlg(cDialog* dialog);
    virtual int ActivateDlg(cDialog* dialog);
    virtual void Drag() {}
    virtual void Drop() {}
    // The entry of the toolkit's font list; null for a number the list does not hold.
    virtual cFont* GetFont(int number);

    // --- placement and looks ---
    void SetWnd(float x, float y, float width, float height, int id); // menu units
    void SetPosition(float x, float y);                               // pixels
    void SetSize(float width, float height);                          // pixels
    void SetImage(int style, const tTexStruct* table, int nineSlice);
    void SetColor(uint32_t colour);
    void SetDlgParent(cWnd* owner) { m_owner = owner; }
    void AddChild(cWnd* child);
    // Makes child the first of this window's children.
    void AddChildFirst(cWnd* child);
    void ShowWnd(int visible);
    // Moves the window into another window's care (the parent field only; AddChild links it).
    void SetParentWnd(cWnd* parent);
    // Links a chain of windows kept outside any child list (a tab control's pages).
    void SetNextSibling(cWnd* next);
    // Clears the child list without touching the children (their owner deletes them).
    void DropChildren();
    // Draws the window as if it stood dx, dy pixels further left and up (a scrolled panel's
    // content offset). Nobody is told: the window is back in place when this returns.
    void DrawShifted(float dx, float dy);
    // Changes whenever a child of this window is moved, sized, shown or hidden, when the child
    // list changes, and when a child's own child list changes. Equal stamps mean the children's
    // rectangles, visibility and order are what they were.
    uint32_t ChildrenStamp() const { return m_childrenStamp; }
    int MouseInWnd(int x, int y) const
    {
        float gx, gy;
        GetGlobalPos(&gx, &gy);
        const float px = float(x), py = float(y);
        return gx <= px && px < gx + m_width && gy <= py && py < gy + m_height ? 1 : 0;
    }
    void MakePosGlobal(float* x, float* y) const
    {
        for (const cWnd* p = m_parent; p; p = p->m_parent)
        {
            *x += p->m_x;
            *y += p->m_y;
        }
    }
    void MakePosLocal(float* x, float* y) const;
    // The window's own screen position.
    void GetGlobalPos(float* x, float* y) const
    {
        *x = m_x;
        *y = m_y;
        MakePosGlobal(x, y);
    }
    void SetSound(int state, int sound);
    const char* GetToolTipText() const { return m_toolTip; }
    void SetToolTipText(const char* text);
    void SetTabOrder(int number);
    void SetDragDrop(int mode, int kind, int value);
    void SetDragDrop(int mode, int kind, int value, int unused, float iconWidth, float iconHeight);
    void SetCommand(int code, int eventType, cWnd* target);
    cWnd* FindChildrenWithId(int id);
    void DrawWnd(int state);
    // Takes a window out of this window's child list (nothing when it is not there).
    void RemoveChild(cWnd* child);

    // --- the event queue ---
    static void GetEvents();
    static void SetEvent(const tEvent* e);
    static void ClearEvent(tEvent* e);
    // Posts {type, code, target} built from a cleared record.
    static void PostCommand(int type, int code, cWnd* target);

    // --- fields, in the order the window base keeps them ---
    int m_id;
    int m_type;
    tWndField<float> m_x, m_y;
    tWndField<float> m_width, m_height;
    int m_style;
    int m_tabOrder;
    int m_sounds[4];
    int m_state;
    tWndField<cWnd*> m_parent;
    tWndField<cWnd*> m_firstChild;
    tWndField<cWnd*> m_nextSibling;
    cWnd* m_owner;
    cWnd* m_selected;
    tWndField<int> m_visible;
    cWndCells m_tex;
    int m_nineSlice;
    int m_imageMode;
    uint32_t m_fillColor;
    char* m_toolTip;
    int m_dragMode;
    cDragCells m_dragTex;
    float m_dragWidth, m_dragHeight;
    int m_dragKind;
    int m_dragValue;
    int m_carried;
    int m_command;
    int m_commandType;
    cWnd* m_commandTarget;
    uint32_t m_tints[4];
    // Set by the classes whose HandleEvent does nothing with a non-broadcast event away from
    // the window while it is not its parent's selected child: their parent skips the call then.
    // A subclass whose HandleEvent does more clears it.
    int m_quietAway = 0;

protected:
    // The default handling with the hit test of a pointer event already made (the widgets that
    // test the point themselves make it once).
    // children false keeps the event from the children (a window that routes to them itself).
    void HandleEventInside(tEvent* e, bool inside, bool children = true);
    // Tells the parent that what the window draws may reach other rows than before (a text's
    // font or size changed), as a move would.
    void ReachChanged() { Touched(); }

private:
    uint32_t m_childrenStamp = 0;
    // The end of the child list, so that appending to a long list (a chat panel's lines) does
    // not walk it. Trusted only while no sibling link was set from outside the list's own
    // operations since it was taken (s_siblingLinks counts those, for every list at once).
    cWnd* m_lastChild = nullptr;
    uint32_t m_lastChildLinks = 0;
    static inline uint32_t s_siblingLinks = 0;
    // Tells the parent that this window's rectangle, visibility or child list changed.
    void Touched()
    {
        if (m_parent.m_value)
            ++m_parent.m_value->m_childrenStamp;
    }
    void ChildrenChanged()
    {
        ++m_childrenStamp;
        Touched();
    }

public:
    // Appended after the window base's own slots: the page a tab control shows (the tab
    // control of the toolkit's controls answers it), which FindChildrenWithId searches. Null for
    // every other window.
    virtual cWnd* CurrentPage() { return nullptr; }
};
