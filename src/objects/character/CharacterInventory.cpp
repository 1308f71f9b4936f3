// The character's inventory: items arriving, ammunition shared by calibre, items leaving, the
// hand and the two-phase weapon switches, and the weapons-information exchange.
#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/math/Matrix4.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/EntityServer.h"
#include "objects/GameData.h"
#include "objects/character/CharacterInternal.h"
#include "objects/weapon/ExplosiveWeapons.h"
#include "objects/weapon/ObjGrenades.h"
#include "physics/PhysicsObject.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "world/bsp/BspTree.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <typeinfo>

namespace
{
// Weight carried for each armour value.
const int kArmourWeight[4] = {0, 2, 6, 15};

// Item ids of the game data's ammunition packs for the carried weapons.
enum
{
    // AddMenuItem compares the bought definition's id with these four. They pick which carried
    // weapon gets ammunition and whether it is the big or the small pack; the number of rounds
    // comes from that weapon's own definition, not from the pack's.
    PACK_PRIMARY_BIG = 101,
    PACK_PRIMARY_SMALL = 102,
    PACK_SIDEARM_BIG = 103,
    PACK_SIDEARM_SMALL = 104,
};

// A null entity gives a valid string instead of a null pointer, so the callers can hand the result
// straight to strcmp and snprintf.
const char* ScriptName(cObjEntity* entity)
{
    return entity ? entity->GetReplicator()->m_scriptName : "";
}

// The rounds an item may hold: its pack; an item without a pack takes none.
int PackLimit(cObjEntityItem* item)
{
    const int pack = item->GetDefaultPack();
    return pack > 0 ? pack : 0;
}

int Min(int a, int b)
{
    return a < b ? a : b;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Shared helpers.

cObjManager* GetEntityFactory(cObjEntity* owner)
{
    if (owner && owner->GetObjMgr())
        return owner->GetObjMgr();
    return g_entityServer ? g_entityServer->GetEntityManager() : nullptr;
}

cObjEntityItem* CreateItemByName(cObjEntity* owner, const char* scriptName)
{
    GUARD("CreateItemByName");
    cObjManager* factory = GetEntityFactory(owner);
    if (!factory || !scriptName || !*scriptName)
        return nullptr;
    // The caller owns the reference that comes back. It must pass the item on, to the inventory or
    // to a manager, or call InternalRelease on it, as the failure branches of MoveAmmo, PickItem
    // and AddMenuItem do.
    cObjEntity* entity = factory->CreateEntity(scriptName, 0);
    if (!entity)
        return nullptr;
    // The factory builds whatever entity class the name stands for. One that is not an item is
    // released at once, so callers see the same null as for an unknown name.
    cObjEntityItem* item = dynamic_cast<cObjEntityItem*>(entity);
    if (!item)
        entity->InternalRelease();
    return item;
    UNGUARD;
}

void PlaceAtOrigin(cObjEntityItem* item)
{
    GUARD("PlaceAtOrigin");
    if (!item)
        return;
    item->m_pos.Set(0.0f, 0.0f, 0.0f);
    if (item->m_model)
        if (cBone* root = item->m_model->GetModel())
            root->SetPos(item->m_pos);
    UNGUARD;
}

cObjEntityWeapon* AsWeapon(cObjEntityItem* item)
{
    // Null is accepted, so results of GetInventoryItem can be passed in unchecked. The virtual
    // question comes before the dynamic_cast, which spares the walk through the class tree for
    // items that are no weapon.
    return item && item->IsWeapon() ? dynamic_cast<cObjEntityWeapon*>(item) : nullptr;
}

cObjEntityAmmo* AsAmmo(cObjEntityItem* item)
{
    return item && item->IsAmmo() ? dynamic_cast<cObjEntityAmmo*>(item) : nullptr;
}

const tGameWeapon* FindWeaponDefinition(int id)
{
    if (!g_gameData)
        return nullptr;
    // A linear search in which the first match wins. Ammunition types are looked up here as well:
    // the type number of a round is used as the id of the definition of its pack.
    for (int i = 0; i < g_gameData->GetWeaponCount(); ++i)
        if (g_gameData->GetWeapon(i)->m_id == id)
            return g_gameData->GetWeapon(i);
    return nullptr;
}

const tGameWeapon* FindWeaponDefinition(const char* scriptName)
{
    if (!g_gameData || !scriptName)
        return nullptr;
    for (int i = 0; i < g_gameData->GetWeaponCount(); ++i)
        if (strcmp(g_gameData->GetWeapon(i)->m_class, scriptName) == 0)
            return g_gameData->GetWeapon(i);
    return nullptr;
}

int GetShaderSurfaceType(int shaderSlot)
{
    // A negative slot stands for a surface without a shader, and it gets the same answer, 0, as a
    // missing manager or an empty slot.
    if (shaderSlot < 0 || !shaderManager)
        return 0;
    const cShader* shader = shaderManager->GetShader(shaderSlot);
    return shader ? shader->m_nMaterial : 0;
}

void TakeOutOfManager(cObjEntity* entity)
{
    GUARD("TakeOutOfManager");
    if (entity && entity->GetObjMgr())
        entity->GetObjMgr()->RemoveEntity2(entity, 0);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Queries.

void cObjCharacter::CastHandItem() const
{
    // Runs the casts for hand slot 0 once and stores the results. m_handKey and m_handClass record
    // which object, and which dynamic class, the casts were made for, so a stored result can be
    // told from a stale one. The method is const, so these fields have to be mutable.
    cObjEntityModel* hand = m_item[0];
    m_handItem = dynamic_cast<cObjEntityItem*>(hand);
    m_handWeapon = AsWeapon(m_handItem);
    m_handKey = hand;
    m_handClass = hand ? &typeid(*hand) : nullptr;
}

cObjEntityItem* cObjCharacter::GetInventoryItem(int index) const
{
    // An index of -1 is a normal input: the Seek methods return it for "not found", and SearchItem
    // passes it on here to get null.
    if (!m_items || index < 0 || index >= m_items->Count())
        return nullptr;
    // The cast is unchecked, so nothing but cObjEntityItem objects may be put into m_items.
    return static_cast<cObjEntityItem*>(*m_items->Get(index));
}

int cObjCharacter::GetInventoryCount() const
{
    return m_items ? m_items->Count() : 0;
}

int cObjCharacter::SeekItem(const char* scriptName, int requireAmmo)
{
    GUARD("cObjCharacter::SeekItem");
    if (!scriptName)
        return -1;
    for (int i = 0; i < GetInventoryCount(); ++i)
    {
        cObjEntityItem* item = GetInventoryItem(i);
        if (strcmp(ScriptName(item), scriptName) != 0)
            continue;
        // With requireAmmo, an item that is no weapon or has no rounds is passed over and the
        // search goes on, so a second weapon of the same class that does have rounds is still
        // found.
        if (requireAmmo)
        {
            cObjEntityWeapon* weapon = AsWeapon(item);
            if (!weapon || weapon->GetAmmoCount(1) <= 0)
                continue;
        }
        return i;
    }
    return -1;
    UNGUARD;
}

int cObjCharacter::SeekItem(int itemId)
{
    GUARD("cObjCharacter::SeekItem");
    // Entries are used without a null test, here and in many loops below, so the list must not
    // hold a null item.
    for (int i = 0; i < GetInventoryCount(); ++i)
        if (GetInventoryItem(i)->GetID() == itemId)
            return i;
    return -1;
    UNGUARD;
}

int cObjCharacter::SeekItemInSlot(int slot)
{
    GUARD("cObjCharacter::SeekItemInSlot");
    // Items that hang nowhere have m_itemPos -1. A caller that passes -1 as the slot therefore
    // gets the first unhung item, not a failure.
    for (int i = 0; i < GetInventoryCount(); ++i)
        if (GetInventoryItem(i)->m_itemPos == slot)
            return i;
    return -1;
    UNGUARD;
}

cObjEntityItem* cObjCharacter::SearchItem(int itemId)
{
    return GetInventoryItem(SeekItem(itemId));
}

cObjEntityItem* cObjCharacter::SearchItem(const char* scriptName)
{
    return GetInventoryItem(SeekItem(scriptName, 0));
}

namespace
{
// The first weapon of one of the two item types; with requireAmmo it must have rounds.
cObjEntityWeapon* FindWeaponOfType(cObjCharacter& c, int* index, int requireAmmo, int type1,
                                   int type2, int skip, bool noKnife)
{
    for (int i = 0; i < c.GetInventoryCount(); ++i)
    {
        cObjEntityItem* item = c.GetInventoryItem(i);
        // The type first: it is a field, where the weapon test asks the class tree (a bot asks
        // for its primary weapon every frame, past the other items of its inventory).
        if (!item || (item->GetItemType() != type1 && item->GetItemType() != type2))
            continue;
        cObjEntityWeapon* weapon = AsWeapon(item);
        if (!weapon)
            continue;
        if (noKnife && item->IsEntityKindOf("weapon_knife"))
            continue;
        if (requireAmmo && weapon->GetAmmoCount(1) <= 0)
            continue;
        // The skip is counted after the other tests, so it passes over matching weapons, not
        // inventory places. With a rifle, a grenade, a knife and a second grenade, skip 0 gives
        // index 1 and skip 1 gives index 3 when the knife is excluded.
        if (skip-- > 0)
            continue;
        // The caller's index is written on success alone. The callers that use it start it at -1
        // and test the returned weapon first.
        if (index)
            *index = i;
        return weapon;
    }
    return nullptr;
}
} // namespace

cObjEntityWeapon* cObjCharacter::GetPrimaryWeapon(int* index, int requireAmmo)
{
    GUARD("cObjCharacter::GetPrimaryWeapon");
    return FindWeaponOfType(*this, index, requireAmmo, ITEM_TYPE_PRIMARY, ITEM_TYPE_PRIMARY, 0,
                            false);
    UNGUARD;
}

cObjEntityWeapon* cObjCharacter::GetSidearmWeapon(int* index, int requireAmmo)
{
    GUARD("cObjCharacter::GetSidearmWeapon");
    return FindWeaponOfType(*this, index, requireAmmo, ITEM_TYPE_SIDEARM, ITEM_TYPE_SIDEARM, 0,
                            false);
    UNGUARD;
}

cObjEntityWeapon* cObjCharacter::GetPrimaryEquip(int* index)
{
    GUARD("cObjCharacter::GetPrimaryEquip");
    // Both equipment types count as one sequence in inventory order. Removing an item can move
    // another one into its place, so which weapon is first and which is second may change after a
    // removal.
    return FindWeaponOfType(*this, index, 0, ITEM_TYPE_EQUIPMENT, ITEM_TYPE_EQUIPMENT_ONE, 0, true);
    UNGUARD;
}

cObjEntityWeapon* cObjCharacter::GetSecondaryEquip(int* index)
{
    GUARD("cObjCharacter::GetSecondaryEquip");
    // The same search as GetPrimaryEquip with one match skipped, so it gives null when a single
    // equipment weapon is carried.
    return FindWeaponOfType(*this, index, 0, ITEM_TYPE_EQUIPMENT, ITEM_TYPE_EQUIPMENT_ONE, 1, true);
    UNGUARD;
}

int cObjCharacter::EquipSlotFull()
{
    GUARD("cObjCharacter::EquipSlotFull");
    int places = 0;
    for (int i = 0; i < GetInventoryCount(); ++i)
    {
        const int type = GetInventoryItem(i)->GetItemType();
        // Two places exist, shared by throwing weapons and loose ammunition.
        // ITEM_TYPE_EQUIPMENT_ONE takes no place; PickItem limits that type by id instead.
        if (type == ITEM_TYPE_EQUIPMENT || type == ITEM_TYPE_EQUIPMENT_ITEM)
            ++places;
    }
    return places > 1 ? 1 : 0;
    UNGUARD;
}

int cObjCharacter::GetAmmo(cObjEntityAmmo** out, int type)
{
    GUARD("cObjCharacter::GetAmmo");
    // Type -1 asks for the calibre of the weapon in the hand; without such a weapon the answer is
    // -1, the same as for no ammunition.
    if (type == -1)
    {
        cObjEntityWeapon* hand = GetHandWeapon();
        if (!hand)
            return -1;
        type = hand->GetAmmoType(1);
    }
    for (int i = 0; i < GetInventoryCount(); ++i)
    {
        cObjEntityAmmo* ammo = AsAmmo(GetInventoryItem(i));
        // Empty packs do not count. The result is an inventory index and 0 is a valid one, so
        // callers have to compare with >= 0 rather than test for truth.
        if (ammo && ammo->m_bulletT == type && ammo->m_ammo > 0)
        {
            if (out)
                *out = ammo;
            return i;
        }
    }
    return -1;
    UNGUARD;
}

int cObjCharacter::CalcTotalAmmo(int type)
{
    GUARD("cObjCharacter::CalcTotalAmmo");
    if (type == -1)
    {
        cObjEntityWeapon* hand = GetHandWeapon();
        if (!hand)
            return 0;
        type = hand->GetAmmoType(1);
    }
    int total = 0;
    // Adds up the loose packs and nothing else. Rounds in a weapon's own reserve (m_priAmmo) are
    // not in the sum, which is why GetWeaponsInfo adds them separately.
    for (int i = 0; i < GetInventoryCount(); ++i)
    {
        cObjEntityAmmo* ammo = AsAmmo(GetInventoryItem(i));
        if (ammo && ammo->m_bulletT == type && ammo->m_ammo > 0)
            total += ammo->m_ammo;
    }
    return total;
    UNGUARD;
}

int cObjCharacter::GetAmmoMirror()
{
    // The constant -1 is the value TestAmmo asks for before it fills the reserves of weapons, so
    // that branch is open.
    return -1;
}

void cObjCharacter::GetAmmos(cObjEntityItem** items, int* count)
{
    GUARD("cObjCharacter::GetAmmos");
    if (!count)
        return;
    // On entry *count is the room in the array, on return the number of entries written. Items of
    // all kinds are copied, not just ammunition, and no reference is taken for the copies. A null
    // array gives 0.
    int copied = 0;
    for (int i = 0; i < GetInventoryCount() && copied < *count && items; ++i)
        items[copied++] = GetInventoryItem(i);
    *count = copied;
    UNGUARD;
}

float cObjCharacter::CalcTotalWeight()
{
    GUARD("cObjCharacter::CalcTotalWeight");
    int armour = GetArmor();
    // The armour value comes from outside (the game data's armour entries): only 0 to 3 count.
    if (armour < 0)
        armour = 0;
    if (armour > 3)
        armour = 3;
    // The clamped armour value is the table index. Armour 5 counts as 3 and weighs 15; armour 2
    // with two items of weight 3 and 1 gives 6 + 3 + 1 = 10. Items whose id has no definition
    // weigh nothing.
    float weight = float(kArmourWeight[armour]);
    for (int i = 0; i < GetInventoryCount(); ++i)
        if (const tGameWeapon* def = FindWeaponDefinition(GetInventoryItem(i)->GetID()))
            weight += def->m_weight;
    // The sum is kept as well as returned, so m_totalWeight is as fresh as the last call. Code
    // that changes the inventory calls this at its end.
    m_totalWeight = weight;
    return weight;
    UNGUARD;
}

namespace
{
bool UsableWeapon(cObjCharacter& c, cObjEntityItem* item, int requireAmmo)
{
    cObjEntityWeapon* weapon = AsWeapon(item);
    if (!weapon)
        return false;
    if (!requireAmmo)
        return true;
    // Rounds in the weapon are enough, and so is a loose pack of its calibre: an empty weapon that
    // can be reloaded still counts as usable.
    return weapon->GetTotalAmmo(1) > 0 || c.GetAmmo(nullptr, weapon->GetAmmoType(1)) >= 0;
}

// The last inventory index whose item is in the hand, or -1.
int HandIndex(cObjCharacter& c)
{
    int hand = -1;
    for (int i = 0; i < c.GetInventoryCount(); ++i)
        if (c.GetInventoryItem(i)->m_itemPos == 0)
            hand = i;
    return hand;
}

// The usable weapon before the index "hand", going round; -1 when there is none.
int PrevWeaponFrom(cObjCharacter& c, int hand, int requireAmmo, cObjEntityWeapon** out)
{
    // With no hand index the first loop has nothing to do and the second covers the whole
    // inventory from its end.
    if (hand < 0)
        hand = 0;
    const int count = c.GetInventoryCount();
    // GetPrevWeapon may pass a remembered position plus one, which can lie past the end once items
    // have left. The clamp keeps the first loop inside the list.
    if (hand > count)
        hand = count;
    for (int i = hand - 1; i >= 0; --i)
        if (UsableWeapon(c, c.GetInventoryItem(i), requireAmmo))
        {
            if (out)
                *out = AsWeapon(c.GetInventoryItem(i));
            return i;
        }
    // Goes round from the end down to the hand's own index, which is tried last. With 4 items and
    // hand 1 the order is 0, 3, 2, 1, so a single usable weapon is returned even when it is the
    // one already held.
    for (int i = count - 1; i >= hand; --i)
        if (UsableWeapon(c, c.GetInventoryItem(i), requireAmmo))
        {
            if (out)
                *out = AsWeapon(c.GetInventoryItem(i));
            return i;
        }
    return -1;
}

// The weapon a switch is bringing while the one in the hands is being put away, or -1 when no
// switch is under way. A next or previous step during a switch goes on from it: stepping from
// the weapon still in the hands would choose the same weapon again and lose the step.
int PendingWeapon(cObjCharacter& c)
{
    cObjEntityWeapon* hand = AsWeapon(c.GetHandItem());
    const int wanted = c.m_newWeapon;
    // A switch is under way while the hand's weapon carries the holster state and m_newWeapon
    // names a different, existing item. After SwitchNoWeapon m_newWeapon is -1: the weapon is
    // being put away with nothing to follow, so there is no index to step on from.
    if (!hand || !(hand->m_state & WEAPON_STATE_HOLSTER) || wanted < 0 ||
        wanted >= c.GetInventoryCount() || wanted == HandIndex(c))
        return -1;
    return wanted;
}
} // namespace

int cObjCharacter::GetWeapon(cObjEntityWeapon** out, int start, int requireAmmo)
{
    GUARD("cObjCharacter::GetWeapon");
    const int count = GetInventoryCount();
    if (start < 0)
        start = 0;
    // The first pass runs from start to the end, the second from 0 up to start. With 4 items and
    // start 2 the order is 2, 3, 0, 1. A start of 4 or more leaves the first pass empty, and the
    // second, cut to the count, covers the whole list.
    for (int pass = 0; pass < 2; ++pass)
    {
        const int from = pass == 0 ? start : 0;
        const int to = pass == 0 ? count : Min(start, count);
        for (int i = from; i < to; ++i)
            if (UsableWeapon(*this, GetInventoryItem(i), requireAmmo))
            {
                if (out)
                    *out = AsWeapon(GetInventoryItem(i));
                return i;
            }
    }
    return -1;
    UNGUARD;
}

int cObjCharacter::GetNextWeapon(cObjEntityWeapon** out, int requireAmmo)
{
    GUARD("cObjCharacter::GetNextWeapon");
    int hand = HandIndex(*this);
    // With empty hands the search begins at the remembered position itself: last position 2 gives
    // hand 1, and hand + 1 is 2 again. The weapon that was put away is thus the first one offered.
    // When neither is known the search starts at 0.
    if (hand == -1 && m_lastWeaponPos != -1)
        hand = m_lastWeaponPos - 1;
    return GetWeapon(out, hand + 1, requireAmmo);
    UNGUARD;
}

int cObjCharacter::GetPrevWeapon(cObjEntityWeapon** out, int requireAmmo)
{
    GUARD("cObjCharacter::GetPrevWeapon");
    int hand = HandIndex(*this);
    // The mirror of GetNextWeapon: last position 2 gives hand 3, and the downward search begins at
    // 2.
    if (hand == -1 && m_lastWeaponPos != -1)
        hand = m_lastWeaponPos + 1;
    return PrevWeaponFrom(*this, hand, requireAmmo, out);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Items arriving.

void cObjCharacter::UnhangItem(cObjEntityItem* item)
{
    // Takes the item off the body but leaves it in the inventory and keeps its reference.
    // DeleteItem and UpdateDropedInfo call this first, so no slot still points at the item when it
    // is released.
    GUARD("cObjCharacter::UnhangItem");
    if (!item)
        return;
    if (item->m_model)
    {
        item->m_model->Unlink();
        // Unlinking changes the tree of the character's model, so its lights are updated after
        // each change of this kind, here and in the methods below.
        if (m_model)
            m_model->UpdateLights();
    }
    for (int slot = 0; slot < kModelItemSlots; ++slot)
        if (m_item[slot] == item)
            m_item[slot] = nullptr;
    item->m_itemPos = -1;
    UNGUARD;
}

void cObjCharacter::RenumberAfterRemoval(int removed, int last)
{
    // Keeps both remembered indices right for a list that fills the gap with its last item. With 5
    // items and item 1 removed, an index of 4 becomes 1, an index of 1 becomes -1 and the others
    // stay. The caller must take "last" from the count before the removal. When the removed item
    // is itself the last, the first test wins and the index becomes -1.
    for (int32_t* index : {&m_newWeapon, &m_lastWeaponPos})
    {
        if (*index == removed)
            *index = -1;
        else if (*index == last)
            *index = removed;
    }
}

cObjEntityItem* cObjCharacter::AddItem(cObjEntityItem* item, int)
{
    GUARD("cObjCharacter::AddItem");
    if (!item)
        return nullptr;
    // An item may still hang on another model or on this one. It is unlinked before it becomes a
    // plain carried item; SetWeapon links it again when it goes into the hand.
    if (item->m_model && item->m_model->GetModel())
    {
        item->m_model->Unlink();
        if (m_model)
            m_model->UpdateLights();
    }
    if (cObjEntityWeapon* weapon = AsWeapon(item))
        if (weapon->m_priAmmo)
        {
            // The reserve is cut to the weapon's pack and the surplus is lost here. MoveAmmo is
            // the method that spreads a surplus over loose packs.
            const int limit = PackLimit(weapon);
            if (weapon->m_priAmmo->m_ammo > limit)
                weapon->m_priAmmo->m_ammo = limit;
        }
    if (m_items)
    {
        // The slot is cleared only if it really points at this item, since m_itemPos may be left
        // over from another holder.
        const int slot = item->m_itemPos;
        if (slot >= 0 && slot < kModelItemSlots && m_item[slot] == item)
            m_item[slot] = nullptr;
        item->m_itemPos = -1;
        // There is no check for duplicates, item types or free places; PickItem and MoveAmmo make
        // those checks before they call this. The list takes over the caller's reference.
        m_items->Add(item);
        item->SetObjParent(this);
    }
    CalcTotalWeight();
    return item;
    UNGUARD;
}

int cObjCharacter::TestAmmo(int type, int* count, int toWeapons)
{
    GUARD("cObjCharacter::TestAmmo");
    if (!count)
        return 0;
    int taken = 0;
    // Fills what is already carried, in inventory order, and makes no new packs. With 12 rounds, a
    // reserve of 20 out of 30 and a loose pack of 55 out of 60, the weapon takes 10 and the pack
    // the other 2; the result is 12 and *count ends at 0.
    for (int i = 0; i < GetInventoryCount() && *count >= 1; ++i)
    {
        cObjEntityItem* item = GetInventoryItem(i);
        if (cObjEntityWeapon* weapon = AsWeapon(item))
        {
            cObjEntityAmmo* reserve = weapon->m_priAmmo;
            // With toWeapons 0 the rounds go to the loose packs alone.
            if (toWeapons && GetAmmoMirror() == -1 && reserve && reserve->m_bulletT == type)
            {
                const int limit = PackLimit(weapon);
                if (reserve->m_ammo < limit)
                {
                    const int n = Min(limit - reserve->m_ammo, *count);
                    reserve->m_ammo += n;
                    *count -= n;
                    taken += n;
                }
            }
        }
        else if (cObjEntityAmmo* ammo = AsAmmo(item))
        {
            if (ammo->m_bulletT != type)
                continue;
            const int limit = PackLimit(ammo);
            if (ammo->m_ammo < limit)
            {
                const int n = Min(limit - ammo->m_ammo, *count);
                ammo->m_ammo += n;
                *count -= n;
                taken += n;
            }
        }
    }
    return taken;
    UNGUARD;
}

// Pools all rounds of one calibre and deals them out again: first to the weapons' reserves, then
// to the loose packs, then to new packs while an equipment place is free. With packs of 30, a
// total of 75 gives the weapon 30, the carried pack 30 and a new pack 15. Rounds that find no
// place are gone.
void cObjCharacter::MoveAmmo(int type)
{
    GUARD("cObjCharacter::MoveAmmo");
    // Summed in 64 bits, because several int counts can overflow an int together; the result is
    // then held between 0 and INT_MAX.
    long long total = 0;
    for (int i = 0; i < GetInventoryCount(); ++i)
    {
        cObjEntityItem* item = GetInventoryItem(i);
        if (cObjEntityAmmo* ammo = AsAmmo(item))
        {
            if (ammo->m_bulletT == type)
                total += ammo->m_ammo;
        }
        else if (cObjEntityWeapon* weapon = AsWeapon(item))
            if (weapon->m_priAmmo && weapon->m_priAmmo->m_bulletT == type)
                total += weapon->m_priAmmo->m_ammo;
    }
    int remaining = total > INT_MAX ? INT_MAX : (total < 0 ? 0 : int(total));
    for (int i = 0; i < GetInventoryCount(); ++i)
    {
        cObjEntityWeapon* weapon = AsWeapon(GetInventoryItem(i));
        if (weapon && weapon->m_priAmmo && weapon->m_priAmmo->m_bulletT == type)
        {
            weapon->m_priAmmo->m_ammo = Min(PackLimit(weapon), remaining);
            remaining -= weapon->m_priAmmo->m_ammo;
        }
    }
    // The index moves on only when the item stays. DeleteItem puts the last item into the freed
    // place, and that one must be looked at as well.
    for (int i = 0; i < GetInventoryCount();)
    {
        cObjEntityAmmo* ammo = AsAmmo(GetInventoryItem(i));
        if (!ammo || ammo->m_bulletT != type)
        {
            ++i;
            continue;
        }
        if (remaining > 0)
        {
            ammo->m_ammo = Min(PackLimit(ammo), remaining);
            remaining -= ammo->m_ammo;
            ++i;
        }
        else
            DeleteItem(i);
    }
    while (remaining > 0 && !EquipSlotFull())
    {
        // The calibre number serves as the id of the definition that names the pack's class.
        const tGameWeapon* def = FindWeaponDefinition(type);
        cObjEntityItem* item = def ? CreateItemByName(this, def->m_class) : nullptr;
        cObjEntityAmmo* ammo = AsAmmo(item);
        if (!ammo)
        {
            if (item)
                item->InternalRelease();
            break;
        }
        ammo->Spawn();
        const int n = Min(PackLimit(ammo), remaining);
        // A pack that can hold nothing would never lower the remainder, and the loop would not
        // end.
        if (n <= 0)
        {
            ammo->InternalRelease();
            break;
        }
        // The count is written after Spawn, so it replaces whatever Spawn leaves in the field.
        ammo->m_ammo = n;
        remaining -= n;
        PlaceAtOrigin(ammo);
        AddItem(ammo, 0);
    }
    UNGUARD;
}

// Works in three steps: the item's type decides whether there is room, a live grenade is matched
// with its throwing weapon, and then the item is taken. A result of 1 means that something was
// taken, perhaps just some rounds of a pack that stays on the floor; 0 means the item was refused.
int cObjCharacter::PickItem(cObjEntityItem* item)
{
    GUARD("cObjCharacter::PickItem");
    if (!item || !item->IsItem())
        return 0;
    cObjEntityAmmo* ammo = AsAmmo(item);
    cObjEntityWeapon* weapon = AsWeapon(item);
    bool absorbed = false;
    cObjEntityGrenade* live = nullptr;   // a live grenade from the floor
    cObjEntityWeapon* thrower = nullptr; // and the weapon it becomes
    switch (item->GetItemType())
    {
    case ITEM_TYPE_PRIMARY:
        // One primary weapon at most, and an empty one blocks the place too, because no rounds are
        // asked for. The sidearm follows the same rule.
        if (GetPrimaryWeapon(nullptr, 0))
            return 0;
        break;
    case ITEM_TYPE_SIDEARM:
        if (GetSidearmWeapon(nullptr, 0))
            return 0;
        break;
    case ITEM_TYPE_EQUIPMENT:
    case ITEM_TYPE_EQUIPMENT_ITEM:
        if (ammo)
        {
            // TestAmmo counts down a copy, and what it took is subtracted from the pack
            // afterwards. A floor pack of 40 with room for 25 keeps 15; those either come along as
            // a loose pack or stay on the floor when no equipment place is free.
            int count = ammo->m_ammo;
            const int taken = TestAmmo(ammo->m_bulletT, &count, 1);
            ammo->m_ammo -= taken;
            absorbed = taken > 0;
            if (ammo->m_ammo <= 0)
            {
                // An emptied pack is marked for removal and not released here, since this method
                // has not taken it out of its manager. A pack that was already empty is marked
                // too, but counts as refused.
                item->m_flags |= kEntityFlagRemove;
                if (!absorbed)
                    return 0;
                goto finish;
            }
            if (EquipSlotFull())
            {
                if (!absorbed)
                    return 0;
                goto finish;
            }
        }
        else if (EquipSlotFull())
            return 0;
        break;
    case ITEM_TYPE_EQUIPMENT_ONE:
        // Items of this type are limited to one of each id and do not use up the equipment places.
        if (SeekItem(item->GetID()) >= 0)
            return 0;
        break;
    default:
        break;
    }

    // A live grenade becomes a fresh throwing weapon of the kind that threw it, its fuse still
    // burning. One that names no such weapon (a level's own) stays where it lies.
    if (item->IsEntityKindOf("grenade_entity"))
    {
        // The throwing weapon is made before anything about the grenade changes, so a failure here
        // leaves the grenade in the world as it was.
        live = dynamic_cast<cObjEntityGrenade*>(item);
        const char* kind = live ? live->GetBaseClass() : nullptr;
        cObjEntityItem* made = kind ? CreateItemByName(this, kind) : nullptr;
        thrower = AsWeapon(made);
        if (!thrower)
        {
            if (made)
                made->InternalRelease();
            return 0;
        }
    }

    // Taking the item.
    if (weapon)
        PlayHandlingSound(m_pickSoundIndex);
    {
        // The block around this part ends the scope of hadReserve before the finish label. C++
        // does not allow a goto to jump past an initialised variable that is still in scope, so
        // new locals belong inside the block.
        const bool hadReserve = weapon && weapon->m_priAmmo;
        if (item->m_model)
        {
            item->m_model->Unlink();
            if (m_model)
                m_model->UpdateLights();
        }
        if (thrower)
        {
            // The grenade must leave the world before it is let go. The helper keeps the
            // reference, which the Release below gives up.
            TakeOutOfManager(item);
            item->m_itemPos = -1;
            thrower->Spawn();
            // One grenade was picked up, so the weapon gets one round in the clip and none in
            // reserve.
            thrower->SetAmmo(0, 1);
            thrower->SetClipAmmo(1, 1);
            // The fuse time is carried over, so picking a grenade up does not give it a fresh
            // fuse. "live" cannot be null here, because a thrower is made only from a live
            // grenade.
            if (auto* hand = dynamic_cast<cObjEntityWeaponGrenade*>(thrower))
                hand->SetTimer(live->GetExplodeTime());
            PlaceAtOrigin(thrower);
            AddItem(thrower, 0);
            // The weapon that threw it forgets it now; those that still hold it (an AI that saw
            // it) keep it until they let go.
            live->UnlinkParent();
            live->Release();
            // AddItem has just put the thrower at the end of the list, so the last index is the
            // grenade, and it becomes the wanted weapon at once.
            SwitchToWeapon(GetInventoryCount() - 1, 1);
        }
        else if (ammo && ammo->m_bulletT >= kFirstExplosiveAmmoType)
        {
            // Explosive ammunition is not carried as a loose pack: it turns into the weapon that
            // uses it. The rounds come from the definition of the item on the floor, looked up by
            // its script name, and not from the item's m_ammo.
            cObjEntityItem* made =
                CreateItemByName(this, cObjEntityAmmo::GetWeaponClass(item->GetID()));
            if (made)
            {
                made->Spawn();
                cObjEntityWeapon* thrower = AsWeapon(made);
                if (const tGameWeapon* def = FindWeaponDefinition(ScriptName(item)))
                    if (thrower)
                        thrower->SetAmmo(def->m_packBullets, 1);
                PlaceAtOrigin(made);
                AddItem(made, 0);
            }
            item->m_flags |= kEntityFlagRemove;
        }
        else
        {
            // An ordinary item goes into the inventory itself. The manager lets it go while the
            // reference is kept, and that reference now belongs to the list.
            TakeOutOfManager(item);
            item->m_itemPos = -1;
            item->SetObjParent(this);
            PlaceAtOrigin(item);
            if (m_items)
                m_items->Add(item);
            // The new weapon's reserve joins the pool of its calibre, so loose packs already
            // carried can fill it and any surplus goes into packs.
            if (hadReserve)
                MoveAmmo(weapon->m_priAmmo->m_bulletT);
        }
    }
finish:
    // The hand weapon keeps its own total, which is out of date after rounds have moved. It is
    // refreshed only while that weapon is also the wanted one, not while it is being put away for
    // another.
    if (cObjEntityWeapon* hand = GetHandWeapon())
        if (m_newWeapon >= 0 && GetInventoryItem(m_newWeapon) == hand)
            hand->CalcTotalAmmo();
    CalcTotalWeight();
    return 1;
    UNGUARD;
}

// Handles three kinds of definition: one with a script class becomes an item, an armour entry sets
// the armour value, and an equipment entry without a class is ammunition for a weapon already
// carried. Items must therefore be added before their ammunition. Unknown or unavailable ids do
// nothing.
void cObjCharacter::AddMenuItem(int definitionId)
{
    GUARD("cObjCharacter::AddMenuItem");
    if (definitionId == -1)
        return;
    const tGameWeapon* def = FindWeaponDefinition(definitionId);
    if (!def || !def->m_available)
        return;
    if (def->m_class[0])
    {
        if (def->m_type != ITEM_TYPE_PRIMARY && def->m_type != ITEM_TYPE_SIDEARM &&
            def->m_type != ITEM_TYPE_EQUIPMENT && def->m_type != ITEM_TYPE_EQUIPMENT_ONE)
            return;
        cObjEntityItem* item = CreateItemByName(this, def->m_class);
        if (!item)
            return;
        item->Spawn();
        if (cObjEntityWeapon* weapon = AsWeapon(item))
        {
            weapon->SetFireMode(weapon->m_pri && weapon->m_pri->m_autoAvailable ? 3 : 1, 1);
            const bool carried =
                def->m_type == ITEM_TYPE_PRIMARY || def->m_type == ITEM_TYPE_SIDEARM;
            // Primary weapons and sidearms start with the definition's default rounds, throwing
            // weapons with the rounds of one pack.
            weapon->SetAmmo(carried ? def->m_defaultBullets : def->m_packBullets, 1);
            weapon->SetIDRirar(def->m_id);
        }
        else if (cObjEntityAmmo* ammo = AsAmmo(item))
        {
            ammo->m_ammo = def->m_packBullets;
            // Clearing the lowest bit gives an even id and the odd one above it the same item id:
            // both 36 and 37 give 36.
            ammo->SetIDRirar(def->m_id & ~1);
        }
        item->SetItemTypeId(def->m_type);
        PlaceAtOrigin(item);
        AddItem(item, 0);
        return;
    }
    if (def->m_type == ITEM_TYPE_ARMOUR)
    {
        // For armour entries the pack field holds the armour value, which CalcTotalWeight later
        // uses as its table index.
        m_nArmor = def->m_packBullets;
        return;
    }
    if (def->m_type != ITEM_TYPE_EQUIPMENT)
        return;
    cObjEntityWeapon* weapon = nullptr;
    // The weapon must have rounds of its own to be found here; for an empty or missing one the
    // purchase does nothing.
    if (definitionId == PACK_PRIMARY_BIG || definitionId == PACK_PRIMARY_SMALL)
        weapon = GetPrimaryWeapon(nullptr, 1);
    else if (definitionId == PACK_SIDEARM_BIG || definitionId == PACK_SIDEARM_SMALL)
        weapon = GetSidearmWeapon(nullptr, 1);
    if (!weapon)
        return;
    // Two definitions are needed: the calibre's names the class of the pack to make, the weapon's
    // says how many rounds go into it.
    const int type = weapon->GetAmmoType(1);
    const tGameWeapon* ammoDef = FindWeaponDefinition(type);
    const tGameWeapon* weaponDef = FindWeaponDefinition(weapon->GetID());
    cObjEntityItem* item = ammoDef ? CreateItemByName(this, ammoDef->m_class) : nullptr;
    cObjEntityAmmo* ammo = AsAmmo(item);
    if (!ammo)
    {
        if (item)
            item->InternalRelease();
        return;
    }
    ammo->Spawn();
    const bool big = definitionId == PACK_PRIMARY_BIG || definitionId == PACK_SIDEARM_BIG;
    // For a weapon with a big pack of 60 and a small one of 30, PACK_PRIMARY_BIG gives 60 rounds
    // and PACK_PRIMARY_SMALL gives 30.
    ammo->m_ammo =
        weaponDef ? (big ? weaponDef->m_bigpackBullets : weaponDef->m_smallpackBullets) : 0;
    ammo->m_maxAmmo = ammo->m_ammo;
    PlaceAtOrigin(ammo);
    AddItem(ammo, 0);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Items leaving.

void cObjCharacter::DeleteItem(int index)
{
    // Destroys an item without putting it into the world. The index then holds what was the last
    // item, so a loop that deletes must look at the same index again.
    GUARD("cObjCharacter::DeleteItem");
    cObjEntityItem* item = GetInventoryItem(index);
    if (!item)
        return;
    UnhangItem(item);
    const int last = m_items->Count() - 1;
    // Must be read before the renumbering, which sets m_newWeapon to -1 when the wanted item is
    // the one removed.
    const bool wasSelected = m_newWeapon == index;
    m_items->Remove(index);
    RenumberAfterRemoval(index, last);
    // The release comes after the slots and the list have dropped the item, so neither can be left
    // with a dangling pointer.
    item->InternalRelease();
    if (wasSelected)
    {
        m_newWeapon = -1;
        SetWeapon(-1);
        SetLightMask(255);
        ApplyFlashLight();
    }
    CalcTotalWeight();
    UNGUARD;
}

// With drop 0 the item just leaves its slot and stays in the inventory. Otherwise it leaves the
// list and is placed in the world, and a weapon takes the loose ammunition of its calibre with it.
int cObjCharacter::DropItem(int index, int drop)
{
    GUARD("cObjCharacter::DropItem");
    cObjEntityItem* item = GetInventoryItem(index);
    if (!item)
        return 0;
    // Noted now, because SwitchNoWeapon and the renumbering below both reset m_newWeapon.
    const bool wasSelected = m_newWeapon == index;
    if (item->m_model)
    {
        item->m_model->Unlink();
        if (m_model)
            m_model->UpdateLights();
    }
    const int slot = item->m_itemPos;
    // SwitchNoWeapon has to run before the removal: it copies m_newWeapon to m_lastWeaponPos, and
    // the renumbering then corrects that copy along with the other index.
    if (slot >= 0 && slot < kModelItemSlots && m_item[slot] == item)
    {
        m_item[slot] = nullptr;
        if (slot == 0)
            SwitchNoWeapon();
    }
    item->m_itemPos = -1;
    if (drop)
    {
        const int last = m_items->Count() - 1;
        m_items->Remove(index);
        RenumberAfterRemoval(index, last);
        item->m_angle.Set(0.0f, 0.0f, 0.0f);
        item->m_fRemoveTimer = 0.0f;
        item->Drop();
        if (cObjEntityWeapon* weapon = AsWeapon(item))
        {
            PlayHandlingSound(m_dropSoundIndex);
            // The loose rounds go into the reserve without regard to its limit: a reserve of 30
            // with packs of 30 and 10 leaves with 70. When PickItem takes the weapon up again,
            // MoveAmmo deals the rounds out within the limits.
            if (cObjEntityAmmo* reserve = weapon->m_priAmmo)
                for (int i = 0; i < GetInventoryCount();)
                {
                    cObjEntityAmmo* loose = AsAmmo(GetInventoryItem(i));
                    if (loose && loose->m_bulletT == reserve->m_bulletT)
                    {
                        reserve->m_ammo += loose->m_ammo;
                        DeleteItem(i);
                    }
                    else
                        ++i;
                }
            if (weapon->m_model)
                weapon->m_model->SetWeaponAnim("drop");
            weapon->SetLightMask(0);
        }
        // The parent is cleared after Drop has run, so Drop still sees the character as the
        // parent. DropAmmo keeps the same order.
        item->SetObjParent(nullptr);
        ForceWeaponStop();
        // The yaw is in degrees. Yaw 0 gives (0, 0, 1) and yaw 90 gives (1, 0, 0), a unit vector,
        // so the item is placed one unit in front of the gun.
        const float yaw = m_angle.y * kDegreesToRadians;
        const cVector3 forward(sinf(yaw), 0.0f, cosf(yaw));
        cVector3 gun;
        GetGunPos(gun);
        cVector3 place = VectorAdd(gun, forward);
        // Facing a wall, the point in front lies inside solid geometry; the item then goes one
        // unit behind the gun position instead.
        if (g_world && g_world->PointInSolid(place, 0x43D))
            place = VectorSubtract(gun, forward);
        item->m_pos = place;
        cObjManager* manager = GetEntityFactory(this);
        // The item is no longer in the list, so this is where its reference finds a new holder:
        // either the manager accepts the item or it is released.
        if (manager && manager->AddEntity(item) >= 0)
        {
            if (item->m_physModel)
                item->m_physModel->SetLinearSpeed(VectorScale(forward, 2.0f));
        }
        else
            item->InternalRelease(); // nowhere to lie
    }
    if (wasSelected)
    {
        m_newWeapon = -1;
        SetWeapon(-1);
        SetLightMask(255);
        ApplyFlashLight();
    }
    if (cObjEntityWeapon* hand = GetHandWeapon())
        if (m_newWeapon >= 0 && GetInventoryItem(m_newWeapon) == hand)
            hand->CalcTotalAmmo();
    CalcTotalWeight();
    return 1;
    UNGUARD;
}

int cObjCharacter::DropPrimary()
{
    GUARD("cObjCharacter::DropPrimary");
    int index = -1;
    // Asks for a primary weapon with rounds, so an empty one stays in the inventory and the result
    // is 0.
    if (GetPrimaryWeapon(&index, 1))
        return DropItem(index, 1);
    return 0;
    UNGUARD;
}

int cObjCharacter::DropPrimary(int slot)
{
    GUARD("cObjCharacter::DropPrimary");
    // Unlike the overload above, this drops whatever item is in the slot, whether it is a primary
    // weapon or not, and does not ask for rounds.
    const int index = SeekItemInSlot(slot);
    return index >= 0 ? DropItem(index, 1) : 0;
    UNGUARD;
}

// Drops one pack of a single calibre and deals the remaining rounds out again among the weapons
// and packs that stay. Unlike MoveAmmo it makes no new packs for the inventory.
void cObjCharacter::DropAmmo()
{
    GUARD("cObjCharacter::DropAmmo");
    cObjEntityWeapon* primary = GetPrimaryWeapon(nullptr, 0);
    // The primary weapon's calibre is the last choice: the loop below looks for any other calibre
    // first, and p is used when there is none.
    const int p = primary && primary->m_priAmmo ? primary->m_priAmmo->m_bulletT : kAmmoTypeNone;
    int dropType = -1;
    for (int i = 0; i < GetInventoryCount() && dropType == -1; ++i)
    {
        cObjEntityItem* item = GetInventoryItem(i);
        int type = -1;
        if (cObjEntityAmmo* ammo = AsAmmo(item))
            type = ammo->m_bulletT;
        else if (cObjEntityWeapon* weapon = AsWeapon(item))
            if (weapon->m_priAmmo && weapon->m_priAmmo->m_ammo >= 1)
                type = weapon->m_priAmmo->m_bulletT;
        if (type != -1 && type != kAmmoTypeNone && type != p)
            dropType = type;
    }
    if (dropType == -1)
        dropType = p;

    long long total = 0;
    for (int i = 0; i < GetInventoryCount(); ++i)
    {
        cObjEntityItem* item = GetInventoryItem(i);
        if (cObjEntityAmmo* ammo = AsAmmo(item))
        {
            if (ammo->m_bulletT == dropType)
                total += ammo->m_ammo;
        }
        else if (cObjEntityWeapon* weapon = AsWeapon(item))
            if (weapon->m_priAmmo && weapon->m_priAmmo->m_bulletT == dropType)
                total += weapon->m_priAmmo->m_ammo;
    }
    // The sum is 64 bits wide for the same reason as in MoveAmmo and is cut to the int range here.
    int remaining = total > INT_MAX ? INT_MAX : (total < 0 ? 0 : int(total));
    if (remaining > 0)
        if (const tGameWeapon* def = FindWeaponDefinition(dropType))
        {
            cObjEntityItem* item = CreateItemByName(this, def->m_class);
            cObjEntityAmmo* pack = AsAmmo(item);
            if (pack)
            {
                pack->Spawn();
                // With 70 rounds and packs of 30, the dropped pack takes 30; of the other 40 the
                // weapon gets 30 back and the first loose pack 10, and further packs of the
                // calibre are deleted below. If no pack can be made, the remainder is untouched
                // and all rounds stay.
                pack->m_ammo = Min(remaining, PackLimit(pack));
                remaining -= pack->m_ammo;
                pack->m_itemPos = -1;
                pack->m_angle.Set(0.0f, 0.0f, 0.0f);
                pack->m_fRemoveTimer = 0.0f;
                // The new pack was never in the inventory, so the character is made its parent
                // just for the call to Drop.
                pack->SetObjParent(this);
                pack->Drop();
                pack->SetObjParent(nullptr);
                GetGunPos(pack->m_pos);
                cObjManager* manager = GetEntityFactory(this);
                if (!manager || manager->AddEntity(pack) < 0)
                    pack->InternalRelease();
            }
            else if (item)
                item->InternalRelease();
        }
    for (int i = 0; i < GetInventoryCount(); ++i)
    {
        cObjEntityWeapon* weapon = AsWeapon(GetInventoryItem(i));
        if (weapon && weapon->m_priAmmo && weapon->m_priAmmo->m_bulletT == dropType)
        {
            weapon->m_priAmmo->m_ammo = Min(PackLimit(weapon), remaining);
            remaining -= weapon->m_priAmmo->m_ammo;
        }
    }
    // The index stays where it is after a deletion, because the last item has moved into the gap.
    for (int i = 0; i < GetInventoryCount();)
    {
        cObjEntityAmmo* ammo = AsAmmo(GetInventoryItem(i));
        if (!ammo || ammo->m_bulletT != dropType)
        {
            ++i;
            continue;
        }
        if (remaining > 0)
        {
            ammo->m_ammo = Min(PackLimit(ammo), remaining);
            remaining -= ammo->m_ammo;
            ++i;
        }
        else
            DeleteItem(i);
    }
    if (cObjEntityWeapon* hand = GetHandWeapon())
        if (m_newWeapon >= 0 && GetInventoryItem(m_newWeapon) == hand)
            hand->CalcTotalAmmo();
    CalcTotalWeight();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The weapons-information exchange.

void cObjCharacter::GetWeaponsInfo(tWeaponInfo* records, int* count)
{
    GUARD("cObjCharacter::GetWeaponsInfo");
    if (!count)
        return;
    // On entry *count is the size of the array, on return the number of records filled. Without an
    // array the capacity is 0 and so is the result.
    const int capacity = records ? *count : 0;
    for (int i = 0; i < capacity; ++i)
    {
        // The whole array is cleared first, so the records past the returned count carry kNoItemId
        // and cannot be taken for items.
        records[i] = tWeaponInfo{};
        records[i].m_itemId = kNoItemId;
    }
    *count = 0;
    for (int i = 0; i < GetInventoryCount() && *count < capacity;)
    {
        cObjEntityItem* item = GetInventoryItem(i);
        cObjEntityWeapon* weapon = AsWeapon(item);
        // The detonator is not reported. UpdateDropedInfo makes the matching exception and does
        // not remove it for lack of a review.
        if (!weapon || strcmp(ScriptName(item), "weapon_detonator") == 0)
        {
            ++i;
            continue;
        }
        const int type = weapon->GetAmmoType(1);
        int rounds = weapon->GetClipAmmo(1);
        // Equipment weapons are reported with clip, reserve and loose packs in one number: 1 in
        // the clip and 2 in reserve give 3. Other weapons report the clip alone.
        if (item->GetItemType() == ITEM_TYPE_EQUIPMENT)
        {
            if (weapon->m_priAmmo)
                rounds += weapon->m_priAmmo->m_ammo;
            rounds += CalcTotalAmmo(type);
            // Asking for the information also tidies up: an equipment weapon without rounds
            // anywhere is deleted here and gets no record.
            if (rounds < 1)
            {
                DeleteItem(i);
                continue;
            }
        }
        tWeaponInfo& r = records[(*count)++];
        r.m_ammoType = uint8_t(type);
        r.m_count = rounds;
        r.m_itemId = uint8_t(item->GetID());
        r.m_itemType = uint8_t(item->GetItemType());
        ++i;
    }
    for (int i = 0; i < GetInventoryCount() && *count < capacity; ++i)
    {
        cObjEntityAmmo* ammo = AsAmmo(GetInventoryItem(i));
        if (!ammo)
            continue;
        tWeaponInfo& r = records[(*count)++];
        r.m_ammoType = ammo->m_bulletT;
        // The calibre doubles as the item id, so the receiver can look the pack up by id like any
        // other item.
        r.m_itemId = ammo->m_bulletT;
        r.m_itemType = uint8_t(ammo->GetItemType());
        r.m_count = ammo->m_ammo;
    }
    UNGUARD;
}

// Brings the inventory in line with a list of records. A record whose flag equals the key changes
// an item already carried; any other record makes a new item. Both get m_reviewed set, and
// UpdateDropedInfo without arguments then removes what was not marked, so it has to run after
// this.
void cObjCharacter::UpdateWeaponsInfo(const tWeaponInfo* records, int count, uint8_t key)
{
    GUARD("cObjCharacter::UpdateWeaponsInfo");
    for (int k = 0; records && k < count; ++k)
    {
        const tWeaponInfo& r = records[k];
        if (r.m_flag == key)
        {
            // When the item is not carried, the record is skipped and no item is made for it. With
            // several items of one id, the first is updated.
            cObjEntityItem* item = GetInventoryItem(SeekItem(int(r.m_itemId)));
            if (!item)
                continue;
            if (cObjEntityAmmo* ammo = AsAmmo(item))
                ammo->m_ammo = r.m_count;
            else if (cObjEntityWeapon* weapon = AsWeapon(item))
            {
                if (item->GetItemType() == ITEM_TYPE_EQUIPMENT)
                {
                    // Takes apart the single number GetWeaponsInfo sends for equipment: a count of
                    // 3 becomes one round in the clip and two in reserve.
                    weapon->SetClipAmmo(1, 1);
                    weapon->SetAmmo(r.m_count - 1, 1);
                }
                else
                    weapon->SetClipAmmo(r.m_count, 1);
            }
            item->m_reviewed = 1;
            continue;
        }
        // An id without a definition is skipped and the other records are still handled.
        const tGameWeapon* def = FindWeaponDefinition(int(r.m_itemId));
        cObjEntityItem* item = def ? CreateItemByName(this, def->m_class) : nullptr;
        if (!item)
            continue;
        item->SetItemTypeId(r.m_itemType);
        item->Spawn();
        if (cObjEntityAmmo* ammo = AsAmmo(item))
            ammo->m_ammo = r.m_count;
        else if (cObjEntityWeapon* weapon = AsWeapon(item))
            weapon->SetClipAmmo(r.m_count, 1);
        item->m_reviewed = 1;
        item->SetIDRirar(r.m_itemId);
        PlaceAtOrigin(item);
        AddItem(item, 0);
    }
    if (cObjEntityWeapon* hand = GetHandWeapon())
        if (m_newWeapon >= 0 && GetInventoryItem(m_newWeapon) == hand)
            hand->CalcTotalAmmo();
    UNGUARD;
}

void cObjCharacter::UpdateDropedInfo(const tWeaponInfo* records, int count, uint8_t key)
{
    GUARD("cObjCharacter::UpdateDropedInfo");
    for (int k = 0; records && k < count; ++k)
        if (records[k].m_flag == key)
        {
            // Drops the first item with the id into the world. The index is looked up anew for
            // each record, because the drop before it may have moved items.
            const int index = SeekItem(int(records[k].m_itemId));
            if (index >= 0)
                DropItem(index, 1);
        }
    UNGUARD;
}

// Removes the items that no record confirmed, without dropping them into the world. The mark is
// cleared on those that stay, so each round of updates has to confirm them again.
void cObjCharacter::UpdateDropedInfo()
{
    GUARD("cObjCharacter::UpdateDropedInfo");
    for (int i = 0; i < GetInventoryCount();)
    {
        cObjEntityItem* item = GetInventoryItem(i);
        if (item->m_reviewed)
        {
            item->m_reviewed = 0;
            ++i;
            continue;
        }
        if (strcmp(ScriptName(item), "weapon_detonator") == 0)
        {
            ++i;
            continue;
        }
        // Read before the renumbering resets m_newWeapon, as in DeleteItem.
        const bool wasSelected = m_newWeapon == i;
        UnhangItem(item);
        const int last = m_items->Count() - 1;
        m_items->Remove(i);
        RenumberAfterRemoval(i, last);
        item->InternalRelease();
        // The hand keeps its empty hands when its weapon went.
        if (wasSelected)
            SetWeapon(-1);
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The hand and the switches.

void cObjCharacter::SetItemToPos(int slot, cObjEntityItem* item, int)
{
    // Does the bookkeeping of a slot: the old occupant is unhung but stays in the inventory, and
    // the new item takes the place. It does not attach the new item's model; SetWeapon does that
    // for the hand.
    GUARD("cObjCharacter::SetItemToPos");
    if (!item || slot < 0 || slot >= kModelItemSlots)
        return;
    if (cObjEntityModel* occupant = m_item[slot])
    {
        if (occupant->m_model)
            occupant->m_model->Unlink();
        if (m_model)
            m_model->UpdateLights();
        if (cObjEntityItem* held = dynamic_cast<cObjEntityItem*>(occupant))
            held->m_itemPos = -1;
    }
    // Clears every other claim to the slot, so that HandIndex and SeekItemInSlot find one item at
    // most. The new item's own position is set after this loop, since it may already have had the
    // slot.
    for (int i = 0; i < GetInventoryCount(); ++i)
        if (GetInventoryItem(i)->m_itemPos == slot)
            GetInventoryItem(i)->m_itemPos = -1;
    m_item[slot] = item;
    item->m_itemPos = slot;
    if (cObjEntityWeapon* weapon = AsWeapon(item))
        weapon->ForceIdle();
    UNGUARD;
}

void cObjCharacter::SetWeapon(int index)
{
    GUARD("cObjCharacter::SetWeapon");
    if (!m_items)
        return;
    // A negative index means empty hands. The m_noWeapon item takes the slot if there is one;
    // otherwise the slot is cleared. An index past the end changes nothing.
    if (index < 0)
    {
        if (m_noWeapon)
        {
            SetItemToPos(0, m_noWeapon, 1);
            m_noWeapon->Activate(1);
        }
        else if (cObjEntityItem* hand = GetHandItem())
            UnhangItem(hand);
        else
            m_item[0] = nullptr;
        return;
    }
    if (cObjEntityItem* item = GetInventoryItem(index))
        SetWeapon(item);
    UNGUARD;
}

int cObjCharacter::SetWeapon()
{
    GUARD("cObjCharacter::SetWeapon");
    // Takes the first weapon that has rounds or a loose pack to load. When there is none the hand
    // is left as it is and the result is -1.
    const int index = GetWeapon(nullptr, 0, 1);
    if (index >= 0)
        SetWeapon(index);
    return index;
    UNGUARD;
}

void cObjCharacter::SetWeapon(cObjEntityItem* item)
{
    GUARD("cObjCharacter::SetWeapon");
    if (!item)
        return;
    SetItemToPos(0, item, 0);
    // The item's root bone becomes a child of the hand bone, so it follows the animation. If
    // either bone is missing, the item still takes the slot and is activated, but is not attached.
    cBone* hand = GetBone("Bip01_R_Hand");
    cBone* itemRoot = item->m_model ? item->m_model->GetModel() : nullptr;
    if (hand && itemRoot)
    {
        cMatrix4 identity;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                identity.m[r][c] = r == c ? 1.0f : 0.0f;
        // The old transform would otherwise act as an offset from the hand; the identity puts the
        // item exactly at the hand bone.
        itemRoot->SetTM(identity);
        hand->AddChild(itemRoot);
        m_model->UpdateLights();
    }
    if (cObjEntityWeapon* weapon = AsWeapon(GetHandItem()))
        weapon->Activate(1);
    UNGUARD;
}

void cObjCharacter::SetNextWeapon()
{
    GUARD("cObjCharacter::SetNextWeapon");
    // The Set methods change the hand at once, without the putting away that the Switch methods
    // start. An index of -1 leads to empty hands.
    SetWeapon(GetNextWeapon(nullptr, 0));
    UNGUARD;
}

void cObjCharacter::SetPrevWeapon()
{
    GUARD("cObjCharacter::SetPrevWeapon");
    SetWeapon(GetPrevWeapon(nullptr, 0));
    UNGUARD;
}

namespace
{
// Tells the hand's item to put itself away; its answer, or the wanted index with an empty hand.
int PutAway(cObjCharacter& c)
{
    cObjEntityItem* hand = c.GetHandItem();
    // With nothing to put away there is no action to wait for, and the caller gets the wanted
    // index back, which may be -1.
    if (!hand)
        return c.m_newWeapon;
    cObjEntityWeapon* weapon = AsWeapon(hand);
    if (!weapon)
    {
        // An item that is no weapon has nothing to put away.
        hand->m_change = 1;
        return 1;
    }
    // This is the first half of a switch: the wanted index is already in m_newWeapon and the old
    // weapon starts to go away, but the hand slot does not change yet.
    const int result = weapon->Holster();
    if (weapon->bIsZoomed)
        weapon->ResetZoom();
    return result;
}
} // namespace

int cObjCharacter::SwitchNextWeapon(int requireAmmo)
{
    GUARD("cObjCharacter::SwitchNextWeapon");
    const int pending = PendingWeapon(*this);
    // Pressed twice quickly with weapon 0 in the hand, the first step wants 1 and the second
    // starts from 1 + 1 = 2. The pending index is read before m_newWeapon is overwritten.
    m_newWeapon = pending >= 0 ? GetWeapon(nullptr, pending + 1, requireAmmo)
                               : GetNextWeapon(nullptr, requireAmmo);
    return PutAway(*this);
    UNGUARD;
}

int cObjCharacter::SwitchPrevWeapon(int requireAmmo)
{
    GUARD("cObjCharacter::SwitchPrevWeapon");
    const int pending = PendingWeapon(*this);
    // The downward search starts just below the weapon being brought, so repeated steps go on
    // backwards in the same way.
    m_newWeapon = pending >= 0 ? PrevWeaponFrom(*this, pending, requireAmmo, nullptr)
                               : GetPrevWeapon(nullptr, requireAmmo);
    return PutAway(*this);
    UNGUARD;
}

int cObjCharacter::SwitchToWeapon(int index, int checkAmmo)
{
    GUARD("cObjCharacter::SwitchToWeapon");
    // Asking for the weapon already wanted must not put it away again, so nothing happens and its
    // index is returned.
    if (index == m_newWeapon)
        return index;
    if (checkAmmo)
        if (cObjEntityWeapon* weapon = AsWeapon(GetInventoryItem(index)))
            if (weapon->GetTotalAmmo(1) < 1)
            {
                // An empty weapon is accepted when a loose pack of its calibre is carried.
                // Otherwise the negative result goes back to the caller and m_newWeapon keeps its
                // value, so the hand stays as it was.
                const int found = GetAmmo(nullptr, weapon->GetAmmoType(1));
                if (found < 0)
                    return found;
            }
    m_newWeapon = index;
    return PutAway(*this);
    UNGUARD;
}

int cObjCharacter::SwitchToPrimary(int requireAmmo)
{
    GUARD("cObjCharacter::SwitchToPrimary");
    int index = -1;
    if (!GetPrimaryWeapon(&index, requireAmmo))
        return 0;
    // The answer of SwitchToWeapon is not passed on. A result of 1 says that a matching weapon was
    // found, not that a change has begun; the other SwitchTo methods below do the same.
    SwitchToWeapon(index, requireAmmo);
    return 1;
    UNGUARD;
}

int cObjCharacter::SwitchToSidearm(int requireAmmo)
{
    GUARD("cObjCharacter::SwitchToSidearm");
    int index = -1;
    if (!GetSidearmWeapon(&index, requireAmmo))
        return 0;
    SwitchToWeapon(index, requireAmmo);
    return 1;
    UNGUARD;
}

int cObjCharacter::SwitchToEquip1(int flag)
{
    GUARD("cObjCharacter::SwitchToEquip1");
    int index = -1;
    if (!GetPrimaryEquip(&index))
        return 0;
    // The search takes equipment with or without rounds; the flag goes to SwitchToWeapon, which
    // makes the ammunition check.
    SwitchToWeapon(index, flag);
    return 1;
    UNGUARD;
}

int cObjCharacter::SwitchToEquip2(int flag)
{
    GUARD("cObjCharacter::SwitchToEquip2");
    int index = -1;
    if (!GetSecondaryEquip(&index))
        return 0;
    SwitchToWeapon(index, flag);
    return 1;
    UNGUARD;
}

int cObjCharacter::SwitchToKnife()
{
    GUARD("cObjCharacter::SwitchToKnife");
    for (int i = 0; i < GetInventoryCount(); ++i)
        if (GetInventoryItem(i)->IsEntityKindOf("weapon_knife"))
        {
            SwitchToWeapon(i, 1);
            return 1;
        }
    return 0;
    UNGUARD;
}

int cObjCharacter::SwitchLastWeapon()
{
    GUARD("cObjCharacter::SwitchLastWeapon");
    // Looks the weapon up by the script name SwitchNoWeapon stored and not by position, so it
    // still works after items have moved in the list. With two of one class, the first is taken.
    const int index = SeekItem(m_lastWeaponName, 0);
    if (index < 0)
        return 0;
    SwitchToWeapon(index, 1);
    return 1;
    UNGUARD;
}

int cObjCharacter::SwitchFiringWeapon()
{
    GUARD("cObjCharacter::SwitchFiringWeapon");
    // The order is the preference: primary, sidearm, the two equipment weapons, then the knife.
    // Each call returns 1 once it has found its weapon, which ends the chain.
    if (int r = SwitchToPrimary(1))
        return r;
    if (int r = SwitchToSidearm(1))
        return r;
    if (int r = SwitchToEquip1(1))
        return r;
    if (int r = SwitchToEquip2(1))
        return r;
    return SwitchToKnife();
    UNGUARD;
}

void cObjCharacter::SwitchNoWeapon()
{
    GUARD("cObjCharacter::SwitchNoWeapon");
    cObjEntityItem* hand = GetHandItem();
    // The name is copied rather than the pointer kept, so it outlives the item; snprintf cuts a
    // name that is too long and still terminates it.
    if (hand)
        snprintf(m_lastWeaponName, sizeof m_lastWeaponName, "%s", ScriptName(hand));
    const bool wasSelected = m_newWeapon != -1;
    if (wasSelected)
    {
        // The position has to be saved before m_newWeapon is cleared, and GetNextWeapon and
        // GetPrevWeapon start from it while the hands are empty.
        m_lastWeaponPos = m_newWeapon;
        m_newWeapon = -1;
        PutAway(*this);
    }
    // With an empty hand, or when no weapon was wanted anyway, nothing has to be put away first,
    // so a waiting request for the HUD items is granted at once. Clearing the request makes it
    // count once.
    if ((!hand || !wasSelected) && m_bHudItemsRequest)
    {
        m_bHudItemsRequest = 0;
        m_nHudItems |= 2;
    }
    UNGUARD;
}

int cObjCharacter::PlayHandlingSound(int32_t sound)
{
    GUARD("cObjCharacter::PlayHandlingSound");
    cEntityServer* server = EntityServerOf(this);
    // The sound comes from 1.5 units above the character's position. Without a server nothing is
    // played and the result is -1.
    return server ? server->SvSendPlaySound(sound, VectorAdd(m_pos, cVector3(0.0f, 1.5f, 0.0f)),
                                            100, 0, 0)
                  : -1;
    UNGUARD;
}
