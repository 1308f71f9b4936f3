/*
 * Implements a family of placed explosives that share one life cycle: wait for a trigger, blast
 * once, play out an animation and be removed. The laser bomb holds most of the machinery, and the
 * time and radio bombs build on it, with the plane bomb built on the time bomb; each replaces the
 * part of Update or Use that decides when and how it goes off. Triggers end in Use, which raises
 * m_bDead before the damage is dealt so that a bomb blasts only once. From then on
 * UpdateAfterBlast takes over each frame until the entity can be flagged for removal. The laser
 * bomb also owns a beam entity, and the two keep links to each other that must be cleared
 * together.
 */
#include "objects/weapon/ObjBombs.h"

#include "entity/SaveLoad.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "objects/EntityServer.h"
#include "objects/weapon/ExplosivesCommon.h"
#include "objects/weapon/Shooting.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"

#include <cstddef>

namespace
{
// Fills in what the bombs' replicators have in common; the class name, object size, script name
// and description are what differ. The size must be that of the named class itself, not of its
// base.
cEntityReplicator MakeBombReplicator(const char* className, int32_t size, const char* scriptName,
                                     const char* description)
{
    return {className, size, scriptName, -1, nullptr, nullptr, 1, 0xFF0000, description, ""};
}

const cVector3 kBlastDirection(-90.0f, 0.0f, 0.0f);

// The stop flag of a body: raised while an awake body has come to rest and waits to be put to
// sleep; a sleeping body has it lowered.
int BodyStopRaised(cPhysicsObject* object)
{
    // The tests run left to right, so TestStop is called only on an object whose body exists and
    // is active; a missing object or body counts as not raised.
    return object && object->m_body && object->m_body->m_active && object->TestStop();
}
} // namespace

cEntityReplicator cObjEntityBombe::s_replicator =
    MakeBombReplicator("cObjEntityBombe", static_cast<int32_t>(sizeof(cObjEntityBombe)),
                       "bomb_entity", "base bomb entity");
cEntityReplicator cObjEntityBombeLaser::s_replicator =
    MakeBombReplicator("cObjEntityBombeLaser", static_cast<int32_t>(sizeof(cObjEntityBombeLaser)),
                       "laserbomb_entity", "laser bomb entity");
cEntityReplicator cObjEntityBombeTime::s_replicator =
    MakeBombReplicator("cObjEntityBombeTime", static_cast<int32_t>(sizeof(cObjEntityBombeTime)),
                       "timebomb_entity", "time bomb entity");
cEntityReplicator cObjEntityBombeRadio::s_replicator =
    MakeBombReplicator("cObjEntityBombeRadio", static_cast<int32_t>(sizeof(cObjEntityBombeRadio)),
                       "radiobomb_entity", "radio bomb entity");
cEntityReplicator cObjEntityBombePlane::s_replicator =
    MakeBombReplicator("cObjEntityBombePlane", static_cast<int32_t>(sizeof(cObjEntityBombePlane)),
                       "planebomb_entity", "plane bomb entity");

// Each key set points to that of the class it derives from, so these links have to follow the
// inheritance: plane to time, time and radio to laser, laser to this one.
cEntityClassKeys cObjEntityBombe::s_classKeys(&cObjEntityBombe::s_replicator,
                                              &cObjEntityStickyItem::s_classKeys, 1.0f, 1.0f, 1.0f,
                                              -1.0f, -1.0f, -1.0f);
cEntityClassKeys cObjEntityBombeLaser::s_classKeys(&cObjEntityBombeLaser::s_replicator,
                                                   &cObjEntityBombe::s_classKeys, 1.0f, 1.0f, 1.0f,
                                                   -1.0f, -1.0f, -1.0f);
cEntityClassKeys cObjEntityBombeTime::s_classKeys(&cObjEntityBombeTime::s_replicator,
                                                  &cObjEntityBombeLaser::s_classKeys, 1.0f, 1.0f,
                                                  1.0f, -1.0f, -1.0f, -1.0f);
cEntityClassKeys cObjEntityBombeRadio::s_classKeys(&cObjEntityBombeRadio::s_replicator,
                                                   &cObjEntityBombeLaser::s_classKeys, 1.0f, 1.0f,
                                                   1.0f, -1.0f, -1.0f, -1.0f);
cEntityClassKeys cObjEntityBombePlane::s_classKeys(&cObjEntityBombePlane::s_replicator,
                                                   &cObjEntityBombeTime::s_classKeys, 1.0f, 1.0f,
                                                   1.0f, -1.0f, -1.0f, -1.0f);

// Each table lists only what its own class adds, because Load and Save run the base class first.
// Reordering, adding or removing a row changes the layout of the saved data.
SAVE_TABLE_BEGIN
const tSaveVar cObjEntityBombe::s_saveTable[] = {
    SAVE_VAR(SAVE_INT8, cObjEntityBombe, m_bulletT, 1, 1),
    SAVE_VAR(SAVE_RAW, cObjEntityBombe, m_sound, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityBombe, m_timer, 1, 4),
};
const tSaveVar cObjEntityBombeLaser::s_saveTable[] = {
    SAVE_VAR(SAVE_VECTOR, cObjEntityBombeLaser, m_p1, 1, 12),
    SAVE_VAR(SAVE_ENTITY_REF, cObjEntityBombeLaser, m_beam, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityBombeLaser, m_on, 1, 4),
    // The base's blast sound once more, as the saved games hold it.
    SAVE_VAR(SAVE_RAW, cObjEntityBombeLaser, m_sound, 1, 4),
};
// m_pil and m_jet are lowered once their sound has played, so saving them keeps a loaded marker
// from repeating a call it has already made.
const tSaveVar cObjEntityBombePlane::s_saveTable[] = {
    SAVE_VAR(SAVE_BOOL, cObjEntityBombePlane, m_valid, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityBombePlane, m_jet, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityBombePlane, m_pil, 1, 4),
};
SAVE_TABLE_END
const int cObjEntityBombe::s_saveTableCount = 3;
// The repeated m_sound row counts too, which makes four.
const int cObjEntityBombeLaser::s_saveTableCount = 4;
const int cObjEntityBombePlane::s_saveTableCount = 3;

cObjEntity* CreatecObjEntityBombe()
{
    GUARD("CreatecObjEntityBombe");
    return SNEW cObjEntityBombe;
    UNGUARD;
}

cObjEntity* CreatecObjEntityBombeLaser()
{
    GUARD("CreatecObjEntityBombeLaser");
    return SNEW cObjEntityBombeLaser;
    UNGUARD;
}

cObjEntity* CreatecObjEntityBombeTime()
{
    GUARD("CreatecObjEntityBombeTime");
    return SNEW cObjEntityBombeTime;
    UNGUARD;
}

cObjEntity* CreatecObjEntityBombeRadio()
{
    GUARD("CreatecObjEntityBombeRadio");
    return SNEW cObjEntityBombeRadio;
    UNGUARD;
}

cObjEntity* CreatecObjEntityBombePlane()
{
    GUARD("CreatecObjEntityBombePlane");
    return SNEW cObjEntityBombePlane;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// bomb_entity.

cObjEntityBombe::cObjEntityBombe()
{
    // A bomb is never cleared away as an abandoned item.
    m_mpRemove = 0;
}

cEntityReplicator* cObjEntityBombe::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityBombe::DumpKeys(FILE* file)
{
    GUARD("cObjEntityBombe::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityBombe::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityBombe::ParseKey");
    return cObjEntityStickyItem::ParseKey(key, value);
    UNGUARD;
}

int cObjEntityBombe::Load(FILE* file)
{
    GUARD("cObjEntityBombe::Load");
    // The base part is read first, mirroring Save; a failure there returns 0 before this class's
    // fields are touched.
    if (!cObjEntityStickyItem::Load(file))
        return 0;
    return LoadFields(file, "cObjEntityBombe", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjEntityBombe::Save(FILE* file)
{
    GUARD("cObjEntityBombe::Save");
    if (!cObjEntityStickyItem::Save(file))
        return 0;
    return SaveFields(file, "cObjEntityBombe", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjEntityBombe::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjEntityBombe::EnumEntities");
    cObjEntityStickyItem::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjEntityBombe::SetType(int type)
{
    // Only the low 8 bits are kept, so 256 would be stored as 0; the save table also holds one
    // byte.
    m_bulletT = static_cast<uint8_t>(type);
}

cObjEntity* cObjEntityBombe::Energize()
{
    // The plain bomb has nothing to arm, so callers of Energize must accept null.
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// laserbomb_entity.

cObjEntityBombeLaser::cObjEntityBombeLaser()
{
    m_health = kHealth;
    m_baseHealth = kHealth;
    m_properties |= 0x400;
    // For this bomb m_timer is the age at which it arms, not the age at which it explodes. The
    // constructors of the derived bombs run later and replace the value.
    m_timer = kArmingDelay;
}

cObjEntityBombeLaser::~cObjEntityBombeLaser()
{
    GUARD("cObjEntityBombeLaser::~cObjEntityBombeLaser");
    // This needs m_parent, so it comes before the parent is reset on the next line.
    ForgetLaunchedObject(m_parent, this);
    cObjEntityItem::SetObjParent(nullptr);
    // Clears the links on both sides, so the beam's own destructor, which runs later, does not
    // call RemoveBeam on a bomb that is gone.
    DropBeam();
    UNGUARD;
}

cEntityReplicator* cObjEntityBombeLaser::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityBombeLaser::DumpKeys(FILE* file)
{
    GUARD("cObjEntityBombeLaser::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityBombeLaser::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityBombeLaser::ParseKey");
    return cObjEntityBombe::ParseKey(key, value);
    UNGUARD;
}

int cObjEntityBombeLaser::Load(FILE* file)
{
    GUARD("cObjEntityBombeLaser::Load");
    if (!cObjEntityBombe::Load(file))
        return 0;
    return LoadFields(file, "cObjEntityBombeLaser", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjEntityBombeLaser::Save(FILE* file)
{
    GUARD("cObjEntityBombeLaser::Save");
    if (!cObjEntityBombe::Save(file))
        return 0;
    return SaveFields(file, "cObjEntityBombeLaser", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjEntityBombeLaser::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjEntityBombeLaser::EnumEntities");
    cObjEntityBombe::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjEntityBombeLaser::Precache()
{
    GUARD("cObjEntityBombeLaser::Precache");
    LoadModel("objects/weapons/laserbomb/laserbombbul.model");
    m_sound = ExplosiveSound("W\\lb_s.wav", 255, 8.0f, 1);
    UNGUARD;
}

void cObjEntityBombeLaser::Spawn()
{
    GUARD("cObjEntityBombeLaser::Spawn");
    cObjEntityBombe::Spawn();
    m_properties |= 0x16;
    // Looks the animation up ahead of time and keeps the result in m_blowAnim for Use, which hands
    // the same cache to StartCachedAnim.
    ResolveCachedAnim(this, "blow", m_blowAnim);
    UNGUARD;
}

void cObjEntityBombeLaser::LaserPhysics()
{
    GUARD("cObjEntityBombeLaser::LaserPhysics");
    if (!m_model || !m_physModel)
        return;
    // Other bodies are noticed (the callback) but never move the bomb (solve stays world only).
    m_physModel->m_callbackData = static_cast<cObjEntity*>(this);
    // A static function, since the physics side knows the bomb only as the untyped data pointer
    // set above. That pointer is converted to cObjEntity* before it is stored, because OnCollision
    // casts it back to exactly that type.
    m_physModel->m_colisionCallback = &cObjEntityBombeLaser::OnCollision;
    m_physModel->m_callbackFlags = 1;
    m_physModel->m_testColisions = 7;
    // In two's complement -8 has every bit set except the lowest three, which makes it the exact
    // complement of the 7 above.
    m_physModel->m_ignoreColisions = -8;
    UNGUARD;
}

void cObjEntityBombeLaser::InisPhysics()
{
    GUARD("cObjEntityBombeLaser::InisPhysics");
    // The base call has to come first: LaserPhysics returns without doing anything while
    // m_physModel is null, and the callback would then not be installed.
    cObjEntityStickyItem::InisPhysics();
    LaserPhysics();
    UNGUARD;
}

void cObjEntityBombeLaser::OnCollision(void* self, void* other)
{
    GUARD("cObjEntityBombeLaser::OnCollision");
    if (!self || !other)
        return;
    cObjEntity* entity = static_cast<cObjEntity*>(self);
    // The kind is checked before the downcast, as the untyped pointer itself proves nothing about
    // the class.
    if (entity->IsEntityKindOf("laserbomb_entity"))
        static_cast<cObjEntityBombeLaser*>(entity)->OnCollide();
    UNGUARD;
}

void cObjEntityBombeLaser::OnCollide()
{
    // Contacts before arming are dropped, so touching something while being placed does not set
    // the bomb off. Once armed, the contact is only noted here and Update does the blast, which
    // keeps damage and entity changes out of the physics callback.
    if (m_on)
        m_blowRequest = 1;
}

// Returns 1 once the bomb has gone off, which tells the caller to skip its triggers. The entity
// stays in the world until its blast animation has ended and only then gets the removal flag.
int cObjEntityBombeLaser::UpdateAfterBlast()
{
    GUARD("cObjEntityBombeLaser::UpdateAfterBlast");
    if (!m_bDead)
        return 0;
    if (BlastAnimationEnded(this))
        m_flags |= kEntityFlagRemove;
    return 1;
    UNGUARD;
}

void cObjEntityBombeLaser::Update(float frameTime)
{
    GUARD("cObjEntityBombeLaser::Update");
    cObjEntityBombe::Update(frameTime);
    if (UpdateAfterBlast())
        return;
    // The comparison is strict, so arming happens on the first update where the age exceeds
    // m_timer. If no beam could be made, m_on is still 0 and the attempt is repeated on the next
    // update.
    if (!m_on && m_timer < m_lifeTime)
        Energize();
    // The request is not lowered afterwards; m_bDead, raised by Use, is what stops it from firing
    // again.
    if (m_blowRequest)
        Use(1, nullptr);
    // A bomb asleep on its surface does not pass this test. An armed one whose body was woken, for
    // example by being knocked loose, goes off when it comes to rest. If the request above has
    // already fired, Use returns at once.
    if (m_on && BodyStopRaised(m_physModel))
        Use(1, nullptr);
    UNGUARD;
}

cObjEntity* cObjEntityBombeLaser::Energize()
{
    GUARD("cObjEntityBombeLaser::Energize");
    // Arming twice is harmless: a bomb that already has a beam hands back the same one.
    if (m_beam)
        return m_beam;
    // Raised ahead of the outcome; both failure paths below lower it again so that Update can
    // retry.
    m_on = 1;
    cObjEntityBeam* beam = static_cast<cObjEntityBeam*>(CreateInWorld("beam_entity", this));
    if (!beam)
    {
        m_on = 0;
        return nullptr;
    }
    m_beam = beam;
    // Angle and position go in before Spawn, because the beam measures its length from them there
    // and does not measure again in Update.
    beam->m_angle = m_angle;
    beam->SetPos(m_p1);
    beam->Spawn();
    // Must precede AddToWorld: if that call deletes the beam, its destructor finds this bomb
    // through the parent link and clears m_beam. Without the link m_beam would be left pointing at
    // freed memory.
    beam->SetObjParent(this);
    // A full entity table deletes the beam, whose goodbye clears m_beam; the next update tries
    // again.
    if (!AddToWorld(beam, this))
        m_on = 0;
    // Null when the beam could not be added to the world.
    return m_beam;
    UNGUARD;
}

void cObjEntityBombeLaser::RemoveBeam()
{
    GUARD("cObjEntityBombeLaser::RemoveBeam");
    // The beam's link is cut before the bomb's, since m_beam is needed to reach it. The beam
    // itself is not flagged for removal here; this also runs from the beam's own destructor, when
    // it is already going away.
    if (m_beam)
        static_cast<cObjEntityBeam*>(m_beam)->SetObjParent(nullptr);
    m_beam = nullptr;
    UNGUARD;
}

void cObjEntityBombeLaser::DropBeam()
{
    GUARD("cObjEntityBombeLaser::DropBeam");
    if (!m_beam)
        return;
    // The flag has to be set first, as RemoveBeam clears m_beam.
    m_beam->m_flags |= kEntityFlagRemove;
    RemoveBeam();
    UNGUARD;
}

void cObjEntityBombeLaser::Blast(uint8_t effect, int lineOfSight)
{
    GUARD("cObjEntityBombeLaser::Blast");
    // Only the effect depends on an entity server; the sound and the damage follow in either case.
    // The direction sent is the same for each blast, whatever way the bomb is facing.
    if (g_entityServer)
        g_entityServer->SendFX(m_pos, kBlastDirection, effect);
    PlayExplosiveSound(m_sound, m_pos, 100, 5);
    SphericalDamage(m_pos.x, m_pos.y, m_pos.z, m_fRange, m_fInflictedDamageAmount, this,
                    m_oldParent, lineOfSight);
    UNGUARD;
}

// Both arguments are ignored, so the beam's Use(0, nullptr) and Update's Use(1, nullptr) have the
// same result.
void cObjEntityBombeLaser::Use(int, cObjEntity*)
{
    GUARD("cObjEntityBombeLaser::Use");
    if ((m_flags & kEntityFlagRemove) || m_bDead)
        return;
    StartCachedAnim(this, "blow", m_blowAnim);
    // Raised before Blast: if the damage sets off a neighbouring bomb whose own blast reaches back
    // here, Die calls Use again and the guard above ends the chain.
    m_bDead = 1;
    // Unlike DropBeam, this keeps the links. The beam may be the caller, in the middle of its
    // Update, and its destructor clears m_beam later through RemoveBeam.
    if (m_beam)
        m_beam->m_flags |= kEntityFlagRemove;
    Blast(1, 1);
    UNGUARD;
}

void cObjEntityBombeLaser::Die(const cVector3& point, const cVector3& direction)
{
    GUARD("cObjEntityBombeLaser::Die");
    // A bomb destroyed by damage still explodes. If it has already gone off, this call returns at
    // once and only the clean-up below remains.
    Use(1, nullptr);
    DropBeam();
    cObjEntityModel::Die(point, direction);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// timebomb_entity.

cObjEntityBombeTime::cObjEntityBombeTime()
{
    m_health = kHealth;
    m_baseHealth = kHealth;
    m_properties |= 0x400;
    // With 0 the bomb goes off on the first update where its age is above zero, so ModifyTimer has
    // to be called before then.
    m_timer = 0.0f;
}

cEntityReplicator* cObjEntityBombeTime::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityBombeTime::DumpKeys(FILE* file)
{
    GUARD("cObjEntityBombeTime::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityBombeTime::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityBombeTime::ParseKey");
    return cObjEntityBombeLaser::ParseKey(key, value);
    UNGUARD;
}

void cObjEntityBombeTime::Precache()
{
    GUARD("cObjEntityBombeTime::Precache");
    LoadModel("objects/weapons/timebomb/timebombbul.model");
    m_sound = ExplosiveSound("W\\lb_s.wav", 255, 8.0f, 1);
    UNGUARD;
}

void cObjEntityBombeTime::Update(float frameTime)
{
    GUARD("cObjEntityBombeTime::Update");
    // Calls the plain bomb's Update and skips the laser bomb's, so arming, contact and coming to
    // rest play no part here.
    cObjEntityBombe::Update(frameTime);
    if (UpdateAfterBlast())
        return;
    // With m_timer at 30 the bomb goes off on the first update with an age above 30; at exactly 30
    // it waits for one more.
    if (m_timer < m_lifeTime)
        Use(1, nullptr);
    UNGUARD;
}

cObjEntity* cObjEntityBombeTime::Energize()
{
    return nullptr;
}

// The inherited physics setup still reports contacts, but a time bomb ignores them.
void cObjEntityBombeTime::OnCollide() {}

void cObjEntityBombeTime::ModifyTimer(float time)
{
    // The value is compared with the bomb's total age, not counted from this call: setting 30 at
    // age 20 leaves 10.
    m_timer = time;
}

float cObjEntityBombeTime::GetTimeLeft()
{
    // Falls below zero once the age has passed m_timer, so a caller that shows the value has to
    // allow for negative numbers.
    return m_timer - static_cast<float>(m_lifeTime);
}

// ---------------------------------------------------------------------------------------------
// radiobomb_entity.

cObjEntityBombeRadio::cObjEntityBombeRadio()
{
    m_health = kHealth;
    m_baseHealth = kHealth;
    m_properties |= 0x400;
    m_timer = 0.0f;
}

cObjEntityBombeRadio::~cObjEntityBombeRadio()
{
    GUARD("cObjEntityBombeRadio::~cObjEntityBombeRadio");
    // As in the laser bomb, the parent is told before the link is reset. The laser bomb's
    // destructor runs after this one and drops any beam.
    ForgetLaunchedObject(m_parent, this);
    cObjEntityItem::SetObjParent(nullptr);
    UNGUARD;
}

cEntityReplicator* cObjEntityBombeRadio::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityBombeRadio::DumpKeys(FILE* file)
{
    GUARD("cObjEntityBombeRadio::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityBombeRadio::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityBombeRadio::ParseKey");
    return cObjEntityBombeLaser::ParseKey(key, value);
    UNGUARD;
}

void cObjEntityBombeRadio::Precache()
{
    GUARD("cObjEntityBombeRadio::Precache");
    LoadModel("objects/weapons/radiobomb/radiobombbul.model");
    m_sound = ExplosiveSound("W\\lb_s.wav", 255, 8.0f, 1);
    UNGUARD;
}

void cObjEntityBombeRadio::Update(float frameTime)
{
    GUARD("cObjEntityBombeRadio::Update");
    // Neither the timer nor contacts are tested here, so this bomb goes off only when something
    // else calls Use or when it dies. The result of UpdateAfterBlast is ignored because nothing
    // follows it.
    cObjEntityBombe::Update(frameTime);
    UpdateAfterBlast();
    UNGUARD;
}

cObjEntity* cObjEntityBombeRadio::Energize()
{
    return nullptr;
}

void cObjEntityBombeRadio::OnCollide() {}

// ---------------------------------------------------------------------------------------------
// planebomb_entity.

cObjEntityBombePlane::cObjEntityBombePlane()
{
    m_health = kHealth;
    m_baseHealth = kHealth;
    m_properties |= 0x400;
    // Here m_timer is the age at which the strike lands; the time bomb's Update compares it and
    // calls Use.
    m_timer = kStrikeTime;
    m_placeRange = 9999999.0f;
}

cEntityReplicator* cObjEntityBombePlane::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityBombePlane::DumpKeys(FILE* file)
{
    GUARD("cObjEntityBombePlane::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityBombePlane::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityBombePlane::ParseKey");
    return cObjEntityBombeTime::ParseKey(key, value);
    UNGUARD;
}

int cObjEntityBombePlane::Load(FILE* file)
{
    GUARD("cObjEntityBombePlane::Load");
    if (!cObjEntityBombeTime::Load(file))
        return 0;
    return LoadFields(file, "cObjEntityBombePlane", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjEntityBombePlane::Save(FILE* file)
{
    GUARD("cObjEntityBombePlane::Save");
    if (!cObjEntityBombeTime::Save(file))
        return 0;
    return SaveFields(file, "cObjEntityBombePlane", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjEntityBombePlane::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjEntityBombePlane::EnumEntities");
    cObjEntityBombeTime::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjEntityBombePlane::Precache()
{
    GUARD("cObjEntityBombePlane::Precache");
    LoadModel("objects/weapons/laserdesignator/bul.model");
    m_sound = ExplosiveSound("W\\p_e.wav", 255, 8.0f, 1);
    m_ackSound = ExplosiveSound("W\\p_ak.wav", 255, -1.0f, 1);
    m_jetSound = ExplosiveSound("W\\p_j.wav", 255, -1.0f, 1);
    m_rejectSound = ExplosiveSound("W\\l_rj.wav", 255, -1.0f, 1);
    UNGUARD;
}

// The marker has no body.
void cObjEntityBombePlane::InisPhysics() {}

// The marker of an air strike cannot be hurt.
void cObjEntityBombePlane::Hurt(float, cObjEntity*, cObjEntity*, const cVector3&, const cVector3&,
                                int)
{
}

void cObjEntityBombePlane::SetValid(int valid)
{
    // Read twice, once to choose the radio answer and again in Use, so it should be settled before
    // kAnswerTime for the answer to match the outcome.
    m_valid = valid;
}

void cObjEntityBombePlane::Update(float frameTime)
{
    GUARD("cObjEntityBombePlane::Update");
    // The inherited update may itself call Use when the time is up, which is why m_bDead is tested
    // straight afterwards: no radio call follows the strike.
    cObjEntityBombeTime::Update(frameTime);
    if (m_bDead)
        return;
    // The radio calls are not heard by the AI.
    if (m_pil && m_lifeTime > kAnswerTime)
    {
        if (m_valid)
            PlayExplosiveSound(m_ackSound, m_pos, 100, 0);
        else
        {
            PlayExplosiveSound(m_rejectSound, m_pos, 100, 0);
            // Puts the deadline in the past so that the next update ends the marker. Rejected at
            // age 3.1, m_timer becomes 2.1, the time bomb's test passes, and Use finishes without
            // a blast because m_valid is 0.
            m_timer = static_cast<float>(m_lifeTime) - 1.0f;
        }
        m_pil = 0;
    }
    if (m_jet && m_lifeTime > kJetTime)
    {
        PlayExplosiveSound(m_jetSound, m_pos, 100, 0);
        m_jet = 0;
    }
    UNGUARD;
}

void cObjEntityBombePlane::Use(int, cObjEntity*)
{
    GUARD("cObjEntityBombePlane::Use");
    if ((m_flags & kEntityFlagRemove) || m_bDead)
        return;
    // Raised before the m_valid test, so a rejected marker also counts as finished and is handed
    // to UpdateAfterBlast, though it does no damage and starts no animation here.
    m_bDead = 1;
    if (!m_valid)
        return;
    SetAnim("blow");
    // The air strike hurts everything in reach, walls or not.
    Blast(12, 0);
    UNGUARD;
}
