/*
 * Init turns a list of cut models into pieces, loads the motion values of a style and gives the
 * first push. From then on Update drives UpdatePos, which runs UpdateOne on the pieces, and Draw
 * copies each piece's position and angles back into its model. Angles are kept in degrees and
 * turned into rows only where they are needed. The splash clock at the top is shared by all the
 * debris in the process, while the rest of the state belongs to one entity. SetStyle has to run
 * before Push, because the pushes read the radius, power and scatter it stores.
 */
#include "fx/FXBreakSystem.h"

#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "fx/FXClientServices.h"
#include "fx/FXKeyTrack.h"
#include "fx/FXPSSystem.h"
#include "fx/FXPool.h"
#include "platform/Crt.h"
#include "platform/Time.h"
#include "render/Render.h"
#include "world/brushmodel/BspModel.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"

#include <cmath>
#include <cstring>

// The class table in FXClasses.cpp points at this record, and the row's position there gives the
// class id.
cEntityReplicator cObjFXBreakSystem::s_replicator = {
    "cObjFXBreakSystem",
    static_cast<int32_t>(sizeof(cObjFXBreakSystem)),
    "fx_break_system",
    -1,
    nullptr,
    nullptr,
    1,
    0xFFFFFF,
    "fx_break_system",
    "",
};
// Chained to the keys of cObjEntity, the parent that ParseKey also passes its keys to.
cEntityClassKeys cObjFXBreakSystem::s_classKeys(&cObjFXBreakSystem::s_replicator,
                                                &cObjEntity::s_classKeys, 1, 1, 1, -1, -1, -1);

namespace
{
uint32_t s_lastSplashTick = 0;
// Kept apart from the tick because 0 is a valid tick: without it, a first splash within 200 ms of
// tick 0 would be silent.
int s_splashPlayed = 0;

// atan2f answers in radians and FXRotationRows takes them, while the pieces hold degrees, so both
// factors are needed.
constexpr float kToDegrees = 57.295776f;
constexpr float kToRadians = 0.017453292f;

// Brings an angle into -180 to 180, so that a difference of two angles becomes the shortest turn:
// 350 gives -10 and -190 gives 170.
float WrapDegrees(float a)
{
    // fmodf keeps the sign and leaves less than a full turn, so one correction below is enough.
    a = fmodf(a, 360.0f);
    if (a > 180.0f)
        a -= 360.0f;
    else if (a < -180.0f)
        a += 360.0f;
    return a;
}

// Adds a temporary entity of the class to the manager, started by the caller's function.
template <class T, class F> void AddEffect(cObjManager* manager, const char* scriptName, F start)
{
    // The cast below is unchecked: the script name has to be the one that creates a T.
    cObjEntity* entity = manager->CreateEntity(scriptName, 1);
    if (!entity)
        return;
    // Started before it is handed over, so the manager never receives an effect that has not been
    // initialised.
    start(*static_cast<T*>(entity));
    // A negative answer means the manager did not take the entity, so it is still ours to release.
    if (manager->AddTempEntity(entity) < 0)
        entity->Release();
}
} // namespace

void ResetFXSplashClock()
{
    s_lastSplashTick = 0;
    s_splashPlayed = 0;
}

cObjFXBreakSystem::cObjFXBreakSystem()
    : m_fLife(0.0f), m_bDirectedPush(0), m_bTumble(0), m_fPushRadius(1.0f), m_fPushPower(0.0f),
      m_fDensity(1.0f), m_fDrag(0.0f), m_vScatter(0.0f, 0.0f, 0.0f), m_bCollide(1), m_fBounce(0.0f),
      m_vBounceScatter(0.0f, 0.0f, 0.0f), m_fTime(0.0f), m_nPieces(0),
      m_pieces(nullptr), m_piecesBound{}
{
}

cObjFXBreakSystem::~cObjFXBreakSystem()
{
    GUARD("cObjFXBreakSystem::~cObjFXBreakSystem");
    Destroy();
    UNGUARD;
}

cEntityReplicator* cObjFXBreakSystem::GetReplicator()
{
    return &s_replicator;
}

void cObjFXBreakSystem::DumpKeys(FILE* file)
{
    GUARD("cObjFXBreakSystem::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjFXBreakSystem::ParseKey(const char* key, const char* value)
{
    return cObjEntity::ParseKey(key, value);
}

void cObjFXBreakSystem::Precache() {}

// Both the destructor and Init come through here. The null pointer and the zero count left behind
// make a second call do nothing.
void cObjFXBreakSystem::Destroy()
{
    GUARD("cObjFXBreakSystem::Destroy");
    for (int i = 0; i < m_nPieces; ++i)
        if (m_pieces[i].model)
            SDELETE(m_pieces[i].model);
    if (m_pieces)
        SFREE(m_pieces);
    m_pieces = nullptr;
    m_nPieces = 0;
    UNGUARD;
}

// Loads one row of the table into the members, using the same scatter on all three axes.
void cObjFXBreakSystem::SetStyle(int style)
{
    struct tStyle
    {
        float life;
        int directed, tumble;
        float radius, power, density, drag, scatter, bounce, bounceScatter;
    };
    static const tStyle kStyles[5] = {
        {10.0f, 1, 1, 1.0f, 8.0f, 1000.0f, 0.3f, 0.1f, 0.3f, 0.5f},
        {0.0f, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, // style 1: not used
        {10.0f, 1, 0, 2.0f, 5.0f, 2000.0f, 0.4f, 0.2f, 0.3f, 0.5f},
        {10.0f, 1, 0, 0.2f, 0.0f, 1000.0f, 1.0f, 0.0f, 0.2f, 0.0f},
        {10.0f, 0, 0, 8.0f, 10.0f, 500.0f, 0.5f, 1.0f, 0.4f, 0.5f},
    };
    // Only the low byte counts: 256 selects style 0, and -1 becomes 255, which is above the table.
    const int s = style & 0xFF;
    // Style 1 and styles above 4 keep the constructor's values: life 0, gone at once.
    if (s == 1 || s > 4)
        return;
    const tStyle& t = kStyles[s];
    m_fLife = t.life;
    m_bDirectedPush = t.directed;
    m_bTumble = t.tumble;
    m_fPushRadius = t.radius;
    m_fPushPower = t.power;
    m_fDensity = t.density;
    m_fDrag = t.drag;
    m_vScatter.Set(t.scatter, t.scatter, t.scatter);
    m_fBounce = t.bounce;
    m_vBounceScatter.Set(t.bounceScatter, t.bounceScatter, t.bounceScatter);
    m_bCollide = 1;
}

// The floor keeps the mass that UpdateOne divides by away from zero. A flat 2 by 1 by 0 piece
// gives 2 * 1 * 0.02 = 0.04, which is raised to 0.1.
float cObjFXBreakSystem::MassVolume(const cBspModel& model)
{
    float v = 1.0f;
    for (float size : model.m_extents)
        v *= size == 0.0f ? 0.02f : size;
    return v < 0.1f ? 0.1f : v;
}

// Row 2 is taken as forward and row 1 as up. A forward row of (1, 0, 0) gives yaw 90 and pitch 0.
// This is the way back from FXRotationRows, which Draw uses to rebuild the rotation from the
// angles.
cVector3 cObjFXBreakSystem::AnglesOf(const float m[3][3])
{
    const cVector3 f(m[2][0], m[2][1], m[2][2]);
    const cVector3 u(m[1][0], m[1][1], m[1][2]);
    const float yaw = atan2f(f.x, f.z);
    const float pitch = atan2f(-f.y, sqrtf(f.x * f.x + f.z * f.z));
    // The up row turned back by the yaw and the pitch: what is left of it is the roll.
    float p[3][3];
    FXRotationRows(pitch, yaw, 0.0f, p);
    const float ux = u.x * p[0][0] + u.y * p[0][1] + u.z * p[0][2];
    const float uy = u.x * p[1][0] + u.y * p[1][1] + u.z * p[1][2];
    const float roll = atan2f(-ux, uy);
    return cVector3(pitch * kToDegrees, yaw * kToDegrees, roll * kToDegrees);
}

// Takes over both the array and the models whatever the outcome, so the caller must not touch
// either afterwards. One unusable entry rejects the whole list.
void cObjFXBreakSystem::Init(const cVector3& point, const cVector3& direction, int count,
                             cBspModel** pieces, int style)
{
    GUARD("cObjFXBreakSystem::Init");
    m_properties |= 0x2000;
    SetStyle(style);
    m_pos = point;
    m_angle = direction;
    m_fTime = 0.0f;
    bool usable = pieces && count > 0;
    for (int i = 0; usable && i < count; ++i)
        usable = pieces[i] && pieces[i]->m_brushCount > 0;
    if (!usable)
    {
        // Pieces nobody can use would otherwise be lost with the array.
        if (pieces)
        {
            for (int i = 0; i < count; ++i)
                if (pieces[i])
                    SDELETE(pieces[i]);
            SFREE(pieces);
        }
        return;
    }
    // Pieces from an earlier Init are let go only once the new list is known to be usable.
    Destroy();
    // The memory comes without constructors having run, so the loop below has to fill every field
    // of a piece.
    m_pieces = static_cast<tFXBreakPiece*>(SMALLOC(size_t(count) * sizeof(tFXBreakPiece)));
    for (int i = 0; i < count; ++i)
    {
        cBspModel* model = pieces[i];
        tFXBreakPiece& p = m_pieces[i];
        // Position and angles come from the model itself, so the debris starts exactly where the
        // unbroken shape stood.
        p.position = model->m_position;
        p.velocity.Set(0.0f, 0.0f, 0.0f);
        p.angles = AnglesOf(model->m_rotation.m);
        p.spin.Set(0.0f, 0.0f, 0.0f);
        p.settle = 32;
        p.bounds = model->m_bounds;
        p.model = model;
    }
    // Set once the array is filled, and before Push, which loops over this count.
    m_nPieces = count;
    m_piecesBound.m_min = m_pieces[0].position;
    m_piecesBound.m_max = m_pieces[0].position;
    for (int i = 1; i < count; ++i)
    {
        const cVector3& q = m_pieces[i].position;
        m_piecesBound.m_min.Set(fminf(m_piecesBound.m_min.x, q.x),
                                fminf(m_piecesBound.m_min.y, q.y),
                                fminf(m_piecesBound.m_min.z, q.z));
        m_piecesBound.m_max.Set(fmaxf(m_piecesBound.m_max.x, q.x),
                                fmaxf(m_piecesBound.m_max.y, q.y),
                                fmaxf(m_piecesBound.m_max.z, q.z));
    }
    // The bounds cover the positions of the pieces, not their extents.
    m_bound = m_piecesBound;
    m_localBound.m_min = VectorSubtract(m_bound.m_min, m_pos);
    m_localBound.m_max = VectorSubtract(m_bound.m_max, m_pos);
    if (m_bDirectedPush)
        Push(point, direction);
    else
        Push(point);
    // Only the array goes; the models now belong to m_pieces.
    SFREE(pieces);
    UNGUARD;
}

// Adds a random offset to each axis of the unit direction, then restores the speed. With a scatter
// of 0.1 an axis moves by at most 0.1 before the direction is normalised again.
void cObjFXBreakSystem::Scatter(cVector3& velocity) const
{
    const float speed = velocity.Length();
    // A piece at rest has no direction, and the division below would be by zero.
    if (speed == 0.0f)
        return;
    cVector3 dir = VectorScale(velocity, 1.0f / speed);
    dir.x += FXRandRange(-m_vScatter.x, m_vScatter.x);
    dir.y += FXRandRange(-m_vScatter.y, m_vScatter.y);
    dir.z += FXRandRange(-m_vScatter.z, m_vScatter.z);
    dir.Normalize();
    velocity = VectorScale(dir, speed);
}

// The push falls off linearly to nothing at the radius, and pieces beyond it are left alone. Style
// 4 has radius 8 and power 10, so a piece 2 away gets (1 - 2/8) * 10 = 7.5.
void cObjFXBreakSystem::Push(const cVector3& point)
{
    GUARD("cObjFXBreakSystem::Push - radial");
    // Written as a negation so that a NaN radius is turned away along with zero and negative ones.
    if (!(m_fPushRadius > 0.0f))
        return;
    for (int i = 0; i < m_nPieces; ++i)
    {
        tFXBreakPiece& p = m_pieces[i];
        const cVector3 d = VectorSubtract(p.position, point);
        const float dist = d.Length();
        // A piece at the break point has no way out to be pushed along.
        const cVector3 n = dist != 0.0f ? VectorScale(d, 1.0f / dist) : g_vectorZero;
        if (dist > m_fPushRadius)
            continue;
        const float s = (1.0f - dist / m_fPushRadius) * m_fPushPower;
        const cVector3 push = VectorScale(n, s);
        p.velocity = VectorAdd(p.velocity, push);
        Scatter(p.velocity);
        p.spin.Set(p.spin.x + 10.0f * push.x * p.velocity.x,
                   p.spin.y + 10.0f * push.y * p.velocity.y,
                   p.spin.z + 10.0f * push.z * p.velocity.z);
    }
    UNGUARD;
}

// Unlike the radial push there is no falloff: pieces within the radius get the full power along
// the direction. The direction is not normalised here, so its length scales the push.
void cObjFXBreakSystem::Push(const cVector3& point, const cVector3& direction)
{
    GUARD("cObjFXBreakSystem::Push - directed");
    if (!(m_fPushRadius > 0.0f))
        return;
    for (int i = 0; i < m_nPieces; ++i)
    {
        tFXBreakPiece& p = m_pieces[i];
        const cVector3 d = VectorSubtract(p.position, point);
        const float dist = d.Length();
        const cVector3 n = dist != 0.0f ? VectorScale(d, 1.0f / dist) : g_vectorZero;
        // Pieces out of reach still get a random strength from 0 up to 1, so none of them simply
        // drops.
        const float k = dist <= m_fPushRadius ? m_fPushPower : float(fmod(rand() * 0.01, 1.0));
        p.velocity = VectorAdd(p.velocity, VectorScale(direction, k));
        Scatter(p.velocity);
        for (int c = 0; c < 3; ++c)
        {
            // A random part from -1 up to 1, plus a part that grows with the speed along the line
            // from the break point; the coin toss below picks the sense of the turn.
            const float t =
                (float(fmod(rand() * 0.01, 2.0)) - 1.0f) + n[c] * p.velocity[c] * k * 5.0f;
            if (rand() & 1)
                p.spin[c] += t;
            else
                p.spin[c] -= t;
        }
    }
    UNGUARD;
}

// Once the life is over the pieces stop moving and only the flag is raised. The time is added
// first, so a life of 0 ends on the first call.
void cObjFXBreakSystem::Update(float seconds)
{
    GUARD("cObjFXBreakSystem::Update");
    m_fTime += seconds;
    if (m_fTime >= m_fLife)
        m_flags |= 0x2;
    else
        UpdatePos(seconds);
    UNGUARD;
}

void cObjFXBreakSystem::UpdatePos(float seconds)
{
    GUARD("cObjFXBreakSystem::UpdatePos");
    if (m_nPieces < 1)
        return;
    // UpdateOne only ever widens m_bound, so it has to be restarted here each time or it would
    // keep every place the debris has been.
    m_bound.m_min = m_pieces[0].position;
    m_bound.m_max = m_pieces[0].position;
    for (int i = 0; i < m_nPieces; ++i)
        UpdateOne(m_pieces[i], seconds);
    m_localBound.m_min = VectorSubtract(m_bound.m_min, m_pos);
    m_localBound.m_max = VectorSubtract(m_bound.m_max, m_pos);
    UNGUARD;
}

// One step: integrate, tumble, trace the path just travelled, then answer what it hit. A piece
// whose settle count has reached 0 skips the movement and the trace but still counts in the
// bounds.
void cObjFXBreakSystem::UpdateOne(tFXBreakPiece& p, float dt)
{
    const float mass = m_fDensity * MassVolume(*p.model);
    // Gravity comes out as -9.81 for any mass, while drag is divided by it, so light pieces are
    // slowed more.
    const cVector3 a(-m_fDrag * p.velocity.x / mass,
                     (-9.81f * mass - m_fDrag * p.velocity.y) / mass,
                     -m_fDrag * p.velocity.z / mass);
    const cVector3 previous = p.position;
    if (p.settle > 0)
    {
        // Velocity is advanced before position, so the new speed already applies to this step.
        p.velocity = VectorAdd(p.velocity, VectorScale(a, dt));
        p.position = VectorAdd(p.position, VectorScale(p.velocity, dt));
        const float grow = m_fDrag * dt;
        p.spin.Set(p.spin.x + grow, p.spin.y + grow, p.spin.z + grow);
        p.angles = VectorAdd(p.angles, VectorScale(p.spin, dt));
    }
    if (m_bTumble && p.spin.Length() < 200.0f)
        for (int c = 0; c < 3; ++c)
        {
            // fmod by zero would give NaN and spoil the spin for good.
            if (p.velocity[c] == 0.0f)
                continue;
            // The result takes the sign of the first argument, so the step is never negative even
            // when the velocity is; the branches below make it strengthen the present turn.
            const float step = float(fmod(rand() * 0.01, double(4.0f * p.velocity[c])));
            if (p.spin[c] >= 0.0f)
                p.spin[c] += step;
            else
                p.spin[c] -= step;
        }
    if (m_bCollide && p.settle > 0 && g_world)
    {
        cVector3 dir = VectorSubtract(p.position, previous);
        const float dist = dir.Length();
        tRayHit hit;
        // A step of zero length has no direction to trace, and one that is not finite cannot be
        // traced.
        if (dist > 0.0f && std::isfinite(dist) &&
            g_world->RayHit(previous, VectorScale(dir, 1.0f / dist), dist, &hit, 0xC35))
        {
            if (hit.m_kind == BSP_HIT_WORLD || hit.m_kind == BSP_HIT_BRUSH)
            {
                const cVector3& n = hit.m_normal;
                // Removes the speed into the surface and returns a share of it. With bounce 0.3,
                // falling at -10 onto a floor gives vn = 1.3 * -10 = -13, and so a speed of 3
                // upwards.
                const float vn = (1.0f + m_fBounce) * DotProduct(n, p.velocity);
                p.velocity = VectorSubtract(p.velocity, VectorScale(n, vn));
                // Back to the start of the step, which keeps the piece on the near side of the
                // surface.
                p.position = previous;
                p.spin = VectorScale(p.spin, m_fBounce);
                const float speed = p.velocity.Length();
                if (speed != 0.0f)
                {
                    cVector3 d = VectorScale(p.velocity, 1.0f / speed);
                    // The scatter is scaled by the spin, already damped above, so a piece that
                    // does not turn bounces straight. The speed is restored afterwards.
                    d.x += FXRandRange(-m_vBounceScatter.x, m_vBounceScatter.x) * p.spin.x * 0.1f;
                    d.y += FXRandRange(-m_vBounceScatter.y, m_vBounceScatter.y) * p.spin.y * 0.1f;
                    d.z += FXRandRange(-m_vBounceScatter.z, m_vBounceScatter.z) * p.spin.z * 0.1f;
                    d.Normalize();
                    p.velocity = VectorScale(d, speed);
                }
                // The order of the tests matters: a bounce faster than 10 does not use up the
                // count. On the last one the piece is put at the hit point, lifted slightly off
                // the surface, and stays there.
                if (p.velocity.Length() <= 10.0f && --p.settle == 0)
                    p.position = VectorAdd(hit.m_point, VectorScale(n, 0.008f));
                if (m_bTumble)
                {
                    // Lying flat: the axis of the smallest size points along the normal.
                    const float* s = p.model->m_extents;
                    // Ties keep axis 1, because the other two need a strictly smaller size.
                    int axis = 1;
                    if (s[0] < s[1] && s[0] < s[2])
                        axis = 0;
                    else if (s[2] < s[0] && s[2] < s[1])
                        axis = 2;
                    float r[3][3];
                    FXRotationRows(p.angles.x * kToRadians, p.angles.y * kToRadians,
                                   p.angles.z * kToRadians, r);
                    const int b = (axis + 1) % 3, c = (axis + 2) % 3;
                    cVector3 rb(r[b][0], r[b][1], r[b][2]);
                    // Takes out the part along the normal, leaving the piece's own heading within
                    // the surface. If nothing remains, row b was parallel to the normal and row c
                    // is used instead.
                    rb = VectorSubtract(rb, VectorScale(n, DotProduct(rb, n)));
                    if (!rb.Normalize())
                    {
                        rb.Set(r[c][0], r[c][1], r[c][2]);
                        rb = VectorSubtract(rb, VectorScale(n, DotProduct(rb, n)));
                        rb.Normalize();
                    }
                    // b and c follow axis in cyclic order, so this cross product keeps the three
                    // rows right-handed for any choice of axis.
                    const cVector3 rc = CrossProduct(n, rb);
                    float t[3][3];
                    const cVector3* rows[3];
                    rows[axis] = &n;
                    rows[b] = &rb;
                    rows[c] = &rc;
                    for (int i = 0; i < 3; ++i)
                        t[i][0] = rows[i]->x, t[i][1] = rows[i]->y, t[i][2] = rows[i]->z;
                    const cVector3 target = AnglesOf(t);
                    // Each bounce turns the piece a tenth of the shortest way: from 0 to a target
                    // of 350 the difference wraps to -10 and the step is -1.
                    for (int i = 0; i < 3; ++i)
                        p.angles[i] += WrapDegrees(target[i] - p.angles[i]) * 0.1f;
                }
            }
            else if (hit.m_kind == BSP_HIT_CONTENT &&
                     (hit.m_contentBefore == 1 || hit.m_contentAfter == 1))
                Splash(p, hit.m_point);
        }
    }
    m_bound.m_min.Set(fminf(m_bound.m_min.x, p.position.x), fminf(m_bound.m_min.y, p.position.y),
                      fminf(m_bound.m_min.z, p.position.z));
    m_bound.m_max.Set(fmaxf(m_bound.m_max.x, p.position.x), fmaxf(m_bound.m_max.y, p.position.y),
                      fmaxf(m_bound.m_max.z, p.position.z));
}

// The raw product of the sizes picks the large or the small splash. MassVolume would not do, as
// its floor of 0.1 lies above the limit; a piece with a zero size therefore makes the small,
// silent one.
void cObjFXBreakSystem::Splash(const tFXBreakPiece& p, const cVector3& point)
{
    GUARD("cObjFXBreakSystem::Splash");
    // Only the client's debris splashes; its effects join the client's temporary entities.
    if (!m_owner || m_owner->IsServer())
        return;
    const cVector3 at(point.x, point.y + 0.5f, point.z);
    // Every spray of a splash leaves upwards.
    const cVector3 up(-90.0f, 0.0f, 0.0f);
    const float* s = p.model->m_extents;
    if (s[0] * s[1] * s[2] > 0.001f)
    {
        AddEffect<cObjFXPool>(m_owner, "fx_pool", [&](cObjFXPool& e) { e.Init(at, 1); });
        AddEffect<cObjFXPSSystem>(m_owner, "fx_ps_system",
                                  [&](cObjFXPSSystem& e) { e.Init(at, up, 32, uint8_t(21)); });
        AddEffect<cObjFXPSSystem>(m_owner, "fx_ps_system",
                                  [&](cObjFXPSSystem& e) { e.Init(at, up, 8, uint8_t(23)); });
        const uint32_t now = GetTickCount();
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x20
        // it is 48 ms. The clock advances only when a sound is really played.
        if (g_fxClientServices.PlaySplashSound &&
            (!s_splashPlayed || now - s_lastSplashTick >= 200))
        {
            s_splashPlayed = 1;
            s_lastSplashTick = now;
            g_fxClientServices.PlaySplashSound(at);
        }
    }
    else
    {
        AddEffect<cObjFXPool>(m_owner, "fx_pool", [&](cObjFXPool& e) { e.Init(at, 2); });
        AddEffect<cObjFXPSSystem>(m_owner, "fx_ps_system",
                                  [&](cObjFXPSSystem& e) { e.Init(at, up, 4, uint8_t(24)); });
        AddEffect<cObjFXPSSystem>(m_owner, "fx_ps_system",
                                  [&](cObjFXPSSystem& e) { e.Init(at, up, 8, uint8_t(22)); });
    }
    UNGUARD;
}

void cObjFXBreakSystem::Draw()
{
    GUARD("cObjFXBreakSystem::Draw");
    // Besides hiding expired debris, this guarantees a life above 0, so the division by half of it
    // below is defined.
    if (!(m_fTime < m_fLife) || !render)
        return;
    if (rUseLights && g_lightEngine)
    {
        render->ClearAllLights();
        // One set of lights, gathered over the bound that Init stored, serves all the pieces.
        g_lightEngine->LightsOnBound(m_piecesBound);
        render->SetAmbient(g_lightEngine->GetAmbientColor());
        for (int i = 0; i < g_lightEngine->GetLightsCount(); ++i)
        {
            D3DLIGHT8 light;
            int index = 0;
            g_lightEngine->GetLight(i, &light, &index);
            render->AddLight(&light);
        }
    }
    const float half = m_fLife * 0.5f;
    // With a life of 10 the debris is at full strength until 5, at 0.5 by 7.5, and close to 0 just
    // before the end.
    const float fade = m_fTime < half ? 1.0f : 1.0f - (m_fTime - half) / half;
    for (int i = 0; i < m_nPieces; ++i)
    {
        tFXBreakPiece& p = m_pieces[i];
        float r[3][3];
        FXRotationRows(p.angles.x * kToRadians, p.angles.y * kToRadians, p.angles.z * kToRadians,
                       r);
        cMatrix3 rotation;
        memcpy(rotation.m, r, sizeof r);
        p.model->SetPos(p.position.x, p.position.y, p.position.z);
        p.model->SetRot(rotation);
        p.model->SetDrawColor(fade);
        p.model->Draw();
    }
    UNGUARD;
}

// The class table holds this function as the maker of the class.
cObjEntity* CreatecObjFXBreakSystem()
{
    GUARD("CreatecObjFXBreakSystem");
    return SNEW cObjFXBreakSystem;
    UNGUARD;
}
