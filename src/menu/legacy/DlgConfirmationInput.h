#pragma once
// cDlgConfirmationInput: the name and difficulty of a new career of the current profile, empty
// ("New Game", mode 0) or copied from another career up to a chosen mission ("Branch Game",
// mode 1, after SetSelectedItems). A career that was made becomes the current one with the
// chosen difficulty and the parent hears 553; a branch that makes nothing changes nothing.
// Nothing is written to disk here. Main thread only.

#include "ui/Dialog.h"

class cDlgConfirmationInput : public cDialog
{
public:
    static constexpr int kGroupId = 1065;
    static constexpr int kEasyId = 1066;

    explicit cDlgConfirmationInput(cWnd* parent);

    void HandleEvent(tEvent* e) override;
    using cDialog::CreateDlg;
    // --- added virtual operation: 0 new career, 1 branch ---
    virtual void CreateDlg(int mode);
    void SetSelectedItems(int sourceGame, int lastLevel);

    int m_nMode;
    int m_nSourceGame;
    int m_nLastLevel;
};
