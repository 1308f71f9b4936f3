// Fuzz target: the level file loader. Any bytes must load or fail with Load returning 0, never a
// crash, a hang or a leak. A level that loads must answer queries, save, load its own save and
// save it again to the same bytes.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "world/bsp/BspTree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
void Exercise(cBspTree& tree)
{
    // Points and rays spread over the level's bounds.
    tAABB bounds{{-1000, -1000, -1000}, {1000, 1000, 1000}};
    if (tree.m_nodeCount > 0)
        bounds = tree.m_nodes[0].m_bounds;
    const cVector3 lo = bounds.m_min, hi = bounds.m_max;
    for (int i = 0; i < 8; ++i)
    {
        const float f = (i + 0.37f) / 8.0f, g = 1.0f - f;
        const cVector3 p(lo.x + (hi.x - lo.x) * f, lo.y + (hi.y - lo.y) * g,
                         lo.z + (hi.z - lo.z) * f * f);
        const cVector3 q(lo.x + (hi.x - lo.x) * g, lo.y + (hi.y - lo.y) * f,
                         lo.z + (hi.z - lo.z) * g);
        tree.GetLeaf(p, 0);
        tree.PointInSolid(p, 0x3f);
        cVector3 d(q.x - p.x, q.y - p.y, q.z - p.z);
        const float length = d.Length();
        if (length > 0.0f)
        {
            d.Set(d.x / length, d.y / length, d.z / length);
            tRayHit hit{}, exit{};
            tree.RayHit(p, d, length, &hit, 0xe37 | BSP_MASK_VISITED);
            tree.RayHit2(p, d, length, &hit, &exit, 0x435);
            tree.RayHitLastSky(p, d, length, &hit);
        }
        tree.Point2Point(p, q, 0x233);
        int leaves[64], count = 64;
        tree.LeafsInBound(tAABB{p, cVector3(p.x + 64, p.y + 64, p.z + 64)}, leaves, &count);
        int colour;
        if (tree.m_surfaceCount > 0)
            tree.GetSurfaceColor(i % tree.m_surfaceCount, p, &colour);
        int brushes[16];
        count = 16;
        tree.BreakableInBound(&bounds, brushes, &count);
    }
    if (tree.m_leafCount > 0)
    {
        std::vector<int> list(tree.m_leafCount);
        int count = 0;
        tree.MakeVisLeafList(tree.m_leafCount / 2, list.data(), &count, (int)list.size());
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const tBackTraceMark mark = MarkBackTrace();
    try
    {
        cBspTree tree;
        if (!tree.LoadFromMemory(data, size, BSP_LOAD_ALL))
            return 0;
        Exercise(tree);
        std::vector<uint8_t> saved, again;
        tree.SaveToMemory(BSP_SAVE_WORLD | BSP_SAVE_MAP | BSP_SAVE_ENTITIES, saved);
        cBspTree reloaded;
        if (!reloaded.LoadFromMemory(saved.data(), saved.size(), BSP_LOAD_ALL))
            abort(); // a level we loaded saved into something we refuse
        reloaded.SaveToMemory(BSP_SAVE_WORLD | BSP_SAVE_MAP | BSP_SAVE_ENTITIES, again);
        if (again != saved)
            abort();
        tree.Scale(0.01f);
        Exercise(tree);
    }
    catch (const cBackTraceException&)
    {
        // A failure reported through the error path is a clean failure.
        ForgetCaughtFailure(mark);
    }
    return 0;
}
