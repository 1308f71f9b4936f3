// Box against box: the separating-axis test on the fifteen axes of two oriented boxes, with the
// contact built from the axis of least overlap.

#include "physics/ColisionTests.h"

#include <cfloat>
#include <cmath>

namespace
{
constexpr float kMarker = 9999999.0f;

float Sign(float v)
{
    return v > 0.0f ? 1.0f : -1.0f;
}

// A listed corner beside a smaller reference face is pulled back onto it: only the part of the
// incident face over the reference face supports anything.
void ClampToFace(cVector3& point, const tBox& ref, int axis)
{
    for (int k = 0; k < 3; ++k)
    {
        if (k == axis)
            continue;
        const float u = DotProduct(VectorSubtract(point, ref.m_center), ref.m_axes[k]);
        const float h = ref.m_extents[k];
        if (u > h)
            point = VectorAdd(point, VectorScale(ref.m_axes[k], h - u));
        else if (u < -h)
            point = VectorAdd(point, VectorScale(ref.m_axes[k], -h - u));
    }
}

// A face contact also lists the incident box's corners that reach past the reference face (n
// points out of that face), pulled onto the face: one pair record then shows the whole support of
// a box resting on another, which the body's resting test needs (it looks for points all around
// the centre). The contact point itself stays the deepest corner the sign rule picks.
void ListFaceCorners(const tBox& ref, int axis, const cVector3& n, const tBox& inc,
                     tColisionInfo& rec)
{
    int count = 0;
    for (int k = 0; k < 8; ++k)
    {
        cVector3 p = inc.m_center;
        for (int m = 0; m < 3; ++m)
            p = VectorAdd(
                p, VectorScale(inc.m_axes[m], (k >> m) & 1 ? inc.m_extents[m] : -inc.m_extents[m]));
        if (DotProduct(VectorSubtract(p, ref.m_center), n) >= ref.m_extents[axis])
            continue;
        ClampToFace(p, ref, axis);
        rec.m_points[count++] = p;
    }
    rec.m_nPoints = int8_t(count);
}
} // namespace

int LineVsLine(float& t, float& s, const cVector3& p0, const cVector3& d0, const cVector3& p1,
               const cVector3& d1)
{
    const cVector3 r = VectorSubtract(p0, p1);
    const float a = DotProduct(d0, d0), b = DotProduct(d0, d1), c = DotProduct(d1, d1);
    const float d = DotProduct(d0, r), e = DotProduct(d1, r);
    const float den = a * c - b * b;
    t = (b * e - c * d) / den;
    s = (a * e - b * d) / den;
    return 1;
}

int BoxVsBox(const tBox& A, const tBox& B, const cVector3*, const cVector3*, tColisionInfo& rec,
             int)
{
    const cVector3 T = VectorSubtract(B.m_center, A.m_center);
    const cVector3* Aa = A.m_axes;
    const cVector3* Ba = B.m_axes;
    const float* a = A.m_extents;
    const float* b = B.m_extents;
    float R[3][3], absR[3][3], ta[3], tb[3];
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            R[i][j] = DotProduct(Aa[i], Ba[j]);
            absR[i][j] = fabsf(R[i][j]);
        }
        ta[i] = DotProduct(T, Aa[i]);
        tb[i] = DotProduct(T, Ba[i]);
    }
    float overlap[15];
    float rA[15], tL[15];
    int chosen = -1;
    rec.m_depth = FLT_MAX;
    auto consider = [&](int axis, float value)
    {
        overlap[axis] = value;
        if (value < rec.m_depth - 0.001f)
        {
            rec.m_depth = value;
            chosen = axis;
        }
    };
    for (int i = 0; i < 3; ++i)
    {
        const float o =
            (absR[i][0] * b[0] + absR[i][1] * b[1] + absR[i][2] * b[2] + a[i]) - fabsf(ta[i]);
        if (o <= 0.001f)
            return 0;
        consider(i, o);
    }
    for (int j = 0; j < 3; ++j)
    {
        const float o =
            (absR[0][j] * a[0] + absR[1][j] * a[1] + absR[2][j] * a[2] + b[j]) - fabsf(tb[j]);
        if (o <= 0.001f)
            return 0;
        consider(3 + j, o);
    }
    for (int i = 0; i < 3; ++i)
    {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j)
        {
            const int axis = 6 + 3 * i + j;
            overlap[axis] = kMarker;
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float length2 = axis == 6 ? R[0][1] * R[0][1] + R[0][2] * R[0][2]
                                            : R[i1][j] * R[i1][j] + R[i2][j] * R[i2][j];
            if (length2 <= 0.001f)
                continue;
            rA[axis] = a[i1] * absR[i2][j] + a[i2] * absR[i1][j];
            const float rB = b[j1] * absR[i][j2] + b[j2] * absR[i][j1];
            tL[axis] = ta[i2] * R[i1][j] - ta[i1] * R[i2][j];
            const float o = (rA[axis] + rB - fabsf(tL[axis])) / sqrtf(length2);
            if (o <= 0.001f)
                return 0;
            consider(axis, o);
        }
    }
    for (;;)
    {
        if (chosen < 3)
        {
            const int i = chosen;
            cVector3 corner = g_vectorZero;
            for (int j = 0; j < 3; ++j)
                corner =
                    VectorAdd(corner, VectorScale(Ba[j], (R[i][j] > 0.0f ? 1.0f : -1.0f) * b[j]));
            if (ta[i] <= 0.0f)
            {
                rec.m_point = VectorAdd(B.m_center, corner);
                rec.m_normal = VectorNegate(Aa[i]);
            }
            else
            {
                rec.m_point = VectorSubtract(B.m_center, corner);
                rec.m_normal = Aa[i];
            }
            ListFaceCorners(A, i, rec.m_normal, B, rec);
            return 1;
        }
        if (chosen < 6)
        {
            const int j = chosen - 3;
            cVector3 corner = g_vectorZero;
            for (int i = 0; i < 3; ++i)
                corner =
                    VectorAdd(corner, VectorScale(Aa[i], (R[i][j] > 0.0f ? 1.0f : -1.0f) * a[i]));
            if (tb[j] <= 0.0f)
            {
                rec.m_point = VectorSubtract(A.m_center, corner);
                rec.m_normal = VectorNegate(Ba[j]);
            }
            else
            {
                rec.m_point = VectorAdd(A.m_center, corner);
                rec.m_normal = Ba[j];
            }
            ListFaceCorners(B, j, VectorNegate(rec.m_normal), A, rec);
            return 1;
        }
        // An edge axis: the closest points of A's and B's facing edges. Which side faces the
        // other box follows from the sign of T.L alone, decided once for both boxes: a threshold
        // in length units (the product of T.L and A's radius against 0.01) let thin boxes pick
        // their far edges, and the contact then pointed from B into A.
        const int i = (chosen - 6) / 3, j = (chosen - 6) % 3;
        const cVector3 L = CrossProduct(Aa[i], Ba[j]);
        const float sigma = tL[chosen] >= 0.0f ? 1.0f : -1.0f;
        cVector3 p0 = VectorSubtract(A.m_center, VectorScale(Aa[i], a[i]));
        for (int k = 0; k < 3; ++k)
            if (k != i)
                p0 = VectorAdd(p0, VectorScale(Aa[k], sigma * Sign(DotProduct(L, Aa[k])) * a[k]));
        const cVector3 d0 = VectorScale(Aa[i], 2.0f * a[i]);
        cVector3 p1 = VectorSubtract(B.m_center, VectorScale(Ba[j], b[j]));
        for (int m = 0; m < 3; ++m)
            if (m != j)
                p1 = VectorAdd(p1, VectorScale(Ba[m], -sigma * Sign(DotProduct(L, Ba[m])) * b[m]));
        const cVector3 d1 = VectorScale(Ba[j], 2.0f * b[j]);
        float t, s;
        LineVsLine(t, s, p0, d0, p1, d1);
        if (t >= 0.01f && t <= 0.99f && s >= 0.01f && s <= 0.99f)
        {
            // The closest points differ along L by the overlap: the normal is L itself, turned
            // from A towards B, not the difference of two points that lie a hair apart.
            rec.m_point = VectorAdd(p0, VectorScale(d0, t));
            rec.m_normal = VectorScale(L, sigma / L.Length());
            rec.m_nPoints = 0;
            return 1;
        }
        // The closest points lie near or beyond an edge's end: the next least overlap.
        overlap[chosen] = kMarker;
        rec.m_depth = FLT_MAX;
        chosen = -1;
        for (int k = 0; k < 15; ++k)
            if (overlap[k] < rec.m_depth - 0.001f)
            {
                rec.m_depth = overlap[k];
                chosen = k;
            }
    }
}
