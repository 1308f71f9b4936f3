// Entity state replication with two test-only classes registered after the game's classes: one
// with three fixed states (4, 6 and 12 bytes, the 12-byte one unreliable) and one with a
// variable-size state. Placement into blocks, the parsers on both sides, and what a server
// refuses from a client.
#include "NetTestSupport.h"
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "net/NetClient.h"
#include "net/NetGameState.h"
#include "net/NetServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

using namespace nettest;

namespace
{
// Sends entity states whose bytes the tests choose through the replication code and checks the
// queued bytes, the parsed result, or both. A test fills m_write, UpdateObjectState pulls it
// through WriteStates into a cNetGameState, and a segment's payload goes to a client's
// ParseNetSegment, which ends in ReadState and m_reads. The list needs a channel to number its
// segments, so SetSegList comes before the first write, and SetSegList(nullptr) parts the two
// before they are destroyed. The random tests also rebuild each segment's index from its bytes
// with IndexMismatch.
struct tRead
{
    int m_bit;
    tBytes m_bytes;
};

// Takes its outgoing states from m_write and notes incoming ones in m_reads. The derived classes
// replace just the replicator and the state table, so a pointer to cReplicated serves for them
// too.
class cReplicated : public cObjEntity
{
public:
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    int GetStateCount() override { return 3; }
    tEntityStateDesc* GetStateTable() override { return s_states; }
    // Reads to the end of the stream, so m_bytes shows exactly how many bytes the parser handed
    // over for this state.
    int ReadState(cByteStream* stream, int bit) override
    {
        int got = 0;
        const uint8_t* bytes = stream->Read(stream->GetLength(), got);
        m_reads.push_back({bit, bytes ? tBytes(bytes, bytes + got) : tBytes{}});
        return 1;
    }
    // SetCurrentStateMask chooses the state, and the bytes written after it belong to that state
    // until the next call. No length is checked here, which lets a test offer a state of the wrong
    // size. m_write is emptied, so each entry is offered once and an update without new entries
    // returns 0.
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
// Name, size, bit and flags. A segment names a state by the number of its bit, not by its place in
// the table: health is 0, pos is 4 and view is 5.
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
// The size 0 of text is no length: the state takes what the writer gives, and a reader takes the
// rest of the segment.
tEntityStateDesc cVariable::s_states[2] = {{"fixed", 2, 0x2, 0}, {"text", 0, 0x4, STATE_VARIABLE_SIZE}};
cEntityReplicator cVariable::s_replicator = {"cVariable", sizeof(cVariable), "test_varstate", -1};

// Reliable states of 12, 2 and 7 bytes (the shortest not first) and an unreliable one of 3,
// described out of bit order.
class cMixed : public cReplicated
{
public:
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    int GetStateCount() override { return 4; }
    tEntityStateDesc* GetStateTable() override { return s_states; }
    static tEntityStateDesc s_states[4];
    static cEntityReplicator s_replicator;
};
tEntityStateDesc cMixed::s_states[4] = {
    {"c", 7, 0x4, 0}, {"a", 12, 0x1, 0}, {"d", 3, 0x8, STATE_UNRELIABLE}, {"b", 2, 0x2, 0}};
cEntityReplicator cMixed::s_replicator = {"cMixed", sizeof(cMixed), "test_mixed", -1};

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
    // Later calls return the stored id and register nothing. The other two classes are found by
    // name, so a test must call this before it looks them up.
    if (id < 0)
    {
        RegisterEntityClasses();
        id = RegisterEntityClass(&cReplicated::s_replicator, &cObjEntity::s_replicator, Make<cReplicated>);
        RegisterEntityClass(&cVariable::s_replicator, &cObjEntity::s_replicator, Make<cVariable>);
        RegisterEntityClass(&cMixed::s_replicator, &cObjEntity::s_replicator, Make<cMixed>);
    }
    return id;
}

// A channel that numbers from 2 and accepts everything.
class cNumberingChannel : public cLanDataChannel
{
public:
    // The segment and the caller get the same number. The first is 2, seen as the 2 0 0 0 after
    // the type byte in the first test's expected segment.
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

// The list has one cursor, which this call moves, so a caller that walks the list must start again
// with Begin. The bytes are copied and stay as they were when the segment changes later. The index
// must be below Size().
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
    // Type 4, sequence 2 in four bytes and payload length 11 make the 7-byte header. The block is
    // type 1, slot 12 in two bytes, one state, then state number 4 (bit 0x10) and its six bytes: 4
    // + 1 + 6 = 11.
    EXPECT_EQ(SegmentBytes(list, 0), (tBytes{4, 2, 0, 0, 0, 11, 0, 1, 12, 0, 1, 4, 1, 2, 3, 4, 5, 6}));
    // A second state before the segment is sent joins the same block.
    e->m_write = {{0x1, {9, 9, 9, 9}}};
    list.UpdateObjectState(entity);
    ASSERT_EQ(list.Size(), 1);
    const tBytes both = SegmentBytes(list, 0);
    // Seven header bytes, the block's type and two slot bytes come before the count, so it is at
    // 10. The segment is now 18 + 1 + 4 = 23 bytes.
    EXPECT_EQ(both[10], 2) << "the count byte";
    // A change while unsent overwrites in place.
    e->m_write = {{0x10, {7, 7, 7, 7, 7, 7}}};
    list.UpdateObjectState(entity);
    EXPECT_EQ(SegmentBytes(list, 0).size(), both.size());
    // Byte 11 is the first state's number and byte 12 its first value byte; a 7 there shows that
    // pos kept its place ahead of health, which came later.
    EXPECT_EQ(SegmentBytes(list, 0)[12], 7);
    // Once the segment is acknowledged, the next change is placed anew.
    list.Begin();
    // Acknowleadge acts on the segment under the cursor, hence the Begin before it, and takes it
    // out of the queue. The next change then makes a new segment, so the size is 1 again.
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
    // health is described with 4 bytes and gets 2. The log line shows the refusal; the parse below
    // shows that the old bytes stayed.
    testing::internal::CaptureStdout();
    list.UpdateObjectState(entity);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("AddState: state health of 2 bytes"), std::string::npos);
    // Parsed on a client: each state read with exactly its bytes.
    cNetClient client;
    // A block names its entity by slot alone and carries no class, so the mirror must be in slot
    // 12 and of the same class.
    cObjEntity* mirror = client.CreateEntity(classId, 3);
    client.Set(12, mirror);
    const tBytes segment = SegmentBytes(list, 0);
    // ParseNetSegment takes the payload without the 7-byte header.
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
    // A custom message adds 7 bytes of segment header and 3 of record head, so this filler makes a
    // segment of exactly 0x7ffc bytes. The new block needs 4 + 1 + 6 = 11 more and would end at
    // 0x8007.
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
    // The records in order: type 2 with class, slot 3 and the last argument in one byte; type 6
    // with class, first slot 10 and count 3; type 3 with the class alone. They take 6, 7 and 3
    // bytes. Class, slot and count are two bytes, low one first, so the zeros after the class hold
    // only while its id is below 256.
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
    // A list for client 7. mine is created with the same number and so counts as that client's;
    // theirs is created without one.
    cNetGameState& fromClient = *new cNetGameState(7);
    cObjEntity* mine = server.CreateEntity(classId, 4, 7);
    cObjEntity* theirs = server.CreateEntity(classId, 3);
    server.Set(1, mine);
    server.Set(2, theirs);
    // How the less plain payloads fail: state number 40 has no bit in a 32-bit mask; number 3 is
    // bit 0x8, which is not in the class's table; the cut state brings two of health's four bytes;
    // slot bytes 0x00 0x04 are 1024; slot 9 was not filled.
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
        // Several cases share a reason, so the counter is compared with its value just before the
        // call. A refusal must raise it by exactly one.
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
    // mine takes one of the 16 places, so 15 of the 20 requests are accepted and the other 5 are
    // counted under PARSE_REQUEST_LIMIT.
    for (int i = 0; i < 20; ++i)
        accepted += fromClient.ParseNetSegment(&server, request.data(), 3);
    EXPECT_EQ(accepted, cNetGameState::kMaxRequestedEntities - 1) << "one was there already";
    EXPECT_EQ(fromClient.GetParseFailures(cNetGameState::PARSE_REQUEST_LIMIT), 5);
    delete &fromClient;
    // On a client, group slots running past the table are refused too.
    cNetClient client;
    // First slot 0x03FE is 1022 and five slots would reach 1026, while 1024 is already past the
    // table.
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
    // The text has no length on the wire, and a reader takes the bytes up to the segment's end. If
    // the fixed state were put behind it, its bytes would be read as text.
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

namespace
{
// A channel that numbers from 2 and keeps the unreliable messages it is given.
class cCapturingChannel : public cNumberingChannel
{
public:
    // The bytes are copied, so they can be parsed after the queue has let go of the message.
    int SendUnreliable(uint8_t* segment, int length) override
    {
        m_unreliable.emplace_back(segment, segment + length);
        return 1;
    }
    std::vector<tBytes> m_unreliable;
};

// Walks a segment's bytes record by record with the sender's entities' state tables and checks
// them against its block index and one-shot list, and its header's payload length.
std::string IndexMismatch(cNetSegment& segment, cObjManager& manager)
{
    const tBytes bytes(segment.GetData(), segment.GetData() + segment.GetSize());
    // Bytes 5 and 6 hold the payload length, low byte first: 11 for the 18-byte segment in the
    // first test.
    if (bytes.size() < 7 || size_t(bytes[5] | (bytes[6] << 8)) != bytes.size() - 7)
        return "header length";
    std::map<int, cNetSegment::tBlock> blocks;
    std::vector<cNetSegment::tOneShot> oneShots;
    size_t at = 7;
    while (at < bytes.size())
    {
        const int type = bytes[at];
        if (type == 1)
        {
            const int id = bytes[at + 1] | (bytes[at + 2] << 8);
            // The bytes do not say how long a state is, so the walk needs the entity's table. The
            // manager must hold an entity of the same class in the slot as when the block was
            // written.
            cObjEntity* entity = manager.GetEntity(id);
            if (!entity)
                return "block of entity " + std::to_string(id) + " that is not there";
            // The length starts at 4 for the type, two slot bytes and the count, and grows by size
            // + 1 for each state. A block with only pos, first in its segment, comes to offset 7,
            // mask 0x10, length 11 and count 1.
            cNetSegment::tBlock block{int(at), 0, 4, bytes[at + 3]};
            size_t state = at + 4;
            for (int i = 0; i < block.m_count; ++i)
            {
                const int bit = 1 << bytes[state];
                const tEntityStateDesc* desc = GetEntityState(entity, bit);
                if (!desc)
                    return "undescribed state at " + std::to_string(state);
                // A variable-size state runs to the end of the segment, so it must be the last
                // state of the last block; the walk ends with it.
                const int size = (desc->m_flags & STATE_VARIABLE_SIZE) ? int(bytes.size() - state - 1) : desc->m_size;
                block.m_mask |= bit;
                block.m_length += size + 1;
                state += size_t(size) + 1;
            }
            if (blocks.count(id))
                return "two blocks of entity " + std::to_string(id);
            blocks[id] = block;
            at = state;
        }
        else if (type == 2 || type == 3 || type == 6)
        {
            const int size = type == 2 ? 6 : type == 3 ? 3 : 7;
            // One-shot records are indexed by place and size. Types 4 and 5 below are stepped over
            // without an entry in either list.
            oneShots.push_back({int(at), size});
            at += size_t(size);
        }
        else if (type == 5)
            at += 3;
        else if (type == 4 && at + 3 <= bytes.size())
            at += 3 + size_t(bytes[at + 1] | (bytes[at + 2] << 8));
        else
            return "record type " + std::to_string(type) + " at " + std::to_string(at);
    }
    if (at != bytes.size())
        return "records run past the segment";
    // With equal counts, finding each walked block in the index proves that the index holds no
    // others.
    if (blocks.size() != segment.m_blocks.size())
        return "block count";
    for (auto& [id, block] : blocks)
    {
        auto found = segment.m_blocks.find(id);
        if (found == segment.m_blocks.end() || found->second.m_offset != block.m_offset ||
            found->second.m_mask != block.m_mask || found->second.m_length != block.m_length ||
            found->second.m_count != block.m_count)
            return "block of entity " + std::to_string(id);
    }
    if (oneShots.size() != segment.m_oneShots.size())
        return "one-shot count";
    for (size_t i = 0; i < oneShots.size(); ++i)
        if (oneShots[i].m_offset != segment.m_oneShots[i].m_offset || oneShots[i].m_size != segment.m_oneShots[i].m_size)
            return "one-shot record " + std::to_string(i);
    return "";
}
}

// Random writes of random states of several entities, random sends (in queue order, as the
// channel sends) and acknowledgements (in any order), and now and then a one-shot record: after
// every step each segment re-parses to exactly its index, and once everything is delivered the
// client's entities hold the last bytes the sender wrote for every state.
TEST(NetReplication, RandomWritesSendsAndAcknowledgementsEndInTheLastWrittenStates)
{
    const int classId = ReplicatedClass();
    const int variableId = cObjManager::GetClassIdByName("test_varstate");
    for (uint32_t seed : {1u, 2u, 3u, 4u})
    {
        std::mt19937 random(seed);
        cNetServer server;
        cNetClient client;
        cNetGameState list;
        cCapturingChannel channel;
        channel.SetSegList(&list);
        constexpr int kEntities = 7;
        std::map<std::pair<int, int>, tBytes> written; // (slot, bit) -> bytes
        for (int slot = 0; slot < kEntities; ++slot)
        {
            // Slot 6 gets the variable-size class, and the client gets the same class in each slot
            // so that the blocks can be parsed.
            const int cls = slot == kEntities - 1 ? variableId : classId;
            server.Set(slot, server.CreateEntity(cls, 3));
            client.Set(slot, client.CreateEntity(cls, 3));
        }
        auto deliver = [&](const tBytes& segment)
        { return client.GetSegments().ParseNetSegment(&client, segment.data() + 7, int(segment.size()) - 7); };
        // Sends up to most unsent segments from the front. A sent segment stays queued with
        // m_sendCount 1 until it is acknowledged; a write put into it after that would not reach
        // the client, as it is delivered once. ASSERT_EQ returns from the lambda alone, which
        // therefore has to return void.
        auto sendUnsent = [&](int most)
        {
            int sent = 0;
            for (auto at = list.Begin(); at != list.End() && sent < most; at = list.Next())
            {
                cDataSegment* segment = list.Get();
                if (segment->m_sendCount > 0)
                    continue;
                segment->m_sendCount = 1;
                ASSERT_EQ(deliver(tBytes(segment->GetData(), segment->GetData() + segment->GetSize())), 1);
                ++sent;
            }
        };
        for (int step = 0; step < 400; ++step)
        {
            const int op = int(random() % 20);
            // Of the 20 values, 10 write states, 4 send, 4 acknowledge, one adds a one-shot record
            // and one sends the unreliable messages.
            if (op < 10)
            {
                const int slot = int(random() % kEntities);
                auto* entity = static_cast<cReplicated*>(server.GetEntity(slot));
                const int states = entity->GetStateCount();
                for (int i = 0; i < states; ++i)
                {
                    if (random() % 2)
                        continue;
                    const tEntityStateDesc& desc = entity->GetStateTable()[i];
                    tBytes bytes(desc.m_flags & STATE_VARIABLE_SIZE ? size_t(1 + random() % 40) : size_t(desc.m_size));
                    for (uint8_t& b : bytes)
                        b = uint8_t(random());
                    entity->m_write.emplace_back(desc.m_stateBit, bytes);
                    // Replaces an earlier value that may not have been sent: only the last one has
                    // to arrive.
                    written[{slot, desc.m_stateBit}] = bytes;
                }
                list.UpdateObjectState(entity);
            }
            else if (op < 14)
                sendUnsent(1 + int(random() % 3));
            else if (op < 18)
            {
                // Acknowledge one sent segment, whichever.
                std::vector<int> sent;
                int index = 0;
                for (auto at = list.Begin(); at != list.End(); at = list.Next(), ++index)
                    if (list.Get()->m_sendCount > 0)
                        sent.push_back(index);
                if (!sent.empty())
                {
                    const int pick = sent[random() % sent.size()];
                    // Collecting the indexes left the cursor at the end, so it is walked to the
                    // chosen segment again.
                    list.Begin();
                    for (int i = 0; i < pick; ++i)
                        list.Next();
                    list.Acknowleadge();
                }
            }
            else if (op == 18)
                ASSERT_EQ(list.AddNewEntityRequest(classId), 1);
            else
                while (list.SendUnreliableMessages(&channel))
                {
                }
            for (auto at = list.Begin(); at != list.End(); at = list.Next())
            {
                const std::string mismatch = IndexMismatch(*static_cast<cNetSegment*>(list.Get()), server);
                ASSERT_EQ(mismatch, "") << "seed " << seed << ", step " << step;
            }
        }
        sendUnsent(1 << 30);
        // These arrive after the reliable segments, which does not change the result: a state is
        // of one kind or the other, so the two do not carry the same bit.
        while (list.SendUnreliableMessages(&channel))
        {
        }
        for (const tBytes& message : channel.m_unreliable)
            ASSERT_EQ(client.GetSegments().ParseNetSegment(&client, message.data() + 7, int(message.size()) - 7), 1);
        // The last bytes read for each state are the last ones written.
        std::map<std::pair<int, int>, tBytes> read;
        // m_reads is in order of arrival, so a later read replaces an earlier one. Equal maps also
        // prove that no written state is missing and no unwritten one was read.
        for (int slot = 0; slot < kEntities; ++slot)
            for (const tRead& r : static_cast<cReplicated*>(client.GetEntity(slot))->m_reads)
                read[{slot, r.m_bit}] = r.m_bytes;
        EXPECT_EQ(read, written) << "seed " << seed;
        channel.SetSegList(nullptr);
    }
}

// An entity removed from its slot and a new one put there: the old record is not taken for the
// new entity, and describing the records never reads the entity that went.
TEST(NetReplication, ARecordOfAnEntityThatWentIsReplaced)
{
    const int classId = ReplicatedClass();
    cNetServer server;
    cObjEntity* first = server.CreateEntity(classId, 3);
    server.Set(5, first);
    cNetGameState list;
    cNumberingChannel channel;
    channel.SetSegList(&list);
    static_cast<cReplicated*>(first)->m_write = {{0x1, {1, 1, 1, 1}}};
    list.UpdateObjectState(first);
    const int oldSerial = first->m_serial;
    server.RemoveEntity1(5, 1); // released: the record's pointer is stale now
    testing::internal::CaptureStdout();
    // The class and state names must come from what the record kept, since its entity is already
    // released.
    list.DumpState();
    const std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_NE(dump.find("5 cReplicated test_replicated"), std::string::npos) << dump;
    EXPECT_NE(dump.find("State: health (00000001) size: 4  modified=yes"), std::string::npos) << dump;
    cObjEntity* second = server.CreateEntity(classId, 3);
    server.Set(5, second);
    // The new entity may get the same address as the old one, so the pointer cannot tell them
    // apart; the serial does.
    ASSERT_NE(second->m_serial, oldSerial);
    static_cast<cReplicated*>(second)->m_write = {{0x10, {2, 2, 2, 2, 2, 2}}};
    list.UpdateObjectState(second);
    ASSERT_NE(list.FindStates(5), nullptr);
    EXPECT_EQ(list.FindStates(5)->m_entity, second);
    EXPECT_EQ(list.FindStates(5)->m_serial, second->m_serial);
    // Bytes of health left here could be sent as the new entity's state, though it did not write
    // them.
    EXPECT_EQ(list.FindStates(5)->FindStream(0x1), nullptr) << "nothing of the old entity's record";
    channel.SetSegList(nullptr);
}

// Whole blocks (an entity's reliable states placed at once, mostly without a walk over the
// queue) against placing every state by itself on a twin list, through random writes (some of
// a wrong size), messages that bring segments near their end, sends, acknowledgements, one-shot
// records and replaced entities: after every step both queues hold the same bytes, blocks and
// send counts.
TEST(NetReplication, WholeBlocksPlaceTheSameBytesAsOneByOne)
{
    const int classId = ReplicatedClass();
    const int variableId = cObjManager::GetClassIdByName("test_varstate");
    const int mixedId = cObjManager::GetClassIdByName("test_mixed");
    ASSERT_GE(mixedId, 0);
    // Both lists log the refusals of misdescribed states alike; they are not looked at here.
    struct tQuiet
    {
        tQuiet() { SetLogHook([](const char*) { return 1; }); }
        // Takes the hook off even when an ASSERT leaves the test early, so that later tests log
        // again.
        ~tQuiet() { SetLogHook(nullptr); }
    } quiet;
    for (uint32_t seed : {11u, 12u, 13u})
    {
        std::mt19937 random(seed);
        // Index 0 places whole blocks, index 1 state by state. Each list has a manager and a
        // channel of its own, so the sequence numbers run alike.
        cNetServer managers[2];
        cNetGameState lists[2];
        cNumberingChannel channels[2];
        lists[1].SetWholeBlocks(false);
        for (int k = 0; k < 2; ++k)
            channels[k].SetSegList(&lists[k]);
        constexpr int kEntities = 24;
        auto make = [&](int slot)
        {
            // Slots 7, 15 and 23 get the variable-size class, the other odd ones cMixed and the
            // even ones cReplicated. The class depends on the slot alone, so a block left by a
            // replaced entity can still be walked with the new one's table.
            const int cls = slot % 8 == 7 ? variableId : slot % 2 ? mixedId : classId;
            for (cNetServer& manager : managers)
                manager.Set(slot, manager.CreateEntity(cls, 3));
        };
        for (int slot = 0; slot < kEntities; ++slot)
            make(slot);
        auto compare = [&]() -> std::string
        {
            if (lists[0].Size() != lists[1].Size())
                return "segment count " + std::to_string(lists[0].Size()) + " against " + std::to_string(lists[1].Size());
            std::vector<cNetSegment*> segments[2];
            for (int k = 0; k < 2; ++k)
                for (auto at = lists[k].Begin(); at != lists[k].End(); at = lists[k].Next())
                    segments[k].push_back(static_cast<cNetSegment*>(lists[k].Get()));
            for (size_t i = 0; i < segments[0].size(); ++i)
            {
                cNetSegment& a = *segments[0][i];
                cNetSegment& b = *segments[1][i];
                const std::string where = "segment " + std::to_string(i) + ": ";
                if (a.GetSize() != b.GetSize() || memcmp(a.GetData(), b.GetData(), size_t(a.GetSize())) != 0)
                    return where + "bytes";
                if (a.m_sendCount != b.m_sendCount)
                    return where + "send count";
                if (a.m_blocks.size() != b.m_blocks.size())
                    return where + "block count";
                for (auto& [id, block] : a.m_blocks)
                {
                    auto other = b.m_blocks.find(id);
                    if (other == b.m_blocks.end() || other->second.m_offset != block.m_offset ||
                        other->second.m_mask != block.m_mask || other->second.m_length != block.m_length ||
                        other->second.m_count != block.m_count)
                        return where + "block of entity " + std::to_string(id);
                }
                // Equal lists could still be wrong in the same way, so the index is checked
                // against the bytes too. One list is enough, as bytes and blocks have just been
                // found equal.
                const std::string mismatch = IndexMismatch(a, managers[0]);
                if (!mismatch.empty())
                    return where + mismatch;
            }
            return "";
        };
        for (int step = 0; step < 500; ++step)
        {
            // Of the 20 values, 10 update entities, 2 add custom messages, 3 send, 3 acknowledge,
            // one replaces an entity and one adds a one-shot record.
            const int op = int(random() % 20);
            if (op < 10)
            {
                // Several entities in a row, as a frame updates them.
                const int updates = 1 + int(random() % 12);
                for (int u = 0; u < updates; ++u)
                {
                    const int slot = int(random() % kEntities);
                    cReplicated* twins[2] = {static_cast<cReplicated*>(managers[0].GetEntity(slot)),
                                             static_cast<cReplicated*>(managers[1].GetEntity(slot))};
                    for (int i = 0; i < twins[0]->GetStateCount(); ++i)
                    {
                        if (random() % 3 == 0)
                            continue;
                        const tEntityStateDesc& desc = twins[0]->GetStateTable()[i];
                        const size_t size = desc.m_flags & STATE_VARIABLE_SIZE ? size_t(1 + random() % 40)
                                                                               : size_t(desc.m_size) + (random() % 60 == 0);
                        // About one in 60 of the fixed-size states is a byte too long here, and
                        // both ways of placing must refuse it alike.
                        tBytes bytes(size);
                        for (uint8_t& b : bytes)
                            b = uint8_t(random());
                        // The bytes are drawn once and given to both twins; drawing for each would
                        // make the lists differ whatever the placement did.
                        for (cReplicated* twin : twins)
                            twin->m_write.emplace_back(desc.m_stateBit, bytes);
                    }
                    for (int k = 0; k < 2; ++k)
                        lists[k].UpdateObjectState(twins[k]);
                }
            }
            else if (op < 12)
            {
                // Most of a segment, now and then: the next blocks meet its end.
                const int size = random() % 5 ? 0x7F00 + int(random() % 0xE0) : 1 + int(random() % 3000);
                // Four times in five the size is 0x7F00 to 0x7FDF; with 10 bytes of header and
                // record head, a segment of its own is 0x7F0A to 0x7FE9 long.
                const tBytes filler(size_t(size), 'f');
                for (cNetGameState& list : lists)
                    ASSERT_EQ(list.SendCustomSegment(filler.data(), size, 2), 1);
            }
            else if (op < 15)
            {
                const int most = random() % 2 ? 1 << 30 : 1 + int(random() % 3);
                for (cNetGameState& list : lists)
                {
                    int sent = 0;
                    for (auto at = list.Begin(); at != list.End() && sent < most; at = list.Next())
                        if (list.Get()->m_sendCount == 0)
                        {
                            list.Get()->m_sendCount = 1;
                            ++sent;
                        }
                }
            }
            else if (op < 18)
            {
                std::vector<int> sent;
                int index = 0;
                // Read from the first list only: the queues were equal after the step before, so
                // the indexes fit both.
                for (auto at = lists[0].Begin(); at != lists[0].End(); at = lists[0].Next(), ++index)
                    if (lists[0].Get()->m_sendCount > 0)
                        sent.push_back(index);
                // One sent segment, or all of them.
                const bool all = random() % 2;
                if (!sent.empty())
                {
                    const int pick = sent[random() % sent.size()];
                    for (cNetGameState& list : lists)
                    {
                        int at = 0;
                        for (auto position = list.Begin(); position != list.End(); ++at)
                        {
                            // Acknowleadge takes the segment out and returns the following
                            // position, so Next must not be called after it. at counts the
                            // original places, removed ones included, and so still matches pick.
                            if (list.Get()->m_sendCount > 0 && (all || at == pick))
                                position = list.Acknowleadge();
                            else
                                position = list.Next();
                        }
                    }
                }
            }
            else if (op == 18)
            {
                const int slot = int(random() % kEntities);
                for (cNetServer& manager : managers)
                    manager.RemoveEntity1(slot, 1);
                make(slot);
            }
            else
                for (cNetGameState& list : lists)
                    ASSERT_EQ(list.AddNewEntityRequest(classId), 1);
            ASSERT_EQ(compare(), "") << "seed " << seed << ", step " << step;
        }
        for (int k = 0; k < 2; ++k)
            channels[k].SetSegList(nullptr);
    }
}
