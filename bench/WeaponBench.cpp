// The weapons side by side with their floors, in one run:
//  - bullet flight: rayhit of one 5.56x45 ray (muzzle 885) through open air, then through a
//    0.5-unit wall, beside the same RayHit2 calls made bare over the same segments (the same
//    bent rays: the drop turns the aim after every open segment). Target: at most 1.3 x;
//  - calibre lookup: a calibre's damage and speed-loss operations over random (zone, armour, speed)
//    triples beside a naive lookup that scans the band edges linearly and answers the same.
//    Target: at most 1.0 x. Two rows: the inline lookups, and the same as the weapon asks its
//    calibre object for every body a bullet strikes (BulletDamage, BulletSpeedLoss: the
//    tables read without the virtual call for the bullet calibres);
//  - blast: SphericalDamage over 250 entities in its radius (without and with the sight test)
//    beside the bare sphere queries. Target: at most 3 x;
//  - automatic fire: 64 characters holding rifles on automatic fire for 10 s at 60 Hz beside
//    the same characters' frames without the fire bit. Target: at most 2 x per frame;
//  - idle weapon: a held, idle rifle's UpdateRet beside the model entity's Update of the same
//    model. Target: at most 1.2 x.
// Each "ratio" counter is our time / the reference's time, measured alternately.
#include "CpuClock.h"
#include "ObjectsTestSupport.h"
#include "SideBySide.h"
#include "fx/Material.h"
#include "game/server/QVServer.h"
#include "model/AnimControl.h"
#include "objects/weapon/ObjWeapons.h"
#include "objects/weapon/Shooting.h"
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
    const float times[5] = {0.05f, 0.1f, 0.15f, 0.7f, 0.0f};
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
            // The same rays the game casts: the aim bends down by the drop after every open
            // segment (its speed loses friction x length), and the wall stops the spent bullet.
            cVector3 o(1, 5.001f, 5), dir(1, 0, 0);
            float speed = 885.0f;
            for (int s = 0; s < 4; ++s)
            {
                const float length = 885.0f * times[s];
                tRayHit in{}, out{};
                in.m_kind = out.m_kind = -1;
                if (w.m_scene->m_tree.RayHit2(o, dir, length, &in, &out, kShootRayMask) &&
                    in.m_kind != -1)
                {
                    benchmark::DoNotOptimize(in);
                    benchmark::DoNotOptimize(out);
                    break;
                }
                o = VectorAdd(o, VectorScale(dir, length));
                speed -= length * 3.0f;
                cVector3 velocity = VectorScale(dir, speed);
                velocity.y -= times[s + 1] * 20.0f;
                dir = velocity;
                dir.Normalize();
            }
        });
}
BENCHMARK(BM_BulletFlight)->Iterations(200);

// The naive lookup: the band found by walking the edges from the bottom, with the same answers
// as the game's (armour on torso hits by the band of the unreduced speed, the material's
// resistance, the top band's own scale), so both sides do the same work.
int NaiveBand(const tBallistics& b, float v)
{
    int band = 0;
    while (band < 7 && v >= b.m_referenceSpeed * float(band + 1) / 8.0f)
        ++band;
    return band;
}

float NaiveArmoured(const tBallistics& b, int zone, int armour, float v)
{
    if (zone == 4 && armour >= 1 && armour <= 3)
        v = v - v * b.m_armourTable[NaiveBand(b, v)][armour - 1] * 0.01f;
    return v;
}

float NaiveColumn(const tBallistics& b, int column, float v, int band)
{
    if (band == 7)
        return b.m_table[7][column];
    const float low = b.m_referenceSpeed * float(band) / 8.0f;
    const float f = v > 0.0f ? (v - low) / (b.m_referenceSpeed / 8.0f) : 0.0f;
    return b.m_table[band][column] + f * (b.m_table[band + 1][column] - b.m_table[band][column]);
}

float NaiveDamage(const tBallistics& b, int zone, int armour, float v)
{
    v = NaiveArmoured(b, zone, armour, v);
    return NaiveColumn(b, zone, v, NaiveBand(b, v));
}

float NaiveLoss(const tBallistics& b, int zone, int armour, float v, float thickness)
{
    v = NaiveArmoured(b, zone, armour, v);
    const int band = NaiveBand(b, v);
    const float p = g_materials[1].fPenetration;
    return NaiveColumn(b, 5 + zone, v, band) * p * thickness * (band == 7 ? 0.0001f : 0.00004f);
}

// byCalls: through the calibre object, as the firing weapon asks it for rayhit; otherwise the
// inline table lookups its operations wrap.
void CalibreRow(benchmark::State& state, bool byCalls)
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
        // Both sides answer alike (to rounding), or the comparison means nothing.
        const float d = BallisticDamage(kBallistics556X45, zones[i], armours[i], speeds[i]);
        const float l =
            BallisticSpeedLoss(kBallistics556X45, zones[i], 1, armours[i], speeds[i], 0.3f);
        if (std::fabs(d - NaiveDamage(kBallistics556X45, zones[i], armours[i], speeds[i])) >
                1e-3f ||
            std::fabs(l - NaiveLoss(kBallistics556X45, zones[i], armours[i], speeds[i], 0.3f)) >
                1e-6f)
        {
            state.SkipWithError("the naive lookup answers differently");
            return;
        }
    }
    // The game's calls: the calibre object as the weapon holds it, its class unknown here.
    cObjAmmo556X45 calibre;
    calibre.ClassifyLookups(); // as the weapon does when it takes it
    cObjEntityAmmo* ammo = &calibre;
    benchmark::DoNotOptimize(ammo);
    size_t i = 0, j = 0;
    zrbench::Compare(
        state, 1 << 16, 1 << 16,
        [&]
        {
            i = (i + 1) & 4095;
            if (byCalls)
                benchmark::DoNotOptimize(
                    ammo->BulletDamage(zones[i], armours[i], speeds[i]) +
                    ammo->BulletSpeedLoss(zones[i], 1, armours[i], speeds[i], 0.3f));
            else
                benchmark::DoNotOptimize(
                    BallisticDamage(kBallistics556X45, zones[i], armours[i], speeds[i]) +
                    BallisticSpeedLoss(kBallistics556X45, zones[i], 1, armours[i], speeds[i],
                                       0.3f));
        },
        [&]
        {
            j = (j + 1) & 4095;
            benchmark::DoNotOptimize(
                NaiveDamage(kBallistics556X45, zones[j], armours[j], speeds[j]) +
                NaiveLoss(kBallistics556X45, zones[j], armours[j], speeds[j], 0.3f));
        });
}
void BM_CalibreLookup(benchmark::State& state)
{
    CalibreRow(state, false);
}
void BM_CalibreLookupCalls(benchmark::State& state)
{
    CalibreRow(state, true);
}
BENCHMARK(BM_CalibreLookup)->Iterations(16);
BENCHMARK(BM_CalibreLookupCalls)->Iterations(16);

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

// 64 riflemen side by side in a hall, each holding a rifle on automatic fire, aimed down the
// hall at its far wall (nobody stands in another's line of fire).
struct tRange
{
    tRange() : m_scene("room 0 0 0 25600 1000 6400\ncontents 2 1\nno sky\nno light\nvis none\n")
    {
        for (int i = 0; i < 64; ++i)
        {
            cObjCharacter* c = m_scene.SpawnAs<cObjCharacter>(
                "obj_character", cVector3(2.0f + 3.5f * float(i), 0.0f, 4.0f));
            auto* rifle = dynamic_cast<cObjEntityWeapon*>(m_scene.MakeItem("weapon_m4"));
            c->AddItem(rifle, 1);
            c->SetWeapon(rifle);
            m_shooters.push_back(c);
            m_rifles.push_back(rifle);
        }
        m_scene.Frames(60);
    }
    cScene m_scene;
    std::vector<cObjCharacter*> m_shooters;
    std::vector<cObjEntityWeapon*> m_rifles;
};

// Ten seconds at 60 Hz of the 64 characters' frames: firing (the fire bit held, each rifle's
// rounds per frame from its accumulated time, rayhit and the messages) against the same
// characters' frames without the fire bit. The magazines are topped up outside the timing.
void BM_AutomaticFire(benchmark::State& state)
{
    tWorld& w = World(); // the server and the registered classes
    // As in World(): the characters spawn before the server takes their sounds. The hall's
    // scene stands in for the corridor's until it goes (it puts the corridor back).
    g_server = nullptr;
    auto range = std::make_unique<tRange>();
    g_server = &w.m_server;
    constexpr float kDt = 1.0f / 60.0f;
    double ours = 0.0, reference = 0.0;
    int64_t shots = 0;
    auto topUp = [&]
    {
        for (cObjEntityWeapon* r : range->m_rifles)
        {
            r->m_modPri = 3;
            r->m_pri->m_loaded = 30;
            r->m_pri->m_charged = 1;
            r->m_priAmmo->m_ammo = 1000;
        }
    };
    for (auto _ : state)
    {
        for (int pass = 0; pass < 2; ++pass)
        {
            const bool firing = pass == 0;
            for (int frame = 0; frame < 600; ++frame)
            {
                topUp();
                AdvanceGlobalTime(kDt);
                const double start = zrbench::tClock::now();
                for (cObjCharacter* c : range->m_shooters)
                {
                    if (firing)
                        c->FirePrimary();
                    c->Update(kDt);
                }
                (firing ? ours : reference) += zrbench::Seconds(start);
                range->m_scene.m_phys.Update(kDt);
                range->m_scene.Relink();
                w.m_server.GetBroadcastStream().Empty();
                w.m_server.ClearSoundEvents();
            }
            for (cObjCharacter* c : range->m_shooters)
            {
                if (firing)
                    c->StopPrimaryFire();
                shots += c->m_nShotsFired;
                c->m_nShotsFired = 0;
            }
            if (firing && shots == 0)
                state.SkipWithError("nobody fired");
        }
    }
    state.counters["ratio"] = reference > 0.0 ? ours / reference : 0.0;
    state.counters["us_per_frame"] = 1e6 * ours / (600.0 * double(state.iterations()));
    state.counters["ref_us_per_frame"] = 1e6 * reference / (600.0 * double(state.iterations()));
    state.counters["rounds"] = double(shots) / double(state.iterations());
}
BENCHMARK(BM_AutomaticFire)->Iterations(2)->Unit(benchmark::kMillisecond);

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
