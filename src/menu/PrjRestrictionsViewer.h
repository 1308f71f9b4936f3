#pragma once
// cPrjRestrictionsViewer: a read-only, full-screen view of the kit and model restrictions of a
// server the local-network search found: one row per kit weapon and per multiplayer skin, with
// disabled boxes per team (team games) or for everybody. The block comes from the network: a
// short block shows what it holds and nothing more. While it is open the dialog under it (a
// cPrjCoverable) draws nothing. Main thread only.
//
// cPrjCoverable: a full-screen dialog that a viewer can cover; it draws nothing while m_hidden
// is set.

#include "menu/Profile.h"
#include "ui/Dialog.h"

class cPrjCoverable : public cDialog
{
public:
    explicit cPrjCoverable(cWnd* parent) : cDialog(parent) {}
    int m_hidden = 0;
};

class cPrjRestrictionsViewer : public cDialog
{
public:
    enum : int
    {
        CMD_CLOSE_VIEWER = 711,
    };
    // Offsets in the search answer's block.
    static constexpr int kGameTypeByte = 6;
    static constexpr int kRestrictionsByte = 29;

    explicit cPrjRestrictionsViewer(cWnd* parent);
    ~cPrjRestrictionsViewer() override;

    using cDialog::CreateDlg;
    // Builds the view of found server serverIndex: 1 when the viewer opened, 0 when the index
    // names no found server (nothing was placed or registered; the opener deletes it).
    virtual int CreateDlg(int serverIndex);
    void HandleEvent(tEvent* e) override;

    tRestrictions m_restrictions;
    int m_teamGame;
};
