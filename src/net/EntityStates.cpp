/*
 * Collects an entity's network states as bytes, one stream per state bit, and passes them to the
 * connection's cNetGameState. SetCurrentStateMask has to come first: it picks a stream and empties
 * it, and the write calls or the << operators then fill it. SyncNetSegs hands over the streams
 * that were selected at least once, reliable ones as a whole block where the list accepts that,
 * otherwise state by state. cEntityStatesPool places a record and its streams in one piece of
 * memory and reuses pieces by size.
 */
#include "net/EntityStates.h"

#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "net/NetGameState.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

// The bit is compared as a whole value, not tested as a mask. If a table names a bit twice the
// first entry wins, which is also the one StreamDescs keeps. Null comes back for a null entity, a
// missing table or an unknown bit.
const tEntityStateDesc* GetEntityState(cObjEntity* entity, int stateBit)
{
    if (!entity)
        return nullptr;
    const tEntityStateDesc* table = entity->GetStateTable();
    const int count = entity->GetStateCount();
    for (int i = 0; table && i < count; ++i)
        if (table[i].m_stateBit == stateBit)
            return &table[i];
    return nullptr;
}

// The pool counts one line per stream when it sizes a piece, so a larger stream would run past the
// end of it.
static_assert(sizeof(cEntityStateStream) == 64, "a stream is one cache line");

cStateBytes::~cStateBytes()
{
    GUARD("cStateBytes::~cStateBytes");
    // The inline buffer is part of the object itself; only a grown buffer came from the heap.
    if (m_data != m_inline)
        SFREE(m_data);
    UNGUARD;
}

// Appends count bytes and answers 1, also for a count of 0 with a null source. A negative count, a
// null source or a total above INT_MAX answers 0 and leaves the bytes as they were; the sum is
// made in 64 bits so that it cannot wrap before the test.
int cStateBytes::WriteSlow(const void* source, int count)
{
    GUARD("cStateBytes::WriteSlow");
    if (count == 0)
        return 1;
    if (count < 0 || !source || int64_t(m_length) + count > INT_MAX)
        return 0;
    const int needed = m_length + count;
    if (needed > m_capacity)
    {
        // Doubled, so a long state costs a few growths once, then none.
        int64_t capacity = int64_t(m_capacity) * 2;
        // Doubling may not be enough for one large write. With capacity 32 and 30 bytes held, 10
        // more bytes need 40 and get 64, while 100 more need 130 and get exactly 130.
        if (capacity < needed)
            capacity = needed;
        if (capacity > INT_MAX)
            capacity = INT_MAX;
        uint8_t* grown;
        // The inline buffer is no heap block and cannot be reallocated, so the first growth
        // allocates and copies by hand.
        if (m_data == m_inline)
        {
            grown = static_cast<uint8_t*>(SMALLOC(size_t(capacity)));
            memcpy(grown, m_inline, size_t(m_length));
        }
        else
            grown = static_cast<uint8_t*>(SREALLOC(size_t(capacity), m_data));
        m_data = grown;
        m_capacity = int(capacity);
    }
    memcpy(m_data + m_length, source, size_t(count));
    m_length = needed;
    return 1;
    UNGUARD;
}

cEntityStateStream::cEntityStateStream(const char* name, int stateBit) : m_stateBit(stateBit), m_name(name ? name : "")
{
}

int cEntityStateStream::Empty()
{
    m_bytes.Empty();
    return 1;
}

namespace
{
// One stream per distinct bit, described by the first entry that names it (as a look-up by
// bit finds it), in ascending bit order.
std::vector<const tEntityStateDesc*> StreamDescs(cObjEntity* entity)
{
    std::vector<const tEntityStateDesc*> descs;
    const tEntityStateDesc* table = entity ? entity->GetStateTable() : nullptr;
    const int count = table ? entity->GetStateCount() : 0;
    if (count <= 0)
        return descs;
    descs.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        bool seen = false;
        // Compares with the entries kept so far, so a table naming bits 4, 1, 4 yields two
        // streams: bit 1, then bit 4 as its first entry describes it.
        for (const tEntityStateDesc* desc : descs)
            seen = seen || desc->m_stateBit == table[i].m_stateBit;
        if (!seen)
            descs.push_back(&table[i]);
    }
    std::stable_sort(descs.begin(), descs.end(),
                     [](const tEntityStateDesc* a, const tEntityStateDesc* b) { return a->m_stateBit < b->m_stateBit; });
    return descs;
}
}

static_assert(sizeof(cEntityAllStates) <= cEntityStatesPool::kLine, "a record is one cache line");

// Makes a record that allocates its own stream block. A null entity gives id -1, serial 0 and no
// streams.
cEntityAllStates::cEntityAllStates(cObjEntity* entity, cNetGameState* list)
    : m_entity(entity), m_segList(list), m_replicator(entity ? entity->GetReplicator() : nullptr),
      m_entityId(entity ? entity->m_id : -1), m_serial(entity ? entity->m_serial : 0)
{
    GUARD("cEntityAllStates::cEntityAllStates");
    MakeStreams(nullptr);
    UNGUARD;
}

// Builds the streams in the caller's storage, which must have room for CountStreams(entity) of
// them and outlive the record.
cEntityAllStates::cEntityAllStates(cObjEntity* entity, cNetGameState* list, cEntityStateStream* storage)
    : m_entity(entity), m_segList(list), m_replicator(entity ? entity->GetReplicator() : nullptr),
      m_entityId(entity ? entity->m_id : -1), m_serial(entity ? entity->m_serial : 0)
{
    GUARD("cEntityAllStates::cEntityAllStates");
    MakeStreams(storage);
    UNGUARD;
}

// Uses the same list as MakeStreams, so the room the pool reserves matches the streams built
// there. The entity's state table must not change between the two calls.
int cEntityAllStates::CountStreams(cObjEntity* entity)
{
    GUARD("cEntityAllStates::CountStreams");
    return int(StreamDescs(entity).size());
    UNGUARD;
}

void cEntityAllStates::MakeStreams(cEntityStateStream* storage)
{
    GUARD("cEntityAllStates::MakeStreams");
    const std::vector<const tEntityStateDesc*> descs = StreamDescs(m_entity);
    m_ownsStreams = storage == nullptr;
    if (descs.empty())
        return;
    // One block for all of them, made in place.
    m_streams = storage ? storage : static_cast<cEntityStateStream*>(SMALLOC(sizeof(cEntityStateStream) * descs.size()));
    m_streamCount = int16_t(descs.size());
    for (int i = 0; i < m_streamCount; ++i)
    {
        new (&m_streams[i]) cEntityStateStream();
        m_streams[i].m_stateBit = descs[size_t(i)]->m_stateBit;
        m_streams[i].m_flags = uint8_t(descs[size_t(i)]->m_flags);
        m_streams[i].m_size = descs[size_t(i)]->m_size;
        m_streams[i].m_name = descs[size_t(i)]->m_name ? descs[size_t(i)]->m_name : "";
        if (descs[size_t(i)]->m_flags & STATE_UNRELIABLE)
            ++m_unreliableCount;
        else
            ++m_reliableCount;
    }
    // State i of the block finds the segment longer by the head and the states before it.
    bool fixed = true;
    // Works out the sizes of a block holding every reliable state. For sizes 4 and 8: the first
    // gives fits 4 and bytes 4 + 1 + 4 = 9, the second fits 9 + 8 = 17 and bytes 9 + 1 + 8 = 18,
    // with shortest 4.
    int bytes = 4, shortest = INT_MAX, fits = 0, reliable = 0;
    for (const tEntityStateDesc* desc : descs)
    {
        if (desc->m_flags & STATE_UNRELIABLE)
            continue;
        ++reliable;
        // A state without a fixed size, or one too long, rules out a shape known in advance.
        if ((desc->m_flags & STATE_VARIABLE_SIZE) || desc->m_size < 0 || 7 + 4 + 1 + desc->m_size >= 0x8000)
        {
            fixed = false;
            break;
        }
        fits = std::max(fits, (reliable == 1 ? 0 : bytes) + desc->m_size);
        shortest = std::min(shortest, desc->m_size);
        bytes += 1 + desc->m_size;
        if (bytes >= 0x8000)
        {
            fixed = false;
            break;
        }
    }
    // Otherwise m_shape keeps its initial values. The limit of 0x8000 above makes all three
    // numbers fit in int16_t.
    if (fixed && m_reliableCount > 0 && m_reliableCount <= 255)
    {
        m_shape.m_bytes = int16_t(bytes);
        m_shape.m_shortest = int16_t(shortest);
        m_shape.m_fits = int16_t(fits);
    }
    UNGUARD;
}

cEntityAllStates::~cEntityAllStates()
{
    GUARD("cEntityAllStates::~cEntityAllStates");
    // The streams were made by placement new, so they are destroyed by hand, which frees the heap
    // buffers of long states. The block itself is freed only if this record allocated it.
    for (int i = 0; i < m_streamCount; ++i)
        m_streams[i].~cEntityStateStream();
    if (m_streams && m_ownsStreams)
        SFREE(m_streams);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cEntityStatesPool

cEntityStatesPool::~cEntityStatesPool()
{
    GUARD("cEntityStatesPool::~cEntityStatesPool");
    Clear();
    UNGUARD;
}

// Hands out a piece of whole lines. Free pieces are listed by their exact size, so a returned
// piece of 4 lines serves only another request for 4.
void* cEntityStatesPool::Take(int lines)
{
    GUARD("cEntityStatesPool::Take");
    if (size_t(lines) < m_free.size() && !m_free[size_t(lines)].empty())
    {
        void* piece = m_free[size_t(lines)].back();
        m_free[size_t(lines)].pop_back();
        return piece;
    }
    if (lines > m_left)
    {
        // A new block, aligned to a line; what was left of the last one stays unused.
        const int blockLines = std::max(lines, kBlockLines);
        void* raw = SMALLOC(size_t(blockLines) * kLine + kLine);
        m_blocks.push_back(raw);
        // Rounds up to the next line; the extra kLine bytes allocated above make room for the
        // shift. With kLine 64, an address ending in 0x1010 becomes 0x1040. The raw pointer is
        // what m_blocks keeps, because SFREE needs it.
        m_next = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + kLine - 1) & ~uintptr_t(kLine - 1));
        m_left = blockLines;
    }
    void* piece = m_next;
    m_next += size_t(lines) * kLine;
    m_left -= lines;
    return piece;
    UNGUARD;
}

cEntityAllStates* cEntityStatesPool::Make(cObjEntity* entity, cNetGameState* list)
{
    GUARD("cEntityStatesPool::Make");
    // The record takes the first line and the streams follow from the second, so an entity with 3
    // streams takes 4 lines.
    const int lines = 1 + cEntityAllStates::CountStreams(entity);
    uint8_t* piece = static_cast<uint8_t*>(Take(lines));
    return new (piece) cEntityAllStates(entity, list, reinterpret_cast<cEntityStateStream*>(piece + kLine));
    UNGUARD;
}

// Only for records this pool made. The memory goes to the free list of its size and is not
// released until Clear.
void cEntityStatesPool::Delete(cEntityAllStates* states)
{
    GUARD("cEntityStatesPool::Delete");
    if (!states)
        return;
    // Read before the destructor runs, since the count is gone with the record.
    const size_t lines = size_t(1 + states->m_streamCount);
    states->~cEntityAllStates();
    if (m_free.size() <= lines)
        m_free.resize(lines + 1);
    m_free[lines].push_back(states);
    UNGUARD;
}

// Releases the blocks without running the destructors of records inside them. Records must go
// through Delete first, or the heap buffers of their long states are lost, and no pointer to a
// record is valid afterwards.
void cEntityStatesPool::Clear()
{
    GUARD("cEntityStatesPool::Clear");
    for (void* raw : m_blocks)
        SFREE(raw);
    m_blocks.clear();
    m_free.clear();
    m_next = nullptr;
    m_left = 0;
    UNGUARD;
}

void cEntityAllStates::SetCurrentStateMask(int stateBit)
{
    // A stream exists only for a bit its class describes.
    for (int i = 0; i < m_streamCount; ++i)
        if (m_streams[i].m_stateBit == stateBit)
        {
            cEntityStateStream& stream = m_streams[i];
            stream.m_bytes.Empty();
            // Counted only at the first selection; choosing the same state again empties its bytes
            // but leaves m_liveReliable alone.
            if (!stream.m_live)
            {
                stream.m_live = 1;
                if (!(stream.m_flags & STATE_UNRELIABLE))
                    ++m_liveReliable;
            }
            m_current = &stream;
            return;
        }
}

cEntityStateStream* cEntityAllStates::FindStream(int stateBit) const
{
    for (int i = 0; i < m_streamCount; ++i)
        if (m_streams[i].m_stateBit == stateBit)
            return m_streams[i].m_live ? &m_streams[i] : nullptr;
    return nullptr;
}

int cEntityAllStates::WriteInt(int value)
{
    return Write(&value, 4);
}
int cEntityAllStates::WriteFloat(float value)
{
    return Write(&value, 4);
}
int cEntityAllStates::WriteString(const char* value)
{
    // The terminator is sent too, so "ab" takes 3 bytes; null is written as an empty string of 1
    // byte.
    return value ? Write(value, int(strlen(value)) + 1) : Write("", 1);
}
int cEntityAllStates::WriteByte(char value)
{
    return Write(&value, 1);
}
int cEntityAllStates::WriteBool(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    return Write(&byte, 1);
}
int cEntityAllStates::WriteShort(short value)
{
    return Write(&value, 2);
}
int cEntityAllStates::WriteShortu(unsigned short value)
{
    return Write(&value, 2);
}

void cEntityAllStates::SyncNetSegs()
{
    GUARD("cEntityAllStates::SyncNetSegs");
    // Every reliable state new to the connection (the usual frame once the last ones were
    // acknowledged): the entity's block goes in whole, where placing its states one by one
    // would put it.
    SyncStates(m_segList->AddNewBlock(this) != 0);
    UNGUARD;
}

// Offers every live stream to the list. An unreliable state is handed over at each call, a
// reliable one is added once and after that updated only when modified. With the reliable states
// already placed as a block, only the unreliable ones are left to do.
void cEntityAllStates::SyncStates(bool reliablePlaced)
{
    GUARD("cEntityAllStates::SyncStates");
    if (reliablePlaced && !m_unreliableCount)
        return;
    const bool placed = reliablePlaced;
    for (cEntityStateStream& stream : *this)
    {
        if (!stream.m_live)
            continue;
        const int bit = stream.m_stateBit;
        if (stream.m_flags & STATE_UNRELIABLE)
            m_segList->AddUnreliableState(bit, m_entity, &stream);
        else if (placed)
            continue;
        else if (!stream.m_pending)
        {
            // The flag changes only when the list accepts the state, so a refused one is tried
            // again at the next call; the update below works the same way.
            if (m_segList->AddState(bit, m_entity, &stream))
                stream.m_pending = 1;
        }
        else if (stream.m_modified)
        {
            if (m_segList->UpdateState(bit, m_entity, &stream))
                stream.m_modified = 0;
        }
    }
    UNGUARD;
}

void cEntityAllStates::ResetCounters(cNetSegment* segment)
{
    // Every stream the segment held: one left pending would point at a segment about to go.
    for (cEntityStateStream& stream : *this)
        if (stream.m_segment == segment)
        {
            stream.m_segment = nullptr;
            // With the flag at 0 the next SyncStates adds the state anew instead of updating it.
            stream.m_pending = 0;
        }
}

void mask(cEntityAllStates* states, int stateBit)
{
    if (states)
        states->SetCurrentStateMask(stateBit);
}

// The argument's type decides how many bytes are written: int and float 4, short 2, char 1. Among
// these overloads a bool is promoted to int and takes 4 bytes, where WriteBool writes 1. The
// result of the write is dropped in favour of chaining.
cEntityAllStates& operator<<(cEntityAllStates& states, int value)
{
    states.WriteInt(value);
    return states;
}
cEntityAllStates& operator<<(cEntityAllStates& states, float value)
{
    states.WriteFloat(value);
    return states;
}
cEntityAllStates& operator<<(cEntityAllStates& states, const char* value)
{
    states.WriteString(value);
    return states;
}
cEntityAllStates& operator<<(cEntityAllStates& states, char value)
{
    states.WriteByte(value);
    return states;
}
cEntityAllStates& operator<<(cEntityAllStates& states, short value)
{
    states.WriteShort(value);
    return states;
}
cEntityAllStates& operator<<(cEntityAllStates& states, unsigned short value)
{
    states.WriteShortu(value);
    return states;
}
