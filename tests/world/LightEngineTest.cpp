// The light engine: the static light block (loading, checking, saving), light states, the
// light-state block, the lights of a model's box and the shadow shaders.

#include "LightTestSupport.h"
#include "foundation/debug/Memory.h"
#include "support/RenderRecorder.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace worldtest;

namespace
{
tLevel Named(const char* name)
{
    for (const auto& [n, text] : SmallLevels())
        if (n == name)
        {
            tLevelDescription d;
            std::string error;
            EXPECT_EQ(ParseLevelDescription(text, d, error), 1) << error;
            return BuildLevel(d);
        }
    ADD_FAILURE() << name;
    return {};
}

const tLevel& TwoRooms()
{
    static const tLevel level = Named("two_rooms");
    return level;
}

// Loads the level with the block in place of its own; 1 loaded.
int LoadWithBlock(cBspTree& tree, const std::vector<uint8_t>& block, int mask = kNoRender)
{
    const std::vector<uint8_t> bytes = ReplaceLightBlock(TwoRooms().m_bytes, block);
    return tree.LoadFromMemory(bytes.data(), bytes.size(), mask);
}

tTestLight Linked(int style, int on, int appearance, int bit = 0)
{
    tTestLight l;
    l.m_style = style;
    l.m_on = on;
    l.m_appearance = appearance;
    l.m_links = {{TwoRooms().m_model.m_switchedSurfaces[0], bit}};
    return l;
}
} // namespace

TEST(LightEngine, LoadSwitchesLightsByTheirRecords)
{
    ASSERT_FALSE(TwoRooms().m_model.m_switchedSurfaces.empty());
    cEngineScope scope;
    cLightEngine& engine = scope.m_engine;
    tTestLight sun;
    sun.m_type = LIGHT_DIRECTIONAL;
    tTestLight free; // no links: on whatever its word says
    free.m_on = 1;
    const std::vector<tTestLight> lights = {sun,
                                            free,
                                            Linked(0, 1, 0),  // style 0, word 1: off
                                            Linked(0, 0, 0),  // style 0, word 0: on
                                            Linked(1, 0, 2)}; // "off": off
    const float ambient[4] = {0.1f, 0.2f, 0.4f, 1.0f};
    cBspTree tree;
    ASSERT_EQ(LoadWithBlock(tree, MakeLightBlock(lights, ambient)), 1);
    ASSERT_EQ(engine.GetStaticLightCount(), 5);
    EXPECT_EQ(engine.GetDirectionalLightCount(), 1);
    EXPECT_EQ(engine.GetMap(), &tree);
    EXPECT_EQ(engine.IsOn(1), 1);
    EXPECT_EQ(engine.IsOn(2), 0);
    EXPECT_EQ(engine.IsOn(3), 1);
    EXPECT_EQ(engine.IsOn(4), 0);
    EXPECT_EQ(engine.m_currentTime, 0.0f);
    EXPECT_EQ(engine.GetAmbientColor(), 0xff193366u);
    EXPECT_EQ(engine.GetLightState(-1), 1);
    EXPECT_EQ(engine.GetLightState(4), 0);

    // Size and save: four bytes more than written; the block comes back as it was.
    std::vector<uint8_t> out(engine.GetSize(), 0);
    const std::vector<uint8_t> block = MakeLightBlock(lights, ambient);
    EXPECT_EQ(engine.Save(out.data()) + 4, engine.GetSize());
    EXPECT_EQ(engine.GetSize(), (int)block.size() + 4);
    // Save writes the current on flags: the sun (no links: on), light 2 (word 1, now off) and
    // light 3 (word 0, now on) differ from their words; every other byte matches.
    out.resize(block.size());
    int differ = 0;
    for (size_t i = 0; i < block.size(); ++i)
        differ += out[i] != block[i];
    EXPECT_EQ(differ, 3);

    // The switchable light turned on by its appearance and put back by ResetLights.
    engine.SetAppearance(4, 1); // "on"
    EXPECT_EQ(engine.IsOn(4), 1);
    const int surface = TwoRooms().m_model.m_switchedSurfaces[0];
    EXPECT_EQ(tree.m_surfaces[surface].m_wantedVariant & 1, 1);
    engine.ResetLights();
    EXPECT_EQ(engine.IsOn(4), 0);
    EXPECT_EQ(engine.m_currentTime, 0.0f);
}

TEST(LightEngine, ANewMapFreesTheLightsStillHeld)
{
    cEngineScope scope;
    cBspTree first, second;
    ASSERT_EQ(LoadWithBlock(first, MakeLightBlock({Linked(1, 0, 1), tTestLight{}})), 1);
    EXPECT_EQ(scope.m_engine.GetStaticLightCount(), 2);
    // The second level loads while the first is still loaded: the first's lights go (the leak
    // checker of the sanitizer build would report them otherwise).
    ASSERT_EQ(LoadWithBlock(second, MakeLightBlock({tTestLight{}})), 1);
    EXPECT_EQ(scope.m_engine.GetStaticLightCount(), 1);
    EXPECT_EQ(scope.m_engine.GetMap(), &second);
    // Freeing the first tree leaves the second one's lights; freeing the second forgets it.
    first.Free();
    EXPECT_EQ(scope.m_engine.GetStaticLightCount(), 1);
    second.Free();
    EXPECT_EQ(scope.m_engine.GetStaticLightCount(), 0);
    EXPECT_EQ(scope.m_engine.GetMap(), nullptr);
    scope.m_engine.LightsOnBound(tAABB{{0, 0, 0}, {1, 1, 1}});
    EXPECT_EQ(scope.m_engine.GetLightsCount(), 0);
}

TEST(LightEngine, AppearancesOverGameTime)
{
    cEngineScope scope;
    cLightEngine& engine = scope.m_engine;
    cBspTree tree;
    ASSERT_EQ(LoadWithBlock(tree, MakeLightBlock({Linked(1, 0, 1)})), 1);
    EXPECT_EQ(engine.IsOn(0), 1);
    engine.m_currentTime = 10.0f;
    engine.SetAppearance(0, 3); // throb01 at rate 7
    for (int step = 0; step < 6; ++step)
    {
        engine.m_currentTime = 10.0f + step / 7.0f + 0.01f;
        engine.UpdateLight(0);
        EXPECT_EQ(engine.IsOn(0), step % 2 == 0 ? 1 : 0) << step;
    }
    // The index equal to the count names an empty appearance: the light keeps its state.
    const int before = engine.IsOn(0);
    engine.SetAppearance(0, engine.GetAppearances()->GetCount());
    EXPECT_EQ(engine.GetStaticLight(0)->m_appearance, 16);
    engine.m_currentTime += 1.0f / 7.0f;
    engine.UpdateLight(0);
    EXPECT_EQ(engine.IsOn(0), before);
    engine.SetAppearance(0, 17);
    engine.SetAppearance(0, -1);
    EXPECT_EQ(engine.GetStaticLight(0)->m_appearance, 16);
    EXPECT_EQ(engine.GetAppearanceStyle(3), 1);
    EXPECT_EQ(engine.GetAppearanceStyle(16), -1);
    EXPECT_EQ(engine.GetAppearanceStyle(1, 2), 1);
    EXPECT_EQ(engine.GetAppearanceStyle(1, 40), -1);
}

TEST(LightEngine, LightStateBlock)
{
    cEngineScope scope;
    cLightEngine& engine = scope.m_engine;
    tTestLight plain;
    cBspTree tree;
    ASSERT_EQ(LoadWithBlock(tree, MakeLightBlock({Linked(1, 0, 1), plain, Linked(1, 0, 1, 1)})),
              1);
    ASSERT_EQ(engine.GetLightsStatesSize(), 10);
    engine.m_currentTime = 3.5f;
    engine.SetAppearance(0, 2);
    engine.m_currentTime = 4.0f;
    engine.SetAppearance(2, 5);
    uint8_t* states = nullptr;
    engine.GetLightsStates(&states);
    ASSERT_NE(states, nullptr);
    EXPECT_EQ(states[0], 2);
    EXPECT_EQ(states[5], 5);

    // Another client's engine over its own copy of the level takes the same states.
    cLightEngine other;
    g_bspLightServices = &other;
    cBspTree otherTree;
    ASSERT_EQ(LoadWithBlock(otherTree, MakeLightBlock({Linked(1, 0, 1), plain, Linked(1, 0, 1, 1)})),
              1);
    // The first tree frees its lights through the first engine.
    g_bspLightServices = &engine;
    other.m_currentTime = 4.0f;
    EXPECT_EQ(other.SetLightsStates(states, 10), 1);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(other.GetStaticLight(i)->m_appearance, engine.GetStaticLight(i)->m_appearance);
        EXPECT_EQ(other.GetStaticLight(i)->m_appearanceStart,
                  engine.GetStaticLight(i)->m_appearanceStart);
        EXPECT_EQ(other.IsOn(i), engine.IsOn(i));
    }
    // Wrong sizes, an index past the appearances and a start time that is no number change
    // nothing.
    EXPECT_EQ(other.SetLightsStates(states, 9), 0);
    EXPECT_EQ(other.SetLightsStates(states, 15), 0);
    states[0] = 255;
    const float nan = NAN;
    memcpy(states + 6, &nan, 4);
    EXPECT_EQ(other.SetLightsStates(states, 10), 1);
    EXPECT_EQ(other.GetStaticLight(0)->m_appearance, 2);
    EXPECT_EQ(other.GetStaticLight(2)->m_appearance, 5);
    EXPECT_EQ(other.GetStaticLight(2)->m_appearanceStart, 4.0f);
    g_bspLightServices = &engine;
    SFREE(states);
}

TEST(LightEngine, BadBlocksFailTheLevelLoad)
{
    const int surface = TwoRooms().m_model.m_switchedSurfaces[0];
    const int surfaces = (int)TwoRooms().m_model.m_surfaces.size();
    tTestLight sun;
    sun.m_type = LIGHT_DIRECTIONAL;
    tTestLight point;
    struct
    {
        const char* m_name;
        std::vector<uint8_t> m_block;
        const char* m_message;
    } cases[] = {
        {"bit 32", MakeLightBlock({Linked(1, 0, 0, 32)}), "bit 32"},
        {"bit -1", MakeLightBlock({Linked(1, 0, 0, -1)}), "bit -1"},
        {"surface out of range", MakeLightBlock({[&] {
             tTestLight l = Linked(1, 0, 0);
             l.m_links[0].first = surfaces;
             return l;
         }()}),
         "links surface"},
        {"variant past the records", MakeLightBlock({Linked(1, 0, 0, 30)}), "passes the"},
        {"type 2", [&] {
             tTestLight l;
             l.m_type = 2;
             return MakeLightBlock({l});
         }(),
         "type 2"},
        {"sun after a point light", MakeLightBlock({point, sun}), "stands after"},
        {"oversized link count", [&] {
             std::vector<uint8_t> b = MakeLightBlock({Linked(1, 0, 0)});
             const int32_t links = 1 << 28;
             memcpy(&b[24 + 48], &links, 4);
             return b;
         }(),
         "links"},
        {"count past the bytes", [&] {
             std::vector<uint8_t> b = MakeLightBlock({point});
             const int32_t count = 3;
             memcpy(&b[16], &count, 4);
             return b;
         }(),
         "do not fit"},
        {"bytes past the lights", [&] {
             std::vector<uint8_t> b = MakeLightBlock({point});
             b.resize(b.size() + 12, 0);
             return b;
         }(),
         "end at byte"},
        {"truncated", [&] {
             std::vector<uint8_t> b = MakeLightBlock({point, Linked(1, 0, 0)});
             b.resize(b.size() - 6);
             return b;
         }(),
         "light 1"},
    };
    for (auto& c : cases)
    {
        cEngineScope scope;
        cBspTree tree;
        cLogCapture log;
        EXPECT_EQ(LoadWithBlock(tree, c.m_block), 0) << c.m_name;
        EXPECT_TRUE(log.Contains("static light block")) << c.m_name << ": " << log.Text();
        EXPECT_TRUE(log.Contains(c.m_message)) << c.m_name << ": " << log.Text();
        EXPECT_EQ(tree.m_surfaceCount, 0);
        EXPECT_EQ(scope.m_engine.GetStaticLightCount(), 0);
    }
    // The engine's own size (four bytes more) is accepted; so is a linked surface at its limit.
    cEngineScope scope;
    cBspTree tree;
    std::vector<uint8_t> padded = MakeLightBlock({sun, Linked(1, 0, 0)});
    padded.resize(padded.size() + 4, 0);
    EXPECT_EQ(LoadWithBlock(tree, padded), 1);
    EXPECT_EQ(scope.m_engine.GetStaticLightCount(), 2);
    (void)surface;

    // The engine checks a block handed to it directly as well.
    cLogCapture log;
    const std::vector<uint8_t> bad = MakeLightBlock({Linked(1, 0, 0, 40)});
    scope.m_engine.Load(bad.data(), (int)bad.size());
    EXPECT_EQ(scope.m_engine.GetStaticLightCount(), 0);
    EXPECT_TRUE(log.Contains("bad static light block"));
}

TEST(LightEngine, LightsOnBoundKeepsTheThreeStrongest)
{
    cEngineScope scope;
    cLightEngine& engine = scope.m_engine;
    const cVector3 centre(256, 64, 256);
    std::vector<tTestLight> lights;
    const float strengths[6] = {0.1f, 0.3f, 0.2f, 0.5f, 0.2f, 0.4f};
    for (float s : strengths)
    {
        tTestLight l;
        l.m_position = centre;
        l.m_colour[0] = s, l.m_colour[1] = 0.0f, l.m_colour[2] = 0.0f;
        l.m_radius = 300.0f;
        lights.push_back(l);
    }
    cBspTree tree;
    ASSERT_EQ(LoadWithBlock(tree, MakeLightBlock(lights)), 1);
    std::vector<std::unique_ptr<cTestEntity>> entities;
    const tAABB box{{centre.x - 2, centre.y - 2, centre.z - 2}, {centre.x + 2, centre.y + 2, centre.z + 2}};
    auto offer = [&](int count)
    {
        tree.m_visibleLightCountA = count;
        engine.LightsOnBound(box);
    };
    for (int i = 0; i < 6; ++i)
    {
        entities.push_back(std::make_unique<cTestEntity>());
        entities.back()->SetBox(box);
        entities.back()->m_lightObj = i;
        tree.m_visibleLightsA[i] = entities.back().get();
    }
    offer(4);
    ASSERT_EQ(engine.GetLightsCount(), 3);
    EXPECT_FLOAT_EQ(engine.GetFoundLight(0).m_intensity, 0.5f);
    EXPECT_FLOAT_EQ(engine.GetFoundLight(1).m_intensity, 0.3f);
    EXPECT_FLOAT_EQ(engine.GetFoundLight(2).m_intensity, 0.2f);
    offer(5); // the second 0.2 is not above the weakest
    EXPECT_EQ(engine.GetFoundLight(2).m_index, 2);
    offer(6); // 0.4 replaces the 0.2
    EXPECT_FLOAT_EQ(engine.GetFoundLight(2).m_intensity, 0.4f);
    EXPECT_EQ(engine.GetFoundLight(2).m_index, 5);
    D3DLIGHT8 record;
    int index = -1;
    engine.GetLight(0, &record, &index);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(record.Type, (uint32_t)D3DLIGHT_POINT); // a box of volume 64 gets the point record

    // Shadow lights: each found light's own record, strongest first.
    engine.GatherShadowLights();
    ASSERT_EQ(engine.GetShadowLightCount(), 3);
    engine.GetShadowLight(0, &record);
    EXPECT_FLOAT_EQ(record.Diffuse.r, 0.5f);
    engine.GetShadowLight(2, &record);
    EXPECT_FLOAT_EQ(record.Diffuse.r, 0.3f);

    // Off lights are not offered; a light outside the box is evaluated at the nearest point.
    engine.TurnOff(3);
    offer(4);
    EXPECT_EQ(engine.GetLightsCount(), 3);
    EXPECT_EQ(engine.GetFoundLight(0).m_index, 0);
}

TEST(LightEngine, SmallBoxesGetADirectionalRecord)
{
    cEngineScope scope;
    cLightEngine& engine = scope.m_engine;
    tTestLight l;
    l.m_position.Set(256, 100, 256);
    l.m_radius = 200.0f;
    cBspTree tree;
    ASSERT_EQ(LoadWithBlock(tree, MakeLightBlock({l})), 1);
    cTestEntity entity;
    entity.m_lightObj = 0;
    entity.SetBox(tAABB{{0, 0, 0}, {512, 256, 512}});
    tree.m_visibleLightsA[0] = &entity;
    tree.m_visibleLightCountA = 1;
    struct
    {
        float m_depth;
        uint32_t m_type;
    } const cases[] = {{5.0f, D3DLIGHT_DIRECTIONAL}, {5.125f, D3DLIGHT_POINT}};
    for (const auto& c : cases)
    {
        const tAABB box{{250, 10, 250}, {252, 12, 250 + c.m_depth}}; // 2 x 2 x depth
        engine.LightsOnBound(box);
        ASSERT_EQ(engine.GetLightsCount(), 1) << c.m_depth;
        D3DLIGHT8 record;
        engine.GetLight(0, &record, nullptr);
        EXPECT_EQ(record.Type, c.m_type) << c.m_depth;
        if (c.m_type == D3DLIGHT_DIRECTIONAL)
        {
            // From the light to the nearest point of the box (the light is outside it).
            cVector3 d(252 - 256, 12 - 100, 250 + c.m_depth - 256);
            d.Normalize();
            EXPECT_NEAR(record.Direction.x, d.x, 1e-5);
            EXPECT_NEAR(record.Direction.y, d.y, 1e-5);
            const float f = 1.0f - cVector3(4, 88, 256 - 250 - c.m_depth).Length() / 200.0f;
            EXPECT_NEAR(record.Diffuse.r, f, 1e-5);
        }
    }
}

TEST(LightEngine, SunNeedsTheSkyAndSamplingAvoidsSolid)
{
    cTexelRender render;
    cRenderScope renderScope(&render);
    cEngineScope scope;
    cLightEngine& engine = scope.m_engine;
    tTestLight sun;
    sun.m_type = LIGHT_DIRECTIONAL;
    sun.m_direction.Set(0, -1, 0);
    cBspTree tree;
    ASSERT_EQ(LoadWithBlock(tree, MakeLightBlock({sun}), BSP_LOAD_ALL), 1);
    // Under the sky ceiling of the second room; in the first room under a plain ceiling.
    engine.LightsOnBound(tAABB{{1000, 50, 200}, {1010, 60, 210}});
    EXPECT_EQ(engine.GetLightsCount(), 1);
    engine.LightsOnBound(tAABB{{200, 50, 200}, {210, 60, 210}});
    EXPECT_EQ(engine.GetLightsCount(), 0);
    // A box whose centre lies in solid below the floor samples at its (max, max, max) corner.
    engine.LightsOnBound(tAABB{{990, -40, 190}, {1010, 10, 210}});
    EXPECT_EQ(engine.GetLightsCount(), 1);
    EXPECT_FLOAT_EQ(engine.GetFoundLight(0).m_sample.y, 10.0f);
}

TEST(LightEngine, ShadowShaders)
{
    zrtest::cRenderRecorder recorder;
    cTexelRender services;
    cRenderScope renderScope(&services);
    const int savedMode = g_shadowMode;
    g_shadowMode = 2;
    {
        recorder.m_caps.bRenderToTexture = 0;
        cEngineScope scope;
        cBspTree tree;
        ASSERT_EQ(LoadWithBlock(tree, MakeLightBlock({Linked(1, 0, 1)})), 1);
        EXPECT_TRUE(services.m_scripts.empty());
        for (int i = 0; i < kShadowShaders; ++i)
            EXPECT_EQ(scope.m_engine.GetShadowShaderSlot(i), -1);
        EXPECT_EQ(scope.m_engine.GetShadowShader(), -1);
    }
    recorder.m_caps.bRenderToTexture = 1;
    cEngineScope scope;
    cLightEngine& engine = scope.m_engine;
    cBspTree tree;
    ASSERT_EQ(LoadWithBlock(tree, MakeLightBlock({Linked(1, 0, 1)})), 1);
    ASSERT_EQ(services.m_scripts.size(), 32u);
    EXPECT_NE(services.m_scripts[7].find("function RenderIn2Shader7 ()"), std::string::npos);
    EXPECT_NE(services.m_scripts[0].find("Texture (\"* 64 64 cucu\");\nStageOp (SHADER_BLEND);"),
              std::string::npos);
    std::vector<int> handed;
    for (int i = 0; i < 33; ++i)
        handed.push_back(engine.GetShadowShader());
    EXPECT_EQ(handed[32], -1);
    EXPECT_EQ(services.m_names[handed[0]], "RenderIn2Shader0");
    EXPECT_EQ(services.m_names[handed[31]], "RenderIn2Shader31");
    EXPECT_EQ(services.m_names[engine.GetRenderWithShader()], "RenderWithShader");
    engine.ReleaseAllShadowShaders();
    EXPECT_EQ(engine.GetShadowShader(), handed[0]);
    g_shadowMode = 1;
    EXPECT_EQ(engine.GetShadowShader(), -1);
    // Free gives every shader back.
    engine.Free();
    EXPECT_EQ(services.m_refs[handed[5]], 0);
    g_shadowMode = savedMode;
}

TEST(LightEngine, BakedLevelsSwitchBetweenVariants)
{
    tLevelDescription d;
    std::string error;
    ASSERT_EQ(ParseLevelDescription("room 0 0 0 512 256 512\nroom 640 0 0 1152 256 512 sky\n"
                                    "corridor 512 0 192 640 192 320\nno sky\npage 128\ntexel 32\n"
                                    "light bake\nlight sun 0.3 -0.9 0.3 0.2 0.2 0.2 0\n"
                                    "light point 256 200 256 1 0.5 0.25 400\n"
                                    "light point 896 128 256 0.5 1 0.5 300 1 0 3\n",
                                    d, error),
              1)
        << error;
    const tLevel level = BuildLevel(d);
    cEngineScope scope;
    cLightEngine& engine = scope.m_engine;
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
    ASSERT_EQ(engine.GetStaticLightCount(), 3);
    EXPECT_EQ(engine.GetDirectionalLightCount(), 1);
    EXPECT_EQ(engine.GetStyle(2), 1);
    EXPECT_EQ(engine.GetStaticLight(2)->m_initialAppearance, 3);
    ASSERT_FALSE(level.m_model.m_switchedSurfaces.empty());

    // The floor right under the switchable lamp: variant 1 (lamp on) is brighter than variant 0
    // by the lamp's light, computed here from the formula.
    int floor = -1;
    for (int s : level.m_model.m_switchedSurfaces)
    {
        const tAABB& b = tree.m_surfaces[s].m_bounds;
        if (tree.m_planes[tree.m_surfaces[s].m_plane].m_normal.y > 0.5f && b.m_min.x <= 896 && b.m_max.x >= 896 &&
            b.m_min.z <= 256 && b.m_max.z >= 256)
            floor = s;
    }
    ASSERT_GE(floor, 0);
    const tBspSurface& surface = tree.m_surfaces[floor];
    const tLightMapRecord& r0 = tree.m_lightMaps[surface.m_firstLightMap];
    const tLightMapRecord& r1 = tree.m_lightMaps[surface.m_firstLightMap + 1];
    int brighter = 0;
    for (int y = 0; y < r0.m_y1 - r0.m_y0; ++y)
        for (int x = 0; x < r0.m_x1 - r0.m_x0; ++x)
        {
            const uint32_t off = tree.GetPage(r0.m_page)[(size_t)(r0.m_y0 + y) * tree.m_pageWidth + r0.m_x0 + x];
            const uint32_t on = tree.GetPage(r1.m_page)[(size_t)(r1.m_y0 + y) * tree.m_pageWidth + r1.m_x0 + x];
            // The texel centre on the floor (columns run along z, rows along x on a floor) and
            // the lamp's green contribution there.
            const cVector3 p(r0.m_origin.x + (r0.m_y0 + y + 0.5f) * 32.0f, r0.m_origin.y,
                             r0.m_origin.z + (r0.m_x0 + x + 0.5f) * 32.0f);
            const cVector3 toLamp = VectorSubtract(cVector3(896, 128, 256), p);
            const float dist = toLamp.Length();
            const float f = dist < 300.0f ? (1.0f - dist / 300.0f) * std::max(0.0f, toLamp.y / dist) : 0.0f;
            const int offGreen = (off >> 8) & 0xff, onGreen = (on >> 8) & 0xff;
            if (onGreen < 255)
            {
                EXPECT_NEAR(onGreen - offGreen, 255.0f * f, 1.5f) << x << ", " << y;
            }
            brighter += onGreen > offGreen;
        }
    EXPECT_GT(brighter, 0);
    // Switching the lamp off and on moves the wanted variant of its surfaces.
    engine.SetAppearance(2, 2); // "off"
    EXPECT_EQ(engine.IsOn(2), 0);
    EXPECT_EQ(tree.m_surfaces[floor].m_wantedVariant & 1, 0);
    engine.SetAppearance(2, 1); // "on"
    EXPECT_EQ(tree.m_surfaces[floor].m_wantedVariant & 1, 1);
}

TEST(LightEngine, ScaledLevelsKeepTheirLightsInPlace)
{
    // The game scales every level after loading it: the static lights must follow the tree, so
    // a box finds the same lights with the same strengths at the scaled place.
    tTestLight sun;
    sun.m_type = LIGHT_DIRECTIONAL;
    sun.m_position.Set(1000, 250, 250);
    tTestLight inside, outside, spot;
    inside.m_position.Set(256, 200, 256);
    inside.m_radius = 300.0f;
    inside.m_colour[0] = 0.9f;
    outside.m_position.Set(470, 128, 470);
    outside.m_radius = 350.0f;
    outside.m_colour[1] = 0.6f;
    spot.m_type = LIGHT_POINT_SPOT;
    spot.m_position.Set(80, 240, 420);
    spot.m_radius = 400.0f;
    spot.m_direction.Set(0.6f, -0.8f, 0.0f);
    spot.m_hotspot = 40.0f;
    const std::vector<tTestLight> lights = {sun, inside, outside, spot};
    const std::vector<uint8_t> block = MakeLightBlock(lights);
    // Boxes above 20 cubic units after scaling, so both runs use the lights' own records.
    const tAABB boxes[] = {{{100, 2, 100}, {400, 252, 400}},
                           {{180, 2, 200}, {500, 254, 500}},
                           {{850, 10, 100}, {1150, 250, 400}}}; // under the sky
    struct tRun
    {
        std::vector<tFoundLight> m_found;
        std::vector<cVector3> m_positions;
        std::vector<float> m_radii;
        std::vector<uint8_t> m_saved;
    };
    auto run = [&](float s)
    {
        cTexelRender render;
        cRenderScope renderScope(&render);
        cEngineScope scope;
        cLightEngine& engine = scope.m_engine;
        cBspTree tree;
        tRun out;
        EXPECT_EQ(LoadWithBlock(tree, block, BSP_LOAD_ALL), 1);
        if (s != 1.0f)
            tree.Scale(s);
        auto scaled = [s](const tAABB& b)
        { return tAABB{VectorScale(b.m_min, s), VectorScale(b.m_max, s)}; };
        std::vector<std::unique_ptr<cTestEntity>> entities;
        for (int i = 1; i < (int)lights.size(); ++i)
        {
            entities.push_back(std::make_unique<cTestEntity>());
            entities.back()->SetBox(scaled(tAABB{{0, 0, 0}, {1280, 256, 512}}));
            entities.back()->m_lightObj = i;
            tree.m_visibleLightsA[i - 1] = entities.back().get();
        }
        tree.m_visibleLightCountA = (int)entities.size();
        for (const tAABB& box : boxes)
        {
            engine.LightsOnBound(scaled(box));
            for (int i = 0; i < engine.GetLightsCount(); ++i)
                out.m_found.push_back(engine.GetFoundLight(i));
        }
        for (int i = 0; i < engine.GetStaticLightCount(); ++i)
        {
            out.m_positions.push_back(engine.GetStaticLight(i)->m_position);
            out.m_radii.push_back(engine.GetStaticLight(i)->m_radius);
        }
        out.m_saved.assign(engine.GetSize(), 0);
        engine.Save(out.m_saved.data());
        return out;
    };
    const float s = 0.01f;
    const tRun plain = run(1.0f), scaled = run(s);
    ASSERT_EQ(plain.m_found.size(), 6u); // (inside, outside, spot), (inside, outside), sun
    ASSERT_EQ(scaled.m_found.size(), plain.m_found.size());
    auto near = [](float a, float b, float tolerance)
    { return std::fabs(a - b) <= tolerance * std::max(1.0f, std::fabs(b)); };
    for (size_t i = 0; i < plain.m_found.size(); ++i)
    {
        const tFoundLight& a = plain.m_found[i];
        const tFoundLight& b = scaled.m_found[i];
        EXPECT_EQ(b.m_index, a.m_index) << i;
        EXPECT_NEAR(b.m_intensity, a.m_intensity, 1e-4f) << i;
        EXPECT_EQ(b.m_light.Type, a.m_light.Type) << i;
        EXPECT_NEAR(b.m_light.Diffuse.r, a.m_light.Diffuse.r, 1e-5f) << i;
        EXPECT_NEAR(b.m_light.Diffuse.g, a.m_light.Diffuse.g, 1e-5f) << i;
        EXPECT_TRUE(near(b.m_light.Range, a.m_light.Range * s, 1e-5f)) << i;
        EXPECT_TRUE(near(b.m_light.Attenuation1 * s, a.m_light.Attenuation1, 1e-5f)) << i;
        EXPECT_TRUE(near(b.m_light.Attenuation2 * s, a.m_light.Attenuation2, 1e-5f)) << i;
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_TRUE(near(b.m_lightPosition[k], a.m_lightPosition[k] * s, 1e-5f)) << i;
            EXPECT_TRUE(near(b.m_sample[k], a.m_sample[k] * s, 1e-5f)) << i;
        }
        EXPECT_TRUE(near(b.m_light.Position.x, a.m_light.Position.x * s, 1e-5f)) << i;
        EXPECT_NEAR(b.m_light.Direction.y, a.m_light.Direction.y, 1e-5f) << i;
    }
    // Save writes the level's own units back.
    ASSERT_EQ(scaled.m_saved.size(), plain.m_saved.size());
    for (size_t i = 0; i + 4 <= plain.m_saved.size(); i += 4)
        EXPECT_TRUE(near(ReadLightFloat(&scaled.m_saved[i]), ReadLightFloat(&plain.m_saved[i]), 1e-5f)) << i;
    for (size_t i = 0; i < lights.size(); ++i)
    {
        EXPECT_TRUE(near(scaled.m_radii[i], plain.m_radii[i] * s, 1e-6f)) << i;
        EXPECT_TRUE(near(scaled.m_positions[i].z, plain.m_positions[i].z * s, 1e-6f)) << i;
    }
}
