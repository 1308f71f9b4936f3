// The entity-replication half of cNetGameState and cNetSegment: placing states into per-entity
// blocks of reliable segments, the one-shot records, and the five record parsers.
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "net/NetGameState.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

static_assert(cNetGameState::kStateTableSize == cObjManager::kSlots, "a record table entry for every slot");

namespace
{
uint16_t GetU16(const uint8_t* at)
{
    return uint16_t(at[0] | (at[1] << 8));
}

void PutU16(uint8_t* at, int value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

// A state's few bytes, copied without a call.
inline void CopySmall(uint8_t* to, const uint8_t* from, int count)
{
    if (count >= 8 && count <= 16)
    {
        uint64_t head, tail;
        memcpy(&head, from, 8);
        memcpy(&tail, from + count - 8, 8);
        memcpy(to, &head, 8);
        memcpy(to + count - 8, &tail, 8);
    }
    else if (count >= 4 && count < 8)
    {
        uint32_t head, tail;
        memcpy(&head, from, 4);
        memcpy(&tail, from + count - 4, 4);
        memcpy(to, &head, 4);
        memcpy(to + count - 4, &tail, 4);
    }
    else if (count > 0)
        memcpy(to, from, size_t(count));
}

// A segment may take more bytes while it has never been sent and stays below 0x8000.
bool CanTake(const cNetSegment& segment, int bytes)
{
    return segment.m_sendCount < 1 && !segment.m_closed && segment.m_buffer.GetLength() + bytes < kMaxCustomMessage;
}
}

// ---------------------------------------------------------------------------------------------
// cNetSegment

void cNetSegment::WriteCount(const tBlock& block)
{
    m_buffer.GetData()[block.m_offset + 3] = uint8_t(block.m_count);
}

int cNetSegment::AddClass(cObjEntity* entity)
{
    GUARD("cNetSegment::AddClass");
    if (HasEntity(entity->m_id))
        return 0;
    uint8_t head[4] = {1, 0, 0, 0};
    PutU16(head + 1, entity->m_id);
    const int offset = m_buffer.GetLength();
    Append(head, 4);
    m_blocks[entity->m_id] = {offset, 0, 4, 0};
    UpdateSegment();
    return 1;
    UNGUARD;
}

int cNetSegment::AddState(cObjEntity* entity, cEntityStateStream* stream, int stateBit)
{
    GUARD("cNetSegment::AddState");
    auto found = m_blocks.find(entity->m_id);
    if (found == m_blocks.end())
        return 0;
    tBlock& block = found->second;
    // Appending is for a block that ends the segment; one with anything behind it (another
    // block, a one-shot record) takes the state by insertion.
    if (block.m_offset + block.m_length != m_buffer.GetLength())
        return InsertState(entity, stream, stateBit);
    const uint8_t index = uint8_t(StateIndex(stateBit));
    Append(&index, 1);
    const int length = stream->m_bytes.GetLength();
    if (length > 0)
        Append(stream->m_bytes.GetBuffer(), length);
    stream->m_segment = this;
    block.m_mask |= stateBit;
    block.m_length += length + 1;
    ++block.m_count;
    WriteCount(block);
    UpdateSegment();
    return 1;
    UNGUARD;
}

int cNetSegment::AddBlock(int entityId, cEntityStateStream* const* streams, int count)
{
    GUARD("cNetSegment::AddBlock");
    if (count <= 0 || count > 255 || HasEntity(entityId))
        return 0;
    int bytes = 4;
    for (int i = 0; i < count; ++i)
        bytes += 1 + streams[i]->m_bytes.GetLength();
    const int offset = m_buffer.GetLength();
    if (!m_buffer.ResizeBuffer(bytes))
        return 0;
    uint8_t* out = m_buffer.GetData() + offset;
    out[0] = 1;
    PutU16(out + 1, entityId);
    out[3] = uint8_t(count);
    out += 4;
    int mask = 0;
    for (int i = 0; i < count; ++i)
    {
        cEntityStateStream* stream = streams[i];
        const int length = stream->m_bytes.GetLength();
        *out++ = uint8_t(StateIndex(stream->m_stateBit));
        CopySmall(out, stream->m_bytes.GetBuffer(), length);
        out += length;
        mask |= stream->m_stateBit;
        stream->m_segment = this;
    }
    m_blocks.Add(entityId, {offset, mask, bytes, count});
    UpdateSegment();
    return 1;
    UNGUARD;
}

int cNetSegment::InsertState(cObjEntity* entity, cEntityStateStream* stream, int stateBit)
{
    GUARD("cNetSegment::InsertState");
    auto found = m_blocks.find(entity->m_id);
    if (found == m_blocks.end())
    {
        LogPrintf(LOG_NET, "InsertState: Trying to insert a state (%08x) of an unknown entity %d\n", unsigned(stateBit),
                  entity->m_id);
        return 0;
    }
    tBlock& block = found->second;
    if (block.m_mask & stateBit)
    {
        LogPrintf(LOG_NET, "InsertState: This state (%08x) already exists !\n", unsigned(stateBit));
        return 0;
    }
    const int at = block.m_offset + block.m_length;
    const int length = stream->m_bytes.GetLength();
    const uint8_t index = uint8_t(StateIndex(stateBit));
    m_buffer.Insert(at, &index, 1);
    if (length > 0)
        m_buffer.Insert(at + 1, stream->m_bytes.GetBuffer(), length);
    stream->m_segment = this;
    const int moved = length + 1;
    // A block that ends the segment has nothing behind it to move: the common case of an
    // entity's states placed one after another costs no walk over every block.
    if (at < m_buffer.GetLength() - moved)
    {
        for (auto& [id, other] : m_blocks)
            if (id != entity->m_id && other.m_offset > block.m_offset)
                other.m_offset += moved;
        for (tOneShot& record : m_oneShots)
            if (record.m_offset > block.m_offset)
                record.m_offset += moved;
    }
    block.m_mask |= stateBit;
    block.m_length += moved;
    ++block.m_count;
    WriteCount(block);
    UpdateSegment();
    return 1;
    UNGUARD;
}

int cNetSegment::AddNewEntity(int classId, int slot, int flag)
{
    GUARD("cNetSegment::AddNewEntity");
    uint8_t record[6] = {2, 0, 0, 0, 0, uint8_t(flag)};
    PutU16(record + 1, classId);
    PutU16(record + 3, slot);
    m_oneShots.push_back({m_buffer.GetLength(), 6});
    Append(record, 6);
    UpdateSegment();
    return 1;
    UNGUARD;
}

int cNetSegment::AddNewEntityGroup(int firstSlot, int count, int classId)
{
    GUARD("cNetSegment::AddNewEntityGroup");
    uint8_t record[7] = {6};
    PutU16(record + 1, classId);
    PutU16(record + 3, firstSlot);
    PutU16(record + 5, count);
    m_oneShots.push_back({m_buffer.GetLength(), 7});
    Append(record, 7);
    UpdateSegment();
    return 1;
    UNGUARD;
}

int cNetSegment::AddNewEntityRequest(int classId)
{
    GUARD("cNetSegment::AddNewEntityRequest");
    uint8_t record[3] = {3};
    PutU16(record + 1, classId);
    m_oneShots.push_back({m_buffer.GetLength(), 3});
    Append(record, 3);
    UpdateSegment();
    return 1;
    UNGUARD;
}

int cNetSegment::RemoveEntity(int slot)
{
    GUARD("cNetSegment::RemoveEntity");
    uint8_t record[3] = {5};
    PutU16(record + 1, slot);
    Append(record, 3);
    UpdateSegment();
    return 1;
    UNGUARD;
}

void cNetSegment::Cleanup()
{
    GUARD("cNetSegment::Cleanup");
    for (auto record = m_oneShots.rbegin(); record != m_oneShots.rend(); ++record)
    {
        m_buffer.Remove(record->m_offset, record->m_size);
        for (auto& [id, block] : m_blocks)
            if (block.m_offset > record->m_offset)
                block.m_offset -= record->m_size;
    }
    m_oneShots.clear();
    UpdateSegment();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cNetGameState: placing states.

cEntityAllStates*& cNetGameState::OtherStatesOf(int entityId)
{
    if (entityId >= 0 && entityId < kStateTableSize)
    {
        if (m_slotStates.empty())
            m_slotStates.assign(kStateTableSize, nullptr);
        return m_slotStates[size_t(entityId)];
    }
    return m_otherStates[entityId];
}

cEntityAllStates* cNetGameState::FindStates(int entityId)
{
    if (entityId >= 0 && entityId < kStateTableSize)
        return m_slotStates.empty() ? nullptr : m_slotStates[size_t(entityId)];
    auto found = m_otherStates.find(entityId);
    return found == m_otherStates.end() ? nullptr : found->second;
}

int cNetGameState::UpdateObjectState(cObjEntity* entity)
{
    GUARD("cNetGameState::UpdateObjectState");
    const int role = entity->m_creationKind;
    if (role != 2 && role != 3 && role != 4)
        return 1;
    const int id = entity->m_id;
    cEntityAllStates*& states = StatesOf(id);
    // A record left by an entity that has since gone from the slot is not this entity's.
    if (states && (states->m_serial != entity->m_serial || states->m_entity != entity))
    {
        m_statesPool.Delete(states);
        states = nullptr;
    }
    if (!states)
    {
        states = m_statesPool.Make(entity, this);
        m_hasStates = true;
    }
    const int changed = entity->WriteStates(states);
    if (changed)
    {
        if (PlaceWholeBlock(states))
        {
            if (states->m_unreliableCount)
                states->SyncStates(true);
        }
        else
            states->SyncNetSegs();
    }
    return changed;
    UNGUARD;
}

int cNetGameState::AddState(int stateBit, cObjEntity* entity, cEntityStateStream* stream)
{
    GUARD("cNetGameState::AddState");
    ForgetFill();
    const tEntityStateDesc* desc = GetEntityState(entity, stateBit);
    if (!desc)
        return 0;
    const int length = stream->m_bytes.GetLength();
    const bool variable = (desc->m_flags & STATE_VARIABLE_SIZE) != 0;
    // The receiver steps over a fixed state by its described size: any other length would
    // shift every state after it.
    if (!variable && length != desc->m_size)
    {
        LogPrintf(LOG_NET, "AddState: state %s of %d bytes, its class says %d\n", desc->m_name, length, desc->m_size);
        return 0;
    }
    if (7 + 4 + 1 + length >= kMaxCustomMessage)
    {
        LogPrintf(LOG_NET, "AddState: state %s of %d bytes does not fit a segment\n", desc->m_name, length);
        return 0;
    }
    if (!variable)
    {
        cNetSegment* fit = nullptr;
        for (cNetSegment& segment : m_reliable)
        {
            if (!CanTake(segment, length))
                continue;
            if (segment.HasEntity(entity->m_id))
                return segment.InsertState(entity, stream, stateBit);
            if (!fit)
                fit = &segment;
        }
        if (fit)
        {
            fit->AddClass(entity);
            return fit->AddState(entity, stream, stateBit);
        }
    }
    cNetSegment* segment = NewSegment();
    if (!segment)
        return 0;
    segment->AddClass(entity);
    const int result = segment->AddState(entity, stream, stateBit);
    if (variable)
        segment->m_closed = true;
    return result;
    UNGUARD;
}

bool cNetGameState::PlaceWholeBlock(cEntityAllStates* states)
{
    // The usual case, without a walk or a pass over the states before writing them: the
    // record's states all selected, of their classes' sizes, none pending, and the block going
    // into the last segment as a whole.
    const cEntityAllStates::tBlockShape& shape = states->m_shape;
    const int id = states->m_entityId;
    // (No fill is kept while whole blocks are off.)
    if (!m_fill || shape.m_bytes <= 0 || states->m_liveReliable != states->m_reliableCount ||
        id <= m_otherMaxId || shape.m_shortest <= m_otherRoom)
        return false;
    cNetSegment* target = m_fill;
    const int offset = m_fillEnd;
    if (target->HasEntity(id) || offset + shape.m_fits >= kMaxCustomMessage)
        return false;
    cMemBuffer& buffer = target->m_buffer;
    if (offset + shape.m_bytes > buffer.GetLength())
    {
        // Room for this block and the next few, taken back when the fill is let go.
        const int more = std::max(int(shape.m_bytes), std::min(kFillReserve, kMaxCustomMessage - offset));
        if (!buffer.ResizeBuffer(offset + more - buffer.GetLength()))
            return false;
    }
    uint8_t* out = buffer.GetData() + offset;
    out[0] = 1;
    PutU16(out + 1, id);
    out[3] = uint8_t(states->m_reliableCount);
    out += 4;
    int mask = 0;
    for (cEntityStateStream& stream : *states)
    {
        if (stream.m_flags & STATE_UNRELIABLE)
            continue;
        const int length = stream.m_bytes.GetLength();
        if (stream.m_pending || length != stream.m_size)
        {
            // Taken back (the bytes written lie past the fill's end): the states go the long
            // way.
            for (cEntityStateStream* placed = states->begin(); placed != &stream; ++placed)
                if (!(placed->m_flags & STATE_UNRELIABLE))
                {
                    placed->m_segment = nullptr;
                    placed->m_pending = 0;
                }
            return false;
        }
        *out++ = uint8_t(StateIndex(stream.m_stateBit));
        CopySmall(out, stream.m_bytes.GetBuffer(), length);
        out += length;
        mask |= stream.m_stateBit;
        stream.m_segment = target;
        stream.m_pending = 1;
    }
    target->m_blocks.Add(id, {offset, mask, shape.m_bytes, states->m_reliableCount});
    m_fillEnd = offset + shape.m_bytes;
    return true;
}

void cNetGameState::LetFillGo()
{
    // The reserved bytes behind the last block go, and the header counts the blocks.
    cMemBuffer& buffer = m_fill->m_buffer;
    if (buffer.GetLength() > m_fillEnd)
        buffer.Remove(m_fillEnd, buffer.GetLength() - m_fillEnd);
    m_fill->UpdateSegment();
    m_fill = nullptr;
}

bool cNetGameState::FindBlockTarget(int entityId, int shortest, cNetSegment** target)
{
    // Segments before the last one, and the last one, as the cache of where blocks go needs
    // them: the most room one could still give a state, the highest entity id in it.
    int room[2] = {-1, -1};
    int maxId[2] = {INT_MIN, INT_MIN};
    *target = nullptr;
    const cNetSegment* last = m_reliable.empty() ? nullptr : &m_reliable.back();
    for (cNetSegment& segment : m_reliable)
    {
        if (segment.m_sendCount >= 1 || segment.m_closed)
            continue;
        if (segment.HasEntity(entityId))
            return false;
        const int length = segment.m_buffer.GetLength();
        if (!*target && length + shortest < kMaxCustomMessage)
            *target = &segment;
        const int side = &segment == last ? 1 : 0;
        room[side] = std::max(room[side], kMaxCustomMessage - 1 - length);
        if (segment.m_blocks.size() > 0)
            maxId[side] = std::max(maxId[side], std::prev(segment.m_blocks.end())->first);
    }
    // The block will go into the last segment, or into a new one behind it: either way, every
    // segment before it is known now.
    if (*target && *target != last)
        return true;
    m_otherRoom = *target ? room[0] : std::max(room[0], room[1]);
    m_otherMaxId = *target ? maxId[0] : std::max(maxId[0], maxId[1]);
    return true;
}

int cNetGameState::AddNewBlock(cEntityAllStates* states)
{
    GUARD("cNetGameState::AddNewBlock");
    if (!m_channel || !m_wholeBlocks)
        return 0;
    if (PlaceWholeBlock(states))
        return 1;
    // The reliable states in bit order, as SyncNetSegs takes them. Anything AddState would
    // refuse or treat apart (a pending state, a variable or misdescribed size) is left to it.
    constexpr int kMost = 32;
    cEntityStateStream* streams[kMost];
    int count = 0;
    int shortest = kMaxCustomMessage;
    for (cEntityStateStream& stream : *states)
    {
        if (!stream.m_live || (stream.m_flags & STATE_UNRELIABLE))
            continue;
        const int length = stream.m_bytes.GetLength();
        if (stream.m_pending || (stream.m_flags & STATE_VARIABLE_SIZE) || length != stream.m_size ||
            7 + 4 + 1 + length >= kMaxCustomMessage || count == kMost)
            return 0;
        streams[count++] = &stream;
        shortest = std::min(shortest, length);
    }
    if (count == 0)
        return 0;
    // One by one, a state goes into the first open segment that can take it, or into one that
    // already holds the entity: with no block of the entity anywhere and every segment before
    // the first that can take the shortest state too full for any, all of them go into that
    // segment's new block as long as each still fits there (a new segment when there is none).
    ForgetFill();
    const int id = states->m_entityId;
    cNetSegment* target;
    if (!FindBlockTarget(id, shortest, &target))
        return 0;
    int length = target ? target->m_buffer.GetLength() : 7;
    for (int i = 0; i < count; ++i)
    {
        const int bytes = streams[i]->m_bytes.GetLength();
        if ((target || i > 0) && length + bytes >= kMaxCustomMessage)
            return 0;
        length += (i == 0 ? 4 : 0) + 1 + bytes;
    }
    if (!target)
        target = NewSegment();
    if (!target || !target->AddBlock(id, streams, count))
        return 0;
    for (int i = 0; i < count; ++i)
        streams[i]->m_pending = 1;
    // Blocks go on into the last segment while nothing else touches the queue.
    if (target == &m_reliable.back())
    {
        m_fill = target;
        m_fillEnd = target->m_buffer.GetLength();
    }
    return 1;
    UNGUARD;
}

int cNetGameState::UpdateState(int stateBit, cObjEntity* entity, cEntityStateStream* stream)
{
    GUARD("cNetGameState::UpdateState");
    cNetSegment* segment = stream->m_segment;
    if (!segment)
        return 0;
    if (segment->m_sendCount > 0)
        return AddState(stateBit, entity, stream);
    auto found = segment->m_blocks.find(entity->m_id);
    if (found == segment->m_blocks.end())
        return 0;
    const cNetSegment::tBlock& block = found->second;
    const uint8_t* bytes = segment->m_buffer.GetData();
    const int end = block.m_offset + block.m_length;
    for (int at = block.m_offset + 4; at < end;)
    {
        const int index = bytes[at];
        const int bit = index <= 31 ? int(1u << index) : 0;
        const tEntityStateDesc* desc = bit ? GetEntityState(entity, bit) : nullptr;
        if (!desc)
            return 0;
        const int size = (desc->m_flags & STATE_VARIABLE_SIZE) ? end - at - 1 : desc->m_size;
        if (bit == stateBit)
        {
            // Overwritten in place only when the bytes keep their length.
            if (size != stream->m_bytes.GetLength())
                return AddState(stateBit, entity, stream);
            if (size > 0)
                segment->m_buffer.Set(at + 1, stream->m_bytes.GetBuffer(), size);
            break;
        }
        at += size + 1;
    }
    return 1;
    UNGUARD;
}

cNetSegment* cNetGameState::OneShotSegment()
{
    if (!m_channel)
        return nullptr;
    cNetSegment* last = Last();
    if (last && last->m_sendCount < 1 && !last->m_closed && last->m_buffer.GetLength() <= 0x7FFF - 7)
        return last;
    return NewSegment();
}

int cNetGameState::AddNewEntity(int classId, int slot, int flag)
{
    GUARD("cNetGameState::AddNewEntity");
    cNetSegment* segment = OneShotSegment();
    return segment ? segment->AddNewEntity(classId, slot, flag) : 0;
    UNGUARD;
}

int cNetGameState::AddNewEntityGroup(int firstSlot, int count, int classId)
{
    GUARD("cNetGameState::AddNewEntityGroup");
    cNetSegment* segment = OneShotSegment();
    return segment ? segment->AddNewEntityGroup(firstSlot, count, classId) : 0;
    UNGUARD;
}

int cNetGameState::AddNewEntity(cObjEntity* entity, int flag)
{
    GUARD("cNetGameState::AddNewEntity");
    return AddNewEntity(entity->GetReplicator()->m_classId, entity->m_id, flag);
    UNGUARD;
}

int cNetGameState::RemoveEntity(cObjEntity* entity)
{
    GUARD("cNetGameState::RemoveEntity");
    cNetSegment* segment = OneShotSegment();
    return segment ? segment->RemoveEntity(entity->m_id) : 0;
    UNGUARD;
}

int cNetGameState::AddNewEntityRequest(int classId)
{
    GUARD("cNetGameState::AddNewEntityRequest");
    cNetSegment* segment = OneShotSegment();
    return segment ? segment->AddNewEntityRequest(classId) : 0;
    UNGUARD;
}

void cNetGameState::DumpState()
{
    GUARD("cNetGameState::DumpState");
    std::vector<std::pair<int, const cEntityAllStates*>> records;
    for (size_t id = 0; id < m_slotStates.size(); ++id)
        if (m_slotStates[id])
            records.push_back({int(id), m_slotStates[id]});
    for (auto& [id, states] : m_otherStates)
        records.push_back({id, states});
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [id, states] : records)
    {
        // The entity itself may have gone since its last update: only its class is read.
        const cEntityReplicator* replicator = states->m_replicator;
        printf("%d %s %s\n", id, replicator ? replicator->m_className : "", replicator ? replicator->m_scriptName : "");
        for (const cEntityStateStream& stream : *states)
            if (stream.m_live)
                printf("State: %s (%08x) size: %d  modified=%s\n", stream.m_name, unsigned(stream.m_stateBit),
                       stream.m_bytes.GetLength(), stream.m_modified ? "yes" : "no");
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cNetGameState: the record parsers. Each gets the bytes after the record's type byte and how
// many there are; it answers how many it took, or -1 (counted) to end the payload's walk.

int cNetGameState::ParseStateUpdate(cObjManager* manager, const uint8_t* record, int available)
{
    GUARD("cNetGameState::ParseStateUpdate");
    if (available < 3)
        return Fail(PARSE_TRUNCATED);
    const int id = GetU16(record);
    const int states = record[2];
    cObjEntity* entity = id < cObjManager::kSlots ? manager->GetEntity(id) : nullptr;
    if (!entity)
        return Fail(PARSE_BAD_ENTITY);
    // A client may write only into the entities it asked for.
    if (manager->IsServer() && !(entity->m_creationKind == 4 && entity->m_netId == m_connectionId))
        return Fail(PARSE_REFUSED);
    int at = 3;
    for (int i = 0; i < states; ++i)
    {
        if (at >= available)
            return Fail(PARSE_TRUNCATED);
        const int index = record[at];
        if (index > 31)
            return Fail(PARSE_BAD_STATE);
        const int bit = int(1u << index);
        const tEntityStateDesc* desc = GetEntityState(entity, bit);
        if (!desc)
            return Fail(PARSE_BAD_STATE);
        const bool variable = (desc->m_flags & STATE_VARIABLE_SIZE) != 0;
        const int size = variable ? available - at - 1 : desc->m_size;
        if (size < 0 || at + 1 + size > available)
            return Fail(PARSE_TRUNCATED);
        // The entity reads exactly its state's bytes.
        cByteStream stream(0, 0);
        stream.SetBuf(record + at + 1, size);
        entity->ReadState(&stream, bit);
        at += 1 + size;
        if (variable)
            break;
    }
    return at;
    UNGUARD;
}

int cNetGameState::ParseNewEntity(cObjManager* manager, const uint8_t* record, int available)
{
    GUARD("cNetGameState::ParseNewEntity");
    if (available < 5)
        return Fail(PARSE_TRUNCATED);
    if (manager->IsServer())
        return Fail(PARSE_REFUSED);
    const int classId = GetU16(record);
    const int slot = GetU16(record + 2);
    if (slot >= cObjManager::kSlots)
        return Fail(PARSE_BAD_ENTITY);
    if (cObjEntity* entity = manager->CreateEntity(classId, record[4] ? 4 : 3))
        manager->Set(slot, entity);
    return 5;
    UNGUARD;
}

int cNetGameState::ParseNewEntityRequest(cObjManager* manager, const uint8_t* record, int available)
{
    GUARD("cNetGameState::ParseNewEntityRequest");
    if (available < 2)
        return Fail(PARSE_TRUNCATED);
    const int classId = GetU16(record);
    if (manager->IsServer())
    {
        int live = 0;
        for (int i = 0; i < manager->m_nEntities; ++i)
            if (cObjEntity* e = manager->GetEntity(i))
                live += e->m_creationKind == 4 && e->m_netId == m_connectionId;
        if (live >= kMaxRequestedEntities)
            return Fail(PARSE_REQUEST_LIMIT);
    }
    if (cObjEntity* entity = manager->CreateEntity(classId, 4, m_connectionId))
        if (manager->AddEntity(entity) < 0)
            entity->Release(); // a full table: nobody would own it
    return 2;
    UNGUARD;
}

int cNetGameState::ParseRemoveEntity(cObjManager* manager, const uint8_t* record, int available)
{
    GUARD("cNetGameState::ParseRemoveEntity");
    if (available < 2)
        return Fail(PARSE_TRUNCATED);
    if (manager->IsServer())
        return Fail(PARSE_REFUSED);
    const int slot = GetU16(record);
    if (slot >= cObjManager::kSlots)
        return Fail(PARSE_BAD_ENTITY);
    manager->RemoveEntity1(slot, 1);
    return 2;
    UNGUARD;
}

int cNetGameState::ParseNewEntityGroup(cObjManager* manager, const uint8_t* record, int available)
{
    GUARD("cNetGameState::ParseNewEntityGroup");
    if (available < 6)
        return Fail(PARSE_TRUNCATED);
    if (manager->IsServer())
        return Fail(PARSE_REFUSED);
    const int classId = GetU16(record);
    const int first = GetU16(record + 2);
    const int count = GetU16(record + 4);
    if (count > 0 && first + count - 1 >= cObjManager::kSlots)
        return Fail(PARSE_BAD_ENTITY);
    if (cObjManager::GetReplicatorByClassId(classId))
        for (int i = 0; i < count; ++i)
            if (cObjEntity* entity = manager->CreateEntity(classId, 3))
                manager->Set(first + i, entity);
    return 6;
    UNGUARD;
}
