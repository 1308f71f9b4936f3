// The client script overlay. Its arithmetic and argument forms on the tests' recording renderer
// (the sprites it queued, the viewports it set), its failures and fences, the shader references
// it takes and gives back, and, on llvmpipe with the pixels read back, the Part's drawing cases:
// the texture rectangle of RenderRectangle's two forms, a track driving a rectangle, nothing for
// shader -1 or a transparent text, a second font in place of the first, and the demo overlay.
#include "game/client/SplashScreen.h"

#include "WorldTestSupport.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "game/client/QVClient.h"
#include "render/Font.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "support/GameTestSupport.h"
#include "support/PixelRenderer.h"
#include "support/RenderRecorder.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <lua.hpp>
#include <memory>
#include <string>
#include <vector>

using worldtest::cDataHome;

namespace
{
// What the recording renderer drew, in pixels.
struct tSprite
{
    float x0, y0, x1, y1;
    float uL, vT, uR, vB;
    uint32_t colour;
    int shader;
};

// The recording renderer, keeping the viewports set as well.
class cOverlayRecorder : public zrtest::cRenderRecorder
{
public:
    void SetViewPortRect(const int32_t* rect) override
    {
        m_viewports.push_back({rect[0], rect[1], rect[2], rect[3]});
    }
    std::vector<tSprite> Sprites()
    {
        std::vector<tSprite> out;
        const float w = float(m_config.nWidth), h = float(m_config.nHeight);
        for (const zrtest::tRecordedBatch& b : TakeBatches())
        {
            const std::vector<tRenderVertex> v = b.RenderVertices();
            for (size_t i = 0; i + 3 < v.size(); i += 4)
            {
                auto px = [&](float x) { return x * w / m_camera.m_fPlaneWidth + w * 0.5f; };
                auto py = [&](float y) { return h * 0.5f - y * h / m_camera.m_fPlaneHeight; };
                out.push_back(tSprite{px(v[i].x), py(v[i].y), px(v[i + 2].x), py(v[i + 2].y),
                                      v[i].u, v[i].v, v[i + 2].u, v[i + 2].v, v[i].color,
                                      b.m_shader});
            }
        }
        return out;
    }
    std::vector<std::vector<int32_t>> m_viewports;
};

// An uncompressed 32-bit TGA, top row first.
std::string Tga(int width, int height, const std::vector<uint32_t>& argb)
{
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = char(width & 0xFF), out[13] = char(width >> 8);
    out[14] = char(height & 0xFF), out[15] = char(height >> 8);
    out[16] = 32;
    out[17] = 0x28; // 8 alpha bits, top-left origin
    for (uint32_t p : argb)
        for (int i = 0; i < 4; ++i)
            out += char((p >> (8 * i)) & 0xFF); // B, G, R, A
    return out;
}

// A font file: one glyph 'A' whose cell covers the whole 8 x 8 texture.
std::string Font(const std::string& shader)
{
    std::string out = "SFNT" + shader + std::string(1, '\0');
    for (uint32_t v : {8u, 8u, 4u, 1u, 2u, 8u, 8u})
        for (int i = 0; i < 4; ++i)
            out += char((v >> (8 * i)) & 0xFF);
    out += std::string{'A', 0, 0, 0, 0, 0, 8};
    return out;
}

// An overlay shader over a texture, drawn in 2D without blending, point sampled.
std::string OverlayShader(const std::string& name, const std::string& texture, bool blend)
{
    return "function " + name +
           "() BeginShader() BufferType(SHADER_FX) ZWriteDisable() ZFunc(SHADER_ALWAYS) NoMipMap() "
           "FogDisable() BeginStage() ColorGen(SHADER_VERTEX_COLOR) AlphaSource() Texture([[" +
           texture + "]]) AddressMode(SHADER_CLAMP) EndStage() " +
           (blend ? "BeginBlend(SHADER_BLEND) SrcBlend(SHADER_SRCALPHA) "
                    "DestBlend(SHADER_INVSRCALPHA) "
                    "EndBlend() "
                  : "") +
           "EndShader() end\n";
}

int RefCount(int slot)
{
    cShader* shader = shaderManager ? shaderManager->GetShader(slot) : nullptr;
    return shader ? shader->m_nRefCount : 0;
}

// The overlay's scripts live in a data home of the test; each test writes its own.
class Splash : public testing::Test
{
protected:
    void TearDown() override
    {
        if (g_clientScript)
            SDELETE(g_clientScript);
        g_clientScript = nullptr;
    }
    // Writes the script and makes an overlay of it, loaded and prepared; null when either failed.
    std::unique_ptr<cSplashScreen> Make(const std::string& script)
    {
        m_home.Write("Script/Splash/test.lua", script);
        m_home.Rescan();
        auto overlay = std::make_unique<cSplashScreen>();
        if (!overlay->Load("Script\\Splash\\test.lua") || !overlay->Precache())
            return nullptr;
        return overlay;
    }
    // Runs Lua text in the overlay's state (the test's hand on its globals).
    static void Run(cSplashScreen& overlay, const std::string& text)
    {
        lua_State* L = overlay.GetLuaState();
        ASSERT_EQ(luaL_dostring(L, text.c_str()), 0) << lua_tostring(L, -1);
    }
    static double Global(cSplashScreen& overlay, const char* name)
    {
        lua_State* L = overlay.GetLuaState();
        lua_getglobal(L, name);
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }
    cDataHome m_home;
};

class SplashRecorded : public Splash
{
protected:
    cOverlayRecorder m_render;
};
} // namespace

TEST_F(SplashRecorded, TracksInterpolateRepeatAndWaitForTheirStart)
{
    auto overlay = Make("function SplashPrecache()\n"
                        "  linear = KeyFrameLoad(0, {0}, 2, {100}, 1)\n"
                        "  stepped = KeyFrameLoad(0, {0}, 2, {100}, 0)\n"
                        "  later = KeyFrameLoad(0, {7, 1}, 2, {100, 2}, 1)\n"
                        "  KeyFrameStartTime(later, 10)\n"
                        "end\n");
    ASSERT_TRUE(overlay);
    const int linear = int(Global(*overlay, "linear"));
    const int stepped = int(Global(*overlay, "stepped"));
    const int later = int(Global(*overlay, "later"));
    EXPECT_EQ(linear, 0);
    EXPECT_EQ(stepped, 1);
    for (float t : {1.0f, 3.0f})
    {
        overlay->SetTime(t);
        EXPECT_FLOAT_EQ(overlay->TrackFor(linear, "test")->m_values[0], 50.0f) << t;
        EXPECT_FLOAT_EQ(overlay->TrackFor(stepped, "test")->m_values[0], 0.0f) << t;
        EXPECT_FLOAT_EQ(overlay->TrackFor(later, "test")->m_values[0], 7.0f) << t;
        EXPECT_FLOAT_EQ(overlay->TrackFor(later, "test")->m_values[1], 1.0f) << t;
    }
    EXPECT_FLOAT_EQ(overlay->GetKeyFrame(later)->m_lastLocalTime, -7.0f);
    overlay->SetTime(11.5f);
    EXPECT_FLOAT_EQ(overlay->TrackFor(later, "test")->m_values[0], 7.0f + 0.75f * 93.0f);
    overlay->SetTime(1.5f);
    EXPECT_FLOAT_EQ(overlay->TrackFor(stepped, "test")->m_values[0], 0.0f);
    // Going back in time starts the key search over.
    overlay->SetTime(0.5f);
    EXPECT_FLOAT_EQ(overlay->TrackFor(linear, "test")->m_values[0], 25.0f);
}

// The cases the tracks' arithmetic leaves open: nothing is read outside the track's arrays.
TEST_F(SplashRecorded, OddTracksStayInsideTheirArrays)
{
    gametest::cLogLines log;
    auto overlay = Make("function SplashPrecache()\n"
                        "  late = KeyFrameLoad(0.5, {3}, 2, {9}, 1)\n"
                        "  one = KeyFrameLoad(4, {5, 6}, 1)\n"
                        "  zero = KeyFrameLoad(0, {8}, 0, {9}, 1)\n"
                        "  wide = KeyFrameLoad(0, {1, 2, 3, 4, 5, 6}, 1, {1, 2, 3, 4, 5, 6})\n"
                        "  empty = KeyFrameLoad()\n"
                        "  flag = KeyFrameLoad(1)\n"
                        "  notable = KeyFrameLoad(0, 5, 1, {1}, 1)\n"
                        "  short = KeyFrameLoad(0, {}, 1, {1, 2}, 1)\n"
                        "  odd = KeyFrameLoad(0/0, {0/0, 1e300}, 1e300, {-1e300}, 0/0)\n"
                        "end\n");
    ASSERT_TRUE(overlay);
    for (const char* refused : {"empty", "flag", "notable"})
        EXPECT_EQ(Global(*overlay, refused), -1.0) << refused;
    overlay->SetTime(0.2f);
    EXPECT_FLOAT_EQ(overlay->TrackFor(int(Global(*overlay, "late")), "t")->m_values[0], 3.0f);
    overlay->SetTime(1.25f);
    EXPECT_FLOAT_EQ(overlay->TrackFor(int(Global(*overlay, "late")), "t")->m_values[0], 6.0f);
    cKeyFrame* one = overlay->TrackFor(int(Global(*overlay, "one")), "t");
    EXPECT_EQ(one->m_keyCount, 1);
    EXPECT_FLOAT_EQ(one->m_values[1], 6.0f);
    EXPECT_FLOAT_EQ(overlay->TrackFor(int(Global(*overlay, "zero")), "t")->m_values[0], 8.0f);
    cKeyFrame* wide = overlay->TrackFor(int(Global(*overlay, "wide")), "t");
    EXPECT_EQ(wide->m_valueCount, 4);
    EXPECT_EQ(wide->m_interpolate, 1); // no final argument: interpolated
    cKeyFrame* shortTrack = overlay->TrackFor(int(Global(*overlay, "short")), "t");
    EXPECT_EQ(shortTrack->m_valueCount, 0);
    overlay->TrackFor(int(Global(*overlay, "odd")), "t");

    // 64 slots: the 65th track is refused; deleting frees a slot for the next.
    Run(*overlay,
        "n = 0 for i = 1, 65 do if KeyFrameLoad(0, {1}, 1, {2}, 1) >= 0 then n = n + 1 end end");
    EXPECT_EQ(Global(*overlay, "n"), 64.0 - 6.0);
    EXPECT_TRUE(log.Has("cSplashScreen::s_KeyFrameLoad too many keyframes"));
    Run(*overlay, "KeyFrameDelete(3) again = KeyFrameLoad(0, {1}, 1, {2}, 1)");
    EXPECT_EQ(Global(*overlay, "again"), 3.0);

    // Bad indices only log.
    Run(*overlay, "KeyFrameDelete(-1) KeyFrameDelete(64) KeyFrameDelete(-7) KeyFrameDelete('x')\n"
                  "KeyFrameStartTime(99, 1) RenderKeyRectangle(99, -1, -1, -1, 5)\n"
                  "RenderKeyRectangle(-1, -1, -1, 99) RenderKeyRectangle(-1, 'x', -1, -1, 5)\n"
                  "RenderKeyViewPort(99) RenderKeyViewPort(nil)");
    EXPECT_TRUE(log.Has("cSplashScreen::s_KeyFrameDelete invalid index -1"));
    EXPECT_TRUE(log.Has("cSplashScreen::s_KeyFrameDelete invalid index"));
    EXPECT_TRUE(log.Has("cSplashScreen::s_KeyFrameStartTime invalid index"));
    EXPECT_TRUE(log.Has("cSplashScreen::s_RenderKeyRectangle invalid index"));
    EXPECT_TRUE(log.Has("cSplashScreen::s_RenderKeyViewPort invalid index"));
    EXPECT_TRUE(m_render.Sprites().empty());
    EXPECT_TRUE(m_render.m_viewports.empty());
}

TEST_F(SplashRecorded, RectanglesInTheirFormsScaledToTheScreen)
{
    m_render.m_config.nWidth = 800;
    m_render.m_config.nHeight = 600;
    m_render.SetClippingRect(nullptr);
    auto overlay =
        Make("function SplashPostDraw()\n"
             "  RenderRectangle(64, 48, 320, 240, 255, 16, 32, 48, 5)\n"
             "  RenderRectangle(0, 0, 640, 480, 0.25, 0.5, 0.75, 1, 128, 300, 1.9, -1, 6)\n"
             "  RenderRectangle(0, 0, 10, 10, 0, 0, 1, 1, 255, 255, 255, 255)\n"
             "  RenderRectangle(0, 0, 10, 10, 255, 255, 255, 255, -1)\n"
             "  RenderRectangle(0, 0, 10, 10, 255, 255, 255, 255, 4096)\n"
             "  RenderRectangle(0, 0, 1e300, 10, 255, 255, 255, 255, 5)\n"
             "  RenderRectangle(0/0, 0, 10, 10, 255, 255, 255, 255, 5)\n"
             "  track = KeyFrameLoad(0, {7, 64, 48, 128}, 1, {7, 64, 48, 128}, 0)\n"
             "  RenderKeyRectangle(-1, -1, -1, -1, 5)\n"
             "  RenderKeyRectangle({0, 0, 64, 48}, {0, 0, 0.5, 0.5}, {255, 1, 2, 3}, track)\n"
             "  RenderKeyRectangle(track, -1, track, -1, 8)\n"
             "  RenderKeyRectangle(-1, -1, -1, -1, -1)\n"
             "  RenderKeyRectangle(-1, -1, -1, -1)\n"
             "end\n");
    ASSERT_TRUE(overlay);
    overlay->PostDraw();
    const std::vector<tSprite> s = m_render.Sprites();
    ASSERT_EQ(s.size(), 5u);
    // Nine arguments: the whole texture; x scaled by 800/640, y by 600/480.
    EXPECT_NEAR(s[0].x0, 80, 1e-3);
    EXPECT_NEAR(s[0].y0, 60, 1e-3);
    EXPECT_NEAR(s[0].x1, 400, 1e-3);
    EXPECT_NEAR(s[0].y1, 300, 1e-3);
    EXPECT_FLOAT_EQ(s[0].uL, 0.0f);
    EXPECT_FLOAT_EQ(s[0].vB, 1.0f);
    EXPECT_EQ(s[0].colour, 0xFF102030u);
    EXPECT_EQ(s[0].shader, 5);
    // Thirteen: the texture rectangle given; each colour number truncated and masked.
    EXPECT_FLOAT_EQ(s[1].uL, 0.25f);
    EXPECT_FLOAT_EQ(s[1].vT, 0.5f);
    EXPECT_FLOAT_EQ(s[1].uR, 0.75f);
    EXPECT_FLOAT_EQ(s[1].vB, 1.0f);
    EXPECT_EQ(s[1].colour, 0x802C01FFu);
    EXPECT_EQ(s[1].shader, 6);
    // The key form with -1 everywhere but the shader: the whole frame, texture, opaque white.
    EXPECT_NEAR(s[2].x1, 800, 1e-3);
    EXPECT_NEAR(s[2].y1, 600, 1e-3);
    EXPECT_EQ(s[2].colour, 0xFFFFFFFFu);
    EXPECT_EQ(s[2].shader, 5);
    // Tables, and a track for the shader (its first value): the texture rectangle and colour.
    EXPECT_FLOAT_EQ(s[3].uR, 0.5f);
    EXPECT_EQ(s[3].colour, 0xFF010203u);
    EXPECT_EQ(s[3].shader, 7);
    // A track as rectangle and as colour, shader 8.
    EXPECT_NEAR(s[4].x0, 7 * 1.25f, 1e-3);
    EXPECT_NEAR(s[4].y0, 64 * 1.25f, 1e-3);
    EXPECT_NEAR(s[4].x1, 48 * 1.25f, 1e-3);
    EXPECT_NEAR(s[4].y1, 128 * 1.25f, 1e-3);
    EXPECT_EQ(s[4].colour, 0x07403080u);
    EXPECT_EQ(s[4].shader, 8);
}

TEST_F(SplashRecorded, ViewportsAreClampedAndOrdered)
{
    auto overlay = Make("function SplashPreDraw()\n"
                        "  RenderViewPort(0, 0, 320, 240)\n"
                        "  RenderViewPort(-100, 1e300, 320.9, 0)\n"
                        "  RenderViewPort(0/0, 0, 1e30, -1e30)\n"
                        "  RenderKeyViewPort(-1)\n"
                        "  RenderKeyViewPort({10, 20, 30, 40})\n"
                        "end\n");
    ASSERT_TRUE(overlay);
    overlay->PreDraw();
    const std::vector<std::vector<int32_t>> expected = {
        {0, 0, 320, 240}, {0, 0, 320, 480}, {0, 0, 640, 0}, {0, 0, 640, 480}, {10, 20, 30, 40}};
    EXPECT_EQ(m_render.m_viewports, expected);
}

TEST_F(SplashRecorded, TraceLinesAndTheClock)
{
    gametest::cLogLines log;
    auto overlay =
        Make("function SplashPreDraw() EngineTrace('t=', EngineTime, nil, {}, 'x') end\n"
             "function SplashPostDraw() EngineTrace(string.rep and 1 or 2, strrep('y', 5000)) end\n"
             "function SplashDestroy() EngineTrace('bye') end\n");
    ASSERT_TRUE(overlay);
    overlay->Update(0.25f);
    overlay->Update(1.25f);
    overlay->PreDraw();
    EXPECT_TRUE(log.Has("SplashScreenTrace: t=1.500000nilnilx"));
    // Neither string library nor its old names: the call fails and is only logged.
    overlay->PostDraw();
    EXPECT_TRUE(log.Has("cSplashScreen::s_ErrorProcessing message : \""));
    EXPECT_EQ(Global(*overlay, "EngineTime"), 1.5);
    // The line is cut at 1023 characters (the log hook sees only its start: read standard output).
    testing::internal::CaptureStdout();
    Run(*overlay, "local s = 'z' for i = 1, 12 do s = s .. s end EngineTrace(s)");
    const std::string out = testing::internal::GetCapturedStdout();
    const size_t at = out.find("SplashScreenTrace: z");
    ASSERT_NE(at, std::string::npos);
    const size_t end = out.find('\n', at);
    const bool cut = end != std::string::npos && end - at == 1023 &&
                     out.compare(at + 19, 1004, std::string(1004, 'z')) == 0;
    EXPECT_TRUE(cut);
}

TEST_F(SplashRecorded, OnlyTheMathLibraryInDegrees)
{
    auto overlay =
        Make("function SplashPrecache()\n"
             "  s = sin(90) a = atan2(1, 0) f = floor(2.5)\n"
             "  libs = (print or loadstring or require or io or os or debug or dofile or\n"
             "          string or table or getfenv or setmetatable or newproxy) and 1 or 0\n"
             "end\n");
    ASSERT_TRUE(overlay);
    EXPECT_NEAR(Global(*overlay, "s"), 1.0, 1e-12);
    EXPECT_NEAR(Global(*overlay, "a"), 90.0, 1e-12);
    EXPECT_EQ(Global(*overlay, "f"), 2.0);
    EXPECT_EQ(Global(*overlay, "libs"), 0.0);
}

// A script that does not run, or exhausts itself while loading or preparing, is deleted at
// once; a plain error in a function is only logged.
TEST_F(SplashRecorded, FailingOverlaysAreDeleted)
{
    // A precompiled chunk as the file.
    lua_State* L = luaL_newstate();
    ASSERT_EQ(luaL_loadstring(L, "function SplashPostDraw() end"), 0);
    std::string bytes;
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t size, void* out)
        {
            static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
            return 0;
        },
        &bytes);
    lua_close(L);
    const std::string refused[] = {
        "function SplashPostDraw( end",
        "error('at load')",
        "while 1 do end",
        "function SplashPrecache() while 1 do end end",
        "function SplashPrecache() local t = {} local s = 'x' while 1 do s = s .. s end end",
        "_ERRORMESSAGE = function() while 1 do end end function SplashPrecache() while 1 do end "
        "end",
        bytes,
    };
    cQVClient client;
    for (const std::string& script : refused)
    {
        SCOPED_TRACE(script.substr(0, 40));
        m_home.Write("Script/Splash/bad.lua", script);
        m_home.Rescan();
        // Bounded work, counted in this thread's processor time (a loaded machine does not
        // stretch it); an endless script that were never stopped ends the program at the limit.
        const zrtest::ThreadCpuLimit limit(20.0, "refused splash script " + script.substr(0, 40));
        client.SetClientScript("Script\\Splash\\bad.lua");
        EXPECT_EQ(g_clientScript, nullptr);
        EXPECT_LT(limit.Used(), 2.0);
    }
    client.SetClientScript("Script\\Splash\\missing.lua");
    EXPECT_EQ(g_clientScript, nullptr);

    // An error in a function, or an endless frame, ends that call only.
    m_home.Write("Script/Splash/good.lua", "frames = 0\n"
                                           "function SplashPrecache() logged() end\n"
                                           "function SplashPreDraw() frames = frames + 1 end\n"
                                           "function SplashPostDraw() while 1 do end end\n");
    m_home.Rescan();
    gametest::cLogLines log;
    client.SetClientScript("Script\\Splash\\good.lua");
    ASSERT_NE(g_clientScript, nullptr);
    EXPECT_TRUE(log.Has("logged"));
    for (int i = 0; i < 3; ++i)
    {
        client.PreDrawClientScript();
        client.PostDrawClientScript();
    }
    EXPECT_EQ(Global(*g_clientScript, "frames"), 3.0);
    EXPECT_EQ(log.Count("script ran out of its instruction budget"), 3);
    // The clock runs only through the hook; the overlay goes with the client's clearing.
    client.UpdateClientScript(0.5f);
    EXPECT_FLOAT_EQ(g_clientScript->GetTime(), 0.5f);
    client.ClearClientScript();
    EXPECT_EQ(g_clientScript, nullptr);
    client.UpdateClientScript(0.5f);
    client.PreDrawClientScript();
    client.PostDrawClientScript();
}

// The overlay gives back every shader reference it took, whatever the script did, and cannot
// give back what others hold.
TEST_F(SplashRecorded, ShaderReferencesAreTheOverlaysOwn)
{
    cShaderManager* saved = shaderManager;
    shaderManager = new cShaderManager();
    shaderManager->LoadTextures(0);
    for (const char* name : {"one", "two", "three"})
        ASSERT_EQ(shaderManager->ExecuteBuffer(
                      (std::string("function ") + name +
                       "() BeginShader() BufferType(SHADER_FX) BeginStage() "
                       "ColorGen(SHADER_VERTEX_COLOR) EndStage() EndShader() end")
                          .c_str()),
                  1);
    shaderManager->BeginShadersLoad();
    const int held = shaderManager->LoadShader("three");
    shaderManager->EndShadersLoad();
    ASSERT_GE(held, 0);
    {
        gametest::cLogLines log;
        cQVClient client;
        m_home.Write("Script/Splash/shaders.lua",
                     "function SplashPrecache()\n"
                     "  a = RenderLoadShader('one') b = RenderLoadShader('one') c = "
                     "RenderLoadShader('two')\n"
                     "  d = RenderLoadShader('no such shader')\n"
                     "  RenderDeleteShader(a)\n"
                     "  RenderDeleteShader(" +
                         std::to_string(held) + ") RenderDeleteShader(" + std::to_string(held) +
                         ")\n"
                         "  RenderDeleteShader(-1) RenderDeleteShader(4000)\n"
                         "end\n"
                         "function SplashPostDraw() late = RenderLoadShader('two') end\n");
        m_home.Rescan();
        client.SetClientScript("Script\\Splash\\shaders.lua");
        ASSERT_NE(g_clientScript, nullptr);
        const int one = int(Global(*g_clientScript, "a"));
        const int two = int(Global(*g_clientScript, "c"));
        EXPECT_EQ(Global(*g_clientScript, "b"), one);
        EXPECT_EQ(Global(*g_clientScript, "d"), -1.0);
        EXPECT_EQ(RefCount(one), 1);
        EXPECT_EQ(RefCount(two), 1);
        EXPECT_EQ(g_clientScript->GetShaderReferences(one), 1);
        EXPECT_EQ(RefCount(held), 1);
        EXPECT_EQ(log.Count("not loaded here"), 3);
        EXPECT_TRUE(log.Has("cSplashScreen::s_RenderDeleteShader (invalid -1 index)"));
        // Outside the preparation no shader loads.
        client.PostDrawClientScript();
        EXPECT_EQ(Global(*g_clientScript, "late"), -1.0);
        // The level goes: every reference the script kept goes back.
        client.ClearClientScript();
        EXPECT_EQ(shaderManager->GetShader(one), nullptr);
        EXPECT_EQ(shaderManager->GetShader(two), nullptr);
        EXPECT_EQ(RefCount(held), 1);
    }
    shaderManager->DeleteShader(held);
    delete shaderManager;
    shaderManager = saved;
}

// ---------------------------------------------------------------------------------------------
// On llvmpipe, pixels read back.

namespace
{
constexpr int kWidth = 640, kHeight = 480;
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

class SplashPixels : public Splash
{
protected:
    void SetUp() override
    {
        // A 2 x 2 texture of four colours, two fonts of one colour each, and their shaders.
        m_home.Write("Textures/quad.tga", Tga(2, 2, {kRed, kGreen, kBlue, kWhite}));
        m_home.Write("Fonts/red.tga", Tga(8, 8, std::vector<uint32_t>(64, kRed)));
        m_home.Write("Fonts/green.tga", Tga(8, 8, std::vector<uint32_t>(64, kGreen)));
        m_home.Write("Fonts/red.fnt", Font("redfont"));
        m_home.Write("Fonts/green.fnt", Font("greenfont"));
        m_home.Write("Shaders/splash_test.script",
                     OverlayShader("quad", "Textures\\quad.tga", false) +
                         OverlayShader("redfont", "Fonts\\red.tga", true) +
                         OverlayShader("greenfont", "Fonts\\green.tga", true));
        m_home.Rescan();

        ASSERT_TRUE(m_r.Open(kWidth, kHeight));
        shaderManager->LoadTextures(1);
        ASSERT_EQ(shaderManager->ExecuteScript("Shaders\\splash_test.script"), 1);
        shaderManager->BeginShadersLoad();
        m_quad = shaderManager->LoadShader("quad");
        shaderManager->EndShadersLoad();
        ASSERT_GE(m_quad, 0);
    }
    void TearDown() override
    {
        Splash::TearDown();
        if (shaderManager && m_quad >= 0)
            shaderManager->DeleteShader(m_quad);
        m_r.Close();
    }

    // One frame of the overlay's post-draw; the pixels, top row first, 0xAARRGGBB with alpha
    // forced opaque.
    std::vector<uint32_t> Frame(cSplashScreen& overlay)
    {
        std::vector<uint32_t> pixels = m_r.Frame(0xFF000000, [&] { overlay.PostDraw(); });
        for (uint32_t& p : pixels)
            p |= 0xFF000000u;
        return pixels;
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y)
    {
        return pixels[size_t(y) * kWidth + x];
    }
    static int Count(const std::vector<uint32_t>& pixels, uint32_t colour)
    {
        int n = 0;
        for (uint32_t p : pixels)
            n += p == colour;
        return n;
    }
    std::unique_ptr<cSplashScreen> MakeDrawing(const std::string& postDraw)
    {
        return Make("quad = " + std::to_string(m_quad) + "\nfunction SplashPostDraw()\n" +
                    postDraw + "\nend\n");
    }

    zrtest::cPixelRenderer m_r;
    int m_quad = -1;
};
} // namespace

TEST_F(SplashPixels, RectangleFormsDrawTheirTextureRectangles)
{
    auto whole = MakeDrawing("RenderRectangle(0, 0, 640, 480, 255, 255, 255, 255, quad)");
    ASSERT_TRUE(whole);
    std::vector<uint32_t> p = Frame(*whole);
    EXPECT_EQ(At(p, 160, 120), kRed);
    EXPECT_EQ(At(p, 480, 120), kGreen);
    EXPECT_EQ(At(p, 160, 360), kBlue);
    EXPECT_EQ(At(p, 480, 360), kWhite);
    // Every texel's quarter in its own colour (the seams between them and the frame's edge, where
    // a texel boundary meets a pixel centre, aside).
    auto quarters = [&](const std::vector<uint32_t>& pixels, const uint32_t colours[4])
    {
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                if (std::abs(x - kWidth / 2) < 2 || std::abs(y - kHeight / 2) < 2 || x == 0 ||
                    y == 0 || x == kWidth - 1 || y == kHeight - 1)
                    continue;
                wrong += At(pixels, x, y) != colours[(y >= kHeight / 2) * 2 + (x >= kWidth / 2)];
            }
        return wrong;
    };
    const uint32_t texels[4] = {kRed, kGreen, kBlue, kWhite};
    EXPECT_EQ(quarters(p, texels), 0);

    auto part =
        MakeDrawing("RenderRectangle(0, 0, 640, 480, 0.5, 0, 1, 0.5, 255, 255, 255, 255, quad)");
    ASSERT_TRUE(part);
    p = Frame(*part);
    const uint32_t green[4] = {kGreen, kGreen, kGreen, kGreen};
    EXPECT_EQ(quarters(p, green), 0);

    // The vertex colour tints the texels.
    auto tinted =
        MakeDrawing("RenderRectangle(0, 0, 320, 240, 0, 0, 0.5, 0.5, 255, 0, 255, 255, quad)");
    ASSERT_TRUE(tinted);
    p = Frame(*tinted);
    EXPECT_EQ(At(p, 100, 100), 0xFF000000u);
    EXPECT_EQ(At(p, 400, 300), 0xFF000000u);
}

TEST_F(SplashPixels, ShaderMinusOneAndTransparentTextDrawNothing)
{
    auto nothing = MakeDrawing("RenderKeyRectangle(-1, -1, -1, -1, -1)\n"
                               "FontLoad('Fonts\\\\red.fnt')\n"
                               "FontTextOut(100, 100, 4, 4, 0, 255, 255, 255, 'AAAA')\n"
                               "FontTextOut(100, 300, 0, 255, 255, 255, 'AAAA')");
    ASSERT_TRUE(nothing);
    std::vector<uint32_t> p = Frame(*nothing);
    EXPECT_EQ(Count(p, 0xFF000000u), kWidth * kHeight);

    // The same drawn: the whole frame, and texts of opaque glyphs.
    auto drawn = MakeDrawing("RenderKeyRectangle(-1, -1, -1, -1, quad)");
    ASSERT_TRUE(drawn);
    p = Frame(*drawn);
    EXPECT_EQ(Count(p, 0xFF000000u), 0);
    auto text = MakeDrawing("FontLoad('Fonts\\\\red.fnt')\n"
                            "FontTextOut(100, 100, 4, 4, 255, 255, 255, 255, 'AAAA')\n"
                            "FontTextOut(100, 300, 255, 255, 255, 255, 'A')");
    ASSERT_TRUE(text);
    p = Frame(*text);
    // Four glyphs of 8 x 8 units at scale 4, one at scale 1.
    EXPECT_EQ(Count(p, kRed), 4 * 32 * 32 + 8 * 8);
    EXPECT_EQ(At(p, 101, 101), kRed);
    EXPECT_EQ(At(p, 101, 301), kRed);
}

TEST_F(SplashPixels, ASecondFontReplacesTheFirst)
{
    auto overlay = MakeDrawing("FontTextOut(0, 0, 8, 8, 255, 255, 255, 255, 'A')");
    ASSERT_TRUE(overlay);
    Run(*overlay, "FontLoad('Fonts\\\\red.fnt')");
    cFont* first = overlay->GetFont();
    ASSERT_NE(first, nullptr);
    const int red = first->m_nShader;
    ASSERT_GE(red, 0);
    EXPECT_EQ(Count(Frame(*overlay), kRed), 64 * 64);
    Run(*overlay, "FontLoad('Fonts\\\\green.fnt')");
    const int green = overlay->GetFont()->m_nShader;
    ASSERT_NE(shaderManager->GetShader(green), nullptr);
    EXPECT_STREQ(shaderManager->GetShader(green)->m_name, "greenfont");
    EXPECT_EQ(shaderManager->GetShaderIndex("redfont"), -1);
    std::vector<uint32_t> p = Frame(*overlay);
    EXPECT_EQ(Count(p, kGreen), 64 * 64);
    EXPECT_EQ(Count(p, kRed), 0);
    Run(*overlay, "FontDelete()");
    EXPECT_EQ(overlay->GetFont(), nullptr);
    EXPECT_EQ(shaderManager->GetShader(green), nullptr);
    EXPECT_EQ(Count(Frame(*overlay), 0xFF000000u), kWidth * kHeight);
}

// A track's values drive the rectangle: keys 0 and 2 seconds, the right edge from 0 to 640.
TEST_F(SplashPixels, TrackDrivenRectangles)
{
    for (int interpolate : {1, 0})
    {
        auto overlay = MakeDrawing(
            "if not edge then edge = KeyFrameLoad(0, {0, 0, 0, 480}, 2, {0, 0, 640, 480}, " +
            std::to_string(interpolate) +
            ") end\n"
            "RenderKeyRectangle(edge, {0, 0, 0.49, 0.49}, -1, -1, quad)");
        ASSERT_TRUE(overlay);
        for (float t : {1.0f, 3.0f})
        {
            overlay->SetTime(t);
            const std::vector<uint32_t> p = Frame(*overlay);
            EXPECT_EQ(Count(p, kRed), interpolate ? 320 * 480 : 0) << t;
        }
    }
}

// The demo level's overlay with the demo data: the title fades in, stays a while and fades out,
// nothing covers the view or the head-up display at any time, and nothing is left behind when the
// overlay goes.
TEST_F(SplashPixels, DemoOverlay)
{
    cDataHome demo(ZR_DEMO_DATA);
    ASSERT_EQ(shaderManager->ExecuteScript("Shaders\\splash.script"), 1);
    ASSERT_EQ(shaderManager->ExecuteScript("Shaders\\ui.script"), 1);
    const int before = shaderManager->GetShadersCount();
    cQVClient client;
    client.SetClientScript("Script\\Splash\\demo_splash.lua");
    ASSERT_NE(g_clientScript, nullptr);
    ASSERT_NE(g_clientScript->GetFont(), nullptr);
    EXPECT_GE(g_clientScript->GetFont()->m_nShader, 0);
    auto frameAt = [&](float t)
    {
        g_clientScript->SetTime(t);
        return Frame(*g_clientScript);
    };
    // Over white: the pixels the overlay darkens.
    auto darkened = [&](float t)
    {
        g_clientScript->SetTime(t);
        m_r->BeginFrame(0xFFFFFFFF);
        g_clientScript->PostDraw();
        m_r->Flush();
        std::vector<uint8_t> bytes;
        int w = 0, h = 0;
        m_r->d3dd->ReadRenderTarget(bytes, &w, &h);
        m_r->EndFrame(0);
        int dark = 0;
        for (size_t i = 0; i + 3 < bytes.size(); i += 4)
            dark += bytes[i] < 250 || bytes[i + 1] < 250 || bytes[i + 2] < 250;
        return dark;
    };
    const struct
    {
        float t;
        bool title;
    } times[] = {{0.0f, false}, {1.0f, true},   {4.0f, true},    {6.5f, true},
                 {7.5f, false}, {60.0f, false}, {3600.0f, false}};
    int faded = 0, full = 0;
    for (const auto& c : times)
    {
        const std::vector<uint32_t> p = frameAt(c.t);
        const int lit = kWidth * kHeight - Count(p, 0xFF000000u);
        EXPECT_EQ(lit > 0, c.title) << c.t;
        // The title stays in the top left corner.
        for (int y = kHeight / 4; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(p[size_t(y) * kWidth + x], 0xFF000000u) << c.t << " at " << x << " " << y;
        EXPECT_EQ(darkened(c.t), 0) << c.t;
        if (c.t == 1.0f)
            faded = lit;
        if (c.t == 4.0f)
            full = lit;
    }
    EXPECT_GT(full, 0);
    EXPECT_LE(faded, full);
    client.ClearClientScript();
    EXPECT_EQ(g_clientScript, nullptr);
    EXPECT_EQ(shaderManager->GetShadersCount(), before);
}

// Missions that share a level each show their own title: the game hands the overlay the
// mission's name ("MissionTitle"), and without one (a hosted game) the level's own stands.
// A longer title reaches further right, and each title draws its own pixels.
TEST_F(SplashPixels, EachMissionShowsItsOwnTitle)
{
    cDataHome demo(ZR_DEMO_DATA);
    ASSERT_EQ(shaderManager->ExecuteScript("Shaders\\splash.script"), 1);
    ASSERT_EQ(shaderManager->ExecuteScript("Shaders\\ui.script"), 1);
    struct tTitle
    {
        std::vector<uint32_t> m_pixels;
        int m_right = -1; // the rightmost lit column
    };
    auto titled = [&](const char* mission)
    {
        cQVClient client;
        client.SetMissionTitle(mission);
        client.SetClientScript("Script\\Splash\\demo_splash.lua");
        tTitle t;
        if (!g_clientScript)
            return t;
        g_clientScript->SetTime(4.0f);
        t.m_pixels = Frame(*g_clientScript);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (t.m_pixels[size_t(y) * kWidth + x] != 0xFF000000u)
                    t.m_right = std::max(t.m_right, x);
        client.ClearClientScript();
        return t;
    };
    const tTitle level = titled(nullptr);
    const tTitle first = titled("Demo");
    const tTitle harbour = titled("Harbour Gate");
    ASSERT_GT(level.m_right, 0);
    ASSERT_GT(first.m_right, 0);
    ASSERT_GT(harbour.m_right, 0);
    EXPECT_GT(harbour.m_right, level.m_right + 20) << "'Harbour Gate' is longer than 'DEMO'";
    EXPECT_GT(harbour.m_right, first.m_right + 20);
    EXPECT_NE(first.m_pixels, level.m_pixels) << "'Demo' is not 'DEMO'";
    EXPECT_NE(first.m_pixels, harbour.m_pixels);
}
