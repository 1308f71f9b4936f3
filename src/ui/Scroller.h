#pragma once
// cScroller: the base of the scrolled line containers (text viewer, list box, table). It shows
// lines of one height, scrolls vertically by whole lines and horizontally by whole columns (one
// column is the font's line height), and builds, owns and keeps in step up to two skinned scroll
// bars and the corner between them. A line height below one pixel or a column step of 0 (no
// font, a font scale of 0, no SetScrollerCell yet) gives no visible lines or columns and empty
// ranges instead of a division by zero.
//
// cTextViewer: a read-only multi-line text, added a line at a time or from a file (lines of at
// most 255 characters; longer ones continue on the next line), drawn clipped to its text area,
// scrolled by its bars, the arrow keys and the wheel. Lines are not wrapped unless a wrap width
// is set (then a line wider than it is broken at its spaces, a word wider than it between
// characters); otherwise a wide line widens the horizontal range.

#include "ui/ScrollBar.h"

class cFont;

class cScroller : public cWnd
{
public:
    explicit cScroller(cWnd* parent);
    ~cScroller() override;

    void Draw() override;
    void Update() override;

    void SetScrollerCell(float height);
    void SetScrollProperties(int hasHorizontal, int hasVertical, float horizontalHeight,
                             float verticalWidth, float unused1 = 0.0f, float unused2 = 0.0f);
    void SetScrollerStyles(int arrowStyle, int sliderStyle, int unused = 0);
    // Horizontal arrow w, h; vertical arrow w, h; horizontal slider w, h; vertical slider w, h.
    void SetScrollerButtons(float hArrowW, float hArrowH, float vArrowW, float vArrowH,
                            float hSliderW, float hSliderH, float vSliderW, float vSliderH);
    void SetScrollerTextD(float left, float top, float right, float bottom);
    void SetScrollerScrollbarsD(float hLeft, float hBottom, float vRight, float vTop);
    // Builds the bars (a second call replaces the first call's bars and corner).
    void SetListScrollerTex(const tTexStruct* hDown, const tTexStruct* hUp, const tTexStruct* vDown,
                            const tTexStruct* vUp, const tTexStruct* hSlide,
                            const tTexStruct* vSlide, const tTexStruct* unused,
                            const tTexStruct* hTrack, const tTexStruct* vTrack);
    void SetScrollerWidth(float width);
    void SetScrollerHeight(float height);

    int m_font;
    float m_fontScaleX, m_fontScaleY;
    float m_contentWidth;
    float m_contentHeight;
    int m_visibleLines;
    int m_visibleColumns;
    int m_columnStep;
    int m_firstLine;
    int m_firstColumn;
    int m_columnCount;
    int m_lineCount;
    float m_lineHeight;
    cScrollBar2* m_hBar;
    cScrollBar2* m_vBar;
    cWnd* m_corner;
    float m_textRight, m_textBottom, m_textLeft, m_textTop;
    int m_hasVBar, m_hasHBar;
    float m_vBarWidth, m_hBarHeight;
    int m_arrowStyle, m_sliderStyle;
    float m_buttonSizes[8];
    uint32_t m_barColors[4];
    float m_barInsets[4];

protected:
    cFont* PrepareFont();
    // The bars and the corner, each when present.
    void DrawBars();
    // Line and column from the bars' values (codes 7 and 6).
    int LineOfBar() const;
    int ColumnOfBar() const;
    // The step of one line in whole pixels (0 below one pixel).
    int LineStep() const { return m_lineHeight >= 1.0f ? int(m_lineHeight) : 0; }
    void DeleteBars();
};

class cTextViewer : public cScroller
{
public:
    explicit cTextViewer(cWnd* parent);
    ~cTextViewer() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    // The bars' colours, handed on unchanged: track, thumb, arrows, pressed arrow.
    void SetWndColor(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) override;

    void SetColors(int font, float size, uint32_t colour);
    void SetClipping(int on) { m_clipping = on; }
    void AddTextLine(const char* text);
    void AddTextFromFile(const char* path);
    void Clear();
    // Pixels; 0 (the default) keeps every line whole. Lines added later are wrapped.
    void SetWrapWidth(float width) { m_wrapWidth = width; }
    // The width of the widest line in pixels, as drawn.
    float WidestLine();
    // The line at an index, or null.
    const char* GetLine(int index) const;

    uint32_t m_textColor;
    int m_clipping;
    tTextLine* m_firstNode;
    tTextLine* m_lastNode;
    tTextLine* m_topNode;
    float m_wrapWidth;

private:
    void AddOneLine(const char* text);
    // The node at the first line; null past the end.
    void FindTopNode();
};
