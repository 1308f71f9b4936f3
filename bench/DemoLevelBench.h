#pragma once
// What the level benchmarks share: the renderer on a hidden window over the built demo data
// (ZR_DEMO_DATA) with the demo level loaded and drawn textured, as the game draws it, and
// cameras placed at random inside the level's zones.
#include "foundation/debug/Log.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "render/Camera.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "world/bsp/BspTree.h"
#include "world/bsp/RenderBspServices.h"
#include "world/light/LightEngine.h"

#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace benchlevel
{
inline LRESULT WindowProcedure(HWND w, UINT m, WPARAM a, LPARAM b)
{
    return DefWindowProcA(w, m, a, b);
}

struct tDemoLevel
{
    HWND m_window = nullptr;
    cRenderDX* m_render = nullptr;
    cBspTree m_tree;
};

// A windowed renderer of the given size (linear filters, colour levels 50, the full-screen gamma
// capability given), the demo's renderer, level and decal shader scripts and then `define`, the
// three debug shaders and then `load` in one load session, and the demo level. Aborts when any
// of it fails.
inline void StartDemoLevel(tDemoLevel& level, const char* className, int width, int height,
                           bool fullScreenGamma, const std::function<void()>& define,
                           const std::function<void()>& load)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SetLogFileName("/dev/null");
    g_fileManager = new cFileManager(".zip", 2, ".kelto");
    g_fileManager->AddHomeDirectory(ZR_DEMO_DATA);
    SetScriptFileReader(ReadGameFile);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WindowProcedure;
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    SetWindowOpenGL(1);
    level.m_window = CreateWindowExA(0, className, "bench", WS_POPUP, 0, 0, width, height, nullptr,
                                     nullptr, nullptr, nullptr);
    cRenderDX* r = level.m_render = new cRenderDX();
    r->m_config = tRenderConfig{0,        width,       height,      0,           1, PF_X8R8G8B8,
                                PF_D24S8, PF_X8R8G8B8, PF_A8R8G8B8, PF_A8R8G8B8, 2, 2,
                                2,        0,           50,          50,          50};
    r->m_caps.bCanRenderWindowed = 1;
    r->m_caps.bHardwareTL = 1;
    r->m_caps.bFullScreenGamma = fullScreenGamma ? 1 : 0;
    r->m_caps.nMaxSimultaneousTextures = 8;
    r->m_caps.nMaxTextureBlendStages = 8;
    r->m_caps.nMaxTextureWidth = r->m_caps.nMaxTextureHeight = 4096;
    r->m_caps.nTextureMemory = 256u << 20;
    render = r;
    if (!r->Init(level.m_window))
        abort();
    textureLoadScale = 0.0f;
    textureManager = new cTextureManager();
    shaderManager = new cShaderManager();
    shaderManager->LoadTextures(1);
    for (const char* script :
         {"Shaders\\renderer.script", "Shaders\\level.script", "Shaders\\decals.script"})
        if (shaderManager->ExecuteScript(script) != 1)
            abort();
    if (define)
        define();
    shaderManager->BeginShadersLoad();
    r->SetLineShader(shaderManager->LoadShader("LineShader"));
    r->SetTriangleShader(shaderManager->LoadShader("TriangleShader"));
    r->SetWireShader(shaderManager->LoadShader("WireShader"));
    if (load)
        load();
    shaderManager->EndShadersLoad();
    InstallRenderBspServices();
    CreateLightEngine();
    if (!level.m_tree.Load("Bsp\\demo.bsp", BSP_LOAD_ALL, 1))
        abort();
    level.m_tree.m_drawMode = 1; // textured, as the game draws it
}

// Cameras at random points of random zones (8 units inside their bounds, in no solid), pitched
// -30..30 degrees and turned at random, always the same ones for a count.
inline std::vector<cCamera> ZoneCameras(cBspTree& tree, size_t count)
{
    std::vector<cCamera> cameras;
    std::mt19937 rng(16);
    while (cameras.size() < count)
    {
        const tBspZone& z = tree.m_zones[rng() % (unsigned)tree.m_zoneCount];
        cVector3 p;
        for (int a = 0; a < 3; ++a)
            p[a] = std::uniform_real_distribution<float>(z.m_bounds.m_min[a] + 8,
                                                         z.m_bounds.m_max[a] - 8)(rng);
        if (tree.GetLeaf(p, 0) < 0 || tree.PointInSolid(p, 1))
            continue;
        cCamera c;
        c.SetProjection(90.0f, 0.75f, 1.0f, 4.0f, 20000.0f);
        c.SetRotation(std::uniform_real_distribution<float>(-30, 30)(rng),
                      std::uniform_real_distribution<float>(0, 360)(rng), 0.0f);
        c.SetPosition(p);
        cameras.push_back(c);
    }
    return cameras;
}
} // namespace benchlevel
