// Fuzz target: the level map reader (MAP chunk and map file). Any bytes must load or be refused
// with 0, never a crash or a read outside the arrays. A map that loads must save, the saved
// bytes must load again and save to the same bytes (the loader repairs what it reads, so the
// first save need not equal the input), and its getters, iterators and both drawings must stay
// inside it.

#include "foundation/debug/Guard.h"
#include "world/LevelMap.h"

#ifdef ZR_FUZZ_RECORDER
#include "support/RenderRecorder.h"
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
void Exercise(cLevelMap& map)
{
    std::vector<uint8_t> saved, again;
    map.SaveToMemory(saved);
    cLevelMap reloaded;
    if (!reloaded.LoadFromMemory(saved.data(), saved.size(), 255))
    {
        fprintf(stderr, "level_map: a saved map does not load again\n");
        abort();
    }
    reloaded.SaveToMemory(again);
    if (again != saved)
    {
        fprintf(stderr, "level_map: a saved map loads again to other bytes\n");
        abort();
    }
#ifdef ZR_FUZZ_RECORDER
    zrtest::cRenderRecorder recorder;
#endif
    for (int floor = -1; floor <= map.m_floorCount; ++floor)
    {
        int count = 0;
        map.GetAgentPoints(floor, 0, &count, 0);
        map.GetInfoPoints(floor, 0, &count, 0);
        map.GetExitAreas(floor, 0, &count, 0);
        map.Draw(10.0f, 20.0f, 300.0f, 200.0f, 0.5f, 0.5f, 0.5f, 0.5f, floor, 1, 0, floor & 1);
        map.GetAgentPoints(floor, 0, &count, 1);
        map.GetInfoPoints(floor, 0, &count, 1);
        map.GetExitAreas(floor, 0, &count, 1);
        for (int i = 0; i < 3; ++i)
        {
            cVector3 agent;
            tMapInfoPoint info;
            tMapExitArea exit;
            map.GetAgentPoints(floor, &agent, i & 1);
            map.GettInfoPoints(floor, &info, i & 1);
            map.GetNextExitArea(floor, &exit, i & 1);
        }
        map.Draw(cVector3(0.6f, 0.0f, 0.8f), 0.0f, 0.0f, 128.0f, 128.0f, 0.5f, 0.5f, 0.7f, floor,
                 1, 0, 0);
        map.Draw(cVector3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f, 128.0f, 96.0f, 0.1f, 0.9f, 2.0f, floor, 0,
                 0, 0);
        map.GetAgentsNumber(floor);
        map.GetInfosNumber(floor);
        map.GetExitsNumber(floor);
    }
    cVector3 out;
    map.GetAgentPos(&out, map.m_agentCount);
    map.GetAgentPos(&out, 0);
    map.GetLevel(map.m_bounds.m_min.y);
    map.Scale(0.01f);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try
    {
        cLevelMap map;
        if (map.LoadFromMemory(data, size, 255))
            Exercise(map);
    }
    catch (const cBackTraceException&)
    {
        // Reported through the engine's error path: a clean failure.
    }
    return 0;
}
