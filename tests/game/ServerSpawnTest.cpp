// Spawning, teams and respawn on the server: the spawn points and their keys, the seeded choice
// with its 7-unit rule and fallbacks, the team queries, the body and observer messages, kicks,
// the single-player end, and bots.
#include "entity/ObjEntity.h"
#include "entity/ObjManager.h"
#include "foundation/input/Input.h"
#include "game/server/QVServer.h"
#include "objects/GameData.h"
#include "objects/ObjectVars.h"
#include "objects/character/Player.h"
#include "objects/level/GameRules.h"
#include "objects/level/SpawnPoint.h"
#include "support/GameTestSupport.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace gametest;

namespace
{
class ServerSpawn : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGameTestClasses();
        ResetGameMsgCounters();
    }

    cObjSpawnPoint* AddPoint(cQVServer& s, const char* cls, int team, const cVector3& pos)
    {
        cObjEntity* e = s.CreateEntity(cls, 0);
        EXPECT_NE(e, nullptr);
        if (team != -1)
            e->ParseKey("team", std::to_string(team).c_str());
        e->m_pos = pos;
        e->m_angle = cVector3(0, float(s.m_nEntities), 0);
        EXPECT_GE(s.AddEntity(e), 0);
        return static_cast<cObjSpawnPoint*>(e);
    }

    // A client record without a connection in the server's tables: its id.
    int AddRecord(cQVServer& s, const char* name, int team)
    {
        const int id = s.AddBotClient();
        ClientInfo& info = tServerTestAccess::Clients(s)[id];
        snprintf(info.m_name, sizeof info.m_name, "%s", name);
        info.m_team = team;
        return id;
    }
};

// The spawn point the search returned, by its position.
int PointAt(const std::vector<cObjSpawnPoint*>& points, const cVector3& pos)
{
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i]->m_pos.x == pos.x && points[i]->m_pos.y == pos.y &&
            points[i]->m_pos.z == pos.z)
            return int(i);
    return -1;
}
} // namespace

TEST_F(ServerSpawn, SpawnPointClassesKeysAndDefaults)
{
    cQVServer s;
    cObjEntity* plain = s.CreateEntity("info_spawn_point", 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(static_cast<cObjSpawnPoint*>(plain)->GetTeam(), 3);
    EXPECT_TRUE(plain->m_properties & 0x8);
    EXPECT_EQ(plain->ParseKey("TEAM", "1"), 1);
    EXPECT_EQ(static_cast<cObjSpawnPoint*>(plain)->GetTeam(), 1);

    cObjEntity* text = s.CreateEntity("info_menu_description", 0);
    ASSERT_NE(text, nullptr);
    cObjInfoDescription* description = static_cast<cObjInfoDescription*>(text);
    EXPECT_EQ(description->m_szText, nullptr);
    EXPECT_EQ(text->ParseKey("team", "0"), 1);
    EXPECT_EQ(description->GetTeam(), 0);
    EXPECT_EQ(text->ParseKey("text", "Briefing room"), 1);
    EXPECT_STREQ(description->m_szText, "Briefing room");
    EXPECT_EQ(text->ParseKey("text", "again"), 1);
    EXPECT_STREQ(description->m_szText, "again");

    cObjEntity* agent = s.CreateEntity("info_agent_spawn", 0);
    ASSERT_NE(agent, nullptr);
    EXPECT_TRUE(agent->IsEntityKindOf("info_spawn_point"));
    EXPECT_EQ(agent->ParseKey("team", "0"), 1);
    EXPECT_EQ(static_cast<cObjSpawnPoint*>(agent)->GetTeam(), 0);
    EXPECT_STREQ(cObjSpawnPoint::s_replicator.m_description, "spawning point for objects");
    EXPECT_EQ(cObjInfoDescription::s_replicator.m_editorColor, 0xF0FF30u);
    EXPECT_STREQ(cObjInfoAgentSpawn::s_replicator.m_editorKeys, "none");
    plain->InternalRelease();
    text->InternalRelease();
    agent->InternalRelease();
}

TEST_F(ServerSpawn, ClassDefinitionTextOfTheSpawnPoints)
{
    char path[] = "/tmp/zr_spawnkeysXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* file = fdopen(fd, "w+");
    cObjSpawnPoint::s_classKeys.m_written = 0;
    cObjInfoDescription::s_classKeys.m_written = 0;
    cObjEntity::s_classKeys.m_written = 1;
    cObjInfoDescription description;
    description.DumpKeys(file);
    fflush(file);
    rewind(file);
    std::string text;
    int c;
    while ((c = fgetc(file)) != EOF)
        text.push_back(char(c));
    fclose(file);
    remove(path);
    // The spawn point's block comes first (its parent), then the description's.
    const size_t spawn = text.find("info_spawn_point");
    const size_t menu = text.find("info_menu_description");
    ASSERT_NE(spawn, std::string::npos) << text;
    ASSERT_NE(menu, std::string::npos) << text;
    EXPECT_LT(spawn, menu);
    EXPECT_NE(text.find("team that can use this spawn point"), std::string::npos) << text;
    EXPECT_NE(text.find("terrorists"), std::string::npos) << text;
    EXPECT_NE(text.find("some text to be seen in menus"), std::string::npos) << text;
}

TEST_F(ServerSpawn, FirstSpawnsFollowTheLibraryGenerator)
{
    cQVServer s;
    std::vector<cObjSpawnPoint*> points;
    for (const cVector3& p : {cVector3(0, 0, 0), cVector3(3, 0, 0), cVector3(0, 0, 3),
                              cVector3(3, 0, 3), cVector3(20, 0, 0)})
        points.push_back(AddPoint(s, "info_spawn_point", 3, p));
    // Another team's point and an agent spawn never count.
    AddPoint(s, "info_spawn_point", 0, cVector3(50, 0, 0));
    AddPoint(s, "info_agent_spawn", 3, cVector3(60, 0, 0));
    std::vector<int> chosen;
    srand(12345);
    for (int i = 0; i < 10000; ++i)
    {
        cVector3 pos, angles;
        s.FindSpawnPoint(&pos, &angles, 3, cVector3(0, 0, 0));
        chosen.push_back(PointAt(points, pos));
        ASSERT_EQ(angles.y, points[size_t(chosen.back())]->m_angle.y);
    }
    srand(12345);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(chosen[size_t(i)], rand() % 5) << i;
}

TEST_F(ServerSpawn, RespawnKeepsSevenUnitsFromThePlaceOfDeath)
{
    cQVServer s;
    std::vector<cObjSpawnPoint*> points;
    for (const cVector3& p :
         {cVector3(0, 0, 0), cVector3(3, 0, 0), cVector3(0, 0, 3), cVector3(3, 0, 3)})
        points.push_back(AddPoint(s, "info_spawn_point", 1, p));
    const cVector3 death(1, 0, 1);
    // Only near points: every one is tried, then the last one taken stays; the same draws as a
    // reference of the rule.
    for (unsigned seed = 1; seed < 300; ++seed)
    {
        srand(seed);
        int taken = rand() % 4, tried = 1;
        bool seen[4] = {};
        seen[taken] = true;
        while (tried < 4)
        {
            taken = rand() % 4;
            if (!seen[taken])
            {
                seen[taken] = true;
                ++tried;
            }
        }
        srand(seed);
        cVector3 pos, angles;
        s.FindSpawnPoint(&pos, &angles, 1, death);
        ASSERT_EQ(PointAt(points, pos), taken) << seed;
    }
    // A far point is always found first.
    points.push_back(AddPoint(s, "info_spawn_point", 1, cVector3(20, 0, 0)));
    for (unsigned seed = 1; seed < 300; ++seed)
    {
        srand(seed);
        cVector3 pos, angles;
        s.FindSpawnPoint(&pos, &angles, 1, death);
        ASSERT_EQ(PointAt(points, pos), 4) << seed;
    }
}

TEST_F(ServerSpawn, LonePointAndFallbacks)
{
    cQVServer s;
    {
        cLogLines log;
        cVector3 pos(9, 9, 9), angles(9, 9, 9);
        s.FindSpawnPoint(&pos, &angles, 0, cVector3(1, 0, 0));
        EXPECT_TRUE(log.Has("No spawnpoint for team 0; searching all spawns!"));
        EXPECT_TRUE(log.Has("No spawnpoint exists in this level!"));
        EXPECT_EQ(pos.x + pos.y + pos.z + angles.x + angles.y + angles.z, 0.0f);
    }
    AddPoint(s, "info_agent_spawn", 3, cVector3(5, 5, 5));
    {
        cLogLines log;
        cVector3 pos, angles;
        s.FindSpawnPoint(&pos, &angles, 3, cVector3(0, 0, 0));
        EXPECT_TRUE(log.Has("No spawnpoint exists in this level!"));
    }
    AddPoint(s, "info_spawn_point", -1, cVector3(5, 6, 7));
    for (int team : {0, 1, 3})
    {
        cLogLines log;
        cVector3 pos, angles;
        s.FindSpawnPoint(&pos, &angles, team, cVector3(5, 6, 7));
        EXPECT_EQ(pos.y, 6.0f);
        EXPECT_EQ(log.Has("No spawnpoint for team"), team != 3) << team;
    }
}

TEST_F(ServerSpawn, TeamNamesAndBestTeam)
{
    EXPECT_STREQ(cQVServer::GetTeamName(-1), "NONE");
    EXPECT_STREQ(cQVServer::GetTeamName(5), "NONE");
    EXPECT_STREQ(cQVServer::GetTeamName(3), "the Game");
    cQVServer s;
    tServerTestAccess::SetGameKind(s, 3);
    AddRecord(s, "a", 0);
    AddRecord(s, "b", 0);
    AddRecord(s, "c", 1);
    const int d = AddRecord(s, "d", 1);
    EXPECT_EQ(s.GetBestTeamForClient(-1), 0);
    tServerTestAccess::Clients(s)[d].m_team = TEAM_NONE;
    EXPECT_EQ(s.GetBestTeamForClient(-1), 1);
    EXPECT_EQ(s.GetBestTeamForClient(d), 1);
    EXPECT_EQ(s.GetBestTeamForClient(999), -1);
    tServerTestAccess::SetGameKind(s, 2);
    EXPECT_EQ(s.GetBestTeamForClient(-1), 3);
    tServerTestAccess::SetGameKind(s, 0);
    EXPECT_EQ(s.GetBestTeamForClient(-1), 4);

    // Team and ready changes raise their bits and the list flag, only on a change.
    const int id = AddRecord(s, "e", 2);
    ClientInfo& info = tServerTestAccess::Clients(s)[id];
    info.m_statsChanged = 0;
    s.m_bClientListChanged = 0;
    s.SetClientTeam(id, 2);
    s.SetClientReady(id, 0);
    EXPECT_EQ(info.m_statsChanged, 0);
    EXPECT_EQ(s.m_bClientListChanged, 0);
    s.SetClientTeam(id, 1);
    s.SetClientReady(id, 1);
    EXPECT_EQ(info.m_statsChanged, 0x48);
    EXPECT_EQ(s.m_bClientListChanged, 1);
    EXPECT_EQ(s.GetClientTeam(id), 1);
    EXPECT_EQ(s.GetClientReady(id), 1);
    EXPECT_EQ(s.GetClientTeam(999), -1);
    EXPECT_EQ(s.GetClientReady(999), 0);
    EXPECT_EQ(s.GetTeamPlayers(1, id), 1);
}

TEST_F(ServerSpawn, KickByNameKicksEveryClientOfThatName)
{
    cQVServer s;
    AddRecord(s, "Dup", 3);
    AddRecord(s, "other", 3);
    AddRecord(s, "dUP", 3);
    EXPECT_EQ(s.KillClient2(""), 0);
    EXPECT_EQ(s.KillClient2(nullptr), 0);
    EXPECT_EQ(s.KillClient2("dup"), 1);
    ASSERT_EQ(s.GetClientCount(), 1);
    EXPECT_STREQ(s.GetClientInfo(s.GetClientId(0))->m_name, "other");
    EXPECT_EQ(s.KillClient2("dup"), 0);
    EXPECT_EQ(s.KillClient(999), 0);
}

TEST_F(ServerSpawn, SinglePlayerFirstDeathEndsTheGame)
{
    cQVServer s;
    tServerTestAccess::SetGameKind(s, 1);
    AddRecord(s, "Pell", 3);
    cObjGameRules rules;
    cObjGameRules* const own = tServerTestAccess::GameRules(s);
    tServerTestAccess::GameRules(s) = &rules;
    EXPECT_EQ(s.CanRespawnClient(0), 0);
    EXPECT_EQ(rules.m_bGameOver, 1);
    EXPECT_EQ(rules.m_bWin, 0);
    ASSERT_GE(rules.GetDebriefLineCount(), 1);
    EXPECT_STREQ(rules.GetDebriefLine(rules.GetDebriefLineCount() - 1), "Player died!");
    tServerTestAccess::GameRules(s) = own;

    // A bot's body may come back at once; no body, or a paused game, never.
    tServerTestAccess::SetGameKind(s, 2);
    EXPECT_EQ(s.CanRespawnClient(0), 0);
    ClientInfo& info = tServerTestAccess::Clients(s)[s.GetClientId(0)];
    cObjEntity* bot = s.CreateEntity("obj_Bot", 0);
    info.m_playerEntity = s.AddEntity(bot);
    EXPECT_EQ(s.CanRespawnClient(0), 1);
    s.PauseGame(1);
    EXPECT_EQ(s.CanRespawnClient(0), 0);
    EXPECT_EQ(s.CanRespawnClient(5), 0);
}

namespace
{
std::vector<std::vector<uint8_t>> g_joinMessages;

int Keep(cQVClient& c, int id, int fixed)
{
    std::vector<uint8_t> bytes{uint8_t(id)};
    for (int i = 0; i < fixed; ++i)
        bytes.push_back(c.Reader().ReadU8(0));
    g_joinMessages.push_back(bytes);
    return cQVClient::PARSE_NEXT;
}
int Keep56(cQVClient& c)
{
    return Keep(c, 56, 1);
}
int Keep34(cQVClient& c)
{
    return Keep(c, 34, 4);
}
int Keep55(cQVClient& c)
{
    return Keep(c, 55, 19);
}
} // namespace

TEST_F(ServerSpawn, BodyAndObserverMessagesInOneReliableFrame)
{
    cGameHome home;
    tLevelDescription level = SmallLevel();
    ASSERT_TRUE(home.WriteLevel("small", level));
    cGameHarness h(false);
    ASSERT_TRUE(h.Listen(8, nullptr, 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    const int c = h.AddClient("Pell", nullptr);
    ASSERT_TRUE(
        h.FramesUntil([&] { return h.Client(c).GetClientState() == Client_GameStarted; }, 200));
    AddPoint(h.m_server, "info_spawn_point", 3, cVector3(100, 10, 200));
    // The server's own spawn of the joining client reaches it first.
    for (int i = 0; i < 5; ++i)
        h.Frame();
    h.Client(c).SetMessageHandler(SvMsg_JoinState, cQVClient::Entry<Keep56>);
    h.Client(c).SetMessageHandler(SvMsg_PlayerEntity, cQVClient::Entry<Keep34>);
    h.Client(c).SetMessageHandler(SvMsg_ObserverData, cQVClient::Entry<Keep55>);

    g_joinMessages.clear();
    cObjEntity* body = h.m_server.SpawnClient(0);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->m_pos.x, 100.0f);
    h.Frame();
    ASSERT_EQ(g_joinMessages.size(), 2u);
    const uint32_t slot = uint32_t(body->m_id);
    EXPECT_EQ(g_joinMessages[0], (std::vector<uint8_t>{56, 1}));
    EXPECT_EQ(g_joinMessages[1], (std::vector<uint8_t>{34, uint8_t(slot), uint8_t(slot >> 8),
                                                       uint8_t(slot >> 16), uint8_t(slot >> 24)}));
    const ClientInfo* info = h.m_server.GetClientInfo(h.m_server.GetClientId(0));
    EXPECT_EQ(info->m_viewEntity, body->m_id);
    EXPECT_EQ(info->m_viewMode, 1);

    g_joinMessages.clear();
    h.m_server.SpawnObserver(0);
    EXPECT_TRUE(body->m_flags & kEntityFlagRemove);
    h.Frame();
    ASSERT_EQ(g_joinMessages.size(), 3u);
    EXPECT_EQ(g_joinMessages[0], (std::vector<uint8_t>{56, 0}));
    EXPECT_EQ(g_joinMessages[1], (std::vector<uint8_t>{34, 0xFF, 0xFF, 0xFF, 0xFF}));
    std::vector<uint8_t> observer{55, 3};
    const float xyz[3] = {100, 10, 200};
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(xyz);
    observer.insert(observer.end(), raw, raw + 12);
    const uint16_t yaw = AngleToWire(info->m_observerAngles.y);
    for (uint16_t a : {uint16_t(0), yaw, uint16_t(0)})
    {
        observer.push_back(uint8_t(a));
        observer.push_back(uint8_t(a >> 8));
    }
    EXPECT_EQ(g_joinMessages[2], observer);
    EXPECT_EQ(info->m_viewMode, 0);
    EXPECT_EQ(info->m_playerEntity, -1);
}

// A client made an observer watches from the point the server chose for it: its camera and
// view go there, and the commands it sends back keep the server's viewpoint there.
TEST_F(ServerSpawn, AnObserversCameraStartsAtTheServersObserverPoint)
{
    cGameHome home;
    ASSERT_TRUE(home.WriteLevel("small", SmallLevel()));
    cGameHarness h(false);
    ASSERT_TRUE(h.Listen(8, nullptr, 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    const int c = h.AddClient("Pell", nullptr);
    ASSERT_TRUE(
        h.FramesUntil([&] { return h.Client(c).GetClientState() == Client_GameStarted; }, 200));
    AddPoint(h.m_server, "info_spawn_point", 3, cVector3(100, 10, 200));
    for (int i = 0; i < 5; ++i)
        h.Frame();
    h.m_server.SpawnObserver(0);
    const ClientInfo* info = h.m_server.GetClientInfo(h.m_server.GetClientId(0));
    const float yaw = info->m_observerAngles.y;
    for (int i = 0; i < 10; ++i)
        h.Frame();
    const cQVClient& client = h.Client(c);
    EXPECT_EQ(client.GetJoinState(), 0);
    EXPECT_FLOAT_EQ(client.m_cameraPos.x, 100.0f);
    EXPECT_FLOAT_EQ(client.m_cameraPos.y, 10.0f);
    EXPECT_FLOAT_EQ(client.m_cameraPos.z, 200.0f);
    EXPECT_NEAR(std::remainder(client.m_viewAngles.y - yaw, 360.0f), 0.0f, 0.01f);
    EXPECT_FLOAT_EQ(info->m_observerPos.x, 100.0f);
    EXPECT_FLOAT_EQ(info->m_observerPos.z, 200.0f);
}

TEST_F(ServerSpawn, BotsByTeamAndRestrictions)
{
    // The bots are the game's own: they spawn with their bodies and sounds on a loaded level.
    cGameHome home;
    ASSERT_TRUE(home.WriteLevel("small", SmallLevel()));
    cGameHarness h(false);
    ASSERT_TRUE(h.Listen(4, nullptr, 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    cQVServer& s = h.m_server;
    cGameData* const savedData = g_gameData;
    g_gameData = new cGameData;
    const int weaponTypes[] = {12, 11, 11, 12};
    for (int k = 0; k < 4; ++k)
    {
        tGameWeapon w = {};
        w.m_type = weaponTypes[k];
        w.m_id = 100 + k;
        g_gameData->m_weapons.Add(w);
    }
    tGameCharacter skin = {};
    skin.m_id = 7;
    snprintf(skin.m_shortName, sizeof skin.m_shortName, "%s", "Wolf");
    g_gameData->m_characters.Add(skin);
    // Weapons: only record 2 (type 11) allowed for SpecOps and free games; no character.
    uint8_t block[64] = {};
    const uint32_t word = 1u << (31 - 2);
    memcpy(block, &word, 4);
    s.SetRestrictions(block);

    tServerTestAccess::SetGameKind(s, 2);
    cObjEntity* bot = s.AddBot(s.GetBestTeamForClient(-1));
    ASSERT_NE(bot, nullptr);
    EXPECT_STREQ(bot->GetReplicator()->m_scriptName, "obj_Bot");
    const ClientInfo* info = s.GetClientInfo(s.GetClientId(0));
    EXPECT_EQ(info->m_team, 3);
    EXPECT_STREQ(info->m_name, "Bot");
    EXPECT_EQ(info->m_bBot, 1);
    EXPECT_EQ(info->m_state, ClientInfo_GameStarted);
    EXPECT_EQ(info->m_equipment.m_slots[1], 102);
    EXPECT_EQ(info->m_viewMode, 1);
    EXPECT_EQ(s.m_botCount, 1);

    // A team game with 3 SpecOps and 2 Tango players: a Tango bot, named by its skin.
    memcpy(block + 48, &(const uint32_t&)(1u << 31), 4);
    s.SetRestrictions(block);
    tServerTestAccess::SetGameKind(s, 3);
    tServerTestAccess::Clients(s)[s.GetClientId(0)].m_team = 0;
    AddRecord(s, "s2", 0);
    {
        // A SpecOps bot is an agent bot; it leaves again so that the counts below hold.
        cObjEntity* sop = s.AddBot(TEAM_SPECOPS);
        ASSERT_NE(sop, nullptr);
        EXPECT_STREQ(sop->GetReplicator()->m_scriptName, "obj_agentBot");
        ClientInfo& sopInfo = tServerTestAccess::Clients(s)[s.GetPlayerId(sop)];
        snprintf(sopInfo.m_name, sizeof sopInfo.m_name, "%s", "sop");
        EXPECT_EQ(s.KillClient2("sop"), 1);
    }
    EXPECT_EQ(s.GetClientCount(), 2);
    AddRecord(s, "t1", 1);
    AddRecord(s, "t2", 1);
    // Full: four clients already.
    {
        cLogLines log;
        EXPECT_EQ(s.AddBot(1), nullptr);
        EXPECT_TRUE(log.Has("could not add bot; client count 4 exceded"));
    }
    s.KillClient2("s2");
    tServerTestAccess::Clients(s)[s.GetClientId(0)].m_team = 0;
    const int team = s.GetBestTeamForClient(-1);
    EXPECT_EQ(team, 0); // 1 SpecOps and 2 Tango
    AddRecord(s, "s3", 0);
    ASSERT_EQ(s.GetClientCount(), 4);
    s.KillClient2("t2");
    AddRecord(s, "s4", 0);
    ASSERT_EQ(s.GetBestTeamForClient(-1), 1);
    s.KillClient2("s4");
    cObjEntity* tango = s.AddBot(s.GetBestTeamForClient(-1));
    ASSERT_NE(tango, nullptr);
    EXPECT_STREQ(tango->GetReplicator()->m_scriptName, "obj_tangoBot");
    const ClientInfo* tangoInfo = s.GetClientInfo(s.GetClientId(s.GetClientCount() - 1));
    EXPECT_STREQ(tangoInfo->m_name, "Wolf");
    EXPECT_EQ(tangoInfo->m_equipment.m_slots[0], 7);

    // A respawn reuses the record; a kick removes it. (The first bot, moved to SpecOps above,
    // has no class to come back as.)
    EXPECT_EQ(s.KillClient(s.GetClientId(0)), 1);
    const int slot = tangoInfo->m_playerEntity;
    EXPECT_EQ(s.RespawnAllPlayers(), s.GetClientCount());
    EXPECT_NE(tangoInfo->m_playerEntity, slot);
    EXPECT_STREQ(tangoInfo->m_name, "Wolf");
    EXPECT_EQ(s.KillClient2("Wolf"), 1);
    EXPECT_EQ(s.GetClientInfo(s.GetClientId(s.GetClientCount() - 1))->m_bBot, 0);
    delete g_gameData;
    g_gameData = savedData;
}

// A bot is named after its skin: it draws among the skins nobody on the server is named after
// while there are any, and among all the allowed ones after that, with the first number that
// makes its name one nobody has ("Hawk 2"): eight bots of three skins are eight names.
TEST_F(ServerSpawn, BotsDrawTheSkinsNobodyIsNamedAfterWhileTheyLastThenNumberTheirNames)
{
    cGameHome home;
    ASSERT_TRUE(home.WriteLevel("small", SmallLevel()));
    cGameData* const savedData = g_gameData;
    for (unsigned seed : {1u, 2u, 3u, 4u})
    {
        SCOPED_TRACE(seed);
        cGameHarness h(false);
        ASSERT_TRUE(h.Listen(12, nullptr, 0));
        ASSERT_EQ(h.m_server.StartGame("small"), 1);
        cQVServer& s = h.m_server;
        g_gameData = new cGameData;
        for (const char* name : {"Wolf", "Hawk", "Bear", "Lynx"})
        {
            tGameCharacter skin = {};
            skin.m_id = int(g_gameData->GetCharacterCount()) + 7;
            snprintf(skin.m_shortName, sizeof skin.m_shortName, "%s", name);
            g_gameData->m_characters.Add(skin);
        }
        // The first three skins allowed in games without teams; a player already named hawk.
        uint8_t block[64] = {};
        const uint32_t word = 0xE0000000u;
        memcpy(block + 32, &word, 4);
        s.SetRestrictions(block);
        tServerTestAccess::SetGameKind(s, 2);
        AddRecord(s, "hawk", TEAM_NONE);
        srand(seed);
        std::vector<std::string> names;
        for (int i = 0; i < 8; ++i)
        {
            ASSERT_NE(s.AddBot(s.GetBestTeamForClient(-1)), nullptr);
            names.push_back(s.GetClientInfo(s.GetClientId(s.GetClientCount() - 1))->m_name);
        }
        std::vector<std::string> firstTwo(names.begin(), names.begin() + 2);
        std::sort(firstTwo.begin(), firstTwo.end());
        EXPECT_EQ(firstTwo, (std::vector<std::string>{"Bear", "Wolf"}));
        // Each name a skin's, numbered from 2 past its first; no two alike, nor like the
        // player's in another case.
        std::map<std::string, int> perSkin = {{"hawk", 1}};
        for (const std::string& name : names)
        {
            const std::string skin = name.substr(0, 4);
            ASSERT_TRUE(skin == "Wolf" || skin == "Hawk" || skin == "Bear") << name;
            int& count = perSkin[skin == "Hawk" ? "hawk" : skin];
            ++count;
            EXPECT_EQ(name, count == 1 ? skin : skin + " " + std::to_string(count)) << name;
        }
        h.m_server.StopServer();
        delete g_gameData;
        g_gameData = savedData;
    }
}

// The server list counts the bots among the players: they take places as players do (it showed
// 1/8 with a player and three bots in). The block is what the server answers a search with.
TEST_F(ServerSpawn, TheSearchAnswerCountsTheBotsAmongThePlayers)
{
    cGameHome home;
    ASSERT_TRUE(home.WriteLevel("small", SmallLevel()));
    cGameHarness h(true);
    ASSERT_TRUE(h.Listen(8, nullptr, 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    tServerTestAccess::SetGameKind(h.m_server, 2);
    const int c = h.AddClient("Pell", nullptr);
    ASSERT_TRUE(
        h.FramesUntil([&] { return h.Client(c).GetClientState() == Client_GameStarted; }, 300));
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(h.m_server.AddBot(h.m_server.GetBestTeamForClient(-1)), nullptr);
    const auto answer = [&]
    {
        // The block is the answer's whole segment: its type and length come first.
        const cLanDriver* driver = h.m_server.GetDriver();
        tServerInfoAnswer read{};
        if (!driver || driver->GetServerInfoBlockSize() < 3 ||
            !ParseServerInfoRecord(driver->GetServerInfoBlock() + 3,
                                   driver->GetServerInfoBlockSize() - 3, &read))
            return std::string("no answer");
        return std::to_string(read.m_playerCount) + "/" + std::to_string(read.m_maxPlayers);
    };
    EXPECT_EQ(answer(), "4/8");
    // A bot kicked leaves its place.
    const std::string bot = h.m_server.GetClientInfo(h.m_server.GetClientId(1))->m_name;
    EXPECT_EQ(h.m_server.KillClient2(bot.c_str()), 1);
    EXPECT_EQ(answer(), "3/8");
}

namespace
{
// The fire button as the client's input sees it: the left mouse button of the key table.
constexpr int kFireKey = 256;

// The client's own body on the server.
cObjPlayer* BodyOf(cGameHarness& h)
{
    const ClientInfo* info = h.m_server.GetClientInfo(h.m_server.GetClientId(0));
    return info ? dynamic_cast<cObjPlayer*>(h.m_server.GetEntity(info->m_playerEntity)) : nullptr;
}
} // namespace

// A dead player comes back when he presses fire after the respawn delay: a new body at a spawn
// point 7 or more units from where he died, at full health, and his client takes it. A press
// inside the delay is forgotten.
TEST_F(ServerSpawn, ADeadPlayerPressingFireAfterTheDelayComesBack)
{
    cGameHome home;
    ASSERT_TRUE(home.WriteLevel("small", SmallLevel()));
    cGameHarness h(false);
    ASSERT_TRUE(h.Listen(8, nullptr, 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    // A game without teams, where the dead come back (in single player they never do).
    tServerTestAccess::SetGameKind(h.m_server, 2);
    // Three points, each at least 10 units from the others.
    for (const cVector3& p : {cVector3(2, 1, 2), cVector3(12, 1, 2), cVector3(2, 1, 12)})
        AddPoint(h.m_server, "info_spawn_point", 3, p);
    const int c = h.AddClient("Pell", nullptr);
    ASSERT_TRUE(
        h.FramesUntil([&] { return h.Client(c).GetClientState() == Client_GameStarted; }, 200));
    cInput input;
    const zrtest::cKeep<cInput*> keep(g_input, &input);
    const float step = 0.1f;
    auto frames = [&](float seconds)
    {
        for (float t = 0.0f; t < seconds - 1e-3f; t += step)
        {
            // The player's command goes out before the local server's step, as the game's host
            // sends it.
            if (h.Client(c).GetClientState() == Client_GameStarted)
                h.Client(c).SendCommandsToServer();
            h.Frame(step);
        }
    };
    auto press = [&]
    {
        input.m_keyStates[kFireKey] = 1;
        frames(0.2f);
        input.m_keyStates[kFireKey] = 0;
        frames(0.2f);
    };
    // Past the new body's protection from harm.
    frames(g_godTime + 0.5f);
    cObjPlayer* body = BodyOf(h);
    ASSERT_NE(body, nullptr);
    const int firstSlot = body->m_id;
    EXPECT_EQ(h.Client(c).GetPlayerEntity(), firstSlot);

    body->Hurt(500.0f, body, body, body->m_pos, cVector3(0, -1, 0), 1);
    frames(0.1f);
    ASSERT_EQ(body->m_bDead, 1);
    const cVector3 death = body->m_pos;
    // Inside the delay a press does nothing, then or later.
    frames(0.5f);
    press();
    frames(3.0f);
    ASSERT_EQ(BodyOf(h), body);
    EXPECT_EQ(body->m_bDead, 1);
    EXPECT_EQ(h.Client(c).GetPlayerEntity(), firstSlot);

    // Past the delay it brings him back.
    press();
    frames(0.2f);
    cObjPlayer* fresh = BodyOf(h);
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh, body);
    EXPECT_EQ(fresh->m_bDead, 0);
    EXPECT_EQ(fresh->m_health, 100.0f);
    EXPECT_GE(VectorSubtract(fresh->m_pos, death).Length(), 7.0f);
    frames(0.3f);
    EXPECT_EQ(h.Client(c).GetPlayerEntity(), fresh->m_id);
    EXPECT_EQ(h.Client(c).GetViewEntity(), fresh->m_id);
    EXPECT_EQ(h.Client(c).m_health, 100);
}
