/*
 * Defines a map entity that goes off once when used: it sends an effect, deals damage in a sphere
 * and flags itself for removal. ParseKey fills the effect number, radius and power from text keys,
 * the save table carries the same three fields through Save and Load, and Use acts on them through
 * the hooks of g_worldEntityServer. Keys and fields that are not its own are left to cObjEntity.
 */
#include "fx/Explosion.h"

#include "entity/SaveLoad.h"
#include "entity/WorldEntityServer.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"

// The last three names in the key list match the key properties below, so a renamed key must
// change in both places.
cEntityReplicator cObjExplosion::s_replicator = {
    "cObjExplosion",
    static_cast<int32_t>(sizeof(cObjExplosion)),
    "obj_explosion",
    -1,
    nullptr,
    nullptr,
    2,
    0xFF7F7F,
    "explosion object",
    "target,target_name,explosion fx,radius,damage",
};
cEntityClassKeys cObjExplosion::s_classKeys(&cObjExplosion::s_replicator, &cObjEntity::s_classKeys,
                                            0.5f, 0.5f, 0.5f, -0.5f, -0.5f, -0.5f);

namespace
{
// The list is nested from its last element outwards. The numbers have gaps (6, 10, 12, 13, 179)
// and are what the entity stores and sends, so they are not positions in the list.
cKeyChoiceProperty s_keyFx(
    "explosion fx", "type of fx", 0,
    NewItemListElement(
        0, "none",
        NewItemListElement(
            1, "grenade frag",
            NewItemListElement(
                2, "grenade smoke",
                NewItemListElement(
                    3, "grenade flash",
                    NewItemListElement(
                        4, "explosion light",
                        NewItemListElement(
                            5, "explosion electric",
                            NewItemListElement(
                                6, "explosion flame",
                                NewItemListElement(
                                    10, "explosion big",
                                    NewItemListElement(
                                        12, "explosion nuke big",
                                        NewItemListElement(13, "explosion nuke small",
                                                           NewItemListElement(179,
                                                                              "pipe smoke large",
                                                                              nullptr))))))))))));
cKeyFloatProperty s_keyRadius("radius", "damage radius", 0.0f);
cKeyFloatProperty s_keyDamage("damage", "damage power", 0.0f);

int RegisterKeys()
{
    cKeyList& keys = cObjExplosion::s_classKeys.m_keys;
    keys.Add(&s_keyFx);
    keys.Add(&s_keyRadius);
    return keys.Add(&s_keyDamage);
}
// Initialising this constant runs the registration before the program uses it. It must stay below
// the class keys and the three properties, because objects in one source file are constructed from
// top to bottom.
const int s_keysRegistered = RegisterKeys();
} // namespace

// Save, Load and EnumEntities share this table, so a field added here reaches all three.
SAVE_TABLE_BEGIN
const tSaveVar cObjExplosion::s_saveTable[] = {
    SAVE_VAR(SAVE_INT, cObjExplosion, m_fx, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjExplosion, m_damageRadius, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjExplosion, m_damagePower, 1, 4),
};
SAVE_TABLE_END
const int cObjExplosion::s_saveTableCount =
    static_cast<int>(sizeof(s_saveTable) / sizeof(s_saveTable[0]));

cObjExplosion::cObjExplosion() : m_fx(0), m_damageRadius(0.0f), m_damagePower(0.0f)
{
    // Adds its bit to whatever the base constructor set, rather than replacing it.
    m_properties |= 0x8;
}

cEntityReplicator* cObjExplosion::GetReplicator()
{
    return &s_replicator;
}

void cObjExplosion::DumpKeys(FILE* file)
{
    GUARD("cObjExplosion::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

// Compares with the names held by the registered properties, so the parsed and the listed names
// cannot drift apart. A key that matches none of them goes to the base class, whose result is
// returned.
int cObjExplosion::ParseKey(const char* key, const char* value)
{
    GUARD("cObjExplosion::ParseKey");
    if (TextEqualNoCase(key, s_keyFx.m_name))
    {
        m_fx = s_keyFx.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyRadius.m_name))
    {
        m_damageRadius = s_keyRadius.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyDamage.m_name))
    {
        m_damagePower = s_keyDamage.Read(value);
        return 1;
    }
    return cObjEntity::ParseKey(key, value);
    UNGUARD;
}

// Reads the base part before its own fields, the order in which Save writes them; changing one
// without the other would misread the file.
int cObjExplosion::Load(FILE* file)
{
    GUARD("cObjExplosion::Load");
    cObjEntity::Load(file);
    return LoadFields(file, "cObjExplosion", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjExplosion::Save(FILE* file)
{
    GUARD("cObjExplosion::Save");
    cObjEntity::Save(file);
    return SaveFields(file, "cObjExplosion", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

// The base adds its entities first. The call after it needs the leading :: because the plain name
// would find this member function instead.
void cObjExplosion::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjExplosion::EnumEntities");
    cObjEntity::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjExplosion::Precache() {}

void cObjExplosion::Spawn()
{
    GUARD("cObjExplosion::Spawn");
    Precache();
    UNGUARD;
}

void cObjExplosion::Use(int, cObjEntity*)
{
    GUARD("cObjExplosion::Use");
    if ((m_flags & 0x2) || m_bDead)
        return;
    // Set before the blast, so that a further Use, even one set off by the blast itself, returns
    // at the test above. It is set without a running server too.
    m_bDead = 1;
    // The effect, the blast and the removal are the game server's; elsewhere the explosion goes
    // no further.
    const tWorldEntityServer& server = g_worldEntityServer;
    if (!server.IsRunningServer || !server.IsRunningServer(GetObjMgr()))
        return;
    // Effect 0 sends nothing, yet the blast below still happens. The mask keeps the low byte, into
    // which the highest listed number, 179, fits unchanged.
    if (m_fx != 0 && server.SendFX)
        server.SendFX(GetObjMgr(), m_pos, m_angle, m_fx & 0xFF);
    // Radius and power must both be above 0; with the default of 0 for either, the explosion is an
    // effect without damage.
    if (m_damageRadius > 0.0f && m_damagePower > 0.0f && server.SphericalDamage)
        server.SphericalDamage(m_pos.x, m_pos.y, m_pos.z, m_damageRadius, m_damagePower, this,
                               nullptr, 0);
    // Flagged last, once the effect and the blast have used the entity's position and pointer.
    m_flags |= kEntityFlagRemove;
    UNGUARD;
}

cObjEntity* CreatecObjExplosion()
{
    GUARD("CreatecObjExplosion");
    return SNEW cObjExplosion;
    UNGUARD;
}
