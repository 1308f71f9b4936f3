// The weapons side by side with their floors, in one run:
//  - bullet flight: rayhit of one 5.56x45 ray (muzzle 885) through open air, then through a
//    0.5-unit wall, beside the same RayHit2 calls made bare over the same segments. Target: at
//    most 1.3 x;
//  - calibre lookup: the damage and speed-loss lookups over random (zone, armour, speed)
//    triples beside a naive lookup that scans the band edges linearly. Target: at most 1.0 x;
//  - blast: SphericalDamage over 250 entities in its radius (without and with the sight test)
//    beside the bare sphere queries. Target: at most 3 x;
//  - idle weapon: a held, idle rifle's UpdateRet beside the model entity's Update of the same
//    model. Target: at most 1.2 x.
// Each "ratio" counter is our time / the reference's time, measured alternately.
#include "ObjectsTestSupport.h"
#include "SideBySide.h"
#include "fx/Material.h"
#include "game/Shared.h"
#include "game/server/QVServer.h"
#include "model/AnimControl.h"
#include "objects/weapon/ObjWeapons.h"
#include "platform/Crt.h"
#include "support/EntityRegistration.h"
#include "world/bsp/BspTree.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

using namespace objtest;

namespace
{
cEntityReplicator s_repDummy = {"cBenchTarget", 0, "bench_target", -1,      nullptr,
                                nullptr,        2, 0x808080,       "bench", ""};
class cBenchTarget : public cObjEntity
{
public:
    cBenchTarget() { m_health = m_baseHealth = 1e9f; }
    cEntityReplicator* GetReplicator() override { return &s_repDummy; }
};
cObjEntity* CreateBenchTarget()
{
    static constexpr const char* kTraceName = "bench";
    return SNEW cBenchTarget;
}

struct tWorld
{
    std::unique_ptr<cScene> m_scene;
    cQVServer m_server;
    cObjEntity* m_source = nullptr;
    cObjCharacter* m_holder = nullptr;
    cObjEntityWeapon* m_rifle = nullptr;
    cObjEntity* m_model = nullptr;
};

// A corridor with a 0.5-unit wall 500 units from the start, and a hall of 250 targets beyond.
tWorld& World()
{
    static tWorld w;
    if (!w.m_scene)
    {
        w.m_scene = std::make_unique<cScene>(
            "room 0 0 0 50000 1000 1000\nroom 50050 0 0 100000 1000 1000\n"
            "corridor 40000 0 900 60000 200 1000\nroom 0 0 2000 4000 1000 6000\n"
            "corridor 100 0 900 300 200 2100\ncontents 2 1\nno sky\nno light\nvis none\n");
        RegisterObjectTestClasses();
        zrtest::RegisterTestEntityClass(&s_repDummy, &cObjEntity::s_replicator, CreateBenchTarget);
        w.m_source = w.m_scene->Spawn("bench_target", cVector3(20, 5, 40));
        for (int i = 0; i < 250; ++i)
            w.m_scene->Spawn("bench_target",
                             cVector3(20 + float(i % 16) * 0.5f - 4, 2 + float(i / 64),
                                      40 + float(i / 16 % 4) * 0.5f));
        w.m_holder = w.m_scene->SpawnAs<cObjCharacter>("obj_character", cVector3(10, 0, 30));
        w.m_rifle = dynamic_cast<cObjEntityWeapon*>(w.m_scene->MakeItem("weapon_m4"));
        w.m_holder->AddItem(w.m_rifle, 1);
        w.m_holder->SetWeapon(w.m_rifle);
        w.m_model = w.m_scene->Spawn("model_entity", cVector3(12, 0, 30),
                                     {{"model_name", "objects/weapons/m4/rd.model"}});
        w.m_scene->Frames(60);
        // The server comes after the spawns: without a level's sound list nothing registers.
        g_server = &w.m_server;
    }
    return w;
}

void BM_BulletFlight(benchmark::State& state)
{
    tWorld& w = World();
    cObjEntityAmmo ammo;
    const float times[4] = {0.05f, 0.1f, 0.15f, 0.7f};
    zrbench::Compare(
        state, 64, 64,
        [&]
        {
            cVector3 origin(1, 5, 5), dir(1, 0, 0);
            rayhit(origin, dir, 885.0f, 0.0f, 1, nullptr, nullptr, 1.0f, 3.0f);
            w.m_server.GetBroadcastStream().Empty();
        },
        [&]
        {
            cVector3 o(1, 5.001f, 5);
            const cVector3 dir(1, 0, 0);
            for (float t : times)
            {
                tRayHit in{}, out{};
                if (w.m_scene->m_tree.RayHit2(o, dir, 885.0f * t, &in, &out, 0xE37))
                {
                    benchmark::DoNotOptimize(in);
                    o = VectorAdd(out.m_point, VectorScale(dir, 0.1f));
                }
                else
                    o = VectorAdd(o, VectorScale(dir, 885.0f * t));
            }
        });
}
BENCHMARK(BM_BulletFlight)->Iterations(200);

// The naive lookup: the band found by walking the edges from the bottom.
float NaiveDamage(const tBallistics& b, int zone, float v)
{
    int band = 0;
    while (band < 7 && v >= b.m_referenceSpeed * float(band + 1) / 8.0f)
        ++band;
    if (band == 7)
        return b.m_table[7][zone];
    const float low = b.m_referenceSpeed * float(band) / 8.0f;
    const float f = (v - low) / (b.m_referenceSpeed / 8.0f);
    return b.m_table[band][zone] + f * (b.m_table[band + 1][zone] - b.m_table[band][zone]);
}

// The same walk over the speed-loss half of the rows, scaled as the game scales it.
float NaiveLoss(const tBallistics& b, int zone, float v, float thickness)
{
    int band = 0;
    while (band < 7 && v >= b.m_referenceSpeed * float(band + 1) / 8.0f)
        ++band;
    const float p = g_materials[1].fPenetration;
    if (band == 7)
        return b.m_table[7][5 + zone] * p * thickness * 0.0001f;
    const float low = b.m_referenceSpeed * float(band) / 8.0f;
    const float f = (v - low) / (b.m_referenceSpeed / 8.0f);
    return (b.m_table[band][5 + zone] +
            f * (b.m_table[band + 1][5 + zone] - b.m_table[band][5 + zone])) *
           p * thickness * 0.00004f;
}

void BM_CalibreLookup(benchmark::State& state)
{
    SetMaterials();
    std::vector<int> zones, armours;
    std::vector<float> speeds;
    srand(5);
    for (int i = 0; i < 4096; ++i)
    {
        zones.push_back(rand() % 5);
        armours.push_back(rand() % 4);
        speeds.push_back(float(rand() % 1000));
    }
    size_t i = 0, j = 0;
    zrbench::Compare(
        state, 1 << 16, 1 << 16,
        [&]
        {
            i = (i + 1) & 4095;
            benchmark::DoNotOptimize(
                BallisticDamage(kBallistics556X45, zones[i], armours[i], speeds[i]) +
                BallisticSpeedLoss(kBallistics556X45, zones[i], 1, 0, speeds[i], 0.3f));
        },
        [&]
        {
            j = (j + 1) & 4095;
            benchmark::DoNotOptimize(NaiveDamage(kBallistics556X45, zones[j], speeds[j]) +
                                     NaiveLoss(kBallistics556X45, zones[j], speeds[j], 0.3f));
        });
}
BENCHMARK(BM_CalibreLookup)->Iterations(16);

void BlastRow(benchmark::State& state, int sight)
{
    tWorld& w = World();
    static tEntityInSphere found[kBlastCapacity];
    const cVector3 c = w.m_source->m_pos;
    zrbench::Compare(
        state, 4, 4,
        [&] { SphericalDamage(c.x, c.y, c.z, 6.0f, 0.001f, w.m_source, nullptr, sight); },
        [&]
        {
            benchmark::DoNotOptimize(
                sight ? w.m_source->RetEntitiesInSphere2(c, found, kBlastCapacity, 6.0f, g_world)
                      : w.m_source->RetEntitiesInSphere(c, found, kBlastCapacity, 6.0f, g_world));
        });
    w.m_server.GetBroadcastStream().Empty();
}
void BM_Blast(benchmark::State& state)
{
    BlastRow(state, 0);
}
void BM_BlastInSight(benchmark::State& state)
{
    BlastRow(state, 1);
}
BENCHMARK(BM_Blast)->Iterations(100);
BENCHMARK(BM_BlastInSight)->Iterations(100);

void BM_IdleWeapon(benchmark::State& state)
{
    tWorld& w = World();
    zrbench::Compare(
        state, 256, 256,
        [&]
        {
            AdvanceGlobalTime(1.0f / 60.0f);
            benchmark::DoNotOptimize(w.m_rifle->UpdateRet(1.0f / 60.0f));
        },
        [&]
        {
            AdvanceGlobalTime(1.0f / 60.0f);
            w.m_model->Update(1.0f / 60.0f);
        });
}
BENCHMARK(BM_IdleWeapon)->Iterations(50);
} // namespace

BENCHMARK_MAIN();
