// Sound sources and world properties: the play and stop messages read back from the server's
// stream, the music track list, the client's fog with and without a flush, the storm switch and
// the released sound.
#include "WorldEntityTestSupport.h"
#include "fx/FXEye.h"
#include "game/GameProtocol.h"
#include "objects/level/SoundSource.h"
#include "objects/level/WorldProperties.h"
#include "support/RenderRecorder.h"

#include <gtest/gtest.h>

using namespace movertest;

namespace
{
const char* const kRoom = "room 0 0 0 1024 256 1024\n";
}

TEST(SoundSource, UsesPlayAndStopByTheirModes)
{
    cWorld world(kRoom, {"Ambience\\hum.wav", "fx\\bell.wav"});
    auto* looped = world.SpawnAs<cObjSoundSource>("obj_sound", {{"file name", "Ambience\\hum.wav"},
                                                                {"looped", "1"},
                                                                {"gain", "50"},
                                                                {"min distance", "4"},
                                                                {"position", "100 50 200"}});
    auto* once = world.SpawnAs<cObjSoundSource>("obj_sound", {{"file name", "fx\\bell.wav"}});
    auto* silent = world.SpawnAs<cObjSoundSource>("obj_sound", {});
    ASSERT_TRUE(looped && once && silent);
    EXPECT_EQ(looped->m_properties & 0x0008, 0x0008);
    EXPECT_EQ(int(looped->m_nSoundIndex), world.SoundIndex("Ambience\\hum.wav"));
    EXPECT_FLOAT_EQ(world.m_server.GetSoundEntry(looped->m_nSoundIndex).m_minDistance, 4.0f);
    EXPECT_EQ(silent->m_nSoundIndex, 0xFFFF);
    world.Take();

    looped->Use(2, nullptr); // off while silent: nothing
    EXPECT_TRUE(world.Take().empty());
    looped->Use(1, nullptr);
    looped->Use(1, nullptr); // on twice: played once
    std::vector<tMessage> m = world.Take();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].m_id, SvMsg_PlaySound);
    EXPECT_EQ(m[0].m_gain, 100); // whatever "gain" said
    EXPECT_EQ(m[0].m_looping, 1);
    EXPECT_FLOAT_EQ(m[0].m_pos.x, 1.0f);
    EXPECT_FLOAT_EQ(m[0].m_pos.z, 2.0f);
    EXPECT_EQ(looped->m_nPlayId, m[0].m_playId);
    looped->Use(2, nullptr);
    m = world.Take();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].m_id, SvMsg_StopLoopingSound);
    EXPECT_EQ(looped->m_nPlayId, -1);

    // Toggle twice: a play, then the plain stop of an unlooped sound.
    once->Use(3, nullptr);
    once->Use(3, nullptr);
    once->Use(7, nullptr); // no such mode
    m = world.Take();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].m_id, SvMsg_PlaySound);
    EXPECT_EQ(m[0].m_looping, 0);
    EXPECT_EQ(m[1].m_id, SvMsg_StopSound);
    EXPECT_EQ(m[1].m_playId, m[0].m_playId);
    // Without a file the server refuses the play of index 0xFFFF, and the source stays silent.
    silent->Use(1, nullptr);
    EXPECT_TRUE(world.Take().empty());
    EXPECT_EQ(silent->m_nPlayId, -1);

    // Gone: its cached sound is given back.
    const int index = looped->m_nSoundIndex;
    world.Manager().RemoveEntity2(looped, 1);
    EXPECT_EQ(world.m_server.GetSoundEntry(index).m_inUse, 0);
}

TEST(WorldProperties, ServerTakesTheTracksClientTheFogAndBothTheStorm)
{
    cWorld world(kRoom);
    zrtest::cRenderRecorder recorder;
    cFXEye* savedEye = g_fxEye;
    cFXEye eye;
    g_fxEye = &eye;
    eye.m_bStorm = 0;

    // On the server: the track list, no fog.
    cObjEntity* server = world.m_server.CreateEntity("world_properties", 0);
    ASSERT_NE(server, nullptr);
    ASSERT_GE(world.m_server.AddEntity(server), 0);
    EXPECT_EQ(server->ParseKey("track name", "3,1,2"), 1);
    EXPECT_EQ(server->ParseKey("sand storm", "1"), 1);
    EXPECT_EQ(server->ParseKey("options", "4"), 1);
    server->Spawn();
    EXPECT_EQ(world.m_server.GetMusicTrackCount(), 3);
    EXPECT_EQ(recorder.m_bFog, 0);
    EXPECT_EQ(eye.m_bStorm, 1);

    // On a client (here an entity of no manager): fog with a flush, then the same fog again
    // without one; sky texts stay without keys.
    auto make = [](const std::vector<std::pair<std::string, std::string>>& keys)
    {
        cObjEntity* e = CreatecObjWorld();
        for (const auto& [key, value] : keys)
            e->ParseKey(key.c_str(), value.c_str());
        e->Spawn();
        return static_cast<cObjWorld*>(e);
    };
    cObjWorld* fog = make({{"options", "4"},
                           {"fog color", "255 10 20 30"},
                           {"fog start", "-2.5"},
                           {"fog end", "40"},
                           {"sand storm", "0"}});
    EXPECT_EQ(fog->m_szSkyUp, nullptr);
    EXPECT_EQ(recorder.m_bFog, 1);
    EXPECT_EQ(recorder.m_fogColor, 0xFF0A141Eu);
    EXPECT_FLOAT_EQ(recorder.m_fFogStart, -2.5f);
    EXPECT_FLOAT_EQ(recorder.m_fFogEnd, 40.0f);
    EXPECT_EQ(eye.m_bStorm, 0);
    const int flushes = recorder.m_flushCalls;
    cObjWorld* same = make({{"options", "4"},
                            {"fog color", "255 10 20 30"},
                            {"fog start", "-2.5"},
                            {"fog end", "40"}});
    EXPECT_EQ(recorder.m_flushCalls, flushes);
    // Without "options" the fog goes off (flushing, since it was on); an empty splash screen
    // starts no overlay.
    cObjWorld* plain = make({{"splash_screen", ""}});
    EXPECT_EQ(recorder.m_bFog, 0);
    EXPECT_EQ(recorder.m_flushCalls, flushes + 1);
    // The fog entity's end turns the fog off again; the others leave it.
    recorder.m_bFog = 1;
    plain->InternalRelease();
    EXPECT_EQ(recorder.m_bFog, 1);
    fog->InternalRelease();
    EXPECT_EQ(recorder.m_bFog, 0);
    same->InternalRelease();
    world.m_server.RemoveEntity2(server, 1);
    g_fxEye = savedEye;
}
