/*
 * Draws short texts: a plain one, a tool tip that fits itself onto the screen, and a label that
 * lights up together with another window. All draw from m_text, which may point at a buffer inside
 * the object, at a copy made by UiCopyText, or at the buffer a tool tip reuses. Which of these it
 * is decides what may be freed, so the pointer is compared with the buffers before it is released.
 */
#include "ui/StaticText.h"

#include "foundation/debug/Guard.h"
#include "render/Font.h"
#include <cstring>

// --- cStaticText ---

cStaticText::cStaticText(cWnd* parent)
    : cWnd(parent), m_font(-1), m_fontScaleX(0.0f), m_fontScaleY(0.0f), m_text(nullptr),
      m_textX(0.0f), m_textY(0.0f), m_background(0), m_textColor(0)
{
    m_type = WND_STATICTEXT;
    m_quietAway = 1;
}

cStaticText::~cStaticText()
{
    GUARD("cStaticText::~cStaticText");
    ReleaseText();
    UNGUARD;
}

// m_ownText is part of the object and must not reach UiFreeText; only a separate copy does.
void cStaticText::ReleaseText()
{
    if (m_text == m_ownText)
        m_text = nullptr;
    else
        UiFreeText(m_text);
}

void cStaticText::StoreText(const char* text)
{
    // The new text may lie inside the old one (a caller passing GetText() back, or a part of
    // it): it is copied before the old one goes.
    char* old = m_text;
    const size_t n = text ? strlen(text) : 0;
    if (text && n < kOwnTextRoom)
    {
        // memmove, because the source may overlap the target: with "abcdef" stored, passing its
        // tail "cdef" shifts the text down by two places within the same buffer.
        memmove(m_ownText, text, n + 1);
        m_text = m_ownText;
    }
    else
        m_text = UiCopyText(text);
    if (old != m_ownText && old != m_text)
        UiFreeText(old);
}

void cStaticText::Draw()
{
    GUARD("cStaticText::Draw");
    if (!m_visible)
        return;
    DrawLookAndText(m_textColor);
    UNGUARD;
}

void cStaticText::DrawLookAndText(uint32_t colour)
{
    if (m_background)
        cWnd::Draw();
    cFont* font = UiPrepareFont(this, m_font, m_fontScaleX, m_fontScaleY);
    if (!font || !m_text)
        return;
    float gx, gy;
    GetGlobalPos(&gx, &gy);
    font->m_colour = colour;
    font->Text(gx, gy, m_text);
}

void cStaticText::SetWndColor(uint32_t textColour, uint32_t background)
{
    m_textColor = textColour;
    // A background of 0xFFFFFFFF is stored as 0, so that value cannot be set as the fill through
    // this call.
    m_fillColor = background == 0xFFFFFFFFu ? 0 : background;
}

void cStaticText::SetStandard()
{
    SetDlgParent(m_parent);
    if (m_parent)
        m_parent->AddChild(this);
}

void cStaticText::SetText(int font, float size, int background)
{
    // Compared before the fields take the new values. Only the font and the vertical scale count,
    // as the width does not alter the rows a text reaches.
    const bool reach = font != m_font || g_uiScaleY * size != m_fontScaleY;
    m_font = font;
    m_fontScaleX = g_uiScaleX * size;
    m_fontScaleY = g_uiScaleY * size;
    m_background = background;
    // A scrolled panel finds its lines by the rows their font reaches.
    if (reach)
        ReachChanged();
}

void cStaticText::Text(float x, float y, const char* text)
{
    GUARD("cStaticText::Text");
    m_textX = m_textY = 0.0f;
    SetPosition(g_uiScaleX * x, g_uiScaleY * y);
    StoreText(text);
    UNGUARD;
}

void cStaticText::ChangeTextTo(const char* text)
{
    GUARD("cStaticText::ChangeTextTo");
    StoreText(text);
    UNGUARD;
}

// --- cToolTip ---

cToolTip::cToolTip(cWnd* parent)
    : cStaticText(parent), m_tipFont(-1), m_tipScaleX(0.0f), m_tipScaleY(0.0f)
{
    m_type = WND_TOOLTIP;
    ShowWnd(0);
}

cToolTip::~cToolTip()
{
    GUARD("cToolTip::~cToolTip");
    // ClearText comes first, as it compares m_text with the tip's buffer. It also leaves m_text
    // null, so the base destructor does not meet the buffer freed here.
    ClearText();
    UiFreeText(m_tipBuffer);
    UNGUARD;
}

void cToolTip::TakeText(const char* text)
{
    const size_t n = strlen(text) + 1;
    // The buffer only grows: after "Open file" (10 bytes) a text such as "Save" (5 bytes) is
    // copied into the same memory.
    if (n > m_tipCapacity)
    {
        UiFreeText(m_tipBuffer);
        m_tipBuffer = UiCopyText(text);
        m_tipCapacity = n;
    }
    else
        memcpy(m_tipBuffer, text, n);
    m_text = m_tipBuffer;
}

void cToolTip::Draw()
{
    GUARD("cToolTip::Draw");
    if (!m_visible)
        return;
    cWnd::Draw();
    cFont* font = GetFont(m_tipFont);
    if (!font || !m_text)
        return;
    font->m_fScaleX = m_tipScaleX;
    font->m_fScaleY = m_tipScaleY;
    font->m_colour = m_textColor;
    // m_textX and m_textY are screen coordinates worked out by Place, so moving the tip in another
    // way would leave its text behind.
    font->Text(m_textX, m_textY, m_text);
    UNGUARD;
}

void cToolTip::SetWndColor(uint32_t textColour, uint32_t tint)
{
    m_textColor = textColour;
    cWnd::SetWndColor(tint, tint, tint, tint);
}

void cToolTip::SetStandard()
{
    cStaticText::SetStandard();
}

void cToolTip::SetToolTip(int font, float size)
{
    m_tipFont = font;
    m_tipScaleX = g_uiScaleX * size;
    m_tipScaleY = g_uiScaleY * size;
}

void cToolTip::ClearText()
{
    GUARD("cToolTip::ClearText");
    // Text set through the base's setters is the tip's to free; its own buffer stays.
    if (m_text != m_tipBuffer)
        ReleaseText();
    m_text = nullptr;
    // A width of 0 tells Place to measure the next text. SetToolTipTextCoord does not clear it, so
    // moving a tip keeps its width.
    SetSize(0.0f, m_height);
    UNGUARD;
}

void cToolTip::SetToolTipText(float x, float y, const char* text)
{
    GUARD("cToolTip::SetToolTipText");
    ClearText();
    if (!text || !text[0])
        return;
    TakeText(text);
    Place(x, y);
    UNGUARD;
}

void cToolTip::SetToolTipOnlyText(const char* text)
{
    GUARD("cToolTip::SetToolTipOnlyText");
    ClearText();
    if (!text || !text[0])
        return;
    TakeText(text);
    float gx, gy;
    GetGlobalPos(&gx, &gy);
    Place(gx, gy);
    UNGUARD;
}

void cToolTip::SetToolTipTextCoord(float x, float y)
{
    GUARD("cToolTip::SetToolTipTextCoord");
    Place(x, y);
    UNGUARD;
}

// Takes screen coordinates and pushes the tip back from the right and bottom edges. On a screen
// 800 wide, a text of 100 makes a tip of 132; asked for at 700, it moves to 668 and its text
// starts at 668 + 16 = 684.
void cToolTip::Place(float x, float y)
{
    cFont* font = GetFont(m_tipFont);
    float textWidth = 0.0f, textHeight = 0.0f;
    if (font)
    {
        font->m_fScaleX = m_tipScaleX;
        font->m_fScaleY = m_tipScaleY;
        textWidth = font->GetTextWidth(m_text);
        textHeight = m_tipScaleY * font->m_fCellHeight;
    }
    if (m_width == 0.0f)
        SetSize(textWidth + 32.0f, m_height);
    const float screenW = float(UiScreenWidth()), screenH = float(UiScreenHeight());
    if (x + m_width > screenW)
        x = screenW - m_width;
    if (y + m_height > screenH)
        y = screenH - m_height;
    m_textX = x + (m_width - textWidth) / 2.0f;
    m_textY = y + (m_height - textHeight) / 2.0f;
    // The text's place has to be worked out before this, because x and y become local here.
    MakePosLocal(&x, &y);
    SetPosition(x, y);
}

// --- cLabel ---

cLabel::cLabel(cWnd* parent) : cStaticText(parent), m_associated(nullptr), m_highlightColor(0)
{
    m_type = WND_LABEL;
}

cLabel::~cLabel() = default;

void cLabel::HandleEvent(tEvent* e)
{
    GUARD("cLabel::HandleEvent");
    // The background flag also decides whether a label reacts to the mouse: without it, events
    // pass by untouched.
    if (!m_visible || m_state == 3 || !m_background)
        return;
    if (e->type < UI_EVENT_MOVE || e->type > UI_EVENT_RELEASE || e->input.key < UI_KEY_MOUSE_LEFT ||
        !MouseInWnd(e->input.x, e->input.y))
        return;
    // Skipped when the label is already selected; otherwise its own UnSelectControls would switch
    // the associated window off just before it is lit again.
    if (m_parent && m_parent->m_selected != this)
    {
        if (m_parent->m_selected)
            m_parent->m_selected->UnSelectControls();
        m_parent->m_selected = this;
    }
    m_state = 1;
    // A label without an associated window only lights itself.
    if (m_associated)
        m_associated->SetState(1);
    ClearEvent(e);
    UNGUARD;
}

void cLabel::UnSelectControls()
{
    GUARD("cLabel::UnSelectControls");
    if (m_associated)
        m_associated->SetState(0);
    SetState(0);
    UNGUARD;
}

void cLabel::Draw()
{
    GUARD("cLabel::Draw");
    if (!m_visible)
        return;
    // Taken afresh from the associated window on each draw, so the label also follows when that
    // window is lit or put out by something else. Any state other than 0 counts as lit.
    m_state = m_associated && m_associated->m_state != 0 ? 1 : 0;
    DrawLookAndText(m_state == 1 ? m_highlightColor : m_textColor);
    UNGUARD;
}

// The label does not delete this window. Passing null ends the link, and each use tests for that.
void cLabel::SetSelAsocWnd(cWnd* window, uint32_t highlight)
{
    m_associated = window;
    m_highlightColor = highlight;
}
