// The game's bots on a running server with a joined client: the texts of their deaths (a bot no
// client owns has an empty name), the respawn limit, "aiGodMode", the respawn hand-shake the
// server polls, and the chosen character's skin handed over before the bot spawns.
#include "ModelBuilder.h"
#include "app/GameAppFlags.h"
#include "game/GameFlags.h"
#include "game/server/QVServer.h"
#include "objects/GameData.h"
#include "objects/ObjectVars.h"
#include "objects/ai/ObjBot.h"
#include "objects/character/Character.h"
#include "support/GameTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace gametest;

namespace
{
// The multiplayer settings a test changes, put back after it.
class cBotLifeScope
{
public:
    cBotLifeScope()
        : m_types(g_mpGameTypes, g_mpGameTypes + kMPGameTypeCount), m_index(g_mpGameTypeIndex),
          m_single(g_singlePlayer), m_god(g_aiGodMode), m_server(g_server)
    {
        RegisterGameTestClasses();
        g_singlePlayer = 0;
        g_mpGameTypeIndex = 0;
        g_mpGameTypes[0].m_useRespawnLimit = 1;
        g_mpGameTypes[0].m_respawnLimit = 2;
    }
    ~cBotLifeScope()
    {
        std::copy(m_types.begin(), m_types.end(), g_mpGameTypes);
        g_mpGameTypeIndex = m_index;
        g_singlePlayer = m_single;
        g_aiGodMode = m_god;
        g_server = m_server;
    }

private:
    std::vector<tMPGameType> m_types;
    int m_index;
    int m_single;
    int m_god;
    cQVServer* m_server;
};

// A bot the level would place: in the server's table, owned by no client.
cObjBot* PlacedBot(cGameHarness& h)
{
    cObjEntity* e = h.m_server.CreateEntity("obj_Bot", 0);
    if (!e || h.m_server.AddEntity(e) < 0)
        return nullptr;
    e->Spawn();
    return dynamic_cast<cObjBot*>(e);
}
} // namespace

// A placed bot killed by nobody "died" with an empty name (not a null one), one killed by the
// player names him; a bot of a client that kills itself says "himself" or "herself", and once its
// deaths reach the respawn limit the limit text follows, on that death and every later one.
TEST(ServerBotLife, DeathTextsAndTheRespawnLimit)
{
    cBotLifeScope scope;
    cGameHome home;
    ASSERT_TRUE(home.WriteLevel("small", SmallLevel()));
    cGameHarness h(false);
    g_server = &h.m_server;
    ASSERT_TRUE(h.Listen(8, nullptr, 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    ASSERT_NE(h.m_server.GetGameKind(), 1);
    for (const cVector3& p : {cVector3(2, 1, 2), cVector3(12, 1, 2), cVector3(2, 1, 12)})
    {
        cObjEntity* point = h.m_server.CreateEntity("info_spawn_point", 0);
        ASSERT_NE(point, nullptr);
        point->ParseKey("team", "3");
        point->m_pos = p;
        ASSERT_GE(h.m_server.AddEntity(point), 0);
    }
    const int c = h.AddClient("Pell", nullptr);
    const ClientInfo* pellInfo = nullptr;
    ASSERT_TRUE(h.FramesUntil([&] {
        pellInfo = h.m_server.GetClientInfo(h.m_server.GetClientId(0));
        return h.Client(c).GetClientState() == Client_GameStarted && pellInfo &&
               pellInfo->m_playerEntity >= 0;
    }));
    RecordTexts(h.Client(c));
    cObjEntity* pell = h.m_server.GetEntity(pellInfo->m_playerEntity);
    ASSERT_NE(pell, nullptr);
    const size_t before = TextsOf(h.Client(c)).size();

    const cVector3 ahead(0, 0, 1);
    cObjBot* placed = PlacedBot(h);
    ASSERT_NE(placed, nullptr);
    placed->Hurt(500.0f, nullptr, nullptr, placed->m_pos, ahead, 1);
    cObjBot* shot = PlacedBot(h);
    ASSERT_NE(shot, nullptr);
    shot->Hurt(500.0f, nullptr, pell, shot->m_pos, ahead, 1);
    // Hurting the dead again says nothing more.
    shot->Hurt(500.0f, nullptr, pell, shot->m_pos, ahead, 1);

    cObjEntity* added = h.m_server.AddBot(h.m_server.GetBestTeamForClient(-1));
    cObjBot* bot = dynamic_cast<cObjBot*>(added);
    ASSERT_NE(bot, nullptr);
    const int botClient = h.m_server.GetPlayerId(bot);
    ASSERT_NE(h.m_server.GetClientInfo(botClient), nullptr);
    const std::string self = bot->m_nSex == 1 ? "him" : "her";
    for (int death = 0; death < 3; ++death)
    {
        bot->m_health = 100.0f;
        bot->Hurt(500.0f, nullptr, bot, bot->m_pos, ahead, 1);
        EXPECT_EQ(h.m_server.GetClientDeaths(botClient), death + 1);
    }
    h.Frame();
    h.Frame();
    const std::vector<std::string>& all = TextsOf(h.Client(c));
    const std::vector<std::string> texts(all.begin() + long(before), all.end());
    const std::string killedSelf = "Bot 'Bot' killed " + self + "self!";
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Bot '' died!", "Bot '' was killed by 'Pell'!", "Bot joined the Game",
                         killedSelf, killedSelf,
                         "Bot 'Bot' hit respawn limit!", killedSelf,
                         "Bot 'Bot' hit respawn limit!"}));
}

// With "aiGodMode" a bot takes no damage but still records its attacker and the hurt condition;
// without it a killing hit makes the ideal state dead with the dying condition.
TEST(ServerBotLife, GodModeAndTheKillingHit)
{
    cBotLifeScope scope;
    cGameHome home;
    ASSERT_TRUE(home.WriteLevel("small", SmallLevel()));
    cGameHarness h(false);
    g_server = &h.m_server;
    ASSERT_TRUE(h.Listen(8, nullptr, 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    cObjBot* bot = PlacedBot(h);
    cObjBot* enemy = PlacedBot(h);
    ASSERT_TRUE(bot && enemy);
    const cVector3 ahead(0, 0, 1);
    g_aiGodMode = 1;
    bot->m_nConditions = 0;
    bot->Hurt(500.0f, nullptr, enemy, bot->m_pos, ahead, 1);
    EXPECT_FLOAT_EQ(bot->m_health, 100.0f);
    EXPECT_EQ(bot->m_pDamageInflictor, enemy);
    EXPECT_EQ(bot->m_nConditions, COND_HURT);
    g_aiGodMode = 0;
    bot->m_nConditions = 0;
    bot->Hurt(500.0f, nullptr, enemy, bot->m_pos, ahead, 1);
    EXPECT_FALSE(bot->m_health > 0.0f);
    EXPECT_EQ(bot->m_nIdealMonsterState, MONSTERSTATE_DEAD);
    EXPECT_EQ(bot->m_nConditions, COND_DYING);
    bot->ClearEntities();
}

// The server polls the bot's IsReadyToRespawn: a ready bot of a client comes back as a new entity
// at the next snapshot step; one not ready stays.
TEST(ServerBotLife, TheServerRespawnsABotThatIsReady)
{
    cBotLifeScope scope;
    cGameHome home;
    ASSERT_TRUE(home.WriteLevel("small", SmallLevel()));
    cGameHarness h(false);
    g_server = &h.m_server;
    ASSERT_TRUE(h.Listen(8, nullptr, 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    cObjBot* bot = dynamic_cast<cObjBot*>(h.m_server.AddBot(h.m_server.GetBestTeamForClient(-1)));
    ASSERT_NE(bot, nullptr);
    const ClientInfo* info = h.m_server.GetClientInfo(h.m_server.GetPlayerId(bot));
    ASSERT_NE(info, nullptr);
    const int slot = info->m_playerEntity;
    bot->m_bDisabled = 1;
    h.Frame();
    EXPECT_EQ(info->m_playerEntity, slot);
    bot->m_bNeedRespawn = 1;
    h.Frame();
    EXPECT_NE(info->m_playerEntity, slot);
    cObjBot* again = dynamic_cast<cObjBot*>(h.m_server.GetEntity(info->m_playerEntity));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->IsReadyToRespawn(), 0);
}

// The chosen character's model and gender dress a bot before it spawns (a gender out of range is
// male); a model that is not on disk, or a name too long for the skin, leaves the skin empty, so
// the bot wears the default row.
TEST(ServerBotLife, TheChosenCharacterDressesTheBot)
{
    cBotLifeScope scope;
    cGameHome home;
    ASSERT_TRUE(home.WriteLevel("small", SmallLevel()));
    // The character models, so that a skin on disk can be worn.
    for (auto files : {modelbuild::DemoFiles(), modelbuild::CharacterFiles()})
        for (const auto& [path, bytes] : files)
            home.Write(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    home.Mount();
    const std::string wolf =
        "objects/models/" + modelbuild::CharacterModelFolders()[2] + "/model.model";
    cGameHarness h(false);
    g_server = &h.m_server;
    ASSERT_TRUE(h.Listen(8, nullptr, 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    cGameData* const saved = g_gameData;
    cGameData data;
    g_gameData = &data;
    // Without a skin the bot wears the default row, its sex included.
    const int fallbackSex = GetCharacterModel(kPlayerModelRow).m_sex;
    const struct
    {
        std::string model;
        int gender;
        std::string skin;
        int sex;
    } cases[] = {
        {wolf, 2, wolf, 2},
        {"objects/models/nobody/model.model", 2, "", fallbackSex},
        {wolf, 9, wolf, 1},
        {std::string(300, 'a'), 2, "", fallbackSex},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.model.substr(0, 40) + " " + std::to_string(c.gender));
        while (data.m_characters.Count() > 0)
            data.m_characters.Remove(0);
        for (int k = 0; k < 2; ++k) // the first record is never taken
        {
            tGameCharacter record = {};
            record.m_id = 7;
            snprintf(record.m_shortName, sizeof record.m_shortName, "Wolf");
            snprintf(record.m_model, sizeof record.m_model, "%s", c.model.c_str());
            record.m_gender = c.gender;
            data.m_characters.Add(record);
        }
        ASSERT_NE(h.m_server.AddBot(h.m_server.GetBestTeamForClient(-1)), nullptr);
        // The character chosen for it; its next body wears it.
        const int index = h.m_server.GetClientCount() - 1;
        ClientInfo* info = h.m_server.GetClientInfo(h.m_server.GetClientId(index));
        ASSERT_NE(info, nullptr);
        info->m_equipment.m_slots[0] = 7;
        cObjBot* bot = dynamic_cast<cObjBot*>(h.m_server.SpawnBot(index));
        ASSERT_NE(bot, nullptr);
        EXPECT_EQ(std::string(bot->m_szSkin), c.skin);
        EXPECT_EQ(bot->m_nSex, c.sex);
        EXPECT_EQ(bot->m_nCharacterId, c.skin.empty() ? kPlayerModelRow : 0);
        EXPECT_EQ(h.m_server.KillClient(h.m_server.GetPlayerId(bot)), 1);
    }
    g_gameData = saved;
}
