// A thousand frames of the light entities' per-frame work allocate nothing: the glare of every
// visual in both drawing modes with its fade and visibility rays, the insects' flight around a
// lamp, and a dynamic light lighting the surfaces drawn around it.
#include "ObjectsTestSupport.h"
#include "foundation/debug/Memory.h"
#include "foundation/io/FrameTime.h"
#include "objects/light/LightDynamic.h"
#include "objects/light/LightPointRadial.h"
#include "render/Render.h"
#include "support/RenderRecorder.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace
{
// Both tests build this one room from level text in map units; the positions they give the camera
// and the lights are world units.
const char kRoom[] = "room 0 0 0 1024 512 1024\ncontents 2 1\nno sky\nvis none\n";

struct tAllocs
{
    int64_t m_mallocs = 0;
    int64_t m_news = 0;
};

// The accounted allocations of the work.
template <class F> tAllocs Count(F&& work)
{
    // The counters are read right before and after the work, so only the difference counts and
    // set-up done earlier stays out of the result.
    SetMemoryStatistics(1);
    const tMemoryStatistics before = GetMemoryStatistics();
    work();
    const tMemoryStatistics after = GetMemoryStatistics();
    return {after.m_smalloc - before.m_smalloc, after.m_snew - before.m_snew};
}
} // namespace

TEST(WorldLightsFrames, GlareAndInsectsAllocateNothing)
{
    objtest::cScene scene(kRoom);
    ASSERT_TRUE(scene.m_loaded);
    zrtest::cRenderRecorder recorder;
    recorder.m_nDisplayWidth = 640;
    recorder.m_nDisplayHeight = 480;
    recorder.m_camera.SetProjection(90.0f, 0.75f, 1.0f, 0.1f, 1000.0f);
    recorder.m_camera.SetPosition(cVector3(5.0f, 1.5f, 1.0f));
    recorder.m_camera.SetRotation(0, 0, 0);
    const int savedTriangle = g_triangleShader;
    const double savedFrame = g_frameTime;
    g_triangleShader = 1;
    g_frameTime = 1.0 / 25.0;
    srand(43);
    // This light is filled in by hand and not spawned, so the shader indices its drawing uses must
    // be set here.
    cObjLightPointRadial light;
    light.m_pos = cVector3(5.0f, 1.5f, 6.0f); // straight ahead
    light.m_shaderLight = 11;
    light.m_shaderLight2 = 12;
    light.m_shaderSunFlare = 13;
    light.m_shaderSunHalo = 14;
    light.m_shaderMoon = 15;
    light.m_shaderGrayDrop = 16;
    light.m_bMusquitos = 1;
    // The insects are made before the counting starts, so what they allocate is not charged to the
    // frames. With none made, the insect calls in the loop would prove nothing.
    light.InitMusquitos();
    ASSERT_GT(light.m_nMusquitos, 0);
    const int visuals[] = {1, 2, 3, 7, 8, 9};
    size_t batches = 0;
    const tAllocs allocs = Count(
        [&]
        {
            for (int f = 0; f < 1000; ++f)
            {
                // Each visual lasts 50 frames and the six repeat every 300: frame 120 picks index
                // 2, visual 3, and frame 300 is back at visual 1.
                light.m_nVisual = visuals[(f / 50) % 6];
                // Bit 0 flips every 300 frames, one full round of the visuals, so each visual runs
                // with it clear and set. Frames 401 to 499 and 901 to 999 add 0x80, giving 0x81.
                recorder.m_camera.m_nDrawFlags = (f / 300) % 2 | (f % 500 > 400 ? 0x80 : 0);
                light.Update(0.04f);
                light.Draw();
                light.DrawMusquitos();
                recorder.Flush();
                batches += recorder.TakeBatches().size();
            }
        });
    EXPECT_EQ(allocs.m_mallocs, 0);
    EXPECT_EQ(allocs.m_news, 0);
    EXPECT_GT(batches, 1000u); // the glare and the insects were drawn
    light.CloseMusquitos();
    g_triangleShader = savedTriangle;
    g_frameTime = savedFrame;
}

TEST(WorldLightsFrames, DynamicLightAllocatesNothing)
{
    objtest::cScene scene(kRoom);
    ASSERT_TRUE(scene.m_loaded);
    cLightEngine engine;
    cLightEngine* savedEngine = g_lightEngine;
    cBspLightServices* savedServices = g_bspLightServices;
    // The engine stands behind both globals before the map is set and the light spawned; the saved
    // pointers go back at the end.
    g_lightEngine = &engine;
    g_bspLightServices = &engine;
    engine.SetMap(&scene.m_tree);
    auto* light = static_cast<cObjLightDynamic*>(CreatecObjLightDynamic());
    light->m_pos = cVector3(5.0f, 0.6f, 5.0f);
    light->m_radius = 3.0f;
    light->m_color = 0x00C08040;
    light->m_bSpot = 0;
    light->m_bTurnedOn = 1;
    light->Spawn();
    // The box must follow the position and radius before the tree links the light by it.
    light->UpdateAABB();
    scene.m_tree.UpdateEntity(light);
    scene.m_tree.DrawFromLeaf(scene.m_tree.GetLeaf(light->m_pos, 0));
    auto frame = [&](int f)
    {
        // The engine's apply step: last frame's lit surfaces forget their entries.
        for (int i = 0; i < engine.GetLitSurfaceCount(); ++i)
            scene.m_tree.m_surfaces[engine.GetLitSurface(i).m_surface].m_litEntry[0] = -1;
        engine.ClearDynamicLights();
        // The light creeps from 5.0 to 5.099 over 100 frames and then jumps back, so no frame
        // repeats the position of the one before.
        light->m_pos.x = 5.0f + 0.001f * float(f % 100);
        light->UpdateLight();
    };
    frame(0); // the engine's slots take their working size
    ASSERT_GT(engine.GetLitSurfaceCount(), 0);
    int lit = 0;
    const tAllocs allocs = Count(
        [&]
        {
            for (int f = 1; f <= 1000; ++f)
            {
                frame(f);
                lit += engine.GetLitSurfaceCount();
            }
        });
    EXPECT_EQ(allocs.m_mallocs, 0);
    EXPECT_EQ(allocs.m_news, 0);
    // The sum over 1000 frames must average at least one lit surface a frame, or the zero counts
    // would come from idle frames.
    EXPECT_GE(lit, 1000);
    engine.ClearDynamicLights();
    // The tree lets go of the light before its release, so no link to it outlives the entity.
    scene.m_tree.ClearEntity(light);
    light->InternalRelease();
    engine.SetMap(nullptr);
    g_lightEngine = savedEngine;
    g_bspLightServices = savedServices;
}
