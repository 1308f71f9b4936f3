// cQVServer's dialogs and lobby: the pick and inventory dialogs it opens for a player with the
// items on offer, their results, the join and equipment dialogs, each client's equipment with
// its side's default, and the lobby's ready and team choices.
//
// A client in a network game is outside input: a dialog's result is taken only while the server
// has that dialog open for the client, and only when it returns no item it was not offered and
// no more of any item than was offered in all; an equipment choice is held to the operator's
// restriction block. The host's own client in single player is trusted.
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "game/server/QVServer.h"
#include "objects/GameData.h"
#include "objects/character/Player.h"

#include <cstddef>
#include <cstring>
#include <vector>

// The character code keeps the same 12 bytes under its own name; results are copied across.
static_assert(sizeof(tWeaponInfo) == sizeof(tItemInfo));
// Equal size alone would not catch two fields that swapped places. ToWeaponInfo copies the bytes
// of whole lists, so each field has to sit at the same offset in both types.
static_assert(offsetof(tWeaponInfo, m_ammoType) == offsetof(tItemInfo, m_ammoKind) &&
              offsetof(tWeaponInfo, m_count) == offsetof(tItemInfo, m_amount) &&
              offsetof(tWeaponInfo, m_itemId) == offsetof(tItemInfo, m_type) &&
              offsetof(tWeaponInfo, m_itemType) == offsetof(tItemInfo, m_class) &&
              offsetof(tWeaponInfo, m_flag) == offsetof(tItemInfo, m_side));

namespace
{
// The restriction block's masks (16 bytes each) and the records they can allow.
enum
{
    // The values are positions in the restriction block: Allowed multiplies them by 16, so the
    // characters' mask of MASK_CHARACTERS starts at byte 32. Reordering them would read another
    // side's mask.
    MASK_ITEMS = 0, // SpecOps and games without teams
    MASK_ITEMS_TANGO = 1,
    MASK_CHARACTERS = 2,
    MASK_CHARACTERS_TANGO = 3,
};
// 16 bytes hold 128 bits, one per record of a definition table. A record at index 128 or later has
// no bit and so is never allowed.
constexpr int kMaskRecords = 128;
// The most weapon definitions a level's default list may name.
constexpr int kMaxDefaultItems = 256;
// The item kind each equipment slot takes (slot 0 is the character).
constexpr int kSlotKind[6] = {0, 11, 12, 13, 14, 14};
// Marks an empty equipment slot. It is also what a slot missing from a client's message reads as,
// and what -1 becomes when cut to 16 bits.
constexpr uint16_t kNoItem = 0xFFFF;

// Tests record k's bit in one mask. Bits count down from the top of each 32-bit word, and k is the
// record's position in its table, not its id. For mask 1 and k = 37 the word is read at byte 16 +
// 4 = 20 and shifted right by 31 - 5 = 26.
bool Allowed(const uint8_t* block, int mask, int k)
{
    if (k < 0 || k >= kMaskRecords)
        return false;
    // The block is a plain byte array, so the word is copied out instead of being read through a
    // cast pointer, which could break alignment and aliasing rules.
    uint32_t word;
    memcpy(&word, block + mask * 16 + (k / 32) * 4, 4);
    return (word >> (31 - k % 32)) & 1u;
}

int ItemMaskOf(int team)
{
    // Every team other than TEAM_TANGO lands on the first mask, even a value that is no team, so a
    // caller that must tell them apart has to check the team itself, as DefaultEquipmentOf does.
    return team == TEAM_TANGO ? MASK_ITEMS_TANGO : MASK_ITEMS;
}

int CharacterMaskOf(int team)
{
    return team == TEAM_TANGO ? MASK_CHARACTERS_TANGO : MASK_CHARACTERS;
}

// Puts one definition's item into the slot its kind takes, the rules of the level defaults:
// kinds 11 to 13 take the latest, kind 14 fills slot 4 first and then keeps replacing slot 5.
void PlaceLevelItem(uint16_t* slots, const tGameWeapon& weapon)
{
    const uint16_t id = uint16_t(weapon.m_id);
    switch (weapon.m_type)
    {
    case 11:
        slots[1] = id;
        break;
    case 12:
        slots[2] = id;
        break;
    case 13:
        slots[3] = id;
        break;
    case 14:
        // Both 0 and kNoItem count as free here. With three items A, B and C of kind 14, A goes to
        // slot 4, B to slot 5, and C then replaces B.
        if (slots[4] == kNoItem || slots[4] == 0)
            slots[4] = id;
        else
            slots[5] = id;
        break;
    default:
        break;
    }
}

// The equipment text of the level for the side, and its character id.
const char* LevelDefaults(const tGameLevel& level, int team, int* character)
{
    switch (team)
    {
    case TEAM_SPECOPS:
        *character = level.m_defaultQVSkin;
        return level.m_defaultQVEquip;
    case TEAM_TANGO:
        *character = level.m_defaultTerroSkin;
        return level.m_defaultTerroEquip;
    case TEAM_GAME:
        *character = level.m_defaultSkin;
        return level.m_defaultEquip;
    // An unknown side gets no list and character -1, which the caller's cast to 16 bits turns into
    // kNoItem.
    default:
        *character = -1;
        return nullptr;
    }
}

// The key an offered item is known by: a result may move and drop items, never change them.
bool SameItem(const tItemInfo& a, const tItemInfo& b)
{
    // The amount is left out because a stack may be split or merged between lists; WithinOffer
    // compares the totals instead. m_side is not compared either, so a change in it alone does not
    // make a different item.
    return a.m_type == b.m_type && a.m_class == b.m_class && a.m_ammoKind == b.m_ammoKind;
}

// Whether the returned lists hold only what was offered: per item, no more records and no more
// amount in all than the offer had, and no negative amount.
bool WithinOffer(const tItemInfo* offered, int offeredCount,
                 const std::vector<const std::vector<tItemInfo>*>& returned)
{
    // Holds one sample of each distinct item already totalled, so that each is summed once over
    // all lists. If 30 and 10 of an item were offered, 25 and 15 pass, a total of 41 fails, and
    // three records fail even when they add up to 40.
    std::vector<tItemInfo> seen;
    for (const std::vector<tItemInfo>* list : returned)
        for (const tItemInfo& item : *list)
        {
            // A negative amount has to fail by itself: a record of -50 would otherwise hide one of
            // 80 within an offer of 30.
            if (item.m_amount < 0)
                return false;
            bool counted = false;
            for (const tItemInfo& s : seen)
                counted = counted || SameItem(s, item);
            if (counted)
                continue;
            seen.push_back(item);
            // The totals are 64 bits wide so that several large amounts from a client cannot wrap
            // round to a small sum that passes.
            int64_t offeredAmount = 0, returnedAmount = 0;
            int offeredRecords = 0, returnedRecords = 0;
            for (int i = 0; i < offeredCount; ++i)
                if (SameItem(offered[i], item))
                {
                    // An offered amount below zero counts as nothing, so it cannot reduce what the
                    // other records of the same item allow.
                    offeredAmount += offered[i].m_amount > 0 ? offered[i].m_amount : 0;
                    ++offeredRecords;
                }
            for (const std::vector<tItemInfo>* other : returned)
                for (const tItemInfo& r : *other)
                    if (SameItem(r, item))
                    {
                        returnedAmount += r.m_amount;
                        ++returnedRecords;
                    }
            // The record count is checked besides the amount, since an item with amount 0 could
            // otherwise be returned any number of times.
            if (returnedRecords > offeredRecords || returnedAmount > offeredAmount)
                return false;
        }
    return true;
}

// One list of a result: a count byte (255 when missing) and as many whole records as arrived.
// False when fewer records came than the count says.
bool ReadItemList(cGameMsgReader& reader, std::vector<tItemInfo>& list)
{
    // A missing count reads as 255, which an empty rest of the message can never satisfy, so the
    // list comes out empty and the result is false. With a count of 3 and 30 bytes left, two
    // records of 12 bytes are taken and the result is false as well.
    const int count = reader.ReadU8(255);
    list.clear();
    for (int i = 0; i < count && reader.Remaining() >= int(sizeof(tItemInfo)); ++i)
    {
        tItemInfo item;
        reader.ReadBytes(&item, sizeof item);
        list.push_back(item);
    }
    return int(list.size()) == count;
}

void WriteItemList(cGameMsgWriter& out, const tItemInfo* list, int count)
{
    // The count travels in one byte and must be the number of records that follow. A null list is
    // fine when its count is 0, which OpenItemDialog sees to before it calls this.
    out.WriteU8(uint8_t(count));
    if (count > 0)
        out.WriteBytes(list, count * int(sizeof(tItemInfo)));
}

std::vector<tWeaponInfo> ToWeaponInfo(const std::vector<tItemInfo>& list)
{
    std::vector<tWeaponInfo> out(list.size());
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!list.empty())
        memcpy(out.data(), list.data(), list.size() * sizeof(tItemInfo));
    return out;
}

int Clamp(int count)
{
    // Holds a count to 0 to kDialogListSize, so neither the stored offer nor the message takes
    // more records than one list may have.
    return count < 0 ? 0 : count > kDialogListSize ? kDialogListSize : count;
}

void WriteEquipment(cGameMsgWriter& out, const tRespawnEquipment& equipment)
{
    // The order and widths here are the ones ReceivePlayerEquipData reads back: the slots, then a
    // 16-bit and a 32-bit value. A change on one side needs the same change on the other.
    for (uint16_t slot : equipment.m_slots)
        out.WriteU16(slot);
    out.WriteU16(equipment.m_value);
    out.WriteU32(equipment.m_value2);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Equipment.

void cQVServer::SetDefaultTeamEquipment(int clientIndex, int team)
{
    GUARD("cQVServer::SetDefaultTeamEquipment");
    // The parameter is a position in the client table, while GetClientInfo wants a client id,
    // hence the conversion first.
    ClientInfo* info = GetClientInfo(GetClientId(clientIndex));
    if (!info)
        return;
    uint16_t slots[6] = {kNoItem, kNoItem, kNoItem, kNoItem, kNoItem, kNoItem};
    DefaultEquipmentOf(team, slots);
    // Only the slots are replaced; m_value and m_value2 keep what the client last sent.
    memcpy(info->m_equipment.m_slots, slots, sizeof slots);
    UNGUARD;
}

// Fills six slots in one of two ways: for game kind 1 from the level's own text list, otherwise
// with the first records the restriction block allows the side. The caller's array must have room
// for six entries.
void cQVServer::DefaultEquipmentOf(int team, uint16_t* slots)
{
    GUARD("cQVServer::DefaultEquipmentOf");
    // Clearing comes first so that every early return below leaves a complete, empty set.
    for (int s = 0; s < 6; ++s)
        slots[s] = kNoItem;
    if (!g_gameData)
        return;
    if (m_gameKind == 1)
    {
        const tGameLevel* level = g_gameData->FindLevelByMap(m_mapName);
        int character = -1;
        const char* list = level ? LevelDefaults(*level, team, &character) : nullptr;
        if (!level)
            character = -1;
        // Character 0 means none, and -1 is cut to 0xFFFF, so both end up as kNoItem.
        slots[0] = character == 0 ? kNoItem : uint16_t(character);
        if (!list)
            return;
        // The names, split at every comma, each taken when it is a weapon's short name.
        std::vector<const tGameWeapon*> definitions;
        const char* at = list;
        while (true)
        {
            const char* end = strchr(at, ',');
            // The length is compared as well as the text, so "gun" does not match a weapon called
            // "gun2". Spaces are not trimmed: in "a, b" the second name is " b" with its blank.
            const size_t length = end ? size_t(end - at) : strlen(at);
            for (int k = 0; k < g_gameData->GetWeaponCount(); ++k)
            {
                const tGameWeapon* weapon = g_gameData->GetWeapon(k);
                if (strlen(weapon->m_shortName) == length &&
                    strncmp(weapon->m_shortName, at, length) == 0)
                {
                    // The first weapon with that short name wins. A name listed twice is kept
                    // twice, which lets one weapon of kind 14 fill both slot 4 and slot 5. Names
                    // beyond the limit are still parsed but not kept.
                    if (definitions.size() < size_t(kMaxDefaultItems))
                        definitions.push_back(weapon);
                    break;
                }
            }
            if (!end)
                break;
            at = end + 1;
        }
        // Placement follows the order of the text, which matters because a later weapon of kind
        // 11, 12 or 13 replaces an earlier one.
        for (const tGameWeapon* weapon : definitions)
            PlaceLevelItem(slots, *weapon);
        return;
    }

    // The mask helpers would give any other team the SpecOps masks, so such a team leaves here
    // with empty slots.
    if (team != TEAM_SPECOPS && team != TEAM_TANGO && team != TEAM_GAME)
        return;
    const int characterMask = CharacterMaskOf(team);
    for (int k = 0; k < g_gameData->GetCharacterCount() && k < kMaskRecords; ++k)
        if (Allowed(m_restrictions, characterMask, k))
        {
            const int id = g_gameData->GetCharacter(k)->m_id;
            // The search ends at the first allowed character even when its id is below 1; the slot
            // is then empty and no later character is tried.
            slots[0] = id < 1 ? kNoItem : uint16_t(id);
            break;
        }
    const int itemMask = ItemMaskOf(team);
    int equipSeen = 0;
    for (int k = 0; k < g_gameData->GetWeaponCount() && k < kMaskRecords; ++k)
    {
        if (!Allowed(m_restrictions, itemMask, k))
            continue;
        const tGameWeapon* weapon = g_gameData->GetWeapon(k);
        const uint16_t id = uint16_t(weapon->m_id);
        switch (weapon->m_type)
        {
        case 11:
        case 12:
        case 13:
            // Kinds 11, 12 and 13 map to slots 1, 2 and 3 by subtracting 10. The first allowed
            // weapon stays, unlike in PlaceLevelItem, where the last one does.
            if (slots[weapon->m_type - 10] == kNoItem)
                slots[weapon->m_type - 10] = id;
            break;
        case 14:
            // The first two allowed items of kind 14 go to slots 4 and 5, and further ones are
            // passed over.
            if (equipSeen < 2)
                slots[4 + equipSeen++] = id;
            break;
        default:
            break;
        }
    }
    UNGUARD;
}

int cQVServer::EquipmentSlotAllowed(int team, int slot, uint16_t value) const
{
    // An empty slot is allowed to everyone. Without the game data no other value can be looked up,
    // so it is refused.
    if (value == kNoItem || !g_gameData)
        return value == kNoItem ? 1 : 0;
    if (slot == 0)
    {
        const int mask = CharacterMaskOf(team);
        // The client sends an id but the mask is indexed by table position, so the table is
        // searched for the record to learn which bit to test.
        for (int k = 0; k < g_gameData->GetCharacterCount() && k < kMaskRecords; ++k)
            if (g_gameData->GetCharacter(k)->m_id == int(value) && Allowed(m_restrictions, mask, k))
                return 1;
        return 0;
    }
    // Also keeps the index into kSlotKind below within its six entries.
    if (slot < 1 || slot > 5)
        return 0;
    const int mask = ItemMaskOf(team);
    for (int k = 0; k < g_gameData->GetWeaponCount() && k < kMaskRecords; ++k)
    {
        const tGameWeapon* weapon = g_gameData->GetWeapon(k);
        // The kind has to fit the slot too: a weapon of kind 12 in slot 1 is refused even when its
        // bit is set.
        if (weapon->m_id == int(value) && weapon->m_type == kSlotKind[slot] &&
            Allowed(m_restrictions, mask, k))
            return 1;
    }
    return 0;
}

void cQVServer::SendEquipment(int clientIndex, eGameMessageId id)
{
    GUARD("cQVServer::SendEquipment");
    const int clientId = GetClientId(clientIndex);
    const ClientInfo* info = GetClientInfo(clientId);
    if (!info)
        return;
    // m_message is the buffer shared by the server's sends, so nothing else may start a message
    // between this call and EndMessage. The client is looked up beforehand so that an unknown one
    // leaves no message half built.
    StartMessage(0);
    cGameMsgWriter out(m_message);
    out.WriteU8(uint8_t(id));
    WriteEquipment(out, info->m_equipment);
    EndMessage(clientId, kGameMsgReliable, 1);
    UNGUARD;
}

void cQVServer::SendPlayerEquipData(int clientIndex)
{
    SendEquipment(clientIndex, SvMsg_EquipData);
}

void cQVServer::SendOpenEquipDlg(int clientIndex)
{
    SendEquipment(clientIndex, SvMsg_OpenEquipDlg);
}

void cQVServer::SendOpenJoinDlg(int clientIndex)
{
    GUARD("cQVServer::SendOpenJoinDlg");
    const int clientId = GetClientId(clientIndex);
    if (!GetClientInfo(clientId))
        return;
    StartMessage(0);
    cGameMsgWriter out(m_message);
    out.WriteU8(SvMsg_OpenJoinDlg);
    EndMessage(clientId, kGameMsgReliable, 1);
    UNGUARD;
}

void cQVServer::ReceivePlayerEquipData(int clientIndex)
{
    GUARD("cQVServer::ReceivePlayerEquipData");
    const int clientId = GetClientId(clientIndex);
    ClientInfo* info = GetClientInfo(clientId);
    if (!info)
        return;
    tRespawnEquipment& equipment = info->m_equipment;
    // Slots missing from a short message become empty instead of keeping their old values.
    for (uint16_t& slot : equipment.m_slots)
        slot = m_reader.ReadU16(0xFFFF);
    equipment.m_value = m_reader.ReadU16(0xFFFF);
    equipment.m_value2 = m_reader.ReadU32(0xFFFFFF);
    if (m_gameKind != 1)
    {
        // What the operator forbids the client's side becomes the side's default.
        uint16_t defaults[6];
        // These defaults come from the same masks and kinds that EquipmentSlotAllowed tests, so a
        // replacement passes the same check. A refused slot 2 becomes the side's first allowed
        // weapon of kind 12, or empty when there is none.
        DefaultEquipmentOf(info->m_team, defaults);
        for (int s = 0; s < 6; ++s)
            if (!EquipmentSlotAllowed(info->m_team, s, equipment.m_slots[s]))
            {
                // Logged before the slot is overwritten, so that the line shows the refused value.
                LogPrintf(LOG_SERVER, "client %d: equipment slot %d value %d not allowed\n",
                          clientId, s, int(equipment.m_slots[s]));
                equipment.m_slots[s] = defaults[s];
                ++m_equipmentReplaced;
            }
    }
    if (!m_bLobby)
        SendTextMessage2Player(GetEntity(info->m_playerEntity),
                               "Equipment changes will take effect on your next respawn");
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The pick and inventory dialogs.

int cQVServer::OpenItemDialog(cObjEntity* player, int dialog, const tItemInfo* list1, int count1,
                              const tItemInfo* list2, int count2)
{
    // Finds the client whose player entity this is, records the offer and sends it. Returns 1 once
    // sent, or 0 when no client owns the entity. The id check keeps a negative id from matching a
    // client whose m_playerEntity is negative as well.
    GUARD("cQVServer::OpenItemDialog");
    if (!player || player->m_id < 0)
        return 0;
    for (int n = 0; n < GetClientCount(); ++n)
    {
        const int clientId = GetClientId(n);
        ClientInfo* info = GetClientInfo(clientId);
        if (!info || info->m_playerEntity != player->m_id)
            continue;
        // A null list gets count 0 whatever the caller passed, so the copies and writes below
        // never touch it.
        count1 = list1 ? Clamp(count1) : 0;
        count2 = list2 ? Clamp(count2) : 0;
        // The offer is kept as one run, since AcceptDialogResult checks totals over all lists:
        // counts of 3 and 2 give m_count 5, with the second list from index 3. m_items must have
        // room for two full lists. Opening another dialog overwrites the previous offer.
        tDialogOffer& offer = info->m_dialog;
        offer.m_open = dialog;
        offer.m_count = count1 + count2;
        if (count1 > 0)
            memcpy(offer.m_items, list1, size_t(count1) * sizeof(tItemInfo));
        if (count2 > 0)
            memcpy(offer.m_items + count1, list2, size_t(count2) * sizeof(tItemInfo));
        StartMessage(0);
        cGameMsgWriter out(m_message);
        if (dialog == DIALOG_PICK)
        {
            out.WriteU8(SvMsg_PickDialog);
            WriteItemList(out, list1, count1);
            WriteItemList(out, list2, count2);
        }
        else
        {
            out.WriteU8(SvMsg_InventoryDialog);
            WriteItemList(out, list1, count1);
        }
        EndMessage(clientId, kGameMsgReliable, 1);
        return 1;
    }
    return 0;
    UNGUARD;
}

int cQVServer::SendPlayerPickDialogData(cObjEntity* player, const tItemInfo* list1, int count1,
                                        const tItemInfo* list2, int count2)
{
    return OpenItemDialog(player, DIALOG_PICK, list1, count1, list2, count2);
}

int cQVServer::SendPlayerInventoryDialogData(cObjEntity* player, const tItemInfo* list, int count)
{
    // The inventory message carries a single list, so the second stays null and the stored offer
    // is exactly what the client is shown.
    return OpenItemDialog(player, DIALOG_INVENTORY, list, count, nullptr, 0);
}

cObjPlayer* cQVServer::DialogPlayer(const ClientInfo& info)
{
    return AsPlayer(GetEntity(info.m_playerEntity));
}

// The container the player searched, when it is still there.
cObjCharacter* cQVServer::PickedContainer(cObjPlayer* player)
{
    cObjEntity* entity = player->m_characterPickedRef.Get(player->GetObjMgr());
    // The cast gives null both for a reference that no longer resolves and for an entity that is
    // no character, so callers need a single check.
    return dynamic_cast<cObjCharacter*>(entity);
}

// Lets go of the searched container: its in-use mark and the player's hold on it.
void cQVServer::ReleasePickedContainer(const ClientInfo& info)
{
    cObjPlayer* player = DialogPlayer(info);
    if (!player)
        return;
    // The mark has to go before the reference is cleared, because the container can only be found
    // through that reference.
    if (cObjCharacter* container = PickedContainer(player))
        container->m_bPicked = 0;
    player->m_characterPickedRef.Clear();
    player->m_characterPicked = nullptr;
}

int cQVServer::AcceptDialogResult(int clientId, ClientInfo& info, int dialog,
                                  const std::vector<const std::vector<tItemInfo>*>& lists)
{
    if (m_gameKind == 1)
        return 1;
    tDialogOffer& offer = info.m_dialog;
    const char* why = nullptr;
    // The open dialog is checked first: when it does not match, the stored offer belongs to
    // another dialog or to one already finished, and comparing against it would mean nothing.
    if (offer.m_open != dialog)
        why = "no such dialog open";
    else if (!WithinOffer(offer.m_items, offer.m_count, lists))
        why = "items not offered";
    if (!why)
        return 1;
    LogPrintf(LOG_SERVER, "client %d: dialog result refused (%s)\n", clientId, why);
    ++m_dialogRefused;
    return 0;
}

void cQVServer::ReceivePlayerPickDialogData(int clientId)
{
    GUARD("cQVServer::ReceivePlayerPickDialogData");
    ClientInfo* info = GetClientInfo(clientId);
    if (!info)
        return;
    // In message order: what the player keeps, what stays in the container, and what is dropped.
    std::vector<tItemInfo> lists[3];
    bool whole = true;
    for (auto& list : lists)
        whole = ReadItemList(m_reader, list) && whole;
    if (!whole)
        LogPrintf(LOG_SERVER, "error, while reading packet in ReceivePickDialogData\n");
    const bool accepted =
        AcceptDialogResult(clientId, *info, DIALOG_PICK, {&lists[0], &lists[1], &lists[2]});
    // Closed whatever the verdict, but only after AcceptDialogResult has read it. In a network
    // game a second copy of the same result then finds no open dialog and is refused, so items
    // cannot be taken twice.
    info->m_dialog.m_open = DIALOG_NONE;
    cObjPlayer* player = DialogPlayer(*info);
    if (!accepted || !player)
    {
        // A refused result must still let go of the container, or it would stay marked as in use.
        ReleasePickedContainer(*info);
        return;
    }
    const std::vector<tWeaponInfo> mine = ToWeaponInfo(lists[0]);
    const std::vector<tWeaponInfo> theirs = ToWeaponInfo(lists[1]);
    const std::vector<tWeaponInfo> dropped = ToWeaponInfo(lists[2]);
    player->UpdateWeaponsInfo(mine.data(), int(mine.size()), 1);
    player->UpdateDropedInfo(dropped.data(), int(dropped.size()), 1);
    // The container may have gone while the dialog was open. The player's own lists are applied
    // all the same, and the container's list is then discarded.
    if (cObjCharacter* container = PickedContainer(player))
    {
        container->UpdateWeaponsInfo(theirs.data(), int(theirs.size()), 0);
        container->UpdateDropedInfo(dropped.data(), int(dropped.size()), 0);
        container->UpdateDropedInfo();
        // Released only after the container has taken its lists, as this clears the player's
        // reference to it.
        ReleasePickedContainer(*info);
    }
    player->UpdateDropedInfo();
    UNGUARD;
}

void cQVServer::ReceivePlayerPickDialogCancel(int clientId)
{
    GUARD("cQVServer::ReceivePlayerPickDialogCancel");
    ClientInfo* info = GetClientInfo(clientId);
    if (!info)
        return;
    // An inventory dialog that happens to be open is left alone, while the hold on a container is
    // dropped below in either case.
    if (info->m_dialog.m_open == DIALOG_PICK)
        info->m_dialog.m_open = DIALOG_NONE;
    ReleasePickedContainer(*info);
    UNGUARD;
}

void cQVServer::ReceivePlayerInventoryDialogData(int clientId)
{
    GUARD("cQVServer::ReceivePlayerInventoryDialogData");
    ClientInfo* info = GetClientInfo(clientId);
    if (!info)
        return;
    std::vector<tItemInfo> mine, dropped;
    bool whole = ReadItemList(m_reader, mine);
    // The second list is read even when the first came short, as in the pick dialog. There is no
    // container here, so a refusal has nothing to release.
    whole = ReadItemList(m_reader, dropped) && whole;
    if (!whole)
        LogPrintf(LOG_SERVER, "error, while reading packet in ReceiveInventoryDialogData\n");
    const bool accepted = AcceptDialogResult(clientId, *info, DIALOG_INVENTORY, {&mine, &dropped});
    info->m_dialog.m_open = DIALOG_NONE;
    cObjPlayer* player = DialogPlayer(*info);
    if (!accepted || !player)
        return;
    const std::vector<tWeaponInfo> kept = ToWeaponInfo(mine);
    const std::vector<tWeaponInfo> gone = ToWeaponInfo(dropped);
    player->UpdateWeaponsInfo(kept.data(), int(kept.size()), 1);
    player->UpdateDropedInfo(gone.data(), int(gone.size()), 1);
    player->UpdateDropedInfo();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The lobby.

void cQVServer::ReceiveClientReady(int clientId)
{
    GUARD("cQVServer::ReceiveClientReady");
    // A message without its byte counts as 0.
    SetClientReady(clientId, m_reader.ReadU8(0));
    UNGUARD;
}

void cQVServer::ReceiveClientSelectTeam(int clientId)
{
    GUARD("cQVServer::ReceiveClientSelectTeam");
    const int team = m_reader.ReadU8(0);
    // The teams run 0 to 3; anything else would index the team tables.
    if (team > TEAM_GAME)
    {
        LogPrintf(LOG_SERVER, "client %d: team %d ignored\n", clientId, team);
        return;
    }
    // Each selection is announced to every player: a flood of them is held to a rate.
    ClientInfo* info = GetClientInfo(clientId);
    // Tested after the team's range, so an ignored team number uses up none of the client's
    // allowance. The null check has to stand first because the rate is stored in the client's
    // record.
    if (!info || !TakeClientRate(info->m_selectTeamRate, kSelectTeamBurst, kSelectTeamPerSecond,
                                 clientId, "selects teams", "selection"))
        return;
    SetClientTeam(clientId, team);
    SendJoinMessage(clientId, team);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The handlers of the client messages.

void cQVServer::InstallDialogHandlers()
{
    // Each handler is given both the client's id and its table index. The methods here take the
    // id, except the equipment one.
    m_handlers[ClMsg_PickDialogData] = [](cQVServer& s, int id, int)
    { s.ReceivePlayerPickDialogData(id); };
    m_handlers[ClMsg_PickDialogCancel] = [](cQVServer& s, int id, int)
    { s.ReceivePlayerPickDialogCancel(id); };
    m_handlers[ClMsg_InventoryDialogData] = [](cQVServer& s, int id, int)
    { s.ReceivePlayerInventoryDialogData(id); };
    // This one passes the index, because ReceivePlayerEquipData turns it into an id itself;
    // handing it the id would look up the wrong client.
    m_handlers[ClMsg_EquipData] = [](cQVServer& s, int, int index)
    { s.ReceivePlayerEquipData(index); };
    m_handlers[ClMsg_Ready] = [](cQVServer& s, int id, int) { s.ReceiveClientReady(id); };
    m_handlers[ClMsg_SelectTeam] = [](cQVServer& s, int id, int) { s.ReceiveClientSelectTeam(id); };
}
