// Decal clipping: SplitRect, GetLeafs, CutPolyByPoly and CutPolyByPlane.

#include "world/decal/DecalClip.h"

#include "foundation/debug/Guard.h"
#include "foundation/math/MathUtil.h"
#include "world/bsp/BspBox.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstring>

namespace
{
// Surfaces facing the hit normal within 45 degrees take the decal.
constexpr float kCos45 = 0.70710677f;

template <class V> V Interpolate(const V& a, const V& b, float t);

template <> tDecalVertex Interpolate(const tDecalVertex& a, const tDecalVertex& b, float t)
{
    tDecalVertex v;
    v.m_pos.Set(a.m_pos.x + (b.m_pos.x - a.m_pos.x) * t, a.m_pos.y + (b.m_pos.y - a.m_pos.y) * t,
                a.m_pos.z + (b.m_pos.z - a.m_pos.z) * t);
    v.m_colour = a.m_colour;
    v.m_u = a.m_u + (b.m_u - a.m_u) * t;
    v.m_v = a.m_v + (b.m_v - a.m_v) * t;
    return v;
}

bool BoundsOverlap(const tAABB& b, const float box[6])
{
    return b.m_max.x > box[0] && b.m_min.x < box[3] && b.m_max.y > box[1] && b.m_min.y < box[4] &&
           b.m_max.z > box[2] && b.m_min.z < box[5];
}
} // namespace

int CutPolyByPlane(const tPlane& plane, int count, const tDecalVertex* in, int* outCount,
                   tDecalVertex* out)
{
    int n = 0;
    if (count >= 3)
    {
        float d[kMaxSplitVerts];
        if (count > kMaxSplitVerts)
            count = kMaxSplitVerts;
        const cVector3 onPlane = VectorScale(plane.m_normal, plane.m_dist);
        for (int i = 0; i < count; ++i)
            d[i] = DotProduct(VectorSubtract(in[i].m_pos, onPlane), plane.m_normal);
        for (int i = 0; i < count && n < kMaxSplitVerts; ++i)
        {
            const int j = (i + 1) % count;
            if (d[i] >= 0.0f)
                out[n++] = in[i];
            const bool crosses = (d[i] > 0.0f && d[j] < 0.0f) || (d[i] < 0.0f && d[j] > 0.0f);
            if (crosses && n < kMaxSplitVerts)
            {
                const float t = fabsf(d[i]) / (fabsf(d[i]) + fabsf(d[j]));
                out[n++] = Interpolate(in[i], in[j], t);
            }
        }
    }
    *outCount = n;
    return n;
}

int CutPolyByPoly(int pointCount, const float* points, int* inOutCount, tDecalVertex* a,
                  int* outCount, tDecalVertex* b)
{
    if (pointCount > kMaxSplitVerts)
        pointCount = kMaxSplitVerts;
    int count = *inOutCount > kMaxSplitVerts ? kMaxSplitVerts : *inOutCount;
    tDecalVertex* current = a;
    tDecalVertex* other = b;
    auto point = [&](int i)
    {
        const float* p = points + 3 * (i % pointCount);
        return cVector3(p[0], p[1], p[2]);
    };
    for (int i = 0; i < pointCount && count > 0; ++i)
    {
        const cVector3 pa = point(i), pb = point(i + 1), pc = point(i + 2);
        const cVector3 e1 = VectorSubtract(pb, pa), e2 = VectorSubtract(pc, pb);
        // The turn at pb, |e1 x e2| / (|e1| |e2|), is the sine of the angle between the edges:
        // too small (or an edge of no length) and the edge has no plane of its own. Compared
        // squared, and the edge's normal (the polygon's normal x e1) normalised once, so that an
        // edge costs one square root instead of five.
        const cVector3 n = CrossProduct(e1, e2);
        if (DotProduct(n, n) <= 0.0002f * 0.0002f * DotProduct(e1, e1) * DotProduct(e2, e2))
            continue;
        cVector3 edgeNormal = CrossProduct(n, e1);
        edgeNormal.Normalize();
        if (DotProduct(edgeNormal, edgeNormal) < 0.0001f)
            continue;
        tPlane plane;
        MakePlane(edgeNormal, pa, plane);
        int cut = 0;
        CutPolyByPlane(plane, count, current, &cut, other);
        count = cut;
        tDecalVertex* swap = current;
        current = other;
        other = swap;
    }
    if (current == a)
        memcpy(b, a, sizeof(tDecalVertex) * (size_t)count);
    *inOutCount = count;
    *outCount = count;
    return count;
}

int* GetLeafs(cBspTree* tree, int startLeaf, int* count, int* leaves, float minX, float minY,
              float minZ, float maxX, float maxY, float maxZ)
{
    GUARD("GetLeafs");
    *count = 0;
    if (!tree)
    {
        cDebugSystem::AssertHelper("bsp!=NULL", __FILE__, __LINE__);
        return leaves;
    }
    if (startLeaf < 0 || startLeaf >= tree->m_leafCount)
        return leaves;
    const float box[6] = {minX, minY, minZ, maxX, maxY, maxZ};
    int n = 0;
    leaves[n++] = startLeaf;
    for (int k = 0; k < n && n < kMaxSplitLeaves; ++k)
    {
        const int leaf = leaves[k];
        const int32_t* portals = tree->GetLeafPortals(leaf);
        for (int p = 0; p < tree->m_leaves[leaf].m_portalCount && n < kMaxSplitLeaves; ++p)
        {
            const int index = portals[p];
            if (index < 0 || index >= tree->m_portalCount)
                continue;
            const tBspPortal& portal = tree->m_portals[index];
            if (!BoundsOverlap(portal.m_bounds, box))
                continue;
            const int other = portal.m_leaf[0] == leaf ? portal.m_leaf[1] : portal.m_leaf[0];
            if (other < 0 || other >= tree->m_leafCount)
                continue;
            bool listed = false;
            for (int i = 0; i < n && !listed; ++i)
                listed = leaves[i] == other;
            if (!listed)
                leaves[n++] = other;
        }
    }
    *count = n;
    return leaves;
    UNGUARD;
}

void SplitRect(cBspTree* tree, int leaf, int surface, const cVector3* point,
               const cVector3* normal, int shader, const float* rect, float h, float angle,
               uint32_t colour, int* pieceCount, tDecalPiece* pieces, tDecalVertex* vertices)
{
    GUARD("SplitRect");
    *pieceCount = 0;
    if (!tree || leaf < 0 || leaf >= tree->m_leafCount || surface < 0 ||
        surface >= tree->m_surfaceCount || shader < 0)
        return;
    const cVector3 p = *point, nrm = *normal;

    // Placement: the turn about the square's own z, then the normal's orientation, then the
    // move to the hit point.
    cMatrix4 spin;
    const float a = angle * kDegToRad, s = sinf(a), c = cosf(a);
    spin.SetIdentity();
    spin.m[0][0] = c;
    spin.m[0][1] = s;
    spin.m[1][0] = -s;
    spin.m[1][1] = c;
    cMatrix4 orient;
    const float l = nrm.Length();
    if (l == 0.0f)
        orient.SetIdentity();
    else
    {
        const float hxz = sqrtf(nrm.x * nrm.x + nrm.z * nrm.z);
        const float sinYaw = hxz == 0.0f ? 0.0f : nrm.x / hxz;
        const float cosYaw = hxz == 0.0f ? 1.0f : nrm.z / hxz;
        orient.SetRotationXY(-nrm.y / l, hxz / l, sinYaw, cosYaw);
    }
    cMatrix4 place;
    MultiplyMatrices(spin, orient, place);
    place.SetTranslation(p);

    tDecalVertex square[4];
    const float corners[4][2] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}};
    const float uv[4][2] = {{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]},
                            {rect[0], rect[3]}};
    for (int k = 0; k < 4; ++k)
    {
        TransformPoint(cVector3(corners[k][0], corners[k][1], 0.0f), place, square[k].m_pos);
        square[k].m_colour = colour;
        square[k].m_u = uv[k][0];
        square[k].m_v = uv[k][1];
    }

    // Twice as deep below the point as above it.
    const float r = 1.41421356f * h;
    const float box[6] = {p.x - r, p.y - 2.0f * h, p.z - r, p.x + r, p.y + h, p.z + r};
    int leaves[kMaxSplitLeaves];
    int leafCount = 0;
    GetLeafs(tree, leaf, &leafCount, leaves, box[0], box[1], box[2], box[3], box[4], box[5]);

    // Work buffers on the stack (2 KB): a decal is laid many times a second.
    tDecalVertex bufA[kMaxSplitVerts], bufB[kMaxSplitVerts];
    float outline[3 * kMaxSplitVerts];
    int pieceN = 0, vertexN = 0;

    auto take = [&](int fromLeaf, int s) -> bool
    {
        if (s < 0 || s >= tree->m_surfaceCount)
            return true;
        const tBspSurface& surf = tree->m_surfaces[s];
        if (!BoundsOverlap(surf.m_bounds, box))
            return true;
        const tBspPlane& plane = tree->m_planes[surf.m_plane];
        if (DotProduct(plane.m_normal, nrm) < kCos45)
            return true;
        const int points = surf.m_vertexCount < kMaxSplitVerts ? surf.m_vertexCount : kMaxSplitVerts;
        if (points < 3)
            return true;
        const tBspVertex* sv = tree->GetSurfaceVertices(s);
        for (int i = 0; i < points; ++i)
        {
            outline[3 * i] = sv[i].m_pos.x;
            outline[3 * i + 1] = sv[i].m_pos.y;
            outline[3 * i + 2] = sv[i].m_pos.z;
        }
        for (int k = 0; k < 4; ++k)
        {
            bufA[k] = square[k];
            const float d = DotProduct(square[k].m_pos, plane.m_normal) - plane.m_dist;
            bufA[k].m_pos = VectorSubtract(square[k].m_pos, VectorScale(plane.m_normal, d));
        }
        int count = 4, result = 0;
        CutPolyByPoly(points, outline, &count, bufA, &result, bufB);
        if (result > kMaxSplitVerts)
            cDebugSystem::AssertHelper("nVertsR<=MAXSPLITVERTS", __FILE__, __LINE__);
        if (result >= 3)
        {
            const cVector3 lift = VectorScale(plane.m_normal, kDecalLift);
            tDecalPiece& piece = pieces[pieceN++];
            piece.m_leaf = fromLeaf;
            piece.m_surface = s;
            piece.m_firstVertex = vertexN;
            piece.m_vertexCount = result;
            for (int i = 0; i < result; ++i)
            {
                vertices[vertexN] = bufB[i];
                vertices[vertexN].m_pos = VectorAdd(bufB[i].m_pos, lift);
                ++vertexN;
            }
        }
        return pieceN < kMaxSplitPieces;
    };

    bool going = true;
    for (int li = 0; li < leafCount && going; ++li)
    {
        const tBspLeaf& lf = tree->m_leaves[leaves[li]];
        for (int s = lf.m_firstSurface; s < lf.m_firstSurface + lf.m_surfaceCount && going; ++s)
            going = take(leaves[li], s);
        for (int g = lf.m_firstGroup; g < lf.m_firstGroup + lf.m_groupCount && going; ++g)
        {
            const tBspBrushGroup& group = tree->m_brushGroups[g];
            if (!BoundsOverlap(group.m_bounds, box))
                continue;
            for (int b = group.m_firstBrush; b < group.m_firstBrush + group.m_brushCount && going;
                 ++b)
            {
                const tBspBrush& brush = tree->m_brushes[b];
                if (!(brush.m_flags & BSP_BRUSH_STANDING) || (brush.m_flags & BSP_BRUSH_CONTENT_8) ||
                    !BoundsOverlap(brush.m_bounds, box))
                    continue;
                for (int k = 0; k < brush.m_sideCount && going; ++k)
                {
                    const int side = tree->m_brushSides[brush.m_firstSide + k].m_surface;
                    if (side >= 0)
                        going = take(leaves[li], side);
                }
            }
        }
    }
    *pieceCount = pieceN;
    UNGUARD;
}
