// The console as the game starts it, on the built demo data and llvmpipe at 640 x 480: the
// framework's texture budget, shader scripts and small font, the console's shader and log hook,
// and the open console's pixels: the background over rows 0..239 blended over a cleared frame,
// the input line's cursor after the typed text.
#include "app/GameApp.h"
#include "RenderStackTeardown.h"
#include "foundation/console/Console.h"
#include "foundation/debug/Log.h"
#include "foundation/file/FileManager.h"
#include "foundation/input/Input.h"
#include "foundation/script/ScriptRunner.h"
#include "render/Font.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "support/GLWindow.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace
{
class ConsoleDraw : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenRenderStack(m_dir.Path(), 640, 480, 0, m_files, m_r, m_window));
        m_input = new cInput();
        ASSERT_EQ(m_input->Init(m_window->Handle(), GetModuleHandleA(nullptr)), 1);
        g_input = m_input;
    }
    void TearDown() override
    {
        m_app.reset();
        g_input = nullptr;
        delete m_input;
        CloseRenderStack(m_files, m_r, m_window);
    }

    zrtest::TempDir m_dir;
    std::unique_ptr<zrtest::cGLWindow> m_window;
    cRenderDX* m_r = nullptr;
    cFileManager* m_files = nullptr;
    cInput* m_input = nullptr;
    std::unique_ptr<cGameApp> m_app;
};
} // namespace

TEST_F(ConsoleDraw, TheOpenConsoleOverTheUpperHalf)
{
    m_app = std::make_unique<cGameApp>();
    m_app->LoadShaderScripts();
    EXPECT_EQ(textureManager->GetLoadMemoryAmount(), 32768000u);
    ASSERT_EQ(m_app->LoadFonts(), 1);
    ASSERT_EQ(m_app->InitApp(), 1);
    ASSERT_NE(g_console, nullptr);
    EXPECT_STREQ(g_console->GetFirstLine()->text, "Console ready...");
    EXPECT_NE(shaderManager->GetShaderIndex("ConsoleShader"), -1);
    // The modules' debug switches are console variables of the game's console.
    for (const char* name : {"rDrawSkel", "rDrawModel", "rMinLodLevel", "rDrawPlanes", "rDrawNormals", "rDrawTris"})
        EXPECT_NE(g_console->FindVar(name), nullptr) << name;
    // A typed line reaches the renderer's overlay switch.
    g_console->ProcessCommand("rDrawTris 1");
    EXPECT_EQ(rDrawTris, 1);
    rDrawTris = 0;

    // Log lines of hooked channels print into the console.
    LogPrintf(LOG_APP, "a line for the console\n");
    const tConsoleLine* last = g_console->GetFirstLine();
    while (last->next)
        last = last->next;
    EXPECT_NE(std::string(last->text).find("a line for the console"), std::string::npos);

    g_console->Open();
    m_input->PutKey(30, KEY_PRESS); // a
    m_input->PutKey(48, KEY_PRESS); // b
    m_app->UpdateConsole();
    ASSERT_STREQ(g_console->GetInputLine(), "ab");

    m_r->BeginFrame(0xFF000000);
    m_app->DrawConsole();
    m_r->Flush();
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    m_r->d3dd->ReadRenderTarget(pixels, &w, &h);
    m_r->EndFrame(0);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    auto at = [&](int x, int y) { return &pixels[size_t(y * w + x) * 4]; }; // B, G, R, A

    // The background: console.tga (blue 48..63, alpha 200) at 0x88 over black, in rows 0..239 of
    // a column no text reaches; nothing below.
    int background = 0;
    for (int y = 0; y < 240; ++y)
    {
        const uint8_t* p = at(620, y);
        background += p[0] >= 17 && p[0] <= 29 && p[2] <= 6;
    }
    EXPECT_EQ(background, 240);
    int below = 0;
    for (int y = 240; y < 480; ++y)
        for (int x = 0; x < 640; x += 7)
            below += at(x, y)[0] | at(x, y)[1] | at(x, y)[2];
    EXPECT_EQ(below, 0);

    // The cursor: the first bright pixels of the input line right of the typed text begin at
    // the prompt's width plus the text's width.
    const cFont& font = *m_app->m_pFont;
    const int cursorX = int(font.GetTextWidth("> ") + font.GetTextWidth("ab"));
    const int top = 240 - int(font.m_fCellHeight);
    int first = 1 << 30;
    for (int y = top; y < 240; ++y)
        for (int x = cursorX - 2; x < 640; ++x)
            if (at(x, y)[2] > 60)
                first = std::min(first, x);
    // The small font is drawn at 0.8 of its width: the cursor's edge falls between pixels.
    EXPECT_GE(first, cursorX - 2);
    EXPECT_LE(first, cursorX + 2);

    m_app->DoneConsole();
    EXPECT_EQ(g_console, nullptr);
    m_app->FreeFonts();
}
