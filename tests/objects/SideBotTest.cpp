// The side bots of a team game on the real server: their class data and kinds, one leader per
// side from construction on (a tango bot never touches the agent bots' leader), the lead handed
// on when a bot of the side dies or leaves, the target choice by team and by what others aim at,
// and the walk to the leader: stop within 15 units in sight, re-plan every 2 s, take over a bot
// leader's target.
#include "GridLevel.h"
#include "LevelBuilder.h"
#include "entity/ObjManager.h"
#include "foundation/console/Console.h"
#include "foundation/debug/Memory.h"
#include "game/GameFlags.h"
#include "game/server/QVServer.h"
#include "objects/GameRecords.h"
#include "objects/ObjectVars.h"
#include "objects/ai/ObjAgentBot.h"
#include "objects/ai/ObjTango.h"
#include "objects/level/SpawnPoint.h"
#include "physics/PhysicsObject.h"
#include "render/Font.h"
#include "support/GameTestSupport.h"
#include "world/path/PathGrid.h"
#include "world/path/PathGridBuilder.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace gametest;

namespace
{
// A big room (x 0 to 40) and a second one behind a wall (x 42 to 62), in world units.
const char* const kSideRooms = "room 0 0 0 4000 512 4000\nroom 4200 0 0 6200 512 4000\n"
                               "contents 2 1\nno sky\nno light\nvis none\n";

// The settings a test changes, put back after it.
class cSideScope
{
public:
    cSideScope()
        : m_single(g_singlePlayer), m_disable(g_aiDisable), m_skill(cObjBot::GetSkillLevel()),
          m_server(g_server)
    {
        RegisterGameTestClasses();
        g_singlePlayer = 0;
        cObjBot::SetSkillLevel(0.5f);
        // A test starts a frame of its own: the path searches an earlier one spent are not its.
        cPathGrid::ResetSearchBudget();
    }
    ~cSideScope()
    {
        g_singlePlayer = m_single;
        g_aiDisable = m_disable;
        cObjBot::SetSkillLevel(m_skill);
        g_server = m_server;
    }

private:
    int m_single;
    int m_disable;
    float m_skill;
    cQVServer* m_server;
};

// A team game on the two rooms with spawn points of both teams in the big room.
class cSideGame
{
public:
    bool Start()
    {
        // The level with a path grid over both floors, as the level tools make it.
        const std::vector<uint8_t> bytes = objtest::BuildGridLevel(kSideRooms);
        if (bytes.empty())
            return false;
        m_home.Write("Bsp\\sides.bsp", bytes);
        g_server = &m_h.m_server;
        if (!m_h.Listen(8, nullptr, 0) || m_h.m_server.StartGame("sides") != 1)
            return false;
        tServerTestAccess::SetGameKind(m_h.m_server, 3);
        for (int i = 0; i < 3; ++i)
        {
            AddSpawnPoint(TEAM_SPECOPS, cVector3(5.0f + 5.0f * float(i), 0.5f, 5.0f));
            AddSpawnPoint(TEAM_TANGO, cVector3(5.0f + 5.0f * float(i), 0.5f, 35.0f));
        }
        return true;
    }
    // A player of the host joined and in the game: the server updates the game only then.
    bool Join()
    {
        const int c = m_h.AddClient("Pell", nullptr);
        return m_h.FramesUntil(
            [&]
            {
                const ClientInfo* info = m_h.m_server.GetClientInfo(m_h.m_server.GetClientId(0));
                return m_h.Client(c).GetClientState() == Client_GameStarted && info &&
                       info->m_state == ClientInfo_GameStarted;
            });
    }
    cObjAgentBot* Add(int team, const char* name)
    {
        cObjAgentBot* bot = dynamic_cast<cObjAgentBot*>(m_h.m_server.AddBot(team));
        if (bot)
        {
            ClientInfo& info =
                tServerTestAccess::Clients(m_h.m_server)[m_h.m_server.GetPlayerId(bot)];
            snprintf(info.m_name, sizeof info.m_name, "%s", name);
        }
        return bot;
    }
    cQVServer& Server() { return m_h.m_server; }
    cGameHarness& Harness() { return m_h; }

private:
    void AddSpawnPoint(int team, const cVector3& pos)
    {
        cObjSpawnPoint* point = SNEW cObjSpawnPoint;
        point->m_nTeam = team;
        point->m_pos = pos;
        EXPECT_GE(m_h.m_server.AddEntity(point), 0);
    }
    static constexpr const char* kTraceName = "cSideGame";

    cGameHome m_home;
    cGameHarness m_h{false};
};

// The two sides' leaders, read through any side bot (a qualified call reads the agent bots').
cObjEntity* SideAgentLeader(cObjAgentBot* any)
{
    return any->cObjAgentBot::GetLeader();
}

// Places a bot standing at the position, facing the yaw.
void SidePlace(cObjAgentBot* bot, const cVector3& pos, float yaw)
{
    bot->SetPos(pos);
    bot->m_angle.Set(0.0f, yaw, 0.0f);
}
} // namespace

// Both classes are registered under the bot with the Part's descriptors; the agent bot is an
// agent bot and a bot, the tango bot only a bot, and each has its relationship class.
TEST(SideBot, ClassesKindsAndRelationshipClasses)
{
    cSideScope scope;
    cSideGame game;
    ASSERT_TRUE(game.Start());
    const struct
    {
        const char* name;
        const char* description;
        int monsterClass;
        int isAgentBot;
    } cases[] = {
        {"obj_agentBot", "Agent Bot AI - A Bot friend with Agents and Hates Tangos And Bots", 8, 1},
        {"obj_tangoBot", "Tango Bot AI - A Bot friend with Tangos", 7, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_GE(cObjManager::GetClassIdByName(c.name), 0);
        cObjEntity* e = game.Server().CreateEntity(c.name, 0);
        ASSERT_NE(e, nullptr);
        cEntityReplicator* r = e->GetReplicator();
        EXPECT_STREQ(r->m_scriptName, c.name);
        EXPECT_STREQ(r->m_description, c.description);
        EXPECT_EQ(r->m_editorColor, 0xFF0000u);
        EXPECT_EQ(r->m_flags, 2);
        EXPECT_EQ(r->m_parent, &cObjBot::s_replicator);
        EXPECT_EQ(e->m_nMonsterClass, c.monsterClass);
        EXPECT_EQ(e->IsEntityKindOf("obj_agentBot"), c.isAgentBot);
        EXPECT_EQ(e->IsEntityKindOf("obj_Bot"), 1);
        EXPECT_EQ(e->IsEntityKindOf("obj_baseai"), 1);
        e->InternalRelease();
    }
}

// Each new bot leads its side from its construction on, before and after it is in the server's
// table; a tango bot never changes the agent bots' leader, and an agent bot never the tango
// bots', in either order of making them.
TEST(SideBot, ANewBotLeadsItsSideOnly)
{
    cSideScope scope;
    for (const std::string order : {"ATAT", "TATA", "AATT"})
    {
        SCOPED_TRACE(order);
        cSideGame game;
        ASSERT_TRUE(game.Start());
        cObjAgentBot* lastAgent = nullptr;
        cObjAgentBot* lastTango = nullptr;
        int n = 0;
        for (char side : order)
        {
            const std::string name = side + std::to_string(n++);
            cObjAgentBot* bot = game.Add(side == 'A' ? TEAM_SPECOPS : TEAM_TANGO, name.c_str());
            ASSERT_NE(bot, nullptr);
            (side == 'A' ? lastAgent : lastTango) = bot;
            EXPECT_EQ(SideAgentLeader(bot), lastAgent);
            if (lastTango)
            {
                EXPECT_EQ(lastTango->GetLeader(), lastTango);
            }
        }
        EXPECT_STREQ(lastTango->GetReplicator()->m_scriptName, "obj_tangoBot");
        EXPECT_STREQ(lastAgent->GetReplicator()->m_scriptName, "obj_agentBot");

        // Made but not yet in the table: it leads by its pointer, then by its slot.
        cObjEntity* made = game.Server().CreateEntity("obj_agentBot", 0);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(SideAgentLeader(lastTango), made);
        EXPECT_EQ(lastTango->GetLeader(), lastTango);
        ASSERT_GE(game.Server().AddEntity(made), 0);
        made->Spawn();
        EXPECT_EQ(SideAgentLeader(lastAgent), made);
        game.Harness().Frame();
        EXPECT_EQ(SideAgentLeader(lastAgent), made);
        EXPECT_EQ(lastTango->GetLeader(), lastTango);
    }
}

// A bot made and given back before it is ever in the table leads its side only while it lives:
// its side has no leader afterwards, and the other side keeps its own.
TEST(SideBot, ABotGoneBeforeItJoinsLeavesNoLeaderBehind)
{
    cSideScope scope;
    cSideGame game;
    ASSERT_TRUE(game.Start());
    cObjAgentBot* agent = game.Add(TEAM_SPECOPS, "agent");
    cObjAgentBot* tango = game.Add(TEAM_TANGO, "tango");
    ASSERT_TRUE(agent && tango);
    const struct
    {
        const char* name;
        cObjAgentBot* sameSide;
        cObjAgentBot* otherSide;
    } cases[] = {{"obj_agentBot", agent, tango}, {"obj_tangoBot", tango, agent}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cObjEntity* made = game.Server().CreateEntity(c.name, 0);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(c.sameSide->GetLeader(), made);
        EXPECT_EQ(c.otherSide->GetLeader(), c.otherSide);
        made->InternalRelease();
        EXPECT_EQ(c.sameSide->GetLeader(), nullptr);
        EXPECT_EQ(c.otherSide->GetLeader(), c.otherSide);
        // Its side's next frame takes the lead again.
        c.sameSide->Preschedule();
        EXPECT_EQ(c.sameSide->GetLeader(), c.sameSide);
    }
}

// The tango leader leaving the game clears only the tango bots' leader; the other tango bot
// takes it in its next frame and the agent bots keep theirs.
TEST(SideBot, TheTangoLeaderLeavingHandsTheLeadOn)
{
    cSideScope scope;
    cSideGame game;
    ASSERT_TRUE(game.Start());
    cObjAgentBot* t1 = game.Add(TEAM_TANGO, "t1");
    cObjAgentBot* a = game.Add(TEAM_SPECOPS, "a");
    cObjAgentBot* t2 = game.Add(TEAM_TANGO, "t2");
    ASSERT_TRUE(t1 && a && t2);
    ASSERT_EQ(t1->GetLeader(), t2);
    ASSERT_EQ(SideAgentLeader(a), a);
    // The kicked body leaves the world after its update, taking the side's lead with it.
    EXPECT_EQ(game.Server().KillClient2("t2"), 1);
    game.Harness().Frame();
    EXPECT_EQ(t1->GetLeader(), nullptr);
    EXPECT_EQ(SideAgentLeader(a), a);
    game.Harness().Frame();
    EXPECT_EQ(t1->GetLeader(), t1);
    EXPECT_EQ(SideAgentLeader(t1), a);
    EXPECT_EQ(a->GetLeader(), a);
}

// Only a living character that a client of the other team plays is a target: not a bot of the
// own side, not an AI no client plays (team 4), not the dead.
TEST(SideBot, DesirableTargetsByTeam)
{
    cSideScope scope;
    g_aiDisable = 1;
    cSideGame game;
    ASSERT_TRUE(game.Start());
    cObjAgentBot* a1 = game.Add(TEAM_SPECOPS, "a1");
    cObjAgentBot* a2 = game.Add(TEAM_SPECOPS, "a2");
    cObjAgentBot* t1 = game.Add(TEAM_TANGO, "t1");
    cObjAgentBot* t2 = game.Add(TEAM_TANGO, "t2");
    ASSERT_TRUE(a1 && a2 && t1 && t2);
    cObjEntity* tango = game.Server().CreateEntity("obj_tango", 0);
    ASSERT_NE(tango, nullptr);
    ASSERT_GE(game.Server().AddEntity(tango), 0);
    tango->Spawn();
    EXPECT_EQ(game.Server().GetPlayerTeam(tango), TEAM_NONE);
    EXPECT_EQ(a1->IsDesirableTarget(t1), 1);
    EXPECT_EQ(t1->IsDesirableTarget(a1), 1);
    EXPECT_EQ(a1->IsDesirableTarget(a2), 0);
    EXPECT_EQ(t1->IsDesirableTarget(t2), 0);
    EXPECT_EQ(a1->IsDesirableTarget(tango), 0);
    EXPECT_EQ(t1->IsDesirableTarget(tango), 0);
    EXPECT_EQ(a1->IsDesirableTarget(nullptr), 0);
    t2->m_bDead = 1;
    EXPECT_EQ(a1->IsDesirableTarget(t2), 0);
    t2->m_bDead = 0;
}

// The enemy choice beside a spotted target: with none, any enemy (2 when seen); with the spotted
// one aiming at the bot, a nearer candidate, or an equally far one fewer hold; otherwise one that
// aims at the bot or at a friend of it.
TEST(SideBot, BetterTargetBesideTheSpottedOne)
{
    cSideScope scope;
    g_aiDisable = 1;
    cSideGame game;
    ASSERT_TRUE(game.Start());
    cObjAgentBot* bot = game.Add(TEAM_SPECOPS, "bot");
    cObjAgentBot* mate = game.Add(TEAM_SPECOPS, "mate");
    cObjAgentBot* spotted = game.Add(TEAM_TANGO, "spotted");
    cObjAgentBot* candidate = game.Add(TEAM_TANGO, "candidate");
    ASSERT_TRUE(bot && mate && spotted && candidate);
    game.Harness().Frame();
    // The bot at (20, 20) faces +z; yaw 180 faces -z (toward the bot from beyond it).
    const float y = bot->m_pos.y;
    SidePlace(bot, cVector3(20, y, 20), 0.0f);
    SidePlace(mate, cVector3(30, y, 10), 0.0f);

    EXPECT_EQ(bot->IsBetterTarget(mate), 0) << "a friend";
    bot->ClearSpotedTarget();
    SidePlace(candidate, cVector3(20, y, 30), 90.0f);
    EXPECT_EQ(bot->IsBetterTarget(candidate), 2) << "no spotted target, seen";

    bot->SetSpotedTarget(spotted);
    const struct
    {
        const char* what;
        float spottedZ, spottedYaw, candidateZ, candidateYaw;
        int holders; // the candidate's reference count less the spotted one's
        bool aimsAtMate;
        int expected;
    } cases[] = {
        {"aiming spotted, nearer candidate", 30, 180, 28, 90, 1, false, 2},
        {"aiming spotted, farther candidate", 30, 180, 32, 90, 0, false, 0},
        {"aiming spotted, farther, held less", 30, 180, 32, 90, -1, false, 2},
        {"aiming spotted, as far, held more", 30, 180, 30, 90, 1, false, 0},
        {"aiming spotted, as far, held less", 30, 180, 30, 90, -1, false, 2},
        {"aiming spotted, as far, held as much", 30, 180, 30, 90, 0, false, 0},
        {"idle spotted, candidate aims at the bot", 30, 90, 34, 180, 0, false, 2},
        {"idle spotted, idle candidate", 30, 90, 28, 90, -1, false, 0},
        {"idle spotted, candidate aims at a friend", 30, 90, 34, 90, 0, true, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Beside each other in x so that both stand in sight; equal z is equal distance only
        // with the same x offset, so the two stand mirrored about the bot's line.
        SidePlace(spotted, cVector3(18, y, c.spottedZ), c.spottedYaw);
        SidePlace(candidate, cVector3(22, y, c.candidateZ), c.candidateYaw);
        candidate->ResetTarget();
        if (c.aimsAtMate)
            candidate->SetTarget(mate);
        const int candidateRefs = candidate->m_refCount;
        const int spottedRefs = spotted->m_refCount;
        // Held references taken here to make the difference the case asks for.
        const int extra = spottedRefs + c.holders - candidateRefs;
        for (int i = 0; i < extra; ++i)
            candidate->AddRef();
        for (int i = 0; i < -extra; ++i)
            spotted->AddRef();
        ASSERT_EQ(candidate->m_refCount - spotted->m_refCount, c.holders);
        EXPECT_EQ(bot->IsBetterTarget(candidate), c.expected);
        for (int i = 0; i < extra; ++i)
            candidate->InternalRelease();
        for (int i = 0; i < -extra; ++i)
            spotted->InternalRelease();
        EXPECT_EQ(candidate->m_refCount, candidateRefs);
        EXPECT_EQ(spotted->m_refCount, spottedRefs);
        candidate->ResetTarget();
    }
    bot->ClearSpotedTarget();
}

// The walk's start for a follower: within 15 units of a leader it sees, done at once; at 15 or
// more, a walk to the leader; a leader behind the wall, with no way to him, leaves the follower
// to its own walk; the leader, or a bot with no ammunition, walks the hint nodes instead.
// WatchLeader, called by hand, raises its condition for the same out-of-reach follower with
// nothing else to do, and never for the leader. Each start is a think of its own frame, with the
// frame's budget of path searches (no player has joined, so the server's frames run no game and
// would leave the budget as the last test spent it).
TEST(SideBot, FollowerStopsWithinFifteenInSight)
{
    cSideScope scope;
    g_aiDisable = 1;
    cSideGame game;
    ASSERT_TRUE(game.Start());
    cObjAgentBot* follower = game.Add(TEAM_SPECOPS, "follower");
    cObjAgentBot* leader = game.Add(TEAM_SPECOPS, "leader");
    ASSERT_TRUE(follower && leader);
    game.Harness().Frame();
    ASSERT_EQ(follower->GetLeader(), leader);
    const float y = leader->m_pos.y;
    const struct
    {
        cVector3 followerPos, leaderPos;
        bool close, watchRaises, reachable;
    } cases[] = {
        {cVector3(20, y, 20), cVector3(20, y, 34.9f), true, false, true},
        {cVector3(20, y, 20), cVector3(20, y, 35.0f), false, false, true},
        {cVector3(20, y, 20), cVector3(20, y, 35.1f), false, true, true},
        {cVector3(38, y, 25), cVector3(44, y, 25.0f), false, true, false}, // behind the wall
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.leaderPos.x) + " " + std::to_string(c.leaderPos.z));
        SidePlace(follower, c.followerPos, 0.0f);
        SidePlace(leader, c.leaderPos, 0.0f);
        follower->ClearCurrentDestination();
        follower->ResetTarget();
        follower->m_nConditions = 0;
        follower->WatchLeader();
        EXPECT_EQ((follower->m_nConditions & COND_BOT_LEADER) != 0, c.watchRaises);
        EXPECT_EQ(follower->CloseToLeader(), c.close ? 1 : 0);

        Task task{TASK_BOT_WALK_HINT_NODES, 0.0f};
        follower->m_nTaskStatus = TASKSTATE_STARTING;
        follower->m_nConditions = 0;
        cPathGrid::ResetSearchBudget();
        follower->StartTask(&task);
        if (c.close)
        {
            EXPECT_EQ(follower->m_nTaskStatus, TASKSTATE_COMPLETED);
            EXPECT_EQ(follower->m_pDestination, nullptr);
        }
        else if (c.reachable)
        {
            EXPECT_NE(follower->m_nTaskStatus, TASKSTATE_COMPLETED);
            EXPECT_EQ(follower->m_pDestination, leader) << "walks to the leader";
            EXPECT_EQ(follower->m_fLeaderWalkTime, 0.0f);
        }
        else
            EXPECT_NE(follower->m_pDestination, leader) << "its own walk: no way to the leader";
    }
    // The leader itself, and a follower with no ammunition, never walk to the leader.
    SidePlace(leader, cVector3(20, y, 35.1f), 0.0f);
    leader->m_nConditions = 0;
    leader->WatchLeader();
    EXPECT_EQ(leader->m_nConditions & COND_BOT_LEADER, 0u);
    follower->ClearCurrentDestination();
    Task task{TASK_BOT_WALK_HINT_NODES, 0.0f};
    follower->m_nConditions = COND_BOT_NO_AMMO;
    cPathGrid::ResetSearchBudget();
    follower->StartTask(&task);
    EXPECT_NE(follower->m_pDestination, leader);
    // A follower with a destination, or a valid target, watches nothing.
    follower->SetCurrentDestination(leader, 4.0f);
    follower->m_nConditions = 0;
    follower->WatchLeader();
    EXPECT_EQ(follower->m_nConditions & COND_BOT_LEADER, 0u);
    follower->ClearCurrentDestination();
}

// Following: the walk time grows by the frame time and past 2 s the way to the leader is asked
// again; a bot leader's enemy becomes the follower's target and ends the walk, but not a target
// that is no enemy of the follower.
TEST(SideBot, FollowerReplansEveryTwoSecondsAndTakesTheLeadersTarget)
{
    cSideScope scope;
    g_aiDisable = 1;
    cSideGame game;
    ASSERT_TRUE(game.Start());
    cObjAgentBot* follower = game.Add(TEAM_SPECOPS, "follower");
    cObjAgentBot* leader = game.Add(TEAM_SPECOPS, "leader");
    cObjAgentBot* enemy = game.Add(TEAM_TANGO, "enemy");
    ASSERT_TRUE(follower && leader && enemy);
    game.Harness().Frame();
    const float y = leader->m_pos.y;
    SidePlace(follower, cVector3(10, y, 5), 0.0f);
    SidePlace(leader, cVector3(10, y, 30), 0.0f);
    // The enemy out of the follower's sight while it walks.
    SidePlace(enemy, cVector3(50, y, 30), 0.0f);
    ASSERT_TRUE(follower->m_physModel);

    Task task{TASK_BOT_WALK_HINT_NODES, 0.0f};
    follower->m_nConditions = 0;
    follower->StartTask(&task);
    ASSERT_EQ(follower->m_pDestination, leader);
    std::vector<float> times;
    for (int step = 0; step < 5; ++step)
    {
        follower->m_physModel->m_movementDone = 0;
        follower->m_nConditions = 0;
        follower->m_fFrameTime = 0.5f;
        follower->RunTask(&task);
        times.push_back(follower->m_fLeaderWalkTime);
        ASSERT_EQ(follower->m_pDestination, leader) << step;
    }
    EXPECT_EQ(times, (std::vector<float>{0.5f, 1.0f, 1.5f, 2.0f, 0.0f}));
    EXPECT_NE(follower->m_nTaskStatus, TASKSTATE_COMPLETED);

    // A body that finished its move ends the step.
    follower->m_physModel->m_movementDone = 1;
    follower->m_fLeaderWalkTime = 1.0f;
    follower->RunTask(&task);
    EXPECT_EQ(follower->m_nTaskStatus, TASKSTATE_COMPLETED);
    EXPECT_EQ(follower->m_fLeaderWalkTime, 0.0f);

    // The leader's target: a friend is not taken, an enemy is.
    for (cObjAgentBot* target : {follower, enemy})
    {
        follower->StartTask(&task);
        follower->SetCurrentDestination(leader, 4.0f);
        follower->m_nTaskStatus = TASKSTATE_RUNNING;
        follower->ResetTarget();
        leader->SetTarget(target);
        follower->m_physModel->m_movementDone = 0;
        follower->m_nConditions = 0;
        follower->m_fFrameTime = 0.1f;
        follower->RunTask(&task);
        if (target == enemy)
        {
            EXPECT_EQ(follower->m_aiTarget, enemy);
            EXPECT_EQ(follower->m_nTaskStatus, TASKSTATE_COMPLETED);
        }
        else
            EXPECT_EQ(follower->m_aiTarget, nullptr);
    }
    leader->ResetTarget();
    follower->ResetTarget();
    follower->ClearCurrentDestination();
}

// A leader whose destination fails gives the lead up and may not take it back in its next frame;
// the frame after, with the side still leaderless, it may. A follower's failure changes nothing.
TEST(SideBot, ALeaderThatCannotGetThereGivesTheLeadUp)
{
    cSideScope scope;
    g_aiDisable = 1;
    cSideGame game;
    ASSERT_TRUE(game.Start());
    cObjAgentBot* follower = game.Add(TEAM_SPECOPS, "follower");
    cObjAgentBot* leader = game.Add(TEAM_SPECOPS, "leader");
    ASSERT_TRUE(follower && leader);
    game.Harness().Frame();
    // A place that is in no world: the walk to it fails at once.
    cObjEntity* nowhere = game.Server().CreateEntity("info_hintnode", 0);
    ASSERT_NE(nowhere, nullptr);
    for (cObjAgentBot* bot : {follower, leader})
    {
        bot->SetCurrentDestination(nowhere, 4.0f);
        bot->m_nConditions = 0;
        EXPECT_LT(bot->GoToDestination(1), 0);
        EXPECT_NE(bot->m_nConditions & COND_DESTINATION_FAILED, 0u);
        EXPECT_EQ(bot->m_pDestination, nullptr);
    }
    EXPECT_EQ(follower->m_bCanLead, 1);
    EXPECT_EQ(leader->m_bCanLead, 0);
    EXPECT_EQ(leader->GetLeader(), nullptr);
    leader->Preschedule();
    EXPECT_EQ(leader->GetLeader(), nullptr);
    EXPECT_EQ(leader->m_bCanLead, 1);
    leader->Preschedule();
    EXPECT_EQ(leader->GetLeader(), leader);
    nowhere->InternalRelease();
}

// Three bots a side in a team deathmatch, thinking on their own: every frame each side has at
// most one leader, of its own side and alive. Killing a follower clears its side's leader, and
// the first living bot whose frame runs after the death takes it.
TEST(SideBot, ThreeASideKeepOneLeaderEachAndHandItOnAtADeath)
{
    cSideScope scope;
    srand(5);
    cSideGame game;
    ASSERT_TRUE(game.Start());
    for (int i = 0; i < 6; ++i)
    {
        cObjEntity* node = game.Server().CreateEntity("info_hintnode", 0);
        ASSERT_NE(node, nullptr);
        node->m_pos.Set(6.0f + 5.0f * float(i), 0.5f, 10.0f + 4.0f * float(i % 3));
        ASSERT_GE(game.Server().AddEntity(node), 0);
        node->Spawn();
    }
    std::vector<cObjAgentBot*> agents, tangos;
    for (int i = 0; i < 3; ++i)
    {
        agents.push_back(game.Add(TEAM_SPECOPS, ("a" + std::to_string(i)).c_str()));
        tangos.push_back(game.Add(TEAM_TANGO, ("t" + std::to_string(i)).c_str()));
        ASSERT_TRUE(agents.back() && tangos.back());
    }
    auto checkSide = [](const std::vector<cObjAgentBot*>& side, bool agentSide, int frame)
    {
        cObjEntity* leader = agentSide ? side[0]->cObjAgentBot::GetLeader() : side[0]->GetLeader();
        if (!leader)
            return;
        const bool ofSide = std::find(side.begin(), side.end(), leader) != side.end();
        EXPECT_TRUE(ofSide) << "frame " << frame;
        EXPECT_FALSE(leader->m_bDead) << "frame " << frame;
    };
    for (int frame = 0; frame < 120; ++frame)
    {
        game.Harness().Frame();
        checkSide(agents, true, frame);
        checkSide(tangos, false, frame);
    }
    // The agent bots in the order the server updates them, and a follower among them.
    std::vector<cObjAgentBot*> order = agents;
    std::sort(order.begin(), order.end(),
              [](cObjAgentBot* a, cObjAgentBot* b) { return a->m_id < b->m_id; });
    cObjEntity* leader = agents[0]->GetLeader();
    ASSERT_NE(leader, nullptr);
    cObjAgentBot* follower = order[0] == leader ? order[1] : order[0];
    follower->Hurt(500.0f, nullptr, nullptr, follower->m_pos, cVector3(0, 0, 1), 1);
    int deathFrame = -1;
    for (int frame = 0; frame < 30 && deathFrame < 0; ++frame)
    {
        game.Harness().Frame();
        // The "Die" schedule's second step is the death task, which gives the lead up when it
        // starts.
        if (follower->m_pSchedule == &g_botScheduleDie &&
            (follower->m_nCurrentTask > 1 ||
             (follower->m_nCurrentTask == 1 && follower->m_nTaskStatus != TASKSTATE_STARTING)))
            deathFrame = frame;
    }
    ASSERT_GE(deathFrame, 0) << "the follower died";
    // The first living bot after the dead one in the update order took the lead at once; with
    // none after it, the first of the next frame does.
    const size_t at = size_t(std::find(order.begin(), order.end(), follower) - order.begin());
    cObjAgentBot* expected = nullptr;
    for (size_t k = 1; k < order.size() && !expected; ++k)
        if (!order[(at + k) % order.size()]->m_bDead)
            expected = order[(at + k) % order.size()];
    if (at + 1 == order.size())
        game.Harness().Frame();
    EXPECT_EQ(agents[0]->GetLeader(), expected);
    for (int frame = 0; frame < 60; ++frame)
    {
        game.Harness().Frame();
        checkSide(agents, true, frame);
        checkSide(tangos, false, frame);
    }
}

namespace
{
// A console as the game has one, made before the server so that the server registers its
// commands on it.
class cSideConsole
{
public:
    cSideConsole() : m_saved(g_console)
    {
        m_console.Init(&m_font, -1, 0, 0, 640, 320);
        g_console = &m_console;
    }
    ~cSideConsole() { g_console = m_saved; }
    bool Shows(const std::string& part) const
    {
        for (const tConsoleLine* l = m_console.GetFirstLine(); l; l = l->next)
            if (std::string(l->text).find(part) != std::string::npos)
                return true;
        return false;
    }
    cFont m_font;
    cConsole m_console;
    cConsole* m_saved;
};

// The side bots of the server's table, by class.
std::vector<cObjEntity*> SideBotsOf(cQVServer& server, const char* scriptName)
{
    std::vector<cObjEntity*> found;
    for (int i = 0; i < server.m_nEntities; ++i)
        if (cObjEntity* e = server.GetEntity(i))
            if (!strcmp(e->GetReplicator()->m_scriptName, scriptName))
                found.push_back(e);
    return found;
}
} // namespace

// Typed into the console of a team game, "srvAddSopBot" adds an agent bot on the SpecOps team
// and "srvAddTangoBot" a tango bot on the Tango team, each leading its side.
TEST(SideBot, TheConsoleAddsABotOfEachSide)
{
    cSideScope scope;
    cSideConsole console;
    cSideGame game;
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.Join());
    cQVServer& server = game.Server();
    console.m_console.ProcessCommand("srvAddSopBot()");
    game.Harness().Frame();
    console.m_console.ProcessCommand("srvAddTangoBot()");
    game.Harness().Frame();
    EXPECT_FALSE(console.Shows("could not add new bot"));
    const std::vector<cObjEntity*> agents = SideBotsOf(server, "obj_agentBot");
    const std::vector<cObjEntity*> tangos = SideBotsOf(server, "obj_tangoBot");
    ASSERT_EQ(agents.size(), 1u);
    ASSERT_EQ(tangos.size(), 1u);
    EXPECT_EQ(server.GetPlayerTeam(agents[0]), TEAM_SPECOPS);
    EXPECT_EQ(server.GetPlayerTeam(tangos[0]), TEAM_TANGO);
    auto* agent = static_cast<cObjAgentBot*>(agents[0]);
    auto* tango = static_cast<cObjAgentBot*>(tangos[0]);
    EXPECT_EQ(agent->GetLeader(), agent);
    EXPECT_EQ(tango->GetLeader(), tango);
    EXPECT_EQ(SideAgentLeader(tango), agent);
}
