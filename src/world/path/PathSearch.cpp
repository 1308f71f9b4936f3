// The path search of cPathGrid: ground placement, nearest free nodes, the primary search over
// the doorways, the detailed search over the grid, smoothing, the per-frame budget and the random
// far destinations.

#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "platform/Crt.h"
#include "world/bsp/BspTree.h"
#include "world/path/PathGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Full searches run in the current server frame (all grids, all requests).
int s_searchesThisFrame = 0;

double Sq(double v)
{
    return v * v;
}
// The request walks straight to its goal from here on.
void DropPrimaryPath(tPathRequest& r)
{
    // With the count at 0, a later ContinueSolution finds no leg to walk, frees the request's
    // arrays and returns 0.
    SFREE(r.m_primaryPath);
    r.m_primaryPath = nullptr;
    r.m_primaryCount = 0;
}
// How many of an entity's own (blocked) nodes count.
int OwnNodeCount(const cObjEntity* entity)
{
    // HasOwnNodes, BlockEntity and FindSolution share this clamp, so the nodes that are freed for
    // a search are the same ones that are blocked again after it.
    return entity->m_nBlockedNodes < kPathMaxBlockedNodes ? entity->m_nBlockedNodes
                                                          : kPathMaxBlockedNodes;
}
// Makes the request's path the one node; a path block that held a node already holds it.
void SetOneNodePath(tPathRequest& r, int node)
{
    // A count of 1 or more proves the block has room for one node. FindSolution can leave a block
    // with a count of 0, and that one is replaced because its size is not known here.
    if (!r.m_path || r.m_pathCount < 1)
    {
        if (r.m_path)
            SFREE(r.m_path);
        r.m_path = static_cast<int32_t*>(SMALLOC(sizeof(int32_t)));
    }
    r.m_path[0] = node;
    r.m_pathCount = 1;
}
} // namespace

void cPathGrid::ResetSearchBudget()
{
    // The counter is shared by all grids, so one call gives every grid its budget back.
    s_searchesThisFrame = 0;
}
int cPathGrid::GetSearchesThisFrame()
{
    return s_searchesThisFrame;
}

// Squared distance, with no root taken: points 3 and 4 apart on two axes give 25, not 5. The
// searches add these squares up, so two steps of 1 cost 2 while one step of 2 costs 4, which
// favours chains of short links. Limits compared with it must be squared too.
double cPathGrid::Dist3(int a, int b) const
{
    const cVector3& p = m_nodes[a].m_pos;
    const cVector3& q = m_nodes[b].m_pos;
    return Sq(static_cast<double>(p.x) - q.x) + Sq(static_cast<double>(p.y) - q.y) +
           Sq(static_cast<double>(p.z) - q.z);
}

// Leaves the height out, so a node straight above the other counts as 0 away. The result is
// squared, as in Dist3.
double cPathGrid::GetHeuristic2D(int a, int b) const
{
    const cVector3& p = m_nodes[a].m_pos;
    const cVector3& q = m_nodes[b].m_pos;
    return Sq(static_cast<double>(p.x) - q.x) + Sq(static_cast<double>(p.z) - q.z);
}

// Answers 0 as soon as the primary node touches the given area, and the squared distance between
// the two grid nodes otherwise.
double cPathGrid::GetPHeuristic(int a, int b, int primary, int area) const
{
    const tPrimaryNode& p = m_primaries[primary];
    for (int e = 0; e < p.m_areaEntryCount; ++e)
        if (m_areaEntries[p.m_firstAreaEntry + e] == area)
            return 0.0;
    return Dist3(a, b);
}

// ---------------------------------------------------------------------------------------------
// Lists

int cPathGrid::Relax(cPathQueue& open, cCloseList& closed, int node, int gridNode, double cost,
                     double total, int parent, int* best)
{
    // Offers a node to the open list at a new total. An unseen node gets a new record; a closed or
    // open one is taken up again only when the new total is lower, and then keeps its record.
    // Returns 1 when the node was queued and 0 when the offer was turned down. The flags are
    // looked up on the grid node, also when the node number is a primary node.
    tPathNode& g = m_nodes[gridNode];
    int reuse = -1;
    if (g.m_flags & PATHNODE_CLOSED)
    {
        // The position is only meaningful while the closed flag is set, so it is checked against
        // the list before it is used as an index.
        const int pos = g.m_closedPos;
        if (pos < 0 || pos >= closed.Count())
            RAISE_ERROR(LOG_PATH, "cPathGrid: node %d is closed at position %d of %d\n", gridNode,
                        pos, closed.Count());
        const int record = *closed.Get(pos);
        // Reopening only for a strictly better total: on a lattice many totals tie, and a tie
        // reopened would be expanded again with the same totals, for ever.
        if (m_store.At(record).m_total <= total)
            return 0;
        // The record was read before this call, because Delete moves the last entry into this
        // position.
        closed.Delete(pos);
        g.m_flags &= static_cast<uint16_t>(~PATHNODE_CLOSED);
        // The record is about to get another total and go back to the open list, so it can no
        // longer stand as the best closed one. The caller picks a new best at its next expansion.
        if (best && *best == record)
            *best = -1;
        reuse = record;
    }
    else if (g.m_flags & PATHNODE_OPEN)
    {
        const int place = g.m_openPos;
        if (place < 1 || place > open.Count())
            RAISE_ERROR(LOG_PATH, "cPathGrid: node %d is open at place %d of %d\n", gridNode, place,
                        open.Count());
        // A tie is refused here as well, which leaves the queued record with the parent it already
        // has.
        if (open.KeyAt(place) <= total)
            return 0;
        int record;
        // The heap sorts by a copied key, so a cheaper total cannot be written in place. The index
        // is read, its place is removed, and the record is queued again below.
        open.Get(place, record);
        open.Delete(place);
        g.m_flags &= static_cast<uint16_t>(~PATHNODE_OPEN);
        reuse = record;
    }
    // With reuse at -1 the store appends a record; otherwise it overwrites the old one under the
    // same index. Records that name it as their parent then follow its new, cheaper way back to
    // the start.
    tSearchNode record = {total, cost, node, reuse, parent};
    m_store.Insert(record);
    // The insert above has to come first: it writes the index into the local record, and EnQ reads
    // the total and the node back from the store.
    open.EnQ(record.m_storeIndex);
    // Counts every queueing, repeats included, and is what the searches compare with
    // kPathSearchCap. A node queued three times counts as 3.
    ++m_queued;
    g.m_flags |= PATHNODE_OPEN;
    return 1;
}

void cPathGrid::CloseNode(cCloseList& closed, int storeIndex, int gridNode)
{
    // Insert appends, so the new position is the count minus one. The caller has cleared the open
    // flag before, which keeps a node from carrying both marks.
    closed.Insert(storeIndex);
    m_nodes[gridNode].m_closedPos = closed.Count() - 1;
    m_nodes[gridNode].m_flags |= PATHNODE_CLOSED;
}

int cPathGrid::BetterOfOpenAndBest(cPathQueue& open, int best) const
{
    // Picks where a capped search should end: the top of the heap or the best closed record,
    // whichever has the lower total. With 12 on top and 10 closed the closed one wins, and it also
    // wins a tie. The result is -1 when there is neither.
    int top = -1;
    if (open.Count() > 0)
        open.Get(1, top);
    if (best < 0)
        return top;
    if (top < 0)
        return best;
    return m_store.At(top).m_total < m_store.At(best).m_total ? top : best;
}

// Walks from a search node back to the start into the path buffer (last first), after the extra
// goal node when one is given. 0 when the chain is longer than the buffer allows.
int cPathGrid::Collect(int storeIndex, int extraGoal, int* count)
{
    // A chain of records 4, 9, 12 with extra goal 20 fills the buffer as 20, 12, 9, 4. The callers
    // turn it round when they copy it out.
    int n = 0;
    if (extraGoal >= 0)
        m_pathBuffer[n++] = extraGoal;
    for (int i = storeIndex; i >= 0; i = m_store.At(i).m_parent)
    {
        // Tested before each write, and the extra goal uses up one of the places. On failure
        // *count is left as it was.
        if (n >= kPathMaxCollected)
            return 0;
        m_pathBuffer[n++] = m_store.At(i).m_node;
    }
    *count = n;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Level queries

int cPathGrid::PlaceOnGround(cVector3& point, float height, int* leaf)
{
    // A point inside solid is looked for again lower down, within a body's height: a body
    // standing on another one under a low ceiling has its eyes in the ceiling, and its walks
    // would all fail where it stands.
    for (int step = 0; step <= kPathGroundRetries; ++step)
    {
        // The ray starts kPathGroundLift above the point, so a point slightly below the floor
        // still finds it. Each retry starts kPathGroundStep lower than the one before.
        tRayHit hit;
        const cVector3 from(point.x, point.y + kPathGroundLift - float(step) * kPathGroundStep,
                            point.z);
        // Only a result of exactly 1 with a real leaf is taken; anything else leads to the next
        // retry.
        if (m_level->RayHit(from, cVector3(0.0f, -1.0f, 0.0f), kPathGroundRay, &hit,
                            kPathGroundMask) != 1 ||
            hit.m_leaf < 0)
            continue;
        // The point is changed only on success, so each retry is measured from the caller's
        // height. Ground at 2 and a height of 1 put the point at 3.
        point.Set(hit.m_point.x, hit.m_point.y + height, hit.m_point.z);
        *leaf = hit.m_leaf;
        return 1;
    }
    return 0;
}

int cPathGrid::LineClear(const cVector3& from, const cVector3& to)
{
    // The callers take any result other than 0 as a clear line.
    return m_level->Point2Point(from, to, kPathGroundMask);
}

int cPathGrid::GroundBelow(const cVector3& point, float depth)
{
    // Unlike PlaceOnGround, this accepts any result other than 0 and needs no leaf, since the
    // callers only ask whether there is something below.
    tRayHit hit;
    return m_level->RayHit(point, cVector3(0.0f, -1.0f, 0.0f), depth, &hit, kPathGroundMask) != 0;
}

namespace
{
// Below this many nodes a leaf is walked node by node: the buckets would not pay.
constexpr int kBucketedLeafNodes = 64;
// The average aimed for. The smallest bucketed leaf, with 64 nodes, asks for 16 buckets, about 4
// by 4 when the leaf is square.
constexpr int kNodesPerBucket = 4;
constexpr int kMaxBucketsPerSide = 1024;
} // namespace

const cPathGrid::tLeafBuckets& cPathGrid::LeafBuckets(int leaf) const
{
    // Builds a leaf's buckets at the first query and keeps them for later ones, so this const
    // method fills a cache. A state of 0 means not looked at yet, -1 that the leaf is walked node
    // by node, and 1 that the buckets are ready. The table starts afresh when the number of leaves
    // differs.
    if (m_leafBuckets.size() != static_cast<size_t>(m_leafCount))
    {
        m_leafBuckets.clear();
        m_leafBuckets.resize(static_cast<size_t>(m_leafCount));
    }
    tLeafBuckets& b = m_leafBuckets[static_cast<size_t>(leaf)];
    if (b.m_state != 0)
        return b;
    // Marked before any work, so that each early return below leaves the leaf on the plain walk
    // and it is not examined again.
    b.m_state = -1;
    const int first = m_leafFirstNode[leaf];
    const int count = m_leafNodeCount[leaf];
    if (count < kBucketedLeafNodes)
        return b;
    double minX = INFINITY, maxX = -INFINITY, minZ = INFINITY, maxZ = -INFINITY;
    for (int i = first; i < first + count; ++i)
    {
        const cVector3& p = m_nodes[i].m_pos;
        // A node off the number line compares as no bucket can: the plain walk keeps it exact.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return b;
        minX = std::fmin(minX, p.x);
        maxX = std::fmax(maxX, p.x);
        minZ = std::fmin(minZ, p.z);
        maxZ = std::fmax(maxZ, p.z);
    }
    const double width = maxX - minX, depth = maxZ - minZ;
    const double buckets = double(count) / kNodesPerBucket;
    // Square buckets that share out the leaf's area. A leaf of 40 by 10 with 100 nodes wants 25
    // buckets: 400 / 25 is 16, so the side is 4, giving 11 columns and 3 rows.
    double size = std::sqrt(width * depth / buckets);
    // Nodes in one line along x or z span no area, so the longer side is divided instead: 64 nodes
    // over a length of 32 get buckets of 2.
    if (!(size > 0.0))
        size = std::fmax(width, depth) / buckets;
    // All nodes share one x and z. Any positive size will do, and it keeps the division below away
    // from zero.
    if (!(size > 0.0))
        size = 1.0;
    // Raises the size for long thin leaves, so that the longer side fits into kMaxBucketsPerSide
    // buckets.
    size = std::fmax(size, std::fmax(width, depth) / (kMaxBucketsPerSide - 1));
    b.m_minX = minX;
    b.m_minZ = minZ;
    b.m_size = size;
    b.m_inverse = 1.0 / size;
    // The extra one holds the nodes on the far edge: a width of 40 at size 4 puts them in column
    // 10, which needs 11 columns.
    b.m_columns = std::min(kMaxBucketsPerSide, int(width * b.m_inverse) + 1);
    b.m_rows = std::min(kMaxBucketsPerSide, int(depth * b.m_inverse) + 1);
    // Far above what the subtraction and the product of a bucket's number can round by.
    b.m_slack = 1e-9 * (std::fabs(minX) + std::fabs(minZ) + std::fabs(maxX) + std::fabs(maxZ) +
                        double(b.m_columns + b.m_rows + 2) * size);
    const auto bucketOf = [&b](const cVector3& p)
    { return b.m_columns * BucketRow(b, p.z) + BucketColumn(b, p.x); };
    // One entry more than there are buckets. Counts go in one place to the right, and the running
    // sum turns them into starts: buckets of 2, 0 and 3 nodes give 0, 2, 2, 5, so bucket k spans
    // m_first[k] up to m_first[k + 1].
    b.m_first.assign(size_t(b.m_columns) * size_t(b.m_rows) + 1, 0);
    for (int i = first; i < first + count; ++i)
        ++b.m_first[size_t(bucketOf(m_nodes[i].m_pos)) + 1];
    for (size_t k = 1; k < b.m_first.size(); ++k)
        b.m_first[k] += b.m_first[k - 1];
    b.m_nodes.assign(size_t(count), 0);
    // A working copy of the starts, advanced as nodes are placed, so that m_first keeps the ranges
    // the queries read.
    std::vector<int32_t> fill(b.m_first.begin(), b.m_first.end() - 1);
    // Nodes are placed in ascending index, which keeps the order inside a bucket ascending too.
    for (int i = first; i < first + count; ++i)
        b.m_nodes[size_t(fill[size_t(bucketOf(m_nodes[i].m_pos))]++)] = i;
    // Set last, once the ranges and the node list are complete.
    b.m_state = 1;
    return b;
}

int cPathGrid::BucketColumn(const tLeafBuckets& b, double x)
{
    // Clamped while still a double, because converting a value outside the range of int is
    // undefined. A point outside the leaf's bounds gets the nearest edge column. The build and the
    // query both come through here, so they agree on rounding.
    const double c = std::floor((x - b.m_minX) * b.m_inverse);
    return c < 0.0 ? 0 : c >= double(b.m_columns) ? b.m_columns - 1 : int(c);
}

int cPathGrid::BucketRow(const tLeafBuckets& b, double z)
{
    // The same clamping as for columns, along z.
    const double r = std::floor((z - b.m_minZ) * b.m_inverse);
    return r < 0.0 ? 0 : r >= double(b.m_rows) ? b.m_rows - 1 : int(r);
}

// Improves the caller's best node with this leaf's nodes. Start with *best at -1 and pass the same
// pair for several leaves to get the nearest over all of them. Nodes below firstIndex are left
// out, and blocked ones when skipBlocked is set. Returns 1 when the leaf has any eligible node,
// even if none beats what the caller holds.
int cPathGrid::NearestInLeaf(int leaf, const cVector3& point, int skipBlocked, int firstIndex,
                             double* bestDist, int* best) const
{
    if (leaf < 0 || leaf >= m_leafCount)
        return 0;
    const auto distance = [&point](const cVector3& p)
    {
        return Sq(static_cast<double>(p.x) - point.x) + Sq(static_cast<double>(p.y) - point.y) +
               Sq(static_cast<double>(p.z) - point.z);
    };
    // A point with an infinite or undefined coordinate cannot be given a bucket, so it takes the
    // plain walk.
    const bool finite = std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
    const tLeafBuckets* buckets = finite ? &LeafBuckets(leaf) : nullptr;
    if (!buckets || buckets->m_state != 1)
    {
        const int first = m_leafFirstNode[leaf];
        const int end = first + m_leafNodeCount[leaf];
        int found = 0;
        for (int i = first; i < end; ++i)
        {
            if (i < firstIndex || (skipBlocked && (m_nodes[i].m_flags & PATHNODE_BLOCKED)))
                continue;
            const double d = distance(m_nodes[i].m_pos);
            found = 1;
            // Strictly nearer only, so the lowest index wins among equal distances. The *best < 0
            // test comes first because *bestDist means nothing until a node is held.
            if (*best < 0 || d < *bestDist)
            {
                *best = i;
                *bestDist = d;
            }
        }
        return found;
    }

    // The walk above keeps the first of the nearest nodes of the leaf (by index), and takes it
    // when it is nearer than what the caller holds: the buckets find the same node as the
    // smallest (distance, index) pair, ring by ring around the point's bucket, until the
    // nearest edge of the rings not yet read lies farther than the best found.
    const tLeafBuckets& b = *buckets;
    int leafBest = -1;
    double leafDist = 0.0;
    const auto read = [&](int column, int row)
    {
        const size_t k = size_t(row) * size_t(b.m_columns) + size_t(column);
        for (int j = b.m_first[k]; j < b.m_first[k + 1]; ++j)
        {
            const int i = b.m_nodes[size_t(j)];
            if (i < firstIndex || (skipBlocked && (m_nodes[i].m_flags & PATHNODE_BLOCKED)))
                continue;
            const double d = distance(m_nodes[i].m_pos);
            // Rings do not visit nodes in index order, so ties are settled by index here to match
            // the plain walk.
            if (leafBest < 0 || d < leafDist || (d == leafDist && i < leafBest))
            {
                leafBest = i;
                leafDist = d;
            }
        }
    };
    const int qc = BucketColumn(b, point.x), qr = BucketRow(b, point.z);
    for (int r = 0;; ++r)
    {
        // Tested before a ring is read, and only once a node is held. With size 4, m_minX 0 and
        // the point at x 9 in column 2, ring 1 begins left of 8 and right of 12, so the gaps are 1
        // and 3. A best squared distance of 0.5 ends the search if the z gaps are no smaller than
        // 1.
        if (r > 0 && leafBest >= 0)
        {
            // Every node of the rings from r on lies beyond one of these four edges.
            double gap = INFINITY;
            // A side with no columns or rows left adds no limit. When all four have run out, the
            // gap stays infinite and the search ends.
            if (qc - r >= 0)
                gap = std::fmin(gap, point.x - (b.m_minX + double(qc - r + 1) * b.m_size));
            if (qc + r < b.m_columns)
                gap = std::fmin(gap, (b.m_minX + double(qc + r) * b.m_size) - point.x);
            if (qr - r >= 0)
                gap = std::fmin(gap, point.z - (b.m_minZ + double(qr - r + 1) * b.m_size));
            if (qr + r < b.m_rows)
                gap = std::fmin(gap, (b.m_minZ + double(qr + r) * b.m_size) - point.z);
            // Taking the slack off errs toward reading one ring more, so a node that rounding put
            // across a bucket edge is not missed.
            gap -= b.m_slack;
            // The sign is tested first, because a negative gap would turn positive when squared.
            if (gap > 0.0 && gap * gap > leafDist)
                break;
        }
        // The ring cut to the grid; a ring that sticks out simply reads fewer buckets.
        const int c0 = std::max(qc - r, 0), c1 = std::min(qc + r, b.m_columns - 1);
        const int r0 = std::max(qr - r, 0), r1 = std::min(qr + r, b.m_rows - 1);
        for (int row = r0; row <= r1; ++row)
        {
            // The first and last rows of a ring are read in full, those between only at their two
            // ends. Ring 1 away from the edges reads 3 + 2 + 3 buckets, so no bucket comes up
            // twice.
            if (row == qr - r || row == qr + r)
            {
                for (int column = c0; column <= c1; ++column)
                    read(column, row);
                continue;
            }
            if (qc - r >= 0)
                read(qc - r, row);
            if (r > 0 && qc + r < b.m_columns)
                read(qc + r, row);
        }
        // The ring has covered the whole grid. This is what ends the search when every node was
        // left out and nothing could be held.
        if (qc - r <= 0 && qc + r >= b.m_columns - 1 && qr - r <= 0 && qr + r >= b.m_rows - 1)
            break;
    }
    // Strictly nearer again, so a node from a leaf asked earlier keeps its place on a tie.
    if (leafBest >= 0 && (*best < 0 || leafDist < *bestDist))
    {
        *best = leafBest;
        *bestDist = leafDist;
    }
    return leafBest >= 0;
}

int cPathGrid::NearestFreeNode(int leaf, const cVector3& point) const
{
    int best = -1;
    double bestDist = 0.0;
    if (leaf < 0 || leaf >= m_leafCount || !m_level || leaf >= m_level->m_leafCount)
        return -1;
    // Blocked nodes are left out and indices start at 1, which passes over node 0. A free node in
    // the own leaf is taken at once, even when one across a portal lies nearer.
    NearestInLeaf(leaf, point, 1, 1, &bestDist, &best);
    if (best >= 0)
        return best;
    // None here: the leaves across the level portals that touch this one.
    const tBspLeaf& bspLeaf = m_level->m_leaves[leaf];
    const int32_t* portals = m_level->GetLeafPortals(leaf);
    for (int k = 0; k < bspLeaf.m_portalCount; ++k)
    {
        const int portal = portals[k];
        if (portal < 0 || portal >= m_level->m_portalCount)
            continue;
        const tBspPortal& p = m_level->m_portals[portal];
        // A portal joins two leaves, so the one that is not ours is the neighbour: for leaf 3 and
        // a portal between 3 and 8 it is 8.
        const int other = p.m_leaf[0] == leaf ? p.m_leaf[1] : p.m_leaf[0];
        // The shared best and distance make this the nearest node over all neighbours.
        // NearestInLeaf itself turns away a leaf number out of range.
        NearestInLeaf(other, point, 1, 1, &bestDist, &best);
    }
    return best;
}

int cPathGrid::HasOwnNodes(const cObjEntity* entity) const
{
    if (!entity || !entity->m_blockedNodes)
        return 0;
    const int count = OwnNodeCount(entity);
    for (int i = 0; i < count; ++i)
    {
        const int node = entity->m_blockedNodes[i];
        // A count of 1 means nothing else blocks the node, so lifting the entity's own block frees
        // it. With a count of 2 it would stay blocked. The question therefore has to be asked
        // before the blocks are lifted.
        if (node >= 1 && node < m_nodeCount && m_blockCounts[node] == 1)
            return 1;
    }
    return 0;
}

void cPathGrid::BlockEntity(cObjEntity* entity, int block)
{
    // Calls have to come in pairs with the entity's node list unchanged between them, or the block
    // counts no longer balance. A null entity, or one without a list, is passed over.
    if (!entity || !entity->m_blockedNodes)
        return;
    const int count = OwnNodeCount(entity);
    if (block)
        BlockNodes(entity->m_blockedNodes, count);
    else
        UnBlockNodes(entity->m_blockedNodes, count);
}

// ---------------------------------------------------------------------------------------------
// Requests

// The entities' own nodes count as free for as long as it lives.
struct cPathGrid::tFreeWhileSearching
{
    tFreeWhileSearching(cPathGrid* grid, cObjEntity* own, cObjEntity* target)
        : m_grid(grid), m_own(own), m_target(target)
    {
        // Lifting the blocks here and restoring them in the destructor ties both to a scope, so
        // every return of the request puts them back.
        m_grid->BlockEntity(m_own, 0);
        m_grid->BlockEntity(m_target, 0);
    }
    ~tFreeWhileSearching()
    {
        m_grid->BlockEntity(m_own, 1);
        m_grid->BlockEntity(m_target, 1);
    }
    // A copy would restore the blocks a second time when it is destroyed.
    tFreeWhileSearching(const tFreeWhileSearching&) = delete;
    tFreeWhileSearching& operator=(const tFreeWhileSearching&) = delete;

    cPathGrid* m_grid;
    cObjEntity* m_own;
    cObjEntity* m_target;
};

// Appends the next leg, to the next doorway or (past the last one) the goal, to the request's
// path. 0 when the search failed; *reached says whether it arrived.
int cPathGrid::AppendNextLeg(tPathRequest& r, int goal, int* reached)
{
    GUARD("cPathGrid::AppendNextLeg");
    int next;
    // With three doorways, leg index 1 leads on to doorway 2, while index 2 is the last and leads
    // to the goal. The primary path is then dropped, as nothing more will be read from it.
    if (r.m_legIndex >= r.m_primaryCount - 1)
    {
        next = goal;
        DropPrimaryPath(r);
    }
    else
        next = PrimaryGridNode(r.m_primaryPath[r.m_legIndex + 1]);
    int added = 0;
    *reached = 0;
    // Starts at the path's last node and passes the present count as the part to keep. A path of 2
    // nodes and a new leg of 3 give 5, and added receives the 3. The request's path must hold at
    // least one node.
    if (!GetFullPath(r.m_path[r.m_pathCount - 1], next, &r.m_path, &added, reached, 1,
                     r.m_pathCount, 0))
        return 0;
    r.m_pathCount += added;
    return 1;
    UNGUARD;
}

// Smooths the request's path in place for its walker's size.
int cPathGrid::SmoothRequestPath(tPathRequest& r)
{
    GUARD("cPathGrid::SmoothRequestPath");
    // The order matters: ShortcutOk takes the half width from entry 0 and the probe depth from
    // entry 2.
    const float sizes[3] = {r.m_halfWidth, r.m_height, r.m_probeDepth};
    return AdjustPath(r.m_path, r.m_path, r.m_pathCount, &r.m_pathCount, sizes,
                      PATHADJUST_CORRIDOR);
    UNGUARD;
}

int cPathGrid::FindSolution(tPathRequest* request, cObjEntity* own, cObjEntity* target, int flags)
{
    GUARD("cPathGrid::FindSolution");
    tPathRequest& r = *request;
    if (!m_level || m_nodeCount < 1)
    {
        r.m_primaryCount = r.m_pathCount = 0;
        m_lastFailure = PATHFAIL_NO_LEVEL;
        return 0;
    }
    // The arrays are given back once the search is sure to run: an answer over budget keeps the
    // old path's block for its one node, so a walker waiting for the budget allocates nothing.
    if (r.m_height < 0.0f)
    {
        // A negative height marks a request without a body size, and all three values are then set
        // together.
        r.m_halfWidth = 0.42f;
        r.m_height = 1.0f;
        r.m_probeDepth = 0.55f;
    }
    r.m_flags = flags;
    // Every failure from here on frees the arrays and leaves its code in m_lastFailure, so a
    // failed request holds no path.
    auto fail = [&](int code)
    {
        r.FreeArrays();
        m_lastFailure = code;
        return 0;
    };

    // Asked before the blocks are lifted below, since the test looks for a block count of exactly
    // 1.
    const int ownNodes = HasOwnNodes(own) || HasOwnNodes(target);
    // With own nodes the start comes from them, so its leaf is not needed. Under PATHREQ_AS_GIVEN
    // nothing is placed, and the caller must have set the leaves itself.
    if (!ownNodes && !(flags & PATHREQ_AS_GIVEN) &&
        !PlaceOnGround(r.m_start, r.m_height, &r.m_startLeaf))
        return fail(PATHFAIL_START);
    if (!(flags & PATHREQ_AS_GIVEN) && !PlaceOnGround(r.m_goal, r.m_height, &r.m_goalLeaf))
        return fail(PATHFAIL_GOAL);

    // The two entities' own nodes count as free while the request runs.
    tFreeWhileSearching freed(this, own, target);

    int start = -1;
    if (ownNodes)
    {
        if (own && own->m_blockedNodes)
        {
            double bestDist = 0.0;
            const int count = OwnNodeCount(own);
            for (int i = 0; i < count; ++i)
            {
                const int node = own->m_blockedNodes[i];
                // The own blocks are lifted by now, so a count other than 0 means something else
                // stands there too, and the node is no start.
                if (node < 1 || node >= m_nodeCount || m_blockCounts[node] != 0)
                    continue;
                const cVector3& p = m_nodes[node].m_pos;
                // Compared in x and z only, so the height of the start point plays no part.
                const double d = Sq(static_cast<double>(p.x) - r.m_start.x) +
                                 Sq(static_cast<double>(p.z) - r.m_start.z);
                if (start < 0 || d < bestDist)
                {
                    start = node;
                    bestDist = d;
                }
            }
        }
    }
    else
        start = NearestFreeNode(r.m_startLeaf, r.m_start);
    if (start < 0)
        return fail(PATHFAIL_START);
    r.m_startNode = start;

    if (s_searchesThisFrame >= kPathSearchesPerFrame)
    {
        // Over budget: stand still this frame and ask again.
        if (r.m_primaryPath)
            SFREE(r.m_primaryPath);
        r.m_primaryPath = nullptr;
        r.m_primaryCount = 0;
        // Reported as a success with a path of just the start node. The goal node is not
        // determined on this way out.
        SetOneNodePath(r, start);
        m_lastFailure = PATHFAIL_NONE;
        return 1;
    }
    // One request uses one unit, however many legs it searches and whether or not it succeeds.
    ++s_searchesThisFrame;
    r.FreeArrays();

    const int goal = NearestFreeNode(r.m_goalLeaf, r.m_goal);
    if (goal < 0)
        return fail(PATHFAIL_GOAL);
    r.m_goalNode = goal;

    int legTarget = goal;
    // The leg index names the doorway in the primary path at which the detailed path ends.
    // ContinueSolution takes up the walk from that doorway.
    r.m_legIndex = 0;
    // Within one area no doorway has to be passed, so the detailed search heads straight for the
    // goal.
    if (m_nodes[start].m_area != m_nodes[goal].m_area)
    {
        if (!GetPrimaryPath(start, goal, &r.m_primaryPath, &r.m_primaryCount))
            return fail(PATHFAIL_PRIMARY);
        legTarget = PrimaryGridNode(r.m_primaryPath[0]);
        // GetFullPath refuses equal start and goal nodes, so a start that stands on the first
        // doorway goes on to the second. If there is no second, the goal is next, and it differs
        // from the start because their areas differ.
        if (legTarget == start)
        {
            if (r.m_primaryCount < 2)
            {
                DropPrimaryPath(r);
                legTarget = goal;
            }
            else
            {
                legTarget = PrimaryGridNode(r.m_primaryPath[1]);
                r.m_legIndex = 1;
            }
        }
    }

    if (!(flags & PATHREQ_NO_DETAIL))
    {
        int reached = 0;
        // Nothing is kept and oneStep is off: this is a fresh path. reached stays 0 when the
        // search hit its cap and returned only part of the way.
        if (!GetFullPath(start, legTarget, &r.m_path, &r.m_pathCount, &reached, 1, 0, 0))
            return fail(PATHFAIL_DETAIL);
        if (!reached)
            r.FreeArrays(); // a leg that stops short of its doorway leads nowhere
        else if (r.m_pathCount < 4 && legTarget != goal)
        {
            // A short leg: walk on to the next doorway (or the goal) in the same request.
            if (!AppendNextLeg(r, goal, &reached))
                return fail(PATHFAIL_DETAIL);
            if (!reached)
                r.FreeArrays();
            // The path now ends one doorway further on, so the index has to follow.
            ++r.m_legIndex;
        }
        // The caller walks the path: a request that reached nothing is a failure, whatever the
        // smoothing flag says.
        if (r.m_pathCount < 1)
            return fail(PATHFAIL_SMOOTH);
    }

    // AdjustPath answers 0 for a null path, so a request with PATHREQ_NO_DETAIL has to pass
    // PATHREQ_NO_SMOOTH as well.
    if (!(flags & PATHREQ_NO_SMOOTH) && !SmoothRequestPath(r))
        return fail(PATHFAIL_SMOOTH);
    m_lastFailure = PATHFAIL_NONE;
    return 1;
    UNGUARD;
}

int cPathGrid::ContinueSolution(tPathRequest* request, cObjEntity* own, cObjEntity* target,
                                int flags)
{
    GUARD("cPathGrid::ContinueSolution");
    tPathRequest& r = *request;
    if (!m_level || m_nodeCount < 1)
        return 0;
    // Going on needs a primary path and a leg index inside it. After the last leg the primary path
    // is gone, so the next call ends here.
    if (r.m_primaryCount < 1 || r.m_legIndex < 0 || r.m_legIndex >= r.m_primaryCount ||
        !r.m_primaryPath)
    {
        r.FreeArrays();
        return 0;
    }
    if (s_searchesThisFrame >= kPathSearchesPerFrame)
    {
        // Stands at the doorway the last leg led to. The leg index is not moved, so the next call
        // tries the same leg again.
        SetOneNodePath(r, PrimaryGridNode(r.m_primaryPath[r.m_legIndex]));
        return 1;
    }
    ++s_searchesThisFrame;
    // Made after the budget check, so a request that only waits does not touch the block counts.
    tFreeWhileSearching freed(this, own, target);
    auto fail = [&]()
    {
        r.FreeArrays();
        return 0;
    };

    if (!(flags & PATHREQ_NO_DETAIL) && r.m_path)
    {
        SFREE(r.m_path);
        r.m_path = nullptr;
        r.m_pathCount = 0;
    }
    // The goal node dates from the earlier FindSolution, so it is checked against the grid's
    // present size before use.
    const int goal = r.m_goalNode;
    if (goal < 0 || goal >= m_nodeCount)
        return fail();
    int reached = 0;
    if (r.m_legIndex < r.m_primaryCount - 1)
    {
        const int from = PrimaryGridNode(r.m_primaryPath[r.m_legIndex]);
        const int to = PrimaryGridNode(r.m_primaryPath[r.m_legIndex + 1]);
        if (!GetFullPath(from, to, &r.m_path, &r.m_pathCount, &reached, 1, 0, 0))
            return fail();
        // Moved on before AppendNextLeg is called, which reads the index to find the doorway after
        // this one.
        ++r.m_legIndex;
        if (!reached)
            return fail();
        // The same limit as in FindSolution: up to three nodes count as a short leg, and the next
        // one is added at once.
        if (r.m_pathCount <= 3)
        {
            if (!AppendNextLeg(r, goal, &reached))
                return fail();
            if (!reached)
                return fail();
            ++r.m_legIndex;
        }
    }
    else
    {
        // The last leg: a search that reaches its cap first still gives the way toward the goal
        // as far as it got, and the walker asks again from there.
        const int from = PrimaryGridNode(r.m_primaryPath[r.m_legIndex]);
        // The doorway's grid node was read just above, because this call frees the array it comes
        // from.
        DropPrimaryPath(r);
        if (!GetFullPath(from, goal, &r.m_path, &r.m_pathCount, &reached, 1, 0, 0))
            return fail();
        ++r.m_legIndex;
    }
    if (r.m_pathCount < 1)
        return fail();
    if (!(flags & PATHREQ_NO_SMOOTH) && !SmoothRequestPath(r))
        return fail();
    return 1;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Primary search: over the doorways, from the start area's doorways to one that touches the
// goal area.

int cPathGrid::GetPrimaryPath(int startNode, int goalNode, int32_t** path, int* count)
{
    GUARD("cPathGrid::GetPrimaryPath");
    // Equal nodes are refused, so the callers have to deal with a start that is already the goal.
    if (startNode == goalNode || startNode < 0 || goalNode < 0 || startNode >= m_nodeCount ||
        goalNode >= m_nodeCount)
        return 0;
    ResetLists();
    const int startArea = m_nodes[startNode].m_area;
    const int goalArea = m_nodes[goalNode].m_area;
    if (m_areaComponents)
    {
        // Areas in different components have no doorways joining them, so the answer comes without
        // a search.
        if (m_areaComponents[startArea] != m_areaComponents[goalArea])
            return 0;
    }
    else
    {
        // Without component numbers, the pairs that failed before are looked through, which saves
        // repeating a search that visits everything and finds nothing. The pair is ordered: from 2
        // to 5 is not the same as from 5 to 2.
        tAreaPair pair;
        for (int more = m_failureCache.First(pair); more; more = m_failureCache.Next(pair))
            if (pair.m_start == startArea && pair.m_goal == goalArea)
                return 0;
    }

    cPathQueue& open = m_primaryOpen0;
    cCloseList& closed = m_primaryClosed0;
    int best = -1;
    // Every doorway of the start area is a root with parent -1. Its cost is the squared distance
    // from the start node, which itself gets no record.
    for (int k = 0; k < m_areaPrimaryCount[startArea]; ++k)
    {
        const int primary = m_primaryEntries[m_areaFirstEntry[startArea] + k];
        const int grid = PrimaryGridNode(primary);
        const double cost = Dist3(startNode, grid);
        Relax(open, closed, primary, grid, cost, cost + Dist3(grid, goalNode), -1, &best);
    }

    int found = -1;
    while (!open.IsEmpty() && found < 0)
    {
        // Over the cap, the search settles for the most promising record and treats it as found,
        // so the path may end short of the goal area.
        if (m_queued > kPathSearchCap)
        {
            found = BetterOfOpenAndBest(open, best);
            break;
        }
        int current = -1;
        if (!open.DeQ(current))
            break;
        m_current = current;
        const int currentPrimary = m_store.At(current).m_node;
        const int currentGrid = PrimaryGridNode(currentPrimary);
        // DeQ leaves the mark standing. Unless it is cleared, Relax would look for this node at a
        // heap place it no longer has.
        m_nodes[currentGrid].m_flags &= static_cast<uint16_t>(~PATHNODE_OPEN);
        const tPrimaryNode& p = m_primaries[currentPrimary];
        for (int e = 0; e < p.m_areaEntryCount && found < 0; ++e)
        {
            const int area = m_areaEntries[p.m_firstAreaEntry + e];
            // Tested when a doorway is taken from the heap, not when it is queued, so a cheaper
            // one waiting in the heap is looked at first.
            if (area == goalArea)
            {
                found = current;
                break;
            }
            for (int k = 0; k < m_areaPrimaryCount[area]; ++k)
            {
                const int next = m_primaryEntries[m_areaFirstEntry[area] + k];
                // A doorway is also listed in its own areas. At this moment it is marked neither
                // open nor closed, so Relax would take it for unseen and give it a second record.
                if (next == currentPrimary)
                    continue;
                const int grid = PrimaryGridNode(next);
                const float step = static_cast<float>(Dist3(currentGrid, grid));
                // Read through the index each time, because Relax can grow the store and move its
                // records, which would leave a reference dangling.
                const double cost = m_store.At(current).m_costSoFar + step;
                Relax(open, closed, next, grid, cost, cost + Dist3(grid, goalNode), current, &best);
            }
        }
        if (found >= 0)
            break;
        // Remembers the cheapest expanded record for a capped search. Relax clears it when that
        // record is reopened.
        if (best < 0 || m_store.At(current).m_total < m_store.At(best).m_total)
            best = current;
        CloseNode(closed, current, currentGrid);
    }

    if (found < 0)
    {
        // The heap ran dry without touching the goal area, so the pair is remembered. A full cache
        // gives up one entry first.
        tAreaPair pair = {startArea, goalArea};
        if (m_failureCache.IsFull())
            m_failureCache.DeQ();
        m_failureCache.EnQ(pair);
        ResetLists();
        return 0;
    }
    int n = 0;
    // A chain too long for the buffer fails without being remembered, since the goal area may well
    // be reachable.
    if (!Collect(found, -1, &n))
    {
        ResetLists();
        return 0;
    }
    int32_t* out = static_cast<int32_t*>(SMALLOC(sizeof(int32_t) * static_cast<size_t>(n)));
    // The buffer runs from the end to the start: 9, 6, 2 comes out as 2, 6, 9.
    for (int i = 0; i < n; ++i)
        out[i] = m_pathBuffer[n - 1 - i];
    // The old path is freed only here, so each failure above leaves the caller's array and count
    // as they were.
    if (*path)
        SFREE(*path);
    *path = out;
    *count = n;
    ResetLists();
    return 1;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Detailed search over the grid nodes. Mode 1 keeps to the start's area, the goal's area and one
// area that joins them, and estimates in x and z only.

int cPathGrid::GetFullPath(int startNode, int goalNode, int32_t** path, int* count, int* reached,
                           int mode, int kept, int oneStep)
{
    GUARD("cPathGrid::GetFullPath");
    if (startNode == goalNode || startNode < 0 || goalNode < 0 || startNode >= m_nodeCount ||
        goalNode >= m_nodeCount)
        return 0;
    const tPathNode& goal = m_nodes[goalNode];
    {
        // At least one neighbour of the goal must be free. A goal fenced in by blocked nodes is
        // refused here, before any search is spent on it.
        int open = 0;
        for (int k = 0; k < goal.m_linkCount; ++k)
            if (!(m_nodes[m_links[goal.m_firstLink + k]].m_flags & PATHNODE_BLOCKED))
                open = 1;
        if (!open)
            return 0;
    }
    // In one-step use the lists carry over, so each call expands one more node and answers 0 until
    // the goal comes up. Such a caller has to reset the lists before it starts another search.
    if (!oneStep)
        ResetLists();

    const int startArea = m_nodes[startNode].m_area;
    const int goalArea = goal.m_area;
    int joinArea = -1;
    if (mode == 1)
    {
        // Room for one area per link: an int8_t link count is at most 127.
        int seen[128];
        int seenCount = 0;
        const tPathNode& s = m_nodes[startNode];
        for (int k = 0; k < s.m_linkCount; ++k)
        {
            const int area = m_nodes[m_links[s.m_firstLink + k]].m_area;
            bool known = false;
            for (int j = 0; j < seenCount; ++j)
                known = known || seen[j] == area;
            if (!known)
                seen[seenCount++] = area;
        }
        // Looks for an area that borders both ends. Start neighbours in areas 3 and 5 and goal
        // neighbours in 5 and 7 give 5. Without a match it stays -1, which equals no area number.
        for (int k = 0; k < goal.m_linkCount; ++k)
        {
            const int area = m_nodes[m_links[goal.m_firstLink + k]].m_area;
            for (int j = 0; j < seenCount; ++j)
            {
                if (area == seen[j])
                    joinArea = seen[j];
                else if (joinArea > 0)
                    break;
            }
        }
    }

    cPathQueue& open = m_open;
    cCloseList& closed = m_closed;
    int best = -1;
    // The start is queued only into an empty heap, so a one-step search under way is not seeded
    // again. Nothing has been closed at this point, hence no best to pass.
    if (open.IsEmpty())
    {
        const double estimate = Estimate(startNode, goalNode, mode);
        Relax(open, closed, startNode, startNode, 0.0, estimate, -1, nullptr);
    }

    int found = -1;
    while (!open.IsEmpty() && m_queued <= kPathSearchCap)
    {
        int current = -1;
        if (!open.DeQ(current))
            break;
        m_current = current;
        const int node = m_store.At(current).m_node;
        const double costSoFar = m_store.At(current).m_costSoFar;
        // This reference stays valid while Relax grows the store, because it points into the
        // grid's nodes and not into the store.
        tPathNode& cur = m_nodes[node];
        cur.m_flags &= static_cast<uint16_t>(~PATHNODE_OPEN);
        const int32_t* links = m_links + cur.m_firstLink;
        for (int k = 0; k < cur.m_linkCount; ++k)
        {
            const int next = links[k];
            // A link back to the node itself is passed over, since the node has no mark right now
            // and would be queued as a new one.
            if (next == node)
                continue;
            // The goal is recognised as a neighbour, before the area test, and gets no record of
            // its own; Collect adds it afterwards. The search stops at this first sight of it
            // without comparing other ways in.
            if (next == goalNode)
            {
                found = current;
                break;
            }
            if (mode == 1)
            {
                const int area = m_nodes[next].m_area;
                // Keeps the search from spreading through the whole grid. With start area 3, goal
                // area 7 and joining area 5, a node in area 4 is passed over.
                if (area != startArea && area != goalArea && area != joinArea)
                    continue;
            }
            const float step = static_cast<float>(Dist3(node, next));
            // The step is rounded to float before it joins the double sum, as in the primary
            // search. Without the rounding, close totals could sort differently and give other
            // paths.
            const double cost = costSoFar + step;
            Relax(open, closed, next, next, cost, cost + Estimate(next, goalNode, mode), current,
                  &best);
        }
        if (found >= 0)
            break;
        if (best < 0 || m_store.At(current).m_total < m_store.At(best).m_total)
            best = current;
        CloseNode(closed, current, node);
        // Returns only after the node is closed, so the lists are complete for the next call.
        // Neither the path nor *reached is written.
        if (oneStep)
            return 0;
    }

    int end = found;
    int extraGoal = goalNode;
    *reached = 1;
    if (found < 0)
    {
        // An empty heap means that everything within the permitted areas was tried, so there is no
        // partial answer. Only a search stopped by its cap goes on to one.
        if (open.IsEmpty())
        {
            ResetLists();
            return 0;
        }
        // Capped: settle for the most promising node seen.
        end = BetterOfOpenAndBest(open, best);
        // The goal was not reached, so it must not be added to the path.
        extraGoal = -1;
        *reached = 0;
    }
    int n = 0;
    // Read *reached only after a return of 1, as it may already be set when this fails.
    if (end < 0 || !Collect(end, extraGoal, &n))
    {
        ResetLists();
        return 0;
    }
    // With 2 nodes kept and 3 new ones the block grows to 5, and the new ones go to places 2 to 4.
    // *count gets just the 3, so a caller that extends a path has to add them itself.
    const size_t total = static_cast<size_t>(kept) + static_cast<size_t>(n);
    int32_t* out = static_cast<int32_t*>(SREALLOC(sizeof(int32_t) * total, *path));
    for (int i = 0; i < n; ++i)
        out[kept + i] = m_pathBuffer[n - 1 - i];
    *path = out;
    *count = n;
    ResetLists();
    return 1;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Smoothing

int cPathGrid::ShortcutOk(const cVector3& a, const cVector3& b, const float* sizes, int mode)
{
    // Says whether a walker can go straight from a to b: the way must be clear and there must be
    // ground under its middle.
    const cVector3 d(a.x - b.x, a.y - b.y, a.z - b.z);
    const cVector3 middle(b.x + d.x * 0.5f, b.y + d.y * 0.5f, b.z + d.z * 0.5f);
    if (mode == PATHADJUST_LINE)
        return LineClear(a, b) && GroundBelow(middle, sizes[2] + 0.5f);
    cVector3 o(0.0f, 0.0f, 0.0f);
    const float length = sqrtf(d.x * d.x + d.z * d.z);
    // The offset lies at a right angle to the way, half a body wide. A way of 4 along z with a
    // half width of 0.42 moves the two lines to 0.42 either side in x. With no length in x and z,
    // the offset stays zero and the division is avoided.
    if (length != 0.0f)
        o.Set(-d.z * sizes[0] / length, 0.0f, d.x * sizes[0] / length);
    const cVector3 a1(a.x + o.x, a.y, a.z + o.z), b1(b.x + o.x, b.y, b.z + o.z);
    const cVector3 a2(a.x - o.x, a.y, a.z - o.z), b2(b.x - o.x, b.y, b.z - o.z);
    // Both edges of the corridor must be clear. The ground is probed only at the halfway point,
    // 0.5 deeper than the probe depth: 0.55 reaches 1.05 down.
    return LineClear(a1, b1) && LineClear(a2, b2) && GroundBelow(middle, sizes[2] + 0.5f);
}

int cPathGrid::AdjustPath(const int32_t* in, int32_t* out, int count, int* outCount,
                          const float* sizes, int mode)
{
    GUARD("cPathGrid::AdjustPath");
    if (!in || !out || !sizes || count < 0)
        return 0;
    // All nodes are checked before anything is written, so a refusal leaves an array smoothed in
    // place unchanged.
    for (int i = 0; i < count; ++i)
        if (in[i] < 0 || in[i] >= m_nodeCount)
            return 0;
    // Up to four nodes are passed on as they are, and so is any path when there is no level to
    // test lines against.
    if (count <= 4 || !m_level)
    {
        if (out != in)
            std::memmove(out, in, sizeof(int32_t) * static_cast<size_t>(count));
        *outCount = count;
        return 1;
    }
    const int32_t* walk = in;
    int walkCount = count;
    // A path longer than the work buffer skips this merge and goes straight to the shortcut pass.
    if (mode == PATHADJUST_RUNS && count <= kPathBufferSize)
    {
        // Merge straight and exactly diagonal lattice runs first.
        int n = 0;
        m_work[n++] = in[0];
        int m = 0;
        while (m < count - 1)
        {
            // The next node is accepted without a test, so the walk moves on by at least one node
            // each time.
            int k = m + 2;
            for (; k < count; ++k)
            {
                const float dx = fabsf(m_nodes[in[k]].m_pos.x - m_nodes[in[m]].m_pos.x);
                const float dz = fabsf(m_nodes[in[k]].m_pos.z - m_nodes[in[m]].m_pos.z);
                // Each node is compared with the start of its run. For (0,0), (1,1), (2,2), (2,3),
                // the third is still diagonal with 2 and 2, the fourth has 2 and 3 and ends the
                // run, so nodes 0, 2 and 3 remain.
                if (!(fabsf(dx - dz) <= 0.001f || dx <= 0.001f || dz <= 0.001f))
                    break;
            }
            m = k - 1;
            m_work[n++] = in[m];
        }
        walk = m_work;
        walkCount = n;
    }
    // Merged runs are tested as a corridor too, so only PATHADJUST_LINE goes without the body's
    // width.
    const int shortcutMode = mode == PATHADJUST_LINE ? PATHADJUST_LINE : PATHADJUST_CORRIDOR;
    int written = 0;
    out[written++] = walk[0];
    int m = 0;
    while (m < walkCount - 1)
    {
        // Reaches as far as the way stays clear and stops at the first failure. If nodes 2 and 3
        // pass from 0 and 4 does not, 3 is kept and becomes the next starting point. The last node
        // is kept in any case.
        int k = m + 2;
        while (k < walkCount &&
               ShortcutOk(m_nodes[walk[m]].m_pos, m_nodes[walk[k]].m_pos, sizes, shortcutMode))
            ++k;
        m = k - 1;
        // Input and output may be the same array: written is no greater than m here, so nodes
        // still to be read are not overwritten.
        out[written++] = walk[m];
    }
    *outCount = written;
    return 1;
    UNGUARD;
}

int cPathGrid::AdjustPath(const int32_t* in, int32_t** out, int count, int* outCount,
                          const float* sizes, int mode)
{
    GUARD("cPathGrid::AdjustPath");
    // This form allocates the result, and the caller frees it. A block already in *out is not
    // released. Room for count nodes is enough because smoothing adds none, and an empty path
    // still gets a block of one.
    if (!in || !out || count < 0)
        return 0;
    *out = static_cast<int32_t*>(
        SMALLOC(sizeof(int32_t) * static_cast<size_t>(count > 0 ? count : 1)));
    return AdjustPath(in, *out, count, outCount, sizes, mode);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Nodes for points, random destinations

int cPathGrid::SeekNode(cVector3 position, int skipBlocked)
{
    GUARD("cPathGrid::SeekNode");
    int leaf = -1;
    // Moves the local copy of the position, so the caller's point is left alone.
    if (!m_level || m_nodeCount < 1 || !PlaceOnGround(position, 1.0f, &leaf))
        return -1;
    int best = -1;
    double bestDist = 0.0;
    // Looks in this one leaf only and starts at index 0, unlike NearestFreeNode. The result is -1
    // when the leaf offers nothing.
    NearestInLeaf(leaf, position, skipBlocked, 0, &bestDist, &best);
    return best;
    UNGUARD;
}

int cPathGrid::GetBotNod(int startNode, double threshold, int* primary)
{
    GUARD("cPathGrid::GetBotNod");
    if (startNode < 0 || startNode >= m_nodeCount)
        return 0;
    // Searches for a doorway farther away than a limit. Costs are negative squared distances, so
    // the threshold is negative as well: for a distance of 50 it is -2500.
    ResetLists();
    cPathQueue& open = m_primaryOpen1;
    cCloseList& closed = m_primaryClosed1;
    const int area = m_nodes[startNode].m_area;
    int best = -1;
    // Negative squared distances: the farthest doorway comes out first.
    for (int k = 0; k < m_areaPrimaryCount[area]; ++k)
    {
        const int p = m_primaryEntries[m_areaFirstEntry[area] + k];
        // Total and cost are the same value, since there is no goal to estimate.
        const double cost = -Dist3(startNode, PrimaryGridNode(p));
        Relax(open, closed, p, PrimaryGridNode(p), cost, cost, -1, &best);
    }
    int answer = -1;
    while (!open.IsEmpty())
    {
        if (m_queued > kPathSearchCap)
        {
            answer = BetterOfOpenAndBest(open, best);
            break;
        }
        int current = -1;
        if (!open.DeQ(current))
            break;
        m_current = current;
        const int currentPrimary = m_store.At(current).m_node;
        const int currentGrid = PrimaryGridNode(currentPrimary);
        m_nodes[currentGrid].m_flags &= static_cast<uint16_t>(~PATHNODE_OPEN);
        // A doorway 60 away has a cost of -3600, which is below -2500 and is taken. One 40 away
        // has -1600 and is expanded further.
        if (m_store.At(current).m_costSoFar < threshold)
        {
            answer = current;
            break;
        }
        const tPrimaryNode& p = m_primaries[currentPrimary];
        for (int e = 0; e < p.m_areaEntryCount; ++e)
        {
            const int a = m_areaEntries[p.m_firstAreaEntry + e];
            for (int k = 0; k < m_areaPrimaryCount[a]; ++k)
            {
                const int next = m_primaryEntries[m_areaFirstEntry[a] + k];
                if (next == currentPrimary)
                    continue;
                // Measured from the start node and not summed along the chain. A doorway met again
                // brings the same total and Relax turns it away, which lets the search come to an
                // end.
                const double cost = -Dist3(startNode, PrimaryGridNode(next));
                Relax(open, closed, next, PrimaryGridNode(next), cost, cost, current, &best);
            }
        }
        if (best < 0 || m_store.At(current).m_total < m_store.At(best).m_total)
            best = current;
        CloseNode(closed, current, currentGrid);
    }
    // Read before the reset, because the index refers to the store of this search.
    const int result = answer >= 0 ? m_store.At(answer).m_node : -1;
    ResetLists();
    if (result < 0)
        return 0;
    *primary = result;
    return 1;
    UNGUARD;
}

int cPathGrid::SupplyNod(cVector3* position, cVector3* output, cObjEntity* entity, float distance)
{
    GUARD("cPathGrid::SupplyNod");
    if (m_nodeCount < 1 || !position || !output)
        return 0;
    // Node 0 is the grid's sentinel: destinations are drawn from the real nodes.
    const int r = m_nodeCount > 1 ? 1 + static_cast<int>(((static_cast<unsigned>(rand()) << 15) |
                                                          static_cast<unsigned>(rand())) %
                                                         static_cast<unsigned>(m_nodeCount - 1))
                                  : 0;
    // The node that stands for the present position. The first usable node of the entity's own
    // list is taken, and only without one is the ground searched.
    int m = -1;
    {
        GUARD("blockedSearch");
        if (entity && entity->m_blockedNodes)
        {
            const int count = entity->m_nBlockedNodes < kPathMaxBlockedNodes
                                  ? entity->m_nBlockedNodes
                                  : kPathMaxBlockedNodes;
            for (int i = 0; i < count && m < 0; ++i)
                if (entity->m_blockedNodes[i] >= 1 && entity->m_blockedNodes[i] < m_nodeCount)
                    m = entity->m_blockedNodes[i];
        }
        UNGUARD;
    }
    if (m < 0)
    {
        GUARD("posNotOK");
        int leaf = -1;
        // Moves the caller's position onto the ground, 1.0 above it, so the argument is changed as
        // well as read.
        if (!m_level || !PlaceOnGround(*position, 1.0f, &leaf))
            return 0;
        if (leaf >= m_leafCount)
            return 0;
        double bestDist = 0.0;
        // Blocked nodes count here, since the node only marks where the walk begins. Node 0 is
        // passed over.
        NearestInLeaf(leaf, *position, 0, 1, &bestDist, &m);
        if (m < 0 && leaf < m_level->m_leafCount)
        {
            GUARD("SupplyNodPortals");
            const int32_t* portals = m_level->GetLeafPortals(leaf);
            // An empty leaf falls back on its neighbours across the portals, as in
            // NearestFreeNode, but with blocked nodes allowed.
            for (int k = 0; k < m_level->m_leaves[leaf].m_portalCount; ++k)
            {
                const int portal = portals[k];
                if (portal < 0 || portal >= m_level->m_portalCount)
                    continue;
                const tBspPortal& p = m_level->m_portals[portal];
                NearestInLeaf(p.m_leaf[0] == leaf ? p.m_leaf[1] : p.m_leaf[0], *position, 0, 1,
                              &bestDist, &m);
            }
            UNGUARD;
        }
        if (m < 0)
            return 0;
        UNGUARD;
    }
    int destination = r;
    {
        GUARD("Searching");
        // Squared to match Dist3, so a distance of 50 is compared as 2500.
        const double far = static_cast<double>(distance) * distance;
        if (Dist3(m, r) < far)
        {
            const int area = m_nodes[r].m_area;
            if (!m_areaComponents || m_areaComponents[area] != m_areaComponents[m_nodes[m].m_area])
            {
                int primary = -1;
                // The limit goes in negated, as GetBotNod sorts by negative squared distance. When
                // it finds no doorway the call fails and *output is not written.
                if (!GetBotNod(m, -far, &primary))
                    return 0;
                destination = PrimaryGridNode(primary);
            }
        }
        UNGUARD;
    }
    *output = m_nodes[destination].m_pos;
    return 1;
    UNGUARD;
}
