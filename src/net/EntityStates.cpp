#include "net/EntityStates.h"

#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "net/NetGameState.h"

#include <cstring>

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

int StateIndex(int stateBit)
{
    const uint32_t bits = uint32_t(stateBit);
    for (int i = 0; i < 32; ++i)
        if (bits & (1u << i))
            return i;
    return 0;
}

cEntityStateStream::cEntityStateStream(const char* name, int stateBit) : m_name(name ? name : ""), m_stateBit(stateBit)
{
}

int cEntityStateStream::Empty()
{
    m_bytes.Empty();
    return 1;
}

cEntityAllStates::cEntityAllStates(cObjEntity* entity, cNetGameState* list)
    : m_entityId(entity ? entity->m_id : -1), m_entity(entity), m_serial(entity ? entity->m_serial : 0),
      m_replicator(entity ? entity->GetReplicator() : nullptr), m_segList(list)
{
}

cEntityAllStates::~cEntityAllStates()
{
    GUARD("cEntityAllStates::~cEntityAllStates");
    for (auto& [bit, stream] : m_streams)
        SDELETE(stream);
    UNGUARD;
}

void cEntityAllStates::SetCurrentStateMask(int stateBit)
{
    GUARD("cEntityAllStates::SetCurrentStateMask");
    const tEntityStateDesc* desc = GetEntityState(m_entity, stateBit);
    if (!desc)
        return;
    auto found = m_streams.find(stateBit);
    if (found == m_streams.end())
        m_streams[stateBit] = SNEW cEntityStateStream(desc->m_name, stateBit);
    else
        found->second->Empty();
    m_currentBit = stateBit;
    UNGUARD;
}

cEntityStateStream* cEntityAllStates::GetStateStream()
{
    auto found = m_streams.find(m_currentBit);
    return found == m_streams.end() ? nullptr : found->second;
}

int cEntityAllStates::Write(const void* bytes, int count)
{
    cEntityStateStream* stream = GetStateStream();
    if (!stream)
        return 0;
    const int result = stream->m_bytes.Write(bytes, count);
    stream->m_modified = 1;
    return result;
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
    for (auto& [bit, stream] : m_streams)
    {
        const tEntityStateDesc* desc = GetEntityState(m_entity, bit);
        if (!desc)
            continue;
        if (desc->m_flags & STATE_UNRELIABLE)
            m_segList->AddUnreliableState(bit, m_entity, stream);
        else if (!stream->m_pending)
        {
            if (m_segList->AddState(bit, m_entity, stream))
                stream->m_pending = 1;
        }
        else if (stream->m_modified)
        {
            if (m_segList->UpdateState(bit, m_entity, stream))
                stream->m_modified = 0;
        }
    }
    UNGUARD;
}

void cEntityAllStates::ResetCounters(cNetSegment* segment)
{
    // Every stream the segment held: one left pending would point at a segment about to go.
    for (auto& [bit, stream] : m_streams)
        if (stream->m_segment == segment)
        {
            stream->m_segment = nullptr;
            stream->m_pending = 0;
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
