// The squad's whole frame beside the AI base's frame of the same bodies, in one run: 6 tangos, 6
// civilians, the protectee with its team, 3 formation agents and 2 static agents on a built level
// with its path grid, 1,000 server frames of the team's update and their updates (the physics
// step left out), beside the same 18 bodies as bare AIs ("obj_baseai") with the same rifles at
// the same places in a second hall of the level, running the base's schedules. Each side gets
// the frame's path-search budget afresh; the two sides take turns at going first.
// Target: at most 1.5 x (the squad's classes add choices, not queries).
// "ratio" is our time / the reference's time over the run, "ratio_median" the median of the
// frames' ratios. The tangos soon see the agents and close in on them (the AIs' god mode keeps
// everybody alive; in this run the fighters draw their knives as they close in and fire no
// round): the shares say how much of the run the tangos spend in combat and the civilians in
// panic, and "walking_share" is the share of the squad's bodies with a path, frame by frame.
#include "SideBySide.h"
#include "SquadFrameWorld.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace
{
void BM_SquadFrame(benchmark::State& state)
{
    // Kept to the program's end: the scene's entities outlive the exit's order otherwise.
    static squadframe::cSquadFrameWorld& w = *new squadframe::cSquadFrameWorld;
    if (!w.Ready())
    {
        state.SkipWithError("the squad's level, its path grid or its bodies did not load");
        return;
    }
    double ourTime = 0.0, refTime = 0.0;
    int64_t frames = 0, walking = 0, combat = 0, panic = 0;
    std::vector<double> ratios;
    for (auto _ : state)
    {
        w.BeginFrame();
        double ours = 0.0, ref = 0.0;
        auto squad = [&]
        {
            const auto start = zrbench::tClock::now();
            w.SquadUpdate();
            ours = zrbench::Seconds(start);
        };
        auto bare = [&]
        {
            const auto start = zrbench::tClock::now();
            w.BareUpdate();
            ref = zrbench::Seconds(start);
        };
        if (frames % 2)
            squad(), bare();
        else
            bare(), squad();
        for (cObjBaseAI* ai : w.m_squad)
            walking += ai->m_pathRequest.m_path != nullptr;
        for (cObjTango* t : w.m_tangos)
            combat += t->m_nMonsterState == MONSTERSTATE_COMBAT;
        for (cObjCivilian* c : w.m_civilians)
            panic += c->m_nMonsterState == MONSTERSTATE_PANIC;
        w.EndFrame();
        ourTime += ours;
        refTime += ref;
        ++frames;
        if (ref > 0.0)
            ratios.push_back(ours / ref);
    }
    zrbench::SetRatioCounters(state, ourTime, refTime, double(frames), ratios);
    state.counters["walking_share"] = double(walking) / double(w.m_squad.size() * frames);
    state.counters["tango_combat_share"] = double(combat) / double(w.m_tangos.size() * frames);
    state.counters["civilian_panic_share"] =
        double(panic) / double(w.m_civilians.size() * frames);
}
BENCHMARK(BM_SquadFrame)->Unit(benchmark::kMicrosecond)->Iterations(1000);
} // namespace

BENCHMARK_MAIN();
