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

static_assert(sizeof(cEntityStateStream) == 64, "a stream is one cache line");

cStateBytes::~cStateBytes()
{
    GUARD("cStateBytes::~cStateBytes");
    if (m_data != m_inline)
        SFREE(m_data);
    UNGUARD;
}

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
        if (capacity < needed)
            capacity = needed;
        if (capacity > INT_MAX)
            capacity = INT_MAX;
        uint8_t* grown;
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

cEntityAllStates::cEntityAllStates(cObjEntity* entity, cNetGameState* list)
    : m_entityId(entity ? entity->m_id : -1), m_serial(entity ? entity->m_serial : 0), m_entity(entity),
      m_segList(list), m_replicator(entity ? entity->GetReplicator() : nullptr)
{
    GUARD("cEntityAllStates::cEntityAllStates");
    const tEntityStateDesc* table = entity ? entity->GetStateTable() : nullptr;
    const int count = table ? entity->GetStateCount() : 0;
    if (count <= 0)
        return;
    // One stream per distinct bit, described by the first entry that names it (as a look-up
    // by bit finds it), in ascending bit order.
    std::vector<const tEntityStateDesc*> descs;
    descs.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        bool seen = false;
        for (const tEntityStateDesc* desc : descs)
            seen = seen || desc->m_stateBit == table[i].m_stateBit;
        if (!seen)
            descs.push_back(&table[i]);
    }
    std::stable_sort(descs.begin(), descs.end(),
                     [](const tEntityStateDesc* a, const tEntityStateDesc* b) { return a->m_stateBit < b->m_stateBit; });
    // One block for all of them, made in place.
    m_streams = static_cast<cEntityStateStream*>(SMALLOC(sizeof(cEntityStateStream) * descs.size()));
    m_streamCount = int(descs.size());
    for (int i = 0; i < m_streamCount; ++i)
    {
        new (&m_streams[i]) cEntityStateStream();
        m_streams[i].m_stateBit = descs[size_t(i)]->m_stateBit;
        m_streams[i].m_desc = descs[size_t(i)];
        m_streams[i].m_name = descs[size_t(i)]->m_name ? descs[size_t(i)]->m_name : "";
        m_unreliableCount += (descs[size_t(i)]->m_flags & STATE_UNRELIABLE) ? 1 : 0;
    }
    // State i of the block finds the segment longer by the head and the states before it.
    m_shape.m_fixed = true;
    m_shape.m_bytes = 4;
    m_shape.m_shortest = INT_MAX;
    for (const tEntityStateDesc* desc : descs)
    {
        if (desc->m_flags & STATE_UNRELIABLE)
            continue;
        ++m_reliableCount;
        if ((desc->m_flags & STATE_VARIABLE_SIZE) || desc->m_size < 0 || 7 + 4 + 1 + desc->m_size >= 0x8000)
            m_shape.m_fixed = false;
        else
        {
            const int before = m_reliableCount == 1 ? 0 : m_shape.m_bytes;
            m_shape.m_fits = std::max(m_shape.m_fits, before + desc->m_size);
            m_shape.m_shortest = std::min(m_shape.m_shortest, desc->m_size);
            m_shape.m_bytes += 1 + desc->m_size;
        }
    }
    if (m_reliableCount == 0 || m_reliableCount > 255 || m_shape.m_bytes >= 0x8000)
        m_shape.m_fixed = false;
    UNGUARD;
}

cEntityAllStates::~cEntityAllStates()
{
    GUARD("cEntityAllStates::~cEntityAllStates");
    for (int i = 0; i < m_streamCount; ++i)
        m_streams[i].~cEntityStateStream();
    if (m_streams)
        SFREE(m_streams);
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
            if (!stream.m_live)
            {
                stream.m_live = 1;
                m_liveReliable += (stream.m_desc->m_flags & STATE_UNRELIABLE) ? 0 : 1;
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
        if (stream.m_desc->m_flags & STATE_UNRELIABLE)
            m_segList->AddUnreliableState(bit, m_entity, &stream);
        else if (placed)
            continue;
        else if (!stream.m_pending)
        {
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
            stream.m_pending = 0;
        }
}

void mask(cEntityAllStates* states, int stateBit)
{
    if (states)
        states->SetCurrentStateMask(stateBit);
}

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
