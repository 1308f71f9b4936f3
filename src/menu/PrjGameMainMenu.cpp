/*
 * Runs the in-game menu and the smaller one shown over a demo. Both lay out their buttons through
 * BuildColumn and pass their common commands to HandleShared, which closes the host's menu in the
 * way asked for. Leaving the game takes two steps: the button's command is kept in pendingCommand
 * and a confirmation box opens, and the later yes looks there to see what was confirmed. Restart
 * and return act at once, without a question.
 */
#include "menu/PrjGameMainMenu.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/GameMenu.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjOptions.h"
#include "menu/Restrictions.h"
#include "ui/Button.h"

namespace
{
constexpr int kVerticalStripe = 8;

struct tGameMenuButton
{
    const char* caption;
    const char* toolTip;
    int command;
};

// The column: the frame, its tool tip, two stripes of the given height and the buttons, tab
// order top down with nothing focused.
void BuildColumn(cDialog* d, float y, float height, float stripeHeight,
                 const tGameMenuButton* buttons, const float* buttonY, int count)
{
    d->SetWnd(140, y, 360, height, kGameMainMenuDialogId);
    d->SetImage(0, d->GetTex(18), 1);
    d->m_modal = 0;
    d->m_stayOnTop = 1;
    d->SetCommand(GAME_MAIN_MENU_CMD_RETURN, UI_EVENT_COMMAND, d);
    d->SetWndColor(d->GetColor(2, -1));
    d->ExecuteDlg(d);
    PrjAddToolTip(d, 0.5f);
    PrjAddImage(d, 85, 20, 8, stripeHeight, kVerticalStripe);
    PrjAddImage(d, 269, 20, 8, stripeHeight, kVerticalStripe);
    for (int i = 0; i < count; ++i)
    {
        // The array index serves as the tab position too, so buttons must be passed from top to
        // bottom.
        cButton* b = PrjAddButton(d, 75, buttonY[i], 210, 42, buttons[i].toolTip,
                                  buttons[i].caption, buttons[i].command);
        b->SetTabOrder(i);
    }
    d->m_tabCount = count;
    d->m_focus = nullptr;
}

// The commands both menus share: return, the two questions that end the game and their yes.
// Answers whether the command was one of them.
bool HandleShared(cDialog* d, int code, int* pending)
{
    cGameMenu* host = cGameMenu::HostOf(d);
    const char* question = nullptr;
    // The question commands break out to the common tail, which stores the code and opens the box;
    // the other known commands are finished inside the switch.
    switch (code)
    {
    case GAME_MAIN_MENU_CMD_RETURN:
        if (host)
            host->CloseGameMenu();
        return true;
    case GAME_MAIN_MENU_CMD_MAIN_MENU:
        question = "Are you sure you want to go to the Main Menu?";
        break;
    case GAME_MAIN_MENU_CMD_EXIT:
        question = "Are you sure you want to exit?";
        break;
    // The same yes command answers every question, so *pending decides which one it belongs to. It
    // is then set to -1, and a further yes without a new question does nothing.
    case UI_CMD_ANSWERED_YES:
        if (host)
            switch (*pending)
            {
            // Asked by cPrjGameMainMenu itself, but its yes arrives here with the others.
            case GAME_MAIN_MENU_CMD_ABORT:
                host->CloseGameMenuAbortMission();
                break;
            case GAME_MAIN_MENU_CMD_MAIN_MENU:
                host->CloseGameMenuMainMenu();
                break;
            case GAME_MAIN_MENU_CMD_EXIT:
                host->CloseGameMenuExit();
                break;
            default:
                break;
            }
        *pending = -1;
        return true;
    default:
        return false;
    }
    *pending = code;
    cPrjConfirmation* box = SNEW cPrjConfirmation(d);
    box->CreateDlg(479, 190, question);
    return true;
}
} // namespace

// Lays out six buttons, or five when restarting is not allowed. The first column starts at 40 and
// its last button at 40 + 5 * 52 = 300; the shorter one starts at 65 and ends with a button at
// 273, which keeps it roughly centred in the frame's 388 height.
void cPrjGameMainMenu::CreateDlg(int restart)
{
    GUARD("cPrjGameMainMenu::CreateDlg");
    restartAllowed = restart;
    const tGameMenuButton all[] = {
        {"Return to game", "Return to game", GAME_MAIN_MENU_CMD_RETURN},
        {"Restart level", "Restart this mission", GAME_MAIN_MENU_CMD_RESTART},
        {"Abort Mission", "Abort mission", GAME_MAIN_MENU_CMD_ABORT},
        {"Options", "Options", GAME_MAIN_MENU_CMD_OPTIONS},
        {"Main menu", "Main menu", GAME_MAIN_MENU_CMD_MAIN_MENU},
        {"Exit game", "Exit game", GAME_MAIN_MENU_CMD_EXIT},
    };
    tGameMenuButton shown[6];
    float y[6];
    int n = 0;
    float top = restartAllowed ? 40.0f : 65.0f;
    for (const tGameMenuButton& b : all)
    {
        // Skipped before top moves on, so the buttons below close up and leave no gap.
        if (b.command == GAME_MAIN_MENU_CMD_RESTART && !restartAllowed)
            continue;
        shown[n] = b;
        y[n] = top;
        top += 52.0f;
        ++n;
    }
    BuildColumn(this, 46, 388, 348, shown, y, n);
    UNGUARD;
}

void cPrjGameMainMenu::HandleEvent(tEvent* e)
{
    GUARD("cPrjGameMainMenu::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    // Commands addressed to other windows (the host's, a question's) are theirs.
    if (e->command.target && e->command.target != this)
        return;
    const int code = e->command.code;
    switch (code)
    {
    case GAME_MAIN_MENU_CMD_RESTART:
        if (cGameMenu* host = cGameMenu::HostOf(this))
        {
            // The restart flag goes in first, so it is already set while the host closes the menu.
            host->m_restartLevel = 1;
            host->CloseGameMenu();
        }
        break;
    case GAME_MAIN_MENU_CMD_ABORT:
    {
        // Noted before the box opens, since the yes handled in HandleShared depends on it.
        pendingCommand = code;
        cPrjConfirmation* box = SNEW cPrjConfirmation(this);
        box->CreateDlg(479, 190, "Are you sure you want to abort mission?");
        break;
    }
    case GAME_MAIN_MENU_CMD_OPTIONS:
    {
        cPrjOptions* options = SNEW cPrjOptions(this);
        options->CreateDlg(1);
        break;
    }
    default:
        // A command that is unknown here as well returns before ClearEvent and is left uncleared.
        if (!HandleShared(this, code, &pendingCommand))
            return;
        break;
    }
    ClearEvent(e);
    UNGUARD;
}

void cPrjGameMainMenuDemo::CreateDlg()
{
    GUARD("cPrjGameMainMenuDemo::CreateDlg");
    const tGameMenuButton buttons[] = {
        {"Return to demo", "Return to demo", GAME_MAIN_MENU_CMD_RETURN},
        {"Main menu", "Main menu", GAME_MAIN_MENU_CMD_MAIN_MENU},
        {"Exit game", "Exit game", GAME_MAIN_MENU_CMD_EXIT},
    };
    // Steps of 57 for buttons 42 high, leaving 15 units between them; the last one ends at 176.
    const float y[] = {20, 77, 134};
    BuildColumn(this, 115, 250, 210, buttons, y, 3);
    UNGUARD;
}

void cPrjGameMainMenuDemo::HandleEvent(tEvent* e)
{
    GUARD("cPrjGameMainMenuDemo::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    if (e->command.target && e->command.target != this)
        return;
    // A recording has no mission to restart or abort, and its options stay closed.
    if (!HandleShared(this, e->command.code, &pendingCommand))
        return;
    ClearEvent(e);
    UNGUARD;
}
