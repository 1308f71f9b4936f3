// Pools and blob shadows on a real level: sizes, colours and fade levels at known ages and
// heights, the polygons kept or left out at a floor step, the fans they queue, and the shadow's
// rebuilds.

#include "FXTestSupport.h"
#include "fx/FXManager.h"
#include "fx/FXPool.h"
#include "fx/GameSettings.h"
#include "fx/Shadow.h"
#include "platform/Crt.h"
#include "render/ShaderManager.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace fxtest;

namespace
{
// A low room (floor at y 0) beside a raised floor (y 0.32), both 5.12 across.
tLevelDescription StepRoom()
{
    // Level descriptions are in hundredths of a world unit, so 512 here is 5.12 in the positions
    // the tests use.
    tLevelDescription d = BoxRoom(512, 512, 0);
    tLevelAirBox high;
    // The raised room starts at x 512, exactly where the low one ends, so the 0.32 step stands at
    // world x 5.12.
    high.m_box.m_min.Set(512.0f, 32.0f, 0.0f);
    high.m_box.m_max.Set(1024.0f, 512.0f, 512.0f);
    high.m_kind = LEVEL_ROOM;
    high.m_skyCeiling = 0;
    d.m_air.push_back(high);
    return d;
}

// Gives each test a running scope with the step level loaded. The asserts in SetUp are fatal, so a
// test body never runs without its level.
class FXPools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The script has to be set before Init; the tests then compare shader slots by these
        // names.
        m_scope.SetInitScript("LoadShader(\"fx_blood\") LoadShader(\"fx_waterring\") "
                              "LoadShader(\"fx_shadow\")");
        ASSERT_EQ(m_scope.Init(), 1);
        ASSERT_NE(m_scope.LoadLevel(StepRoom()), nullptr);
    }
    cObjFXPool* Pool(const cVector3& at, int style)
    {
        // The caller owns the pool and must hand it to Free before the test ends.
        auto* p = new (__FILE__, __LINE__, "test") cObjFXPool;
        p->Init(at, style);
        return p;
    }
    // The heights of every polygon drawn, one entry a polygon (its first vertex's y).
    std::vector<float> DrawnHeights(cObjEntity* e)
    {
        // Throws away whatever was queued earlier, so the batches read after Draw belong to this
        // entity alone.
        m_scope.Render().TakeBatches();
        e->Draw();
        std::vector<float> heights;
        for (const auto& b : m_scope.Render().TakeBatches())
        {
            const auto v = b.RenderVertices();
            // Fans: (0, j + 2, j + 1) from each polygon's first vertex.
            for (size_t i = 0; i + 2 < b.m_indices.size(); i += 3)
                EXPECT_LT(b.m_indices[i + 2], b.m_indices[i + 1]);
            // Steps by triangle, so a fan of five vertices adds its first height three times.
            // Callers test only bounds and emptiness, which repeats don't change.
            for (size_t i = 0; i < b.m_indices.size(); i += 3)
                heights.push_back(v[b.m_indices[i]].y);
        }
        return heights;
    }
    cFXScope m_scope;
};
} // namespace

TEST_F(FXPools, ABloodPoolGrowsHoldsAndFades)
{
    srand(44);
    cObjFXPool* pool = Pool(cVector3(2.0f, 1.0f, 2.56f), 0);
    // Seeding again replays the numbers Init drew. The size must be taken before the turn, as
    // separate statements, or the two values would swap.
    srand(44);
    // The remainder keeps the size from 0.3 up to 0.6: a rand() of 1234 gives 12.34, which leaves
    // 0.04 and makes 0.34.
    const float size = 0.3f + float(std::fmod(rand() * 0.01, 0.3));
    const float turn = float(std::fmod(rand() * 0.01, 360.0));
    EXPECT_FLOAT_EQ(pool->m_fMaxSize, size);
    EXPECT_FLOAT_EQ(pool->m_fRotation, turn);
    EXPECT_EQ(pool->m_properties & 0x6000, 0x6000);
    EXPECT_EQ(pool->m_pos.y, 0.0f) << "the pool lies at the hit under the point";
    EXPECT_EQ(pool->m_nShader, m_scope.Slot("fx_blood"));
    EXPECT_EQ(pool->m_texRect[0], 0.5f);
    pool->Update(5.0f);
    EXPECT_FLOAT_EQ(pool->m_fSize, 0.5f * size) << "sqrt(5 / 20) of its size";
    EXPECT_EQ(pool->m_fBuiltSize, pool->m_fSize);
    // Growing until 20 s, then untouched until the fade starts at 40 s.
    pool->Update(14.0f);
    EXPECT_FLOAT_EQ(pool->m_fSize, std::sqrt(19.0f / 20.0f) * size);
    const float grown = pool->m_fSize;
    // Age jumps from 19 to 30 s, over the 20 s mark, and the size stays at its 19 s value, about
    // 0.975 of the maximum.
    pool->Update(11.0f);
    EXPECT_EQ(pool->m_fSize, grown);
    const tDecalVertex& v = pool->m_vertices[pool->m_parts[0].m_firstVertex];
    EXPECT_EQ(v.m_colour >> 24, 255u);
    pool->Update(25.0f); // 55 s: 5 s of life left of a 20 s fade
    // 63.75 is cut to 63, and the multiplication copies that byte into all four channels,
    // 0x3F3F3F3F, so colour fades along with alpha.
    const uint32_t level = uint32_t(5.0f / 20.0f * 255.0f);
    for (int i = 0; i < pool->m_nParts; ++i)
        for (int k = 0; k < pool->m_parts[i].m_vertexCount; ++k)
            EXPECT_EQ(pool->m_vertices[pool->m_parts[i].m_firstVertex + k].m_colour,
                      level * 0x01010101u);
    // Age reaches 60 s, the end of the life, and bit 0x2 marks the pool as finished.
    pool->Update(5.0f);
    EXPECT_EQ(pool->m_flags & 0x2, 0x2u);
    Free(pool);
}

TEST_F(FXPools, BloodLeavesOutWhatClimbsTheStepAndWaterKeepsItsPlane)
{
    // At the step's foot: the square reaches onto the raised floor.
    cObjFXPool* blood = Pool(cVector3(5.0f, 1.0f, 2.56f), 0);
    // Replaces the random size so the reach doesn't hang on rand(). The centre is only 0.12 from
    // the step, and at 19.9 s the size is about 0.598.
    blood->m_fMaxSize = 0.6f;
    blood->Update(19.9f);
    ASSERT_GT(blood->m_nParts, 1);
    bool high = false;
    // Looks at the built parts, not the drawn ones: the raised polygons exist here, and the check
    // on DrawnHeights below shows that drawing leaves them out.
    for (int i = 0; i < blood->m_nParts; ++i)
        high |= blood->m_vertices[blood->m_parts[i].m_firstVertex].m_pos.y > 0.3f;
    EXPECT_TRUE(high) << "the square was cut onto the raised floor";
    for (float y : DrawnHeights(blood))
        EXPECT_LT(y, 0.2f);
    // Without this, a pool that drew nothing would pass the loop above.
    EXPECT_FALSE(DrawnHeights(blood).empty());

    cObjFXPool* ring = Pool(cVector3(5.0f, 1.0f, 2.56f), 1);
    ring->Update(0.5f);
    const auto heights = DrawnHeights(ring);
    EXPECT_FALSE(heights.empty());
    for (float y : heights)
        EXPECT_LE(std::fabs(y - 0.0f), 0.016f);
    Free(blood);
    Free(ring);
}

TEST_F(FXPools, WaterRingsFadeWithTheirLifeAndBloodObeysSplashes)
{
    cObjFXPool* ring = Pool(cVector3(2.0f, 1.0f, 2.0f), 1);
    EXPECT_EQ(ring->m_fMaxSize, 1.6f);
    EXPECT_EQ(ring->m_bFlatOnly, 1);
    ring->Update(0.75f);
    // A ring's growth and fade both span one second: at 0.75 s a quarter of 255 is left, cut to
    // 63.
    EXPECT_FLOAT_EQ(ring->m_fSize, std::sqrt(0.75f) * 1.6f);
    for (int i = 0; i < ring->m_nParts; ++i)
        EXPECT_EQ(ring->m_vertices[ring->m_parts[i].m_firstVertex].m_colour, 63u * 0x01010101u);
    cObjFXPool* small = Pool(cVector3(2.0f, 1.0f, 2.0f), 2);
    EXPECT_EQ(small->m_fMaxSize, 0.3f);
    EXPECT_EQ(small->m_fLife, 0.5f);

    // The setting matters while the pools are being created, so it is off only for these two. It
    // is global and must be restored for later tests.
    g_gameSettings.splashes = 0;
    cObjFXPool* hidden = Pool(cVector3(2.0f, 1.0f, 2.0f), 0);
    cObjFXPool* stillRing = Pool(cVector3(2.0f, 1.0f, 2.0f), 2);
    g_gameSettings.splashes = 1;
    EXPECT_EQ(hidden->m_nShader, -1);
    EXPECT_TRUE(DrawnHeights(hidden).empty());
    // A step of zero time is enough to finish a pool that has no shader.
    hidden->Update(0.0f);
    EXPECT_EQ(hidden->m_flags & 0x2, 0x2u);
    EXPECT_NE(stillRing->m_nShader, -1);
    // No surface below, and every other style: gone at the next update.
    cObjFXPool* outside = Pool(cVector3(50.0f, 1.0f, 50.0f), 1);
    outside->Update(0.0f);
    EXPECT_EQ(outside->m_flags & 0x2, 0x2u);
    for (int style = 3; style < 256; style += 7)
    {
        cObjFXPool* odd = Pool(cVector3(2.0f, 1.0f, 2.0f), style);
        odd->Update(0.0f);
        EXPECT_EQ(odd->m_flags & 0x2, 0x2u) << style;
        Free(odd);
    }
    for (cObjFXPool* p : {ring, small, hidden, stillRing, outside})
        Free(p);
}

TEST_F(FXPools, BlobShadowsBySizeAlphaAndRebuilds)
{
    cShadow shadow;
    shadow.Spawn();
    ASSERT_EQ(shadow.m_nShader, m_scope.Slot("fx_shadow"));
    struct
    {
        // Height above the floor, expected alpha, and half the side of the square. Both sizes fit
        // 0.4 + 0.4 * height / 3, so 1.5 gives 0.6.
        float height;
        uint32_t alpha;
        float size;
    } const cases[] = {{0.012f, 159, 0.4016f}, {1.5f, 79, 0.6f}};
    for (const auto& c : cases)
    {
        shadow.Spawn();
        m_scope.Render().TakeBatches();
        shadow.Draw(cVector3(2.56f, c.height, 2.56f), 0.0f);
        auto batches = m_scope.Render().TakeBatches();
        ASSERT_EQ(batches.size(), 1u);
        float minX = 1e9f, maxX = -1e9f;
        for (const auto& v : batches[0].RenderVertices())
        {
            // Alpha sits in the top byte over plain white: 159 gives 0x9FFFFFFF.
            EXPECT_EQ(v.color, c.alpha << 24 | 0xFFFFFFu) << c.height;
            minX = std::min(minX, v.x);
            maxX = std::max(maxX, v.x);
        }
        // The angle is 0, so the extent along x is the side itself; a turned square would measure
        // wider.
        EXPECT_NEAR(maxX - minX, 2.0f * c.size, 1e-3) << c.height;
    }
    // More than 3 units up the ray misses: nothing is drawn.
    shadow.Spawn();
    shadow.Draw(cVector3(2.56f, 3.5f, 2.56f), 0.0f);
    EXPECT_TRUE(m_scope.Render().TakeBatches().empty());

    // Standing: never rebuilt; turning or moving past the thresholds rebuilds.
    shadow.Spawn();
    const int builds = shadow.m_nBuilds;
    const cVector3 at(2.0f, 0.012f, 2.0f);
    shadow.Draw(at, 10.0f);
    for (int i = 0; i < 5; ++i)
        shadow.Draw(at, 10.0f);
    EXPECT_EQ(shadow.m_nBuilds, builds + 1);
    // Half a thousandth of a turn keeps the old build, while 0.002 from the built angle forces a
    // new one. The moves along x below use the same two distances.
    shadow.Draw(at, 10.0005f);
    EXPECT_EQ(shadow.m_nBuilds, builds + 1);
    shadow.Draw(at, 10.002f);
    EXPECT_EQ(shadow.m_nBuilds, builds + 2);
    shadow.Draw(cVector3(at.x + 0.0005f, at.y, at.z), 10.002f);
    EXPECT_EQ(shadow.m_nBuilds, builds + 2);
    shadow.Draw(cVector3(at.x + 0.002f, at.y, at.z), 10.002f);
    EXPECT_EQ(shadow.m_nBuilds, builds + 3);
    // Empties the queue so the first capture below holds only its own draw.
    m_scope.Render().TakeBatches();

    // Every standing frame queues the same fans; an angle that differs only in the sign of its
    // zero neither rebuilds nor drops them.
    auto vertices = [&]
    {
        std::vector<tRenderVertex> all;
        for (const auto& b : m_scope.Render().TakeBatches())
            for (const auto& v : b.RenderVertices())
                all.push_back(v);
        return all;
    };
    const struct
    {
        // Negative zero compares equal to zero but has different bits, so the second row would
        // catch a bitwise comparison of angles.
        cVector3 first, then;
        float firstAngle, thenAngle;
    } standing[] = {
        {at, at, 0.0f, 0.0f},
        {at, at, 0.0f, -0.0f},
        {at, at, 5.0f, 5.0f},
    };
    for (const auto& c : standing)
    {
        shadow.Spawn();
        shadow.Draw(c.first, c.firstAngle);
        const std::vector<tRenderVertex> once = vertices();
        ASSERT_FALSE(once.empty()) << c.first.x << " " << c.firstAngle;
        // Read after the first draw, which does the build, so any later increase is an unwanted
        // rebuild.
        const int built = shadow.m_nBuilds;
        for (int i = 0; i < 3; ++i)
        {
            shadow.Draw(c.then, c.thenAngle);
            const std::vector<tRenderVertex> again = vertices();
            // Has to be fatal: memcmp below reads once.size() vertices from both arrays.
            ASSERT_EQ(again.size(), once.size());
            EXPECT_EQ(memcmp(again.data(), once.data(), once.size() * sizeof once[0]), 0);
        }
        EXPECT_EQ(shadow.m_nBuilds, built) << c.then.x << " " << c.thenAngle;
    }

    // Without the shader nobody has a shadow.
    m_scope.Close();
    m_scope.SetInitScript("");
    ASSERT_EQ(m_scope.Init(), 1);
    cShadow none;
    none.Spawn();
    EXPECT_EQ(none.m_nShader, -1);
    none.Draw(at, 0.0f);
    EXPECT_TRUE(m_scope.Render().TakeBatches().empty());
}
