/*
 * Simulates bones as four particles held by six links, and reads position and axes back from where
 * the particles have gone. The pose setters only record values; Create turns them into particle
 * places and link ends, so it has to follow them and any sharing of particles. A mesh joint puts
 * one bone's particle pointer into another's table, and motion passes between bones through that
 * common particle. The mesh's Create poses, joints and places nine bones in a fixed order, and its
 * Update steps them one after another.
 */
#include "physics/PhysBone.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "physics/PhysParticle.h"

#include <cmath>

namespace
{
constexpr float kSqrt3 = 1.7320508f;
constexpr float kPi = 3.14159265358979323846f;

// Link k of a bone joins these two particles.
constexpr int kLinkEnds[cPhysBone::kLinks][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}, {3, 1}};

cVector3 Current(const cPhysParticle* p)
{
    return p->m_pos;
}

// The rotation by an angle in radians about a world axis (0 x, 1 y, 2 z), for row vectors: a
// positive turn about z takes the x axis towards the y axis.
cMatrix3 AxisRotation(int axis, float radians)
{
    const float c = cosf(radians), s = sinf(radians);
    cMatrix3 m = g_identity33;
    // The two axes that turn, in cyclic order, which keeps the sign the same for each axis: z
    // gives a = x, b = y, and y gives a = z, b = x. A quarter turn about z makes row 0 (0, 1, 0).
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    m.m[a][a] = c;
    m.m[a][b] = s;
    m.m[b][a] = -s;
    m.m[b][b] = c;
    return m;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// cPhysBone

cPhysBone::cPhysBone()
    : m_length(0.0f), m_width(0.0f), m_orientation(g_identity33), m_pos(g_vectorZero)
{
    GUARD("cPhysBone::cPhysBone");
    for (int i = 0; i < kParticles; ++i)
        m_particles[i] = m_ownParticles[i] = nullptr;
    for (int i = 0; i < kLinks; ++i)
        m_links[i] = m_ownLinks[i] = nullptr;
    for (int i = 0; i < kParticles; ++i)
    {
        m_ownParticles[i] = SNEW cPhysParticle;
        m_ownParticles[i]->m_index = i;
        m_particles[i] = m_ownParticles[i];
    }
    for (int i = 0; i < kLinks; ++i)
        m_links[i] = m_ownLinks[i] = SNEW cPhysLink;
    UNGUARD;
}

cPhysBone::~cPhysBone()
{
    GUARD("cPhysBone::~cPhysBone");
    // Walks the owned tables, not m_particles and m_links: a shared particle may already have gone
    // with its owner. The mesh deletes bone 0 first, while bone 1 still points at bone 0's
    // particle 3.
    for (cPhysParticle*& p : m_ownParticles)
        if (p)
        {
            SDELETE(p);
            p = nullptr;
        }
    for (cPhysLink*& l : m_ownLinks)
        if (l)
        {
            SDELETE(l);
            l = nullptr;
        }
    UNGUARD;
}

// Only recorded; the particles stay where they are until Create.
void cPhysBone::SetPosition(const cVector3& p)
{
    m_pos = p;
}

void cPhysBone::SetOrientation(const cMatrix3& m)
{
    m_orientation = m;
}

void cPhysBone::SetSize(float length, float width)
{
    m_length = length;
    m_width = width;
}

// The 3x3 part is copied as it stands, so any scale in it stretches the tetrahedron that Create
// builds from these rows.
void cPhysBone::SetTM(const cMatrix4& m)
{
    m_pos = m.GetTranslation();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m_orientation.m[r][c] = m.m[r][c];
}

// Places the base as an equilateral triangle, with m_pos at the middle of edge 2-3 and particle 1
// a width B away along the y row. The side term is half that edge, B / sqrt(3): for B = 0.1 it is
// 0.058, giving three sides of 0.115. The apex, particle 0, stands at height A over the triangle's
// centre, which lies B / 3 from m_pos. Shared particles are moved too, so the last bone created
// decides where they are.
void cPhysBone::Create()
{
    GUARD("cPhysBone::Create");
    const cVector3 r0 = m_orientation.GetRow(0), r1 = m_orientation.GetRow(1),
                   r2 = m_orientation.GetRow(2);
    const float A = m_length, B = m_width;
    const cVector3 side = VectorScale(VectorScale(r2, kSqrt3 * B), 1.0f / 3.0f);
    m_particles[0]->SetPosition(
        VectorAdd(VectorAdd(m_pos, VectorScale(r0, A)), VectorScale(r1, B / 3.0f)));
    m_particles[1]->SetPosition(VectorAdd(m_pos, VectorScale(r1, B)));
    m_particles[2]->SetPosition(VectorAdd(m_pos, side));
    m_particles[3]->SetPosition(VectorSubtract(m_pos, side));
    // Binds whatever particles the table holds now. A particle exchanged later does not reach the
    // links until Create runs again.
    for (int i = 0; i < kLinks; ++i)
        m_links[i]->Link(m_particles[kLinkEnds[i][0]], m_particles[kLinkEnds[i][1]]);
    UNGUARD;
}

// The length last given to SetSize, not the present distance between particles.
float cPhysBone::GetSize()
{
    return m_length;
}

// Overwrites m_pos with the base centre, whereas Create reads m_pos as the middle of edge 2-3. The
// two points are a third of the width apart, 0.033 for a width of 0.1.
cVector3* cPhysBone::GetPosition(cVector3* out)
{
    const cVector3 sum =
        VectorAdd(VectorAdd(Current(m_particles[1]), Current(m_particles[2])), Current(m_particles[3]));
    m_pos = VectorScale(sum, 1.0f / 3.0f);
    *out = m_pos;
    return out;
}

// Rebuilds m_orientation from the particles with its rows in another order than Create takes them:
// the direction to particle 1, Create's y row, comes back as row 2, and row 1 is the cross
// product. A bone created with the identity reads back as (1, 0, 0), (0, 0, -1), (0, 1, 0). The
// call also changes m_pos through GetPosition.
cMatrix3* cPhysBone::GetOrientation(cMatrix3* out)
{
    cVector3 centre;
    GetPosition(&centre);
    const cVector3 x = Normalised(VectorSubtract(Current(m_particles[0]), centre));
    const cVector3 y = Normalised(VectorSubtract(Current(m_particles[1]), centre));
    m_orientation.SetRow(0, x);
    m_orientation.SetRow(1, CrossProduct(y, x));
    m_orientation.SetRow(2, y);
    *out = m_orientation;
    return out;
}

// Measures from the middle of edge 2-3, not from the centre GetPosition returns, and leaves the
// stored pose alone. The apex stands over the centre, so the x row leans towards the y row by
// about B / (3A), or 0.048 radians for A = 0.7 and B = 0.1.
cMatrix4* cPhysBone::GetTM(cMatrix4* out)
{
    const cVector3 c = VectorScale(VectorAdd(Current(m_particles[2]), Current(m_particles[3])), 0.5f);
    const cVector3 x = Normalised(VectorSubtract(Current(m_particles[0]), c));
    const cVector3 z = Normalised(VectorSubtract(Current(m_particles[3]), Current(m_particles[2])));
    const cVector3 y = Normalised(VectorSubtract(Current(m_particles[1]), c));
    const cVector3 rows[3] = {x, z, y};
    for (int r = 0; r < 3; ++r)
    {
        out->m[r][0] = rows[r].x;
        out->m[r][1] = rows[r].y;
        out->m[r][2] = rows[r].z;
        out->m[r][3] = c[r];
    }
    out->m[3][0] = out->m[3][1] = out->m[3][2] = 0.0f;
    out->m[3][3] = 1.0f;
    return out;
}

void cPhysBone::SetParticles(cPhysParticle* p1, cPhysParticle* p2, cPhysParticle* p3,
                             cPhysParticle* p4)
{
    GUARD("cPhysBone::SetParticles");
    static const char* const kNames[kParticles] = {"p1", "p2", "p3", "p4"};
    cPhysParticle* const given[kParticles] = {p1, p2, p3, p4};
    // All pointers are looked at before one is stored, so each null is reported and the table is
    // never half replaced.
    bool complete = true;
    for (int i = 0; i < kParticles; ++i)
        if (!given[i])
        {
            cDebugSystem::AssertHelper(kNames[i], __FILE__, __LINE__);
            complete = false;
        }
    if (!complete)
        return;
    // The bone's own particles stay in m_ownParticles, where the destructor finds them.
    for (int i = 0; i < kParticles; ++i)
        m_particles[i] = given[i];
    UNGUARD;
}

void cPhysBone::SetLinks(cPhysLink* l1, cPhysLink* l2, cPhysLink* l3, cPhysLink* l4,
                         cPhysLink* l5, cPhysLink* l6)
{
    GUARD("cPhysBone::SetLinks");
    static const char* const kNames[kLinks] = {"l1", "l2", "l3", "l4", "l5", "l6"};
    cPhysLink* const given[kLinks] = {l1, l2, l3, l4, l5, l6};
    bool complete = true;
    for (int i = 0; i < kLinks; ++i)
        if (!given[i])
        {
            cDebugSystem::AssertHelper(kNames[i], __FILE__, __LINE__);
            complete = false;
        }
    if (!complete)
        return;
    for (int i = 0; i < kLinks; ++i)
        m_links[i] = given[i];
    UNGUARD;
}

// Each phase finishes for the whole bone before the next begins, so a link computes from forces
// summed at both ends and corrects two ends that have both moved. Collisions come last and act on
// the corrected positions.
void cPhysBone::Update(float dt)
{
    for (cPhysParticle* p : m_particles)
        p->ComputeForces();
    for (cPhysLink* l : m_links)
        l->ComputeConstraint();
    // One integration with a quarter of the step.
    for (cPhysParticle* p : m_particles)
        p->Integrate(dt * 0.25f);
    for (cPhysLink* l : m_links)
        l->ApplyConstraint();
    for (cPhysParticle* p : m_particles)
        p->TestCollisions();
    for (cPhysParticle* p : m_particles)
        p->SolveCollisions();
}

// ---------------------------------------------------------------------------------------------
// cPhysMesh

cPhysMesh::cPhysMesh() : m_nBones(kBones), m_bones(nullptr)
{
    GUARD("cPhysMesh::cPhysMesh");
    m_bones = static_cast<cPhysBone**>(SMALLOC(sizeof(cPhysBone*) * size_t(kBones)));
    for (int i = 0; i < kBones; ++i)
        m_bones[i] = nullptr;
    for (int i = 0; i < kBones; ++i)
        m_bones[i] = SNEW cPhysBone;
    UNGUARD;
}

cPhysMesh::~cPhysMesh()
{
    GUARD("cPhysMesh::~cPhysMesh");
    if (m_bones)
    {
        for (int i = 0; i < m_nBones; ++i)
            if (m_bones[i])
                SDELETE(m_bones[i]);
        SFREE(m_bones);
        m_bones = nullptr;
    }
    UNGUARD;
}

// Joins by making both tables point at the same particles. The type numbers are the mesh's own: 6
// shares three particles here, while cJoint makes a cUniversalJoint of it.
int cPhysMesh::MakeJoint(int type, cPhysBone* bone1, cPhysBone* bone2, const int* i, const int* j)
{
    GUARD("cPhysMesh::MakeJoint");
    if (!bone1)
        cDebugSystem::AssertHelper("bone1", __FILE__, __LINE__);
    if (!bone2)
        cDebugSystem::AssertHelper("bone2", __FILE__, __LINE__);
    if (!bone1 || !bone2 || !i || !j)
        return 0;
    int shared;
    switch (type)
    {
    case 4:
        shared = 1;
        break;
    case 5:
        shared = 2;
        break;
    case 6:
        shared = 3;
        break;
    default:
        return 0;
    }
    // The indices are checked before the first copy, so a refused joint leaves bone2 as it was.
    for (int k = 0; k < shared; ++k)
        if (i[k] < 0 || i[k] >= cPhysBone::kParticles || j[k] < 0 || j[k] >= cPhysBone::kParticles)
            return 0;
    // The pointer is copied as it is now; if bone1's entry is replaced later, bone2 keeps the old
    // particle.
    for (int k = 0; k < shared; ++k)
        bone2->m_particles[j[k]] = bone1->m_particles[i[k]];
    return 1;
    UNGUARD;
}

// Sharing edge 2-3 leaves the bones free to turn about the line through those two particles.
int cPhysMesh::MakeHinge(cPhysBone* bone1, cPhysBone* bone2)
{
    static const int kShared[2] = {2, 3};
    return MakeJoint(5, bone1, bone2, kShared, kShared);
}

int cPhysMesh::MakeBallAndSocket(cPhysBone* bone1, cPhysBone* bone2)
{
    static const int kShared[1] = {1};
    return MakeJoint(4, bone1, bone2, kShared, kShared);
}

// The whole base is shared, so only the two apexes remain separate.
int cPhysMesh::MakeWeld(cPhysBone* bone1, cPhysBone* bone2)
{
    static const int kShared[3] = {1, 2, 3};
    return MakeJoint(6, bone1, bone2, kShared, kShared);
}

void cPhysMesh::Create()
{
    GUARD("cPhysMesh::Create");
    constexpr float kThird = 1.0f / 3.0f;
    constexpr float kDeg = 0.017453292f;
    struct tBoneDef
    {
        // The middle of the bone's edge 2-3, as cPhysBone::Create takes it.
        cVector3 m_position;
        int m_axis; // 1 y, 2 z
        float m_radians;
        float m_length;
    };
    const tBoneDef defs[kBones] = {
        {cVector3(0.0f, 0.0f, 0.0f), 2, -kPi / 2.0f, 0.7f},
        {cVector3(kThird, 0.0f, 0.0f), 2, -kPi / 4.0f, 0.3f},
        {cVector3(-kThird, 0.0f, 0.0f), 2, -3.0f * kPi / 4.0f, 0.3f},
        {cVector3(kThird, -1.0f, 0.0f), 1, kPi / 2.0f, 0.3f},
        {cVector3(-kThird, -1.0f, 0.0f), 2, -kPi / 2.0f, 0.3f},
        {cVector3(0.0f, -1.0f, 0.0f), 2, 0.0f, 0.3f},
        {cVector3(0.0f, -1.0f, 0.0f), 2, kPi, 0.3f},
        {cVector3(-kThird, -1.0f, 0.0f), 2, 90.0f * kDeg, 0.3f},
        {cVector3(kThird, -1.0f, 0.0f), 2, 90.0f * kDeg, 0.3f},
    };
    // The joints made before each bone's Create: type, the other bone, its particles, ours.
    struct tJointDef
    {
        int m_bone;
        int m_type;
        int m_other;
        // MakeJoint reads one, two or three entries according to the type; the rest are padding.
        int m_theirs[3];
        int m_ours[3];
    };
    // Each row names a lower-numbered bone as the other one, so that bone's table is already
    // settled when its pointers are copied. The weld row hands bone 6 the particle 1 that bone 5
    // took from bone 0, so these three bones meet in one particle.
    static const tJointDef joints[] = {
        {1, 4, 0, {3}, {0}},
        {2, 4, 0, {2}, {0}},
        {3, 5, 1, {2, 3}, {2, 3}},
        {4, 5, 2, {2, 3}, {2, 3}},
        {5, 4, 0, {0}, {1}},
        {6, 4, 0, {0}, {1}},
        {6, 6, 5, {1, 2, 3}, {1, 2, 3}},
        {7, 4, 5, {0}, {0}},
        {8, 4, 6, {0}, {0}},
    };
    cPhysBone** b = m_bones;
    auto setUp = [&](int k)
    {
        b[k]->SetPosition(defs[k].m_position);
        b[k]->SetOrientation(AxisRotation(defs[k].m_axis, defs[k].m_radians));
        b[k]->SetSize(defs[k].m_length, 0.1f);
        // Jointing comes before the bone's Create so that its links bind to the shared particles
        // and not to the ones they replaced.
        for (const tJointDef& j : joints)
            if (j.m_bone == k)
                MakeJoint(j.m_type, b[j.m_other], b[k], j.m_theirs, j.m_ours);
    };
    for (int k = 0; k < 5; ++k)
    {
        setUp(k);
        b[k]->Create();
    }
    // Bones 5 and 6 are both jointed before either is created.
    setUp(5);
    setUp(6);
    b[5]->Create();
    b[6]->Create();
    for (int k = 7; k < kBones; ++k)
    {
        setUp(k);
        b[k]->Create();
    }
    UNGUARD;
}

void cPhysMesh::Update(float dt)
{
    cPhysBone* five = m_bones[5];
    cPhysBone* six = m_bones[6];
    const cVector3 d = VectorSubtract(Current(five->m_particles[0]), Current(six->m_particles[0]));
    // The halves cancel: the test is whether the two apexes are closer than bone 5's length, 0.3
    // in this figure. Right after Create they are 0.667 apart, at x -0.367 and 0.3, and nothing is
    // moved.
    if (five->GetSize() * 0.5f > d.Length() * 0.5f)
    {
        const cVector3 sum = VectorAdd(VectorAdd(Current(five->m_particles[1]), Current(five->m_particles[2])),
                                       Current(five->m_particles[3]));
        // Bone 8 shares this particle and moves with it. It is set before the bones are stepped,
        // so their links work from the new place in the same step.
        six->m_particles[0]->SetPosition(VectorSubtract(VectorScale(sum, 0.3f), VectorScale(d, 0.5f)));
    }
    // A shared particle is stepped by each bone that holds it: bone 0's particle 0 is also in
    // bones 5 and 6, and so gets three quarter steps in one update.
    for (int k = 0; k < m_nBones; ++k)
        m_bones[k]->Update(dt);
}
