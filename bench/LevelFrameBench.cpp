// A whole frame of the demo level on llvmpipe at 640 x 480, as the game draws it: the zone walk
// (DrawZones: marking, the frame's lights into the light maps, Flush) and the present, over a
// fixed set of cameras; side by side with the same frame with "rZones" off (the frustum-only
// marking of Draw, expected slower). Targets: at most 16 ms a frame; renderer flushes a frame at
// most the distinct (shader, light-map page) pairs drawn plus the explicit flushes (two in the
// textured mode) and the buffer-full flushes; nothing allocated per frame (allocator counters
// equal before and after 1,000 frames).
// A second benchmark writes 64 lit rectangles of 32 x 32 texels with 1 to 4 dynamic lights a
// frame into the real light-map textures, uploads included (target: at most 1.5 ms a frame).
// Run headless: SDL_VIDEODRIVER=offscreen. Needs the built demo data (ZR_DEMO_DATA).
#include "DemoLevelBench.h"
#include "foundation/debug/Memory.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <set>
#include <utility>
#include <vector>

namespace
{
typedef std::chrono::steady_clock tClock;
double Seconds(tClock::time_point start)
{
    return std::chrono::duration<double>(tClock::now() - start).count();
}

struct tWorld : benchlevel::tDemoLevel
{
    tWorld()
    {
        benchlevel::StartDemoLevel(*this, "ZrLevelFrameBench", 640, 480, false, nullptr, nullptr);
        m_cameras = benchlevel::ZoneCameras(m_tree, 64);
    }

    // One frame from camera i; the renderer's flushes, the distinct (shader, light-map page)
    // pairs of the surfaces drawn, the changes of pair along the draw order, and the sky faces
    // drawn (one flush each).
    void Frame(size_t i, int* flushes, int* pairs, int* changes, int* skyFaces)
    {
        const cCamera& camera = m_cameras[i % m_cameras.size()];
        m_render->SetCamera(&camera);
        m_render->BeginFrame(0xFF000000);
        DrawBspFrame(&m_tree);
        if (flushes)
            *flushes = m_render->m_nStatFlushes;
        m_render->EndFrame(1);
        if (pairs)
        {
            std::set<std::pair<int, int>> seen;
            std::pair<int, int> last{-2, -2};
            *changes = 0;
            for (int k = g_detailedSky ? m_tree.m_skyEnd : 0; k < m_tree.m_drawOrderCount; ++k)
            {
                const tBspSurface& s = m_tree.m_surfaces[m_tree.m_drawOrder[k]];
                if (s.m_frame != (int32_t)m_tree.m_frameCounter)
                    continue;
                const int page =
                    s.m_firstLightMap >= 0
                        ? m_tree.m_lightMaps[s.m_firstLightMap + s.m_currentVariant].m_page
                        : -1;
                const std::pair<int, int> pair{m_tree.m_shaders[s.m_shader].m_index, page};
                seen.insert(pair);
                *changes += pair != last;
                last = pair;
            }
            *pairs = (int)seen.size();
            *skyFaces = 0;
            if (m_tree.m_sky && g_detailedSky)
                for (int f = 0; f < 6; ++f)
                    *skyFaces += m_tree.m_skyCellCounts[f] > 0;
        }
    }

    std::vector<cCamera> m_cameras;
};

tWorld& World()
{
    static tWorld* w = new tWorld();
    return *w;
}

void BM_LevelFrame(benchmark::State& state)
{
    tWorld& w = World();
    rZones = (int)state.range(0);
    size_t i = 0;
    for (int k = 0; k < 8; ++k)
        w.Frame(i++, nullptr, nullptr, nullptr, nullptr);
    double seconds = 0;
    int worstExcess = -1000;
    int64_t flushSum = 0, pairSum = 0, changeSum = 0;
    for (auto _ : state)
    {
        int flushes = 0, pairs = 0, changes = 0, skyFaces = 0;
        const auto t0 = tClock::now();
        w.Frame(i, &flushes, nullptr, nullptr, nullptr);
        seconds += Seconds(t0);
        // The pairs are counted outside the timing, from the marks the same frame leaves.
        w.Frame(i, nullptr, &pairs, &changes, &skyFaces);
        // Two explicit flushes in the textured mode, one a sky face.
        worstExcess = std::max(worstExcess, flushes - (pairs + 2 + skyFaces));
        flushSum += flushes;
        pairSum += pairs;
        changeSum += changes;
        ++i;
    }
    // Allocations across 1,000 frames.
    const tMemoryStatistics before = GetMemoryStatistics();
    for (int k = 0; k < 1000; ++k)
        w.Frame(i++, nullptr, nullptr, nullptr, nullptr);
    const tMemoryStatistics after = GetMemoryStatistics();
    state.counters["ms_per_frame"] = seconds / (double)state.iterations() * 1e3;
    state.counters["flush_excess_max"] = worstExcess;
    state.counters["flushes"] = (double)flushSum / (double)state.iterations();
    state.counters["pairs"] = (double)pairSum / (double)state.iterations();
    state.counters["pair_changes"] = (double)changeSum / (double)state.iterations();
    state.counters["allocations_1000_frames"] =
        (double)(after.m_smalloc - before.m_smalloc + after.m_snew - before.m_snew);
    rZones = 1;
}
BENCHMARK(BM_LevelFrame)->Arg(1)->Arg(0)->Iterations(200)->Unit(benchmark::kMillisecond);

// 64 lit rectangles of 32 x 32 texels a frame, written into the real light-map textures and
// uploaded, 1 to 4 lights each. The demo's light maps are small (64 units a texel): 64 of its
// surfaces get 32 x 32 records laid out as an 8 x 8 grid on their page for this measurement
// (the level frame benchmark has run by then).
void BM_DynamicLightsUploaded(benchmark::State& state)
{
    tWorld& w = World();
    cLightEngine& engine = *g_lightEngine;
    cBspTree& tree = w.m_tree;
    std::vector<int> surfaces;
    for (int s = 0; s < tree.m_surfaceCount && surfaces.size() < 64; ++s)
    {
        const tBspSurface& surface = tree.m_surfaces[s];
        if (surface.m_firstLightMap < 0 || surface.m_wantedVariant != 0)
            continue;
        tLightMapRecord& r = tree.m_lightMaps[surface.m_firstLightMap];
        const int k = (int)surfaces.size();
        if ((k / 8 + 1) * 32 > tree.m_pageHeight || (k % 8 + 1) * 32 > tree.m_pageWidth)
            break;
        r.m_x0 = (k % 8) * 32;
        r.m_y0 = (k / 8) * 32;
        r.m_x1 = r.m_x0 + 32;
        r.m_y1 = r.m_y0 + 32;
        surfaces.push_back(s);
    }
    double seconds = 0;
    int64_t rectangles = 0, texels = 0;
    for (int s : surfaces)
    {
        const tBspSurface& surface = tree.m_surfaces[s];
        const tLightMapRecord& r =
            tree.m_lightMaps[surface.m_firstLightMap + surface.m_wantedVariant];
        texels += (int64_t)(r.m_x1 - r.m_x0) * (r.m_y1 - r.m_y0);
    }
    for (auto _ : state)
    {
        const auto t0 = tClock::now();
        engine.ClearDynamicLights();
        for (size_t k = 0; k < surfaces.size(); ++k)
        {
            const tBspSurface& surface = tree.m_surfaces[surfaces[k]];
            const tLightMapRecord& r =
                tree.m_lightMaps[surface.m_firstLightMap + surface.m_wantedVariant];
            const int lights = 1 + (int)(k % 4);
            for (int l = 0; l < lights; ++l)
            {
                const int light = engine.AddDynamicLight(0);
                if (light < 0)
                    break;
                engine.AddLight2Surface(light, surfaces[k], (r.m_x0 + 1 + l) * 256,
                                        (r.m_y0 + 2) * 256, 0, 32 * 256, 120 * 256, 90 * 256,
                                        60 * 256);
            }
        }
        engine.ApplyDynamicLights();
        // Unlock uploads each rectangle; wait for the device to take them.
        glFinish();
        seconds += Seconds(t0);
        rectangles += (int64_t)surfaces.size();
    }
    engine.ClearDynamicLights();
    engine.ApplyDynamicLights();
    state.counters["ms_per_frame"] = seconds / (double)state.iterations() * 1e3;
    state.counters["rectangles_per_frame"] = (double)rectangles / (double)state.iterations();
    state.counters["texels_per_frame"] = (double)texels;
}
BENCHMARK(BM_DynamicLightsUploaded)->Iterations(500)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
