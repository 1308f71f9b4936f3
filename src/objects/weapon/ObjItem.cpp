/*
 * Gives items lying in the world a box body, lets characters pick them up by touch, and ties them
 * to their definition in g_gameData. A collision only records the picker, in OnHit; the next
 * Update checks that character again and calls PickItem. Drop starts a short grace period and
 * notes who let go, which also decides whether the item is later removed in multiplayer.
 * Definitions are found by script class name, and SetID, SetItemType and GetDefaultPack take their
 * values from there.
 */
#include "objects/weapon/ObjItem.h"

#include "entity/ObjManager.h"
#include "entity/SaveLoad.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "model/AnimControl.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/EntityServer.h"
#include "objects/GameData.h"
#include "objects/character/Character.h"
#include "objects/weapon/ItemOptions.h"
#include "objects/weapon/ObjAmmos.h"
#include "physics/PhysicsObject.h"

#include <cstdio>
#include <cstring>

cEntityReplicator cObjEntityItem::s_replicator = {
    "cObjEntityItem",
    static_cast<int32_t>(sizeof(cObjEntityItem)),
    "item_entity",
    -1,
    nullptr,
    nullptr,
    1,
    0xFFFFFF,
    "base class for items",
    "",
};

cEntityClassKeys cObjEntityItem::s_classKeys(&cObjEntityItem::s_replicator,
                                             &cObjEntityModel::s_classKeys, 1.0f, 1.0f, 1.0f, -1.0f,
                                             -1.0f, -1.0f);

// A new row means raising both the count and the number in the assert. m_shortName, m_dropFrames
// and m_pickerSerial have no row, so loading does not restore them.
SAVE_TABLE_BEGIN
const tSaveVar cObjEntityItem::s_saveTable[] = {
    SAVE_VAR(SAVE_INT, cObjEntityItem, m_itemPos, 1, 4),
    SAVE_VAR(SAVE_UINT8, cObjEntityItem, m_change, 1, 4),
    SAVE_VAR(SAVE_ENTITY_REF, cObjEntityItem, m_parent, 1, 4),
    SAVE_VAR(SAVE_ENTITY_REF, cObjEntityItem, m_oldParent, 1, 4),
    SAVE_VAR(SAVE_ENTITY_REF, cObjEntityItem, m_picker, 1, 4),
    SAVE_VAR(SAVE_INT, cObjEntityItem, m_type, 1, 4),
    SAVE_VAR(SAVE_INT, cObjEntityItem, m_itemType, 1, 4),
    SAVE_VAR(SAVE_INT, cObjEntityItem, m_pickerIdx, 1, 4),
    SAVE_VAR(SAVE_INT, cObjEntityItem, m_ID, 1, 4),
    SAVE_VAR(SAVE_INT, cObjEntityItem, m_droperID, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityItem, m_fRange, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityItem, m_pickable, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityItem, m_reviewed, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityItem, m_mpRemove, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityItem, m_justDroped, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityItem, m_fRemoveTimer, 1, 4),
};
SAVE_TABLE_END
const int cObjEntityItem::s_saveTableCount = 16;
static_assert(sizeof(cObjEntityItem::s_saveTable) / sizeof(tSaveVar) == 16);

namespace
{
// The item's collision class and the box of a primary weapon lying free, whatever its model.
constexpr int kItemCollisionClass = 80;
// Goes to the body's constructor together with provisional sizes, which InisPhysics replaces
// through SetDimensions.
constexpr float kItemMass = 5.0f;
// Corners relative to the item's position, for a box 0.8 by 0.1 by 0.2 in size.
const cVector3 kPrimaryBoxMin(-0.4f, -0.05f, -0.1f);
const cVector3 kPrimaryBoxMax(0.4f, 0.05f, 0.1f);
// Updates a dropped item waits before a touch may pick it up again (the count must exceed it).
constexpr int kDropGraceUpdates = 10;
// Seconds an abandoned item lies in a multiplayer game before it goes.
constexpr float kMultiplayerRemoveTime = 15.0f;

// Searches in table order for an exact, case-sensitive match and returns the first. Null means no
// game data, no name or no such class, so callers need a fallback.
const tGameWeapon* FindDefinitionByClass(const char* scriptName)
{
    if (!g_gameData || !scriptName)
        return nullptr;
    for (int i = 0; i < g_gameData->GetWeaponCount(); ++i)
    {
        const tGameWeapon* def = g_gameData->GetWeapon(i);
        if (def && strcmp(def->m_class, scriptName) == 0)
            return def;
    }
    return nullptr;
}

// Returns a copy that the caller must release with SFREE, or null for null text or failed
// allocation. The extra byte takes the terminator.
char* CopyItemText(const char* text)
{
    static constexpr const char* kTraceName = "ObjItem";
    if (!text)
        return nullptr;
    const size_t length = strlen(text);
    char* copy = static_cast<char*>(SMALLOC(length + 1));
    if (copy)
        memcpy(copy, text, length + 1);
    return copy;
}
} // namespace

cObjEntity* CreatecObjEntityItem()
{
    GUARD("CreatecObjEntityItem");
    return SNEW cObjEntityItem;
    UNGUARD;
}

cObjEntityItem::cObjEntityItem()
{
    m_properties |= 0x496;
}

cObjEntityItem::~cObjEntityItem()
{
    GUARD("cObjEntityItem::~cObjEntityItem");
    if (m_shortName)
        SFREE(m_shortName);
    m_shortName = nullptr;
    UNGUARD;
}

cEntityReplicator* cObjEntityItem::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityItem::DumpKeys(FILE* file)
{
    GUARD("cObjEntityItem::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityItem::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityItem::ParseKey");
    return cObjEntityModel::ParseKey(key, value);
    UNGUARD;
}

int cObjEntityItem::Load(FILE* file)
{
    GUARD("cObjEntityItem::Load");
    if (!cObjEntityModel::Load(file))
        return 0;
    return LoadFields(file, "cObjEntityItem", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjEntityItem::Save(FILE* file)
{
    GUARD("cObjEntityItem::Save");
    if (!cObjEntityModel::Save(file))
        return 0;
    return SaveFields(file, "cObjEntityItem", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjEntityItem::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjEntityItem::EnumEntities");
    cObjEntityModel::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjEntityItem::Precache() {}

// Precache is empty here but virtual, so a derived item loads its resources through this call.
void cObjEntityItem::Spawn()
{
    GUARD("cObjEntityItem::Spawn");
    Precache();
    UNGUARD;
}

void cObjEntityItem::LinkWithPhysics(cPhysManager* manager)
{
    GUARD("cObjEntityItem::LinkWithPhysics");
    // Must come first, because it creates the body that the base then links to the manager.
    InisPhysics();
    cObjEntity::LinkWithPhysics(manager);
    if (m_physModel)
        m_physModel->m_colFlags = kItemCollisionClass;
    UNGUARD;
}

float cObjEntityItem::GetDamageRange()
{
    return m_fRange;
}

// ---------------------------------------------------------------------------------------------
// The physics box.

void cObjEntityItem::InisPhysics()
{
    GUARD("cObjEntityItem::InisPhysics");
    // Detaches the body of an earlier call, so building the box again does not leave two linked.
    UnlinkWithPhysics(1);
    cPhysicsObject* body = SNEW cPhysicsObject(kItemMass, 0.1f, 0.1f, 0.1f, 0);
    body->m_testColisions = 7;
    body->m_solveColisions = 1;
    body->m_colFlags = kItemCollisionClass;
    body->m_entity = this;
    m_physModel = body;

    // The item lies unrotated: angle, model and, further down, body all get the same zero angles,
    // so that the box fits the model.
    m_angle.Set(0.0f, 0.0f, 0.0f);
    if (m_model)
    {
        m_model->SetRot(EntityAnglesToMatrix(m_angle));
        if (cBone* root = m_model->GetModel())
            root->UpdateAnimation(GetGlobalTime());
    }

    // Relies on m_itemType, so SetItemType has to run before this for a primary weapon to get the
    // fixed box.
    if (IsWeapon() && m_itemType == ITEM_TYPE_PRIMARY)
    {
        m_localBound.m_min = kPrimaryBoxMin;
        m_localBound.m_max = kPrimaryBoxMax;
        m_bound.m_min = VectorAdd(m_pos, kPrimaryBoxMin);
        m_bound.m_max = VectorAdd(m_pos, kPrimaryBoxMax);
    }
    else
        UpdateAABB();

    // Without a model (a missing file) the box keeps a fixed size.
    cVector3 half(0.2f, 0.2f, 0.2f);
    if (m_model)
        half = VectorScale(VectorSubtract(m_bound.m_max, m_bound.m_min), 0.5f);
    // Takes half sizes. For a primary weapon with a model, x runs from -0.4 to 0.4, giving 0.4,
    // and the others give 0.05 and 0.1; the position cancels out in the subtraction.
    body->SetDimensions(half);
    body->SetPosition(m_pos);
    body->SetOrientation(m_angle);

    // OnCollision gets its entity from this pointer, so the body must not outlive the item.
    body->m_callbackData = this;
    body->m_colisionCallback = OnCollision;
    body->m_callbackFlags = 1;
    UNGUARD;
}

// Bridges the untyped physics callback to the virtual OnHit. Both pointers are taken as cObjEntity
// with no check but for null, so they must point at entities. Contact point and direction are not
// known here and go on as zeros.
void cObjEntityItem::OnCollision(void* a, void* b)
{
    GUARD("cObjEntityItem::OnCollision");
    if (!a || !b)
        return;
    const cVector3 zero(0.0f, 0.0f, 0.0f);
    static_cast<cObjEntity*>(a)->OnHit(static_cast<cObjEntity*>(b), zero, zero);
    UNGUARD;
}

// Only takes note of the toucher and leaves the pick-up to Update. The latest touch counts: one
// that does not qualify clears an earlier picker. The character in m_droperID cannot get the item
// back this way.
void cObjEntityItem::OnHit(cObjEntity* other, const cVector3&, const cVector3&)
{
    GUARD("cObjEntityItem::OnHit");
    if (other && m_pickable && g_autoPickWeapons && other->m_id != m_droperID &&
        other->IsEntityKindOf("obj_character"))
    {
        cObjCharacter* character = dynamic_cast<cObjCharacter*>(other);
        if (character && character->m_bTouchPick)
        {
            m_picker = other;
            m_pickerIdx = other->m_id;
            // The slot number alone may later belong to another entity; the serial lets Update
            // tell the two apart.
            m_pickerSerial = other->m_serial;
            return;
        }
    }
    m_picker = nullptr;
    m_pickerIdx = -1;
    m_pickerSerial = -1;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The frame.

void cObjEntityItem::Update(float frameTime)
{
    GUARD("cObjEntityItem::Update");
    cObjEntityModel::Update(frameTime);
    // Slot 0 is a valid picker; -1 stands for none.
    if (m_picker && m_pickerIdx >= 0)
    {
        // The picker is taken again from its slot: a character removed since the touch (or
        // another entity in its slot) is no picker.
        cObjManager* manager = GetObjMgr();
        cObjEntity* picker = manager ? manager->GetEntity(m_pickerIdx) : nullptr;
        if (picker && picker->m_serial == m_pickerSerial && !m_justDroped)
        {
            // Composed before PickItem, so the message does not depend on what the pick-up does to
            // the item. At most 127 characters plus the 20 of the ending fit well into the 192 of
            // the message.
            char text[128];
            if (IsWeapon())
                snprintf(text, sizeof text, "%s", m_shortName ? m_shortName : "");
            else if (IsAmmo())
                snprintf(text, sizeof text, "ammo %s", m_shortName ? m_shortName : "");
            else
                snprintf(text, sizeof text, "an item");
            // Characters other than players pick up items too, but only a player gets the message.
            // The item is still written to after PickItem, which therefore must not delete it on
            // the spot.
            cObjCharacter* character = dynamic_cast<cObjCharacter*>(picker);
            if (character && character->PickItem(this) && g_entityServer &&
                picker->IsEntityKindOf("obj_player"))
            {
                char message[192];
                snprintf(message, sizeof message, "%s has been picked up.", text);
                g_entityServer->SendTextMessage2Player(picker, message);
            }
        }
        // Cleared whether or not the item was taken: after a refusal or during the grace period a
        // new touch is needed.
        m_picker = nullptr;
        m_pickerIdx = -1;
        m_pickerSerial = -1;
    }
    else if (m_justDroped)
    {
        // Ten updates leave the item blocked and the eleventh frees it, as 11 is the first count
        // above 10. An update that finds a picker does not count.
        if (++m_dropFrames > kDropGraceUpdates)
            m_justDroped = 0;
    }
    // Only an item a character let go of is abandoned; what the level put down stays (a dropper
    // is known exactly for items that went through Drop, and it is kept in saved games).
    if (m_mpRemove && !m_parent && m_droperID >= 0 && g_entityServer && g_entityServer->GetGameKind() != 1)
    {
        // Adds up frame times and flags the item once the sum exceeds 15 seconds. Items with
        // m_mpRemove at 0, such as grenades, never get here.
        m_fRemoveTimer += frameTime;
        if (m_fRemoveTimer > kMultiplayerRemoveTime)
            m_flags |= kEntityFlagRemove;
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The thirteen item operations.

void cObjEntityItem::SetObjParent(cObjEntity* parent)
{
    GUARD("cObjEntityItem::SetObjParent");
    m_parent = parent;
    if (!parent)
        m_oldParent = nullptr;
    UNGUARD;
}

// Call it after SetObjParent; without a parent nothing changes. For a grenade whose parent is a
// weapon held by a character, damage and range come from the weapon and m_oldParent becomes the
// character, who is credited with the blast. A parent that is not an item gives a null
// m_oldParent.
void cObjEntityItem::TransferProperties()
{
    GUARD("cObjEntityItem::TransferProperties");
    if (!m_parent)
        return;
    m_fInflictedDamageAmount = m_parent->GetInflictedDamageAmount(0, 0, 0.0f);
    m_fRange = m_parent->GetDamageRange();
    cObjEntityItem* weapon = dynamic_cast<cObjEntityItem*>(m_parent);
    m_oldParent = weapon ? weapon->m_parent : nullptr;
    UNGUARD;
}

int cObjEntityItem::IsWeapon()
{
    return IsEntityKindOf("weapon_entity");
}

int cObjEntityItem::IsAmmo()
{
    return IsEntityKindOf("ammo_entity");
}

int cObjEntityItem::IsItem()
{
    return IsEntityKindOf("item_entity");
}

int cObjEntityItem::IsPickable()
{
    return m_pickable;
}

int cObjEntityItem::GetID()
{
    return m_ID;
}

void cObjEntityItem::Drop()
{
    GUARD("cObjEntityItem::Drop");
    m_dropFrames = 0;
    // Needs the parent still in place, so Drop must precede SetObjParent(nullptr). Without a
    // parent the previous dropper stays on record.
    if (m_parent)
        m_droperID = m_parent->m_id;
    m_justDroped = 1;
    UNGUARD;
}

// Returns -1 when the class has no definition, which differs from a pack of 0.
int cObjEntityItem::GetDefaultPack()
{
    GUARD("cObjEntityItem::GetDefaultPack");
    const tGameWeapon* def = FindDefinitionByClass(GetReplicator()->m_scriptName);
    return def ? def->m_defaultBullets : -1;
    UNGUARD;
}

// Sets the number alone; unlike SetID it leaves name and ammunition count as they are.
void cObjEntityItem::SetIDRirar(int id)
{
    m_ID = id;
}

// Takes number and name from the definition of the item's own class. Without one, the number
// becomes kNoItemId and any earlier name stays.
void cObjEntityItem::SetID()
{
    GUARD("cObjEntityItem::SetID");
    const tGameWeapon* def = FindDefinitionByClass(GetReplicator()->m_scriptName);
    if (!def)
    {
        m_ID = kNoItemId;
        return;
    }
    m_ID = def->m_id;
    // The old copy is freed first, so repeated calls do not leak.
    if (m_shortName)
        SFREE(m_shortName);
    m_shortName = CopyItemText(def->m_shortName);
    if (!m_shortName)
        m_shortName = CopyItemText("Unknown");
    if (IsAmmo())
    {
        if (cObjEntityAmmo* ammo = dynamic_cast<cObjEntityAmmo*>(this))
            ammo->m_ammo = def->m_packBullets;
        // Clears the lowest bit, so two neighbouring ammunition ids share the even one: 7 becomes
        // 6, and 6 stays 6.
        m_ID = def->m_id & ~1;
    }
    UNGUARD;
}

const char* cObjEntityItem::GetItemName()
{
    return m_shortName;
}

// ---------------------------------------------------------------------------------------------
// The non-virtual operations.

int cObjEntityItem::TryLoadModel(const char* file)
{
    GUARD("cObjEntityItem::TryLoadModel");
    try
    {
        LoadModel(file);
    }
    catch (...)
    {
        LogPrintf(LOG_DATA, "item model '%s' not loaded\n", file ? file : "");
        // The item goes on without it: the failure is handled, its back-trace forgotten.
        SetBackTraceCapture(0);
        SetModel(nullptr);
    }
    return m_model ? 1 : 0;
    UNGUARD;
}

// An unknown class gets -1. InisPhysics reads the result, so a later change does not alter a box
// already built.
void cObjEntityItem::SetItemType()
{
    GUARD("cObjEntityItem::SetItemType");
    const tGameWeapon* def = FindDefinitionByClass(GetReplicator()->m_scriptName);
    m_itemType = def ? def->m_type : -1;
    UNGUARD;
}

// Searches by number rather than by class name; null if nothing matches. For ammunition, m_ID has
// its lowest bit cleared, so looking up 6 need not give the definition SetID read, which may have
// been 7.
const tGameWeapon* cObjEntityItem::GetClassDescriptor(int key)
{
    GUARD("cObjEntityItem::GetClassDescriptor");
    if (!g_gameData)
        return nullptr;
    for (int i = 0; i < g_gameData->GetWeaponCount(); ++i)
    {
        const tGameWeapon* def = g_gameData->GetWeapon(i);
        if (def && def->m_id == key)
            return def;
    }
    return nullptr;
    UNGUARD;
}
