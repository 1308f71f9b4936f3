/*
 * Keeps the parental settings behind an optional password and gives the player three boxes to work
 * with them. LegacyOpenParentalLock decides the way in: a stored lock leads to the password check,
 * no lock leads straight to the settings. A password goes through LegacyLockText both when it is
 * stored and when it is checked, so the two sides compare like with like. The settings travel from
 * the registry key through the menu globals into the controls, and on Accept from the controls
 * through the globals back to the key.
 */
#include "menu/legacy/DlgParental.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/io/RegistryValues.h"
#include "menu/MenuSettings.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/MessageBox.h"
#include "platform/Md5.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/InputLine.h"
#include "ui/ListBox.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// A string value of the parental key, or false when it cannot be read. Values longer than
// capacity - 1 bytes fail as the store refuses them; "Lock" passes a capacity of 0 to be read
// whatever its length.
bool ReadParental(const char* name, std::string* out, DWORD capacity)
{
    DWORD size = 0;
    DWORD type = 0;
    // With no capacity given, a first call without a buffer asks for the length, and the second
    // call reads into a buffer one byte larger: a value of 40 bytes gets a capacity of 41.
    if (capacity == 0)
    {
        if (!GetRegVal(HKEY_LOCAL_MACHINE, PARENTAL_REGISTRY_KEY, name, &type, nullptr, &size))
            return false;
        capacity = size + 1;
    }
    std::string buffer(capacity, '\0');
    // One byte is held back from the store, so the buffer ends in a zero whatever the value holds.
    // A capacity of 128 offers 127 bytes.
    size = capacity - 1;
    if (!GetRegVal(HKEY_LOCAL_MACHINE, PARENTAL_REGISTRY_KEY, name, &type, buffer.data(), &size))
        return false;
    // The result ends at the first zero byte, so it is the same whether or not the stored size
    // counts a terminator.
    buffer.resize(strnlen(buffer.c_str(), size));
    *out = buffer;
    return true;
}

// The text is passed without a length, so it must not hold a zero byte before its end;
// LegacyLockText sees to that for digests.
void WriteParental(const char* name, const char* text)
{
    SetRegVal(HKEY_LOCAL_MACHINE, PARENTAL_REGISTRY_KEY, name, REG_SZ, text);
}

// The box frame of the set at a centred place, registered; the caller sets the commands first.
void PlaceCentred(cDialog* box, float width, float height)
{
    float x, y;
    LegacyCentredPos(box->m_parent, width, height, &x, &y);
    box->SetWnd(x, y, width, height, -1);
    LegacyBoxLook(box);
}

cInputPassword* PasswordLine(cDialog* box, float x, float y, float w, float h, int id)
{
    const char* kTraceName = "PasswordLine";
    cInputPassword* line = SNEW cInputPassword(box);
    line->SetWnd(x, y, w, h, id);
    line->SetInputLine(1, 0.8f, 8, 8.0f, 0xFFFAFAFA);
    line->SetStandard("password", "");
    line->SetWndColor(box->GetColor(1, -1), box->GetColor(2, -1));
    return line;
}

// A missing line reads as an empty text instead of failing. The cast is unchecked, so the id has
// to belong to an input line.
const char* LineText(cWnd* box, int id)
{
    cWnd* w = box->FindChildrenWithId(id);
    return w ? static_cast<cInputLine*>(w)->GetText() : "";
}

// The tab count must match the tab orders the caller has given: orders 0 to 3 need a count of 4.
void Focus(cDialog* box, cWnd* child, int tabs)
{
    box->m_tabCount = tabs;
    box->m_focus = child;
    box->m_selected = child;
    child->SetState(1);
}

cCheckButton* ViolenceCheck(cDialog* box, float x, float y, int id, const char* caption)
{
    const char* kTraceName = "ViolenceCheck";
    cCheckButton* check = SNEW cCheckButton(box);
    check->SetWnd(x, y, 16, 16, id);
    check->SetStandard("");
    check->SetButton(caption, 1, 0.7f, 0, 0xFFFAFAFA, 0xFFFAFAFA, 0xFFFAFAFA, 0xFFFAFAFA);
    check->SetTextPos(30, 8, -1);
    const uint32_t c = box->GetColor(2, -1);
    check->SetWndColor(c, c, c, c);
    return check;
}
} // namespace

void LegacyLockText(const char* password, char lock[16])
{
    tMD5Context context;
    MD5Init(&context);
    MD5Update(&context, password, strlen(password));
    uint8_t digest[16];
    MD5Final(digest, &context);
    // The lock is handled as a C string, and a zero byte would end it early, so zeros are
    // replaced. Digest bytes 0x41, 0x00, 0x42 become "A%B". The sixteenth digest byte is left out,
    // which leaves room for the terminator.
    for (int i = 0; i < 15; ++i)
        lock[i] = digest[i] ? char(digest[i]) : '%';
    lock[15] = 0;
}

int LegacyReadLock(char lock[16])
{
    GUARD("LegacyReadLock");
    // Cleared before the read, so the caller has an empty text when the value is absent or
    // unreadable.
    lock[0] = 0;
    std::string value;
    if (!ReadParental("Lock", &value, 0))
        return 0;
    // The store is a file anybody can edit; only what the digest text can hold is taken.
    const size_t n = value.size() < 15 ? value.size() : 15;
    // A value of 20 bytes gives its first 15 with the terminator in lock[15]; one of 3 bytes is
    // terminated in lock[3].
    memcpy(lock, value.data(), n);
    lock[n] = 0;
    // A value that exists but is empty counts as no lock. The change box relies on this: it clears
    // the lock by writing an empty text.
    return lock[0] != 0;
    UNGUARD;
}

int LegacyOpenParentalLock(cWnd* owner)
{
    GUARD("LegacyOpenParentalLock");
    char lock[16];
    if (!LegacyReadLock(lock))
    {
        LegacyOpenViolence(owner);
        return 0;
    }
    cDlgPasswordCheck* check = SNEW cDlgPasswordCheck(owner);
    // The box copies the lock text while it is being created, which it must, because this array
    // ends with the function while the box goes on waiting for an answer.
    check->CreateDlg(300, 165, lock);
    return 1;
    UNGUARD;
}

void LegacyOpenViolence(cWnd* owner)
{
    GUARD("LegacyOpenViolence");
    cDlgViolence* box = SNEW cDlgViolence(owner);
    box->CreateDlg();
    UNGUARD;
}

void LegacyLoadViolenceSettings()
{
    GUARD("LegacyLoadViolenceSettings");
    std::string value;
    // The texts are matched exactly, capitals included, so "true" changes nothing. The capacity of
    // 128 makes a value of more than 127 bytes count as unreadable, which also leaves the setting
    // alone.
    if (ReadParental("Splashes", &value, 128))
    {
        if (value == "FALSE")
            g_splashes = 0;
        else if (value == "TRUE")
            g_splashes = 1;
    }
    if (ReadParental("Wounds", &value, 128))
    {
        if (value == "FALSE")
            g_bloodWounds = 0;
        else if (value == "TRUE")
            g_bloodWounds = 1;
    }
    // Text that does not start with a number reads as 0, the first colour of the list.
    if (ReadParental("Color", &value, 128))
        g_bloodColor = uint8_t(strtol(value.c_str(), nullptr, 10));
    // The check stands outside the read, so it also corrects a setting that was out of range
    // before. The violence box uses the result as an index into its two colours.
    if (g_bloodColor > 1)
        g_bloodColor = 0;
    UNGUARD;
}

// --- cDlgPasswordCheck ---

cDlgPasswordCheck::cDlgPasswordCheck(cWnd* parent) : cDialog(parent)
{
    m_szLock[0] = 0;
}

void cDlgPasswordCheck::CreateDlg(float width, float height, const char* lock)
{
    GUARD("cDlgPasswordCheck::CreateDlg");
    // A null lock is taken as an empty one, and a longer text is cut to 15 bytes so that the
    // terminator fits in m_szLock[15].
    const size_t n = lock ? strnlen(lock, 15) : 0;
    memcpy(m_szLock, lock ? lock : "", n);
    m_szLock[n] = 0;
    PlaceCentred(this, width, height);
    SetCommand(UI_CMD_NO, UI_EVENT_COMMAND, this);
    SetCommandEnter(585, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    LegacyToolTip(this);
    LegacyText(this, 0, 0.5f, 16, 16, "Enter Password");
    // The line's right edge meets that of Cancel, 30 short of the box: at a width of 300 the line
    // ends at 16 + 254 = 270 and the button at 174 + 96 = 270.
    PasswordLine(this, 16, 40, width - 46, 27, kLineId);
    // Behind the button row, as the change box has them.
    AddStripes(this, width - 226, 86, 165, 40);
    cButton* cancel = LegacyButton(this, width - 126, 90, 96, 32, "Cancel", "Cancel", UI_CMD_NO);
    cButton* ok = LegacyButton(this, width - 242, 90, 96, 32, "Ok", "Ok", 585);
    ok->SetTabOrder(0);
    cancel->SetTabOrder(1);
    Focus(this, ok, 2);
    UNGUARD;
}

void cDlgPasswordCheck::HandleEvent(tEvent* e)
{
    GUARD("cDlgPasswordCheck::HandleEvent");
    cDialog::HandleEvent(e);
    // The base class sees every event first; only command 585, sent by Ok and set for Enter, goes
    // on to the check.
    if (e->type != UI_EVENT_COMMAND || e->command.code != 585)
        return;
    char typed[16];
    // A digest cannot be turned back into its password, so the typed text is digested the same way
    // and the two lock texts are compared.
    LegacyLockText(LineText(this, kLineId), typed);
    // An empty stored lock compares nothing and always lets the guardian in.
    if (strncmp(typed, m_szLock, strlen(m_szLock)) == 0)
        PostCommand(UI_EVENT_COMMAND, UI_CMD_YES, this);
    else
    {
        // No closing command is posted here, so the password box remains and the player can try
        // again.
        cMessageBox* box = SNEW cMessageBox(this);
        box->CreateDlg(260, 165, "Invalid password");
    }
    ClearEvent(e);
    UNGUARD;
}

// --- cDlgPasswordChange ---

cDlgPasswordChange::cDlgPasswordChange(cWnd* parent) : cDialog(parent) {}

void cDlgPasswordChange::CreateDlg(float width, float height)
{
    GUARD("cDlgPasswordChange::CreateDlg");
    PlaceCentred(this, width, height);
    SetCommand(UI_CMD_NO, UI_EVENT_COMMAND, this);
    SetCommandEnter(586, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    LegacyToolTip(this);
    const float a = LegacyTextWidth(this, 1, 0.8f, "Enter New Password");
    const float b = LegacyTextWidth(this, 1, 0.8f, "Confirm Password");
    // Both lines start after the wider label, so they align whatever the font or caption. In a box
    // 380 wide with a label width of 150, they start at 175, are 176 wide and end at 351.
    const float l = a > b ? a : b;
    LegacyText(this, 0, 0.5f, 16, 16, "Change Password");
    LegacyText(this, 1, 0.8f, 15, 50, "Enter New Password");
    LegacyText(this, 1, 0.8f, 15, 90, "Confirm Password");
    cInputPassword* first = PasswordLine(this, l + 25, 40, width - 54 - l, 27, kNewId);
    cInputPassword* second = PasswordLine(this, l + 25, 80, width - 54 - l, 27, kConfirmId);
    AddStripes(this, width - 216, 126, 165, 40);
    cButton* cancel = LegacyButton(this, width - 126, 130, 96, 32, "Cancel", "Cancel", UI_CMD_NO);
    cButton* ok = LegacyButton(this, width - 232, 130, 96, 32, "Ok", "Ok", 586);
    first->SetTabOrder(0);
    second->SetTabOrder(1);
    ok->SetTabOrder(2);
    cancel->SetTabOrder(3);
    Focus(this, ok, 4);
    UNGUARD;
}

void cDlgPasswordChange::HandleEvent(tEvent* e)
{
    GUARD("cDlgPasswordChange::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND || e->command.code != 586)
        return;
    // The two typed texts are compared directly. If they differ, nothing is written, the stored
    // lock stays as it was and the box remains open.
    const char* first = LineText(this, kNewId);
    const char* second = LineText(this, kConfirmId);
    if (strcmp(first, second) != 0)
    {
        cMessageBox* box = SNEW cMessageBox(this);
        box->CreateDlg(260, 165, "Passwords are diffrent");
    }
    else
    {
        // Two empty lines remove the lock. Digesting the empty text instead would store a lock
        // that is not empty, and the password check would appear from then on.
        if (!first[0])
            WriteParental("Lock", "");
        else
        {
            char lock[16];
            LegacyLockText(first, lock);
            WriteParental("Lock", lock);
        }
        // Posted after the write, so by the time the box closes the next LegacyReadLock already
        // finds the new value.
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
    }
    ClearEvent(e);
    UNGUARD;
}

// --- cDlgViolence ---

cDlgViolence::cDlgViolence(cWnd* parent) : cDialog(parent) {}

void cDlgViolence::CreateDlg()
{
    GUARD("cDlgViolence::CreateDlg");
    float x, y;
    LegacyFixedPos(m_parent, 175, 60, &x, &y);
    SetWnd(x, y, 290, 360, kId);
    LegacyBoxLook(this);
    m_stayOnTop = 0;
    SetCommand(584, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    LegacyToolTip(this);

    // What the registry says becomes the game's setting at once, even if the box is cancelled.
    LegacyLoadViolenceSettings();

    LegacyText(this, 0, 0.5f, 16, 16, "Parental Lock");
    AddStripes(this, 41, 41, 148, 6);
    AddStripes(this, 41, 75, 148, 6);
    cButton* change = LegacyButton(this, 25, 45, 180, 32, "Change Password", "", 582);
    LegacyText(this, 1, 0.8f, 30, 100, "Check only the visual content");
    LegacyText(this, 1, 0.8f, 25, 120, "elements that you wish to see:");
    cCheckButton* splashes = ViolenceCheck(this, 25, 155, kSplashesId,
                                           "Surrounding enviroument\ndisplays characters damage");
    // The check marks show the globals, so they must be set after the registry values have been
    // loaded above.
    splashes->SetCheck(g_splashes != 0);
    cCheckButton* wounds = ViolenceCheck(this, 25, 197, kWoundsId, "Damage decals on characters");
    wounds->SetCheck(g_bloodWounds != 0);
    LegacyText(this, 1, 0.8f, 25, 238, "Character damage decals color");

    cComboBox* combo = SNEW cComboBox(this);
    combo->SetWnd(25, 260, 120, 16, kColourId);
    combo->SetImage(0, GetTex(22), 1);
    const uint32_t c2 = GetColor(2, -1);
    combo->SetComboColors(1, 0.6f, 0xFFFAFAFA, 0xFFFAFAFA, c2, 0xFF54646D);
    combo->SetComboProperties(4, 2, 12, 12, 0, GetTex(23));
    combo->SetComboList(2, 15, 0, GetTex(22), 4, 4, 0, 0, 0);
    combo->SetListScrollerProperties(0, 0, 0, 12, 0, 0);
    combo->SetListScrollerStyles(2, 0, int(0xFF000000));
    combo->SetListScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
    combo->SetListScrollerTex(GetTex(1), GetTex(2), GetTex(5), GetTex(6), GetTex(3), GetTex(7),
                              nullptr, nullptr, nullptr);
    combo->SetWndColor(c2, c2, c2, c2, c2);
    // The order of the items is the meaning of g_bloodColor: 0 is Black and 1 is Green. Accept
    // stores the selected index, so a reordered list would change what saved values mean.
    combo->AddComboItem("Black", 1);
    combo->AddComboItem("Green", 1);
    if (combo->GetList())
    {
        // The index lies within the two items because loading the settings has just brought it
        // down to 0 or 1. The text is set as well, so the closed combo shows the selection.
        combo->GetList()->SelectItem(g_bloodColor);
        combo->SetComboText(combo->GetList()->GetTextItem(g_bloodColor));
    }
    combo->SetDlgParent(this);
    AddChild(combo);

    AddStripes(this, 46, 291, 198, 40);
    cButton* accept = LegacyButton(this, 30, 295, 110, 32, "Accept", "", 583);
    cButton* cancel = LegacyButton(this, 150, 295, 110, 32, "Cancel", "", 584);
    splashes->SetTabOrder(0);
    wounds->SetTabOrder(1);
    combo->SetTabOrder(2);
    change->SetTabOrder(3);
    accept->SetTabOrder(4);
    cancel->SetTabOrder(5);
    Focus(this, splashes, 6);
    UNGUARD;
}

void cDlgViolence::HandleEvent(tEvent* e)
{
    GUARD("cDlgViolence::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    switch (e->command.code)
    {
    case 582:
    {
        // The change box writes the lock by itself when its Ok succeeds. Cancelling the settings
        // box afterwards does not bring the old password back.
        cDlgPasswordChange* box = SNEW cDlgPasswordChange(this);
        box->CreateDlg(380, 200);
        break;
    }
    case 583:
    {
        // Each global is set from its control and then written out, so the running game and the
        // registry agree. A control that cannot be found leaves both its global and its stored
        // value untouched.
        if (cWnd* w = FindChildrenWithId(kWoundsId))
        {
            g_bloodWounds = static_cast<cCheckButton*>(w)->GetCheck() ? 1 : 0;
            WriteParental("Wounds", g_bloodWounds ? "TRUE" : "FALSE");
        }
        if (cWnd* w = FindChildrenWithId(kSplashesId))
        {
            g_splashes = static_cast<cCheckButton*>(w)->GetCheck() ? 1 : 0;
            WriteParental("Splashes", g_splashes ? "TRUE" : "FALSE");
        }
        cWnd* w = FindChildrenWithId(kColourId);
        cListBox* list = w ? static_cast<cComboBox*>(w)->GetList() : nullptr;
        // A negative index means no colour is selected; the old colour is then kept in both
        // places.
        if (list && list->GetSelectedItem() >= 0)
        {
            g_bloodColor = uint8_t(list->GetSelectedItem());
            char text[16];
            // Stored as a decimal number, the form LegacyLoadViolenceSettings reads back: Green is
            // written as "1".
            snprintf(text, sizeof text, "%d", int(g_bloodColor));
            WriteParental("Color", text);
        }
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        break;
    }
    case 584:
        // Cancel closes without writing, so changed check marks and colours are dropped with the
        // controls.
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        break;
    default:
        // Other commands leave here without ClearEvent, so they stay available to whoever handles
        // the event next.
        return;
    }
    ClearEvent(e);
    UNGUARD;
}
