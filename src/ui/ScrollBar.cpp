/*
 * Turns arrow clicks, drags and clicks on the track into one clamped integer and tells the parent
 * when to read it. An arrow's command is aimed at the bar itself, so it returns through
 * HandleEvent, which sets the value, moves the slide and posts a change command that carries no
 * value; the parent then asks GetRirar. Update repeats the step while an arrow is held. Size,
 * orientation and tints are read as the parts are built, so they come first. cScrollBar2 changes
 * how the parts are built, tinted and drawn, and inherits the rest.
 */
#include "ui/ScrollBar.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "platform/Time.h"
#include "render/Render.h"
#include "ui/Button.h"

#include <cmath>

cScrollBar::cScrollBar(cWnd* parent)
    : cWnd(parent), m_value(0), m_min(0), m_max(0), m_step(1), m_pageStep(10), m_orientation(1),
      m_repeating(0), m_repeatStart(0), m_trackPressed(0), m_arrowDown(nullptr), m_arrowUp(nullptr),
      m_slide(nullptr), m_frameColor(0xFF54646D), m_slideTint(0), m_arrowTint(0),
      m_arrowPressedTint(0)
{
    m_type = WND_SCROLLBAR;
}

cScrollBar::~cScrollBar()
{
    GUARD("cScrollBar::~cScrollBar");
    DropChildren();
    if (m_arrowDown)
        SDELETE(m_arrowDown);
    if (m_arrowUp)
        SDELETE(m_arrowUp);
    if (m_slide)
        SDELETE(m_slide);
    m_arrowDown = m_arrowUp = nullptr;
    m_slide = nullptr;
    UNGUARD;
}

// Works before or after the parts exist: the tints are stored for the part builders and also put
// on parts already made.
void cScrollBar::SetWndColor(uint32_t frame, uint32_t slide, uint32_t arrow, uint32_t arrowPressed)
{
    m_frameColor = frame;
    m_slideTint = slide;
    m_arrowTint = arrow;
    m_arrowPressedTint = arrowPressed;
    for (cButton* b : {m_arrowDown, m_arrowUp})
        if (b)
            b->cWnd::SetWndColor(arrow, arrow, arrowPressed, arrow);
    if (m_slide)
        m_slide->cWnd::SetWndColor(slide, slide, slide, slide);
}

// Only stores: the value is not clamped until the next SetRirar, and the slide stays put until
// MoveSlide. The part builders choose their layout by the orientation, so set it before calling
// them.
void cScrollBar::SetScroll(int minimum, int maximum, int orientation)
{
    m_min = minimum;
    m_max = maximum;
    m_orientation = orientation;
}

// The maximum wins when the range is inverted: with minimum 0 and maximum -32, a value of 5 ends
// at -32. The slide is not moved and the parent is not told; callers do that.
void cScrollBar::SetRirar(int value)
{
    m_value = value;
    if (m_value < m_min)
        m_value = m_min;
    if (m_value > m_max)
        m_value = m_max;
}

void cScrollBar::MoveSlide()
{
    if (m_slide)
        m_slide->SetPos(m_max == m_min ? 0 : m_value);
}

void cScrollBar::Notify()
{
    PostCommand(UI_EVENT_COMMAND, m_orientation ? UI_CMD_HSCROLL_CHANGED : UI_CMD_VSCROLL_CHANGED,
                m_parent);
}

// With value 8, maximum 10 and delta 5, the value becomes 10 and the sound plays. A second call
// leaves it at 10 in silence, yet still tells the parent if notify is set.
void cScrollBar::StepBy(int delta, bool notify)
{
    const int before = m_value;
    SetRirar(m_value + delta);
    if (m_value != before)
        UiPlaySound(m_sounds[2]);
    MoveSlide();
    if (notify)
        Notify();
}

void cScrollBar::SetScrollDown(float width, float height, int style, const tTexStruct* table)
{
    GUARD("cScrollBar::SetScrollDown");
    cButton* b = SNEW cButton(this);
    b->SetWnd(0.0f, 0.0f, width, height, -1);
    b->SetPosition(2.0f, 2.0f);
    b->SetImage(style, table, 1);
    b->cWnd::SetWndColor(m_arrowTint, m_arrowTint, m_arrowPressedTint, m_arrowTint);
    b->SetCommand(UI_CMD_SCROLL_BACK, UI_EVENT_COMMAND, this);
    AddChild(b);
    m_arrowDown = b;
    UNGUARD;
}

void cScrollBar::SetScrollUp(float width, float height, int style, const tTexStruct* table)
{
    GUARD("cScrollBar::SetScrollUp");
    cButton* b = SNEW cButton(this);
    b->SetWnd(0.0f, 0.0f, width, height, -1);
    // SetPosition takes pixels while the size is given in menu units, so it is scaled here. A
    // 10-unit arrow at scale 1.5 in a bar 200 pixels wide starts at 200 - 2 - 15 = 183.
    if (m_orientation)
        b->SetPosition(m_width - 2.0f - g_uiScaleX * width, 2.0f);
    else
        b->SetPosition(2.0f, m_height - 2.0f - g_uiScaleY * height);
    b->SetImage(style, table, 1);
    b->cWnd::SetWndColor(m_arrowTint, m_arrowTint, m_arrowPressedTint, m_arrowTint);
    b->SetCommand(UI_CMD_SCROLL_FORWARD, UI_EVENT_COMMAND, this);
    AddChild(b);
    m_arrowUp = b;
    UNGUARD;
}

void cScrollBar::SetScrollSlider(float width, float height, int style, const tTexStruct* table)
{
    GUARD("cScrollBar::SetScrollSlider");
    cSlide* s = SNEW cSlide(this);
    s->SetWnd(0.0f, 0.0f, width, height, -1);
    const float downW = m_arrowDown ? m_arrowDown->m_width : 0.0f,
                downH = m_arrowDown ? m_arrowDown->m_height : 0.0f;
    const float upW = m_arrowUp ? m_arrowUp->m_width : 0.0f,
                upH = m_arrowUp ? m_arrowUp->m_height : 0.0f;
    if (m_orientation)
        s->SetPosition(downW + 3.0f, 2.0f);
    else
        s->SetPosition(2.0f, downH + 3.0f);
    s->SetImage(style, table, 1);
    s->cWnd::SetWndColor(m_slideTint, m_slideTint, m_slideTint, m_slideTint);
    AddChild(s);
    // The 6 is three pixels at each end, two of inset and one of gap. A 200-pixel bar with
    // 16-pixel arrows and a 20-pixel slide gives 200 - 32 - 20 - 6 = 142: the slide starts at 19
    // and its far edge stops at 181, one short of the arrow at 182.
    const float travel = m_orientation ? m_width - downW - upW - s->m_width - 6.0f
                                       : m_height - downH - upH - s->m_height - 6.0f;
    s->SetSlide(int(travel), m_orientation ? 1 : 0);
    m_slide = s;
    UNGUARD;
}

void cScrollBar::HandleEvent(tEvent* e)
{
    GUARD("cScrollBar::HandleEvent");
    if (!m_visible || m_state == 3)
        return;
    // During a drag the slide gets each event wherever the pointer is, so the drag goes on outside
    // the bar.
    const bool dragging = m_slide && m_slide->m_dragging;
    if (dragging)
        m_slide->HandleEvent(e);
    else if (e->type >= UI_EVENT_MOVE && e->type <= UI_EVENT_RELEASE)
    {
        // Before the base handler runs, the part under the pointer becomes the bar's selected
        // child and the bar its parent's. The first match wins, arrows before slide, and the old
        // selection is told to let go first.
        cWnd* part = nullptr;
        for (cWnd* p : {static_cast<cWnd*>(m_arrowDown), static_cast<cWnd*>(m_arrowUp),
                        static_cast<cWnd*>(m_slide)})
            if (p && !part && p->MouseInWnd(e->input.x, e->input.y))
                part = p;
        if (part || MouseInWnd(e->input.x, e->input.y))
        {
            if (part && m_selected != part)
            {
                if (m_selected)
                    m_selected->UnSelectControls();
                m_selected = part;
            }
            if (m_parent && m_parent->m_selected != this)
            {
                if (m_parent->m_selected)
                    m_parent->m_selected->UnSelectControls();
                m_parent->m_selected = this;
            }
        }
        cWnd::HandleEvent(e);
    }
    else
        cWnd::HandleEvent(e);
    if (e->type == UI_EVENT_NONE)
        return;

    const bool inside = e->type >= UI_EVENT_MOVE && e->type <= UI_EVENT_REPEAT &&
                        MouseInWnd(e->input.x, e->input.y);
    if ((e->type == UI_EVENT_COMMAND || e->type == UI_EVENT_BROADCAST) && e->command.target == this)
    {
        switch (e->command.code)
        {
        case UI_CMD_SCROLL_FORWARD:
            StepBy(m_step, false);
            ClearEvent(e);
            Notify();
            break;
        case UI_CMD_SCROLL_BACK:
            StepBy(-m_step, false);
            ClearEvent(e);
            Notify();
            break;
        case UI_CMD_SLIDE_MOVED:
        {
            const int before = m_value;
            // The slide is the source here, so MoveSlide is not needed. The parent is told even if
            // the value came out the same.
            SetRirar(m_slide ? m_slide->GetPos() : m_value);
            if (m_value != before)
                UiPlaySound(m_sounds[2]);
            ClearEvent(e);
            Notify();
            break;
        }
        case UI_CMD_BUTTON_DOWN:
            m_repeatStart = GetTickCount();
            m_repeating = 1;
            ClearEvent(e);
            break;
        case UI_CMD_BUTTON_UP:
            m_repeating = 0;
            ClearEvent(e);
            break;
        case UI_CMD_SCROLL_QUIET:
            SetRirar(m_value + m_step);
            UiPlaySound(m_sounds[2]);
            MoveSlide();
            ClearEvent(e);
            break;
        default:
            break;
        }
    }
    else if (e->type == UI_EVENT_MOVE && inside && !(m_slide && m_slide->m_dragging))
    {
        if (m_selected)
            m_selected->UnSelectControls();
        m_selected = nullptr;
        ClearEvent(e);
    }
    else if (e->type == UI_EVENT_PRESS && e->input.key >= UI_KEY_MOUSE_LEFT && inside)
    {
        // The press only marks the track; the page step waits for the release. A release without
        // this mark does nothing here.
        m_trackPressed = 1;
        ClearEvent(e);
    }
    else if (e->type == UI_EVENT_RELEASE && e->input.key == UI_KEY_MOUSE_LEFT && inside &&
             m_trackPressed)
    {
        m_trackPressed = 0;
        float sx = 0.0f, sy = 0.0f;
        if (m_slide)
            m_slide->GetGlobalPos(&sx, &sy);
        // Measured from the slide's left or top edge. With the slide at x 120 and a page step of
        // 10, a click at 90 takes value 40 to 30 and a click at 300 takes it to 50, if the range
        // allows.
        const bool back = m_orientation ? float(e->input.x) < sx : float(e->input.y) < sy;
        SetRirar(back ? m_value - m_pageStep : m_value + m_pageStep);
        UiPlaySound(m_sounds[2]);
        MoveSlide();
        Notify();
        ClearEvent(e);
    }
    UNGUARD;
}

// m_repeating says that a hold began, m_held which arrow is still down. The unsigned subtraction
// stays right when the tick counter wraps: from 0xFFFFFFF0 to 0xD0 it gives 224 ms, past the
// delay.
void cScrollBar::Update()
{
    GUARD("cScrollBar::Update");
    // After the first 190 ms the value moves one step every frame while an arrow is held.
    if (m_repeating && m_arrowDown && m_arrowDown->m_held && GetTickCount() - m_repeatStart > 190)
        StepBy(-m_step, true);
    if (m_repeating && m_arrowUp && m_arrowUp->m_held && GetTickCount() - m_repeatStart > 190)
        StepBy(m_step, true);
    UNGUARD;
}

// Losing the selection ends a running repeat and forgets a press on the track, so a later release
// pages nothing.
void cScrollBar::UnSelectControls()
{
    GUARD("cScrollBar::UnSelectControls");
    m_repeating = 0;
    m_trackPressed = 0;
    SetState(0);
    cWnd::UnSelectControls();
    UNGUARD;
}

void cScrollBar::Draw()
{
    GUARD("cScrollBar::Draw");
    if (!m_visible)
        return;
    cWnd::Draw();
    if (m_arrowDown)
        m_arrowDown->Draw();
    if (m_arrowUp)
        m_arrowUp->Draw();
    if (m_slide)
        m_slide->Draw();
    if (!render)
        return;
    float gx, gy;
    GetGlobalPos(&gx, &gy);
    const float W = m_width, H = m_height;
    // Rounds up to whole pixels: 10.2 becomes 11. Drawn after the parts, the frame lies over them.
    auto line = [&](float x0, float y0, float x1, float y1)
    {
        render->DrawLine2D(tRenderPoint2D{std::ceil(x0), std::ceil(y0)},
                           tRenderPoint2D{std::ceil(x1), std::ceil(y1)}, m_frameColor);
    };
    line(gx, gy, gx + W - 1.0f, gy);
    line(gx, gy, gx, gy + H - 1.0f);
    line(gx, gy + H - 1.0f, gx + W, gy + H - 1.0f);
    line(gx + W - 1.0f, gy, gx + W - 1.0f, gy + H);
    UNGUARD;
}

// --- cScrollBar2 ---

cScrollBar2::cScrollBar2(cWnd* parent) : cScrollBar(parent)
{
    m_type = WND_SCROLLBAR;
}

cScrollBar2::~cScrollBar2() = default;

void cScrollBar2::Adopt(cWnd* part)
{
    part->SetParentWnd(this);
    AddChild(part);
}

cButton* cScrollBar2::MakeArrow(float along, float width, float height, int style,
                                const tTexStruct* table, int command)
{
    GUARD("cScrollBar2::MakeArrow");
    cButton* b = SNEW cButton(m_parent);
    // The bar's size is in pixels, but SetWnd takes menu units. A bar 24 pixels high at scale 1.5
    // is 16 units, so an arrow 12 units high sits 2 units from the top.
    const float barW = m_width / g_uiScaleX, barH = m_height / g_uiScaleY;
    b->SetParentWnd(this);
    if (m_orientation)
        b->SetWnd(along, (barH - height) * 0.5f, width, height, -1);
    else
        b->SetWnd((barW - width) * 0.5f, along, width, height, -1);
    b->SetImage(style, table, 1);
    b->cWnd::SetWndColor(m_arrowTint, m_arrowTint, m_arrowPressedTint, m_arrowTint);
    b->SetCommand(command, UI_EVENT_COMMAND, this);
    Adopt(b);
    return b;
    UNGUARD;
}

// Hides the base method rather than overriding it, so call it through a cScrollBar2. A 16-unit
// arrow starts at -15 and ends at 1.
void cScrollBar2::SetScrollDown(float width, float height, int style, const tTexStruct* table)
{
    // Just before the track, overlapping it by one unit.
    m_arrowDown = MakeArrow(1.0f - (m_orientation ? width : height), width, height, style, table,
                            UI_CMD_SCROLL_BACK);
}

void cScrollBar2::SetScrollUp(float width, float height, int style, const tTexStruct* table)
{
    // Just after the track's end.
    const float length = m_orientation ? m_width / g_uiScaleX : m_height / g_uiScaleY;
    m_arrowUp = MakeArrow(length, width, height, style, table, UI_CMD_SCROLL_FORWARD);
}

void cScrollBar2::SetScrollSlider(float width, float height, int style, const tTexStruct* table)
{
    GUARD("cScrollBar2::SetScrollSlider");
    cSlide* s = SNEW cSlide(m_parent);
    const float barW = m_width / g_uiScaleX, barH = m_height / g_uiScaleY;
    s->SetParentWnd(this);
    if (m_orientation)
        s->SetWnd(0.0f, (barH - height) * 0.5f, width, height, -1);
    else
        s->SetWnd((barW - width) * 0.5f, 0.0f, width, height, -1);
    s->SetImage(style, table, 1);
    s->cWnd::SetWndColor(m_slideTint, m_slideTint, m_slideTint, m_slideTint);
    Adopt(s);
    // The arrows lie outside the track, so they are not taken off and need not exist yet. A
    // 20-pixel slide in a 200-pixel bar travels 181, so its far edge passes the end by one pixel.
    const float travel =
        m_orientation ? m_width - s->m_width + 1.0f : m_height - s->m_height + 1.0f;
    s->SetSlide(int(travel), m_orientation ? 1 : 0);
    m_slide = s;
    UNGUARD;
}

void cScrollBar2::SetWndColor(uint32_t bar, uint32_t slide, uint32_t button, uint32_t buttonPressed)
{
    cScrollBar::SetWndColor(bar, slide, button, buttonPressed);
    cWnd::SetWndColor(bar, bar, bar, bar);
}

void cScrollBar2::Draw()
{
    GUARD("cScrollBar2::Draw");
    if (!m_visible)
        return;
    cWnd::Draw();
    if (m_arrowDown)
        m_arrowDown->Draw();
    if (m_arrowUp)
        m_arrowUp->Draw();
    if (m_slide)
        m_slide->Draw();
    UNGUARD;
}
