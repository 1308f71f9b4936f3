// The physics world in a built level: resting, stacking and sleeping, the crate on a crate, the
// standing player, pair collisions that create no energy, no allocation during steps, and the
// same bits in two runs.
#include "PhysicsScene.h"
#include "foundation/debug/Memory.h"
#include "physics/ColisionTests.h"
#include "physics/PhysConfig.h"
#include "physics/PhysList.h"
#include "physics/PhysObj.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>

using namespace phystest;

namespace
{
float LowestCorner(const cPhysicsObject* o, float half)
{
    tBox b;
    MakeBox(half, half, half, b);
    b.m_center = o->m_body->m_pos;
    TransformBoxAbs(b, o->m_body->m_orientation);
    float lowest = 1e9f;
    for (const cVector3& c : b.m_corners)
        lowest = std::min(lowest, c.y);
    return lowest;
}

double Energy(const cPhysObj* b)
{
    if (b->m_invMass == 0.0f)
        return 0.0;
    double e = 0.5 / b->m_invMass * DotProduct(b->m_linVel, b->m_linVel);
    // Rotational energy in world axes: w I w with I = R diag R^T.
    const cVector3 local = MulVectorMatrix33(
        b->m_angVel,
        cMatrix3{{{b->m_orientation.m[0][0], b->m_orientation.m[1][0], b->m_orientation.m[2][0]},
                  {b->m_orientation.m[0][1], b->m_orientation.m[1][1], b->m_orientation.m[2][1]},
                  {b->m_orientation.m[0][2], b->m_orientation.m[1][2], b->m_orientation.m[2][2]}}});
    for (int i = 0; i < 3; ++i)
        e += 0.5 * b->m_inertia.m[i][i] * local[i] * local[i];
    return e;
}

uint64_t Hash(const cPhysManager& world)
{
    uint64_t h = 1469598103934665603ull;
    for (int slot = 0; slot < world.m_nObjectSlots; ++slot)
    {
        const cPhysicsObject* o = world.m_objects[slot];
        if (!o)
            continue;
        uint8_t bytes[sizeof(cVector3) + sizeof(cMatrix3)];
        memcpy(bytes, &o->m_body->m_pos, sizeof(cVector3));
        memcpy(bytes + sizeof(cVector3), &o->m_body->m_orientation, sizeof(cMatrix3));
        for (uint8_t b : bytes)
            h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

uint64_t RunPiles(int crates, int steps)
{
    cScene scene(kOneRoom, 128);
    for (int i = 0; i < crates; ++i)
    {
        const int pile = i / 4, level = i % 4;
        const cVector3 pos(0.6f + 0.8f * (pile % 5), 0.27f + level * 0.52f,
                           0.6f + 0.8f * (pile / 5));
        scene.AddBox(pos, cVector3(0.25f, 0.25f, 0.25f), 10.0f,
                     cVector3(0, 0.05f * float(i % 5 - 2), 0));
    }
    scene.Step(steps);
    return Hash(scene.m_world);
}
} // namespace

TEST(PhysWorld, BoxComesToRestOnTheFloor)
{
    cScene scene(kOneRoom);
    ASSERT_TRUE(scene.m_loaded);
    cPhysicsObject* box = scene.AddBox(cVector3(2.5f, 1.0f, 2.5f), cVector3(0.25f, 0.25f, 0.25f),
                                       10.0f, cVector3(0.1f, 0.3f, 0.05f));
    int restedAt = -1;
    for (int s = 0; s < 100 && restedAt < 0; ++s)
    {
        scene.Step(1);
        if (box->m_body->m_levelFromGround == 0 && box->TestStop())
            restedAt = s;
    }
    ASSERT_GE(restedAt, 0) << "not at rest within 2 s";
    EXPECT_NEAR(LowestCorner(box, 0.25f), 0.0f, 0.01f);
    scene.Step(50);
    EXPECT_EQ(box->m_body->m_active, 0) << "asleep";
    EXPECT_NEAR(LowestCorner(box, 0.25f), 0.0f, 0.01f);
}

// Five crates stacked 0.02 apart: they land one on the other, the stack stands (the top crate over
// its start at the height of five crates) and falls asleep as one group; nothing wakes it; a crate
// thrown into it wakes the group, which falls asleep again.
TEST(PhysWorld, StackOfFiveSleepsAndWakesAsAGroup)
{
    cScene scene(kOneRoom);
    ASSERT_TRUE(scene.m_loaded);
    std::vector<cPhysicsObject*> stack;
    for (int i = 0; i < 5; ++i)
        stack.push_back(scene.AddBox(cVector3(2.5f, 0.25f + i * 0.52f, 2.5f),
                                     cVector3(0.25f, 0.25f, 0.25f), 10.0f));
    cPhysList& active = *scene.m_world.m_activeObjects;
    const int asleepAt = scene.StepUntilAsleep(250);
    RecordProperty("asleepAtStep", asleepAt);
    ASSERT_GE(asleepAt, 0) << "the stack sleeps within 5 s";
    const cVector3 top = stack.back()->m_body->m_pos;
    EXPECT_LT(std::hypot(top.x - 2.5f, top.z - 2.5f), 0.05f);
    EXPECT_NEAR(top.y, 5 * 0.5f - 0.25f, 0.03f);
    int woken = 0;
    for (int s = 0; s < 1000; ++s)
    {
        scene.Step(1);
        woken += active.NObjectsInList() != 0;
    }
    EXPECT_EQ(woken, 0);
    for (cPhysicsObject* o : stack)
        EXPECT_EQ(o->m_body->m_active, 0);

    // A crate thrown sideways into the third crate.
    cPhysicsObject* thrown =
        scene.AddBox(cVector3(1.4f, 1.25f, 2.5f), cVector3(0.25f, 0.25f, 0.25f), 10.0f);
    thrown->SetLinearSpeed(cVector3(4.0f, 0.0f, 0.0f));
    int allAwake = 0;
    int sleptAgainAt = -1;
    for (int s = 0; s < 500 && sleptAgainAt < 0; ++s)
    {
        scene.Step(1);
        int awake = 0;
        for (cPhysicsObject* o : stack)
            awake += o->m_body->m_active != 0;
        allAwake = std::max(allAwake, awake);
        if (allAwake == 5 && active.NObjectsInList() == 0)
            sleptAgainAt = s;
    }
    EXPECT_EQ(allAwake, 5) << "the hit wakes the whole group";
    RecordProperty("sleptAgainAtStep", sleptAgainAt);
    EXPECT_GE(sleptAgainAt, 0) << "and it sleeps again within 10 s";
}

// A pile of four turned crates, asleep, woken as a whole (touching one wakes the crates it rests
// on and carries): the crates start falling together, yet each keeps touching the one beneath it
// in that step (none loses its support and falls through the pile), the pile stands where it
// stood and falls asleep again at once. Twelve such piles side by side all sleep
// within two seconds.
TEST(PhysWorld, WokenPileKeepsItsContactsAndSleepsAgain)
{
    cScene scene(kOneRoom);
    ASSERT_TRUE(scene.m_loaded);
    std::vector<cPhysicsObject*> pile;
    for (int level = 0; level < 4; ++level)
        pile.push_back(scene.AddBox(cVector3(2.5f, 0.27f + level * 0.52f, 2.5f),
                                    cVector3(0.25f, 0.25f, 0.25f), 10.0f,
                                    cVector3(0, 0.05f * float(level % 3 - 1), 0)));
    cPhysList& active = *scene.m_world.m_activeObjects;
    const int asleepAt = scene.StepUntilAsleep(100);
    ASSERT_GE(asleepAt, 0) << "the pile sleeps within 2 s";
    std::vector<cVector3> rest;
    for (cPhysicsObject* o : pile)
        rest.push_back(o->m_body->m_pos);

    // The wake-up pass that opens the next step, run ahead here to see the whole pile wake.
    pile.back()->ForceActivateObject();
    scene.m_world.ActivateObjects();
    for (size_t level = 0; level < pile.size(); ++level)
        EXPECT_EQ(active.IsInList(pile[level]), 1) << level << ": the whole pile woke";
    scene.Step(1);
    for (size_t level = 1; level < pile.size(); ++level)
    {
        cPhysObj* b = pile[level]->m_body;
        EXPECT_TRUE(b->IsInContact(pile[level - 1]->m_body)) << level;
        EXPECT_LT(b->m_levelFromGround, 1000) << level << ": resting on the crate below";
    }
    int sleptAgainAt = -1;
    for (int s = 0; s < 5 && sleptAgainAt < 0; ++s)
    {
        if (active.NObjectsInList() == 0)
            sleptAgainAt = s;
        else
            scene.Step(1);
    }
    RecordProperty("sleptAgainAfterSteps", sleptAgainAt + 1);
    EXPECT_GE(sleptAgainAt, 0) << "asleep again within 5 steps";
    for (size_t level = 0; level < pile.size(); ++level)
    {
        const cVector3 d = VectorSubtract(pile[level]->m_body->m_pos, rest[level]);
        EXPECT_LT(d.Length(), 0.02f) << level;
    }

    cScene row(kOneRoom, 64);
    ASSERT_TRUE(row.m_loaded);
    for (int i = 0; i < 48; ++i)
    {
        const int p = i / 4, level = i % 4;
        row.AddBox(cVector3(0.6f + 0.75f * float(p % 6), 0.27f + level * 0.52f,
                            1.8f + 0.75f * float(p / 6)),
                   cVector3(0.25f, 0.25f, 0.25f), 10.0f, cVector3(0, 0.05f * float(i % 5 - 2), 0));
    }
    const int rowAsleepAt = row.StepUntilAsleep(100);
    RecordProperty("rowAsleepAtStep", rowAsleepAt);
    EXPECT_GE(rowAsleepAt, 0) << "twelve piles asleep within 2 s";
}

// A 0.25 crate resting on a 1.0 crate gains no spin. The contact point of the pair is the deepest
// corner of the other box: beside the small crate when the small crate's face is the reference
// (small crate first in the world), on it otherwise; both orders, with the large crate resting on
// the floor or still dropping onto it.
TEST(PhysWorld, SmallCrateOnALargeOneStaysStill)
{
    for (int smallFirst : {1, 0})
        for (float bigY : {1.0f, 1.05f})
        {
            cScene scene(kOneRoom);
            ASSERT_TRUE(scene.m_loaded);
            const cVector3 smallAt(2.3f, bigY + 1.25f + 0.01f, 2.6f), quarter(0.25f, 0.25f, 0.25f);
            cPhysicsObject* small = smallFirst ? scene.AddBox(smallAt, quarter, 10.0f) : nullptr;
            scene.AddBox(cVector3(2.5f, bigY, 2.5f), cVector3(1.0f, 1.0f, 1.0f), 100.0f);
            if (!smallFirst)
                small = scene.AddBox(smallAt, quarter, 10.0f);
            float lateSpin = 0.0f;
            for (int s = 0; s < 100; ++s)
            {
                scene.Step(1);
                if (s >= 50)
                    lateSpin = std::max(lateSpin, small->m_body->m_angVel.Length());
            }
            const cVector3 p = small->m_body->m_pos;
            EXPECT_LT(lateSpin, 0.01f) << smallFirst << " " << bigY;
            EXPECT_NEAR(p.y, 2.25f, 0.02f) << smallFirst << " " << bigY;
            EXPECT_LT(std::hypot(p.x - 2.3f, p.z - 2.6f), 0.02f) << smallFirst << " " << bigY;
        }
}

TEST(PhysWorld, StandingPlayerDoesNotCreep)
{
    cScene scene(kOneRoom);
    ASSERT_TRUE(scene.m_loaded);
    cPhysicsObject* p = scene.AddPlayer(cVector3(2.5f, 0.9f, 2.5f), cVector3(0.3f, 0.9f, 0.3f));
    scene.Step(25);
    const cVector3 start = p->m_body->m_pos;
    scene.Step(500);
    const cVector3 end = p->m_body->m_pos;
    EXPECT_LT(std::hypot(end.x - start.x, end.z - start.z), 0.001f);
    EXPECT_NEAR(end.y, start.y, 0.01f);
    EXPECT_NEAR(end.y, 0.9f, 0.05f);
}

// Random collisions in free space of every ordered pair of shape kinds (box, sphere, upright
// cylinder; each kind as the first body and as the second, the bodies turned, spinning and
// hitting off centre): no step in which the pair collides raises its kinetic energy by more than
// 0.1 %.
TEST(PhysWorld, PairCollisionsCreateNoEnergy)
{
    enum
    {
        kBox,
        kSphere,
        kCylinder,
        kKinds
    };
    static const char* const kNames[kKinds] = {"box", "sphere", "cylinder"};
    std::mt19937 rng(30);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    auto add = [&](cScene& scene, int kind, const cVector3& at)
    {
        static constexpr const char* kTraceName = "test";
        switch (kind)
        {
        case kBox:
            return scene.AddBox(
                at, cVector3(0.2f + 0.1f * u(rng), 0.2f + 0.1f * u(rng), 0.2f + 0.1f * u(rng)),
                10.0f + 5.0f * u(rng), cVector3(u(rng), u(rng), u(rng)));
        case kSphere:
            return scene.AddSphere(at, 0.25f + 0.1f * u(rng), 10.0f + 5.0f * u(rng));
        default:
        {
            const float radius = 0.25f + 0.1f * u(rng), half = 0.3f + 0.1f * u(rng);
            cPhysicsObject* c = SNEW cPhysicsObject(1.0f + 0.5f * u(rng), radius, half, 0);
            c->SetPosition(at);
            return scene.Add(c, cVector3(radius, half, radius));
        }
        }
    };

    double worst[kKinds][kKinds] = {};
    int collided[kKinds][kKinds] = {};
    const int kPairs = 60;
    for (int n = 0; n < kPairs * kKinds * kKinds; ++n)
    {
        const int kindA = n % kKinds, kindB = n / kKinds % kKinds;
        cScene scene(kOneRoom, 8);
        ASSERT_TRUE(scene.m_loaded);
        WorldSetParam("gravity", "0");
        const cVector3 centre(2.5f, 1.3f, 2.5f);
        const cVector3 from(centre.x + 0.9f, centre.y + 0.25f * u(rng), centre.z + 0.25f * u(rng));
        cPhysicsObject* a = add(scene, kindA, centre);
        cPhysicsObject* b = add(scene, kindB, from);
        a->SetLinearSpeed(cVector3(1.0f + u(rng), 0.5f * u(rng), 0.5f * u(rng)));
        b->SetLinearSpeed(cVector3(-2.0f + u(rng), 0.5f * u(rng), 0.5f * u(rng)));
        if (kindA == kBox)
            a->SetAngularSpeed(cVector3(u(rng), u(rng), u(rng)));
        if (kindB == kBox)
            b->SetAngularSpeed(cVector3(u(rng), u(rng), u(rng)));
        double before = Energy(a->m_body) + Energy(b->m_body);
        bool hit = false;
        for (int s = 0; s < 40; ++s)
        {
            scene.Step(1);
            const double after = Energy(a->m_body) + Energy(b->m_body);
            if (a->m_body->m_colliding && b->m_body->m_colliding)
            {
                hit = true;
                worst[kindA][kindB] = std::max(worst[kindA][kindB], after / before - 1.0);
            }
            before = after;
        }
        collided[kindA][kindB] += hit;
        WorldSetParam("gravity", "9.81");
    }
    for (int i = 0; i < kKinds; ++i)
        for (int j = 0; j < kKinds; ++j)
        {
            EXPECT_LE(worst[i][j], 0.001) << kNames[i] << " then " << kNames[j];
            EXPECT_GT(collided[i][j], kPairs / 2) << kNames[i] << " then " << kNames[j];
        }
}

TEST(PhysWorld, NoAllocationDuringSteps)
{
    cScene scene(kOneRoom, 128);
    ASSERT_TRUE(scene.m_loaded);
    for (int i = 0; i < 32; ++i)
        scene.AddBox(
            cVector3(0.6f + 0.8f * (i % 6), 0.27f + 0.6f * (i / 24), 0.6f + 0.8f * ((i / 6) % 4)),
            cVector3(0.25f, 0.25f, 0.25f), 10.0f);
    scene.Step(20); // the collision-data array grows once
    const tMemoryStatistics before = GetMemoryStatistics();
    for (int s = 0; s < 100; ++s)
        scene.m_world.Update(0.02f);
    const tMemoryStatistics after = GetMemoryStatistics();
    EXPECT_EQ(after.m_smalloc, before.m_smalloc);
    EXPECT_EQ(after.m_snew, before.m_snew);
}

// The same scene twice in this process and once in a child process: the same bits. The hash is
// printed so that a change of the simulation shows.
TEST(PhysWorld, SameBitsInTwoRunsAndTwoProcesses)
{
    if (getenv("ZR_PHYSICS_HASH_CHILD"))
    {
        printf("physics scene hash: %016llx\n", static_cast<unsigned long long>(RunPiles(48, 150)));
        return;
    }
    const uint64_t a = RunPiles(48, 150);
    const uint64_t b = RunPiles(48, 150);
    EXPECT_EQ(a, b);
    char expected[64];
    snprintf(expected, sizeof(expected), "physics scene hash: %016llx",
             static_cast<unsigned long long>(a));
    printf("%s\n", expected);
    RecordProperty("hash", std::to_string(a));
    std::string output;
    const int status =
        zrtest::RunCommand("ZR_PHYSICS_HASH_CHILD=1 /proc/" + std::to_string(getpid()) +
                               "/exe --gtest_filter=PhysWorld.SameBitsInTwoRunsAndTwoProcesses",
                           &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find(expected), std::string::npos) << output;
}

// Eight crates, each 0.03 beside the one below and turned 2 degrees further, in a tall room:
// statics says the stack stands (the centre of mass of the crates above any crate lies over its
// top face), and so it does; so does a straight stack of twelve. Each is kept awake for its first
// 5 s (woken every step, as by things moving around it), then left alone: for 20 s the top crate
// stays within 0.05 of where it started (once landed; crates that touch exactly find each other
// one level a step, so the stack first settles straight down) and never more than that aside,
// and the stack falls asleep.
TEST(PhysWorld, LeaningStackStands)
{
    const char* const tallRoom = "room 0 0 0 512 768 512\nno sky\nno light\nvis none\n";
    struct tCase
    {
        int crates;
        cVector3 shift;
        float turnDegrees;
    };
    const tCase cases[] = {{8, cVector3(0.03f, 0, 0), 2.0f},
                           {8, cVector3(0, 0, -0.03f), -2.0f},
                           {8, cVector3(0.0212f, 0, 0.0212f), 2.0f},
                           {12, cVector3(0, 0, 0), 0.0f}};
    for (const tCase& k : cases)
    {
        const std::string name =
            std::to_string(&k - cases) + ": " + std::to_string(k.crates) + " crates";
        cScene scene(tallRoom);
        ASSERT_TRUE(scene.m_loaded);
        std::vector<cPhysicsObject*> stack;
        for (int i = 0; i < k.crates; ++i)
            stack.push_back(
                scene.AddBox(cVector3(1.8f + k.shift.x * float(i), 0.25f + 0.5f * float(i),
                                      2.8f + k.shift.z * float(i)),
                             cVector3(0.25f, 0.25f, 0.25f), 10.0f,
                             cVector3(0, k.turnDegrees * float(i) * 3.1415927f / 180.0f, 0)));
        // The statics of the scene: over every crate, the crates above it balance on its top.
        for (int below = 0; below + 1 < k.crates; ++below)
        {
            cVector3 centre = g_vectorZero;
            for (int i = below + 1; i < k.crates; ++i)
                centre = VectorAdd(centre, stack[size_t(i)]->m_body->m_pos);
            centre = VectorScale(centre, 1.0f / float(k.crates - below - 1));
            const cPhysObj* b = stack[size_t(below)]->m_body;
            const cVector3 rel = VectorSubtract(centre, b->m_pos);
            ASSERT_LT(std::fabs(DotProduct(rel, b->m_orientation.GetRow(0))), 0.25f) << name;
            ASSERT_LT(std::fabs(DotProduct(rel, b->m_orientation.GetRow(2))), 0.25f) << name;
        }
        const cVector3 start = stack.back()->m_body->m_pos;
        int asleepAt = -1;
        float worst = 0.0f, worstAside = 0.0f;
        for (int s = 0; s < 1000; ++s)
        {
            if (s < 250)
                for (cPhysicsObject* o : stack)
                    o->ForceActivateObject();
            scene.Step(1);
            const cVector3 d = VectorSubtract(stack.back()->m_body->m_pos, start);
            worstAside = std::max(worstAside, std::hypot(d.x, d.z));
            if (s >= 50)
                worst = std::max(worst, d.Length());
            if (s >= 250 && asleepAt < 0 && scene.m_world.m_activeObjects->NObjectsInList() == 0)
                asleepAt = s;
        }
        RecordProperty("worstMillimetres " + name, int(worst * 1000.0f));
        RecordProperty("asleepAtStep " + name, asleepAt);
        EXPECT_LT(worstAside, 0.05f) << name;
        EXPECT_LT(worst, 0.05f) << name;
        EXPECT_GE(asleepAt, 0) << name;
        EXPECT_EQ(scene.m_world.m_activeObjects->NObjectsInList(), 0) << name << ": and stays so";
    }
}

// A body's contact flag copies itself to where its owner reads it: at once, then at every change
// (and only then), until the copy is turned off. In the world the copies of three crates (two
// stacked, one beside) equal their flags after every step: falling, landing on the floor and on
// each other, asleep, woken by a thrown crate, locked and unlocked, stopped and started, moved to
// a new place; both values are seen.
TEST(PhysWorld, ContactFlagCopiesFollowEveryChange)
{
    cPhysObj body;
    body.m_colliding = 1;
    int32_t copy = -7;
    body.m_colliding.SetMirror(&copy);
    EXPECT_EQ(copy, 1) << "the present value at once";
    copy = 5;
    body.m_colliding = 1;
    EXPECT_EQ(copy, 5) << "no write without a change";
    body.m_colliding = 0;
    EXPECT_EQ(copy, 0);
    body.m_colliding.SetMirror(nullptr);
    body.m_colliding = 1;
    EXPECT_EQ(copy, 0) << "no copy once turned off";

    cScene scene(kOneRoom);
    ASSERT_TRUE(scene.m_loaded);
    const cVector3 half(0.25f, 0.25f, 0.25f);
    cPhysicsObject* boxes[3] = {scene.AddBox(cVector3(2.5f, 0.6f, 2.5f), half, 10.0f),
                                scene.AddBox(cVector3(2.5f, 1.2f, 2.5f), half, 10.0f),
                                scene.AddBox(cVector3(1.0f, 0.8f, 1.0f), half, 10.0f)};
    int32_t copies[3] = {-7, -7, -7};
    for (int i = 0; i < 3; ++i)
        boxes[i]->m_body->m_colliding.SetMirror(&copies[i]);
    int seen[2] = {0, 0};
    auto steps = [&](int n, const char* when)
    {
        for (int s = 0; s < n; ++s)
        {
            scene.Step(1);
            for (int i = 0; i < 3; ++i)
            {
                const int32_t flag = boxes[i]->m_body->m_colliding;
                ASSERT_EQ(copies[i], flag) << when << ", step " << s << ", crate " << i;
                ++seen[flag != 0];
            }
        }
    };
    steps(1, "falling");
    EXPECT_EQ(seen[1], 0) << "nothing touched yet";
    ASSERT_GE(scene.StepUntilAsleep(400), 0);
    steps(30, "asleep");
    cPhysicsObject* thrown = scene.AddBox(cVector3(1.4f, 0.5f, 2.5f), half, 10.0f);
    thrown->SetLinearSpeed(cVector3(4.0f, 0.0f, 0.0f));
    steps(60, "woken");
    boxes[2]->m_body->Lock();
    steps(10, "locked");
    boxes[2]->m_body->Unlock();
    steps(10, "unlocked");
    boxes[0]->Stop();
    steps(5, "stopped");
    boxes[0]->Start();
    steps(5, "started");
    boxes[2]->SetPosition(cVector3(4.0f, 1.5f, 4.0f));
    boxes[2]->ForceActivateObject();
    steps(120, "moved");
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
}
