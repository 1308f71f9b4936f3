#pragma once
// cGeneralScroller2: the clipped, scrollable area of the live dialogs. Any child windows lie on a
// content surface larger than the area, seen through it with an optional skinned horizontal and
// vertical bar standing in the area's right and bottom margins. It fills itself from page
// description files (PageScript.h; "T" blocks with a width of 0 wrap to the view) and from
// appended text lines, scrolls by its bars, and by the arrow keys and the wheel while the pointer
// is over it, and hands mouse events to its children in content coordinates. While it draws, the
// renderer's clip and the toolkit's clip region (g_uiClipRect) are its view, so nested scrollers
// and input lines clip inside it; only children that may reach into the view are drawn.
//
// Reading a page: an unknown kind ends it; a missing or malformed piece ends it too, keeping what
// was built. The area owns its children. Pictures hold one shader reference each, taken by
// whoever filled them (the page reader for its pictures); Clear and the destructor give back
// what the pictures hold, nothing for a shader that did not load.
//
// cWndScroller: the same area filled with ready-styled standard widgets (check boxes, texts,
// pictures, text, numeric and signed numeric entries) whose looks are defined once; each one
// added grows the content surface, and mouse events are offered to every child.

#include "ui/ChildRows.h"
#include "ui/Wnd.h"

class cCheckButton;
class cInputLine;
class cScrollBar2;

class cGeneralScroller2 : public cWnd
{
public:
    explicit cGeneralScroller2(cWnd* parent);
    ~cGeneralScroller2() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    void Update() override;
    // Bar, slide, button and pressed-button colours, handed to both bars.
    void SetWndColor(uint32_t bar, uint32_t slide, uint32_t button, uint32_t pressed) override;
    // --- added virtual operation ---
    // No background, the skin's bars, owner, the page, appended to the parent. The scroll
    // properties, styles, buttons and edges come first.
    virtual void SetStandard(const char* scriptName);

    // Bar thicknesses in menu units (0: none); the last two values are kept for the bars.
    void SetScrollProperties(int horizontal, int vertical, float horizontalHeight,
                             float verticalWidth, int reserved1 = 0, int reserved2 = 0);
    void SetScrollerStyles(int arrowStyle, int slideStyle, uint32_t textStyleValue);
    void SetScrollerButtons(float hArrowW, float hArrowH, float vArrowW, float vArrowH,
                            float hSlideW, float hSlideH, float vSlideW, float vSlideH);
    void SetEdges(float right, float bottom);
    void SetStep(float step) { m_step = step; }
    void SetListScrollerTex(const tTexStruct* hDecrease, const tTexStruct* hIncrease,
                            const tTexStruct* vDecrease, const tTexStruct* vIncrease,
                            const tTexStruct* hSlide, const tTexStruct* vSlide,
                            const tTexStruct* viewerBars, const tTexStruct* hTrack,
                            const tTexStruct* vTrack);
    void SetScrollerText(int font, float scale, uint32_t colour);
    // Menu units.
    void SetScrollerSize(float width, float height);
    void SetScript(const char* fileName);
    // A text block under the content: one line, or wrapped to the view.
    void SetTextLine(const char* text, int wrap);
    void Clear();

    // --- fields, in order ---
    float m_contentWidth, m_contentHeight;
    float m_viewWidth, m_viewHeight;
    int m_vOffset, m_hOffset;
    cScrollBar2* m_hBar;
    cScrollBar2* m_vBar;
    cWnd* m_corner; // never made
    float m_step;
    int m_vWanted, m_hWanted;
    float m_vBarWidth, m_hBarHeight;
    int m_reserved[2];
    int m_reserved3;
    int m_reserved4;
    int m_arrowStyle, m_slideStyle;
    float m_buttonSizes[8];
    float m_rightEdge, m_bottomEdge;
    tTexStruct m_viewerBars;
    int m_textFont;
    float m_textScale;
    uint32_t m_textColor;
    uint32_t m_textStyleValue;
    uint32_t m_slideColor, m_buttonColor, m_pressedColor, m_barColor;

    // The view in screen pixels (left, top, right, bottom): where the content is drawn,
    // clipped.
    void ViewRect(float* rect) const;

protected:
    bool IsBar(const cWnd* w) const;
    // A text viewer with the area's text look at (x, y, w, h) menu units, no bars, no margins.
    cWnd* AddTextViewer(float x, float y, float w, float h);
    // Breaks a text into lines no wider than width (pixels) at the text look; carriage return and
    // line feed pairs, and lone line feeds and carriage returns, become one space, further lines
    // lose their leading spaces, and every line takes at least one character. add gets each line;
    // the number of lines.
    int WrapText(char* text, float width, void (*add)(void* context, const char* line),
                 void* context);
    // Mouse events in content coordinates to every child but the bars, until one consumes.
    void OfferToChildren(tEvent* e);
    // The bars get the event when it is theirs (part of the routing).
    void RouteToBars(tEvent* e);
    // Whether what a child draws (its captions, texts and parts included) may reach a rectangle
    // of content pixels (left, top, right, bottom).
    static bool ChildMeets(cWnd* c, const float* view);
    void DeleteBars();

private:
    // The children by rows, so that a frame looks only at those near the view.
    cChildRows m_rows;
    static cChildRows::tKind Classify(const cWnd* owner, const cWnd* child, float* bottom);

public:
    // How many times the children's row index was made (for tests).
    int RowIndexBuilds() const { return m_rows.Builds(); }
};

class cWndScroller : public cGeneralScroller2
{
public:
    explicit cWndScroller(cWnd* parent);
    ~cWndScroller() override;

    void HandleEvent(tEvent* e) override;

    // Appends a window and grows the content surface to cover it.
    void AddWndToList(cWnd* window);
    void DefineStandardCheck(float width, float height, int style, const tTexStruct* images,
                             int nineSlice, int font, float size, int alignment, uint32_t c0,
                             uint32_t c1, uint32_t c2, uint32_t c3, uint32_t t0, uint32_t t1,
                             uint32_t t2, uint32_t t3);
    void DefineSoundCheck(int index, int sound);
    void DefineStandardText(int font, float scale, uint32_t colour);
    void DefineStandardImage(int style, int nineSlice, uint32_t colour);
    void DefineStandardInput(float width, float height, int style, const tTexStruct* images,
                             int nineSlice, int font, float scale, int maximumLength,
                             float textOffset, uint32_t textColour, uint32_t colour1,
                             uint32_t colour2);
    cCheckButton* AddStandardCheck(float x, float y, int id, float captionX, float captionY,
                                   const char* text, const char* toolTip, int checked, int command);
    cWnd* AddStandardText(float x, float y, const char* text, int id);
    // The same for a caller that measured the text already: textWidth is GetTextWidth's number
    // at the text look's scale, so the content surface grows without a second measure.
    cWnd* AddStandardText(float x, float y, const char* text, int id, float textWidth);
    cWnd* AddStandardImage(float x, float y, float width, float height, const tTexStruct* images);
    cInputLine* AddStandardInput(float x, float y, int id, const char* text, const char* toolTip);
    cInputLine* AddStandardNumericInput(float x, float y, int id, const char* text,
                                        const char* toolTip);
    cInputLine* AddStandardNegativeNumericInput(float x, float y, int id, const char* text,
                                                const char* toolTip);

    struct tInputLook
    {
        float width, height;
        int style;
        tTexStruct images;
        int nineSlice;
        int font;
        float scale;
        int maximumLength;
        float textOffset;
        uint32_t textColour, colour1, colour2;
    };
    struct tImageLook
    {
        int style, nineSlice;
        uint32_t colour;
    };
    struct tTextLook
    {
        int font;
        float scale;
        uint32_t colour;
    };
    struct tCheckLook
    {
        float width, height;
        int style;
        tTexStruct images;
        int nineSlice;
        int font;
        float size;
        int alignment;
        uint32_t captionColours[4];
        uint32_t tints[4];
        int sounds[4];
    };
    tInputLook m_input;
    tImageLook m_image;
    tTextLook m_text;
    tCheckLook m_check;

private:
    // AddWndToList with the text's width, when it is a text, measured or given.
    void AddMeasured(cWnd* window, const float* textWidth);
    cWnd* AddText(float x, float y, const char* text, int id, const float* textWidth);
    cInputLine* SetUpInput(cInputLine* line, float x, float y, int id, const char* text,
                           const char* toolTip);
};
