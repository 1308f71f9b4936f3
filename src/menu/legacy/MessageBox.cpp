/*
 * Builds a one-button box and two question boxes in the same order: frame and registration, then
 * stripes, buttons and centred text, with the keyboard focus set on the first button. The buttons
 * only carry command codes, so the answers travel through the base dialog. The two-line question
 * reuses the plain one and adds text.
 */
#include "menu/legacy/MessageBox.h"

#include "foundation/debug/Guard.h"
#include "menu/legacy/Legacy.h"
#include "render/Font.h"
#include "ui/Button.h"

namespace
{
// The frame and the registration every box of this file shares; the box is topmost after it.
void OpenBox(cDialog* box, float width, float height)
{
    float x, y;
    LegacyCentredPos(box->m_parent, width, height, &x, &y);
    box->SetWnd(x, y, width, height, -1);
    LegacyBoxLook(box);
}

// The count has to match the tab orders the caller gave out from 0: one for Ok, two for Yes and
// No.
void FocusFirst(cDialog* box, cButton* first, int tabs)
{
    box->m_tabCount = tabs;
    box->m_focus = first;
    box->m_selected = first;
    first->SetState(1);
}
} // namespace

// --- cMessageBox ---

cMessageBox::cMessageBox(cWnd* parent) : cDialog(parent) {}

void cMessageBox::CreateDlg(float width, float height, const char* text)
{
    GUARD("cMessageBox::CreateDlg");
    OpenBox(this, width, height);
    SetCommand(UI_CMD_YES, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    LegacyToolTip(this);
    // The layout follows the box's real size, which the scale may have rounded.
    const float w = g_uiScaleX != 0.0f ? m_width / g_uiScaleX : width;
    const float h = g_uiScaleY != 0.0f ? m_height / g_uiScaleY : height;
    // With w 302 and h 150 the button lands at 100, 86. The 70 wide stripes leave 16 free at
    // either end of it.
    const float bx = (w - 102.0f) * 0.5f, by = h - 64.0f;
    AddStripes(this, bx + 16.0f, by - 4.0f, 70.0f, 6.0f);
    AddStripes(this, bx + 16.0f, by + 30.0f, 70.0f, 6.0f);
    cButton* ok = LegacyButton(this, bx, by, 102.0f, 32.0f, "Ok", "", UI_CMD_YES);
    ok->SetTabOrder(0);
    LegacyCentredText(this, width, 50.0f, text);
    FocusFirst(this, ok, 1);
    UNGUARD;
}

// --- cDlgConfirmation ---

cDlgConfirmation::cDlgConfirmation(cWnd* parent) : cDialog(parent) {}

void cDlgConfirmation::CreateDlg(float width, float height, const char* question)
{
    GUARD("cDlgConfirmation::CreateDlg");
    OpenBox(this, width, height);
    SetCommand(UI_CMD_NO, UI_EVENT_COMMAND, this);
    SetCommandEnter(UI_CMD_YES, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    LegacyToolTip(this);
    // Two 96 wide buttons and a gap of 5 are centred as one row: width 397 gives c 100, Yes spans
    // 100 to 196 and No starts at 201.
    const float c = (width - 192.0f - 5.0f) * 0.5f;
    AddStripes(this, c + 16.0f, 105.0f, 165.0f, 40.0f);
    cButton* yes = LegacyButton(this, c, 109.0f, 96.0f, 32.0f, "Yes", "Do action", UI_CMD_YES);
    yes->SetTabOrder(0);
    cButton* no =
        LegacyButton(this, c + 101.0f, 109.0f, 96.0f, 32.0f, "No", "Cancel action", UI_CMD_NO);
    no->SetTabOrder(1);
    LegacyCentredText(this, width, 50.0f, question);
    FocusFirst(this, yes, 2);
    UNGUARD;
}

// --- cDlgConfirmation2 ---

cDlgConfirmation2::cDlgConfirmation2(cWnd* parent) : cDlgConfirmation(parent) {}

void cDlgConfirmation2::CreateDlg(float width, float height, const char* question,
                                  const char* detail)
{
    GUARD("cDlgConfirmation2::CreateDlg");
    cDlgConfirmation::CreateDlg(width, height, question);
    cFont* font = GetFont(0);
    // A cell height of 20 puts the detail at 70; without a font it stays at 60.
    const float below = font ? 0.5f * font->m_fCellHeight : 0.0f;
    LegacyCentredText(this, width, 60.0f + below, detail);
    UNGUARD;
}
