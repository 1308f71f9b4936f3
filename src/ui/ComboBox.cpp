/*
 * Builds a drop-down field from a button and a scrolling list, and keeps the shown text in step
 * with the list's selection. The button's command comes back to HandleEvent, which toggles between
 * Open and Close; Close turns the list's cursor into its selection, and the end of HandleEvent
 * copies the selected item's text into the field. Position and size have to be set before the
 * button and list are made, because their layout is computed from them once and not at each draw.
 */
#include "ui/ComboBox.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "render/Font.h"
#include "render/Render.h"
#include "ui/Button.h"
#include "ui/ListBox.h"
#include "ui/TextBreak.h"

#include <cstring>

cComboBox::cComboBox(cWnd* parent)
    : cWnd(parent), m_button(nullptr), m_list(nullptr), m_font(-1), m_fontScaleX(0.0f),
      m_fontScaleY(0.0f), m_text(nullptr), m_textX(0.0f), m_textY(0.0f), m_leftMargin(0.0f),
      m_rightMargin(0.0f), m_textColor(0xFFFAFAFA), m_lineHeight(0.0f), m_listMaxHeight(0.0f),
      m_lastSelection(-1), m_listColors{0, 0, 0}, m_buttonColor(0), m_barColors{0, 0, 0},
      m_boxColor(0)
{
    m_type = WND_COMBOBOX;
}

cComboBox::~cComboBox()
{
    GUARD("cComboBox::~cComboBox");
    // A combo that goes while open must not leave the capture on.
    if (m_listOpen)
        g_textEntry = 0;
    DropChildren();
    if (m_button)
        SDELETE(m_button);
    if (m_list)
        SDELETE(m_list);
    m_button = nullptr;
    m_list = nullptr;
    UiFreeText(m_text);
    UNGUARD;
}

// Only stores the values; a list that already exists keeps its colours until SetComboList makes a
// new one. The screen scale is multiplied in here, so a later change of g_uiScaleX or g_uiScaleY
// reaches the text only when this runs again.
void cComboBox::SetComboColors(int font, float scale, uint32_t text, uint32_t list1, uint32_t list2,
                               uint32_t list3)
{
    m_font = font;
    m_fontScaleX = g_uiScaleX * scale;
    m_fontScaleY = g_uiScaleY * scale;
    m_textColor = text;
    m_listColors[0] = list1;
    m_listColors[1] = list2;
    m_listColors[2] = list3;
}

// Replaces the button and fixes the text position from the current m_x, m_y and size, so it has to
// run again after the combo is moved or resized.
void cComboBox::SetComboProperties(float leftMargin, float rightMargin, float buttonWidth,
                                   float buttonHeight, int buttonStyle,
                                   const tTexStruct* buttonImages)
{
    GUARD("cComboBox::SetComboProperties");
    m_leftMargin = leftMargin * g_uiScaleX;
    m_rightMargin = rightMargin * g_uiScaleX;
    cFont* font = UiPrepareFont(this, m_font, m_fontScaleX, m_fontScaleY);
    const float glyph = font ? font->m_fCellHeight : 0.0f;
    m_textX = m_x + m_leftMargin;
    // Centres the scaled glyph cell: a box 30 high with a cell of 12 at scale 1.5 puts the text 6
    // below m_y. Without a font the cell counts as 0 and the text starts at half height.
    m_textY = m_y + (m_height - m_fontScaleY * glyph) * 0.5f;
    if (m_button)
    {
        RemoveChild(m_button);
        SDELETE(m_button);
    }
    // At the right end, on whole pixels, centred vertically.
    cButton* b = SNEW cButton(this);
    const float w = g_uiScaleX * buttonWidth, h = g_uiScaleY * buttonHeight;
    // Width 200, button 20 and right margin 4 give x 176. The added 1 rounds an odd remainder up:
    // box height 25 and button height 20 give y 3, not 2.
    b->SetPosition(float(int(m_width - w - m_rightMargin)),
                   float(int((m_height - h + 1.0f) * 0.5f)));
    b->SetSize(w, h);
    b->SetWndColor(m_buttonColor, m_buttonColor, m_buttonColor, m_buttonColor);
    b->SetImage(buttonStyle, buttonImages, 0);
    // The combo itself is the target, which is how a press of the button reaches the toggle in
    // HandleEvent.
    b->SetCommand(UI_CMD_LIST_CLICKED, UI_EVENT_COMMAND, this);
    // The button is the first child.
    AddChildFirst(b);
    m_button = b;
    UNGUARD;
}

// Makes a new, hidden list directly below the box. The old list is deleted with its items, so
// items, list command and scroller settings have to be given again afterwards.
void cComboBox::SetComboList(int lines, float lineHeight, int listStyle,
                             const tTexStruct* listImages, float leftMargin, float topMargin,
                             float rightMargin, float bottomMargin, float maxHeight)
{
    GUARD("cComboBox::SetComboList");
    m_lineHeight = g_uiScaleY * lineHeight;
    const float margins = (topMargin + bottomMargin) * g_uiScaleY;
    // A whole number of lines plus the margins; no room at all gives no line.
    float room;
    if (maxHeight == 0.0f)
        room = float(int(float(UiScreenHeight()) - m_y - m_height - margins));
    else
        room = float(int((maxHeight - topMargin - bottomMargin) * g_uiScaleY));
    // With maxHeight 100, margins 4 and 4, lineHeight 20 and scale 1.5, the room is 138 and a line
    // is 30, so 4 lines fit. The height limit becomes 4 * 30 + 12 = 132; 6 lines need 180, more
    // than the 120 left for text, so the list scrolls.
    int n = m_lineHeight > 0.0f ? int(room / m_lineHeight) : 0;
    if (n < 0)
        n = 0;
    m_listMaxHeight = float(n) * m_lineHeight + margins;
    const float content = float(lines) * m_lineHeight;
    m_listNeedsScroll = m_listMaxHeight - margins < content ? 1 : 0;
    if (m_list)
    {
        RemoveChild(m_list);
        SDELETE(m_list);
    }
    cListBox* list = SNEW cListBox(this);
    list->SetPosition(0.0f, m_height);
    list->SetSize(m_width, m_listNeedsScroll ? m_listMaxHeight : margins + content);
    list->m_lineHeight = m_lineHeight;
    list->SetScrollerHeight(content);
    list->SetImage(listStyle, listImages, 1);
    list->SetWndColor(m_barColors[0], m_barColors[1], m_barColors[2], m_boxColor);
    // SetComboColors stored the scale with g_uiScaleY multiplied in; it is divided out again here,
    // guarding against a scale of zero.
    list->SetListColors(m_font, g_uiScaleY != 0.0f ? m_fontScaleY / g_uiScaleY : 0.0f,
                        m_listColors[0], m_listColors[1], m_listColors[2]);
    list->SetScrollerTextD(leftMargin, topMargin, rightMargin, bottomMargin);
    list->ShowWnd(0);
    AddChild(list);
    m_list = list;
    UNGUARD;
}

// Fits the existing list to a new number of lines under the limit SetComboList computed. With a
// limit of 132 and margins of 12, 3 lines of 30 give a height of 102 and no scroll bar.
void cComboBox::AdjustListHeight(int lines)
{
    GUARD("cComboBox::AdjustListHeight");
    if (!m_list)
        return;
    UiPrepareFont(this, m_font, m_fontScaleX, m_fontScaleY);
    const float content = float(lines) * m_lineHeight;
    const float margins = m_list->m_textTop + m_list->m_textBottom;
    m_listNeedsScroll = m_listMaxHeight - margins < content ? 1 : 0;
    if (m_listNeedsScroll)
    {
        m_list->SetSize(m_list->m_width, m_listMaxHeight);
        m_list->SetScrollerHeight(content);
    }
    else
        m_list->SetSize(m_list->m_width, margins + content);
    // Derived from the height just set, so it has to follow the SetSize calls above. The zero test
    // avoids a division when no line height was given.
    m_list->m_visibleLines =
        m_lineHeight > 0.0f
            ? int(float(int(m_list->m_height - m_list->m_hBarHeight - m_list->m_textBottom)) /
                  m_lineHeight)
            : 0;
    if (m_list->m_vBar)
        m_list->m_vBar->ShowWnd(m_listNeedsScroll);
    UNGUARD;
}

void cComboBox::SetListScrollerProperties(int a, int b, float c, float d, float e, float f)
{
    if (m_list)
        m_list->SetScrollProperties(a, b, c, d, e, f);
}

void cComboBox::SetListScrollerStyles(int a, int b, int c)
{
    if (m_list)
        m_list->SetScrollerStyles(a, b, c);
}

void cComboBox::SetListScrollerButtons(float a, float b, float c, float d, float e, float f,
                                       float g, float h)
{
    if (m_list)
        m_list->SetScrollerButtons(a, b, c, d, e, f, g, h);
}

void cComboBox::SetListScrollerTex(const tTexStruct* t1, const tTexStruct* t2, const tTexStruct* t3,
                                   const tTexStruct* t4, const tTexStruct* t5, const tTexStruct* t6,
                                   const tTexStruct* t7, const tTexStruct* t8, const tTexStruct* t9)
{
    GUARD("cComboBox::SetListScrollerTex");
    if (m_list)
        m_list->SetListScrollerTex(t1, t2, t3, t4, t5, t6, t7, t8, t9);
    UNGUARD;
}

void cComboBox::SetListCommand(int code, int type, cWnd* target)
{
    if (m_list)
        m_list->SetCommand(code, type, target);
}

void cComboBox::SetWndColor(uint32_t box, uint32_t button, uint32_t bar1, uint32_t bar2,
                            uint32_t bar3)
{
    m_boxColor = box;
    m_buttonColor = button;
    m_barColors[0] = bar1;
    m_barColors[1] = bar2;
    m_barColors[2] = bar3;
    cWnd::SetWndColor(box, box, box, box);
    if (m_button)
        m_button->SetWndColor(button, button, button, button);
    // The second bar colour comes first here.
    if (m_list)
        m_list->SetWndColor(bar2, bar2, bar3, box);
}

void cComboBox::AddComboItem(const char* text, int available)
{
    GUARD("cComboBox::AddComboItem");
    if (m_list)
        m_list->AddItem(text, available, 0xFFFFFFFF);
    UNGUARD;
}

void cComboBox::SetComboText(const char* text)
{
    GUARD("cComboBox::SetComboText");
    if (!text)
        return;
    // The copy is made before the old text is freed, so the combo's own m_text may be passed in.
    char* copy = UiCopyText(text);
    UiFreeText(m_text);
    m_text = copy;
    UNGUARD;
}

void cComboBox::GetData(void* buffer)
{
    if (!buffer)
        return;
    const char* text = m_text ? m_text : "";
    // There is no length check: the buffer must hold DataSize() bytes, which includes the
    // terminating zero.
    memcpy(buffer, text, strlen(text) + 1);
}

void cComboBox::SetData(const void* buffer)
{
    GUARD("cComboBox::SetData");
    const char* text = static_cast<const char*>(buffer);
    if (!text)
        return;
    // The text is shown even when there is no list to look it up in.
    SetComboText(text);
    if (m_list)
        m_list->SetData(m_text);
    UNGUARD;
}

int cComboBox::DataSize()
{
    return m_text ? int(strlen(m_text)) + 1 : 1;
}

void cComboBox::UnSelectControls()
{
    // The combo's own state only; its parts keep theirs.
    SetState(0);
}

void cComboBox::Update()
{
    GUARD("cComboBox::Update");
    // A closed list gets no updates, and neither the button nor the base class is updated here.
    if (m_listOpen && m_list)
        m_list->Update();
    UNGUARD;
}

void cComboBox::Open()
{
    if (!m_list)
        return;
    m_list->ShowWnd(1);
    m_listOpen = 1;
    m_selected = m_list;
    g_textEntry = 1;
    UiPlaySound(m_sounds[2]);
}

// Every way of closing goes through here, so a click outside the list also selects the line under
// the cursor. A cursor below 0 leaves the selection alone.
void cComboBox::Close()
{
    if (m_list)
    {
        if (m_list->m_cursor >= 0)
            m_list->SelectItem(m_list->m_cursor);
        m_list->ShowWnd(0);
    }
    m_listOpen = 0;
    m_selected = m_button;
    g_textEntry = 0;
}

// Handles the event in three steps: the base class first, then the combo's own reactions, then the
// text. Close changes the selection in the second step, so the third must stay last for the new
// text to show at once.
void cComboBox::HandleEvent(tEvent* e)
{
    GUARD("cComboBox::HandleEvent");
    if (!m_visible || m_state == 3)
        return;
    // Enter on the selected combo goes to its button, which posts 11.
    if (e->type == UI_EVENT_RELEASE && e->input.key == UI_KEY_ENTER && m_parent &&
        m_parent->m_selected == this)
        m_selected = m_button;
    cWnd::HandleEvent(e);
    switch (e->type)
    {
    case UI_EVENT_COMMAND:
        if (e->command.target == this && e->command.code == UI_CMD_LIST_CLICKED)
        {
            if (m_listOpen)
                Close();
            else
                Open();
            ClearEvent(e);
        }
        break;
    case UI_EVENT_MOVE:
        if (MouseInWnd(e->input.x, e->input.y))
            ClearEvent(e);
        break;
    case UI_EVENT_RELEASE:
        // The event is tested against the list's rectangle only, so a release on the box itself
        // also counts as outside.
        if (e->input.key == UI_KEY_MOUSE_LEFT && m_listOpen && m_list &&
            !m_list->MouseInWnd(e->input.x, e->input.y))
        {
            Close();
            ClearEvent(e);
        }
        break;
    default:
        break;
    }
    // The shown text follows the list's selection; a selection that names no item (a refilled
    // list) keeps the text.
    if (m_list && m_list->GetSelectedItem() != m_lastSelection)
    {
        // Stored even when no item has this index: after a drop to -1, picking the earlier index
        // again counts as a change and sets the text.
        m_lastSelection = m_list->GetSelectedItem();
        if (const char* item = m_list->GetTextItem(m_lastSelection))
            SetComboText(item);
    }
    UNGUARD;
}

void cComboBox::TextClip(float* rect) const
{
    float tx = m_textX, ty = m_textY, gx, gy;
    MakePosGlobal(&tx, &ty);
    GetGlobalPos(&gx, &gy);
    const float buttonWidth = m_button ? m_button->m_width : 0.0f;
    rect[0] = tx;
    rect[1] = ty;
    // Ends the text 3 pixels before the button: at gx 100 with width 200, button 20 and right
    // margin 4, the clip ends at 273 and the button starts at 276.
    rect[2] = gx + m_width - buttonWidth - m_rightMargin - 3.0f;
    rect[3] = gy + m_height;
}

void cComboBox::Draw()
{
    GUARD("cComboBox::Draw");
    if (!m_visible)
        return;
    cWnd::Draw();
    if (m_button)
        m_button->Draw();
    if (m_listOpen && m_list && m_list->GetListLines() > 0)
        m_list->Draw();
    if (!m_text || !render)
        return;
    cFont* font = UiPrepareFont(this, m_font, m_fontScaleX, m_fontScaleY);
    if (!font)
        return;
    float clip[4];
    TextClip(clip);
    render->SetClippingRect(clip);
    font->m_colour = m_textColor;
    // The field's clip starts at the pen: a first letter drawn from before it would lose its hook.
    font->Text(clip[0] + UiTextOverhang(font, m_text), clip[1], m_text);
    // The clip is lifted again so that it does not cut what is drawn after the combo.
    render->SetClippingRect(nullptr);
    UNGUARD;
}
