#pragma once
// cSlide: the draggable thumb of scroll bars and sliders. It lies inside its track (its parent)
// and moves along one axis; its offset along the track (0 .. track length, pixels) maps onto the
// parent's integer range. Dragging it posts command 3 to the parent whenever the offset changes.
// The drag lives from a left press on the thumb to the release, or until the selection moves
// away (UnSelectControls), since the thumb only gets events through its selected parent.

#include "ui/Wnd.h"

// What a slide's track offers: the integer range the slide's position maps onto.
class cSlideTrack
{
public:
    virtual ~cSlideTrack() = default;
    virtual int GetRangeMin() const = 0;
    virtual int GetRangeMax() const = 0;
};

class cSlide : public cWnd
{
public:
    explicit cSlide(cWnd* parent);
    ~cSlide() override;

    void HandleEvent(tEvent* e) override;
    void UnSelectControls() override;

    void SetSlide(int trackLength, int horizontal);
    // R x position / track length, rounded half up; 0 for an empty range or track.
    int GetPos() const;
    // position = track length x value / R, truncated toward zero (0 for an empty range); the
    // window moves with it.
    void SetPos(int value);

    int m_lastX, m_lastY;
    int m_horizontal;
    int m_dragging;
    int m_position;
    int m_trackLength;

private:
    // The parent's range (0 when the parent offers none).
    int Range() const;
    void MoveBy(int delta);
};
