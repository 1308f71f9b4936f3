/*
 * Runs the profile picker and the small box that asks for a name. The picker reads the matching
 * save files into a scratch profile and fills a visible name list and a hidden file list, whose
 * rows must stay at equal indexes. Buttons that need an answer set m_nAction and open another box;
 * the answer comes back later as command 20, 555 or 556 to the same HandleEvent. The name box
 * writes the file itself and then tells its parent which refresh to make. The two share
 * g_lastProfileFile, which decides the row to select.
 */
#include "menu/legacy/DlgProfile.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "menu/Profile.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/LegacyList.h"
#include "menu/legacy/MessageBox.h"
#include "platform/Path.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/InputLine.h"
#include "ui/LayoutCheck.h"
#include "ui/ListBox.h"
#include "ui/StaticText.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
std::string SaveFolderPath(const char* name)
{
    // Without a file manager the result is an empty string, not a bare name. FillLists tests for
    // that and starts no search.
    return g_fileManager ? std::string(g_fileManager->GetInstallPath("Save\\")) + name : "";
}

cListBox* List(cWnd* dialog, int id)
{
    return static_cast<cListBox*>(dialog->FindChildrenWithId(id));
}

// The set's name line of the two name-entry boxes: 30 characters, focus on it.
cInputLine* NameLine(cDialog* box, float x, float y, float w, float h)
{
    const char* kTraceName = "NameLine";
    cInputLine* line = SNEW cInputLine(box);
    line->SetWnd(x, y, w, h, -1);
    line->SetInputLine(1, 0.8f, 30, 8.0f, 0xFFFAFAFA);
    line->SetStandard("", "");
    line->SetWndColor(box->GetColor(1, -1), box->GetColor(2, -1));
    line->SetActive();
    return line;
}
} // namespace

bool LegacyNameGiven(const char* text)
{
    // A null text counts as empty. Just the space character is skipped: "  a" is accepted at its
    // third character, "   " is refused, and a tab would count as a name.
    for (const char* p = text ? text : ""; *p; ++p)
        if (*p != ' ')
            return true;
    return false;
}

void LegacyRememberProfile(const char* fileName)
{
    GUARD("LegacyRememberProfile");
    // The buffer is cleared before the copy, so fileName must not point into g_lastProfileFile
    // itself. Null is stored as an empty name, which FillLists takes as nothing remembered.
    memset(g_lastProfileFile, 0, sizeof g_lastProfileFile);
    snprintf(g_lastProfileFile, 256, "%s", fileName ? fileName : "");
    // A list that cannot be written is logged by the writer; the choice still holds this run.
    WriteProfileList();
    UNGUARD;
}

// --- cDlgProfile ---

cDlgProfile::cDlgProfile(cWnd* parent)
    : cDialog(parent), m_pProfile(nullptr), m_nAction(0), m_nRenameIndex(-1)
{
    m_szRenameFile[0] = 0;
}

cDlgProfile::~cDlgProfile()
{
    cDlgProfile::DestroyDlg();
}

void cDlgProfile::DestroyDlg()
{
    GUARD("cDlgProfile::DestroyDlg");
    // The pointer is cleared after the delete because DestroyDlg can run twice, once on its own
    // and again from the destructor.
    SDELETE(m_pProfile);
    m_pProfile = nullptr;
    cDialog::DestroyDlg();
    UNGUARD;
}

void cDlgProfile::CreateDlg()
{
    GUARD("cDlgProfile::CreateDlg");
    // The scratch profile has to exist before FillLists runs further down, which otherwise returns
    // with empty lists. One left from an earlier CreateDlg is used again.
    if (!m_pProfile)
        m_pProfile = SNEW cProfile();
    SetWnd(62, 52, 516, 375, kId);
    LegacyBoxLook(this);
    m_stayOnTop = 0;
    SetCommand(109, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    LegacyToolTip(this);
    AddStripes(this, 33, 79, 118, 141);
    cButton* add = LegacyButton(this, 17, 83, 150, 32, "New", "Create a new profile", 110);
    cButton* rename =
        LegacyButton(this, 17, 131, 150, 32, "Rename", "Rename currently selected profile", 133);
    cButton* remove =
        LegacyButton(this, 17, 179, 150, 32, "Remove", "Delete currently selected profile", 113);
    LegacyText(this, 1, 0.9f, 12, 12, "Game Profiles");

    cCheckButton* always = SNEW cCheckButton(this);
    always->SetWnd(17, 312, 16, 16, kAlwaysId);
    always->SetStandard("Choose profile at starting game");
    always->SetButton("Always display profile dialog", 1, 0.7f, 0, 0xFFFAFAFA, 0xFFFAFAFA,
                      0xFFFAFAFA, 0xFFFAFAFA);
    always->SetTextPos(30, 8, -1);
    const uint32_t c1 = GetColor(1, -1), c2 = GetColor(2, -1);
    always->SetWndColor(c2, c2, c2, c2);
    // The flag is 1 for checked and 2 for unchecked, the same pair that command 567 writes back.
    // With another value the box keeps the state it was built with.
    if (g_profileListShowFlag == 1)
        always->SetCheck(1);
    else if (g_profileListShowFlag == 2)
        always->SetCheck(0);
    // After the first check, so that setting it up is not taken for the player's change.
    always->SetCommand(567, UI_EVENT_COMMAND, this);

    cImage* frame = SNEW cImage(this);
    frame->SetWnd(179, 52, 307, 238, -1);
    frame->SetStandard("", 1);
    frame->SetWndColor(c1);

    static const float kNameMargins[4] = {4, 0, 10, 11};
    static const float kFileMargins[4] = {0, 0, 10, 11};
    cListBox* names = LegacyListBox(this, 191, 82, 293, 206, kNamesId, 1, 12, kNameMargins);
    cListBox* files = LegacyListBox(this, 0, 0, 0, 0, kFilesId, 1, 12, kFileMargins);
    files->ShowWnd(0);

    cLabel* label = SNEW cLabel(this);
    label->SetText(1, 0.8f, 0);
    label->SetWndColor(0xFFFAFAFA, uint32_t(-1));
    label->Text(191, 64, "Available Profiles");
    label->SetStandard();
    label->SetSelAsocWnd(names, c2);

    // Both lists must exist by now, since FillLists looks them up by id, and the row count it
    // produces decides the button layout below. Passing true selects the last row when the
    // remembered one is missing.
    FillLists(true);

    cButton* ok;
    cButton* exit = nullptr;
    if (names->GetListLines() == 0)
    {
        AddStripes(this, 254, 308, 214, 40);
        ok = LegacyButton(this, 238, 312, 120, 32, "Ok", "Accept currently selected profile", 108);
        exit = LegacyButton(this, 364, 312, 120, 32, "Exit", "Exit Game", 145);
    }
    else
    {
        AddStripes(this, 380, 308, 88, 6);
        AddStripes(this, 380, 342, 88, 6);
        ok = LegacyButton(this, 364, 312, 120, 32, "Ok", "Accept currently selected profile", 108);
    }
    names->SetTabOrder(0);
    add->SetTabOrder(1);
    rename->SetTabOrder(2);
    remove->SetTabOrder(3);
    always->SetTabOrder(4);
    ok->SetTabOrder(5);
    if (exit)
        exit->SetTabOrder(6);
    // One more than the highest tab order given above: 0 to 5 without Exit, 0 to 6 with it.
    m_tabCount = exit ? 7 : 6;
    m_focus = names;
    m_selected = names;
    names->SetState(1);
    // Our fonts are wider than the layout was drawn for.
    UiFitTexts(this);
    UNGUARD;
}

void cDlgProfile::FillLists(bool fallback)
{
    GUARD("cDlgProfile::FillLists");
    cListBox* names = List(this, kNamesId);
    cListBox* files = List(this, kFilesId);
    if (!names || !files || !m_pProfile)
        return;
    bool found = false;
    WIN32_FIND_DATAA entry;
    const std::string pattern = SaveFolderPath("save*.*");
    HANDLE search =
        pattern.empty() ? INVALID_HANDLE_VALUE : FindFirstFileA(pattern.c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE)
    {
        do
        {
            // Only what reads as a profile is listed, each row under its own file name, so that
            // Remove deletes the file the row shows.
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            // Load fills the scratch profile, whose display name is used just below. A skipped
            // entry still moves the search on, because continue in a do-while goes to the
            // FindNextFileA test.
            if (!m_pProfile->Load(entry.cFileName))
                continue;
            names->AddItem(m_pProfile->displayName, 1, uint32_t(-1));
            files->AddItem(entry.cFileName, 1, uint32_t(-1));
            if (strcmp(entry.cFileName, g_lastProfileFile) == 0)
            {
                names->SelectItem(names->GetListLines() - 1);
                found = true;
            }
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    // The fallback takes the last row: with three rows and a remembered file that is not listed,
    // row 2 is selected. An empty list is left without a selection.
    if (fallback && (!g_lastProfileFile[0] || !found) && names->GetListLines() > 0)
        names->SelectItem(names->GetListLines() - 1);
    UNGUARD;
}

// Callers set m_nAction first, to 0 or 15, so that an answer with code 20 arriving afterwards
// neither removes a profile nor exits.
void cDlgProfile::Message(const char* text)
{
    GUARD("cDlgProfile::Message");
    cMessageBox* box = SNEW cMessageBox(this);
    box->CreateDlg(377, 187, text);
    UNGUARD;
}

void cDlgProfile::HandleEvent(tEvent* e)
{
    GUARD("cDlgProfile::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    const int code = e->command.code;
    // This first switch is a filter: codes not listed here return with the event left uncleared. A
    // new command has to be added here as well as in the second switch.
    switch (code)
    {
    case 20:
    case 108:
    case 109:
    case 110:
    case 113:
    case 133:
    case 145:
    case 555:
    case 556:
    case 567:
        break;
    default:
        return;
    }
    ClearEvent(e);
    cListBox* names = List(this, kNamesId);
    if (!names)
        return;
    cListBox* files = List(this, kFilesId);
    // The selection is read once, here. The Remove branch relies on this, since it needs the same
    // index for the file list after the name list has already changed.
    const int selected = names->GetSelectedItem();
    cWnd* host = LegacyRootWindow(this);
    switch (code)
    {
    case 108:
        if (selected < 0)
        {
            m_nAction = 0;
            Message("Select a profile first");
            break;
        }
        if (files)
        {
            const char* file = files->GetTextItem(selected);
            // This is where the current profile changes. Its own fileName, not the row's text, is
            // then remembered, and the host is told with 589 before the close command is posted.
            if (g_profile && file)
                g_profile->Load(file);
            LegacyRememberProfile(g_profile ? g_profile->fileName : "");
            PostCommand(UI_EVENT_COMMAND, 589, host);
        }
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        break;
    case 109:
        if (selected < 0)
        {
            m_nAction = 15;
            Message("No profile selected");
        }
        else
            PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        break;
    case 110:
    {
        m_nAction = 1;
        cDlgConfirmationInput2* box = SNEW cDlgConfirmationInput2(this);
        box->CreateDlg(0);
        break;
    }
    case 133:
    {
        const char* file = files && selected >= 0 ? files->GetTextItem(selected) : nullptr;
        if (!file)
        {
            m_nAction = 0;
            Message("Select a profile first");
            break;
        }
        m_nAction = 2;
        // The row is kept for the 556 answer, which arrives after the name box has written the
        // file.
        m_nRenameIndex = selected;
        snprintf(m_szRenameFile, sizeof m_szRenameFile, "%s", file);
        cDlgConfirmationInput2* box = SNEW cDlgConfirmationInput2(this);
        box->CreateDlg(1);
        box->SetSelectedItem(m_szRenameFile);
        break;
    }
    case 113:
    {
        if (selected < 0)
        {
            m_nAction = 0;
            Message("Select a profile first");
            break;
        }
        m_nAction = 3;
        const char* name = names->GetTextItem(selected);
        const std::string detail = std::string("<") + (name ? name : "") + ">";
        cDlgConfirmation2* box = SNEW cDlgConfirmation2(this);
        box->CreateDlg(377, 187, "Delete profile", detail.c_str());
        break;
    }
    case 145:
    {
        m_nAction = 4;
        cDlgConfirmation* box = SNEW cDlgConfirmation(this);
        box->CreateDlg(377, 187, "Are you sure you want to exit?");
        break;
    }
    // A confirmed question. m_nAction tells which one it was: 3 removes the selected row, 4 asks
    // the host to exit with 150. Other values do nothing, and the reset to 0 keeps a repeated 20
    // from acting again.
    case 20:
        if (m_nAction == 3 && selected >= 0)
        {
            names->DeleteItem(selected);
            const int left = names->GetListLines();
            // The row that moves up into the gap is selected, or else the new last one. Of rows 0
            // to 2, removing 1 selects 1 again; removing 2 leaves two rows and selects 1.
            if (left > 0)
                names->SelectItem(selected < left ? selected : left - 1);
            if (files && files->GetTextItem(selected))
            {
                // The name is copied before its row is deleted, because the file on disk is
                // deleted by it afterwards.
                const std::string file = files->GetTextItem(selected);
                files->DeleteItem(selected);
                DeleteFileA(SaveFolderPath(file.c_str()).c_str());
            }
        }
        else if (m_nAction == 4)
            PostCommand(UI_EVENT_COMMAND, 150, host);
        m_nAction = 0;
        break;
    case 555:
        // The same reader as at start-up: an unreadable list keeps the values, and the name
        // always ends inside its buffer.
        ReadProfileList();
        names->ClearList();
        if (files)
            files->ClearList();
        // A new profile that was saved is remembered before 555 is posted, so its row is found and
        // selected. With false, no other row is chosen in its place.
        FillLists(false);
        break;
    case 556:
    {
        const char* file = files ? files->GetTextItem(m_nRenameIndex) : nullptr;
        // The display name is read back from the file instead of being taken from the name box, so
        // the row shows what was stored. The file keeps its name, so the hidden list needs no
        // change.
        if (file && m_pProfile && m_pProfile->Load(file))
        {
            names->ReplaceItem(m_nRenameIndex, m_pProfile->displayName);
            names->SelectItem(m_nRenameIndex);
        }
        break;
    }
    case 567:
        if (cWnd* w = FindChildrenWithId(kAlwaysId))
            g_profileListShowFlag = static_cast<cCheckButton*>(w)->GetCheck() ? 1 : 2;
        break;
    default:
        break;
    }
    UNGUARD;
}

// --- cDlgConfirmationInput2 ---

cDlgConfirmationInput2::cDlgConfirmationInput2(cWnd* parent) : cDialog(parent), m_nMode(-1)
{
    m_szFileName[0] = 0;
}

void cDlgConfirmationInput2::SetSelectedItem(const char* fileName)
{
    snprintf(m_szFileName, sizeof m_szFileName, "%s", fileName ? fileName : "");
}

void cDlgConfirmationInput2::CreateDlg(int mode)
{
    GUARD("cDlgConfirmationInput2::CreateDlg");
    m_nMode = mode;
    float x, y;
    LegacyFixedPos(m_parent, 97, 160, &x, &y);
    SetWnd(x, y, 445, 160, -1);
    LegacyBoxLook(this);
    m_stayOnTop = 0;
    SetCommand(UI_CMD_NO, UI_EVENT_COMMAND, this);
    // Enter gets the code of the Ok button, so both go through the same branch of HandleEvent.
    SetCommandEnter(152, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    LegacyToolTip(this);
    AddStripes(this, 231, 93, 167, 40);
    cButton* ok = LegacyButton(this, 215, 97, 96, 32, "Ok", "Do action", 152);
    cButton* cancel = LegacyButton(this, 318, 97, 96, 32, "Cancel", "Cancel action", UI_CMD_NO);
    if (mode == 0)
        LegacyText(this, 1, 0.9f, 12, 12, "Enter new profile name");
    else if (mode == 1)
        LegacyText(this, 1, 0.9f, 12, 12, "Enter new name");
    cInputLine* line = NameLine(this, 73, 48, 343, 26);
    cFont* font = GetFont(1);
    const int h = font ? int(font->m_fCellHeight * 0.8f) : 0;
    // Centres the label beside the 26-unit entry: a cell height of 20 gives h = 16 and y = 48 + 10
    // / 2 = 53. Without a font h is 0 and the label starts at 61.
    LegacyText(this, 1, 0.8f, 25, 48.0f + float(26 - h) / 2.0f, "Name");
    line->SetTabOrder(0);
    ok->SetTabOrder(1);
    cancel->SetTabOrder(2);
    m_tabCount = 3;
    m_focus = line;
    m_selected = line;
    line->SetState(1);
    // Our fonts are wider than the layout was drawn for.
    UiFitTexts(this);
    UNGUARD;
}

void cDlgConfirmationInput2::HandleEvent(tEvent* e)
{
    GUARD("cDlgConfirmationInput2::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND || e->command.code != 152)
        return;
    ClearEvent(e);
    std::string text;
    for (cWnd* c = m_firstChild; c; c = c->m_nextSibling)
        if (c->m_type == WND_INPUTLINE)
            text = static_cast<cInputLine*>(c)->GetText();
    // A blank name leaves this box open, because the return comes before a close command is
    // posted.
    if (!LegacyNameGiven(text.c_str()))
    {
        cMessageBox* box = SNEW cMessageBox(m_parent);
        box->CreateDlg(377, 187, "Write a profile name first");
        return;
    }
    if (m_nMode != 0 && m_nMode != 1)
    {
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        return;
    }
    PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
    cProfile* profile = SNEW cProfile();
    if (m_nMode == 0)
    {
        profile->CreateNewProfile(text.c_str());
        // The name is remembered just when the file was written, so the remembered name does not
        // point to a profile that was not saved. The parent is told either way and rebuilds its
        // lists.
        if (profile->Save(nullptr))
            LegacyRememberProfile(profile->fileName);
        PostCommand(UI_EVENT_COMMAND, 555, m_parent);
    }
    else
    {
        // A file that no longer reads is not replaced by an empty profile under the new name.
        if (profile->Load(m_szFileName))
        {
            // The whole field is cleared first, so no end of a longer old name stays behind the
            // new one: when "Longname" becomes "Abc", the bytes after "Abc" are zero.
            memset(profile->displayName, 0, sizeof profile->displayName);
            snprintf(profile->displayName, sizeof profile->displayName, "%s", text.c_str());
            profile->Save(m_szFileName);
        }
        PostCommand(UI_EVENT_COMMAND, 556, m_parent);
    }
    SDELETE(profile);
    UNGUARD;
}
