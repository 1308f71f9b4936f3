// The model entity's shadow modes and the sun's glare as llvmpipe draws them at 400 x 300,
// against small checked-in golden images (run-length TGA files in tests/objects/data/golden): the
// demo character standing in a room under a sky ceiling with no shadow (mode 0), its blob shadow
// (mode 1) and its shadow projected from the sun through the sky (mode 2); and that sun seen
// through the sky, faded in, with its corona, flare and lens flare. A pixel counts as equal
// within 24 per channel, and at most 0.5 % of a picture's pixels may differ (edges the
// rasteriser rounds either way); a shadow moved, missing or of another mode differs over far
// more. The shadows must also differ from each other where the floor lies under the character.
//
// To make the images again after an intended change of look, run
//   ZR_UPDATE_GOLDEN=1 build-test/tests/test_objects --gtest_filter='WorldLightsGolden.*'
// and look at the written files before committing them.
#include "LevelBuilder.h"
#include "ObjectsTestSupport.h"
#include "TexMaker.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "fx/Shadow.h"
#include "model/AnimControl.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/ObjectVars.h"
#include "objects/level/ObjEntityModel.h"
#include "objects/light/LightDirectional.h"
#include "render/Camera.h"
#include "render/ShaderManager.h"
#include "render/Texture.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "support/PixelRenderer.h"
#include "world/bsp/BspTree.h"
#include "world/bsp/RenderBspServices.h"
#include "world/light/LightEngine.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
constexpr int kWidth = 400, kHeight = 300;

// The character's meshes in one flat colour each (their own shaders need the demo's skins).
const char* const kMeshShaders =
    "local function Flat(r, g, b) BeginShader() BufferType(SHADER_MESH) Cull(SHADER_NONE) "
    "FogDisable() BeginStage() ColorGen(SHADER_VERTEX_LIGHT) MaterialEmissive(r, g, b) EndStage() "
    "EndShader() end\n"
    "function demo_skin() Flat(0.2, 0.6, 0.9) end\n"
    "function demo_helmet() Flat(0.9, 0.8, 0.2) end\n"
    "function demo_visor() Flat(0.9, 0.3, 0.3) end\n";

// The room the pictures are drawn in: the level's geometry for the shadows' rays and cuts, a lamp
// and a sun through the sky ceiling (the light the projected shadow is cast from).
const char* const kRoom = "room 0 0 0 1024 512 1024 sky\n"
                          "texel 32\nvis all\nlight bake\n"
                          "light point 300 400 700 1 1 1 900\n"
                          "light sun 0.3 -0.9 0.3 1 0.95 0.8 0\n";

class WorldLightsGolden : public testing::Test
{
protected:
    void SetUp() override
    {
        m_scene = std::make_unique<objtest::cScene>(kRoom);
        ASSERT_TRUE(m_scene->m_loaded);
        m_savedEngine = g_lightEngine;
        m_savedLightServices = g_bspLightServices;
        m_savedMode = g_shadowMode;
        m_savedMaxShadows = g_rModelMaxShadows;
        m_savedUseLights = rUseLights;
        m_savedDrawLights = rDrawLights;
        // The switches the pictures depend on, at the game's defaults.
        g_rModelMaxShadows = 1;
        rUseLights = 1;
        rDrawLights = 0;
        zrtest::tPixelCaps caps;
        caps.renderToTexture = 1;
        ASSERT_TRUE(m_r.Open(kWidth, kHeight, caps));
        shaderManager->LoadTextures(1);
        // The shaders and their textures come from the demo data; the models from the scene.
        cFileManager* sceneFiles = g_fileManager;
        m_data = std::make_unique<cFileManager>(".zip", 2, ".kelto");
        m_data->AddHomeDirectory(ZR_DEMO_DATA);
        g_fileManager = m_data.get();
        SetScriptFileReader(ReadGameFile);
        for (const char* script : {"Shaders\\renderer.script", "Shaders\\level.script",
                                   "Shaders\\lights.script", "Shaders\\fx.script"})
            ASSERT_EQ(shaderManager->ExecuteScript(script), 1) << script;
        ASSERT_EQ(shaderManager->ExecuteBuffer(kMeshShaders), 1);
        shaderManager->BeginShadersLoad();
        for (const char* name : {"fx_shadow", "fx_lightnf", "fx_lightznf", "fx_moon", "demo_skin",
                                 "demo_helmet", "demo_visor", "TriangleShader"})
            EXPECT_GE(shaderManager->LoadShader(name), 0) << name;
        shaderManager->EndShadersLoad();
        m_r->SetTriangleShader(shaderManager->GetShaderIndex("TriangleShader"));
        InstallRenderBspServices();
        g_lightEngine = &m_engine;
        g_bspLightServices = &m_engine;
        // The scene's level came before this engine: the same level again, with its lights.
        tLevelDescription description;
        tBuiltLevel built;
        cLevelBuilder builder;
        std::string error;
        ASSERT_TRUE(ParseLevelDescription(kRoom, description, error) &&
                    builder.Build(description, built, error))
            << error;
        const std::vector<uint8_t> bytes = WriteLevel(built);
        ASSERT_EQ(
            m_tree.LoadFromMemory(bytes.data(), bytes.size(), BSP_LOAD_ALL & ~BSP_LOAD_LIGHTMAPS),
            1);
        m_tree.Scale(0.01f);
        g_world = &m_tree;
        // Lit as the game's first frame leaves them.
        for (int i = 0; i < m_engine.GetStaticLightCount(); ++i)
            m_engine.TurnOn(i);
        g_fileManager = sceneFiles;
    }
    void TearDown() override
    {
        g_world = &m_scene->m_tree;
        m_tree.Free();
        m_engine.SetMap(nullptr);
        g_lightEngine = m_savedEngine;
        g_bspLightServices = m_savedLightServices;
        g_shadowMode = m_savedMode;
        g_rModelMaxShadows = m_savedMaxShadows;
        rUseLights = m_savedUseLights;
        rDrawLights = m_savedDrawLights;
        RemoveRenderBspServices();
        SetScriptFileReader(nullptr);
        // Ours go first: the scene puts back what was there before it.
        m_r.Close();
        m_scene.reset();
    }

    static cCamera Camera(const cVector3& eye, const cVector3& at)
    {
        cCamera camera;
        camera.SetProjection(75.0f, 0.75f, 1.0f, 0.1f, 100.0f);
        camera.SetTarget(eye, at, cVector3(0.0f, 1.0f, 0.0f));
        return camera;
    }

    // One frame from the camera; the picture, top row first, as 0xAARRGGBB texels.
    texmake::tImage Frame(const cCamera& camera, uint32_t clear, const std::function<void()>& draw)
    {
        m_r->SetCamera(&camera);
        m_r->m_camera.m_nDrawFlags = camera.m_nDrawFlags;
        texmake::tImage image;
        image.width = kWidth;
        image.height = kHeight;
        image.texels = m_r.Frame(clear, draw);
        for (uint32_t& t : image.texels)
            t |= 0xFF000000u;
        return image;
    }

    // The floor as one grey quad a hair under the level's (whose own drawing needs its light-map
    // pages), where the shadows lie.
    void DrawFloor()
    {
        m_r->SetShader(shaderManager->GetShaderIndex("TriangleShader"));
        const uint32_t grey = 0xFF707070u;
        const float y = -0.005f;
        const cVector3 a(0, y, 0), b(10.24f, y, 0), c(10.24f, y, 10.24f), d(0, y, 10.24f);
        // Both windings: seen from above whatever the shader culls.
        for (const auto& [p, q, r] :
             {std::tuple{a, b, c}, std::tuple{a, c, d}, std::tuple{a, c, b}, std::tuple{a, d, c}})
            m_r->DrawTriangle3D(p, q, r, grey);
    }

    // Compares with the stored image (or writes it when asked to).
    void Compare(const char* scene, const texmake::tImage& got)
    {
        const std::string path = std::string(ZR_SOURCE_DIR) + "/tests/objects/data/golden/" +
                                 scene + "_" + std::to_string(kWidth) + ".tga";
        const char* update = getenv("ZR_UPDATE_GOLDEN");
        if (update && *update && *update != '0')
        {
            texmake::tTgaLayout layout;
            layout.rle = true;
            layout.topDown = true;
            const std::vector<uint8_t> bytes = texmake::EncodeTga(got, layout);
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            ASSERT_TRUE(out.good()) << path;
            return;
        }
        const std::string file = zrtest::ReadFileText(path);
        cTexture reader;
        uint32_t* texels = file.empty()
                               ? nullptr
                               : reader.DecodeTga(reinterpret_cast<const uint8_t*>(file.data()),
                                                  file.size(), path.c_str());
        ASSERT_NE(texels, nullptr) << path << " is missing; ZR_UPDATE_GOLDEN=1 makes it";
        const int w = reader.m_nOriginalWidth, h = reader.m_nOriginalHeight;
        std::vector<uint32_t> want(texels, texels + size_t(w) * size_t(h));
        SFREE(texels);
        ASSERT_EQ(w, got.width) << scene;
        ASSERT_EQ(h, got.height) << scene;
        size_t differ = 0, first = SIZE_MAX;
        for (size_t i = 0; i < want.size(); ++i)
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int((got.texels[i] >> shift) & 0xFF) -
                             int((want[i] >> shift) & 0xFF)) > 24)
                {
                    ++differ;
                    first = std::min(first, i);
                    break;
                }
        EXPECT_LE(differ * 200, want.size())
            << scene << ": " << differ << " of " << want.size() << " pixels differ, the first at ("
            << first % size_t(w) << ", " << first / size_t(w) << ")";
    }

    // The mean brightness of a rectangle of the picture (0..765).
    static double Brightness(const texmake::tImage& image, int x0, int y0, int x1, int y1)
    {
        double sum = 0.0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const uint32_t t = image.texels[size_t(y * image.width + x)];
                sum += double(((t >> 16) & 0xFF) + ((t >> 8) & 0xFF) + (t & 0xFF));
            }
        return sum / double((x1 - x0) * (y1 - y0));
    }

    std::unique_ptr<objtest::cScene> m_scene;
    std::unique_ptr<cFileManager> m_data;
    cLightEngine m_engine;
    cBspTree m_tree;
    zrtest::cPixelRenderer m_r;
    cLightEngine* m_savedEngine = nullptr;
    cBspLightServices* m_savedLightServices = nullptr;
    int m_savedMode = 0;
    int m_savedMaxShadows = 1;
    int m_savedUseLights = 1;
    int m_savedDrawLights = 0;
};
} // namespace

TEST_F(WorldLightsGolden, TheCharactersShadowInEachMode)
{
    // The same pose whatever ran before: the model takes its pose from the global clock.
    SetGlobalTime(0.0f);
    auto* owner =
        m_scene->SpawnAs<cObjEntityModel>("model_entity", cVector3(5.0f, 0.0f, 5.0f),
                                          {{"model_name", "objects/models/demo/model.model"}});
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(owner->m_model, nullptr);
    ASSERT_NE(owner->m_model->GetModel(), nullptr);
    // The chest's breathing phase follows how many breathing bones the process made before (the
    // characters of other suites in the same run): the pictures are of the shadows, so the
    // character holds its breath.
    owner->m_model->GetModel()->EnableBreathing(0);
    std::unique_ptr<cShadow> shadow = std::make_unique<cShadow>();
    shadow->Spawn();
    ASSERT_GE(shadow->m_nShader, 0) << "fx_shadow";
    owner->m_shadow = shadow.get();
    const cCamera camera = Camera(cVector3(6.3f, 1.9f, 3.0f), cVector3(5.1f, 0.3f, 5.3f));
    // The model where the entity stands, and the entity's box around it.
    owner->m_model->SetPos(owner->m_pos);
    owner->UpdateAABB();
    ASSERT_EQ(m_engine.GetStaticLightCount(), 2);
    m_engine.LightsOnBound(owner->m_bound);
    EXPECT_EQ(m_engine.GetLightsCount(), 1) << "the sun through the sky ceiling";
    // The level of detail for this eye takes effect at the model's next draw (a model loaded
    // before may keep another): one frame first.
    Frame(camera, 0xFF000000u, [&] { owner->Draw(); });
    texmake::tImage pictures[3];
    for (int mode = 0; mode < 3; ++mode)
    {
        SCOPED_TRACE(mode);
        g_shadowMode = mode;
        shadow->Spawn();
        pictures[mode] = Frame(camera, 0xFF000000u,
                               [&]
                               {
                                   // The level drawn marks the surfaces the projected shadow
                                   // falls on.
                                   m_tree.SetViewCamera(&camera);
                                   m_tree.DrawZones(1, 0);
                                   owner->PrecacheShadow();
                                   DrawFloor();
                                   m_r->Flush();
                                   owner->DrawShadow();
                                   m_r->Flush();
                                   owner->Draw();
                               });
        if (mode == 2)
        {
            EXPECT_GT(owner->m_shadowCount, 0) << "the sun casts the shadow";
        }
        Compare(("shadow_mode" + std::to_string(mode)).c_str(), pictures[mode]);
    }
    // Where the floor meets the character's feet the shadows darken the grey; none without one.
    size_t darker[3] = {0, 0, 0};
    for (int mode = 1; mode < 3; ++mode)
        for (size_t i = 0; i < pictures[0].texels.size(); ++i)
        {
            const uint32_t a = pictures[0].texels[i], b = pictures[mode].texels[i];
            darker[mode] += (b & 0xFF) + 24 < (a & 0xFF);
        }
    EXPECT_GT(darker[1], 200u) << "the blob shadow";
    EXPECT_GT(darker[2], 200u) << "the projected shadow";
    owner->m_shadow = nullptr;
}

TEST_F(WorldLightsGolden, TheSunGlaresThroughTheSkyCeiling)
{
    SetBspSide(0);
    cObjLightDirectional sun;
    sun.m_pos = cVector3(0.0f, 0.0f, 0.0f);
    sun.m_nVisual = 3;
    sun.Spawn();
    ASSERT_EQ(m_tree.m_sunEntity, &sun);
    ASSERT_GE(sun.m_shaderSunFlare, 0);
    // Looking towards the sun (against its direction) from the room's middle.
    cVector3 toSun = VectorScale(sun.m_direction, -1.0f);
    toSun.Normalize();
    const cVector3 eye(5.12f, 1.7f, 5.12f);
    // A little beside the sun (within the lens flare's reach of the centre), so the flare's
    // elements spread along the line through the centre.
    cCamera camera = Camera(eye, VectorAdd(eye, VectorAdd(toSun, cVector3(0.06f, -0.08f, 0.0f))));
    camera.m_nDrawFlags = 1;
    texmake::tImage picture;
    // Faded in over a few frames at 25 Hz.
    for (int frame = 0; frame < 8; ++frame)
    {
        sun.Update(0.04f);
        picture = Frame(camera, 0xFF000000u, [&] { sun.Draw(); });
    }
    EXPECT_EQ(sun.m_glare, 1.0f);
    tGlareScreenSprite lens[8];
    EXPECT_GE(sun.BuildLensFlare(1, lens), 4) << "the lens flare's elements";
    EXPECT_GT(Brightness(picture, 0, 0, kWidth, kHeight), 5.0) << "the glare lights the picture";
    Compare("sun_glare", picture);
    m_tree.SetSunEntity(nullptr);
}
