#include "physics/PhysHumanSoft.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/math/MathUtil.h"
#include "model/AnimControl.h"
#include "model/Bone.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysParticle.h"
#include "world/bsp/BspTree.h"

#include <initializer_list>

namespace
{
// The rigid links: their two particles.
constexpr int kRigidEnds[cPhysHumanSoft::kRigidLinks][2] = {
    {0, 1}, {0, 2}, {1, 3}, {2, 4}, {3, 4}, {0, 3}, {0, 4}, {1, 2}, {1, 4}, {2, 3},
    {1, 5}, {2, 6}, {5, 9}, {6, 10}, {3, 7}, {7, 11}, {4, 8}, {8, 12}, {0, 13},
};

// The range links: ends, the factor k of their measured length, and the limits as multiples of
// c = length x k.
struct tRangeLink
{
    int m_first;
    int m_second;
    float m_k;
    float m_min;
    float m_max;
};
constexpr float kArmK = 1.3404826f;   // 1 / 0.746
constexpr float kCrossK = 1.2106538f; // 1 / 0.826
constexpr float kLegK = 0.7949126f;   // 1 / 1.258
constexpr tRangeLink kRangeTable[cPhysHumanSoft::kRangeLinks] = {
    {1, 10, kArmK, 0.49f, 1.5f},        {3, 10, kCrossK, 0.48f, 2.5f},
    {2, 9, kArmK, 0.49f, 1.5f},         {4, 9, kCrossK, 0.48f, 2.5f},
    {1, 12, kLegK, 1.0f, 1.3f},         {3, 12, kCrossK, 0.8f, 1.0f},
    {2, 11, kLegK, 1.0f, 1.3f},         {4, 11, kCrossK, 0.8f, 1.0f},
    {3, 11, 1.25f, 0.65f, 1.0f},        {4, 12, 1.25f, 0.65f, 1.0f},
    {3, 13, 1.7605634f, 0.54f, 0.6f},   {4, 13, 1.7605634f, 0.54f, 0.6f},
    {7, 8, 3.4843206f, 0.28f, 0.33f},   {5, 13, 2.739726f, 0.19f, 0.4f},
    {6, 13, 2.739726f, 0.19f, 0.4f},    {11, 12, 2.8248587f, 0.33f, 0.5f},
};

// The plane links 35 to 42: the particle held and the particle the plane goes through.
constexpr int kPlaneEnds[cPhysHumanSoft::kPlaneLinks][2] = {
    {5, 1}, {6, 2}, {7, 3}, {8, 4}, {9, 5}, {10, 6}, {11, 7}, {12, 8},
};

// The links whose segments are tested against the level.
constexpr int kColLinkIndices[cPhysHumanSoft::kColLinks] = {0, 1, 2, 3, 4, 10, 11, 12, 13,
                                                            14, 15, 16, 17};

// The bone at whose rest position each particle starts.
constexpr const char* kParticleBones[cPhysHumanSoft::kParticles] = {
    "Bip01_Neck",     "Bip01_L_UpperArm", "Bip01_R_UpperArm", "Bip01_L_Thigh", "Bip01_R_Thigh",
    "Bip01_L_Forearm", "Bip01_R_Forearm", "Bip01_L_Calf",     "Bip01_R_Calf",  "Bip01_L_Hand",
    "Bip01_R_Hand",   "Bip01_L_Foot",     "Bip01_R_Foot",     "Bip01_Head",
};

// A link segment that crosses the level pulls its first particle back by this.
constexpr float kSegmentBack = 0.01f;

cMatrix4 Transform(const cVector3& x, const cVector3& y, const cVector3& z, const cVector3& t)
{
    cMatrix4 m;
    const cVector3 rows[4] = {x, y, z, t};
    for (int r = 0; r < 4; ++r)
    {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
        m.m[r][3] = r == 3 ? 1.0f : 0.0f;
    }
    return m;
}
} // namespace

cPhysHumanSoft::cPhysHumanSoft()
    : m_colLinks(16, 16), m_nParticles(kParticles), m_nLinks(kLinks), m_particles(nullptr),
      m_links(nullptr), m_mesh(nullptr), m_pelvis(nullptr), m_lUpperArm(nullptr),
      m_rUpperArm(nullptr), m_lForearm(nullptr), m_rForearm(nullptr), m_lHand(nullptr),
      m_rHand(nullptr), m_lThigh(nullptr), m_rThigh(nullptr), m_lCalf(nullptr), m_rCalf(nullptr),
      m_lFoot(nullptr), m_rFoot(nullptr), m_head(nullptr), m_time(0.0f), m_started(0)
{
    GUARD("cPhysHumanSoft::cPhysHumanSoft");
    m_particles = static_cast<cPhysParticle**>(SMALLOC(sizeof(cPhysParticle*) * kParticles));
    m_links = static_cast<cPhysLink**>(SMALLOC(sizeof(cPhysLink*) * kLinks));
    for (int i = 0; i < kParticles; ++i)
        m_particles[i] = nullptr;
    for (int i = 0; i < kLinks; ++i)
        m_links[i] = nullptr;
    for (int i = 0; i < kParticles; ++i)
    {
        m_particles[i] = SNEW cPhysParticle;
        m_particles[i]->m_index = i;
    }
    for (int i = 0; i < kLinks; ++i)
    {
        if (i < kRigidLinks)
            m_links[i] = SNEW cPhysLink;
        else if (i < kRelaxedLinks)
            m_links[i] = SNEW cPhysLinkSpring;
        else
            m_links[i] = SNEW cPhysLinkPlanar;
    }
    UNGUARD;
}

cPhysHumanSoft::~cPhysHumanSoft()
{
    GUARD("cPhysHumanSoft::~cPhysHumanSoft");
    if (m_particles)
    {
        for (int i = 0; i < kParticles; ++i)
            if (m_particles[i])
                SDELETE(m_particles[i]);
        SFREE(m_particles);
        m_particles = nullptr;
    }
    if (m_links)
    {
        for (int i = 0; i < kLinks; ++i)
            if (m_links[i])
                SDELETE(m_links[i]);
        SFREE(m_links);
        m_links = nullptr;
    }
    UNGUARD;
}

int cPhysHumanSoft::TestStop()
{
    int touching = 0;
    for (int i = 0; i < m_nParticles; ++i)
        if (m_particles[i]->m_colliding)
            ++touching;
    const float n = float(m_nParticles);
    if (float(touching) >= 0.75f * n || (float(touching) >= 0.5f * n && m_time > 5.0f) ||
        m_time > 15.0f || m_stillTime >= kRestStill)
        return 1;
    return 0;
}

void cPhysHumanSoft::SetPhysManager(cPhysManager* manager)
{
    if (!manager)
        return;
    m_physManager = manager;
    m_body->m_managerId = manager->m_id;
}

void cPhysHumanSoft::ComputeForcesAndTorques()
{
    for (int i = 0; i < kParticles; ++i)
        m_particles[i]->ComputeForces();
}

void cPhysHumanSoft::Integrate(float dt)
{
    m_started = 1;
    for (int i = 0; i < kParticles; ++i)
        m_particles[i]->Integrate(dt);
}

void cPhysHumanSoft::TestCollisions()
{
    for (int i = 0; i < kParticles; ++i)
        m_particles[i]->TestCollisions();
    if (!g_world)
        return;
    for (int i = 0; i < m_colLinks.Count(); ++i)
    {
        const cPhysLink* link = *m_colLinks.Get(i);
        cPhysParticle* F = link->m_first;
        const cPhysParticle* S = link->m_second;
        if (!F || !S)
            continue;
        tRayHit hit;
        // The whole segment from F to S: the direction is not unit, the length 1.
        const cVector3 along = VectorSubtract(S->m_pos, F->m_pos);
        if (g_world->RayHit(F->m_pos, along, 1.0f, &hit, kContentMask) != 1)
            continue;
        const cVector3 d = Normalised(VectorSubtract(hit.m_point, F->m_pos));
        F->m_colPos = VectorAdd(F->m_colPos, VectorSubtract(F->m_pos, VectorScale(d, kSegmentBack)));
        F->m_colNormal = VectorAdd(F->m_colNormal, hit.m_normal);
        if (!F->m_colliding)
            F->m_colliding = 1;
        else
        {
            // A particle that also hit with its own rays gets the average of both.
            F->m_colPos = VectorScale(F->m_colPos, 0.5f);
            F->m_colNormal.Normalize();
        }
    }
}

void cPhysHumanSoft::SolveCollisions()
{
    for (int i = 0; i < kParticles; ++i)
        m_particles[i]->SolveCollisions();
}

void cPhysHumanSoft::ComputeConstraints()
{
    for (int i = 0; i < kLinks; ++i)
        m_links[i]->ComputeConstraint();
}

void cPhysHumanSoft::ApplyConstraints()
{
    // The plane links act through forces only: a fixed count of rigid and range links.
    for (int i = 0; i < kRelaxedLinks; ++i)
        m_links[i]->ApplyConstraint();
}

cPhysLinkPlanar* cPhysHumanSoft::Plane(int k) const
{
    return static_cast<cPhysLinkPlanar*>(m_links[kRelaxedLinks + k]);
}

void cPhysHumanSoft::RefreshPlanes()
{
    const cVector3* P[kParticles];
    for (int i = 0; i < kParticles; ++i)
        P[i] = &m_particles[i]->m_pos;
    const cVector3 n =
        Normalised(CrossProduct(VectorSubtract(*P[3], *P[1]), VectorSubtract(*P[2], *P[1])));
    for (int k = 0; k < 4; ++k)
        Plane(k)->SetPlane(n, *P[kPlaneEnds[k][1]], cPhysLinkPlanar::PLANE_POSITIVE);
    // Each wrist and ankle stays in the plane of its upper limb and the torso normal.
    for (int k = 4; k < 8; ++k)
    {
        const int mid = kPlaneEnds[k][1];
        const int root = kPlaneEnds[k - 4][1];
        const cVector3 normal = Normalised(CrossProduct(n, VectorSubtract(*P[mid], *P[root])));
        Plane(k)->SetPlane(normal, *P[mid], cPhysLinkPlanar::PLANE_ON);
    }
}

void cPhysHumanSoft::Update(float dt)
{
    m_time += dt;
    ComputeForcesAndTorques();
    // Penalties from the planes of the previous sub-step.
    ComputeConstraints();
    Integrate(dt);
    RefreshPlanes();
    ApplyConstraints();
    TestCollisions();
    SolveCollisions();
    // How far each particle went in this sub-step, the collision's push included.
    const float limit = kRestSpeed * dt;
    bool still = dt > 0.0f;
    for (int i = 0; i < m_nParticles && still; ++i)
    {
        const cVector3 moved = VectorSubtract(m_particles[i]->m_pos, m_particles[i]->m_oldPos);
        still = moved.x * moved.x + moved.y * moved.y + moved.z * moved.z < limit * limit;
    }
    m_stillTime = still ? m_stillTime + dt : 0.0f;
}

void cPhysHumanSoft::MeshUpdate()
{
    GUARD("cPhysHumanSoft::MeshUpdate");
    if (!m_mesh)
        return;
    cVector3 P[kParticles];
    for (int i = 0; i < kParticles; ++i)
        m_particles[i]->GetCurrentPosition(&P[i]);
    const cVector3 hips = VectorScale(VectorAdd(P[3], P[4]), 0.5f);
    const cVector3 up = Normalised(VectorSubtract(P[0], hips));
    const cVector3 side = Normalised(VectorSubtract(P[1], P[2]));
    // t (across the torso) leads the thighs by its direction only. The pelvis is made a frame as
    // the limbs are: up kept, z along t, y square to both; up and side are rarely square, and
    // taken as they come they shear the mesh around the hips.
    const cVector3 t = CrossProduct(up, side);
    const cVector3 pelvisZ = Normalised(t);
    m_pelvis->SetTM(Transform(up, Normalised(CrossProduct(pelvisZ, up)), pelvisZ, hips));

    // An upper limb from its root to its middle joint, and the lower limb after it. leftArm: the
    // upper arm's y comes from side x a (the right arm's from a x side).
    auto limb = [&](cBone* upper, cBone* lower, int root, int mid, int end, const cVector3& across,
                    bool acrossFirst)
    {
        const cVector3 a = Normalised(VectorSubtract(P[mid], P[root]));
        const cVector3 y = Normalised(acrossFirst ? CrossProduct(across, a) : CrossProduct(a, across));
        const cVector3 z = Normalised(CrossProduct(a, y));
        upper->SetTM(Transform(a, y, z, P[root]));
        const cVector3 f = Normalised(VectorSubtract(P[end], P[mid]));
        const cVector3 fy = Normalised(CrossProduct(z, f));
        lower->SetTM(Transform(f, fy, Normalised(CrossProduct(f, fy)), P[mid]));
    };
    limb(m_lUpperArm, m_lForearm, 1, 5, 9, side, true);
    limb(m_rUpperArm, m_rForearm, 2, 6, 10, side, false);
    limb(m_lThigh, m_lCalf, 3, 7, 11, t, true);
    limb(m_rThigh, m_rCalf, 4, 8, 12, t, true);

    const cVector3 u = Normalised(VectorSubtract(P[13], P[0]));
    const cVector3 w = Normalised(CrossProduct(u, Normalised(VectorSubtract(P[1], P[2]))));
    m_head->SetTM(Transform(u, Normalised(CrossProduct(w, u)), w, P[13]));
    UNGUARD;
}

int cPhysHumanSoft::MeshBonesGetPos(tRagdollPose* out)
{
    GUARD("cPhysHumanSoft::MeshBonesGetPos");
    if (!m_mesh)
        return 0;
    MeshUpdate();
    m_body->m_pos =
        VectorScale(VectorAdd(m_particles[3]->m_pos, m_particles[4]->m_pos), 0.5f);
    if (!m_started || !out)
        return 0;
    const float t = GetGlobalTime();
    cBone* const order[tRagdollPose::kBones] = {m_pelvis, m_rUpperArm, m_lUpperArm, m_rForearm,
                                                m_lForearm, m_rThigh,  m_lThigh,    m_rCalf,
                                                m_lCalf,  m_head};
    for (int i = 0; i < tRagdollPose::kBones; ++i)
    {
        const cMatrix4& tm = *order[i]->GetTM(t);
        tRagdollBonePose& e = out->m_bones[i];
        e.m_pos = tm.GetTranslation();
        MatrixToAngles(tm, e.m_roll, e.m_pitch, e.m_yaw);
    }
    return 1;
    UNGUARD;
}

int cPhysHumanSoft::Create(cBone* mesh)
{
    GUARD("cPhysHumanSoft::Create");
    if (!mesh)
    {
        cDebugSystem::AssertHelper("mesh", __FILE__, __LINE__);
        return 0;
    }
    // Every bone is found before anything changes: a model that lacks one is refused whole.
    cBone* root = mesh->FindBone("Bip01");
    cBone* pelvis = mesh->FindBone("Bip01_Pelvis");
    cBone* bones[kParticles];
    const char* missing = !root ? "Bip01" : (!pelvis ? "Bip01_Pelvis" : nullptr);
    for (int i = 0; i < kParticles && !missing; ++i)
        if (!(bones[i] = mesh->FindBone(kParticleBones[i])))
            missing = kParticleBones[i];
    if (missing)
    {
        LogPrintf(LOG_PHYS, "PHYS - ragdoll refused: the model has no bone \"%s\"\n", missing);
        return 0;
    }

    m_kind = 9;
    m_mesh = mesh;
    m_pelvis = pelvis;
    m_lUpperArm = bones[1];
    m_rUpperArm = bones[2];
    m_lThigh = bones[3];
    m_rThigh = bones[4];
    m_lForearm = bones[5];
    m_rForearm = bones[6];
    m_lCalf = bones[7];
    m_rCalf = bones[8];
    m_lHand = bones[9];
    m_rHand = bones[10];
    m_lFoot = bones[11];
    m_rFoot = bones[12];
    m_head = bones[13];

    const float t = GetGlobalTime();
    const cMatrix4 B = *root->GetTM(t);
    // Each particle at its bone's rest position relative to "Bip01" (the skin offsets are the
    // inverses of the rest transforms), carried by the present transform of "Bip01". Relative,
    // because a root bone with a rest offset of its own would otherwise be applied twice.
    cMatrix4 fromRoot;
    MultiplyMatrices(root->m_boxMatrix, B, fromRoot);
    for (int i = 0; i < kParticles; ++i)
    {
        cMatrix4 world;
        MultiplyMatrices(InvertMatrix(bones[i]->m_boxMatrix), fromRoot, world);
        m_particles[i]->SetPosition(world.GetTranslation());
    }

    for (int i = 0; i < kRigidLinks; ++i)
        m_links[i]->Link(m_particles[kRigidEnds[i][0]], m_particles[kRigidEnds[i][1]]);
    for (int i = 0; i < kRangeLinks; ++i)
    {
        const tRangeLink& r = kRangeTable[i];
        cPhysLink* link = m_links[kRigidLinks + i];
        link->Link(m_particles[r.m_first], m_particles[r.m_second]);
        const float c = link->m_restLength * r.m_k;
        link->SetLimits(r.m_min * c, r.m_max * c, 0.0f);
    }
    const cVector3 torso = pelvis->GetTM(t)->GetRow(2);
    cBone* const limbs[4] = {m_lUpperArm, m_rUpperArm, m_lThigh, m_rThigh};
    for (int k = 0; k < kPlaneLinks; ++k)
    {
        const cVector3 normal = k < 4 ? torso : limbs[k - 4]->GetTM(t)->GetRow(1);
        Plane(k)->Link(m_particles[kPlaneEnds[k][0]], nullptr);
        Plane(k)->SetPlane(normal, m_particles[kPlaneEnds[k][1]]->m_pos,
                            cPhysLinkPlanar::PLANE_POSITIVE);
    }
    m_colLinks.Reset();
    for (int index : kColLinkIndices)
        m_colLinks.Add(m_links[index]);

    // From here on these bones are world-placed by MeshUpdate; hands, feet and the rest follow
    // their parents.
    cBone* const driven[10] = {m_pelvis, m_lUpperArm, m_rUpperArm, m_lForearm, m_rForearm,
                               m_lThigh, m_rThigh,    m_lCalf,     m_rCalf,    m_head};
    for (cBone* b : driven)
        b->m_flags |= BONE_EXTERNAL;
    return 1;
    UNGUARD;
}

void cPhysHumanSoft::ApplyImpulse(int zone, const cVector3& J)
{
    GUARD("cPhysHumanSoft::ApplyImpulse");
    struct tShare
    {
        int m_particle;
        float m_factor;
    };
    auto push = [&](std::initializer_list<tShare> shares)
    {
        for (const tShare& s : shares)
        {
            cPhysParticle* p = m_particles[s.m_particle];
            p->m_oldPos = VectorSubtract(p->m_oldPos, VectorScale(J, s.m_factor));
        }
    };
    switch (zone)
    {
    case 1:
        push({{13, 0.5f}, {0, 0.5f}, {1, 0.5f}, {2, 0.5f}, {3, 0.3f}, {4, 0.3f}});
        return;
    case 5:
        push({{5, 1.0f}, {1, 0.5f}, {9, 0.5f}});
        return;
    case 6:
        push({{9, 1.0f}, {5, 0.5f}});
        return;
    case 7:
        push({{6, 1.0f}, {2, 0.5f}, {10, 0.5f}});
        return;
    case 8:
        push({{10, 1.0f}, {6, 0.5f}});
        return;
    case 9:
        push({{11, 0.5f}, {7, 0.3f}, {12, 0.3f}, {8, 0.1f}});
        return;
    case 10:
        push({{7, 1.0f}, {3, 0.5f}, {11, 0.5f}});
        return;
    case 11:
        push({{12, 0.5f}, {8, 0.3f}, {11, 0.3f}, {7, 0.1f}});
        return;
    case 12:
        push({{8, 1.0f}, {4, 0.5f}, {12, 0.5f}});
        return;
    case -1:
        break;
    default:
        push({{0, 0.5f}, {1, 0.5f}, {2, 0.5f}, {3, 0.7f}, {4, 0.7f}});
        return;
    }
    // No zone known. The threshold is a double compared with the float component.
    if (!(double(J.y) > 0.098))
    {
        push({{0, 1.0f}, {1, 0.7f}, {2, 0.7f}, {3, 0.5f}, {4, 0.5f}, {5, 0.3f}, {6, 0.3f}});
        return;
    }
    // An upward impulse also turns the body about the torso normal.
    const cVector3* P[5];
    for (int i = 0; i < 5; ++i)
        P[i] = &m_particles[i]->m_pos;
    const cVector3 m =
        Normalised(CrossProduct(VectorSubtract(*P[0], *P[3]), VectorSubtract(*P[1], *P[2])));
    const cVector3 a = VectorScale(m, 0.1f);
    const cVector3 b = VectorScale(J, 0.1f);
    auto take = [&](int particle, const cVector3& amount)
    {
        cPhysParticle* p = m_particles[particle];
        p->m_oldPos = VectorSubtract(p->m_oldPos, amount);
    };
    const cVector3 neck = VectorScale(VectorAdd(b, a), 0.7f);
    const cVector3 shoulders = VectorScale(VectorAdd(b, VectorScale(a, 0.7f)), 0.7f);
    const cVector3 hips = VectorScale(VectorSubtract(b, VectorScale(a, 0.3f)), 0.5f);
    const cVector3 knees = VectorScale(VectorAdd(b, a), 0.3f);
    take(0, neck);
    take(1, shoulders);
    take(2, shoulders);
    take(3, hips);
    take(4, hips);
    take(7, knees);
    take(8, knees);
    UNGUARD;
}
