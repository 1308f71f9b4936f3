#pragma once
// cDlgCredit: the credits page. The credits text scrolls up one pixel a step (at least 36 ms
// apart) in a ring that never ends, while the menu music gives way to the credits music; a key
// or mouse button released brings the menu music back, and then the set's main menu (command
// 144 to itself). The final form first plays "Sound\Menu\final.wav", then loops
// "Data\Music\credits.wav" until a release fades it out.
//
// Every music step runs only while the page is updated less than a second after the last one,
// so a stalled frame never jumps a fade. The page is a child of the host. Main thread only.

#include "ui/Dialog.h"

class cTextScrolling;

class cDlgCredit : public cDialog
{
public:
    explicit cDlgCredit(cWnd* parent);

    void HandleEvent(tEvent* e) override;
    using cDialog::CreateDlg;
    // --- added virtual operation ---
    virtual void CreateDlg(const char* textFile, int final);
    // The scroll and the music; the text window is moved from here only.
    void Update() override;

    uint32_t m_nScrollTime;
    int m_nScrollStep;
    int m_bResumeMusic;
    int m_bFadeMusic;
    uint32_t m_nMusicTime;
    int m_bFinal;
    int m_nFinalSound;
    cTextScrolling* m_pText;
};
