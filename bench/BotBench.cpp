// The multiplayer bots side by side with what their frame is made of, in one run:
//  - bot AI frame: 32 bots on an arena (a hall with crates for cover, hint nodes and its path
//    grid), armed with rifles and left to their schedules ("Bot Find Enemy", or "Bot follow and
//    shoot enemy" once they meet), one Update each a server frame (the physics step left out),
//    beside 32 bare cObjCharacter::Update calls on the same bodies, on alternate frames.
//    Target: at most 4 x. "budget_frames" counts the bots' frames that spent the three-search
//    path budget, "fighting_share" the share of bot frames spent in the fight;
//  - sight: GetEntitiesInSight over the full 1024-slot table with 200 live entities, without a
//    level, beside a plain loop over the same slots with the same squared-distance and cone
//    test. Target: at most 1.3 x. With the level, beside the plain loop plus the same
//    EntSeeEnt calls made directly. Target: at most 1.1 x;
//  - look with objectives: Look1 walking to ammunition in "Bot Find Ammo And Defend" over the
//    sight table (an unarmed looker lists four of the six: the weapon kinds wait for a weapon
//    short of rounds), the objective handles given back after each look as the AI frame gives
//    them back, beside GetEntitiesInSight alone with the same range and level. Target: at most
//    1.5 x. "objectives" counts the listed handles;
//    (The footstep row is not written yet: the arena scene's bots have no step sound cached.)
// Each "ratio" counter is our time / the reference's time, measured alternately.
#include "LevelBuilder.h"
#include "ObjectsTestSupport.h"
#include "SideBySide.h"
#include "SoundMaker.h"
#include "app/GameAppFlags.h"
#include "entity/EntityReplicator.h"
#include "game/World.h"
#include "game/WorldLists.h"
#include "game/server/QVServer.h"
#include "model/AnimControl.h"
#include "objects/ai/ObjBot.h"
#include "objects/weapon/ObjWeapons.h"
#include "world/bsp/BspTree.h"
#include "world/path/PathGrid.h"
#include "world/path/PathGridBuilder.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace objtest;

namespace
{
constexpr float kDt = 1.0f / 60.0f;
constexpr int kSightMask = 0x43d;

// A hall of 30 by 30 with a grid of crates for cover and twelve hint nodes.
std::string ArenaText()
{
    std::string text = "room 0 0 0 3000 300 3000\ncontents 2 1\nno sky\nno light\nvis none\n";
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            const int x = 700 + 800 * i, z = 700 + 800 * j;
            text += "crate " + std::to_string(x) + " 0 " + std::to_string(z) + " " +
                    std::to_string(x + 120) + " 120 " + std::to_string(z + 120) + "\n";
        }
    return text;
}

// The server is declared first, so that it goes after the scene whose entities send to it.
struct tBotWorld
{
    std::unique_ptr<cQVServer> m_server;
    std::unique_ptr<cScene> m_scene;
    cBspTree* m_loaded = nullptr;
    std::vector<cObjBot*> m_bots;
    bool m_ready = false;
};

cObjEntityWeapon* Arm(tBotWorld& w, cObjBot* bot)
{
    auto* rifle = dynamic_cast<cObjEntityWeapon*>(CreatecObjEntityWeaponM4());
    if (!rifle)
        return nullptr;
    // Its own thinking waits until the rifle is in its hands.
    bot->m_bDisabled = 1;
    rifle->Spawn();
    bot->AddItem(rifle, 1);
    bot->SwitchToWeapon(bot->GetInventoryCount() - 1, 0);
    for (int i = 0; i < 120 && bot->GetHandWeapon() != rifle; ++i)
        w.m_scene->Frame(kDt);
    bot->m_bDisabled = 0;
    return bot->GetHandWeapon() == rifle ? rifle : nullptr;
}

tBotWorld& BotWorld()
{
    // Kept to the program's end: the scenes' entities outlive the exit's order otherwise.
    static tBotWorld& w = *new tBotWorld;
    if (w.m_scene)
        return w;
    RegisterObjectTestClasses();
    const std::string text = ArenaText();
    w.m_scene = std::make_unique<cScene>(text);
    if (!w.m_scene->m_loaded)
        return w;
    RegisterEntityClasses();
    for (auto files : {soundmake::CharacterSounds(), soundmake::WeaponSounds()})
        for (const tMadeFile& file : files)
        {
            std::string path = file.m_name;
            for (char& c : path)
                if (c == '\\')
                    c = '/';
            w.m_scene->m_files.Write(path, file.m_bytes);
        }
    w.m_scene->m_files.Rescan();
    CreateSoundNameList();
    w.m_server = std::make_unique<cQVServer>();
    g_server = w.m_server.get();
    // The level again with its path grid, loaded as the game loads a level; the scene's tree
    // stays the world the entities live in.
    tLevelDescription d;
    std::string error;
    tBuiltLevel built;
    cLevelBuilder builder;
    if (!ParseLevelDescription(text, d, error) || !builder.Build(d, built, error))
        return w;
    std::vector<uint8_t> bytes = WriteLevel(built);
    cPathGridBuilder grid;
    for (const tLevelAirBox& air : d.m_air)
        grid.AddFloor(air.m_box.m_min.x, air.m_box.m_min.z, air.m_box.m_max.x, air.m_box.m_max.z,
                      air.m_box.m_min.y);
    if (!grid.BuildForLevel(bytes))
        return w;
    w.m_scene->m_files.Write("Bsp/botarena.bsp", std::string(bytes.begin(), bytes.end()));
    w.m_scene->m_files.Rescan();
    cBspTree* sceneTree = g_world;
    g_world = nullptr;
    const int loaded = WorldLoadMap("botarena");
    w.m_loaded = loaded ? g_world : nullptr;
    g_world = sceneTree;
    if (!w.m_loaded || !GetWorldPathGrid())
        return w;
    for (int i = 0; i < 12; ++i)
        w.m_scene->Spawn("info_hintnode",
                         cVector3(3.0f + 8.0f * float(i % 4), 0.0f, 4.0f + 10.0f * float(i / 4)),
                         {{"properties", i < 4 ? "32" : "0"}});
    // 32 bots in a ring, facing the middle, each with a rifle; nobody dies.
    g_aiGodMode = 1;
    cObjBot::SetSkillLevel(0.5f);
    for (int i = 0; i < 32; ++i)
    {
        const float a = float(i) * 6.2831853f / 32.0f;
        cObjBot* bot = w.m_scene->SpawnAs<cObjBot>(
            "obj_Bot", cVector3(15.0f + 11.0f * sinf(a), 0.0f, 15.0f + 11.0f * cosf(a)));
        if (!bot)
            return w;
        bot->m_angle.y = a * 57.29578f + 180.0f;
        if (!Arm(w, bot))
            return w;
        w.m_bots.push_back(bot);
    }
    w.m_scene->Frames(2);
    w.m_ready = true;
    return w;
}

// Keeps every bot's rifle loaded, so that the fight goes on for the whole run.
void Reload(tBotWorld& w)
{
    for (cObjBot* bot : w.m_bots)
        if (cObjEntityWeapon* weapon = bot->GetHandWeapon())
            if (weapon->m_priAmmo && weapon->m_priAmmo->m_ammo < 200)
            {
                weapon->m_priAmmo->m_ammo = 300;
                weapon->CalcTotalAmmo();
            }
}

// The scene's frame without the bots: every other entity, the physics and the links.
void RestOfFrame(tBotWorld& w)
{
    cScene& scene = *w.m_scene;
    for (int i = 0; i < scene.m_manager.m_nEntities; ++i)
    {
        cObjEntity* e = scene.m_manager.m_entities[i];
        if (e && !e->IsEntityKindOf("obj_Bot"))
            e->Update(kDt);
    }
    scene.m_phys.Update(kDt);
    scene.Relink();
}

void BM_BotFrame(benchmark::State& state)
{
    tBotWorld& w = BotWorld();
    if (!w.m_ready)
    {
        state.SkipWithError("the arena or its path grid did not load");
        return;
    }
    double ourTime = 0.0, refTime = 0.0;
    int64_t frames = 0, budget = 0, fighting = 0;
    std::vector<double> ratios;
    for (auto _ : state)
    {
        Reload(w);
        // The bots' frame.
        AdvanceGlobalTime(kDt);
        g_frameTime = kDt;
        cPathGrid::ResetSearchBudget();
        auto start = zrbench::tClock::now();
        for (cObjBot* bot : w.m_bots)
            bot->Update(kDt);
        const double ours = zrbench::Seconds(start);
        budget += cPathGrid::GetSearchesThisFrame() >= 3;
        for (cObjBot* bot : w.m_bots)
            fighting += bot->m_nScheduleCode == SCHED_BOT_FOLLOW_AND_SHOOT_ENEMY;
        RestOfFrame(w);
        // The floor: the same bodies' character update alone, the next frame.
        AdvanceGlobalTime(kDt);
        start = zrbench::tClock::now();
        for (cObjBot* bot : w.m_bots)
            bot->cObjCharacter::Update(kDt);
        const double ref = zrbench::Seconds(start);
        RestOfFrame(w);
        ourTime += ours;
        refTime += ref;
        ++frames;
        if (ref > 0.0)
            ratios.push_back(ours / ref);
    }
    zrbench::SetRatioCounters(state, ourTime, refTime, double(frames), ratios);
    state.counters["budget_frames"] = double(budget);
    state.counters["fighting_share"] = double(fighting) / double(32 * frames);
}
BENCHMARK(BM_BotFrame)->Unit(benchmark::kMicrosecond)->Iterations(600);

// ---------------------------------------------------------------------------------------------
// Sight over the whole table.

struct tSightWorld
{
    std::unique_ptr<cScene> m_scene;
    cObjBot* m_looker = nullptr;
    bool m_ready = false;
};

// The looker at one end of a hall; the table's 1024 slots hold 200 live entities spread over
// them: 120 characters, 60 in front within range and 60 behind, and 80 hint nodes around.
tSightWorld& SightWorld()
{
    // Kept to the program's end: the scenes' entities outlive the exit's order otherwise.
    static tSightWorld& w = *new tSightWorld;
    if (w.m_scene)
        return w;
    RegisterObjectTestClasses();
    w.m_scene = std::make_unique<cScene>(
        "room 0 0 0 6000 600 6000\ncontents 2 1\nno sky\nno light\nvis none\n");
    if (!w.m_scene->m_loaded)
        return w;
    cObjManager& manager = w.m_scene->m_manager;
    w.m_looker = w.m_scene->SpawnAs<cObjBot>("obj_Bot", cVector3(30.0f, 0.0f, 5.0f));
    if (!w.m_looker)
        return w;
    // Fillers next, so that the live ones are spread over the slots.
    std::vector<cObjEntity*> fillers;
    for (int i = 0; i < cObjManager::kSlots; ++i)
    {
        cObjEntity* filler = w.m_scene->Spawn("info_way_point", cVector3(1.0f, 0.0f, 1.0f));
        if (!filler)
            break;
        fillers.push_back(filler);
    }
    w.m_looker->m_bDisabled = 1;
    std::mt19937 random(61);
    std::uniform_real_distribution<float> across(-12.0f, 12.0f), ahead(2.0f, 26.0f);
    int live = 1;
    for (size_t i = 0; i < fillers.size() && live < 200; ++i)
    {
        if (i % 5 != 0)
            continue;
        manager.RemoveEntity2(fillers[i], 1);
        fillers[i] = nullptr;
        const cVector3 front(30.0f + across(random), 0.0f, 5.0f + ahead(random));
        const cVector3 back(30.0f + across(random), 0.0f, 4.0f - ahead(random) * 0.1f);
        cObjEntity* e = live <= 60    ? w.m_scene->Spawn("obj_character", front)
                        : live <= 120 ? w.m_scene->Spawn("obj_character", back)
                                      : w.m_scene->Spawn("info_hintnode", front);
        live += e != nullptr;
    }
    for (cObjEntity* filler : fillers)
        if (filler)
            manager.RemoveEntity2(filler, 1);
    w.m_scene->Frames(2);
    w.m_ready = live == 200;
    return w;
}

// The plain loop of the sight test: squared distance and cone between gun positions, and the
// level's line test when a level is given.
int PlainSight(cObjBot* bot, cObjEntity** out, int maximum, float range, cBspTree* level)
{
    cObjManager* manager = bot->GetObjMgr();
    cVector3 eye;
    bot->GetGunPos(eye);
    const float r = bot->m_angle.y * 0.017453292f;
    const cVector3 facing(sinf(r), 0.0f, cosf(r));
    const float cone = 0.3f - cObjBot::GetSkillLevel();
    const float range2 = range * range;
    int count = 0;
    for (int i = 0; i < manager->m_nEntities && count < maximum; ++i)
    {
        cObjEntity* e = manager->GetEntity(i);
        if (!e || e == bot)
            continue;
        cVector3 gun;
        e->GetGunPos(gun);
        cVector3 to = VectorSubtract(gun, eye);
        if (DotProduct(to, to) > range2)
            continue;
        if (to.Length() > 0.0f)
            to.Normalize();
        if (DotProduct(to, facing) < cone)
            continue;
        if (level && !level->EntSeeEnt(bot, eye, e, gun, kSightMask))
            continue;
        out[count++] = e;
    }
    return count;
}

void Sight(benchmark::State& state, bool withLevel)
{
    tSightWorld& w = SightWorld();
    if (!w.m_ready)
    {
        state.SkipWithError("the sight table was not filled");
        return;
    }
    cBspTree* level = withLevel ? &w.m_scene->m_tree : nullptr;
    cObjEntity* ours[256];
    cObjEntity* theirs[256];
    const int a = w.m_looker->GetEntitiesInSight(ours, 256, 27.5f, level);
    const int b = PlainSight(w.m_looker, theirs, 256, 27.5f, level);
    if (a != b || !std::equal(ours, ours + a, theirs) || a < 30)
    {
        state.SkipWithError("the two sight loops disagree");
        return;
    }
    zrbench::Compare(
        state, 200, 200,
        [&] { benchmark::DoNotOptimize(w.m_looker->GetEntitiesInSight(ours, 256, 27.5f, level)); },
        [&] { benchmark::DoNotOptimize(PlainSight(w.m_looker, theirs, 256, 27.5f, level)); });
    state.counters["seen"] = a;
}
void BM_SightWithoutLevel(benchmark::State& state)
{
    Sight(state, false);
}
void BM_SightWithLevel(benchmark::State& state)
{
    Sight(state, true);
}
BENCHMARK(BM_SightWithoutLevel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SightWithLevel)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------------
// The look with its objectives.

void BM_LookWithObjectives(benchmark::State& state)
{
    tSightWorld& w = SightWorld();
    if (!w.m_ready)
    {
        state.SkipWithError("the sight table was not filled");
        return;
    }
    cObjBot* bot = w.m_looker;
    cBspTree* const savedWorld = g_world;
    g_world = &w.m_scene->m_tree;
    // Walking to ammunition, the task whose looks list objectives.
    bot->ChangeSchedule(bot->GetScheduleById(SCHED_BOT_FIND_AMMO_AND_DEFEND));
    bot->m_nCurrentTask = 1;
    const float range = 20.0f + 15.0f * cObjBot::GetSkillLevel();
    cObjEntity* seen[256];
    auto look = [&]
    {
        // Past the pacing every time: the look itself is what is timed.
        bot->m_fSightTimer = 10.0f;
        bot->m_fBlindTime = 0.0f;
        bot->Look1();
    };
    look();
    const int listed = bot->m_nObjectives;
    bot->ClearObjectives();
    const int inSight = bot->GetEntitiesInSight(seen, 256, range, g_world);
    if (listed < 4 || inSight < 30)
    {
        g_world = savedWorld;
        state.SkipWithError("the look did not list its objectives over 30 entities in sight");
        return;
    }
    zrbench::Compare(
        state, 200, 200,
        [&]
        {
            look();
            bot->ClearObjectives();
        },
        [&] { benchmark::DoNotOptimize(bot->GetEntitiesInSight(seen, 256, range, g_world)); });
    state.counters["objectives"] = listed;
    state.counters["seen"] = inSight;
    bot->ClearEntities();
    g_world = savedWorld;
}
BENCHMARK(BM_LookWithObjectives)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
