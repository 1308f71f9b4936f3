// Fuzz target: the RAIN chunk reader, against a small level of two rooms built once. Any bytes
// must load or be refused with 0, never a crash, a read outside the streaks or an unbounded
// allocation. A rain that loads saves, its saved bytes load again and save to the same bytes
// (the loader repairs names and lists it reads, so the first save need not equal the input),
// and it scales and draws textured and as wire with every leaf visible.
//
// The seeds are RAIN chunks the level builder makes for this same level description.

#include "LevelBuilder.h"
#include "foundation/debug/Guard.h"
#include "platform/Time.h"
#include "world/Rain.h"
#include "world/bsp/BspTree.h"

#ifdef ZR_FUZZ_RECORDER
#include "support/RenderRecorder.h"
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const char kLevel[] = "room 0 0 0 256 128 256\nroom 384 0 0 640 128 256\n"
                      "corridor 256 0 64 384 96 192\nrain 0 0 0 640 128 256 64\n"
                      "no sky\nno models\nno map\nno eax\npage 32\ntexel 32\n";

uint32_t s_tick = 1000;
uint32_t Tick() { return s_tick; }

cBspTree* Tree()
{
    static cBspTree* tree = []
    {
        tLevelDescription d;
        tBuiltLevel built;
        std::string error;
        cLevelBuilder builder;
        if (!ParseLevelDescription(kLevel, d, error) || !builder.Build(d, built, error))
        {
            fprintf(stderr, "rain_chunk: the level does not build: %s\n", error.c_str());
            abort();
        }
        const std::vector<uint8_t> bytes = WriteLevel(built);
        cBspTree* t = new cBspTree;
        if (!t->LoadFromMemory(bytes.data(), bytes.size(), BSP_LOAD_ALL & ~0x3))
            abort();
        return t;
    }();
    return tree;
}

void Exercise(cBspTree& tree, cBspRain& rain)
{
    std::vector<uint8_t> saved, again;
    rain.SaveToMemory(saved);
    cBspRain reloaded;
    reloaded.SetMap(&tree);
    if (!reloaded.LoadFromMemory(saved.data(), saved.size(), 0))
    {
        fprintf(stderr, "rain_chunk: a saved rain does not load again\n");
        abort();
    }
    reloaded.SaveToMemory(again);
    if (again != saved)
    {
        fprintf(stderr, "rain_chunk: a saved rain loads again to other bytes\n");
        abort();
    }
#ifdef ZR_FUZZ_RECORDER
    zrtest::cRenderRecorder recorder;
    rain.m_rainShader = 7;
    rain.m_splashShader = 9;
    SetTickSource(Tick);
    for (int frame = 0; frame < 4; ++frame)
    {
        ++tree.m_frameCounter;
        tree.m_visibleLeafCount = 0;
        for (int l = 0; l < tree.m_leafCount; ++l)
        {
            tree.m_visibleLeaves[tree.m_visibleLeafCount++] = l;
            tree.m_leaves[l].m_frame = (int32_t)tree.m_frameCounter;
        }
        tree.m_drawMode = frame == 2 ? 4 : 1;
        s_tick += 40 + 400 * (uint32_t)frame;
        rain.Draw();
    }
    recorder.TakeBatches();
    SetTickSource(nullptr);
#endif
    rain.Scale(0.01f);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try
    {
        cBspTree* tree = Tree();
        cBspRain rain;
        rain.SetMap(tree);
        if (rain.LoadFromMemory(data, size, 0))
            Exercise(*tree, rain);
    }
    catch (const cBackTraceException&)
    {
        // Reported through the engine's error path: a clean failure.
    }
    return 0;
}
