#include "menu/legacy/LegacyOpeners.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgCredit.h"
#include "menu/legacy/DlgDemo.h"
#include "menu/legacy/DlgHiddenMenu.h"
#include "menu/legacy/DlgProfile.h"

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

void OpenLegacyProfile(cWnd* parent)
{
    GUARD("OpenLegacyProfile");
    cDlgProfile* d = SNEW cDlgProfile(parent);
    d->CreateDlg();
    UNGUARD;
}

void OpenLegacyOptions(cWnd*, int)
{
    static bool told = false;
    NotInBuild("cOptions", told);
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

void OpenLegacyMultiplayer(cWnd*)
{
    static bool told = false;
    NotInBuild("cDlgMultiplayer", told);
}

void OpenLegacySinglePlayer(cWnd*)
{
    static bool told = false;
    NotInBuild("cDlgSinglePlayer", told);
}

int SaveLegacyProfile()
{
    GUARD("SaveLegacyProfile");
    // The profile writes itself under its own file name; a failure is logged there.
    return g_profile ? g_profile->Save(nullptr) : 0;
    UNGUARD;
}
