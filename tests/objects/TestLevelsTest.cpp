// The test levels of tools/levelbuild loaded by a real game server: "ctf" with a flag of each
// team and spawn points of both teams at their own ends, "lights" with its point light and spot
// (the sun is the clients') over baked light maps, "movers" with each mover at its known extent,
// "props" with its pool and crates of three masses, "triggers" with 70 breakable brushes in one
// break volume, and "fog" whose world properties carry the known fog.
#include "LevelBuilder.h"
#include "WorldEntityTestSupport.h"
#include "objects/level/CtfFlag.h"
#include "objects/level/SpawnPoint.h"
#include "objects/level/WorldProperties.h"
#include "objects/mover/BaseMover.h"
#include "objects/weapon/Shooting.h"
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

TEST(TestLevels, TheCtfLevelHasAFlagAndSpawnPointsForEachTeamAtItsEnd)
{
    movertest::cLevelGame game("ctf.lvl", false);
    ASSERT_TRUE(game.m_ready);
    // Team 0 holds the west room (x below 10.24), team 1 the east room (x above 15.36).
    for (int n = 0; n < 2; ++n)
    {
        auto* flag = dynamic_cast<cObjCTFFlag*>(game.FindByClass("ctf_flag", n));
        ASSERT_NE(flag, nullptr) << n;
        EXPECT_EQ(flag->GetTeam(), n);
        EXPECT_EQ(flag->m_pos.x < 10.24f, n == 0) << flag->m_pos.x;
    }
    EXPECT_EQ(game.FindByClass("ctf_flag", 2), nullptr);
    int perTeam[2] = {0, 0};
    for (int n = 0; cObjEntity* e = game.FindByClass("info_spawn_point", n); ++n)
    {
        auto* point = dynamic_cast<cObjSpawnPoint*>(e);
        ASSERT_NE(point, nullptr);
        ASSERT_TRUE(point->GetTeam() == 0 || point->GetTeam() == 1) << point->GetTeam();
        ++perTeam[point->GetTeam()];
        EXPECT_EQ(point->m_pos.x < 10.24f, point->GetTeam() == 0) << point->m_pos.x;
    }
    EXPECT_EQ(perTeam[0], 2);
    EXPECT_EQ(perTeam[1], 2);
}

// Every level the game offers for Capture The Flag has one flag of each team, standing in the
// open over the floor, nearer to its own team's starts than to the other's (the arenas once had
// none: a hosted game had nothing to capture).
TEST(TestLevels, EveryCaptureTheFlagLevelHasAFlagOfEachTeamByItsStarts)
{
    for (const char* file : {"ctf.lvl", "arena.lvl", "demo.lvl"})
    {
        SCOPED_TRACE(file);
        movertest::cLevelGame game(file, false);
        ASSERT_TRUE(game.m_ready);
        ASSERT_NE(g_world, nullptr);
        std::vector<cObjCTFFlag*> flags;
        for (int n = 0; cObjEntity* e = game.FindByClass("ctf_flag", n); ++n)
            flags.push_back(dynamic_cast<cObjCTFFlag*>(e));
        ASSERT_EQ(flags.size(), 2u);
        std::vector<std::pair<int, cVector3>> starts;
        for (int n = 0; cObjEntity* e = game.FindByClass("info_spawn_point", n); ++n)
            if (auto* point = dynamic_cast<cObjSpawnPoint*>(e);
                point && (point->GetTeam() == 0 || point->GetTeam() == 1))
                starts.emplace_back(point->GetTeam(), point->m_pos);
        ASSERT_FALSE(starts.empty());
        int teams = 0;
        for (cObjCTFFlag* flag : flags)
        {
            ASSERT_NE(flag, nullptr);
            ASSERT_TRUE(flag->GetTeam() == 0 || flag->GetTeam() == 1) << flag->GetTeam();
            teams |= 1 << flag->GetTeam();
            const cVector3 at = flag->m_pos;
            EXPECT_EQ(g_world->PointInSolid(at, 0xFFFF), 0) << at.x << " " << at.z;
            tRayHit floor;
            ASSERT_EQ(g_world->RayHit(at, cVector3(0, -1, 0), 2.0f, &floor, 0x605), 1);
            EXPECT_LT(at.y - floor.m_point.y, 1.0f);
            float nearest[2] = {1e9f, 1e9f};
            for (const auto& [team, pos] : starts)
                nearest[team] = std::min(nearest[team], VectorSubtract(pos, at).Length());
            EXPECT_LT(nearest[flag->GetTeam()], nearest[1 - flag->GetTeam()])
                << at.x << " " << at.z;
        }
        EXPECT_EQ(teams, 3);
    }
}

TEST(TestLevels, TheLightsLevelHasItsLightsOverBakedLightMaps)
{
    movertest::cLevelGame game("lights.lvl", false);
    ASSERT_TRUE(game.m_ready);
    // The sun is the clients' alone (the server's script skips it).
    for (const char* script : {"light_point_radial", "light_point_spot"})
        EXPECT_NE(game.FindByClass(script), nullptr) << script;
    EXPECT_EQ(game.FindByClass("light_directional"), nullptr);
    ASSERT_NE(g_world, nullptr);
    EXPECT_GT(g_world->m_lightMapCount, 0);
    EXPECT_GT(g_world->m_pageCount, 0);
}

TEST(TestLevels, TheMoversLevelHasEachMoverAtItsExtent)
{
    movertest::cLevelGame game("movers.lvl", false);
    ASSERT_TRUE(game.m_ready);
    for (const char* script : {"obj_door", "obj_button", "obj_elevator", "obj_train",
                               "obj_rotating_door", "func_ladder", "info_pivot_point"})
        EXPECT_NE(game.FindByClass(script), nullptr) << script;
    int wayPoints = 0;
    while (game.FindByClass("info_way_point", wayPoints))
        ++wayPoints;
    EXPECT_EQ(wayPoints, 3);
    // The door opens up by its height less its lip; the lift by its thickness less its lip.
    struct tCase
    {
        const char* script;
        float rise;
    };
    for (const tCase& c : {tCase{"obj_door", 1.92f - 0.32f}, tCase{"obj_elevator", 0.48f + 2.08f}})
    {
        auto* door = dynamic_cast<cObjDoor*>(game.FindByClass(c.script));
        ASSERT_NE(door, nullptr) << c.script;
        EXPECT_NEAR(door->m_dest[1].y - door->m_dest[0].y, c.rise, 1e-3f) << c.script;
        EXPECT_NEAR(door->m_dest[1].x, door->m_dest[0].x, 1e-4f) << c.script;
    }
}

TEST(TestLevels, ThePropsLevelHasItsPoolAndCratesOfThreeMasses)
{
    movertest::cLevelGame game("props.lvl", false);
    ASSERT_TRUE(game.m_ready);
    ASSERT_NE(g_world, nullptr);
    // Water in the pool (content 2), air beside it.
    const int pool = g_world->GetLeaf(cVector3(15.36f, 0.4f, 5.12f), 0);
    const int dry = g_world->GetLeaf(cVector3(2.0f, 0.4f, 5.12f), 0);
    ASSERT_GE(pool, 0);
    ASSERT_GE(dry, 0);
    EXPECT_TRUE(g_world->m_leaves[pool].m_content & 2);
    EXPECT_FALSE(g_world->m_leaves[dry].m_content & 2);
    int crates = 0;
    while (game.FindByClass("obj_movable", crates))
        ++crates;
    EXPECT_EQ(crates, 3);
    EXPECT_NE(game.FindByClass("obj_breakable"), nullptr);
}

// The game reads leaf content 1 as water (the water probe, splashes, pools), so the levels the
// data ships are water only in their water: the open air of each reads otherwise, and the demo's
// pool in its far corner room reads as water.
TEST(TestLevels, TheShippedLevelsAreDryOutsideTheirWaterAndTheirStartsFaceTheOpen)
{
    const struct
    {
        const char* m_file;
        cVector3 m_dry;
    } levels[] = {
        {"demo.lvl", cVector3(2.56f, 0.4f, 2.56f)},
        {"arena.lvl", cVector3(4.0f, 0.4f, 4.0f)},
        {"ctf.lvl", cVector3(5.12f, 0.4f, 5.12f)},
        {"squad.lvl", cVector3(4.0f, 0.4f, 4.0f)},
    };
    for (const auto& level : levels)
    {
        SCOPED_TRACE(level.m_file);
        movertest::cLevelGame game(level.m_file, false);
        ASSERT_TRUE(game.m_ready);
        ASSERT_NE(g_world, nullptr);
        const int dry = g_world->GetLeaf(level.m_dry, 0);
        ASSERT_GE(dry, 0);
        EXPECT_NE(g_world->m_leaves[dry].m_content, 1);
        if (std::string(level.m_file) == "demo.lvl")
        {
            const int pool = g_world->GetLeaf(cVector3(71.68f, 0.3f, 71.68f), 0);
            ASSERT_GE(pool, 0);
            EXPECT_EQ(g_world->m_leaves[pool].m_content, 1);
        }
        // A player or bot starts looking into the room, not at a wall a step away: open floor
        // ahead along every start's heading, at eye height.
        int starts = 0;
        for (int n = 0; cObjEntity* e = game.FindByClass("info_spawn_point", n); ++n, ++starts)
        {
            const cVector3 heading = ShotAnglesToForward(cVector3(0.0f, e->m_angle.y, 0.0f));
            const cVector3 eye = VectorAdd(e->m_pos, cVector3(0.0f, 1.6f, 0.0f));
            tRayHit hit;
            const float clear = g_world->RayHit(eye, heading, 4.0f, &hit, 0x605)
                                    ? VectorSubtract(hit.m_point, eye).Length()
                                    : 4.0f;
            EXPECT_GE(clear, 3.0f)
                << "start at " << e->m_pos.x << " " << e->m_pos.z << " heading " << e->m_angle.y;
        }
        EXPECT_GT(starts, 0);
    }
}

TEST(TestLevels, TheTriggersLevelHasSeventyBreakableBrushesInOneVolume)
{
    movertest::cLevelGame game("triggers.lvl", true);
    ASSERT_TRUE(game.m_ready);
    for (const char* script : {"trigger_hit", "trigger_counter", "trigger_break"})
        EXPECT_NE(game.FindByClass(script), nullptr) << script;
    cObjEntity* zone = game.FindByClass("trigger_break");
    ASSERT_NE(zone, nullptr);
    ASSERT_NE(g_world, nullptr);
    // Every breakable brush of the level stands in the volume: the query finds all 70 with
    // room for them, and stops at the 64 a break takes.
    int standing = 0;
    for (int b = 0; b < g_world->m_brushCount; ++b)
        standing += (g_world->m_brushes[b].m_flags & (BSP_BRUSH_GLASS | BSP_BRUSH_STANDING)) ==
                    (BSP_BRUSH_GLASS | BSP_BRUSH_STANDING);
    EXPECT_EQ(standing, 70);
    // The running game links the volume by its brush model's box.
    game.m_harness.Frame();
    EXPECT_NEAR(zone->m_bound.m_min.x, 12.8f, 1e-3f);
    EXPECT_NEAR(zone->m_bound.m_max.z, 8.96f, 1e-3f);
    for (const auto& [capacity, found] : {std::pair{128, 70}, std::pair{64, 64}})
    {
        std::vector<int> brushes(size_t(capacity), -1);
        int count = capacity;
        g_world->BreakableInBound(&zone->m_bound, brushes.data(), &count);
        EXPECT_EQ(count, found) << capacity;
    }
}

TEST(TestLevels, TheFogLevelCarriesItsFog)
{
    movertest::cLevelGame game("fog.lvl", false);
    ASSERT_TRUE(game.m_ready);
    auto* world = dynamic_cast<cObjWorld*>(game.FindByClass("world_properties"));
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->m_nOptions, kWorldUseFog);
    EXPECT_EQ(world->m_fogColor, 0xFF8090A0u);
    EXPECT_FLOAT_EQ(world->m_fFogStart, 2.0f);
    EXPECT_FLOAT_EQ(world->m_fFogEnd, 12.0f);
}

// A level's entities of some classes left out: each goes with its properties, whatever lines
// stand between them, and nothing else of the description changes.
TEST(TestLevels, EntitiesLeftOutGoWithTheirPropertiesOnly)
{
    const std::string text = "room 0 0 0 256 256 256\n"
                             "entity obj_tango\n"
                             "property position 1 0 1\n"
                             "# a comment between\n"
                             "room 256 0 0 512 256 256\n"
                             "property \"weapon to arm\" 2\n"
                             "entity info_spawn_point\n"
                             "property position 2 0 2\n"
                             "entity obj_civilian\n"
                             "property position 3 0 3\n";
    EXPECT_EQ(RemoveLevelEntities(text, {"obj_tango", "obj_civilian"}),
              "room 0 0 0 256 256 256\n"
              "# a comment between\n"
              "room 256 0 0 512 256 256\n"
              "entity info_spawn_point\n"
              "property position 2 0 2\n");
    EXPECT_EQ(RemoveLevelEntities(text, {}), text);
    tLevelDescription description;
    std::string error;
    EXPECT_EQ(
        ParseLevelDescription(RemoveLevelEntities(text, {"info_spawn_point"}), description, error),
        1)
        << error;
}

// The multiplayer arenas on the demo level play the built demo_arena level: the demo level
// without the mission's tangos, guards, civilians and scripted actor, who would shoot or follow
// the players of a deathmatch, and with every spawn point, hint node and weapon of the demo.
TEST(TestLevels, TheDemoArenaIsTheDemoLevelWithoutTheMissionsPeople)
{
    const std::string demo = zrtest::ReadFileText(std::string(ZR_DEMO_DATA) + "/Bsp/demo.bsp");
    const std::string arena =
        zrtest::ReadFileText(std::string(ZR_DEMO_DATA) + "/Bsp/demo_arena.bsp");
    ASSERT_FALSE(demo.empty());
    ASSERT_FALSE(arena.empty());
    const auto count = [](const std::string& bytes, const char* cls)
    {
        const std::string entity = std::string("entity(\"") + cls + "\")";
        int n = 0;
        for (size_t at = bytes.find(entity); at != std::string::npos;
             at = bytes.find(entity, at + 1))
            ++n;
        return n;
    };
    for (const char* cls : {"obj_tango", "obj_baseai", "obj_civilian", "obj_human_actor"})
    {
        EXPECT_GT(count(demo, cls), 0) << cls;
        EXPECT_EQ(count(arena, cls), 0) << cls;
    }
    for (const char* cls : {"info_spawn_point", "info_hintnode", "weapon_m4", "game_rules_data"})
    {
        EXPECT_GT(count(demo, cls), 0) << cls;
        EXPECT_EQ(count(arena, cls), count(demo, cls)) << cls;
    }
}
