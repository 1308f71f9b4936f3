// The options box's Keys page: the Always Run box and the key-binding list of every key action
// with its two keys. The list is the menus' cInputList: a double click on a key cell (or Enter
// on a row, for its first key) captures the next key released or mouse button pressed, under a
// blinking cursor; Escape ends the capture unchanged; the keys the game keeps for itself are
// refused; a key bound to another cell leaves that cell ("none"). Accept writes the shown keys to
// the key-action table and the profile.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "game/client/KeyActions.h"
#include "menu/InputList.h"
#include "menu/Profile.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/Options.h"
#include "menu/legacy/OptionsLook.h"
#include "ui/CheckButton.h"

namespace
{
constexpr uint32_t kKeyListWhite = 0xFFFAFAFA;

const char* KeyName(int code)
{
    if (code < 0)
        return "none";
    const char* name = g_input ? g_input->GetKeyName(code) : nullptr;
    return name && name[0] ? name : "none";
}
} // namespace

void cOptions::CreateDialogKeyboardTab(cDialog* page)
{
    GUARD("cOptions::CreateDialogKeyboardTab");
    LegacyText(page, 0, 0.5f, 12, 12, "Keyboard Options");
    cCheckButton* run = LegacyOptionsCheck(page, nullptr, 260, 12, kAlwaysRunId, 703, "Always Run",
                                           "", g_profile ? g_profile->controls.alwaysRun != 0 : 0);
    run->SetCommand(703, UI_EVENT_COMMAND, page);
    LegacyOptionsLabel(page, 45, 50, "Action");
    LegacyOptionsLabel(page, 275, 50, "Key");
    LegacyOptionsLabel(page, 355, 50, "Alternate Key");

    const char* kTraceName = "cOptions::CreateDialogKeyboardTab";
    cInputList* list = SNEW cInputList(page);
    list->SetWnd(27, 75, 480, 180, kKeyListId);
    list->SetImage(4, GetTex(-1), 1);
    list->SetColor(0);
    const uint32_t c2 = page->GetColor(2, -1);
    list->SetListColors(1, 0.8f, kKeyListWhite, c2, 0xFF54646D);
    list->SetCell(20, 2, 3);
    list->m_rowCount = kKeyActionCount;
    list->SetScrollProperties(0, 1, 0, 12, 0, 0);
    list->SetScrollerTextD(0, 0, 15, 0);
    list->SetScrollerStyles(2, 0, int(0xFF000000u));
    list->SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
    list->SetListScrollerTex(GetTex(1), GetTex(2), GetTex(5), GetTex(6), GetTex(3), GetTex(7),
                             GetTex(-1), GetTex(-1), GetTex(-1));
    list->SetDlgParent(this);
    list->SetUnavailableKeys();
    list->SetToolTipText("Double click to change key");
    page->AddChild(list);
    list->SetColumns(3);
    list->SetColumnsWidth(210, 120, 120);
    list->SetColumnsStyle(0, 1, 1);
    list->SetWndColor(c2, c2, c2, c2);
    for (int r = 0; r < kKeyActionCount && r < cInputList::kMaxRows; ++r)
    {
        list->m_primaryKeysShown[r] =
            g_profile ? g_profile->controls.primaryKeys[r] : g_keyActions[r].m_key1;
        list->m_secondaryKeysShown[r] =
            g_profile ? g_profile->controls.secondaryKeys[r] : g_keyActions[r].m_key2;
        list->SetColumnsText(kKeyListWhite, g_keyActions[r].m_name,
                             KeyName(list->m_primaryKeysShown[r]),
                             KeyName(list->m_secondaryKeysShown[r]));
    }
    list->SetTabOrder(0);
    page->m_tabCount = 1;
    page->m_focus = list;
    page->m_selected = list;
    list->SetState(1);
    UNGUARD;
}

void cOptions::ApplyKeys()
{
    GUARD("cOptions::ApplyKeys");
    if (!g_profile)
        return;
    tProfileControls& c = g_profile->controls;
    if (cWnd* w = PageChild(kKeysId, kAlwaysRunId))
        c.alwaysRun = static_cast<cCheckButton*>(w)->GetCheck() ? 1 : 0;
    cWnd* w = PageChild(kKeysId, kKeyListId);
    if (!w)
        return;
    cInputList* list = static_cast<cInputList*>(w);
    for (int r = 0; r < kKeyActionCount && r < kProfileKeySlots && r < cInputList::kMaxRows; ++r)
    {
        g_keyActions[r].m_key1 = c.primaryKeys[r] = list->m_primaryKeysShown[r];
        g_keyActions[r].m_key2 = c.secondaryKeys[r] = list->m_secondaryKeysShown[r];
    }
    UNGUARD;
}

void cOptions::KeysDefaults()
{
    GUARD("cOptions::KeysDefaults");
    if (cWnd* w = PageChild(kKeysId, kAlwaysRunId))
        static_cast<cCheckButton*>(w)->SetCheck(0);
    cWnd* w = PageChild(kKeysId, kKeyListId);
    if (!w)
        return;
    cInputList* list = static_cast<cInputList*>(w);
    for (int r = 0; r < kKeyActionCount && r < cInputList::kMaxRows; ++r)
    {
        list->ShowKey(r, 1, GetDefaultKeyAction(r).m_key1);
        list->ShowKey(r, 2, GetDefaultKeyAction(r).m_key2);
    }
    UNGUARD;
}
