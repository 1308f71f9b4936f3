// The explosion's blast on the game server, in a built room with a real player: hurt by the
// radius and power of the keys, "none" sending no effect but still hurting, and no blast for a
// radius or a power of 0.
#include "ObjectsTestSupport.h"
#include "fx/Explosion.h"
#include "game/WorldLists.h"
#include "objects/ObjectVars.h"
#include "support/GameTestSupport.h"

#include <gtest/gtest.h>

using objtest::cScene;

namespace
{
const char* const kRoom = "room 0 0 0 1024 512 1024\ncontents 2 1\nno sky\nno light\nvis none\n";

// An explosion of the server's table at the point, used once: the effect messages it wrote.
int Explode(cQVServer& server, const cVector3& at, const char* fx, const char* radius,
            const char* damage)
{
    cObjEntity* e = server.CreateEntity("obj_explosion", 0);
    if (!e)
        return -1;
    e->ParseKey("explosion fx", fx);
    e->ParseKey("radius", radius);
    e->ParseKey("damage", damage);
    e->m_pos = at;
    if (server.AddEntity(e) < 0)
    {
        e->InternalRelease();
        return -1;
    }
    e->Spawn();
    server.GetBroadcastStream().Empty();
    e->Use(1, nullptr);
    const int messages = server.GetBroadcastStream().GetLength() / 26;
    EXPECT_EQ(e->m_flags & kEntityFlagRemove, kEntityFlagRemove);
    server.RemoveEntity2(e, 1);
    return messages;
}
} // namespace

TEST(ExplosionBlast, HurtsWithinItsRadius)
{
    cScene scene(kRoom);
    ASSERT_TRUE(scene.m_loaded);
    cQVServer server;
    g_server = &server;
    // The player's knife loads its sounds by name.
    CreateSoundNameList();
    // No grace after the spawn, no god mode.
    const float savedGodTime = g_godTime;
    const int savedGod = g_god;
    g_godTime = 0.0f;
    g_god = 0;
    auto* player = scene.SpawnAs<cObjPlayer>("obj_player", cVector3(5.0f, 0.0f, 5.0f));
    ASSERT_NE(player, nullptr);
    scene.Frames(3);
    const float full = player->m_health;
    ASSERT_GT(full, 0.0f);
    const cVector3 near(player->m_pos.x + 1.0f, player->m_pos.y + 0.5f, player->m_pos.z);

    // No radius or no power: no blast.
    EXPECT_EQ(Explode(server, near, "1", "0", "100"), 1);
    EXPECT_EQ(Explode(server, near, "1", "5", "0"), 1);
    EXPECT_EQ(player->m_health, full);
    // Out of reach: untouched.
    EXPECT_EQ(Explode(server, cVector3(9.5f, 0.5f, 9.5f), "0", "2", "100"), 0);
    EXPECT_EQ(player->m_health, full);
    // "none" with a radius and a power: the damage only (the one message is the victim's blood,
    // the blast's own).
    EXPECT_EQ(Explode(server, near, "0", "5", "1"), 1);
    EXPECT_LT(player->m_health, full);
    DeleteSoundNameList();
    g_server = nullptr;
    g_godTime = savedGodTime;
    g_god = savedGod;
}
