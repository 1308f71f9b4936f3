// The protectee on a built level: its markers around it at any yaw, its commands and their
// schedules against a model of the rules, the crouch toggle, its use, its hurt with the
// protection switch, its tasks and the push, the attack it reports to the team and the agents'
// answer, and the markers outliving it in the agents that follow them.
#include "ObjectsTestSupport.h"
#include "model/ModelData.h"
#include "objects/ObjectVars.h"
#include "objects/ai/ObjAgent.h"
#include "objects/ai/ObjProtectee.h"
#include "objects/ai/ObjTeam.h"
#include "platform/Crt.h"
#include "platform/Time.h"
#include "support/GameTestSupport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <tuple>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace objtest;

namespace
{
const char* const kProtecteeRoom = "room 0 0 0 4000 512 4000\nno sky\nno light\nvis none\n";

using P = cObjProtectee;

class cReleasedTeam : public cObjTeam
{
public:
    explicit cReleasedTeam(cObjManager* manager) : cObjTeam(manager) {}
    ~cReleasedTeam() override { InternalRelease(); }
};

class cProtecteeScene
{
public:
    cProtecteeScene() : m_scene((RegisterObjectTestClasses(), kProtecteeRoom))
    {
        m_protectee = m_scene.SpawnAs<cObjProtectee>("obj_protectee", cVector3(20, 0, 20));
    }
    cObjCharacter* Person(const cVector3& pos, int monsterClass)
    {
        auto* c = m_scene.SpawnAs<cObjCharacter>("obj_character", pos);
        if (c)
            c->m_nMonsterClass = monsterClass;
        return c;
    }
    cScene m_scene;
    cObjProtectee* m_protectee = nullptr;
};

std::string Text(const cVector3& v)
{
    char text[96];
    snprintf(text, sizeof text, "(%.4f %.4f %.4f)", v.x, v.y, v.z);
    return text;
}
} // namespace

// The class: a civilian of the protectee's relationship class, named by its map name.
TEST(Protectee, ClassAndName)
{
    cProtecteeScene s;
    cObjProtectee* p = s.m_protectee;
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->GetReplicator()->m_className, "cObjProtectee");
    EXPECT_TRUE(p->IsEntityKindOf("obj_civilian"));
    EXPECT_EQ(p->m_nMonsterClass, 3);
    EXPECT_EQ(p->m_nCommand, 0);
    EXPECT_STREQ(p->m_szName, "Zelt");
    ASSERT_TRUE(p->m_pPointMarker && p->m_pMiddleMarker && p->m_pRearMarker);
    for (const auto& [key, size] :
         std::vector<std::pair<std::string, size_t>>{{"Amrein", 6}, {std::string(127, 'a'), 127},
                                                     {std::string(128, 'b'), 127},
                                                     {std::string(1000, 'c'), 127}})
    {
        auto* named =
            s.m_scene.SpawnAs<cObjProtectee>("obj_protectee", cVector3(5, 0, 5), {{"name", key}});
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(std::string(named->m_szName), key.substr(0, size));
    }
}

// The markers stand at the gun position plus the point (0, 0, 4), middle (2, 0, -2) and rear
// (0, 0, -4) offsets turned by the yaw, computed here in double precision; they follow each
// update, and the team places formation agents on the same spots.
TEST(Protectee, MarkersFollowTheYaw)
{
    cProtecteeScene s;
    cObjProtectee* p = s.m_protectee;
    const double offsets[3][3] = {{0, 0, 4}, {2, 0, -2}, {0, 0, -4}};
    for (float yaw : {0.0f, 90.0f, 180.0f, 270.0f, 33.0f})
    {
        p->m_angle.y = yaw;
        p->Update(1.0f / 60.0f);
        cVector3 gun;
        p->GetGunPos(gun);
        const double r = double(yaw) * std::numbers::pi / 180.0;
        cObjEntity* markers[3] = {p->m_pPointMarker, p->m_pMiddleMarker, p->m_pRearMarker};
        for (int i = 0; i < 3; ++i)
        {
            const double x = offsets[i][0], z = offsets[i][2];
            EXPECT_NEAR(markers[i]->m_pos.x, gun.x + x * cos(r) + z * sin(r), 1e-4) << yaw << i;
            EXPECT_NEAR(markers[i]->m_pos.y, gun.y, 1e-4) << yaw << i;
            EXPECT_NEAR(markers[i]->m_pos.z, gun.z - x * sin(r) + z * cos(r), 1e-4) << yaw << i;
        }
        // Facing along +x at 90 degrees, the point marker is 4 units ahead.
        if (yaw == 90.0f)
        {
            EXPECT_NEAR(p->m_pPointMarker->m_pos.x, gun.x + 4.0f, 1e-4);
            EXPECT_NEAR(p->m_pPointMarker->m_pos.z, gun.z, 1e-4);
        }
    }
}

// The commands: each starts afresh (the standing memory cleared), raises the command condition
// and records the commanding character; waiting for nobody clears it; a push from a character
// the protectee sees within 2 units is nothing at all.
TEST(Protectee, Commands)
{
    cProtecteeScene s;
    cObjProtectee* p = s.m_protectee;
    cObjCharacter* near = s.Person(cVector3(20, 0, 21), 1);
    cObjCharacter* far = s.Person(cVector3(20, 0, 30), 1);
    cVector3 nearGun, ownGun;
    near->GetGunPos(nearGun);
    p->GetGunPos(ownGun);
    ASSERT_LT(VectorSubtract(nearGun, ownGun).Length(), 2.0f);
    const cVector3 point(3, 0, 4);
    enum
    {
        FOLLOW, MOVE, WAIT, PUSH, CROUCH
    };
    const struct
    {
        int op;
        cObjCharacter* by;
        bool seen;
        int command;
        cObjEntity* agent;
    } cases[] = {{FOLLOW, far, false, 1, far},   {MOVE, far, false, 2, far},
                 {WAIT, far, false, 3, far},     {WAIT, nullptr, false, 3, nullptr},
                 {PUSH, far, false, 4, far},     {PUSH, near, false, 4, near},
                 {PUSH, near, true, 99, nullptr},
                 {CROUCH, near, false, 5, near}};
    for (const auto& c : cases)
    {
        p->m_nCommand = 99;
        p->m_nConditions = 0;
        p->m_nMemory = P::MEMORY_PROTECTEE_COMMAND;
        p->SetCommandAgent(nullptr);
        p->m_vCommandPoint = cVector3(0, 0, 0);
        // Seen or not, as the case says: a character out of the level's links is out of sight.
        if (c.by && c.seen)
            s.m_scene.Relink();
        else if (c.by)
            s.m_scene.m_tree.ClearEntity(c.by);
        ASSERT_EQ(c.by ? p->SeeEntity(c.by) != 0 : false, c.seen);
        switch (c.op)
        {
        case FOLLOW: EXPECT_EQ(p->FollowAgent(c.by), 1); break;
        case MOVE: EXPECT_EQ(p->MoveTo(c.by, point), 1); break;
        case WAIT: EXPECT_EQ(p->WaitHere(c.by), 1); break;
        case PUSH: EXPECT_EQ(p->ApplyForce(c.by), 1); break;
        case CROUCH: EXPECT_EQ(p->CommandCrouch(c.by), 1); break;
        }
        const bool nothing = c.command == 99;
        EXPECT_EQ(p->m_nCommand, c.command) << &c - cases;
        EXPECT_EQ(p->GetCommandAgent(), c.agent) << &c - cases;
        EXPECT_EQ((p->m_nConditions & P::COND_PROTECTEE_COMMAND) != 0, !nothing) << &c - cases;
        EXPECT_EQ((p->m_nMemory & P::MEMORY_PROTECTEE_COMMAND) != 0, nothing) << &c - cases;
        EXPECT_EQ(p->m_vCommandPoint.z, c.op == MOVE ? point.z : 0.0f) << &c - cases;
    }
}

namespace
{
struct tProtecteeChoice
{
    int state;
    uint32_t conditions, memory;
    int command;
    int crouched;
};
} // namespace

// The schedule choice of generated situations matches the rules: in IDLE and PANIC a get-down
// order first, then a new command (standing, but for the push, with its fail schedule), then
// the standing command (the crouch toggle keeping the stance it reached); everything else is the
// civilian's choice, taken on the same situation with the same draws.
TEST(Protectee, ScheduleChoiceMatchesTheRules)
{
    cProtecteeScene s;
    cObjProtectee* p = s.m_protectee;
    std::mt19937 random(143);
    const int states[] = {MONSTERSTATE_NONE,   MONSTERSTATE_IDLE,   MONSTERSTATE_DEAD,
                          MONSTERSTATE_ALERT,  MONSTERSTATE_COMBAT, MONSTERSTATE_PANIC};
    const uint32_t bits[] = {COND_GET_DOWN, P::COND_PROTECTEE_COMMAND, COND_HURT,
                             COND_HEAR_WEAPON, COND_SEE_ARMED_ENEMY, COND_USED};
    int failures = 0;
    std::map<int, int> seen;
    for (int n = 0; n < 3000 && failures < 10; ++n)
    {
        tProtecteeChoice c{};
        c.state = states[random() % 6];
        for (uint32_t bit : bits)
            if (random() % 3 == 0)
                c.conditions |= bit;
        if (random() % 2)
            c.memory |= P::MEMORY_PROTECTEE_COMMAND;
        if (random() % 3 == 0)
            c.memory |= MEMORY_FOLLOWING;
        c.command = int(random() % 7);
        c.crouched = int(random() % 2);
        const float stress = float(random() % 50) / 10.0f;
        const unsigned seed = random();

        auto setUp = [&]
        {
            p->m_nMonsterState = c.state;
            p->m_nConditions = c.conditions;
            p->m_nMemory = c.memory;
            p->m_nCommand = c.command;
            p->m_bCrouch = c.crouched;
            p->m_fStress = stress;
            p->m_nFailSchedule = -5;
            srand(seed);
        };
        // The model.
        int code = 0;
        uint32_t memory = c.memory;
        int fail = -5;
        bool civilian = false;
        const bool own = c.state == MONSTERSTATE_IDLE || c.state == MONSTERSTATE_PANIC;
        const int byCommand[] = {0, 43, 44, 45, 46, 47};
        if (!own)
            civilian = true;
        else if (c.conditions & COND_GET_DOWN)
            code = 14;
        else if (c.conditions & P::COND_PROTECTEE_COMMAND)
        {
            if (c.command != 4)
                memory |= P::MEMORY_PROTECTEE_COMMAND;
            if (c.command >= 1 && c.command <= 5)
                code = fail = byCommand[c.command];
            else
                civilian = true;
        }
        else if (c.memory & P::MEMORY_PROTECTEE_COMMAND)
        {
            if (c.command >= 1 && c.command <= 4)
                code = byCommand[c.command];
            else if (c.command == 5)
                code = c.crouched ? 40 : 42;
            else
                civilian = true;
        }
        else
            civilian = true;
        uint32_t civilianMemory = 0;
        if (civilian)
        {
            // The civilian's choice on the same situation (the memory the rules set first).
            setUp();
            p->m_nMemory = memory;
            code = p->cObjCivilian::GetSchedule() ? p->m_nScheduleCode : -1;
            civilianMemory = p->m_nMemory;
            fail = p->m_nFailSchedule;
        }
        setUp();
        const Schedule* chosen = p->GetSchedule();
        const int got = chosen ? p->m_nScheduleCode : -1;
        ++seen[got];
        const uint32_t wantMemory = civilian ? civilianMemory : memory;
        if (got != code || p->m_nMemory != wantMemory || p->m_nFailSchedule != fail)
        {
            ++failures;
            ADD_FAILURE() << "case " << n << " state " << c.state << std::hex << " conditions 0x"
                          << c.conditions << " memory 0x" << c.memory << std::dec << " command "
                          << c.command << " crouched " << c.crouched << ": got " << got << "/0x"
                          << std::hex << p->m_nMemory << std::dec << "/" << p->m_nFailSchedule
                          << ", want " << code << "/0x" << std::hex << wantMemory << std::dec
                          << "/" << fail;
        }
    }
    for (int code : {14, 40, 42, 43, 44, 45, 46, 47})
        EXPECT_GT(seen[code], 0) << code;
    // The protectee's own codes take the civilian's places.
    EXPECT_STREQ(p->GetScheduleById(43)->name, "Follow Agent");
    EXPECT_STREQ(p->GetScheduleById(44)->name, "Go to Point");
    EXPECT_STREQ(p->GetScheduleById(42)->name, "Uncrouch");
    EXPECT_EQ(p->GetScheduleById(43)->interruptMask, 0x40u);
    EXPECT_EQ(p->GetScheduleById(39)->count, 6);
}

// Every schedule it starts ends on a new command or a get-down order, in place of the
// civilian's additions.
TEST(Protectee, InterruptAdditions)
{
    cProtecteeScene s;
    cObjProtectee* p = s.m_protectee;
    for (int code : {1, 7, 8, 14, 32, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47})
    {
        const Schedule* schedule = p->GetScheduleById(code);
        ASSERT_NE(schedule, nullptr) << code;
        const uint32_t own = schedule->interruptMask;
        p->ChangeSchedule(schedule);
        EXPECT_EQ(p->m_interruptMask, own | P::COND_PROTECTEE_COMMAND | COND_GET_DOWN) << code;
    }
}

// The toggle-crouch command crouches a standing protectee once; while the command stands it
// keeps crouching and does not toggle again.
TEST(Protectee, CrouchToggleKeepsItsStance)
{
    cProtecteeScene s;
    cObjProtectee* p = s.m_protectee;
    cObjCharacter* player = s.Person(cVector3(22, 0, 22), 1);
    p->m_nMonsterState = p->m_nIdealMonsterState = MONSTERSTATE_IDLE;
    ASSERT_EQ(p->m_bCrouch, 0);
    p->CommandCrouch(player);
    std::vector<int> codes;
    for (int frame = 0; frame < 12; ++frame)
    {
        s.m_scene.Frame();
        if (codes.empty() || codes.back() != p->m_nScheduleCode)
            codes.push_back(p->m_nScheduleCode);
    }
    EXPECT_EQ(p->m_bCrouch, 1);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), 47);
    EXPECT_EQ(codes.back(), 40);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 47), 1);
    // The crouch task itself: stand, crouch, toggle.
    for (const auto& [param, from, to] :
         std::vector<std::tuple<float, int, int>>{{0.0f, 1, 0}, {1.0f, 0, 1}, {2.0f, 1, 0},
                                                  {2.0f, 0, 1}, {1.0f, 1, 1}})
    {
        p->Crouch(from);
        ASSERT_EQ(p->m_bCrouch, from);
        Task task{P::TASK_SET_CROUCH, param};
        p->StartTask(&task);
        EXPECT_EQ(p->m_bCrouch, to) << param << " from " << from;
        EXPECT_EQ(p->m_nTaskStatus, TASKSTATE_COMPLETED);
    }
}

namespace
{
uint32_t g_protecteeNow = 0;
uint32_t ProtecteeTicks()
{
    return g_protecteeNow;
}
} // namespace

// Using the protectee toggles between following its user and waiting for it, at most once in
// 2000 ms on its own use time (the civilian's stays untouched).
TEST(Protectee, UseTogglesFollowAndWait)
{
    cProtecteeScene s;
    cObjProtectee* p = s.m_protectee;
    cObjPlayer* player = s.m_scene.SpawnAs<cObjPlayer>("obj_player", cVector3(22, 0, 22));
    ASSERT_NE(player, nullptr);
    SetTickSource(ProtecteeTicks);
    p->Use(1, nullptr);
    EXPECT_EQ(p->m_nCommand, 0);
    const struct
    {
        uint32_t now;
        int command;
    } steps[] = {{0xFFFFFF00u, 1}, {0x000005CFu, 1}, {0x000006D0u, 3}, {0x00000E9Fu, 3},
                 {0x00000EA0u, 1}};
    for (const auto& step : steps)
    {
        g_protecteeNow = step.now;
        p->Use(1, player);
        EXPECT_EQ(p->m_nCommand, step.command) << std::hex << step.now;
        EXPECT_EQ(p->GetCommandAgent(), player);
        EXPECT_EQ(p->m_pUserEntity, step.command == 1 ? player : nullptr);
    }
    EXPECT_EQ(p->cObjCivilian::m_nLastUseTime, 0u);
    EXPECT_EQ(p->m_nLastUseTime, 0x00000EA0u);
    SetTickSource(nullptr);
}

// With the protection switch on, shots leave the protectee's health alone; without it they
// hurt, and killing it counts no civilian against the killer.
TEST(Protectee, HurtAndTheProtectionSwitch)
{
    cProtecteeScene s;
    cObjProtectee* p = s.m_protectee;
    cObjPlayer* player = s.m_scene.SpawnAs<cObjPlayer>("obj_player", cVector3(22, 0, 22));
    const int saved = g_aiProtectProtectee;
    const cVector3 dir(0, 0, 1);
    p->m_health = 50.0f;
    g_aiProtectProtectee = 1;
    p->Hurt(20.0f, player, player, p->m_pos, dir, 1);
    EXPECT_EQ(p->m_health, 50.0f);
    g_aiProtectProtectee = 0;
    p->Hurt(20.0f, player, player, p->m_pos, dir, 1);
    EXPECT_LT(p->m_health, 50.0f);
    const int killed = player->m_nCiviliansKilled;
    p->Hurt(500.0f, player, player, p->m_pos, dir, 1);
    EXPECT_LE(p->m_health, 0.0f);
    EXPECT_EQ(player->m_nCiviliansKilled, killed);
    g_aiProtectProtectee = saved;
}

// The tasks: the commanding character and the command point as targets (the first fails
// without one); the push sends the body away from its target.
TEST(Protectee, TasksAndThePush)
{
    cProtecteeScene s;
    cObjProtectee* p = s.m_protectee;
    cObjCharacter* player = s.Person(cVector3(20, 0, 17), 1);
    s.m_scene.Frames(10);
    Task agentTarget{P::TASK_SET_COMMAND_AGENT_TARGET, 0.0f};
    p->ClearCommandAgent();
    p->StartTask(&agentTarget);
    EXPECT_EQ(p->m_nTaskStatus, TASKSTATE_FAILED);
    p->SetCommandAgent(player);
    p->StartTask(&agentTarget);
    EXPECT_EQ(p->m_nTaskStatus, TASKSTATE_COMPLETED);
    EXPECT_EQ(p->m_aiTarget, player);

    Task pointTarget{P::TASK_SET_COMMAND_POINT_TARGET, 0.0f};
    p->m_vCommandPoint = cVector3(7, 0, 9);
    p->StartTask(&pointTarget);
    EXPECT_EQ(p->m_aiTarget, &p->m_pointTarget);
    EXPECT_EQ(Text(p->m_pointTarget.m_pos), Text(cVector3(7, 0, 9)));

    // The player stands on -z of it: the push goes along +z.
    ASSERT_NE(p->m_physModel, nullptr);
    p->SetTarget(player);
    const cVector3 before = p->m_pos;
    Task push{P::TASK_APPLY_FORCE, 0.0f};
    p->StartTask(&push);
    EXPECT_EQ(p->m_nTaskStatus, TASKSTATE_COMPLETED);
    p->m_bDisabled = 1; // the body alone moves
    s.m_scene.Frames(20);
    EXPECT_GT(p->m_pos.z - before.z, 0.2f);
    EXPECT_NEAR(p->m_pos.x, before.x, 0.5f);
}

// A hurt protectee tells the team its living attacker; formation agents answer by attacking it,
// and the event lives for the frame only.
TEST(Protectee, AnAttackReachesTheFormationAgents)
{
    cProtecteeScene s;
    cObjProtectee* p = s.m_protectee;
    cObjCharacter* tango = s.Person(cVector3(30, 0, 30), 4);
    cReleasedTeam team(&s.m_scene.m_manager);
    ASSERT_EQ(team.GetProtectee(), p);
    EXPECT_EQ(p->m_pTeam, &team);
    auto* agent = s.m_scene.SpawnAs<cObjAgent>("obj_agent", cVector3(10, 0, 10));
    ASSERT_NE(agent, nullptr);
    team.AddAgent(agent, AGENT_POINT, 11, "Barlow");

    const cVector3 dir(0, 0, 1);
    p->m_health = p->m_baseHealth = 1000.0f;
    p->Hurt(5.0f, tango, tango, p->m_pos, dir, 1);
    EXPECT_EQ(p->GetAttacker(), tango);
    p->Preschedule();
    EXPECT_EQ(team.GetProtecteeAttacker(), tango);
    EXPECT_EQ(team.m_nProtecteeEvents, cObjTeam::kProtecteeAttacked);

    agent->m_nMonsterState = MONSTERSTATE_IDLE;
    agent->m_nConditions = 0;
    agent->Preschedule();
    ASSERT_NE(agent->m_nConditions & cObjAgent::COND_PROTECTEE_ATTACKED, 0u);
    agent->GetSchedule();
    EXPECT_EQ(agent->m_nScheduleCode, 3);
    EXPECT_EQ(agent->m_pDamageInflictor, tango);
    team.ClearEvents();
    agent->m_nConditions = 0;
    agent->Preschedule();
    EXPECT_EQ(agent->m_nConditions & cObjAgent::COND_PROTECTEE_ATTACKED, 0u);

    // A dead attacker is no attacker; a dead commander is let go.
    tango->m_bDead = 1;
    EXPECT_EQ(p->GetAttacker(), nullptr);
    p->SetCommandAgent(tango);
    p->Preschedule();
    EXPECT_EQ(p->GetCommandAgent(), nullptr);
}

// The protectee goes first while three formation agents follow its markers: the markers live on
// in the agents that hold them, the agents run on and are released without touching freed
// memory, and every marker is deleted once, with its last holder.
TEST(Protectee, MarkersOutliveTheProtectee)
{
    cProtecteeScene s;
    cObjProtectee* p = s.m_protectee;
    std::vector<cObjAgent*> agents;
    {
        cReleasedTeam team(&s.m_scene.m_manager);
        for (int type : {AGENT_POINT, AGENT_MIDDLE, AGENT_REAR})
        {
            auto* a = s.m_scene.SpawnAs<cObjAgent>("obj_agent", cVector3(12.0f + type, 0, 12));
            ASSERT_NE(a, nullptr);
            team.AddAgent(a, type, 10 + type, "A");
            agents.push_back(a);
        }
        s.m_scene.Frames(30);
        EXPECT_EQ(agents[0]->m_aiTarget, p->m_pPointMarker);
        EXPECT_EQ(agents[1]->m_aiTarget, p->m_pMiddleMarker);
        EXPECT_EQ(agents[2]->m_aiTarget, p->m_pRearMarker);
    }
    // The team is gone: the agents are of no team and keep following what they hold.
    for (cObjAgent* a : agents)
        EXPECT_EQ(a->m_pTeam, nullptr);
    // Each marker is held by the protectee and by its agent.
    cObjEntity* markers[3] = {p->m_pPointMarker, p->m_pMiddleMarker, p->m_pRearMarker};
    for (cObjEntity* marker : markers)
        EXPECT_EQ(marker->m_refCount, 2);
    // The protectee goes: removed from the scene and released; its markers live on.
    p->m_flags |= kEntityFlagRemove;
    s.m_scene.Frame();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(agents[i]->m_aiTarget, markers[i]);
        EXPECT_EQ(markers[i]->m_refCount, 1);
    }
    s.m_scene.Frames(10);
    // The last holder lets go: the three markers are deleted, nothing else.
    const int deletedBefore = cObjEntity::s_deletedCount;
    for (cObjAgent* a : agents)
        a->ResetTarget();
    EXPECT_EQ(cObjEntity::s_deletedCount, deletedBefore + 3);
}

// A protectee whose model file is missing (a level script naming a model the data lacks) says so
// in the log and goes on without a model: it places its markers, follows its user, updates, is
// hurt and dies, with no crash and nothing left behind.
TEST(Protectee, WithoutAModelItStillWorks)
{
    cScene scene((RegisterObjectTestClasses(), kProtecteeRoom));
    std::filesystem::remove(scene.m_files.Path() + "/objects/models/m005/model.model");
    scene.m_files.Rescan();
    // The script cache may hold the file from an earlier scene: emptied, as a new game leaves it.
    DoneModelCache();
    InitModelCache();
    gametest::cLogLines log;
    // The "model" key names the row plus 1: m005.
    auto* p = scene.SpawnAs<cObjProtectee>("obj_protectee", cVector3(20, 0, 20),
                                           {{"model", "5"}, {"name", "Amrein"}});
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(log.Has("model 'objects/models/m005/model.model' could not be loaded"))
        << log.Lines().size();
    EXPECT_EQ(p->m_model, nullptr);
    EXPECT_STREQ(p->m_szName, "Amrein");
    auto* player = scene.SpawnAs<cObjPlayer>("obj_player", cVector3(22, 0, 24));
    ASSERT_NE(player, nullptr);
    p->Use(1, player);
    EXPECT_EQ(p->m_nCommand, P::PCMD_FOLLOW);
    scene.Frames(60);
    EXPECT_NE(p->m_pSchedule, nullptr);
    // The markers stand around it as with a model.
    cVector3 gun;
    p->GetGunPos(gun);
    const double r = double(p->m_angle.y) * std::numbers::pi / 180.0;
    EXPECT_NEAR(p->m_pPointMarker->m_pos.x, gun.x + 4.0 * sin(r), 1e-3);
    EXPECT_NEAR(p->m_pPointMarker->m_pos.z, gun.z + 4.0 * cos(r), 1e-3);
    EXPECT_NEAR(p->m_pRearMarker->m_pos.x, gun.x - 4.0 * sin(r), 1e-3);
    // Drawn without a renderer: nothing.
    p->Draw();
    // Killed (the protection switch off), it dies and the frames run on.
    const int saved = g_aiProtectProtectee;
    g_aiProtectProtectee = 0;
    const cVector3 dir(0, 0, 1);
    p->Hurt(p->m_health + 10.0f, player, player, p->m_pos, dir, 1);
    g_aiProtectProtectee = saved;
    EXPECT_LE(p->m_health, 0.0f);
    scene.Frames(60);
    EXPECT_TRUE(p->m_bDead);
}
