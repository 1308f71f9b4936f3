// The options dialog's Keys page: the key-binding list and "Always Run".

#include "foundation/debug/Guard.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjOptions.h"
#include "menu/PrjOptionsParts.h"

void cPrjOptions::CreateDialogKeyboardTab(cDialog* page)
{
    OptionsTitle(page, "Keyboard");
    PrjAddToolTip(page, 0.7f);
}

void cPrjOptions::AcceptKeys(cDialog*) {}
void cPrjOptions::DefaultKeys(cDialog*) {}
