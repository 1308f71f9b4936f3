// Ragdolls and joints, each beside its reference in the same run:
//  - one ragdoll lying on the demo level's floor, one physics step (two sub-steps): at most
//    1.5 x the same 194 short rays cast through RayHit alone (84 particle rays and 13 link rays
//    per sub-step, from the ragdoll's own particles); 32 ragdolls: at most 1 ms per step;
//  - a settled ragdoll stepped by its manager: no ray at all (the level's ray counter);
//  - 400 joints (hinges, slides, springs, pendulums) on 400 bodies, ComputeConstraints +
//    ApplyConstraints: at most 0.2 ms per step (reference: the same bodies' own
//    ComputeForcesAndTorques + Integrate).
// Counters: "us_per_step" ours, "ref_us_per_step" the reference, "ratio" ours / reference.
// Every side is timed in this thread's CPU time, so a busy machine does not skew the ratios.
#include "BipedSkeleton.h"
#include "CpuClock.h"
#include "LevelBuilder.h"
#include "PhysicsBenchLevel.h"
#include "foundation/debug/Memory.h"
#include "model/Bone.h"
#include "physics/Hinge.h"
#include "physics/Joint.h"
#include "physics/PhysConfig.h"
#include "physics/PhysHumanSoft.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysParticle.h"
#include "physics/PhysicsObject.h"
#include "physics/Spring.h"
#include "world/bsp/BspTree.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace
{
using zrbench::Seconds;
using zrbench::tClock;

constexpr const char* kTraceName = "PhysicsJointsBench";
constexpr float kStride = 7.68f;

cBspTree& Demo()
{
    return PhysicsBenchGrid();
}

int64_t RayCount(const cBspTree& tree)
{
    int64_t n = 0;
    for (const auto& row : tree.m_queryCounters)
        n += row[BSP_COUNT_RAY_HITS];
    return n;
}

struct cRagdoll
{
    cBone* m_root = nullptr;
    cPhysHumanSoft* m_soft = nullptr;
    ~cRagdoll()
    {
        if (m_soft)
            SDELETE(m_soft);
        if (m_root)
            SDELETE(m_root);
    }
};

// Ragdoll i standing in room i of the demo grid, dropped and left to fall for a second so that
// it lies on the floor (still moving a little: never settled, since nothing asks it).
void MakeRagdolls(std::vector<std::unique_ptr<cRagdoll>>& out, int n)
{
    for (int i = 0; i < n; ++i)
    {
        auto r = std::make_unique<cRagdoll>();
        r->m_root = phystest::BuildBiped();
        r->m_root->SetPos(cVector3((i % 10) * kStride + 2.5f, 0.0f, (i / 10) * kStride + 2.5f));
        r->m_soft = SNEW cPhysHumanSoft;
        r->m_soft->Create(r->m_root);
        r->m_soft->ApplyImpulse(-1, cVector3(0.02f, 0.0f, 0.01f));
        for (int k = 0; k < 200; ++k)
            r->m_soft->Update(0.01f);
        out.push_back(std::move(r));
    }
}

// The rays of one physics step of one ragdoll, cast alone from its particles where they stand.
int CastRagdollRays(cBspTree& level, const cPhysHumanSoft& r)
{
    int hits = 0;
    for (int sub = 0; sub < 2; ++sub)
    {
        for (int p = 0; p < cPhysHumanSoft::kParticles; ++p)
            for (int d = 0; d < cPhysParticle::kRays; ++d)
            {
                tRayHit hit;
                hits += level.RayHit(r.m_particles[p]->m_pos, g_axisDirections[d],
                                     cPhysParticle::kRayLength, &hit, cPhysParticle::kContentMask);
            }
        for (int l = 0; l < cPhysHumanSoft::kColLinks; ++l)
        {
            const cPhysLink* link = *r.m_colLinks.Get(l);
            tRayHit hit;
            hits += level.RayHit(link->m_first->m_pos,
                                 VectorSubtract(link->m_second->m_pos, link->m_first->m_pos), 1.0f,
                                 &hit, cPhysHumanSoft::kContentMask);
        }
    }
    return hits;
}

void BM_RagdollStep(benchmark::State& state)
{
    cBspTree& level = Demo();
    cBspTree* saved = g_world;
    g_world = &level;
    WorldInit(400);
    std::vector<std::unique_ptr<cRagdoll>> dolls;
    const int n = int(state.range(0));
    MakeRagdolls(dolls, n);
    double ours = 0.0, ref = 0.0;
    int64_t rays = 0;
    const int64_t raysBefore = RayCount(level);
    for (auto _ : state)
    {
        const double a = tClock::now();
        for (auto& d : dolls)
        {
            d->m_soft->Update(0.01f);
            d->m_soft->Update(0.01f);
        }
        ours += Seconds(a);
        const int64_t mid = RayCount(level);
        const double b = tClock::now();
        int hits = 0;
        for (auto& d : dolls)
            hits += CastRagdollRays(level, *d->m_soft);
        ref += Seconds(b);
        benchmark::DoNotOptimize(hits);
        rays += mid - raysBefore;
    }
    const double it = double(state.iterations());
    state.counters["us_per_step"] = 1e6 * ours / it;
    state.counters["ref_us_per_step"] = 1e6 * ref / it;
    state.counters["ratio"] = ours / ref;
    state.counters["rays_per_doll_step"] =
        double(RayCount(level) - raysBefore) / 2.0 / (it * double(n));
    (void)rays;
    g_world = saved;
}
BENCHMARK(BM_RagdollStep)->Arg(1)->Arg(32)->Unit(benchmark::kMicrosecond);

// A ragdoll left to settle in its manager, then stepped: the manager keeps it asleep.
void BM_SettledRagdoll(benchmark::State& state)
{
    cBspTree& level = Demo();
    cBspTree* saved = g_world;
    g_world = &level;
    WorldInit(400);
    {
        cPhysManager world(16, 4);
        cBone* root = phystest::BuildBiped();
        root->SetPos(cVector3(2.5f, 0.0f, 2.5f));
        cPhysHumanSoft* soft = SNEW cPhysHumanSoft;
        soft->Create(root);
        world.AddSoftHuman(soft);
        for (int i = 0; i < 1000 && !soft->TestStop(); ++i)
            world.Update(0.02f);
        for (int i = 0; i < 5; ++i)
            world.Update(0.02f);
        const int64_t before = RayCount(level);
        for (auto _ : state)
            world.Update(0.02f);
        state.counters["rays_per_step"] =
            double(RayCount(level) - before) / double(state.iterations());
        world.Destroy();
        SDELETE(root);
    }
    g_world = saved;
}
BENCHMARK(BM_SettledRagdoll)->Unit(benchmark::kMicrosecond);

// 400 bodies each held by one joint: a quarter door hinges, a quarter slides, a quarter springs
// to the world, a quarter pendulums; the doors are kept swinging.
void BM_Joints400(benchmark::State& state)
{
    cBspTree* saved = g_world;
    g_world = nullptr;
    WorldInit(400);
    {
        cPhysManager world(400, 400);
        std::vector<cPhysicsObject*> bodies;
        for (int i = 0; i < 400; ++i)
        {
            cPhysicsObject* o = SNEW cPhysicsObject(2.0f, 0.2f, 0.2f, 0.2f, 0);
            const cVector3 at(float(i % 20) * 2.0f, 2.0f, float(i / 20) * 2.0f);
            o->SetPosition(at);
            world.AddObject(o, 1);
            bodies.push_back(o);
            cJoint* j = SNEW cJoint(i % 4 == 0 ? 5 : i % 4 == 1 ? 3 : i % 4 == 2 ? 0 : 2);
            switch (i % 4)
            {
            case 0:
            {
                j->SetBodies(nullptr, o);
                const cVector3 axis(0, 1, 0), point(at.x - 0.6f, at.y, at.z);
                static_cast<cHinge*>(j->m_pConstraint)->Init(&axis, &point);
                static_cast<cHinge*>(j->m_pConstraint)->SetAngleConstraintRel(90, 90);
                o->SetLinearSpeed(cVector3(0, 0, 2));
                break;
            }
            case 1:
            {
                j->SetBodies(o, nullptr);
                const cVector3 to(at.x, at.y, at.z + 1.5f);
                static_cast<cPrismatic*>(j->m_pConstraint)->Init(&at, &to);
                break;
            }
            case 2:
            {
                j->SetBodies(o, nullptr);
                const cVector3 anchor(at.x, at.y + 1.0f, at.z);
                static_cast<cSpring*>(j->m_pConstraint)->Init(20, 1, &g_vectorZero, &anchor);
                break;
            }
            default:
            {
                j->SetBodies(o, nullptr);
                const cVector3 pivot(at.x + 0.5f, at.y + 1.0f, at.z);
                static_cast<cPendulum*>(j->m_pConstraint)->Init(&pivot, 0, 0, 0);
                break;
            }
            }
            world.AddJoint(j);
        }
        for (int i = 0; i < 5; ++i)
            world.Update(0.02f);
        double ours = 0.0, ref = 0.0;
        for (auto _ : state)
        {
            const double a = tClock::now();
            world.ComputeConstraints();
            world.ApplyConstraints();
            ours += Seconds(a);
            const double b = tClock::now();
            for (cPhysicsObject* o : bodies)
            {
                o->ComputeForcesAndTorques();
                o->Integrate(0.02f);
            }
            ref += Seconds(b);
        }
        const double it = double(state.iterations());
        state.counters["us_per_step"] = 1e6 * ours / it;
        state.counters["ref_us_per_step"] = 1e6 * ref / it;
        state.counters["ratio"] = ours / ref;
    }
    g_world = saved;
}
BENCHMARK(BM_Joints400)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
