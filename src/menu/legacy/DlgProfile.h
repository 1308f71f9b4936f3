#pragma once
// cDlgProfile ("Game Profiles"): the profiles of the save folder ("save*.*"), listed by display
// name, with New, Rename and Remove, the always-show box, Ok to load the chosen one as the
// current profile and, while the folder has none, Exit. Two lists are kept index-parallel: 907
// shows the display names, the hidden 908 holds the file names. A folder entry that is not a
// readable profile file is not listed, so every row names its own file and Remove never deletes
// another profile's file.
//
// cDlgConfirmationInput2 is its name-entry box: a new profile (mode 0) is written under a new
// "saveN.profile" and remembered in "profile.cfg", then the parent hears 555; a rename (mode 1)
// rewrites the file's display name, then the parent hears 556. The current profile changes
// only with the profile dialog's Ok, which also rewrites "profile.cfg" and sends 589 to the
// host. Main thread only.

#include "ui/Dialog.h"

class cListBox;
class cProfile;

class cDlgProfile : public cDialog
{
public:
    static constexpr int kId = 906;
    static constexpr int kNamesId = 907;
    static constexpr int kFilesId = 908;
    static constexpr int kAlwaysId = 1143;

    explicit cDlgProfile(cWnd* parent);
    ~cDlgProfile() override;

    void HandleEvent(tEvent* e) override;
    void CreateDlg() override;
    void DestroyDlg() override;

    cProfile* m_pProfile; // scratch: each listed file is read into it for its display name
    int m_nAction;        // 0 none, 1 new, 2 rename, 3 remove, 4 exit, 15 "No profile selected"
    int m_nRenameIndex;
    char m_szRenameFile[256];

private:
    // Lists the save folder; with fallback, selects the last row when the remembered profile
    // is not among them.
    void FillLists(bool fallback);
    void Message(const char* text);
};

class cDlgConfirmationInput2 : public cDialog
{
public:
    explicit cDlgConfirmationInput2(cWnd* parent);

    void HandleEvent(tEvent* e) override;
    using cDialog::CreateDlg;
    // --- added virtual operation: 0 new profile, 1 rename ---
    virtual void CreateDlg(int mode);
    void SetSelectedItem(const char* fileName);

    int m_nMode;
    char m_szFileName[256];
};

// Whether a typed name holds anything but spaces.
bool LegacyNameGiven(const char* text);
// Writes "profile.cfg" naming that profile file as the remembered one.
void LegacyRememberProfile(const char* fileName);
