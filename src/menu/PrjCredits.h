#pragma once
// cPrjCredits: the credits screen of the front end. The four-quarter picture fills the screen
// and the lines of the credits file scroll upwards over it without end, the menu pointer kept off
// the screen; the first key or button release closes it and opens a new main menu on the host.
// Opened by the host (mode 5) and by the main menu's "Credits" button, always with the front-end
// host as parent. Owns its children and the references to its four picture shaders. Main thread
// only.

#include "ui/Dialog.h"

#include <cstdint>

class cTextCredits;

inline constexpr int kCreditsCmdEnd = 144;
inline constexpr const char* kCreditsFile = "Script\\Others\\Credits.txt";
// Scroll pace: one frame unit (screen height / 480) a step, a step every 36 ms at the most.
inline constexpr float kCreditsStepPerPixelRow = 0.0020833334f;
inline constexpr uint32_t kCreditsStepPeriod = 36;

class cPrjCredits : public cDialog
{
public:
    explicit cPrjCredits(cWnd* parent);
    ~cPrjCredits() override;

    using cDialog::CreateDlg;
    // The file is a game path; the int (1 from the host, 0 from the main menu) is not used.
    virtual void CreateDlg(const char* fileName, int fromHost);
    void HandleEvent(tEvent* e) override;
    void Update() override;

    cTextCredits* m_text;
    uint32_t m_lastStep;
    float m_offset;
    float m_step;
};
