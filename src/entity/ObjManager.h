#pragma once
// cObjManager: keeps one world's entities in numbered slots.
//
// 1024 entity slots and 1024 temporary slots; an entity's id is its slot, which the network code
// uses to address the same entity on the other side. Freed slots are reused only after all 1024
// have been handed out since the last DeleteAllObjects, and serials are never reused, so an
// (id, serial) pair names one entity for the manager's life. The manager owns one reference to
// each entity it stores. It also creates entities from the class registry by id or script name.
// The network client and server managers derive from it. Main thread only.

#include <cstdint>
#include <cstdio>

class cEntityReplicator;
class cObjEntity;
class cPhysManager;

class cObjManager
{
public:
    static constexpr int kSlots = 1024;

    cObjManager();
    virtual ~cObjManager();

    cObjManager(const cObjManager&) = delete;
    cObjManager& operator=(const cObjManager&) = delete;

    // ---- virtual operations, in slot order (the destructor above is the first) ----
    // Removes and releases every entity and temporary entity; both counts become 0.
    virtual void DeleteAllObjects();
    // CreateEntity by name, then AddEntity: the new slot, or -1.
    virtual int CreateAndAddByName(const char* scriptName, int creationKind);
    // CreateEntity by class id, then AddEntity: the new slot, or -1.
    virtual int CreateAndAddById(int classId, int creationKind);
    // Stores the entity: the slot, or -1 for null or a full manager.
    virtual int AddEntity(cObjEntity* entity);
    // As AddEntity on the temporary slots; the entity's creation kind becomes 1.
    virtual int AddTempEntity(cObjEntity* entity);
    virtual int IsServer();
    virtual int GetConnectionCount();
    // Milliseconds since the process started.
    virtual float GetTime();
    // Removes the entity when it still stands in its slot.
    virtual int RemoveEntity2(cObjEntity* entity, int release);
    virtual int RemoveEntity1(int index, int release);
    // Always releases.
    virtual int RemoveTempEntity2(cObjEntity* entity, int unused);
    virtual int RemoveTempEntity1(int index, int release);

    // ---- creation ----
    cObjEntity* CreateEntity(int classId, int creationKind);
    cObjEntity* CreateEntity(int classId, int creationKind, int netId);
    cObjEntity* CreateEntity(const char* scriptName, int creationKind);

    // Puts an entity into a chosen slot, displacing (and releasing) what stood there.
    void Set(int index, cObjEntity* entity);
    // The first slot from the start entity's own (or 0) whose entity has the target name, letter
    // case ignored; -1 when none.
    int GetEntityByTargetName(const char* name, cObjEntity* start);

    void DumpEntities();
    void DumpTempEntities();
    void DumpClasses();
    // Writes the class-definition script.
    void DumpClassesKeys(FILE* file);

    // The entity in a slot; null outside 0 to the used count - 1 or for an empty slot.
    cObjEntity* GetEntity(int index) const
    {
        return (index >= 0 && index < m_nEntities) ? m_entities[index] : nullptr;
    }
    cObjEntity* GetTempEntity(int index) const
    {
        return (index >= 0 && index < m_nTempEntities) ? m_tempEntities[index] : nullptr;
    }

    // ---- the class registry ----
    static int AddReplicator(cEntityReplicator* replicator);
    static int GetClassIdByName(const char* scriptName);
    static cEntityReplicator* GetReplicatorByClassId(int classId);

    // ---- fields ----
    cObjEntity** m_entities;
    int32_t m_nEntities; // one more than the highest slot filled since DeleteAllObjects
    int32_t m_maxEntities;
    int32_t m_nextSerial;
    cObjEntity** m_tempEntities;
    int32_t m_nTempEntities;
    int32_t m_maxTempEntities;
    cPhysManager* m_physWorld; // not owned; resolves physics references when loading

private:
    int AddToSlots(cObjEntity** slots, int32_t& used, int32_t capacity, cObjEntity* entity);
};

// "-buildai": writes the class-definition script into the named file ("ai.lua") through a bare
// manager. 0 when the file cannot be opened.
int WriteClassDefinitionScript(const char* fileName);
