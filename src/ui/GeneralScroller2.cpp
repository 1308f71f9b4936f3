/*
 * Shows a window onto content larger than itself: children keep fixed places in content pixels,
 * and two offsets decide which part is drawn. Children come from a page description, from single
 * text lines, or, in the derived list, from ready-made widgets with a shared look; each way ends
 * in SetScrollerSize, which gives the bars their ranges. A bar reports a change by a command to
 * the panel, which copies the bar's value into its offset; drawing shifts children by the offsets,
 * and pointer events get them added. Sizes, edges and scroll properties must be set before
 * SetListScrollerTex builds the bars, and the bars must exist before the content is measured.
 */
#include "ui/GeneralScroller2.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "render/Font.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/InputLine.h"
#include "ui/NumInputLineNeg.h"
#include "ui/PageElements.h"
#include "ui/PageScript.h"
#include "ui/ScrollBar.h"
#include "ui/Scroller.h"
#include "ui/StaticText.h"
#include "ui/TextBreak.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Gives back the shaders a picture holds: every cell of a nine-cell picture, else state 0 cell 0;
// nothing for a cell without a shader.
void ReleasePicture(const cWnd* picture, bool everyCell)
{
    if (!shaderManager || picture->m_type != WND_IMAGE)
        return;
    if (!everyCell || picture->m_nineSlice != 1)
    {
        if (picture->m_tex.cell[0][0].shader >= 0)
            shaderManager->DeleteShader(picture->m_tex.cell[0][0].shader);
        return;
    }
    for (const auto& row : picture->m_tex.cell)
        for (const tImageCell& c : row)
            if (c.shader >= 0)
                shaderManager->DeleteShader(c.shader);
}

// Has the shape of WrapText's callback, so that WrapText itself needs no knowledge of viewers. The
// context must have been passed as a cTextViewer pointer, since it is cast straight back from void
// without a check.
void AddViewerLine(void* viewer, const char* line)
{
    static_cast<cTextViewer*>(viewer)->AddTextLine(line);
}
} // namespace

// --- cGeneralScroller2 ---

cGeneralScroller2::cGeneralScroller2(cWnd* parent)
    : cWnd(parent), m_contentWidth(0.0f), m_contentHeight(0.0f), m_viewWidth(0.0f),
      m_viewHeight(0.0f), m_vOffset(0), m_hOffset(0), m_hBar(nullptr), m_vBar(nullptr),
      m_corner(nullptr), m_step(1.0f), m_vWanted(0), m_hWanted(0), m_vBarWidth(0.0f),
      m_hBarHeight(0.0f), m_reserved{0, 0}, m_reserved3(-1), m_reserved4(0), m_arrowStyle(0),
      m_slideStyle(0), m_buttonSizes{}, m_rightEdge(0.0f), m_bottomEdge(0.0f),
      m_viewerBars(EmptyTexStruct()), m_textFont(-1), m_textScale(0.0f), m_textColor(0),
      m_textStyleValue(0), m_slideColor(0), m_buttonColor(0), m_pressedColor(0), m_barColor(0)
{
}

cGeneralScroller2::~cGeneralScroller2()
{
    GUARD("cGeneralScroller2::~cGeneralScroller2");
    // The head of the list is taken before DropChildren, and the loop then follows the siblings
    // from it, reading each next pointer before its element is deleted. The bars are in the same
    // list, so they are deleted here too and their fields are only cleared.
    cWnd* c = m_firstChild;
    DropChildren();
    m_hBar = m_vBar = nullptr;
    while (c)
    {
        cWnd* next = c->m_nextSibling;
        ReleasePicture(c, false);
        SDELETE(c);
        c = next;
    }
    UNGUARD;
}

// The test for null matters: a bar that was not built has a null field, so without it a null
// window would count as a bar on a panel that lacks one. HandleEvent asks about the focused child,
// which may be null.
bool cGeneralScroller2::IsBar(const cWnd* w) const
{
    return w && (w == static_cast<const cWnd*>(m_hBar) || w == static_cast<const cWnd*>(m_vBar));
}

// Lets SetListScrollerTex be called again with another look. A bar leaves the child list before it
// is deleted, or the list would keep a dangling pointer, and its field is cleared first as well.
// The offsets are not changed.
void cGeneralScroller2::DeleteBars()
{
    GUARD("cGeneralScroller2::DeleteBars");
    for (cScrollBar2** bar : {&m_hBar, &m_vBar})
        if (*bar)
        {
            RemoveChild(*bar);
            cScrollBar2* b = *bar;
            *bar = nullptr;
            SDELETE(b);
        }
    UNGUARD;
}

void cGeneralScroller2::SetScrollProperties(int horizontal, int vertical, float horizontalHeight,
                                            float verticalWidth, int reserved1, int reserved2)
{
    // These values take effect when SetListScrollerTex next builds the bars; bars that already
    // exist keep their own. The thicknesses are stored in pixels, unlike the button sizes, which
    // stay in menu units: a vertical width of 10 at a horizontal scale of 1.5 is kept as 15.
    m_hWanted = horizontal;
    m_vWanted = vertical;
    m_hBarHeight = horizontalHeight != 0.0f ? horizontalHeight * g_uiScaleY : 0.0f;
    m_vBarWidth = verticalWidth != 0.0f ? verticalWidth * g_uiScaleX : 0.0f;
    m_reserved[0] = reserved1;
    m_reserved[1] = reserved2;
}

// The two styles go to the bars when these are built. AddTextViewer gives a viewer the slide style
// for both of its own styles, together with the third value, which the bars do not use.
void cGeneralScroller2::SetScrollerStyles(int arrowStyle, int slideStyle, uint32_t textStyleValue)
{
    m_arrowStyle = arrowStyle;
    m_slideStyle = slideStyle;
    m_textStyleValue = textStyleValue;
}

void cGeneralScroller2::SetScrollerButtons(float hArrowW, float hArrowH, float vArrowW,
                                           float vArrowH, float hSlideW, float hSlideH,
                                           float vSlideW, float vSlideH)
{
    // The order is relied on by index elsewhere, and the values stay in menu units. Entries 0 and
    // 3 are the arrow lengths along the bars, 1 and 5 the heights in the horizontal strip, 2 and 6
    // the widths in the vertical strip, 4 and 7 the slide lengths.
    const float sizes[8] = {hArrowW, hArrowH, vArrowW, vArrowH, hSlideW, hSlideH, vSlideW, vSlideH};
    std::copy(sizes, sizes + 8, m_buttonSizes);
}

void cGeneralScroller2::SetEdges(float right, float bottom)
{
    // Needs the panel's size and the button sizes to be set already, and has to be called again if
    // either changes. Both strips are taken off whether or not the bars are wanted. At scale 1, a
    // panel 400 wide with a right edge of 10, a vertical arrow 16 wide and a slide 12 wide has a
    // view of 400 - 10 - 16 = 374.
    const float* b = m_buttonSizes;
    m_rightEdge = right * g_uiScaleX;
    m_bottomEdge = bottom * g_uiScaleY;
    // The strips are as thick as the bars' widest parts.
    m_viewWidth = m_width - m_rightEdge - std::max(b[2], b[6]) * g_uiScaleX;
    m_viewHeight = m_height - m_bottomEdge - std::max(b[1], b[5]) * g_uiScaleY;
}

// Used for the viewers made from now on and for measuring in WrapText and SetTextLine, so it must
// come before the text is added; viewers already made are not touched.
void cGeneralScroller2::SetScrollerText(int font, float scale, uint32_t colour)
{
    m_textFont = font;
    m_textScale = scale;
    m_textColor = colour;
}

// The colours are kept as well as passed on, so that bars built later get them too. The slide
// colour also tints each viewer that AddTextViewer makes.
void cGeneralScroller2::SetWndColor(uint32_t bar, uint32_t slide, uint32_t button, uint32_t pressed)
{
    m_barColor = bar;
    m_slideColor = slide;
    m_buttonColor = button;
    m_pressedColor = pressed;
    for (cScrollBar2* b : {m_hBar, m_vBar})
        if (b)
            b->SetWndColor(bar, slide, button, pressed);
}

void cGeneralScroller2::SetListScrollerTex(const tTexStruct* hDecrease, const tTexStruct* hIncrease,
                                           const tTexStruct* vDecrease, const tTexStruct* vIncrease,
                                           const tTexStruct* hSlide, const tTexStruct* vSlide,
                                           const tTexStruct* viewerBars, const tTexStruct* hTrack,
                                           const tTexStruct* vTrack)
{
    GUARD("cGeneralScroller2::SetListScrollerTex");
    m_viewerBars = viewerBars ? *viewerBars : EmptyTexStruct();
    // Old bars go first, so a second call replaces them instead of adding another pair. The new
    // ones take the steps, styles, colours and sounds as they are at this moment.
    DeleteBars();
    const float* b = m_buttonSizes;
    const float sx = g_uiScaleX, sy = g_uiScaleY;
    if (m_hWanted)
    {
        cScrollBar2* bar = SNEW cScrollBar2(this);
        // Centres the bar in its strip at the bottom, which is as high as the higher of arrow and
        // slide. With a panel height of 300, a strip of 16 and a bar of 8, y is 300 - 12 = 288, so
        // the bar covers 288 to 296 inside 284 to 300. An arrow's length is left free at both
        // ends.
        bar->SetPosition(b[0] * sx, m_height - (std::max(b[1], b[5]) * sy + m_hBarHeight) * 0.5f);
        bar->SetSize(m_viewWidth - 2.0f * b[0] * sx, m_hBarHeight);
        bar->SetImage(0, hTrack, 0);
        // The useful range comes later: SetScrollerSize sets m_max, so the content size has to be
        // given after the bars are built.
        bar->SetScroll(0, 0, 1);
        // The bar steps in whole pixels, so a fraction in m_step is dropped. A page step is the
        // full panel width, not the narrower view.
        bar->m_step = int(m_step);
        bar->m_pageStep = int(m_width);
        bar->SetScrollDown(b[0], b[1], m_arrowStyle, hDecrease);
        bar->SetScrollUp(b[0], b[1], m_arrowStyle, hIncrease);
        bar->SetScrollSlider(b[4], b[5], m_slideStyle, hSlide);
        bar->SetWndColor(m_barColor, m_slideColor, m_buttonColor, m_pressedColor);
        bar->SetSound(2, m_sounds[2]);
        AddChild(bar);
        m_hBar = bar;
    }
    if (m_vWanted)
    {
        cScrollBar2* bar = SNEW cScrollBar2(this);
        // The same centring for the strip at the right: with a panel width of 400, a strip of 16
        // and a bar of 10, x is 400 - 13 = 387, leaving 3 pixels on each side.
        bar->SetPosition(m_width - (m_vBarWidth + std::max(b[2], b[6]) * sx) * 0.5f, b[3] * sy);
        bar->SetSize(m_vBarWidth, m_viewHeight - 2.0f * b[3] * sy);
        bar->SetImage(0, vTrack, 0);
        bar->SetScroll(0, 0, 0);
        bar->m_step = int(m_step);
        bar->m_pageStep = int(m_height);
        bar->SetScrollDown(b[2], b[3], m_arrowStyle, vDecrease);
        bar->SetScrollUp(b[2], b[3], m_arrowStyle, vIncrease);
        bar->SetScrollSlider(b[6], b[7], m_slideStyle, vSlide);
        bar->SetWndColor(m_barColor, m_slideColor, m_buttonColor, m_pressedColor);
        bar->SetSound(2, m_sounds[2]);
        AddChild(bar);
        m_vBar = bar;
    }
    UNGUARD;
}

void cGeneralScroller2::SetScrollerSize(float width, float height)
{
    // Takes menu units but keeps pixels, so callers that start from the stored size divide by the
    // scale first. The offsets are left as they are; Clear resets them itself.
    m_contentWidth = width * g_uiScaleX;
    m_contentHeight = height * g_uiScaleY;
    if (m_hBar)
    {
        // The range is what does not fit: content of 500 in a view of 300 gives 200. For content
        // smaller than the view it falls below 0, and the bar is then hidden; at equal sizes the
        // bar shows with a range of 0.
        m_hBar->m_max = int(m_contentWidth - m_viewWidth);
        m_hBar->ShowWnd(m_contentWidth >= m_viewWidth ? 1 : 0);
    }
    if (m_vBar)
    {
        m_vBar->m_max = int(m_contentHeight - m_viewHeight);
        m_vBar->ShowWnd(m_contentHeight >= m_viewHeight ? 1 : 0);
    }
    if (m_corner)
        m_corner->ShowWnd(m_hBar && m_vBar && m_hBar->m_visible && m_vBar->m_visible ? 1 : 0);
}

void cGeneralScroller2::Update()
{
    GUARD("cGeneralScroller2::Update");
    // Only the bars are updated. An element that needs its own Update does not get it through this
    // panel.
    for (cScrollBar2* b : {m_hBar, m_vBar})
        if (b)
            b->Update();
    UNGUARD;
}

// Needs the size, scroll properties, button sizes and edges to be set beforehand, because it
// builds the bars at once. Textures 1 to 4 serve the horizontal bar and 5 to 8 the vertical one.
// The page is read after the bars exist, so that its size reaches them. Without a parent the page
// is still built, but the panel is not linked anywhere.
void cGeneralScroller2::SetStandard(const char* scriptName)
{
    GUARD("cGeneralScroller2::SetStandard");
    SetImage(4, GetTex(-1), 1);
    SetColor(0);
    SetListScrollerTex(GetTex(1), GetTex(2), GetTex(5), GetTex(6), GetTex(3), GetTex(7), GetTex(-1),
                       GetTex(4), GetTex(8));
    SetDlgParent(m_parent);
    SetScript(scriptName);
    if (m_parent)
        m_parent->AddChild(this);
    UNGUARD;
}

// Makes a viewer that shows lines and leaves all scrolling to the panel, so its own bars and
// buttons get size 0. The place is in menu units, while SetPosition and SetSize, which callers use
// afterwards, take pixels. The panel owns the result as its child.
cWnd* cGeneralScroller2::AddTextViewer(float x, float y, float w, float h)
{
    GUARD("cGeneralScroller2::AddTextViewer");
    cTextViewer* v = SNEW cTextViewer(this);
    v->SetWnd(x, y, w, h, -1);
    // The same 15 menu units are counted per line in SetTextLine and SetScript; a change here has
    // to be made there too, or the content height no longer matches the lines.
    v->SetScrollerCell(15.0f);
    v->SetColors(m_textFont, m_textScale, m_textColor);
    v->SetScrollProperties(0, 0, 0.0f, 0.0f);
    v->SetScrollerTextD(0.0f, 0.0f, 0.0f, 0.0f);
    v->SetScrollerButtons(0, 0, 0, 0, 0, 0, 0, 0);
    v->SetScrollerStyles(m_slideStyle, m_slideStyle, int(m_textStyleValue));
    const tTexStruct* t = &m_viewerBars;
    v->SetListScrollerTex(t, t, t, t, t, t, t, t, t);
    v->SetWndColor(m_slideColor, m_slideColor, m_slideColor, m_slideColor);
    // Lines may run past the viewer's own rectangle, which is needed because callers make viewers
    // of size 0 and fill them afterwards. ChildMeets counts the lines' real height for the same
    // reason.
    v->SetClipping(0);
    v->SetDlgParent(this);
    AddChild(v);
    return v;
    UNGUARD;
}

// Splits a text into lines that fit the width in pixels, hands each to the callback and returns
// their number, 0 for an empty text. It writes into the text, so callers must pass a buffer they
// may change. The line given to the callback is only ended for the length of the call, so a
// callback that needs it later has to copy it.
int cGeneralScroller2::WrapText(char* text, float width,
                                void (*add)(void* context, const char* line), void* context)
{
    GUARD("cGeneralScroller2::WrapText");
    // Each carriage return and line feed pair becomes one space; so does a line end of one
    // character, as files saved on Linux (line feed) or old Macs (carriage return) have: the font
    // would draw it as a break inside one wrapped line, over the line after it.
    char* out = text;
    // Works in place because the write position never passes the read position: the six characters
    // of "ab\r\ncd" become the five of "ab cd". The pair is tested before the single characters,
    // or it would give two spaces.
    for (const char* in = text; *in; ++in)
    {
        if (in[0] == '\r' && in[1] == '\n')
        {
            *out++ = ' ';
            ++in;
        }
        else if (*in == '\n' || *in == '\r')
            *out++ = ' ';
        else
            *out++ = *in;
    }
    *out = 0;
    cFont* font =
        UiPrepareFont(this, m_textFont, g_uiScaleX * m_textScale, g_uiScaleY * m_textScale);
    int lines = 0;
    char* p = text;
    for (bool first = true; *p; first = false)
    {
        // Spaces left over at a break are skipped so that the next line starts at its word. The
        // first line keeps its leading spaces as an indent.
        if (!first)
            while (*p == ' ')
                ++p;
        // Reached when only spaces were left after a break; without it they would add an empty
        // line and raise the count.
        if (!*p)
            break;
        int cut = 0;
        // The whole rest fits, or there is no font to measure with, in which case all of the text
        // becomes one line.
        if (!font || UiBreakText(font, p, width, &cut))
        {
            add(context, p);
            ++lines;
            break;
        }
        // A piece takes at least one character, or a view narrower than one never ends.
        if (cut < 1)
            cut = 1;
        // The line is ended by a 0 in the text itself, and the character is put back afterwards
        // because the next line begins with it. For "one two three" and a cut of 7, the callback
        // gets "one two", the space is skipped on the next turn, and "three" is the second line.
        const char kept = p[cut];
        p[cut] = 0;
        add(context, p);
        ++lines;
        p[cut] = kept;
        p += cut;
    }
    return lines;
    UNGUARD;
}

// Adds a text below everything the panel holds so far and lets the content grow by its lines, so
// repeated calls stack downwards. A null text adds nothing.
void cGeneralScroller2::SetTextLine(const char* text, int wrap)
{
    GUARD("cGeneralScroller2::SetTextLine");
    if (!text)
        return;
    const float sx = g_uiScaleX, sy = g_uiScaleY;
    cTextViewer* v = static_cast<cTextViewer*>(AddTextViewer(10.0f, 0.0f, 0.0f, 0.0f));
    // The content height is already in pixels, so it is set directly and not through the viewer's
    // menu units.
    v->SetPosition(v->m_x, m_contentHeight);
    cFont* font = UiPrepareFont(this, m_textFont, sx * m_textScale, sy * m_textScale);
    v->SetSize(font ? font->GetTextWidth(text) : 0.0f,
               font ? font->m_fCellHeight * sy * m_textScale : 0.0f);
    // The count decides how far the content grows: three lines at a scale of 2 add 3 * 15 * 2 = 90
    // pixels. The sum is divided by the scale again because SetScrollerSize multiplies by it.
    int lines = 1;
    if (wrap)
    {
        // WrapText changes its text, and the caller's is const, so it works on a copy. The 10
        // taken off the width is the viewer's distance from the left edge.
        std::string copy = text;
        lines = WrapText(copy.data(), m_viewWidth - 10.0f * sx, AddViewerLine, v);
    }
    else
        v->AddTextLine(text);
    // One line height (15 menu units) per line.
    SetScrollerSize(m_contentWidth / sx, (m_contentHeight + 15.0f * sy * float(lines)) / sy);
    UNGUARD;
}

void cGeneralScroller2::Clear()
{
    GUARD("cGeneralScroller2::Clear");
    // The focus goes first, since the focused child may be one of those deleted below and
    // m_selected would be left pointing at it.
    if (m_selected)
        m_selected->UnSelectControls();
    m_selected = nullptr;
    for (cWnd* c = m_firstChild; c;)
    {
        cWnd* next = c->m_nextSibling;
        // The bars stay, so a new page can be read without building them again.
        if (c->m_type != WND_SCROLLBAR)
        {
            RemoveChild(c);
            ReleasePicture(c, true);
            SDELETE(c);
        }
        c = next;
    }
    SetScrollerSize(0.0f, 0.0f);
    // SetScrollerSize changes only the size and the bars, so the offsets are reset here; otherwise
    // the next page would open scrolled.
    m_hOffset = m_vOffset = 0;
    for (cScrollBar2* b : {m_hBar, m_vBar})
        if (b)
        {
            // 0 even though the emptied content leaves the bar a range below 0.
            b->m_value = 0;
            if (b->m_slide)
                b->m_slide->SetPos(0);
        }
    UNGUARD;
}

// Turns a page file into viewers and pictures, one for each placement read, and sets the content
// size from them. It does not empty the panel, so replacing a page takes a call to Clear first.
// Each break below ends the reading and keeps what was built.
void cGeneralScroller2::SetScript(const char* fileName)
{
    GUARD("cGeneralScroller2::SetScript");
    char* text = cPageScript::ReadFile(fileName);
    if (!text)
    {
        SetScrollerSize(0.0f, 0.0f);
        return;
    }
    // The extents are in menu units, as the page's numbers are and as SetScrollerSize expects.
    float extentW = 0.0f, extentH = 0.0f;
    cPageShaderBracket bracket;
    // The buffer is a plain pointer that no destructor frees, so an exception is caught just to
    // free it and is then passed on. The pieces point into this buffer, so it must live until the
    // reading is done.
    try
    {
        cPageScript page(text);
        cPageScript::tPiece piece;
        float x, y, w, h;
        while (page.ReadPlacement(&x, &y, &w, &h))
        {
            // Counted before the kind is known, so a placement that then turns out broken still
            // adds to the size. An element at x 20 with a width of 300 makes the extent at least
            // 320.
            extentW = std::max(extentW, x + w);
            extentH = std::max(extentH, y + h);
            if (!page.NextToken(&piece))
                break;
            if (cPageScript::Is(piece, "T"))
            {
                // The rest of the "T" line, or the whole next line, is not text.
                if (!page.NextLine(&piece))
                    break;
                if (w == 0.0f)
                {
                    // One text up to the next '>', wrapped to the view from x on.
                    if (!page.NextUntilClose(&piece) || piece.text[piece.length] != '>')
                        break;
                    cTextViewer* v = static_cast<cTextViewer*>(AddTextViewer(x, y, 0.0f, 0.0f));
                    // The page gave no size for this text, so the viewer takes the view's, which
                    // is already in pixels.
                    v->SetSize(m_viewWidth, m_viewHeight);
                    // The piece lies in the buffer that this function owns, so WrapText may
                    // rewrite it and the const can be cast away.
                    const int lines = WrapText(const_cast<char*>(cPageScript::Terminate(piece)),
                                               m_viewWidth - x * g_uiScaleX, AddViewerLine, v);
                    // The lines are added to the extent reached so far, not measured from y: four
                    // lines on an extent of 200 give 260.
                    extentH += 15.0f * float(lines);
                    continue;
                }
                cTextViewer* v = static_cast<cTextViewer*>(AddTextViewer(x, y, w, h));
                if (!ReadPageTextBlock(page, v))
                {
                    // The page ended inside the block: the block is not kept.
                    RemoveChild(v);
                    SDELETE(v);
                    break;
                }
            }
            else if (cPageScript::Is(piece, "I"))
            {
                std::string shader;
                int textureSize;
                float iw, ih;
                if (!page.ReadPicture(&shader, &textureSize, &iw, &ih))
                    break;
                const tTexStruct table = bracket.PictureCells(shader, textureSize, iw, ih);
                cImage* picture = SNEW cImage(this);
                picture->SetWnd(x, y, w, h, -1);
                picture->SetImage(0, &table, 0);
                picture->SetWndColor(0xFFFAFAFA);
                picture->SetDlgParent(this);
                AddChild(picture);
                // One token after the picture is read and not looked at. If there is none the page
                // ends, but the picture stays, as it is already a child.
                if (!page.NextToken(&piece))
                    break;
            }
            else
                break; // an unknown kind ends the page
        }
        // Breaks out of the loop lead here too, so a page cut short is closed like a complete one;
        // only an exception goes past it.
        bracket.Close();
    }
    catch (...)
    {
        SFREE(text);
        throw;
    }
    SetScrollerSize(extentW, extentH);
    SFREE(text);
    UNGUARD;
}

// Decides which bars see an event, and takes the focus from a bar that does not. It must get the
// real pointer position, because the bars do not scroll with the content.
void cGeneralScroller2::RouteToBars(tEvent* e)
{
    GUARD("cGeneralScroller2::RouteToBars");
    const bool command = e->type == UI_EVENT_COMMAND || e->type == UI_EVENT_BROADCAST;
    // The range test depends on the order of the event constants; inserting a new one between them
    // changes what counts as a pointer event.
    const bool pointer = e->type >= UI_EVENT_MOVE && e->type <= UI_EVENT_REPEAT;
    for (cScrollBar2* bar : {m_hBar, m_vBar})
    {
        // The type is tested for each bar because the first one may have used up the event.
        if (!bar || e->type == UI_EVENT_NONE)
            continue;
        // Commands go to both bars. A bar whose slide is being dragged gets the rest of the drag
        // even when the pointer has left it, the release included.
        bool takes = command || (bar->m_slide && bar->m_slide->m_dragging);
        if (!takes && pointer)
            for (const cWnd* part :
                 {static_cast<const cWnd*>(bar), static_cast<const cWnd*>(bar->m_arrowDown),
                  static_cast<const cWnd*>(bar->m_arrowUp), static_cast<const cWnd*>(bar->m_slide)})
                takes = takes || (part && part->MouseInWnd(e->input.x, e->input.y));
        if (takes)
            bar->HandleEvent(e);
        else if (m_selected == bar)
        {
            bar->UnSelectControls();
            m_selected = nullptr;
        }
    }
    UNGUARD;
}

void cGeneralScroller2::OfferToChildren(tEvent* e)
{
    // Children are placed in content pixels, so the pointer is moved into the content: at y 120
    // with an offset of 200 a child is tested against 320. The first child that uses the event
    // ends the round. Only an unused event gets its coordinates back, for the caller to go on
    // with.
    e->input.x += m_hOffset;
    e->input.y += m_vOffset;
    for (cWnd* c = m_firstChild; c && e->type != UI_EVENT_NONE; c = c->m_nextSibling)
        if (!IsBar(c))
            c->HandleEvent(e);
    if (e->type != UI_EVENT_NONE)
    {
        e->input.x -= m_hOffset;
        e->input.y -= m_vOffset;
    }
}

// An event passes through fixed stages, and each may use it up: an active text entry, the bars,
// the panel's own hover and its children, and last the scrolling commands and keys. The order
// keeps a bar from losing a press to content that lies scrolled beneath it.
void cGeneralScroller2::HandleEvent(tEvent* e)
{
    GUARD("cGeneralScroller2::HandleEvent");
    // A hidden panel still takes broadcasts; in state 3 it takes nothing at all.
    if ((!m_visible && e->type != UI_EVENT_BROADCAST) || m_state == 3)
        return;
    if (e->type == UI_EVENT_BROADCAST)
        cWnd::HandleEvent(e);
    const bool mouse = e->type >= UI_EVENT_MOVE && e->type <= UI_EVENT_RELEASE;
    // While a line is edited or a list is open, the focused child comes first and alone.
    if (g_textEntry && e->type != UI_EVENT_NONE)
    {
        if (m_selected)
        {
            // Only content children need the shifted point. A focused bar stands still and gets
            // the event as it is.
            if (mouse && !IsBar(m_selected))
            {
                e->input.x += m_hOffset;
                e->input.y += m_vOffset;
                m_selected->HandleEvent(e);
                if (e->type != UI_EVENT_NONE)
                {
                    e->input.x -= m_hOffset;
                    e->input.y -= m_vOffset;
                }
            }
            else
                m_selected->HandleEvent(e);
        }
        // During text entry other events stop here even if this panel has no focused child.
        // Broadcasts go on, as they are meant for everyone.
        if (e->type != UI_EVENT_BROADCAST)
        {
            ClearEvent(e);
            return;
        }
    }
    // Remembered because a bar that takes the event may become the selected child. The child that
    // had the focus is then told to give it up; bars are left out, since RouteToBars has already
    // dealt with them.
    cWnd* const focused = m_selected;
    RouteToBars(e);
    if (focused && m_selected != focused && !IsBar(focused))
        focused->UnSelectControls();
    // The area itself is not scrolled: its own hover takes the real point; its children get
    // content coordinates.
    if (mouse && e->type != UI_EVENT_NONE)
    {
        // Tested with the real point, before the offsets are added. The children get the event
        // only while the parent has this panel selected, so a panel without a parent offers them
        // nothing here.
        const bool inside = MouseInWnd(e->input.x, e->input.y) != 0;
        HandleEventInside(e, inside, false);
        if (e->type != UI_EVENT_NONE && m_parent && m_parent->m_selected == this)
            OfferToChildren(e);
    }
    switch (e->type)
    {
    case UI_EVENT_COMMAND:
    case UI_EVENT_BROADCAST:
        if (e->command.target != this)
            break;
        if (e->command.code == UI_CMD_HSCROLL_CHANGED)
        {
            // The bar has the last word on the offset: whatever the keys below have changed is
            // replaced by its value when it reports a change.
            if (m_hBar)
                m_hOffset = m_hBar->GetRirar();
            ClearEvent(e);
        }
        else if (e->command.code == UI_CMD_VSCROLL_CHANGED)
        {
            if (m_vBar)
                m_vOffset = m_vBar->GetRirar();
            ClearEvent(e);
        }
        break;
    // A move over the panel that nothing has used is still used up, so that it does not go on to
    // whatever handles the event next.
    case UI_EVENT_MOVE:
        if (MouseInWnd(e->input.x, e->input.y))
            ClearEvent(e);
        break;
    case UI_EVENT_PRESS:
    case UI_EVENT_RELEASE:
    case UI_EVENT_REPEAT:
        if (!MouseInWnd(e->input.x, e->input.y))
            break;
        switch (e->input.key)
        {
        case UI_KEY_DOWN:
        case UI_KEY_WHEEL_DOWN:
            // Allows 32 menu units of free space below the content, measured against the panel's
            // height and not the view's. At scale 1, content of 500 in a panel of 300 scrolls
            // while 532 > offset + 300, so the offset stops at 232.
            if (32.0f * g_uiScaleY + m_contentHeight > float(m_vOffset) + m_height)
            {
                // Without a bar this single pixel is the whole step. With one, the command makes
                // the bar step, and the offset follows when the bar reports its change.
                ++m_vOffset;
                if (m_vBar)
                    PostCommand(UI_EVENT_COMMAND, UI_CMD_SCROLL_FORWARD, m_vBar);
            }
            // Used up at the end of the range as well, so the wheel does not start to scroll
            // something else there.
            ClearEvent(e);
            break;
        case UI_KEY_UP:
        case UI_KEY_WHEEL_UP:
            if (m_vOffset > 0)
            {
                --m_vOffset;
                if (m_vBar)
                    PostCommand(UI_EVENT_COMMAND, UI_CMD_SCROLL_BACK, m_vBar);
            }
            ClearEvent(e);
            break;
        case UI_KEY_RIGHT:
            // The same limit sideways, with the panel's width. The wheel has no part in it; only
            // the arrow keys do.
            if (32.0f * g_uiScaleX + m_contentWidth > float(m_hOffset) + m_width)
            {
                ++m_hOffset;
                if (m_hBar)
                    PostCommand(UI_EVENT_COMMAND, UI_CMD_SCROLL_FORWARD, m_hBar);
            }
            ClearEvent(e);
            break;
        case UI_KEY_LEFT:
            if (m_hOffset > 0)
            {
                --m_hOffset;
                if (m_hBar)
                    PostCommand(UI_EVENT_COMMAND, UI_CMD_SCROLL_BACK, m_hBar);
            }
            ClearEvent(e);
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    UNGUARD;
}

// Gives left, top, right and bottom in screen pixels. Unlike m_viewWidth and m_viewHeight it takes
// off a strip only while its bar is visible, and no edges: a panel at x 100, 400 wide with a
// visible strip of 16, ends at 484.
void cGeneralScroller2::ViewRect(float* rect) const
{
    float gx, gy;
    GetGlobalPos(&gx, &gy);
    const float* b = m_buttonSizes;
    rect[0] = gx;
    rect[1] = gy;
    rect[2] =
        gx + m_width - (m_vBar && m_vBar->m_visible ? std::max(b[2], b[6]) * g_uiScaleX : 0.0f);
    rect[3] =
        gy + m_height - (m_hBar && m_hBar->m_visible ? std::max(b[1], b[5]) * g_uiScaleY : 0.0f);
}

namespace
{
// Whether a child draws nothing beyond its own rectangle.
bool DrawsInside(const cWnd* c)
{
    const int type = c->m_type;
    // A widget type that draws past its rectangle has to be listed here. Otherwise it would vanish
    // at the view's edge while part of it should still show.
    return !c->m_firstChild && type != WND_CHECKBUTTON && type != WND_RADIOBUTTON &&
           type != WND_STATICTEXT && type != WND_LABEL && type != WND_TEXTVIEWER;
}
} // namespace

// Tells the row index how to treat a child; Draw hands it to Refresh. It must agree with
// ChildMeets: a child filed with too small a bottom would be missing from the candidates, and
// ChildMeets could not bring it back.
cChildRows::tKind cGeneralScroller2::Classify(const cWnd* owner, const cWnd* child, float* bottom)
{
    const cGeneralScroller2* self = static_cast<const cGeneralScroller2*>(owner);
    if (self->IsBar(child) || child == self->m_corner || !child->m_visible)
        return cChildRows::SKIP;
    if (DrawsInside(child))
        return cChildRows::PLAIN;
    // A text without parts reaches right past its window, but down only to its font's height
    // (ChildMeets' rows for it): a panel of many lines finds those in view by the index instead
    // of testing every line every frame. Its look changing tells the panel (cStaticText::SetText).
    if ((child->m_type == WND_STATICTEXT || child->m_type == WND_LABEL) && !child->m_firstChild)
    {
        // With or without its text: a text given later reaches no further.
        const cStaticText* t = static_cast<const cStaticText*>(child);
        // The bottom is only ever moved down. A text at y 100 with a cell height of 12 and a scale
        // of 1.5 reaches 118, whatever smaller height its window has.
        cFont* font =
            UiPrepareFont(const_cast<cWnd*>(child), t->m_font, t->m_fontScaleX, t->m_fontScaleY);
        *bottom =
            std::max(*bottom, child->m_y + (font ? font->m_fCellHeight * t->m_fontScaleY : 0.0f));
        return cChildRows::TEXT;
    }
    // Captions, viewers and composite widgets can reach out in ways the index does not follow, so
    // ChildMeets decides about them.
    return cChildRows::ALWAYS;
}

// The view is left, top, right and bottom in content pixels, the same space as the children's
// positions. The comparisons are strict, so a child that just touches the edge counts as meeting
// it.
bool cGeneralScroller2::ChildMeets(cWnd* c, const float* view)
{
    // Most children draw nothing beyond their own rectangle: test that at once.
    if (DrawsInside(c))
        return !(c->m_y + c->m_height < view[1] || c->m_y > view[3] ||
                 c->m_x + c->m_width < view[0] || c->m_x > view[2]);
    // The rows first, which cost nothing to find; the widths of captions and texts are measured
    // only for a child whose rows reach the view.
    float y0 = c->m_y, y1 = c->m_y + c->m_height;
    const cCheckButton* check = c->m_type == WND_CHECKBUTTON || c->m_type == WND_RADIOBUTTON
                                    ? static_cast<const cCheckButton*>(c)
                                    : nullptr;
    const cStaticText* text = c->m_type == WND_STATICTEXT || c->m_type == WND_LABEL
                                  ? static_cast<const cStaticText*>(c)
                                  : nullptr;
    const cTextViewer* viewer =
        c->m_type == WND_TEXTVIEWER ? static_cast<const cTextViewer*>(c) : nullptr;
    cFont* font = nullptr;
    float fontHeight = 0.0f;
    if (check && check->m_caption)
    {
        font = UiPrepareFont(c, check->m_font, check->m_fontScaleX, check->m_fontScaleY);
        fontHeight = font ? font->m_fCellHeight * check->m_fontScaleY : 0.0f;
        // A caption can start above its box or end below it, so it can widen the rows both ways.
        y0 = std::min(y0, c->m_y + check->m_textY);
        y1 = std::max(y1, c->m_y + check->m_textY + fontHeight);
    }
    else if (text && text->m_text)
    {
        font = UiPrepareFont(c, text->m_font, text->m_fontScaleX, text->m_fontScaleY);
        y1 = std::max(y1, c->m_y + (font ? font->m_fCellHeight * text->m_fontScaleY : 0.0f));
    }
    else if (viewer)
        // Its lines are drawn without clipping to it.
        y1 = std::max(y1, c->m_y + float(viewer->m_lineCount) * viewer->m_lineHeight + 1.0f);
    // The parts of a composite widget (an open combo's list) reach past it too.
    float x0 = c->m_x, x1 = c->m_x + c->m_width;
    // Positions of parts are relative to the child, hence the child's own added to each. Hidden
    // parts are left out, so a closed list does not keep its owner in view.
    for (cWnd* part = c->m_firstChild; part; part = part->m_nextSibling)
        if (part->m_visible)
        {
            x0 = std::min(x0, c->m_x + part->m_x);
            x1 = std::max(x1, c->m_x + part->m_x + part->m_width);
            y0 = std::min(y0, c->m_y + part->m_y);
            y1 = std::max(y1, c->m_y + part->m_y + part->m_height);
        }
    if (y1 < view[1] || y0 > view[3])
        return false;
    // A font was prepared above only where there is a caption or text, so the strings measured
    // here are not null.
    if (font && check)
    {
        const float tx = c->m_x + check->m_textX;
        x0 = std::min(x0, tx);
        x1 = std::max(x1, tx + font->GetTextWidth(check->m_caption));
        // A value of exactly -1 stands for no such word beside the box.
        if (check->m_onOffX != -1.0f)
            x1 = std::max(x1, c->m_x + check->m_onOffX + font->GetTextWidth("off"));
    }
    else if (font && text)
        x1 = std::max(x1, c->m_x + font->GetTextWidth(text->m_text));
    else if (viewer)
        x1 = std::max(x1, c->m_x + viewer->m_contentWidth + 1.0f);
    return !(x1 < view[0] || x0 > view[2]);
}

void cGeneralScroller2::Draw()
{
    GUARD("cGeneralScroller2::Draw");
    if (!m_visible)
        return;
    // The panel's own image and the bars come before the clip is set, since the view leaves out
    // the strips the bars lie in.
    cWnd::Draw();
    if (m_hBar)
        m_hBar->Draw();
    if (m_vBar)
        m_vBar->Draw();
    if (m_corner)
        m_corner->Draw();
    float view[4];
    ViewRect(view);
    if (render)
        render->SetClippingRect(view);
    // The interface's own copy of the clip is kept equal to the renderer's; the check after each
    // child compares both.
    memcpy(g_uiClipRect, view, sizeof view);
    float gx, gy;
    GetGlobalPos(&gx, &gy);
    const float dx = float(m_hOffset), dy = float(m_vOffset);
    // The view in content pixels, for skipping what cannot reach it.
    const float content[4] = {view[0] - gx + dx, view[1] - gy + dy, view[2] - gx + dx,
                              view[3] - gy + dy};
    m_rows.Refresh(this, Classify);
    for (cWnd* c : m_rows.Candidates(content[0], content[1], content[2], content[3]))
    {
        if (IsBar(c) || c == m_corner || !c->m_visible)
            continue;
        if (!ChildMeets(c, content))
            continue;
        // The shift is applied only while drawing and the child's position stays in content
        // pixels: with an offset of 200, a child at y 320 appears 120 below the panel's top.
        c->DrawShifted(dx, dy);
        // A child that narrowed the clip (a nested area, an input line) leaves it to the view
        // again.
        if (memcmp(g_uiClipRect, view, sizeof view) != 0 ||
            (render && memcmp(render->m_clipRect, view, sizeof view) != 0))
        {
            if (render)
                render->SetClippingRect(view);
            memcpy(g_uiClipRect, view, sizeof view);
        }
    }
    // Both clips are lifted at the end, or what is drawn next would be cut to this view. For a
    // panel inside another one, the outer loop then sets its own clip again.
    if (render)
        render->SetClippingRect(nullptr);
    memset(g_uiClipRect, 0, sizeof g_uiClipRect);
    UNGUARD;
}

// --- cWndScroller ---

cWndScroller::cWndScroller(cWnd* parent)
    : cGeneralScroller2(parent), m_input{0.0f, 0.0f, 7,    EmptyTexStruct(), 1, -1,
                                         0.0f, 0,    0.0f, 0xFFFFFFFF,       0, 0},
      m_image{7, 0, 0xFFFFFFFF}, m_text{-1, 0.0f, 0xFFFFFFFF}, m_check{0.0f,
                                                                       0.0f,
                                                                       7,
                                                                       EmptyTexStruct(),
                                                                       1,
                                                                       -1,
                                                                       0.0f,
                                                                       0,
                                                                       {0, 0, 0, 0},
                                                                       {0, 0, 0, 0},
                                                                       {-1, -1, -1, -1}}
{
}

// Nothing to release here: added windows are children, and the base destructor deletes them.
cWndScroller::~cWndScroller() = default;

// Goes further than the base for a list of live widgets: pointer events outside the panel stop at
// once, and those inside reach the children even when the parent has not selected the panel.
void cWndScroller::HandleEvent(tEvent* e)
{
    GUARD("cWndScroller::HandleEvent");
    const bool mouse = e->type >= UI_EVENT_MOVE && e->type <= UI_EVENT_RELEASE;
    // A mouse event outside only lets go of the focused child.
    if (mouse && !g_textEntry && m_visible && !MouseInWnd(e->input.x, e->input.y))
    {
        // Text entry is excluded above, so a line being edited still gets its mouse events when
        // the pointer is outside.
        if (m_selected)
            m_selected->UnSelectControls();
        m_selected = nullptr;
        return;
    }
    cGeneralScroller2::HandleEvent(e);
    // The type is read again because the base may have used up the event; what it left is offered
    // to the content.
    if (mouse && e->type != UI_EVENT_NONE && m_visible && m_state != 3)
        OfferToChildren(e);
    UNGUARD;
}

// The panel owns the window from here on. Its position, font and text have to be final, because
// the content size is taken from them once, in this call.
void cWndScroller::AddWndToList(cWnd* window)
{
    AddMeasured(window, nullptr);
}

// Links the window and widens the content to hold it; the size grows but does not shrink. The
// width, if given, is in pixels and replaces the measuring of a static text; other types ignore
// it.
void cWndScroller::AddMeasured(cWnd* window, const float* textWidth)
{
    GUARD("cWndScroller::AddMeasured");
    if (!window)
        return;
    AddChild(window);
    float right = window->m_x + window->m_width;
    float bottom = window->m_y + window->m_height;
    if (window->m_type == WND_CHECKBUTTON)
    {
        const cCheckButton* b = static_cast<const cCheckButton*>(window);
        if (b->m_textX >= 0.0f)
        {
            cFont* f = UiPrepareFont(window, b->m_font, b->m_fontScaleX, b->m_fontScaleY);
            // The caption's end counts as the right edge: a box at x 20 with its caption at 24 and
            // 100 wide reaches 144. A negative caption position keeps the window's own edge.
            right = window->m_x + b->m_textX + (f ? f->GetTextWidth(b->m_caption) : 0.0f);
        }
    }
    else if (window->m_type == WND_STATICTEXT)
    {
        const cStaticText* t = static_cast<const cStaticText*>(window);
        cFont* f = UiPrepareFont(window, t->m_font, t->m_fontScaleX, t->m_fontScaleY);
        // A static text is measured by its font and not by its window, which may be smaller than
        // what is drawn. Without a font it counts as a point at its position.
        right = window->m_x + (f ? (textWidth ? *textWidth : f->GetTextWidth(t->m_text)) : 0.0f);
        bottom = window->m_y + (f ? f->m_fCellHeight * t->m_fontScaleY : 0.0f);
    }
    const float width = std::max(m_contentWidth, right);
    const float height = std::max(m_contentHeight, bottom);
    // The maxima are in pixels and SetScrollerSize multiplies by the scale, so they are divided by
    // it first.
    SetScrollerSize(width / g_uiScaleX, height / g_uiScaleY);
    UNGUARD;
}

void cWndScroller::DefineStandardCheck(float width, float height, int style,
                                       const tTexStruct* images, int nineSlice, int font,
                                       float size, int alignment, uint32_t c0, uint32_t c1,
                                       uint32_t c2, uint32_t c3, uint32_t t0, uint32_t t1,
                                       uint32_t t2, uint32_t t3)
{
    // Stored as a template for AddStandardCheck; checks already made do not change. The table is
    // copied, so the caller's need not outlive the call, and a null one becomes an empty table.
    m_check.width = width;
    m_check.height = height;
    m_check.style = style;
    m_check.images = images ? *images : EmptyTexStruct();
    m_check.nineSlice = nineSlice;
    m_check.font = font;
    m_check.size = size;
    m_check.alignment = alignment;
    const uint32_t captions[4] = {c0, c1, c2, c3}, tints[4] = {t0, t1, t2, t3};
    std::copy(captions, captions + 4, m_check.captionColours);
    std::copy(tints, tints + 4, m_check.tints);
}

void cWndScroller::DefineSoundCheck(int index, int sound)
{
    // There are four slots, 0 to 3; another index is ignored. A slot left at -1 makes
    // AddStandardCheck keep the button's own sound.
    if (index >= 0 && index <= 3)
        m_check.sounds[index] = sound;
}

void cWndScroller::DefineStandardText(int font, float scale, uint32_t colour)
{
    m_text = tTextLook{font, scale, colour};
}

// Holds no texture table, unlike the looks for checks and inputs, because each picture brings its
// own to AddStandardImage.
void cWndScroller::DefineStandardImage(int style, int nineSlice, uint32_t colour)
{
    m_image = tImageLook{style, nineSlice, colour};
}

void cWndScroller::DefineStandardInput(float width, float height, int style,
                                       const tTexStruct* images, int nineSlice, int font,
                                       float scale, int maximumLength, float textOffset,
                                       uint32_t textColour, uint32_t colour1, uint32_t colour2)
{
    m_input = tInputLook{width,      height,     style,   images ? *images : EmptyTexStruct(),
                         nineSlice,  font,       scale,   maximumLength,
                         textOffset, textColour, colour1, colour2};
}

// Builds a check from the stored template, so DefineStandardCheck has to come first. The panel
// owns the result; the pointer is for the caller's further settings.
cCheckButton* cWndScroller::AddStandardCheck(float x, float y, int id, float captionX,
                                             float captionY, const char* text, const char* toolTip,
                                             int checked, int command)
{
    GUARD("cWndScroller::AddStandardCheck");
    cCheckButton* c = SNEW cCheckButton(this);
    c->SetWnd(x, y, m_check.width, m_check.height, id);
    c->SetImage(m_check.style, &m_check.images, m_check.nineSlice);
    const uint32_t* k = m_check.captionColours;
    c->SetButton(text, m_check.font, m_check.size, m_check.alignment, k[0], k[1], k[2], k[3]);
    c->SetTextPos(captionX, captionY, -1.0f);
    const uint32_t* t = m_check.tints;
    // Names cWnd's version on purpose, so that these four tints go to the window's own colours and
    // not through cCheckButton.
    c->cWnd::SetWndColor(t[0], t[1], t[2], t[3]);
    for (int i = 0; i < 4; ++i)
        if (m_check.sounds[i] != -1)
            c->SetSound(i, m_check.sounds[i]);
    c->SetCheck(checked);
    c->SetToolTipText(toolTip);
    // The command goes to the panel's parent, so the dialog hears of the click and not this panel.
    c->SetCommand(command, UI_EVENT_COMMAND, m_parent);
    // Comes last, since the caption, its font and its place decide how far the content grows.
    AddWndToList(c);
    return c;
    UNGUARD;
}

// Both forms share one maker; only the measure differs.
cWnd* cWndScroller::AddStandardText(float x, float y, const char* text, int id)
{
    GUARD("cWndScroller::AddStandardText");
    return AddText(x, y, text, id, nullptr);
    UNGUARD;
}

// For a caller that already knows the width in pixels, which saves measuring the text when many
// lines are added.
cWnd* cWndScroller::AddStandardText(float x, float y, const char* text, int id, float textWidth)
{
    GUARD("cWndScroller::AddStandardText");
    return AddText(x, y, text, id, &textWidth);
    UNGUARD;
}

cWnd* cWndScroller::AddText(float x, float y, const char* text, int id, const float* textWidth)
{
    GUARD("cWndScroller::AddText");
    cStaticText* t = SNEW cStaticText(this);
    t->SetText(m_text.font, m_text.scale, 0);
    t->SetWndColor(m_text.colour, 0xFFFFFFFF);
    t->Text(x, y, text);
    t->m_id = id;
    // Font and text must be set by now, as the height, and the width if none was given, are
    // measured from them.
    AddMeasured(t, textWidth);
    return t;
    UNGUARD;
}

// Clear and the destructor give back shaders of the panel's pictures, these included, so the table
// must bring references that the panel may give up.
cWnd* cWndScroller::AddStandardImage(float x, float y, float width, float height,
                                     const tTexStruct* images)
{
    GUARD("cWndScroller::AddStandardImage");
    cImage* i = SNEW cImage(this);
    i->SetWnd(x, y, width, height, -1);
    i->SetImage(m_image.style, images, m_image.nineSlice);
    i->SetWndColor(m_image.colour);
    AddWndToList(i);
    return i;
    UNGUARD;
}

// Gives a new input line of any kind the stored look, so the three makers below differ only in the
// class they create. The line becomes the panel's.
cInputLine* cWndScroller::SetUpInput(cInputLine* line, float x, float y, int id, const char* text,
                                     const char* toolTip)
{
    GUARD("cWndScroller::SetUpInput");
    line->SetWnd(x, y, m_input.width, m_input.height, id);
    // Set before the text, so that the line has its font and maximum length when the text arrives.
    line->SetInputLine(m_input.font, m_input.scale, m_input.maximumLength, m_input.textOffset,
                       m_input.textColour);
    line->SetImage(m_input.style, &m_input.images, m_input.nineSlice);
    line->SetText(text);
    if (toolTip && toolTip[0])
        line->SetToolTipText(toolTip);
    line->SetWndColor(m_input.colour1, m_input.colour2);
    AddWndToList(line);
    return line;
    UNGUARD;
}

cInputLine* cWndScroller::AddStandardInput(float x, float y, int id, const char* text,
                                           const char* toolTip)
{
    GUARD("cWndScroller::AddStandardInput");
    return SetUpInput(SNEW cInputLine(this), x, y, id, text, toolTip);
    UNGUARD;
}

// Same look and set-up as the plain input; what may be typed is up to the class created here.
cInputLine* cWndScroller::AddStandardNumericInput(float x, float y, int id, const char* text,
                                                  const char* toolTip)
{
    GUARD("cWndScroller::AddStandardNumericInput");
    return SetUpInput(SNEW cNumInputLine(this), x, y, id, text, toolTip);
    UNGUARD;
}

cInputLine* cWndScroller::AddStandardNegativeNumericInput(float x, float y, int id,
                                                          const char* text, const char* toolTip)
{
    GUARD("cWndScroller::AddStandardNegativeNumericInput");
    return SetUpInput(SNEW cNumInputLineNeg(this), x, y, id, text, toolTip);
    UNGUARD;
}
