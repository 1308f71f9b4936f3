// The shape-pair tests side by side with ODE's colliders (a reference only; the engine never
// links it) and, for BoxVsBox, a separating-axis test in double precision, measured alternately
// in the same run on the same seeded pairs:
//  - BoxVsBox, 200,000 pairs (a quarter with shared axes, ~21 % touching): at least 10 M pairs a
//    second and 1.2 x ODE's box-box (setting both poses included);
//  - SphereVsBox and CylinderVsBox (the cylinder turned upright for ODE): at least 1 x ODE;
//  - BoxVsPlane and CylinderVsPlane: at least 20 M a second (reference: ODE's box-plane), over
//    200,000 distinct boxes (bound by the memory bus) and over 4,096 (in the caches).
// Counters: "per_s" our rate, "ref_per_s" the reference's, "ratio" its time / our time (above 1:
// we are faster). The sizes of the body kinds are printed at the start.
// Every side is timed in this thread's CPU time, so a busy machine does not skew the ratios.
#include "CpuClock.h"
#include "physics/ColisionTests.h"
#include "physics/PhysCilinder.h"
#include "physics/PhysMover.h"
#include "physics/PhysParalelipiped.h"
#include "physics/PhysRollingBand.h"
#include "physics/PhysSphere.h"
#include "physics/PhysWall.h"
#include "physics/PhysicsObject.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <ode/ode.h>
#include <random>
#include <vector>

namespace
{
using zrbench::Seconds;
using zrbench::tClock;

void RandomAxes(std::mt19937& rng, cVector3* axes)
{
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    cMatrix3 m;
    m.SetRotationDegrees(angle(rng), angle(rng), angle(rng));
    for (int i = 0; i < 3; ++i)
        axes[i] = m.GetRow(i);
}

tBox RandomBox(std::mt19937& rng, float spread)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), h(0.05f, 1.0f), kind(0.0f, 1.0f);
    float half[3] = {h(rng), h(rng), h(rng)};
    const float k = kind(rng);
    if (k < 0.1f)
        half[1] = 0.02f;
    else if (k < 0.2f)
    {
        half[0] = 1.0f;
        half[1] = half[2] = 0.05f;
    }
    tBox box;
    MakeBox(half[0], half[1], half[2], box);
    box.m_center.Set(spread * u(rng), spread * u(rng), spread * u(rng));
    if (kind(rng) >= 0.25f)
        RandomAxes(rng, box.m_axes);
    TransformBox(box);
    return box;
}

struct tPairs
{
    std::vector<tBox> a, b;
    std::vector<tSphere> s;
    std::vector<tCylinder> c;
    tPairs()
    {
        std::mt19937 rng(20);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f), size(0.2f, 0.8f);
        std::uniform_int_distribution<int> quarter(0, 3);
        for (int i = 0; i < 200000; ++i)
        {
            a.push_back(RandomBox(rng, 0.0f));
            b.push_back(RandomBox(rng, 1.8f));
            if (quarter(rng) == 0)
            {
                for (int k = 0; k < 3; ++k)
                    b.back().m_axes[k] = a.back().m_axes[k];
                TransformBox(b.back());
            }
            s.push_back(tSphere{cVector3(1.5f * u(rng), 1.5f * u(rng), 1.5f * u(rng)), size(rng)});
            tCylinder cyl;
            makeCylinder(size(rng), size(rng), cyl);
            cyl.m_center.Set(1.2f * u(rng), 1.2f * u(rng), 1.2f * u(rng));
            c.push_back(cyl);
        }
    }
};

const tPairs& Pairs()
{
    static const tPairs pairs;
    return pairs;
}

void SetOdeBox(dGeomID g, const tBox& box)
{
    dGeomBoxSetLengths(g, 2.0 * box.m_extents[0], 2.0 * box.m_extents[1], 2.0 * box.m_extents[2]);
    dGeomSetPosition(g, box.m_center.x, box.m_center.y, box.m_center.z);
    dMatrix3 R;
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            R[r * 4 + c] = box.m_axes[c][r];
        R[r * 4 + 3] = 0;
    }
    dGeomSetRotation(g, R);
}

// The double-precision separating-axis test: 15 axes, the least overlap.
int DoubleSat(const tBox& a, const tBox& b)
{
    double A[3][3], B[3][3], T[3];
    for (int i = 0; i < 3; ++i)
    {
        for (int k = 0; k < 3; ++k)
        {
            A[i][k] = a.m_axes[i][k];
            B[i][k] = b.m_axes[i][k];
        }
        T[i] = double(b.m_center[i]) - a.m_center[i];
    }
    auto dot = [](const double* x, const double* y)
    { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    double best = 1e300;
    auto test = [&](const double* axis)
    {
        const double l = std::sqrt(dot(axis, axis));
        if (l < 1e-9)
            return true;
        double ra = 0, rb = 0;
        for (int i = 0; i < 3; ++i)
        {
            ra += a.m_extents[i] * std::fabs(dot(A[i], axis)) / l;
            rb += b.m_extents[i] * std::fabs(dot(B[i], axis)) / l;
        }
        const double o = ra + rb - std::fabs(dot(T, axis)) / l;
        best = std::min(best, o);
        return o > 0.0;
    };
    for (int i = 0; i < 3; ++i)
        if (!test(A[i]) || !test(B[i]))
            return 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            const double c[3] = {A[i][1] * B[j][2] - A[i][2] * B[j][1],
                                 A[i][2] * B[j][0] - A[i][0] * B[j][2],
                                 A[i][0] * B[j][1] - A[i][1] * B[j][0]};
            if (!test(c))
                return 0;
        }
    return best > 0.001;
}

struct tOde
{
    tOde()
    {
        dInitODE();
        space = dSimpleSpaceCreate(nullptr);
        box1 = dCreateBox(space, 1, 1, 1);
        box2 = dCreateBox(space, 1, 1, 1);
        sphere = dCreateSphere(space, 1);
        cylinder = dCreateCylinder(space, 1, 1);
        plane = dCreatePlane(space, 0, 1, 0, 0);
        dMatrix3 upright;
        dRFromAxisAndAngle(upright, 1, 0, 0, M_PI / 2);
        dGeomSetRotation(cylinder, upright);
    }
    dSpaceID space;
    dGeomID box1, box2, sphere, cylinder, plane;
};

tOde& Ode()
{
    static tOde ode;
    return ode;
}

void Report(benchmark::State& state, double ours, double ref, double n)
{
    state.counters["per_s"] = n / ours;
    state.counters["ref_per_s"] = n / ref;
    state.counters["ratio"] = ref / ours;
}

void BM_BoxVsBox(benchmark::State& state)
{
    const tPairs& p = Pairs();
    tOde& ode = Ode();
    double ours = 0, ref = 0, sat = 0;
    int touching = 0;
    for (auto _ : state)
    {
        auto t0 = tClock::now();
        touching = 0;
        for (size_t i = 0; i < p.a.size(); ++i)
        {
            tColisionInfo rec;
            touching += BoxVsBox(p.a[i], p.b[i], nullptr, nullptr, rec, 0);
        }
        ours += Seconds(t0);
        t0 = tClock::now();
        int odeHits = 0;
        for (size_t i = 0; i < p.a.size(); ++i)
        {
            SetOdeBox(ode.box1, p.a[i]);
            SetOdeBox(ode.box2, p.b[i]);
            dContactGeom c[4];
            odeHits += dCollide(ode.box1, ode.box2, 4, c, sizeof(dContactGeom)) > 0;
        }
        ref += Seconds(t0);
        t0 = tClock::now();
        int satHits = 0;
        for (size_t i = 0; i < p.a.size(); ++i)
            satHits += DoubleSat(p.a[i], p.b[i]);
        sat += Seconds(t0);
        benchmark::DoNotOptimize(odeHits + satHits);
    }
    const double n = double(p.a.size()) * double(state.iterations());
    Report(state, ours, ref, n);
    state.counters["sat_per_s"] = n / sat;
    state.counters["touching_pct"] = 100.0 * touching / double(p.a.size());
}
BENCHMARK(BM_BoxVsBox)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_SphereVsBox(benchmark::State& state)
{
    const tPairs& p = Pairs();
    tOde& ode = Ode();
    std::vector<tBox> boxes(p.a.begin(), p.a.end());
    double ours = 0, ref = 0;
    for (auto _ : state)
    {
        auto t0 = tClock::now();
        int hits = 0;
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            tColisionInfo rec;
            hits += SphereVsBox(p.s[i], boxes[i], rec, 0);
        }
        ours += Seconds(t0);
        t0 = tClock::now();
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            SetOdeBox(ode.box1, boxes[i]);
            dGeomSphereSetRadius(ode.sphere, p.s[i].m_radius);
            dGeomSetPosition(ode.sphere, p.s[i].m_center.x, p.s[i].m_center.y, p.s[i].m_center.z);
            dContactGeom c[4];
            hits += dCollide(ode.sphere, ode.box1, 4, c, sizeof(dContactGeom)) > 0;
        }
        ref += Seconds(t0);
        benchmark::DoNotOptimize(hits);
    }
    Report(state, ours, ref, double(boxes.size()) * double(state.iterations()));
}
BENCHMARK(BM_SphereVsBox)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_CylinderVsBox(benchmark::State& state)
{
    const tPairs& p = Pairs();
    tOde& ode = Ode();
    std::vector<tBox> boxes(p.a.begin(), p.a.begin() + 50000);
    double ours = 0, ref = 0;
    for (auto _ : state)
    {
        auto t0 = tClock::now();
        int hits = 0;
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            tColisionInfo rec;
            hits += CylinderVsBox(p.c[i], boxes[i], rec, 0);
        }
        ours += Seconds(t0);
        t0 = tClock::now();
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            SetOdeBox(ode.box1, boxes[i]);
            dGeomCylinderSetParams(ode.cylinder, p.c[i].m_radius, 2.0 * p.c[i].m_halfHeight);
            dGeomSetPosition(ode.cylinder, p.c[i].m_center.x, p.c[i].m_center.y, p.c[i].m_center.z);
            dContactGeom c[8];
            hits += dCollide(ode.cylinder, ode.box1, 8, c, sizeof(dContactGeom)) > 0;
        }
        ref += Seconds(t0);
        benchmark::DoNotOptimize(hits);
    }
    Report(state, ours, ref, double(boxes.size()) * double(state.iterations()));
}
BENCHMARK(BM_CylinderVsBox)->Iterations(3)->Unit(benchmark::kMillisecond);

// Arg: the number of distinct boxes and cylinders, each side making 200,000 calls a pass over
// them. 200,000 boxes stream 51 MB of box records a pass, so that run mostly weighs the memory
// bus (shared by every process on the machine); 4,096 (1 MB) stay in the caches, as a box does
// whose corners were just derived. Every box is centred on the floor, so each one cuts it: the
// most corners behind and a contact each time, the dearest case.
void BM_BoxAndCylinderVsPlane(benchmark::State& state)
{
    const tPairs& p = Pairs();
    tOde& ode = Ode();
    const size_t distinct = size_t(state.range(0));
    const size_t calls = p.a.size();
    std::vector<tBox> boxes(p.a.begin(), p.a.begin() + std::ptrdiff_t(distinct));
    std::vector<tCylinder> cylinders(p.c.begin(), p.c.begin() + std::ptrdiff_t(distinct));
    tPlane floor{};
    floor.m_normal = g_axisY;
    double ours = 0, ref = 0, cyl = 0;
    for (auto _ : state)
    {
        auto t0 = tClock::now();
        int hits = 0;
        for (size_t done = 0; done < calls; done += distinct)
            for (tBox& b : boxes)
            {
                tColisionInfo rec;
                hits += BoxVsPlane(b, floor, rec, 0);
            }
        ours += Seconds(t0);
        t0 = tClock::now();
        for (size_t done = 0; done < calls; done += distinct)
            for (const tCylinder& c : cylinders)
            {
                tColisionInfo rec;
                hits += CylinderVsPlane(c, floor, rec);
            }
        cyl += Seconds(t0);
        t0 = tClock::now();
        for (size_t done = 0; done < calls; done += distinct)
            for (const tBox& b : boxes)
            {
                SetOdeBox(ode.box1, b);
                dContactGeom c[4];
                hits += dCollide(ode.box1, ode.plane, 4, c, sizeof(dContactGeom)) > 0;
            }
        ref += Seconds(t0);
        benchmark::DoNotOptimize(hits);
    }
    const size_t passes = (calls + distinct - 1) / distinct;
    const double n = double(passes * distinct) * double(state.iterations());
    Report(state, ours, ref, n);
    state.counters["cylinder_per_s"] = n / cyl;
}
BENCHMARK(BM_BoxAndCylinderVsPlane)
    ->Arg(200000)
    ->Arg(4096)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    printf("sizeof: cPhysObj %zu, cPhysMover %zu, cPhysParalelipiped %zu, cPhysCilinder %zu, "
           "cPhysSphere %zu, cPhysWall %zu, cPhysRollingBand %zu, cPhysicsObject %zu\n",
           sizeof(cPhysObj), sizeof(cPhysMover), sizeof(cPhysParalelipiped), sizeof(cPhysCilinder),
           sizeof(cPhysSphere), sizeof(cPhysWall), sizeof(cPhysRollingBand),
           sizeof(cPhysicsObject));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
