// The demo level as its comments describe it, on a running game with one loopback client: room
// 2's crate takes bullets without breaking and breaks on the third press of its button; the
// music the level names (its track list and its music source) is music the data has; rooms 6 to
// 8 hold their AIs.
#include "SoundMaker.h"
#include "WorldEntityTestSupport.h"
#include "entity/ObjEntity.h"
#include "game/Shared.h"
#include "objects/ai/ObjBaseAI.h"
#include "objects/weapon/EntityWeapon.h"
#include "objects/level/MusicSource.h"
#include "objects/level/WorldProperties.h"
#include "objects/mover/BaseMover.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace gametest;

namespace
{
// The breakable brushes standing in the box.
int StandingBreakables(const tAABB& box)
{
    int standing = 0;
    for (int b = 0; b < g_world->m_brushCount; ++b)
    {
        const tBspBrush& brush = g_world->m_brushes[b];
        const bool inside =
            brush.m_bounds.m_min.x >= box.m_min.x && brush.m_bounds.m_max.x <= box.m_max.x &&
            brush.m_bounds.m_min.z >= box.m_min.z && brush.m_bounds.m_max.z <= box.m_max.z;
        standing += inside && (brush.m_flags & (BSP_BRUSH_GLASS | BSP_BRUSH_STANDING)) ==
                                  (BSP_BRUSH_GLASS | BSP_BRUSH_STANDING);
    }
    return standing;
}
} // namespace

TEST(DemoRooms, RoomTwosCrateTakesBulletsAndBreaksOnTheThirdPressOfItsButton)
{
    movertest::cLevelGame game("demo.lvl", true);
    ASSERT_TRUE(game.m_ready);
    cGameHarness& h = game.m_harness;
    cQVServer& s = h.m_server;
    cObjEntity* button = game.FindByClassAndKey("obj_button", true, "break_count");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(h.FramesUntil([&] { return button->m_bound.m_max.x > 0.0f; }, 300));
    // The crate: 16.0 .. 16.64 across, 1.0 .. 1.64 deep, 0.64 high.
    tAABB room2;
    room2.m_min.Set(15.36f, 0.0f, 0.0f);
    room2.m_max.Set(20.48f, 2.56f, 5.12f);
    ASSERT_EQ(StandingBreakables(room2), 1);

    // Thirty rounds into its side from two metres: bullets mark a crate, they do not break it.
    const int side = SetBspSide(1);
    tRayHit first{};
    ASSERT_EQ(g_world->RayHit(cVector3(16.32f, 0.3f, 3.64f), cVector3(0.0f, 0.0f, -1.0f), 3.0f,
                              &first, 0x435),
              1);
    EXPECT_NEAR(first.m_point.z, 1.64f, 0.01f) << "the shots meet the crate's face";
    for (int shot = 0; shot < 30; ++shot)
    {
        cVector3 origin(16.32f + 0.01f * float(shot % 7), 0.3f + 0.01f * float(shot % 5), 3.64f);
        cVector3 direction(0.0f, 0.0f, -1.0f);
        rayhit(origin, direction, 885.0f, 0.0f, 1, nullptr, nullptr, 1.0f, 0.0f);
    }
    SetBspSide(side);
    h.Frame();
    EXPECT_EQ(StandingBreakables(room2), 1) << "a bullet broke the crate";

    // A player a metre before the button on the east wall, looking at it; three presses, each
    // after the button came back out.
    cObjEntity* player = s.CreateEntity("obj_player", 0);
    ASSERT_NE(player, nullptr);
    ASSERT_GE(s.AddEntity(player), 0);
    player->Spawn();
    player->SetPos(cVector3(button->m_pos.x - 1.0f, 0.0f, button->m_pos.z));
    for (int f = 0; f < 10; ++f)
        h.Frame();
    auto* mover = static_cast<cObjBaseMover*>(button);
    for (int press = 1; press <= 3; ++press)
    {
        cVector3 gun;
        player->GetGunPos(gun);
        const cVector3 way = VectorSubtract(button->m_pos, gun);
        player->m_angle = cVector3(-std::asin(way.y / way.Length()) * float(180.0 / M_PI),
                                   std::atan2(way.x, way.z) * float(180.0 / M_PI), 0.0f);
        game.Use(player);
        EXPECT_EQ(mover->m_state, MOVER_TRAVELLING) << "press " << press;
        ASSERT_TRUE(h.FramesUntil([&] { return mover->m_state == MOVER_STOPPED; }, 300))
            << "press " << press;
        for (int f = 0; f < 10; ++f)
            h.Frame();
        EXPECT_EQ(StandingBreakables(room2), press < 3 ? 1 : 0) << "after press " << press;
    }
}

TEST(DemoRooms, TheMusicTheLevelNamesIsInTheData)
{
    movertest::cLevelGame game("demo.lvl", true);
    ASSERT_TRUE(game.m_ready);
    std::set<std::string> made;
    for (const tMadeFile& file : soundmake::GameSounds())
        made.insert(file.m_name);
    auto track = [](int n) { return "Music\\" + std::to_string(n) + ".wav"; };

    // The level's track list, from which the game plays now and then: on the client's world
    // properties.
    const cObjWorld* properties = nullptr;
    cQVClient& client = game.m_harness.Client(0);
    for (int i = 0; i < client.m_nTempEntities; ++i)
        if (cObjEntity* e = client.GetTempEntity(i))
            if (std::string(e->GetReplicator()->m_scriptName) == "world_properties")
                properties = dynamic_cast<const cObjWorld*>(e);
    ASSERT_NE(properties, nullptr);
    ASSERT_NE(properties->m_szTrackName, nullptr);
    std::stringstream list(properties->m_szTrackName);
    int named = 0;
    for (std::string number; std::getline(list, number, ',');)
    {
        ++named;
        EXPECT_TRUE(made.count(track(atoi(number.c_str())))) << "track '" << number << "'";
    }
    EXPECT_GE(named, 1);

    // Each music source's track.
    int sources = 0;
    for (int n = 0; cObjEntity* e = game.FindByClass("obj_music", n); ++n)
    {
        auto* music = dynamic_cast<cObjMusicSource*>(e);
        ASSERT_NE(music, nullptr);
        ++sources;
        EXPECT_TRUE(made.count(track(music->m_nTrack))) << "source track " << music->m_nTrack;
    }
    EXPECT_GE(sources, 1);
}

// Rooms 6 to 8 hold the AIs: room 6's walker with its pistol and 30 rounds, room 7's two idlers
// (one with a sub-machine gun) and the follower, and in room 8 exactly one of the pair whose
// presence hangs on a draw. After ten seconds of play each still stands in its room, clear of
// the wind door and of the rolling band.
TEST(DemoRooms, TheAIRoomsHoldTheirAIsClearOfTheDoorAndTheBand)
{
    movertest::cLevelGame game("demo.lvl", true);
    ASSERT_TRUE(game.m_ready);
    cGameHarness& h = game.m_harness;
    for (int f = 0; f < 600; ++f)
        h.Frame(1.0f / 60.0f);
    std::vector<cObjBaseAI*> ais;
    for (int n = 0; cObjEntity* e = game.FindByClass("obj_baseai", n); ++n)
        if (!(e->m_flags & kEntityFlagRemove))
            ais.push_back(static_cast<cObjBaseAI*>(e));
    ASSERT_EQ(ais.size(), 5u);
    auto* walker = static_cast<cObjBaseAI*>(game.FindByClassAndKey("obj_baseai", true, "patrol_a1"));
    ASSERT_NE(walker, nullptr);
    EXPECT_STREQ(walker->m_name, "walker");
    int walkerRounds = -1;
    for (int i = 0; i < walker->GetInventoryCount(); ++i)
        if (cObjEntityItem* item = walker->GetInventoryItem(i))
            if (item->IsEntityKindOf("weapon_m9"))
                walkerRounds = static_cast<cObjEntityWeapon*>(item)->GetAmmoCount(1);
    EXPECT_EQ(walkerRounds, 30);
    EXPECT_NE(game.FindByClassAndKey("obj_baseai", false, "follower_b"), nullptr);
    const bool chance = game.FindByClassAndKey("obj_baseai", false, "chance_c") != nullptr;
    int inRoom8 = 0;
    for (cObjBaseAI* ai : ais)
    {
        SCOPED_TRACE(ai->m_name ? ai->m_name : "");
        const cVector3& p = ai->m_pos;
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.z));
        EXPECT_GE(p.z, 0.0f);
        EXPECT_LE(p.z, 5.12f);
        const int room = int(p.x / 7.68f);
        EXPECT_GE(room, 6);
        EXPECT_LE(room, 8);
        EXPECT_LT(p.x - 7.68f * float(room), 5.12f) << "in a room, not a corridor";
        inRoom8 += room == 8;
        if (room == 6) // the wind door and its swing
        {
            EXPECT_FALSE(p.x > 48.0f && p.x < 49.3f && p.z < 2.3f);
        }
        if (room == 7) // the band
        {
            EXPECT_FALSE(p.x > 54.0f && p.x < 58.6f && p.z < 1.7f);
        }
    }
    EXPECT_EQ(inRoom8, 1) << (chance ? "chance_c" : "its complement");
}
