/*
 * Turns a mouse drag into a pixel offset along the track and converts that offset to and from the
 * parent's integer range. HandleEvent and SetPos change m_position and move the window by the same
 * difference, so the drawn thumb and the stored offset stay together. SetSlide has to give the
 * track length first, since GetPos yields 0 while it is 0.
 */
#include "ui/Slide.h"

#include "foundation/debug/Guard.h"

#include <cmath>
#include <cstdint>

cSlide::cSlide(cWnd* parent)
    : cWnd(parent), m_lastX(0), m_lastY(0), m_horizontal(1), m_dragging(0), m_position(0),
      m_trackLength(0)
{
    m_type = WND_SLIDE;
}

cSlide::~cSlide() = default;

void cSlide::SetSlide(int trackLength, int horizontal)
{
    m_trackLength = trackLength;
    m_horizontal = horizontal;
}

int cSlide::Range() const
{
    const cSlideTrack* track = dynamic_cast<const cSlideTrack*>(m_parent.Get());
    return track ? track->GetRangeMax() - track->GetRangeMin() : 0;
}

int cSlide::GetPos() const
{
    const int range = Range();
    if (range == 0 || m_trackLength == 0)
        return 0;
    // With a range of 100 and a track of 84, offset 41 gives 48.8 + 0.5, floored to 49.
    return int(std::floor(double(range) * double(m_position) / double(m_trackLength) + 0.5));
}

void cSlide::MoveBy(int delta)
{
    if (m_horizontal)
        MoveTo(m_x + float(delta), m_y);
    else
        MoveTo(m_x, m_y + float(delta));
}

void cSlide::SetPos(int value)
{
    const int range = Range();
    // Multiplied in 64 bits, so a long track times a large value does not overflow before the
    // division. Range 100, track 84 and value 49 give 4116 / 100 = 41, which GetPos turns back
    // into 49.
    const int position = range == 0 ? 0 : int(int64_t(m_trackLength) * value / range);
    MoveBy(position - m_position);
    m_position = position;
}

void cSlide::HandleEvent(tEvent* e)
{
    GUARD("cSlide::HandleEvent");
    if (!m_visible || m_state == 3)
        return;
    cWnd::HandleEvent(e);
    const int before = m_position;
    if (e->type < UI_EVENT_MOVE || e->type > UI_EVENT_RELEASE)
        return;
    if (e->type == UI_EVENT_PRESS && e->input.key == UI_KEY_MOUSE_LEFT &&
        MouseInWnd(e->input.x, e->input.y))
    {
        m_dragging = 1;
        m_lastX = e->input.x;
        m_lastY = e->input.y;
        ClearEvent(e);
    }
    else if (e->type == UI_EVENT_MOVE && m_dragging &&
             (e->input.x != m_lastX || e->input.y != m_lastY))
    {
        float tx = 0.0f, ty = 0.0f, tw = 0.0f, th = 0.0f;
        if (m_parent)
        {
            m_parent->GetGlobalPos(&tx, &ty);
            tw = m_parent->m_width;
            th = m_parent->m_height;
        }
        const float c = float(m_horizontal ? e->input.x : e->input.y);
        const float start = m_horizontal ? tx : ty;
        const float end = start + (m_horizontal ? tw : th);
        // Past an end of the track the pointer still moves the thumb until it stands at that end,
        // so a fast drag does not stop short of it.
        const bool moves = (c > start && c < end) || (c < start && m_position > 0) ||
                           (c > end && m_position < m_trackLength);
        if (moves)
        {
            const int delta =
                (m_horizontal ? e->input.x : e->input.y) - (m_horizontal ? m_lastX : m_lastY);
            int position = m_position + delta;
            if (delta <= 0 && position < 0)
                position = 0;
            if (delta > 0 && position > m_trackLength)
                position = m_trackLength;
            MoveBy(position - m_position);
            m_position = position;
        }
        // Kept even when the thumb stood still, so the next difference counts from the latest
        // pointer place.
        m_lastX = e->input.x;
        m_lastY = e->input.y;
        ClearEvent(e);
    }
    else if (e->type == UI_EVENT_RELEASE && e->input.key == UI_KEY_MOUSE_LEFT && m_dragging)
    {
        m_dragging = 0;
        ClearEvent(e);
    }
    if (m_position != before)
    {
        PostCommand(UI_EVENT_COMMAND, UI_CMD_SLIDE_MOVED, m_parent);
        ClearEvent(e);
    }
    if (m_dragging)
    {
        if (m_style & 2)
            SetState(2);
        else if (m_style & 4)
            SetState(1);
    }
    UNGUARD;
}

void cSlide::UnSelectControls()
{
    m_dragging = 0;
    SetState(0);
}
