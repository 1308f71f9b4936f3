#pragma once
// cPrjServerInfo: the server-information panel of the score overlay: a framed box titled
// "Server Info" with one static line per line of the game's description text. It has no buttons
// and handles no commands; the overlay that opened it deletes it. Main thread only.

#include "ui/Dialog.h"

#include <cstdint>

class cPrjServerInfo : public cDialog
{
public:
    static constexpr int kTextSize = 1024;

    explicit cPrjServerInfo(cWnd* parent);
    ~cPrjServerInfo() override;

    using cDialog::CreateDlg;
    // The panel for the text (cut at 1024 characters; empty lines are left out).
    virtual void CreateDlg(uint32_t colour, const char* text);
};
