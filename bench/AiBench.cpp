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
// Each "ratio" counter is our time / the reference's time, measured alternately.
//
// The level is built in-process by the level builder; the models are the model maker's; the
// scene is the character tests' own, beside a game server whose entity table holds everything.
#include "ObjectsTestSupport.h"
#include "SideBySide.h"
#include "SoundMaker.h"
#include "app/GameAppFlags.h"
#include "game/WorldLists.h"
#include "game/server/QVServer.h"
#include "objects/ai/ObjBaseAI.h"
#include "world/bsp/BspTree.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

using namespace objtest;

namespace
{
const char* const kHall =
    "room 0 0 0 6000 600 6000\ncontents 2 1\nno sky\nno light\nvis none\n";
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
        cObjEntity* e = m_server->CreateEntity(scriptName, 0);
        if (!e)
            return nullptr;
        e->m_pos = pos;
        e->m_angle.y = yaw;
        if (m_server->AddEntity(e) < 0)
        {
            e->InternalRelease();
            return nullptr;
        }
        e->Spawn();
        e->UpdateAABB();
        m_scene->m_tree.UpdateEntity(e);
        return e;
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
} // namespace

BENCHMARK_MAIN();
