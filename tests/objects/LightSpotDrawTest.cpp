// The spot light's drawing by visual and view mode, in a built room through the recording
// renderer: which beam each visual draws (the flat strip of kind 0 or 1, or the 3D cone), night
// vision turning visual 0 into the bulb, and the visuals above 6 and the other view modes that
// draw nothing at all.
#include "ObjectsTestSupport.h"
#include "objects/light/LightPointSpot.h"
#include "support/RenderRecorder.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
constexpr int kVolume = 9, kNoTexture = 8;

// What one drawing of the spot gave: the strip's half-width (0 without a strip), whether the 3D
// cone was pushed, and the number of batches of any shader.
struct tBeams
{
    float m_stripWidth = 0.0f;
    bool m_cone = false;
    size_t m_batches = 0;
};

tBeams DrawSpot(zrtest::cRenderRecorder& recorder, cObjLightPointSpot& spot, int visual,
                int drawFlags)
{
    spot.m_nVisual = visual;
    recorder.m_camera.m_nDrawFlags = drawFlags;
    spot.Draw();
    recorder.Flush();
    tBeams out;
    const std::vector<zrtest::tRecordedBatch> batches = recorder.TakeBatches();
    out.m_batches = batches.size();
    for (const zrtest::tRecordedBatch& b : batches)
    {
        const std::vector<tRenderVertex> v = b.RenderVertices();
        if (b.m_shader == kVolume && v.size() == 4)
            out.m_stripWidth =
                VectorSubtract(cVector3(v[0].x, v[0].y, v[0].z), cVector3(v[3].x, v[3].y, v[3].z))
                    .Length() *
                0.5f;
        if (b.m_shader == kNoTexture)
            out.m_cone = v.size() == 72 && b.m_indices.size() == 288;
    }
    return out;
}
} // namespace

TEST(LightSpotDraw, BeamsByVisualAndViewMode)
{
    objtest::cScene scene("room 0 0 0 1024 512 1024\ncontents 2 1\nno sky\nno light\nvis none\n");
    ASSERT_TRUE(scene.m_loaded);
    zrtest::cRenderRecorder recorder;
    recorder.m_camera.SetProjection(90.0f, 0.75f, 1.0f, 0.1f, 1000.0f);
    recorder.m_camera.SetPosition(cVector3(5.0f, 1.5f, 1.0f));
    recorder.m_camera.SetRotation(0, 0, 0);
    cObjLightPointSpot spot;
    spot.m_pos = cVector3(5.0f, 4.0f, 6.0f);
    spot.m_direction = cVector3(0.0f, -1.0f, 0.0f);
    spot.m_color = 0xFFFFE0C0;
    spot.m_lightObj = -1;
    spot.m_shaderLight = 11;
    spot.m_shaderLight2 = 12;
    spot.m_shaderLightZ = 17;
    spot.m_shaderSunFlare = 13;
    spot.m_shaderSunHalo = 14;
    spot.m_shaderMoon = 15;
    spot.m_shaderGrayDrop = 16;
    spot.m_shaderVolume = kVolume;
    spot.m_shaderNoTexture = kNoTexture;
    // Faded in as the bulb (seen from the camera, at 25 frames a second), so that whatever a
    // visual draws of its glare shows.
    for (int i = 0; i < 20; ++i)
    {
        spot.Update(0.04f);
        DrawSpot(recorder, spot, 1, 0);
    }
    ASSERT_FLOAT_EQ(spot.m_glare, 1.0f);
    // The beam of each visual in view modes 0 and 1: 2 the wide strip, 5 the thin one, 4 and 6
    // the cone, the others none.
    const struct
    {
        int visual;
        float width;
        bool cone;
    } beams[] = {{0, 0.0f, false}, {1, 0.0f, false},   {2, 0.8f, false}, {3, 0.0f, false},
                 {4, 0.0f, true},  {5, 0.025f, false}, {6, 0.0f, true}};
    for (int mode = 0; mode < 2; ++mode)
        for (const auto& b : beams)
        {
            const tBeams got = DrawSpot(recorder, spot, b.visual, mode);
            EXPECT_NEAR(got.m_stripWidth, b.width, 1e-4f) << b.visual << " mode " << mode;
            EXPECT_EQ(got.m_cone, b.cone) << b.visual << " mode " << mode;
        }
    // Nothing at all: visual 0 without night vision, the visuals above 6 (also under night
    // vision), and view modes 2 and 3.
    EXPECT_EQ(DrawSpot(recorder, spot, 0, 0).m_batches, 0u);
    for (int visual : {7, 8, 9})
    {
        EXPECT_EQ(DrawSpot(recorder, spot, visual, 0).m_batches, 0u) << visual;
        EXPECT_EQ(DrawSpot(recorder, spot, visual, 0x81).m_batches, 0u) << visual;
    }
    for (int mode : {2, 3})
        for (int visual : {1, 2, 4, 6})
            EXPECT_EQ(DrawSpot(recorder, spot, visual, mode).m_batches, 0u) << visual;
    // Night vision makes visual 0 the bulb: its glare, no beam.
    const tBeams night = DrawSpot(recorder, spot, 0, 0x80);
    EXPECT_GT(night.m_batches, 0u);
    EXPECT_EQ(night.m_stripWidth, 0.0f);
    EXPECT_FALSE(night.m_cone);
}
