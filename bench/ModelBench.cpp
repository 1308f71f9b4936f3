// Bone trees and model files side by side with references; each "ratio" counter is our time /
// the reference's time for the same work (thread CPU time), measured alternately in one run:
//  - one frame of the demo character playing "walk" (UpdateAnimation at a new time, then GetTM
//    of every bone) against a flat GLM evaluation of the same keys (mix, slerp, mat4_cast,
//    parent x local) (targets: ratio at most 2, at least 5 M bones/s);
//  - repeated GetTM at one time value against recomputing the chain each call (target: at
//    least 100 M calls/s);
//  - GetModel of a cached model against loading the binary file, and the binary load against
//    the text load (targets: 20 x and 5 x faster);
//  - RayHitBone on the posed character against a brute force over each bone's box as 12
//    triangles (target: at least 1 M rays/s).
#include "CpuClock.h"
#include "ModelBuilder.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/MemFile.h"
#include "model/AnimManager.h"
#include "model/BlendedMesh.h"
#include "model/MeshModel.h"
#include "model/ModelManager.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <ctime>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/intersect.hpp>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using zrbench::Seconds;
using zrbench::tClock;

// Copies the bytes into a block from SMALLOC and opens it as an in-memory file. The block is one
// byte longer than the data, so even an empty string asks for a non-zero size; that extra byte is
// not written, and the size given to OpenBlock leaves it out.
std::unique_ptr<cMemFile> File(const std::string& bytes)
{
    auto file = std::make_unique<cMemFile>();
    uint8_t* block = static_cast<uint8_t*>(SMALLOC(bytes.size() + 1));
    std::memcpy(block, bytes.data(), bytes.size());
    file->OpenBlock(block, uint32_t(bytes.size()));
    return file;
}

// Walks the tree depth first and appends a bone before its children, so a parent stands ahead of
// its descendants in the list. The starting bone is itself the first entry.
void Collect(cBone* bone, std::vector<cBone*>& out)
{
    out.push_back(bone);
    for (int i = 0; i < bone->GetChildCount(); ++i)
        Collect(bone->GetChild(i), out);
}

// Holds one loaded character with the walk set on it. The constructor points the global
// animManager at m_anims and the destructor resets it to null, so two of these must not be alive
// at the same time.
struct tWalking
{
    tWalking()
    {
        // Set before any loading or cloning. m_mesh, m_walkFile and m_anims have already been
        // built here, because members are initialised before the constructor body runs.
        animManager = &m_anims;
        auto file = File(modelbuild::WriteMeshBinary(m_mesh));
        m_master = cModelManager::LoadMaster(file.get(), "bench.msh");
        m_model = static_cast<cMeshModel*>(m_master->Clone(nullptr));
        auto walk = File(modelbuild::WriteAnimBinary(m_walkFile));
        m_walk = cAnimSet::Load(walk.get(), "walk");
        m_model->SetAnimation(m_walk, 1, 0.0f, 1.0f);
        Collect(m_model, m_bones);
    }
    ~tWalking()
    {
        // The clone goes first, then its master, then the animation that was set on the clone.
        // Members outlive the destructor body, so m_anims still exists during these deletes and
        // the global is cleared only after them.
        SDELETE(m_model);
        SDELETE(m_master);
        SDELETE(m_walk);
        animManager = nullptr;
    }
    modelbuild::tMeshFile m_mesh = modelbuild::DemoCharacter();
    modelbuild::tAnimFile m_walkFile = modelbuild::DemoWalk();
    cAnimManager m_anims;
    cMeshModel* m_master;
    cMeshModel* m_model;
    cAnimSet* m_walk;
    // Plain pointers into the tree of m_model, valid only while that clone lives and its tree
    // keeps its shape.
    std::vector<cBone*> m_bones;
};

// The flat reference: the same bones in parent-first order, evaluated with GLM.
struct tFlat
{
    struct tNode
    {
        // Index into m_nodes, or -1 for the root. It is lower than the node's own index, which
        // lets Evaluate finish in one forward pass.
        int m_parent;
        glm::vec3 m_pos;
        glm::quat m_rot;
        // Points into m_walkFile of the tWalking passed to the constructor, so that object must
        // outlive this one. Null means the bone keeps its rest pose.
        const modelbuild::tKeyFrameTrack* m_track;
    };
    explicit tFlat(const tWalking& w)
    {
        std::map<std::string, int> index;
        // GLM's quaternion constructor takes w first, so this is w = 0, y = 1: a half turn about
        // the Y axis.
        m_nodes.push_back(tNode{-1, glm::vec3(0.0f), glm::quat(0.0f, 0.0f, 1.0f, 0.0f), nullptr});
        index["World"] = 0;
        for (const auto& b : w.m_mesh.m_bones)
        {
            // The parent is looked up before the bone itself is added, so the mesh must list
            // parents before children; otherwise at() throws.
            tNode n{index.at(b.m_parent), glm::vec3(b.m_pos.x, b.m_pos.y, b.m_pos.z),
                    glm::quat(b.m_rot.w, b.m_rot.x, b.m_rot.y, b.m_rot.z), nullptr};
            for (const auto& c : w.m_walkFile.m_controllers)
                if (c.m_keys.m_bone == b.m_name)
                    n.m_track = &c.m_keys;
            index[b.m_name] = int(m_nodes.size());
            m_nodes.push_back(n);
        }
        m_world.resize(m_nodes.size());
    }
    void Evaluate(float t)
    {
        for (size_t i = 0; i < m_nodes.size(); ++i)
        {
            const tNode& n = m_nodes[i];
            glm::vec3 pos = n.m_pos;
            glm::quat rot = n.m_rot;
            if (n.m_track)
            {
                const auto& k = *n.m_track;
                const uint32_t last = k.m_times.back();
                // Time is cut to whole milliseconds and wrapped at the last key: with a last key
                // at 1000, t = 1.25 gives 250. The last key's time must not be zero.
                const uint32_t ms = uint32_t(int64_t(t * 1000.0f)) % last;
                // Finds the key by proportion instead of a search, which requires evenly spaced
                // keys. With keys at 0, 250, 500, 750 and 1000, ms = 620 gives j = 620 * 4 / 1000
                // = 2 and f = 120 / 250 = 0.48. As ms is below last, j + 1 is always a valid
                // index.
                const size_t j = size_t(uint64_t(ms) * (k.m_times.size() - 1) / last);
                const float f = float(ms - k.m_times[j]) / float(k.m_times[j + 1] - k.m_times[j]);
                // A track may hold rotations alone; the bone then keeps its rest position.
                // Rotations have no such check and need one entry per key time.
                if (!k.m_positions.empty())
                    pos = glm::mix(glm::vec3(k.m_positions[j].x, k.m_positions[j].y, k.m_positions[j].z),
                                   glm::vec3(k.m_positions[j + 1].x, k.m_positions[j + 1].y, k.m_positions[j + 1].z), f);
                glm::quat a(k.m_rotations[j].w, k.m_rotations[j].x, k.m_rotations[j].y, k.m_rotations[j].z);
                const glm::quat b(k.m_rotations[j + 1].w, k.m_rotations[j + 1].x, k.m_rotations[j + 1].y,
                                  k.m_rotations[j + 1].z);
                // A quaternion and its negative are the same rotation; flipping the sign makes the
                // blend follow the shorter arc.
                if (glm::dot(a, b) < 0.0f)
                    a = -a;
                rot = glm::slerp(a, b, f);
            }
            glm::mat4 local = glm::mat4_cast(rot);
            local[3] = glm::vec4(pos, 1.0f);
            m_world[i] = n.m_parent < 0 ? local : m_world[size_t(n.m_parent)] * local;
        }
    }
    std::vector<tNode> m_nodes;
    std::vector<glm::mat4> m_world;
};

void BM_BoneTreeFrame(benchmark::State& state)
{
    tWalking w;
    tFlat flat(w);
    // A frame takes about a microsecond: frames are timed in runs of kFrames.
    constexpr int kFrames = 32;
    double ours = 0, reference = 0;
    float t = 0.0f;
    for (auto _ : state)
    {
        auto begin = tClock::now();
        for (int f = 1; f <= kFrames; ++f)
        {
            // Both halves use the same times, and t moves on only after both are done. Each frame
            // therefore has a new time: the first pass ends at 32/60 s and the next starts at
            // 33/60 s.
            const float now = t + float(f) / 60.0f;
            w.m_model->UpdateAnimation(now);
            for (cBone* b : w.m_bones)
                benchmark::DoNotOptimize(b->GetTM(now));
        }
        ours += Seconds(begin);
        begin = tClock::now();
        for (int f = 1; f <= kFrames; ++f)
        {
            flat.Evaluate(t + float(f) / 60.0f);
            benchmark::DoNotOptimize(flat.m_world.data());
        }
        reference += Seconds(begin);
        t += float(kFrames) / 60.0f;
    }
    // Both rates use the bone count of the tree, so they differ only by the measured times.
    const double n = double(state.iterations()) * kFrames * double(w.m_bones.size());
    state.counters["bones"] = double(w.m_bones.size());
    state.counters["ours_Mbones_s"] = n / ours * 1e-6;
    state.counters["glm_Mbones_s"] = n / reference * 1e-6;
    state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_BoneTreeFrame)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_GetTMCached(benchmark::State& state)
{
    tWalking w;
    cBone* hand = w.m_model->FindBone("Bip01_R_Hand");
    // Poses the model at the same time value that the GetTM calls below ask for.
    w.m_model->UpdateAnimation(0.5f);
    constexpr int kBatch = 10000;
    double ours = 0, reference = 0;
    for (auto _ : state)
    {
        auto begin = tClock::now();
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(hand->GetTM(0.5f));
        ours += Seconds(begin);
        begin = tClock::now();
        for (int i = 0; i < kBatch; ++i)
        {
            // Dropping the stored matrix before each call forces the work that the first loop
            // avoids. The last GetTM here leaves a fresh matrix at 0.5 for the next pass of the
            // first loop.
            hand->InvalidateTM();
            benchmark::DoNotOptimize(hand->GetTM(0.5f));
        }
        reference += Seconds(begin);
    }
    const double n = double(state.iterations()) * kBatch;
    state.counters["ours_Mcalls_s"] = n / ours * 1e-6;
    state.counters["recompute_Mcalls_s"] = n / reference * 1e-6;
    state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_GetTMCached)->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_GetModelCachedVsLoads(benchmark::State& state)
{
    const modelbuild::tMeshFile mesh = modelbuild::DemoCharacter();
    const std::string binary = modelbuild::WriteMeshBinary(mesh), text = modelbuild::WriteMeshText(mesh);
    cModelManager manager;
    auto first = File(binary);
    cMeshModel* master = cModelManager::LoadMaster(first.get(), "demo.msh");
    double cached = 0, binaryLoad = 0, textLoad = 0;
    for (auto _ : state)
    {
        auto begin = tClock::now();
        // The cached case is timed as a bare Clone of a loaded master, so a lookup by name is not
        // part of it.
        cBone* clone = master->Clone(nullptr);
        cached += Seconds(begin);
        SDELETE(clone);
        // Wrapping the bytes in a file and deleting the models both happen outside the timed
        // spans.
        auto file = File(binary);
        begin = tClock::now();
        cMeshModel* a = cModelManager::LoadMaster(file.get(), "demo.msh");
        binaryLoad += Seconds(begin);
        SDELETE(a);
        file = File(text);
        begin = tClock::now();
        // Text and binary go through the same call with the same extension, so the name does not
        // tell the formats apart.
        cMeshModel* b = cModelManager::LoadMaster(file.get(), "demo_b.msh");
        textLoad += Seconds(begin);
        SDELETE(b);
    }
    const double n = double(state.iterations());
    state.counters["clone_us"] = cached / n * 1e6;
    state.counters["binary_us"] = binaryLoad / n * 1e6;
    state.counters["text_us"] = textLoad / n * 1e6;
    // The inverse of binary_over_clone: a clone 20 times faster than the binary load shows here as
    // 0.05.
    state.counters["ratio"] = cached / binaryLoad;
    state.counters["binary_over_clone"] = binaryLoad / cached;
    state.counters["text_over_binary"] = textLoad / binaryLoad;
    SDELETE(master);
}
BENCHMARK(BM_GetModelCachedVsLoads)->Iterations(100)->Unit(benchmark::kMicrosecond);

void BM_RayHitBone(benchmark::State& state)
{
    tWalking w;
    w.m_model->EnableBreathing(0);
    SetGlobalTime(0.4f);
    w.m_model->UpdateAnimation(0.4f);
    w.m_model->FindBone("Helmet")->m_flags = 0;
    cSkeleton* skeleton = dynamic_cast<cMeshModel*>(w.m_model->FindBone("LOD_1"))->m_skeleton;
    // Corners are copied once after posing, so the model must keep this pose for the whole loop or
    // the two sides would test different boxes.
    std::vector<std::array<glm::vec3, 8>> boxes;
    for (int i = 0; i < skeleton->Count(); ++i)
    {
        cVector3 c[8];
        (*skeleton->Get(i))->GetOOBB(c);
        std::array<glm::vec3, 8> b;
        for (int k = 0; k < 8; ++k)
            b[size_t(k)] = glm::vec3(c[k].x, c[k].y, c[k].z);
        boxes.push_back(b);
    }
    // Corners 0 to 3 and 4 to 7 form two opposite rings, with corner k joined to k + 4. Each row
    // goes round one face, so it splits into triangles (0, 1, 2) and (0, 2, 3) of that row.
    const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
    constexpr int kBatch = 1000;
    double ours = 0, reference = 0;
    int hits = 0;
    for (auto _ : state)
    {
        auto begin = tClock::now();
        for (int i = 0; i < kBatch; ++i)
        {
            // The 1000 rays make about one full turn (0.0063 * 1000 = 6.3 radians) at radius 3
            // while rising from 0.2 to about 1.8. Each points level at the vertical axis: i = 500
            // starts near (-3, 1, 0) and heads along +X.
            const float a = 0.0063f * float(i);
            const cVector3 origin(3.0f * std::cos(a), 0.2f + 0.0016f * float(i), 3.0f * std::sin(a));
            const cVector3 dir(-std::cos(a), 0.0f, -std::sin(a));
            cVector3 hit;
            hits += w.m_model->RayHitBone(origin, dir, hit, nullptr) != nullptr;
        }
        ours += Seconds(begin);
        begin = tClock::now();
        for (int i = 0; i < kBatch; ++i)
        {
            const float a = 0.0063f * float(i);
            const glm::vec3 origin(3.0f * std::cos(a), 0.2f + 0.0016f * float(i), 3.0f * std::sin(a));
            const glm::vec3 dir(-std::cos(a), 0.0f, -std::sin(a));
            // Stays at 1e30 when the ray misses every box. Only the nearest distance is kept, not
            // the bone it belongs to.
            float best = 1e30f;
            for (const auto& b : boxes)
                for (const auto& f : faces)
                    for (int tri = 0; tri < 2; ++tri)
                    {
                        glm::vec2 bary;
                        float t;
                        if (glm::intersectRayTriangle(origin, dir, b[size_t(f[0])], b[size_t(f[tri + 1])],
                                                      b[size_t(f[tri + 2])], bary, t) &&
                            t >= 0.0f && t < best)
                            best = t;
                    }
            benchmark::DoNotOptimize(best);
        }
        reference += Seconds(begin);
    }
    const double n = double(state.iterations()) * kBatch;
    state.counters["ours_Mrays_s"] = n / ours * 1e-6;
    state.counters["brute_Mrays_s"] = n / reference * 1e-6;
    state.counters["ratio"] = ours / reference;
    // Counts hits from RayHitBone only; the brute force result is not compared with it. With 50
    // iterations there are 50000 rays, so 25000 hits would give 0.5.
    state.counters["hit_fraction"] = hits / n;
}
BENCHMARK(BM_RayHitBone)->Iterations(50)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
