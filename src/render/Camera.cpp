/*
 * Keeps a camera's projection, view and frustum in step with one another. Setters check their
 * input first, then store it, rebuild the matrix concerned and derive what depends on it. View
 * changes go through RebuildView or SetMatrix, which end in GetFrustumNormals, since the corners
 * are carried to world space by m_mWorld. Moves change the position alone, and an Apply call then
 * turns angles or axes into a new view. The box tests and the picking ray read this stored state,
 * so they answer for the last rebuilt view.
 */
#include "render/Camera.h"

#include "foundation/debug/Guard.h"
#include "foundation/math/MathUtil.h"
#include "render/Render.h"

#include <cmath>

// Half the field of view in radians per degree (pi / 360 as a float).
static constexpr float kHalfDegToRad = 0.008726646f;
static constexpr float kCameraRadToDeg = 57.2957763671875f;

static bool IsFinite(float v) { return std::isfinite(v); }

// Rz(z) * Rx(x) * Ry(y) of the angles in degrees, as three rows.
static void YawPitchRollRows(float x, float y, float z, cVector3 rows[3])
{
    // With all angles 0 the rows are the identity. A yaw of 90 makes the forward row (1, 0, 0) and
    // the right row (0, 0, -1); a pitch of 30 makes forward.y -0.5, which looks down.
    const float rx = x * kDegToRad, ry = y * kDegToRad, rz = z * kDegToRad;
    const float sx = sinf(rx), cx = cosf(rx);
    const float sy = sinf(ry), cy = cosf(ry);
    const float sz = sinf(rz), cz = cosf(rz);
    rows[0].Set(cy * cz + sx * sy * sz, cx * sz, sx * cy * sz - sy * cz);
    rows[1].Set(sx * sy * cz - cy * sz, cx * cz, sx * cy * cz + sy * sz);
    rows[2].Set(cx * sy, -sx, cx * cy);
}

// Pitch, yaw and roll in degrees of the rotation whose forward row is F and up row is U. F has
// a length above 0.
static cVector3 RotationAngles(const cVector3& F, const cVector3& U)
{
    // The horizontal length h separates yaw from pitch. When forward is vertical, h is 0 and yaw
    // has no meaning, so sy and cy keep the values of yaw 0 and the remaining turn shows up as
    // roll.
    const float h = sqrtf(F.x * F.x + F.z * F.z);
    const float L = F.Length();
    float sy = 0.0f, cy = 1.0f;
    if (h != 0.0f)
    {
        sy = -F.x / h;
        cy = F.z / h;
    }
    const float sp = F.y / L, cp = h / L;
    cMatrix3 A;
    A.SetRotationYX(sy, cy, sp, cp);
    // Applying the yaw and pitch matrix to the up row leaves the part of it that roll accounts
    // for, read from v.x and v.y. The pitch sign is flipped because forward.y is minus the sine of
    // the pitch.
    const cVector3 v = MulVectorMatrix33(U, A);
    return cVector3(atan2f(-sp, cp) * kCameraRadToDeg, atan2f(-sy, cy) * kCameraRadToDeg,
                    atan2f(-v.x, v.y) * kCameraRadToDeg);
}

cCamera::cCamera()
    : m_nProjection(0), m_fFov(90.0f), m_fAspect(1.0f), m_fRatio(1.0f), m_fZNear(0.1f),
      m_fZFar(10000.0f), m_fWidth(256.0f), m_fHeight(256.0f), m_mProj(g_identity44), m_fTanX(1.0f),
      m_fTanY(1.0f), m_fPlaneDepth(0.0f), m_fPlaneWidth(0.0f), m_fPlaneHeight(0.0f),
      m_vPos(g_vectorZero), m_vAngles(g_vectorZero), m_mView(g_identity44),
      m_mWorld(g_identity44), m_vRight(g_axisX), m_vUp(g_axisY), m_vDir(g_axisZ), m_nDrawFlags(0),
      m_vAngleDelta(g_vectorZero)
{
    for (cVector3& v : m_vFrustum)
        v = g_vectorZero;
    for (cVector3& v : m_vFrustumNormal)
        v = g_vectorZero;
    for (tPlane& p : m_frustumPlane)
        p = tPlane{g_vectorZero, 0.0f, 3, 0};
    // Runs last because it fills the projection matrix, the tangents, the 2D plane and the
    // frustum, and the frustum corners need m_mWorld already set.
    SetProjection(90.0f, 1.0f, 1.0f, 0.1f, 10000.0f);
}

cCamera::~cCamera() = default;

// --- projection ---

void cCamera::SetProjection(float fov, float aspect, float ratio, float znear, float zfar)
{
    // A projection that would divide by zero or overflow keeps the one the camera has.
    if (!(fov > 0.0f && fov < 180.0f) || !(aspect > 0.0f) || !(ratio > 0.0f) || !(znear > 0.0f) ||
        !(zfar > znear) || !IsFinite(aspect) || !IsFinite(ratio) || !IsFinite(zfar))
        return;
    // Past the check, the order matters: the mode must be set before SetPlaneValues and
    // GetFrustumNormals branch on it, and CalculatePerspectiveMatrix must refresh the tangents
    // that both of them read. The negated comparisons above also turn away NaN, which fails every
    // ordered comparison.
    m_fFov = fov;
    m_fAspect = aspect;
    m_fRatio = ratio;
    m_fZNear = znear;
    m_fZFar = zfar;
    m_nProjection = 0;
    CalculatePerspectiveMatrix();
    SetPlaneValues();
    GetFrustumNormals();
}

void cCamera::SetProjection() { SetProjection(m_fFov, m_fAspect, m_fRatio, m_fZNear, m_fZFar); }

void cCamera::SetFov(float fov)
{
    // A value stored in parallel mode is not range-checked here; that happens when SetProjection()
    // next reads it.
    if (m_nProjection == 1)
        m_fFov = fov;
    else
        SetProjection(fov, m_fAspect, m_fRatio, m_fZNear, m_fZFar);
}

void cCamera::SetAspect(float aspect)
{
    if (m_nProjection == 1)
        m_fAspect = aspect;
    else
        SetProjection(m_fFov, aspect, m_fRatio, m_fZNear, m_fZFar);
}

void cCamera::SetRatio(float ratio)
{
    if (m_nProjection == 1)
        m_fRatio = ratio;
    else
        SetProjection(m_fFov, m_fAspect, ratio, m_fZNear, m_fZFar);
}

void cCamera::SetZNear(float znear, float zfar)
{
    if (m_nProjection == 1)
        SetParalel(m_fWidth, m_fHeight, znear, zfar);
    else
        SetProjection(m_fFov, m_fAspect, m_fRatio, znear, zfar);
}

void cCamera::SetParalel(float width, float height, float znear, float zfar)
{
    // Only equal depths are refused, since f - n is a divisor in the matrix; the near depth may be
    // zero or negative here, unlike in the perspective case.
    if (!(width > 0.0f) || !(height > 0.0f) || !IsFinite(width) || !IsFinite(height) ||
        !IsFinite(znear) || !IsFinite(zfar) || znear == zfar)
        return;
    m_fWidth = width;
    m_fHeight = height;
    m_fZNear = znear;
    m_fZFar = zfar;
    m_nProjection = 1;
    CalculateParalelMatrix();
    SetPlaneValues();
}

void cCamera::SetParalel() { SetParalel(m_fWidth, m_fHeight, m_fZNear, m_fZFar); }

void cCamera::SetWidthHeight(float width, float height)
{
    if (m_nProjection == 1)
        SetParalel(width, height, m_fZNear, m_fZFar);
    else
    {
        // Kept for a later SetParalel(), which checks them.
        m_fWidth = width;
        m_fHeight = height;
    }
}

void cCamera::CalculatePerspectiveMatrix()
{
    const float n = m_fZNear, f = m_fZFar;
    m_fTanX = tanf(m_fFov * kHalfDegToRad);
    // With a field of view of 90 the horizontal tangent is 1; an aspect of 0.75 and a ratio of 1
    // then give a vertical tangent of 0.75.
    m_fTanY = m_fTanX * m_fAspect / m_fRatio;
    m_mProj = g_zero44;
    m_mProj.m[0][0] = 1.0f / m_fTanX;
    m_mProj.m[1][1] = 1.0f / m_fTanY;
    // Depth maps to 0..1 after the divide by w, which m[2][3] makes equal to view z. For n = 1 and
    // f = 5 the terms are 1.25 and -1.25: z = 1 gives 0, and z = 5 gives 5 / 5 = 1.
    m_mProj.m[2][2] = f / (f - n);
    m_mProj.m[2][3] = 1.0f;
    m_mProj.m[3][2] = -n * f / (f - n);
}

void cCamera::CalculateParalelMatrix()
{
    const float n = m_fZNear, f = m_fZFar;
    m_mProj = g_identity44;
    m_mProj.m[0][0] = 2.0f / m_fWidth;
    m_mProj.m[1][1] = 2.0f / m_fHeight;
    // Here w stays 1, so depth is linear: n = 1 and f = 5 give 0.25 and -0.25, taking z = 1 to 0
    // and z = 5 to 1.
    m_mProj.m[2][2] = 1.0f / (f - n);
    m_mProj.m[3][2] = n / (n - f);
}

void cCamera::SetPlaneValues()
{
    const float n = m_fZNear, f = m_fZFar;
    // A quarter of a percent into the depth range: in front of everything near, never clipped.
    m_fPlaneDepth = n + (f - n) * 0.0025f;
    if (m_nProjection == 1)
    {
        m_fPlaneWidth = m_fWidth;
        m_fPlaneHeight = m_fHeight;
    }
    else
    {
        // A perspective view widens with depth, so the extent is twice the half extent at the
        // plane. With n = 0.1, f = 10000 and a tangent of 1, the depth is about 25.1 and the width
        // about 50.2.
        m_fPlaneWidth = m_fPlaneDepth * m_fTanX * 2.0f;
        m_fPlaneHeight = m_fPlaneDepth * m_fTanY * 2.0f;
    }
}

// --- view ---

void cCamera::RebuildView()
{
    // The look-at target only supplies a direction, from a point 10 units ahead. The view must
    // come before its inverse, and the inverse before the frustum. The stored axes are read here
    // and not written back.
    const cVector3 at = VectorAdd(m_vPos, VectorScale(m_vDir, 10.0f));
    MatrixLookAt(m_vPos, at, m_vUp, m_mView);
    m_mWorld = InvertMatrix(m_mView);
    GetFrustumNormals();
}

void cCamera::SetPosition(const cVector3& pos)
{
    m_vPos = pos;
    RebuildView();
}

void cCamera::SetRotation(float x, float y, float z)
{
    cVector3 rows[3];
    YawPitchRollRows(x, y, z, rows);
    // The difference must be taken before m_vAngles is overwritten. It is not wrapped: going from
    // 350 to 10 gives -340, not 20.
    m_vAngleDelta.Set(x - m_vAngles.x, y - m_vAngles.y, z - m_vAngles.z);
    m_vAngles.Set(x, y, z);
    m_vRight = rows[0];
    m_vUp = rows[1];
    m_vDir = rows[2];
    RebuildView();
}

bool cCamera::TakeRotationRows(const cVector3& right, const cVector3& up, const cVector3& forward)
{
    // Every test comes before the first write, so a refusal leaves the camera untouched. Forward
    // needs a length because RotationAngles divides by it; up and right need only be finite.
    const float length = forward.Length();
    if (!(length > 0.0f) || !IsFinite(length) || !IsFinite(up.Length()) ||
        !IsFinite(right.Length()))
        return false;
    const cVector3 angles = RotationAngles(forward, up);
    m_vAngleDelta = VectorSubtract(angles, m_vAngles);
    m_vAngles = angles;
    m_vRight = right;
    m_vUp = up;
    m_vDir = forward;
    return true;
}

void cCamera::SetRotation(const cMatrix3& m)
{
    // The position is kept, and the view is rebuilt from the new axes.
    if (TakeRotationRows(m.GetRow(0), m.GetRow(1), m.GetRow(2)))
        RebuildView();
}

void cCamera::SetMatrix(const cMatrix4& m)
{
    int invertible = 0;
    // The inverse of a view holds the camera axes in rows 0 to 2 and its position in row 3, so the
    // whole camera state can be read back from it.
    const cMatrix4 world = InvertMatrix(m, &invertible);
    if (!invertible)
        return;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!IsFinite(world.m[r][c]))
                return;
    if (!TakeRotationRows(world.GetRow(0), world.GetRow(1), world.GetRow(2)))
        return;
    // Reached only after the last check has passed. The given matrix is stored as it is rather
    // than rebuilt by look-at, and its inverse is reused.
    m_mView = m;
    m_mWorld = world;
    m_vPos = world.GetRow(3);
    GetFrustumNormals();
}

void cCamera::SetTarget(const cVector3& eye, const cVector3& at, const cVector3& up)
{
    cMatrix4 view;
    // Going through SetMatrix makes the position, axes and angles follow from the finished view,
    // under the same checks.
    SetMatrix(MatrixLookAt(eye, at, up, view));
}

// --- camera models ---

void cCamera::FreeMove(const cVector3& d)
{
    // Moves along the camera's own axes, so d.z climbs or sinks when the camera is pitched.
    m_vPos = VectorAdd(m_vPos, VectorAdd(VectorScale(m_vRight, d.x),
                                         VectorAdd(VectorScale(m_vUp, d.y), VectorScale(m_vDir, d.z))));
}

void cCamera::FlyMove(const cVector3& d) { FreeMove(d); }

void cCamera::WalkMove(const cVector3& d)
{
    // Flattening the axes keeps walking level, and normalising them restores full speed: at a
    // pitch of 60 the flattened forward has length 0.5 and would halve the step. Height changes
    // only by d.y, along world y.
    cVector3 r(m_vRight.x, 0.0f, m_vRight.z);
    cVector3 f(m_vDir.x, 0.0f, m_vDir.z);
    r.Normalize();
    f.Normalize();
    m_vPos = VectorAdd(m_vPos, VectorAdd(VectorScale(r, d.x), VectorScale(f, d.z)));
    m_vPos.y += d.y;
}

// Brings a pitch into (-180, 180] by whole turns as the integer quotient gives them, then into
// [-90, 90].
static float NormalisePitch(float p)
{
    if (!IsFinite(p))
        return 0.0f;
    // Beyond the int range the quotient cannot be formed; the remainder is the same turn.
    const bool small = fabsf(p) < 2147483520.0f;
    if (p >= 180.0f)
    {
        // 725 has quotient 2 and becomes 5; 350 has quotient 0, stays 350, and the next step makes
        // it -10.
        p = small ? p - 360.0f * float(int(p) / 360) : fmodf(p, 360.0f);
        if (p > 180.0f)
            p -= 360.0f;
    }
    else if (p <= -180.0f)
    {
        // Integer division truncates towards zero, so this mirrors the positive case: -725 becomes
        // -5, and -350 ends at 10.
        p = small ? p - 360.0f * float(int(p) / 360) : fmodf(p, 360.0f);
        if (p < -180.0f)
            p += 360.0f;
    }
    // Limits the pitch to straight up or down. Wrapping comes first, so 200 turns into -160 and
    // ends at -90, not at 90.
    if (p < -90.0f)
        p = -90.0f;
    if (p > 90.0f)
        p = 90.0f;
    return p;
}

void cCamera::WalkFlyApply(bool keepRoll)
{
    // Walking keeps the horizon level by dropping roll; flying keeps it. The axes are then
    // computed afresh from the angles, so no rounding error builds up from frame to frame.
    if (!keepRoll)
        m_vAngles.z = 0.0f;
    m_vAngles.x = NormalisePitch(m_vAngles.x);
    cVector3 rows[3];
    YawPitchRollRows(m_vAngles.x, m_vAngles.y, m_vAngles.z, rows);
    m_vRight = rows[0];
    m_vUp = rows[1];
    m_vDir = rows[2];
    RebuildView();
}

void cCamera::WalkApply() { WalkFlyApply(false); }

void cCamera::FlyApply() { WalkFlyApply(true); }

void cCamera::FreeApply()
{
    cMatrix4 ra, rb, rc, r;
    // All three rotations are built from the axes as they stand before any of them is turned. The
    // combined matrix then turns each axis alike, which keeps the angles between them, and no
    // pitch limit applies.
    MatrixRotationAxis(m_vRight, m_vAngleDelta.x, ra);
    MatrixRotationAxis(m_vUp, m_vAngleDelta.y, rb);
    MatrixRotationAxis(m_vDir, m_vAngleDelta.z, rc);
    MultiplyMatrices(ra, rb, r);
    MultiplyMatrices(r, rc, r);
    RotateVector(m_vRight, r, m_vRight);
    RotateVector(m_vUp, r, m_vUp);
    RotateVector(m_vDir, r, m_vDir);
    RebuildView();
}

// --- frustum ---

static void SetFrustumPlane(tPlane& plane, const cVector3& normal, const cVector3& point)
{
    MakePlane(normal, point, plane);
    // Set after MakePlane so that these values stand whatever it writes. The sign bits depend on
    // the normal and must be renewed with it.
    plane.m_type = 3;
    plane.m_signBits = uint16_t(GetSignBits(normal));
}

void cCamera::GetFrustumNormals()
{
    const float n = m_fZNear, f = m_fZFar;
    if (m_nProjection == 1)
    {
        // The sides of a parallel view run along the camera axes, so each plane needs just an axis
        // as its outward normal and a point at half the width or height. A width of 256 puts the
        // left plane 128 units to the left of the position.
        const float w = m_fWidth * 0.5f, h = m_fHeight * 0.5f;
        SetFrustumPlane(m_frustumPlane[0], VectorNegate(m_vDir), VectorAdd(m_vPos, VectorScale(m_vDir, n)));
        SetFrustumPlane(m_frustumPlane[1], m_vDir, VectorAdd(m_vPos, VectorScale(m_vDir, f)));
        SetFrustumPlane(m_frustumPlane[2], VectorNegate(m_vRight),
                        VectorSubtract(m_vPos, VectorScale(m_vRight, w)));
        SetFrustumPlane(m_frustumPlane[3], m_vRight, VectorAdd(m_vPos, VectorScale(m_vRight, w)));
        SetFrustumPlane(m_frustumPlane[4], VectorNegate(m_vUp),
                        VectorSubtract(m_vPos, VectorScale(m_vUp, h)));
        SetFrustumPlane(m_frustumPlane[5], m_vUp, VectorAdd(m_vPos, VectorScale(m_vUp, h)));
        return;
    }

    const float nx = n * m_fTanX, ny = n * m_fTanY, fx = f * m_fTanX, fy = f * m_fTanY;
    // The corner order is relied on by the references below and by DrawFrustum. With both tangents
    // 1 and n = 0.1, the first near corner is (0.1, -0.1, 0.1).
    const cVector3 view[9] = {
        cVector3(0.0f, 0.0f, 0.0f), cVector3(nx, -ny, n), cVector3(nx, ny, n),
        cVector3(-nx, ny, n),       cVector3(-nx, -ny, n), cVector3(fx, -fy, f),
        cVector3(fx, fy, f),        cVector3(-fx, fy, f),  cVector3(-fx, -fy, f)};
    for (int i = 0; i < 9; ++i)
        TransformPoint(view[i], m_mWorld, m_vFrustum[i]);

    const cVector3& E = m_vFrustum[0];
    const cVector3 &NRB = m_vFrustum[1], &NRT = m_vFrustum[2], &NLT = m_vFrustum[3],
                   &NLB = m_vFrustum[4];
    const cVector3 &FRB = m_vFrustum[5], &FRT = m_vFrustum[6], &FLB = m_vFrustum[8];
    // The operand order makes each product point into the view; swapping two operands would flip
    // that plane. For the near plane, an upward edge crossed with a leftward one gives +z. The
    // side planes use edges from the eye, which lies on all four.
    cVector3 inward[6] = {
        CrossProduct(VectorSubtract(NRT, NRB), VectorSubtract(NLB, NRB)),
        CrossProduct(VectorSubtract(FLB, FRB), VectorSubtract(FRT, FRB)),
        CrossProduct(VectorSubtract(NLT, E), VectorSubtract(NLB, E)),
        CrossProduct(VectorSubtract(NRB, E), VectorSubtract(NRT, E)),
        CrossProduct(VectorSubtract(NLB, E), VectorSubtract(FRB, E)),
        CrossProduct(VectorSubtract(NRT, E), VectorSubtract(NLT, E))};
    for (int i = 0; i < 6; ++i)
    {
        inward[i].Normalize();
        m_vFrustumNormal[i] = VectorNegate(inward[i]);
    }
    // One corner lying on each plane, in the order of the normals.
    const cVector3* through[6] = {&NRB, &FLB, &NLT, &NRB, &NRB, &NLT};
    for (int i = 0; i < 6; ++i)
        SetFrustumPlane(m_frustumPlane[i], m_vFrustumNormal[i], *through[i]);
}

// --- box tests ---

bool cCamera::BoxInView(const tAABB& box, int& clip) const
{
    // The view coordinates of the corners are the minimum corner's plus any of three edge
    // vectors: additions instead of a transform per corner.
    const cMatrix4& V = m_mView;
    const float dx = box.m_max.x - box.m_min.x, dy = box.m_max.y - box.m_min.y, dz = box.m_max.z - box.m_min.z;
    float base[3], edge[3][3];
    for (int c = 0; c < 3; ++c)
    {
        // The translation row enters only the base corner; edges are directions and must not carry
        // it.
        base[c] = box.m_min.x * V.m[0][c] + box.m_min.y * V.m[1][c] + box.m_min.z * V.m[2][c] + V.m[3][c];
        edge[0][c] = dx * V.m[0][c];
        edge[1][c] = dy * V.m[1][c];
        edge[2][c] = dz * V.m[2][c];
    }
    float x[8], y[8], z[8];
    for (int i = 0; i < 8; ++i)
    {
        float p[3] = {base[0], base[1], base[2]};
        // Bits 0, 1 and 2 of i select the x, y and z edge, so corner 5 is the minimum plus the x
        // and z edges.
        for (int axis = 0; axis < 3; ++axis)
            if (i & (1 << axis))
                for (int c = 0; c < 3; ++c)
                    p[c] += edge[axis][c];
        x[i] = p[0], y[i] = p[1], z[i] = p[2];
    }
    return ClipCodes(x, y, z, clip);
}

bool cCamera::ClipCodes(const float x[8], const float y[8], const float z[8], int& clip) const
{
    int codesOr = 0;
    if (clip & (CAMERA_CLIP_NEAR | CAMERA_CLIP_FAR))
    {
        // A bit survives the AND only if all eight corners lie beyond that same plane, which
        // proves the box is outside. The OR collects planes that at least one corner is beyond.
        int codesAnd = ~0;
        for (int i = 0; i < 8; ++i)
        {
            const int code = z[i] < m_fZNear ? CAMERA_CLIP_NEAR : (z[i] > m_fZFar ? CAMERA_CLIP_FAR : 0);
            codesAnd &= code;
            codesOr |= code;
        }
        if (codesAnd)
            return false;
    }
    if (clip & (CAMERA_CLIP_LEFT | CAMERA_CLIP_RIGHT))
    {
        int codesAnd = ~0;
        for (int i = 0; i < 8; ++i)
        {
            // Behind the eye the limit turns negative: with a tangent of 1, a corner at x = 0, z =
            // -1 passes 0 < 1 and is coded left. Corners exactly on a plane count as inside.
            const float limit = m_fTanX * z[i];
            const int code = x[i] < -limit ? CAMERA_CLIP_LEFT : (x[i] > limit ? CAMERA_CLIP_RIGHT : 0);
            codesAnd &= code;
            codesOr |= code;
        }
        if (codesAnd)
            return false;
    }
    if (clip & (CAMERA_CLIP_TOP | CAMERA_CLIP_BOTTOM))
    {
        int codesAnd = ~0;
        for (int i = 0; i < 8; ++i)
        {
            const float limit = m_fTanY * z[i];
            const int code = y[i] < -limit ? CAMERA_CLIP_BOTTOM : (y[i] > limit ? CAMERA_CLIP_TOP : 0);
            codesAnd &= code;
            codesOr |= code;
        }
        if (codesAnd)
            return false;
    }
    // Pairs of planes that were not asked for add no bits, so a child box skips what its parent
    // was wholly inside. True does not prove visibility: a box near a frustum edge may be outside
    // without lying wholly beyond one plane.
    clip = codesOr;
    return true;
}

bool cCamera::BoxInView(const cVector3 corners[8], int& clip) const
{
    const cMatrix4& V = m_mView;
    float x[8], y[8], z[8];
    for (int i = 0; i < 8; ++i)
    {
        const cVector3& p = corners[i];
        // Each corner is transformed in full because the eight points need not form an
        // axis-aligned box.
        x[i] = p.x * V.m[0][0] + p.y * V.m[1][0] + p.z * V.m[2][0] + V.m[3][0];
        y[i] = p.x * V.m[0][1] + p.y * V.m[1][1] + p.z * V.m[2][1] + V.m[3][1];
        z[i] = p.x * V.m[0][2] + p.y * V.m[1][2] + p.z * V.m[2][2] + V.m[3][2];
    }
    return ClipCodes(x, y, z, clip);
}

bool cCamera::BoxInViewSpace(const cVector3 corners[8], int& planes) const
{
    planes = 0;
    int codesAnd = ~0;
    for (int i = 0; i < 8; ++i)
    {
        cVector3 p;
        TransformPoint(corners[i], m_mView, p);
        // These bits are not the CAMERA_CLIP_* values: 0x01 is near here but left there, so the
        // result must not be passed on as clip. The planes output is written even when the answer
        // is false.
        int code = p.z < m_fZNear ? 0x01 : (p.z > m_fZFar ? 0x02 : 0);
        code |= p.x < -m_fTanX * p.z ? 0x04 : (p.x > m_fTanX * p.z ? 0x08 : 0);
        code |= p.y < -m_fTanY * p.z ? 0x10 : (p.y > m_fTanY * p.z ? 0x20 : 0);
        planes |= code;
        codesAnd &= code;
    }
    return codesAnd == 0;
}

bool cCamera::BoxInViewPlanes(const cVector3 corners[8], int& planes) const
{
    planes = 0;
    int codesAnd = ~0;
    const cVector3 nearOffset = VectorScale(m_vDir, m_fZNear);
    const cVector3 farOffset = VectorScale(m_vDir, m_fZFar);
    const cVector3* N = m_vFrustumNormal;
    for (int i = 0; i < 8; ++i)
    {
        // The side planes pass through the eye, so an offset from the position is enough for them;
        // near and far need their own depth taken off. With the near plane at 1, a corner 0.5
        // ahead gives +0.5 along the outward near normal and is coded 0x01.
        const cVector3 d = VectorSubtract(corners[i], m_vPos);
        int code = DotProduct(VectorSubtract(d, nearOffset), N[0]) > 0.0f
                       ? 0x01
                       : (DotProduct(VectorSubtract(d, farOffset), N[1]) > 0.0f ? 0x02 : 0);
        // Opposite planes share a pair of bits, as in the view-space test: left and right, then
        // bottom and top.
        code |= DotProduct(d, N[2]) > 0.0f ? 0x04 : (DotProduct(d, N[3]) > 0.0f ? 0x08 : 0);
        code |= DotProduct(d, N[4]) > 0.0f ? 0x10 : (DotProduct(d, N[5]) > 0.0f ? 0x20 : 0);
        planes |= code;
        codesAnd &= code;
    }
    return codesAnd == 0;
}

void cCamera::GetRay(const float point[2], cVector3& dir) const
{
    const float n = m_fZNear;
    // Maps 0..1 to -1..1 across the near plane, so (0.5, 0.5) gives (0, 0, n), straight ahead. The
    // position is subtracted directly while the point goes through the view, so the two must
    // agree: ask after an Apply, not between a Move and its Apply.
    cVector3 q((2.0f * point[0] - 1.0f) * m_fTanX * n, (2.0f * point[1] - 1.0f) * m_fTanY * n, n);
    TransformPointAssign(q, InvertMatrix(m_mView));
    dir = VectorSubtract(q, m_vPos);
    dir.Normalize();
}

void cCamera::DrawFrustum(uint32_t color) const
{
    GUARD("cCamera::DrawFrustum");
    if (!render)
    {
        cDebugSystem::AssertHelper("render!=NULL", __FILE__, __LINE__);
        return;
    }
    const cVector3* v = m_vFrustum;
    // The eye to each far corner, then the near and the far rectangle.
    for (int i = 5; i <= 8; ++i)
        render->DrawLine3D(v[0], v[i], color);
    // Base 1 is the near rectangle and base 5 the far one; the remainder joins the fourth corner
    // back to the first.
    for (int base = 1; base <= 5; base += 4)
        for (int i = 0; i < 4; ++i)
            render->DrawLine3D(v[base + i], v[base + (i + 1) % 4], color);
    UNGUARD;
}
