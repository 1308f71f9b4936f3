// Animation side by side with GLM references; each "ratio" counter is our time / the
// reference's time for the same work (thread CPU time), measured alternately in one run:
//  - skinning (cBlendedMesh_AnimContext::Update: palette and vertices) of the demo character's
//    LOD_1 and of a 20,000-vertex character posed by "walk", against a plain GLM two-bone loop
//    with a glm::mat4 palette (targets: ratio at most 1.25, i.e. at least 0.8 x the reference's
//    vertices per second, and at least 80 M vertices/s on the large mesh);
//  - key-frame evaluation of a 25-key "PosRot" track against glm::mix and glm::slerp on the same
//    keys (targets: ratio at most 1.43, at least 10 M evaluations/s);
//  - changing animation with blending on the demo character (target: at most 5 us a change);
//  - loading "walk.anm" in its binary and its text form (target: binary at least 5 x faster).
#include "CpuClock.h"
#include "ModelBuilder.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/MemFile.h"
#include "model/AnimKeyFrame.h"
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
#include <memory>
#include <vector>

namespace
{
using zrbench::Seconds;
using zrbench::tClock;

// Copies the string into a heap block and opens the file over it, so loaders read from memory and
// no disk time enters a measurement. The allocation asks for one byte more than the data, which
// keeps the request above zero for an empty string; the file is told the true length, so that last
// byte is never part of its contents.
std::unique_ptr<cMemFile> File(const std::string& bytes)
{
    auto file = std::make_unique<cMemFile>();
    uint8_t* block = static_cast<uint8_t*>(SMALLOC(bytes.size() + 1));
    std::memcpy(block, bytes.data(), bytes.size());
    file->OpenBlock(block, uint32_t(bytes.size()));
    return file;
}

// Builds the demo character, clones it and starts "walk" on the clone. The constructor points the
// global animManager at this object's own manager and the destructor sets it to null, so two of
// these must not be alive together: the first one destroyed would leave the other without a
// manager.
struct tPosed
{
    tPosed(int sides, int rings)
    {
        animManager = &m_anims;
        auto file = File(modelbuild::WriteMeshBinary(modelbuild::DemoCharacter("", sides, rings)));
        m_master = cModelManager::LoadMaster(file.get(), "bench.msh");
        m_model = static_cast<cMeshModel*>(m_master->Clone(nullptr));
        auto walk = File(modelbuild::WriteAnimBinary(modelbuild::DemoWalk()));
        m_walk = cAnimSet::Load(walk.get(), "walk");
        m_model->SetAnimation(m_walk, 1, 0.0f, 1.0f);
        // The cast gives null if "LOD_1" is missing or is not a mesh, and Skinning dereferences
        // the result at once, so the built character must contain that mesh.
        m_lod1 = dynamic_cast<cMeshModel*>(m_model->FindBone("LOD_1"));
    }
    ~tPosed()
    {
        // The models go before the animation set they were playing, and the global is cleared
        // last. m_anims is still alive throughout, because members are destroyed after this body
        // has run.
        SDELETE(m_model);
        SDELETE(m_master);
        SDELETE(m_walk);
        animManager = nullptr;
    }
    cAnimManager m_anims;
    cMeshModel* m_master;
    cMeshModel* m_model;
    cAnimSet* m_walk;
    cMeshModel* m_lod1;
};

void Skinning(benchmark::State& state, int sides, int rings)
{
    tPosed posed(sides, rings);
    const cBlendedMesh* mesh = posed.m_lod1->m_blendedMesh;
    const int count = mesh->m_vertexCount;
    std::vector<glm::vec3> refPos(count), refNormal(count);
    std::vector<glm::mat4> palette(cSkeleton::kMaxBones);
    double ours = 0, reference = 0;
    float t = 0.0f;
    for (auto _ : state)
    {
        // Each pass moves on by a sixtieth of a second, so every pass skins a new pose. Posing the
        // bones happens before the clock starts and counts for neither side.
        t += 1.0f / 60.0f;
        SetGlobalTime(t);
        posed.m_model->UpdateAnimation(t);
        auto begin = tClock::now();
        posed.m_lod1->m_animContext->Update();
        ours += Seconds(begin);
        benchmark::DoNotOptimize(GetSkinnedBuffer());
        // The reference borrows the palette that Update has just computed, so this copy must come
        // after it. It sits between the two timed spans. The raw copy relies on a palette entry
        // having the size and element order of glm::mat4.
        for (int i = 0; i < posed.m_lod1->m_skeleton->Count(); ++i)
            std::memcpy(&palette[i], &GetSkinPalette()[i], sizeof(glm::mat4));
        begin = tClock::now();
        for (int v = 0; v < count; ++v)
        {
            const tMeshVertex& s = mesh->m_vertices[v];
            const tVertexWeight& w = mesh->m_weights[v];
            const glm::vec4 p(s.x, s.y, s.z, 1.0f);
            const glm::vec3 n(s.nx, s.ny, s.nz);
            const glm::mat4& a = palette[w.m_bone0];
            const glm::mat4& b = palette[w.m_bone1];
            // The second bone gets what the first leaves: a weight of 0.75 mixes three quarters of
            // bone 0's result with one quarter of bone 1's.
            refPos[v] = w.m_weight * glm::vec3(a * p) + (1.0f - w.m_weight) * glm::vec3(b * p);
            // Cutting the matrix to 3x3 drops the translation, which must not move a normal.
            refNormal[v] = w.m_weight * (glm::mat3(a) * n) + (1.0f - w.m_weight) * (glm::mat3(b) * n);
        }
        benchmark::ClobberMemory();
        reference += Seconds(begin);
    }
    const double n = double(state.iterations()) * count;
    state.counters["vertices"] = count;
    // Vertices per second in millions: 400 passes over 20,000 vertices are 8 million, and doing
    // them in 0.1 s would show as 80.
    state.counters["ours_Mverts_s"] = n / ours * 1e-6;
    state.counters["glm_Mverts_s"] = n / reference * 1e-6;
    state.counters["ratio"] = ours / reference;
}

void BM_SkinningDemoLod1(benchmark::State& state)
{
    Skinning(state, 8, 7);
}
BENCHMARK(BM_SkinningDemoLod1)->Iterations(3000)->Unit(benchmark::kMicrosecond);

void BM_Skinning20k(benchmark::State& state)
{
    Skinning(state, 24, 40);
}
BENCHMARK(BM_Skinning20k)->Iterations(400)->Unit(benchmark::kMicrosecond);

void BM_KeyFrameEvaluation(benchmark::State& state)
{
    const modelbuild::tAnimFile walk = modelbuild::DemoWalk();
    const modelbuild::tKeyFrameTrack& track = walk.m_controllers[0].m_keys; // "PosRot" on Bip01
    auto file = File(modelbuild::WriteAnimBinary(walk));
    cAnimSet* set = cAnimSet::Load(file.get(), "walk");
    // Index 0 matches m_controllers[0] above, so both sides evaluate the same track. The control
    // belongs to the set, which is therefore deleted after the last use.
    cAnimControl* control = *set->Get(0);
    std::vector<glm::vec3> pos;
    std::vector<glm::quat> rot;
    for (size_t i = 0; i < track.m_times.size(); ++i)
    {
        pos.emplace_back(track.m_positions[i].x, track.m_positions[i].y, track.m_positions[i].z);
        // The glm::quat constructor takes w first, while the track's fields are read by name.
        rot.emplace_back(track.m_rotations[i].w, track.m_rotations[i].x, track.m_rotations[i].y, track.m_rotations[i].z);
    }
    const uint32_t last = track.m_times.back();
    const int keys = int(track.m_times.size());
    constexpr int kBatch = 1000;
    double ours = 0, reference = 0;
    float t0 = 0.0f;
    for (auto _ : state)
    {
        auto begin = tClock::now();
        for (int i = 0; i < kBatch; ++i)
        {
            cVector3 p{0, 0, 0};
            tQuaternion q{0, 0, 0, 1};
            control->Transform(t0 + 0.0013f * float(i), p, q, nullptr);
            benchmark::DoNotOptimize(p);
            benchmark::DoNotOptimize(q);
        }
        ours += Seconds(begin);
        begin = tClock::now();
        for (int i = 0; i < kBatch; ++i)
        {
            const float t = t0 + 0.0013f * float(i);
            const uint32_t ms = uint32_t(int64_t(t * 1000.0f)) % last;
            // Finds the key by proportion instead of a search, which holds for evenly spaced keys
            // starting at zero. With 25 keys ending at 960 ms, t = 1.25 wraps to 290 ms, k is 290
            // * 24 / 960 = 7, and between keys at 280 and 320 ms f is 0.25. Since ms stays below
            // last, k + 1 is always a valid index.
            const int k = int(uint64_t(ms) * uint64_t(keys - 1) / last);
            const float f = float(ms - track.m_times[k]) / float(track.m_times[k + 1] - track.m_times[k]);
            glm::vec3 p = glm::mix(pos[k], pos[k + 1], f);
            glm::quat a = rot[k];
            // A quaternion and its negative are the same rotation; flipping one when the dot
            // product is negative makes the blend take the shorter arc.
            if (glm::dot(a, rot[k + 1]) < 0.0f)
                a = -a;
            glm::quat q = glm::slerp(a, rot[k + 1], f);
            benchmark::DoNotOptimize(p);
            benchmark::DoNotOptimize(q);
        }
        reference += Seconds(begin);
        // A batch spans 1000 * 0.0013 = 1.3 s, so the next one carries on where this one ended.
        t0 += 1.3f;
    }
    const double n = double(state.iterations()) * kBatch;
    state.counters["ours_Mevals_s"] = n / ours * 1e-6;
    state.counters["glm_Mevals_s"] = n / reference * 1e-6;
    state.counters["ratio"] = ours / reference;
    SDELETE(set);
}
BENCHMARK(BM_KeyFrameEvaluation)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_SetAnimationWithBlend(benchmark::State& state)
{
    tPosed posed(8, 7);
    auto wave = File(modelbuild::WriteAnimBinary(modelbuild::DemoWave()));
    cAnimSet* waveSet = cAnimSet::Load(wave.get(), "wave");
    double seconds = 0;
    float t = 1.0f;
    int i = 0;
    for (auto _ : state)
    {
        t += 0.05f;
        SetGlobalTime(t);
        posed.m_model->UpdateAnimation(t);
        auto begin = tClock::now();
        // The walk is already playing, so the even first pass picks the wave and each call then
        // switches to the other set. Just 0.05 s passes between changes, against the 0.3f given
        // here.
        posed.m_model->SetAnimation((i++ & 1) ? posed.m_walk : waveSet, 1, 0.3f, 1.0f);
        seconds += Seconds(begin);
    }
    state.counters["us_per_change"] = seconds / double(state.iterations()) * 1e6;
    // The model may still refer to the wave set, and posed outlives this function's last
    // statement, so playback stops before the set is deleted.
    posed.m_model->StopAnimation();
    SDELETE(waveSet);
}
BENCHMARK(BM_SetAnimationWithBlend)->Iterations(5000)->Unit(benchmark::kMicrosecond);

void BM_LoadWalkBinaryVsText(benchmark::State& state)
{
    const modelbuild::tAnimFile walk = modelbuild::DemoWalk();
    const std::string binary = modelbuild::WriteAnimBinary(walk), text = modelbuild::WriteAnimText(walk);
    double ours = 0, reference = 0;
    for (auto _ : state)
    {
        // Each load gets a fresh file, built outside the timed span, as is the deletion of the
        // loaded set.
        auto file = File(binary);
        auto begin = tClock::now();
        cAnimSet* a = cAnimSet::Load(file.get(), "walk");
        ours += Seconds(begin);
        SDELETE(a);
        file = File(text);
        begin = tClock::now();
        cAnimSet* b = cAnimSet::Load(file.get(), "walk");
        reference += Seconds(begin);
        SDELETE(b);
    }
    state.counters["binary_us"] = ours / double(state.iterations()) * 1e6;
    state.counters["text_us"] = reference / double(state.iterations()) * 1e6;
    // Here the reference is the text form read by the same loader, so a binary load five times
    // faster gives a ratio of 0.2 and a text_over_binary of 5.
    state.counters["ratio"] = ours / reference;
    state.counters["text_over_binary"] = reference / ours;
}
BENCHMARK(BM_LoadWalkBinaryVsText)->Iterations(300)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
