// Sliding doors, buttons, elevators and trains on a built level with the physics world: the
// door's cycle against its closed form, its touch and hurt rules and the stale toucher, trains
// along open and closed way-point chains, and the level builder's named brush models they use.
#include "LevelBuilder.h"
#include "WorldEntityTestSupport.h"
#include "entity/SaveLoad.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "game/GameProtocol.h"
#include "objects/level/WayPoint.h"
#include "objects/mover/BaseMover.h"
#include "objects/mover/ModelClock.h"
#include "physics/PhysicsObject.h"
#include "platform/MsgBox.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace movertest;

namespace
{
const float kDt = 1.0f / 60.0f;

// One room and the door's box (map units).
const char* const kRoom = "room 0 0 0 1024 256 1024\n";

std::string DoorModel(const char* name, float x0, float y0, float z0, float x1, float y1, float z1)
{
    char line[160];
    snprintf(line, sizeof line, "model %s %g %g %g %g %g %g\n", name, x0, y0, z0, x1, y1, z1);
    return line;
}

float Distance(const cVector3& a, const cVector3& b)
{
    return VectorSubtract(a, b).Length();
}
} // namespace

TEST(LevelBuilderModels, NamedBoxesBecomeBrushModelsBesideTheFixedOnes)
{
    tLevelDescription d;
    std::string error;
    ASSERT_EQ(ParseLevelDescription(std::string(kRoom) +
                                        "model door_a 100 0 200 164 128 208 metal\n"
                                        "model lift 0 0 0 10 10 10\n",
                                    d, error),
              1)
        << error;
    ASSERT_EQ(d.m_namedModels.size(), 2u);
    EXPECT_EQ(d.m_namedModels[0].m_shader, "metal");
    EXPECT_EQ(d.m_namedModels[1].m_shader, "door");
    tBuiltLevel built;
    ASSERT_EQ(cLevelBuilder().Build(d, built, error), 1) << error;
    ASSERT_EQ(built.m_models.size(), 5u);
    EXPECT_STREQ(built.m_models[3].m_name, "~door_a");
    EXPECT_EQ(built.m_models[3].m_position.x, 132.0f);
    EXPECT_EQ(built.m_models[3].m_bounds.m_min.z, 200.0f);
    EXPECT_EQ(built.m_models[3].m_bounds.m_max.y, 128.0f);
    EXPECT_STREQ(built.m_modelShaders.back().m_name, "door");
    // Refused: no name, a flat box, a name the record cannot hold.
    for (const char* bad : {"model\n", "model a 0 0 0 10 0 10\n",
                            "model aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa 0 0 0 1 1 1\n"})
    {
        tLevelDescription e;
        EXPECT_EQ(ParseLevelDescription(std::string(kRoom) + bad, e, error), 0) << bad;
    }
}

// A door 64 x 128 x 8 map units, 2 units a second up by its height less the lip: it opens,
// waits, fires its targets as it closes, closes, waits before it can be used again.
TEST(Movers, DoorCycleFollowsItsClosedForm)
{
    std::mt19937 random(44);
    for (int run = 0; run < 4; ++run)
    {
        const float speed = 1.0f + float(random() % 300) / 100.0f;
        const float frac = float(random() % 25) / 100.0f;
        const float size[3] = {0.64f, 1.28f, 0.4f};
        const float wait = 0.25f + float(random() % 100) / 100.0f;
        const float reactivate = 0.2f + float(random() % 60) / 100.0f;
        const int axis = run % 3;
        const float sign = run == 3 ? -1.0f : 1.0f;
        cWorld world(kRoom + DoorModel("door_a", 400, 40, 500, 464, 168, 540), {"Drs\\Hangar.wav"});
        cUseLog* bell = world.SpawnAs<cUseLog>("test_use_log", {{"target_name", "bell"}});
        char direction[64];
        snprintf(direction, sizeof direction, "%g %g %g", axis == 0 ? sign : 0.0f,
                 axis == 1 ? sign : 0.0f, axis == 2 ? sign : 0.0f);
        cObjDoor* door = world.SpawnAs<cObjDoor>(
            "obj_door", {{"model_name", "~door_a"},
                         {"position", Centre(400, 40, 500, 464, 168, 540)},
                         {"direction", direction},
                         {"speed", std::to_string(speed)},
                         {"lip", std::to_string(frac * size[axis])},
                         {"wait", std::to_string(wait)},
                         {"wait before reactivate", std::to_string(reactivate)},
                         {"target", "bell"},
                         {"use mode", "1"}});
        ASSERT_NE(door, nullptr);
        ASSERT_NE(bell, nullptr);
        world.Take();
        const cVector3 closed = door->m_pos;
        const float lip = frac * size[axis];
        const float stroke = size[axis] - lip;
        cVector3 open = closed;
        open[axis] += sign * stroke;
        EXPECT_LT(Distance(door->m_dest[1], open), 1e-4f);
        EXPECT_EQ(door->m_state, MOVER_STOPPED);

        door->Use(2, nullptr); // off while idle: nothing
        EXPECT_EQ(door->m_state, MOVER_STOPPED);
        door->Use(1, nullptr);
        EXPECT_EQ(door->m_state, MOVER_TRAVELLING);
        const std::vector<tMessage> start = world.Take();
        ASSERT_EQ(start.size(), 1u);
        EXPECT_EQ(start[0].m_id, SvMsg_PlaySoundWithEnt);
        EXPECT_EQ(start[0].m_cacheIndex, world.SoundIndex("Drs\\Hangar.wav"));
        EXPECT_EQ(start[0].m_entity, door->m_id);
        EXPECT_EQ(start[0].m_gain, 100);
        EXPECT_EQ(start[0].m_looping, 0);
        door->Use(1, nullptr); // on while moving: nothing
        EXPECT_TRUE(world.Take().empty());

        double opened = -1, closing = -1, closedAt = -1, idle = -1;
        for (int f = 0; f < 60 * 10 && idle < 0; ++f)
        {
            const int before = door->m_state, phase = door->m_point;
            world.Frame(kDt);
            if (before == MOVER_TRAVELLING && door->m_state == MOVER_WAITING && phase == 1)
            {
                opened = cWorld::s_time;
                EXPECT_LT(Distance(door->m_pos, open), 1e-3f);
            }
            if (phase == 1 && door->m_point == 2)
                closing = cWorld::s_time;
            if (before == MOVER_TRAVELLING && door->m_state == MOVER_WAITING && phase == 2)
            {
                closedAt = cWorld::s_time;
                EXPECT_LT(Distance(door->m_pos, closed), 1e-3f);
                // Used during its reactivation wait: nothing.
                door->Use(1, nullptr);
                EXPECT_EQ(door->m_state, MOVER_WAITING);
            }
            if (before != MOVER_STOPPED && door->m_state == MOVER_STOPPED)
                idle = cWorld::s_time;
        }
        // The joint holds the body at the end once it is within 0.1 of it; the door sees that
        // in its next update. The body's own weight acts along a vertical stroke, so a lift
        // gains a frame or two on its way down.
        const double travel = (stroke - 0.1) / speed + kDt;
        EXPECT_NEAR(opened, travel, 2.5 * kDt) << run;
        EXPECT_NEAR(closing - opened, wait, 1.5 * kDt) << run;
        EXPECT_NEAR(closedAt - closing, travel, 2.5 * kDt) << run;
        EXPECT_NEAR(idle - closedAt, reactivate, 1.5 * kDt) << run;
        // Targets fire as it starts to close, with the door's use mode and the door.
        ASSERT_EQ(bell->m_uses.size(), 1u);
        EXPECT_NEAR(bell->m_uses[0].m_time, closing - kDt, 1e-6); // stamped before the step
        EXPECT_EQ(bell->m_uses[0].m_mode, 1);
        EXPECT_EQ(bell->m_uses[0].m_activator, door);
        const std::vector<tMessage> later = world.Take();
        ASSERT_EQ(later.size(), 1u); // the closing sound
        EXPECT_EQ(later[0].m_id, SvMsg_PlaySoundWithEnt);
        EXPECT_EQ(door->m_point, 0);
    }
}

TEST(Movers, StopHoldsTheDoorAndStartResumesWithoutANewPhase)
{
    cWorld world(kRoom + DoorModel("door_a", 400, 40, 500, 464, 168, 508));
    cObjDoor* door =
        world.SpawnAs<cObjDoor>("obj_door", {{"model_name", "~door_a"},
                                             {"position", Centre(400, 40, 500, 464, 168, 508)},
                                             {"direction", "0 1 0"},
                                             {"speed", "1"},
                                             {"wait", "0.5"}});
    ASSERT_NE(door, nullptr);
    door->Use(3, nullptr);
    for (int f = 0; f < 30; ++f)
        world.Frame(kDt);
    door->Use(3, nullptr); // toggle while moving: stop where it is
    EXPECT_EQ(door->m_state, MOVER_STOPPED);
    const cVector3 held = door->m_pos;
    EXPECT_GT(held.y - door->m_dest[0].y, 0.4f);
    for (int f = 0; f < 30; ++f)
        world.Frame(kDt);
    EXPECT_LT(Distance(door->m_pos, held), 1e-3f);
    // Start: m_timer 0 is below the open wait, so it waits at the stop position first.
    door->Use(1, nullptr);
    EXPECT_EQ(door->m_state, MOVER_WAITING);
    EXPECT_EQ(door->m_point, 1);
    int frames = 0;
    while (door->m_state == MOVER_WAITING && frames < 100)
        world.Frame(kDt), ++frames;
    EXPECT_NEAR(frames * kDt, 0.5f, 1.5f * kDt);
    // Then Next of phase 1: it closes from where it stood.
    EXPECT_EQ(door->m_point, 2);
    while (door->m_state != MOVER_STOPPED && frames < 600)
        world.Frame(kDt), ++frames;
    EXPECT_LT(Distance(door->m_pos, door->m_dest[0]), 1e-3f);
}

TEST(Movers, DoorStaysOpenForGoodWithWaitMinusOne)
{
    cWorld world(kRoom + DoorModel("door_a", 400, 40, 500, 464, 168, 508));
    cUseLog* bell = world.SpawnAs<cUseLog>("test_use_log", {{"target_name", "bell"}});
    cObjDoor* door =
        world.SpawnAs<cObjDoor>("obj_door", {{"model_name", "~door_a"},
                                             {"position", Centre(400, 40, 500, 464, 168, 508)},
                                             {"direction", "0 2 0"},
                                             {"speed", "3"},
                                             {"lip", "0.25"},
                                             {"wait", "-1"},
                                             {"target", "bell"}});
    ASSERT_NE(door, nullptr);
    door->Use(1, nullptr);
    for (int f = 0; f < 120; ++f)
        world.Frame(kDt);
    EXPECT_EQ(door->m_bNoMove, 1);
    EXPECT_NEAR(door->m_pos.y - door->m_dest[0].y, 1.03f, 1e-3f);
    ASSERT_EQ(bell->m_uses.size(), 1u);
    EXPECT_EQ(bell->m_uses[0].m_mode, 3);
    door->Use(3, nullptr);
    cObjDoor::OnCollision(door, bell);
    for (int f = 0; f < 120; ++f)
        world.Frame(kDt);
    EXPECT_NEAR(door->m_pos.y - door->m_dest[0].y, 1.03f, 1e-3f);
    EXPECT_EQ(bell->m_uses.size(), 1u);
}

// Touches work as uses ON through the activator filter; a toucher removed before the door's
// update is nobody.
TEST(Movers, TouchesPassTheFilterAndAGoneToucherIsNobody)
{
    cWorld world(kRoom + DoorModel("door_a", 400, 40, 500, 464, 168, 508));
    cObjDoor* door =
        world.SpawnAs<cObjDoor>("obj_door", {{"model_name", "~door_a"},
                                             {"position", Centre(400, 40, 500, 464, 168, 508)},
                                             {"direction", "1 0 0"},
                                             {"target_name", "door1"}});
    cUseLog* stranger = world.SpawnAs<cUseLog>("test_use_log", {{"target", "DOOR1"}});
    cUseLog* friendly = world.SpawnAs<cUseLog>("test_use_log", {{"target", "door10,x"}});
    ASSERT_TRUE(door && stranger && friendly);
    cObjDoor::OnCollision(door, stranger); // the letter case counts
    world.Frame(kDt);
    EXPECT_EQ(door->m_state, MOVER_STOPPED);
    cObjDoor::OnCollision(door, nullptr);
    world.Frame(kDt);
    EXPECT_EQ(door->m_state, MOVER_STOPPED);
    cObjDoor::OnCollision(door, friendly);
    world.Manager().RemoveEntity2(friendly, 1);
    world.Frame(kDt);
    EXPECT_EQ(door->m_state, MOVER_STOPPED);
    cUseLog* again = world.SpawnAs<cUseLog>("test_use_log", {{"target", "door10"}});
    cObjDoor::OnCollision(door, again);
    world.Frame(kDt);
    EXPECT_EQ(door->m_state, MOVER_TRAVELLING);
}

TEST(Movers, ABrokenDoorOpensOnEveryHit)
{
    cWorld world(kRoom + DoorModel("door_a", 400, 40, 500, 464, 168, 508));
    cObjDoor* never =
        world.SpawnAs<cObjDoor>("obj_door", {{"model_name", "~door_a"},
                                             {"position", Centre(400, 40, 500, 464, 168, 508)},
                                             {"direction", "1 0 0"}});
    cObjDoor* door =
        world.SpawnAs<cObjDoor>("obj_door", {{"model_name", "~door_a"},
                                             {"position", Centre(400, 40, 500, 464, 168, 508)},
                                             {"direction", "1 0 0"},
                                             {"health", "30"},
                                             {"wait", "0.1"},
                                             {"wait before reactivate", "0.1"}});
    ASSERT_TRUE(never && door);
    const cVector3 zero(0, 0, 0);
    never->Hurt(50, nullptr, nullptr, zero, zero, 1);
    EXPECT_EQ(never->m_state, MOVER_STOPPED); // health 0 from the start: never opened by hits
    door->Hurt(20, nullptr, nullptr, zero, zero, 1);
    EXPECT_EQ(door->m_state, MOVER_STOPPED);
    door->Hurt(20, nullptr, nullptr, zero, zero, 1);
    EXPECT_EQ(door->m_bCanOpenOnHurt, 1);
    EXPECT_EQ(door->m_state, MOVER_TRAVELLING);
    for (int f = 0; f < 400 && !(door->m_state == MOVER_STOPPED && door->m_point == 0); ++f)
        world.Frame(kDt);
    ASSERT_EQ(door->m_state, MOVER_STOPPED);
    door->Hurt(1, nullptr, nullptr, zero, zero, 1);
    EXPECT_EQ(door->m_state, MOVER_TRAVELLING);
}

// Trains along random open and closed chains: arrival order, the departed way point's speed,
// the reached one's wait, associated targets fired at departure with the train as activator.
TEST(Movers, TrainsFollowTheirChains)
{
    std::mt19937 random(7);
    for (int run = 0; run < 4; ++run)
    {
        const bool loop = run % 2 == 0;
        const int count = 3 + run;
        cWorld world(std::string(kRoom) + "model train_a 100 40 100 164 104 164\n",
                     {"fx\\train.wav"});
        cUseLog* horn = world.SpawnAs<cUseLog>("test_use_log", {{"target_name", "horn"}});
        std::vector<cObjWayPoint*> points;
        std::vector<float> speeds, waits;
        for (int i = 0; i < count; ++i)
        {
            const float x = 200.0f + 150.0f * float(i), z = 300.0f + 90.0f * float(i % 2);
            speeds.push_back(i == 1 ? 0.0f : 1.0f + float(random() % 200) / 100.0f);
            waits.push_back(float(random() % 3) * 0.25f);
            char pos[64];
            snprintf(pos, sizeof pos, "%g 72 %g", x, z);
            const std::string next = (i + 1 < count) ? "wp" + std::to_string(i + 1)
                                     : loop          ? "wp0"
                                                     : "";
            std::vector<std::pair<std::string, std::string>> keys = {
                {"position", pos},
                {"target_name", "wp" + std::to_string(i)},
                {"speed", std::to_string(speeds.back())},
                {"wait", std::to_string(waits.back())}};
            if (!next.empty())
                keys.push_back({"target", next});
            if (i == 1)
                keys.push_back({"asociated target", "horn"}),
                    keys.push_back({"asociated use mode", "2"});
            points.push_back(world.SpawnAs<cObjWayPoint>("info_way_point", keys));
            ASSERT_NE(points.back(), nullptr);
        }
        cObjTrain* train = world.SpawnAs<cObjTrain>(
            "obj_train", {{"model_name", "~train_a"},
                          {"position", Centre(100, 40, 100, 164, 104, 164)},
                          {"target", "wp0"},
                          {"speed", "1.5"}});
        ASSERT_NE(train, nullptr);
        EXPECT_EQ(train->m_state, MOVER_PLACE_START);
        world.Frame(kDt);
        EXPECT_LT(Distance(train->m_pos, points[0]->m_pos), 0.05f);
        ASSERT_EQ(train->m_state, MOVER_TRAVELLING);
        const std::vector<tMessage> hum = world.Take();
        ASSERT_EQ(hum.size(), 1u);
        EXPECT_EQ(hum[0].m_looping, 1);
        // Closed form of the ride: leg i from point i to i+1 at the speed of point i (0 keeps
        // the speed), then the wait of point i+1.
        float expectSpeed = 1.5f;
        double t = 0.0, departedHorn = -1.0;
        std::vector<double> arrivals;
        const int legs = loop ? count + 1 : count - 1;
        for (int leg = 0; leg < legs; ++leg)
        {
            const int from = leg % count, to = (leg + 1) % count;
            if (speeds[size_t(from)] > 0.0f)
                expectSpeed = speeds[size_t(from)];
            if (from == 1 && departedHorn < 0)
                departedHorn = t;
            t += (Distance(points[size_t(from)]->m_pos, points[size_t(to)]->m_pos) - 0.1) /
                 expectSpeed;
            arrivals.push_back(t);
            // Seen in the next update; the wait counts from there, at least one frame.
            t += kDt + std::max(double(kDt), double(waits[size_t(to)]));
        }
        std::vector<double> seen;
        std::vector<int> order;
        for (int f = 0; f < int((t + 2.0) * 60.0) && seen.size() < arrivals.size(); ++f)
        {
            const int before = train->m_state;
            world.Frame(kDt);
            if (before == MOVER_TRAVELLING && train->m_state == MOVER_WAITING)
            {
                seen.push_back(cWorld::s_time - kDt);
                int nearest = 0;
                for (int i = 1; i < count; ++i)
                    if (Distance(train->m_pos, points[size_t(i)]->m_pos) <
                        Distance(train->m_pos, points[size_t(nearest)]->m_pos))
                        nearest = i;
                order.push_back(nearest);
            }
        }
        ASSERT_EQ(seen.size(), arrivals.size()) << run;
        for (size_t i = 0; i < seen.size(); ++i)
        {
            EXPECT_NEAR(seen[i], arrivals[i], 2.5 * kDt * double(i + 1)) << run << " leg " << i;
            EXPECT_EQ(order[i], int(i + 1) % count) << run;
        }
        ASSERT_FALSE(horn->m_uses.empty());
        EXPECT_EQ(horn->m_uses[0].m_mode, 2);
        EXPECT_EQ(horn->m_uses[0].m_activator, train);
        EXPECT_NEAR(horn->m_uses[0].m_time, departedHorn, 5 * kDt);
        if (!loop)
        {
            for (int f = 0; f < 200; ++f)
                world.Frame(kDt);
            EXPECT_EQ(train->m_state, MOVER_STOPPED);
            EXPECT_LT(Distance(train->m_pos, points.back()->m_pos), 0.05f);
            bool stopped = false;
            for (const tMessage& m : world.Take())
                stopped |= m.m_id == SvMsg_StopLoopingSound;
            EXPECT_TRUE(stopped);
        }
    }
}

TEST(Movers, TrainWithATargetNameWaitsAndOneHeadingForANonWayPointStops)
{
    cWorld world(std::string(kRoom) + "model train_a 100 40 100 164 104 164\n");
    world.Spawn("info_way_point",
                {{"position", "300 72 300"}, {"target_name", "a"}, {"target", "b"}});
    cObjEntity* lamp =
        world.Spawn("test_use_log", {{"position", "600 72 300"}, {"target_name", "b"}});
    cObjTrain* train =
        world.SpawnAs<cObjTrain>("obj_train", {{"model_name", "~train_a"},
                                               {"position", Centre(100, 40, 100, 164, 104, 164)},
                                               {"target", "a"},
                                               {"target_name", "t1"}});
    ASSERT_TRUE(train && lamp);
    world.Frame(kDt);
    EXPECT_EQ(train->m_state, MOVER_STOPPED);
    EXPECT_LT(Distance(train->m_pos, cVector3(3, 0.72f, 3)), 0.05f);
    {
        // The assertion asks; the headless answer raises the error report, which the server
        // frame's guard would catch. Answered "go on", the train logs and stops.
        const std::string error = modeltest::ErrorOf([&] { train->Use(1, nullptr); });
        EXPECT_NE(error.find("ASSERTION FAILED"), std::string::npos) << error;
    }
    {
        // Answered "go on", the train logs the names and stops as at the end of an open chain.
        SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 1);
        modeltest::cLogCapture log;
        train->Use(1, nullptr);
        SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 0);
        EXPECT_TRUE(log.Contains("its next stop 'b' is a 'test_use_log', not a way point"))
            << log.Text();
    }
    EXPECT_EQ(train->m_state, MOVER_STOPPED);
    for (int f = 0; f < 60; ++f)
        world.Frame(kDt);
    EXPECT_LT(Distance(train->m_pos, cVector3(3, 0.72f, 3)), 0.05f);
}

// The way point a train left is removed while it travels: at its next departure there is no
// last way point (no associated target, no speed), and it goes on along its target text.
TEST(Movers, ATrainWhoseLastWayPointWentGoesOn)
{
    cWorld world(std::string(kRoom) + "model train_a 100 40 100 164 104 164\n");
    cUseLog* horn = world.SpawnAs<cUseLog>("test_use_log", {{"target_name", "horn"}});
    world.Spawn("info_way_point",
                {{"position", "300 72 300"}, {"target_name", "a"}, {"target", "b"}});
    cObjEntity* b = world.Spawn("info_way_point", {{"position", "400 72 300"},
                                                   {"target_name", "b"},
                                                   {"target", "c"},
                                                   {"speed", "5"},
                                                   {"asociated target", "horn"}});
    cObjEntity* c =
        world.Spawn("info_way_point", {{"position", "500 72 300"}, {"target_name", "c"}});
    cObjTrain* train =
        world.SpawnAs<cObjTrain>("obj_train", {{"model_name", "~train_a"},
                                               {"position", Centre(100, 40, 100, 164, 104, 164)},
                                               {"target", "a"},
                                               {"speed", "2"}});
    ASSERT_TRUE(horn && b && c && train);
    world.Frame(kDt);
    world.Frame(kDt);
    EXPECT_EQ(train->GetLastTarget(), b);
    world.Manager().RemoveEntity2(b, 1);
    EXPECT_EQ(train->GetLastTarget(), nullptr);
    for (int f = 0; f < 240; ++f)
        world.Frame(kDt);
    EXPECT_LT(Distance(train->m_pos, c->m_pos), 0.05f);
    EXPECT_TRUE(horn->m_uses.empty());
    EXPECT_FLOAT_EQ(train->m_speed, 2.0f);
}

// The frames of doors, trains, props, ladders and bands allocate nothing.
TEST(Movers, FramesAllocateNothing)
{
    cWorld world(std::string(kRoom) + "model door_a 400 40 500 464 168 540\n" +
                 "model train_a 100 40 100 164 104 164\nmodel crate_a 600 100 600 632 132 632\n" +
                 "model band_a 100 0 800 900 16 864\n");
    world.Spawn("info_way_point",
                {{"position", "300 72 300"}, {"target_name", "a"}, {"target", "b"}});
    world.Spawn("info_way_point",
                {{"position", "600 72 300"}, {"target_name", "b"}, {"target", "a"}});
    world.Spawn("info_pivot_point", {{"position", "1000 8 832"}, {"target_name", "east"}});
    auto* door =
        world.SpawnAs<cObjDoor>("obj_door", {{"model_name", "~door_a"},
                                             {"position", Centre(400, 40, 500, 464, 168, 540)},
                                             {"direction", "0 1 0"},
                                             {"wait", "0.2"},
                                             {"wait before reactivate", "0.1"}});
    ASSERT_NE(world.Spawn("obj_train", {{"model_name", "~train_a"},
                                        {"position", Centre(100, 40, 100, 164, 104, 164)},
                                        {"target", "a"}}),
              nullptr);
    ASSERT_NE(world.Spawn("obj_movable", {{"model_name", "~crate_a"}, {"position", "616 116 616"}}),
              nullptr);
    ASSERT_NE(world.Spawn("obj_rolling_band", {{"model_name", "~band_a"},
                                               {"position", Centre(100, 0, 800, 900, 16, 864)},
                                               {"pivot", "east"}}),
              nullptr);
    ASSERT_NE(door, nullptr);
    // Warm up (the physics' tables grow to their working size), then count.
    for (int f = 0; f < 120; ++f)
        world.Frame(kDt);
    // The entities' updates are counted; the physics step and the level's relinks (the server's
    // part of the frame) are not.
    SetMemoryStatistics(1);
    int64_t mallocs = 0, news = 0;
    cObjManager& manager = world.Manager();
    for (int f = 0; f < 1000; ++f)
    {
        const tMemoryStatistics before = GetMemoryStatistics();
        if (f % 100 == 0)
            door->Use(1, nullptr);
        for (int i = 0; i < manager.m_nEntities; ++i)
            if (cObjEntity* e = manager.GetEntity(i))
                e->Update(kDt);
        const tMemoryStatistics after = GetMemoryStatistics();
        mallocs += after.m_smalloc - before.m_smalloc;
        news += after.m_snew - before.m_snew;
        world.Scene().m_phys.Update(kDt);
        world.Scene().Relink();
    }
    EXPECT_EQ(mallocs, 0);
    EXPECT_EQ(news, 0);
}

// A door saved on its way and loaded into a fresh door: the phase, timers, ends, speed and the
// joint (named by the physics world's slot) come back; the pending toucher goes as a reference.
TEST(Movers, ASavedDoorLoadsItsPhaseAndJoint)
{
    cWorld world(kRoom + DoorModel("door_a", 400, 40, 500, 464, 168, 508));
    cObjDoor* door =
        world.SpawnAs<cObjDoor>("obj_door", {{"model_name", "~door_a"},
                                             {"position", Centre(400, 40, 500, 464, 168, 508)},
                                             {"direction", "0 1 0"},
                                             {"lip", "0.25"},
                                             {"team", "1"},
                                             {"lock", "1"}});
    cUseLog* toucher = world.SpawnAs<cUseLog>("test_use_log", {});
    ASSERT_TRUE(door && toucher);
    door->Use(1, nullptr);
    for (int f = 0; f < 20; ++f)
        world.Frame(kDt);
    cObjDoor::OnCollision(door, toucher);
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    SetSaveLoadManager(&world.Manager());
    BuildReferenceList();
    ASSERT_EQ(door->Save(file), 1);
    rewind(file);
    // The loaded door takes over the saved one's body (a game load makes every entity afresh).
    door->m_physModel->m_entity = nullptr;
    auto* loaded = static_cast<cObjDoor*>(world.Manager().CreateEntity("obj_door", 0));
    ASSERT_GE(world.Manager().AddEntity(loaded), 0);
    ASSERT_EQ(loaded->Load(file), 1);
    RelinkEntityReferences();
    ClearReferenceList();
    fclose(file);
    EXPECT_EQ(loaded->m_joint, door->m_joint);
    EXPECT_EQ(loaded->m_state, door->m_state);
    EXPECT_EQ(loaded->m_point, DOOR_OPEN);
    EXPECT_EQ(loaded->m_timer, door->m_timer);
    EXPECT_EQ(loaded->m_delayTime, door->m_delayTime);
    EXPECT_EQ(loaded->m_bTargetReached, 0);
    EXPECT_EQ(loaded->m_vectSpeed.y, door->m_vectSpeed.y);
    EXPECT_EQ(loaded->m_dest[0].y, door->m_dest[0].y);
    EXPECT_EQ(loaded->m_dest[1].y, door->m_dest[1].y);
    EXPECT_EQ(loaded->m_lip, 0.25f);
    EXPECT_EQ(loaded->m_team, 1);
    EXPECT_EQ(loaded->m_lock, 1);
    EXPECT_EQ(loaded->m_physModel, door->m_physModel);
    // One owner of the body and the joint: the saved door goes without them.
    door->m_physModel = nullptr;
    door->m_joint = nullptr;
    world.Manager().RemoveEntity2(door, 1);
    // The loaded toucher becomes a reference and is used; the door goes on to its open end.
    world.Frame(kDt);
    EXPECT_FALSE(loaded->m_objectHitDoor.IsSet());
    for (int f = 0; f < 120 && loaded->m_state != MOVER_WAITING; ++f)
        world.Frame(kDt);
    EXPECT_EQ(loaded->m_point, DOOR_OPEN);
    EXPECT_NEAR(loaded->m_pos.y - loaded->m_dest[0].y, 1.28f - 0.25f, 1e-3f);
}

// Doors and props run the model entity's update in line when they have no model: it must then
// only move the entity clock. The full update of a model-less model entity changes no byte of the
// entity but the clock's, and moves the clock as the in-line path does.
TEST(Movers, AModelLessModelEntitysUpdateOnlyRunsItsClock)
{
    cObjEntity* full = CreatecObjEntityModel();
    cObjEntity* inLine = CreatecObjEntityModel();
    auto* model = static_cast<cObjEntityModel*>(full);
    ASSERT_EQ(model->m_model, nullptr);
    const auto* bytes = reinterpret_cast<const uint8_t*>(model);
    const size_t clockAt = size_t(reinterpret_cast<const uint8_t*>(&model->m_lifeTime) - bytes);
    std::vector<uint8_t> before(bytes, bytes + sizeof(cObjEntityModel));
    for (float dt : {kDt, 0.25f, 1e-7f})
    {
        model->m_lifeTime = 3.0;
        static_cast<cObjEntityModel*>(inLine)->m_lifeTime = 3.0;
        before.assign(bytes, bytes + sizeof(cObjEntityModel));
        full->Update(dt);
        UpdateModelEntity(*static_cast<cObjEntityModel*>(inLine), dt);
        for (size_t i = 0; i < sizeof(cObjEntityModel); ++i)
        {
            if (i >= clockAt && i < clockAt + sizeof(double))
                continue;
            ASSERT_EQ(bytes[i], before[i]) << "byte " << i << ", dt " << dt;
        }
        EXPECT_EQ(model->m_lifeTime, static_cast<cObjEntityModel*>(inLine)->m_lifeTime) << dt;
        EXPECT_GT(model->m_lifeTime, 3.0) << dt;
    }
    full->InternalRelease();
    inLine->InternalRelease();
}
