// The effect entities' server side: the explosion's use read back as effect messages from the
// server's broadcast stream (once, with the type's low byte, none for type 0, the removal asked
// for in every case; nothing in a manager that is not the server's), and the moving particle
// system travelling its way points.
#include "entity/ObjEntity.h"
#include "entity/ObjManager.h"
#include "fx/Explosion.h"
#include "fx/FXPSMov.h"
#include "game/GameMessages.h"
#include "objects/level/WayPoint.h"
#include "support/EntityRegistration.h"
#include "support/GameTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// The effect messages of the broadcast stream, which holds only those here; the stream is
// emptied.
std::vector<tFXMsg> TakeEffects(cQVServer& server)
{
    cByteStream& stream = server.GetBroadcastStream();
    const uint8_t* b = static_cast<const uint8_t*>(stream.GetBuffer());
    const int n = stream.GetLength();
    std::vector<tFXMsg> out;
    // 26 bytes each: the number, the position, the direction, the type.
    for (int at = 0; at < n; at += 26)
    {
        if (b[at] != SvMsg_FX || at + 26 > n)
        {
            ADD_FAILURE() << "unexpected byte " << int(b[at]) << " at " << at;
            break;
        }
        tFXMsg m;
        memcpy(&m.m_pos, b + at + 1, 12);
        memcpy(&m.m_dir, b + at + 13, 12);
        m.m_type = b[at + 25];
        out.push_back(m);
    }
    stream.Empty();
    return out;
}
} // namespace

namespace
{
cObjEntity* AddAt(cQVServer& server, const char* scriptName, const cVector3& pos,
                  const std::vector<std::pair<const char*, const char*>>& keys)
{
    cObjEntity* e = server.CreateEntity(scriptName, 0);
    if (!e)
        return nullptr;
    for (const auto& [key, value] : keys)
        e->ParseKey(key, value);
    e->m_pos = pos;
    if (server.AddEntity(e) < 0)
    {
        e->InternalRelease();
        return nullptr;
    }
    return e;
}
} // namespace

TEST(ExplosionOnServer, SendsItsEffectOnceAndGoes)
{
    cQVServer server;
    g_server = &server;
    const struct
    {
        const char* m_fx;
        int m_messages;
        uint8_t m_type;
    } cases[] = {{"179", 1, 179}, {"1", 1, 1}, {"0", 0, 0}, {"435", 1, 179}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_fx);
        cObjEntity* entity = AddAt(server, "obj_explosion", cVector3(1.0f, 2.0f, 3.0f),
                                   {{"explosion fx", c.m_fx}, {"radius", "5"}, {"damage", "100"}});
        ASSERT_NE(entity, nullptr);
        auto* e = static_cast<cObjExplosion*>(entity);
        e->m_angle.Set(10.0f, 20.0f, 30.0f);
        e->Spawn();
        e->Use(1, nullptr);
        e->Use(1, nullptr); // a trigger that fires twice
        const std::vector<tFXMsg> m = TakeEffects(server);
        ASSERT_EQ(int(m.size()), c.m_messages);
        if (c.m_messages)
        {
            EXPECT_EQ(m[0].m_type, c.m_type);
            EXPECT_EQ(m[0].m_pos.y, 2.0f);
            EXPECT_EQ(m[0].m_dir.z, 30.0f);
        }
        EXPECT_EQ(e->m_flags & kEntityFlagRemove, kEntityFlagRemove);
        server.RemoveEntity2(e, 1);
    }
    // In a manager of its own the explosion sends nothing and stays.
    cObjManager bare;
    cObjEntity* loose = bare.CreateEntity("obj_explosion", 0);
    ASSERT_NE(loose, nullptr);
    ASSERT_GE(bare.AddEntity(loose), 0);
    loose->ParseKey("explosion fx", "1");
    loose->Use(1, nullptr);
    EXPECT_TRUE(TakeEffects(server).empty());
    EXPECT_EQ(loose->m_flags & kEntityFlagRemove, 0u);
    bare.DeleteAllObjects();
    g_server = nullptr;
}

// Along a way-point path at each way point's speed, the rest of a step not carried over; the end
// of the path keeps it there; a way point of speed 0 holds it for good; a target that is no way
// point leaves it where it stands.
TEST(MovingParticleSystemOnServer, TravelsItsWayPoints)
{
    zrtest::RegisterTestEntityClass(&cObjWayPoint::s_replicator, &cObjEntity::s_replicator,
                                    CreatecObjWayPoint);
    cQVServer server;
    ASSERT_EQ(server.IsServer(), 1);
    AddAt(server, "info_way_point", cVector3(1, 0, 0),
          {{"target_name", "a"}, {"target", "b"}, {"speed", "2"}});
    AddAt(server, "info_way_point", cVector3(5, 0, 0),
          {{"target_name", "b"}, {"target", "c"}, {"speed", "0.5"}});
    AddAt(server, "info_way_point", cVector3(5, 0, 2), {{"target_name", "c"}, {"speed", "1"}});
    auto* mov =
        static_cast<cObjFXPSMov*>(AddAt(server, "fx_ps_mov", cVector3(9, 9, 9), {{"target", "a"}}));
    ASSERT_NE(mov, nullptr);
    // The first update jumps onto the first way point and takes its speed.
    mov->Update(0.5f);
    EXPECT_EQ(mov->m_pos.x, 1.0f);
    EXPECT_EQ(mov->m_pos.y, 0.0f);
    EXPECT_EQ(mov->m_fSpeed, 2.0f);
    EXPECT_EQ(mov->m_localBound.m_max.x, 3.0f);
    EXPECT_EQ(mov->m_localBound.m_min.z, -3.0f);
    const float xs[] = {2, 3, 4, 5};
    for (float x : xs)
    {
        mov->Update(0.5f);
        EXPECT_FLOAT_EQ(mov->m_pos.x, x);
    }
    EXPECT_EQ(mov->m_fSpeed, 0.5f);
    // 2 units at 0.25 a step: eight steps; a step of 0.3 more would overshoot, and stops on "c".
    for (int i = 0; i < 7; ++i)
        mov->Update(0.5f);
    EXPECT_FLOAT_EQ(mov->m_pos.z, 1.75f);
    mov->Update(0.8f);
    EXPECT_EQ(mov->m_pos.z, 2.0f);
    EXPECT_EQ(mov->m_pos.x, 5.0f);
    for (int i = 0; i < 5; ++i)
        mov->Update(0.5f);
    EXPECT_EQ(mov->m_pos.z, 2.0f) << "the end of the path keeps it there";

    // Speed 0 at a way point: it stays there.
    AddAt(server, "info_way_point", cVector3(2, 2, 2),
          {{"target_name", "still"}, {"target", "a"}, {"speed", "0"}});
    auto* held = static_cast<cObjFXPSMov*>(
        AddAt(server, "fx_ps_mov", cVector3(9, 9, 9), {{"target", "still"}}));
    for (int i = 0; i < 10; ++i)
        held->Update(0.5f);
    EXPECT_EQ(held->m_pos.x, 2.0f);
    EXPECT_EQ(held->m_pos.z, 2.0f);

    // A target that is no way point, and none at all: it never moves.
    AddAt(server, "fx_ps_mov", cVector3(3, 3, 3), {{"target_name", "plain"}});
    auto* stray = static_cast<cObjFXPSMov*>(
        AddAt(server, "fx_ps_mov", cVector3(7, 7, 7), {{"target", "plain"}}));
    for (int i = 0; i < 3; ++i)
        stray->Update(0.5f);
    EXPECT_EQ(stray->m_pos.x, 7.0f);
    server.DeleteAllObjects();
}
