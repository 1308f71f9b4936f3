// Bodies against the demo level (10 x 10 rooms, built in-process), side by side with their
// references in the same run:
//  - BABoxOnBsp with the 14 probes of a box resting on a floor: at most 1.3 x the cost of the
//    same 14 rays cast alone through RayHit;
//  - AskBsp with 256 and 1,024 boxes: the pairs that reach a narrow test at most a fifth of the
//    all-pairs bounding-box overlaps, and the time at most that of the all-pairs scan.
// Counters: "per_s" ours, "ref_per_s" the reference's, "ratio" our time / its time.
// Every side is timed in this thread's CPU time, so a busy machine does not skew the ratios.
#include "CpuClock.h"
#include "LevelBuilder.h"
#include "PhysicsBenchLevel.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Memory.h"
#include "physics/PhysConfig.h"
#include "physics/PhysLevel.h"
#include "physics/PhysList.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysPairs.h"
#include "physics/PhysicsObject.h"
#include "world/bsp/BspTree.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace
{
using zrbench::Seconds;
using zrbench::tClock;

constexpr const char* kTraceName = "PhysicsLevelBench";

cBspTree& Demo()
{
    return PhysicsBenchGrid();
}

// Boxes resting on the floors of the rooms, turned about y.
std::vector<tBox> RestingBoxes(int n)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.5f, 4.6f), turn(-180.0f, 180.0f);
    std::uniform_int_distribution<int> room(0, 99);
    std::vector<tBox> boxes;
    for (int i = 0; i < n; ++i)
    {
        tBox b;
        MakeBox(0.25f, 0.25f, 0.25f, b);
        const int r = room(rng);
        b.m_center.Set((r % 10) * 7.68f + u(rng), 0.249f, (r / 10) * 7.68f + u(rng));
        cMatrix3 m;
        m.SetRotationDegrees(0, 0, turn(rng));
        TransformBoxAbs(b, m);
        boxes.push_back(b);
    }
    return boxes;
}

void BM_BABoxOnBsp(benchmark::State& state)
{
    cBspTree& tree = Demo();
    std::vector<tBox> boxes = RestingBoxes(20000);
    double ours = 0, ref = 0;
    int contacts = 0;
    for (auto _ : state)
    {
        auto t0 = tClock::now();
        for (tBox& b : boxes)
        {
            tColisionInfo c[kPhysProbeContacts];
            int count = 0, unmerged = 0;
            cVector3 points[kPhysProbeContacts];
            BABoxOnBsp(&tree, &b, g_vectorZero, &count, c, &unmerged, points, 0x55);
            contacts += count;
        }
        ours += Seconds(t0);
        t0 = tClock::now();
        for (const tBox& b : boxes)
        {
            tRayHit hit;
            for (int k = 0; k < 8; ++k)
                contacts += tree.RayHit(b.m_center, VectorSubtract(b.m_corners[k], b.m_center),
                                        1.0f, &hit, 1085) == 1;
            for (int a = 0; a < 3; ++a)
                for (float s : {-1.0f, 1.0f})
                    contacts +=
                        tree.RayHit(b.m_center, VectorScale(b.m_axes[a], s * b.m_extents[a]), 1.0f,
                                    &hit, 1085) == 1;
        }
        ref += Seconds(t0);
    }
    benchmark::DoNotOptimize(contacts);
    const double n = double(boxes.size()) * double(state.iterations());
    state.counters["per_s"] = n / ours;
    state.counters["ref_per_s"] = n / ref;
    state.counters["ratio"] = ours / ref;
}
BENCHMARK(BM_BABoxOnBsp)->Iterations(5)->Unit(benchmark::kMillisecond);

class cBoxEntity : public cObjEntity
{
public:
    void UpdateAABB() override
    {
        const cVector3 p = m_physModel->m_body->m_pos;
        m_bound.m_min.Set(p.x - 0.45f, p.y - 0.45f, p.z - 0.45f);
        m_bound.m_max.Set(p.x + 0.45f, p.y + 0.45f, p.z + 0.45f);
    }
};

void BM_AskBsp(benchmark::State& state)
{
    const int n = int(state.range(0));
    WorldInit(400);
    cBspTree& tree = Demo();
    g_world = &tree;
    SetBspSide(1);
    cPhysManager world(n + 8, 0);
    std::vector<cBoxEntity*> entities;
    std::vector<tBox> boxes = RestingBoxes(n);
    for (int i = 0; i < n; ++i)
    {
        cPhysicsObject* o = SNEW cPhysicsObject(1.0f, 0.25f, 0.25f, 0.25f, 0);
        o->SetPosition(cVector3(boxes[size_t(i)].m_center.x, 0.25f + 0.5f * (i % 3),
                                boxes[size_t(i)].m_center.z));
        o->TestAllColisions();
        cBoxEntity* e = SNEW cBoxEntity;
        e->m_physModel = o;
        e->LinkWithPhysics(&world);
        e->UpdateAABB();
        tree.UpdateEntity(e);
        entities.push_back(e);
    }
    double ours = 0, ref = 0;
    long narrow = 0, overlaps = 0;
    for (auto _ : state)
    {
        world.m_nPairTests = 0;
        for (int p = 0; p < world.m_activeObjects->NObjectsInList(); ++p)
            world.m_objects[world.m_activeObjects->ObjectIndex(p)]->m_colidedList->ResetList();
        auto t0 = tClock::now();
        AskBsp(&world, &tree);
        ours += Seconds(t0);
        narrow += world.m_nPairTests;
        world.m_nColData = 0;
        t0 = tClock::now();
        for (size_t i = 0; i < entities.size(); ++i)
            for (size_t j = i + 1; j < entities.size(); ++j)
            {
                const tAABB& a = entities[i]->m_bound;
                const tAABB& b = entities[j]->m_bound;
                overlaps += a.m_max.x > b.m_min.x && a.m_min.x < b.m_max.x &&
                            a.m_max.y > b.m_min.y && a.m_min.y < b.m_max.y &&
                            a.m_max.z > b.m_min.z && a.m_min.z < b.m_max.z;
            }
        ref += Seconds(t0);
    }
    state.counters["narrow_tests"] = double(narrow) / double(state.iterations());
    state.counters["all_pairs_overlaps"] = double(overlaps) / double(state.iterations());
    state.counters["ratio"] = ours / ref;
    for (cBoxEntity* e : entities)
    {
        tree.ClearEntity(e);
        e->UnlinkWithPhysics(1);
        e->Release();
    }
    g_world = nullptr;
}
// 64 bodies take a few microseconds a pass: 2,000 passes give a steady figure.
BENCHMARK(BM_AskBsp)->Arg(64)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AskBsp)->Arg(256)->Arg(1024)->Iterations(20)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
