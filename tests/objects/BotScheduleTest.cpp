// The bot's decisions against a reference written here from the design: its thirteen schedule
// records, the state rules and the schedule choice over every combination of the condition bits
// they read, the objective list of each schedule and task, the choice among objectives, the
// schedule run and its end, and the item comparisons.
#include "ObjectsTestSupport.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "objects/ai/BotObjective.h"
#include "objects/ai/ObjBot.h"
#include "objects/weapon/EntityWeapon.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char* const kSchedRoom =
    "room 0 0 0 4000 512 4000\ncontents 2 1\nno sky\nno light\nvis none\n";

// code | name | tasks as id or id:param | interrupt mask (hex)
const char* const kBotScheduleText[] = {
    "31|Bot Active Idle|45,30,25,54|6242",
    "32|Take damage and attack|27:8,35,3,20,2,52,69|400240",
    "33|Take damage and take cover|45,27:8|240",
    "34|Bot attack enemy|38,27:9,3,20,79,52,69|340",
    "35|Investigate location|60,49:2|24a",
    "36|Bot follow enemy|38,62|1600340",
    "37|Bot follow and shoot enemy|3,79,63,64,45|1780200",
    "38|Bot Find Enemy|67:180,68:1,67:180,72|10220242",
    "39|Bot Find Hiding Place|45,74,45,75,55,45|3000200",
    "40|Bot Find Ammo And Defend|65,71,3,73|23a00200",
    "42|Bot Avoid Grenade|76|1400200",
    "43|Bot Attack enemy with Knife|77|1400200",
    "44|Die|45,12,5,78|0",
};

std::vector<std::string> SchedSplit(const std::string& text, char by)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, by))
        parts.push_back(part);
    return parts;
}

class cSchedScene
{
public:
    cSchedScene() : m_scene((objtest::RegisterObjectTestClasses(), kSchedRoom))
    {
        m_bot = m_scene.SpawnAs<cObjBot>("obj_Bot", cVector3(10.0f, 0.0f, 10.0f));
        if (m_bot)
        {
            m_bot->m_bDisabled = 1;
            m_bot->m_angle.Set(0.0f, 0.0f, 0.0f);
        }
    }
    // Gives the bot a test weapon in its hand, with these rounds loaded and none in reserve.
    cObjEntityWeapon* Arm(const char* scriptName, int rounds)
    {
        auto* weapon = dynamic_cast<cObjEntityWeapon*>(m_scene.MakeItem(scriptName));
        if (!weapon)
            return nullptr;
        m_bot->AddItem(weapon, 1);
        m_bot->SwitchToWeapon(m_bot->GetInventoryCount() - 1, 0);
        for (int f = 0; f < 120 && !(m_bot->GetHandWeapon() == weapon && m_bot->HasWeaponArmed());
             ++f)
            m_scene.Frame();
        EXPECT_EQ(m_bot->GetHandWeapon(), weapon);
        SetRounds(weapon, rounds);
        return weapon;
    }
    static void SetRounds(cObjEntityWeapon* weapon, int rounds)
    {
        weapon->SetAmmo(0, 1);
        weapon->SetClipAmmo(rounds, 1);
    }

    objtest::cScene m_scene;
    cObjBot* m_bot = nullptr;
};

// The kind code of a listed objective, read back from what it accepts.
int KindOf(cObjective* objective)
{
    const cBaseObjective* base = objective->m_pBase.get();
    const std::string name = base->m_szClassName;
    if (name == "obj_character")
        return OBJECTIVE_ENEMY;
    if (name == "weapon_entity")
        return base->m_nType == ITEM_TYPE_PRIMARY ? OBJECTIVE_PRIMARY_WEAPON : OBJECTIVE_SIDEARM;
    if (name == "ammo_entity")
        return dynamic_cast<const cAmmoObjective*>(base) ? OBJECTIVE_PRIMARY_AMMO
                                                         : OBJECTIVE_SIDEARM_AMMO;
    if (name == "grenade_frag")
        return OBJECTIVE_GRENADE;
    if (name == "obj_projectile")
        return OBJECTIVE_PROJECTILE;
    return OBJECTIVE_NONE;
}

// The list as "kind:priority" pairs.
std::string ListOf(cObjBot* bot)
{
    std::string text;
    for (int i = 0; i < bot->m_nObjectives; ++i)
    {
        if (!text.empty())
            text += " ";
        text += std::to_string(KindOf(bot->m_objectives[i])) + ":" +
                std::to_string(bot->m_objectives[i]->GetPriority());
    }
    return text;
}
} // namespace

// Every bot record as the table gives it, by its code; every other code reaches the AI base,
// which knows 1 to 30 and raises its fatal error for the rest (41 among them).
TEST(BotSchedules, RecordsByCode)
{
    cSchedScene s;
    ASSERT_NE(s.m_bot, nullptr);
    for (const char* line : kBotScheduleText)
    {
        const std::vector<std::string> f = SchedSplit(line, '|');
        const int code = std::stoi(f[0]);
        SCOPED_TRACE(code);
        const Schedule* record = s.m_bot->GetScheduleById(code);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(s.m_bot->m_nScheduleCode, code);
        EXPECT_STREQ(record->name, f[1].c_str());
        EXPECT_EQ(record->interruptMask, std::stoul(f[3], nullptr, 16));
        const std::vector<std::string> tasks = SchedSplit(f[2], ',');
        ASSERT_EQ(record->count, static_cast<int>(tasks.size()));
        for (size_t i = 0; i < tasks.size(); ++i)
        {
            const std::vector<std::string> t = SchedSplit(tasks[i], ':');
            EXPECT_EQ(record->tasks[i].id, std::stoi(t[0])) << "task " << i;
            // The scan and aim starts write their turn into the record: what it holds then
            // is the last bot's turn.
            const int id = record->tasks[i].id;
            const float param = t.size() > 1 ? std::stof(t[1]) : 0.0f;
            if (id != TASK_BOT_SCAN_AREA && id != TASK_BOT_AIM_TARGET)
            {
                EXPECT_EQ(record->tasks[i].param, param) << i;
            }
        }
    }
    EXPECT_STREQ(s.m_bot->GetScheduleById(4)->name, "Attack enemy");
    for (const int code : {41, 30 + 15, 0})
    {
        SCOPED_TRACE(code);
        const tBackTraceMark mark = MarkBackTrace();
        bool raised = false;
        try
        {
            s.m_bot->GetScheduleById(code);
        }
        catch (...)
        {
            raised = true;
            ForgetCaughtFailure(mark);
        }
        EXPECT_TRUE(raised);
    }
}

namespace
{
// The state rules and the schedule choice as the design states them, for a bot with no
// inflictor, no spotted, no potential and no AI target (so no kill target can be set).
int ExpectedNewState(int state, uint32_t c)
{
    if (c & COND_DYING)
        return MONSTERSTATE_DEAD;
    if (c & COND_BOT_LOW_HEALTH)
        return MONSTERSTATE_BOT_HIDE;
    const uint32_t low = COND_BOT_LOW_AMMO | COND_BOT_NO_AMMO;
    switch (state)
    {
    case MONSTERSTATE_NONE:
        return MONSTERSTATE_IDLE;
    case MONSTERSTATE_IDLE:
        if (c & low)
            return MONSTERSTATE_ALERT;
        if (c & COND_BOT_HAS_TARGET)
            return MONSTERSTATE_COMBAT;
        return state;
    case MONSTERSTATE_ALERT:
        return (c & (low | COND_BOT_GRENADE)) ? MONSTERSTATE_ALERT : MONSTERSTATE_IDLE;
    case MONSTERSTATE_COMBAT:
        return (c & low) ? MONSTERSTATE_ALERT : MONSTERSTATE_IDLE;
    default:
        return state;
    }
}

int ExpectedSchedule(int state, uint32_t c, int weaponRounds)
{
    const uint32_t low = COND_BOT_LOW_AMMO | COND_BOT_NO_AMMO;
    switch (state)
    {
    case MONSTERSTATE_IDLE:
        if (c & low)
            return 40;
        if (c & COND_HURT)
            return weaponRounds < 1 ? 40 : 37;
        return 38;
    case MONSTERSTATE_DEAD:
        return 44;
    case MONSTERSTATE_ALERT:
        if (c & COND_BOT_GRENADE)
            return 42;
        if (c & low)
            return (c & COND_BOT_LOW_HEALTH) ? 39 : 40;
        return 38;
    case MONSTERSTATE_COMBAT:
        return 38; // no valid target
    case MONSTERSTATE_BOT_HIDE:
        return 39;
    default:
        return 38;
    }
}
} // namespace

// Every combination of the bits the two rules read, in each of the six states, with an empty
// and with a loaded rifle in the hand.
TEST(BotSchedules, StateAndScheduleTables)
{
    cSchedScene s;
    ASSERT_NE(s.m_bot, nullptr);
    const uint32_t bits[] = {COND_DYING,       COND_BOT_LOW_HEALTH, COND_BOT_LOW_AMMO,
                             COND_BOT_NO_AMMO, COND_BOT_HAS_TARGET, COND_SEE_ENEMY,
                             COND_HURT,        COND_HEAR_WEAPON,    COND_BOT_GRENADE};
    const int nBits = sizeof bits / sizeof bits[0];
    cObjEntityWeapon* rifle = s.Arm("test_rifle", 0);
    ASSERT_NE(rifle, nullptr);
    for (int loaded = 0; loaded < 2; ++loaded)
    {
        cSchedScene::SetRounds(rifle, loaded ? 30 : 0);
        const int rounds = s.m_bot->WeaponHasAmmo();
        ASSERT_EQ(rounds, loaded ? 30 : 0);
        for (int state = 0; state <= 5; ++state)
            for (int mask = 0; mask < (1 << nBits); ++mask)
            {
                uint32_t c = 0;
                for (int b = 0; b < nBits; ++b)
                    if (mask & (1 << b))
                        c |= bits[b];
                s.m_bot->m_nMonsterState = state;
                s.m_bot->m_nIdealMonsterState = state;
                s.m_bot->m_nConditions = c;
                s.m_bot->GetNewState();
                ASSERT_EQ(s.m_bot->m_nIdealMonsterState, ExpectedNewState(state, c))
                    << "state " << state << " conditions 0x" << std::hex << c;
                s.m_bot->m_nConditions = c;
                const Schedule* chosen = s.m_bot->GetSchedule();
                ASSERT_NE(chosen, nullptr);
                ASSERT_EQ(s.m_bot->m_nScheduleCode, ExpectedSchedule(state, c, rounds))
                    << "state " << state << " conditions 0x" << std::hex << c;
                ASSERT_EQ(s.m_bot->m_aiTarget, nullptr);
            }
    }
}

// From idle, who hurt the bot becomes its kill target before who was seen, a target kept from
// before holds, and a heard enemy becomes the target only with a hearing bit; a hurt armed bot
// attacks the inflictor, one with an empty weapon fetches ammunition.
TEST(BotSchedules, IdleTargetSteps)
{
    cSchedScene s;
    ASSERT_NE(s.m_bot, nullptr);
    cObjEntity* a = s.m_scene.Spawn("obj_player", cVector3(10.0f, 0.0f, 16.0f));
    cObjEntity* b = s.m_scene.Spawn("obj_player", cVector3(16.0f, 0.0f, 10.0f));
    ASSERT_TRUE(a && b);
    cObjBot* bot = s.m_bot;
    auto newState = [&](uint32_t c)
    {
        bot->m_nMonsterState = bot->m_nIdealMonsterState = MONSTERSTATE_IDLE;
        bot->m_nConditions = c;
        bot->GetNewState();
        return bot->m_nIdealMonsterState;
    };

    bot->SetDamageInflictor(a);
    bot->SetSpotedTarget(b);
    EXPECT_EQ(newState(COND_SEE_ENEMY), MONSTERSTATE_COMBAT);
    EXPECT_EQ(bot->m_aiTarget, a);
    bot->ClearDamageInflictor();
    EXPECT_EQ(newState(COND_HURT), MONSTERSTATE_COMBAT);
    EXPECT_EQ(bot->m_aiTarget, b);
    // Kept from the frame before, no bit this frame.
    EXPECT_EQ(newState(0), MONSTERSTATE_COMBAT);
    bot->ResetTarget();
    bot->ClearSpotedTarget();
    EXPECT_EQ(newState(0), MONSTERSTATE_IDLE);

    bot->SetPotentialTarget(a);
    EXPECT_EQ(newState(0), MONSTERSTATE_IDLE);
    EXPECT_EQ(bot->m_pPotentialTarget.Get(), a);
    EXPECT_EQ(newState(COND_HEAR_MOVE), MONSTERSTATE_COMBAT);
    EXPECT_EQ(bot->m_aiTarget, a);
    EXPECT_EQ(bot->m_pPotentialTarget.Get(), nullptr);
    // Low ammunition comes before everything.
    bot->ResetTarget();
    bot->SetDamageInflictor(b);
    EXPECT_EQ(newState(uint32_t(COND_HURT) | COND_BOT_LOW_AMMO), MONSTERSTATE_ALERT);
    EXPECT_EQ(bot->m_aiTarget, nullptr);

    // Hurt while idle: with an empty weapon it fetches ammunition, loaded it attacks the
    // inflictor.
    cObjEntityWeapon* rifle = s.Arm("test_rifle", 0);
    ASSERT_NE(rifle, nullptr);
    bot->m_nMonsterState = MONSTERSTATE_IDLE;
    bot->m_nConditions = COND_HURT;
    bot->GetSchedule();
    EXPECT_EQ(bot->m_nScheduleCode, 40);
    EXPECT_EQ(bot->m_aiTarget, nullptr);
    cSchedScene::SetRounds(rifle, 30);
    bot->m_nConditions = COND_HURT;
    bot->GetSchedule();
    EXPECT_EQ(bot->m_nScheduleCode, 37);
    EXPECT_EQ(bot->m_aiTarget, b);
    bot->ClearDamageInflictor();
    bot->ResetTarget();
}

// The objective list of each schedule and current task, kinds and priorities in order. The
// bot carries a primary weapon down to one pack (so primary ammunition is wanted) and no side
// arm (so a side arm is wanted and its ammunition is not).
TEST(BotSchedules, ObjectiveListBySchedule)
{
    cSchedScene s;
    ASSERT_NE(s.m_bot, nullptr);
    ASSERT_NE(s.Arm("test_rifle", 30), nullptr);
    cObjBot* bot = s.m_bot;
    struct tRow
    {
        int code;
        int task;
        const char* list;
    };
    const tRow rows[] = {
        {37, 63, "1:10 6:8"},
        {37, 64, "1:12 4:8 6:7"}, // the target is not seen: 8
        {37, 79, ""},
        {38, 72, "1:15 4:12 3:10 6:20"},
        {38, 67, ""},
        {40, 71, "1:1 2:10 4:15 3:6 6:5"},
        {40, 65, ""},
        {39, 74, "1:3 4:5 6:10"},
        {42, 76, "1:3 4:5 6:10"},
        {44, 78, "1:3 4:5 6:10"},
    };
    for (const tRow& row : rows)
    {
        SCOPED_TRACE(row.code * 100 + row.task);
        const Schedule* record = bot->GetScheduleById(row.code);
        bot->m_pSchedule = record;
        bot->m_nCurrentTask = -1;
        for (int i = 0; i < record->count; ++i)
            if (record->tasks[i].id == row.task)
                bot->m_nCurrentTask = i;
        ASSERT_GE(bot->m_nCurrentTask, 0);
        bot->BuildObjectivesList();
        EXPECT_EQ(ListOf(bot), row.list);
    }
    // Avoiding a grenade already: no grenade objective. Carrying a side arm: its ammunition is
    // wanted, another side arm is not.
    bot->m_bAvoidingGrenade = 1;
    ASSERT_NE(s.Arm("test_pistol", 15), nullptr);
    bot->GetScheduleById(38);
    bot->m_pSchedule = &g_botScheduleFindEnemy;
    bot->m_nCurrentTask = 3;
    bot->BuildObjectivesList();
    EXPECT_EQ(ListOf(bot), "1:15 4:12 5:8");
    bot->m_bAvoidingGrenade = 0;
    // Not allowed to pick up: only enemies and grenades.
    bot->m_bTouchPick = 0;
    bot->BuildObjectivesList();
    EXPECT_EQ(ListOf(bot), "1:15 6:20");
    bot->ClearObjectives();
    EXPECT_EQ(bot->m_nObjectives, 0);
}

// Sixteen objectives fill the list; a seventeenth is not kept (and not leaked).
TEST(BotSchedules, FullListRefusesMore)
{
    cSchedScene s;
    ASSERT_NE(s.m_bot, nullptr);
    cObjBot* bot = s.m_bot;
    bot->ClearObjectives();
    for (int i = 0; i < 17; ++i)
        bot->AddEnemyObjective(i);
    EXPECT_EQ(bot->m_nObjectives, cObjBot::kMaxObjectives);
    EXPECT_EQ(bot->m_objectives[15]->GetPriority(), 15);
    EXPECT_EQ(bot->HasThisObjective(nullptr), 16);
    bot->ClearObjectives();
}

// The look half of the choice runs only when the bot looked: the objective of highest priority
// that holds an entity wins, the earlier on a tie; a target becomes the AI target, a place the
// destination with radius 0.5.
TEST(BotSchedules, SelectTargetsTiesAndKinds)
{
    cSchedScene s;
    ASSERT_NE(s.m_bot, nullptr);
    cObjBot* bot = s.m_bot;
    cObjEntity* a = s.m_scene.Spawn("obj_player", cVector3(10.0f, 0.0f, 16.0f));
    cObjEntityItem* ammo = s.m_scene.SpawnAs<cObjEntityItem>("test_ammo_42", cVector3(14, 0, 10));
    cObjEntityItem* other = s.m_scene.SpawnAs<cObjEntityItem>("test_ammo_42", cVector3(6, 0, 10));
    ASSERT_TRUE(a && ammo && other);
    auto add = [&](int kind, int priority, cObjEntity* held)
    {
        static constexpr const char* kTraceName = "SelectTargetsTiesAndKinds";
        auto* o = SNEW cObjective(kind);
        o->SetPriority(priority);
        o->m_pBase->m_pObjective = held; // parentless: nothing written to the bot
        bot->AddObjective(o);
    };
    bot->ClearObjectives();
    add(OBJECTIVE_PRIMARY_AMMO, 9, ammo);
    add(OBJECTIVE_ENEMY, 9, a);
    add(OBJECTIVE_SIDEARM_AMMO, 20, nullptr);
    bot->m_bLookNow = 0;
    bot->SelectTargets();
    EXPECT_EQ(bot->m_pDestination, nullptr);
    EXPECT_EQ(bot->m_aiTarget, nullptr);
    bot->m_bLookNow = 1;
    bot->SelectTargets();
    EXPECT_EQ(bot->m_pDestination, ammo);
    EXPECT_FLOAT_EQ(bot->m_fDestinationRadius, 0.5f);
    EXPECT_EQ(bot->m_aiTarget, nullptr);
    bot->ClearCurrentDestination();

    bot->ClearObjectives();
    add(OBJECTIVE_ENEMY, 9, a);
    add(OBJECTIVE_PRIMARY_AMMO, 9, other);
    bot->SelectTargets();
    EXPECT_EQ(bot->m_aiTarget, a);
    EXPECT_EQ(bot->m_pDestination, nullptr);
    bot->ClearObjectives();
    bot->ResetTarget();

    // The listen half: only in the enemy search with the enemy heard.
    bot->SetPotentialTarget(a);
    bot->m_bLookNow = 0;
    bot->m_bListenNow = 1;
    bot->m_nScheduleCode = 40;
    bot->m_nConditions = COND_BOT_HEAR_ENEMY;
    bot->SelectTargets();
    EXPECT_EQ(bot->m_aiTarget, nullptr);
    bot->m_nScheduleCode = 38;
    bot->SelectTargets();
    EXPECT_EQ(bot->m_aiTarget, a);
    EXPECT_EQ(bot->m_pPotentialTarget.Get(), nullptr);
    bot->ResetTarget();
}

// Ending a schedule empties the list and the destination and clears the range and look flags;
// leaving the enemy search with an inflictor and no valid target makes the inflictor the target.
TEST(BotSchedules, EndScheduleClears)
{
    cSchedScene s;
    ASSERT_NE(s.m_bot, nullptr);
    cObjBot* bot = s.m_bot;
    cObjEntity* a = s.m_scene.Spawn("obj_player", cVector3(10.0f, 0.0f, 16.0f));
    ASSERT_NE(a, nullptr);
    bot->ChangeSchedule(bot->GetScheduleById(38));
    bot->AddEnemyObjective(3);
    bot->SetCurrentDestination(a, 1.0f);
    bot->m_bLookNow = bot->m_bListenNow = bot->m_bDefend = 1;
    bot->m_bApproaching = bot->m_bInFiringRange = bot->m_bClosingIn = 1;
    bot->SetDamageInflictor(a);
    bot->EndSchedule();
    EXPECT_EQ(bot->m_nObjectives, 0);
    EXPECT_EQ(bot->m_pDestination, nullptr);
    EXPECT_EQ(bot->m_bLookNow + bot->m_bListenNow + bot->m_bDefend, 0);
    EXPECT_EQ(bot->m_bApproaching + bot->m_bInFiringRange + bot->m_bClosingIn, 0);
    EXPECT_EQ(bot->m_aiTarget, a);
    bot->ResetTarget();
    bot->ClearDamageInflictor();

    // The changes each schedule brings.
    bot->ChangeSchedule(bot->GetScheduleById(38));
    EXPECT_FLOAT_EQ(bot->m_fSightTimer, 2.0f);
    EXPECT_FLOAT_EQ(bot->m_fHearingTimer, 2.0f);
    EXPECT_EQ(bot->m_nTaskStatus, TASKSTATE_STARTING);
    EXPECT_EQ(bot->m_nCurrentTask, 0);
    EXPECT_EQ(bot->m_interruptMask, 0x10220242u);
    bot->ChangeSchedule(bot->GetScheduleById(40));
    EXPECT_EQ(bot->m_bDefend, 1);
    bot->ChangeSchedule(bot->GetScheduleById(44));
    EXPECT_EQ(bot->m_bDying, 1);
    EXPECT_EQ(bot->GetCurrentSchedule(), &g_botScheduleDie);
}

// The run: an interrupt ends the schedule and chooses the next in the same frame, which starts
// its first task only on the next frame; a failed task moves on to the next one.
TEST(BotSchedules, RunStartsOneScheduleAFrame)
{
    cSchedScene s;
    ASSERT_NE(s.m_bot, nullptr);
    cObjBot* bot = s.m_bot;
    bot->m_nMonsterState = MONSTERSTATE_IDLE;
    bot->ChangeSchedule(bot->GetScheduleById(40)); // find ammo and defend
    bot->m_nConditions = COND_DYING;
    bot->RunSchedule();
    EXPECT_EQ(bot->m_nMonsterState, MONSTERSTATE_DEAD);
    EXPECT_EQ(bot->m_nScheduleCode, 44);
    EXPECT_EQ(bot->m_nCurrentTask, 0);
    EXPECT_EQ(bot->m_nTaskStatus, TASKSTATE_STARTING);

    // A task started this frame runs from the next; once it ends the schedule steps on.
    bot->m_nConditions = 0;
    bot->ChangeSchedule(bot->GetScheduleById(33)); // stop, play sound
    bot->RunSchedule();                            // the stop starts
    EXPECT_EQ(bot->m_nCurrentTask, 0);
    EXPECT_EQ(bot->m_nTaskStatus, TASKSTATE_RUNNING);
    bot->m_fFrameTime = 1.0f / 60.0f;
    bot->RunSchedule(); // the stop runs, completes; on to the sound
    EXPECT_EQ(bot->m_nCurrentTask, 1);
    EXPECT_EQ(bot->m_nScheduleCode, 33);
}

// The item comparisons: ammunition by distance; a weapon only when it holds more than the hand
// and is nearer; a side arm only without one; a grenade inside its range sets the avoidance.
TEST(BotSchedules, ItemComparisons)
{
    cSchedScene s;
    ASSERT_NE(s.m_bot, nullptr);
    cObjBot* bot = s.m_bot;
    auto item = [&](const char* name, float x, int rounds)
    {
        auto* i = s.m_scene.SpawnAs<cObjEntityItem>(name, cVector3(x, 0.0f, 10.0f));
        if (auto* w = dynamic_cast<cObjEntityWeapon*>(i))
            cSchedScene::SetRounds(w, rounds);
        return i;
    };
    cObjEntityItem* nearAmmo = item("test_ammo_42", 12.0f, 0);
    cObjEntityItem* farAmmo = item("test_ammo_42", 20.0f, 0);
    EXPECT_EQ(bot->IsBetterPrimaryAmmoTarget(farAmmo), 1);
    bot->SetAmmoTarget(farAmmo);
    EXPECT_EQ(bot->IsBetterPrimaryAmmoTarget(farAmmo), 0); // not strictly nearer
    EXPECT_EQ(bot->IsBetterPrimaryAmmoTarget(nearAmmo), 1);
    bot->SetAmmoTarget(nearAmmo);
    EXPECT_EQ(bot->IsBetterPrimaryAmmoTarget(farAmmo), 0);
    EXPECT_EQ(bot->IsBetterSecondaryAmmoTarget(farAmmo), 1);
    bot->ClearAmmoTarget();

    cObjEntityItem* emptyRifle = item("test_rifle", 14.0f, 0);
    cObjEntityItem* fullRifle = item("test_rifle", 18.0f, 30);
    cObjEntityItem* nearRifle = item("test_rifle", 12.0f, 30);
    EXPECT_EQ(bot->IsBetterWeaponTarget(emptyRifle), 0); // 0 rounds is not more than none
    EXPECT_EQ(bot->IsBetterWeaponTarget(fullRifle), 1);
    bot->SetWeaponTarget(fullRifle);
    EXPECT_EQ(bot->IsBetterWeaponTarget(nearRifle), 1);
    EXPECT_EQ(bot->IsBetterWeaponTarget(fullRifle), 0);
    ASSERT_NE(s.Arm("test_rifle", 30), nullptr);
    EXPECT_EQ(bot->IsBetterWeaponTarget(nearRifle), 0); // the hand holds as much
    bot->ClearWeaponTarget();

    cObjEntityItem* onePistol = item("test_pistol", 13.0f, 1);
    cObjEntityItem* farPistol = item("test_pistol", 19.0f, 15);
    cObjEntityItem* nearPistol = item("test_pistol", 11.0f, 15);
    EXPECT_EQ(bot->IsBetterWeaponSideArmTarget(onePistol), 0); // one round is not more than 1
    EXPECT_EQ(bot->IsBetterWeaponSideArmTarget(farPistol), 1);
    bot->SetWeaponSideArmTarget(onePistol);
    EXPECT_EQ(bot->IsBetterWeaponSideArmTarget(farPistol), 0);  // more, but farther
    EXPECT_EQ(bot->IsBetterWeaponSideArmTarget(nearPistol), 1); // more and nearer
    ASSERT_NE(s.Arm("test_pistol", 15), nullptr);
    EXPECT_EQ(bot->IsBetterWeaponSideArmTarget(nearPistol), 0);
    bot->ClearWeaponSideArmTarget();

    auto* grenade = s.m_scene.SpawnAs<cObjEntityItem>("grenade_frag", cVector3(10, 0, 30));
    ASSERT_NE(grenade, nullptr);
    grenade->m_fRange = 5.0f;
    EXPECT_EQ(bot->IsBetterGrenadeTarget(grenade), 1);
    bot->SetGrenadeTarget(grenade);
    EXPECT_EQ(bot->IsBetterGrenadeTarget(grenade), 0); // outside, no thrower
    EXPECT_EQ(bot->m_bAvoidingGrenade, 0);
    grenade->m_fRange = 25.0f;
    EXPECT_EQ(bot->IsBetterGrenadeTarget(grenade), 1);
    EXPECT_EQ(bot->m_bAvoidingGrenade, 1);
    EXPECT_EQ(bot->IsBetterGrenadeTarget(grenade), 0);
    bot->m_bAvoidingGrenade = 0;
    bot->ClearGrenadeTarget();
    EXPECT_EQ(bot->IsBetterCadaverTarget(grenade), 0);
    EXPECT_EQ(bot->IsBetterProjectileTarget(grenade), 0); // inside its range
}

// In the enemy search while walking hint nodes, one look sees an enemy (priority 15) and a
// grenade lying outside its blast (priority 20): both are taken by their objectives, and the
// grenade wins the choice as the target. A look that is not due does nothing, and the choice
// then keeps what the bot had.
TEST(BotSchedules, LookSeesGrenadeBeforeEnemy)
{
    cSchedScene s;
    ASSERT_NE(s.m_bot, nullptr);
    cObjBot* bot = s.m_bot;
    cObjEntity* player = s.m_scene.Spawn("obj_player", cVector3(10.0f, 0.0f, 16.0f));
    auto* grenade = s.m_scene.SpawnAs<cObjEntityItem>("grenade_frag", cVector3(11.0f, 0.5f, 22.0f));
    ASSERT_TRUE(player && grenade);
    grenade->m_fRange = 5.0f;
    s.m_scene.Relink();
    bot->GetScheduleById(38);
    bot->m_pSchedule = &g_botScheduleFindEnemy;
    bot->m_nCurrentTask = 3; // walking hint nodes
    bot->m_nTaskStatus = TASKSTATE_RUNNING;

    bot->m_fSightTimer = 0.0f;
    bot->m_bLookNow = 0;
    bot->m_nConditions = 0;
    bot->Look1();
    EXPECT_EQ(bot->m_nObjectives, 0);
    bot->SelectTargets();
    EXPECT_EQ(bot->m_aiTarget, nullptr);

    bot->m_fSightTimer = 10.0f;
    bot->Look1();
    ASSERT_EQ(bot->m_bLookNow, 1);
    EXPECT_EQ(ListOf(bot), "1:15 3:10 6:20");
    EXPECT_EQ(bot->m_pSpotedTarget, player);
    EXPECT_EQ(bot->GetGrenadeTarget(), grenade);
    EXPECT_EQ(bot->m_nConditions & COND_SEE_ENEMY, uint32_t(COND_SEE_ENEMY));
    EXPECT_EQ(bot->m_nConditions & COND_BOT_GRENADE, 0u);
    // The seen list gives back every reference it took.
    EXPECT_EQ(bot->m_nSeenEntities, 0);
    bot->SelectTargets();
    EXPECT_EQ(bot->m_aiTarget, grenade);
    bot->ClearObjectives();
    bot->ResetTarget();
    bot->ClearGrenadeTarget();
    bot->ClearSpotedTarget();
}
