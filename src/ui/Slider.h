#pragma once
// cSlider: the value slider. An integer value kept within its range (0 to 100 everywhere), a
// thumb (cSlide) the player drags along the track, page steps by clicking the track towards the
// pointer, single steps by the arrow keys (on the press, on every repeat and on the release, so
// a tap moves by 2), a one-pixel frame and an optional caption showing the value ("%" after it
// when the maximum is 100). Every change of the value posts the slider's command; SetRirar also
// posts when it is asked for a value beyond an end the slider already stands at.
//
// The value maps onto the thumb's offset: horizontally the value is the thumb's GetPos, vertically
// maximum - GetPos. Both formulas assume a minimum of 0, which every slider has. A slider without
// a thumb, or with an empty range, still clamps its value and skips the thumb. It owns its thumb.

#include "ui/Slide.h"

class cSlider : public cWnd, public cSlideTrack
{
public:
    explicit cSlider(cWnd* parent);
    ~cSlider() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    void UnSelectControls() override;
    void GetData(void* buffer) override;
    void SetData(const void* buffer) override;
    int DataSize() override { return 4; }
    int GetRangeMin() const override { return m_min; }
    int GetRangeMax() const override { return m_max; }
    // --- added virtual operations, in slot order ---
    using cWnd::SetWndColor;
    // The frame colour and the thumb's tint in all four states.
    virtual void SetWndColor(uint32_t frame, uint32_t thumb);
    // Range 0..100, horizontal; tool tip; a 12 x 12 thumb of image table 3; owner; appended to
    // the parent; the state-2 sound is the host's sound 10.
    virtual void SetStandard(const char* toolTip);

    void SetSlider(int minimum, int maximum, int horizontal);
    // Menu units. The slider grows by 4 pixels across its axis and the thumb sits 2 pixels in.
    void SetSlideButton(float width, float height, int style, const tTexStruct* table);
    // The value caption: offset in menu units from the right edge and the top.
    void SetButton(float x, float y, int font, float size, uint32_t colour);
    int GetRirar() const { return m_value; }
    // Posts the command when the value differs (before clamping), then stores it clamped.
    void SetRirar(int value);
    // The thumb where the value is.
    void PlaceThumb();

    // --- fields, in order ---
    int m_value;
    int m_min;
    int m_max;
    int m_clickStep;
    int m_horizontal;
    uint32_t m_frameColor;
    uint32_t m_thumbTint;
    cSlide* m_thumb;
    int m_captionFont;
    float m_captionScaleX, m_captionScaleY;
    float m_captionX, m_captionY;
    uint32_t m_captionColor;

protected:
    // The thumb exists and has a range to map onto.
    bool ThumbUsable() const { return m_thumb && m_max != m_min; }
    // The thumb's value: GetPos, or maximum - GetPos when vertical.
    int ThumbValue() const;
    // A key or track step: the value, the thumb and the sound.
    void StepTo(int value);
    // The value and "%" (at maximum 100) at the caption place.
    void DrawCaption(float x, float y);
    void DeleteThumb();
};
