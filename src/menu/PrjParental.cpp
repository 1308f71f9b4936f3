/*
 * Builds three dialogs that guard and edit parental settings held in the registry. In each,
 * CreateDlg lays out the children under window ids and HandleEvent later finds them again by those
 * ids. A password goes from the entry through ParentalLockText into the registry when it is
 * changed, and through the same function into a comparison when it is checked. The settings dialog
 * loads three globals as it opens, writes them back on Accept and opens the password change as its
 * child. The helpers at the top share layout and registry access between the dialogs.
 */
#include "menu/PrjParental.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/io/RegistryValues.h"
#include "menu/MenuSettings.h"
#include "menu/PrjMessageBox.h"
#include "platform/Md5.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/InputLine.h"
#include "ui/ListBox.h"
#include "ui/StaticText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr uint32_t kParentalTitle = 0xFFECE59B;
constexpr uint32_t kParentalLabel = 0xFF989D69;
constexpr float kParentalButtonWidth = 134.0f;
constexpr float kParentalButtonHeight = 42.0f;

// The scale is written into the font object and stays there after the call, so a later measurement
// with the same font has to set its own scale, as this one does. Without a font the width is 0,
// and a centred text then starts at the middle of its span.
float ParentalTextWidth(cWnd* window, int font, float size, const char* text)
{
    cFont* f = window->GetFont(font);
    if (!f)
        return 0.0f;
    f->m_fScaleX = f->m_fScaleY = size;
    return f->GetTextWidth(text);
}

// Multiplies the cell height by the scale and leaves the font's own scale fields alone, unlike
// ParentalTextWidth.
float ParentalTextHeight(cWnd* window, int font, float size)
{
    cFont* f = window->GetFont(font);
    return f ? f->m_fCellHeight * size : 0.0f;
}

// The pattern's title: font 0 at 0.8, centred across the dialog, y 28.
void ParentalTitle(cDialog* d, float width, const char* text)
{
    cStaticText* title = SNEW cStaticText(d);
    title->SetText(0, 0.8f, 0);
    title->SetWndColor(kParentalTitle, uint32_t(-1));
    // A title 100 wide in a dialog 400 wide starts at (400 - 100) / 2 = 150.
    title->Text((width - ParentalTextWidth(d, 0, 0.8f, text)) / 2.0f, 28.0f, text);
    title->SetStandard();
}

// A label in font 1 at 0.5 whose right edge is at x, centred on the row top..top + height.
void ParentalLabel(cDialog* d, float right, float top, float height, const char* text)
{
    cStaticText* label = SNEW cStaticText(d);
    label->SetText(1, 0.5f, 0);
    label->SetWndColor(kParentalLabel, uint32_t(-1));
    // With right at 150 and a text 120 wide the label starts at 30. In a row at 91 that is 32
    // high, a text 12 high gets y 91 + (32 - 12) / 2 = 101.
    label->Text(right - ParentalTextWidth(d, 1, 0.5f, text),
                top + (height - ParentalTextHeight(d, 1, 0.5f)) / 2.0f, text);
    label->SetStandard();
}

// The check dialog and the change dialog both build their entries here, so a password is typed
// under the same length setting when it is set and when it is asked for.
cInputPassword* ParentalEntry(cDialog* d, float x, float y, float width, int id, int tab)
{
    cInputPassword* entry = SNEW cInputPassword(d);
    entry->SetWnd(x, y, width, 32, id);
    entry->SetStandard("password", "");
    entry->SetInputLine(1, 0.6f, kParentalPasswordMax, 8, kParentalLabel);
    entry->SetWndColor(d->GetColor(1, -1), d->GetColor(2, -1));
    entry->SetTabOrder(tab);
    return entry;
}

void ParentalStripe(cDialog* d, float y, float width)
{
    cImage* stripe = SNEW cImage(d);
    // The stripe leaves 20 units free on both sides: in a dialog 479 wide it runs from 20 to 459.
    stripe->SetWnd(20, y, width - 40, 8, -1);
    stripe->SetImage(0, d->GetTex(4), 0);
    stripe->SetWndColor(0xFFFFFFFF);
    stripe->SetDlgParent(d);
    d->AddChild(stripe);
}

cCheckButton* ParentalCheck(cDialog* d, float x, float y, int id, const char* toolTip,
                            const char* caption, float captionX)
{
    cCheckButton* box = SNEW cCheckButton(d);
    box->SetWnd(x, y, 18, 18, id);
    box->SetStandard(toolTip);
    box->SetButton(caption, 1, 0.5f, 0, kParentalLabel, kParentalLabel, kParentalLabel,
                   kParentalLabel);
    // The caption offset counts from the box itself. The password change passes 30 to put the
    // caption on the right; the settings dialog passes a negative offset to put it on the left.
    box->SetTextPos(captionX, -1, -1);
    return box;
}

// A parental value, read quietly (a new installation has none): false when it cannot be read.
bool ParentalReadValue(const char* name, char* text, DWORD size)
{
    // Cleared before the key is opened, so that the early return also leaves an empty string in
    // the caller's buffer.
    memset(text, 0, size);
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, PARENTAL_REGISTRY_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // The size goes in as the room in the buffer. A value that needs more makes the query fail,
    // and the buffer is then emptied below instead of holding a cut text.
    DWORD type = 0, got = size;
    const LONG result =
        RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &got);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ)
    {
        memset(text, 0, size);
        return false;
    }
    // The registry does not guarantee a terminator on stored strings. A value that fills the whole
    // buffer without one loses its last character here.
    text[size - 1] = 0;
    return true;
}

// Stores the value as REG_SZ, the one type that ParentalReadValue accepts. Numbers therefore have
// to be turned into text before they come here.
void ParentalWrite(const char* name, const char* text)
{
    SetRegVal(HKEY_LOCAL_MACHINE, PARENTAL_REGISTRY_KEY, name, REG_SZ, text);
}

// The handlers look their children up on each command instead of keeping pointers, and they test
// the result for null before using it.
cWnd* ParentalChild(cDialog* d, int id)
{
    return d->FindChildrenWithId(id);
}
} // namespace

// Setting and checking a password both go through this function, so a change to it makes every
// lock already stored in the registry stop matching its password.
void ParentalLockText(const char* password, char (&lock)[16])
{
    tMD5Context context;
    MD5Init(&context);
    // A null password is hashed as an empty one, which still gives a full lock text. The MD5 of
    // empty input starts D4 1D 8C D9 8F 00, and its sixth byte is stored as '%'.
    MD5Update(&context, password ? password : "", password ? strlen(password) : 0);
    uint8_t digest[16];
    MD5Final(digest, &context);
    // Only 15 of the 16 digest bytes are used, which leaves the last place for the terminator. A
    // zero byte kept inside would end the string early and cut the stored lock short.
    for (int i = 0; i < 15; ++i)
        lock[i] = char(digest[i] == 0 ? '%' : digest[i]);
    lock[15] = 0;
}

int ParentalReadLock(char (&lock)[16])
{
    // The buffer holds 15 characters: a longer value does not fit and reads as none.
    if (!ParentalReadValue("Lock", lock, sizeof lock) || strlen(lock) == 0)
    {
        lock[0] = 0;
        return 0;
    }
    return 1;
}

// --- the password check -------------------------------------------------------------------

cPrjPasswordCheck::cPrjPasswordCheck(cWnd* parent) : cDialog(parent)
{
    memset(m_lock, 0, sizeof m_lock);
}

void cPrjPasswordCheck::CreateDlg(float width, float height, const char* lock)
{
    GUARD("cPrjPasswordCheck::CreateDlg");
    // The lock is copied, so the caller's buffer need not outlive this call. Clearing first and
    // copying at most 15 characters keeps m_lock terminated, and a null lock leaves it empty.
    memset(m_lock, 0, sizeof m_lock);
    if (lock)
        strncpy(m_lock, lock, sizeof m_lock - 1);
    PrjCentreDialog(this, width, height);
    PrjOpenBox(this, UI_CMD_NO, PARENTAL_CMD_CHECK);
    PrjAddToolTip(this, 0.5f);
    ParentalTitle(this, width, "Enter Password");
    cInputPassword* entry =
        ParentalEntry(this, (width - 400.0f) / 2.0f, 71, 400, PARENTAL_ID_CHECK_ENTRY, 0);
    ParentalStripe(this, 131, width);
    ParentalStripe(this, 146, width);
    // The row is 323 wide: two buttons of 134 with a gap of 55, which puts the second one 134 + 55
    // = 189 to the right of the first. A dialog 479 wide starts the row at 78.
    const float x = (width - 323.0f) / 2.0f;
    PrjAddButton(this, x, 121, kParentalButtonWidth, kParentalButtonHeight, "Do action", "Ok",
                 PARENTAL_CMD_CHECK)
        ->SetTabOrder(1);
    PrjAddButton(this, x + 189.0f, 121, kParentalButtonWidth, kParentalButtonHeight,
                 "Cancel action", "Cancel", UI_CMD_NO)
        ->SetTabOrder(2);
    m_tabCount = 3;
    // The entry takes the keys at once: focused, selected (typing goes to the selected child)
    // and active.
    m_focus = entry;
    m_selected = entry;
    entry->SetState(1);
    entry->SetActive();
    UNGUARD;
}

// Hashes the typed text in the same way as the stored lock was made and compares the two texts. A
// match posts UI_CMD_YES; a mismatch opens a message box and leaves this dialog up for another
// try.
void cPrjPasswordCheck::HandleEvent(tEvent* e)
{
    GUARD("cPrjPasswordCheck::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND || e->command.target != this ||
        e->command.code != PARENTAL_CMD_CHECK)
        return;
    cInputLine* entry = static_cast<cInputLine*>(ParentalChild(this, PARENTAL_ID_CHECK_ENTRY));
    char lock[16];
    ParentalLockText(entry ? entry->GetText() : "", lock);
    // Compared over the stored text's own length: an empty lock lets anything through.
    if (strncmp(lock, m_lock, strlen(m_lock)) == 0)
        PostCommand(UI_EVENT_COMMAND, UI_CMD_YES, this);
    else
    {
        cPrjMessageBox* box = SNEW cPrjMessageBox(this);
        box->CreateDlg(260, 165, "Invalid password");
    }
    ClearEvent(e);
    UNGUARD;
}

// --- the password change ------------------------------------------------------------------

void cPrjPasswordChange::CreateDlg(float width, float height)
{
    GUARD("cPrjPasswordChange::CreateDlg");
    PrjCentreDialog(this, width, height);
    PrjOpenBox(this, UI_CMD_NO, PARENTAL_CMD_CHANGE);
    PrjAddToolTip(this, 0.5f);
    ParentalTitle(this, width, "Set Password");
    cCheckButton* none =
        ParentalCheck(this, 167, 60, PARENTAL_ID_NO_PASSWORD, "No password", "No Password", 30.0f);
    // The qualified call picks cWnd's own SetCommand. It makes the box send its command to this
    // dialog, where HandleEvent empties the entries.
    none->cWnd::SetCommand(PARENTAL_CMD_NO_PASSWORD, UI_EVENT_COMMAND, this);
    const uint32_t c2 = GetColor(2, -1);
    none->SetWndColor(c2, c2, c2, GetColor(5, -1));
    none->SetSound(2, GetSound(12));
    ParentalLabel(this, 150, 91, 32, "Enter New Password");
    ParentalEntry(this, 167, 91, 277, PARENTAL_ID_NEW_ENTRY, 0);
    ParentalLabel(this, 150, 141, 32, "Confirm Password");
    ParentalEntry(this, 167, 141, 277, PARENTAL_ID_CONFIRM_ENTRY, 1);
    PrjAddStripes(this, width, height);
    const float x = (width - 323.0f) / 2.0f;
    PrjAddButton(this, x, height - 67.0f, kParentalButtonWidth, kParentalButtonHeight, "", "Ok",
                 PARENTAL_CMD_CHANGE)
        ->SetTabOrder(2);
    PrjAddButton(this, x + 189.0f, height - 67.0f, kParentalButtonWidth, kParentalButtonHeight, "",
                 "Cancel", UI_CMD_NO)
        ->SetTabOrder(3);
    // The four tab places are the two entries, Ok and Cancel. The check box is given no tab order
    // and is not counted.
    m_tabCount = 4;
    m_focus = nullptr;
    UNGUARD;
}

void cPrjPasswordChange::HandleEvent(tEvent* e)
{
    GUARD("cPrjPasswordChange::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND || e->command.target != this)
        return;
    cInputLine* first = static_cast<cInputLine*>(ParentalChild(this, PARENTAL_ID_NEW_ENTRY));
    cInputLine* second = static_cast<cInputLine*>(ParentalChild(this, PARENTAL_ID_CONFIRM_ENTRY));
    switch (e->command.code)
    {
    case PARENTAL_CMD_NO_PASSWORD:
    {
        cCheckButton* none =
            static_cast<cCheckButton*>(ParentalChild(this, PARENTAL_ID_NO_PASSWORD));
        // Ticking the box empties both entries, and unticking it changes nothing.
        // PARENTAL_CMD_CHANGE looks at the entries and not at this box, so text typed after the
        // tick still sets a password.
        if (none && none->GetCheck())
        {
            if (first)
                first->SetText("");
            if (second)
                second->SetText("");
        }
        break;
    }
    case PARENTAL_CMD_CHANGE:
    {
        // A missing entry counts as empty text. When the texts differ, a message is shown and
        // nothing is written, and the dialog stays open with both entries as they were.
        const char* a = first ? first->GetText() : "";
        const char* b = second ? second->GetText() : "";
        if (strcmp(a, b) != 0)
        {
            cPrjMessageBox* box = SNEW cPrjMessageBox(this);
            box->CreateDlg(260, 165, "Passwords are diffrent");
            break;
        }
        char lock[16] = {};
        // An empty password must skip the hashing, because its digest would be stored as a real
        // lock. The zeroed buffer is written instead, and ParentalReadLock reports that as no
        // lock.
        if (a[0])
            ParentalLockText(a, lock);
        ParentalWrite("Lock", lock);
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        break;
    }
    default:
        return;
    }
    ClearEvent(e);
    UNGUARD;
}

// --- the settings -------------------------------------------------------------------------

void cPrjViolence::CreateDlg()
{
    GUARD("cPrjViolence::CreateDlg");
    const float width = 400.0f, height = 370.0f;
    SetWnd(120, 55, width, height, PARENTAL_ID_VIOLENCE);
    SetImage(0, GetTex(18), 1);
    SetDlgParent(m_parent);
    m_modal = 1;
    m_stayOnTop = 0;
    SetCommand(PARENTAL_CMD_CANCEL, UI_EVENT_COMMAND, this);
    SetWndColor(GetColor(2, -1));
    ExecuteDlg(this);
    PrjAddToolTip(this, 0.5f);
    ParentalTitle(this, width, "Parental Lock");
    // This button is created first but comes fourth in the tab order, after the two check boxes
    // and the colour list.
    PrjAddButton(this, 105, 80, 190, 42, "", "Set Password", PARENTAL_CMD_SET_PASSWORD)
        ->SetTabOrder(3);

    // The captions end at x 250, left of their boxes at 280.
    const uint32_t c2 = GetColor(2, -1);
    const char* kSplashes = "Enviroment reflects character damage";
    const char* kWounds = "Damage decals on characters";
    cCheckButton* splashes =
        ParentalCheck(this, 280, 158, PARENTAL_ID_SPLASHES, "", kSplashes,
                      (250.0f - ParentalTextWidth(this, 1, 0.5f, kSplashes)) - 280.0f);
    splashes->SetWndColor(c2, c2, c2, c2);
    splashes->SetTabOrder(0);
    cCheckButton* wounds =
        ParentalCheck(this, 280, 193, PARENTAL_ID_WOUNDS, "", kWounds,
                      (250.0f - ParentalTextWidth(this, 1, 0.5f, kWounds)) - 280.0f);
    wounds->SetWndColor(c2, c2, c2, c2);
    wounds->SetTabOrder(1);

    cComboBox* colour = SNEW cComboBox(this);
    colour->SetWnd(279, 224, 86, 29, PARENTAL_ID_COLOUR);
    colour->SetImage(0, GetTex(39), 1);
    colour->SetComboColors(1, 0.5f, kParentalLabel, kParentalLabel, kParentalTitle, kParentalLabel);
    colour->SetComboProperties(15, 10, 14, 14, 0, GetTex(23));
    colour->SetComboList(3, 15, 0, GetTex(39), 15, 10, 10, 10, 0);
    colour->SetListScrollerProperties(0, 0, 0, 0, 0, 0);
    colour->SetListScrollerStyles(2, 0, int(0xFF000000u));
    colour->SetListScrollerButtons(31, 14, 14, 31, 28, 21, 21, 28);
    colour->SetListScrollerTex(GetTex(1), GetTex(2), GetTex(5), GetTex(6), GetTex(3), GetTex(7),
                               nullptr, GetTex(4), GetTex(8));
    colour->SetWndColor(c2, c2, c2, c2, c2);
    colour->SetSound(2, GetSound(11));
    // The position of an item is the number stored as the colour: Black 0, Green 1, Red 2. The
    // names array at the end of this method must keep the same order.
    for (const char* item : {"Black", "Green", "Red"})
        colour->AddComboItem(item, 1);
    colour->SetDlgParent(this);
    colour->SetToolTipText("");
    colour->SetTabOrder(2);
    AddChild(colour);
    ParentalLabel(this, 250, 224, 29, "Character damage decals color");

    PrjAddStripes(this, width, height);
    PrjAddButton(this, 38.5f, 303, kParentalButtonWidth, kParentalButtonHeight, "", "Accept",
                 PARENTAL_CMD_ACCEPT)
        ->SetTabOrder(4);
    PrjAddButton(this, 227.5f, 303, kParentalButtonWidth, kParentalButtonHeight, "", "Cancel",
                 PARENTAL_CMD_CANCEL)
        ->SetTabOrder(5);
    m_tabCount = 6;
    m_focus = splashes;
    splashes->SetState(1);

    // Only the exact text "FALSE" turns a setting off; a colour that cannot be read stays.
    char text[128];
    // A missing or unreadable value gives 1, and so does "false" in small letters. The conjunction
    // binds tighter than the conditional, so 0 needs both a successful read and the exact text.
    g_splashes =
        ParentalReadValue("Splashes", text, sizeof text) && strcmp(text, "FALSE") == 0 ? 0 : 1;
    splashes->SetCheck(g_splashes);
    g_bloodWounds =
        ParentalReadValue("Wounds", text, sizeof text) && strcmp(text, "FALSE") == 0 ? 0 : 1;
    wounds->SetCheck(g_bloodWounds);
    if (ParentalReadValue("Color", text, sizeof text))
        g_bloodColor = uint8_t(atoi(text));
    // Keeps the index inside the three names used below. A stored 7 becomes 0, and text that is
    // not a number already reads as 0 through atoi.
    if (g_bloodColor > 2)
        g_bloodColor = 0;
    if (cListBox* list = colour->GetList())
        list->SelectItem(g_bloodColor);
    const char* names[3] = {"Black", "Green", "Red"};
    colour->SetComboText(names[g_bloodColor]);
    UNGUARD;
}

void cPrjViolence::HandleEvent(tEvent* e)
{
    GUARD("cPrjViolence::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND || e->command.target != this)
        return;
    switch (e->command.code)
    {
    case PARENTAL_CMD_SET_PASSWORD:
    {
        // The password change writes its lock by itself when it is confirmed, so Cancel in this
        // settings dialog does not undo it.
        cPrjPasswordChange* change = SNEW cPrjPasswordChange(this);
        change->CreateDlg(479, 260);
        break;
    }
    case PARENTAL_CMD_ACCEPT:
    {
        cCheckButton* wounds = static_cast<cCheckButton*>(ParentalChild(this, PARENTAL_ID_WOUNDS));
        cCheckButton* splashes =
            static_cast<cCheckButton*>(ParentalChild(this, PARENTAL_ID_SPLASHES));
        cComboBox* colour = static_cast<cComboBox*>(ParentalChild(this, PARENTAL_ID_COLOUR));
        // The global is set first and the registry text is made from it, so that the running game
        // and the next opening of the dialog agree. A check box that is not found counts as off.
        g_bloodWounds = wounds && wounds->GetCheck() ? 1 : 0;
        ParentalWrite("Wounds", g_bloodWounds ? "TRUE" : "FALSE");
        g_splashes = splashes && splashes->GetCheck() ? 1 : 0;
        ParentalWrite("Splashes", g_splashes ? "TRUE" : "FALSE");
        const int picked = colour && colour->GetList() ? colour->GetList()->GetSelectedItem() : -1;
        // With no valid selection the colour loaded at opening stays, and that value is written
        // again below.
        if (picked >= 0 && picked <= 2)
            g_bloodColor = uint8_t(picked);
        char number[16];
        snprintf(number, sizeof number, "%d", int(g_bloodColor));
        ParentalWrite("Color", number);
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        break;
    }
    // Closes without writing. The globals keep what CreateDlg read from the registry.
    case PARENTAL_CMD_CANCEL:
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        break;
    // Returns before ClearEvent, so a command that is not handled here stays in the event.
    default:
        return;
    }
    ClearEvent(e);
    UNGUARD;
}
