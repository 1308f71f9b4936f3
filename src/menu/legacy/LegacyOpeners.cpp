#include "menu/legacy/LegacyOpeners.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "menu/Menu.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgBriefing.h"
#include "menu/legacy/DlgEquipAgent.h"
#include "menu/legacy/DlgMainMenu.h"
#include "menu/legacy/DlgPlanning.h"
#include "menu/legacy/DlgSinglePlayer.h"
#include "menu/legacy/Legacy.h"

namespace
{
// One line a dialog, however often it is asked for.
void NotInBuild(const char* name, bool& told)
{
    if (told)
        return;
    told = true;
    LogPrintf(LOG_APP, "legacy dialog %s is not in this build\n", name);
}
} // namespace

void OpenLegacyProfile(cWnd*)
{
    static bool told = false;
    NotInBuild("cDlgProfile", told);
}

void OpenLegacyOptions(cWnd*, int)
{
    static bool told = false;
    NotInBuild("cOptions", told);
}

void OpenLegacyDemoLibrary(cWnd*)
{
    static bool told = false;
    NotInBuild("cDlgDemo", told);
}

void OpenLegacyCredits(cWnd*, const char*, int)
{
    static bool told = false;
    NotInBuild("cDlgCredit", told);
}

void OpenLegacyHiddenMenu(cWnd*)
{
    static bool told = false;
    NotInBuild("cDlgHiddenMenu", told);
}

void OpenLegacyMultiplayer(cWnd*)
{
    static bool told = false;
    NotInBuild("cDlgMultiplayer", told);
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
    box->CreateDlg(1, character, x, y);
    UNGUARD;
}

void OpenLegacyInfo(cWnd*, const char*)
{
    static bool told = false;
    NotInBuild("cDlgInfo", told);
}

void OpenLegacyMainMenu(cWnd* parent)
{
    GUARD("OpenLegacyMainMenu");
    cDlgMainMenu* page = SNEW cDlgMainMenu(parent);
    page->CreateDlg();
    if (cMenu* host = dynamic_cast<cMenu*>(LegacyRootWindow(parent)))
        host->m_legacyMainDialog = page;
    UNGUARD;
}

void OpenLegacyNewGame(cWnd*, int, int, int)
{
    static bool told = false;
    NotInBuild("cDlgConfirmationInput", told);
}

int SaveLegacyProfile()
{
    GUARD("SaveLegacyProfile");
    if (!g_profile)
        return 0;
    return g_profile->Save(g_profile->fileName[0] ? g_profile->fileName : nullptr);
    UNGUARD;
    return 0;
}
