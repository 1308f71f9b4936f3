// A real bot firing the game's weapons through their SmartFire: every firearm a bot can be handed
// and the knife fire, and the hand grenade throws at the bot's target;
// the bombs, the launchers and the designator each fire their own way, and a refusal (no target
// to aim at, a strike still standing) lets the trigger go.
#include "ExplosivesTestSupport.h"
#include "objects/ai/ObjBot.h"
#include "objects/weapon/ExplosiveWeapons.h"
#include "objects/weapon/ObjWeapons.h"

#include <gtest/gtest.h>
#include <string>

using namespace expltest;

namespace
{
constexpr float kBotFireDt = 1.0f / 60.0f;
const char* const kBotFireHall =
    "room 0 0 0 1024 512 4096\ncontents 2 1\nno sky\nno light\nvis none\n";

// The bot holding a new weapon of the factory's class, ready to fire.
cObjEntityWeapon* ArmBot(cBlastWorld& w, cObjBot* bot, cObjEntity* (*factory)())
{
    cObjEntityWeapon* weapon = dynamic_cast<cObjEntityWeapon*>(factory());
    if (!weapon)
        return nullptr;
    weapon->Spawn();
    bot->AddItem(weapon, 1);
    bot->SwitchToWeapon(bot->GetInventoryCount() - 1, 0);
    for (int i = 0;
         i < 120 && !(bot->GetHandWeapon() == weapon && (weapon->m_state & WEAPON_STATE_IDLE));
         ++i)
        w.m_scene.Frame(kBotFireDt);
    return bot->GetHandWeapon() == weapon ? weapon : nullptr;
}
} // namespace

TEST(BotFiring, EachWeaponThroughTheBotsFireStep)
{
    const struct
    {
        const char* name;
        cObjEntity* (*factory)();
        bool aims; // a thrown weapon: SmartFire first lifts the aim to the target's arc
    } cases[] = {
        {"M4", CreatecObjEntityWeaponM4, false},
        {"knife", CreatecObjEntityWeaponKnife, false},
        {"hand grenade", CreatecObjEntityWeaponGrenade, true},
        {"P357", CreatecObjEntityWeaponP357, false},
        {"M9", CreatecObjEntityWeaponM9, false},
        {"Mp_5c", CreatecObjEntityWeaponMp_5c, false},
        {"Mp_5s", CreatecObjEntityWeaponMp_5s, false},
        {"M10", CreatecObjEntityWeaponM10, false},
        {"Uzi", CreatecObjEntityWeaponUzi, false},
        {"UDR", CreatecObjEntityWeaponUDR, false},
        {"M590", CreatecObjEntityWeaponM590, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cBlastWorld w(kBotFireHall);
        ASSERT_TRUE(w.m_scene.m_loaded);
        cObjBot* bot = w.MakeAs<cObjBot>("obj_Bot", cVector3(5.12f, 0.0f, 2.0f));
        cObjCharacter* target =
            w.MakeAs<cObjCharacter>("obj_character", cVector3(5.12f, 0.0f, 12.0f));
        ASSERT_TRUE(bot && target);
        bot->m_bDisabled = 1;
        cObjEntityWeapon* weapon = ArmBot(w, bot, c.factory);
        ASSERT_NE(weapon, nullptr);
        bot->SetTarget(target);
        ASSERT_EQ(bot->GetWeaponInHand(), weapon);
        bot->m_angle.Set(0.0f, 0.0f, 0.0f);
        // Single fire needs a released trigger, as each fire step leaves it.
        weapon->m_priRel = 1;
        bot->FireWeapon(1);
        if (c.aims)
            EXPECT_LT(bot->m_angle.x, 0.0f) << "aimed up along the arc";
        else
            EXPECT_TRUE(weapon->m_state & (WEAPON_STATE_FIRE_PRIMARY | WEAPON_STATE_CHARGE))
                << weapon->m_state;
        bot->ClearEntities();
    }
}

// The explosives through the bot's fire step. The laser bomb throws like the hand grenade (up
// along the arc), the radio bomb is placed without aiming, the launchers fire a projectile (the
// grenade launcher lobs, the rocket launchers keep the aim beyond the blast and look at the feet
// inside it) and the designator calls one strike. The aiming kinds refuse without a target, and
// the designator while its strike stands: each refusal lets the trigger go.
TEST(BotFiring, ExplosivesAndLaunchersThroughTheBotsFireStep)
{
    enum tAim
    {
        AIM_NONE,      // the caller's angles stay
        AIM_ARC,       // pitched up along the throw's arc
        AIM_FEET,      // looks down at the target's feet
    };
    enum tShot
    {
        SHOT_THROW,  // the weapon's own fire animation runs
        SHOT_LAUNCH, // a projectile or strike is listed at once
    };
    const struct
    {
        const char* name;
        cObjEntity* (*factory)();
        float targetZ;
        bool needsTarget;
        tAim aim;
        tShot shot;
    } cases[] = {
        {"laser bomb", CreatecObjEntityLaserBomb, 12.0f, true, AIM_ARC, SHOT_THROW},
        {"radio bomb", CreatecObjEntityRadioBomb, 12.0f, false, AIM_NONE, SHOT_THROW},
        {"grenade launcher", CreatecObjEntityWeaponGrenadeLauncher, 30.0f, true, AIM_ARC,
         SHOT_LAUNCH},
        {"rocket launcher, far", CreatecObjEntityWeaponRpgl, 30.0f, true, AIM_NONE, SHOT_LAUNCH},
        {"AA launcher, near", CreatecObjEntityWeaponAALauncher, 8.0f, true, AIM_FEET,
         SHOT_LAUNCH},
        {"designator", CreatecObjEntityWeaponLaserDesignator, 30.0f, true, AIM_NONE, SHOT_LAUNCH},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cBlastWorld w(kBotFireHall);
        ASSERT_TRUE(w.m_scene.m_loaded);
        cObjBot* bot = w.MakeAs<cObjBot>("obj_Bot", cVector3(5.12f, 0.0f, 2.0f));
        cObjCharacter* target =
            w.MakeAs<cObjCharacter>("obj_character", cVector3(5.12f, 0.0f, c.targetZ));
        ASSERT_TRUE(bot && target);
        bot->m_bDisabled = 1;
        cObjEntityWeapon* weapon = ArmBot(w, bot, c.factory);
        ASSERT_NE(weapon, nullptr);
        ASSERT_EQ(bot->GetWeaponInHand(), weapon);
        auto listed = [weapon]() -> int
        {
            tLaunchList* list = nullptr;
            if (auto* r = dynamic_cast<cObjEntityWeaponRpgl*>(weapon))
                list = r->m_bombs;
            else if (auto* l = dynamic_cast<cObjEntityWeaponGrenadeLauncer*>(weapon))
                list = l->m_bombs;
            return list ? list->Count() : 0;
        };
        const cVector3 held(3.0f, 4.0f, 0.0f);
        if (c.needsTarget)
        {
            bot->m_angle = held;
            weapon->m_priRel = 0;
            bot->FireWeapon(1);
            EXPECT_EQ(weapon->m_priRel, 1) << "no target: the trigger let go";
            EXPECT_FALSE(weapon->m_state & WEAPON_STATE_FIRE_PRIMARY) << weapon->m_state;
            EXPECT_EQ(listed(), 0);
            EXPECT_EQ(bot->m_angle.x, held.x);
            EXPECT_EQ(bot->m_angle.y, held.y);
        }
        bot->SetTarget(target);
        bot->m_angle = held;
        weapon->m_priRel = 1;
        bot->FireWeapon(1);
        switch (c.aim)
        {
        case AIM_NONE:
            EXPECT_EQ(bot->m_angle.x, held.x);
            EXPECT_EQ(bot->m_angle.y, held.y);
            break;
        case AIM_ARC:
            EXPECT_LT(bot->m_angle.x, 0.0f) << "aimed up along the arc";
            EXPECT_NEAR(bot->m_angle.y, 0.0f, 1e-3f) << "turned to the target";
            break;
        case AIM_FEET:
            EXPECT_GT(bot->m_angle.x, 0.0f) << "looks down at the feet";
            EXPECT_NEAR(bot->m_angle.y, 0.0f, 1e-3f) << "turned to the target";
            break;
        }
        if (c.shot == SHOT_THROW)
        {
            EXPECT_TRUE(weapon->m_state & WEAPON_STATE_FIRE_PRIMARY) << weapon->m_state;
        }
        else
        {
            EXPECT_EQ(listed(), 1);
        }
        if (dynamic_cast<cObjEntityWeaponLaserDesignator*>(weapon))
        {
            // One strike at a time: the marker stands, the next call refuses.
            for (int i = 0; i < 60; ++i)
                w.m_scene.Frame(kBotFireDt);
            ASSERT_EQ(listed(), 1);
            weapon->m_priRel = 0;
            bot->FireWeapon(1);
            EXPECT_EQ(weapon->m_priRel, 1) << "a strike stands: the trigger let go";
            EXPECT_EQ(listed(), 1);
        }
        bot->ClearEntities();
    }
}
