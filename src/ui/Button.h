#pragma once
// cButton: the push button. It posts command 8 to its parent when the left button goes down on
// it, then its own command and command 9 when that button is released inside it; Enter on the
// focused button posts its own command only, on the release. The caption's position is worked
// out once by SetButton, relative to the button's parent.
//
// cImage: a picture that only draws its image table and ignores every event.

#include "ui/Wnd.h"

class cButton : public cWnd
{
public:
    explicit cButton(cWnd* parent);
    ~cButton() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    void UnSelectControls() override;
    // --- added virtual operation ---
    // Look 0: image table 13, look 1: table 14, style 6, nine-sliced; then owner, tool-tip text,
    // appended to the parent, state sounds 1 and 2 from the host's sounds 0 and 1.
    virtual void SetStandard(const char* toolTip, int look);

    void SetButton(const char* caption, int font, float size, int alignment, uint32_t c0,
                   uint32_t c1, uint32_t c2, uint32_t c3);

    int m_font;
    float m_fontScaleX, m_fontScaleY;
    char* m_caption;
    float m_captionX, m_captionY;
    int m_alignment;
    uint32_t m_captionColors[4];
    int m_held;
};

class cImage : public cWnd
{
public:
    explicit cImage(cWnd* parent);
    ~cImage() override;

    void HandleEvent(tEvent* e) override {}
    // --- added virtual operations ---
    using cWnd::SetWndColor;
    virtual void SetWndColor(uint32_t colour);
    // Look 0: image table 18, look 1: table 19, style 4, nine-sliced; then owner, tool-tip text,
    // appended to the parent.
    virtual void SetStandard(const char* toolTip, int look);
};
