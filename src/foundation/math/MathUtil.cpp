/*
 * Builds rotation and view matrices from directions, angles and axes, recovers angles from
 * rotations, and inverts 4x4 matrices. The 3x3 and 4x4 overloads share one static helper in each
 * direction, so both sizes give the same angles. Everything follows the row-vector convention,
 * where the left factor of a product acts first and row 2 is forward; a sign changed in one
 * builder must be matched in the routine that reads its rows back. Nothing is kept between calls,
 * and most degenerate input is answered with the identity or a marker value before any division.
 */
#include "foundation/math/MathUtil.h"

#include <cstdint>
#include <cstring>

// Yaw from x and z, pitch from y, as the sines and cosines of SetRotationXY. 0 when v is zero.
static int LookAngles(const cVector3& v, float& sinPitch, float& cosPitch, float& sinYaw, float& cosYaw)
{
    // A vector so small that its squares underflow to 0 also counts as zero here.
    const float length = sqrtf(v.x * v.x + v.z * v.z + v.y * v.y);
    if (length == 0.0f)
        return 0;
    const float horizontal = sqrtf(v.x * v.x + v.z * v.z);
    if (horizontal != 0.0f)
    {
        sinYaw = v.x / horizontal;
        cosYaw = v.z / horizontal;
    }
    else
    {
        // Straight up or down has no heading, so yaw is fixed at 0 instead of dividing 0 by 0. For
        // (0, 5, 0) this leads to sinPitch -1 and cosPitch 0, and row 2 becomes (0, 1, 0).
        sinYaw = 0.0f;
        cosYaw = 1.0f;
    }
    cosPitch = horizontal / length;
    // Negated because row 2 of SetRotationXY holds -sinPitch in y; the two signs cancel and the
    // row comes out as v / length.
    sinPitch = -v.y / length;
    return 1;
}

cMatrix3& DirectionToMatrix(const cVector3& direction, cMatrix3& out)
{
    float sp, cp, sy, cy;
    if (!LookAngles(direction, sp, cp, sy, cy))
    {
        // The four sines and cosines are still unset when LookAngles returns 0, so they must not
        // reach SetRotationXY.
        out = g_identity33;
        return out;
    }
    return out.SetRotationXY(sp, cp, sy, cy);
}

cMatrix4& DirectionToMatrix(const cVector3& direction, cMatrix4& out)
{
    float sp, cp, sy, cy;
    if (!LookAngles(direction, sp, cp, sy, cy))
    {
        out = g_identity44;
        return out;
    }
    return out.SetRotationXY(sp, cp, sy, cy);
}

// forward and up are rows 2 and 1 of the rotation. The yaw and pitch come from the forward
// row; the roll is what is left of the up row once the inverse yaw and pitch are applied.
static void RowsToAngles(const cVector3& forward, const cVector3& up, float& angleZ, float& angleX,
                         float& angleY)
{
    const float g = sqrtf(forward.x * forward.x + forward.z * forward.z);
    float s, co;
    if (g != 0.0f)
    {
        // These are the sine and cosine of the negated yaw, ready for the inverse; the atan2f
        // calls at the end flip the sign back.
        s = -forward.x / g;
        co = forward.z / g;
    }
    else
    {
        // With forward vertical, yaw and roll turn about the same line. Yaw is reported as 0 and
        // the whole turn goes to the roll.
        s = 0.0f;
        co = 1.0f;
    }
    // Dividing by the length makes the pitch independent of any uniform scale in the row, but
    // forward must not be zero.
    const float length = sqrtf(g * g + forward.y * forward.y);
    const float cp = g / length;
    const float sp = forward.y / length;
    cMatrix3 undo;
    // Ry(-yaw) * Rx(-pitch) is the inverse of Rx(pitch) * Ry(yaw), the part of SetRotationDegrees
    // that follows the roll. What remains of up is (-sin roll, cos roll, 0). For forward (1, 0, 0)
    // and up (0, 1, 0), s is -1 and co is 0, u is (0, 1, 0), and the angles are roll 0, pitch 0,
    // yaw 90.
    undo.SetRotationYX(s, co, sp, cp);
    cVector3 u;
    MulVectorMatrix33(up, undo, u);
    angleZ = atan2f(-u.x, u.y) * kRadToDegAngles;
    angleX = atan2f(-sp, cp) * kRadToDegAngles;
    angleY = atan2f(-s, co) * kRadToDegAngles;
}

void MatrixToAngles(const cMatrix3& M, float& angleZ, float& angleX, float& angleY)
{
    RowsToAngles(M.GetRow(2), M.GetRow(1), angleZ, angleX, angleY);
}

void MatrixToAngles(const cMatrix4& M, float& angleZ, float& angleX, float& angleY)
{
    RowsToAngles(M.GetRow(2), M.GetRow(1), angleZ, angleX, angleY);
}

float AngleAroundAxis(const cVector3& a, const cVector3& b, const cVector3& axis)
{
    cVector3 na = a, nb = b, naxis = axis;
    na.Normalize();
    nb.Normalize();
    naxis.Normalize();
    // Only the sign of this value matters: it tells on which side of the axis the turn runs. With
    // a = +X and b = +Y, the axis +Z gives 90 and -Z gives 270.
    const float turn = DotProduct(naxis, CrossProduct(na, nb));
    if (turn == 0.0f)
        return -1.0f;
    float d = DotProduct(na, nb);
    // Rounding can push the dot product of two unit vectors just past 1, where acosf would return
    // NaN; this pulls it back to exactly 1 or -1.
    if (fabsf(d) > 1.0f)
        d = d / fabsf(d);
    // This is the direct angle between a and b, not the angle between their projections on the
    // plane across the axis.
    const float angle = acosf(d) * kRadToDegAxis;
    return turn < 0.0f ? 360.0f - angle : angle;
}

void MakeRotationYXZ(float sinYaw, float cosYaw, float sinPitch, float cosPitch, float sinRoll,
                     float cosRoll, float* out12)
{
    cMatrix4 r;
    r.SetRotationYXZ(sinYaw, cosYaw, sinPitch, cosPitch, sinRoll, cosRoll);
    // Column 3 is dropped, so row r starts at out12[3 * r] and the zero translation fills elements
    // 9 to 11.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            out12[row * 3 + col] = r.m[row][col];
}

cMatrix3& cMatrix3::SetRotationDegrees(float angleZ, float angleX, float angleY)
{
    const float a = angleZ * kDegToRad, b = angleX * kDegToRad, c = angleY * kDegToRad;
    const float sa = sinf(a), ca = cosf(a);
    const float sb = sinf(b), cb = cosf(b);
    const float sc = sinf(c), cc = cosf(c);
    // Row 2 is free of the Z angle, because the roll is applied first and leaves +Z in place. That
    // is why RowsToAngles can read yaw and pitch from the forward row alone.
    m[0][0] = ca * cc + sa * sb * sc;
    m[0][1] = sa * cb;
    m[0][2] = sa * sb * cc - ca * sc;
    m[1][0] = ca * sb * sc - sa * cc;
    m[1][1] = ca * cb;
    m[1][2] = sa * sc + ca * sb * cc;
    m[2][0] = sc * cb;
    m[2][1] = -sb;
    m[2][2] = cc * cb;
    return *this;
}

// Cofactor expansion in double: the inverse of a near-singular projection keeps its digits.
cMatrix4 InvertMatrix(const cMatrix4& M, int* invertible)
{
    // Flat and row-major: a[4 * r + c] is M.m[r][c].
    double a[16];
    for (int i = 0; i < 16; ++i)
        a[i] = M.m[i / 4][i % 4];
    double inv[16];
    // inv receives the cofactors already transposed, so it needs only the division by the
    // determinant. All sixteen elements of M take part, with no assumption that column 3 is 0, 0,
    // 0, 1.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Row 0 of M times column 0 of inv. For a diagonal of 2, 2, 2, 1, inv[0] is 4 and det is 8, so
    // result.m[0][0] is 4 / 8 = 0.5.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    cMatrix4 result;
    // Only an exact 0 or a non-finite value is refused; a tiny determinant still goes through the
    // division.
    if (det == 0.0 || !std::isfinite(det))
    {
        if (invertible)
            *invertible = 0;
        result = g_identity44;
        return result;
    }
    const double scale = 1.0 / det;
    for (int i = 0; i < 16; ++i)
        result.m[i / 4][i % 4] = static_cast<float>(inv[i] * scale);
    if (invertible)
        *invertible = 1;
    return result;
}

cMatrix4& MatrixLookAt(const cVector3& eye, const cVector3& at, const cVector3& up, cMatrix4& out)
{
    cVector3 z = VectorSubtract(at, eye);
    float length = z.Length();
    if (length < 0.000001f)
    {
        out = g_identity44;
        return out;
    }
    z = VectorScale(z, 1.0f / length);

    // The part of up that is perpendicular to the view direction.
    cVector3 y = VectorSubtract(up, VectorScale(z, DotProduct(up, z)));
    if (y.Length() < 0.000001f)
    {
        // g_axisY less its share along z, which is z.y because the dot product with a unit axis
        // picks out that component. Looking straight up, this is zero as well, and g_axisZ then
        // gives y = (0, 0, 1) and x = (-1, 0, 0).
        y = VectorSubtract(g_axisY, VectorScale(z, z.y));
        if (y.Length() < 0.000001f)
            y = VectorSubtract(g_axisZ, VectorScale(z, z.z));
    }
    y = VectorScale(y, 1.0f / y.Length());
    // y and z are perpendicular and of unit length, so x needs no normalising. The order y, z
    // makes x point right for a level camera; swapping them would mirror the view.
    const cVector3 x = CrossProduct(y, z);

    out.m[0][0] = x.x, out.m[0][1] = y.x, out.m[0][2] = z.x, out.m[0][3] = 0.0f;
    out.m[1][0] = x.y, out.m[1][1] = y.y, out.m[1][2] = z.y, out.m[1][3] = 0.0f;
    out.m[2][0] = x.z, out.m[2][1] = y.z, out.m[2][2] = z.z, out.m[2][3] = 0.0f;
    // Together with the axes in the columns, this maps a point p to the dot products of p - eye
    // with x, y and z. With the eye at (0, 0, -5) looking at the origin, m[3][2] is 5 and the
    // target lands at depth 5.
    out.m[3][0] = -DotProduct(x, eye);
    out.m[3][1] = -DotProduct(y, eye);
    out.m[3][2] = -DotProduct(z, eye);
    out.m[3][3] = 1.0f;
    return out;
}

cMatrix4& MatrixRotationAxis(const cVector3& axis, float degrees, cMatrix4& out)
{
    const float length = axis.Length();
    if (length == 0.0f)
    {
        out = g_identity44;
        return out;
    }
    // A turns +Z onto the axis; the rotation is A^-1 * Rz * A seen from the axis' frame.
    const float h = sqrtf(axis.x * axis.x + axis.z * axis.z);
    // These values stay for an axis along Y, where the heading is undefined and the pitch alone
    // does the work.
    float sinYaw = 0.0f, cosYaw = 1.0f;
    if (h != 0.0f)
    {
        sinYaw = -axis.x / h;
        cosYaw = axis.z / h;
    }
    const float sinPitch = axis.y / length;
    const float cosPitch = h / length;
    cMatrix4 a;
    // In code terms, a carries the axis onto +Z.
    a.SetRotationYX(sinYaw, cosYaw, sinPitch, cosPitch);

    const float radians = degrees * kDegToRad;
    const float s = sinf(radians), c = cosf(radians);
    cMatrix4 rz;
    rz.SetIdentity();
    rz.m[0][0] = c, rz.m[0][1] = s;
    rz.m[1][0] = -s, rz.m[1][1] = c;

    // The inverse of a pure rotation is its transpose.
    cMatrix4 aInverse;
    aInverse.SetIdentity();
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            aInverse.m[r][col] = a.m[col][r];

    cMatrix4 t;
    // Left to right: bring the axis to +Z, turn about Z, and go back. For the axis +Y and 90
    // degrees, +X stays +X under a, becomes +Y under rz, and ends as -Z.
    MultiplyMatrices(a, rz, t);
    return MultiplyMatrices(t, aInverse, out);
}
