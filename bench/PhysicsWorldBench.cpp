// The physics world side by side with Bullet (a reference only; the engine never links it) on the
// same scene, measured in the same run: N crates of half-size 0.25 (mass 10 through the facade) in
// piles of four, each level 0.02 higher than resting and turned slightly, in the rooms of the demo
// level (10 x 10 rooms, built in-process); Bullet gets the floors and walls of every room that holds
// a pile as static boxes, the same masses, gravity, friction and fixed step of 0.02 s with one
// substep.
//  - the first 50 steps (colliding): at least 0.5 x Bullet's body-steps per second at every N
//    (each engine's sleeping included: ours puts most piles to sleep within 0.4 s, Bullet after
//    2 s of rest); BM_PilesAwake repeats them with sleeping off on both sides;
//  - the world once every crate sleeps: at most 2 us + 0.02 us per sleeping body per step;
//  - time to sleep: every pile asleep within 5 s simulated;
//  - Save and Load of a world of 400 objects and 100 joints: at most 1 ms each (reference: the
//    same bytes with one fwrite / fread).
// Counters: "body_steps_per_s" ours, "ref_body_steps_per_s" Bullet's, "ratio" ours / Bullet's.
// Every side is timed in this thread's CPU time, so a busy machine does not skew the ratios.
#include "CpuClock.h"
#include "LevelBuilder.h"
#include "PhysicsBenchLevel.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Memory.h"
#include "physics/Joint.h"
#include "physics/PhysConfig.h"
#include "physics/PhysList.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysParalelipiped.h"
#include "physics/PhysicsObject.h"
#include "world/bsp/BspTree.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using zrbench::Seconds;
using zrbench::tClock;

constexpr const char* kTraceName = "PhysicsWorldBench";
constexpr float kRoom = 5.12f, kStride = 7.68f, kHalf = 0.25f;
// Piles stand on a 6 x 6 grid of places 0.75 apart in each room.
constexpr float kSpacing = 0.75f, kFirst = 0.7f;
constexpr int kRow = 6;

class cCrateEntity : public cObjEntity
{
public:
    void UpdateAABB() override
    {
        const cVector3 p = m_physModel->m_body->m_pos;
        const float r = kHalf * 1.7320508f;
        m_bound.m_min.Set(p.x - r, p.y - r, p.z - r);
        m_bound.m_max.Set(p.x + r, p.y + r, p.z + r);
    }
};

cBspTree& Demo()
{
    return PhysicsBenchGrid();
}

// The pile places: a 6 x 6 grid per room, rooms in order, leaving out every place whose
// footprint is not clear floor (the room's crate, the clip volume): a crate placed inside a
// solid is stuck there and kept awake for ever.
const std::vector<cVector3>& PilePlaces()
{
    static const std::vector<cVector3> places = []
    {
        std::vector<cVector3> out;
        cBspTree& tree = Demo();
        for (int room = 0; room < 100; ++room)
            for (int cell = 0; cell < kRow * kRow; ++cell)
            {
                const float x = (room % 10) * kStride + kFirst + kSpacing * (cell % kRow);
                const float z = (room / 10) * kStride + kFirst + kSpacing * (cell / kRow);
                bool clear = true;
                for (int k = 0; k < 5 && clear; ++k)
                {
                    const float dx = k == 0 ? 0.0f : (k & 1 ? 0.3f : -0.3f);
                    const float dz = k == 0 ? 0.0f : (k & 2 ? 0.3f : -0.3f);
                    tRayHit hit{};
                    clear = tree.RayHit(cVector3(x + dx, 2.3f, z + dz), cVector3(0, -2.4f, 0), 1.0f,
                                        &hit, 0x43D) == 1 &&
                            hit.m_point.y < 0.01f;
                }
                if (clear)
                    out.emplace_back(x, 0.0f, z);
            }
        return out;
    }();
    return places;
}

// The room that pile p stands in.
int RoomOf(int pile)
{
    const cVector3& place = PilePlaces()[size_t(pile)];
    return int(place.z / kStride) * 10 + int(place.x / kStride);
}

// Where pile p's crate k stands.
void Crate(int index, cVector3& pos, float& turn)
{
    const int pile = index / 4, level = index % 4;
    const cVector3& place = PilePlaces()[size_t(pile)];
    pos.Set(place.x, kHalf + level * (2 * kHalf + 0.02f) + 0.02f, place.z);
    turn = 0.05f * float((index * 7) % 5 - 2);
}

// The manager with its sleep pass as a switch, for the side-by-side run with sleeping off.
class cBenchManager : public cPhysManager
{
public:
    using cPhysManager::cPhysManager;
    void DeactivateObjects() override
    {
        if (m_sleep)
            cPhysManager::DeactivateObjects();
    }
    bool m_sleep = true;
};

struct tOurWorld
{
    explicit tOurWorld(int n) : world(n + 8, 8)
    {
        WorldInit(400);
        g_world = &Demo();
        SetBspSide(1);
        for (int i = 0; i < n; ++i)
        {
            cVector3 pos;
            float turn;
            Crate(i, pos, turn);
            cPhysicsObject* o = SNEW cPhysicsObject(1.0f, kHalf, kHalf, kHalf, 0);
            o->SetPosition(pos);
            o->SetOrientation(cVector3(0, turn, 0));
            // As an entity's physics link sets them: the crates meet the level and each other.
            o->TestAllColisions();
            cCrateEntity* e = SNEW cCrateEntity;
            e->m_physModel = o;
            e->LinkWithPhysics(&world);
            e->UpdateAABB();
            Demo().UpdateEntity(e);
            entities.push_back(e);
        }
    }
    ~tOurWorld()
    {
        for (cCrateEntity* e : entities)
        {
            Demo().ClearEntity(e);
            e->UnlinkWithPhysics(1);
            e->Release();
        }
    }
    void Step()
    {
        world.Update(0.02f);
        for (cCrateEntity* e : entities)
        {
            e->UpdateAABB();
            Demo().UpdateEntity(e);
        }
    }
    cBenchManager world;
    std::vector<cCrateEntity*> entities;
};

struct tBulletWorld
{
    explicit tBulletWorld(int n)
        : dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config),
          crateShape(btVector3(kHalf, kHalf, kHalf)),
          floorShape(btVector3(kRoom / 2, 0.5f, kRoom / 2)),
          wallShape(btVector3(0.5f, 1.28f, kRoom / 2))
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        const int rooms = n > 0 ? RoomOf((n - 1) / 4) + 1 : 0;
        for (int r = 0; r < rooms; ++r)
        {
            const float x = (r % 10) * kStride + kRoom / 2, z = (r / 10) * kStride + kRoom / 2;
            AddStatic(&floorShape, btVector3(x, -0.5f, z), btQuaternion::getIdentity());
            AddStatic(&wallShape, btVector3(x - kRoom / 2 - 0.5f, 1.28f, z),
                      btQuaternion::getIdentity());
            AddStatic(&wallShape, btVector3(x + kRoom / 2 + 0.5f, 1.28f, z),
                      btQuaternion::getIdentity());
            AddStatic(&wallShape, btVector3(x, 1.28f, z - kRoom / 2 - 0.5f),
                      btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI));
            AddStatic(&wallShape, btVector3(x, 1.28f, z + kRoom / 2 + 0.5f),
                      btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI));
        }
        btVector3 inertia;
        crateShape.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < n; ++i)
        {
            cVector3 pos;
            float turn;
            Crate(i, pos, turn);
            btTransform t(btQuaternion(btVector3(0, 1, 0), turn), btVector3(pos.x, pos.y, pos.z));
            motions.emplace_back(new btDefaultMotionState(t));
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, motions.back().get(), &crateShape,
                                                          inertia);
            info.m_friction = 0.7f;
            bodies.emplace_back(new btRigidBody(info));
            world.addRigidBody(bodies.back().get());
        }
    }
    ~tBulletWorld()
    {
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
        for (auto& b : statics)
            world.removeRigidBody(b.get());
    }
    void AddStatic(btCollisionShape* shape, const btVector3& at, const btQuaternion& q)
    {
        motions.emplace_back(new btDefaultMotionState(btTransform(q, at)));
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, motions.back().get(), shape);
        info.m_friction = 0.7f;
        statics.emplace_back(new btRigidBody(info));
        world.addRigidBody(statics.back().get());
    }
    // The same fixed step as ours, one substep.
    void Step() { world.stepSimulation(0.02f, 1, 0.02f); }
    bool AllAsleep() const
    {
        for (const auto& b : bodies)
            if (b->isActive())
                return false;
        return true;
    }
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    btBoxShape crateShape, floorShape, wallShape;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies, statics;
};

// Seconds that the given number of steps of a world take.
template <typename World>
double TimeSteps(World& world, int steps)
{
    const auto t0 = tClock::now();
    for (int s = 0; s < steps; ++s)
        world.Step();
    return Seconds(t0);
}

void BM_Piles(benchmark::State& state)
{
    const int n = int(state.range(0));
    double ours = 0, ref = 0, oursAsleep = 0, refAsleep = 0;
    int oursSleepSteps = -1, refSleepSteps = -1;
    for (auto _ : state)
    {
        tOurWorld a(n);
        tBulletWorld b(n);
        ours += TimeSteps(a, 50);
        ref += TimeSteps(b, 50);
        for (int s = 50; s < 500 && oursSleepSteps < 0; ++s)
        {
            a.Step();
            if (a.world.m_activeObjects->NObjectsInList() == 0)
                oursSleepSteps = s + 1;
        }
        for (int s = 50; s < 500 && refSleepSteps < 0; ++s)
        {
            b.Step();
            if (b.AllAsleep())
                refSleepSteps = s + 1;
        }
        oursAsleep += TimeSteps(a, 100) / 100.0;
        refAsleep += TimeSteps(b, 100) / 100.0;
    }
    const double steps = 50.0 * n * double(state.iterations());
    state.counters["body_steps_per_s"] = steps / ours;
    state.counters["ref_body_steps_per_s"] = steps / ref;
    state.counters["ratio"] = ref / ours;
    state.counters["asleep_us_per_step"] = 1e6 * oursAsleep / double(state.iterations());
    state.counters["ref_asleep_us_per_step"] = 1e6 * refAsleep / double(state.iterations());
    state.counters["sleep_s"] = oursSleepSteps < 0 ? -1.0 : 0.02 * oursSleepSteps;
    state.counters["ref_sleep_s"] = refSleepSteps < 0 ? -1.0 : 0.02 * refSleepSteps;
}
BENCHMARK(BM_Piles)->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Iterations(1)->Unit(
    benchmark::kMillisecond);

// The same scene with sleeping turned off on both sides, so that every body is stepped and
// tested in all 50 steps: the cost of a step itself, which the figures above mix with how soon
// each engine puts its piles to sleep. Our side runs without its sleep pass (about 0.3 us per
// body and step when it runs); Bullet's crates are set never to deactivate.
void BM_PilesAwake(benchmark::State& state)
{
    const int n = int(state.range(0));
    double ours = 0, ref = 0;
    for (auto _ : state)
    {
        tOurWorld a(n);
        tBulletWorld b(n);
        for (auto& body : b.bodies)
            body->setActivationState(DISABLE_DEACTIVATION);
        a.world.m_sleep = false;
        ours += TimeSteps(a, 50);
        ref += TimeSteps(b, 50);
        if (a.world.m_activeObjects->NObjectsInList() != n)
            state.SkipWithError("a crate fell asleep");
    }
    const double steps = 50.0 * n * double(state.iterations());
    state.counters["body_steps_per_s"] = steps / ours;
    state.counters["ref_body_steps_per_s"] = steps / ref;
    state.counters["ratio"] = ref / ours;
    state.counters["us_per_body_step"] = 1e6 * ours / steps;
    state.counters["ref_us_per_body_step"] = 1e6 * ref / steps;
}
BENCHMARK(BM_PilesAwake)->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Iterations(1)->Unit(
    benchmark::kMillisecond);

void BM_SaveLoad400(benchmark::State& state)
{
    WorldInit(400);
    g_world = nullptr;
    cPhysManager world(400, 100);
    for (int i = 0; i < 400; ++i)
    {
        cPhysicsObject* o = SNEW cPhysicsObject(1.0f, 0.25f, 0.25f, 0.25f, 0);
        o->SetPosition(cVector3(float(i), 1, 0));
        world.AddObject(o, 1);
    }
    for (int i = 0; i < 100; ++i)
    {
        cJoint* j = SNEW cJoint(i % 9);
        j->SetBodies(world.GetObject(i), world.GetObject(i + 1));
        world.AddJoint(j);
    }
    double save = 0, load = 0, rawWrite = 0, rawRead = 0;
    std::vector<uint8_t> bytes;
    for (auto _ : state)
    {
        FILE* f = tmpfile();
        auto t0 = tClock::now();
        world.Save(f);
        save += Seconds(t0);
        bytes.resize(size_t(ftell(f)));
        rewind(f);
        if (fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
            state.SkipWithError("read back");
        rewind(f);
        cPhysManager loaded(400, 100);
        t0 = tClock::now();
        loaded.Load(f);
        load += Seconds(t0);
        fclose(f);
        FILE* raw = tmpfile();
        t0 = tClock::now();
        fwrite(bytes.data(), 1, bytes.size(), raw);
        fflush(raw);
        rawWrite += Seconds(t0);
        rewind(raw);
        t0 = tClock::now();
        benchmark::DoNotOptimize(fread(bytes.data(), 1, bytes.size(), raw));
        rawRead += Seconds(t0);
        fclose(raw);
    }
    const double it = double(state.iterations());
    state.counters["save_ms"] = 1e3 * save / it;
    state.counters["load_ms"] = 1e3 * load / it;
    state.counters["ref_write_ms"] = 1e3 * rawWrite / it;
    state.counters["ref_read_ms"] = 1e3 * rawRead / it;
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_SaveLoad400)->Iterations(20)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    printf("bytes per object (facade + body): %zu; a 400-object world's objects: %zu\n",
           sizeof(cPhysicsObject) + sizeof(cPhysParalelipiped),
           400 * (sizeof(cPhysicsObject) + sizeof(cPhysParalelipiped)));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
