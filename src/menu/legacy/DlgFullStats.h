#pragma once
// cDlgFullStats: the "Full Stats" skill sheet beside the equipment box: nine skill names with
// their fixed values and "Close". A child of the box's parent that raises the box again once it
// is registered. "Close" and Escape (516) tell the box, which forgets the sheet and its place,
// and the sheet closes itself. Main thread only.

#include "ui/Dialog.h"

class cDlgEquipAgent;

class cDlgFullStats : public cDialog
{
public:
    explicit cDlgFullStats(cWnd* parent);
    ~cDlgFullStats() override;

    void HandleEvent(tEvent* e) override;
    // --- added virtual operation ---
    using cDialog::CreateDlg;
    virtual void CreateDlg(cDlgEquipAgent* owner, float x, float y);

    cDlgEquipAgent* m_pOwner; // cleared by the box when it goes first
};
