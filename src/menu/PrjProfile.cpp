/*
 * Lets the player choose, create, rename and remove profile files. cPrjProfile fills two list
 * boxes from the profile folder, one with display names and a hidden one with file names, and both
 * must keep the same rows in the same order. The two name dialogs change files themselves and then
 * post PROFILE_CMD_CREATED or PROFILE_CMD_RENAMED to their parent, which reads the result back
 * from disk. Message and question boxes share one answer command, so pendingQuestion records what
 * an answer belongs to. Ok loads the chosen file into g_profile and remembers its name for the
 * next start.
 */
#include "menu/PrjProfile.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "menu/Menu.h"
#include "menu/PrjMessageBox.h"
#include "menu/Profile.h"
#include "platform/Path.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/Group.h"
#include "ui/InputLine.h"
#include "ui/ListBox.h"
#include "ui/StaticText.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kProfileTitleColour = 0xFFECE59B;
constexpr uint32_t kProfileListNormal = 0xFF989D69;
constexpr uint32_t kProfileListSelected = 0xFFDDD151;
constexpr uint32_t kProfileListCursor = 0xFFE6D1B1;
constexpr float kProfileButtonWidth = 134.0f;
constexpr float kProfileButtonHeight = 42.0f;
// Both name dialogs use this length, so a name typed when the profile was created fits the line
// again when it is renamed.
constexpr int kProfileNameLength = 18;

// Sets the scale on the font object and leaves it there, so each measurement sets its own first. A
// missing font gives 0.
float ProfileTextWidth(cWnd* w, int font, float size, const char* text)
{
    cFont* f = w->GetFont(font);
    if (!f)
        return 0.0f;
    f->m_fScaleX = f->m_fScaleY = size;
    return f->GetTextWidth(text);
}

cStaticText* ProfileAddText(cDialog* d, int font, float size, float x, float y, const char* text)
{
    cStaticText* t = SNEW cStaticText(d);
    t->SetText(font, size, 0);
    t->SetWndColor(kProfileTitleColour, uint32_t(-1));
    t->Text(x, y, text);
    t->SetStandard();
    return t;
}

// A title of font 0 at 0.8, centred across a span of the dialog.
cStaticText* ProfileAddTitle(cDialog* d, float left, float span, float y, const char* text)
{
    return ProfileAddText(d, 0, 0.8f, left + (span - ProfileTextWidth(d, 0, 0.8f, text)) / 2.0f, y,
                          text);
}

// Blank: nothing but spaces.
bool ProfileNameBlank(const char* text)
{
    // Null and empty text pass as blank too, since the loop then finds nothing to reject. A tab is
    // not a space, so it makes a name count as written.
    for (const char* c = text; c && *c; ++c)
        if (*c != ' ')
            return false;
    return true;
}

// Fills the whole field with zeros and then copies at most size - 1 bytes, so the result is
// terminated: "abcdef" into a field of 4 becomes "abc". Null gives an empty field. The source must
// not lie inside the target, because the target is cleared first.
void ProfileCopyField(char* to, size_t size, const char* from)
{
    memset(to, 0, size);
    if (from)
        memcpy(to, from, strnlen(from, size - 1));
}

// Remembers the file as the last selected profile and writes the list file.
void ProfileRemember(const char* file)
{
    // The list file keeps 256 bytes of the name.
    memset(g_lastProfileFile, 0, sizeof g_lastProfileFile);
    // Null leaves the name empty, which is how a removed profile is forgotten. The limit of 255
    // keeps the last zero byte as terminator. The file argument must not point into
    // g_lastProfileFile, which has just been cleared.
    if (file)
        memcpy(g_lastProfileFile, file, strnlen(file, 255));
    WriteProfileList();
}

// The entry line of the two name dialogs; it has the keyboard focus.
cInputLine* ProfileAddNameLine(cDialog* d, const char* text)
{
    cInputLine* line = SNEW cInputLine(d);
    // 39.5 centres the 400 wide line in the 479 wide box. The line has the id -1, so the handlers
    // read it through the dialog's data and not by an id lookup.
    line->SetWnd(39.5f, 71, 400, 32, -1);
    line->SetInputLine(1, 0.6f, kProfileNameLength, 8, 0xFFFFFFFF);
    line->SetStandard("", text);
    line->SetWndColor(d->GetColor(2, -1), d->GetColor(1, -1));
    return line;
}

// The name dialogs' Ok and Cancel with their stripes, the line first in the tab order and
// being edited.
// The stripes lie at stripeY and 15 units below it.
void ProfileAddNameButtons(cDialog* d, float buttonY, float stripeY, cInputLine* line, cWnd* middle)
{
    // The last argument takes the place of a dialog height, and the stripes come out 58 above it.
    // The box for a new profile passes 214, which gives its real height of 272; the rename box
    // passes 131, which gives 189.
    PrjAddStripes(d, 479, stripeY + 58);
    cButton* ok = PrjAddButton(d, 78, buttonY, kProfileButtonWidth, kProfileButtonHeight,
                               "Do action", "Ok", PROFILE_CMD_NAME_OK);
    cButton* cancel = PrjAddButton(d, 267, buttonY, kProfileButtonWidth, kProfileButtonHeight,
                                   "Cancel action", "Cancel", UI_CMD_NO);
    int tab = 0;
    line->SetTabOrder(tab++);
    if (middle)
        middle->SetTabOrder(tab++);
    ok->SetTabOrder(tab++);
    cancel->SetTabOrder(tab++);
    d->m_tabCount = tab;
    d->m_focus = line;
    d->m_selected = line;
    line->SetActive();
}

// The name dialogs' boxes: centred, the light frame, modal but not kept on top.
void ProfileOpenNameBox(cDialog* d, float height, const char* title)
{
    PrjCentreDialog(d, 479, height);
    PrjOpenBox(d, UI_CMD_NO, PROFILE_CMD_NAME_OK);
    d->m_stayOnTop = 0;
    PrjAddToolTip(d, 0.5f);
    ProfileAddTitle(d, 0, 479, 28, title);
}

// The name dialogs pass their own parent here, so the message belongs to the profile dialog and
// not to the box whose name was refused.
void ProfileMessage(cWnd* parent, const char* text)
{
    cPrjMessageBox* box = SNEW cPrjMessageBox(parent);
    box->CreateDlg(377, 187, text);
}

// The line's text (the standard data of a name dialog starts with it).
std::string ProfileNameOf(cDialog* d)
{
    // One zero byte more than the dialog reports keeps the text terminated even when the data
    // fills its whole size. A negative size is treated as 0.
    std::vector<char> data(size_t(std::max(d->DataSize(), 0)) + 1, 0);
    d->GetData(data.data());
    return std::string(data.data(), strnlen(data.data(), data.size()));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// cPrjProfile

cPrjProfile::~cPrjProfile()
{
    GUARD("cPrjProfile::~cPrjProfile");
    // DestroyDlg may have run before. It sets workProfile to null after deleting it, so the
    // scratch profile is not deleted twice.
    DestroyDlg();
    UNGUARD;
}

void cPrjProfile::DestroyDlg()
{
    GUARD("cPrjProfile::DestroyDlg");
    if (workProfile)
        SDELETE(workProfile);
    workProfile = nullptr;
    cDialog::DestroyDlg();
    UNGUARD;
}

// Finds the list by its id on each call, so there is no stored pointer to go stale. The callers
// check for null. The cast is there because the lookup is made on a non-const window from a const
// method.
cListBox* cPrjProfile::NameList() const
{
    return static_cast<cListBox*>(
        const_cast<cPrjProfile*>(this)->FindChildrenWithId(PROFILE_LIST_ID));
}

cListBox* cPrjProfile::FileList() const
{
    return static_cast<cListBox*>(
        const_cast<cPrjProfile*>(this)->FindChildrenWithId(PROFILE_FILE_LIST_ID));
}

// Climbs to the window without a parent, which receives the menu commands for changed settings and
// for quitting. A dialog without a parent is its own host.
cWnd* cPrjProfile::Host()
{
    cWnd* w = this;
    while (w->m_parent)
        w = w->m_parent;
    return w;
}

void cPrjProfile::Message(const char* text)
{
    ProfileMessage(this, text);
}

// The order of the steps matters: both lists must be children before FillLists looks them up, and
// they must be filled before the row count decides about the Exit button.
void cPrjProfile::CreateDlg()
{
    GUARD("cPrjProfile::CreateDlg");
    if (!workProfile)
        workProfile = SNEW cProfile();
    PrjCentreDialog(this, 559, 425);
    m_id = PROFILE_DIALOG_ID;
    // The name boxes pass UI_CMD_NO here. This dialog passes its own command instead, so that
    // HandleEvent can refuse to close while no profile is selected.
    PrjOpenBox(this, PROFILE_CMD_ESCAPE, UI_CMD_NONE);
    m_stayOnTop = 0;
    PrjAddToolTip(this, 0.5f);

    ProfileAddTitle(this, 0, 559, 28, "Select Profile");
    cImage* frame = SNEW cImage(this);
    frame->SetWnd(36, 77, 318, 268, -1);
    frame->SetStandard(nullptr, 0);
    frame->SetWndColor(GetColor(1, -1));
    ProfileAddTitle(this, 36, 318, 105, "Available Profiles");

    cListBox* names = SNEW cListBox(this);
    names->SetWnd(76, 143, 252, 182, PROFILE_LIST_ID);
    names->SetScrollerCell(15);
    names->SetListColors(1, 0.6f, kProfileListNormal, kProfileListSelected, kProfileListCursor);
    names->SetScrollProperties(0, 1, 0, 5, 0, 0);
    names->SetScrollerTextD(6, 0, 20, 0);
    names->SetScrollerStyles(2, 0, int(kProfileListCursor));
    names->SetScrollerButtons(31, 14, 14, 31, 28, 21, 21, 28);
    names->SetSound(2, GetSound(10));
    names->SetListScrollerTex(GetTex(1), GetTex(2), GetTex(5), GetTex(6), GetTex(3), GetTex(7),
                              nullptr, GetTex(4), GetTex(8));
    const uint32_t c2 = GetColor(2, -1);
    names->SetWndColor(c2, c2, c2, c2);
    names->SetDlgParent(this);
    AddChild(names);

    // This list has no size and is hidden. It serves as storage that holds, for each visible name,
    // the file on the same row.
    cListBox* files = SNEW cListBox(this);
    files->SetWnd(0, 0, 0, 0, PROFILE_FILE_LIST_ID);
    files->SetListColors(1, 0.8f, kProfileListNormal, kProfileListSelected, kProfileListCursor);
    files->SetDlgParent(this);
    files->ShowWnd(0);
    AddChild(files);

    // True asks for a fallback selection when the remembered profile is not among the files.
    FillLists(true);

    cButton* newButton =
        PrjAddButton(this, 383, 102, 147, 42, "Create a new profile", "New", PROFILE_CMD_NEW);
    cButton* rename = PrjAddButton(this, 383, 159, 147, 42, "Rename currently selected profile",
                                   "Rename", PROFILE_CMD_RENAME);
    cButton* remove = PrjAddButton(this, 383, 216, 147, 42, "Delete currently selected profile",
                                   "Remove", PROFILE_CMD_REMOVE);
    // Exit is offered only when no profile was found at opening. The choice is made once here and
    // is not repeated when the lists change later.
    cButton* exitButton = nullptr;
    if (names->GetListLines() == 0)
        exitButton = PrjAddButton(this, 383, 299, 147, 42, "Exit Game", "Exit", PROFILE_CMD_EXIT);
    cButton* ok = PrjAddButton(this, 383, 356, 147, 42, "Accept currently selected profile", "Ok",
                               PROFILE_CMD_OK);

    cCheckButton* show = SNEW cCheckButton(this);
    show->SetWnd(42, 368, 18, 18, PROFILE_SHOW_CHECK_ID);
    show->SetStandard("Choose profile at starting game");
    show->SetButton("Always display profile dialog", 1, 0.6f, 0, kProfileListNormal,
                    kProfileListNormal, kProfileListNormal, kProfileListNormal);
    show->SetTextPos(30, 0, -1);
    // The box in the radio buttons' colours (a check box has no tint of its own).
    show->SetWndColor(GetColor(2, -1), GetColor(2, -1), GetColor(1, -1), GetColor(2, -1));
    show->cWnd::SetCommand(PROFILE_CMD_SHOW_FLAG, UI_EVENT_COMMAND, this);
    // The flag value 1 means ticked and any other value means unticked. The handler stores 2 for
    // off.
    show->m_checked = g_profileListShowFlag == 1 ? 1 : 0;

    // The array sets the tab order apart from the order of creation: Exit comes last although it
    // is made before Ok. A missing Exit is skipped without leaving a gap, so the count is 6 or 7.
    cWnd* order[] = {names, newButton, rename, remove, show, ok, exitButton};
    int tab = 0;
    for (cWnd* w : order)
        if (w)
            w->SetTabOrder(tab++);
    m_tabCount = tab;
    m_focus = names;
    UNGUARD;
}

// Rebuilds both lists from the folder and selects the row of the remembered file. With creation
// false and that file absent, no row is selected here, so the user has to pick one.
void cPrjProfile::FillLists(bool creation)
{
    GUARD("cPrjProfile::FillLists");
    cListBox* names = NameList();
    cListBox* files = FileList();
    if (!names || !files || !workProfile)
        return;
    names->ClearList();
    files->ClearList();
    // An empty folder name skips the search, and both lists then stay empty.
    const std::string folder = ProfileFolder();
    int selected = -1;
    if (!folder.empty())
    {
        // The search answers in sorted order, so the rows keep their order between runs.
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "save*.*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE)
        {
            do
            {
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    continue;
                // A file that does not load keeps the name the scratch profile held; its row
                // still names its own file, so Remove and Rename act on that file.
                workProfile->Load(found.cFileName);
                // Both additions belong together. A row added to one list alone would make all
                // later rows point at the wrong file.
                names->AddItem(workProfile->displayName, 1, 0xFFFFFFFF);
                files->AddItem(found.cFileName, 1, 0xFFFFFFFF);
                // The row just added is the last one: after the third file there are 3 lines and
                // the index is 2. The comparison is exact, including upper and lower case.
                if (g_lastProfileFile[0] && strcmp(found.cFileName, g_lastProfileFile) == 0)
                    selected = names->GetListLines() - 1;
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
    }
    // The fallback is the last row. With an empty list this gives 0 - 1 = -1, and the test below
    // then selects nothing.
    if (selected < 0 && creation)
        selected = names->GetListLines() - 1;
    if (selected >= 0)
    {
        names->SelectItem(selected);
        files->SelectItem(selected);
    }
    UNGUARD;
}

void cPrjProfile::HandleEvent(tEvent* e)
{
    GUARD("cPrjProfile::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND || e->command.target != this)
        return;
    cListBox* names = NameList();
    cListBox* files = FileList();
    // The selection is read after the base class has handled the event, and one row index serves
    // both lists. A row of 0 or more also proves that names is not null, and the cases below rely
    // on that.
    const int row = names ? names->GetSelectedItem() : -1;
    const char* file = row >= 0 && files ? files->GetTextItem(row) : nullptr;
    switch (e->command.code)
    {
    case PROFILE_CMD_OK:
        if (row < 0 || !file)
        {
            // Clearing the pending question keeps the answer to this message from being taken for
            // the answer to an earlier question.
            pendingQuestion = PROFILE_PENDING_NONE;
            Message("Select a profile first");
            break;
        }
        if (g_profile)
        {
            // A file that no longer opens leaves the current profile as it was.
            g_profile->Load(file);
            // The name is taken from g_profile and not from the row, so after a failed load the
            // profile that is still current is the one remembered.
            ProfileRemember(g_profile->fileName);
        }
        PostCommand(UI_EVENT_COMMAND, MENU_CMD_SETTINGS_CHANGED, Host());
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        break;
    case PROFILE_CMD_ESCAPE:
        if (row < 0)
        {
            pendingQuestion = PROFILE_PENDING_NOTHING_SELECTED;
            Message("No profile selected");
            break;
        }
        // Leaving this way needs a selected row but does not load it: g_profile and the remembered
        // file stay as they were.
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        break;
    case PROFILE_CMD_NEW:
    {
        pendingQuestion = PROFILE_PENDING_NEW;
        cPrjConfirmationInput* input = SNEW cPrjConfirmationInput(this);
        input->CreateDlg();
        break;
    }
    case PROFILE_CMD_REMOVE:
    {
        if (row < 0 || !file)
        {
            pendingQuestion = PROFILE_PENDING_NONE;
            Message("Select a profile first");
            break;
        }
        pendingQuestion = PROFILE_PENDING_REMOVE;
        const std::string name = std::string("<") + names->GetTextItem(row) + ">";
        cPrjConfirmation2* question = SNEW cPrjConfirmation2(this);
        question->CreateDlg(479, 190, "Delete profile", name.c_str());
        break;
    }
    case PROFILE_CMD_RENAME:
    {
        if (row < 0 || !file)
        {
            pendingQuestion = PROFILE_PENDING_NONE;
            Message("Select a profile first");
            break;
        }
        // The row is kept in a member because PROFILE_CMD_RENAMED arrives as a separate event
        // after the name box has done its work.
        pendingQuestion = PROFILE_PENDING_RENAME;
        renameRow = row;
        ProfileCopyField(renameFile, sizeof renameFile, file);
        cPrjConfirmationInput2* input = SNEW cPrjConfirmationInput2(this);
        // Both setters must run before CreateDlg, which puts the selected name into the entry
        // line.
        input->SetSelectedItem(file);
        input->SetSelectedName(names->GetTextItem(row));
        input->CreateDlg();
        break;
    }
    case PROFILE_CMD_EXIT:
    {
        pendingQuestion = PROFILE_PENDING_EXIT;
        cPrjConfirmation* question = SNEW cPrjConfirmation(this);
        question->CreateDlg(479, 190, "Are you sure you want to exit?");
        break;
    }
    // This one command answers every box, so pendingQuestion picks the action. While it stands for
    // a new profile or a rename, the answer does nothing but reset it.
    case UI_CMD_ANSWERED_YES:
        if (pendingQuestion == PROFILE_PENDING_REMOVE && row >= 0 && file)
        {
            // A copy is taken before the rows go, because the file name is still needed to delete
            // the file and to compare it with the remembered one.
            const std::string removed = file;
            names->DeleteItem(row);
            files->DeleteItem(row);
            const int left = names->GetListLines();
            if (left > 0)
            {
                // The selection stays at the same position or moves up from the end. Removing row
                // 2 of 3 leaves 2 rows and selects row 1; removing row 0 selects the row that
                // moved into its place.
                names->SelectItem(std::min(row, left - 1));
                files->SelectItem(std::min(row, left - 1));
            }
            // The rows are already gone at this point. If the file cannot be deleted, this is
            // logged, and the file appears again the next time FillLists reads the folder.
            const std::string folder = ProfileFolder();
            if (!folder.empty() && !DeleteFileA((folder + removed).c_str()))
                LogPrintf(LOG_APP, "Could not remove the profile file '%s'\n", removed.c_str());
            // The next start must not look for the file.
            if (strcmp(g_lastProfileFile, removed.c_str()) == 0)
                ProfileRemember(nullptr);
        }
        else if (pendingQuestion == PROFILE_PENDING_EXIT)
            PostCommand(UI_EVENT_COMMAND, MENU_CMD_QUIT, Host());
        // Reset after each answer, so that a later yes from another box cannot repeat the removal
        // or the exit.
        pendingQuestion = PROFILE_PENDING_NONE;
        break;
    case PROFILE_CMD_CREATED:
        // The new profile is the remembered one now: its row is selected.
        ReadProfileList();
        // The list file was read again just before, since the row to select is found by comparing
        // with g_lastProfileFile.
        FillLists(false);
        break;
    case PROFILE_CMD_RENAMED:
        // The stored row is checked against the current number of lines, because the lists may
        // have changed since the rename began.
        if (workProfile && files && names && renameRow >= 0 && renameRow < names->GetListLines())
        {
            const char* renamed = files->GetTextItem(renameRow);
            // The new name is read back from the file, so the row shows what was really saved. If
            // the file does not load, the old text stays and the row is still selected.
            if (renamed && workProfile->Load(renamed))
                names->ReplaceItem(renameRow, workProfile->displayName);
            names->SelectItem(renameRow);
            files->SelectItem(renameRow);
        }
        break;
    case PROFILE_CMD_SHOW_FLAG:
        if (cCheckButton* show =
                static_cast<cCheckButton*>(FindChildrenWithId(PROFILE_SHOW_CHECK_ID)))
            g_profileListShowFlag = show->GetCheck() ? 1 : 2;
        break;
    // Returns without clearing the event, so commands meant for other handlers are left intact.
    default:
        return;
    }
    ClearEvent(e);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cPrjConfirmationInput

void cPrjConfirmationInput::CreateDlg()
{
    GUARD("cPrjConfirmationInput::CreateDlg");
    ProfileOpenNameBox(this, 272, "Enter Profile Name");
    cInputLine* line = ProfileAddNameLine(this, "");

    // The radio buttons are children of this group and their x counts from its left edge. The last
    // one starts at 260 and is 120 wide, which fills the group's 380 exactly.
    cGroup* group = SNEW cGroup(this);
    group->SetWnd(49.5f, 130, 380, 36, PROFILE_DIFFICULTY_GROUP_ID);
    group->SetStandard();
    const struct
    {
        const char* caption;
        float x;
        int id;
    } choices[] = {{"Easy", 0, PROFILE_EASY_ID},
                   {"Normal", 130, PROFILE_NORMAL_ID},
                   {"Hard", 260, PROFILE_HARD_ID}};
    const uint32_t c1 = GetColor(1, -1), c2 = GetColor(2, -1);
    for (const auto& c : choices)
    {
        cRadioButton* radio = SNEW cRadioButton(group);
        radio->SetWnd(c.x, 0, 120, 36, c.id);
        radio->SetStandard(nullptr);
        radio->SetDlgParent(group);
        radio->SetButton(c.caption, 0, 0.8f, 1, 0xFFA17349, 0xFF966736, 0xFFAC8446, 0xFFA17349);
        radio->SetSound(2, GetSound(1));
        radio->SetSound(1, GetSound(0));
        radio->SetWndColor(c2, c2, c1, c2);
        // Normal is the choice at opening. The button's own mark and the group's active button are
        // set together so that the two agree, and the handler's default difficulty of 2 stands for
        // the same choice.
        if (c.id == PROFILE_NORMAL_ID)
        {
            radio->m_checked = 1;
            group->SetActive(radio);
        }
    }
    ProfileAddNameButtons(this, 205, 214, line, group);
    UNGUARD;
}

// Creates the profile in a temporary object and saves it twice: first with just the name, so that
// it has a file to remember, and then with its first game and difficulty. g_profile is not
// touched; the new profile becomes current only when the list dialog's Ok loads it.
void cPrjConfirmationInput::HandleEvent(tEvent* e)
{
    GUARD("cPrjConfirmationInput::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND || e->command.target != this ||
        e->command.code != PROFILE_CMD_NAME_OK)
        return;
    ClearEvent(e);
    // The data: the name with its terminator, then the difficulty (1 << the checked choice).
    std::vector<char> data(size_t(std::max(DataSize(), 0)) + 1, 0);
    GetData(data.data());
    const std::string name(data.data(), strnlen(data.data(), data.size()));
    int32_t difficulty = 2;
    // The difficulty is taken only if it lies wholly inside the data. For "Bob" that needs 3 + 1 +
    // 4 = 8 bytes, and the number is read from offset 4. It is copied bytewise because that offset
    // depends on the name's length and need not be aligned.
    if (name.size() + 1 + sizeof difficulty <= data.size())
        memcpy(&difficulty, data.data() + name.size() + 1, sizeof difficulty);
    if (ProfileNameBlank(name.c_str()))
    {
        // Returns before the close is posted, so the box stays open for another name.
        ProfileMessage(m_parent, "Write a name first");
        return;
    }
    PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
    cProfile* profile = SNEW cProfile();
    profile->CreateNewProfile(name.c_str());
    // A failed save is the store's to report; the new row simply does not appear.
    profile->Save(nullptr);
    // Must come before PROFILE_CMD_CREATED is handled: the parent reads the list file again and
    // selects the row whose file is remembered there.
    ProfileRemember(profile->fileName);
    PostCommand(UI_EVENT_COMMAND, PROFILE_CMD_CREATED, m_parent);
    profile->CreateNewGame("default");
    profile->currentGame = 0;
    // The difficulty belongs to the game and not to the profile, so the game has to be created and
    // made current first. Without a current game the value is dropped.
    if (cProfileGame* game = profile->GetCurrentGame())
        game->difficulty = difficulty;
    // The first save was made before the game existed. This one puts the game and its difficulty
    // into the file.
    profile->Save(nullptr);
    SDELETE(profile);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cPrjConfirmationInput2

int cPrjConfirmationInput2::SetSelectedItem(const char* text)
{
    ProfileCopyField(selectedFile, sizeof selectedFile, text);
    // Returns the length of the stored text with its terminator, after any shortening: "Bob" gives
    // 4 and null gives 1.
    return int(strlen(selectedFile)) + 1;
}

int cPrjConfirmationInput2::SetSelectedName(const char* text)
{
    ProfileCopyField(selectedName, sizeof selectedName, text);
    return int(strlen(selectedName)) + 1;
}

void cPrjConfirmationInput2::CreateDlg()
{
    GUARD("cPrjConfirmationInput2::CreateDlg");
    ProfileOpenNameBox(this, 190, "Enter New Profile Name");
    cInputLine* line = ProfileAddNameLine(this, selectedName);
    // This box's row sits a little higher than the standard one.
    ProfileAddNameButtons(this, 121, 131, line, nullptr);
    UNGUARD;
}

// Changes the display name inside the profile's file and leaves the file name alone, so the
// parent's hidden list stays right. The file is loaded first, so that everything else in it is
// written back with the new name.
void cPrjConfirmationInput2::HandleEvent(tEvent* e)
{
    GUARD("cPrjConfirmationInput2::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND || e->command.target != this ||
        e->command.code != PROFILE_CMD_NAME_OK)
        return;
    ClearEvent(e);
    const std::string name = ProfileNameOf(this);
    if (ProfileNameBlank(name.c_str()))
    {
        ProfileMessage(m_parent, "Write a profile name first");
        return;
    }
    PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
    cProfile* profile = SNEW cProfile();
    // A file that is gone is not made again as an empty profile.
    if (profile->Load(selectedFile))
    {
        ProfileCopyField(profile->displayName, sizeof profile->displayName, name.c_str());
        if (profile->Save(selectedFile))
        {
            // The current profile's own file: a later save must not write the old name back.
            if (g_profile && strcmp(g_profile->fileName, selectedFile) == 0)
                ProfileCopyField(g_profile->displayName, sizeof g_profile->displayName,
                                 name.c_str());
        }
        // Posted even when the save failed. The parent loads the file again, so its row then shows
        // the name that is on disk.
        PostCommand(UI_EVENT_COMMAND, PROFILE_CMD_RENAMED, m_parent);
    }
    else
        LogPrintf(LOG_APP, "Could not rename the profile '%s': it does not open\n", selectedFile);
    // The temporary profile is owned here and is deleted whether the load succeeded or not.
    SDELETE(profile);
    UNGUARD;
}
