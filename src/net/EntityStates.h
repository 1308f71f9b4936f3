#pragma once
// Entity state replication records: how an entity class describes its replicated states
// (tEntityStateDesc), the bytes of one state (cEntityStateStream) and the replication record of
// one entity on one connection (cEntityAllStates), which the entity's WriteStates fills through
// the write family and SyncNetSegs places into the connection's segments.
//
// No game class describes a state; the records exist for classes that do, and every
// connection parses them (cNetGameState). A cEntityAllStates is owned by its connection's
// segment list and names its entity by slot id and serial, so an entity removed and replaced in
// its slot is never reached through a stale pointer. Main thread only.

#include "foundation/stream/ByteStream.h"

#include <cstdint>
#include <cstring>
#include <vector>

class cEntityReplicator;
class cNetGameState;
class cNetSegment;
class cObjEntity;

// One entry of an entity class's state table.
struct tEntityStateDesc
{
    const char* m_name;
    int m_size;     // bytes
    int m_stateBit; // one bit; its position 0..31 is the state's index on the wire
    int m_flags;    // STATE_VARIABLE_SIZE, STATE_UNRELIABLE
};

enum
{
    STATE_VARIABLE_SIZE = 2, // takes the rest of its payload, and is the last thing in it
    STATE_UNRELIABLE = 4,    // travels in unreliable messages
};

// The class's descriptor of a state bit, or null.
const tEntityStateDesc* GetEntityState(cObjEntity* entity, int stateBit);
// The position 0..31 of the lowest set bit, 0 when none is set.
inline int StateIndex(int stateBit)
{
    const uint32_t bits = uint32_t(stateBit);
    return bits ? __builtin_ctz(bits) : 0;
}

// The bytes of one state. A state is a few bytes (a position, a counter) written anew every
// frame: they live inside the stream itself, and only a longer one takes a heap block, which
// is kept for the next frame.
class cStateBytes
{
public:
    cStateBytes() = default;
    ~cStateBytes();
    cStateBytes(const cStateBytes&) = delete;
    cStateBytes& operator=(const cStateBytes&) = delete;

    // Appends: 1, or 0 with nothing written for a negative count, a null source or a length
    // that would not fit an int.
    int Write(const void* source, int count)
    {
        if (count > 0 && source && count <= m_capacity - m_length)
        {
            memcpy(m_data + m_length, source, size_t(count));
            m_length += count;
            return 1;
        }
        return WriteSlow(source, count);
    }
    void Empty() { m_length = 0; }
    const uint8_t* GetBuffer() const { return m_data; }
    int GetLength() const { return m_length; }

    static constexpr int kInline = 16;

private:
    int WriteSlow(const void* source, int count);

    uint8_t* m_data = m_inline;
    int m_length = 0;
    int m_capacity = kInline;
    uint8_t m_inline[kInline];
};

// The bytes of one state of one entity, and where they stand on the connection: one cache
// line, the fields read for every state every frame first.
class cEntityStateStream
{
public:
    cEntityStateStream() = default;
    // The name is not copied: a literal or the class's descriptor text.
    cEntityStateStream(const char* name, int stateBit);
    cEntityStateStream(const cEntityStateStream&) = delete;
    cEntityStateStream& operator=(const cEntityStateStream&) = delete;
    int Empty();

    int m_stateBit = 0;
    uint8_t m_modified = 0;
    uint8_t m_pending = 0;
    // Selected at least once since its record was made: only such a stream is placed.
    uint8_t m_live = 0;
    // Its class's descriptor of the state, copied into the stream's own line (a record's
    // streams; 0 for a stream made by itself).
    uint8_t m_flags = 0; // STATE_VARIABLE_SIZE, STATE_UNRELIABLE
    int m_size = 0;
    cNetSegment* m_segment = nullptr; // the unacknowledged reliable segment holding it
    const char* m_name = "";
    cStateBytes m_bytes;
};

// The replication record of one entity on one connection: one cache line, followed (when its
// connection's pool made it) by its streams.
class cEntityAllStates
{
public:
    cEntityAllStates(cObjEntity* entity, cNetGameState* list);
    // With the streams in place at the given storage (CountStreams of them), which the record
    // does not own.
    cEntityAllStates(cObjEntity* entity, cNetGameState* list, cEntityStateStream* storage);
    ~cEntityAllStates();
    cEntityAllStates(const cEntityAllStates&) = delete;
    cEntityAllStates& operator=(const cEntityAllStates&) = delete;
    // The streams a record of the entity has: one per state bit its class describes.
    static int CountStreams(cObjEntity* entity);

    // Selects (and empties) the stream of a state the class describes; a bit the class does not
    // describe changes nothing.
    void SetCurrentStateMask(int stateBit);
    cEntityStateStream* GetStateStream() { return m_current; }
    // Each appends to the current stream and marks it modified: the byte stream's result, or 0
    // with nothing written when no state is selected.
    int WriteInt(int value);
    int WriteFloat(float value);
    int WriteString(const char* value);
    int WriteByte(char value);
    int WriteBool(bool value);
    int WriteShort(short value);
    int WriteShortu(unsigned short value);
    // Places new states and refreshes pending ones in the connection's segments.
    void SyncNetSegs();
    // The same after the reliable states were placed as one block (true), or not.
    void SyncStates(bool reliablePlaced);
    // The segment was acknowledged: every stream it held is no longer pending.
    void ResetCounters(cNetSegment* segment);
    // The stream of a selected state bit, or null.
    cEntityStateStream* FindStream(int stateBit) const;
    // The streams, one per state bit the class describes, in ascending bit order (as ints);
    // only those with m_live set have been selected.
    cEntityStateStream* begin() const { return m_streams; }
    cEntityStateStream* end() const { return m_streams + m_streamCount; }

    // Made with the record, all at once and never resized (stream addresses stay put): every
    // state is written every frame, and one short array walks faster than a tree of separate
    // blocks.
    cEntityStateStream* m_streams = nullptr;
    cEntityStateStream* m_current = nullptr;
    cObjEntity* m_entity; // not owned; valid while the slot holds the same serial
    cNetGameState* m_segList;
    // The entity's class, kept so the record can be described after its entity has gone.
    cEntityReplicator* m_replicator;
    int m_entityId;
    int m_serial;
    int16_t m_streamCount = 0;
    int16_t m_unreliableCount = 0; // streams of unreliable states
    int16_t m_reliableCount = 0;
    int16_t m_liveReliable = 0;
    // The whole block of the reliable states, when they are all of fixed size, from the
    // class's sizes: it may go in at once (cNetGameState::AddNewBlock) once each reliable state
    // has been selected (m_liveReliable of m_reliableCount) and holds its described size.
    struct tBlockShape
    {
        // The block, its 4-byte head included; 0 when a reliable state is of variable size or
        // would not fit a segment, and the block cannot go in at once.
        int16_t m_bytes = 0;
        int16_t m_shortest = 0; // the shortest state
        // A segment of length L takes every state in turn when L + m_fits < 0x8000.
        int16_t m_fits = 0;
    } m_shape;
    bool m_ownsStreams = true;

private:
    void MakeStreams(cEntityStateStream* storage);
    int Write(const void* bytes, int count)
    {
        if (!m_current)
            return 0;
        m_current->m_modified = 1;
        return m_current->m_bytes.Write(bytes, count);
    }
};

// Storage for the replication records of one connection: each record and its streams in one
// piece of whole cache lines, cut in order from large blocks, so that the records of entities
// that came one after another lie one after another in memory, as a frame visits them. A
// piece given back (a replaced record) is reused by the next record of its size.
class cEntityStatesPool
{
public:
    cEntityStatesPool() = default;
    ~cEntityStatesPool();
    cEntityStatesPool(const cEntityStatesPool&) = delete;
    cEntityStatesPool& operator=(const cEntityStatesPool&) = delete;

    cEntityAllStates* Make(cObjEntity* entity, cNetGameState* list);
    void Delete(cEntityAllStates* states);
    // Frees the blocks: every record made here must have been deleted.
    void Clear();

    static constexpr int kLine = 64;
    static constexpr int kBlockLines = 1024;

private:
    void* Take(int lines);

    std::vector<void*> m_blocks; // as allocated
    uint8_t* m_next = nullptr;
    int m_left = 0; // lines
    std::vector<std::vector<void*>> m_free; // by line count
};

// The free form of SetCurrentStateMask.
void mask(cEntityAllStates* states, int stateBit);

cEntityAllStates& operator<<(cEntityAllStates& states, int value);
cEntityAllStates& operator<<(cEntityAllStates& states, float value);
cEntityAllStates& operator<<(cEntityAllStates& states, const char* value);
cEntityAllStates& operator<<(cEntityAllStates& states, char value);
cEntityAllStates& operator<<(cEntityAllStates& states, short value);
cEntityAllStates& operator<<(cEntityAllStates& states, unsigned short value);
