#pragma once
// cDlgEquipAgent: the agent equipment box of the planning page. So far only its companions'
// side is built: the weapon details window and the skill sheet register with it, report their
// position and tell it when they close. The box's own page (the grid, the five slots, the load,
// the agent arrows, Equip All) comes with the planning page that opens it.
//
// The companions are dialogs of their own (children of the box's parent, not of the box); the
// box keeps a pointer to each open one and each side clears the other's pointer when it goes.
// Their positions are remembered across openings in the globals below, (354, 10) at start.
// Main thread only.

#include "ui/Dialog.h"

class cDlgArmsDetails;
class cDlgFullStats;

// Whether the details window and the skill sheet are wanted, and where they were left (menu
// units). One set for the program.
inline int g_detailsOpen = 0;
inline int g_statsOpen = 0;
inline float g_detailsPos[2] = {354.0f, 10.0f};
inline float g_statsPos[2] = {354.0f, 10.0f};

class cDlgEquipAgent : public cDialog
{
public:
    explicit cDlgEquipAgent(cWnd* parent);
    ~cDlgEquipAgent() override;

    // The details window closed for good: not wanted, none open, the place back to the start.
    void ResetDetails();
    // The skill sheet closed: none open, the place back to the start.
    void ResetStatus();
    // Where the details window was left (menu units).
    void SetDetailsCoord(float x, float y);

    int m_detailsWeapon; // weapon index the details window shows
    cDlgArmsDetails* m_detailsWnd;
    cDlgFullStats* m_statsWnd;
};
