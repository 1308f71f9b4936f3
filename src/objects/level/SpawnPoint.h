#pragma once
// cObjSpawnPoint ("info_spawn_point"): a place and a facing where the server puts players and
// bots when they enter the game or respawn; its "team" says who may use it (3 all, 0 SpecOps,
// 1 Tango). Two classes derive from it and are never taken by the server's search, which takes
// only the exact class: cObjInfoAgentSpawn ("info_agent_spawn"), a place for agents placed
// through the menus, and cObjInfoDescription ("info_menu_description"), a point carrying a text
// for the menus. All three are point entities made by the level's entity script and never
// updated. Main thread only.

#include "entity/ObjEntity.h"

class cObjSpawnPoint : public cObjEntity
{
public:
    cObjSpawnPoint();
    ~cObjSpawnPoint() override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Precache() override;
    void Spawn() override;

    int GetTeam() const { return m_nTeam; }

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    int32_t m_nTeam; // "team"
};

class cObjInfoAgentSpawn : public cObjSpawnPoint
{
public:
    cObjInfoAgentSpawn();
    ~cObjInfoAgentSpawn() override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cObjInfoDescription : public cObjSpawnPoint
{
public:
    cObjInfoDescription();
    ~cObjInfoDescription() override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    char* m_szText; // owned; "text", null until given
};

cObjEntity* CreatecObjSpawnPoint();
cObjEntity* CreatecObjInfoAgentSpawn();
cObjEntity* CreatecObjInfoDescription();
