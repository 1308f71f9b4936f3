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
#include <map>
#include <string>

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
int StateIndex(int stateBit);

// The bytes of one state of one entity.
class cEntityStateStream
{
public:
    cEntityStateStream(const char* name, int stateBit);
    virtual ~cEntityStateStream() = default;
    cEntityStateStream(const cEntityStateStream&) = delete;
    cEntityStateStream& operator=(const cEntityStateStream&) = delete;
    int Empty();

    cByteStream m_bytes{0x8000, 0};
    int m_modified = 0;
    std::string m_name;
    int m_stateBit;
    cNetSegment* m_segment = nullptr; // the unacknowledged reliable segment holding it
    int m_pending = 0;
};

class cEntityAllStates
{
public:
    cEntityAllStates(cObjEntity* entity, cNetGameState* list);
    virtual ~cEntityAllStates();
    cEntityAllStates(const cEntityAllStates&) = delete;
    cEntityAllStates& operator=(const cEntityAllStates&) = delete;

    // Selects (and empties, or creates) the stream of a state the class describes; a bit the
    // class does not describe changes nothing.
    void SetCurrentStateMask(int stateBit);
    cEntityStateStream* GetStateStream();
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
    // The segment was acknowledged: every stream it held is no longer pending.
    void ResetCounters(cNetSegment* segment);

    int m_entityId;
    cObjEntity* m_entity; // not owned; valid while the slot holds the same serial
    int m_serial;
    // The entity's class, kept so the record can be described after its entity has gone.
    cEntityReplicator* m_replicator;
    std::map<int, cEntityStateStream*> m_streams; // by state bit, owned
    int m_currentBit = -1;
    cNetGameState* m_segList;

private:
    int Write(const void* bytes, int count);
};

// The free form of SetCurrentStateMask.
void mask(cEntityAllStates* states, int stateBit);

cEntityAllStates& operator<<(cEntityAllStates& states, int value);
cEntityAllStates& operator<<(cEntityAllStates& states, float value);
cEntityAllStates& operator<<(cEntityAllStates& states, const char* value);
cEntityAllStates& operator<<(cEntityAllStates& states, char value);
cEntityAllStates& operator<<(cEntityAllStates& states, short value);
cEntityAllStates& operator<<(cEntityAllStates& states, unsigned short value);
