// The squad's choices side by side with the queries and tables they are made of, in one run:
//  - team frame: cObjTeam::Update with a get-down request and 256 civilians within its 30-unit
//    sphere, beside one GetEntitiesInSphere of the same radius and the civilian loop written out
//    here. Target: at most 1.2 x;
//  - line of fire: a civilian's FindTargetInLineOfFire with 32 hint nodes in sight of the
//    shooter's gun, beside the same GetEntitiesInSight call alone. Target: at most 1.3 x;
//  - courage tables: one GetSchedule of an alarmed civilian over a random mix of conditions,
//    stresses and courage levels, beside a plain switch over the same tables as arrays here.
//    Target: at most 3 x.
// (The squad level's whole frame has a benchmark of its own.) Each "ratio" counter is our time /
// the reference's time, measured alternately.
//
// The level is built in-process by the level builder; the scene is the character tests' own,
// beside a game server whose entity table holds everything.
#include "ObjectsTestSupport.h"
#include "BenchServerScene.h"
#include "SideBySide.h"
#include "game/World.h"
#include "game/WorldLists.h"
#include "game/server/QVServer.h"
#include "objects/ai/ObjCivilian.h"
#include "objects/ai/ObjHintNode.h"
#include "objects/ai/ObjTeam.h"
#include "objects/character/Player.h"
#include "platform/Crt.h"
#include "world/bsp/BspTree.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <vector>

using namespace objtest;

namespace
{
// A hall of 120 x 60 units: the team's crowd in its west half, the line of fire in its east.
const char* const kSquadHall =
    "room 0 0 0 12000 600 6000\ncontents 2 1\nno sky\nno light\nvis none\n";
constexpr float kDt = 1.0f / 60.0f;
constexpr float kGetDownRadius = 30.0f;
constexpr int kCrowd = 256;
constexpr int kLineNodes = 32;
constexpr float kLineRange = 20.0f;

struct tSquadWorld
{
    std::unique_ptr<cScene> m_scene;
    std::unique_ptr<cQVServer> m_server;
    std::unique_ptr<cObjTeam> m_team;
    cObjPlayer* m_player = nullptr;
    std::vector<cObjCivilian*> m_crowd;
    cObjCivilian* m_runner = nullptr;
    cObjEntity* m_shooter = nullptr;
    cObjCivilian* m_chooser = nullptr;

    cObjEntity* Add(const char* scriptName, const cVector3& pos, float yaw)
    {
        return zrbench::AddToServerAndScene(*m_server, m_scene->m_tree, scriptName, pos, yaw);
    }
};

tSquadWorld& World()
{
    static tSquadWorld w;
    if (w.m_scene)
        return w;
    w.m_scene = std::make_unique<cScene>(kSquadHall);
    // The characters register their sounds with the server's list.
    CreateSoundNameList();
    w.m_server = std::make_unique<cQVServer>();
    g_server = w.m_server.get();
    // The commander with 256 civilians around him, all within the get-down sphere.
    w.m_player = dynamic_cast<cObjPlayer*>(w.Add("obj_player", cVector3(30, 0, 30), 0.0f));
    for (int i = 0; i < kCrowd; ++i)
        w.m_crowd.push_back(static_cast<cObjCivilian*>(w.Add(
            "obj_civilian",
            cVector3(19.0f + 1.4f * float(i % 16), 0.0f, 19.0f + 1.4f * float(i / 16)), 0.0f)));
    w.m_team = std::make_unique<cObjTeam>(w.m_server.get());
    w.m_team->SetPlayer(w.m_player);
    // The shooter faces +z with 32 free hint nodes ahead of his gun, on both sides of his line;
    // the civilian beside him faces the same way. The nodes come first in the table, so that
    // the sight query's 32 places go to them. A unit above the floor, clear of it for the lines
    // of sight.
    for (int i = 0; i < kLineNodes; ++i)
        w.Add("info_hintnode",
              cVector3(83.0f + 2.0f * float(i % 8), 1.0f, 18.0f + 2.0f * float(i / 8)), 0.0f);
    w.m_shooter = w.Add("obj_character", cVector3(90, 0, 10), 0.0f);
    w.m_runner = static_cast<cObjCivilian*>(w.Add("obj_civilian", cVector3(87, 0, 10), 0.0f));
    // The chooser stands apart; its state is set by hand.
    w.m_chooser = static_cast<cObjCivilian*>(w.Add("obj_civilian", cVector3(100, 0, 50), 0.0f));
    return w;
}

void BM_TeamFrame(benchmark::State& state)
{
    tSquadWorld& w = World();
    cObjTeam& team = *w.m_team;
    cObjEntity* found[kCrowd];
    // Both sides must reach every civilian of the crowd.
    for (cObjCivilian* c : w.m_crowd)
        c->m_nConditions = 0;
    team.m_bGetDown = 1;
    team.Update(kDt);
    int ordered = 0;
    for (cObjCivilian* c : w.m_crowd)
        ordered += (c->m_nConditions & COND_GET_DOWN) ? 1 : 0;
    const int n = w.m_player->GetEntitiesInSphere(found, kCrowd, kGetDownRadius, g_world);
    if (ordered != kCrowd || n < kCrowd)
    {
        state.SkipWithError("the get-down order missed civilians of the crowd");
        return;
    }
    zrbench::Compare(
        state, 4, 4,
        [&]
        {
            team.m_bGetDown = 1;
            team.Update(kDt);
            benchmark::DoNotOptimize(w.m_crowd[0]->m_nConditions);
        },
        [&]
        {
            const int count =
                w.m_player->GetEntitiesInSphere(found, kCrowd, kGetDownRadius, g_world);
            for (int i = 0; i < count; ++i)
            {
                cObjEntity* e = found[i];
                if (!e || e->m_bDead || !e->IsEntityKindOf("obj_civilian"))
                    continue;
                cObjCivilian* c = static_cast<cObjCivilian*>(e);
                if (c->m_nScheduleCode != 14)
                    c->m_nConditions |= COND_GET_DOWN;
            }
            benchmark::DoNotOptimize(w.m_crowd[0]->m_nConditions);
        });
    state.counters["civilians"] = double(ordered);
}
BENCHMARK(BM_TeamFrame)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_LineOfFire(benchmark::State& state)
{
    tSquadWorld& w = World();
    cObjCivilian* runner = w.m_runner;
    cVector3 gun;
    w.m_shooter->GetGunPos(gun);
    cObjEntity* seen[kLineNodes];
    // The reference: the civilian's sight from the shooter's gun, as the search makes it.
    auto sight = [&]
    {
        const cVector3 saved = runner->m_pos;
        runner->m_pos = gun;
        const int count = runner->GetEntitiesInSight(seen, kLineNodes, kLineRange, g_world);
        runner->m_pos = saved;
        return count;
    };
    int nodes = 0;
    const int count = sight();
    for (int i = 0; i < count; ++i)
        nodes += seen[i]->IsEntityKindOf("info_hintnode") ? 1 : 0;
    if (nodes != kLineNodes || !runner->FindTargetInLineOfFire(w.m_shooter))
    {
        state.SkipWithError("the shooter's gun does not see the 32 hint nodes, or none is across");
        return;
    }
    zrbench::Compare(
        state, 8, 8, [&] { benchmark::DoNotOptimize(runner->FindTargetInLineOfFire(w.m_shooter)); },
        [&] { benchmark::DoNotOptimize(sight()); });
    state.counters["nodes"] = double(nodes);
}
BENCHMARK(BM_LineOfFire)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// ---- the courage tables as plain arrays: [courage - 1][band][column] ----
enum
{
    REF_ONE,
    REF_COIN,
    REF_R80,
    REF_R60,
    REF_NONE
};
struct tRefCell
{
    int pick, a, b;
};
constexpr tRefCell kRefTables[3][4][5] = {
    {
        {{REF_ONE, 23, 0}, {REF_ONE, 24, 0}, {REF_ONE, 18, 0}, {REF_R80, 10, 37}, {REF_ONE, 18, 0}},
        {{REF_ONE, 23, 0}, {REF_ONE, 7, 0}, {REF_ONE, 18, 0}, {REF_ONE, 7, 0}, {REF_ONE, 18, 0}},
        {{REF_COIN, 41, 23},
         {REF_COIN, 43, 24},
         {REF_COIN, 36, 35},
         {REF_COIN, 36, 35},
         {REF_ONE, 18, 0}},
        {{REF_ONE, 41, 0},
         {REF_ONE, 43, 0},
         {REF_COIN, 33, 35},
         {REF_COIN, 36, 35},
         {REF_ONE, 7, 0}},
    },
    {
        {{REF_ONE, 12, 0},
         {REF_COIN, 33, 37},
         {REF_ONE, 18, 0},
         {REF_ONE, 37, 0},
         {REF_ONE, 18, 0}},
        {{REF_ONE, 22, 0}, {REF_ONE, 22, 0}, {REF_ONE, 33, 0}, {REF_ONE, 37, 0}, {REF_ONE, 18, 0}},
        {{REF_ONE, 22, 0}, {REF_ONE, 22, 0}, {REF_ONE, 22, 0}, {REF_ONE, 35, 0}, {REF_ONE, 18, 0}},
        {{REF_COIN, 23, 22},
         {REF_COIN, 24, 43},
         {REF_COIN, 34, 35},
         {REF_COIN, 35, 34},
         {REF_ONE, 7, 0}},
    },
    {
        {{REF_ONE, 12, 0},
         {REF_R80, 32, 37},
         {REF_ONE, 32, 0},
         {REF_R80, 32, 37},
         {REF_ONE, 18, 0}},
        {{REF_ONE, 12, 0},
         {REF_R60, 10, 37},
         {REF_ONE, 32, 0},
         {REF_R60, 10, 37},
         {REF_ONE, 18, 0}},
        {{REF_ONE, 23, 0}, {REF_ONE, 33, 0}, {REF_NONE, 0, 0}, {REF_ONE, 35, 0}, {REF_ONE, 18, 0}},
        {{REF_ONE, 36, 0}, {REF_ONE, 24, 0}, {REF_ONE, 24, 0}, {REF_ONE, 35, 0}, {REF_ONE, 7, 0}},
    },
};
constexpr uint32_t kRefColumns[4] = {COND_HEAR_WEAPON, COND_SEE_ARMED_ENEMY, COND_SEE_ENEMY,
                                     COND_SEE_ARMED_FRIEND};

int RefBand(float stress)
{
    if (stress >= 0.0f && stress <= 1.0f)
        return 0;
    if (stress > 1.0f && stress <= 2.0f)
        return 1;
    if (stress > 2.0f && stress <= 3.0f)
        return 2;
    if (stress > 3.0f && stress <= 4.0f)
        return 3;
    return -1;
}

int RefChoice(int courage, uint32_t conditions, float stress)
{
    if (conditions & COND_HURT)
        return 17;
    const int band = RefBand(stress);
    if (band < 0)
        return 18;
    if (courage == 1 && band == 3 && (conditions & (COND_ENEMY_FIRING | COND_FRIEND_FIRING)))
        return 42;
    for (int column = 0; column < 5; ++column)
    {
        if (column < 4 && !(conditions & kRefColumns[column]))
            continue;
        const tRefCell& cell = kRefTables[courage - 1][band][column];
        switch (cell.pick)
        {
        case REF_NONE:
            continue;
        case REF_COIN:
            return (rand() & 1) ? cell.a : cell.b;
        case REF_R80:
            return float(rand()) * 100.0f / 32767.0f < 80.0f ? cell.a : cell.b;
        case REF_R60:
            return float(rand()) * 100.0f / 32767.0f < 60.0f ? cell.a : cell.b;
        default:
            return cell.a;
        }
    }
    return 18;
}

void BM_CourageTables(benchmark::State& state)
{
    tSquadWorld& w = World();
    cObjCivilian* civilian = w.m_chooser;
    struct tCase
    {
        int courage;
        uint32_t conditions;
        float stress;
    };
    // The mix: any of the table's columns, firing and hurt bits, stresses inside and just
    // outside the bands.
    std::mt19937 random(7);
    const uint32_t bits[] = {
        COND_HEAR_WEAPON,  COND_SEE_ARMED_ENEMY, COND_SEE_ENEMY, COND_SEE_ARMED_FRIEND,
        COND_ENEMY_FIRING, COND_FRIEND_FIRING,   COND_HURT};
    std::vector<tCase> cases(1024);
    for (tCase& c : cases)
    {
        c.courage = 1 + int(random() % 3);
        c.conditions = 0;
        for (uint32_t bit : bits)
            if (random() % (bit == COND_HURT ? 8 : 3) == 0)
                c.conditions |= bit;
        c.stress = float(random() % 4300) / 1000.0f;
    }
    // Both sides choose the same codes for the same draws.
    for (const tCase& c : cases)
    {
        civilian->m_nCourage = c.courage;
        civilian->m_nConditions = c.conditions;
        civilian->m_fStress = c.stress;
        civilian->m_nMemory = 0;
        civilian->m_nMonsterState = MONSTERSTATE_PANIC;
        srand(3);
        const Schedule* ours = civilian->GetSchedule();
        srand(3);
        const Schedule* ref =
            civilian->GetScheduleById(RefChoice(c.courage, c.conditions, c.stress));
        if (ours != ref)
        {
            state.SkipWithError("the reference tables choose otherwise");
            return;
        }
    }
    size_t next = 0, refNext = 0;
    zrbench::Compare(
        state, 256, 256,
        [&]
        {
            const tCase& c = cases[next++ & 1023];
            civilian->m_nCourage = c.courage;
            civilian->m_nConditions = c.conditions;
            civilian->m_fStress = c.stress;
            civilian->m_nMemory = 0;
            civilian->m_nMonsterState = MONSTERSTATE_PANIC;
            benchmark::DoNotOptimize(civilian->GetSchedule());
        },
        [&]
        {
            const tCase& c = cases[refNext++ & 1023];
            civilian->m_nCourage = c.courage;
            civilian->m_nConditions = c.conditions;
            civilian->m_fStress = c.stress;
            civilian->m_nMemory = 0;
            civilian->m_nMonsterState = MONSTERSTATE_PANIC;
            benchmark::DoNotOptimize(
                civilian->GetScheduleById(RefChoice(c.courage, c.conditions, c.stress)));
        });
}
BENCHMARK(BM_CourageTables)->Iterations(2000)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
