// The squad level (tools/levelbuild/squad.lvl) as `-map squad` plays it, with its navigation
// grid on a running game: its cast (tangos by type, skill and arms, civilians by courage, the
// two placed agents, the protectee "Amrein", the hint nodes, spawn points and rules), the
// patrolling tango and the sniper down the long hall, a civilian following the player it was
// used by until used again, the protectee following the player, and the server's entity log.
#include "WorldEntityTestSupport.h"
#include "objects/ai/ObjAgent.h"
#include "objects/ai/ObjBaseAI.h"
#include "objects/ai/ObjCivilian.h"
#include "objects/ai/ObjHintNode.h"
#include "objects/ai/ObjProtectee.h"
#include "objects/ai/ObjTango.h"
#include "objects/level/GameRules.h"
#include "objects/level/SpawnPoint.h"
#include "objects/weapon/EntityWeapon.h"
#include "support/GameTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace gametest;

namespace
{
bool SquadCarries(cObjBaseAI* ai, const char* scriptName)
{
    for (int i = 0; i < ai->GetInventoryCount(); ++i)
        if (cObjEntityItem* item = ai->GetInventoryItem(i))
            if (item->IsEntityKindOf(scriptName))
                return true;
    return false;
}

float SquadFlat(const cVector3& a, const cVector3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

template <class T> std::vector<T*> SquadAll(movertest::cLevelGame& game, const char* script)
{
    std::vector<T*> out;
    for (int n = 0; cObjEntity* e = game.FindByClass(script, n); ++n)
        out.push_back(static_cast<T*>(e));
    return out;
}

// Frames of the running game at 60 a second, the tick clock going with them.
void SquadPlay(cGameHarness& h, int frames)
{
    for (int f = 0; f < frames; ++f)
    {
        cTicks::Advance(17);
        h.Frame(1.0f / 60.0f);
    }
}
} // namespace

// Everything the level places, with the keys it gives them, as the running game has it.
TEST(SquadLevel, TheCastStandsAsTheLevelPlacesIt)
{
    cTicks ticks;
    movertest::cLevelGame game("squad.lvl", true, true);
    ASSERT_TRUE(game.m_ready);
    cQVServer& s = game.m_harness.m_server;

    const std::vector<cObjTango*> tangos = SquadAll<cObjTango>(game, "obj_tango");
    ASSERT_EQ(tangos.size(), 6u);
    std::map<int, int> types, skills;
    int grenades = 0;
    for (cObjTango* t : tangos)
    {
        SCOPED_TRACE(t->m_name ? t->m_name : "");
        ++types[t->m_nTangoType];
        ++skills[t->m_nSkillLevel];
        EXPECT_TRUE(SquadCarries(t, "weapon_m4") || SquadCarries(t, "weapon_m9"));
        grenades += SquadCarries(t, "weapon_grenade");
        EXPECT_EQ(s.GetPlayerTeam(t), 4) << "nobody's client";
    }
    EXPECT_EQ(types, (std::map<int, int>{{1, 2}, {2, 3}, {5, 1}}));
    EXPECT_EQ(skills, (std::map<int, int>{{1, 2}, {2, 2}, {3, 2}}));
    EXPECT_EQ(grenades, 2);

    const std::vector<cObjCivilian*> civilians = SquadAll<cObjCivilian>(game, "obj_civilian");
    ASSERT_EQ(civilians.size(), 6u);
    std::map<int, int> courage;
    float closest = 1e9f;
    for (size_t i = 0; i < civilians.size(); ++i)
    {
        ++courage[civilians[i]->m_nCourage];
        for (size_t j = i + 1; j < civilians.size(); ++j)
            closest = std::min(closest, SquadFlat(civilians[i]->m_pos, civilians[j]->m_pos));
    }
    EXPECT_EQ(courage, (std::map<int, int>{{1, 2}, {2, 2}, {3, 2}}));
    EXPECT_LT(closest, 1.0f) << "two stand within a metre of each other";

    const std::vector<cObjAgent*> agents = SquadAll<cObjAgent>(game, "obj_agent");
    ASSERT_EQ(agents.size(), 2u);
    for (cObjAgent* a : agents)
    {
        EXPECT_EQ(a->m_nAgentType, AGENT_STATIC);
        EXPECT_EQ(a->m_pTeam, nullptr) << "a hosted game makes no team";
    }
    const std::vector<cObjProtectee*> protectees = SquadAll<cObjProtectee>(game, "obj_protectee");
    ASSERT_EQ(protectees.size(), 1u);
    EXPECT_STREQ(protectees[0]->m_szName, "Amrein");

    const std::vector<cObjHintNode*> nodes = SquadAll<cObjHintNode>(game, "info_hintnode");
    ASSERT_EQ(nodes.size(), 16u);
    int alarms = 0, hiding = 0;
    for (cObjHintNode* n : nodes)
    {
        alarms += (n->m_nProperties & 14) == 14;
        hiding += (n->m_nProperties & 32) != 0;
    }
    EXPECT_EQ(alarms, 2);
    EXPECT_EQ(hiding, 3);

    std::map<int, int> spawnTeams;
    for (cObjSpawnPoint* p : SquadAll<cObjSpawnPoint>(game, "info_spawn_point"))
        ++spawnTeams[p->GetTeam()];
    EXPECT_EQ(spawnTeams, (std::map<int, int>{{0, 2}, {3, 1}}));
    ASSERT_NE(s.GetGameRules(), nullptr);
    EXPECT_EQ(s.GetGameRules()->GetGameType(), GAMETYPE_KILL_ALL_TANGOS);
}

// In play: the wanderer walks its loop of four nodes in order within 20 s, the sniper at the
// hall's far end sees 100 units and keeps its place, and the civilians stay in the first rows.
TEST(SquadLevel, TheWandererPatrolsAndTheSniperCoversTheHall)
{
    cTicks ticks;
    movertest::cLevelGame game("squad.lvl", true, true);
    ASSERT_TRUE(game.m_ready);
    cGameHarness& h = game.m_harness;
    auto* rook = static_cast<cObjTango*>(game.FindByClassAndKey("obj_tango", true, "loop_a1"));
    ASSERT_NE(rook, nullptr);
    std::vector<cVector3> loop;
    for (const char* name : {"loop_a1", "loop_a2", "loop_a3", "loop_a4"})
    {
        cObjEntity* node = game.FindByClassAndKey("info_hintnode", false, name);
        ASSERT_NE(node, nullptr) << name;
        loop.push_back(node->m_pos);
    }
    cObjTango* hawk = nullptr;
    for (cObjTango* t : SquadAll<cObjTango>(game, "obj_tango"))
        if (t->m_nTangoType == 5)
            hawk = t;
    ASSERT_NE(hawk, nullptr);
    const cVector3 hawkStart = hawk->m_pos;
    EXPECT_GT(hawkStart.z, 50.0f) << "at the far end of the hall";

    std::string visits;
    for (int f = 0; f < 60 * 20; ++f)
    {
        SquadPlay(h, 1);
        for (size_t i = 0; i < loop.size(); ++i)
            if (SquadFlat(rook->m_pos, loop[i]) < 1.0f &&
                (visits.empty() || visits.back() != char('1' + i)))
                visits += char('1' + i);
    }
    EXPECT_EQ(visits.substr(0, 4), "1234") << visits;
    EXPECT_FLOAT_EQ(hawk->m_fSightRange, 100.0f);
    EXPECT_LT(SquadFlat(hawk->m_pos, hawkStart), 1.0f);
    for (cObjCivilian* c : SquadAll<cObjCivilian>(game, "obj_civilian"))
    {
        EXPECT_FALSE(c->m_bDead);
        EXPECT_LT(c->m_pos.z, 18.0f) << (c->m_name ? c->m_name : "");
    }
}

// The clerk follows the player who used it when he walks off along the first row of rooms (it
// sets out once he is 8 units away and stops 4 from him), and stays when used again; the
// protectee used by the player follows him. The server's entity log names each of them with its
// place.
TEST(SquadLevel, AUsedCivilianAndTheProtecteeFollowThePlayer)
{
    cTicks ticks;
    movertest::cLevelGame game("squad.lvl", true, true);
    ASSERT_TRUE(game.m_ready);
    cGameHarness& h = game.m_harness;
    cQVServer& s = h.m_server;
    cObjCivilian* clerk = nullptr;
    for (cObjCivilian* c : SquadAll<cObjCivilian>(game, "obj_civilian"))
        if (c->m_name && std::string(c->m_name) == "clerk")
            clerk = c;
    ASSERT_NE(clerk, nullptr);
    cObjProtectee* amrein = SquadAll<cObjProtectee>(game, "obj_protectee").at(0);
    SquadPlay(h, 60);

    cObjEntity* player = s.CreateEntity("obj_player", 0);
    ASSERT_NE(player, nullptr);
    ASSERT_GE(s.AddEntity(player), 0);
    player->Spawn();
    const float y = clerk->m_pos.y;
    // The player walks the first row's line (z 4) through its doorways, 3 units a second, then
    // stands for 3 s.
    auto walk = [&](std::vector<cVector3> legs)
    {
        for (size_t i = 1; i < legs.size(); ++i)
        {
            const cVector3 a = legs[i - 1], b = legs[i];
            const int frames = std::max(1, int(SquadFlat(a, b) / 3.0f * 60.0f));
            for (int f = 1; f <= frames; ++f)
            {
                const float t = float(f) / float(frames);
                player->SetPos(cVector3(a.x + (b.x - a.x) * t, y, a.z + (b.z - a.z) * t));
                SquadPlay(h, 1);
            }
        }
        SquadPlay(h, 180);
    };
    const cVector3 west(1.5f, y, 4.0f), room0(4.0f, y, 4.0f), room1(14.0f, y, 4.0f),
        east(17.0f, y, 6.5f);
    // Used where it stands, it comes after him to the far end of the row.
    const cVector3 used = clerk->m_pos;
    const bool eastward = SquadFlat(used, east) > SquadFlat(used, west);
    const cVector3 near(used.x, y, used.z - 1.2f);
    player->SetPos(near);
    SquadPlay(h, 1);
    clerk->Use(1, player);
    EXPECT_EQ(clerk->m_pUserEntity, player);
    if (eastward)
        walk({near, room0, room1, east});
    else
        walk({near, room1, room0, west});
    EXPECT_GT(SquadFlat(clerk->m_pos, used), 5.0f) << "it left its place";
    EXPECT_LT(SquadFlat(clerk->m_pos, player->m_pos), 6.0f) << "it came after him";

    // Used again, it no longer comes after him: of the other end of the row and the middle of
    // room (0, 1) it is far from him at one at least (it may idle near either of them).
    cTicks::Advance(2000);
    clerk->Use(1, player);
    EXPECT_EQ(clerk->m_pUserEntity, nullptr);
    if (eastward)
        walk({player->m_pos, room1, room0, west});
    else
        walk({player->m_pos, room0, room1, east});
    const float atEnd = SquadFlat(clerk->m_pos, player->m_pos);
    walk({player->m_pos, room0, cVector3(4.0f, y, 14.0f)});
    const float atNorth = SquadFlat(clerk->m_pos, player->m_pos);
    EXPECT_GT(std::max(atEnd, atNorth), 8.0f) << "it no longer follows";

    // The protectee follows the player who used her along the row.
    const cVector3 waiting = amrein->m_pos;
    walk({player->m_pos, room0});
    player->SetPos(cVector3(waiting.x + 1.2f, y, waiting.z));
    SquadPlay(h, 1);
    amrein->Use(1, player);
    EXPECT_EQ(amrein->m_nCommand, cObjProtectee::PCMD_FOLLOW);
    walk({player->m_pos, room0, room1, east});
    EXPECT_GT(SquadFlat(amrein->m_pos, waiting), 5.0f);
    EXPECT_LT(SquadFlat(amrein->m_pos, player->m_pos), 5.0f);

    // The entity log: one line per entity with its class, name, place and heading.
    cLogLines log;
    s.DumpEntities();
    char line[128];
    snprintf(line, sizeof line, "obj_civilian 'clerk' at (%.2f, %.2f, %.2f) yaw ",
             double(clerk->m_pos.x), double(clerk->m_pos.y), double(clerk->m_pos.z));
    EXPECT_TRUE(log.Has(line)) << line;
    EXPECT_TRUE(log.Has("obj_protectee 'Amrein' at ("));
    EXPECT_EQ(log.Count("obj_tango '"), 6);
}

// The second use through the player's use action: the clerk, used where he stands, comes after
// the player into room (1, 0); the player turns round and steps up to him, so that he stands
// right in front (the use reaches 2 units along the view), and uses him again: he lets the
// player go and no longer comes after him.
TEST(SquadLevel, ASecondUseRightInFrontStopsAFollowingCivilian)
{
    cTicks ticks;
    movertest::cLevelGame game("squad.lvl", true, true);
    ASSERT_TRUE(game.m_ready);
    cGameHarness& h = game.m_harness;
    cQVServer& s = h.m_server;
    cObjCivilian* clerk = nullptr;
    for (cObjCivilian* c : SquadAll<cObjCivilian>(game, "obj_civilian"))
        if (c->m_name && std::string(c->m_name) == "clerk")
            clerk = c;
    ASSERT_NE(clerk, nullptr);
    SquadPlay(h, 60);
    cObjEntity* player = s.CreateEntity("obj_player", 0);
    ASSERT_NE(player, nullptr);
    ASSERT_GE(s.AddEntity(player), 0);
    player->Spawn();
    const float y = clerk->m_pos.y;
    // The player faces the point, then walks to it at 3 units a second.
    auto face = [&](const cVector3& at)
    {
        const float yaw = std::atan2(at.x - player->m_pos.x, at.z - player->m_pos.z) * 57.29578f;
        player->m_angle.Set(0.0f, yaw, 0.0f);
    };
    auto walkTo = [&](const cVector3& to)
    {
        const cVector3 from = player->m_pos;
        const int frames = std::max(1, int(SquadFlat(from, to) / 3.0f * 60.0f));
        for (int f = 1; f <= frames; ++f)
        {
            const float t = float(f) / float(frames);
            player->SetPos(cVector3(from.x + (to.x - from.x) * t, y, from.z + (to.z - from.z) * t));
            SquadPlay(h, 1);
        }
    };
    // Used where he stands, from 1.2 units south of him, facing north.
    player->SetPos(cVector3(clerk->m_pos.x, y, clerk->m_pos.z - 1.2f));
    face(clerk->m_pos);
    SquadPlay(h, 1);
    game.Use(player);
    ASSERT_EQ(clerk->m_pUserEntity, player) << "the use action reached him";
    const cVector3 home = clerk->m_pos;
    walkTo(cVector3(4.0f, y, 4.0f));
    walkTo(cVector3(14.0f, y, 4.0f));
    SquadPlay(h, 180);
    // A follower stands while the one it follows is within 8 units and in sight.
    ASSERT_GT(SquadFlat(clerk->m_pos, home), 3.0f) << "he came after the player";
    ASSERT_LT(SquadFlat(clerk->m_pos, player->m_pos), 8.0f);

    // Turned round, the player steps up until the clerk stands a unit ahead, and uses him.
    face(clerk->m_pos);
    for (int step = 0; step < 60 && SquadFlat(clerk->m_pos, player->m_pos) > 1.0f; ++step)
    {
        const cVector3 p = player->m_pos, c = clerk->m_pos;
        const float d = SquadFlat(c, p);
        walkTo(cVector3(p.x + (c.x - p.x) * 0.1f / d, y, p.z + (c.z - p.z) * 0.1f / d));
        face(clerk->m_pos);
    }
    ASSERT_LE(SquadFlat(clerk->m_pos, player->m_pos), 1.5f);
    cTicks::Advance(2000);
    game.Use(player);
    EXPECT_EQ(clerk->m_pUserEntity, nullptr) << "the second use let the player go";
    SquadPlay(h, 30);
    EXPECT_EQ(clerk->m_nMemory & MEMORY_FOLLOWING, 0u);
    EXPECT_NE(clerk->m_nScheduleCode, 9) << "no longer following";
    // The player walks off north into room (1, 1): the clerk does not come after him.
    const cVector3 stopped = clerk->m_pos;
    walkTo(cVector3(14.0f, y, 9.0f));
    walkTo(cVector3(14.0f, y, 14.0f));
    SquadPlay(h, 180);
    EXPECT_GT(SquadFlat(clerk->m_pos, player->m_pos), 8.0f)
        << "stopped at (" << stopped.x << ", " << stopped.z << "), now at (" << clerk->m_pos.x
        << ", " << clerk->m_pos.z << ")";
}
