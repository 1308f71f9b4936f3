// The loading screen with its progress bar, drawn on llvmpipe at 640 x 480 and 1024 x 768 with
// the built demo data (each piece has its own flat colour), read back pixel by pixel; and the
// frame it refuses to draw when the renderer refuses to begin one.
#include "app/LoadingScreen.h"

#include "RenderStackTeardown.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "support/GLWindow.h"
#include "support/RenderRecorder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace
{
struct tRgb
{
    int r, g, b;
};
constexpr tRgb kBackground{40, 90, 200};
constexpr tRgb kLeft{220, 40, 40};
constexpr tRgb kRight{40, 200, 60};
constexpr tRgb kPipe{90, 90, 90};
constexpr tRgb kLink{230, 210, 30};
constexpr tRgb kBlack{0, 0, 0};

class LoadingScreenDraw : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        m_width = GetParam();
        m_height = m_width * 3 / 4;
        ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
        m_window = std::make_unique<zrtest::cGLWindow>(m_width, m_height);
        m_r = new cRenderDX();
        m_r->m_config = tRenderConfig{
            0,           m_width, m_height, 0, 1, PF_X8R8G8B8, PF_D24S8, PF_X8R8G8B8, PF_A8R8G8B8,
            PF_A8R8G8B8, 1,       1,        0, 0, 50,          50,       50};
        m_r->m_caps.bCanRenderWindowed = 1;
        m_r->m_caps.nMaxSimultaneousTextures = 2;
        m_r->m_caps.nMaxTextureWidth = m_r->m_caps.nMaxTextureHeight = 4096;
        render = m_r;
        ASSERT_EQ(m_r->Init(m_window->Handle()), 1) << m_r->m_szError;
        m_r->m_caps.nTextureMemory = 64u << 20;
        m_files = new cFileManager(".zip", 2, ".kelto");
        m_files->AddHomeDirectory(ZR_DEMO_DATA);
        g_fileManager = m_files;
        SetScriptFileReader(ReadGameFile);
        textureManager = new cTextureManager();
        shaderManager = new cShaderManager();
        ASSERT_EQ(shaderManager->ExecuteScript("Shaders\\loading.script"), 1);
    }
    void TearDown() override { CloseRenderStack(m_files, m_r, m_window); }

    // Draws one Call into the back buffer and reads it back before presenting.
    void Draw(cLoadingScreen& screen, int progress)
    {
        ASSERT_EQ(m_r->BeginFrame(0xFF000000), 1);
        DrawBackground(&screen, progress, 0);
        m_r->Flush();
        m_r->d3dd->ReadRenderTarget(m_pixels, &m_readWidth, &m_readHeight);
        m_r->EndFrame(0);
        ASSERT_EQ(m_readWidth, m_width);
        ASSERT_EQ(m_readHeight, m_height);
    }
    bool Is(int x, int y, tRgb c) const
    {
        const uint8_t* p = &m_pixels[size_t(y * m_readWidth + x) * 4]; // B, G, R, A
        return std::abs(p[2] - c.r) <= 3 && std::abs(p[1] - c.g) <= 3 && std::abs(p[0] - c.b) <= 3;
    }

    int m_width = 0, m_height = 0;
    zrtest::TempDir m_dir;
    std::unique_ptr<zrtest::cGLWindow> m_window;
    cRenderDX* m_r = nullptr;
    cFileManager* m_files = nullptr;
    std::vector<uint8_t> m_pixels;
    int m_readWidth = 0, m_readHeight = 0;
};
} // namespace

TEST_P(LoadingScreenDraw, BackgroundAndBarWhereTheFrameScalesThem)
{
    const float s = float(m_width) / 640.0f;
    cLoadingScreen screen;
    screen.SetBackgroundShader(0);
    ASSERT_NE(screen.GetBackgroundShader(), -1);
    Draw(screen, 50);
    // The square: (192, 112)-(448, 368) at s = 1, (307.2, 179.2)-(716.8, 588.8) at s = 1.6.
    const float left = (float(m_width) - 256 * s) / 2, top = (float(m_height) - 256 * s) / 2;
    const float right = left + 256 * s, bottom = top + 256 * s;
    const int cy = m_height / 2, cx = m_width / 2;
    EXPECT_TRUE(Is(int(left) + 1, cy, kBackground));
    EXPECT_TRUE(Is(int(left) - 2, cy, kBlack));
    EXPECT_TRUE(Is(int(right) - 2, cy, kBackground));
    EXPECT_TRUE(Is(int(right) + 1, cy, kBlack));
    EXPECT_TRUE(Is(cx, int(top) + 1, kBackground));
    EXPECT_TRUE(Is(cx, int(top) - 2, kBlack));
    EXPECT_TRUE(Is(cx, int(bottom) - 2, kBackground));
    EXPECT_TRUE(Is(cx, int(bottom) + 1, kBlack));
    // The bar: y from 415 s to 446 s (664 to 713.6 at 1024 x 768).
    const int barTop = int(415 * s), barBottom = int(446 * s);
    const int row = (barTop + barBottom) / 2;
    EXPECT_TRUE(Is(int(500 * s), barTop + 1, kPipe));
    EXPECT_TRUE(Is(int(500 * s), barTop - 2, kBlack));
    EXPECT_TRUE(Is(int(500 * s), barBottom - 1, kPipe));
    EXPECT_TRUE(Is(int(500 * s), barBottom + 2, kBlack));
    EXPECT_TRUE(Is(int(30 * s), row, kLeft));
    EXPECT_TRUE(Is(int(610 * s), row, kRight));
    // 25 links for 50: they end at 58 s + 25 w.
    const float w = 508.0f * s / 48.5f;
    EXPECT_TRUE(Is(int(58 * s + 25 * w) - 2, row, kLink));
    EXPECT_TRUE(Is(int(58 * s + 25 * w) + 2, row, kPipe));
}

TEST_P(LoadingScreenDraw, LinksByProgressAndTheClamp)
{
    const float s = float(m_width) / 640.0f;
    const float w = 508.0f * s / 48.5f;
    const int row = int(430 * s);
    cLoadingScreen screen;
    const struct
    {
        int m_progress, m_links;
    } cases[] = {{49, 25}, {50, 25}, {51, 26}, {1, 1}, {0, 0}, {-5, 0}, {100, 50}, {1000, 50}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(cLoadingScreen::LinkCount(c.m_progress), c.m_links) << c.m_progress;
        Draw(screen, c.m_progress);
        if (c.m_links > 0)
        {
            EXPECT_TRUE(Is(int(58 * s + (float(c.m_links) - 0.5f) * w), row, kLink))
                << c.m_progress;
        }
        const float end = 58 * s + float(c.m_links) * w;
        // Past the last link: the pipe, or the right cap past the pipe's end.
        EXPECT_FALSE(Is(int(end) + 2, row, kLink)) << c.m_progress;
    }
    // Nothing past the right cap even for 1000.
    EXPECT_TRUE(Is(int(612 * s), row, kRight));
    // No background shader: the square stays black.
    EXPECT_TRUE(Is(m_width / 2, m_height / 2, kBlack));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LoadingScreenDraw, testing::Values(640, 1024));

TEST_P(LoadingScreenDraw, BarShadersOnceAndEveryReferenceGivenBack)
{
    if (GetParam() != 640)
        GTEST_SKIP() << "one size is enough";
    const int before = shaderManager->GetShadersCount();
    {
        cLoadingScreen screen;
        screen.SetBackgroundShader(0);
        // A second call gives the first reference back before taking another.
        screen.SetBackgroundShader(0);
        screen.SetBackgroundShader(1);
        screen.Call(10);
        const int left = screen.GetLeftShader();
        const int loaded = shaderManager->GetShadersCount();
        screen.Call(20);
        EXPECT_EQ(screen.GetLeftShader(), left);
        EXPECT_EQ(shaderManager->GetShadersCount(), loaded);
        EXPECT_EQ(loaded, before + 5);
        EXPECT_EQ(screen.GetProgress(), 20);
        EXPECT_EQ(screen.IsReady(), 1);
        screen.Terminate();
    }
    // Each shader was held once: all are gone again.
    for (const char* name : {"loadscreen", "loadingbar_left", "loadingbar_right", "loadingbar_pipe",
                             "loadingbar_link"})
        EXPECT_EQ(shaderManager->GetShaderIndex(name), -1) << name;
    EXPECT_EQ(shaderManager->GetShadersCount(), before);
}

namespace
{
class cRefusingRender : public zrtest::cRenderRecorder
{
public:
    int BeginFrame(uint32_t) override
    {
        ++m_begins;
        return 0;
    }
    int EndFrame(int) override
    {
        ++m_ends;
        return 1;
    }
    int m_begins = 0, m_ends = 0;
};
} // namespace

TEST(LoadingScreen, ARefusedFrameDrawsNothingAndKeepsTheProgress)
{
    cRefusingRender recorder;
    recorder.m_config.nWidth = 640;
    recorder.m_config.nHeight = 480;
    cLoadingScreen screen;
    screen.Call(42);
    EXPECT_EQ(screen.GetProgress(), 42);
    EXPECT_EQ(recorder.m_begins, 1);
    EXPECT_EQ(recorder.m_ends, 0);
    EXPECT_TRUE(recorder.TakeBatches().empty());
    // Drawing into a frame of the caller's: the bar is queued, without shaders nothing shows.
    DrawLoadingBar(nullptr, 50);
    EXPECT_TRUE(recorder.TakeBatches().empty());
}
