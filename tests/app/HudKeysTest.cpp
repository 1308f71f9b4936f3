// The HUD's steps that follow the game's key binding table: the "fire" key charges a throw, the
// "multiplayer statistics" and "server info" keys toggle their overlays.
#include "HudTestSupport.h"
#include "game/client/KeyActions.h"
#include "menu/Statistics.h"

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
