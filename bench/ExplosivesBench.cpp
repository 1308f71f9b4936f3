// The explosives side by side with their floors, in one run:
//  - armed beams: 100 laser beams' crossing test (one ray each a server frame) beside 100 bare
//    RayHit calls of the same rays. Target: at most 1.2 x;
//  - rocket flight: 64 rockets over an open floor for 10 s at 60 Hz (speed, look-ahead ray,
//    trail, range) beside the same RayHit2 calls, speed writes and position reads made bare.
//    Target: at most 1.5 x;
//  - grenades at rest: 100 grenades thrown at once into a room, stepped until all rest (their
//    bounce callbacks and surface rays), beside 100 plain items with the same launches, per
//    physics step. Target: at most 1.3 x;
//  - chain of blasts: 50 laser bombs 5 units apart set off from one end, each blast reaching its
//    neighbour, beside 50 independent SphericalDamage calls at the same centres. Target: at most
//    1.5 x, and the allocator's live blocks back where they were once the chain is cleared.
// Each prints ours / reference; the physics steps and the set-ups are outside both timings.
#include "CpuClock.h"
#include "ExplosivesTestSupport.h"
#include "PhysicsBenchLevel.h"
#include "app/GameAppFlags.h"
#include "entity/ObjManager.h"
#include "foundation/debug/Memory.h"
#include "model/AnimControl.h"
#include "objects/weapon/ObjBeam.h"
#include "objects/weapon/ObjBombs.h"
#include "objects/weapon/ObjGrenades.h"
#include "objects/weapon/ObjProjectile.h"
#include "objects/weapon/Shooting.h"
#include "physics/PhysObj.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kBeams = 100;

cBspTree& Room()
{
    static cBspTree* tree =
        BuildScaledBenchLevel("room 0 0 0 2048 512 2048\nno light\nno sky\nvis none\n");
    return *tree;
}

// The beams along the room's floor, every fifth of a unit, facing across it.
struct tBeams
{
    tBeams()
    {
        g_world = &Room();
        for (int i = 0; i < kBeams; ++i)
        {
            cObjEntityBeam* beam = static_cast<cObjEntityBeam*>(CreatecObjEntityBeam());
            beam->m_pos = cVector3(0.5f + 0.19f * float(i), 0.1f + 0.01f * float(i % 7), 0.2f);
            beam->m_angle = cVector3(0.0f, float(i % 5) * 3.0f, 0.0f);
            beam->Spawn();
            manager.AddEntity(beam);
            beams.push_back(beam);
        }
    }
    cObjManager manager;
    std::vector<cObjEntityBeam*> beams;
};

tBeams& Beams()
{
    static tBeams* b = new tBeams;
    return *b;
}

double g_ours = 0.0, g_reference = 0.0;

void BM_ArmedBeams(benchmark::State& state)
{
    tBeams& b = Beams();
    g_world = &Room();
    const double start = zrbench::tClock::now();
    for (auto _ : state)
        for (cObjEntityBeam* beam : b.beams)
            beam->Update(1.0f / 60.0f);
    g_ours = zrbench::Seconds(start) / double(state.iterations());
}
BENCHMARK(BM_ArmedBeams);

void BM_BareRays(benchmark::State& state)
{
    tBeams& b = Beams();
    g_world = &Room();
    cBspTree& tree = Room();
    const double start = zrbench::tClock::now();
    for (auto _ : state)
        for (cObjEntityBeam* beam : b.beams)
        {
            tRayHit hit{};
            benchmark::DoNotOptimize(tree.RayHit(beam->m_pos, beam->m_targetDir,
                                                 cObjEntityBeam::kRayLength, &hit,
                                                 cObjEntityBeam::kRayMask));
        }
    g_reference = zrbench::Seconds(start) / double(state.iterations());
}
BENCHMARK(BM_BareRays);

using namespace expltest;
using zrbench::Seconds;
using zrbench::tClock;

constexpr float kDt = 1.0f / 60.0f;

// Ours and the reference, with the ratio printed at the end.
struct tRow
{
    const char* m_name;
    const char* m_target;
    double m_ours = 0.0, m_reference = 0.0;
};
tRow g_rockets{"rocket flight / bare rays and body reads", "1.5"};
tRow g_grenades{"grenade step / plain item step", "1.3"};
tRow g_chain{"blast chain / independent blasts", "1.5"};

void BM_RocketFlight(benchmark::State& state)
{
    constexpr int kRockets = 64;
    // 400 x 10 x 400 units without sky: nothing in 10 s of flight is struck.
    cBlastWorld w("room 0 0 0 40000 1000 40000\ncontents 2 1\nno sky\nno light\nvis none\n");
    double ours = 0.0, reference = 0.0;
    for (auto _ : state)
    {
        std::vector<cObjProjectile*> rockets;
        for (int i = 0; i < kRockets; ++i)
        {
            // Lanes 1.5 units apart along +z, one unit above the floor.
            rockets.push_back(w.MakeAs<cObjProjectile>(
                "obj_projectile", cVector3(104.0f + 1.5f * float(i), 1.0f, 10.0f)));
        }
        for (int frame = 0; frame < 600; ++frame)
        {
            AdvanceGlobalTime(kDt);
            g_frameTime = kDt;
            double start = tClock::now();
            for (cObjProjectile* r : rockets)
                r->Update(kDt);
            ours += Seconds(start);
            start = tClock::now();
            for (cObjProjectile* r : rockets)
            {
                cPhysicsObject* body = r->m_physModel;
                body->SetLinearSpeed(VectorScale(r->m_direction, r->m_velocity));
                const cVector3 from = body->m_body->m_pos;
                tRayHit entry{}, exit{};
                entry.m_kind = BSP_HIT_NONE;
                benchmark::DoNotOptimize(g_world->RayHit2(from, r->m_direction,
                                                          kDt * r->m_velocity + 0.1f, &entry, &exit,
                                                          cObjProjectile::kRayMask));
                benchmark::DoNotOptimize(VectorSubtract(from, r->m_origin).Length());
            }
            reference += Seconds(start);
            w.m_scene.m_phys.Update(kDt);
            w.m_scene.Relink();
            w.m_server.GetBroadcastStream().Empty();
            w.m_server.ClearSoundEvents();
        }
        for (cObjProjectile* r : rockets)
            if (!(r->m_flags & kEntityFlagRemove))
                w.m_scene.m_manager.RemoveEntity2(r, 1);
            else
                state.SkipWithError("a rocket struck something on the open floor");
    }
    g_rockets.m_ours = ours;
    g_rockets.m_reference = reference;
    state.counters["ratio"] = reference > 0.0 ? ours / reference : 0.0;
}
BENCHMARK(BM_RocketFlight)->Iterations(2)->Unit(benchmark::kMillisecond);

// A throw's start, its aim and its speed.
struct tThrow
{
    cVector3 m_from, m_angles;
    float m_speed;
};

// Steps the world until every body rests (at most 20 s); the CPU time of the steps and their
// number.
void StepUntilRest(cBlastWorld& w, const std::vector<cObjEntity*>& bodies, double& time, int& steps)
{
    for (int frame = 0; frame < 1200; ++frame)
    {
        // At rest: the body asleep, or slower than 5 cm/s.
        bool moving = false;
        for (cObjEntity* e : bodies)
        {
            const cPhysObj* body = e->m_physModel ? e->m_physModel->m_body : nullptr;
            moving = moving || (body && body->m_active && body->m_linVel.Length() > 0.05f);
        }
        if (!moving)
            break;
        AdvanceGlobalTime(kDt);
        const double start = tClock::now();
        w.m_scene.m_phys.Update(kDt);
        time += Seconds(start);
        ++steps;
        w.m_scene.Relink();
        w.m_server.GetBroadcastStream().Empty();
        w.m_server.ClearSoundEvents();
    }
}

void BM_GrenadesAtRest(benchmark::State& state)
{
    // 20 x 10 x 20 units; 100 grenades thrown from a 10 x 10 grid two units up, fanning out.
    cBlastWorld w("room 0 0 0 2048 1024 2048\ncontents 2 1\nno sky\nno light\nvis none\n");
    std::vector<tThrow> throws;
    for (int i = 0; i < 100; ++i)
        throws.push_back({cVector3(5.5f + float(i % 10), 2.0f, 5.5f + float(i / 10)),
                          cVector3(-20.0f - float(i % 3) * 10.0f, float(i) * 36.0f, 0.0f),
                          11.25f + 0.0375f * float(i)});
    double ours = 0.0, reference = 0.0;
    int ourSteps = 0, refSteps = 0;
    for (auto _ : state)
    {
        // The grenades, their fuses pushed past the run; their launch velocities kept.
        std::vector<cObjEntity*> grenades;
        std::vector<cVector3> velocities;
        for (const tThrow& t : throws)
        {
            auto* g = w.MakeAs<cObjEntityGrenade>("grenade_frag", t.m_from);
            g->Init(t.m_from, t.m_angles, 0.0f, t.m_speed);
            g->SetExplodeTime(1e6f);
            velocities.push_back(g->m_physModel->m_body->m_linVel);
            grenades.push_back(g);
        }
        StepUntilRest(w, grenades, ours, ourSteps);
        for (cObjEntity* g : grenades)
            w.m_scene.m_manager.RemoveEntity2(g, 1);
        // Plain items with the same starts and velocities.
        std::vector<cObjEntity*> boxes;
        for (size_t i = 0; i < throws.size(); ++i)
        {
            cObjEntity* box = w.Make("item_entity", throws[i].m_from);
            box->m_physModel->SetLinearSpeed(velocities[i]);
            boxes.push_back(box);
        }
        StepUntilRest(w, boxes, reference, refSteps);
        for (cObjEntity* b : boxes)
            w.m_scene.m_manager.RemoveEntity2(b, 1);
    }
    const double perOurs = ourSteps ? ours / ourSteps : 0.0;
    const double perRef = refSteps ? reference / refSteps : 0.0;
    g_grenades.m_ours = perOurs;
    g_grenades.m_reference = perRef;
    state.counters["ratio"] = perRef > 0.0 ? perOurs / perRef : 0.0;
    state.counters["steps"] = double(ourSteps) / double(state.iterations());
    state.counters["ref_steps"] = double(refSteps) / double(state.iterations());
}
BENCHMARK(BM_GrenadesAtRest)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_BlastChain(benchmark::State& state)
{
    constexpr int kBombs = 50;
    // 10 x 5 x 260 units: the 50 charges along its middle.
    cBlastWorld w("room 0 0 0 1024 512 26000\ncontents 2 1\nno sky\nno light\nvis none\n");
    double ours = 0.0, reference = 0.0;
    // The first round loads the models and sounds: the growth counts from the second on.
    SetMemoryStatistics(1);
    int64_t liveBefore = 0, liveAfter = 0;
    int round = 0;
    // One chain lasts tens of microseconds: a burst of other work on the machine can fall on one
    // side of a round, so the median of the rounds' ratios is given beside the totals'.
    std::vector<double> ratios;
    for (auto _ : state)
    {
        if (++round == 2)
            liveBefore = GetMemoryStatistics().m_total;
        std::vector<cObjEntityBombeLaser*> bombs;
        std::vector<cVector3> centres;
        for (int i = 0; i < kBombs; ++i)
        {
            cObjEntityBombeLaser* b = w.MakeAs<cObjEntityBombeLaser>(
                "laserbomb_entity", cVector3(5.0f, 0.5f, 5.0f + 5.0f * float(i)));
            // A radius of 6 reaches the neighbour 5 units on and no farther.
            b->m_fRange = 6.0f;
            b->m_fInflictedDamageAmount = 100.0f;
            bombs.push_back(b);
            centres.push_back(b->m_pos);
        }
        w.m_scene.Frame(kDt);
        // The same blasts first, each on its own: the charges cannot die meanwhile, so each
        // blast finds its neighbours and nothing chains.
        for (cObjEntityBombeLaser* b : bombs)
            b->m_health = 1e9f;
        double start = tClock::now();
        for (size_t i = 0; i < bombs.size(); ++i)
            SphericalDamage(centres[i].x, centres[i].y, centres[i].z, 6.0f, 100.0f, bombs[i],
                            nullptr, 1);
        const double referenceRound = Seconds(start);
        reference += referenceRound;
        for (cObjEntityBombeLaser* b : bombs)
            b->m_health = b->m_baseHealth;
        start = tClock::now();
        bombs[0]->Use(1, nullptr);
        const double ourRound = Seconds(start);
        ours += ourRound;
        if (referenceRound > 0.0)
            ratios.push_back(ourRound / referenceRound);
        for (cObjEntityBombeLaser* b : bombs)
            if (!b->m_bDead)
                state.SkipWithError("the chain stopped short");
        // The spent charges go once their "blow" has run.
        w.m_scene.Frames(90);
        // What the server's frames do between blasts: the messages go out, the heard sounds age.
        w.m_server.GetBroadcastStream().Empty();
        w.m_server.ClearSoundEvents();
        for (cObjEntityBombeLaser* b : bombs)
            if (w.Holds(b))
                state.SkipWithError("a spent charge stayed");
        liveAfter = GetMemoryStatistics().m_total;
    }
    g_chain.m_ours = ours;
    g_chain.m_reference = reference;
    state.counters["ratio"] = reference > 0.0 ? ours / reference : 0.0;
    if (!ratios.empty())
    {
        std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
        state.counters["ratio_median"] = ratios[ratios.size() / 2];
    }
    state.counters["us"] = 1e6 * ours / double(state.iterations());
    state.counters["ref_us"] = 1e6 * reference / double(state.iterations());
    state.counters["live_growth"] = double(liveAfter - liveBefore);
}
BENCHMARK(BM_BlastChain)->Iterations(40)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_ours > 0.0 && g_reference > 0.0)
        printf("armed beams / bare rays: %.3f (target at most 1.2)\n", g_ours / g_reference);
    for (const tRow* row : {&g_rockets, &g_grenades, &g_chain})
        if (row->m_ours > 0.0 && row->m_reference > 0.0)
            printf("%s: %.3f (target at most %s)\n", row->m_name, row->m_ours / row->m_reference,
                   row->m_target);
    benchmark::Shutdown();
    return 0;
}
