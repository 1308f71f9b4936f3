/*
 * Builds two small button dialogs and turns their commands into requests to the cGameMenu that
 * HostOf finds. Both handlers let the base class see the event first, then go on only for a
 * command with a known code that names this dialog or no target. The outcome travels through the
 * host's fields, its CloseGameMenu or a posted close; without a host the command is cleared and
 * nothing else happens.
 */
#include "menu/PrjSelectTeam.h"

#include "foundation/debug/Guard.h"
#include "game/server/QVServer.h"
#include "menu/GameMenu.h"
#include "menu/PrjMessageBox.h"
#include "menu/Restrictions.h"
#include "render/Font.h"
#include "ui/Button.h"

#include <cstdio>

namespace
{
constexpr int kVerticalStripe = 8;
} // namespace

void cPrjSelectTeam::CreateDlg(int teamGame)
{
    GUARD("cPrjSelectTeam::CreateDlg");
    m_teamGame = teamGame;
    SetWnd(175, 115, 290, 250, -1);
    SetImage(0, GetTex(18), 1);
    m_modal = 0;
    m_stayOnTop = 1;
    SetCommand(SELECT_TEAM_CMD_ESCAPE, UI_EVENT_COMMAND, this);
    SetWndColor(GetColor(2, -1));
    ExecuteDlg(this);
    PrjAddToolTip(this, 0.5f);
    if (cFont* font = GetFont(1))
        font->m_fScaleX = font->m_fScaleY = 0.9f;
    PrjAddImage(this, 58, 20, 8, 210, kVerticalStripe);
    PrjAddImage(this, 226, 20, 8, 210, kVerticalStripe);

    // The team number only picks the name to show. SELECT_TEAM_CMD_FIRST stands for team 0 or 3
    // depending on m_teamGame, so HandleEvent has to make the same distinction.
    struct
    {
        int team;
        const char* format;
        int command;
    } rows[3];
    int n = 0;
    if (m_teamGame)
    {
        rows[n++] = {0, "Join %s team", SELECT_TEAM_CMD_FIRST};
        rows[n++] = {1, "Join %s team", SELECT_TEAM_CMD_TANGO};
    }
    else
        rows[n++] = {3, "Join %s", SELECT_TEAM_CMD_FIRST};
    rows[n++] = {2, "Join %s team", SELECT_TEAM_CMD_OBSERVERS};
    // Centres the buttons, 42 high and 62 apart, in the height of 250. Three start at 42, 104 and
    // 166 and end at 208, leaving 42 below; two start at 73 and 135 and end at 177, leaving 73.
    float y = m_teamGame ? 42.0f : 73.0f;
    for (int i = 0; i < n; ++i, y += 62.0f)
    {
        const char* name = cQVServer::GetTeamName(rows[i].team);
        char tip[128];
        snprintf(tip, sizeof tip, rows[i].format, name);
        cButton* b = PrjAddButton(this, 48, y, 194, 42, tip, name, rows[i].command);
        b->SetTabOrder(i);
    }
    m_tabCount = n;
    m_focus = nullptr;
    UNGUARD;
}

void cPrjSelectTeam::HandleEvent(tEvent* e)
{
    GUARD("cPrjSelectTeam::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    if (e->command.target && e->command.target != this)
        return;
    cGameMenu* host = cGameMenu::HostOf(this);
    // Stays -1 for Escape, which skips the assignment to the host but still posts the close.
    int team = -1;
    switch (e->command.code)
    {
    case SELECT_TEAM_CMD_ESCAPE:
        break;
    case SELECT_TEAM_CMD_FIRST:
        team = m_teamGame ? 0 : 3;
        break;
    case SELECT_TEAM_CMD_TANGO:
        team = 1;
        break;
    case SELECT_TEAM_CMD_OBSERVERS:
        team = 2;
        break;
    default:
        return;
    }
    if (host)
    {
        if (team >= 0)
            host->m_team = team;
        PostCommand(UI_EVENT_COMMAND, GAME_MENU_CMD_CLOSE, host);
    }
    ClearEvent(e);
    UNGUARD;
}

void cPrjRestartMap::CreateDlg()
{
    GUARD("cPrjRestartMap::CreateDlg");
    constexpr float kWidth = 479.0f, kHeight = 165.0f;
    PrjCentreDialog(this, kWidth, kHeight);
    PrjOpenBox(this, RESTART_MAP_CMD_ESCAPE, RESTART_MAP_CMD_YES);
    PrjAddToolTip(this, 0.5f);
    PrjAddStripes(this, kWidth, kHeight);
    // The buttons sit symmetrically in the width of 479: the second ends at 267 + 134 = 401, which
    // leaves 78 on the right as on the left. Their y is 165 - 67 = 98.
    cButton* yes = PrjAddButton(this, 78, kHeight - 67.0f, 134, 42, "Restart this map", "Yes",
                                RESTART_MAP_CMD_YES);
    cButton* no = PrjAddButton(this, 267, kHeight - 67.0f, 134, 42, "Back in Host game menu", "No",
                               RESTART_MAP_CMD_NO);
    PrjAddMessage(this, kWidth, 50.0f, "Restart map?");
    yes->SetTabOrder(0);
    no->SetTabOrder(1);
    m_tabCount = 2;
    m_focus = nullptr;
    UNGUARD;
}

void cPrjRestartMap::HandleEvent(tEvent* e)
{
    GUARD("cPrjRestartMap::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    if (e->command.target && e->command.target != this)
        return;
    cGameMenu* host = cGameMenu::HostOf(this);
    switch (e->command.code)
    {
    case RESTART_MAP_CMD_YES:
        if (host)
        {
            host->CloseGameMenu();
            host->m_restartMap = 1;
        }
        break;
    case RESTART_MAP_CMD_ESCAPE:
        if (host)
            host->CloseGameMenu();
        break;
    case RESTART_MAP_CMD_NO:
        if (host)
        {
            // Unlike Yes and Escape, No does not call CloseGameMenu; it only raises two flags on
            // the host.
            host->m_toMultiplayer = 1;
            host->m_closeRequested = 1;
        }
        break;
    default:
        return;
    }
    ClearEvent(e);
    UNGUARD;
}
