#pragma once
// cDlgMainMenu: the set's front-end main menu, a full-screen page on the front-end host with a
// column of seven buttons on the right ("Profile" ... "Exit Game") and "Menu Off" in the lower
// left corner. Boxes it opens (profile, options, library, the exit question) have the page as
// parent; pages that replace it (single player, multiplayer, credits, hidden menu) have the host
// as parent and are registered after the page has queued its own close.
//
// "Single Player" and "Multiplayer" post 20 to the page itself, which acts on it by m_nAction in
// the same host update, as it acts on the exit question's Yes: the profile is written, then 150
// goes to the host. The page keeps no pointer to what it opens. Main thread only.

#include "ui/Dialog.h"

class cDlgMainMenu : public cDialog
{
public:
    static constexpr int kId = 1137;

    explicit cDlgMainMenu(cWnd* parent);

    void HandleEvent(tEvent* e) override;
    void CreateDlg() override;

    int m_nAction; // 0 none, 1 single player, 2 multiplayer, 3 exit
};
