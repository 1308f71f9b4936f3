/*
 * Opens the older set's dialogs for callers that need not know the dialog classes. Each opener
 * creates its dialog under the given parent and then calls CreateDlg, which takes whatever
 * arguments that page needs. No opener returns the dialog; only the main menu is noted for later,
 * on the menu host. Saving the profile is the one function here that opens nothing.
 */
#include "menu/legacy/LegacyOpeners.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/Menu.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgBriefing.h"
#include "menu/legacy/DlgConfirmationInput.h"
#include "menu/legacy/DlgCredit.h"
#include "menu/legacy/DlgHelp.h"
#include "menu/legacy/DlgDemo.h"
#include "menu/legacy/DlgEquipAgent.h"
#include "menu/legacy/DlgHiddenMenu.h"
#include "menu/legacy/DlgMainMenu.h"
#include "menu/legacy/DlgMultiplayer.h"
#include "menu/legacy/DlgPlanning.h"
#include "menu/legacy/DlgProfile.h"
#include "menu/legacy/DlgSinglePlayer.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/Options.h"

void OpenLegacyProfile(cWnd* parent)
{
    GUARD("OpenLegacyProfile");
    cDlgProfile* d = SNEW cDlgProfile(parent);
    d->CreateDlg();
    UNGUARD;
}

// The page number goes to the dialog as it is, with no range check here.
void OpenLegacyOptions(cWnd* parent, int page)
{
    GUARD("OpenLegacyOptions");
    cOptions* d = SNEW cOptions(parent);
    d->CreateDlg(page);
    UNGUARD;
}

void OpenLegacyDemoLibrary(cWnd* parent)
{
    GUARD("OpenLegacyDemoLibrary");
    cDlgDemo* d = SNEW cDlgDemo(parent);
    d->CreateDlg();
    UNGUARD;
}

void OpenLegacyCredits(cWnd* parent, const char* textFile, int final)
{
    GUARD("OpenLegacyCredits");
    cDlgCredit* d = SNEW cDlgCredit(parent);
    d->CreateDlg(textFile, final);
    UNGUARD;
}

void OpenLegacyHiddenMenu(cWnd* parent)
{
    GUARD("OpenLegacyHiddenMenu");
    cDlgHiddenMenu* d = SNEW cDlgHiddenMenu(parent);
    d->CreateDlg();
    UNGUARD;
}

void OpenLegacyMultiplayer(cWnd* parent)
{
    GUARD("OpenLegacyMultiplayer");
    cDlgMultiplayer* page = SNEW cDlgMultiplayer(parent);
    page->CreateDlg();
    UNGUARD;
}

void OpenLegacySinglePlayer(cWnd* parent)
{
    GUARD("OpenLegacySinglePlayer");
    cDlgSinglePlayer* page = SNEW cDlgSinglePlayer(parent);
    page->CreateDlg();
    UNGUARD;
}

void OpenLegacyBriefing(cWnd* parent)
{
    GUARD("OpenLegacyBriefing");
    cDlgBriefing* page = SNEW cDlgBriefing(parent);
    page->CreateDlg();
    UNGUARD;
}

void OpenLegacyPlanning(cWnd* parent)
{
    GUARD("OpenLegacyPlanning");
    cDlgPlanning* page = SNEW cDlgPlanning(parent);
    page->CreateDlg();
    UNGUARD;
}

void OpenLegacyEquipAgent(cWnd* parent, int character, float x, float y)
{
    GUARD("OpenLegacyEquipAgent");
    cDlgEquipAgent* box = SNEW cDlgEquipAgent(parent);
    // The leading 1 picks the other mode than the in-game opener, which passes 0 for multiplayer
    // and sets the record and team before CreateDlg.
    box->CreateDlg(1, character, x, y);
    UNGUARD;
}

void OpenLegacyInfo(cWnd* parent, const char* text)
{
    GUARD("OpenLegacyInfo");
    cDlgInfo* box = SNEW cDlgInfo(parent);
    // A null text opens an empty box instead of handing null on.
    box->CreateDlg(text ? text : "");
    UNGUARD;
}

void OpenLegacyMainMenu(cWnd* parent)
{
    GUARD("OpenLegacyMainMenu");
    cDlgMainMenu* page = SNEW cDlgMainMenu(parent);
    page->CreateDlg();
    // The cast gives null when the topmost window is no cMenu or the parent is null; the page is
    // open by then and simply goes unrecorded. A later call replaces the page noted before.
    if (cMenu* host = dynamic_cast<cMenu*>(LegacyRootWindow(parent)))
        host->m_legacyMainDialog = page;
    UNGUARD;
}

void OpenLegacyNewGame(cWnd* parent, int form, int game, int position)
{
    GUARD("OpenLegacyNewGame");
    cDlgConfirmationInput* box = SNEW cDlgConfirmationInput(parent);
    box->CreateDlg(form);
    // Only form 1 takes a selection, so game and position are ignored for other forms. It is
    // applied after CreateDlg, to a dialog that has already been set up.
    if (form == 1)
        box->SetSelectedItems(game, position);
    UNGUARD;
}

int SaveLegacyProfile()
{
    // Without a profile nothing is written and the result is 0; otherwise Save's own result is
    // passed on.
    GUARD("SaveLegacyProfile");
    // The profile writes itself under its own file name; a failure is logged there.
    return g_profile ? g_profile->Save(nullptr) : 0;
    UNGUARD;
}
