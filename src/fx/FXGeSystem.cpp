/*
 * Moves, emits, removes and draws the solid pieces of one effect, held in a single array whose
 * first m_nParticles entries are live. Each Update advances the live pieces, lets AutoSpawn add
 * new ones, closes the gaps left by expired ones and then derives the local bounds. Spawn passes a
 * fresh piece through UpdateOne at once, so its size and its share of the bounds exist before it
 * is first drawn. Without a model clone or a mesh bone the pieces still move and age, but Draw
 * skips them.
 */
#include "fx/FXGeSystem.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "fx/FXManager.h"
#include "fx/FXPSSystem.h"
#include "model/MeshModel.h"
#include "model/ModelManager.h"
#include "platform/Crt.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstring>

cEntityReplicator cObjFXGeSystem::s_replicator = {
    "cObjFXGeSystem",
    static_cast<int32_t>(sizeof(cObjFXGeSystem)),
    "fx_ge_system",
    -1,
    nullptr,
    nullptr,
    1,
    0xFFFFFF,
    "fx_ge_system",
    "",
};
cEntityClassKeys cObjFXGeSystem::s_classKeys(&cObjFXGeSystem::s_replicator,
                                             &cObjEntity::s_classKeys, 1, 1, 1, -1, -1, -1);

cObjFXGeSystem::cObjFXGeSystem()
    : m_nMaxParticles(0), m_fMinLife(0.0f), m_fMaxLife(0.0f), m_pModel(nullptr), m_pBone(nullptr),
      m_force(0.0f, 0.0f, 0.0f), m_angularForce(0.0f, 0.0f, 0.0f), m_fFriction(0.0f),
      m_nFrictionType(0), m_bCollision(0), m_nShape(0), m_shapeBox{0.0f, 0.0f, 0.0f},
      m_fSphereA(0.0f), m_fSphereB(0.0f), m_nVelocityType(0), m_velocityBase(0.0f, 0.0f, 0.0f),
      m_velocitySpread(0.0f, 0.0f, 0.0f), m_fConeAngle(0.0f), m_fConeMinSpeed(0.0f),
      m_fConeMaxSpeed(0.0f), m_fMinAngularVelocity(0.0f), m_fMaxAngularVelocity(0.0f),
      m_bRotation(0), m_bAutoSpawn(0), m_bAutoRemove(1), m_fAge(0.0f), m_fLife(0.0f),
      m_fEmitted(0.0f), m_prevPos(0.0f, 0.0f, 0.0f), m_prevAngle(0.0f, 0.0f, 0.0f), m_nParticles(0),
      m_pParticles(nullptr)
{
}

cObjFXGeSystem::~cObjFXGeSystem()
{
    GUARD("cObjFXGeSystem::~cObjFXGeSystem");
    Destroy();
    UNGUARD;
}

cEntityReplicator* cObjFXGeSystem::GetReplicator()
{
    return &s_replicator;
}

void cObjFXGeSystem::DumpKeys(FILE* file)
{
    GUARD("cObjFXGeSystem::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjFXGeSystem::ParseKey(const char* key, const char* value)
{
    return cObjEntity::ParseKey(key, value);
}

// Clears each pointer and the count after release, so a second call, such as the destructor's,
// finds nothing left to free. The bone was found inside the clone and is dropped with it.
void cObjFXGeSystem::Destroy()
{
    GUARD("cObjFXGeSystem::Destroy");
    if (m_pParticles)
        SFREE(m_pParticles);
    m_pParticles = nullptr;
    m_nParticles = 0;
    // "Model" took a clone of its own: every start would otherwise keep one for the whole run.
    if (m_pModel && modelManager)
        modelManager->RemoveClone(m_pModel);
    m_pModel = nullptr;
    m_pBone = nullptr;
    UNGUARD;
}

void cObjFXGeSystem::SetModel(const char* file, const char* bone)
{
    GUARD("cObjFXGeSystem::SetModel");
    if (m_pModel && modelManager)
        modelManager->RemoveClone(m_pModel);
    m_pModel = nullptr;
    m_pBone = nullptr;
    if (!modelManager)
        return;
    m_pModel = modelManager->GetModel(file);
    if (m_pModel)
        m_pBone = m_pModel->FindBone(bone);
    UNGUARD;
}

void cObjFXGeSystem::Init(const cVector3& position, const cVector3& angles, uint8_t count,
                          uint8_t index)
{
    GUARD("cObjFXGeSystem::Init");
    m_properties |= 0x2000;
    // Copied before StartGE receives this object: the references may point at fields that change
    // during the call.
    const cVector3 pos = position, ang = angles;
    if (g_fxManager)
        g_fxManager->StartGE(this, index);
    FXBeginStart(*this, pos, ang, count);
    UNGUARD;
}

void cObjFXGeSystem::Spawn(int count, float span)
{
    GUARD("cObjFXGeSystem::Spawn");
    if (count > kFXMaxParticles)
        count = kFXMaxParticles;
    // The tracks below are read unclamped, so they repeat: with keys from 0 to 1, an age of 1.25
    // reads as 0.25. A system whose age and life are both 0 gives NaN, which reads the first key.
    const float age = m_fAge / m_fLife;
    const tFXBurstShape shape(m_shapeBox, m_fConeAngle);
    const cFXRange speedRange(m_fConeMinSpeed, m_fConeMaxSpeed);
    tFXBurstRotation rotation;
    for (int i = 0; i < count; ++i)
    {
        // Spreads the burst over the step: with count 4 and span 0.1, f runs 0, 0.25, 0.5, 0.75
        // and the head starts are 0, 0.025, 0.05 and 0.075 seconds. The same f goes into the
        // position, the rotation and the head start, so they must stay in step.
        const float f = float(i) / float(count);
        const cVector3 pos = shape.Position(m_pos, m_prevPos, f);
        rotation.At(m_angle, m_prevAngle, f);
        // Pieces always leave along the cone, whatever "VelocityBox" said.
        const cVector3 dir = shape.ConeDirection(rotation.m);
        const float speed = speedRange.Draw();
        const float factor = m_keyVelocityMultiplier.Get(age, 0, 1.0f);
        const cVector3 vel = VectorScale(VectorScale(dir, speed), factor);

        cVector3 angles(0.0f, 0.0f, 0.0f);
        if (m_bRotation)
        {
            // Whole degrees from -179 to 180.
            angles.x = float(180 - rand() % 360);
            angles.y = float(180 - rand() % 360);
            angles.z = float(180 - rand() % 360);
        }
        const float w = FXRandRange(m_fMinAngularVelocity, m_fMaxAngularVelocity);
        const float scale =
            FXRandRange(m_keyMinScale.Get(age, 0, 1.0f), m_keyMaxScale.Get(age, 0, 1.0f));
        const float life =
            FXRandRange(m_keyMinLife.Get(age, 0, 0.0f), m_keyMaxLife.Get(age, 0, 0.0f));
        // Tested after the random draws, so a piece that finds no room still uses up its numbers
        // and the generator's sequence does not depend on how full the array is.
        if (!m_pParticles || m_nParticles >= m_nMaxParticles)
            continue;
        tFXGePiece& p = m_pParticles[m_nParticles++];
        p.pos = pos;
        p.vel = vel;
        p.angles = angles;
        p.scale.Set(0.0f, 0.0f, 0.0f);
        p.fScale = scale;
        // One draw turns all three axes in fixed proportion: 90 gives 90, 45 and 18 degrees per
        // second.
        p.angVel.Set(w, 0.5f * w, 0.2f * w);
        p.fLife = life;
        p.fAge = 0.0f;
        p.nBounces = 32;
        UpdateOne(p, f * span);
    }
    UNGUARD;
}

int cObjFXGeSystem::AutoSpawn(float seconds)
{
    GUARD("cObjFXGeSystem::AutoSpawn");
    return FXAutoSpawn(*this, seconds);
    UNGUARD;
}

void cObjFXGeSystem::UpdateOne(tFXGePiece& p, float dt)
{
    const float k = FXFrictionFactor(m_nFrictionType, m_fFriction);
    // Drag grows with speed. With no force, k at 0.5, a speed of 10 and a dt of 0.1, the
    // acceleration is -5, the speed becomes 9.5 and the piece moves 0.95, since the position uses
    // the new velocity.
    const cVector3 acc(m_force.x - k * p.vel.x, m_force.y - k * p.vel.y, m_force.z - k * p.vel.z);
    p.fAge += dt;
    // Once its bounces are used up a piece stays where it lies, but it still ages, changes size
    // and counts towards the bounds.
    if (p.nBounces > 0)
    {
        p.vel.Set(p.vel.x + acc.x * dt, p.vel.y + acc.y * dt, p.vel.z + acc.z * dt);
        const cVector3 old = p.pos;
        p.pos.Set(p.pos.x + p.vel.x * dt, p.pos.y + p.vel.y * dt, p.pos.z + p.vel.z * dt);
        const float spin = m_fFriction * dt;
        p.angVel.Set(p.angVel.x + spin, p.angVel.y + spin, p.angVel.z + spin);
        p.angles.Set(p.angles.x + p.angVel.x * dt, p.angles.y + p.angVel.y * dt,
                     p.angles.z + p.angVel.z * dt);
        if (m_bCollision && g_world)
        {
            cVector3 dir = VectorSubtract(p.pos, old);
            const float dist = dir.Length();
            // A piece that did not move has no direction to trace, and the division below needs a
            // length that is neither zero nor infinite.
            if (dist > 0.0f && std::isfinite(dist))
            {
                dir = VectorScale(dir, 1.0f / dist);
                tRayHit hit;
                if (g_world->RayHit(old, dir, dist, &hit, 0x435))
                {
                    // For a unit normal, 1.6 times the normal speed is taken away, which turns it
                    // round at 60 percent and leaves the sliding speed alone: falling at -10 onto
                    // a floor gives -10 + 16 = 6.
                    const float vn = 1.6f * DotProduct(p.vel, hit.m_normal);
                    p.vel.Set(p.vel.x - vn * hit.m_normal.x, p.vel.y - vn * hit.m_normal.y,
                              p.vel.z - vn * hit.m_normal.z);
                    // Back to the start of the step, not to the point of impact, so the piece does
                    // not end up behind the surface.
                    p.pos = old;
                    p.angVel = VectorScale(p.angVel, 0.6f);
                    // Only bounces that leave a speed of 1 or less count towards settling; faster
                    // ones are free.
                    if (p.vel.Length() <= 1.0f)
                        --p.nBounces;
                }
            }
        }
    }
    // Read clamped, so a piece past its life holds the last key. An empty size track gives 0 and
    // flattens the piece along that axis.
    const float t = p.fAge / p.fLife;
    p.scale.Set(m_keySizeX.Get(t, 1, 0.0f) * p.fScale, m_keySizeY.Get(t, 1, 0.0f) * p.fScale,
                m_keySizeZ.Get(t, 1, 0.0f) * p.fScale);
    FXWidenBounds(m_bound, p.pos, p.scale);
}

void cObjFXGeSystem::UpdatePos(float seconds)
{
    memset(&m_bound, 0, sizeof m_bound);
    for (int i = 0; i < m_nParticles; ++i)
        UpdateOne(m_pParticles[i], seconds);
}

void cObjFXGeSystem::Ellimination()
{
    int kept = 0;
    // Survivors move down in order: if the second of three has expired, the third is copied into
    // its place and two remain.
    for (int i = 0; i < m_nParticles; ++i)
        if (!(m_pParticles[i].fAge >= m_pParticles[i].fLife))
        {
            if (kept != i)
                m_pParticles[kept] = m_pParticles[i];
            ++kept;
        }
    m_nParticles = kept;
    if (!m_bAutoSpawn && m_nParticles == 0 && m_bAutoRemove)
        m_flags |= 0x2;
}

void cObjFXGeSystem::Update(float seconds)
{
    GUARD("cObjFXGeSystem::Update");
    // Pieces move before new ones are added, so a new piece gets only its head start in this
    // update, and clearing the bounds in UpdatePos cannot wipe out its share.
    UpdatePos(seconds);
    AutoSpawn(seconds);
    Ellimination();
    // The owner's frame rebuilds the world bounds from the local ones: they follow the pieces,
    // and a system with none is the point where it stands, not the world's origin.
    if (m_nParticles == 0)
        m_bound.m_min = m_bound.m_max = m_pos;
    m_localBound.m_min = VectorSubtract(m_bound.m_min, m_pos);
    m_localBound.m_max = VectorSubtract(m_bound.m_max, m_pos);
    UNGUARD;
}

void cObjFXGeSystem::Draw()
{
    GUARD("cObjFXGeSystem::Draw");
    // Only a mesh bone has anything to draw.
    if (!m_pModel || !m_pBone || !m_pBone->HasMesh())
        return;
    cMeshModel* mesh = static_cast<cMeshModel*>(m_pBone);
    // When the four tracks have identical key times, the place among the keys is looked up once
    // per piece instead of four times.
    const int shared = FXSameTimes(m_keyAlpha, m_keyRed, m_keyGreen, m_keyBlue);
    for (int i = 0; i < m_nParticles; ++i)
    {
        const tFXGePiece& p = m_pParticles[i];
        const float t = p.fAge / p.fLife;
        const uint32_t colour =
            FXTrackColour(m_keyAlpha, m_keyRed, m_keyGreen, m_keyBlue, t, shared);
        float r[3][3];
        FXRotationRows(p.angles.x * 0.017453292f, p.angles.y * 0.017453292f,
                       p.angles.z * 0.017453292f, r);
        cMatrix4 world;
        for (int row = 0; row < 3; ++row)
        {
            // Sizes scale the columns while the translation sits in the last row, so they act
            // along the world's axes after the rotation, not along the piece's own.
            world.m[row][0] = r[row][0] * p.scale.x;
            world.m[row][1] = r[row][1] * p.scale.y;
            world.m[row][2] = r[row][2] * p.scale.z;
            world.m[row][3] = 0.0f;
        }
        world.m[3][0] = p.pos.x;
        world.m[3][1] = p.pos.y;
        world.m[3][2] = p.pos.z;
        world.m[3][3] = 1.0f;
        mesh->DrawAsFX(world, colour);
    }
    UNGUARD;
}

cObjEntity* CreatecObjFXGeSystem()
{
    GUARD("CreatecObjFXGeSystem");
    return SNEW cObjFXGeSystem;
    UNGUARD;
}
