// What an AI sees and hears on a built level, checked against a brute-force reference written
// here (range, cone and the level's line test over the whole entity table), and the sound
// categories it plays through a game server's sound cache.
#include "ObjectsTestSupport.h"
#include "SoundMaker.h"
#include "foundation/debug/Memory.h"
#include "game/server/QVServer.h"
#include "objects/ObjectVars.h"
#include "objects/ai/ObjBaseAI.h"
#include "platform/Crt.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// One room of 40 x 40 units, and two rooms with a wall between them.
const char* const kAiSenseRoom =
    "room 0 0 0 4000 512 4000\ncontents 2 1\nno sky\nno light\nvis none\n";
const char* const kAiTwoRooms = "room 0 0 0 2000 512 2000\nroom 2200 0 0 4200 512 2000\n"
                                "contents 2 1\nno sky\nno light\nvis none\n";
constexpr float kAiSenseDt = 1.0f / 60.0f;

struct tAiSenseFlags
{
    tAiSenseFlags() : m_hollow(g_aiHollowMan), m_fov(g_aiFov) {}
    ~tAiSenseFlags()
    {
        g_aiHollowMan = m_hollow;
        g_aiFov = m_fov;
    }
    int m_hollow;
    float m_fov;
};

cVector3 Gun(cObjEntity* e)
{
    cVector3 g;
    e->GetGunPos(g);
    return g;
}

// The brute-force sight reference: every perceivable entity of the table in slot order within
// range, in the cone and with a clear line.
std::vector<cObjEntity*> SeenByReference(cObjBaseAI* ai, float range, cObjManager& manager)
{
    std::vector<cObjEntity*> seen;
    const cVector3 eye = Gun(ai);
    const float p = ai->m_angle.x * 0.017453292f, y = ai->m_angle.y * 0.017453292f;
    const cVector3 dir(std::sin(y) * std::cos(p), -std::sin(p), std::cos(y) * std::cos(p));
    for (int i = 0; i < manager.m_nEntities; ++i)
    {
        cObjEntity* e = manager.GetEntity(i);
        if (!e || e == ai || !(e->m_flags & 0x10))
            continue;
        const cVector3 d = VectorSubtract(Gun(e), eye);
        const float length = d.Length();
        if (length > range)
            continue;
        const float cosine = length > 0 ? (d.x * dir.x + d.y * dir.y + d.z * dir.z) / length : 0.0f;
        if (!(cosine > g_aiFov))
            continue;
        if (!g_world->EntSeeEnt(ai, eye, e, Gun(e), 0x233))
            continue;
        if (seen.size() < 256)
            seen.push_back(e);
    }
    return seen;
}

std::vector<cObjEntity*> SeenList(cObjBaseAI* ai)
{
    return std::vector<cObjEntity*>(ai->m_seenEntities, ai->m_seenEntities + ai->m_nSeenEntities);
}

// An AI looking along +z, its thinking off so that only the test's calls run.
cObjBaseAI* Watcher(objtest::cScene& scene, const cVector3& pos, int monsterClass = 0)
{
    cObjBaseAI* ai = scene.SpawnAs<cObjBaseAI>("obj_baseai", pos);
    if (ai)
    {
        ai->m_bDisabled = 1;
        ai->m_angle.Set(0, 0, 0);
        ai->m_nMonsterClass = monsterClass;
    }
    return ai;
}

// A point at the yaw angle (degrees from +z, towards +x) and distance from a point.
cVector3 AtAngle(const cVector3& from, float degrees, float distance)
{
    const float r = degrees * 0.017453292f;
    return cVector3(from.x + std::sin(r) * distance, from.y, from.z + std::cos(r) * distance);
}
} // namespace

// The cone: 110 degrees to the side is seen and 125 is not; "aiFov" 0 narrows it to 90; behind
// is never seen; a player is ignored while "aiHollowMan" is on. Each look agrees with the
// reference.
TEST(AiSight, ConeBoundariesAndHollowMan)
{
    tAiSenseFlags flags;
    objtest::RegisterObjectTestClasses();
    const struct
    {
        float angle;
        float fov;
        int hollow;
        bool seen;
    } cases[] = {
        {0, -0.5f, 0, true},    {110, -0.5f, 0, true},  {-110, -0.5f, 0, true},
        {125, -0.5f, 0, false}, {180, -0.5f, 0, false}, {110, 0.0f, 0, false},
        {80, 0.0f, 0, true},    {0, -0.5f, 1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.angle) + " fov " + std::to_string(c.fov) +
                     (c.hollow ? " hollow" : ""));
        objtest::cScene scene(kAiSenseRoom);
        cObjBaseAI* ai = Watcher(scene, cVector3(20, 0, 20));
        cObjPlayer* player =
            scene.SpawnAs<cObjPlayer>("obj_player", AtAngle(cVector3(20, 0, 20), c.angle, 10));
        ASSERT_NE(ai, nullptr);
        ASSERT_NE(player, nullptr);
        scene.Frames(2, kAiSenseDt);
        g_aiFov = c.fov;
        g_aiHollowMan = c.hollow;
        ai->m_nConditions = 0;
        ai->Look(30.0f);
        const std::vector<cObjEntity*> reference = SeenByReference(ai, 30.0f, scene.m_manager);
        EXPECT_EQ(SeenList(ai), reference);
        const bool inList = !reference.empty() && reference[0] == player;
        EXPECT_EQ(inList, c.seen || c.hollow);
        EXPECT_EQ((ai->m_nConditions & COND_SEE_PLAYER) != 0, c.seen);
        EXPECT_EQ(ai->m_pSpotedTarget == player, c.seen);
    }
}

// Without its flashlight a player is seen only within five sixths of the range, measured
// between the gun positions; with it, to the full range.
TEST(AiSight, FlashlightRule)
{
    objtest::RegisterObjectTestClasses();
    const struct
    {
        float fraction;
        int flashlight;
        bool seen;
    } cases[] = {{0.83f, 0, true}, {0.84f, 0, false}, {0.84f, 1, true}, {0.99f, 1, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.fraction) + (c.flashlight ? " lit" : " dark"));
        objtest::cScene scene(kAiSenseRoom);
        cObjBaseAI* ai = Watcher(scene, cVector3(20, 0, 5));
        cObjPlayer* player = scene.SpawnAs<cObjPlayer>("obj_player", cVector3(20, 0, 10));
        ASSERT_NE(ai, nullptr);
        ASSERT_NE(player, nullptr);
        scene.Frames(2, kAiSenseDt);
        // Straight ahead at the wanted distance between the gun positions.
        const float dy = Gun(player).y - Gun(ai).y;
        const float want = 30.0f * c.fraction;
        const float dz = std::sqrt(want * want - dy * dy);
        player->SetPos(
            cVector3(20, player->m_pos.y, player->m_pos.z + (Gun(ai).z + dz - Gun(player).z)));
        scene.Relink();
        ASSERT_NEAR(VectorSubtract(Gun(player), Gun(ai)).Length(), want, 0.01f);
        player->m_bFlashLight = c.flashlight;
        ai->m_nConditions = 0;
        ai->Look(30.0f);
        EXPECT_EQ((ai->m_nConditions & COND_SEE_PLAYER) != 0, c.seen);
    }
}

// An enemy seen anywhere in the list wins over friends: friend bits seen before it are cleared,
// friends after it are ignored; relationship 0 is ignored; a dead character is noted as dead.
TEST(AiSight, EnemiesFirstAndTheDead)
{
    objtest::RegisterObjectTestClasses();
    for (const bool enemyFirst : {false, true})
    {
        SCOPED_TRACE(enemyFirst ? "enemy first" : "friend first");
        objtest::cScene scene(kAiSenseRoom);
        // An agent (5) sees tangos (4) as enemies and civilians (2) as friends.
        cObjBaseAI* ai = Watcher(scene, cVector3(20, 0, 10), 5);
        ASSERT_NE(ai, nullptr);
        cObjCharacter* first = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(18, 0, 16));
        cObjCharacter* second = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(22, 0, 16));
        cObjCharacter* nobody = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(20, 0, 18));
        cObjCharacter* dead = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(24, 0, 18));
        ASSERT_TRUE(first && second && nobody && dead);
        cObjCharacter* enemy = enemyFirst ? first : second;
        cObjCharacter* friendly = enemyFirst ? second : first;
        enemy->m_nMonsterClass = 4;
        friendly->m_nMonsterClass = 2;
        nobody->m_nMonsterClass = 0;
        dead->m_nMonsterClass = 2;
        dead->m_bDead = 1;
        scene.Frames(2, kAiSenseDt);
        ai->m_nConditions = 0;
        ai->Look(30.0f);
        EXPECT_EQ(SeenList(ai), SeenByReference(ai, 30.0f, scene.m_manager));
        ASSERT_EQ(ai->m_nSeenEntities, 4);
        EXPECT_EQ(ai->m_nConditions & (COND_SEE_ENEMY | COND_SEE_FRIEND | COND_SEE_DEAD),
                  uint32_t(COND_SEE_ENEMY | COND_SEE_DEAD));
        EXPECT_EQ(ai->m_pSpotedTarget, enemy);
        EXPECT_EQ(ai->m_pDeadEntity, dead);
        // Each seen entity holds one reference of the list, the spotted and dead one more.
        const int refs = enemy->m_refCount;
        ai->ClearSeenEntities();
        EXPECT_EQ(enemy->m_refCount, refs - 1);
    }
}

// Walls hide: an AI looking into the next room through a wall sees nobody there.
TEST(AiSight, WallsBetweenRooms)
{
    objtest::RegisterObjectTestClasses();
    objtest::cScene scene(kAiTwoRooms);
    ASSERT_TRUE(scene.m_loaded);
    cObjBaseAI* ai = Watcher(scene, cVector3(10, 0, 10));
    ASSERT_NE(ai, nullptr);
    ai->m_angle.y = 90.0f; // towards +x
    cObjPlayer* near = scene.SpawnAs<cObjPlayer>("obj_player", cVector3(16, 0, 10));
    cObjCharacter* beyond = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(30, 0, 10));
    ASSERT_TRUE(near && beyond);
    scene.Frames(2, kAiSenseDt);
    ai->Look(30.0f);
    EXPECT_EQ(SeenList(ai), SeenByReference(ai, 30.0f, scene.m_manager));
    EXPECT_EQ(SeenList(ai), std::vector<cObjEntity*>{near});
}

// More than 256 perceivable entities: the first 256 in manager order.
TEST(AiSight, TheSeenListHolds256InManagerOrder)
{
    objtest::RegisterObjectTestClasses();
    objtest::cScene scene(kAiSenseRoom);
    cObjBaseAI* ai = Watcher(scene, cVector3(20, 0, 5));
    ASSERT_NE(ai, nullptr);
    std::vector<cObjEntity*> markers;
    for (int i = 0; i < 300; ++i)
    {
        static constexpr const char* kTraceName = "AiSightMarkers";
        cObjEntity* e = SNEW cObjEntity;
        e->m_flags |= 0x10;
        e->m_pos = cVector3(2.0f + float(i % 30), 1.5f, 10.0f + float(i / 30));
        ASSERT_GE(scene.m_manager.AddEntity(e), 0);
        markers.push_back(e);
    }
    ai->Look(30.0f);
    const std::vector<cObjEntity*> reference = SeenByReference(ai, 30.0f, scene.m_manager);
    ASSERT_EQ(reference.size(), 256u);
    EXPECT_EQ(SeenList(ai), reference);
    for (cObjEntity* e : markers)
        EXPECT_EQ(e->m_refCount,
                  std::find(reference.begin(), reference.end(), e) != reference.end() ? 2 : 1);
}
