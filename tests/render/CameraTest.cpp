// The camera: projections, views and angles against GLM, the box tests against a brute-force
// corner test in double precision, picking rays against an unprojection, and the edge cases
// of the camera models.
#include "foundation/math/MathUtil.h"
#include "render/Camera.h"
#include "support/RenderRecorder.h"

#include <gtest/gtest.h>

#define GLM_FORCE_DEPTH_ZERO_TO_ONE
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>

#include <cmath>
#include <cstring>
#include <random>

namespace
{
// Our row-vector matrix m[r][c] and GLM's column-major g[col][row] of the column-vector
// transform hold the same numbers at the same indices.
glm::dmat4 ToGlm(const cMatrix4& m)
{
    glm::dmat4 g;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            g[i][j] = m.m[i][j];
    return g;
}

// The tolerance is absolute for expected values up to 1 and relative above that. With relative
// 2e-6, an expected 0.5 may be off by 2e-6 and an expected 50 by 1e-4. Indices are compared
// straight across, with no transpose, for the reason given at ToGlm.
void ExpectMatrixNear(const cMatrix4& ours, const glm::dmat4& theirs, double relative)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            // Without the floor of 1.0 an expected zero would have a tolerance of zero, and
            // ordinary float rounding would fail it.
            const double tolerance = relative * std::max(1.0, std::fabs(theirs[i][j]));
            EXPECT_NEAR(ours.m[i][j], theirs[i][j], tolerance) << "element " << i << "," << j;
        }
}

// A tolerance of 0 demands the exact value, though it still takes -0.0 for 0.0, which the memcmp
// checks elsewhere in this file do not.
void ExpectVectorNear(const cVector3& v, double x, double y, double z, double tolerance)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

glm::dvec3 D(const cVector3& v) { return glm::dvec3(v.x, v.y, v.z); }

// The fields a refused change must leave alone.
struct tCameraState
{
    explicit tCameraState(const cCamera& c)
        : projection(c.m_nProjection), proj(c.m_mProj), view(c.m_mView), world(c.m_mWorld),
          values{c.m_fFov, c.m_fAspect, c.m_fRatio, c.m_fZNear, c.m_fZFar, c.m_fWidth, c.m_fHeight,
                 c.m_fTanX, c.m_fTanY, c.m_fPlaneDepth, c.m_fPlaneWidth, c.m_fPlaneHeight},
          angles(c.m_vAngles), pos(c.m_vPos)
    {
        // An array member cannot be initialised from another array in the initialiser list, so the
        // normals are copied here.
        std::memcpy(normals, c.m_vFrustumNormal, sizeof(normals));
    }
    bool operator==(const tCameraState& o) const
    {
        // The comparison is on bytes, so it is stricter than a float compare: a recomputed value
        // that differs in its last bit, or a zero that changed sign, counts as a change. A NaN
        // with the same bits counts as equal.
        return projection == o.projection && !std::memcmp(&proj, &o.proj, sizeof(proj)) &&
               !std::memcmp(&view, &o.view, sizeof(view)) && !std::memcmp(&world, &o.world, sizeof(world)) &&
               !std::memcmp(values, o.values, sizeof(values)) && !std::memcmp(&angles, &o.angles, sizeof(angles)) &&
               !std::memcmp(&pos, &o.pos, sizeof(pos)) && !std::memcmp(normals, o.normals, sizeof(normals));
    }
    int projection;
    cMatrix4 proj, view, world;
    // The size matches the list in the constructor: seven projection inputs, then two tangents and
    // three plane measures derived from them.
    float values[12];
    cVector3 angles, pos;
    cVector3 normals[6];
};
} // namespace

TEST(Camera, NewCameraValues)
{
    cCamera c;
    EXPECT_EQ(c.m_nProjection, 0);
    EXPECT_FLOAT_EQ(c.m_fTanX, 1.0f);
    EXPECT_FLOAT_EQ(c.m_fTanY, 1.0f);
    EXPECT_FLOAT_EQ(c.m_mProj.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(c.m_mProj.m[1][1], 1.0f);
    // With near 0.1 and far 10000 the depth terms are f / (f - n) = 10000 / 9999.9 and -n f / (f -
    // n) = -1000 / 9999.9, which map near to depth 0 and far to 1. The 1 in m[2][3] copies the
    // view-space z into w for the divide.
    EXPECT_FLOAT_EQ(c.m_mProj.m[2][2], 10000.0f / 9999.9f);
    EXPECT_FLOAT_EQ(c.m_mProj.m[3][2], -1000.0f / 9999.9f);
    EXPECT_FLOAT_EQ(c.m_mProj.m[2][3], 1.0f);
    EXPECT_EQ(c.m_mProj.m[3][3], 0.0f);
    // The plane sits 0.0025 of the way from near to far: 0.1 + 9999.9 * 0.0025 = 25.09975. Both
    // tangents are 1, so its width and height are twice that depth, 50.1995.
    EXPECT_FLOAT_EQ(c.m_fPlaneDepth, 25.09975f);
    EXPECT_FLOAT_EQ(c.m_fPlaneWidth, 50.1995f);
    EXPECT_FLOAT_EQ(c.m_fPlaneHeight, 50.1995f);
    EXPECT_EQ(0, std::memcmp(&c.m_mView, &g_identity44, sizeof(cMatrix4)));
    EXPECT_EQ(0, std::memcmp(&c.m_mWorld, &g_identity44, sizeof(cMatrix4)));
    ExpectVectorNear(c.m_vDir, 0, 0, 1, 0);
    EXPECT_EQ(c.m_nDrawFlags, 0);
    // The eye and the near right-top corner of the frustum.
    ExpectVectorNear(c.m_vFrustum[0], 0, 0, 0, 0);
    ExpectVectorNear(c.m_vFrustum[2], 0.1, 0.1, 0.1, 1e-6);
    // The frustum normals point outwards: the near plane's faces back along the view axis and the
    // far plane's faces forward.
    ExpectVectorNear(c.m_vFrustumNormal[0], 0, 0, -1, 1e-6);
    ExpectVectorNear(c.m_vFrustumNormal[1], 0, 0, 1, 1e-6);
}

TEST(Camera, ProjectionsMatchGlm)
{
    const struct
    {
        float fov, aspect, ratio, n, f;
    } cases[] = {{90, 1, 1, 0.1f, 10000}, {60, 0.75f, 1, 0.01f, 800}, {110, 0.5625f, 1.2f, 1, 50},
                 {5, 2, 0.5f, 0.25f, 3}};
    for (const auto& t : cases)
    {
        cCamera c;
        c.SetProjection(t.fov, t.aspect, t.ratio, t.n, t.f);
        // The field of view is the full horizontal angle in degrees, so half of it in radians is
        // fov * pi / 360. A fov of 90 gives tan 45 = 1.
        const double tanX = std::tan(double(t.fov) * 3.14159265358979 / 360.0);
        // The vertical tangent follows from the horizontal one. For the third case tanX is about
        // 1.428, and 1.428 * 0.5625 / 1.2 gives about 0.669.
        const double tanY = tanX * t.aspect / t.ratio;
        // GLM wants the extents of the rectangle on the near plane, hence the factor n on each
        // tangent. The left-handed, zero-to-one variant is the one that matches this camera's z
        // axis and depth range.
        ExpectMatrixNear(c.m_mProj,
                         glm::frustumLH_ZO(-t.n * tanX, t.n * tanX, -t.n * tanY, t.n * tanY, double(t.n),
                                           double(t.f)),
                         2e-6);
        // The tolerance grows with the far distance because the float subtraction f - n carries an
        // error of that scale.
        EXPECT_NEAR(c.m_fPlaneDepth, t.n + (t.f - t.n) * 0.0025, 1e-5 * t.f);
        EXPECT_NEAR(c.m_fPlaneWidth, 2 * c.m_fPlaneDepth * tanX, 1e-5 * c.m_fPlaneWidth);
        EXPECT_NEAR(c.m_fPlaneHeight, 2 * c.m_fPlaneDepth * tanY, 1e-5 * c.m_fPlaneHeight);
    }
    cCamera c;
    // A parallel camera accepts a negative near distance, which a perspective one refuses. Width
    // 128 and height 64 are full sizes centred on the axis, so the extents are 64 and 32 to either
    // side.
    c.SetParalel(128, 64, -5, 20);
    EXPECT_EQ(c.m_nProjection, 1);
    ExpectMatrixNear(c.m_mProj, glm::orthoLH_ZO(-64.0, 64.0, -32.0, 32.0, -5.0, 20.0), 1e-6);
    EXPECT_FLOAT_EQ(c.m_fPlaneWidth, 128.0f);
    EXPECT_FLOAT_EQ(c.m_fPlaneHeight, 64.0f);
    EXPECT_FLOAT_EQ(c.m_fPlaneDepth, -5.0f + 25.0f * 0.0025f);
}

TEST(Camera, ModeSwitchesStoreOrRebuild)
{
    // SetFov on a parallel camera changes neither the projection nor the frustum.
    cCamera c;
    c.SetParalel(100, 100, 1, 10);
    // A copy of the whole camera serves as the baseline, so the matrix and the planes can both be
    // compared byte for byte afterwards.
    const cCamera parallel = c;
    c.SetFov(60);
    EXPECT_EQ(0, std::memcmp(&parallel.m_mProj, &c.m_mProj, sizeof(cMatrix4)));
    EXPECT_EQ(0, std::memcmp(parallel.m_frustumPlane, c.m_frustumPlane, sizeof(c.m_frustumPlane)));
    EXPECT_EQ(c.m_fFov, 60.0f);
    // Called without arguments, SetProjection rebuilds from the stored values, so the 60 degrees
    // kept by SetFov take effect only now: half the angle is 30 degrees, or pi / 6.
    c.SetProjection();
    EXPECT_EQ(c.m_nProjection, 0);
    EXPECT_NEAR(c.m_fTanX, std::tan(M_PI / 6), 1e-6);

    // SetWidthHeight on a perspective camera only stores.
    cCamera d;
    const cCamera perspective = d;
    d.SetWidthHeight(128, 64);
    EXPECT_EQ(0, std::memcmp(&perspective.m_mProj, &d.m_mProj, sizeof(cMatrix4)));
    EXPECT_EQ(d.m_nProjection, 0);
    // The stored size is picked up here: the scale is 2 / 128 = 1/64 across and 2 / 64 = 1/32
    // upwards.
    d.SetParalel();
    EXPECT_FLOAT_EQ(d.m_mProj.m[0][0], 1.0f / 64);
    EXPECT_FLOAT_EQ(d.m_mProj.m[1][1], 1.0f / 32);

    // SetZNear keeps a parallel camera parallel.
    d.SetZNear(2, 40);
    EXPECT_EQ(d.m_nProjection, 1);
    EXPECT_EQ(d.m_fZNear, 2.0f);
    EXPECT_EQ(d.m_fZFar, 40.0f);
    EXPECT_FLOAT_EQ(d.m_mProj.m[2][2], 1.0f / 38);

    // Aspect and ratio in perspective mode rebuild.
    cCamera e;
    // The fov is still 90 degrees, so tanY is just aspect / ratio: 0.5 / 1 = 0.5 here, and 0.5 /
    // 0.5 = 1 once the ratio is halved as well.
    e.SetAspect(0.5f);
    EXPECT_FLOAT_EQ(e.m_fTanY, 0.5f);
    e.SetRatio(0.5f);
    EXPECT_FLOAT_EQ(e.m_fTanY, 1.0f);
}

TEST(Camera, DegenerateProjectionsAndRotationsChangeNothing)
{
    const float inf = INFINITY, nan = NAN;
    // Each row spoils one thing: an angle outside the open range 0 to 180, a non-positive aspect,
    // ratio or near distance, a far distance not beyond the near one, or a value that is not
    // finite.
    const struct
    {
        float fov, aspect, ratio, n, f;
    } bad[] = {{0, 1, 1, 0.1f, 10},   {180, 1, 1, 0.1f, 10}, {-5, 1, 1, 0.1f, 10}, {90, 0, 1, 0.1f, 10},
               {90, -1, 1, 0.1f, 10}, {90, 1, 0, 0.1f, 10},  {90, 1, 1, 0, 10},    {90, 1, 1, -1, 10},
               {90, 1, 1, 10, 10},    {90, 1, 1, 10, 5},     {nan, 1, 1, 0.1f, 10}, {90, inf, 1, 0.1f, 10},
               {90, 1, 1, 0.1f, inf}, {90, 1, nan, 0.1f, 10}};
    for (const auto& t : bad)
    {
        cCamera c;
        // The camera is turned first so that its state is not the default. A refused call that
        // reset the camera would otherwise go unnoticed.
        c.SetRotation(10, 20, 0);
        const tCameraState before(c);
        c.SetProjection(t.fov, t.aspect, t.ratio, t.n, t.f);
        EXPECT_TRUE(tCameraState(c) == before) << t.fov << " " << t.aspect << " " << t.ratio << " " << t.n << " " << t.f;
    }
    cCamera c;
    c.SetRotation(10, 20, 30);
    // One snapshot covers the whole run of refused calls below. It includes the projection mode,
    // so a refused SetParalel must also leave the camera in perspective.
    const tCameraState before(c);
    c.SetParalel(0, 10, 1, 2);
    c.SetParalel(10, -1, 1, 2);
    c.SetParalel(10, 10, 3, 3);
    c.SetRotation(g_zero33);
    // Only the forward row is zero here, while right and up are still valid axes. The refusal must
    // therefore look at the rows and not just for an all-zero matrix.
    cMatrix3 noForward = g_identity33;
    noForward.SetRow(2, g_vectorZero);
    c.SetRotation(noForward);
    c.SetMatrix(g_zero44);
    // The NaN sits in the translation row while the rotation part is a clean identity, so checking
    // only the axes would let it through.
    cMatrix4 nanMatrix = g_identity44;
    nanMatrix.m[3][0] = nan;
    c.SetMatrix(nanMatrix);
    EXPECT_TRUE(tCameraState(c) == before);
}

TEST(Camera, LookAtMatchesGlm)
{
    // The fixed seed makes a failure repeatable with the same standard library. The distributions'
    // algorithms are left to the implementation, so another library may draw other values.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-50, 50);
    for (int i = 0; i < 200; ++i)
    {
        const cVector3 eye(u(rng), u(rng), u(rng)), at(u(rng), u(rng), u(rng)), up(u(rng), u(rng), u(rng));
        cMatrix4 ours;
        MatrixLookAt(eye, at, up, ours);
        ExpectMatrixNear(ours, glm::lookAtLH(D(eye), D(at), D(up)), 2e-5);
    }
    // Degenerate input: the identity, then the Y and the Z fall-backs.
    cMatrix4 m;
    // Near 3 neighbouring floats are about 2.4e-7 apart, so 3.0000001f rounds to 3.0f. Eye and
    // target are the same point and there is no direction to look in.
    MatrixLookAt(cVector3(1, 2, 3), cVector3(1, 2, 3.0000001f), g_axisY, m);
    EXPECT_EQ(0, std::memcmp(&m, &g_identity44, sizeof(m)));
    // The up vector is parallel to the view direction, so their cross product is zero. The
    // expected matrix is the one for an up of +Y.
    MatrixLookAt(g_vectorZero, cVector3(0, 0, 5), cVector3(0, 0, 2), m);
    ExpectMatrixNear(m, glm::lookAtLH(glm::dvec3(0), glm::dvec3(0, 0, 5), glm::dvec3(0, 1, 0)), 1e-6);
    // Looking straight down makes the given up and the Y fall-back both parallel to the view,
    // which leaves Z as the up vector.
    MatrixLookAt(g_vectorZero, cVector3(0, -3, 0), g_axisY, m);
    ExpectMatrixNear(m, glm::lookAtLH(glm::dvec3(0), glm::dvec3(0, -3, 0), glm::dvec3(0, 0, 1)), 1e-6);
}

TEST(Camera, RotationsMatchGlm)
{
    std::mt19937 rng(11);
    // Pitch stops short of 90 degrees. At exactly 90 yaw and roll turn about the same axis, so the
    // angles read back further down would no longer be unique.
    std::uniform_real_distribution<float> angle(-89, 89), full(-180, 180);
    for (int i = 0; i < 200; ++i)
    {
        const float x = angle(rng), y = full(rng), z = full(rng);
        cCamera c;
        c.SetRotation(x, y, z);
        // GLM takes yaw, pitch, roll, which is y, x, z in the camera's order. The columns of its
        // matrix are the rotated axes, and these are the rows right, up and forward on our side.
        const glm::dmat4 g = glm::yawPitchRoll(glm::radians(double(y)), glm::radians(double(x)),
                                               glm::radians(double(z)));
        const cVector3* rows[3] = {&c.m_vRight, &c.m_vUp, &c.m_vDir};
        for (int r = 0; r < 3; ++r)
            ExpectVectorNear(*rows[r], g[r][0], g[r][1], g[r][2], 2e-6);
        // The view looks along the axes, and the world transform undoes it.
        const glm::dmat4 product = ToGlm(c.m_mView) * ToGlm(c.m_mWorld);
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                EXPECT_NEAR(product[a][b], a == b ? 1.0 : 0.0, 1e-5);

        // The rows handed back give the same angles and no change.
        cMatrix3 m;
        m.SetRow(0, c.m_vRight);
        m.SetRow(1, c.m_vUp);
        m.SetRow(2, c.m_vDir);
        // The matrix overload has to recover the angles from the axes. It also stores the change
        // of angles in m_vAngleDelta, which must come out near zero because the orientation is the
        // same.
        c.SetRotation(m);
        EXPECT_NEAR(c.m_vAngles.x, x, 2e-3);
        EXPECT_NEAR(c.m_vAngles.y, y, 2e-3);
        EXPECT_NEAR(c.m_vAngles.z, z, 2e-3);
        ExpectVectorNear(c.m_vAngleDelta, 0, 0, 0, 2e-3);
    }
    cCamera c;
    // This fixes the signs: a yaw of 90 turns forward from +Z to +X, and a positive pitch looks
    // down, towards -Y. The delta is new minus previous angles, (90, 0, 0) - (0, 90, 0) = (90,
    // -90, 0).
    c.SetRotation(0, 90, 0);
    ExpectVectorNear(c.m_vDir, 1, 0, 0, 1e-6);
    c.SetRotation(90, 0, 0);
    ExpectVectorNear(c.m_vDir, 0, -1, 0, 1e-6);
    ExpectVectorNear(c.m_vAngleDelta, 90, -90, 0, 1e-4);
}

TEST(Camera, RotationAxisMatchesGlm)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-3, 3), a(-360, 360);
    for (int i = 0; i < 200; ++i)
    {
        const cVector3 axis(u(rng), u(rng), u(rng));
        const float degrees = a(rng);
        cMatrix4 ours;
        MatrixRotationAxis(axis, degrees, ours);
        // The random axes are not unit length. GLM normalises the axis itself, so the results
        // agree only if MatrixRotationAxis does the same.
        ExpectMatrixNear(ours, glm::rotate(glm::dmat4(1.0), glm::radians(double(degrees)), D(axis)), 1e-5);
    }
    cMatrix4 m;
    // A zero axis has no direction to normalise. The result must be the exact identity, not a
    // matrix of NaNs.
    MatrixRotationAxis(g_vectorZero, 45, m);
    EXPECT_EQ(0, std::memcmp(&m, &g_identity44, sizeof(m)));
    MatrixRotationAxis(cVector3(0, 5, 0), 30, m);
    ExpectMatrixNear(m, glm::rotate(glm::dmat4(1.0), glm::radians(30.0), glm::dvec3(0, 1, 0)), 1e-6);
}

TEST(Camera, ViewFromMatrixAndTarget)
{
    cCamera c;
    c.SetRotation(20, 30, 40);
    c.SetPosition(cVector3(5, 6, 7));
    c.SetMatrix(g_identity44);
    ExpectVectorNear(c.m_vPos, 0, 0, 0, 0);
    ExpectVectorNear(c.m_vDir, 0, 0, 1, 0);
    ExpectVectorNear(c.m_vAngles, 0, 0, 0, 0);
    // SetMatrix records the change of angles too: zero minus the earlier (20, 30, 40).
    ExpectVectorNear(c.m_vAngleDelta, -20, -30, -40, 1e-4);

    // The offset is (3, -4, 12) with length 13, so the forward axis should be about (0.231,
    // -0.308, 0.923).
    const cVector3 eye(1, 2, 3), at(4, -2, 15);
    c.SetTarget(eye, at, g_axisY);
    ExpectVectorNear(c.m_vPos, 1, 2, 3, 1e-5);
    const glm::dvec3 dir = glm::normalize(D(at) - D(eye));
    ExpectVectorNear(c.m_vDir, dir.x, dir.y, dir.z, 1e-6);
    // SetMatrix keeps the view exactly as given.
    cMatrix4 view;
    MatrixLookAt(eye, at, g_axisY, view);
    // Byte equality means the view must not be recomposed from the position and angles taken out
    // of it, since that would change the last bits.
    EXPECT_EQ(0, std::memcmp(&view, &c.m_mView, sizeof(view)));

    // A zero forward axis gives the identity view through the look-at.
    cCamera z;
    // SetPosition builds the view from the position and the forward axis. With a zero axis the
    // target equals the eye, and the new position does not show in the view either, as the
    // identity has no translation.
    z.m_vDir = g_vectorZero;
    z.SetPosition(cVector3(3, 4, 5));
    EXPECT_EQ(0, std::memcmp(&z.m_mView, &g_identity44, sizeof(cMatrix4)));
}

TEST(Camera, WalkFlyAndFreeModels)
{
    // Whole turns are taken out before the limit of 90 applies: 370 becomes 10, while limiting
    // first would give 90. Likewise -200 is the same pitch as 160, which is then limited to 90,
    // not -90.
    const struct
    {
        float in, out;
    } pitches[] = {{100, 90}, {370, 10}, {-95, -90}, {-200, 90}, {45, 45}, {725, 5}, {-370, -10}, {180, 90}};
    for (const auto& t : pitches)
    {
        cCamera c;
        c.m_vAngles.Set(t.in, 30, 15);
        c.WalkApply();
        EXPECT_FLOAT_EQ(c.m_vAngles.x, t.out) << t.in;
        // Walking drops the roll, while flying below keeps the 15 degrees.
        EXPECT_EQ(c.m_vAngles.z, 0.0f);
        cCamera f;
        f.m_vAngles.Set(t.in, 30, 15);
        f.FlyApply();
        EXPECT_FLOAT_EQ(f.m_vAngles.x, t.out) << t.in;
        EXPECT_EQ(f.m_vAngles.z, 15.0f);
    }
    // Huge and non-finite pitches stay finite.
    cCamera h;
    // At 3e9 neighbouring floats are 256 apart, so the remainder of a turn carries no meaning. The
    // test asks only for a finite pitch within the limit.
    h.m_vAngles.Set(3e9f, 0, 0);
    h.WalkApply();
    EXPECT_TRUE(std::isfinite(h.m_vAngles.x));
    EXPECT_LE(std::fabs(h.m_vAngles.x), 90.0f);

    // Walking up raises by exactly 1; walking forward while looking straight down stays put.
    cCamera w;
    w.SetRotation(37, 51, 0);
    w.SetPosition(cVector3(1, 2, 3));
    // The step follows the world's Y axis and not the pitched camera's up axis, so x and z stay
    // exactly as they were.
    w.WalkMove(cVector3(0, 1, 0));
    ExpectVectorNear(w.m_vPos, 1, 3, 3, 0);
    cCamera down;
    // The up vector is Z because Y would be parallel to the view direction.
    down.SetTarget(g_vectorZero, cVector3(0, -1, 0), g_axisZ);
    // The walk below tests the intended case only if the forward axis has exactly no horizontal
    // part. There is then no heading to walk along, and the position must stay put instead of
    // turning into NaN.
    ASSERT_EQ(down.m_vDir.x, 0.0f);
    ASSERT_EQ(down.m_vDir.z, 0.0f);
    down.WalkMove(cVector3(0, 0, 1));
    ExpectVectorNear(down.m_vPos, 0, 0, 0, 0);
    // Free and fly moves follow the camera axes; the view waits for the next Apply.
    cCamera m;
    m.SetRotation(0, 90, 0);
    const cMatrix4 view = m.m_mView;
    m.FlyMove(cVector3(0, 0, 2));
    ExpectVectorNear(m.m_vPos, 2, 0, 0, 1e-6);
    EXPECT_EQ(0, std::memcmp(&view, &m.m_mView, sizeof(view)));

    // FreeApply without a delta keeps the axes; with a yaw delta it turns about the up axis.
    cCamera r;
    r.SetRotation(10, 20, 0);
    // SetRotation left (10, 20, 0) in the delta. Without clearing it, FreeApply would have a turn
    // to apply and the axes would move.
    r.m_vAngleDelta = g_vectorZero;
    const cVector3 dir = r.m_vDir;
    r.FreeApply();
    ExpectVectorNear(r.m_vDir, dir.x, dir.y, dir.z, 1e-6);
    cCamera s;
    s.m_vAngleDelta.Set(0, 90, 0);
    s.FreeApply();
    ExpectVectorNear(s.m_vDir, 1, 0, 0, 1e-6);
    ExpectVectorNear(s.m_vUp, 0, 1, 0, 1e-6);
}

TEST(Camera, SignBits)
{
    // Bits 1, 2 and 4 stand for a negative x, y and z. The second vector gives 2 + 4 = 6, so a
    // negative zero does not count as negative.
    EXPECT_EQ(GetSignBits(cVector3(-1, 0, 2)), 1);
    EXPECT_EQ(GetSignBits(cVector3(-0.0f, -1, -1)), 6);
    cCamera c;
    c.SetRotation(30, 120, 0);
    // Each plane keeps the bits of its own normal, so they must be refreshed whenever the normal
    // turns.
    for (const tPlane& p : c.m_frustumPlane)
        EXPECT_EQ(p.m_signBits, GetSignBits(p.m_normal));
}

namespace
{
// The brute-force reference of the box tests: corner codes computed in double from a view
// transform GLM builds out of the camera's position and axes. A corner within a small margin
// of a plane makes the case ambiguous for float arithmetic; such boxes are skipped.
struct tOracle
{
    // The view is rebuilt from the position and axes instead of read from m_mView, so an error in
    // that matrix cannot slip into the reference. The factor 10 only sets how far ahead the target
    // lies and does not affect the direction.
    explicit tOracle(const cCamera& c)
        : view(glm::lookAtLH(D(c.m_vPos), D(c.m_vPos) + 10.0 * D(c.m_vDir), D(c.m_vUp))),
          n(c.m_fZNear), f(c.m_fZFar), tx(c.m_fTanX), ty(c.m_fTanY), pos(D(c.m_vPos)), dir(D(c.m_vDir))
    {
        // Outward plane normals from the view-space planes turned into the world.
        const glm::dmat3 toWorld = glm::transpose(glm::dmat3(view));
        normals[0] = -dir;
        normals[1] = dir;
        // The left side's outside is x < -tx * z, or -x - tx * z > 0, which makes (-1, 0, -tx) its
        // outward normal. The other three sides follow by symmetry. The transposed view rotation
        // is its inverse and takes the normals into the world.
        normals[2] = glm::normalize(toWorld * glm::dvec3(-1, 0, -tx));
        normals[3] = glm::normalize(toWorld * glm::dvec3(1, 0, -tx));
        normals[4] = glm::normalize(toWorld * glm::dvec3(0, -1, -ty));
        normals[5] = glm::normalize(toWorld * glm::dvec3(0, 1, -ty));
    }
    glm::dvec3 ToView(const cVector3& p) const { return glm::dvec3(view * glm::dvec4(D(p), 1.0)); }
    static bool Near(double a, double b) { return std::fabs(a - b) < 1e-3 * (1.0 + std::fabs(b)); }

    // The clip-code test; returns -1 when ambiguous.
    int ClipCodes(const cVector3 corners[8], int clip, int& out) const
    {
        int orCodes = 0;
        // Each pair of opposite planes has its own running AND, starting with all bits set. A
        // pair's two codes exclude each other, so a bit that survives all eight corners means that
        // the whole box lies outside that one plane.
        int andNF = ~0, andLR = ~0, andTB = ~0;
        for (int i = 0; i < 8; ++i)
        {
            const glm::dvec3 v = ToView(corners[i]);
            if (Near(v.z, n) || Near(v.z, f) || Near(v.x, -tx * v.z) || Near(v.x, tx * v.z) ||
                Near(v.y, -ty * v.z) || Near(v.y, ty * v.z))
                return -1;
            const int nf = v.z < n ? 0x10 : (v.z > f ? 0x20 : 0);
            // Left is tested before right, and the order matters behind the eye, where both can
            // hold. With tx 1, a corner at x 0 and z -5 satisfies 0 < 5 as well as 0 > -5 and is
            // coded as left.
            const int lr = v.x < -tx * v.z ? 0x01 : (v.x > tx * v.z ? 0x02 : 0);
            const int tb = v.y < -ty * v.z ? 0x08 : (v.y > ty * v.z ? 0x04 : 0);
            andNF &= nf, andLR &= lr, andTB &= tb;
            // Planes are switched on in pairs: either bit of a pair brings in the codes of both
            // its planes, so the result can hold a bit that was not in the mask.
            if (clip & 0x30)
                orCodes |= nf;
            if (clip & 0x03)
                orCodes |= lr;
            if (clip & 0x0C)
                orCodes |= tb;
        }
        if (((clip & 0x30) && andNF) || ((clip & 0x03) && andLR) || ((clip & 0x0C) && andTB))
            return 0;
        // The output is written only for a box that is kept. A caller must not read it after a 0
        // or -1.
        out = orCodes;
        return 1;
    }
    int ViewSpace(const cVector3 corners[8], int& planes) const
    {
        // This variant tests all six planes whatever the mask, and numbers its bits in the order
        // of the frustum planes, so bit i belongs to normals[i]. The bits differ from the clip
        // codes above. They are collected for rejected boxes too.
        planes = 0;
        int andCodes = ~0;
        for (int i = 0; i < 8; ++i)
        {
            const glm::dvec3 v = ToView(corners[i]);
            if (Near(v.z, n) || Near(v.z, f) || Near(v.x, -tx * v.z) || Near(v.x, tx * v.z) ||
                Near(v.y, -ty * v.z) || Near(v.y, ty * v.z))
                return -1;
            int code = v.z < n ? 0x01 : (v.z > f ? 0x02 : 0);
            code |= v.x < -tx * v.z ? 0x04 : (v.x > tx * v.z ? 0x08 : 0);
            code |= v.y < -ty * v.z ? 0x10 : (v.y > ty * v.z ? 0x20 : 0);
            planes |= code;
            andCodes &= code;
        }
        return andCodes == 0;
    }
    // Whether a corner lies within the margin of one of the stored planes, where the float test
    // against the frustum normals may go either way.
    bool NearStoredPlane(const cVector3 corners[8]) const
    {
        for (int i = 0; i < 8; ++i)
        {
            // The side planes pass through the eye, so a corner's offset from it needs only a dot
            // product. The near and far planes are first moved along the view axis by n and f.
            const glm::dvec3 d = D(corners[i]) - pos;
            const double s[6] = {glm::dot(d - n * dir, normals[0]), glm::dot(d - f * dir, normals[1]),
                                 glm::dot(d, normals[2]),           glm::dot(d, normals[3]),
                                 glm::dot(d, normals[4]),           glm::dot(d, normals[5])};
            for (double v : s)
                if (std::fabs(v) < 1e-3 * (1.0 + glm::length(d)))
                    return true;
        }
        return false;
    }

    glm::dmat4 view;
    double n, f, tx, ty;
    glm::dvec3 pos, dir;
    glm::dvec3 normals[6];
};
} // namespace

TEST(Camera, BoxTestsAgreeWithBruteForce)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> angle(-80, 80), yaw(-180, 180), coord(-60, 60), size(0.1f, 20);
    std::uniform_int_distribution<int> clipBits(0, 63);
    int compared = 0, visible = 0, culled = 0;
    for (int cam = 0; cam < 10; ++cam)
    {
        cCamera c;
        // The ten cameras cover fields of view from 50 to 122 degrees.
        c.SetProjection(50 + cam * 8.0f, 0.75f, 1.0f, 0.5f, 80);
        c.SetRotation(angle(rng), yaw(rng), 0);
        c.SetPosition(cVector3(coord(rng) * 0.1f, coord(rng) * 0.1f, coord(rng) * 0.1f));
        const tOracle oracle(c);
        for (int b = 0; b < 10000; ++b)
        {
            const cVector3 lo(coord(rng), coord(rng), coord(rng));
            const tAABB box{lo, cVector3(lo.x + size(rng), lo.y + size(rng), lo.z + size(rng))};
            cVector3 corners[8];
            for (int i = 0; i < 8; ++i)
                corners[i].Set((i & 1) ? box.m_max.x : box.m_min.x, (i & 2) ? box.m_max.y : box.m_min.y,
                               (i & 4) ? box.m_max.z : box.m_min.z);
            // Every third box is tested against all planes. The others get a random mask, which
            // can be 0, and then the box counts as visible wherever it is.
            const int clipIn = b % 3 == 0 ? CAMERA_CLIP_ALL : clipBits(rng);
            int expectedClip = -7;
            const int expected = oracle.ClipCodes(corners, clipIn, expectedClip);
            int planesExpected = 0;
            const int expectedSpace = oracle.ViewSpace(corners, planesExpected);
            // A box is dropped if any of the three references finds it too close to call, so each
            // comparison below has one definite answer.
            if (expected < 0 || expectedSpace < 0 || oracle.NearStoredPlane(corners))
                continue;
            ++compared;
            (expected ? visible : culled)++;

            int clip = clipIn;
            ASSERT_EQ(c.BoxInView(box, clip), expected == 1) << b;
            // A kept box gets the mask of the planes it crosses, while a rejected one must leave
            // the caller's mask as it was.
            EXPECT_EQ(clip, expected == 1 ? expectedClip : clipIn);
            clip = clipIn;
            ASSERT_EQ(c.BoxInView(corners, clip), expected == 1);
            // Starting at -1 shows up a call that never writes its output, since the expected bits
            // are at most 0x3F.
            int planes = -1;
            ASSERT_EQ(c.BoxInViewSpace(corners, planes), expectedSpace == 1);
            EXPECT_EQ(planes, planesExpected);
            // The stored planes give the view-space verdict and its plane bits.
            planes = -1;
            ASSERT_EQ(c.BoxInViewPlanes(corners, planes), expectedSpace == 1) << b;
            EXPECT_EQ(planes, planesExpected);
        }
    }
    // Of the 100000 boxes more than 90000 must really be compared, so the skipping cannot hollow
    // out the test. The two counts below make sure that both verdicts occur often.
    EXPECT_GT(compared, 90000);
    EXPECT_GT(visible, 1000);
    EXPECT_GT(culled, 1000);
}

TEST(Camera, BoxTestEdgeCases)
{
    cCamera c;
    c.SetProjection(90, 1, 1, 1, 100);
    // Clip 0 tests nothing.
    int clip = 0;
    // The box is entirely behind the camera and is accepted all the same, because no plane was
    // asked for.
    EXPECT_TRUE(c.BoxInView(tAABB{cVector3(-5, -5, -50), cVector3(-4, -4, -40)}, clip));
    EXPECT_EQ(clip, 0);
    // Wholly behind the near plane.
    clip = CAMERA_CLIP_ALL;
    // The box reaches only to z 0.5 and the near plane is at 1, so all eight corners are outside
    // it.
    EXPECT_FALSE(c.BoxInView(tAABB{cVector3(-1, -1, -3), cVector3(1, 1, 0.5f)}, clip));
    EXPECT_EQ(clip, CAMERA_CLIP_ALL);
    // Crossing only the left plane.
    clip = CAMERA_CLIP_ALL;
    // The left side is at x = -z. At z 9 the box spans -12 to -8 around -9, and at z 11 around
    // -11, so it crosses there. Its y and z ranges stay well within the other planes.
    EXPECT_TRUE(c.BoxInView(tAABB{cVector3(-12, -1, 9), cVector3(-8, 1, 11)}, clip));
    EXPECT_EQ(clip, CAMERA_CLIP_LEFT);
}

TEST(Camera, FrustumPlanesHoldTheInside)
{
    cCamera c;
    c.SetProjection(75, 0.75f, 1.1f, 0.2f, 60);
    c.SetRotation(25, -40, 10);
    c.SetPosition(cVector3(3, -2, 7));
    // A point on the view axis between near and far is inside every plane.
    const cVector3 inside = VectorAdd(c.m_vPos, VectorScale(c.m_vDir, 30));
    // The normals point outwards, so a point is inside where its dot product is less than the
    // plane's distance.
    for (const tPlane& p : c.m_frustumPlane)
        EXPECT_LT(DotProduct(p.m_normal, inside), p.m_dist);
    // Every frustum corner lies on its planes.
    const int planeCorners[6][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {3, 4, 7, 8}, {1, 2, 5, 6}, {1, 4, 5, 8}, {2, 3, 6, 7}};
    for (int i = 0; i < 6; ++i)
        for (int k : planeCorners[i])
            EXPECT_NEAR(DotProduct(c.m_frustumPlane[i].m_normal, c.m_vFrustum[k]), c.m_frustumPlane[i].m_dist, 1e-3)
                << i << " " << k;

    // Parallel mode builds the planes from the axes and keeps the points.
    cVector3 points[9];
    std::memcpy(points, c.m_vFrustum, sizeof(points));
    c.SetParalel(20, 10, 1, 50);
    // With the camera at the origin the plane distances are plain sizes along its axes: half the
    // width is 10, half the height 5, and the far plane is at 50.
    c.SetPosition(cVector3(0, 0, 0));
    EXPECT_EQ(0, std::memcmp(points, c.m_vFrustum, sizeof(points)));
    EXPECT_NEAR(DotProduct(c.m_frustumPlane[3].m_normal, VectorScale(c.m_vRight, 10)), c.m_frustumPlane[3].m_dist, 1e-4);
    EXPECT_NEAR(DotProduct(c.m_frustumPlane[5].m_normal, VectorScale(c.m_vUp, 5)), c.m_frustumPlane[5].m_dist, 1e-4);
    EXPECT_NEAR(c.m_frustumPlane[1].m_dist, 50, 1e-4);
}

TEST(Camera, PickingRayMatchesUnproject)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0, 1), angle(-60, 60);
    for (int i = 0; i < 100; ++i)
    {
        cCamera c;
        c.SetProjection(70, 0.75f, 1, 0.5f, 200);
        c.SetRotation(angle(rng), angle(rng) * 3, 0);
        c.SetPosition(cVector3(angle(rng), angle(rng), angle(rng)));
        // Both coordinates run from 0 to 1. GLM's window y grows upwards, so the match below also
        // fixes that a y of 0 means the bottom edge.
        const float point[2] = {unit(rng), unit(rng)};
        cVector3 dir;
        c.GetRay(point, dir);
        // The near-plane point through GLM's unprojection of a 1000 x 1000 viewport.
        const glm::dvec3 p = glm::unProjectZO(glm::dvec3(point[0] * 1000.0, point[1] * 1000.0, 0.0), ToGlm(c.m_mView),
                                              ToGlm(c.m_mProj), glm::dvec4(0, 0, 1000, 1000));
        // The unprojected point is a world position on the near plane, so the eye is subtracted to
        // get the ray's direction.
        const glm::dvec3 expected = glm::normalize(p - D(c.m_vPos));
        ExpectVectorNear(dir, expected.x, expected.y, expected.z, 1e-4);
    }
    cCamera c;
    const float centre[2] = {0.5f, 0.5f};
    cVector3 dir;
    c.GetRay(centre, dir);
    ExpectVectorNear(dir, 0, 0, 1, 1e-6);
}

// The twelve frustum edges in their order: the eye to each far corner, then the near and the far
// rectangle closed; a missing renderer fails the assertion and queues nothing.
TEST(Camera, DrawFrustumQueuesTheTwelveEdgesInOrder)
{
    cCamera c;
    c.SetProjection(60.0f, 0.75f, 1.0f, 1.0f, 50.0f);
    c.SetPosition(cVector3(1, 2, 3));
    zrtest::cRenderRecorder r;
    // Anything recorded up to here is discarded, so only the frustum's lines are counted.
    r.TakeBatches();
    c.DrawFrustum(0xFF123456);
    std::vector<tRenderVertex> v;
    // The lines may arrive in more than one batch, so the vertices are joined in recording order
    // before they are checked.
    for (const zrtest::tRecordedBatch& b : r.TakeBatches())
    {
        const std::vector<tRenderVertex> part = b.RenderVertices();
        v.insert(v.end(), part.begin(), part.end());
    }
    // Twelve edges with two ends each make 24 vertices. The assertion stops the test here, as the
    // loop below indexes up to v[23].
    ASSERT_EQ(v.size(), 24u);
    const int order[12][2] = {{0, 5}, {0, 6}, {0, 7}, {0, 8}, {1, 2}, {2, 3}, {3, 4}, {4, 1},
                              {5, 6}, {6, 7}, {7, 8}, {8, 5}};
    for (int i = 0; i < 12; ++i)
        for (int end = 0; end < 2; ++end)
        {
            const cVector3& p = c.m_vFrustum[order[i][end]];
            const tRenderVertex& q = v[size_t(i * 2 + end)];
            EXPECT_NEAR(q.x, p.x, 1e-4) << i;
            EXPECT_NEAR(q.y, p.y, 1e-4) << i;
            EXPECT_NEAR(q.z, p.z, 1e-4) << i;
            EXPECT_EQ(q.color, 0xFF123456u);
        }
}
