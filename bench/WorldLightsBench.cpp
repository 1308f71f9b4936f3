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
#include "world/bsp/BspServices.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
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
} // namespace

BENCHMARK_MAIN();
