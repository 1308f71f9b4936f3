// Breaking brush models: the cutting planes of a hit (radial, random or pane cuts), the splits
// of models, brushes and sides with their cap faces, the meshes of the pieces, and the copies.

#include "world/brushmodel/BspModel.h"

#include "foundation/common/List.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/math/MathUtil.h"
#include "platform/Crt.h"
#include "world/brushmodel/BspModelDecals.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace
{
// The work lists of one split; a split that would need more passes its piece on uncut.
constexpr int kMaxWorkBrushes = 1024;
constexpr int kMaxWorkSides = 1024;
constexpr int kMaxWorkPoints = 1024;
// A side point further than this from a plane counts as off it.
constexpr float kSideEpsilon = 0.001f;
// In a brush split, a point this close to the cutting plane lies on it: the rounding of the
// distances of points on a line that several cutting planes share (the radial cut's axis) would
// otherwise cut the sides there at made-up places, leaving edges that no neighbour shares.
constexpr float kOnPlane = 1e-5f;
float SnapDistance(float d, float onPlane)
{
    return fabsf(d) <= onPlane ? 0.0f : d;
}
// Section points closer than this on every axis are one point (an edge shared by two sides
// crosses the plane once, computed from either end).
constexpr float kSamePoint = 1e-5f;

template <class T> T* Alloc(int count)
{
    static constexpr const char* kTraceName = "cBspModel::Break";
    return count > 0 ? static_cast<T*>(SMALLOC(sizeof(T) * (size_t)count)) : nullptr;
}

void Free(void* block)
{
    static constexpr const char* kTraceName = "cBspModel::Break";
    if (block)
        SFREE(block);
}

// The turn about a unit axis by an angle (radians), for row vectors (Direct3D's convention).
cMatrix3 RotationAxis(const cVector3& axis, float angle)
{
    cMatrix3 m;
    const float c = cosf(angle), s = sinf(angle), t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    m.m[0][0] = t * x * x + c;
    m.m[0][1] = t * x * y + s * z;
    m.m[0][2] = t * x * z - s * y;
    m.m[1][0] = t * x * y - s * z;
    m.m[1][1] = t * y * y + c;
    m.m[1][2] = t * y * z + s * x;
    m.m[2][0] = t * x * z + s * y;
    m.m[2][1] = t * y * z - s * x;
    m.m[2][2] = t * z * z + c;
    return m;
}

tBspPlane PlaneThrough(const cVector3& normal, const cVector3& point)
{
    tBspPlane p{};
    p.m_normal = normal;
    p.m_dist = DotProduct(normal, point);
    p.m_signBits = (uint16_t)GetSignBits(normal);
    GetPlaneType(p);
    return p;
}

// A side with room for n points, its arrays new, the rest copied from the template.
tModelSide* NewSide(const tModelSide& like, int n)
{
    tModelSide* s = Alloc<tModelSide>(1);
    *s = like;
    s->m_pointCount = n;
    s->m_points = Alloc<cVector3>(n);
    s->m_normals = Alloc<cVector3>(n);
    s->m_firstDecal = -1;
    return s;
}

// The static work lists (main thread only; they hold nothing between calls).
tModelBrush* s_frontBrushes[kMaxWorkBrushes];
tModelBrush* s_backBrushes[kMaxWorkBrushes];
tModelSide* s_frontSides[kMaxWorkSides];
tModelSide* s_backSides[kMaxWorkSides];
cVector3 s_frontPoints[kMaxWorkPoints], s_frontNormals[kMaxWorkPoints];
cVector3 s_backPoints[kMaxWorkPoints], s_backNormals[kMaxWorkPoints];
// The section of a brush by a cutting plane, and the turn of each point about its middle.
cVector3 s_capPoints[kMaxWorkPoints];
float s_capAngles[kMaxWorkPoints];
} // namespace

void GetPlaneType(tBspPlane& plane)
{
    const cVector3& n = plane.m_normal;
    for (int i = 0; i < 3; ++i)
        if (fabsf(n[i]) > 0.9999f)
        {
            plane.m_type = (uint16_t)i;
            return;
        }
    int axis = 0;
    for (int i = 1; i < 3; ++i)
        if (fabsf(n[i]) > fabsf(n[axis]))
            axis = i;
    plane.m_type = (uint16_t)(3 + axis);
}

void TexVecsFromPlane(tModelSide& side)
{
    const cVector3& n = side.m_plane.m_normal;
    cVector3 s, t;
    switch (side.m_plane.m_type % 3)
    {
    case 0:
        s = n.x > 0.0f ? g_axisZ : g_axisNegZ;
        t = g_axisNegY;
        break;
    case 1:
        s = n.y > 0.0f ? g_axisZ : g_axisNegZ;
        t = g_axisX;
        break;
    default:
        s = n.z > 0.0f ? g_axisNegX : g_axisX;
        t = g_axisNegY;
        break;
    }
    side.m_axisS = VectorScale(s, 1.0f / 64.0f);
    side.m_axisT = VectorScale(t, 1.0f / 64.0f);
    side.m_offsetS = side.m_plane.m_dist * DotProduct(n, side.m_axisS);
    side.m_offsetT = side.m_plane.m_dist * DotProduct(n, side.m_axisT);
}

// --- copies ---

tModelSide* cBspModel::Duplicate(const tModelSide& side)
{
    GUARD("cBspModel::Duplicate - side");
    tModelSide* s = NewSide(side, side.m_pointCount);
    if (side.m_pointCount > 0)
    {
        memcpy(s->m_points, side.m_points, sizeof(cVector3) * (size_t)side.m_pointCount);
        memcpy(s->m_normals, side.m_normals, sizeof(cVector3) * (size_t)side.m_pointCount);
    }
    return s;
    UNGUARD;
}

static void CopyBrushInto(tModelBrush& out, const tModelBrush& brush)
{
    out = brush;
    out.m_sides = Alloc<tModelSide>(brush.m_sideCount);
    for (int k = 0; k < brush.m_sideCount; ++k)
    {
        tModelSide* s = cBspModel::Duplicate(brush.m_sides[k]);
        out.m_sides[k] = *s;
        Free(s);
    }
}

tModelBrush* cBspModel::Duplicate(const tModelBrush& brush)
{
    GUARD("cBspModel::Duplicate - brush");
    tModelBrush* b = Alloc<tModelBrush>(1);
    CopyBrushInto(*b, brush);
    return b;
    UNGUARD;
}

void cBspModel::DeleteSide(tModelSide* side)
{
    if (!side)
        return;
    FreeModelSide(*side);
    Free(side);
}

void cBspModel::DeleteBrush(tModelBrush* brush)
{
    if (!brush)
        return;
    FreeModelBrush(*brush);
    Free(brush);
}

cBspModel* cBspModel::Duplicate(const cBspModel* model)
{
    GUARD("cBspModel::Duplicate");
    cBspModel* m = SNEW cBspModel();
    for (int i = 0; i < 3; ++i)
    {
        m->m_axes[i] = model->m_axes[i];
        m->m_extents[i] = model->m_extents[i];
    }
    m->m_bounds = model->m_bounds;
    m->m_position = model->m_position;
    m->m_prevPosition = model->m_prevPosition;
    m->m_rotation = model->m_rotation;
    m->m_renderMatrix = g_identity44;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m->m_renderMatrix.m[r][c] = model->m_rotation.m[r][c];
    m->m_brushCount = model->m_brushCount;
    m->m_brushes = Alloc<tModelBrush>(model->m_brushCount);
    for (int b = 0; b < model->m_brushCount; ++b)
        CopyBrushInto(m->m_brushes[b], model->m_brushes[b]);
    m->m_meshCount = model->m_meshCount;
    m->m_meshes = Alloc<tModelMesh>(model->m_meshCount);
    for (int i = 0; i < model->m_meshCount; ++i)
    {
        const tModelMesh& in = model->m_meshes[i];
        tModelMesh& out = m->m_meshes[i];
        out = in;
        out.m_vertices = Alloc<tBspMeshVertex>(in.m_vertexCount);
        out.m_indices = Alloc<uint16_t>(in.m_indexCount);
        if (in.m_vertexCount > 0)
            memcpy(out.m_vertices, in.m_vertices, sizeof(tBspMeshVertex) * (size_t)in.m_vertexCount);
        if (in.m_indexCount > 0)
            memcpy(out.m_indices, in.m_indices, sizeof(uint16_t) * (size_t)in.m_indexCount);
    }
    m->m_drawValue = 1.0f;
    m->m_dirty = MODEL_DIRTY_MOVED | MODEL_DIRTY_ROTATED;
    return m;
    UNGUARD;
}

// --- splits ---

int cBspModel::SideOnPlane(const tModelSide& side, const tBspPlane& plane)
{
    bool front = false, behind = false;
    for (int i = 0; i < side.m_pointCount; ++i)
    {
        const float d = DotProduct(side.m_points[i], plane.m_normal) - plane.m_dist;
        if (d < -kSideEpsilon)
            behind = true;
        else if (d > kSideEpsilon)
            front = true;
    }
    if (front && behind)
        return 0;
    return behind ? -1 : 1;
}

static int SplitSideAt(const tModelSide& side, const tBspPlane& plane, float onPlane, tModelSide** front,
                tModelSide** back);

int cBspModel::SplitSideByPlane(const tModelSide& side, const tBspPlane& plane, tModelSide** front,
                                tModelSide** back)
{
    return SplitSideAt(side, plane, 0.0f, front, back);
}

// SplitSideByPlane with the points within onPlane of the plane taken as on it.
static int SplitSideAt(const tModelSide& side, const tBspPlane& plane, float onPlane, tModelSide** front,
                tModelSide** back)
{
    GUARD("cBspModel::SplitSideByPlane");
    const int k = side.m_pointCount;
    int nf = 0, nb = 0;
    // Every point can add at most one crossing: twice the points must fit.
    bool fits = 2 * k <= kMaxWorkPoints;
    for (int i = 0; i < k && fits; ++i)
    {
        const int j = (i + 1) % k;
        const float di = SnapDistance(DotProduct(side.m_points[i], plane.m_normal) - plane.m_dist, onPlane);
        const float dj = SnapDistance(DotProduct(side.m_points[j], plane.m_normal) - plane.m_dist, onPlane);
        if (di >= 0.0f)
        {
            s_frontPoints[nf] = side.m_points[i];
            s_frontNormals[nf++] = side.m_normals[i];
        }
        if (di <= 0.0f)
        {
            s_backPoints[nb] = side.m_points[i];
            s_backNormals[nb++] = side.m_normals[i];
        }
        if ((di > 0.0f && dj < 0.0f) || (di < 0.0f && dj > 0.0f))
        {
            const float f = fabsf(di) / (fabsf(di) + fabsf(dj));
            const cVector3& a = side.m_points[i];
            const cVector3& b = side.m_points[j];
            const cVector3& na = side.m_normals[i];
            const cVector3& nb2 = side.m_normals[j];
            const cVector3 p(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f);
            const cVector3 n(na.x + (nb2.x - na.x) * f, na.y + (nb2.y - na.y) * f,
                             na.z + (nb2.z - na.z) * f);
            s_frontPoints[nf] = p;
            s_frontNormals[nf++] = n;
            s_backPoints[nb] = p;
            s_backNormals[nb++] = n;
        }
    }
    if (!fits)
    {
        ++cBspModel::s_overflowedSplits;
        *front = cBspModel::Duplicate(side);
        *back = nullptr;
        return 0;
    }
    if (nf <= 2)
    {
        *front = nullptr;
        *back = cBspModel::Duplicate(side);
        return 0;
    }
    if (nb <= 2)
    {
        *back = nullptr;
        *front = cBspModel::Duplicate(side);
        return 0;
    }
    *front = NewSide(side, nf);
    *back = NewSide(side, nb);
    memcpy((*front)->m_points, s_frontPoints, sizeof(cVector3) * (size_t)nf);
    memcpy((*front)->m_normals, s_frontNormals, sizeof(cVector3) * (size_t)nf);
    memcpy((*back)->m_points, s_backPoints, sizeof(cVector3) * (size_t)nb);
    memcpy((*back)->m_normals, s_backNormals, sizeof(cVector3) * (size_t)nb);
    return 1;
    UNGUARD;
}

int cBspModel::SplitBrushByPlane(const tModelBrush& brush, const tBspPlane& plane,
                                 tModelBrush** front, tModelBrush** back)
{
    GUARD("cBspModel::SplitBrushByPlane");
    // Each side lands in one list or both; the caps add one more to each.
    if (brush.m_sideCount + 1 > kMaxWorkSides)
    {
        ++s_overflowedSplits;
        *front = Duplicate(brush);
        *back = nullptr;
        return 0;
    }
    // A brush that reaches no further than the tolerance past the plane on one side stays whole
    // on the other. Sorting its sides one by one would hand the sides lying on the plane to the
    // front and the rest to the back: a front "brush" of on-plane faces whose cap, cut by those
    // faces alone, reaches far outside the broken model.
    float nearest = 0.0f, furthest = 0.0f;
    bool first = true;
    for (int k = 0; k < brush.m_sideCount; ++k)
        for (int i = 0; i < brush.m_sides[k].m_pointCount; ++i)
        {
            const float d = DotProduct(brush.m_sides[k].m_points[i], plane.m_normal) - plane.m_dist;
            nearest = first ? d : fminf(nearest, d);
            furthest = first ? d : fmaxf(furthest, d);
            first = false;
        }
    if (nearest >= -kSideEpsilon || furthest <= kSideEpsilon)
    {
        const bool inFront = nearest >= -kSideEpsilon;
        if (!inFront)
        {
            // Whether the sides one by one would have put any on the front.
            for (int k = 0; k < brush.m_sideCount; ++k)
                if (SideOnPlane(brush.m_sides[k], plane) == 1)
                {
                    ++s_onPlaneSplitsKept;
                    break;
                }
        }
        *front = inFront ? Duplicate(brush) : nullptr;
        *back = inFront ? nullptr : Duplicate(brush);
        return 0;
    }

    // The brush is cut for real: its sides are sorted by the exact distances of their points, as
    // the section is made, so that every side reaching across the plane is cut where the cap's
    // edges lie and both halves stay closed. (Sorted within the tolerance, a side reaching less
    // than 0.001 across would go whole to one half and leave the other open there.)
    int nf = 0, nb = 0;
    for (int k = 0; k < brush.m_sideCount; ++k)
    {
        const tModelSide& side = brush.m_sides[k];
        bool ahead = false, behind = false;
        for (int i = 0; i < side.m_pointCount; ++i)
        {
            const float d = SnapDistance(DotProduct(side.m_points[i], plane.m_normal) - plane.m_dist, kOnPlane);
            ahead = ahead || d > 0.0f;
            behind = behind || d < 0.0f;
        }
        const int where = ahead && behind ? 0 : behind ? -1 : 1;
        if (where == 1)
            s_frontSides[nf++] = Duplicate(side);
        else if (where == -1)
            s_backSides[nb++] = Duplicate(side);
        else
        {
            tModelSide *f = nullptr, *b = nullptr;
            SplitSideAt(side, plane, kOnPlane, &f, &b);
            if (f)
                s_frontSides[nf++] = f;
            if (b)
                s_backSides[nb++] = b;
        }
    }
    if (nf == 0 || nb == 0)
    {
        for (int k = 0; k < nf; ++k)
            DeleteSide(s_frontSides[k]);
        for (int k = 0; k < nb; ++k)
            DeleteSide(s_backSides[k]);
        *front = nf ? Duplicate(brush) : nullptr;
        *back = nf ? nullptr : Duplicate(brush);
        return 0;
    }

    const bool pane = (brush.m_flags & MODEL_BRUSH_SINGLE_POLYGON) != 0;
    tModelSide frontCap{}, backCap{};
    if (!pane)
    {
        // The cap on the cutting plane is the brush's section by the plane: the points where the
        // edges of its sides cross it, in turn about their middle. (A square cut down by the
        // side planes would be the same polygon for a sound brush; but a piece that lost a sliver
        // side within the tolerance is open there, and such a square would reach out through
        // the gap, far past the broken model.)
        const cVector3 n = plane.m_normal;
        int count = 0;
        bool fits = true;
        auto add = [&](const cVector3& p)
        {
            for (int i = 0; i < count; ++i)
                if (fabsf(s_capPoints[i].x - p.x) <= kSamePoint && fabsf(s_capPoints[i].y - p.y) <= kSamePoint &&
                    fabsf(s_capPoints[i].z - p.z) <= kSamePoint)
                    return;
            if (count < kMaxWorkPoints)
                s_capPoints[count++] = p;
            else
                fits = false;
        };
        for (int k = 0; k < brush.m_sideCount; ++k)
        {
            const tModelSide& side = brush.m_sides[k];
            for (int i = 0; i < side.m_pointCount; ++i)
            {
                const cVector3& a = side.m_points[i];
                const cVector3& b = side.m_points[(i + 1) % side.m_pointCount];
                const float da = SnapDistance(DotProduct(a, n) - plane.m_dist, kOnPlane);
                const float db = SnapDistance(DotProduct(b, n) - plane.m_dist, kOnPlane);
                if (da == 0.0f)
                    add(a);
                if ((da > 0.0f && db < 0.0f) || (da < 0.0f && db > 0.0f))
                {
                    const float f = fabsf(da) / (fabsf(da) + fabsf(db));
                    add(cVector3(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f));
                }
            }
        }
        if (!fits || count < 3)
        {
            // No section to close the halves with: the brush is passed on whole.
            if (!fits)
                ++s_overflowedSplits;
            for (int k = 0; k < nf; ++k)
                DeleteSide(s_frontSides[k]);
            for (int k = 0; k < nb; ++k)
                DeleteSide(s_backSides[k]);
            const bool inFront = furthest >= -nearest;
            *front = inFront ? Duplicate(brush) : nullptr;
            *back = inFront ? nullptr : Duplicate(brush);
            return 0;
        }
        // Clockwise about n seen from its tip, as the sides wind about their outward normals
        // (the front cap faces -n).
        cVector3 middle(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < count; ++i)
            middle = VectorAdd(middle, s_capPoints[i]);
        middle = VectorScale(middle, 1.0f / (float)count);
        cVector3 u = CrossProduct(n, g_axisDirections[(plane.m_type + 1) % 3]);
        if (u.Length() < 1e-6f)
            u = CrossProduct(n, g_axisDirections[(plane.m_type + 2) % 3]);
        const cVector3 w = CrossProduct(n, u);
        for (int i = 0; i < count; ++i)
        {
            const cVector3 d = VectorSubtract(s_capPoints[i], middle);
            s_capAngles[i] = atan2f(DotProduct(d, w), DotProduct(d, u));
        }
        for (int i = 1; i < count; ++i)
            for (int j = i; j > 0 && s_capAngles[j] > s_capAngles[j - 1]; --j)
            {
                std::swap(s_capAngles[j], s_capAngles[j - 1]);
                std::swap(s_capPoints[j], s_capPoints[j - 1]);
            }
        tModelSide* cap = Alloc<tModelSide>(1);
        *cap = tModelSide{};
        cap->m_plane.m_normal = VectorNegate(n);
        cap->m_plane.m_dist = -plane.m_dist;
        cap->m_plane.m_signBits = (uint16_t)GetSignBits(cap->m_plane.m_normal);
        GetPlaneType(cap->m_plane);
        cap->m_shader = s_frontSides[0]->m_shader;
        cap->m_pointCount = count;
        cap->m_points = Alloc<cVector3>(count);
        cap->m_normals = Alloc<cVector3>(count);
        for (int i = 0; i < count; ++i)
        {
            cap->m_points[i] = s_capPoints[i];
            cap->m_normals[i] = cap->m_plane.m_normal;
        }
        frontCap = *cap;
        Free(cap);
        frontCap.m_firstDecal = -1;
        TexVecsFromPlane(frontCap);

        backCap = frontCap;
        backCap.m_plane = plane;
        backCap.m_shader = s_backSides[0]->m_shader;
        backCap.m_points = Alloc<cVector3>(frontCap.m_pointCount);
        backCap.m_normals = Alloc<cVector3>(frontCap.m_pointCount);
        for (int i = 0; i < frontCap.m_pointCount; ++i)
        {
            backCap.m_points[i] = frontCap.m_points[frontCap.m_pointCount - 1 - i];
            backCap.m_normals[i] = n;
        }
        TexVecsFromPlane(backCap);
    }

    auto build = [&](tModelSide** sides, int count, const tModelSide* cap)
    {
        tModelBrush* b = Alloc<tModelBrush>(1);
        *b = brush;
        b->m_sideCount = count + (cap ? 1 : 0);
        b->m_sides = Alloc<tModelSide>(b->m_sideCount);
        for (int k = 0; k < count; ++k)
        {
            b->m_sides[k] = *sides[k];
            Free(sides[k]);
        }
        if (cap)
            b->m_sides[count] = *cap;
        return b;
    };
    *front = build(s_frontSides, nf, pane ? nullptr : &frontCap);
    *back = build(s_backSides, nb, pane ? nullptr : &backCap);
    return 1;
    UNGUARD;
}

int cBspModel::SplitModelByPlane(const cBspModel* piece, const tBspPlane& plane, cBspModel** front,
                                 cBspModel** back)
{
    GUARD("cBspModel::SplitModelByPlane");
    if (piece->m_brushCount > kMaxWorkBrushes)
    {
        ++s_overflowedSplits;
        *front = Duplicate(piece);
        *back = nullptr;
        return 0;
    }
    int nf = 0, nb = 0;
    for (int b = 0; b < piece->m_brushCount; ++b)
    {
        tModelBrush *f = nullptr, *k = nullptr;
        SplitBrushByPlane(piece->m_brushes[b], plane, &f, &k);
        if (f)
            s_frontBrushes[nf++] = f;
        if (k)
            s_backBrushes[nb++] = k;
    }
    if (nf == 0 || nb == 0)
    {
        for (int b = 0; b < nf; ++b)
            DeleteBrush(s_frontBrushes[b]);
        for (int b = 0; b < nb; ++b)
            DeleteBrush(s_backBrushes[b]);
        *front = nf ? Duplicate(piece) : nullptr;
        *back = nf ? nullptr : Duplicate(piece);
        return 0;
    }
    auto build = [&](tModelBrush** brushes, int count)
    {
        cBspModel* m = SNEW cBspModel();
        for (int i = 0; i < 3; ++i)
        {
            m->m_axes[i] = piece->m_axes[i];
            m->m_extents[i] = piece->m_extents[i];
        }
        m->m_position = piece->m_position;
        m->m_prevPosition = piece->m_prevPosition;
        m->m_renderMatrix = piece->m_renderMatrix;
        m->m_rotation = piece->m_rotation;
        m->m_bounds = piece->m_bounds;
        m->m_brushCount = count;
        m->m_brushes = Alloc<tModelBrush>(count);
        for (int b = 0; b < count; ++b)
        {
            m->m_brushes[b] = *brushes[b];
            Free(brushes[b]);
        }
        m->m_dirty = MODEL_DIRTY_MOVED | MODEL_DIRTY_ROTATED;
        return m;
    };
    *front = build(s_frontBrushes, nf);
    *back = build(s_backBrushes, nb);
    return 1;
    UNGUARD;
}

// Where a piece lies against a cutting plane when no brush of it is cut: 1 wholly in front, -1
// wholly behind, by the same tests SplitBrushByPlane makes; 0 when a brush reaches across or the
// brushes go to different sides (then the piece is split for real). A piece that lies wholly on
// one side is passed on as it is instead of being copied and the original deleted: most pieces
// of a break meet most of its planes nowhere.
static int WholeSide(const cBspModel& piece, const tBspPlane& plane)
{
    if (piece.m_brushCount > kMaxWorkBrushes || piece.m_brushCount == 0)
        return 0;
    int side = 0;
    for (int b = 0; b < piece.m_brushCount; ++b)
    {
        const tModelBrush& brush = piece.m_brushes[b];
        if (brush.m_sideCount + 1 > kMaxWorkSides)
            return 0;
        float nearest = 0.0f, furthest = 0.0f;
        bool first = true;
        for (int k = 0; k < brush.m_sideCount; ++k)
            for (int i = 0; i < brush.m_sides[k].m_pointCount; ++i)
            {
                const float d =
                    DotProduct(brush.m_sides[k].m_points[i], plane.m_normal) - plane.m_dist;
                nearest = first ? d : fminf(nearest, d);
                furthest = first ? d : fmaxf(furthest, d);
                first = false;
            }
        const int here = nearest >= -kSideEpsilon ? 1 : furthest <= kSideEpsilon ? -1 : 0;
        if (here == 0 || (side != 0 && here != side))
            return 0;
        side = here;
    }
    // The count SplitBrushByPlane keeps of brushes left whole behind with a side on the front.
    if (side == -1)
        for (int b = 0; b < piece.m_brushCount; ++b)
        {
            const tModelBrush& brush = piece.m_brushes[b];
            for (int k = 0; k < brush.m_sideCount; ++k)
                if (cBspModel::SideOnPlane(brush.m_sides[k], plane) == 1)
                {
                    ++cBspModel::s_onPlaneSplitsKept;
                    break;
                }
        }
    return side;
}

// --- meshes of a piece ---

void cBspModel::GenerateShaderList(cBspModel* p)
{
    GUARD("cBspModel::GenerateShaderList");
    for (int i = 0; i < p->m_meshCount; ++i)
    {
        Free(p->m_meshes[i].m_vertices);
        Free(p->m_meshes[i].m_indices);
    }
    Free(p->m_meshes);
    p->m_meshes = nullptr;
    p->m_meshCount = 0;
    for (float& e : p->m_extents)
        e = 0.0f;

    // One mesh per distinct shader, in order of first appearance.
    int shaders[kMaxWorkSides];
    int vertexCounts[kMaxWorkSides], indexCounts[kMaxWorkSides];
    int meshes = 0;
    for (int b = 0; b < p->m_brushCount; ++b)
        for (int k = 0; k < p->m_brushes[b].m_sideCount; ++k)
        {
            const tModelSide& side = p->m_brushes[b].m_sides[k];
            if (side.m_pointCount < 3)
                continue;
            int m = 0;
            while (m < meshes && shaders[m] != side.m_shader)
                ++m;
            if (m == meshes)
            {
                if (meshes == kMaxWorkSides)
                    continue;
                shaders[meshes] = side.m_shader;
                vertexCounts[meshes] = indexCounts[meshes] = 0;
                ++meshes;
            }
            vertexCounts[m] += side.m_pointCount;
            indexCounts[m] += (side.m_pointCount - 2) * 3;
        }
    p->m_meshCount = meshes;
    p->m_meshes = Alloc<tModelMesh>(meshes);
    cVector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    for (int m = 0; m < meshes; ++m)
    {
        tModelMesh& mesh = p->m_meshes[m];
        mesh.m_shader = shaders[m];
        mesh.m_vertexCount = vertexCounts[m];
        mesh.m_indexCount = indexCounts[m];
        mesh.m_vertices = Alloc<tBspMeshVertex>(mesh.m_vertexCount);
        mesh.m_indices = Alloc<uint16_t>(mesh.m_indexCount);
        int v = 0, x = 0;
        for (int b = 0; b < p->m_brushCount; ++b)
            for (int k = 0; k < p->m_brushes[b].m_sideCount; ++k)
            {
                const tModelSide& side = p->m_brushes[b].m_sides[k];
                if (side.m_pointCount < 3 || side.m_shader != shaders[m])
                    continue;
                const int first = v;
                const cVector3 onPlane = VectorScale(side.m_plane.m_normal, side.m_plane.m_dist);
                for (int i = 0; i < side.m_pointCount; ++i)
                {
                    tBspMeshVertex& mv = mesh.m_vertices[v++];
                    mv.m_pos = side.m_points[i];
                    mv.m_normal = side.m_normals[i];
                    const cVector3 rel = VectorSubtract(side.m_points[i], onPlane);
                    mv.m_u = DotProduct(rel, side.m_axisS) + side.m_offsetS;
                    mv.m_v = DotProduct(rel, side.m_axisT) + side.m_offsetT;
                    cVector3 box[2] = {lo, hi};
                    ExtendAABB(mv.m_pos, box);
                    lo = box[0];
                    hi = box[1];
                }
                for (int i = 0; i < side.m_pointCount - 2; ++i)
                {
                    mesh.m_indices[x++] = (uint16_t)first;
                    mesh.m_indices[x++] = (uint16_t)(first + i + 1);
                    mesh.m_indices[x++] = (uint16_t)(first + i + 2);
                }
            }
    }
    if (meshes == 0)
        lo = hi = g_vectorZero;

    // Re-centre on the vertices' middle without moving anything in the world.
    const cVector3 mid((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
    const cVector3 moved = VectorAdd(p->m_position, MulVectorMatrix33(mid, p->m_rotation));
    p->SetPos(moved.x, moved.y, moved.z);
    for (int m = 0; m < meshes; ++m)
        for (int i = 0; i < p->m_meshes[m].m_vertexCount; ++i)
        {
            cVector3& pos = p->m_meshes[m].m_vertices[i].m_pos;
            pos = VectorSubtract(pos, mid);
            for (int a = 0; a < 3; ++a)
                p->m_extents[a] = fmaxf(p->m_extents[a], fabsf(DotProduct(pos, p->m_axes[a])));
        }
    for (int b = 0; b < p->m_brushCount; ++b)
    {
        tModelBrush& brush = p->m_brushes[b];
        brush.m_extents = g_vectorZero;
        cVector3 blo(1e30f, 1e30f, 1e30f), bhi(-1e30f, -1e30f, -1e30f);
        for (int k = 0; k < brush.m_sideCount; ++k)
        {
            tModelSide& side = brush.m_sides[k];
            const cVector3& n = side.m_plane.m_normal;
            const cVector3 through = VectorSubtract(VectorScale(n, side.m_plane.m_dist), mid);
            side.m_plane.m_dist = DotProduct(n, through);
            GetPlaneType(side.m_plane);
            for (int i = 0; i < side.m_pointCount; ++i)
            {
                side.m_points[i] = VectorSubtract(side.m_points[i], mid);
                cVector3 box[2] = {blo, bhi};
                ExtendAABB(side.m_points[i], box);
                blo = box[0];
                bhi = box[1];
            }
        }
        if (blo.x > bhi.x)
            blo = bhi = g_vectorZero;
        brush.m_centre.Set((blo.x + bhi.x) * 0.5f, (blo.y + bhi.y) * 0.5f, (blo.z + bhi.z) * 0.5f);
        for (int k = 0; k < brush.m_sideCount; ++k)
        {
            const tModelSide& side = brush.m_sides[k];
            for (int i = 0; i < side.m_pointCount; ++i)
            {
                const cVector3 rel = VectorSubtract(side.m_points[i], brush.m_centre);
                for (int a = 0; a < 3; ++a)
                    brush.m_extents[a] =
                        fmaxf(brush.m_extents[a], fabsf(DotProduct(rel, brush.m_axes[a])));
            }
        }
    }
    p->m_dirty = MODEL_DIRTY_MOVED | MODEL_DIRTY_ROTATED;
    UNGUARD;
}

// --- the break ---

void cBspModel::Break(const cVector3& hitPoint, const cVector3& hitDirection, int* count,
                      cBspModel*** pieces)
{
    GUARD("cBspModel::Break");
    cMatrix3 inv;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            inv.m[r][c] = m_rotation.m[c][r];
    const cVector3 h = MulVectorMatrix33(VectorSubtract(hitPoint, m_position), inv);
    cVector3 d = MulVectorMatrix33(hitDirection, inv);

    float e[3] = {m_extents[0], m_extents[1], m_extents[2]};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2 - i; ++j)
            if (e[j] > e[j + 1])
            {
                const float t = e[j];
                e[j] = e[j + 1];
                e[j + 1] = t;
            }
    const float s = e[0], m = e[1], l = e[2];
    const bool radial = s == 0.0f || (l <= 2.0f * m && m >= 2.0f * s);
    const bool pane = m_brushCount == 1 && (m_brushes[0].m_flags & MODEL_BRUSH_SINGLE_POLYGON);

    tBspPlane planes[15];
    int planeCount = 0;
    const cVector3 size = VectorSubtract(m_bounds.m_max, m_bounds.m_min);
    if (pane)
    {
        cVector3 n = m_brushes[0].m_sides[0].m_plane.m_normal;
        n.Normalize();
        const int t = m_brushes[0].m_sides[0].m_plane.m_type;
        const cVector3 a1 = g_axisDirections[(t + 1) % 3], a2 = g_axisDirections[(t + 2) % 3];
        const cMatrix3 q = RotationAxis(n, 60.0f * kDegToRad);
        cVector3 u = CrossProduct(n, a1);
        for (int k = 0; k < 3; ++k)
        {
            u.Normalize();
            planes[planeCount++] = PlaneThrough(u, h);
            u = MulVectorMatrix33(u, q);
        }
        for (int v = 0; v < 6; ++v)
        {
            const float f = (float)v / 6.0f - 0.5f;
            const cVector3 p(size.x * f, size.y * f, size.z * f);
            const float angle = (float)rand() * 60.0f / 32767.0f - 30.0f;
            const cVector3 crack = MulVectorMatrix33(CrossProduct(n, a1), RotationAxis(n, angle * kDegToRad));
            planes[planeCount++] = PlaneThrough(crack, p);
            planes[planeCount++] = PlaneThrough(CrossProduct(n, a2), p);
        }
    }
    else if (radial)
    {
        d.Normalize();
        cVector3 n = CrossProduct(d, g_axisY);
        n.Normalize();
        const cMatrix3 q = (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f)
                               ? g_identity33
                               : RotationAxis(d, (180.0f / 9.0f) * kDegToRad);
        for (int i = 0; i < 9; ++i)
        {
            n.Normalize();
            planes[planeCount++] = PlaneThrough(n, h);
            n = MulVectorMatrix33(n, q);
        }
    }
    else
    {
        for (int i = 0; i < 9; ++i)
        {
            cVector3 p;
            p.x = ((float)rand() / 32767.0f - 0.5f) * size.x;
            p.y = ((float)rand() / 32767.0f - 0.5f) * size.y;
            p.z = ((float)rand() / 32767.0f - 0.5f) * size.z;
            cVector3 n;
            n.x = (float)rand() - 16383.5f;
            n.y = (float)rand() - 16383.5f;
            n.z = (float)rand() - 16383.5f;
            n.Normalize();
            planes[planeCount++] = PlaneThrough(n, p);
        }
    }

    cList<cBspModel*> current(16, 16), next(16, 16);
    current.Add(Duplicate(this));
    for (int k = 0; k < planeCount; ++k)
    {
        next.Reset();
        for (int i = 0; i < current.Count(); ++i)
        {
            cBspModel* piece = *current.Get(i);
            if (WholeSide(*piece, planes[k]) != 0)
            {
                next.Add(piece);
                continue;
            }
            cBspModel *front = nullptr, *back = nullptr;
            SplitModelByPlane(piece, planes[k], &front, &back);
            if (front)
                next.Add(front);
            if (back)
                next.Add(back);
            SDELETE(piece);
        }
        current.Reset();
        for (int i = 0; i < next.Count(); ++i)
            current.Add(*next.Get(i));
    }
    *count = current.Count();
    *pieces = nullptr;
    if (*count > 0)
    {
        *pieces = static_cast<cBspModel**>(SMALLOC(sizeof(cBspModel*) * (size_t)*count));
        for (int i = 0; i < *count; ++i)
        {
            (*pieces)[i] = *current.Get(i);
            GenerateShaderList((*pieces)[i]);
        }
    }
    UNGUARD;
}
