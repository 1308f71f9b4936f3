/*
 * Adds a lasting check to the push button, and a radio variant that takes the check from its
 * group's active member. Events set m_held on the press and change the check on the release, and
 * SetCheck is where the command is posted. Caption places are kept relative to the button itself,
 * and DrawCaption adds the button's position on each draw. The radio button can also be a drag
 * source or a slot: Drag and Drop pass the item's value, kind and icon through the shared
 * g_dragDrop.
 */
#include "ui/CheckButton.h"

#include "foundation/debug/Guard.h"
#include "render/Font.h"
#include "ui/Group.h"

#include <cstring>

// --- cCheckButton ---

cCheckButton::cCheckButton(cWnd* parent)
    : cButton(parent), m_checked(0), m_textX(-1.0f), m_onOffX(-1.0f), m_textY(-1.0f)
{
    m_type = WND_CHECKBUTTON;
    // Its handling runs for events away from it too.
    m_quietAway = 0;
}

cCheckButton::~cCheckButton() = default;

void cCheckButton::SetStandard(const char* toolTip)
{
    GUARD("cCheckButton::SetStandard");
    SetImage(3, GetTex(11), 0);
    SetDlgParent(m_parent);
    SetToolTipText(toolTip);
    if (m_parent)
        m_parent->AddChild(this);
    SetSound(2, GetSound(12));
    UNGUARD;
}

// Places the caption and the on/off label. SetButton must run first, since the line height comes
// from the font and scale it stores. An x of -1 puts the caption 5 to the right of the button and
// centres it vertically, whatever y is; a y of -1 alone only centres it. With a height of 20 and a
// line height of 12 the caption's top is at 4.
void cCheckButton::SetTextPos(float x, float y, float onOffX)
{
    GUARD("cCheckButton::SetTextPos");
    m_textX = x * g_uiScaleX;
    m_textY = y * g_uiScaleY;
    // Kept as given, because DrawCaption compares it with -1 to leave the label out.
    m_onOffX = onOffX;
    cFont* font = UiPrepareFont(this, m_font, m_fontScaleX, m_fontScaleY);
    const float lineHeight = font ? font->m_fCellHeight * font->m_fScaleY : 0.0f;
    // The tests use the raw arguments; the scaled copies would no longer equal -1 at another UI
    // scale.
    if (x == -1.0f)
    {
        m_textX = m_width + 5.0f;
        m_textY = (m_height - lineHeight) * 0.5f;
    }
    else if (y == -1.0f)
        m_textY = (m_height - lineHeight) * 0.5f;
    UNGUARD;
}

// Stores the check and posts the command, even when the value does not change. In state 3 it does
// neither. The sound needs m_held, so a check set from code while no press is pending is silent.
void cCheckButton::SetCheck(int checked)
{
    GUARD("cCheckButton::SetCheck");
    if (m_state == 3)
        return;
    if (checked && m_held)
        UiPlaySound(m_sounds[2]);
    m_checked = checked;
    PostCommand(m_commandType, m_command, m_commandTarget);
    UNGUARD;
}

void cCheckButton::GetData(void* buffer)
{
    if (!buffer)
        return;
    // The buffer must have room for an int; it receives exactly 0 or 1 whatever nonzero value
    // SetCheck stored.
    const int value = m_checked ? 1 : 0;
    memcpy(buffer, &value, sizeof value);
}

void cCheckButton::SetData(const void* buffer)
{
    if (!buffer)
        return;
    int value;
    memcpy(&value, buffer, sizeof value);
    // Written directly rather than through SetCheck, so loading data posts no command, plays no
    // sound and works in state 3 too.
    m_checked = value ? 1 : 0;
}

void cCheckButton::HandleEvent(tEvent* e)
{
    GUARD("cCheckButton::HandleEvent");
    if (!m_visible || m_state == 3)
        return;
    const bool inside = e->type >= UI_EVENT_MOVE && e->type <= UI_EVENT_RELEASE &&
                        MouseInWnd(e->input.x, e->input.y);
    // Unlike the push button, there is no early return before this call for events away from the
    // button.
    HandleEventInside(e, inside);
    if (e->type == UI_EVENT_NONE)
        return;
    const bool selected = m_parent && m_parent->m_selected == this;
    switch (e->type)
    {
    case UI_EVENT_MOVE:
        if (inside)
            ClearEvent(e);
        break;
    case UI_EVENT_PRESS:
        if (e->input.key >= UI_KEY_MOUSE_LEFT && inside)
        {
            // The right button is swallowed as well.
            if (e->input.key == UI_KEY_MOUSE_LEFT && !m_held)
                m_held = 1;
            ClearEvent(e);
        }
        else if (e->input.key == UI_KEY_ENTER && selected)
        {
            m_held = 1;
            ClearEvent(e);
        }
        break;
    case UI_EVENT_RELEASE:
        if (e->input.key == UI_KEY_MOUSE_LEFT && inside && m_held)
        {
            // Still held while it checks, so a check by mouse is heard.
            SetCheck(!m_checked);
            m_held = 0;
            ClearEvent(e);
        }
        else if (e->input.key == UI_KEY_ENTER && selected)
        {
            // As with the mouse, the flag is cleared only after the check, so a check begun by an
            // Enter press is heard.
            SetCheck(!m_checked);
            m_held = 0;
            ClearEvent(e);
        }
        break;
    default:
        break;
    }
    UNGUARD;
}

// Draws the caption and, if label is set and m_onOffX is not -1, the word for the check on the
// same line and in the same colour. Without a font or caption neither is drawn.
void cCheckButton::DrawCaption(uint32_t colour, bool label)
{
    cFont* font = UiPrepareFont(this, m_font, m_fontScaleX, m_fontScaleY);
    if (!font || !m_caption)
        return;
    float x = m_textX + m_x, y = m_textY + m_y;
    MakePosGlobal(&x, &y);
    font->m_colour = colour;
    font->Text(x, y, m_caption);
    if (!label || m_onOffX == -1.0f)
        return;
    float lx = m_onOffX + m_x, ly = m_textY + m_y;
    MakePosGlobal(&lx, &ly);
    font->Text(lx, ly, m_checked ? "on" : "off");
}

void cCheckButton::Draw()
{
    GUARD("cCheckButton::Draw");
    if (!m_visible)
        return;
    // The checked look is the pressed state's images; highlighting has no look of its own.
    Draw2(m_checked ? 2 : 0);
    // The colour follows m_state, not the check, so a checked button in state 0 still uses colour
    // 0.
    DrawCaption(m_captionColors[m_state & 3], true);
    UNGUARD;
}

// --- cRadioButton ---

cRadioButton::cRadioButton(cWnd* parent) : cCheckButton(parent)
{
    // Replaces the type set by the cCheckButton constructor; its m_quietAway of 0 stays.
    m_type = WND_RADIOBUTTON;
}

cRadioButton::~cRadioButton()
{
    GUARD("cRadioButton::~cRadioButton");
    UiFreeText(m_caption);
    UNGUARD;
}

void cRadioButton::SetStandard(const char* toolTip)
{
    GUARD("cRadioButton::SetStandard");
    SetImage(6, GetTex(12), 1);
    SetToolTipText(toolTip);
    if (m_parent)
        m_parent->AddChild(this);
    UNGUARD;
}

void cRadioButton::SetButton(const char* caption, int font, float size, int alignment, uint32_t c0,
                             uint32_t c1, uint32_t c2, uint32_t c3)
{
    GUARD("cRadioButton::SetButton");
    m_font = font;
    m_fontScaleX = g_uiScaleX * size;
    m_fontScaleY = g_uiScaleY * size;
    UiFreeText(m_caption);
    m_caption = UiCopyText(caption);
    float width = 0.0f, lineHeight = 0.0f;
    if (cFont* f = UiPrepareFont(this, m_font, m_fontScaleX, m_fontScaleY))
    {
        width = float(int(f->GetTextWidth(m_caption)));
        lineHeight = f->m_fCellHeight * m_fontScaleY;
    }
    // No m_x or m_y here, unlike cButton::SetButton, because DrawCaption adds them. For a width of
    // 100 and a text 40 wide the offsets are 2, 31 and 58; other alignments keep the old ones.
    switch (alignment)
    {
    case 0:
        m_textX = 2.0f;
        break;
    case 1:
        m_textX = (m_width - width) * 0.5f + 1.0f;
        break;
    case 2:
        m_textX = m_width - 2.0f - width;
        break;
    default:
        break;
    }
    if (alignment >= 0 && alignment <= 2)
        m_textY = (m_height - lineHeight) * 0.5f + 1.0f;
    m_alignment = alignment;
    m_captionColors[0] = c0;
    m_captionColors[1] = c1;
    m_captionColors[2] = c2;
    m_captionColors[3] = c3;
    UNGUARD;
}

// Moves the check to this button in a fixed order: the old member is unchecked and posts its
// command, the group learns the new member, then this button is checked and posts its own. If this
// button is already the active one, it goes through both steps itself.
void cRadioButton::TakeCheck()
{
    GUARD("cRadioButton::TakeCheck");
    // Only a group or a tab control keeps an active member; elsewhere the button checks itself.
    cGroup* group =
        m_parent && (m_parent->m_type == WND_GROUP || m_parent->m_type == WND_TABCONTROL)
            ? dynamic_cast<cGroup*>(m_parent.Get())
            : nullptr;
    if (group)
    {
        if (group->m_active)
            if (cCheckButton* old = dynamic_cast<cCheckButton*>(group->m_active))
                old->SetCheck(0);
        group->SetActive(this);
    }
    SetCheck(1);
    UNGUARD;
}

void cRadioButton::HandleEvent(tEvent* e)
{
    GUARD("cRadioButton::HandleEvent");
    if (!m_visible || m_state == 3)
        return;
    const bool inside = e->type >= UI_EVENT_MOVE && e->type <= UI_EVENT_RELEASE &&
                        MouseInWnd(e->input.x, e->input.y);
    HandleEventInside(e, inside);
    if (e->type == UI_EVENT_NONE)
        return;
    const bool selected = m_parent && m_parent->m_selected == this;
    switch (e->type)
    {
    case UI_EVENT_MOVE:
        if (inside)
            ClearEvent(e);
        break;
    case UI_EVENT_PRESS:
        // Only the left button is taken; other mouse presses stay uncleared for whoever handles
        // them next, unlike in cCheckButton.
        if (e->input.key == UI_KEY_MOUSE_LEFT && inside && !m_held)
        {
            m_held = 1;
            ClearEvent(e);
        }
        else if (e->input.key == UI_KEY_ENTER && selected)
        {
            m_held = 1;
            ClearEvent(e);
        }
        break;
    case UI_EVENT_RELEASE:
        if (e->input.key == UI_KEY_MOUSE_LEFT && inside && m_held)
        {
            // Released first, so the check itself is silent; the click has its own sound.
            m_held = 0;
            // TakeCheck sets the check and does not toggle it, so clicking a checked radio button
            // leaves it checked.
            TakeCheck();
            UiPlaySoundDuplicate(m_sounds[2]);
            ClearEvent(e);
        }
        else if (e->input.key == UI_KEY_ENTER && selected)
        {
            // Still held after an Enter press: the check is heard. The selection moving on
            // clears the flag.
            TakeCheck();
            ClearEvent(e);
        }
        break;
    default:
        break;
    }
    UNGUARD;
}

void cRadioButton::Draw()
{
    GUARD("cRadioButton::Draw");
    if (!m_visible)
        return;
    // One index picks both the images and the caption colour, so the two agree.
    const int look = LookState();
    Draw2(look);
    // Modes 2 and 3 show the item they hold, 2 in from the corner: with m_x 10 and an icon 32 wide
    // it spans 12 to 44 before the move to global coordinates.
    if ((m_dragMode == 2 || m_dragMode == 3) && m_carried)
    {
        float x = m_x + 2.0f, y = m_y + 2.0f;
        MakePosGlobal(&x, &y);
        UiDrawCell(m_dragTex.cell[0][0], x, y, x + m_dragWidth, y + m_dragHeight, 0xFFFFFFFF);
    }
    DrawCaption(m_captionColors[look], false);
    UNGUARD;
}

void cRadioButton::Drag()
{
    GUARD("cRadioButton::Drag");
    // A mode 3 slot that holds nothing has nothing to give.
    if (m_dragMode == 3 && !m_carried)
        return;
    if (m_dragMode != 1 && m_dragMode != 3)
        return;
    g_dragDrop.active = 1;
    g_dragDrop.iconShown = 1;
    g_dragDrop.dropped = 0;
    // Copied before the slot is emptied below, which resets m_dragValue to -1. m_dragKind is not
    // reset, so the slot still accepts items of that kind.
    g_dragDrop.value = m_dragValue;
    g_dragDrop.kind = m_dragKind;
    g_dragDrop.icon = m_dragTex.cell[0][0];
    g_dragDrop.iconWidth = m_dragWidth;
    g_dragDrop.iconHeight = m_dragHeight;
    if (m_dragMode == 3)
    {
        // The item moves out of the slot; a source of mode 1 hands out copies.
        m_carried = 0;
        m_dragValue = -1;
        UiPlaySound(m_sounds[1]);
        PostCommand(UI_EVENT_COMMAND, UI_CMD_ITEM_DRAGGED, m_parent);
    }
    UNGUARD;
}

void cRadioButton::Drop()
{
    GUARD("cRadioButton::Drop");
    // A kind of -1 means no item is on its way; testing it first keeps a button whose own kind is
    // -1 from matching.
    if (g_dragDrop.kind == -1 || g_dragDrop.kind != m_dragKind)
        return;
    // An item already in the slot is overwritten, not handed back.
    m_dragValue = g_dragDrop.value;
    // Clears the other cells, so that only the dropped icon remains.
    m_dragTex = EmptyTexStruct();
    m_dragTex.cell[0][0] = g_dragDrop.icon;
    m_dragWidth = g_dragDrop.iconWidth;
    m_dragHeight = g_dragDrop.iconHeight;
    m_carried = 1;
    g_dragDrop.active = 0;
    g_dragDrop.iconShown = 0;
    g_dragDrop.value = -1;
    // Ends the drag: with the kind at -1 a second Drop returns at once.
    g_dragDrop.kind = -1;
    g_dragDrop.dropped = 1;
    PostCommand(UI_EVENT_COMMAND, UI_CMD_ITEM_DROPPED, m_parent);
    UiPlaySound(m_sounds[2]);
    UNGUARD;
}
