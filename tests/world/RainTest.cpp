// The rain: the builder's RAIN chunk through the level loader (lists against the leaves, scale,
// save), refusal of bad chunks at every byte, shader fall-backs, and the drawing against the
// recording renderer (marks, splashes, fading, wire mode, the spawn clock).

#include "WorldTestSupport.h"

#include "platform/Crt.h"
#include "platform/Time.h"
#include "support/RenderRecorder.h"
#include "world/Rain.h"

#include <climits>
#include <cstring>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>

using namespace worldtest;

namespace
{
// Parses the text and builds the level from it. A parse failure is reported with the parser's
// message, but EXPECT does not return, so BuildLevel still runs on whatever the description holds
// by then.
tLevel Described(const std::string& text)
{
    tLevelDescription d;
    std::string error;
    EXPECT_EQ(ParseLevelDescription(text, d, error), 1) << error;
    return BuildLevel(d);
}

// Two rooms at two heights joined by a corridor, rain over the first room and the crate in it.
const tLevel& RainLevel()
{
    // Built on the first call and shared by the tests, which therefore get it const and load their
    // own trees from its bytes. The last number of the rain line, 64, is the streak count the
    // tests expect.
    static const tLevel level =
        Described("room 0 0 0 512 256 512 sky\nroom 768 0 0 1280 256 512\n"
                  "corridor 512 0 192 768 192 320\ncrate 64 0 64 128 64 128\n"
                  "rain 0 0 0 512 256 512 64\nno sky\npage 64\ntexel 32\n");
    return level;
}

const std::vector<uint8_t>& RainChunk()
{
    // A copy of the payload, because the chunks SplitChunks returns are a temporary that is gone
    // after this statement.
    static const std::vector<uint8_t> chunk = SplitChunks(RainLevel().m_bytes)[CHUNK_RAIN];
    return chunk;
}

// A global, since SetTickSource takes a plain function that can carry no state. Tests move time by
// adding to it; 1000 ticks are one second of the rain's Now().
uint32_t g_tick = 0;
uint32_t TestTick() { return g_tick; }

// The tick clock under the test's hand for a scope.
struct cTickScope
{
    cTickScope(uint32_t start)
    {
        // The start value goes in before the source is installed, so no reader sees the tick of an
        // earlier test.
        g_tick = start;
        SetTickSource(TestTick);
    }
    ~cTickScope() { SetTickSource(nullptr); }
};

// A RAIN chunk from parts, for a tree of leafCount leaves.
struct tRainLayout
{
    // The streaks in file order; the lists name them by their index here.
    std::vector<tRainStreak> streaks;
    // One list for each leaf, by leaf number. Leaves past the end of this vector get an empty list
    // in MakeChunk.
    std::vector<std::vector<uint16_t>> lists;
    float width = 0.01f;
    std::string rain = "DefaultRainShader", splash;
};

// Appends the object's bytes as they lie in memory, so T must be a plain value type whose memory
// layout is also its file layout.
template <class T> void Put(std::vector<uint8_t>& out, const T& v)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof(T));
}

// Writes the chunk in file order: version, streak count, streaks, width, one counted list for each
// leaf, two 256-byte names and a closing integer. One streak and three leaves with empty lists
// give 8 + 96 + 4 + 3 * 4 + 512 + 4 = 636 bytes.
std::vector<uint8_t> MakeChunk(const tRainLayout& layout, int leafCount)
{
    std::vector<uint8_t> out;
    Put(out, 3.14f);
    Put(out, (int32_t)layout.streaks.size());
    for (const tRainStreak& s : layout.streaks)
        Put(out, s);
    Put(out, layout.width);
    // The chunk stores no leaf count, so leafCount must be that of the tree the rain is loaded
    // for. With another number of lists, everything after them would be read from the wrong place.
    for (int l = 0; l < leafCount; ++l)
    {
        const std::vector<uint16_t> none;
        const auto& list = l < (int)layout.lists.size() ? layout.lists[l] : none;
        Put(out, (int32_t)list.size());
        for (uint16_t i : list)
            Put(out, i);
    }
    // Zeroed first, so the bytes behind each terminator are defined. snprintf cuts a longer name
    // to 255 characters and still terminates it.
    char names[2][256] = {};
    snprintf(names[0], 256, "%s", layout.rain.c_str());
    snprintf(names[1], 256, "%s", layout.splash.c_str());
    out.insert(out.end(), &names[0][0], &names[0][0] + sizeof(names));
    Put(out, (int32_t)7);
    return out;
}

// Everything not set here stays zero, the splash time included. A surface of -1 stands for no
// surface: the loader accepts it and the splash is then drawn white.
tRainStreak Streak(const cVector3& top, const cVector3& bottom, int flags, int surface)
{
    tRainStreak s{};
    s.m_top.m_pos = top;
    s.m_bottom.m_pos = bottom;
    s.m_bottom.m_uv[1] = 1.0f;
    s.m_flags = flags;
    s.m_surface = surface;
    return s;
}

// A loaded tree of the rain level (no renderer services), its rain replaced by the layout's.
struct tRainTree
{
    cBspTree tree;
    // Declared after the tree so that it is destroyed before it; the rain has been given the
    // tree's address.
    cBspRain rain;
    explicit tRainTree(const tRainLayout& layout)
    {
        const tLevel& level = RainLevel();
        EXPECT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
        // The map has to be set before the load: the chunk does not say how many leaf lists it
        // holds, and its surface numbers are checked against the level.
        rain.SetMap(&tree);
        const std::vector<uint8_t> chunk = MakeChunk(layout, tree.m_leafCount);
        EXPECT_EQ(rain.LoadFromMemory(chunk.data(), chunk.size(), 0), 1);
        // The load ran without renderer services, so the handles are set by hand. They only need
        // to differ, since BatchesOf tells streaks (7) from splashes (9) by them.
        rain.m_rainShader = 7;
        rain.m_splashShader = 9;
        tree.m_drawMode = 1;
        tree.m_viewPos.Set(0.0f, 1.0f, -5.0f);
        tree.m_viewDir.Set(0.0f, 0.0f, 1.0f);
    }
    // One frame: the frame counter moves on and the given leaves are visible.
    void Frame(const std::vector<int>& leaves)
    {
        // Moving the counter on makes the stamps of earlier frames stale, so only the leaves given
        // now carry the current number. The visible list is refilled from the start for the same
        // reason.
        ++tree.m_frameCounter;
        tree.m_visibleLeafCount = 0;
        for (int l : leaves)
        {
            tree.m_visibleLeaves[tree.m_visibleLeafCount++] = l;
            tree.m_leaves[l].m_frame = (int32_t)tree.m_frameCounter;
        }
    }
};

// Takes the batches by value so that the matches can be moved out. A caller that filters one
// recording several times keeps it in a variable and pays for a copy each time.
std::vector<zrtest::tRecordedBatch> BatchesOf(std::vector<zrtest::tRecordedBatch> all, int shader)
{
    std::vector<zrtest::tRecordedBatch> out;
    for (auto& b : all)
        if (b.m_shader == shader)
            out.push_back(std::move(b));
    return out;
}
} // namespace

// Follows one level through load, save, scale and free. The expected values are worked out from
// the level's geometry and from the bytes the builder wrote, not from the rain's own results.
TEST(Rain, BuilderChunkLoadsScalesAndSaves)
{
    const tLevel& level = RainLevel();
    ASSERT_FALSE(RainChunk().empty());
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
    ASSERT_NE(tree.m_rain, nullptr);
    const cBspRain& rain = *tree.m_rain;
    ASSERT_EQ(rain.StreakCount(), 64);
    EXPECT_EQ(rain.LeafListCount(), tree.m_leafCount);
    EXPECT_FLOAT_EQ(rain.m_width, 0.01f);
    EXPECT_STREQ(rain.m_rainShaderName, "DefaultRainShader");
    EXPECT_STREQ(rain.m_splashShaderName, "");

    // Every streak falls from the box's top to the highest floor under it (the crate's top under
    // the streaks over the crate), whose surface it names; every other one splashes.
    int onCrate = 0;
    for (int i = 0; i < rain.StreakCount(); ++i)
    {
        const tRainStreak& s = rain.Streak(i);
        EXPECT_EQ(s.m_top.m_pos.y, 256.0f);
        EXPECT_EQ(s.m_top.m_pos.x, s.m_bottom.m_pos.x);
        EXPECT_EQ(s.m_flags, i % 2 == 0 ? 1 : 0);
        ASSERT_GE(s.m_surface, 0);
        const tBspSurface& f = tree.m_surfaces[s.m_surface];
        EXPECT_GT(tree.m_planes[f.m_plane].m_normal.y, 0.99f);
        EXPECT_EQ(f.m_bounds.m_max.y, s.m_bottom.m_pos.y);
        // Strict bounds: a streak exactly on the crate's edge counts as beside it and would be
        // expected to reach the floor.
        const bool overCrate = s.m_top.m_pos.x > 64 && s.m_top.m_pos.x < 128 &&
                               s.m_top.m_pos.z > 64 && s.m_top.m_pos.z < 128;
        EXPECT_EQ(s.m_bottom.m_pos.y, overCrate ? 64.0f : 0.0f) << i;
        onCrate += overCrate;
    }
    // Makes sure the crate case above was met at all; without a streak over the crate, the
    // expected height of 64 would go untested.
    EXPECT_EQ(onCrate, 1);

    // The lists: exactly the leaves whose box the segment passes through.
    for (int l = 0; l < tree.m_leafCount; ++l)
    {
        std::set<int> want, got;
        const tAABB& b = tree.m_leaves[l].m_bounds;
        for (int i = 0; i < rain.StreakCount(); ++i)
        {
            const tRainStreak& s = rain.Streak(i);
            // The sides count as inside, the heights do not. A streak that ends at y = 0 is not
            // expected in a leaf whose box has its top at 0, because 0 < 0 fails. Comparing sets
            // leaves the order of a list and repeated entries unchecked.
            if (s.m_top.m_pos.x >= b.m_min.x && s.m_top.m_pos.x <= b.m_max.x &&
                s.m_top.m_pos.z >= b.m_min.z && s.m_top.m_pos.z <= b.m_max.z &&
                s.m_bottom.m_pos.y < b.m_max.y && s.m_top.m_pos.y > b.m_min.y)
                want.insert(i);
        }
        const tRainLeafList& list = rain.LeafList(l);
        for (int k = 0; k < list.m_count; ++k)
            got.insert(list.m_indices[k]);
        EXPECT_EQ(got, want) << "leaf " << l;
    }

    // Saved as read, by itself and with the level.
    std::vector<uint8_t> saved;
    rain.SaveToMemory(saved);
    EXPECT_EQ(saved, RainChunk());
    std::vector<uint8_t> level2;
    ASSERT_EQ(tree.SaveToMemory(BSP_SAVE_WORLD | BSP_SAVE_MAP | BSP_SAVE_ENTITIES, level2), 1);
    EXPECT_EQ(SplitChunks(level2)[CHUNK_RAIN], RainChunk());
    EXPECT_TRUE(level2 == level.m_bytes);

    // Scale: the ends by the factor, the width not; saving in map units gives the file back.
    std::vector<tRainStreak> before(rain.StreakCount());
    for (int i = 0; i < rain.StreakCount(); ++i)
        before[i] = rain.Streak(i);
    // The height of 256 becomes 2.56. The comparisons below are exact because they repeat the same
    // single float multiplication.
    tree.Scale(0.01f);
    for (int i = 0; i < rain.StreakCount(); ++i)
    {
        EXPECT_EQ(rain.Streak(i).m_top.m_pos.y, before[i].m_top.m_pos.y * 0.01f);
        EXPECT_EQ(rain.Streak(i).m_bottom.m_pos.x, before[i].m_bottom.m_pos.x * 0.01f);
    }
    EXPECT_FLOAT_EQ(rain.m_width, 0.01f);
    // Saved in map units: the positions come back within float rounding of (x * 0.01) / 0.01,
    // everything after the streaks byte for byte.
    std::vector<uint8_t> unscaled;
    rain.SaveToMemory(unscaled, tree.m_worldScale);
    ASSERT_EQ(unscaled.size(), RainChunk().size());
    // Version and count take 8 bytes and each streak 96, so for 64 streaks the width starts at
    // byte 6152.
    const size_t streakEnd = 8 + sizeof(tRainStreak) * (size_t)rain.StreakCount();
    EXPECT_TRUE(std::equal(unscaled.begin() + (long)streakEnd, unscaled.end(),
                           RainChunk().begin() + (long)streakEnd));
    for (int i = 0; i < rain.StreakCount(); ++i)
    {
        tRainStreak back{};
        // Copied out rather than read through a cast pointer, as a byte buffer promises no
        // alignment for the structure.
        memcpy(&back, &unscaled[8 + sizeof(tRainStreak) * (size_t)i], sizeof(back));
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_NEAR(back.m_top.m_pos[a], before[i].m_top.m_pos[a], 1e-4f) << i;
            EXPECT_NEAR(back.m_bottom.m_pos[a], before[i].m_bottom.m_pos[a], 1e-4f) << i;
        }
        EXPECT_EQ(back.m_flags, before[i].m_flags);
        EXPECT_EQ(back.m_surface, before[i].m_surface);
    }
    // Saved through the scaled level, the whole chunk has to match byte for byte, positions
    // included, which is stricter than the tolerance above.
    ASSERT_EQ(tree.SaveToMemory(BSP_SAVE_WORLD, level2), 1);
    EXPECT_EQ(SplitChunks(level2)[CHUNK_RAIN], RainChunk());

    // Freed with the level.
    tree.Free();
    EXPECT_EQ(tree.m_rain, nullptr);
}

// Each bad chunk is tried twice: on a rain object alone, which must refuse it and hold no streaks,
// and inside a complete level, which must still load, warn and save without a rain chunk.
TEST(Rain, BadChunksAreRefusedAndTheLevelLoadsWithout)
{
    const std::vector<uint8_t>& good = RainChunk();
    cBspTree tree;
    const tLevel& level = RainLevel();
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
    const int count = tree.m_rain->StreakCount();
    const size_t widthAt = 8 + 96 * (size_t)count;
    const size_t firstList = widthAt + 4;
    // The first leaf with a list, and where its first index lies.
    size_t listAt = firstList;
    // Steps over empty lists, 4 bytes for the count and 2 for each index. Afterwards listAt is the
    // count of the first filled list and listAt + 4 its first index, which the cases below patch.
    for (int l = 0; l < tree.m_leafCount; ++l)
    {
        int32_t n;
        memcpy(&n, &good[listAt], 4);
        if (n > 0)
            break;
        listAt += 4 + 2 * (size_t)n;
    }
    // Patches a copy, so each case differs from the good chunk in one field only.
    auto withInt = [&](size_t at, int32_t v)
    {
        std::vector<uint8_t> b = good;
        memcpy(&b[at], &v, 4);
        return b;
    };
    auto withShort = [&](size_t at, uint16_t v)
    {
        std::vector<uint8_t> b = good;
        memcpy(&b[at], &v, 2);
        return b;
    };
    struct tCase
    {
        const char* name;
        std::vector<uint8_t> bytes;
        // Text the refusal must log; null means the message is not checked for that case.
        const char* log;
    };
    std::vector<uint8_t> zero(good.begin(), good.begin() + 4);
    Put(zero, (int32_t)0);
    std::vector<uint8_t> wrongVersion = good;
    const float v = 3.15f;
    memcpy(wrongVersion.data(), &v, 4);
    // The values sit just past what is allowed. Indices run from 0 to count - 1, so count is the
    // first bad one. A surface may be -1 for none, so -2 and m_surfaceCount are the nearest bad
    // values; the field lies 92 bytes into the first streak, at byte 100. The count of 2^31-1
    // would overflow a 32-bit size calculation, and one streak too many shifts every later field
    // by 96 bytes.
    const tCase cases[] = {
        {"zero streaks", zero, nullptr},
        {"wrong version", wrongVersion, "rain invalid version"},
        {"count -1", withInt(4, -1), nullptr},
        {"count 2^31-1", withInt(4, INT_MAX), nullptr},
        {"count one more", withInt(4, count + 1), nullptr},
        {"index at the count", withShort(listAt + 4, (uint16_t)count), "lists streak"},
        {"list beyond the chunk", withInt(listAt, 1 << 20), "bad list"},
        {"list count -1", withInt(listAt, -1), "bad list"},
        {"surface beyond the level", withInt(8 + 92, tree.m_surfaceCount), "names surface"},
        {"surface -2", withInt(8 + 92, -2), "names surface"},
        {"short by one", std::vector<uint8_t>(good.begin(), good.end() - 1), nullptr},
    };
    for (const tCase& c : cases)
    {
        cBspRain rain;
        rain.SetMap(&tree);
        cLogCapture log;
        EXPECT_EQ(rain.LoadFromMemory(c.bytes.data(), c.bytes.size(), 0), 0) << c.name;
        EXPECT_EQ(rain.StreakCount(), 0) << c.name;
        if (c.log)
        {
            EXPECT_TRUE(log.Contains(c.log)) << c.name << ": " << log.Text();
        }

        // Through the level: it loads without rain.
        std::vector<std::pair<int, std::vector<uint8_t>>> chunks;
        // Rebuilds the level file with the other chunks untouched and in the order SplitChunks
        // gives them, so the rain is the only thing wrong with it.
        for (const auto& [kind, payload] : SplitChunks(level.m_bytes))
            chunks.push_back({kind, kind == CHUNK_RAIN ? c.bytes : payload});
        const std::vector<uint8_t> file = JoinChunks(chunks);
        cBspTree other;
        cLogCapture treeLog;
        ASSERT_EQ(other.LoadFromMemory(file.data(), file.size(), kNoRender), 1) << c.name;
        EXPECT_EQ(other.m_rain, nullptr) << c.name;
        EXPECT_TRUE(treeLog.Contains("WARNING: failed loading rain !")) << c.name;
        std::vector<uint8_t> saved;
        other.SaveToMemory(BSP_SAVE_WORLD, saved);
        EXPECT_EQ(SplitChunks(saved).count(CHUNK_RAIN), 0u) << c.name;
    }

    // Every truncation is refused; names without their terminator are cut to 255 characters.
    for (size_t n = 0; n < good.size(); ++n)
    {
        cBspRain rain;
        rain.SetMap(&tree);
        EXPECT_EQ(rain.LoadFromMemory(good.data(), n, 0), 0) << n;
    }
    std::vector<uint8_t> longNames = good;
    // The two names take 512 bytes and 4 more bytes follow them, so counting back from the end
    // finds them whatever the lists' length.
    const size_t names = good.size() - 4 - 512;
    // Overwrites both terminators too. The loader must end each name itself, or the first would
    // run on into the second.
    memset(&longNames[names], 'A', 512);
    cBspRain rain;
    rain.SetMap(&tree);
    ASSERT_EQ(rain.LoadFromMemory(longNames.data(), longNames.size(), 0), 1);
    EXPECT_EQ(strlen(rain.m_rainShaderName), 255u);
    EXPECT_EQ(strlen(rain.m_splashShaderName), 255u);
}

// Loads one chunk while the renderer refuses certain names. The rain shader falls back from its
// own name to DefaultRainShader and then DefaultBSPShader, the splash shader from its own to
// DefaultFXShader. When a chain runs out, the load throws.
TEST(Rain, ShadersFallBackToTheDefaults)
{
    // Refuses the names it is told to; everything else loads.
    class cRefusing : public cRecordingRender
    {
    public:
        int LoadShader(const char* name) override
        {
            // Accepted names go to the recording base class, which keeps the names and reference
            // counts checked at the end.
            return m_refused.count(name) ? -1 : cRecordingRender::LoadShader(name);
        }
        std::set<std::string> m_refused;
    };
    tRainLayout layout;
    layout.streaks.push_back(Streak(cVector3(32, 256, 32), cVector3(32, 0, 32), 1, -1));
    layout.rain = "MyRain";
    layout.splash = "MySplash";
    cBspTree tree;
    const tLevel& level = RainLevel();
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
    const std::vector<uint8_t> chunk = MakeChunk(layout, tree.m_leafCount);
    struct tCase
    {
        std::set<std::string> refused;
        const char* rain;
        const char* splash;
        const char* error;
    };
    // In the last case the rain shader is already loaded when the splash shader fails, so the
    // throw must not leave that reference behind.
    const tCase cases[] = {
        {{}, "MyRain", "MySplash", nullptr},
        {{"MyRain", "MySplash"}, "DefaultRainShader", "DefaultFXShader", nullptr},
        {{"MyRain", "DefaultRainShader"}, "DefaultBSPShader", "MySplash", nullptr},
        {{"MyRain", "DefaultRainShader", "DefaultBSPShader"},
         nullptr,
         nullptr,
         "coudn't load any suitable shader for rain"},
        {{"MySplash", "DefaultFXShader"}, nullptr, nullptr,
         "coudn't load any suitable shader for rain slop"},
    };
    for (const tCase& c : cases)
    {
        cRefusing services;
        services.m_refused = c.refused;
        cRenderScope scope(&services);
        cLogCapture log;
        {
            // Lives in an inner block so that its destructor has run before the reference counts
            // are read.
            cBspRain rain;
            rain.SetMap(&tree);
            if (c.error)
            {
                EXPECT_THROW(rain.LoadFromMemory(chunk.data(), chunk.size(), 1),
                             cBackTraceException);
                EXPECT_TRUE(log.Contains(c.error)) << log.Text();
            }
            else
            {
                ASSERT_EQ(rain.LoadFromMemory(chunk.data(), chunk.size(), 1), 1);
                EXPECT_EQ(services.m_names[rain.m_rainShader], c.rain);
                EXPECT_EQ(services.m_names[rain.m_splashShader], c.splash);
            }
        }
        // Holds for the throwing cases as well: an abandoned load must still close what it began.
        EXPECT_EQ(services.m_begin, services.m_end);
        // Every reference taken was given back with the rain.
        for (size_t i = 0; i < services.m_refs.size(); ++i)
            EXPECT_EQ(services.m_refs[i], 0) << services.m_names[i];
    }
}

// Draws four frames: one with both streaks and no splash, one with a half-faded splash, one after
// it has ended, and one with a single leaf visible.
TEST(Rain, StreaksDrawOnceAFrameAndSplashesFade)
{
    cTickScope clock(5000);
    tRainLayout layout;
    // Streak 0 stands in leaves 0, 1 and 2; streak 1 never splashes; streak 2 over a floor.
    layout.streaks.push_back(Streak(cVector3(32, 256, 32), cVector3(32, 0, 32), 1, -1));
    layout.streaks.push_back(Streak(cVector3(96, 256, 32), cVector3(96, 0, 32), 0, -1));
    // Leaf 1 lists both streaks, leaves 0 and 2 only streak 0, so the first frame meets streak 0
    // three times.
    layout.lists = {{0}, {0, 1}, {0}};
    tRainTree t(layout);
    ASSERT_GE(t.tree.m_leafCount, 3);
    zrtest::cRenderRecorder recorder;

    // First frame: nothing spawns; each streak is drawn once, as a quad facing the camera.
    t.Frame({0, 1, 2});
    t.rain.Draw();
    EXPECT_EQ(t.rain.SplashCount(), 0);
    auto quads = BatchesOf(recorder.TakeBatches(), 7);
    ASSERT_EQ(quads.size(), 1u);
    // Two streaks of four corners each. Drawing streak 0 once for every leaf that lists it would
    // give 16 vertices.
    ASSERT_EQ(quads[0].m_vertexCount, 8);
    EXPECT_EQ(quads[0].m_indices.size(), 12u);
    const tBspVertex* v = reinterpret_cast<const tBspVertex*>(quads[0].m_vertices.data());
    // Looking along +z, the side vector is (0.005, 0, 0): half the width across the view.
    EXPECT_FLOAT_EQ(v[0].m_pos.x, 32.0f - 0.005f);
    EXPECT_FLOAT_EQ(v[1].m_pos.x, 32.0f + 0.005f);
    EXPECT_EQ(v[1].m_pos.y, 256.0f);
    EXPECT_FLOAT_EQ(v[2].m_pos.x, 32.0f + 0.005f);
    EXPECT_EQ(v[2].m_pos.y, 0.0f);
    EXPECT_EQ(v[0].m_uv[0], 0.0f);
    EXPECT_EQ(v[1].m_uv[0], 0.5f);
    EXPECT_EQ(v[2].m_uv[1], 1.0f);
    // Two triangles for each quad; the second quad repeats the pattern with 4 added, as both share
    // one batch.
    const uint16_t quadIndices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_TRUE(std::equal(quadIndices, quadIndices + 12, quads[0].m_indices.begin()));

    // A splash started 0.05 s ago shows at half its alpha.
    g_tick += 1000;
    const float now = t.rain.Now();
    // The start time is set directly, so the age does not depend on which streaks the random picks
    // hit. Streak 1 has no splash flag either, so this is the only splash possible.
    t.rain.Streak(0).m_splashTime = now - 0.05f;
    t.rain.Streak(0).m_flags = 0; // no new spawn may restart it
    t.Frame({0, 1, 2});
    t.rain.Draw();
    ASSERT_EQ(t.rain.SplashCount(), 1);
    auto splashes = BatchesOf(recorder.TakeBatches(), 9);
    ASSERT_EQ(splashes.size(), 1u);
    const auto sv = splashes[0].RenderVertices();
    ASSERT_EQ(sv.size(), 15u);
    const tDecalVertex* tpl = t.rain.SplashTemplate();
    for (int i = 0; i < 15; ++i)
    {
        // A splash lasts 0.1 s, so at an age of 0.05 s the factor is 1 - 0.05 * 10 = 0.5. The age
        // is written as a subtraction from now to get the same float rounding as the drawing; a
        // plain 0.05f could truncate to an alpha one lower or higher.
        const float fade = 1.0f - (now - (now - 0.05f)) * 10.0f;
        const uint32_t alpha = (uint32_t)((float)(tpl[i].m_colour >> 24) * fade);
        EXPECT_EQ(sv[i].color, alpha << 24 | 0xffffffu) << i; // no surface: white
        EXPECT_FLOAT_EQ(sv[i].x, tpl[i].m_pos.x + 32.0f);
        EXPECT_FLOAT_EQ(sv[i].y, tpl[i].m_pos.y);
    }
    EXPECT_NEAR((double)(sv[5].color >> 24), 0x88 * 0.5, 1.0); // ring 1 at half
    // 0.1 s after the start it is gone.
    g_tick += 60;
    t.Frame({0});
    t.rain.Draw();
    EXPECT_EQ(t.rain.SplashCount(), 0);
    // Drops this frame's batches, so the next check sees only its own.
    recorder.TakeBatches();

    // A leaf not visible this frame draws nothing of its own.
    t.Frame({2});
    t.rain.Draw();
    quads = BatchesOf(recorder.TakeBatches(), 7);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].m_vertexCount, 4);
}

// A splash takes its colour from the light map of the surface its streak ends on, with the
// channels doubled, and its alpha from the template.
TEST(Rain, SplashColoursComeFromTheLightMap)
{
    cTickScope clock(100);
    tRainLayout layout;
    // Over the floor of the first room, whichever surface is under (32, 32).
    cBspTree probe;
    const tLevel& level = RainLevel();
    ASSERT_EQ(probe.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
    const tRainStreak& builderStreak = probe.m_rain->Streak(0);
    // The surface number stays valid because tRainTree loads the same level as the probe. The
    // probe must outlive the reference, which is used again further down.
    layout.streaks.push_back(builderStreak);
    layout.lists = {{0}};
    tRainTree t(layout);
    zrtest::cRenderRecorder recorder;
    t.Frame({0});
    t.rain.Draw();
    g_tick += 20;
    // Started at the moment of drawing: the age is 0, so the template's alpha comes through
    // unfaded.
    t.rain.Streak(0).m_splashTime = t.rain.Now();
    t.Frame({0});
    t.rain.Draw();
    ASSERT_EQ(t.rain.SplashCount(), 1);
    int colour = 0;
    t.tree.GetSurfaceColor(builderStreak.m_surface, builderStreak.m_bottom.m_pos, &colour);
    // -1 is also opaque white, the colour of a splash without a surface, so the test would prove
    // nothing about the light map if it came back here.
    ASSERT_NE(colour, -1);
    // Doubles one channel and caps it, so it cannot spill into its neighbour: 0x50 becomes 0xa0,
    // while 0x90 would be 0x120 and is held at 0xff.
    auto doubled = [](uint32_t c, int shift)
    { return std::min(255u, ((c >> shift) & 0xff) * 2) << shift; };
    const uint32_t rgb = doubled(colour, 16) | doubled(colour, 8) | doubled(colour, 0);
    auto splashes = BatchesOf(recorder.TakeBatches(), 9);
    ASSERT_EQ(splashes.size(), 1u);
    const auto sv = splashes[0].RenderVertices();
    EXPECT_EQ(sv[0].color, 0xff000000u | rgb);
    // Vertex 10 has no alpha in the template, so only the colour is left; the first vertex is
    // fully opaque.
    EXPECT_EQ(sv[10].color, rgb);
}

// Draw mode 4 replaces the filled quads and the splashes with line outlines of the streaks in the
// leaves marked this frame.
TEST(Rain, WireModeOutlinesMarkedLeavesWithoutSplashes)
{
    cTickScope clock(100);
    tRainLayout layout;
    layout.streaks.push_back(Streak(cVector3(32, 256, 32), cVector3(32, 0, 32), 1, -1));
    layout.streaks.push_back(Streak(cVector3(96, 256, 32), cVector3(96, 0, 32), 1, -1));
    layout.lists = {{0, 1}, {1}};
    tRainTree t(layout);
    t.tree.m_drawMode = 4;
    zrtest::cRenderRecorder recorder;
    t.Frame({1});
    g_tick += 500;
    // A splash is under way on the visible streak, so the count of 0 shows that the mode leaves
    // splashes out, not that there were none to draw.
    t.rain.Streak(1).m_splashTime = t.rain.Now();
    t.rain.Draw();
    EXPECT_EQ(t.rain.SplashCount(), 0);
    const auto all = recorder.TakeBatches();
    EXPECT_TRUE(BatchesOf(all, 7).empty());
    EXPECT_TRUE(BatchesOf(all, 9).empty());
    const auto lines = BatchesOf(all, 1);
    ASSERT_EQ(lines.size(), 1u);
    const auto lv = lines[0].RenderVertices();
    ASSERT_EQ(lv.size(), 8u); // four edges of the one streak of leaf 1
    for (const auto& p : lv)
    {
        EXPECT_EQ(p.color, 0xffff0000u);
        // The outline reaches half the width, 0.005, to either side of the streak. Streak 0 at x =
        // 32 is only in the unmarked leaf 0 and would fail here.
        EXPECT_NEAR(p.x, 96.0f, 0.01f);
    }
}

TEST(Rain, SpawningFollowsTheClockAndIsCappedAfterAPause)
{
    cTickScope clock(100);
    tRainLayout layout;
    for (int i = 0; i < 20; ++i)
        layout.streaks.push_back(
            Streak(cVector3(8.0f * i, 256, 32), cVector3(8.0f * i, 0, 32), i % 2 == 0, -1));
    // No leaf lists a streak and no leaf is visible, so this also shows that spawning does not
    // depend on what is in view.
    layout.lists = {{}};
    tRainTree t(layout);
    zrtest::cRenderRecorder recorder;
    t.Frame({});
    t.rain.Draw(); // starts the spawn clock
    // 0.35 s later: 20 x 0.35 x 0.5 = 3.5, so 3 picks, each from the same sequence; streaks
    // without bit 0 are passed over.
    g_tick += 350;
    // Replays the generator: the same seed gives the test the picks the drawing will make. The
    // number after them, kept in next, must be the first one left afterwards, which proves that
    // exactly three were used.
    srand(1234);
    std::vector<int> picks;
    for (int i = 0; i < 3; ++i)
        picks.push_back(rand() % 20);
    const int next = rand();
    srand(1234);
    t.Frame({});
    t.rain.Draw();
    EXPECT_EQ(rand(), next);
    const float now = t.rain.Now();
    // A set, because the same streak may be picked twice and still has one start time.
    std::set<int> started;
    for (int p : picks)
        if (p % 2 == 0)
            started.insert(p);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(t.rain.Streak(i).m_splashTime == now, started.count(i) == 1) << i;
    // The clock keeps the unspent half pick.
    EXPECT_NEAR(t.rain.m_lastSpawn, now - 0.05f, 1e-5f);

    // After 1000 s the loop stops at two rounds and the clock moves to now.
    g_tick += 1000000;
    srand(99);
    for (int i = 0; i < 40; ++i)
        rand();
    const int after = rand();
    srand(99);
    t.Frame({});
    t.rain.Draw();
    EXPECT_EQ(rand(), after);
    EXPECT_EQ(t.rain.m_cappedSpawns, 1u);
    // After a capped frame the unspent time is dropped; carried over, it would hit the cap again
    // in the following frames.
    EXPECT_EQ(t.rain.m_lastSpawn, t.rain.Now());
}

// Calls the rain through the level's drawing hook, with the builder's own lists and every leaf
// visible.
TEST(Rain, TheLevelDrawingDrawsItsRain)
{
    cTickScope clock(100);
    const tLevel& level = RainLevel();
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
    ASSERT_NE(tree.m_rain, nullptr);
    tree.m_rain->m_rainShader = 7;
    zrtest::cRenderRecorder recorder;
    ++tree.m_frameCounter;
    tree.m_visibleLeafCount = 0;
    for (int l = 0; l < tree.m_leafCount; ++l)
        tree.m_visibleLeaves[tree.m_visibleLeafCount++] = l;
    // The test installs nothing itself: the hook must already point at the rain's drawing
    // function.
    ASSERT_EQ(g_bspDrawRain, &DrawBspRain);
    tree.m_drawMode = 1;
    g_bspDrawRain(&tree);
    const auto quads = BatchesOf(recorder.TakeBatches(), 7);
    // Summed over the batches, as the streaks may be split among several. The 64 streaks must give
    // 256 vertices, with those listed in more than one leaf counted once.
    int vertices = 0;
    for (const auto& q : quads)
        vertices += q.m_vertexCount;
    EXPECT_EQ(vertices, 4 * tree.m_rain->StreakCount());
}
