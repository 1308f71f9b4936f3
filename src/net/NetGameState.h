#pragma once
// cNetGameState: the segment list of one connection, through which every game message passes.
//
// A game message handed to SendCustomSegment is wrapped in a custom record (type 4): mode 2
// queues it as a numbered DATA segment of its own, mode 1 sends it at once as an UNRELIABLE
// segment. The channel walks the reliable queue (Begin, Get, Next, Acknowleadge) to send and to
// drop acknowledged segments. On the receiving side the manager gives each payload to
// ParseNetSegment, which queues custom records for ReadCustomMessage and applies the entity
// replication records (types 1, 2, 3, 5, 6) to the manager's entities.
//
// Received payloads are outside input: every record's size, every entity slot and every state
// index is checked before use, and a bad record ends the payload's walk with a count per
// reason. A server's list refuses the records a client may not send (new, removed and grouped
// entities; states of entities the client did not request) and holds a client to 16 live
// requested entities.
//
// The reliable queue is node-based, so a segment stays where it is while channels and state
// streams point at it; segments are move-less and copy-less. Owned by a network manager (or
// one of the server's client records); main thread only.

#include "foundation/stream/MemBuffer.h"
#include "net/EntityStates.h"
#include "net/LanDriver.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

class cObjEntity;
class cObjManager;

// The largest game message a custom record carries.
inline constexpr int kMaxCustomMessage = 0x8000;

// One reliable segment: a complete DATA segment, and where the replication records sit in it.
class cNetSegment : public cDataSegment
{
public:
    cNetSegment() = default;
    ~cNetSegment() override = default;
    cNetSegment(const cNetSegment&) = delete;
    cNetSegment& operator=(const cNetSegment&) = delete;

    int GetSize() override { return m_buffer.GetLength(); }
    const uint8_t* GetData() override { return m_buffer.GetData(); }
    // By the sequence number at byte 1 (serial order); a segment of 7 bytes or less is never
    // lower than another.
    bool operator<(const cNetSegment& other) const;

    // Writes the DATA header: 4, the sequence number, a payload length of 0.
    void SegmentInit(uint32_t sequence);
    // Sets the header's payload length from the buffer's length.
    void UpdateSegment()
    {
        const int length = m_buffer.GetLength();
        if (length >= 8)
        {
            m_buffer.GetData()[5] = uint8_t(length - 7);
            m_buffer.GetData()[6] = uint8_t((length - 7) >> 8);
        }
    }

    // Replication.
    int HasEntity(int entityId) const { return m_blocks.count(entityId) ? 1 : 0; }
    int AddClass(cObjEntity* entity);
    int AddState(cObjEntity* entity, cEntityStateStream* stream, int stateBit);
    // A new block of the entity at the end, with its states in the given order: the bytes
    // AddClass, AddState and InsertState would write for them one by one.
    int AddBlock(int entityId, cEntityStateStream* const* streams, int count);
    int InsertState(cObjEntity* entity, cEntityStateStream* stream, int stateBit);
    int AddNewEntity(int classId, int slot, int flag);
    // The group form (first slot, count, class id) of the new-entity record.
    int AddNewEntityGroup(int firstSlot, int count, int classId);
    int AddNewEntityRequest(int classId);
    int RemoveEntity(int slot);
    // Strips the one-shot records (new entity, request, group) and moves the blocks back.
    void Cleanup();
    // Back to a fresh segment's state, keeping the buffer's storage when it is small (or when
    // asked to).
    void Recycle(bool keepStorage = false);

    struct tBlock
    {
        int m_offset; // of the block's type byte
        int m_mask;   // state bits present
        int m_length; // bytes, its 4-byte head included
        int m_count;  // states
    };
    struct tOneShot
    {
        int m_offset;
        int m_size;
    };

    // The largest buffer storage a recycled segment keeps.
    static constexpr int kKeptCapacity = 4096;
    // The blocks by entity id: a sorted array, since a segment holds hundreds of them, takes
    // them mostly in ascending id order and is refilled every frame (its storage is kept when
    // the segment is recycled).
    class cBlockIndex
    {
    public:
        using value_type = std::pair<int, tBlock>;
        using iterator = std::vector<value_type>::iterator;
        using const_iterator = std::vector<value_type>::const_iterator;
        iterator begin() { return m_items.begin(); }
        iterator end() { return m_items.end(); }
        const_iterator begin() const { return m_items.begin(); }
        const_iterator end() const { return m_items.end(); }
        size_t size() const { return m_items.size(); }
        void clear() { m_items.clear(); }
        size_t count(int id) const
        {
            const auto at = Lower(id);
            return at != m_items.end() && at->first == id ? 1 : 0;
        }
        iterator find(int id)
        {
            const auto at = m_items.begin() + (Lower(id) - m_items.cbegin());
            return at != m_items.end() && at->first == id ? at : m_items.end();
        }
        // Adds the block of an id that has none.
        void Add(int id, const tBlock& block)
        {
            if (m_items.empty() || m_items.back().first < id)
                m_items.push_back({id, block});
            else
                (*this)[id] = block;
        }
        // The block of an id, made (zeroed) when there is none.
        tBlock& operator[](int id)
        {
            auto at = m_items.begin() + (Lower(id) - m_items.cbegin());
            if (at == m_items.end() || at->first != id)
                at = m_items.insert(at, {id, tBlock{}});
            return at->second;
        }

    private:
        const_iterator Lower(int id) const
        {
            // Appending in ascending order is the common case: the last one is looked at first.
            if (m_items.empty() || m_items.back().first < id)
                return m_items.end();
            return std::lower_bound(m_items.begin(), m_items.end(), id,
                                    [](const value_type& item, int key) { return item.first < key; });
        }
        std::vector<value_type> m_items;
    };

    cMemBuffer m_buffer;
    cBlockIndex m_blocks; // by entity id
    std::vector<tOneShot> m_oneShots;
    // A variable-size state takes the rest of its payload: its segment takes nothing more.
    bool m_closed = false;

private:
    void Append(const void* bytes, int count) { m_buffer.Add(bytes, count); }
    void WriteCount(const tBlock& block);
};

// One queued unreliable message: a complete UNRELIABLE segment.
class cNetUnreliableSegment
{
public:
    cNetUnreliableSegment() = default;
    virtual ~cNetUnreliableSegment() = default;
    cNetUnreliableSegment(const cNetUnreliableSegment&) = delete;
    cNetUnreliableSegment& operator=(const cNetUnreliableSegment&) = delete;
    cMemBuffer m_buffer;
};

class cNetGameState : public cSegmentList
{
public:
    // Why a payload's walk stopped early (GetParseFailures).
    enum eParseFailure
    {
        PARSE_UNKNOWN_RECORD = 0,  // a type byte outside 1..6
        PARSE_TRUNCATED,           // a record that does not fit the payload
        PARSE_BAD_ENTITY,          // a slot or entity id that names no entity (or past the table)
        PARSE_BAD_STATE,           // a state index above 31 or not described by the class
        PARSE_REFUSED,             // a record a client may not send to a server
        PARSE_REQUEST_LIMIT,       // a client's 17th live requested entity
        PARSE_EMPTY_PAYLOAD,       // a payload of 0 bytes (counted by the managers)
        PARSE_FAILURE_COUNT,
    };
    // Live requested entities one connection may hold on a server.
    static constexpr int kMaxRequestedEntities = 16;
    // Acknowledged segments that keep storage above cNetSegment::kKeptCapacity for reuse.
    static constexpr int kMaxLargeSpares = 2;
    // Entity ids below this (the manager's slots) find their replication record by index.
    static constexpr int kStateTableSize = 1024;

    cNetGameState();
    explicit cNetGameState(int connectionId);
    ~cNetGameState() override;

    // ---- the channel's contract ----
    tPosition Begin() override;
    tPosition End() override { return nullptr; }
    cDataSegment* Get() override;
    tPosition Next() override;
    // Keeps everything: a closed connection's queues go with EmptyState or the destructor.
    void Clear() override {}
    int Size() override { return int(m_reliable.size()); }
    tPosition Acknowleadge() override;

    // ---- game messages ----
    // Mode 2 reliable, mode 1 unreliable, others ignored (1). 0 without a channel, when the
    // channel refuses to number a reliable segment, or for a message over 0x8000 bytes.
    int SendCustomSegment(const void* data, int length, int mode);
    // The oldest received message (a heap block the caller frees with safe_free), or null.
    uint8_t* ReadCustomMessage(int* length);
    // 1 when every record of the payload was taken, 0 when its walk stopped at a bad record.
    int ParseNetSegment(cObjManager* manager, const uint8_t* payload, int length);
    // Sends the oldest queued unreliable message: 1, or 0 without a channel or a message.
    int SendUnreliableMessages(cLanDataChannel* channel);
    // Packs one state record into the unreliable queue; 1, or 0 when the state alone would not
    // fit a message.
    int AddUnreliableState(int stateBit, cObjEntity* entity, cEntityStateStream* stream);
    // Discards every queue and the entity-state map.
    void EmptyState();
    // Debug aid: each reliable segment's size on standard output, its bytes appended to the
    // file "trafic".
    void DumpNetSegs();

    // ---- replication ----
    int UpdateObjectState(cObjEntity* entity);
    int AddState(int stateBit, cObjEntity* entity, cEntityStateStream* stream);
    // Places all the reliable states of a record as one new block, when every one of them is
    // selected, of fixed size and new to the connection (none pending), and the one-by-one
    // placement would put them all, in bit order, into one block of one segment: 1, or 0 with
    // nothing changed (the caller then places them one by one).
    int AddNewBlock(cEntityAllStates* states);
    int UpdateState(int stateBit, cObjEntity* entity, cEntityStateStream* stream);
    // Whole blocks on (the default) or off: off, every state is placed by itself, which puts
    // the same bytes in the same places, only slower (a reference for comparison).
    void SetWholeBlocks(bool on) { m_wholeBlocks = on; }
    int AddNewEntity(int classId, int slot, int flag);
    int AddNewEntityGroup(int firstSlot, int count, int classId);
    int AddNewEntity(cObjEntity* entity, int flag);
    int RemoveEntity(cObjEntity* entity);
    int AddNewEntityRequest(int classId);
    void DumpState();

    int GetConnectionId() const { return m_connectionId; }
    void SetConnectionId(int id) { m_connectionId = id; }
    int GetCustomMessageCount() const { return int(m_messages.size()); }
    int GetUnreliableCount() const { return int(m_unreliable.size()); }
    int GetParseFailures(eParseFailure reason) const { return m_parseFailures[reason]; }
    void CountParseFailure(eParseFailure reason) { ++m_parseFailures[reason]; }
    // The caller may change the segment, as through Get.
    cNetSegment* Last()
    {
        ForgetFill();
        return m_reliable.empty() ? nullptr : &m_reliable.back();
    }
    cEntityAllStates* FindStates(int entityId);

    int m_connectionId = -1;

private:
    struct tMessage
    {
        int m_length;
        uint8_t* m_data;
    };

    tPosition Token() const { return m_cursor != m_reliable.end() ? const_cast<cNetSegment*>(&*m_cursor) : nullptr; }
    // A new, numbered, headed segment at the end of the queue; null when the channel refuses.
    cNetSegment* NewSegment();
    // The segment the one-shot records go into.
    cNetSegment* OneShotSegment();

    // AddNewBlock's usual case, into the last segment without a walk; false when it does not
    // apply (nothing changed then).
    bool PlaceWholeBlock(cEntityAllStates* states);
    // Anything but AddNewBlock that may change the segments (their number, order, send counts,
    // contents) forgets where whole blocks go.
    void ForgetFill()
    {
        if (m_fill)
            LetFillGo();
    }
    void LetFillGo();
    // The full walk behind AddNewBlock: the segment the block goes into (null: a new one), or
    // false when one-by-one placement would not put it whole into one block.
    bool FindBlockTarget(int entityId, int shortest, cNetSegment** target);

    int ParseStateUpdate(cObjManager* manager, const uint8_t* record, int available);
    int ParseNewEntity(cObjManager* manager, const uint8_t* record, int available);
    int ParseNewEntityRequest(cObjManager* manager, const uint8_t* record, int available);
    int ParseCustomSegment(const uint8_t* record, int available);
    int ParseRemoveEntity(cObjManager* manager, const uint8_t* record, int available);
    int ParseNewEntityGroup(cObjManager* manager, const uint8_t* record, int available);
    int Fail(eParseFailure reason)
    {
        ++m_parseFailures[reason];
        return -1;
    }

    std::list<cNetSegment>::iterator m_cursor;
    cMemBuffer m_scratch;
    // The replication records by entity id. Looked up for every entity every frame, so the
    // ids of the manager's slots index a table, made with the first record; any other id
    // goes to the map.
    cEntityAllStates*& StatesOf(int entityId)
    {
        if (entityId >= 0 && entityId < int(m_slotStates.size()))
            return m_slotStates[size_t(entityId)];
        return OtherStatesOf(entityId);
    }
    // The table made, or an id outside it.
    cEntityAllStates*& OtherStatesOf(int entityId);
    std::vector<cEntityAllStates*> m_slotStates;
    cEntityStatesPool m_statesPool; // holds the records of both
    std::unordered_map<int, cEntityAllStates*> m_otherStates;
    bool m_hasStates = false;
    // Where AddNewBlock puts whole blocks without walking the queue: the last segment, unsent
    // and open, while nothing else has touched the queue since a walk found it (null when not
    // known). Every other unsent open segment then takes no state longer than m_otherRoom bytes
    // and holds no block of an entity id above m_otherMaxId. Its bytes end at m_fillEnd: the
    // buffer runs on by up to kFillReserve bytes made ahead, cut off (and the header set) when
    // anything else is to see the queue.
    static constexpr int kFillReserve = 2048;
    cNetSegment* m_fill = nullptr;
    int m_fillEnd = 0;
    bool m_wholeBlocks = true;
    int m_otherRoom = 0;
    int m_otherMaxId = 0;
    std::list<cNetSegment> m_reliable;
    // Acknowledged segments kept for reuse (nodes and buffers), so that a steady stream of
    // messages allocates nothing; at most kMaxSpareSegments, freed with EmptyState.
    static constexpr size_t kMaxSpareSegments = 256;
    std::list<cNetSegment> m_spare;
    // Spares that kept storage above kKeptCapacity (at the front of m_spare).
    int m_largeSpares = 0;
    bool m_sorted = true;
    std::list<cNetUnreliableSegment> m_unreliable;
    std::deque<tMessage> m_messages;
    int m_parseFailures[PARSE_FAILURE_COUNT] = {};
};
