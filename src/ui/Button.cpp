/*
 * Turns pointer and Enter events into commands and draws a caption over the window's images. A
 * mouse press sets m_held and the release inside posts the command only while that flag stands.
 * SetButton measures the text and fixes the caption's place from the position and size the button
 * has at that moment, so both must be set before it. Draw then only turns that place into global
 * coordinates. The picture class at the end adds just its setup calls.
 */
#include "ui/Button.h"

#include "foundation/debug/Guard.h"
#include "render/Font.h"

// --- cButton ---

cButton::cButton(cWnd* parent)
    : cWnd(parent), m_font(-1), m_fontScaleX(0.0f), m_fontScaleY(0.0f), m_caption(nullptr),
      m_captionX(0.0f), m_captionY(0.0f),
      m_alignment(1), m_captionColors{0xFFFAFAFA, 0xFFFAFAFA, 0xFFFAFAFA, 0xFFFAFAFA}, m_held(0)
{
    m_type = WND_BUTTON;
    // Agrees with the early return in HandleEvent, which drops events away from an unselected
    // button.
    m_quietAway = 1;
}

cButton::~cButton()
{
    GUARD("cButton::~cButton");
    // The caption is the button's own copy, made by UiCopyText in SetButton.
    UiFreeText(m_caption);
    UNGUARD;
}

void cButton::SetStandard(const char* toolTip, int look)
{
    GUARD("cButton::SetStandard");
    if (look == 0 || look == 1)
        SetImage(6, GetTex(look == 0 ? 13 : 14), 1);
    SetDlgParent(m_parent);
    SetToolTipText(toolTip);
    if (m_parent)
        m_parent->AddChild(this);
    m_sounds[1] = GetSound(0);
    m_sounds[2] = GetSound(1);
    UNGUARD;
}

void cButton::SetButton(const char* caption, int font, float size, int alignment, uint32_t c0,
                        uint32_t c1, uint32_t c2, uint32_t c3)
{
    GUARD("cButton::SetButton");
    m_font = font;
    m_fontScaleX = g_uiScaleX * size;
    m_fontScaleY = g_uiScaleY * size;
    UiFreeText(m_caption);
    m_caption = UiCopyText(caption);
    float textHeight = 0.0f, textWidth = 0.0f;
    if (cFont* f = GetFont(m_font))
    {
        // The font object carries the scale, so it is set before the text is measured; Draw sets
        // it again before drawing.
        f->m_fScaleX = m_fontScaleX;
        f->m_fScaleY = m_fontScaleY;
        textHeight = m_fontScaleY * f->m_fCellHeight;
        // The width is cut to whole units. Without a font both sizes stay 0, and a centred caption
        // then starts at the middle.
        textWidth = float(int(f->GetTextWidth(m_caption)));
    }
    // With m_x 10, m_width 100 and a text 40 wide, the caption starts at 12 for alignment 0, at 10
    // + 30 + 1 = 41 for 1 and at 68 for 2. Other values leave the earlier position as it was.
    switch (alignment)
    {
    case 0:
        m_captionX = m_x + 2.0f;
        break;
    case 1:
        m_captionX = m_x + (m_width - textWidth) / 2.0f + 1.0f;
        break;
    case 2:
        m_captionX = m_x + m_width - 2.0f - textWidth;
        break;
    default:
        break;
    }
    if (alignment >= 0 && alignment <= 2)
        m_captionY = m_y + (m_height - textHeight) / 2.0f + 1.0f;
    m_alignment = alignment;
    m_captionColors[0] = c0;
    m_captionColors[1] = c1;
    m_captionColors[2] = c2;
    m_captionColors[3] = c3;
    UNGUARD;
}

void cButton::Draw()
{
    GUARD("cButton::Draw");
    if (!m_visible)
        return;
    cWnd::Draw();
    cFont* font = GetFont(m_font);
    if (!m_caption || !font)
        return;
    // Copies, because MakePosGlobal changes its arguments in place and the stored position must
    // stay relative to the parent.
    float x = m_captionX, y = m_captionY;
    MakePosGlobal(&x, &y);
    font->m_fScaleX = m_fontScaleX;
    font->m_fScaleY = m_fontScaleY;
    // The mask keeps the index within the four colours; state 3, which takes no events, uses the
    // last.
    font->m_colour = m_captionColors[m_state & 3];
    font->Text(x, y, m_caption);
    UNGUARD;
}

void cButton::HandleEvent(tEvent* e)
{
    GUARD("cButton::HandleEvent");
    if (!m_visible || m_state == 3)
        return;
    // The type is tested first, so the coordinates are read only for the pointer and key event
    // range.
    const bool inside = e->type >= UI_EVENT_MOVE && e->type <= UI_EVENT_RELEASE &&
                        MouseInWnd(e->input.x, e->input.y);
    // A button the pointer is not over and that is not its parent's selected child does
    // nothing with any event but a broadcast: most of a frame's events end here.
    if (!inside && e->type != UI_EVENT_BROADCAST && !(m_parent && m_parent->m_selected == this))
        return;
    HandleEventInside(e, inside);
    // HandleEventInside can use the event up, which leaves the type NONE.
    if (e->type == UI_EVENT_NONE)
        return;
    const bool focused = m_parent && m_parent->m_selected == this;
    switch (e->type)
    {
    case UI_EVENT_MOVE:
        if (inside)
            ClearEvent(e);
        break;
    case UI_EVENT_PRESS:
        if (e->input.key == UI_KEY_MOUSE_LEFT && inside && !m_held)
        {
            m_held = 1;
            PostCommand(UI_EVENT_COMMAND, UI_CMD_BUTTON_DOWN, m_parent);
            UiPlaySound(m_sounds[2]);
            ClearEvent(e);
        }
        else if (e->input.key == UI_KEY_ENTER && focused)
        {
            m_held = 1;
            // The state changes before the sound is played, because the sound is picked by the new
            // state.
            SetState(2);
            ClearEvent(e);
            UiPlaySound(m_sounds[m_state & 3]);
        }
        break;
    case UI_EVENT_RELEASE:
        if (e->input.key == UI_KEY_MOUSE_LEFT && inside && m_held)
        {
            m_held = 0;
            // The button's own command goes out before the parent hears that the button is up.
            PostCommand(m_commandType, m_command, m_commandTarget);
            PostCommand(UI_EVENT_COMMAND, UI_CMD_BUTTON_UP, m_parent);
            ClearEvent(e);
        }
        else if (e->input.key == UI_KEY_ENTER && focused)
        {
            // Enter asks only for focus here, not for m_held, and the pressed look ends in state 1
            // or 0 by style bit 4.
            m_held = 0;
            SetState((m_style & 4) ? 1 : 0);
            PostCommand(m_commandType, m_command, m_commandTarget);
            ClearEvent(e);
        }
        break;
    default:
        break;
    }
    UNGUARD;
}

void cButton::UnSelectControls()
{
    GUARD("cButton::UnSelectControls");
    // Forgets a pending press, so a later mouse release inside posts nothing.
    m_held = 0;
    SetState(0);
    cWnd::UnSelectControls();
    UNGUARD;
}

// --- cImage ---

cImage::cImage(cWnd* parent) : cWnd(parent)
{
    m_type = WND_IMAGE;
    m_quietAway = 1;
}

cImage::~cImage() = default;

void cImage::SetWndColor(uint32_t colour)
{
    cWnd::SetWndColor(colour, colour, colour, colour);
}

void cImage::SetStandard(const char* toolTip, int look)
{
    GUARD("cImage::SetStandard");
    if (look == 0 || look == 1)
        SetImage(4, GetTex(look == 0 ? 18 : 19), 1);
    SetDlgParent(m_parent);
    SetToolTipText(toolTip);
    if (m_parent)
        m_parent->AddChild(this);
    UNGUARD;
}
