// Skinning against GLM, bone boxes, the shared buffer, wounds and texture animation.
#include "ModelTestSupport.h"

#include "foundation/debug/Memory.h"
#include "model/BlendedMesh.h"
#include "model/BoneLight.h"
#include "model/TextureAnim.h"
#include "platform/Crt.h"
#include "support/RenderRecorder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>

using namespace modeltest;
using namespace modelbuild;

namespace
{
// The pose oracle: world transforms of the demo skeleton computed in GLM from the maker's bone
// records and animation keys, by the rules of the bone tree (parent x local, scale on the
// rotation columns, the height factor on the animated y).
class cPoseOracle
{
public:
    // Indexes the bone records by name; of two records with one name the later wins.
    explicit cPoseOracle(const tMeshFile& mesh)
    {
        for (const tBoneRecord& b : mesh.m_bones)
            m_records[b.m_name] = b;
    }

    // A bone's pose relative to its parent. Scale is not part of it, since World takes that from
    // the bone record.
    struct tLocal
    {
        glm::vec3 m_pos;
        glm::quat m_rot;
    };

    // A key-frame track at a controller time (seconds), as GLM interpolates it.
    static void Sample(const tKeyFrameTrack& k, float d, tLocal& local)
    {
        // The track needs at least two keys and a last time above 0, because that time is the
        // divisor of the loop.
        const uint32_t last = k.m_times.back();
        // The time wraps at the last key, so a time equal to it gives key 0 again. The detour
        // through int64_t lets a negative time wrap modulo 2^32 instead of being an undefined
        // conversion.
        const uint32_t ms = uint32_t(int64_t(std::trunc(d * 1000.0f))) % last;
        size_t i = 0;
        // Stops at the last but one key, so that i + 1 stays valid. With times 0, 100, 300 and ms
        // 150, i becomes 1 and f is (150 - 100) / 200 = 0.25.
        while (i + 2 < k.m_times.size() && k.m_times[i + 1] <= ms)
            ++i;
        const float f = float(ms - k.m_times[i]) / float(k.m_times[i + 1] - k.m_times[i]);
        // A track without positions or rotations leaves that half of local as the caller set it,
        // which is why callers fill local from Bind first.
        if (!k.m_positions.empty())
        {
            const tVec3 a = k.m_positions[i], b = k.m_positions[i + 1];
            local.m_pos = glm::mix(glm::vec3(a.x, a.y, a.z), glm::vec3(b.x, b.y, b.z), f);
        }
        if (!k.m_rotations.empty())
        {
            const tQuat a = k.m_rotations[i], b = k.m_rotations[i + 1];
            glm::quat qa(a.w, a.x, a.y, a.z), qb(b.w, b.x, b.y, b.z);
            // q and -q are the same rotation; flipping one when the dot product is negative takes
            // the shorter arc.
            if (glm::dot(qa, qb) < 0.0f)
                qa = -qa;
            local.m_rot = glm::slerp(qa, qb, f);
        }
    }

    tLocal Bind(const std::string& name) const
    {
        // A name without a record throws std::out_of_range. The quaternion parts are reordered
        // because GLM's constructor takes w first.
        const tBoneRecord& r = m_records.at(name);
        return tLocal{glm::vec3(r.m_pos.x, r.m_pos.y, r.m_pos.z), glm::quat(r.m_rot.w, r.m_rot.x, r.m_rot.y, r.m_rot.z)};
    }

    // World transform with the given local poses (missing bones take the bind pose).
    glm::mat4 World(const std::string& name, const std::map<std::string, tLocal>& poses) const
    {
        // Climbs to "World" by recursion and multiplies the local transforms on the way back. The
        // parent names must therefore end at "World", which needs no record of its own.
        glm::mat4 parent(1.0f);
        tLocal local;
        if (name == "World")
        {
            // In w, x, y, z order this is a half turn about y: x and z change sign, y stays.
            local = tLocal{glm::vec3(0.0f), glm::quat(0.0f, 0.0f, 1.0f, 0.0f)};
        }
        else
        {
            parent = World(m_records.at(name).m_parent, poses);
            auto it = poses.find(name);
            local = it != poses.end() ? it->second : Bind(name);
        }
        glm::mat4 m = glm::mat4(glm::mat3_cast(local.m_rot));
        m[3] = glm::vec4(local.m_pos, 1.0f);
        m = parent * m;
        if (name != "World")
        {
            const tBoneRecord& r = m_records.at(name);
            const float scale[3] = {r.m_scale.x, r.m_scale.y, r.m_scale.z};
            // Only bone types 3 and 4 scale. The factor is applied after the parent product, along
            // the world axes, and leaves the translation in m[3] alone: a scale of (1, 2, 1)
            // doubles m[0][1], m[1][1] and m[2][1]. Children inherit it, as their parent matrix is
            // this result.
            if (r.m_type == 3 || r.m_type == 4)
                for (int axis = 0; axis < 3; ++axis)
                    for (int i = 0; i < 3; ++i)
                        m[i][axis] *= scale[axis];
        }
        return m;
    }

private:
    std::map<std::string, tBoneRecord> m_records;
};

// Builds the set by way of the binary form and the normal loader; the caller deletes it.
cAnimSet* SetOf(const tAnimFile& anim, const char* name)
{
    auto file = MemFile(WriteAnimBinary(anim));
    return cAnimSet::Load(file.get(), name);
}

// Meshes are told apart by their vertex count, and the first match wins. The pointer goes into the
// recorder's own list, so it is dead once that list is cleared.
const zrtest::tRecordedMesh* FindMesh(const zrtest::cRenderRecorder& recorder, int vertexCount)
{
    for (const auto& m : recorder.m_meshes)
        if (int(m.m_vertices.size()) == vertexCount)
            return &m;
    return nullptr;
}

// Every vertex of the recorded LOD_1 against GLM's two-bone skinning of the same vertices.
void ExpectSkinned(const zrtest::tRecordedMesh& drawn, const tObject& body, const cPoseOracle& oracle,
                   const std::map<std::string, cPoseOracle::tLocal>& poses)
{
    // The palette follows the order of this list, because the weights refer to bones by index.
    const auto& bones = DemoSkeletonBones();
    std::vector<glm::mat4> palette;
    // A palette entry undoes the bind transform and applies the posed one. An empty pose map makes
    // World give the bind pose, so an unmoved bone yields the identity.
    for (const std::string& b : bones)
        palette.push_back(oracle.World(b, poses) * glm::inverse(oracle.World(b, {})));
    // A failed ASSERT leaves just this helper, not the calling test; it keeps the loop below from
    // reading past the recorded vertices.
    ASSERT_EQ(drawn.m_vertices.size(), body.m_vertices.size());
    float worst = 0.0f;
    for (size_t v = 0; v < body.m_vertices.size(); ++v)
    {
        const tVertex& s = body.m_vertices[v];
        const tWeight& w = body.m_weights[v];
        const glm::vec4 p(s.m_pos[0], s.m_pos[1], s.m_pos[2], 1.0f);
        glm::vec3 n(s.m_normal[0], s.m_normal[1], s.m_normal[2]);
        // The source normal is brought to unit length before skinning; the blended result is
        // compared as it comes, without a second normalisation.
        n = glm::normalize(n);
        const glm::mat4& A = palette[w.m_bone0];
        const glm::mat4& B = palette[w.m_bone1];
        glm::vec3 ep = glm::vec3(A * p), en = glm::mat3(A) * n;
        // A weight of 1 uses the first bone alone. Otherwise the second bone gets the rest: weight
        // 0.25 takes a quarter from A and three quarters from B.
        if (w.m_weight != 1.0f)
        {
            ep = w.m_weight * ep + (1.0f - w.m_weight) * glm::vec3(B * p);
            en = w.m_weight * en + (1.0f - w.m_weight) * (glm::mat3(B) * n);
        }
        const tMeshVertex& o = drawn.m_vertices[v];
        // Keeps the largest error over position and normal of the whole mesh, so a failure is
        // reported once and not per vertex.
        worst = std::max({worst, std::fabs(o.x - ep.x), std::fabs(o.y - ep.y), std::fabs(o.z - ep.z),
                          std::fabs(o.nx - en.x), std::fabs(o.ny - en.y), std::fabs(o.nz - en.z)});
        EXPECT_EQ(o.u, s.m_uv[0]);
    }
    EXPECT_LT(worst, 1e-4f);
}

// The demo character as file data, master and clone, with the clone's LOD_1 mesh at hand. m_mesh
// has a default initialiser, so it is filled before the constructor body writes it out for the
// loader.
struct tDemo
{
    tDemo()
    {
        m_master = LoadMaster(WriteMeshBinary(m_mesh));
        m_clone = static_cast<cMeshModel*>(m_master->Clone(nullptr));
        // The oracle does not breathe.
        m_clone->EnableBreathing(0);
        m_lod1 = dynamic_cast<cMeshModel*>(m_clone->FindBone("LOD_1"));
    }
    ~tDemo()
    {
        // The clone is deleted before the master it came from.
        SDELETE(m_clone);
        SDELETE(m_master);
    }
    tMeshFile m_mesh = DemoCharacter();
    cMeshModel* m_master;
    cMeshModel* m_clone;
    cMeshModel* m_lod1;
};
} // namespace

// Plays the walk on the clone and compares each recorded LOD_1 draw with the oracle posed from the
// same key data, then does the same once in the middle of a blend. The engine and the oracle share
// just the source records, so an error in loading, bone update or skinning shows up as a distance.
TEST(Skinning, WalkAndABlendAgreeWithGlm)
{
    cClockScope clock;
    cAnimManagerScope anims;
    zrtest::cRenderRecorder recorder;
    tDemo demo;
    const tObject& body = demo.m_mesh.m_objects[2];
    cPoseOracle oracle(demo.m_mesh);
    const tAnimFile walkFile = DemoWalk();
    cAnimSet* walk = SetOf(walkFile, "walk");
    const float start = 1.0f;
    // The clock is set before SetAnimation, so the walk starts at 1 s and controller time differs
    // from global time throughout the test.
    SetGlobalTime(start);
    demo.m_clone->SetAnimation(walk, 1, 0.0f, 1.0f);
    // The last step is at 1 + 19 x 0.137 = 3.603 s, before the switch at 4 s.
    for (int i = 0; i < 20; ++i)
    {
        const float t = start + 0.137f * float(i);
        SetGlobalTime(t);
        demo.m_clone->UpdateAnimation(t);
        // Without this FindMesh could return the mesh of an earlier step, as the vertex count is
        // the same.
        recorder.m_meshes.clear();
        demo.m_clone->DrawModel();
        const zrtest::tRecordedMesh* drawn = FindMesh(recorder, demo.m_lod1->m_blendedMesh->m_vertexCount);
        ASSERT_NE(drawn, nullptr);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(drawn->m_world.m[r][c], r == c ? 1.0f : 0.0f) << "skinned meshes draw with the identity";
        std::map<std::string, cPoseOracle::tLocal> poses;
        // Controller time is the time since the start multiplied by the speed, here 1.
        const float d = (t - start) * 1.0f;
        for (const tController& c : walkFile.m_controllers)
        {
            cPoseOracle::tLocal local = oracle.Bind(c.m_keys.m_bone);
            cPoseOracle::Sample(c.m_keys, d, local);
            // The height factor: Bip01's y is scaled by 0.9 after sampling, before any child is
            // multiplied onto it.
            if (c.m_keys.m_bone == "Bip01")
                local.m_pos.y *= 0.9f;
            poses[c.m_keys.m_bone] = local;
        }
        ExpectSkinned(*drawn, body, oracle, poses);
        if (i == 0)
        {
            EXPECT_FLOAT_EQ(demo.m_lod1->m_animContext->m_nudgeTime, start + 0.001f) << "nudged at the start time";
        }
    }

    // Half way through a blend into "wave" (blend 0.4 at speed 1).
    const tAnimFile waveFile = DemoWave();
    cAnimSet* wave = SetOf(waveFile, "wave");
    const float switchTime = 4.0f, blend = 0.4f;
    SetGlobalTime(switchTime);
    // Brings the walk up to the moment of the switch before the new set is put on.
    demo.m_clone->UpdateAnimation(switchTime);
    demo.m_clone->SetAnimation(wave, 0, blend, 1.0f);
    // t is 4.2 s: 0.2 s into a blend of 0.4 s, so the mix factor below is 0.5.
    const float t = switchTime + blend / 2.0f;
    SetGlobalTime(t);
    demo.m_clone->UpdateAnimation(t);
    recorder.m_meshes.clear();
    demo.m_clone->DrawModel();
    std::map<std::string, cPoseOracle::tLocal> poses;
    // A separate copy of the walk poses, since entries of poses are overwritten by the blended
    // ones further down.
    std::map<std::string, cPoseOracle::tLocal> walkPoses;
    for (const tController& c : walkFile.m_controllers)
    {
        cPoseOracle::tLocal local = oracle.Bind(c.m_keys.m_bone);
        // The walk keeps running under the blend, so it is sampled at 4.2 - 1 = 3.2 s of its own
        // time.
        cPoseOracle::Sample(c.m_keys, (t - start) * 1.0f, local);
        if (c.m_keys.m_bone == "Bip01")
            local.m_pos.y *= 0.9f;
        poses[c.m_keys.m_bone] = walkPoses[c.m_keys.m_bone] = local;
    }
    for (const tController& c : waveFile.m_controllers)
    {
        cPoseOracle::tLocal local = oracle.Bind(c.m_keys.m_bone);
        const float d = (t - switchTime) * 1.0f;
        cPoseOracle::Sample(c.m_keys, d, local);
        auto old = walkPoses.find(c.m_keys.m_bone);
        // A bone that the wave moves and the walk does not has nothing to blend from and takes the
        // wave pose directly. Bones of the walk alone keep the walk pose set above.
        if (old != walkPoses.end())
        {
            // Blended: the old controller at its own time, mixed by d / blend time.
            const float f = d / blend;
            local.m_pos = glm::mix(old->second.m_pos, local.m_pos, f);
            glm::quat q0 = old->second.m_rot;
            if (glm::dot(q0, local.m_rot) < 0.0f)
                q0 = -q0;
            local.m_rot = glm::slerp(q0, local.m_rot, f);
        }
        poses[c.m_keys.m_bone] = local;
    }
    const zrtest::tRecordedMesh* drawn = FindMesh(recorder, demo.m_lod1->m_blendedMesh->m_vertexCount);
    ASSERT_NE(drawn, nullptr);
    ExpectSkinned(*drawn, body, oracle, poses);
    // Half way through, the arm must still hold the blending controller and not yet the plain wave
    // one.
    EXPECT_EQ(demo.m_clone->FindBone("Bip01_R_UpperArm")->GetControl()->GetControlType(), ANIMCTRL_BLENDER);
    // Takes the controllers off the bones before the sets that hold them are deleted.
    demo.m_clone->StopAnimation();
    SDELETE(walk);
    SDELETE(wave);
}

// Vertices bound to a single bone must match a plain transform by that bone's matrix exactly, with
// no tolerance. This pins the cases of weight 1 and weight 0, where blending with the other bone
// could add rounding errors.
TEST(Skinning, WeightOneAndZeroFollowOneBoneExactly)
{
    cClockScope clock;
    cAnimManagerScope anims;
    zrtest::cRenderRecorder recorder;
    tDemo demo;
    cAnimSet* walk = SetOf(DemoWalk(), "walk");
    demo.m_clone->SetAnimation(walk, 1, 0.0f, 1.0f);
    SetGlobalTime(0.3f);
    demo.m_clone->UpdateAnimation(0.3f);
    // Skins straight into the shared buffer without a draw. The palette and the buffer read below
    // hold the result of this call.
    demo.m_lod1->m_animContext->Update();
    const cBlendedMesh* mesh = demo.m_lod1->m_blendedMesh;
    const cMatrix4* palette = GetSkinPalette();
    const tMeshVertex* out = GetSkinnedBuffer();
    int ones = 0, zeros = 0;
    for (int v = 0; v < mesh->m_vertexCount; ++v)
    {
        const tVertexWeight& w = mesh->m_weights[v];
        if (w.m_weight != 1.0f && w.m_weight != 0.0f)
            continue;
        // Weight 1 leaves the first bone alone, weight 0 the second.
        const cMatrix4& M = palette[w.m_weight == 1.0f ? w.m_bone0 : w.m_bone1];
        cVector3 p;
        TransformPoint(cVector3(mesh->m_vertices[v].x, mesh->m_vertices[v].y, mesh->m_vertices[v].z), M, p);
        EXPECT_EQ(out[v].x, p.x);
        EXPECT_EQ(out[v].y, p.y);
        EXPECT_EQ(out[v].z, p.z);
        ++(w.m_weight == 1.0f ? ones : zeros);
    }
    // Guards against a loop that skipped its vertices and so compared nothing.
    EXPECT_GT(ones, 100);
    EXPECT_EQ(zeros, 5) << "the five leaf caps";
    demo.m_clone->StopAnimation();
    SDELETE(walk);
}

TEST(Skinning, BoneBoxesAgainstBruteForce)
{
    tDemo demo;
    // The LOD meshes share the bones: the last block read (LOD_3) leaves its boxes.
    auto* lod3 = dynamic_cast<cMeshModel*>(demo.m_clone->FindBone("LOD_3"));
    const cBlendedMesh* mesh = lod3->m_blendedMesh;
    cSkeleton* skeleton = lod3->m_skeleton;
    for (int i = 0; i < skeleton->Count(); ++i)
    {
        // The limits start inverted, so the first vertex found sets both corners.
        cVector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
        bool any = false;
        for (int v = 0; v < mesh->m_vertexCount; ++v)
        {
            // Either bone slot counts whatever the weight, so a bone named with weight 0 also
            // widens its box.
            if (mesh->m_weights[v].m_bone0 != i && mesh->m_weights[v].m_bone1 != i)
                continue;
            any = true;
            const tMeshVertex& p = mesh->m_vertices[v];
            lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        const cVector3* box = (*skeleton->Get(i))->m_box;
        // Bone 0 and bones that no vertex names keep a zero box.
        if (i == 0 || !any)
        {
            EXPECT_EQ(box[0].x, 0.0f) << "no box for bone " << i;
            continue;
        }
        // Corner 0 is the maximum, corner 6 the minimum; corner 2 mixes the smallest x with the
        // largest y.
        EXPECT_EQ(box[0].x, hi.x);
        EXPECT_EQ(box[0].y, hi.y);
        EXPECT_EQ(box[0].z, hi.z);
        EXPECT_EQ(box[6].x, lo.x);
        EXPECT_EQ(box[6].y, lo.y);
        EXPECT_EQ(box[6].z, lo.z);
        EXPECT_EQ(box[2].x, lo.x);
        EXPECT_EQ(box[2].y, hi.y);
    }
    // The skeleton stored each bind inverse as the bone's box matrix.
    cMatrix4 bind = *(*skeleton->Get(5))->GetTM(0.0f);
    cMatrix4 product;
    // No animation was set on this clone, so GetTM gave the bind transform, and its product with
    // the stored inverse must be the identity.
    MultiplyMatrices(bind, (*skeleton->Get(5))->m_boxMatrix, product);
    EXPECT_LT(MaxDiff(ToGlm(product), glm::mat4(1.0f)), 1e-5f);
}

TEST(Skinning, SharedBufferSizesAndWoundGrowth)
{
    cClockScope clock;
    // Contexts are counted for the whole program; one left alive by an earlier test would spoil
    // the sizes below.
    ASSERT_EQ(GetLiveSkinContexts(), 0);
    {
        // A second, larger context enlarges the one shared buffer: 1000 vertices give 2048 places,
        // 3000 give 4096. When both are gone the buffer is gone too.
        cBlendedMesh_AnimContext a(1000);
        EXPECT_EQ(GetSkinnedBufferCapacity(), 2048);
        cBlendedMesh_AnimContext b(3000);
        EXPECT_EQ(GetSkinnedBufferCapacity(), 4096);
        EXPECT_EQ(GetLiveSkinContexts(), 2);
    }
    EXPECT_EQ(GetSkinnedBufferCapacity(), 0);
    EXPECT_EQ(GetSkinnedBuffer(), nullptr);

    // A wound mesh grown past the buffer after its context was made still skins in bounds.
    tDemo demo;
    cBlendedMesh* big = demo.m_lod1->m_blendedMesh;
    cBlendedMesh wound;
    wound.m_refCount = 2; // held by the test, never released to 0 by it
    // The context is made while the wound mesh is still empty, so its size at this point says
    // nothing about the later growth.
    cBlendedMesh_AnimContext* context = wound.CreateAnimContext(demo.m_lod1->m_skeleton);
    uint8_t* flags = demo.m_lod1->m_animContext->GetWoundFlags();
    int added = 0;
    // Places a wound at every third vertex until the patch mesh has passed 2100 vertices, beyond
    // the 2048 places seen above. Points that are already wounded add nothing.
    for (int v = 0; v < big->m_vertexCount && wound.m_vertexCount <= 2100; v += 3)
    {
        const tMeshVertex& p = big->m_vertices[v];
        added += wound.CreateWound(cVector3(p.x, p.y, p.z), big, flags);
    }
    EXPECT_GT(wound.m_vertexCount, 2048);
    // Update has to notice the growth and enlarge the buffer before it writes.
    context->Update();
    EXPECT_GE(GetSkinnedBufferCapacity(), int(wound.m_vertexCount));
    SDELETE(context);
    EXPECT_GT(added, 0);
}

// Wounds the character at an existing vertex, then again at the same point. The first call must
// add a "Wound" node with its own skinned mesh and a hold on the shader; the second must change
// neither the mesh nor the number of nodes.
TEST(Wounds, EdgeTableAndOnTheCharacter)
{
    cClockScope clock;
    cShaderScope shaders;
    tDemo demo;
    cMeshModel* lod1 = demo.m_lod1;
    // The hit is exactly on a vertex, which lets the patch check below compare coordinates with
    // ==.
    const tMeshVertex& v = lod1->m_blendedMesh->m_vertices[100];
    shaders->BeginShadersLoad();
    const int blood = shaders->LoadShader("fx_blood_m");
    shaders->EndShadersLoad();
    ASSERT_NE(blood, -1);
    // A fixed seed makes the random choice of the texture quarter repeatable.
    crt_srand(7);
    ASSERT_EQ(demo.m_clone->CreateWound(cVector3(v.x, v.y, v.z), blood), 1);
    cBone* last = demo.m_clone->GetChild(demo.m_clone->GetChildCount() - 1);
    ASSERT_STREQ(last->m_name, "Wound");
    EXPECT_EQ(last->m_kind, BONE_KIND_WOUND);
    auto* wound = dynamic_cast<cMeshModel*>(last);
    ASSERT_TRUE(wound && wound->m_blendedMesh && wound->m_animContext);
    EXPECT_GT(wound->m_blendedMesh->m_triangleCount, 0);
    // Every triangle of the patch touches the hit position.
    for (int t = 0; t < wound->m_blendedMesh->m_triangleCount; ++t)
    {
        bool touches = false;
        for (int k = 0; k < 3; ++k)
        {
            const tMeshVertex& c = wound->m_blendedMesh->m_vertices[wound->m_blendedMesh->m_indices[3 * t + k]];
            // Compares positions, not indices, so a second vertex at the same place counts as the
            // hit point too.
            touches |= c.x == v.x && c.y == v.y && c.z == v.z;
        }
        EXPECT_TRUE(touches);
    }
    // One of the three quarters.
    float maxU = 0, maxV = 0;
    for (int i = 0; i < wound->m_blendedMesh->m_vertexCount; ++i)
    {
        maxU = std::max(maxU, wound->m_blendedMesh->m_vertices[i].u);
        maxV = std::max(maxV, wound->m_blendedMesh->m_vertices[i].v);
    }
    // By the formula worked out in the next test a coordinate reaches at most 1.5, halved 0.75. A
    // quarter shifts one axis by 0.5, so u and v cannot both pass 0.5 + 0.76.
    EXPECT_FALSE(maxU > 0.5f + 0.76f && maxV > 0.5f + 0.76f);
    const int triangles = wound->m_blendedMesh->m_triangleCount;
    EXPECT_EQ(demo.m_clone->CreateWound(cVector3(v.x, v.y, v.z), blood), 0) << "the same point again";
    EXPECT_EQ(wound->m_blendedMesh->m_triangleCount, triangles);
    EXPECT_EQ(demo.m_clone->GetChild(demo.m_clone->GetChildCount() - 1), wound) << "the wound node is reused";
    EXPECT_EQ(shaders.Refs(blood), 2) << "the definition's hold and the wound's";

    // No target with a skinned mesh: nothing happens.
    cMeshModel lonely;
    // A model without any child mesh has nothing to cut a patch from: the answer is 0 and no node
    // is added.
    EXPECT_EQ(lonely.CreateWound(cVector3(0, 0, 0), blood), 0);
    EXPECT_EQ(lonely.GetChildCount(), 0);
}

TEST(Wounds, PatchCoordinatesByHand)
{
    // A flat patch in the x-z plane facing +y: four triangles around the centre vertex 0.
    cBlendedMesh source;
    cSkeleton skeleton;
    cBone root;
    root.SetName("World");
    const char* text = "0\n"
                       "5\n"
                       "1 0 0\n1 0 0\n1 0 0\n1 0 0\n1 0 0\n"
                       "0 0 0  0 1 0  0 0\n"
                       "1 0 0  0 1 0  0 0\n"
                       "0 0 1  0 1 0  0 0\n"
                       "-2 0 0  0 1 0  0 0\n"
                       "0 0 -1  0 1 0  0 0\n"
                       "4\n0 1 2\n0 2 3\n0 3 4\n0 4 1\n";
    auto file = MemFile(text);
    // No bones: weights name bone 0 of an empty skeleton, which the loader refuses; build by hand.
    EXPECT_NE(ErrorOf([&] { source.LoadASCII(file.get(), &root, &skeleton); }).find("skeleton of 0"), std::string::npos);
    const float positions[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {-2, 0, 0}, {0, 0, -1}};
    tMeshFile dummy;
    source.m_vertexCount = 0;
    // Normal (0, 1, 0): H = 1, h = 0, so T = (1, 0, 0) and B = (0, 0, -1).
    // u = d.x, v = -d.z: copies 0..4 give u (0, 1, 0, -2, 0), v (0, 0, -1, 0, 1).
    // min u -2, max u 1, min v -1, max v 1; u' = (1.5 u + 2) / 3, v' = (1.5 v + 1) / 2.
    const float expectedU[5] = {2.0f / 3.0f, 3.5f / 3.0f, 2.0f / 3.0f, -1.0f / 3.0f, 2.0f / 3.0f};
    const float expectedV[5] = {0.5f, 0.5f, -0.25f, 0.5f, 1.25f};
    for (int quarter = 0; quarter < 3; ++quarter)
    {
        // A seed whose first draw gives this quarter.
        unsigned seed = 0;
        // CreateWound picks the quarter from its first random draw modulo 3, so the search tries
        // seeds until that draw fits the wanted quarter.
        for (;; ++seed)
        {
            crt_srand(seed);
            if (crt_rand() % 3 == quarter)
                break;
        }
        cBlendedMesh patch;
        // Counts of 2 keep these local meshes from being released to 0, as in the buffer test.
        patch.m_refCount = 2;
        cBlendedMesh src;
        src.m_refCount = 2;
        // Fill the source through a skinned block with one bone so the loader accepts it.
        cSkeleton bones;
        cBone tree;
        tree.SetName("World");
        // One bone "B" below "World", five vertices with their full weight on it, and the four
        // triangles around vertex 0.
        const std::string block = std::string("1\nWorld B 0 0 0 0 0 0 0 1\n5\n") +
                                  "1 0 0\n1 0 0\n1 0 0\n1 0 0\n1 0 0\n"
                                  "0 0 0  0 1 0  0 0\n1 0 0  0 1 0  0 0\n0 0 1  0 1 0  0 0\n"
                                  "-2 0 0  0 1 0  0 0\n0 0 -1  0 1 0  0 0\n4\n0 1 2\n0 2 3\n0 3 4\n0 4 1\n";
        auto blockFile = MemFile(block);
        src.LoadASCII(blockFile.get(), &tree, &bones);
        uint8_t flags[5] = {0, 0, 0, 0, 0};
        // Seeds again right before the call, so that CreateWound gets the very draw the search
        // found, whatever ran in between.
        crt_srand(seed);
        // The hit is a little off centre; vertex 0 is still the nearest, and its flag is the one
        // set.
        ASSERT_EQ(patch.CreateWound(cVector3(0.1f, 0.0f, 0.05f), &src, flags), 1);
        EXPECT_EQ(flags[0], 1);
        ASSERT_EQ(patch.m_vertexCount, 5);
        ASSERT_EQ(patch.m_triangleCount, 4);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(patch.m_vertices[i].x, positions[i][0]);
            // Halving fits the patch into a quarter of the texture; quarter 1 then moves u by 0.5,
            // quarter 2 moves v, quarter 0 neither. Copy 1 in quarter 1 has u = 1.1667 x 0.5 + 0.5
            // = 1.0833.
            const float u = expectedU[i] * 0.5f + (quarter == 1 ? 0.5f : 0.0f);
            const float v = expectedV[i] * 0.5f + (quarter == 2 ? 0.5f : 0.0f);
            EXPECT_NEAR(patch.m_vertices[i].u, u, 1e-6f) << quarter << " " << i;
            EXPECT_NEAR(patch.m_vertices[i].v, v, 1e-6f) << quarter << " " << i;
        }
        // The flag of vertex 0 is set by now, so the same hit adds nothing.
        EXPECT_EQ(patch.CreateWound(cVector3(0.1f, 0.0f, 0.05f), &src, flags), 0);
    }
}

// Loads the same animation from its binary and text forms, compares the keys, and then checks both
// ways of evaluating it: the one that writes into a vertex array and loops, and the one driven by
// a bone that ends.
TEST(TextureAnimation, EdgeTableAndBothForms)
{
    // Three vertices, five keys, 3,000 ms.
    cBytes bin;
    // Name, flag-free header and lists: 5 keys, 3 vertices, then the vertex indices 2, 7 and 40.
    bin.U8(6).Raw("Eyes").U8('?').U8(0).U16(5).U16(3).U16(2).U16(7).U16(40);
    std::string text = "Eyes 5 3 2 7 40\n";
    for (int k = 0; k < 5; ++k)
    {
        bin.U32(uint32_t(k) * 750);
        text += std::to_string(k * 750);
        for (int v = 0; v < 3; ++v)
        {
            // u holds the key number and v the place in the vertex list, so a value read back
            // tells which key and which entry it came from.
            bin.F32(float(k)).F32(float(v));
            text += " " + std::to_string(k) + " " + std::to_string(v);
        }
        text += "\n";
    }
    // The binary name's length counts the terminator; "Eyes" + one byte forced to 0.
    auto binFile = MemFile(bin.Str());
    auto textFile = MemFile(text);
    cTextureAnim a(nullptr), b(nullptr);
    a.LoadBIN(binFile.get());
    b.LoadASCII(textFile.get());
    EXPECT_STREQ(a.GetName(), "Eyes?");
    for (cTextureAnim* anim : {&a, &b})
    {
        EXPECT_EQ(anim->GetControlType(), ANIMCTRL_TEXTURE);
        // The length is the time of the last key, 4 x 750 ms.
        EXPECT_FLOAT_EQ(anim->GetLength(), 3.0f);
        EXPECT_EQ(anim->GetKeyCount(), 5);
    }
    EXPECT_EQ(std::memcmp(a.GetKeyCoords(0), b.GetKeyCoords(0), 5 * 3 * 2 * sizeof(float)), 0);
    tMeshVertex vertices[10] = {};
    // Keys 0, 1, 2 for 1,000 ms each, then around again; keys 3 and 4 never.
    const struct
    {
        float m_t;
        int m_key;
    } cases[] = {// -0.5 s is 2^32 - 500 ms, 1,796 ms into the loop.
                 {0.0f, 0}, {0.999f, 0}, {1.0f, 1}, {2.5f, 2}, {3.0f, 0}, {4.2f, 1}, {-0.5f, 1}};
    for (const auto& c : cases)
    {
        // Answers the key plus 1, which keeps 0 free for "nothing written". At 4.2 s the loop is
        // at 1,200 ms, and 1,200 x 3 / 3,000 cut to a whole number is key 1.
        EXPECT_EQ(a.Transform(c.m_t, vertices, 10), c.m_key + 1) << c.m_t;
        EXPECT_EQ(vertices[2].u, float(c.m_key));
        EXPECT_EQ(vertices[7].v, 1.0f);
    }
    EXPECT_EQ(vertices[0].u, 0.0f) << "only listed vertices change";
    EXPECT_EQ(vertices[3].u, 0.0f);
    // Index 40 lies past the array: skipped.
    tMeshVertex few[8] = {};
    a.Transform(1.0f, few, 8);
    EXPECT_EQ(few[7].u, 1.0f);

    // The bone-driven form: running until the last key, then done and off the bone.
    cBone bone;
    // Attached by hand, so that the test can see the controller take itself off.
    bone.m_control = &a;
    cVector3 p{0, 0, 0};
    tQuaternion q{0, 0, 0, 1};
    EXPECT_EQ(a.Transform(2.9f, p, q, &bone), 1);
    // Unlike the vertex form, which starts again at key 0 at 3.0 s, this form ends there: it
    // answers 0 and clears the bone's control.
    EXPECT_EQ(a.Transform(3.0f, p, q, &bone), 0);
    EXPECT_EQ(bone.m_control, nullptr);

    cBytes half;
    // Two keys and no vertices: the length still comes from the last key time, 2,500 ms.
    half.U8(5).Raw("abcd").U8(0).U16(2).U16(0).U32(0).U32(2500);
    auto halfFile = MemFile(half.Str());
    cTextureAnim c(nullptr);
    c.LoadBIN(halfFile.get());
    EXPECT_FLOAT_EQ(c.GetLength(), 2.5f);
}

// Feeds broken blocks to both loaders; each must raise an error with the expected words and leave
// the memory total as it was.
TEST(TextureAnimation, BadBlocks)
{
    // The cut-off cases stop at different places: in the text form after the first of two keys, in
    // the binary form before the vertex indices and between u and v of the first key.
    const struct
    {
        std::string m_bytes;
        bool m_binary;
        const char* m_expect;
    } cases[] = {
        {"E 1 0 100", false, "at least 2"},
        {"E 2 0 0 0", false, "last key time is 0"},
        {"E 3 0 0 200 100", false, "out of order"},
        {"E 2 1 5 0 1 1", false, "truncated"},
        {std::string(72, 'n') + " 2 0 0 10", false, "longer than 71"},
        {cBytes().U8(0).Str(), true, "name length 0"},
        {cBytes().U8(73).Raw(std::string(73, 'x')).Str(), true, "name length 73"},
        {cBytes().U8(2).Raw("e").U8(0).U16(2).U16(0xFFFF).Str(), true, "truncated"},
        {cBytes().U8(2).Raw("e").U8(0).U16(2).U16(1).U16(0).U32(0).F32(0).Str(), true, "truncated"},
    };
    for (const auto& c : cases)
    {
        const int64_t before = GetMemoryStatistics().m_total;
        // The controller and its file live inside the call, so both are gone before the memory is
        // compared.
        const std::string log = ErrorOf([&] {
            cTextureAnim anim(nullptr);
            auto file = MemFile(c.m_bytes);
            if (c.m_binary)
                anim.LoadBIN(file.get());
            else
                anim.LoadASCII(file.get());
        });
        EXPECT_NE(log.find(c.m_expect), std::string::npos) << c.m_bytes.substr(0, 40) << "\n" << log;
        EXPECT_EQ(GetMemoryStatistics().m_total, before);
    }
    // Never loaded: writes nothing.
    cTextureAnim empty(nullptr);
    tMeshVertex v[2] = {};
    // 0 here is the "nothing written" answer of the vertex form.
    EXPECT_EQ(empty.Transform(1.0f, v, 2), 0);
}

// Plays the blink and checks in the recorded draw that the listed eye vertices take their texture
// coordinates from the key while the others keep those of the mesh.
TEST(TextureAnimation, BlinkMovesOnlyTheEyesInTheDraw)
{
    cClockScope clock;
    cAnimManagerScope anims;
    zrtest::cRenderRecorder recorder;
    tDemo demo;
    cAnimSet* blink = SetOf(DemoBlink(), "blink");
    const std::vector<uint16_t> eyes = DemoEyeVertices();
    SetGlobalTime(0.1f);
    demo.m_clone->UpdateAnimation(0.1f);
    demo.m_clone->SetAnimation(blink, 0, 0.0f, 1.0f);
    // The set's first controller sits on the LOD_1 mesh node, whose draw then evaluates it.
    EXPECT_EQ(demo.m_lod1->GetControl(), *blink->Get(0));
    demo.m_clone->DrawModel();
    const zrtest::tRecordedMesh* drawn = FindMesh(recorder, demo.m_lod1->m_blendedMesh->m_vertexCount);
    ASSERT_NE(drawn, nullptr);
    const cBlendedMesh* mesh = demo.m_lod1->m_blendedMesh;
    // At 0.1 s of the global clock: c = 100 of 300 ms, key 100 x 3 / 300 = 1.
    for (int v = 0; v < mesh->m_vertexCount; ++v)
    {
        const auto it = std::find(eyes.begin(), eyes.end(), uint16_t(v));
        if (it == eyes.end())
        {
            EXPECT_EQ(drawn->m_vertices[v].u, mesh->m_vertices[v].u) << v;
            EXPECT_EQ(drawn->m_vertices[v].v, mesh->m_vertices[v].v) << v;
        }
        else
        {
            // u depends on the vertex's place in the eye list: the third entry gets 0.75 + 0.0625
            // x 2 = 0.875.
            EXPECT_EQ(drawn->m_vertices[v].u, 0.75f + 0.0625f * float(it - eyes.begin()));
            EXPECT_EQ(drawn->m_vertices[v].v, 0.125f);
        }
    }
    // Outside a draw the bone update writes nothing anywhere.
    EXPECT_EQ(GetPublishedSkinVertices(nullptr), nullptr);
    // 5 s is far past the 300 ms of the blink, so the update ends the controller and LOD_1 no
    // longer points into the set when it is deleted.
    demo.m_clone->UpdateAnimation(5.0f);
    EXPECT_EQ(demo.m_lod1->GetControl(), nullptr) << "done and off the bone";
    SDELETE(blink);
}
