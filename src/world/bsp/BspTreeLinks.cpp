// cBspTree: the entity-leaf links of the current link side, and the box tests beside them.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "world/bsp/BspEntityLink.h"
#include "world/bsp/BspTree.h"

#include <cmath>

namespace
{
// Out-code of a point against a box grown by the tolerance: 1/2 beyond/below x, 4/8 y, 16/32 z.
int PointRelBox1(const cVector3& p, const tAABB& b, float tolerance)
{
    // The tests are strict, so a point exactly the tolerance outside a face still counts as within
    // it. The else-if sets at most one bit of each axis pair, which lets callers read a pair as 0,
    // 1 or 2.
    int code = 0;
    if (p.x - b.m_max.x > tolerance)
        code |= 1;
    else if (b.m_min.x - p.x > tolerance)
        code |= 2;
    if (p.y - b.m_max.y > tolerance)
        code |= 4;
    else if (b.m_min.y - p.y > tolerance)
        code |= 8;
    if (p.z - b.m_max.z > tolerance)
        code |= 16;
    else if (b.m_min.z - p.z > tolerance)
        code |= 32;
    return code;
}

// Sides are 1 for wholly in front, 2 for wholly behind and 3 for straddling. The box is six
// floats, minimum corner first and then maximum. Only two corners need testing: the one lowest
// along the normal and the one highest along it.
int GeneralSide(const float* box, const tBspPlane* plane)
{
    float nearCorner[3], farCorner[3];
    for (int i = 0; i < 3; ++i)
    {
        // A set sign bit marks a negative normal component, where the larger coordinate gives the
        // smaller dot product, so the two corners swap on that axis. The sign bits must therefore
        // agree with the normal.
        const bool negative = (plane->m_signBits >> i) & 1;
        nearCorner[i] = negative ? box[3 + i] : box[i];
        farCorner[i] = negative ? box[i] : box[3 + i];
    }
    const cVector3& n = plane->m_normal;
    // A box that only touches the plane from the front counts as in front, not as straddling.
    if (n.x * nearCorner[0] + n.y * nearCorner[1] + n.z * nearCorner[2] - plane->m_dist >= 0.0f)
        return 1;
    if (n.x * farCorner[0] + n.y * farCorner[1] + n.z * farCorner[2] - plane->m_dist > 0.0f)
        return 3;
    return 2;
}

// The leaf-entity and entity-leaf pools pair their elements one to one; the cache pool has none.
int PairKind(int kind)
{
    if (kind == BSP_POOL_LEAF_ENTITY)
        return BSP_POOL_ENTITY_LEAF;
    if (kind == BSP_POOL_ENTITY_LEAF)
        return BSP_POOL_LEAF_ENTITY;
    return -1;
}

// The twin of element `self` when `pair` names an element of the pool that names `self` back;
// a one-sided or out-of-range pair is none.
int TwinOf(const tBspLinkPool& pool, int pair, int self)
{
    // The unsigned cast turns a pair of -1 into a huge value, so one comparison rejects both
    // unpaired and too large indices before the pool is read.
    return uint32_t(pair) < uint32_t(pool.m_count) && pool.m_links[pair].m_pair == self ? pair : -1;
}
} // namespace

// Axis-aligned planes, types 0 to 2, need just the box's extent on that axis; the rest go through
// the two-corner test. With a +x plane at 10 and a box from x 4 to 12, 4 - 10 is negative and 12 -
// 10 is positive, so the answer is 3.
int BoxOnPlaneSide(const float* box, const tBspPlane* plane)
{
    const int type = plane->m_type;
    if (type < 3)
    {
        if (plane->m_normal[type] > 0.0f)
        {
            if (box[type] - plane->m_dist >= 0.0f)
                return 1;
            return box[3 + type] - plane->m_dist > 0.0f ? 3 : 2;
        }
        // Here the normal points down the axis, so a point's distance is -(coordinate + m_dist).
        // The minimum edge is then the frontmost one: once its sum is zero or more, the whole box
        // is behind.
        if (plane->m_dist + box[type] >= 0.0f)
            return 2;
        return plane->m_dist + box[3 + type] > 0.0f ? 3 : 1;
    }
    return GeneralSide(box, plane);
}

int BoxOnPlaneSideGeneral(const float* box, const tBspPlane* plane)
{
    return GeneralSide(box, plane);
}

// The two bits are decided independently: 2 when the box reaches further than offset behind the
// plane, 1 when it reaches further than offset in front. A box reaching from -1 to 1 around the
// plane gives 3 for an offset of 0.5 but 0 for an offset of 2, so callers must allow for 0.
int BoxOnPlaneSideOff(const float* box, const tBspPlane* plane, float offset)
{
    int result = 0;
    const int type = plane->m_type;
    // An axial plane with a negative normal does not take this shortcut; the corner code below
    // handles its sign.
    if (type < 3 && plane->m_normal[type] > 0.0f)
    {
        if (box[type] - plane->m_dist < -offset)
            result |= 0x2;
        if (box[3 + type] - plane->m_dist > offset)
            result |= 0x1;
        return result;
    }
    float nearCorner[3], farCorner[3];
    for (int i = 0; i < 3; ++i)
    {
        const bool negative = (plane->m_signBits >> i) & 1;
        nearCorner[i] = negative ? box[3 + i] : box[i];
        farCorner[i] = negative ? box[i] : box[3 + i];
    }
    const cVector3& n = plane->m_normal;
    if (n.x * nearCorner[0] + n.y * nearCorner[1] + n.z * nearCorner[2] - plane->m_dist < -offset)
        result |= 0x2;
    if (n.x * farCorner[0] + n.y * farCorner[1] + n.z * farCorner[2] - plane->m_dist > offset)
        result |= 0x1;
    return result;
}

// Returns -1 for a point inside the box grown by the tolerance, otherwise the distance to the
// original box over the axes that lie outside. For a box from 0 to 10 on each axis, point (13, 14,
// 5) and tolerance 0, the gaps are 3 and 4 and the result is 5.
float DistToAABB(const tAABB& box, const cVector3& point, float tolerance)
{
    const int code = PointRelBox1(point, box, tolerance);
    if (code == 0)
        return -1.0f;
    float d2 = 0.0f;
    int axes = 0;
    float single = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        // Each axis owns two bits. Code 36, for instance, is 4 + 32 and yields 0 for x, 1 for y
        // and 2 for z.
        const int c = (code >> (2 * i)) & 3;
        if (c == 0)
            continue;
        const float d = c == 1 ? point[i] - box.m_max[i] : box.m_min[i] - point[i];
        d2 += d * d;
        single = d;
        ++axes;
    }
    // With one axis outside, its gap is already the distance, so the square root is skipped.
    return axes == 1 ? single : sqrtf(d2);
}

// Returns 1 when the point was pulled onto the box, 0 when it was left alone. An axis within the
// tolerance is not clamped: with a box from 0 to 10 and tolerance 1, (10.5, 20, 5) becomes (10.5,
// 10, 5).
int PointToAABB(const tAABB& box, const cVector3& point, cVector3* out, float tolerance)
{
    const int code = PointRelBox1(point, box, tolerance);
    *out = point;
    if (code == 0)
        return 0;
    for (int i = 0; i < 3; ++i)
    {
        const int c = (code >> (2 * i)) & 3;
        if (c == 1)
            (*out)[i] = box.m_max[i];
        else if (c == 2)
            (*out)[i] = box.m_min[i];
    }
    return 1;
}

tBspLinkPool& cBspTree::Pool(int kind)
{
    // The current side picks the pool, so an index is meaningful only together with the kind and
    // side it was made on.
    return m_pools[kind][GetBspSide()];
}

// Finds where the head of an element's list is stored, which PoolRemove needs when it moves an
// element that is first in its list. Leaf lists hang off the leaf, one head per side; the other
// two kinds hang off the entity.
int32_t* cBspTree::OwnerHead(int kind, const tBspLink& link)
{
    switch (kind)
    {
    case BSP_POOL_LEAF_ENTITY:
        return &m_leaves[link.m_leaf].m_linkHead[GetBspSide()];
    case BSP_POOL_ENTITY_LEAF:
        return &EntLeafHead(link.m_entity);
    default:
        return &EntCacheHead(link.m_entity);
    }
}

// Puts a new element at the front of the list and returns its index. The head must be -1 or an
// index in this same pool.
int cBspTree::PoolPush(int kind, cObjEntity* entity, int leaf, int32_t* head)
{
    GUARD("cBspTree::PoolPush");
    tBspLinkPool& pool = Pool(kind);
    if (pool.m_count >= pool.m_capacity)
    {
        pool.m_capacity += kBspLinkPoolStep;
        // Growing may move the array, so pointers and references to elements do not survive a push
        // into the same pool; indices do.
        pool.m_links = static_cast<tBspLink*>(
            SREALLOC((size_t)pool.m_capacity * sizeof(tBspLink), pool.m_links));
    }
    const int index = pool.m_count++;
    tBspLink& link = pool.m_links[index];
    link.m_entity = entity;
    link.m_leaf = leaf;
    link.m_prev = -1;
    link.m_next = *head;
    link.m_pair = -1;
    if (*head != -1)
        pool.m_links[*head].m_prev = index;
    *head = index;
    return index;
    UNGUARD;
}

// Keeps the pool dense by moving the last element into the freed slot. Any index to that last
// element held by a caller goes stale, so loops that remove must re-read the head or walk a
// different pool.
void cBspTree::PoolRemove(int kind, int index, int32_t* head)
{
    tBspLinkPool& pool = Pool(kind);
    tBspLink* links = pool.m_links;
    // A copy is needed, because the slot may be overwritten below.
    const tBspLink link = links[index];
    // The twin forgets the removed element, and later follows the moved one to its new slot.
    const int pairKind = PairKind(kind);
    tBspLinkPool* pairs = pairKind == -1 ? nullptr : &Pool(pairKind);
    if (pairs)
    {
        const int twin = TwinOf(*pairs, link.m_pair, index);
        if (twin != -1)
            pairs->m_links[twin].m_pair = -1;
    }
    // Unlinking comes before the move: if the last element is a neighbour, its links are corrected
    // first and then copied in their final form.
    if (link.m_prev != -1)
        links[link.m_prev].m_next = link.m_next;
    else
        *head = link.m_next;
    if (link.m_next != -1)
        links[link.m_next].m_prev = link.m_prev;
    const int last = pool.m_count - 1;
    if (index != last)
    {
        // Removing slot 2 of 5 moves element 4 into slot 2, and its neighbours, list head and twin
        // must all change from 4 to 2. The moved element may belong to another entity, whose head
        // is written through OwnerHead, so an entity must be unlinked before it is destroyed.
        links[index] = links[last];
        const tBspLink& moved = links[index];
        if (moved.m_prev != -1)
            links[moved.m_prev].m_next = index;
        else
            *OwnerHead(kind, moved) = index;
        if (moved.m_next != -1)
            links[moved.m_next].m_prev = index;
        if (pairs)
        {
            const int twin = TwinOf(*pairs, moved.m_pair, last);
            if (twin != -1)
                pairs->m_links[twin].m_pair = index;
        }
    }
    --pool.m_count;
}

// An entity's lists live in the pools of the side it was linked on. A call from the other side
// would walk foreign indices: that is refused before anything is touched. Heads left over from
// an earlier level (the entity outlived it) point at no element of this entity here: they are
// dropped and the entity counts as unlinked.
int cBspTree::CheckLinkSide(cObjEntity* entity, const char* caller)
{
    GUARD("cBspTree::CheckLinkSide");
    const int32_t leafHead = EntLeafHead(entity);
    const int32_t cacheHead = EntCacheHead(entity);
    if (leafHead == -1 && cacheHead == -1)
        return 0;
    // Returns 0 when the entity has no usable links and 1 when its lists belong to the current
    // side.
    const int side = EntLinkSide(entity);
    auto owns = [&](int kind, int32_t head)
    {
        if (head == -1)
            return true;
        // The stored side is used as an array index just below, so anything but 0 or 1 is turned
        // away first.
        if (side != 0 && side != 1)
            return false;
        const tBspLinkPool& pool = m_pools[kind][side];
        // A genuine head is in range, names this entity and has no predecessor.
        return head >= 0 && head < pool.m_count && pool.m_links[head].m_entity == entity &&
               pool.m_links[head].m_prev == -1;
    };
    if (!owns(BSP_POOL_ENTITY_LEAF, leafHead) || !owns(BSP_POOL_ENTITY_CACHE, cacheHead))
    {
        EntLeafHead(entity) = -1;
        EntCacheHead(entity) = -1;
        EntLinkSide(entity) = -1;
        return 0;
    }
    if (side != GetBspSide())
        RAISE_ERROR(LOG_BSP, "%s: entity linked on side %d used on side %d\n", caller, side,
                    GetBspSide());
    return 1;
    UNGUARD;
}

void cBspTree::AddLeaf2Cache(cObjEntity* entity, int leaf)
{
    GUARD("cBspTree::AddLeaf2Cache");
    // The side is recorded with the link so that CheckLinkSide can later tell which pools the
    // heads index.
    EntLinkSide(entity) = GetBspSide();
    PoolPush(BSP_POOL_ENTITY_CACHE, entity, leaf, &EntCacheHead(entity));
    UNGUARD;
}

void cBspTree::AddLeaf2Ent(int leaf, cObjEntity* entity)
{
    GUARD("cBspTree::AddLeaf2Ent");
    EntLinkSide(entity) = GetBspSide();
    PoolPush(BSP_POOL_ENTITY_LEAF, entity, leaf, &EntLeafHead(entity));
    UNGUARD;
}

void cBspTree::AddEnt2Leaf(cObjEntity* entity, int leaf)
{
    GUARD("cBspTree::AddEnt2Leaf");
    // This element is left without a twin, and the entity's link side is not touched.
    PoolPush(BSP_POOL_LEAF_ENTITY, entity, leaf, &m_leaves[leaf].m_linkHead[GetBspSide()]);
    UNGUARD;
}

void cBspTree::ClearEntityCache(cObjEntity* entity)
{
    GUARD("cBspTree::ClearEntityCache");
    // The reference matters: PoolRemove updates the stored head, even when the element it moves is
    // the new head, so each pass sees a current index.
    int32_t& head = EntCacheHead(entity);
    while (head != -1)
        PoolRemove(BSP_POOL_ENTITY_CACHE, head, &head);
    UNGUARD;
}

void cBspTree::ClearEntityLeafs(cObjEntity* entity)
{
    GUARD("cBspTree::ClearEntityLeafs");
    // This frees just the entity's own elements. The leaf elements are found through them, so
    // RemEntFromLeafs has to run first.
    int32_t& head = EntLeafHead(entity);
    while (head != -1)
        PoolRemove(BSP_POOL_ENTITY_LEAF, head, &head);
    UNGUARD;
}

// Each leaf element is paired with the entity element it came from.
void cBspTree::AddEnt2Leafs(cObjEntity* entity)
{
    GUARD("cBspTree::AddEnt2Leafs");
    const int side = GetBspSide();
    tBspLinkPool& pool = Pool(BSP_POOL_ENTITY_LEAF);
    // Pushes go to the other pool, so this walk's indices stay valid. Leaf elements from an
    // earlier link must already be gone, or the entity would appear twice in a leaf.
    for (int i = EntLeafHead(entity); i != -1; i = pool.m_links[i].m_next)
    {
        const int leaf = pool.m_links[i].m_leaf;
        const int twin =
            PoolPush(BSP_POOL_LEAF_ENTITY, entity, leaf, &m_leaves[leaf].m_linkHead[side]);
        // The element is looked up afresh after the push, which may have moved the array.
        Pool(BSP_POOL_LEAF_ENTITY).m_links[twin].m_pair = i;
        pool.m_links[i].m_pair = twin;
    }
    UNGUARD;
}

// The leaf's element of the entity is the twin of the entity's own element for that leaf: no walk
// of a crowded leaf. An element pushed alone by AddEnt2Leaf has no twin and is searched for.
int cBspTree::LeafElementOf(cObjEntity* entity, int leaf, int entityElement)
{
    const tBspLinkPool& leafPool = Pool(BSP_POOL_LEAF_ENTITY);
    const tBspLinkPool& entityPool = Pool(BSP_POOL_ENTITY_LEAF);
    if (entityElement != -1)
    {
        const int twin = TwinOf(leafPool, entityPool.m_links[entityElement].m_pair, entityElement);
        // The twin must also match the entity and the leaf; otherwise the leaf's list is searched,
        // and -1 means the entity is not in it.
        if (twin != -1 && leafPool.m_links[twin].m_entity == entity &&
            leafPool.m_links[twin].m_leaf == leaf)
            return twin;
    }
    for (int i = m_leaves[leaf].m_linkHead[GetBspSide()]; i != -1; i = leafPool.m_links[i].m_next)
        if (leafPool.m_links[i].m_entity == entity)
            return i;
    return -1;
}

void cBspTree::RemEntFromLeaf(cObjEntity* entity, int leaf)
{
    GUARD("cBspTree::RemEntFromLeaf");
    // An entity has at most one element per leaf; its own list is short.
    const tBspLinkPool& entityPool = Pool(BSP_POOL_ENTITY_LEAF);
    int own = BspValidLink(entityPool, EntLeafHead(entity));
    // If the head leads to another entity's element, it is ignored and the leaf itself is
    // searched.
    if (own != -1 && entityPool.m_links[own].m_entity != entity)
        own = -1;
    while (own != -1 && entityPool.m_links[own].m_leaf != leaf)
        own = entityPool.m_links[own].m_next;
    const int element = LeafElementOf(entity, leaf, own);
    // Only the leaf's side goes. The entity keeps its own element for this leaf, with its pair
    // reset to -1 by PoolRemove.
    if (element != -1)
        PoolRemove(BSP_POOL_LEAF_ENTITY, element, &m_leaves[leaf].m_linkHead[GetBspSide()]);
    UNGUARD;
}

void cBspTree::RemEntFromLeafs(cObjEntity* entity)
{
    GUARD("cBspTree::RemEntFromLeafs");
    const tBspLinkPool& pool = Pool(BSP_POOL_ENTITY_LEAF);
    // Removal happens in the leaf pool, so elements of the walked list never move; only their pair
    // fields change.
    for (int i = EntLeafHead(entity); i != -1; i = pool.m_links[i].m_next)
    {
        const int leaf = pool.m_links[i].m_leaf;
        const int element = LeafElementOf(entity, leaf, i);
        if (element != -1)
            PoolRemove(BSP_POOL_LEAF_ENTITY, element, &m_leaves[leaf].m_linkHead[GetBspSide()]);
    }
    UNGUARD;
}

void cBspTree::MakeEntityCache(cObjEntity* entity, int node)
{
    GUARD("cBspTree::MakeEntityCache");
    const tAABB& box = EntCacheBox(entity);
    if (node < 0)
    {
        // Negative numbers encode leaves: -1 is leaf 0 and -5 is leaf 4.
        const int leaf = -(node + 1);
        if (AABBOverlap(m_leaves[leaf].m_bounds, box))
            AddLeaf2Cache(entity, leaf);
        return;
    }
    if (node >= m_nodeCount || !AABBOverlap(m_nodes[node].m_bounds, box))
        return;
    for (int side = 0; side < 2; ++side)
    {
        const int child = m_nodes[node].m_children[side];
        // Zero is the root, which is nobody's child, so it can stand for an absent child.
        if (child != 0)
            MakeEntityCache(entity, child);
    }
    UNGUARD;
}

void cBspTree::MakeEntityCache2(cObjEntity* entity, int node)
{
    GUARD("cBspTree::MakeEntityCache2");
    // Starting directly at a leaf adds it without a bounds test, unlike MakeEntityCache.
    if (node < 0)
    {
        AddLeaf2Cache(entity, -(node + 1));
        return;
    }
    if (node >= m_nodeCount)
        return;
    const tBspNode& n = m_nodes[node];
    float box[6];
    AABBToFloats(EntCacheBox(entity), box);
    // Bit 1 selects child 0 in front of the plane and bit 2 selects child 1 behind it; a
    // straddling box visits both. Below this node the descent prunes by bounds instead.
    const int side = BoxOnPlaneSide(box, &m_planes[n.m_plane]);
    if ((side & 1) && n.m_children[0] != 0)
        MakeEntityCache(entity, n.m_children[0]);
    if ((side & 2) && n.m_children[1] != 0)
        MakeEntityCache(entity, n.m_children[1]);
    UNGUARD;
}

// Relinks an entity in two stages: the cache lists leaves touching a box grown by kBspCacheMargin,
// and the exact links are picked from that list. While the bound stays inside the grown box, the
// tree need not be walked again.
void cBspTree::UpdateEntity(cObjEntity* entity)
{
    GUARD("cBspTree::UpdateEntity");
    EntLinkColour(entity) = kBspLinkColourRelink;
    const tAABB& bound = EntBound(entity);
    // An entity that touched no leaf last time has no head, so it is tried again even if it has
    // not moved.
    if (EntLeafHead(entity) != -1 && AABBEqual(bound, EntLinkedBox(entity)))
        return;
    if (m_nodeCount == 0 || !m_pools[0][0].m_links)
        return;
    // This must precede any use of the lists. If it drops stale heads, the empty cache head then
    // forces a rebuild below.
    CheckLinkSide(entity, "cBspTree::UpdateEntity");
    EntLinkedBox(entity) = bound;
    if (EntCacheHead(entity) == -1 || !AABBInside(bound, EntCacheBox(entity)))
    {
        ClearEntityCache(entity);
        tAABB& cache = EntCacheBox(entity);
        // The grown box must be stored before the walk, since MakeEntityCache reads it from the
        // entity.
        cache.m_min.Set(bound.m_min.x - kBspCacheMargin, bound.m_min.y - kBspCacheMargin,
                        bound.m_min.z - kBspCacheMargin);
        cache.m_max.Set(bound.m_max.x + kBspCacheMargin, bound.m_max.y + kBspCacheMargin,
                        bound.m_max.z + kBspCacheMargin);
        MakeEntityCache(entity, 0);
        EntLinkColour(entity) = kBspLinkColourRebuilt;
    }
    // The order is fixed: the entity's own list is the guide to its leaf elements, so it is
    // cleared second.
    RemEntFromLeafs(entity);
    ClearEntityLeafs(entity);
    const tBspLinkPool& cache = Pool(BSP_POOL_ENTITY_CACHE);
    for (int i = EntCacheHead(entity); i != -1; i = cache.m_links[i].m_next)
    {
        const int leaf = cache.m_links[i].m_leaf;
        // The cache covers a larger box, so each leaf is tested again against the real bound.
        if (AABBOverlap(bound, m_leaves[leaf].m_bounds))
            AddLeaf2Ent(leaf, entity);
    }
    AddEnt2Leafs(entity);
    UNGUARD;
}

// Removal cannot corrupt anything, so it works on the side the entity was linked on, whatever
// side is current: an entity being destroyed leaves no link behind.
void cBspTree::ClearEntity(cObjEntity* entity)
{
    GUARD("cBspTree::ClearEntity");
    const int current = GetBspSide();
    const int side = EntLinkSide(entity);
    // Pools and leaf heads are chosen by the current side, so it is switched for the removal and
    // restored at the end.
    if (side == 0 || side == 1)
        SetBspSide(side);
    if (CheckLinkSide(entity, "cBspTree::ClearEntity"))
    {
        RemEntFromLeafs(entity);
        ClearEntityCache(entity);
        ClearEntityLeafs(entity);
    }
    EntLinkSide(entity) = -1;
    SetBspSide(current);
    UNGUARD;
}
