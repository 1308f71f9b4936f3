// The view effects against models of their rules: the zoom's requests and levels over frames
// (the worked sequence included), the field-of-view clamp, speeds and draw flags; fades with
// their restart modes and blood colours; dizziness and the hurt shake on a real camera with the
// same random draws; blindness timing and its spot from an independent projection; night vision;
// the storm's sky test under a sky ceiling and under a roof.

#include "fx/FXEye.h"

#include "FXTestSupport.h"
#include "foundation/io/FrameTime.h"
#include "fx/FXManager.h"
#include "fx/FXPSSystem.h"
#include "fx/GameSettings.h"
#include "platform/Crt.h"
#include "render/Camera.h"
#include "world/light/LightEngine.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace fxtest;

namespace
{
// Each test gets a newly initialised effect scope, and m_eye borrows the view effect object that
// Init leaves in g_fxEye. Tests write that object's public fields directly, then either call Step
// for a whole camera frame or call one effect's own update to study it alone. The frame time is a
// global, so TearDown sets it back to 0.
class FXView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scope.SetInitScript(
            zrtest::ReadFileText(std::string(ZR_TEST_DATA_DIR) + "/fx/data/params.fx") +
            "LoadShader(\"hole4\") LoadShader(\"grid\") LoadShader(\"aim\") "
            "LoadShader(\"binoculars4\") LoadShader(\"tv\") LoadShader(\"laserpoint\") "
            "LoadShader(\"fx_blindspot\")\n");
        // The script has to be set before Init runs it. A failed ASSERT in SetUp makes gtest skip
        // the test body, so the tests use m_eye without checking it again.
        ASSERT_EQ(m_scope.Init(), 1);
        m_eye = g_fxEye;
        ASSERT_NE(m_eye, nullptr);
        render->m_config.nWidth = 640;
        render->m_config.nHeight = 480;
        // 0.75 is 480 / 640, matching the screen size above.
        m_camera.SetProjection(90.0f, 0.75f, 1.0f, 0.1f, 100.0f);
        m_camera.SetPosition(cVector3(1, 1, 1));
        m_camera.SetRotation(0, 0, 0);
        g_frameTime = 0.1;
    }
    void TearDown() override { g_frameTime = 0.0; }
    // The camera step: the unzoomed field of view, the permission flags, the camera, Update.
    void Step(float unzoomed = 90.0f)
    {
        // Clearing the flags means that those found after Update were set by that one update. The
        // field of view is also put back, because Update narrows the value it finds in the camera;
        // without this the zoom would compound from frame to frame.
        m_camera.m_nDrawFlags = 0;
        m_camera.SetFov(unzoomed);
        m_eye->m_bZoomCamera = 1;
        m_eye->m_pCamera = &m_camera;
        m_eye->Update();
    }
    cFXScope m_scope;
    cFXEye* m_eye = nullptr;
    cCamera m_camera;
};

// Models one random draw between a and b: a raw value of 12.34 with bounds 1 and 3 gives 1 + 0.34.
// Equal bounds return early without calling rand(), which keeps the sequence in step and avoids
// fmod by zero. The width b - a is worked out in float before it is widened.
double Rand(float a, float b)
{
    return a == b ? a : a + std::fmod(rand() * 0.01, double(b - a));
}
} // namespace

TEST_F(FXView, ConstructionLooksUpItsShadersAndStartsTheStorm)
{
    EXPECT_EQ(m_eye->m_nHoleShader, m_scope.Slot("hole4"));
    EXPECT_EQ(m_eye->m_nBlindSpotShader, m_scope.Slot("fx_blindspot"));
    EXPECT_EQ(m_eye->m_nSmokeShader, m_scope.Slot("fx_smoke"));
    EXPECT_EQ(m_eye->m_fZoomSpeed, 5.0f);
    EXPECT_EQ(m_eye->m_nFadeKind, -1);
    EXPECT_EQ(m_eye->m_bStormDraw, 1);
    EXPECT_EQ(m_eye->m_rBlindSpot[2], 1.0f);
    ASSERT_NE(m_eye->m_pStormSystem, nullptr);
    EXPECT_STREQ(m_eye->m_pStormSystem->m_scriptName, "FXPSSYSTEM_SANDSTORM");
    EXPECT_EQ(m_eye->m_pStormSystem->m_bAutoRemove, 0);
    EXPECT_EQ(m_eye->m_pFont, nullptr) << "no font file in this data home";
}

TEST_F(FXView, TheWorkedZoomSequence)
{
    // Zoom only files a request; the kind, level and target change in Update, so each request
    // below is followed by a Step before anything is checked.
    m_eye->Zoom(0.5f, 1);
    Step();
    EXPECT_EQ(m_eye->m_nZoomKind, 1);
    EXPECT_EQ(m_eye->m_fZoomLevel, 0.0f) << "the first update only switches the kind";
    EXPECT_EQ(m_eye->m_fZoomTarget, 0.5f);
    EXPECT_EQ(m_eye->m_fZoomSpeed, 3.0f);
    EXPECT_EQ(m_camera.m_nDrawFlags, 0x01);
    Step();
    // One frame adds speed 3 x 0.1 s = 0.3. Level 1 takes 80 degrees off, so 0.3 takes off 24 and
    // leaves 66.
    EXPECT_FLOAT_EQ(m_eye->m_fZoomLevel, 0.3f);
    EXPECT_FLOAT_EQ(m_camera.m_fFov, 90.0f - 80.0f * 0.3f);
    Step();
    EXPECT_EQ(m_eye->m_fZoomLevel, 0.5f) << "stops exactly at the target";
    // The camera step repeats its request every frame: nothing changes.
    m_eye->Zoom(0.5f, 1);
    Step();
    EXPECT_EQ(m_eye->m_fZoomLevel, 0.5f);
    // Down twice as fast.
    m_eye->Zoom(0.3f, 1);
    // Zooming out covers 2 x 3 x 0.1 = 0.6 a frame, which would carry 0.5 past 0.3; the level has
    // to stop at the target here too.
    Step();
    EXPECT_EQ(m_eye->m_fZoomLevel, 0.3f);
    // Another kind: retract, switch at level 0, zoom in.
    m_eye->Zoom(0.5f, 2);
    Step();
    // The retraction from 0.3 reaches 0 within this frame and the new kind is taken over in the
    // same update, but the zoom in starts only with the next one.
    EXPECT_EQ(m_eye->m_fZoomLevel, 0.0f);
    EXPECT_EQ(m_eye->m_nZoomKind, 2);
    EXPECT_EQ(m_eye->m_fZoomTarget, 0.5f);
    Step();
    EXPECT_FLOAT_EQ(m_eye->m_fZoomLevel, 0.3f);
    // 255 freezes a zoom on its way.
    m_eye->Zoom(255.0f, 255);
    Step();
    EXPECT_FLOAT_EQ(m_eye->m_fZoomLevel, 0.3f);
    // The level passed along with 255 is ignored: the target drops from 0.5 to the level reached,
    // so later frames have nowhere to move.
    EXPECT_FLOAT_EQ(m_eye->m_fZoomTarget, 0.3f);
    // Kind 0 retracts and ends it.
    m_eye->Zoom(0.0f, 0);
    Step();
    Step();
    EXPECT_EQ(m_eye->m_nZoomKind, 0);
    EXPECT_EQ(m_eye->m_fZoomLevel, 0.0f);
    EXPECT_EQ(m_camera.m_fFov, 90.0f);
    // 255 with no zoom running changes nothing.
    m_eye->Zoom(0.7f, 255);
    Step();
    EXPECT_EQ(m_eye->m_nZoomKind, 0);
    EXPECT_EQ(m_eye->m_fZoomTarget, 0.0f);
}

TEST_F(FXView, FieldOfViewClampSpeedsAndDrawFlags)
{
    // Without smoothing the level gets to its target within the two updates each case runs,
    // instead of climbing by a fraction each frame.
    m_eye->m_bZoomSmooth = 0;
    // The expected view is unzoomed - 80 x level: 90 - 80 x 0.8 = 26 for kind 2. Kind 3 starts
    // from 50, which would give -30, so it shows the lower limit of 1. Kinds 1 and 2 run at speed
    // 3, the others listed at 2.
    struct
    {
        int kind;
        float level, unzoomed, fov, speed;
        int flags;
    } const cases[] = {{1, 1.0f, 90.0f, 10.0f, 3.0f, 0x81},  {2, 0.8f, 90.0f, 26.0f, 3.0f, 0x81},
                       {3, 1.0f, 50.0f, 1.0f, 2.0f, 0x80},   {10, 0.2f, 90.0f, 74.0f, 2.0f, 0x80},
                       {11, 0.5f, 90.0f, 50.0f, 2.0f, 0x80}, {22, 0.5f, 90.0f, 50.0f, 2.0f, 0x80}};
    for (const auto& c : cases)
    {
        // A change of kind has to retract first, so the zoom is ended between cases; otherwise one
        // case's kind would delay the next.
        m_eye->Zoom();
        Step();
        m_eye->Zoom(c.level, c.kind);
        Step(c.unzoomed);
        // Preset after Step, which zeroes the flags, to show what Update does with bits already
        // there: 0x04 is dropped, 0x80 is kept, and kinds 1 and 2 add 0x01.
        m_camera.m_nDrawFlags = 0x80 | 0x04;
        m_camera.SetFov(c.unzoomed);
        m_eye->m_pCamera = &m_camera;
        m_eye->Update();
        EXPECT_EQ(m_eye->m_nZoomKind, c.kind);
        EXPECT_FLOAT_EQ(m_camera.m_fFov, c.fov) << c.kind;
        EXPECT_EQ(m_eye->m_fZoomSpeed, c.speed) << c.kind;
        EXPECT_EQ(m_camera.m_nDrawFlags, c.flags) << c.kind;
    }
}

TEST_F(FXView, FadesRestartByTheirModeInTheBloodColour)
{
    for (int colour : {0, 1, 2, 7})
    {
        g_gameSettings.bloodColor = uint8_t(colour);
        m_eye->ResetFXEye();
        m_eye->DoFade(130);
        // Setting 1 puts the 0.4 in green and setting 0 leaves black; 2 and 7 both give red, 7
        // standing for a value beyond the ones told apart here.
        const float want[3] = {colour == 0 || colour == 1 ? 0.0f : 0.4f, colour == 1 ? 0.4f : 0.0f,
                               0.0f};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m_eye->m_fadeFrom[i], want[i]) << colour;
        EXPECT_EQ(m_eye->m_fadeFrom[3], 0.6f);
        EXPECT_EQ(m_eye->m_fFadeDuration, 0.4f);
        EXPECT_EQ(m_eye->m_nFadeRestart, 2);
    }
    g_gameSettings.bloodColor = 2;
    m_eye->ResetFXEye();
    m_eye->m_bFadeDraw = 1;
    m_eye->DoFade(130);
    Step();
    // Throws away what was queued before, so that the count below covers the eye's own Draw alone.
    m_scope.Render().TakeBatches();
    m_eye->Draw();
    auto batches = m_scope.Render().TakeBatches();
    ASSERT_EQ(batches.size(), 1u);
    // A quarter of the way: 0.4 x 0.75 red at 0.6 x 0.75 alpha.
    for (const auto& v : batches[0].RenderVertices())
        EXPECT_EQ(v.color, uint32_t(0.45f * 255.0f) << 24 | uint32_t(0.3f * 255.0f) << 16);
    m_eye->DoFade(130);
    EXPECT_EQ(m_eye->m_fFadeTime, 0.0f) << "130 always restarts";

    m_eye->DoFade(131);
    Step();
    m_eye->DoFade(131);
    EXPECT_FLOAT_EQ(m_eye->m_fFadeTime, 0.1f) << "131 does not restart";
    // These 25 frames bring the fade to 2.6 s in all, enough for it to run out.
    for (int i = 0; i < 25; ++i)
        Step();
    EXPECT_EQ(m_eye->m_bFade, 0);
    m_eye->DoFade(131);
    EXPECT_EQ(m_eye->m_bFade, 0) << "not even after it finished (restart mode 0)";
    m_eye->DoFade(132);
    EXPECT_EQ(m_eye->m_bFade, 1);
    EXPECT_EQ(m_eye->m_fadeTo[3], 1.0f);
    // An unrelated kind does not clear the running flag at once; the fade is still marked as
    // running until Update sees the change.
    m_eye->DoFade(5);
    EXPECT_EQ(m_eye->m_bFade, 1);
    Step();
    EXPECT_EQ(m_eye->m_bFade, 0) << "another kind stops the fade at the next update";
}

TEST_F(FXView, DizzinessAndTheHurtKickMoveTheRealCamera)
{
    srand(31);
    m_eye->DoEyeDizzy();
    // The same seed replays the draws DoEyeDizzy has just made, so the lines below must call
    // rand() in its exact order. One call added, dropped or moved there shifts every value after
    // it.
    srand(31);
    // The duration is a float, and every bound after it is worked out from that float.
    const float D = 1.0f + float(std::fmod(rand() * 0.01, 2.0));
    // D lies from 1 up to 3, so an upper bound can fall below the lower one: with D = 1 this one
    // is 0.033 against 0.04. fmod ignores the sign of its divisor, so the result still counts
    // upwards from 0.04.
    const double aspect = Rand(0.04f, D / 30.0f);
    const double fov = Rand(3.0f, 2.0f * D);
    double roll = Rand(2.25f, 1.5f * D);
    // The sign takes a draw of its own between the roll and the rate, from the low bit.
    if (rand() & 1)
        roll = -roll;
    const double rate = Rand(2.5f, D * 5.0f / 3.0f);
    EXPECT_NEAR(m_eye->m_fDizzyDuration, D, 1e-5);
    EXPECT_NEAR(m_eye->m_fDizzyAspect, aspect, 1e-5);
    EXPECT_NEAR(m_eye->m_fDizzyFov, fov, 1e-4);
    EXPECT_NEAR(m_eye->m_fDizzyRoll, roll, 1e-4);
    EXPECT_NEAR(m_eye->m_fDizzyRate, rate, 1e-4);
    const float duration = m_eye->m_fDizzyDuration;
    m_eye->DoEyeDizzy();
    EXPECT_EQ(m_eye->m_fDizzyDuration, duration) << "a spell running is not restarted";

    m_eye->m_bDizzyCamera = 1;
    m_eye->m_pCamera = &m_camera;
    const cVector3 pos = m_camera.m_vPos, right = m_camera.m_vRight;
    const float aspect0 = m_camera.m_fAspect, fov0 = m_camera.m_fFov;
    m_eye->UpdateEyeDizzy();
    // f is the part of the spell gone by and k fades the sway out in a straight line: with D = 2
    // the first frame gives f = 0.05 and k = 0.95. The aspect, view and roll share the wave s1,
    // while the shake uses s2 at half its frequency.
    const double f = 0.1 / double(D), k = 1 - f, pi = 3.14159265;
    const double s1 = std::sin(pi * f * rate), s2 = std::sin(pi / 2 * f * rate);
    const double shake = -1.0 * k * 0.004 * s2; // the sign flipped once (0.1 s >= 6.25 ms)
    EXPECT_NEAR(m_camera.m_fAspect, aspect0 + k * aspect * s1, 1e-5);
    EXPECT_NEAR(m_camera.m_fFov, fov0 + k * fov * s1, 1e-4);
    EXPECT_NEAR(m_camera.m_vAngles.z, k * roll * s1, 1e-4);
    EXPECT_NEAR(m_camera.m_vAngles.y, 100 * shake, 1e-4);
    EXPECT_NEAR(m_camera.m_vPos.x, pos.x + shake * right.x, 1e-6);

    // The hurt shake's seven draws, in their order.
    srand(12);
    m_eye->DoEyeHurt();
    srand(12);
    double draws[7];
    for (double& d : draws)
        d = rand() * 0.01;
    // The divisors must stay float. fmod takes off many multiples, so the tiny gap between 0.04f
    // and 0.04 adds up: a draw of 300 wraps 7500 times and would shift by about 7e-6, more than
    // the tolerance of 1e-6.
    const double offset[3] = {std::fmod(draws[0], 0.04f) - 0.02, std::fmod(draws[1], 0.04f) - 0.02,
                              std::fmod(draws[2], 0.04f) - 0.02};
    // The first angle runs from 3 to 9 and so kicks one way only; the other two run from -3 to 3.
    const double angles[3] = {3 + std::fmod(draws[3], 6.0), std::fmod(draws[4], 6.0) - 3,
                              std::fmod(draws[5], 6.0) - 3};
    const double hurtDuration = 0.3 + std::fmod(draws[6], 0.3f);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(m_eye->m_vHurtOffset[c], offset[c], 1e-6);
        EXPECT_NEAR(m_eye->m_vHurtAngles[c], angles[c], 1e-5);
    }
    EXPECT_NEAR(m_eye->m_fHurtDuration, hurtDuration, 1e-6);
    // The dizziness has moved this camera, so it goes back to a known pose and the checks below
    // can use absolute values.
    m_camera.SetPosition(cVector3(1, 1, 1));
    m_camera.SetRotation(0, 0, 0);
    m_eye->m_bHurtCamera = 1;
    m_eye->m_bDizzy = 0;
    m_eye->UpdateHurt();
    const double kh = 1 - 0.1 / hurtDuration;
    EXPECT_NEAR(m_camera.m_vAngles.x, kh * angles[0], 1e-4);
    EXPECT_NEAR(m_camera.m_vAngles.y, kh * angles[1], 1e-4);
    EXPECT_NEAR(m_camera.m_vPos.y, 1 + kh * offset[1], 1e-6);
    // With the update above this makes 0.8 s, longer than the 0.6 s that the longest shake can
    // last.
    for (int i = 0; i < 7; ++i)
        m_eye->UpdateHurt();
    EXPECT_EQ(m_eye->m_bHurt, 0);
}

TEST_F(FXView, BlindnessFromAFlashInFront)
{
    // DoEyeBlind is given only the flash position and projects it through the renderer's own
    // camera, so the fixture's m_camera would have no effect here.
    cCamera& cam = render->m_camera;
    cam.SetProjection(90.0f, 0.75f, 1.0f, 0.1f, 100.0f);
    cam.SetPosition(cVector3(0, 1, 0));
    cam.SetRotation(0, 30, 0);
    // An independent projection: the point on the camera's axes.
    const cVector3 flash(2.0f, 1.5f, 4.0f);
    const cVector3 d = VectorSubtract(flash, cam.m_vPos);
    const double x = DotProduct(d, cam.m_vRight), y = DotProduct(d, cam.m_vUp),
                 z = DotProduct(d, cam.m_vDir);
    // Dividing by depth and half-angle tangent gives -1 to 1 across the view, which is scaled to
    // 640 x 480 pixels. The vertical axis is flipped because screen rows count downwards; a point
    // straight ahead lands on (320, 240).
    const double sx = (x / (z * cam.m_fTanX) + 1) * 320.0,
                 sy = 480.0 - (y / (z * cam.m_fTanY) + 1) * 240.0;
    m_eye->DoEyeBlind(flash);
    EXPECT_EQ(m_eye->m_bBlind, 1);
    EXPECT_NEAR(m_eye->m_rBlindSpot[0], sx - 150.0, 1e-2);
    EXPECT_NEAR(m_eye->m_rBlindSpot[3], sy + 150.0, 1e-2);
    // White at its start.
    m_eye->m_bBlindDraw = 1;
    m_scope.Render().TakeBatches();
    m_eye->DrawEyeBlind();
    auto batches = m_scope.Render().TakeBatches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].RenderVertices()[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(batches[1].RenderVertices()[0].color, 0xCCFF00FFu);
    // Black at 98 % alpha after 0.6 s, gone after 30 s.
    g_frameTime = 0.6;
    m_eye->UpdateEyeBlind();
    m_eye->DrawEyeBlind();
    batches = m_scope.Render().TakeBatches();
    ASSERT_EQ(batches.size(), 2u);
    // The cast cuts off the fraction: 0.98 x 255 = 249.9 becomes 249.
    EXPECT_EQ(batches[0].RenderVertices()[0].color, uint32_t(0.98f * 255.0f) << 24);
    g_frameTime = 29.4;
    m_eye->UpdateEyeBlind();
    EXPECT_EQ(m_eye->m_bBlind, 0);
    // A flash behind the viewer does not blind; one at the near plane does.
    m_eye->DoEyeBlind(VectorSubtract(cam.m_vPos, cam.m_vDir));
    EXPECT_EQ(m_eye->m_bBlind, 0);
    // Just beyond the near distance of 0.1, so that rounding cannot put the point on the wrong
    // side of it.
    m_eye->DoEyeBlind(VectorAdd(cam.m_vPos, VectorScale(cam.m_vDir, 0.1001f)));
    EXPECT_EQ(m_eye->m_bBlind, 1);
    // A reset leaves a running blindness alone.
    m_eye->ResetFXEye();
    EXPECT_EQ(m_eye->m_bBlind, 1);
    EXPECT_EQ(m_eye->m_bBlindDraw, 0);
}

TEST_F(FXView, NightVisionLightsTheFrameAndDrawsItsLooks)
{
    cLightEngine engine;
    cLightEngine* saved = g_lightEngine;
    // The ambient light is written through the global, so a local engine stands in for it and its
    // values can be read directly.
    g_lightEngine = &engine;
    m_eye->DoNightVision(1);
    m_eye->m_bNightVisionAllowed = 1;
    m_eye->m_pCamera = &m_camera;
    m_camera.m_nDrawFlags = 0;
    m_eye->UpdateNightVision();
    EXPECT_EQ(m_camera.m_nDrawFlags & 0x80, 0x80);
    EXPECT_EQ(engine.m_ambient[0], 1.0f);
    EXPECT_EQ(engine.m_ambient[3], 1.0f);
    m_scope.Render().TakeBatches();
    m_eye->DrawNightVision();
    auto batches = m_scope.Render().TakeBatches();
    // The grid, the eight mask pieces and the two bars.
    size_t quads = 0;
    // Counting four vertices to a quad keeps the check independent of how the renderer groups
    // quads into batches: 1 + 8 + 2 = 11.
    for (const auto& b : batches)
        quads += b.RenderVertices().size() / 4;
    EXPECT_EQ(quads, 11u);
    EXPECT_EQ(batches.front().m_shader, m_scope.Slot("grid"));
    EXPECT_EQ(batches.front().RenderVertices()[0].color, 0xFF00FF00u);
    // The surveillance look does not light the frame.
    m_eye->m_bNightVisionCamera = 1;
    m_camera.m_nDrawFlags = 0;
    m_eye->UpdateNightVision();
    EXPECT_EQ(m_camera.m_nDrawFlags, 0);
    m_eye->DrawNightVision();
    batches = m_scope.Render().TakeBatches();
    ASSERT_FALSE(batches.empty());
    EXPECT_EQ(batches.front().m_shader, m_scope.Slot("tv"));
    EXPECT_EQ(batches.front().RenderVertices()[0].color, 0xFF054050u);
    // The local engine ends with this test, so the global must stop pointing at it first.
    g_lightEngine = saved;
}

TEST_F(FXView, TheStormBlowsOnlyUnderTheSky)
{
    for (int sky : {1, 0})
    {
        ASSERT_NE(m_scope.LoadLevel(BoxRoom(1024, 512, sky)), nullptr);
        render->m_camera.SetPosition(cVector3(5, 1, 5));
        m_eye->m_bStorm = 1;
        // Starts at the opposite of the expected answer, so the check passes only if the sky test
        // really ran and changed it.
        m_eye->m_bStormOutdoor = 1 - sky;
        m_eye->m_fStormCheckTime = 0.0f;
        // 21 frames of 0.1 s make 2.1 s, one frame past the 2 s interval.
        for (int i = 0; i < 21; ++i)
            m_eye->UpdateStorm();
        EXPECT_EQ(m_eye->m_bStormOutdoor, sky) << "after a sky test (every 2 s)";
        EXPECT_EQ(m_eye->m_pStormSystem->m_bAutoSpawn, sky);
        // 2 beyond the camera's z of 5, under the roof as well as under the sky.
        EXPECT_EQ(m_eye->m_pStormSystem->m_pos.z, 7.0f);
        if (sky)
        {
            EXPECT_GT(m_eye->m_pStormSystem->m_nParticles, 0);
            m_scope.Render().TakeBatches();
            m_eye->Draw();
            EXPECT_FALSE(m_scope.Render().TakeBatches().empty());
        }
        m_eye->m_bStorm = 0;
    }
}
