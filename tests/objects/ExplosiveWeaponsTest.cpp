// The weapons that launch, throw and place, held by real characters on built levels: what each
// shot creates, its list of launched objects through every removal, the credit of a blast, the
// back-blast, the grenade's press and throw speed, the bombs' placement with the detonator, the
// designator's one strike at a time, and a full entity table.
#include "objects/weapon/ExplosiveWeapons.h"

#include "ExplosivesTestSupport.h"
#include "objects/ai/ObjBaseAI.h"
#include "objects/weapon/AiFiring.h"
#include "objects/weapon/ObjBombs.h"
#include "objects/weapon/ObjGrenades.h"
#include "objects/weapon/ObjProjectile.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "support/EntityRegistration.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace expltest;

namespace
{
constexpr float kDt = 1.0f / 60.0f;
const char* const kHall = "room 0 0 0 1024 512 4096\ncontents 2 1\nno sky\nno light\nvis none\n";
const char* const kYard = "room 0 0 0 4000 1000 4000 sky\ncontents 2 1\nno light\nvis none\n";

// A character holding a new weapon of the factory's class, the weapon ready.
template <class T>
T* Arm(cBlastWorld& w, cObjCharacter* who, cObjEntity* (*factory)(), bool spawn = true)
{
    T* weapon = dynamic_cast<T*>(factory());
    if (!weapon)
        return nullptr;
    if (spawn)
        weapon->Spawn();
    else
        weapon->Precache();
    who->AddItem(weapon, 1);
    who->SwitchToWeapon(who->GetInventoryCount() - 1, 0);
    for (int i = 0;
         i < 120 && !(who->GetHandWeapon() == weapon && (weapon->m_state & WEAPON_STATE_IDLE)); ++i)
        w.m_scene.Frame(kDt);
    EXPECT_EQ(who->GetHandWeapon(), weapon);
    EXPECT_TRUE(weapon->m_state & WEAPON_STATE_IDLE);
    return weapon;
}

// A model entity that only counts its damage.
class cTarget : public cObjEntityModel
{
public:
    void Hurt(float amount, cObjEntity*, cObjEntity* attacker, const cVector3&, const cVector3&,
              int) override
    {
        m_taken += amount;
        m_attacker = attacker;
    }
    float m_taken = 0.0f;
    cObjEntity* m_attacker = nullptr;
};
} // namespace

TEST(RocketLauncher, LaunchesCreditsTheShooterAndForgetsEachRocket)
{
    cBlastWorld w(kHall);
    ASSERT_TRUE(w.m_scene.m_loaded);
    cObjCharacter* shooter =
        w.m_scene.SpawnAs<cObjCharacter>("obj_character", cVector3(5.12f, 0.0f, 10.0f));
    ASSERT_NE(shooter, nullptr);
    auto* rpgl = Arm<cObjEntityWeaponRpgl>(w, shooter, CreatecObjEntityWeaponRpgl);
    ASSERT_NE(rpgl, nullptr);
    ASSERT_EQ(rpgl->m_pri->m_loaded, 1);
    rpgl->m_priAmmo->m_ammo = 3;

    // Something that stands at 0.5 units from the back-blast centre.
    cVector3 gun;
    shooter->GetGunPos(gun);
    const cVector3 centre = VectorAdd(gun, cVector3(0.25f, 0.0f, -1.75f));
    cTarget* behind = new cTarget;
    behind->m_pos = VectorAdd(centre, cVector3(0.0f, 0.0f, -0.5f));
    behind->m_properties |= 0x400;
    ASSERT_GE(w.m_scene.m_manager.AddEntity(behind), 0);
    behind->UpdateAABB();
    w.m_scene.m_tree.UpdateEntity(behind);

    w.Mark();
    ASSERT_EQ(rpgl->FirePrimary(1), 1);
    EXPECT_EQ(rpgl->m_pri->m_loaded, 0);
    ASSERT_EQ(rpgl->m_bombs->Count(), 1);
    cObjProjectile* rocket = dynamic_cast<cObjProjectile*>(*rpgl->m_bombs->Get(0));
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->m_parent, rpgl);
    EXPECT_EQ(rocket->m_oldParent, shooter);
    EXPECT_FLOAT_EQ(rocket->m_fRange, 11.0f);
    EXPECT_FLOAT_EQ(rocket->m_fInflictedDamageAmount, 100.0f);
    EXPECT_NEAR(behind->m_taken, 12.5f, 0.05f);
    EXPECT_EQ(behind->m_attacker, shooter);
    const tMessages m = w.Since();
    ASSERT_GE(m.m_fx.size(), 1u);
    EXPECT_EQ(m.m_fx[0].m_type, 11);

    // The rocket flies to the far wall, blows and goes; the launcher's list forgets it.
    for (int i = 0; i < 600 && w.Holds(rocket); ++i)
        w.m_scene.Frame(kDt);
    EXPECT_FALSE(w.Holds(rocket));
    EXPECT_EQ(rpgl->m_bombs->Count(), 0);
    // The fire animation over, it reloads from its reserve.
    for (int i = 0; i < 240 && rpgl->m_pri->m_loaded == 0; ++i)
        w.m_scene.Frame(kDt);
    EXPECT_EQ(rpgl->m_pri->m_loaded, 1);
}

TEST(RocketLauncher, ADestroyedLauncherLeavesItsRocketWithoutShooter)
{
    cBlastWorld w(kHall);
    ASSERT_TRUE(w.m_scene.m_loaded);
    cObjCharacter* shooter =
        w.m_scene.SpawnAs<cObjCharacter>("obj_character", cVector3(5.12f, 0.0f, 2.0f));
    ASSERT_NE(shooter, nullptr);
    auto* rpgl = Arm<cObjEntityWeaponRpgl>(w, shooter, CreatecObjEntityWeaponRpgl);
    ASSERT_NE(rpgl, nullptr);
    ASSERT_EQ(rpgl->FirePrimary(1), 1);
    cObjProjectile* rocket = dynamic_cast<cObjProjectile*>(*rpgl->m_bombs->Get(0));
    ASSERT_NE(rocket, nullptr);
    // A change of holder re-credits the rocket in flight.
    rpgl->SetObjParent(nullptr);
    EXPECT_EQ(rocket->m_oldParent, nullptr);
    rpgl->SetObjParent(shooter);
    EXPECT_EQ(rocket->m_oldParent, shooter);
    ReleaseLaunchList(rpgl->m_bombs);
    EXPECT_EQ(rocket->m_parent, nullptr);
    EXPECT_EQ(rocket->m_oldParent, nullptr);
    rpgl->m_bombs = NewLaunchList();
    for (int i = 0; i < 600 && w.Holds(rocket); ++i)
        w.m_scene.Frame(kDt);
    EXPECT_FALSE(w.Holds(rocket));
}

TEST(HandGrenade, PressThrowAndFuse)
{
    cBlastWorld w(kHall);
    ASSERT_TRUE(w.m_scene.m_loaded);
    cObjCharacter* thrower =
        w.m_scene.SpawnAs<cObjCharacter>("obj_character", cVector3(5.12f, 0.0f, 5.0f));
    ASSERT_NE(thrower, nullptr);
    auto* weapon = Arm<cObjEntityWeaponGrenade>(w, thrower, CreatecObjEntityWeaponGrenade);
    ASSERT_NE(weapon, nullptr);
    weapon->m_priAmmo->m_ammo = 2;
    EXPECT_EQ(weapon->GetCustom(), 3);

    // Fire held: a release before any time was measured starts nothing.
    ASSERT_EQ(weapon->FirePrimary(1), 1);
    weapon->StopPrimary(1);
    EXPECT_EQ(weapon->m_bombs->Count(), 0);
    EXPECT_FALSE(weapon->m_state & WEAPON_STATE_FIRE_PRIMARY);

    // Held for 0.4 s: it throws without a release, at 15 plus the thrower's own speed.
    int frames = 0;
    while (weapon->m_bombs->Count() == 0 && frames < 120)
    {
        weapon->FirePrimary(1);
        w.m_scene.Frame(kDt);
        ++frames;
    }
    ASSERT_EQ(weapon->m_bombs->Count(), 1);
    cObjEntityGrenade* grenade = dynamic_cast<cObjEntityGrenade*>(*weapon->m_bombs->Get(0));
    ASSERT_NE(grenade, nullptr);
    EXPECT_NEAR(grenade->m_throwSpeed, 15.0f, 0.05f);
    EXPECT_EQ(grenade->m_oldParent, thrower);
    EXPECT_STREQ(grenade->GetBaseClass(), "weapon_grenade");
    EXPECT_FLOAT_EQ(grenade->GetExplodeTime(), 5.0f);
    EXPECT_FLOAT_EQ(grenade->m_fRange, 8.0f);
    // Goes off 5 s into its own life, is removed after "blow", and leaves the list.
    bool wentOff = false;
    for (int i = 0; i < 7 * 60 && w.Holds(grenade); ++i)
    {
        w.m_scene.Frame(kDt);
        if (w.Holds(grenade) && grenade->m_bDead && !wentOff)
        {
            wentOff = true;
            EXPECT_NEAR(grenade->m_lifeTime, 5.0, kDt + 1e-3);
        }
    }
    EXPECT_TRUE(wentOff);
    EXPECT_FALSE(w.Holds(grenade));
    EXPECT_EQ(weapon->m_bombs->Count(), 0);
}

TEST(HandGrenade, ACookedGrenadeLeavesTheHandAtSevenSeconds)
{
    cBlastWorld w(kHall);
    ASSERT_TRUE(w.m_scene.m_loaded);
    cObjCharacter* thrower =
        w.m_scene.SpawnAs<cObjCharacter>("obj_character", cVector3(5.12f, 0.0f, 5.0f));
    ASSERT_NE(thrower, nullptr);
    auto* weapon = Arm<cObjEntityWeaponGrenade>(w, thrower, CreatecObjEntityWeaponGrenade);
    ASSERT_NE(weapon, nullptr);
    weapon->m_priAmmo->m_ammo = 0;
    ASSERT_EQ(weapon->ZoomOn(), 1);
    EXPECT_FLOAT_EQ(weapon->m_timer, 0.0f);
    EXPECT_EQ(weapon->ZoomOn(), 0);
    // The grenade leaves the hand on its own; with none left the emptied weapon is given up.
    cObjEntityGrenade* grenade = nullptr;
    for (int i = 0; i < 8 * 60 && !grenade; ++i)
    {
        weapon->UpdateRet(kDt);
        if (weapon->m_bombs->Count() > 0)
            grenade = dynamic_cast<cObjEntityGrenade*>(*weapon->m_bombs->Get(0));
    }
    ASSERT_NE(grenade, nullptr);
    // One round made one grenade, with its fuse already spent.
    EXPECT_EQ(weapon->m_pri->m_loaded, 0);
    EXPECT_EQ(weapon->m_bombs->Count(), 1);
    EXPECT_LT(grenade->GetExplodeTime(), 0.0f);
    EXPECT_EQ(weapon->m_change, 1);
    w.m_scene.Frame(kDt);
    EXPECT_TRUE(!w.Holds(grenade) || grenade->m_bDead);
}

// A live grenade picked up from the floor becomes the picker's own hand grenade with the fuse
// still burning: 5 s of a 7 s cook are gone, so it leaves the hand 2 s later, thrown back.
TEST(HandGrenade, ALiveGrenadePickedUpIsThrownBackWithItsFuseBurning)
{
    cBlastWorld w(kHall);
    ASSERT_TRUE(w.m_scene.m_loaded);
    cObjCharacter* thrower =
        w.m_scene.SpawnAs<cObjCharacter>("obj_character", cVector3(5.12f, 0.0f, 5.0f));
    cObjCharacter* catcher =
        w.m_scene.SpawnAs<cObjCharacter>("obj_character", cVector3(9.0f, 0.0f, 9.0f));
    ASSERT_TRUE(thrower && catcher);
    auto* weapon = Arm<cObjEntityWeaponGrenade>(w, thrower, CreatecObjEntityWeaponGrenade);
    ASSERT_NE(weapon, nullptr);
    weapon->m_priAmmo->m_ammo = 2;
    for (int frames = 0; weapon->m_bombs->Count() == 0 && frames < 120; ++frames)
    {
        weapon->FirePrimary(1);
        w.m_scene.Frame(kDt);
    }
    ASSERT_EQ(weapon->m_bombs->Count(), 1);
    auto* live = dynamic_cast<cObjEntityGrenade*>(*weapon->m_bombs->Get(0));
    ASSERT_NE(live, nullptr);
    const int before = catcher->GetInventoryCount();

    ASSERT_EQ(catcher->PickItem(live), 1);
    EXPECT_EQ(weapon->m_bombs->Count(), 0); // the thrower's list forgot it
    ASSERT_EQ(catcher->GetInventoryCount(), before + 1);
    auto* back = dynamic_cast<cObjEntityWeaponGrenade*>(
        catcher->GetInventoryItem(catcher->GetInventoryCount() - 1));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->GetReplicator()->m_scriptName, "weapon_grenade");
    EXPECT_FLOAT_EQ(back->m_timer, 5.0f);
    EXPECT_EQ(back->m_pri->m_loaded, 1);
    EXPECT_EQ(back->GetAmmoCount(1), 0);
    // Nobody held it but the world: it is gone (ASan reports a use of it).
    for (int i = 0; i < cObjManager::kSlots; ++i)
        EXPECT_NE(w.m_scene.m_manager.GetEntity(i), static_cast<cObjEntity*>(live));
    live = nullptr;

    // Held, it leaves the hand at 7 s of cooking, about 2 s from now.
    int frames = 0;
    while (back->m_bombs->Count() == 0 && frames < 3 * 60)
    {
        back->UpdateRet(kDt);
        ++frames;
    }
    ASSERT_EQ(back->m_bombs->Count(), 1);
    EXPECT_NEAR(frames * kDt, 2.0f, 0.1f);

    // A grenade that names no throwing weapon (one a level placed) stays where it lies.
    auto* placed = w.m_scene.SpawnAs<cObjEntityGrenade>("grenade_frag", cVector3(9.0f, 0.5f, 9.5f));
    ASSERT_NE(placed, nullptr);
    ASSERT_EQ(placed->GetBaseClass(), nullptr);
    const int now = catcher->GetInventoryCount();
    EXPECT_EQ(catcher->PickItem(placed), 0);
    EXPECT_EQ(catcher->GetInventoryCount(), now);
    EXPECT_TRUE(w.Holds(placed));
}

TEST(BombWeapons, RadioBombsLoadTheDetonatorWhichSetsThemAllOff)
{
    cBlastWorld w(kHall);
    ASSERT_TRUE(w.m_scene.m_loaded);
    cObjCharacter* placer =
        w.m_scene.SpawnAs<cObjCharacter>("obj_character", cVector3(5.12f, 0.0f, 5.0f));
    ASSERT_NE(placer, nullptr);
    auto* weapon = Arm<cObjEntityRadioBomb>(w, placer, CreatecObjEntityRadioBomb);
    ASSERT_NE(weapon, nullptr);
    weapon->m_priAmmo->m_ammo = 1;
    weapon->Throw();
    weapon->Throw();
    cObjEntityWeaponDetonator* detonator =
        dynamic_cast<cObjEntityWeaponDetonator*>(placer->SearchItem("weapon_detonator"));
    ASSERT_NE(detonator, nullptr);
    ASSERT_EQ(detonator->m_bombs->Count(), 2);
    EXPECT_EQ(detonator->m_pri->m_loaded, 1);
    std::vector<cObjEntityBombeRadio*> bombs;
    for (int i = 0; i < 2; ++i)
    {
        bombs.push_back(dynamic_cast<cObjEntityBombeRadio*>(*detonator->m_bombs->Get(i)));
        ASSERT_NE(bombs.back(), nullptr);
        EXPECT_EQ(bombs.back()->m_parent, detonator);
        EXPECT_EQ(bombs.back()->m_oldParent, placer);
        EXPECT_FLOAT_EQ(bombs.back()->m_fRange, 11.0f);
    }
    // On the floor under the placer.
    EXPECT_NEAR(bombs[0]->m_pos.y, 0.05f, 1e-3f);
    w.m_scene.Frame(kDt);
    w.Mark();
    detonator->m_state = WEAPON_STATE_IDLE;
    detonator->FirePrimary(1);
    EXPECT_TRUE(bombs[0]->m_bDead);
    EXPECT_TRUE(bombs[1]->m_bDead);
    EXPECT_EQ(detonator->m_bombs->Count(), 0);
    const tMessages m = w.Since();
    int blasts = 0;
    for (const tFX& fx : m.m_fx)
        blasts += fx.m_type == 1;
    EXPECT_EQ(blasts, 2);
    int clicks = 0;
    for (const tSound& s : m.m_sounds)
        clicks += s.m_cache == w.SoundIndex("W\\det_clk.wav");
    EXPECT_EQ(clicks, 1);
}

TEST(BombWeapons, ALaserBombOnTheWallIsListedUntilItGoes)
{
    cBlastWorld w(kHall);
    ASSERT_TRUE(w.m_scene.m_loaded);
    cObjCharacter* placer =
        w.m_scene.SpawnAs<cObjCharacter>("obj_character", cVector3(5.12f, 0.0f, 39.5f));
    ASSERT_NE(placer, nullptr);
    auto* weapon = Arm<cObjEntityLaserBomb>(w, placer, CreatecObjEntityLaserBomb);
    ASSERT_NE(weapon, nullptr);
    placer->m_angle = cVector3(0.0f, 0.0f, 0.0f);
    weapon->Throw();
    ASSERT_EQ(weapon->m_bombs->Count(), 1);
    cObjEntityBombeLaser* bomb = dynamic_cast<cObjEntityBombeLaser*>(*weapon->m_bombs->Get(0));
    ASSERT_NE(bomb, nullptr);
    EXPECT_NEAR(bomb->m_pos.z, 40.96f - 0.05f, 1e-3f);
    EXPECT_EQ(bomb->m_oldParent, placer);
    bomb->Use(1, nullptr);
    for (int i = 0; i < 120 && w.Holds(bomb); ++i)
        w.m_scene.Frame(kDt);
    EXPECT_FALSE(w.Holds(bomb));
    EXPECT_EQ(weapon->m_bombs->Count(), 0);
}

TEST(Designator, OneStrikeAtATimeAndAFullTableRefusesCleanly)
{
    cBlastWorld w(kYard);
    ASSERT_TRUE(w.m_scene.m_loaded);
    cObjCharacter* spotter =
        w.m_scene.SpawnAs<cObjCharacter>("obj_character", cVector3(20.0f, 0.0f, 20.0f));
    ASSERT_NE(spotter, nullptr);
    auto* designator =
        Arm<cObjEntityWeaponLaserDesignator>(w, spotter, CreatecObjEntityWeaponLaserDesignator);
    ASSERT_NE(designator, nullptr);
    spotter->m_angle = cVector3(60.0f, 0.0f, 0.0f);
    ASSERT_EQ(designator->FirePrimary(1), 1);
    ASSERT_EQ(designator->m_bombs->Count(), 1);
    EXPECT_EQ(designator->m_pri->m_loaded, 3);
    cObjEntityBombePlane* strike =
        dynamic_cast<cObjEntityBombePlane*>(*designator->m_bombs->Get(0));
    ASSERT_NE(strike, nullptr);
    EXPECT_TRUE(strike->m_valid);
    EXPECT_FLOAT_EQ(strike->m_fRange, 15.0f);
    for (int i = 0; i < 60; ++i)
        w.m_scene.Frame(kDt);
    designator->m_priRel = 1;
    EXPECT_EQ(designator->FirePrimary(1), 0);
    for (int i = 0; i < 14 * 60 && w.Holds(strike); ++i)
        w.m_scene.Frame(kDt);
    EXPECT_FALSE(w.Holds(strike));
    EXPECT_EQ(designator->m_bombs->Count(), 0);

    // A full entity table: the marker is refused and deleted; the designator stays free.
    std::vector<cObjEntity*> fillers;
    for (int i = 0; i <= cObjManager::kSlots; ++i)
    {
        cObjEntity* filler = CreatecObjEntityModel();
        if (w.m_scene.m_manager.AddEntity(filler) < 0)
        {
            filler->InternalRelease();
            break;
        }
        fillers.push_back(filler);
    }
    designator->m_priRel = 1;
    designator->m_state = WEAPON_STATE_IDLE;
    designator->FirePrimary(1);
    EXPECT_EQ(designator->m_bombs->Count(), 0);
    EXPECT_EQ(designator->m_pri->m_loaded, 3);
}

TEST(GrenadeLauncher, LaunchesAFortyMillimetreGrenadeAndForgetsItWhenItGoes)
{
    cBlastWorld w(kHall);
    ASSERT_TRUE(w.m_scene.m_loaded);
    cObjCharacter* shooter =
        w.m_scene.SpawnAs<cObjCharacter>("obj_character", cVector3(5.12f, 0.0f, 2.0f));
    ASSERT_NE(shooter, nullptr);
    auto* launcher =
        Arm<cObjEntityWeaponGrenadeLauncer>(w, shooter, CreatecObjEntityWeaponGrenadeLauncher);
    ASSERT_NE(launcher, nullptr);
    ASSERT_EQ(launcher->m_pri->m_loaded, 6);
    EXPECT_EQ(launcher->m_modPri, 3);
    ASSERT_EQ(launcher->FirePrimary(1), 1);
    EXPECT_EQ(launcher->m_pri->m_loaded, 5);
    ASSERT_EQ(launcher->m_bombs->Count(), 1);
    cObjEntityGrenadeG40* g = dynamic_cast<cObjEntityGrenadeG40*>(*launcher->m_bombs->Get(0));
    ASSERT_NE(g, nullptr);
    // 20 plus the shooter's own speed along the aim (standing: none).
    EXPECT_NEAR(g->m_throwSpeed, 20.0f, 0.01f);
    EXPECT_EQ(g->m_oldParent, shooter);
    EXPECT_FLOAT_EQ(g->m_fRange, 8.0f);
    for (int i = 0; i < 10 * 60 && w.Holds(g); ++i)
        w.m_scene.Frame(kDt);
    EXPECT_FALSE(w.Holds(g));
    EXPECT_EQ(launcher->m_bombs->Count(), 0);
}

// A loaded game makes its weapons by class name and never spawns them: the launch lists exist
// from construction, and a launcher that was never spawned fires and forgets its rocket.
TEST(RocketLauncher, NeverSpawnedItStillKeepsItsList)
{
    cBlastWorld w(kHall);
    ASSERT_TRUE(w.m_scene.m_loaded);
    for (cObjEntity* (*factory)() :
         {CreatecObjEntityWeaponGrenade, CreatecObjEntityLaserBomb, CreatecObjEntityWeaponDetonator,
          CreatecObjEntityWeaponRpgl, CreatecObjEntityWeaponAALauncher,
          CreatecObjEntityWeaponLaserDesignator, CreatecObjEntityWeaponGrenadeLauncher})
    {
        cObjEntity* weapon = factory();
        ASSERT_NE(weapon, nullptr);
        tLaunchList* list = nullptr;
        if (auto* g = dynamic_cast<cObjEntityWeaponGrenade*>(weapon))
            list = g->m_bombs;
        else if (auto* d = dynamic_cast<cObjEntityWeaponDetonator*>(weapon))
            list = d->m_bombs;
        else if (auto* r = dynamic_cast<cObjEntityWeaponRpgl*>(weapon))
            list = r->m_bombs;
        else if (auto* l = dynamic_cast<cObjEntityWeaponGrenadeLauncer*>(weapon))
            list = l->m_bombs;
        ASSERT_NE(list, nullptr) << weapon->GetReplicator()->m_scriptName;
        EXPECT_EQ(list->Count(), 0);
        weapon->InternalRelease();
    }
    cObjCharacter* shooter =
        w.m_scene.SpawnAs<cObjCharacter>("obj_character", cVector3(5.12f, 0.0f, 2.0f));
    ASSERT_NE(shooter, nullptr);
    auto* rpgl = Arm<cObjEntityWeaponRpgl>(w, shooter, CreatecObjEntityWeaponRpgl, false);
    ASSERT_NE(rpgl, nullptr);
    ASSERT_EQ(rpgl->FirePrimary(1), 1);
    ASSERT_EQ(rpgl->m_bombs->Count(), 1);
    cObjEntity* rocket = *rpgl->m_bombs->Get(0);
    for (int i = 0; i < 600 && w.Holds(rocket); ++i)
        w.m_scene.Frame(kDt);
    EXPECT_FALSE(w.Holds(rocket));
    EXPECT_EQ(rpgl->m_bombs->Count(), 0);
}

namespace
{
cEntityReplicator s_aiShooter = {
    "cTestAiShooter", 0, "test_ai_shooter", -1, nullptr, nullptr, 2, 0, "test AI shooter", ""};

// An AI character that only carries a current target, as the bots' fire routines leave it.
class cTestAiShooter : public cObjBaseAI
{
public:
    cEntityReplicator* GetReplicator() override { return &s_aiShooter; }
};

cObjEntity* CreateTestAiShooter()
{
    static constexpr const char* kTraceName = "CreateTestAiShooter";
    return SNEW cTestAiShooter;
}

// The yaw and pitch LookAt gives the shooter for the point, its own angles left as they were.
cVector3 LookAtAngles(cObjCharacter* who, const cVector3& point)
{
    const cVector3 kept = who->m_angle;
    who->LookAt(point);
    const cVector3 angles = who->m_angle;
    who->m_angle = kept;
    return angles;
}
} // namespace

// A hall with an AI shooter at one end and its target down the hall; each case its own hall,
// so no blast of one case reaches the next.
struct tAiRange
{
    explicit tAiRange(float targetZ) : w(kHall)
    {
        zrtest::RegisterTestEntityClass(&s_aiShooter, &cObjBaseAI::s_replicator,
                                        CreateTestAiShooter);
        bot = static_cast<cTestAiShooter*>(
            w.m_scene.Spawn("test_ai_shooter", cVector3(5.12f, 0.0f, 2.0f)));
        // It only aims and fires as the bots' routines make it: its own thinking stays off.
        if (bot)
            bot->m_bDisabled = 1;
        target = w.m_scene.SpawnAs<cObjCharacter>("obj_character", cVector3(5.12f, 0.0f, targetZ));
    }
    cBlastWorld w;
    cTestAiShooter* bot = nullptr;
    cObjCharacter* target = nullptr;
};

TEST(AiFiring, BallisticAimForTheShootersTargetThenFire)
{
    // The grenade launcher lobs at 20 plus the body's speed, the hand grenade at 10.
    for (const bool launcher : {true, false})
    {
        SCOPED_TRACE(launcher ? "grenade launcher" : "hand grenade");
        tAiRange r(30.0f);
        ASSERT_TRUE(r.w.m_scene.m_loaded);
        ASSERT_NE(r.bot, nullptr);
        ASSERT_NE(r.target, nullptr);
        ASSERT_NE(r.bot->m_physModel, nullptr);
        cObjEntityWeapon* weapon =
            launcher ? static_cast<cObjEntityWeapon*>(Arm<cObjEntityWeaponGrenadeLauncer>(
                           r.w, r.bot, CreatecObjEntityWeaponGrenadeLauncher))
                     : Arm<cObjEntityWeaponGrenade>(r.w, r.bot, CreatecObjEntityWeaponGrenade);
        ASSERT_NE(weapon, nullptr);
        const int loaded = weapon->m_pri->m_loaded;
        EXPECT_EQ(weapon->SmartFire(r.bot, 1), 0) << "no current target: nothing fired";
        r.bot->SetTarget(r.target);
        EXPECT_EQ(weapon->SmartFire(r.target, 1), 0) << "not an AI shooter";
        EXPECT_EQ(weapon->m_pri->m_loaded, loaded);

        r.bot->m_angle = cVector3(0.0f, 90.0f, 0.0f);
        cVector3 gun;
        r.bot->GetGunPos(gun);
        const float bodySpeed = r.bot->m_physModel->m_body->m_linVel.Length();
        EXPECT_LT(bodySpeed, 0.05f) << "standing";
        const float pitch =
            BallisticPitch(gun, r.target->m_pos, (launcher ? 20.0f : 10.0f) + bodySpeed);
        const cVector3 towards = LookAtAngles(r.bot, r.target->m_pos);
        EXPECT_NE(weapon->SmartFire(r.bot, 1), 0);
        EXPECT_FLOAT_EQ(r.bot->m_angle.x, pitch);
        EXPECT_FLOAT_EQ(r.bot->m_angle.y, towards.y);
        EXPECT_NE(r.bot->m_angle.y, 90.0f);
        if (launcher)
        {
            EXPECT_EQ(weapon->m_pri->m_loaded, loaded - 1);
            EXPECT_EQ(static_cast<cObjEntityWeaponGrenadeLauncer*>(weapon)->m_bombs->Count(), 1);
        }
    }
}

TEST(AiFiring, LaunchersAimAtTheFeetOnlyInsideTheBlast)
{
    // Beyond the rocket's blast radius the caller's aim stays.
    {
        tAiRange r(30.0f);
        ASSERT_NE(r.bot, nullptr);
        ASSERT_NE(r.target, nullptr);
        auto* rpgl = Arm<cObjEntityWeaponRpgl>(r.w, r.bot, CreatecObjEntityWeaponRpgl);
        ASSERT_NE(rpgl, nullptr);
        r.bot->SetTarget(r.target);
        r.bot->m_angle = cVector3(2.0f, 3.0f, 0.0f);
        ASSERT_EQ(rpgl->SmartFire(r.bot, 1), 1);
        EXPECT_EQ(r.bot->m_angle.x, 2.0f);
        EXPECT_EQ(r.bot->m_angle.y, 3.0f);
        EXPECT_EQ(rpgl->m_bombs->Count(), 1);
    }
    // Inside it, with a clear line, the AA launcher looks at the target's feet: the target's own
    // body is no cover (the look-up ray's length reaches into it).
    for (const bool cover : {false, true})
    {
        SCOPED_TRACE(cover ? "someone in the way" : "clear line");
        tAiRange r(11.5f);
        cObjEntity* between =
            cover ? r.w.m_scene.Spawn("obj_character", cVector3(5.12f, 0.0f, 7.0f)) : nullptr;
        EXPECT_EQ(between != nullptr, cover);
        ASSERT_NE(r.bot, nullptr);
        ASSERT_NE(r.target, nullptr);
        auto* aa = Arm<cObjEntityWeaponAALauncher>(r.w, r.bot, CreatecObjEntityWeaponAALauncher);
        ASSERT_NE(aa, nullptr);
        EXPECT_EQ(aa->SmartFire(r.bot, 1), 0) << "no current target: nothing fired";
        EXPECT_EQ(aa->m_bombs->Count(), 0);
        r.bot->SetTarget(r.target);
        cVector3 gun;
        r.bot->GetGunPos(gun);
        const cVector3 feet(r.target->m_pos.x, r.target->m_pos.y + 0.1f, r.target->m_pos.z);
        ASSERT_LT(VectorSubtract(feet, gun).Length(), aa->GetDamageRange());
        cVector3 targetGun;
        r.target->GetGunPos(targetGun);
        const cVector3 expected = LookAtAngles(r.bot, cover ? targetGun : feet);
        EXPECT_NE(expected.x, LookAtAngles(r.bot, cover ? feet : targetGun).x);
        r.bot->m_angle = cVector3(0.0f, 90.0f, 0.0f);
        const uint16_t properties = r.target->m_properties;
        ASSERT_EQ(aa->SmartFire(r.bot, 1), 1);
        EXPECT_FLOAT_EQ(r.bot->m_angle.x, expected.x);
        EXPECT_FLOAT_EQ(r.bot->m_angle.y, expected.y);
        EXPECT_EQ(r.target->m_properties, properties);
        EXPECT_EQ(aa->m_bombs->Count(), 1);
    }
}
