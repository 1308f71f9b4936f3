#pragma once
// cObjFXPSSystem ("fx_ps_system"): a particle system. Started with an effect of the effect
// scripts, whose commands fill its parameters, it emits a burst or emits continuously for a
// drawn time, moves each particle under a constant force with optional friction and bounces off
// the level, animates size, spin, colour, alpha and texture rectangle over each particle's life
// through key tracks, draws camera-facing sprites or line sprites, and asks for its removal
// (bit 0x2 of m_flags) once emission, every particle and its one-shot sound have ended.
//
// What it promises:
// - All particle memory is one array allocated at the start; emission, motion and removal never
//   allocate, and removal keeps the survivors' order (the drawing order).
// - A system whose start failed (no manager, unknown effect, no shader) keeps shader -1: it never
//   updates, draws or asks for removal.
// - It owns its sound slot (released in Destroy) and its name.
// Mostly a client temporary entity; a level may place one ("script name"), and the view effects
// keep one for the sand storm. Main thread only.

#include "entity/ObjEntity.h"
#include "foundation/debug/Memory.h"
#include "fx/FXKeyTrack.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

struct tFXParticle
{
    cVector3 pos;
    cVector3 vel;
    float fRotation; // degrees
    uint8_t nFlip;   // drawn at emission, not used in drawing
    float fSize;
    float fScale;
    float fLife;
    float fAge;
};

// The largest pool and the largest burst a script may ask for: beyond them a hostile script
// would exhaust memory or stall a frame.
inline constexpr int kFXMaxParticles = 65536;

// The rotation of pitch x, yaw y, roll z (radians) for row vectors, rows as the effects use it.
void FXRotationRows(float pitch, float yaw, float roll, float m[3][3]);
// The friction factor of the effects' step: the friction to its type's power (types 1 to 3),
// 0 for type 0 and any other.
float FXFrictionFactor(int type, float friction);
// The bounds rule of the effects' step: empty bounds (minimum equal to maximum) become the box
// of half sizes around the point, other bounds grow to hold it.
void FXWidenBounds(tAABB& bound, const cVector3& point, const cVector3& half);
// FXWidenBounds for n points (x[i], y[i], z[i]) in order, each with the half size half[i] on
// every axis: the same bounds, bit for bit, grown in lanes.
void FXWidenBoundsMany(tAABB& bound, const float* x, const float* y, const float* z,
                       const float* half, int n);
// v times the rows of m (row vectors).
cVector3 FXMulRows(const cVector3& v, const float m[3][3]);

// The shared steps of a burst of the particle and geometry systems, in their order of draws.
struct tFXBurstRotation
{
    float m[3][3];
    float madeFor[3] = {NAN, NAN, NAN};
    // The rotation of the angles a fraction f of the way back to the previous ones; a burst that
    // does not turn works it out once.
    void At(const cVector3& angle, const cVector3& prevAngle, float f);
};
// The position a fraction f of the way back to the previous one, plus the box's random offset on
// each axis (three draws).
cVector3 FXBurstPosition(const cVector3& pos, const cVector3& prevPos, const float box[3], float f);
// A unit direction in a cone of that angle (degrees) about the local +z axis, turned by m: a tilt
// (drawn unless half the angle is 0) and a turn about z (one draw).
cVector3 FXConeDirection(float coneAngle, const float m[3][3]);

// FXBurstPosition and FXConeDirection for the many particles of one burst: the ranges of the
// box and the cone worked out once.
struct tFXBurstShape
{
    tFXBurstShape(const float box[3], float coneAngle);
    cVector3 Position(const cVector3& pos, const cVector3& prevPos, float f) const;
    cVector3 ConeDirection(const float m[3][3]) const;
    // The cone's direction of a drawn tilt and turn (radians).
    static cVector3 Direction(float tilt, float turn, const float m[3][3]);
    // The ranges, each alone: a box's offset on an axis of that size, the cone's tilt (no tilt
    // is drawn when half the angle is 0, which a range of equal bounds gives) and its turn.
    static cFXRange Box(float size) { return cFXRange(-0.5f * size, 0.5f * size); }
    static cFXRange Tilt(float coneAngle)
    {
        return cFXRange(0.0f, coneAngle * 0.5f == 0.0f ? 0.0f : coneAngle * 0.5f);
    }
    static cFXRange Turn() { return cFXRange(0.0f, 360.0f); }

    cFXRange m_box[3];
    cFXRange m_tilt, m_turn;
};

// Inline: a burst places each of its particles with it.
inline cVector3 tFXBurstShape::Position(const cVector3& pos, const cVector3& prevPos,
                                        float f) const
{
    cVector3 p(pos.x - (pos.x - prevPos.x) * f, pos.y - (pos.y - prevPos.y) * f,
               pos.z - (pos.z - prevPos.z) * f);
    p.x += m_box[0].Draw();
    p.y += m_box[1].Draw();
    p.z += m_box[2].Draw();
    return p;
}

// The common part of a start of both system classes, after the effect function ran: the place
// and the previous place, the ages, the one array (a second start keeps one), the emission time,
// empty bounds, then a burst of count or continuous emission for count 0; the bounds are the
// burst's, or the point at the position when nothing was emitted.
template <class tSystem>
void FXBeginStart(tSystem& s, const cVector3& position, const cVector3& angles, int count)
{
    using tRecord = std::remove_pointer_t<decltype(s.m_pParticles)>;
    s.m_pos = position;
    s.m_prevPos = position;
    s.m_angle = angles;
    s.m_prevAngle = angles;
    s.m_fAge = 0.0f;
    s.m_fEmitted = 0.0f;
    if (s.m_pParticles)
        SFREE(s.m_pParticles);
    s.m_pParticles = nullptr;
    s.m_nParticles = 0;
    if (s.m_nMaxParticles > 0)
        s.m_pParticles =
            static_cast<tRecord*>(SMALLOC(size_t(s.m_nMaxParticles) * sizeof(tRecord)));
    s.m_fLife = FXRandRange(s.m_fMinLife, s.m_fMaxLife);
    memset(&s.m_bound, 0, sizeof s.m_bound);
    memset(&s.m_localBound, 0, sizeof s.m_localBound);
    if (count > 0)
    {
        s.Spawn(count, 0.0f);
        s.m_bAutoSpawn = 0;
    }
    else
        s.m_bAutoSpawn = 1;
    s.m_bAutoRemove = 1;
    // The owner links the system into the world right after its start, before any step: a
    // system that holds nothing yet is a point where it stands, not at the world's origin.
    if (s.m_nParticles == 0)
        s.m_bound.m_min = s.m_bound.m_max = s.m_pos;
}

// Continuous emission, the same for both system classes: the rate at the normalised age (a rate
// that is not above 0 changes nothing), the age advanced, the emission time paid for, the burst
// spread over what it paid for. Returns the number emitted.
template <class tSystem> int FXAutoSpawn(tSystem& s, float seconds)
{
    if (!s.m_bAutoSpawn || s.m_keyDebit.Count() == 0)
        return 0;
    const float rate = s.m_keyDebit.Get(s.m_fAge / s.m_fLife, 0, 0.0f);
    if (!(rate > 0.0f))
        return 0;
    s.m_fAge += seconds;
    if (s.m_fAge >= s.m_fLife)
        s.m_bAutoSpawn = 0;
    const float due = rate * (s.m_fAge - s.m_fEmitted);
    int n = 0;
    if (due >= 1.0f)
        n = due >= float(kFXMaxParticles) ? kFXMaxParticles : int(due);
    s.m_fEmitted += float(n) / rate;
    if (n != 0)
        s.Spawn(n, float(n) / rate);
    s.m_prevPos = s.m_pos;
    s.m_prevAngle = s.m_angle;
    return n;
}

class cObjFXPSSystem : public cObjEntity
{
public:
    cObjFXPSSystem();
    ~cObjFXPSSystem() override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Draw() override;
    void Update(float seconds) override;
    // The start of a map-placed system: continuous emission of the "script name" effect.
    void Spawn() override;

    // Starts the effect of that index or name; see the class comment.
    void Init(const cVector3& position, const cVector3& angles, uint8_t count, uint8_t index);
    void Init(const cVector3& position, const cVector3& angles, uint8_t count, const char* name);
    // A burst of count particles spread from m_pos back to m_prevPos over the time span.
    void Spawn(int count, float span);
    // Appends one particle with size and age 0; 0 when the pool is full.
    int SpawnOne(const cVector3& position, const cVector3& velocity, float scale, float rotation,
                 uint8_t flip, float life);
    // Continuous emission; the number of particles emitted.
    int AutoSpawn(float seconds);
    void UpdatePos(float seconds);
    void UpdateOne(tFXParticle& particle, float seconds);
    void Ellimination();
    void Destroy();

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    char* m_scriptName;
    int32_t m_nMaxParticles;
    float m_fMinLife, m_fMaxLife;
    uint8_t m_nType;
    int32_t m_nShader;
    cVector3 m_force;
    float m_fFriction;
    int32_t m_nFrictionType;
    int32_t m_bCollision;
    cFXKeyTrack m_keyDebit;
    cFXKeyTrack m_keyMinLife, m_keyMaxLife;
    int32_t m_nShape;
    float m_shapeBox[3];
    float m_fSphereA, m_fSphereB;
    int32_t m_nVelocityType;
    cVector3 m_velocityBase, m_velocitySpread;
    float m_fConeAngle, m_fConeMinSpeed, m_fConeMaxSpeed;
    cFXKeyTrack m_keyVelocityMultiplier;
    cFXKeyTrack m_keyMinScale, m_keyMaxScale;
    int32_t m_bRotation;
    float m_fMinRotation, m_fMaxRotation;
    uint8_t m_nFlip;
    int32_t m_bAnimLoop, m_bAnimByAge;
    cFXRectTrack m_keyRect;
    cFXKeyTrack m_keyRotAdd;
    cFXKeyTrack m_keySize;
    int32_t m_bUseLightLevel;
    float m_fLightLevel;
    cFXColorTrack m_keyAlpha, m_keyRed, m_keyGreen, m_keyBlue;
    int32_t m_nSound;
    int32_t m_bSoundLoop;
    int32_t m_nSoundVolume;
    float m_fSoundMinDistance;
    float m_fSoundMaxDistance;
    int32_t m_bAutoSpawn;
    int32_t m_bAutoRemove;
    float m_fAge, m_fLife, m_fEmitted;
    cVector3 m_prevPos, m_prevAngle;
    int32_t m_nParticles;
    tFXParticle* m_pParticles;

protected:
    // UpdateOne with the friction factor and the force given, widening the given bounds; kGrow
    // when the bounds already hold a box of some size, which then only grows.
    template <bool kGrow>
    void Step(tFXParticle& particle, float seconds, float k, const cVector3 force, tAABB& bound,
              int collide);
    // The bounce of a particle that moved from old, when the level is met on the way.
    void Collide(tFXParticle& particle, const cVector3& old);
    // Ellimination over the particles from the first that may have ended.
    void ElliminateFrom(int first);
    // The first particle UpdatePos found at the end of its life (the count when none).
    int32_t m_firstDead = 0;
    // The part of a start after the effect function ran (steps 4 to 10).
    void Begin(const cVector3& position, const cVector3& angles, uint8_t count);
    // Step 1 and 2 of a start, shared by both forms: the name copied, the light level reset.
    void TakeName(const char* name);
    // Frees m_scriptName unless it is the buffer below; null afterwards.
    void DropName();
    // The effect's name when it fits (every defined name does), so a start allocates only its
    // array; a longer name (a placed system's key) is allocated.
    char m_nameBuffer[64];
};

cObjEntity* CreatecObjFXPSSystem();
