// cBspTree: leaf, visibility, surface-colour and bound queries, and the breakable upkeep.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "world/bsp/BspEntityLink.h"
#include "world/bsp/BspServices.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstring>

namespace
{
// Bit j of a visibility row, read as 32-bit words (rows are not word-aligned).
inline bool VisBit(const uint8_t* row, int j)
{
    // The copy avoids a misaligned read, at the price of touching the whole four-byte group that
    // holds the bit. For j = 37 the word starts at byte 4 and bit 5 is tested, so a row has to be
    // readable up to a multiple of four bytes.
    uint32_t word;
    std::memcpy(&word, row + (j >> 5) * 4, 4);
    return (word >> (j & 31)) & 1;
}
// Calls visit(leaf) for every leaf under node whose bounds meet the box; a node whose bounds miss
// it is not entered.
template <class tVisit>
void ForEachLeafInBound(const cBspTree& tree, const tAABB& box, int node, const tVisit& visit)
{
    // Leaves and nodes share one index space: a negative value names a leaf, offset by one so that
    // leaf 0 can be told from node 0. Thus -1 is leaf 0 and -5 is leaf 4.
    if (node < 0)
    {
        const int leaf = -(node + 1);
        if (AABBOverlap(tree.m_leaves[leaf].m_bounds, box))
            visit(leaf);
        return;
    }
    const tBspNode& n = tree.m_nodes[node];
    if (!AABBOverlap(n.m_bounds, box))
        return;
    // Zero stands for a missing child. It is free for that use because node 0 is the root, where
    // the queries begin, and recursing into it would restart the walk.
    for (int side = 0; side < 2; ++side)
        if (n.m_children[side] != 0)
            ForEachLeafInBound(tree, box, n.m_children[side], visit);
}
} // namespace

// Appends to whatever *count already holds, so the caller sets it to zero first. Once the list is
// full the walk goes on, but further leaves are dropped without notice.
void cBspTree::LeafsInBoundRec(const tAABB& box, int node, int* leaves, int* count, int capacity)
{
    ForEachLeafInBound(*this, box, node,
                       [&](int leaf)
                       {
                           if (*count < capacity)
                               leaves[(*count)++] = leaf;
                       });
}

// *count is both input and output: it brings the room in leaves and returns the number stored.
// With a null list it is left as it came in, so the caller must not read it as a result then.
void cBspTree::LeafsInBound(const tAABB& box, int* leaves, int* count)
{
    GUARD("cBspTree::LeafsInBound");
    if (!leaves)
    {
        LogPrintf(LOG_SYSTEM, "LeafsInBound: passed null pointer as list!!!\n");
        return;
    }
    const int capacity = *count;
    *count = 0;
    if (m_nodeCount > 0 && capacity > 0)
        LeafsInBoundRec(box, 0, leaves, count, capacity);
    UNGUARD;
}

// Lists the leaves whose bit is set in the visibility row of the given leaf. A null row means no
// visibility data, and every leaf then counts as visible. An invalid leaf gives an empty list, and
// leaves beyond capacity are tallied in m_droppedVisLeaves.
void cBspTree::MakeVisLeafList(int leaf, int* leaves, int* count, int capacity)
{
    GUARD("cBspTree::MakeVisLeafList");
    *count = 0;
    if (leaf < 0 || leaf >= m_leafCount || !leaves)
        return;
    const uint8_t* row = GetVisRow(leaf);
    for (int j = 0; j < m_leafCount; ++j)
    {
        if (row && !VisBit(row, j))
            continue;
        if (*count < capacity)
            leaves[(*count)++] = j;
        else
            ++m_droppedVisLeaves;
    }
    UNGUARD;
}

// Uses the visibility rows as a cheap filter before the point-to-point test. An entity can be
// linked to several leaves, so pairs are tried until one leaf of a sees one leaf of b; if none
// does, or either entity has no links, the answer is 0.
int cBspTree::EntSeeEnt(cObjEntity* a, const cVector3& pointA, cObjEntity* b,
                        const cVector3& pointB, int mask)
{
    GUARD("cBspTree::EntSeeEnt");
    Count(BSP_COUNT_ENT_SEE_ENT);
    if (!a || !b || m_nodeCount == 0)
        return 0;
    const tBspLinkPool& pool = m_pools[BSP_POOL_ENTITY_LEAF][GetBspSide()];
    CheckLinkSide(a, "cBspTree::EntSeeEnt");
    CheckLinkSide(b, "cBspTree::EntSeeEnt");
    // Links are pool indices chained through m_next and ended by -1. The heads only make sense in
    // the pool of the current side, hence the CheckLinkSide calls before the walk.
    for (int i = EntLeafHead(a); i != -1; i = pool.m_links[i].m_next)
    {
        const uint8_t* row = GetVisRow(pool.m_links[i].m_leaf);
        // The first visible pair settles the result, even if Point2Point returns 0: that test
        // depends on the two points and the mask, not on the leaves, so another pair would only
        // repeat it.
        for (int k = EntLeafHead(b); k != -1; k = pool.m_links[k].m_next)
            if (!row || VisBit(row, pool.m_links[k].m_leaf))
                return Point2Point(pointA, pointB, mask);
    }
    return 0;
    UNGUARD;
}

// Returns the lightmap texel under the point plus the surface's dynamic colour, packed as
// 0xRRGGBB. Every early exit leaves -1, which cannot be mistaken for a colour because a packed one
// is at most 0xFFFFFF.
void cBspTree::GetSurfaceColor(int surface, const cVector3& point, int* colour)
{
    GUARD("cBspTree::GetSurfaceColor");
    *colour = -1;
    if (surface < 0 || surface >= m_surfaceCount)
        return;
    const tBspSurface& s = m_surfaces[surface];
    if (s.m_firstLightMap == -1)
        return;
    // Widened to 64 bits before adding, so the sum cannot overflow and slip past the range check.
    const int64_t record = (int64_t)s.m_firstLightMap + s.m_currentVariant;
    if (record < 0 || record >= m_lightMapCount)
        return;
    const tLightMapRecord& r = m_lightMaps[record];
    const cVector3 d(point.x - r.m_origin.x, point.y - r.m_origin.y, point.z - r.m_origin.z);
    // The axes map an offset from the record's origin to a fraction of the page, which the page
    // size turns into texels: 0.25 on a page 256 wide gives column 64.
    const float fu = DotProduct(d, r.m_axisS) * (float)m_pageWidth;
    // The range test that follows is phrased as a negated "inside", so a NaN coordinate fails it
    // too and never reaches the integer conversion.
    const float fv = DotProduct(d, r.m_axisT) * (float)m_pageHeight;
    // Truncated toward zero, so (-1, 0) still reads column 0; outside the page there is no colour.
    if (!(fu > -1.0f && fu < (float)m_pageWidth && fv > -1.0f && fv < (float)m_pageHeight))
        return;
    const int u = (int)fu, v = (int)fv;
    const uint32_t texel = GetPage(r.m_page)[(size_t)v * m_pageWidth + u];
    // Summed as int so that a channel can pass 255 before it is clamped: 200 + 100 gives 300,
    // stored as 255. Without the clamp the excess would spill into the neighbouring channel when
    // packed.
    int red = (int)((texel >> 16) & 0xff) + s.m_dynamicColour[0];
    int green = (int)((texel >> 8) & 0xff) + s.m_dynamicColour[1];
    int blue = (int)(texel & 0xff) + s.m_dynamicColour[2];
    red = red > 255 ? 255 : red;
    green = green > 255 ? 255 : green;
    blue = blue > 255 ? 255 : blue;
    *colour = red << 16 | green << 8 | blue;
    UNGUARD;
}

// Linear, case-sensitive search in which the first match wins; -1 means a null name or no match.
int cBspTree::FindModel(const char* name) const
{
    if (!name)
        return -1;
    for (int i = 0; i < m_modelCount; ++i)
        if (strcmp(m_models[i].m_name, name) == 0)
            return i;
    return -1;
}

// Bit 0 of the flags is the open state, and the other bits are kept. An index out of range is
// ignored.
void cBspTree::SetPortalState(int zonePortal, int open)
{
    GUARD("cBspTree::SetPortalState");
    if (zonePortal < 0 || zonePortal >= m_zonePortalCount)
        return;
    if (open)
        m_zonePortals[zonePortal].m_flags |= 1;
    else
        m_zonePortals[zonePortal].m_flags &= ~1;
    UNGUARD;
}

// Puts every brush back to standing, closes the portals tied to brushes, and clears the decal,
// dynamic colour and lighting state of each surface.
void cBspTree::ResetBreakables()
{
    GUARD("cBspTree::ResetBreakables");
    for (int i = 0; i < m_brushCount; ++i)
        m_brushes[i].m_flags |= BSP_BRUSH_STANDING;
    // -1 marks a brush that has no zone portal.
    for (int i = 0; i < m_brushCount; ++i)
        if (m_brushPortals[i] != -1)
            SetPortalState(m_brushPortals[i], 0);
    for (int i = 0; i < m_surfaceCount; ++i)
    {
        tBspSurface& s = m_surfaces[i];
        s.m_decalHead = -1;
        std::memset(s.m_dynamicColour, 0, 3);
        s.m_litEntry[0] = -1;
        s.m_litEntry[1] = -1;
        s.m_flags &= ~BSP_SURF_LIGHTING_CHANGED;
    }
    ResetMarks();
    UNGUARD;
}

// Rebuilds dynamic lighting in a fixed order: clear, let the visible lights add their share, then
// apply. Applying earlier would miss lights, and clearing later would discard them.
void cBspTree::UpdateLightmap()
{
    GUARD("cBspTree::UpdateLightmap");
    cBspLightServices* engine = g_bspLightServices;
    if (engine)
        engine->ClearDynamicLights();
    // The second bound keeps the index inside the list if the count is larger than the array.
    // Entities whose light object is -1 have nothing to update.
    for (int i = 0; i < m_visibleLightCountA && i < kBspVisibleListSize; ++i)
        if (engine && m_visibleLightsA[i] && EntLightObj(m_visibleLightsA[i]) != -1)
            engine->UpdateLight(EntLightObj(m_visibleLightsA[i]));
    // These lights update themselves, so unlike the first list they run even without light
    // services.
    for (int i = 0; i < m_visibleLightCountB && i < kBspVisibleListSize; ++i)
        if (m_visibleLightsB[i])
            m_visibleLightsB[i]->UpdateLight();
    if (engine)
        engine->ApplyDynamicLights();
    UNGUARD;
}

// An entity linked to several leaves is met more than once, so each accepted one is stamped with
// the current query serial and skipped afterwards. The caller must advance the serial before
// starting the walk.
void cBspTree::EntsInBoundRec(const tAABB& box, int node, cObjEntity** entities, int* count,
                              int capacity, int aiOnly)
{
    ForEachLeafInBound(*this, box, node,
                       [&](int leafIndex)
                       {
                           const tBspLeaf& leaf = m_leaves[leafIndex];
                           const int side = GetBspSide();
                           const tBspLinkPool& pool = m_pools[BSP_POOL_LEAF_ENTITY][side];
                           for (int i = leaf.m_linkHead[side]; i != -1; i = pool.m_links[i].m_next)
                           {
                               cObjEntity* entity = pool.m_links[i].m_entity;
                               int32_t& mark = EntQueryMark(entity);
                               if ((uint32_t)mark == m_querySerial)
                                   continue;
                               if (aiOnly && !(EntFlags(entity) & kEntityAI))
                                   continue;
                               if (!AABBOverlap(EntBound(entity), box))
                                   continue;
                               // Stamped only after passing the filters, but before the capacity
                               // test, so an entity that no longer fits is not examined again in
                               // later leaves.
                               mark = (int32_t)m_querySerial;
                               if (*count < capacity)
                                   entities[(*count)++] = entity;
                           }
                       });
}

// *count comes in as the room in entities and goes out as how many were stored.
void cBspTree::CollectEntsInBound(const tAABB* box, cObjEntity** entities, int* count, int aiOnly)
{
    // Without a fresh serial, entities stamped by the previous query would be skipped as already
    // found.
    NextQuerySerial();
    const int capacity = *count;
    *count = 0;
    if (!entities || !box || m_nodeCount == 0)
        return;
    EntsInBoundRec(*box, 0, entities, count, capacity, aiOnly);
}

void cBspTree::EntsInBound(const tAABB* box, cObjEntity** entities, int* count)
{
    GUARD("cBspTree::EntsInBound");
    Count(BSP_COUNT_ENTS_IN_BOUND);
    CollectEntsInBound(box, entities, count, 0);
    UNGUARD;
}

void cBspTree::AIsInBound(const tAABB* box, cObjEntity** entities, int* count)
{
    GUARD("cBspTree::AIsInBound");
    Count(BSP_COUNT_AIS_IN_BOUND);
    CollectEntsInBound(box, entities, count, 1);
    UNGUARD;
}

// Narrows from leaf to brush group to brush, so one failed group test spares all its brushes.
// Results are indices into m_brushes, and those beyond capacity are dropped.
void cBspTree::BreakableInBoundRec(const tAABB& box, int node, int* brushes, int* count,
                                   int capacity)
{
    ForEachLeafInBound(
        *this, box, node,
        [&](int leafIndex)
        {
            const tBspLeaf& leaf = m_leaves[leafIndex];
            for (int g = leaf.m_firstGroup; g < leaf.m_firstGroup + leaf.m_groupCount; ++g)
            {
                const tBspBrushGroup& group = m_brushGroups[g];
                if (!AABBOverlap(group.m_bounds, box))
                    continue;
                for (int b = group.m_firstBrush; b < group.m_firstBrush + group.m_brushCount; ++b)
                {
                    const tBspBrush& brush = m_brushes[b];
                    // Both bits are required: glass that is no longer standing is left out, and so
                    // are standing brushes that are not glass.
                    if ((brush.m_flags & (BSP_BRUSH_GLASS | BSP_BRUSH_STANDING)) !=
                        (BSP_BRUSH_GLASS | BSP_BRUSH_STANDING))
                        continue;
                    if (AABBOverlap(brush.m_bounds, box) && *count < capacity)
                        brushes[(*count)++] = b;
                }
            }
        });
}

// As with the other bound queries, *count carries the room in and the number stored out; a null
// argument or an empty tree gives 0.
void cBspTree::BreakableInBound(const tAABB* box, int* brushes, int* count)
{
    GUARD("cBspTree::BreakableInBound");
    const int capacity = *count;
    *count = 0;
    if (!brushes || !box || m_nodeCount == 0)
        return;
    BreakableInBoundRec(*box, 0, brushes, count, capacity);
    UNGUARD;
}

// Part of the interface, but the cone walk tests nothing: the result is always empty.
void cBspTree::AIsInCone(const cVector3& point, float a, float b, float c, cObjEntity** entities,
                         int* count)
{
    GUARD("cBspTree::AIsInCone");
    Count(BSP_COUNT_AIS_IN_CONE);
    NextQuerySerial();
    *count = 0;
    if (!entities)
        return;
    GetLeaf(point, 0);
    UNGUARD;
}
