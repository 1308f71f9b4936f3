// The options dialog's Keys page: "Always Run" and the key-binding list of every key action,
// shown from the profile's bindings and written back to the key-action table and the profile on
// Accept.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "game/client/KeyActions.h"
#include "menu/InputList.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjOptions.h"
#include "menu/PrjOptionsParts.h"
#include "menu/Profile.h"
#include "ui/CheckButton.h"

namespace
{
// A negative code means that no key is bound and shows as "none"; so does every code while there
// is no input object.
const char* KeysName(int key)
{
    return key >= 0 && g_input ? g_input->GetKeyName(key) : "none";
}

// The profile's binding of an action, or the table's when there is no profile.
int KeysProfileKey(int action, int column)
{
    // Column 1 is the primary key and any other value means the alternate one. The action is used
    // as an array index unchecked, so it has to be below kKeyActionCount.
    if (g_profile)
        return column == 1 ? g_profile->controls.primaryKeys[action]
                           : g_profile->controls.secondaryKeys[action];
    return column == 1 ? g_keyActions[action].m_key1 : g_keyActions[action].m_key2;
}

// Every row's two key cells from the shown codes.
void KeysShowAll(cInputList* list)
{
    // The shown codes have to be filled in beforehand, as this only passes them to the cells.
    // Column 0 holds the action's name and stays untouched.
    for (int j = 0; j < kKeyActionCount; ++j)
    {
        list->ShowKey(j, 1, list->m_primaryKeysShown[j]);
        list->ShowKey(j, 2, list->m_secondaryKeysShown[j]);
    }
}
} // namespace

// Fills the list from the profile, or from the key-action table without one. The codes are kept in
// the list's own arrays, so the bindings in use stay as they are until AcceptKeys.
void cPrjOptions::CreateDialogKeyboardTab(cDialog* page)
{
    GUARD("cPrjOptions::CreateDialogKeyboardTab");
    OptionsTitle(page, "Keyboard");
    PrjAddToolTip(page, 0.7f);

    cCheckButton* run = OptionsCheck(page, this, 40, 61, OPTIONS_ID_ALWAYS_RUN, UI_CMD_NONE,
                                     "Always Run", "Always Run");
    // Without a profile the box starts unchecked.
    run->m_checked = g_profile && g_profile->controls.alwaysRun ? 1 : 0;
    OptionsLabel(page, 50, 91, 0.6f, 0, "Action");
    OptionsLabel(page, 290, 91, 0.6f, 0, "Key");
    OptionsLabel(page, 379, 91, 0.6f, 0, "Alternate Key");

    cInputList* list = SNEW cInputList(page);
    list->SetWnd(32, 130, 480, 140, OPTIONS_ID_KEY_LIST);
    list->SetImage(4, page->GetTex(-1), 1);
    list->SetColor(0);
    list->SetSound(2, page->GetSound(10));
    list->SetListColors(1, 0.5f, 0xFF989D69, 0xFFDDD151, 0xFFE6D1B1);
    list->SetCell(20, 2, 3);
    // One row per key action: row j stands for action j in the table, in the profile and in the
    // list's two arrays.
    list->m_rowCount = kKeyActionCount;
    list->SetScrollProperties(0, 1, 0, 5, 0, 0);
    list->SetScrollerTextD(5, 0, 12, 0);
    list->SetScrollerStyles(2, 0, int(0xFF000000u));
    list->SetScrollerButtons(31, 14, 14, 31, 28, 21, 21, 28);
    list->SetListScrollerTex(page->GetTex(1), page->GetTex(2), page->GetTex(5), page->GetTex(6),
                             page->GetTex(3), page->GetTex(7), nullptr, page->GetTex(4),
                             page->GetTex(8));
    list->SetDlgParent(page);
    list->SetToolTipText("Double click to change key");
    list->SetUnavailableKeys();
    page->AddChild(list);
    list->SetColumns(3);
    list->SetColumnsWidth(210, 120, 120);
    list->SetColumnsStyle(0, 1, 1);
    const uint32_t c2 = page->GetColor(2, -1);
    list->SetWndColor(c2, c2, c2, c2);
    for (int j = 0; j < kKeyActionCount; ++j)
    {
        // The codes are stored beside the displayed names because AcceptKeys reads the numbers
        // back from these arrays and not from the cell texts.
        list->m_primaryKeysShown[j] = KeysProfileKey(j, 1);
        list->m_secondaryKeysShown[j] = KeysProfileKey(j, 2);
        list->SetColumnsText(uint32_t(-1), g_keyActions[j].m_name,
                             KeysName(list->m_primaryKeysShown[j]),
                             KeysName(list->m_secondaryKeysShown[j]));
    }
    list->SetTabOrder(0);
    page->m_tabCount = 1;
    UNGUARD;
}

// Writes each binding to two places: the key-action table that is in use and the profile. Without
// a profile the table is still updated, but "Always Run" has nowhere to go and is dropped.
void cPrjOptions::AcceptKeys(cDialog* page)
{
    GUARD("cPrjOptions::AcceptKeys");
    cCheckButton* run = static_cast<cCheckButton*>(OptionsFind(page, OPTIONS_ID_ALWAYS_RUN));
    if (run && g_profile)
        g_profile->controls.alwaysRun = run->GetCheck() ? 1 : 0;
    cInputList* list = static_cast<cInputList*>(OptionsFind(page, OPTIONS_ID_KEY_LIST));
    if (!list)
        return;
    // Codes are copied as they are, including the negative ones of unbound keys, so clearing a key
    // is stored like any other change.
    for (int j = 0; j < kKeyActionCount; ++j)
    {
        g_keyActions[j].m_key1 = list->m_primaryKeysShown[j];
        g_keyActions[j].m_key2 = list->m_secondaryKeysShown[j];
        if (g_profile)
        {
            g_profile->controls.primaryKeys[j] = list->m_primaryKeysShown[j];
            g_profile->controls.secondaryKeys[j] = list->m_secondaryKeysShown[j];
        }
    }
    UNGUARD;
}

// Changes only what the page shows. The table and the profile keep their bindings until
// AcceptKeys, so the reset can still be cancelled.
void cPrjOptions::DefaultKeys(cDialog* page)
{
    GUARD("cPrjOptions::DefaultKeys");
    if (cCheckButton* run = static_cast<cCheckButton*>(OptionsFind(page, OPTIONS_ID_ALWAYS_RUN)))
        run->SetCheck(0);
    cInputList* list = static_cast<cInputList*>(OptionsFind(page, OPTIONS_ID_KEY_LIST));
    if (!list)
        return;
    // Both arrays are replaced completely before the cells are refreshed, since KeysShowAll reads
    // from them.
    for (int j = 0; j < kKeyActionCount; ++j)
    {
        list->m_primaryKeysShown[j] = GetDefaultKeyAction(j).m_key1;
        list->m_secondaryKeysShown[j] = GetDefaultKeyAction(j).m_key2;
    }
    KeysShowAll(list);
    UNGUARD;
}
