// The level logic's frame costs, each beside its reference in the same run:
//  - idle world frame: 256 triggers, 64 idle doors and 128 resting props updated once; at most
//    1.5 x the same number of bare model-entity updates;
//  - trigger fan-out: a "trigger_multiple" used with a 16-name target list over a full 2,048-slot
//    table (the manager's 1,024 entity and 1,024 temporary slots, 64 matching entities); at most
//    1.1 x the entity's own ActivateTargets of that text;
//  - doors in the physics world: a step with 64 sliding doors travelling on their prismatic
//    joints; at most 1.5 x a step with 64 mover bodies moved by their speed alone;
//  - props: the water probe and impact step of 128 crates falling into the pool (physics step
//    excluded), one water entry and one landing a fall; at most 2 x bare leaf lookups of the
//    same points;
//  - contact check: an (id, serial) contact resolved through the manager; at most 1.3 x a raw
//    compare of the slot with a kept pointer.
// The entities live on a real game server without clients, as in a game: the props' splashes
// and knocks are written to its broadcast.
// Counters: "us" ours, "ref_us" the reference, "ratio" (and "ratio_median") ours / reference.
#include "PhysicsBenchLevel.h"
#include "SideBySide.h"
#include "entity/ObjManager.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "game/WorldLists.h"
#include "game/server/QVServer.h"
#include "objects/character/EntityRef.h"
#include "objects/level/ObjEntityModel.h"
#include "objects/mover/BaseMover.h"
#include "objects/mover/Movable.h"
#include "physics/PhysConfig.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "platform/Time.h"
#include "world/bsp/BspTree.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr const char* kTraceName = "WorldLogicBench";
constexpr float kDt = 1.0f / 60.0f;

cObjEntity* Make(cObjManager& manager, const char* script,
                 const std::vector<std::pair<const char*, std::string>>& keys = {})
{
    cObjEntity* e = manager.CreateEntity(script, 0);
    for (const auto& [key, value] : keys)
        e->ParseKey(key, value.c_str());
    manager.AddEntity(e);
    e->Spawn();
    return e;
}

// A game folder with the named sounds (".wav" added) for the scope, and the sound name list
// the server's sound cache looks them up in.
class cBenchSounds
{
public:
    explicit cBenchSounds(std::initializer_list<const char*> names)
        : m_home(std::filesystem::temp_directory_path() /
                 ("zr-worldlogic-" + std::to_string(getpid()))),
          m_saved(g_fileManager)
    {
        for (const char* name : names)
        {
            const std::filesystem::path file = m_home / "Sound" / (std::string(name) + ".wav");
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary).write("RIFF\0\0\0\0WAVE", 12);
        }
        m_files = std::make_unique<cFileManager>(".zip", 2, ".kelto");
        m_files->AddHomeDirectory(m_home.string().c_str());
        g_fileManager = m_files.get();
        CreateSoundNameList();
    }
    ~cBenchSounds()
    {
        DeleteSoundNameList();
        g_fileManager = m_saved;
        m_files.reset();
        std::filesystem::remove_all(m_home);
    }

private:
    std::filesystem::path m_home;
    cFileManager* m_saved;
    std::unique_ptr<cFileManager> m_files;
};

void BM_IdleWorldFrame(benchmark::State& state)
{
    cBenchSounds sounds({"Drs/Hangar", "Rollover/Water1", "Rollover/Wood1"});
    cQVServer manager;
    cQVServer* savedServer = g_server;
    g_server = &manager;
    std::vector<cObjEntity*> ours;
    for (int i = 0; i < 256; ++i)
        ours.push_back(Make(manager, i % 2 ? "trigger_multiple" : "trigger_counter",
                            {{"target", "nobody"}, {"target_name", "t" + std::to_string(i)}}));
    for (int i = 0; i < 64; ++i)
        ours.push_back(Make(manager, "obj_door", {{"direction", "0 1 0"}}));
    for (int i = 0; i < 128; ++i)
        ours.push_back(Make(manager, "obj_movable", {}));
    std::vector<cObjEntity*> bare;
    for (size_t i = 0; i < ours.size(); ++i)
        bare.push_back(CreatecObjEntityModel());
    zrbench::Compare(
        state, 20, 20,
        [&]
        {
            for (cObjEntity* e : ours)
                e->Update(kDt);
        },
        [&]
        {
            for (cObjEntity* e : bare)
                e->Update(kDt);
        });
    for (cObjEntity* e : bare)
        e->InternalRelease();
    manager.DeleteAllObjects();
    g_server = savedServer;
}
BENCHMARK(BM_IdleWorldFrame)->Unit(benchmark::kMicrosecond);

void BM_TriggerFanOut(benchmark::State& state)
{
    cObjManager manager;
    // 64 matching entities in a full table of 2,048 slots: 4 of each of the 16 names among the
    // 1,024 entity slots, the rest unnamed, and every temporary slot taken (the effects a busy
    // frame keeps there; targets are looked up among the entities).
    std::string names;
    for (int n = 0; n < 16; ++n)
        names += (n ? "," : "") + std::string("target_") + std::to_string(n);
    for (int i = 0; i < cObjManager::kSlots - 1; ++i)
    {
        cObjEntity* e = SNEW cObjEntity;
        if (i % 16 == 0)
        {
            const std::string name = "target_" + std::to_string((i / 16) % 16);
            e->ParseKey("target_name", name.c_str());
        }
        manager.AddEntity(e);
    }
    for (int i = 0; i < cObjManager::kSlots; ++i)
        manager.AddTempEntity(SNEW cObjEntity);
    cObjEntity* trigger = Make(manager, "trigger_multiple", {{"target", names}});
    zrbench::Compare(
        state, 50, 50, [&] { trigger->Use(1, nullptr); },
        [&] { trigger->cObjEntity::ActivateTargets(1, names.c_str()); });
    manager.DeleteAllObjects();
}
BENCHMARK(BM_TriggerFanOut)->Unit(benchmark::kMicrosecond);

void BM_DoorsInThePhysicsWorld(benchmark::State& state)
{
    cBspTree* saved = g_world;
    g_world = &PhysicsBenchGrid();
    WorldInit(400);
    cObjManager manager;
    cPhysManager doorsWorld(256, 256), plainWorld(256, 256);
    std::vector<cObjBaseMover*> doors;
    std::vector<cPhysicsObject*> plain;
    const cVector3 kLeaf(0.4f, 1.0f, 0.05f);
    for (int i = 0; i < 64; ++i)
    {
        const cVector3 at(1.0f + float(i % 8) * 0.5f, 1.0f, 1.0f + float(i / 8) * 0.5f);
        auto* door = static_cast<cObjBaseMover*>(manager.CreateEntity("obj_door", 0));
        door->m_pos = at;
        manager.AddEntity(door);
        door->Spawn();
        // A door leaf's box, as its brush model would give it: a mover without dimensions
        // is refused by the physics world and would leave both sides stepping nothing.
        door->m_physModel->m_dimensions = kLeaf;
        door->LinkWithPhysics(&doorsWorld);
        // A door's pace, fast enough that neither world puts its bodies to sleep, towards a
        // target the run never reaches (and near enough for the joint's float distances).
        door->m_speed = 0.5f;
        const cVector3 far = VectorAdd(at, cVector3(0.0f, 1000.0f, 0.0f));
        door->SetTarget(&far);
        doors.push_back(door);
        cPhysicsObject* body = SNEW cPhysicsObject(0.0f, 0);
        body->m_testColisions = ~7;
        body->m_dimensions = kLeaf;
        plainWorld.AddObject(body, 1);
        body->SetPosition(at);
        body->SetLinearSpeed(cVector3(0.0f, 0.5f, 0.0f));
        body->ForceActivateObject();
        plain.push_back(body);
    }
    zrbench::Compare(
        state, 5, 5, [&] { doorsWorld.Update(kDt); }, [&] { plainWorld.Update(kDt); });
    for (cPhysicsObject* body : plain)
    {
        plainWorld.RemoveObject(body, 0, 1);
        SDELETE(body);
    }
    manager.DeleteAllObjects();
    g_world = saved;
}
BENCHMARK(BM_DoorsInThePhysicsWorld)->Unit(benchmark::kMicrosecond);

// Game time for the props: the splash gap is in ticks, so the bench's frames are 1/60 s long.
uint32_t g_benchTicks = 0;
uint32_t BenchTicks()
{
    return g_benchTicks;
}

void BM_PropsWaterAndImpact(benchmark::State& state)
{
    cBspTree* saved = g_world;
    // The grid with its pool of content 1, what the props take for water (the builder's default
    // gives air 1: every fresh crate would then "cross water" on its first test, with a ray from
    // the origin across the level, and the pool would be no water to them).
    static cBspTree* pool = BuildScaledBenchLevel("grid 10\ncontents 2 1\nno light\nno sky\n");
    cBspTree& level = *pool;
    g_world = &level;
    // The props' sounds as a game folder holds them, so the server registers and sends them.
    cBenchSounds sounds({"Rollover/Water1", "Rollover/Water2", "Rollover/Water3", "Rollover/Wood1",
                         "Rollover/Wood2", "Rollover/Wood3", "Rollover/Wood4"});
    cQVServer server;
    cQVServer* savedServer = g_server;
    g_server = &server;
    SetTickSource(&BenchTicks);
    // The grid's pool: x and z 6912 + 128 .. 6912 + 384 map units, water 0 .. 64 high. Each
    // crate falls from 1.45 to the pool's floor at 0.15 a frame (ten frames, every one past the
    // probe's 0.1 guard, one water entry), lands there with its fall speed (the impact step, as
    // the physics world's contact callback calls it) and is dropped again as a new crate: its
    // water state what a crate has that was never tested. The crates' phases are staggered, so
    // every frame has falls at every height.
    constexpr int kFallFrames = 10;
    constexpr float kTop = 1.45f, kFall = 0.15f;
    std::vector<cObjBaseMovable*> crates;
    std::vector<cVector3> points;
    for (int i = 0; i < 128; ++i)
    {
        auto* crate = static_cast<cObjBaseMovable*>(Make(server, "obj_movable", {}));
        crate->m_pos = cVector3(70.5f + float(i % 16) * 0.12f, kTop, 70.5f + float(i / 16) * 0.2f);
        // A level that has run past the props' 5 s of silence; the fall's speed.
        crate->m_lifeTime = 10.0;
        crate->m_physModel->m_body->m_linVel = cVector3(0.0f, -kFall / kDt, 0.0f);
        crates.push_back(crate);
        points.push_back(crate->m_pos);
    }
    int frame = 0;
    auto heightOf = [&](int phase) { return kTop - kFall * float(phase); };
    int64_t broadcast = 0, frames = 0;
    zrbench::Compare(
        state, kFallFrames, kFallFrames,
        [&]
        {
            // The physics step's results, stood in for: the new height and, on the floor, the
            // contact of a landing at the fall speed (set once above).
            for (size_t i = 0; i < crates.size(); ++i)
            {
                cObjBaseMovable* crate = crates[i];
                const int phase = int((frame + i) % kFallFrames);
                crate->m_pos.y = heightOf(phase);
                if (phase == 0)
                {
                    cPhysObj* body = crate->m_physModel->m_body;
                    body->m_colliding = 0;
                    body->m_nContacts = 0;
                    crate->m_lastWaterPos = cVector3(0.0f, 0.0f, 0.0f);
                    crate->m_lastContents = 0xFFFF;
                    crate->m_lastLeaf = -1;
                }
                else if (phase == kFallFrames - 1)
                {
                    cPhysObj* body = crate->m_physModel->m_body;
                    body->m_pos = crate->m_pos;
                    body->m_colliding = 1;
                    body->m_nContacts = 1;
                    body->m_contacts[0].m_point = cVector3(crate->m_pos.x, 0.0f, crate->m_pos.z);
                    body->m_contacts[0].m_normal = cVector3(0.0f, 1.0f, 0.0f);
                }
            }
            g_benchTicks += 17;
            // What the props do in a frame: the update with the water probe, and the impact
            // step of those that touched the floor.
            for (size_t i = 0; i < crates.size(); ++i)
            {
                crates[i]->Update(kDt);
                if ((frame + i) % kFallFrames == kFallFrames - 1)
                    cObjBaseMovable::OnCollision(crates[i], nullptr);
            }
            // The server's frame sends and empties its broadcast.
            broadcast += server.GetBroadcastStream().GetLength();
            ++frames;
            server.GetBroadcastStream().Empty();
            ++frame;
        },
        [&]
        {
            // The same crates' probe points of a frame, one leaf lookup each.
            int sum = 0;
            for (size_t i = 0; i < points.size(); ++i)
            {
                cVector3 p = points[i];
                p.y = heightOf(int((frame + i) % kFallFrames)) + 0.1f;
                sum += level.GetLeaf(p, 0);
            }
            benchmark::DoNotOptimize(sum);
        });
    state.counters["broadcast_bytes_per_frame"] = frames ? double(broadcast) / double(frames) : 0.0;
    SetTickSource(nullptr);
    server.DeleteAllObjects();
    g_server = savedServer;
    g_world = saved;
}
BENCHMARK(BM_PropsWaterAndImpact)->Unit(benchmark::kMicrosecond);

void BM_ContactCheck(benchmark::State& state)
{
    cObjManager manager;
    std::vector<cObjEntity*> entities;
    for (int i = 0; i < 256; ++i)
    {
        cObjEntity* e = SNEW cObjEntity;
        manager.AddEntity(e);
        entities.push_back(e);
    }
    std::vector<tEntityRef> refs(entities.size());
    for (size_t i = 0; i < entities.size(); ++i)
        refs[i].Set(entities[i]);
    zrbench::Compare(
        state, 200, 200,
        [&]
        {
            int live = 0;
            for (const tEntityRef& r : refs)
                live += r.Get(&manager) != nullptr;
            benchmark::DoNotOptimize(live);
        },
        [&]
        {
            int live = 0;
            for (size_t i = 0; i < entities.size(); ++i)
                live += manager.GetEntity(int(i)) == entities[i];
            benchmark::DoNotOptimize(live);
        });
    manager.DeleteAllObjects();
}
BENCHMARK(BM_ContactCheck)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
