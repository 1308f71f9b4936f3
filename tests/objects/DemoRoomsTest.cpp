// The demo level as its comments describe it, on a running game with one loopback client: room
// 2's crate takes bullets without breaking and breaks on the third press of its button; the
// music the level names (its track list and its music source) is music the data has; rooms 6 to
// 8 hold their AIs; room 12's porter walks his way points from the button; the mission's tangos
// stand in rooms 33 and 34 beside room 43's civilians, and the game is won when the last tango
// dies.
#include "SoundMaker.h"
#include "WorldEntityTestSupport.h"
#include "entity/ObjEntity.h"
#include "game/GameFlags.h"
#include "model/AnimControl.h"
#include "objects/ai/ObjBaseAI.h"
#include "objects/ai/ObjHumanActor.h"
#include "objects/ai/ObjTango.h"
#include "objects/level/GameRules.h"
#include "objects/level/MusicSource.h"
#include "objects/level/WayPoint.h"
#include "objects/level/WorldProperties.h"
#include "objects/light/LightPointRadial.h"
#include "objects/mover/BaseMover.h"
#include "objects/weapon/EntityWeapon.h"
#include "objects/weapon/Shooting.h"
#include "world/bsp/BspServices.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace gametest;

namespace
{
// The breakable brushes standing in the box.
int StandingBreakables(const tAABB& box)
{
    int standing = 0;
    for (int b = 0; b < g_world->m_brushCount; ++b)
    {
        const tBspBrush& brush = g_world->m_brushes[b];
        const bool inside =
            brush.m_bounds.m_min.x >= box.m_min.x && brush.m_bounds.m_max.x <= box.m_max.x &&
            brush.m_bounds.m_min.z >= box.m_min.z && brush.m_bounds.m_max.z <= box.m_max.z;
        standing += inside && (brush.m_flags & (BSP_BRUSH_GLASS | BSP_BRUSH_STANDING)) ==
                                  (BSP_BRUSH_GLASS | BSP_BRUSH_STANDING);
    }
    return standing;
}
} // namespace

TEST(DemoRooms, RoomTwosCrateTakesBulletsAndBreaksOnTheThirdPressOfItsButton)
{
    movertest::cLevelGame game("demo.lvl", true);
    ASSERT_TRUE(game.m_ready);
    cGameHarness& h = game.m_harness;
    cQVServer& s = h.m_server;
    cObjEntity* button = game.FindByClassAndKey("obj_button", true, "break_count");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(h.FramesUntil([&] { return button->m_bound.m_max.x > 0.0f; }, 300));
    // The crate: 16.0 .. 16.64 across, 1.0 .. 1.64 deep, 0.64 high.
    tAABB room2;
    room2.m_min.Set(15.36f, 0.0f, 0.0f);
    room2.m_max.Set(20.48f, 2.56f, 5.12f);
    ASSERT_EQ(StandingBreakables(room2), 1);

    // Thirty rounds into its side from two metres: bullets mark a crate, they do not break it.
    const int side = SetBspSide(1);
    tRayHit first{};
    ASSERT_EQ(g_world->RayHit(cVector3(16.32f, 0.3f, 3.64f), cVector3(0.0f, 0.0f, -1.0f), 3.0f,
                              &first, 0x435),
              1);
    EXPECT_NEAR(first.m_point.z, 1.64f, 0.01f) << "the shots meet the crate's face";
    for (int shot = 0; shot < 30; ++shot)
    {
        cVector3 origin(16.32f + 0.01f * float(shot % 7), 0.3f + 0.01f * float(shot % 5), 3.64f);
        cVector3 direction(0.0f, 0.0f, -1.0f);
        rayhit(origin, direction, 885.0f, 0.0f, 1, nullptr, nullptr, 1.0f, 0.0f);
    }
    SetBspSide(side);
    h.Frame();
    EXPECT_EQ(StandingBreakables(room2), 1) << "a bullet broke the crate";

    // A player a metre before the button on the east wall, looking at it; three presses, each
    // after the button came back out.
    cObjEntity* player = s.CreateEntity("obj_player", 0);
    ASSERT_NE(player, nullptr);
    ASSERT_GE(s.AddEntity(player), 0);
    player->Spawn();
    player->SetPos(cVector3(button->m_pos.x - 1.0f, 0.0f, button->m_pos.z));
    for (int f = 0; f < 10; ++f)
        h.Frame();
    auto* mover = static_cast<cObjBaseMover*>(button);
    for (int press = 1; press <= 3; ++press)
    {
        cVector3 gun;
        player->GetGunPos(gun);
        const cVector3 way = VectorSubtract(button->m_pos, gun);
        player->m_angle = cVector3(-std::asin(way.y / way.Length()) * float(180.0 / M_PI),
                                   std::atan2(way.x, way.z) * float(180.0 / M_PI), 0.0f);
        game.Use(player);
        EXPECT_EQ(mover->m_state, MOVER_TRAVELLING) << "press " << press;
        ASSERT_TRUE(h.FramesUntil([&] { return mover->m_state == MOVER_STOPPED; }, 300))
            << "press " << press;
        for (int f = 0; f < 10; ++f)
            h.Frame();
        EXPECT_EQ(StandingBreakables(room2), press < 3 ? 1 : 0) << "after press " << press;
    }
}

TEST(DemoRooms, TheMusicTheLevelNamesIsInTheData)
{
    movertest::cLevelGame game("demo.lvl", true);
    ASSERT_TRUE(game.m_ready);
    std::set<std::string> made;
    for (const tMadeFile& file : soundmake::GameSounds())
        made.insert(file.m_name);
    auto track = [](int n) { return "Music\\" + std::to_string(n) + ".wav"; };

    // The level's track list, from which the game plays now and then: on the client's world
    // properties.
    const cObjWorld* properties = nullptr;
    cQVClient& client = game.m_harness.Client(0);
    for (int i = 0; i < client.m_nTempEntities; ++i)
        if (cObjEntity* e = client.GetTempEntity(i))
            if (std::string(e->GetReplicator()->m_scriptName) == "world_properties")
                properties = dynamic_cast<const cObjWorld*>(e);
    ASSERT_NE(properties, nullptr);
    ASSERT_NE(properties->m_szTrackName, nullptr);
    std::stringstream list(properties->m_szTrackName);
    int named = 0;
    for (std::string number; std::getline(list, number, ',');)
    {
        ++named;
        EXPECT_TRUE(made.count(track(atoi(number.c_str())))) << "track '" << number << "'";
    }
    EXPECT_GE(named, 1);

    // Each music source's track.
    int sources = 0;
    for (int n = 0; cObjEntity* e = game.FindByClass("obj_music", n); ++n)
    {
        auto* music = dynamic_cast<cObjMusicSource*>(e);
        ASSERT_NE(music, nullptr);
        ++sources;
        EXPECT_TRUE(made.count(track(music->m_nTrack))) << "source track " << music->m_nTrack;
    }
    EXPECT_GE(sources, 1);
}

// Rooms 6 to 8 hold the AIs: room 6's walker with its pistol and 30 rounds, room 7's two idlers
// (one with a sub-machine gun) and the follower, and in room 8 exactly one of the pair whose
// presence hangs on a draw. After ten seconds of play each still stands in its room, clear of
// the wind door and of the rolling band.
TEST(DemoRooms, TheAIRoomsHoldTheirAIsClearOfTheDoorAndTheBand)
{
    movertest::cLevelGame game("demo.lvl", true);
    ASSERT_TRUE(game.m_ready);
    cGameHarness& h = game.m_harness;
    for (int f = 0; f < 600; ++f)
        h.Frame(1.0f / 60.0f);
    std::vector<cObjBaseAI*> ais;
    for (int n = 0; cObjEntity* e = game.FindByClass("obj_baseai", n); ++n)
        // The first row's AIs: room 11's hint-node walker is the second row's.
        if (!(e->m_flags & kEntityFlagRemove) && e->m_pos.z < 7.68f)
            ais.push_back(static_cast<cObjBaseAI*>(e));
    ASSERT_EQ(ais.size(), 5u);
    auto* walker =
        static_cast<cObjBaseAI*>(game.FindByClassAndKey("obj_baseai", true, "patrol_a1"));
    ASSERT_NE(walker, nullptr);
    EXPECT_STREQ(walker->m_name, "walker");
    int walkerRounds = -1;
    for (int i = 0; i < walker->GetInventoryCount(); ++i)
        if (cObjEntityItem* item = walker->GetInventoryItem(i))
            if (item->IsEntityKindOf("weapon_m9"))
                walkerRounds = static_cast<cObjEntityWeapon*>(item)->GetAmmoCount(1);
    EXPECT_EQ(walkerRounds, 30);
    EXPECT_NE(game.FindByClassAndKey("obj_baseai", false, "follower_b"), nullptr);
    const bool chance = game.FindByClassAndKey("obj_baseai", false, "chance_c") != nullptr;
    int inRoom8 = 0;
    for (cObjBaseAI* ai : ais)
    {
        SCOPED_TRACE(ai->m_name ? ai->m_name : "");
        const cVector3& p = ai->m_pos;
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.z));
        EXPECT_GE(p.z, 0.0f);
        EXPECT_LE(p.z, 5.12f);
        const int room = int(p.x / 7.68f);
        EXPECT_GE(room, 6);
        EXPECT_LE(room, 8);
        EXPECT_LT(p.x - 7.68f * float(room), 5.12f) << "in a room, not a corridor";
        inRoom8 += room == 8;
        if (room == 6) // the wind door and its swing
        {
            EXPECT_FALSE(p.x > 48.0f && p.x < 49.3f && p.z < 2.3f);
        }
        if (room == 7) // the band
        {
            EXPECT_FALSE(p.x > 54.0f && p.x < 58.6f && p.z < 1.7f);
        }
    }
    EXPECT_EQ(inRoom8, 1) << (chance ? "chance_c" : "its complement");
}

// Room 12's porter: the button beside the door sets him on his way points; he looks back, toggles
// the lamp ("lamp12": its state changes when he reaches "porter_w3"), greets, draws, takes up his
// burst at the board, holsters and stops, the pistol put away 2 s later.
TEST(DemoRooms, RoomTwelvesPorterWalksHisWayPointsFromTheButton)
{
    // The level's baked lights, which the lamps find theirs among, as the program loads them.
    cLightEngine engine;
    struct tLightsBack
    {
        cLightEngine* m_engine = g_lightEngine;
        cBspLightServices* m_services = g_bspLightServices;
        ~tLightsBack()
        {
            g_lightEngine = m_engine;
            g_bspLightServices = m_services;
        }
    } back;
    g_lightEngine = &engine;
    g_bspLightServices = &engine;
    movertest::cLevelGame game("demo.lvl", true);
    ASSERT_TRUE(game.m_ready);
    cGameHarness& h = game.m_harness;
    cQVServer& s = h.m_server;
    cObjEntity* button = game.FindByClassAndKey("obj_button", true, "porter");
    auto* porter =
        dynamic_cast<cObjHumanActor*>(game.FindByClassAndKey("obj_human_actor", false, "porter"));
    ASSERT_TRUE(button && porter);
    ASSERT_TRUE(h.FramesUntil([&] { return button->m_bound.m_max.x > 0.0f; }, 300));
    EXPECT_EQ(porter->m_bActive, 0);

    cObjEntity* player = s.CreateEntity("obj_player", 0);
    ASSERT_NE(player, nullptr);
    ASSERT_GE(s.AddEntity(player), 0);
    player->Spawn();
    player->SetPos(cVector3(button->m_pos.x + 1.0f, 0.0f, button->m_pos.z));
    for (int f = 0; f < 10; ++f)
        h.Frame();
    cVector3 gun;
    player->GetGunPos(gun);
    const cVector3 way = VectorSubtract(button->m_pos, gun);
    player->m_angle = cVector3(-std::asin(way.y / way.Length()) * float(180.0 / M_PI),
                               std::atan2(way.x, way.z) * float(180.0 / M_PI), 0.0f);
    game.Use(player);
    ASSERT_TRUE(h.FramesUntil([&] { return porter->m_bActive != 0; }, 120))
        << "the button uses him";
    auto* lamp = dynamic_cast<cObjLightPointRadial*>(
        game.FindByClassAndKey("light_point_radial", false, "lamp12"));
    ASSERT_NE(lamp, nullptr);
    const int lampBefore = lamp->m_bTurnedOn;
    std::set<std::string> visited;
    bool greeted = false, waited = false;
    // The lamp as it stood while he was on his way to the third way point, and once there.
    int lampBeforeW3 = -1, lampAtW3 = -1;
    auto at = [&]() -> std::string
    {
        cObjEntity* p = porter->m_currentWayPoint.Get(&s);
        return p && p->m_targetName ? p->m_targetName : "";
    };
    EXPECT_TRUE(h.FramesUntil(
        [&]
        {
            visited.insert(at());
            if (at() == "porter_w2")
                lampBeforeW3 = lamp->m_bTurnedOn;
            if (at() == "porter_w3" && lampAtW3 < 0)
                lampAtW3 = lamp->m_bTurnedOn;
            greeted = greeted || porter->m_nAction == ACTOR_ACTION_ANIMATE;
            waited = waited || (at() == "porter_w2" && porter->m_fWaitTimer > 1.0f);
            return porter->m_nAction == ACTOR_ACTION_FIRE;
        },
        1800))
        << "at " << at();
    // He toggles the lamp when he reaches "porter_w3", and only then.
    EXPECT_EQ(lampBeforeW3, lampBefore);
    EXPECT_EQ(lampAtW3, lampBefore ? 0 : 1);
    EXPECT_NE(lamp->m_bTurnedOn, lampBefore);
    EXPECT_EQ(at(), "porter_w6");
    for (const char* name : {"porter_w1", "porter_w2", "porter_w3", "porter_w4", "porter_w5"})
        EXPECT_EQ(visited.count(name), 1u) << name;
    EXPECT_TRUE(greeted);
    EXPECT_TRUE(waited);
    EXPECT_EQ(porter->HasWeaponArmed(), 1) << "drawn";
    EXPECT_EQ(porter->m_nBurst, 3);
    // The burst ends (the test data arms him with a knife, so it ends by the stall rule) and he
    // stops at the last way point.
    EXPECT_TRUE(h.FramesUntil(
        [&] { return porter->m_bActive == 0; },
        900));
    EXPECT_EQ(at(), "porter_w7");
    // The last way point holsters: 2 s on, the weapon is put away though his path is over.
    for (int f = 0; f < 120; ++f)
        h.Frame();
    EXPECT_EQ(porter->HasWeaponArmed(), 0) << "holstered";
    EXPECT_EQ(porter->m_bActive, 0);
}

// The mission's opponents: three tangos in rooms 33 and 34, two civilians in room 43, all alive
// after the first seconds and still in their rooms.
// The level's rules are "kill all tangos" with the player armed from the start: the game goes on
// while one lives, and the last death ends it as a win with its debriefing line.
TEST(DemoRooms, TheMissionsTangosAndCiviliansStandTillTheLastTangosDeathWinsTheGame)
{
    // The mission is a single-player game: its rules are the level's, not a multiplayer game's.
    struct tSinglePlayer
    {
        int m_saved = g_singlePlayer;
        tSinglePlayer() { g_singlePlayer = 1; }
        ~tSinglePlayer() { g_singlePlayer = m_saved; }
    } single;
    movertest::cLevelGame game("demo.lvl", true);
    ASSERT_TRUE(game.m_ready);
    cGameHarness& h = game.m_harness;
    cQVServer& s = h.m_server;
    // The game's server, as the program has it while a game runs: the rules count through it.
    struct tServer
    {
        cQVServer* m_saved = g_server;
        explicit tServer(cQVServer* server) { g_server = server; }
        ~tServer() { g_server = m_saved; }
    } server(&s);
    cObjGameRules* rules = s.GetGameRules();
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(rules->GetGameType(), GAMETYPE_KILL_ALL_TANGOS);
    EXPECT_EQ(rules->PlayerIsInitialyArmed(), 1) << "the player starts with empty hands";

    std::vector<cObjEntity*> tangos, civilians;
    for (int n = 0; cObjEntity* e = game.FindByClass("obj_tango", n); ++n)
        tangos.push_back(e);
    for (int n = 0; cObjEntity* e = game.FindByClass("obj_civilian", n); ++n)
        civilians.push_back(e);
    ASSERT_EQ(tangos.size(), 3u);
    ASSERT_EQ(civilians.size(), 2u);
    auto room = [](const cVector3& p) { return 10 * int(p.z / 7.68f) + int(p.x / 7.68f); };

    // A few seconds of play: everyone still stands where the level put them.
    for (int f = 0; f < 60 * 3; ++f)
    {
        h.Frame(1.0f / 60.0f);
    }
    for (cObjEntity* t : tangos)
    {
        SCOPED_TRACE(t->m_name ? t->m_name : "");
        EXPECT_FALSE(t->m_bDead);
        EXPECT_FALSE(t->m_flags & kEntityFlagRemove);
        const int r = room(t->m_pos);
        EXPECT_TRUE(r == 33 || r == 34) << "room " << r;
        EXPECT_EQ(s.GetPlayerTeam(t), 4) << "nobody's client";
    }
    for (cObjEntity* c : civilians)
    {
        SCOPED_TRACE(c->m_name ? c->m_name : "");
        EXPECT_FALSE(c->m_bDead);
        EXPECT_EQ(room(c->m_pos), 43);
    }
    EXPECT_FALSE(rules->IsGameFinished());

    // The player kills them one by one; the rules look every two seconds.
    cObjEntity* player = s.CreateEntity("obj_player", 0);
    ASSERT_NE(player, nullptr);
    ASSERT_GE(s.AddEntity(player), 0);
    player->Spawn();
    for (size_t i = 0; i < tangos.size(); ++i)
    {
        cObjEntity* t = tangos[i];
        // A hit is dealt inside the server's frame, on the server's links of the level.
        const int side = SetBspSide(1);
        for (int hit = 0; hit < 10 && !t->m_bDead; ++hit)
            t->Hurt(60.0f, player, player, cVector3(), cVector3(0, 0, 1), 1);
        SetBspSide(side);
        ASSERT_TRUE(t->m_bDead);
        for (int f = 0; f < 60 * 3; ++f)
        {
            h.Frame(1.0f / 60.0f);
        }
        EXPECT_EQ(rules->IsGameFinished(), i + 1 == tangos.size() ? 1 : 0) << "after " << i + 1;
    }
    EXPECT_EQ(rules->m_bWin, 1);
    bool said = false;
    for (int i = 0; i < rules->GetDebriefLineCount(); ++i)
        said = said || std::string(rules->GetDebriefLine(i)) == "You've killed all the terrorists!";
    EXPECT_TRUE(said);
    for (cObjEntity* c : civilians)
        EXPECT_FALSE(c->m_bDead) << "the civilians live";
}

// Room 33's tango walks its loop of four hint nodes on the level's navigation grid: within
// fifteen seconds it stands at each of them in the loop's order, and it never leaves the room.
TEST(DemoRooms, RoomThirtyThreesTangoWalksItsLoopOfHintNodes)
{
    movertest::cLevelGame game("demo.lvl", true, true);
    ASSERT_TRUE(game.m_ready);
    cGameHarness& h = game.m_harness;
    auto* rook = static_cast<cObjBaseAI*>(game.FindByClassAndKey("obj_tango", true, "tango_a1"));
    ASSERT_NE(rook, nullptr);
    auto room = [](const cVector3& p) { return 10 * int(p.z / 7.68f) + int(p.x / 7.68f); };
    std::vector<cVector3> nodes;
    for (const char* name : {"tango_a1", "tango_a2", "tango_a3", "tango_a4"})
    {
        cObjEntity* node = game.FindByClassAndKey("info_hintnode", false, name);
        ASSERT_NE(node, nullptr) << name;
        nodes.push_back(node->m_pos);
    }
    std::string visits;
    for (int f = 0; f < 60 * 15; ++f)
    {
        h.Frame(1.0f / 60.0f);
        ASSERT_EQ(room(rook->m_pos), 33) << "frame " << f;
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            const float dx = rook->m_pos.x - nodes[i].x, dz = rook->m_pos.z - nodes[i].z;
            if (dx * dx + dz * dz < 1.0f && (visits.empty() || visits.back() != char('1' + i)))
                visits += char('1' + i);
        }
    }
    EXPECT_EQ(visits.substr(0, 4), "1234") << visits;
    EXPECT_FALSE(rook->m_bDead);
}

// Rooms 6 and 7 on the level's navigation grid: room 6's walker walks its loop of five hint
// nodes in order, and room 7's two idlers each reach one of the room's free nodes. On the floor
// the grid has no node under a hint node, so no path reached them and the AIs stood at their
// starts.
TEST(DemoRooms, RoomsSixAndSevensAIsWalkToTheirHintNodes)
{
    movertest::cLevelGame game("demo.lvl", true, true);
    ASSERT_TRUE(game.m_ready);
    cGameHarness& h = game.m_harness;
    auto* walker =
        static_cast<cObjBaseAI*>(game.FindByClassAndKey("obj_baseai", true, "patrol_a1"));
    ASSERT_NE(walker, nullptr);
    std::vector<cVector3> loop;
    for (const char* name : {"patrol_a1", "patrol_a2", "patrol_a3", "patrol_a4", "patrol_a5"})
    {
        cObjEntity* node = game.FindByClassAndKey("info_hintnode", false, name);
        ASSERT_NE(node, nullptr) << name;
        loop.push_back(node->m_pos);
    }
    // Room 7's free nodes (behind the band, z 2.4 and 4.6; its cover nodes stand nearer the band)
    // and its two idlers.
    std::vector<cVector3> free;
    for (int n = 0; cObjEntity* e = game.FindByClass("info_hintnode", n); ++n)
        if (e->m_pos.x > 53.76f && e->m_pos.x < 58.88f && e->m_pos.z > 2.3f && e->m_pos.z < 4.9f &&
            !e->m_targetName)
            free.push_back(e->m_pos);
    ASSERT_EQ(free.size(), 6u);
    std::vector<cObjEntity*> idlers;
    for (int n = 0; cObjEntity* e = game.FindByClass("obj_baseai", n); ++n)
        if (e->m_pos.x > 53.76f && e->m_pos.x < 58.88f && e->m_pos.z < 5.12f && !e->m_targetName)
            idlers.push_back(e);
    ASSERT_EQ(idlers.size(), 2u);
    // Room 6's first two nodes stand 1.5 apart: a visit is a stand within 0.6.
    auto near = [](const cVector3& a, const cVector3& b)
    {
        const float dx = a.x - b.x, dz = a.z - b.z;
        return dx * dx + dz * dz < 0.36f;
    };
    auto standsAt = [](const cVector3& a, const cVector3& b)
    {
        const float dx = a.x - b.x, dz = a.z - b.z;
        return dx * dx + dz * dz < 1.0f;
    };
    std::string visits;
    std::vector<bool> reached(idlers.size(), false);
    for (int f = 0; f < 60 * 22; ++f)
    {
        h.Frame(1.0f / 60.0f);
        for (size_t i = 0; i < loop.size(); ++i)
            if (near(walker->m_pos, loop[i]) && (visits.empty() || visits.back() != char('1' + i)))
                visits += char('1' + i);
        for (size_t i = 0; i < idlers.size(); ++i)
            for (const cVector3& node : free)
                reached[i] = reached[i] || standsAt(idlers[i]->m_pos, node);
    }
    EXPECT_EQ(visits.substr(0, 5), "12345") << visits;
    for (size_t i = 0; i < idlers.size(); ++i)
        EXPECT_TRUE(reached[i]) << "idler " << i << " at " << idlers[i]->m_pos.x << " "
                                << idlers[i]->m_pos.z;
}
