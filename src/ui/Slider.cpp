/*
 * Keeps an integer value within its range and shows it as a thumb on a framed track. Changes run
 * two ways: a drag moves the thumb, whose command brings the new value in through ThumbValue,
 * while keys, track clicks and SetData set the value first and then place the thumb from it. Both
 * ways go through SetRirar, which posts the command and clamps. Size and orientation have to be
 * set before SetSlideButton, because it works out the thumb's travel from them once.
 */
#include "ui/Slider.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "render/Font.h"
#include "render/Render.h"

#include <cmath>
#include <cstdio>
#include <cstring>

cSlider::cSlider(cWnd* parent)
    : cWnd(parent), m_value(0), m_min(0), m_max(0), m_clickStep(10), m_horizontal(1),
      m_frameColor(0xFF54646D), m_thumbTint(0), m_thumb(nullptr), m_captionFont(-1),
      m_captionScaleX(0.0f), m_captionScaleY(0.0f), m_captionX(0.0f), m_captionY(0.0f),
      m_captionColor(0)
{
    m_type = WND_SLIDER;
}

cSlider::~cSlider()
{
    GUARD("cSlider::~cSlider");
    DeleteThumb();
    UNGUARD;
}

void cSlider::DeleteThumb()
{
    GUARD("cSlider::DeleteThumb");
    if (!m_thumb)
        return;
    // Taken out of the child list and cleared from the member before it is deleted, so neither
    // still points at the thumb while it goes.
    RemoveChild(m_thumb);
    cSlide* thumb = m_thumb;
    m_thumb = nullptr;
    SDELETE(thumb);
    UNGUARD;
}

void cSlider::SetSlider(int minimum, int maximum, int horizontal)
{
    m_min = minimum;
    m_max = maximum;
    m_horizontal = horizontal;
}

void cSlider::SetSlideButton(float width, float height, int style, const tTexStruct* table)
{
    GUARD("cSlider::SetSlideButton");
    DeleteThumb();
    cSlide* thumb = SNEW cSlide(this);
    if (m_horizontal)
        SetSize(m_width, m_height + 4.0f);
    else
        SetSize(m_width + 4.0f, m_height);
    thumb->SetWnd(0.0f, 0.0f, width, height, -1);
    thumb->SetPosition(2.0f, 2.0f);
    thumb->cWnd::SetWndColor(m_thumbTint, m_thumbTint, m_thumbTint, m_thumbTint);
    thumb->SetImage(style, table, 1);
    AddChild(thumb);
    // Two pixels stay free at each end: a track 100 pixels long with a thumb 12 pixels long leaves
    // 100 - 12 - 4 = 84 pixels of travel.
    const float travel =
        m_horizontal ? m_width - thumb->m_width - 4.0f : m_height - thumb->m_height - 4.0f;
    thumb->SetSlide(int(travel), m_horizontal);
    m_thumb = thumb;
    UNGUARD;
}

// The tint is kept even without a thumb, and SetSlideButton applies it to the thumb it builds, so
// the two calls may come in either order.
void cSlider::SetWndColor(uint32_t frame, uint32_t thumb)
{
    m_frameColor = frame;
    m_thumbTint = thumb;
    if (m_thumb)
        m_thumb->cWnd::SetWndColor(thumb, thumb, thumb, thumb);
}

// The font size is multiplied by the menu scale here, once, whereas the offset stays in menu units
// until Draw scales it.
void cSlider::SetButton(float x, float y, int font, float size, uint32_t colour)
{
    m_captionX = x;
    m_captionY = y;
    m_captionFont = font;
    m_captionScaleX = size * g_uiScaleX;
    m_captionScaleY = size * g_uiScaleY;
    m_captionColor = colour;
}

void cSlider::SetStandard(const char* toolTip)
{
    GUARD("cSlider::SetStandard");
    SetSlider(0, 100, 1);
    SetToolTipText(toolTip);
    SetSlideButton(12.0f, 12.0f, 0, GetTex(3));
    SetDlgParent(m_parent);
    if (m_parent)
        m_parent->AddChild(this);
    SetSound(2, GetSound(10));
    UNGUARD;
}

void cSlider::SetRirar(int value)
{
    GUARD("cSlider::SetRirar");
    // Compared before clamping: asking beyond an end at that end still posts.
    if (value != m_value)
        PostCommand(m_commandType, m_command, m_commandTarget);
    // At 95 in a range of 0 to 100, a page step of 10 asks for 105, which is posted and kept as
    // 100. The next one asks for 110 and posts again, although the value stays at 100.
    m_value = value;
    if (m_value < m_min)
        m_value = m_min;
    if (m_value > m_max)
        m_value = m_max;
    UNGUARD;
}

// The thumb's offset counts from the top, so a vertical slider is mirrored: value 30 of 100 puts
// the thumb where 70 would be. ThumbValue mirrors it back.
void cSlider::PlaceThumb()
{
    if (m_thumb)
        m_thumb->SetPos(m_horizontal ? m_value : m_max - m_value);
}

int cSlider::ThumbValue() const
{
    const int pos = m_thumb ? m_thumb->GetPos() : 0;
    return m_horizontal ? pos : m_max - pos;
}

void cSlider::StepTo(int value)
{
    SetRirar(value);
    PlaceThumb();
    UiPlaySound(m_sounds[2]);
}

void cSlider::GetData(void* buffer)
{
    if (buffer)
        memcpy(buffer, &m_value, sizeof m_value);
}

void cSlider::SetData(const void* buffer)
{
    GUARD("cSlider::SetData");
    if (!buffer)
        return;
    // Copied bytewise, so the buffer needs no alignment, but it must hold a whole int.
    int value;
    memcpy(&value, buffer, sizeof value);
    SetRirar(value);
    PlaceThumb();
    UNGUARD;
}

void cSlider::UnSelectControls()
{
    GUARD("cSlider::UnSelectControls");
    SetState(0);
    cWnd::UnSelectControls();
    m_selected = nullptr;
    UNGUARD;
}

void cSlider::HandleEvent(tEvent* e)
{
    GUARD("cSlider::HandleEvent");
    if (!m_visible || m_state == 3)
        return;
    // A press on the thumb makes the slider the selected child first, so the thumb gets the
    // drag through it.
    if (ThumbUsable() && e->type == UI_EVENT_PRESS && e->input.key == UI_KEY_MOUSE_LEFT &&
        m_thumb->MouseInWnd(e->input.x, e->input.y) && m_parent && m_parent->m_selected != this)
    {
        if (m_parent->m_selected)
            m_parent->m_selected->UnSelectControls();
        m_parent->m_selected = this;
    }
    const bool inside = e->type >= UI_EVENT_MOVE && e->type <= UI_EVENT_RELEASE &&
                        MouseInWnd(e->input.x, e->input.y);
    if (ThumbUsable())
        HandleEventInside(e, inside);
    else
    {
        // No thumb to hand the event to: the slider's own hover and selection only.
        HandleEventInside(e, inside, false);
    }
    // An event the thumb has used up ends here. Otherwise the release that finishes a drag would
    // also count as a click on the track and add a page step.
    if (e->type == UI_EVENT_NONE)
        return;
    // The thumb's top left corner divides the track for the page step. Without a thumb it stays at
    // 0, 0.
    float tx = 0.0f, ty = 0.0f;
    if (m_thumb)
        m_thumb->GetGlobalPos(&tx, &ty);
    const bool selected = m_parent && m_parent->m_selected == this;
    switch (e->type)
    {
    case UI_EVENT_COMMAND:
        if (e->command.target == this && e->command.code == UI_CMD_SLIDE_MOVED)
        {
            // Every step of a drag ticks.
            SetRirar(ThumbValue());
            UiPlaySound(m_sounds[2]);
            ClearEvent(e);
        }
        break;
    case UI_EVENT_MOVE:
        if (inside)
            ClearEvent(e);
        break;
    case UI_EVENT_PRESS:
    case UI_EVENT_RELEASE:
    case UI_EVENT_REPEAT:
    {
        const int key = e->input.key;
        // Mouse buttons have the codes from UI_KEY_MOUSE_LEFT upwards, keyboard keys those below.
        // Each button event inside the slider is used up, but only the left release steps, so a
        // click pages once.
        if (key >= UI_KEY_MOUSE_LEFT)
        {
            if (!MouseInWnd(e->input.x, e->input.y))
                break;
            if (key == UI_KEY_MOUSE_LEFT && e->type == UI_EVENT_RELEASE)
            {
                // A page step towards the pointer; a vertical slider's value grows upwards.
                int value;
                if (m_horizontal)
                    value = float(e->input.x) >= tx ? m_value + m_clickStep : m_value - m_clickStep;
                else
                    value = float(e->input.y) >= ty ? m_value - m_clickStep : m_value + m_clickStep;
                StepTo(value);
            }
            ClearEvent(e);
            break;
        }
        // Arrow keys count only while the parent has this slider selected, so its neighbours do
        // not move along.
        if (!selected)
            break;
        const int down = m_horizontal ? UI_KEY_LEFT : UI_KEY_DOWN;
        const int up = m_horizontal ? UI_KEY_RIGHT : UI_KEY_UP;
        if (key == down || key == up)
        {
            StepTo(key == up ? m_value + 1 : m_value - 1);
            ClearEvent(e);
        }
        break;
    }
    default:
        break;
    }
    UNGUARD;
}

void cSlider::DrawCaption(float x, float y)
{
    cFont* font = UiPrepareFont(this, m_captionFont, m_captionScaleX, m_captionScaleY);
    if (!font)
        return;
    MakePosGlobal(&x, &y);
    // The longest text is -2147483648 with a percent sign, 13 bytes with the terminator.
    char text[16];
    snprintf(text, sizeof text, m_max == 100 ? "%d%%" : "%d", m_value);
    font->m_colour = m_captionColor;
    font->Text(x, y, text);
}

void cSlider::Draw()
{
    GUARD("cSlider::Draw");
    if (!m_visible)
        return;
    cWnd::Draw();
    if (render)
    {
        float gx, gy;
        GetGlobalPos(&gx, &gy);
        const float w = m_width, h = m_height;
        auto line = [&](float x0, float y0, float x1, float y1)
        {
            // Rounded up to whole pixels, since a scaled position may be fractional.
            render->DrawLine2D(tRenderPoint2D{std::ceil(x0), std::ceil(y0)},
                               tRenderPoint2D{std::ceil(x1), std::ceil(y1)}, m_frameColor);
        };
        line(gx, gy, gx + w - 1.0f, gy);
        line(gx, gy, gx, gy + h - 1.0f);
        line(gx, gy + h - 1.0f, gx + w - 1.0f, gy + h - 1.0f);
        line(gx + w - 1.0f, gy, gx + w - 1.0f, gy + h);
    }
    if (ThumbUsable())
        m_thumb->Draw();
    if (m_captionFont >= 0)
        DrawCaption(g_uiScaleX * m_captionX + m_width + m_x, g_uiScaleY * m_captionY + m_y);
    UNGUARD;
}
