// A real bot firing the game's weapons through their SmartFire: a rifle and the knife fire, the
// hand grenade throws at the bot's target, and a revolver that answers 0 has its trigger let go.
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
        bool fires;
        bool aims; // a thrown weapon: SmartFire first lifts the aim to the target's arc
    } cases[] = {
        {"M4", CreatecObjEntityWeaponM4, true, false},
        {"knife", CreatecObjEntityWeaponKnife, true, false},
        {"hand grenade", CreatecObjEntityWeaponGrenade, true, true},
        {"P357", CreatecObjEntityWeaponP357, false, false},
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
        const int loaded = weapon->m_pri ? weapon->m_pri->m_loaded : 0;
        bot->m_angle.Set(0.0f, 0.0f, 0.0f);
        // A trigger still held from before: a refusal must let it go.
        weapon->m_priRel = 0;
        bot->FireWeapon(1);
        if (c.aims)
            EXPECT_LT(bot->m_angle.x, 0.0f) << "aimed up along the arc";
        else if (c.fires)
        {
            EXPECT_TRUE(weapon->m_state & (WEAPON_STATE_FIRE_PRIMARY | WEAPON_STATE_CHARGE))
                << weapon->m_state;
        }
        else
        {
            EXPECT_FALSE(weapon->m_state & WEAPON_STATE_FIRE_PRIMARY) << weapon->m_state;
            EXPECT_EQ(weapon->m_priRel, 1) << "the trigger let go";
            if (weapon->m_pri)
            {
                EXPECT_EQ(weapon->m_pri->m_loaded, loaded);
            }
        }
        bot->ClearEntities();
    }
}
