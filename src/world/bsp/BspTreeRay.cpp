// cBspTree: ray, line-of-sight and point queries. The walk state of a query lives in a
// tRayState on the caller's stack, so an entity's own test may query the tree again.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "world/bsp/BspEntityLink.h"
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

struct cBspTree::tRayState
{
    int m_mask;
    int m_kind;
    int m_leaf;
    cVector3 m_point;
    cObjEntity* m_entity;
    int m_brush;
    int m_side;
    bool m_haveContent;
    int m_contentBefore;
    int m_contentAfter;
    int m_lastLeafOfContent;
    cVector3 m_offset;
    cVector3 m_brushStart;
    cVector3 m_brushEnd;
    // The plane that stopped the ray at solid space, facing the ray's start.
    cVector3 m_solidNormal;
    bool m_haveSolidNormal;
};

namespace
{
inline cVector3 Sub(const cVector3& a, const cVector3& b)
{
    return cVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}
// The point t along a direction from an origin.
inline cVector3 Along(const cVector3& origin, const cVector3& direction, float t)
{
    return cVector3(origin.x + direction.x * t, origin.y + direction.y * t,
                    origin.z + direction.z * t);
}
inline int Class(float d)
{
    return d > 0.0f ? 1 : (d < 0.0f ? -1 : 0);
}

// A segment that starts on a node plane lies wholly on the side its end is on (it has no part
// on the other side to walk first): a ray from an eye exactly on a plane must not begin in the
// child behind it and then cross into solid unseen.
inline bool OneSide(float ds, float de)
{
    return Class(ds) == Class(de) || ds == 0.0f;
}

// The distance that picks the child of a segment on one side.
inline float SideOf(float ds, float de)
{
    return ds != 0.0f ? ds : de;
}

// Node planes: one coordinate for axial planes.
inline float NodeDist(const tBspPlane& p, const cVector3& v)
{
    return p.m_type < 3 ? v[p.m_type] - p.m_dist : DotProduct(p.m_normal, v) - p.m_dist;
}

// The split point of a segment at a node plane; on an axial plane its coordinate is the plane's,
// so the point lies exactly on the faces there.
inline cVector3 Split(const tBspPlane& p, const cVector3& s, const cVector3& e, float ds, float de)
{
    cVector3 m = Lerp(s, e, ds / (ds - de));
    if (p.m_type < 3)
        m[p.m_type] = p.m_dist;
    return m;
}

// The other two axes of a plane's dominant axis.
inline void OtherAxes(int type, int& a, int& b)
{
    const int axis = type % 3;
    a = axis == 0 ? 1 : 0;
    b = axis == 2 ? 1 : 2;
}

// 2-D point-in-polygon on the axes other than the plane's: every edge's cross product has the
// sign of the first edge's (later edges may give 0).
bool InsidePolygon(const tBspVertex* v, int count, int type, const cVector3& p)
{
    if (count < 3)
        return false;
    int a, b;
    OtherAxes(type, a, b);
    float first = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const cVector3& p0 = v[i].m_pos;
        const cVector3& p1 = v[(i + 1) % count].m_pos;
        const float cross = (p1[a] - p0[a]) * (p[b] - p0[b]) - (p1[b] - p0[b]) * (p[a] - p0[a]);
        if (i == 0)
            first = cross;
        else if (cross != 0.0f && (cross > 0.0f) != (first > 0.0f))
            return false;
        else if (cross != 0.0f && first == 0.0f)
            return false;
    }
    return true;
}
} // namespace

int cBspTree::GetLeaf(const cVector3& point, int startNode)
{
    Count(BSP_COUNT_GET_LEAF);
    if (m_nodeCount == 0)
        return -1;
    int node = startNode;
    if (node < 0)
        return -(node + 1) < m_leafCount ? -(node + 1) : -1;
    if (node >= m_nodeCount)
        return -1;
    for (;;)
    {
        const tBspNode& n = m_nodes[node];
        const int child =
            NodeDist(m_planes[n.m_plane], point) > 0.0f ? n.m_children[0] : n.m_children[1];
        if (child <= 0)
            return child == 0 ? -1 : -(child + 1);
        node = child;
    }
}

int cBspTree::MayBeInContent(const cVector3& point, int content)
{
    if (content != m_contentBoundsOf)
    {
        m_contentBoundsOf = content;
        m_contentLeaves = 0;
        for (int i = 0; i < m_leafCount; ++i)
        {
            const tBspLeaf& leaf = m_leaves[i];
            if (leaf.m_content != content)
                continue;
            tAABB& b = m_contentBounds;
            if (m_contentLeaves++ == 0)
                b = leaf.m_bounds;
            for (int axis = 0; axis < 3; ++axis)
            {
                b.m_min[axis] = std::min(b.m_min[axis], leaf.m_bounds.m_min[axis]);
                b.m_max[axis] = std::max(b.m_max[axis], leaf.m_bounds.m_max[axis]);
            }
        }
    }
    if (m_contentLeaves == 0)
        return 0;
    // A point on a leaf's face may be given to the leaf beyond it: the bounds are widened a
    // little so that such a point still counts.
    constexpr float kMargin = 0.01f;
    const tAABB& b = m_contentBounds;
    return point.x >= b.m_min.x - kMargin && point.x <= b.m_max.x + kMargin &&
                   point.y >= b.m_min.y - kMargin && point.y <= b.m_max.y + kMargin &&
                   point.z >= b.m_min.z - kMargin && point.z <= b.m_max.z + kMargin
               ? 1
               : 0;
}

int cBspTree::PointInSolid(const cVector3& point, int mask)
{
    GUARD("cBspTree::PointInSolid");
    const int leaf = GetLeaf(point, 0);
    Count(BSP_COUNT_POINT_IN_SOLID);
    if (leaf == -1)
        return 1;
    const tBspLeaf& l = m_leaves[leaf];
    auto strictlyInside = [&](const tAABB& b)
    {
        return b.m_min.x < point.x && point.x < b.m_max.x && b.m_min.y < point.y &&
               point.y < b.m_max.y && b.m_min.z < point.z && point.z < b.m_max.z;
    };
    for (int g = l.m_firstGroup; g < l.m_firstGroup + l.m_groupCount; ++g)
    {
        const tBspBrushGroup& group = m_brushGroups[g];
        if (!strictlyInside(group.m_bounds))
            continue;
        for (int b = group.m_firstBrush; b < group.m_firstBrush + group.m_brushCount; ++b)
        {
            const tBspBrush& brush = m_brushes[b];
            if (!(brush.m_flags & BSP_BRUSH_STANDING) ||
                (brush.m_flags & BSP_BRUSH_SINGLE_POLYGON) ||
                (brush.m_flags & BSP_BRUSH_CONTENT_BITS & ~mask) || !strictlyInside(brush.m_bounds))
                continue;
            bool inside = true;
            for (int s = brush.m_firstSide; s < brush.m_firstSide + brush.m_sideCount && inside;
                 ++s)
            {
                const tBspPlane& p = m_planes[m_brushSides[s].m_plane];
                inside = DotProduct(p.m_normal, point) - p.m_dist < 0.0f;
            }
            if (inside)
                return 1;
        }
    }
    return 0;
    UNGUARD;
}

namespace
{
// Clips the segment to the box's six faces (min x, y, z, then max x, y, z).
int AABBTest(const cVector3& start, const cVector3& end, const tAABB& box, cVector3& point)
{
    cVector3 s = start, e = end;
    bool entered = false;
    for (int face = 0; face < 6; ++face)
    {
        const int axis = face % 3;
        float ds, de;
        if (face < 3)
        {
            ds = box.m_min[axis] - s[axis];
            de = box.m_min[axis] - e[axis];
        }
        else
        {
            ds = s[axis] - box.m_max[axis];
            de = e[axis] - box.m_max[axis];
        }
        const int cs = Class(ds), ce = Class(de);
        if (cs == ce)
        {
            if (ds > 0.0f)
                return 0;
            continue;
        }
        const cVector3 cut = Lerp(s, e, ds / (ds - de));
        if (ds >= 0.0f)
        {
            s = cut;
            entered = true;
        }
        else
            e = cut;
    }
    if (!entered)
        return -1;
    point = s;
    return 1;
}
} // namespace

int cBspTree::RayHitAABB(const cVector3& start, const cVector3& end, const tAABB& box, tRayHit* out)
{
    Count(BSP_COUNT_RAY_HIT_AABB);
    cVector3 point;
    const int r = AABBTest(start, end, box, point);
    if (r == 1 && out)
        out->m_point = point;
    return r;
}

int cBspTree::RayHitAABBOff(const cVector3& start, const cVector3& end, float offset,
                            const tAABB& box, tRayHit* out)
{
    Count(BSP_COUNT_RAY_HIT_AABB_OFF);
    tAABB grown;
    grown.m_min.Set(box.m_min.x - offset, box.m_min.y - offset, box.m_min.z - offset);
    grown.m_max.Set(box.m_max.x + offset, box.m_max.y + offset, box.m_max.z + offset);
    cVector3 point;
    const int r = AABBTest(start, end, grown, point);
    if (r == 1 && out)
        out->m_point = point;
    return r;
}

namespace
{
// Shared body of RayHitBrush and RayHitBrushOff: distances reduced by the offset.
int BrushTest(const cBspTree& tree, const cVector3& start, const cVector3& end,
              const tBspBrush& brush, float offset, cVector3& point, int& side)
{
    if (!(brush.m_flags & BSP_BRUSH_SINGLE_POLYGON))
    {
        cVector3 s = start, e = end;
        int entered = -1;
        for (int k = 0; k < brush.m_sideCount; ++k)
        {
            const tBspPlane& p = tree.m_planes[tree.m_brushSides[brush.m_firstSide + k].m_plane];
            const float ds = DotProduct(p.m_normal, s) - p.m_dist - offset;
            const float de = DotProduct(p.m_normal, e) - p.m_dist - offset;
            const int cs = Class(ds), ce = Class(de);
            if (cs == ce)
            {
                if (ds >= 0.0f)
                    return 0;
                continue;
            }
            const cVector3 cut = Lerp(s, e, ds / (ds - de));
            if (ds >= 0.0f)
            {
                s = cut;
                entered = brush.m_firstSide + k;
            }
            else
                e = cut;
        }
        if (entered == -1)
            return -1;
        point = s;
        side = entered;
        return 1;
    }
    const tBspBrushSide& first = tree.m_brushSides[brush.m_firstSide];
    const tBspPlane& p = tree.m_planes[first.m_plane];
    const float ds = DotProduct(p.m_normal, start) - p.m_dist - offset;
    const float de = DotProduct(p.m_normal, end) - p.m_dist - offset;
    if (brush.m_sideCount == 1 && ds <= 0.0f)
        return 0;
    if (Class(ds) == Class(de))
        return 0;
    const cVector3 cut = Lerp(start, end, ds / (ds - de));
    int a, b;
    OtherAxes(p.m_type, a, b);
    if (cut[a] < brush.m_bounds.m_min[a] || cut[a] > brush.m_bounds.m_max[a] ||
        cut[b] < brush.m_bounds.m_min[b] || cut[b] > brush.m_bounds.m_max[b])
        return 0;
    if (first.m_surface < 0)
        return 0;
    const tBspSurface& surface = tree.m_surfaces[first.m_surface];
    if (!InsidePolygon(tree.GetSurfaceVertices(first.m_surface), surface.m_vertexCount, p.m_type,
                       cut))
        return 0;
    point = cut;
    side = brush.m_firstSide + (ds > 0.0f ? 0 : 1);
    return 1;
}
} // namespace

int cBspTree::RayHitBrush(const cVector3& start, const cVector3& end, const tBspBrush& brush,
                          tRayHit* out)
{
    Count(BSP_COUNT_RAY_HIT_BRUSH);
    cVector3 point;
    int side = -1;
    const int r = BrushTest(*this, start, end, brush, 0.0f, point, side);
    if (r == 1 && out)
    {
        out->m_point = point;
        out->m_side = side;
    }
    return r;
}

int cBspTree::RayHitBrushOff(const cVector3& start, const cVector3& end, float offset,
                             const tBspBrush& brush, tRayHit* out)
{
    Count(BSP_COUNT_RAY_HIT_BRUSH_OFF);
    cVector3 point;
    int side = -1;
    const int r = BrushTest(*this, start, end, brush, offset, point, side);
    if (r == 1 && out)
    {
        out->m_point = point;
        out->m_surface = side >= 0 && side < m_brushSideCount ? m_brushSides[side].m_surface : -1;
    }
    return r;
}

int cBspTree::SphereHit(const cVector3& centre, float radius, const cVector3& direction,
                        float length, tRayHit* out)
{
    return 0;
}

int cBspTree::FindSurface(int leaf, const cVector3& point) const
{
    const tBspLeaf& l = m_leaves[leaf];
    // The point's coordinates by index: the planes' axes differ from surface to surface.
    const float at[3] = {point.x, point.y, point.z};
    for (int s = l.m_firstSurface; s < l.m_firstSurface + l.m_surfaceCount; ++s)
    {
        const tBspSurface& surface = m_surfaces[s];
        const tBspPlane& p = m_planes[surface.m_plane];
        const float d =
            p.m_type < 3 ? at[p.m_type] - p.m_dist : DotProduct(p.m_normal, point) - p.m_dist;
        if (d > kBspSurfaceTolerance)
            continue;
        int a, b;
        OtherAxes(p.m_type, a, b);
        const float lo[3] = {surface.m_bounds.m_min.x, surface.m_bounds.m_min.y,
                             surface.m_bounds.m_min.z};
        const float hi[3] = {surface.m_bounds.m_max.x, surface.m_bounds.m_max.y,
                             surface.m_bounds.m_max.z};
        if (at[a] < lo[a] - kBspSurfaceTolerance || at[a] > hi[a] + kBspSurfaceTolerance ||
            at[b] < lo[b] - kBspSurfaceTolerance || at[b] > hi[b] + kBspSurfaceTolerance)
            continue;
        return s;
    }
    return -1;
}

namespace
{
// The segment's own box, grown by a margin well above what rounding can move a point the box
// test clips between the segment's ends. A box wholly beyond it on one axis has both ends beyond
// one of its faces, where the box test answers 0 too: a line of sight or a ray meets dozens of
// entity boxes in a busy leaf, and nearly all of them are told apart by these six comparisons. A
// NaN or infinite coordinate makes the margin NaN or infinite and turns the shortcut off (in the
// box test such a coordinate spreads into the others).
struct tSegmentBox
{
    tSegmentBox(const cVector3& start, const cVector3& end)
    {
        const float margin = (std::fabs(start.x) + std::fabs(start.y) + std::fabs(start.z) +
                              std::fabs(end.x) + std::fabs(end.y) + std::fabs(end.z)) *
                                 1e-5f +
                             1e-30f;
        m_usable = margin < INFINITY;
        for (int axis = 0; axis < 3; ++axis)
        {
            m_low[axis] = std::min(start[axis], end[axis]) - margin;
            m_high[axis] = std::max(start[axis], end[axis]) + margin;
        }
    }
    // True only when the box test of the segment against the box answers 0.
    bool Misses(const tAABB& box) const
    {
        return m_usable &
               ((box.m_min.x > m_high.x) | (box.m_max.x < m_low.x) | (box.m_min.y > m_high.y) |
                (box.m_max.y < m_low.y) | (box.m_min.z > m_high.z) | (box.m_max.z < m_low.z));
    }
    cVector3 m_low, m_high;
    bool m_usable;
};
} // namespace

int cBspTree::RayHitLeaf(tRayState& st, const cVector3& start, const cVector3& end, int leafIndex)
{
    const tBspLeaf& leaf = m_leaves[leafIndex];
    st.m_leaf = leafIndex;
    if (st.m_mask & BSP_MASK_VISITED)
    {
        if (m_visitedLeafCount < kBspMaxVisitedLeaves)
            m_visitedLeaves[m_visitedLeafCount++] = leafIndex;
        else
            ++m_droppedVisitedLeaves;
    }
    if (st.m_mask & BSP_MASK_CONTENT_CHANGE)
    {
        if (!st.m_haveContent)
        {
            st.m_haveContent = true;
            st.m_contentBefore = leaf.m_content;
        }
        else if (leaf.m_content != st.m_contentBefore)
        {
            st.m_contentAfter = leaf.m_content;
            st.m_leaf = st.m_lastLeafOfContent;
            st.m_kind = BSP_HIT_CONTENT;
            st.m_point = start;
            return 1;
        }
        st.m_lastLeafOfContent = leafIndex;
    }

    const cVector3 s = Sub(start, st.m_offset);
    cVector3 e = end;
    int brushHit = -1;
    if (st.m_mask & BSP_MASK_BRUSHES)
    {
        for (int g = leaf.m_firstGroup; g < leaf.m_firstGroup + leaf.m_groupCount; ++g)
        {
            const tBspBrushGroup& group = m_brushGroups[g];
            if (RayHitAABB(s, e, group.m_bounds, nullptr) == 0)
                continue;
            for (int b = group.m_firstBrush; b < group.m_firstBrush + group.m_brushCount; ++b)
            {
                const tBspBrush& brush = m_brushes[b];
                if (!(brush.m_flags & BSP_BRUSH_STANDING) ||
                    (brush.m_flags & BSP_BRUSH_CONTENT_BITS & ~st.m_mask))
                    continue;
                tRayHit hit;
                const int r = RayHitBrush(s, e, brush, &hit);
                if (r == -1)
                {
                    st.m_kind = BSP_HIT_NONE;
                    return 1;
                }
                if (r == 1)
                {
                    brushHit = b;
                    st.m_side = hit.m_side;
                    e = hit.m_point;
                }
            }
        }
    }
    if (st.m_mask & BSP_MASK_ENTITIES)
    {
        cObjEntity* found = nullptr;
        const tBspLinkPool& pool = m_pools[BSP_POOL_LEAF_ENTITY][GetBspSide()];
        // As in a line of sight: the boxes wholly beside the segment, nearly all of a busy leaf,
        // are told apart without the box test. The segment ends at the nearest hit so far.
        tSegmentBox segment(s, e);
        for (int i = leaf.m_linkHead[GetBspSide()]; i != -1; i = pool.m_links[i].m_next)
        {
            cObjEntity* entity = pool.m_links[i].m_entity;
            if (!(EntProperties(entity) & kEntityRayVisible))
                continue;
            if (segment.Misses(EntBound(entity)))
            {
                Count(BSP_COUNT_RAY_HIT_AABB);
                continue;
            }
            tRayHit hit;
            const int r = RayHitAABB(s, e, EntBound(entity), &hit);
            if (r == 1)
            {
                found = entity;
                e = hit.m_point;
                segment = tSegmentBox(s, e);
            }
            else if (r == -1 && (st.m_mask & BSP_MASK_START_INSIDE))
            {
                found = entity;
                e = start;
                segment = tSegmentBox(s, e);
            }
        }
        if (found)
        {
            st.m_kind = BSP_HIT_ENTITY;
            st.m_point = e;
            st.m_entity = found;
            return 1;
        }
    }
    if (brushHit != -1)
    {
        st.m_kind = BSP_HIT_BRUSH;
        st.m_point = e;
        st.m_brush = brushHit;
        st.m_brushStart = start;
        st.m_brushEnd = end;
        return 1;
    }
    st.m_kind = BSP_HIT_WORLD;
    return 0;
}

// Depth is bounded by the tree check at load. A segment wholly on one side of a node, and the
// far part of a split one, go on in the loop: only the near part of a split recurses, so a short
// ray costs a plane test per node it passes and no call. The walk reads the 16-byte walk nodes:
// an axial plane's distance and axis come with the node, with no plane record to fetch.
int cBspTree::RayHitRec(tRayState& st, cVector3 start, cVector3 end, int node)
{
    // The ends as arrays too: an axial plane reads its coordinate by index, not by a choice of
    // three that the alternating axes of a path keep mispredicting.
    float s[3] = {start.x, start.y, start.z};
    const float e[3] = {end.x, end.y, end.z};
    const tBspWalkNode* const walk = m_walkNodes;
    for (;;)
    {
        if (node < 0)
            return RayHitLeaf(st, start, end, -(node + 1));
        const tBspWalkNode& n = walk[node];
        const int axis = n.m_axis;
        float ds, de;
        if (axis < 3)
        {
            ds = s[axis] - n.m_dist;
            de = e[axis] - n.m_dist;
        }
        else
        {
            const tBspPlane& p = m_planes[axis - 3];
            ds = DotProduct(p.m_normal, start) - p.m_dist;
            de = DotProduct(p.m_normal, end) - p.m_dist;
        }
        // Both ends strictly on one side: by far the most nodes a ray passes.
        if (ds > 0.0f && de > 0.0f)
            node = n.m_children[0];
        else if (ds < 0.0f && de < 0.0f)
            node = n.m_children[1];
        else if (OneSide(ds, de))
            node = SideOf(ds, de) > 0.0f ? n.m_children[0] : n.m_children[1];
        else
        {
            // The split point; on an axial plane its coordinate is the plane's, so the point
            // lies exactly on the faces there.
            cVector3 mid = Lerp(start, end, ds / (ds - de));
            if (axis < 3)
                mid[axis] = n.m_dist;
            const int nearSide = ds > 0.0f ? 0 : 1;
            const int nearChild = n.m_children[nearSide];
            if (nearChild == 0)
            {
                st.m_point = start;
                return 1;
            }
            if (RayHitRec(st, start, mid, nearChild))
                return 1;
            // The walk goes on from the split point: should solid begin there, this plane
            // (facing the ray's start) is the face that stopped it.
            const float sign = nearSide == 0 ? 1.0f : -1.0f;
            if (axis < 3)
            {
                st.m_solidNormal.Set(0.0f, 0.0f, 0.0f);
                st.m_solidNormal[axis] = sign;
            }
            else
            {
                const cVector3& normal = m_planes[axis - 3].m_normal;
                st.m_solidNormal.Set(normal.x * sign, normal.y * sign, normal.z * sign);
            }
            st.m_haveSolidNormal = true;
            const int farChild = n.m_children[nearSide ^ 1];
            if (farChild == 0)
            {
                st.m_point = mid;
                return 1;
            }
            start = mid;
            s[0] = mid.x;
            s[1] = mid.y;
            s[2] = mid.z;
            node = farChild;
            continue;
        }
        if (node == 0)
        {
            st.m_point = start;
            return 1;
        }
    }
}

void cBspTree::RayHitLastRec(tRayState& st, cVector3 start, cVector3 end, int node)
{
    if (node < 0)
    {
        st.m_leaf = -(node + 1);
        st.m_point = end;
        return;
    }
    const tBspNode& n = m_nodes[node];
    const tBspPlane& p = m_planes[n.m_plane];
    const float ds = NodeDist(p, start), de = NodeDist(p, end);
    if (OneSide(ds, de))
    {
        const int child = SideOf(ds, de) > 0.0f ? n.m_children[0] : n.m_children[1];
        if (child != 0)
            RayHitLastRec(st, start, end, child);
        return;
    }
    const cVector3 mid = Split(p, start, end, ds, de);
    const int nearSide = ds > 0.0f ? 0 : 1;
    if (n.m_children[nearSide] != 0)
        RayHitLastRec(st, start, mid, n.m_children[nearSide]);
    if (n.m_children[nearSide ^ 1] != 0)
        RayHitLastRec(st, mid, end, n.m_children[nearSide ^ 1]);
}

// The first leaf along the segment; the query point is where the segment enters it.
int cBspTree::RayHitRec2(tRayState& st, cVector3 start, cVector3 end, int node)
{
    if (node < 0)
    {
        st.m_kind = BSP_HIT_WORLD;
        st.m_leaf = -(node + 1);
        st.m_point = start;
        return 1;
    }
    const tBspNode& n = m_nodes[node];
    const tBspPlane& p = m_planes[n.m_plane];
    const float ds = NodeDist(p, start), de = NodeDist(p, end);
    if (OneSide(ds, de))
    {
        const int child = SideOf(ds, de) > 0.0f ? n.m_children[0] : n.m_children[1];
        if (child == 0)
        {
            st.m_point = end;
            return 0;
        }
        return RayHitRec2(st, start, end, child);
    }
    const cVector3 mid = Split(p, start, end, ds, de);
    const int nearSide = ds > 0.0f ? 0 : 1;
    if (n.m_children[nearSide] != 0 && RayHitRec2(st, start, mid, n.m_children[nearSide]))
        return 1;
    st.m_point = mid;
    if (n.m_children[nearSide ^ 1] == 0)
    {
        st.m_point = end;
        return 0;
    }
    return RayHitRec2(st, mid, end, n.m_children[nearSide ^ 1]);
}

namespace
{
// The point as four lanes (the fourth unused) for the cell test.
inline __m128 Lanes(const cVector3& p)
{
    return _mm_setr_ps(p.x, p.y, p.z, 0.0f);
}

// p - lo > 0 and p - hi < 0 on the three axes, the lanes' single-precision arithmetic being the
// scalar one's: the six tests at once, one branch for the caller.
inline bool StrictlyInside(const tBspWalkCell& cell, __m128 p)
{
    const __m128 zero = _mm_setzero_ps();
    const int above = _mm_movemask_ps(_mm_cmpgt_ps(_mm_sub_ps(p, _mm_loadu_ps(cell.m_lo)), zero));
    const int below = _mm_movemask_ps(_mm_cmplt_ps(_mm_sub_ps(p, _mm_loadu_ps(cell.m_hi)), zero));
    return (above & below & 7) == 7;
}
} // namespace

// Both ends strictly inside a cell are strictly on the path's side of every plane above it, so
// the walk from the root would pass down to that cell with the segment whole: it may begin there.
int cBspTree::WalkStart(const cVector3& start, const cVector3& end, int startLeaf) const
{
    if (startLeaf < 0 || startLeaf >= m_leafCount)
        return 0;
    const tBspWalkCell* cell = &m_walkCells[m_nodeCount + startLeaf];
    if (!StrictlyInside(*cell, Lanes(start)))
        return 0;
    // Every cell above holds the leaf's: only the end decides how far up the walk begins.
    const __m128 to = Lanes(end);
    int node = -(startLeaf + 1);
    while (!StrictlyInside(*cell, to))
    {
        node = cell->m_parent;
        if (node <= 0)
            return 0;
        cell = &m_walkCells[node];
    }
    return node;
}

int cBspTree::RayHitWalk(tRayState& st, const cVector3& start, const cVector3& end, int startLeaf)
{
    if (m_nodeCount == 0)
    {
        st.m_point = start;
        return 1;
    }
    if (!m_walkNodes)
        BuildWalkNodes();
    return RayHitRec(st, start, end, WalkStart(start, end, startLeaf));
}

namespace
{
// Field by field: a block clear of the record is a string store, whose start-up costs a short
// ray more than the stores themselves.
void ClearState(cBspTree::tRayState& st, int mask)
{
    const cVector3 zero(0.0f, 0.0f, 0.0f);
    st.m_mask = mask;
    st.m_kind = BSP_HIT_NONE;
    st.m_leaf = -1;
    st.m_point = zero;
    st.m_entity = nullptr;
    st.m_brush = -1;
    st.m_side = -1;
    st.m_haveContent = false;
    st.m_contentBefore = 0;
    st.m_contentAfter = 0;
    st.m_lastLeafOfContent = -1;
    st.m_offset = zero;
    st.m_brushStart = zero;
    st.m_brushEnd = zero;
    st.m_solidNormal = zero;
    st.m_haveSolidNormal = false;
}

// Counts a world hit that lies on no listed surface; logs the first few, then every 1024th.
void WarnHitWithoutSurface(uint32_t& count, const cBspTree::tRayState& st)
{
    ++count;
    if (count <= 16 || (count & 1023) == 0)
        LogPrintf(LOG_BSP,
                  "WARNING: ray hit in leaf %d at (%g %g %g) lies on no surface (%u so far)\n",
                  st.m_leaf, st.m_point.x, st.m_point.y, st.m_point.z, count);
}

void FillBrushHit(const cBspTree& tree, const cBspTree::tRayState& st, tRayHit* out)
{
    const tBspBrushSide& side = tree.m_brushSides[st.m_side];
    out->m_kind = BSP_HIT_BRUSH;
    out->m_leaf = st.m_leaf;
    out->m_point = st.m_point;
    out->m_surface = side.m_surface;
    out->m_brush = st.m_brush;
    out->m_normal = tree.m_planes[side.m_plane].m_normal;
}

void FillEntityHit(const cBspTree::tRayState& st, tRayHit* out)
{
    out->m_kind = BSP_HIT_ENTITY;
    out->m_leaf = st.m_leaf;
    out->m_point = st.m_point;
    out->m_entity = st.m_entity;
}

// A ray that starts inside a standing brush answers -1. Callers test the answer for truth and
// then read the record (a particle system looks for the floor under it), so the record says
// plainly that nothing was hit rather than keep whatever the caller's stack held.
void FillStartInside(const cBspTree::tRayState& st, const cVector3& start, tRayHit* out)
{
    out->m_kind = BSP_HIT_NONE;
    out->m_leaf = st.m_leaf;
    out->m_point = start;
    out->m_entity = nullptr;
    out->m_normal.Set(0.0f, 0.0f, 0.0f);
    out->m_surface = -1;
    out->m_brush = -1;
    out->m_contentBefore = 0;
    out->m_contentAfter = 0;
}
} // namespace

int cBspTree::RayHit(const cVector3& start, const cVector3& direction, float length, tRayHit* out,
                     int mask, int startLeaf)
{
    GUARD("cBspTree::RayHit");
    Count(BSP_COUNT_RAY_HITS);
    tRayState st;
    ClearState(st, mask);
    const cVector3 end = Along(start, direction, length);
    st.m_offset.Set(direction.x * m_brushOffset, direction.y * m_brushOffset,
                    direction.z * m_brushOffset);
    if (mask & BSP_MASK_VISITED)
        m_visitedLeafCount = 0;
    const int hit = RayHitWalk(st, start, end, startLeaf);
    m_lastRay.m_kind = st.m_kind;
    m_lastRay.m_leaf = st.m_leaf;
    m_lastRay.m_point = st.m_point;
    if (!hit)
        return 0;
    switch (st.m_kind)
    {
    case BSP_HIT_WORLD:
    case BSP_HIT_CONTENT:
    {
        const bool content = st.m_kind == BSP_HIT_CONTENT;
        int surface = -1;
        if (content || (mask & BSP_MASK_SURFACE))
        {
            surface = st.m_leaf >= 0 ? FindSurface(st.m_leaf, st.m_point) : -1;
            // Solid world with no surface listed there: still a hit, or shots and sight would
            // pass through the wall. A content change is only a hit with the surface its callers
            // use (the water's face for a splash): without one, none.
            if (surface == -1)
            {
                WarnHitWithoutSurface(m_hitsWithoutSurface, st);
                if (content)
                    return 0;
            }
        }
        out->m_kind = st.m_kind;
        out->m_leaf = st.m_leaf;
        out->m_point = st.m_point;
        out->m_surface = surface;
        if (surface != -1)
        {
            out->m_normal = m_planes[m_surfaces[surface].m_plane].m_normal;
            if (!content && (m_surfaces[surface].m_flags & BSP_SURF_SKY))
                out->m_kind = BSP_HIT_SKY;
        }
        else if (st.m_haveSolidNormal)
            out->m_normal = st.m_solidNormal;
        else
            out->m_normal.Set(0.0f, 0.0f, 0.0f);
        if (content)
        {
            out->m_contentBefore = st.m_contentBefore;
            out->m_contentAfter = st.m_contentAfter;
        }
        return 1;
    }
    case BSP_HIT_BRUSH:
        FillBrushHit(*this, st, out);
        return 1;
    case BSP_HIT_ENTITY:
        FillEntityHit(st, out);
        return 1;
    default:
        FillStartInside(st, start, out);
        return -1;
    }
    UNGUARD;
}

int cBspTree::RayHit2(const cVector3& start, const cVector3& direction, float length,
                      tRayHit* entry, tRayHit* exit, int mask)
{
    GUARD("cBspTree::RayHit2");
    Count(BSP_COUNT_RAY_HITS_IN_OUT);
    tRayState st;
    ClearState(st, mask);
    const cVector3 end = Along(start, direction, length);
    st.m_offset.Set(direction.x * 0.001f, direction.y * 0.001f, direction.z * 0.001f);
    exit->m_kind = BSP_HIT_NONE;
    if (mask & BSP_MASK_VISITED)
        m_visitedLeafCount = 0;
    if (!RayHitWalk(st, start, end))
        return 0;
    switch (st.m_kind)
    {
    case BSP_HIT_WORLD:
    {
        entry->m_kind = BSP_HIT_WORLD;
        entry->m_leaf = st.m_leaf;
        entry->m_point = st.m_point;
        entry->m_surface = -1;
        entry->m_normal = st.m_haveSolidNormal ? st.m_solidNormal : cVector3(0.0f, 0.0f, 0.0f);
        if (mask & BSP_MASK_SURFACE)
        {
            const int surface = st.m_leaf >= 0 ? FindSurface(st.m_leaf, st.m_point) : -1;
            if (surface == -1)
                WarnHitWithoutSurface(m_hitsWithoutSurface, st);
            else
            {
                entry->m_surface = surface;
                entry->m_normal = m_planes[m_surfaces[surface].m_plane].m_normal;
                if (m_surfaces[surface].m_flags & BSP_SURF_SKY)
                {
                    entry->m_kind = BSP_HIT_SKY;
                    return 1;
                }
            }
        }
        // The exit: the last leaf reached walking back from the far end to the entry.
        tRayState back;
        ClearState(back, mask);
        const cVector3 to(entry->m_point.x + st.m_offset.x, entry->m_point.y + st.m_offset.y,
                          entry->m_point.z + st.m_offset.z);
        RayHitLastRec(back, end, to, 0);
        if (back.m_leaf == -1)
            return 1;
        int surface = -1;
        if (mask & BSP_MASK_SURFACE)
        {
            surface = FindSurface(back.m_leaf, back.m_point);
            if (surface == -1)
                return 1;
        }
        exit->m_kind = BSP_HIT_WORLD;
        exit->m_leaf = back.m_leaf;
        exit->m_point = back.m_point;
        exit->m_surface = surface;
        exit->m_normal =
            surface != -1 ? m_planes[m_surfaces[surface].m_plane].m_normal : cVector3(0, 0, 0);
        return 1;
    }
    case BSP_HIT_BRUSH:
    {
        const tBspBrush& brush = m_brushes[st.m_brush];
        FillBrushHit(*this, st, entry);
        if (brush.m_flags & BSP_BRUSH_SINGLE_POLYGON)
        {
            if (brush.m_sideCount == 1)
                return 1;
            const tBspBrushSide& s0 = m_brushSides[brush.m_firstSide];
            const tBspBrushSide& s1 = m_brushSides[brush.m_firstSide + 1];
            const bool firstIsEntry = entry->m_surface >= 0 && s0.m_surface >= 0 &&
                                      m_surfaces[entry->m_surface].m_plane == s0.m_plane;
            const tBspBrushSide& other = firstIsEntry ? s1 : s0;
            exit->m_kind = BSP_HIT_BRUSH;
            exit->m_leaf = st.m_leaf;
            exit->m_point = st.m_point;
            exit->m_brush = st.m_brush;
            exit->m_surface = other.m_surface;
            exit->m_normal = other.m_surface >= 0
                                 ? m_planes[m_surfaces[other.m_surface].m_plane].m_normal
                                 : m_planes[other.m_plane].m_normal;
            return 1;
        }
        tRayHit out;
        if (RayHitBrush(st.m_brushEnd, entry->m_point, brush, &out) == 1)
        {
            const tBspBrushSide& exitSide = m_brushSides[out.m_side];
            exit->m_kind = BSP_HIT_BRUSH;
            exit->m_leaf = st.m_leaf;
            exit->m_point = out.m_point;
            exit->m_surface = exitSide.m_surface;
            exit->m_brush = st.m_brush;
            exit->m_normal = m_planes[exitSide.m_plane].m_normal;
        }
        return 1;
    }
    case BSP_HIT_CONTENT:
    {
        // As in RayHit: a content change without a surface at the point is no hit.
        const int surface = st.m_leaf >= 0 ? FindSurface(st.m_leaf, st.m_point) : -1;
        if (surface == -1)
        {
            WarnHitWithoutSurface(m_hitsWithoutSurface, st);
            return 0;
        }
        entry->m_kind = BSP_HIT_CONTENT;
        entry->m_leaf = st.m_leaf;
        entry->m_point = st.m_point;
        entry->m_surface = surface;
        entry->m_normal = m_planes[m_surfaces[surface].m_plane].m_normal;
        entry->m_contentBefore = st.m_contentBefore;
        entry->m_contentAfter = st.m_contentAfter;
        *exit = *entry;
        return 1;
    }
    case BSP_HIT_ENTITY:
        FillEntityHit(st, entry);
        return 1;
    default:
        FillStartInside(st, start, entry);
        return -1;
    }
    UNGUARD;
}

int cBspTree::RayHitLastSky(const cVector3& start, const cVector3& direction, float length,
                            tRayHit* out)
{
    GUARD("cBspTree::RayHitLastSky");
    if (m_nodeCount == 0)
        return 0;
    tRayState st;
    ClearState(st, 0);
    const cVector3 end = Along(start, direction, length);
    RayHitLastRec(st, start, end, 0);
    if (st.m_leaf == -1)
        return 0;
    const tBspLeaf& leaf = m_leaves[st.m_leaf];
    for (int s = leaf.m_firstSurface; s < leaf.m_firstSurface + leaf.m_surfaceCount; ++s)
    {
        const tBspSurface& surface = m_surfaces[s];
        if (!(surface.m_flags & BSP_SURF_SKY))
            continue;
        const tBspPlane& p = m_planes[surface.m_plane];
        const float denom = DotProduct(p.m_normal, direction);
        if (denom == 0.0f)
            continue;
        const float t = (p.m_dist - DotProduct(p.m_normal, start)) / denom;
        const cVector3 hit = Along(start, direction, t);
        if (InsidePolygon(GetSurfaceVertices(s), surface.m_vertexCount, p.m_type, hit))
        {
            out->m_point = hit;
            out->m_normal = p.m_normal;
            return 1;
        }
    }
    return 0;
    UNGUARD;
}

int cBspTree::Point2PointLeaf(const cVector3& start, const cVector3& end, int mask, int leafIndex)
{
    const tBspLeaf& leaf = m_leaves[leafIndex];
    const tSegmentBox segment(start, end);
    if (mask & BSP_MASK_ENTITIES)
    {
        const int side = GetBspSide();
        const tBspLinkPool& pool = m_pools[BSP_POOL_LEAF_ENTITY][side];
        for (int i = leaf.m_linkHead[side]; i != -1; i = pool.m_links[i].m_next)
        {
            cObjEntity* entity = pool.m_links[i].m_entity;
            if (!(EntProperties(entity) & kEntityRayVisible))
                continue;
            if (segment.Misses(EntBound(entity)))
            {
                Count(BSP_COUNT_RAY_HIT_AABB);
                continue;
            }
            if (RayHitAABB(start, end, EntBound(entity), nullptr) != 0 &&
                entity->Point2Point(start, end) == 0)
                return 0;
        }
    }
    if (mask & BSP_MASK_BRUSHES)
    {
        for (int g = leaf.m_firstGroup; g < leaf.m_firstGroup + leaf.m_groupCount; ++g)
        {
            const tBspBrushGroup& group = m_brushGroups[g];
            if (segment.Misses(group.m_bounds))
            {
                Count(BSP_COUNT_RAY_HIT_AABB);
                continue;
            }
            if (RayHitAABB(start, end, group.m_bounds, nullptr) == 0)
                continue;
            for (int b = group.m_firstBrush; b < group.m_firstBrush + group.m_brushCount; ++b)
            {
                const tBspBrush& brush = m_brushes[b];
                if (!(brush.m_flags & BSP_BRUSH_STANDING) ||
                    (brush.m_flags & BSP_BRUSH_CONTENT_BITS & ~mask))
                    continue;
                if (RayHitBrush(start, end, brush, nullptr) != 0)
                    return 0;
            }
        }
    }
    return 1;
}

int cBspTree::Point2PointRec(cVector3 start, cVector3 end, int mask, int node)
{
    if (node < 0)
        return Point2PointLeaf(start, end, mask, -(node + 1));
    const tBspNode& n = m_nodes[node];
    const tBspPlane& p = m_planes[n.m_plane];
    const float ds = NodeDist(p, start), de = NodeDist(p, end);
    if (OneSide(ds, de))
    {
        const int child = SideOf(ds, de) > 0.0f ? n.m_children[0] : n.m_children[1];
        return child == 0 ? 0 : Point2PointRec(start, end, mask, child);
    }
    const cVector3 mid = Split(p, start, end, ds, de);
    const int nearSide = ds > 0.0f ? 0 : 1;
    if (n.m_children[nearSide] == 0 || !Point2PointRec(start, mid, mask, n.m_children[nearSide]))
        return 0;
    if (n.m_children[nearSide ^ 1] == 0)
        return 0;
    return Point2PointRec(mid, end, mask, n.m_children[nearSide ^ 1]);
}

int cBspTree::Point2Point(const cVector3& from, const cVector3& to, int mask)
{
    GUARD("cBspTree::Point2Point");
    Count(BSP_COUNT_POINT_TO_POINT);
    if (m_nodeCount == 0)
        return 0;
    return Point2PointRec(from, to, mask, 0);
    UNGUARD;
}
