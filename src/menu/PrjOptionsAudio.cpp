// The options dialog's Audio page: the sound driver and card and the four volumes.

#include "foundation/debug/Guard.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjOptions.h"
#include "menu/PrjOptionsParts.h"

void cPrjOptions::CreateDialogSoundTab(cDialog* page)
{
    OptionsTitle(page, "Audio");
    PrjAddToolTip(page, 0.7f);
}

bool cPrjOptions::HandleAudioCommand(int)
{
    return false;
}

void cPrjOptions::AcceptAudio(cDialog*) {}
void cPrjOptions::DefaultAudio(cDialog*) {}
void cPrjOptions::StartSampleDrag(const tEvent*) {}
void cPrjOptions::EndSampleDrag() {}
