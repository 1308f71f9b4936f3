// Dynamic lights in the light maps: the pool, the lit-surface tables, the texel writes against
// an independent evaluation of the fixed-point formula (16 and 32 bits per texel), restoring,
// and the surfaces' dynamic colour.

#include "LightTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace worldtest;

namespace
{
// Built on the first call and kept for the rest of the run, so both tests load the same level
// bytes without building the grid twice.
const tLevel& Grid4()
{
    static const tLevel level = BuildGrid(4);
    return level;
}

// Positions and radii are in 1/256 texel and colours in 1/256 of an 8-bit step, so inner 256 is
// one texel and r = 200 * 256 adds 200 to red at full strength.
struct tLight
{
    int s, t, inner, outer, r, g, b;
};

// The texel a frame should write: base x 256 plus each light by the octagonal distance, >> 8,
// saturated.
uint32_t Expected(uint32_t base, int x, int y, const std::vector<tLight>& lights)
{
    // The order is red, green, blue, the order in which the result is packed below. 64 bits leave
    // room for the sum of many lights before it is clamped.
    int64_t sum[3] = {(int64_t)((base >> 16) & 255) * 256, (int64_t)((base >> 8) & 255) * 256,
                      (int64_t)(base & 255) * 256};
    for (const tLight& l : lights)
    {
        const int64_t dx = std::abs((int64_t)l.s - 256 * x), dy = std::abs((int64_t)l.t - 256 * y);
        // The larger distance plus half the smaller one, the half rounded up because the division
        // truncates: dx 300 and dy 101 give 300 + 101 - 50 = 351.
        const int64_t d = std::max(dx, dy) + std::min(dx, dy) - std::min(dx, dy) / 2;
        // The outer radius itself is already dark. A light that gets past this test with d >=
        // inner also has outer > inner, so the division below has a positive divisor.
        if (d >= l.outer)
            continue;
        const int c[3] = {l.r, l.g, l.b};
        for (int k = 0; k < 3; ++k)
        {
            // The comparison is strict, so with inner 0 even d = 0 takes the falloff branch, with
            // factor 1. With inner 256, outer 768 and d 512 the factor is 0.5, and a colour of 200
            // * 256 adds 25600, which is 100 after the shift. The product is cut to an integer per
            // light and channel, before it is summed.
            if (d < l.inner)
                sum[k] += c[k];
            else
                sum[k] += (int64_t)((float)c[k] * (1.0f - (float)(d - l.inner) / (float)(l.outer - l.inner)));
        }
    }
    uint32_t out = 0;
    // Clamping comes after all lights are summed, and red goes in first, which gives 0x00RRGGBB
    // with a zero top byte.
    for (int k = 0; k < 3; ++k)
        out = out << 8 | (uint32_t)std::min<int64_t>(255, sum[k] >> 8);
    return out;
}

// Packs 5, 6 and 5 bits by dropping the low bits without rounding: 0xc8c8c8 becomes 25, 50, 25,
// which is 0xce59.
uint32_t As16(uint32_t rgb)
{
    return ((rgb >> 19) & 31) << 11 | ((rgb >> 10) & 63) << 5 | ((rgb >> 3) & 31);
}

class cDynamicFixture
{
public:
    // The load is checked with EXPECT because GoogleTest's ASSERT macros return from the function
    // and cannot be used in a constructor.
    explicit cDynamicFixture(int bits)
    {
        m_render.m_bits = bits;
        EXPECT_EQ(m_tree.LoadFromMemory(Grid4().m_bytes.data(), Grid4().m_bytes.size(),
                                        kNoRender | BSP_LOAD_LIGHTMAPS),
                  1);
        m_tree.ResetBreakables();
    }
    cTexelRender m_render;
    // The order of these members matters: the scope takes the address of m_render, and destruction
    // runs backwards, so the tree goes first and the renderer last.
    cRenderScope m_renderScope{&m_render};
    cEngineScope m_scope;
    cLightEngine& m_engine = m_scope.m_engine;
    cBspTree m_tree;

    // The surface must have light maps: a negative m_firstLightMap would index outside its
    // records.
    const tLightMapRecord& Record(int surface) const
    {
        const tBspSurface& s = m_tree.m_surfaces[surface];
        return m_tree.m_lightMaps[s.m_firstLightMap + s.m_wantedVariant];
    }
    // Returned by reference, so a test that keeps it sees later writes and lock counts. The
    // texture is that of the whole page, not just of the surface's rectangle.
    cTexelRender::tTexture& Texture(int surface)
    {
        return m_render.m_textures[m_tree.m_pageTextures[Record(surface).m_page]];
    }
    // A surface whose rectangle is at least 4 x 4 texels.
    int BigSurface() const
    {
        for (int s = 0; s < m_tree.m_surfaceCount; ++s)
        {
            // Must come before Record, which needs a valid first light map.
            if (m_tree.m_surfaces[s].m_firstLightMap < 0)
                continue;
            const tLightMapRecord& r = Record(s);
            if (r.m_x1 - r.m_x0 >= 4 && r.m_y1 - r.m_y0 >= 4)
                return s;
        }
        // Marks the test as failed but does not stop it; the caller goes on with surface 0.
        ADD_FAILURE() << "no surface with a 4 x 4 light map";
        return 0;
    }
};
} // namespace

class DynamicLightTexels : public ::testing::TestWithParam<int>
{
};

// Runs one surface through a lit frame, a relit frame and two dark ones. The lock count of its
// texture shows how often a frame touched it.
TEST_P(DynamicLightTexels, FramesWriteRestoreAndStop)
{
    const int bits = GetParam();
    cDynamicFixture f(bits);
    cLightEngine& engine = f.m_engine;
    const int surface = f.BigSurface();
    const tLightMapRecord& r = f.Record(surface);
    cTexelRender::tTexture& texture = f.Texture(surface);
    // A copy of the whole texture, so the later comparison also catches changes outside the
    // surface's rectangle.
    const std::vector<uint8_t> before = texture.m_texels;
    const uint32_t* page = f.m_tree.GetPage(r.m_page);
    const int W = f.m_tree.m_pageWidth;

    // The first light lies off the texel grid: its nearest texel is at 100 + 37 - 18 = 119, inside
    // the inner radius. The second sits on the exclusive right edge, one column outside the
    // rectangle, and still reaches in: the texel to its left has d 256 of 1280, a factor of about
    // 0.8.
    const std::vector<tLight> lights = {
        {(r.m_x0 + 1) * 256 + 37, (r.m_y0 + 2) * 256 + 100, 256, 3 * 256, 200 * 256, 100 * 256, 50 * 256},
        {r.m_x1 * 256, r.m_y0 * 256, 0, 5 * 256, 0, 150 * 256, 255 * 256},
    };
    engine.ClearDynamicLights();
    for (size_t i = 0; i < lights.size(); ++i)
    {
        const tLight& l = lights[i];
        ASSERT_EQ(engine.AddDynamicLight(0), (int)i);
        EXPECT_EQ(engine.IsSurfaceLightedBy(surface, (int)i), 0);
        ASSERT_EQ(engine.AddLight2Surface((int)i, surface, l.s, l.t, l.inner, l.outer, l.r, l.g, l.b), 1);
        EXPECT_EQ(engine.IsSurfaceLightedBy(surface, (int)i), 1);
    }
    // Numbers that were not added to the surface, a negative one included, answer 0.
    EXPECT_EQ(engine.IsSurfaceLightedBy(surface, 7), 0);
    EXPECT_EQ(engine.IsSurfaceLightedBy(surface, -1), 0);
    engine.ApplyDynamicLights();
    EXPECT_EQ(engine.m_updateCount, 1);
    int lit = 0;
    for (int y = 0; y < texture.m_height; ++y)
        for (int x = 0; x < texture.m_width; ++x)
        {
            // Rectangles are half open: x1 and y1 are already outside. Texels out there must keep
            // their base value although both lights reach past the edge.
            const bool inside = x >= r.m_x0 && x < r.m_x1 && y >= r.m_y0 && y < r.m_y1;
            const uint32_t base = page[(size_t)y * W + x] & 0xffffff;
            uint32_t want = inside ? Expected(base, x, y, lights) : base;
            if (bits == 16)
                want = As16(want);
            ASSERT_EQ(texture.At(x, y), want) << x << ", " << y;
            // Counted from the 32-bit values, so the count does not depend on the precision of the
            // 16-bit texture. The check below it keeps the test from passing with nothing lit.
            lit += inside && (Expected(base, x, y, lights) != base);
        }
    EXPECT_GT(lit, 3);
    EXPECT_FALSE(texture.m_locked);
    EXPECT_TRUE(f.m_tree.m_surfaces[surface].m_flags & BSP_SURF_LIGHTING_CHANGED);
    // The surface has one entry for each of two tables: -1 means absent, and here it is the first
    // surface of the second table.
    EXPECT_EQ(f.m_tree.m_surfaces[surface].m_litEntry[0], -1);
    EXPECT_EQ(f.m_tree.m_surfaces[surface].m_litEntry[1], 0);

    // Lit again in the next frame: rewritten once, never restored in between.
    engine.ClearDynamicLights();
    engine.AddDynamicLight(0);
    engine.AddLight2Surface(0, surface, lights[0].s, lights[0].t, lights[0].inner, lights[0].outer,
                            lights[0].r, lights[0].g, lights[0].b);
    const int locks = texture.m_locks;
    engine.ApplyDynamicLights();
    // One lock means the new light was written straight over the old one; a separate restoring
    // pass would have locked again.
    EXPECT_EQ(texture.m_locks, locks + 1);
    EXPECT_EQ(engine.m_updateCount, 1);

    // Frame n + 1 without lights: the base rectangle comes back, once, with colour 0.
    f.m_tree.m_surfaces[surface].m_flags &= ~BSP_SURF_LIGHTING_CHANGED;
    engine.ClearDynamicLights();
    engine.ApplyDynamicLights();
    EXPECT_EQ(texture.m_texels, before);
    EXPECT_EQ(engine.m_updateCount, 1);
    // The flag was cleared by hand before this frame, so finding it set proves that restoring
    // reports a change too.
    EXPECT_TRUE(f.m_tree.m_surfaces[surface].m_flags & BSP_SURF_LIGHTING_CHANGED);
    EXPECT_EQ(f.m_tree.m_surfaces[surface].m_dynamicColour[0], 0);
    // Frame n + 2: nothing happens to it.
    f.m_tree.m_surfaces[surface].m_flags &= ~BSP_SURF_LIGHTING_CHANGED;
    engine.ClearDynamicLights();
    engine.ApplyDynamicLights();
    // One lock for the relit frame and one for the restoring frame; this frame added none.
    EXPECT_EQ(texture.m_locks, locks + 2);
    EXPECT_EQ(engine.m_updateCount, 0);
    EXPECT_FALSE(f.m_tree.m_surfaces[surface].m_flags & BSP_SURF_LIGHTING_CHANGED);
}

INSTANTIATE_TEST_SUITE_P(Bits, DynamicLightTexels, ::testing::Values(16, 32));

// The blocks share one fixture and run in order. ClearDynamicLights starts a new frame, but edits
// to the page stay in place.
TEST(DynamicLight, EdgeCases)
{
    cDynamicFixture f(32);
    cLightEngine& engine = f.m_engine;
    const int surface = f.BigSurface();
    const tLightMapRecord& r = f.Record(surface);
    cTexelRender::tTexture& texture = f.Texture(surface);
    uint32_t* page = f.m_tree.GetPage(r.m_page);
    const int W = f.m_tree.m_pageWidth;

    // The pool: 256 lights a frame.
    engine.ClearDynamicLights();
    for (int i = 0; i < kMaxDynamicLights; ++i)
        ASSERT_EQ(engine.AddDynamicLight(i & 1), i);
    // A full pool answers -1; after the next clear the numbers start at 0 again.
    EXPECT_EQ(engine.AddDynamicLight(0), -1);
    engine.ClearDynamicLights();
    EXPECT_EQ(engine.AddDynamicLight(0), 0);

    // Corner of a texel: full colour with an inner radius, falloff 1 without; saturation.
    const int x = r.m_x0 + 1, y = r.m_y0 + 1;
    // The base page is changed, not the texture, because the engine adds its light to the page's
    // texels. 200 + 100 exceeds 255, so red must stop at ff while green and blue stay c8.
    page[(size_t)y * W + x] = 0x00c8c8c8; // 200, 200, 200
    page[(size_t)y * W + x + 2] = 0x00c8c8c8;
    engine.ClearDynamicLights();
    ASSERT_EQ(engine.AddLight2Surface(0, surface, x * 256, y * 256, 1, 256, 100 * 256, 0, 0), 1);
    ASSERT_EQ(engine.AddLight2Surface(1, surface, (x + 2) * 256, y * 256, 0, 256, 100 * 256, 0, 0), 1);
    engine.ApplyDynamicLights();
    EXPECT_EQ(texture.At(x, y), 0x00ffc8c8u);
    EXPECT_EQ(texture.At(x + 2, y), 0x00ffc8c8u);
    EXPECT_EQ(texture.At(x + 1, y) >> 24, 0u); // the top byte stays 0

    // The dynamic colour at the rectangle's centre: 5 texels from it, outer 10, red 255.
    engine.ClearDynamicLights();
    // The centre in 1/256 texel: (x0 + x1) / 2 * 256. The light's distance is 1280 of 2560, so the
    // factor is 0.5 and 255 * 256 * 0.5 >> 8 = 127.
    const int sc = (r.m_x0 + r.m_x1) * 128, tc = (r.m_y0 + r.m_y1) * 128;
    ASSERT_EQ(engine.AddLight2Surface(3, surface, sc + 5 * 256, tc, 0, 10 * 256, 255 * 256, 0, 0), 1);
    engine.ApplyDynamicLights();
    EXPECT_EQ(f.m_tree.m_surfaces[surface].m_dynamicColour[0], 127);
    EXPECT_EQ(f.m_tree.m_surfaces[surface].m_dynamicColour[1], 0);

    // 32 lights a surface; refusals for bad lights and surfaces without light maps.
    engine.ClearDynamicLights();
    for (int i = 0; i < kMaxLightsPerSurface; ++i)
        ASSERT_EQ(engine.AddLight2Surface(i, surface, 0, 0, 0, 256, 1, 1, 1), 1);
    EXPECT_EQ(engine.AddLight2Surface(40, surface, 0, 0, 0, 256, 1, 1, 1), 0);
    // Uses the next surface because this one is full and would refuse any further light, which
    // would hide the check of the light number.
    EXPECT_EQ(engine.AddLight2Surface(256, surface + 1, 0, 0, 0, 256, 1, 1, 1), 0);
    EXPECT_EQ(engine.AddLight2Surface(-1, surface + 1, 0, 0, 0, 256, 1, 1, 1), 0);
    EXPECT_EQ(engine.AddLight2Surface(0, f.m_tree.m_surfaceCount, 0, 0, 0, 256, 1, 1, 1), 0);
    EXPECT_EQ(engine.AddLight2Surface(0, -1, 0, 0, 0, 256, 1, 1, 1), 0);
    const int32_t saved = f.m_tree.m_surfaces[surface + 1].m_firstLightMap;
    f.m_tree.m_surfaces[surface + 1].m_firstLightMap = -1;
    EXPECT_EQ(engine.AddLight2Surface(0, surface + 1, 0, 0, 0, 256, 1, 1, 1), 0);
    // Put back because the next block picks its surfaces by this field.
    f.m_tree.m_surfaces[surface + 1].m_firstLightMap = saved;
    engine.ApplyDynamicLights();

    // 1024 surfaces a frame; the 1025th is refused while lights still fit the ones held.
    engine.ClearDynamicLights();
    int taken = 0, last = -1;
    for (int s = 0; s < f.m_tree.m_surfaceCount && taken < kMaxLitSurfaces; ++s)
        if (f.m_tree.m_surfaces[s].m_firstLightMap >= 0)
        {
            ASSERT_EQ(engine.AddLight2Surface(0, s, 0, 0, 0, 256, 1, 1, 1), 1);
            ++taken;
            last = s;
        }
    // The loop also ends when the level runs out of surfaces, and then the table would not be
    // full.
    ASSERT_EQ(taken, kMaxLitSurfaces) << "the grid has too few light-mapped surfaces";
    // Looks for another surface with light maps, so that the refusal below can come from the full
    // table and not from a missing light map.
    int next = last + 1;
    while (next < f.m_tree.m_surfaceCount && f.m_tree.m_surfaces[next].m_firstLightMap < 0)
        ++next;
    ASSERT_LT(next, f.m_tree.m_surfaceCount);
    EXPECT_EQ(engine.AddLight2Surface(0, next, 0, 0, 0, 256, 1, 1, 1), 0);
    EXPECT_EQ(engine.AddLight2Surface(1, last, 0, 0, 0, 256, 1, 1, 1), 1);

    // A texture that cannot be locked is skipped; the counter shows only what was written.
    f.m_render.m_failLocks = 1;
    engine.ApplyDynamicLights();
    EXPECT_EQ(engine.m_updateCount, 0);
    f.m_render.m_failLocks = 0;

    // ResetLights restores every rectangle still lit and empties both tables.
    engine.ClearDynamicLights();
    engine.AddLight2Surface(0, surface, sc, tc, 0, 10 * 256, 255 * 256, 0, 0);
    engine.ApplyDynamicLights();
    EXPECT_NE(texture.At((r.m_x0 + r.m_x1) / 2, (r.m_y0 + r.m_y1) / 2),
              page[(size_t)((r.m_y0 + r.m_y1) / 2) * W + (r.m_x0 + r.m_x1) / 2]);
    // No new frame is begun here: ResetLights has to bring the base texels back by itself.
    engine.ResetLights();
    for (int yy = r.m_y0; yy < r.m_y1; ++yy)
        for (int xx = r.m_x0; xx < r.m_x1; ++xx)
            ASSERT_EQ(texture.At(xx, yy), page[(size_t)yy * W + xx] & 0xffffff);
    EXPECT_EQ(f.m_tree.m_surfaces[surface].m_litEntry[1], -1);
    EXPECT_EQ(engine.GetLastLitSurfaceCount(), 0);
}
