// The music source on the game server: its uses read back as messages 29 and 70 from the
// server's broadcast stream.
#include "objects/level/MusicSource.h"

#include "entity/ObjEntity.h"
#include "support/EntityRegistration.h"
#include "support/GameTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
struct tMusicMessage
{
    int m_type;
    int m_track;
    int m_playId;
    int m_looped;
};

// Every message of the broadcast stream, which holds only music here; the stream is emptied.
std::vector<tMusicMessage> TakeMusic(cQVServer& server)
{
    cByteStream& stream = server.GetBroadcastStream();
    const uint8_t* b = static_cast<const uint8_t*>(stream.GetBuffer());
    const int n = stream.GetLength();
    std::vector<tMusicMessage> out;
    for (int at = 0; at < n;)
    {
        if (b[at] == SvMsg_PlayMusicTrack && at + 5 <= n)
        {
            out.push_back({29, b[at + 1], b[at + 2] | (b[at + 3] << 8), b[at + 4]});
            at += 5;
        }
        else if (b[at] == SvMsg_StopLoopingMusicTrack && at + 3 <= n)
        {
            out.push_back({70, -1, b[at + 1] | (b[at + 2] << 8), -1});
            at += 3;
        }
        else
        {
            ADD_FAILURE() << "unexpected byte " << int(b[at]) << " at " << at;
            break;
        }
    }
    stream.Empty();
    return out;
}
} // namespace

TEST(MusicSource, UsesSendTheTrackAndStopTheLastHandle)
{
    zrtest::RegisterTestEntityClass(&cObjMusicSource::s_replicator, &cObjEntity::s_replicator,
                                    CreatecObjMusicSource);
    cQVServer server;
    g_server = &server;
    cObjEntity* entity = server.CreateEntity("obj_music", 0);
    ASSERT_NE(entity, nullptr);
    cObjMusicSource* music = static_cast<cObjMusicSource*>(entity);
    EXPECT_EQ(music->m_bLooped, 1); // without the key: looping
    EXPECT_EQ(music->m_properties & 0x0008, 0x0008);
    music->Use(2, nullptr); // off before on: nothing
    EXPECT_TRUE(TakeMusic(server).empty());

    EXPECT_EQ(music->ParseKey("TRACK_NUMBER", "300"), 1);
    EXPECT_EQ(music->ParseKey("looped", "0"), 1);
    music->Use(1, nullptr);
    music->Use(1, nullptr); // twice: two starts, the second handle kept
    music->Use(2, nullptr);
    music->Use(2, nullptr); // nothing left to stop
    music->Use(4, nullptr); // no such mode
    std::vector<tMusicMessage> m = TakeMusic(server);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].m_type, 29);
    EXPECT_EQ(m[0].m_track, 44); // 300's low 8 bits
    EXPECT_EQ(m[0].m_looped, 0);
    EXPECT_EQ(m[1].m_playId, (m[0].m_playId + 1) % 64001);
    EXPECT_EQ(m[2].m_type, 70);
    EXPECT_EQ(m[2].m_playId, m[1].m_playId);
    EXPECT_EQ(music->m_hMusic, -1);

    // Toggle twice: a start, then the stop of the same handle.
    music->Use(3, nullptr);
    music->Use(3, nullptr);
    m = TakeMusic(server);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].m_type, 29);
    EXPECT_EQ(m[1].m_type, 70);
    EXPECT_EQ(m[1].m_playId, m[0].m_playId);
    music->InternalRelease();
    g_server = nullptr;
}
