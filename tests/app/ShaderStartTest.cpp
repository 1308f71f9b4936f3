// The shader share of the start on the built demo data: every shader script runs, the renderer's
// shaders load, and a level loaded through the real render services gets its shaders, materials
// and shadow answers from the scripts.
#include "app/FrameWork.h"
#include "app/GameApp.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "render/Render.h"
#include "world/bsp/RenderBspServices.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/Texture.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "support/GLWindow.h"
#include "support/TestSupport.h"
#include "world/bsp/BspTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// Capture is a plain function with no context argument, so it reaches the running test's m_log
// through this pointer. SetUp fills it before the hook is installed and TearDown clears it after
// the hook is gone, so no line is appended to the string of a finished test.
std::string* s_log = nullptr;
int Capture(const char* text)
{
    if (s_log)
        *s_log += text;
    return 1;
}

// The built data folder as the one data home, a shader manager without textures, the log
// captured, all for one test.
class ShaderStart : public testing::Test
{
protected:
    void SetUp() override
    {
        SetLogFileName(m_dir.File("debug.log").c_str());
        s_log = &m_log;
        SetLogHook(Capture);
        // The file manager, like the shader manager below, is a global that other tests in the
        // process share. The old pointer is kept so that TearDown can put it back.
        m_savedFiles = g_fileManager;
        m_files = new cFileManager(".zip", 2, ".kelto");
        m_files->AddHomeDirectory(ZR_DEMO_DATA);
        g_fileManager = m_files;
        SetScriptFileReader(ReadGameFile);
        m_savedShaders = shaderManager;
        shaderManager = new cShaderManager();
        // No render device exists yet, so shaders start without textures. The two tests that bring
        // up a renderer call this again with 1.
        shaderManager->LoadTextures(0);
    }
    // Undoes SetUp roughly backwards. The render services go first, while the shader manager still
    // exists, and the log hook goes late, so that lines written during the deletes still find
    // m_log. The services are removed here even after a test that never installed them or has
    // already removed them.
    void TearDown() override
    {
        RemoveRenderBspServices();
        delete shaderManager;
        shaderManager = m_savedShaders;
        SetScriptFileReader(nullptr);
        g_fileManager = m_savedFiles;
        delete m_files;
        SetLogHook(nullptr);
        s_log = nullptr;
        // The log file lies in m_dir, so logging is pointed elsewhere before the fixture and its
        // folder go.
        SetLogFileName("/dev/null");
    }

    zrtest::TempDir m_dir;
    std::string m_log;
    cFileManager* m_files = nullptr;
    cFileManager* m_savedFiles = nullptr;
    cShaderManager* m_savedShaders = nullptr;
};
}

// A name gives 1 when it is new and 0 when it was already registered since the last Begin. Letter
// case and the kind of slash do not count: "Shaders\level.script" and "SHADERS/Level.Script" are
// one name. A new Begin forgets the earlier names, so the level script gives 1 again.
TEST(FrameWork, ShaderScriptPathsAreRunOnce)
{
    cFrameWork frameWork;
    frameWork.ShaderRegisterBegin();
    EXPECT_EQ(frameWork.ShaderRegisterName("Shaders\\level.script"), 1);
    EXPECT_EQ(frameWork.ShaderRegisterName("SHADERS/Level.Script"), 0);
    EXPECT_EQ(frameWork.ShaderRegisterName("Shaders/test.script"), 1);
    frameWork.ShaderRegisterEnd();
    frameWork.ShaderRegisterBegin();
    EXPECT_EQ(frameWork.ShaderRegisterName("shaders/level.script"), 1);
    frameWork.ShaderRegisterEnd();
}

TEST_F(ShaderStart, EveryScriptRunsAndTheRendererShadersLoad)
{
    cGameApp app;
    try
    {
        // A failing script throws. The catch turns that into a test failure that prints the
        // captured log, which holds more than the bare exception would.
        app.LoadShaderScripts();
    }
    catch (const cBackTraceException&)
    {
        FAIL() << "a shader script failed:\n" << m_log;
    }
    // The archive names the files in its own letter case.
    for (const char* script : {"RENDERER", "LEVEL", "TEST"})
        EXPECT_NE(m_log.find(std::string("Loading shaders : 'SHADERS\\") + script + ".SCRIPT'\n"), std::string::npos)
            << m_log;
    // With a single home folder no script name can turn up twice, so a skip here would mean that
    // the register took two different scripts for one.
    EXPECT_EQ(m_log.find("Skiping shaders"), std::string::npos);
    EXPECT_EQ(shaderManager->m_bNoNameList, 1);
    EXPECT_EQ(shaderManager->m_shaderNameList->Count(), 0);
    EXPECT_EQ(shaderManager->GetState(), 0);
    for (const char* name : {"LineShader", "TriangleShader", "WireShader"})
    {
        // A name that is not loaded gives -1, so the slot is asserted before it is used as an
        // index.
        const int slot = shaderManager->GetShaderIndex(name);
        ASSERT_GE(slot, 0) << name;
        EXPECT_EQ(shaderManager->GetShader(slot)->m_nType, SHADER_FX);
    }
    EXPECT_NE(shaderManager->GetShader(shaderManager->GetShaderIndex("LineShader"))->m_nFlags & SHADER_FLAG_LINE, 0);
    EXPECT_EQ(m_log.find("could not be loaded"), std::string::npos) << m_log;

    // A second home with the same file runs it once.
    m_files->AddHomeDirectory(ZR_DEMO_DATA);
    // The lines of the first run would satisfy or spoil the searches below, so only the second run
    // is left in the log.
    m_log.clear();
    app.LoadShaderScripts();
    EXPECT_NE(m_log.find("Skiping shaders : '"), std::string::npos) << m_log;
    EXPECT_NE(m_log.find("(already found a file with same name)\n"), std::string::npos);

    m_log.clear();
    cGameApp::s_ReportShaders();
    // LoadShaderScripts has run twice, and each run leaves one reference on the shader. The
    // repeated home folder adds none, because its copies are skipped; otherwise the count would be
    // above 2.
    EXPECT_NE(m_log.find("Shader Name \"LineShader\". Reference 2\n"), std::string::npos) << m_log;
}

TEST_F(ShaderStart, TheDemoLevelTakesItsShadersFromTheScripts)
{
    cGameApp app;
    app.LoadShaderScripts();
    // The services must be in place before the level loads, since the load takes its shader slots
    // and shadow answers through them.
    InstallRenderBspServices();
    m_log.clear();
    cBspTree tree;
    ASSERT_EQ(tree.Load("Bsp\\demo.bsp", BSP_LOAD_ALL, 1), 1) << m_log;
    EXPECT_EQ(m_log.find("could not be loaded"), std::string::npos) << m_log;

    std::map<std::string, int> slots;
    for (int i = 0; i < tree.m_shaderCount; ++i)
    {
        EXPECT_GE(tree.m_shaders[i].m_index, 0) << tree.m_shaders[i].m_name;
        // Slots are handed out at load time, so the checks below look them up by the name the
        // level uses.
        slots[tree.m_shaders[i].m_name] = tree.m_shaders[i].m_index;
    }
    for (int i = 0; i < tree.m_modelShaderCount; ++i)
        EXPECT_GE(tree.m_modelShaders[i].m_index, 0) << tree.m_modelShaders[i].m_name;
    // An assertion and not an expectation, because the loop reads six faces through this pointer.
    ASSERT_NE(tree.m_sky, nullptr);
    for (int f = 0; f < 6; ++f)
    {
        const int slot = tree.m_sky[f].m_shader;
        ASSERT_GE(slot, 0) << f;
        EXPECT_EQ(shaderManager->SkyShader(slot), 0x100);
        EXPECT_EQ(shaderManager->CastShadows(slot), 0);
    }
    const std::map<std::string, int> materials = {{"wall", 2}, {"floor", 1}, {"glass", 3}};
    for (const auto& [name, material] : materials)
    {
        // Indexing the map with a missing name would insert slot 0 and quietly test some other
        // shader, so presence is asserted first.
        ASSERT_TRUE(slots.count(name)) << name;
        EXPECT_EQ(g_bspRenderServices->GetMaterial(slots[name]), material) << name;
    }
    ASSERT_TRUE(slots.count("A_Invisible"));
    EXPECT_EQ(g_bspRenderServices->CastShadows(slots["A_Invisible"]), 0);
    EXPECT_EQ(g_bspRenderServices->CastShadows(slots["wall"]), 1);
    // A brush with an invisible side casts no shadow.
    int unshadowed = 0;
    // The comparison turns the masked flag into 0 or 1, so the sum counts brushes whatever bit the
    // flag uses.
    for (int b = 0; b < tree.m_brushCount; ++b)
        unshadowed += (tree.m_brushes[b].m_flags & BSP_BRUSH_NO_SHADOW) != 0;
    EXPECT_GT(unshadowed, 0);

    // Freeing the level gives every reference back.
    const int loaded = shaderManager->GetShadersCount();
    tree.Free();
    EXPECT_LT(shaderManager->GetShadersCount(), loaded);
    // The level held the last reference to "wall", so it disappears with the level. "LineShader"
    // stays, because the reference from the script run is still held.
    EXPECT_EQ(shaderManager->GetShaderIndex("wall"), -1);
    EXPECT_GE(shaderManager->GetShaderIndex("LineShader"), 0);
}

TEST_F(ShaderStart, OnTheRendererGlassAndWaterSortAsTranslucent)
{
    // Direct3D shaders need the device: a renderer on a hidden window.
    zrtest::cGLWindow window(320, 240);
    cRenderDX* device = new cRenderDX();
    // The values are positional and must follow the field order of tRenderConfig. The 320 and 240
    // match the hidden window.
    device->m_config = tRenderConfig{0, 320, 240, 0, 1, PF_X8R8G8B8, PF_D24S8, PF_X8R8G8B8, PF_A8R8G8B8,
                                     PF_A8R8G8B8, 1, 1, 0, 0, 50, 50, 50};
    device->m_caps.bCanRenderWindowed = 1;
    device->m_caps.bHardwareTL = 1;
    cRender* saved = render;
    render = device;
    ASSERT_EQ(device->Init(window.Handle()), 1) << device->m_szError;
    shaderManager->m_nState = 0;
    shaderManager->LoadTextures(1);
    {
        // The inner block destroys the application and the level before the shaders are deleted
        // and the device is closed.
        cGameApp app;
        app.LoadShaderScripts();
        InstallRenderBspServices();
        cBspTree tree;
        ASSERT_EQ(tree.Load("Bsp\\demo.bsp", BSP_LOAD_ALL, 1), 1);
        // Starting at -1 makes a level without one of these shaders fail the assertions below
        // instead of testing slot 0.
        int glass = -1, water = -1;
        for (int i = 0; i < tree.m_shaderCount; ++i)
        {
            if (!strcmp(tree.m_shaders[i].m_name, "glass"))
                glass = tree.m_shaders[i].m_index;
            if (!strcmp(tree.m_shaders[i].m_name, "water_test"))
                water = tree.m_shaders[i].m_index;
        }
        ASSERT_GE(glass, 0);
        ASSERT_GE(water, 0);
        // The same blend value is expected of both see-through shaders, while the plain wall gives
        // 0.
        EXPECT_EQ(g_bspRenderServices->GetBlend(glass), 0x6);
        EXPECT_EQ(g_bspRenderServices->GetBlend(water), 0x6);
        EXPECT_EQ(g_bspRenderServices->GetBlend(shaderManager->GetShaderIndex("wall")), 0);
        // Brushes with a glass side are translucent, and glass where they are one pane.
        int translucent = 0, panes = 0;
        for (int b = 0; b < tree.m_brushCount; ++b)
        {
            translucent += (tree.m_brushes[b].m_flags & BSP_BRUSH_TRANSLUCENT) != 0;
            panes += (tree.m_brushes[b].m_flags & BSP_BRUSH_GLASS) != 0;
        }
        EXPECT_GT(translucent, 0);
        EXPECT_GT(panes, 0);
        // The glass surfaces are drawn after the opaque ones.
        for (int k = 0; k < tree.m_drawOrderCount; ++k)
        {
            // The draw order holds surface indices, and each surface holds an index into the
            // level's shader table, so a position is resolved to a name in two steps. m_opaqueEnd
            // is the first position after the opaque part: if it were 40, a wall could stand at 39
            // at the latest and glass at 40 at the earliest.
            const tBspSurface& surface = tree.m_surfaces[tree.m_drawOrder[k]];
            const char* name = tree.m_shaders[surface.m_shader].m_name;
            if (!strcmp(name, "glass"))
            {
                EXPECT_GE(k, tree.m_opaqueEnd);
            }
            else if (!strcmp(name, "wall"))
            {
                EXPECT_LT(k, tree.m_opaqueEnd);
            }
        }
        tree.Free();
    }
    // The shaders were loaded on this device, so they are deleted while it is still open. TearDown
    // deletes the manager only later, when the device is gone.
    shaderManager->DeleteAll();
    device->Close();
    delete device;
    render = saved;
}

TEST_F(ShaderStart, TheLevelShadersReadTheirTexturesWithNoRefusal)
{
    // The real texture manager on a renderer: every texture the level's scripts name is read
    // from the built data, the level's light maps are made, and nothing is refused.
    zrtest::cGLWindow window(320, 240);
    cRenderDX* device = new cRenderDX();
    device->m_config = tRenderConfig{0, 320, 240, 0, 1, PF_X8R8G8B8, PF_D24S8, PF_X8R8G8B8, PF_A8R8G8B8,
                                     PF_A8R8G8B8, 1, 1, 0, 0, 50, 50, 50};
    device->m_caps.bCanRenderWindowed = 1;
    device->m_caps.bHardwareTL = 1;
    cRender* saved = render;
    render = device;
    ASSERT_EQ(device->Init(window.Handle()), 1) << device->m_szError;
    // Set after Init and before the texture manager is made: 64 shifted left by 20 is 67,108,864.
    device->m_caps.nTextureMemory = 64u << 20;
    cTextureManager* savedTextures = textureManager;
    // The real manager has to stand before textures are switched on, so that the shaders loaded
    // from here on find it.
    textureManager = new cTextureManager();
    shaderManager->LoadTextures(1);
    {
        cGameApp app;
        app.LoadShaderScripts();
        InstallRenderBspServices();
        m_log.clear();
        cBspTree tree;
        ASSERT_EQ(tree.Load("Bsp\\demo.bsp", BSP_LOAD_ALL, 1), 1) << m_log;
        // Every shader of the level script, the ones the level does not name too.
        shaderManager->BeginShadersLoad();
        std::vector<int> loaded;
        for (const char* name : {"wall", "floor", "crate", "door", "sky_test", "sky_test_px", "sky_test_py",
                                 "sky_test_pz", "sky_test_nx", "sky_test_ny", "sky_test_nz", "water_test", "glass",
                                 "A_Invisible"})
        {
            // Each call may take a further reference on a shader the level already holds. The
            // slots are collected so that exactly these loads can be undone before the level is
            // freed.
            loaded.push_back(shaderManager->LoadShader(name));
            EXPECT_GE(loaded.back(), 0) << name;
        }
        shaderManager->EndShadersLoad();
        // The log was cleared before the level load, so this covers both that load and the batch
        // above.
        EXPECT_EQ(m_log.find("Error '"), std::string::npos) << m_log;
        EXPECT_EQ(m_log.find("could not be loaded"), std::string::npos) << m_log;

        for (const char* file : {"wall", "floor", "crate", "door", "sky_test_px", "sky_test_py", "sky_test_pz",
                                 "sky_test_nx", "sky_test_ny", "sky_test_nz", "water0", "water1", "water2", "water3",
                                 "glass"})
        {
            // These are file names, not shader names, which is why the list has water0 to water3
            // but no water_test or A_Invisible.
            const std::string name = std::string("Textures\\") + file + ".tga";
            const int slot = textureManager->GetTextureIndex(name.c_str());
            ASSERT_GE(slot, 0) << name;
            EXPECT_TRUE(textureManager->GetTexture(slot)->IsLoaded()) << name;
            EXPECT_NE(textureManager->GetDXTexture(slot), nullptr) << name;
        }
        int minimum = 0, maximum = 0;
        textureManager->GetAlphaMinMax(textureManager->GetTextureIndex("Textures\\glass.tga"), &minimum, &maximum);
        // Both ends are 96, so the glass has one even alpha, about 0.38 of 255. The variables
        // start at 0, so a call that wrote nothing would fail here.
        EXPECT_EQ(minimum, 96);
        EXPECT_EQ(maximum, 96);
        EXPECT_EQ(shaderManager->GetShader(shaderManager->GetShaderIndex("glass"))->GetBlend(), 0x6);
        // The level's light maps are the texture manager's.
        EXPECT_GT(textureManager->m_nLightMaps, 0);

        // The loads above were only expected to succeed, not asserted, so the list can hold a
        // negative slot, which must not be deleted.
        for (const int slot : loaded)
            if (slot >= 0)
                shaderManager->DeleteShader(slot);
        tree.Free();
        // The light maps belong to the level, so none may outlive it.
        EXPECT_EQ(textureManager->m_nLightMaps, 0);
    }
    shaderManager->DeleteAll();
    // Done here and not left to TearDown, so that the services are gone before the texture manager
    // is.
    RemoveRenderBspServices();
    // One Delete need not empty a slot, so it is repeated until the entry is null. This comes
    // before the device closes, as the textures were made on it.
    for (int i = 0; i < TEXTUREMANAGER_MAX_TEXTURES; ++i)
        while (textureManager->m_texture[i])
            textureManager->Delete(i);
    delete textureManager;
    textureManager = savedTextures;
    // This global is not saved beforehand, so it is set to 0 for whichever test runs next.
    textureLoadScale = 0.0f;
    device->Close();
    delete device;
    render = saved;
}
