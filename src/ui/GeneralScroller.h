#pragma once
// cGeneralScroller: the scrolled panel of the older dialogs (briefings, help pages). Its content
// is a free layout of text blocks (text viewers) and pictures built from a page description file
// (PageScript.h), larger than the panel and seen through a view with an optional horizontal and
// vertical scroll bar. It scrolls on the bars, the arrow keys and the wheel (while the pointer is
// over it, on press, repeat and release alike), draws only the children that meet the view,
// shifted by the offsets and clipped to the view, and gives its elements no events.
//
// Reading a page: an unknown kind is skipped; a missing or malformed piece ends the reading,
// keeping what was built, and the content size covers it. Calling SetScript again adds further
// elements. The panel owns its elements, bars and corner; each picture it built holds one
// reference of its shader, which the panel gives back when it goes (nothing for a shader that
// did not load).

#include "ui/ChildRows.h"
#include "ui/Wnd.h"

class cScrollBar;

class cGeneralScroller : public cWnd
{
public:
    explicit cGeneralScroller(cWnd* parent);
    ~cGeneralScroller() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    void Update() override;
    // The bars' four tints (cScrollBar's: frame, slide, arrows, pressed arrow); the second also
    // tints text elements, the first the corner.
    void SetWndColor(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) override;
    // --- added virtual operation ---
    // No look of its own, the skin's bars, owner, the page file, appended to the parent.
    virtual void SetStandard(const char* fileName);

    // Bar sizes in menu units (0: that bar has no thickness); the last two are not used.
    void SetScrollProperties(int horizontal, int vertical, float horizontalHeight,
                             float verticalWidth, float unused1 = 0.0f, float unused2 = 0.0f);
    void SetScrollerStyles(int arrowStyle, int sliderStyle, uint32_t barColour);
    void SetScrollerButtons(float hArrowW, float hArrowH, float vArrowW, float vArrowH,
                            float hSliderW, float hSliderH, float vSliderA, float vSliderB);
    // Margins in menu units; the view is the panel less the margins and the bars.
    void SetEdges(float x, float y);
    void SetStep(float step) { m_step = step; }
    void SetScrollerText(int font, float size, uint32_t colour);
    // t1..t6 the bars' arrows and sliders, t7 unused, t8 and t9 the horizontal and vertical
    // bars; t9 is also every text element's table. Builds the wanted bars and the corner.
    void SetListScrollerTex(const tTexStruct* t1, const tTexStruct* t2, const tTexStruct* t3,
                            const tTexStruct* t4, const tTexStruct* t5, const tTexStruct* t6,
                            const tTexStruct* t7, const tTexStruct* t8, const tTexStruct* t9);
    // Menu units.
    void SetScrollerSize(float width, float height);
    void SetScript(const char* fileName);
    // A text element at (10, 10) menu units with the text as its one line.
    void SetTextLine(const char* text);
    // Fits the text blocks read so far to the view, for a page written for narrower fonts than
    // the one it is shown in: each block's lines are wrapped inside its own width (or, for a
    // block without one, inside the view right of it), the block grows down to hold them, and
    // the content grows so that the bars reach its last line. Pictures keep their places.
    void WrapTextBlocks();

    // True when a child rectangle (content pixels) meets the view by one of the panel's rules.
    bool MeetsView(float x, float y, float w, float h) const;

    // --- fields, in order ---
    float m_contentWidth, m_contentHeight;
    float m_viewWidth, m_viewHeight;
    int m_vOffset, m_hOffset;
    cScrollBar* m_hBar;
    cScrollBar* m_vBar;
    cWnd* m_corner;
    float m_step;
    int m_vWanted, m_hWanted;
    float m_vBarWidth, m_hBarHeight;
    int m_arrowStyle, m_sliderStyle;
    float m_buttonSizes[8];
    float m_edgeX, m_edgeY;
    tTexStruct m_listTex;
    int m_textFont;
    float m_textSize;
    uint32_t m_textColor;
    uint32_t m_barColor;
    uint32_t m_barTints[4];

protected:
    cWnd* AddTextElement(float x, float y, float w, float h);
    void TintBar(cScrollBar* bar) const;
    void DeleteBars();
    bool IsBar(const cWnd* w) const;

private:
    // The elements by rows, so that a frame looks only at those near the view.
    cChildRows m_rows;
    static cChildRows::tKind Classify(const cWnd* owner, const cWnd* child, float* bottom);
};
