// The point light: on the real server on a level with three static lights (binding, bounds,
// switching with message 36 read back on a client, shooting out with the light explosion), and
// its glare arithmetic against the formulas evaluated here, through the recording renderer's
// camera.
#include "foundation/debug/Memory.h"
#include "foundation/io/FrameTime.h"
#include "game/GameFlags.h"
#include "objects/light/LightDirectional.h"
#include "objects/light/LightPointRadial.h"
#include "objects/light/LightPointSpot.h"
#include "support/GameTestSupport.h"
#include "support/RenderRecorder.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <vector>

using namespace gametest;

namespace
{
std::map<const cQVClient*, std::vector<std::pair<int, int>>> g_lightStates;
int OnLightState(cQVClient& client)
{
    const int light = client.Reader().ReadU16(0xFFFF);
    const int appearance = client.Reader().ReadU8(0xFF);
    g_lightStates[&client].push_back({light, appearance});
    return cQVClient::PARSE_NEXT;
}

class LightPoint : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGameTestClasses();
        ASSERT_TRUE(m_home.WriteLevel("lights", LightsLevel()));
        m_savedSingle = g_singlePlayer;
        g_singlePlayer = 1;
        g_lightStates.clear();
    }
    void TearDown() override
    {
        g_singlePlayer = m_savedSingle;
        g_server = nullptr;
        if (m_madeEngine)
            DeleteLightEngine();
    }
    // The lights level running with one client that records message 36.
    void Start(cGameHarness& h)
    {
        g_server = &h.m_server;
        // The application makes the light engine before any level loads.
        m_madeEngine = g_lightEngine == nullptr;
        if (m_madeEngine)
            CreateLightEngine();
        ASSERT_TRUE(h.Listen(8, nullptr, 0));
        ASSERT_EQ(h.m_server.StartGame("lights"), 1);
        const int c = h.AddClient("Pell", nullptr);
        h.Client(c).SetMessageHandler(SvMsg_LightState, cQVClient::Entry<OnLightState>);
        ASSERT_TRUE(
            h.FramesUntil([&] { return h.Client(c).GetClientState() == Client_GameStarted; }));
        ASSERT_NE(g_lightEngine, nullptr);
        ASSERT_EQ(g_lightEngine->GetStaticLightCount(), 3);
        h.m_server.GetBroadcastStream().Empty();
    }
    cObjLightPointRadial* Light(cGameHarness& h, const cVector3& pos,
                                std::initializer_list<std::pair<const char*, const char*>> keys)
    {
        cObjLightPointRadial* light = SNEW cObjLightPointRadial;
        light->m_pos = pos;
        for (const auto& [key, value] : keys)
            EXPECT_EQ(light->ParseKey(key, value), 1) << key;
        EXPECT_GE(h.m_server.AddEntity(light), 0);
        SetBspSide(1); // the server spawns its entities on its own side
        light->Spawn();
        return light;
    }
    // The light states the client received after a frame.
    std::vector<std::pair<int, int>> States(cGameHarness& h)
    {
        h.Frame(0.0f);
        h.Frame(0.0f);
        return g_lightStates[&h.Client(0)];
    }
    // The effect types on the server's broadcast stream (message 45 only), emptied.
    std::vector<int> Effects(cGameHarness& h)
    {
        cByteStream& s = h.m_server.GetBroadcastStream();
        std::vector<int> types;
        const uint8_t* b = s.GetBuffer();
        for (int at = 0; at + 26 <= s.GetLength(); at += 26)
        {
            EXPECT_EQ(b[at], SvMsg_FX);
            types.push_back(b[at + 25]);
        }
        s.Empty();
        return types;
    }

    cGameHome m_home;
    int m_savedSingle = 0;
    bool m_madeEngine = false;
};
} // namespace

TEST_F(LightPoint, BindsByPositionWithinAHundredth)
{
    cGameHarness h(false);
    Start(h);
    cObjLightPointRadial* first = Light(h, cVector3(1.28f, 1.28f, 1.28f), {});
    cObjLightPointRadial* near = Light(h, cVector3(3.85f, 1.27f, 3.84f), {{"options", "1"}});
    cObjLightPointRadial* off = Light(h, cVector3(2.58f, 1.28f, 2.56f), {});
    cObjLightPointRadial* twin = Light(h, cVector3(1.28f, 1.28f, 1.285f), {});
    EXPECT_EQ(first->m_lightObj, 0);
    EXPECT_EQ(near->m_lightObj, 1);
    EXPECT_EQ(off->m_lightObj, -1);
    EXPECT_EQ(twin->m_lightObj, 0);
    // The server's bound; only the switchable lamp is in the way of shots.
    EXPECT_FLOAT_EQ(first->m_bound.m_max.x - first->m_pos.x, 0.2f);
    EXPECT_EQ(first->m_properties & 0x0400, 0);
    EXPECT_EQ(near->m_properties & 0x0400, 0x0400);
    EXPECT_EQ(near->m_properties & (0x0001 | 0x0200 | 0x2000), 0x0001 | 0x0200 | 0x2000);
    EXPECT_FLOAT_EQ(first->m_health, 1.0f);
}

// A switchable lamp: Use sends the new appearance once per change; start OFF toggles twice to
// come on; equal appearances never send; without option bit 0 Use does nothing.
TEST_F(LightPoint, SwitchingSendsTheAppearanceOncePerChange)
{
    cGameHarness h(false);
    Start(h);
    cObjLightPointRadial* lamp =
        Light(h, cVector3(3.84f, 1.28f, 3.84f),
              {{"options", "1"}, {"turned on appearance", "1"}, {"turned off appearance", "2"}});
    lamp->Use(2, nullptr);
    lamp->Use(2, nullptr);
    lamp->Use(3, nullptr);
    lamp->Use(7, nullptr);
    EXPECT_EQ(States(h), (std::vector<std::pair<int, int>>{{1, 2}, {1, 1}}));

    g_lightStates.clear();
    cObjLightPointRadial* startOff =
        Light(h, cVector3(1.28f, 1.28f, 1.28f), {{"options", "1"}, {"spawn flags", "0"}});
    EXPECT_EQ(startOff->m_nAppearance, 2);
    EXPECT_EQ(startOff->m_bTurnedOn, 1);
    startOff->Use(3, nullptr); // TurnOff: appearance 2 already
    EXPECT_TRUE(States(h).empty());
    startOff->Use(3, nullptr);
    EXPECT_EQ(States(h), (std::vector<std::pair<int, int>>{{0, 1}}));

    g_lightStates.clear();
    cObjLightPointRadial* plain = Light(h, cVector3(1.28f, 1.28f, 1.28f), {});
    plain->Use(2, nullptr);
    plain->Hurt(5.0f, nullptr, nullptr, cVector3(0, 0, 0), cVector3(0, 0, 0), 0);
    cObjLightPointRadial* same =
        Light(h, cVector3(1.28f, 1.28f, 1.28f), {{"options", "1"}, {"turned off appearance", "1"}});
    same->Use(2, nullptr);
    EXPECT_TRUE(States(h).empty());
}

// Shooting a lit switchable lamp: the light explosion once, then "off"; shooting it again or
// shooting an unlit one sends no effect. A later Use still switches it.
TEST_F(LightPoint, ShootingOutALitLampExplodesOnce)
{
    cGameHarness h(false);
    Start(h);
    cObjLightPointRadial* lamp = Light(h, cVector3(3.84f, 1.28f, 3.84f), {{"options", "1"}});
    lamp->Die(lamp->m_pos, cVector3(0, 0, 1));
    EXPECT_EQ(Effects(h), std::vector<int>{4});
    EXPECT_EQ(lamp->m_bTurnedOn, 0);
    lamp->Die(lamp->m_pos, cVector3(0, 0, 1));
    EXPECT_TRUE(Effects(h).empty());
    EXPECT_EQ(States(h), (std::vector<std::pair<int, int>>{{1, 2}}));
    lamp->Use(1, nullptr);
    EXPECT_EQ(States(h).back(), (std::pair<int, int>{1, 1}));
}

// ---------------------------------------------------------------------------------------------
// Glare arithmetic.

namespace
{
class LightGlare : public testing::Test
{
protected:
    void SetUp() override
    {
        m_render.m_nDisplayWidth = 640;
        m_render.m_nDisplayHeight = 480;
        m_camera.SetProjection(90.0f, 0.75f, 1.0f, 0.1f, 1000.0f);
        m_camera.SetPosition(cVector3(0, 0, 0));
        m_camera.SetRotation(0, 0, 0);
        m_render.m_camera = m_camera;
        m_light.m_shaderLight = 11;
        m_light.m_shaderLight2 = 12;
        m_light.m_shaderSunFlare = 13;
        m_light.m_shaderSunHalo = 14;
        m_light.m_shaderMoon = 15;
    }
    // Puts the light at distance d along the view, turned by `off` radians sideways.
    void Place(float d, float off = 0.0f)
    {
        const cCamera& c = m_render.m_camera;
        m_light.m_pos = VectorAdd(c.m_vPos, VectorAdd(VectorScale(c.m_vDir, d * std::cos(off)),
                                                      VectorScale(c.m_vRight, d * std::sin(off))));
        m_light.UpdateGlareView(c);
    }
    zrtest::cRenderRecorder m_render;
    cCamera m_camera;
    cObjLightPointRadial m_light;
};
} // namespace

TEST_F(LightGlare, ScaleOverTheFieldOfView)
{
    for (float fov = 10.0f; fov <= 179.0f; fov += 1.0f)
    {
        const double want = fov <= 90.0f ? 5.4 - (double(fov) - 10.0) * 0.055
                                         : std::max(0.0, 1.0 - (double(fov) - 90.0) / 98.1818);
        ASSERT_NEAR(GlareScaleForFov(fov), want, 1e-4) << fov;
    }
    EXPECT_FLOAT_EQ(GlareScaleForFov(90.0f), 1.0f);
    EXPECT_FLOAT_EQ(GlareScaleForFov(10.0f), 5.4f);
    EXPECT_EQ(GlareScaleForFov(189.0f), 0.0f);
    // Night vision at distance 2: x 7, then x 4 (not for the moon).
    m_render.m_camera.m_nDrawFlags = 0x80;
    m_light.m_nVisual = 1;
    Place(2.0f);
    EXPECT_NEAR(m_light.m_glareScale, 28.0f, 1e-4f);
    Place(12.0f);
    EXPECT_NEAR(m_light.m_glareScale, 4.0f, 1e-4f);
    m_light.m_nVisual = 7;
    Place(2.0f);
    EXPECT_NEAR(m_light.m_glareScale, 1.0f, 1e-4f);
}

TEST_F(LightGlare, FlareIntensityAndSize)
{
    m_light.m_glare = 1.0f;
    Place(5.0f, std::acos(0.99f));
    EXPECT_NEAR(m_light.m_camDot, 0.99f, 1e-5f);
    tGlarePointSprite s[2];
    ASSERT_EQ(m_light.BuildFlare(0, s), 1);
    // I = (0.99 - 0.98) x 50 x 0.5 x (10 - 5) x 0.1 = 0.125.
    EXPECT_EQ(s[0].m_colour, 0xFF1F1F1Fu);
    const float s0 = m_render.m_camera.m_fTanX * 1.0f * 5.0f * 0.14f;
    EXPECT_NEAR(s[0].m_size, s0 * 4.0f, 1e-4f);
    EXPECT_EQ(s[0].m_shader, 11);
    // Beyond 10 units a bulb's flare is black but drawn; beyond 10 + radius its size falls off.
    Place(15.0f, std::acos(0.99f));
    ASSERT_EQ(m_light.BuildFlare(0, s), 1);
    EXPECT_EQ(s[0].m_colour, 0xFF000000u);
    const double d = 15.0 - 1.0;
    EXPECT_NEAR(s[0].m_size, m_render.m_camera.m_fTanX * 15.0f * 0.14f / (d * d * 0.01) * 4.0,
                1e-3);
    // The spot flare grows as the camera looks away; the sun's has no distance limit.
    Place(10.0f, std::acos(0.5f));
    ASSERT_EQ(m_light.BuildFlare(1, s), 1);
    EXPECT_EQ(s[0].m_colour, m_light.GlareColour(0.5f * 10.0f * 0.05f));
    Place(500.0f, std::acos(0.995f));
    ASSERT_EQ(m_light.BuildFlare(2, s), 1);
    const float f = (0.995f - 0.98f) * 50.0f * 0.5f;
    EXPECT_EQ(s[0].m_colour, m_light.GlareColour(f * 0.5f));
    EXPECT_EQ(s[0].m_shader, 13);
    // No glare, no flare.
    m_light.m_glare = 0.0f;
    EXPECT_EQ(m_light.BuildFlare(0, s), 0);
}

TEST_F(LightGlare, CoronasFadeButTheMoonDoesNot)
{
    Place(4.0f);
    tGlarePointSprite s[2];
    m_light.m_glare = 0.0f;
    EXPECT_EQ(m_light.BuildCoronas(0, s), 0);
    EXPECT_EQ(m_light.BuildCoronas(2, s), 2);
    EXPECT_EQ(s[0].m_colour, 0x80808080u);
    m_light.m_glare = 0.5f;
    ASSERT_EQ(m_light.BuildCoronas(0, s), 1);
    const float s0 = m_render.m_camera.m_fTanX * 1.0f * 4.0f * 0.14f;
    EXPECT_NEAR(s[0].m_size, s0 * 0.5f, 1e-5f);
    EXPECT_NEAR(s[0].m_rotation, 720.0f, 1e-3f);
    ASSERT_EQ(m_light.BuildCoronas(1, s), 2);
    EXPECT_EQ(s[0].m_colour, 0xFFFFFFFFu);
    EXPECT_NEAR(s[0].m_size, s0 * 0.55f, 1e-5f);
    EXPECT_EQ(s[1].m_colour, m_light.GlareColour(0.3f));
}

TEST_F(LightGlare, LensFlareChainThroughTheCentre)
{
    m_light.m_glare = 1.0f;
    tGlareScreenSprite s[6];
    // At the centre: e = 0, F = glare; near enough for no attenuation.
    Place(2.0f);
    ASSERT_EQ(m_light.BuildLensFlare(0, s), 4);
    const float w2 = 320.0f, h2 = 240.0f;
    EXPECT_NEAR(s[0].m_rect.x1 - s[0].m_rect.x0, w2 * 0.1f * 2.0f, 1e-3f);
    EXPECT_NEAR((s[0].m_rect.x0 + s[0].m_rect.x1) * 0.5f, w2, 1e-2f);
    EXPECT_NEAR((s[0].m_rect.y0 + s[0].m_rect.y1) * 0.5f, h2, 1e-2f);
    EXPECT_EQ(s[0].m_colour, m_light.GlareColour(0.5f));
    EXPECT_EQ(s[3].m_colour, m_light.GlareColour(0.5f));
    ASSERT_EQ(m_light.BuildLensFlare(1, s), 6);
    EXPECT_EQ(s[5].m_colour, 0xFFFFFFFFu);
    EXPECT_EQ(s[0].m_shader, 13);
    // Behind the camera, or beyond a quarter of the smaller half-size: nothing.
    Place(-2.0f);
    EXPECT_EQ(m_light.BuildLensFlare(0, s), 0);
    Place(2.0f, 0.5f); // 320 x tan 0.5 = 175 pixels from the centre: past R = 120
    EXPECT_EQ(m_light.BuildLensFlare(0, s), 0);
    // A dark colour whose channels truncate to 0 skips its elements.
    m_light.m_color = 0xFF010101;
    Place(2.0f, 0.05f);
    EXPECT_EQ(m_light.BuildLensFlare(0, s), 0);
}

// Level keys that place a light where the camera has no finite distance to it (not a number,
// infinite, or too far to square) build no glare sprite of any kind, whatever the colour key
// says; and the glare colour of any intensity is defined: the low byte of each truncated
// product, black for products that are not numbers or lie beyond the 32-bit integers.
TEST_F(LightGlare, LightsWithoutAFiniteDistanceBuildNoGlare)
{
    const char* places[] = {"nan nan nan", "nan 0 0",        "0 inf 0",
                            "0 0 -inf",    "1e38 1e38 1e38", "-3e38 5 5"};
    const char* colours[] = {"255 255 255 255", "nan", "-5 1e30 7 8", "99999999999"};
    for (const char* place : places)
        for (const char* colour : colours)
        {
            ASSERT_EQ(m_light.ParseKey("position", place), 1);
            ASSERT_EQ(m_light.ParseKey("color", colour), 1);
            m_light.m_glare = 1.0f;
            m_light.UpdateGlareView(m_render.m_camera);
            tGlarePointSprite points[2];
            tGlareScreenSprite screen[6];
            for (int kind = 0; kind < 4; ++kind)
                EXPECT_EQ(m_light.BuildCoronas(kind, points), 0) << place << " " << kind;
            for (int kind = 0; kind < 6; ++kind)
                EXPECT_EQ(m_light.BuildFlare(kind, points), 0) << place << " " << kind;
            for (int kind = 0; kind < 3; ++kind)
                EXPECT_EQ(m_light.BuildLensFlare(kind, screen), 0) << place << " " << kind;
        }
    // A finite place far away still has its (black) flare.
    ASSERT_EQ(m_light.ParseKey("position", "1e6 0 0"), 1);
    m_light.UpdateGlareView(m_render.m_camera);
    tGlarePointSprite sprite[1];
    EXPECT_EQ(m_light.BuildFlare(0, sprite), 1);
    m_light.m_color = 0x80FFFF02;
    const float nan = std::numeric_limits<float>::quiet_NaN(),
                inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float intensity;
        uint32_t colour;
    } cases[] = {{nan, 0xFF000000u},   {inf, 0xFF000000u},  {-inf, 0xFF000000u},
                 {1e30f, 0xFF000000u}, {0.5f, 0xFF7F7F01u}, {2.0f, 0xFFFEFE04u},
                 {-1.0f, 0xFF0101FEu}};
    for (const auto& c : cases)
        EXPECT_EQ(m_light.GlareColour(c.intensity), c.colour) << c.intensity;
}

// The insects: a seeded count, and a path without jumps over thirty seconds of frames.
TEST_F(LightGlare, InsectsFlyASmoothPath)
{
    srand(43);
    m_light.m_bMusquitos = 1;
    m_light.m_pos = cVector3(1, 2, 3);
    m_light.InitMusquitos();
    srand(43);
    EXPECT_EQ(m_light.m_nMusquitos, rand() % 12 + 1);
    EXPECT_FLOAT_EQ(m_light.m_musquitoRange, 0.7f);
    const double saved = g_frameTime;
    g_frameTime = 1.0 / 25.0;
    auto position = [&](const cObjLightPointRadial::tMusquito& m)
    {
        const float t = m.m_t, a = (1 - t) * (1 - t) / 2, b = (2 * t - 2 * t * t + 1) / 2,
                    c = t * t / 2;
        return VectorAdd(VectorAdd(VectorScale(m.m_p[0], a), VectorScale(m.m_p[1], b)),
                         VectorScale(m.m_p[2], c));
    };
    cVector3 last = position(m_light.m_musquitos[0]);
    for (int frame = 0; frame < 750; ++frame)
    {
        m_light.DrawMusquitos();
        const cVector3 now = position(m_light.m_musquitos[0]);
        // The control points lie within 1.4 of each other: no step beyond 1.4 x 2 x speed x dt.
        ASSERT_LT(VectorSubtract(now, last).Length(), 1.4f * 2.0f * float(g_frameTime) + 1e-4f)
            << frame;
        for (const cVector3& p : m_light.m_musquitos[0].m_p)
            ASSERT_LE(std::fabs(p.x - 1.0f), 0.7f + 1e-5f);
        last = now;
    }
    g_frameTime = saved;
    m_light.CloseMusquitos();
    EXPECT_EQ(m_light.m_musquitos, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The directional and ambient lights.

TEST_F(LightPoint, SunWithoutSkySitsAt249AndLeavesTheLevelWhenItGoes)
{
    cGameHarness h(false);
    Start(h);
    ASSERT_NE(g_world, nullptr);
    zrtest::cRenderRecorder recorder;
    cCamera camera;
    camera.SetProjection(90.0f, 0.75f, 1.0f, 0.1f, 1000.0f);
    camera.SetPosition(cVector3(2.56f, 1.0f, 2.56f));
    camera.SetRotation(0, 0, 0);
    recorder.m_camera = camera;
    cObjLightDirectional* sun = SNEW cObjLightDirectional;
    EXPECT_EQ(sun->ParseKey("visual", "3"), 1);
    EXPECT_EQ(sun->ParseKey("COLOR", "255 255 255 255"), 1);
    sun->m_direction = cVector3(0.0f, -1.0f, 0.0f);
    sun->Spawn();
    EXPECT_EQ(sun->m_lightObj, -1);
    EXPECT_EQ(g_world->m_sunEntity, sun);
    EXPECT_FLOAT_EQ(sun->m_skyDistance, 300.0f);
    sun->Use(2, nullptr);
    sun->Hurt(5.0f, nullptr, nullptr, cVector3(0, 0, 0), cVector3(0, 0, 0), 0);
    sun->Update(0.1f);
    sun->Draw();
    // The small level has a ceiling, not a sky: 250, and the sun one unit in front of it.
    EXPECT_FLOAT_EQ(sun->m_skyDistance, 250.0f);
    EXPECT_NEAR(VectorSubtract(sun->m_pos, camera.m_vPos).Length(), 249.0f, 1e-3f);
    EXPECT_NEAR(sun->m_pos.y - camera.m_vPos.y, 249.0f, 1e-3f);
    sun->InternalRelease();
    EXPECT_EQ(g_world->m_sunEntity, nullptr);

    cObjLightAmbiental ambient;
    EXPECT_EQ(ambient.ParseKey("color", "1 2 3 4"), 1);
    EXPECT_EQ(ambient.m_color, 0x01020304u);
    EXPECT_EQ(ambient.ParseKey("target_name", "amb"), 1);
}

// ---------------------------------------------------------------------------------------------
// The spot light.

TEST(LightSpot, KeysTakeTheSwappedConstructorValues)
{
    cObjLightPointSpot spot;
    EXPECT_FLOAT_EQ(spot.m_hotSpot, 30.0f);
    EXPECT_FLOAT_EQ(spot.m_fallOff, 15.0f);
    EXPECT_EQ(spot.ParseKey("Hot Spot", "10"), 1);
    EXPECT_EQ(spot.ParseKey("cone faces", "7"), 1);
    EXPECT_EQ(spot.ParseKey("musquitos", "1"), 1); // the point light's
    EXPECT_FLOAT_EQ(spot.m_hotSpot, 10.0f);
    EXPECT_EQ(spot.m_nConeFaces, 7);
    EXPECT_EQ(spot.m_bMusquitos, 1);
}

// The cone's vertices, indices and colours: the rings lie on the axis at their heights and
// radii, the indices wrap, the far ring is transparent, the face count is clamped.
TEST(LightSpot, ConeMeshAlongItsDirection)
{
    cObjLightPointSpot spot;
    spot.m_pos = cVector3(1, 2, 3);
    spot.m_camDot = 1.0f;
    spot.m_color = 0x80FF8040;
    for (const auto& [faces, want] : {std::pair{1, 3}, {3, 3}, {24, 24}, {200, 85}})
    {
        spot.m_nConeFaces = faces;
        for (const cVector3& dir : {cVector3(0, 0, 1), cVector3(1, 0, 0), cVector3(0, -1, 0),
                                    cVector3(0.3f, -0.8f, 0.5f)})
        {
            spot.m_direction = dir;
            const int n = spot.BuildCone3D(cVector3(40, 2, 3));
            ASSERT_EQ(n, want) << faces;
            cVector3 unit = dir;
            unit.Normalize();
            for (int r = 0; r < 3; ++r)
            {
                const float height[3] = {0.0f, 1.5f, 3.0f};
                const float radius[3] = {0.25f, 0.875f, 1.5f};
                for (int p = 0; p < n; ++p)
                {
                    const tRenderVertex& v = spot.m_coneVertices[3 * p + r];
                    const cVector3 rel = VectorSubtract(cVector3(v.x, v.y, v.z), spot.m_pos);
                    const float along = DotProduct(rel, unit);
                    ASSERT_NEAR(along, height[r], 1e-4f);
                    const cVector3 across = VectorSubtract(rel, VectorScale(unit, along));
                    ASSERT_NEAR(across.Length(), radius[r], 1e-4f);
                    ASSERT_FLOAT_EQ(v.u, 2.0f * float(p) / float(n));
                    ASSERT_FLOAT_EQ(v.v, float(r));
                }
            }
            for (int p = 0; p < n; ++p)
            {
                const int b = 3 * p, m = 3 * n;
                const int want12[12] = {b,     b + 3, b + 4, b,     b + 4, b + 1,
                                        b + 1, b + 4, b + 5, b + 1, b + 5, b + 2};
                for (int i = 0; i < 12; ++i)
                    ASSERT_EQ(spot.m_coneIndices[12 * p + i], want12[i] % m);
                EXPECT_EQ(spot.m_coneVertices[b + 2].color, 0u);
                EXPECT_EQ(spot.m_coneVertices[b].color >> 24, 0x80u);
            }
        }
    }
    // Looking down the beam from its end (K > 0.5 saturates b): ring 0 at half, ring 1 at a
    // quarter of the colour.
    spot.m_nConeFaces = 24;
    spot.m_direction = cVector3(0, 0, -1);
    spot.BuildCone3D(cVector3(1, 2, 13));
    EXPECT_EQ(spot.m_coneVertices[0].color, 0x807F4020u);
    EXPECT_EQ(spot.m_coneVertices[1].color, 0x803F2010u);
}

namespace
{
// The cone of a spot built plainly, one float operation after another: the reference the spot's
// arrays must equal bit for bit.
struct tPlainCone
{
    tRenderVertex v[3 * kMaxConeFaces];
    int n;
};
uint32_t PlainScaled(uint32_t colour, float k, uint32_t alpha)
{
    const uint32_t r = uint32_t(float((colour >> 16) & 0xFF) * k) & 0xFF;
    const uint32_t g = uint32_t(float((colour >> 8) & 0xFF) * k) & 0xFF;
    const uint32_t b = uint32_t(float(colour & 0xFF) * k) & 0xFF;
    return (alpha << 24) | (r << 16) | (g << 8) | b;
}
tPlainCone PlainCone(const cObjLightPointSpot& s, const cVector3& eye)
{
    tPlainCone c{};
    const int n = c.n = std::min(std::max(s.m_nConeFaces, 3), kMaxConeFaces);
    const cVector3 d = s.m_direction;
    const float L = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z),
                h = std::sqrt(d.x * d.x + d.z * d.z);
    float sp = 0, cp = 1, sy = 0, cy = 1;
    if (L > 0)
    {
        sp = -d.y / L, cp = h / L;
        if (h > 0)
            sy = d.x / h, cy = d.z / h;
    }
    const float rx[3][3] = {{1, 0, 0}, {0, cp, sp}, {0, -sp, cp}};
    const float ry[3][3] = {{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}};
    float m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = rx[i][0] * ry[0][j] + rx[i][1] * ry[1][j] + rx[i][2] * ry[2][j];
    const float radius[3] = {s.m_coneRadiusStart, (s.m_coneRadiusStart + s.m_coneRadiusEnd) * 0.5f,
                             s.m_coneRadiusEnd};
    const float height[3] = {s.m_coneStart, (s.m_coneStart + s.m_coneEnd) * 0.5f, s.m_coneEnd};
    for (int p = 0; p < n; ++p)
        for (int r = 0; r < 3; ++r)
        {
            const float angle = 6.2831853f * float(p) / float(n);
            const float co = std::cos(angle), si = std::sin(angle);
            tRenderVertex& v = c.v[3 * p + r];
            v.x = co * (radius[r] * m[0][0]) + si * (radius[r] * m[1][0]) +
                  (height[r] * m[2][0] + s.m_pos.x);
            v.y = co * (radius[r] * m[0][1]) + si * (radius[r] * m[1][1]) +
                  (height[r] * m[2][1] + s.m_pos.y);
            v.z = co * (radius[r] * m[0][2]) + si * (radius[r] * m[1][2]) +
                  (height[r] * m[2][2] + s.m_pos.z);
            v.u = 2.0f * float(p) / float(n);
            v.v = float(r);
        }
    auto at = [&](int i) { return cVector3(c.v[i].x, c.v[i].y, c.v[i].z); };
    float dist[kMaxConeFaces], lo = 1000000.0f, hi = -1000000.0f;
    bool turned = false;
    for (int p = 0; p < n; ++p)
    {
        const cVector3 p0 = at(3 * p), p2 = at(3 * p + 2), q2 = at((p + 1) % n * 3 + 2);
        dist[p] = VectorSubtract(eye, VectorScale(VectorAdd(p2, q2), 0.5f)).Length();
        lo = std::fmin(lo, dist[p]);
        hi = std::fmax(hi, dist[p]);
        turned = turned || DotProduct(CrossProduct(VectorSubtract(q2, p2), VectorSubtract(p0, p2)),
                                      VectorSubtract(eye, p2)) < 0.0f;
    }
    cVector3 toLight = VectorSubtract(s.m_pos, eye);
    toLight.Normalize();
    const float K = DotProduct(toLight, s.m_direction);
    for (int p = 0; p < n; ++p)
    {
        float b = 1.0f;
        if (turned && hi > lo)
        {
            const float q = std::fabs(1.0f - (dist[p] - lo) / (hi - lo) - 0.5f) * 2.0f;
            b = q * q * q;
        }
        if (K > 0.5f)
            b += (K - 0.5f) * 2.0f;
        const float N = s.m_camDot * std::fmin(b, 1.0f);
        c.v[3 * p].color = PlainScaled(s.m_color, N * 0.5f, s.m_color >> 24);
        c.v[3 * p + 1].color = PlainScaled(s.m_color, N * 0.25f, s.m_color >> 24);
        c.v[3 * p + 2].color = 0;
    }
    return c;
}

// The vector widths the processor can colour the cone at.
std::vector<int> ConeWidths()
{
    std::vector<int> widths = {4};
    if (__builtin_cpu_supports("avx2"))
        widths.push_back(8);
    return widths;
}

// Builds the spot's cone for the eye: its arrays bit for bit as the plain build makes them.
::testing::AssertionResult BuildsThePlainCone(cObjLightPointSpot& spot, const cVector3& eye)
{
    const int n = spot.BuildCone3D(eye);
    const tPlainCone plain = PlainCone(spot, eye);
    if (n != plain.n)
        return ::testing::AssertionFailure() << n << " faces against " << plain.n;
    for (int k = 0; k < 3 * n; ++k)
    {
        const tRenderVertex &a = spot.m_coneVertices[k], &b = plain.v[k];
        if (memcmp(&a, &b, sizeof a) != 0)
            return ::testing::AssertionFailure()
                   << "vertex " << k << ": " << a.x << " " << a.y << " " << a.z << " " << std::hex
                   << a.color << " against " << b.x << " " << b.y << " " << b.z << " " << b.color;
    }
    return ::testing::AssertionSuccess();
}
} // namespace

// Random spots and cameras: the arrays bit for bit as the plain build makes them.
TEST(LightSpot, ConeEqualsAPlainBuild)
{
    uint32_t seed = 12345;
    auto next = [&](float lo, float hi)
    {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 400; ++i)
    {
        cObjLightPointSpot spot;
        const int faces[] = {3, 4, 5, 7, 24, 85};
        spot.m_nConeFaces = faces[i % 6];
        spot.m_pos = cVector3(next(-5, 5), next(-5, 5), next(-5, 5));
        spot.m_direction =
            i % 9 == 0 ? cVector3(0, -1, 0) : cVector3(next(-1, 1), next(-1, 1), next(-1, 1));
        spot.m_coneStart = next(0, 1);
        spot.m_coneEnd = next(1, 6);
        spot.m_coneRadiusStart = next(0, 0.5f);
        spot.m_coneRadiusEnd = next(0.5f, 3);
        spot.m_color = seed;
        // The view cosine within 0 .. 1 as drawing makes it, and some outside (set by hand).
        spot.m_camDot = i % 5 == 0 ? 1.0f : i % 11 == 3 ? next(-2, 3) : next(0, 1);
        // Cameras around the light, some down the beam; the same spot then seen from a camera
        // that moves (its positions kept, its faces coloured again).
        cVector3 eye = i % 7 == 0 ? VectorAdd(spot.m_pos, VectorScale(spot.m_direction, 8.0f))
                                  : cVector3(next(-10, 10), next(-10, 10), next(-10, 10));
        for (int move = 0; move < 3; ++move)
        {
            if (move > 0)
                eye = VectorAdd(eye, cVector3(next(-2, 2), next(-2, 2), next(-2, 2)));
            ASSERT_TRUE(BuildsThePlainCone(spot, eye)) << i << " move " << move;
        }
    }
}

// Cameras without a finite distance to the faces (infinite, not a number, so far that the squares
// overflow), cameras on the cone itself and behind the light on its axis (every face turned
// away, the camera looking down the beam), with a view cosine within 0 .. 1 and outside: at every
// vector width the arrays are still the plain build's, the nearest and farthest falling back to
// their starting values where the plain evaluation's do.
TEST(LightSpot, ConeFromFarAndNumberlessCamerasEqualsAPlainBuild)
{
    const int savedLanes = cObjLightPointSpot::s_coneLanes;
    const std::vector<int> widths = ConeWidths();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const int width : widths)
        for (const int faces : {5, 24})
            for (const float camDot : {0.75f, 2.5f})
            {
                cObjLightPointSpot::s_coneLanes = width;
                cObjLightPointSpot spot;
                spot.m_nConeFaces = faces;
                spot.m_pos = cVector3(1, 2, 3);
                spot.m_direction = cVector3(0.3f, -1, 0.2f);
                spot.m_color = 0x80FF8040u;
                spot.m_camDot = camDot;
                spot.BuildCone3D(cVector3(0, 0, 0));
                const cVector3 farMid(spot.m_farMid[0][1], spot.m_farMid[1][1],
                                      spot.m_farMid[2][1]);
                const cVector3 behind = VectorSubtract(spot.m_pos, spot.m_direction);
                const cVector3 eyes[] = {{inf, 0, 0},   {-inf, 5, 5},   {nan, 1, 2},    {0, nan, 0},
                                         {3e19f, 0, 0}, {1, -3e19f, 2}, {inf, -inf, 0}, spot.m_pos,
                                         farMid,        behind,         {40, 2, 3}};
                for (const cVector3& eye : eyes)
                    ASSERT_TRUE(BuildsThePlainCone(spot, eye))
                        << width << " lanes, view cosine " << camDot << ", eye " << eye.x << " "
                        << eye.y << " " << eye.z;
            }
    cObjLightPointSpot::s_coneLanes = savedLanes;
}

// A view cosine set outside 0 .. 1 and back between the frames of one spot, the camera turned
// away from every face and looking down the beam (so each face's brightness is the view cosine)
// or around it: every frame is the plain build at every vector width. With red 200 alone, a view
// cosine of 3 gives the near ring red 300, kept as 44, and the middle ring 150; 0.445 then gives
// the near ring 44 again but the middle ring 22.
TEST(LightSpot, ConeWithAViewCosineLeavingItsRangeAndComingBackEqualsAPlainBuild)
{
    const int savedLanes = cObjLightPointSpot::s_coneLanes;
    const float cosines[] = {3.0f, 0.445f, 0.75f, 2.5f, 0.75f, -0.5f, 0.4f, 1.0f, 4.0f, 0.0f, 0.9f};
    for (const int width : ConeWidths())
        for (const uint32_t colour : {0xFFC80000u, 0x80FF8040u})
            for (const bool behind : {true, false})
            {
                cObjLightPointSpot::s_coneLanes = width;
                cObjLightPointSpot spot;
                spot.m_nConeFaces = 24;
                spot.m_pos = cVector3(1, 2, 3);
                spot.m_direction = cVector3(0.3f, -1, 0.2f);
                spot.m_color = colour;
                const cVector3 eye =
                    behind ? VectorSubtract(spot.m_pos, spot.m_direction) : cVector3(6, -1, 2);
                for (const float camDot : cosines)
                {
                    spot.m_camDot = camDot;
                    ASSERT_TRUE(BuildsThePlainCone(spot, eye))
                        << width << " lanes, colour " << std::hex << colour << std::dec
                        << ", view cosine " << camDot << (behind ? ", behind" : "");
                }
            }
    cObjLightPointSpot::s_coneLanes = savedLanes;
}

// Cameras behind the light at angles that take the camera's cosine down the beam (with the
// direction's length) from 0.40 to 0.60 in small steps, for directions of length 1 to 12 and of a million, from
// near and from so close that the squared distance is tiny: the lift above 0.5 is given where the
// plain build gives it, and nowhere else, at every vector width. The spot stands at the origin so
// that the tiny reaches are not lost in its position.
TEST(LightSpot, ConeSeenAroundTheLiftsThresholdEqualsAPlainBuild)
{
    const int savedLanes = cObjLightPointSpot::s_coneLanes;
    for (const int width : ConeWidths())
        for (const float length : {1.0f, 4.0f, 9.9f, 12.0f, 1.0e6f})
            for (const float reach : {5.0f, 1.0e-14f, 1.0e-16f})
            {
                cObjLightPointSpot::s_coneLanes = width;
                cObjLightPointSpot spot;
                spot.m_nConeFaces = 24;
                spot.m_pos = cVector3(0, 0, 0);
                cVector3 axis(0.3f, -1, 0.2f);
                axis.Normalize();
                spot.m_direction = VectorScale(axis, length);
                spot.m_color = 0xFFFFE0C0u;
                spot.m_camDot = 0.9f;
                cVector3 side = CrossProduct(axis, cVector3(0, 0, 1));
                side.Normalize();
                for (int step = 0; step <= 40; ++step)
                {
                    const float K = 0.40f + 0.005f * float(step);
                    const float c = K / length, s = std::sqrt(1.0f - c * c);
                    // The light seen from the eye lies along c x axis + s x side.
                    const cVector3 eye = VectorSubtract(
                        spot.m_pos,
                        VectorScale(VectorAdd(VectorScale(axis, c), VectorScale(side, s)), reach));
                    ASSERT_TRUE(BuildsThePlainCone(spot, eye))
                        << width << " lanes, direction length " << length << ", reach " << reach
                        << ", cosine " << K;
                }
            }
    cObjLightPointSpot::s_coneLanes = savedLanes;
}

// A camera moving in small steps, now and then jumping, over random spots whose direction or
// colour changes on the way, drawn through the renderer at every vector width: every pushed cone
// (behind other vertices in the queue or not) is the plain build bit for bit, vertices, colours
// and indices, and so are the spot's arrays. Most steps keep most colours, so the faces whose
// colours changed are what is written after the push.
// A recorder that can lose its queue, so that pushes are refused.
class cQueueDroppingRecorder : public zrtest::cRenderRecorder
{
public:
    using cRender::AllocateQueue;
    using cRender::FreeQueue;
};

TEST(LightSpot, ConeDrawnFromAMovingCameraEqualsAPlainBuild)
{
    cQueueDroppingRecorder recorder;
    const int savedLanes = cObjLightPointSpot::s_coneLanes;
    const std::vector<int> widths = ConeWidths();
    const tRenderVertex filler[4] = {};
    const uint16_t fillerIndices[6] = {0, 1, 2, 0, 2, 3};
    for (const int width : widths)
    {
        cObjLightPointSpot::s_coneLanes = width;
        uint32_t seed = 777;
        auto next = [&](float lo, float hi)
        {
            seed = seed * 1664525u + 1013904223u;
            return lo + (hi - lo) * float(seed >> 8) / 16777216.0f;
        };
        int changedFrames = 0;
        for (int i = 0; i < 120; ++i)
        {
            cObjLightPointSpot spot;
            const int faces[] = {3, 5, 8, 9, 24, 85};
            spot.m_nConeFaces = faces[i % 6];
            spot.m_pos = cVector3(next(-5, 5), next(-5, 5), next(-5, 5));
            spot.m_direction = cVector3(next(-1, 1), next(-1, 1), next(-1, 1));
            spot.m_coneStart = next(0, 1);
            spot.m_coneEnd = next(1, 6);
            spot.m_coneRadiusStart = next(0, 0.5f);
            spot.m_coneRadiusEnd = next(0.5f, 3);
            spot.m_color = seed | 0x00808080u;
            spot.m_camDot = i % 10 == 3 ? next(-2, 3) : next(0, 1);
            spot.m_shaderNoTexture = 7;
            cVector3 eye(next(-10, 10), next(-10, 10), next(-10, 10));
            uint32_t previous[2 * kMaxConeFaces] = {};
            for (int step = 0; step < 16; ++step)
            {
                const float reach = step % 5 == 4 ? 4.0f : 0.05f;
                eye = VectorAdd(
                    eye, cVector3(next(-reach, reach), next(-reach, reach), next(-reach, reach)));
                if (step == 8)
                    spot.m_direction = cVector3(next(-1, 1), next(-1, 1), next(-1, 1));
                if (step == 11)
                    spot.m_color ^= 0x00400000u;
                recorder.m_camera.m_vPos = eye;
                // A refused push draws nothing; the cone of the next step is still the plain one.
                if (step % 7 == 5)
                {
                    recorder.FreeQueue();
                    const int refused = recorder.m_nRefusedPushes;
                    spot.DrawCone3D();
                    ASSERT_EQ(recorder.m_nRefusedPushes, refused + 1);
                    recorder.AllocateQueue();
                    ASSERT_TRUE(recorder.TakeBatches().empty());
                    continue;
                }
                int offset = 0;
                if (step % 3 == 1)
                {
                    recorder.SetShader(7);
                    recorder.PushDynamicElements(filler, 4, fillerIndices, 6,
                                                 int(sizeof(tRenderVertex)), RENDER_SPACE_WORLD);
                    offset = 4;
                }
                spot.DrawCone3D();
                recorder.Flush();
                const std::vector<zrtest::tRecordedBatch> batches = recorder.TakeBatches();
                ASSERT_EQ(batches.size(), 1u);
                const std::vector<tRenderVertex> v = batches[0].RenderVertices();
                const tPlainCone plain = PlainCone(spot, eye);
                const int n = plain.n;
                ASSERT_EQ(int(v.size()), offset + 3 * n);
                ASSERT_EQ(int(batches[0].m_indices.size()), (offset ? 6 : 0) + 12 * n);
                int changed = 0;
                for (int k = 0; k < 3 * n; ++k)
                {
                    const tRenderVertex &a = v[offset + k], &b = plain.v[k];
                    ASSERT_TRUE(memcmp(&a, &b, sizeof a) == 0)
                        << width << " lanes, spot " << i << " step " << step << " vertex " << k
                        << ": " << std::hex << a.color << " against " << b.color;
                    ASSERT_TRUE(memcmp(&spot.m_coneVertices[k], &b, sizeof b) == 0) << k;
                    if (k % 3 < 2)
                    {
                        changed += previous[2 * (k / 3) + k % 3] != b.color;
                        previous[2 * (k / 3) + k % 3] = b.color;
                    }
                }
                for (int k = 0; k < 12 * n; ++k)
                    ASSERT_EQ(batches[0].m_indices[(offset ? 6 : 0) + k],
                              spot.m_coneIndices[k] + offset)
                        << k;
                changedFrames += step > 0 && changed > 0 && changed < 2 * n;
            }
        }
        // The small steps changed some colours and kept others.
        EXPECT_GT(changedFrames, 100) << width;
    }
    cObjLightPointSpot::s_coneLanes = savedLanes;
}

// A spot drawn again keeps its cone while nothing it is built from changed; any change of the
// camera, place, direction, shape, colour or view cosine gives the arrays a fresh spot builds.
TEST(LightSpot, ConeBuiltAgainOnlyWhenItsInputsChange)
{
    cObjLightPointSpot spot;
    spot.m_pos = cVector3(1, 2, 3);
    spot.m_direction = cVector3(0.3f, -0.8f, 0.5f);
    spot.m_camDot = 1.0f;
    spot.m_color = 0x80FF8040;
    cVector3 eye(4, 1, -2);
    const std::vector<std::function<void()>> changes = {
        [] {},
        [&] { eye.x += 0.001f; },
        [&] { spot.m_pos.y -= 0.5f; },
        [&] { spot.m_direction = cVector3(0, 0, -1); },
        [&] { spot.m_coneEnd = 5.0f; },
        [&] { spot.m_coneStart = 0.5f; },
        [&] { spot.m_coneRadiusStart = 0.1f; },
        [&] { spot.m_coneRadiusEnd = 2.5f; },
        [&] { spot.m_color = 0xFF102030; },
        [&] { spot.m_camDot = 0.4f; },
        [&] { spot.m_nConeFaces = 7; },
        [&] { spot.m_nConeFaces = 24; },
    };
    for (size_t i = 0; i < changes.size(); ++i)
    {
        changes[i]();
        const int n = spot.BuildCone3D(eye);
        cObjLightPointSpot fresh;
        fresh.m_pos = spot.m_pos;
        fresh.m_direction = spot.m_direction;
        fresh.m_camDot = spot.m_camDot;
        fresh.m_color = spot.m_color;
        fresh.m_nConeFaces = spot.m_nConeFaces;
        fresh.m_coneStart = spot.m_coneStart;
        fresh.m_coneEnd = spot.m_coneEnd;
        fresh.m_coneRadiusStart = spot.m_coneRadiusStart;
        fresh.m_coneRadiusEnd = spot.m_coneRadiusEnd;
        ASSERT_EQ(fresh.BuildCone3D(eye), n) << i;
        ASSERT_EQ(memcmp(spot.m_coneVertices, fresh.m_coneVertices, 3 * n * sizeof(tRenderVertex)),
                  0)
            << i;
        ASSERT_EQ(memcmp(spot.m_coneIndices, fresh.m_coneIndices, 12 * n * sizeof(uint16_t)), 0)
            << i;
    }
}

// The flat beam: a camera-facing strip from the cone's start to its end along the unit direction,
// 0.8 wide (kind 0) or 0.025 (kind 1, at 0.6 of the colour), the colour times the view cosine
// (black looking into the light); nothing without its shader or with its bound light off, and
// no 3D cone either then.
TEST(LightSpot, FlatConeStripAlongTheBeam)
{
    zrtest::cRenderRecorder recorder;
    recorder.m_camera.SetProjection(90.0f, 0.75f, 1.0f, 0.1f, 1000.0f);
    recorder.m_camera.SetPosition(cVector3(6, 2, -4));
    recorder.m_camera.SetRotation(0, 0, 0);
    cObjLightPointSpot spot;
    spot.m_pos = cVector3(1, 4, 3);
    spot.m_direction = cVector3(0, -2, 0);
    spot.m_coneStart = 0.5f;
    spot.m_coneEnd = 3.0f;
    spot.m_color = 0x80C86432;
    spot.m_shaderVolume = 9;
    spot.m_shaderNoTexture = 8;
    const cVector3 from(1, 3.5f, 3), to(1, 1, 3);
    const struct
    {
        int kind;
        float camDot;
        uint32_t colour;
        float width;
    } cases[] = {{0, 1.0f, 0xFFC86432u, 0.8f},
                 {0, 0.5f, 0xFF643219u, 0.8f},
                 {1, 1.0f, 0xFF783C1Eu, 0.025f},
                 {0, 0.0f, 0xFF000000u, 0.8f}};
    for (const auto& c : cases)
    {
        spot.m_camDot = c.camDot;
        spot.DrawCone(c.kind);
        recorder.Flush();
        const std::vector<zrtest::tRecordedBatch> batches = recorder.TakeBatches();
        ASSERT_EQ(batches.size(), 1u) << c.kind << " " << c.camDot;
        EXPECT_EQ(batches[0].m_shader, 9);
        const std::vector<tRenderVertex> v = batches[0].RenderVertices();
        ASSERT_EQ(v.size(), 4u);
        auto at = [&](int i) { return cVector3(v[i].x, v[i].y, v[i].z); };
        auto middle = [&](int a, int b) { return VectorScale(VectorAdd(at(a), at(b)), 0.5f); };
        EXPECT_LT(VectorSubtract(middle(0, 3), from).Length(), 1e-4f);
        EXPECT_LT(VectorSubtract(middle(1, 2), to).Length(), 1e-4f);
        EXPECT_NEAR(VectorSubtract(at(0), at(3)).Length(), 2.0f * c.width, 1e-4f);
        EXPECT_NEAR(VectorSubtract(at(1), at(2)).Length(), 2.0f * c.width, 1e-4f);
        const float u[4] = {0.1f, 0.5f, 0.5f, 0.1f}, vt[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(v[i].color, c.colour) << i;
            EXPECT_FLOAT_EQ(v[i].u, u[i]);
            EXPECT_FLOAT_EQ(v[i].v, vt[i]);
        }
    }
    spot.m_shaderVolume = -1;
    spot.DrawCone(0);
    // Bound to a static light that is off (no light engine answers it on).
    cLightEngine* savedEngine = g_lightEngine;
    g_lightEngine = nullptr;
    spot.m_shaderVolume = 9;
    spot.m_lightObj = 0;
    spot.DrawCone(0);
    spot.DrawCone3D();
    g_lightEngine = savedEngine;
    spot.m_lightObj = -1;
    spot.m_shaderNoTexture = -1;
    spot.DrawCone3D();
    recorder.Flush();
    EXPECT_TRUE(recorder.TakeBatches().empty());
}

// A thousand frames of the 3D cone through the renderer, the camera moving at each and the spot
// turning now and then: every frame pushes the cone, and none allocates.
TEST(LightSpot, ConeFramesAllocateNothing)
{
    zrtest::cRenderRecorder recorder;
    cObjLightPointSpot spot;
    spot.m_pos = cVector3(1, 4, 3);
    spot.m_direction = cVector3(0.2f, -1.0f, 0.1f);
    spot.m_camDot = 1.0f;
    spot.m_color = 0xFFFFE0C0;
    spot.m_shaderNoTexture = 7;
    SetMemoryStatistics(1);
    int64_t mallocs = 0, news = 0;
    for (int f = 0; f < 1000; ++f)
    {
        recorder.m_camera.m_vPos = cVector3(0.01f * float(f), 1.5f, -2.0f);
        if (f % 100 == 0)
            spot.m_direction.x = -spot.m_direction.x;
        const tMemoryStatistics before = GetMemoryStatistics();
        spot.DrawCone3D();
        const tMemoryStatistics after = GetMemoryStatistics();
        mallocs += after.m_smalloc - before.m_smalloc;
        news += after.m_snew - before.m_snew;
        recorder.Flush();
    }
    EXPECT_EQ(mallocs, 0);
    EXPECT_EQ(news, 0);
    EXPECT_EQ(recorder.m_nStatVertices, 1000 * 72);
    EXPECT_EQ(recorder.m_nStatIndices, 1000 * 288);
}

// The spot's view cosine: on the beam's axis looking into the light, 0.
TEST(LightSpot, CameraOnTheAxisLooksIntoTheLight)
{
    cObjLightPointSpot spot;
    spot.m_pos = cVector3(0, 0, 0);
    spot.m_direction = cVector3(0, 0, -1);
    spot.UpdateSpotDot(cVector3(0, 0, -5), cVector3(0, 0, 1));
    EXPECT_FLOAT_EQ(spot.m_spotDot, 1.0f);
    EXPECT_FLOAT_EQ(spot.m_camDot, 0.0f);
    spot.UpdateSpotDot(cVector3(0, 0, -5), cVector3(1, 0, 0)); // looking aside: x = 0.5
    EXPECT_FLOAT_EQ(spot.m_camDot, 1.0f);
    spot.UpdateSpotDot(cVector3(5, 0, 0), cVector3(0, 0, 1)); // beside the beam: x = 0
    EXPECT_FLOAT_EQ(spot.m_camDot, 1.0f);
}
