// The player's team on real characters: members and their references, the look-ups, the
// formation places around a protectee turned 90 degrees, the event words, the commands to
// agents and to the protectee with what the player aims at, the grenade thrower choice, the
// targeted agent, and the get-down order to the civilians near the player.
//
// The agents, civilians and protectee are the game's own; what the team told an agent or the
// protectee is read back from its command, point and person (the protectee's commander).
#include "LevelAndItemsSupport.h"
#include "ModelBuilder.h"
#include "ObjectsTestSupport.h"
#include "SoundMaker.h"
#include "foundation/debug/Memory.h"
#include "game/GameFlags.h"
#include "game/GameMessages.h"
#include "game/GameProtocol.h"
#include "game/WorldLists.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "menu/Profile.h"
#include "objects/GameData.h"
#include "objects/GameRecords.h"
#include "objects/ObjectVars.h"
#include "objects/ai/ObjAgent.h"
#include "objects/ai/ObjProtectee.h"
#include "objects/ai/ObjTeam.h"
#include "objects/character/Player.h"
#include "objects/level/GameRules.h"
#include "objects/level/SpawnPoint.h"
#include "support/EntityRegistration.h"
#include "support/GameTestSupport.h"
#include "world/LevelMap.h"
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace objtest;

namespace
{
// A room 80 units long, 10 wide.
const char* const kHall = "room 0 0 0 1024 512 8192\nno sky\nno light\nvis none\n";

std::string Text(const cVector3& v)
{
    char text[64];
    snprintf(text, sizeof text, "(%.2f %.2f %.2f)", v.x, v.y, v.z);
    return text;
}

std::string Name(cObjEntity* e)
{
    return e ? "#" + std::to_string(e->m_id) : "null";
}

// What the agent was told since it was last asked, as one line (none when nothing), read from
// its command code, point, person and waiting voice; the agent is then reset for the next order.
std::vector<std::string> Told(cObjAgent* a)
{
    std::string line;
    const std::string person = Name(a->GetPerson());
    switch (a->m_nCommand)
    {
    case 1: line = "watch " + Text(a->m_vPoint); break;
    case 2: line = "watch " + person; break;
    case 4: line = "attack " + person; break;
    case 5: line = "stop fire"; break;
    case 10: line = "go " + Text(a->m_vPoint); break;
    case 11: line = "follow " + person; break;
    case 12: line = "wait"; break;
    case 14: line = "sensor"; break;
    case 15: line = "throw 1 " + Text(a->m_vPoint); break;
    case 16: line = "throw 3 " + Text(a->m_vPoint); break;
    case 17: line = "throw 2 " + Text(a->m_vPoint); break;
    default:
        if (a->m_bRadioPending && strstr(a->m_szRadioSound, "cant comply"))
            line = "refused";
        else if (a->m_bRadioPending && strstr(a->m_szRadioSound, "all clear"))
            line = "report";
        break;
    }
    a->m_nCommand = -1;
    a->m_bRadioPending = 0;
    a->m_szRadioSound[0] = 0;
    a->m_vPoint = cVector3(0, 0, 0);
    a->ClearPerson();
    return line.empty() ? std::vector<std::string>{} : std::vector<std::string>{line};
}

// 1 when a get-down order reached the civilian (the game's civilian keeps it as a condition).
int GotDown(cObjCivilian* civilian)
{
    return (civilian->m_nConditions & COND_GET_DOWN) ? 1 : 0;
}

// What the protectee was told since it was last asked, as one line (none when nothing), read
// from its command, commanding character and point; the protectee is then reset.
std::vector<std::string> Told(cObjProtectee* p)
{
    std::string line;
    const std::string by = Name(p->GetCommandAgent());
    if (p->m_nConditions & cObjProtectee::COND_PROTECTEE_COMMAND)
        switch (p->m_nCommand)
        {
        case 1: line = "follow " + by; break;
        case 2: line = "move " + by + " " + Text(p->m_vCommandPoint); break;
        case 3: line = "wait " + by; break;
        case 4: line = "push " + by; break;
        case 5: line = "crouch " + by; break;
        default: line = "?"; break;
        }
    p->m_nConditions = 0;
    p->m_nCommand = 0;
    p->m_vCommandPoint = cVector3(0, 0, 0);
    p->ClearCommandAgent();
    return line.empty() ? std::vector<std::string>{} : std::vector<std::string>{line};
}

void RegisterTeamTestClasses()
{
    RegisterObjectTestClasses();
    objtest::RegisterObjectTestClasses();
}

// A hall with the player at one end looking down it (+z).
class cTeamScene
{
public:
    cTeamScene() : m_scene((RegisterTeamTestClasses(), kHall))
    {
        m_player = m_scene.SpawnAs<cObjPlayer>("obj_player", cVector3(5, 0, 2));
        m_scene.Frames(5);
    }
    cObjAgent* Agent(const cVector3& pos)
    {
        return dynamic_cast<cObjAgent*>(m_scene.Spawn("obj_agent", pos));
    }
    cObjProtectee* Protectee(const cVector3& pos)
    {
        return m_scene.SpawnAs<cObjProtectee>("obj_protectee", pos);
    }
    cObjCivilian* Civilian(const cVector3& pos)
    {
        return m_scene.SpawnAs<cObjCivilian>("obj_civilian", pos);
    }

    cScene m_scene;
    cObjPlayer* m_player = nullptr;
};

// The team's references, given back when the team lets go.
class cReleasedTeam : public cObjTeam
{
public:
    using cObjTeam::cObjTeam;
    ~cReleasedTeam() override { InternalRelease(); }
};
} // namespace

// The constructor takes the first protectee of the table; agents are placed by type around it
// (turned 90 degrees), referenced and told their team, index, type, id and name; a sixth agent
// and a null agent are refused; the look-ups answer in and out of range.
TEST(Team, MembersPlacesAndLookUps)
{
    cTeamScene t;
    ASSERT_NE(t.m_player, nullptr);
    cObjProtectee* protectee = t.Protectee(cVector3(5, 0, 40));
    cObjProtectee* second = t.Protectee(cVector3(8, 0, 40));
    ASSERT_NE(protectee, nullptr);
    protectee->m_angle.y = 90.0f;
    const int protecteeRefs = protectee->m_refCount;

    cReleasedTeam team(&t.m_scene.m_manager);
    EXPECT_EQ(team.GetProtectee(), protectee);
    EXPECT_EQ(second->m_pTeam, nullptr);
    EXPECT_EQ(protectee->m_pTeam, &team);
    EXPECT_EQ(protectee->m_refCount, protecteeRefs + 1);
    EXPECT_EQ(team.GetProtecteeId(), 15);
    char name[128] = "";
    EXPECT_EQ(team.GetProtecteeName(name), 1);
    EXPECT_STREQ(name, "Protectee");

    const cVector3 start(3, 0, 20);
    // Expected places: the offsets of the protectee's frame turned by its yaw, evaluated here in
    // double precision.
    const double yaw = 90.0 * std::numbers::pi / 180.0;
    const struct
    {
        int type;
        double x, z;
        bool placed;
    } cases[] = {
        {1, 0, 4, true}, {2, 2, -2, true}, {3, 0, -4, true}, {4, 0, 0, false}, {5, 0, 0, false}};
    std::vector<cObjAgent*> agents;
    std::vector<int> agentRefs;
    for (int i = 0; i < 5; ++i)
    {
        cObjAgent* a = t.Agent(start);
        ASSERT_NE(a, nullptr);
        const int refs = a->m_refCount;
        agentRefs.push_back(refs);
        std::string longName(200, char('a' + i));
        ASSERT_EQ(team.AddAgent(a, cases[i].type, 100 + i, longName.c_str()), 1);
        EXPECT_EQ(a->m_refCount, refs + 1);
        EXPECT_EQ(a->m_pTeam, &team);
        EXPECT_EQ(a->m_nTeamIndex, i);
        EXPECT_EQ(a->m_nAgentType, cases[i].type);
        EXPECT_EQ(a->m_nId, 100 + i);
        EXPECT_EQ(strlen(a->m_szName), 127u);
        const double wx = cases[i].x * cos(yaw) + cases[i].z * sin(yaw);
        const double wz = -cases[i].x * sin(yaw) + cases[i].z * cos(yaw);
        const cVector3 expected =
            cases[i].placed ? cVector3(float(5 + wx), 0.0f, float(40 + wz)) : start;
        EXPECT_NEAR(a->m_pos.x, expected.x, 1e-4) << cases[i].type;
        EXPECT_NEAR(a->m_pos.y, expected.y, 1e-4) << cases[i].type;
        EXPECT_NEAR(a->m_pos.z, expected.z, 1e-4) << cases[i].type;
        agents.push_back(a);
    }
    // The point agent of a protectee turned 90 degrees stands 4 units along +x of it.
    EXPECT_NEAR(agents[0]->m_pos.x, 9.0f, 1e-5);
    EXPECT_NEAR(agents[0]->m_pos.z, 40.0f, 1e-5);

    cObjAgent* sixth = t.Agent(start);
    const int sixthRefs = sixth->m_refCount;
    EXPECT_EQ(team.AddAgent(sixth, 1, 7, "six"), 0);
    EXPECT_EQ(team.AddAgent(nullptr, 1, 7, "none"), 0);
    EXPECT_EQ(team.GetAgentCount(), 5);
    EXPECT_EQ(sixth->m_refCount, sixthRefs);
    EXPECT_EQ(sixth->m_pTeam, nullptr);
    EXPECT_EQ(sixth->m_nTeamIndex, -1);
    EXPECT_EQ(sixth->m_nAgentType, AGENT_STATIC);
    EXPECT_STREQ(sixth->m_szName, "Zelt");
    EXPECT_EQ(sixth->m_pos.x, start.x);

    for (int index : {-1, 5, 1000})
    {
        EXPECT_EQ(team.GetAgent(index), nullptr);
        EXPECT_EQ(team.GetAgentId(index), -1);
        EXPECT_EQ(team.GetAgentType(index), -1);
        EXPECT_EQ(team.GetAgentAction(index), -1);
        EXPECT_EQ(team.GetAgentName(index, name), 0);
    }
    agents[2]->m_nCommand = 12;
    EXPECT_EQ(team.GetAgent(2), agents[2]);
    EXPECT_EQ(team.GetAgentId(2), 102);
    EXPECT_EQ(team.GetAgentType(2), 3);
    EXPECT_EQ(team.GetAgentAction(2), 12);
    EXPECT_EQ(team.GetAgentAction(1), -1);
    EXPECT_EQ(team.GetAgentName(3, name), 1);
    EXPECT_EQ(std::string(name), std::string(127, 'd'));
    agents[4]->m_nId = 101;
    EXPECT_EQ(team.GetAgentById(101), agents[1]);
    EXPECT_EQ(team.GetAgentById(104), nullptr);

    // Letting go gives back every reference, once.
    team.SetPlayer(t.m_player);
    const int playerRefs = t.m_player->m_refCount;
    team.InternalRelease();
    team.InternalRelease();
    EXPECT_EQ(protectee->m_refCount, protecteeRefs);
    EXPECT_EQ(t.m_player->m_refCount, playerRefs - 1);
    for (size_t i = 0; i < agents.size(); ++i)
        EXPECT_EQ(agents[i]->m_refCount, agentRefs[i]);
    EXPECT_EQ(team.GetAgentCount(), 0);
    EXPECT_EQ(team.GetProtectee(), nullptr);
    EXPECT_EQ(team.GetProtecteeId(), 0);
    EXPECT_EQ(team.GetProtecteeName(name), 0);
}

// A team that lets go leaves no member pointing at it: agents and the protectee outlive it (in
// the server's table, or held elsewhere) as members of no team; an agent that joined another
// team keeps that one.
TEST(Team, ReleaseClearsTheMembersTeam)
{
    cTeamScene t;
    cObjProtectee* protectee = t.Protectee(cVector3(5, 0, 40));
    cObjAgent* a = t.Agent(cVector3(3, 0, 20));
    cObjAgent* b = t.Agent(cVector3(4, 0, 20));
    auto team = std::make_unique<cObjTeam>(&t.m_scene.m_manager);
    ASSERT_EQ(team->GetProtectee(), protectee);
    team->AddAgent(a, AGENT_POINT, 1, "A");
    team->AddAgent(b, AGENT_DYNAMIC, 2, "B");
    cReleasedTeam other(nullptr);
    other.AddAgent(b, AGENT_DYNAMIC, 2, "B");
    team->InternalRelease();
    team.reset();
    EXPECT_EQ(protectee->m_pTeam, nullptr);
    EXPECT_EQ(a->m_pTeam, nullptr);
    EXPECT_EQ(a->m_nTeamIndex, -1);
    EXPECT_EQ(b->m_pTeam, &other);
    EXPECT_EQ(b->m_nTeamIndex, 0);
    // Without a team the agent's radio text goes nowhere and its frame reads no team.
    a->Report("All clear");
    t.m_scene.Frames(10);
    // A protectee replaced on a team, or cleared from it, is told so.
    cReleasedTeam guarded(&t.m_scene.m_manager);
    ASSERT_EQ(protectee->m_pTeam, &guarded);
    cObjProtectee* second = t.Protectee(cVector3(8, 0, 40));
    guarded.SetProtectee(second, 16, "Second");
    EXPECT_EQ(protectee->m_pTeam, nullptr);
    guarded.ClearProtectee();
    EXPECT_EQ(second->m_pTeam, nullptr);
}

// Agents of types 1 to 3 stay where they are without a protectee; a team over an empty table has
// no protectee.
TEST(Team, NoProtecteeNoPlaces)
{
    cTeamScene t;
    cReleasedTeam team(&t.m_scene.m_manager);
    EXPECT_EQ(team.GetProtectee(), nullptr);
    cObjAgent* a = t.Agent(cVector3(3, 0, 20));
    ASSERT_EQ(team.AddAgent(a, AGENT_POINT, 1, "Point"), 1);
    EXPECT_EQ(a->m_pos.x, 3.0f);
    EXPECT_EQ(a->m_pos.z, 20.0f);
    cReleasedTeam nothing(nullptr);
    EXPECT_EQ(nothing.GetProtectee(), nullptr);
}

// The event words live for one frame; the attacker references stay until replaced or cleared.
TEST(Team, Events)
{
    cTeamScene t;
    cObjProtectee* protectee = t.Protectee(cVector3(5, 0, 40));
    cObjAgent* attacker = t.Agent(cVector3(3, 0, 30));
    cReleasedTeam team(&t.m_scene.m_manager);
    ASSERT_EQ(team.GetProtectee(), protectee);
    const int refs = attacker->m_refCount;

    team.SetPlayerAttacker(attacker);
    EXPECT_EQ(team.m_nPlayerEvents, cObjTeam::kPlayerAttacked);
    EXPECT_EQ(team.GetPlayerAttacker(), attacker);
    EXPECT_EQ(attacker->m_refCount, refs + 1);
    team.SetPlayerAttacker(attacker);
    EXPECT_EQ(attacker->m_refCount, refs + 1);
    team.ClearEvents();
    EXPECT_EQ(team.m_nPlayerEvents, 0u);
    EXPECT_EQ(team.GetPlayerAttacker(), attacker);

    // Without a hurt nothing changes; a hurt takes the protectee's attacker and sets the bit only
    // when there is one.
    // The protectee's attacker is its damage inflictor, a reference of its own.
    protectee->SetDamageInflictor(attacker);
    team.UpdateProtecteeEvents(0x4000);
    EXPECT_EQ(team.m_nProtecteeEvents, 0u);
    EXPECT_EQ(team.GetProtecteeAttacker(), nullptr);
    team.UpdateProtecteeEvents(0x40 | 0x4000);
    EXPECT_EQ(team.m_nProtecteeEvents, cObjTeam::kProtecteeAttacked);
    EXPECT_EQ(team.GetProtecteeAttacker(), attacker);
    EXPECT_EQ(attacker->m_refCount, refs + 3);
    team.ClearEvents();
    EXPECT_EQ(team.m_nProtecteeEvents, 0u);
    EXPECT_EQ(team.GetProtecteeAttacker(), attacker);
    protectee->ClearDamageInflictor();
    team.UpdateProtecteeEvents(0x40);
    EXPECT_EQ(team.m_nProtecteeEvents, 0u);
    EXPECT_EQ(team.GetProtecteeAttacker(), nullptr);
    EXPECT_EQ(attacker->m_refCount, refs + 1);

    team.SetPlayerAttacker(attacker);
    team.ClearPlayerAttacker();
    EXPECT_EQ(team.m_nPlayerEvents, 0u);
    EXPECT_EQ(team.GetPlayerAttacker(), nullptr);
    EXPECT_EQ(attacker->m_refCount, refs);
}

// Each command reaches the selected, living agents by id, with the player's target point or the
// character it aims at; commands that need the player do nothing without one; the BSP side the
// caller had comes back.
TEST(Team, CommandsToAgents)
{
    cTeamScene t;
    // A plain character to aim at: agents refuse to attack one of their own.
    cObjEntity* aimedAt = t.m_scene.Spawn("obj_character", cVector3(5, 0, 6));
    cObjAgent* a = t.Agent(cVector3(2, 0, 30));
    cObjAgent* b = t.Agent(cVector3(8, 0, 30));
    cObjAgent* dead = t.Agent(cVector3(8, 0, 35));
    ASSERT_NE(dead, nullptr);
    cReleasedTeam team(&t.m_scene.m_manager);
    ASSERT_EQ(team.AddAgent(a, AGENT_DYNAMIC, 1, "A"), 1);
    ASSERT_EQ(team.AddAgent(b, AGENT_DYNAMIC, 2, "B"), 1);
    ASSERT_EQ(team.AddAgent(dead, AGENT_DYNAMIC, 3, "C"), 1);
    dead->m_bDead = 1;
    const int ids[] = {2, 9, 3, 1};

    // Without a player: only the commands that need none.
    std::vector<std::string> toldA, toldB;
    for (int command = 1; command <= 30; ++command)
    {
        team.ExecCommand(command, ids, 4);
        for (const std::string& line : Told(a))
            toldA.push_back(line);
        for (const std::string& line : Told(b))
            toldB.push_back(line);
        EXPECT_TRUE(Told(dead).empty()) << command;
    }
    const std::vector<std::string> alone = {"wait", "stop fire", "report", "sensor"};
    EXPECT_EQ(toldA, alone);
    EXPECT_EQ(toldB, alone);

    team.SetPlayer(t.m_player);
    cVector3 point;
    ASSERT_EQ(t.m_player->GetTargetPoint(point), 1);
    ASSERT_EQ(t.m_player->GetTargetedEntity(100.0f), aimedAt);
    const std::string self = Name(t.m_player);
    const std::string person = Name(aimedAt);
    const struct
    {
        int command;
        std::string line;
    } cases[] = {{1, "wait"},
                 {2, "go " + Text(point)},
                 {3, "follow " + self},
                 {4, "stop fire"},
                 {5, "report"},
                 {6, "attack " + person},
                 {7, ""},
                 {11, "watch " + Text(point)},
                 {12, "watch " + person},
                 {13, "sensor"},
                 {23, "follow " + person},
                 {24, ""},
                 {-1, ""}};
    for (const auto& c : cases)
    {
        SetBspSide(0);
        team.ExecCommand(c.command, ids, 4);
        EXPECT_EQ(GetBspSide(), 0) << c.command;
        const std::vector<std::string> expected =
            c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line};
        EXPECT_EQ(Told(a), expected) << c.command;
        EXPECT_EQ(Told(b), expected) << c.command;
        EXPECT_TRUE(Told(dead).empty()) << c.command;
    }
    SetBspSide(1);

    // Aiming at something that is not a character: no attack, no watch; following is asked
    // and refused.
    aimedAt->m_bDead = 1;
    t.m_scene.m_tree.ClearEntity(aimedAt);
    ASSERT_EQ(t.m_player->GetTargetedEntity(100.0f), nullptr);
    for (int command : {6, 12, 23})
        team.ExecCommand(command, ids, 4);
    EXPECT_EQ(Told(a), std::vector<std::string>{"refused"});
    // No ids, or a null list: nothing.
    team.ExecCommand(1, nullptr, 3);
    team.ExecCommand(1, ids, 0);
    EXPECT_TRUE(Told(a).empty());
}

// A grenade order makes only the selected, living agent nearest to the target point throw, the
// first of equals in list order; the kind follows the command.
TEST(Team, GrenadeThrower)
{
    cTeamScene t;
    cReleasedTeam team(&t.m_scene.m_manager);
    team.SetPlayer(t.m_player);
    cVector3 point;
    ASSERT_EQ(t.m_player->GetTargetPoint(point), 1);
    // Agents off the player's line of sight, at distances from the point.
    cObjAgent* far = t.Agent(cVector3(1, 0, point.z - 20));
    cObjAgent* nearest = t.Agent(cVector3(1, 0, point.z - 5));
    cObjAgent* twin = t.Agent(cVector3(1, 0, point.z - 5));
    cObjAgent* deadNearer = t.Agent(cVector3(1, 0, point.z - 2));
    cObjAgent* unselected = t.Agent(cVector3(1, 0, point.z - 1));
    team.AddAgent(far, AGENT_DYNAMIC, 1, "far");
    team.AddAgent(nearest, AGENT_DYNAMIC, 2, "near");
    team.AddAgent(twin, AGENT_DYNAMIC, 3, "twin");
    team.AddAgent(deadNearer, AGENT_DYNAMIC, 4, "dead");
    team.AddAgent(unselected, AGENT_DYNAMIC, 5, "unselected");
    deadNearer->m_bDead = 1;
    const int ids[] = {1, 2, 3, 4};
    const struct
    {
        int command, kind;
    } cases[] = {{8, 1}, {9, 3}, {10, 2}};
    for (const auto& c : cases)
    {
        team.ExecCommand(c.command, ids, 4);
        EXPECT_EQ(Told(nearest),
                  std::vector<std::string>{"throw " + std::to_string(c.kind) + " " + Text(point)});
        for (cObjAgent* other : {far, twin, deadNearer, unselected})
            EXPECT_TRUE(Told(other).empty());
    }
}

// Protectee commands in the player's name; none without a player or a protectee.
TEST(Team, CommandsToProtectee)
{
    cTeamScene t;
    cObjAgent* agent = t.Agent(cVector3(5, 0, 6));
    cObjProtectee* protectee = t.Protectee(cVector3(8, 0, 40));
    cReleasedTeam team(&t.m_scene.m_manager);
    ASSERT_EQ(team.GetProtectee(), protectee);
    for (int command : {1, 2, 3, 20, 29})
        team.ExecProtecteeCommand(command);
    EXPECT_TRUE(Told(protectee).empty());

    team.SetPlayer(t.m_player);
    cVector3 point;
    ASSERT_EQ(t.m_player->GetTargetPoint(point), 1);
    const std::string self = Name(t.m_player);
    const struct
    {
        int command;
        std::string line;
    } cases[] = {{1, "wait " + self},
                 {2, "move " + self + " " + Text(point)},
                 {3, "follow " + self},
                 {20, "follow " + Name(agent)},
                 {29, "crouch " + self},
                 {4, ""},
                 {23, ""}};
    for (const auto& c : cases)
    {
        SetBspSide(0);
        team.ExecProtecteeCommand(c.command);
        EXPECT_EQ(GetBspSide(), 0);
        const std::vector<std::string> expected =
            c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line};
        EXPECT_EQ(Told(protectee), expected) << c.command;
    }
    SetBspSide(1);
    // Following a person who is not an agent: nothing.
    t.m_scene.m_tree.ClearEntity(agent);
    team.ExecProtecteeCommand(20);
    EXPECT_TRUE(Told(protectee).empty());
}

// The player's aim: an agent with an id gives kind 2; a protectee kind 1 and, without one,
// becomes the team's; another protectee, an unnamed agent or a dead one gives nothing.
TEST(Team, TargetedAgent)
{
    cTeamScene t;
    cReleasedTeam team(&t.m_scene.m_manager);
    int id = -7, kind = -7;
    EXPECT_EQ(team.GetTargetedAgent(&id, &kind), 0);
    team.SetPlayer(t.m_player);
    EXPECT_EQ(team.GetTargetedAgent(&id, &kind), 0);

    cObjAgent* agent = t.Agent(cVector3(5, 0, 6));
    EXPECT_EQ(team.GetTargetedAgent(&id, &kind), 0); // id -1
    agent->m_nId = 4;
    SetBspSide(0);
    EXPECT_EQ(team.GetTargetedAgent(&id, &kind), 1);
    EXPECT_EQ(GetBspSide(), 0);
    SetBspSide(1);
    EXPECT_EQ(id, 4);
    EXPECT_EQ(kind, 2);
    agent->m_bDead = 1;
    EXPECT_EQ(team.GetTargetedAgent(&id, &kind), 0);
    t.m_scene.m_tree.ClearEntity(agent);

    cObjProtectee* other = t.Protectee(cVector3(5, 0, 60));
    cReleasedTeam guarded(&t.m_scene.m_manager);
    ASSERT_EQ(guarded.GetProtectee(), other);
    guarded.SetPlayer(t.m_player);
    cObjProtectee* protectee = t.Protectee(cVector3(5, 0, 6));
    EXPECT_EQ(guarded.GetTargetedAgent(&id, &kind), 0);
    EXPECT_EQ(protectee->m_pTeam, nullptr);

    id = kind = -7;
    EXPECT_EQ(team.GetTargetedAgent(&id, &kind), 1);
    EXPECT_EQ(team.GetProtectee(), protectee);
    EXPECT_EQ(protectee->m_pTeam, &team);
    EXPECT_EQ(id, 15);
    EXPECT_EQ(kind, 1);
    protectee->m_nId = -1;
    EXPECT_EQ(team.GetTargetedAgent(&id, &kind), 0);
}

// The get-down order waits for the next update, then reaches every living civilian (the
// protectee is one) within 30 units of the player, and is cleared.
TEST(Team, GetDown)
{
    cTeamScene t;
    cObjCivilian* near = t.Civilian(cVector3(2, 0, 20));
    cObjCivilian* dead = t.Civilian(cVector3(8, 0, 20));
    cObjCivilian* far = t.Civilian(cVector3(5, 0, 40));
    ASSERT_TRUE(near && dead && far);
    cObjProtectee* protectee = t.Protectee(cVector3(8, 0, 12));
    cObjAgent* agent = t.Agent(cVector3(2, 0, 10));
    dead->m_bDead = 1;
    cReleasedTeam team(&t.m_scene.m_manager);
    team.AddAgent(agent, AGENT_DYNAMIC, 1, "A");

    // Without a player the order is dropped.
    team.ExecCommand(29, nullptr, 0);
    EXPECT_EQ(team.m_bGetDown, 1);
    team.Update(0.1f);
    EXPECT_EQ(team.m_bGetDown, 0);
    EXPECT_EQ(GotDown(near), 0);

    team.SetPlayer(t.m_player);
    team.Update(0.1f);
    EXPECT_EQ(GotDown(near), 0);
    const int ids[] = {1};
    team.ExecCommand(29, ids, 1);
    EXPECT_EQ(GotDown(near), 0);
    EXPECT_TRUE(Told(agent).empty());
    team.Update(0.1f);
    team.Update(0.1f);
    EXPECT_EQ(GotDown(near), 1);
    EXPECT_EQ(GotDown(protectee), 1);
    EXPECT_EQ(GotDown(dead), 0);
    EXPECT_EQ(GotDown(far), 0);
    EXPECT_EQ(team.m_bGetDown, 0);
}

// ---------------------------------------------------------------------------------------------
// The squad the game server makes for a single-player mission.

namespace
{
// The characters of the mission: the player's own record first, two agents, one left behind
// and the protectee; the level names its protectee by id.
const char* const kSquadData = R"(
DefineCharacter() Set("id", "1") Set("name", "Lead") Set("model", "m098")
DefineCharacter() Set("id", "20") Set("name", "Ash") Set("model", "m005")
DefineCharacter() Set("id", "21") Set("name", "Bo") Set("model", "f002")
DefineCharacter() Set("id", "22") Set("name", "Cy") Set("model", "m007")
DefineCharacter() Set("id", "30") Set("name", "Dee") Set("model", "f010")
DefineLevel() Set("bsp", "small") Set("protect", "30")
)";

// Ids of the test game data: rifle, pistol, grenade pack (equipment).
constexpr int kRifle = 10, kPistol = 11, kKnife = 24, kGrenades = 70;
// The spawn points of the players (team 3) and of the first team, in the middle of the room.
const cVector3 kPlayerSpawn(2.5f, 0.95f, 2.0f);
const cVector3 kAgentSpawn(1.2f, 0.95f, 3.8f);

// The globals a mission reads, restored when it ends, and a game home with the level "small"
// and the character and weapon models (the scene brings the model services and classes).
class cMissionScope
{
public:
    cMissionScope()
        : m_scene((RegisterTeamTestClasses(), kHall)), m_savedProfile(g_profile),
          m_savedData(g_gameData), m_savedSingle(g_singlePlayer), m_savedServer(g_server)
    {
        // The server loads its own level: the scene's stays out of its way.
        g_world = nullptr;
        EXPECT_TRUE(m_home.WriteLevel("small", gametest::SmallLevel()));
        // Written straight into the home and mounted once: a write through the home mounts
        // after every file.
        for (auto files :
             {modelbuild::DemoFiles(), modelbuild::CharacterFiles(), modelbuild::WeaponFiles()})
            for (const auto& [path, bytes] : files)
            {
                const std::filesystem::path file = std::filesystem::path(m_home.Root()) / path;
                std::filesystem::create_directories(file.parent_path());
                std::ofstream(file, std::ios::binary) << bytes;
            }
        for (const tMadeFile& made : soundmake::CharacterSounds())
        {
            std::string path = made.m_name;
            std::replace(path.begin(), path.end(), '\\', '/');
            const std::filesystem::path file = std::filesystem::path(m_home.Root()) / path;
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << made.m_bytes;
        }
        m_home.Mount();
        // The characters and their knives load their sounds by name.
        CreateSoundNameList();
        const std::string text = std::string(TestGameDataText()) + kSquadData;
        m_data.LoadText(text.c_str(), text.size(), "squad");
        g_gameData = &m_data;
        m_profile.CreateNewGame(nullptr);
        m_game = m_profile.GetCurrentGame();
        m_game->currentLevel = 2;
        Plan().levelIndex = 0;
        g_profile = &m_profile;
        g_singlePlayer = 1;
    }
    ~cMissionScope()
    {
        DeleteSoundNameList();
        g_profile = m_savedProfile;
        g_gameData = m_savedData;
        g_singlePlayer = m_savedSingle;
        g_server = m_savedServer;
    }
    tLevelProgress& Plan() { return m_game->levels[m_game->currentLevel]; }
    void Member(int row, int state, int place, std::array<int, 5> items)
    {
        tCharacterProgress& c = Plan().characters[row];
        c.teamState = state;
        c.position = place;
        std::copy(items.begin(), items.end(), c.items);
    }

    cScene m_scene;
    gametest::cGameHome m_home;
    cGameData m_data;
    cProfile m_profile;
    cProfileGame* m_game = nullptr; // owned by the profile

private:
    cProfile* m_savedProfile;
    cGameData* m_savedData;
    int m_savedSingle;
    cQVServer* m_savedServer;
};

void AddSpawnPoint(cQVServer& server, int team, const cVector3& pos, float yaw)
{
    static constexpr const char* kTraceName = "AddSpawnPoint";
    cObjSpawnPoint* point = SNEW cObjSpawnPoint;
    point->m_nTeam = team;
    point->m_pos = pos;
    point->m_angle.Set(0.0f, yaw, 0.0f);
    EXPECT_GE(server.AddEntity(point), 0);
}

void AddSpawnPoints(cQVServer& server)
{
    AddSpawnPoint(server, TEAM_GAME, kPlayerSpawn, 0.0f);
    AddSpawnPoint(server, TEAM_SPECOPS, kAgentSpawn, 90.0f);
}

// The player entity of the client once both ends have started the game (frames until then), or
// null.
cObjEntity* JoinedPlayer(gametest::cGameHarness& h, int client)
{
    const ClientInfo* info = nullptr;
    h.FramesUntil(
        [&]
        {
            info = h.m_server.GetClientInfo(h.m_server.GetClientId(0));
            return h.Client(client).GetClientState() == Client_GameStarted && info &&
                   info->m_state == ClientInfo_GameStarted;
        });
    return info ? h.m_server.GetEntity(info->m_playerEntity) : nullptr;
}

// The server started on "small" with its spawn points and the client "Pell" joined: its player
// entity, or null.
cObjEntity* StartAndJoin(gametest::cGameHarness& h)
{
    g_server = &h.m_server;
    if (!h.Listen(8, nullptr, 0) || h.m_server.StartGame("small") != 1)
        return nullptr;
    AddSpawnPoints(h.m_server);
    return JoinedPlayer(h, h.AddClient("Pell", nullptr));
}

} // namespace

// A player joining a single-player game gets its squad from the mission's plan: the agent going
// with it on its place of the 5 x 5 grid with its whole kit (type 4), the waiting one at a spawn
// point of the first team without its third item (type 5), nobody for a record left out, and the
// protectee of the level on its grid place, following the player. Every member is marked as the
// server's and wears its character's model row.
TEST(Team, TheServerMakesTheMissionSquadForAJoiningPlayer)
{
    cMissionScope mission;
    ASSERT_EQ(mission.m_data.GetCharacterCount(), 5);
    mission.Member(1, 27, 7, {kRifle, kPistol, kGrenades, -1, -1});
    mission.Member(2, 26, 3, {kRifle, -1, kGrenades, kPistol, -1});
    mission.Member(3, 25, 0, {kRifle, -1, -1, -1, -1});
    mission.Member(4, 25, 13, {-1, -1, -1, -1, -1});

    gametest::cGameHarness h(false);
    cObjEntity* player = StartAndJoin(h);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(h.m_server.GetGameKind(), 1);

    cObjTeam* team = h.m_server.GetTeam();
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(team->GetPlayer(), player);
    ASSERT_EQ(team->GetAgentCount(), 2);
    cObjAgent* with = team->GetAgent(0);
    cObjAgent* waiting = team->GetAgent(1);
    EXPECT_EQ(team->GetAgentType(0), AGENT_DYNAMIC);
    EXPECT_EQ(team->GetAgentId(0), 20);
    EXPECT_STREQ(with->m_szName, "Ash");
    EXPECT_EQ(team->GetAgentType(1), AGENT_STATIC);
    EXPECT_EQ(team->GetAgentId(1), 21);
    EXPECT_STREQ(waiting->m_szName, "Bo");
    for (cObjBaseAI* member : std::initializer_list<cObjBaseAI*>{with, waiting})
    {
        EXPECT_EQ(member->m_createdByServer, 1);
        EXPECT_EQ(h.m_server.GetEntity(member->m_id), member) << "in the server's table";
    }
    // The "model" key names the row plus 1; the spawned character keeps the row it wears.
    EXPECT_EQ(with->m_nCharacterId, cObjCharacter::GetCharacterIndexByName("m005"));
    EXPECT_EQ(waiting->m_nCharacterId, cObjCharacter::GetCharacterIndexByName("f002"));
    // Besides the knife every character spawns with.
    EXPECT_EQ(ItemIds(with), (std::vector<int>{kRifle, kPistol, kKnife, kGrenades}));
    EXPECT_EQ(ItemIds(waiting), (std::vector<int>{kRifle, kPistol, kKnife}));
    // Place 7 is one row behind the player's place 12: 0.9 units along +z.
    EXPECT_NEAR(with->m_pos.x, player->m_pos.x, 0.05f);
    EXPECT_NEAR(with->m_pos.z, player->m_pos.z + 0.9f, 0.05f);
    // The level's map has the waiting place.
    ASSERT_NE(g_world->m_levelMap, nullptr);
    cVector3 place;
    g_world->m_levelMap->GetAgentPos(&place, 3);
    EXPECT_NEAR(waiting->m_pos.x, place.x, 0.05f);
    EXPECT_NEAR(waiting->m_pos.z, place.z, 0.05f);
    EXPECT_EQ(team->GetAgentById(22), nullptr);
    h.Frame();

    // Without a level map the waiting agent takes a spawn point of the first team, with its
    // facing.
    cLevelMap* map = g_world->m_levelMap;
    g_world->m_levelMap = nullptr;
    h.m_server.CreateTeam(player);
    g_world->m_levelMap = map;
    ASSERT_EQ(h.m_server.GetTeam()->GetAgentCount(), 2);
    cObjAgent* spawned = h.m_server.GetTeam()->GetAgent(1);
    EXPECT_EQ(Text(spawned->m_pos), Text(kAgentSpawn));
    EXPECT_EQ(Text(spawned->m_angle), Text(cVector3(0.0f, 90.0f, 0.0f)));
    EXPECT_EQ(Text(h.m_server.GetTeam()->GetAgent(0)->m_pos),
              Text(cVector3(player->m_pos.x, player->m_pos.y, player->m_pos.z + 0.9f)));
    h.Frame();
}

// A plan the game cannot follow whole, as a damaged or foreign profile gives it: unknown team
// states leave their characters out, formation places outside 0..24 and unknown item ids are
// kept as the plan says (off the grid; nothing carried), and a level index past the game data's
// levels makes no protectee. Each is said in the log; the squad that can be made plays on.
TEST(Team, AMissionPlanOutsideItsChoicesIsLoggedAndTheRestOfTheSquadPlays)
{
    cMissionScope mission;
    mission.Member(1, 27, 25, {9999, -7, kRifle, -1, -1});
    mission.Member(2, 27, -3, {-1, -1, -1, -1, -1});
    mission.Member(3, 0, 0, {kRifle, -1, -1, -1, -1});
    mission.Member(4, 1000, 7, {-1, -1, -1, -1, -1});
    mission.Plan().levelIndex = 99;

    gametest::cLogLines log;
    gametest::cGameHarness h(false);
    cObjEntity* player = StartAndJoin(h);
    ASSERT_NE(player, nullptr);
    cObjTeam* team = h.m_server.GetTeam();
    ASSERT_NE(team, nullptr);
    ASSERT_EQ(team->GetAgentCount(), 2);
    EXPECT_STREQ(team->GetAgent(0)->m_szName, "Ash");
    EXPECT_STREQ(team->GetAgent(1)->m_szName, "Bo");
    EXPECT_EQ(ItemIds(team->GetAgent(0)), (std::vector<int>{kRifle, kKnife}));
    // Place 25 is a sixth row behind the grid; place -3 lies beside the player's row.
    EXPECT_NEAR(team->GetAgent(0)->m_pos.z, player->m_pos.z - 3 * 0.9f, 0.3f);
    EXPECT_NEAR(team->GetAgent(0)->m_pos.x, player->m_pos.x + 2 * 0.9f, 0.3f);
    EXPECT_NEAR(team->GetAgent(1)->m_pos.x, player->m_pos.x + 5 * 0.9f, 0.3f);
    EXPECT_EQ(team->GetProtectee(), nullptr);
    EXPECT_TRUE(log.Has("'Ash' has the formation place 25 outside 0..24")) << log.Lines().size();
    EXPECT_TRUE(log.Has("'Bo' has the formation place -3 outside 0..24"));
    EXPECT_TRUE(log.Has("'Cy' has the unknown team state 0: left out"));
    EXPECT_TRUE(log.Has("'Dee' has the unknown team state 1000: left out"));
    EXPECT_TRUE(log.Has("the plan's level 99 is no level of the game data"));
    for (int f = 0; f < 30; ++f)
        h.Frame();
    EXPECT_EQ(h.m_server.GetTeam()->GetAgentCount(), 2);
}

// A level naming a protectee no character of the game data has (a foreign or damaged data file)
// is said in the log; the agents of the plan come all the same, and the game plays on.
TEST(Team, ALevelWithAnUnknownProtecteeIsLoggedAndTheAgentsCome)
{
    cMissionScope mission;
    const char* const levels = R"(DefineLevel() Set("bsp", "small") Set("protect", "99")
DefineLevel() Set("bsp", "small"))";
    ASSERT_EQ(mission.m_data.LoadText(levels, strlen(levels), "levels"), 1);
    const int unknown = mission.m_data.GetLevelCount() - 2, none = unknown + 1;
    mission.Plan().levelIndex = unknown;
    ASSERT_EQ(mission.m_data.GetLevel(mission.Plan().levelIndex)->m_protect, 99);
    mission.Member(1, 27, 7, {kRifle, -1, -1, -1, -1});
    mission.Member(4, 25, 13, {-1, -1, -1, -1, -1});

    gametest::cLogLines log;
    gametest::cGameHarness h(false);
    cObjEntity* player = StartAndJoin(h);
    ASSERT_NE(player, nullptr);
    cObjTeam* team = h.m_server.GetTeam();
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(team->GetProtectee(), nullptr);
    ASSERT_EQ(team->GetAgentCount(), 1);
    EXPECT_STREQ(team->GetAgent(0)->m_szName, "Ash");
    EXPECT_EQ(log.Count("the level's protectee 99 is no character of the game data"), 1);
    for (int f = 0; f < 10; ++f)
        h.Frame();
    // A level without a protectee (0) says nothing.
    mission.Plan().levelIndex = none;
    ASSERT_EQ(mission.m_data.GetLevel(none)->m_protect, 0);
    h.m_server.CreateTeam(player);
    EXPECT_EQ(log.Count("is no character of the game data"), 1);
}

// A plan sending seven agents, as a damaged or foreign profile may: the team takes the first five
// in plan order; the sixth and seventh are made, equipped and placed as the plan says and stay in
// the world as agents of no team (with the agents' default name: the team names its members). Frames run on, and a second team (a restart) takes five again
// and leaves the old seven where they are.
TEST(Team, AMissionPlanOfSevenAgentsKeepsTheTwoBeyondTheTeamInTheWorld)
{
    cMissionScope mission;
    const char* const more = R"(
DefineCharacter() Set("id", "40") Set("name", "Eve") Set("model", "m010")
DefineCharacter() Set("id", "41") Set("name", "Fay") Set("model", "f004")
DefineCharacter() Set("id", "42") Set("name", "Gus") Set("model", "m011")
DefineCharacter() Set("id", "43") Set("name", "Hal") Set("model", "m012")
)";
    ASSERT_EQ(mission.m_data.LoadText(more, strlen(more), "more"), 1);
    // Rows 1 to 3 and 5 to 8 go with the player; row 4 is the level's protectee.
    const std::vector<int> rows = {1, 2, 3, 5, 6, 7, 8};
    for (size_t k = 0; k < rows.size(); ++k)
        mission.Member(rows[k], 27, int(k), {kRifle, -1, -1, -1, -1});
    mission.Member(4, 25, 13, {-1, -1, -1, -1, -1});

    gametest::cGameHarness h(false);
    cObjEntity* player = StartAndJoin(h);
    ASSERT_NE(player, nullptr);
    cObjTeam* team = h.m_server.GetTeam();
    ASSERT_NE(team, nullptr);
    ASSERT_EQ(team->GetAgentCount(), 5);
    const char* const names[7] = {"Ash", "Bo", "Cy", "Eve", "Fay", "Gus", "Hal"};
    const char* const models[7] = {"m005", "f002", "m007", "m010", "f004", "m011", "m012"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(team->GetAgent(i)->m_szName, names[i]) << i;
    ASSERT_NE(team->GetProtectee(), nullptr);
    // Every agent of the plan is in the server's table, the two beyond the team of none.
    std::vector<cObjAgent*> all;
    for (int i = 0; i < h.m_server.m_nEntities; ++i)
        if (cObjEntity* e = h.m_server.m_entities[i]; e && e->IsEntityKindOf("obj_agent"))
            all.push_back(static_cast<cObjAgent*>(e));
    ASSERT_EQ(all.size(), 7u);
    for (size_t k = 0; k < all.size(); ++k)
    {
        cObjAgent* a = all[k];
        // Known by the model row each wears; only the team names its members.
        const auto worn = std::find_if(std::begin(models), std::end(models), [&](const char* m)
                                       { return cObjCharacter::GetCharacterIndexByName(m) ==
                                                a->m_nCharacterId; });
        ASSERT_NE(worn, std::end(models)) << a->m_nCharacterId;
        const int planIndex = int(worn - std::begin(models));
        SCOPED_TRACE(names[planIndex]);
        const bool inTeam = a->m_pTeam == team;
        EXPECT_EQ(inTeam, planIndex < 5);
        EXPECT_EQ(a->m_nTeamIndex, inTeam ? planIndex : -1);
        EXPECT_STREQ(a->m_szName, inTeam ? names[planIndex] : "Zelt");
        // Each carries its plan's rifle and stands on its grid place, beyond the team too.
        EXPECT_EQ(ItemIds(a), (std::vector<int>{kRifle, kKnife}));
        EXPECT_NEAR(a->m_pos.x, player->m_pos.x - float(planIndex % 5 - 2) * 0.9f, 0.05f);
        EXPECT_NEAR(a->m_pos.z, player->m_pos.z - float(planIndex / 5 - 2) * 0.9f, 0.05f);
    }
    for (int f = 0; f < 30; ++f)
        h.Frame();

    // A second team takes five again; the old agents stay, of no team.
    h.m_server.CreateTeam(player);
    cObjTeam* second = h.m_server.GetTeam();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetAgentCount(), 5);
    for (cObjAgent* a : all)
    {
        EXPECT_EQ(h.m_server.GetEntity(a->m_id), a) << a->m_szName;
        EXPECT_EQ(a->m_pTeam, nullptr) << a->m_szName;
        EXPECT_EQ(a->m_nTeamIndex, -1) << a->m_szName;
    }
    for (int f = 0; f < 10; ++f)
        h.Frame();
    int agents = 0;
    for (int i = 0; i < h.m_server.m_nEntities; ++i)
        if (cObjEntity* e = h.m_server.m_entities[i]; e && e->IsEntityKindOf("obj_agent"))
            ++agents;
    EXPECT_EQ(agents, 14);
}

// The squad on the real server talks on the radio: a status report reaches the client as
// "This is <name>: All clear" from each selected agent; the player's third hit turns an agent
// on him; a second team leaves the old agents in the world as agents of no team, whose reports
// go nowhere, and the frames after it run clean.
TEST(Team, TheMissionSquadReportsOnTheRadio)
{
    cMissionScope mission;
    mission.Member(1, 27, 7, {kRifle, kPistol, kGrenades, -1, -1});
    mission.Member(2, 27, 11, {kRifle, -1, -1, -1, -1});
    mission.Member(3, 25, 0, {-1, -1, -1, -1, -1});
    mission.Member(4, 25, 13, {-1, -1, -1, -1, -1});

    gametest::cGameHarness h(false);
    cObjEntity* player = StartAndJoin(h);
    ASSERT_NE(player, nullptr);
    gametest::RecordTexts(h.Client(0));
    cObjTeam* team = h.m_server.GetTeam();
    ASSERT_NE(team, nullptr);
    ASSERT_EQ(team->GetAgentCount(), 2);
    cObjAgent* ash = team->GetAgent(0);
    cObjAgent* bo = team->GetAgent(1);

    const int ids[] = {21, 20};
    team->ExecCommand(5, ids, 2);
    for (int i = 0; i < 3; ++i)
        h.Frame();
    EXPECT_EQ(gametest::TextsOf(h.Client(0)),
              (std::vector<std::string>{"This is Bo: All clear", "This is Ash: All clear"}));

    // Two hits of the player leave the agent on his side, the third turns it.
    const cVector3 ahead(0, 0, 1);
    for (int hit = 1; hit <= 3; ++hit)
    {
        EXPECT_EQ(ash->IsDesirableTarget(player), 0) << hit;
        ash->Hurt(1.0f, player, player, ash->m_pos, ahead, 1);
    }
    EXPECT_EQ(ash->IsDesirableTarget(player), 1);
    EXPECT_EQ(bo->IsDesirableTarget(player), 0);

    // The status report: a hostile AI in sight first, then the health, else all clear; the
    // crowd scan reads the first civilian in sight by its stress band (2 to 3 "Suspicious",
    // above 3 to 4 "Danger").
    auto add = [&](const char* scriptName) -> cObjBaseAI*
    {
        cObjEntity* e = h.m_server.CreateEntity(scriptName, 0);
        if (!e || h.m_server.AddEntity(e) < 0)
            return nullptr;
        e->Spawn();
        e->SetPos(kAgentSpawn);
        return dynamic_cast<cObjBaseAI*>(e);
    };
    cObjBaseAI* tango = add("obj_tango");
    cObjBaseAI* civilian = add("obj_civilian");
    ASSERT_TRUE(tango && civilian);
    auto sees = [&](cObjEntity* e)
    {
        bo->ClearSeenEntities();
        if (e)
        {
            e->AddRef();
            bo->m_seenEntities[0] = e;
            bo->m_nSeenEntities = 1;
        }
    };
    auto said = [&](const std::function<void()>& act)
    {
        gametest::RecordTexts(h.Client(0));
        act();
        h.Frame();
        h.Frame();
        const std::vector<std::string>& texts = gametest::TextsOf(h.Client(0));
        return texts.empty() ? std::string() : texts.back();
    };
    const float health = bo->m_health;
    sees(tango);
    EXPECT_EQ(said([&] { bo->ReportStatus(); }), "This is Bo: In contact with hostiles");
    sees(civilian);
    bo->m_health = 0.64f * bo->m_baseHealth;
    EXPECT_EQ(said([&] { bo->ReportStatus(); }), "This is Bo: Badly Injuried");
    bo->m_health = 0.65f * bo->m_baseHealth;
    EXPECT_EQ(said([&] { bo->ReportStatus(); }), "This is Bo: All clear");
    bo->m_health = health;
    const struct
    {
        float stress;
        const char* text;
    } bands[] = {{1.99f, ""},       {2.0f, "Suspicious"}, {3.0f, "Suspicious"},
                 {3.01f, "Danger"}, {4.0f, "Danger"},     {4.01f, ""}};
    for (const auto& band : bands)
    {
        sees(civilian);
        civilian->m_fStress = band.stress;
        EXPECT_EQ(said([&] { bo->TaskScanCrowd(); }), band.text) << band.stress;
    }
    sees(nullptr);

    // A second team, of agents of its own: the old agents stay in the server's table, of no
    // team. (The old team is gone; the new one may well stand where it stood.)
    h.m_server.CreateTeam(player);
    cObjTeam* second = h.m_server.GetTeam();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->GetAgentCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NE(second->GetAgent(i)->m_id, ash->m_id) << i;
        EXPECT_NE(second->GetAgent(i)->m_id, bo->m_id) << i;
        EXPECT_EQ(second->GetAgent(i)->m_pTeam, second) << i;
    }
    EXPECT_EQ(h.m_server.GetEntity(ash->m_id), ash);
    EXPECT_EQ(ash->m_pTeam, nullptr);
    EXPECT_EQ(ash->m_nTeamIndex, -1);
    gametest::RecordTexts(h.Client(0));
    ash->ReportStatus();
    for (int i = 0; i < 10; ++i)
        h.Frame();
    EXPECT_TRUE(gametest::TextsOf(h.Client(0)).empty());
}

// The protectee of the level comes on its grid place, switched on by the player; a new team
// replaces the old one and gives back its references; outside single player, and without a
// profile, no team is made; without a saved game the player is alone in it.
TEST(Team, TheServerMakesTheProtecteeAndReplacesTheTeam)
{
    cMissionScope mission;
    mission.Member(4, 25, 13, {-1, -1, -1, -1, -1});

    gametest::cGameHarness h(false);
    cObjEntity* player = StartAndJoin(h);
    ASSERT_NE(player, nullptr);
    cObjTeam* team = h.m_server.GetTeam();
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(team->GetAgentCount(), 0);
    cObjProtectee* protectee = team->GetProtectee();
    ASSERT_NE(protectee, nullptr);
    EXPECT_EQ(team->GetProtecteeId(), 30);
    EXPECT_STREQ(protectee->m_szName, "Dee");
    EXPECT_EQ(protectee->m_pTeam, team);
    EXPECT_EQ(protectee->m_createdByServer, 1);
    EXPECT_EQ(protectee->m_nCharacterId, cObjCharacter::GetCharacterIndexByName("f010"));
    // Used in the player's name: it follows him.
    EXPECT_EQ(protectee->m_pUserEntity, player);
    EXPECT_EQ(protectee->m_nCommand, cObjProtectee::PCMD_FOLLOW);
    EXPECT_EQ(protectee->GetCommandAgent(), player);
    // Place 13 is one to the right of the player's: 0.9 units along -x.
    EXPECT_NEAR(protectee->m_pos.x, player->m_pos.x - 0.9f, 0.05f);
    EXPECT_NEAR(protectee->m_pos.z, player->m_pos.z, 0.05f);
    h.Frame();

    // A new team: the old one's references go back, the protectee is made again.
    const int playerRefs = player->m_refCount;
    const int protecteeRefs = protectee->m_refCount;
    h.m_server.CreateTeam(player);
    // The team's reference to the player moves to the new team; the new protectee, following
    // him, holds him as its user and its commander.
    EXPECT_EQ(player->m_refCount, playerRefs + 2);
    EXPECT_EQ(protectee->m_refCount, protecteeRefs - 1);
    ASSERT_NE(h.m_server.GetTeam(), nullptr);
    EXPECT_EQ(h.m_server.GetTeam()->GetPlayer(), player);
    EXPECT_NE(h.m_server.GetTeam()->GetProtectee(), protectee);
    h.Frame();

    // Without a saved game: the player with no agents, and the first protectee of the table
    // that the team finds itself.
    mission.m_profile.currentGame = -1;
    h.m_server.CreateTeam(player);
    ASSERT_NE(h.m_server.GetTeam(), nullptr);
    EXPECT_EQ(h.m_server.GetTeam()->GetPlayer(), player);
    EXPECT_EQ(h.m_server.GetTeam()->GetProtectee(), protectee);
    EXPECT_EQ(h.m_server.GetTeam()->GetProtecteeId(), 15);
    EXPECT_EQ(h.m_server.GetTeam()->GetAgentCount(), 0);

    // Another game kind, or no profile: nothing is made.
    for (int kind : {2, 3})
    {
        cQVServer other;
        tServerTestAccess::SetGameKind(other, kind);
        other.CreateTeam(nullptr);
        EXPECT_EQ(other.GetTeam(), nullptr) << kind;
    }
    g_profile = nullptr;
    cQVServer other;
    tServerTestAccess::SetGameKind(other, 1);
    other.CreateTeam(nullptr);
    EXPECT_EQ(other.GetTeam(), nullptr);
    h.Frame();
}

// The formation on a single-player start over the loopback: a point, a middle and a rear agent
// joined to the mission's team take the protectee's three markers as their targets and walk
// after them while she follows the player 12 units across a field with its navigation grid.
TEST(Team, FormationAgentsWalkTheirMarkersAroundTheProtectee)
{
    cMissionScope mission;
    mission.Member(4, 25, 13, {-1, -1, -1, -1, -1});
    tLevelDescription field;
    std::string error;
    ASSERT_EQ(ParseLevelDescription("room 0 0 0 3000 300 3000\nno sky\nno light\nvis none\n", field,
                                    error),
              1)
        << error;
    ASSERT_TRUE(mission.m_home.WriteLevel("small", field, true));

    gametest::cGameHarness h(false);
    g_server = &h.m_server;
    ASSERT_TRUE(h.Listen(8, nullptr, 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    AddSpawnPoint(h.m_server, TEAM_GAME, cVector3(15.0f, 0.95f, 8.0f), 0.0f);
    cObjEntity* player = JoinedPlayer(h, h.AddClient("Pell", nullptr));
    ASSERT_NE(player, nullptr);
    cObjTeam* team = h.m_server.GetTeam();
    ASSERT_NE(team, nullptr);
    cObjProtectee* protectee = team->GetProtectee();
    ASSERT_NE(protectee, nullptr);
    ASSERT_EQ(protectee->m_nCommand, cObjProtectee::PCMD_FOLLOW);

    std::vector<cObjAgent*> agents;
    for (int type : {AGENT_POINT, AGENT_MIDDLE, AGENT_REAR})
    {
        cObjEntity* e = h.m_server.CreateEntity("obj_agent", 0);
        ASSERT_NE(e, nullptr);
        ASSERT_GE(h.m_server.AddEntity(e), 0);
        e->Spawn();
        e->SetPos(protectee->m_pos);
        auto* agent = dynamic_cast<cObjAgent*>(e);
        ASSERT_NE(agent, nullptr);
        ASSERT_EQ(team->AddAgent(agent, type, 40 + type, "F"), 1);
        agents.push_back(agent);
    }
    const std::vector<cVector3> placed = {agents[0]->m_pos, agents[1]->m_pos, agents[2]->m_pos};
    const cVector3 protecteeStart = protectee->m_pos;
    auto flat = [](const cVector3& a, const cVector3& b)
    { return std::hypot(a.x - b.x, a.z - b.z); };

    // The player walks 12 units down the field in 6 s, then waits 6 s.
    const cVector3 from = player->m_pos;
    for (int f = 1; f <= 60 * 12; ++f)
    {
        const float t = std::min(1.0f, float(f) / 360.0f);
        player->SetPos(cVector3(from.x, from.y, from.z + 12.0f * t));
        h.Frame(1.0f / 60.0f);
    }
    ASSERT_GT(player->m_pos.z - from.z, 11.0f);
    EXPECT_GT(flat(protectee->m_pos, protecteeStart), 6.0f) << "she followed him";
    cObjEntity* markers[3] = {protectee->m_pPointMarker, protectee->m_pMiddleMarker,
                              protectee->m_pRearMarker};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i + 1);
        ASSERT_NE(markers[i], nullptr);
        EXPECT_EQ(agents[i]->m_aiTarget, markers[i]);
        EXPECT_FALSE(agents[i]->m_bDead);
        EXPECT_GT(flat(agents[i]->m_pos, placed[i]), 4.0f) << "it walked";
        // Standing still it would be 8 to 10 units behind; it stops within 2 of a reached marker
        // (the walk's restart distance), or short of it behind a body in the way.
        EXPECT_LT(flat(agents[i]->m_pos, markers[i]->m_pos),
                  0.6f * flat(placed[i], markers[i]->m_pos))
            << "after its marker";
    }
}

// ---------------------------------------------------------------------------------------------
// A player's hits and deaths on a running multiplayer server.

namespace
{
// The sounds attached to an entity that the server put into its broadcast stream since it was
// last emptied.
std::vector<tPlaySoundMsg> SoundsWithEntity(cQVServer& server)
{
    cByteStream& broadcast = server.GetBroadcastStream();
    std::vector<uint8_t> bytes(broadcast.GetBuffer(),
                               broadcast.GetBuffer() + broadcast.GetLength());
    cByteStream stream;
    stream.SetBuf(bytes.data(), int(bytes.size()));
    cGameMsgReader in(stream, GAME_SIDE_CLIENT);
    in.Attach();
    std::vector<tPlaySoundMsg> sounds;
    tPlaySoundMsg m;
    while (in.ReadU8(0) == SvMsg_PlaySoundWithEnt &&
           ReadPlaySoundMsg(in, SvMsg_PlaySoundWithEnt, &m))
        sounds.push_back(m);
    return sounds;
}
} // namespace

// Its sounds are in the server's cache by sex; a hit cries at most once in 3 s of life (2 s: one
// cry, 3.1 s: a second), attached to the player at gain 100; each death counts for the client
// and tells every client who died and by whose hand (a body of no client has no name and no
// count), and the respawn limit when the count reaches it.
TEST(PlayerOnTheServer, PainCriesAndDeathTexts)
{
    cMissionScope mission;
    const std::vector<tMPGameType> savedTypes(g_mpGameTypes, g_mpGameTypes + kMPGameTypeCount);
    const int savedIndex = g_mpGameTypeIndex;
    const int savedGod = g_god;
    g_singlePlayer = 0;
    g_mpGameTypeIndex = 0;
    g_mpGameTypes[0].m_useRespawnLimit = 1;
    g_mpGameTypes[0].m_respawnLimit = 1;
    g_god = 0;
    {
        gametest::cGameHarness h(false);
        auto* pell = dynamic_cast<cObjPlayer*>(StartAndJoin(h));
        const int c = 0;
        ASSERT_NE(pell, nullptr);
        ASSERT_EQ(h.m_server.GetGameRules()->GetGameType(), 2);
        gametest::RecordTexts(h.Client(c));

        // The cries are the fall-damage sounds of its sex, registered in the cache.
        for (int i = 0; i < 3; ++i)
        {
            char file[32];
            snprintf(file, sizeof file, "FallDamage\\%d.wav", (pell->m_nSex == 2 ? 4 : 1) + i);
            EXPECT_EQ(pell->m_fallDamageSoundIndex[i], h.m_server.svLoadSound(file, 255, 2.0f, 1));
        }
        const cVector3 ahead(0, 0, 1);
        pell->m_lifeTime = 10.0;
        pell->m_lastPainTime = -10.0f;
        std::vector<tPlaySoundMsg> cries;
        for (double life : {10.0, 12.0, 13.1})
        {
            pell->m_lifeTime = life;
            h.m_server.GetBroadcastStream().Empty();
            pell->Hurt(5.0f, nullptr, nullptr, pell->m_pos, ahead, 1);
            const std::vector<tPlaySoundMsg> sent = SoundsWithEntity(h.m_server);
            EXPECT_EQ(sent.size(), life == 12.0 ? 0u : 1u) << life;
            cries.insert(cries.end(), sent.begin(), sent.end());
        }
        ASSERT_EQ(cries.size(), 2u);
        for (const tPlaySoundMsg& cry : cries)
        {
            EXPECT_EQ(cry.m_entity, pell->m_id);
            EXPECT_EQ(cry.m_gain, 100);
            EXPECT_NE(std::find(std::begin(pell->m_fallDamageSoundIndex),
                                std::end(pell->m_fallDamageSoundIndex), int(cry.m_cacheIndex)),
                      std::end(pell->m_fallDamageSoundIndex));
        }

        // Two bodies of no client: one killed by Pell, one by nobody; then Pell by himself.
        const size_t before = gametest::TextsOf(h.Client(c)).size();
        for (cObjEntity* attacker : std::initializer_list<cObjEntity*>{pell, nullptr})
        {
            cObjEntity* body = h.m_server.CreateEntity("obj_player", 0);
            ASSERT_GE(h.m_server.AddEntity(body), 0);
            body->Spawn();
            body->SetPos(kAgentSpawn);
            body->m_lifeTime = 10.0;
            body->Hurt(500.0f, nullptr, attacker, body->m_pos, ahead, 1);
        }
        h.m_server.GetBroadcastStream().Empty();
        pell->Hurt(500.0f, nullptr, pell, pell->m_pos, ahead, 1);
        EXPECT_TRUE(SoundsWithEntity(h.m_server).empty()) << "no cry for a killing hit";
        h.Frame();
        h.Frame();
        const std::vector<std::string> all = gametest::TextsOf(h.Client(c));
        const std::vector<std::string> texts(all.begin() + long(before), all.end());
        const std::string self = pell->m_nSex == 1 ? "him" : "her";
        EXPECT_EQ(texts,
                  (std::vector<std::string>{"Player '' was killed by 'Pell'!", "Player '' died!",
                                            "Player 'Pell' killed " + self + "self!",
                                            "Player 'Pell' hit respawn limit!"}));
        EXPECT_EQ(h.m_server.GetClientDeaths(h.m_server.GetPlayerId(pell)), 1);
    }
    std::copy(savedTypes.begin(), savedTypes.end(), g_mpGameTypes);
    g_mpGameTypeIndex = savedIndex;
    g_god = savedGod;
}
