#include "menu/legacy/LegacyOpeners.h"

#include "foundation/debug/Log.h"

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

void OpenLegacySinglePlayer(cWnd*)
{
    static bool told = false;
    NotInBuild("cDlgSinglePlayer", told);
}

int SaveLegacyProfile()
{
    static bool told = false;
    if (!told)
    {
        told = true;
        LogPrintf(LOG_APP, "legacy profile saving is not in this build\n");
    }
    return 0;
}
