#pragma once
// cScrollBar: an integer value clamped to a range, shown by a track with a one-pixel frame, two
// arrow buttons and a draggable slide. An arrow click moves the value by the step (holding it
// repeats every frame once more than 190 ms have passed), a click on the track moves it by the
// page step towards the pointer, dragging the slide sets it directly. After every change the bar
// tells its parent with command 7 (vertical) or 6 (horizontal); command 21 steps forward
// without telling. The arrows and the slide are children the bar creates and deletes.

#include "ui/Slide.h"

class cButton;

class cScrollBar : public cWnd, public cSlideTrack
{
public:
    explicit cScrollBar(cWnd* parent);
    ~cScrollBar() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    void Update() override;
    void UnSelectControls() override;
    // Frame colour, slide tint, arrow tint, pressed arrow tint.
    void SetWndColor(uint32_t frame, uint32_t slide, uint32_t arrow,
                     uint32_t arrowPressed) override;

    int GetRangeMin() const override { return m_min; }
    int GetRangeMax() const override { return m_max; }

    void SetScroll(int minimum, int maximum, int orientation);
    void SetScrollDown(float width, float height, int style, const tTexStruct* table);
    void SetScrollUp(float width, float height, int style, const tTexStruct* table);
    // Call it after both arrows.
    void SetScrollSlider(float width, float height, int style, const tTexStruct* table);
    int GetRirar() const { return m_value; }
    // Raised to the minimum, then lowered to the maximum.
    void SetRirar(int value);
    // Puts the slide where the value is (at the start for an empty range).
    void MoveSlide();

    int m_value;
    int m_min;
    int m_max;
    int m_step;
    int m_pageStep;
    int m_orientation; // 0 vertical, 1 horizontal
    int m_repeating;
    uint32_t m_repeatStart;
    int m_trackPressed;
    cButton* m_arrowDown; // top or left: moves the value back
    cButton* m_arrowUp;   // bottom or right: moves the value forward
    cSlide* m_slide;
    uint32_t m_frameColor;
    uint32_t m_slideTint;
    uint32_t m_arrowTint;
    uint32_t m_arrowPressedTint;

protected:
    void Notify();
    // Steps by delta; plays the state-2 sound when the value changed; moves the slide.
    void StepBy(int delta, bool notify);
};

// cScrollBar2: the skinned bar every scrolled list builds. It keeps the bar's value handling and
// builds its parts from skin image tables: the arrows lie just outside the track (the decrease
// arrow overlapping it by one unit), the slide inside it. It draws no frame lines.
class cScrollBar2 : public cScrollBar
{
public:
    explicit cScrollBar2(cWnd* parent);
    ~cScrollBar2() override;

    void Draw() override;
    // The bar's own tints become the first colour as well.
    void SetWndColor(uint32_t bar, uint32_t slide, uint32_t button,
                     uint32_t buttonPressed) override;

    // Sizes in menu units; the bar must be placed and oriented first.
    void SetScrollDown(float width, float height, int style, const tTexStruct* table);
    void SetScrollUp(float width, float height, int style, const tTexStruct* table);
    void SetScrollSlider(float width, float height, int style, const tTexStruct* table);

private:
    // A part made with the bar's parent and then moved into the bar.
    void Adopt(cWnd* part);
    // An arrow at a place along the bar (menu units), centred across it.
    cButton* MakeArrow(float along, float width, float height, int style, const tTexStruct* table,
                       int command);
};
