#pragma once
// cPrjServerOptions: the "Settings" box in which the host sets the limits, scores and switches of
// one multiplayer game definition before the game starts. It shows the profile's copy of the
// definition; only the rows the game type offers can be edited. Accept writes the values into the
// game's working table (which the game rules read) and the profile's copy, without saving the
// profile; Default resets the widgets from the defaults table; Cancel and Escape store nothing.
// Penalties are shown as their size (a stored -3 is an entry of 3 under a minus sign). Main
// thread only.

#include "ui/Dialog.h"

struct tMPGameType;
class cWndScroller;

class cPrjServerOptions : public cDialog
{
public:
    static constexpr int kPanelId = 1213;
    enum : int
    {
        CMD_TIME_LIMIT = 593,
        CMD_RESPAWNS = 594,
        CMD_ACCEPT = 595,
        CMD_DEFAULT = 720,
    };

    explicit cPrjServerOptions(cWnd* parent);
    ~cPrjServerOptions() override;

    using cDialog::CreateDlg;
    // Builds the box for game definition 0..3 (another index edits the first).
    virtual void CreateDlg(int gameIndex);
    void HandleEvent(tEvent* e) override;

    int m_gameIndex;

private:
    cWnd* Item(int id);
    void FollowCheck(int checkId, int entryId, int value);
    void Accept();
    void Default();
};
