// The multiplayer bots side by side with what their frame is made of, in one run:
//  - bot AI frame: 32 bots on an arena (a hall with crates for cover, hint nodes and its path
//    grid), armed with rifles and left to their schedules ("Bot Find Enemy", or "Bot follow and
//    shoot enemy" once they meet), one Update each a server frame (the physics step left out),
//    beside 32 bare cObjCharacter::Update calls on the same bodies, on alternate frames.
//    Target: at most 4 x. "budget_frames" counts the bots' frames that spent the three-search
//    path budget, "fighting_share" the share of bot frames spent in the fight, "shots_per_frame"
//    the rounds the bots fired a frame;
//  - sight: GetEntitiesInSight over the full 1024-slot table with 200 live entities, without a
//    level, beside a plain loop over the same slots with the same squared-distance and cone
//    test. Target: at most 1.3 x. With the level, beside the plain loop plus the same
//    EntSeeEnt calls made directly. Target: at most 1.1 x;
//  - look with objectives: Look1 walking to ammunition in "Bot Find Ammo And Defend" over the
//    sight table (an unarmed looker lists four of the six: the weapon kinds wait for a weapon
//    short of rounds), the objective handles given back after each look as the AI frame gives
//    them back, beside GetEntitiesInSight alone with the same range and level. Target: at most
//    1.5 x. "objectives" counts the listed handles;
//  - footstep: PlayStepSound of a walking bot in a game server's table on a floor with a surface
//    type, beside one bare downward cBspTree::RayHit of length 2 with the same mask and one
//    SvSendPlaySound of the entity form. Target: at most 1.5 x.
// Each "ratio" counter is our time / the reference's time, measured alternately.
#include "BotFrameWorld.h"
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
constexpr float kDt = botframe::kDt;
constexpr int kSightMask = 0x43d;

botframe::cBotFrameWorld& BotWorld()
{
    // Kept to the program's end: the scenes' entities outlive the exit's order otherwise.
    static botframe::cBotFrameWorld& w = *new botframe::cBotFrameWorld(32);
    return w;
}

void BM_BotFrame(benchmark::State& state)
{
    botframe::cBotFrameWorld& w = BotWorld();
    if (!w.Ready())
    {
        state.SkipWithError("the arena or its path grid did not load");
        return;
    }
    double ourTime = 0.0, refTime = 0.0;
    int64_t frames = 0, budget = 0, fighting = 0, shots = 0;
    std::vector<double> ratios;
    for (auto _ : state)
    {
        w.Reload();
        // The bots' frame.
        w.BeginFrame();
        cPathGrid::ResetSearchBudget();
        for (cObjBot* bot : w.m_bots)
            shots -= bot->m_nShotsFired;
        auto start = zrbench::tClock::now();
        for (cObjBot* bot : w.m_bots)
            bot->Update(kDt);
        const double ours = zrbench::Seconds(start);
        for (cObjBot* bot : w.m_bots)
            shots += bot->m_nShotsFired;
        budget += cPathGrid::GetSearchesThisFrame() >= 3;
        for (cObjBot* bot : w.m_bots)
            fighting += bot->m_nScheduleCode == SCHED_BOT_FOLLOW_AND_SHOOT_ENEMY;
        w.RestOfFrame();
        // The floor: the same bodies' character update alone, the next frame.
        AdvanceGlobalTime(kDt);
        start = zrbench::tClock::now();
        for (cObjBot* bot : w.m_bots)
            bot->cObjCharacter::Update(kDt);
        const double ref = zrbench::Seconds(start);
        w.RestOfFrame();
        ourTime += ours;
        refTime += ref;
        ++frames;
        if (ref > 0.0)
            ratios.push_back(ours / ref);
    }
    zrbench::SetRatioCounters(state, ourTime, refTime, double(frames), ratios);
    state.counters["budget_frames"] = double(budget);
    state.counters["fighting_share"] = double(fighting) / double(32 * frames);
    // Each round is a bullet's flight with the bone test of every body it enters: what the
    // fight costs beside the floor.
    state.counters["shots_per_frame"] = double(shots) / double(frames);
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
    int used = 0;
    for (int i = 0; i < cObjManager::kSlots; ++i)
        used += manager.GetEntity(i) != nullptr;
    for (int i = used; i < cObjManager::kSlots; ++i)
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

// ---------------------------------------------------------------------------------------------
// A footstep.

// The server is declared first, so that it goes after the scene whose entities send to it.
struct tStepWorld
{
    std::unique_ptr<cQVServer> m_server;
    std::unique_ptr<cScene> m_scene;
    cObjBot* m_bot = nullptr;
    bool m_ready = false;
};

// A room whose floor has a surface type of its own step group (13, gravel), the footstep files,
// and a bot in the table of a game server, whose sound cache holds the bot's steps.
tStepWorld& StepWorld()
{
    // Kept to the program's end: the scenes' entities outlive the exit's order otherwise.
    static tStepWorld& w = *new tStepWorld;
    if (w.m_scene)
        return w;
    RegisterObjectTestClasses();
    w.m_scene = std::make_unique<cScene>(
        "room 0 0 0 1000 300 1000\ncontents 2 1\nno sky\nno light\nvis none\n", "floor=13");
    if (!w.m_scene->m_loaded)
        return w;
    RegisterEntityClasses();
    for (const tMadeFile& file : soundmake::CharacterSounds())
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
    cQVServer* const savedServer = g_server;
    g_server = w.m_server.get();
    cObjEntity* e = w.m_server->CreateEntity("obj_Bot", 0);
    w.m_bot = dynamic_cast<cObjBot*>(e);
    if (w.m_bot)
        e->m_pos = cVector3(5.0f, 0.0f, 5.0f);
    if (w.m_bot && w.m_server->AddEntity(e) >= 0)
    {
        e->Spawn();
        w.m_bot->m_bDisabled = 1;
        w.m_ready = w.m_bot->m_stepSounds[5][0] >= 0;
    }
    g_server = savedServer;
    return w;
}

void BM_Footstep(benchmark::State& state)
{
    tStepWorld& w = StepWorld();
    if (!w.m_ready)
    {
        state.SkipWithError("the stepping bot or its step sounds are missing");
        return;
    }
    cObjBot* bot = w.m_bot;
    cQVServer* server = w.m_server.get();
    cBspTree* const savedWorld = g_world;
    cQVServer* const savedServer = g_server;
    g_world = &w.m_scene->m_tree;
    g_server = server;
    cVector3 pos;
    bot->GetGunPos(pos);
    pos.y += 0.001f;
    const cVector3 down(0.0f, -1.0f, 0.0f);
    const int sound = bot->m_stepSounds[5][0];
    // One walking step on the floor, as the reference's ray and send make it.
    bot->m_fStepTimer = 1.0f;
    bot->PlayStepSound(0, 0, cVector3(0.0f, 0.0f, 1.0f), 0);
    tRayHit probe;
    if (bot->m_fStepTimer != 0.0f || !g_world->RayHit(pos, down, 2.0f, &probe, 0x635) ||
        probe.m_point.y > 0.01f)
    {
        g_world = savedWorld;
        g_server = savedServer;
        state.SkipWithError("the bot took no step on the floor");
        return;
    }
    constexpr int kBatch = 100;
    double ourTime = 0.0, refTime = 0.0;
    int64_t steps = 0;
    std::vector<double> ratios;
    // What the steps sent is dropped between the batches, outside the timing.
    auto drop = [&]
    {
        server->GetBroadcastStream().Empty();
        server->ClearSoundEvents();
    };
    for (auto _ : state)
    {
        drop();
        auto start = zrbench::tClock::now();
        for (int i = 0; i < kBatch; ++i)
        {
            bot->m_fStepTimer = 1.0f;
            bot->PlayStepSound(0, 0, cVector3(0.0f, 0.0f, 1.0f), 0);
        }
        const double ours = zrbench::Seconds(start);
        drop();
        start = zrbench::tClock::now();
        for (int i = 0; i < kBatch; ++i)
        {
            tRayHit hit;
            if (g_world->RayHit(pos, down, 2.0f, &hit, 0x635))
                benchmark::DoNotOptimize(server->SvSendPlaySound(
                    sound, bot->m_id, cVector3(pos.x, hit.m_point.y + 0.2f, pos.z), 141, 0, 9));
        }
        const double ref = zrbench::Seconds(start);
        ourTime += ours;
        refTime += ref;
        steps += kBatch;
        if (ref > 0.0)
            ratios.push_back(ours / ref);
    }
    drop();
    zrbench::SetRatioCounters(state, ourTime, refTime, double(steps), ratios);
    g_world = savedWorld;
    g_server = savedServer;
}
BENCHMARK(BM_Footstep)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
