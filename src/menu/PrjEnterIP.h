#pragma once
// cPrjEnterIP: the box in which the player types the address of a server that the search did
// not list. Ok with a non-blank address fills the join request and asks the front end to start;
// a blank one is refused with a message and the box stays. Cancel and Escape close only the
// box. Opened over the multiplayer dialog, which has already filled the name and password.
// Main thread only.

#include "ui/Dialog.h"

class cPrjEnterIP : public cDialog
{
public:
    static constexpr int kAddressId = 1174;
    static constexpr int kAddressLength = 18;
    enum : int
    {
        CMD_OK = 596,
    };

    explicit cPrjEnterIP(cWnd* parent);
    ~cPrjEnterIP() override;

    void CreateDlg() override;
    void HandleEvent(tEvent* e) override;
};
