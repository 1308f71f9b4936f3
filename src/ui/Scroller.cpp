/*
 * Scrolls content by whole lines and columns under two optional bars, and shows a list of text
 * lines that way. cScroller turns the stored sizes into bars and visible counts, and sets each
 * bar's range as the content grows. cTextViewer keeps its text in a linked list and draws from the
 * node at the first visible line. Bar changes arrive as commands, and keys are passed to the bars,
 * so both paths end in the same place. Set sizes, font and colours first, then build the bars,
 * then add text: the content setters do nothing without a bar.
 */
#include "ui/Scroller.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/File.h"
#include "foundation/file/FileManager.h"
#include "render/Font.h"
#include "render/Render.h"
#include "ui/TextBreak.h"

#include <algorithm>
#include <cstring>
#include <string>

// --- cScroller ---

cScroller::cScroller(cWnd* parent)
    : cWnd(parent), m_font(-1), m_fontScaleX(0.0f), m_fontScaleY(0.0f), m_contentWidth(0.0f),
      m_contentHeight(0.0f), m_visibleLines(0), m_visibleColumns(0), m_columnStep(0),
      m_firstLine(0), m_firstColumn(0), m_columnCount(0), m_lineCount(0), m_lineHeight(0.0f),
      m_hBar(nullptr), m_vBar(nullptr), m_corner(nullptr), m_textRight(0.0f), m_textBottom(0.0f),
      m_textLeft(0.0f), m_textTop(0.0f), m_hasVBar(0), m_hasHBar(0), m_vBarWidth(0.0f),
      m_hBarHeight(0.0f), m_arrowStyle(0),
      m_sliderStyle(0), m_buttonSizes{}, m_barColors{}, m_barInsets{}
{
}

cScroller::~cScroller()
{
    GUARD("cScroller::~cScroller");
    DeleteBars();
    UNGUARD;
}

// Each part leaves the child list before it is deleted, so the list keeps no dead pointer. The
// members are nulled, so a second call finds nothing to do.
void cScroller::DeleteBars()
{
    GUARD("cScroller::DeleteBars");
    for (cWnd** part :
         {reinterpret_cast<cWnd**>(&m_hBar), reinterpret_cast<cWnd**>(&m_vBar), &m_corner})
    {
        if (!*part)
            continue;
        RemoveChild(*part);
        cWnd* w = *part;
        *part = nullptr;
        SDELETE(w);
    }
    UNGUARD;
}

cFont* cScroller::PrepareFont()
{
    return UiPrepareFont(this, m_font, m_fontScaleX, m_fontScaleY);
}

void cScroller::DrawBars()
{
    if (m_hBar)
        m_hBar->Draw();
    if (m_vBar)
        m_vBar->Draw();
    if (m_corner)
        m_corner->Draw();
}

void cScroller::Draw()
{
    GUARD("cScroller::Draw");
    cWnd::Draw();
    DrawBars();
    UNGUARD;
}

void cScroller::Update()
{
    GUARD("cScroller::Update");
    if (m_hBar)
        m_hBar->Update();
    if (m_vBar)
        m_vBar->Update();
    UNGUARD;
}

int cScroller::LineOfBar() const
{
    const int step = LineStep();
    return m_vBar && step > 0 ? m_vBar->GetRirar() / step : 0;
}

int cScroller::ColumnOfBar() const
{
    return m_hBar && m_columnStep > 0 ? m_hBar->GetRirar() / m_columnStep : 0;
}

void cScroller::SetScrollerCell(float height)
{
    m_lineHeight = g_uiScaleY * height;
}

void cScroller::SetScrollProperties(int hasHorizontal, int hasVertical, float horizontalHeight,
                                    float verticalWidth, float, float)
{
    m_hasHBar = hasHorizontal;
    m_hasVBar = hasVertical;
    m_hBarHeight = horizontalHeight * g_uiScaleY;
    m_vBarWidth = verticalWidth * g_uiScaleX;
}

void cScroller::SetScrollerStyles(int arrowStyle, int sliderStyle, int)
{
    m_arrowStyle = arrowStyle;
    m_sliderStyle = sliderStyle;
}

// Kept in menu units, unlike the text insets, and read by index later: 0 and 1 are the horizontal
// arrow, 2 and 3 the vertical arrow, 4 and 5 the horizontal slider, 6 and 7 the vertical slider.
void cScroller::SetScrollerButtons(float hArrowW, float hArrowH, float vArrowW, float vArrowH,
                                   float hSliderW, float hSliderH, float vSliderW, float vSliderH)
{
    const float sizes[8] = {hArrowW,  hArrowH,  vArrowW,  vArrowH,
                            hSliderW, hSliderH, vSliderW, vSliderH};
    std::copy(sizes, sizes + 8, m_buttonSizes);
}

void cScroller::SetScrollerTextD(float left, float top, float right, float bottom)
{
    m_textLeft = g_uiScaleX * left;
    m_textRight = g_uiScaleX * right;
    m_textTop = g_uiScaleY * top;
    m_textBottom = g_uiScaleY * bottom;
}

void cScroller::SetScrollerScrollbarsD(float hLeft, float hBottom, float vRight, float vTop)
{
    m_barInsets[0] = hLeft;
    m_barInsets[1] = hBottom;
    m_barInsets[2] = vRight;
    m_barInsets[3] = vTop;
}

// Builds the bars from what the other setters stored, so cell height, bar sizes, insets, font,
// colours and sound come first. The ranges start empty; SetScrollerWidth and SetScrollerHeight
// fill them as content arrives.
void cScroller::SetListScrollerTex(const tTexStruct* hDown, const tTexStruct* hUp,
                                   const tTexStruct* vDown, const tTexStruct* vUp,
                                   const tTexStruct* hSlide, const tTexStruct* vSlide,
                                   const tTexStruct*, const tTexStruct* hTrack,
                                   const tTexStruct* vTrack)
{
    GUARD("cScroller::SetListScrollerTex");
    // A second call replaces the bars: none is left orphaned in the child list.
    DeleteBars();
    const float hx = g_uiScaleX, vy = g_uiScaleY;
    cFont* font = PrepareFont();
    // A column is as wide as the font cell is high, in whole pixels.
    m_columnStep = font ? int(font->m_fCellHeight * m_fontScaleY) : 0;
    // In a window 200 pixels high with a 16-pixel bar, a bottom inset of 4 and 18-pixel lines, 180
    // / 18 gives 10 lines. A line height below one pixel gives 0, which also avoids dividing by
    // zero.
    m_visibleLines = m_lineHeight >= 1.0f
                         ? int(float(int(m_height - m_hBarHeight - m_textBottom)) / m_lineHeight)
                         : 0;
    m_visibleColumns =
        m_columnStep > 0 ? int(m_width - m_vBarWidth - m_textRight) / m_columnStep : 0;
    const float* b = m_buttonSizes;
    const float thickness = std::max(b[1], b[5]);
    if (m_hasHBar)
    {
        cScrollBar2* bar = SNEW cScrollBar2(this);
        // The start, and the doubled arrow length in the size below, leave room for the arrows,
        // which cScrollBar2 puts outside the track. Vertically the track is centred in a strip as
        // thick as its parts: with window height 300, parts of 20 pixels, a track of 10 and no
        // inset, its top is 300 - 15 = 285, in a strip from 280 to 300.
        bar->SetPosition((b[0] + m_barInsets[0]) * hx,
                         m_height - (vy * thickness + m_hBarHeight) * 0.5f - vy * m_barInsets[1]);
        bar->SetSize(m_width - hx * b[0] * 2.0f - m_textRight - hx * m_barInsets[0], m_hBarHeight);
        bar->SetImage(0, hTrack, 0);
        bar->SetScroll(0, 0, 1);
        bar->m_pageStep = int(m_width);
        bar->m_step = m_columnStep;
        bar->SetScrollDown(b[0], b[1], m_arrowStyle, hDown);
        bar->SetScrollUp(b[0], b[1], m_arrowStyle, hUp);
        bar->SetScrollSlider(b[4], b[5], m_sliderStyle, hSlide);
        bar->SetState(0);
        bar->SetWndColor(m_barColors[0], m_barColors[1], m_barColors[2], m_barColors[3]);
        bar->m_sounds[2] = m_sounds[2];
        AddChild(bar);
        m_hBar = bar;
    }
    if (m_hasVBar)
    {
        cScrollBar2* bar = SNEW cScrollBar2(this);
        bar->SetPosition(m_width - (hx * thickness + m_vBarWidth) * 0.5f - hx * m_barInsets[2],
                         (b[3] + m_barInsets[3]) * vy);
        bar->SetSize(m_vBarWidth, m_height - vy * b[3] * 2.0f - m_textBottom - vy * m_barInsets[3]);
        bar->SetImage(0, vTrack, 0);
        // A new bar is horizontal, so the orientation must be cleared before the parts are built.
        bar->SetScroll(0, 0, 0);
        bar->m_step = int(m_lineHeight);
        bar->m_pageStep = int(m_height);
        bar->SetScrollDown(b[2], b[3], m_arrowStyle, vDown);
        bar->SetScrollUp(b[2], b[3], m_arrowStyle, vUp);
        bar->SetScrollSlider(b[6], b[7], m_sliderStyle, vSlide);
        bar->SetState(0);
        bar->SetWndColor(m_barColors[0], m_barColors[1], m_barColors[2], m_barColors[3]);
        bar->m_sounds[2] = m_sounds[2];
        AddChild(bar);
        m_vBar = bar;
    }
    if (m_hBar && m_vBar)
    {
        cWnd* corner = SNEW cWnd(this);
        corner->SetPosition(m_vBar->m_x, m_hBar->m_y);
        corner->SetSize(m_vBar->m_width, m_hBar->m_height);
        corner->SetColor(0);
        corner->cWnd::SetWndColor(m_barColors[0], m_barColors[0], m_barColors[0], m_barColors[0]);
        AddChild(corner);
        m_corner = corner;
    }
    UNGUARD;
}

// With a width of 330, a column step of 16 and 12 visible columns, the count is int(21.6) = 21 and
// the maximum (21 - 12 + 1) x 16 = 160. Without a horizontal bar even the content width is left as
// it was.
void cScroller::SetScrollerWidth(float width)
{
    if (!m_hBar)
        return;
    m_contentWidth = width;
    m_columnCount = m_columnStep > 0 ? int(width / float(m_columnStep) + 1.0f) : 0;
    m_hBar->m_max = m_columnStep > 0 ? (m_columnCount - m_visibleColumns + 1) * m_columnStep : 0;
    m_hBar->ShowWnd(m_width - m_textRight <= width ? 1 : 0);
}

// The range comes from m_lineCount and only the visibility from the height, so raise the count
// before the call. With 25 lines of 18 pixels and 10 visible, the maximum is 15 x 18 = 270.
void cScroller::SetScrollerHeight(float height)
{
    if (!m_vBar)
        return;
    m_contentHeight = height;
    // Negative when the lines fit, as the bar is hidden then.
    m_vBar->m_max =
        m_lineHeight >= 1.0f ? int(float(m_lineCount - m_visibleLines) * m_lineHeight) : 0;
    m_vBar->ShowWnd(float(m_visibleLines) * m_lineHeight < height ? 1 : 0);
    // Reads the horizontal bar's visibility, so SetScrollerWidth has to run first when both sizes
    // change.
    if (m_corner)
        m_corner->ShowWnd(m_vBar->m_visible && m_hBar && m_hBar->m_visible ? 1 : 0);
}

// --- cTextViewer ---

cTextViewer::cTextViewer(cWnd* parent)
    : cScroller(parent), m_textColor(0xFFFFFFFF), m_clipping(1), m_firstNode(nullptr),
      m_lastNode(nullptr), m_topNode(nullptr), m_wrapWidth(0.0f)
{
    m_type = WND_TEXTVIEWER;
}

cTextViewer::~cTextViewer()
{
    GUARD("cTextViewer::~cTextViewer");
    Clear();
    UNGUARD;
}

void cTextViewer::SetWndColor(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3)
{
    m_barColors[0] = c0;
    m_barColors[1] = c1;
    m_barColors[2] = c2;
    m_barColors[3] = c3;
    for (cScrollBar2* bar : {m_hBar, m_vBar})
        if (bar)
            bar->SetWndColor(c0, c1, c2, c3);
}

void cTextViewer::SetColors(int font, float size, uint32_t colour)
{
    m_font = font;
    m_fontScaleX = g_uiScaleX * size;
    m_fontScaleY = g_uiScaleY * size;
    m_textColor = colour;
}

// A null text adds an empty line. A wrap width of 0, the initial value, or a missing font keeps
// the text whole.
void cTextViewer::AddTextLine(const char* text)
{
    GUARD("cTextViewer::AddTextLine");
    const std::string whole = text ? text : "";
    cFont* font = m_wrapWidth > 0.0f ? PrepareFont() : nullptr;
    if (!font || font->GetTextWidth(whole.c_str()) <= m_wrapWidth)
    {
        AddOneLine(whole.c_str());
        return;
    }
    // Greedy: as many words as fit; a word wider than the width alone is cut where it overflows.
    size_t at = 0;
    while (at < whole.size())
    {
        int taken = 0;
        // A true result means that the rest fits. If 5 characters of "aa bb cc" are taken, the
        // line is "aa bb"; the loop below skips the space at index 5, and the next line starts at
        // index 6 with "cc".
        if (UiBreakText(font, whole.c_str() + at, m_wrapWidth, &taken))
            taken = int(whole.size() - at);
        // At least one character a line, or a width narrower than one never ends.
        const size_t fit = at + size_t(std::max(taken, 1));
        AddOneLine(whole.substr(at, fit - at).c_str());
        at = fit;
        while (at < whole.size() && whole[at] == ' ')
            ++at;
    }
    UNGUARD;
}

float cTextViewer::WidestLine()
{
    cFont* font = PrepareFont();
    float widest = 0.0f;
    for (const tTextLine* n = m_firstNode; n && font; n = n->next)
        widest = std::max(widest, font->GetTextWidth(n->text));
    return widest;
}

// The node is raw memory, so its fields are set by hand, and Clear must release the text and the
// node with the matching calls.
void cTextViewer::AddOneLine(const char* text)
{
    GUARD("cTextViewer::AddOneLine");
    tTextLine* node = static_cast<tTextLine*>(SMALLOC(sizeof(tTextLine)));
    node->text = UiCopyText(text ? text : "");
    node->next = nullptr;
    if (m_lastNode)
        m_lastNode->next = node;
    else
        m_firstNode = m_topNode = node;
    m_lastNode = node;
    cFont* font = PrepareFont();
    const float width = font ? font->GetTextWidth(node->text) : 0.0f;
    if (width > m_contentWidth)
        SetScrollerWidth(width);
    ++m_lineCount;
    SetScrollerHeight(float(m_lineCount) * m_lineHeight);
    UNGUARD;
}

void cTextViewer::AddTextFromFile(const char* path)
{
    GUARD("cTextViewer::AddTextFromFile");
    UiReadLines(
        path,
        [](void* self, const char* line) { static_cast<cTextViewer*>(self)->AddTextLine(line); },
        this);
    UNGUARD;
}

void cTextViewer::Clear()
{
    GUARD("cTextViewer::Clear");
    for (tTextLine* n = m_firstNode; n;)
    {
        tTextLine* next = n->next;
        UiFreeText(n->text);
        SFREE(n);
        n = next;
    }
    m_firstNode = m_lastNode = m_topNode = nullptr;
    m_lineCount = 0;
    m_columnCount = 0;
    m_firstLine = 0;
    // SetRirar does not move the slide, so that is done apart. No command is posted, which is why
    // the first line is reset by hand above.
    for (cScrollBar2* bar : {m_hBar, m_vBar})
        if (bar)
        {
            bar->SetRirar(0);
            if (bar->m_slide)
                bar->m_slide->SetPos(0);
        }
    UNGUARD;
}

// Null for a negative index or one past the last line. The text belongs to its node and is gone
// after Clear.
const char* cTextViewer::GetLine(int index) const
{
    const tTextLine* n = m_firstNode;
    for (int i = 0; n && i < index; ++i)
        n = n->next;
    return index >= 0 && n ? n->text : nullptr;
}

void cTextViewer::FindTopNode()
{
    // The walk stops at the end: past the last line there is no top node and nothing is drawn.
    tTextLine* n = m_firstNode;
    for (int i = 0; n && i < m_firstLine; ++i)
        n = n->next;
    m_topNode = n;
}

void cTextViewer::HandleEvent(tEvent* e)
{
    GUARD("cTextViewer::HandleEvent");
    if (!m_visible || m_state == 3)
        return;
    cWnd::HandleEvent(e);
    if (e->type == UI_EVENT_NONE)
        return;
    // The bars post here after a change. The line or column is worked out anew from the bar's
    // value and replaces what a key had set.
    if (e->type == UI_EVENT_COMMAND && e->command.target == this)
    {
        if (e->command.code == UI_CMD_VSCROLL_CHANGED)
        {
            m_firstLine = LineOfBar();
            FindTopNode();
            ClearEvent(e);
        }
        else if (e->command.code == UI_CMD_HSCROLL_CHANGED)
        {
            m_firstColumn = ColumnOfBar();
            ClearEvent(e);
        }
        return;
    }
    if (e->type == UI_EVENT_MOVE)
    {
        if (MouseInWnd(e->input.x, e->input.y))
            ClearEvent(e);
        return;
    }
    if ((e->type != UI_EVENT_RELEASE && e->type != UI_EVENT_REPEAT) ||
        !(m_parent && m_parent->m_selected == this))
        return;
    switch (e->input.key)
    {
    case UI_KEY_DOWN:
    case UI_KEY_WHEEL_DOWN:
        if (m_firstLine + m_visibleLines < m_lineCount)
        {
            ++m_firstLine;
            if (m_vBar)
                PostCommand(UI_EVENT_COMMAND, UI_CMD_SCROLL_FORWARD, m_vBar);
        }
        ClearEvent(e);
        break;
    case UI_KEY_UP:
    case UI_KEY_WHEEL_UP:
        if (m_firstLine > 0)
        {
            --m_firstLine;
            if (m_vBar)
                PostCommand(UI_EVENT_COMMAND, UI_CMD_SCROLL_BACK, m_vBar);
        }
        ClearEvent(e);
        break;
    case UI_KEY_RIGHT:
        if (m_firstColumn + m_visibleColumns < m_columnCount)
        {
            ++m_firstColumn;
            if (m_hBar)
                PostCommand(UI_EVENT_COMMAND, UI_CMD_SCROLL_FORWARD, m_hBar);
        }
        ClearEvent(e);
        break;
    case UI_KEY_LEFT:
        if (m_firstColumn > 0)
        {
            --m_firstColumn;
            if (m_hBar)
                PostCommand(UI_EVENT_COMMAND, UI_CMD_SCROLL_BACK, m_hBar);
        }
        ClearEvent(e);
        break;
    default:
        break;
    }
    UNGUARD;
}

void cTextViewer::Draw()
{
    GUARD("cTextViewer::Draw");
    if (!m_visible)
        return;
    float wx, wy;
    GetGlobalPos(&wx, &wy);
    // Leaves out the bar strips and the insets, so clipped text cannot cover the bars.
    const float area[4] = {wx, wy, wx + m_width - m_vBarWidth - m_textRight,
                           wy + m_height - m_hBarHeight - m_textBottom};
    cWnd::Draw();
    DrawBars();
    if (!render)
        return;
    if (m_clipping)
        render->SetClippingRect(area);
    if (cFont* font = PrepareFont())
    {
        font->m_colour = m_textColor;
        const float x = wx + 1.0f - float(m_firstColumn * m_columnStep);
        // Centres the text in its line: an 18-pixel line and a 14-pixel font give 2 pixels above,
        // plus the fixed one.
        float y = wy + 1.0f + (m_lineHeight - font->m_fCellHeight * m_fontScaleY) * 0.5f;
        for (const tTextLine* n = m_topNode; n; n = n->next)
        {
            // Lines below the clipped area would be cut away whole.
            if (m_clipping && y > area[3])
                break;
            font->Text(x, y, n->text);
            y += m_lineHeight;
        }
    }
    // Left set, the rectangle would also cut what the renderer draws next.
    if (m_clipping)
        render->SetClippingRect(nullptr);
    UNGUARD;
}
