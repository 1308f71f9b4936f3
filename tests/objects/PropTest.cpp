// Hinged and wind doors, movable and breakable props, ladders and rolling bands on a built level
// with the physics world: the lock, team and 2 s rules on the replaced tick clock, the two lever
// arms, a massless door, gusts, impact and splash sounds with their guards, picking and the
// stale carrier, ladders with and without a model, and a band carrying a crate to its pivot.
#include "WorldEntityTestSupport.h"
#include "game/GameProtocol.h"
#include "objects/level/WayPoint.h"
#include "objects/mover/LadderBand.h"
#include "objects/mover/Movable.h"
#include "objects/mover/RotatingDoor.h"
#include "physics/Joint.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "platform/Crt.h"
#include "support/GameTestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace movertest;

namespace
{
const float kDt = 1.0f / 60.0f;
const char* const kRoom = "room 0 0 0 1024 256 1024\n";
// A door 64 wide, 128 high, 8 thick; its hinge 32 to the left.
const char* const kDoor = "model door_a 400 0 500 464 128 508\n";

std::vector<std::pair<std::string, std::string>>
DoorKeys(std::vector<std::pair<std::string, std::string>> more = {})
{
    std::vector<std::pair<std::string, std::string>> keys = {
        {"model_name", "~door_a"},
        {"position", Centre(400, 0, 500, 464, 128, 508)},
        {"pivot", "hinge"},
        {"mass", "20"}};
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

bool Finite(const cVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

TEST(RotatingDoors, LockTeamAndTwoSecondRules)
{
    cWorld world(std::string(kRoom) + kDoor);
    gametest::cTicks ticks; // after the scene's own clock
    world.Spawn("info_pivot_point", {{"position", "400 64 504"}, {"target_name", "hinge"}});
    auto* door = world.SpawnAs<cObjRotatingDoor>("obj_rotating_door",
                                                 DoorKeys({{"rlock", "1"}, {"rteam", "0"}}));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->m_rlock, RDOOR_LOCK_PENDING);
    EXPECT_NEAR(door->m_hingePoint.x, 4.0f, 1e-5f);
    EXPECT_EQ(door->m_hingeAxis.y, 1.0f);
    world.Frame(kDt);
    EXPECT_EQ(door->m_rlock, RDOOR_LOCKED);
    EXPECT_EQ(door->m_physModel->m_body->m_invMass, 0.0f); // held fixed
    cObjEntity* player = world.Spawn("obj_player", {{"position", "100 0 100"}});
    cObjEntity* other = world.Spawn("test_use_log", {});
    ASSERT_TRUE(player && other);

    door->Use(1, other); // within 2 s of the spawn: nothing
    EXPECT_EQ(door->m_rlock, RDOOR_LOCKED);
    gametest::cTicks::Advance(2000);
    door->Use(1, player); // a player of no team while locked for team 0: refused
    EXPECT_EQ(door->m_rlock, RDOOR_LOCKED);
    door->Use(1, other); // any non-player: unlocks
    EXPECT_EQ(door->m_rlock, RDOOR_UNLOCKED);
    gametest::cTicks::Advance(1999);
    door->Use(1, player);
    EXPECT_EQ(door->m_rlock, RDOOR_UNLOCKED);
    gametest::cTicks::Advance(1);
    door->Use(1, player); // another team's player may lock it...
    EXPECT_EQ(door->m_rlock, RDOOR_LOCKED);
    gametest::cTicks::Advance(5000);
    door->Use(1, player); // ...but not unlock it
    EXPECT_EQ(door->m_rlock, RDOOR_LOCKED);

    // Broken, a hit frees it without renewing the use clock; a use can lock it again.
    const cVector3 zero(0, 0, 0);
    door->Hurt(500, other, other, zero, zero, 1);
    EXPECT_EQ(door->m_health, 0.0f);
    door->Hurt(1, other, other, zero, zero, 1);
    EXPECT_EQ(door->m_rlock, RDOOR_UNLOCKED);
    door->Use(1, other);
    EXPECT_EQ(door->m_rlock, RDOOR_LOCKED);
}

// A shot near the free edge turns the door more than one near the hinge: equal pushes across the
// door at 0.9 and 0.2 of its width from the hinge turn it as a rigid door on its hinge would, in
// the ratio of their lever arms. A push from the other side turns it the other way.
TEST(RotatingDoors, HitsTurnTheDoorByTheirLeverArms)
{
    // The door of kDoor lifted off the floor, so that only the hinge holds it. The pushes keep
    // the door between the speed at which it sleeps and the one above which its hinge brakes
    // harder than in proportion, over the frames measured.
    const char* const kHung = "model door_a 400 10 500 464 138 508\n";
    const float hingeX = 4.0f, hingeZ = 5.04f, width = 0.64f;
    struct tHit
    {
        float at;    // of the width, from the hinge
        float along; // the push's z direction
        float turned = 0.0f;
    };
    tHit hits[] = {{0.9f, 1.0f}, {0.2f, 1.0f}, {0.9f, -1.0f}};
    for (tHit& hit : hits)
    {
        cWorld world(std::string(kRoom) + kHung);
        world.Spawn("info_pivot_point", {{"position", "400 74 504"}, {"target_name", "hinge"}});
        auto* door = world.SpawnAs<cObjRotatingDoor>(
            "obj_rotating_door", {{"model_name", "~door_a"},
                                  {"position", Centre(400, 10, 500, 464, 138, 508)},
                                  {"pivot", "hinge"},
                                  {"mass", "20"}});
        ASSERT_NE(door, nullptr);
        world.Frame(kDt);
        const cPhysObj* body = door->m_physModel->m_body;
        auto angle = [&]() { return atan2f(body->m_pos.z - hingeZ, body->m_pos.x - hingeX); };
        const float start = angle();
        door->Impulse(cVector3(hingeX + hit.at * width, body->m_pos.y, hingeZ - 0.04f * hit.along),
                      cVector3(0.0f, 0.0f, hit.along), 0.085f);
        for (int f = 0; f < 6; ++f)
            world.Frame(kDt);
        hit.turned = angle() - start;
        EXPECT_TRUE(Finite(body->m_pos));
    }
    ASSERT_GT(hits[1].turned, 0.001f);
    EXPECT_NEAR(hits[0].turned / hits[1].turned, 0.9f / 0.2f, 0.2f * 0.9f / 0.2f);
    EXPECT_NEAR(hits[2].turned, -hits[0].turned, 0.2f * hits[0].turned);
}

TEST(RotatingDoors, AMasslessDoorStaysFinite)
{
    cWorld world(std::string(kRoom) + kDoor);
    auto* massless = world.SpawnAs<cObjRotatingDoor>("obj_rotating_door",
                                                     DoorKeys({{"mass", "0"}, {"pivot", "none"}}));
    ASSERT_NE(massless, nullptr);
    // No pivot of that name: the hinge one unit along -x.
    EXPECT_NEAR(massless->m_hingePoint.x, massless->m_pos.x - 1.0f, 1e-5f);
    for (int f = 0; f < 600; ++f)
    {
        if (f == 10)
            massless->Impulse(massless->m_pos, cVector3(1, 0, 0), 5.0f);
        world.Frame(kDt);
    }
    EXPECT_TRUE(Finite(massless->m_physModel->m_body->m_pos));
    EXPECT_TRUE(Finite(massless->m_pos));
}

TEST(RotatingDoors, WindGustsComeAfterFourFifthsOfTheTimerAndStopWhenOff)
{
    cWorld world(std::string(kRoom) + kDoor);
    world.Spawn("info_pivot_point", {{"position", "400 64 504"}, {"target_name", "hinge"}});
    auto* wind = world.SpawnAs<cObjWindDoor>("obj_wind_door",
                                             DoorKeys({{"impulse", "2"}, {"timer", "0.5"}}));
    ASSERT_NE(wind, nullptr);
    EXPECT_NEAR(wind->m_windDirection.x, 1.0f, 1e-5f);
    srand(5);
    std::vector<double> pushes;
    float lastClock = 0.0f;
    auto run = [&](int frames)
    {
        for (int f = 0; f < frames; ++f)
        {
            world.Frame(kDt);
            if (wind->m_windClock < lastClock)
                pushes.push_back(cWorld::s_time);
            lastClock = wind->m_windClock;
        }
    };
    run(120); // off: the clock never runs
    EXPECT_TRUE(pushes.empty());
    EXPECT_EQ(wind->m_windClock, 0.0f);
    wind->Use(1, nullptr);
    run(600);
    ASSERT_GE(pushes.size(), 10u);
    for (size_t i = 1; i < pushes.size(); ++i)
    {
        EXPECT_GE(pushes[i] - pushes[i - 1], 0.4 - 1e-6);
        EXPECT_LE(pushes[i] - pushes[i - 1], 0.4 + 12 * kDt); // a draw of one half a frame
    }
    wind->Use(3, nullptr);
    const size_t count = pushes.size();
    run(120);
    EXPECT_EQ(pushes.size(), count);
}

TEST(RotatingDoors, CreaksNeedASpeedJumpAndAnOldEnoughClock)
{
    cWorld world(std::string(kRoom) + kDoor,
                 {"Drs\\wood1.wav", "Drs\\wood2.wav", "Drs\\wood3.wav", "Drs\\wood4.wav"});
    world.Spawn("info_pivot_point", {{"position", "400 64 504"}, {"target_name", "hinge"}});
    auto* door = world.SpawnAs<cObjRotatingDoor>("obj_rotating_door", DoorKeys());
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->m_nSounds, 4);
    world.Take();
    cPhysObj* body = door->m_physModel->m_body;
    // Young: a jump of 2 makes no creak but the speed is remembered.
    door->m_lifeTime = 1.0;
    body->m_linVel = cVector3(2.0f, 0.0f, 0.0f);
    door->Update(kDt);
    EXPECT_TRUE(world.Take().empty());
    EXPECT_FLOAT_EQ(door->m_fLastSpd, 2.0f);
    // Old enough, a jump above 0.8 + 0.594: a creak at the hinge, kind 4, and the clock restarts.
    door->m_lifeTime = 2.0;
    body->m_linVel = cVector3(3.5f, 0.0f, 0.0f);
    door->Update(kDt);
    std::vector<tMessage> m = world.Take();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].m_id, SvMsg_PlaySound);
    EXPECT_EQ(m[0].m_gain, 100);
    EXPECT_NEAR(m[0].m_pos.x, door->m_hingePoint.x, 1e-5f);
    EXPECT_LT(door->m_lifeTime, 0.1);
    // A steady speed never creaks.
    door->m_lifeTime = 2.0;
    door->Update(kDt);
    EXPECT_TRUE(world.Take().empty());
}

// ---------------------------------------------------------------------------------------------
// Props.

namespace
{
const char* const kPool = "room 0 0 0 1024 256 1024\n"
                          "water 512 0 0 1024 96 1024\n"
                          "contents 2 1\n";
std::string Crate(const char* name, float x, float y, float z)
{
    char line[128];
    snprintf(line, sizeof line, "model %s %g %g %g %g %g %g crate\n", name, x - 16, y - 16, z - 16,
             x + 16, y + 16, z + 16);
    return line;
}
std::string Pos(float x, float y, float z)
{
    char text[64];
    snprintf(text, sizeof text, "%g %g %g", x, y, z);
    return text;
}
const std::vector<std::string> kPropSounds = {
    "Rollover\\Wood1.wav",  "Rollover\\Wood2.wav",  "Rollover\\Wood3.wav",  "Rollover\\Wood4.wav",
    "Rollover\\Water1.wav", "Rollover\\Water2.wav", "Rollover\\Water3.wav", "Brk\\device1.wav"};
} // namespace

TEST(Props, KnocksFollowMassAndWaitForTheGuards)
{
    int loud[2] = {-1, -1};
    for (int k = 0; k < 2; ++k)
    {
        cWorld world(std::string(kRoom) + Crate("crate_a", 200, 200, 200), kPropSounds);
        auto* crate =
            world.SpawnAs<cObjBaseMovable>("obj_movable", {{"model_name", "~crate_a"},
                                                           {"position", Pos(200, 200, 200)},
                                                           {"mass", k == 0 ? "5" : "20"}});
        ASSERT_NE(crate, nullptr);
        // Old enough to knock.
        crate->m_lifeTime = 10.0;
        world.Take();
        for (int f = 0; f < 240 && loud[k] < 0; ++f)
        {
            world.Frame(kDt);
            for (const tMessage& m : world.Take())
                if (m.m_id == SvMsg_PlaySound)
                    loud[k] = m.m_gain;
        }
        EXPECT_GE(loud[k], 20) << k;
        EXPECT_LE(loud[k], 100) << k;
    }
    EXPECT_GT(loud[1], loud[0]);

    // Young crates fall silently.
    cWorld world(std::string(kRoom) + Crate("crate_a", 200, 200, 200), kPropSounds);
    auto* young = world.SpawnAs<cObjBaseMovable>(
        "obj_movable",
        {{"model_name", "~crate_a"}, {"position", Pos(200, 200, 200)}, {"mass", "20"}});
    ASSERT_NE(young, nullptr);
    world.Take();
    int sounds = 0;
    for (int f = 0; f < 240; ++f)
    {
        world.Frame(kDt);
        sounds += int(world.Take().size());
    }
    EXPECT_EQ(sounds, 0);
}

TEST(Props, SplashesShareTheirSoundGap)
{
    cWorld world(kPool + Crate("crate_a", 700, 200, 300) + Crate("crate_b", 800, 200, 600),
                 kPropSounds);
    gametest::cTicks ticks(1000000); // after the scene's own clock
    auto* a = world.SpawnAs<cObjBaseMovable>(
        "obj_movable",
        {{"model_name", "~crate_a"}, {"position", Pos(700, 200, 300)}, {"mass", "5"}});
    auto* b = world.SpawnAs<cObjBaseMovable>(
        "obj_movable",
        {{"model_name", "~crate_b"}, {"position", Pos(800, 200, 600)}, {"mass", "5"}});
    ASSERT_TRUE(a && b);
    world.Take();
    int effects = 0, splashes = 0;
    for (int f = 0; f < 240; ++f)
    {
        world.Frame(kDt); // the tick clock stands still: one gap for both crates
        for (const tMessage& m : world.Take())
        {
            if (m.m_id == SvMsg_FX)
            {
                ++effects;
                EXPECT_EQ(m.m_type, 7);
                EXPECT_NEAR(m.m_pos.y, 0.96f + 0.008f, 0.02f);
                EXPECT_EQ(m.m_dir.x, -90.0f);
            }
            splashes += m.m_id == SvMsg_PlaySound;
        }
    }
    EXPECT_EQ(effects, 2);
    EXPECT_EQ(splashes, 1);
}

TEST(Props, OnlyPlayersPickAndABrokenOrGoneCarrierLetsGo)
{
    cWorld world(std::string(kRoom) + Crate("crate_a", 200, 16, 200) +
                     Crate("crate_b", 300, 16, 300),
                 kPropSounds);
    auto* crate = world.SpawnAs<cObjBaseMovable>(
        "obj_movable", {{"model_name", "~crate_a"}, {"position", Pos(200, 16, 200)}});
    auto* fixed = world.SpawnAs<cObjBreakable>(
        "obj_breakable", {{"model_name", "~crate_b"}, {"position", Pos(300, 16, 300)}});
    cObjEntity* player = world.Spawn("obj_player", {{"position", "100 0 100"}});
    cObjEntity* second = world.Spawn("obj_player", {{"position", "150 0 100"}});
    cObjEntity* other = world.Spawn("test_use_log", {});
    ASSERT_TRUE(crate && fixed && player && second && other);
    EXPECT_EQ(fixed->m_physModel->m_body->m_invMass, 0.0f);
    EXPECT_EQ(crate->PickBy(other), 0);
    EXPECT_EQ(crate->PickBy(nullptr), 0);
    EXPECT_EQ(fixed->PickBy(player), 0);
    EXPECT_EQ(crate->PickBy(player), 1);
    EXPECT_EQ(crate->PickBy(second), 0);
    crate->DropBy(player);
    EXPECT_EQ(crate->PickBy(second), 1);
    // The carrier goes away: the crate breaks without anybody to drop it.
    world.Manager().RemoveEntity2(second, 1);
    EXPECT_EQ(crate->GetPicker(), nullptr);
    const cVector3 zero(0, 0, 0);
    crate->Hurt(200, other, other, zero, zero, 1);
    EXPECT_EQ(crate->m_bDead, 1);
    // A breakable never knocks, even old and in contact with the floor.
    fixed->m_lifeTime = 10.0;
    fixed->m_fCollisionTime = 1.0f;
    world.Take();
    fixed->Collision();
    EXPECT_TRUE(world.Take().empty());
    fixed->Hurt(200, other, other, zero, zero, 1);
    EXPECT_EQ(fixed->m_bDead, 1);
}

// A prop that breaks tells the clients to break its model and plays its break sound, once; its
// death effect sends its burst and blasts what stands near, once. A prop that does not break
// ("break style" none) sends nothing, death effect or not.
TEST(Props, ABreakingPropTellsTheClientsAndItsDeathEffectBlastsOnce)
{
    cWorld world(std::string(kRoom) + Crate("crate_a", 200, 16, 200) +
                     Crate("crate_b", 300, 16, 200) + Crate("crate_c", 700, 16, 700),
                 kPropSounds);
    auto* nuke = world.SpawnAs<cObjBaseMovable>(
        "obj_movable",
        {{"model_name", "~crate_a"}, {"position", Pos(200, 16, 200)}, {"death FX", "1"}});
    auto* near = world.SpawnAs<cObjBaseMovable>(
        "obj_movable", {{"model_name", "~crate_b"}, {"position", Pos(300, 16, 200)}});
    auto* whole = world.SpawnAs<cObjBaseMovable>("obj_movable", {{"model_name", "~crate_c"},
                                                                 {"position", Pos(700, 16, 700)},
                                                                 {"death FX", "1"},
                                                                 {"break style", "-1"}});
    ASSERT_TRUE(nuke && near && whole);
    world.Take();
    const cVector3 dir(0, 0, 1);
    nuke->Hurt(500, nullptr, nullptr, nuke->m_pos, dir, 1);
    int bursts = 0, breaks = 0, sounds = 0;
    for (const tMessage& m : world.Take())
    {
        if (m.m_id == SvMsg_FX && m.m_type == 1)
        {
            ++bursts;
            EXPECT_EQ(m.m_dir.x, -90.0f);
            EXPECT_NEAR(VectorSubtract(m.m_pos, nuke->m_pos).Length(), 0.0f, 1e-4f);
        }
        if (m.m_id == SvMsg_Break && m.m_entity == nuke->m_id)
        {
            ++breaks;
            EXPECT_EQ(m.m_type, 4);
            EXPECT_EQ(m.m_dir.z, 1.0f);
        }
        sounds += m.m_id == SvMsg_PlaySound &&
                  m.m_cacheIndex == world.SoundIndex("Brk\\device1.wav") && m.m_gain == 100;
    }
    EXPECT_EQ(bursts, 1);
    EXPECT_EQ(breaks, 1);
    EXPECT_GE(sounds, 1);
    EXPECT_NE(nuke->m_flags & kEntityFlagRemove, 0u);
    // The crate a unit away took the blast: (5 - 1) x 25 points.
    EXPECT_LT(near->m_health, 100.0f);
    // Broken once: more damage sends nothing more of it.
    nuke->Hurt(500, nullptr, nullptr, nuke->m_pos, dir, 1);
    for (const tMessage& m : world.Take())
        EXPECT_FALSE(m.m_id == SvMsg_FX && m.m_type == 1) << "a second burst";
    whole->Hurt(500, nullptr, nullptr, whole->m_pos, dir, 1);
    EXPECT_TRUE(world.Take().empty());
    EXPECT_EQ(whole->m_flags & kEntityFlagRemove, 0u);
}

// A prop reads its body's contact flag through a copy the body keeps in the prop. In the props
// level the copy equals the flag after every frame and every change of the crates' bodies: lifted
// and falling, landing, asleep, woken by a hit, locked and unlocked, taken out of the physics
// world and put back, and through a quick save and load, which hands the new crates the loaded
// world's bodies; the update's contact field is the flag. A deleted body leaves 0.
TEST(Props, TheContactCopyFollowsTheBodyThroughEveryChange)
{
    cLevelGame game("props.lvl", true); // a player in the game: the world runs
    ASSERT_TRUE(game.m_ready);
    cQVServer& server = game.m_harness.m_server;
    auto crates = [&]
    {
        std::vector<cObjBaseMovable*> found;
        for (int i = 0; cObjEntity* e = game.FindByClass("obj_movable", i); ++i)
            found.push_back(static_cast<cObjBaseMovable*>(e));
        return found;
    };
    ASSERT_EQ(crates().size(), 3u);
    int seen[2] = {0, 0};
    auto frames = [&](int n, const char* when)
    {
        for (int f = 0; f < n; ++f)
        {
            game.m_harness.Frame();
            for (cObjBaseMovable* crate : crates())
            {
                ASSERT_NE(crate->m_physModel, nullptr) << when;
                const int32_t flag = crate->m_physModel->m_body->m_colliding;
                ASSERT_EQ(crate->m_bodyColliding, flag) << when << ", frame " << f;
                crate->Update(0.0f);
                ASSERT_EQ(crate->m_bColiding, flag) << when << ", frame " << f;
                ++seen[flag != 0];
            }
        }
    };
    auto lift = [&]
    {
        for (cObjBaseMovable* crate : crates())
        {
            crate->SetPos(VectorAdd(crate->m_pos, cVector3(0.0f, 1.0f, 0.0f)));
            crate->m_physModel->ForceActivateObject();
        }
    };
    lift();
    frames(120, "lifted, falling and landing");
    frames(300, "resting");
    for (cObjBaseMovable* crate : crates())
        EXPECT_EQ(crate->m_physModel->m_body->m_active, 0) << "asleep";
    for (cObjBaseMovable* crate : crates())
        crate->Impulse(crate->m_pos, cVector3(1, 0, 0), 5.0f);
    frames(60, "hit");
    cObjBaseMovable* first = crates()[0];
    first->m_physModel->m_body->Lock();
    lift();
    frames(30, "locked");
    first->m_physModel->m_body->Unlock();
    first->m_physModel->ForceActivateObject();
    frames(90, "unlocked");
    cPhysManager* physics = first->m_physModel->m_physManager;
    ASSERT_NE(physics, nullptr);
    first->UnlinkWithPhysics(0);
    frames(5, "out of the world");
    first->LinkWithPhysics(physics);
    lift();
    frames(90, "back in the world");

    ASSERT_EQ(server.QuickSaveGame("props.sav"), 1);
    lift();
    frames(10, "lifted before the load");
    const cPhysicsObject* before = crates()[0]->m_physModel;
    ASSERT_EQ(server.QuickLoadGame("props.sav"), 1);
    ASSERT_EQ(crates().size(), 3u);
    EXPECT_NE(crates()[0]->m_physModel, before) << "the loaded world's bodies";
    frames(1, "loaded");
    lift();
    frames(120, "loaded, lifted and landing");
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);

    cObjBaseMovable* last = crates()[2];
    last->m_physModel->m_body->m_colliding = 1;
    ASSERT_EQ(last->m_bodyColliding, 1);
    last->UnlinkWithPhysics(1);
    EXPECT_EQ(last->m_physModel, nullptr);
    EXPECT_EQ(last->m_bodyColliding, 0);
    last->Update(0.0f);
    EXPECT_EQ(last->m_bColiding, 0);
}

// ---------------------------------------------------------------------------------------------
// Ladders and rolling bands.

TEST(LadderBand, TouchingALadderClimbsAndALadderWithoutAModelTouchesNothing)
{
    cWorld world(std::string(kRoom) + "model ladder_a 400 0 400 432 256 432\n" +
                 Crate("crate_a", 416, 256, 416));
    auto* ladder = world.SpawnAs<cObjLadder>(
        "func_ladder",
        {{"model_name", "~ladder_a"}, {"position", Centre(400, 0, 400, 432, 256, 432)}});
    ASSERT_NE(ladder, nullptr);
    EXPECT_EQ(ladder->m_properties, 0);
    cObjEntity* stranger = world.Spawn("test_use_log", {});
    EXPECT_EQ(stranger->m_bOnLadder, 0);
    stranger->m_fLadderTimer = 3.0f;
    cObjLadder::OnCollision(ladder, stranger);
    EXPECT_EQ(stranger->m_bOnLadder, 1);
    EXPECT_EQ(stranger->m_fLadderTimer, 0.0f);
    cObjLadder::OnCollision(ladder, nullptr);
    // A crate falling onto the ladder's body in the physics world is put on the ladder.
    auto* crate = world.SpawnAs<cObjBaseMovable>(
        "obj_movable",
        {{"model_name", "~crate_a"}, {"position", Pos(416, 256, 416)}, {"mass", "5"}});
    ASSERT_NE(crate, nullptr);
    for (int f = 0; f < 120 && !crate->m_bOnLadder; ++f)
        world.Frame(kDt);
    EXPECT_EQ(crate->m_bOnLadder, 1);

    // A brush model the level lacks is refused by the model loader with a logged error, not
    // raised (the name can come from a server or a level script); the ladder is then one
    // without a model.
    cObjEntity* nosuch = world.Manager().CreateEntity("func_ladder", 0);
    ASSERT_NE(nosuch, nullptr);
    modeltest::cLogCapture log;
    nosuch->ParseKey("model_name", "~nosuch");
    EXPECT_TRUE(log.Contains("no brush model '~nosuch'")) << log.Text();
    ASSERT_GE(world.Manager().AddEntity(nosuch), 0);
    nosuch->Spawn();
    nosuch->LinkWithPhysics(&world.Scene().m_phys);
    auto* bare = world.SpawnAs<cObjLadder>("func_ladder", {{"position", "100 0 100"}});
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(log.Contains("has no brush model")) << log.Text();
    for (int f = 0; f < 30; ++f)
        world.Frame(kDt);
}

TEST(LadderBand, ABandCarriesACrateTowardsItsPivotAtItsSpeed)
{
    cWorld world(std::string(kRoom) + "model band_a 100 0 400 900 16 464\n" +
                 Crate("crate_a", 200, 48, 432));
    cObjEntity* pivot =
        world.Spawn("info_pivot_point", {{"position", "1100 8 432"}, {"target_name", "east"}});
    auto* band = world.SpawnAs<cObjRollingBand>("obj_rolling_band",
                                                {{"model_name", "~band_a"},
                                                 {"position", Centre(100, 0, 400, 900, 16, 464)},
                                                 {"pivot", "east"},
                                                 {"speed", "2"}});
    auto* crate = world.SpawnAs<cObjBaseMovable>(
        "obj_movable",
        {{"model_name", "~crate_a"}, {"position", Pos(200, 48, 432)}, {"mass", "5"}});
    ASSERT_TRUE(band && crate && pivot);
    EXPECT_NEAR(band->m_physModel->m_body->m_linVel.x, 2.0f, 1e-4f);
    EXPECT_EQ(band->GetPivot(), pivot);
    const float z0 = crate->m_pos.z;
    for (int f = 0; f < 30; ++f)
        world.Frame(kDt);
    const float x0 = crate->m_pos.x;
    for (int f = 0; f < 30; ++f)
        world.Frame(kDt);
    // Carried east along the band's line (how fast the belt takes it is the physics world's).
    EXPECT_GT(crate->m_pos.x - x0, 0.5f);
    EXPECT_NEAR(crate->m_pos.z, z0, 0.05f);
    // Moving the pivot does not turn the band; removing it leaves no line to draw.
    pivot->m_pos = cVector3(1, 0, 1);
    world.Frame(kDt);
    EXPECT_NEAR(band->m_physModel->m_body->m_linVel.x, 2.0f, 1e-4f);
    world.Manager().RemoveEntity2(pivot, 1);
    EXPECT_EQ(band->GetPivot(), nullptr);
    band->Draw();
}
