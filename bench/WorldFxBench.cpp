// Decals, brush models, breaking, rain and the level map, each side by side with a reference
// measured alternately in the same run:
//  - SplitRect on the demo level (random hits on floors and walls, half size 0.12 to 0.22):
//    at most 20 microseconds a decal and at least 20 times faster than a brute-force cut of the
//    square against every surface of the level whose bounds overlap the search box and that
//    faces within 45 degrees; again with cold caches (both sides, every call);
//  - cDecalManager::AddDecal: at least 50,000 decals a second, welding and storage included;
//    Update with 1000 decals of which 100 fade: at most 20 microseconds and no allocation;
//  - cBspModel::RayHit on "~door1" (a 6-sided box): at least 10 million segments a second, beside
//    a Moller-Trumbore test of the model's mesh triangles;
//  - Break: "~door1" radially (9 planes, up to 18 pieces) at most 200 microseconds, "~pane1"
//    (15 planes) at most 300; the allocator's counters equal after the pieces are deleted;
//  - cBspRain::Draw of 10,000 visible streaks: at most 1 millisecond of CPU beside pushing the
//    same quads without marks or splashes (the floor);
//  - the radar drawing of a 2,000-point level map: at most 0.2 milliseconds; an unchanged view
//    transforms no point again (transforms counted).
// Counters: "us" our microseconds of CPU per operation, "ref_us" the reference's, "ratio" ours /
// its, "ratio_median" the median of the ratios of the batch pairs.

#include "CpuClock.h"
#include "SideBySide.h"
#include "LevelBuilder.h"
#include "foundation/debug/Memory.h"
#include "fx/Material.h"
#include "platform/Crt.h"
#include "platform/Time.h"
#include "support/RenderRecorder.h"
#include "world/LevelMap.h"
#include "world/Rain.h"
#include "world/brushmodel/BspModel.h"
#include "world/bsp/BspServices.h"
#include "world/bsp/BspTree.h"
#include "world/decal/DecalClip.h"
#include "world/decal/DecalManager.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
static constexpr const char* kTraceName = "WorldFxBench";
// Each side is timed in the thread's CPU time (the machine is shared).
using zrbench::Seconds;
using zrbench::tClock;
using zrbench::Compare;

// The shader manager's answers the decals need: level shaders by name, the decal shaders, the
// materials of the level script.
class cBenchServices : public cBspRenderServices
{
public:
    void BeginShadersLoad() override {}
    void EndShadersLoad() override {}
    int LoadShader(const char* name) override
    {
        for (size_t i = 0; i < m_names.size(); ++i)
            if (m_names[i] == name)
                return (int)i;
        m_names.push_back(name);
        return (int)m_names.size() - 1;
    }
    int DeleteShader(int) override { return 1; }
    int CastShadows(int) override { return 1; }
    int GetBlend(int slot) override
    {
        const std::string& n = m_names[slot];
        return n.find("glass") != std::string::npos || n.find("water") != std::string::npos ? 2
                                                                                          : 0;
    }
    int GetMaterial(int slot) override
    {
        const std::string& n = m_names[slot];
        return n == "floor" ? 1 : n == "crate" ? 4 : n == "glass" ? 3 : 2;
    }
    int GetShaderIndex(const char* name) override { return LoadShader(name); }
    int LoadLightMap(const uint32_t*, int, int) override { return -1; }
    void DeleteTexture(int) override {}
    std::vector<std::string> m_names;
};

cBenchServices s_services;

struct tHit
{
    int m_leaf, m_surface;
    cVector3 m_point, m_normal;
    float m_half;
};

struct tDemo
{
    tBuiltLevel m_model;
    std::vector<uint8_t> m_bytes;
    cBspTree m_tree;
    std::vector<tHit> m_hits;

    tDemo()
    {
        std::ifstream in(std::string(ZR_SOURCE_DIR) + "/tools/levelbuild/demo.lvl");
        std::stringstream text;
        text << in.rdbuf();
        tLevelDescription d;
        std::string error;
        if (!ParseLevelDescription(text.str(), d, error))
            fprintf(stderr, "demo.lvl: %s\n", error.c_str());
        cLevelBuilder builder;
        builder.Build(d, m_model, error);
        m_bytes = WriteLevel(m_model);
        g_bspRenderServices = &s_services;
        m_tree.LoadFromMemory(m_bytes.data(), m_bytes.size(), BSP_LOAD_ALL & ~BSP_LOAD_LIGHTMAPS);
        m_tree.Scale(0.01f);
        // Random hits on floors and walls (not ceilings, water or glass): a point inside the
        // surface, its normal, the leaf in front of it.
        std::mt19937 rng(99);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        while (m_hits.size() < 4096)
        {
            const int s = (int)(rng() % (unsigned)m_tree.m_surfaceCount);
            const tBspSurface& f = m_tree.m_surfaces[s];
            const tBspPlane& p = m_tree.m_planes[f.m_plane];
            if (p.m_normal.y < -0.5f || f.m_shader < 0 ||
                s_services.GetBlend(m_tree.m_shaders[f.m_shader].m_index))
                continue;
            tHit h;
            for (int a = 0; a < 3; ++a)
                h.m_point[a] = f.m_bounds.m_min[a] +
                               (f.m_bounds.m_max[a] - f.m_bounds.m_min[a]) * unit(rng);
            h.m_normal = p.m_normal;
            h.m_leaf = m_tree.GetLeaf(VectorAdd(h.m_point, VectorScale(h.m_normal, 0.01f)));
            if (h.m_leaf < 0)
                continue;
            h.m_surface = s;
            h.m_half = 0.12f + 0.1f * unit(rng);
            m_hits.push_back(h);
        }
    }
};

tDemo& Demo()
{
    static std::unique_ptr<tDemo> demo = std::make_unique<tDemo>();
    return *demo;
}

// The reference cut: every surface of the level, no leaf search.
int BruteForceSplit(cBspTree& tree, const tHit& h, tDecalVertex* out)
{
    const float r = 1.4142135f * h.m_half;
    const cVector3& p = h.m_point;
    const float box[6] = {p.x - r, p.y - 2 * h.m_half, p.z - r, p.x + r, p.y + h.m_half, p.z + r};
    // The square's frame: any two axes across the normal.
    cVector3 s = std::fabs(h.m_normal.y) < 0.9f ? CrossProduct(h.m_normal, cVector3(0, 1, 0))
                                                : CrossProduct(h.m_normal, cVector3(1, 0, 0));
    s.Normalize();
    const cVector3 t = CrossProduct(h.m_normal, s);
    int total = 0;
    for (int k = 0; k < tree.m_surfaceCount; ++k)
    {
        const tBspSurface& f = tree.m_surfaces[k];
        const tBspPlane& plane = tree.m_planes[f.m_plane];
        if (!(f.m_bounds.m_max.x > box[0] && f.m_bounds.m_min.x < box[3] &&
              f.m_bounds.m_max.y > box[1] && f.m_bounds.m_min.y < box[4] &&
              f.m_bounds.m_max.z > box[2] && f.m_bounds.m_min.z < box[5]) ||
            DotProduct(plane.m_normal, h.m_normal) < 0.70710677f)
            continue;
        tDecalVertex a[32], b[32];
        const float su[4] = {-1, 1, 1, -1}, sv[4] = {1, 1, -1, -1};
        for (int c = 0; c < 4; ++c)
        {
            cVector3 q = VectorAdd(p, VectorAdd(VectorScale(s, su[c] * h.m_half),
                                                VectorScale(t, sv[c] * h.m_half)));
            q = VectorSubtract(q, VectorScale(plane.m_normal,
                                              DotProduct(q, plane.m_normal) - plane.m_dist));
            a[c] = tDecalVertex{q, 0xffffffffu, su[c] * 0.5f + 0.5f, sv[c] * 0.5f + 0.5f};
        }
        float points[32 * 3];
        const int n = std::min(32, f.m_vertexCount);
        const tBspVertex* v = tree.GetSurfaceVertices(k);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                points[3 * i + c] = v[i].m_pos[c];
        int count = 4, outCount = 0;
        CutPolyByPoly(n, points, &count, a, &outCount, b);
        if (outCount >= 3 && total + outCount <= 1024)
        {
            std::memcpy(out + total, b, sizeof(tDecalVertex) * (size_t)outCount);
            total += outCount;
        }
    }
    return total;
}

void BM_SplitRect(benchmark::State& state)
{
    tDemo& d = Demo();
    static tDecalPiece pieces[kMaxSplitPieces];
    static tDecalVertex vertices[1024], ref[1024];
    const float rect[4] = {0, 0, 0.25f, 0.25f};
    size_t next = 0, refNext = 0;
    int sink = 0;
    Compare(
        state, 512, 16,
        [&]
        {
            const tHit& h = d.m_hits[next++ & 4095];
            int count = 0;
            SplitRect(&d.m_tree, h.m_leaf, h.m_surface, &h.m_point, &h.m_normal, 0, rect,
                      h.m_half, 30.0f, 0xffffffffu, &count, pieces, vertices);
            sink += count;
        },
        [&] { sink += BruteForceSplit(d.m_tree, d.m_hits[refNext++ & 4095], ref); });
    benchmark::DoNotOptimize(sink);
    state.counters["surfaces"] = d.m_tree.m_surfaceCount;
}
BENCHMARK(BM_SplitRect)->Iterations(200)->Unit(benchmark::kMillisecond);

// The same calls with cold caches: before every call of either side 8 MB are written (not
// timed), four times the core's second-level cache, so whatever a call reads comes from the
// shared cache. Each call is timed alone; "us" and "ref_us" are medians of single calls, and
// "records_us" the same walk reading the level's records instead of its compact copy.
void BM_SplitRectCold(benchmark::State& state)
{
    tDemo& d = Demo();
    static tDecalPiece pieces[kMaxSplitPieces];
    static tDecalVertex vertices[1024], ref[1024];
    static std::vector<uint8_t> evict(8u << 20);
    const float rect[4] = {0, 0, 0.25f, 0.25f};
    size_t next = 0, refNext = 0, recordNext = 0;
    int sink = 0;
    uint8_t round = 0;
    auto flush = [&]
    {
        ++round;
        for (size_t i = 0; i < evict.size(); i += 64)
            evict[i] = round;
        benchmark::ClobberMemory();
    };
    std::vector<double> ours, theirs, records;
    // Times calls of SplitRect one by one, each on cold caches.
    auto split = [&](int calls, size_t& at, std::vector<double>& times)
    {
        for (int i = 0; i < calls; ++i)
        {
            flush();
            const tHit& h = d.m_hits[at++ & 4095];
            int count = 0;
            const double start = tClock::now();
            SplitRect(&d.m_tree, h.m_leaf, h.m_surface, &h.m_point, &h.m_normal, 0, rect,
                      h.m_half, 30.0f, 0xffffffffu, &count, pieces, vertices);
            times.push_back(Seconds(start));
            sink += count;
        }
    };
    for (auto _ : state)
    {
        split(32, next, ours);
        for (int i = 0; i < 2; ++i)
        {
            flush();
            const double start = tClock::now();
            sink += BruteForceSplit(d.m_tree, d.m_hits[refNext++ & 4095], ref);
            theirs.push_back(Seconds(start));
        }
        // The same walk reading the level's records instead of the compact copy.
        tDecalClipData* const copy = d.m_tree.m_decalClip;
        d.m_tree.m_decalClip = nullptr;
        split(8, recordNext, records);
        d.m_tree.m_decalClip = copy;
    }
    benchmark::DoNotOptimize(sink);
    auto median = [](std::vector<double>& v)
    {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const double our = median(ours), their = median(theirs);
    state.counters["us"] = 1e6 * our;
    state.counters["ref_us"] = 1e6 * their;
    state.counters["ratio"] = our / their;
    state.counters["records_us"] = 1e6 * median(records);
}
BENCHMARK(BM_SplitRectCold)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_DecalManagerAddDecal(benchmark::State& state)
{
    tDemo& d = Demo();
    SetMaterials();
    g_world = &d.m_tree;
    cDecalManager manager(&d.m_tree, g_materials);
    srand(3);
    size_t next = 0;
    int64_t added = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 1000; ++i)
        {
            const tHit& h = d.m_hits[next++ & 4095];
            // A bullet hole the surface's material allows (walls 0..2, floors 3 and 7).
            const int style = d.m_tree.m_planes[d.m_tree.m_surfaces[h.m_surface].m_plane]
                                          .m_normal.y > 0.5f
                                  ? 3
                                  : (int)(next % 3);
            manager.AddDecal(h.m_leaf, h.m_surface, &h.m_point, &h.m_normal, style);
        }
        added += 1000;
    }
    state.counters["per_s"] = benchmark::Counter((double)added, benchmark::Counter::kIsRate);
    state.counters["held"] = manager.Count();
    g_world = nullptr;
}
BENCHMARK(BM_DecalManagerAddDecal)->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_DecalManagerUpdate(benchmark::State& state)
{
    tDemo& d = Demo();
    SetMaterials();
    g_world = &d.m_tree;
    cDecalManager manager(&d.m_tree, g_materials);
    srand(4);
    size_t next = 0;
    while (manager.Count() < cDecalManager::kCapacity)
    {
        const tHit& h = d.m_hits[next++ & 4095];
        manager.AddDecal(h.m_leaf, h.m_surface, &h.m_point, &h.m_normal, 0);
    }
    // 100 records fading at the tail, never reaching the end of their life in the run.
    int fading = 0;
    for (int i = manager.Tail(); fading < 100; i = (i + 1) % cDecalManager::kCapacity, ++fading)
        manager.GetDecal(i).m_life = 1e6f;
    const tMemoryStatistics before = GetMemoryStatistics();
    for (auto _ : state)
        manager.Update(1e-6f);
    const tMemoryStatistics after = GetMemoryStatistics();
    state.counters["allocations"] = (double)(after.m_smalloc - before.m_smalloc);
    state.counters["fading"] = fading;
    g_world = nullptr;
}
BENCHMARK(BM_DecalManagerUpdate)->Unit(benchmark::kMicrosecond);

// --- brush models ---

struct tSegment
{
    cVector3 a, b;
};

// Moller-Trumbore over every triangle of the model's meshes in world space: the nearest hit.
struct tMeshReference
{
    std::vector<cVector3> m_triangles;
    explicit tMeshReference(const cBspModel& m)
    {
        for (int k = 0; k < m.m_meshCount; ++k)
        {
            const tModelMesh& mesh = m.m_meshes[k];
            for (int i = 0; i + 2 < mesh.m_indexCount; ++i)
                m_triangles.push_back(VectorAdd(
                    MulVectorMatrix33(mesh.m_vertices[mesh.m_indices[i]].m_pos, m.m_rotation),
                    m.m_position));
        }
        m_triangles.resize(m_triangles.size() / 3 * 3);
    }
    int Hit(const cVector3& a, const cVector3& b, float* best) const
    {
        const cVector3 d = VectorSubtract(b, a);
        int hit = 0;
        *best = 1.0f;
        for (size_t i = 0; i < m_triangles.size(); i += 3)
        {
            const cVector3 e1 = VectorSubtract(m_triangles[i + 1], m_triangles[i]);
            const cVector3 e2 = VectorSubtract(m_triangles[i + 2], m_triangles[i]);
            const cVector3 p = CrossProduct(d, e2);
            const float det = DotProduct(e1, p);
            if (std::fabs(det) < 1e-12f)
                continue;
            const float inv = 1.0f / det;
            const cVector3 s = VectorSubtract(a, m_triangles[i]);
            const float u = DotProduct(s, p) * inv;
            if (u < 0.0f || u > 1.0f)
                continue;
            const cVector3 q = CrossProduct(s, e1);
            const float v = DotProduct(d, q) * inv;
            if (v < 0.0f || u + v > 1.0f)
                continue;
            const float t = DotProduct(e2, q) * inv;
            if (t >= 0.0f && t <= *best)
            {
                *best = t;
                hit = 1;
            }
        }
        return hit;
    }
};

void BM_BrushModelRayHit(benchmark::State& state)
{
    tDemo& d = Demo();
    std::unique_ptr<cBspModel> door(d.m_tree.GetModel("~door1"));
    cMatrix3 r;
    r.SetRotationDegrees(5.0f, 30.0f, 10.0f);
    door->SetRot(r);
    door->Update();
    tMeshReference reference(*door);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> around(-1.0f, 1.0f);
    std::vector<tSegment> segments(4096);
    for (tSegment& s : segments)
    {
        s.a = VectorAdd(door->m_position, cVector3(around(rng), around(rng), around(rng)));
        s.b = VectorAdd(door->m_position, cVector3(around(rng), around(rng), around(rng)));
    }
    size_t next = 0, refNext = 0;
    int sink = 0;
    tRayHit hit;
    float t;
    Compare(
        state, 4096, 4096,
        [&]
        {
            const tSegment& s = segments[next++ & 4095];
            sink += door->RayHit(s.a, s.b, &hit);
        },
        [&]
        {
            const tSegment& s = segments[refNext++ & 4095];
            sink += reference.Hit(s.a, s.b, &t);
        });
    benchmark::DoNotOptimize(sink);
    state.counters["per_s"] = 1e6 / state.counters["us"];
}
BENCHMARK(BM_BrushModelRayHit)->Iterations(200)->Unit(benchmark::kMillisecond);

void BreakBench(benchmark::State& state, const char* name)
{
    tDemo& d = Demo();
    std::unique_ptr<cBspModel> model(d.m_tree.GetModel(name));
    model->Update();
    const tMemoryStatistics before = GetMemoryStatistics();
    srand(11);
    int pieces = 0;
    for (auto _ : state)
    {
        int count = 0;
        cBspModel** out = nullptr;
        model->Break(model->m_position, cVector3(0.3f, 0.1f, 1.0f), &count, &out);
        pieces = count;
        for (int i = 0; i < count; ++i)
            SDELETE(out[i]);
        if (out)
            SFREE(out);
    }
    const tMemoryStatistics after = GetMemoryStatistics();
    state.counters["pieces"] = pieces;
    state.counters["held_bytes_after"] = (double)(after.m_total - before.m_total);
}
void BM_BreakBoxRadial(benchmark::State& state)
{
    BreakBench(state, "~door1");
}
void BM_BreakPane(benchmark::State& state)
{
    BreakBench(state, "~pane1");
}
BENCHMARK(BM_BreakBoxRadial)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BreakPane)->Unit(benchmark::kMicrosecond);

// --- rain ---

uint32_t s_tick = 1000;
uint32_t Tick()
{
    return s_tick;
}

void BM_RainDraw10000(benchmark::State& state)
{
    static const char kLevel[] = "room 0 0 0 5120 256 5120 sky\nrain 0 0 0 5120 256 5120 51.2\n"
                                 "no sky\nno models\nno map\nno eax\nno light\n";
    tLevelDescription desc;
    tBuiltLevel built;
    std::string error;
    ParseLevelDescription(kLevel, desc, error);
    cLevelBuilder().Build(desc, built, error);
    const std::vector<uint8_t> bytes = WriteLevel(built);
    cBspTree tree;
    SetTickSource(Tick);
    tree.LoadFromMemory(bytes.data(), bytes.size(), BSP_LOAD_ALL & ~0x3);
    tree.Scale(0.01f);
    cBspRain& rain = *tree.m_rain;
    rain.m_rainShader = 7;
    rain.m_splashShader = 9;
    tree.m_drawMode = 1;
    tree.m_viewDir.Set(0.6f, 0.0f, 0.8f);
    tree.m_visibleLeafCount = 0;
    for (int l = 0; l < tree.m_leafCount; ++l)
        tree.m_visibleLeaves[tree.m_visibleLeafCount++] = l;
    zrtest::cRenderRecorder recorder;
    static const uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};
    const cVector3 side(0.004f, 0.0f, -0.003f);
    Compare(
        state, 1, 1,
        [&]
        {
            ++tree.m_frameCounter;
            s_tick += 16;
            rain.Draw();
            recorder.Flush();
            recorder.m_batches.clear();
        },
        [&]
        {
            // The floor: the same quads pushed from the same lists, no marks, no splashes.
            render->SetShader(7);
            for (int i = 0; i < tree.m_visibleLeafCount; ++i)
            {
                const tRainLeafList& list = rain.LeafList(tree.m_visibleLeaves[i]);
                for (int k = 0; k < list.m_count; ++k)
                {
                    const tRainStreak& s = rain.Streak(list.m_indices[k]);
                    tBspVertex q[4] = {s.m_top, s.m_top, s.m_bottom, s.m_bottom};
                    q[0].m_pos = VectorSubtract(s.m_top.m_pos, side);
                    q[1].m_pos = VectorAdd(s.m_top.m_pos, side);
                    q[2].m_pos = VectorAdd(s.m_bottom.m_pos, side);
                    q[3].m_pos = VectorSubtract(s.m_bottom.m_pos, side);
                    render->PushDynamicElements(q, 4, kQuad, 6, (int)sizeof(tBspVertex), 0);
                }
            }
            recorder.Flush();
            recorder.m_batches.clear();
        });
    state.counters["streaks"] = rain.StreakCount();
    state.counters["splashes"] = rain.SplashCount();
    SetTickSource(nullptr);
}
BENCHMARK(BM_RainDraw10000)->Iterations(200)->Unit(benchmark::kMillisecond);

// --- level map ---

// 500 square rooms on one floor, 4 points and 4 lines each: 2,000 points.
std::vector<uint8_t> BigMap()
{
    std::vector<uint8_t> out;
    auto put = [&](const void* p, size_t n)
    { out.insert(out.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    auto putInt = [&](int32_t v) { put(&v, 4); };
    auto putFloat = [&](float v) { put(&v, 4); };
    const int rooms = 500, P = rooms * 4, L = P * 2;
    for (int32_t v : {P, L, 1, 1, 1, 1})
        putInt(v);
    const float extent = 25 * 10.0f;
    const tAABB bounds{{0, 0, 0}, {extent, 3, extent * 0.8f}};
    put(&bounds, sizeof(bounds));
    putFloat(extent);
    putFloat(extent * 0.8f);
    putFloat(0);
    putFloat(0);
    for (int r = 0; r < rooms; ++r)
    {
        const float x = 10.0f * (float)(r % 25), z = 10.0f * (float)(r / 25);
        const cVector3 c[4] = {{x, 0, z}, {x + 8, 0, z}, {x + 8, 0, z + 8}, {x, 0, z + 8}};
        put(c, sizeof(c));
    }
    for (int p = 0; p < P; ++p)
        out.push_back(2);
    for (int p = 0; p < P; ++p)
        putInt(2 * p);
    for (int p = 0; p < P; ++p)
    {
        const int base = p / 4 * 4;
        putInt(base + (p + 3) % 4);
        putInt(base + (p + 1) % 4);
    }
    out.insert(out.end(), (size_t)L, 0);
    putInt(0);
    putInt(P);
    putFloat(-1);
    putFloat(4);
    for (int32_t v : {0, 1, 0, 1, 0, 1})
        putInt(v);
    const cVector3 agent(5, 0, 5);
    put(&agent, sizeof(agent));
    char text[260] = "Start";
    put(text, sizeof(text));
    put(&agent, sizeof(agent));
    const tMapExitArea exit{{0, 0, 0}, {1, 1, 1}, {2, 0, 2}};
    put(&exit, sizeof(exit));
    return out;
}

void BM_LevelMapRadar2000(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = BigMap();
    cLevelMap map;
    if (!map.LoadFromMemory(bytes.data(), bytes.size(), 255))
    {
        state.SkipWithError("the map does not load");
        return;
    }
    zrtest::cRenderRecorder recorder;
    float angle = 0.0f;
    const bool turning = state.range(0) != 0;
    uint32_t transforms = 0;
    int64_t draws = 0;
    for (auto _ : state)
    {
        if (turning)
            angle += 0.01f;
        const cVector3 direction(std::sin(angle), 0.0f, std::cos(angle));
        const uint32_t before = map.m_transformCount;
        // The whole map in the radar: every point inside the circle.
        map.Draw(direction, 0.0f, 0.0f, 256.0f, 256.0f, 0.5f, 0.5f, 0.6f, 0, 1, 0, 0);
        transforms += map.m_transformCount - before;
        ++draws;
        state.PauseTiming();
        recorder.Flush();
        recorder.m_batches.clear();
        state.ResumeTiming();
    }
    state.counters["points"] = map.m_pointCount;
    state.counters["transforms_per_draw"] = (double)transforms / (double)draws;
}
BENCHMARK(BM_LevelMapRadar2000)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
