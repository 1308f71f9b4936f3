#pragma once
// The set's three small boxes: cMessageBox tells the player something ("Ok"), cDlgConfirmation
// asks a yes or no question, cDlgConfirmation2 asks it with a second line naming what the
// question is about.
//
// The opener constructs a box with itself as parent and calls CreateDlg once; the box centres
// itself in the frame, registers with the host as the topmost dialog (before it has any child)
// and takes the keyboard focus. It keeps no state: Yes and Ok (17) make the toolkit's dialog
// close the box and then send 20 to the parent, so the parent is topmost again when the answer
// arrives; No (18) only closes it. The opener remembers what it asked. Escape answers Ok on a
// message box and No on a question; Enter answers Yes on a question only.

#include "ui/Dialog.h"

class cMessageBox : public cDialog
{
public:
    explicit cMessageBox(cWnd* parent);

    using cDialog::CreateDlg;
    // --- added virtual operation ---
    virtual void CreateDlg(float width, float height, const char* text);
};

class cDlgConfirmation : public cDialog
{
public:
    explicit cDlgConfirmation(cWnd* parent);

    using cDialog::CreateDlg;
    // --- added virtual operation ---
    virtual void CreateDlg(float width, float height, const char* question);
};

class cDlgConfirmation2 : public cDlgConfirmation
{
public:
    explicit cDlgConfirmation2(cWnd* parent);

    using cDlgConfirmation::CreateDlg;
    // --- second added virtual operation: the question box, then the detail line under it ---
    virtual void CreateDlg(float width, float height, const char* question, const char* detail);
};
