// The AI side by side with the queries it is made of, in one run:
//  - a think step: 64 AIs at difficulty 2 (a look every 0.1 s), each with 20 characters in range
//    and 15 heard events a frame, locomotion idle and no path search; the reference makes the
//    same looks (squared distance, cone, the level's line test over the entity table) and the
//    same HearSound calls in a flat loop. Target: at most 1.3 x;
//  - sight: Look over 256 perceivable characters beside a brute-force loop over the entity table
//    with the same three tests in the same order. Target: at most 1.2 x;
//  - schedule changes: GetScheduleById + ChangeSchedule + GetNextTask beside a copy of two words
//    from a constant table. Target: at most 4 x, with no allocation;
//  - a category sound: PlaySound with its budget and voice choice beside SvSendPlaySound of the
//    same index. Target: at most 1.2 x.
//  - walking AIs: 64 AIs with destinations across the demo level (one AI to a room, each walk
//    to a goal of its own in a room near, a new one at each end), 600 frames of their stuck
//    window, destination and walk (the physics step left out) beside the same requests'
//    FindSolution and ContinueSolution calls made directly with the same search budget (every
//    call, a search past the budget included) on a copy of the level and its grid of their own,
//    each frame's calls replayed in the next frame before and after the AIs' turn in turn.
//    Target: at most 1.2 x;
//  - probes: the four direction probes, the dodge's choice and the step-aside side test beside
//    the same RayHit calls (a probe and its ground rays) made directly. Target: at most 1.2 x;
//  - cover search: FindCoverHintNode among 200 hint nodes and 200 other entities within 50 units
//    beside a brute-force loop over the entity table with the same sphere, visibility and line
//    tests. Target: at most 1.3 x;
//  - human actor: 16 actors walking the path grid, each round a loop of four way points of its
//    own, one update each a frame, beside 16 path walkers on the same way points. Target: at
//    most 3 x.
// Each "ratio" counter is our time / the reference's time, measured alternately.
//
// The level is built in-process by the level builder; the models are the model maker's; the
// scene is the character tests' own, beside a game server whose entity table holds everything.
// The locomotion rows run on the demo level (tools/levelbuild/demo.lvl) with its path grid.
#include "LevelBuilder.h"
#include "ObjectsTestSupport.h"
#include "BenchServerScene.h"
#include "SideBySide.h"
#include "SoundMaker.h"
#include "app/GameAppFlags.h"
#include "game/World.h"
#include "game/WorldLists.h"
#include "game/server/QVServer.h"
#include "model/AnimControl.h"
#include "objects/ai/ObjBaseAI.h"
#include "objects/ai/ObjHintNode.h"
#include "objects/ai/ObjHumanActor.h"
#include "objects/character/PathWalker.h"
#include "world/bsp/BspTree.h"
#include "world/path/PathGrid.h"
#include "world/path/PathGridBuilder.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace objtest;

namespace
{
const char* const kHall = "room 0 0 0 6000 600 6000\ncontents 2 1\nno sky\nno light\nvis none\n";
constexpr float kDt = 1.0f / 60.0f;

struct tAiWorld
{
    std::unique_ptr<cScene> m_scene;
    std::unique_ptr<cQVServer> m_server;
    std::vector<cObjBaseAI*> m_thinkers;
    std::vector<cObjEntity*> m_crowd;
    cObjBaseAI* m_looker = nullptr;
    cObjEntity* m_player = nullptr;

    cObjEntity* Add(const char* scriptName, const cVector3& pos, float yaw)
    {
        return zrbench::AddToServerAndScene(*m_server, m_scene->m_tree, scriptName, pos, yaw);
    }
};

tAiWorld& World()
{
    static tAiWorld w;
    if (w.m_scene)
        return w;
    w.m_scene = std::make_unique<cScene>(kHall);
    for (const tMadeFile& file : soundmake::AiSounds())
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
    // The think step's AIs: a row of 64 facing +z, with 20 plain characters in front of them
    // (in range and in the cone of every one of them).
    for (int i = 0; i < 64; ++i)
    {
        auto* ai = static_cast<cObjBaseAI*>(
            w.Add("obj_baseai", cVector3(10.0f + 0.6f * float(i), 0.0f, 10.0f), 0.0f));
        ai->SetDifficultyLevel(2);
        w.m_thinkers.push_back(ai);
    }
    for (int i = 0; i < 20; ++i)
        w.m_crowd.push_back(
            w.Add("obj_character", cVector3(20.0f + 1.2f * float(i), 0.0f, 30.0f), 180.0f));
    w.m_player = w.Add("obj_player", cVector3(30.0f, 0.0f, 20.0f), 180.0f);
    // The looker stands apart, facing 256 characters spread in front of it.
    w.m_looker = static_cast<cObjBaseAI*>(w.Add("obj_baseai", cVector3(30.0f, 0.0f, 40.0f), 0.0f));
    for (int i = 0; i < 256; ++i)
        w.Add("obj_character",
              cVector3(21.0f + 1.2f * float(i % 16), 0.0f, 44.0f + 1.2f * float(i / 16)), 180.0f);
    return w;
}

// The three tests of a look, over the entity table, in the same order.
int BruteSight(cObjBaseAI* ai, float range, cObjEntity** out, int maximum)
{
    cObjManager* manager = ai->GetObjMgr();
    cVector3 eye;
    ai->GetGunPos(eye);
    const cVector3 dir = ai->GetViewDirectionFull();
    const float range2 = range * range;
    int count = 0;
    for (int i = 0; i < manager->m_nEntities && count < maximum; ++i)
    {
        cObjEntity* e = manager->GetEntity(i);
        if (!e || e == ai || !(e->m_flags & 0x10))
            continue;
        cVector3 gun;
        e->GetGunPos(gun);
        cVector3 d = VectorSubtract(gun, eye);
        if (DotProduct(d, d) > range2)
            continue;
        const float length = d.Length();
        if (length > 0.0f)
            d = VectorScale(d, 1.0f / length);
        if (!(DotProduct(d, dir) > g_aiFov))
            continue;
        if (!g_world->EntSeeEnt(ai, eye, e, gun, 0x233))
            continue;
        out[count++] = e;
    }
    return count;
}

void BM_ThinkStep(benchmark::State& state)
{
    tAiWorld& w = World();
    cQVServer& server = *w.m_server;
    std::vector<float> refTimers(w.m_thinkers.size());
    for (size_t i = 0; i < w.m_thinkers.size(); ++i)
        refTimers[i] = w.m_thinkers[i]->m_fLookTimer;
    const float reaction = w.m_thinkers[0]->GetReactionTime();
    auto events = [&]
    {
        server.ClearSoundEvents();
        for (int k = 0; k < 15; ++k)
            server.AddSoundEvent(3, cVector3(20.0f + float(k), 1.0f, 14.0f), w.m_player->m_id, 0);
    };
    cObjEntity* seen[cObjBaseAI::kMaxSeen];
    tSoundEvent heard[15];
    zrbench::Compare(
        state, 1, 1,
        [&]
        {
            events();
            for (cObjBaseAI* ai : w.m_thinkers)
            {
                ai->m_fFrameTime = kDt;
                ai->RunAI();
                ai->m_fFrameTime = 0.0f;
            }
        },
        [&]
        {
            events();
            int total = 0;
            for (size_t i = 0; i < w.m_thinkers.size(); ++i)
            {
                cObjBaseAI* ai = w.m_thinkers[i];
                refTimers[i] += kDt;
                if (refTimers[i] >= reaction)
                {
                    refTimers[i] = 0.0f;
                    total += BruteSight(ai, ai->m_fSightRange, seen, cObjBaseAI::kMaxSeen);
                }
                cVector3 ear;
                ai->GetGunPos(ear);
                total += server.HearSound(ear, heard, 15);
            }
            benchmark::DoNotOptimize(total);
        });
}
BENCHMARK(BM_ThinkStep)->Iterations(600)->Unit(benchmark::kMicrosecond);

void BM_Sight(benchmark::State& state)
{
    tAiWorld& w = World();
    cObjBaseAI* ai = w.m_looker;
    cObjEntity* seen[cObjBaseAI::kMaxSeen];
    ai->Look(ai->m_fSightRange);
    cObjEntity* probe[cObjBaseAI::kMaxSeen];
    if (ai->m_nSeenEntities != BruteSight(ai, ai->m_fSightRange, probe, 256) ||
        ai->m_nSeenEntities < 128)
    {
        state.SkipWithError("the looker sees other characters than the loop, or too few");
        return;
    }
    zrbench::Compare(
        state, 4, 4,
        [&]
        {
            ai->Look(ai->m_fSightRange);
            benchmark::DoNotOptimize(ai->m_nSeenEntities);
        },
        [&] { benchmark::DoNotOptimize(BruteSight(ai, ai->m_fSightRange, seen, 256)); });
    state.counters["seen"] = double(ai->m_nSeenEntities);
}
BENCHMARK(BM_Sight)->Iterations(500)->Unit(benchmark::kMicrosecond);

void BM_ScheduleChange(benchmark::State& state)
{
    tAiWorld& w = World();
    cObjBaseAI* ai = w.m_thinkers[0];
    struct tTwoWords
    {
        const void* m_tasks;
        uint32_t m_mask;
    };
    static const tTwoWords kTable[30] = {};
    volatile tTwoWords sink = {};
    int code = 0;
    zrbench::Compare(
        state, 1000, 1000,
        [&]
        {
            code = code % 30 + 1;
            ai->ChangeSchedule(ai->GetScheduleById(code));
            ai->GetNextTask();
        },
        [&]
        {
            code = code % 30 + 1;
            sink.m_tasks = kTable[code - 1].m_tasks;
            sink.m_mask = kTable[code - 1].m_mask;
        });
}
BENCHMARK(BM_ScheduleChange)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_CategorySound(benchmark::State& state)
{
    tAiWorld& w = World();
    cObjBaseAI* ai = w.m_thinkers[1];
    ai->m_nAge = 30;
    ai->m_nSex = 1;
    const int index = ai->m_soundCategories[7][1].m_sounds[0];
    if (index < 0)
    {
        state.SkipWithError("the chase sounds did not load");
        return;
    }
    cVector3 gun;
    ai->GetGunPos(gun);
    zrbench::Compare(
        state, 64, 64,
        [&]
        {
            ai->m_fCategoryTimer[7] = 3.0f;
            g_aiSoundUsed[7] = 0;
            ai->PlaySound(7);
        },
        [&] { benchmark::DoNotOptimize(w.m_server->SvSendPlaySound(index, gun, 100, 0, 0)); });
}
BENCHMARK(BM_CategorySound)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------------
// Locomotion on the demo level.

struct tWalkWorld
{
    std::unique_ptr<cScene> m_scene;
    std::unique_ptr<cQVServer> m_server;
    cBspTree* m_loaded = nullptr;
    // The walking AIs' reference searches a copy of the level and its grid of its own, so that
    // its calls find in the caches what their own earlier calls left there, as the AIs' do, and
    // not the data that the AIs' same calls of the frame before have just read.
    cBspTree* m_refLevel = nullptr;
    cPathGrid* m_refGrid = nullptr;
    std::vector<tAABB> m_rooms;     // world units, floors at m_min.y
    std::vector<size_t> m_walkRooms; // the rooms the walkers start and end their walks in
    std::vector<cObjBaseAI*> m_walkers;
    std::vector<cObjEntity*> m_goals;
    cObjBaseAI* m_prober = nullptr;
    cObjBaseAI* m_coverer = nullptr;
    bool m_ready = false;
};

// A point on a room's floor, half a unit clear of its walls.
cVector3 FloorPoint(const tAABB& room, std::mt19937& random, float lift)
{
    std::uniform_real_distribution<float> x(room.m_min.x + 0.5f, room.m_max.x - 0.5f);
    std::uniform_real_distribution<float> z(room.m_min.z + 0.5f, room.m_max.z - 0.5f);
    const float px = x(random);
    return cVector3(px, room.m_min.y + lift, z(random));
}

float Area(const tAABB& room)
{
    return (room.m_max.x - room.m_min.x) * (room.m_max.z - room.m_min.z);
}

// A floor point with bare floor for half a unit around it: no crate, no step, where a body can
// stand and a goal can be reached.
cVector3 ClearFloorPoint(const tAABB& room, std::mt19937& random, float lift)
{
    const cVector3 down(0.0f, -1.0f, 0.0f);
    const float offsets[5][2] = {{0, 0}, {0.5f, 0.5f}, {-0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}};
    cVector3 p;
    for (int tries = 0; tries < 100; ++tries)
    {
        p = FloorPoint(room, random, lift);
        bool bare = true;
        for (const auto& o : offsets)
        {
            tRayHit hit;
            const cVector3 above(p.x + o[0], room.m_min.y + 2.0f, p.z + o[1]);
            bare = bare && g_world->RayHit(above, down, 3.0f, &hit, 0x43D) &&
                   std::fabs(hit.m_point.y - room.m_min.y) < 0.05f;
        }
        if (bare)
            break;
    }
    return p;
}

// A walker's next goal: a unit above bare floor in another walkers' room whose middle is at
// most two rooms' steps from the point, so that walks take seconds and end within the row's
// frames; over the walks the goals go all across the level.
cVector3 GoalNear(const tWalkWorld& w, const cVector3& from, std::mt19937& random)
{
    std::vector<size_t> near;
    for (size_t i : w.m_walkRooms)
    {
        const tAABB& room = w.m_rooms[i];
        const bool inside = from.x >= room.m_min.x && from.x <= room.m_max.x &&
                            from.z >= room.m_min.z && from.z <= room.m_max.z;
        const float dx = 0.5f * (room.m_min.x + room.m_max.x) - from.x;
        const float dz = 0.5f * (room.m_min.z + room.m_max.z) - from.z;
        if (!inside && dx * dx + dz * dz <= 16.0f * 16.0f)
            near.push_back(i);
    }
    if (near.empty())
        near = w.m_walkRooms;
    std::uniform_int_distribution<size_t> pick(0, near.size() - 1);
    return ClearFloorPoint(w.m_rooms[near[pick(random)]], random, 1.0f);
}

tWalkWorld& WalkWorld()
{
    static tWalkWorld w;
    if (w.m_scene)
        return w;
    std::ifstream in(std::string(ZR_SOURCE_DIR) + "/tools/levelbuild/demo.lvl");
    // The rain wants the renderer's shaders, which the server's world does without.
    std::stringstream text;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("rain ", 0) != 0)
            text << line << '\n';
    w.m_scene = std::make_unique<cScene>(text.str());
    if (!w.m_scene->m_loaded)
        return w;
    CreateSoundNameList();
    if (!g_server)
    {
        w.m_server = std::make_unique<cQVServer>();
        g_server = w.m_server.get();
    }
    // The level again, with its path grid, loaded as the game loads a level; the scene's tree
    // stays the world the entities live in (both are made from the same text).
    tLevelDescription d;
    std::string error;
    tBuiltLevel built;
    cLevelBuilder builder;
    if (!ParseLevelDescription(text.str(), d, error) || !builder.Build(d, built, error))
        return w;
    std::vector<uint8_t> bytes = WriteLevel(built);
    cPathGridBuilder grid;
    for (const tLevelAirBox& air : d.m_air)
        if (air.m_kind != LEVEL_WATER)
        {
            grid.AddFloor(air.m_box.m_min.x, air.m_box.m_min.z, air.m_box.m_max.x,
                          air.m_box.m_max.z, air.m_box.m_min.y);
            if (air.m_kind == LEVEL_ROOM && air.m_box.m_max.x - air.m_box.m_min.x >= 300.0f &&
                air.m_box.m_max.z - air.m_box.m_min.z >= 300.0f)
                w.m_rooms.push_back(tAABB{VectorScale(air.m_box.m_min, 0.01f),
                                          VectorScale(air.m_box.m_max, 0.01f)});
        }
    grid.AddTouchingDoorways();
    if (!grid.BuildForLevel(bytes))
        return w;
    w.m_scene->m_files.Write("Bsp/aidemo.bsp", std::string(bytes.begin(), bytes.end()));
    w.m_scene->m_files.Rescan();
    cBspTree* sceneTree = g_world;
    g_world = nullptr;
    const int loaded = WorldLoadMap("aidemo");
    w.m_loaded = loaded ? g_world : nullptr;
    g_world = sceneTree;
    if (!w.m_loaded || !GetWorldPathGrid() || w.m_rooms.size() < 4)
        return w;
    w.m_refLevel = new cBspTree();
    if (!w.m_refLevel->LoadFromMemory(bytes.data(), bytes.size(),
                                      BSP_LOAD_WORLD | BSP_LOAD_VIS | BSP_LOAD_PATH))
        return w;
    w.m_refLevel->Scale(0.01f);
    w.m_refGrid = new cPathGrid();
    if (!w.m_refGrid->LoadFromLevel(w.m_refLevel))
        return w;
    w.m_refGrid->SetBSP(w.m_refLevel);
    // The prober and the cover seeker stand in the middle of the largest room.
    size_t largest = 0;
    for (size_t i = 0; i < w.m_rooms.size(); ++i)
        if (Area(w.m_rooms[i]) > Area(w.m_rooms[largest]))
            largest = i;
    const tAABB& proberRoom = w.m_rooms[largest];
    const cVector3 middle(0.5f * (proberRoom.m_min.x + proberRoom.m_max.x), proberRoom.m_min.y,
                          0.5f * (proberRoom.m_min.z + proberRoom.m_max.z));
    // The walkers' rooms: those on the ground floor, apart from the prober's.
    for (size_t i = 0; i < w.m_rooms.size(); ++i)
        if (i != largest && w.m_rooms[i].m_min.y < 0.5f)
            w.m_walkRooms.push_back(i);
    if (w.m_walkRooms.size() < 64)
        return w;
    // 64 walkers, one to a room (bodies placed together stand jammed for good), each with a
    // goal of its own in a room near its own.
    std::mt19937 random(60);
    std::vector<size_t> starts = w.m_walkRooms;
    std::shuffle(starts.begin(), starts.end(), random);
    for (int i = 0; i < 64; ++i)
    {
        const cVector3 at = ClearFloorPoint(w.m_rooms[starts[size_t(i)]], random, 0.0f);
        auto* ai = w.m_scene->SpawnAs<cObjBaseAI>("obj_baseai", at);
        cObjEntity* goal = w.m_scene->Spawn("info_hintnode", GoalNear(w, at, random));
        if (!ai || !goal)
            return w;
        ai->m_bDisabled = 1;
        w.m_walkers.push_back(ai);
        w.m_goals.push_back(goal);
    }
    w.m_prober = w.m_scene->SpawnAs<cObjBaseAI>("obj_baseai", middle);
    w.m_coverer =
        w.m_scene->SpawnAs<cObjBaseAI>("obj_baseai", VectorAdd(middle, cVector3(1.0f, 0, 1.0f)));
    if (!w.m_prober || !w.m_coverer)
        return w;
    w.m_prober->m_bDisabled = 1;
    w.m_coverer->m_bDisabled = 1;
    // 200 hint nodes and 200 other entities within 50 units of the cover seeker, in the rooms.
    int nodes = 0, others = 0;
    std::uniform_int_distribution<size_t> pick(0, w.m_rooms.size() - 1);
    for (int tries = 0; tries < 100000 && (nodes < 200 || others < 200); ++tries)
    {
        const tAABB& room = w.m_rooms[pick(random)];
        const cVector3 p = FloorPoint(room, random, 1.0f);
        if (VectorSubtract(p, w.m_coverer->m_pos).Length() > 49.0f)
            continue;
        if (nodes < 200)
            nodes += w.m_scene->Spawn("info_hintnode", p, {{"properties", "32"}}) != nullptr;
        else
            others += w.m_scene->Spawn("info_way_point", p) != nullptr;
    }
    if (nodes < 200 || others < 200)
        return w;
    w.m_scene->Frames(2);
    w.m_ready = true;
    return w;
}

// The scene's frame without the locomotion under measure: the clock, the given entities' own
// updates left to the caller, every other entity's update, the physics and the links.
void PhysicsFrame(tWalkWorld& w, const std::vector<cObjEntity*>& skip)
{
    cScene& scene = *w.m_scene;
    AdvanceGlobalTime(kDt);
    g_frameTime = kDt;
    for (int i = 0; i < scene.m_manager.m_nEntities; ++i)
    {
        cObjEntity* e = scene.m_manager.m_entities[i];
        if (e && std::find(skip.begin(), skip.end(), e) == skip.end())
            e->Update(kDt);
    }
    scene.m_phys.Update(kDt);
    scene.Relink();
}

// What an AI asked of the grid in one frame, replayed on the reference's own request.
struct tGridCall
{
    size_t m_ai;
    bool m_find;
    cVector3 m_start, m_goal;
    int m_flags;
    bool m_untimed; // made outside the measured turn (a step aside's search)
    // What the AI's request held after the call, for the check that the reference's own copy of
    // the grid and the level gives the same answers.
    int m_pathCount, m_primaryCount;
    uint32_t m_pathHash;
};

// The nodes of a request's path, folded (FNV-1a).
uint32_t PathHash(const tPathRequest& r)
{
    uint32_t h = 2166136261u;
    for (int i = 0; r.m_path && i < r.m_pathCount; ++i)
        h = (h ^ uint32_t(r.m_path[i])) * 16777619u;
    return h;
}

void BM_WalkingAIs(benchmark::State& state)
{
    tWalkWorld& w = WalkWorld();
    if (!w.m_ready)
    {
        state.SkipWithError("the demo level or its path grid did not load");
        return;
    }
    cPathGrid* grid = w.m_refGrid;
    const size_t n = w.m_walkers.size();
    std::vector<tPathRequest> refs(n);
    std::vector<tGridCall> calls;
    calls.reserve(4 * n);
    for (size_t i = 0; i < n; ++i)
        w.m_walkers[i]->SetCurrentDestination(w.m_goals[i], 1.0f);
    std::mt19937 random(59);
    double ourTime = 0.0, refTime = 0.0;
    int64_t gridCalls = 0, arrivals = 0, failures = 0, asideFrames = 0;
    std::vector<double> ratios;
    // What each AI's request held before its turn, and what the frame's turns gave, so that the
    // timed loop holds the AIs' own calls alone: one clock reading each side a frame, as the
    // reference is timed (a reading per AI would cost more than a turn of the AI it measures).
    struct tBefore
    {
        const int32_t* m_path;
        const int32_t* m_primary;
        int m_leg, m_count;
        int m_flags;
        int32_t m_firstNode; // the path's first node, while the request holds the mark instead
    };
    // A search always writes the flags it was given into the request (and nothing reads them
    // back), so a value no caller passes shows whether the AI's turn searched, even a search past
    // the frame's budget that leaves the request as it was.
    constexpr int kNotSearched = 0x7A5E0000;
    // A continuation past the budget only writes the node it stands on as a one-node path, which
    // may be the path the request held already; a node no path holds in its first place shows
    // that it was written. The AI reads its path only after a call of the grid has written it.
    constexpr int32_t kNotWritten = -0x7A5E0000;
    std::vector<tBefore> before(n);
    std::vector<int> searchesBefore(n), searchesAfter(n), statuses(n);
    auto snapshot = [&](size_t i)
    {
        tPathRequest& r = w.m_walkers[i]->m_pathRequest;
        before[i] = {r.m_path, r.m_primaryPath, r.m_legIndex, r.m_pathCount, r.m_flags, 0};
        r.m_flags = kNotSearched;
        if (r.m_path && r.m_pathCount >= 1)
        {
            before[i].m_firstNode = r.m_path[0];
            r.m_path[0] = kNotWritten;
        }
        searchesBefore[i] = searchesAfter[i] = cPathGrid::GetSearchesThisFrame();
    };
    // What the AI asked of the grid since its snapshot, as the reference replays it: a search
    // from the AI's gun position toward the goal it was given, or a continuation of the walk,
    // which passes no flags.
    auto record = [&](size_t i, const cVector3& goal, bool untimed, std::vector<tGridCall>& out)
    {
        cObjBaseAI* ai = w.m_walkers[i];
        tPathRequest& r = ai->m_pathRequest;
        const tBefore& b = before[i];
        const bool find = r.m_flags != kNotSearched;
        if (!find)
            r.m_flags = b.m_flags;
        // The same block with the mark still in place was not written by any call.
        const bool marked = b.m_path && b.m_count >= 1 && r.m_path == b.m_path;
        const bool written = marked && r.m_path[0] != kNotWritten;
        const bool asked = find || written || r.m_path != b.m_path ||
                           r.m_primaryPath != b.m_primary || r.m_legIndex != b.m_leg ||
                           r.m_pathCount != b.m_count || searchesAfter[i] != searchesBefore[i];
        if (marked && !written)
            r.m_path[0] = b.m_firstNode;
        if (!asked)
            return;
        cVector3 from;
        ai->GetGunPos(from);
        out.push_back({i, find, from, goal, find ? r.m_flags : 0, untimed, r.m_pathCount,
                       r.m_primaryCount, PathHash(r)});
    };
    // The step aside of a bumped AI, as its update makes it before its think step (and instead
    // of it while the step lasts); outside the measure on both sides, the searches it makes
    // included, which the reference replays untimed in their place. 1 while the AI steps aside.
    std::vector<tGridCall> asides;
    asides.reserve(n);
    auto makeWay = [&](size_t i)
    {
        cObjBaseAI* ai = w.m_walkers[i];
        const cVector3 goal = ai->m_vPathGoal;
        // The searches counted are the AI's own: the AIs before it in the frame searched too.
        searchesBefore[i] = cPathGrid::GetSearchesThisFrame();
        const int stepping = ai->MakeWay(ai->m_bMakeWayKeepFacing);
        if (!stepping)
        {
            ai->m_bMakingWay = 0;
            ai->m_bSteppingAside = 0;
        }
        searchesAfter[i] = cPathGrid::GetSearchesThisFrame();
        record(i, goal, true, asides);
        snapshot(i);
        return stepping;
    };
    constexpr int kSteppingAside = 3;
    // The reference replays a frame's calls on its own requests, with the budget of a frame.
    std::vector<char> checked(n);
    int64_t mismatches = 0;
    auto replay = [&](const std::vector<tGridCall>& frameCalls)
    {
        cPathGrid::ResetSearchBudget();
        double time = 0.0;
        auto begin = zrbench::tClock::now();
        for (const tGridCall& call : frameCalls)
        {
            if (call.m_untimed)
                time += zrbench::Seconds(begin);
            tPathRequest& r = refs[call.m_ai];
            if (call.m_find)
            {
                r.m_start = call.m_start;
                r.m_goal = call.m_goal;
                r.m_height = -1.0f;
                benchmark::DoNotOptimize(
                    grid->FindSolution(&r, w.m_walkers[call.m_ai], nullptr, call.m_flags));
            }
            else if (r.m_primaryCount > 0)
                benchmark::DoNotOptimize(
                    grid->ContinueSolution(&r, w.m_walkers[call.m_ai], nullptr, call.m_flags));
            if (call.m_untimed)
                begin = zrbench::tClock::now();
        }
        time += zrbench::Seconds(begin);
        // Each AI's last call of the frame left its request as the reference's now stands.
        checked.assign(n, 0);
        for (auto call = frameCalls.rbegin(); call != frameCalls.rend(); ++call)
        {
            if (checked[call->m_ai])
                continue;
            checked[call->m_ai] = 1;
            const tPathRequest& r = refs[call->m_ai];
            mismatches += r.m_pathCount != call->m_pathCount ||
                          r.m_primaryCount != call->m_primaryCount ||
                          PathHash(r) != call->m_pathHash;
        }
        return time;
    };
    // A frame's calls are replayed in the next frame, before the AIs' turn in one frame and after
    // it in the next: the side that runs right after the physics step finds the caches as that
    // left them, so neither side always does.
    std::vector<tGridCall> pending;
    pending.reserve(4 * n);
    double pendingOurs = 0.0;
    int64_t frame = 0;
    for (auto _ : state)
    {
        calls.clear();
        asides.clear();
        double ref = 0.0;
        const bool replayFirst = (frame++ & 1) != 0;
        if (replayFirst && frame > 1)
            ref = replay(pending);
        cPathGrid::ResetSearchBudget();
        for (size_t i = 0; i < n; ++i)
        {
            snapshot(i);
            w.m_walkers[i]->m_fFrameTime = kDt;
        }
        double ours = 0.0;
        auto start = zrbench::tClock::now();
        for (size_t i = 0; i < n; ++i)
        {
            cObjBaseAI* ai = w.m_walkers[i];
            if (ai->m_bMakingWay && !ai->m_bDead)
            {
                ours += zrbench::Seconds(start);
                const int stepping = makeWay(i);
                start = zrbench::tClock::now();
                if (stepping)
                {
                    statuses[i] = kSteppingAside;
                    continue;
                }
            }
            searchesBefore[i] = cPathGrid::GetSearchesThisFrame();
            ai->UpdateStuckDetector();
            statuses[i] = ai->GoToDestination(1);
            searchesAfter[i] = cPathGrid::GetSearchesThisFrame();
        }
        ours += zrbench::Seconds(start);
        size_t aside = 0;
        for (size_t i = 0; i < n; ++i)
        {
            cObjBaseAI* ai = w.m_walkers[i];
            ai->m_fFrameTime = 0.0f;
            for (; aside < asides.size() && asides[aside].m_ai == i; ++aside)
                calls.push_back(asides[aside]);
            cVector3 goal;
            w.m_goals[i]->GetGunPos(goal);
            record(i, goal, false, calls);
            const int status = statuses[i];
            asideFrames += status == kSteppingAside;
            if (status == -1 || status == -3 || status == -4)
            {
                arrivals += status == -1;
                failures += status == -3;
                // A new goal near, as a task would give it: the AI's own goal entity moves there
                // (the next frame's relink puts it in the level's tree).
                w.m_goals[i]->m_pos = GoalNear(w, ai->m_pos, random);
                ai->SetCurrentDestination(w.m_goals[i], 1.0f);
            }
        }
        if (!replayFirst && frame > 1)
            ref = replay(pending);
        if (frame > 1)
        {
            ourTime += pendingOurs;
            refTime += ref;
            gridCalls += int64_t(pending.size());
            if (ref > 0.0)
                ratios.push_back(pendingOurs / ref);
        }
        pending.swap(calls);
        pendingOurs = ours;
        PhysicsFrame(w, {});
    }
    ourTime += pendingOurs;
    refTime += replay(pending);
    gridCalls += int64_t(pending.size());
    for (tPathRequest& r : refs)
        r.FreeArrays();
    const double frames = double(state.iterations());
    zrbench::SetRatioCounters(state, ourTime, refTime, frames, ratios);
    state.counters["grid_calls"] = double(gridCalls);
    // Reference requests that did not end a frame as the AI's did (0 when the copy answers alike).
    state.counters["ref_mismatches"] = double(mismatches);
    state.counters["arrivals"] = double(arrivals);
    state.counters["failures"] = double(failures);
    state.counters["aside_frames"] = double(asideFrames);
}
BENCHMARK(BM_WalkingAIs)->Iterations(600)->Unit(benchmark::kMicrosecond);

// One probe made directly: the ray along the direction, then ground under the out point and
// (for the probes) the middle.
int DirectProbe(const cVector3& gun, float yaw, float length, bool middle)
{
    const float r = yaw * 0.017453292f;
    const cVector3 d(sinf(r), 0.0f, cosf(r));
    tRayHit hit;
    if (g_world->RayHit(gun, d, length, &hit, 0x605))
        return 0;
    const cVector3 down(0.0f, -1.0f, 0.0f);
    if (!g_world->RayHit(VectorAdd(gun, VectorScale(d, length)), down, 4.6f, &hit, 0x43D))
        return 0;
    if (middle &&
        !g_world->RayHit(VectorAdd(gun, VectorScale(d, 0.5f * length)), down, 4.6f, &hit, 0x43D))
        return 0;
    return 1;
}

void BM_Probes(benchmark::State& state)
{
    tWalkWorld& w = WalkWorld();
    if (!w.m_ready)
    {
        state.SkipWithError("the demo level did not load");
        return;
    }
    cObjBaseAI* ai = w.m_prober;
    ai->Stop(1);
    cVector3 point;
    if (!ai->CanWalkForward(point) || !ai->CanStrafeLeft(point))
    {
        state.SkipWithError("the prober has no room to move");
        return;
    }
    const cVector3 beside = VectorAdd(ai->m_pos, cVector3(2.0f, 0.0f, 0.5f));
    const float yaw = ai->m_angle.y;
    int sum = 0;
    zrbench::Compare(
        state, 64, 64,
        [&]
        {
            cVector3 p;
            sum += ai->CanWalkForward(p) + ai->CanWalkBackward(p) + ai->CanStrafeLeft(p) +
                   ai->CanStrafeRight(p);
            // The dodge's choice of side, its two probes; starting the strafe (the body's command
            // and the move's animation) is the dodge's action, which no probe makes.
            sum += ai->ChooseStrafeSide(p);
            sum += ai->IsInFront(
                beside, cVector3(sinf(yaw * 0.017453292f), 0.0f, cosf(yaw * 0.017453292f)));
        },
        [&]
        {
            cVector3 gun;
            ai->GetGunPos(gun);
            sum += DirectProbe(gun, yaw, 1.5f, true) + DirectProbe(gun, yaw - 180.0f, 1.5f, true) +
                   DirectProbe(gun, yaw - 90.0f, 1.5f, true) +
                   DirectProbe(gun, yaw + 90.0f, 1.5f, true);
            sum += DirectProbe(gun, yaw - 90.0f, 1.5f, false) +
                   DirectProbe(gun, yaw + 90.0f, 1.5f, false);
            const cVector3 to = VectorSubtract(beside, gun);
            sum += DotProduct(to, cVector3(sinf(yaw * 0.017453292f), 0.0f,
                                           cosf(yaw * 0.017453292f))) > 0.0f;
        });
    ai->Stop(1);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_Probes)->Iterations(300)->Unit(benchmark::kMicrosecond);

// The cover search's tests made over the entity table: the sphere around the seeker's gun
// position, the level's visibility test, free hint nodes by distance to the threat, and the
// line test for the hidden ones.
cObjEntity* BruteCover(cObjBaseAI* ai, const cVector3& point, float minimum, float maximum)
{
    cObjManager* manager = ai->GetObjMgr();
    cVector3 here;
    ai->GetGunPos(here);
    const float radius2 = maximum * maximum;
    cObjEntity* farthest = nullptr;
    cObjEntity* hidden = nullptr;
    float farthestD = -1.0f, hiddenD = -1.0f;
    for (int i = 0; i < manager->m_nEntities; ++i)
    {
        cObjEntity* e = manager->GetEntity(i);
        if (!e || e == ai || !(e->m_flags & 0x10))
            continue;
        cVector3 there;
        e->GetGunPos(there);
        const cVector3 apart = VectorSubtract(there, here);
        if (DotProduct(apart, apart) > radius2 || !g_world->EntSeeEnt(ai, here, e, there, 0x201))
            continue;
        if (!e->IsEntityKindOf("info_hintnode") || static_cast<cObjHintNode*>(e)->IsOccupied())
            continue;
        const float d = VectorSubtract(e->m_pos, point).Length();
        if (d < minimum || d > maximum)
            continue;
        if (d >= farthestD)
        {
            farthestD = d;
            farthest = e;
        }
        if (d > hiddenD && g_world->Point2Point(e->m_pos, point, 0x33) == 0)
        {
            hiddenD = d;
            hidden = e;
        }
    }
    return hidden ? hidden : farthest;
}

void BM_CoverSearch(benchmark::State& state)
{
    tWalkWorld& w = WalkWorld();
    if (!w.m_ready)
    {
        state.SkipWithError("the demo level did not load");
        return;
    }
    cObjBaseAI* ai = w.m_coverer;
    const cVector3 threat = VectorAdd(ai->m_pos, cVector3(-1.5f, 1.0f, 0.5f));
    cObjEntity* ours = ai->FindCoverHintNode(threat, 0.0f, 50.0f);
    if (!ours || ours != BruteCover(ai, threat, 0.0f, 50.0f))
    {
        state.SkipWithError("the search and the loop chose differently, or nothing");
        return;
    }
    zrbench::Compare(
        state, 8, 8, [&] { benchmark::DoNotOptimize(ai->FindCoverHintNode(threat, 0.0f, 50.0f)); },
        [&] { benchmark::DoNotOptimize(BruteCover(ai, threat, 0.0f, 50.0f)); });
}
BENCHMARK(BM_CoverSearch)->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_HumanActor(benchmark::State& state)
{
    tWalkWorld& w = WalkWorld();
    if (!w.m_ready)
    {
        state.SkipWithError("the demo level did not load");
        return;
    }
    static bool made = false;
    static std::vector<cObjHumanActor*> actors;
    static std::vector<cObjPathWalker*> walkers;
    if (!made)
    {
        made = true;
        // Each actor walks a loop of four way points of its own, in a room of its own, clear of
        // the other rows' AIs: actors sharing way points crowd them and stand jammed, and a way
        // point on the floor has no grid node under it to find a path to.
        for (const tAABB& room : w.m_rooms)
        {
            if (actors.size() == 16)
                break;
            const cVector3 c(0.5f * (room.m_min.x + room.m_max.x), room.m_min.y + 1.0f,
                             0.5f * (room.m_min.z + room.m_max.z));
            bool clear = room.m_max.x - room.m_min.x >= 4.0f && room.m_max.z - room.m_min.z >= 4.0f;
            for (int i = 0; i < w.m_scene->m_manager.m_nEntities && clear; ++i)
            {
                cObjEntity* e = w.m_scene->m_manager.m_entities[i];
                if (e && e->m_physModel)
                {
                    const cVector3 apart = VectorSubtract(e->m_pos, c);
                    clear = apart.x * apart.x + apart.z * apart.z > 2.5f * 2.5f;
                }
            }
            if (!clear)
                continue;
            const std::string loop = "loop" + std::to_string(actors.size()) + "_";
            const float x[4] = {-1.4f, 1.4f, 1.4f, -1.4f}, z[4] = {-1.4f, -1.4f, 1.4f, 1.4f};
            for (int k = 0; k < 4; ++k)
                w.m_scene->Spawn("info_way_point", VectorAdd(c, cVector3(x[k], 0, z[k])),
                                 {{"target_name", loop + std::to_string(k)},
                                  {"target", loop + std::to_string((k + 1) % 4)}});
            const cVector3 at = VectorAdd(c, cVector3(x[0], 0, z[0]));
            auto* actor =
                w.m_scene->SpawnAs<cObjHumanActor>("obj_human_actor", at, {{"target", loop + "1"}});
            auto* walker =
                w.m_scene->SpawnAs<cObjPathWalker>("obj_pathwalker", at, {{"target", loop + "1"}});
            if (!actor || !walker)
                break;
            actor->Use(1, nullptr);
            walker->m_bActive = 1;
            actors.push_back(actor);
            walkers.push_back(walker);
        }
    }
    if (actors.size() != 16)
    {
        state.SkipWithError("the actors or walkers did not spawn");
        return;
    }
    std::vector<cObjEntity*> skip(actors.begin(), actors.end());
    skip.insert(skip.end(), walkers.begin(), walkers.end());
    // The walking AIs of the first row stand still here.
    for (cObjBaseAI* ai : w.m_walkers)
        ai->ClearCurrentDestination();
    double ourTime = 0.0, refTime = 0.0;
    std::vector<double> ratios;
    // Way points reached, counted from each actor's next way point changing: actors that stand
    // (no path to their way points, or jammed) show here as none.
    int64_t reached = 0;
    std::vector<int32_t> heading(actors.size());
    for (size_t i = 0; i < actors.size(); ++i)
        heading[i] = actors[i]->m_targetWayPoint.m_id;
    for (auto _ : state)
    {
        // The server's frame gives the grid its searches back, as the game does.
        cPathGrid::ResetSearchBudget();
        auto begin = zrbench::tClock::now();
        for (cObjHumanActor* actor : actors)
            actor->Update(kDt);
        const double ours = zrbench::Seconds(begin);
        for (size_t i = 0; i < actors.size(); ++i)
            if (actors[i]->m_targetWayPoint.m_id != heading[i])
            {
                heading[i] = actors[i]->m_targetWayPoint.m_id;
                ++reached;
            }
        begin = zrbench::tClock::now();
        for (cObjPathWalker* walker : walkers)
            walker->Update(kDt);
        const double ref = zrbench::Seconds(begin);
        ourTime += ours;
        refTime += ref;
        if (ref > 0.0)
            ratios.push_back(ours / ref);
        PhysicsFrame(w, skip);
    }
    zrbench::SetRatioCounters(state, ourTime, refTime, double(state.iterations()), ratios);
    int active = 0;
    for (cObjHumanActor* actor : actors)
        active += actor->m_bActive != 0;
    state.counters["actors_walking"] = double(active);
    state.counters["way_points_reached"] = double(reached);
}
BENCHMARK(BM_HumanActor)->Iterations(600)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
