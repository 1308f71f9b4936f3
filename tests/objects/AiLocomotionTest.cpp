// AI locomotion with real bodies on built levels: the stuck window after a wall contact with its
// reports computed here from the logged positions, stepping aside (the side table, walls and a
// dead end), the dodge, the probes over a ledge, destinations that arrive, stay hidden or go
// away, and the collider and destination references.
#include "ObjectsTestSupport.h"
#include "objects/ai/ObjBaseAI.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "platform/Crt.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
const char* const kLocoRoom =
    "room 0 0 0 4000 512 4000\ncontents 2 1\nno sky\nno light\nvis none\n";
// A room with a wall across it at z 20 to 21 (x 0 to 30), open beyond x 30.
const char* const kLocoWallRoom = "room 0 0 0 4000 512 4000\ncrate 0 0 2000 3000 512 2100\n"
                                  "contents 2 1\nno sky\nno light\nvis none\n";
// A corridor 1.2 units wide along z with a dead end at z 0, opening into a room at z 20.
const char* const kLocoCorridor = "corridor 0 0 0 120 512 2000\nroom -1000 0 2000 1120 512 4000\n"
                                  "contents 2 1\nno sky\nno light\nvis none\n";
// A floor with a block 6 units high over its x < 20 half: a ledge at x 20.
const char* const kLocoLedge = "room 0 0 0 4000 1200 4000\ncrate 0 0 0 2000 600 4000\n"
                               "contents 2 1\nno sky\nno light\nvis none\n";
constexpr float kLocoDt = 1.0f / 60.0f;

// An AI with its thinking off: the test calls the services itself.
cObjBaseAI* QuietAI(objtest::cScene& scene, const cVector3& pos, float yaw = 0.0f)
{
    cObjBaseAI* ai = scene.SpawnAs<cObjBaseAI>("obj_baseai", pos);
    if (ai)
    {
        ai->m_bDisabled = 1;
        ai->m_angle.Set(0.0f, yaw, 0.0f);
    }
    return ai;
}

cVector3 GunOf(cObjEntity* e)
{
    cVector3 g;
    e->GetGunPos(g);
    return g;
}
} // namespace

// Walking against a wall at the frame rates a game runs at: head-on, the contact opens a window
// that reports the AI stuck, one report a window (a second ask in the same frame finds nothing),
// none before a 15th of a second of the window has passed, the count up by one each; sliding
// along the wall from a standstill beside it (slower than a walk, but moving) is never stuck,
// whatever the frame rate. (A fixed distance a frame judged a slide at 100 frames a second as
// stuck at every contact.)
TEST(AiLocomotion, StuckWindowAgainstAWall)
{
    const struct
    {
        const char* name;
        cVector3 start, goal;
        bool stuck;
    } walks[] = {
        {"head-on", cVector3(10, 0, 17), cVector3(10, 0, 30), true},
        {"sliding at 11 degrees", cVector3(10, 0, 19.5f), cVector3(20, 0, 21.5f), false},
        {"sliding at 45 degrees", cVector3(10, 0, 19.5f), cVector3(14, 0, 23.5f), false},
    };
    for (const auto& walk : walks)
        for (const float rate : {30.0f, 60.0f, 100.0f, 144.0f})
        {
            SCOPED_TRACE(std::string(walk.name) + " at " + std::to_string(int(rate)) + " fps");
            const float dt = 1.0f / rate;
            objtest::cScene scene(kLocoWallRoom);
            cObjBaseAI* ai = QuietAI(scene, walk.start);
            ASSERT_TRUE(ai && ai->m_physModel && ai->m_physModel->m_body);
            scene.Relink();
            scene.Frames(10, dt); // at rest, against the wall where it starts there
            ai->InitStuckDetector();
            ai->SetWalkMode(WALK_MODE_WALK);
            ai->Forward1(&walk.goal, 1);
            ai->m_fFrameTime = dt;
            int reports = 0;
            float windowOpened = -1.0f;
            const cVector3 from = ai->m_pos;
            for (int frame = 0; frame < int(1.5f * rate); ++frame)
            {
                scene.Frame(dt);
                if (ai->m_physModel->m_movementDone)
                    break;
                const bool wasActive = ai->m_bStuckActive != 0;
                ai->UpdateStuckDetector();
                if (!wasActive && ai->m_bStuckActive)
                    windowOpened = float(frame) * dt;
                const int got = ai->GotStuck();
                if (got)
                {
                    ++reports;
                    EXPECT_EQ(got, reports);
                    EXPECT_GE(float(frame) * dt - windowOpened, 2.0f / 30.0f - 1e-4f);
                    EXPECT_EQ(ai->m_bStuckActive, 0) << "the window closes with its report";
                }
                EXPECT_EQ(ai->GotStuck(), 0) << "asked again in frame " << frame;
            }
            EXPECT_GE(windowOpened, 0.0f) << "no wall contact";
            if (walk.stuck)
                EXPECT_GE(reports, 2) << "an AI pressed against a wall is found stuck";
            else
            {
                EXPECT_EQ(reports, 0);
                EXPECT_GT(std::fabs(ai->m_pos.x - from.x), 2.0f) << "it slid along the wall";
            }
            EXPECT_EQ(ai->m_nStuckCount, reports);
        }
}

// Nothing is sampled while the body stands, and a stopped body's contact stays up.
TEST(AiLocomotion, StuckDetectorIdleWhileStanding)
{
    objtest::cScene scene(kLocoRoom);
    cObjBaseAI* ai = QuietAI(scene, cVector3(10, 0, 10));
    ASSERT_TRUE(ai && ai->m_physModel);
    scene.Frames(3, kLocoDt);
    ai->m_physModel->m_body->m_bumped = 1;
    ai->UpdateStuckDetector();
    EXPECT_EQ(ai->m_bStuckActive, 0);
    EXPECT_EQ(ai->m_physModel->m_body->m_bumped, 1);
    EXPECT_EQ(ai->GotStuck(), 0);
}

// The side table of stepping aside, with the bump recorded as the collision would: every
// combination of keep facing, collider in front or behind, and the first free side (right, left,
// back); the step point is one unit along that side from the gun position, and the walk flags
// show the move the table names.
TEST(AiLocomotion, StepAsideSideTable)
{
    struct tCase
    {
        const char* level;
        cVector3 pos;
        int keepFacing;
        float colliderDz; // collider ahead (+) or behind (-) along the facing (+z)
        int side;         // 0 right, 1 left, 2 back, -1 none
        int flag;         // walk flag of the move
    } cases[] = {
        {kLocoRoom, {20, 0, 20}, 1, 1.0f, 0, WALK_STRAFE_LEFT},
        {kLocoRoom, {20, 0, 20}, 1, -1.0f, 0, WALK_STRAFE_RIGHT},
        {kLocoRoom, {20, 0, 20}, 0, 1.0f, 0, WALK_STRAFE_RIGHT},
        // In the corridor the sides are walls within 2 units: the back is taken.
        {kLocoCorridor, {0.6f, 0, 10}, 1, 1.0f, 2, WALK_FORWARD},
        {kLocoCorridor, {0.6f, 0, 10}, 1, -1.0f, 2, WALK_BACKWARD},
        {kLocoCorridor, {0.6f, 0, 10}, 0, 1.0f, 2, WALK_BACKWARD},
        // At the dead end nothing is free.
        {kLocoCorridor, {0.6f, 0, 0.6f}, 1, 1.0f, -1, 0},
    };
    for (const tCase& c : cases)
    {
        objtest::cScene scene(c.level);
        cObjBaseAI* ai = QuietAI(scene, c.pos);
        ASSERT_NE(ai, nullptr);
        scene.Frames(2, kLocoDt);
        ai->m_bMakeWayKeepFacing = c.keepFacing;
        ai->m_angle.y = 0.0f;
        ai->m_bMakingWay = 1;
        ai->m_bWasStanding = 1;
        ai->m_vColliderPos = cVector3(c.pos.x, 0.0f, ai->m_pos.z + c.colliderDz);
        // Keep facing 0 turns to the collider first: ahead keeps the yaw, behind turns it.
        if (!c.keepFacing)
            ai->m_vColliderPos.z = ai->m_pos.z + std::fabs(c.colliderDz);
        const cVector3 gun = GunOf(ai);
        const int stepping = ai->MakeWay(ai->m_bMakeWayKeepFacing);
        const std::string what = std::string(c.level == kLocoRoom ? "room" : "corridor") +
                                 " facing " + std::to_string(c.keepFacing) + " dz " +
                                 std::to_string(c.colliderDz);
        if (c.side < 0)
        {
            EXPECT_EQ(stepping, 0) << what;
            EXPECT_EQ(ai->m_bMakingWay, 0) << what;
            EXPECT_EQ(ai->m_bSteppingAside, 0) << what;
            continue;
        }
        ASSERT_EQ(stepping, 1) << what;
        const cVector3 offsets[3] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, -1}};
        EXPECT_NEAR(ai->m_vStepPoint.x, gun.x + offsets[c.side].x, 1e-4) << what;
        EXPECT_NEAR(ai->m_vStepPoint.z, gun.z + offsets[c.side].z, 1e-4) << what;
        EXPECT_EQ(ai->m_nWalkFlags & WALK_MOVING, c.flag) << what;
        EXPECT_EQ(ai->m_nWalkMode, WALK_MODE_WALK) << what;
        // The body walks there and stops; the step then ends without a new walk (it stood).
        int frames = 0;
        while (ai->MakeWay(1) && frames < 200)
        {
            ai->m_fFrameTime = kLocoDt;
            scene.Frame(kLocoDt);
            ++frames;
        }
        EXPECT_LT(frames, 70) << what << ": at most about a second";
        EXPECT_NEAR(ai->m_pos.x, ai->m_vStepPoint.x, 0.35f) << what;
        EXPECT_NEAR(ai->m_pos.z, ai->m_vStepPoint.z, 0.35f) << what;
        EXPECT_EQ(ai->m_nWalkFlags & WALK_MOVING, 0) << what;
        EXPECT_EQ(ai->m_bMakingWay, 0) << what;
    }
}

// Two AIs walked into each other by their bodies: the collision makes each step aside, and the
// one that was walking takes up its walk to the goal it had afterwards.
TEST(AiLocomotion, BumpedByABodyStepsAsideAndResumes)
{
    objtest::cScene scene(kLocoRoom);
    cObjBaseAI* walker = QuietAI(scene, cVector3(20, 0, 10));
    cObjBaseAI* stander = QuietAI(scene, cVector3(20, 0, 14), 180.0f);
    ASSERT_TRUE(walker && stander);
    scene.Frames(2, kLocoDt);
    const cVector3 goal(20, 0, 30);
    walker->m_vPathGoal = goal;
    walker->FindPath(goal, nullptr, 0, 0);
    walker->SetWalkMode(WALK_MODE_WALK);
    walker->Forward1(&goal, 1);
    bool walkerStepped = false, standerStepped = false;
    for (int frame = 0; frame < 240; ++frame)
    {
        for (cObjBaseAI* ai : {walker, stander})
            if (ai->m_bMakingWay)
            {
                ai->m_fFrameTime = kLocoDt;
                (ai == walker ? walkerStepped : standerStepped) = true;
                if (!ai->MakeWay(ai->m_bMakeWayKeepFacing))
                {
                    ai->m_bMakingWay = 0;
                    ai->m_bSteppingAside = 0;
                }
            }
        scene.Frame(kLocoDt);
    }
    EXPECT_TRUE(standerStepped);
    EXPECT_TRUE(walkerStepped);
    // The standing one stood still after its step; the walker asked for its walk again, with
    // the walk mode it had (no grid here, so the request hands the body nothing).
    EXPECT_EQ(stander->m_nWalkFlags & WALK_MOVING, 0);
    EXPECT_EQ(walker->m_nWalkFlags & WALK_MOVING, WALK_FORWARD);
    EXPECT_EQ(walker->m_nWalkMode, WALK_MODE_WALK);
    EXPECT_LT(std::fabs(stander->m_pos.x - 20.0f) + std::fabs(stander->m_pos.z - 14.0f), 2.5f);
}

// Ground within 4.6 units below a point makes it a move point: on the ledge, over the floor at
// 4.5 and 4.7 units, and beyond the ledge's edge 7.6 units above the floor.
TEST(AiLocomotion, MovePointsAndProbesOverALedge)
{
    objtest::cScene scene(kLocoLedge);
    cObjBaseAI* ai = QuietAI(scene, cVector3(19, 6, 20), 90.0f); // facing +x, the edge
    ASSERT_NE(ai, nullptr);
    scene.Frames(3, kLocoDt);
    EXPECT_EQ(ai->IsMovePointValid(cVector3(15, 7.6f, 20)), 1);
    EXPECT_EQ(ai->IsMovePointValid(cVector3(25, 4.5f, 20)), 1);
    EXPECT_EQ(ai->IsMovePointValid(cVector3(25, 4.7f, 20)), 0);
    EXPECT_EQ(ai->IsMovePointValid(cVector3(25, 7.6f, 20)), 0);
    const cVector3 gun = GunOf(ai);
    cVector3 out;
    // Forward runs over the edge: refused, and the out point still written.
    EXPECT_EQ(ai->CanWalkForward(out), 0);
    EXPECT_NEAR(out.x, gun.x + 1.5f, 1e-3);
    EXPECT_NEAR(out.z, gun.z, 1e-3);
    EXPECT_EQ(ai->CanWalkBackward(out), 1);
    EXPECT_NEAR(out.x, gun.x - 1.5f, 1e-3);
    EXPECT_EQ(ai->CanStrafeLeft(out), 1); // yaw 0: +z
    EXPECT_NEAR(out.z, gun.z + 1.5f, 1e-3);
    EXPECT_EQ(ai->CanStrafeRight(out), 1);
    EXPECT_NEAR(out.z, gun.z - 1.5f, 1e-3);
    // Facing the edge sideways, the dodge never picks the drop.
    ai->m_angle.y = 0.0f; // right is +x, the drop
    for (int seed = 1; seed <= 8; ++seed)
    {
        srand(unsigned(seed));
        ai->Stop(1);
        ai->m_bDodging = 0;
        ai->Strafe();
        ASSERT_EQ(ai->m_bDodging, 1);
        EXPECT_NEAR(ai->m_vStrafePoint.x, gun.x - 1.5f, 1e-3);
        EXPECT_EQ(ai->m_nWalkFlags & WALK_MOVING, WALK_STRAFE_LEFT);
    }
}

// The dodge: both sides free picks by rand() % 2 (1 right); walking or crouched it does nothing.
TEST(AiLocomotion, DodgeSides)
{
    objtest::cScene scene(kLocoRoom);
    cObjBaseAI* ai = QuietAI(scene, cVector3(20, 0, 20));
    ASSERT_NE(ai, nullptr);
    scene.Frames(2, kLocoDt);
    const cVector3 gun = GunOf(ai);
    for (unsigned seed = 1; seed <= 10; ++seed)
    {
        srand(seed);
        const int expectRight = rand() % 2;
        srand(seed);
        ai->Stop(1);
        ai->m_bDodging = 0;
        ai->Strafe();
        EXPECT_EQ(ai->m_bDodging, 1);
        EXPECT_EQ(ai->m_nWalkMode, WALK_MODE_RUN);
        EXPECT_NEAR(ai->m_vStrafePoint.x, gun.x + (expectRight ? 1.5f : -1.5f), 1e-3) << seed;
        EXPECT_EQ(ai->m_nWalkFlags & WALK_MOVING,
                  expectRight ? WALK_STRAFE_RIGHT : WALK_STRAFE_LEFT);
    }
    // Already moving: nothing.
    const cVector3 before = ai->m_vStrafePoint;
    ai->m_bDodging = 0;
    ai->Strafe();
    EXPECT_EQ(ai->m_bDodging, 0);
    EXPECT_EQ(ai->m_vStrafePoint.x, before.x);
    ai->Stop(1);
    ai->Crouch(1);
    scene.Frames(2, kLocoDt);
    ai->Strafe();
    EXPECT_EQ(ai->m_bDodging, 0);
}

// Destinations without a path grid: a visible destination within the radius arrives once the
// body stands; one within the radius but behind a wall does not; one that leaves the manager
// sets the lost condition and fails.
TEST(AiLocomotion, DestinationArrivalAndLoss)
{
    const char* const paned = "room 0 0 0 4000 512 4000\ncrate 0 0 1990 4000 512 2010\n"
                              "contents 2 1\nno sky\nno light\nvis none\n";
    objtest::cScene scene(paned);
    cObjBaseAI* ai = QuietAI(scene, cVector3(10, 0, 18.5f));
    cObjBaseAI* hidden = QuietAI(scene, cVector3(10, 0, 21.5f));
    cObjBaseAI* open = QuietAI(scene, cVector3(12, 0, 18.5f));
    ASSERT_TRUE(ai && hidden && open);
    scene.Frames(2, kLocoDt);

    ai->SetCurrentDestination(hidden, 3.5f);
    EXPECT_TRUE(ai->m_nConditions & COND_DESTINATION_SET);
    EXPECT_EQ(hidden->m_nTargetedCount, 1);
    EXPECT_EQ(ai->GoToDestination(1), 1); // a new "path": nothing to walk without a grid
    for (int i = 0; i < 5; ++i)
    {
        scene.Frame(kLocoDt);
        EXPECT_NE(ai->GoToDestination(1), -1) << "no arrival behind the wall";
        if (!ai->m_bDestinationActive)
            break;
    }

    ai->SetCurrentDestination(open, 3.5f);
    EXPECT_EQ(hidden->m_nTargetedCount, 0);
    EXPECT_EQ(ai->GoToDestination(1), 1);
    scene.Frame(kLocoDt);
    EXPECT_EQ(ai->GoToDestination(1), -1);
    EXPECT_EQ(ai->m_bDestinationActive, 0);
    EXPECT_EQ(open->m_nTargetedCount, 0);
    EXPECT_EQ(ai->GoToDestination(1), -4);

    // Lost: removed from the manager while the AI holds it.
    ai->SetCurrentDestination(hidden, 0.5f);
    const int refs = hidden->m_refCount;
    hidden->m_flags |= kEntityFlagRemove;
    scene.Frame(kLocoDt);
    EXPECT_LT(hidden->m_id, 0);
    EXPECT_EQ(hidden->m_refCount, refs - 1);
    ai->m_nConditions = 0;
    EXPECT_EQ(ai->GoToDestination(1), -3);
    EXPECT_TRUE(ai->m_nConditions & COND_DESTINATION_LOST);
    EXPECT_TRUE(ai->m_nConditions & COND_DESTINATION_FAILED);
    EXPECT_EQ(ai->m_pDestination, nullptr);
}

// Setting the collider or the destination to the entity they hold, when the AI's reference is
// the entity's last, keeps it alive and counted once (the setters take the new reference first).
TEST(AiLocomotion, SettingTheHeldEntityAgainKeepsIt)
{
    objtest::cScene scene(kLocoRoom);
    cObjBaseAI* ai = QuietAI(scene, cVector3(10, 0, 10));
    cObjBaseAI* other = QuietAI(scene, cVector3(14, 0, 10));
    ASSERT_TRUE(ai && other);
    ai->SetCollider(other);
    ai->SetCurrentDestination(other, 1.0f);
    other->m_flags |= kEntityFlagRemove;
    scene.Frame(kLocoDt);
    ASSERT_EQ(other->m_refCount, 2);
    ai->SetCollider(other);
    EXPECT_EQ(other->m_refCount, 2);
    ai->SetCurrentDestination(other, 1.0f);
    EXPECT_EQ(other->m_refCount, 2);
    EXPECT_EQ(other->m_nTargetedCount, 1);
    EXPECT_EQ(ai->m_pCollider, other);
    // A dead collider is not taken; clearing gives the references back.
    other->m_bDead = 1;
    ai->SetCollider(other);
    EXPECT_EQ(ai->m_pCollider, nullptr);
    EXPECT_EQ(other->m_refCount, 1);
    other->m_bDead = 0;
    ai->ClearCurrentDestination();
}

// Walk mode: 2 and 4 run, 1 and 3 walk, others by the run distance from the AI's position; a
// hint node target decides by its "run" key.
TEST(AiLocomotion, WalkModeChoice)
{
    objtest::cScene scene(kLocoRoom);
    cObjBaseAI* ai = QuietAI(scene, cVector3(10, 0, 10));
    ASSERT_NE(ai, nullptr);
    ai->m_vTargetPos = VectorAdd(ai->m_pos, cVector3(0, 0, 1));
    EXPECT_EQ(ai->GetWalkMode(2.0f, 4.0f), 1);
    EXPECT_EQ(ai->GetWalkMode(4.0f, 4.0f), 1);
    ai->m_vTargetPos = VectorAdd(ai->m_pos, cVector3(0, 0, 100));
    EXPECT_EQ(ai->GetWalkMode(3.0f, 4.0f), 0);
    EXPECT_EQ(ai->GetWalkMode(1.0f, 4.0f), 0);
    EXPECT_EQ(ai->GetWalkMode(0.0f, 100.0f), 1);
    EXPECT_EQ(ai->GetWalkMode(0.0f, 100.01f), 0);
    EXPECT_EQ(ai->GetWalkMode(2.5f, 100.01f), 0);
    cObjEntity* node = scene.Spawn("info_hintnode", cVector3(12, 1, 10), {{"run", "1"}});
    ASSERT_NE(node, nullptr);
    ai->SetTarget(node);
    EXPECT_EQ(ai->GetWalkMode(1.0f, 4.0f), 1);
    node->ParseKey("run", "0");
    EXPECT_EQ(ai->GetWalkMode(2.0f, 4.0f), 0);
    ai->ResetTarget();
}
