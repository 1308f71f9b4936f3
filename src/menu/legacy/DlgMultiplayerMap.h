#pragma once
// cDlgMultiplayerMap: the "View Map" box of the multiplayer host page. It shows a level's map in
// a level map control that only zooms, scrolls and changes floors; nothing is drawn over it and
// nothing can be placed. A missing map shows an empty map area with its tool bar. The box hands
// nothing back: "Ok" and Escape close it, and the control goes with it. Every box starts at zoom
// 1 on the first floor. Main thread only.

#include "ui/Dialog.h"

class cDlgMultiplayerMap : public cDialog
{
public:
    static constexpr int kMapId = 1125;
    explicit cDlgMultiplayerMap(cWnd* parent);

    using cDialog::CreateDlg;
    // --- added virtual operation: the level's map name ("bsp") ---
    virtual void CreateDlg(const char* level);
};
