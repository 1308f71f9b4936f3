/*
 * Flies a launched projectile in a straight line, finds what it runs into and turns the hit into a
 * blast or a dud. Spawn fixes the direction and start point. While the projectile lives, Update
 * calls Fly, which sets the body's speed and casts a ray over the coming step; a hit passes
 * through Impact to Use, which deals the damage and picks sound and animation. Once m_bDead is
 * set, Update stops flying and waits for the animation to end before flagging removal. m_oldpos,
 * the body's position before the step, serves the dud test, the damage centre and the resting
 * place. InisPhysics reads m_direction, so Spawn must run first.
 */
#include "objects/weapon/ObjProjectile.h"

#include "entity/SaveLoad.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "model/ModelData.h"
#include "objects/EntityServer.h"
#include "objects/weapon/ExplosivesCommon.h"
#include "objects/weapon/Shooting.h"
#include "physics/PhysLevel.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstring>

// The fifth field, where the sticky item names its parent descriptor, is null here; the parent
// class appears through the class keys passed to s_classKeys below.
cEntityReplicator cObjProjectile::s_replicator = {
    "cObjProjectile",
    static_cast<int32_t>(sizeof(cObjProjectile)),
    "obj_projectile",
    -1,
    nullptr,
    nullptr,
    1,
    0xFFFFFF,
    "projectile implementation",
    "",
};

cEntityReplicator cObjAALauncher::s_replicator = {
    "cObjAALauncher",
    static_cast<int32_t>(sizeof(cObjAALauncher)),
    "obj_aalauncher",
    -1,
    nullptr,
    nullptr,
    1,
    0xFFFFFF,
    "aalauncher projectile implementation",
    "",
};

cEntityClassKeys cObjProjectile::s_classKeys(&cObjProjectile::s_replicator,
                                             &cObjEntityItem::s_classKeys, 1.0f, 1.0f, 1.0f, -1.0f,
                                             -1.0f, -1.0f);
cEntityClassKeys cObjAALauncher::s_classKeys(&cObjAALauncher::s_replicator,
                                             &cObjProjectile::s_classKeys, 1.0f, 1.0f, 1.0f, -1.0f,
                                             -1.0f, -1.0f);

// s_saveTableCount must match the number of entries, nine. The first entry spans two words, so the
// speed is stored twice, once behind m_Sound and once by itself; this works while m_velocity
// directly follows m_Sound, which the assertion enforces. The AA launcher's class overrides
// neither Load nor Save and so shares this table.
SAVE_TABLE_BEGIN
const tSaveVar cObjProjectile::s_saveTable[] = {
    // Two words: the sound index and the speed after it, as the saved games hold them.
    SAVE_VAR(SAVE_RAW, cObjProjectile, m_Sound, 2, 4),
    SAVE_VAR(SAVE_FLOAT, cObjProjectile, m_velocity, 1, 4),
    SAVE_VAR(SAVE_VECTOR, cObjProjectile, m_oldpos, 1, 12),
    SAVE_VAR(SAVE_VECTOR, cObjProjectile, m_origin, 1, 12),
    SAVE_VAR(SAVE_VECTOR, cObjProjectile, m_direction, 1, 12),
    SAVE_VAR(SAVE_FLOAT, cObjProjectile, spawnTime, 1, 4),
    SAVE_VAR(SAVE_VECTOR, cObjProjectile, spawnLastPos, 1, 12),
    SAVE_VAR(SAVE_VECTOR, cObjProjectile, fxPos, 1, 12),
    SAVE_VAR(SAVE_ENTITY_REF, cObjProjectile, m_hitEnt, 1, 4),
};
static_assert(offsetof(cObjProjectile, m_velocity) == offsetof(cObjProjectile, m_Sound) + 4,
              "the saved sound entry covers the speed");
SAVE_TABLE_END
const int cObjProjectile::s_saveTableCount = 9;

cObjEntity* CreatecObjProjectile()
{
    GUARD("CreatecObjProjectile");
    return SNEW cObjProjectile;
    UNGUARD;
}

cObjEntity* CreatecObjAALauncher()
{
    GUARD("CreatecObjAALauncher");
    return SNEW cObjAALauncher;
    UNGUARD;
}

cObjProjectile::cObjProjectile()
{
    // The item default of 1 would have the base remove it as an abandoned item in multiplayer; 0
    // opts out, as the projectile ends its own life.
    m_mpRemove = 0;
}

cObjProjectile::~cObjProjectile()
{
    GUARD("cObjProjectile::~cObjProjectile");
    // Must come before SetObjParent(nullptr), which clears m_parent: afterwards the launcher whose
    // list still holds this object could no longer be found.
    ForgetLaunchedObject(m_parent, this);
    SetObjParent(nullptr);
    UNGUARD;
}

cEntityReplicator* cObjProjectile::GetReplicator()
{
    return &s_replicator;
}

void cObjProjectile::DumpKeys(FILE* file)
{
    GUARD("cObjProjectile::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjProjectile::ParseKey(const char* key, const char* value)
{
    GUARD("cObjProjectile::ParseKey");
    return cObjEntityItem::ParseKey(key, value);
    UNGUARD;
}

int cObjProjectile::Load(FILE* file)
{
    GUARD("cObjProjectile::Load");
    if (!cObjEntityItem::Load(file))
        return 0;
    return LoadFields(file, "cObjProjectile", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjProjectile::Save(FILE* file)
{
    GUARD("cObjProjectile::Save");
    if (!cObjEntityItem::Save(file))
        return 0;
    return SaveFields(file, "cObjProjectile", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjProjectile::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjProjectile::EnumEntities");
    cObjEntityItem::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjProjectile::Draw()
{
    GUARD("ObjProjectile::Draw");
    cObjEntityModel::Draw();
    UNGUARD;
}

// Fills both sound indices for the class. A null dud name means the class has no dud sound and
// leaves m_dudSound at -1.
void cObjProjectile::PrecacheFiles(const char* model, const char* blast, const char* dud)
{
    GUARD("cObjProjectile::PrecacheFiles");
    LoadModel(model);
    m_Sound = ExplosiveSound(blast, 255, 9.0f, 1);
    m_dudSound = dud ? ExplosiveSound(dud, 255, 9.0f, 1) : -1;
    UNGUARD;
}

void cObjProjectile::Precache()
{
    GUARD("cObjProjectile::Precache");
    PrecacheFiles("Objects/Weapons/RPGL/bullet.model", "W\\rl_s.wav", "Hits\\gr_d2.wav");
    UNGUARD;
}

void cObjProjectile::Spawn()
{
    GUARD("cObjProjectile::Spawn");
    // A virtual call: the AA launcher inherits this Spawn and still gets its own model and sound.
    Precache();
    m_properties |= 0x02 | 0x04 | 0x10;
    m_direction = FacingOf(m_angle);
    m_velocity = kStartSpeed;
    spawnTime = 0.0f;
    // All three positions start at the launch point: m_origin stays there for the dud and range
    // tests, m_oldpos follows the body, and spawnLastPos marks where the next trail piece begins.
    m_origin = m_pos;
    m_oldpos = m_pos;
    spawnLastPos = m_pos;
    SetAnim("travel");
    UNGUARD;
}

void cObjProjectile::InisPhysics()
{
    GUARD("cObjProjectile::InisPhysics");
    cObjEntityItem::InisPhysics();
    if (!m_physModel)
        return;
    // Half the model's world bounds; without a model the item's default box.
    cVector3 half(0.2f, 0.2f, 0.2f);
    if (m_model)
    {
        tAABB bounds;
        m_model->GetAABB(bounds);
        half = VectorScale(VectorSubtract(bounds.m_max, bounds.m_min), 0.5f);
    }
    m_physModel->SetDimensions(half);
    // Replaces the body's gravity force with zero, so that the flight stays on the straight line
    // of m_direction.
    if (m_physModel->m_body)
        m_physModel->ModifyPermForce(m_physModel->m_body->m_gravityForceId,
                                     cVector3(0.0f, 0.0f, 0.0f));
    m_physModel->SetMass(0.0f);
    m_physModel->DontIgnoreAllColisions();
    // The body starts 0.8 units ahead of the entity's position, and its speed is the bare
    // direction until Fly first sets the real one.
    m_physModel->SetPosition(VectorAdd(m_pos, VectorScale(m_direction, 0.8f)));
    m_physModel->SetLinearSpeed(m_direction);
    UNGUARD;
}

void cObjProjectile::SendTrail(int count)
{
    if (!g_entityServer)
        return;
    // The effect's time field carries the raw bits of the float, not a rounded number: 0.5 seconds
    // travels as 0x3F000000.
    uint32_t time = 0;
    memcpy(&time, &spawnTime, sizeof time);
    g_entityServer->SendParticleFX(spawnLastPos, m_pos, static_cast<uint8_t>(count), time, kTrailEffect);
}

void cObjProjectile::Update(float frameTime)
{
    GUARD("ObjProjectile::Update");
    cObjEntityItem::Update(frameTime);
    if (m_bDead)
    {
        // Holds the body where it went off, on each update until the animation has ended.
        if (m_physModel)
            m_physModel->SetPosition(m_oldpos);
        if (BlastAnimationEnded(this))
            m_flags |= kEntityFlagRemove;
        return;
    }
    Fly(frameTime);
    UNGUARD;
}

// One step of flight: accelerate, look ahead, then handle trail and range if nothing stopped it.
// From 0.2 the speed goes 1.2, 2.2 and so on, reaching the cap of 20 on the twentieth update.
// Without a physics body it dies here with no blast or damage.
void cObjProjectile::Fly(float dt)
{
    GUARD("cObjProjectile::Fly");
    // The speed grows per update, whatever the frame time.
    m_velocity = fminf(m_velocity + 1.0f, kTopSpeed);
    if (!m_physModel || !m_physModel->m_body)
    {
        m_bDead = 1;
        return;
    }
    m_physModel->SetLinearSpeed(VectorScale(m_direction, m_velocity));
    m_oldpos = m_physModel->m_body->m_pos;

    // The ray reaches 0.1 beyond the coming step, so a surface just past its end already counts.
    // At speed 20 and a 0.05 s frame that is 1.0 + 0.1 = 1.1 units.
    const float step = dt * m_velocity;
    // The count travels as one byte: a long frame must not wrap it to a short trail.
    const float wanted = ceilf(spawnTime * m_velocity * 3.0f);
    // Three particles per unit flown since the last trail piece, kept within 1 to 255: 0.05 s at
    // speed 10 gives 1.5, rounded up to 2.
    const int count = wanted >= 255.0f ? 255 : (wanted < 1.0f ? 1 : static_cast<int>(wanted));

    cVector3 from = m_oldpos;
    // Each further pass follows a broken brush; the limit of 64 guarantees that the loop ends.
    for (int pass = 0; g_world && pass < 64; ++pass)
    {
        tRayHit entry{}, exit{};
        entry.m_kind = BSP_HIT_NONE;
        // kRayMask contains bit 0x400, so the projectile drops that bit from its own properties
        // for the ray and afterwards gets back exactly what it had.
        const uint16_t own = m_properties & 0x400;
        m_properties &= ~0x400;
        const int hit = g_world->RayHit2(from, m_direction, step + 0.1f, &entry, &exit, kRayMask);
        m_properties |= own;
        if (hit != 1)
            break;
        if (entry.m_kind == BSP_HIT_SKY)
        {
            m_flags |= kEntityFlagRemove;
            return;
        }
        // A hit may end the flight, so the trail is sent up to the current position now instead of
        // waiting for the timer.
        SendTrail(count);
        m_hitEnt = nullptr;
        if (entry.m_kind == BSP_HIT_ENTITY)
        {
            Impact(entry, entry.m_entity);
            return;
        }
        const int brush = entry.m_brush;
        // Breaks the brush and flies on, provided the surface type is 3 and both bits of 0x21 are
        // set; one bit alone makes it an ordinary impact.
        if (entry.m_kind == BSP_HIT_BRUSH && brush >= 0 && brush < g_world->m_brushCount &&
            SurfaceTypeOfSurface(entry.m_surface) == 3 &&
            (g_world->m_brushes[brush].m_flags & 0x21) == 0x21)
        {
            if (g_entityServer)
                g_entityServer->SendBreakBsp(static_cast<uint16_t>(brush), entry.m_point, m_direction, 0);
            g_world->m_brushes[brush].m_flags &= ~0x40;
            const int portal = g_world->m_brushPortals ? g_world->m_brushPortals[brush] : -1;
            if (portal != -1)
                g_world->SetPortalState(portal, 1);
            ActivatePhysObjectsInLeaf(g_world, entry.m_leaf);
            if (exit.m_kind == BSP_HIT_NONE)
                return;
            // Restarts just past the far side, so that the next ray does not meet the same brush
            // again.
            from = VectorAdd(exit.m_point, VectorScale(m_direction, 0.001f));
            continue;
        }
        Impact(entry, nullptr);
        return;
    }

    // With 0.05 s frames the timer reads 0, 0.05, then 0.1, so every third update sends a piece;
    // the sending update adds no time of its own.
    if (spawnTime >= kTrailPeriod)
    {
        SendTrail(count);
        spawnLastPos = m_pos;
        spawnTime = 0.0f;
    }
    else
        spawnTime += dt;
    if (VectorSubtract(m_physModel->m_body->m_pos, m_origin).Length() > kRangeLimit)
    {
        m_hitEnt = nullptr;
        m_flags |= kEntityFlagRemove;
    }
    UNGUARD;
}

// Sets fxPos and m_hitEnt before calling Use, which reads both. Against the level the effect is
// moved 0.3 units out along the surface normal; on an entity it sits at the hit point.
void cObjProjectile::Impact(const tRayHit& hit, cObjEntity* activator)
{
    GUARD("cObjProjectile::Impact");
    if (activator)
    {
        fxPos = hit.m_point;
        m_hitEnt = activator;
    }
    else
    {
        // A hit without a surface shows its blast at the hit point itself.
        fxPos = hit.m_surface >= 0 ? VectorAdd(hit.m_point, VectorScale(hit.m_normal, 0.3f))
                                   : hit.m_point;
        m_hitEnt = nullptr;
    }
    m_physModel->SetPosition(m_oldpos);
    Use(0, activator);
    // Use returns early when removal is already flagged, without setting this; here it is set in
    // either case.
    m_bDead = 1;
    UNGUARD;
}

void cObjProjectile::Use(int, cObjEntity* activator)
{
    GUARD("cObjProjectile::Use");
    // Lets the projectile go off once. Because m_bDead is set before any damage is dealt, a call
    // that comes back here during the blast returns at once.
    if ((m_flags & kEntityFlagRemove) || m_bDead)
        return;
    // Used from outside (a level's target), it must not go off again on impact.
    m_bDead = 1;
    if (m_physModel)
        m_physModel->SetLinearSpeed(cVector3(0.0f, 0.0f, 0.0f));
    // Measured from the position before the last step, not from the hit point: a hit 5.4 units out
    // is still a dud if that step began at 4.8. A dud has no area damage; it deals 25 to the
    // entity it struck, if there was one.
    if (VectorSubtract(m_oldpos, m_origin).Length() <= kDudDistance)
    {
        PlayExplosiveSound(m_dudSound, m_oldpos, 100, 0);
        if (!activator)
            SetAnim("noflame");
        if (m_hitEnt)
            m_hitEnt->Hurt(25.0f, this, m_oldParent, m_hitEnt->m_pos, cVector3(0.0f, 0.0f, 0.0f),
                           1);
        return;
    }
    if (g_entityServer)
        g_entityServer->SendFX(fxPos, cVector3(-90.0f, 0.0f, 0.0f), 1);
    // The damage is centred on the position before the step, while the visible effect above uses
    // fxPos.
    SphericalDamage(m_oldpos.x, m_oldpos.y, m_oldpos.z, m_fRange, m_fInflictedDamageAmount, this,
                    m_oldParent, 1);
    PlayExplosiveSound(m_Sound, m_oldpos, 100, 0);
    SetAnim("blow");
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// obj_aalauncher.

cEntityReplicator* cObjAALauncher::GetReplicator()
{
    return &s_replicator;
}

void cObjAALauncher::DumpKeys(FILE* file)
{
    GUARD("cObjAALauncher::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjAALauncher::ParseKey(const char* key, const char* value)
{
    GUARD("cObjAALauncher::ParseKey");
    return cObjProjectile::ParseKey(key, value);
    UNGUARD;
}

void cObjAALauncher::Precache()
{
    GUARD("cObjAALauncher::Precache");
    // No dud sound for this class, so m_dudSound becomes -1; the dud rule itself is inherited
    // unchanged.
    PrecacheFiles("Objects/Weapons/AALauncher/bul.model", "W\\st_e.wav", nullptr);
    UNGUARD;
}
