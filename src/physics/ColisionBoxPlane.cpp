// Box and cylinder against a plane, sphere against a box.

#include "physics/ColisionTests.h"

#include <cmath>

int BoxVsPlane(tBox& box, const tPlane& plane, tColisionInfo& rec, int transform)
{
    if (transform)
        TransformBox(box);
    rec.m_depth = 0.0f;
    float depth[8];
    int count = 0;
    for (int i = 0; i < 8; ++i)
    {
        rec.m_points[i] = g_vectorZero;
        depth[i] = -1.0f;
    }
    for (int i = 0; i < 8; ++i)
    {
        const float a = plane.m_dist - DotProduct(plane.m_normal, box.m_corners[i]);
        if (a > 0.0f)
        {
            depth[i] = a;
            rec.m_points[count++] = box.m_corners[i];
            if (a > rec.m_depth)
                rec.m_depth = a;
        }
    }
    rec.m_edgeContact = 0;
    rec.m_faceContact = 0;
    if (count == 0)
        return 0;
    rec.m_nPoints = int8_t(count);
    cVector3 sum = g_vectorZero;
    int deepest = 0;
    for (int i = 0; i < 8; ++i)
        if (depth[i] > 0.0f && fabsf(depth[i] - rec.m_depth) < 0.001f)
        {
            sum = VectorAdd(sum, box.m_corners[i]);
            ++deepest;
        }
    rec.m_point = VectorScale(sum, 1.0f / float(deepest));
    if (deepest == 2)
        rec.m_edgeContact = 1;
    else if (deepest == 3 || deepest == 4)
        rec.m_faceContact = 1;
    rec.m_normal = plane.m_normal;
    return 1;
}

int CylinderVsPlane(const tCylinder& cylinder, const tPlane& plane, tColisionInfo& rec)
{
    const cVector3& c = cylinder.m_center;
    const cVector3& n = plane.m_normal;
    const float hh = cylinder.m_halfHeight;
    if (fabsf(n.x) < 0.001f && fabsf(n.z) < 0.001f)
    {
        // A horizontal plane meets the cap on its back side.
        const cVector3 p(c.x, n.y > 0.0f ? c.y - hh : c.y + hh, c.z);
        const float a = plane.m_dist - DotProduct(n, p);
        if (a <= 0.0f)
            return 0;
        rec.m_normal = n;
        rec.m_point = p;
        rec.m_depth = a;
        return a > 0.001f;
    }
    float ux = -n.x, uz = -n.z;
    const float ul = sqrtf(ux * ux + uz * uz);
    if (ul != 0.0f)
    {
        ux /= ul;
        uz /= ul;
    }
    const float r = cylinder.m_radius;
    const cVector3 p1(c.x + r * ux, c.y + hh, c.z + r * uz);
    const cVector3 p2(c.x + r * ux, c.y - hh, c.z + r * uz);
    const float a1 = plane.m_dist - DotProduct(n, p1);
    const float a2 = plane.m_dist - DotProduct(n, p2);
    if (a1 <= 0.001f && a2 <= 0.001f)
        return 0;
    if (a1 > a2)
    {
        rec.m_point = p1;
        rec.m_depth = a1;
    }
    else if (a1 < a2)
    {
        rec.m_point = p2;
        rec.m_depth = a2;
    }
    else
    {
        rec.m_point = VectorScale(VectorAdd(p1, p2), 0.5f);
        rec.m_depth = a2;
    }
    rec.m_normal = n;
    return rec.m_depth > 0.001f;
}

namespace
{
// Distance of the local coordinate beyond the face of the given side (+1 or -1).
float Beyond(float l, float h, float side)
{
    return side > 0.0f ? l - h : -l - h;
}
} // namespace

int SphereVsBox(const tSphere& sphere, tBox& box, tColisionInfo& rec, int transform)
{
    if (transform)
        TransformBox(box);
    rec.m_depth = -1.0f;
    cVector3 L;
    World2Local(sphere.m_center, box, box.m_axes, L);
    const uint8_t code = PointRelBox(L, box);
    const float r = sphere.m_radius;
    const float* h = box.m_extents;
    const cVector3* A = box.m_axes;
    cVector3 n0 = g_vectorZero;
    // Side of each axis beyond which the centre lies: +1, -1 or 0.
    float side[3];
    int outside = 0;
    for (int a = 0; a < 3; ++a)
    {
        const int bits = (code >> (2 * a)) & 3;
        side[a] = bits == 1 ? 1.0f : (bits == 2 ? -1.0f : 0.0f);
        outside += bits != 0;
    }
    if (outside == 0)
    {
        const float g[3] = {h[0] - fabsf(L.x), h[1] - fabsf(L.y), h[2] - fabsf(L.z)};
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (g[a] < g[axis])
                axis = a;
        n0 = L[axis] >= 0.0f ? A[axis] : VectorNegate(A[axis]);
        rec.m_depth = g[axis] + r;
        rec.m_point = VectorSubtract(sphere.m_center, VectorScale(n0, r));
    }
    else if (outside == 1)
    {
        const int a = side[0] != 0.0f ? 0 : (side[1] != 0.0f ? 1 : 2);
        const float g = Beyond(L[a], h[a], side[a]);
        n0 = VectorScale(A[a], side[a]);
        if (g < r)
        {
            rec.m_depth = r - g;
            cVector3 local = L;
            local[a] = side[a] > 0.0f ? L[a] - r : L[a] + r;
            Local2World(local, box, A, rec.m_point);
        }
    }
    else
    {
        // Edge (two axes) or vertex (three): the point lies at the edge or corner moved into the
        // box by the depth along the diagonal, formed in the box's own frame so that a turned box
        // gets a point on its own edge.
        float g2 = 0.0f;
        cVector3 sum = g_vectorZero;
        for (int a = 0; a < 3; ++a)
            if (side[a] != 0.0f)
            {
                const float g = Beyond(L[a], h[a], side[a]);
                g2 += g * g;
                sum = VectorAdd(sum, VectorScale(A[a], side[a]));
            }
        n0 = VectorScale(sum, outside == 2 ? 0.5f : 0.33333334f);
        n0.Normalize();
        if (g2 < r * r)
        {
            rec.m_depth = r - sqrtf(g2);
            const float k = rec.m_depth * (outside == 2 ? 0.70710677f : 0.57735026f);
            cVector3 local = L;
            for (int a = 0; a < 3; ++a)
                if (side[a] != 0.0f)
                    local[a] = side[a] > 0.0f ? h[a] - k : -h[a] + k;
            Local2World(local, box, A, rec.m_point);
        }
    }
    rec.m_normal = VectorNegate(n0);
    return rec.m_depth > 0.001f;
}
