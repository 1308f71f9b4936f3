// The HUD's steps that follow the game's key binding table: the "fire" key charges a throw, the
// "multiplayer statistics" and "server info" keys toggle their overlays, and a dead player of a
// multiplayer game is told which key brings him back.
#include "HudTestSupport.h"
#include "app/GameAppFlags.h"
#include "game/client/KeyActions.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "menu/Statistics.h"
#include "objects/level/GameRules.h"
#include "support/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace hudtest;

namespace
{
class HudKeys : public testing::Test
{
protected:
    void SetUp() override { ResetKeyActions(); }
    void TearDown() override
    {
        ResetKeyActions();
        cRecordingStatistics::s_calls.clear();
    }
    cHudData m_data;
    cRecorder m_render{800, 600};
};
} // namespace

TEST_F(HudKeys, FireChargesAThrowThroughTheFrameUpdate)
{
    std::unique_ptr<cHud> hud = MakeHud();
    hud->SetCustom(3);
    hud->SetWeapon(31);
    hud->UpdateHud(0.016); // "fire" up
    hud->SetAmmo(1, 0);
    ASSERT_EQ(hud->m_bThrowArmed, 1);
    g_keyActions[KEYACTION_FIRE].m_value = 1.0f;
    hud->UpdateHud(0.1);
    EXPECT_EQ(hud->m_bThrowing, 1);
    hud->UpdateHud(0.1);
    EXPECT_EQ(hud->m_fCharge, 50.0f);
    g_keyActions[KEYACTION_FIRE].m_value = 0.0f;
    hud->UpdateHud(0.016);
    EXPECT_EQ(hud->m_bThrowing, 0);
    EXPECT_EQ(hud->m_bThrowArmed, 0);
}

TEST_F(HudKeys, OverlayKeysToggleThroughTheFrameUpdate)
{
    cOverlayHook hook;
    std::unique_ptr<cHud> hud = MakeHud();
    hud->SinglePlayerGame(0);
    g_keyActions[KEYACTION_STATISTICS].m_value = 1.0f;
    hud->UpdateHud(0.016);
    EXPECT_EQ(hud->m_bStatistics, 1);
    // Held: no second toggle; released and pressed again: closed.
    hud->UpdateHud(0.016);
    EXPECT_EQ(hud->m_bStatistics, 1);
    g_keyActions[KEYACTION_STATISTICS].m_value = 0.0f;
    hud->UpdateHud(0.016);
    g_keyActions[KEYACTION_STATISTICS].m_value = 1.0f;
    hud->UpdateHud(0.016);
    EXPECT_EQ(hud->m_bStatistics, 0);
    g_keyActions[KEYACTION_STATISTICS].m_value = 0.0f;
    g_keyActions[KEYACTION_SERVER_INFO].m_value = 1.0f;
    hud->UpdateHud(0.016);
    EXPECT_EQ(hud->m_bServerInfo, 1);
    EXPECT_EQ(hud->m_bStatistics, 0);
    hud->DeleteStatistics();
}

// When the hint is due: a dead player of a multiplayer game other than Survival, past the
// server's respawn delay, and below the game's respawn limit when his deaths are known.
TEST(HudRespawnHint, TheRuleOfWhenItIsDue)
{
    const float past = cQVServer::kRespawnDelay + 0.1f;
    tCompactServerInfo open{};
    open.m_gameType = GAMETYPE_DEATHMATCH;
    open.m_respawnLimit = 0xFFFF;
    tCompactServerInfo limited = open;
    limited.m_respawnLimit = 3;
    tCompactServerInfo survival = open;
    survival.m_gameType = GAMETYPE_SURVIVAL;
    const int two = 2, three = 3;
    const struct
    {
        bool single;
        int health;
        float dead;
        const tCompactServerInfo* info;
        const int* deaths;
        bool due;
    } cases[] = {
        {false, 0, past, &open, &three, true},
        {false, 0, past, &limited, &two, true},
        {false, 0, past, &limited, &three, false},
        {false, 0, past, &limited, nullptr, true},
        {false, 0, cQVServer::kRespawnDelay - 0.1f, &open, nullptr, false},
        {false, 1, past, &open, nullptr, false},
        {false, -5, past, &open, nullptr, true},
        {true, 0, past, &open, nullptr, false},
        {false, 0, past, &survival, nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cHud::RespawnHintDue(c.single, c.health, c.dead, *c.info, c.deaths), c.due)
            << c.single << " " << c.health << " " << c.dead << " " << int(c.info->m_gameType) << " "
            << (c.deaths ? *c.deaths : -1);
}

// Through the frame: the line joins the HUD once the player has been dead past the delay, names
// the fire key, and goes with a new body or in a single-player game.
TEST_F(HudKeys, ADeadPlayerIsToldWhichKeyBringsHimBack)
{
    std::unique_ptr<cHud> hud = MakeHud();
    cQVClient client;
    const zrtest::cKeep<cQVClient*> keepClient(g_client, &client);
    const zrtest::cKeep<int> keepSingle(g_singlePlayer, 0);
    // A game whose start the client has not read yet: no type, no limit known.
    auto drawn = [&]
    {
        TakePrims(m_render);
        hud->DrawHud();
        return TakePrims(m_render).size();
    };
    hud->SetHealth(0.0f);
    hud->UpdateHud(cQVServer::kRespawnDelay - 0.1);
    EXPECT_FALSE(hud->RespawnAwaited());
    const size_t early = drawn();
    hud->UpdateHud(0.2);
    ASSERT_TRUE(hud->RespawnAwaited());
    const size_t hint = DrawnBy([&] { hud->DrawRespawnHint(); }).size();
    EXPECT_GE(hint, 2 * strlen("Press X to respawn"));
    EXPECT_EQ(drawn(), early + hint);
    g_singlePlayer = 1;
    EXPECT_EQ(drawn(), early);
    g_singlePlayer = 0;
    hud->SetHealth(100.0f);
    hud->UpdateHud(0.016);
    hud->SetHealth(0.0f);
    hud->UpdateHud(0.016);
    EXPECT_FALSE(hud->RespawnAwaited()) << "a new death starts the delay again";
}
