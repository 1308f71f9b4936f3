// The capture-the-flag flag with real players in a built room: touches reported by the physics
// step, every transition of the flag's table with its announcement, the flag-taken bits, team and
// player scores of the game definition, the return timer, the capture limit, the flag that
// removes itself in other games, and a toucher that leaves before the flag's update.
#include "objects/level/CtfFlag.h"

#include "ObjectsTestSupport.h"
#include "app/GameAppFlags.h"
#include "game/WorldLists.h"
#include "objects/GameData.h"
#include "objects/ObjectVars.h"
#include "objects/level/GameRules.h"
#include "support/EntityRegistration.h"
#include "support/GameTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

using objtest::cScene;

namespace
{
const char* const kRoom = "room 0 0 0 1024 512 1024\ncontents 2 1\nno sky\nno light\nvis none\n";
// Flag homes with the flag's centre clear of the floor, as the level places them.
const cVector3 kHomeA(2.0f, 0.75f, 2.0f);
const cVector3 kHomeT(8.0f, 0.75f, 8.0f);
const cVector3 kAside(5.0f, 0.0f, 5.0f);
const cVector3 kFar(8.0f, 0.0f, 2.0f);

// A game server for the flag's calls, playing the definition of slot 3 of the game table
// (edited here, restored after), with client records that give the players their teams.
class cCtfGame
{
public:
    explicit cCtfGame(int gameType)
    {
        objtest::RegisterObjectTestClasses();
        zrtest::RegisterTestEntityClass(&cObjCTFFlag::s_replicator, &cObjEntityModel::s_replicator,
                                        CreatecObjCTFFlag);
        memcpy(m_savedTable, g_mpGameTypes, sizeof m_savedTable);
        m_savedReturnTime = g_ctfFlagReturnTime;
        tMPGameType& g = g_mpGameTypes[3];
        memset(&g, 0, sizeof g);
        g.m_type = gameType;
        g.m_teamMode = 3;
        g.m_captureLimit = 5;
        g.m_playerCaptureScore = 7;
        g.m_playerReturnScore = 3;
        g.m_teamCaptureScore = 2;
        g.m_teamReturnScore = 1;
        // The on switches are off: the flag reads the values alone.
        m_server.GetGameRules()->SetMultiPlayerOptions(3);
        g_server = &m_server;
        // The players' knives load their sounds by name.
        CreateSoundNameList();
    }
    ~cCtfGame()
    {
        DeleteSoundNameList();
        g_server = nullptr;
        memcpy(g_mpGameTypes, m_savedTable, sizeof m_savedTable);
        g_ctfFlagReturnTime = m_savedReturnTime;
    }
    void AddPlayer(int clientId, cObjEntity* player, int team)
    {
        ClientInfo& info = tServerTestAccess::Clients(m_server)[clientId];
        info.m_playerEntity = player->m_id;
        info.m_team = team;
        info.m_state = ClientInfo_GameStarted;
    }
    // The last message the server wrote for its clients.
    std::string LastMessage()
    {
        cByteStream& s = m_server.GetMessageStream();
        return std::string(reinterpret_cast<const char*>(s.GetBuffer()), size_t(s.GetLength()));
    }
    bool LastHas(const char* text) { return LastMessage().find(text) != std::string::npos; }

    cQVServer m_server;

private:
    tMPGameType m_savedTable[2 * kMPGameTypeCount];
    float m_savedReturnTime;
};

// Frames until the condition holds (at most 120): whether it held.
template <class F> bool FramesUntil(cScene& scene, F done)
{
    for (int i = 0; i < 120; ++i)
    {
        if (done())
            return true;
        scene.Frame();
    }
    return done();
}

// A flag placed as a level script places it: the body with the entity.
cObjCTFFlag* SpawnFlag(cScene& scene, const char* team, const cVector3& home)
{
    char position[64];
    snprintf(position, sizeof position, "%g %g %g", home.x * 100.0, home.y * 100.0, home.z * 100.0);
    return scene.SpawnAs<cObjCTFFlag>("ctf_flag", home, {{"TEAM", team}, {"position", position}});
}

// The player is put over the point, its body's centre clear of the floor, as a teleport does.
void MoveTo(cObjPlayer* player, const cVector3& pos)
{
    player->SetPos(cVector3(pos.x, 0.9f, pos.z));
}
} // namespace

TEST(CtfFlag, EveryTransitionOfTheFlag)
{
    cScene scene(kRoom);
    ASSERT_TRUE(scene.m_loaded);
    cCtfGame game(GAMETYPE_CTF);
    g_ctfFlagReturnTime = 1.0f;
    auto* flagA = SpawnFlag(scene, "0", kHomeA);
    auto* flagT = SpawnFlag(scene, "1", kHomeT);
    auto* agent = scene.SpawnAs<cObjPlayer>("obj_player", cVector3(2.0f, 0.0f, 8.0f));
    auto* tango = scene.SpawnAs<cObjPlayer>("obj_player", kAside);
    ASSERT_TRUE(flagA && flagT && agent && tango);
    ASSERT_NE(flagA->m_model, nullptr);
    EXPECT_FLOAT_EQ(flagA->m_localBound.m_min.x, -0.5f);
    EXPECT_FLOAT_EQ(flagA->m_localBound.m_max.z, 0.5f);
    game.AddPlayer(1, agent, TEAM_SPECOPS);
    game.AddPlayer(2, tango, TEAM_TANGO);
    scene.Frames(5);
    EXPECT_EQ(flagA->m_bAtHome, 1);
    EXPECT_EQ(flagA->m_flags & kEntityFlagRemove, 0u);

    // At home, an enemy touches: carried, announced, the team-0 flag's bit set.
    MoveTo(tango, flagA->m_pos);
    ASSERT_TRUE(FramesUntil(scene, [&] { return tango->GetFlag() == flagA; }));
    EXPECT_EQ(flagA->m_bAtHome, 0);
    EXPECT_EQ(flagA->GetObjMgr(), nullptr); // out of the table while carried
    EXPECT_EQ(game.m_server.m_flagBits, 2);
    EXPECT_TRUE(game.LastHas("Sound\\mp\\take.wav"));

    // Carried, the carrier drops it: 1.2 above the carrier, the timer from 0.
    MoveTo(tango, kAside);
    scene.Frame();
    const cVector3 at = tango->m_pos;
    tango->DropFlag();
    EXPECT_EQ(flagA->m_bDropped, 1);
    EXPECT_FLOAT_EQ(flagA->m_pos.y, at.y + 1.2f);
    EXPECT_EQ(flagA->m_dropTime, 0.0f);
    MoveTo(tango, kFar); // the carrier walks off
    // Dropped and left alone: home after the return time, not before; nobody scores.
    for (int i = 0; i < 55; ++i)
        scene.Frame();
    EXPECT_EQ(flagA->m_bAtHome, 0);
    ASSERT_TRUE(FramesUntil(scene, [&] { return flagA->m_bAtHome == 1; }));
    EXPECT_GE(flagA->m_dropTime, 1.0f);
    EXPECT_TRUE(game.LastHas("SpecOps flag returns"));
    EXPECT_EQ(game.m_server.m_flagBits, 0);
    EXPECT_EQ(game.m_server.m_teamAScore, 0);
    EXPECT_EQ(game.m_server.GetClientScore(1), 0);
    EXPECT_NEAR(flagA->m_pos.x, kHomeA.x, 1e-4);
    EXPECT_NEAR(flagA->m_pos.z, kHomeA.z, 1e-4);

    // Taken again and brought to the carrier's own flag at home: the capture.
    MoveTo(tango, flagA->m_pos);
    ASSERT_TRUE(FramesUntil(scene, [&] { return tango->GetFlag() == flagA; }));
    MoveTo(tango, flagT->m_pos);
    ASSERT_TRUE(FramesUntil(scene, [&] { return tango->GetFlag() == nullptr; }));
    EXPECT_TRUE(game.LastHas("Sound\\mp\\a_sc.wav"));
    EXPECT_EQ(game.m_server.m_teamTScore, 2);
    EXPECT_EQ(game.m_server.GetClientScore(2), 7);
    EXPECT_EQ(flagA->m_bAtHome, 1);
    EXPECT_EQ(flagA->GetObjMgr(), &scene.m_manager);
    EXPECT_EQ(flagT->m_bAtHome, 1);
    EXPECT_EQ(game.m_server.m_flagBits, 0);

    // Dropped, an enemy touches: carried again; dropped again, the timer restarts.
    MoveTo(tango, flagA->m_pos);
    ASSERT_TRUE(FramesUntil(scene, [&] { return tango->GetFlag() == flagA; }));
    MoveTo(tango, kAside);
    scene.Frame();
    tango->DropFlag();
    MoveTo(tango, kFar);
    for (int i = 0; i < 30; ++i)
        scene.Frame();
    MoveTo(tango, flagA->m_pos);
    ASSERT_TRUE(FramesUntil(scene, [&] { return tango->GetFlag() == flagA; }));
    MoveTo(tango, kAside);
    scene.Frame();
    tango->DropFlag();
    MoveTo(tango, kFar);
    EXPECT_EQ(flagA->m_dropTime, 0.0f);

    // Dropped, its own team touches: home with the return sound and the return scores.
    MoveTo(agent, flagA->m_pos);
    ASSERT_TRUE(FramesUntil(scene, [&] { return flagA->m_bAtHome == 1; }));
    EXPECT_TRUE(game.LastHas("Sound\\mp\\return.wav"));
    EXPECT_EQ(game.m_server.m_teamAScore, 1);
    EXPECT_EQ(game.m_server.GetClientScore(1), 3);
    EXPECT_EQ(flagA->m_bDropped, 0);

    // Its own team touches it at home without the enemy flag: nothing.
    scene.Frames(10);
    EXPECT_EQ(game.m_server.m_teamAScore, 1);
    EXPECT_EQ(game.m_server.GetClientScore(1), 3);
    EXPECT_EQ(agent->GetFlag(), nullptr);
    EXPECT_EQ(flagA->m_bAtHome, 1);
}

// The capture that reaches the limit queues the end of the game with the winner's line.
TEST(CtfFlag, CaptureLimitQueuesTheEnd)
{
    cScene scene(kRoom);
    ASSERT_TRUE(scene.m_loaded);
    cCtfGame game(GAMETYPE_CTF);
    g_mpGameTypes[3].m_captureLimit = 2;
    auto* flagA = SpawnFlag(scene, "0", kHomeA);
    auto* flagT = SpawnFlag(scene, "1", kHomeT);
    auto* tango = scene.SpawnAs<cObjPlayer>("obj_player", kAside);
    ASSERT_TRUE(flagA && flagT && tango);
    game.AddPlayer(2, tango, TEAM_TANGO);
    scene.Frames(2);
    flagA->Take(tango);
    ASSERT_EQ(tango->GetFlag(), flagA);
    flagT->Touch(tango);
    EXPECT_EQ(game.m_server.m_teamTScore, 2);
    cObjGameRules* rules = game.m_server.GetGameRules();
    EXPECT_EQ(rules->m_bRequestGameOver, 1);
    EXPECT_STREQ(rules->m_requestMessage, "Tango win!");
}

// Only players touch: a character that is no player, or a touch with nobody, changes nothing;
// a player removed between the physics step and the flag's update is no touch (ASan watches).
TEST(CtfFlag, TouchesOfNoPlayerAndOfAPlayerGoneBeforeTheUpdate)
{
    cScene scene(kRoom);
    ASSERT_TRUE(scene.m_loaded);
    cCtfGame game(GAMETYPE_CTF);
    auto* flagA = SpawnFlag(scene, "0", kHomeA);
    auto* tango = scene.SpawnAs<cObjPlayer>("obj_player", kAside);
    cObjEntity* character = scene.Spawn("obj_character", kAside);
    ASSERT_TRUE(flagA && tango && character);
    game.AddPlayer(2, tango, TEAM_TANGO);
    cObjCTFFlag::OnCollision(flagA, character);
    cObjCTFFlag::OnCollision(flagA, nullptr);
    cObjCTFFlag::OnCollision(nullptr, tango);
    EXPECT_FALSE(flagA->m_toucher.IsSet());

    cObjCTFFlag::OnCollision(flagA, tango);
    ASSERT_TRUE(flagA->m_toucher.IsSet());
    tango->LightsClear();
    scene.m_manager.RemoveEntity2(tango, 1);
    scene.Frame();
    EXPECT_FALSE(flagA->m_toucher.IsSet());
    EXPECT_EQ(flagA->m_bAtHome, 1);
    EXPECT_EQ(game.m_server.m_flagBits, 0);
}

// In another game the flag removes itself on its first update; a flag of a team without a model
// takes its height from the body.
TEST(CtfFlag, OtherGamesAndATeamWithoutModel)
{
    cScene scene(kRoom);
    ASSERT_TRUE(scene.m_loaded);
    cCtfGame game(GAMETYPE_TEAM_DEATHMATCH);
    auto* flag = SpawnFlag(scene, "2", kHomeA);
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->m_model, nullptr);
    EXPECT_FLOAT_EQ(flag->m_localBound.m_min.y, -0.7f);
    EXPECT_FLOAT_EQ(flag->m_localBound.m_max.y, 0.7f);
    flag->UpdateAABB();
    EXPECT_FLOAT_EQ(flag->m_bound.m_max.x, kHomeA.x + 0.5f);
    const int id = flag->m_id;
    scene.Frame();
    EXPECT_EQ(scene.m_manager.GetEntity(id), nullptr);
}
