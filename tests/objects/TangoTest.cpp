// The tango on a built level with real characters: its class and keys, its schedule records
// against a transcription written here, its state and schedule choice against a model of the
// rules run over every mix of conditions, the stress its hits give by skill, the alarm it raises
// among the tangos it sees, the grenade window, the throw decision and the grenade it needs, the
// flight from a live grenade, the investigation and alarm tasks, and its tuning by type and skill.
#include "ObjectsTestSupport.h"
#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "objects/ai/ObjCivilian.h"
#include "objects/ai/ObjHintNode.h"
#include "objects/ai/ObjTango.h"
#include "objects/level/ObjEntityModel.h"
#include "objects/weapon/ObjItem.h"
#include "platform/Crt.h"
#include "support/GameTestSupport.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// A room of 40 x 40 units with a wall across it at z 20 to 21 (x 0 to 30), open beyond x 30.
const char* const kTangoRoom = "room 0 0 0 4000 512 4000\ncrate 0 0 2000 3000 512 2100\n"
                               "contents 2 1\nno sky\nno light\nvis none\n";
constexpr float kTangoDt = 1.0f / 60.0f;
using tKeys = std::vector<std::pair<std::string, std::string>>;

class cTangoScene
{
public:
    cTangoScene() : m_scene((objtest::RegisterObjectTestClasses(), kTangoRoom)) {}
    // A tango looking along +z with its thinking off, so only the test's calls run.
    cObjTango* Tango(const cVector3& pos, const tKeys& keys = {})
    {
        cObjTango* t = m_scene.SpawnAs<cObjTango>("obj_tango", pos, keys);
        if (t)
        {
            t->m_bDisabled = 1;
            t->m_angle.Set(0, 0, 0);
        }
        return t;
    }
    cObjPlayer* Player(const cVector3& pos)
    {
        return m_scene.SpawnAs<cObjPlayer>("obj_player", pos);
    }
    // Arms the character with a test pistol whose rounds are all gone.
    bool ArmEmpty(cObjCharacter* c)
    {
        auto* pistol = dynamic_cast<cObjEntityWeapon*>(m_scene.MakeItem("test_pistol"));
        if (!pistol)
            return false;
        c->AddItem(pistol, 1);
        c->SwitchToWeapon(c->GetInventoryCount() - 1, 0);
        for (int f = 0; f < 60 && !(c->GetHandWeapon() == pistol && c->HasWeaponArmed()); ++f)
            m_scene.Frame(kTangoDt);
        pistol->SetAmmo(0, 1);
        pistol->SetClipAmmo(0, 1);
        return c->GetHandWeapon() == pistol && c->HasWeaponArmed();
    }
    // Gives the character a hand grenade weapon holding that many grenades (kept in its pack).
    cObjEntityWeapon* GiveGrenades(cObjCharacter* c, int count)
    {
        auto* grenade = dynamic_cast<cObjEntityWeapon*>(m_scene.MakeItem("weapon_grenade"));
        if (!grenade)
            return nullptr;
        c->AddItem(grenade, 1);
        grenade->SetAmmo(count, 1);
        grenade->SetClipAmmo(0, 1);
        return grenade;
    }
    objtest::cScene m_scene;
};

// A protectee kind for the look: a civilian under the protectee's script name, never registered
// (the kind test walks the class chain only).
cEntityReplicator s_lookProtectee = {"cLookProtectee", 0, "obj_protectee", -1,          nullptr,
                                     nullptr,          2, 0xFFFFFF,        "look test", ""};
class cLookProtectee : public cObjCivilian
{
public:
    cLookProtectee() { s_lookProtectee.m_parent = &cObjCivilian::s_replicator; }
    cEntityReplicator* GetReplicator() override { return &s_lookProtectee; }
};

cVector3 Gun(cObjEntity* e)
{
    cVector3 g;
    e->GetGunPos(g);
    return g;
}

std::vector<std::string> Split(const std::string& text, char by)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, by))
        parts.push_back(part);
    return parts;
}
} // namespace

// The class sits under the AI base with its two choice keys (names in any letter case); a value
// none of the choices names is kept and logged; construction and spawn give the defaults, and a
// "Snipper" sees and attacks at 100 and looks in its first AI frame.
TEST(Tango, ClassKeysAndSpawn)
{
    cTangoScene s;
    const int id = cObjManager::GetClassIdByName("obj_tango");
    ASSERT_GE(id, 0);
    cObjTango plain;
    EXPECT_EQ(plain.m_nSkillLevel, 1);
    EXPECT_EQ(plain.m_nTangoType, 1);
    EXPECT_EQ(plain.m_health, 100.0f);
    EXPECT_EQ(plain.m_baseHealth, 100.0f);
    EXPECT_EQ(plain.m_nMonsterClass, 4);
    EXPECT_TRUE(plain.IsEntityKindOf("obj_baseai"));
    EXPECT_STREQ(plain.GetReplicator()->m_description, "Tango AI");

    const struct
    {
        const char* key;
        const char* value;
        int type;
        int skill;
        bool logged;
    } cases[] = {
        {"TYPE", "5", 5, 1, false},    {"Skill Level", "3", 1, 3, false},
        {"type", "7", 7, 1, true},     {"skill level", "0", 1, 0, true},
        {"type", "Guard", 1, 1, true}, {"skill level", "2", 1, 2, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        gametest::cLogLines log;
        cObjTango t;
        EXPECT_EQ(t.ParseKey(c.key, c.value), 1);
        EXPECT_EQ(t.m_nTangoType, c.type);
        EXPECT_EQ(t.m_nSkillLevel, c.skill);
        EXPECT_EQ(log.Has("none of its choices") || log.Has("bad value"), c.logged);
    }

    cObjTango* wanderer = s.Tango(cVector3(10, 0, 10));
    cObjTango* sniper = s.Tango(cVector3(14, 0, 10), {{"type", "5"}});
    ASSERT_TRUE(wanderer && sniper);
    EXPECT_EQ(wanderer->m_fSightRange, 30.0f);
    EXPECT_EQ(sniper->m_fSightRange, 100.0f);
    EXPECT_EQ(sniper->m_fLookTimer, 3.0f);
    EXPECT_EQ(wanderer->GetAttackRange(), 20.0f);
    EXPECT_EQ(sniper->GetAttackRange(), 100.0f);
    for (cObjTango* t : {wanderer, sniper})
    {
        EXPECT_EQ(t->m_nMonsterClass, 4);
        EXPECT_EQ(t->m_nPainLoopsMin, 1);
        EXPECT_EQ(t->m_nPainLoopsMax, 2);
        EXPECT_EQ(t->m_fInvestigateTimeOut, 0.0f);
    }
}

// The ten records, transcribed from the design, and code 38's two records.
TEST(Tango, SchedulesAreTheTables)
{
    cTangoScene s;
    cObjTango* t = s.Tango(cVector3(10, 0, 10));
    ASSERT_NE(t, nullptr);
    // code | name | tasks as id or id:param | interrupt mask (hex)
    const char* const rows[] = {
        "31|Tango Active Idle|45,36,49:1,30,43,25,54|4000624a",
        "32|Harrass enemy|45,47,37,3,20,2,60,40,9,49:2,30,43,25,54|240",
        "33|Investigate location|45,47,61,49:2,45,52:10,40,49:1,9,62|24a",
        "34|Tango Patrol|45,36,49:1,30,43,25,29:-45,54,29:90,29:-45|4000624a",
        "35|Take damage and attack|45,27:8,24,45,35,3,20,2,52:1,4|240",
        "36|Take damage and take cover|45,27:8,24,18,49:2,35,13|240",
        "37|Tango Crouch And Weep|22,52:0,45,38,13,27:6,51,55,45|240",
        "38|Tango attack enemy|45,38,27:9,3,20,45,2,52:0.5,4|340",
        "39|Tango Throw Grenade|45,37,20,13,44:3,1,57:-1,46,52:1|240",
        "40|Sound alarm|45,63,49:2,64|200",
    };
    for (const char* row : rows)
    {
        SCOPED_TRACE(row);
        const std::vector<std::string> f = Split(row, '|');
        ASSERT_EQ(f.size(), 4u);
        const Schedule* sched = t->GetScheduleById(std::stoi(f[0]));
        ASSERT_NE(sched, nullptr);
        EXPECT_EQ(t->m_nScheduleCode, std::stoi(f[0]));
        EXPECT_STREQ(sched->name, f[1].c_str());
        EXPECT_EQ(sched->interruptMask, uint32_t(std::stoul(f[3], nullptr, 16)));
        const std::vector<std::string> tasks = Split(f[2], ',');
        ASSERT_EQ(sched->count, int(tasks.size()));
        for (int i = 0; i < sched->count; ++i)
        {
            const std::vector<std::string> p = Split(tasks[size_t(i)], ':');
            EXPECT_EQ(sched->tasks[i].id, std::stoi(p[0])) << i;
            EXPECT_EQ(sched->tasks[i].param, p.size() > 1 ? std::stof(p[1]) : 0.0f) << i;
        }
    }
    // Base codes pass through; a code nobody defines is the base's fatal report.
    EXPECT_STREQ(t->GetScheduleById(28)->name, "Avoid Grenade");
    {
        // Caught here, so the back-trace it started must not stay collecting.
        const tBackTraceMark mark = MarkBackTrace();
        bool raised = false;
        try
        {
            t->GetScheduleById(41);
        }
        catch (...)
        {
            raised = true;
            ForgetCaughtFailure(mark);
        }
        EXPECT_TRUE(raised);
    }

    // Code 38 with an empty gun, a grenade carried and a spotted player 20 units off is the
    // throw; without a spotted target, without a grenade, or with the player 5 units off, the
    // attack.
    cObjPlayer* far = s.Player(cVector3(10, 0, 30.5f));
    cObjPlayer* near = s.Player(cVector3(12, 0, 14));
    ASSERT_TRUE(far && near && s.ArmEmpty(t));
    EXPECT_STREQ(t->GetScheduleById(38)->name, "Tango attack enemy");
    t->SetSpotedTarget(far);
    EXPECT_STREQ(t->GetScheduleById(38)->name, "Tango attack enemy") << "no grenade carried";
    ASSERT_NE(s.GiveGrenades(t, 2), nullptr);
    EXPECT_STREQ(t->GetScheduleById(38)->name, "Tango Throw Grenade");
    EXPECT_EQ(t->m_nScheduleCode, 38);
    t->SetSpotedTarget(near);
    EXPECT_STREQ(t->GetScheduleById(38)->name, "Tango attack enemy");
}

namespace
{
// The design's state rules, written out apart from the class.
struct tStateCase
{
    int state;
    uint32_t conditions;
    bool inflictorEnemy, spotedEnemy, targetEnemy, engaged;
};
struct tStateResult
{
    int ideal; // -1 unchanged
    bool engaged;
};
tStateResult StateModel(const tStateCase& c)
{
    tStateResult r{-1, c.engaged};
    if (c.state == MONSTERSTATE_NONE)
        r.ideal = MONSTERSTATE_IDLE;
    else if (c.state == MONSTERSTATE_IDLE)
    {
        r.engaged = false;
        if (c.conditions & (COND_SEE_ENEMY | COND_SEE_ARMED_ENEMY | COND_HURT))
            if (c.inflictorEnemy || c.spotedEnemy || c.targetEnemy)
                r.ideal = MONSTERSTATE_COMBAT;
    }
    else if (c.state == MONSTERSTATE_COMBAT)
    {
        if (!(c.engaged && c.targetEnemy))
        {
            r.ideal = MONSTERSTATE_IDLE;
            r.engaged = false;
        }
    }
    return r;
}

// The design's schedule rules, written out apart from the class.
struct tChoiceCase
{
    int state;
    uint32_t conditions;
    bool inflictorEnemy, spotedEnemy, ammo, engaged, coolingDown, deathInSight;
};
struct tChoiceResult
{
    int code;
    int fail; // -1 unchanged
    bool engaged;
};
tChoiceResult ChoiceModel(const tChoiceCase& c)
{
    const bool hurt = (c.conditions & COND_HURT) && c.inflictorEnemy;
    const bool sees = (c.conditions & (COND_SEE_ENEMY | COND_SEE_ARMED_ENEMY)) && c.spotedEnemy;
    const bool death = (c.conditions & COND_HEAR_DIE) && !c.coolingDown;
    if (c.state == MONSTERSTATE_IDLE)
    {
        if (hurt)
            return c.ammo ? tChoiceResult{35, 31, c.engaged} : tChoiceResult{36, 37, c.engaged};
        if (sees)
            return c.ammo ? tChoiceResult{38, 31, c.engaged} : tChoiceResult{24, 37, c.engaged};
        if (death)
            return c.deathInSight ? tChoiceResult{33, 31, c.engaged}
                                  : tChoiceResult{31, -1, c.engaged};
        if (c.conditions & COND_HEAR_WEAPON)
            return {16, 31, c.engaged};
        if (c.conditions & COND_HEAR_MOVE)
            return {11, -1, c.engaged};
        return {31, -1, c.engaged};
    }
    // Combat.
    if (c.engaged)
        return {5, -1, true};
    if (!c.ammo)
        return {24, 37, false};
    if (hurt)
        return {35, 31, true};
    if (sees)
        return {38, 31, true};
    if (death && c.deathInSight)
        return {33, 31, false};
    return {31, -1, false};
}
} // namespace

// GetNewState over every mix of the three conditions, who hurt it, whom it spotted, whom it
// targets and the engaged memory, in the three states it decides in.
TEST(Tango, StateChoiceMatchesTheRules)
{
    cTangoScene s;
    cObjTango* t = s.Tango(cVector3(10, 0, 10));
    cObjTango* friendTango = s.Tango(cVector3(14, 0, 14));
    cObjPlayer* player = s.Player(cVector3(10, 0, 16));
    ASSERT_TRUE(t && friendTango && player);
    const uint32_t bits[] = {COND_SEE_ENEMY, COND_SEE_ARMED_ENEMY, COND_HURT};
    int checked = 0;
    for (int state : {MONSTERSTATE_NONE, MONSTERSTATE_IDLE, MONSTERSTATE_COMBAT})
        for (int mask = 0; mask < 8; ++mask)
            for (int who = 0; who < 16; ++who)
            {
                tStateCase c{state,         0, (who & 1) != 0, (who & 2) != 0, (who & 4) != 0,
                             (who & 8) != 0};
                for (int b = 0; b < 3; ++b)
                    if (mask & (1 << b))
                        c.conditions |= bits[b];
                t->SetDamageInflictor(c.inflictorEnemy ? static_cast<cObjEntity*>(player)
                                                       : friendTango);
                t->SetSpotedTarget(c.spotedEnemy ? static_cast<cObjEntity*>(player) : friendTango);
                t->SetTarget(c.targetEnemy ? static_cast<cObjEntity*>(player) : friendTango);
                t->m_nMonsterState = state;
                t->m_nIdealMonsterState = 99;
                t->m_nConditions = c.conditions;
                t->m_nMemory = c.engaged ? MEMORY_ENGAGED : 0;
                t->GetNewState();
                const tStateResult want = StateModel(c);
                SCOPED_TRACE("state " + std::to_string(state) + " mask " + std::to_string(mask) +
                             " who " + std::to_string(who));
                EXPECT_EQ(t->m_nIdealMonsterState, want.ideal < 0 ? 99 : want.ideal);
                EXPECT_EQ((t->m_nMemory & MEMORY_ENGAGED) != 0, want.engaged);
                ++checked;
            }
    EXPECT_EQ(checked, 3 * 8 * 16);
}

// GetSchedule in the idle and combat states over every mix of the six conditions it reads,
// enemy or friendly inflictor and spotted target, rounds left or not, the engaged memory, the
// investigation cool-down and a heard death in sight or behind the wall: code, fail schedule and
// engaged memory as the rules give them; the heard death becomes the place to investigate.
TEST(Tango, ScheduleChoiceMatchesTheRules)
{
    cTangoScene s;
    cObjTango* armed = s.Tango(cVector3(10, 0, 10));
    cObjTango* empty = s.Tango(cVector3(6, 0, 10));
    cObjTango* friendTango = s.Tango(cVector3(14, 0, 14));
    cObjPlayer* player = s.Player(cVector3(10, 0, 16));
    ASSERT_TRUE(armed && empty && friendTango && player);
    ASSERT_TRUE(s.ArmEmpty(empty));
    ASSERT_GT(armed->WeaponHasAmmo(), 0);
    ASSERT_EQ(empty->WeaponHasAmmo(), 0);
    const cVector3 inSight(12, 1.5f, 16);
    const cVector3 behindWall(10, 1.5f, 30);
    const uint32_t bits[] = {COND_HURT,     COND_SEE_ENEMY,   COND_SEE_ARMED_ENEMY,
                             COND_HEAR_DIE, COND_HEAR_WEAPON, COND_HEAR_MOVE};
    int checked = 0;
    for (int state : {MONSTERSTATE_IDLE, MONSTERSTATE_COMBAT})
        for (int mask = 0; mask < 64; ++mask)
            for (int v = 0; v < 64; ++v)
            {
                tChoiceCase c{state,         0,
                              (v & 1) != 0,  (v & 2) != 0,
                              (v & 4) != 0,  (v & 8) != 0,
                              (v & 16) != 0, (v & 32) != 0};
                for (int b = 0; b < 6; ++b)
                    if (mask & (1 << b))
                        c.conditions |= bits[b];
                cObjTango* t = c.ammo ? armed : empty;
                t->SetDamageInflictor(c.inflictorEnemy ? static_cast<cObjEntity*>(player)
                                                       : friendTango);
                t->SetSpotedTarget(c.spotedEnemy ? static_cast<cObjEntity*>(player) : friendTango);
                t->m_nMonsterState = state;
                t->m_nConditions = c.conditions;
                t->m_nMemory = c.engaged ? MEMORY_ENGAGED : 0;
                t->m_fInvestigateTimeOut = c.coolingDown ? 5.0f : 0.0f;
                t->m_vDieSoundPos = c.deathInSight ? inSight : behindWall;
                t->m_vInvestigatePos.Set(-1, -1, -1);
                t->m_nFailSchedule = 77;
                const Schedule* got = t->GetSchedule();
                const tChoiceResult want = ChoiceModel(c);
                SCOPED_TRACE("state " + std::to_string(state) + " mask " + std::to_string(mask) +
                             " v " + std::to_string(v));
                ASSERT_NE(got, nullptr);
                EXPECT_EQ(t->m_nScheduleCode, want.code);
                EXPECT_EQ(t->m_nFailSchedule, want.fail < 0 ? 77 : want.fail);
                EXPECT_EQ((t->m_nMemory & MEMORY_ENGAGED) != 0, want.engaged);
                if (want.code == 33)
                {
                    EXPECT_EQ(t->m_vInvestigatePos.z, t->m_vDieSoundPos.z);
                }
                ++checked;
            }
    EXPECT_EQ(checked, 2 * 64 * 64);
    // Other states idle; the dead state is the base's "Die".
    armed->m_nMonsterState = MONSTERSTATE_ALERT;
    armed->GetSchedule();
    EXPECT_EQ(armed->m_nScheduleCode, 31);
    armed->m_nMonsterState = MONSTERSTATE_DEAD;
    EXPECT_STREQ(armed->GetSchedule()->name, "Die");
}

// The stress a hit leaves, by skill, from the health after the hit cut to a whole number; other
// skills leave it. The kill counts for a character attacker on the killing hit only.
TEST(Tango, HitStressBySkillAndTheKillCount)
{
    cTangoScene s;
    cObjPlayer* player = s.Player(cVector3(30, 0, 30));
    ASSERT_NE(player, nullptr);
    const struct
    {
        int skill;
        float after;
        float stress;
    } cases[] = {
        {1, 61.0f, 3}, {1, 60.9f, 4},    {1, 60.0f, 4},    {2, 91.0f, 2}, {2, 90.5f, 3},
        {2, 51.0f, 3}, {2, 50.0f, 4},    {3, 71.0f, 2},    {3, 70.0f, 3}, {3, 31.0f, 3},
        {3, 30.9f, 4}, {0, 10.0f, 1.5f}, {4, 10.0f, 1.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.skill) + " " + std::to_string(c.after));
        cObjTango* t = s.Tango(cVector3(10, 0, 10), {{"skill level", std::to_string(c.skill)}});
        ASSERT_NE(t, nullptr);
        t->m_fStress = 1.5f;
        t->Hurt(100.0f - c.after, nullptr, nullptr, cVector3(), cVector3(0, 0, 1), 1);
        EXPECT_FLOAT_EQ(t->m_health, c.after);
        EXPECT_EQ(t->m_fStress, c.stress);
    }
    cObjTango* t = s.Tango(cVector3(12, 0, 10));
    ASSERT_NE(t, nullptr);
    const int before = player->m_nHostilesNeutralized;
    t->Hurt(60.0f, player, player, cVector3(), cVector3(0, 0, 1), 1);
    EXPECT_EQ(player->m_nHostilesNeutralized, before);
    t->Hurt(60.0f, player, player, cVector3(), cVector3(0, 0, 1), 1);
    EXPECT_EQ(player->m_nHostilesNeutralized, before + 1);
    t->Hurt(60.0f, player, player, cVector3(), cVector3(0, 0, 1), 1);
    EXPECT_EQ(player->m_nHostilesNeutralized, before + 1);
}

// A tango hurt by the player switches every tango it sees now to code 38 with the player as
// their inflictor, except one holding its block and one already on 38; a tango behind the wall
// and a plain AI are left; a hit from another tango alarms nobody.
TEST(Tango, AnEnemysHitAlarmsTheTangosInSight)
{
    for (bool byTango : {false, true})
    {
        SCOPED_TRACE(byTango ? "by a tango" : "by the player");
        cTangoScene s;
        cObjTango* hurt = s.Tango(cVector3(10, 0, 10));
        cObjTango* seen = s.Tango(cVector3(12, 0, 16));
        cObjTango* blocked = s.Tango(cVector3(8, 0, 16));
        cObjTango* busy = s.Tango(cVector3(10, 0, 18));
        cObjTango* hidden = s.Tango(cVector3(10, 0, 25));
        cObjBaseAI* plain = s.m_scene.SpawnAs<cObjBaseAI>("obj_baseai", cVector3(14, 0, 15));
        cObjTango* other = s.Tango(cVector3(30, 0, 8));
        cObjPlayer* player = s.Player(cVector3(34, 0, 5));
        ASSERT_TRUE(hurt && seen && blocked && busy && hidden && plain && other && player);
        plain->m_bDisabled = 1;
        for (cObjBaseAI* ai : {static_cast<cObjBaseAI*>(seen), static_cast<cObjBaseAI*>(blocked),
                               static_cast<cObjBaseAI*>(hidden), plain})
            ai->ChangeSchedule(ai->GetScheduleById(1));
        blocked->ChangeSchedule(blocked->GetScheduleById(6)); // "Blocked Idle": the block
        blocked->m_nCurrentTask = 1;                          // past its stop, on the block
        blocked->m_nTaskStatus = TASKSTATE_RUNNING;
        ASSERT_EQ(blocked->GetRunningTask(), TASK_BLOCK);
        busy->ChangeSchedule(busy->GetScheduleById(38));
        busy->m_nCurrentTask = 3;
        // The hurt tango's own list, as its last look filled it, with the hidden one in it.
        hurt->Look(30.0f);
        bool hasHidden = false;
        for (int i = 0; i < hurt->m_nSeenEntities; ++i)
            hasHidden |= hurt->m_seenEntities[i] == hidden;
        if (!hasHidden)
        {
            hidden->AddRef();
            hurt->m_seenEntities[hurt->m_nSeenEntities++] = hidden;
        }
        ASSERT_EQ(hurt->SeeEntity(hidden), 0);
        ASSERT_EQ(hurt->SeeEntity(seen), 1);

        cObjEntity* attacker = byTango ? static_cast<cObjEntity*>(other) : player;
        hurt->Hurt(10.0f, attacker, attacker, cVector3(), cVector3(0, 0, 1), 1);
        EXPECT_EQ(seen->m_nScheduleCode, byTango ? 1 : 38);
        EXPECT_EQ(seen->m_pDamageInflictor, byTango ? nullptr : player);
        EXPECT_EQ(blocked->m_nScheduleCode, 6);
        EXPECT_EQ(busy->m_nCurrentTask, 3);
        EXPECT_EQ(busy->m_pDamageInflictor, nullptr);
        EXPECT_EQ(hidden->m_nScheduleCode, 1);
        EXPECT_EQ(plain->m_nScheduleCode, 1);
    }
}

// The grenade window runs from 10 to 50 units inclusive; with a grenade in hand a living tango
// within the grenade's range of the target refuses the throw, a dead one does not; with a gun in
// hand the neighbour is not asked.
TEST(Tango, GrenadeWindowAndFriendlyTangos)
{
    cTangoScene s;
    cObjTango* t = s.Tango(cVector3(35, 0, 5), {{"weapon to arm", "18"}, {"properties", "1"}});
    ASSERT_NE(t, nullptr);
    const cVector3 gun = Gun(t);
    for (const auto& [d, ok] : {std::pair{9.99f, 0}, {10.0f, 1}, {50.0f, 1}, {50.01f, 0}})
    {
        SCOPED_TRACE(d);
        EXPECT_EQ(t->CanUseGrenade(cVector3(gun.x, gun.y, gun.z + d)), ok);
    }
    for (int f = 0;
         f < 120 && !(t->GetHandItem() && t->GetHandItem()->IsEntityKindOf("weapon_grenade")); ++f)
        s.m_scene.Frame(kTangoDt);
    cObjEntityItem* grenade = t->GetHandItem();
    ASSERT_TRUE(grenade && grenade->IsEntityKindOf("weapon_grenade"));
    const float range = grenade->GetDamageRange();
    ASSERT_GT(range, 1.0f);
    cObjPlayer* player = s.Player(cVector3(35, 0, 25));
    cObjTango* neighbour = s.Tango(cVector3(35 - range * 0.5f, 0, 25));
    ASSERT_TRUE(player && neighbour);
    const cVector3 at = Gun(player);
    EXPECT_EQ(t->CanUseGrenade(at), 1); // no target yet
    t->SetTarget(player);
    EXPECT_EQ(t->CanUseGrenade(at), 0);
    neighbour->m_bDead = 1;
    EXPECT_EQ(t->CanUseGrenade(at), 1);
}

// The throw needs a grenade to throw. A tango that carries none, or only a grenade weapon that
// has none left, never takes the throw for its attack, whatever the draw (an empty gun in hand,
// which would always throw, included); one that carries a grenade does, always with the empty
// gun and about one time in three with its hands free. Each case faces a player 20 units off.
TEST(Tango, WithoutAGrenadeTheThrowIsNeverChosen)
{
    const struct
    {
        const char* what;
        int grenades; // -1: no grenade weapon
        bool emptyGun;
        int minThrows, maxThrows; // of 60 draws
    } cases[] = {
        {"no grenade, hands free", -1, false, 0, 0},
        {"no grenade, empty gun", -1, true, 0, 0},
        {"a spent grenade weapon, empty gun", 0, true, 0, 0},
        {"two grenades, hands free", 2, false, 8, 32},
        {"two grenades, empty gun", 2, true, 60, 60},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTangoScene s;
        cObjTango* t = s.Tango(cVector3(10, 0, 10));
        cObjPlayer* player = s.Player(cVector3(10, 0, 30.5f));
        ASSERT_TRUE(t && player);
        if (c.emptyGun)
        {
            ASSERT_TRUE(s.ArmEmpty(t));
        }
        if (c.grenades >= 0)
        {
            ASSERT_NE(s.GiveGrenades(t, c.grenades), nullptr);
        }
        t->SetSpotedTarget(player);
        EXPECT_EQ(t->CarriesGrenade(), c.grenades > 0 ? 1 : 0);
        int throws = 0;
        for (unsigned seed = 1; seed <= 60; ++seed)
        {
            srand(seed);
            const Schedule* chosen = t->GetScheduleById(38);
            ASSERT_NE(chosen, nullptr);
            EXPECT_EQ(t->m_nScheduleCode, 38);
            throws += std::string(chosen->name) == "Tango Throw Grenade" ? 1 : 0;
        }
        EXPECT_GE(throws, c.minThrows);
        EXPECT_LE(throws, c.maxThrows);
    }
}

// An empty gun in hand always throws; otherwise the seeded one-in-three draw decides.
TEST(Tango, ShouldUseGrenadeDraws)
{
    cTangoScene s;
    cObjTango* unarmed = s.Tango(cVector3(10, 0, 10));
    cObjTango* empty = s.Tango(cVector3(14, 0, 10));
    ASSERT_TRUE(unarmed && empty && s.ArmEmpty(empty));
    int throws = 0;
    for (unsigned seed = 1; seed <= 30; ++seed)
    {
        srand(seed);
        const int want = rand() % 3 == 0 ? 1 : 0;
        srand(seed);
        EXPECT_EQ(unarmed->ShouldUseGrenade(), want) << seed;
        throws += want;
        EXPECT_EQ(empty->ShouldUseGrenade(), 1);
    }
    EXPECT_GT(throws, 0);
    EXPECT_LT(throws, 30);
}

// A live grenade closer than 1.2 times its range sends the tango into "Avoid Grenade" with the
// grenade as its target at the look; at exactly 1.2 times nothing happens. The look also marks a
// protectee and remembers the last dead body as the place to investigate.
TEST(Tango, LookAvoidsGrenadesAndRemembersTheDead)
{
    for (const bool inside : {true, false})
    {
        SCOPED_TRACE(inside);
        cTangoScene s;
        cObjTango* t = s.Tango(cVector3(10, 0, 10));
        ASSERT_NE(t, nullptr);
        t->ChangeSchedule(t->GetScheduleById(31));
        const cVector3 gun = Gun(t);
        cObjEntity* g = s.m_scene.Spawn("grenade_frag", cVector3(gun.x, gun.y, gun.z + 4));
        ASSERT_NE(g, nullptr);
        auto* item = dynamic_cast<cObjEntityItem*>(g);
        ASSERT_NE(item, nullptr);
        item->m_fRange = 5.0f;
        const float edge = 1.2f * item->GetDamageRange();
        ASSERT_EQ(edge, 6.0f); // so the place below lies at exactly that distance
        g->m_pos = cVector3(gun.x, gun.y, gun.z + (inside ? edge - 0.01f : edge));
        g->UpdateAABB();
        s.m_scene.m_tree.UpdateEntity(g);
        t->Look(30.0f);
        bool seen = false;
        for (int i = 0; i < t->m_nSeenEntities; ++i)
            seen |= t->m_seenEntities[i] == g;
        ASSERT_TRUE(seen) << g->m_leafLinkHead << " dead " << g->m_bDead << " flags " << g->m_flags
                          << " seen " << t->m_nSeenEntities;
        EXPECT_EQ(t->m_nScheduleCode, inside ? 28 : 31);
        EXPECT_EQ(t->m_aiTarget == g, inside);
    }
    cTangoScene s;
    cObjTango* t = s.Tango(cVector3(10, 0, 10));
    cObjTango* deadA = s.Tango(cVector3(9, 0, 15));
    cObjTango* deadB = s.Tango(cVector3(12, 0, 16));
    ASSERT_TRUE(t && deadA && deadB);
    deadA->m_bDead = deadB->m_bDead = 1;
    t->Look(30.0f);
    EXPECT_TRUE(t->m_nConditions & COND_SEE_DEAD);
    EXPECT_FALSE(t->m_nConditions & COND_SEE_PROTECTEE);
    // The later body of the seen list wins.
    cObjEntity* last = nullptr;
    for (int i = 0; i < t->m_nSeenEntities; ++i)
        if (t->m_seenEntities[i]->m_bDead)
            last = t->m_seenEntities[i];
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(t->m_vInvestigatePos.x, Gun(last).x);
    EXPECT_EQ(t->m_vInvestigatePos.z, Gun(last).z);
}

// The investigation tasks: the remembered place becomes the point target; the last task starts
// the 20 s cool-down, which the update counts down; while it is not negative a schedule's mask
// loses the dead-body bit.
TEST(Tango, InvestigationTasksAndCoolDown)
{
    cTangoScene s;
    cObjTango* t = s.Tango(cVector3(10, 0, 10));
    ASSERT_NE(t, nullptr);
    t->m_vInvestigatePos.Set(12, 1, 18);
    Task set{TASK_SET_INVESTIGATE_TARGET, 0};
    t->StartTask(&set);
    EXPECT_EQ(t->m_nTaskStatus, TASKSTATE_COMPLETED);
    EXPECT_EQ(t->m_aiTarget, &t->m_pointTarget);
    EXPECT_EQ(t->m_pointTarget.m_pos.z, 18.0f);
    Task timeout{TASK_SET_INVESTIGATE_TIMEOUT, 0};
    t->StartTask(&timeout);
    EXPECT_EQ(t->m_nTaskStatus, TASKSTATE_COMPLETED);
    EXPECT_EQ(t->m_fInvestigateTimeOut, 20.0f);
    t->Update(0.5f);
    EXPECT_FLOAT_EQ(t->m_fInvestigateTimeOut, 19.5f);
    Task harass{TASK_HARASS, 0};
    t->StartTask(&harass);
    EXPECT_EQ(t->m_nTaskStatus, TASKSTATE_RUNNING);

    t->OnScheduleChange(1, 0xffffffffu);
    EXPECT_EQ(t->m_interruptMask, 0xffffffffu & ~uint32_t(COND_SEE_DEAD));
    t->m_fInvestigateTimeOut = 0.0f;
    t->OnScheduleChange(1, 0x5au);
    EXPECT_EQ(t->m_interruptMask, 0x4au);
    t->m_fInvestigateTimeOut = -0.25f;
    t->m_interruptMask = 0x5au;
    t->OnScheduleChange(1, 0x5au);
    EXPECT_EQ(t->m_interruptMask, 0x5au);
    t->Update(0.5f); // only counted down while above 0
    EXPECT_EQ(t->m_fInvestigateTimeOut, -0.25f);
}

// The alarm: the strictly nearest alarm node in sight becomes the target (a plain node and a
// node behind the wall do not count), and sounding it releases only the node: "Enabled by
// trigger" cleared, "Block here" turned into the released mark. Without a node or a target the
// tasks fail.
TEST(Tango, AlarmTargetAndRelease)
{
    cTangoScene s;
    cObjTango* t = s.Tango(cVector3(10, 0, 10));
    ASSERT_NE(t, nullptr);
    Task set{TASK_SET_ALARM_TARGET, 0};
    Task sound{TASK_SOUND_ALARM, 0};
    t->Look(30.0f);
    t->StartTask(&set);
    EXPECT_EQ(t->m_nTaskStatus, TASKSTATE_FAILED);
    t->StartTask(&sound);
    EXPECT_EQ(t->m_nTaskStatus, TASKSTATE_FAILED);

    auto node = [&](const cVector3& p, const char* properties)
    {
        return dynamic_cast<cObjHintNode*>(
            s.m_scene.Spawn("info_hintnode", p, {{"properties", properties}}));
    };
    // Nodes float a unit above the floor, clear of it for the lines of sight.
    cObjHintNode* plainNear = node(cVector3(10, 1, 12), "0");
    cObjHintNode* far = node(cVector3(12, 1, 17), "14");
    cObjHintNode* nearer = node(cVector3(8, 1, 15), "14");
    cObjHintNode* hidden = node(cVector3(10, 1, 24), "14");
    ASSERT_TRUE(plainNear && far && nearer && hidden);
    ASSERT_EQ(nearer->m_nProperties,
              HINTNODE_ALARM | HINTNODE_ENABLED_BY_TRIGGER | HINTNODE_BLOCK_HERE);
    t->Look(30.0f);
    t->StartTask(&set);
    EXPECT_EQ(t->m_nTaskStatus, TASKSTATE_COMPLETED);
    EXPECT_EQ(t->m_aiTarget, nearer);
    t->StartTask(&sound);
    EXPECT_EQ(t->m_nTaskStatus, TASKSTATE_COMPLETED);
    EXPECT_EQ(nearer->m_nProperties, HINTNODE_ALARM | HINTNODE_RELEASED);
    EXPECT_EQ(far->m_nProperties,
              HINTNODE_ALARM | HINTNODE_ENABLED_BY_TRIGGER | HINTNODE_BLOCK_HERE);
    EXPECT_EQ(hidden->m_nProperties, far->m_nProperties);
}

// Aim and reaction by skill: the spread times 5, 3 or 1 and the look interval times 4, 2 or 1;
// the hearing range is the base's.
TEST(Tango, TuningBySkill)
{
    cTangoScene s;
    cObjBaseAI* base = s.m_scene.SpawnAs<cObjBaseAI>("obj_baseai", cVector3(10, 0, 10));
    ASSERT_NE(base, nullptr);
    const cVector3 aim(10, 1, 20);
    const float spread = base->GetGunSpread(aim);
    const float reaction = base->GetReactionTime();
    const struct
    {
        int skill;
        float spread, reaction;
    } cases[] = {{1, 5, 4}, {2, 3, 2}, {3, 1, 1}, {7, 1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.skill);
        cObjTango* t = s.Tango(cVector3(10, 0, 10), {{"skill level", std::to_string(c.skill)}});
        ASSERT_NE(t, nullptr);
        t->m_pos = base->m_pos;
        EXPECT_FLOAT_EQ(t->GetGunSpread(aim), spread * c.spread);
        EXPECT_FLOAT_EQ(t->GetReactionTime(), reaction * c.reaction);
        EXPECT_EQ(t->GetListenRange(), base->GetListenRange());
    }
}

// A dead target is dropped before the choice; a failed schedule clears the engaged memory.
TEST(Tango, LetsGoOfTheDeadAndForgetsEngagementOnFailure)
{
    cTangoScene s;
    cObjTango* t = s.Tango(cVector3(10, 0, 10));
    cObjPlayer* player = s.Player(cVector3(10, 0, 16));
    ASSERT_TRUE(t && player);
    const int refs = player->m_refCount;
    t->SetTarget(player);
    t->Preschedule();
    EXPECT_EQ(t->m_aiTarget, player);
    player->m_bDead = 1;
    t->Preschedule();
    EXPECT_EQ(t->m_aiTarget, nullptr);
    EXPECT_EQ(player->m_refCount, refs);
    t->m_nMemory = MEMORY_ENGAGED | MEMORY_FOLLOWING;
    t->OnScheduleFail(38, 31);
    EXPECT_EQ(t->m_nMemory, uint32_t(MEMORY_FOLLOWING));
}

// Thinking on its own in the scene's frames: an idle tango that the player shoots turns to
// combat in that frame's think, commits to "Take damage and attack" and counts among the
// attacking tangos once it fires.
TEST(Tango, HurtByThePlayerItFightsBack)
{
    cTangoScene s;
    cObjTango* t =
        s.Tango(cVector3(10, 0, 10), {{"weapon to arm", "2"}, {"ammo", "30"}, {"properties", "1"}});
    cObjPlayer* player = s.Player(cVector3(10, 0, 16));
    ASSERT_TRUE(t && player);
    t->m_bDisabled = 0;
    s.m_scene.Frames(30, kTangoDt);
    EXPECT_EQ(t->m_nMonsterState, MONSTERSTATE_IDLE);
    EXPECT_EQ(t->m_nMemory & MEMORY_ENGAGED, 0u);
    t->Hurt(5.0f, player, player, Gun(t), cVector3(0, 0, -1), 1);
    s.m_scene.Frame(kTangoDt);
    EXPECT_EQ(t->m_nMonsterState, MONSTERSTATE_COMBAT);
    EXPECT_EQ(t->m_nScheduleCode, 35);
    EXPECT_NE(t->m_nMemory & MEMORY_ENGAGED, 0u);
    EXPECT_EQ(t->m_nFailSchedule, 31);
    EXPECT_EQ(t->m_fStress, 3.0f); // a novice left with 95
}

// The class-definition script declares the tango under the AI base with its editor data and its
// two choice keys, choices in their declared order.
TEST(Tango, ClassDefinitionBlock)
{
    cTangoScene s;
    // Each class is written once a run: this run's script writes them all again.
    for (cEntityClassKeys* keys :
         {&cObjEntity::s_classKeys, &cObjEntityModel::s_classKeys, &cObjCharacter::s_classKeys,
          &cObjBaseAI::s_classKeys, &cObjTango::s_classKeys})
        keys->m_written = 0;
    zrtest::TempDir dir;
    const std::string path = dir.File("ai.lua");
    ASSERT_EQ(WriteClassDefinitionScript(path.c_str()), 1);
    const std::string text = zrtest::ReadFileText(path);
    const size_t at = text.find("-- keys for 'cObjTango'\n");
    ASSERT_NE(at, std::string::npos);
    const std::string block =
        "-- keys for 'cObjTango'\n"
        "id = create_class(\"obj_tango\", {1.20, 3.60, 1.20, -1.20, -3.60, -1.20}, {255, 0, 0}, "
        "\"Tango AI\", \"obj_baseai\",\n"
        "\t2, \"model,health,placement radius,presence options,probability of presence,related "
        "entity name,target,target_name,weapon to arm,ammo,skill level,type,use when "
        "die,flashlight,properties,weapon secondary,ammo secondary\")\n"
        "\tdeclare_choice_property(id, \"type\", \"Tango type\", 1,\n"
        "\t\t\t1, \"Wanderer\",\n\t\t\t2, \"Guard\",\n\t\t\t3, \"Assasin\",\n"
        "\t\t\t5, \"Snipper\",\n\t\t\t4, \"Harasser\")\n"
        "\tdeclare_choice_property(id, \"skill level\", \"Skill level\", 1,\n"
        "\t\t\t1, \"Novice\",\n\t\t\t2, \"Medium\",\n\t\t\t3, \"Expert\")\n";
    EXPECT_EQ(text.substr(at, block.size()), block);
    EXPECT_LT(text.find("-- keys for 'cObjBaseAI'"), at);
}

// A living protectee in sight raises its condition at the look; a dead one is a dead body.
TEST(Tango, LookMarksALivingProtectee)
{
    for (const bool dead : {false, true})
    {
        SCOPED_TRACE(dead);
        cTangoScene s;
        cObjTango* t = s.Tango(cVector3(10, 0, 10));
        ASSERT_NE(t, nullptr);
        static constexpr const char* kTraceName = "LookMarksALivingProtectee";
        cObjCivilian* p = SNEW cLookProtectee;
        p->m_pos = cVector3(11, 0, 16);
        ASSERT_GE(s.m_scene.m_manager.AddEntity(p), 0);
        p->Spawn();
        p->m_bDisabled = 1;
        p->UpdateAABB();
        s.m_scene.m_tree.UpdateEntity(p);
        ASSERT_TRUE(p->IsEntityKindOf("obj_protectee"));
        p->m_bDead = dead ? 1 : 0;
        t->Look(30.0f);
        EXPECT_EQ((t->m_nConditions & COND_SEE_PROTECTEE) != 0, !dead);
        EXPECT_EQ((t->m_nConditions & COND_SEE_DEAD) != 0, dead);
    }
}
