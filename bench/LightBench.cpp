// The level's visibility and lighting on the demo level (tools/levelbuild/demo.lvl, built
// in-process), each side by side with its reference in the same run:
//  - marking: DrawZones (no renderer) over 1,000 fixed cameras against the frustum-only marking
//    of Draw on the same cameras; the zone walk at most 0.5 x its time and 0.2 x its marked
//    surfaces, MarkZoneRec at most the zone count in any frame;
//  - dynamic lights: ApplyDynamicLights of 64 rectangles of 32 x 32 texels with 1 to 4 lights
//    against RestoreTextureRect of the same rectangles (a converting copy, the floor); at least
//    150 million light-texel evaluations a second;
//  - model lighting: LightsOnBound with 8 visible static and 8 dynamic lights, at most 10 us a
//    call; GatherShadowLights allocates nothing (allocator counters over 10,000 calls);
//  - shadow receivers: DirLightProjectBound with receivers against the same volume clipped from
//    every surface of the level (no leaf culling), at most 50 us a call.
// Counters: "ratio" is our time / the reference's; the others are named.
#include "ArrayLightMaps.h"
#include "LevelBuilder.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Memory.h"
#include "render/Camera.h"
#include "world/bsp/BspEntityLink.h"
#include "world/bsp/BspServices.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

namespace
{
typedef std::chrono::steady_clock tClock;
// Wall time since start on the monotonic steady clock, so a change of the system time cannot bend
// a measured span.
double Seconds(tClock::time_point start)
{
    return std::chrono::duration<double>(tClock::now() - start).count();
}

class cLightEntity : public cObjEntity
{
};

// The level is built, written to bytes and loaded from them once, for all benchmarks here. Two
// globals point at m_textures and m_engine, so a fixture must stay where it was constructed while
// the tree is in use.
struct tFixture
{
    tBuiltLevel m_model;
    std::vector<uint8_t> m_bytes;
    benchlight::cArrayTextures m_textures;
    cLightEngine m_engine;
    cBspTree m_tree;
    std::vector<cCamera> m_cameras;

    tFixture()
    {
        // Both service pointers are set before LoadFromMemory, so that whatever the load asks of
        // them reaches this fixture's objects.
        g_bspRenderServices = &m_textures;
        g_bspLightServices = &m_engine;
        tLevelDescription d;
        std::string error;
        std::ifstream in(std::string(ZR_SOURCE_DIR) + "/tools/levelbuild/demo.lvl");
        std::stringstream text;
        text << in.rdbuf();
        ParseLevelDescription(text.str(), d, error);
        cLevelBuilder builder;
        builder.Build(d, m_model, error);
        m_bytes = WriteLevel(m_model);
        m_tree.LoadFromMemory(m_bytes.data(), m_bytes.size(), BSP_LOAD_ALL & ~BSP_LOAD_SHADERS);
        // The constant seed gives the same cameras on every run of the same binary, which keeps
        // runs comparable.
        std::mt19937 rng(108);
        while (m_cameras.size() < 1000)
        {
            const tBspZone& z = m_model.m_zones[rng() % m_model.m_zones.size()];
            cVector3 p;
            // The point keeps 2 units away from each face of the zone's box. A zone must therefore
            // be at least 4 units wide on every axis, or the distribution's range would be
            // inverted.
            for (int a = 0; a < 3; ++a)
                p[a] = std::uniform_real_distribution<float>(z.m_bounds.m_min[a] + 2, z.m_bounds.m_max[a] - 2)(rng);
            // A zone's box can also cover points that lie in no leaf. Those are thrown away and a
            // new zone is picked, so the loop runs until 1000 usable positions are kept.
            if (m_tree.GetLeaf(p, 0) < 0)
                continue;
            cCamera c;
            c.SetProjection(90.0f, 0.75f, 1.0f, 1.0f, 20000.0f);
            c.SetRotation(std::uniform_real_distribution<float>(-30, 30)(rng),
                          std::uniform_real_distribution<float>(0, 360)(rng), 0.0f);
            c.SetPosition(p);
            m_cameras.push_back(c);
        }
    }
    ~tFixture()
    {
        // The tree is freed while the service pointers still lead to live objects; they are
        // cleared only afterwards.
        m_tree.Free();
        g_bspRenderServices = nullptr;
        g_bspLightServices = nullptr;
    }
    // Counts the surfaces stamped with the tree's current frame number. The result belongs to the
    // latest walk only, so it has to be read before the next one starts. It scans every surface
    // and is called outside the timed spans.
    int MarkedSurfaces() const
    {
        int n = 0;
        for (int s = 0; s < m_tree.m_surfaceCount; ++s)
            n += m_tree.m_surfaces[s].m_frame == (int32_t)m_tree.m_frameCounter;
        return n;
    }
};

// Built on the first call and never deleted. What one benchmark changes stays for the next, such
// as the light-map rectangles BM_DynamicLights rewrites, so each benchmark puts back the switches
// and counts that would disturb others.
tFixture& Fixture()
{
    static tFixture* f = new tFixture();
    return *f;
}

void BM_Marking(benchmark::State& state)
{
    tFixture& f = Fixture();
    cBspTree& tree = f.m_tree;
    // Argument: the vis switch of the zone walk (the builder's rows: the zones a line through
    // doorways reaches). The reference is the frustum-only marking: Draw with the rows off.
    const int vis = (int)state.range(0);
    double zones = 0, frustum = 0;
    int64_t zoneSurfaces = 0, frustumSurfaces = 0, maxCalls = 0, frames = 0;
    size_t i = 0;
    for (auto _ : state)
    {
        // With 2000 iterations over 1000 cameras, each camera is measured twice. Both markings of
        // an iteration use the same camera.
        const cCamera& camera = f.m_cameras[i++ % f.m_cameras.size()];
        tree.SetViewCamera(&camera);
        rVis = vis;
        auto t0 = tClock::now();
        tree.DrawZones(1, 1);
        zones += Seconds(t0);
        zoneSurfaces += f.MarkedSurfaces();
        // Read before Draw runs, so the counter is the zone walk's own. The maximum is kept rather
        // than the mean because the target holds for any single frame.
        maxCalls = std::max<int64_t>(maxCalls, tree.m_drawCounters[BSP_DRAW_ZONES]);
        tree.m_usePVS = 0; // Draw keeps the zone walk's vis switch
        t0 = tClock::now();
        tree.Draw();
        frustum += Seconds(t0);
        frustumSurfaces += f.MarkedSurfaces();
        ++frames;
    }
    tree.SetViewCamera(nullptr);
    state.counters["ratio"] = zones / frustum;
    // The divisor is at least 1, so a run in which the frustum marking found nothing does not
    // divide by zero.
    state.counters["surface_ratio"] = (double)zoneSurfaces / (double)std::max<int64_t>(1, frustumSurfaces);
    state.counters["us_zones"] = zones / frames * 1e6;
    state.counters["us_frustum"] = frustum / frames * 1e6;
    state.counters["max_zone_calls"] = (double)maxCalls;
    state.counters["zones"] = tree.m_zoneCount;
    // The switch is global, and the run with argument 0 would otherwise leave it off for
    // BM_ShadowReceivers, which calls DrawZones too.
    rVis = 1;
}
BENCHMARK(BM_Marking)->Arg(1)->Arg(0)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_DynamicLights(benchmark::State& state)
{
    tFixture& f = Fixture();
    cLightEngine& engine = f.m_engine;
    cBspTree& tree = f.m_tree;
    // The demo's light maps are small (64 units a texel); 64 of its surfaces get 32 x 32
    // rectangles laid out as an 8 x 8 grid on their page for this measurement.
    std::vector<int> surfaces;
    for (int s = 0; s < tree.m_surfaceCount && surfaces.size() < 64; ++s)
    {
        tBspSurface& srf = tree.m_surfaces[s];
        // Only surfaces whose wanted variant is 0 are taken, because the record rewritten below is
        // the first one. The later look-ups add m_wantedVariant and so find that same record.
        if (srf.m_firstLightMap < 0 || srf.m_wantedVariant != 0)
            continue;
        tLightMapRecord& r = tree.m_lightMaps[srf.m_firstLightMap];
        const int k = (int)surfaces.size();
        // Surface k gets column k % 8 and row k / 8: k = 10 covers x 64 to 96 and y 32 to 64. The
        // last one, k = 63, ends at 256 both ways, so a smaller page ends the search with fewer
        // than 64 surfaces.
        r.m_x0 = (k % 8) * 32;
        r.m_y0 = (k / 8) * 32;
        r.m_x1 = r.m_x0 + 32;
        r.m_y1 = r.m_y0 + 32;
        if (r.m_y1 > tree.m_pageHeight || r.m_x1 > tree.m_pageWidth)
            break;
        surfaces.push_back(s);
    }
    int64_t evaluations = 0, texels = 0;
    double apply = 0, restore = 0;
    for (auto _ : state)
    {
        engine.ClearDynamicLights();
        int64_t frameEvaluations = 0;
        for (size_t k = 0; k < surfaces.size(); ++k)
        {
            const tBspSurface& srf = tree.m_surfaces[surfaces[k]];
            const tLightMapRecord& r = tree.m_lightMaps[srf.m_firstLightMap + srf.m_wantedVariant];
            // The light count cycles through 1, 2, 3, 4. With 64 surfaces that is 160 light
            // rectangles of 1024 texels, or 163,840 evaluations a frame; at the target rate they
            // take about 1.09 ms.
            const int lights = 1 + (int)(k % 4);
            for (int l = 0; l < lights; ++l)
                engine.AddLight2Surface(l, surfaces[k], (r.m_x0 + l) * 256, (r.m_y0 + 1) * 256, 256,
                                        16 * 256, 200 * 256, 150 * 256, 100 * 256);
            frameEvaluations += (int64_t)lights * (r.m_x1 - r.m_x0) * (r.m_y1 - r.m_y0);
            texels += (int64_t)(r.m_x1 - r.m_x0) * (r.m_y1 - r.m_y0);
        }
        // Queuing the lights above is left out of the time; only applying them counts.
        auto t0 = tClock::now();
        engine.ApplyDynamicLights();
        apply += Seconds(t0);
        evaluations += frameEvaluations;
        t0 = tClock::now();
        for (int s : surfaces)
        {
            const tBspSurface& srf = tree.m_surfaces[s];
            const tLightMapRecord& r = tree.m_lightMaps[srf.m_firstLightMap + srf.m_wantedVariant];
            // The right and bottom edges are exclusive, as the width m_x1 - m_x0 used above shows.
            const int32_t rect[4] = {r.m_x0, r.m_y0, r.m_x1, r.m_y1};
            engine.RestoreTextureRect(tree.m_pageTextures[r.m_page], r.m_page, rect);
        }
        restore += Seconds(t0);
    }
    // The engine is shared through the fixture, so the last iteration's lights are not left behind
    // for the next benchmark.
    engine.ClearDynamicLights();
    engine.ApplyDynamicLights();
    state.counters["evaluations_per_s"] = (double)evaluations / apply;
    state.counters["ratio"] = apply / restore;
    state.counters["texels_per_frame"] = (double)texels / (double)state.iterations();
    state.counters["us_apply"] = apply / (double)state.iterations() * 1e6;
}
BENCHMARK(BM_DynamicLights)->Iterations(500)->Unit(benchmark::kMicrosecond);

void BM_LightsOnBound(benchmark::State& state)
{
    tFixture& f = Fixture();
    cLightEngine& engine = f.m_engine;
    cBspTree& tree = f.m_tree;
    const tBspZone& z = f.m_model.m_zones[0];
    // The centre is 40 above the zone's lower bound and the box reaches 40 down, so the box stands
    // exactly on that bound.
    const cVector3 c((z.m_bounds.m_min.x + z.m_bounds.m_max.x) / 2, z.m_bounds.m_min.y + 40,
                     (z.m_bounds.m_min.z + z.m_bounds.m_max.z) / 2);
    const tAABB box{{c.x - 16, c.y - 40, c.z - 16}, {c.x + 16, c.y + 40, c.z + 16}};
    // Static because the tree's visible-light arrays keep pointers to these entities after the
    // function returns.
    static cLightEntity statics[8], dynamics[8];
    engine.ClearDynamicLights();
    for (int i = 0; i < 8; ++i)
    {
        // Each light's bound encloses the whole query box, so none of the 16 can be rejected for
        // lying apart from it.
        statics[i].m_bound = tAABB{{c.x - 300, c.y - 200, c.z - 300}, {c.x + 300, c.y + 200, c.z + 300}};
        // The level's static lights are reused in turn when there are fewer than eight: with 3 of
        // them the indices run 0, 1, 2, 0, 1, 2, 0, 1. With none, the entity gets -1.
        statics[i].m_lightObj = engine.GetStaticLightCount() > 0 ? i % engine.GetStaticLightCount() : -1;
        tree.m_visibleLightsA[i] = &statics[i];
        dynamics[i].m_bound = statics[i].m_bound;
        dynamics[i].m_lightObj = engine.AddDynamicLight(i & 1);
        const float colour[4] = {0.2f + 0.1f * i, 0.5f, 0.3f, 1.0f};
        engine.SetDynamicLight(dynamics[i].m_lightObj, cVector3(c.x + 10 * i, c.y + 30, c.z - 5 * i), 300.0f,
                               colour, g_axisNegY, 30.0f, 20.0f);
        tree.m_visibleLightsB[i] = &dynamics[i];
    }
    // The visible lists are filled by hand instead of by a zone walk, which fixes the load at 8
    // and 8 whatever a camera would see.
    tree.m_visibleLightCountA = 8;
    tree.m_visibleLightCountB = 8;
    double seconds = 0;
    for (auto _ : state)
    {
        const auto t0 = tClock::now();
        engine.LightsOnBound(box);
        seconds += Seconds(t0);
        benchmark::DoNotOptimize(engine.GetLightsCount());
    }
    const tMemoryStatistics before = GetMemoryStatistics();
    for (int i = 0; i < 10000; ++i)
        engine.GatherShadowLights();
    const tMemoryStatistics after = GetMemoryStatistics();
    state.counters["us_per_call"] = seconds / (double)state.iterations() * 1e6;
    state.counters["found"] = engine.GetLightsCount();
    state.counters["gather_allocations"] = (double)(after.m_smalloc - before.m_smalloc + after.m_snew - before.m_snew);
    // Empties the hand-made lists so that later users of the shared tree do not go through these
    // entities.
    tree.m_visibleLightCountA = 0;
    tree.m_visibleLightCountB = 0;
}
BENCHMARK(BM_LightsOnBound)->Iterations(20000)->Unit(benchmark::kMicrosecond);

void BM_ShadowReceivers(benchmark::State& state)
{
    tFixture& f = Fixture();
    cBspTree& tree = f.m_tree;
    const tBspZone& z = f.m_model.m_zones[0];
    const cVector3 c((z.m_bounds.m_min.x + z.m_bounds.m_max.x) / 2, z.m_bounds.m_min.y,
                     (z.m_bounds.m_min.z + z.m_bounds.m_max.z) / 2);
    cCamera camera;
    camera.SetProjection(90.0f, 0.75f, 1.0f, 1.0f, 20000.0f);
    camera.SetTarget(VectorAdd(c, cVector3(-150, 180, -150)), c, g_axisY);
    tree.SetViewCamera(&camera);
    // One walk stamps the visible surfaces; the reference loop below relies on those stamps to
    // choose its candidates.
    tree.DrawZones(1, 0);
    // The camera is a local of this function, so the tree must not go on pointing at it.
    tree.SetViewCamera(nullptr);
    const float box[6] = {c.x - 16, c.y + 2, c.z - 16, c.x + 16, c.y + 70, c.z + 16};
    cVector3 L(0.3f, -0.9f, 0.2f);
    L.Normalize();
    double ours = 0, brute = 0;
    int receivers = 0;
    for (auto _ : state)
    {
        tShadowProjection r;
        auto t0 = tClock::now();
        tree.DirLightProjectBound(L, 5.0f * 40.0f, 0, box, &r, 1);
        ours += Seconds(t0);
        receivers = r.m_vertexCount;
        // Reference: every surface of the level clipped against the same volume.
        cVector3 winding[4];
        // The reference volume is rebuilt from the projection just returned. The corners go round
        // the rectangle centred on m_eye, and this order decides which way the plane normals below
        // point.
        const cVector3 a = VectorScale(r.m_axisA, r.m_width / 2), b = VectorScale(r.m_axisB, r.m_height / 2);
        winding[0] = VectorSubtract(VectorAdd(r.m_eye, b), a);
        winding[1] = VectorAdd(VectorAdd(r.m_eye, b), a);
        winding[2] = VectorAdd(VectorSubtract(r.m_eye, b), a);
        winding[3] = VectorSubtract(VectorSubtract(r.m_eye, b), a);
        t0 = tClock::now();
        tPlane p0;
        MakePlane(winding[0], winding[1], winding[2], p0);
        int kept = 0;
        for (int s = 0; s < tree.m_surfaceCount; ++s)
        {
            const tBspSurface& srf = tree.m_surfaces[s];
            // Skips surfaces the walk did not mark and those facing away from the light. L points
            // mostly down: a floor with normal (0, 1, 0) gives about -0.93 and stays, a ceiling
            // gives 0.93 and is dropped.
            if (srf.m_frame != (int32_t)tree.m_frameCounter || DotProduct(tree.m_planes[srf.m_plane].m_normal, L) > 0)
                continue;
            cVector3 poly[64], next[64];
            // Limited to 60 to leave room in the 64-element arrays for vertices that clipping
            // adds.
            int n = std::min(srf.m_vertexCount, 60);
            for (int k = 0; k < n; ++k)
                poly[k] = tree.GetSurfaceVertices(s)[k].m_pos;
            // Clips at the volume's far end, a plane parallel to the rectangle and 200 units
            // behind it: with m_dist 50 it lies at -150 along the normal. The 200 equals the 5.0f
            // * 40.0f passed to DirLightProjectBound, so change both together.
            n = ClipWinding(poly, n, VectorNegate(p0.m_normal), 200.0f - p0.m_dist, next, 64);
            for (int e = 0; e < 4 && n >= 3; ++e)
            {
                // Each side plane holds one edge of the rectangle and runs along L, hence the
                // cross product; & 3 joins the last corner to the first. The loop stops once fewer
                // than three vertices remain.
                cVector3 d = VectorSubtract(winding[e], winding[(e + 1) & 3]);
                d.Normalize();
                const cVector3 nn = CrossProduct(d, L);
                // ClipWinding reads one array and writes the other, so the last result is copied
                // back before each further clip.
                std::copy(next, next + n, poly);
                n = ClipWinding(poly, n, nn, DotProduct(nn, winding[e]), next, 64);
            }
            kept += n >= 3;
        }
        brute += Seconds(t0);
        benchmark::DoNotOptimize(kept);
    }
    state.counters["us_per_call"] = ours / (double)state.iterations() * 1e6;
    state.counters["ratio"] = ours / brute;
    state.counters["receiver_vertices"] = receivers;
}
BENCHMARK(BM_ShadowReceivers)->Iterations(2000)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
