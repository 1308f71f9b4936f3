/*
 * Edits one line of text in a fixed-size buffer, with a second buffer holding the text that Escape
 * brings back. The caret is kept twice, as a character index and as a pixel position within the
 * visible part, and m_scroll is how far the text is shifted left; the editing steps must keep the
 * three in agreement. Key events pass from HandleLineEvent through KeyValue to Edit, which calls
 * the caret helpers, and DrawLine shows the result. SetInputLine must run before text can be set
 * or typed, since it makes both buffers. While a line is active, the global g_textEntry is set to
 * 1.
 */
#include "ui/InputLine.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "platform/Time.h"
#include "render/Font.h"
#include "render/Render.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

// No buffer exists yet: the size of 129 only takes effect as memory once SetInputLine has run, and
// until then SetText returns without storing anything.
cInputLine::cInputLine(cWnd* parent)
    : cWnd(parent), m_font(-1), m_fontScaleX(0.0f), m_fontScaleY(0.0f), m_text(nullptr),
      m_editCopy(nullptr), m_bufferSize(129), m_caret(0), m_textOffsetY(0.0f), m_margin(0.0f),
      m_caretX(0.0f), m_caretWidth(10.0f), m_scroll(0.0f), m_active(0), m_textColor(0xFFFFFFFF),
      m_caretTimer(0), m_caretVisible(0)
{
    m_type = WND_INPUTLINE;
}

cInputLine::~cInputLine()
{
    GUARD("cInputLine::~cInputLine");
    // A line destroyed while it is being edited must not leave typing locked.
    if (m_active)
        g_textEntry = 0;
    UiFreeText(m_text);
    UiFreeText(m_editCopy);
    UNGUARD;
}

// --- measures ---

cFont* cInputLine::PrepareFont()
{
    return UiPrepareFont(this, m_font, m_fontScaleX, m_fontScaleY);
}

int cInputLine::Length() const
{
    return m_text ? int(strlen(m_text)) : 0;
}

float cInputLine::PrefixWidth(int n)
{
    cFont* font = PrepareFont();
    if (!font || !m_text || n <= 0)
        return 0.0f;
    // From here on n is a valid index into the buffer. It may lie past the terminator, as when
    // Insert asks for one character more than the text has; the result is then the width of the
    // whole text.
    if (n >= m_bufferSize)
        return font->GetTextWidth(m_text);
    // Measured in place: the text is cut for the measure and put back.
    const char saved = m_text[n];
    m_text[n] = 0;
    const float width = font->GetTextWidth(m_text);
    m_text[n] = saved;
    return width;
}

// Turns a key code into one value for Edit: the character when the key has one, otherwise the key
// code itself, so that editing keys and characters go through the same switch.
int cInputLine::KeyValue(int key, int shifted)
{
    int value = g_input ? static_cast<unsigned char>(g_input->Scan2ASCII(key, shifted)) : 0;
    if (value == 0)
    {
        // These codes give 0 rather than themselves, as many would otherwise pass for characters.
        // Code 59 without a character would be typed by Edit as a semicolon, which is ASCII 59.
        const bool excluded = key == 29 || key == 42 || key == 54 || key == 56 || key == 58 ||
                              (key >= 59 && key <= 68) || key == 69 || key == 70 || key == 75 ||
                              key == 76 || key == 77 || key == 82 || key == 87 || key == 88 ||
                              key == 184;
        if (!excluded)
            value = key;
    }
    return value;
}

// --- set-up ---

void cInputLine::SetInputLine(int font, float size, int maxLength, float margin, uint32_t colour)
{
    GUARD("cInputLine::SetInputLine");
    if (maxLength < 0)
        maxLength = 0;
    // The old text is held aside until the new buffers and the font are ready, because SetText at
    // the end both copies it and measures it.
    char* old = m_text;
    m_text = nullptr;
    UiFreeText(m_editCopy);
    m_bufferSize = maxLength + 1;
    m_text = static_cast<char*>(SMALLOC(size_t(m_bufferSize)));
    m_editCopy = static_cast<char*>(SMALLOC(size_t(m_bufferSize)));
    memset(m_text, 0, size_t(m_bufferSize));
    memset(m_editCopy, 0, size_t(m_bufferSize));
    m_font = font;
    m_fontScaleX = g_uiScaleX * size;
    m_fontScaleY = g_uiScaleY * size;
    m_margin = g_uiScaleX * margin;
    m_textColor = colour;
    cFont* f = PrepareFont();
    const float lineHeight = f ? f->m_fCellHeight : 0.0f;
    // Centres the text using the height the line has now, so the size has to be set before this
    // call. With a height of 30, a cell height of 20 and a scale of 1, the text starts 5 pixels
    // down.
    m_textOffsetY = (m_height - lineHeight * m_fontScaleY) * 0.5f;
    m_caretWidth = f ? f->GetCharWidth('_') : 0.0f;
    // A line set up again keeps what still fits of its text.
    if (old)
    {
        SetText(old);
        UiFreeText(old);
    }
    UNGUARD;
}

void cInputLine::SetText(const char* text)
{
    GUARD("cInputLine::SetText");
    if (!m_text || !m_editCopy)
        return;
    const int max = m_bufferSize - 1;
    // Longer text is cut without notice: a buffer of 129 keeps 128 characters and the terminator.
    // A null pointer counts as empty text.
    const size_t n = text ? std::min(strlen(text), size_t(max)) : 0;
    if (n)
        memmove(m_text, text, n);
    m_text[n] = 0;
    m_caret = int(n);
    // The backup follows every text set from code, so Escape returns to this text and not to an
    // earlier one.
    memcpy(m_editCopy, m_text, n + 1);
    m_caretX = TextWidth();
    UNGUARD;
}

void cInputLine::Reset()
{
    // Clears the whole buffer, not just the first character; SetText below then empties the
    // backup. The scroll needs its own reset because SetText does not touch it.
    if (m_text)
        memset(m_text, 0, size_t(m_bufferSize));
    m_caret = 0;
    m_caretX = 0.0f;
    m_scroll = 0.0f;
    SetText("");
}

void cInputLine::SetActive()
{
    m_active = 1;
    g_textEntry = 1;
    m_caretTimer = GetTickCount();
    m_caretVisible = 1;
    // The backup is brought up to date as editing starts; it is what Escape restores. The caret
    // index stays where the last edit or SetText left it.
    if (m_text && m_editCopy && strcmp(m_editCopy, m_text) != 0)
        memcpy(m_editCopy, m_text, strlen(m_text) + 1);
}

// Stops editing without touching the text or the backup; Commit is the way to make the typed text
// the one Escape returns to.
void cInputLine::SetInactive()
{
    m_active = 0;
    g_textEntry = 0;
    m_caretTimer = 0;
    m_caretVisible = 0;
}

void cInputLine::UnSelectControls()
{
    GUARD("cInputLine::UnSelectControls");
    // An active line keeps its look when the pointer leaves it.
    if (m_active)
        return;
    cWnd::UnSelectControls();
    UNGUARD;
}

void cInputLine::GetData(void* buffer)
{
    // Writes the text and its terminator, so the buffer needs as many bytes as DataSize reports at
    // that moment; the number changes with the text.
    if (buffer)
        memcpy(buffer, GetText(), strlen(GetText()) + 1);
}

void cInputLine::SetData(const void* buffer)
{
    SetText(static_cast<const char*>(buffer));
}

int cInputLine::DataSize()
{
    return Length() + 1;
}

void cInputLine::SetWndColor(uint32_t normal, uint32_t highlighted)
{
    // The base class takes four colours; the highlighted one fills the two middle places and the
    // normal one the first and last.
    cWnd::SetWndColor(normal, highlighted, highlighted, normal);
}

void cInputLine::SetStandard(const char* toolTip, const char* text)
{
    GUARD("cInputLine::SetStandard");
    SetImage(4, GetTex(15), 1);
    // Has an effect only after SetInputLine; without the buffers the text is dropped.
    SetText(text);
    SetDlgParent(m_parent);
    if (toolTip && toolTip[0])
        SetToolTipText(toolTip);
    if (m_parent)
        m_parent->AddChild(this);
    UNGUARD;
}

// --- the caret arithmetic ---

void cInputLine::CaretToEnd(float threshold)
{
    // The usable width leaves room for the caret after the last character. With a width of 200, a
    // margin of 5 and a caret of 10, visible is 190 and usable 180.
    const float visible = m_width - 2.0f * m_margin, usable = visible - m_caretWidth;
    m_caret = Length();
    const float width = TextWidth();
    if (width < threshold)
        m_caretX = width;
    else
    {
        // The caret is pinned to the right end and the text shifted so that its end meets it: with
        // 180 usable, a text 250 wide gets a scroll of 70.
        m_caretX = usable;
        m_scroll = width - usable;
    }
}

// The caller makes sure the caret is above 0. Text that fits is shown unscrolled; otherwise the
// caret moves inside the view until it stands at the left edge, and then the view moves back.
void cInputLine::CaretLeft()
{
    const float usable = m_width - 2.0f * m_margin - m_caretWidth;
    // The view moves by about five characters at once, measured on the first five of the text and
    // cut to whole pixels, so that it need not shift at every key.
    const float jump = float(int(PrefixWidth(5)));
    --m_caret;
    const float p = PrefixWidth(m_caret);
    if (usable > TextWidth())
    {
        m_caretX = m_caretX < 0.0f ? 0.0f : p;
        m_scroll = 0.0f;
    }
    else if (m_caretX > 0.0f)
        m_caretX = p - m_scroll;
    else if (p > 30.0f)
    {
        m_caretX = m_caretX + jump;
        m_scroll = m_scroll - jump - m_caretWidth;
    }
    else
    {
        m_caretX = p;
        m_scroll = 0.0f;
    }
}

// The mirror of CaretLeft, for a caret below the text's length: inside the view only the caret
// moves, and at the right end the view goes on by the same jump.
void cInputLine::CaretRight()
{
    const float usable = m_width - 2.0f * m_margin - m_caretWidth;
    const float jump = float(int(PrefixWidth(5)));
    ++m_caret;
    const float p = PrefixWidth(m_caret);
    if (TextWidth() < usable)
    {
        m_caretX = p;
        m_scroll = 0.0f;
    }
    else if (usable > m_caretX)
        m_caretX = p - m_scroll;
    else
    {
        m_caretX = m_caretX - jump;
        m_scroll = m_scroll + jump + m_caretWidth;
    }
}

void cInputLine::DeleteBeforeCaret()
{
    const float usable = m_width - 2.0f * m_margin - m_caretWidth;
    --m_caret;
    // The count includes the terminator, so the text stays closed. With "abcd" and the caret at 3,
    // the index drops to 2 and "d" slides over "c", leaving "abd".
    memmove(m_text + m_caret, m_text + m_caret + 1, strlen(m_text + m_caret + 1) + 1);
    const float p = PrefixWidth(m_caret);
    if (usable > TextWidth())
    {
        m_caretX = m_caretX < 0.0f ? 0.0f : p;
        m_scroll = 0.0f;
    }
    else if (m_caretX > 0.0f)
        m_caretX = p - m_scroll;
    else if (p > 30.0f)
    {
        m_caretX = m_caretX + 30.0f;
        m_scroll = m_scroll - m_caretX - m_caretWidth;
    }
    else
    {
        m_caretX = p;
        m_scroll = 0.0f;
    }
}

// Edit has already checked that one more character fits. The caret's new position is worked out
// first, from the old text; at the end of the text the new character is not there to measure, so
// the caret width stands in for it.
void cInputLine::Insert(int c)
{
    const float usable = m_width - 2.0f * m_margin - m_caretWidth;
    const int length = Length();
    const int k = m_caret + 1;
    m_caret = k;
    // The width of the first k characters of the text before the insertion.
    const float p = PrefixWidth(k);
    if (usable > m_caretX)
        m_caretX = p - m_scroll + (k > length ? m_caretWidth : 0.0f);
    else
    {
        // At the right end the view shifts so that the caret lands 30 pixels further left, leaving
        // room to type on. The scroll uses the reduced m_caretX, so the order matters: with
        // m_caretX 182, p 300 and a caret width of 10, they become 152 and 158.
        m_caretX = m_caretX - 30.0f;
        m_scroll = p - m_caretX + m_caretWidth;
    }
    // Opens a gap from the right, terminator included. In "abcd" with the caret at 2, k is 3: "cd"
    // moves one place on and the new character goes to index 2.
    memmove(m_text + k, m_text + k - 1, size_t(length - (k - 1)) + 1);
    m_text[k - 1] = char(c);
}

// Ends editing and keeps the text. It leaves the caret alone, so a caller that wants the end of
// the text shown calls CaretToEnd afterwards.
void cInputLine::Commit()
{
    m_active = 0;
    g_textEntry = 0;
    SetState(0);
    memcpy(m_editCopy, m_text, strlen(m_text) + 1);
}

// Applies one value from KeyValue. Without withCommit, Escape and Enter do nothing here and are
// left to the owner of the line; a value that fits no case is ignored.
void cInputLine::Edit(int value, bool withCommit, bool digitsOnly)
{
    const float visible = m_width - 2.0f * m_margin, usable = visible - m_caretWidth;
    const int length = Length();
    switch (value)
    {
    case UI_KEY_ESCAPE:
        if (!withCommit)
            break;
        m_active = 0;
        g_textEntry = 0;
        // Both buffers have m_bufferSize bytes, so the whole backup can be copied back.
        memcpy(m_text, m_editCopy, size_t(m_bufferSize));
        m_text[m_bufferSize - 1] = 0;
        CaretToEnd(visible);
        break;
    case UI_KEY_ENTER:
        if (!withCommit)
            break;
        m_active = 0;
        g_textEntry = 0;
        memcpy(m_editCopy, m_text, strlen(m_text) + 1);
        CaretToEnd(visible);
        break;
    case UI_KEY_HOME:
        m_caret = 0;
        m_caretX = 0.0f;
        m_scroll = 0.0f;
        break;
    case UI_KEY_END:
        CaretToEnd(usable);
        break;
    case UI_KEY_LEFT:
        if (m_caret > 0)
            CaretLeft();
        break;
    case UI_KEY_RIGHT:
        if (m_caret < length)
            CaretRight();
        break;
    case UI_KEY_BACKSPACE:
        if (m_caret > 0)
            DeleteBeforeCaret();
        break;
    case UI_KEY_DELETE:
        // The text before the caret is unchanged, so neither the caret position nor the scroll
        // needs an update.
        if (m_caret < length)
            memmove(m_text + m_caret, m_text + m_caret + 1, strlen(m_text + m_caret + 1) + 1);
        break;
    default:
        // The length test keeps the last byte for the terminator. With digitsOnly a minus sign is
        // refused as well.
        if (value >= 32 && value <= 127 && length < m_bufferSize - 1 &&
            (!digitsOnly || (value >= '0' && value <= '9')))
            Insert(value);
        break;
    }
}

// --- events ---

void cInputLine::HandleEvent(tEvent* e)
{
    GUARD("cInputLine::HandleEvent");
    HandleLineEvent(e, false, false);
    UNGUARD;
}

// The shared handler behind the plain and numeric lines. The base class sees the event first, and
// one it has consumed goes no further.
void cInputLine::HandleLineEvent(tEvent* e, bool digitsOnly, bool ignoreRepeat)
{
    if (!m_visible || m_state == 3)
        return;
    cWnd::HandleEvent(e);
    PrepareFont();
    if (e->type == UI_EVENT_NONE || !m_text)
        return;
    const bool inside = MouseInWnd(e->input.x, e->input.y) != 0;
    switch (e->type)
    {
    case UI_EVENT_MOVE:
        if (inside)
            ClearEvent(e);
        break;
    case UI_EVENT_PRESS:
    case UI_EVENT_REPEAT:
    {
        // The repeat is left unconsumed, so a held key types once in a line that ignores repeats.
        if (e->type == UI_EVENT_REPEAT && ignoreRepeat)
            break;
        const int key = e->input.key;
        if (key == UI_KEY_MOUSE_LEFT && !inside && m_active)
        {
            // Commit, then give the click back to the queue so that it reaches its target
            // once this line has closed.
            Commit();
            CaretToEnd(m_width - 2.0f * m_margin);
            // The queued copy is made a press even if a repeat led here. Commit has cleared
            // m_active, so this branch will not take the copy again; clearing the original keeps
            // the click from being delivered twice.
            tEvent again = tEvent();
            again.type = UI_EVENT_PRESS;
            again.input = e->input;
            SetEvent(&again);
            ClearEvent(e);
            break;
        }
        if (key >= UI_KEY_MOUSE_LEFT || !(m_parent && m_parent->m_selected == this))
            break;
        // A selected line that is not being edited takes only Enter, which opens it; other keys
        // stay available to the rest of the dialog.
        if (!m_active)
        {
            if (key == UI_KEY_ENTER)
            {
                SetActive();
                ClearEvent(e);
            }
            break;
        }
        if (key == UI_KEY_TAB)
        {
            // Committed, and left for the dialog to move the focus.
            Commit();
            break;
        }
        // While editing, the key is consumed even when Edit made nothing of it, so typing does not
        // set off anything else in the dialog.
        Edit(KeyValue(key, e->input.shifted), true, digitsOnly);
        ClearEvent(e);
        break;
    }
    case UI_EVENT_RELEASE:
        // Editing starts on the button's release, and the caret is not moved to the point clicked.
        if (e->input.key == UI_KEY_MOUSE_LEFT && inside)
        {
            SetActive();
            ClearEvent(e);
        }
        break;
    default:
        break;
    }
}

// --- drawing ---

void cInputLine::Draw()
{
    GUARD("cInputLine::Draw");
    DrawLine(m_text);
    UNGUARD;
}

// Draws the given string in place of m_text, which lets the password line show its mask. The caret
// position still comes from m_caretX, moved by caretShift.
void cInputLine::DrawLine(const char* shown, float caretShift)
{
    if (!m_visible)
        return;
    cWnd::Draw();
    if (!render)
        return;
    float ox = m_x + m_margin, oy = m_y + m_textOffsetY;
    MakePosGlobal(&ox, &oy);
    float gx, gy;
    GetGlobalPos(&gx, &gy);
    cFont* font = PrepareFont();
    const float lineHeight = font ? font->m_fCellHeight * m_fontScaleY : 0.0f;
    float clip[4] = {ox, oy, gx + m_width - m_margin, oy + lineHeight};
    // Four zeros mean that no outer clip region is set. Otherwise the two are intersected: a line
    // from 100 to 300 inside a region from 150 to 250 is drawn from 150 to 250.
    if (g_uiClipRect[0] != 0.0f || g_uiClipRect[1] != 0.0f || g_uiClipRect[2] != 0.0f ||
        g_uiClipRect[3] != 0.0f)
    {
        clip[0] = std::max(clip[0], g_uiClipRect[0]);
        clip[1] = std::max(clip[1], g_uiClipRect[1]);
        clip[2] = std::min(clip[2], g_uiClipRect[2]);
        clip[3] = std::min(clip[3], g_uiClipRect[3]);
        for (int i = 0; i < 4; ++i)
            g_uiClipRect[i] = clip[i];
    }
    render->SetClippingRect(clip);
    if (font && shown)
    {
        font->m_colour = m_textColor;
        // Starting left of the field by the scroll puts the hidden beginning outside the clip
        // rectangle.
        font->Text(ox - m_scroll, oy, shown);
    }
    if (m_active)
    {
        const uint32_t now = GetTickCount();
        // The caret is shown for 350 ms and hidden for 150 ms. The difference is unsigned, so it
        // stays right when the tick count wraps around.
        if (m_caretVisible)
        {
            if (now - m_caretTimer > 350)
            {
                m_caretVisible = 0;
                m_caretTimer = now;
            }
            else
            {
                const float x0 = std::ceil(ox + m_caretX + caretShift),
                            x1 = std::ceil(ox + m_caretX + caretShift + m_caretWidth);
                // The caret is an underline two pixels thick, two thirds down the line plus 2:
                // with a line height of 18 it lies 14 pixels below the top. Rounding up keeps it
                // on whole pixels.
                const float y = oy + lineHeight * 0.6666667f + 2.0f;
                render->DrawLine2D(tRenderPoint2D{x0, std::ceil(y)},
                                   tRenderPoint2D{x1, std::ceil(y)}, 0xFFFAFAFA);
                render->DrawLine2D(tRenderPoint2D{x0, std::ceil(y + 1.0f)},
                                   tRenderPoint2D{x1, std::ceil(y + 1.0f)}, 0xFFFAFAFA);
                g_caretBlink[0] = 1;
                g_caretBlink[1] = int(x0);
                g_caretBlink[2] = int(std::ceil(y));
                g_caretBlink[3] = int(m_caretTimer);
            }
        }
        else if (now - m_caretTimer > 150)
        {
            m_caretVisible = 1;
            m_caretTimer = now;
        }
        if (!m_caretVisible)
            g_caretBlink[0] = 0;
    }
    render->SetClippingRect(nullptr);
}

// --- cInputChatLine ---

void cInputChatLine::HandleEvent(tEvent* e)
{
    GUARD("cInputChatLine::HandleEvent");
    if (!m_visible || m_state == 3)
        return;
    cWnd::HandleEvent(e);
    PrepareFont();
    if (e->type == UI_EVENT_NONE || !m_text)
        return;
    if (e->type == UI_EVENT_MOVE)
    {
        if (MouseInWnd(e->input.x, e->input.y))
            ClearEvent(e);
        return;
    }
    if (e->type != UI_EVENT_PRESS && e->type != UI_EVENT_REPEAT)
        return;
    // Neither a click nor Enter opens this line here; it types only after SetActive has been
    // called on it and while it is the parent's selected child.
    if (e->input.key >= UI_KEY_MOUSE_LEFT || !(m_parent && m_parent->m_selected == this) ||
        !m_active)
        return;
    Edit(KeyValue(e->input.key, e->input.shifted), false, false);
    // The presses already waiting are typed in the same pass.
    while (g_input && g_input->KeyHit())
    {
        const int shifted = g_input->GetShifted();
        int key = 0, kind = 0;
        if (!g_input->GetKey(&key, &kind))
            break;
        const int value = KeyValue(key, shifted);
        // Enter and Escape are the dialog's, their releases too: the lobby sends its line on
        // Enter's release, which a tap puts right behind the press this pass typed.
        if (value == UI_KEY_ESCAPE || value == UI_KEY_ENTER)
        {
            g_input->PutKey(key, kind);
            break;
        }
        if (kind != KEY_PRESS)
            break;
        Edit(value, false, false);
    }
    ClearEvent(e);
    UNGUARD;
}

// --- cInputPassword ---

cInputPassword::~cInputPassword()
{
    GUARD("cInputPassword::~cInputPassword");
    UiFreeText(m_mask);
    UNGUARD;
}

void cInputPassword::Draw()
{
    GUARD("cInputPassword::Draw");
    // The mask follows the text buffer's size, so it is made on the first draw and again after
    // SetInputLine has changed the length.
    if (m_maskSize != m_bufferSize)
    {
        UiFreeText(m_mask);
        m_mask = static_cast<char*>(SMALLOC(size_t(m_bufferSize)));
        m_maskSize = m_bufferSize;
    }
    const int n = std::min(Length(), m_maskSize - 1);
    memset(m_mask, '*', size_t(n));
    m_mask[n] = 0;
    DrawLine(m_mask);
    UNGUARD;
}

// --- cNumInputLine ---

cNumInputLine::cNumInputLine(cWnd* parent) : cInputLine(parent)
{
    m_type = WND_NUMINPUTLINE;
}

void cNumInputLine::HandleEvent(tEvent* e)
{
    GUARD("cNumInputLine::HandleEvent");
    // Digits only, and repeats ignored.
    HandleLineEvent(e, true, true);
    UNGUARD;
}

// Reads an optional minus and the digits up to the first other character: "12a" gives 12, and a
// null, empty or lone "-" text gives 0.
int cNumInputLine::ParseValue(const char* text)
{
    if (!text)
        return 0;
    const bool negative = *text == '-';
    if (negative)
        ++text;
    int64_t value = 0;
    // The negative side reaches one further, 2147483648 against 2147483647. Capping after each
    // digit also keeps the 64-bit value from overflowing, however long the text is.
    const int64_t limit = negative ? -int64_t(INT_MIN) : int64_t(INT_MAX);
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        value = value * 10 + (*text - '0');
        if (value > limit)
            value = limit; // saturated, and the rest of the digits change nothing
    }
    return int(negative ? -value : value);
}

void cNumInputLine::GetData(void* buffer)
{
    if (!buffer)
        return;
    const int value = ParseValue(GetText());
    memcpy(buffer, &value, sizeof value);
}

void cNumInputLine::SetData(const void* buffer)
{
    if (!buffer)
        return;
    int value;
    memcpy(&value, buffer, sizeof value);
    // The longest int, -2147483648, needs 12 bytes with its terminator. SetText may still cut the
    // number to the line's own length: 1234 in a line of three characters becomes 123.
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    SetText(text);
}

void cNumInputLine::SetWndColor(uint32_t normal, uint32_t highlighted)
{
    cInputLine::SetWndColor(normal, highlighted);
}
