// The bot's objectives against a real bot in a built room: what each kind accepts and what it
// raises, the claim chain of a list (first claim wins, a kind that is not mine passes on), the
// bot slots the objectives load and write with their reference counts, and the grenade's
// switch from a target to a place to flee.
#include "objects/ai/BotObjective.h"

#include "ObjectsTestSupport.h"
#include "objects/ai/ObjBot.h"
#include "objects/weapon/EntityWeapon.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char* const kObjectiveRoom =
    "room 0 0 0 4000 512 4000\ncontents 2 1\nno sky\nno light\nvis none\n";

// One room, a bot standing still at (10, 0, 10) facing +z, and helpers for the items.
class cObjectiveScene
{
public:
    cObjectiveScene() : m_scene((objtest::RegisterObjectTestClasses(), kObjectiveRoom))
    {
        m_bot = m_scene.SpawnAs<cObjBot>("obj_Bot", cVector3(10.0f, 0.0f, 10.0f));
        if (m_bot)
        {
            m_bot->m_bDisabled = 1;
            m_bot->m_angle.Set(0.0f, 0.0f, 0.0f);
        }
    }
    // A free item in the world at the position; a weapon gets rounds in its clip.
    cObjEntityItem* Item(const char* scriptName, const cVector3& pos, int rounds = 0)
    {
        auto* item = m_scene.SpawnAs<cObjEntityItem>(scriptName, pos);
        if (auto* weapon = dynamic_cast<cObjEntityWeapon*>(item))
        {
            weapon->SetAmmo(0, 1);
            weapon->SetClipAmmo(rounds, 1);
        }
        return item;
    }

    objtest::cScene m_scene;
    cObjBot* m_bot = nullptr;
};

struct tKindRow
{
    int code;
    const char* className;
    int itemType;
    uint32_t condition;
    int target;
};
} // namespace

// Each code makes the kind of its row: the class name it accepts, the item type it tests, the
// condition bits it raises and whether its entity is a target; 0, 8 and unknown codes make the
// plain objective that accepts nothing.
TEST(BotObjective, KindsByCode)
{
    const tKindRow rows[] = {
        {0, "", 0, 0, 0},
        {1, "obj_character", 0, COND_SEE_ENEMY, 1},
        {2, "weapon_entity", ITEM_TYPE_PRIMARY, 0, 0},
        {3, "weapon_entity", ITEM_TYPE_SIDEARM, 0, 0},
        {4, "ammo_entity", 0, 0, 0},
        {5, "ammo_entity", 0, 0, 0},
        {6, "grenade_frag", 0, COND_BOT_GRENADE, 1},
        {7, "obj_projectile", 0, COND_BOT_PROJECTILE, 0},
        {8, "", 0, 0, 0},
        {9, "", 0, 0, 0},
        {-1, "", 0, 0, 0},
    };
    for (const tKindRow& row : rows)
    {
        SCOPED_TRACE(row.code);
        cObjective objective(row.code);
        ASSERT_NE(objective.m_pBase, nullptr);
        EXPECT_STREQ(objective.m_pBase->m_szClassName, row.className);
        EXPECT_EQ(objective.m_pBase->m_nType, row.itemType);
        EXPECT_EQ(objective.m_pBase->m_nCondition, row.condition);
        EXPECT_EQ(objective.IsTargetObjective(), row.target);
        EXPECT_EQ(objective.GetObjective(), nullptr);
        objective.SetPriority(7);
        EXPECT_EQ(objective.GetPriority(), 7);
    }
    cObjective plain;
    EXPECT_STREQ(plain.m_pBase->m_szClassName, "");
    plain.Destroy();
    EXPECT_EQ(plain.m_pBase, nullptr);
    EXPECT_EQ(plain.GetPriority(), 0);
    EXPECT_EQ(plain.IsBetterObjective(nullptr), 0);
}

// A parentless objective takes what is of its kind; a null entity and a null parent change
// nothing; the plain objective claims nothing, not even an entity of any class.
TEST(BotObjective, NullsAndParentless)
{
    cObjectiveScene s;
    ASSERT_NE(s.m_bot, nullptr);
    cObjEntityItem* ammo = s.Item("test_ammo_42", cVector3(12.0f, 0.0f, 10.0f));
    ASSERT_NE(ammo, nullptr);

    cObjective lone(OBJECTIVE_PRIMARY_AMMO);
    lone.SetParent(nullptr);
    EXPECT_EQ(lone.m_pBase->m_pParent, nullptr);
    EXPECT_EQ(lone.IsBetterObjective(nullptr), OBJECTIVE_NOT_MINE);
    EXPECT_EQ(lone.IsBetterObjective(s.m_bot), OBJECTIVE_NOT_MINE);
    EXPECT_EQ(lone.IsBetterObjective(ammo), OBJECTIVE_TAKEN);
    EXPECT_EQ(lone.GetObjective(), ammo);
    lone.SetObjective(nullptr);
    EXPECT_EQ(lone.GetObjective(), nullptr);

    for (int code : {0, 8})
    {
        cObjective plain(code);
        plain.SetParent(s.m_bot);
        for (cObjEntity* e : {static_cast<cObjEntity*>(ammo), static_cast<cObjEntity*>(s.m_bot)})
            EXPECT_EQ(plain.IsBetterObjective(e), OBJECTIVE_NOT_MINE) << code;
        EXPECT_EQ(plain.GetObjective(), nullptr);
    }
}

// Offered in list order, each entity goes to the first objective of its kind: the rifle to the
// primary weapon, the pistol to the side arm, a weapon of type 13 to neither (nor to the
// ammunition), the nearer ammunition to the first ammunition objective; a farther pack is
// claimed by that objective as not better (1), so the second ammunition objective never sees
// ammunition at all.
TEST(BotObjective, ClaimChain)
{
    cObjectiveScene s;
    ASSERT_NE(s.m_bot, nullptr);
    cObjEntityItem* rifle = s.Item("test_rifle", cVector3(14.0f, 0.0f, 10.0f), 30);
    cObjEntityItem* pistol = s.Item("test_pistol", cVector3(10.0f, 0.0f, 14.0f), 15);
    cObjEntityItem* armour = s.Item("test_rifle", cVector3(6.0f, 0.0f, 10.0f), 30);
    cObjEntityItem* nearAmmo = s.Item("test_ammo_42", cVector3(12.0f, 0.0f, 10.0f));
    cObjEntityItem* farAmmo = s.Item("test_ammo_42", cVector3(18.0f, 0.0f, 10.0f));
    ASSERT_TRUE(rifle && pistol && armour && nearAmmo && farAmmo);
    ASSERT_EQ(rifle->GetItemType(), ITEM_TYPE_PRIMARY);
    ASSERT_EQ(pistol->GetItemType(), ITEM_TYPE_SIDEARM);
    armour->SetItemTypeId(ITEM_TYPE_ARMOUR);

    std::vector<std::unique_ptr<cObjective>> list;
    for (int code : {OBJECTIVE_PRIMARY_WEAPON, OBJECTIVE_SIDEARM, OBJECTIVE_PRIMARY_AMMO,
                     OBJECTIVE_SIDEARM_AMMO})
    {
        list.push_back(std::make_unique<cObjective>(code));
        list.back()->SetParent(s.m_bot);
    }
    // The answers of each objective in turn until one claims; -1: not asked.
    auto offer = [&](cObjEntity* e)
    {
        std::vector<int> answers(list.size(), -1);
        for (size_t i = 0; i < list.size(); ++i)
            if ((answers[i] = list[i]->IsBetterObjective(e)) > 0)
                break;
        return answers;
    };
    EXPECT_EQ(offer(rifle), (std::vector<int>{2, -1, -1, -1}));
    EXPECT_EQ(offer(pistol), (std::vector<int>{0, 2, -1, -1}));
    EXPECT_EQ(offer(armour), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(offer(nearAmmo), (std::vector<int>{0, 0, 2, -1}));
    EXPECT_EQ(offer(farAmmo), (std::vector<int>{0, 0, 1, -1}));
    EXPECT_EQ(list[0]->GetObjective(), rifle);
    EXPECT_EQ(list[1]->GetObjective(), pistol);
    EXPECT_EQ(list[2]->GetObjective(), nearAmmo);
    EXPECT_EQ(list[3]->GetObjective(), nullptr);
    // What was taken went into the bot's own slots.
    EXPECT_EQ(s.m_bot->GetWeaponTarget(), rifle);
    EXPECT_EQ(s.m_bot->GetWeaponSideArmTarget(), pistol);
    EXPECT_EQ(s.m_bot->GetAmmoTarget(), nearAmmo);
    EXPECT_EQ(s.m_bot->GetAmmoSideArmTarget(), nullptr);
    // No kind of these raises a condition.
    EXPECT_EQ(s.m_bot->m_nConditions &
                  (uint32_t(COND_SEE_ENEMY) | COND_BOT_GRENADE | COND_BOT_PROJECTILE),
              0u);
}

// The parent's current entity of the kind is loaded when the parent is set, so it competes with
// the new ones; taking writes the bot's slot (one reference more), clearing empties it (the
// count back where it was), and destroying a handle leaves the slot alone.
TEST(BotObjective, SlotsLoadedWrittenAndCleared)
{
    cObjectiveScene s;
    ASSERT_NE(s.m_bot, nullptr);
    cObjEntityItem* nearAmmo = s.Item("test_ammo_42", cVector3(12.0f, 0.0f, 10.0f));
    cObjEntityItem* farAmmo = s.Item("test_ammo_42", cVector3(18.0f, 0.0f, 10.0f));
    ASSERT_TRUE(nearAmmo && farAmmo);
    const int nearCount = nearAmmo->m_refCount;
    const int farCount = farAmmo->m_refCount;

    s.m_bot->SetAmmoTarget(nearAmmo);
    EXPECT_EQ(nearAmmo->m_refCount, nearCount + 1);
    {
        cObjective ammo(OBJECTIVE_PRIMARY_AMMO);
        ammo.SetParent(s.m_bot);
        EXPECT_EQ(ammo.GetObjective(), nearAmmo);
        // The kept pack is nearer: the farther one is not better.
        EXPECT_EQ(ammo.IsBetterObjective(farAmmo), OBJECTIVE_NOT_BETTER);
        EXPECT_EQ(s.m_bot->GetAmmoTarget(), nearAmmo);
        ammo.SetObjective(farAmmo);
        EXPECT_EQ(s.m_bot->GetAmmoTarget(), farAmmo);
        EXPECT_EQ(nearAmmo->m_refCount, nearCount);
        EXPECT_EQ(farAmmo->m_refCount, farCount + 1);
    }
    // The handle's end gives nothing back: the slot holds the reference.
    EXPECT_EQ(s.m_bot->GetAmmoTarget(), farAmmo);
    EXPECT_EQ(farAmmo->m_refCount, farCount + 1);
    {
        cObjective ammo(OBJECTIVE_PRIMARY_AMMO);
        ammo.SetParent(s.m_bot);
        ammo.ClearObjective();
        EXPECT_EQ(ammo.GetObjective(), nullptr);
    }
    EXPECT_EQ(s.m_bot->GetAmmoTarget(), nullptr);
    EXPECT_EQ(farAmmo->m_refCount, farCount);

    // The enemy kind reads and writes the AI's spotted slot.
    cObjEntity* player = s.m_scene.Spawn("obj_player", cVector3(10.0f, 0.0f, 16.0f));
    ASSERT_NE(player, nullptr);
    s.m_bot->SetSpotedTarget(player);
    cObjective enemy(OBJECTIVE_ENEMY);
    enemy.SetParent(s.m_bot);
    EXPECT_EQ(enemy.GetObjective(), player);
    enemy.ClearObjective();
    EXPECT_EQ(s.m_bot->m_pSpotedTarget, nullptr);
}

// A grenade outside its blast range of the bot is held as a target and raises nothing; one
// inside makes the bot avoid it: the grenade bit goes up and the objective turns into a place,
// for the rest of this handle's life only.
TEST(BotObjective, GrenadeInsideBlastBecomesAPlace)
{
    cObjectiveScene s;
    ASSERT_NE(s.m_bot, nullptr);
    auto* far = s.m_scene.SpawnAs<cObjEntityItem>("grenade_frag", cVector3(10.0f, 0.0f, 30.0f));
    auto* near = s.m_scene.SpawnAs<cObjEntityItem>("grenade_frag", cVector3(10.0f, 0.0f, 12.0f));
    ASSERT_TRUE(far && near);
    far->m_fRange = 5.0f;
    near->m_fRange = 5.0f;
    s.m_bot->m_nConditions = 0;
    s.m_bot->m_bAvoidingGrenade = 0;

    cObjective grenade(OBJECTIVE_GRENADE);
    grenade.SetParent(s.m_bot);
    EXPECT_EQ(grenade.IsBetterObjective(far), OBJECTIVE_TAKEN);
    EXPECT_EQ(grenade.IsTargetObjective(), 1);
    EXPECT_EQ(s.m_bot->m_nConditions & COND_BOT_GRENADE, 0u);
    EXPECT_EQ(s.m_bot->m_bAvoidingGrenade, 0);

    EXPECT_EQ(grenade.IsBetterObjective(near), OBJECTIVE_TAKEN);
    EXPECT_EQ(grenade.GetObjective(), near);
    EXPECT_EQ(s.m_bot->GetGrenadeTarget(), near);
    EXPECT_EQ(s.m_bot->m_bAvoidingGrenade, 1);
    EXPECT_EQ(grenade.IsTargetObjective(), 0);
    EXPECT_EQ(s.m_bot->m_nConditions & COND_BOT_GRENADE, uint32_t(COND_BOT_GRENADE));

    // The next look's handle starts as a target again (the bot is still avoiding: a new
    // grenade is then not better).
    cObjective next(OBJECTIVE_GRENADE);
    next.SetParent(s.m_bot);
    EXPECT_EQ(next.IsTargetObjective(), 1);
    EXPECT_EQ(next.IsBetterObjective(far), OBJECTIVE_NOT_BETTER);
    s.m_bot->ClearGrenadeTarget();
}

// An enemy seen in front of a bot with nothing spotted is taken, raising the sighting bit and
// filling the spotted slot.
TEST(BotObjective, EnemyTakenRaisesSighting)
{
    cObjectiveScene s;
    ASSERT_NE(s.m_bot, nullptr);
    cObjEntity* player = s.m_scene.Spawn("obj_player", cVector3(10.0f, 0.0f, 16.0f));
    ASSERT_NE(player, nullptr);
    s.m_scene.Relink();
    s.m_bot->m_nConditions = 0;
    cObjective enemy(OBJECTIVE_ENEMY);
    enemy.SetParent(s.m_bot);
    EXPECT_EQ(enemy.IsBetterObjective(player), OBJECTIVE_TAKEN);
    EXPECT_EQ(enemy.GetObjective(), player);
    EXPECT_EQ(s.m_bot->m_pSpotedTarget, player);
    EXPECT_EQ(s.m_bot->m_nConditions & COND_SEE_ENEMY, uint32_t(COND_SEE_ENEMY));
    // An item is no enemy: passed on.
    cObjEntityItem* ammo = s.Item("test_ammo_42", cVector3(12.0f, 0.0f, 10.0f));
    EXPECT_EQ(enemy.IsBetterObjective(ammo), OBJECTIVE_NOT_MINE);
}
