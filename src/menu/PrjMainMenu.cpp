/*
 * Builds the 640 by 480 main screen and turns its button commands into the next screen. CreateDlg
 * lays the window out from the tables below; HandleEvent then passes an event to cDialog first and
 * acts only on commands meant for this dialog. The profile, options and exit question open as
 * children over the menu, while single player, multiplayer and credits are created on m_parent
 * after a close command is posted to the menu. Single player, multiplayer and exit take two steps:
 * m_pendingAction records the choice and UI_CMD_ANSWERED_YES carries it out.
 */
#include "menu/PrjMainMenu.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/Menu.h"
#include "menu/PrjCredits.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjMultiplayer.h"
#include "menu/PrjOptions.h"
#include "menu/PrjProfile.h"
#include "menu/PrjSinglePlayer.h"
#include "menu/Profile.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/StaticText.h"

namespace
{
struct tMainMenuPicture
{
    float x, y, width, height;
    int tex;
};
// The first four entries tile the frame in 320 by 240 quarters. The fifth overlaps the lower left
// quarter, so it is added after it.
const tMainMenuPicture kPictures[] = {
    {0, 0, 320, 240, 34},     {320, 0, 320, 240, 35}, {0, 240, 320, 240, 36},
    {320, 240, 320, 240, 37}, {49, 310, 157, 72, 33},
};
// Two vertical rails, at x 361 and 543, each broken between y 8 and 67 to leave the title free;
// the lower parts reach the frame's bottom, 67 + 413 = 480.
const tMainMenuPicture kStripes[] = {
    {361, 0, 7, 8, 8}, {361, 67, 7, 413, 8}, {543, 0, 7, 8, 8}, {543, 67, 7, 413, 8}};

struct tMainButton
{
    float y;
    const char* toolTip;
    const char* caption;
    int command;
};
// Rows stand 57 apart and are 42 high, which leaves 15 between buttons. The table's order is also
// the tab order.
const tMainButton kButtons[] = {
    {73, "Profile menu", "Profile", MAIN_MENU_CMD_PROFILE},
    {130, "Single player menu", "Single Player", MAIN_MENU_CMD_SINGLE_PLAYER},
    {187, "Multiplayer menu", "Multiplayer", MAIN_MENU_CMD_MULTIPLAYER},
    {244, "Options menu", "Options", MAIN_MENU_CMD_OPTIONS},
    {301, "Credits menu", "Credits", MAIN_MENU_CMD_CREDITS},
    {358, "Exit Game to Windows", "Exit Game", MAIN_MENU_CMD_EXIT},
};

void AddPicture(cDialog* d, const tMainMenuPicture& p)
{
    cImage* image = SNEW cImage(d);
    image->SetWnd(p.x, p.y, p.width, p.height, -1);
    image->SetImage(0, d->GetTex(p.tex), 0);
    image->SetWndColor(0xFFFFFFFF);
    image->SetDlgParent(d);
    d->AddChild(image);
}
} // namespace

// The pointer is cleared only if it still names this menu. The multiplayer screen stores a newly
// made menu there, and an older one destroyed afterwards must not wipe it.
cPrjMainMenu::~cPrjMainMenu()
{
    // While the host itself is being deleted it is no cMenu any more, and keeps nothing.
    if (cMenu* host = dynamic_cast<cMenu*>(m_parent.Get()))
        if (host->m_mainMenuDialog == this)
            host->m_mainMenuDialog = nullptr;
}

void cPrjMainMenu::CreateDlg()
{
    GUARD("cPrjMainMenu::CreateDlg");
    SetWnd(0, 0, 640, 480, kMainMenuId);
    SetColor(0);
    // Escape sends the same command as the Exit Game button, so it asks before quitting too.
    SetCommand(MAIN_MENU_CMD_EXIT, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    PrjAddToolTip(this, 0.5f);

    for (const tMainMenuPicture& p : kPictures)
        AddPicture(this, p);
    cMenu::AddRenderWnd(this, 40, 130, 170, 180, "Objects/Menu/Insigna/model.model", "menu_idle");
    for (const tMainMenuPicture& p : kStripes)
        AddPicture(this, p);
    // One slot per row of kButtons: a new row there needs a larger array here.
    cButton* buttons[6];
    int n = 0;
    for (const tMainButton& b : kButtons)
        buttons[n++] = PrjAddButton(this, 352, b.y, 206, 42, b.toolTip, b.caption, b.command);

    // The title, centred on y 35.
    cStaticText* title = SNEW cStaticText(this);
    title->SetText(0, 1.2f, 0);
    title->SetWndColor(0xFFECE59B, uint32_t(-1));
    float x = 0.0f, y = 35.0f;
    if (cFont* font = GetFont(0))
    {
        // The scale is set before measuring so that the width fits the 1.2 given to SetText. A
        // title 140 wide starts at x 250; a cell height of 30 gives y = 35 - 18 = 17.
        font->m_fScaleX = font->m_fScaleY = 1.2f;
        x = (640.0f - font->GetTextWidth("Main Menu")) / 2.0f;
        y = 35.0f - font->m_fScaleY * font->m_fCellHeight / 2.0f;
    }
    title->Text(x, y, "Main Menu");
    title->SetStandard();

    for (int i = 0; i < n; ++i)
        buttons[i]->SetTabOrder(i);
    m_tabCount = n;
    // No button starts focused, unlike in the boxes that go through PrjFocusButtons.
    m_focus = nullptr;
    UNGUARD;
}

void cPrjMainMenu::HandleEvent(tEvent* e)
{
    GUARD("cPrjMainMenu::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    // Commands addressed to other windows (the host's, a box's) are theirs.
    if (e->command.target && e->command.target != this)
        return;
    switch (e->command.code)
    {
    case MAIN_MENU_CMD_PROFILE:
    {
        cPrjProfile* profiles = SNEW cPrjProfile(this);
        profiles->CreateDlg();
        break;
    }
    case MAIN_MENU_CMD_SINGLE_PLAYER:
        // Nothing opens yet: the posted command comes back to this dialog and the
        // UI_CMD_ANSWERED_YES case reads the pending value.
        m_pendingAction = MAIN_MENU_PENDING_SINGLE_PLAYER;
        PostCommand(UI_EVENT_COMMAND, UI_CMD_ANSWERED_YES, this);
        break;
    case MAIN_MENU_CMD_MULTIPLAYER:
        m_pendingAction = MAIN_MENU_PENDING_MULTIPLAYER;
        PostCommand(UI_EVENT_COMMAND, UI_CMD_ANSWERED_YES, this);
        break;
    case MAIN_MENU_CMD_OPTIONS:
    {
        cPrjOptions* options = SNEW cPrjOptions(this);
        options->CreateDlg(0);
        break;
    }
    case MAIN_MENU_CMD_CREDITS:
    {
        // The credits replace the main menu; they open a new one when they end.
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        cMenu* host = dynamic_cast<cMenu*>(static_cast<cWnd*>(m_parent));
        if (host && host->m_mainMenuDialog == this)
            host->m_mainMenuDialog = nullptr;
        cPrjCredits* credits = SNEW cPrjCredits(m_parent);
        credits->CreateDlg(kCreditsFile, 0);
        break;
    }
    case MAIN_MENU_CMD_EXIT:
    {
        // Set before the question opens, because the answer that comes back does not say what was
        // asked.
        m_pendingAction = MAIN_MENU_PENDING_QUIT;
        cPrjConfirmation* question = SNEW cPrjConfirmation(this);
        question->CreateDlg(479, 190, "Are you sure you want to exit?");
        break;
    }
    case UI_CMD_ANSWERED_YES:
        switch (m_pendingAction)
        {
        case MAIN_MENU_PENDING_SINGLE_PLAYER:
        {
            PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
            // Created on m_parent, not on this menu, because the menu is about to close.
            cPrjSinglePlayer* screen = SNEW cPrjSinglePlayer(m_parent);
            screen->CreateDlg();
            break;
        }
        case MAIN_MENU_PENDING_MULTIPLAYER:
        {
            // The multiplayer screen replaces this one; the host must not keep a closed page.
            PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
            if (auto* host = dynamic_cast<cMenu*>(m_parent.Get());
                host && host->m_mainMenuDialog == this)
                host->m_mainMenuDialog = nullptr;
            cPrjMultiplayer* multiplayer = SNEW cPrjMultiplayer(m_parent);
            multiplayer->CreateDlg();
            break;
        }
        case MAIN_MENU_PENDING_QUIT:
            // A failed save is the store's to report; the player still quits.
            if (g_profile)
                g_profile->Save(nullptr);
            PostCommand(UI_EVENT_COMMAND, MENU_CMD_QUIT, m_parent);
            break;
        default:
            break;
        }
        // Each answer is used once; a further yes without a new choice falls into the default case
        // and does nothing.
        m_pendingAction = MAIN_MENU_PENDING_NONE;
        break;
    default:
        // Leaves the event uncleared, since this dialog has not used it.
        return;
    }
    ClearEvent(e);
    UNGUARD;
}
