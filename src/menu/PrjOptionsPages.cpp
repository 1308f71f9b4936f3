// The options dialog's Mouse, Settings and Gameplay pages.

#include "foundation/debug/Guard.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjOptions.h"
#include "menu/PrjOptionsParts.h"

void cPrjOptions::CreateDialogMouseTab(cDialog* page)
{
    OptionsTitle(page, "Mouse");
    PrjAddToolTip(page, 0.5f);
}

void cPrjOptions::CreateDialogNetTab(cDialog* page)
{
    OptionsTitle(page, "Settings");
    PrjAddToolTip(page, 0.5f);
}

void cPrjOptions::CreateDialogGameplayTab(cDialog* page)
{
    OptionsTitle(page, "Gameplay Options");
    PrjAddToolTip(page, 0.5f);
}

bool cPrjOptions::HandlePagesCommand(int)
{
    return false;
}

void cPrjOptions::AcceptMouse(cDialog*) {}
void cPrjOptions::AcceptSettings(cDialog*) {}
void cPrjOptions::AcceptGameplay(cDialog*) {}
void cPrjOptions::DefaultMouse(cDialog*) {}
void cPrjOptions::DefaultSettings(cDialog*) {}
void cPrjOptions::DefaultGameplay(cDialog*) {}
