/*
 * Launches a thrown item and turns its hard contacts into bounce sounds. Spawn loads the sound
 * handles, InisPhysics hooks the collision callback to the body, and Init, which sets a velocity
 * only if that body exists, sends it off. After that each reported contact comes through
 * OnTrowedCollision to Collision, which picks the sound and volume. Update and Collision share
 * m_bounceTimer: one counts it up, the other resets it.
 */
#include "objects/weapon/ObjTrowed.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "objects/weapon/ExplosivesCommon.h"
#include "physics/ColisionTests.h"
#include "physics/PhysList.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspTree.h"

#include <cmath>

cEntityReplicator cObjTrowed::s_replicator = {
    "cObjTrowed",
    static_cast<int32_t>(sizeof(cObjTrowed)),
    "obj_trowed",
    -1,
    nullptr,
    nullptr,
    1,
    0xFFFFFF,
    "base grenade implementation",
    "",
};

cEntityClassKeys cObjTrowed::s_classKeys(&cObjTrowed::s_replicator, &cObjEntityItem::s_classKeys,
                                         1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f);

cObjEntity* CreatecObjTrowed()
{
    GUARD("CreatecObjTrowed");
    return SNEW cObjTrowed;
    UNGUARD;
}

int BounceVolume(float normalSpeed)
{
    // The cast drops the fraction toward zero: speed 0.75 gives 60 - 5 = 55, while 2.0 gives about
    // 180 and is cut to 100. There is no lower clamp; Collision calls this only above
    // kBounceThreshold, where the result is about 40 or more.
    const int volume = 60 - static_cast<int>((normalSpeed - 0.8f) * -100.0f);
    return volume > 100 ? 100 : volume;
}

int BounceSoundSlot(int surfaceType)
{
    if (surfaceType == 1)
        return 2;
    if (surfaceType == 4 || surfaceType == 9)
        return 0;
    // Type 0 lands here too, which is what Collision passes when its ray finds no level surface.
    return 1;
}

cObjTrowed::cObjTrowed() = default;

cEntityReplicator* cObjTrowed::GetReplicator()
{
    return &s_replicator;
}

void cObjTrowed::DumpKeys(FILE* file)
{
    GUARD("cObjTrowed::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjTrowed::ParseKey(const char* key, const char* value)
{
    GUARD("cObjTrowed::ParseKey");
    return cObjEntityItem::ParseKey(key, value);
    UNGUARD;
}

void cObjTrowed::Draw()
{
    GUARD("cObjTrowed::Draw");
    cObjEntityModel::Draw();
    UNGUARD;
}

void cObjTrowed::Die(const cVector3& point, const cVector3& direction)
{
    GUARD("cObjTrowed::Die");
    cObjEntityModel::Die(point, direction);
    UNGUARD;
}

void cObjTrowed::Update(float frameTime)
{
    GUARD("cObjTrowed::Update");
    cObjEntityItem::Update(frameTime);
    // Counts on between contacts, so Collision can read it as the time since the last bounce
    // sound. It starts at 0, which also keeps the first kBounceSpacing seconds silent.
    m_bounceTimer += frameTime;
    UNGUARD;
}

void cObjTrowed::Precache()
{
    GUARD("cObjTrowed::Precache");
    // The order must match the slots of BounceSoundSlot, whose result indexes m_bounceSounds.
    static const char* const kFiles[3] = {"Hits\\gr_m.wav", "Hits\\gr_d.wav", "Hits\\gr_w.wav"};
    for (int i = 0; i < 3; ++i)
        m_bounceSounds[i] = ExplosiveSound(kFiles[i], 128, 2.4f, 1);
    UNGUARD;
}

void cObjTrowed::Spawn()
{
    GUARD("cObjTrowed::Spawn");
    // The call is virtual, so a derived class that overrides Precache has its own version run
    // here.
    Precache();
    m_pickable = 0;
    UNGUARD;
}

void cObjTrowed::InisPhysics()
{
    GUARD("cObjTrowed::InisPhysics");
    cObjEntityItem::InisPhysics();
    if (!m_physModel)
        return;
    // The callback receives this pointer as its self, so data and function are both in place
    // before the collision calls below.
    m_physModel->m_callbackData = this;
    m_physModel->m_colisionCallback = &cObjTrowed::OnTrowedCollision;
    m_physModel->m_callbackFlags = 2;
    m_physModel->TestAllColisions();
    m_physModel->SolveAllColisions();
    // The throw never meets its thrower.
    cObjEntity* holder = m_parent;
    // The parent must be set before this runs; without a parent that has a body, no pair is
    // excluded.
    if (holder && holder->m_physModel && m_physModel->m_noColisionList)
        m_physModel->m_noColisionList->AddObject2List(holder->m_physModel);
    UNGUARD;
}

void cObjTrowed::LinkWithPhysics(cPhysManager* manager)
{
    GUARD("cObjTrowed::LinkWithPhysics");
    cObjEntityItem::LinkWithPhysics(manager);
    // Written after the base call, so this class's value is the one that stays.
    if (m_physModel)
        m_physModel->m_colFlags = kCollisionClass;
    UNGUARD;
}

void cObjTrowed::OnTrowedCollision(void* self, void* other)
{
    GUARD("cObjTrowed::OnTrowedCollision");
    cObjEntityItem::OnCollision(self, other);
    if (self)
        static_cast<cObjTrowed*>(self)->Collision();
    UNGUARD;
}

void cObjTrowed::Init(const cVector3& origin, const cVector3& angles, float carrierSpeed,
                      float throwSpeed)
{
    GUARD("cObjTrowed::Init");
    m_angle = angles;
    const cVector3 d = FacingOf(angles);
    cVector3 start = VectorAdd(origin, d);
    m_throwSpeed = carrierSpeed + throwSpeed;
    // With the point ahead in solid, or the way to it blocked, the item starts behind the origin
    // at a third of the speed. With carrier speed 5 and throw speed 15 it starts 1.1 facing
    // lengths back at about 6.67 instead of 20.
    if (g_world && (g_world->PointInSolid(start, kSolidMask) ||
                    g_world->Point2Point(origin, start, kLineMask) == 0))
    {
        start = VectorSubtract(origin, VectorScale(d, 1.0f + 0.02f * carrierSpeed));
        m_throwSpeed *= 0.33333334f;
    }
    SetPos(start);
    if (m_physModel && m_physModel->m_body)
        m_physModel->m_body->SetLinearSpeed(VectorScale(d, m_throwSpeed));
    UNGUARD;
}

void cObjTrowed::SetExplodeTime(float time)
{
    m_explodeTime = time;
}

float cObjTrowed::GetExplodeTime()
{
    return m_explodeTime;
}

void cObjTrowed::Collision()
{
    GUARD("cObjTrowed::Collision");
    if (m_bDead || !m_physModel || !m_physModel->m_body)
        return;
    const cPhysObj* body = m_physModel->m_body;
    // The contact being reported: the physics step's own record while the step runs, else the
    // newest of the body's contact records.
    cVector3 p, n;
    const cPhysManager* manager = m_physModel->m_physManager;
    // The step's last record is used only when its first slot is this body; otherwise the body's
    // own contacts are asked.
    if (manager && manager->m_nColData > 0 &&
        manager->m_colData[manager->m_nColData - 1].m_slotA == body->m_index)
    {
        const tColisionInfo& c = manager->m_colData[manager->m_nColData - 1].m_contact;
        p = c.m_point;
        n = c.m_normal;
    }
    else if (body->m_nContacts > 0)
    {
        const tPhysContact& c = body->m_contacts[body->m_nContacts - 1];
        p = c.m_point;
        n = c.m_normal;
    }
    else
        return;
    const float w = fabsf(DotProduct(n, body->m_linVel));
    // The negated comparison also rejects a speed that is not a number.
    if (!(w > kBounceThreshold) || m_bounceTimer < kBounceSpacing)
        return;
    // The ray starts 0.1 off the surface and runs 0.2 back along the normal, so it crosses the
    // contact point.
    const cVector3 from = VectorAdd(p, VectorScale(n, 0.1f));
    int type = 0;
    tRayHit hit{};
    if (g_world && g_world->RayHit(from, VectorScale(n, -1.0f), 0.2f, &hit, kLineMask) == 1 &&
        (hit.m_kind == BSP_HIT_WORLD || hit.m_kind == BSP_HIT_BRUSH))
        type = SurfaceTypeOfSurface(hit.m_surface);
    PlayExplosiveSound(m_bounceSounds[BounceSoundSlot(type)], from, BounceVolume(w), 3);
    // Reset only when a sound was played, so contacts that were ignored do not prolong the
    // silence.
    m_bounceTimer = 0.0f;
    UNGUARD;
}
