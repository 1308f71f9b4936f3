#pragma once
// The profile dialogs of the front end.
//
// cPrjProfile lists the profile files of the save folder by their display names and lets the
// player select one (it becomes g_profile and the remembered profile of "profile.cfg"), create,
// rename or remove one, choose whether the dialog opens at every start, or leave the program. It
// works on the files only: g_profile changes only by Ok (and its display name by renaming its own
// file). Two list boxes hold the same rows: the visible one the display names, a hidden one the
// file names. cPrjConfirmationInput asks for the name and difficulty of a new profile and writes
// its file; cPrjConfirmationInput2 asks for a new display name and rewrites the file. Both close
// themselves and tell the profile dialog (555 created, 556 renamed). Main thread only.

#include "ui/Dialog.h"

class cListBox;
class cProfile;

// The profile dialogs' window ids and commands.
enum : int
{
    PROFILE_DIALOG_ID = 906,
    PROFILE_LIST_ID = 907,
    PROFILE_FILE_LIST_ID = 908,
    PROFILE_SHOW_CHECK_ID = 1143,
    PROFILE_DIFFICULTY_GROUP_ID = 1065,
    PROFILE_EASY_ID = 1066,
    PROFILE_NORMAL_ID = 1067,
    PROFILE_HARD_ID = 1068,

    PROFILE_CMD_OK = 108,
    PROFILE_CMD_ESCAPE = 109,
    PROFILE_CMD_NEW = 110,
    PROFILE_CMD_REMOVE = 113,
    PROFILE_CMD_RENAME = 133,
    PROFILE_CMD_EXIT = 145,
    PROFILE_CMD_NAME_OK = 152,
    PROFILE_CMD_CREATED = 555,
    PROFILE_CMD_RENAMED = 556,
    PROFILE_CMD_SHOW_FLAG = 567,
};

// What the next answered-yes command (20) of the profile dialog refers to.
enum : int
{
    PROFILE_PENDING_NONE = 0,
    PROFILE_PENDING_NEW = 1,
    PROFILE_PENDING_RENAME = 2,
    PROFILE_PENDING_REMOVE = 3,
    PROFILE_PENDING_EXIT = 4,
    PROFILE_PENDING_NOTHING_SELECTED = 15,
};

class cPrjProfile : public cDialog
{
public:
    explicit cPrjProfile(cWnd* parent) : cDialog(parent) {}
    ~cPrjProfile() override;

    void HandleEvent(tEvent* e) override;
    void CreateDlg() override;
    void DestroyDlg() override;

    cListBox* NameList() const;
    cListBox* FileList() const;

    cProfile* workProfile = nullptr;
    int pendingQuestion = PROFILE_PENDING_NONE;
    int renameRow = -1;
    char renameFile[256] = {};

private:
    // Both lists from the save folder's "save*.*" files; at creation the last row is selected
    // when no row is the remembered profile.
    void FillLists(bool creation);
    void Message(const char* text);
    // The front-end host: the outermost ancestor.
    cWnd* Host();
};

// The new-profile dialog: a name and Easy, Normal or Hard.
class cPrjConfirmationInput : public cDialog
{
public:
    explicit cPrjConfirmationInput(cWnd* parent) : cDialog(parent) {}
    void HandleEvent(tEvent* e) override;
    void CreateDlg() override;
};

// The rename dialog: a new display name for the selected file.
class cPrjConfirmationInput2 : public cDialog
{
public:
    explicit cPrjConfirmationInput2(cWnd* parent) : cDialog(parent) {}
    void HandleEvent(tEvent* e) override;
    void CreateDlg() override;

    // Both copy the whole text (cut to the field) and answer its length + 1.
    int SetSelectedItem(const char* text);
    int SetSelectedName(const char* text);

    char selectedFile[256] = {};
    char selectedName[256] = {};
};
