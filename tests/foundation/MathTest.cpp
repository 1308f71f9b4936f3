// Vectors, matrices, rotation builders and angle routines, with GLM as the oracle for the
// products and rotations.
//
// Our matrices act on row vectors (v' = v * M); GLM's act on column vectors (v' = G * v). The
// row-vector form of a rotation is the transpose of the column-vector one, and GLM stores and
// indexes its matrices by [column][row], so G[r][c] (GLM's indexing) is the row-vector matrix's
// element at row r, column c, and our memory read by glm::make_mat is G. A row-vector product
// A * B (A first) is G_B * G_A.
#include "foundation/math/MathUtil.h"
#include "foundation/math/Matrix3.h"
#include "foundation/math/Matrix4.h"
#include "foundation/math/Vector3.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cfenv>
#include <cstdio>
#include <cmath>
#include <limits>
#include <random>
#include <utility>

namespace
{
// Checks the vector, matrix, rotation and angle routines against GLM, the standard library or
// values worked out by hand. Small helpers carry matrices between the two libraries without
// transposing and compare them element by element within a tolerance, where a tolerance of 0 asks
// for equal values. Random tests use fixed seeds and feed the same inputs to our routine and to
// the reference. The hand-written cases cover what random input hardly ever hits: zero vectors,
// singular matrices, straight up or down, NaN and infinities.
const glm::vec3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// Builds the column-vector rotation. Read as [r][c] it is already the row-vector form, so callers
// compare it with our matrices directly.
glm::mat4 Rotation(float degrees, const glm::vec3& axis)
{
    return glm::rotate(glm::mat4(1.0f), glm::radians(degrees), axis);
}

// Reads the sixteen floats in memory order, so our row r becomes GLM's column r and no transpose
// is needed. Products must then be written in reverse order.
glm::mat4 Oracle(const cMatrix4& m) { return glm::make_mat4(&m.m[0][0]); }

// The reverse of Oracle: the same index pair on both sides keeps the layout, so a matrix built by
// GLM acts on our row vectors as it did on GLM's column vectors.
cMatrix4 FromOracle(const glm::mat4& g)
{
    cMatrix4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = g[r][c];
    return m;
}

// Compares the upper 3x3 part alone; the oracle's fourth row and column are ignored.
void ExpectSame(const cMatrix3& ours, const glm::mat4& oracle, float tolerance = 1e-5f)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(ours.m[r][c], oracle[r][c], tolerance) << "row " << r << " column " << c;
}

// Covers all sixteen elements, so a wrong translation row or last column fails as well.
void ExpectSame(const cMatrix4& ours, const glm::mat4& oracle, float tolerance = 1e-5f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(ours.m[r][c], oracle[r][c], tolerance) << "row " << r << " column " << c;
}

void ExpectVector(const cVector3& v, float x, float y, float z, float tolerance = 1e-6f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// Drops the translation row and the last column, leaving rotation and scale.
cMatrix3 Upper(const cMatrix4& m)
{
    cMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m.m[i][j];
    return r;
}

// Difference of two angles in degrees, across the wrap.
double AngleGap(double a, double b)
{
    // For 350 and 10 the difference is 340, which is more than half a turn, so the gap is 20. For
    // 359 and -1 it is 360, which fmod turns into 0.
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

cMatrix4 RandomAffine(std::mt19937& rng)
{
    // Scales lie between 0.5 and 2, so the determinant stays between about 0.125 and 8 and the
    // matrix is well away from singular.
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f), scale(0.5f, 2.0f), shift(-5.0f, 5.0f);
    glm::mat4 g = glm::translate(glm::mat4(1.0f), glm::vec3(shift(rng), shift(rng), shift(rng)));
    g = glm::rotate(g, glm::radians(angle(rng)), glm::normalize(glm::vec3(shift(rng), shift(rng), shift(rng) + 0.01f)));
    // GLM multiplies each step on the right, so a point is scaled first, then rotated, then
    // shifted.
    g = glm::scale(g, glm::vec3(scale(rng), scale(rng), scale(rng)));
    return FromOracle(g);
}
}

TEST(VectorTest, NormalizeLeavesTheZeroVectorAlone)
{
    cVector3 zero(0, 0, 0);
    // The return value tells the caller whether there was a direction: 0 with the vector unchanged
    // for zero length, 1 after scaling. For (0, 3, 4) the length 5 gives 0.6 and 0.8.
    EXPECT_EQ(zero.Normalize(), 0);
    ExpectVector(zero, 0, 0, 0, 0);
    cVector3 v(0, 3, 4);
    EXPECT_EQ(v.Length(), 5.0f);
    EXPECT_EQ(v.Normalize(), 1);
    ExpectVector(v, 0, 0.6f, 0.8f);
}

TEST(VectorTest, ArithmeticAndHelpers)
{
    cVector3 out;
    // The helper returns its result as well as writing it to out, which lets the call sit inside
    // the check. X cross Y must be +Z, which fixes the sign convention.
    ExpectVector(CrossProduct(out, g_axisX, g_axisY), 0, 0, 1, 0);
    // 1 * 4 - 2 * 5 + 3 * 6 = 12.
    EXPECT_EQ(DotProduct(cVector3(1, 2, 3), cVector3(4, -5, 6)), 12.0f);
    ExpectVector(VectorAdd(out, cVector3(1, 2, 3), cVector3(1, 1, 1)), 2, 3, 4, 0);
    ExpectVector(VectorSubtract(cVector3(1, 2, 3), cVector3(1, 1, 1)), 0, 1, 2, 0);
    ExpectVector(VectorScale(out, cVector3(1, 2, 3), 2), 2, 4, 6, 0);
    ExpectVector(VectorNegate(out, cVector3(1, -2, 3)), -1, 2, -3, 0);
    cVector3 a(1, 1, 1);
    // The Assign forms store the result twice, in the operand and in out, so both are checked.
    VectorAddAssign(out, a, cVector3(1, 2, 3));
    ExpectVector(a, 2, 3, 4, 0);
    ExpectVector(out, 2, 3, 4, 0);
    VectScaleAssign(out, a, 0.5f);
    ExpectVector(a, 1, 1.5f, 2, 0);
    ExpectVector(out, 1, 1.5f, 2, 0);
    ExpectVector(DivideVector(out, cVector3(2, 4, 8), 2), 1, 2, 4, 0);
    // Division by zero is not intercepted: 1/0 gives plus infinity, -1/0 minus infinity and 0/0
    // NaN.
    DivideVector(out, cVector3(1, -1, 0), 0.0f);
    EXPECT_TRUE(std::isinf(out.x) && out.x > 0);
    EXPECT_TRUE(std::isinf(out.y) && out.y < 0);
    EXPECT_TRUE(std::isnan(out.z));

    // x sets bit 1, y bit 2 and z bit 4 when negative, so (-1, 2, -0.5) gives 1 + 4 = 5.
    EXPECT_EQ(GetSignBits(cVector3(-1, 2, -0.5f)), 5);
    EXPECT_EQ(GetSignBits(cVector3(0, -0.0f, 1)), 0);   // -0 is not below 0
    // The first corner is the minimum and the second the maximum. The point (-1, 0.5, 3) lowers
    // the minimum x and raises the maximum z, while its y already lies inside.
    cVector3 box[2] = {cVector3(0, 0, 0), cVector3(1, 1, 1)};
    ExtendAABB(cVector3(-1, 0.5f, 3), box);
    ExpectVector(box[0], -1, 0, 0, 0);
    ExpectVector(box[1], 1, 1, 3, 0);

    // The table's order is the three positive axes, then the three negative ones in the same
    // order.
    const cVector3 expected[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i)
        ExpectVector(g_axisDirections[i], expected[i].x, expected[i].y, expected[i].z, 0);
}

TEST(ScalarTest, RoutinesAndInvSqrt)
{
    EXPECT_EQ(FAbs(-2.5f), 2.5f);
    EXPECT_NEAR(SinF(1.0f), std::sin(1.0), 1e-7);
    EXPECT_NEAR(CosF(1.0f), std::cos(1.0), 1e-7);
    // The tie results below hold in this rounding mode only, so the test stops here if another is
    // set. -1.6 going to -2 rules out plain truncation.
    ASSERT_EQ(fegetround(), FE_TONEAREST);
    EXPECT_EQ(FloatToInt(2.5f), 2);   // to nearest, ties to even
    EXPECT_EQ(FloatToInt(3.5f), 4);
    EXPECT_EQ(FloatToInt(-1.6f), -2);
    EXPECT_NEAR(InvSqrt(4.0f), 0.5f, 1e-7f);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> exponent(-30.0f, 30.0f);
    for (int i = 0; i < 100000; ++i)
    {
        // Drawing the exponent evenly gives each power of two from -30 to 30 the same share of
        // samples; drawing x itself would hardly test small values.
        const float x = std::exp2(exponent(rng));
        const double exact = 1.0 / std::sqrt(double(x));
        // The ratio measures relative error. The exact results run from about 2^-15 to 2^15, so
        // one absolute limit could not suit them all.
        ASSERT_NEAR(InvSqrt(x) / exact, 1.0, 5e-7) << x;
    }
}

// Around the circle on scales from tiny to huge, and at ratios far from 1 in every quadrant:
// within 2e-6 radians of the library's atan2 taken in double precision.
TEST(ScalarTest, FastAtan2IsCloseToTheLibraryEverywhere)
{
    double worst = 0.0;
    const auto check = [&](float y, float x)
    {
        // The reference takes the same rounded floats, so the error of making y and x from an
        // angle is not charged to FastAtan2.
        const double err = std::fabs(double(FastAtan2(y, x)) - std::atan2(double(y), double(x)));
        worst = err > worst ? err : worst;
    };
    const double kPiD = 3.14159265358979323846;
    for (const float scale : {1e-30f, 1e-3f, 1.0f, 7.5e2f, 1e30f})
        for (int i = 0; i < 400000; ++i)
        {
            // The half step puts each angle in the middle of its slice, so none falls on an axis
            // or on the jump between -pi and pi. The exact axes belong to the edge-case test.
            const double a = -kPiD + 2.0 * kPiD * (double(i) + 0.5) / 400000.0;
            check(float(scale * std::sin(a)), float(scale * std::cos(a)));
        }
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> exponent(-60.0f, 60.0f);
    std::uniform_int_distribution<int> quadrant(0, 3);
    for (int i = 0; i < 600000; ++i)
    {
        // Bit 0 negates y and bit 1 negates x, so the four values reach the four quadrants. With
        // exponents from -60 to 60 the ratio of the two can reach 2^120.
        const int q = quadrant(rng);
        const float y = std::exp2(exponent(rng)) * ((q & 1) ? -1.0f : 1.0f);
        const float x = std::exp2(exponent(rng)) * ((q & 2) ? -1.0f : 1.0f);
        check(y, x);
    }
    EXPECT_LE(worst, 2e-6);
}

// Zeros, axes, infinities and NaN answer as the library does: the exact values and signs.
TEST(ScalarTest, FastAtan2EdgeCasesAsTheLibrary)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each pair is y, then x. Signed zeros matter: with x = -1, y = 0 answers pi and y = -0
    // answers -pi.
    const float cases[][2] = {{0.0f, 0.0f},   {-0.0f, 0.0f},   {0.0f, -0.0f},    {-0.0f, -0.0f},
                              {0.0f, -1.0f},  {-0.0f, -1.0f},  {0.0f, 3.0f},     {-0.0f, 3.0f},
                              {2.0f, 0.0f},   {-2.0f, 0.0f},   {2.0f, -0.0f},    {-2.0f, -0.0f},
                              {inf, inf},     {inf, -inf},     {-inf, -inf},     {-inf, 1.0f},
                              {1.0f, inf},    {1.0f, -inf},    {-1.0f, -inf},    {inf, 0.0f},
                              {1e-45f, 1.0f}, {1.0f, -1e-45f}, {-3e38f, 1e-38f}, {1e-38f, -3e38f},
                              {5.0f, 5.0f},   {-5.0f, -5.0f}};
    for (const auto& c : cases)
    {
        const float ours = FastAtan2(c[0], c[1]);
        const float lib = std::atan2(c[0], c[1]);
        // The two atan2 calls produce pi and pi/2 as floats. When the library gives one of these
        // or 0, ours must be equal; other results may differ by 2e-6. The pair (1, -1e-45) lands
        // in the exact branch, because its result rounds to pi/2.
        if (lib == 0.0f || std::fabs(lib) == std::atan2(0.0f, -1.0f) ||
            std::fabs(lib) == std::atan2(1.0f, 0.0f))
            EXPECT_EQ(ours, lib) << c[0] << " " << c[1]; // exact 0, pi/2, pi
        else
            EXPECT_NEAR(ours, lib, 2e-6f) << c[0] << " " << c[1];
        // 0 and -0 compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(ours), std::signbit(lib)) << c[0] << " " << c[1];
    }
    // Pairs with a zero or an infinity next to the NaN show that no special case for those values
    // answers before the NaN is noticed.
    for (const auto& c : {std::pair{nan, 1.0f},
                          {1.0f, nan},
                          {nan, 0.0f},
                          {0.0f, nan},
                          {nan, nan},
                          {inf, nan},
                          {nan, -inf}})
        EXPECT_TRUE(std::isnan(FastAtan2(c.first, c.second))) << c.first << " " << c.second;
}

TEST(RotationTest, ElementaryRotationsAreTheTransposeOfGlmRotate)
{
    // 7.5 is exact in binary, so the steps do not drift and the loop really ends at 360.
    for (float angle = -360.0f; angle <= 360.0f; angle += 7.5f)
    {
        cMatrix3 m;
        // The three arguments are turns about Z, X and Y in that order, and with the other two at
        // 0 each is tested alone.
        ExpectSame(m.SetRotationDegrees(angle, 0, 0), Rotation(angle, kZ));
        ExpectSame(m.SetRotationDegrees(0, angle, 0), Rotation(angle, kX));
        ExpectSame(m.SetRotationDegrees(0, 0, angle), Rotation(angle, kY));
    }
}

TEST(RotationTest, BuildersMatchTheOracleProducts)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    for (int i = 0; i < 500; ++i)
    {
        const float a = angle(rng), b = angle(rng), c = angle(rng);
        const glm::mat4 rz = Rotation(a, kZ), rx = Rotation(b, kX), ry = Rotation(c, kY);
        cMatrix3 m3;
        // Rz * Rx * Ry: Rz applied first.
        ExpectSame(m3.SetRotationDegrees(a, b, c), ry * rx * rz);

        // The same three angles under other names: c is the turn about Y, b about X and a about Z.
        const float y = glm::radians(c), p = glm::radians(b), r = glm::radians(a);
        const float sy = std::sin(y), cy = std::cos(y), sp = std::sin(p), cp = std::cos(p);
        const float sr = std::sin(r), cr = std::cos(r);
        cMatrix4 m4;
        // YX turns about Y first, so the GLM product has ry on the right. XY below is the other
        // order and also takes the sine and cosine of X first.
        ExpectSame(m3.SetRotationYX(sy, cy, sp, cp), rx * ry);
        ExpectSame(m4.SetRotationYX(sy, cy, sp, cp), rx * ry);
        ExpectSame(m3.SetRotationXY(sp, cp, sy, cy), ry * rx);
        ExpectSame(m4.SetRotationXY(sp, cp, sy, cy), ry * rx);
        // Y, then X, then Z: the opposite order to SetRotationDegrees, which turns about Z first.
        // Swapping one for the other gives a different rotation in general.
        ExpectSame(m4.SetRotationYXZ(sy, cy, sp, cp, sr, cr), rz * rx * ry);

        // Nine rotation elements row by row, then three zeros for the translation. Element 5, for
        // example, is row 1, column 2.
        float rows[12];
        MakeRotationYXZ(sy, cy, sp, cp, sr, cr, rows);
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(rows[k], m4.m[k / 3][k % 3]);
        EXPECT_EQ(rows[9], 0.0f);
        EXPECT_EQ(rows[10], 0.0f);
        EXPECT_EQ(rows[11], 0.0f);
    }
}

TEST(RotationTest, DocumentedTurns)
{
    cMatrix3 m;
    cVector3 out;
    // Pins the turning directions: a quarter turn about Y takes +Z to +X, and one about X takes +Z
    // to -Y.
    ExpectVector(MulVectorMatrix33(g_axisZ, m.SetRotationDegrees(0, 0, 90), out), 1, 0, 0);
    ExpectVector(MulVectorMatrix33(g_axisZ, m.SetRotationDegrees(0, 90, 0), out), 0, -1, 0);
    m.SetRotationDegrees(10, 20, 30);
    // Multiplying the Z axis by a matrix picks out its third row, so that row is the direction the
    // rotation faces.
    const cVector3 forward = MulVectorMatrix33(g_axisZ, m);
    ExpectVector(forward, m.m[2][0], m.m[2][1], m.m[2][2], 0);
    // The by-value form leaves its operand alone; the out form may write over it.
    cVector3 v = g_axisX;
    const cVector3 turned = MulVectorMatrix33(v, m);
    ExpectVector(v, 1, 0, 0, 0);
    // Here input and output are the same vector, so all components must be read before the first
    // is written.
    MulVectorMatrix33(v, m, v);
    ExpectVector(v, turned.x, turned.y, turned.z, 0);

    cMatrix4 translate = g_identity44, turn, product;
    translate.SetTranslation(cVector3(1, 0, 0));
    // The arguments are sine and cosine of the Y turn, then of the X turn: 1, 0 means 90 degrees
    // and 0, 1 means none.
    turn.SetRotationYX(1.0f, 0.0f, 0.0f, 1.0f);   // Ry(90)
    // The left matrix acts first: the origin moves to (1, 0, 0) and the quarter turn takes that to
    // (0, 0, -1). In the other order the result would be (1, 0, 0).
    MultiplyMatrices(translate, turn, product);
    cVector3 origin(0, 0, 0);
    ExpectVector(TransformPoint(origin, product, out), 0, 0, -1);
}

TEST(ProductTest, ProductsAndTransformsMatchTheOracle)
{
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
    for (int i = 0; i < 500; ++i)
    {
        const cMatrix4 a = RandomAffine(rng), b = RandomAffine(rng);
        cMatrix4 product;
        // Our a * b applies a first, which in column-vector form is b on the left.
        ExpectSame(MultiplyMatrices(a, b, product), Oracle(b) * Oracle(a), 1e-4f);
        cMatrix4 rotations;
        MultiplyRotations(a, b, rotations);
        // Going through mat3 drops both translations, and widening back to mat4 fills in an
        // identity last row and column. MultiplyRotations must therefore write those elements too.
        glm::mat4 rotationOracle = glm::mat4(glm::mat3(Oracle(b)) * glm::mat3(Oracle(a)));
        ExpectSame(rotations, rotationOracle, 1e-4f);

        const cMatrix3 a3 = Upper(a), b3 = Upper(b);
        ExpectSame(MulMatrix33(a3, b3), glm::mat4(glm::mat3(Oracle(b)) * glm::mat3(Oracle(a))), 1e-4f);
        // The output is also the left operand, so a product that stored elements while still
        // reading them would fail here.
        cMatrix3 aliased = a3;
        MulMatrix33(aliased, b3, aliased);
        ExpectSame(aliased, glm::mat4(glm::mat3(Oracle(b)) * glm::mat3(Oracle(a))), 1e-4f);

        const cVector3 p(coordinate(rng), coordinate(rng), coordinate(rng));
        // w = 1 lets the translation act, as for a point; w = 0 leaves it out, as for a direction.
        const glm::vec4 moved = Oracle(a) * glm::vec4(p.x, p.y, p.z, 1.0f);
        const glm::vec4 turned = Oracle(a) * glm::vec4(p.x, p.y, p.z, 0.0f);
        cVector3 out;
        ExpectVector(TransformPoint(p, a, out), moved.x, moved.y, moved.z, 1e-4f);
        ExpectVector(RotateVector(p, a, out), turned.x, turned.y, turned.z, 1e-4f);
        ExpectVector(MulVectorMatrix33(p, a3), turned.x, turned.y, turned.z, 1e-4f);
        cVector3 q = p;
        TransformPointAssign(q, a);
        ExpectVector(q, moved.x, moved.y, moved.z, 1e-4f);
    }
}

TEST(InverseTest, InverseTimesMatrixIsTheIdentity)
{
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> fov(20.0f, 120.0f), aspect(0.5f, 2.5f), nearPlane(0.05f, 2.0f),
        depth(10.0f, 5000.0f), extent(1.0f, 100.0f);
    double worst = 0.0;
    for (int i = 0; i < 3000; ++i)
    {
        cMatrix4 m;
        // Half of the matrices are affine, a quarter perspective and a quarter orthographic. The
        // perspective ones have a last column other than (0, 0, 0, 1), so an inverse that assumed
        // an affine matrix would fail.
        switch (i % 4)
        {
        case 0:
        case 1: m = RandomAffine(rng); break;
        case 2:
        {
            const float n = nearPlane(rng);
            // The far plane is the near plane plus at least 10, so the two never meet and the
            // projection stays invertible.
            m = FromOracle(glm::perspectiveLH_ZO(glm::radians(fov(rng)), aspect(rng), n, n + depth(rng)));
            break;
        }
        default:
        {
            const float w = extent(rng), h = extent(rng), n = nearPlane(rng);
            m = FromOracle(glm::orthoLH_ZO(-w, w, -h, h, n, n + depth(rng)));
            break;
        }
        }
        // Starts at a value that is neither answer, so a call that left the flag alone would be
        // noticed.
        int invertible = -1;
        const cMatrix4 inverse = InvertMatrix(m, &invertible);
        ASSERT_EQ(invertible, 1);
        for (int r = 0; r < 4; ++r)
        {
            for (int c = 0; c < 4; ++c)
            {
                // Summing in double keeps the rounding of this check far below the error being
                // measured.
                double sum = 0.0;
                for (int k = 0; k < 4; ++k)
                    sum += double(inverse.m[r][k]) * double(m.m[k][c]);
                const double error = std::fabs(sum - (r == c ? 1.0 : 0.0));
                worst = std::max(worst, error);
                ASSERT_LT(error, 1e-5) << "case " << i << " element " << r << "," << c;
            }
        }
        // This limit is looser than the one for the product, because elements of the inverse can
        // be large: a near plane of 0.05 brings one close to 20.
        ExpectSame(inverse, glm::inverse(Oracle(m)), 1e-3f);
    }
    char text[32];
    snprintf(text, sizeof text, "%.3g", worst);
    // The largest error is stored with the test results, so a slow loss of accuracy can be seen
    // before the limit is reached.
    RecordProperty("worst", text);
}

TEST(InverseTest, ASingularMatrixGivesTheIdentityAndSaysSo)
{
    int invertible = -1;
    // For a singular matrix the result is the exact identity, so only the flag tells it apart from
    // the inverse of an identity matrix.
    ExpectSame(InvertMatrix(g_zero44, &invertible), glm::mat4(1.0f), 0.0f);
    EXPECT_EQ(invertible, 0);
    cMatrix4 flat = g_identity44;
    flat.m[1][0] = flat.m[1][1] = flat.m[1][2] = flat.m[1][3] = 0.0f;   // squashes y
    // Reset, or the 0 left by the previous call would satisfy the check without a new answer.
    invertible = -1;
    ExpectSame(InvertMatrix(flat, &invertible), glm::mat4(1.0f), 0.0f);
    EXPECT_EQ(invertible, 0);
    // The flag argument may be left out.
    ExpectSame(InvertMatrix(g_identity44), glm::mat4(1.0f), 0.0f);
}

TEST(AnglesTest, MatrixToAnglesRoundTripsBelowAQuarterTurnOfPitch)
{
    // The list stops at 89.5 degrees either way, because at 90 the turns about Z and Y act about
    // the same line and cannot be told apart.
    const float pitches[] = {-89.5f, -89.0f, -75.0f, -45.0f, -10.0f, 0.0f, 5.0f, 30.0f, 60.0f, 88.0f, 89.5f};
    for (float roll = -180.0f; roll < 180.0f; roll += 15.0f)
    {
        for (float pitch : pitches)
        {
            for (float yaw = -180.0f; yaw < 180.0f; yaw += 12.5f)
            {
                cMatrix3 m;
                m.SetRotationDegrees(roll, pitch, yaw);
                float z, x, y;
                MatrixToAngles(m, z, x, y);
                // The gap is taken across the wrap, since -180 and 180 are the same turn and
                // either may come back.
                ASSERT_LT(AngleGap(z, roll), 2e-3) << roll << " " << pitch << " " << yaw;
                ASSERT_LT(AngleGap(x, pitch), 2e-3) << roll << " " << pitch << " " << yaw;
                ASSERT_LT(AngleGap(y, yaw), 2e-3) << roll << " " << pitch << " " << yaw;
                ASSERT_GE(x, -90.0f);
                ASSERT_LE(x, 90.0f);
                // The 4x4 form reads the same rotation.
                cMatrix4 m4 = g_identity44;
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        m4.m[r][c] = m.m[r][c];
                // A translation other than zero shows that the angles do not depend on it; the
                // results must equal the 3x3 ones exactly.
                m4.SetTranslation(cVector3(5, 6, 7));
                float z4, x4, y4;
                MatrixToAngles(m4, z4, x4, y4);
                ASSERT_EQ(z4, z);
                ASSERT_EQ(x4, x);
                ASSERT_EQ(y4, y);
            }
        }
    }
}

TEST(AnglesTest, StraightUpOrDownTheRollComesFromTheUpRow)
{
    // Rz(30) * Rx(+-90) written exactly (float cosines of 90 degrees are not 0).
    const float sa = 0.5f, ca = std::sqrt(3.0f) / 2.0f;
    for (float sb : {1.0f, -1.0f})
    {
        // The third row, (0, -sb, 0), points straight down for sb = 1 and straight up for -1. Its
        // x and z are both 0, so no heading can be read from it: Y is reported as 0 and the whole
        // 30 degrees as the turn about Z.
        cMatrix3 m = {{{ca, 0.0f, sa * sb}, {-sa, 0.0f, ca * sb}, {0.0f, -sb, 0.0f}}};
        float z, x, y;
        MatrixToAngles(m, z, x, y);
        EXPECT_NEAR(z, 30.0f, 1e-4f);
        EXPECT_NEAR(x, 90.0f * sb, 1e-4f);
        EXPECT_EQ(y, 0.0f);
    }
}

TEST(AnglesTest, DirectionToMatrixLooksAlongTheDirection)
{
    cMatrix3 m;
    // A zero vector has no direction and gives the identity. (0, 0, 5) gives it too, since length
    // is ignored and +Z is the unrotated facing.
    ExpectSame(DirectionToMatrix(cVector3(0, 0, 0), m), glm::mat4(1.0f), 0.0f);
    ExpectSame(DirectionToMatrix(cVector3(0, 0, 5), m), glm::mat4(1.0f), 1e-7f);
    DirectionToMatrix(cVector3(1, 0, 0), m);
    ExpectVector(m.GetRow(2), 1, 0, 0);
    cMatrix4 m4;
    ExpectSame(DirectionToMatrix(cVector3(0, 0, 0), m4), glm::mat4(1.0f), 0.0f);

    std::mt19937 rng(8);
    std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
    for (int i = 0; i < 1000; ++i)
    {
        cVector3 d(coordinate(rng), coordinate(rng), coordinate(rng));
        DirectionToMatrix(d, m);
        DirectionToMatrix(d, m4);
        // The 3x3 and 4x4 forms must agree exactly, and the 4x4 one must also fill its last row
        // and column as in the identity.
        ExpectSame(m, Oracle(m4), 0.0f);
        const double length = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
        ExpectVector(m.GetRow(2), float(d.x / length), float(d.y / length), float(d.z / length), 1e-6f);
        EXPECT_NEAR(m.m[0][1], 0.0f, 0.0f);   // no roll: the right row stays level
        float z, x, y;
        MatrixToAngles(m, z, x, y);
        EXPECT_NEAR(z, 0.0f, 1e-3f);
        // The heading is measured from +Z towards +X, so a direction along +X gives 90.
        EXPECT_LT(AngleGap(y, std::atan2(double(d.x), double(d.z)) * 180.0 / M_PI), 1e-3);
        // The minus sign makes looking down positive: (0, 1, 1) points up and gives -45.
        EXPECT_LT(AngleGap(x, std::atan2(-double(d.y), std::hypot(double(d.x), double(d.z))) * 180.0 / M_PI), 1e-3);
    }
}

TEST(AnglesTest, AngleAroundAxisDocumentedCases)
{
    // Angles count one way round the axis from the first vector to the second, so swapping them
    // turns 90 into 360 - 90 = 270.
    EXPECT_NEAR(AngleAroundAxis(g_axisX, g_axisY, g_axisZ), 90.0f, 1e-4f);
    EXPECT_NEAR(AngleAroundAxis(g_axisY, g_axisX, g_axisZ), 270.0f, 1e-4f);
    // -1 means that there is no answer: the vectors are parallel or opposite, one is zero, or the
    // axis has no part along their cross product. Callers must test for it before using the angle.
    EXPECT_EQ(AngleAroundAxis(g_axisX, g_axisX, g_axisZ), -1.0f);
    EXPECT_EQ(AngleAroundAxis(g_axisX, g_axisNegX, g_axisZ), -1.0f);
    EXPECT_EQ(AngleAroundAxis(g_vectorZero, g_axisX, g_axisZ), -1.0f);
    EXPECT_EQ(AngleAroundAxis(g_axisX, g_axisY, g_axisX), -1.0f);   // axis in their plane
    // Lengths do not matter, only directions.
    EXPECT_NEAR(AngleAroundAxis(cVector3(5, 0, 0), cVector3(0, 0.1f, 0), cVector3(0, 0, 9)), 90.0f, 1e-4f);
    // A small clockwise turn is nearly a full turn, not a small angle.
    const float r = glm::radians(10.0f);
    EXPECT_NEAR(AngleAroundAxis(g_axisX, cVector3(std::cos(r), -std::sin(r), 0), g_axisZ), 350.0f, 1e-3f);
    // The positive turn is the one our rotation builders make: Rz(30) takes +X to 30 degrees.
    cMatrix3 m;
    // +X turned by 30 degrees about Z has to measure as 30, which ties the sign of this routine to
    // that of the rotation builders.
    const cVector3 turned = MulVectorMatrix33(g_axisX, m.SetRotationDegrees(30, 0, 0));
    EXPECT_NEAR(AngleAroundAxis(g_axisX, turned, g_axisZ), 30.0f, 1e-3f);
}

TEST(AnglesTest, AngleAroundAxisMatchesASignedAtan2Angle)
{
    std::mt19937 rng(12);
    std::normal_distribution<float> normal;
    for (int i = 0; i < 100000; ++i)
    {
        // Normally distributed components favour no direction, so the vectors point evenly all
        // around.
        const cVector3 a(normal(rng), normal(rng), normal(rng)), b(normal(rng), normal(rng), normal(rng));
        const cVector3 axis(normal(rng), normal(rng), normal(rng));
        const glm::dvec3 da(a.x, a.y, a.z), db(b.x, b.y, b.z), daxis(axis.x, axis.y, axis.z);
        const glm::dvec3 cross = glm::cross(glm::normalize(da), glm::normalize(db));
        // Positive when the short way from a to b turns the positive way about the axis, negative
        // when it turns the other way.
        const double turn = glm::dot(glm::normalize(daxis), cross);
        // Gives the unsigned angle from 0 to 180. When the turn is negative the long way round is
        // meant, so 90 becomes 270.
        double expected = std::atan2(glm::length(cross), glm::dot(glm::normalize(da), glm::normalize(db))) * 180.0 / M_PI;
        if (turn < 0.0)
            expected = 360.0 - expected;
        const float got = AngleAroundAxis(a, b, axis);
        // The lower limit also rules out the -1 answer for these vectors.
        ASSERT_GE(got, 0.0f);
        ASSERT_LE(got, 360.0f);
        // Near a half turn acos loses digits in float; near 0 the sign of the turn is rounding.
        ASSERT_LT(AngleGap(got, expected), 0.05) << i;
        // Close to 0 the sign of the turn may be rounding, so the side is checked only when it is
        // clear. Then a result above 180 must go with a negative turn, and the reverse.
        if (std::fabs(turn) > 1e-3)
        {
            ASSERT_EQ(got > 180.0f, turn < 0.0) << i;
        }
    }
}
