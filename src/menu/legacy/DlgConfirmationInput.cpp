/*
 * Asks for a career name and difficulty, then creates the career in the current profile. CreateDlg
 * builds the name line and the three difficulty buttons for the given mode. On command 152
 * HandleEvent reads the name, posts the close, creates or branches the career, and sets its
 * difficulty. A branch also needs SetSelectedItems to have been called before "Ok".
 */
#include "menu/legacy/DlgConfirmationInput.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgProfile.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/MessageBox.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/Group.h"
#include "ui/InputLine.h"

#include <string>

cDlgConfirmationInput::cDlgConfirmationInput(cWnd* parent)
    : cDialog(parent), m_nMode(-1), m_nSourceGame(-1), m_nLastLevel(-1)
{
}

// The values are stored unchecked; while either is -1, "Ok" in mode 1 closes the window without
// making a career.
void cDlgConfirmationInput::SetSelectedItems(int sourceGame, int lastLevel)
{
    m_nSourceGame = sourceGame;
    m_nLastLevel = lastLevel;
}

void cDlgConfirmationInput::CreateDlg(int mode)
{
    GUARD("cDlgConfirmationInput::CreateDlg");
    m_nMode = mode;
    float x, y;
    // 136 and 104 centre the 368 by 272 box on a 640 by 480 page: (640 - 368) / 2 and (480 - 272)
    // / 2.
    LegacyFixedPos(m_parent, 136, 104, &x, &y);
    SetWnd(x, y, 368, 272, -1);
    LegacyBoxLook(this);
    m_stayOnTop = 0;
    SetCommand(UI_CMD_NO, UI_EVENT_COMMAND, this);
    SetCommandEnter(152, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    LegacyToolTip(this);
    AddStripes(this, 142, 208, 178, 40);
    cButton* ok = LegacyButton(this, 126, 212, 102, 32, "Ok", "Do action", 152);
    cButton* cancel = LegacyButton(this, 234, 212, 102, 32, "Cancel", "Cancel action", UI_CMD_NO);
    if (mode == 0)
        LegacyText(this, 1, 0.9f, 12, 12, "New Game");
    else if (mode == 1)
        LegacyText(this, 1, 0.9f, 12, 12, "Branch Game");

    cInputLine* line = SNEW cInputLine(this);
    line->SetWnd(86, 59, 250, 27, -1);
    line->SetInputLine(1, 0.8f, 30, 8.0f, 0xFFFAFAFA);
    line->SetStandard("", "");
    const uint32_t c1 = GetColor(1, -1), c2 = GetColor(2, -1), c3 = GetColor(3, -1);
    line->SetWndColor(c1, c2);
    line->SetActive();
    cFont* font = GetFont(1);
    // Centres the label on the 27-high input line. A cell height of 20 gives h = 16 and y = 59 +
    // 5.5 = 64.5; without a font h is 0.
    const int h = font ? int(font->m_fCellHeight * 0.8f) : 0;
    LegacyText(this, 1, 0.8f, 25, 59.0f + float(27 - h) / 2.0f, "Name");

    cGroup* group = SNEW cGroup(this);
    group->SetWnd(88, 110, 250, 36, kGroupId);
    group->SetStandard();
    static const char* const kLevels[3] = {"Easy", "Normal", "Hard"};
    cRadioButton* members[3];
    // The order matters: a button's index in the group becomes its difficulty bit when "Ok" is
    // handled.
    for (int i = 0; i < 3; ++i)
    {
        cRadioButton* b = SNEW cRadioButton(group);
        b->SetWnd(85.0f * float(i), 0, 80, 36, kEasyId + i);
        b->SetStandard(kLevels[i]);
        b->SetButton(kLevels[i], 1, 0.8f, 1, c3, 0xFFFAFAFA, c2, 0xFFFAFAFA);
        b->SetDlgParent(this);
        b->SetSound(2, GetSound(1));
        b->SetWndColor(c2, c1, c2, c2);
        members[i] = b;
    }
    // A new career starts at 2, "Normal". A branch shows the current career's difficulty, or no
    // choice when there is no current career.
    int difficulty = 2;
    if (mode != 0)
    {
        cProfileGame* game = g_profile ? g_profile->GetCurrentGame() : nullptr;
        difficulty = game ? game->difficulty : 0;
    }
    // Difficulty is stored as a single bit: 1, 2 and 4 select buttons 0, 1 and 2. Other values
    // select none.
    const int preset = difficulty == 1 ? 0 : difficulty == 2 ? 1 : difficulty == 4 ? 2 : -1;
    if (preset >= 0)
    {
        group->SetActive(members[preset]);
        members[preset]->SetCheck(1);
    }
    line->SetTabOrder(0);
    group->SetTabOrder(1);
    ok->SetTabOrder(2);
    cancel->SetTabOrder(3);
    m_tabCount = 4;
    m_focus = line;
    m_selected = line;
    line->SetState(1);
    UNGUARD;
}

void cDlgConfirmationInput::HandleEvent(tEvent* e)
{
    GUARD("cDlgConfirmationInput::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND || e->command.code != 152)
        return;
    ClearEvent(e);
    std::string name;
    for (cWnd* c = m_firstChild; c; c = c->m_nextSibling)
        if (c->m_type == WND_INPUTLINE)
            name = static_cast<cInputLine*>(c)->GetText();
    // The name is checked before the close is posted, so after this message the window is still
    // there for another try.
    if (!LegacyNameGiven(name.c_str()))
    {
        cMessageBox* box = SNEW cMessageBox(m_parent);
        box->CreateDlg(377, 187, "Write a name first");
        return;
    }
    PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
    if (!g_profile)
        return;
    // The game count tells whether a career was really made; the create calls' results are not
    // looked at.
    const int before = g_profile->gameCount;
    if (m_nMode == 0)
        g_profile->CreateNewGame(name.c_str());
    else if (m_nMode == 1 && m_nSourceGame != -1 && m_nLastLevel != -1)
        g_profile->CreateNewGameFrom(name.c_str(), m_nSourceGame, m_nLastLevel);
    // Without a new career the current one keeps its difficulty, and the parent has nothing
    // to refresh.
    if (g_profile->gameCount == before)
        return;
    cGroup* group = static_cast<cGroup*>(FindChildrenWithId(kGroupId));
    // -1 when the group is missing or no button is active.
    const int active = group && group->GetActive() ? group->IndexOf(group->GetActive()) : -1;
    cProfileGame* game = g_profile->GetCurrentGame();
    // No level chosen keeps what the new career was given (the source's, or the default).
    if (game && active >= 0)
        game->difficulty = 1 << active;
    // Sent last, so the career and its difficulty are in place before the parent is told.
    PostCommand(UI_EVENT_COMMAND, 553, m_parent);
    UNGUARD;
}
