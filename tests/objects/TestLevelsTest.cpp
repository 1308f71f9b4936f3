// The test levels of tools/levelbuild loaded by a real game server: "ctf" with a flag of each
// team and spawn points of both teams at their own ends, "lights" with its point light and spot
// (the sun is the clients') over baked light maps.
#include "WorldEntityTestSupport.h"
#include "objects/level/CtfFlag.h"
#include "objects/level/SpawnPoint.h"
#include "world/bsp/BspTree.h"

#include <gtest/gtest.h>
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
