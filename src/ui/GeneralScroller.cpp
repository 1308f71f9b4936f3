/*
 * Shows a page of text blocks and pictures, larger than its window, through a clipped view that up
 * to two scroll bars move. The setters store sizes, styles and tints; SetListScrollerTex builds
 * the bars from them, SetScript reads the page into child elements, and SetScrollerSize turns the
 * page's extent into the bars' ranges. The setters therefore come before SetStandard, which runs
 * the building steps in that order. HandleEvent keeps the two pixel offsets in step with the bars,
 * and Draw subtracts them from the elements without moving the elements themselves.
 */
#include "ui/GeneralScroller.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "render/Font.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/PageElements.h"
#include "ui/PageScript.h"
#include "ui/ScrollBar.h"
#include "ui/Scroller.h"

#include <algorithm>
#include <string>
#include <vector>

cGeneralScroller::cGeneralScroller(cWnd* parent)
    : cWnd(parent), m_contentWidth(0.0f), m_contentHeight(0.0f), m_viewWidth(0.0f),
      m_viewHeight(0.0f), m_vOffset(0), m_hOffset(0), m_hBar(nullptr), m_vBar(nullptr),
      m_corner(nullptr), m_step(1.0f), m_vWanted(0), m_hWanted(0), m_vBarWidth(0.0f),
      m_hBarHeight(0.0f), m_arrowStyle(0), m_sliderStyle(0), m_buttonSizes{}, m_edgeX(0.0f),
      m_edgeY(0.0f), m_listTex(EmptyTexStruct()), m_textFont(-1), m_textSize(0.0f), m_textColor(0),
      m_barColor(0), m_barTints{0, 0, 0, 0}
{
}

cGeneralScroller::~cGeneralScroller()
{
    GUARD("cGeneralScroller::~cGeneralScroller");
    cWnd* c = m_firstChild;
    // The bars and the corner are children too and go in the loop below, so their pointers are
    // just cleared. The loop needs the sibling links to outlast this call.
    DropChildren();
    m_hBar = m_vBar = nullptr;
    m_corner = nullptr;
    while (c)
    {
        cWnd* next = c->m_nextSibling;
        // A picture gives back the shader it loaded; one that did not load holds nothing.
        if (c->m_type == WND_IMAGE && shaderManager && c->m_tex.cell[0][0].shader >= 0)
            shaderManager->DeleteShader(c->m_tex.cell[0][0].shader);
        SDELETE(c);
        c = next;
    }
    UNGUARD;
}

// Also true for the corner. A null argument would match a bar that does not exist, so pass a real
// child.
bool cGeneralScroller::IsBar(const cWnd* w) const
{
    return w == static_cast<const cWnd*>(m_hBar) || w == static_cast<const cWnd*>(m_vBar) ||
           w == m_corner;
}

void cGeneralScroller::DeleteBars()
{
    GUARD("cGeneralScroller::DeleteBars");
    for (cWnd* part : {static_cast<cWnd*>(m_hBar), static_cast<cWnd*>(m_vBar), m_corner})
        if (part)
        {
            // Taken out of the child list before deletion, or the list would keep a dead pointer.
            RemoveChild(part);
            SDELETE(part);
        }
    // The loop above worked on copies of the pointers, so the members have to be cleared here.
    m_hBar = m_vBar = nullptr;
    m_corner = nullptr;
    UNGUARD;
}

void cGeneralScroller::SetScrollProperties(int horizontal, int vertical, float horizontalHeight,
                                           float verticalWidth, float, float)
{
    // Kept until SetListScrollerTex builds the bars; bars that already exist do not change.
    m_hWanted = horizontal;
    m_vWanted = vertical;
    // A bar gets 4 pixels beyond its scaled size: 12 units at scale 1.5 become 22. Zero stays
    // zero, so a bar of no width takes nothing from the view. The last two arguments are ignored.
    m_vBarWidth = verticalWidth != 0.0f ? g_uiScaleX * verticalWidth + 4.0f : 0.0f;
    m_hBarHeight = horizontalHeight != 0.0f ? g_uiScaleY * horizontalHeight + 4.0f : 0.0f;
}

void cGeneralScroller::SetScrollerStyles(int arrowStyle, int sliderStyle, uint32_t barColour)
{
    m_arrowStyle = arrowStyle;
    m_sliderStyle = sliderStyle;
    m_barColor = barColour;
}

void cGeneralScroller::SetScrollerButtons(float hArrowW, float hArrowH, float vArrowW,
                                          float vArrowH, float hSliderW, float hSliderH,
                                          float vSliderA, float vSliderB)
{
    // Order of the stored sizes: 0 and 1 horizontal arrows, 2 and 3 vertical arrows, 4 and 5
    // horizontal slider, 6 and 7 vertical slider. They are kept unscaled.
    const float sizes[8] = {hArrowW,  hArrowH,  vArrowW,  vArrowH,
                            hSliderW, hSliderH, vSliderA, vSliderB};
    std::copy(sizes, sizes + 8, m_buttonSizes);
}

void cGeneralScroller::SetEdges(float x, float y)
{
    m_edgeX = x * g_uiScaleX;
    m_edgeY = y * g_uiScaleY;
    // Needs the window's size and the bar sizes, so it must follow SetScrollProperties. Width 400,
    // edge 10 at scale 1.5 and a 22 pixel bar leave 400 - 15 - 22 = 363. The room for a bar stays
    // reserved while that bar is hidden.
    m_viewWidth = m_width - m_edgeX - m_vBarWidth;
    m_viewHeight = m_height - m_edgeY - m_hBarHeight;
}

void cGeneralScroller::SetScrollerText(int font, float size, uint32_t colour)
{
    // Applies to text elements added from now on; those already made keep their font and colour.
    m_textFont = font;
    m_textSize = size;
    m_textColor = colour;
}

void cGeneralScroller::SetWndColor(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3)
{
    // The tints are stored for bars and text made later and put on the present bars at once. The
    // scroller's own window tints are not touched.
    m_barTints[0] = c0;
    m_barTints[1] = c1;
    m_barTints[2] = c2;
    m_barTints[3] = c3;
    for (cScrollBar* bar : {m_hBar, m_vBar})
        if (bar)
            TintBar(bar);
}

void cGeneralScroller::TintBar(cScrollBar* bar) const
{
    const uint32_t* t = m_barTints;
    // The bar's own state tints, and the tints its arrows and slide are drawn in.
    bar->cWnd::SetWndColor(t[0], t[1], t[2], t[3]);
    bar->SetWndColor(t[0], t[1], t[2], t[3]);
}

void cGeneralScroller::SetListScrollerTex(const tTexStruct* t1, const tTexStruct* t2,
                                          const tTexStruct* t3, const tTexStruct* t4,
                                          const tTexStruct* t5, const tTexStruct* t6,
                                          const tTexStruct*, const tTexStruct* t8,
                                          const tTexStruct* t9)
{
    GUARD("cGeneralScroller::SetListScrollerTex");
    // Copied into a member because text elements made later take their table from it; a null t9
    // gives an empty one.
    m_listTex = t9 ? *t9 : EmptyTexStruct();
    // Lets this be called again: the old bars go before new ones are made.
    DeleteBars();
    const float* b = m_buttonSizes;
    const uint32_t* t = m_barTints;
    if (m_hWanted)
    {
        cScrollBar* bar = SNEW cScrollBar(this);
        bar->SetPosition(0.0f, m_height - m_hBarHeight);
        bar->SetSize(m_viewWidth, m_hBarHeight);
        bar->SetImage(0, t8, 1);
        bar->SetColor(m_barColor);
        // The range is empty for now; SetScrollerSize fills in m_max once the content's size is
        // known. The last argument is 1 for this bar and 0 for the vertical one.
        bar->SetScroll(0, 0, 1);
        // A page step is the whole window's width, not the view's, cut to whole pixels.
        bar->m_pageStep = int(m_width);
        bar->m_step = int(m_step);
        TintBar(bar);
        bar->SetScrollDown(b[0], b[1], m_arrowStyle, t1);
        bar->SetScrollUp(b[0], b[1], m_arrowStyle, t2);
        bar->SetScrollSlider(b[4], b[5], m_sliderStyle, t5);
        bar->SetState(0);
        AddChild(bar);
        m_hBar = bar;
    }
    if (m_vWanted)
    {
        cScrollBar* bar = SNEW cScrollBar(this);
        // Stands against the right edge and is as tall as the view, which leaves the bottom strip
        // to the horizontal bar and the corner.
        bar->SetPosition(m_width - m_vBarWidth, 0.0f);
        bar->SetSize(m_vBarWidth, m_viewHeight);
        bar->SetImage(0, t9, 1);
        bar->SetColor(m_barColor);
        bar->SetScroll(0, 0, 0);
        bar->m_pageStep = int(m_height);
        bar->m_step = int(m_step);
        TintBar(bar);
        bar->SetScrollDown(b[2], b[3], m_arrowStyle, t3);
        bar->SetScrollUp(b[2], b[3], m_arrowStyle, t4);
        // The vertical slider's two sizes are its height, then its width.
        bar->SetScrollSlider(b[7], b[6], m_sliderStyle, t6);
        bar->SetState(0);
        AddChild(bar);
        m_vBar = bar;
    }
    // Two bars leave an empty square where their strips meet, and a plain window covers it. It
    // exists just when both bars do, which SetScrollerSize relies on.
    if (m_hBar && m_vBar)
    {
        cWnd* corner = SNEW cWnd(this);
        corner->SetPosition(m_vBar->m_x, m_hBar->m_y);
        corner->SetSize(m_vBarWidth, m_hBarHeight);
        corner->SetColor(0);
        corner->cWnd::SetWndColor(t[0], t[0], t[0], t[0]);
        AddChild(corner);
        m_corner = corner;
    }
    UNGUARD;
}

void cGeneralScroller::SetScrollerSize(float width, float height)
{
    // Takes menu units and keeps pixels: height 400 at scale 1.5 is 600, and with a 450 pixel view
    // the bar's m_max becomes 150. Content exactly as large as the view still shows its bar, with
    // a range of 0.
    m_contentWidth = width * g_uiScaleX;
    m_contentHeight = height * g_uiScaleY;
    if (m_hBar)
    {
        m_hBar->m_max = int(m_contentWidth - m_viewWidth);
        m_hBar->ShowWnd(m_contentWidth >= m_viewWidth ? 1 : 0);
    }
    if (m_vBar)
    {
        m_vBar->m_max = int(m_contentHeight - m_viewHeight);
        m_vBar->ShowWnd(m_contentHeight >= m_viewHeight ? 1 : 0);
    }
    // Both bars can be used unchecked here, because a corner is made only when both exist and
    // DeleteBars clears all three together.
    if (m_corner)
        m_corner->ShowWnd(m_hBar->m_visible && m_vBar->m_visible ? 1 : 0);
}

void cGeneralScroller::Update()
{
    GUARD("cGeneralScroller::Update");
    // Only the bars are updated; the page's elements get no Update from here.
    for (cScrollBar* bar : {m_hBar, m_vBar})
        if (bar)
            bar->Update();
    UNGUARD;
}

void cGeneralScroller::SetStandard(const char* fileName)
{
    GUARD("cGeneralScroller::SetStandard");
    SetImage(4, GetTex(-1), 1);
    SetColor(0);
    // Has to come before SetScript: the text elements use the table stored here, and the ranges
    // are written into bars that must already exist.
    SetListScrollerTex(GetTex(1), GetTex(2), GetTex(5), GetTex(6), GetTex(3), GetTex(7), GetTex(-1),
                       GetTex(-1), GetTex(-1));
    SetDlgParent(m_parent);
    SetScript(fileName);
    // Joins the parent last, when the page is already read.
    if (m_parent)
        m_parent->AddChild(this);
    UNGUARD;
}

// Makes a text viewer that leaves scrolling to this window: its own bars are switched off, and its
// styles, colours and table come from the scroller's settings. It is already a child on return, so
// a caller that discards it must remove it first.
cWnd* cGeneralScroller::AddTextElement(float x, float y, float w, float h)
{
    GUARD("cGeneralScroller::AddTextElement");
    cTextViewer* v = SNEW cTextViewer(this);
    v->SetWnd(x, y, w, h, -1);
    v->SetScrollerCell(15.0f);
    v->SetColors(m_textFont, m_textSize, m_textColor);
    v->SetScrollProperties(0, 0, 0.0f, 0.0f);
    v->SetScrollerTextD(0.0f, 0.0f, 0.0f, 0.0f);
    v->SetScrollerStyles(m_sliderStyle, m_sliderStyle, int(m_barColor));
    v->SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
    // One table stands in for all nine pictures.
    const tTexStruct* t = &m_listTex;
    v->SetListScrollerTex(t, t, t, t, t, t, t, t, t);
    v->SetDlgParent(this);
    // The second of the four bar tints serves for all the viewer's states.
    const uint32_t tint = m_barTints[1];
    v->cWnd::SetWndColor(tint, tint, tint, tint);
    v->SetWndColor(tint, tint, tint, tint);
    // Draw sets one clipping rectangle for all elements, and a viewer setting its own would
    // replace it.
    v->SetClipping(0);
    AddChild(v);
    return v;
    UNGUARD;
}

void cGeneralScroller::SetTextLine(const char* text)
{
    GUARD("cGeneralScroller::SetTextLine");
    cWnd* v = AddTextElement(10.0f, 10.0f, 0.0f, 20.0f);
    // As wide as the text's first character.
    cFont* font = UiPrepareFont(this, m_textFont, g_uiScaleX * m_textSize, g_uiScaleY * m_textSize);
    // The cast keeps bytes above 127 from turning negative: 0xE9 is asked for as 233, not -23.
    // Without a font the width is 0.
    v->SetSize(font && text ? font->GetCharWidth(static_cast<unsigned char>(text[0])) : 0.0f,
               v->m_height);
    static_cast<cTextViewer*>(v)->AddTextLine(text);
    UNGUARD;
}

// Breaks the text of each viewer again to fit the view, then enlarges the scroll range to match.
// Blocks and extent can grow here but do not shrink.
void cGeneralScroller::WrapTextBlocks()
{
    GUARD("cGeneralScroller::WrapTextBlocks");
    float right = m_contentWidth, bottom = m_contentHeight;
    for (cWnd* c = m_firstChild; c; c = c->m_nextSibling)
    {
        cTextViewer* v = IsBar(c) ? nullptr : dynamic_cast<cTextViewer*>(c);
        if (!v)
            continue;
        // Pixels from the block's left edge to the view's right edge, less a margin of 2.
        const float room = m_viewWidth - v->m_x - 2.0f;
        const float own = v->m_width;
        // The lines are copied out because Clear drops them from the viewer; a null line is kept
        // as an empty one.
        std::vector<std::string> lines;
        for (int i = 0; i < v->m_lineCount; ++i)
            lines.push_back(v->GetLine(i) ? v->GetLine(i) : "");
        v->Clear();
        // In a 400 pixel view a block at x 50 has room 348: width 200 wraps at 200, while 500 or 0
        // wraps at 348. A block starting beyond the view has negative room and wraps at 1.
        v->SetWrapWidth(std::max(1.0f, own > 0.0f ? std::min(own, room) : room));
        for (const std::string& line : lines)
            v->AddTextLine(line.c_str());
        const float tall = float(v->m_lineCount) * v->m_lineHeight + 2.0f;
        // Widens to the longest line plus 2, but not past the room, unless the block was already
        // wider.
        const float wide = std::max(own, std::min(v->WidestLine() + 2.0f, room));
        v->SetSize(wide, std::max(float(v->m_height), tall));
        right = std::max(right, v->m_x + v->m_width);
        bottom = std::max(bottom, v->m_y + v->m_height);
    }
    // SetScrollerSize multiplies by the scale, so the pixel extents are divided by it first; the
    // test avoids dividing by zero.
    if (g_uiScaleX > 0.0f && g_uiScaleY > 0.0f)
        SetScrollerSize(right / g_uiScaleX, bottom / g_uiScaleY);
    UNGUARD;
}

void cGeneralScroller::SetScript(const char* fileName)
{
    GUARD("cGeneralScroller::SetScript");
    char* text = cPageScript::ReadFile(fileName);
    if (!text)
    {
        // An unreadable page leaves the scroller without elements and with an empty extent.
        SetScrollerSize(0.0f, 0.0f);
        return;
    }
    // The largest right and bottom edges so far, in menu units, as SetScrollerSize expects. An
    // element at x 20 with width 300 raises extentW to 320.
    float extentW = 0.0f, extentH = 0.0f;
    cPageShaderBracket bracket;
    try
    {
        // Lives inside the try block, so it is gone before the buffer it reads is freed.
        cPageScript page(text);
        cPageScript::tPiece piece;
        float x, y, w, h;
        // A page that breaks off keeps the elements read so far, and the breaks below still lead
        // to Close and to the final sizing.
        while (page.ReadPlacement(&x, &y, &w, &h))
        {
            // The extent grows before the kind is looked at.
            extentW = std::max(extentW, x + w);
            extentH = std::max(extentH, y + h);
            if (!page.NextToken(&piece))
                break;
            if (cPageScript::Is(piece, "T"))
            {
                // The rest of the "T" line, or the whole next line, is not text.
                if (!page.NextLine(&piece))
                    break;
                cTextViewer* v = static_cast<cTextViewer*>(AddTextElement(x, y, w, h));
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
                picture->SetDlgParent(this);
                picture->SetWndColor(0xFFFAFAFA);
                AddChild(picture);
                // One more token belongs to the picture.
                if (!page.NextToken(&piece))
                    break;
            }
            // Any other kind is skipped.
        }
        bracket.Close();
    }
    catch (...)
    {
        // The buffer has no owner object, so it is freed by hand before the exception goes on.
        // Elements already added stay children and go with the scroller.
        SFREE(text);
        throw;
    }
    SetScrollerSize(extentW, extentH);
    SFREE(text);
    UNGUARD;
}

cChildRows::tKind cGeneralScroller::Classify(const cWnd* owner, const cWnd* child, float*)
{
    // Elements are drawn when their own rectangle meets the view, hidden ones included (they
    // draw nothing themselves).
    return static_cast<const cGeneralScroller*>(owner)->IsBar(child) ? cChildRows::SKIP
                                                                     : cChildRows::PLAIN;
}

bool cGeneralScroller::MeetsView(float x, float y, float w, float h) const
{
    // The view in content coordinates, edges included: offset 100 and view height 200 cover 100 to
    // 300, so an element at y 280 with height 50 has its top edge inside, and one at y 310 has
    // not.
    const float vx0 = float(m_hOffset), vx1 = vx0 + m_viewWidth;
    const float vy0 = float(m_vOffset), vy1 = vy0 + m_viewHeight;
    auto inX = [&](float v) { return v >= vx0 && v <= vx1; };
    auto inY = [&](float v) { return v >= vy0 && v <= vy1; };
    const float x1 = x + w, y1 = y + h;
    // A corner inside the view.
    if ((inX(x) || inX(x1)) && (inY(y) || inY(y1)))
        return true;
    // Across the whole width with the top or bottom edge within the height, or across the whole
    // height with the left or right edge within the width.
    if (x <= vx0 && x1 >= vx1 && (inY(y) || inY(y1)))
        return true;
    // The upright case: y 50 with height 400 spans 100 to 300 and counts when its left or right
    // edge lies within the view's width.
    return y <= vy0 && y1 >= vy1 && (inX(x) || inX(x1));
}

void cGeneralScroller::HandleEvent(tEvent* e)
{
    GUARD("cGeneralScroller::HandleEvent");
    if (!m_visible || m_state == 3)
        return;
    // The bars first; the elements get nothing.
    if (m_vBar)
        m_vBar->HandleEvent(e);
    // The vertical bar may have taken the event already.
    if (m_hBar && e->type != UI_EVENT_NONE)
        m_hBar->HandleEvent(e);
    switch (e->type)
    {
    case UI_EVENT_COMMAND:
    case UI_EVENT_BROADCAST:
        // Changes meant for another scroller are left alone.
        if (e->command.target != this)
            break;
        if (e->command.code == UI_CMD_HSCROLL_CHANGED)
        {
            // The bar's position replaces the offset, including the single steps made by the keys
            // below. Without a bar the offset stays.
            m_hOffset = m_hBar ? m_hBar->GetRirar() : m_hOffset;
            ClearEvent(e);
        }
        else if (e->command.code == UI_CMD_VSCROLL_CHANGED)
        {
            m_vOffset = m_vBar ? m_vBar->GetRirar() : m_vOffset;
            ClearEvent(e);
        }
        break;
    case UI_EVENT_MOVE:
        // A move over the scroller is used up even though no element reacts to it.
        if (MouseInWnd(e->input.x, e->input.y))
            ClearEvent(e);
        break;
    case UI_EVENT_PRESS:
    case UI_EVENT_RELEASE:
    case UI_EVENT_REPEAT:
    {
        if (!MouseInWnd(e->input.x, e->input.y))
            break;
        switch (e->input.key)
        {
        case UI_KEY_DOWN:
        case UI_KEY_WHEEL_DOWN:
            // Scrolling may run 32 menu units past the content: at scale 1 with content 600 and
            // window height 450, the offset stops at 182, since 182 + 450 reaches 632.
            if (!(m_contentHeight + 32.0f * g_uiScaleY <= float(m_vOffset) + m_height))
            {
                ++m_vOffset;
                if (m_vBar)
                    PostCommand(UI_EVENT_COMMAND, UI_CMD_SCROLL_FORWARD, m_vBar);
            }
            // Cleared at the limit as well, so a wheel turn over the scroller does not act on
            // something else.
            ClearEvent(e);
            break;
        case UI_KEY_UP:
        case UI_KEY_WHEEL_UP:
            if (m_vOffset > 0)
                --m_vOffset;
            // Posted even at offset 0, unlike the forward step, which is held back at its limit.
            if (m_vBar)
                PostCommand(UI_EVENT_COMMAND, UI_CMD_SCROLL_BACK, m_vBar);
            ClearEvent(e);
            break;
        case UI_KEY_RIGHT:
            // The same limit as for scrolling down, with widths in place of heights.
            if (float(m_hOffset) + m_width < m_contentWidth + 32.0f * g_uiScaleX)
            {
                if (m_hBar)
                    PostCommand(UI_EVENT_COMMAND, UI_CMD_SCROLL_FORWARD, m_hBar);
                ++m_hOffset;
            }
            ClearEvent(e);
            break;
        case UI_KEY_LEFT:
            if (m_hOffset > 0)
                --m_hOffset;
            if (m_hBar)
                PostCommand(UI_EVENT_COMMAND, UI_CMD_SCROLL_BACK, m_hBar);
            ClearEvent(e);
            break;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    UNGUARD;
}

void cGeneralScroller::Draw()
{
    GUARD("cGeneralScroller::Draw");
    if (!m_visible)
        return;
    cWnd::Draw();
    // The bars and the corner lie outside the view, so they are drawn before clipping is set,
    // which would cut them off.
    if (m_hBar)
        m_hBar->Draw();
    if (m_vBar)
        m_vBar->Draw();
    if (m_corner)
        m_corner->Draw();
    float gx, gy;
    GetGlobalPos(&gx, &gy);
    const float view[4] = {gx, gy, gx + m_viewWidth, gy + m_viewHeight};
    if (render)
        render->SetClippingRect(view);
    const float dx = float(m_hOffset), dy = float(m_vOffset);
    // Brought up to date before Candidates is asked, as children may have changed since the last
    // frame. Candidates narrows the list and MeetsView decides.
    m_rows.Refresh(this, Classify);
    for (cWnd* c :
         m_rows.Candidates(float(m_hOffset), float(m_vOffset), float(m_hOffset) + m_viewWidth,
                           float(m_vOffset) + m_viewHeight))
    {
        if (IsBar(c) || !MeetsView(c->m_x, c->m_y, c->m_width, c->m_height))
            continue;
        // The offsets go along with the call, so the stored positions stay in content coordinates
        // and need no restoring.
        c->DrawShifted(dx, dy);
    }
    // Ends the clipping, or whatever is drawn next would be cut to this view.
    if (render)
        render->SetClippingRect(nullptr);
    UNGUARD;
}
