// The cylinder tests against a brute-force penetration depth (the least sum of the two shapes'
// support functions over many directions, double precision), the documented cases, the upright
// side contact, and a sample cross-checked with ODE's cylinder-box test.
#include "PhysicsTestSupport.h"

#include <gtest/gtest.h>

#ifdef ZR_HAVE_ODE
#include <ode/ode.h>
#endif

using namespace phystest;

namespace
{
void ExpectVec(const cVector3& v, float x, float y, float z, float tol = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

tCylinder Cylinder(const cVector3& centre, float r, float hh)
{
    tCylinder c;
    makeCylinder(r, hh, c);
    c.m_center = centre;
    return c;
}

std::string Trace(const tCylinderBoxTrace& trace)
{
    char text[8192];
    FormatCylinderBoxTrace(trace, text, sizeof(text));
    return text;
}
} // namespace

TEST(SphereVsCylinder, DocumentedCases)
{
    const tCylinder c = Cylinder(cVector3(0, 0, 0), 1.0f, 1.0f);
    tColisionInfo rec{};
    // Resting on the top cap, 0.1 too low.
    ASSERT_EQ(SphereVsCylinder(tSphere{{0.3f, 1.4f, 0.2f}, 0.5f}, c, rec), 1);
    ExpectVec(rec.m_normal, 0, -1, 0, 0.0f);
    EXPECT_NEAR(rec.m_depth, 0.1f, 1e-5f);
    ExpectVec(rec.m_point, 0.3f, 0.9f, 0.2f);
    // Centre exactly at the centre height and on the radius: the inside branch, side rs.
    ASSERT_EQ(SphereVsCylinder(tSphere{{1.0f, 0.0f, 0.0f}, 0.3f}, c, rec), 1);
    EXPECT_NEAR(rec.m_depth, 0.3f, 1e-6f);
    ExpectVec(rec.m_normal, -1, 0, 0);
    // Beside it within the band, and below it.
    ASSERT_EQ(SphereVsCylinder(tSphere{{1.2f, 0.5f, 0}, 0.5f}, c, rec), 1);
    EXPECT_NEAR(rec.m_depth, 0.3f, 1e-5f);
    ASSERT_EQ(SphereVsCylinder(tSphere{{0, -1.2f, 0}, 0.5f}, c, rec), 1);
    ExpectVec(rec.m_normal, 0, 1, 0, 0.0f);
    EXPECT_NEAR(rec.m_depth, 0.3f, 1e-5f);
    // Beyond the top rim.
    EXPECT_EQ(SphereVsCylinder(tSphere{{1.5f, 1.5f, 0}, 0.5f}, c, rec), 0);
    ASSERT_EQ(SphereVsCylinder(tSphere{{1.2f, 1.2f, 0}, 0.5f}, c, rec), 1);
    EXPECT_NEAR(rec.m_depth, 0.5f - std::sqrt(0.08f), 1e-5f);
}

TEST(CylinderVsCylinder, DocumentedCases)
{
    tColisionInfo rec{};
    // Stacked on one axis, 0.05 vertical overlap: from the lower to the upper, on the upper's
    // bottom cap at the shared axis.
    ASSERT_EQ(
        CylinderVsCylinder(Cylinder({1, 0, 2}, 0.5f, 1), Cylinder({1, 1.95f, 2}, 0.3f, 1), rec), 1);
    ExpectVec(rec.m_normal, 0, 1, 0, 0.0f);
    EXPECT_NEAR(rec.m_depth, 0.05f, 1e-5f);
    ExpectVec(rec.m_point, 1, 0.95f, 2);
    // Side by side, overlapping 0.05 radially: from A to B.
    ASSERT_EQ(
        CylinderVsCylinder(Cylinder({0, 0, 0}, 0.5f, 1), Cylinder({0, 0.2f, 0.95f}, 0.5f, 1), rec),
        1);
    ExpectVec(rec.m_normal, 0, 0, 1);
    EXPECT_NEAR(rec.m_depth, 0.05f, 1e-5f);
    ExpectVec(rec.m_point, 0, 0.1f, 0.45f);
    // Coinciding axes: always the vertical contact.
    ASSERT_EQ(
        CylinderVsCylinder(Cylinder({0, 0, 0}, 0.5f, 1), Cylinder({0, -1.5f, 0}, 0.5f, 1), rec), 1);
    ExpectVec(rec.m_normal, 0, -1, 0, 0.0f);
    EXPECT_NEAR(rec.m_depth, 0.5f, 1e-5f);
    EXPECT_EQ(
        CylinderVsCylinder(Cylinder({0, 0, 0}, 0.5f, 1), Cylinder({1.1f, 0, 0}, 0.5f, 1), rec), 0);
}

TEST(SphereAndCylinderPairs, AgreeWithTheSupportFunctionOracle)
{
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), size(0.2f, 1.0f);
    int checked = 0;
    for (int n = 0; n < 150; ++n)
    {
        const tCylinder a = Cylinder(cVector3(0, 0, 0), size(rng), size(rng));
        const bool sphere = n % 2 == 0;
        tColisionInfo rec{};
        tD3 dir;
        double depth;
        int hit;
        if (sphere)
        {
            const tSphere s{cVector3(1.5f * u(rng), 1.5f * u(rng), 1.5f * u(rng)), size(rng)};
            hit = SphereVsCylinder(s, a, rec);
            depth = PenetrationDepth([&](tD3 d) { return SupportSphere(s, d); },
                                     [&](tD3 d) { return SupportCylinder(a, d); }, &dir, 4000);
        }
        else
        {
            const tCylinder b = Cylinder(cVector3(1.5f * u(rng), 1.5f * u(rng), 1.5f * u(rng)),
                                         size(rng), size(rng));
            hit = CylinderVsCylinder(a, b, rec);
            depth = PenetrationDepth([&](tD3 d) { return SupportCylinder(a, d); },
                                     [&](tD3 d) { return SupportCylinder(b, d); }, &dir, 4000);
        }
        if (std::fabs(depth) < 0.01)
            continue;
        ++checked;
        ASSERT_EQ(hit, depth > 0.001 ? 1 : 0) << n << " oracle " << depth;
        if (!hit)
            continue;
        // A contact never claims less than the least separation: the engine picks an axis (caps
        // or side) which is at least the true penetration depth, and equals it for axis-aligned
        // cases such as spheres over caps.
        EXPECT_GE(rec.m_depth, depth - 0.005) << n;
        EXPECT_NEAR(rec.m_normal.Length(), 1.0f, 1e-5f);
    }
    EXPECT_GT(checked, 100);
}

TEST(CylinderVsBox, DocumentedCases)
{
    tColisionInfo rec{};
    tCylinderBoxTrace trace{};
    // Standing on an upright box's top face, axis over the face, 0.05 sunk: the bottom cap centre
    // with the overlap as depth and the normal minus the box's Y axis.
    tBox box = MakeTurnedBox(cVector3(0, 0, 0), cVector3(1, 0.5f, 1), 0, 0, 20);
    const tCylinder standing = Cylinder(cVector3(0.2f, 0.5f + 0.7f - 0.05f, 0.1f), 0.3f, 0.7f);
    ASSERT_EQ(CylinderVsBoxTraced(standing, box, rec, 0, &trace), 1) << Trace(trace);
    EXPECT_NEAR(rec.m_depth, 0.05f, 1e-5f) << Trace(trace);
    ExpectVec(rec.m_point, 0.2f, 0.45f, 0.1f);
    ExpectVec(rec.m_normal, 0, -1, 0);
    EXPECT_EQ(trace.m_winnerSlot, 8);
    // Far away: nothing.
    const tCylinder far = Cylinder(cVector3(5, 0, 0), 0.3f, 0.7f);
    EXPECT_EQ(CylinderVsBox(far, box, rec, 0), 0);
}

// The mend: a cylinder pressing into the side of an upright box taller than itself, which the
// face rules never test, gives a side contact from the cylinder into the box.
TEST(CylinderVsBox, UprightSideContact)
{
    tBox box = MakeTurnedBox(cVector3(0, 0, 0), cVector3(0.5f, 2, 0.5f), 0, 0, 0);
    tColisionInfo rec{};
    tCylinderBoxTrace trace{};
    // Axis outside the footprint: overlap 0.1 on the +x side.
    const tCylinder side = Cylinder(cVector3(0.8f, 0.3f, 0.1f), 0.4f, 0.5f);
    ASSERT_EQ(CylinderVsBoxTraced(side, box, rec, 0, &trace), 1) << Trace(trace);
    EXPECT_EQ(trace.m_sideContact, 1);
    EXPECT_NEAR(rec.m_depth, 0.1f, 1e-5f);
    ExpectVec(rec.m_normal, -1, 0, 0);
    ExpectVec(rec.m_point, 0.4f, 0.3f, 0.1f);
    // Near a vertical edge: the circle against the rectangle's corner.
    const tCylinder corner = Cylinder(cVector3(0.7f, 0.0f, 0.7f), 0.4f, 0.5f);
    ASSERT_EQ(CylinderVsBox(corner, box, rec, 0), 1);
    EXPECT_NEAR(rec.m_depth, 0.4f - std::sqrt(0.08f), 1e-5f);
    ExpectVec(rec.m_normal, -0.70710677f, 0, -0.70710677f);
    // Axis inside the footprint: r plus the distance to the nearest side (+z, 0.1 away).
    const tCylinder inside = Cylinder(cVector3(0.05f, 0.0f, 0.4f), 0.3f, 0.5f);
    ASSERT_EQ(CylinderVsBox(inside, box, rec, 0), 1);
    EXPECT_NEAR(rec.m_depth, 0.3f + 0.1f, 1e-5f);
    ExpectVec(rec.m_normal, 0, 0, -1);
    // The point sits at the middle of the vertical overlap: a cylinder reaching above the box.
    const tCylinder high = Cylinder(cVector3(0.8f, 2.2f, 0), 0.4f, 0.5f);
    ASSERT_EQ(CylinderVsBoxTraced(high, box, rec, 0, &trace), 1) << Trace(trace);
    if (trace.m_sideContact)
    {
        EXPECT_NEAR(rec.m_point.y, (1.7f + 2.0f) * 0.5f, 1e-5f);
    }
    // Not touching the side.
    EXPECT_EQ(CylinderVsBox(Cylinder(cVector3(0.95f, 0, 0), 0.4f, 0.5f), box, rec, 0), 0);
    // A box tilted slightly, which the face rules leave out like an upright one: its turned-box
    // contact, the same side push.
    tBox tilted = MakeTurnedBox(cVector3(0, 0, 0), cVector3(0.5f, 2, 0.5f), 0.1f, 0, 0);
    ASSERT_EQ(CylinderVsBoxTraced(side, tilted, rec, 0, &trace), 1) << Trace(trace);
    EXPECT_EQ(trace.m_sideContact, 2);
    EXPECT_NEAR(rec.m_depth, 0.1f, 0.005f);
    EXPECT_GT(-rec.m_normal.x, 0.999f);
}

// Upright boxes (any of their axes vertical, turned about it): every decision agrees outside the
// 0.01 band, and cap, square-face and side contacts measure the penetration depth.
TEST(CylinderVsBox, UprightBoxesAgreeWithTheSupportFunctionOracle)
{
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), size(0.2f, 0.8f), turn(-180.0f, 180.0f);
    std::uniform_int_distribution<int> lying(0, 2);
    int checked = 0, contacts = 0, measured = 0;
    for (int n = 0; n < 300; ++n)
    {
        tBox box = RandomBox(rng, 0.0f);
        // One axis vertical: the box stands, or lies on its side, turned about y.
        const int kind = lying(rng);
        box = MakeTurnedBox(cVector3(0, 0, 0),
                            cVector3(box.m_extents[0], box.m_extents[1], box.m_extents[2]),
                            kind == 1 ? 90.0f : 0.0f, kind == 2 ? 90.0f : 0.0f, turn(rng));
        const tCylinder cyl =
            Cylinder(cVector3(1.2f * u(rng), 1.2f * u(rng), 1.2f * u(rng)), size(rng), size(rng));
        tD3 dir;
        const double depth =
            PenetrationDepth([&](tD3 d) { return SupportCylinder(cyl, d); },
                             [&](tD3 d) { return SupportBox(box, d); }, &dir, 3000);
        if (std::fabs(depth) < 0.01)
            continue;
        ++checked;
        tColisionInfo rec{};
        tCylinderBoxTrace trace{};
        const int hit = CylinderVsBoxTraced(cyl, box, rec, 0, &trace);
        ASSERT_EQ(hit, depth > 0.001 ? 1 : 0) << n << " oracle " << depth << "\n" << Trace(trace);
        if (!hit)
            continue;
        ++contacts;
        EXPECT_NEAR(rec.m_normal.Length(), 1.0f, 1e-4f) << n;
        const bool own = !trace.m_sideContact &&
                         trace.m_slots[trace.m_winnerFace][trace.m_winnerSlot].m_kind == CBS_OWN;
        if (own)
            continue;
        ++measured;
        // A contact along the oracle's direction measures the same depth; one along another
        // axis (a side push chosen over a shallower cap) is never shallower than the least.
        if (Dot(D(rec.m_normal), dir) > 0.999)
        {
            EXPECT_NEAR(rec.m_depth, depth, 0.005) << n << "\n" << Trace(trace);
        }
        else
        {
            EXPECT_GE(rec.m_depth, depth - 0.005) << n << "\n" << Trace(trace);
        }
    }
    EXPECT_GT(checked, 200);
    EXPECT_GT(contacts, 40);
    EXPECT_GT(measured, 20);
}

// Turned boxes (every box turned at random, thin plates and long bars among them) against the
// support-function oracle: every decision agrees outside the 0.01 band, both ways; every normal
// is a unit vector. Every contact, whether the face rules or the turned-box features found it,
// reports the penetration depth (within 0.005) and exactly the overlap along its own normal.
TEST(CylinderVsBox, TurnedBoxesAgreeWithTheSupportFunctionOracle)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), size(0.2f, 0.8f);
    int checked = 0, overlapping = 0, contacts = 0, byFeatures = 0, shallower = 0;
    for (int n = 0; n < 300; ++n)
    {
        tBox box = RandomBox(rng, 0.0f);
        RandomAxes(rng, box.m_axes);
        TransformBox(box);
        const tCylinder cyl =
            Cylinder(cVector3(1.2f * u(rng), 1.2f * u(rng), 1.2f * u(rng)), size(rng), size(rng));
        tD3 dir;
        const double depth =
            PenetrationDepth([&](tD3 d) { return SupportCylinder(cyl, d); },
                             [&](tD3 d) { return SupportBox(box, d); }, &dir, 2000);
        if (std::fabs(depth) < 0.01)
            continue;
        ++checked;
        overlapping += depth > 0.0;
        tColisionInfo rec{};
        tCylinderBoxTrace trace{};
        const int hit = CylinderVsBoxTraced(cyl, box, rec, 0, &trace);
        ASSERT_EQ(hit, depth > 0.0 ? 1 : 0) << n << " oracle " << depth << "\n" << Trace(trace);
        if (!hit)
            continue;
        ++contacts;
        EXPECT_NEAR(rec.m_normal.Length(), 1.0f, 1e-4f) << n;
        shallower += rec.m_depth < depth - 0.01;
        byFeatures += trace.m_sideContact == 2;
        EXPECT_NEAR(rec.m_depth, depth, 0.005) << n;
        const tD3 nn = D(rec.m_normal);
        const double along = SupportCylinder(cyl, nn) + SupportBox(box, Mul(nn, -1.0));
        EXPECT_NEAR(rec.m_depth, along, 1e-3) << n;
    }
    RecordProperty("contacts", contacts);
    RecordProperty("byFeatures", byFeatures);
    RecordProperty("shallowerThanTheOracle", shallower);
    EXPECT_EQ(shallower, 0);
    EXPECT_GT(checked, 220);
    EXPECT_GT(overlapping, 80);
    EXPECT_GT(byFeatures, 3);
}

// Pairs of the random table above that the face rules lose: a single edge crossing inside the
// height (its radial candidate would stand on the surface and measure nothing, and win), side lines
// meeting a face plane beyond both caps (the face would be passed over), and a short cylinder
// inside a large turned box (no face plane meets it); and a bar 0.011 apart whose edge meets the
// cylinder's surface just above its cap, within the crossing's tolerance, which is no contact.
TEST(CylinderVsBox, TurnedBoxCasesTheFaceRulesLose)
{
    struct
    {
        cVector3 axes[3];
        cVector3 half;
        cVector3 centre;
        float r, hh;
        int hit = 1;
    } cases[] = {
        {{{-0.329f, 0.573f, -0.750f}, {0.117f, 0.813f, 0.570f}, {0.937f, 0.100f, -0.335f}},
         {0.112f, 0.063f, 0.951f},
         {0.440f, -0.144f, -0.622f},
         0.611f,
         0.339f},
        {{{0.620f, 0.779f, 0.093f}, {-0.728f, 0.615f, -0.302f}, {-0.293f, 0.120f, 0.949f}},
         {0.126f, 0.678f, 0.900f},
         {-0.147f, 0.556f, -0.806f},
         0.516f,
         0.224f},
        {{{0.624f, 0.045f, 0.780f}, {0.778f, 0.059f, -0.626f}, {-0.074f, 0.997f, 0.002f}},
         {0.934f, 0.584f, 0.865f},
         {-0.008f, 0.013f, 0.082f},
         0.742f,
         0.427f},
        {{{0.945015f, 0.042640f, 0.324235f},
          {-0.089429f, -0.919976f, 0.381636f},
          {0.314561f, -0.389648f, -0.865578f}},
         {1.0f, 0.05f, 0.05f},
         {-0.402863f, -0.874664f, -0.565074f},
         0.487196f,
         0.760397f,
         0},
    };
    for (const auto& c : cases)
    {
        tBox box;
        MakeBox(c.half.x, c.half.y, c.half.z, box);
        for (int k = 0; k < 3; ++k)
            box.m_axes[k] = c.axes[k];
        TransformBox(box);
        const tCylinder cyl = Cylinder(c.centre, c.r, c.hh);
        tD3 dir;
        const double depth =
            PenetrationDepth([&](tD3 d) { return SupportCylinder(cyl, d); },
                             [&](tD3 d) { return SupportBox(box, d); }, &dir, 3000);
        ASSERT_GT(c.hit ? depth : -depth, c.hit ? 0.1 : 0.01) << c.r;
        tColisionInfo rec{};
        tCylinderBoxTrace trace{};
        EXPECT_EQ(CylinderVsBoxTraced(cyl, box, rec, 0, &trace), c.hit)
            << c.r << " oracle " << depth << "\n"
            << Trace(trace);
    }
}

#ifdef ZR_HAVE_ODE
// ODE's cylinder runs along its local z axis: turned upright by a quarter turn about x. On upright
// boxes, where both should be right, the decisions agree wherever ODE agrees with the oracle (ODE's
// own cylinder-box test misses a few per cent of overlaps).
TEST(CylinderVsBox, UprightSampleAgreesWithOde)
{
    dInitODE();
    dSpaceID space = dSimpleSpaceCreate(nullptr);
    std::mt19937 rng(43);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), size(0.2f, 0.8f), turn(-180.0f, 180.0f);
    int compared = 0, odeRight = 0, agreeing = 0;
    for (int n = 0; n < 200; ++n)
    {
        tBox box = RandomBox(rng, 0.0f);
        box = MakeTurnedBox(cVector3(0, 0, 0),
                            cVector3(box.m_extents[0], box.m_extents[1], box.m_extents[2]), 0, 0,
                            turn(rng));
        const tCylinder cyl = Cylinder(cVector3(u(rng), u(rng), u(rng)), size(rng), size(rng));
        dGeomID g1 = dCreateCylinder(space, cyl.m_radius, 2.0 * cyl.m_halfHeight);
        dGeomSetPosition(g1, cyl.m_center.x, cyl.m_center.y, cyl.m_center.z);
        dMatrix3 upright;
        dRFromAxisAndAngle(upright, 1, 0, 0, M_PI / 2);
        dGeomSetRotation(g1, upright);
        dGeomID g2 = dCreateBox(space, 2.0 * box.m_extents[0], 2.0 * box.m_extents[1],
                                2.0 * box.m_extents[2]);
        dGeomSetPosition(g2, box.m_center.x, box.m_center.y, box.m_center.z);
        // ODE's matrices are for column vectors: column j is the world direction of local axis j.
        dMatrix3 R;
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
                R[r * 4 + c] = box.m_axes[c][r];
            R[r * 4 + 3] = 0;
        }
        dGeomSetRotation(g2, R);
        dContactGeom contacts[8];
        const int k = dCollide(g1, g2, 8, contacts, sizeof(dContactGeom));
        dGeomDestroy(g1);
        dGeomDestroy(g2);
        tD3 dir;
        const double oracle =
            PenetrationDepth([&](tD3 d) { return SupportCylinder(cyl, d); },
                             [&](tD3 d) { return SupportBox(box, d); }, &dir, 3000);
        if (std::fabs(oracle) < 0.02)
            continue;
        ++compared;
        if ((k > 0) != (oracle > 0))
            continue;
        ++odeRight;
        tColisionInfo rec{};
        agreeing += (CylinderVsBox(cyl, box, rec, 0) != 0) == (k > 0);
    }
    EXPECT_GT(compared, 100);
    EXPECT_GE(odeRight, compared * 9 / 10);
    EXPECT_EQ(agreeing, odeRight);
    dSpaceDestroy(space);
    dCloseODE();
}
#endif
