// The level builder's "mappoint" items: agent places, named points and escape zones land on the
// floor their height falls in (below the first floor on the first, above the last on the last),
// beside the points every map gets; names are cut to the map's 259 bytes; bad items are refused.
#include "LevelBuilder.h"
#include "world/LevelMap.h"
#include "world/bsp/BspTree.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Takes the text through parsing, building, writing and loading, so the tests read map points from
// the written level's bytes and not from the builder's own structures. The checks are EXPECT
// because gtest's ASSERT can't be used in a function that returns a value; a failed step is
// recorded and the next ones still run.
std::unique_ptr<cBspTree> BuildMapTree(const std::string& description)
{
    tLevelDescription d;
    std::string error;
    EXPECT_EQ(ParseLevelDescription(description, d, error), 1) << error;
    tBuiltLevel level;
    cLevelBuilder builder;
    EXPECT_EQ(builder.Build(d, level, error), 1) << error;
    const std::vector<uint8_t> bytes = WriteLevel(level);
    auto tree = std::make_unique<cBspTree>();
    EXPECT_EQ(tree->LoadFromMemory(bytes.data(), bytes.size(), BSP_LOAD_MAP), 1);
    return tree;
}

// Keeps the map's own order, which the callers compare exactly. A null list gives an empty vector.
std::vector<std::string> InfoNames(cLevelMap* map, int floor)
{
    int count = 0;
    const tMapInfoPoint* infos = map->GetInfoPoints(floor, 0, &count, 0);
    std::vector<std::string> names;
    for (int i = 0; infos && i < count; ++i)
        names.push_back(infos[i].m_text);
    return names;
}
} // namespace

TEST(LevelMapPoints, PointsGoToTheirFloors)
{
    // 300 characters, 41 over the limit, so the cut shows.
    const std::string longName(300, 'n');
    // Rooms from height 0 to 256 and from 512 to 768 make the two floors. Heights -50 and 5000 lie
    // outside both, and the spaces around "Entry point" must be trimmed.
    const std::string description = "no light\nno sky\nno eax\nvis none\n"
                                    "room 0 0 0 512 256 512\n"
                                    "room 768 0 0 1280 256 512\n"
                                    "corridor 512 0 192 768 192 320\n"
                                    "room 0 512 0 512 768 512\n"
                                    "mappoint agent 100 0 400\n"
                                    "mappoint agent 1000 10 100\n"
                                    "mappoint agent 128 600 128\n"
                                    "mappoint info 256 0 40   Entry point  \n"
                                    "mappoint info 300 -50 300 Below the ground\n"
                                    "mappoint info 300 5000 300 Above the roof\n"
                                    "mappoint info 900 0 100 " +
                                    longName +
                                    "\n"
                                    "mappoint exit 1024 0 256\n";
    std::unique_ptr<cBspTree> tree = BuildMapTree(description);
    cLevelMap* map = tree->m_levelMap;
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->m_floorCount, 2);
    // Four agent places come with the map; the items at heights 0 and 10 add two. The one at 600
    // is alone on the upper floor.
    EXPECT_EQ(map->GetAgentsNumber(0), 4 + 2);
    EXPECT_EQ(map->GetAgentsNumber(1), 1);
    EXPECT_EQ(InfoNames(map, 0),
              (std::vector<std::string>{"Start area", "Entry point", "Below the ground",
                                        std::string(259, 'n')}));
    EXPECT_EQ(InfoNames(map, 1), (std::vector<std::string>{"Upper floor 1", "Above the roof"}));
    EXPECT_EQ(map->GetExitsNumber(0), 1 + 1);
    EXPECT_EQ(map->GetExitsNumber(1), 1);
    // The added exit follows the map's own, so it is at index 1; the count is asserted before that
    // index is read.
    int count = 0;
    const tMapExitArea* exits = map->GetExitAreas(0, 0, &count, 0);
    ASSERT_EQ(count, 2);
    EXPECT_FLOAT_EQ(exits[1].m_pos.x, 1024.0f);
    EXPECT_FLOAT_EQ(exits[1].m_pos.z, 256.0f);
    tree->Free();
}

TEST(LevelMapPoints, BadItemsAreRefused)
{
    // In turn: an unknown kind, a missing coordinate, a coordinate that is no number, and no
    // arguments.
    for (const char* line :
         {"mappoint door 1 2 3", "mappoint agent 1 2", "mappoint info x 0 0 A", "mappoint"})
    {
        tLevelDescription d;
        std::string error;
        EXPECT_EQ(
            ParseLevelDescription(std::string("room 0 0 0 512 256 512\n") + line + "\n", d, error),
            0)
            << line;
        // The message must name the item, since a return of 0 alone could come from another error.
        EXPECT_NE(error.find("mappoint needs"), std::string::npos) << line << ": " << error;
    }
}
