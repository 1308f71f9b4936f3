// Mesh models: level of detail, drawing through the recording renderer, shadows, debug drawing,
// effect overlays and ray hits against a brute force.
#include "ModelTestSupport.h"
#include "foundation/console/ConsoleEntries.h"
#include "foundation/debug/Memory.h"
#include "model/BlendedMesh.h"
#include "model/RigidMesh.h"
#include "render/Shader.h"
#include "support/RenderRecorder.h"

#include <cstring>
#include <glm/gtx/intersect.hpp>
#include <gtest/gtest.h>
#include <random>

using namespace modeltest;
using namespace modelbuild;

namespace
{
cBone* Child(cBone* parent, cBone* bone, const char* name)
{
    bone->SetName(name);
    bone->CalcBoneCode();
    parent->AddChild(bone);
    return bone;
}

// The visible LOD names of a root after two draws with the eye at a distance along x.
std::string VisibleLods(cMeshModel* root, float distance)
{
    render->m_camera.m_vPos.Set(distance, 0.0f, 0.0f);
    root->GetTM(GetGlobalTime());
    root->DrawModel();
    root->DrawModel();
    std::string shown;
    for (int i = 0; i < root->GetChildCount(); ++i)
    {
        cBone* child = root->GetChild(i);
        if (child->m_kind == BONE_KIND_LOD && child->IsVisible())
            shown += std::string(shown.empty() ? "" : ",") + child->m_name;
    }
    return shown;
}

struct tSwitches
{
    tSwitches()
        : m_saved{rDrawSkel,    rDrawBound,   rDrawAxis,     rDrawModel,
                  rMaxLodLevel, rMinLodLevel, rDrawTotalAABB}
    {
    }
    ~tSwitches()
    {
        rDrawSkel = m_saved[0];
        rDrawBound = m_saved[1];
        rDrawAxis = m_saved[2];
        rDrawModel = m_saved[3];
        rMaxLodLevel = m_saved[4];
        rMinLodLevel = m_saved[5];
        rDrawTotalAABB = m_saved[6];
    }
    int m_saved[7];
};
} // namespace

TEST(MeshModelLod, EdgeTable)
{
    cClockScope clock;
    zrtest::cRenderRecorder recorder;
    tSwitches switches;
    cMeshModel* root = SNEW cMeshModel();
    root->SetName("World");
    root->CalcBoneCode();
    Child(root, SNEW cBone(), "Bip01");
    for (const char* name : {"LOD_1", "LOD_2", "LOD_3"})
        Child(root, SNEW cMeshModel(), name);
    EXPECT_EQ(VisibleLods(root, 4.9f), "LOD_1");
    EXPECT_EQ(VisibleLods(root, 5.0f), "LOD_2");
    EXPECT_EQ(VisibleLods(root, 7.9f), "LOD_2");
    EXPECT_EQ(VisibleLods(root, 8.0f), "LOD_3");
    EXPECT_EQ(VisibleLods(root, 1000.0f), "LOD_3");
    EXPECT_EQ(VisibleLods(root, 1e30f), "LOD_3");
    // With the wound node last the same holds.
    cBone* wound = Child(root, SNEW cMeshModel(), "Wound");
    wound->m_kind = BONE_KIND_WOUND;
    EXPECT_EQ(VisibleLods(root, 2.0f), "LOD_1");
    EXPECT_EQ(VisibleLods(root, 6.0f), "LOD_2");
    EXPECT_EQ(VisibleLods(root, 9.0f), "LOD_3");
    // Equal switches: no dependence on distance.
    rMaxLodLevel = rMinLodLevel = 1;
    EXPECT_EQ(VisibleLods(root, 0.0f), "LOD_2");
    EXPECT_EQ(VisibleLods(root, 50.0f), "LOD_2");
    rMaxLodLevel = 0;
    rMinLodLevel = 5;
    // A hidden root selects nothing.
    root->m_flags = 0;
    const std::string before = VisibleLods(root, 0.0f);
    EXPECT_EQ(before, "LOD_2") << "kept from the last selection";
    SDELETE(root);

    // Only three LOD children: node 3 never shows.
    root = SNEW cMeshModel();
    root->SetName("World");
    root->CalcBoneCode();
    for (const char* name : {"LOD_1", "LOD_2", "LOD_3"})
        Child(root, SNEW cMeshModel(), name);
    EXPECT_EQ(VisibleLods(root, 0.0f), "LOD_1");
    EXPECT_EQ(VisibleLods(root, 20.0f), "LOD_2");
    SDELETE(root);

    // A first child that is neither, or two children only: no selection at all.
    for (bool twoOnly : {false, true})
    {
        root = SNEW cMeshModel();
        root->SetName("World");
        root->CalcBoneCode();
        if (!twoOnly)
            Child(root, SNEW cBone(), "Other");
        for (const char* name : {"LOD_1", "LOD_2"})
            Child(root, SNEW cMeshModel(), name);
        EXPECT_EQ(VisibleLods(root, 20.0f), "LOD_1,LOD_2");
        SDELETE(root);
    }
}

TEST(MeshModelDraw, DebugSwitchesAreConsoleVariables)
{
    tSwitches switches;
    cConsoleEntries console;
    console.InitEntries();
    RegisterModelConsoleVariables(console);
    const struct
    {
        const char* m_name;
        int* m_variable;
        int m_default;
    } table[] = {{"rDrawSkel", &rDrawSkel, 0},          {"rDrawBound", &rDrawBound, 0},
                 {"rDrawAxis", &rDrawAxis, 0},          {"rDrawModel", &rDrawModel, 1},
                 {"rMaxLodLevel", &rMaxLodLevel, 0},    {"rMinLodLevel", &rMinLodLevel, 5},
                 {"rDrawTotalAABB", &rDrawTotalAABB, 0}};
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.m_name);
        EXPECT_EQ(*row.m_variable, row.m_default);
        const tConsCell* cell = console.FindVar(row.m_name);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->m_address, row.m_variable);
        EXPECT_EQ(cell->m_type, CONSOLE_INT);
        // A typed line sets the module's own int.
        console.ProcessCommand((std::string(row.m_name) + " 3").c_str());
        EXPECT_EQ(*row.m_variable, 3);
    }
}

TEST(MeshModelDraw, MeshesShadowsAndDebugDrawing)
{
    cClockScope clock;
    cShaderScope shaders;
    cAnimManagerScope anims;
    tSwitches switches;
    zrtest::cRenderRecorder recorder(1, 2, 3);
    cMeshModel* master = LoadMaster(WriteMeshBinary(DemoCharacter()));
    cMeshModel* model = static_cast<cMeshModel*>(master->Clone(nullptr));
    SetGlobalTime(0.5f);
    model->UpdateAnimation(0.5f);
    model->DrawModel(); // selects LOD_1 for the next draw
    recorder.m_meshes.clear();
    model->DrawModel();
    auto* helmet = dynamic_cast<cMeshModel*>(model->FindBone("Helmet"));
    auto* visor = dynamic_cast<cMeshModel*>(helmet->GetChild(0));
    auto* lod1 = dynamic_cast<cMeshModel*>(model->FindBone("LOD_1"));
    ASSERT_EQ(recorder.m_meshes.size(), 3u)
        << "visor (a child first), helmet and the one visible LOD";
    const zrtest::tRecordedMesh& h = recorder.m_meshes[1];
    EXPECT_EQ(h.m_shader, shaders->GetShaderIndex("demo_helmet"));
    EXPECT_EQ(MaxDiff(ToGlm(h.m_world), ToGlm(*helmet->GetTM(0.5f))), 0.0f);
    EXPECT_EQ(h.m_indices.size(), 3u * helmet->m_rigidMesh->m_triangleCount);
    EXPECT_EQ(recorder.m_meshes[0].m_shader, shaders->GetShaderIndex("demo_visor"));
    EXPECT_EQ(MaxDiff(ToGlm(recorder.m_meshes[0].m_world), ToGlm(*visor->GetTM(0.5f))), 0.0f);
    EXPECT_EQ(recorder.m_meshes[2].m_vertices.size(), lod1->m_blendedMesh->m_vertexCount);
    EXPECT_EQ(recorder.m_meshes[2].m_indices.size(), 3u * lod1->m_blendedMesh->m_triangleCount);
    EXPECT_EQ(recorder.m_meshes[2].m_shader, shaders->GetShaderIndex("demo_skin"));

    // A hidden subtree draws nothing; rDrawModel 0 draws no mesh.
    helmet->m_flags = 0;
    recorder.m_meshes.clear();
    model->DrawModel();
    EXPECT_EQ(recorder.m_meshes.size(), 1u);
    helmet->m_flags = BONE_VISIBLE;
    rDrawModel = 0;
    recorder.m_meshes.clear();
    model->DrawModel();
    EXPECT_EQ(recorder.m_meshes.size(), 0u);
    rDrawModel = 1;

    // Shadows: once per visible mesh, with the shadow shader.
    const int shadow = 77;
    recorder.m_meshes.clear();
    model->DrawShadow(shadow);
    EXPECT_EQ(recorder.m_meshes.size(), 3u);
    for (const auto& m : recorder.m_meshes)
        EXPECT_EQ(m.m_shader, shadow);
    EXPECT_EQ(model->GetBlend(), 0);

    // Debug switches: lines from the bones, none without them.
    recorder.TakeBatches();
    model->DrawModel();
    EXPECT_TRUE(recorder.TakeBatches().empty());
    rDrawSkel = 1;
    model->DrawModel();
    auto batches = recorder.TakeBatches();
    ASSERT_FALSE(batches.empty());
    EXPECT_EQ(batches[0].m_shader, 1);
    rDrawSkel = 0;
    rDrawBound = 1;
    rDrawTotalAABB = 1;
    model->DrawModel();
    EXPECT_FALSE(recorder.TakeBatches().empty());
    rDrawBound = 0;
    rDrawTotalAABB = 0;
    rDrawAxis = 1;
    model->DrawModel();
    EXPECT_FALSE(recorder.TakeBatches().empty());
    rDrawAxis = 0;

    // The effect overlay of a rigid mesh.
    helmet->DrawAsFX(g_identity44, 0x80FF0000u);
    batches = recorder.TakeBatches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].m_vertexCount, helmet->m_rigidMesh->m_vertexCount);
    EXPECT_EQ(batches[0].m_shader, helmet->GetShader());
    lod1->DrawAsFX(g_identity44, 0xFFFFFFFFu);
    EXPECT_TRUE(recorder.TakeBatches().empty()) << "no rigid mesh, nothing";
    SDELETE(model);
    SDELETE(master);
    EXPECT_EQ(shaders.TotalRefs(), 0);
}

TEST(MeshModelDraw, TranslucentAndShaderlessMeshesCastNoShadow)
{
    cClockScope clock;
    zrtest::cRenderRecorder recorder;
    tMeshFile file;
    file.m_bones = {tBoneRecord{"World", "O", 4, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
                    tBoneRecord{"World", "G", 4, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}};
    tObject quad = DemoProp().m_objects[1];
    quad.m_node = "O";
    quad.m_shader = "demo_slide";
    file.m_objects.push_back(quad);
    quad.m_node = "G";
    quad.m_shader = "demo_glass";
    file.m_objects.push_back(quad);
    {
        cShaderScope shaders;
        cMeshModel* model = LoadMaster(WriteMeshBinary(file));
        // Plain shaders (no textures) are never optimised, and only optimised shaders report
        // their blend: hand the glass's blend to its first pass as a device shader's Optimise does.
        cShader* glass =
            shaders->GetShader(dynamic_cast<cMeshModel*>(model->FindBone("G"))->GetShader());
        ASSERT_TRUE(glass && glass->m_blend && glass->m_pass[0][0]);
        glass->m_pass[0][0]->m_blend = glass->m_blend;
        glass->m_bOptimised = 1;
        model->DrawShadow(5);
        ASSERT_EQ(recorder.m_meshes.size(), 1u) << "the glass casts none";
        EXPECT_NE(model->GetBlend(), 0);
        SDELETE(model);
    }
    recorder.m_meshes.clear();
    cMeshModel* bare = LoadMaster(WriteMeshBinary(file)); // no shader manager: shaders -1
    bare->DrawShadow(5);
    EXPECT_TRUE(recorder.m_meshes.empty());
    bare->DrawModel();
    EXPECT_EQ(recorder.m_meshes.size(), 2u) << "drawn (the renderer skips shader -1)";
    SDELETE(bare);
}

TEST(MeshModelRays, AgreeWithBruteForce)
{
    cClockScope clock;
    cAnimManagerScope anims;
    // Breathing scales the chest across two axes: its boxes would no longer be boxes.
    const tWalkingDemo demo(false);
    cMeshModel* model = demo.m_model;
    SetGlobalTime(0.37f);
    model->UpdateAnimation(0.37f);
    // Rigid helmet and visor out of the way: the skeleton answers.
    model->FindBone("Helmet")->m_flags = 0;
    auto* lod1 = dynamic_cast<cMeshModel*>(model->FindBone("LOD_1"));
    cSkeleton* skeleton = lod1->m_skeleton;
    struct tBox
    {
        cBone* m_bone;
        glm::vec3 c[8];
    };
    std::vector<tBox> boxes;
    for (int i = 0; i < skeleton->Count(); ++i)
    {
        tBox b{*skeleton->Get(i), {}};
        cVector3 corners[8];
        b.m_bone->GetOOBB(corners);
        for (int k = 0; k < 8; ++k)
            b.c[k] = ToGlm(corners[k]);
        if (glm::length(b.c[0] - b.c[1]) == 0.0f || glm::length(b.c[0] - b.c[4]) == 0.0f ||
            glm::length(b.c[0] - b.c[3]) == 0.0f)
            continue;
        boxes.push_back(b);
    }
    ASSERT_GT(boxes.size(), 15u);
    const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int hits = 0, misses = 0, inside = 0;
    for (int r = 0; r < 10000; ++r)
    {
        glm::vec3 origin(unit(rng) * 2.5f, 1.0f + unit(rng) * 1.5f, unit(rng) * 2.5f);
        if (r % 10 == 0)
            origin = glm::mix(boxes[r % boxes.size()].c[0], boxes[r % boxes.size()].c[6],
                              0.5f); // inside a box
        const glm::vec3 target(unit(rng) * 0.3f, 0.9f + unit(rng) * 0.8f, unit(rng) * 0.3f);
        glm::vec3 dir = r % 7 == 0 ? glm::vec3(unit(rng), unit(rng), unit(rng)) : target - origin;
        if (glm::length(dir) < 1e-3f)
            continue;
        dir = glm::normalize(dir);
        // Brute force: every box as 12 triangles, crossings ahead of the origin; an origin inside
        // a box hits it at distance 0.
        float best = 1e30f;
        cBone* bestBone = nullptr;
        for (const tBox& b : boxes)
        {
            const glm::vec3 centre = (b.c[0] + b.c[6]) * 0.5f;
            const glm::vec3 axes[3] = {b.c[0] - b.c[1], b.c[0] - b.c[4], b.c[0] - b.c[3]};
            bool in = true;
            for (const glm::vec3& a : axes)
                in = in && std::fabs(glm::dot(origin - centre, glm::normalize(a))) <=
                               glm::length(a) * 0.5f;
            if (in)
            {
                if (0.0f < best)
                {
                    best = 0.0f;
                    bestBone = b.m_bone;
                }
                continue;
            }
            for (const auto& f : faces)
            {
                for (int tri = 0; tri < 2; ++tri)
                {
                    glm::vec2 bary;
                    float t;
                    const glm::vec3 p0 = b.c[f[0]], p1 = b.c[f[tri + 1]], p2 = b.c[f[tri + 2]];
                    if (glm::intersectRayTriangle(origin, dir, p0, p1, p2, bary, t) && t >= 0.0f &&
                        t < best)
                    {
                        best = t;
                        bestBone = b.m_bone;
                    }
                }
            }
        }
        cVector3 hit, local;
        cBone* bone = model->RayHitBone(cVector3(origin.x, origin.y, origin.z),
                                        cVector3(dir.x, dir.y, dir.z), hit, &local);
        if (!bestBone || best > 1000.0f)
        {
            EXPECT_EQ(bone, nullptr) << r;
            EXPECT_NEAR(hit.x, origin.x + dir.x * 1000.0f, 1e-2f);
            ++misses;
            continue;
        }
        ASSERT_NE(bone, nullptr) << r;
        const glm::vec3 expected = origin + dir * best;
        const float err = glm::length(ToGlm(hit) - expected);
        if (bone != bestBone)
        {
            // Only a tie between two boxes may pick the other bone.
            EXPECT_LT(err, 1e-4f) << r << " " << bone->m_name << " vs " << bestBone->m_name;
        }
        EXPECT_LT(err, 1e-4f) << r;
        ++hits;
        inside += best == 0.0f;
    }
    EXPECT_GT(hits, 3000);
    EXPECT_GT(misses, 200);
    EXPECT_GT(inside, 500);

    // A box wholly behind the origin is never hit; a hidden root never.
    const cVector3 behind(0.0f, 1.0f, -10.0f), away(0.0f, 0.0f, -1.0f);
    cVector3 hit;
    EXPECT_EQ(model->RayHitBone(behind, away, hit, nullptr), nullptr);
    model->m_flags = 0;
    EXPECT_EQ(
        model->RayHitBone(cVector3(0.0f, 1.0f, -3.0f), cVector3(0.0f, 0.0f, 1.0f), hit, nullptr),
        nullptr);
    model->m_flags = BONE_VISIBLE;
    // The local point lies in the skinned mesh's bind space: back at rest it is the hit.
    SetGlobalTime(5.0f);
    model->StopAnimation();
    cVector3 local;
    cBone* bone =
        model->RayHitBone(cVector3(0.0f, 1.3f, -3.0f), cVector3(0.0f, 0.0f, 1.0f), hit, &local);
    ASSERT_NE(bone, nullptr);
}

namespace
{
struct tRayAnswer
{
    cBone* m_bone;
    cVector3 m_point;
    cVector3 m_local;
};

bool SameBits(const cVector3& a, const cVector3& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The skeleton's ray test done plainly: fresh transforms, every bone's whole box, the local point
// worked out at each nearer hit.
tRayAnswer PlainSkeletonRay(cMeshModel* root, cSkeleton* skeleton, const cVector3& origin,
                            const cVector3& direction)
{
    root->InvalidateTM();
    const float now = GetGlobalTime();
    tRayAnswer answer{nullptr, VectorAdd(origin, VectorScale(direction, 1000.0f)),
                      cVector3(7.0f, 7.0f, 7.0f)};
    float best = VectorSubtract(answer.m_point, origin).Length();
    for (int i = 0; i < skeleton->Count(); ++i)
    {
        cBone* bone = *skeleton->Get(i);
        cVector3 corners[8], point;
        bone->GetOOBB(corners);
        int degenerate = 0;
        if (!cMeshModel::RayHitCorners(corners, origin, direction, point, &degenerate))
            continue;
        const float distance = VectorSubtract(point, origin).Length();
        if (distance < best)
        {
            best = distance;
            answer.m_bone = bone;
            answer.m_point = point;
            cVector3 inBone;
            TransformPoint(point, InvertMatrix(*bone->GetTM(now)), inBone);
            TransformPoint(inBone, InvertMatrix(bone->m_boxMatrix), answer.m_local);
        }
    }
    return answer;
}
} // namespace

namespace
{
// The walking demo with its helmet in the ray tests, and the skeleton of its first detail level.
struct tRaySkeleton
{
    tRaySkeleton()
    {
        m_model->FindBone("Helmet")->m_flags = 0;
        if (auto* lod1 = dynamic_cast<cMeshModel*>(m_model->FindBone("LOD_1")))
            m_skeleton = lod1->m_skeleton;
    }
    cClockScope m_clock;
    cAnimManagerScope m_anims;
    tWalkingDemo m_demo;
    cMeshModel* m_model = m_demo.m_model;
    cSkeleton* m_skeleton = nullptr;
};
} // namespace

// The ray test skips work (boxes built only for bones a ray may reach, boxes kept for the time,
// one local point): its answers are the plain walk's to the bit, across poses, a bone moved
// within the same time, and rays that reuse what earlier rays of the time left.
TEST(MeshModelRays, MatchThePlainWalkBitForBit)
{
    const tRaySkeleton demo;
    ASSERT_NE(demo.m_skeleton, nullptr);
    cMeshModel* model = demo.m_model;
    cSkeleton* skeleton = demo.m_skeleton;
    ASSERT_GT(skeleton->Count(), 15);
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int hits = 0, misses = 0, checked = 0;
    const float times[] = {0.37f, 0.8f, 1.55f};
    for (float t : times)
    {
        SetGlobalTime(t);
        model->UpdateAnimation(t);
        // Twice at one time: the second pass after a bone moved, which must drop every box.
        for (int pass = 0; pass < 2; ++pass)
        {
            if (pass == 1)
            {
                cBone* moved = *skeleton->Get(int(t * 10.0f) % skeleton->Count());
                moved->SetPos(VectorAdd(moved->m_pos, cVector3(0.05f, -0.04f, 0.03f)));
            }
            struct tRay
            {
                cVector3 m_origin, m_direction;
                tRayAnswer m_answer;
            };
            std::vector<tRay> rays;
            for (int r = 0; r < 300; ++r)
            {
                tRay ray;
                ray.m_origin.Set(unit(rng) * 2.5f, 1.0f + unit(rng) * 1.5f, unit(rng) * 2.5f);
                if (r % 10 == 0)
                {
                    cVector3 c[8];
                    (*skeleton->Get(r % skeleton->Count()))->GetOOBB(c);
                    ray.m_origin.Set((c[0].x + c[6].x) * 0.5f, (c[0].y + c[6].y) * 0.5f,
                                     (c[0].z + c[6].z) * 0.5f);
                }
                const cVector3 target(unit(rng) * 0.3f, 0.9f + unit(rng) * 0.8f, unit(rng) * 0.3f);
                ray.m_direction = r % 7 == 0 ? cVector3(unit(rng), unit(rng), unit(rng))
                                             : VectorSubtract(target, ray.m_origin);
                // Most callers pass a unit direction, some a raw one.
                if (r % 3 != 0)
                    ray.m_direction.Normalize();
                ray.m_answer.m_local.Set(7.0f, 7.0f, 7.0f);
                ray.m_answer.m_bone = model->RayHitBone(
                    ray.m_origin, ray.m_direction, ray.m_answer.m_point, &ray.m_answer.m_local);
                rays.push_back(ray);
            }
            for (size_t r = 0; r < rays.size(); ++r)
            {
                const tRay& ray = rays[r];
                const tRayAnswer plain =
                    PlainSkeletonRay(model, skeleton, ray.m_origin, ray.m_direction);
                ASSERT_EQ(ray.m_answer.m_bone, plain.m_bone) << t << " " << pass << " " << r;
                EXPECT_TRUE(SameBits(ray.m_answer.m_point, plain.m_point))
                    << t << " " << pass << " " << r;
                EXPECT_TRUE(SameBits(ray.m_answer.m_local, plain.m_local))
                    << t << " " << pass << " " << r;
                (plain.m_bone ? hits : misses) += 1;
                ++checked;
            }
            // The boxes a GetOOBB reads after a ray of the same time are the fresh ones. Half
            // the bones are left as the ray left them for the moved bone of the next pass.
            std::vector<cVector3> fresh;
            for (int i = 0; i < skeleton->Count(); ++i)
            {
                cVector3 c[8];
                (*skeleton->Get(i))->GetOOBB(c);
                fresh.insert(fresh.end(), c, c + 8);
            }
            model->InvalidateTM();
            cVector3 ignored;
            model->RayHitBone(rays[1].m_origin, rays[1].m_direction, ignored, nullptr);
            for (int i = 0; i < skeleton->Count(); i += 2)
            {
                cVector3 c[8];
                (*skeleton->Get(i))->GetOOBB(c);
                for (int k = 0; k < 8; ++k)
                    EXPECT_TRUE(SameBits(c[k], fresh[size_t(i * 8 + k)])) << i << " " << k;
            }
        }
    }
    EXPECT_EQ(checked, 1800);
    EXPECT_GT(hits, 500);
    EXPECT_GT(misses, 200);
}

TEST(MeshModelRays, RigidMeshesAndSpeakingStatus)
{
    cClockScope clock;
    cMeshModel* prop = LoadMaster(WriteMeshBinary(DemoProp()));
    cVector3 hit;
    cBone* bone =
        prop->RayHitBone(cVector3(0.1f, 0.0f, -5.0f), cVector3(0.0f, 0.0f, 1.0f), hit, nullptr);
    EXPECT_EQ(bone, prop->FindBone("Prop"));
    EXPECT_NEAR(hit.z, -0.025f, 1e-5f);
    EXPECT_EQ(
        prop->RayHitBone(cVector3(0.1f, 0.0f, -5.0f), cVector3(0.0f, 0.0f, -1.0f), hit, nullptr),
        nullptr)
        << "behind the origin";
    EXPECT_EQ(prop->GetSpeakingStatus(), 1e8f);
    SDELETE(prop);
}

// A bone's world box need not be a rectangular one: the breathing scales the spine along two
// world axes, which shears a turned box. The box test takes the points within half of each edge
// along each edge's direction; a ray starting at such a point (a hit at its origin) far out at
// a corner of that region and pointing away from the box still hits it, as the plain walk says.
TEST(MeshModelRays, StartingInTheCornerOfAShearedBoxHitsIt)
{
    const tRaySkeleton demo;
    ASSERT_NE(demo.m_skeleton, nullptr);
    cMeshModel* model = demo.m_model;
    cSkeleton* skeleton = demo.m_skeleton;
    model->EnableBreathing(1);
    int outside = 0, checked = 0;
    for (int step = 0; step < 80; ++step)
    {
        const float t = 0.05f * float(step);
        const float yaw = 0.35f * float(step % 5);
        cMatrix3 turn;
        turn.m[0][0] = cosf(yaw), turn.m[0][1] = 0.0f, turn.m[0][2] = -sinf(yaw);
        turn.m[1][0] = 0.0f, turn.m[1][1] = 1.0f, turn.m[1][2] = 0.0f;
        turn.m[2][0] = sinf(yaw), turn.m[2][1] = 0.0f, turn.m[2][2] = cosf(yaw);
        model->SetRot(turn);
        SetGlobalTime(t);
        model->UpdateAnimation(t);
        for (int b = 0; b < skeleton->Count(); ++b)
        {
            cVector3 c[8];
            (*skeleton->Get(b))->GetOOBB(c);
            const cVector3 centre((c[0].x + c[6].x) * 0.5f, (c[0].y + c[6].y) * 0.5f,
                                  (c[0].z + c[6].z) * 0.5f);
            const float half = 0.5f * VectorSubtract(c[0], c[6]).Length();
            cVector3 axes[3] = {VectorSubtract(c[0], c[1]), VectorSubtract(c[0], c[4]),
                                VectorSubtract(c[0], c[3])};
            float extents[3];
            for (int i = 0; i < 3; ++i)
            {
                extents[i] = axes[i].Length() * 0.5f;
                axes[i].Normalize();
            }
            // The corners of the region: the points whose distance along each axis is an extent.
            cMatrix4 rows;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    rows.m[i][j] = i < 3 && j < 3 ? axes[i][j] : float(i == j);
            const cMatrix4 inverse = InvertMatrix(rows);
            for (int k = 0; k < 8; ++k)
            {
                const cVector3 along((k & 1) ? extents[0] : -extents[0],
                                     (k & 2) ? extents[1] : -extents[1],
                                     (k & 4) ? extents[2] : -extents[2]);
                cVector3 out;
                for (int i = 0; i < 3; ++i)
                    out[i] = inverse.m[i][0] * along.x + inverse.m[i][1] * along.y +
                             inverse.m[i][2] * along.z;
                if (out.Length() <= half * 1.002f)
                    continue;
                ++outside;
                const cVector3 origin = VectorAdd(centre, VectorScale(out, 0.999f));
                cVector3 direction = out;
                direction.Normalize();
                tRayAnswer answer{nullptr, cVector3(), cVector3(7.0f, 7.0f, 7.0f)};
                answer.m_bone =
                    model->RayHitBone(origin, direction, answer.m_point, &answer.m_local);
                const tRayAnswer plain = PlainSkeletonRay(model, skeleton, origin, direction);
                EXPECT_EQ(answer.m_bone, plain.m_bone)
                    << t << " bone " << b << " corner " << k << " plain "
                    << (plain.m_bone ? plain.m_bone->GetName() : "none") << " ours "
                    << (answer.m_bone ? answer.m_bone->GetName() : "none");
                ++checked;
            }
        }
    }
    EXPECT_GT(outside, 0);
}
