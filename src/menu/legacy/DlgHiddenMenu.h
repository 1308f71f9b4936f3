#pragma once
// cDlgHiddenMenu: the page behind the main menu's "Menu Off": the host's background, one
// quotation of "Script\Others\Quat.txt" fading in, and "Menu On" where "Menu Off" was. "Menu On"
// brings the main menu back (and, once a run, offers the profile dialog over it); Escape asks
// whether to leave, and Yes saves the profile before the quit goes to the host.
//
// Quotations are the lines between lines that hold only "#"; each is followed by its "#" line.
// The page is a child of the host and keeps no pointer to what it opens. Main thread only.

#include "ui/Dialog.h"

class cTextScrolling;

// The quotation file the page reads.
inline constexpr const char* kLegacyQuotationFile = "Script\\Others\\Quat.txt";

// Replaces the page (queued to close) by the set's main menu under the host, offered the profile
// dialog once a run when no profile is remembered or the always-show flag is 1. The new menu.
cDialog* LegacyBringBackMainMenu(cDialog* page, bool offerProfiles);

class cDlgHiddenMenu : public cDialog
{
public:
    explicit cDlgHiddenMenu(cWnd* parent);

    void HandleEvent(tEvent* e) override;
    void CreateDlg() override;
    // The fade; the quotation and the button stand still.
    void Update() override;

    // Counts the quotations into m_nQuatCount.
    void MakeQuat();
    // Shows one quotation at random.
    void NewQuat();

    cTextScrolling* m_pQuatText;
    int m_nQuatCount;
    int m_bFaded;
    int m_nAlpha;
    uint32_t m_nFadeTime;
};
