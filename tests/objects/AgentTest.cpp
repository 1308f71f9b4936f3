// The squad agent on a built level: its class and name, the schedule tables, the schedule and
// state choice against a model written from the rules, the interrupt additions, the commands
// with their refusals, the grenade switch, joining the team, the team's events, use and hurt,
// and the radio voices played through the sound interface on the recording driver.
#include "ObjectsTestSupport.h"
#include "RecordingDriver.h"
#include "SoundMaker.h"
#include "game/server/QVServer.h"
#include "objects/ai/ObjAgent.h"
#include "objects/ai/ObjProtectee.h"
#include "objects/ai/ObjTeam.h"
#include "objects/weapon/EntityWeapon.h"
#include "platform/Crt.h"
#include "platform/Time.h"
#include "sound/QVSoundInterface.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace objtest;

namespace
{
// A room 40 x 40 with a wall across it at z 20.
const char* const kWallRoom = "room 0 0 0 4000 512 4000\ncrate 0 0 1990 4000 512 2010\n"
                              "no sky\nno light\nvis none\n";

using A = cObjAgent;

// The team's references go back when the test's team ends.
class cReleasedTeam : public cObjTeam
{
public:
    cReleasedTeam() : cObjTeam(nullptr) {}
    ~cReleasedTeam() override { InternalRelease(); }
};

// An agent in the walled room, with no game server and no sound interface around it (the
// radio's texts and voices go nowhere), restored afterwards.
class cAgentScene
{
public:
    cAgentScene()
        : m_scene((RegisterObjectTestClasses(), kWallRoom)), m_savedServer(g_server),
          m_savedSound(g_soundInterface)
    {
        g_server = nullptr;
        g_soundInterface = nullptr;
        A::s_bStaticSightReported = 0;
        m_agent = Agent(cVector3(10, 0, 10));
    }
    ~cAgentScene()
    {
        g_server = m_savedServer;
        g_soundInterface = m_savedSound;
    }
    cObjAgent* Agent(const cVector3& pos,
                     const std::vector<std::pair<std::string, std::string>>& keys = {})
    {
        return m_scene.SpawnAs<cObjAgent>("obj_agent", pos, keys);
    }
    // A character of the relationship class.
    cObjCharacter* Person(const cVector3& pos, int monsterClass)
    {
        auto* c = m_scene.SpawnAs<cObjCharacter>("obj_character", pos);
        if (c)
            c->m_nMonsterClass = monsterClass;
        return c;
    }

    cScene m_scene;
    cObjAgent* m_agent = nullptr;

private:
    cQVServer* m_savedServer;
    cQVSoundInterface* m_savedSound;
};

std::string Voice(const cObjAgent* a)
{
    if (!a->m_bRadioPending)
        return "";
    const char* slash = strrchr(a->m_szRadioSound, '\\');
    return slash ? slash + 1 : a->m_szRadioSound;
}
} // namespace

// The class: registered under its script name on the AI base, an agent of the relationship
// table, static and commandless until told otherwise; its map name becomes its radio name, cut
// at 127 characters.
TEST(Agent, ClassAndName)
{
    cAgentScene s;
    cObjAgent* a = s.m_agent;
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetReplicator()->m_className, "cObjAgent");
    EXPECT_TRUE(a->IsEntityKindOf("obj_baseai"));
    EXPECT_TRUE(a->IsEntityKindOf("obj_character"));
    EXPECT_EQ(a->m_nMonsterClass, 5);
    EXPECT_EQ(a->m_nAgentType, AGENT_STATIC);
    EXPECT_EQ(a->m_nCommand, -1);
    EXPECT_EQ(a->m_nTeamIndex, -1);
    EXPECT_EQ(a->m_pTeam, nullptr);

    for (const auto& [key, expected] :
         std::vector<std::pair<std::string, std::string>>{{"Barlow", "Barlow"},
                                                          {std::string(127, 'k'), std::string(127, 'k')},
                                                          {std::string(128, 'q'), std::string(127, 'q')},
                                                          {std::string(1000, 'r'), std::string(127, 'r')}})
    {
        cObjAgent* named = s.Agent(cVector3(5, 0, 5), {{"name", key}});
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(std::string(named->m_szName), expected) << key.size();
    }
}

// The agent's schedules by code, with the interrupt masks the rules give them; every other code
// is the base's.
TEST(Agent, ScheduleTables)
{
    cAgentScene s;
    const struct
    {
        int code;
        const char* name;
        int tasks;
        uint32_t mask;
    } cases[] = {
        {31, "Agent Idle", 7, 0x1200e2c2}, {32, "Follow Protectee Point Position", 2, 0x120002c0},
        {33, "Follow Protectee Middle Position", 2, 0x120002c0},
        {34, "Follow Protectee Rear Position", 2, 0x120002c0},
        {35, "Agent Watch Direction", 9, 0x2c8}, {36, "Watch Person", 3, 0x2c8},
        {37, "Attack Person", 7, 0x2c0}, {38, "Stop Fire", 3, 0x120002c0},
        {39, "Join Team", 4, 0x2c0}, {40, "Agent Take Cover", 7, 0x2c0},
        {41, "Shadow Person", 2, 0x2c8}, {42, "Go To Point", 4, 0x120042c8},
        {43, "Follow Person", 3, 0x12004248}, {44, "Report Status", 1, 0x280},
        {45, "Follow Player", 3, 0x120042c8}, {46, "Wait Here", 2, 0x120002c0},
        {47, "Use Sensor", 14, 0x2c0}, {48, "Static Agent Idle", 7, 0xe2d8},
        {49, "Warn Spoted Enemy", 4, 0x2c0}, {5, "Attack Current Target", 7, 0x0}};
    for (const auto& c : cases)
    {
        const Schedule* schedule = s.m_agent->GetScheduleById(c.code);
        ASSERT_NE(schedule, nullptr) << c.code;
        EXPECT_STREQ(schedule->name, c.name) << c.code;
        EXPECT_EQ(schedule->count, c.tasks) << c.code;
        if (c.code >= 31)
        {
            EXPECT_EQ(schedule->interruptMask, c.mask) << c.code;
        }
        EXPECT_EQ(s.m_agent->m_nScheduleCode, c.code);
    }
    // The sensor sweep turns and comes back to where it started, then scans the crowd.
    const Schedule* sensor = s.m_agent->GetScheduleById(47);
    float turned = 0.0f;
    for (int i = 0; i < sensor->count; ++i)
        if (sensor->tasks[i].id == TASK_ROTATE)
            turned += sensor->tasks[i].param;
    EXPECT_EQ(turned, 0.0f);
    EXPECT_EQ(sensor->tasks[sensor->count - 1].id, A::TASK_SCAN_CROWD);
}

// Every schedule but the three attacks is ended by a new command or an attack on the player or
// the protectee, dying included.
TEST(Agent, InterruptAdditions)
{
    cAgentScene s;
    const uint32_t added = A::COND_NEW_COMMAND | A::COND_PLAYER_ATTACKED | A::COND_PROTECTEE_ATTACKED;
    for (int code = 1; code <= 49; ++code)
    {
        const Schedule* schedule = s.m_agent->GetScheduleById(code);
        const uint32_t own = schedule->interruptMask;
        s.m_agent->ChangeSchedule(schedule);
        const bool attack = code == 3 || code == 4 || code == 5;
        EXPECT_EQ(s.m_agent->m_interruptMask, attack ? own : (own | added)) << code;
    }
}

namespace
{
// One generated situation for the schedule choice.
struct tChoice
{
    int state, type, command;
    uint32_t conditions, memory;
    int target, inflictor, spotted, protecteeAttacker, playerAttacker; // 0 none, 1 foe, 2 friend
    int hitReported;
};

// What the rules choose, written from them: the schedule code, the memory after, whether "I'm
// hit" is reported now, and the damage inflictor after (0 unchanged, 3 the protectee's attacker,
// 4 the player's).
struct tChosen
{
    int code;
    uint32_t memory;
    int reported;
    int inflictor;
    bool operator==(const tChosen&) const = default;
};

int CommandSchedule(int command, int type)
{
    static const std::map<int, int> plain = {{1, 35}, {2, 36}, {4, 37},  {5, 38},  {6, 39},
                                             {8, 40}, {9, 41}, {10, 42}, {11, 43}, {12, 46},
                                             {13, 44}, {14, 47}, {15, 25}, {16, 26}, {17, 27}};
    if (command == 7)
    {
        static const int carryOn[] = {0, 32, 33, 34, 45, 48};
        return type >= 1 && type <= 5 ? carryOn[type] : 0;
    }
    const auto it = plain.find(command);
    return it == plain.end() ? 0 : it->second;
}

tChosen Model(const tChoice& c)
{
    tChosen out{0, c.memory, 0, 0};
    uint32_t& m = out.memory;
    const uint32_t k = c.conditions;
    if (c.state == MONSTERSTATE_DEAD)
    {
        out.code = 8;
        m |= 0x200; // the base's death memory
        return out;
    }
    if (c.state != 1 && c.state != 3 && c.state != 4)
    {
        out.code = 31;
        return out;
    }
    // Unarmed agents always have ammunition; the standing wait order holds fire.
    const bool canFire = !((m & A::MEMORY_COMMAND) && c.command == 12);
    if (m & A::MEMORY_ATTACKING)
    {
        if (c.target == 1 && canFire)
        {
            out.code = 5;
            return out;
        }
        m &= ~A::MEMORY_ATTACKING;
    }
    if (k & COND_HURT)
    {
        if (!c.hitReported && c.type != 5)
            out.reported = 1;
        if (c.inflictor == 1 && canFire)
        {
            m |= A::MEMORY_ATTACKING;
            out.code = 3;
        }
        else
            out.code = 7;
        return out;
    }
    if (k & A::COND_NEW_COMMAND)
    {
        if ((out.code = CommandSchedule(c.command, c.type)))
            return out;
    }
    else if (c.type != 5)
    {
        if ((k & A::COND_PROTECTEE_ATTACKED) && c.protecteeAttacker == 1 && canFire)
        {
            out.inflictor = 3;
            m |= A::MEMORY_ATTACKING;
            out.code = 3;
            return out;
        }
        if ((k & A::COND_PLAYER_ATTACKED) && c.playerAttacker == 1 && canFire)
        {
            out.inflictor = 4;
            m |= A::MEMORY_ATTACKING;
            out.code = 3;
            return out;
        }
        if ((k & (COND_SEE_ARMED_ENEMY | COND_ENEMY_FIRING)) && c.spotted == 1 && canFire)
        {
            m |= A::MEMORY_ATTACKING;
            out.code = 4;
            return out;
        }
        if (k & COND_HEAR_WEAPON)
        {
            out.code = 12;
            return out;
        }
    }
    if ((m & A::MEMORY_COMMAND) && (out.code = CommandSchedule(c.command, c.type)))
        return out;
    if (c.type >= 1 && c.type <= 4)
    {
        // The formation agents' common choice asks neither desirability nor fire.
        if (k & COND_SEE_ARMED_ENEMY)
            out.code = 4;
        else if ((k & A::COND_PROTECTEE_ATTACKED) && c.protecteeAttacker)
        {
            out.inflictor = 3;
            out.code = 3;
        }
        else if ((k & A::COND_PLAYER_ATTACKED) && c.playerAttacker)
        {
            out.inflictor = 4;
            out.code = 3;
        }
        else
            out.code = c.type == 1 ? 32 : c.type == 2 ? 33 : c.type == 3 ? 34 : 31;
        return out;
    }
    if (c.type == 5)
    {
        if (k & COND_SEE_ARMED_ENEMY)
        {
            if (!(k & COND_SEE_PLAYER))
                out.code = 48;
            else if (m & A::MEMORY_WARNED) // unarmed: no arming first
                out.code = 49;
            else
                out.code = 4;
            return out;
        }
        m &= ~A::MEMORY_WARNED;
        out.code = (k & COND_HEAR_MOVE) ? 11 : (k & COND_HEAR_WEAPON) ? 16 : 48;
        return out;
    }
    out.code = 31;
    return out;
}
} // namespace

// The schedule choice of generated situations (states, types, commands, condition and memory
// words, foes and friends in every slot) matches the model of the rules, with the memory after,
// the hit report and the damage inflictor taken over from the team.
TEST(Agent, ScheduleChoiceMatchesTheRules)
{
    cAgentScene s;
    cObjAgent* a = s.m_agent;
    ASSERT_NE(a, nullptr);
    cReleasedTeam team;
    ASSERT_EQ(team.AddAgent(a, AGENT_DYNAMIC, 7, "Barlow"), 1);
    // Foes and friends for every slot: tangos and civilians by relationship class.
    cObjCharacter* foe[5];
    cObjCharacter* friendly[5];
    for (int i = 0; i < 5; ++i)
    {
        foe[i] = s.Person(cVector3(2.0f + i, 0, 30), 4);
        friendly[i] = s.Person(cVector3(2.0f + i, 0, 35), 2);
        ASSERT_TRUE(foe[i] && friendly[i]);
        ASSERT_EQ(a->IsDesirableTarget(foe[i]), 1);
        ASSERT_EQ(a->IsDesirableTarget(friendly[i]), 0);
    }
    auto pick = [&](int slot, int kind) -> cObjEntity*
    { return kind == 1 ? foe[slot] : kind == 2 ? friendly[slot] : nullptr; };

    const uint32_t condBits[] = {COND_SEE_ARMED_ENEMY, COND_SEE_PLAYER,     COND_HURT,
                                 COND_ENEMY_FIRING,    COND_HEAR_MOVE,      COND_HEAR_WEAPON,
                                 A::COND_NEW_COMMAND,  A::COND_PLAYER_ATTACKED,
                                 A::COND_PROTECTEE_ATTACKED};
    const uint32_t memBits[] = {A::MEMORY_ATTACKING, A::MEMORY_COMMAND, A::MEMORY_WARNED};
    std::mt19937 random(62);
    int mismatches = 0;
    std::map<int, int> seenCodes;
    for (int n = 0; n < 6000 && mismatches < 10; ++n)
    {
        tChoice c{};
        c.state = int(random() % 6);
        c.type = 1 + int(random() % 6);
        c.command = int(random() % 19) - 1;
        for (uint32_t bit : condBits)
            if (random() % 3 == 0)
                c.conditions |= bit;
        for (uint32_t bit : memBits)
            if (random() % 3 == 0)
                c.memory |= bit;
        c.target = int(random() % 3);
        c.inflictor = int(random() % 3);
        c.spotted = int(random() % 3);
        c.protecteeAttacker = int(random() % 3);
        c.playerAttacker = int(random() % 3);
        c.hitReported = int(random() % 2);

        a->m_nMonsterState = c.state;
        a->m_nAgentType = c.type;
        a->m_nCommand = c.command;
        a->m_nConditions = c.conditions;
        a->m_nMemory = c.memory;
        a->m_bHitReported = c.hitReported;
        a->ResetTarget();
        if (cObjEntity* e = pick(0, c.target))
            a->SetTarget(e);
        a->ClearDamageInflictor();
        if (cObjEntity* e = pick(1, c.inflictor))
            a->SetDamageInflictor(e);
        a->ClearSpotedTarget();
        if (cObjEntity* e = pick(2, c.spotted))
            a->SetSpotedTarget(e);
        team.ClearProtecteeAttacker();
        if (cObjEntity* e = pick(3, c.protecteeAttacker))
        {
            e->AddRef();
            team.m_pProtecteeAttacker = e;
        }
        team.ClearPlayerAttacker();
        if (cObjEntity* e = pick(4, c.playerAttacker))
            team.SetPlayerAttacker(e);
        cObjEntity* inflictorBefore = a->m_pDamageInflictor;

        const Schedule* chosen = a->GetSchedule();
        const tChosen expected = Model(c);
        ASSERT_NE(chosen, nullptr);
        const int reported = a->m_bHitReported && !c.hitReported ? 1 : 0;
        int inflictor = a->m_pDamageInflictor == inflictorBefore ? 0
                        : a->m_pDamageInflictor == pick(3, c.protecteeAttacker) ? 3
                        : a->m_pDamageInflictor == pick(4, c.playerAttacker)    ? 4
                                                                                : -1;
        if (expected.inflictor && a->m_pDamageInflictor == pick(expected.inflictor, 1) &&
            inflictorBefore == a->m_pDamageInflictor)
            inflictor = expected.inflictor; // already the one
        const tChosen got{a->m_nScheduleCode, a->m_nMemory, reported, inflictor};
        ++seenCodes[got.code];
        if (!(got == expected))
        {
            ++mismatches;
            ADD_FAILURE() << "case " << n << ": state " << c.state << " type " << c.type
                          << " command " << c.command << std::hex << " conditions 0x"
                          << c.conditions << " memory 0x" << c.memory << std::dec << " slots "
                          << c.target << c.inflictor << c.spotted << c.protecteeAttacker
                          << c.playerAttacker << " reported " << c.hitReported << ": got "
                          << got.code << "/0x" << std::hex << got.memory << std::dec << "/"
                          << got.reported << "/" << got.inflictor << ", want " << expected.code
                          << "/0x" << std::hex << expected.memory << std::dec << "/"
                          << expected.reported << "/" << expected.inflictor;
        }
        // The hurt report is voiced: "im hit.wav" plays at once, so nothing waits.
        if (got.reported)
        {
            EXPECT_EQ(a->m_bRadioPending, 0);
        }
    }
    // The generation reaches every choice the rules can make.
    for (int code : {3, 4, 5, 7, 8, 11, 12, 16, 25, 26, 27, 31, 32, 33, 34, 35, 36, 37,
                     38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49})
        EXPECT_GT(seenCodes[code], 0) << code;
}

// A static agent that sees an armed enemy together with the player arms first when it holds a
// weapon.
TEST(Agent, StaticAgentArmsFirst)
{
    cAgentScene s;
    cObjAgent* a = s.m_agent;
    a->m_nMonsterState = MONSTERSTATE_IDLE;
    a->m_nConditions = COND_SEE_ARMED_ENEMY | COND_SEE_PLAYER;
    a->m_nMemory = A::MEMORY_WARNED;
    ASSERT_EQ(a->HasWeaponArmed(), 0);
    a->GetSchedule();
    EXPECT_EQ(a->m_nScheduleCode, 49);
    a->m_nMemory = 0;
    a->GetSchedule();
    EXPECT_EQ(a->m_nScheduleCode, 4);
    ASSERT_NE(a->SwitchFiringWeapon(), 0) << "the agent spawns with a knife";
    ASSERT_EQ(a->HasWeaponArmed(), 1);
    a->m_nMemory = A::MEMORY_WARNED;
    a->GetSchedule();
    EXPECT_EQ(a->m_nScheduleCode, 2);
    EXPECT_EQ(a->m_nMemory, A::MEMORY_WARNED);
}

// The state choice: none becomes idle, a hurt idle agent fights, a fight without a target or
// with the calm memory calms down; the dead stay dead.
TEST(Agent, StateChoice)
{
    cAgentScene s;
    cObjAgent* a = s.m_agent;
    cObjCharacter* foe = s.Person(cVector3(5, 0, 15), 4);
    const struct
    {
        int state;
        uint32_t conditions, memory;
        bool target;
        int ideal;
    } cases[] = {
        {MONSTERSTATE_NONE, 0, 0, false, MONSTERSTATE_IDLE},
        {MONSTERSTATE_IDLE, 0, 0, true, -1},
        {MONSTERSTATE_IDLE, COND_SEE_ARMED_ENEMY | COND_SEE_ENEMY, 0, true, -1},
        {MONSTERSTATE_IDLE, COND_HURT, 0, false, MONSTERSTATE_COMBAT},
        {MONSTERSTATE_ALERT, 0, 0, true, MONSTERSTATE_COMBAT},
        {MONSTERSTATE_COMBAT, 0, 0, true, MONSTERSTATE_COMBAT},
        {MONSTERSTATE_COMBAT, 0, 0, false, MONSTERSTATE_IDLE},
        {MONSTERSTATE_ALERT, 0, MEMORY_CALM, true, MONSTERSTATE_IDLE},
        {MONSTERSTATE_DEAD, COND_HURT, 0, true, -1},
    };
    for (const auto& c : cases)
    {
        a->m_nMonsterState = c.state;
        a->m_nIdealMonsterState = -1;
        a->m_nConditions = c.conditions;
        a->m_nMemory = c.memory;
        a->ResetTarget();
        if (c.target)
            a->SetTarget(foe);
        a->GetNewState();
        EXPECT_EQ(a->m_nIdealMonsterState, c.ideal) << c.state << " " << c.conditions;
    }
}

// The commands: code, new-command condition, standing order, person, point, voice and answer;
// the refusals say "cant comply" and leave the old code, dropping the standing order.
TEST(Agent, Commands)
{
    cAgentScene s;
    cObjAgent* a = s.m_agent;
    cObjCharacter* tango = s.Person(cVector3(14, 0, 14), 4);
    cObjCharacter* deadTango = s.Person(cVector3(15, 0, 14), 4);
    deadTango->m_bDead = 1;
    cObjEntity* civilian = s.m_scene.Spawn("obj_character", cVector3(16, 0, 14));
    cObjAgent* other = s.Agent(cVector3(12, 0, 12));
    cObjEntity* waypoint = s.m_scene.Spawn("info_hintnode", cVector3(12, 0, 16));
    const cVector3 seen(10, 1.5f, 15), hidden(10, 1.5f, 30);
    ASSERT_TRUE(tango && civilian && other);

    enum Op
    {
        WATCH_DIR, WATCH_PERSON, SNIPE, ATTACK, STOP_FIRE, JOIN, CARRY_ON, TAKE_COVER, SHADOW,
        GO, FOLLOW, WAIT, REPORT, SENSOR
    };
    const struct
    {
        Op op;
        cObjEntity* person;
        cVector3 point;
        bool standingBefore;
        int answer, command;
        bool isNew, standing;
        cObjEntity* personAfter;
        const char* voice;
    } cases[] = {
        {WATCH_DIR, nullptr, seen, false, 1, 1, true, true, nullptr, "roger.wav"},
        {WATCH_DIR, nullptr, hidden, true, 0, 99, false, false, nullptr, "cant comply.wav"},
        {WATCH_PERSON, tango, {}, false, 1, 2, true, true, tango, "roger.wav"},
        {SNIPE, nullptr, seen, false, 1, 3, true, true, nullptr, ""},
        {ATTACK, tango, {}, true, 1, 4, true, false, tango, "roger.wav"},
        {ATTACK, nullptr, {}, true, 1, 99, false, false, nullptr, "cant comply.wav"},
        {ATTACK, deadTango, {}, true, 1, 99, false, false, nullptr, "cant comply.wav"},
        {ATTACK, other, {}, true, 1, 99, false, false, nullptr, "cant comply.wav"},
        {ATTACK, waypoint, {}, true, 1, 99, false, false, nullptr, "cant comply.wav"},
        {STOP_FIRE, nullptr, {}, true, 1, 5, true, false, nullptr, "roger.wav"},
        {JOIN, nullptr, {}, true, 1, 6, true, false, nullptr, ""},
        {CARRY_ON, nullptr, {}, true, 1, 7, true, false, nullptr, ""},
        {TAKE_COVER, nullptr, {}, true, 1, 8, true, false, nullptr, ""},
        {SHADOW, tango, {}, true, 1, 9, true, true, tango, "roger.wav"},
        {GO, nullptr, seen, true, 1, 10, true, false, nullptr, "roger.wav"},
        {FOLLOW, tango, {}, false, 1, 11, true, true, tango, "roger.wav"},
        {FOLLOW, waypoint, {}, true, 1, 99, false, false, nullptr, "cant comply.wav"},
        {FOLLOW, nullptr, {}, true, 1, 99, false, false, nullptr, "cant comply.wav"},
        {WAIT, nullptr, {}, false, 1, 12, true, true, nullptr, "roger.wav"},
        {REPORT, nullptr, {}, false, 1, 99, false, false, nullptr, "all clear.wav"},
        {SENSOR, nullptr, {}, true, 1, 14, true, true, nullptr, ""},
    };
    // The civilian of this test is a plain character: refusing one is the civilian kind's.
    (void)civilian;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(int(c.op)) + " " + std::to_string(c.command));
        a->m_nCommand = 99;
        a->m_nConditions = 0;
        a->m_nMemory = c.standingBefore ? A::MEMORY_COMMAND : 0;
        a->ClearPerson();
        a->m_bRadioPending = 0;
        a->m_vPoint = cVector3(-1, -1, -1);
        int answer = -1;
        switch (c.op)
        {
        case WATCH_DIR: answer = a->WatchDirection(c.point); break;
        case WATCH_PERSON: answer = a->WatchPerson(c.person); break;
        case SNIPE: answer = a->Snipe(c.point); break;
        case ATTACK: answer = a->AttackPerson(c.person); break;
        case STOP_FIRE: answer = a->StopFire(); break;
        case JOIN: answer = a->JoinTeam(); break;
        case CARRY_ON: answer = a->CarryOn(); break;
        case TAKE_COVER: answer = a->TakeCover(); break;
        case SHADOW: answer = a->ShadowPerson(c.person); break;
        case GO: answer = a->GoToPoint(c.point); break;
        case FOLLOW: answer = a->FollowPerson(c.person); break;
        case WAIT: answer = a->WaitHere(); break;
        case REPORT: answer = a->ReportStatus(); break;
        case SENSOR: answer = a->UseSensor(); break;
        }
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(a->m_nCommand, c.command);
        EXPECT_EQ((a->m_nConditions & A::COND_NEW_COMMAND) != 0, c.isNew);
        const bool standing = (a->m_nMemory & A::MEMORY_COMMAND) != 0;
        // Commands that neither keep nor drop leave the standing order as it was.
        const bool untouched = c.op == SHADOW || c.op == SENSOR || c.op == REPORT;
        EXPECT_EQ(standing, untouched ? c.standingBefore : c.standing);
        EXPECT_EQ(a->GetPerson(), c.personAfter);
        EXPECT_EQ(Voice(a), c.voice);
        const bool pointed = c.op == SNIPE || c.op == GO || (c.op == WATCH_DIR && c.answer == 1);
        if (pointed)
        {
            EXPECT_EQ(a->m_vPoint.z, c.point.z);
        }
        else
        {
            EXPECT_EQ(a->m_vPoint.z, -1.0f);
        }
    }

    // The schedule of each command.
    const struct
    {
        int command, type, schedule;
    } schedules[] = {{1, 4, 35}, {2, 4, 36}, {3, 4, 0},  {4, 4, 37},  {5, 4, 38}, {6, 4, 39},
                     {7, 1, 32}, {7, 2, 33}, {7, 3, 34}, {7, 4, 45},  {7, 5, 48}, {7, 6, 0},
                     {8, 4, 40}, {9, 4, 41}, {10, 4, 42}, {11, 4, 43}, {12, 4, 46}, {13, 4, 44},
                     {14, 4, 47}, {15, 4, 25}, {16, 4, 26}, {17, 4, 27}, {-1, 4, 0}, {18, 4, 0}};
    for (const auto& c : schedules)
    {
        a->m_nCommand = c.command;
        a->m_nAgentType = c.type;
        a->m_nFailSchedule = 0;
        EXPECT_EQ(a->GetCommand(), c.schedule) << c.command << " " << c.type;
        EXPECT_EQ(a->m_nFailSchedule, c.command == 8 ? 40 : 0);
    }
}

// Throwing: the kind picks the command; a carried grenade with rounds takes the order, anything
// else answers "I'm out of that" (the code stays, no new command); the answer is always 0.
TEST(Agent, ThrowGrenade)
{
    cAgentScene s;
    cObjAgent* a = s.m_agent;
    const cVector3 point(12, 0, 15);
    const struct
    {
        int kind;
        int command;
        const char* voice;
    } without[] = {{1, 15, "cant comply.wav"}, {2, 17, "cant comply.wav"},
                   {3, 16, "cant comply.wav"}, {4, 99, "cant comply.wav"},
                   {0, 99, "cant comply.wav"}};
    for (const auto& c : without)
    {
        a->m_nCommand = 99;
        a->m_nConditions = 0;
        a->m_nMemory = A::MEMORY_COMMAND;
        EXPECT_EQ(a->ThrowGrenade(point, c.kind), 0);
        EXPECT_EQ(a->m_nCommand, c.command) << c.kind;
        EXPECT_EQ(a->m_nConditions & A::COND_NEW_COMMAND, 0u) << c.kind;
        EXPECT_EQ(a->m_nMemory & A::MEMORY_COMMAND, 0u) << c.kind;
        EXPECT_EQ(Voice(a), c.voice) << c.kind;
    }
    cObjEntityItem* grenade = s.m_scene.MakeItem("weapon_grenade");
    ASSERT_NE(grenade, nullptr);
    auto* weapon = dynamic_cast<cObjEntityWeapon*>(grenade);
    ASSERT_NE(weapon, nullptr);
    a->AddItem(grenade, 1);
    weapon->SetAmmo(2, 1);
    a->m_nConditions = 0;
    EXPECT_EQ(a->ThrowGrenade(point, 3), 0);
    EXPECT_EQ(a->m_nCommand, 16);
    EXPECT_NE(a->m_nConditions & A::COND_NEW_COMMAND, 0u);
    EXPECT_EQ(Voice(a), "roger.wav");
    EXPECT_EQ(a->m_vPoint.x, point.x);
    // The grenade is no flashbang.
    a->m_nConditions = 0;
    EXPECT_EQ(a->ThrowGrenade(point, 1), 0);
    EXPECT_EQ(a->m_nConditions & A::COND_NEW_COMMAND, 0u);
    EXPECT_EQ(Voice(a), "cant comply.wav");
    // An empty grenade weapon is none.
    weapon->SetAmmo(0, 1);
    a->m_nConditions = 0;
    EXPECT_EQ(a->ThrowGrenade(point, 3), 0);
    EXPECT_EQ(a->m_nConditions & A::COND_NEW_COMMAND, 0u);

    // The switch task: the kind's command, and a carried item past the first slot switches and
    // completes; an unknown kind or a missing item fails.
    weapon->SetAmmo(2, 1);
    const int index = a->SeekItem("weapon_grenade", 0);
    ASSERT_GT(index, 0) << "the knife comes first";
    const struct
    {
        float param;
        int command, status;
    } switches[] = {{3.0f, 16, TASKSTATE_COMPLETED},
                    {1.0f, 15, TASKSTATE_FAILED},
                    {2.0f, 17, TASKSTATE_FAILED},
                    {5.0f, 99, TASKSTATE_FAILED}};
    for (const auto& c : switches)
    {
        Task task{TASK_SWITCH_GRENADE, c.param};
        a->m_nCommand = 99;
        a->StartTask(&task);
        EXPECT_EQ(a->m_nCommand, c.command) << c.param;
        EXPECT_EQ(a->m_nTaskStatus, c.status) << c.param;
    }
}

// Joining the team needs a team of fewer than three agents; the player target needs its player;
// the person target needs a person.
TEST(Agent, TeamTasks)
{
    cAgentScene s;
    cObjAgent* a = s.m_agent;
    Task join{A::TASK_JOIN_TEAM, 0.0f};
    a->StartTask(&join);
    EXPECT_EQ(a->m_nTaskStatus, TASKSTATE_FAILED) << "no team";

    cReleasedTeam team;
    std::vector<cObjAgent*> others;
    for (int i = 0; i < 3; ++i)
        others.push_back(s.Agent(cVector3(2.0f + i, 0, 5)));
    ASSERT_EQ(team.AddAgent(others[0], AGENT_DYNAMIC, 1, "One"), 1);
    ASSERT_EQ(team.AddAgent(others[1], AGENT_DYNAMIC, 2, "Two"), 1);
    // The agent knows its team (it may be told to join it) without being in its table yet.
    a->m_pTeam = &team;
    a->m_nId = 12;
    snprintf(a->m_szName, sizeof a->m_szName, "Ketter");
    a->StartTask(&join);
    EXPECT_EQ(a->m_nTaskStatus, TASKSTATE_COMPLETED);
    ASSERT_EQ(team.GetAgentCount(), 3);
    EXPECT_EQ(team.GetAgent(2), a);
    EXPECT_EQ(a->m_nAgentType, AGENT_DYNAMIC);
    EXPECT_EQ(a->m_nTeamIndex, 2);
    EXPECT_STREQ(a->m_szName, "Ketter");
    others[2]->m_pTeam = &team;
    others[2]->StartTask(&join);
    EXPECT_EQ(others[2]->m_nTaskStatus, TASKSTATE_FAILED) << "three agents already";
    EXPECT_EQ(team.GetAgentCount(), 3);

    Task player{A::TASK_SET_PLAYER_TARGET, 0.0f};
    a->StartTask(&player);
    EXPECT_EQ(a->m_nTaskStatus, TASKSTATE_FAILED);
    cObjPlayer* p = s.m_scene.SpawnAs<cObjPlayer>("obj_player", cVector3(20, 0, 5));
    team.SetPlayer(p);
    a->StartTask(&player);
    EXPECT_EQ(a->m_nTaskStatus, TASKSTATE_COMPLETED);
    EXPECT_EQ(a->m_aiTarget, p);

    Task person{A::TASK_SET_PERSON_TARGET, 0.0f};
    a->ClearPerson();
    a->StartTask(&person);
    EXPECT_EQ(a->m_nTaskStatus, TASKSTATE_FAILED);
    a->SetPerson(others[0]);
    a->StartTask(&person);
    EXPECT_EQ(a->m_nTaskStatus, TASKSTATE_COMPLETED);
    EXPECT_EQ(a->m_aiTarget, others[0]);
    // Formation places without a protectee: nothing to follow, and done.
    Task place{A::TASK_SET_POINT_POSITION_TARGET, 0.0f};
    a->StartTask(&place);
    EXPECT_EQ(a->m_nTaskStatus, TASKSTATE_COMPLETED);
    EXPECT_EQ(a->m_aiTarget, others[0]);
}

// The team's words of the frame become the agent's conditions: a protectee attack with its
// attacker, a player attack by anything but an agent and only when the agent is not hurt itself;
// a dead person is let go.
TEST(Agent, TeamEventsBecomeConditions)
{
    cAgentScene s;
    cObjAgent* a = s.m_agent;
    cObjCharacter* tango = s.Person(cVector3(14, 0, 14), 4);
    cObjAgent* other = s.Agent(cVector3(12, 0, 12));
    cReleasedTeam team;
    team.AddAgent(a, AGENT_DYNAMIC, 1, "A");
    const uint32_t both = A::COND_PLAYER_ATTACKED | A::COND_PROTECTEE_ATTACKED;
    const struct
    {
        uint32_t playerEvents, protecteeEvents;
        cObjEntity* playerAttacker;
        cObjEntity* protecteeAttacker;
        uint32_t before, expected;
    } cases[] = {
        {cObjTeam::kPlayerAttacked, 0, tango, nullptr, 0, A::COND_PLAYER_ATTACKED},
        {cObjTeam::kPlayerAttacked, 0, other, nullptr, 0, 0},
        {cObjTeam::kPlayerAttacked, 0, nullptr, nullptr, 0, 0},
        {cObjTeam::kPlayerAttacked, 0, tango, nullptr, COND_HURT, COND_HURT},
        {0, 0, tango, tango, 0, 0},
        {0, cObjTeam::kProtecteeAttacked, nullptr, tango, 0, A::COND_PROTECTEE_ATTACKED},
        {0, cObjTeam::kProtecteeAttacked, nullptr, other, COND_HURT,
         COND_HURT | A::COND_PROTECTEE_ATTACKED},
        {0, cObjTeam::kProtecteeAttacked, nullptr, nullptr, 0, 0},
        {cObjTeam::kPlayerAttacked, cObjTeam::kProtecteeAttacked, tango, tango, 0, both},
    };
    for (const auto& c : cases)
    {
        team.ClearPlayerAttacker();
        team.ClearProtecteeAttacker();
        if (c.playerAttacker)
            team.SetPlayerAttacker(c.playerAttacker);
        if (c.protecteeAttacker)
        {
            c.protecteeAttacker->AddRef();
            team.m_pProtecteeAttacker = c.protecteeAttacker;
        }
        team.m_nPlayerEvents = c.playerEvents;
        team.m_nProtecteeEvents = c.protecteeEvents;
        a->m_nConditions = c.before;
        a->Preschedule();
        EXPECT_EQ(a->m_nConditions, c.expected) << &c - cases;
    }
    // Without a team nothing is raised.
    team.m_nPlayerEvents = cObjTeam::kPlayerAttacked;
    team.SetPlayerAttacker(tango);
    other->m_nConditions = 0;
    other->Preschedule();
    EXPECT_EQ(other->m_nConditions, 0u);

    const int refs = tango->m_refCount;
    a->SetPerson(tango);
    EXPECT_EQ(tango->m_refCount, refs + 1);
    a->SetPerson(tango);
    EXPECT_EQ(tango->m_refCount, refs + 1);
    a->Preschedule();
    EXPECT_EQ(a->GetPerson(), tango);
    tango->m_bDead = 1;
    a->Preschedule();
    EXPECT_EQ(a->GetPerson(), nullptr);
    EXPECT_EQ(tango->m_refCount, refs);
}

namespace
{
uint32_t g_now = 0;
uint32_t FakeTicks()
{
    return g_now;
}
} // namespace

// Using an agent toggles between following the user and waiting, at most once in 2000 ms on the
// tick clock (its wrap included); a dead agent or a user that is no character only makes it a
// hint walker; no user, nothing.
TEST(Agent, UseTogglesFollowAndWait)
{
    cAgentScene s;
    cObjAgent* a = s.m_agent;
    cObjPlayer* p = s.m_scene.SpawnAs<cObjPlayer>("obj_player", cVector3(12, 0, 12));
    cObjEntity* waypoint = s.m_scene.Spawn("info_hintnode", cVector3(12, 0, 16));
    ASSERT_TRUE(p && waypoint);
    SetTickSource(FakeTicks);
    a->m_bHintWalker = 0;
    a->Use(1, nullptr);
    EXPECT_EQ(a->m_bHintWalker, 0);
    a->Use(1, waypoint);
    EXPECT_EQ(a->m_bHintWalker, 1);
    EXPECT_EQ(a->m_nCommand, -1);

    // Across the wrap of the clock.
    const struct
    {
        uint32_t now;
        int command;
    } steps[] = {{0xFFFFFA00u, 11}, {0x000001CFu, 11}, {0x000001D0u, 12},
                 {0x000001D0u + 1999, 12}, {0x000001D0u + 2000, 11}};
    for (const auto& step : steps)
    {
        g_now = step.now;
        a->Use(1, p);
        EXPECT_EQ(a->m_nCommand, step.command) << std::hex << step.now;
        EXPECT_EQ(a->m_pUserEntity, step.command == 11 ? p : nullptr) << std::hex << step.now;
    }
    EXPECT_EQ(a->GetPerson(), p);
    a->m_bDead = 1;
    g_now += 10000;
    a->Use(1, p);
    EXPECT_EQ(a->m_nCommand, 11) << "a dead agent is not commanded";
    SetTickSource(nullptr);
}

// The player's hits count, and from the third on the player is a desirable target; an agent's
// shot does no damage and is not counted.
TEST(Agent, HurtByThePlayerAndByAgents)
{
    cAgentScene s;
    cObjAgent* a = s.m_agent;
    cObjPlayer* p = s.m_scene.SpawnAs<cObjPlayer>("obj_player", cVector3(12, 0, 12));
    cObjAgent* other = s.Agent(cVector3(12, 0, 14));
    const cVector3 dir(0, 0, 1);
    a->m_health = a->m_baseHealth = 1000.0f;
    for (int hit = 1; hit <= 3; ++hit)
    {
        EXPECT_EQ(a->IsDesirableTarget(p), 0) << hit;
        const float before = a->m_health;
        a->Hurt(1.0f, p, p, a->m_pos, dir, 1);
        EXPECT_EQ(a->m_nPlayerHits, hit);
        EXPECT_LT(a->m_health, before);
    }
    EXPECT_EQ(a->IsDesirableTarget(p), 1);
    const float before = a->m_health;
    a->m_nConditions = 0;
    a->Hurt(50.0f, other, other, a->m_pos, dir, 1);
    EXPECT_EQ(a->m_health, before);
    EXPECT_EQ(a->m_nPlayerHits, 3);
    EXPECT_EQ(a->m_nConditions & COND_HURT, 0u);
}

namespace
{
// The game's sound interface on the recording driver; which files played, in order.
class cRadioScope
{
public:
    cRadioScope()
    {
        SetSndDriverFactory(RecordingFactory);
        g_recordingFailKind = 0;
        m_sound = std::make_unique<cQVSoundInterface>();
        EXPECT_EQ(m_sound->Init(nullptr), 1);
        EXPECT_EQ(m_sound->UseDriver(1, 0, 44100), 1);
        g_soundInterface = m_sound.get();
    }
    ~cRadioScope()
    {
        g_soundInterface = nullptr;
        m_sound.reset();
        SetSndDriverFactory(nullptr);
    }
    // The files the driver was told to play since the last call.
    std::vector<std::string> Played()
    {
        // The application refreshes the sound once a frame: that starts what was asked.
        m_sound->Refresh3d();
        std::vector<std::string> out;
        cRecordingDriver* d = cRecordingDriver::s_last;
        if (!d)
            return out;
        int made = 0;
        for (const std::string& call : d->m_calls)
            made += call.rfind("NewSound(", 0) == 0 || call.rfind("NewStreamingSound(", 0) == 0;
        int handle = d->m_nextHandle - made;
        for (const std::string& call : d->m_calls)
        {
            if (call.rfind("NewSound(", 0) == 0)
                m_names[handle++] = call.substr(9, call.find(',') - 9);
            else if (call.rfind("NewStreamingSound(", 0) == 0)
                ++handle;
            else if (call.rfind("Play(", 0) == 0)
            {
                const int played = atoi(call.c_str() + 5);
                out.push_back(m_names.count(played) ? m_names[played] : "?");
            }
        }
        d->Clear();
        return out;
    }

private:
    std::unique_ptr<cQVSoundInterface> m_sound;
    std::map<int, std::string> m_names;
};
} // namespace

// The voices: "im hit.wav" plays at once, the others after 0.5 + r seconds ("all clear.wav"
// 1 + r / 2), r the next rand / 32767; a second order within the delay replaces the waiting
// file, any other code cancels it; a woman speaks from the "f" folder; a static agent says "bad
// guys in sight" once in the program's run.
TEST(Agent, RadioVoices)
{
    cAgentScene s;
    cRadioScope radio;
    cObjAgent* a = s.m_agent;
    a->m_nAgentType = AGENT_DYNAMIC;
    a->m_nSex = 1;
    radio.Played();

    a->PlaySound(A::RADIO_IM_HIT);
    EXPECT_EQ(radio.Played(), std::vector<std::string>{"sound\\radio\\m\\im hit.wav"});
    EXPECT_EQ(a->m_bRadioPending, 0);

    // The delay of the next draw, stepped in frames of 0.1 s.
    auto delayOf = [](float r, int code) { return code == 13 ? 1.0f + 0.5f * r : 0.5f + r; };
    for (int code : {17, 13, 18, 19, 20, 15, 16})
    {
        srand(1000 + code);
        const float r = float(rand()) / 32767.0f;
        srand(1000 + code);
        a->PlaySound(code);
        const float delay = delayOf(r, code);
        EXPECT_NEAR(a->m_fRadioDelay, delay, 1e-6f) << code;
        int frames = 0;
        while (radio.Played().empty() && frames < 40)
        {
            a->Update(0.1f);
            ++frames;
        }
        // Played in the frame where the delay left reaches 0.
        int expected = 0;
        for (float left = delay; left > 0.0f; ++expected)
            left -= 0.1f;
        EXPECT_EQ(frames, expected) << code;
        EXPECT_GE(delay, code == 13 ? 1.0f : 0.5f);
        EXPECT_LE(delay, 1.5f);
    }

    // A second order in the delay: only the second file plays; another code cancels.
    a->PlaySound(A::RADIO_ROGER);
    a->Update(0.1f);
    a->PlaySound(A::RADIO_CANT_COMPLY);
    for (int i = 0; i < 20; ++i)
        a->Update(0.1f);
    EXPECT_EQ(radio.Played(), std::vector<std::string>{"sound\\radio\\m\\cant comply.wav"});
    a->PlaySound(A::RADIO_ROGER);
    a->PlaySound(3);
    for (int i = 0; i < 20; ++i)
        a->Update(0.1f);
    EXPECT_TRUE(radio.Played().empty());

    a->m_nSex = 2;
    a->PlaySound(A::RADIO_TASK_DONE);
    for (int i = 0; i < 20; ++i)
        a->Update(0.1f);
    EXPECT_EQ(radio.Played(), std::vector<std::string>{"sound\\radio\\f\\task done.wav"});

    // "Bad guys in sight": every time for a squad agent, once for all static agents.
    cObjAgent* b = s.Agent(cVector3(4, 0, 4));
    a->m_nSex = 1;
    b->m_nSex = 1;
    std::vector<std::string> played;
    for (cObjAgent* speaker : {a, a, b, s.m_agent, b})
    {
        speaker->m_nAgentType = speaker == b ? AGENT_STATIC : AGENT_POINT;
        speaker->PlaySound(A::RADIO_BAD_GUYS_IN_SIGHT);
        for (int i = 0; i < 20; ++i)
        {
            speaker->Update(0.1f);
            for (const std::string& file : radio.Played())
                played.push_back(file);
        }
    }
    EXPECT_EQ(played, std::vector<std::string>(4, "sound\\radio\\m\\bad guys in sight.wav"));
    EXPECT_EQ(A::s_bStaticSightReported, 1);
}

// Every voice file an agent asks for, of a man and of a woman, is one the sound maker makes for
// the demo data (the path resolver matches names without regard to case).
TEST(Agent, RadioFilesAreInTheDemoData)
{
    cAgentScene s;
    cObjAgent* a = s.m_agent;
    a->m_nAgentType = AGENT_DYNAMIC;
    std::vector<std::string> made;
    for (const tMadeFile& file : soundmake::RadioSounds())
    {
        std::string name = file.m_name;
        for (char& c : name)
            c = char(tolower(static_cast<unsigned char>(c)));
        made.push_back(name);
    }
    int asked = 0;
    for (int sex : {1, 2})
        for (int code = A::RADIO_ALL_CLEAR; code < A::RADIO_IM_HIT; ++code)
        {
            a->m_nSex = sex;
            a->PlaySound(code);
            ASSERT_EQ(a->m_bRadioPending, 1) << code;
            std::string path = a->m_szRadioSound;
            for (char& c : path)
                c = char(tolower(static_cast<unsigned char>(c)));
            EXPECT_NE(std::find(made.begin(), made.end(), path), made.end()) << path;
            ++asked;
        }
    EXPECT_EQ(asked, 16);
    EXPECT_EQ(made.size(), 18u);
}

// The class-definition blocks of the agent and the protectee: script name, editor box, colour,
// description and parent, as the level editor reads them.
TEST(Agent, ClassDefinitionBlocks)
{
    RegisterObjectTestClasses();
    const struct
    {
        cEntityClassKeys* keys;
        const char* line;
    } cases[] = {
        {&cObjAgent::s_classKeys, "id = create_class(\"obj_agent\", {1.20, 3.60, 1.20, -1.20, "
                                  "-3.60, -1.20}, {255, 0, 255}, \"Agent AI\", \"obj_baseai\","},
        {&cObjProtectee::s_classKeys,
         "id = create_class(\"obj_protectee\", {1.20, 3.60, 1.20, -1.20, -3.60, -1.20}, {0, 0, "
         "255}, \"Protectee AI\", \"obj_civilian\","},
    };
    for (const auto& c : cases)
    {
        FILE* file = tmpfile();
        ASSERT_NE(file, nullptr);
        WriteClassBlock(file, *c.keys);
        rewind(file);
        std::string text;
        char buffer[512];
        while (fgets(buffer, sizeof buffer, file))
            text += buffer;
        fclose(file);
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
    }
}

// A squad agent strafes with a chance of 12.5 per cent per difficulty step and no base chance:
// never at difficulty 0, against the draw rand() * 100 / 32767 otherwise.
TEST(Agent, StrafeChance)
{
    cAgentScene s;
    cObjAgent* a = s.m_agent;
    for (int difficulty = 0; difficulty <= 3; ++difficulty)
    {
        a->m_nDifficulty = difficulty;
        int strafes = 0, expected = 0;
        srand(62);
        for (int i = 0; i < 400; ++i)
            expected += float(rand()) * 100.0f / 32767.0f < 12.5f * float(difficulty) ? 1 : 0;
        srand(62);
        for (int i = 0; i < 400; ++i)
            strafes += a->ShouldStrafe();
        EXPECT_EQ(strafes, expected) << difficulty;
        if (difficulty == 0)
        {
            EXPECT_EQ(strafes, 0);
        }
        else
        {
            // About an eighth of the draws per step, far from the base's half and more.
            EXPECT_GT(strafes, 400 * difficulty / 8 - 40) << difficulty;
            EXPECT_LT(strafes, 400 * difficulty / 8 + 40) << difficulty;
        }
    }
}
