// Box and cylinder against a plane, sphere against a box.

#include "physics/ColisionTests.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace
{
// Lane L of v in every lane.
template <int L> inline __m128 Broadcast(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(L, L, L, L));
}

// Corner I of the eight, stored to the next free slot whatever its side: one in front is
// overwritten by the next corner behind or by the closing zeros. Added to the sum when it is one
// of the deepest (only lanes x y z of the sum are read).
template <int I>
inline void TakeCorner(const float* c, const __m128* deep, int inSet, cVector3* points, int& count,
                       __m128& sum)
{
    const __m128 p = _mm_loadu_ps(c + 3 * I); // x y z and the next float
    float* slot = &points[count].x;
    _mm_storel_pi(reinterpret_cast<__m64*>(slot), p); // movlps: any alignment
    _mm_store_ss(slot + 2, _mm_movehl_ps(p, p));
    count += (inSet >> I) & 1;
    // The sum starts at +0 and never holds -0, so adding +0 for a corner left out keeps it.
    sum = _mm_add_ps(sum, _mm_and_ps(p, Broadcast<I % 4>(deep[I / 4])));
}
} // namespace
#endif

// Which corners lie behind the plane is close to a coin toss for a box resting on it, so with
// SSE2 the eight corners are weighed four at a time without a branch per corner. Every lane does
// the scalar form's operations in the scalar form's order, and the deepest corners are summed in
// corner order, so both forms give the same bits.
int BoxVsPlane(tBox& box, const tPlane& plane, tColisionInfo& rec, int transform)
{
    if (transform)
        TransformBox(box);
    const cVector3* corner = box.m_corners;
#if defined(__SSE2__)
    const float* c = &corner[0].x;
    const __m128 nx = _mm_set1_ps(plane.m_normal.x), ny = _mm_set1_ps(plane.m_normal.y);
    const __m128 nz = _mm_set1_ps(plane.m_normal.z), dist = _mm_set1_ps(plane.m_dist);
    const __m128 zero = _mm_setzero_ps();
    __m128 depth[2], in[2];
    for (int half = 0; half < 2; ++half)
    {
        // Four corners (12 floats) turned from x y z records into x, y and z rows.
        const __m128 m0 = _mm_loadu_ps(c + 12 * half);     // x0 y0 z0 x1
        const __m128 m1 = _mm_loadu_ps(c + 12 * half + 4); // y1 z1 x2 y2
        const __m128 m2 = _mm_loadu_ps(c + 12 * half + 8); // z2 x3 y3 z3
        const __m128 x23 = _mm_shuffle_ps(m1, m2, _MM_SHUFFLE(0, 1, 0, 2));
        const __m128 x = _mm_shuffle_ps(m0, x23, _MM_SHUFFLE(2, 0, 3, 0));
        const __m128 y01 = _mm_shuffle_ps(m0, m1, _MM_SHUFFLE(0, 0, 0, 1));
        const __m128 y23 = _mm_shuffle_ps(m1, m2, _MM_SHUFFLE(0, 2, 0, 3));
        const __m128 y = _mm_shuffle_ps(y01, y23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 z01 = _mm_shuffle_ps(m0, m1, _MM_SHUFFLE(0, 1, 0, 2));
        const __m128 z = _mm_shuffle_ps(z01, m2, _MM_SHUFFLE(3, 0, 2, 0));
        const __m128 dot =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, x), _mm_mul_ps(ny, y)), _mm_mul_ps(nz, z));
        depth[half] = _mm_sub_ps(dist, dot);
        in[half] = _mm_cmpgt_ps(depth[half], zero); // false for NaN, as the scalar test
    }
    // The deepest: a corner in front counts as 0, so the lanes hold no NaN and the order of the
    // maxima does not matter.
    __m128 top4 = _mm_max_ps(_mm_and_ps(depth[0], in[0]), _mm_and_ps(depth[1], in[1]));
    top4 = _mm_max_ps(top4, _mm_shuffle_ps(top4, top4, _MM_SHUFFLE(1, 0, 3, 2)));
    top4 = _mm_max_ps(top4, _mm_shuffle_ps(top4, top4, _MM_SHUFFLE(2, 3, 0, 1)));
    const float top = _mm_cvtss_f32(top4);
    rec.m_depth = top;
    rec.m_edgeContact = 0;
    rec.m_faceContact = 0;
    // Six stores spelled out: as a loop the compiler makes a string instruction of them, which
    // costs more than the whole test.
    float* points = &rec.m_points[0].x;
    _mm_storeu_ps(points, zero);
    _mm_storeu_ps(points + 4, zero);
    _mm_storeu_ps(points + 8, zero);
    _mm_storeu_ps(points + 12, zero);
    _mm_storeu_ps(points + 16, zero);
    _mm_storeu_ps(points + 20, zero);
    if (!(top > 0.0f))
        return 0;
    const __m128 sign = _mm_set1_ps(-0.0f), closeTo = _mm_set1_ps(0.001f);
    __m128 deep[2];
    for (int half = 0; half < 2; ++half)
        deep[half] = _mm_and_ps(
            in[half], _mm_cmplt_ps(_mm_andnot_ps(sign, _mm_sub_ps(depth[half], top4)), closeTo));
    const int inBits = _mm_movemask_ps(in[0]) | _mm_movemask_ps(in[1]) << 4;
    const int deepBits = _mm_movemask_ps(deep[0]) | _mm_movemask_ps(deep[1]) << 4;
    // The penetrating corners go to the front in corner order, zeros after them; the deepest are
    // summed in corner order.
    __m128 sum = zero;
    int count = 0;
    TakeCorner<0>(c, deep, inBits, rec.m_points, count, sum);
    TakeCorner<1>(c, deep, inBits, rec.m_points, count, sum);
    TakeCorner<2>(c, deep, inBits, rec.m_points, count, sum);
    TakeCorner<3>(c, deep, inBits, rec.m_points, count, sum);
    TakeCorner<4>(c, deep, inBits, rec.m_points, count, sum);
    TakeCorner<5>(c, deep, inBits, rec.m_points, count, sum);
    TakeCorner<6>(c, deep, inBits, rec.m_points, count, sum);
    TakeCorner<7>(c, deep, inBits, rec.m_points, count, sum);
    // The slot after the last corner behind may hold a corner in front; slot 8 is not ours.
    cVector3 spare;
    cVector3* after = count < 8 ? rec.m_points + count : &spare;
    *after = g_vectorZero;
    static constexpr int kOnes[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    const int deepest = kOnes[deepBits & 15] + kOnes[deepBits >> 4];
    float s[4];
    _mm_storeu_ps(s, _mm_mul_ps(sum, _mm_set1_ps(1.0f / float(deepest))));
    rec.m_nPoints = int8_t(count);
    rec.m_point.Set(s[0], s[1], s[2]);
    rec.m_edgeContact = deepest == 2;
    rec.m_faceContact = deepest == 3 || deepest == 4;
    rec.m_normal = plane.m_normal;
    return 1;
#else
    float a[8];
    float top = 0.0f;
    for (int i = 0; i < 8; ++i)
    {
        a[i] = plane.m_dist - DotProduct(plane.m_normal, corner[i]);
        top = a[i] > top ? a[i] : top;
    }
    rec.m_depth = top;
    rec.m_edgeContact = 0;
    rec.m_faceContact = 0;
    for (int i = 0; i < 8; ++i)
        rec.m_points[i] = g_vectorZero;
    if (!(top > 0.0f))
        return 0;
    int count = 0, deepest = 0;
    cVector3 sum = g_vectorZero;
    for (int i = 0; i < 8; ++i)
        if (a[i] > 0.0f)
        {
            rec.m_points[count++] = corner[i];
            if (fabsf(a[i] - top) < 0.001f)
            {
                sum = VectorAdd(sum, corner[i]);
                ++deepest;
            }
        }
    rec.m_nPoints = int8_t(count);
    rec.m_point = VectorScale(sum, 1.0f / float(deepest));
    rec.m_edgeContact = deepest == 2;
    rec.m_faceContact = deepest == 3 || deepest == 4;
    rec.m_normal = plane.m_normal;
    return 1;
#endif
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
