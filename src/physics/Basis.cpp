/*
 * Builds an orientation matrix from a turn about an arbitrary axis. A rotation vector is split
 * into angle and axis, which go on to the matrix builder; that one replaces the old orientation
 * and then straightens the columns.
 */
#include "physics/Basis.h"

#include "foundation/debug/Guard.h"
#include "foundation/math/MathUtil.h"

#include <cmath>

void cBasis::rotate(const cVector3& rotVec)
{
    GUARD("cBasis::rotate");
    const float angle = rotVec.Length();
    // Avoids dividing by zero: a zero vector goes on as a zero axis, which yields the identity.
    // (0,0,2) becomes angle 2 about (0,0,1).
    const cVector3 axis = angle != 0.0f ? VectorScale(rotVec, 1.0f / angle) : g_vectorZero;
    MakeAnyRotMat(angle, axis);
    UNGUARD;
}

// Yaw and pitch turn the axis onto +z, the roll turns about it by the angle, and the transposed
// yaw-pitch turns back: the rotation about the axis for row vectors.
void cBasis::MakeAnyRotMat(const float& angle, const cVector3& u)
{
    GUARD("Defined _MAKEANYROTMAT_");
    const float h = sqrtf(u.x * u.x + u.z * u.z);
    const float L = sqrtf(u.x * u.x + u.y * u.y + u.z * u.z);
    if (L == 0.0f)
        m_orientation.SetIdentity();
    else
    {
        float sy = 0.0f, cy = 1.0f;
        // An axis along y has no heading, so the yaw stays at zero and the pitch does all the
        // work.
        if (h != 0.0f)
        {
            sy = -u.x / h;
            cy = u.z / h;
        }
        // Dividing by the length is what allows an axis that is not unit. For (3,0,4), h and L are
        // 5, sy is -0.6, cy 0.8, sx 0 and cx 1.
        const float sx = u.y / L, cx = h / L;
        float a[12];
        MakeRotationYXZ(sy, cy, sx, cx, SinF(angle), CosF(angle), a);
        cMatrix3 A, B;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                A.m[r][c] = a[r * 3 + c];
        B.m[0][0] = cy;
        B.m[0][1] = 0.0f;
        B.m[0][2] = sy;
        B.m[1][0] = sy * sx;
        B.m[1][1] = cx;
        B.m[1][2] = -sx * cy;
        B.m[2][0] = -sy * cx;
        B.m[2][1] = sx;
        B.m[2][2] = cy * cx;
        MulMatrix33(A, B, m_orientation);
    }
    // Re-orthonormalise by columns.
    cMatrix3& m = m_orientation;
    cVector3 c0(m.m[0][0], m.m[1][0], m.m[2][0]);
    const cVector3 c1in(m.m[0][1], m.m[1][1], m.m[2][1]);
    c0.Normalize();
    // The first column keeps its direction; the third is rebuilt from the first two, then the
    // second from those, so the computed third column is not used.
    cVector3 c2 = CrossProduct(c0, c1in);
    c2.Normalize();
    cVector3 c1 = CrossProduct(c2, c0);
    c1.Normalize();
    for (int r = 0; r < 3; ++r)
    {
        m.m[r][0] = c0[r];
        m.m[r][1] = c1[r];
        m.m[r][2] = c2[r];
    }
    UNGUARD;
}
