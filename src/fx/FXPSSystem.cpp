#include "fx/FXPSSystem.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "fx/FXManager.h"
#include "fx/FXRandom.h"
#include "fx/FXTrig.h"
#include "platform/Crt.h"
#include "render/Render.h"
#include "sound/QVSoundInterface.h"
#include "world/bsp/BspTree.h"
#include "world/decal/DecalManager.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

cEntityReplicator cObjFXPSSystem::s_replicator = {
    "cObjFXPSSystem",
    static_cast<int32_t>(sizeof(cObjFXPSSystem)),
    "fx_ps_system",
    -1,
    nullptr,
    nullptr,
    2,
    0x00FFFF,
    "fx_ps_system",
    "script name",
};
cEntityClassKeys cObjFXPSSystem::s_classKeys(&cObjFXPSSystem::s_replicator,
                                             &cObjEntity::s_classKeys, 1, 1, 1, -1, -1, -1);

namespace
{
cKeyStringProperty s_keyScriptName("script name", "script name used for the fx", "");

int RegisterEmitterKeys()
{
    return cObjFXPSSystem::s_classKeys.m_keys.Add(&s_keyScriptName);
}
const int s_emitterKeysRegistered = RegisterEmitterKeys();

void FreeText(char*& text)
{
    static constexpr const char* kTraceName = "cObjFXPSSystem";
    if (text)
        SFREE(text);
    text = nullptr;
}

char* CopyText(const char* text)
{
    static constexpr const char* kTraceName = "cObjFXPSSystem";
    if (!text)
        return nullptr;
    const size_t length = strlen(text);
    char* copy = static_cast<char*>(SMALLOC(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
}

// The friction factor k of the step: the friction raised to its type's power; 0 for type 0 and
// for any type outside 0 to 3.
float FrictionFactor(int type, float friction)
{
    switch (type)
    {
    case 1:
        return friction;
    case 2:
        return friction * friction;
    case 3:
        return friction * friction * friction;
    default:
        return 0.0f;
    }
}

// The smaller and the larger of a bound and a value; a value that is not a number leaves the
// bound (and, unlike fminf, costs no call into the maths library).
inline float Lower(float bound, float v)
{
    return v < bound ? v : bound;
}
inline float Upper(float bound, float v)
{
    return v > bound ? v : bound;
}

// Bounds whose minimum is their maximum: the next box replaces them.
inline bool EmptyBounds(const tAABB& bound)
{
    return bound.m_min.x == bound.m_max.x && bound.m_min.y == bound.m_max.y &&
           bound.m_min.z == bound.m_max.z;
}

// Whether x is +0 (not -0, not any other value).
inline bool PositiveZero(float x)
{
    return std::bit_cast<uint32_t>(x) == 0;
}

// Grows bounds that are not empty by a box around a point.
inline void GrowBounds(tAABB& bound, const cVector3& p, const cVector3& half)
{
    bound.m_min.Set(Lower(bound.m_min.x, p.x - half.x), Lower(bound.m_min.y, p.y - half.y),
                    Lower(bound.m_min.z, p.z - half.z));
    bound.m_max.Set(Upper(bound.m_max.x, p.x + half.x), Upper(bound.m_max.y, p.y + half.y),
                    Upper(bound.m_max.z, p.z + half.z));
}

// Bounds with no minimum above its maximum: growing keeps them so (a minimum only falls, a
// maximum only rises, NaN stays), so they never become empty again.
inline bool Ordered(const tAABB& bound)
{
    return !(bound.m_min.x > bound.m_max.x) && !(bound.m_min.y > bound.m_max.y) &&
           !(bound.m_min.z > bound.m_max.z);
}

// Bounds folded in lanes from start over the points first to n: values that compare equal are
// the same bits but for the sign of zero, where the fold keeps the first it met. Lanes cannot
// tell which that was, so bounds with a zero end are folded again one point at a time.
inline void RedoZeroEnds(tAABB& bound, const tAABB& start, const float* x, const float* y,
                         const float* z, const float* half, int first, int n)
{
    const cVector3 &lo = bound.m_min, &hi = bound.m_max;
    if (!(lo.x == 0.0f || lo.y == 0.0f || lo.z == 0.0f || hi.x == 0.0f || hi.y == 0.0f ||
          hi.z == 0.0f))
        return;
    bound = start;
    for (int j = first; j < n; ++j)
        GrowBounds(bound, cVector3(x[j], y[j], z[j]), cVector3(half[j], half[j], half[j]));
}

// Grows the bounds by a box around a point; the first box of a frame replaces the empty bounds.
inline void WidenBounds(tAABB& bound, const cVector3& p, const cVector3& half)
{
    if (EmptyBounds(bound))
    {
        bound.m_min.Set(p.x - half.x, p.y - half.y, p.z - half.z);
        bound.m_max.Set(p.x + half.x, p.y + half.y, p.z + half.z);
        return;
    }
    GrowBounds(bound, p, half);
}
} // namespace

namespace
{
// The sine and cosine of an angle; a zero angle, the usual one, needs no call.
inline void SinCos(float x, float& s, float& c)
{
    uint32_t bits;
    memcpy(&bits, &x, sizeof bits);
    if (bits == 0)
    {
        s = 0.0f;
        c = 1.0f;
        return;
    }
    s = sinf(x);
    c = cosf(x);
}
} // namespace

void FXRotationRows(float a, float b, float c, float m[3][3])
{
    float sa, ca, sb, cb, sc, cc;
    SinCos(a, sa, ca);
    SinCos(b, sb, cb);
    SinCos(c, sc, cc);
    m[0][0] = cc * cb + sa * sc * sb;
    m[0][1] = sc * ca;
    m[0][2] = sa * sc * cb - cc * sb;
    m[1][0] = sa * cc * sb - sc * cb;
    m[1][1] = cc * ca;
    m[1][2] = sa * cc * cb + sc * sb;
    m[2][0] = sb * ca;
    m[2][1] = -sa;
    m[2][2] = cb * ca;
}

// Shared with the geometry-effect system: the bounds rule of the particle step.
void FXWidenBounds(tAABB& bound, const cVector3& p, const cVector3& half)
{
    WidenBounds(bound, p, half);
}

void FXWidenBoundsMany(tAABB& bound, const float* x, const float* y, const float* z,
                       const float* half, int n)
{
    int i = 0;
    // Empty bounds are replaced, so the fold is plain growth only once they hold some room and
    // are ordered.
    for (; i < n && EmptyBounds(bound); ++i)
        WidenBounds(bound, cVector3(x[i], y[i], z[i]), cVector3(half[i], half[i], half[i]));
#if defined(__SSE2__)
    if (n - i >= 4 && Ordered(bound))
    {
        // Each lane grows its own copy of the bounds; "v < b ? v : b" is exactly minps(v, b) and
        // likewise maxps, so a value that is not a number leaves a lane as it leaves the bounds.
        // Growing twice by a point changes nothing, so the last four end at n, overlapping.
        const tAABB start = bound;
        __m128 lox = _mm_set1_ps(start.m_min.x), loy = _mm_set1_ps(start.m_min.y),
               loz = _mm_set1_ps(start.m_min.z), hix = _mm_set1_ps(start.m_max.x),
               hiy = _mm_set1_ps(start.m_max.y), hiz = _mm_set1_ps(start.m_max.z);
        const int first = i;
        for (int at = i;; at += 4)
        {
            if (at > n - 4)
                at = n - 4;
            const __m128 h = _mm_loadu_ps(half + at), px = _mm_loadu_ps(x + at),
                         py = _mm_loadu_ps(y + at), pz = _mm_loadu_ps(z + at);
            lox = _mm_min_ps(_mm_sub_ps(px, h), lox);
            loy = _mm_min_ps(_mm_sub_ps(py, h), loy);
            loz = _mm_min_ps(_mm_sub_ps(pz, h), loz);
            hix = _mm_max_ps(_mm_add_ps(px, h), hix);
            hiy = _mm_max_ps(_mm_add_ps(py, h), hiy);
            hiz = _mm_max_ps(_mm_add_ps(pz, h), hiz);
            if (at == n - 4)
                break;
        }
        // The lanes together: either all of an axis's lanes are NaN (NaN bounds stay) or none.
        auto lower = [](__m128 v)
        {
            v = _mm_min_ps(v, _mm_movehl_ps(v, v));
            return _mm_cvtss_f32(_mm_min_ss(v, _mm_shuffle_ps(v, v, 1)));
        };
        auto upper = [](__m128 v)
        {
            v = _mm_max_ps(v, _mm_movehl_ps(v, v));
            return _mm_cvtss_f32(_mm_max_ss(v, _mm_shuffle_ps(v, v, 1)));
        };
        bound.m_min.Set(lower(lox), lower(loy), lower(loz));
        bound.m_max.Set(upper(hix), upper(hiy), upper(hiz));
        i = n;
        RedoZeroEnds(bound, start, x, y, z, half, first, n);
    }
#endif
    for (; i < n; ++i)
        WidenBounds(bound, cVector3(x[i], y[i], z[i]), cVector3(half[i], half[i], half[i]));
}

#if defined(__SSE2__)
namespace
{
// FXWidenBoundsMany given the lanes' fold of every point's box (the least x, y, z less the half
// size and the greatest plus it, from infinities, points that are not numbers leaving them): the
// same bounds, bit for bit.
void WidenBoundsFolded(tAABB& bound, const float* x, const float* y, const float* z,
                       const float* half, int n, const float fold[6])
{
    const tAABB entry = bound;
    int i = 0;
    for (; i < n && EmptyBounds(bound); ++i)
        WidenBounds(bound, cVector3(x[i], y[i], z[i]), cVector3(half[i], half[i], half[i]));
    // The fold holds every point: it serves only when at most the first replaced the bounds,
    // whose box it holds already (growing twice by a point changes nothing).
    if (i > 1 || !Ordered(bound))
    {
        bound = entry;
        FXWidenBoundsMany(bound, x, y, z, half, n);
        return;
    }
    if (i == n)
        return;
    const tAABB start = bound;
    bound.m_min.Set(Lower(start.m_min.x, fold[0]), Lower(start.m_min.y, fold[1]),
                    Lower(start.m_min.z, fold[2]));
    bound.m_max.Set(Upper(start.m_max.x, fold[3]), Upper(start.m_max.y, fold[4]),
                    Upper(start.m_max.z, fold[5]));
    RedoZeroEnds(bound, start, x, y, z, half, i, n);
}
} // namespace
#endif

float FXFrictionFactor(int type, float friction)
{
    return FrictionFactor(type, friction);
}

cVector3 FXMulRows(const cVector3& v, const float m[3][3])
{
    return cVector3(v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0],
                    v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
                    v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]);
}

void tFXBurstRotation::At(const cVector3& angle, const cVector3& prevAngle, float f)
{
    const float turned[3] = {(angle.x - (angle.x - prevAngle.x) * f) * 0.017453292f,
                             (angle.y - (angle.y - prevAngle.y) * f) * 0.017453292f,
                             (angle.z - (angle.z - prevAngle.z) * f) * 0.017453292f};
    if (turned[0] == madeFor[0] && turned[1] == madeFor[1] && turned[2] == madeFor[2])
        return;
    madeFor[0] = turned[0], madeFor[1] = turned[1], madeFor[2] = turned[2];
    // The rotation of no angles (most starts), made once.
    if (PositiveZero(turned[0]) && PositiveZero(turned[1]) && PositiveZero(turned[2]))
    {
        struct tRows
        {
            float m[3][3];
        };
        static const tRows kNone = []
        {
            tRows rows;
            FXRotationRows(0.0f, 0.0f, 0.0f, rows.m);
            return rows;
        }();
        memcpy(m, kNone.m, sizeof m);
        return;
    }
    FXRotationRows(turned[0], turned[1], turned[2], m);
}

tFXBurstShape::tFXBurstShape(const float box[3], float coneAngle)
    : m_box{Box(box[0]), Box(box[1]), Box(box[2])}, m_tilt(Tilt(coneAngle)), m_turn(Turn())
{
}

cVector3 tFXBurstShape::ConeDirection(const float m[3][3]) const
{
    const float tilt = m_tilt.Draw() * 0.017453292f;
    const float turn = m_turn.Draw() * 0.017453292f;
    return Direction(tilt, turn, m);
}

namespace
{
// The cone's direction of a tilt and a turn: inline in the burst, whose particle then stays in
// registers until its record is written.
inline cVector3 ConeVector(float tilt, float turn, const float m[3][3])
{
    float x, z, s, c;
    FXSinCos(tilt, &x, &z);
    FXSinCos(turn, &s, &c);
    return FXMulRows(cVector3(x * c, x * s, z), m);
}
} // namespace

cVector3 tFXBurstShape::Direction(float tilt, float turn, const float m[3][3])
{
    return ConeVector(tilt, turn, m);
}

cVector3 FXBurstPosition(const cVector3& pos, const cVector3& prevPos, const float box[3], float f)
{
    return tFXBurstShape(box, 0.0f).Position(pos, prevPos, f);
}

cVector3 FXConeDirection(float coneAngle, const float m[3][3])
{
    const float none[3] = {0.0f, 0.0f, 0.0f};
    return tFXBurstShape(none, coneAngle).ConeDirection(m);
}

cObjFXPSSystem::cObjFXPSSystem()
    : m_scriptName(nullptr), m_nMaxParticles(0), m_fMinLife(0.0f), m_fMaxLife(0.0f), m_nType(0),
      m_nShader(-1), m_force(0.0f, 0.0f, 0.0f), m_fFriction(0.0f), m_nFrictionType(0),
      m_bCollision(0), m_nShape(0), m_shapeBox{0.0f, 0.0f, 0.0f}, m_fSphereA(0.0f),
      m_fSphereB(0.0f), m_nVelocityType(0), m_velocityBase(0.0f, 0.0f, 0.0f),
      m_velocitySpread(0.0f, 0.0f, 0.0f), m_fConeAngle(0.0f), m_fConeMinSpeed(0.0f),
      m_fConeMaxSpeed(0.0f), m_bRotation(0), m_fMinRotation(0.0f), m_fMaxRotation(0.0f), m_nFlip(0),
      m_bAnimLoop(0), m_bAnimByAge(0), m_bUseLightLevel(0), m_fLightLevel(1.0f), m_nSound(-1),
      m_bSoundLoop(0), m_nSoundVolume(50), m_fSoundMinDistance(1.0f), m_fSoundMaxDistance(30.0f),
      m_bAutoSpawn(0), m_bAutoRemove(1), m_fAge(0.0f), m_fLife(0.0f), m_fEmitted(0.0f),
      m_prevPos(0.0f, 0.0f, 0.0f), m_prevAngle(0.0f, 0.0f, 0.0f), m_nParticles(0),
      m_pParticles(nullptr), m_nameBuffer{}
{
    m_properties |= 0x2000 | 0x4000;
}

cObjFXPSSystem::~cObjFXPSSystem()
{
    GUARD("cObjFXPSSystem::~cObjFXPSSystem");
    Destroy();
    DropName();
    UNGUARD;
}

cEntityReplicator* cObjFXPSSystem::GetReplicator()
{
    return &s_replicator;
}

void cObjFXPSSystem::DumpKeys(FILE* file)
{
    GUARD("cObjFXPSSystem::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjFXPSSystem::ParseKey(const char* key, const char* value)
{
    GUARD("cObjFXPSSystem::ParseKey");
    if (TextEqualNoCase(key, s_keyScriptName.m_name))
    {
        char* copy = s_keyScriptName.Read(value);
        DropName();
        m_scriptName = copy;
        return 1;
    }
    return cObjEntity::ParseKey(key, value);
    UNGUARD;
}

void cObjFXPSSystem::Destroy()
{
    GUARD("cObjFXPSSystem::Destroy");
    if (m_pParticles)
        SFREE(m_pParticles);
    m_pParticles = nullptr;
    m_nParticles = 0;
    if (m_nSound != -1 && g_soundInterface)
        g_soundInterface->ReleaseSound(m_nSound);
    m_nSound = -1;
    UNGUARD;
}

void cObjFXPSSystem::TakeName(const char* name)
{
    m_bUseLightLevel = 0;
    m_fLightLevel = 1.0f;
    if (name == m_nameBuffer)
        return;
    // The name may be this system's own (a map-placed start): copy before freeing.
    if (name && strlen(name) < sizeof m_nameBuffer)
    {
        memmove(m_nameBuffer, name, strlen(name) + 1);
        DropName();
        m_scriptName = m_nameBuffer;
        return;
    }
    char* copy = CopyText(name);
    DropName();
    m_scriptName = copy;
}

void cObjFXPSSystem::DropName()
{
    if (m_scriptName != m_nameBuffer)
        FreeText(m_scriptName);
    m_scriptName = nullptr;
}

void cObjFXPSSystem::Init(const cVector3& position, const cVector3& angles, uint8_t count,
                          uint8_t index)
{
    GUARD("cObjFXPSSystem::Init");
    if (!g_fxManager || index >= g_fxManager->m_nFX)
        return;
    const cVector3 pos = position, ang = angles;
    TakeName(g_fxManager->GetFXName(index));
    g_fxManager->StartPS(this, index);
    Begin(pos, ang, count);
    UNGUARD;
}

void cObjFXPSSystem::Init(const cVector3& position, const cVector3& angles, uint8_t count,
                          const char* name)
{
    GUARD("cObjFXPSSystem::Init - by name");
    if (!g_fxManager)
        return;
    const cVector3 pos = position, ang = angles;
    TakeName(name);
    const int index = g_fxManager->GetFXIndex(m_scriptName);
    if (index < 0)
        return;
    g_fxManager->StartPS(this, index);
    Begin(pos, ang, count);
    UNGUARD;
}

void cObjFXPSSystem::Begin(const cVector3& position, const cVector3& angles, uint8_t count)
{
    GUARD("cObjFXPSSystem::Begin");
    FXBeginStart(*this, position, angles, count);
    // Local bounds as a frame leaves them.
    m_localBound.m_min = VectorSubtract(m_bound.m_min, m_pos);
    m_localBound.m_max = VectorSubtract(m_bound.m_max, m_pos);

    if (m_bUseLightLevel && g_world)
    {
        tRayHit hit;
        if (g_world->RayHit(m_pos, g_axisNegY, 100.0f, &hit, 0x401) &&
            hit.m_kind == BSP_HIT_WORLD && hit.m_surface >= 0 &&
            hit.m_surface < g_world->m_surfaceCount && g_decalManager)
        {
            // Left as it is while light maps are off or night vision shows: full light.
            uint32_t colour = 0xFFFFFFFFu;
            g_decalManager->GetSurfaceColor(hit.m_surface, &hit.m_point, &colour);
            const int sum =
                int(colour & 0xFF) + int((colour >> 8) & 0xFF) + int((colour >> 16) & 0xFF);
            m_fLightLevel = float(sum) / 255.0f * 0.33333334f;
        }
    }
    if (m_nSound != -1 && g_soundInterface)
    {
        g_soundInterface->Set(m_nSound, 1, m_bSoundLoop);
        g_soundInterface->Set(m_nSound, 27, &m_pos);
        g_soundInterface->Set(m_nSound, 8, m_nSoundVolume);
        g_soundInterface->Play(m_nSound);
    }
    UNGUARD;
}

namespace
{
// A run of a burst that does not turn: each particle's velocity in the system's frame (the
// cone's direction from its sines and cosines, or the base and the spread), turned by the one
// rotation, times the cone's speed, times the multiplier, and for a burst of no time its step.
struct tBurstColumns
{
    // The cone's: the tilt's sine and cosine at j, the turn's at count + j.
    const float* sines;
    const float* cosines;
    // The run's particles.
    int count;
    // The drawn values: the spread on each axis, or the cone's tilt, turn and speed.
    const float* velA;
    const float* velB;
    const float* velC;
    cVector3 base;
    float m[9];
    float multiplier, k;
    cVector3 force;
    // px, py, pz, vx, vy, vz of the run.
    float* out[6];
};

// One pass over the run, the same operations in the same order as one particle at a time. The
// columns as parameters, apart: the compiler then makes the loop in lanes without checks.
template <bool kCone, bool kStill>
__attribute__((always_inline)) inline void
TurnColumnsOf(const tBurstColumns& c, int n, const float* __restrict sines,
              const float* __restrict cosines, const float* __restrict turnSines,
              const float* __restrict turnCosines, const float* __restrict velA,
              const float* __restrict velB, const float* __restrict velC, float* __restrict px,
              float* __restrict py, float* __restrict pz, float* __restrict vx,
              float* __restrict vy, float* __restrict vz)
{
    const float m00 = c.m[0], m01 = c.m[1], m02 = c.m[2], m10 = c.m[3], m11 = c.m[4], m12 = c.m[5],
                m20 = c.m[6], m21 = c.m[7], m22 = c.m[8];
    const float multiplier = c.multiplier, k = c.k;
    const cVector3 force = c.force, base = c.base;
    for (int j = 0; j < n; ++j)
    {
        float x, y, z;
        if constexpr (kCone)
        {
            x = sines[j] * turnCosines[j];
            y = sines[j] * turnSines[j];
            z = cosines[j];
        }
        else
        {
            x = base.x + velA[j];
            y = base.y + velB[j];
            z = base.z + velC[j];
        }
        float tx = x * m00 + y * m10 + z * m20, ty = x * m01 + y * m11 + z * m21,
              tz = x * m02 + y * m12 + z * m22;
        if constexpr (kCone)
        {
            tx *= velC[j];
            ty *= velC[j];
            tz *= velC[j];
        }
        float wx = tx * multiplier, wy = ty * multiplier, wz = tz * multiplier;
        if constexpr (kStill)
        {
            // The step of no time (as Step makes it).
            constexpr float dt = 0.0f;
            const float ax = force.x - k * wx, ay = force.y - k * wy, az = force.z - k * wz;
            wx = wx + ax * dt;
            wy = wy + ay * dt;
            wz = wz + az * dt;
            px[j] = px[j] + wx * dt;
            py[j] = py[j] + wy * dt;
            pz[j] = pz[j] + wz * dt;
        }
        vx[j] = wx;
        vy[j] = wy;
        vz[j] = wz;
    }
}

template <bool kCone, bool kStill>
__attribute__((always_inline)) inline void TurnColumnsAt(const tBurstColumns& c)
{
    const int n = c.count;
    TurnColumnsOf<kCone, kStill>(c, n, c.sines, c.cosines, c.sines + n, c.cosines + n, c.velA,
                                 c.velB, c.velC, c.out[0], c.out[1], c.out[2], c.out[3], c.out[4],
                                 c.out[5]);
}

template <bool kCone, bool kStill> void TurnColumnsSse(const tBurstColumns& c)
{
    TurnColumnsAt<kCone, kStill>(c);
}

#if defined(__SSE2__)
// The same pass eight lanes wide where the processor has AVX2 (no fused multiply-add: the same
// roundings).
template <bool kCone, bool kStill>
__attribute__((target("avx2"))) void TurnColumnsAvx2(const tBurstColumns& c)
{
    TurnColumnsAt<kCone, kStill>(c);
}
#endif

void TurnColumns(const tBurstColumns& c, bool cone, bool still)
{
    using tPass = void (*)(const tBurstColumns&);
    static constexpr tPass kSse[2][2] = {
        {TurnColumnsSse<false, false>, TurnColumnsSse<false, true>},
        {TurnColumnsSse<true, false>, TurnColumnsSse<true, true>}};
#if defined(__SSE2__)
    static constexpr tPass kAvx2[2][2] = {
        {TurnColumnsAvx2<false, false>, TurnColumnsAvx2<false, true>},
        {TurnColumnsAvx2<true, false>, TurnColumnsAvx2<true, true>}};
    if (g_fxTrigLanes == 4)
    {
        kAvx2[cone][still](c);
        return;
    }
#endif
    kSse[cone][still](c);
}

#if defined(__SSE2__)
// What a burst of no time that does not turn writes besides its velocities: the spins and sizes
// read at the age of no time (0, or NaN for a life of 0 or NaN) and the records.
struct tStillRecords
{
    const float* spin;
    const float* scale;
    const float* life;
    const uint8_t* flips;
    float spinAt0, spinAtNaN, sizeAt0, sizeAtNaN;
    tFXParticle* record;
    // The stepped places and the sizes, for the bounds.
    float* out[4];
    // The bounds of the boxes of all the places (size the half size), each lane's from infinity
    // as FXWidenBoundsMany's lanes fold them: the smallest x, y, z less the size, the largest
    // plus it.
    float* fold;
    // A standing system's: the offsets in the box and the place.
    const float* offset[3];
    cVector3 at;
};

// x a + y b + z d, in that order.
__attribute__((target("avx2"), always_inline)) inline __m256 Dot8(__m256 x, __m256 y, __m256 z,
                                                                  __m256 a, __m256 b, __m256 d)
{
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, a), _mm256_mul_ps(y, b)),
                         _mm256_mul_ps(z, d));
}

// Four rows of eight turned into columns in each half: row i's element j of a half in row j.
__attribute__((target("avx2"), always_inline)) inline void Transpose8(__m256& a, __m256& b,
                                                                      __m256& d, __m256& e)
{
    const __m256 t0 = _mm256_unpacklo_ps(a, b), t1 = _mm256_unpacklo_ps(d, e),
                 t2 = _mm256_unpackhi_ps(a, b), t3 = _mm256_unpackhi_ps(d, e);
    a = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
    b = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
    d = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
    e = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// TurnColumns of a burst of no time, its spins and sizes and its records, eight particles at a
// time in AVX2 registers (n >= 8; the last eight overlap the eight before, made again alike, as
// nothing read is written): each operation the one of a particle alone, in its order.
template <bool kCone, bool kStanding>
__attribute__((target("avx2"))) void StillRunAvx2(const tBurstColumns& c, const tStillRecords& r)
{
    const int n = c.count;
    const __m256 m00 = _mm256_set1_ps(c.m[0]), m01 = _mm256_set1_ps(c.m[1]),
                 m02 = _mm256_set1_ps(c.m[2]), m10 = _mm256_set1_ps(c.m[3]),
                 m11 = _mm256_set1_ps(c.m[4]), m12 = _mm256_set1_ps(c.m[5]),
                 m20 = _mm256_set1_ps(c.m[6]), m21 = _mm256_set1_ps(c.m[7]),
                 m22 = _mm256_set1_ps(c.m[8]);
    const __m256 multiplier = _mm256_set1_ps(c.multiplier), k = _mm256_set1_ps(c.k);
    const __m256 fx = _mm256_set1_ps(c.force.x), fy = _mm256_set1_ps(c.force.y),
                 fz = _mm256_set1_ps(c.force.z);
    const __m256 zero = _mm256_setzero_ps(), dt = _mm256_setzero_ps();
    const __m256 spin0 = _mm256_set1_ps(r.spinAt0), spinNaN = _mm256_set1_ps(r.spinAtNaN);
    const __m256 size0 = _mm256_set1_ps(r.sizeAt0), sizeNaN = _mm256_set1_ps(r.sizeAtNaN);
    // The age after the step of no time: 0 + 0.
    const __m256 age = _mm256_add_ps(zero, dt);
    __m256 lox = _mm256_set1_ps(INFINITY), loy = lox, loz = lox;
    __m256 hix = _mm256_set1_ps(-INFINITY), hiy = hix, hiz = hix;
    for (int at = 0;; at += 8)
    {
        if (at > n - 8)
            at = n - 8;
        __m256 x, y, z;
        if constexpr (kCone)
        {
            const __m256 sine = _mm256_loadu_ps(c.sines + at);
            x = _mm256_mul_ps(sine, _mm256_loadu_ps(c.cosines + n + at));
            y = _mm256_mul_ps(sine, _mm256_loadu_ps(c.sines + n + at));
            z = _mm256_loadu_ps(c.cosines + at);
        }
        else
        {
            x = _mm256_add_ps(_mm256_set1_ps(c.base.x), _mm256_loadu_ps(c.velA + at));
            y = _mm256_add_ps(_mm256_set1_ps(c.base.y), _mm256_loadu_ps(c.velB + at));
            z = _mm256_add_ps(_mm256_set1_ps(c.base.z), _mm256_loadu_ps(c.velC + at));
        }
        __m256 vx = Dot8(x, y, z, m00, m10, m20), vy = Dot8(x, y, z, m01, m11, m21),
               vz = Dot8(x, y, z, m02, m12, m22);
        if constexpr (kCone)
        {
            const __m256 speed = _mm256_loadu_ps(c.velC + at);
            vx = _mm256_mul_ps(vx, speed);
            vy = _mm256_mul_ps(vy, speed);
            vz = _mm256_mul_ps(vz, speed);
        }
        vx = _mm256_mul_ps(vx, multiplier);
        vy = _mm256_mul_ps(vy, multiplier);
        vz = _mm256_mul_ps(vz, multiplier);
        // The step: the acceleration, the velocity, the place.
        const __m256 ax = _mm256_sub_ps(fx, _mm256_mul_ps(k, vx)),
                     ay = _mm256_sub_ps(fy, _mm256_mul_ps(k, vy)),
                     az = _mm256_sub_ps(fz, _mm256_mul_ps(k, vz));
        vx = _mm256_add_ps(vx, _mm256_mul_ps(ax, dt));
        vy = _mm256_add_ps(vy, _mm256_mul_ps(ay, dt));
        vz = _mm256_add_ps(vz, _mm256_mul_ps(az, dt));
        __m256 px, py, pz;
        if constexpr (kStanding)
        {
            px = _mm256_add_ps(_mm256_set1_ps(r.at.x), _mm256_loadu_ps(r.offset[0] + at));
            py = _mm256_add_ps(_mm256_set1_ps(r.at.y), _mm256_loadu_ps(r.offset[1] + at));
            pz = _mm256_add_ps(_mm256_set1_ps(r.at.z), _mm256_loadu_ps(r.offset[2] + at));
        }
        else
        {
            px = _mm256_loadu_ps(c.out[0] + at);
            py = _mm256_loadu_ps(c.out[1] + at);
            pz = _mm256_loadu_ps(c.out[2] + at);
        }
        px = _mm256_add_ps(px, _mm256_mul_ps(vx, dt));
        py = _mm256_add_ps(py, _mm256_mul_ps(vy, dt));
        pz = _mm256_add_ps(pz, _mm256_mul_ps(vz, dt));
        // The tracks at 0 / life, NaN exactly when the life is a zero or NaN.
        const __m256 life = _mm256_loadu_ps(r.life + at);
        const __m256 nan = _mm256_or_ps(_mm256_cmp_ps(life, zero, _CMP_EQ_OQ),
                                        _mm256_cmp_ps(life, life, _CMP_UNORD_Q));
        const __m256 turn = _mm256_loadu_ps(r.spin + at);
        const __m256 wdt = _mm256_mul_ps(_mm256_blendv_ps(spin0, spinNaN, nan), dt);
        const __m256 spin = _mm256_blendv_ps(_mm256_sub_ps(turn, wdt), _mm256_add_ps(turn, wdt),
                                             _mm256_cmp_ps(turn, zero, _CMP_GT_OQ));
        const __m256 scale = _mm256_loadu_ps(r.scale + at);
        const __m256 size = _mm256_mul_ps(_mm256_blendv_ps(size0, sizeNaN, nan), scale);
        const __m256 flip = _mm256_castsi256_ps(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r.flips + at))));
        _mm256_storeu_ps(r.out[0] + at, px);
        _mm256_storeu_ps(r.out[1] + at, py);
        _mm256_storeu_ps(r.out[2] + at, pz);
        _mm256_storeu_ps(r.out[3] + at, size);
        lox = _mm256_min_ps(_mm256_sub_ps(px, size), lox);
        loy = _mm256_min_ps(_mm256_sub_ps(py, size), loy);
        loz = _mm256_min_ps(_mm256_sub_ps(pz, size), loz);
        hix = _mm256_max_ps(_mm256_add_ps(px, size), hix);
        hiy = _mm256_max_ps(_mm256_add_ps(py, size), hiy);
        hiz = _mm256_max_ps(_mm256_add_ps(pz, size), hiz);
        // The columns turned into records, four to a half: three 16-byte rows a record.
        __m256 a0 = px, a1 = py, a2 = pz, a3 = vx;
        __m256 b0 = vy, b1 = vz, b2 = spin, b3 = flip;
        __m256 c0 = size, c1 = scale, c2 = life, c3 = age;
        Transpose8(a0, a1, a2, a3);
        Transpose8(b0, b1, b2, b3);
        Transpose8(c0, c1, c2, c3);
        float* const out = reinterpret_cast<float*>(r.record + at);
        const __m256 rows[12] = {a0, b0, c0, a1, b1, c1, a2, b2, c2, a3, b3, c3};
        for (int i = 0; i < 12; ++i)
        {
            _mm_storeu_ps(out + 4 * i, _mm256_castps256_ps128(rows[i]));
            _mm_storeu_ps(out + 48 + 4 * i, _mm256_extractf128_ps(rows[i], 1));
        }
        if (at == n - 8)
            break;
    }
    const __m128 lo[3] = {_mm_min_ps(_mm256_castps256_ps128(lox), _mm256_extractf128_ps(lox, 1)),
                          _mm_min_ps(_mm256_castps256_ps128(loy), _mm256_extractf128_ps(loy, 1)),
                          _mm_min_ps(_mm256_castps256_ps128(loz), _mm256_extractf128_ps(loz, 1))};
    const __m128 hi[3] = {_mm_max_ps(_mm256_castps256_ps128(hix), _mm256_extractf128_ps(hix, 1)),
                          _mm_max_ps(_mm256_castps256_ps128(hiy), _mm256_extractf128_ps(hiy, 1)),
                          _mm_max_ps(_mm256_castps256_ps128(hiz), _mm256_extractf128_ps(hiz, 1))};
    for (int a = 0; a < 3; ++a)
    {
        const __m128 l = _mm_min_ps(lo[a], _mm_movehl_ps(lo[a], lo[a]));
        r.fold[a] = _mm_cvtss_f32(_mm_min_ss(l, _mm_shuffle_ps(l, l, 1)));
        const __m128 h = _mm_max_ps(hi[a], _mm_movehl_ps(hi[a], hi[a]));
        r.fold[3 + a] = _mm_cvtss_f32(_mm_max_ss(h, _mm_shuffle_ps(h, h, 1)));
    }
}
#endif
} // namespace

void cObjFXPSSystem::Spawn(int count, float span)
{
    GUARD("cObjFXPSSystem::Spawn - burst");
    if (count > kFXMaxParticles)
        count = kFXMaxParticles;
    if (count <= 0)
        return;
    // 0 / 0 for a system without a life of its own: the tracks read that as their first key.
    const float age = m_fAge / m_fLife;
    // The system's age does not change during a burst: its tracks are read once.
    const float multiplier = m_keyVelocityMultiplier.Get(age, 0, 1.0f);
    const float minScale = m_keyMinScale.Get(age, 0, 1.0f),
                maxScale = m_keyMaxScale.Get(age, 0, 1.0f);
    const float minLife = m_keyMinLife.Get(age, 0, 0.0f), maxLife = m_keyMaxLife.Get(age, 0, 0.0f);
    const float k = FrictionFactor(m_nFrictionType, m_fFriction);
    const int flipBits = m_nFlip, cone = m_nVelocityType != 0;
    // Every range of the burst worked out once, the velocity's those of its kind only: a cone's
    // tilt, turn and speed, or the spread on each axis.
    const cFXRange box[3] = {tFXBurstShape::Box(m_shapeBox[0]), tFXBurstShape::Box(m_shapeBox[1]),
                             tFXBurstShape::Box(m_shapeBox[2])};
    const cFXRange velA = cone ? tFXBurstShape::Tilt(m_fConeAngle)
                               : cFXRange(-m_velocitySpread.x, m_velocitySpread.x);
    const cFXRange velB =
        cone ? tFXBurstShape::Turn() : cFXRange(-m_velocitySpread.y, m_velocitySpread.y);
    const cFXRange velC = cone ? cFXRange(m_fConeMinSpeed, m_fConeMaxSpeed)
                               : cFXRange(-m_velocitySpread.z, m_velocitySpread.z);
    const cFXRange spin =
        m_bRotation ? cFXRange(m_fMinRotation, m_fMaxRotation) : cFXRange(0.0f, 0.0f);
    const cFXRange scaleRange(minScale, maxScale), lifeRange(minLife, maxLife);
    const cVector3 force = m_force;
    const int collide = m_bCollision;
    tAABB bound = m_bound;
    tFXBurstRotation rotation;
    // The angles do not move during a burst (a start's, a continuous emission's most frames):
    // one rotation serves every particle. Angles that are not finite turn per particle, as the
    // rotation of NaN angles is made afresh each time.
    const bool turning = !(m_angle.x - m_prevAngle.x == 0.0f && m_angle.y - m_prevAngle.y == 0.0f &&
                           m_angle.z - m_prevAngle.z == 0.0f);
    if (!turning)
        rotation.At(m_angle, m_prevAngle, 0.0f);

    // A burst is made in runs of particles side by side.
    constexpr int kRun = 32;
    // The values of a particle in the order they are drawn. A value whose range is empty draws
    // nothing, so every particle of the burst makes the same number of draws: particle i's draws
    // are the generator's next draws from i times that number on, all made at once.
    enum
    {
        kPosX,
        kPosY,
        kPosZ,
        kVelA,
        kVelB,
        kVelC,
        kSpin,
        kScale,
        kLife,
        kValues,
        kFlip0 = kValues,
        kFlip1,
        kDraws
    };
    const cFXRange* const ranges[kValues] = {&box[0], &box[1], &box[2],     &velA,     &velB,
                                             &velC,   &spin,   &scaleRange, &lifeRange};
    // Each draw's place among a particle's draws (-1: none), the ranges that draw with where
    // their values go, and the values that are fixed.
    int slot[kDraws];
    int perParticle = 0;
    float values[kValues][kRun];
    const cFXRange* drawing[kValues];
    float* drawnTo[kValues];
    int drawingSlot[kValues];
    int drawingCount = 0;
    float* fixedTo[kValues];
    float fixedValue[kValues];
    int fixedCount = 0;
    for (int v = 0; v < kValues; ++v)
    {
        // The flip bits are drawn between the spin and the scale.
        if (v == kScale)
        {
            slot[kFlip0] = (flipBits & 1) != 0 ? perParticle++ : -1;
            slot[kFlip1] = (flipBits & 2) != 0 ? perParticle++ : -1;
        }
        if (ranges[v]->Draws())
        {
            slot[v] = perParticle++;
            drawing[drawingCount] = ranges[v];
            drawnTo[drawingCount] = values[v];
            drawingSlot[drawingCount++] = slot[v];
            continue;
        }
        slot[v] = -1;
        fixedTo[fixedCount] = values[v];
        fixedValue[fixedCount++] = ranges[v]->Fixed();
    }

    // A burst from a start (no time span) reads the particles' tracks at one age: 0 / life is
    // 0 (or -0, read alike) unless the life is 0 or not a number, when it is NaN.
    const bool still = std::signbit(span) == 0 && span == 0.0f;
    const float spinAt0 = m_keyRotAdd.Get(0.0f, 1, 0.0f), spinAtNaN = m_keyRotAdd.Get(NAN, 1, 0.0f);
    const float sizeAt0 = m_keySize.Get(0.0f, 1, 0.0f), sizeAtNaN = m_keySize.Get(NAN, 1, 0.0f);

    // The records are written in place of the pool's free room.
    tFXParticle* record = m_pParticles ? m_pParticles + m_nParticles : nullptr;
    int room = m_pParticles && m_nMaxParticles > m_nParticles ? m_nMaxParticles - m_nParticles : 0;
    int stored = 0;
    int32_t drawn[kRun * kDraws];
    uint8_t flips[kRun];
    for (int first = 0; first < count; first += kRun)
    {
        if (room == 0)
        {
            // Particles beyond the pool are drawn (the generator moves on) but not added.
            FXRandSkip(uint32_t(count - first) * uint32_t(perParticle));
            break;
        }
        const int n = count - first < kRun ? count - first : kRun;
        // Half the run's room or all of it: fixed counts the compiler fills in a few stores.
        for (int f = 0; f < fixedCount && n <= kRun / 2; ++f)
            for (int j = 0; j < kRun / 2; ++j)
                fixedTo[f][j] = fixedValue[f];
        for (int f = 0; f < fixedCount && n > kRun / 2; ++f)
            for (int j = 0; j < kRun; ++j)
                fixedTo[f][j] = fixedValue[f];
        // Without flip bits every draw goes to a range: each range takes its draws straight
        // from generator lanes one particle apart where it can, else the draws are made in full.
        // The ranges' lanes share their stride: only where they start differs.
        const uint32_t generator = crt_rand_state();
        tFXRandLanes lanes;
        bool fromLanes = flipBits == 0 && FXRandLanes(generator, 0, perParticle, &lanes);
        if (fromLanes)
        {
            uint32_t firsts[kValues];
            for (int r = 0; r < drawingCount; ++r)
                firsts[r] = FXRandAhead(generator, drawingSlot[r]);
            fromLanes = cFXRange::OfLanes(drawing, firsts, drawnTo, drawingCount, lanes, n);
        }
        if (fromLanes)
            FXRandSkip(uint32_t(n) * uint32_t(perParticle));
        else
        {
            FXRandFill(drawn, n * perParticle);
            for (int r = 0; r < drawingCount; ++r)
                drawing[r]->OfMany(drawn + drawingSlot[r], perParticle, drawnTo[r], n);
        }
        if (flipBits == 0)
            memset(flips, 0, sizeof flips);
        for (int j = 0; j < n && flipBits != 0; ++j)
        {
            int flip = 0;
            if (slot[kFlip0] >= 0)
                flip |= drawn[j * perParticle + slot[kFlip0]] % 2;
            if (slot[kFlip1] >= 0)
                flip |= (drawn[j * perParticle + slot[kFlip1]] % 2) << 1;
            flips[j] = uint8_t(flip);
        }
        const int added = n < room ? n : room;
        room -= added;
        stored += added;
        // The cone's tilts and turns, side by side: their sines and cosines made together.
        float angles[2 * kRun], sines[2 * kRun], cosines[2 * kRun];
        if (cone)
        {
            for (int j = 0; j < added; ++j)
            {
                angles[j] = values[kVelA][j] * 0.017453292f;
                angles[added + j] = values[kVelB][j] * 0.017453292f;
            }
            FXSinCosMany(angles, sines, cosines, 2 * added);
        }
        // The run's positions, velocities, spins and sizes side by side (loops without branches,
        // made in lanes by the compiler), then the records written once each.
        float px[kRun], py[kRun], pz[kRun], vx[kRun], vy[kRun], vz[kRun];
        const cVector3 at = m_pos, was = m_prevPos;
        // A system that stands (a start's burst): the way back is +0 whatever the fraction, and
        // the place less +0 is the place itself.
        const bool standing =
            PositiveZero(at.x - was.x) && PositiveZero(at.y - was.y) && PositiveZero(at.z - was.z);
        // A burst of no time that does not turn, eight particles or more, in AVX2 registers
        // (which place a standing system's particles themselves).
#if defined(__SSE2__)
        const bool inRegisters = !turning && still && added >= 8 && g_fxTrigLanes == 4;
#else
        const bool inRegisters = false;
#endif
        if (standing && !inRegisters)
            for (int j = 0; j < added; ++j)
            {
                px[j] = at.x + values[kPosX][j];
                py[j] = at.y + values[kPosY][j];
                pz[j] = at.z + values[kPosZ][j];
            }
        else if (!standing)
            for (int j = 0; j < added; ++j)
            {
                const float f = float(first + j) / float(count);
                px[j] = at.x - (at.x - was.x) * f + values[kPosX][j];
                py[j] = at.y - (at.y - was.y) * f + values[kPosY][j];
                pz[j] = at.z - (at.z - was.z) * f + values[kPosZ][j];
            }
        if (turning)
        {
            // The velocity in the system's frame.
            if (!cone)
            {
                const cVector3 base = m_velocityBase;
                for (int j = 0; j < added; ++j)
                {
                    vx[j] = base.x + values[kVelA][j];
                    vy[j] = base.y + values[kVelB][j];
                    vz[j] = base.z + values[kVelC][j];
                }
            }
            else
                for (int j = 0; j < added; ++j)
                {
                    vx[j] = sines[j] * cosines[added + j];
                    vy[j] = sines[j] * sines[added + j];
                    vz[j] = cosines[j];
                }
            // Turned into the world, then the cone's speed, then the multiplier.
            for (int j = 0; j < added; ++j)
            {
                rotation.At(m_angle, m_prevAngle, float(first + j) / float(count));
                const cVector3 v = FXMulRows(cVector3(vx[j], vy[j], vz[j]), rotation.m);
                vx[j] = v.x;
                vy[j] = v.y;
                vz[j] = v.z;
            }
            if (cone)
                for (int j = 0; j < added; ++j)
                {
                    vx[j] *= values[kVelC][j];
                    vy[j] *= values[kVelC][j];
                    vz[j] *= values[kVelC][j];
                }
            for (int j = 0; j < added; ++j)
            {
                vx[j] *= multiplier;
                vy[j] *= multiplier;
                vz[j] *= multiplier;
            }
        }
        else
        {
            tBurstColumns columns{sines,
                                  cosines,
                                  added,
                                  values[kVelA],
                                  values[kVelB],
                                  values[kVelC],
                                  m_velocityBase,
                                  {rotation.m[0][0], rotation.m[0][1], rotation.m[0][2],
                                   rotation.m[1][0], rotation.m[1][1], rotation.m[1][2],
                                   rotation.m[2][0], rotation.m[2][1], rotation.m[2][2]},
                                  multiplier,
                                  k,
                                  force,
                                  {px, py, pz, vx, vy, vz}};
#if defined(__SSE2__)
            if (inRegisters)
            {
                // The records of a start's burst straight from the registers.
                float qx[kRun], qy[kRun], qz[kRun], sizes[kRun], fold[6];
                const tStillRecords records{values[kSpin],
                                            values[kScale],
                                            values[kLife],
                                            flips,
                                            spinAt0,
                                            spinAtNaN,
                                            sizeAt0,
                                            sizeAtNaN,
                                            record,
                                            {qx, qy, qz, sizes},
                                            fold,
                                            {values[kPosX], values[kPosY], values[kPosZ]},
                                            at};
                using tRun = void (*)(const tBurstColumns&, const tStillRecords&);
                static constexpr tRun kRuns[2][2] = {
                    {StillRunAvx2<false, false>, StillRunAvx2<false, true>},
                    {StillRunAvx2<true, false>, StillRunAvx2<true, true>}};
                kRuns[cone != 0][standing](columns, records);
                record += added;
                WidenBoundsFolded(bound, qx, qy, qz, sizes, added, fold);
                continue;
            }
#endif
            TurnColumns(columns, cone != 0, still);
        }
        if (!still)
        {
            for (int j = 0; j < added; ++j)
            {
                tFXParticle& p = *record++;
                p.pos.Set(px[j], py[j], pz[j]);
                p.vel.Set(vx[j], vy[j], vz[j]);
                p.fRotation = values[kSpin][j];
                p.nFlip = flips[j];
                p.fSize = 0.0f;
                p.fScale = values[kScale][j];
                p.fLife = values[kLife][j];
                p.fAge = 0.0f;
                Step<false>(p, float(first + j) / float(count) * span, k, force, bound, collide);
            }
            continue;
        }
        // The step of no time, as Step makes it: a particle that does not move casts no ray,
        // and its tracks are read at the age worked out above.
        constexpr float dt = 0.0f, ageNow = 0.0f + dt;
        float spins[kRun], sizes[kRun];
        int from = 0;
#if defined(__SSE2__)
        {
            // The loop below four at a time: the same operations on the same values. 0 / life
            // is NaN exactly when the life is a zero or NaN.
            const __m128 zero = _mm_setzero_ps(), step = _mm_set1_ps(dt);
            const __m128 spin0 = _mm_set1_ps(spinAt0), spinNaN = _mm_set1_ps(spinAtNaN);
            const __m128 size0 = _mm_set1_ps(sizeAt0), sizeNaN = _mm_set1_ps(sizeAtNaN);
            for (; from + 4 <= added; from += 4)
            {
                const __m128 life = _mm_loadu_ps(values[kLife] + from);
                const __m128 nan = _mm_or_ps(_mm_cmpeq_ps(life, zero), _mm_cmpunord_ps(life, life));
                const __m128 w = _mm_or_ps(_mm_and_ps(nan, spinNaN), _mm_andnot_ps(nan, spin0));
                const __m128 turn = _mm_loadu_ps(values[kSpin] + from);
                const __m128 wdt = _mm_mul_ps(w, step);
                const __m128 up = _mm_cmpgt_ps(turn, zero);
                _mm_storeu_ps(spins + from, _mm_or_ps(_mm_and_ps(up, _mm_add_ps(turn, wdt)),
                                                      _mm_andnot_ps(up, _mm_sub_ps(turn, wdt))));
                const __m128 size = _mm_or_ps(_mm_and_ps(nan, sizeNaN), _mm_andnot_ps(nan, size0));
                _mm_storeu_ps(sizes + from, _mm_mul_ps(size, _mm_loadu_ps(values[kScale] + from)));
            }
        }
#endif
        for (int j = 0; j < added && turning; ++j)
        {
            const float ax = force.x - k * vx[j], ay = force.y - k * vy[j],
                        az = force.z - k * vz[j];
            vx[j] = vx[j] + ax * dt;
            vy[j] = vy[j] + ay * dt;
            vz[j] = vz[j] + az * dt;
            px[j] = px[j] + vx[j] * dt;
            py[j] = py[j] + vy[j] * dt;
            pz[j] = pz[j] + vz[j] * dt;
        }
        for (int j = from; j < added; ++j)
        {
            const float t = ageNow / values[kLife][j];
            const bool nan = t != t;
            const float w = nan ? spinAtNaN : spinAt0;
            const float turn = values[kSpin][j];
            const float more = turn + w * dt, less = turn - w * dt;
            spins[j] = turn > 0.0f ? more : less;
            sizes[j] = (nan ? sizeAtNaN : sizeAt0) * values[kScale][j];
        }
        int written = 0;
#if defined(__SSE2__)
        // Four records at a time: the run's columns turned into rows, three 16-byte rows a
        // record (the flip's padding bytes written as 0).
        static_assert(sizeof(tFXParticle) == 48 && offsetof(tFXParticle, vel) == 12 &&
                      offsetof(tFXParticle, fRotation) == 24 &&
                      offsetof(tFXParticle, nFlip) == 28 && offsetof(tFXParticle, fSize) == 32 &&
                      offsetof(tFXParticle, fAge) == 44);
        for (; written + 4 <= added; written += 4, record += 4)
        {
            const int j = written;
            int32_t flipBytes;
            memcpy(&flipBytes, flips + j, sizeof flipBytes);
            const __m128i zeroBytes = _mm_setzero_si128();
            const __m128 flip4 = _mm_castsi128_ps(_mm_unpacklo_epi16(
                _mm_unpacklo_epi8(_mm_cvtsi32_si128(flipBytes), zeroBytes), zeroBytes));
            __m128 a0 = _mm_loadu_ps(px + j), a1 = _mm_loadu_ps(py + j), a2 = _mm_loadu_ps(pz + j),
                   a3 = _mm_loadu_ps(vx + j);
            __m128 b0 = _mm_loadu_ps(vy + j), b1 = _mm_loadu_ps(vz + j),
                   b2 = _mm_loadu_ps(spins + j), b3 = flip4;
            __m128 c0 = _mm_loadu_ps(sizes + j), c1 = _mm_loadu_ps(values[kScale] + j),
                   c2 = _mm_loadu_ps(values[kLife] + j), c3 = _mm_set1_ps(ageNow);
            _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
            _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
            _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
            float* const out = reinterpret_cast<float*>(record);
            const __m128 rows[12] = {a0, b0, c0, a1, b1, c1, a2, b2, c2, a3, b3, c3};
            for (int r = 0; r < 12; ++r)
                _mm_storeu_ps(out + 4 * r, rows[r]);
        }
#endif
        for (int j = written; j < added; ++j)
        {
            tFXParticle& p = *record++;
            p.pos.Set(px[j], py[j], pz[j]);
            p.vel.Set(vx[j], vy[j], vz[j]);
            p.fRotation = spins[j];
            p.nFlip = flips[j];
            p.fSize = sizes[j];
            p.fScale = values[kScale][j];
            p.fLife = values[kLife][j];
            p.fAge = ageNow;
        }
        FXWidenBoundsMany(bound, px, py, pz, sizes, added);
    }
    m_nParticles += stored;
    m_bound = bound;
    UNGUARD;
}

int cObjFXPSSystem::SpawnOne(const cVector3& position, const cVector3& velocity, float scale,
                             float rotation, uint8_t flip, float life)
{
    if (!m_pParticles || m_nParticles >= m_nMaxParticles)
        return 0;
    tFXParticle& p = m_pParticles[m_nParticles++];
    p.pos = position;
    p.vel = velocity;
    p.fRotation = rotation;
    p.nFlip = flip;
    p.fSize = 0.0f;
    p.fScale = scale;
    p.fLife = life;
    p.fAge = 0.0f;
    return 1;
}

int cObjFXPSSystem::AutoSpawn(float seconds)
{
    GUARD("cObjFXPSSystem::AutoSpawn");
    return FXAutoSpawn(*this, seconds);
    UNGUARD;
}

// The step of every particle every frame: kept inline in the frame's loop, the rare bounce out
// of line.
template <bool kGrow>
__attribute__((always_inline)) inline void cObjFXPSSystem::Step(tFXParticle& p, float dt, float k,
                                                                const cVector3 force, tAABB& bound,
                                                                int collide)
{
    const cVector3 acc(force.x - k * p.vel.x, force.y - k * p.vel.y, force.z - k * p.vel.z);
    p.fAge += dt;
    p.vel.Set(p.vel.x + acc.x * dt, p.vel.y + acc.y * dt, p.vel.z + acc.z * dt);
    const cVector3 old = p.pos;
    p.pos.Set(p.pos.x + p.vel.x * dt, p.pos.y + p.vel.y * dt, p.pos.z + p.vel.z * dt);
    if (collide)
    {
        // The rare bounce works on a copy, so that the particle itself never needs an address
        // and a burst's new one stays in registers.
        tFXParticle moved = p;
        Collide(moved, old);
        p = moved;
    }
    const float t = p.fAge / p.fLife;
    const float w = m_keyRotAdd.Get(t, 1, 0.0f);
    if (p.fRotation > 0.0f)
        p.fRotation += w * dt;
    else
        p.fRotation -= w * dt;
    p.fSize = m_keySize.Get(t, 1, 0.0f) * p.fScale;
    if (kGrow)
        GrowBounds(bound, p.pos, cVector3(p.fSize, p.fSize, p.fSize));
    else
        WidenBounds(bound, p.pos, cVector3(p.fSize, p.fSize, p.fSize));
}

__attribute__((noinline)) void cObjFXPSSystem::Collide(tFXParticle& p, const cVector3& old)
{
    if (!g_world)
        return;
    cVector3 dir = VectorSubtract(p.pos, old);
    const float dist = dir.Length();
    // A particle that did not move has no direction to cast along.
    if (!(dist > 0.0f) || !std::isfinite(dist))
        return;
    dir = VectorScale(dir, 1.0f / dist);
    tRayHit hit;
    // Only a surface met on the way bounces: a spark born on a brush's face starts inside it
    // (-1) and leaves it as it flies, with no normal to turn by.
    if (g_world->RayHit(old, dir, dist, &hit, 0x435) == 1)
    {
        const float vn = DotProduct(p.vel, hit.m_normal);
        p.vel.Set(p.vel.x - 2.0f * vn * hit.m_normal.x, p.vel.y - 2.0f * vn * hit.m_normal.y,
                  p.vel.z - 2.0f * vn * hit.m_normal.z);
        p.pos = old;
    }
}

void cObjFXPSSystem::UpdateOne(tFXParticle& p, float dt)
{
    Step<false>(p, dt, FrictionFactor(m_nFrictionType, m_fFriction), m_force, m_bound,
                m_bCollision);
}

void cObjFXPSSystem::UpdatePos(float seconds)
{
    // The bounds and the force in locals: the particles' stores cannot change them.
    tAABB bound{};
    const float k = FrictionFactor(m_nFrictionType, m_fFriction);
    const cVector3 force = m_force;
    const int collide = m_bCollision;
    const int n = m_nParticles;
    tFXParticle* const particles = m_pParticles;
    int firstDead = n;
    int i = 0;
    // While the bounds are a point a particle's box replaces them; once they hold a box of some
    // size they only grow, and the rest of the loop needs no test.
    for (; i < n && EmptyBounds(bound); ++i)
    {
        tFXParticle& p = particles[i];
        Step<false>(p, seconds, k, force, bound, collide);
        if (p.fAge >= p.fLife && i < firstDead)
            firstDead = i;
    }
    for (; i < n; ++i)
    {
        tFXParticle& p = particles[i];
        Step<true>(p, seconds, k, force, bound, collide);
        if (p.fAge >= p.fLife && i < firstDead)
            firstDead = i;
    }
    m_firstDead = firstDead;
    m_bound = bound;
}

void cObjFXPSSystem::Ellimination()
{
    ElliminateFrom(0);
}

void cObjFXPSSystem::ElliminateFrom(int first)
{
    GUARD("cObjFXPSSystem::Ellimination");
    int kept = first;
    for (int i = first; i < m_nParticles; ++i)
        if (!(m_pParticles[i].fAge >= m_pParticles[i].fLife))
        {
            if (kept != i)
                m_pParticles[kept] = m_pParticles[i];
            ++kept;
        }
    m_nParticles = kept;
    if (m_bAutoSpawn || m_nParticles != 0 || !m_bAutoRemove)
        return;
    if (m_nSound != -1 && !m_bSoundLoop && g_soundInterface)
    {
        int state = 0;
        if (g_soundInterface->Geti(m_nSound, 6, &state) && (state & 1))
            return;
    }
    m_flags |= 0x2;
    UNGUARD;
}

void cObjFXPSSystem::Update(float seconds)
{
    GUARD("cObjFXPSSystem::Update");
    if (m_nShader == -1)
        return;
    UpdatePos(seconds);
    const int moved = m_nParticles;
    AutoSpawn(seconds);
    // The moved particles before the first whose time ran out all stay: the removal starts there
    // or at the ones just born, which the same frame still removes.
    ElliminateFrom(m_firstDead < moved ? m_firstDead : moved);
    // A system with nothing alive (between sparse emissions, or waiting for its sound) is the
    // point where it stands, not the world's origin, which its frame's bounds start from.
    if (m_nParticles == 0)
        m_bound.m_min = m_bound.m_max = m_pos;
    m_localBound.m_min = VectorSubtract(m_bound.m_min, m_pos);
    m_localBound.m_max = VectorSubtract(m_bound.m_max, m_pos);
    UNGUARD;
}

void cObjFXPSSystem::Draw()
{
    GUARD("cObjFXPSSystem::Draw");
    if (m_nShader == -1 || !render)
        return;
    const float light = m_fLightLevel < 0.2f ? 0.2f : m_fLightLevel;
    const int rectLoop = m_bAnimLoop ? 0 : 1;
    const cFXColourReader colourAt(m_keyAlpha, m_keyRed, m_keyGreen, m_keyBlue);
    // The colours and rectangles of a run of particles first, then their sprites: between two
    // calls into the renderer the tracks stay in registers and the divisions overlap.
    constexpr int kRun = 64;
    uint32_t colours[kRun];
    tTextureRect uvs[kRun];
    for (int first = 0; first < m_nParticles; first += kRun)
    {
        const int count = m_nParticles - first < kRun ? m_nParticles - first : kRun;
        const tFXParticle* run = m_pParticles + first;
        for (int i = 0; i < count; ++i)
        {
            const tFXParticle& p = run[i];
            const float t = p.fAge / p.fLife;
            uint32_t colour = colourAt.At(t);
            tFXRect rect{0.0f, 0.0f, 1.0f, 1.0f};
            m_keyRect.Get(m_bAnimByAge ? p.fAge : t, rectLoop, &rect);
            if (m_bUseLightLevel)
            {
                const uint32_t r = uint32_t(float((colour >> 16) & 0xFF) * light);
                const uint32_t g = uint32_t(float((colour >> 8) & 0xFF) * light);
                const uint32_t b = uint32_t(float(colour & 0xFF) * light);
                colour = (colour & 0xFF000000u) | r << 16 | g << 8 | b;
            }
            colours[i] = colour;
            uvs[i] = tTextureRect{rect.u0, rect.v0, rect.u1, rect.v1};
        }
        for (int i = 0; i < count; ++i)
        {
            const tFXParticle& p = run[i];
            if (m_nType == 0)
                render->DrawPointSprite(p.pos, p.fSize, p.fRotation, colours[i], uvs[i], m_nShader);
            else if (m_nType == 1 &&
                     (p.pos.x != m_pos.x || p.pos.y != m_pos.y || p.pos.z != m_pos.z))
                render->DrawLineSprite(m_pos, p.pos, p.fSize, p.fSize, colours[i], uvs[i],
                                       m_nShader);
        }
    }
    UNGUARD;
}

void cObjFXPSSystem::Spawn()
{
    GUARD("cObjFXPSSystem::Spawn");
    if (m_scriptName && *m_scriptName)
    {
        const cVector3 pos = m_pos, ang = m_angle;
        Init(pos, ang, 0, m_scriptName);
    }
    if (!m_scriptName || !*m_scriptName || m_nShader == -1)
        m_flags |= 0x2;
    UNGUARD;
}

cObjEntity* CreatecObjFXPSSystem()
{
    GUARD("CreatecObjFXPSSystem");
    return SNEW cObjFXPSSystem;
    UNGUARD;
}
