// The laser beam drawn through the renderer on llvmpipe: a client's beam in a built room, seen
// from one unit in front of it, leaves its strip in the beam colour across the picture and
// nothing above or below it. The "red_laser" shader adds the vertex colour (no texture) over the
// black picture, so every pixel of the strip is the beam colour itself.
#include "ObjectsTestSupport.h"
#include "objects/weapon/ObjBeam.h"
#include "platform/d3d8/D3D8.h"
#include "render/Pass.h"
#include "render/RenderInterface.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "render/dx/ShaderDX.h"
#include "support/EntityRegistration.h"
#include "support/GLWindow.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace objtest;

namespace
{
constexpr int kWidth = 320, kHeight = 240;

// A manager that answers as a client's does: the beam never trips there.
class cClientManager : public cSceneManager
{
public:
    int IsServer() override { return 0; }
};

// A renderer on a hidden window with the game's shader and texture managers installed.
class cBeamPicture
{
public:
    cBeamPicture() : m_window(kWidth, kHeight)
    {
        m_savedShaders = shaderManager;
        m_savedTextures = textureManager;
        m_savedRender = render;
        shaderManager = &m_shaders;
        textureManager = &m_textures;
        m_r = std::make_unique<cRenderDX>();
        tRenderConfig& c = m_r->m_config;
        c = tRenderConfig{0,        kWidth,      kHeight,     0,           1, PF_X8R8G8B8,
                          PF_D24S8, PF_X8R8G8B8, PF_A8R8G8B8, PF_A8R8G8B8, 1, 1,
                          0,        0,           50,          50,          50};
        m_r->m_caps.bCanRenderWindowed = 1;
        m_r->m_caps.bHardwareTL = 1;
        m_r->m_caps.nMaxSimultaneousTextures = 8;
        render = m_r.get();
        m_ready = m_r->Init(m_window.Handle()) == 1;
    }
    ~cBeamPicture()
    {
        if (m_ready)
            m_r->Close();
        m_r.reset();
        render = m_savedRender;
        shaderManager = m_savedShaders;
        textureManager = m_savedTextures;
    }
    cBeamPicture(const cBeamPicture&) = delete;
    cBeamPicture& operator=(const cBeamPicture&) = delete;

    // The strip shader under the beam's name, made by the shader script as the game makes its
    // own: the demo's additive glow (source alpha, one) with the vertex colour and no texture.
    int AddLaserShader()
    {
        const char* script =
            "function red_laser()\n"
            "  BeginShader() BufferType(SHADER_FX) ZWriteDisable() DontCastShadows()\n"
            "  BeginStage() ColorGen(SHADER_VERTEX_COLOR) EndStage()\n"
            "  BeginBlend(SHADER_BLEND) SrcBlend(SHADER_SRCALPHA)\n"
            "  DestBlend(SHADER_ONE) EndBlend()\n"
            "  EndShader()\n"
            "end\n";
        if (m_shaders.ExecuteBuffer(script) != 1)
            return -1;
        m_shaders.BeginShadersLoad();
        const int slot = m_shaders.LoadShader("red_laser");
        m_shaders.EndShadersLoad();
        return slot;
    }
    std::vector<uint32_t> Read()
    {
        std::vector<uint8_t> bytes;
        int w = 0, h = 0;
        m_r->d3dd->ReadRenderTarget(bytes, &w, &h);
        std::vector<uint32_t> p(bytes.size() / 4);
        memcpy(p.data(), bytes.data(), p.size() * 4);
        return p;
    }

    zrtest::cGLWindow m_window;
    cShaderManager m_shaders;
    cTextureManager m_textures;
    std::unique_ptr<cRenderDX> m_r;
    bool m_ready = false;

private:
    cShaderManager* m_savedShaders;
    cTextureManager* m_savedTextures;
    cRender* m_savedRender;
};
} // namespace

TEST(LaserBeamDraw, TheStripCrossesThePictureInTheBeamColour)
{
    // 10.24 x 5.12 x 10.24 world units; the beam runs along +x at height 1, 5 units in.
    cScene scene("room 0 0 0 1024 512 1024\ncontents 2 1\nno sky\nno light\nvis none\n");
    ASSERT_TRUE(scene.m_loaded);
    cBeamPicture picture;
    ASSERT_TRUE(picture.m_ready) << picture.m_r->m_szError;
    const int laser = picture.AddLaserShader();
    ASSERT_GE(laser, 0);

    zrtest::RegisterTestEntityClass(&cObjEntityBeam::s_replicator, &cObjEntityModel::s_replicator,
                                    CreatecObjEntityBeam);
    cClientManager client;
    cObjEntityBeam* beam = static_cast<cObjEntityBeam*>(client.CreateEntity("beam_entity", 0));
    ASSERT_NE(beam, nullptr);
    beam->m_pos = cVector3(0.5f, 1.0f, 5.0f);
    beam->m_angle = cVector3(0.0f, 90.0f, 0.0f);
    beam->Spawn();
    ASSERT_GE(client.AddEntity(beam), 0);
    // The strip takes the slot of the shader named "red_laser" and reaches the far wall.
    EXPECT_EQ(beam->m_nshader, laser);
    EXPECT_NEAR(beam->m_beamTarget.x, 10.24f - 0.01f, 1e-3f);
    // A client's update measures nothing and never trips.
    beam->Update(1.0f / 60.0f);
    EXPECT_FALSE(beam->m_flags & kEntityFlagRemove);

    // The camera one unit before the beam, level with it, looking along +z.
    cCamera camera = picture.m_r->m_camera;
    camera.SetPosition(cVector3(5.0f, 1.0f, 4.0f));
    ASSERT_EQ(picture.m_r->BeginFrame(0xFF000000), 1);
    picture.m_r->SetCamera(&camera);
    beam->Draw();
    picture.m_r->EndFrame(0);
    const std::vector<uint32_t> p = picture.Read();
    ASSERT_EQ(p.size(), size_t(kWidth * kHeight));

    // Without an eye object the beam is red.
    const uint32_t red = cObjEntityBeam::kColourRed;
    EXPECT_EQ(uint32_t(beam->m_color), red);
    int top = kHeight, bottom = -1, other = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const uint32_t c = p[size_t(y * kWidth + x)];
            if (c == red)
                top = std::min(top, y), bottom = std::max(bottom, y);
            else if (c != 0xFF000000u)
                ++other;
        }
    ASSERT_GE(bottom, 0) << "no beam pixel";
    EXPECT_EQ(other, 0);
    // A strip 0.04 high at one unit: a few rows about the middle, none near the edges.
    EXPECT_LE(top, kHeight / 2);
    EXPECT_GE(bottom, kHeight / 2 - 1);
    EXPECT_LE(bottom - top, 24);
    EXPECT_GE(bottom - top, 1);
    // It spans the picture from side to side in the middle row.
    const int row = (top + bottom) / 2;
    for (int x = 0; x < kWidth; x += 8)
        EXPECT_EQ(p[size_t(row * kWidth + x)], red) << x;

    // Removed, it draws nothing.
    beam->m_flags |= kEntityFlagRemove;
    ASSERT_EQ(picture.m_r->BeginFrame(0xFF000000), 1);
    picture.m_r->SetCamera(&camera);
    beam->Draw();
    picture.m_r->EndFrame(0);
    for (uint32_t c : picture.Read())
        ASSERT_EQ(c, 0xFF000000u);
    client.DeleteAllObjects();
}
