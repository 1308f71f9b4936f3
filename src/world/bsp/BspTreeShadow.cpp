// cBspTree: projecting a model's shadow onto the visible level. For one light it gives the light
// camera (an orthographic view from the top of the shadow box along the light) and the receiver
// geometry: the visible surfaces and brush sides inside the convex volume the box's top
// rectangle sweeps along the light, cut to that volume, faded with depth and mapped onto the
// shadow texture.

#include "foundation/debug/Guard.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstring>

// Both light entry points first fit a camera to the box in LightCamera, then sweep its top
// rectangle along the light and gather what lies in the sweep. DirProjectWinding goes down from
// visible leaves to groups, brushes and surfaces, passing each level the mask of planes still
// worth testing, and BuildReceivers turns the resulting polygons into vertices and indices. Only
// surfaces stamped with the current m_frameCounter are taken, so the visibility walk has to run
// earlier in the same frame. The finished geometry stays in buffers owned by the tree, which the
// next projection that builds receivers overwrites.
struct tShadowWork
{
    // Normals point out of the volume, so a point is inside while normal · p <= dist. Plane 0 is
    // the top rectangle, 1 the depth limit, 2 to 5 the sides through the rectangle's edges, 6 to 8
    // the box faces turned towards the light.
    tBspPlane m_planes[9];
    // A cheap axis-aligned bound of the volume, tested before the nine planes.
    tAABB m_search;
    cVector3 m_L;
    int32_t m_frame;
};

namespace
{
// One bit for each entry of m_planes; a set bit means the plane may still cut the box at hand.
constexpr int kAllShadowPlanes = 0x1ff;

// Corner of the box (minimum x, y, z, maximum x, y, z) farthest along v.
cVector3 FarCorner(const float* box, const cVector3& v)
{
    return cVector3(v.x >= 0.0f ? box[3] : box[0], v.y >= 0.0f ? box[4] : box[1],
                    v.z >= 0.0f ? box[5] : box[2]);
}

// The test is conservative: a box beyond one corner of the volume can be outside it without being
// wholly outside a single plane, and is then kept.
bool OutsideAnyShadow(const float* box, const tBspPlane* planes, int mask)
{
    for (int i = 0; i < 9; ++i)
        if ((mask & (1 << i)) && BoxOutsidePlane(box, &planes[i]))
            return true;
    return false;
}

// Clears the bit of each plane the box lies wholly behind. Whatever the box contains is behind
// that plane too, so the contents need no test against it; a result of 0 means no plane can cut
// them.
int NarrowShadow(const float* box, const tBspPlane* planes, int mask)
{
    for (int i = 0; i < 9; ++i)
        if ((mask & (1 << i)) && BoxInsidePlane(box, &planes[i]))
            mask &= ~(1 << i);
    return mask;
}

// The comparisons are strict, so boxes that only touch do not overlap. A flat box still counts
// when it lies strictly between the limits: y 0 to 0 overlaps y -1 to 5.
bool BoxesOverlap(const float* a, const tAABB& b)
{
    return a[3] > b.m_min.x && a[0] < b.m_max.x && a[4] > b.m_min.y && a[1] < b.m_max.y &&
           a[5] > b.m_min.z && a[2] < b.m_max.z;
}

void SetPlane(tBspPlane& p, const cVector3& normal, float dist)
{
    p.m_normal = normal;
    p.m_dist = dist;
    // Type 3 marks a plane that is not tied to one axis. The sign bits must match the normal,
    // because BoxOutsidePlane and BoxInsidePlane choose their box corners by them.
    p.m_type = 3;
    p.m_signBits = (uint16_t)GetSignBits(normal);
}

// The light camera of direction L over the box; fills the record and gives w, C and the half
// extents.
void LightCamera(const cVector3& L, const float* box, tShadowProjection* out, float* C,
                 float* Z, float* W)
{
    const cVector3 w = VectorNegate(L);
    const cVector3 c((box[0] + box[3]) * 0.5f, (box[1] + box[4]) * 0.5f, (box[2] + box[5]) * 0.5f);
    *C = DotProduct(w, FarCorner(box, w));
    // F is the box centre moved along w onto the plane w · p = C, which touches the box at its
    // corner nearest the light. For L = (0, -1, 0) and a box from 0 to 2 on each axis, C is 2 and
    // F is (1, 2, 1).
    cVector3 F(0.0f, 0.0f, 0.0f);
    const float ww = DotProduct(w, w);
    if (ww != 0.0f)
        F = VectorAdd(c, VectorScale(w, (*C - DotProduct(w, c)) / ww));
    // A light straight up or down has no horizontal part: the world x axis stands in for it.
    cVector3 E(L.x, 0.0f, L.z);
    if (!E.Normalize())
        E.Set(1.0f, 0.0f, 0.0f);
    // A is horizontal and at right angles to L, so B has the length of L and the axes are of unit
    // length only when L is.
    const cVector3 A = CrossProduct(g_axisY, E);
    const cVector3 B = CrossProduct(L, A);
    *Z = DotProduct(A, FarCorner(box, A)) - DotProduct(A, c);
    *W = DotProduct(B, FarCorner(box, B)) - DotProduct(B, c);
    // The receiver lists start empty, so a caller that stops after the camera still leaves a valid
    // record.
    out->m_vertexCount = 0;
    out->m_vertices = nullptr;
    out->m_indexCount = 0;
    out->m_indices = nullptr;
    out->m_eye = F;
    out->m_axisA = A;
    out->m_axisB = B;
    out->m_direction = L;
    out->m_width = 2.0f * *Z;
    out->m_height = 2.0f * *W;
}
} // namespace

// Keeps the part of a convex polygon with normal · p <= dist and returns its point count, 0 when
// nothing is left. The output must not be the input array, since later edges still read it. Points
// beyond the capacity are dropped.
int ClipWinding(const cVector3* winding, int count, const cVector3& normal, float dist,
                cVector3* out, int capacity)
{
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        const cVector3& a = winding[i];
        const cVector3& b = winding[(i + 1) % count];
        const float da = DotProduct(normal, a) - dist;
        const float db = DotProduct(normal, b) - dist;
        if (da <= 0.0f && n < capacity)
            out[n++] = a;
        // Both comparisons are strict, so a corner exactly on the plane is kept once by the test
        // above and adds no second point here. With da = 3 and db = -1 the crossing lies 3/4 of
        // the way from a to b.
        if (((da > 0.0f && db < 0.0f) || (da < 0.0f && db > 0.0f)) && n < capacity)
            out[n++] = VectorAdd(a, VectorScale(VectorSubtract(b, a), da / (da - db)));
    }
    return n;
}

// The receiving polygon of a surface, or 0 when it receives nothing here.
int cBspTree::ShadowSurfaceTaken(int s, const cVector3& L, int mask, const tShadowWork& work)
{
    // The result is a plane mask, not a polygon: -1 rejects the surface, while 0 accepts it as
    // needing no cut. Callers therefore have to test for >= 0. Surfaces whose normal points along
    // the light are turned away from it and are rejected.
    const tBspSurface& surface = m_surfaces[s];
    if ((surface.m_flags & (BSP_SURF_SKY | BSP_SURF_INVISIBLE | BSP_SURF_WATER)) ||
        surface.m_frame != work.m_frame ||
        DotProduct(m_planes[surface.m_plane].m_normal, L) > 0.0f)
        return -1;
    int own = mask;
    if (mask)
    {
        float box[6];
        AABBToFloats(surface.m_bounds, box);
        if (!BoxesOverlap(box, work.m_search) || OutsideAnyShadow(box, work.m_planes, mask))
            return -1;
        own = NarrowShadow(box, work.m_planes, mask);
    }
    // The caller copies the outline into an array sized from kShadowMaxWinding, so a longer one
    // must not get through.
    if (surface.m_vertexCount > kShadowMaxWinding || surface.m_vertexCount < 3)
        return -1;
    return own;
}

void cBspTree::DirProjectWinding(const cVector3& L, const cVector3* winding, float depth,
                                 const float* box, int cut, tShadowPolygon* polygons,
                                 cVector3* points, int* polygonCount, int* pointCount)
{
    GUARD("cBspTree::DirProjectWinding");
    if (!polygonCount || !pointCount)
        return;
    // The two counts carry the array capacities in and the used sizes out, so they have to be read
    // before they are zeroed.
    const int polygonCapacity = *polygonCount, pointCapacity = *pointCount;
    *polygonCount = 0;
    *pointCount = 0;
    if (polygonCapacity <= 0 || pointCapacity < 3 || !polygons || !points || !winding || !box)
        return;

    tShadowWork work;
    work.m_L = L;
    work.m_frame = (int32_t)m_frameCounter;
    tBspPlane plane0;
    MakePlane(winding[0], winding[1], winding[2], plane0);
    // The rectangle must face the light; otherwise planes 0 and 1 would enclose the wrong side of
    // it.
    if (DotProduct(plane0.m_normal, L) > 0.0f)
        return;
    SetPlane(work.m_planes[0], plane0.m_normal, plane0.m_dist);
    // With the top at y = 2 facing up and a depth of 5, the normal is (0, -1, 0) and the distance
    // 5 - 2 = 3, which keeps y >= -3.
    SetPlane(work.m_planes[1], VectorNegate(plane0.m_normal), depth - plane0.m_dist);
    for (int i = 0; i < 4; ++i)
    {
        // The edge runs from the next corner back to this one, so that its cross product with L
        // points outwards for the corner order Rectangle produces. Reversing that order would turn
        // all four sides inwards.
        cVector3 e = VectorSubtract(winding[i], winding[(i + 1) & 3]);
        e.Normalize();
        const cVector3 n = CrossProduct(e, L);
        SetPlane(work.m_planes[2 + i], n, DotProduct(n, winding[i]));
    }
    for (int k = 0; k < 3; ++k)
    {
        cVector3 n(0.0f, 0.0f, 0.0f);
        // On each axis the face the light meets first bounds the volume, which keeps out geometry
        // lying between the light and the box.
        if (L[k] >= 0.0f)
        {
            n[k] = -1.0f;
            SetPlane(work.m_planes[6 + k], n, -box[k]);
        }
        else
        {
            n[k] = 1.0f;
            SetPlane(work.m_planes[6 + k], n, box[3 + k]);
        }
    }
    // The search box runs from the box corner nearest the light to the winding moved along L
    // onto the depth limit.
    const cVector3 corner(L.x >= 0.0f ? box[0] : box[3], L.y >= 0.0f ? box[1] : box[4],
                          L.z >= 0.0f ? box[2] : box[5]);
    work.m_search = tAABB{corner, corner};
    const tBspPlane& limit = work.m_planes[1];
    const float along = DotProduct(limit.m_normal, L);
    if (along != 0.0f)
        for (int i = 0; i < 4; ++i)
        {
            // The step along L that brings this corner onto the depth limit. In the example of y =
            // 2 and depth 5 with L straight down, t = (3 + 2) / 1 = 5.
            const float t = (limit.m_dist - DotProduct(limit.m_normal, winding[i])) / along;
            const cVector3 q = VectorAdd(winding[i], VectorScale(L, t));
            for (int k = 0; k < 3; ++k)
            {
                if (q[k] < work.m_search.m_min[k])
                    work.m_search.m_min[k] = q[k];
                if (q[k] > work.m_search.m_max[k])
                    work.m_search.m_max[k] = q[k];
            }
        }

    cVector3 polygon[kShadowMaxWinding + 16];
    cVector3 clipped[kShadowMaxWinding + 16];
    // Appends one receiver; false when the collection has to end.
    auto take = [&](int s, int own, const cVector3& normal) -> bool
    {
        const tBspVertex* v = GetSurfaceVertices(s);
        int n = m_surfaces[s].m_vertexCount;
        for (int k = 0; k < n; ++k)
            polygon[k] = v[k].m_pos;
        // Bit 0 is masked off, so the top plane rejects boxes but never cuts a polygon. A receiver
        // crossing it keeps its part above the rectangle.
        const int clipMask = own & 0x1fe;
        bool wasCut = false;
        if (cut && clipMask)
            for (int p = 1; p < 9 && n >= 3; ++p)
                if (clipMask & (1 << p))
                {
                    // Each plane adds at most one point to a convex outline, so the 16 spare
                    // entries cover the eight possible cuts.
                    n = ClipWinding(polygon, n, work.m_planes[p].m_normal, work.m_planes[p].m_dist,
                                    clipped, kShadowMaxWinding + 16);
                    memcpy(polygon, clipped, sizeof(cVector3) * n);
                    wasCut = true;
                }
        if (n < 3)
            return true;
        // A polygon that does not fit is left out whole and ends the collection; those already
        // stored stay valid, as the counts are updated only after this check.
        if (*pointCount + n > pointCapacity)
            return false;
        tShadowPolygon& record = polygons[(*polygonCount)++];
        record.m_pointCount = n;
        record.m_firstPoint = *pointCount;
        // The colour tells whether a clipping pass ran, even one that removed nothing.
        record.m_colour = wasCut ? 0xffff0000u : 0xff00ff00u;
        // The points are lifted slightly off their surface along its normal, so the copy is not
        // coplanar with it.
        for (int k = 0; k < n; ++k)
            points[(*pointCount)++] = VectorAdd(polygon[k], VectorScale(normal, 0.01f));
        return *polygonCount < polygonCapacity && *pointCount < pointCapacity;
    };

    for (int i = 0; i < m_visibleLeafCount; ++i)
    {
        const int l = m_visibleLeaves[i];
        if (l < 0 || l >= m_leafCount)
            continue;
        const tBspLeaf& leaf = m_leaves[l];
        float lbox[6];
        AABBToFloats(leaf.m_bounds, lbox);
        if (!BoxesOverlap(lbox, work.m_search) || OutsideAnyShadow(lbox, work.m_planes, kAllShadowPlanes))
            continue;
        const int mask = NarrowShadow(lbox, work.m_planes, kAllShadowPlanes);
        for (int s = leaf.m_firstSurface; s < leaf.m_firstSurface + leaf.m_surfaceCount; ++s)
        {
            const int own = ShadowSurfaceTaken(s, L, mask, work);
            if (own >= 0 && !take(s, own, m_planes[m_surfaces[s].m_plane].m_normal))
                return;
        }
        for (int g = leaf.m_firstGroup; g < leaf.m_firstGroup + leaf.m_groupCount; ++g)
        {
            const tBspBrushGroup& group = m_brushGroups[g];
            // MarkZoneRec stamps groups and brushes as well as surfaces; an old stamp means the
            // group was not reached in this frame.
            if (group.m_frame != work.m_frame)
                continue;
            float gbox[6];
            AABBToFloats(group.m_bounds, gbox);
            int groupMask = mask;
            if (mask)
            {
                if (!BoxesOverlap(gbox, work.m_search) || OutsideAnyShadow(gbox, work.m_planes, mask))
                    continue;
                groupMask = NarrowShadow(gbox, work.m_planes, mask);
            }
            for (int b = group.m_firstBrush; b < group.m_firstBrush + group.m_brushCount; ++b)
            {
                const tBspBrush& brush = m_brushes[b];
                if ((brush.m_flags & (BSP_BRUSH_TRANSLUCENT | BSP_BRUSH_CONTENT_8 |
                                      BSP_BRUSH_NO_SHADOW_COPY)) ||
                    brush.m_frame != work.m_frame)
                    continue;
                float bbox[6];
                AABBToFloats(brush.m_bounds, bbox);
                int brushMask = groupMask;
                // A mask of 0 means an enclosing box was already inside all nine planes, so the
                // tests are skipped from here down.
                if (groupMask)
                {
                    if (!BoxesOverlap(bbox, work.m_search) ||
                        OutsideAnyShadow(bbox, work.m_planes, groupMask))
                        continue;
                    brushMask = NarrowShadow(bbox, work.m_planes, groupMask);
                }
                for (int k = brush.m_firstSide; k < brush.m_firstSide + brush.m_sideCount; ++k)
                {
                    const int s = m_brushSides[k].m_surface;
                    if (s < 0)
                        continue;
                    const int own = ShadowSurfaceTaken(s, L, brushMask, work);
                    if (own >= 0 && !take(s, own, m_planes[m_surfaces[s].m_plane].m_normal))
                        return;
                }
            }
        }
    }
    UNGUARD;
}

namespace
{
// Vertices and fan indices of the receivers into the tree's buffers.
void BuildReceivers(cBspTree& tree, const cVector3& L, float depth, float C, float S, float Z,
                    float W, const cVector3* winding, const float* box, tShadowProjection* out)
{
    tShadowPolygon polygons[kShadowMaxPolygons];
    cVector3 points[kShadowMaxVertices];
    int polygonCount = kShadowMaxPolygons, pointCount = kShadowMaxVertices;
    tree.DirProjectWinding(L, winding, depth, box, 1, polygons, points, &polygonCount, &pointCount);
    const cVector3 w = VectorNegate(L);
    int vertices = 0, indices = 0;
    for (int p = 0; p < polygonCount; ++p)
    {
        const tShadowPolygon& polygon = polygons[p];
        const int first = vertices;
        for (int k = 0; k < polygon.m_pointCount; ++k)
        {
            const cVector3& point = points[polygon.m_firstPoint + k];
            tShadowVertex& v = tree.m_shadowVertices[vertices++];
            v.m_pos = point;
            // The fade can pass 255 above the top plane (a point light below it): clamped.
            float alpha = (DotProduct(w, point) - (C - depth)) * S;
            // Written as a negated comparison so that a NaN also becomes 0 before the cast to an
            // integer.
            if (!(alpha > 0.0f))
                alpha = 0.0f;
            if (alpha > 255.0f)
                alpha = 255.0f;
            v.m_colour = (uint32_t)alpha << 24;
            const cVector3 d = VectorSubtract(point, out->m_eye);
            // The eye maps to the middle of the texture, and moving Z along A gives u = 1 while
            // moving W along B gives v = 0. A box with no extent on an axis uses 0.5 instead of
            // dividing by zero.
            v.m_u = Z != 0.0f ? 0.5f + DotProduct(d, out->m_axisA) / (2.0f * Z) : 0.5f;
            v.m_v = W != 0.0f ? 0.5f - DotProduct(d, out->m_axisB) / (2.0f * W) : 0.5f;
        }
        // A fan around the first point, which is enough because the clipped outlines are convex: 5
        // points give the triangles 0 1 2, 0 2 3 and 0 3 4.
        for (int k = 0; k + 2 < polygon.m_pointCount; ++k)
        {
            tree.m_shadowIndices[indices++] = (uint16_t)first;
            tree.m_shadowIndices[indices++] = (uint16_t)(first + k + 1);
            tree.m_shadowIndices[indices++] = (uint16_t)(first + k + 2);
        }
    }
    out->m_vertexCount = vertices;
    // The record borrows the tree's arrays, so it has to be used before the next call that builds
    // receivers.
    out->m_vertices = tree.m_shadowVertices;
    out->m_indexCount = indices;
    out->m_indices = tree.m_shadowIndices;
}

// Corners of the camera's rectangle on the top plane, in order around it. DirProjectWinding relies
// on this order for its outward side planes.
void Rectangle(const tShadowProjection& r, float Z, float W, cVector3* c)
{
    const cVector3 b = VectorScale(r.m_axisB, W), a = VectorScale(r.m_axisA, Z);
    c[0] = VectorSubtract(VectorAdd(r.m_eye, b), a);
    c[1] = VectorAdd(VectorAdd(r.m_eye, b), a);
    c[2] = VectorAdd(VectorSubtract(r.m_eye, b), a);
    c[3] = VectorSubtract(VectorSubtract(r.m_eye, b), a);
}
} // namespace

// The direction must come in at unit length: it is not normalised here, and the second axis and
// its extent grow with it.
void cBspTree::DirLightProjectBound(const cVector3& direction, float depth, int, const float* box,
                                    tShadowProjection* out, int receivers)
{
    GUARD("cBspTree::DirLightProjectBound");
    if (!out || !box)
        return;
    float C, Z, W;
    LightCamera(direction, box, out, &C, &Z, &W);
    if (!receivers || !(depth > 0.0f))
        return;
    cVector3 winding[4];
    Rectangle(*out, Z, W, winding);
    // The scale gives alpha 192 at the top plane and 0 at the depth limit. With a depth of 5 it is
    // 38.4, so a point 2.5 below the top gets 96.
    BuildReceivers(*this, direction, depth, C, 192.0f / depth, Z, W, winding, box, out);
    UNGUARD;
}

// The point light is treated as a parallel one, shining from its position towards the box centre,
// so range and fade are measured along that single direction and not radially.
void cBspTree::PointLightProjectBound(const cVector3& position, float range, int, const float* box,
                                      tShadowProjection* out, int receivers)
{
    GUARD("cBspTree::PointLightProjectBound");
    if (!out || !box)
        return;
    const cVector3 c((box[0] + box[3]) * 0.5f, (box[1] + box[4]) * 0.5f, (box[2] + box[5]) * 0.5f);
    cVector3 L = VectorSubtract(c, position);
    // A light at the box centre projects straight down.
    if (!L.Normalize())
        L = g_axisNegY;
    if (position.y <= box[1])
    {
        if (position.y > box[1] - 0.3f)
        {
            // Blends from a fixed downward slope to the true direction over the 0.3 below the box.
            // Level with the bottom the factor is 0 and L.y is -0.2; at 0.15 below it is one half,
            // so an L.y of 0.6 becomes 0.8 * 0.5 - 0.2 = 0.2.
            L.y = (L.y + 0.2f) * (position.y - box[1]) * -3.3333333f - 0.2f;
            L.Normalize();
        }
    }
    else if (L.y > -0.2f)
    {
        // A light above the box's bottom keeps its heading but is made to shine at least 0.2 down
        // for each unit across, which bounds how far the shadow stretches.
        cVector3 h(L.x, 0.0f, L.z);
        h.Normalize();
        L.Set(h.x, -0.2f, h.z);
        L.Normalize();
    }
    float C, Z, W;
    LightCamera(L, box, out, &C, &Z, &W);
    if (!receivers || !(range > 0.0f))
        return;
    // h is the light's height over the top plane, and depth is what remains of the range below it.
    // For a range of 10 and h = 4 the depth is 6, and alpha at the top is 6 * 25.5 = 153. A light
    // under the plane has a negative h, so the depth exceeds the range.
    const float h = DotProduct(VectorNegate(L), position) - C;
    const float depth = range - h;
    cVector3 winding[4];
    Rectangle(*out, Z, W, winding);
    BuildReceivers(*this, L, depth, C, 255.0f / range, Z, W, winding, box, out);
    UNGUARD;
}
