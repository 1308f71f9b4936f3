// The ragdoll on a biped built in code and on the demo character: creation at the rest pose, the
// refused model, the pose record against an independent reading of the bone transforms, hit
// zones, the rest rule, falls in a closed room (floor, walls, orthonormal bones every sub-step),
// segment rays, the manager's two sub-steps and sleep, and no allocation in a step.

#include "BipedSkeleton.h"
#include "PhysicsScene.h"
#include "model/ModelTestSupport.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelManager.h"
#include "physics/Hinge.h"
#include "physics/Joint.h"
#include "physics/PhysHumanSoft.h"
#include "physics/PhysList.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysParticle.h"
#include "physics/Spring.h"
#include "platform/MsgBox.h"
#include "world/bsp/BspTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace phystest;

namespace
{
// The closed box room of the ragdoll and joint scenes: 4 x 3 x 4 units, floor at 0.
const char* const kSmallRoom = "room 0 0 0 400 300 400\nno sky\nno light\nvis none\n";

const char* const kParticleBones[14] = {
    "Bip01_Neck",      "Bip01_L_UpperArm", "Bip01_R_UpperArm", "Bip01_L_Thigh", "Bip01_R_Thigh",
    "Bip01_L_Forearm", "Bip01_R_Forearm",  "Bip01_L_Calf",     "Bip01_R_Calf",  "Bip01_L_Hand",
    "Bip01_R_Hand",    "Bip01_L_Foot",     "Bip01_R_Foot",     "Bip01_Head",
};
const char* const kDrivenBones[10] = {"Bip01_Pelvis",   "Bip01_L_UpperArm", "Bip01_R_UpperArm",
                                      "Bip01_L_Forearm", "Bip01_R_Forearm", "Bip01_L_Thigh",
                                      "Bip01_R_Thigh",  "Bip01_L_Calf",     "Bip01_R_Calf",
                                      "Bip01_Head"};

class cNoLevel
{
public:
    cNoLevel() : m_saved(g_world) { g_world = nullptr; }
    ~cNoLevel() { g_world = m_saved; }

private:
    cBspTree* m_saved;
};

struct tBoneDeleter
{
    void operator()(cBone* b) const { SDELETE(b); }
};
using tBonePtr = std::unique_ptr<cBone, tBoneDeleter>;

struct tRagdollDeleter
{
    void operator()(cPhysHumanSoft* r) const { SDELETE(r); }
};
using tRagdollPtr = std::unique_ptr<cPhysHumanSoft, tRagdollDeleter>;

// A biped whose "World" stands at the place.
tBonePtr PlacedBiped(const cVector3& at, const tBipedOptions& options = tBipedOptions())
{
    tBonePtr root(BuildBiped(options));
    root->SetPos(at);
    return root;
}

tRagdollPtr MakeRagdoll(cBone* root)
{
    tRagdollPtr r(SNEW cPhysHumanSoft);
    EXPECT_EQ(r->Create(root), 1);
    return r;
}

void ExpectNear(const cVector3& a, const cVector3& b, float tol, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

double Dot(const cVector3& a, const cVector3& b)
{
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

// Rows of unit length, at right angles, turning right-handed.
::testing::AssertionResult Orthonormal(const cMatrix4& m, double tol)
{
    const cVector3 r[3] = {m.GetRow(0), m.GetRow(1), m.GetRow(2)};
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(Dot(r[i], r[i]) - 1.0) > tol)
            return ::testing::AssertionFailure() << "row " << i << " length^2 " << Dot(r[i], r[i]);
        for (int j = i + 1; j < 3; ++j)
            if (std::fabs(Dot(r[i], r[j])) > tol)
                return ::testing::AssertionFailure() << "rows " << i << ", " << j << " dot " << Dot(r[i], r[j]);
    }
    const double det = Dot(r[0], CrossProduct(r[1], r[2]));
    if (std::fabs(det - 1.0) > tol)
        return ::testing::AssertionFailure() << "determinant " << det;
    if (m.m[0][3] != 0.0f || m.m[1][3] != 0.0f || m.m[2][3] != 0.0f || m.m[3][3] != 1.0f)
        return ::testing::AssertionFailure() << "fourth column";
    return ::testing::AssertionSuccess();
}

// The bone's transform with its own scale factors (a bone may draw larger) taken out again.
cMatrix4 Unscaled(cBone* b, float time)
{
    cMatrix4 m = *b->GetTM(time);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r][c] /= b->m_scale[c];
    return m;
}

// Pitch, yaw and roll of a rotation as the pose record defines them, in double.
void Angles(const cMatrix4& m, double& pitch, double& yaw, double& roll)
{
    const double R20 = m.m[2][0], R21 = m.m[2][1], R22 = m.m[2][2];
    const double h0 = std::sqrt(R20 * R20 + R22 * R22);
    pitch = std::atan2(-R21, h0) * 180.0 / M_PI;
    yaw = std::atan2(R20, R22) * 180.0 / M_PI;
    const double s = h0 != 0.0 ? R20 / h0 : 0.0, c = h0 != 0.0 ? R22 / h0 : 1.0;
    const double len = std::sqrt(R20 * R20 + R21 * R21 + R22 * R22);
    const double h = h0 / len, v = R21 / len;
    const double u[3] = {m.m[1][0], m.m[1][1], m.m[1][2]};
    const double M[3][3] = {{c, -s * v, s * h}, {0, h, v}, {-s, -c * v, c * h}};
    double w[3];
    for (int j = 0; j < 3; ++j)
        w[j] = u[0] * M[0][j] + u[1] * M[1][j] + u[2] * M[2][j];
    roll = std::atan2(-w[0], w[1]) * 180.0 / M_PI;
}

int64_t RayCount(const cBspTree& tree)
{
    int64_t n = 0;
    for (const auto& row : tree.m_queryCounters)
        n += row[BSP_COUNT_RAY_HITS];
    return n;
}

// Every particle inside the room (with the tolerance below the floor) and every written bone
// transform orthonormal, the pelvis as the limbs.
void CheckSubStep(cPhysHumanSoft& r, cBone* root, int step)
{
    for (int k = 0; k < 14; ++k)
    {
        const cVector3& p = r.m_particles[k]->m_pos;
        ASSERT_GT(p.y, -0.02f) << "particle " << k << " sub-step " << step;
        ASSERT_TRUE(p.x > -0.02f && p.x < 4.02f && p.z > -0.02f && p.z < 4.02f && p.y < 3.02f)
            << "particle " << k << " sub-step " << step << " at " << p.x << " " << p.y << " " << p.z;
    }
    r.MeshUpdate();
    for (int i = 0; i < 10; ++i)
    {
        cBone* b = root->FindBone(kDrivenBones[i]);
        ASSERT_TRUE(Orthonormal(Unscaled(b, -7.0f - float(step)), 1e-4))
            << kDrivenBones[i] << " sub-step " << step;
    }
}

// Drops the ragdoll with the push a character gives when no zone is known, stepping sub-steps
// until it rests; answers the sub-steps run.
int DropUntilRest(cPhysHumanSoft& r, cBone* root, const cVector3& hitDirection)
{
    cVector3 push = VectorAdd(hitDirection, cVector3(0, 1, 0));
    push.Normalize();
    r.ApplyImpulse(-1, VectorScale(push, 0.1f));
    int sub = 0;
    for (; sub < 1600 && !r.TestStop(); ++sub)
    {
        r.Update(0.01f);
        CheckSubStep(r, root, sub);
        if (::testing::Test::HasFatalFailure())
            return sub;
    }
    return sub;
}

class cDemoCharacter
{
public:
    cDemoCharacter()
    {
        modeltest::WriteDemoFiles(m_files);
        m_model = m_models->GetModel("objects/models/demo/demo.msh");
    }
    modeltest::cFileScope m_files;
    modeltest::cAnimManagerScope m_anims;
    modeltest::cShaderScope m_shaders;
    modeltest::cModelManagerScope m_models;
    cMeshModel* m_model = nullptr;
};
} // namespace

TEST(Ragdoll, CreateStartsAtTheRestPose)
{
    // The root bone's rest offset does not move the ragdoll: with "Bip01" at 0.95 (as models
    // have it) or at the origin, the particles start where the bones stand.
    for (const cVector3 offset : {cVector3(0, 0.95f, 0), cVector3(0, 0, 0)})
    {
        tBipedOptions o;
        o.m_rootOffset = offset;
        const cVector3 at(2.0f, 0.0f, 2.0f);
        tBonePtr root = PlacedBiped(at, o);
        tRagdollPtr r = MakeRagdoll(root.get());
        EXPECT_EQ(r->m_kind, 9);
        EXPECT_EQ(r->m_nParticles, 14);
        EXPECT_EQ(r->m_nLinks, 43);
        EXPECT_EQ(r->m_colLinks.Count(), 13);
        for (int k = 0; k < 14; ++k)
            ExpectNear(r->m_particles[k]->m_pos, VectorAdd(BipedRestPosition(kParticleBones[k]), at), 1e-5f,
                       kParticleBones[k]);
        // The links hold the rest distances; the range limits are c = L0 k times their factors.
        EXPECT_NEAR(r->m_links[18]->m_restLength, 0.12f, 1e-5f) << "neck to head";
        const auto* range = static_cast<const cPhysLinkSpring*>(r->m_links[31]); // knees
        const float c = 0.2f * 3.4843206f;
        EXPECT_NEAR(range->m_minLength2, (0.28f * c) * (0.28f * c), 1e-6f);
        EXPECT_NEAR(range->m_maxLength2, (0.33f * c) * (0.33f * c), 1e-6f);
        // Plane links: the elbows and knees hold to the torso plane at creation.
        const auto* elbow = static_cast<const cPhysLinkPlanar*>(r->m_links[35]);
        EXPECT_EQ(elbow->m_first, r->m_particles[5]);
        EXPECT_EQ(elbow->m_flags, 1);
        EXPECT_EQ(elbow->m_normal.z, 1.0f) << "the pelvis bone's third row";
        ExpectNear(elbow->m_point, r->m_particles[1]->m_pos, 0.0f, "plane through the shoulder");

        tRagdollPose pose;
        EXPECT_EQ(r->MeshBonesGetPos(&pose), 0) << "not stepped yet";
        // ... but the ten bones are written, as world transforms from the rest-pose particles.
        for (const char* name : kDrivenBones)
            EXPECT_TRUE(root->FindBone(name)->m_flags & BONE_EXTERNAL) << name;
        for (const char* name : {"Bip01_L_Hand", "Bip01_R_Foot", "Bip01_Neck", "Bip01"})
            EXPECT_FALSE(root->FindBone(name)->m_flags & BONE_EXTERNAL) << name;
        const float t = 123.0f;
        const cMatrix4& arm = *root->FindBone("Bip01_L_UpperArm")->GetTM(t);
        ExpectNear(arm.GetTranslation(), r->m_particles[1]->m_pos, 1e-6f, "left shoulder");
        cVector3 along = VectorSubtract(BipedRestPosition("Bip01_L_Forearm"), BipedRestPosition("Bip01_L_UpperArm"));
        along.Normalize();
        ExpectNear(arm.GetRow(0), along, 1e-6f, "the x row runs down the arm");
        EXPECT_TRUE(Orthonormal(arm, 1e-5));
        const cMatrix4& pelvis = *root->FindBone("Bip01_Pelvis")->GetTM(t);
        ExpectNear(pelvis.GetTranslation(), VectorAdd(at, cVector3(0, 0.9f, 0)), 1e-5f, "hips");
        EXPECT_TRUE(Orthonormal(pelvis, 1e-5));
        const cMatrix4& head = *root->FindBone("Bip01_Head")->GetTM(t);
        ExpectNear(head.GetTranslation(), r->m_particles[13]->m_pos, 1e-6f, "head");
        ExpectNear(head.GetRow(0), cVector3(0, 1, 0), 1e-5f, "the head's x row points up");
        ExpectNear(r->m_body->m_pos, VectorAdd(at, cVector3(0, 0.9f, 0)), 1e-5f, "body at the hips");
    }
}

TEST(Ragdoll, ModelWithoutABoneIsRefused)
{
    modeltest::cLogCapture log;
    tBipedOptions o;
    o.m_without = "Bip01_L_Foot";
    cPhysManager world(8, 4);
    const int64_t before = GetMemoryStatistics().m_total;
    {
        tBonePtr root = PlacedBiped(cVector3(1, 0, 1), o);
        cPhysHumanSoft* r = SNEW cPhysHumanSoft;
        EXPECT_EQ(r->Create(root.get()), 0);
        EXPECT_TRUE(log.Contains("Bip01_L_Foot")) << log.Text();
        EXPECT_NE(r->m_kind, 9);
        EXPECT_EQ(r->m_mesh, nullptr);
        for (const char* name : {"Bip01_Pelvis", "Bip01_Head", "Bip01_L_Calf"})
            EXPECT_FALSE(root->FindBone(name)->m_flags & BONE_EXTERNAL) << "nothing was touched";
        world.AddSoftHuman(r);
        EXPECT_EQ(world.m_nObjects, 0) << "the manager takes no ragdoll that was not made";
        EXPECT_EQ(world.m_softHumans->NObjectsInList(), 0);
        tRagdollPose pose;
        EXPECT_EQ(r->MeshBonesGetPos(&pose), 0);
        r->Update(0.01f); // steps without a model, writes nothing
        SDELETE(r);
    }
    EXPECT_EQ(GetMemoryStatistics().m_total, before) << "nothing left behind";
    // A null model fails the assertion "mesh".
    cPhysHumanSoft bare;
    SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 0);
    EXPECT_THROW(bare.Create(nullptr), cBackTraceException);
    SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 1);
    EXPECT_EQ(bare.Create(nullptr), 0);
    SetMessageBoxPolicy(MSGBOX_POLICY_DEFAULT, -1);
}

TEST(Ragdoll, PoseRecordReadsTheWrittenBones)
{
    cNoLevel noLevel;
    tBonePtr root = PlacedBiped(cVector3(0.5f, 3.0f, -1.0f));
    tRagdollPtr r = MakeRagdoll(root.get());
    r->ApplyImpulse(5, cVector3(0.01f, 0.02f, 0.03f));
    for (int i = 0; i < 7; ++i)
        r->Update(0.01f);
    EXPECT_EQ(r->m_started, 1);
    EXPECT_NEAR(r->m_time, 0.07f, 1e-6f);
    tRagdollPose pose;
    ASSERT_EQ(r->MeshBonesGetPos(&pose), 1);
    static_assert(offsetof(tRagdollPose, m_bones[1]) == 24 && offsetof(tRagdollPose, m_bones[9]) == 216);
    const char* order[10] = {"Bip01_Pelvis",   "Bip01_R_UpperArm", "Bip01_L_UpperArm", "Bip01_R_Forearm",
                             "Bip01_L_Forearm", "Bip01_R_Thigh",    "Bip01_L_Thigh",    "Bip01_R_Calf",
                             "Bip01_L_Calf",   "Bip01_Head"};
    const int particle[10] = {-1, 2, 1, 6, 5, 4, 3, 8, 7, 13};
    for (int i = 0; i < 10; ++i)
    {
        const cMatrix4& tm = *root->FindBone(order[i])->GetTM(55.0f);
        const tRagdollBonePose& e = pose.m_bones[i];
        ExpectNear(e.m_pos, tm.GetTranslation(), 0.0f, order[i]);
        if (particle[i] >= 0)
            ExpectNear(e.m_pos, r->m_particles[particle[i]]->m_pos, 0.0f, order[i]);
        double pitch, yaw, roll;
        Angles(tm, pitch, yaw, roll);
        EXPECT_NEAR(e.m_pitch, pitch, 1e-3) << order[i];
        EXPECT_NEAR(e.m_yaw, yaw, 1e-3) << order[i];
        EXPECT_NEAR(e.m_roll, roll, 1e-3) << order[i];
    }
    const cVector3 hips = VectorScale(VectorAdd(r->m_particles[3]->m_pos, r->m_particles[4]->m_pos), 0.5f);
    ExpectNear(pose.m_bones[0].m_pos, hips, 0.0f, "pelvis at the hips");
    ExpectNear(r->m_body->m_pos, hips, 0.0f, "body at the hips");
}

TEST(Ragdoll, HitZonesPushTheirParticles)
{
    using tShares = std::map<int, float>;
    const std::map<int, tShares> zones = {
        {1, {{13, 0.5f}, {0, 0.5f}, {1, 0.5f}, {2, 0.5f}, {3, 0.3f}, {4, 0.3f}}},
        {5, {{5, 1.0f}, {1, 0.5f}, {9, 0.5f}}},
        {6, {{9, 1.0f}, {5, 0.5f}}},
        {7, {{6, 1.0f}, {2, 0.5f}, {10, 0.5f}}},
        {8, {{10, 1.0f}, {6, 0.5f}}},
        {9, {{11, 0.5f}, {7, 0.3f}, {12, 0.3f}, {8, 0.1f}}},
        {10, {{7, 1.0f}, {3, 0.5f}, {11, 0.5f}}},
        {11, {{12, 0.5f}, {8, 0.3f}, {11, 0.3f}, {7, 0.1f}}},
        {12, {{8, 1.0f}, {4, 0.5f}, {12, 0.5f}}},
    };
    const tShares torso = {{0, 0.5f}, {1, 0.5f}, {2, 0.5f}, {3, 0.7f}, {4, 0.7f}};
    const tShares unknown = {{0, 1.0f}, {1, 0.7f}, {2, 0.7f}, {3, 0.5f}, {4, 0.5f}, {5, 0.3f}, {6, 0.3f}};
    tBonePtr root = PlacedBiped(cVector3(0, 0, 0));
    auto check = [&](int zone, const cVector3& J, const tShares& shares)
    {
        tRagdollPtr r = MakeRagdoll(root.get());
        r->ApplyImpulse(zone, J);
        for (int k = 0; k < 14; ++k)
        {
            const auto it = shares.find(k);
            const float f = it == shares.end() ? 0.0f : it->second;
            const cVector3 moved = VectorSubtract(r->m_particles[k]->m_oldPos, r->m_particles[k]->m_pos);
            ExpectNear(moved, VectorScale(J, -f), 3e-7f, "zone " + std::to_string(zone) + " particle " + std::to_string(k));
            ExpectNear(r->m_particles[k]->m_pos, BipedRestPosition(kParticleBones[k]), 1e-6f, "positions are not moved");
        }
    };
    const cVector3 J(0.06f, -0.02f, 0.05f);
    for (const auto& [zone, shares] : zones)
        check(zone, J, shares);
    for (int zone : {0, 2, 3, 4, -2, 13, 99})
        check(zone, J, torso);
    // Zone -1: J.y = 0.098 is not above the threshold; 0.0981 adds the turn.
    check(-1, cVector3(0.0f, 0.098f, 0.0f), unknown);
    check(-1, cVector3(0.05f, -0.08f, 0.0f), unknown);
    tRagdollPtr r = MakeRagdoll(root.get());
    const cVector3 up(0.0f, 0.0981f, 0.0f);
    r->ApplyImpulse(-1, up);
    // The torso normal of the standing figure: (neck - left hip) x (left - right shoulder).
    cVector3 m = CrossProduct(VectorSubtract(r->m_particles[0]->m_pos, r->m_particles[3]->m_pos),
                              VectorSubtract(r->m_particles[1]->m_pos, r->m_particles[2]->m_pos));
    m.Normalize();
    const cVector3 a = VectorScale(m, 0.1f), b = VectorScale(up, 0.1f);
    const cVector3 expected[14] = {
        VectorScale(VectorAdd(b, a), 0.7f),
        VectorScale(VectorAdd(b, VectorScale(a, 0.7f)), 0.7f),
        VectorScale(VectorAdd(b, VectorScale(a, 0.7f)), 0.7f),
        VectorScale(VectorSubtract(b, VectorScale(a, 0.3f)), 0.5f),
        VectorScale(VectorSubtract(b, VectorScale(a, 0.3f)), 0.5f),
        g_vectorZero, g_vectorZero,
        VectorScale(VectorAdd(b, a), 0.3f), VectorScale(VectorAdd(b, a), 0.3f),
        g_vectorZero, g_vectorZero, g_vectorZero, g_vectorZero, g_vectorZero};
    for (int k = 0; k < 14; ++k)
        ExpectNear(VectorSubtract(r->m_particles[k]->m_pos, r->m_particles[k]->m_oldPos), expected[k], 3e-7f,
                   "turning push, particle " + std::to_string(k));
    EXPECT_NE(a.z, 0.0f) << "the turn has a direction";
}

TEST(Ragdoll, RestRule)
{
    struct
    {
        int touching;
        float time;
        int stop;
    } cases[] = {{0, 0.0f, 0},  {0, 15.0f, 0},    {0, 15.01f, 1}, {7, 5.0f, 0},   {7, 5.0001f, 1},
                 {6, 14.0f, 0}, {10, 0.0f, 0},    {11, 0.0f, 1},  {14, 0.0f, 1},  {10, 5.5f, 1}};
    tBonePtr root = PlacedBiped(cVector3(0, 0, 0));
    tRagdollPtr r = MakeRagdoll(root.get());
    for (const auto& c : cases)
    {
        for (int k = 0; k < 14; ++k)
            r->m_particles[k]->m_colliding = (k * 5 % 14) < c.touching ? 1 : 0;
        r->m_time = c.time;
        EXPECT_EQ(r->TestStop(), c.stop) << c.touching << " touching at " << c.time;
    }
    // Half a second of lying still is rest, whatever touches.
    for (int k = 0; k < 14; ++k)
        r->m_particles[k]->m_colliding = 0;
    r->m_time = 1.0f;
    r->m_stillTime = 0.49f;
    EXPECT_EQ(r->TestStop(), 0);
    r->m_stillTime = 0.5f;
    EXPECT_EQ(r->TestStop(), 1);
}

// The still time grows only while every particle moves slower than 0.15 units a second in a
// sub-step, and starts again from 0 as soon as one moves faster: a body in flight never rests by
// it, and a body dropped in the small room rests half a second after its last faster move, or
// earlier by the touching rules.
TEST(Ragdoll, LyingStillIsRest)
{
    {
        cNoLevel noLevel;
        tBonePtr root = PlacedBiped(cVector3(0, 2, 0));
        tRagdollPtr r = MakeRagdoll(root.get());
        // From rest, gravity alone moves it 0.0008 in the first sub-step and twice that in the
        // second: from then on it falls faster than the rest speed.
        for (int i = 0; i < 100; ++i)
        {
            r->Update(0.01f);
            if (i >= 1)
            {
                ASSERT_EQ(r->m_stillTime, 0.0f) << "falling, sub-step " << i;
            }
        }
        EXPECT_EQ(r->TestStop(), 0);
    }
    cScene scene(kSmallRoom);
    ASSERT_TRUE(scene.m_loaded);
    tBonePtr root = PlacedBiped(cVector3(2.0f, 0.0f, 2.0f));
    tRagdollPtr r = MakeRagdoll(root.get());
    cVector3 push(1.0f, 1.0f, 0.0f);
    push.Normalize();
    r->ApplyImpulse(-1, VectorScale(push, 0.1f));
    int lastFast = -1, sub = 0;
    for (; sub < 1600 && !r->TestStop(); ++sub)
    {
        r->Update(0.01f);
        bool fast = false;
        for (int k = 0; k < 14; ++k)
            fast = fast ||
                   VectorSubtract(r->m_particles[k]->m_pos, r->m_particles[k]->m_oldPos).Length() >=
                       0.0015f;
        if (fast)
        {
            lastFast = sub;
            ASSERT_EQ(r->m_stillTime, 0.0f) << "sub-step " << sub;
        }
    }
    ASSERT_EQ(r->TestStop(), 1);
    EXPECT_GT(lastFast, 50) << "it fell first";
    EXPECT_LE(sub, lastFast + 52) << "at rest half a second after its last move";
}

TEST(Ragdoll, PlanesFollowTheLastIntegration)
{
    cNoLevel noLevel;
    tBonePtr root = PlacedBiped(cVector3(0, 2, 0));
    tRagdollPtr a = MakeRagdoll(root.get());
    tRagdollPtr b = MakeRagdoll(root.get());
    a->ApplyImpulse(7, cVector3(0.02f, 0.01f, -0.03f));
    b->ApplyImpulse(7, cVector3(0.02f, 0.01f, -0.03f));
    for (int i = 0; i < 12; ++i)
    {
        a->Update(0.01f);
        // The sub-step by hand: forces, plane penalties, integration; the planes are then built
        // from these positions, before the links move them.
        b->m_time += 0.01f;
        b->ComputeForcesAndTorques();
        b->ComputeConstraints();
        b->Integrate(0.01f);
        cVector3 P[14];
        for (int k = 0; k < 14; ++k)
            P[k] = b->m_particles[k]->m_pos;
        b->RefreshPlanes();
        b->ApplyConstraints();
        b->TestCollisions();
        b->SolveCollisions();
        cVector3 n = CrossProduct(VectorSubtract(P[3], P[1]), VectorSubtract(P[2], P[1]));
        n.Normalize();
        const auto* knee = static_cast<const cPhysLinkPlanar*>(a->m_links[37]);
        ExpectNear(knee->m_normal, n, 1e-6f, "torso normal");
        ExpectNear(knee->m_point, P[3], 0.0f, "through the hip after the integration");
        const auto* wrist = static_cast<const cPhysLinkPlanar*>(a->m_links[40]);
        cVector3 w = CrossProduct(n, VectorSubtract(P[6], P[2]));
        w.Normalize();
        ExpectNear(wrist->m_normal, w, 1e-6f, "arm plane");
        EXPECT_EQ(wrist->m_flags, 4);
        for (int k = 0; k < 14; ++k)
            ExpectNear(a->m_particles[k]->m_pos, b->m_particles[k]->m_pos, 0.0f, "the same sub-step");
    }
    // Range links at their limits were active; the plane penalty pulls the elbow back into its
    // plane.
    EXPECT_TRUE(std::isfinite(a->m_particles[6]->m_pos.x));
}

TEST(Ragdoll, FallsInTheSmallRoomAndRests)
{
    cScene scene(kSmallRoom);
    ASSERT_TRUE(scene.m_loaded);
    struct
    {
        cVector3 at;
        cVector3 hit;
        float headBelow; // where the head ends at the highest
    } drops[] = {{cVector3(2.0f, 0.0f, 2.0f), cVector3(1, 0, 0), 0.6f},
                 {cVector3(1.0f, 0.0f, 3.0f), cVector3(0, 0, 1), 0.6f},         // towards a wall
                 {cVector3(3.2f, 0.0f, 0.8f), cVector3(0.7f, 0, -0.7f), 1.0f}}; // slumps in a corner
    for (const auto& d : drops)
    {
        tBonePtr root = PlacedBiped(d.at);
        tRagdollPtr r = MakeRagdoll(root.get());
        const int subs = DropUntilRest(*r, root.get(), d.hit);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(r->TestStop(), 1);
        EXPECT_LE(subs, 1501) << "the 15 s rule ends it at the latest";
        int touching = 0;
        for (int k = 0; k < 14; ++k)
            touching += r->m_particles[k]->m_colliding;
        EXPECT_TRUE(touching >= 11 || (touching >= 7 && r->m_time > 5.0f) || r->m_time > 15.0f ||
                    r->m_stillTime >= 0.5f);
        EXPECT_LT(r->m_particles[13]->m_pos.y, d.headBelow) << "the head is down";
        EXPECT_LT(r->m_particles[0]->m_pos.y, d.headBelow) << "the neck is down";
    }
}

// A whole 15 s fall, on past the rest: every bone the ragdoll writes is a frame at every
// sub-step.
TEST(Ragdoll, WrittenBonesStayFramesThroughAFall)
{
    cScene scene(kSmallRoom);
    ASSERT_TRUE(scene.m_loaded);
    tBonePtr root = PlacedBiped(cVector3(1.5f, 0.0f, 2.5f));
    tRagdollPtr r = MakeRagdoll(root.get());
    r->ApplyImpulse(5, cVector3(0.06f, 0.02f, 0.08f));
    for (int sub = 0; sub < 1500; ++sub)
    {
        r->Update(0.01f);
        CheckSubStep(*r, root.get(), sub);
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(r->TestStop(), 1);
}

TEST(Ragdoll, LinkSegmentThroughAWallPullsItsFirstParticleBack)
{
    cScene scene(kSmallRoom);
    ASSERT_TRUE(scene.m_loaded);
    tBonePtr root = PlacedBiped(cVector3(2, 0, 2));
    tRagdollPtr r = MakeRagdoll(root.get());
    for (const float x : {3.7f, 3.95f})
    {
        // Everything at one point inside, but the left elbow beyond the wall at x = 4: only the
        // segment from the shoulder (link 10's first particle) crosses it. At 3.95 every particle
        // also meets the wall with its own +x ray.
        const bool near = x > 3.9f;
        for (int k = 0; k < 14; ++k)
            r->m_particles[k]->SetPosition(cVector3(x, 1.5f, 2.0f));
        r->m_particles[5]->SetPosition(cVector3(4.5f, 1.5f, 2.0f));
        r->TestCollisions();
        for (int k = 0; k < 14; ++k)
            EXPECT_EQ(r->m_particles[k]->m_colliding, k == 5 ? 0 : (k == 1 || near ? 1 : 0))
                << "particle " << k << " at " << x;
        r->SolveCollisions();
        const cPhysParticle& s = *r->m_particles[1];
        if (!near)
            // Back by 0.01 along the segment, then the 0.001 along the wall's normal.
            EXPECT_NEAR(s.m_pos.x, x - 0.01f - 0.001f, 1e-5f);
        else
        {
            // The average of both corrections: the ray's contact 0.1 off the wall and the
            // segment's 0.01 back. A particle without a segment has the ray's alone.
            EXPECT_NEAR(s.m_pos.x, 0.5f * ((4.0f - 0.1f) + (x - 0.01f)) - 0.001f, 1e-4f);
            EXPECT_NEAR(r->m_particles[0]->m_pos.x, 4.0f - 0.1f - 0.001f, 1e-4f);
        }
        EXPECT_NEAR(s.m_pos.y, 1.5f, 1e-5f);
        EXPECT_EQ(r->m_particles[5]->m_pos.x, 4.5f) << "the segment's second particle is not corrected";
    }
}

TEST(Ragdoll, ManagerStepsTwoHalfStepsAndSleepsItWithoutRays)
{
    cScene scene(kSmallRoom);
    ASSERT_TRUE(scene.m_loaded);
    tBonePtr root = PlacedBiped(cVector3(2, 0, 2));
    cPhysHumanSoft* r = SNEW cPhysHumanSoft;
    ASSERT_EQ(r->Create(root.get()), 1);
    r->ApplyImpulse(-1, cVector3(0.07f, 0.07f, 0.0f));
    // As characters set it: never tested, solved or met by anything.
    r->m_testColisions = r->m_solveColisions = -8;
    r->m_ignoreColisions = 7;
    scene.m_world.AddSoftHuman(r);
    ASSERT_EQ(scene.m_world.m_softHumans->NObjectsInList(), 1);
    EXPECT_EQ(scene.m_world.m_objects[r->m_body->m_index], r);
    EXPECT_EQ(r->m_body->m_managerId, scene.m_world.m_id);
    EXPECT_EQ(scene.m_world.m_activeObjects->NObjectsInList(), 0) << "never in the active list";
    ASSERT_EQ(scene.m_world.Update(0.02f), 1);
    EXPECT_NEAR(r->m_time, 0.02f, 1e-7f) << "two sub-steps of 0.01";
    int steps = 1;
    while (r->m_body->m_active && steps < 1000)
    {
        scene.m_world.Update(0.02f);
        ++steps;
    }
    ASSERT_EQ(r->m_body->m_active, 0) << "the sleep pass put it to rest";
    EXPECT_LE(steps, 752);
    const float time = r->m_time;
    const int64_t rays = RayCount(scene.m_tree);
    cVector3 before[14];
    for (int k = 0; k < 14; ++k)
        before[k] = r->m_particles[k]->m_pos;
    for (int i = 0; i < 50; ++i)
        scene.m_world.Update(0.02f);
    EXPECT_EQ(RayCount(scene.m_tree), rays) << "a settled corpse casts no ray";
    EXPECT_EQ(r->m_time, time);
    for (int k = 0; k < 14; ++k)
        ExpectNear(r->m_particles[k]->m_pos, before[k], 0.0f, "at rest");
    tRagdollPose pose;
    EXPECT_EQ(r->MeshBonesGetPos(&pose), 1);
    // Removing it takes it out of the soft-human list; its owner deletes it.
    scene.m_world.RemoveObject(r, 0, 1);
    EXPECT_EQ(scene.m_world.m_softHumans->NObjectsInList(), 0);
    EXPECT_EQ(scene.m_world.m_nObjects, 0);
    SDELETE(r);
}

TEST(Ragdoll, StepsAllocateNothing)
{
    cScene scene(kSmallRoom);
    ASSERT_TRUE(scene.m_loaded);
    tBonePtr root = PlacedBiped(cVector3(2, 0, 2));
    tRagdollPtr r = MakeRagdoll(root.get());
    r->ApplyImpulse(-1, cVector3(0.05f, 0.05f, 0.05f));
    tRagdollPose pose;
    const tMemoryStatistics before = GetMemoryStatistics();
    for (int i = 0; i < 1000; ++i)
    {
        r->Update(0.01f);
        r->MeshBonesGetPos(&pose);
    }
    const tMemoryStatistics after = GetMemoryStatistics();
    EXPECT_EQ(after.m_smalloc, before.m_smalloc);
    EXPECT_EQ(after.m_snew, before.m_snew);
}

// A ragdoll falling among jointed boxes (a door, a pendulum, a spring, a slide) in the small room:
// every particle and body ends on the same bits in two runs.
std::vector<uint8_t> RunRagdollAndJointScene()
{
    std::vector<uint8_t> bits;
    cScene scene(kSmallRoom);
    EXPECT_TRUE(scene.m_loaded);
    tBonePtr root = PlacedBiped(cVector3(2, 0, 2));
    cPhysHumanSoft* r = SNEW cPhysHumanSoft;
    EXPECT_EQ(r->Create(root.get()), 1);
    r->ApplyImpulse(-1, cVector3(0.07f, 0.03f, 0.02f));
    r->m_testColisions = r->m_solveColisions = -8;
    r->m_ignoreColisions = 7;
    scene.m_world.AddSoftHuman(r);
    const cVector3 half(0.15f, 0.15f, 0.15f);
    cPhysicsObject* door = scene.AddBox(cVector3(0.8f, 1.0f, 3.0f), half, 20.0f);
    cPhysicsObject* bob = scene.AddBox(cVector3(3.2f, 1.5f, 1.0f), half, 20.0f);
    cPhysicsObject* hung = scene.AddBox(cVector3(1.0f, 2.0f, 1.0f), half, 20.0f);
    cPhysicsObject* slider = scene.AddBox(cVector3(3.0f, 0.6f, 3.0f), half, 20.0f);
    cJoint* j[4] = {SNEW cJoint(5), SNEW cJoint(2), SNEW cJoint(0), SNEW cJoint(3)};
    j[0]->SetBodies(nullptr, door);
    const cVector3 axis(0, 1, 0), hingePoint(0.8f, 1.0f, 3.5f);
    static_cast<cHinge*>(j[0]->m_pConstraint)->Init(&axis, &hingePoint);
    static_cast<cHinge*>(j[0]->m_pConstraint)->SetAngleConstraintRel(80, 80);
    door->SetLinearSpeed(cVector3(3, 0, 0));
    j[1]->SetBodies(bob, nullptr);
    const cVector3 pivot(3.6f, 2.4f, 1.0f);
    static_cast<cPendulum*>(j[1]->m_pConstraint)->Init(&pivot, 0, 0, 0);
    j[2]->SetBodies(hung, nullptr);
    const cVector3 anchor(1.0f, 2.8f, 1.0f);
    static_cast<cSpring*>(j[2]->m_pConstraint)->Init(40, 2, &g_vectorZero, &anchor);
    j[3]->SetBodies(slider, nullptr);
    const cVector3 from(3.0f, 0.6f, 3.0f), to(3.0f, 0.6f, 1.5f);
    static_cast<cPrismatic*>(j[3]->m_pConstraint)->Init(&from, &to);
    slider->SetLinearSpeed(cVector3(0, 0, -1));
    for (cJoint* joint : j)
        scene.m_world.AddJoint(joint);
    scene.Step(150);
    auto put = [&bits](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bits.insert(bits.end(), b, b + n);
    };
    for (int k = 0; k < 14; ++k)
        put(&r->m_particles[k]->m_pos, sizeof(cVector3));
    for (const cPhysicsObject* o : {door, bob, hung, slider})
    {
        put(&o->m_body->m_pos, sizeof(cVector3));
        put(&o->m_body->m_linVel, sizeof(cVector3));
        put(&o->m_body->m_orientation2, sizeof(cMatrix3));
    }
    return bits;
}

TEST(Ragdoll, RagdollAndJointSceneIsDeterministic)
{
    const std::vector<uint8_t> first = RunRagdollAndJointScene();
    const std::vector<uint8_t> second = RunRagdollAndJointScene();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(memcmp(first.data(), second.data(), first.size()), 0);
    std::vector<float> values(first.size() / sizeof(float));
    memcpy(values.data(), first.data(), values.size() * sizeof(float));
    for (float v : values)
        ASSERT_TRUE(std::isfinite(v));
    // The head (particle 13) fell from its standing height.
    EXPECT_LT(values[13 * 3 + 1], 1.0f);
}

TEST(Ragdoll, DemoCharacter)
{
    cDemoCharacter demo;
    ASSERT_NE(demo.m_model, nullptr);
    cBone* root = demo.m_model;
    const cVector3 at(2.0f, 0.0f, 2.0f);
    root->SetPos(at);
    // The character's bones where it stands, read before the ragdoll takes them over.
    cVector3 standing[14];
    for (int k = 0; k < 14; ++k)
    {
        cBone* b = root->FindBone(kParticleBones[k]);
        ASSERT_NE(b, nullptr) << kParticleBones[k];
        standing[k] = b->GetTM(7.5f)->GetTranslation();
    }
    cScene scene(kSmallRoom);
    ASSERT_TRUE(scene.m_loaded);
    tRagdollPtr r = MakeRagdoll(root);
    ASSERT_EQ(r->m_kind, 9);
    for (int k = 0; k < 14; ++k)
        ExpectNear(r->m_particles[k]->m_pos, standing[k], 1e-4f, kParticleBones[k]);
    EXPECT_GT(r->m_particles[13]->m_pos.y, 1.4f) << "the head starts up";
    tRagdollPose pose;
    EXPECT_EQ(r->MeshBonesGetPos(&pose), 0);
    for (const char* name : {"Bip01_Pelvis", "Bip01_L_Thigh", "Bip01_R_Calf", "Bip01_Head"})
        EXPECT_TRUE(Orthonormal(Unscaled(root->FindBone(name), -2.0f), 1e-4)) << name;
    DropUntilRest(*r, root, cVector3(0, 0, -1));
    if (HasFatalFailure())
        return;
    EXPECT_EQ(r->TestStop(), 1);
    EXPECT_LT(r->m_particles[13]->m_pos.y, 0.6f);
    EXPECT_EQ(r->MeshBonesGetPos(&pose), 1);
    // The bones follow: the drawn head is where the head particle lies.
    ExpectNear(root->FindBone("Bip01_Head")->GetTM(-3.0f)->GetTranslation(), r->m_particles[13]->m_pos, 1e-6f,
               "head");
}

// The demo character standing at rest, taken over by a ragdoll before any step: each bone the
// ragdoll drives keeps its place and its axes, so the skinned body is drawn where it stood, not
// stretched or twisted (its bones' frames are the ones the ragdoll works out from the joints).
TEST(Ragdoll, TheDemoCharacterKeepsItsShapeWhenARagdollTakesItOver)
{
    cDemoCharacter demo;
    ASSERT_NE(demo.m_model, nullptr);
    cBone* root = demo.m_model;
    root->SetPos(cVector3(2.0f, 0.0f, 2.0f));
    cMatrix4 standing[10];
    for (int b = 0; b < 10; ++b)
    {
        ASSERT_NE(root->FindBone(kDrivenBones[b]), nullptr) << kDrivenBones[b];
        standing[b] = Unscaled(root->FindBone(kDrivenBones[b]), 4.0f);
    }
    cScene scene(kSmallRoom);
    ASSERT_TRUE(scene.m_loaded);
    tRagdollPtr r = MakeRagdoll(root);
    ASSERT_EQ(r->m_kind, 9);
    tRagdollPose pose;
    EXPECT_EQ(r->MeshBonesGetPos(&pose), 0) << "not stepped yet, the bones written all the same";
    for (int b = 0; b < 10; ++b)
    {
        const cMatrix4 taken = Unscaled(root->FindBone(kDrivenBones[b]), 5.0f);
        for (int row = 0; row < 4; ++row)
            ExpectNear(taken.GetRow(row), standing[b].GetRow(row), row == 3 ? 1e-3f : 2e-3f,
                       std::string(kDrivenBones[b]) + " row " + std::to_string(row));
    }
}
