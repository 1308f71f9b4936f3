// The level map: the builder's MAP chunk round trip, refusals of bad maps at every byte, the
// getters, iterators and clipping tests, and the drawings against the recording renderer.

#include "WorldTestSupport.h"

#include "LevelMapTestData.h"
#include "support/TestSupport.h"
#include "world/LevelMap.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>

using namespace worldtest;

namespace
{
const std::vector<uint8_t>& MapChunk()
{
    static const std::vector<uint8_t> chunk = SplitChunks(BuildGrid(2).m_bytes)[CHUNK_MAP];
    return chunk;
}

void PutInt(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    memcpy(&b[at], &v, 4);
}

} // namespace

TEST(LevelMap, BuilderChunkRoundTrips)
{
    cLevelMap map;
    ASSERT_EQ(map.LoadFromMemory(MapChunk().data(), MapChunk().size(), 255), 1);
    EXPECT_GT(map.m_pointCount, 0);
    std::vector<uint8_t> again;
    map.SaveToMemory(again);
    EXPECT_EQ(again, MapChunk());
    // Through a file below the save folder too.
    zrtest::TempDir dir;
    cBspTree::SetSaveFolder(dir.Path().c_str());
    ASSERT_EQ(map.Save("level.map"), 1);
    EXPECT_EQ(map.Save("../outside.map"), 0);
    EXPECT_EQ(map.Save("/tmp/abs.map"), 0);
    cLevelMap back;
    ASSERT_EQ(back.Load(dir.File("level.map").c_str(), 255), 1);
    std::vector<uint8_t> third;
    back.SaveToMemory(third);
    EXPECT_EQ(third, MapChunk());
    cBspTree::SetSaveFolder(nullptr);
    EXPECT_EQ(back.Load(dir.File("missing.map").c_str(), 255), 0);
}

TEST(LevelMap, GettersIteratorsAndFloors)
{
    const std::vector<uint8_t> bytes = TwoFloors();
    cLevelMap map;
    ASSERT_EQ(map.LoadFromMemory(bytes.data(), bytes.size(), 255), 1);
    EXPECT_EQ(map.m_floorLineTotals[0], 8);
    EXPECT_EQ(map.m_floorLineTotals[1], 2);
    EXPECT_EQ(map.GetAgentsNumber(0), 2);
    EXPECT_EQ(map.GetAgentsNumber(1), 1);
    EXPECT_EQ(map.GetInfosNumber(1), 1);
    EXPECT_EQ(map.GetExitsNumber(2), -1);
    EXPECT_EQ(map.GetAgentsNumber(-1), -1);
    // Open ranges: the shared height 3 belongs to neither floor.
    EXPECT_EQ(map.GetLevel(0.0f), 0);
    EXPECT_EQ(map.GetLevel(3.0f), -1);
    EXPECT_EQ(map.GetLevel(4.0f), 1);
    EXPECT_EQ(map.GetLevel(8.0f), -1);
    EXPECT_EQ(map.GetLevel(-1.0f), -1);
    int count = 0;
    const cVector3* agents = map.GetAgentPoints(1, 0, &count, 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(agents[0].y, 5.0f);
    EXPECT_EQ(map.GetAgentPoints(7, 0, &count, 0), nullptr);
    EXPECT_EQ(count, -1);
    const tMapInfoPoint* infos = map.GetInfoPoints(1, 0, &count, 0);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(infos[0].m_text, "info 1");
    cVector3 pos;
    map.GetAgentPos(&pos, 2);
    EXPECT_EQ(pos.x, 4.0f);
    map.GetAgentPos(&pos, 3);
    EXPECT_EQ(pos.x, 0.0f);
    // Iterators: the elements in order, then 0 and the first again.
    cVector3 a;
    EXPECT_EQ(map.GetAgentPoints(0, &a, 0), 1);
    EXPECT_EQ(a.x, 2.0f);
    EXPECT_EQ(map.GetAgentPoints(0, &a, 0), 1);
    EXPECT_EQ(a.x, 3.0f);
    EXPECT_EQ(map.GetAgentPoints(0, &a, 0), 0);
    EXPECT_EQ(a.x, 2.0f);
    tMapInfoPoint info;
    EXPECT_EQ(map.GettInfoPoints(1, &info, 0), 0); // the cursor lay before floor 1's range
    EXPECT_STREQ(info.m_text, "info 1");
    tMapExitArea exit;
    EXPECT_EQ(map.GetNextExitArea(0, &exit, 0), 1);
    EXPECT_EQ(exit.m_pos.z, 7.0f);
    EXPECT_EQ(map.GetNextExitArea(0, &exit, 0), 0);
    EXPECT_EQ(exit.m_pos.z, 7.0f);
    int style[5] = {1, 2, 3, 4, 5}, back[5];
    map.SetStyle(style);
    map.GetStyle(back);
    EXPECT_EQ(memcmp(style, back, sizeof(style)), 0);
    map.Scale(0.5f);
    EXPECT_EQ(map.GetLevel(2.0f), 1);
    EXPECT_EQ(map.m_width, 5.0f);
}

TEST(LevelMap, DrawableTable)
{
    cLevelMap map;
    // Rectangle x 0..10, z 0..10.
    struct tCase
    {
        cVector3 p, q;
        int drawable;
    };
    const tCase cases[] = {
        {{5, 0, 5}, {20, 0, 5}, 1},   // other point inside... the point inside: line crosses
        {{20, 0, 5}, {5, 0, 5}, 1},   // other inside
        {{20, 0, 5}, {30, 0, 5}, 0},  // both beyond the right edge
        {{-5, 0, 5}, {-1, 0, 8}, 0},  // both beyond the left edge
        {{5, 0, 20}, {6, 0, 30}, 0},  // both above
        {{-5, 0, 5}, {20, 0, 5}, 1},  // across the rectangle
        {{-5, 0, 20}, {20, 0, -5}, 1}, // corner to corner: may cross
        {{20, 0, 20}, {30, 0, 5}, 0},  // both right
    };
    for (const tCase& c : cases)
        EXPECT_EQ(map.Drawable(c.p, c.q, 0, 10, 0, 10), c.drawable)
            << c.p.x << "," << c.p.z << " - " << c.q.x << "," << c.q.z;
    EXPECT_EQ(cLevelMap::PointRel(cVector3(11, 0, -1), 0, 10, 0, 10), 0x1 | 0x8);
    EXPECT_EQ(cLevelMap::PointRel(cVector3(-1, 0, 11), 0, 10, 0, 10), 0x2 | 0x4);
    EXPECT_EQ(cLevelMap::PointRel(cVector3(9.9995f, 0, 5), 0, 10, 0, 10), 0x1);
    EXPECT_EQ(map.Drawable(cVector3(10.0005f, 0, 5), 0, 10, 0, 10), 1);
    EXPECT_EQ(map.Drawable(cVector3(10.002f, 0, 5), 0, 10, 0, 10), 0);
}

// Every byte position cut off, counts set to -1, INT_MAX, off by one, and wrong indices: a clean
// refusal (and nothing read past the bytes under ASan).
TEST(LevelMap, BadMapsAreRefused)
{
    const std::vector<uint8_t> good = TwoFloors();
    cLevelMap map;
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(map.LoadFromMemory(good.data(), n, 255), 0) << "cut at " << n;
    for (int field = 0; field < 6; ++field)
        for (int32_t value : {-1, INT_MAX, INT_MIN})
        {
            std::vector<uint8_t> bad = good;
            PutInt(bad, 4 * field, value);
            EXPECT_EQ(map.LoadFromMemory(bad.data(), bad.size(), 255), 0) << field << " " << value;
        }
    // Counts one too large for the bytes.
    for (int field = 0; field < 6; ++field)
    {
        std::vector<uint8_t> bad = good;
        int32_t v;
        memcpy(&v, &bad[4 * field], 4);
        PutInt(bad, 4 * field, v + 1);
        EXPECT_EQ(map.LoadFromMemory(bad.data(), bad.size(), 255), 0) << field;
    }
    // No points, lines or floors.
    for (int field = 0; field < 3; ++field)
    {
        std::vector<uint8_t> bad = good;
        PutInt(bad, 4 * field, 0);
        EXPECT_EQ(map.LoadFromMemory(bad.data(), bad.size(), 255), 0);
    }
    const size_t firstLines = 64 + 6 * 12 + 6, lineEnds = firstLines + 24;
    const size_t floorFirsts = lineEnds + 40 + 10, ranges = floorFirsts + 8 + 8 + 16;
    struct tPatch
    {
        size_t at;
        int32_t value;
        int loads;
    };
    const tPatch patches[] = {
        {firstLines + 4 * 5, 10, 0},    // a point's lines past the entries
        {firstLines + 4 * 1, -1, 0},
        {lineEnds + 4 * 3, 6, 0},       // a line end past the points
        {lineEnds, -2, 0},
        {floorFirsts + 4, 5, 1},        // a floor past the points: kept with no points
        {ranges + 24 + 4, 2, 0},        // floor 1's agents past the agents
        {ranges + 8, 3, 0},             // floor 0's first information point past the end
        {ranges + 20, -1, 0},           // a negative exit count
    };
    for (const tPatch& p : patches)
    {
        std::vector<uint8_t> bad = good;
        PutInt(bad, p.at, p.value);
        EXPECT_EQ(map.LoadFromMemory(bad.data(), bad.size(), 255), p.loads) << p.at;
        if (p.loads)
        {
            EXPECT_EQ(map.m_floorPointCounts[1], 0);
        }
    }
    // The 260th byte of an information text is made a terminator.
    std::vector<uint8_t> text = good;
    const size_t info = ranges + 48 + 36;
    memset(&text[info], 'x', 260);
    ASSERT_EQ(map.LoadFromMemory(text.data(), text.size(), 255), 1);
    EXPECT_EQ(strlen(map.m_infos[0].m_text), 259u);
}

