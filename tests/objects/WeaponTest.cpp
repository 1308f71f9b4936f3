// The item and weapon bases and the shared shooting routines on levels of the level builder:
// the blast against its closed form (and chained through deaths), bullets through walls of known
// thickness read back from the server's broadcast, the weapon's state word and fire modes, the
// recoil against a second reading of its rule, and the item's pick-up rules.
#include "LevelAndItemsSupport.h"
#include "ObjectsTestSupport.h"
#include "entity/ObjManager.h"
#include "fx/Material.h"
#include "game/GameMessages.h"
#include "game/server/QVServer.h"
#include "objects/weapon/EntityWeapon.h"
#include "objects/weapon/ItemOptions.h"
#include "objects/weapon/ObjAmmos.h"
#include "objects/weapon/Shooting.h"
#include "platform/Crt.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "support/EntityRegistration.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

using namespace objtest;

namespace
{
// ---------------------------------------------------------------------------------------------
// A target that dies, and one whose death is a blast of its own.

cEntityReplicator s_repTarget = {"cTestTarget", 0, "test_target", -1,     nullptr,
                                 nullptr,       2, 0x808080,      "test", ""};
cEntityReplicator s_repBomb = {"cTestChainBomb", 0, "test_chain_bomb", -1,     nullptr,
                               nullptr,          2, 0x808080,          "test", ""};

class cTestTarget : public cObjEntity
{
public:
    cTestTarget()
    {
        m_health = m_baseHealth = 1000.0f;
        m_properties |= 0x10; // queried
    }
    cEntityReplicator* GetReplicator() override { return &s_repTarget; }
    void Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker, const cVector3& point,
              const cVector3& direction, int type) override
    {
        m_hurts.push_back(amount);
        cObjEntity::Hurt(amount, inflictor, attacker, point, direction, type);
    }
    std::vector<float> m_hurts;
};

class cTestChainBomb : public cTestTarget
{
public:
    cTestChainBomb() { m_health = 1.0f; }
    cEntityReplicator* GetReplicator() override { return &s_repBomb; }
    void Die(const cVector3&, const cVector3&) override
    {
        m_bDead = 1; // goes off once, even when its own chain reaches it again
        SphericalDamage(m_pos.x, m_pos.y, m_pos.z, kRadius, kPerUnit, this, nullptr, 0);
    }
    static constexpr float kRadius = 3.0f, kPerUnit = 10.0f;
};

cObjEntity* CreateTarget()
{
    static constexpr const char* kTraceName = "test";
    return SNEW cTestTarget;
}
cObjEntity* CreateChainBomb()
{
    static constexpr const char* kTraceName = "test";
    return SNEW cTestChainBomb;
}

void RegisterTargets()
{
    zrtest::RegisterTestEntityClass(&s_repTarget, &cObjEntity::s_replicator, CreateTarget);
    zrtest::RegisterTestEntityClass(&s_repBomb, &s_repTarget, CreateChainBomb);
}

const char* const kBlastRoom =
    "room 0 0 0 4000 1000 2000\ncontents 2 1\nno sky\nno light\nvis none\n";

float Dist(const cVector3& a, const cVector3& b)
{
    return VectorSubtract(a, b).Length();
}
} // namespace

TEST(Blast, DamageFallsLinearlyToTheRadius)
{
    cScene scene(kBlastRoom);
    ASSERT_TRUE(scene.m_loaded);
    RegisterTargets();
    cObjEntity* source = scene.Spawn("test_target", cVector3(10, 1, 10));
    std::vector<cTestTarget*> targets;
    for (float d : {0.5f, 1.0f, 2.5f, 4.9f, 5.5f})
        targets.push_back(scene.SpawnAs<cTestTarget>("test_target", cVector3(10 + d, 1, 10)));
    SphericalDamage(10, 1, 10, 5.0f, 4.0f, source, nullptr, 0);
    for (cTestTarget* t : targets)
    {
        const float d = Dist(t->m_pos, cVector3(10, 1, 10));
        if (d > 5.0f)
            EXPECT_TRUE(t->m_hurts.empty()) << d;
        else
        {
            ASSERT_EQ(t->m_hurts.size(), 1u) << d;
            EXPECT_NEAR(t->m_hurts[0], (5.0f - d) * 4.0f, 1e-3f) << d;
        }
    }
    EXPECT_TRUE(static_cast<cTestTarget*>(source)->m_hurts.empty());
}

// Three bombs in a row 2 units apart, witnesses around: each blast reaches each witness once, as
// a brute-force model of the chain says, although the blasts run inside one another.
TEST(Blast, ChainedBlastsHurtEachWitnessOncePerBlast)
{
    cScene scene(kBlastRoom);
    ASSERT_TRUE(scene.m_loaded);
    RegisterTargets();
    const cVector3 bombs[3] = {{10, 1, 10}, {12, 1, 10}, {14, 1, 10}};
    for (const cVector3& p : bombs)
        scene.Spawn("test_chain_bomb", p);
    std::vector<cTestTarget*> witnesses;
    for (const cVector3& p : {cVector3(9, 1, 11), cVector3(11, 1, 8.5f), cVector3(13, 1, 11.2f),
                              cVector3(15.5f, 1, 10), cVector3(16.8f, 1, 10.5f)})
        witnesses.push_back(scene.SpawnAs<cTestTarget>("test_target", p));
    cObjEntity* trigger = scene.Spawn("test_target", cVector3(8, 1, 10));
    SphericalDamage(8, 1, 10, 2.5f, 10.0f, trigger, nullptr, 0);

    // The model: the trigger's blast, then every bomb it reaches dies and blasts in turn (each
    // bomb once, all reached by the blast that killed them).
    std::vector<cVector3> blasts = {cVector3(8, 1, 10)};
    std::vector<float> radii = {2.5f};
    std::vector<bool> dead(3, false);
    for (size_t b = 0; b < blasts.size(); ++b)
        for (int i = 0; i < 3; ++i)
            if (!dead[size_t(i)] && Dist(bombs[i], blasts[b]) <= radii[b])
            {
                dead[size_t(i)] = true;
                blasts.push_back(bombs[i]);
                radii.push_back(cTestChainBomb::kRadius);
            }
    ASSERT_EQ(blasts.size(), 4u);
    for (cTestTarget* w : witnesses)
    {
        std::vector<float> want;
        for (size_t b = 0; b < blasts.size(); ++b)
        {
            const float d = Dist(w->m_pos, blasts[b]);
            if (d <= radii[b])
                want.push_back((radii[b] - d) * (b == 0 ? 10.0f : cTestChainBomb::kPerUnit));
        }
        std::vector<float> got = w->m_hurts;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        ASSERT_EQ(got.size(), want.size()) << w->m_pos.x;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-3f);
    }
}

TEST(Blast, LineOfSightKeepsTheOtherSideOfAWall)
{
    // Two rooms with a 0.5-unit wall between them; the blast sits in the first.
    cScene scene("room 0 0 0 1000 500 1000\nroom 1050 0 0 2000 500 1000\n"
                 "corridor 900 0 800 1150 200 1000\nno sky\nno light\nvis none\n");
    ASSERT_TRUE(scene.m_loaded);
    RegisterTargets();
    cObjEntity* source = scene.Spawn("test_target", cVector3(8.7f, 1.3f, 2.1f));
    cTestTarget* near = scene.SpawnAs<cTestTarget>("test_target", cVector3(7.6f, 1.3f, 2.1f));
    cTestTarget* behind = scene.SpawnAs<cTestTarget>("test_target", cVector3(11.7f, 1.3f, 2.1f));
    SphericalDamage(8.7f, 1.3f, 2.1f, 4.0f, 1.0f, source, nullptr, 1);
    EXPECT_EQ(near->m_hurts.size(), 1u);
    EXPECT_TRUE(behind->m_hurts.empty());
    SphericalDamage(8.7f, 1.3f, 2.1f, 4.0f, 1.0f, source, nullptr, 0);
    EXPECT_EQ(behind->m_hurts.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Bullets through a corridor of walls, read back from the broadcast.

namespace
{
struct tShotLog
{
    std::vector<tBulletSurfaceMsg> m_hits, m_outs;
    std::vector<tFXMsg> m_fx;
    std::vector<tBreakMsg> m_breaks;
    int m_other = 0;
};

tShotLog TakeShots(cQVServer& server)
{
    tShotLog log;
    cByteStream& stream = server.GetBroadcastStream();
    const int n = stream.GetLength();
    int at = 0;
    while (at < n)
    {
        const uint8_t id = static_cast<const uint8_t*>(stream.GetBuffer())[at];
        stream.Seek(at + 1, 0);
        cGameMsgReader in(stream, 1);
        in.Attach();
        if (id == SvMsg_BulletHit || id == SvMsg_BulletOut)
        {
            tBulletSurfaceMsg m;
            ReadBulletSurfaceMsg(in, &m);
            (id == SvMsg_BulletHit ? log.m_hits : log.m_outs).push_back(m);
            at += kMsgSizeBulletSurface;
        }
        else if (id == SvMsg_FX)
        {
            tFXMsg m;
            ReadFXMsg(in, &m);
            log.m_fx.push_back(m);
            at += kMsgSizeFX;
        }
        else if (id == SvMsg_BreakBsp)
        {
            tBreakMsg m;
            ReadBreakMsg(in, SvMsg_BreakBsp, &m);
            log.m_breaks.push_back(m);
            at += kMsgSizeBreak;
        }
        else
        {
            ++log.m_other;
            break;
        }
    }
    stream.Empty();
    return log;
}

struct tServerScope
{
    tServerScope()
    {
        g_server = &m_server;
        m_server.GetBroadcastStream().Empty();
    }
    ~tServerScope() { g_server = nullptr; }
    cQVServer m_server;
};

// A room, a wall of `thickness` map units, a second room.
std::string WallLevel(int thickness)
{
    return "room 0 0 0 1000 500 1000\nroom " + std::to_string(1000 + thickness) +
           " 0 0 3000 500 1000\ncorridor 500 0 900 " + std::to_string(1500 + thickness) +
           " 200 1000\ncontents 2 1\nno sky\nno light\nvis none\n";
}
} // namespace

// A blast breaks the standing breakable brushes in the cube of half its radius around its
// centre, each with style 4, at the brush's middle, facing away from the blast.
TEST(Blast, BreaksTheBreakableBrushesInHalfItsRadius)
{
    const struct
    {
        float m_z;      // the blast's centre; the brush's faces lie at z 5.0 and 5.04
        float m_radius; // the cube reaches z +- radius / 2
        bool m_breaks;
    } kCases[] = {{3.0f, 4.2f, true}, {3.0f, 3.8f, false}, {8.0f, 6.2f, true}, {2.0f, 5.0f, false}};
    for (const auto& c : kCases)
    {
        // A breakable slab 1 x 1 x 0.04 units with its middle at (5, 1.5, 5.02).
        cScene scene("room 0 0 0 1000 500 1000\nbreakable 450 100 500 550 200 504\nno sky\n"
                     "no light\nvis none\n");
        ASSERT_TRUE(scene.m_loaded);
        RegisterTargets();
        tServerScope server;
        cObjEntity* source = scene.Spawn("test_target", cVector3(5.0f, 1.5f, c.m_z));
        SphericalDamage(5.0f, 1.5f, c.m_z, c.m_radius, 1.0f, source, nullptr, 1);
        const tShotLog log = TakeShots(server.m_server);
        EXPECT_EQ(log.m_other, 0) << c.m_z << " " << c.m_radius;
        ASSERT_EQ(log.m_breaks.size(), c.m_breaks ? 1u : 0u) << c.m_z << " " << c.m_radius;
        if (!c.m_breaks)
            continue;
        const tBreakMsg& b = log.m_breaks[0];
        EXPECT_EQ(b.m_style, 4);
        EXPECT_NEAR(b.m_pos.x, 5.0f, 1e-3f);
        EXPECT_NEAR(b.m_pos.y, 1.5f, 1e-3f);
        EXPECT_NEAR(b.m_pos.z, 5.02f, 1e-3f);
        // From the blast towards the slab's middle.
        EXPECT_NEAR(b.m_dir.x, 0.0f, 1e-3f);
        EXPECT_NEAR(b.m_dir.z, c.m_z < 5.0f ? 1.0f : -1.0f, 1e-3f);
    }
}

TEST(Bullets, WallsOfOneUnitArePiercedAndThickerOnesStop)
{
    const struct
    {
        int m_mapThickness;
        bool m_exit;
    } kCases[] = {{50, true}, {100, true}, {101, false}};
    for (const auto& c : kCases)
    {
        cScene scene(WallLevel(c.m_mapThickness));
        ASSERT_TRUE(scene.m_loaded);
        tServerScope server;
        cVector3 origin(5, 2, 3), dir(1, 0, 0);
        rayhit(origin, dir, 885.0f, 0.0f, 1, nullptr, nullptr, 1.0f, 1.98f);
        const tShotLog log = TakeShots(server.m_server);
        EXPECT_EQ(log.m_other, 0);
        ASSERT_GE(log.m_hits.size(), 1u) << c.m_mapThickness;
        EXPECT_NEAR(log.m_hits[0].m_point.x, 10.0f, 0.01f);
        EXPECT_EQ(log.m_hits[0].m_flags, 2);
        EXPECT_EQ(!log.m_outs.empty(), c.m_exit) << c.m_mapThickness;
        if (c.m_exit && !log.m_outs.empty())
        {
            EXPECT_NEAR(log.m_outs[0].m_point.x, 10.0f + c.m_mapThickness * 0.01f, 0.01f);
        }
    }
}

// The demo level's firing range: the concrete target wall (0.5 units) and the wooden one (1.5
// units), with the materials the level shader script gives their shaders. A shot at each meets
// a surface of its wall's material, and the concrete's resistance decides the exit.
TEST(Bullets, DemoTargetWallsAnswerWithTheirMaterials)
{
    SetMaterials();
    // "function NAME() LightMapped(TEXTURE, MATERIAL) end" of the demo shader script.
    std::string materials;
    std::istringstream script(
        zrtest::ReadFileText(std::string(ZR_SOURCE_DIR) + "/data/Shaders/level.script"));
    for (std::string line; std::getline(script, line);)
    {
        const size_t open = line.find("() LightMapped(");
        const size_t comma = line.rfind(", ");
        if (line.rfind("function ", 0) == 0 && open != std::string::npos && comma > open)
            materials += line.substr(9, open - 9) + "=" +
                         std::to_string(atoi(line.c_str() + comma + 2)) + " ";
    }
    ASSERT_NE(materials.find("concrete=2 "), std::string::npos) << materials;
    ASSERT_NE(materials.find("wood=1 "), std::string::npos) << materials;

    cScene scene(LevelTextWithoutRain("demo.lvl"), materials);
    ASSERT_TRUE(scene.m_loaded);
    const struct
    {
        float m_x, m_wallZ;
        int m_material;
        float m_power;
        bool m_exit;
    } kCases[] = {
        // Concrete (resistance 8000 / power x 0.5 units): 885 - 800 leaves 85, 885 - 1000 none.
        {1.6f, 11.8f, 2, 5.0f, true},
        {1.6f, 11.8f, 2, 4.0f, false},
        // Wood, 1.5 units: thicker than any bullet passes.
        {3.6f, 11.0f, 1, 100.0f, false},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.m_material);
        tServerScope server;
        cVector3 origin(c.m_x, 0.8f, 9.0f), dir(0, 0, 1);
        rayhit(origin, dir, 885.0f, 0.0f, 1, nullptr, nullptr, c.m_power, 0.0f);
        const tShotLog log = TakeShots(server.m_server);
        ASSERT_GE(log.m_hits.size(), 1u);
        const tBulletSurfaceMsg& hit = log.m_hits[0];
        EXPECT_NEAR(hit.m_point.z, c.m_wallZ, 0.01f);
        ASSERT_LT(int(hit.m_surface), g_world->m_surfaceCount);
        const tBspShader& shader = g_world->m_shaders[g_world->m_surfaces[hit.m_surface].m_shader];
        EXPECT_STREQ(shader.m_name, c.m_material == 2 ? "concrete" : "wood");
        const cShader* loaded = shaderManager->GetShader(shader.m_index);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->m_nMaterial, c.m_material);
        EXPECT_EQ(!log.m_outs.empty(), c.m_exit) << c.m_power;
    }
}

// 885 x (0.05 + 0.1 + 0.15 + 0.7) units: an end wall at 880 is hit, one at 890 is not.
TEST(Bullets, RangeEndsAtTheMuzzleSpeedsFlight)
{
    for (int end : {88000, 89000})
    {
        cScene scene("room 0 0 0 " + std::to_string(end) +
                     " 5000 1000\ncontents 2 1\nno sky\nno light\nvis none\n");
        ASSERT_TRUE(scene.m_loaded);
        tServerScope server;
        cVector3 origin(0.5f, 25, 5), dir(1, 0, 0);
        rayhit(origin, dir, 885.0f, 0.0f, 1, nullptr, nullptr, 1.0f, 0.0f);
        EXPECT_EQ(TakeShots(server.m_server).m_hits.size(), end == 88000 ? 1u : 0u) << end;
    }
}

TEST(Bullets, SkyEndsTheRayInSilence)
{
    cScene scene("room 0 0 0 1000 500 1000 sky\ncontents 2 1\nno light\nvis none\n");
    ASSERT_TRUE(scene.m_loaded);
    tServerScope server;
    cVector3 origin(5, 1, 5), dir(0, 1, 0);
    rayhit(origin, dir, 885.0f, 0.0f, 1, nullptr, nullptr, 1.0f, 1.98f);
    const tShotLog log = TakeShots(server.m_server);
    EXPECT_TRUE(log.m_hits.empty());
    EXPECT_TRUE(log.m_outs.empty());
    EXPECT_EQ(log.m_other, 0);
}

TEST(Bullets, SpreadStaysInsideHalfTheConeAndCoversTheCircle)
{
    srand(7);
    const cVector3 aim = ShotAnglesToForward(cVector3(-20.0f, 35.0f, 0.0f));
    const float spread = 6.0f;
    int quadrants[4] = {0, 0, 0, 0};
    cVector3 u = CrossProduct(aim, cVector3(0, 1, 0));
    u.Normalize();
    cVector3 v = CrossProduct(aim, u);
    for (int i = 0; i < 100000; ++i)
    {
        const float deviation = fmodf(0.01f * float(rand()), spread / 2.0f);
        const float roll = fmodf(0.01f * float(rand()), 360.0f);
        const cVector3 d = SpreadDirection(aim, deviation, roll);
        const float angle = acosf(std::min(1.0f, DotProduct(d, aim))) * 57.29578f;
        ASSERT_LE(angle, spread / 2.0f + 1e-3f);
        const float a = DotProduct(d, u), b = DotProduct(d, v);
        if (a != 0.0f || b != 0.0f)
            ++quadrants[(a >= 0 ? 0 : 1) + (b >= 0 ? 0 : 2)];
        EXPECT_NEAR(d.Length(), 1.0f, 1e-4f);
    }
    for (int q : quadrants)
        EXPECT_GT(q, 15000); // the roll's draws reach 327.67 degrees at most
}

TEST(Bullets, ForwardOfTheAnglesFollowsTheConvention)
{
    for (float pitch : {-60.0f, 0.0f, 30.0f})
        for (float yaw : {-120.0f, 0.0f, 45.0f, 190.0f})
        {
            const cVector3 f = ShotAnglesToForward(cVector3(pitch, yaw, 17.0f));
            const float p = pitch * 0.017453292f, y = yaw * 0.017453292f;
            EXPECT_NEAR(f.x, sinf(y) * cosf(p), 1e-5f);
            EXPECT_NEAR(f.y, -sinf(p), 1e-5f);
            EXPECT_NEAR(f.z, cosf(y) * cosf(p), 1e-5f);
        }
}

// ---------------------------------------------------------------------------------------------
// The weapon's state word and fire modes, held by a holder without a bone tree (every
// animation counts as finished at once).

namespace
{
cObjEntityWeapon* NewWeapon(cScene& scene, cObjEntity* holder)
{
    cObjEntityWeapon* w = dynamic_cast<cObjEntityWeapon*>(scene.MakeItem("weapon_entity"));
    if (!w)
        return nullptr;
    tWeaponStyle pri{};
    pri.m_ammoType = 42;
    pri.m_clipSize = 30;
    pri.m_reloadAmount = 30;
    pri.m_ammoPerShot = 1;
    pri.m_raysPerRound = 1;
    pri.m_refirePoint = 0.5f;
    pri.m_fireInterval = 0.1f;
    pri.m_autoAvailable = 1;
    pri.m_burstAvailable = 1;
    pri.m_burstLength = 3;
    pri.m_recoilStrength = 1.0f;
    pri.m_recoilReturn = 5.0f;
    w->SetStyle(&pri, nullptr);
    w->m_priAmmo->m_bulletT = 42;
    w->m_priAmmo->m_ammo = 90;
    w->SetObjParent(holder);
    return w;
}
} // namespace

TEST(WeaponBase, StateTableWithoutABoneTree)
{
    cScene scene(kBlastRoom);
    ASSERT_TRUE(scene.m_loaded);
    cObjEntity* holder = scene.Spawn("model_entity", cVector3(5, 0, 5));
    cObjEntityWeapon* w = NewWeapon(scene, holder);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->m_neck, nullptr);

    // Drawing an uncharged weapon with rounds loaded charges it; the draw ends in idle.
    w->m_pri->m_loaded = 10;
    EXPECT_EQ(w->Activate(1), 1);
    EXPECT_EQ(w->m_state, uint32_t(WEAPON_STATE_ACTIVATE));
    EXPECT_EQ(w->m_pri->m_charged, 1);
    EXPECT_EQ(w->UpdateRet(0.016f), 0);
    EXPECT_EQ(w->m_state, uint32_t(WEAPON_STATE_IDLE));

    // Aim only from idle, unaim only from aiming; a reload while aiming lowers the aim.
    EXPECT_EQ(w->UnAim(), 0);
    EXPECT_EQ(w->Aim(), 1);
    EXPECT_EQ(w->Aim(), 0);
    w->UpdateRet(0.016f);
    EXPECT_EQ(w->m_state, uint32_t(WEAPON_STATE_AIMING));
    EXPECT_EQ(w->Reload(), 1);
    EXPECT_EQ(w->m_state, uint32_t(WEAPON_STATE_UNAIM));
    w->UpdateRet(0.016f);
    EXPECT_EQ(w->m_state, uint32_t(WEAPON_STATE_IDLE));

    // A charged reload fills the clip plus the chambered round.
    EXPECT_EQ(w->Reload(), 1);
    EXPECT_EQ(w->m_state, uint32_t(WEAPON_STATE_RELOAD));
    w->UpdateRet(0.016f);
    EXPECT_EQ(w->m_pri->m_loaded, 31);
    EXPECT_EQ(w->m_priAmmo->m_ammo, 90 - 21);
    EXPECT_EQ(w->m_state, uint32_t(WEAPON_STATE_IDLE));

    // An uncharged reload fills to the clip size.
    w->m_pri->m_loaded = 0;
    w->m_pri->m_charged = 0;
    EXPECT_EQ(w->Reload(), 1);
    EXPECT_EQ(w->m_state, uint32_t(WEAPON_STATE_RELOAD_EMPTY));
    w->UpdateRet(0.016f);
    EXPECT_EQ(w->m_pri->m_loaded, 30);
    EXPECT_EQ(w->m_pri->m_charged, 1);

    // Holstering ends in state 0 with the change flag, and answers 1 once.
    EXPECT_EQ(w->Holster(), 1);
    EXPECT_EQ(w->Holster(), 0);
    EXPECT_EQ(w->UpdateRet(0.016f), 1);
    EXPECT_EQ(w->m_state, uint32_t(WEAPON_STATE_PUT_AWAY));
    EXPECT_EQ(w->m_change, 1);

    // Drawing with an empty clip ends in a reload.
    w->m_pri->m_loaded = 0;
    w->m_pri->m_charged = 0;
    w->Activate(1);
    w->UpdateRet(0.016f);
    EXPECT_EQ(w->m_state, uint32_t(WEAPON_STATE_RELOAD_EMPTY));
    w->SetObjParent(nullptr);
    w->InternalRelease();
}

TEST(WeaponBase, FireModesAndTheirCodes)
{
    cScene scene(kBlastRoom);
    ASSERT_TRUE(scene.m_loaded);
    cObjEntityWeapon* w = NewWeapon(scene, nullptr);
    ASSERT_NE(w, nullptr);
    w->m_modPri = 1;
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(w->NextFireMode(1), 1);
        seen.push_back(w->m_modPri);
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 1, 2}));
    w->m_pri->m_burstAvailable = 0;
    w->m_pri->m_autoAvailable = 0;
    w->m_modPri = 1;
    w->NextFireMode(1);
    EXPECT_EQ(w->m_modPri, 1);
    w->m_modPri = 7;
    w->NextFireMode(1);
    EXPECT_EQ(w->m_modPri, 8);
    w->m_modPri = 1;
    w->m_priCount = 2;
    w->SetFireMode(3, 1);
    EXPECT_EQ(w->m_modPri, 1);
    EXPECT_EQ(w->m_priCount, 0);
    w->m_pri->m_burstAvailable = 1;
    w->SetFireMode(2, 1);
    EXPECT_EQ(w->m_modPri, 2);
    w->SetFireMode(5, 1);
    EXPECT_EQ(w->m_modPri, 1);
    // Without a secondary record: the secondary answers and setters.
    EXPECT_EQ(w->GetTotalAmmo(0), -1);
    EXPECT_EQ(w->GetClipSize(0), -1);
    w->SetClipAmmo(5, 0);
    EXPECT_EQ(w->GetClipAmmo(0), 0);
    tWeaponStyle a{}, b{};
    w->GetStyle(&a, &b);
    EXPECT_EQ(b.m_clipSize, -1);
    w->InternalRelease();
}

// Automatic fire turns accumulated time into rounds: 3.5 intervals fire 3 rounds and keep half.
TEST(WeaponBase, AutomaticStepFiresWholeIntervals)
{
    cScene scene(kBlastRoom);
    ASSERT_TRUE(scene.m_loaded);
    tServerScope server;
    cObjEntity* holder = scene.Spawn("model_entity", cVector3(5, 1, 5));
    cObjEntityWeapon* w = NewWeapon(scene, holder);
    ASSERT_NE(w, nullptr);
    w->m_pri->m_loaded = 30;
    w->m_pri->m_charged = 1;
    w->m_modPri = 3;
    w->m_deltaFire = 0.35f;
    w->PrimaryEffects();
    EXPECT_EQ(w->m_pri->m_loaded, 27);
    EXPECT_NEAR(w->m_deltaFire, 0.05f, 1e-5f);
    // Burst mode caps the step at the burst's count.
    w->m_modPri = 2;
    w->m_priCount = 2;
    w->m_deltaFire = 0.45f;
    w->PrimaryEffects();
    EXPECT_EQ(w->m_pri->m_loaded, 25);
    EXPECT_EQ(w->m_priCount, 0);
    // Too few rounds: what is left fires, and the charge resets.
    w->m_modPri = 3;
    w->m_pri->m_loaded = 2;
    w->m_deltaFire = 0.5f;
    w->PrimaryEffects();
    EXPECT_EQ(w->m_pri->m_loaded, 0);
    EXPECT_EQ(w->m_pri->m_charged, 0);
    // One round short of the step, automatic or burst: the whole step is asked for (the clip
    // empties) and the weapon stays charged, with no stop for a shortfall.
    for (const int mode : {3, 2})
    {
        SCOPED_TRACE(mode);
        w->m_modPri = int8_t(mode);
        w->m_priCount = 5;
        w->m_pri->m_loaded = 4;
        w->m_pri->m_charged = 1;
        w->m_deltaFire = 0.55f;
        int steps = 0;
        EXPECT_EQ(w->RoundsForShot(&steps), 5);
        EXPECT_EQ(steps, 5);
        EXPECT_EQ(w->m_pri->m_loaded, 4);
        EXPECT_EQ(w->m_pri->m_charged, 1);
    }
    w->SetObjParent(nullptr);
    w->InternalRelease();
}

// The recoil's kick and return against a second reading of the rule, for seeded draws.
TEST(WeaponBase, RecoilFollowsItsRule)
{
    cScene scene(kBlastRoom);
    ASSERT_TRUE(scene.m_loaded);
    cObjEntity* holder = scene.Spawn("model_entity", cVector3(5, 1, 5));
    cObjEntityWeapon* w = NewWeapon(scene, holder);
    ASSERT_NE(w, nullptr);
    w->m_modPri = 1;
    w->SetRecul(1);
    holder->m_angle.Set(10.0f, 30.0f, 0.0f);

    // The reference.
    srand(99);
    const float s = 1.0f, r = 5.0f;
    float ex = 0, ey = 0, ax = 0, ay = 0, vx = 0, vy = 0, pitch = 10, yaw = 30;
    auto kick = [&]()
    {
        const int r1 = rand(), r2 = rand();
        float b, c;
        if (ey == 0)
            b = s * (0.9f + 0.00125f * float(r1 % 200)), c = 2.0f - 0.005f * float(r2 % 200);
        else
            b = s * (0.8f + 0.0025f * float(r1 % 200)), c = 3.0f - 0.005f * float(r2 % 400);
        ex -= s * c;
        ey += b;
    };
    auto frame = [&](float dt)
    {
        const int n = int(std::floor(100 * dt + 1));
        for (int i = 0; i < n; ++i)
        {
            const float a = i == n - 1 ? dt - float(n - 2) * 0.01f : 0.01f;
            if (ex != 0 || ey != 0)
            {
                const float dx = a * ex * 16;
                float dy = a * ey * 16;
                dy = std::min(dy, pitch + 90.0f);
                dy = std::max(dy, pitch - 90.0f);
                pitch -= dy, yaw -= dx, ax += dx, ay += dy;
                ex -= a * r * ex, ey -= a * r * ey;
                if (ex < 0.05f)
                    ex = 0;
                if (ey < 0.2f)
                    ey = 0;
            }
            if ((ax != 0 || ay != 0) && std::fabs(ey) < 0.2f && std::fabs(ex) < 0.05f)
            {
                vx += r * ax, vy += r * ay;
                const float sx = std::fabs(ax) < 0.01f ? ax : 0.1f * a * vx;
                const float sy = std::fabs(ay) < 0.05f ? ay : 0.1f * a * vy;
                ax -= sx, ay -= sy, yaw += sx, pitch += sy;
                vx *= 0.85f, vy *= 0.85f;
            }
        }
    };
    kick();
    for (float dt : {0.016f, 0.033f, 0.007f, 0.05f, 0.016f, 0.016f})
        frame(dt);
    kick();
    for (int i = 0; i < 30; ++i)
        frame(0.02f);

    srand(99);
    w->AddRecoil(1, 1);
    for (float dt : {0.016f, 0.033f, 0.007f, 0.05f, 0.016f, 0.016f})
        w->UpdateRet(dt);
    w->AddRecoil(1, 1);
    for (int i = 0; i < 30; ++i)
        w->UpdateRet(0.02f);
    EXPECT_NEAR(holder->m_angle.x, pitch, 1e-3f);
    EXPECT_NEAR(holder->m_angle.y, yaw, 1e-3f);
    EXPECT_NEAR(w->m_recAngleY, ay, 1e-3f);
    EXPECT_LE(holder->m_angle.x, 90.0f);

    // Without the switch, nothing moves.
    w->SetRecul(0);
    const cVector3 before = holder->m_angle;
    w->AddRecoil(1, 1);
    w->UpdateRet(0.05f);
    EXPECT_NEAR(holder->m_angle.x, before.x, 0.5f);
    w->SetObjParent(nullptr);
    w->InternalRelease();
}

// ---------------------------------------------------------------------------------------------
// The item's pick-up rules.

TEST(ItemBase, DropGraceAndTheDropper)
{
    cScene scene(kBlastRoom);
    ASSERT_TRUE(scene.m_loaded);
    cObjCharacter* a = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(3, 0, 3));
    cObjCharacter* b = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(6, 0, 3));
    ASSERT_TRUE(a && b);
    a->m_bTouchPick = b->m_bTouchPick = 1;
    cObjEntityItem* item =
        dynamic_cast<cObjEntityItem*>(scene.Spawn("ammo_9X19", cVector3(4, 0.5f, 3)));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_ID, kNoItemId); // the test data do not define the calibre
    item->m_parent = a;
    item->Drop();
    item->m_parent = nullptr;
    EXPECT_EQ(item->m_droperID, a->m_id);
    // The dropper never picks it by touch.
    item->OnHit(a, cVector3(), cVector3());
    EXPECT_EQ(item->m_picker, nullptr);
    // Another character: an offer in an update that does not count the grace, and is refused.
    for (int i = 0; i < 5; ++i)
    {
        item->OnHit(b, cVector3(), cVector3());
        EXPECT_EQ(item->m_picker, b);
        item->Update(0.016f);
        EXPECT_EQ(item->m_dropFrames, 0);
    }
    for (int i = 0; i < 11; ++i)
    {
        EXPECT_EQ(item->m_justDroped, 1) << i;
        item->Update(0.016f);
    }
    EXPECT_EQ(item->m_justDroped, 0);
    // The option off: touches do nothing.
    g_autoPickWeapons = 0;
    item->OnHit(b, cVector3(), cVector3());
    EXPECT_EQ(item->m_picker, nullptr);
    g_autoPickWeapons = 1;
}
