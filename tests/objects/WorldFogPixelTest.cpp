// The level's fog on the Direct3D renderer on llvmpipe: a client's "world_properties" with the
// fog option switches the renderer's fog, and three green walls facing the camera at depths
// before, inside and past the fog's range come back as the linear fog blend of their colour with
// the fog colour; without the option, and after the entity goes, they are plain green.
#include "objects/level/WorldProperties.h"
#include "render/Camera.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "render/dx/ShaderDX.h"
#include "support/GLWindow.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
constexpr int kWidth = 160, kHeight = 120;
constexpr uint32_t kClear = 0xFF000000u, kWall = 0xFF00FF00u;
constexpr float kFogStart = 10.0f, kFogEnd = 30.0f;
// Three walls, each over a third of the picture's width, at these depths.
const float kDepths[3] = {5.0f, 15.0f, 25.0f};

class WorldFogPixels : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(chdir(m_dir.Path().c_str()), 0); // render.log lands here
        m_window = std::make_unique<zrtest::cGLWindow>(kWidth, kHeight);
        m_savedRender = render;
        m_savedTextures = textureManager;
        m_savedShaders = shaderManager;
        m_r = new cRenderDX();
        m_r->m_config = tRenderConfig{
            0,           kWidth, kHeight, 0, 1, PF_X8R8G8B8, PF_D24S8, PF_X8R8G8B8, PF_A8R8G8B8,
            PF_A8R8G8B8, 1,      1,       0, 0, 50,          50,       50};
        m_r->m_caps.bCanRenderWindowed = 1;
        m_r->m_caps.bHardwareTL = 1;
        m_r->m_caps.nMaxSimultaneousTextures = 2;
        render = m_r;
        ASSERT_EQ(m_r->Init(m_window->Handle()), 1) << m_r->m_szError;
        textureManager = new cTextureManager();
        shaderManager = &m_shaders;
        // One vertex-coloured pass that takes the fog (no fog switch of its own).
        auto* s = new cShaderDX();
        s->m_nType = SHADER_FX;
        s->m_nFlags = 0;
        s->m_nCull = SHADER_NONE;
        s->m_nZBufferFunction = SHADER_ALWAYS;
        s->AddPass();
        s->AddStage();
        s->m_pass[0][0]->m_nLightType = SHADER_VERTEX_COLOR;
        s->Optimise();
        m_shaders.m_shader[kShader] = s;
        m_camera.SetProjection(90.0f, 0.75f, 1.0f, 0.5f, 100.0f);
        m_camera.SetRotation(0.0f, 0.0f, 0.0f);
        m_camera.SetPosition(cVector3(0.0f, 0.0f, 0.0f));
    }
    void TearDown() override
    {
        if (m_r)
        {
            m_r->Close();
            delete m_r;
        }
        render = m_savedRender;
        for (cShader*& shader : m_shaders.m_shader)
            if (shader)
                delete shader, shader = nullptr;
        delete textureManager;
        textureManager = m_savedTextures;
        shaderManager = m_savedShaders;
        m_window.reset();
        ASSERT_EQ(chdir("/"), 0);
    }

    // The walls drawn through the renderer's queue; the picture read back, top row first.
    std::vector<uint32_t> Draw()
    {
        EXPECT_EQ(m_r->BeginFrame(kClear), 1);
        m_r->SetCamera(&m_camera);
        m_r->SetShader(kShader);
        for (int w = 0; w < 3; ++w)
        {
            // The wall's third of the view at its depth (a 90-degree field: x from -z to z).
            const float z = kDepths[w];
            const float x0 = -z + 2.0f * z * float(w) / 3.0f,
                        x1 = -z + 2.0f * z * float(w + 1) / 3.0f;
            const float y = z; // more than the picture's height
            const tRenderVertex v[4] = {{x0, -y, z, kWall, 0, 0},
                                        {x1, -y, z, kWall, 1, 0},
                                        {x1, y, z, kWall, 1, 1},
                                        {x0, y, z, kWall, 0, 1}};
            const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
            m_r->PushDynamicElements(v, 4, idx, 6, sizeof(tRenderVertex), 0);
        }
        m_r->Flush();
        std::vector<uint8_t> bytes;
        int w = 0, h = 0;
        m_r->d3dd->ReadRenderTarget(bytes, &w, &h);
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kHeight);
        std::vector<uint32_t> pixels(bytes.size() / 4);
        if (!bytes.empty())
            memcpy(pixels.data(), bytes.data(), bytes.size());
        m_r->EndFrame(1);
        return pixels;
    }

    // The linear fog blend of the wall's colour at a depth: the fog's weight grows from 0 at its
    // start to 1 at its end.
    static uint32_t Fogged(float depth, uint32_t fog)
    {
        const float f = std::clamp((kFogEnd - depth) / (kFogEnd - kFogStart), 0.0f, 1.0f);
        uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8)
        {
            const float wall = float((kWall >> shift) & 0xFF), mist = float((fog >> shift) & 0xFF);
            out |= uint32_t(std::lround(f * wall + (1.0f - f) * mist)) << shift;
        }
        return out;
    }

    // Every pixel of each wall's band (away from the bands' seams) against the expected colour,
    // within two steps a channel.
    static void Expect(const std::vector<uint32_t>& pixels, const uint32_t expected[3],
                       const char* what)
    {
        ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight)) << what;
        for (int w = 0; w < 3; ++w)
        {
            int bad = 0;
            uint32_t first = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = w * kWidth / 3 + 3; x < (w + 1) * kWidth / 3 - 3; ++x)
                {
                    const uint32_t got = pixels[size_t(y * kWidth + x)] | 0xFF000000u;
                    bool close = true;
                    for (int shift = 0; shift < 24; shift += 8)
                        close = close && std::abs(int((got >> shift) & 0xFF) -
                                                  int((expected[w] >> shift) & 0xFF)) <= 2;
                    if (!close && bad++ == 0)
                        first = got;
                }
            EXPECT_EQ(bad, 0) << what << ": wall " << w << " at depth " << kDepths[w] << " wants "
                              << std::hex << expected[w] << ", first miss " << first;
        }
    }

    static constexpr int kShader = 5;
    zrtest::TempDir m_dir;
    std::unique_ptr<zrtest::cGLWindow> m_window;
    cShaderManager m_shaders;
    cRenderDX* m_r = nullptr;
    cRender* m_savedRender = nullptr;
    cTextureManager* m_savedTextures = nullptr;
    cShaderManager* m_savedShaders = nullptr;
    cCamera m_camera;
};

cObjEntity* ClientWorldProperties(const std::vector<std::pair<std::string, std::string>>& keys)
{
    cObjEntity* e = CreatecObjWorld();
    for (const auto& [key, value] : keys)
        e->ParseKey(key.c_str(), value.c_str());
    e->Spawn();
    return e;
}
} // namespace

TEST_F(WorldFogPixels, TheFogOptionBlendsTheWallsByDepthAndGoesWithTheEntity)
{
    const uint32_t plain[3] = {kWall, kWall, kWall};
    Expect(Draw(), plain, "before any world properties");

    // Fog colours are alpha, red, green, blue; two colours, so a blend that ignored the colour
    // would show.
    for (const auto& [text, colour] :
         {std::pair<const char*, uint32_t>{"255 200 40 120", 0xC82878u},
          std::pair<const char*, uint32_t>{"255 0 0 255", 0x0000FFu}})
    {
        cObjEntity* fog = ClientWorldProperties(
            {{"options", "4"}, {"fog color", text}, {"fog start", "10"}, {"fog end", "30"}});
        EXPECT_EQ(render->m_bFog, 1);
        const uint32_t fogged[3] = {Fogged(kDepths[0], colour), Fogged(kDepths[1], colour),
                                    Fogged(kDepths[2], colour)};
        Expect(Draw(), fogged, text);
        // The client's entity turns the fog off when it goes.
        fog->InternalRelease();
        EXPECT_EQ(render->m_bFog, 0);
        Expect(Draw(), plain, "after the world properties went");
    }

    // Without the fog option the walls stay plain.
    cObjEntity* clear = ClientWorldProperties(
        {{"fog color", "255 200 40 120"}, {"fog start", "10"}, {"fog end", "30"}});
    EXPECT_EQ(render->m_bFog, 0);
    Expect(Draw(), plain, "without the fog option");
    clear->InternalRelease();
}
