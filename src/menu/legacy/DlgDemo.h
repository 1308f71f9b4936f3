#pragma once
// cDlgDemo: the "Library" box of the main menu. It lists every entry of the user folder's
// "Data\Library\" (files and folders alike, the last one selected) and, on "Play", asks the host
// to start playing the selected record back: the start request gets the name and only the
// play-back choice, and 151 goes to the host, whose closing deletes the box. Main thread only.

#include "ui/Dialog.h"

class cDlgDemo : public cDialog
{
public:
    static constexpr int kListId = 1142;

    explicit cDlgDemo(cWnd* parent);

    void HandleEvent(tEvent* e) override;
    void CreateDlg() override;
};
