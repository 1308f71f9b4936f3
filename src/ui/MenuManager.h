#pragma once
// cMenuManager: the dialog host of the toolkit. It keeps the open dialogs in a stacking order (the
// last place is the top dialog, the only one that receives events) and runs one UI frame at a
// time: UpdateMenu takes input into the event queue and delivers every queued event (commands
// posted while it runs included), closes dialogs on command 19, raises a dialog the user clicks
// (modal and stay-on-top flags respected), ends drags with the drop sound, shows the top dialog's
// tool tip after the pointer has rested for more than 500 ms; DrawMenu draws the dialogs bottom
// to top with the dimming layer under the top one and the icon of a drag in progress.
//
// The manager owns the open dialogs and deletes them when they close or when it goes. The first
// manager creates the toolkit's event queue and font list (and the last one deletes both, fonts
// included); a manager created while another lives swaps in a queue of its own for its lifetime.
// Managers that live at the same time are destroyed in the reverse order of their creation.
// There is no limit on open dialogs: the stacking table grows with the dialog list. Main thread
// only.

#include "foundation/common/List.h"
#include "ui/Dialog.h"

struct tDialogRecord
{
    cDialog* dialog;
    int place; // 0 bottom
};

class cMenuManager : public cDialog
{
public:
    explicit cMenuManager(cWnd* parent);
    ~cMenuManager() override;

    int ExecuteDlg(cDialog* dialog) override;
    int ActivateDlg(cDialog* dialog) override;

    // --- added virtual operations, in slot order ---
    // Sees every event when it is taken, and once more when nothing consumed it.
    virtual void Debug(tEvent e) {}
    // The host's own handling, before the top dialog.
    virtual void MenuHandleEvent(tEvent* e) {}
    virtual void UpdateMenu();

    void InsertDlgInList(cDialog* dialog);
    // 1 when the dialog had a record (now removed), 0 when it was not open.
    int DeleteDlgFromList(cDialog* dialog);
    void OrderDlgList();
    void DrawMenu();
    void SetDarkTex(const tTexStruct* table);

    // Read by the hosts and the tests.
    int GetOpenCount() const { return m_openCount; }
    // The dialog at a place of the stacking order (0 bottom); null outside.
    cDialog* DialogAt(int place) const;
    cWnd* GetTipWindow() const { return m_tipWindow; }

    // --- fields, in order ---
    cList<tDialogRecord> m_dialogs;
    cList<int> m_zTable; // z table[place] = the index of that dialog's record
    int m_openCount;
    tTexStruct m_darkTex;
    int m_dropSound;
    cQueue<tEvent>* m_savedQueue;
    cWnd* m_tipWindow;
    uint32_t m_tipTime;
    int m_dimming;

private:
    void CloseDialog(cWnd* target, int* closed);
    void Raise(int place, cDialog* previousTop);
    void UpdateToolTip();
};
