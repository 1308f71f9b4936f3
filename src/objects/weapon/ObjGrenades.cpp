/*
 * Runs the life of a thrown grenade from spawn to removal. Update compares the fuse with the life
 * time and calls the virtual Use, where each kind goes off in its own way; Die leads to the same
 * Use. m_bDead and the removal flag are the shared state that keeps a grenade from going off
 * twice. The kinds that play "blow" stay in the world, held by HoldAndRemove after each update,
 * until the animation ends. The parent weapon supplies the class name kept in m_baseClass and is
 * told to forget the grenade on destruction.
 */
#include "objects/weapon/ObjGrenades.h"

#include "entity/SaveLoad.h"
#include "foundation/common/Text.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "objects/EntityServer.h"
#include "objects/weapon/EntityWeapon.h"
#include "objects/weapon/ExplosivesCommon.h"
#include "objects/weapon/Shooting.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"

namespace
{
// Fills in what the five grenade replicators share, so they differ only in class name, object size
// and script name. The script name also matters at run time, since SetObjParent copies the one of
// the parent.
cEntityReplicator MakeGrenadeReplicator(const char* className, int32_t size, const char* scriptName)
{
    return {className, size, scriptName, -1, nullptr, nullptr, 1, 0xFF0000, "grenade entity", ""};
}

// Passed to SendFX by the frag, flash and armed 40 mm blasts; the smoke sends a zero vector
// instead.
const cVector3 kBlastDirection(-90.0f, 0.0f, 0.0f);
} // namespace

cEntityReplicator cObjEntityGrenade::s_replicator = MakeGrenadeReplicator(
    "cObjEntityGrenade", static_cast<int32_t>(sizeof(cObjEntityGrenade)), "grenade_entity");
cEntityReplicator cObjEntityGrenadeFrag::s_replicator = MakeGrenadeReplicator(
    "cObjEntityGrenadeFrag", static_cast<int32_t>(sizeof(cObjEntityGrenadeFrag)), "grenade_frag");
cEntityReplicator cObjEntityGrenadeSmoke::s_replicator =
    MakeGrenadeReplicator("cObjEntityGrenadeSmoke",
                          static_cast<int32_t>(sizeof(cObjEntityGrenadeSmoke)), "grenade_smoke");
cEntityReplicator cObjEntityGrenadeFlash::s_replicator =
    MakeGrenadeReplicator("cObjEntityGrenadeFlash",
                          static_cast<int32_t>(sizeof(cObjEntityGrenadeFlash)), "grenade_flash");
cEntityReplicator cObjEntityGrenadeG40::s_replicator = MakeGrenadeReplicator(
    "cObjEntityGrenadeG40", static_cast<int32_t>(sizeof(cObjEntityGrenadeG40)), "grenade_g40");

// Each key table names its replicator and the table of its direct base class. The four kinds below
// name this one, so a new kind derived from cObjEntityGrenade should do the same.
cEntityClassKeys cObjEntityGrenade::s_classKeys(&cObjEntityGrenade::s_replicator,
                                                &cObjTrowed::s_classKeys, 1.0f, 1.0f, 1.0f, -1.0f,
                                                -1.0f, -1.0f);
cEntityClassKeys cObjEntityGrenadeFrag::s_classKeys(&cObjEntityGrenadeFrag::s_replicator,
                                                    &cObjEntityGrenade::s_classKeys, 1.0f, 1.0f,
                                                    1.0f, -1.0f, -1.0f, -1.0f);
cEntityClassKeys cObjEntityGrenadeSmoke::s_classKeys(&cObjEntityGrenadeSmoke::s_replicator,
                                                     &cObjEntityGrenade::s_classKeys, 1.0f, 1.0f,
                                                     1.0f, -1.0f, -1.0f, -1.0f);
cEntityClassKeys cObjEntityGrenadeFlash::s_classKeys(&cObjEntityGrenadeFlash::s_replicator,
                                                     &cObjEntityGrenade::s_classKeys, 1.0f, 1.0f,
                                                     1.0f, -1.0f, -1.0f, -1.0f);
cEntityClassKeys cObjEntityGrenadeG40::s_classKeys(&cObjEntityGrenadeG40::s_replicator,
                                                   &cObjEntityGrenade::s_classKeys, 1.0f, 1.0f,
                                                   1.0f, -1.0f, -1.0f, -1.0f);

// The four derived kinds override neither Load nor Save, so this table serves them as well. The
// order of the rows and the count below belong together: a new row needs the count raised by hand.
SAVE_TABLE_BEGIN
const tSaveVar cObjEntityGrenade::s_saveTable[] = {
    SAVE_VAR(SAVE_UINT8, cObjEntityGrenade, m_bulletT, 1, 1),
    SAVE_VAR(SAVE_STRING, cObjEntityGrenade, m_baseClass, 1, 4),
    SAVE_VAR(SAVE_RAW, cObjEntityGrenade, m_sound, 1, 4),
};
SAVE_TABLE_END
const int cObjEntityGrenade::s_saveTableCount = 3;

// The constructors in this file set only flags. Model and blast sound wait for Spawn, which
// reaches the Precache of the actual kind.
cObjEntity* CreatecObjEntityGrenade()
{
    GUARD("CreatecObjEntityGrenade");
    return SNEW cObjEntityGrenade;
    UNGUARD;
}

cObjEntity* CreatecObjEntityGrenadeFrag()
{
    GUARD("CreatecObjEntityGrenadeFrag");
    return SNEW cObjEntityGrenadeFrag;
    UNGUARD;
}

cObjEntity* CreatecObjEntityGrenadeSmoke()
{
    GUARD("CreatecObjEntityGrenadeSmoke");
    return SNEW cObjEntityGrenadeSmoke;
    UNGUARD;
}

cObjEntity* CreatecObjEntityGrenadeFlash()
{
    GUARD("CreatecObjEntityGrenadeFlash");
    return SNEW cObjEntityGrenadeFlash;
    UNGUARD;
}

cObjEntity* CreatecObjEntityGrenadeG40()
{
    GUARD("CreatecObjEntityGrenadeG40");
    return SNEW cObjEntityGrenadeG40;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// grenade_entity.

cObjEntityGrenade::cObjEntityGrenade()
{
    // Keeps cObjEntityItem::Update from running its removal timer for abandoned items; a grenade
    // leaves through its fuse instead.
    m_mpRemove = 0;
    m_pickable = 1;
    // Added with |= so that flags set by the base constructors survive.
    m_flags |= kFlagAIBox;
}

cObjEntityGrenade::~cObjEntityGrenade()
{
    GUARD("cObjEntityGrenade::~cObjEntityGrenade");
    if (m_baseClass)
        SFREE(m_baseClass);
    m_baseClass = nullptr;
    // Runs after the name is freed, which works because SetObjParent(nullptr) does not touch
    // m_baseClass. Called from a destructor, the virtual call resolves to this class, whatever the
    // grenade was.
    UnlinkParent();
    UNGUARD;
}

cEntityReplicator* cObjEntityGrenade::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityGrenade::DumpKeys(FILE* file)
{
    GUARD("cObjEntityGrenade::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

// No grenade class has keys of its own: each ParseKey here hands the pair on to its base.
int cObjEntityGrenade::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityGrenade::ParseKey");
    return cObjTrowed::ParseKey(key, value);
    UNGUARD;
}

int cObjEntityGrenade::Load(FILE* file)
{
    GUARD("cObjEntityGrenade::Load");
    // The base fields come first, in the same order as in Save. The two must change together, as
    // the file is read in sequence.
    if (!cObjTrowed::Load(file))
        return 0;
    return LoadFields(file, "cObjEntityGrenade", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjEntityGrenade::Save(FILE* file)
{
    GUARD("cObjEntityGrenade::Save");
    if (!cObjTrowed::Save(file))
        return 0;
    return SaveFields(file, "cObjEntityGrenade", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjEntityGrenade::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjEntityGrenade::EnumEntities");
    cObjTrowed::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjEntityGrenade::SetType(uint8_t type)
{
    m_bulletT = type;
}

// Stays owned by the grenade and is null until a parent has been set, so a caller that keeps it
// longer must copy it.
const char* cObjEntityGrenade::GetBaseClass()
{
    return m_baseClass;
}

// Remembers the script class of the weapon as an own copy. A null parent leaves the copy alone, so
// the name is still known after the link to the weapon is cut.
void cObjEntityGrenade::SetObjParent(cObjEntity* parent)
{
    GUARD("cObjEntityGrenade::SetObjParent");
    if (parent)
    {
        if (m_baseClass)
            SFREE(m_baseClass);
        m_baseClass = sstrdup(parent->GetReplicator()->m_scriptName);
    }
    cObjTrowed::SetObjParent(parent);
    UNGUARD;
}

void cObjEntityGrenade::UnlinkParent()
{
    GUARD("cObjEntityGrenade::UnlinkParent");
    // The cast gives null for a missing parent and for a parent of another class. In both cases,
    // and for a weapon without m_hasBombs, the parent link is left as it is.
    cObjEntityWeapon* weapon = dynamic_cast<cObjEntityWeapon*>(m_parent);
    if (!weapon || !weapon->m_hasBombs)
        return;
    // Must come before SetObjParent(nullptr), because the weapon is still reached through m_parent
    // here.
    ForgetLaunchedObject(m_parent, this);
    SetObjParent(nullptr);
    UNGUARD;
}

void cObjEntityGrenade::Precache()
{
    GUARD("cObjEntityGrenade::Precache");
    cObjTrowed::Precache();
    UNGUARD;
}

void cObjEntityGrenade::Spawn()
{
    GUARD("cObjEntityGrenade::Spawn");
    cObjTrowed::Spawn();
    // Virtual: a frag, smoke, flash or 40 mm grenade loads its own model and sound here, which is
    // why those classes need not call it themselves.
    Precache();
    m_properties |= 0x16;
    UNGUARD;
}

// The test is strict: with m_explodeTime 3, a life time of 3.0 does nothing and the first update
// beyond it goes off. Use sets m_bDead or the removal flag, so the following updates cause no
// second blast.
void cObjEntityGrenade::Update(float frameTime)
{
    GUARD("cObjEntityGrenade::Update");
    cObjTrowed::Update(frameTime);
    if (!m_bDead && m_explodeTime < m_lifeTime)
        Use(1, nullptr);
    UNGUARD;
}

void cObjEntityGrenade::Die(const cVector3& point, const cVector3& direction)
{
    GUARD("cObjEntityGrenade::Die");
    // Lets a grenade that is already going off, or is about to be removed, take further damage
    // without starting over.
    if ((m_flags & kEntityFlagRemove) || m_bDead)
        return;
    // Goes off before the base handles the death. Use does its work only while m_bDead is still
    // unset, so the order matters.
    Use(1, nullptr);
    cObjTrowed::Die(point, direction);
    UNGUARD;
}

// Expects the caller to have set m_bDead. The area damage names this grenade as inflictor and
// m_oldParent as attacker; range and amount are the grenade's own fields, not read from the weapon
// at this moment.
void cObjEntityGrenade::FragBlast()
{
    GUARD("cObjEntityGrenade::FragBlast");
    if (g_entityServer)
        g_entityServer->SendFX(m_pos, kBlastDirection, 1);
    PlayExplosiveSound(m_sound, m_pos, 100, 5);
    SphericalDamage(m_pos.x, m_pos.y, m_pos.z, m_fRange, m_fInflictedDamageAmount, this,
                    m_oldParent, 1);
    // HoldAndRemove waits for the end of this animation before the entity goes.
    SetAnim("blow");
    UNGUARD;
}

// Does nothing until the grenade has gone off, so the kinds can call it in every update.
void cObjEntityGrenade::HoldAndRemove()
{
    GUARD("cObjEntityGrenade::HoldAndRemove");
    if (!m_bDead)
        return;
    if (m_physModel && m_physModel->m_body)
    {
        // Takes the position from the body's state where there is one, otherwise from the body
        // itself, and writes it back so that the grenade stays in place while "blow" plays.
        const cPhysObj* body = m_physModel->m_body;
        m_physModel->SetPosition(body->m_state ? body->m_state->m_pos : body->m_pos);
    }
    if (BlastAnimationEnded(this))
        m_flags |= kEntityFlagRemove;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// grenade_frag.

cEntityReplicator* cObjEntityGrenadeFrag::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityGrenadeFrag::DumpKeys(FILE* file)
{
    GUARD("cObjEntityGrenadeFrag::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityGrenadeFrag::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityGrenadeFrag::ParseKey");
    return cObjEntityGrenade::ParseKey(key, value);
    UNGUARD;
}

void cObjEntityGrenadeFrag::Precache()
{
    GUARD("cObjEntityGrenadeFrag::Precache");
    cObjEntityGrenade::Precache();
    LoadModel("objects/weapons/fraggrenade/fraggrenbul.model");
    m_sound = ExplosiveSound("W\\lb_s.wav", 255, 7.0f, 1);
    UNGUARD;
}

void cObjEntityGrenadeFrag::Spawn()
{
    GUARD("cObjEntityGrenadeFrag::Spawn");
    cObjEntityGrenade::Spawn();
    UNGUARD;
}

void cObjEntityGrenadeFrag::Update(float frameTime)
{
    GUARD("cObjEntityGrenadeFrag::Update");
    // The base comes first because it may set off the grenade; HoldAndRemove then already holds
    // the body in that same update.
    cObjEntityGrenade::Update(frameTime);
    HoldAndRemove();
    UNGUARD;
}

void cObjEntityGrenadeFrag::Use(int, cObjEntity*)
{
    GUARD("cObjEntityGrenadeFrag::Use");
    if ((m_flags & kEntityFlagRemove) || m_bDead)
        return;
    // Set before the blast: should the area damage come back to this grenade, Die and Use return
    // at their checks instead of exploding again.
    m_bDead = 1;
    FragBlast();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// grenade_smoke.

cEntityReplicator* cObjEntityGrenadeSmoke::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityGrenadeSmoke::DumpKeys(FILE* file)
{
    GUARD("cObjEntityGrenadeSmoke::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityGrenadeSmoke::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityGrenadeSmoke::ParseKey");
    return cObjEntityGrenade::ParseKey(key, value);
    UNGUARD;
}

void cObjEntityGrenadeSmoke::Precache()
{
    GUARD("cObjEntityGrenadeSmoke::Precache");
    cObjEntityGrenade::Precache();
    LoadModel("objects/weapons/smokegrenade/smokegrenbul.model");
    m_sound = ExplosiveSound("W\\gr_i.wav", 255, 3.0f, 1);
    UNGUARD;
}

// Tests only the removal flag, as the smoke never sets m_bDead itself. There is no "blow" to wait
// for either, hence no HoldAndRemove and no Update of its own.
void cObjEntityGrenadeSmoke::Use(int, cObjEntity*)
{
    GUARD("cObjEntityGrenadeSmoke::Use");
    if (m_flags & kEntityFlagRemove)
        return;
    if (g_entityServer)
        g_entityServer->SendFX(m_pos, cVector3(0.0f, 0.0f, 0.0f), 2);
    PlayExplosiveSound(m_sound, m_pos, 100, 5);
    // The cloud lives in the clients' effects only.
    m_flags |= kEntityFlagRemove;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// grenade_flash.

cEntityReplicator* cObjEntityGrenadeFlash::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityGrenadeFlash::DumpKeys(FILE* file)
{
    GUARD("cObjEntityGrenadeFlash::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityGrenadeFlash::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityGrenadeFlash::ParseKey");
    return cObjEntityGrenade::ParseKey(key, value);
    UNGUARD;
}

void cObjEntityGrenadeFlash::Precache()
{
    GUARD("cObjEntityGrenadeFlash::Precache");
    cObjEntityGrenade::Precache();
    LoadModel("objects/weapons/flashgrenade/flashgrenbul.model");
    m_sound = ExplosiveSound("W\\lb_s.wav", 255, 7.0f, 1);
    UNGUARD;
}

void cObjEntityGrenadeFlash::Spawn()
{
    GUARD("cObjEntityGrenadeFlash::Spawn");
    cObjEntityGrenade::Spawn();
    UNGUARD;
}

void cObjEntityGrenadeFlash::Update(float frameTime)
{
    GUARD("cObjEntityGrenadeFlash::Update");
    cObjEntityGrenade::Update(frameTime);
    HoldAndRemove();
    UNGUARD;
}

void cObjEntityGrenadeFlash::Use(int, cObjEntity*)
{
    GUARD("cObjEntityGrenadeFlash::Use");
    if ((m_flags & kEntityFlagRemove) || m_bDead)
        return;
    // Set first, as for the frag. The flash deals no area damage here; m_fRange serves as the
    // reach of the blinding.
    m_bDead = 1;
    if (g_entityServer)
        g_entityServer->SendFX(m_pos, kBlastDirection, 3);
    PlayExplosiveSound(m_sound, m_pos, 100, 5);
    // The blinding happens on each client that sees the flash.
    SphericalBlind(m_pos.x, m_pos.y, m_pos.z, m_fRange, this);
    // Keeps the entity until the animation ends; HoldAndRemove in Update then flags it.
    SetAnim("blow");
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// grenade_g40.

cObjEntityGrenadeG40::cObjEntityGrenadeG40()
{
    // Runs after the base constructor, which made the grenade pickable, and takes that back:
    // cObjEntityItem::OnHit accepts no picker for it.
    m_pickable = 0;
}

cEntityReplicator* cObjEntityGrenadeG40::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityGrenadeG40::DumpKeys(FILE* file)
{
    GUARD("cObjEntityGrenadeG40::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityGrenadeG40::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityGrenadeG40::ParseKey");
    return cObjEntityGrenade::ParseKey(key, value);
    UNGUARD;
}

void cObjEntityGrenadeG40::Precache()
{
    GUARD("cObjEntityGrenadeG40::Precache");
    cObjEntityGrenade::Precache();
    LoadModel("objects/weapons/GrenadeLauncher/g40.model");
    m_sound = ExplosiveSound("W\\gl_e.wav", 255, 7.0f, 1);
    UNGUARD;
}

void cObjEntityGrenadeG40::Spawn()
{
    GUARD("cObjEntityGrenadeG40::Spawn");
    cObjEntityGrenade::Spawn();
    // The base Update checks the fuse before this class pushes it forward, so the first update
    // needs a value far out of reach.
    m_explodeTime = 100000.0f;
    UNGUARD;
}

void cObjEntityGrenadeG40::Update(float frameTime)
{
    GUARD("cObjEntityGrenadeG40::Update");
    // Checks the fuse set by the previous update or by Collision. With a life time of 3 and no
    // impact yet, the line below then moves the fuse to 100003, always ahead of the clock.
    cObjEntityGrenade::Update(frameTime);
    // No fuse in flight: it starts at the first impact.
    if (!m_hitOnce)
        m_explodeTime = static_cast<float>(m_lifeTime) + 100000.0f;
    HoldAndRemove();
    UNGUARD;
}

void cObjEntityGrenadeG40::Collision()
{
    GUARD("cObjEntityGrenadeG40::Collision");
    // Only the first impact counts: later bounces neither arm the grenade nor restart its fuse.
    if (!m_hitOnce)
    {
        m_hitOnce = 1;
        // Estimates the flight from throw speed and life time, less a tenth. At speed 20, an
        // impact after 0.3 s gives 5.4 and arms it; after 0.25 s it gives 4.5, short of 5, and it
        // stays unarmed.
        if (m_throwSpeed * static_cast<float>(m_lifeTime) * 0.9f > kArmingDistance)
            m_armed = 1;
        // An impact at life time 0.3 sets the fuse to 2.3, and the base Update then calls Use once
        // that is passed.
        m_explodeTime = static_cast<float>(m_lifeTime) + kFuseAfterImpact;
    }
    cObjEntityGrenade::Collision();
    UNGUARD;
}

// An unarmed grenade just disappears, without effect, sound or damage. That also holds when it
// dies in flight, because m_armed is set at the first impact at the earliest.
void cObjEntityGrenadeG40::Use(int, cObjEntity*)
{
    GUARD("cObjEntityGrenadeG40::Use");
    if ((m_flags & kEntityFlagRemove) || m_bDead)
        return;
    m_bDead = 1;
    if (m_armed)
        FragBlast();
    else
        m_flags |= kEntityFlagRemove;
    UNGUARD;
}
