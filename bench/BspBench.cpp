// The level queries on the demo level (10 x 10 rooms, tools/levelbuild/demo.lvl, built in-process)
// side by side with brute-force references measured alternately in the same run:
//  - RayHit with mask 0x435 (world, brushes, surface): at least 1 million rays a second and 100
//    times the reference (a scan of every surface and brush) at 9,000 surfaces and more; the
//    12 x 12 level has that many;
//  - RayHit with mask 0xe37 and 1,024 linked entities: at least 0.5 million a second;
//  - GetLeaf: at least 5 million a second (reference: a scan of the leaf bounds);
//  - Point2Point with mask 0x233: at least 1 million a second;
//  - UpdateEntity: unchanged bound, cached relink (1 microsecond), cache rebuild, 1,024 entities
//    moving in one frame (1 millisecond);
//  - EntsInBound of a 2 m box with 1,024 entities against a scan of all entities;
//  - loading the demo level without textures: at most 50 milliseconds.
// Counters: "per_s" is our rate, "ref_per_s" the reference's, "ratio" our time / its time.
#include "LevelBuilder.h"
#include "PhysicsBenchLevel.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Log.h"
#include "world/bsp/BspEntityLink.h"
#include "world/bsp/BspTree.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

namespace
{
typedef std::chrono::steady_clock tClock;
double Seconds(tClock::time_point start)
{
    return std::chrono::duration<double>(tClock::now() - start).count();
}

class cBenchEntity : public cObjEntity
{
public:
    cBenchEntity() { m_properties = kEntityRayVisible; }
};

struct tRay
{
    cVector3 m_start, m_dir;
    float m_length;
};

struct tLevelFixture
{
    tBuiltLevel m_model;
    std::vector<uint8_t> m_bytes;
    cBspTree m_tree;
    std::vector<int> m_worldSurfaces; // every leaf surface but the water boundaries
    std::vector<tRay> m_rays;
    std::vector<cVector3> m_points;
    std::vector<std::unique_ptr<cBenchEntity>> m_entities;

    explicit tLevelFixture(int rooms)
    {
        tLevelDescription d;
        std::string error;
        if (rooms == 10)
        {
            std::ifstream in(std::string(ZR_SOURCE_DIR) + "/tools/levelbuild/demo.lvl");
            std::stringstream text;
            text << in.rdbuf();
            if (!ParseLevelDescription(text.str(), d, error))
                fprintf(stderr, "demo.lvl: %s\n", error.c_str());
        }
        else
        {
            d = MakeGridLevel(rooms);
            d.m_texelSize = 64.0f;
        }
        cLevelBuilder builder;
        builder.Build(d, m_model, error);
        m_bytes = WriteLevel(m_model);
        m_tree.LoadFromMemory(m_bytes.data(), m_bytes.size(), BSP_LOAD_ALL);
        for (int l = 0; l < m_tree.m_leafCount; ++l)
            for (int s = m_tree.m_leaves[l].m_firstSurface;
                 s < m_tree.m_leaves[l].m_firstSurface + m_tree.m_leaves[l].m_surfaceCount; ++s)
                if (!strstr(m_tree.m_shaders[m_tree.m_surfaces[s].m_shader].m_name, "water"))
                    m_worldSurfaces.push_back(s);
        std::mt19937 rng(1234);
        std::normal_distribution<float> n(0.0f, 1.0f);
        for (int i = 0; i < 65536; ++i)
        {
            tRay r;
            r.m_start = AirPoint(rng);
            do
                r.m_dir.Set(n(rng), n(rng), n(rng));
            while (!r.m_dir.Normalize());
            r.m_length = 3000.0f;
            m_rays.push_back(r);
            m_points.push_back(AirPoint(rng));
        }
        SetBspSide(1);
        for (int i = 0; i < 1024; ++i)
        {
            m_entities.push_back(std::make_unique<cBenchEntity>());
            const cVector3 c = AirPoint(rng);
            m_entities.back()->m_bound =
                tAABB{{c.x - 16, c.y - 16, c.z - 16}, {c.x + 16, c.y + 16, c.z + 16}};
            m_tree.UpdateEntity(m_entities.back().get());
        }
    }

    cVector3 AirPoint(std::mt19937& rng) const
    {
        for (;;)
        {
            const tBspZone& z = m_model.m_zones[rng() % m_model.m_zones.size()];
            cVector3 p;
            for (int a = 0; a < 3; ++a)
                p[a] = std::uniform_real_distribution<float>(z.m_bounds.m_min[a] + 1,
                                                             z.m_bounds.m_max[a] - 1)(rng);
            bool clear = true;
            for (const tBspBrush& b : m_model.m_brushes)
                if (p.x >= b.m_bounds.m_min.x - 1 && p.x <= b.m_bounds.m_max.x + 1 &&
                    p.y >= b.m_bounds.m_min.y - 1 && p.y <= b.m_bounds.m_max.y + 1 &&
                    p.z >= b.m_bounds.m_min.z - 1 && p.z <= b.m_bounds.m_max.z + 1)
                    clear = false;
            if (clear)
                return p;
        }
    }

    // The reference: the nearest front-facing world surface, brush or entity box, by a scan.
    float BruteForceRay(const tRay& r, int mask) const
    {
        float best = r.m_length + 1.0f;
        for (int s : m_worldSurfaces)
        {
            const tBspSurface& surface = m_tree.m_surfaces[s];
            const tBspPlane& p = m_tree.m_planes[surface.m_plane];
            const float denom = DotProduct(p.m_normal, r.m_dir);
            if (denom >= 0.0f)
                continue;
            const float t = (p.m_dist - DotProduct(p.m_normal, r.m_start)) / denom;
            if (t < 0.0f || t >= best)
                continue;
            const cVector3 hit(r.m_start.x + r.m_dir.x * t, r.m_start.y + r.m_dir.y * t,
                               r.m_start.z + r.m_dir.z * t);
            const int axis = p.m_type % 3;
            bool inside = true;
            for (int a = 0; a < 3 && inside; ++a)
                inside = a == axis || (hit[a] >= surface.m_bounds.m_min[a] - 1e-3f &&
                                       hit[a] <= surface.m_bounds.m_max[a] + 1e-3f);
            if (inside)
                best = t;
        }
        auto slab = [&](const tAABB& box)
        {
            float t0 = 0.0f, t1 = best;
            for (int a = 0; a < 3; ++a)
            {
                if (r.m_dir[a] == 0.0f)
                {
                    if (r.m_start[a] < box.m_min[a] || r.m_start[a] > box.m_max[a])
                        return;
                    continue;
                }
                float ta = (box.m_min[a] - r.m_start[a]) / r.m_dir[a],
                      tb = (box.m_max[a] - r.m_start[a]) / r.m_dir[a];
                if (ta > tb)
                    std::swap(ta, tb);
                t0 = std::max(t0, ta);
                t1 = std::min(t1, tb);
                if (t0 > t1)
                    return;
            }
            best = t0;
        };
        if (mask & BSP_MASK_BRUSHES)
            for (int b = 0; b < m_tree.m_brushCount; ++b)
                if (!(m_tree.m_brushes[b].m_flags & BSP_BRUSH_CONTENT_BITS & ~mask))
                    slab(m_tree.m_brushes[b].m_bounds);
        if (mask & BSP_MASK_ENTITIES)
            for (const auto& e : m_entities)
                slab(e->m_bound);
        return best;
    }
};

tLevelFixture& Level(int rooms)
{
    static std::unique_ptr<tLevelFixture> levels[16];
    if (!levels[rooms])
        levels[rooms] = std::make_unique<tLevelFixture>(rooms);
    return *levels[rooms];
}

// Ours on a batch of queries, then the reference on a smaller batch, alternately; the counters
// give both rates and the ratio of the times per query.
template <class tOurs, class tRef>
void CompareRates(benchmark::State& state, int batch, int refBatch, tOurs ours, tRef ref)
{
    double ourTime = 0.0, refTime = 0.0;
    int64_t n = 0, refN = 0;
    for (auto _ : state)
    {
        auto start = tClock::now();
        for (int i = 0; i < batch; ++i)
            ours();
        ourTime += Seconds(start);
        n += batch;
        start = tClock::now();
        for (int i = 0; i < refBatch; ++i)
            ref();
        refTime += Seconds(start);
        refN += refBatch;
    }
    state.counters["per_s"] = n / ourTime;
    state.counters["ref_per_s"] = refN / refTime;
    state.counters["ratio"] = (ourTime / n) / (refTime / refN);
}

void RayBench(benchmark::State& state, int rooms, int mask, bool entities)
{
    tLevelFixture& f = Level(rooms);
    SetBspSide(entities ? 1 : 0);
    size_t next = 0, refNext = 0;
    float sink = 0.0f;
    tRayHit hit;
    CompareRates(
        state, 4096, 64,
        [&]
        {
            const tRay& r = f.m_rays[next++ & 65535];
            if (f.m_tree.RayHit(r.m_start, r.m_dir, r.m_length, &hit, mask) == 1)
                sink += hit.m_point.x;
        },
        [&] { sink += f.BruteForceRay(f.m_rays[refNext++ & 65535], mask); });
    benchmark::DoNotOptimize(sink);
    state.counters["surfaces"] = f.m_tree.m_surfaceCount;
}

void BM_RayHit0x435_Demo(benchmark::State& state)
{
    RayBench(state, 10, 0x435, false);
}
void BM_RayHit0x435_12x12(benchmark::State& state)
{
    RayBench(state, 12, 0x435, false);
}
void BM_RayHit0xe37_1024Entities(benchmark::State& state)
{
    RayBench(state, 10, 0xe37 & ~BSP_MASK_CONTENT_CHANGE, true);
}
BENCHMARK(BM_RayHit0x435_Demo)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RayHit0x435_12x12)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RayHit0xe37_1024Entities)->Iterations(100)->Unit(benchmark::kMillisecond);

// The mask the hit-scan uses, with content changes: no reference (the scan has no contents).
void BM_RayHit0xe37_HitScan(benchmark::State& state)
{
    tLevelFixture& f = Level(10);
    SetBspSide(1);
    size_t next = 0;
    tRayHit hit;
    for (auto _ : state)
    {
        const tRay& r = f.m_rays[next++ & 65535];
        benchmark::DoNotOptimize(f.m_tree.RayHit(r.m_start, r.m_dir, r.m_length, &hit, 0xe37));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RayHit0xe37_HitScan);

// The ray a prop casts when it enters the water (mask 0xc35: brushes, contents, surface, content
// change): short, straight down from its last position 0.1 up to its new one, through the pool
// of the physics benchmarks' level. Reference: the leaf lookup of the prop's probe at the same
// point, the cost the prop's frame already pays.
void BM_RayHit0xc35_WaterEntry(benchmark::State& state)
{
    cBspTree& tree = PhysicsBenchGrid();
    std::vector<cVector3> starts;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> across(70.5f, 72.5f), above(0.66f, 0.8f);
    for (int i = 0; i < 1024; ++i)
        starts.emplace_back(across(rng), above(rng), across(rng));
    const cVector3 down(0.0f, -1.0f, 0.0f);
    size_t next = 0, refNext = 0;
    int64_t hits = 0, sink = 0;
    tRayHit hit;
    CompareRates(
        state, 4096, 4096,
        [&]
        {
            if (tree.RayHit(starts[next++ & 1023], down, 0.35f, &hit, 0xc35) == 1 &&
                hit.m_kind == BSP_HIT_CONTENT)
                ++hits;
        },
        [&] { sink += tree.GetLeaf(starts[refNext++ & 1023], 0); });
    benchmark::DoNotOptimize(sink);
    state.counters["water_hits"] = double(hits) / double(next);
}
BENCHMARK(BM_RayHit0xc35_WaterEntry)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_GetLeaf(benchmark::State& state)
{
    tLevelFixture& f = Level(10);
    size_t next = 0, refNext = 0;
    int64_t sink = 0;
    CompareRates(
        state, 65536, 256, [&] { sink += f.m_tree.GetLeaf(f.m_points[next++ & 65535], 0); },
        [&]
        {
            const cVector3& p = f.m_points[refNext++ & 65535];
            for (int l = 0; l < f.m_tree.m_leafCount; ++l)
            {
                const tAABB& b = f.m_tree.m_leaves[l].m_bounds;
                if (p.x > b.m_min.x && p.x < b.m_max.x && p.y > b.m_min.y && p.y < b.m_max.y &&
                    p.z > b.m_min.z && p.z < b.m_max.z)
                {
                    sink += l;
                    break;
                }
            }
        });
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_GetLeaf)->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_Point2Point0x233(benchmark::State& state)
{
    tLevelFixture& f = Level(10);
    SetBspSide(1);
    size_t next = 0, refNext = 0;
    int64_t sink = 0;
    CompareRates(
        state, 4096, 32,
        [&]
        {
            sink += f.m_tree.Point2Point(f.m_points[next & 65535],
                                         f.m_points[(next * 7 + 1) & 65535], 0x233);
            ++next;
        },
        [&]
        {
            const cVector3& a = f.m_points[refNext & 65535];
            const cVector3& b = f.m_points[(refNext * 7 + 1) & 65535];
            ++refNext;
            tRay r;
            r.m_start = a;
            r.m_dir.Set(b.x - a.x, b.y - a.y, b.z - a.z);
            r.m_length = r.m_dir.Length();
            r.m_dir.Normalize();
            sink += f.BruteForceRay(r, 0x233) > r.m_length;
        });
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_Point2Point0x233)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_UpdateEntity_Unchanged(benchmark::State& state)
{
    tLevelFixture& f = Level(10);
    SetBspSide(1);
    cObjEntity* e = f.m_entities[0].get();
    for (auto _ : state)
        f.m_tree.UpdateEntity(e);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateEntity_Unchanged);

// One entity moved back and forth along x by step, updated after every move.
void UpdateBackAndForth(benchmark::State& state, int entity, float step)
{
    tLevelFixture& f = Level(10);
    SetBspSide(1);
    cObjEntity* e = f.m_entities[entity].get();
    for (auto _ : state)
    {
        e->m_bound.m_min.x += step;
        e->m_bound.m_max.x += step;
        step = -step;
        f.m_tree.UpdateEntity(e);
    }
    state.SetItemsProcessed(state.iterations());
}

// Back and forth by one unit: always inside the cache box.
void BM_UpdateEntity_CachedRelink(benchmark::State& state)
{
    UpdateBackAndForth(state, 1, 1.0f);
}
BENCHMARK(BM_UpdateEntity_CachedRelink);

// Ten units each time: the cache is rebuilt by a tree walk.
void BM_UpdateEntity_CacheRebuild(benchmark::State& state)
{
    UpdateBackAndForth(state, 2, 10.0f);
}
BENCHMARK(BM_UpdateEntity_CacheRebuild);

// One frame: all 1,024 entities move a little (one in eight far enough to rebuild its cache).
void BM_UpdateEntity_1024MovingPerFrame(benchmark::State& state)
{
    tLevelFixture& f = Level(10);
    SetBspSide(1);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> small(-2.0f, 2.0f);
    int frame = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < f.m_entities.size(); ++i)
        {
            tAABB& b = f.m_entities[i]->m_bound;
            const float dx = (i + frame) % 8 == 0 ? (frame & 1 ? 8.0f : -8.0f) : small(rng);
            b.m_min.x += dx;
            b.m_max.x += dx;
            f.m_tree.UpdateEntity(f.m_entities[i].get());
        }
        ++frame;
    }
}
BENCHMARK(BM_UpdateEntity_1024MovingPerFrame)->Unit(benchmark::kMicrosecond);

void BM_EntsInBound_2m(benchmark::State& state)
{
    tLevelFixture& f = Level(10);
    SetBspSide(1);
    std::vector<cObjEntity*> out(1024);
    size_t next = 0, refNext = 0;
    int64_t sink = 0;
    auto boxAt = [&](size_t i)
    {
        const cVector3& c = f.m_points[i & 65535];
        return tAABB{{c.x - 100, c.y - 100, c.z - 100}, {c.x + 100, c.y + 100, c.z + 100}};
    };
    CompareRates(
        state, 1024, 1024,
        [&]
        {
            const tAABB box = boxAt(next++);
            int count = (int)out.size();
            f.m_tree.EntsInBound(&box, out.data(), &count);
            sink += count;
        },
        [&]
        {
            const tAABB box = boxAt(refNext++);
            int count = 0;
            for (const auto& e : f.m_entities)
                if (AABBOverlap(e->m_bound, box) && count < (int)out.size())
                    out[count++] = e.get();
            sink += count;
        });
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_EntsInBound_2m)->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_LoadDemoLevel(benchmark::State& state)
{
    tLevelFixture& f = Level(10);
    for (auto _ : state)
    {
        cBspTree tree;
        benchmark::DoNotOptimize(
            tree.LoadFromMemory(f.m_bytes.data(), f.m_bytes.size(), BSP_LOAD_ALL));
    }
    state.counters["bytes"] = (double)f.m_bytes.size();
}
BENCHMARK(BM_LoadDemoLevel)->Unit(benchmark::kMillisecond);

// The same from a disk file, as the level loader reads it.
void BM_LoadDemoLevelFromDisk(benchmark::State& state)
{
    tLevelFixture& f = Level(10);
    char path[] = "/tmp/zr-bsp-bench-XXXXXX";
    const int fd = mkstemp(path);
    FILE* out = fdopen(fd, "wb");
    fwrite(f.m_bytes.data(), 1, f.m_bytes.size(), out);
    fclose(out);
    for (auto _ : state)
    {
        cBspTree tree;
        benchmark::DoNotOptimize(tree.Load(path, BSP_LOAD_ALL, 0));
    }
    remove(path);
}
BENCHMARK(BM_LoadDemoLevelFromDisk)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
