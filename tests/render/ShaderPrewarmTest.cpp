// The demo level's shaders, loaded through the real shader and texture managers on the Direct3D
// renderer (llvmpipe), build every GL program their passes need while the load session closes:
// frames that then draw every shader in every way the renderer chooses (fog on and off, light
// map or none, detail passes on and off, animated frames, mesh copies) build nothing more.
#include "RenderTestSupport.h"
#include "ShaderTestSupport.h"
#include "TextureTestSupport.h"

#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "platform/d3d8/D3D8.h"
#include "render/RenderInterface.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "support/GLWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
const char* const kLevelShaders[] = {"wall",        "floor",       "crate",       "door",        "DefaultBSPShader",
                                     "sky_test",    "sky_test_px", "sky_test_py", "sky_test_pz", "sky_test_nx",
                                     "sky_test_ny", "sky_test_nz", "water_test",  "glass",       "A_Invisible"};

struct tLevelVertex
{
    float x, y, z, nx, ny, nz, u, v, lu, lv;
};
} // namespace

TEST(ShaderPrewarm, FramesAfterTheLevelLoadBuildNoProgram)
{
    rendertest::cWorkingFolder folder;
    zrtest::cGLWindow window(160, 120);
    auto* r = new cRenderDX();
    texturetest::SetRenderRecords(*r, 64u << 20);
    r->m_config.nWidth = 160;
    r->m_config.nHeight = 120;
    r->m_caps.bCanRenderWindowed = 1;
    r->m_caps.nMaxSimultaneousTextures = 2;
    cRender* savedRender = render;
    render = r;
    ASSERT_EQ(r->Init(window.Handle()), 1) << r->m_szError;
    cFileManager* savedFiles = g_fileManager;
    auto* files = new cFileManager(".zip", 2, ".kelto");
    files->AddHomeDirectory(ZR_DEMO_DATA);
    g_fileManager = files;
    SetScriptFileReader(ReadGameFile);
    cTextureManager* savedTextures = textureManager;
    textureManager = new cTextureManager();
    const int savedNoDetail = g_noDetailTextures;
    {
        shadertest::cManagerScope shaders(1);
        ASSERT_EQ(shaders->ExecuteScript("Shaders\\level.script"), 1);
        const int before = D3D8GetProgramCompileCount();
        std::vector<int> slots;
        shaders->BeginShadersLoad();
        for (const char* name : kLevelShaders)
        {
            const int slot = shaders->LoadShader(name);
            ASSERT_NE(slot, -1) << name;
            slots.push_back(slot);
        }
        // Models draw copies of level shaders as meshes.
        const int meshWall = shaders->DuplicateBspShader(shaders->GetShaderIndex("wall"));
        const int meshGlass = shaders->DuplicateBspShader(shaders->GetShaderIndex("glass"));
        ASSERT_NE(meshWall, -1);
        ASSERT_NE(meshGlass, -1);
        slots.push_back(meshWall);
        slots.push_back(meshGlass);
        shaders->EndShadersLoad();
        for (int slot : slots)
            ASSERT_TRUE(shaders->GetShader(slot)->m_bOptimised);
        const uint32_t lightTexels[4] = {0xFF808080u, 0xFFA0A0A0u, 0xFF606060u, 0xFFFFFFFFu};
        const int lightMap = textureManager->LoadLightMap(lightTexels, 2, 2);
        ASSERT_NE(lightMap, -1);
        ASSERT_NE(textureManager->GetDXTexture(lightMap), nullptr);
        const int afterLoad = D3D8GetProgramCompileCount();
        // The close built the programs: the test below would see them built by the draws otherwise.
        EXPECT_GT(afterLoad - before, 4);

        // A quad in front of the start-up camera, as the level and the model code hand it over.
        const tLevelVertex quad[4] = {{-1, -1, 4, 0, 0, -1, 0, 1, 0, 1},
                                      {1, -1, 4, 0, 0, -1, 1, 1, 1, 1},
                                      {1, 1, 4, 0, 0, -1, 1, 0, 1, 0},
                                      {-1, 1, 4, 0, 0, -1, 0, 0, 0, 0}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        tMeshVertex mesh[4];
        for (int i = 0; i < 4; ++i)
            mesh[i] = tMeshVertex{quad[i].x, quad[i].y, quad[i].z, quad[i].nx, quad[i].ny, quad[i].nz, quad[i].u, quad[i].v};
        r->m_bLightMap = 1;
        r->m_fFogStart = 1.0f;
        r->m_fFogEnd = 10.0f;
        int frames = 0, meshes = 0;
        for (int slot : slots)
            meshes += shaders->GetShader(slot)->m_nType == SHADER_MESH;
        float time = 0.0f;
        for (int fog = 0; fog < 2; ++fog)
            for (int noDetail = 0; noDetail < 2; ++noDetail)
                for (int withLightMap = 0; withLightMap < 2; ++withLightMap)
                {
                    r->m_bFog = fog;
                    g_noDetailTextures = noDetail;
                    // Three times a quarter of the water's period: the animation steps its frames.
                    for (int step = 0; step < 3; ++step, time += 0.3f)
                    {
                        shaders->Animate(time);
                        ASSERT_EQ(r->BeginFrame(0xFF000000), 1);
                        for (int slot : slots)
                        {
                            const cShader* shader = shaders->GetShader(slot);
                            if (shader->m_nType == SHADER_MESH)
                            {
                                r->DrawMesh(g_identity44, mesh, 4, indices, 6, slot);
                                continue;
                            }
                            r->SetShader(slot, withLightMap ? lightMap : -1);
                            ASSERT_EQ(r->PushDynamicElements(quad, 4, indices, 6, sizeof(tLevelVertex), 0), 6);
                            r->Flush();
                        }
                        // Every shader drew.
                        EXPECT_EQ(r->m_nStatFlushes, int(slots.size()) - meshes);
                        EXPECT_EQ(r->m_nStatMeshTriangles, 2 * meshes);
                        ASSERT_EQ(r->EndFrame(1), 1);
                        ++frames;
                    }
                }
        EXPECT_EQ(frames, 24);
        EXPECT_EQ(meshes, 2);
        EXPECT_EQ(D3D8GetProgramCompileCount(), afterLoad) << "programs built while drawing";
        EXPECT_EQ(r->m_nDiscardedBatches, 0);
        shaders->DeleteAll();
    }
    g_noDetailTextures = savedNoDetail;
    for (int i = 0; i < TEXTUREMANAGER_MAX_TEXTURES; ++i)
        while (textureManager->m_texture[i])
            textureManager->Delete(i);
    delete textureManager;
    textureManager = savedTextures;
    SetScriptFileReader(nullptr);
    g_fileManager = savedFiles;
    delete files;
    r->Close();
    delete r;
    render = savedRender;
}
