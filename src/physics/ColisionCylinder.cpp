// The tests in which an upright cylinder takes part: against a sphere, a cylinder and a box.

#include "physics/ColisionTests.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace
{
constexpr float kEmpty = 9999999.0f;

// The larger and the smaller of two finite values, compared inline (the library's fmaxf and
// fminf are calls, for their NaN rules, and these tests make hundreds a pair).
inline float Max(float a, float b)
{
    return a > b ? a : b;
}
inline float Min(float a, float b)
{
    return a < b ? a : b;
}

cVector3 Normalized(cVector3 v)
{
    v.Normalize();
    return v;
}
} // namespace

int SphereVsCylinder(const tSphere& sphere, const tCylinder& cyl, tColisionInfo& rec)
{
    rec.m_depth = -1.0f;
    const cVector3& S = sphere.m_center;
    const cVector3& C = cyl.m_center;
    const float rs = sphere.m_radius, rc = cyl.m_radius;
    const float top = C.y + cyl.m_halfHeight, bottom = C.y - cyl.m_halfHeight;
    const bool above = S.y > top, below = S.y < bottom;
    const float dx = S.x - C.x, dz = S.z - C.z;
    const float rho2 = dx * dx + dz * dz, rho = sqrtf(rho2);
    const bool outside = rho2 > rc * rc;
    const cVector3 ns = Normalized(cVector3(-dx, 0.0f, -dz));
    if (!above && !below && !outside)
    {
        const float pTop = top - S.y + rs, pBottom = S.y - bottom + rs, pSide = rc - rho + rs;
        if (pTop <= pBottom && pTop <= pSide)
        {
            rec.m_normal = g_axisNegY;
            rec.m_point.Set(S.x, S.y - rs, S.z);
            rec.m_depth = pTop;
        }
        else if (pBottom <= pSide)
        {
            rec.m_normal = g_axisY;
            rec.m_point.Set(S.x, S.y + rs, S.z);
            rec.m_depth = pBottom;
        }
        else
        {
            rec.m_normal = ns;
            rec.m_point = VectorAdd(S, VectorScale(ns, rs));
            rec.m_depth = pSide;
        }
    }
    else if (above && !outside)
    {
        if (S.y - top < rs)
        {
            rec.m_normal = g_axisNegY;
            rec.m_point.Set(S.x, S.y - rs, S.z);
            rec.m_depth = rs - (S.y - top);
        }
    }
    else if (below && !outside)
    {
        if (bottom - S.y < rs)
        {
            rec.m_normal = g_axisY;
            rec.m_point.Set(S.x, S.y + rs, S.z);
            rec.m_depth = rs - (bottom - S.y);
        }
    }
    else if (!above && !below)
    {
        if (rho < rs + rc)
        {
            rec.m_normal = ns;
            rec.m_depth = rs + rc - rho;
            rec.m_point = VectorAdd(S, VectorScale(ns, rs));
        }
    }
    else
    {
        // Beyond the rim of the top (above) or bottom cap.
        const float g = above ? S.y - top : bottom - S.y;
        const float e = rho - rc;
        if (g * g + e * e < rs * rs)
        {
            rec.m_depth = rs - sqrtf(g * g + e * e);
            rec.m_normal = Normalized(cVector3(-dx, above ? -rc : rc, -dz));
            const float ux = rho != 0.0f ? dx / rho : dx, uz = rho != 0.0f ? dz / rho : dz;
            const cVector3 rim(C.x + rc * ux, above ? top : bottom, C.z + rc * uz);
            rec.m_point = VectorSubtract(rim, VectorScale(rec.m_normal, rec.m_depth));
        }
    }
    return rec.m_depth > 0.001f;
}

int CylinderVsCylinder(const tCylinder& A, const tCylinder& B, tColisionInfo& rec)
{
    const float v = fabsf(A.m_center.y - B.m_center.y);
    const float hs = A.m_halfHeight + B.m_halfHeight;
    if (v > hs)
        return 0;
    const float dx = B.m_center.x - A.m_center.x, dz = B.m_center.z - A.m_center.z;
    const float rho = sqrtf(dx * dx + dz * dz);
    const float rs = A.m_radius + B.m_radius;
    if (rho > rs)
        return 0;
    const float side = rs - rho, vertical = hs - v;
    if (side < vertical && rho > 0.001f)
    {
        rec.m_normal.Set(dx / rho, 0.0f, dz / rho);
        rec.m_point.Set(B.m_center.x - B.m_radius * rec.m_normal.x,
                        (A.m_center.y + B.m_center.y) * 0.5f,
                        B.m_center.z - B.m_radius * rec.m_normal.z);
        rec.m_depth = side;
    }
    else
    {
        if (A.m_center.y < B.m_center.y)
        {
            rec.m_normal = g_axisY;
            rec.m_point.y = B.m_center.y - B.m_halfHeight;
        }
        else
        {
            rec.m_normal = g_axisNegY;
            rec.m_point.y = B.m_center.y + B.m_halfHeight;
        }
        rec.m_point.x = B.m_center.x - dx * 0.5f;
        rec.m_point.z = B.m_center.z - dz * 0.5f;
        rec.m_depth = vertical;
    }
    return rec.m_depth > 0.001f;
}

namespace
{
// The fixed tables of the box's faces: corners of each face in the order (u1, u2) = (h1, h2),
// (h1, -h2), (-h1, -h2), (-h1, h2); the face across each of its edges; a corner's neighbours.
constexpr int kFaceCorners[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 4, 5, 1},
                                    {3, 7, 6, 2}, {0, 3, 7, 4}, {1, 2, 6, 5}};
constexpr int kFaceAcross[6][4] = {{2, 5, 3, 4}, {2, 5, 3, 4}, {4, 1, 5, 0},
                                   {4, 1, 5, 0}, {0, 3, 1, 2}, {0, 3, 1, 2}};
constexpr int kCornerNeighbours[8][3] = {{1, 3, 4}, {0, 2, 5}, {1, 3, 6}, {0, 2, 7},
                                         {0, 5, 7}, {1, 4, 6}, {2, 5, 7}, {3, 4, 6}};
constexpr float kFaceCornerSigns[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};

struct tFaceFrame
{
    int k, k1, k2;
    float F, h1, h2;
    int plus; // 1 for a + face
};

// A face point (F on axis k, u1 on k1, u2 on k2) in world.
cVector3 FaceToWorld(const tBox& box, const tFaceFrame& f, float u1, float u2)
{
    cVector3 local;
    local[f.k] = f.F;
    local[f.k1] = u1;
    local[f.k2] = u2;
    cVector3 out;
    return Local2World(local, box, box.m_axes, out);
}

float Behind(const tPlane& plane, const cVector3& p)
{
    return plane.m_dist - DotProduct(plane.m_normal, p);
}

void Take(tCylinderBoxSlot& slot, float depth, int kind, const cVector3& point,
          const cVector3& normal)
{
    slot.m_depth = depth;
    slot.m_kind = kind;
    slot.m_point = point;
    slot.m_normal = normal;
}

// The radial candidate at M (h = M less the axis point): out across the side when the box's
// centre lies beyond M from the axis, else out through the far side.
void TakeRadial(tCylinderBoxSlot& slot, const cVector3& M, const cVector3& h, float r,
                const cVector3& boxCentre)
{
    cVector3 n = Normalized(cVector3(h.x, 0.0f, h.z));
    const float rho = sqrtf(h.x * h.x + h.z * h.z);
    const cVector3 G = Normalized(cVector3(boxCentre.x - M.x, 0.0f, boxCentre.z - M.z));
    float depth;
    if (DotProduct(G, n) >= 0.001f)
        depth = r - rho;
    else
    {
        n = VectorNegate(n);
        depth = r + rho;
    }
    if (depth < slot.m_depth)
        Take(slot, depth, CBS_OWN, M, n);
}

// Horizontal (x, z) pairs of the corner rules.
struct tFlat
{
    float x, z;
};
float Dot(tFlat a, tFlat b)
{
    return a.x * b.x + a.z * b.z;
}
tFlat Unit(tFlat v)
{
    const float l = sqrtf(v.x * v.x + v.z * v.z);
    return l != 0.0f ? tFlat{v.x / l, v.z / l} : v;
}

// The side of an upright box that the face rules never test: the cylinder's circle against the
// box's footprint, when the heights overlap. 1 with the record written.
int UprightSide(const tCylinder& cyl, const tBox& box, int vertical, tColisionInfo& rec)
{
    const cVector3& c = cyl.m_center;
    const float hv = box.m_extents[vertical];
    // Extent of the box along the world y axis: its vertical axis may point down.
    const float boxLow = box.m_center.y - hv, boxHigh = box.m_center.y + hv;
    const float low = Max(boxLow, c.y - cyl.m_halfHeight);
    const float high = Min(boxHigh, c.y + cyl.m_halfHeight);
    if (!(high > low))
        return 0;
    const int k1 = (vertical + 1) % 3, k2 = (vertical + 2) % 3;
    const cVector3 rel = VectorSubtract(c, box.m_center);
    const float u = DotProduct(rel, box.m_axes[k1]), v = DotProduct(rel, box.m_axes[k2]);
    const float h1 = box.m_extents[k1], h2 = box.m_extents[k2];
    const float r = cyl.m_radius;
    cVector3 normal; // from the cylinder into the box
    float depth;
    if (fabsf(u) <= h1 && fabsf(v) <= h2)
    {
        // The axis stands inside the footprint: out through the nearest side.
        const float g1 = h1 - fabsf(u), g2 = h2 - fabsf(v);
        if (g1 <= g2)
        {
            normal = VectorScale(box.m_axes[k1], u >= 0.0f ? -1.0f : 1.0f);
            depth = r + g1;
        }
        else
        {
            normal = VectorScale(box.m_axes[k2], v >= 0.0f ? -1.0f : 1.0f);
            depth = r + g2;
        }
    }
    else
    {
        const float qu = Max(-h1, Min(h1, u)), qv = Max(-h2, Min(h2, v));
        const float du = qu - u, dv = qv - v;
        const float dist = sqrtf(du * du + dv * dv);
        depth = r - dist;
        normal = VectorAdd(VectorScale(box.m_axes[k1], du / dist),
                           VectorScale(box.m_axes[k2], dv / dist));
    }
    normal.y = 0.0f;
    normal.Normalize();
    if (!(depth > 0.001f))
        return 0;
    rec.m_normal = normal;
    rec.m_depth = depth;
    rec.m_point.Set(c.x + r * normal.x, (low + high) * 0.5f, c.z + r * normal.z);
    return 1;
}

// --- The least overlap and where the face rules leave no point ---

// Narrows [t0, t1] to the parameters t at which start + t * dir lies between lo and hi (dir
// not 0).
void ClipToSlab(float lo, float hi, float start, float dir, float& t0, float& t1)
{
    float ta = (lo - start) / dir, tb = (hi - start) / dir;
    if (ta > tb)
        std::swap(ta, tb);
    t0 = Max(t0, ta);
    t1 = Min(t1, tb);
}

// Overlap of the cylinder and the box along the unit n (from the cylinder into the box).
float OverlapAlong(const tCylinder& cyl, const tBox& box, const cVector3& n)
{
    const float reach = DotProduct(cyl.m_center, n) + cyl.m_radius * sqrtf(n.x * n.x + n.z * n.z) +
                        cyl.m_halfHeight * fabsf(n.y);
    float low = DotProduct(box.m_center, n);
    for (int k = 0; k < 3; ++k)
        low -= box.m_extents[k] * fabsf(DotProduct(box.m_axes[k], n));
    return reach - low;
}

// The least overlap of the cylinder and the box over all directions (the depth that separates
// them), with its direction from the cylinder into the box. It is the least of the overlaps
// along the directions where a feature of the one meets a feature of the other: the vertical
// (a cap), the box's axes (a face), the horizontals square to the box's edges and towards its
// corners (the side), the directions from a rim's nearest point to a corner (a rim on a corner),
// and along the quarter turn of directions in which each edge leads the box the least overlap
// of a rim against that edge, where the overlap stops falling.
float LeastOverlap(const tCylinder& cyl, const tBox& box, cVector3& bestN)
{
    const cVector3& c = cyl.m_center;
    const float r = cyl.m_radius, hh = cyl.m_halfHeight;
    float best = kEmpty;
    bestN = g_axisY;
    auto weigh = [&](const cVector3& n)
    {
        const float o = OverlapAlong(cyl, box, n);
        if (o < best)
        {
            best = o;
            bestN = n;
        }
    };
    const cVector3 offset = VectorSubtract(cyl.m_center, box.m_center);
    // A horizontal line, both ways at once: the two overlaps share every term but the offset of
    // the centres along it, which they take with opposite signs; the cylinder reaches its radius.
    auto consider = [&](float x, float z)
    {
        const float l2 = x * x + z * z;
        if (l2 < 1e-8f)
            return;
        const float inv = 1.0f / sqrtf(l2);
        x *= inv;
        z *= inv;
        float spread = r;
        for (int k = 0; k < 3; ++k)
            spread += box.m_extents[k] * fabsf(box.m_axes[k].x * x + box.m_axes[k].z * z);
        const float along = offset.x * x + offset.z * z;
        const float o = spread - fabsf(along);
        if (o < best)
        {
            best = o;
            const float sign = along < 0.0f ? 1.0f : -1.0f;
            bestN.Set(sign * x, 0.0f, sign * z);
        }
    };
    // The vertical and the box's axes first, in closed form: most pairs the pass hands over lie
    // apart along one of them, and end here.
    float boxHalfY = 0.0f;
    for (int k = 0; k < 3; ++k)
        boxHalfY += box.m_extents[k] * fabsf(box.m_axes[k].y);
    best = hh + boxHalfY - fabsf(offset.y);
    bestN = offset.y < 0.0f ? g_axisY : g_axisNegY;
    for (int k = 0; k < 3 && best > 0.001f; ++k)
    {
        const cVector3& n = box.m_axes[k];
        const float along = DotProduct(offset, n);
        const float o =
            r * sqrtf(n.x * n.x + n.z * n.z) + hh * fabsf(n.y) + box.m_extents[k] - fabsf(along);
        if (o < best)
        {
            best = o;
            bestN = along < 0.0f ? n : VectorNegate(n);
        }
    }
    if (best <= 0.001f)
        return best;
    for (int k = 0; k < 3; ++k)
        consider(box.m_axes[k].z, -box.m_axes[k].x);
    for (int k = 0; k < 8; ++k)
    {
        const cVector3& K = box.m_corners[k];
        consider(K.x - c.x, K.z - c.z);
    }
    // Apart along one of these: no contact, whatever the rims would add.
    if (best <= 0.001f)
        return best;
    // A rim on a corner within the cylinder's section: the direction from the corner to the
    // rim's point nearest it (out through the near side of the rim). Only a direction in which
    // that cap leads the cylinder and that corner the box counts.
    for (int k = 0; k < 8; ++k)
    {
        const cVector3& K = box.m_corners[k];
        const float ox = c.x - K.x, oz = c.z - K.z, rho2 = ox * ox + oz * oz;
        if (rho2 >= r * r || rho2 < 1e-12f)
            continue;
        const float rho = sqrtf(rho2);
        const cVector3 rel = VectorSubtract(K, box.m_center);
        for (int top = 0; top < 2; ++top)
        {
            const cVector3 q(ox, c.y + (top ? hh : -hh) - K.y, oz);
            cVector3 n(q.x * (1.0f - r / rho), q.y, q.z * (1.0f - r / rho));
            const float l = n.Length();
            if (l < 1e-6f)
                continue;
            n = VectorScale(n, 1.0f / l);
            if ((n.y > 0.0f) != (top == 1))
                continue;
            bool leads = true;
            for (int a = 0; a < 3 && leads; ++a)
                leads = DotProduct(n, box.m_axes[a]) * DotProduct(rel, box.m_axes[a]) < 0.0f;
            if (leads)
                weigh(n);
        }
    }
    // A rim on an edge. The edge along axis k between the faces of outward normals N1 and N2
    // leads the box against the directions n = -(cos a N1 + sin a N2), a in [0, 90 degrees];
    // there the overlap is (c - P).n + r |n horizontal| + hh |n.y| for a point P of the edge.
    // An edge whose least bound on that cannot beat the best so far is passed over; the others
    // are cut every thirty degrees, and a piece whose slope goes from falling to rising holds a
    // least overlap, found by halving (the middle of two unit directions is their normalised
    // sum).
    static constexpr float kQuarter[4][2] = {
        {1.0f, 0.0f}, {0.8660254f, 0.5f}, {0.5f, 0.8660254f}, {0.0f, 1.0f}};
    // The corner of the local signs (x, y, z), each bit set for a minus.
    static constexpr int kCornerOfSigns[8] = {0, 1, 3, 2, 4, 5, 7, 6};
    float ta[3];
    for (int k = 0; k < 3; ++k)
        ta[k] = DotProduct(offset, box.m_axes[k]);
    const float least = Min(r, hh);
    for (int k = 0; k < 3; ++k)
    {
        const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
        for (int e = 0; e < 4; ++e)
        {
            const float s1 = e & 1 ? -1.0f : 1.0f, s2 = e & 2 ? -1.0f : 1.0f;
            // (c - P).n = A cos a + B sin a for a point P of the edge: its least on the quarter
            // turn, A and B from the centres' offset along the axes. The rest,
            // r sqrt(1 - y^2) + hh |y| with y = n.y, is at least the smaller of r and hh; it
            // bends down in |y|, so its least lies at an end of the range |n.y| spans.
            const float A = box.m_extents[k1] - s1 * ta[k1];
            const float B = box.m_extents[k2] - s2 * ta[k2];
            float lowest = Min(A, B);
            if (A < 0.0f && B < 0.0f)
                lowest = -sqrtf(A * A + B * B);
            if (lowest + least >= best)
                continue;
            const cVector3 N1 = VectorScale(box.m_axes[k1], s1);
            const cVector3 N2 = VectorScale(box.m_axes[k2], s2);
            const float y1 = fabsf(N1.y), y2 = fabsf(N2.y), yl = sqrtf(y1 * y1 + y2 * y2);
            const bool crosses = (N1.y > 0.0f) != (N2.y > 0.0f) && y1 != 0.0f && y2 != 0.0f;
            const float yLow = crosses ? 0.0f : Min(y1, y2);
            const float yHigh = crosses ? Max(y1, y2) : Min(yl, 1.0f);
            const float rest = Min(r * sqrtf(Max(0.0f, 1.0f - yLow * yLow)) + hh * yLow,
                                   r * sqrtf(Max(0.0f, 1.0f - yHigh * yHigh)) + hh * yHigh);
            if (lowest + rest >= best)
                continue;
            // A point of the edge: one of its corners.
            const int bits = (e & 1 ? 1 << (2 - k1) : 0) | (e & 2 ? 1 << (2 - k2) : 0);
            const cVector3 q = VectorSubtract(c, box.m_corners[kCornerOfSigns[bits]]);
            // The turn also bends sharply where n passes nearest the vertical (its horizontal
            // part, times r, is least there) and where it crosses the horizontal; either point
            // cuts the quarter (and may itself be the least), so that every piece bends one way.
            float points[6][2];
            int count = 0;
            float kink[2] = {-1.0f, -1.0f};
            if (yl > 1e-6f)
            {
                kink[0] = (crosses ? y2 : y1) / yl;
                kink[1] = (crosses ? y1 : y2) / yl;
                weigh(VectorNegate(VectorAdd(VectorScale(N1, kink[0]), VectorScale(N2, kink[1]))));
            }
            for (int i = 0; i < 4; ++i)
            {
                if (kink[1] >= 0.0f && kink[1] < kQuarter[i][1] &&
                    (count == 0 || kink[1] > points[count - 1][1]))
                {
                    points[count][0] = kink[0];
                    points[count++][1] = kink[1];
                }
                points[count][0] = kQuarter[i][0];
                points[count++][1] = kQuarter[i][1];
            }
            // The slope at (cos a, sin a) but for its vertical term, and that term's factor.
            auto slope = [&](const float* at, float& vertical)
            {
                const cVector3 n =
                    VectorNegate(VectorAdd(VectorScale(N1, at[0]), VectorScale(N2, at[1])));
                const cVector3 t = VectorSubtract(VectorScale(N1, at[1]), VectorScale(N2, at[0]));
                const float flat = sqrtf(n.x * n.x + n.z * n.z);
                vertical = hh * t.y;
                float d = DotProduct(q, t);
                if (flat > 1e-6f)
                    d += r * (n.x * t.x + n.z * t.z) / flat;
                return d;
            };
            float slopes[6], verticals[6];
            for (int i = 0; i < count; ++i)
                slopes[i] = slope(points[i], verticals[i]);
            for (int i = 0; i + 1 < count; ++i)
            {
                float lo[2] = {points[i][0], points[i][1]};
                float hi[2] = {points[i + 1][0], points[i + 1][1]};
                float mid[2] = {lo[0] + hi[0], lo[1] + hi[1]};
                // The sign of n.y inside the piece.
                const float ySign = -(mid[0] * N1.y + mid[1] * N2.y) > 0.0f ? 1.0f : -1.0f;
                if (!(slopes[i] + ySign * verticals[i] < 0.0f &&
                      slopes[i + 1] + ySign * verticals[i + 1] > 0.0f))
                    continue;
                for (int halving = 0; halving < 10; ++halving)
                {
                    const float l = sqrtf(mid[0] * mid[0] + mid[1] * mid[1]);
                    mid[0] /= l;
                    mid[1] /= l;
                    float vertical;
                    const float d = slope(mid, vertical) + ySign * vertical;
                    float* side = d < 0.0f ? lo : hi;
                    side[0] = mid[0];
                    side[1] = mid[1];
                    mid[0] = lo[0] + hi[0];
                    mid[1] = lo[1] + hi[1];
                }
                const float l = sqrtf(mid[0] * mid[0] + mid[1] * mid[1]);
                const cVector3 n = VectorNegate(
                    VectorAdd(VectorScale(N1, mid[0] / l), VectorScale(N2, mid[1] / l)));
                // Found by halving, it must beat the exact directions by more than rounding.
                const float o = OverlapAlong(cyl, box, n);
                if (o < best - 1e-6f)
                {
                    best = o;
                    bestN = n;
                }
            }
        }
    }
    return best;
}

// Sutherland-Hodgman: keeps the part of the polygon (points, count) where side(p) >= 0.
template <class tSide> int ClipPolygon(cVector3* points, int count, cVector3* scratch, tSide side)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const cVector3& a = points[i];
        const cVector3& b = points[(i + 1) % count];
        const float sa = side(a), sb = side(b);
        if (sa >= 0.0f)
            scratch[kept++] = a;
        if ((sa >= 0.0f) != (sb >= 0.0f))
            scratch[kept++] = VectorAdd(a, VectorScale(VectorSubtract(b, a), sa / (sa - sb)));
    }
    for (int i = 0; i < kept; ++i)
        points[i] = scratch[i];
    return kept;
}

// A cap pressed on a box face that lies near flat on it (the normal vertical, the face within
// 18 degrees of level): the part of the face reaching past the cap's plane, seen from above and
// cut to the cap's disk, is where the two press on each other. The contact point becomes its
// centre of area on the cap's plane and its corners are listed (at most 15), so a crate resting
// on a cylinder is pushed under its middle, not at the one corner the rules name (it rocked on
// it for ever), and shows a support around its centre. Anything else keeps the rules' point.
bool CapPatch(const tCylinder& cyl, const tBox& box, tColisionInfo& rec)
{
    const cVector3& n = rec.m_normal;
    if (fabsf(n.y) < 0.999f)
        return false;
    const bool boxAbove = n.y > 0.0f;
    const cVector3& c = cyl.m_center;
    const float capY = boxAbove ? c.y + cyl.m_halfHeight : c.y - cyl.m_halfHeight;
    int face = -1;
    float level = 0.95f;
    for (int i = 0; i < 6; ++i)
    {
        const float d = -DotProduct(box.m_planes[i].m_normal, n);
        if (d > level)
        {
            level = d;
            face = i;
        }
    }
    if (face < 0)
        return false;
    cVector3 polygon[24], scratch[24];
    int count = 4;
    for (int m = 0; m < 4; ++m)
        polygon[m] = box.m_corners[kFaceCorners[face][m]];
    count = ClipPolygon(polygon, count, scratch,
                        [&](const cVector3& p) { return boxAbove ? capY - p.y : p.y - capY; });
    // The disk as the sixteen-sided polygon drawn around it.
    static constexpr float kSixteenth[16][2] = {{1.0f, 0.0f},
                                                {0.9238795f, 0.38268343f},
                                                {0.70710677f, 0.70710677f},
                                                {0.38268343f, 0.9238795f},
                                                {0.0f, 1.0f},
                                                {-0.38268343f, 0.9238795f},
                                                {-0.70710677f, 0.70710677f},
                                                {-0.9238795f, 0.38268343f},
                                                {-1.0f, 0.0f},
                                                {-0.9238795f, -0.38268343f},
                                                {-0.70710677f, -0.70710677f},
                                                {-0.38268343f, -0.9238795f},
                                                {0.0f, -1.0f},
                                                {0.38268343f, -0.9238795f},
                                                {0.70710677f, -0.70710677f},
                                                {0.9238795f, -0.38268343f}};
    // A face wholly on the cap needs no cut; a cap wholly on the face is the disk itself.
    const float r = cyl.m_radius;
    bool inside = true;
    for (int i = 0; i < count && inside; ++i)
    {
        const float dx = polygon[i].x - c.x, dz = polygon[i].z - c.z;
        inside = dx * dx + dz * dz <= r * r;
    }
    bool covers = count >= 3;
    float turn = 0.0f;
    for (int i = 0; i < count && covers; ++i)
    {
        const cVector3& a = polygon[i];
        const cVector3& b = polygon[(i + 1) % count];
        const float ex = b.x - a.x, ez = b.z - a.z;
        // The signed distance of the axis from the edge's line, the polygon's turn fixing the
        // sign; every edge must keep the axis a radius inside.
        const float side = ex * (c.z - a.z) - ez * (c.x - a.x);
        if (turn == 0.0f)
            turn = side >= 0.0f ? 1.0f : -1.0f;
        covers = turn * side >= r * sqrtf(ex * ex + ez * ez);
    }
    if (covers && !inside)
    {
        count = 16;
        for (int j = 0; j < 16; ++j)
            polygon[j].Set(c.x + r * kSixteenth[j][0], capY, c.z + r * kSixteenth[j][1]);
    }
    for (int j = 0; j < 16 && count > 0 && !inside && !covers; ++j)
    {
        const float cx = kSixteenth[j][0], cz = kSixteenth[j][1];
        count = ClipPolygon(polygon, count, scratch,
                            [&](const cVector3& p)
                            { return r - ((p.x - c.x) * cx + (p.z - c.z) * cz); });
    }
    float area = 0.0f, sx = 0.0f, sz = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const cVector3& a = polygon[i];
        const cVector3& b = polygon[(i + 1) % count];
        const float cross = a.x * b.z - b.x * a.z;
        area += cross;
        sx += (a.x + b.x) * cross;
        sz += (a.z + b.z) * cross;
    }
    if (fabsf(area) < 1e-7f)
        return false;
    rec.m_point.Set(sx / (3.0f * area), capY, sz / (3.0f * area));
    const int listed = count < 15 ? count : 15;
    for (int i = 0; i < listed; ++i)
    {
        const cVector3& p = polygon[i * count / listed];
        rec.m_points[i].Set(p.x, capY, p.z);
    }
    rec.m_nPoints = int8_t(listed);
    return true;
}

// The cylinder's point reaching deepest along the normal, for a contact the face rules leave
// without one: level with the middle of the shared height when the normal is horizontal, a cap
// centre when it is vertical, a rim point in between.
cVector3 PointAlong(const tCylinder& cyl, const tBox& box, const cVector3& n)
{
    const cVector3& c = cyl.m_center;
    const float hh = cyl.m_halfHeight;
    cVector3 point = c;
    const float flat = sqrtf(n.x * n.x + n.z * n.z);
    if (flat > 1e-3f)
    {
        point.x += cyl.m_radius * n.x / flat;
        point.z += cyl.m_radius * n.z / flat;
    }
    if (n.y > 1e-3f)
        point.y += hh;
    else if (n.y < -1e-3f)
        point.y -= hh;
    else
    {
        float boxLow = box.m_center.y, boxHigh = box.m_center.y;
        for (int k = 0; k < 3; ++k)
        {
            boxLow -= box.m_extents[k] * fabsf(box.m_axes[k].y);
            boxHigh += box.m_extents[k] * fabsf(box.m_axes[k].y);
        }
        point.y = (Max(boxLow, c.y - hh) + Min(boxHigh, c.y + hh)) * 0.5f;
    }
    return point;
}
} // namespace

int CylinderVsBox(const tCylinder& cylinder, tBox& box, tColisionInfo& rec, int transform)
{
    return CylinderVsBoxTraced(cylinder, box, rec, transform, nullptr);
}

int CylinderVsBoxTraced(const tCylinder& cyl, tBox& box, tColisionInfo& rec, int transform,
                        tCylinderBoxTrace* trace)
{
    if (transform)
        TransformBox(box);
    rec.m_depth = 0.0f;
    if (trace)
    {
        trace->m_sideContact = 0;
        trace->m_winnerFace = -1;
        trace->m_winnerSlot = -1;
    }
    // Whether the two touch, how deep and along which direction is the least overlap; the face
    // rules only choose where the contact is. Most pairs the pass hands over lie apart along the
    // vertical or one of the box's axes and end at once, before any face is cut.
    cVector3 leastN;
    const float least = LeastOverlap(cyl, box, leastN);
    if (!(least > 0.001f))
    {
        if (trace)
            for (int i = 0; i < 6; ++i)
            {
                trace->m_skipped[i] = 2;
                trace->m_choice[i] = kEmpty;
            }
        return 0;
    }
    // A cap pressed on a face lying flat on it pushes at the middle of what they share, whatever
    // point the rules would choose: they are asked only for the trace.
    rec.m_depth = least;
    rec.m_normal = leastN;
    rec.m_nPoints = 0;
    const bool patched = CapPatch(cyl, box, rec);
    if (patched && !trace)
        return 1;

    const float r = cyl.m_radius, hh = cyl.m_halfHeight;
    const cVector3& c = cyl.m_center;
    const float epsR = r * 0.011111111f, epsH = hh * 0.016666668f;
    cVector3 a, C;
    World2Local(g_axisY, box.m_axes, a);
    World2Local(c, box, box.m_axes, C);
    const cVector3 T = VectorAdd(C, VectorScale(a, hh));
    const cVector3 Bc = VectorSubtract(C, VectorScale(a, hh));
    float best = kEmpty;
    tCylinderBoxSlot bestSlot{};
    int bestFace = -1;
    int bestSlotIndex = -1;
    for (int i = 0; i < 6; ++i)
    {
        tFaceFrame f;
        f.k = i / 2;
        f.plus = (i % 2) == 0;
        f.k1 = (f.k + 1) % 3;
        f.k2 = (f.k + 2) % 3;
        f.F = f.plus ? box.m_extents[f.k] : -box.m_extents[f.k];
        f.h1 = box.m_extents[f.k1];
        f.h2 = box.m_extents[f.k2];
        const tPlane& plane = box.m_planes[i];
        tCylinderBoxSlot slots[9];
        for (tCylinderBoxSlot& s : slots)
            Take(s, kEmpty, CBS_FACE, g_vectorZero, g_vectorZero);
        if (trace)
        {
            trace->m_skipped[i] = 0;
            trace->m_choice[i] = kEmpty;
        }
        auto done = [&](int skipped)
        {
            if (trace)
            {
                trace->m_skipped[i] = skipped;
                for (int s = 0; s < 9; ++s)
                    trace->m_slots[i][s] = slots[s];
            }
        };
        const float ak = a[f.k];
        if (fabsf(ak) <= 0.001f)
        {
            done(1);
            continue;
        }
        // The plane through the axis across the face, and the two side lines in it.
        cVector3 p;
        if (f.k == 0)
            p.Set(0.0f, -a.z, a.y);
        else if (f.k == 1)
            p.Set(a.z, 0.0f, -a.x);
        else
            p.Set(-a.y, a.x, 0.0f);
        if (fabsf(a[f.k1]) < 0.001f && fabsf(a[f.k2]) < 0.001f)
        {
            p[f.k] = 0.0f;
            p[f.k1] = 1.0f;
            p[f.k2] = 1.0f;
        }
        p.Normalize();
        cVector3 q = CrossProduct(p, a);
        q.Normalize();
        cVector3 w = CrossProduct(q, a);
        w.Normalize();
        const cVector3 P1 = VectorAdd(T, VectorScale(q, r));
        const cVector3 P2 = VectorSubtract(T, VectorScale(q, r));
        const cVector3 D = Normalized(VectorSubtract(Bc, T));
        if (fabsf(D[f.k]) <= 0.001f)
        {
            done(1);
            continue;
        }
        const float t1 = (f.F - P1[f.k]) / D[f.k];
        const float t2 = (f.F - P2[f.k]) / D[f.k];
        const float len = 2.0f * hh;
        // Out of reach only when both side lines meet the plane beyond the same cap: a plane
        // met above the top by one and below the bottom by the other still cuts the side
        // surface between them.
        if ((t1 <= 0.0f && t2 <= 0.0f) || (t1 >= len && t2 >= len))
        {
            done(2);
            continue;
        }
        const cVector3 P3 = VectorAdd(T, VectorScale(w, r));
        const float t3 = (f.F - P3[f.k]) / D[f.k];
        const cVector3 Q1w = VectorAdd(P1, VectorScale(D, t1));
        const cVector3 Q2w = VectorAdd(P2, VectorScale(D, t2));
        const cVector3 Q3w = VectorAdd(P3, VectorScale(D, t3));
        // Face coordinates (u1, u2) of the three points and the ellipse they span.
        const tFlat Q1{Q1w[f.k1], Q1w[f.k2]}, Q2{Q2w[f.k1], Q2w[f.k2]}, Q3{Q3w[f.k1], Q3w[f.k2]};
        const tFlat E{(Q1.x + Q2.x) * 0.5f, (Q1.z + Q2.z) * 0.5f};
        const tFlat U{(Q2.x - Q1.x) * 0.5f, (Q2.z - Q1.z) * 0.5f};
        const float A2 = Dot(U, U);
        const tFlat uHat = Unit(U);
        const tFlat EQ3{E.x - Q3.x, E.z - Q3.z};
        const float B2 = Dot(EQ3, EQ3);
        const tFlat vHat = Unit(EQ3);

        // Slot 8: the ends of the cylinder lying behind the face.
        if (fabsf(ak) <= 0.999f)
        {
            const float ts[2] = {t1, t2};
            const tFlat qs[2] = {Q1, Q2};
            for (int l = 0; l < 2; ++l)
            {
                if (!(ts[l] > 0.0f && ts[l] < len))
                    continue;
                if (!(fabsf(qs[l].x) <= f.h1 && fabsf(qs[l].z) <= f.h2))
                    continue;
                const cVector3 W = FaceToWorld(box, f, qs[l].x, qs[l].z);
                const cVector3 topEnd(W.x, c.y + hh, W.z), bottomEnd(W.x, c.y - hh, W.z);
                const float dTop = Behind(plane, topEnd), dBottom = Behind(plane, bottomEnd);
                const cVector3& end = dTop >= dBottom ? topEnd : bottomEnd;
                const float depth = dTop >= dBottom ? dTop : dBottom;
                cVector3 le;
                World2Local(end, box, box.m_axes, le);
                if (depth > 0.001f && fabsf(le[f.k1]) <= f.h1 && fabsf(le[f.k2]) <= f.h2 &&
                    (slots[8].m_depth == kEmpty || slots[8].m_depth < depth))
                    Take(slots[8], depth, CBS_FACE, end, g_vectorZero);
            }
        }
        else
        {
            const float g = ak > 0.0f ? C[f.k] - f.F : f.F - C[f.k];
            if (fabsf(g) <= hh && fabsf(C[f.k1]) <= f.h1 && fabsf(C[f.k2]) <= f.h2)
            {
                const bool topCap = (f.plus && ak <= 0.0f) || (!f.plus && ak >= 0.0f);
                const cVector3 cap(c.x, topCap ? c.y + hh : c.y - hh, c.z);
                cVector3 lc;
                World2Local(cap, box, box.m_axes, lc);
                Take(slots[8], fabsf(f.F - lc[f.k]), CBS_FACE, cap, g_vectorZero);
            }
        }

        // The face's corners: inside the cylinder they fill their corner slot, else their edge
        // is cut with the ellipse.
        tFlat ce[4];
        for (int m = 0; m < 4; ++m)
        {
            const tFlat corner{kFaceCornerSigns[m][0] * f.h1, kFaceCornerSigns[m][1] * f.h2};
            const tFlat rel{corner.x - E.x, corner.z - E.z};
            ce[m] = tFlat{Dot(rel, uHat), Dot(rel, vHat)};
        }
        const cVector3 boxCentre = box.m_center;
        for (int m = 0; m < 4; ++m)
        {
            const cVector3& K = box.m_corners[kFaceCorners[i][m]];
            const bool inside =
                ce[m].x * ce[m].x / A2 + ce[m].z * ce[m].z / B2 < 1.0f && fabsf(c.y - K.y) < hh;
            if (inside)
            {
                tCylinderBoxSlot& slot = slots[m];
                // Cap: a corner whose edges all leave it away from the cap it meets.
                const cVector3 Ucap = K.y <= boxCentre.y ? g_axisY : g_axisNegY;
                bool capRule = true;
                const int corner = kFaceCorners[i][m];
                for (int nb = 0; nb < 3; ++nb)
                {
                    const cVector3 e =
                        Normalized(VectorSubtract(box.m_corners[kCornerNeighbours[corner][nb]], K));
                    if (DotProduct(Ucap, e) < -epsH)
                        capRule = false;
                }
                if (capRule)
                {
                    if ((f.plus && ak <= 0.0f) || (!f.plus && ak >= 0.0f))
                        Take(slot, (c.y + hh) - K.y, CBS_CAP_UP, K, g_vectorZero);
                    else
                        Take(slot, K.y - (c.y - hh), CBS_CAP_DOWN, K, g_vectorZero);
                }
                // Side: the edges of the corner seen from above.
                const tFlat H{c.x - K.x, c.z - K.z};
                const tFlat Gk = Unit(tFlat{boxCentre.x - K.x, boxCentre.z - K.z});
                tFlat e[3];
                int leftOut = -1;
                float bestDot = 0.0f;
                for (int nb = 0; nb < 3; ++nb)
                {
                    const cVector3& N = box.m_corners[kCornerNeighbours[corner][nb]];
                    e[nb] = Unit(tFlat{N.x - K.x, N.z - K.z});
                    const float d = Dot(Gk, e[nb]);
                    if (d > bestDot)
                    {
                        bestDot = d;
                        leftOut = nb;
                    }
                }
                bool improved = false;
                for (int nb = 0; nb < 3; ++nb)
                {
                    if (nb == leftOut)
                        continue;
                    const float he = Dot(H, e[nb]);
                    if (!(he > 0.001f))
                        continue;
                    tFlat P{-e[nb].z, e[nb].x};
                    if (Dot(Gk, P) < 0.001f)
                        P = tFlat{e[nb].z, -e[nb].x};
                    const float delta = sqrtf(Max(0.0f, Dot(H, H) - he * he));
                    float depth;
                    cVector3 point;
                    if (Dot(H, P) >= 0.001f)
                    {
                        depth = delta + r;
                        point.Set(c.x - delta * P.x, K.y, c.z - delta * P.z);
                    }
                    else
                    {
                        depth = r - delta;
                        point.Set(c.x + delta * P.x, K.y, c.z + delta * P.z);
                    }
                    if (depth < slot.m_depth)
                    {
                        Take(slot, depth, CBS_OWN, point, Normalized(cVector3(P.x, 0.0f, P.z)));
                        improved = true;
                    }
                }
                if (!improved)
                {
                    const cVector3 n = Normalized(cVector3(-H.x, 0.0f, -H.z));
                    const float depth = r - sqrtf(Dot(H, H));
                    if (depth < slot.m_depth)
                        Take(slot, depth, CBS_OWN, K, n);
                }
                continue;
            }

            // Edge m, from corner m to corner m + 1, cut with the ellipse.
            tCylinderBoxSlot& slot = slots[4 + m];
            const tFlat e0 = ce[m], e1 = ce[(m + 1) % 4];
            const tFlat d{e1.x - e0.x, e1.z - e0.z};
            const float lambda = sqrtf(Dot(d, d));
            const tFlat dHat{d.x / lambda, d.z / lambda};
            tFlat crossing[2];
            int nCrossings = 0;
            if (fabsf(d.x) > epsR)
            {
                const float sigma = d.z / d.x;
                const float bb = e0.z - sigma * e0.x;
                const float qa = 1.0f / A2 + sigma * sigma / B2;
                const float qb = 2.0f * bb * sigma / B2;
                const float qc = bb * bb / B2 - 1.0f;
                const float disc = qb * qb - 4.0f * qa * qc;
                if (disc >= 0.0f)
                {
                    const float root = sqrtf(disc);
                    const float x1 = (-qb + root) / (2.0f * qa), x2 = (-qb - root) / (2.0f * qa);
                    crossing[0] = tFlat{x1, sigma * x1 + bb};
                    crossing[1] = tFlat{x2, sigma * x2 + bb};
                    nCrossings = 2;
                }
            }
            else
            {
                const float x = e0.x;
                const float rest = 1.0f - x * x / A2;
                if (rest >= 0.0f)
                {
                    const float y = sqrtf(B2) * sqrtf(rest);
                    crossing[0] = tFlat{x, y};
                    crossing[1] = tFlat{x, -y};
                    nCrossings = 2;
                }
            }
            cVector3 W[2];
            int counted[2] = {0, 0}, onEdge[2] = {0, 0};
            float along[2] = {0.0f, 0.0f};
            for (int x = 0; x < nCrossings; ++x)
            {
                along[x] = dHat.x * (crossing[x].x - e0.x) + dHat.z * (crossing[x].z - e0.z);
                if (!(along[x] > 0.0f && along[x] < lambda))
                    continue;
                onEdge[x] = 1;
                const float u1 = E.x + crossing[x].x * uHat.x + crossing[x].z * vHat.x;
                const float u2 = E.z + crossing[x].x * uHat.z + crossing[x].z * vHat.z;
                W[x] = FaceToWorld(box, f, u1, u2);
                counted[x] = fabsf(W[x].y - c.y) - hh < epsH;
            }
            const tPlane& across = box.m_planes[kFaceAcross[i][m]];
            for (int x = 0; x < 2; ++x)
            {
                if (!counted[x])
                    continue;
                const cVector3 bottomEnd(W[x].x, c.y - hh, W[x].z),
                    topEnd(W[x].x, c.y + hh, W[x].z);
                const float dBottom = Behind(plane, bottomEnd), dTop = Behind(plane, topEnd);
                const cVector3& end = dBottom >= dTop ? bottomEnd : topEnd;
                const float depthHere = dBottom >= dTop ? dBottom : dTop;
                if (depthHere < -epsR || Behind(across, end) < -epsR)
                    continue;
                const cVector3 v = VectorSubtract(end, W[x]);
                const float depth = v.Length();
                if (slot.m_depth == kEmpty || slot.m_depth < depth)
                    Take(slot, depth, CBS_OWN, end, Normalized(v));
            }
            if (counted[0] != counted[1])
            {
                // One counted crossing: the edge leaves the cylinder through a cap, or ends inside
                // its section. The radial candidate stands at the middle of the edge's part
                // inside the cylinder: from the crossing to the other crossing, or to the edge's
                // end when that crossing lies beyond it, cut to the cylinder's height. (The
                // crossing alone lies on the surface and would measure a depth of nothing.)
                const int x = counted[0] ? 0 : 1, o = 1 - x;
                cVector3 far;
                if (onEdge[o])
                    far = W[o];
                else
                {
                    const int end = along[o] <= 0.0f ? m : (m + 1) % 4;
                    far = box.m_corners[kFaceCorners[i][end]];
                }
                const cVector3 W1 = W[x];
                // The part of W1 -> far within the cylinder's height (none: no candidate; the
                // counted crossing may lie a little beyond a cap).
                const float span = far.y - W1.y;
                float t0 = 0.0f, t1 = 1.0f;
                if (fabsf(span) >= 1e-6f)
                {
                    ClipToSlab(c.y - hh, c.y + hh, W1.y, span, t0, t1);
                }
                else if (fabsf(W1.y - c.y) > hh)
                    t1 = -1.0f;
                const cVector3 M =
                    VectorAdd(W1, VectorScale(VectorSubtract(far, W1), 0.5f * (t0 + t1)));
                const cVector3 h = VectorSubtract(M, c);
                if (t1 > t0)
                {
                    TakeRadial(slot, M, h, r, boxCentre);
                }
            }
            else if (counted[0] && counted[1])
            {
                // The radial candidate at the middle of the two counted crossings.
                const cVector3 W1 = W[0];
                const cVector3 W2 = W[1];
                cVector3 M = VectorScale(VectorAdd(W1, W2), 0.5f);
                cVector3 h = VectorSubtract(M, c);
                bool radial = true;
                if (fabsf(h.y) > hh)
                {
                    if (Min(fabsf(W1.y - c.y), fabsf(W2.y - c.y)) <= hh &&
                        fabsf(W2.y - W1.y) >= 0.001f)
                    {
                        const float ys = h.y > 0.0f ? c.y + hh : c.y - hh;
                        const float t = (ys - W1.y) / (W2.y - W1.y);
                        M = VectorAdd(W1, VectorScale(VectorSubtract(W2, W1), t));
                        M.y = ys;
                        h = VectorSubtract(M, c);
                    }
                    else
                        radial = false;
                }
                if (radial)
                {
                    TakeRadial(slot, M, h, r, boxCentre);
                }
            }
        }

        // The face keeps its deepest corner, or any shallower edge or end candidate.
        int choice = -1;
        float choiceDepth = kEmpty;
        for (int s = 0; s < 4; ++s)
            if (slots[s].m_depth != kEmpty && slots[s].m_depth > 0.0f &&
                (choice < 0 || slots[s].m_depth > choiceDepth))
            {
                choice = s;
                choiceDepth = slots[s].m_depth;
            }
        for (int s = 4; s < 9; ++s)
            if (slots[s].m_depth != kEmpty && slots[s].m_depth < choiceDepth)
            {
                choice = s;
                choiceDepth = slots[s].m_depth;
            }
        done(0);
        if (trace)
            trace->m_choice[i] = choiceDepth;
        if (choice >= 0 && choiceDepth < best)
        {
            best = choiceDepth;
            bestSlot = slots[choice];
            bestFace = i;
            bestSlotIndex = choice;
        }
    }

    if (!(best > 0.001f) || best == kEmpty)
    {
        // No face rule found a contact: the cylinder presses into a side of an upright box,
        // whose side faces the rules never test, or into a turned box where no face plane meets
        // it as the rules ask; the point then follows the side or the normal.
        int upright = -1;
        for (int k = 0; k < 3; ++k)
            if (fabsf(a[(k + 1) % 3]) <= 0.001f && fabsf(a[(k + 2) % 3]) <= 0.001f)
                upright = k;
        const int side = upright >= 0 && UprightSide(cyl, box, upright, rec);
        if (!side)
            rec.m_point = PointAlong(cyl, box, leastN);
        if (trace)
            trace->m_sideContact = side ? 1 : 2;
    }
    else
    {
        if (trace)
        {
            trace->m_winnerFace = bestFace;
            trace->m_winnerSlot = bestSlotIndex;
        }
        rec.m_point = bestSlot.m_point;
    }
    // The rules take the shallowest of their own candidates, which may be a fraction of the true
    // depth (a third of the cap contacts on upright boxes reported half of it): a body pushed out
    // by that much stays inside.
    rec.m_depth = least;
    rec.m_normal = leastN;
    if (patched)
        CapPatch(cyl, box, rec);
    return 1;
}

void FormatCylinderBoxTrace(const tCylinderBoxTrace& trace, char* out, int size)
{
    static const char* const kFaces[6] = {"+x", "-x", "+y", "-y", "+z", "-z"};
    static const char* const kKinds[4] = {"face", "cap up", "cap down", "own"};
    int used = 0;
    auto put = [&](const char* format, auto... args)
    {
        if (used < size)
        {
            const int n = snprintf(out + used, size_t(size - used), format, args...);
            used += n > 0 ? n : 0;
        }
    };
    if (size > 0)
        out[0] = 0;
    for (int i = 0; i < 6; ++i)
    {
        put("face %s: %s, choice %g\n", kFaces[i],
            trace.m_skipped[i] == 0 ? "tested"
                                    : (trace.m_skipped[i] == 1 ? "parallel" : "out of reach"),
            double(trace.m_choice[i]));
        if (trace.m_skipped[i])
            continue;
        for (int s = 0; s < 9; ++s)
        {
            const tCylinderBoxSlot& slot = trace.m_slots[i][s];
            if (slot.m_depth == kEmpty)
                continue;
            put("  slot %d: depth %g %s at (%g %g %g) n (%g %g %g)\n", s, double(slot.m_depth),
                kKinds[slot.m_kind], double(slot.m_point.x), double(slot.m_point.y),
                double(slot.m_point.z), double(slot.m_normal.x), double(slot.m_normal.y),
                double(slot.m_normal.z));
        }
    }
    put("side contact: %d, reported face %d slot %d\n", trace.m_sideContact, trace.m_winnerFace,
        trace.m_winnerSlot);
}
