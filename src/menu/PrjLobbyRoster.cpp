// The lobby's second half: the roster it rebuilds from the game client every drawn frame, the
// team it keeps in step with the server, and the model and kit choice the server's restrictions
// allow, each change sent at once as the next-respawn equipment.
#include "foundation/debug/Guard.h"
#include "game/client/QVClient.h"
#include "menu/PrjLobby.h"
#include "menu/Restrictions.h"
#include "objects/GameData.h"
#include "render/Font.h"
#include "render/ShaderManager.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/GeneralScroller2.h"
#include "ui/Group.h"
#include "ui/ListBox.h"
#include "ui/RenderWnd.h"
#include "ui/ScrollBar.h"
#include "ui/Slide.h"
#include "ui/StaticText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// The m_type values the kit is sorted by. FillCombo and ChooseWeapon have to be given the same one
// for a combo, since the row number is the only link between the list and the table.
constexpr int kPrimaryClass = 11;
constexpr int kSidearmClass = 12;
constexpr int kArmourClass = 13;
constexpr int kEquipmentClass = 14;
constexpr uint32_t kRosterText = 0xFF989D69u;

// The weapons and characters a mask may name: below the table's size and below 128.
int WeaponLimit()
{
    // Without a table the limit is 0, so the loops bounded by it never run; that is why their
    // bodies may use g_gameData without testing it again.
    return g_gameData ? std::min(g_gameData->GetWeaponCount(), kRestrictionBits) : 0;
}

int CharacterLimit()
{
    return g_gameData ? std::min(g_gameData->GetCharacterCount(), kRestrictionBits) : 0;
}

// A missing table or entry gives -1, which equals none of the class constants, so such an entry is
// passed over by the comparisons below.
int WeaponClass(int j)
{
    const tGameWeapon* w = g_gameData ? g_gameData->GetWeapon(j) : nullptr;
    return w ? w->m_type : -1;
}

// The counters are set every drawn frame and seldom change: an equal text is kept.
void ChangeText(cWnd* window, const char* text)
{
    // The cast gives null for an absent window as well as for one of another type, so callers may
    // pass the result of Item unchecked. A window that has no text yet counts as different and
    // gets its first one.
    auto* t = dynamic_cast<cStaticText*>(window);
    if (t && !(t->GetText() && strcmp(t->GetText(), text) == 0))
        t->ChangeTextTo(text);
}

// The roster's order: by team, then by name in byte order.
bool RosterBefore(const tLobbyPlayer& a, const tLobbyPlayer& b)
{
    // Team -1 sorts ahead of team 0, so rows without a known team stand at the top of the roster.
    if (a.team != b.team)
        return a.team < b.team;
    return strcmp(a.name, b.name) < 0;
}
} // namespace

// --- the roster ---

uint32_t cPrjLobby::TeamColour(int team, int ready, bool* known) const
{
    // Any non-zero ready mark becomes 1, because it is added to the team's first index: a ready
    // Tango reads entry 2 + 1 = 3. The sum thus stays within the six colours.
    const int r = ready ? 1 : 0;
    *known = true;
    switch (team)
    {
    // Players of a game without teams share the SpecOps colours, as they share its counter in
    // UpdatePlayersListFromServer.
    case 0:
    case 3:
        return m_teamColours[COLOUR_SPECOPS + r];
    case 1:
        return m_teamColours[COLOUR_TANGO + r];
    case 2:
        return m_teamColours[COLOUR_OBSERVER + r];
    default:
        *known = false;
        return 0;
    }
}

// Copies the client's list into m_players, refreshes the counters, then lets ShowRoster sort and
// draw the rows and FollowServerTeam adopt the reported team. The rows arrive in the client's
// order each time, so the sorting has to be repeated even when nothing has changed.
void cPrjLobby::UpdatePlayersListFromServer()
{
    GUARD("cPrjLobby::UpdatePlayersListFromServer");
    if (!g_client)
        return;
    // Last frame's count, taken before it is overwritten; ShowRoster needs it to tell whether the
    // roster became shorter.
    const int previous = m_playerCount;
    int maximum = std::min(g_client->GetMaxClients(), kPlayers);
    int count = std::max(0, g_client->GetJoinedClientCount());
    // The count is held to the number of rows in m_players, whatever the client reports: with 40
    // allowed and 35 joined, both numbers become 32. A negative maximum gives a count of 0, and is
    // itself raised to 0 for the text below.
    count = std::max(0, std::min(count, maximum));
    maximum = std::max(maximum, 0);
    m_playerCount = count;

    int specOps = 0, tango = 0, observers = 0;
    for (int i = 0; i < count; ++i)
    {
        tLobbyPlayer& row = m_players[i];
        int team = -1, ready = 0;
        char name[129] = "";
        if (!g_client->GetJoinedClientInfo(i, nullptr, nullptr, nullptr, nullptr, nullptr, &team,
                                           nullptr, name, int(sizeof name), &ready))
        {
            // The call may have filled some of the values before failing, so all three are put
            // back. The row is kept with an empty name and team -1: it counts among the players
            // but in none of the three team counters.
            team = -1;
            ready = 0;
            name[0] = 0;
        }
        // The last byte is forced to zero so that the name ends inside its buffer. At most 128
        // characters are then copied, which leaves room for the terminator in the 256 bytes of the
        // row.
        name[sizeof name - 1] = 0;
        const size_t length = strnlen(name, sizeof name - 1);
        memcpy(row.name, name, length);
        row.name[length] = 0;
        row.team = team;
        row.ready = ready;
        if (team == 0 || team == 3)
            ++specOps;
        else if (team == 1)
            ++tango;
        else if (team == 2)
            ++observers;
    }

    char text[64];
    snprintf(text, sizeof text, "Players %i/%i", count, maximum);
    ChangeText(Item(ID_COUNT_PLAYERS), text);
    // Without teams the same window shows the players of team 3, who were counted in specOps
    // above, so only the letter changes.
    snprintf(text, sizeof text, m_teamGame ? "S: %i" : "P: %i", specOps);
    ChangeText(Item(ID_COUNT_SPECOPS), text);
    if (m_teamGame)
    {
        snprintf(text, sizeof text, "T: %i", tango);
        ChangeText(Item(ID_COUNT_TANGO), text);
    }
    snprintf(text, sizeof text, "O: %i", observers);
    ChangeText(Item(ID_COUNT_OBSERVERS), text);

    ShowRoster(previous);
    FollowServerTeam();
    UNGUARD;
}

void cPrjLobby::ShowRoster(int previous)
{
    GUARD("cPrjLobby::ShowRoster");
    auto* panel = dynamic_cast<cWndScroller*>(Item(ID_ROSTER));
    if (!panel)
        return;
    // Read before the panel is cleared, so that the scroll position survives the rebuild and can
    // be put back at the end.
    int offset = panel->m_vOffset;
    // A stable sort of at most 32 rows, every drawn frame: an insertion sort of their places
    // (no buffer to allocate, no record moved until the order is known).
    int order[kPlayers];
    const int count = std::clamp(m_playerCount, 0, int(kPlayers));
    for (int i = 0; i < count; ++i)
    {
        int j = i;
        // A row moves up only while it sorts strictly before its neighbour, so equal rows keep the
        // client's order. With teams 1, 0, 1 and equal names, order becomes 1, 0, 2: the second
        // row first, then the first and the third.
        while (j > 0 && RosterBefore(m_players[i], m_players[order[j - 1]]))
        {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = i;
    }
    bool sorted = true;
    for (int i = 0; i < count && sorted; ++i)
        sorted = order[i] == i;
    if (!sorted)
    {
        // The rows are taken from a copy, because writing them in place would overwrite records
        // that a later position still has to read.
        tLobbyPlayer rows[kPlayers];
        std::copy(m_players, m_players + count, rows);
        for (int i = 0; i < count; ++i)
            m_players[i] = rows[order[i]];
    }
    cFont* font = GetFont(1);
    float lineHeight = 0.0f;
    if (font)
    {
        // The line height uses the same 0.5 scale as the row text: a cell height of 24 puts the
        // rows 12 apart.
        font->m_fScaleX = font->m_fScaleY = 0.5f;
        lineHeight = font->m_fCellHeight * 0.5f;
    }
    // The panel shows these rows already (the same players in the same order, teams, marks,
    // colours and line height, and nobody changed its children since): rebuilding them would
    // only make the same windows again, every frame.
    if (RosterShownAs(panel, lineHeight))
        return;
    panel->Clear();
    // Each refresh starts from the panel's own look: a first row of an unknown team must not
    // take the colour of the last frame's last row.
    panel->DefineStandardText(1, 0.5f, kRosterText);
    m_playersY = 0.0f;
    // Shader loading is opened only when at least one mark will be drawn; the same condition
    // closes it after the loop, so the two calls stay paired.
    const bool anyReady = std::any_of(m_players, m_players + m_playerCount,
                                      [](const tLobbyPlayer& p) { return p.ready != 0; });
    if (anyReady && shaderManager)
        shaderManager->BeginShadersLoad();
    for (int i = 0; i < m_playerCount; ++i)
    {
        const tLobbyPlayer& row = m_players[i];
        bool known = false;
        const uint32_t colour = TeamColour(row.team, row.ready, &known);
        // A row of an unknown team keeps the look of the row before it.
        if (known)
            panel->DefineStandardText(1, 0.5f, colour);
        if (row.ready)
        {
            // One reference per mark: the panel gives it back when the mark goes.
            tTexStruct mark = EmptyTexStruct();
            mark.cell[0][0] = {shaderManager ? shaderManager->LoadShader("vee") : -1, 32, 32.0f,
                               32.0f};
            panel->AddStandardImage(0.0f, m_playersY, 12.0f, 12.0f, &mark);
        }
        panel->AddStandardText(18.0f, m_playersY, row.name, -1);
        m_playersY += lineHeight;
    }
    if (anyReady && shaderManager)
        shaderManager->EndShadersLoad();
    // The roster shows no bar, whatever its length.
    if (panel->m_vBar)
    {
        panel->m_vBar->ShowWnd(0);
        const int most = panel->m_vBar->m_max;
        // The old offset is cut back only when the roster has shrunk, as its end may now lie above
        // it: an offset of 5 with a new maximum of 3 becomes 3. Otherwise it is restored as it
        // was.
        if (m_playerCount < previous && offset > most)
            offset = most > 0 ? most : 0;
        panel->m_vOffset = offset;
        panel->m_vBar->SetRirar(offset);
        if (panel->m_vBar->m_slide)
            panel->m_vBar->m_slide->SetPos(offset);
    }
    else
        panel->m_vOffset = offset;
    // This must come after the last change to the panel's children, since the stamp it stores is
    // the one the next frame compares.
    RememberRoster(panel, lineHeight);
    UNGUARD;
}

bool cPrjLobby::RosterShownAs(const cWndScroller* panel, float lineHeight) const
{
    const tShownRoster& s = m_shownRoster;
    // A stored count of -1 never equals a real one, so the first frame always builds the panel,
    // even for an empty roster.
    if (s.count != m_playerCount || s.stamp != panel->ChildrenStamp() ||
        s.lineHeight != lineHeight || !std::equal(s.colours, s.colours + 6, m_teamColours))
        return false;
    for (int i = 0; i < s.count; ++i)
    {
        const tLobbyPlayer& a = s.rows[i];
        const tLobbyPlayer& b = m_players[i];
        // Ready marks are compared as zero or non-zero, because the colour and the mark depend on
        // nothing more; a change from 1 to 2 causes no rebuild.
        if (a.team != b.team || (a.ready != 0) != (b.ready != 0) || strcmp(a.name, b.name) != 0)
            return false;
    }
    return true;
}

void cPrjLobby::RememberRoster(const cWndScroller* panel, float lineHeight)
{
    tShownRoster& s = m_shownRoster;
    s.count = std::clamp(m_playerCount, 0, int(kPlayers));
    for (int i = 0; i < s.count; ++i)
    {
        const tLobbyPlayer& row = m_players[i];
        tLobbyPlayer& kept = s.rows[i];
        const size_t length = strnlen(row.name, sizeof row.name - 1);
        memcpy(kept.name, row.name, length);
        kept.name[length] = 0;
        kept.team = row.team;
        kept.ready = row.ready;
    }
    std::copy(m_teamColours, m_teamColours + 6, s.colours);
    s.lineHeight = lineHeight;
    s.stamp = panel->ChildrenStamp();
}

// --- the team ---

void cPrjLobby::SelectTeamRadio(int team)
{
    auto* group = dynamic_cast<cGroup*>(Item(ID_TEAM_GROUP));
    if (!group)
        return;
    int id = -1;
    switch (team)
    {
    case 0:
        id = ID_RADIO_SPECOPS;
        break;
    case 1:
        id = ID_RADIO_TANGO;
        break;
    case 2:
        id = ID_RADIO_OBSERVER;
        break;
    case 3:
        id = ID_RADIO_PLAYER;
        break;
    default:
        return;
    }
    // The radio is looked up among the group's own children by its id. If it is not there, the
    // function leaves before touching the current mark, so the group is not left without a choice.
    cCheckButton* radio = nullptr;
    for (cWnd* c = group->m_firstChild; c && !radio; c = c->m_nextSibling)
        if (c->m_id == id)
            radio = dynamic_cast<cCheckButton*>(c);
    if (!radio)
        return;
    // The server's choice is shown, not sent back: the marks move without their command.
    if (auto* old = dynamic_cast<cCheckButton*>(group->GetActive()))
        old->m_checked = 0;
    group->SetActive(radio);
    radio->m_checked = 1;
}

void cPrjLobby::FollowServerTeam()
{
    GUARD("cPrjLobby::FollowServerTeam");
    int t = m_team;
    if (!g_client || !g_client->GetClientTeam(&t))
        return;
    // While a change is pending, a differing report is ignored: if the player went from 0 to 1 and
    // the server still says 0, following it would throw the radio and the kit back. The wait ends
    // once the reported team equals m_team.
    if (m_teamChangePending)
    {
        if (t == m_team)
            m_teamChangePending = 0;
        return;
    }
    if (t == m_team)
        return;
    SelectTeamRadio(t);
    // The team must be stored before the lists are refilled, because each Fill method takes its
    // restriction mask from m_team.
    m_team = t;
    FillModels();
    FillPrimary();
    FillArmor();
    FillEquipment();
    // The Fill calls leave the sidearm alone, yet its permission depends on the team too, so its
    // command is posted separately.
    PostCommand(UI_EVENT_COMMAND, CMD_SIDEARM, this);
    UNGUARD;
}

// --- the kit ---

int cPrjLobby::FindIndexForSelectedWeapon(int n, int weaponClass) const
{
    int weaponMask = -1;
    RestrictionMasksOfTeam(m_team, &weaponMask, nullptr);
    // The leading :: is needed: inside the class the member of the same name hides the free
    // function. A mask still at -1 means the team has none, and no weapon is found.
    return weaponMask < 0
               ? -1
               : ::FindIndexForSelectedWeapon(m_restrictions, weaponMask, n, weaponClass);
}

// Row 0 is "none" and the allowed weapons follow in table order. No table index is kept with a
// row, so ChooseWeapon has to find the weapon again from its position. Both equipment combos are
// filled in one pass with the same rows.
int cPrjLobby::FillCombo(int id, int weaponClass, int secondId)
{
    auto* first = dynamic_cast<cComboBox*>(Item(id));
    auto* second = secondId >= 0 ? dynamic_cast<cComboBox*>(Item(secondId)) : nullptr;
    cComboBox* combos[2] = {first, second};
    for (cComboBox* c : combos)
        if (c && c->GetList())
        {
            c->GetList()->ClearList();
            c->GetList()->AddItem("none", 1, 0xFFFFFFFFu);
        }
    int weaponMask = -1;
    RestrictionMasksOfTeam(m_team, &weaponMask, nullptr);
    int count = 0;
    for (int j = 0, limit = weaponMask < 0 ? 0 : WeaponLimit(); j < limit; ++j)
    {
        if (!TestBit(m_restrictions, weaponMask, j) || WeaponClass(j) != weaponClass)
            continue;
        const tGameWeapon* w = g_gameData->GetWeapon(j);
        // The precision stops the read at the end of the field, so a short name that fills it
        // without a terminator is still copied correctly; the extra byte holds the terminator.
        char name[sizeof w->m_shortName + 1];
        snprintf(name, sizeof name, "%.*s", int(sizeof w->m_shortName), w->m_shortName);
        for (cComboBox* c : combos)
            if (c && c->GetList())
                c->GetList()->AddItem(name, 1, 0xFFFFFFFFu);
        ++count;
    }
    for (int k = 0; k < 2; ++k)
    {
        cComboBox* c = combos[k];
        if (!c || !c->GetList())
            continue;
        cListBox* list = c->GetList();
        c->AdjustListHeight(count + 1);
        c->SetState(0);
        // Primary and armour take the first weapon; the two equipment combos the first two.
        int item = secondId < 0 ? (count > 0 ? 1 : 0) : (k == 0 ? 1 : 2);
        // A default beyond the list falls back to "none": with one allowed piece of equipment the
        // first combo takes row 1, and the second, which wanted row 2, takes row 0.
        if (item > count)
            item = 0;
        list->SelectItem(item);
        c->SetComboText(list->GetTextItem(list->GetSelectedItem()));
        if (count == 0)
            c->SetState(3);
    }
    return count;
}

void cPrjLobby::FillPrimary()
{
    GUARD("cPrjLobby::FillPrimary");
    FillCombo(ID_PRIMARY, kPrimaryClass, -1);
    UNGUARD;
}

void cPrjLobby::FillArmor()
{
    GUARD("cPrjLobby::FillArmor");
    FillCombo(ID_ARMOUR, kArmourClass, -1);
    UNGUARD;
}

void cPrjLobby::FillEquipment()
{
    GUARD("cPrjLobby::FillEquipment");
    FillCombo(ID_EQUIPMENT1, kEquipmentClass, ID_EQUIPMENT2);
    UNGUARD;
}

void cPrjLobby::FillModels()
{
    GUARD("cPrjLobby::FillModels");
    auto* list = dynamic_cast<cListBox*>(Item(ID_MODELS));
    if (!list)
        return;
    list->ClearList();
    // An observer has no character, so the list stays empty and the view is cleared of model and
    // animation.
    if (m_team == 2)
    {
        if (auto* view = dynamic_cast<cRenderWnd*>(Item(ID_MODEL_VIEW)))
        {
            view->SetModel(nullptr);
            view->SetAnimation(nullptr);
        }
        return;
    }
    int modelMask = -1;
    RestrictionMasksOfTeam(m_team, nullptr, &modelMask);
    for (int n = 0, limit = modelMask < 0 ? 0 : CharacterLimit(); n < limit; ++n)
    {
        if (!TestBit(m_restrictions, modelMask, n))
            continue;
        const tGameCharacter* c = g_gameData->GetCharacter(n);
        char name[sizeof c->m_shortName + 1];
        snprintf(name, sizeof name, "%.*s", int(sizeof c->m_shortName), c->m_shortName);
        list->AddItem(name, 1, 0xFFFFFFFFu);
    }
    list->SetState(0);
    list->SelectItem(0);
    UNGUARD;
}

void cPrjLobby::ChooseModel()
{
    auto* list = dynamic_cast<cListBox*>(Item(ID_MODELS));
    const int s = list ? list->GetSelectedItem() : -1;
    int modelMask = -1;
    RestrictionMasksOfTeam(m_team, nullptr, &modelMask);
    int character = -1;
    // This list has no "none" row, so the selection counts allowed characters from 0. The counter
    // moves only on an allowed one: with 2, 5 and 9 allowed and row 1 selected, 2 raises it to 1
    // and 5 is taken.
    if (modelMask >= 0 && s >= 0)
        for (int n = 0, seen = 0, limit = CharacterLimit(); n < limit && character < 0; ++n)
            if (TestBit(m_restrictions, modelMask, n) && seen++ == s)
                character = n;
    if (character < 0)
        m_equipment.m_slots[SLOT_MODEL] = 0xFFFFu;
    else
    {
        const tGameCharacter* c = g_gameData->GetCharacter(character);
        // The record carries the character's own m_id, not its place in the table; 0xFFFF stands
        // for no choice.
        m_equipment.m_slots[SLOT_MODEL] = uint16_t(c->m_id);
        if (auto* view = dynamic_cast<cRenderWnd*>(Item(ID_MODEL_VIEW)))
        {
            char model[sizeof c->m_model + 1];
            snprintf(model, sizeof model, "%.*s", int(sizeof c->m_model), c->m_model);
            // A character without a model shows none.
            view->SetModel(model[0] ? model : nullptr);
            if (model[0])
                view->SetAnimation("menu_idle");
        }
    }
    SendEquipment();
}

void cPrjLobby::ChooseWeapon(int slot, int comboId, int weaponClass)
{
    auto* combo = dynamic_cast<cComboBox*>(Item(comboId));
    const int s = combo && combo->GetList() ? combo->GetList()->GetSelectedItem() : -1;
    // Row 0 is "none", so the position is shifted by one: row 2 asks for n = 1, the second allowed
    // weapon of the class. Row 0, no selection or a missing combo all store 0xFFFF.
    const int j = s > 0 ? FindIndexForSelectedWeapon(s - 1, weaponClass) : -1;
    const tGameWeapon* w = j >= 0 ? g_gameData->GetWeapon(j) : nullptr;
    m_equipment.m_slots[slot] = w ? uint16_t(w->m_id) : 0xFFFFu;
    SendEquipment();
}

void cPrjLobby::ChooseSidearm()
{
    // The sidearm is not the player's to choose: the table's first one, when the team may
    // carry it.
    int first = -1;
    // This search runs over the whole table, regardless of restrictions, so the index found may
    // lie past the bits a mask has; that is why it is checked against kRestrictionBits before the
    // bit is tested.
    for (int j = 0, n = g_gameData ? g_gameData->GetWeaponCount() : 0; j < n && first < 0; ++j)
        if (WeaponClass(j) == kSidearmClass)
            first = j;
    int weaponMask = -1;
    RestrictionMasksOfTeam(m_team, &weaponMask, nullptr);
    const bool allowed =
        first >= 0 && first < kRestrictionBits && TestBit(m_restrictions, weaponMask, first);
    m_equipment.m_slots[SLOT_SIDEARM] =
        allowed ? uint16_t(g_gameData->GetWeapon(first)->m_id) : 0xFFFFu;
    SendEquipment();
}

// The whole record is passed each time, so the slots a caller did not touch go along with their
// earlier values.
void cPrjLobby::SendEquipment()
{
    if (g_client)
        g_client->SetNextRespawnEquipment(&m_equipment);
}
