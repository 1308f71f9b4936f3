#pragma once
// Two small windows of the multiplayer screens.
//
// cDlgEnterIP, the "Enter IP" box: the player types the address of a server the search did not
// list; "Ok" fills the front end's join request with it (the join page has already put the
// player name and password there) and posts the start command to the menu host. A blank address
// is refused in a message box. "Cancel" and Escape close the box; Enter posts a command nothing
// answers, so only "Ok" joins.
//
// cDlgServerInfo, the "Server Info" window: a text (the running game's description) shown line
// by line on a window sized to fit it; no buttons, no commands. Empty lines are dropped and only
// the first 1023 characters of the text are read. Main thread only.

#include "ui/Dialog.h"

#include <cstdint>

class cDlgEnterIP : public cDialog
{
public:
    enum : int
    {
        ID_ADDRESS = 1174,
        CMD_OK = 596,
        CMD_ENTER = 585,
    };
    explicit cDlgEnterIP(cWnd* parent);

    void CreateDlg() override;
    void HandleEvent(tEvent* e) override;
};

class cDlgServerInfo : public cDialog
{
public:
    static constexpr int kTextSize = 1024;
    explicit cDlgServerInfo(cWnd* parent);

    using cDialog::CreateDlg;
    // --- added virtual operation: the window colour and the text ("\n" between lines) ---
    virtual void CreateDlg(uint32_t colour, const char* text);
};
