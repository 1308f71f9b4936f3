// The view effects' overlays drawn on llvmpipe with the game's own effect script, shaders and
// textures, at 640 x 480 and at a 16:9 size, over a grey clear: each zoom kind's mask and marks,
// both night-vision looks and the flash's blindness, checked by the known colours of their
// textures at known places.

#include "RenderStackTeardown.h"
#include "app/GameApp.h"
#include "app/GameAppFlags.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "fx/FXEye.h"
#include "fx/FXManager.h"
#include "menu/MenuSettings.h"
#include "render/Camera.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "support/GLWindow.h"
#include "support/TestSupport.h"
#include "world/bsp/RenderBspServices.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace
{
// Renders one effect overlay at a time over a flat clear colour and samples the result pixel by
// pixel. The fixture builds a window, renderer, managers and effects for each test. A test then
// sets fields of the shared g_fxEye directly, calls Frame, and queries the returned tPixels. No
// level is drawn, so a pixel no overlay covers keeps this colour, whose three channels are 128;
// that is how Grey recognises a clear view. State set on g_fxEye carries from one Frame to the
// next until ResetFXEye.
constexpr uint32_t kClear = 0xFF808080u;

struct tPixels
{
    std::vector<uint8_t> bytes; // B, G, R, A rows from the top
    int width = 0, height = 0;
    // Four bytes a pixel, rows without padding: in a 640 wide frame, (2, 1) starts at byte (640 +
    // 2) * 4 = 2568. The point must lie within the frame.
    const uint8_t* At(int x, int y) const { return &bytes[size_t(y * width + x) * 4]; }
    int R(int x, int y) const { return At(x, y)[2]; }
    int G(int x, int y) const { return At(x, y)[1]; }
    int B(int x, int y) const { return At(x, y)[0]; }
    // Each colour channel is compared on its own and the limit is inclusive, so at the default
    // tolerance Grey takes 125 to 131 and Black 0 to 3. Alpha is not compared.
    bool Is(int x, int y, int r, int g, int b, int tolerance = 3) const
    {
        return std::abs(R(x, y) - r) <= tolerance && std::abs(G(x, y) - g) <= tolerance &&
               std::abs(B(x, y) - b) <= tolerance;
    }
    bool Grey(int x, int y) const { return Is(x, y, 128, 128, 128); }
    bool Black(int x, int y) const { return Is(x, y, 0, 0, 0); }
};

class FXEyeOverlay : public testing::TestWithParam<std::pair<int, int>>
{
protected:
    void SetUp() override
    {
        m_w = GetParam().first;
        m_h = GetParam().second;
        ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
        m_window = std::make_unique<zrtest::cGLWindow>(m_w, m_h);
        m_r = new cRenderDX();
        // The configuration and the capabilities are filled in by hand, the back buffer size taken
        // from the test's parameter, and must stand before Init uses the renderer.
        m_r->m_config = tRenderConfig{
            0,           m_w, m_h, 0, 1, PF_X8R8G8B8, PF_D24S8, PF_X8R8G8B8, PF_A8R8G8B8,
            PF_A8R8G8B8, 1,   1,   0, 0, 50,          50,       50};
        m_r->m_caps.bCanRenderWindowed = 1;
        m_r->m_caps.bHardwareTL = 1;
        m_r->m_caps.nMaxSimultaneousTextures = 2;
        m_r->m_caps.nMaxTextureWidth = m_r->m_caps.nMaxTextureHeight = 4096;
        render = m_r;
        ASSERT_EQ(m_r->Init(m_window->Handle()), 1) << m_r->m_szError;
        m_r->m_caps.nTextureMemory = 64u << 20;
        m_r->m_nDisplayWidth = m_w;
        m_r->m_nDisplayHeight = m_h;
        m_files = new cFileManager(".zip", 2, ".kelto");
        m_files->AddHomeDirectory(ZR_DEMO_DATA);
        // The file manager and the script reader go in before the managers and LoadShaderScripts,
        // so that scripts and textures are found in the demo data.
        g_fileManager = m_files;
        SetScriptFileReader(ReadGameFile);
        textureManager = new cTextureManager();
        shaderManager = new cShaderManager();
        m_app = std::make_unique<cGameApp>();
        m_app->LoadShaderScripts();
        InstallRenderBspServices();
        ASSERT_EQ(InitFX(), 1);
        ASSERT_NE(g_fxEye, nullptr);
        m_camera.SetProjection(90.0f, float(m_h) / float(m_w), 1.0f, 0.05f, 200.0f);
        m_camera.SetTarget(cVector3(0, 1, 0), cVector3(0, 1, 1), g_axisY);
        g_frameTime = 0.0;
    }
    void TearDown() override
    {
        // Undone in the reverse of the order in SetUp: the effects go while the renderer and its
        // managers still exist.
        CloseFX();
        RemoveRenderBspServices();
        m_app.reset();
        CloseRenderStack(m_files, m_r, m_window);
    }
    tPixels Frame()
    {
        m_r->BeginFrame(kClear);
        m_r->SetCamera(&m_camera);
        g_fxEye->Draw();
        m_r->Flush();
        tPixels p;
        // Read after the flush and before EndFrame, so the copy holds the finished overlays of
        // this frame.
        m_r->d3dd->ReadRenderTarget(p.bytes, &p.width, &p.height);
        m_r->EndFrame(0);
        return p;
    }
    // Puts the eye straight into a settled zoom: current, next and target values are equal, so no
    // change of kind or level is left pending. Frame only draws and runs no update, so the values
    // stay as set here.
    void Zoom(int kind, float level)
    {
        cFXEye& eye = *g_fxEye;
        eye.ResetFXEye();
        eye.m_bZoomCamera = 1;
        eye.m_nZoomKind = kind;
        eye.m_nZoomNextKind = kind;
        eye.m_fZoomLevel = level;
        eye.m_fZoomTarget = level;
        eye.m_fZoomNextLevel = level;
    }
    // Half the width in pixels of the round window, whose half height is m_h / 2. It comes to 3/8
    // of the frame's width: 240 at 640 x 480, where the divisor is 1, and about 320 at 854 x 480.
    float Rx() const { return (m_h / 2.0f) / (4.0f * m_h / (3.0f * m_w)); }

    zrtest::TempDir m_dir;
    std::unique_ptr<zrtest::cGLWindow> m_window;
    cRenderDX* m_r = nullptr;
    cFileManager* m_files = nullptr;
    std::unique_ptr<cGameApp> m_app;
    cCamera m_camera;
    int m_w = 0, m_h = 0;
};
} // namespace

TEST_P(FXEyeOverlay, TheScopeMaskReticleAndDot)
{
    Zoom(1, 0.5f);
    const tPixels p = Frame();
    const int cx = m_w / 2, cy = m_h / 2, rx = int(Rx());
    EXPECT_TRUE(p.Black(2, cy)) << "the side bars";
    // A corner of the box around the window: at 640 x 480 this is (83, 3), some 335 pixels from
    // the middle against a radius of 240.
    EXPECT_TRUE(p.Black(cx - rx + 3, 3)) << "outside the round window";
    EXPECT_TRUE(p.Grey(cx + rx / 3, cy - m_h / 6)) << "inside the window";
    EXPECT_TRUE(p.Black(cx, cy - m_h / 12)) << "the vertical hairline";
    EXPECT_TRUE(p.Black(cx - rx + 2, cy + 2)) << "a thick post from the rim";
    EXPECT_GT(p.R(cx, cy), 150) << "the red dot";
    EXPECT_LT(p.G(cx, cy), 60);
}

TEST_P(FXEyeOverlay, TheBinocularView)
{
    Zoom(2, 0.8f);
    const tPixels p = Frame();
    const int cx = m_w / 2, cy = m_h / 2;
    EXPECT_TRUE(p.Black(3, 3)) << "the corner of the binocular mask";
    EXPECT_TRUE(p.Grey(cx + m_w / 8, cy - m_h / 8));
    EXPECT_TRUE(p.Black(cx, cy - 2)) << "the range scale's first tick";
}

TEST_P(FXEyeOverlay, SightPicturesByAimStyleAndTheLaunchers)
{
    const int cx = m_w / 2, cy = m_h / 2;
    for (int kind = 3; kind <= 10; ++kind)
    {
        g_aimStyle = 2;
        Zoom(kind, 0.3f);
        const tPixels p = Frame();
        // Each cell's post, in its own colour, stands just left of the middle.
        const int c = kind - 3;
        // Red rises and green falls by 30 a kind: kind 3 wants (0, 255, 60), kind 10 (210, 45,
        // 60). The tolerance of 12 below is less than that step, so a neighbouring cell's post
        // cannot pass for the right one.
        const int want[3] = {30 * c, 255 - 30 * c, 60};
        bool found = false;
        for (int y = 0; y < m_h && !found; ++y)
            for (int x = cx - 12 * m_w / 640; x < cx && !found; ++x)
                found = p.Is(x, y, want[0], want[1], want[2], 12);
        EXPECT_TRUE(found) << "kind " << kind;
    }
    // The same kind 4 that was drawn with style 2 in the loop now gives the plain cross, so the
    // picture depends on the style as well as the kind.
    g_aimStyle = 0;
    Zoom(4, 0.3f);
    tPixels p = Frame();
    EXPECT_TRUE(p.Is(cx + 3, cy, 0x6D, 0xBD, 0x52)) << "the simple cross";
    g_aimStyle = 2;

    Zoom(11, 0.3f);
    p = Frame();
    EXPECT_GT(p.R(cx, cy + cy / 18), 150) << "the launcher's orange post";
    EXPECT_LT(p.B(cx, cy + cy / 18), 80);

    Zoom(22, 0.3f);
    p = Frame();
    EXPECT_TRUE(p.Black(cx, cy + cy / 2)) << "the thick cross";
    EXPECT_TRUE(p.Black(2, cy));

    Zoom(23, 0.3f);
    p = Frame();
    EXPECT_TRUE(p.Black(cx + int(Rx()) / 2, cy)) << "the long hairline";
    EXPECT_TRUE(p.Grey(cx + int(Rx()) / 3, cy - m_h / 6));

    for (int kind : {20, 21})
    {
        Zoom(kind, 0.3f);
        p = Frame();
        EXPECT_TRUE(p.Black(2, cy)) << kind;
        EXPECT_TRUE(p.Grey(cx + int(Rx()) / 3, cy - m_h / 3 + 8)) << kind;
    }
}

TEST_P(FXEyeOverlay, BothNightVisionLooks)
{
    cFXEye& eye = *g_fxEye;
    eye.ResetFXEye();
    eye.DoNightVision(1);
    eye.m_bNightVisionAllowed = 1;
    tPixels p = Frame();
    EXPECT_TRUE(p.Black(m_w / 2, 2)) << "the bars above and below";
    // The grid's line every 32 pixels, green, in the middle of the view.
    bool line = false;
    // The 80 columns searched are wider than two spacings of 32, so a line falls among them
    // wherever the grid starts.
    for (int x = m_w / 2 - 40; x < m_w / 2 + 40 && !line; ++x)
        line = p.Is(x, m_h / 2, 0, 255, 0, 2);
    EXPECT_TRUE(line);
    // Only this flag changes, without a reset, so night vision stays on and the second look
    // replaces the first.
    eye.m_bNightVisionCamera = 1;
    p = Frame();
    // The television tint over its noise: dark teal on average.
    int red = 0, blue = 0;
    // Noise makes single pixels vary, so a block of 16 x 16 is summed; dividing by its 256 pixels
    // gives the mean.
    for (int y = m_h / 3; y < m_h / 3 + 16; ++y)
        for (int x = m_w / 3; x < m_w / 3 + 16; ++x)
        {
            red += p.R(x, y);
            blue += p.B(x, y);
        }
    EXPECT_LT(red / 256, 20);
    EXPECT_GT(blue, 4 * red);
    EXPECT_GT(blue / 256, 10);
}

TEST_P(FXEyeOverlay, TheFlashBlindsWhiteThenFades)
{
    cFXEye& eye = *g_fxEye;
    eye.ResetFXEye();
    // Frame is what otherwise sets the camera, and none has been drawn yet when the flash goes
    // off.
    m_r->SetCamera(&m_camera);
    // The camera stands at (0, 1, 0) looking along +z, so this flash is 3 units ahead and 0.2 to
    // the side, well within the view.
    eye.DoEyeBlind(cVector3(0.2f, 1.0f, 3.0f));
    ASSERT_EQ(eye.m_bBlind, 1);
    eye.m_bBlindDraw = 1;
    tPixels p = Frame();
    EXPECT_TRUE(p.Is(3, 3, 255, 255, 255)) << "white at the start";
    g_frameTime = 0.6;
    eye.UpdateEyeBlind();
    p = Frame();
    // Dark, not the clear colour's 128: at this time the overlay still covers the view.
    EXPECT_LT(p.R(3, 3), 10) << "black after 0.6 s";
    g_frameTime = 0.0;
}

// Each test runs once per size. At 4:3 the width correction in Rx is 1, so only the wide size
// shows whether the masks follow the frame's shape.
INSTANTIATE_TEST_SUITE_P(Sizes, FXEyeOverlay,
                         testing::Values(std::make_pair(640, 480), std::make_pair(854, 480)));
