// Fuzz target: the static light block of a level's LIGHT chunk. Any bytes must be refused by the
// check or load into the light engine; a block that loads must switch, evaluate, save to a block
// the check accepts again, and load that block again to as many lights and bytes. The light-state block of
// the game-start message is fed from the same bytes.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightBlock.h"
#include "world/light/LightEngine.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr int kSurfaces = 64;
constexpr int kRecords = 160;

// A level of 64 surfaces, each with light-map records from 2 x its index (every eighth without a
// light map), enough for the links the seeds name.
cBspTree& Level()
{
    static cBspTree* tree = []
    {
        GUARD("Level");
        cBspTree* t = SNEW cBspTree();
        t->m_surfaces = static_cast<tBspSurface*>(SMALLOC(sizeof(tBspSurface) * kSurfaces));
        memset(t->m_surfaces, 0, sizeof(tBspSurface) * kSurfaces);
        for (int i = 0; i < kSurfaces; ++i)
            t->m_surfaces[i].m_firstLightMap = i % 8 == 7 ? -1 : 2 * i;
        t->m_surfaceCount = kSurfaces;
        t->m_lightMapCount = kRecords;
        return t;
        UNGUARD;
    }();
    return *tree;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static cLightEngine* engine = new cLightEngine();
    cBspTree& tree = Level();
    if (size > (1u << 20))
        return 0;
    const int n = (int)size;
    char why[160];
    const int sound = CheckStaticLightBlock(data, n, tree.m_surfaces, kSurfaces, kRecords, why, sizeof why);
    engine->SetMap(&tree);
    engine->Load(data, n);
    if (!sound)
    {
        if (engine->GetStaticLightCount() != 0)
            abort();
        return 0;
    }
    for (int i = 0; i < engine->GetStaticLightCount(); ++i)
    {
        engine->Toggle(i);
        engine->SetAppearance(i, i % 18);
        engine->m_currentTime = 0.25f * i;
        engine->UpdateLight(i);
    }
    std::vector<uint8_t> saved(engine->GetSize());
    const int written = engine->Save(saved.data());
    if (written + 4 != engine->GetSize() ||
        !CheckStaticLightBlock(saved.data(), written, tree.m_surfaces, kSurfaces, kRecords, why, sizeof why))
        abort();
    // The states block of the same engine, and one made of the input's own bytes.
    uint8_t* states = nullptr;
    engine->GetLightsStates(&states);
    const int statesSize = engine->GetLightsStatesSize();
    if (states)
    {
        if (!engine->SetLightsStates(states, statesSize))
            abort();
        GUARD("LLVMFuzzerTestOneInput");
        SFREE(states);
        UNGUARD;
    }
    if (n >= statesSize)
        engine->SetLightsStates(data + n - statesSize, statesSize);
    const int count = engine->GetStaticLightCount();
    engine->Load(saved.data(), written);
    std::vector<uint8_t> again(engine->GetSize());
    // The on words may differ: loading evaluates the appearances again.
    if (engine->GetStaticLightCount() != count || engine->Save(again.data()) != written)
        abort();
    for (int i = 0; i < kSurfaces; ++i)
        tree.m_surfaces[i].m_wantedVariant = tree.m_surfaces[i].m_currentVariant = 0;
    return 0;
}
