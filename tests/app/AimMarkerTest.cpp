// The third-person aim marker on a real GL context at 800 x 600: three short lines in the
// marker's colour where the eye's ray meets the demo level's wall, smaller at the ray's end when
// it meets nothing.
#include "PinLibraries.h"
#include "app/GameApp.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Shutdown.h"
#include "foundation/file/FileManager.h"
#include "foundation/io/CmdLine.h"
#include "foundation/script/ScriptRunner.h"
#include "platform/d3d8/D3D8.h"
#include "render/Render.h"
#include "render/RenderInterface.h"
#include "render/dx/RenderDX.h"
#include "support/TestSupport.h"
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace
{
constexpr int kWidth = 800, kHeight = 600;

class AimMarker : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitPlatformVideo());
        SetLogFileName(m_dir.File("debug.log").c_str());
        std::filesystem::create_directories(m_dir.File("home/Cfg"));
        zrtest::WriteFileText(m_dir.File("home/Cfg/render.cfg"),
                              "WINDOWED = 1\nWIDTH = 800\nHEIGHT = 600\n");
        m_files = new cFileManager(".zip", 2, ".kelto");
        m_files->AddHomeDirectory(m_dir.File("home").c_str());
        m_files->AddHomeDirectory(ZR_DEMO_DATA);
        g_fileManager = m_files;
        SetScriptFileReader(ReadGameFile);
        CmdInit("-nointro");
        InitRenderInterface();
        m_app = new cGameApp();
        m_app->cFrameWork::InitApp(GetModuleHandleA(nullptr), nullptr, "", SW_SHOW, 0);
        zrtest::PinLoadedLibraries();
        ASSERT_NE(render, nullptr);
        ASSERT_EQ(render->m_config.nWidth, kWidth);
        ASSERT_EQ(render->m_config.nHeight, kHeight);
    }
    void TearDown() override
    {
        if (m_app)
        {
            m_app->Done();
            delete m_app;
        }
        RunShutdownProcedures();
        SetScriptFileReader(nullptr);
        g_fileManager = nullptr;
        delete m_files;
        SetLogFileName("/dev/null");
    }

    // The marker alone on black, seen from the eye it was aimed from: the marker-coloured pixels'
    // box (left, top, right, bottom), all -1 when there are none.
    std::vector<int> MarkerBox(const cVector3& eye, const cVector3& angles)
    {
        m_app->m_camera.m_vAngles = angles;
        m_app->m_camera.SetPosition(eye);
        m_app->m_camera.FlyApply();
        m_app->SetStoredView(eye, angles);
        EXPECT_TRUE(render->BeginFrame(0xff000000u));
        render->SetCamera(&m_app->m_camera);
        m_app->DrawAimMarker();
        render->EndFrame(1);
        std::vector<uint8_t> pixels;
        int w = 0, h = 0;
        static_cast<cRenderDX*>(render)->d3dd->ReadRenderTarget(pixels, &w, &h);
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kHeight);
        std::vector<int> box{-1, -1, -1, -1};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint8_t* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
                // 0x6dbd52 as B, G, R, give or take the rasteriser's blending at the ends.
                if (std::abs(int(p[0]) - 0x52) > 8 || std::abs(int(p[1]) - 0xbd) > 8 ||
                    std::abs(int(p[2]) - 0x6d) > 8)
                    continue;
                if (box[0] < 0)
                    box = {x, y, x, y};
                box[0] = std::min(box[0], x);
                box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x);
                box[3] = std::max(box[3], y);
            }
        return box;
    }

    zrtest::TempDir m_dir;
    cFileManager* m_files = nullptr;
    cGameApp* m_app = nullptr;
};

// The arms' half length in pixels at a distance, with the camera's 90-degree horizontal field of
// view over 800 pixels.
double HalfArm(double distance)
{
    return 0.15 / distance * kWidth / 2.0;
}
} // namespace

TEST_F(AimMarker, OnTheWallAheadItIsACrossAtTheCentreSizedByTheWallsDistance)
{
    ASSERT_EQ(m_app->LoadLevel("demo"), 1);
    ASSERT_NE(g_world, nullptr);
    // Inside the first room (8 x 4 x 8 units), looking at its far wall 4 units away.
    const cVector3 eye(4.0f, 2.0f, 4.0f);
    tRayHit hit;
    ASSERT_TRUE(g_world->RayHit(eye, cVector3(0, 0, 1), 15.0f, &hit, 0x605));
    const double distance = double(hit.m_point.z - eye.z);
    ASSERT_GT(distance, 1.0);
    const std::vector<int> box = MarkerBox(eye, cVector3(0, 0, 0));
    ASSERT_GE(box[0], 0) << "no marker drawn";
    const double arm = HalfArm(distance);
    // Centred on the screen, as wide and as high as the two arms.
    EXPECT_NEAR((box[0] + box[2]) / 2.0, kWidth / 2.0, 2.0);
    EXPECT_NEAR((box[1] + box[3]) / 2.0, kHeight / 2.0, 2.0);
    EXPECT_NEAR(box[2] - box[0], 2.0 * arm, 3.0);
    EXPECT_NEAR(box[3] - box[1], 2.0 * arm, 3.0);
}

TEST_F(AimMarker, WithNothingAlongTheRayItStandsFifteenUnitsAhead)
{
    // No level: the ray meets nothing.
    ASSERT_EQ(g_world, nullptr);
    const std::vector<int> box = MarkerBox(cVector3(0, 0, 0), cVector3(0, 0, 0));
    ASSERT_GE(box[0], 0) << "no marker drawn";
    const double arm = HalfArm(15.0);
    EXPECT_NEAR((box[0] + box[2]) / 2.0, kWidth / 2.0, 2.0);
    EXPECT_NEAR((box[1] + box[3]) / 2.0, kHeight / 2.0, 2.0);
    EXPECT_NEAR(box[2] - box[0], 2.0 * arm, 2.0);
    EXPECT_NEAR(box[3] - box[1], 2.0 * arm, 2.0);
}
