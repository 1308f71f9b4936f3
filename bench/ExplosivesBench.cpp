// The armed laser beams' crossing test beside the bare level rays it casts: 100 beams in a room,
// each one ray a server frame, against 100 RayHit calls of the same rays. Target: at most 1.2
// times the reference. Prints ours / reference.
#include "LevelBuilder.h"
#include "entity/ObjManager.h"
#include "objects/weapon/ObjBeam.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspTree.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kBeams = 100;

cBspTree& Room()
{
    static cBspTree* tree = []
    {
        tLevelDescription d;
        std::string error;
        ParseLevelDescription("room 0 0 0 2048 512 2048\nno light\nno sky\nvis none\n", d, error);
        tBuiltLevel built;
        cLevelBuilder().Build(d, built, error);
        const std::vector<uint8_t> bytes = WriteLevel(built);
        cBspTree* t = new cBspTree;
        t->LoadFromMemory(bytes.data(), bytes.size(),
                          BSP_LOAD_ALL & ~(BSP_LOAD_SHADERS | BSP_LOAD_LIGHTMAPS));
        t->Scale(0.01f);
        return t;
    }();
    return *tree;
}

// The beams along the room's floor, every fifth of a unit, facing across it.
struct tBeams
{
    tBeams()
    {
        g_world = &Room();
        for (int i = 0; i < kBeams; ++i)
        {
            cObjEntityBeam* beam = static_cast<cObjEntityBeam*>(CreatecObjEntityBeam());
            beam->m_pos = cVector3(0.5f + 0.19f * float(i), 0.1f + 0.01f * float(i % 7), 0.2f);
            beam->m_angle = cVector3(0.0f, float(i % 5) * 3.0f, 0.0f);
            beam->Spawn();
            manager.AddEntity(beam);
            beams.push_back(beam);
        }
    }
    cObjManager manager;
    std::vector<cObjEntityBeam*> beams;
};

tBeams& Beams()
{
    static tBeams* b = new tBeams;
    return *b;
}

double g_ours = 0.0, g_reference = 0.0;

void BM_ArmedBeams(benchmark::State& state)
{
    tBeams& b = Beams();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (cObjEntityBeam* beam : b.beams)
            beam->Update(1.0f / 60.0f);
    g_ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
             double(state.iterations());
}
BENCHMARK(BM_ArmedBeams);

void BM_BareRays(benchmark::State& state)
{
    tBeams& b = Beams();
    cBspTree& tree = Room();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (cObjEntityBeam* beam : b.beams)
        {
            tRayHit hit{};
            benchmark::DoNotOptimize(tree.RayHit(beam->m_pos, beam->m_targetDir,
                                                 cObjEntityBeam::kRayLength, &hit,
                                                 cObjEntityBeam::kRayMask));
        }
    g_reference = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                  double(state.iterations());
}
BENCHMARK(BM_BareRays);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_ours > 0.0 && g_reference > 0.0)
        printf("armed beams / bare rays: %.3f (target at most 1.2)\n", g_ours / g_reference);
    benchmark::Shutdown();
    return 0;
}
