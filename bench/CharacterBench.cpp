// The characters side by side with their floors, in one run:
//  - a server frame of 64 players, each given one command (forward, strafe, lean; no fire) and
//    one update, the physics step left out; the reference is 64 bare model entities updated
//    (placing and animating a model). Targets: at most 3 x the reference and 0.5 ms;
//  - the target point, the light under a point and the footstep surface lookup, each beside the
//    bare level rays they are made of. Target: at least 0.4 x the rays' rate;
//  - cPathCurve::Build with 256 Hermite samples beside a plain loop evaluating the same 256
//    cubic Hermite points (target: at most 2 x, and 20 us); Advance over a whole segment at
//    60 Hz beside the same Advance made to search the sample table from its start at every call
//    (target: at most 50 ns a call and at least 10 x faster).
// Each "ratio" counter is our time / the reference's time, measured alternately.
//
// The levels are built in-process by the level builder; the models are the model maker's demo
// character and the 128 character rows; the scene is the character tests' own.
#include "ObjectsTestSupport.h"
#include "SideBySide.h"
#include "app/GameAppFlags.h"
#include "foundation/math/MathUtil.h"
#include "foundation/math/Matrix3.h"
#include "objects/character/CharacterInternal.h"
#include "objects/character/PathCurve.h"
#include "world/bsp/BspTree.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace objtest;

namespace
{
// A hall of 40 x 40 units with crates: the players spread over it.
const char* const kHall = "room 0 0 0 4000 600 4000\n"
                          "crate 1000 0 1000 1200 200 1200\ncrate 2500 0 1500 2700 300 1700\n"
                          "crate 1500 0 2800 1700 150 3000\ncontents 2 1\nno sky\nno light\n"
                          "vis none\n";

struct tHall
{
    std::unique_ptr<cScene> m_scene;
    std::vector<cObjPlayer*> m_players;
    std::vector<cObjEntity*> m_models;
};

tHall& Hall()
{
    static tHall hall;
    if (!hall.m_scene)
    {
        hall.m_scene = std::make_unique<cScene>(kHall);
        for (int i = 0; i < 64; ++i)
        {
            const cVector3 at(2.0f + 4.5f * float(i % 8), 0.0f, 2.0f + 4.5f * float(i / 8));
            hall.m_players.push_back(hall.m_scene->SpawnAs<cObjPlayer>("obj_player", at));
            hall.m_players.back()->m_angle.y = float(i * 37 % 360);
            hall.m_models.push_back(
                hall.m_scene->Spawn("model_entity", VectorAdd(at, cVector3(1.5f, 0.0f, 1.5f)),
                                    {{"model_name", "objects/models/demo/model.model"}}));
        }
        hall.m_scene->Frames(10);
    }
    return hall;
}

void BM_CharacterFrame(benchmark::State& state)
{
    tHall& hall = Hall();
    for (cObjEntity* m : hall.m_models)
        if (!m || !static_cast<cObjEntityModel*>(m)->m_model)
        {
            state.SkipWithError("a reference model did not load");
            return;
        }
    g_playerTired = 1;
    uint32_t frame = 0;
    zrbench::Compare(
        state, 1, 1,
        [&]
        {
            // Forward with a strafe that turns every half second, leaning while it strafes
            // left; the view turns slowly.
            ++frame;
            const uint32_t strafe =
                (frame / 30) % 2 ? BUTTON_STRAFE_LEFT | BUTTON_LEAN_LEFT : BUTTON_STRAFE_RIGHT;
            PlayerCommand command = {};
            command.m_buttons = BUTTON_FORWARD | strafe;
            command.m_yaw = 0.5f;
            for (cObjPlayer* p : hall.m_players)
            {
                p->SetCommand(&command);
                p->Update(1.0f / 60.0f);
            }
            benchmark::DoNotOptimize(hall.m_players[0]->m_pos);
        },
        [&]
        {
            // Each model steps as the players walk, so that its update places the model: an
            // entity that has not moved since it placed its bones leaves them alone.
            const float step = (frame & 1) ? 0.01f : -0.01f;
            for (cObjEntity* m : hall.m_models)
            {
                m->m_pos.x += step;
                m->Update(1.0f / 60.0f);
            }
            benchmark::DoNotOptimize(hall.m_models[0]->m_pos);
        });
}
BENCHMARK(BM_CharacterFrame)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Rays of the three queries beside the same bare rays.
void BM_TargetPoint(benchmark::State& state)
{
    tHall& hall = Hall();
    cObjPlayer* p = hall.m_players[9];
    int i = 0;
    zrbench::Compare(
        state, 256, 256,
        [&]
        {
            p->m_angle.Set(float(i % 40), float(i * 7 % 360), 0.0f);
            ++i;
            cVector3 out;
            benchmark::DoNotOptimize(p->GetTargetPoint(out));
        },
        [&]
        {
            p->m_angle.Set(float(i % 40), float(i * 7 % 360), 0.0f);
            ++i;
            cVector3 gun;
            p->GetGunPos(gun);
            const cVector3 dir = p->GetViewDirection();
            tRayHit hit{};
            int r = g_world->RayHit(gun, dir, 60.0f, &hit, 0x605);
            const cVector3 at = r == 1 ? hit.m_point : VectorAdd(gun, VectorScale(dir, 60.0f));
            r += g_world->RayHit(at, cVector3(0, -1, 0), 60.0f, &hit, 0x605);
            benchmark::DoNotOptimize(r);
        });
}
BENCHMARK(BM_TargetPoint)->Iterations(400);

void BM_LightOnPoint(benchmark::State& state)
{
    Hall();
    int i = 0;
    auto point = [&]
    {
        ++i;
        return cVector3(0.5f + float(i * 13 % 390) * 0.1f, 1.0f, 0.5f + float(i * 29 % 390) * 0.1f);
    };
    zrbench::Compare(
        state, 256, 256, [&] { benchmark::DoNotOptimize(GetLightOnPoint(point())); },
        [&]
        {
            tRayHit hit{};
            benchmark::DoNotOptimize(
                g_world->RayHit(point(), cVector3(0, -1, 0), 20.0f, &hit, 0x401));
        });
}
BENCHMARK(BM_LightOnPoint)->Iterations(400);

void BM_FootstepSurface(benchmark::State& state)
{
    Hall();
    int i = 0;
    auto point = [&]
    {
        ++i;
        return cVector3(0.5f + float(i * 13 % 390) * 0.1f, 1.601f,
                        0.5f + float(i * 29 % 390) * 0.1f);
    };
    const cVector3 down(0, -1, 0);
    zrbench::Compare(
        state, 256, 256,
        [&]
        {
            const cVector3 start = point();
            tRayHit hit{};
            int group = -1;
            if (g_world->RayHit(start, down, 2.0f, &hit, 1589) == 1)
                group = GetStepGroupOfSurface(GetHitSurfaceType(hit, start, down, 2.0f));
            benchmark::DoNotOptimize(group);
        },
        [&]
        {
            tRayHit hit{};
            benchmark::DoNotOptimize(g_world->RayHit(point(), down, 2.0f, &hit, 1589));
        });
}
BENCHMARK(BM_FootstepSurface)->Iterations(400);

// ---- the path curve ----

cVector3 HermitePoint(const cVector3& p0, const cVector3& t0, const cVector3& p1,
                      const cVector3& t1, float s)
{
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2,
                h11 = s3 - s2;
    return cVector3(h00 * p0.x + h10 * t0.x + h01 * p1.x + h11 * t1.x,
                    h00 * p0.y + h10 * t0.y + h01 * p1.y + h11 * t1.y,
                    h00 * p0.z + h10 * t0.z + h01 * p1.z + h11 * t1.z);
}

const cVector3 kP0(0, 0, 0), kT0(6, 0, 2), kP1(10, 2, 5), kT1(4, 1, -6), kAfter(14, 2, 9),
    kBefore(-3, 0, -2);

void BM_PathBuild(benchmark::State& state)
{
    cPathCurve curve;
    std::vector<cVector3> points(256);
    zrbench::Compare(
        state, 64, 64,
        [&]
        {
            curve.Build(2, kP0, kT0, 3.0f, kP1, kT1, 5.0f, kAfter, kBefore, 4.0f, 0.0f, 256);
            benchmark::DoNotOptimize(curve.m_samples[255]);
        },
        [&]
        {
            for (int i = 0; i < 256; ++i)
                points[size_t(i)] = HermitePoint(kP0, kT0, kP1, kT1, float(i) / 255.0f);
            benchmark::DoNotOptimize(points[255]);
        });
}
BENCHMARK(BM_PathBuild)->Iterations(400)->Unit(benchmark::kMicrosecond);

// One step of the walk as the curve's rules state it, with nothing kept between calls: the piece
// found from the table's start, the position and direction interpolated, and the angles of the
// direction's look matrix decomposed.
int AdvanceAsStated(const cPathCurve& c, float time, cVector3& pos, cVector3& angles)
{
    if (c.m_count <= 0 || time > c.m_samples[c.m_count - 1].m_endTime)
        return 0;
    int l = 0;
    while (l < c.m_count && time > c.m_samples[l].m_endTime)
        ++l;
    if (l > 0)
        --l;
    const float before = l > 0 ? c.m_samples[l - 1].m_endTime : 0.0f;
    const float span = c.m_samples[l].m_endTime - before;
    const float u = span != 0.0f ? (time - before) / span : 0.0f;
    const cVector3& p0 = c.m_samples[l].m_pos;
    const cVector3& p1 = c.m_samples[l + 1 < c.m_count ? l + 1 : l].m_pos;
    pos = VectorAdd(VectorScale(p0, 1.0f - u), VectorScale(p1, u));
    const cVector3 d1 =
        l + 1 < c.m_count ? VectorSubtract(p1, p0) : VectorSubtract(p0, c.m_samples[l - 1].m_pos);
    const cVector3 d2 = l < c.m_count - 2 ? VectorSubtract(c.m_samples[l + 2].m_pos, p1) : d1;
    cVector3 dir = VectorAdd(VectorScale(d1, 1.0f - u), VectorScale(d2, u));
    dir.Normalize();
    cMatrix3 look;
    DirectionToMatrix(dir, look);
    float roll;
    MatrixToAngles(look, roll, angles.x, angles.y);
    return 1;
}

// Advance over a whole segment at 60 Hz beside a reference. The first finds its piece from the
// table's start at every call and does the same work otherwise: what the kept index saves. The
// second also takes the matrix round trip for the angles (the rules as stated): what the kept
// index and the direct angles save together.
//
// The curves and the outputs live in one block aligned to a page, so that where the stores of
// one call fall against the loads of the next, modulo the page (which the processor compares
// before the whole address), is the same in every build: left to the stack, the layout alone
// moved both sides' times by up to 2 x between builds of the same code.
struct alignas(4096) tPathWalks
{
    cPathCurve m_curve, m_base, m_searching;
    float m_time = 0.0f;
    alignas(64) cVector3 m_pos, m_angles;
};

void BM_PathAdvance(benchmark::State& state, bool asStated)
{
    auto walks = std::make_unique<tPathWalks>();
    cPathCurve& curve = walks->m_curve;
    curve.Build(2, kP0, kT0, 0.5f, kP1, kT1, 0.5f, kAfter, kBefore, 0.5f, 0.0f, 256);
    const cPathCurve& base = walks->m_base = curve;
    cPathCurve& searching = walks->m_searching = base;
    float& time = walks->m_time;
    cVector3& pos = walks->m_pos;
    cVector3& angles = walks->m_angles;
    zrbench::Compare(
        state, 1024, 1024,
        [&]
        {
            if (!curve.Advance(1.0f / 60.0f, pos, angles))
                curve = base;
            benchmark::DoNotOptimize(pos);
        },
        [&]
        {
            if (asStated)
            {
                time += 1.0f / 60.0f;
                if (!AdvanceAsStated(base, time, pos, angles))
                    time = 0.0f;
            }
            else
            {
                searching.m_index = 0;
                if (!searching.Advance(1.0f / 60.0f, pos, angles))
                    searching = base;
            }
            benchmark::DoNotOptimize(pos);
        });
    state.counters["ns_per_call"] = state.counters["us"] * 1000.0;
}
BENCHMARK_CAPTURE(BM_PathAdvance, searching, false)->Iterations(200);
BENCHMARK_CAPTURE(BM_PathAdvance, as_stated, true)->Iterations(200);
} // namespace

BENCHMARK_MAIN();
