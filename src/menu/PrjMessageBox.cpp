/*
 * Provides the shared steps for building menu dialogs, and the small modal boxes made from them. A
 * box is built in a fixed order: centre the window, open it, add the tool tip, stripes, buttons
 * and message, then set the focus. Positions are in the 640 by 480 frame, and stripes and buttons
 * are measured up from the bottom edge, so extra height goes to the text. Buttons and keys send
 * their commands to the dialog itself.
 */
#include "menu/PrjMessageBox.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/StaticText.h"

#include <initializer_list>

namespace
{
constexpr uint32_t kCaptionLight = 0xFFECE59B;
constexpr uint32_t kCaptionDark = 0xFFC2B956;
constexpr uint32_t kMessageColour = 0xFF989D69;
constexpr float kButtonWidth = 134.0f;
constexpr float kButtonHeight = 42.0f;

// Font 1 measured at 0.7 of its size in frame units, as the message line is laid out.
float MessageWidth(cWnd* window, const char* text)
{
    cFont* font = window->GetFont(1);
    // Without the font the width counts as 0: a message then starts at the middle of the box and
    // PrjWrapMessage never breaks a line.
    if (!font)
        return 0.0f;
    // The scale stays on the font object after the call, so code that measures at another size
    // must set its own scale first.
    font->m_fScaleX = 0.7f;
    font->m_fScaleY = 0.7f;
    return font->GetTextWidth(text ? text : "");
}
} // namespace

void PrjCentreDialog(cDialog* dialog, float width, float height)
{
    GUARD("PrjCentreDialog");
    float px = 0.0f, py = 0.0f;
    if (cWnd* parent = dialog->m_parent)
    {
        parent->GetGlobalPos(&px, &py);
        px /= g_uiScaleX;
        py /= g_uiScaleY;
    }
    // The parent's position is subtracted because SetWnd takes a place relative to the parent. A
    // 479 by 190 box centres at (80, 145); with the parent at (100, 50) in frame units it is set
    // to (-20, 95).
    const float x = float(int(640.0f - width) / 2) - px;
    const float y = float(int(480.0f - height) / 2) - py;
    dialog->SetWnd(x, y, width, height, -1);
    UNGUARD;
}

void PrjOpenBox(cDialog* dialog, int escapeCode, int enterCode)
{
    GUARD("PrjOpenBox");
    dialog->SetImage(0, dialog->GetTex(18), 1);
    dialog->SetDlgParent(dialog->m_parent);
    dialog->m_modal = 1;
    dialog->m_stayOnTop = 1;
    dialog->SetCommand(escapeCode, UI_EVENT_COMMAND, dialog);
    if (enterCode != UI_CMD_NONE)
        dialog->SetCommandEnter(enterCode, UI_EVENT_COMMAND, dialog);
    dialog->SetWndColor(dialog->GetColor(2, -1));
    // Comes last, so the dialog is registered with its flags and key commands already in place.
    dialog->ExecuteDlg(dialog);
    UNGUARD;
}

cToolTip* PrjAddToolTip(cDialog* dialog, float size)
{
    GUARD("PrjAddToolTip");
    cToolTip* tip = SNEW cToolTip(dialog);
    tip->SetWnd(0, 0, 0, 24, -1);
    tip->SetImage(0, dialog->GetTex(24), 1);
    tip->SetToolTip(1, size);
    tip->SetWndColor(kCaptionLight, 0xFF343C0D);
    // The dialog holds one tool tip pointer; a second call would replace the first tip there.
    dialog->m_toolTipWnd = tip;
    return tip;
    UNGUARD;
}

void PrjAddStripes(cDialog* dialog, float width, float height)
{
    GUARD("PrjAddStripes");
    // The stripes run behind the button row. In a box 190 high they lie at y 132 and 147, while
    // buttons placed at height - 67 span 123 to 165.
    for (float y : {height - 58.0f, height - 43.0f})
    {
        cImage* stripe = SNEW cImage(dialog);
        stripe->SetWnd(20, y, width - 40, 8, -1);
        stripe->SetImage(0, dialog->GetTex(4), 0);
        stripe->SetWndColor(0xFFFFFFFF);
        stripe->SetDlgParent(dialog);
        dialog->AddChild(stripe);
    }
    UNGUARD;
}

cButton* PrjAddButton(cDialog* dialog, float x, float y, float width, float height,
                      const char* toolTip, const char* caption, int command)
{
    GUARD("PrjAddButton");
    cButton* button = SNEW cButton(dialog);
    // The command doubles as the window id, so two buttons with the same command in one dialog
    // cannot be told apart by id.
    button->SetWnd(x, y, width, height, command);
    button->SetStandard(toolTip, 0);
    button->SetButton(caption, 0, 0.8f, 1, kCaptionLight, kCaptionDark, kCaptionDark,
                      kCaptionLight);
    button->cWnd::SetCommand(command, UI_EVENT_COMMAND, dialog);
    const uint32_t c = dialog->GetColor(1, -1);
    button->SetWndColor(c, c, c, c);
    return button;
    UNGUARD;
}

cStaticText* PrjAddMessage(cDialog* dialog, float width, float y, const char* text)
{
    GUARD("PrjAddMessage");
    cStaticText* message = SNEW cStaticText(dialog);
    message->SetText(1, 0.7f, 0);
    message->SetWndColor(kMessageColour, uint32_t(-1));
    // A text 279 wide in a box of 479 starts at x 100. A text wider than the box gives a negative
    // x.
    const float x = (width - MessageWidth(dialog, text)) / 2.0f;
    message->Text(x, y, text ? text : "");
    message->SetStandard();
    return message;
    UNGUARD;
}

void PrjFocusButtons(cDialog* dialog, cButton* const* buttons, int count)
{
    for (int i = 0; i < count; ++i)
        buttons[i]->SetTabOrder(i);
    dialog->m_tabCount = count;
    // With a count of 0 the focus is cleared and the array is not read.
    dialog->m_focus = count > 0 ? buttons[0] : nullptr;
    if (count > 0)
        buttons[0]->SetState(1);
}

void cPrjMessageBox::CreateDlg(float width, float height, const char* text)
{
    GUARD("cPrjMessageBox::CreateDlg");
    PrjCentreDialog(this, width, height);
    // Escape counts as OK. Enter gets no command of its own here; the OK button holds the focus.
    PrjOpenBox(this, UI_CMD_YES, UI_CMD_NONE);
    PrjAddToolTip(this, 0.5f);
    PrjAddStripes(this, width, height);
    cButton* ok = PrjAddButton(this, (width - kButtonWidth) / 2.0f, height - 67.0f, kButtonWidth,
                               kButtonHeight, "Ok", "Ok", UI_CMD_YES);
    PrjAddMessage(this, width, 50.0f, text);
    PrjFocusButtons(this, &ok, 1);
    UNGUARD;
}

std::vector<std::string> PrjWrapMessage(cWnd* window, const char* text, float width)
{
    GUARD("PrjWrapMessage");
    std::vector<std::string> lines;
    std::string line;
    const std::string all = text ? text : "";
    size_t at = 0;
    // The test is <= so that an empty text still runs once and yields one empty line;
    // CreateDlgWrapped needs that for lines[0] and size() - 1. For "ab cd" the words start at 0
    // and 3, then at becomes 6 and the loop ends.
    while (at <= all.size())
    {
        size_t end = all.find(' ', at);
        if (end == std::string::npos)
            end = all.size();
        const std::string word = all.substr(at, end - at);
        const std::string longer = line.empty() ? word : line + " " + word;
        // A line is broken only when it already holds something, so a word that is too wide gets
        // its own line instead of pushing an empty one.
        if (!line.empty() && MessageWidth(window, longer.c_str()) > width)
        {
            lines.push_back(line);
            line = word;
        }
        else
            line = longer;
        at = end + 1;
    }
    lines.push_back(line);
    return lines;
    UNGUARD;
}

void cPrjMessageBox::CreateDlgWrapped(float width, float height, const char* text)
{
    GUARD("cPrjMessageBox::CreateDlgWrapped");
    // The 40 taken off matches the stripes, which keep 20 clear on either side.
    const std::vector<std::string> lines = PrjWrapMessage(this, text, width - 40.0f);
    cFont* font = GetFont(1);
    const float lineHeight = font ? 0.7f * font->m_fCellHeight : 0.0f;
    // With a cell height of 20 a line takes 14, so three lines make a 190 box 218 high and lie at
    // y 50, 64 and 78.
    const float taller = lineHeight * float(lines.size() - 1);
    CreateDlg(width, height + taller, lines[0].c_str());
    for (size_t i = 1; i < lines.size(); ++i)
        PrjAddMessage(this, width, 50.0f + lineHeight * float(i), lines[i].c_str());
    UNGUARD;
}

void cPrjConfirmation::CreateDlg(float width, float height, const char* question)
{
    GUARD("cPrjConfirmation::CreateDlg");
    PrjCentreDialog(this, width, height);
    PrjOpenBox(this, UI_CMD_NO, UI_CMD_YES);
    PrjAddToolTip(this, 0.7f);
    PrjAddStripes(this, width, height);
    // 323 is the width of the button pair: No starts 189 after Yes and is 134 wide. In a box of
    // 479, Yes stands at 78 and No at 267.
    const float left = (width - 323.0f) / 2.0f;
    cButton* buttons[2] = {
        PrjAddButton(this, left, height - 67.0f, kButtonWidth, kButtonHeight, "Do action", "Yes",
                     UI_CMD_YES),
        PrjAddButton(this, left + 189.0f, height - 67.0f, kButtonWidth, kButtonHeight,
                     "Cancel action", "No", UI_CMD_NO),
    };
    PrjAddMessage(this, width, 50.0f, question);
    PrjFocusButtons(this, buttons, 2);
    UNGUARD;
}

void cPrjConfirmation2::CreateDlg(float width, float height, const char* question,
                                  const char* secondLine)
{
    GUARD("cPrjConfirmation2::CreateDlg");
    cPrjConfirmation::CreateDlg(width, height, question);
    cFont* font = GetFont(1);
    const float lineHeight = font ? 0.7f * font->m_fCellHeight : 0.0f;
    // The second line sits 10 lower than plain line spacing would put it. The box does not grow
    // for it, so the caller's height must leave room.
    PrjAddMessage(this, width, 60.0f + lineHeight, secondLine);
    UNGUARD;
}
