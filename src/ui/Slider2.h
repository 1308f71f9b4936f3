#pragma once
// cSlider2: the skinned percentage slider of the option pages. It keeps the value slider's range,
// keys, drags, track clicks and commands, and builds its parts from skin image tables instead of
// a line frame: a thumb centred across a nine-cell track, and two end images just outside the
// track (the low one overlapping it by one menu unit), drawn over the thumb. The caption stands
// to the right of the track. It sets no sound of its own. It owns its thumb and end images.

#include "ui/Slider.h"

class cImage;

class cSlider2 : public cSlider
{
public:
    explicit cSlider2(cWnd* parent);
    ~cSlider2() override;

    void Draw() override;
    // The slider's four state tints, and the thumb's.
    void SetWndColor(uint32_t colour, uint32_t thumb) override;
    // Range 0..100, horizontal; tool tip; a 28 x 21 thumb of image table 3; 31 x 14 ends of
    // tables 1 and 2; owner; appended to the parent.
    void SetStandard(const char* toolTip) override;

    // Menu units. The thumb starts at the track's start, centred across it, and travels the
    // track's length less its own plus one pixel.
    void SetSlideButton(float width, float height, int style, const tTexStruct* table);
    // Menu units: the low end at 1 - width (or 1 - height), the high end at the track's length.
    void SetLimits(float width, float height, const tTexStruct* low, const tTexStruct* high);

    cImage* m_lowEnd;
    cImage* m_highEnd;

private:
    void DeleteEnds();
};
