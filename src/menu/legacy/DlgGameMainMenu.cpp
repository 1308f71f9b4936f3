/*
 * Puts up the boxes shown over a running game and turns their button codes into calls or request
 * flags on the in-game host. Each handler lets cDialog see the event first, looks up the host from
 * the box, acts on the codes it knows and clears the event; other commands are left uncleared. The
 * main menu puts a confirmation in front of its three leaving actions and remembers which one was
 * asked. The two end-of-game questions share one builder and differ in texts, codes and the Enter
 * command.
 */
#include "menu/legacy/DlgGameMainMenu.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/GameMenu.h"
#include "menu/legacy/DlgHelp.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/LegacyOpeners.h"
#include "menu/legacy/MessageBox.h"
#include "ui/Button.h"

cDlgGameMainMenu::cDlgGameMainMenu(cWnd* parent)
    : cDialog(parent), m_nAction(-1), m_bSinglePlayer(0)
{
}

void cDlgGameMainMenu::CreateDlg(int singlePlayer)
{
    GUARD("cDlgGameMainMenu::CreateDlg");
    m_bSinglePlayer = singlePlayer;
    SetWnd(140, 39, 360, 402, kId);
    SetImage(0, GetTex(18), 1);
    m_modal = 0;
    m_stayOnTop = 1;
    SetCommand(622, UI_EVENT_COMMAND, this);
    SetWndColor(GetColor(2, -1));
    ExecuteDlg(this);
    LegacyToolTip(this);
    const bool flag = singlePlayer != 0;
    // The stripes reach 6 units above the first button and 6 below the last. Seven rows from y 40
    // in steps of 47 end at 40 + 6 * 47 + 32 = 354, and the stripes at 34 + 326 = 360; six rows
    // from 65 end at 332, the stripes at 338. A new row means new numbers here and a new starting
    // y.
    if (flag)
        AddStripes(this, 91, 34, 178, 326);
    else
        AddStripes(this, 91, 59, 178, 279);
    struct tRow
    {
        const char* caption;
        const char* toolTip;
        int code;
        bool singlePlayerOnly;
    };
    static const tRow kRows[7] = {
        {"Return to game", "Return to game", 622, false},
        {"Options", "Options", 126, false},
        {"Abort Mission", "Abort mission", 623, false},
        {"Main menu", "Main menu", 624, false},
        {"Replay", "Replay this mission", 702, true},
        {"Help", "Mission objectives", 644, false},
        {"Exit game", "Exit game", 145, false},
    };
    float y = flag ? 40.0f : 65.0f;
    int tab = 0;
    cButton* first = nullptr;
    for (const tRow& row : kRows)
    {
        if (row.singlePlayerOnly && !flag)
            continue;
        cButton* b = LegacyButton(this, 75, y, 210, 32, row.caption, row.toolTip, row.code);
        // Counts only the rows shown, so the tab order has no gap: "Help" gets 5 in single player
        // and 4 in multiplayer, where "Replay" is left out.
        b->SetTabOrder(tab++);
        if (!first)
            first = b;
        y += 47.0f;
    }
    m_tabCount = tab;
    m_focus = first;
    m_selected = first;
    // Relies on at least one row being shown in both modes, which the rows not marked
    // singlePlayerOnly ensure.
    first->SetState(1);
    UNGUARD;
}

void cDlgGameMainMenu::HandleEvent(tEvent* e)
{
    GUARD("cDlgGameMainMenu::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    // Every use of the host is guarded; without one a known command is still cleared but changes
    // nothing in the game.
    cGameMenu* host = cGameMenu::HostOf(this);
    switch (e->command.code)
    {
    case 622:
        if (host)
            host->CloseGameMenu();
        break;
    case 126:
        OpenLegacyOptions(this, 1);
        break;
    case 644:
    {
        cDlgHelp* help = SNEW cDlgHelp(this);
        help->CreateDlg(m_bSinglePlayer);
        break;
    }
    case 623:
    case 624:
    case 145:
    {
        static const struct
        {
            int code;
            float width;
            const char* question;
        } kQuestions[3] = {
            {623, 377, "Are you sure you want to abort mission?"},
            {624, 400, "Are you sure you want to go to the Main Menu?"},
            {145, 377, "Are you sure you want to exit?"},
        };
        for (const auto& q : kQuestions)
            if (q.code == e->command.code)
            {
                // The yes answer carries no hint of its question, so the code is kept here until
                // it arrives. After a "no" it simply stays until the next question overwrites it.
                m_nAction = q.code;
                cDlgConfirmation* box = SNEW cDlgConfirmation(this);
                box->CreateDlg(q.width, 187, q.question);
            }
        break;
    }
    case 702:
        if (host)
        {
            host->m_restartLevel = 1;
            host->CloseGameMenu();
        }
        break;
    case UI_CMD_ANSWERED_YES:
        if (host)
        {
            if (m_nAction == 623)
                host->CloseGameMenuAbortMission();
            else if (m_nAction == 624)
                host->CloseGameMenuMainMenu();
            else if (m_nAction == 145)
                host->CloseGameMenuExit();
        }
        // Forgets the question, so a further yes without a new question matches none of the three
        // actions.
        m_nAction = -1;
        break;
    default:
        return;
    }
    ClearEvent(e);
    UNGUARD;
}

namespace
{
// The two end-of-game questions: 300 x 165 at (170, 157) of the frame, on top and modal.
void BuildGameOverBox(cDialog* box, const char* question, const char* yesTip, int yes,
                      const char* noTip, int no, int enter)
{
    float x, y;
    // The position depends on the box's parent, so the parent must be set before this builder
    // runs; both callers pass it to their constructor.
    LegacyFixedPos(box->m_parent, 170, 157, &x, &y);
    box->SetWnd(x, y, 300, 165, -1);
    LegacyBoxLook(box);
    // Escape sends 641 in both boxes. For "Restart map?" that is a third way out which closes the
    // menu without either button's request; for "Wait for server?" it is the same as "Yes".
    box->SetCommand(641, UI_EVENT_COMMAND, box);
    box->SetCommandEnter(enter, UI_EVENT_COMMAND, box);
    box->ExecuteDlg(box);
    LegacyToolTip(box);
    box->AddStripes(box, 67.5f, 101, 165, 40);
    cButton* b = LegacyButton(box, 51.5f, 105, 96, 32, "Yes", yesTip, yes);
    cButton* n = LegacyButton(box, 152.5f, 105, 96, 32, "No", noTip, no);
    LegacyCentredText(box, 300, 50, question);
    b->SetTabOrder(0);
    n->SetTabOrder(1);
    box->m_tabCount = 2;
    box->m_focus = b;
    box->m_selected = b;
    b->SetState(1);
}
} // namespace

cDlgRestartMap::cDlgRestartMap(cWnd* parent) : cDialog(parent) {}

void cDlgRestartMap::CreateDlg()
{
    GUARD("cDlgRestartMap::CreateDlg");
    BuildGameOverBox(this, "Restart map?", "Restart this map", 640, "Back in Host game menu", 639,
                     640);
    UNGUARD;
}

void cDlgRestartMap::HandleEvent(tEvent* e)
{
    GUARD("cDlgRestartMap::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    cGameMenu* host = cGameMenu::HostOf(this);
    switch (e->command.code)
    {
    case 640:
        if (host)
        {
            host->CloseGameMenu();
            // Written after CloseGameMenu returns, so that call must leave the host alive.
            host->m_restartMap = 1;
        }
        break;
    case 641:
        if (host)
            host->CloseGameMenu();
        break;
    case 639:
        if (host)
        {
            // Going back to the multiplayer menus does not use CloseGameMenu: the two flags alone
            // carry the request.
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

cDlgWaitServer::cDlgWaitServer(cWnd* parent) : cDialog(parent) {}

void cDlgWaitServer::CreateDlg()
{
    GUARD("cDlgWaitServer::CreateDlg");
    // Enter and "Yes" both give 641, so only the "No" button leads to 642 and away from the game.
    BuildGameOverBox(this, "Wait for server?", "Wait for server", 641, "Back in Join game menu",
                     642, 641);
    UNGUARD;
}

void cDlgWaitServer::HandleEvent(tEvent* e)
{
    GUARD("cDlgWaitServer::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    cGameMenu* host = cGameMenu::HostOf(this);
    switch (e->command.code)
    {
    case 641:
        if (host)
            host->CloseGameMenu();
        break;
    case 642:
        if (host)
        {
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
