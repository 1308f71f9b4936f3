#pragma once
// cDlgArmsDetails: the weapon details window beside the equipment box: the weapon's name, three
// pictures of it, its description text and "Close". It is a child of the box's parent and raises
// the box again once it is registered, so the box stays topmost. "Close" and Escape (531) tell
// the box the details are no longer wanted; 558 (from the box, before it opens details of
// another weapon) tells it where the window was left. Either way the window closes itself.
//
// It takes one reference of each of its three picture shaders and gives them back when it goes.
// A weapon index outside the game data shows an empty window. Main thread only.

#include "ui/Dialog.h"

class cDlgEquipAgent;

class cDlgArmsDetails : public cDialog
{
public:
    static constexpr int kId = 1099;

    explicit cDlgArmsDetails(cWnd* parent);
    ~cDlgArmsDetails() override;

    void HandleEvent(tEvent* e) override;
    void DestroyDlg() override;
    // --- added virtual operation ---
    using cDialog::CreateDlg;
    virtual void CreateDlg(cDlgEquipAgent* owner, int weapon, float x, float y);

    // The box that opened it (cWnd's own m_owner routes commands, so the box has its own name);
    // cleared by the box when it goes first.
    cDlgEquipAgent* m_equipBox;
    int m_weapon;
};
