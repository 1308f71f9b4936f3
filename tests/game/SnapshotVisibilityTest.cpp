// The per-client snapshot against a brute-force oracle, and the client's mirror through a lossy
// link. The oracle: over 500 frames of a random scene on a
// level of two rooms joined by a bent corridor (no straight line joins the rooms, so each is
// hidden from the other), every snapshot carries exactly the mirrored entities that stand in a
// leaf of the viewpoint leaf's visibility row (found by scanning every leaf) and that changed
// since they were last sent to that client; an entity's counter restarts when it comes back into
// view. The lossy link: through the transport tests' proxy at 10 % loss, the client's mirrored
// entities equal the server's within 1.2 s after the loss ends (the refresh of lost updates).
#include "../net/LossyProxy.h"
#include "BentLevel.h"
#include "entity/ObjEntity.h"
#include "game/SnapshotRecord.h"
#include "game/World.h"
#include "support/GameTestSupport.h"
#include "world/bsp/BspTree.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <map>
#include <set>
#include <thread>
#include <vector>

using namespace gametest;

namespace
{
struct tShadow
{
    bool m_sent = false;
    cVector3 m_pos;
    cVector3 m_angle;
    bool m_visible = false;
};

// A server without a network running the bent level.
::testing::AssertionResult StartBentGame(cGameHome& home, cQVServer& s)
{
    if (!home.WriteLevel("bent", BentLevel()))
        return ::testing::AssertionFailure() << "the level was not written";
    g_networkGame = 0;
    s.m_listenPort = 0;
    if (s.StartListen(4, nullptr, 0) != 1 || s.StartGame("bent") != 1 || !g_world)
        return ::testing::AssertionFailure() << "the game did not start";
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(SnapshotVisibility, FiveHundredFramesAgainstTheBruteForceOracle)
{
    RegisterGameTestClasses();
    ResetSnapshotCounters();
    cGameHome home;
    cQVServer s;
    ASSERT_TRUE(StartBentGame(home, s));

    // Points well inside the leaves, where entities and the viewpoint stand.
    const std::vector<cVector3> points = PointsInLeaves();
    ASSERT_GE(points.size(), 16u) << g_world->m_leafCount << " leaves";

    int id = -1;
    ClientInfo& info = AddObserver(s, &id);

    srand(35);
    constexpr int kEntities = 40;
    std::vector<cObjEntity*> entities;
    std::vector<tShadow> shadows(kEntities);
    auto place = [&](cObjEntity* e, const cVector3& p) { PlaceSmall(s, e, p); };
    for (int i = 0; i < kEntities; ++i)
    {
        cObjEntity* e = s.CreateEntity("test_mirrored", 0);
        ASSERT_GE(s.AddEntity(e), 0);
        place(e, points[size_t(rand()) % points.size()]);
        entities.push_back(e);
    }

    bool sawHidden = false, sawReturn = false;
    cByteStream stream(kGameStreamGrow);
    std::vector<tBoneRecord> bones(kMaxSnapshotBones);
    tSnapRecordIn record;
    for (int frame = 0; frame < 500; ++frame)
    {
        if (frame % 50 == 0)
            info.m_observerPos = points[size_t(rand()) % points.size()];
        for (cObjEntity* e : entities)
        {
            const int r = rand() % 10;
            if (r == 0)
                place(e, points[size_t(rand()) % points.size()]);
            else if (r == 1)
                e->m_angle.y = float(rand() % 360);
        }

        // The oracle: the viewpoint leaf's row, scanned leaf by leaf.
        const int viewLeaf = g_world->GetLeaf(info.m_observerPos, 0);
        ASSERT_GE(viewLeaf, 0);
        const uint8_t* row = g_world->GetVisRow(viewLeaf);
        ASSERT_NE(row, nullptr);
        std::set<int> expected;
        std::vector<bool> visible(kEntities);
        for (int i = 0; i < kEntities; ++i)
        {
            const int leaf = LeafHolding(entities[size_t(i)]->m_pos);
            ASSERT_GE(leaf, 0);
            visible[size_t(i)] = RowHolds(row, leaf);
            const tShadow& sh = shadows[size_t(i)];
            const cObjEntity* e = entities[size_t(i)];
            const bool changed = !sh.m_sent || sh.m_pos.x != e->m_pos.x ||
                                 sh.m_pos.y != e->m_pos.y || sh.m_pos.z != e->m_pos.z ||
                                 sh.m_angle.y != e->m_angle.y;
            if (visible[size_t(i)] && changed)
                expected.insert(e->m_id);
            sawHidden = sawHidden || !visible[size_t(i)];
        }

        CopySnapshot(s, id, info, stream);
        cGameMsgReader reader(stream, GAME_SIDE_CLIENT);
        reader.Attach();
        std::set<int> got;
        while (ReadSnapRecord(reader, record, bones.data()))
            got.insert(record.m_slot);
        ASSERT_EQ(got, expected) << "frame " << frame;

        for (int i = 0; i < kEntities; ++i)
        {
            tShadow& sh = shadows[size_t(i)];
            const cObjEntity* e = entities[size_t(i)];
            const tSnapEntityRecord& kept = info.m_entityRecords[e->m_id];
            if (got.count(e->m_id))
            {
                sh.m_sent = true;
                sh.m_pos = e->m_pos;
                sh.m_angle = e->m_angle;
            }
            // The counter counts the frames in view and starts again on coming back.
            if (!visible[size_t(i)])
                EXPECT_EQ(kept.m_sends, 0) << "frame " << frame;
            else if (!sh.m_visible)
            {
                EXPECT_EQ(kept.m_sends, 1) << "frame " << frame;
                sawReturn = sawReturn || frame > 0;
            }
            sh.m_visible = visible[size_t(i)];
        }
    }
    EXPECT_TRUE(sawHidden);
    EXPECT_TRUE(sawReturn);
    s.StopGame();
    WorldUnLoadMap();
}

namespace
{
// What a frame's records carry for one client: slot to update bits.
std::map<int, uint16_t> SnapshotBits(cQVServer& s, int id, ClientInfo& info)
{
    s.StartMessage(0);
    s.WriteSnapshotRecords(id, info);
    cByteStream stream(kGameStreamGrow);
    stream.Write(s.GetMessageStream().GetBuffer(), s.GetMessageStream().GetLength());
    stream.Seek(0, 0);
    cGameMsgReader reader(stream, GAME_SIDE_CLIENT);
    reader.Attach();
    std::vector<tBoneRecord> bones(kMaxSnapshotBones);
    tSnapRecordIn record;
    std::map<int, uint16_t> bits;
    while (ReadSnapRecord(reader, record, bones.data()))
        bits[record.m_slot] = record.m_bits;
    return bits;
}
} // namespace

// An entity that stands still since the last frame has nothing new for a client that got that
// frame; a client that missed it, or an angle that is not a number, still gets the values.
TEST(SnapshotVisibility, UnchangedEntitiesAreSkippedOnlyForClientsThatGotTheLastFrame)
{
    RegisterGameTestClasses();
    cGameHome home;
    cQVServer s;
    ASSERT_TRUE(StartBentGame(home, s));
    const std::vector<cVector3> points = PointsInLeaves();
    ASSERT_FALSE(points.empty());
    int a = -1, b = -1;
    ClientInfo& infoA = AddObserver(s, &a);
    ClientInfo& infoB = AddObserver(s, &b);
    infoA.m_observerPos = infoB.m_observerPos = points[0];
    cObjEntity* e = s.CreateEntity("test_mirrored", 0);
    ASSERT_GE(s.AddEntity(e), 0);
    const int slot = e->m_id;
    PlaceSmall(s, e, points[0]);

    const auto frame = [&](bool toB)
    {
        s.PrepareSnapshots(1.0f / 30.0f);
        std::pair<std::map<int, uint16_t>, std::map<int, uint16_t>> got;
        got.first = SnapshotBits(s, a, infoA);
        if (toB)
            got.second = SnapshotBits(s, b, infoB);
        return got;
    };
    auto got = frame(true);
    ASSERT_EQ(got.first.count(slot), 1u);
    ASSERT_EQ(got.second.count(slot), 1u);
    got = frame(true);
    EXPECT_TRUE(got.first.empty() && got.second.empty()) << "nothing changed";

    // B misses the frame in which the entity moves; the next frame it stands still.
    PlaceSmall(s, e, cVector3(points[0].x + 0.05f, points[0].y, points[0].z));
    got = frame(false);
    EXPECT_EQ(got.first[slot] & UPDATE_POSITION, UPDATE_POSITION);
    got = frame(true);
    EXPECT_TRUE(got.first.empty()) << "A has the place already";
    ASSERT_EQ(got.second.count(slot), 1u) << "B never got the move";
    EXPECT_EQ(got.second[slot] & UPDATE_POSITION, UPDATE_POSITION);

    // An angle that is not a number never compares as unmoved: it goes out every frame.
    e->m_angle.y = std::nanf("");
    for (int i = 0; i < 3; ++i)
    {
        got = frame(true);
        EXPECT_EQ(got.first[slot] & UPDATE_ANGLE, UPDATE_ANGLE) << "frame " << i;
        EXPECT_EQ(got.second[slot] & UPDATE_ANGLE, UPDATE_ANGLE) << "frame " << i;
    }
    s.StopGame();
    WorldUnLoadMap();
}

namespace
{
// The bytes of one client's records over 200 frames of a random scene with the refresh of lost
// updates running, the client alone in the game or with a second one elsewhere (whose records
// are written after its own, from the frame's shared list).
std::vector<std::vector<uint8_t>> RecordsOfA(bool withB)
{
    std::vector<std::vector<uint8_t>> frames;
    cGameHome home;
    cQVServer s;
    EXPECT_TRUE(StartBentGame(home, s));
    if (!g_world)
        return frames;
    s.m_localAsRemote = 1;
    const std::vector<cVector3> points = PointsInLeaves();
    int a = -1, b = -1;
    ClientInfo& infoA = AddObserver(s, &a);
    ClientInfo* infoB = withB ? &AddObserver(s, &b) : nullptr;
    srand(37);
    std::vector<cObjEntity*> entities;
    for (int i = 0; i < 30; ++i)
    {
        cObjEntity* e = s.CreateEntity("test_mirrored", 0);
        EXPECT_GE(s.AddEntity(e), 0);
        PlaceSmall(s, e, points[size_t(rand()) % points.size()]);
        entities.push_back(e);
    }
    for (int frame = 0; frame < 200; ++frame)
    {
        if (frame % 40 == 0)
            infoA.m_observerPos = points[size_t(rand()) % points.size()];
        if (infoB)
            infoB->m_observerPos = points[size_t(frame) % points.size()];
        for (cObjEntity* e : entities)
        {
            const int r = rand() % 8;
            if (r == 0)
                PlaceSmall(s, e, points[size_t(rand()) % points.size()]);
            else if (r == 1)
                e->m_angle.y = float(rand() % 360);
        }
        s.PrepareSnapshots(1.0f / 30.0f);
        s.StartMessage(0);
        s.WriteSnapshotRecords(a, infoA);
        const cByteStream& out = s.GetMessageStream();
        frames.emplace_back(out.GetBuffer(), out.GetBuffer() + out.GetLength());
        if (infoB)
        {
            s.StartMessage(0);
            s.WriteSnapshotRecords(b, *infoB);
        }
    }
    s.StopGame();
    WorldUnLoadMap();
    return frames;
}
} // namespace

// A frame's only client walks the entity table itself; with several, they share one list of the
// frame's entities and values. The bytes are the same.
TEST(SnapshotVisibility, AClientAloneGetsTheSameRecordsAsOneOfSeveral)
{
    RegisterGameTestClasses();
    const std::vector<std::vector<uint8_t>> alone = RecordsOfA(false);
    const std::vector<std::vector<uint8_t>> shared = RecordsOfA(true);
    ASSERT_EQ(alone.size(), 200u);
    ASSERT_EQ(shared.size(), 200u);
    size_t bytes = 0;
    for (size_t f = 0; f < alone.size(); ++f)
    {
        ASSERT_EQ(alone[f], shared[f]) << "frame " << f;
        bytes += alone[f].size();
    }
    EXPECT_GT(bytes, 200u * 20u) << "the scene sends records";
}

// A game on the small level whose one client joins through a lossy proxy on 127.0.0.1, clean
// while it joins. A socket loses datagrams on this machine too, so the server's refresh runs for
// it as for one from another machine; the client, on 127.0.0.1, keeps taking the records as
// final values, so that the mirror can be compared exactly.
class cLossyGame
{
public:
    void Start(const cLossyProxy::tFaults& faults, int seed)
    {
        RegisterGameTestClasses();
        ResetSnapshotCounters();
        m_home = std::make_unique<cGameHome>();
        ASSERT_TRUE(m_home->WriteLevel("small", SmallLevel()));
        m_harness = std::make_unique<cGameHarness>(true);
        ASSERT_TRUE(m_harness->Listen(4, nullptr, 0));
        ASSERT_EQ(m_harness->m_server.StartGame("small"), 1);
        m_proxy = std::make_unique<cLossyProxy>(m_harness->Port(), faults, faults, seed);
        m_proxy->SetFaulty(false);
        m_client = &m_harness->Client(m_harness->AddIdleClient());
        ASSERT_EQ(m_client->Join("127.0.0.1", "Pell", nullptr, m_proxy->FrontPort()), 1);
        for (int i = 0; i < 600 && !Started(); ++i)
            Frame();
        ASSERT_TRUE(Started());
    }
    void Frame()
    {
        m_harness->Frame(1.0f / 30.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    bool Started()
    {
        const ClientInfo* info =
            m_harness->m_server.GetClientInfo(m_harness->m_server.GetClientId(0));
        return m_client->GetClientState() == Client_GameStarted && info &&
               info->m_state == ClientInfo_GameStarted && info->m_viewMode == 1;
    }

    // Made in this order and gone in the reverse one: the proxy before the game, the game
    // before its level's home.
    std::unique_ptr<cGameHome> m_home;
    std::unique_ptr<cGameHarness> m_harness;
    std::unique_ptr<cLossyProxy> m_proxy;
    cQVClient* m_client = nullptr;
};

TEST(SnapshotConvergence, ThroughALossyLinkTheMirrorConvergesAfterTheLossEnds)
{
    // 10 % loss, 2 % duplication and jitter both ways; clean while the client joins.
    cLossyProxy::tFaults faults;
    faults.m_loss = 0.10;
    faults.m_duplicate = 0.02;
    faults.m_jitterUs = 3000;
    cLossyGame game;
    ASSERT_NO_FATAL_FAILURE(game.Start(faults, 35));
    cGameHarness& h = *game.m_harness;
    cLossyProxy& proxy = *game.m_proxy;
    cQVClient& client = *game.m_client;
    const auto frame = [&] { game.Frame(); };
    const ClientInfo& info = *h.m_server.GetClientInfo(h.m_server.GetClientId(0));
    if (cObjEntity* player = h.m_server.GetEntity(info.m_playerEntity))
        player->SetPos(cVector3(2.56f, 1.28f, 2.56f)); // its body goes with it

    constexpr int kEntities = 64;
    std::vector<cObjEntity*> entities;
    for (int i = 0; i < kEntities; ++i)
    {
        cObjEntity* e = h.m_server.CreateEntity("test_mirrored", 0);
        ASSERT_GE(h.m_server.AddEntity(e), 0);
        entities.push_back(e);
    }
    // Entity i circles until frame 20 + i (within the loss), then stands.
    const auto move = [&](int f)
    {
        for (int i = 0; i < kEntities; ++i)
        {
            if (f > 20 + i)
                continue;
            cObjEntity* e = entities[size_t(i)];
            const float a = float(i) + float(f) * 0.2f;
            const float x = 0.5f + float(i % 8) * 0.5f + 0.1f * std::cos(a);
            const float z = 0.5f + float(i / 8) * 0.5f + 0.1f * std::sin(a);
            e->m_pos.Set(x, 0.64f, z);
            e->m_angle.Set(0.0f, std::fmod(float(f * 7 + i), 360.0f), 0.0f);
            e->m_bound.m_min.Set(x - 0.01f, 0.63f, z - 0.01f);
            e->m_bound.m_max.Set(x + 0.01f, 0.65f, z + 0.01f);
            h.m_server.LinkEntity(e);
        }
    };
    proxy.SetFaulty(true);
    int f = 0;
    for (; f < 120; ++f)
    {
        move(f);
        frame();
    }
    EXPECT_GT(proxy.ToClient().m_dropped.load(), 0);
    proxy.SetFaulty(false);
    // 1.2 s of game time after the loss ended.
    for (int i = 0; i < 36; ++i, ++f)
        frame();
    int differ = 0;
    for (cObjEntity* e : entities)
    {
        cObjEntity* mirror = client.GetEntity(e->m_id);
        if (!mirror || strcmp(mirror->GetReplicator()->m_scriptName, "test_mirrored") != 0 ||
            mirror->m_pos.x != e->m_pos.x || mirror->m_pos.y != e->m_pos.y ||
            mirror->m_pos.z != e->m_pos.z ||
            AngleToWire(mirror->m_angle.y) != AngleToWire(e->m_angle.y) ||
            (mirror->m_properties & 0xFFFF) != (e->m_properties & 0xFFFF))
            ++differ;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(g_snapCounters.m_refreshed, 0);
}

// Through 18 % loss, up to 60 ms of jitter, 4 % duplicates and a 2.5 s outage, while entities
// come (during the outage, so their class records are lost, and they have been in view for more
// than two seconds when the link comes back) and go (their removals lost): within 1.5 s of game
// time after the loss ends, the client's table equals the server's in classes, removals and
// positions.
TEST(SnapshotConvergence, AfterLossAndAnOutageTheMirrorHealsClassesRemovalsAndPositions)
{
    cLossyProxy::tFaults faults;
    faults.m_loss = 0.18;
    faults.m_duplicate = 0.04;
    faults.m_jitterUs = 60000;
    cLossyGame game;
    ASSERT_NO_FATAL_FAILURE(game.Start(faults, 77));
    cGameHarness& h = *game.m_harness;
    cLossyProxy& proxy = *game.m_proxy;
    cQVClient& client = *game.m_client;
    const auto frame = [&] { game.Frame(); };
    const ClientInfo& info = *h.m_server.GetClientInfo(h.m_server.GetClientId(0));
    if (cObjEntity* player = h.m_server.GetEntity(info.m_playerEntity))
        player->SetPos(cVector3(2.56f, 1.28f, 2.56f));

    std::vector<cObjEntity*> entities;
    std::set<int> slots;
    const auto place = [&](cObjEntity* e, int i, int f)
    {
        const float a = float(i) + float(f) * 0.2f;
        const float x = 0.5f + float(i % 8) * 0.5f + 0.1f * std::cos(a);
        const float z = 0.5f + float((i / 8) % 8) * 0.5f + 0.1f * std::sin(a);
        e->m_pos.Set(x, 0.64f, z);
        e->m_angle.Set(0.0f, std::fmod(float(f * 7 + i), 360.0f), 0.0f);
        e->m_bound.m_min.Set(x - 0.01f, 0.63f, z - 0.01f);
        e->m_bound.m_max.Set(x + 0.01f, 0.65f, z + 0.01f);
        h.m_server.LinkEntity(e);
    };
    const auto add = [&](int f)
    {
        cObjEntity* e = h.m_server.CreateEntity("test_mirrored", 0);
        const int slot = h.m_server.AddEntity(e);
        if (slot < 0)
            return;
        place(e, int(entities.size()), f);
        entities.push_back(e);
        slots.insert(slot);
    };
    const auto remove = [&](size_t n)
    {
        cObjEntity* e = entities[n];
        if (!e)
            return;
        e->m_flags |= kEntityFlagRemove;
        entities[n] = nullptr;
    };
    for (int i = 0; i < 48; ++i)
        add(0);
    for (int i = 0; i < 30; ++i)
        frame();
    proxy.SetFaulty(true);
    int f = 0;
    for (; f < 150; ++f)
    {
        proxy.SetOutage(f >= 30 && f < 105);
        if (f == 40)
            for (int i = 0; i < 24; ++i)
                add(f);
        if (f == 50)
            for (size_t n = 0; n < 12; ++n)
                remove(n * 4);
        if (f == 120)
            for (size_t n = 0; n < 6; ++n)
                remove(n * 4 + 1);
        for (size_t n = 0; n < entities.size(); ++n)
            if (entities[n] && f < 140)
                place(entities[n], int(n), f);
        frame();
    }
    EXPECT_GT(proxy.ToClient().m_dropped.load(), 0);
    proxy.SetFaulty(false);
    // 1.5 s of game time after the loss ended.
    for (int i = 0; i < 45; ++i)
        frame();
    int wrongClass = 0, stillShown = 0, misplaced = 0, missing = 0;
    for (const int slot : slots)
    {
        cObjEntity* e = h.m_server.GetEntity(slot);
        cObjEntity* mirror = client.GetEntity(slot);
        if (mirror && (mirror->m_flags & kEntityFlagRemove))
            mirror = nullptr;
        if (!e)
        {
            stillShown += mirror ? 1 : 0;
            continue;
        }
        if (!mirror)
            ++missing;
        else if (strcmp(mirror->GetReplicator()->m_scriptName, "test_mirrored") != 0)
            ++wrongClass;
        else if (mirror->m_pos.x != e->m_pos.x || mirror->m_pos.y != e->m_pos.y ||
                 mirror->m_pos.z != e->m_pos.z)
            ++misplaced;
    }
    EXPECT_EQ(slots.size(), 72u);
    EXPECT_EQ(wrongClass, 0);
    EXPECT_EQ(stillShown, 0);
    EXPECT_EQ(misplaced, 0);
    EXPECT_EQ(missing, 0);
}
