// The level map's drawings against the recording renderer (a file of its own: the renderer's
// records and the level's share names).

#include "LevelMapTestData.h"
#include "support/RenderRecorder.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(LevelMap, DrawingsAgainstTheRecordingRenderer)
{
    const std::vector<uint8_t> bytes = TwoFloors();
    cLevelMap map;
    ASSERT_EQ(map.LoadFromMemory(bytes.data(), bytes.size(), 255), 1);
    const int style[5] = {(int)0xffff0000, (int)0xff00ff00, 0, 0, 0};
    map.SetStyle(style);
    zrtest::cRenderRecorder recorder;
    recorder.m_nDisplayWidth = 640;
    recorder.m_nDisplayHeight = 480;
    auto lines = [&]()
    {
        int n = 0;
        for (const zrtest::tRecordedBatch& b : recorder.TakeBatches())
            n += (int)b.m_indices.size() / 2;
        return n;
    };
    // The whole floor in view: each line drawn from both its ends; with the frame, four more.
    map.Draw(10, 10, 200, 200, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0);
    EXPECT_EQ(lines(), 8);
    map.Draw(10, 10, 200, 200, 0.5f, 0.5f, 0.5f, 0.5f, 0, 1, 0, 0);
    EXPECT_EQ(lines(), 12);
    // Half the map in view: the lines of the points outside that cannot reach it are left out.
    map.Draw(10, 10, 200, 200, 0.0f, 0.0f, 0.5f, 0.5f, 0, 0, 0, 0);
    EXPECT_EQ(lines(), 4);
    // Zoom 0: nothing (no division by zero); a bad floor: nothing.
    map.Draw(10, 10, 200, 200, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0);
    map.Draw(10, 10, 200, 200, 0.0f, 0.0f, 0.5f, 0.5f, 5, 1, 0, 0);
    EXPECT_EQ(lines(), 0);
    // Screen positions of the getters follow the last map drawing.
    map.Draw(0, 0, 102, 102, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0);
    int count = 0;
    const cVector3* screen = map.GetAgentPoints(0, 0, &count, 1);
    ASSERT_EQ(count, 2);
    EXPECT_FLOAT_EQ(screen[0].x, 20.0f); // sx = 100 / 10, left = 0
    EXPECT_FLOAT_EQ(screen[0].z, 102.0f - 2.0f - 20.0f);
    EXPECT_FLOAT_EQ(screen[1].x, 30.0f);
    // Information points keep their texts, exit areas their boxes; the iterators convert too.
    const tMapInfoPoint* infos = map.GetInfoPoints(0, 0, &count, 1);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(infos[0].m_text, "info 0");
    EXPECT_FLOAT_EQ(infos[0].m_pos.x, 50.0f);
    EXPECT_FLOAT_EQ(infos[0].m_pos.z, 50.0f);
    const tMapExitArea* exits = map.GetExitAreas(0, 0, &count, 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(memcmp(&exits[0], &map.m_exits[0], 24), 0);
    EXPECT_FLOAT_EQ(exits[0].m_pos.x, 70.0f);
    EXPECT_FLOAT_EQ(exits[0].m_pos.z, 102.0f - 2.0f - 70.0f);
    tMapExitArea exit;
    map.GetNextExitArea(0, &exit, 1);
    EXPECT_FLOAT_EQ(exit.m_pos.x, 70.0f);
    cVector3 agent;
    map.GetAgentPoints(0, &agent, 1);
    EXPECT_FLOAT_EQ(agent.x, 20.0f);
    lines();
    // Radar: a cached view transforms nothing again.
    map.Draw(cVector3(0, 0, 1), 0, 0, 100, 100, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0);
    EXPECT_EQ(lines(), 8);
    const uint32_t transformed = map.m_transformCount;
    EXPECT_GT(transformed, 0u);
    map.Draw(cVector3(0, 0, 1), 0, 0, 100, 100, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0);
    EXPECT_EQ(map.m_transformCount, transformed);
    EXPECT_EQ(lines(), 8);
    map.Draw(cVector3(1, 0, 0), 0, 0, 100, 100, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0);
    EXPECT_GT(map.m_transformCount, transformed);
    lines();
    // A small radar around the middle: the square's corners lie outside, its sides cross the
    // circle: flagged 0x1 (and clipped away by the rectangle the circle surrounds).
    map.Draw(cVector3(0, 0, 1), 0, 0, 100, 100, 0.5f, 0.5f, 0.3f, 0, 0, 0, 0);
    EXPECT_EQ(map.m_pointFlags[0] & 0x1, 0);
    EXPECT_EQ(map.m_lineFlags[0] & 0x1, 0x1);
    lines();
}
