#pragma once
// cDlgInsignia: the insignia window beside the equipment box ("Choose Insigna"). The player picks
// one of the game data's insignia pictures and tints it with a colour and a brightness; "Close"
// writes the choice into the in-game host's equipment record, Escape writes nothing. Either way
// the window tells the box it is gone and closes itself.
//
// It is a child of the box's parent, not modal, kept on top. It takes one shader reference per
// insignia and gives each back when it goes. Without an in-game host above it (the front end)
// nothing is selected and nothing is written; when the host's insignia is not in the list, only
// what the player touched (the picture, the tint) is written. Main thread only.

#include "ui/Dialog.h"

#include <cstdint>
#include <vector>

class cDlgEquipAgent;
class cPicScroll;
struct tRespawnEquipment;

class cDlgInsignia : public cDialog
{
public:
    static constexpr int kColourId = 1147;
    static constexpr int kBrightnessId = 1148;
    static constexpr int kPicturesId = 1218;

    explicit cDlgInsignia(cWnd* parent);
    ~cDlgInsignia() override;

    void HandleEvent(tEvent* e) override;
    void DestroyDlg() override;
    // --- added virtual operation ---
    using cDialog::CreateDlg;
    virtual void CreateDlg(cDlgEquipAgent* owner, float x, float y);

    // The chosen insignia's id and the tint into the host's equipment record.
    void GetInsigniaInfo();
    // The tint of a picker colour (channels 0..1) at a brightness (0..100): opaque, each channel
    // cut to a whole number.
    static uint32_t Tint(const float* colour, int brightness);

    // The box that opened it; cleared by the box when it goes first.
    cDlgEquipAgent* m_pEquipDlg;
    // Whether the scroller's tint holds a colour (the host's, or one the player made).
    int m_tintSet;

private:
    cPicScroll* Pictures();
    // The in-game host's equipment record, null on the front end.
    tRespawnEquipment* HostRecord();
    // The box forgets the window; with the box gone, the window does the box's part.
    void TellBox();

    std::vector<int> m_shaders;
};
