// cBspTree: construction, reset, the derived-state walkers, statistics and the link side.

#include "world/bsp/BspTree.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "world/bsp/BspEntityLink.h"
#include "world/bsp/BspServices.h"

#include <cstring>

// Holds the level tree's base state: the process-wide pointers and link side, the stack that says
// which category queries are counted under, the tree's reset, and the recursive walkers that fill
// in leaf depths and parents. The walkers share one child encoding, where a negative number names
// a leaf and zero means no child. Parents must be set before MarkLeafParents can climb from the
// visible leaves towards the root. Frame marks and the query serial let later passes tell visited
// records from unvisited ones without clearing them each time.
cBspTree* g_world = nullptr;
cBspRenderServices* g_bspRenderServices = nullptr;
cBspLightServices* g_bspLightServices = nullptr;

const uint32_t g_bspDebugPalette[25] = {
    0x7f7f7f, 0x00007f, 0x007f00, 0x0000ff, 0x007f7f, 0x00ff00, 0x007fff, 0x00ff7f, 0x7f0000,
    0x00ffff, 0x7f007f, 0x7f7f00, 0x7f00ff, 0x7fff00, 0x7f7fff, 0x7fff7f, 0xff0000, 0x7fffff,
    0xff007f, 0xff7f00, 0xff00ff, 0xff7f7f, 0xffff00, 0xff7fff, 0xffff7f,
};

namespace
{
// Lives outside the tree, so Reset leaves the chosen side as it was.
int s_linkSide = 0;

// Logins nest: AI then SOUND stores 0, 3. Logging SOUND out makes AI current again, and logging AI
// out falls back to ANONYMOUS.
int s_categoryStack[kBspCategoryStackSize];
int s_categoryDepth = 0;

const char* const kCategoryNames[BSP_QUERY_CATEGORIES] = {
    "AI", "PHYSICS", "LIGHT", "SOUND", "PATHFIND", "SHOOT", "ANONYMOUS"};
const char* const kCounterNames[BSP_QUERY_COUNTERS] = {
    "ray hits",      "ray hits in/out", "get leaf",          "ent see ent",     "point to point",
    "ents in bound", "ais in bound",    "ais in cone",       "point in solid",  "ray hit brush",
    "ray hit aabb",  "ray hits off",    "ray hit brush off", "ray hit aabb off"};

// Indexed by chunk kind, so the order must follow the chunk enum.
const char* const kChunkNames[CHUNK_COUNT] = {
    "CHUNK_PLANES",  "CHUNK_NODES",   "CHUNK_LEAFS",  "CHUNK_SURFS",     "CHUNK_BRUSHES",
    "CHUNK_PORTALS", "CHUNK_SHADERS", "CHUNK_VIS",    "CHUNK_LIGHT",     "CHUNK_ENTITIES",
    "CHUNK_ORIGIN",  "CHUNK_EAX",     "CHUNK_MODELS", "CHUNK_MAP",       "CHUNK_PATH",
    "CHUNK_INFO",    "CHUNK_ZONES",   "CHUNK_SKY",    "CHUNK_PATHEXTRA", "CHUNK_RAIN",
    "CHUNK_EXTRA"};
} // namespace

const char* GetBspChunkName(int kind)
{
    return kind >= 0 && kind < CHUNK_COUNT ? kChunkNames[kind] : nullptr;
}

int SetBspSide(int side)
{
    // Keeps only the lowest bit, so the result always fits the two-sided pools: 2 gives 0, 3 gives
    // 1.
    s_linkSide = side & 1;
    return s_linkSide;
}

int GetBspSide()
{
    return s_linkSide;
}

void BspQueryLogin(int category)
{
    GUARD("BspQueryLogin");
    // Count uses the current category as a row index without checking it, so a bad value must be
    // refused here.
    if (category < 0 || category >= BSP_QUERY_CATEGORIES)
    {
        LogPrintf(LOG_SYSTEM, "invalid query category %d\n", category);
        return;
    }
    if (s_categoryDepth >= kBspCategoryStackSize)
    {
        LogPrintf(LOG_SYSTEM, "query category stack full; login by %s refused\n",
                  kCategoryNames[category]);
        return;
    }
    s_categoryStack[s_categoryDepth++] = category;
    cBspTree::s_queryCategory = category;
    UNGUARD;
}

void BspQueryLogout(int category)
{
    GUARD("BspQueryLogout");
    // Only the category on top may leave, which keeps logins and logouts strictly paired; the
    // depth test stops an ANONYMOUS logout from popping an empty stack.
    if (category != cBspTree::s_queryCategory || s_categoryDepth == 0)
    {
        LogPrintf(LOG_SYSTEM, "invalid logout attempted by %s; current login %s !!!\n",
                  GetBspQueryCategoryName(category),
                  GetBspQueryCategoryName(cBspTree::s_queryCategory));
        return;
    }
    --s_categoryDepth;
    cBspTree::s_queryCategory =
        s_categoryDepth > 0 ? s_categoryStack[s_categoryDepth - 1] : BSP_QUERY_ANONYMOUS;
    UNGUARD;
}

int GetBspQueryCategory()
{
    return cBspTree::s_queryCategory;
}
int GetBspQueryDepth()
{
    return s_categoryDepth;
}

const char* GetBspQueryCategoryName(int category)
{
    // Returns a printable string even for a bad category, since the logout message passes the
    // caller's value straight to %s.
    return category >= 0 && category < BSP_QUERY_CATEGORIES ? kCategoryNames[category] : "?";
}

const char* GetBspQueryCounterName(int counter)
{
    return counter >= 0 && counter < BSP_QUERY_COUNTERS ? kCounterNames[counter] : "?";
}

cBspTree::cBspTree()
{
    GUARD("cBspTree::cBspTree");
    *static_cast<tBspLevel*>(this) = tBspLevel{};
    Reset();
    // Reset does not touch the settings from here down, so they get their first values here and
    // survive later resets.
    m_drawMode = 4;
    m_viewCamera = nullptr;
    m_sunEntity = nullptr;
    m_usePVS = 1;
    m_nodeWalk = 0;
    m_flagAfterWalk = 1;
    UNGUARD;
}

cBspTree::~cBspTree()
{
    GUARD("cBspTree::~cBspTree");
    Free();
    UNGUARD;
}

// Overwrites pointers without releasing them, so owned memory has to be freed first. It also
// empties the global query category stack, dropping logins still open.
void cBspTree::Reset()
{
    GUARD("cBspTree::Reset");
    *static_cast<tBspLevel*>(this) = tBspLevel{};
    m_info.m_lightSamples = -1;
    m_leafDepthMin = 0;
    m_leafDepthMax = 0;
    std::memset(m_drawCounters, 0, sizeof(m_drawCounters));
    m_shadowPlaneCount = 0;
    m_shadowPlanes = nullptr;
    std::memset(m_shadowWork, 0, sizeof(m_shadowWork));
    m_block = nullptr;
    m_cameraDirection.Set(0.0f, 0.0f, 0.0f);
    m_worldScale = 1.0f;
    m_brushOffset = 0.0f;
    m_frameCounter = 0;
    m_skyFrameCounter = 0;
    // The first NextQuerySerial wraps this to 0, which takes the clearing branch and hands out
    // serial 1.
    m_querySerial = 0xffffffffu;
    std::memset(m_pools, 0, sizeof(m_pools));
    m_intAfterWalk = 0;
    // Leaf 0 is a real leaf, so -1 stands for no leaf yet.
    m_lastCameraLeaf = -1;
    m_visSurfaceInt = 0;
    m_visibleSurfaceBits = nullptr;
    m_visibleEntityCount = 0;
    m_visibleLightCountA = 0;
    m_visibleLightCountB = 0;
    for (cSort<cObjEntity*, 1024>& queue : m_drawQueues)
        queue.Reset();
    m_visibleLeafCount = 0;
    std::memset(m_skyCellCounts, 0, sizeof(m_skyCellCounts));
    m_skyCellTotal = 0;
    m_visitedLeafCount = 0;
    m_drawObject = nullptr;
    m_reverseCull = 0;
    m_decalCount = 0;
    std::memset(&m_lastRay, 0, sizeof(m_lastRay));
    m_lastRay.m_kind = BSP_HIT_NONE;
    m_pvsRow = nullptr;
    m_nodeBits = nullptr;
    std::memset(m_queryCounters, 0, sizeof(m_queryCounters));
    m_droppedVisitedLeaves = 0;
    m_droppedVisLeaves = 0;
    m_hitsWithoutSurface = 0;
    m_droppedDrawLeaves = 0;
    m_droppedDrawEntries = 0;
    m_droppedDecals = 0;
    m_doubleFlushes = 0;
    m_viewPos.Set(0.0f, 0.0f, 0.0f);
    m_viewDir.Set(0.0f, 0.0f, 1.0f);
    std::memset(m_viewFrustum, 0, sizeof(m_viewFrustum));
    m_skySurfacesSeen = 0;
    m_levelMap = nullptr;
    m_rain = nullptr;
    m_decalClip = nullptr;
    s_categoryDepth = 0;
    cBspTree::s_queryCategory = BSP_QUERY_ANONYMOUS;
    UNGUARD;
}

void cBspTree::ClearStatistics(int category)
{
    GUARD("cBspTree::ClearStatistics");
    if (category >= 0 && category < BSP_QUERY_CATEGORIES)
        std::memset(m_queryCounters[category], 0, sizeof(m_queryCounters[category]));
    UNGUARD;
}

int cBspTree::ToggleReverseCull()
{
    m_reverseCull = !m_reverseCull;
    return m_reverseCull;
}

int cBspTree::s_queryCategory = BSP_QUERY_ANONYMOUS;

// Load refuses trees deeper than kBspMaxTreeDepth, so the recursion here is bounded.
void cBspTree::SetLeafDepths(int node, int depth)
{
    GUARD("cBspTree::SetLeafDepths");
    // A negative child is a leaf stored as -(leaf + 1): -1 is leaf 0, -5 is leaf 4. The offset is
    // needed because leaf 0 could not be told from node 0 otherwise.
    if (node < 0)
    {
        const int leaf = -(node + 1);
        if (leaf < m_leafCount && m_leafDepths)
            m_leafDepths[leaf] = depth;
        return;
    }
    if (node >= m_nodeCount)
        return;
    for (int side = 0; side < 2; ++side)
    {
        const int child = m_nodes[node].m_children[side];
        // Node 0 is the root and can't be a child, so 0 marks an absent side; following it would
        // restart the walk from the root.
        if (child != 0)
            SetLeafDepths(child, depth + 1);
    }
    UNGUARD;
}

void cBspTree::SetParents(int node, int parent)
{
    GUARD("cBspTree::SetParents");
    if (node < 0)
    {
        const int leaf = -(node + 1);
        if (leaf < m_leafCount)
            m_leaves[leaf].m_parent = parent;
        return;
    }
    if (node >= m_nodeCount)
        return;
    // Each node owns two slots, the frame mark and then the parent: node 3 uses 6 and 7.
    if (m_nodeMarks)
        m_nodeMarks[node * 2 + 1] = parent;
    for (int side = 0; side < 2; ++side)
    {
        const int child = m_nodes[node].m_children[side];
        if (child != 0)
            SetParents(child, node);
    }
    UNGUARD;
}

// Puts every mark to -1, so that records don't look visited when the frame counter starts from 0.
void cBspTree::ResetMarks()
{
    GUARD("cBspTree::ResetMarks");
    for (int i = 0; i < m_leafCount; ++i)
        m_leaves[i].m_frame = -1;
    // Steps over the odd slots, which hold the parents written by SetParents.
    if (m_nodeMarks)
        for (int i = 0; i < m_nodeCount; ++i)
            m_nodeMarks[i * 2] = -1;
    for (int i = 0; i < m_surfaceCount; ++i)
        m_surfaces[i].m_frame = -1;
    for (int i = 0; i < m_brushCount; ++i)
        m_brushes[i].m_frame = -1;
    for (int i = 0; i < m_brushGroupCount; ++i)
        m_brushGroups[i].m_frame = -1;
    for (int i = 0; i < m_zoneCount; ++i)
        m_zones[i].m_frame = -1;
    for (int i = 0; i < m_zonePortalCount; ++i)
        m_zonePortals[i].m_frame = -1;
    for (int i = 0; i < m_pieceCount; ++i)
        m_pieces[i].m_frame = -1;
    if (m_sky)
        for (int f = 0; f < 6; ++f)
            for (tBspSkyCell& cell : m_sky[f].m_cells)
                cell.m_frame = -1;
    UNGUARD;
}

// Marks every ancestor of the visible leaves with the current frame. The frame counter and the
// visible leaf list must be up to date, as a node already carrying this frame's mark is taken as
// done.
void cBspTree::MarkLeafParents()
{
    GUARD("cBspTree::MarkLeafParents");
    if (!m_nodeMarks || !m_visibleLeaves)
        return;
    const int32_t mark = (int32_t)m_frameCounter;
    for (int i = 0; i < m_visibleLeafCount; ++i)
    {
        const int leaf = m_visibleLeaves[i];
        if (leaf < 0 || leaf >= m_leafCount)
            continue;
        // The climb stops at the first node already marked, because its ancestors were marked by
        // an earlier leaf. Two leaves under the same node thus share one climb, and the second
        // ends at once.
        int node = m_leaves[leaf].m_parent;
        // Parents form a tree (checked at load), so the chain ends at the root.
        while (node >= 0 && node < m_nodeCount && m_nodeMarks[node * 2] != mark)
        {
            m_nodeMarks[node * 2] = mark;
            node = m_nodeMarks[node * 2 + 1];
        }
    }
    UNGUARD;
}

void cBspTree::NextQuerySerial()
{
    // Entities start with mark 0 and the serial wraps: before a serial comes round again every
    // linked entity's mark is cleared, so no entity can carry a stale mark equal to a new serial.
    ++m_querySerial;
    // Both ends of the range are skipped: 0 is the cleared mark, and 0xffffffff is the value Reset
    // stores. From 0xfffffffe the next serial is therefore 1.
    if (m_querySerial == 0 || m_querySerial == 0xffffffffu)
    {
        // Goes through the pools of both link sides, since the serial is shared by them. An entity
        // with several links is just cleared more than once.
        for (auto& kind : m_pools)
            for (const tBspLinkPool& pool : kind)
                for (int i = 0; i < pool.m_count; ++i)
                    EntQueryMark(pool.m_links[i].m_entity) = 0;
        m_querySerial = 1;
    }
}
