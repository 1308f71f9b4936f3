// The lights' costs on the demo level (tools/levelbuild/demo.lvl, built in-process), beside
// their references in the same run:
//  - dynamic light on the light maps: UpdateLight of an omni light of radius 3 in the first
//    room, walking the surfaces of its leaves drawn this frame; at least 5 x faster than a plain
//    walk over every surface of the level with the same overlap tests and arithmetic (the
//    light's own surface step): ratio at most 0.2, and the lit-surface records of both
//    identical (else the run stops with an error).
//  - model lights: LightsUpdate and LightsLinkBsp of a model entity with 8 bone lights in a built
//    room; at most 3 x reading the 8 bone lights alone (position, orientation and fields).
//  - rules frame: the game rules' update with a due Survival check over the server's table of
//    64 players and 500 other entities; at most 1.5 x a loop over the same table counting the
//    entities by comparing their class script names.
//  - glare: 256 point lights of visual 1 in view of the real renderer on llvmpipe (640 x 480),
//    each updated at 25 Hz and drawing its coronas, flare and lens flare, the visibility ray due
//    on one light in five a frame; at most 2.5 x the same count of bare DrawPointSprite and
//    DrawSprite calls with fixed arguments (the sprites the lights built once, faded in).
//  - 3D cone: DrawCone3D of a spot with 24 faces; at most 2 x pushing a prebuilt cone of 72
//    vertices and 288 indices. Two rows: the camera still (/0) and moving a millimetre at
//    every draw (/1), which makes the spot build its cone again each time.
//  Both drawing rows empty the renderer's queue without drawing after each frame on both sides:
//  what is compared is the work of the CPU (llvmpipe's filling of the same pixels, timed on the
//  calling thread or not, would only blur the ratio).
// Counters: "us" ours, "ref_us" the reference, "ratio" (and "ratio_median") ours / reference.
#include "ArrayLightMaps.h"
#include "LampModel.h"
#include "LevelBuilder.h"
#include "ObjectsTestSupport.h"
#include "SideBySide.h"
#include "entity/EntityReplicator.h"
#include "game/server/QVServer.h"
#include "model/BoneLight.h"
#include "model/ModelData.h"
#include "objects/level/GameRules.h"
#include "objects/level/ObjEntityModel.h"
#include "objects/light/LightDynamic.h"
#include "objects/light/LightPointSpot.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "support/GLWindow.h"
#include "world/bsp/BspServices.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The lit-surface records of this frame by surface (the two walks meet the surfaces in
// different orders).
std::map<int, std::vector<int32_t>> LitRecords(const cLightEngine& engine)
{
    std::map<int, std::vector<int32_t>> out;
    for (int i = 0; i < engine.GetLitSurfaceCount(); ++i)
    {
        const tLitSurface& s = engine.GetLitSurface(i);
        std::vector<int32_t>& values = out[s.m_surface];
        for (int k = 0; k < s.m_lightCount; ++k)
        {
            const tLitLight& l = s.m_lights[k];
            values.insert(values.end(), {l.m_index, l.m_s, l.m_t, l.m_inner, l.m_outer, l.m_red,
                                         l.m_green, l.m_blue});
        }
    }
    return out;
}

void BM_DynamicLightOnTheLightMaps(benchmark::State& state)
{
    RegisterEntityClasses();
    InstallBspEntityServices();
    benchlight::cArrayTextures pages;
    cLightEngine engine;
    cBspTree tree;
    g_bspRenderServices = &pages;
    g_bspLightServices = &engine;
    tLevelDescription d;
    std::string error;
    std::ifstream in(std::string(ZR_SOURCE_DIR) + "/tools/levelbuild/demo.lvl");
    std::stringstream text;
    text << in.rdbuf();
    tBuiltLevel built;
    cLevelBuilder builder;
    if (!ParseLevelDescription(text.str(), d, error) || !builder.Build(d, built, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::vector<uint8_t> bytes = WriteLevel(built);
    if (tree.LoadFromMemory(bytes.data(), bytes.size(), BSP_LOAD_ALL & ~BSP_LOAD_SHADERS) != 1)
    {
        state.SkipWithError("the demo level did not load");
        return;
    }
    tree.Scale(0.01f);
    cBspTree* savedWorld = g_world;
    cLightEngine* savedEngine = g_lightEngine;
    const int savedSide = GetBspSide();
    g_world = &tree;
    g_lightEngine = &engine;
    SetBspSide(1);
    engine.SetMap(&tree);

    // An omni light of radius 3 over the first room's floor, linked and drawn from its leaf.
    auto* light = static_cast<cObjLightDynamic*>(CreatecObjLightDynamic());
    light->m_pos = cVector3(2.0f, 0.6f, 1.8f);
    light->m_radius = 3.0f;
    light->m_color = 0x00C08040;
    light->m_bSpot = 0;
    light->m_bTurnedOn = 1;
    light->Spawn();
    light->UpdateAABB();
    tree.UpdateEntity(light);
    tree.DrawFromLeaf(tree.GetLeaf(light->m_pos, 0));

    // A new frame's lit list, as the engine's apply step leaves it: the surfaces lit last time
    // forget their entries (else a stale entry reads as "lit already").
    auto newFrame = [&]
    {
        for (int i = 0; i < engine.GetLitSurfaceCount(); ++i)
            tree.m_surfaces[engine.GetLitSurface(i).m_surface].m_litEntry[0] = -1;
        engine.ClearDynamicLights();
    };
    // Ours: the light's update. The reference: its surface step over every surface, after the
    // engine's slot as the update takes it.
    auto ours = [&]
    {
        newFrame();
        light->UpdateLight();
    };
    auto reference = [&]
    {
        newFrame();
        light->m_lightObj = engine.AddDynamicLight(0);
        const float colour[4] = {0xC0 / 255.0f, 0x80 / 255.0f, 0x40 / 255.0f, 0.0f};
        engine.SetDynamicLight(light->m_lightObj, light->m_pos, light->m_radius, colour);
        for (int s = 0; s < tree.m_surfaceCount; ++s)
            light->LightSurface(s);
    };
    ours();
    const std::map<int, std::vector<int32_t>> ourRecords = LitRecords(engine);
    reference();
    const std::map<int, std::vector<int32_t>> refRecords = LitRecords(engine);
    if (ourRecords.empty() || ourRecords != refRecords)
        state.SkipWithError("the lit-surface records differ from the plain walk's (or are none)");
    else
        zrbench::Compare(state, 20, 20, ours, reference);
    state.counters["lit_surfaces"] = double(ourRecords.size());

    newFrame();
    tree.ClearEntity(light);
    light->InternalRelease();
    engine.SetMap(nullptr);
    g_world = savedWorld;
    g_lightEngine = savedEngine;
    SetBspSide(savedSide);
    tree.Free();
    g_bspRenderServices = nullptr;
    g_bspLightServices = nullptr;
}
BENCHMARK(BM_DynamicLightOnTheLightMaps)->Unit(benchmark::kMicrosecond);
void BM_ModelLights(benchmark::State& state)
{
    objtest::cScene scene("room 0 0 0 1024 512 1024\ncontents 2 1\nno sky\nvis none\n");
    cLightEngine engine;
    cLightEngine* savedEngine = g_lightEngine;
    cBspLightServices* savedServices = g_bspLightServices;
    g_lightEngine = &engine;
    g_bspLightServices = &engine;
    engine.SetMap(&scene.m_tree);
    // A lamp model of eight omni bone lights in a row a unit over its root.
    objtest::WriteLampModel(
        scene.m_files, "lamp8",
        {"lamp0", "lamp1", "lamp2", "lamp3", "lamp4", "lamp5", "lamp6", "lamp7"});
    auto* owner =
        dynamic_cast<cObjEntityModel*>(scene.Spawn("model_entity", cVector3(5.0f, 0.0f, 5.0f)));
    if (owner)
        owner->SetModel("objects/test/lamp8.model");
    if (!owner || !owner->m_model || owner->m_model->GetLightCount() != 8 ||
        owner->m_lightCount != 8)
    {
        state.SkipWithError("the lamp model has not its eight lights");
    }
    else
    {
        for (int i = 0; i < 8; ++i)
            objtest::LightUp(owner->m_model->GetLight(i));
        owner->m_lifeTime = 10.0;
        float sink = 0.0f;
        zrbench::Compare(
            state, 50, 50,
            [&]
            {
                owner->LightsUpdate();
                owner->LightsLinkBsp();
            },
            [&]
            {
                for (int i = 0; i < 8; ++i)
                {
                    cBoneLight* b = owner->m_model->GetLight(i);
                    cVector3 p, o;
                    b->GetPosition(p);
                    b->GetOrientation(o);
                    sink += p.x + p.y + p.z + o.x + o.y + o.z + b->m_intensity + b->m_color.x +
                            b->m_color.y + b->m_color.z + b->m_hotspot + b->m_falloff +
                            b->m_radius + b->m_attenStart + b->m_nearAttenStart +
                            b->m_nearAttenEnd + float(b->m_lightKind);
                }
                benchmark::DoNotOptimize(sink);
            });
    }
    engine.SetMap(nullptr);
    g_lightEngine = savedEngine;
    g_bspLightServices = savedServices;
}
BENCHMARK(BM_ModelLights)->Unit(benchmark::kMicrosecond);
void BM_RulesFrame(benchmark::State& state)
{
    objtest::RegisterObjectTestClasses();
    cQVServer server;
    cQVServer* savedServer = g_server;
    g_server = &server;
    // 64 players among 500 others of the level's kinds, spread over the table.
    const char* const others[] = {"trigger_multiple", "obj_movable", "light_point_radial",
                                  "info_way_point", "obj_door"};
    int players = 0, made = 0;
    while (players < 64 || made - players < 500)
    {
        const bool player = players < 64 && made % 9 == 0;
        cObjEntity* e = server.CreateEntity(player ? "obj_player" : others[made % 5], 0);
        if (!e || server.AddEntity(e) < 0)
        {
            state.SkipWithError("the table did not take the entities");
            g_server = savedServer;
            return;
        }
        players += player;
        ++made;
    }
    cObjGameRules* rules = server.GetGameRules();
    rules->m_nGameType = GAMETYPE_SURVIVAL;
    rules->m_bGameOver = 0;
    zrbench::Compare(
        state, 50, 50,
        [&]
        {
            rules->m_time = 0.0f;
            rules->m_checkTimer = 0.0f;
            rules->Update(1.0f / 60.0f);
        },
        [&]
        {
            int n = 0;
            for (int i = 0; i < server.m_nEntities; ++i)
                if (cObjEntity* e = server.GetEntity(i))
                {
                    const char* name = e->GetReplicator()->m_scriptName;
                    n += strcmp(name, "obj_player") == 0 || strcmp(name, "obj_Bot") == 0;
                }
            benchmark::DoNotOptimize(n);
        });
    int counted = 0;
    for (int i = 0; i < server.m_nEntities; ++i)
        if (cObjEntity* e = server.GetEntity(i))
            counted += e->IsEntityKindOf("obj_player");
    state.counters["players"] = counted;
    state.counters["game_over"] = rules->m_bGameOver;
    server.DeleteAllObjects();
    g_server = savedServer;
}
BENCHMARK(BM_RulesFrame)->Unit(benchmark::kMicrosecond);

// The real renderer on a hidden 640 x 480 window whose queue is emptied without drawing, with
// one additive glare shader of no texture (the glare's shaders differ only in their stages).
class cQueueOnlyDX : public cRenderDX
{
public:
    void Flush() override { DiscardQueue(); }
};

class cGlareScreen
{
public:
    cGlareScreen() : m_window(640, 480)
    {
        m_savedRender = render;
        m_savedShaders = shaderManager;
        m_savedTextures = textureManager;
        shaderManager = &m_shaders;
        textureManager = &m_textures;
        m_r = std::make_unique<cQueueOnlyDX>();
        m_r->m_config = tRenderConfig{
            0,           640, 480, 0, 1, PF_X8R8G8B8, PF_D24S8, PF_X8R8G8B8, PF_A8R8G8B8,
            PF_A8R8G8B8, 1,   1,   0, 0, 50,          50,       50};
        m_r->m_caps.bCanRenderWindowed = 1;
        m_r->m_caps.bHardwareTL = 1;
        m_r->m_caps.nMaxSimultaneousTextures = 8;
        render = m_r.get();
        m_ready = m_r->Init(m_window.Handle()) == 1;
        const char* script = "function glare_bench()\n"
                             "  BeginShader() BufferType(SHADER_FX) ZWriteDisable()\n"
                             "  BeginStage() ColorGen(SHADER_VERTEX_COLOR) EndStage()\n"
                             "  BeginBlend(SHADER_BLEND) SrcBlend(SHADER_SRCALPHA)\n"
                             "  DestBlend(SHADER_ONE) EndBlend() EndShader()\n"
                             "end\n";
        if (m_ready && m_shaders.ExecuteBuffer(script) == 1)
        {
            m_shaders.BeginShadersLoad();
            m_shader = m_shaders.LoadShader("glare_bench");
            m_shaders.EndShadersLoad();
        }
        m_ready = m_ready && m_shader >= 0;
    }
    ~cGlareScreen()
    {
        if (m_r->d3dd)
            m_r->Close();
        m_r.reset();
        render = m_savedRender;
        shaderManager = m_savedShaders;
        textureManager = m_savedTextures;
    }
    cGlareScreen(const cGlareScreen&) = delete;
    cGlareScreen& operator=(const cGlareScreen&) = delete;

    // The camera at the eye looking along +z, 90 degrees wide, in view mode 1 (lens flares).
    void Look(const cVector3& eye)
    {
        cCamera camera = m_r->m_camera;
        camera.SetProjection(90.0f, 0.75f, 1.0f, 0.1f, 1000.0f);
        camera.SetRotation(0.0f, 0.0f, 0.0f);
        camera.SetPosition(eye);
        m_r->SetCamera(&camera);
        m_r->m_camera.m_nDrawFlags = 1;
    }

    zrtest::cGLWindow m_window;
    cShaderManager m_shaders;
    cTextureManager m_textures;
    std::unique_ptr<cQueueOnlyDX> m_r;
    int m_shader = -1;
    bool m_ready = false;

private:
    cRender* m_savedRender;
    cShaderManager* m_savedShaders;
    cTextureManager* m_savedTextures;
};

// The light's shaders all the one glare shader.
void UseShader(cObjLightPointRadial& light, int shader)
{
    light.m_shaderLight = light.m_shaderLightZ = light.m_shaderLight2 = shader;
    light.m_shaderSunFlare = light.m_shaderSunHalo = light.m_shaderMoon = shader;
    light.m_shaderVolume = light.m_shaderNoTexture = light.m_shaderGrayDrop = shader;
}

// Whether the level and the renderer are up; the eye placed when they are.
bool Ready(benchmark::State& state, const objtest::cScene& scene, cGlareScreen& screen,
           const cVector3& eye)
{
    if (!scene.m_loaded || !screen.m_ready)
    {
        state.SkipWithError("no level or no renderer");
        return false;
    }
    screen.Look(eye);
    return true;
}

void BM_Glare(benchmark::State& state)
{
    // 20.48 x 5.12 x 20.48; the eye near the south wall, the lamps a 16 x 16 sheet 14 ahead.
    objtest::cScene scene("room 0 0 0 2048 512 2048\ncontents 2 1\nno sky\nno light\nvis none\n");
    cGlareScreen screen;
    if (!Ready(state, scene, screen, cVector3(10.24f, 2.5f, 1.0f)))
        return;
    constexpr int kLights = 256;
    constexpr float kFrame = 0.04f; // 25 Hz: a light's 0.2 s ray is due every fifth frame
    std::vector<std::unique_ptr<cObjLightPointRadial>> lights;
    for (int i = 0; i < kLights; ++i)
    {
        auto light = std::make_unique<cObjLightPointRadial>();
        light->m_pos = cVector3(3.0f + 0.9f * float(i % 16), 1.0f + 0.2f * float(i / 16), 15.0f);
        light->m_nVisual = 1;
        light->m_radius = 1.0f;
        light->m_color = 0xFFFFE0C0;
        light->m_lightObj = -1;
        UseShader(*light, screen.m_shader);
        // Staggered so one light in five casts its ray in any frame.
        light->m_visTestTimer = kFrame * float(i % 5);
        lights.push_back(std::move(light));
    }
    auto frame = [&]
    {
        for (auto& light : lights)
        {
            light->Update(kFrame);
            light->Draw();
        }
        render->Flush();
    };
    // Faded in: every lamp seen and at full glare.
    for (int i = 0; i < 20; ++i)
        frame();
    // The reference's fixed arguments: the sprites each lamp builds now.
    std::vector<tGlarePointSprite> points;
    std::vector<tGlareScreenSprite> screens;
    int rays = 0;
    for (auto& light : lights)
    {
        tGlarePointSprite p[16];
        tGlareScreenSprite s[32];
        const int corona = light->BuildCoronas(0, p);
        points.insert(points.end(), p, p + corona);
        const int flare = light->BuildFlare(0, p);
        points.insert(points.end(), p, p + flare);
        const int lens = light->BuildLensFlare(0, s);
        screens.insert(screens.end(), s, s + lens);
        rays += light->m_glare == 1.0f;
    }
    if (rays != kLights || points.empty() || screens.empty())
    {
        state.SkipWithError("the lamps are not all faded in with their glare");
        return;
    }
    std::vector<tGlareScreenSprite> work = screens;
    zrbench::Compare(state, 5, 5, frame,
                     [&]
                     {
                         for (const tGlarePointSprite& p : points)
                             render->DrawPointSprite(p.m_pos, p.m_size, p.m_rotation, p.m_colour,
                                                     p.m_uv, p.m_shader);
                         // DrawSprite writes the clipped rectangles back.
                         std::copy(screens.begin(), screens.end(), work.begin());
                         for (tGlareScreenSprite& s : work)
                             render->DrawSprite(s.m_rect, s.m_uv, s.m_shader, s.m_colour);
                         render->Flush();
                     });
    state.counters["point_sprites"] = double(points.size());
    state.counters["screen_sprites"] = double(screens.size());
}
BENCHMARK(BM_Glare)->Unit(benchmark::kMicrosecond);

void BM_Cone3D(benchmark::State& state)
{
    objtest::cScene scene("room 0 0 0 1024 512 1024\ncontents 2 1\nno sky\nno light\nvis none\n");
    cGlareScreen screen;
    if (!Ready(state, scene, screen, cVector3(5.12f, 1.5f, 1.0f)))
        return;
    cObjLightPointSpot spot;
    spot.m_pos = cVector3(5.5f, 4.0f, 6.0f);
    spot.m_direction = cVector3(-0.2f, -1.0f, 0.3f);
    spot.m_direction.Normalize();
    spot.m_nConeFaces = 24;
    spot.m_lightObj = -1;
    spot.m_color = 0xFFFFE0C0;
    // The view cosine as drawing works it out for this camera, so that the rings have colours.
    spot.UpdateSpotDot(render->m_camera.m_vPos, render->m_camera.m_vDir);
    UseShader(spot, screen.m_shader);
    // The prebuilt cone: this frame's arrays as the spot builds them.
    const int faces = spot.BuildCone3D(render->m_camera.m_vPos);
    std::vector<tRenderVertex> vertices(spot.m_coneVertices, spot.m_coneVertices + 3 * faces);
    std::vector<uint16_t> indices(spot.m_coneIndices, spot.m_coneIndices + 12 * faces);
    if (faces != 24 || vertices.size() != 72 || indices.size() != 288)
    {
        state.SkipWithError("the cone has not 24 faces");
        return;
    }
    const int shader = screen.m_shader;
    // Moving: the camera steps back and forth by a millimetre at every draw on both sides, so
    // the spot builds its cone (vertices, distances, colours) at every call.
    const bool moving = state.range(0) == 1;
    cVector3& eye = render->m_camera.m_vPos;
    const cVector3 still = eye;
    int step = 0;
    auto move = [&]
    {
        if (moving)
            eye.x = still.x + ((++step & 1) ? 0.001f : 0.0f);
    };
    zrbench::Compare(
        state, 200, 200,
        [&]
        {
            move();
            spot.DrawCone3D();
            render->Flush();
        },
        [&]
        {
            move();
            render->SetShader(shader);
            render->PushDynamicElements(vertices.data(), int(vertices.size()), indices.data(),
                                        int(indices.size()), int(sizeof(tRenderVertex)),
                                        RENDER_SPACE_WORLD);
            render->Flush();
        });
    eye = still;
    state.SetLabel(moving ? "camera moving: built at every draw" : "camera still");
}
BENCHMARK(BM_Cone3D)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
