/*
 * Lets the player pick a respawn kit from what the restrictions allow his team. CreateDlg copies
 * the restriction block and the team from the client, builds the lists and fills them with the
 * allowed table entries, preselecting the ids in choice. Each list posts its own command to the
 * dialog, and HandleEvent turns the selected row back into a table index and stores that entry's
 * id in choice. Rows hold no ids, so filling and reading back must walk the tables in the same
 * order with the same masks. Accept copies choice into the host's record.
 */
#include "menu/PrjEquipMultiplayer.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "game/client/QVClient.h"
#include "menu/GameMenu.h"
#include "menu/PrjMessageBox.h"
#include "menu/Restrictions.h"
#include "objects/GameData.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/ComboBox.h"
#include "ui/ListBox.h"
#include "ui/RenderWnd.h"

#include <cstring>

namespace
{
constexpr uint32_t kEquipLabel = 0xFF989D69u;
constexpr uint32_t kEquipTitle = 0xFFECE59Bu;
const tTexStruct kEquipNoImages = EmptyTexStruct();

// The weapon table's entry j when it may stand in a mask (below 128), else null.
const tGameWeapon* MaskedWeapon(int j)
{
    if (!g_gameData || j < 0 || j >= kRestrictionBits || j >= g_gameData->GetWeaponCount())
        return nullptr;
    return g_gameData->GetWeapon(j);
}

// Builds one drop-down list with its label as children of d. The rows are added later by
// FillCombo, which finds the combo through the id given here.
cComboBox* AddEquipCombo(cDialog* d, float x, float y, int id, const char* toolTip, int command,
                         const char* label)
{
    cComboBox* combo = SNEW cComboBox(d);
    combo->SetWnd(x, y, 110, 29, id);
    combo->SetImage(1, d->GetTex(39), 1);
    combo->SetDlgParent(d);
    d->AddChild(combo);
    combo->SetComboColors(1, 0.5f, kEquipLabel, kEquipLabel, kEquipTitle, kEquipLabel);
    combo->SetComboProperties(15, 10, 14, 14, 0, d->GetTex(23));
    combo->SetComboList(10, 15, 0, d->GetTex(39), 15, 10, 10, 10, 140);
    combo->SetListScrollerProperties(0, 1, 5, 5, 0, 0);
    combo->SetListScrollerStyles(2, 0, int(0xFF000000u));
    combo->SetListScrollerButtons(31, 14, 14, 31, 28, 21, 21, 28);
    if (cListBox* list = combo->GetList())
    {
        list->SetSelectionRectD(10, 0);
        list->SetScrollerScrollbarsD(0, 0, 5, 10);
        list->SetSound(2, d->GetSound(10));
    }
    combo->SetListScrollerTex(d->GetTex(1), d->GetTex(2), d->GetTex(5), d->GetTex(6), d->GetTex(3),
                              d->GetTex(7), nullptr, d->GetTex(4), d->GetTex(8));
    // The list reports to the dialog, not to the combo; HandleEvent tells the four combos apart by
    // this command.
    combo->SetListCommand(command, UI_EVENT_COMMAND, d);
    const uint32_t c2 = d->GetColor(2, -1);
    combo->SetWndColor(c2, c2, c2, c2, c2);
    combo->SetSound(2, d->GetSound(11));
    combo->SetToolTipText(toolTip);

    // The label ends 4 units left of its combo, centred on the combo's height.
    float lineHeight = 0.0f;
    // Half the cell height, because the label is drawn at scale 0.5.
    if (cFont* f = d->GetFont(1))
        lineHeight = f->m_fCellHeight * 0.5f;
    // With x = 80 and a label 40 wide the text starts at 36 and ends at 76. With y = 60 and a line
    // height of 15 it starts at 67, leaving 7 units above and below within the combo's 29.
    PrjAddText(d, 1, 0.5f, kEquipLabel, x - 4.0f - PrjTextWidth(d, 1, 0.5f, label),
               y + (29.0f - lineHeight) * 0.5f, label);
    return combo;
}
} // namespace

// An id of -1 means nothing chosen in that slot, and team -1 means the team is not known.
cPrjEquipMultiplayer::cPrjEquipMultiplayer(cWnd* parent) : cDialog(parent)
{
    memset(&restrictions, 0, sizeof restrictions);
    for (int16_t& id : choice)
        id = -1;
    team = -1;
}

// Has to run before CreateDlg, whose fill functions preselect the rows matching these ids. A slot
// of 0xFFFF becomes -1 here, and Accept's cast to uint16_t turns -1 into 0xFFFF again.
void cPrjEquipMultiplayer::SetInfo(tRespawnEquipment record)
{
    for (int i = 0; i < 6; ++i)
        choice[i] = int16_t(record.m_slots[i]);
}

// Worked out from the current team on each call. The -1 stands unless RestrictionMasksOfTeam
// writes another value; the null argument leaves out the model mask.
int cPrjEquipMultiplayer::WeaponMask() const
{
    int weapons = -1;
    RestrictionMasksOfTeam(team, &weapons, nullptr);
    return weapons;
}

int cPrjEquipMultiplayer::ModelMask() const
{
    int models = -1;
    RestrictionMasksOfTeam(team, nullptr, &models);
    return models;
}

int cPrjEquipMultiplayer::FindIndexForSelectedWeapon(int n, int weaponClass) const
{
    // The :: is needed to reach the free function, since the member of the same name hides it
    // here.
    return ::FindIndexForSelectedWeapon(restrictions, WeaponMask(), n, weaponClass);
}

// Null when there is no such child or when it is not a combo; both callers test for it.
cComboBox* cPrjEquipMultiplayer::Combo(int id)
{
    return dynamic_cast<cComboBox*>(FindChildrenWithId(id));
}

void cPrjEquipMultiplayer::CreateDlg()
{
    GUARD("cPrjEquipMultiplayer::CreateDlg");
    SetWnd(127, 50, 386, 380, EQUIP_ID_DIALOG);
    SetImage(0, GetTex(18), 1);
    SetDlgParent(m_parent);
    SetCommand(EQUIP_CMD_CANCEL, UI_EVENT_COMMAND, this);
    m_modal = 0;
    m_stayOnTop = 0;
    SetWndColor(GetColor(2, -1));
    ExecuteDlg(this);
    PrjAddToolTip(this, 0.5f);

    // The cleared block and team -1 are what remains when there is no client.
    memset(&restrictions, 0, sizeof restrictions);
    team = -1;
    if (g_client)
    {
        uint8_t block[sizeof restrictions];
        g_client->GetRestrictions(block);
        memcpy(&restrictions, block, sizeof restrictions);
        // The team is taken over only when GetClientTeam succeeds; otherwise it stays -1, whatever
        // was left in known.
        int known = -1;
        if (g_client->GetClientTeam(&known))
            team = known;
    }

    float titleHeight = 0.0f;
    if (cFont* f = GetFont(0))
        titleHeight = f->m_fCellHeight * 1.2f;
    // Centres the title on x = 193, half of the 386 width: a text 60 wide starts at 163. The
    // vertical centre is 38.
    PrjAddText(this, 0, 1.2f, kEquipTitle, (386.0f - PrjTextWidth(this, 0, 1.2f, "Equip")) * 0.5f,
               38.0f - titleHeight * 0.5f, "Equip");

    PrjAddImage(this, 20, 322, 346, 8, 4);
    PrjAddImage(this, 20, 337, 346, 8, 4);
    cButton* accept = PrjAddButton(this, 44, 313, 134, 42, "Equip character with choosen items",
                                   "Accept", EQUIP_CMD_ACCEPT);
    cButton* cancel = PrjAddButton(this, 208, 313, 134, 42, "Cancel", "Cancel", EQUIP_CMD_CANCEL);
    cImage* panel = SNEW cImage(this);
    panel->SetWnd(32, 132, 314, 168, -1);
    panel->SetImage(0, GetTex(15), 1);
    panel->SetWndColor(GetColor(1, -1));
    panel->SetDlgParent(this);
    AddChild(panel);
    PrjAddText(this, 1, 0.6f, kEquipLabel, 190, 142, "Models");

    cListBox* models = SNEW cListBox(this);
    models->SetWnd(180, 162, 160, 133, EQUIP_ID_MODELS);
    models->SetImage(4, &kEquipNoImages, 1);
    models->SetColor(0);
    models->SetSound(2, GetSound(10));
    models->SetScrollerCell(15);
    models->SetListColors(1, 0.5f, 0xFF989D69u, 0xFFDDD151u, 0xFFE6D1B1u);
    models->SetScrollProperties(0, 1, 0, 5, 0, 0);
    models->SetScrollerTextD(6, 0, 20, 0);
    models->SetScrollerStyles(2, 0, int(0xFF000000u));
    models->SetScrollerButtons(31, 14, 14, 31, 28, 21, 21, 28);
    models->SetListScrollerTex(GetTex(1), GetTex(2), GetTex(5), GetTex(6), GetTex(3), GetTex(7),
                               nullptr, GetTex(4), GetTex(8));
    models->cWnd::SetCommand(EQUIP_CMD_MODEL, UI_EVENT_COMMAND, this);
    const uint32_t c2 = GetColor(2, -1);
    models->SetWndColor(c2, c2, c2, c2);
    models->SetDlgParent(this);
    AddChild(models);

    cRenderWnd* view = SNEW cRenderWnd(this);
    view->SetWnd(42, 139, 90, 155, EQUIP_ID_VIEW);
    view->m_distance = 3.5f;
    view->SetDlgParent(this);
    AddChild(view);
    // The list and the view must both be children by now. FillModels finds the list by id, and the
    // command that its selection posts looks up the view to show the model.
    FillModels();

    AddEquipCombo(this, 80, 60, EQUIP_ID_PRIMARY, "Primary weapon", EQUIP_CMD_PRIMARY, "Weapon");
    FillPrimary();
    AddEquipCombo(this, 80, 92, EQUIP_ID_ARMOR, "Armor", EQUIP_CMD_ARMOR, "Armor");
    FillArmor();
    AddEquipCombo(this, 234, 60, EQUIP_ID_EQUIPMENT1, "First Equipment", EQUIP_CMD_EQUIPMENT1,
                  "Eq.1");
    AddEquipCombo(this, 234, 92, EQUIP_ID_EQUIPMENT2, "Second equipment", EQUIP_CMD_EQUIPMENT2,
                  "Eq.2");
    // Comes after both equipment combos, because it fills the two of them by id.
    FillEquipment();

    // The sidearm has no list whose selection could post its command, so the dialog posts it to
    // itself. Without this the slot would keep the id given to SetInfo, whether the team may carry
    // it or not.
    PostCommand(UI_EVENT_COMMAND, EQUIP_CMD_SIDEARM, this);
    accept->SetTabOrder(0);
    cancel->SetTabOrder(1);
    m_tabCount = 2;
    m_focus = nullptr;
    UNGUARD;
}

// Row 0 is "none" and the allowed weapons of the class follow in table order. If table entries 3,
// 7 and 9 qualify and current is the id of entry 7, added is 2 at the match, so row 2 is selected.
// An id that is no longer allowed matches nothing and falls back to "none".
void cPrjEquipMultiplayer::FillCombo(int id, int weaponClass, int16_t current)
{
    GUARD("cPrjEquipMultiplayer::FillCombo");
    cComboBox* combo = Combo(id);
    cListBox* list = combo ? combo->GetList() : nullptr;
    if (!list)
        return;
    list->ClearList();
    combo->AddComboItem("none", 1);
    const int mask = WeaponMask();
    int added = 0, chosen = 0;
    for (int j = 0; j < kRestrictionBits; ++j)
    {
        const tGameWeapon* weapon = MaskedWeapon(j);
        if (!weapon || weapon->m_type != weaponClass || !TestBit(restrictions, mask, j))
            continue;
        combo->AddComboItem(weapon->m_shortName, 1);
        ++added;
        // added was raised just before, so it is already the row number counted with "none" in
        // front. Testing chosen keeps the first match.
        if (!chosen && weapon->m_id == current)
            chosen = added;
    }
    // One more than the weapons, for the "none" row.
    combo->AdjustListHeight(added + 1);
    combo->SetState(0);
    list->SelectItem(chosen);
    combo->SetComboText(list->GetTextItem(chosen));
    if (added == 0)
        combo->SetState(3);
    UNGUARD;
}

void cPrjEquipMultiplayer::FillPrimary()
{
    FillCombo(EQUIP_ID_PRIMARY, WEAPON_CLASS_PRIMARY, choice[SLOT_PRIMARY]);
}

void cPrjEquipMultiplayer::FillArmor()
{
    FillCombo(EQUIP_ID_ARMOR, WEAPON_CLASS_ARMOR, choice[SLOT_ARMOR]);
}

// Both combos are filled from the same class, and neither list leaves out what the other has
// selected.
void cPrjEquipMultiplayer::FillEquipment()
{
    FillCombo(EQUIP_ID_EQUIPMENT1, WEAPON_CLASS_EQUIPMENT, choice[SLOT_EQUIPMENT1]);
    FillCombo(EQUIP_ID_EQUIPMENT2, WEAPON_CLASS_EQUIPMENT, choice[SLOT_EQUIPMENT2]);
}

void cPrjEquipMultiplayer::FillModels()
{
    GUARD("cPrjEquipMultiplayer::FillModels");
    auto* list = dynamic_cast<cListBox*>(FindChildrenWithId(EQUIP_ID_MODELS));
    if (!list)
        return;
    list->ClearList();
    const int mask = ModelMask();
    // Observers choose no model: the view stays empty and nothing is selected.
    if (mask < 0)
        return;
    const int count = g_gameData ? g_gameData->GetCharacterCount() : 0;
    int added = 0, chosen = -1;
    for (int n = 0; n < count && n < kRestrictionBits; ++n)
    {
        const tGameCharacter* c = g_gameData->GetCharacter(n);
        if (!c || !TestBit(restrictions, mask, n))
            continue;
        // Unlike the combos this list has no "none" row, so chosen is taken before added goes up:
        // the first allowed model is row 0.
        if (chosen < 0 && c->m_id == choice[SLOT_MODEL])
            chosen = added;
        list->AddItem(c->m_shortName, 1, 0xFFFFFFFFu);
        ++added;
    }
    list->SetState(0);
    // When the current model is not among the rows the first one is selected, so a player who may
    // have models starts with one.
    if (added > 0)
        list->SelectItem(chosen >= 0 ? chosen : 0);
    UNGUARD;
}

int16_t cPrjEquipMultiplayer::SelectedWeaponId(int id, int weaponClass)
{
    cComboBox* combo = Combo(id);
    const int s = combo && combo->GetList() ? combo->GetList()->GetSelectedItem() : -1;
    // Covers row 0, which is "none", as well as -1 for no selection or no combo.
    if (s <= 0)
        return -1;
    // Taking 1 off skips "none": row 2 asks for n = 1, the second allowed weapon of the class. An
    // index of -1 comes back from MaskedWeapon as null and gives -1.
    const tGameWeapon* weapon = MaskedWeapon(FindIndexForSelectedWeapon(s - 1, weaponClass));
    return weapon ? int16_t(weapon->m_id) : int16_t(-1);
}

void cPrjEquipMultiplayer::HandleEvent(tEvent* e)
{
    GUARD("cPrjEquipMultiplayer::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    // A command without a target is accepted as the dialog's own.
    if (e->command.target && e->command.target != this)
        return;
    cGameMenu* host = cGameMenu::HostOf(this);
    switch (e->command.code)
    {
    case EQUIP_CMD_MODEL:
    {
        auto* list = dynamic_cast<cListBox*>(FindChildrenWithId(EQUIP_ID_MODELS));
        const int s = list ? list->GetSelectedItem() : -1;
        const int mask = ModelMask();
        const int count = g_gameData ? g_gameData->GetCharacterCount() : 0;
        const tGameCharacter* picked = nullptr;
        // Walks the characters again to find the one behind row s. k goes up only on allowed bits,
        // so the order of the && matters: with bits 0, 2 and 5 allowed and s = 1, the loop stops
        // with n = 2 picked.
        for (int n = 0, k = 0; s >= 0 && n < count && n < kRestrictionBits && !picked; ++n)
            if (TestBit(restrictions, mask, n) && k++ == s)
                picked = g_gameData->GetCharacter(n);
        if (!picked)
        {
            // Just the choice is reset; the view keeps what it last showed.
            choice[SLOT_MODEL] = -1;
            break;
        }
        choice[SLOT_MODEL] = int16_t(picked->m_id);
        if (auto* view = dynamic_cast<cRenderWnd*>(FindChildrenWithId(EQUIP_ID_VIEW)))
        {
            view->SetModel(picked->m_model);
            view->SetAnimation("menu_idle");
        }
        break;
    }
    case EQUIP_CMD_PRIMARY:
        choice[SLOT_PRIMARY] = SelectedWeaponId(EQUIP_ID_PRIMARY, WEAPON_CLASS_PRIMARY);
        break;
    case EQUIP_CMD_SIDEARM:
    {
        // The first sidearm of the whole table, when the team may carry it.
        choice[SLOT_SIDEARM] = -1;
        const int count = g_gameData ? g_gameData->GetWeaponCount() : 0;
        for (int j = 0; j < count; ++j)
        {
            const tGameWeapon* weapon = g_gameData->GetWeapon(j);
            if (!weapon || weapon->m_type != WEAPON_CLASS_SIDEARM)
                continue;
            // The restriction masks cover the first kRestrictionBits entries, so a sidearm further
            // down the table is not given.
            if (j < kRestrictionBits && TestBit(restrictions, WeaponMask(), j))
                choice[SLOT_SIDEARM] = int16_t(weapon->m_id);
            // Stands outside the bit test on purpose of the rule: once the first sidearm is found
            // the search ends, and if it is forbidden the slot stays -1 without a later one being
            // tried.
            break;
        }
        break;
    }
    case EQUIP_CMD_ARMOR:
        choice[SLOT_ARMOR] = SelectedWeaponId(EQUIP_ID_ARMOR, WEAPON_CLASS_ARMOR);
        break;
    case EQUIP_CMD_EQUIPMENT1:
        choice[SLOT_EQUIPMENT1] = SelectedWeaponId(EQUIP_ID_EQUIPMENT1, WEAPON_CLASS_EQUIPMENT);
        break;
    case EQUIP_CMD_EQUIPMENT2:
        choice[SLOT_EQUIPMENT2] = SelectedWeaponId(EQUIP_ID_EQUIPMENT2, WEAPON_CLASS_EQUIPMENT);
        break;
    case EQUIP_CMD_ACCEPT:
        // The record's model name and its other fields stay as they were.
        if (host)
            for (int i = 0; i < 6; ++i)
                host->m_equipment.m_slots[i] = uint16_t(choice[i]);
        // The slots are written before either close is posted, so the host's record is complete
        // when the host acts on its command.
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        if (host)
            PostCommand(UI_EVENT_COMMAND, GAME_MENU_CMD_CLOSE, host);
        break;
    case EQUIP_CMD_CANCEL:
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        if (host)
        {
            // Set before the host is asked to close, so that the flag is there when the close is
            // handled.
            host->m_equipCancelled = 1;
            PostCommand(UI_EVENT_COMMAND, GAME_MENU_CMD_CLOSE, host);
        }
        break;
    default:
        // Other commands leave without ClearEvent, so the event stays as it is for whoever called.
        return;
    }
    ClearEvent(e);
    UNGUARD;
}
