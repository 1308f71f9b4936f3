// The grid's ties to the level and to the entities: linking to the level, blocking the nodes
// under entities, and the debug drawing.

#include "entity/EntityServices.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "world/bsp/BspTree.h"
#include "world/path/PathGrid.h"

#include <cmath>
#include <unordered_map>

// DrawGrid draws nothing while this is null.
tPathDrawLine g_pathDrawLine = nullptr;
// Node indices that DrawGrid marks with small axes; an index outside the grid falls back to node
// 0.
int rStartNod = 4406;
int rEndNod = 4385;

namespace
{
// Which grid holds each entity's blocked nodes. An entity sits in at most one grid's care, so a
// grid that goes away can detach exactly the entities that still point at it, and an entity that
// moves on to another grid first gives its nodes back to the old one.
std::unordered_map<const cObjEntity*, cPathGrid*>& Holders()
{
    // Being local to the function, the map is constructed on first use, whatever the order in
    // which other globals are initialised.
    static std::unordered_map<const cObjEntity*, cPathGrid*> holders;
    return holders;
}

float ServiceCellSize(cPathGrid* grid)
{
    return grid->GetCellSize();
}
float ServiceHalfCell(cPathGrid* grid)
{
    return grid->GetHalfCell();
}
void ServiceUpdateEntity(cPathGrid* grid, cObjEntity* entity)
{
    grid->UpdateEntity(entity);
}
void ServiceRelaseEntity(cPathGrid* grid, cObjEntity* entity)
{
    grid->RelaseEntity(entity);
}
} // namespace

// Fills the entity code's service table with plain functions that forward to the grid passed in,
// so entities reach the grid through function pointers.
void InstallPathGridServices()
{
    g_entityServices.GetCellSize = ServiceCellSize;
    g_entityServices.GetHalfCell = ServiceHalfCell;
    g_entityServices.UpdateEntity = ServiceUpdateEntity;
    g_entityServices.RelaseEntity = ServiceRelaseEntity;
}

// Cuts every entity this grid holds loose from it. The nodes are not unblocked; only the entities'
// side and the map entries are cleared.
void cPathGrid::DetachHolders()
{
    auto& holders = Holders();
    for (auto it = holders.begin(); it != holders.end();)
    {
        if (it->second == this)
        {
            cObjEntity* entity = const_cast<cObjEntity*>(it->first);
            if (entity->m_blockGrid == this)
                entity->m_blockGrid = nullptr;
            // The stored indices belong to this grid. With a count of 0, a later UpdateEntity on
            // another grid won't unblock unrelated nodes there.
            entity->m_nBlockedNodes = 0;
            // erase returns the next valid iterator, which is why only the other branch advances.
            it = holders.erase(it);
        }
        else
            ++it;
    }
}

// ---------------------------------------------------------------------------------------------
// The level

int cPathGrid::LevelLeafCount() const
{
    return m_level ? m_level->m_leafCount : 0;
}

int cPathGrid::CheckLeafCount(cBspTree* level, const char* when)
{
    // Without a level or without nodes there is nothing to compare, so both count as a match; this
    // lets SetBSP(nullptr) simply clear the link. Otherwise the counts must agree, because the
    // per-leaf tables are indexed with the level's leaf numbers.
    if (!level || m_nodeCount < 1 || m_leafCount == level->m_leafCount)
        return 1;
    LogPrintf(LOG_PATH, "pathgrid: %s: the grid covers %d leaves, the level has %d\n", when,
              m_leafCount, level->m_leafCount);
    return 0;
}

void cPathGrid::SetBSP(cBspTree* level)
{
    GUARD("cPathGrid::SetBSP");
    m_level = CheckLeafCount(level, "SetBSP") ? level : nullptr;
    UNGUARD;
}

int cPathGrid::LoadFromLevel(cBspTree* level)
{
    GUARD("cPathGrid::LoadFromLevel");
    if (!level || !level->m_rawChunk[CHUNK_PATH])
        return 0;
    // Set before the load so that LevelLeafCount already answers for this level; a failed load
    // clears it again.
    m_level = level;
    if (!LoadFromMemory(level->m_rawChunk[CHUNK_PATH],
                        static_cast<size_t>(level->m_rawChunkSize[CHUNK_PATH])))
    {
        m_level = nullptr;
        LogPrintf(LOG_BSP, "WARNING: failed loading pathgrid !\n");
        return 0;
    }
    // The extra chunk is optional, and its load result doesn't affect the return value.
    if (level->m_rawChunk[CHUNK_PATHEXTRA])
        LoadExtraFromMemory(level->m_rawChunk[CHUNK_PATHEXTRA],
                            static_cast<size_t>(level->m_rawChunkSize[CHUNK_PATHEXTRA]));
    if (level->m_worldScale != 1.0f)
        Scale(level->m_worldScale);
    // Checks the leaf counts once more. On a mismatch the grid stays loaded but has no level, and
    // UpdateEntity then blocks nothing.
    SetBSP(level);
    return 1;
    UNGUARD;
}

void cPathGrid::Remember(cObjEntity* entity)
{
    Holders()[entity] = this;
}

void cPathGrid::Forget(cObjEntity* entity)
{
    auto& holders = Holders();
    auto it = holders.find(entity);
    // The entry is erased only if it still names this grid, so a late release from an old grid
    // can't drop the new holder's entry.
    if (it != holders.end() && it->second == this)
        holders.erase(it);
}

// Rebuilds the entity's blocked nodes from scratch: the old ones are given back, then the nodes
// under its box are gathered through the leaves it is linked to. Call it again after the box or
// the leaf links change.
void cPathGrid::UpdateEntity(cObjEntity* entity)
{
    GUARD("cPathGrid::UpdateEntity");
    if (!entity)
        return;
    // Nodes held in another grid go back to it first: the array is about to hold ours.
    auto& holders = Holders();
    auto held = holders.find(entity);
    // This call erases the map entry that held points to, so the iterator must not be used
    // afterwards.
    if (held != holders.end() && held->second != this)
        held->second->RelaseEntity(entity);
    int count = entity->m_nBlockedNodes;
    if (count < 0)
        count = 0;
    // The array has room for kPathMaxBlockedNodes indices, so the count is clamped before anything
    // reads that many.
    if (count > kPathMaxBlockedNodes)
        count = kPathMaxBlockedNodes;
    if (entity->m_blockedNodes)
        UnBlockNodes(entity->m_blockedNodes, count);
    else
        entity->m_blockedNodes =
            static_cast<int32_t*>(SMALLOC(sizeof(int32_t) * kPathMaxBlockedNodes));
    // Reset before the early return below, so an entity on a grid without level or nodes is
    // registered but holds none.
    entity->m_nBlockedNodes = 0;
    entity->m_blockGrid = this;
    Remember(entity);
    if (!m_level || m_nodeCount < 1 || m_leafCount < 1)
        return;

    const tAABB& box = entity->m_blockBox;
    // The server's links, whatever side is current: blocking is the server's business.
    const tBspLinkPool& pool = m_level->GetLinkPool(BSP_POOL_ENTITY_LEAF, 1);
    int32_t* held_nodes = entity->m_blockedNodes;
    int found = 0;
    int steps = 0;
    // Follows the entity's chain of leaf links. The step limit ends the walk even if the links
    // form a loop, since a proper chain can't be longer than the pool.
    for (int i = entity->m_leafLinkHead; i >= 0 && i < pool.m_count && steps < pool.m_count;
         ++steps)
    {
        const tBspLink& link = pool.m_links[i];
        if (link.m_entity != entity)
            break; // the head belongs to the other side's pool
        const int leaf = link.m_leaf;
        if (leaf >= 0 && leaf < m_leafCount)
        {
            // Nodes are stored sorted by leaf, so a leaf's nodes are one contiguous run.
            const int first = m_leafFirstNode[leaf];
            const int end = first + m_leafNodeCount[leaf];
            // Once the array is full, further nodes under the box stay unblocked by this entity.
            for (int n = first; n < end && found < kPathMaxBlockedNodes; ++n)
            {
                const cVector3& p = m_nodes[n].m_pos;
                // In x and z a node exactly on the box edge is outside. In height, the span from
                // 0.5 below the node to 1.5 above it must touch the box: a node at y 1 spans 0.5
                // to 2.5, so a box starting at 2.5 blocks it and one starting at 2.6 doesn't.
                if (p.x > box.m_min.x && p.x < box.m_max.x && p.z > box.m_min.z &&
                    p.z < box.m_max.z && p.y - 0.5f + 2.0f >= box.m_min.y &&
                    p.y - 0.5f <= box.m_max.y)
                    held_nodes[found++] = n;
            }
        }
        i = link.m_next;
    }
    // The stored count must equal the number blocked here, because the next update or release
    // unblocks exactly that many.
    entity->m_nBlockedNodes = found;
    BlockNodes(held_nodes, found);
    UNGUARD;
}

// Undoes UpdateEntity: unblocks the held nodes and removes the entity from this grid's care. The
// index array stays with the entity, and a later update reuses it.
void cPathGrid::RelaseEntity(cObjEntity* entity)
{
    GUARD("cPathGrid::RelaseEntity");
    if (!entity)
        return;
    if (entity->m_blockedNodes)
    {
        int count = entity->m_nBlockedNodes;
        if (count > kPathMaxBlockedNodes)
            count = kPathMaxBlockedNodes;
        UnBlockNodes(entity->m_blockedNodes, count);
        entity->m_nBlockedNodes = 0;
    }
    if (entity->m_blockGrid == this)
        entity->m_blockGrid = nullptr;
    Forget(entity);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Debug drawing

namespace
{
// Indexed by area or component number modulo 25, so numbers 25 apart share a colour: area 30 gets
// entry 5.
constexpr uint32_t kAreaColours[25] = {0xFF00007F, 0xFFFFFFFF, 0xFF007F00, 0xFF007F7F, 0xFF007FFF,
                                       0xFF3FFF3F, 0xFF00FF7F, 0xFF00FFFF, 0xFF7F0000, 0xFF7F007F,
                                       0xFF7F00FF, 0xFF7F7F00, 0xFF7F7F7F, 0xFF7F7FFF, 0xFF7FFF00,
                                       0xFF7FFF7F, 0xFF7FFFFF, 0xFFFF3F3F, 0xFFFF007F, 0xFFFF00FF,
                                       0xFFFF7F00, 0xFFFF7F7F, 0xFFFF7FFF, 0xFFFFFF00, 0xFFFFFF7F};
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kCyan = 0xFF00FFFF;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kLinkRed = 0xFFF00000;

void Line(const cVector3& a, const cVector3& b, uint32_t colour)
{
    // The pointer isn't tested here; DrawGrid returns early when it is null.
    g_pathDrawLine(a, b, colour);
}
cVector3 Up(const cVector3& p, float h)
{
    return cVector3(p.x, p.y + h, p.z);
}
} // namespace

// Draws the parts chosen by the mode bits, limited to leaves visible from the floor below position
// when that leaf can be found. The primary links and the two markers ignore visibility.
void cPathGrid::DrawGrid(cVector3 position, int mode)
{
    GUARD("cPathGrid::DrawGrid");
    if (!g_pathDrawLine || m_nodeCount < 1)
        return;
    if (mode & PATHDRAW_PRIMARY)
    {
        for (int p = 0; p < m_primaryCount; ++p)
        {
            const tPrimaryNode& primary = m_primaries[p];
            // Joins the primary to every primary of each area it touches. A pair sharing an area
            // is drawn from both ends, and a primary also gets a zero-length line to itself.
            for (int e = 0; e < primary.m_areaEntryCount; ++e)
            {
                const int area = m_areaEntries[primary.m_firstAreaEntry + e];
                for (int k = 0; k < m_areaPrimaryCount[area]; ++k)
                {
                    const int other = m_primaryEntries[m_areaFirstEntry[area] + k];
                    Line(m_nodes[primary.m_gridNode].m_pos,
                         m_nodes[m_primaries[other].m_gridNode].m_pos, kGreen);
                }
            }
        }
    }
    // The markers are drawn in every mode: a cyan stem 2 units high with unit axes on top, red for
    // x, green for y and blue for z.
    for (int marker : {rStartNod, rEndNod})
    {
        const int node = (marker < 0 || marker >= m_nodeCount) ? 0 : marker;
        const cVector3& p = m_nodes[node].m_pos;
        const cVector3 top = Up(p, 2.0f);
        Line(top, cVector3(top.x + 1.0f, top.y, top.z), kRed);
        Line(top, cVector3(top.x, top.y + 1.0f, top.z), kGreen);
        Line(top, cVector3(top.x, top.y, top.z + 1.0f), kBlue);
        Line(p, top, kCyan);
    }

    auto drawNode = [&](int i)
    {
        const tPathNode& node = m_nodes[i];
        // Components replace areas as the colour key only when that table exists; otherwise the
        // area number is used even if the mode asks for components.
        const int key = ((mode & PATHDRAW_COMPONENTS) && m_areaComponents)
                            ? m_areaComponents[node.m_area]
                            : node.m_area;
        uint32_t colour = kAreaColours[key % 25];
        if (mode & PATHDRAW_LINKS)
            for (int k = node.m_linkCount - 1; k >= 0; --k)
                Line(node.m_pos, m_nodes[m_links[node.m_firstLink + k]].m_pos, kLinkRed);
        // The upright lines start at the same point and differ in length, so a blocked node still
        // shows above its 0.6 node line. The area line goes down instead, clear of the others.
        if ((mode & PATHDRAW_BLOCKED) && (node.m_flags & PATHNODE_BLOCKED))
            Line(node.m_pos, Up(node.m_pos, 1.6f), kWhite);
        if (mode & PATHDRAW_NODES)
            Line(node.m_pos, Up(node.m_pos, 0.6f), kWhite);
        if (mode & PATHDRAW_AREAS)
        {
            // These three areas override the palette, where they would get entries 12, 13 and 14.
            if (node.m_area == 287)
                colour = kRed;
            else if (node.m_area == 288)
                colour = kGreen;
            else if (node.m_area == 289)
                colour = kBlue;
            Line(node.m_pos, Up(node.m_pos, -0.5f), colour);
        }
        if ((mode & PATHDRAW_MARKED) && (node.m_flags & PATHNODE_COMPILER_MARK))
            Line(node.m_pos, Up(node.m_pos, 0.5f), kBlue);
    };

    int leaf = -1;
    if (m_level)
    {
        // Looks straight down for the ground under position; the leaf of the hit decides what is
        // visible. Without a hit, leaf stays -1.
        tRayHit hit;
        if (m_level->RayHit(position, cVector3(0.0f, -1.0f, 0.0f), 10000.0f, &hit,
                            kPathGroundMask) == 1)
            leaf = hit.m_leaf;
    }
    // A leaf of 0 or more implies a level, so m_level can be used here. The leaf must fit both the
    // grid's and the level's tables and have a visibility row; otherwise the whole grid is drawn.
    if (leaf >= 0 && leaf < m_leafCount && leaf < m_level->m_leafCount && m_level->GetVisRow(leaf))
    {
        // Sized for every leaf of the level, the same number passed as the list's maximum.
        std::vector<int> visible(static_cast<size_t>(m_level->m_leafCount));
        int count = 0;
        m_level->MakeVisLeafList(leaf, visible.data(), &count, m_level->m_leafCount);
        for (int v = 0; v < count; ++v)
        {
            const int seen = visible[static_cast<size_t>(v)];
            // The visible list uses the level's leaf numbers, so those beyond the grid's tables
            // are skipped.
            if (seen < 0 || seen >= m_leafCount)
                continue;
            const int first = m_leafFirstNode[seen];
            for (int i = first; i < first + m_leafNodeCount[seen]; ++i)
                drawNode(i);
        }
    }
    else
    {
        for (int i = 0; i < m_nodeCount; ++i)
            drawNode(i);
    }
    UNGUARD;
}
