// The tests in which an upright cylinder takes part: against a sphere, a cylinder and a box.

#include "physics/ColisionTests.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace
{
constexpr float kEmpty = 9999999.0f;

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
    const float low = fmaxf(boxLow, c.y - cyl.m_halfHeight);
    const float high = fminf(boxHigh, c.y + cyl.m_halfHeight);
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
        const float qu = fmaxf(-h1, fminf(h1, u)), qv = fmaxf(-h2, fminf(h2, v));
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

// --- The turned box the face rules leave without a contact ---

cVector3 BoxLocal(const tBox& box, const cVector3& p)
{
    const cVector3 rel = VectorSubtract(p, box.m_center);
    return cVector3(DotProduct(rel, box.m_axes[0]), DotProduct(rel, box.m_axes[1]),
                    DotProduct(rel, box.m_axes[2]));
}

bool InsideBox(const tBox& box, const cVector3& p, float tolerance)
{
    const cVector3 l = BoxLocal(box, p);
    for (int k = 0; k < 3; ++k)
        if (fabsf(l[k]) > box.m_extents[k] + tolerance)
            return false;
    return true;
}

// Narrows [t0, t1] to the parameters t at which start + t * dir lies between lo and hi (dir
// not 0).
void ClipToSlab(float lo, float hi, float start, float dir, float& t0, float& t1)
{
    float ta = (lo - start) / dir, tb = (hi - start) / dir;
    if (ta > tb)
        std::swap(ta, tb);
    t0 = fmaxf(t0, ta);
    t1 = fminf(t1, tb);
}

// The cylinder's axis segment meets the box (slab clipping in the box's frame).
bool AxisMeetsBox(const tCylinder& cyl, const tBox& box)
{
    const cVector3 a =
        BoxLocal(box, cVector3(cyl.m_center.x, cyl.m_center.y - cyl.m_halfHeight, cyl.m_center.z));
    cVector3 d;
    for (int k = 0; k < 3; ++k)
        d[k] = 2.0f * cyl.m_halfHeight * box.m_axes[k].y;
    float t0 = 0.0f, t1 = 1.0f;
    for (int k = 0; k < 3; ++k)
    {
        const float e = box.m_extents[k];
        if (fabsf(d[k]) < 1e-9f)
        {
            if (fabsf(a[k]) > e)
                return false;
            continue;
        }
        ClipToSlab(-e, e, a[k], d[k], t0, t1);
        if (t0 > t1)
            return false;
    }
    return true;
}

// A box edge meets the solid cylinder: the edge cut to the cylinder's height, then its
// horizontal distance from the axis.
bool EdgeMeetsCylinder(const tCylinder& cyl, const cVector3& p0, const cVector3& p1)
{
    const float lo = cyl.m_center.y - cyl.m_halfHeight, hi = cyl.m_center.y + cyl.m_halfHeight;
    const float dy = p1.y - p0.y;
    float t0 = 0.0f, t1 = 1.0f;
    if (fabsf(dy) < 1e-9f)
    {
        if (p0.y < lo || p0.y > hi)
            return false;
    }
    else
    {
        ClipToSlab(lo, hi, p0.y, dy, t0, t1);
        if (t0 > t1)
            return false;
    }
    const float ax = p0.x + (p1.x - p0.x) * t0 - cyl.m_center.x;
    const float az = p0.z + (p1.z - p0.z) * t0 - cyl.m_center.z;
    const float bx = p0.x + (p1.x - p0.x) * t1 - cyl.m_center.x;
    const float bz = p0.z + (p1.z - p0.z) * t1 - cyl.m_center.z;
    const float ex = bx - ax, ez = bz - az;
    const float ee = ex * ex + ez * ez;
    float s = ee > 1e-12f ? -(ax * ex + az * ez) / ee : 0.0f;
    s = fmaxf(0.0f, fminf(1.0f, s));
    const float qx = ax + s * ex, qz = az + s * ez;
    return qx * qx + qz * qz <= cyl.m_radius * cyl.m_radius;
}

// A point of a cap's rim lies in the box: each face plane keeps an arc of the rim; the arcs
// share a point exactly when one of their ends (or, with no end, any point) lies in all.
bool RimMeetsBox(const tCylinder& cyl, const tBox& box, float capY)
{
    const float r = cyl.m_radius;
    float angles[13];
    int n = 0;
    angles[n++] = 0.0f;
    for (int i = 0; i < 6; ++i)
    {
        const tPlane& plane = box.m_planes[i];
        const float A =
            r * sqrtf(plane.m_normal.x * plane.m_normal.x + plane.m_normal.z * plane.m_normal.z);
        if (A < 1e-7f)
            continue;
        const float e =
            plane.m_dist - (plane.m_normal.x * cyl.m_center.x + plane.m_normal.y * capY +
                            plane.m_normal.z * cyl.m_center.z);
        if (e >= A || e < -A)
            continue;
        const float phi = atan2f(plane.m_normal.z, plane.m_normal.x);
        const float half = acosf(e / A);
        angles[n++] = phi + half;
        angles[n++] = phi - half;
    }
    for (int j = 0; j < n; ++j)
    {
        const cVector3 p(cyl.m_center.x + r * cosf(angles[j]), capY,
                         cyl.m_center.z + r * sinf(angles[j]));
        if (InsideBox(box, p, 1e-4f))
            return true;
    }
    return false;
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

// The shapes lie apart along the vertical or along one of the box's axes.
bool ApartAlongAnAxis(const tCylinder& cyl, const tBox& box)
{
    const float boxHalfY = box.m_extents[0] * fabsf(box.m_axes[0].y) +
                           box.m_extents[1] * fabsf(box.m_axes[1].y) +
                           box.m_extents[2] * fabsf(box.m_axes[2].y);
    if (fabsf(cyl.m_center.y - box.m_center.y) > cyl.m_halfHeight + boxHalfY)
        return true;
    const cVector3 d = VectorSubtract(cyl.m_center, box.m_center);
    for (int k = 0; k < 3; ++k)
    {
        const cVector3& n = box.m_axes[k];
        const float reach =
            cyl.m_radius * sqrtf(n.x * n.x + n.z * n.z) + cyl.m_halfHeight * fabsf(n.y);
        if (fabsf(DotProduct(d, n)) > reach + box.m_extents[k])
            return true;
    }
    return false;
}

// The contact of a cylinder and a turned box that the face rules do not find: the decision from
// the features that can meet (box corners and edges in the cylinder, the cylinder's axis and rims
// in the box, which together cover every way two such solids overlap), the depth and normal from
// the least overlap over the box's axes, the vertical, the horizontals square to the box's edges
// and the horizontals from the axis towards the box's corners and edges.
int TurnedBoxContact(const tCylinder& cyl, const tBox& box, tColisionInfo& rec)
{
    const cVector3& c = cyl.m_center;
    const float hh = cyl.m_halfHeight;
    bool meets = AxisMeetsBox(cyl, box);
    for (int k = 0; k < 8 && !meets; ++k)
        meets = PointInCylinder(box.m_corners[k], cyl) != 0;
    for (int k = 0; k < 8 && !meets; ++k)
        for (int nb = 0; nb < 3 && !meets; ++nb)
        {
            const int other = kCornerNeighbours[k][nb];
            if (other > k)
                meets = EdgeMeetsCylinder(cyl, box.m_corners[k], box.m_corners[other]);
        }
    if (!meets)
        meets = RimMeetsBox(cyl, box, c.y + hh) || RimMeetsBox(cyl, box, c.y - hh);
    if (!meets)
        return 0;

    float best = kEmpty;
    cVector3 bestN = g_axisY;
    auto consider = [&](cVector3 n)
    {
        const float l = n.Length();
        if (l < 1e-4f)
            return;
        n = VectorScale(n, 1.0f / l);
        for (int sign = 0; sign < 2; ++sign)
        {
            const float o = OverlapAlong(cyl, box, n);
            if (o < best)
            {
                best = o;
                bestN = n;
            }
            n = VectorNegate(n);
        }
    };
    consider(g_axisY);
    for (int k = 0; k < 3; ++k)
    {
        consider(box.m_axes[k]);
        consider(cVector3(box.m_axes[k].z, 0.0f, -box.m_axes[k].x));
    }
    for (int k = 0; k < 8; ++k)
    {
        const cVector3& K = box.m_corners[k];
        consider(cVector3(K.x - c.x, 0.0f, K.z - c.z));
        for (int nb = 0; nb < 3; ++nb)
        {
            const int other = kCornerNeighbours[k][nb];
            if (other < k)
                continue;
            // The edge's point nearest the axis, seen from above.
            const cVector3& L = box.m_corners[other];
            const float ex = L.x - K.x, ez = L.z - K.z, ee = ex * ex + ez * ez;
            float s = ee > 1e-12f ? ((c.x - K.x) * ex + (c.z - K.z) * ez) / ee : 0.0f;
            s = fmaxf(0.0f, fminf(1.0f, s));
            consider(cVector3(K.x + s * ex - c.x, 0.0f, K.z + s * ez - c.z));
        }
    }
    if (!(best > 0.001f))
        return 0;
    // The cylinder's point reaching deepest along the normal; level with the middle of the
    // shared height when the normal is horizontal, a cap centre when it is vertical.
    cVector3 point = c;
    const float flat = sqrtf(bestN.x * bestN.x + bestN.z * bestN.z);
    if (flat > 1e-3f)
    {
        point.x += cyl.m_radius * bestN.x / flat;
        point.z += cyl.m_radius * bestN.z / flat;
    }
    if (bestN.y > 1e-3f)
        point.y += hh;
    else if (bestN.y < -1e-3f)
        point.y -= hh;
    else
    {
        float boxLow = box.m_center.y, boxHigh = box.m_center.y;
        for (int k = 0; k < 3; ++k)
        {
            boxLow -= box.m_extents[k] * fabsf(box.m_axes[k].y);
            boxHigh += box.m_extents[k] * fabsf(box.m_axes[k].y);
        }
        point.y = (fmaxf(boxLow, c.y - hh) + fminf(boxHigh, c.y + hh)) * 0.5f;
    }
    rec.m_normal = bestN;
    rec.m_depth = best;
    rec.m_point = point;
    return 1;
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
    if (trace)
    {
        trace->m_sideContact = 0;
        trace->m_winnerFace = -1;
        trace->m_winnerSlot = -1;
    }
    if (ApartAlongAnAxis(cyl, box))
    {
        // Most pairs the pass hands over end here, before any face is cut.
        if (trace)
            for (int i = 0; i < 6; ++i)
            {
                trace->m_skipped[i] = 2;
                trace->m_choice[i] = kEmpty;
            }
        return 0;
    }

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
                    const float delta = sqrtf(fmaxf(0.0f, Dot(H, H) - he * he));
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
                    if (fminf(fabsf(W1.y - c.y), fabsf(W2.y - c.y)) <= hh &&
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
        // No face rule found a contact: the cylinder may still press into a side of an upright
        // box, whose side faces the rules never test.
        for (int k = 0; k < 3; ++k)
            if (fabsf(a[(k + 1) % 3]) <= 0.001f && fabsf(a[(k + 2) % 3]) <= 0.001f)
            {
                const int hit = UprightSide(cyl, box, k, rec);
                if (trace)
                    trace->m_sideContact = hit;
                return hit;
            }
        const int hit = TurnedBoxContact(cyl, box, rec);
        if (trace)
            trace->m_sideContact = hit ? 2 : 0;
        return hit;
    }
    if (trace)
    {
        trace->m_winnerFace = bestFace;
        trace->m_winnerSlot = bestSlotIndex;
    }
    rec.m_depth = best;
    rec.m_point = bestSlot.m_point;
    switch (bestSlot.m_kind)
    {
    case CBS_FACE:
        rec.m_normal = VectorNegate(box.m_planes[bestFace].m_normal);
        break;
    case CBS_CAP_UP:
        rec.m_normal = g_axisY;
        break;
    case CBS_CAP_DOWN:
        rec.m_normal = g_axisNegY;
        break;
    default:
        rec.m_normal = bestSlot.m_normal;
        break;
    }
    return rec.m_depth > 0.001f;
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
