// Entity state replication with two test-only classes registered after the game's classes: one
// with three fixed states (4, 6 and 12 bytes, the 12-byte one unreliable) and one with a
// variable-size state. Placement into blocks, the parsers on both sides, and what a server
// refuses from a client.
#include "NetTestSupport.h"
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "net/NetClient.h"
#include "net/NetGameState.h"
#include "net/NetServer.h"

#include <gtest/gtest.h>

using namespace nettest;

namespace
{
constexpr const char* kTraceName = "NetReplicationTest";

struct tRead
{
    int m_bit;
    tBytes m_bytes;
};

class cReplicated : public cObjEntity
{
public:
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    int GetStateCount() override { return 3; }
    tEntityStateDesc* GetStateTable() override { return s_states; }
    int ReadState(cByteStream* stream, int bit) override
    {
        int got = 0;
        const uint8_t* bytes = stream->Read(stream->GetLength(), got);
        m_reads.push_back({bit, bytes ? tBytes(bytes, bytes + got) : tBytes{}});
        return 1;
    }
    int WriteStates(cEntityAllStates* states) override
    {
        if (m_write.empty())
            return 0;
        for (auto& [bit, bytes] : m_write)
        {
            states->SetCurrentStateMask(bit);
            for (uint8_t b : bytes)
                states->WriteByte(char(b));
        }
        m_write.clear();
        return 1;
    }
    std::vector<tRead> m_reads;
    std::vector<std::pair<int, tBytes>> m_write;
    static tEntityStateDesc s_states[3];
    static cEntityReplicator s_replicator;
};
tEntityStateDesc cReplicated::s_states[3] = {
    {"health", 4, 0x1, 0}, {"pos", 6, 0x10, 0}, {"view", 12, 0x20, STATE_UNRELIABLE}};
cEntityReplicator cReplicated::s_replicator = {"cReplicated", sizeof(cReplicated), "test_replicated", -1};

class cVariable : public cReplicated
{
public:
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    int GetStateCount() override { return 2; }
    tEntityStateDesc* GetStateTable() override { return s_states; }
    static tEntityStateDesc s_states[2];
    static cEntityReplicator s_replicator;
};
tEntityStateDesc cVariable::s_states[2] = {{"fixed", 2, 0x2, 0}, {"text", 0, 0x4, STATE_VARIABLE_SIZE}};
cEntityReplicator cVariable::s_replicator = {"cVariable", sizeof(cVariable), "test_varstate", -1};

template <class T> cObjEntity* Make()
{
    GUARD("Make");
    return SNEW T;
    UNGUARD;
}

// Registered once, after the game's ordered list, so the game's ids stay as they are.
int ReplicatedClass()
{
    static int id = -1;
    if (id < 0)
    {
        RegisterEntityClasses();
        id = RegisterEntityClass(&cReplicated::s_replicator, &cObjEntity::s_replicator, Make<cReplicated>);
        RegisterEntityClass(&cVariable::s_replicator, &cObjEntity::s_replicator, Make<cVariable>);
    }
    return id;
}

// A channel that numbers from 2 and accepts everything.
class cNumberingChannel : public cLanDataChannel
{
public:
    int InitDataSeg(cDataSegment* segment, int* sequence) override
    {
        segment->m_sequence = m_next;
        *sequence = m_next++;
        return 1;
    }
    int SendUnreliable(uint8_t*, int) override { return 1; }
    int IsClosed() override { return 0; }
    int m_next = 2;
};

tBytes SegmentBytes(cNetGameState& list, int index)
{
    list.Begin();
    for (int i = 0; i < index; ++i)
        list.Next();
    cDataSegment* s = list.Get();
    return tBytes(s->GetData(), s->GetData() + s->GetSize());
}
}

TEST(NetReplication, StatesArePlacedIntoOneBlockPerEntity)
{
    const int classId = ReplicatedClass();
    cNetServer server;
    cObjEntity* entity = server.CreateEntity(classId, 3);
    ASSERT_NE(entity, nullptr);
    server.Set(12, entity);
    cNetGameState list;
    cNumberingChannel channel;
    channel.SetSegList(&list);
    auto* e = static_cast<cReplicated*>(entity);
    e->m_write = {{0x10, {1, 2, 3, 4, 5, 6}}};
    EXPECT_EQ(list.UpdateObjectState(entity), 1);
    ASSERT_EQ(list.Size(), 1);
    EXPECT_EQ(SegmentBytes(list, 0), (tBytes{4, 2, 0, 0, 0, 11, 0, 1, 12, 0, 1, 4, 1, 2, 3, 4, 5, 6}));
    // A second state before the segment is sent joins the same block.
    e->m_write = {{0x1, {9, 9, 9, 9}}};
    list.UpdateObjectState(entity);
    ASSERT_EQ(list.Size(), 1);
    const tBytes both = SegmentBytes(list, 0);
    EXPECT_EQ(both[10], 2) << "the count byte";
    // A change while unsent overwrites in place.
    e->m_write = {{0x10, {7, 7, 7, 7, 7, 7}}};
    list.UpdateObjectState(entity);
    EXPECT_EQ(SegmentBytes(list, 0).size(), both.size());
    EXPECT_EQ(SegmentBytes(list, 0)[12], 7);
    // Once the segment is acknowledged, the next change is placed anew.
    list.Begin();
    list.Acknowleadge();
    e->m_write = {{0x10, {8, 8, 8, 8, 8, 8}}};
    list.UpdateObjectState(entity);
    EXPECT_EQ(list.Size(), 1);
    // The unreliable state goes to the unreliable queue.
    e->m_write = {{0x20, tBytes(12, 1)}};
    list.UpdateObjectState(entity);
    EXPECT_EQ(list.GetUnreliableCount(), 1);
    // A state of the wrong length is refused, not written.
    e->m_write = {{0x1, {1, 2}}};
    testing::internal::CaptureStdout();
    list.UpdateObjectState(entity);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("AddState: state health of 2 bytes"), std::string::npos);
    // Parsed on a client: each state read with exactly its bytes.
    cNetClient client;
    cObjEntity* mirror = client.CreateEntity(classId, 3);
    client.Set(12, mirror);
    const tBytes segment = SegmentBytes(list, 0);
    ASSERT_EQ(client.GetSegments().ParseNetSegment(&client, segment.data() + 7, int(segment.size()) - 7), 1);
    // Every reliable state not pending is placed again with the change: health kept its last
    // good bytes, the refused write never reached the segment.
    auto* m = static_cast<cReplicated*>(mirror);
    ASSERT_EQ(m->m_reads.size(), 2u);
    EXPECT_EQ(m->m_reads[0].m_bit, 0x1);
    EXPECT_EQ(m->m_reads[0].m_bytes, tBytes(4, 9));
    EXPECT_EQ(m->m_reads[1].m_bit, 0x10);
    EXPECT_EQ(m->m_reads[1].m_bytes, tBytes(6, 8));
    channel.SetSegList(nullptr);
}

TEST(NetReplication, AFullSegmentLeavesTheStateToANewOne)
{
    const int classId = ReplicatedClass();
    cNetServer server;
    cObjEntity* entity = server.CreateEntity(classId, 3);
    server.Set(1, entity);
    cNetGameState list;
    cNumberingChannel channel;
    channel.SetSegList(&list);
    std::vector<uint8_t> filler(0x7ffc - 10, 'f');
    ASSERT_EQ(list.SendCustomSegment(filler.data(), int(filler.size()), 2), 1);
    list.Begin();
    ASSERT_EQ(list.Get()->GetSize(), 0x7ffc);
    cEntityStateStream stream("big", 0x10);
    stream.m_bytes.Write("123456", 6);
    EXPECT_EQ(list.AddState(0x10, entity, &stream), 1);
    EXPECT_EQ(list.Size(), 2);
    channel.SetSegList(nullptr);
}

TEST(NetReplication, OneShotRecordsAndTheirParsers)
{
    const int classId = ReplicatedClass();
    cNetServer server;
    cNetGameState list;
    EXPECT_EQ(list.AddNewEntity(classId, 3, 1), 0) << "no channel";
    EXPECT_EQ(server.CreateEntityForClient(0, classId, 5, 42), -1) << "no such client";
    cNumberingChannel channel;
    channel.SetSegList(&list);
    ASSERT_EQ(list.AddNewEntity(classId, 3, 1), 1);
    ASSERT_EQ(list.AddNewEntityGroup(10, 3, classId), 1);
    ASSERT_EQ(list.AddNewEntityRequest(classId), 1);
    EXPECT_EQ(list.Size(), 1) << "one-shot records share the last unsent segment";
    const tBytes segment = SegmentBytes(list, 0);
    EXPECT_EQ(tBytes(segment.begin() + 7, segment.end()),
              (tBytes{2, uint8_t(classId), 0, 3, 0, 1, 6, uint8_t(classId), 0, 10, 0, 3, 0, 3, uint8_t(classId), 0}));

    cNetClient client;
    ASSERT_EQ(client.GetSegments().ParseNetSegment(&client, segment.data() + 7, int(segment.size()) - 7), 1);
    ASSERT_NE(client.GetEntity(3), nullptr);
    EXPECT_EQ(client.GetEntity(3)->m_creationKind, 4);
    for (int slot : {10, 11, 12})
        ASSERT_NE(client.GetEntity(slot), nullptr) << slot;
    EXPECT_EQ(client.GetEntity(10)->m_creationKind, 3);
    // Type 5 on slot 3 removes and releases it.
    const tBytes remove = {5, 3, 0};
    EXPECT_EQ(client.GetSegments().ParseNetSegment(&client, remove.data(), 3), 1);
    EXPECT_EQ(client.GetEntity(3), nullptr);
    // Cleanup strips the one-shot records.
    list.Begin();
    static_cast<cNetSegment*>(list.Get())->Cleanup();
    EXPECT_EQ(SegmentBytes(list, 0).size(), 7u);
    channel.SetSegList(nullptr);
}

TEST(NetReplication, HostileRecordsAreCountedAndRefused)
{
    const int classId = ReplicatedClass();
    cNetServer server;
    cNetGameState& fromClient = *new cNetGameState(7);
    cObjEntity* mine = server.CreateEntity(classId, 4, 7);
    cObjEntity* theirs = server.CreateEntity(classId, 3);
    server.Set(1, mine);
    server.Set(2, theirs);
    struct tCase
    {
        const char* m_name;
        tBytes m_payload;
        cNetGameState::eParseFailure m_reason;
    } cases[] = {
        {"new entity from a client", {2, uint8_t(classId), 0, 5, 0, 1}, cNetGameState::PARSE_REFUSED},
        {"remove from a client", {5, 1, 0}, cNetGameState::PARSE_REFUSED},
        {"group from a client", {6, uint8_t(classId), 0, 0, 0, 200, 0}, cNetGameState::PARSE_REFUSED},
        {"states of an entity it did not request", {1, 2, 0, 1, 0, 1, 2, 3, 4}, cNetGameState::PARSE_REFUSED},
        {"state index above 31", {1, 1, 0, 1, 40, 1, 2, 3, 4}, cNetGameState::PARSE_BAD_STATE},
        {"state the class does not describe", {1, 1, 0, 1, 3, 1, 2, 3, 4}, cNetGameState::PARSE_BAD_STATE},
        {"state cut short", {1, 1, 0, 1, 0, 1, 2}, cNetGameState::PARSE_TRUNCATED},
        {"slot past the table", {1, 0x00, 0x04, 1, 0, 1, 2, 3, 4}, cNetGameState::PARSE_BAD_ENTITY},
        {"empty slot", {1, 9, 0, 1, 0, 1, 2, 3, 4}, cNetGameState::PARSE_BAD_ENTITY},
    };
    for (const tCase& c : cases)
    {
        const int before = fromClient.GetParseFailures(c.m_reason);
        EXPECT_EQ(fromClient.ParseNetSegment(&server, c.m_payload.data(), int(c.m_payload.size())), 0) << c.m_name;
        EXPECT_EQ(fromClient.GetParseFailures(c.m_reason), before + 1) << c.m_name;
    }
    // Its own entity's states are taken.
    const tBytes own = {1, 1, 0, 1, 0, 1, 2, 3, 4};
    EXPECT_EQ(fromClient.ParseNetSegment(&server, own.data(), int(own.size())), 1);
    // At most 16 live requested entities per connection.
    const tBytes request = {3, uint8_t(classId), 0};
    int accepted = 0;
    for (int i = 0; i < 20; ++i)
        accepted += fromClient.ParseNetSegment(&server, request.data(), 3);
    EXPECT_EQ(accepted, cNetGameState::kMaxRequestedEntities - 1) << "one was there already";
    EXPECT_EQ(fromClient.GetParseFailures(cNetGameState::PARSE_REQUEST_LIMIT), 5);
    delete &fromClient;
    // On a client, group slots running past the table are refused too.
    cNetClient client;
    const tBytes group = {6, uint8_t(classId), 0, 0xFE, 0x03, 5, 0};
    EXPECT_EQ(client.GetSegments().ParseNetSegment(&client, group.data(), 7), 0);
    EXPECT_EQ(client.GetSegments().GetParseFailures(cNetGameState::PARSE_BAD_ENTITY), 1);
}

TEST(NetReplication, AVariableSizeStateIsLastInItsSegment)
{
    ReplicatedClass();
    cNetServer server;
    cObjEntity* entity = server.CreateEntity(cObjManager::GetClassIdByName("test_varstate"), 3);
    server.Set(4, entity);
    cNetGameState list;
    cNumberingChannel channel;
    channel.SetSegList(&list);
    auto* e = static_cast<cVariable*>(entity);
    e->m_write = {{0x4, Bytes("some text")}};
    list.UpdateObjectState(entity);
    e->m_write = {{0x2, {1, 2}}};
    list.UpdateObjectState(entity);
    EXPECT_EQ(list.Size(), 2) << "nothing joins the variable state's segment";
    cNetClient client;
    cObjEntity* mirror = client.CreateEntity(cObjManager::GetClassIdByName("test_varstate"), 3);
    client.Set(4, mirror);
    for (int i = 0; i < 2; ++i)
    {
        const tBytes segment = SegmentBytes(list, i);
        EXPECT_EQ(client.GetSegments().ParseNetSegment(&client, segment.data() + 7, int(segment.size()) - 7), 1);
    }
    auto* m = static_cast<cVariable*>(mirror);
    ASSERT_EQ(m->m_reads.size(), 2u);
    EXPECT_EQ(m->m_reads[0].m_bytes, Bytes("some text"));
    EXPECT_EQ(m->m_reads[1].m_bytes, (tBytes{1, 2}));
    channel.SetSegList(nullptr);
}
