// Bodies in built levels with a ramp and a step: a ball rolls down the 30 degree ramp without
// sinking into it, a crate rests on it, a character climbs the low step that stops a crate, a crate
// dropped on a character is damage, and a character walks a path through three rooms.
#include "PhysicsScene.h"
#include "physics/PhysConfig.h"
#include "physics/PhysLevel.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace phystest;

namespace
{
// A room 10.24 x 10.24 x 5.12 with a 30 degree ramp rising towards +x from x = 1 to 4.4641
// (height 2) and a step 0.3 high from x = 6 to 9, both across z = 1 .. 4.
const char* const kRampRoom = "room 0 0 0 1024 1024 512\n"
                              "ramp 100 0 100 446.41016 200 400 +x\n"
                              "crate 600 0 100 900 30 400\n"
                              "no sky\nno light\nvis none\n";

const float kSin30 = 0.5f, kCos30 = 0.8660254f;
// The slope's outward normal and a point of it.
const cVector3 kSlopeNormal(-kSin30, kCos30, 0.0f);
const cVector3 kSlopeFoot(1.0f, 0.0f, 2.5f);

float SlopeDistance(const cVector3& p)
{
    return DotProduct(VectorSubtract(p, kSlopeFoot), kSlopeNormal);
}

void BoxCorners(const cPhysicsObject* o, const cVector3& half, cVector3 out[8])
{
    tBox b;
    MakeBox(half.x, half.y, half.z, b);
    b.m_center = o->m_body->m_pos;
    TransformBoxAbs(b, o->m_body->m_orientation);
    for (int k = 0; k < 8; ++k)
        out[k] = b.m_corners[k];
}
} // namespace

// The builder's ramp is a solid wedge: rays stop on its slope with the slope's normal, pass
// over its low end and stop on its high end.
TEST(PhysRamp, TheRampIsASolidWedge)
{
    cScene scene(kRampRoom);
    ASSERT_TRUE(scene.m_loaded);
    tRayHit hit{};
    // Straight down onto the slope at x = 3: the surface lies at (3 - 1) tan 30 = 1.1547.
    const cVector3 down(0, -3, 0);
    ASSERT_EQ(scene.m_tree.RayHit(cVector3(3.0f, 2.5f, 2.5f), down, 1.0f, &hit, 0x43D), 1);
    EXPECT_NEAR(hit.m_point.y, 2.0f * 0.5773503f, 1e-3f);
    EXPECT_NEAR(DotProduct(hit.m_normal, kSlopeNormal), 1.0f, 1e-4f);
    // Beyond the high end and beside the ramp the ray reaches the floor.
    ASSERT_EQ(scene.m_tree.RayHit(cVector3(4.6f, 2.5f, 2.5f), down, 1.0f, &hit, 0x43D), 1);
    EXPECT_NEAR(hit.m_point.y, 0.0f, 1e-3f);
    ASSERT_EQ(scene.m_tree.RayHit(cVector3(3.0f, 2.5f, 4.2f), down, 1.0f, &hit, 0x43D), 1);
    EXPECT_NEAR(hit.m_point.y, 0.0f, 1e-3f);
    // Along -x at height 1 from beyond the high end: the vertical end face.
    ASSERT_EQ(
        scene.m_tree.RayHit(cVector3(5.0f, 1.0f, 2.5f), cVector3(-2, 0, 0), 1.0f, &hit, 0x43D), 1);
    EXPECT_NEAR(hit.m_point.x, 4.4641f, 1e-3f);
    EXPECT_NEAR(hit.m_normal.x, 1.0f, 1e-4f);
    // The step: its top at 0.3.
    ASSERT_EQ(scene.m_tree.RayHit(cVector3(7.0f, 2.0f, 2.5f), down, 1.0f, &hit, 0x43D), 1);
    EXPECT_NEAR(hit.m_point.y, 0.3f, 1e-3f);
}

// Ramps rising towards each of the four directions: the slope's height a quarter of the way from
// the high end is three quarters of the ramp's; a bad direction or a flat ramp is refused.
TEST(PhysRamp, RampsInEveryDirection)
{
    struct
    {
        const char* dir;
        cVector3 probe; // a quarter of the way from the high end
    } cases[] = {{"+x", {3.25f, 0, 2.0f}},
                 {"-x", {1.75f, 0, 2.0f}},
                 {"+z", {2.5f, 0, 2.5f}},
                 {"-z", {2.5f, 0, 1.5f}}};
    for (const auto& c : cases)
    {
        cScene scene(std::string("room 0 0 0 512 256 512\nramp 100 0 100 400 100 300 ") + c.dir +
                     "\nno sky\nno light\nvis none\n");
        ASSERT_TRUE(scene.m_loaded) << c.dir;
        tRayHit hit{};
        ASSERT_EQ(scene.m_tree.RayHit(cVector3(c.probe.x, 2.0f, c.probe.z), cVector3(0, -3, 0),
                                      1.0f, &hit, 0x43D),
                  1)
            << c.dir;
        EXPECT_NEAR(hit.m_point.y, 0.75f, 1e-3f) << c.dir;
        EXPECT_GT(hit.m_normal.y, 0.5f) << c.dir;
    }
    tLevelDescription d;
    std::string error;
    EXPECT_FALSE(ParseLevelDescription("ramp 0 0 0 100 100 100 up\n", d, error));
    EXPECT_NE(error.find("unknown ramp direction"), std::string::npos) << error;
    tLevelDescription flat;
    ASSERT_TRUE(
        ParseLevelDescription("room 0 0 0 512 256 512\nramp 0 0 0 100 0 100\n", flat, error));
    cLevelBuilder builder;
    tBuiltLevel built;
    EXPECT_FALSE(builder.Build(flat, built, error));
    EXPECT_NE(error.find("ramp"), std::string::npos) << error;
}

// A ball rolled down from the upper slope gains speed, touches the slope with its surface all the
// way (neither sinking into it nor riding above it) and reaches the floor beyond the ramp's foot.
TEST(PhysRamp, BallRollsDownWithoutSinking)
{
    cScene scene(kRampRoom);
    ASSERT_TRUE(scene.m_loaded);
    const float r = 0.25f;
    const cVector3 start(3.8f, 0.0f, 2.5f);
    const float surface = (start.x - 1.0f) * 0.5773503f;
    cPhysicsObject* ball =
        scene.AddSphere(cVector3(start.x, surface + r / kCos30 + 0.01f, start.z), r, 5.0f);
    ball->SetLinearSpeed(VectorScale(cVector3(-kCos30, -kSin30, 0.0f), 1.0f));
    ball->SetAngularSpeed(cVector3(0.0f, 0.0f, 1.0f / r));
    float deepest = 1.0f, fastest = 0.0f;
    bool reachedFloor = false;
    for (int s = 0; s < 150 && !reachedFloor; ++s)
    {
        scene.Step(1);
        const cVector3 p = ball->m_body->m_pos;
        if (p.x > 1.2f && p.x < 4.3f)
            deepest = std::min(deepest, SlopeDistance(p) - r);
        fastest = std::max(fastest, -ball->m_body->m_linVel.x);
        reachedFloor = p.x < 0.8f;
    }
    RecordProperty("deepestMicro", int(deepest * 1e6f));
    EXPECT_TRUE(reachedFloor) << "at " << ball->m_body->m_pos.x;
    EXPECT_GT(deepest, -0.01f) << "sinks into the slope";
    EXPECT_LT(deepest, 0.01f) << "leaves the slope";
    EXPECT_GT(fastest, 1.0f);
    EXPECT_NEAR(ball->m_body->m_pos.y, r, 0.05f);
    EXPECT_NEAR(ball->m_body->m_pos.z, start.z, 0.05f);
}

// The ball's own contacts with the level: one per surface it reaches, at the depth of its surface
// below the surface's plane, at its point nearest the plane; none when it floats free.
TEST(PhysRamp, SphereContactsWithTheLevel)
{
    cScene scene(kRampRoom);
    ASSERT_TRUE(scene.m_loaded);
    const float r = 0.25f;
    const cVector3 foot(3.0f, 2.0f * 0.5773503f, 2.5f);
    struct
    {
        cVector3 centre;
        int contacts;
        cVector3 normal; // of the deepest contact
        float depth;
    } cases[] = {
        {VectorAdd(foot, VectorScale(kSlopeNormal, 0.2f)), 1, kSlopeNormal, 0.05f},
        {cVector3(7.0f, 0.3f + 0.24f, 2.5f), 1, g_axisY, 0.01f}, // on the step
        {cVector3(0.2f, 0.22f, 4.6f), 2, g_axisX, 0.05f},        // the wall at x = 0 and the floor
        {cVector3(5.0f, 2.0f, 4.6f), 0, g_axisY, 0.0f},          // free
    };
    for (const auto& c : cases)
    {
        tSphere ball{c.centre, r};
        tColisionInfo out[kPhysProbeContacts];
        int n = -1, unmerged = -1;
        cVector3 points[kPhysProbeContacts];
        const int result = SphereOnBsp(&scene.m_tree, ball, &n, out, &unmerged, points, 0x55);
        EXPECT_EQ(n, c.contacts) << c.centre.x;
        EXPECT_EQ(unmerged, c.contacts) << c.centre.x;
        if (!c.contacts)
            continue;
        EXPECT_EQ(result, 1);
        int deepest = 0;
        for (int i = 1; i < n; ++i)
            if (out[i].m_depth > out[deepest].m_depth)
                deepest = i;
        const tColisionInfo& k = out[deepest];
        EXPECT_NEAR(DotProduct(k.m_normal, c.normal), 1.0f, 1e-4f) << c.centre.x;
        EXPECT_NEAR(k.m_depth, c.depth, 1e-4f) << c.centre.x;
        const cVector3 lowest = VectorSubtract(c.centre, VectorScale(k.m_normal, r));
        EXPECT_LT(VectorSubtract(k.m_point, lowest).Length(), 1e-5f) << c.centre.x;
    }
    // Embedded: the centre inside the ramp.
    tSphere inside{cVector3(4.0f, 0.5f, 2.5f), r};
    tColisionInfo out[kPhysProbeContacts];
    int n = -1;
    EXPECT_EQ(SphereOnBsp(&scene.m_tree, inside, &n, out, nullptr, nullptr, 0x55), 2);
    EXPECT_EQ(n, 0);
}

// A ball set down at rest on the slope: slow as it starts, it does not fall asleep there (a ball
// has no hold on a slope), it rolls down touching the slope with its surface, and it comes to
// rest on the floor touching it. Released at two heights, once with the ball already touching
// and once from just above.
TEST(PhysRamp, BallReleasedOnTheSlopeRollsDownAndRestsTouching)
{
    struct
    {
        float x, gap;
    } cases[] = {{3.8f, 0.0f}, {2.6f, 0.02f}};
    for (const auto& c : cases)
    {
        cScene scene(kRampRoom);
        ASSERT_TRUE(scene.m_loaded);
        const float r = 0.25f;
        const cVector3 foot(c.x, (c.x - 1.0f) * 0.5773503f, 2.5f);
        cPhysicsObject* ball =
            scene.AddSphere(VectorAdd(foot, VectorScale(kSlopeNormal, r + c.gap)), r, 5.0f);
        float nearest = 1.0f, farthest = -1.0f;
        int onSlope = 0, asleepOnSlope = 0, s = 0;
        for (; s < 600; ++s)
        {
            scene.Step(1);
            const cVector3 p = ball->m_body->m_pos;
            // On the slope, away from its two ends, once the first fall is over.
            if (p.x > 1.3f && p.x < 4.2f && s >= 5)
            {
                ++onSlope;
                nearest = std::min(nearest, SlopeDistance(p) - r);
                farthest = std::max(farthest, SlopeDistance(p) - r);
                asleepOnSlope += !ball->m_body->m_active;
            }
            if (s > 100 && !ball->m_body->m_active)
                break;
        }
        RecordProperty(c.gap > 0.0f ? "droppedFarthestMicro" : "farthestMicro",
                       int(farthest * 1e6f));
        EXPECT_GT(onSlope, 3) << c.x;
        EXPECT_EQ(asleepOnSlope, 0) << c.x;
        EXPECT_GT(nearest, -0.01f) << c.x << " sinks into the slope";
        EXPECT_LT(farthest, 0.01f) << c.x << " rides above the slope";
        const cVector3 p = ball->m_body->m_pos;
        EXPECT_LT(p.x, 1.0f - r * 0.5f) << c.x << " left the slope";
        EXPECT_NEAR(p.y, r, 0.01f) << c.x << " rests touching the floor";
        EXPECT_EQ(ball->m_body->m_active, 0) << c.x << " at rest after " << s << " steps";
    }
}

// A crate laid flat on the slope stays put: tan 30 = 0.58 is below its friction 0.7.
TEST(PhysRamp, CrateRestsOnTheSlope)
{
    cScene scene(kRampRoom);
    ASSERT_TRUE(scene.m_loaded);
    const cVector3 half(0.25f, 0.25f, 0.25f);
    const cVector3 foot(2.5f, 1.5f * 0.5773503f, 2.5f);
    const cVector3 centre = VectorAdd(foot, VectorScale(kSlopeNormal, 0.25f + 0.005f));
    cPhysicsObject* crate = scene.AddBox(centre, half, 10.0f);
    cMatrix3 turn = g_identity33;
    turn.m[0][0] = kCos30;
    turn.m[0][1] = kSin30;
    turn.m[1][0] = -kSin30;
    turn.m[1][1] = kCos30;
    crate->SetOrientation2(turn);
    EXPECT_FLOAT_EQ(crate->m_body->m_frictionCoef, 0.7f);
    scene.Step(100);
    const cVector3 moved = VectorSubtract(crate->m_body->m_pos, centre);
    RecordProperty("slideMicro", int(moved.Length() * 1e6f));
    EXPECT_LT(moved.Length(), 0.03f) << "slid " << moved.x << " " << moved.y << " " << moved.z;
    cVector3 corners[8];
    BoxCorners(crate, half, corners);
    int onSlope = 0;
    for (const cVector3& c : corners)
    {
        EXPECT_GT(SlopeDistance(c), -0.02f);
        onSlope += std::fabs(SlopeDistance(c)) < 0.02f;
    }
    EXPECT_EQ(onSlope, 4);
    EXPECT_LT(crate->m_body->m_angVel.Length(), 0.05f);
}

// A character walking at the step climbs onto it (the low part of its box has no corner rays and
// the downward axis ray finds the step's top); a crate pushed at it stops against it.
TEST(PhysRamp, CharacterClimbsTheStepThatStopsACrate)
{
    cScene scene(kRampRoom);
    ASSERT_TRUE(scene.m_loaded);
    cPhysicsObject* p = scene.AddPlayer(cVector3(5.2f, 0.9f, 2.0f), cVector3(0.3f, 0.9f, 0.3f));
    cPhysicsObject* crate =
        scene.AddBox(cVector3(5.2f, 0.25f, 3.3f), cVector3(0.25f, 0.25f, 0.25f), 10.0f);
    scene.Step(10);
    crate->SetLinearSpeed(cVector3(1.5f, 0.0f, 0.0f));
    const cVector3 ahead(1, 0, 0);
    for (int s = 0; s < 60; ++s)
    {
        USER_WALK_FORWARD(p, &ahead);
        scene.Step(1);
    }
    USER_FORCE_STOP(p);
    scene.Step(25);
    const cVector3 at = p->m_body->m_pos;
    EXPECT_GT(at.x, 6.5f) << "walked onto the step";
    EXPECT_NEAR(at.y, 0.3f + 0.9f, 0.05f) << "standing on the step";
    const cVector3 c = crate->m_body->m_pos;
    EXPECT_LT(c.x, 6.0f - 0.25f + 0.02f) << "the crate stops at the step";
    EXPECT_NEAR(c.y, 0.25f, 0.02f);
}

// A crate dropped from 5 units lands on a character's head at more than 9 units per second and
// stops there; the character is not driven into the floor. The character's rule against objects
// applies both impulses without reporting them, so the impact is recorded as damage on neither
// body (recorded here). A tiny item (below 0.002 in volume) is stopped by the head too.
TEST(PhysRamp, FallingCrateLandsOnACharacter)
{
    for (float half : {0.25f, 0.05f})
    {
        cScene scene(kRampRoom);
        ASSERT_TRUE(scene.m_loaded);
        const float top = 0.3f + 1.8f;
        cPhysicsObject* p =
            scene.AddPlayer(cVector3(8.0f, 0.3f + 0.9f, 2.0f), cVector3(0.3f, 0.9f, 0.3f));
        cPhysicsObject* crate = scene.AddBox(cVector3(8.0f, top + 5.0f + half, 2.0f),
                                             cVector3(half, half, half), 10.0f);
        float fastest = 0.0f;
        int landedAt = -1;
        for (int s = 0; s < 100 && (landedAt < 0 || s < landedAt + 3); ++s)
        {
            scene.Step(1);
            fastest = std::max(fastest, -crate->m_body->m_linVel.y);
            if (landedAt < 0 && crate->m_body->m_pos.y < top + half + 0.05f)
                landedAt = s;
        }
        ASSERT_GE(landedAt, 0) << half;
        EXPECT_GT(fastest, 9.0f);
        EXPECT_GT(crate->m_body->m_pos.y, top) << "on the character's head";
        EXPECT_GT(crate->m_body->m_linVel.y, -1.0f) << "its fall stopped";
        EXPECT_NEAR(p->m_body->m_pos.y, 0.3f + 0.9f, 0.02f);
        RecordProperty(half > 0.1f ? "crateDamageCenti" : "itemDamageCenti",
                       int(100 * crate->m_body->m_damage));
        RecordProperty(half > 0.1f ? "characterDamageCenti" : "characterDamageByItemCenti",
                       int(100 * p->m_body->m_damage));
    }
}

// A character told to walk a path from the first room through a corridor, the second room and
// another corridor into the third room arrives within 0.3 of the last point.
TEST(PhysRamp, CharacterWalksAPathThroughThreeRooms)
{
    cScene scene(kGrid2);
    ASSERT_TRUE(scene.m_loaded);
    cPhysicsObject* p = scene.AddPlayer(cVector3(2.56f, 0.9f, 2.0f), cVector3(0.3f, 0.9f, 0.3f));
    scene.Step(5);
    const cVector3 path[] = {{2.56f, 0.9f, 4.5f},
                             {2.56f, 0.9f, 8.5f},
                             {2.56f, 0.9f, 10.24f},
                             {6.0f, 0.9f, 10.24f},
                             {10.0f, 0.9f, 10.24f}};
    USER_WALK_FORWARD_TO(p, path, 5);
    int s = 0;
    for (; s < 600 && !p->m_movementDone; ++s)
        scene.Step(1);
    RecordProperty("steps", s);
    const cVector3 at = p->m_body->m_pos;
    EXPECT_EQ(p->m_movementDone, 1);
    EXPECT_LT(std::hypot(at.x - path[4].x, at.z - path[4].z), 0.3f)
        << at.x << " " << at.y << " " << at.z;
    EXPECT_NEAR(at.y, 0.9f, 0.05f);
}
