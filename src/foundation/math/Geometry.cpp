/*
 * Builds rays, planes and oriented boxes, converts points and directions between world and box
 * frames, and tests rays against segments and boxes. The box functions first settle centre and
 * axes, then let DeriveBox recompute corners and planes; code that changes a box's centre, extents
 * or axes directly must call TransformBox(box) to bring these back in step. RayInBox moves the ray
 * into the box's frame, where the faces lie at plus and minus the extents, and the form with an
 * output point converts the hit back. The frame changes rely on axes that are unit length and
 * mutually perpendicular.
 */
#include "foundation/math/Geometry.h"

#include <cmath>

#include "foundation/debug/Guard.h"
#include "foundation/math/MathUtil.h"

namespace
{
// Corner signs of axis 0, 1, 2 in corner order.
constexpr float kCornerSigns[8][3] = {
    {1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1},
};

// The axes come as an argument so that TransformBoxWMAxis can derive from turned axes without
// storing them. With centre 0, world axes and extents 1, 2, 3, corner 1 is (1, 2, -3), and planes
// 0 and 1 have normals (1, 0, 0) and (-1, 0, 0), both at distance 1. The axes serve as normals
// unnormalised, so any error in their length passes into the planes.
void DeriveBox(tBox& box, const cVector3* axes)
{
    const cVector3 a = VectorScale(axes[0], box.m_extents[0]);
    const cVector3 b = VectorScale(axes[1], box.m_extents[1]);
    const cVector3 c = VectorScale(axes[2], box.m_extents[2]);
    for (int i = 0; i < 8; ++i)
    {
        const float* s = kCornerSigns[i];
        box.m_corners[i].Set(box.m_center.x + s[0] * a.x + s[1] * b.x + s[2] * c.x,
                             box.m_center.y + s[0] * a.y + s[1] * b.y + s[2] * c.y,
                             box.m_center.z + s[0] * a.z + s[1] * b.z + s[2] * c.z);
    }
    MakePlane(axes[0], box.m_corners[0], box.m_planes[0]);
    MakePlane(VectorNegate(axes[0]), box.m_corners[4], box.m_planes[1]);
    MakePlane(axes[1], box.m_corners[0], box.m_planes[2]);
    MakePlane(VectorNegate(axes[1]), box.m_corners[2], box.m_planes[3]);
    MakePlane(axes[2], box.m_corners[0], box.m_planes[4]);
    MakePlane(VectorNegate(axes[2]), box.m_corners[1], box.m_planes[5]);
}

// The normalisation of the builders: a zero vector stays zero.
cVector3 Normalized(cVector3 v)
{
    v.Normalize();
    return v;
}
}

void MakeBox(float extent0, float extent1, float extent2, tBox& box)
{
    GUARD("MakeBox");
    box.m_center = g_vectorZero;
    box.m_extents[0] = extent0;
    box.m_extents[1] = extent1;
    box.m_extents[2] = extent2;
    box.m_axes[0] = g_axisX;
    box.m_axes[1] = g_axisY;
    box.m_axes[2] = g_axisZ;
    // Half the box's diagonal: extents 1, 2, 2 give 3. Turning or moving the box does not change
    // it, so the transforms leave it alone.
    box.m_radius = sqrtf(extent0 * extent0 + extent1 * extent1 + extent2 * extent2);
    DeriveBox(box, box.m_axes);
    UNGUARD;
}

void TransformBox(tBox& box)
{
    GUARD("TransformBox");
    DeriveBox(box, box.m_axes);
    UNGUARD;
}

void TransformBox(tBox& box, const cMatrix3& M)
{
    GUARD("TransformBox");
    // The turn applies to the current axes, so repeated calls accumulate, rounding included. Each
    // axis is both input and output of the multiplication.
    for (cVector3& axis : box.m_axes)
        MulVectorMatrix33(axis, M, axis);
    DeriveBox(box, box.m_axes);
    UNGUARD;
}

void TransformBox(tBox& box, const cMatrix4& M)
{
    GUARD("TransformBox");
    for (cVector3& axis : box.m_axes)
        RotateVector(axis, M, axis);
    // The translation is row 3 of the matrix and is added in world units: a centre of (10, 0, 0)
    // with translation (0, 5, 0) becomes (10, 5, 0) whatever the rotation.
    box.m_center.Set(box.m_center.x + M.m[3][0], box.m_center.y + M.m[3][1], box.m_center.z + M.m[3][2]);
    DeriveBox(box, box.m_axes);
    UNGUARD;
}

void TransformBoxRel(tBox& box, const cMatrix3& M)
{
    GUARD("TransformBoxRel");
    TransformBox(box, M);
    UNGUARD;
}

void TransformBoxRel(tBox& box, const cMatrix4& M)
{
    GUARD("TransformBoxRel");
    TransformBox(box, M);
    UNGUARD;
}

void TransformBoxAbs(tBox& box, const cMatrix3& M)
{
    GUARD("TransformBoxAbs");
    // The previous orientation is replaced, so calling this again with the same matrix changes
    // nothing; the centre stays.
    for (int i = 0; i < 3; ++i)
        box.m_axes[i] = M.GetRow(i);
    DeriveBox(box, box.m_axes);
    UNGUARD;
}

// Repeated calls start from the same stored axes and do not accumulate. Afterwards corners and
// planes follow the turned axes while m_axes does not, so RayInBox, which reads m_axes, still
// tests the unturned box.
void TransformBoxWMAxis(tBox& box, const cMatrix3& M)
{
    GUARD("TransformBoxWMAxis");
    cVector3 axes[3];
    for (int i = 0; i < 3; ++i)
        MulVectorMatrix33(box.m_axes[i], M, axes[i]);
    DeriveBox(box, axes);
    UNGUARD;
}

void MakeRay(const cVector3& p0, const cVector3& p1, tRay& ray)
{
    ray.m_origin = p0;
    ray.m_dir = Normalized(VectorSubtract(p1, p0));
}

void MakePlane(const cVector3& p0, const cVector3& p1, const cVector3& p2, tPlane& plane)
{
    // The order of the points picks the front side: (0, 0, 2), (1, 0, 2), (0, 1, 2) give normal
    // (0, 0, 1) and distance 2, and swapping the last two flips both signs. Points on one line
    // give a zero normal and distance 0.
    const cVector3 normal = Normalized(CrossProduct(VectorSubtract(p1, p0), VectorSubtract(p2, p0)));
    plane.m_normal = normal;
    plane.m_dist = DotProduct(normal, p0);
}

void MakePlane(const tRay& ray, const cVector3& point, tPlane& plane)
{
    // The normal is perpendicular to both the ray and the line from its origin to the point, so
    // the plane holds the whole ray. A point on the ray's own line leaves a zero normal.
    const cVector3 normal = Normalized(CrossProduct(VectorSubtract(point, ray.m_origin), ray.m_dir));
    plane.m_normal = normal;
    plane.m_dist = DotProduct(normal, point);
}

void MakePlane(const cVector3& normal, const cVector3& point, tPlane& plane)
{
    plane.m_normal = normal;
    plane.m_dist = DotProduct(normal, point);
}

void PlaneTransform(tPlane& plane, const cMatrix3& M)
{
    GUARD("PlaneTransform");
    // A rotation about the world origin does not change a plane's distance from it, which is why
    // m_dist can stay; this holds only for a pure rotation.
    MulVectorMatrix33(plane.m_normal, M, plane.m_normal);
    UNGUARD;
}

// In the horizontal plane, with h the unit view direction and n = (-h.z, h.x) its normal, the
// view line holds the points Q with n . Q = n . P. The segment A + t (B - A) meets it at
// t = n . (P - A) / n . (B - A), and the crossing lies ahead when h . (crossing - P) > 0. Using
// the segment vector unnormalised for both t and the crossing keeps the two consistent whatever
// the segment's length.
int RaySeparated(const cVector3& position, const cVector3& viewAngles, const cVector3& a, const cVector3& b)
{
    GUARD("RaySeparated");
    cMatrix3 view;
    view.SetRotationDegrees(viewAngles.z, viewAngles.x, viewAngles.y);
    const cVector3 forward = view.GetRow(2);
    float hx = forward.x, hz = forward.z;
    const float hLength = sqrtf(hx * hx + hz * hz);
    // A view with no horizontal part keeps hx and hz at 0; all sides then come out as 0 and the
    // sign test below returns 0.
    if (hLength != 0.0f)
    {
        hx /= hLength;
        hz /= hLength;
    }
    auto side = [&](const cVector3& q) { return -hz * q.x + hx * q.z; };
    const float sideP = side(position);
    const float sideA = sideP - side(a);
    const float sideB = sideP - side(b);
    auto sign = [](float v) { return v < 0.0f ? -1 : (v > 0.0f ? 1 : 0); };
    // Equal signs also cover a segment lying on the view line, where both are 0. If just one end
    // touches the line the signs differ, and the test goes on.
    if (sign(sideA) == sign(sideB))
        return 0;
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float across = -hz * dx + hx * dz;
    // Parallel to the view line: no single crossing (the sides above can still differ by a
    // rounding).
    if (across == 0.0f)
        return 0;
    // From the origin looking along +z, with A = (-1, 5) and B = (3, 5) in x and z, sideA is -1
    // and across is -4, so t = 0.25 and the crossing is at x = 0. ahead is then 5 and the result
    // 1; with both z at -5 it is -5 and the result 0.
    const float t = sideA / across;
    const float ahead = hx * (a.x - position.x) + hz * (a.z - position.z) + t * (hx * dx + hz * dz);
    return ahead > 0.0f ? 1 : 0;
    UNGUARD;
}

cVector3& Local2World(const cVector3& local, const tBox& box, const cVector3* axes, cVector3& out)
{
    const cVector3& c = box.m_center;
    out.Set(c.x + local.x * axes[0].x + local.y * axes[1].x + local.z * axes[2].x,
            c.y + local.x * axes[0].y + local.y * axes[1].y + local.z * axes[2].y,
            c.z + local.x * axes[0].z + local.y * axes[1].z + local.z * axes[2].z);
    return out;
}

cVector3& Local2World(const cVector3& localDir, const cVector3* axes, cVector3& out)
{
    // A direction has no position, so the centre plays no part. Working from a copy allows out to
    // be the same vector as localDir.
    const cVector3 v = localDir;
    out.Set(v.x * axes[0].x + v.y * axes[1].x + v.z * axes[2].x,
            v.x * axes[0].y + v.y * axes[1].y + v.z * axes[2].y,
            v.x * axes[0].z + v.y * axes[1].z + v.z * axes[2].z);
    return out;
}

cVector3& Local2World(const cVector3& local, const tBox& box, const cVector3* axes, int axisOrder,
                      cVector3& out)
{
    if (axisOrder < 0 || axisOrder > 2)
    {
        out = box.m_center;
        return out;
    }
    // local = (l[k], l[k+1], l[k+2]): component j of the given point belongs to axis k + j.
    cVector3 l;
    // For order 1, the point (4, 5, 6) fills l[1], l[2], l[0] and becomes (6, 4, 5) in plain axis
    // order. World2Local with the same order undoes this.
    for (int j = 0; j < 3; ++j)
        l[(axisOrder + j) % 3] = local[j];
    return Local2World(l, box, axes, out);
}

const cVector3* World2Local(const cVector3& point, const tBox& box, const cVector3* axes,
                            cVector3& out)
{
    // Dot products invert Local2World only for unit, perpendicular axes. With centre (10, 0, 0)
    // and axis 0 = (0, 1, 0), the point (10, 3, 0) gets local x = 3. The return value is the axes
    // pointer, not out.
    const cVector3 q = VectorSubtract(point, box.m_center);
    out.Set(DotProduct(q, axes[0]), DotProduct(q, axes[1]), DotProduct(q, axes[2]));
    return axes;
}

cVector3& World2Local(const cVector3& dir, const cVector3* axes, cVector3& out)
{
    const cVector3 v = dir;
    out.Set(DotProduct(v, axes[0]), DotProduct(v, axes[1]), DotProduct(v, axes[2]));
    return out;
}

void World2Local(const cVector3& point, const tBox& box, const cVector3* axes, int axisOrder,
                 cVector3& out)
{
    if (axisOrder < 0 || axisOrder > 2)
        return;
    cVector3 l;
    World2Local(point, box, axes, l);
    for (int j = 0; j < 3; ++j)
        out[j] = l[(axisOrder + j) % 3];
}

int RayInBox(const tRay& ray, const tBox& box)
{
    cVector3 o, d;
    World2Local(ray.m_origin, box, box.m_axes, o);
    World2Local(ray.m_dir, box.m_axes, d);
    for (int a = 0; a < 3; ++a)
    {
        // Skipping a line nearly parallel to this pair of faces avoids dividing by almost zero. A
        // zero direction skips all three axes and gives 0.
        if (!(fabsf(d[a]) > 0.001f))
            continue;
        const int a1 = (a + 1) % 3, a2 = (a + 2) % 3;
        for (int side = 0; side < 2; ++side)
        {
            const float face = side == 0 ? box.m_extents[a] : -box.m_extents[a];
            const float t = (face - o[a]) / d[a];
            const float u = o[a1] + t * d[a1], v = o[a2] + t * d[a2];
            // The crossing counts when its other two local coordinates lie within the extents,
            // edges included.
            if (fabsf(u) <= box.m_extents[a1] && fabsf(v) <= box.m_extents[a2])
                return 1;
        }
    }
    return 0;
}

int RayInBox(const tRay& ray, const tBox& box, cVector3& out)
{
    cVector3 o, d;
    World2Local(ray.m_origin, box, box.m_axes, o);
    World2Local(ray.m_dir, box.m_axes, d);
    // At unit length t is a distance, and the 0.001 limit below depends on the direction alone,
    // not on the length the caller gave.
    d.Normalize();
    // Starting value for the search; a crossing at this distance or farther is not reported.
    float best = 9999999.0f;
    bool hit = false;
    cVector3 hitPoint;
    for (int a = 0; a < 3; ++a)
    {
        if (!(fabsf(d[a]) > 0.001f))
            continue;
        const int a1 = (a + 1) % 3, a2 = (a + 2) % 3;
        for (int side = 0; side < 2; ++side)
        {
            const float face = side == 0 ? box.m_extents[a] : -box.m_extents[a];
            const float t = (face - o[a]) / d[a];
            cVector3 c(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z);
            // Sets the coordinate to the face exactly, removing the rounding left by o + t * d.
            c[a] = face;
            // With extents 1, 2, 3, a ray from local (5, 0, 0) along -x meets +x at t = 4 and -x
            // at t = 6, so (1, 0, 0) is kept. From the centre along +x the values are 1 and -1, so
            // the face behind, (-1, 0, 0), wins.
            if (fabsf(c[a1]) <= box.m_extents[a1] && fabsf(c[a2]) <= box.m_extents[a2] && t < best)
            {
                best = t;
                hitPoint = c;
                hit = true;
            }
        }
    }
    if (!hit)
        return 0;
    Local2World(hitPoint, box, box.m_axes, out);
    return 1;
}
