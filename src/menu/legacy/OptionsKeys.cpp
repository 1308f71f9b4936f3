// The options box's Keys page: the Always Run box and the list of the game's key actions with
// their two keys each.
//
// The key list control of the options menus is not in this build yet, so the page keeps its own
// small one: a double click on a key cell (or Enter on a row, for its first key) waits for the
// next key released or mouse button pressed and binds it there; Escape ends the wait unchanged;
// the keys the game keeps for itself (Escape, the digits, the console key and the system keys)
// are refused; a key bound to another cell leaves that cell ("none").
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "game/client/KeyActions.h"
#include "menu/Profile.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/Options.h"
#include "menu/legacy/OptionsLook.h"
#include "ui/CheckButton.h"
#include "ui/ListMulti.h"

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

bool Refused(int code)
{
    // Escape, 1..0, the console key and the system keys.
    return code == 1 || (code >= 2 && code <= 11) || code == 41 || code == 0xDB || code == 0xDC ||
           code == 0xDD || code == 0xDE;
}

class cKeyList : public cListMulti
{
public:
    explicit cKeyList(cWnd* parent) : cListMulti(parent) {}

    void HandleEvent(tEvent* e) override
    {
        if (m_capture >= 0)
        {
            const int type = e->type;
            if (type == UI_EVENT_RELEASE && e->input.key < UI_KEY_MOUSE_LEFT)
            {
                if (e->input.key == UI_KEY_ESCAPE)
                    m_capture = -1;
                else if (!Refused(e->input.key))
                    Bind(e->input.key);
                ClearEvent(e);
            }
            else if (type == UI_EVENT_PRESS && e->input.key >= UI_KEY_MOUSE_LEFT)
            {
                Bind(e->input.key);
                ClearEvent(e);
            }
            else if (type >= UI_EVENT_PRESS && type <= UI_EVENT_REPEAT)
                ClearEvent(e); // nothing else reaches the list or the box while it waits
            return;
        }
        const int type = e->type;
        const int key = (type >= UI_EVENT_MOVE && type <= UI_EVENT_REPEAT) ? e->input.key : 0;
        const int x = (type >= UI_EVENT_MOVE && type <= UI_EVENT_REPEAT) ? e->input.x : 0;
        cListMulti::HandleEvent(e);
        const int row = GetSelectedItem();
        if (row < 0 || row >= kKeyActionCount)
            return;
        if (type == UI_EVENT_DOUBLECLICK && key == UI_KEY_MOUSE_LEFT)
        {
            float gx, gy;
            GetGlobalPos(&gx, &gy);
            m_capture = row;
            m_column = float(x) - gx < (GetColumnWidth(0) + GetColumnWidth(1)) * g_uiScaleX ? 0 : 1;
        }
        else if (type == UI_EVENT_RELEASE && key == UI_KEY_ENTER)
        {
            m_capture = row;
            m_column = 0;
        }
    }

    void Bind(int code)
    {
        for (int c = 0; c < 2; ++c)
            for (int r = 0; r < kKeyActionCount; ++r)
                if (m_keys[c][r] == code && !(c == m_column && r == m_capture))
                {
                    m_keys[c][r] = -1;
                    SetText(r, c + 1, "none");
                }
        m_keys[m_column][m_capture] = code;
        SetText(m_capture, m_column + 1, KeyName(code));
        m_capture = -1;
    }

    void ShowRow(int r)
    {
        SetText(r, 1, KeyName(m_keys[0][r]));
        SetText(r, 2, KeyName(m_keys[1][r]));
    }

    int m_keys[2][kKeyActionCount] = {};
    int m_capture = -1;
    int m_column = 0;
};
} // namespace

void cOptions::CreateDialogKeyboardTab(cDialog* page)
{
    GUARD("cOptions::CreateDialogKeyboardTab");
    LegacyText(page, 0, 0.5f, 12, 12, "Keyboard Options");
    cCheckButton* run = LegacyOptionsCheck(page, nullptr, 260, 12, kAlwaysRunId, 703, "Always Run", "",
                                           g_profile ? g_profile->controls.alwaysRun != 0 : 0);
    run->SetCommand(703, UI_EVENT_COMMAND, page);
    LegacyOptionsLabel(page, 45, 50, "Action");
    LegacyOptionsLabel(page, 275, 50, "Key");
    LegacyOptionsLabel(page, 355, 50, "Alternate Key");

    const char* kTraceName = "cOptions::CreateDialogKeyboardTab";
    cKeyList* list = SNEW cKeyList(page);
    list->SetWnd(27, 75, 480, 180, kKeyListId);
    list->SetImage(0, GetTex(0), 4);
    list->SetListColors(1, 0.8f, kKeyListWhite, page->GetColor(2, -1), 0xFF54646D);
    list->SetScrollProperties(0, 1, 0, 12);
    list->SetScrollerTextD(0, 0, 15, 0);
    list->SetCell(20, 2, 3);
    list->SetColumns(3);
    list->SetColumnsWidth(210, 120, 120);
    list->SetColumnsStyle(0, 1, 1);
    const uint32_t c2 = page->GetColor(2, -1);
    list->SetWndColor(c2, c2, c2, c2);
    list->SetToolTipText("Double click to change key");
    list->SetDlgParent(this);
    page->AddChild(list);
    for (int r = 0; r < kKeyActionCount; ++r)
    {
        list->m_keys[0][r] = g_profile ? g_profile->controls.primaryKeys[r] : g_keyActions[r].m_key1;
        list->m_keys[1][r] = g_profile ? g_profile->controls.secondaryKeys[r] : g_keyActions[r].m_key2;
        list->SetColumnsText(kKeyListWhite, g_keyActions[r].m_name, KeyName(list->m_keys[0][r]),
                             KeyName(list->m_keys[1][r]));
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
    cKeyList* list = static_cast<cKeyList*>(w);
    for (int r = 0; r < kKeyActionCount && r < kProfileKeySlots; ++r)
    {
        g_keyActions[r].m_key1 = c.primaryKeys[r] = list->m_keys[0][r];
        g_keyActions[r].m_key2 = c.secondaryKeys[r] = list->m_keys[1][r];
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
    cKeyList* list = static_cast<cKeyList*>(w);
    for (int r = 0; r < kKeyActionCount; ++r)
    {
        list->m_keys[0][r] = GetDefaultKeyAction(r).m_key1;
        list->m_keys[1][r] = GetDefaultKeyAction(r).m_key2;
        list->ShowRow(r);
    }
    UNGUARD;
}
