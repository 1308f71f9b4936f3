/*
 * Base behaviour of a game entity: it declares the level keys common to entity classes, fills the
 * matching fields from key text, and keeps the entity in step with its physics body, the path grid
 * and the world's link lists. Save, Load and EnumEntities run over one shared field table.
 * Entities find each other by name through the owner's slot array, so those searches yield nothing
 * until m_owner is set. Damage flows from Hurt to Die and on to ActivateTargets, which calls Use
 * on the entities named. Life ends when InternalRelease drops the last reference and the
 * destructor undoes the world and physics links.
 */
#include "entity/ObjEntity.h"

#include "entity/EntityPhysics.h"
#include "entity/EntityServices.h"
#include "entity/ObjManager.h"
#include "entity/SaveLoad.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/math/Matrix3.h"

#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Class data. The replicator is constant-initialised; the key descriptors are built in this
// order at program start and appended to the class's key list in the same order.

cEntityReplicator cObjEntity::s_replicator = {
    "cObjEntity",
    static_cast<int32_t>(sizeof(cObjEntity)),
    "base_entity",
    -1,
    nullptr,
    nullptr,
    1,
    0xFFFFFF,
    "base object for everything",
    "",
};

cEntityClassKeys cObjEntity::s_classKeys(&cObjEntity::s_replicator, nullptr, 1.0f, 1.0f, 1.0f,
                                         -1.0f, -1.0f, -1.0f);

// Goes up by one for each entity that InternalRelease deletes; nothing here lowers it.
int cObjEntity::s_deletedCount = 0;

namespace
{
// The default stands in the same units as level text, which ParseKey multiplies by 0.01. A damaged
// position therefore puts the entity at (0, 0.01, 0.02), while a null or empty value gives the
// origin.
cKeyVectorProperty s_keyPosition("position", "object's position", 0.0f, 1.0f, 2.0f);
cKeyVectorProperty s_keyAngle("angle", "object's orientation", 0.0f, 0.0f, 0.0f);
cKeyFloatProperty s_keyMass("mass", "object's mass [Kg]", 1.0f);
cKeyStringProperty s_keyName("name", "object's name", "unnamed");
cKeyStringProperty s_keyTarget("target", "object to be activated", "");
cKeyStringProperty s_keyTargetName("target_name", "target search key", "");
cKeyStringProperty s_keyUsedObject("used object", "object associated with use command", "");
cKeyStringProperty s_keyUseWhenDie("use when die", "object to be activated when this dies", "");
// The default 0 is not taken as a health of nothing: ParseKey answers a 0 by restoring
// m_baseHealth.
cKeyFloatProperty s_keyHealth("health", "Entity health", 0.0f);
// The item numbers are what a level stores and what lands in m_deathSoundStyle. The labels serve
// the declaration only, so an existing item must keep its number when the list is changed.
cKeyChoiceProperty s_keyDeathSound(
    "death sound", "sound type used at death", 0,
    NewItemListElement(
        0, "devices",
        NewItemListElement(
            1, "metal",
            NewItemListElement(
                2, "glass doors",
                NewItemListElement(
                    3, "windows",
                    NewItemListElement(4, "small object",
                                       NewItemListElement(5, "explosive",
                                                          NewItemListElement(6, "large object",
                                                                             nullptr))))))));
// The default 2 agrees with the constructor's m_collisionType, so an entity without the key and
// one with a damaged value end up alike.
cKeyChoiceProperty
    s_keyCollisionType("collision type", "collision type to be used with this object", 2,
                       NewItemListElement(1, "bound box", NewItemListElement(2, "brush", nullptr)));

int RegisterBaseKeys()
{
    cKeyList& keys = cObjEntity::s_classKeys.m_keys;
    keys.Add(&s_keyPosition);
    keys.Add(&s_keyAngle);
    keys.Add(&s_keyMass);
    keys.Add(&s_keyName);
    keys.Add(&s_keyTarget);
    keys.Add(&s_keyTargetName);
    keys.Add(&s_keyUsedObject);
    keys.Add(&s_keyUseWhenDie);
    keys.Add(&s_keyHealth);
    keys.Add(&s_keyDeathSound);
    keys.Add(&s_keyCollisionType);
    return keys.Count();
}
// Exists for its side effect: its initialiser fills the key list during program start. Objects in
// one source file are initialised in order of definition, so this line must stay below s_classKeys
// and below the descriptors it registers; higher up, it would append to a list whose constructor
// has not yet run.
const int s_baseKeyCount = RegisterBaseKeys();

// Static result buffers of the sphere queries; callers use the results before the next call.
cObjEntity* s_sphereBuffer[1024];
cObjEntity* s_sphereBuffer2[1024];

// Gives an independent copy that FreeText later releases. Null stays null, so an unset text
// remains distinct from an empty one; the extra byte carries the terminator.
char* CopyText(const char* text)
{
    GUARD("CopyText");
    if (!text)
        return nullptr;
    const size_t length = strlen(text);
    char* copy = static_cast<char*>(SMALLOC(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
    UNGUARD;
}

// Takes the pointer by reference so that the field itself becomes null. A second call on the same
// field then does nothing.
void FreeText(char*& text)
{
    if (text)
    {
        ::safe_free(text, __FILE__, __LINE__, "cObjEntity");
        text = nullptr;
    }
}

// Folds A to Z only and leaves other bytes alone, so name matching does not change with the
// process locale.
char ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Calls visit(part) for each non-empty comma-separated part of the list, cut to 255 characters.
template <class F> void ForEachTargetName(const char* list, F visit)
{
    // The cursor walks the caller's text itself while each part is a local copy, so the list must
    // stay alive and unchanged until the last visit returns. Nothing is trimmed: "door1,,lamp"
    // visits "door1" and "lamp", while "a, b" visits "a" and then " b" with its space.
    const char* p = list;
    while (*p)
    {
        const char* end = strchr(p, ',');
        const size_t length = end ? static_cast<size_t>(end - p) : strlen(p);
        if (length > 0)
        {
            char part[256];
            // The cut to 255 leaves the last of the 256 bytes for the terminator. The cursor still
            // moves by the full length, so the rest of an overlong name is dropped and not visited
            // as a name of its own.
            const size_t kept = length < 255 ? length : 255;
            memcpy(part, p, kept);
            part[kept] = 0;
            visit(part);
        }
        if (!end)
            break;
        p = end + 1;
    }
}

// Squared distance spares a square root; callers compare it with radius * radius. For offsets (3,
// 4, 0) it gives 25, which matches a radius of 5.
float Distance2(const cVector3& a, const cVector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}
} // namespace

// Save, Load and EnumEntities share this table, so a row added or removed changes them together.
// Members without a row, such as m_owner, m_targets, m_refCount and the grid and leaf links, are
// not handled by these base calls. The last number of a row is the field's size in bytes: 24 for
// an interpolation row covers both vectors of the pair, 2 * 12.
SAVE_TABLE_BEGIN
const tSaveVar cObjEntity::s_saveTable[] = {
    SAVE_VAR(SAVE_INT, cObjEntity, m_nMonsterClass, 1, 4),
    SAVE_VAR(SAVE_INT, cObjEntity, m_nInflictedDamageType, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntity, m_fInflictedDamageAmount, 1, 4),
    SAVE_VAR(SAVE_VECTOR, cObjEntity, m_pos, 1, 12),
    SAVE_VAR(SAVE_VECTOR, cObjEntity, m_angle, 1, 12),
    SAVE_VAR(SAVE_FLOAT, cObjEntity, m_mass, 1, 4),
    SAVE_VAR(SAVE_STRING, cObjEntity, m_name, 1, 8),
    SAVE_VAR(SAVE_STRING, cObjEntity, m_target, 1, 8),
    SAVE_VAR(SAVE_STRING, cObjEntity, m_targetName, 1, 8),
    SAVE_VAR(SAVE_STRING, cObjEntity, m_usedObject, 1, 8),
    SAVE_VAR(SAVE_STRING, cObjEntity, m_activateOnDie, 1, 8),
    SAVE_VAR(SAVE_FLOAT, cObjEntity, m_health, 1, 4),
    SAVE_VAR(SAVE_INT, cObjEntity, m_nUpdateCount, 1, 4),
    SAVE_VAR(SAVE_INT, cObjEntity, m_nArmor, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntity, m_baseHealth, 1, 4),
    SAVE_VAR(SAVE_DOUBLE, cObjEntity, m_lifeTime, 1, 8),
    SAVE_VAR(SAVE_BOOL, cObjEntity, m_bOnLadder, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntity, m_fLadderTimer, 1, 4),
    SAVE_VAR(SAVE_BITS, cObjEntity, m_flags, 1, 4),
    SAVE_VAR(SAVE_INT16, cObjEntity, m_properties, 1, 2),
    SAVE_VAR(SAVE_PHYSICS, cObjEntity, m_physModel, 1, 8),
    SAVE_VAR(SAVE_INT, cObjEntity, m_collisionType, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntity, m_bDead, 1, 4),
    SAVE_VAR(SAVE_INT, cObjEntity, m_lightObj, 1, 4),
    SAVE_VAR(SAVE_INT, cObjEntity, m_nLastHitType, 1, 4),
    SAVE_VAR(SAVE_BLOCK, cObjEntity, m_bound, 1, 24),
    SAVE_VAR(SAVE_BLOCK, cObjEntity, m_localBound, 1, 24),
    SAVE_VAR(SAVE_BOOL, cObjEntity, m_bBoundUpdated, 1, 4),
    SAVE_VAR(SAVE_INT, cObjEntity, m_deathSoundStyle, 1, 4),
    SAVE_VAR(SAVE_RAW, cObjEntity, m_deathSoundIndex, 1, 4),
    SAVE_VAR(SAVE_VECTOR, cObjEntity, m_interpolateAngle, 1, 24),
    SAVE_VAR(SAVE_VECTOR, cObjEntity, m_interpolatePos, 1, 24),
    SAVE_VAR(SAVE_BOOL, cObjEntity, m_bInterpolatePos, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntity, m_bInterpolateAngle, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntity, m_bHasInterpolatedAngle, 1, 4),
};
SAVE_TABLE_END
const int cObjEntity::s_saveTableCount =
    static_cast<int>(sizeof(s_saveTable) / sizeof(s_saveTable[0]));
// Adding or dropping a row stops the build until this number is changed too, which makes any
// change to the saved fields a deliberate one.
static_assert(sizeof(cObjEntity::s_saveTable) / sizeof(tSaveVar) == 35, "the base saves 35 fields");

// A null on either side never matches, not even another null, so an unset name cannot pair up with
// an unset key. Two empty texts do match.
int TextEqualNoCase(const char* a, const char* b)
{
    if (!a || !b)
        return 0;
    for (; *a && *b; ++a, ++b)
        if (ToLowerAscii(*a) != ToLowerAscii(*b))
            return 0;
    // The loop stops at the end of the shorter text, so the texts are equal only if both ended
    // there. For "door" and "doors" it compares the terminator with 's' and gives 0.
    return *a == *b;
}

// ---------------------------------------------------------------------------------------------
cObjEntity::cObjEntity()
    : m_creationKind(1), m_id(-1), m_serial(0), m_netId(-1), m_owner(nullptr), m_refCount(1),
      m_nMonsterClass(0), m_nInflictedDamageType(0), m_fInflictedDamageAmount(0.0f), m_bDead(0),
      m_targets(16, 16), m_nTargetedCount(0), m_flags(1), m_properties(0), m_bound{}, m_localBound{},
      m_bBoundUpdated(0), m_lifeTime(0.0), m_bOnLadder(0), m_fLadderTimer(0.0f),
      m_nUpdateCount(0), m_reserved1{0, 0}, m_physModel(nullptr), m_collisionType(2),
      m_pos(0.0f, 0.0f, 0.0f), m_bInterpolatePos(0), m_angle(0.0f, 0.0f, 0.0f),
      m_bInterpolateAngle(0), m_bHasInterpolatedAngle(0), m_name(nullptr), m_target(nullptr),
      m_targetName(nullptr), m_usedObject(nullptr), m_activateOnDie(nullptr), m_health(0.0f),
      m_baseHealth(0.0f), m_nArmor(0), m_mass(1.0f), m_nLastHitType(-1), m_deathSoundStyle(-1),
      m_deathSoundIndex(-1), m_reserved2(-1), m_nBlockedNodes(0), m_blockBox{}, m_lastBlockBound{},
      m_blockedNodes(nullptr), m_blockGrid(nullptr), m_bNoNodeBlock(0), m_nWorldRef(-1),
      m_leafLinkHead(-1), m_cacheLinkHead(-1), m_linkSide(-1), m_cacheBox{}, m_linkedBox{},
      m_linkColour(0), m_queryMark(0), m_drawFrame(0), m_reserved6(0), m_lightObj(-1),
      m_reserved7(0xFF), m_bActive(1)
{
    // The interpolation pairs are left for the classes that interpolate to set; zero them so
    // that nothing reads undefined floats.
    for (int i = 0; i < 2; ++i)
    {
        m_interpolatePos[i].Set(0.0f, 0.0f, 0.0f);
        m_interpolateAngle[i].Set(0.0f, 0.0f, 0.0f);
    }
}

// The world and the grid are told first, while the texts and the physics body still exist, and the
// body goes last. Inside a destructor, calls resolve to this class's own versions, so a derived
// class has to undo its own extra links in its own destructor.
cObjEntity::~cObjEntity()
{
    GUARD("cObjEntity::~cObjEntity");
    UnlinkFromWorld();
    FreeText(m_name);
    FreeText(m_target);
    FreeText(m_targetName);
    FreeText(m_usedObject);
    FreeText(m_activateOnDie);
    if (m_blockedNodes)
    {
        SFREE(m_blockedNodes);
        m_blockedNodes = nullptr;
    }
    UnlinkWithPhysics(1);
    UNGUARD;
}

void cObjEntity::UnlinkFromWorld()
{
    GUARD("cObjEntity::UnlinkFromWorld");
    // The constructor sets these three links to -1, meaning not linked. ClearEntity is called only
    // if at least one of them has since been set.
    if ((m_leafLinkHead != -1 || m_cacheLinkHead != -1 || m_linkSide != -1) &&
        g_entityServices.ClearEntity)
        g_entityServices.ClearEntity(this);
    // BlockNodes remembered this grid when it blocked. Clearing the pointer afterwards makes a
    // repeated call skip the release.
    if (m_blockGrid && g_entityServices.RelaseEntity)
        g_entityServices.RelaseEntity(m_blockGrid, this);
    m_blockGrid = nullptr;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
cEntityReplicator* cObjEntity::GetReplicator()
{
    return &s_replicator;
}

void cObjEntity::DumpKeys(FILE* file)
{
    GUARD("cObjEntity::DumpKeys");
    s_classKeys.m_written = 1;
    WriteClassBlock(file, s_classKeys);
    UNGUARD;
}

// Returns 1 when the key belongs to the base and 0 for a null or unknown key. Key names match
// without regard to case. Position, angle and mass are also passed to the physics body if there is
// one; without a body only the fields change.
int cObjEntity::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntity::ParseKey");
    if (!key)
        return 0;
    if (TextEqualNoCase(key, s_keyPosition.m_name))
    {
        const cVector3 position = s_keyPosition.Read(value);
        // Level text is in hundredths of the unit used by m_pos: "250 100 0" becomes (2.5, 1, 0).
        // m_bound is not moved here; UpdateAABB does that.
        m_pos.Set(position.x * 0.01f, position.y * 0.01f, position.z * 0.01f);
        if (m_physModel)
            EntityPhysics().SetBodyPosition(m_physModel, m_pos);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyAngle.m_name))
    {
        m_angle = s_keyAngle.Read(value);
        if (m_physModel)
        {
            // m_angle stays in degrees, and only the matrix for the body is built from radians:
            // 0.017453292 is pi / 180. The x, y and z components turn about the x, y and z axes.
            const float p = m_angle.x * 0.017453292f, y = m_angle.y * 0.017453292f,
                        r = m_angle.z * 0.017453292f;
            const float sp = sinf(p), cp = cosf(p), sy = sinf(y), cy = cosf(y), sr = sinf(r),
                        cr = cosf(r);
            cMatrix3 rotation;
            // The nine terms are the product of the three turns written out, so they depend on the
            // order of the turns and must be changed together. For the angle (0, 90, 0), sy and cy
            // are 1 and 0, and the rows come out as (0, 0, -1), (0, 1, 0) and (1, 0, 0).
            rotation.m[0][0] = cy * cr + sp * sy * sr;
            rotation.m[0][1] = cp * sr;
            rotation.m[0][2] = sp * cy * sr - sy * cr;
            rotation.m[1][0] = sp * sy * cr - cy * sr;
            rotation.m[1][1] = cp * cr;
            rotation.m[1][2] = sy * sr + sp * cy * cr;
            rotation.m[2][0] = cp * sy;
            rotation.m[2][1] = -sp;
            rotation.m[2][2] = cp * cy;
            EntityPhysics().SetBodyOrientation(m_physModel, rotation);
        }
        return 1;
    }
    if (TextEqualNoCase(key, s_keyMass.m_name))
    {
        m_mass = s_keyMass.Read(value);
        if (m_physModel)
            EntityPhysics().SetBodyMass(m_physModel, m_mass);
        return 1;
    }
    // The text keys differ only in which field they fill, so each pairs its descriptor with the
    // address of that field in this entity. A new text key needs a row here as well as its
    // descriptor and its Add call.
    struct
    {
        const cKeyStringProperty* key;
        char** field;
    } const texts[] = {
        {&s_keyName, &m_name},
        {&s_keyTarget, &m_target},
        {&s_keyTargetName, &m_targetName},
        {&s_keyUsedObject, &m_usedObject},
        {&s_keyUseWhenDie, &m_activateOnDie},
    };
    for (const auto& text : texts)
        if (TextEqualNoCase(key, text.key->m_name))
        {
            // The copy is made before the old text is freed, so value may point into the field
            // being replaced. A null value leaves the field null.
            char* copy = text.key->Read(value);
            FreeText(*text.field);
            *text.field = copy;
            return 1;
        }
    if (TextEqualNoCase(key, s_keyHealth.m_name))
    {
        m_health = s_keyHealth.Read(value);
        // A health other than 0 also becomes the base that percentage damage is measured against.
        // Zero, which is also what an empty value reads as, brings back the earlier base: after
        // "80", a "0" leaves m_health at 80.
        if (m_health != 0.0f)
            m_baseHealth = m_health;
        else
            m_health = m_baseHealth;
        return 1;
    }
    if (TextEqualNoCase(key, s_keyDeathSound.m_name))
    {
        m_deathSoundStyle = s_keyDeathSound.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyCollisionType.m_name))
    {
        m_collisionType = s_keyCollisionType.Read(value);
        return 1;
    }
    return 0;
    UNGUARD;
}

// Takes nothing from the stream: the base has no replicated state, in agreement with WriteStates,
// GetStateCount and GetStateTable, which report none either.
int cObjEntity::ReadState(cByteStream*, int)
{
    return 0;
}

int cObjEntity::Load(FILE* file)
{
    GUARD("cObjEntity::Load");
    return LoadFields(file, "cObjEntity", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjEntity::WriteStates(cEntityAllStates*)
{
    return 0;
}

int cObjEntity::Save(FILE* file)
{
    GUARD("cObjEntity::Save");
    return SaveFields(file, "cObjEntity", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjEntity::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjEntity::EnumEntities");
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjEntity::SetTargeter(cObjEntity*) {}
void cObjEntity::ClearTargeter() {}
void cObjEntity::Draw() {}
void cObjEntity::DrawShadow() {}
void cObjEntity::PrecacheShadow() {}

// m_lifeTime is a double so that small steps still count in a long session. A float at 262144
// seconds can only move in steps of 0.03125, so adding 0.01 would leave it unchanged.
void cObjEntity::Update(float seconds)
{
    m_lifeTime += seconds;
}

void cObjEntity::UpdatePath(cPathGrid*) {}

// Blocks or frees the path cells under the entity. A dead entity or a null grid returns at once in
// both modes; a grid still remembered at that point is released by UnlinkFromWorld. The four
// services are checked together, so a partly installed set raises the error whichever mode is
// asked for.
void cObjEntity::BlockNodes(cPathGrid* grid, int block)
{
    GUARD("cObjEntity::BlockNodes");
    if (m_bDead || !grid)
        return;
    if (!g_entityServices.GetCellSize || !g_entityServices.GetHalfCell ||
        !g_entityServices.UpdateEntity || !g_entityServices.RelaseEntity)
        RAISE_ERROR(LOG_PATH,
                    "cObjEntity::BlockNodes: the path grid's services are not installed\n");
    if (block)
    {
        m_lastBlockBound = m_bound;
        const float S = g_entityServices.GetCellSize(grid);
        const float O = g_entityServices.GetHalfCell(grid);
        m_blockBox = m_bound;
        // Visits axes 0 and 2 only, as the grid lies in the x and z plane; the y range is kept
        // from m_bound.
        for (int axis = 0; axis < 3; axis += 2)
        {
            const float low = m_bound.m_min[axis];
            const float high = m_bound.m_max[axis];
            // Widens the low side to the edge of the cell whose centre lies nearest, centres being
            // multiples of S. With S = 1 and O = 0.5, a low of 0.8 gives 1 - 0.5 = 0.5. A low of
            // 0.3 is 0.7 short of 1, more than half a cell, so one more cell is taken and the edge
            // becomes -0.5.
            const float lowCell = ceilf(low / S) * S;
            float blockLow = lowCell - O;
            if (lowCell - low > O)
                blockLow -= S;
            // The mirror image for the high side: with the same S and O, 2.4 gives 2 + 0.5 = 2.5,
            // while 2.6 lies more than half a cell past 2 and gives 3.5.
            const float highCell = floorf(high / S) * S;
            float blockHigh = highCell + O;
            if (high - highCell > O)
                blockHigh += S;
            m_blockBox.m_min[axis] = blockLow;
            m_blockBox.m_max[axis] = blockHigh;
        }
        // The box and the remembered grid are set before UpdateEntity, which receives this entity
        // and so finds them current. UnlinkFromWorld relies on the pointer to release the cells
        // later.
        m_blockGrid = grid;
        g_entityServices.UpdateEntity(grid, this);
    }
    else
    {
        m_blockBox = tAABB{};
        m_lastBlockBound = tAABB{};
        g_entityServices.RelaseEntity(grid, this);
        // Freeing a different grid must not forget the one that is still blocked.
        if (m_blockGrid == grid)
            m_blockGrid = nullptr;
    }
    UNGUARD;
}

void cObjEntity::ReleaseNodes() {}
void cObjEntity::Precache() {}
void cObjEntity::Spawn() {}

// Puts an existing body into the manager's world and points it back at this entity. It creates no
// body, and one that already belongs to a world is left where it is, so a repeated call is
// harmless.
void cObjEntity::LinkWithPhysics(cPhysManager* manager)
{
    GUARD("cObjEntity::LinkWithPhysics");
    if (!manager || !m_physModel)
        return;
    const tEntityPhysics& physics = EntityPhysics();
    if (physics.BodyWorld(m_physModel))
        return;
    physics.LinkBody(manager, m_physModel);
    physics.SetBodyEntity(m_physModel, this);
    UNGUARD;
}

// With deleteBody 0 the body only leaves its world and is kept, so LinkWithPhysics can put it back
// later. Otherwise it is deleted as well, after it has left the world, and the pointer is cleared
// so that later physics calls skip it.
void cObjEntity::UnlinkWithPhysics(int deleteBody)
{
    GUARD("cObjEntity::UnlinkWithPhysics");
    if (!m_physModel)
        return;
    const tEntityPhysics& physics = EntityPhysics();
    if (physics.BodyWorld(m_physModel))
        physics.UnlinkBody(m_physModel);
    if (deleteBody)
    {
        physics.DeleteBody(m_physModel);
        m_physModel = nullptr;
    }
    UNGUARD;
}

int cObjEntity::GetStateCount()
{
    return 0;
}

tEntityStateDesc* cObjEntity::GetStateTable()
{
    return nullptr;
}

// Moves the field and the body together. m_bound still describes the old place until UpdateAABB
// runs.
void cObjEntity::SetPos(const cVector3& position)
{
    GUARD("cObjEntity::SetPos");
    m_pos = position;
    if (m_physModel)
        EntityPhysics().SetBodyPosition(m_physModel, m_pos);
    UNGUARD;
}

// Steps through the entities whose target name equals m_target: pass null first, then the previous
// result, until null comes back. m_target is compared as one whole name and is not split at commas
// as AcquireTargets does.
cObjEntity* cObjEntity::FindNextTarget(cObjEntity* previous)
{
    GUARD("cObjEntity::FindNextTarget");
    if (!m_target || !*m_target || !m_owner)
        return nullptr;
    // The search resumes from the previous entity's m_id, so m_id has to equal its slot in
    // m_entities. An m_id of 4 resumes at slot 5, and the constructor's -1 restarts at slot 0.
    const int start = previous ? previous->m_id + 1 : 0;
    for (int i = start < 0 ? 0 : start; i < m_owner->m_nEntities; ++i)
    {
        cObjEntity* entity = m_owner->m_entities[i];
        if (entity && entity->m_targetName && TextEqualNoCase(entity->m_targetName, m_target))
            return entity;
    }
    return nullptr;
    UNGUARD;
}

// Shifts the local box to m_pos without turning it, so m_angle has no effect. Call it after m_pos
// or m_localBound changes and before m_bound is used, as in BlockNodes or the line of sight query.
void cObjEntity::UpdateAABB()
{
    VectorAdd(m_bound.m_min, m_localBound.m_min, m_pos);
    VectorAdd(m_bound.m_max, m_localBound.m_max, m_pos);
}

void cObjEntity::OnHit(cObjEntity*, const cVector3&, const cVector3&) {}
void cObjEntity::Use(int, cObjEntity*) {}

// Type 1 takes amount as health points and type 2 as a percentage of m_baseHealth: 25 against a
// base of 200 removes 25 * 200 * 0.01 = 50. Other types remove nothing, yet an entity whose health
// is already 0 or less still goes through the death step below.
void cObjEntity::Hurt(float amount, cObjEntity*, cObjEntity*, const cVector3& point,
                      const cVector3& direction, int damageType)
{
    GUARD("cObjEntity::Hurt");
    if (damageType == 1)
        m_health -= amount;
    else if (damageType == 2)
        m_health -= amount * m_baseHealth * 0.01f;
    if (m_health <= 0.0f)
    {
        // Health is clamped before Die, so Die never sees a negative value. m_bDead keeps later
        // hits on a dead entity from running Die again.
        m_health = 0.0f;
        if (!m_bDead)
            Die(point, direction);
        m_bDead = 1;
    }
    UNGUARD;
}

void cObjEntity::Impulse(const cVector3&, const cVector3& direction, float magnitude)
{
    GUARD("cObjEntity::Impulse");
    if (!m_physModel)
        return;
    // The direction is normalised in a copy, so its length does not matter and magnitude alone
    // sets the strength: (0, 0, 5) with magnitude 3 gives (0, 0, 3).
    cVector3 impulse = direction;
    impulse.Normalize();
    VectScaleAssign(impulse, impulse, magnitude);
    const cVector3 zero(0.0f, 0.0f, 0.0f);
    EntityPhysics().AddBodyImpulse(m_physModel, impulse, zero);
    UNGUARD;
}

// The base death only triggers the entities listed in m_activateOnDie, with mode 1. It neither
// sets m_bDead, which Hurt does afterwards, nor removes the entity.
void cObjEntity::Die(const cVector3&, const cVector3&)
{
    GUARD("cObjEntity::Die");
    ActivateTargets(1, m_activateOnDie);
    UNGUARD;
}

// The base uses m_pos as this point. GetEntitiesInSphere measures from it and to the same point of
// the other entity.
cVector3& cObjEntity::GetGunPos(cVector3& out)
{
    out = m_pos;
    return out;
}

// The base geometry test always reports a hit, at fraction 0 and part 0. Each output may be null,
// and the tRayHit records are left untouched.
int cObjEntity::RayHit(const cVector3&, const cVector3&, tRayHit*, tRayHit*, float* fraction,
                       int* part)
{
    if (fraction)
        *fraction = 0.0f;
    if (part)
        *part = 0;
    return 1;
}

// Also an unconditional hit, with fixed placeholder results: the normal is (1, 0, 0) whatever the
// ray. Null outputs are skipped.
int cObjEntity::RayHit(const cVector3&, const cVector3&, tRayHit*, tRayHit*, int* out1, int* out2,
                       cVector3* normal, int* out3, int* out4)
{
    if (out1)
        *out1 = 0;
    if (out2)
        *out2 = 0;
    if (normal)
        normal->Set(1.0f, 0.0f, 0.0f);
    if (out3)
        *out3 = -1;
    if (out4)
        *out4 = -1;
    return 1;
}

int cObjEntity::Point2Point(const cVector3&, const cVector3&)
{
    return 1;
}

float cObjEntity::GetInflictedDamageAmount(int, int, float)
{
    return m_fInflictedDamageAmount;
}

float cObjEntity::GetSpeedLoss(int, int, int, float, float)
{
    return 0.0f;
}

int cObjEntity::GetInflictedDamageType()
{
    return m_nInflictedDamageType;
}

float cObjEntity::GetDamageRange()
{
    return 0.0f;
}

int cObjEntity::GetArmor()
{
    return m_nArmor;
}

// The base has no skeleton: the counts are 0, GetBone finds nothing, and the calls that take a
// buffer return 0 without touching it.
int cObjEntity::GetBonesCount()
{
    return 0;
}

int cObjEntity::GetDeadBonesCount()
{
    return 0;
}

cBone* cObjEntity::GetBone(const char*)
{
    return nullptr;
}

int cObjEntity::GetBones(void*, int)
{
    return 0;
}

int cObjEntity::GetDeadBones(void*, int)
{
    return 0;
}

int cObjEntity::SetBones(void*, int)
{
    return 0;
}

// Calls Use(mode, this) on each entity whose target name matches a part of the comma list, without
// regard to case. One name can reach several entities, a name listed twice reaches them twice, and
// this entity is not excluded. The result is 1 even when nothing matched.
int cObjEntity::ActivateTargets(int mode, const char* names)
{
    GUARD("cObjEntity::ActivateTargets");
    if (g_entityServices.GetAiTrace && g_entityServices.GetAiTrace())
        LogPrintf(LOG_AI,
                  "'%s'->ActivateTargets target_name = '%s', target = '%s', use_targets = '%s'\n",
                  GetReplicator()->m_scriptName, m_targetName ? m_targetName : "",
                  m_target ? m_target : "", names ? names : "");
    if (!names || !*names || !m_owner)
        return 1;
    cObjManager* owner = m_owner;
    ForEachTargetName(names,
                      [&](const char* part)
                      {
                          // Read the count and the slots afresh: a Use may add or remove entities.
                          for (int i = 0; i < owner->m_nEntities; ++i)
                          {
                              cObjEntity* entity = owner->m_entities[i];
                              if (entity && entity->m_targetName && *entity->m_targetName &&
                                  TextEqualNoCase(entity->m_targetName, part))
                                  entity->Use(mode, this);
                          }
                      });
    return 1;
    UNGUARD;
}

int cObjEntity::UpdateLight()
{
    return 1;
}

void cObjEntity::LightsLink() {}
void cObjEntity::LightsLinkBsp() {}
void cObjEntity::LightsClear() {}
void cObjEntity::LightsUnlinkBsp() {}
void cObjEntity::LightsUpdate() {}
void cObjEntity::LightsSetState(const char*, int) {}
void cObjEntity::LightsTurnOn(const char*) {}
void cObjEntity::LightsTurnOff(const char*) {}
void cObjEntity::LightsToggle(const char*) {}

int cObjEntity::GetLastHitType()
{
    return m_nLastHitType;
}

void cObjEntity::SetLastHitType(int type)
{
    m_nLastHitType = type;
}

void cObjEntity::SendBulletHitEnt(uint32_t, cVector3, cVector3, uint8_t) {}
void cObjEntity::SendBulletOutEnt(uint32_t, cVector3, cVector3, uint8_t) {}
void cObjEntity::BulletHitEnt(uint32_t, cVector3, cVector3, uint8_t) {}
void cObjEntity::BulletOutEnt(uint32_t, cVector3, cVector3, uint8_t) {}
void cObjEntity::AddDecal(const cVector3&, const cVector3&) {}
void cObjEntity::SetDifficultyLevel(int) {}

// When this returns 0 the entity has been deleted, and the caller must not touch it again.
int cObjEntity::Release()
{
    GUARD("cObjEntity::Release");
    return InternalRelease();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
int cObjEntity::InternalRelease()
{
    GUARD("cObjEntity::InternalRelease");
    // An entity starts with a count of 1, so a count of 0 or less means one release too many. The
    // message shows the value the count would have taken, hence the - 1.
    if (m_refCount <= 0)
        RAISE_ERROR(LOG_RUNTIME,
                    "InternalRelease: Negative reference count %d on entity '%s' (idx=%d)\n",
                    m_refCount - 1, GetReplicator()->m_scriptName, m_id);
    const int left = --m_refCount;
    if (left > 0)
        return left;
    ++s_deletedCount;
    cObjEntity* self = this;
    SDELETE(self);
    return 0;
    UNGUARD;
}

// Walks from the entity's own replicator up through its parents, so a class counts as a kind of
// itself. The comparison is case-sensitive, unlike the one for keys and target names.
int cObjEntity::IsEntityKindOf(const char* scriptName)
{
    if (!scriptName)
        return 0;
    for (const cEntityReplicator* r = GetReplicator(); r; r = r->m_parent)
        if (r->m_scriptName && strcmp(r->m_scriptName, scriptName) == 0)
            return 1;
    return 0;
}

int cObjEntity::IsClassKindOf(const char* className)
{
    if (!className)
        return 0;
    for (const cEntityReplicator* r = GetReplicator(); r; r = r->m_parent)
        if (r->m_className && strcmp(r->m_className, className) == 0)
            return 1;
    return 0;
}

void cObjEntity::SetTargetEntity(const char* target)
{
    GUARD("cObjEntity::SetTargetEntity");
    // Copied before the old text is freed, so passing the entity's own m_target works. m_targets
    // is not rebuilt here; AcquireTargets does that.
    char* copy = CopyText(target);
    FreeText(m_target);
    m_target = copy;
    UNGUARD;
}

// Gives the first match in slot order, which may be this entity. The name is compared whole, so a
// comma list is not split.
cObjEntity* cObjEntity::FindByTargetName(const char* targetName)
{
    GUARD("cObjEntity::FindByTargetName");
    if (!targetName || !m_owner)
        return nullptr;
    for (int i = 0; i < m_owner->m_nEntities; ++i)
    {
        cObjEntity* entity = m_owner->m_entities[i];
        if (entity && entity->m_targetName && TextEqualNoCase(entity->m_targetName, targetName))
            return entity;
    }
    return nullptr;
    UNGUARD;
}

// Rebuilds m_targets from the comma list in m_target. The reset comes before the early return, so
// an entity without a target ends with an empty list. The list is a snapshot of the slots at this
// moment, and an entity named by two parts is added twice.
void cObjEntity::AcquireTargets()
{
    GUARD("cObjEntity::AcquireTargets");
    m_targets.Reset();
    if (!m_target || !*m_target || !m_owner)
        return;
    cObjManager* owner = m_owner;
    ForEachTargetName(m_target,
                      [&](const char* part)
                      {
                          for (int i = 0; i < owner->m_nEntities; ++i)
                          {
                              cObjEntity* entity = owner->m_entities[i];
                              if (entity && entity->m_targetName && *entity->m_targetName &&
                                  TextEqualNoCase(entity->m_targetName, part))
                                  m_targets.Add(entity);
                          }
                      });
    UNGUARD;
}

// Fills out in slot order, not by distance, and stops once maximum entities are taken. The caller
// owns the array, and null or a size of 0 or less gives 0.
int cObjEntity::GetEntitiesInSphere(cObjEntity** out, int maximum, float radius, cBspTree* tree)
{
    GUARD("cObjEntity::GetEntitiesInSphere");
    if (!m_owner)
    {
        LogPrintf(LOG_SYSTEM, "ERROR: %s->GetEntitiesInSphere GetObjMgr()=NULL\n",
                  GetReplicator()->m_scriptName);
        return 0;
    }
    if (!out || maximum <= 0)
        return 0;
    cVector3 here;
    GetGunPos(here);
    const float radius2 = radius * radius;
    int taken = 0;
    for (int i = 0; i < m_owner->m_nEntities && taken < maximum; ++i)
    {
        cObjEntity* entity = m_owner->m_entities[i];
        // Only entities with flag bit 0x10 take part; the constructor sets m_flags to 1, so the
        // bit has to be set later.
        if (!entity || entity->m_id == m_id || !(entity->m_flags & 0x10))
            continue;
        cVector3 there;
        entity->GetGunPos(there);
        // An entity exactly on the sphere is kept. This cheap test comes before the sight query so
        // that the tree is asked only about entities in range.
        if (Distance2(here, there) > radius2)
            continue;
        // Without a tree or the service, visibility is not checked and range alone decides.
        if (tree && g_entityServices.EntSeeEnt &&
            !g_entityServices.EntSeeEnt(tree, this, here, entity, there, 513))
            continue;
        out[taken++] = entity;
    }
    return taken;
    UNGUARD;
}

int cObjEntity::RetEntitiesInSphere(cVector3 point, tEntityInSphere* out, int maximum, float radius,
                                    cBspTree* tree)
{
    GUARD("cObjEntity::RetEntitiesInSphere");
    return RetEntitiesInSphereImpl(point, out, maximum, radius, tree, 0, s_sphereBuffer);
    UNGUARD;
}

// As RetEntitiesInSphere, but the leaf path also asks for a clear line to each entity. It has its
// own buffer, so its candidates do not overwrite those of the other query.
int cObjEntity::RetEntitiesInSphere2(cVector3 point, tEntityInSphere* out, int maximum,
                                     float radius, cBspTree* tree)
{
    GUARD("cObjEntity::RetEntitiesInSphere2");
    return RetEntitiesInSphereImpl(point, out, maximum, radius, tree, 1, s_sphereBuffer2);
    UNGUARD;
}

int cObjEntity::RetEntitiesInSphereImpl(cVector3 point, tEntityInSphere* out, int maximum,
                                        float radius, cBspTree* tree, int lineOfSight,
                                        cObjEntity** buffer)
{
    GUARD("cObjEntity::RetEntitiesInSphereImpl");
    // The cap is the size of the static buffers, which EntsInBound fills: a request for 5000 is
    // treated as 1024.
    if (maximum > 1023)
        maximum = 1024;
    if (!out || maximum <= 0)
        return 0;
    const float radius2 = radius * radius;
    int written = 0;

    // Leaf path: the entities linked into the leaves around the point.
    const tEntityServices& world = g_entityServices;
    if (tree && world.GetLeaf && world.GetLeafContents && world.EntsInBound)
    {
        const int leaf = world.GetLeaf(tree, point, 0);
        if (leaf != -1 && world.GetLeafContents(tree, leaf) != 0)
        {
            tAABB box;
            box.m_min.Set(point.x - radius, point.y - radius, point.z - radius);
            box.m_max.Set(point.x + radius, point.y + radius, point.z + radius);
            // Goes in as the buffer's capacity and comes back as the number of entities found.
            int found = maximum;
            world.EntsInBound(tree, &box, buffer, &found);
            if (found > maximum)
                found = maximum;
            // Once the leaves yield any candidate, this path gives the final answer, even if all
            // are then rejected and the result is 0. Only an empty find falls through to the scan.
            if (found > 0)
            {
                for (int i = 0; i < found && written < maximum; ++i)
                {
                    cObjEntity* entity = buffer[i];
                    const float d2 = Distance2(entity->m_pos, point);
                    // The query box reaches further than the sphere at its corners. With radius
                    // 10, an entity offset by (9, 9, 0) lies inside the box, but its 162 exceeds
                    // 100 and it is dropped.
                    if (d2 > radius2)
                        continue;
                    if (lineOfSight)
                    {
                        // Range is measured to m_pos, but sight is tested to the middle of
                        // m_bound, so the box must be current.
                        cVector3 centre((entity->m_bound.m_min.x + entity->m_bound.m_max.x) * 0.5f,
                                        (entity->m_bound.m_min.y + entity->m_bound.m_max.y) * 0.5f,
                                        (entity->m_bound.m_min.z + entity->m_bound.m_max.z) * 0.5f);
                        // Without the service no entity passes here, whereas GetEntitiesInSphere
                        // accepts entities when its sight service is absent.
                        if (!world.Point2Point || !world.Point2Point(tree, point, centre, 19))
                            continue;
                    }
                    out[written].m_entity = entity;
                    out[written].m_dist2 = d2;
                    ++written;
                }
                return written;
            }
        }
    }

    // Scanning path: every other entity of the owner, measured from the query point.
    if (!m_owner)
    {
        LogPrintf(LOG_SYSTEM, "ERROR: %s->RetEntitiesInSphere GetObjMgr()=NULL\n",
                  GetReplicator()->m_scriptName);
        return 0;
    }
    for (int i = 0; i < m_owner->m_nEntities && written < maximum; ++i)
    {
        cObjEntity* entity = m_owner->m_entities[i];
        if (!entity || entity == this)
            continue;
        const float d2 = Distance2(entity->m_pos, point);
        if (d2 > radius2)
            continue;
        out[written].m_entity = entity;
        out[written].m_dist2 = d2;
        ++written;
    }
    return written;
    UNGUARD;
}
