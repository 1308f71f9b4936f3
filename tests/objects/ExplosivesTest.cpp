// Rockets, grenades, bombs and the air strike on built levels with the real physics: flight and
// fuse timing against their closed forms, impacts, duds, the range and sky limits, the trail,
// the laser bomb's arming and trip, chains of blasts, the strike's radio sequence, and what the
// server sends for each (read back from its broadcast stream).
#include "ExplosivesTestSupport.h"
#include "entity/EntityServices.h"
#include "foundation/debug/Memory.h"
#include "objects/weapon/BombPlacement.h"
#include "objects/weapon/ObjBombs.h"
#include "objects/weapon/ObjGrenades.h"
#include "objects/weapon/ObjProjectile.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace expltest;

namespace
{
// At this step 60 frames make a second, so the loop limits below read as time (600 frames are 10
// s) and a timed event may come up to one kDt late.
constexpr float kDt = 1.0f / 60.0f;
// 10.24 wide, 5.12 high, 1000 units long.
const char* const kCorridor =
    "room 0 0 0 1024 512 100000\ncontents 2 1\nno sky\nno light\nvis none\n";
// 10.24 x 5.12 x 40.96.
const char* const kHall = "room 0 0 0 1024 512 4096\ncontents 2 1\nno sky\nno light\nvis none\n";
// 10.24 x 5.12 x 10.24.
const char* const kRoom = "room 0 0 0 1024 512 1024\ncontents 2 1\nno sky\nno light\nvis none\n";
// 40 x 10 x 40 under the sky.
const char* const kYard = "room 0 0 0 4000 1000 4000 sky\ncontents 2 1\nno light\nvis none\n";

// No launcher takes part in these tests, so the range and damage are set here by hand. The result
// is null when the class could not be made, hence the callers' check before they use it.
cObjProjectile* Rocket(cBlastWorld& w, const char* cls, const cVector3& pos, const cVector3& angles)
{
    cObjProjectile* rocket = w.MakeAs<cObjProjectile>(cls, pos, angles);
    if (rocket)
    {
        rocket->m_fRange = 11.0f;
        rocket->m_fInflictedDamageAmount = 100.0f;
    }
    return rocket;
}

// Counts the effect messages of one type, each comparison adding 0 or 1. A blast may send other
// effects too, so the tests count by type and not by the size of the list.
int CountType(const tMessages& m, int type)
{
    int n = 0;
    for (const tFX& fx : m.m_fx)
        n += fx.m_type == type;
    return n;
}

// Counts the sound messages carrying this cache index; callers get the index from the world's
// SoundIndex by file name.
int CountSound(const tMessages& m, int cache)
{
    int n = 0;
    for (const tSound& s : m.m_sounds)
        n += s.m_cache == cache;
    return n;
}
} // namespace

// Checks the speed against min(0.2 + k, 20) after update k, so 19.2 at k = 19 and the cap of 20
// from k = 20 on. The 25 frames therefore cover both the climb and the steady flight. The second
// half lets the rocket run out of range.
TEST(Projectile, SpeedTrailAndRangeFollowTheClosedForms)
{
    // One frame is one physics step: the body flies each step at the speed of the update before.
    constexpr float kStep = 0.02f;
    cBlastWorld w(kCorridor);
    ASSERT_TRUE(w.m_scene.m_loaded);
    cObjProjectile* rocket = Rocket(w, "obj_projectile", {5.12f, 2.56f, 1.0f}, {0, 0, 0});
    ASSERT_NE(rocket, nullptr);
    EXPECT_FLOAT_EQ(rocket->m_velocity, 0.2f);
    EXPECT_NEAR(rocket->m_direction.z, 1.0f, 1e-6f);
    w.Mark();
    float lastZ = rocket->m_oldpos.z;
    bool trailSeen = false;
    for (int k = 1; k <= 25; ++k)
    {
        const float expected = fminf(0.2f + float(k), 20.0f);
        // Read before the frame, because the trail message carries the time gathered up to this
        // update and not the value left after it.
        const float timeBefore = rocket->spawnTime;
        w.m_scene.Frame(kStep);
        ASSERT_TRUE(w.Holds(rocket));
        EXPECT_FLOAT_EQ(rocket->m_velocity, expected) << k;
        // The mark is not moved inside the loop, so this list grows from frame to frame; trailSeen
        // makes sure the first segment is checked in the frame that sent it.
        const tMessages m = w.Since();
        if (!trailSeen && !m.m_trails.empty())
        {
            // The first segment once 0.1 s of flight have gathered; its count from that time.
            trailSeen = true;
            EXPECT_GE(timeBefore, 0.1f - 1e-6f);
            // One frame earlier less than 0.1 s had gathered, so the time at the first segment
            // cannot exceed the threshold by a whole frame.
            EXPECT_LT(timeBefore, 0.1f + kStep);
            EXPECT_EQ(m.m_trails[0].m_effect, 18);
            EXPECT_FLOAT_EQ(m.m_trails[0].m_time, timeBefore);
            // Three points for each unit flown, rounded up: 0.1 s at a speed of 6.2 gives 1.86, so
            // 2.
            EXPECT_EQ(m.m_trails[0].m_count, int(ceilf(timeBefore * expected * 3.0f)));
        }
        if (k >= 2)
        {
            // The body flew at the previous update's speed for one frame.
            const float prev = fminf(0.2f + float(k - 1), 20.0f);
            // At k = 2 the body still flies at 1.2, the speed of update 1, and so moves 1.2 * 0.02
            // = 0.024 units.
            EXPECT_NEAR(rocket->m_oldpos.z - lastZ, prev * kStep, 1e-4f) << k;
        }
        lastZ = rocket->m_oldpos.z;
    }
    EXPECT_TRUE(trailSeen);
    // Beyond 800 units it vanishes without a blast.
    w.Mark();
    // At 20 units a second the 800 units take about 40 s, some 800 frames of 0.05 s, so 2000
    // frames are ample. The corridor is 1000 units long, so the range limit comes before the far
    // wall.
    int frames = 0;
    while (w.Holds(rocket) && frames < 2000)
    {
        w.m_scene.Frame(0.05f);
        ++frames;
    }
    EXPECT_FALSE(w.Holds(rocket));
    const tMessages m = w.Since();
    EXPECT_EQ(CountType(m, 1), 0);
    EXPECT_EQ(CountSound(m, w.SoundIndex("W\\rl_s.wav")), 0);
    EXPECT_FALSE(m.m_unknown);
}

TEST(Projectile, WallImpactBlastsAndIsRemovedAfterItsBlowAnimation)
{
    cBlastWorld w(kHall);
    ASSERT_TRUE(w.m_scene.m_loaded);
    // About 6 units from the point of the blast, inside the radius of 11, but nearly 3 units
    // beside the rocket's line at x = 5.12. The loss of health must come from the blast and not
    // from a direct hit.
    cObjEntity* victim = w.m_scene.Spawn("obj_character", cVector3(8.0f, 0.0f, 36.0f));
    ASSERT_NE(victim, nullptr);
    const float health = victim->m_health;
    cObjProjectile* rocket = Rocket(w, "obj_projectile", {5.12f, 2.56f, 1.0f}, {0, 0, 0});
    ASSERT_NE(rocket, nullptr);
    w.Mark();
    int frames = 0;
    // Reading the rocket without asking Holds first works here because a rocket that blew up stays
    // in the world for its "blow" animation.
    while (!rocket->m_bDead && frames < 600)
    {
        w.m_scene.Frame(kDt);
        ++frames;
    }
    ASSERT_TRUE(rocket->m_bDead);
    const tMessages m = w.Since();
    ASSERT_EQ(CountType(m, 1), 1);
    // The victim may add effects of its own, so the blast is picked out by type and not by its
    // place in the list.
    for (const tFX& fx : m.m_fx)
        if (fx.m_type == 1)
        {
            // 0.3 off the far wall along its normal.
            EXPECT_NEAR(fx.m_pos.z, 40.96f - 0.3f, 0.05f);
            EXPECT_FLOAT_EQ(fx.m_dir.x, -90.0f);
        }
    EXPECT_EQ(CountSound(m, w.SoundIndex("W\\rl_s.wav")), 1);
    EXPECT_LT(victim->m_health, health);
    // "blow" lasts 1.0 s: removed once it has run out, not before.
    int after = 0;
    while (w.Holds(rocket) && after < 200)
    {
        w.m_scene.Frame(kDt);
        ++after;
    }
    EXPECT_FALSE(w.Holds(rocket));
    // 1.0 s is 60 frames of kDt; two frames either way allow for rounding and for the frame in
    // which the animation starts.
    EXPECT_GE(after, 58);
    EXPECT_LE(after, 62);
}

TEST(Projectile, DudWithinFiveUnitsOfTheMuzzle)
{
    cBlastWorld w(kRoom);
    ASSERT_TRUE(w.m_scene.m_loaded);
    // From z = 6 the wall at 10.24 is only 4.24 units away, under the 5 units a rocket must fly
    // before it may explode.
    cObjProjectile* rocket = Rocket(w, "obj_projectile", {5.12f, 2.56f, 6.0f}, {0, 0, 0});
    ASSERT_NE(rocket, nullptr);
    w.Mark();
    for (int i = 0; i < 300 && !rocket->m_bDead; ++i)
        w.m_scene.Frame(kDt);
    // A dud is marked dead just like a rocket that exploded; the effects and sounds tell the two
    // apart.
    ASSERT_TRUE(rocket->m_bDead);
    const tMessages m = w.Since();
    EXPECT_EQ(CountType(m, 1), 0);
    EXPECT_EQ(CountSound(m, w.SoundIndex("Hits\\gr_d2.wav")), 1);
    EXPECT_EQ(CountSound(m, w.SoundIndex("W\\rl_s.wav")), 0);
    EXPECT_LE(fabsf(rocket->m_oldpos.z - rocket->m_origin.z), 5.0f);
    // The missile has no dud sound.
    cObjProjectile* missile = Rocket(w, "obj_aalauncher", {5.12f, 2.56f, 6.0f}, {0, 0, 0});
    ASSERT_NE(missile, nullptr);
    EXPECT_EQ(missile->m_dudSound, -1);
    w.Mark();
    for (int i = 0; i < 300 && !missile->m_bDead; ++i)
        w.m_scene.Frame(kDt);
    EXPECT_TRUE(missile->m_bDead);
    EXPECT_TRUE(w.Since().m_sounds.empty());
}

TEST(Projectile, IntoTheSkyItVanishesSilently)
{
    cBlastWorld w(kYard);
    ASSERT_TRUE(w.m_scene.m_loaded);
    // A pitch of -90 points straight up. The sky is 8 units above the start, more than the 5 units
    // of a dud and far less than the 800 of the range limit, so neither of those can explain the
    // silence.
    cObjProjectile* rocket = Rocket(w, "obj_projectile", {20.0f, 2.0f, 20.0f}, {-90, 0, 0});
    ASSERT_NE(rocket, nullptr);
    w.Mark();
    for (int i = 0; i < 600 && w.Holds(rocket); ++i)
        w.m_scene.Frame(kDt);
    EXPECT_FALSE(w.Holds(rocket));
    const tMessages m = w.Since();
    EXPECT_EQ(CountType(m, 1), 0);
    EXPECT_TRUE(m.m_sounds.empty());
}

TEST(Projectile, ALongFrameKeepsTheTrailCountInItsByte)
{
    cBlastWorld w(kCorridor);
    ASSERT_TRUE(w.m_scene.m_loaded);
    cObjProjectile* rocket = Rocket(w, "obj_projectile", {5.12f, 2.56f, 1.0f}, {0, 0, 0});
    ASSERT_NE(rocket, nullptr);
    // The speed grows by 1 with each update whatever the frame length, so 20 updates reach 0.2 +
    // 20, capped at 20.
    for (int i = 0; i < 20; ++i)
        w.m_scene.Frame(kDt);
    ASSERT_FLOAT_EQ(rocket->m_velocity, 20.0f);
    // No trail due: the long frame only gathers time.
    rocket->spawnTime = 0.0f;
    // Called directly, so that only the rocket's own clock takes the 10 s step and the physics
    // does not fly it down the corridor.
    rocket->Update(10.0f);
    ASSERT_NEAR(rocket->spawnTime, 10.0f, 1e-3f);
    w.Mark();
    // The trail falls due in the next update, which finds the 10 s already gathered.
    rocket->Update(kDt);
    const tMessages m = w.Since();
    ASSERT_EQ(m.m_trails.size(), 1u);
    // The formula gives 10 * 20 * 3 = 600 points, but the count travels in one byte; without the
    // limit of 255 it would wrap round to 88.
    EXPECT_EQ(m.m_trails[0].m_count, 255);
}

TEST(Projectile, WithoutItsModelItStillGoesAndIsRemoved)
{
    cBlastWorld w(kHall);
    ASSERT_TRUE(w.m_scene.m_loaded);
    // Built step by step and not through Rocket(), because the model has to be taken away after
    // Spawn has loaded it and before the entity enters the world.
    cObjProjectile* rocket =
        static_cast<cObjProjectile*>(w.m_scene.m_manager.CreateEntity("obj_projectile", 0));
    ASSERT_NE(rocket, nullptr);
    rocket->m_pos = cVector3(5.12f, 2.56f, 1.0f);
    rocket->Spawn();
    // Mod data without the model file.
    g_entityServices.DeleteModel(rocket->m_model);
    // The pointer is cleared along with the model, so that neither the updates nor the release
    // touch freed memory.
    rocket->m_model = nullptr;
    ASSERT_GE(w.m_scene.m_manager.AddEntity(rocket), 0);
    // The body does not depend on the model: the rocket still flies and hits the wall. With no
    // "blow" animation to wait for, it must still be removed.
    ASSERT_NE(rocket->m_physModel, nullptr);
    bool wentOff = false;
    for (int i = 0; i < 900 && w.Holds(rocket); ++i)
    {
        w.m_scene.Frame(kDt);
        if (w.Holds(rocket))
            wentOff = wentOff || rocket->m_bDead;
    }
    EXPECT_TRUE(wentOff);
    EXPECT_FALSE(w.Holds(rocket));
}

// Each case runs in a world of its own. With no cooking the default fuse of 5 s stands; 3 s of
// cooking leave 7 - 3 = 4 s; 7.5 s leave -0.5 s, which is already spent, so the grenade goes off
// in its first update.
TEST(Grenade, FragGoesOffAfterFiveSecondsOfItsOwnLife)
{
    struct
    {
        float cooked; // seconds of cooking; <0 none
        float goesAt; // of its own life
    } cases[] = {{-1.0f, 5.0f}, {3.0f, 4.0f}, {7.5f, 0.0f}};
    for (const auto& c : cases)
    {
        cBlastWorld w(kRoom);
        ASSERT_TRUE(w.m_scene.m_loaded);
        cObjEntityGrenade* g =
            w.MakeAs<cObjEntityGrenade>("grenade_frag", cVector3(5.0f, 1.0f, 5.0f));
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(g->m_flags & cObjEntityGrenade::kFlagAIBox);
        // Comparing with the whole mask demands that each of its bits is set; a plain test for
        // non-zero would pass with just one.
        EXPECT_EQ(g->m_properties & 0x16, 0x16);
        EXPECT_EQ(g->m_pickable, 0);
        g->m_fRange = 8.0f;
        g->m_fInflictedDamageAmount = 100.0f;
        if (c.cooked >= 0.0f)
            g->SetExplodeTime(7.0f - c.cooked);
        w.Mark();
        int frames = 0;
        while (!g->m_bDead && frames < 600)
        {
            w.m_scene.Frame(kDt);
            ++frames;
        }
        ASSERT_TRUE(g->m_bDead);
        // The first update whose life time has passed the fuse.
        EXPECT_GT(g->m_lifeTime, c.goesAt);
        // The fuse is looked at once per update, so the grenade can be late by at most one frame.
        // For the spent fuse this means a life time above 0 and no more than kDt.
        EXPECT_LE(g->m_lifeTime, c.goesAt + kDt + 1e-4);
        const tMessages m = w.Since();
        EXPECT_EQ(CountType(m, 1), 1);
        EXPECT_EQ(CountSound(m, w.SoundIndex("W\\lb_s.wav")), 1);
        for (int i = 0; i < 120 && w.Holds(g); ++i)
            w.m_scene.Frame(kDt);
        EXPECT_FALSE(w.Holds(g));
    }
}

TEST(Grenade, KilledItGoesOffWithTheSameBlastOnce)
{
    cBlastWorld w(kRoom);
    ASSERT_TRUE(w.m_scene.m_loaded);
    cObjEntityGrenade* g = w.MakeAs<cObjEntityGrenade>("grenade_frag", cVector3(5.0f, 1.0f, 5.0f));
    ASSERT_NE(g, nullptr);
    w.Mark();
    g->Die(g->m_pos, cVector3(0, 0, 0));
    g->Die(g->m_pos, cVector3(0, 0, 0));
    // No frame runs between the three calls, so the grenade still exists, already dead, when the
    // second Die and the Use reach it. Neither may set off another blast, or grenades that hit
    // each other would repeat theirs.
    g->Use(1, nullptr);
    EXPECT_EQ(CountType(w.Since(), 1), 1);
}

TEST(Grenade, SmokeSendsItsCloudAndGoesAtOnce)
{
    cBlastWorld w(kRoom);
    ASSERT_TRUE(w.m_scene.m_loaded);
    cObjEntityGrenade* g = w.MakeAs<cObjEntityGrenade>("grenade_smoke", cVector3(5.0f, 1.0f, 5.0f));
    ASSERT_NE(g, nullptr);
    g->SetExplodeTime(0.05f);
    w.Mark();
    // The fuse of 0.05 s is three frames long. Ten frames are far less than the 1 s of a "blow"
    // animation, so the loop also shows that a smoke grenade is removed without waiting for one.
    for (int i = 0; i < 10 && w.Holds(g); ++i)
        w.m_scene.Frame(kDt);
    EXPECT_FALSE(w.Holds(g));
    const tMessages m = w.Since();
    EXPECT_EQ(CountType(m, 2), 1);
    EXPECT_EQ(CountSound(m, w.SoundIndex("W\\gr_i.wav")), 1);
}

TEST(Grenade, FlashSendsItsFlashAndChangesNoOne)
{
    cBlastWorld w(kRoom);
    ASSERT_TRUE(w.m_scene.m_loaded);
    cObjEntity* bystander = w.m_scene.Spawn("obj_character", cVector3(6.0f, 0.0f, 5.0f));
    ASSERT_NE(bystander, nullptr);
    const float health = bystander->m_health;
    cObjEntityGrenade* g = w.MakeAs<cObjEntityGrenade>("grenade_flash", cVector3(5.0f, 1.0f, 5.0f));
    ASSERT_NE(g, nullptr);
    // A range and a damage that would hurt the bystander one unit away if the flash went through
    // the ordinary blast. Left at zero, the unchanged health would prove nothing.
    g->m_fRange = 8.0f;
    g->m_fInflictedDamageAmount = 100.0f;
    w.Mark();
    g->Use(1, nullptr);
    const tMessages m = w.Since();
    ASSERT_EQ(CountType(m, 3), 1);
    EXPECT_NEAR(m.m_fx[0].m_pos.x, g->m_pos.x, 1e-5f);
    EXPECT_FLOAT_EQ(m.m_fx[0].m_dir.x, -90.0f);
    EXPECT_EQ(bystander->m_health, health);
}

// At a throw speed of 20 the two impact times stand for 5 and 6 units of flight, and only the
// longer one arms the grenade. The life time is written by hand, so each impact comes at an exact
// moment without any real flight.
TEST(Grenade, FortyMillimetreArmsByItsEstimatedFlight)
{
    struct
    {
        float impactAt;
        bool armed;
    } cases[] = {{0.25f, false}, {0.3f, true}};
    for (const auto& c : cases)
    {
        cBlastWorld w(kRoom);
        ASSERT_TRUE(w.m_scene.m_loaded);
        cObjEntityGrenadeG40* g =
            w.MakeAs<cObjEntityGrenadeG40>("grenade_g40", cVector3(5.0f, 4.0f, 5.0f));
        ASSERT_NE(g, nullptr);
        g->m_fRange = 8.0f;
        g->m_fInflictedDamageAmount = 100.0f;
        g->m_throwSpeed = 20.0f;
        // In flight the fuse is held off.
        g->Update(0.1f);
        EXPECT_GT(g->m_explodeTime, 1000.0f);
        g->m_lifeTime = c.impactAt;
        g->Collision();
        EXPECT_EQ(g->m_armed != 0, c.armed);
        // The first contact replaces the held-off fuse by one that ends 2 s after it, armed or
        // not: an impact at 0.3 s gives 2.3 s.
        EXPECT_FLOAT_EQ(g->m_explodeTime, c.impactAt + 2.0f);
        // A later contact does not move the fuse.
        g->m_lifeTime = c.impactAt + 0.5;
        g->Collision();
        EXPECT_FLOAT_EQ(g->m_explodeTime, c.impactAt + 2.0f);
        w.Mark();
        g->m_lifeTime = c.impactAt + 2.0;
        // The life time already stands at the end of the fuse, and this small step carries it
        // past.
        g->Update(0.01f);
        EXPECT_TRUE(g->m_bDead);
        const tMessages m = w.Since();
        EXPECT_EQ(CountType(m, 1), c.armed ? 1 : 0);
        EXPECT_EQ(CountSound(m, w.SoundIndex("W\\gl_e.wav")), c.armed ? 1 : 0);
        // An unarmed grenade is dead without effect or sound and is flagged for removal at once.
        // An armed one is not flagged yet in the update that explodes it.
        EXPECT_EQ((g->m_flags & kEntityFlagRemove) != 0, !c.armed);
    }
}

// The volumes follow 100 times the argument less 20, capped at 100: 0.61 gives 41, 0.8 gives 60,
// and 1.2 just reaches the cap. For the sounds, 4 and 9 share slot 0 and 1 has slot 2, while 0 and
// 3 get slot 1.
TEST(Grenade, BounceVolumeAndSound)
{
    EXPECT_EQ(BounceVolume(0.61f), 41);
    EXPECT_EQ(BounceVolume(0.8f), 60);
    EXPECT_EQ(BounceVolume(1.2f), 100);
    EXPECT_EQ(BounceVolume(5.0f), 100);
    EXPECT_EQ(BounceSoundSlot(1), 2);
    EXPECT_EQ(BounceSoundSlot(4), 0);
    EXPECT_EQ(BounceSoundSlot(9), 0);
    EXPECT_EQ(BounceSoundSlot(0), 1);
    EXPECT_EQ(BounceSoundSlot(3), 1);
}

TEST(Grenade, ABouncingGrenadeIsHeardAtMostEveryQuarterSecond)
{
    cBlastWorld w(kRoom);
    ASSERT_TRUE(w.m_scene.m_loaded);
    cObjEntityGrenade* g = w.MakeAs<cObjEntityGrenade>("grenade_frag", cVector3(5.0f, 4.0f, 5.0f));
    ASSERT_NE(g, nullptr);
    // Keeps the fuse well clear of the 4 s listened to below, so that each sound heard is a bounce
    // and not the explosion.
    g->SetExplodeTime(1000.0f);
    // Thrown down at the floor.
    g->Init(cVector3(5.0f, 4.0f, 5.0f), cVector3(60.0f, 0.0f, 0.0f), 0.0f, 12.0f);
    EXPECT_FLOAT_EQ(g->m_throwSpeed, 12.0f);
    w.Mark();
    std::vector<double> heard;
    for (int i = 0; i < 240; ++i)
    {
        // A frame that adds a sound message is a bounce that was heard. Its moment is taken from
        // the grenade's own life time, so the gaps below are measured on the grenade's clock.
        const size_t before = w.Since().m_sounds.size();
        w.m_scene.Frame(kDt);
        if (w.Since().m_sounds.size() > before)
            heard.push_back(g->m_lifeTime);
    }
    ASSERT_FALSE(heard.empty());
    for (size_t i = 1; i < heard.size(); ++i)
        EXPECT_GE(heard[i] - heard[i - 1], 0.25 - 1e-3);
    for (const tSound& s : w.Since().m_sounds)
    {
        // The limits match BounceVolume: its argument of 0.61 gives 41, and 100 is its cap. A
        // weaker contact must send no message at all, not a faint one.
        EXPECT_GT(s.m_volume, 40);
        EXPECT_LE(s.m_volume, 100);
    }
}

TEST(Grenade, ABlockedStartFallsBackBehindTheThrower)
{
    cBlastWorld w(kRoom);
    ASSERT_TRUE(w.m_scene.m_loaded);
    cObjEntityGrenade* g = w.MakeAs<cObjEntityGrenade>("grenade_frag", cVector3(5.0f, 1.0f, 5.0f));
    ASSERT_NE(g, nullptr);
    // Half a unit from the wall, facing it: one unit ahead lies in the wall.
    g->Init(cVector3(5.0f, 1.0f, 9.74f), cVector3(0, 0, 0), 2.0f, 12.0f);
    EXPECT_NEAR(g->m_throwSpeed, 14.0f * 0.33333334f, 1e-4f);
    EXPECT_NEAR(g->m_pos.z, 9.74f - (1.0f + 0.02f * 2.0f), 1e-4f);
}

// First the reach of the placement from both sides of 2 units, then the whole life of one bomb on
// the wall: arming, a quiet beam, a crossing, the blast and the removal.
TEST(LaserBomb, PlacedOnTheWallArmsAtTwoSecondsAndTripsOnACrossing)
{
    cBlastWorld w(kRoom);
    ASSERT_TRUE(w.m_scene.m_loaded);
    struct
    {
        float wallDistance;
        bool onWall;
    } cases[] = {{1.9f, true}, {2.1f, false}};
    for (const auto& c : cases)
    {
        cObjEntityBombeLaser* bomb =
            w.MakeAs<cObjEntityBombeLaser>("laserbomb_entity", cVector3(5.0f, 1.0f, 5.0f));
        ASSERT_NE(bomb, nullptr);
        int success = 1;
        cVector3 pos, angles;
        cMatrix3 orientation;
        const cVector3 eye(5.0f, 1.0f, 10.24f - c.wallDistance);
        // A wall 1.9 units ahead takes the bomb. At 2.1 units it is out of reach and the bomb goes
        // to the floor below instead.
        ThrowBomb(bomb, eye, cVector3(0, 0, 0), &success, &pos, &orientation, &angles);
        ASSERT_EQ(success, 1);
        if (c.onWall)
        {
            EXPECT_NEAR(pos.z, 10.24f - 0.05f, 1e-3f);
            EXPECT_NEAR(bomb->m_p1.z, 10.24f - 0.095f, 1e-3f);
            // The third row of the matrix is the normal of the surface: -z for the far wall, +y
            // for the floor. The bomb sits 0.05 off the surface along it, and m_p1 lies 0.095 off.
            EXPECT_NEAR(orientation.m[2][2], -1.0f, 1e-5f);
        }
        else
        {
            EXPECT_NEAR(pos.y, 0.05f, 1e-3f);
            EXPECT_NEAR(bomb->m_p1.y, 0.095f, 1e-3f);
            EXPECT_NEAR(orientation.m[2][1], 1.0f, 1e-5f);
        }
        // Taken out before the next case, so that no bomb of this loop is left to arm or explode
        // during the second half.
        w.m_scene.m_manager.RemoveEntity2(bomb, 1);
    }

    // On the wall, facing down the room.
    cObjEntityBombeLaser* bomb =
        w.MakeAs<cObjEntityBombeLaser>("laserbomb_entity", cVector3(5.0f, 1.0f, 5.0f));
    ASSERT_NE(bomb, nullptr);
    int success = 1;
    cVector3 pos, angles;
    cMatrix3 orientation;
    ThrowBomb(bomb, cVector3(5.0f, 1.0f, 9.0f), cVector3(0, 0, 0), &success, &pos, &orientation,
              &angles);
    ASSERT_EQ(success, 1);
    // ThrowBomb hands the place back through its output arguments and writes m_p1 into the bomb
    // itself; the caller then puts the bomb there.
    bomb->SetPos(pos);
    bomb->m_angle = angles;
    bomb->m_fRange = 11.0f;
    bomb->m_fInflictedDamageAmount = 100.0f;
    int frames = 0;
    while (!bomb->m_on && frames < 300)
    {
        w.m_scene.Frame(kDt);
        ++frames;
        EXPECT_FALSE(bomb->m_bDead);
    }
    ASSERT_TRUE(bomb->m_on);
    EXPECT_GT(bomb->m_lifeTime, 2.0);
    // The bomb turns on in the first update past 2 s, hence the tolerance of one frame.
    EXPECT_LE(bomb->m_lifeTime, 2.0 + kDt + 1e-4);
    ASSERT_NE(bomb->m_beam, nullptr);
    // Kept in a local so that the beam can still be looked up after the blast, whatever the bomb
    // does with its own pointer.
    cObjEntity* beam = bomb->m_beam;
    EXPECT_TRUE(w.Holds(beam));
    // Ten frames with an empty line: the beam must not be tripped by the room, by the bomb or by
    // itself.
    w.m_scene.Frames(10);
    EXPECT_FALSE(bomb->m_bDead);

    // Placed on the beam's line at x = 5, about 6 units from the bomb: it breaks the beam and also
    // stands within the blast's 11 units. One frame must be enough to notice it.
    cObjEntity* walker = w.m_scene.Spawn("obj_character", cVector3(5.0f, 0.0f, 4.0f));
    ASSERT_NE(walker, nullptr);
    const float health = walker->m_health;
    w.Mark();
    w.m_scene.Frame(kDt);
    EXPECT_TRUE(bomb->m_bDead);
    EXPECT_FALSE(w.Holds(beam));
    const tMessages m = w.Since();
    EXPECT_EQ(CountType(m, 1), 1);
    EXPECT_EQ(CountSound(m, w.SoundIndex("W\\lb_s.wav")), 1);
    EXPECT_LT(walker->m_health, health);
    int after = 0;
    while (w.Holds(bomb) && after < 200)
    {
        w.m_scene.Frame(kDt);
        ++after;
    }
    EXPECT_FALSE(w.Holds(bomb));
    // The dead bomb stays for about 60 frames, like the rocket with its 1 s of "blow".
    EXPECT_GE(after, 58);
}

TEST(LaserBomb, OverAVoidThePlacementFails)
{
    cBlastWorld w(kRoom);
    ASSERT_TRUE(w.m_scene.m_loaded);
    cObjEntityBombeLaser* bomb =
        w.MakeAs<cObjEntityBombeLaser>("laserbomb_entity", cVector3(5.0f, 1.0f, 5.0f));
    ASSERT_NE(bomb, nullptr);
    // Both outputs start with values a failure can be told by: success must be changed to 0, and
    // the position must keep its 1.
    int success = 1;
    cVector3 pos(1, 2, 3), angles;
    cMatrix3 orientation;
    ThrowBomb(bomb, cVector3(5000.0f, 5000.0f, 5000.0f), cVector3(0, 0, 0), &success, &pos,
              &orientation, &angles);
    EXPECT_EQ(success, 0);
    EXPECT_FLOAT_EQ(pos.x, 1.0f);
}

TEST(Bombs, ABlastSetsOffTheChargesItReaches)
{
    cBlastWorld w(kHall);
    ASSERT_TRUE(w.m_scene.m_loaded);
    // Time bombs with a far timer, 5 units apart, and one 11.5 units beyond the last.
    const float zs[] = {5.0f, 10.0f, 15.0f, 26.5f};
    std::vector<cObjEntityBombeTime*> bombs;
    for (float z : zs)
    {
        cObjEntityBombeTime* b =
            w.MakeAs<cObjEntityBombeTime>("timebomb_entity", cVector3(5.0f, 0.5f, z));
        ASSERT_NE(b, nullptr);
        // Needed before the first frame: a time bomb without a timer explodes at its first update.
        // With 1000 s on each, nothing but a blast can set them off here.
        b->ModifyTimer(1000.0f);
        b->m_fRange = 11.0f;
        b->m_fInflictedDamageAmount = 100.0f;
        bombs.push_back(b);
    }
    w.m_scene.Frame(kDt);
    w.Mark();
    // The chain runs inside this one call, with no frame in between. The bombs at z = 10 and 15
    // lie within 11 units of the first; the one at 26.5 is 11.5 from its nearest neighbour and
    // stays whole.
    bombs[0]->Use(1, nullptr);
    EXPECT_TRUE(bombs[0]->m_bDead);
    EXPECT_TRUE(bombs[1]->m_bDead);
    EXPECT_TRUE(bombs[2]->m_bDead);
    EXPECT_FALSE(bombs[3]->m_bDead);
    // Three bombs, three blasts: the charges reach each other, yet none goes off a second time.
    EXPECT_EQ(CountType(w.Since(), 1), 3);
}

TEST(Bombs, ATimeBombWithoutATimerGoesAtItsFirstUpdate)
{
    cBlastWorld w(kRoom);
    ASSERT_TRUE(w.m_scene.m_loaded);
    cObjEntityBombeTime* b =
        w.MakeAs<cObjEntityBombeTime>("timebomb_entity", cVector3(5.0f, 0.5f, 5.0f));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_health, 10.0f);
    // With no ModifyTimer call the timer has already run out, so whoever creates a time bomb must
    // set it before the next frame.
    w.m_scene.Frame(kDt);
    EXPECT_TRUE(b->m_bDead);
}

TEST(PlaneBomb, TheStrikeAnswersAtTwoPassesAtSixAndLandsAtTwelve)
{
    cBlastWorld w(kYard);
    ASSERT_TRUE(w.m_scene.m_loaded);
    // Two units from the spot designated below, well inside the strike's range of 15.
    cObjEntity* victim = w.m_scene.Spawn("obj_character", cVector3(22.0f, 0.0f, 20.0f));
    ASSERT_NE(victim, nullptr);
    const float health = victim->m_health;
    cObjEntityBombePlane* bomb =
        w.MakeAs<cObjEntityBombePlane>("planebomb_entity", cVector3(10.0f, 1.5f, 10.0f));
    ASSERT_NE(bomb, nullptr);
    EXPECT_EQ(bomb->m_physModel, nullptr);
    bomb->m_fRange = 15.0f;
    bomb->m_fInflictedDamageAmount = 100.0f;
    // Looking down at the ground from 1.5 units up. Its queries of the level (the ray to the
    // ground, and the ray down again from the sky above it) count as shooting queries, none
    // under the caller's category.
    const int caller = GetBspQueryCategory();
    // If the caller's category were the shooting one, both counts below would read the same
    // counters and the comparison would mean nothing.
    ASSERT_NE(caller, BSP_QUERY_SHOOT);
    auto rays = [](int category)
    {
        int sum = 0;
        for (int counter = 0; counter < BSP_QUERY_COUNTERS; ++counter)
            sum += g_world->m_queryCounters[category][counter];
        return sum;
    };
    const int shootBefore = rays(BSP_QUERY_SHOOT), callerBefore = rays(caller);
    ASSERT_EQ(Designate(bomb, cVector3(20.0f, 1.5f, 20.0f), cVector3(90, 0, 0)), 1);
    // The two rays together add 4 to the sum of the shooting counters. The caller's own counters
    // must not move, and its category must be back in force afterwards.
    EXPECT_EQ(rays(BSP_QUERY_SHOOT) - shootBefore, 4);
    EXPECT_EQ(rays(caller), callerBefore);
    EXPECT_EQ(GetBspQueryCategory(), caller);
    EXPECT_TRUE(bomb->m_valid);
    EXPECT_NEAR(bomb->m_pos.y, 0.01f, 1e-3f);
    // It cannot be hurt.
    bomb->Hurt(1000.0f, nullptr, nullptr, bomb->m_pos, cVector3(0, 0, 0), 1);
    EXPECT_EQ(bomb->m_health, 10.0f);
    w.Mark();
    const int ack = w.SoundIndex("W\\p_ak.wav"), jet = w.SoundIndex("W\\p_j.wav"),
              blast = w.SoundIndex("W\\p_e.wav");
    // -1 stands for "not heard", so a sound that never comes fails the time checks below.
    double ackAt = -1, jetAt = -1, blastAt = -1;
    for (int i = 0; i < 13 * 60 && blastAt < 0; ++i)
    {
        // Comparing the counts on both sides of one frame tells in which frame a sound was sent.
        // The loop stops at the blast, so the bomb is not read after it may have been removed.
        const tMessages before = w.Since();
        w.m_scene.Frame(kDt);
        const tMessages m = w.Since();
        if (CountSound(m, ack) > CountSound(before, ack))
            ackAt = bomb->m_lifeTime;
        if (CountSound(m, jet) > CountSound(before, jet))
            jetAt = bomb->m_lifeTime;
        if (CountSound(m, blast) > CountSound(before, blast))
            blastAt = bomb->m_lifeTime;
    }
    EXPECT_NEAR(ackAt, 2.0, kDt + 1e-3);
    EXPECT_NEAR(jetAt, 6.0, kDt + 1e-3);
    EXPECT_NEAR(blastAt, 12.0, kDt + 1e-3);
    EXPECT_EQ(CountType(w.Since(), 12), 1);
    EXPECT_LT(victim->m_health, health);
}

TEST(PlaneBomb, UnderARoofThePilotRefusesAndNothingLands)
{
    cBlastWorld w(kRoom);
    ASSERT_TRUE(w.m_scene.m_loaded);
    cObjEntityBombePlane* bomb =
        w.MakeAs<cObjEntityBombePlane>("planebomb_entity", cVector3(2.0f, 1.5f, 2.0f));
    ASSERT_NE(bomb, nullptr);
    // The room has no sky, so the ray up from the marked spot finds no way in for the plane and
    // the call returns 0.
    EXPECT_EQ(Designate(bomb, cVector3(5.0f, 1.5f, 5.0f), cVector3(90, 0, 0)), 0);
    EXPECT_FALSE(bomb->m_valid);
    // Moved to the pointed spot all the same.
    EXPECT_NEAR(bomb->m_pos.y, 0.01f, 1e-3f);
    w.Mark();
    // The refusal must be over within 4 s, before the pass at 6 s or the blast at 12 s of an
    // accepted strike.
    for (int i = 0; i < 4 * 60 && w.Holds(bomb); ++i)
        w.m_scene.Frame(kDt);
    EXPECT_FALSE(w.Holds(bomb));
    const tMessages m = w.Since();
    EXPECT_EQ(CountSound(m, w.SoundIndex("W\\l_rj.wav")), 1);
    EXPECT_EQ(CountSound(m, w.SoundIndex("W\\p_j.wav")), 0);
    EXPECT_EQ(CountType(m, 12), 0);
}

// A flying rocket, a resting grenade and an armed beam allocate nothing in their updates beyond
// the message bytes (the frame's message stream is emptied each frame, keeping its capacity).
TEST(Explosives, NoAllocationPerFrame)
{
    cBlastWorld w(kCorridor);
    ASSERT_TRUE(w.m_scene.m_loaded);
    cObjProjectile* rocket = Rocket(w, "obj_projectile", {5.12f, 2.56f, 1.0f}, {0, 0, 0});
    cObjEntityGrenade* grenade =
        w.MakeAs<cObjEntityGrenade>("grenade_frag", cVector3(3.0f, 0.5f, 3.0f));
    cObjEntityBombeLaser* bomb =
        w.MakeAs<cObjEntityBombeLaser>("laserbomb_entity", cVector3(8.0f, 1.0f, 3.0f));
    ASSERT_TRUE(rocket && grenade && bomb);
    // The whole test lasts about 20 s of game time, so the default fuse of 5 s would end it early.
    grenade->SetExplodeTime(100000.0f);
    // The beam's angle and start are set by hand, in place of what ThrowBomb works out.
    bomb->m_angle = cVector3(0.0f, -90.0f, 0.0f);
    bomb->m_p1 = cVector3(9.0f, 1.0f, 3.0f);
    // Settled, armed and flying before counting.
    for (int i = 0; i < 180; ++i)
    {
        w.m_server.GetBroadcastStream().Empty();
        w.m_scene.Frame(kDt);
    }
    ASSERT_TRUE(bomb->m_on);
    ASSERT_NE(bomb->m_beam, nullptr);
    ASSERT_FALSE(rocket->m_bDead);
    cObjEntity* beam = bomb->m_beam;
    SetMemoryStatistics(1);
    int64_t calls = 0;
    for (int i = 0; i < 1000; ++i)
    {
        // Emptied outside the measured part. Without this the messages would pile up over 1000
        // rounds and the growth of the stream would be counted.
        w.m_server.GetBroadcastStream().Empty();
        const tMemoryStatistics before = GetMemoryStatistics();
        // The three updates are called directly, so the counts leave out the rest of the frame.
        // The physics does not step either, which keeps the rocket from reaching its range limit
        // or a wall.
        rocket->Update(kDt);
        grenade->Update(kDt);
        beam->Update(kDt);
        const tMemoryStatistics after = GetMemoryStatistics();
        // Both kinds of allocation are summed over the rounds, so a single one anywhere in the
        // 1000 fails the test.
        calls += (after.m_smalloc - before.m_smalloc) + (after.m_snew - before.m_snew);
    }
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(rocket->m_bDead);
    EXPECT_FALSE(bomb->m_bDead);
}
