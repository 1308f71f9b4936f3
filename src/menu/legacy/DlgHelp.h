#pragma once
// cDlgHelp: the in-game help, the briefing page of the level being played in a scrolled window
// (the current career's level in a single-player mission, the profile's multiplayer level
// otherwise; empty without a career). Not modal, on top; "Ok", Escape and Enter close it.
//
// cDlgInfo: one line of text in a modal box with "Ok" (19), for the planning page.
// Neither hands anything back. Main thread only.

#include "ui/Dialog.h"

class cDlgHelp : public cDialog
{
public:
    explicit cDlgHelp(cWnd* parent);

    using cDialog::CreateDlg;
    // --- added virtual operation ---
    virtual void CreateDlg(int singlePlayer);

    // The game-data level index the help shows: -1 for none.
    static int HelpLevel(int singlePlayer);
};

class cDlgInfo : public cDialog
{
public:
    explicit cDlgInfo(cWnd* parent);

    using cDialog::CreateDlg;
    virtual void CreateDlg(const char* text);
};
