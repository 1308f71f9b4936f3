/*
 * Builds the front-end page of buttons and turns their commands into opened boxes, replacement
 * pages or commands to the root window. Single Player, Multiplayer and Exit Game take two steps:
 * the button stores a number in m_nAction, and UI_CMD_ANSWERED_YES, posted by the page itself or
 * sent by the exit question, carries it out. Where another page takes over, this one's close is
 * queued first and the new page is opened under m_parent.
 */
#include "menu/legacy/DlgMainMenu.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/LegacyOpeners.h"
#include "menu/legacy/MessageBox.h"
#include "ui/Button.h"

cDlgMainMenu::cDlgMainMenu(cWnd* parent) : cDialog(parent), m_nAction(0) {}

void cDlgMainMenu::CreateDlg()
{
    GUARD("cDlgMainMenu::CreateDlg");
    SetWnd(0, 0, 640, 480, kId);
    SetColor(0);
    // The dialog's own command is the same code as Exit Game, so Escape leads to the same
    // question.
    SetCommand(145, UI_EVENT_COMMAND, this);
    m_modal = 0;
    m_stayOnTop = 0;
    ExecuteDlg(this);
    LegacyToolTip(this);
    AddStripes(this, 378, 0, 240, 480);
    LegacyLine(this, 618, 0, 480);
    LegacyLine(this, 378, 0, 480);
    struct tEntry
    {
        const char* caption;
        const char* toolTip;
        int code;
    };
    static const tEntry kColumn[7] = {
        {"Profile", "Profile menu", 107},           {"Single Player", "Single player menu", 103},
        {"Multiplayer", "Multiplayer menu", 104},   {"Options", "Options menu", 126},
        {"Library", "Library with records", 568},   {"Credits", "Credits menu", 105},
        {"Exit Game", "Exit Game to Windows", 145},
    };
    for (int i = 0; i < 7; ++i)
    {
        cButton* b = LegacyButton(this, 338, 72.0f + 48.0f * float(i), 264, 32, kColumn[i].caption,
                                  kColumn[i].toolTip, kColumn[i].code);
        // Menu Off has tab order 0, so the column takes 1 to 7, which makes the m_tabCount of 8
        // below. A new row must change both the loop bound and that count.
        b->SetTabOrder(i + 1);
    }
    AddStripes(this, 23, 438, 158, 6);
    AddStripes(this, 23, 472, 158, 6);
    cButton* off = LegacyButton(this, 7, 442, 190, 32, "Menu Off", "Hide Menu", 102);
    off->SetTabOrder(0);
    m_tabCount = 8;
    m_focus = off;
    m_selected = off;
    off->SetState(1);
    UNGUARD;
}

void cDlgMainMenu::HandleEvent(tEvent* e)
{
    GUARD("cDlgMainMenu::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    // Fetched before the switch, since the later commands go to the root window and not to this
    // page.
    cWnd* host = LegacyRootWindow(this);
    switch (e->command.code)
    {
    case 107:
        OpenLegacyProfile(this);
        break;
    case 103:
    case 104:
        m_nAction = e->command.code == 103 ? 1 : 2;
        PostCommand(UI_EVENT_COMMAND, UI_CMD_ANSWERED_YES, this);
        break;
    case 126:
        OpenLegacyOptions(this, 0);
        break;
    case 568:
        OpenLegacyDemoLibrary(this);
        break;
    case 105:
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        OpenLegacyCredits(m_parent, "Script\\Others\\Credits.txt", 0);
        break;
    case 102:
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        OpenLegacyHiddenMenu(m_parent);
        break;
    case 145:
    {
        // Set before the question opens, so that its Yes finds the exit action waiting.
        m_nAction = 3;
        cDlgConfirmation* box = SNEW cDlgConfirmation(this);
        box->CreateDlg(377, 187, "Are you sure you want to exit?");
        break;
    }
    case UI_CMD_ANSWERED_YES:
        switch (m_nAction)
        {
        case 1:
            PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
            OpenLegacySinglePlayer(m_parent);
            PostCommand(UI_EVENT_COMMAND, 574, host);
            PostCommand(UI_EVENT_COMMAND, 572, host);
            break;
        case 2:
            PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
            OpenLegacyMultiplayer(m_parent);
            PostCommand(UI_EVENT_COMMAND, 574, host);
            PostCommand(UI_EVENT_COMMAND, 573, host);
            break;
        case 3:
            // A profile that cannot be written does not keep the player in the game.
            SaveLegacyProfile();
            PostCommand(UI_EVENT_COMMAND, 150, host);
            break;
        default:
            break;
        }
        // The action is used up here; another Yes without a new choice then falls into the default
        // case and does nothing.
        m_nAction = 0;
        break;
    default:
        return;
    }
    ClearEvent(e);
    UNGUARD;
}
