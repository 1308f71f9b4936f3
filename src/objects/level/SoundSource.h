#pragma once
// cObjSoundSource ("obj_sound"): a point that plays a sound file at its position on every client
// when it is used: on starts it, off stops it, toggle switches. It registers its file in the
// server's sound cache when spawned and gives it back when it goes. An unlooped sound ends on
// the clients by itself but the source keeps its play id until it is used off or toggled.
// Server main thread only.

#include "entity/ObjEntity.h"

class cObjSoundSource : public cObjEntity
{
public:
    cObjSoundSource();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjSoundSource() override;
    void Precache() override;
    void Spawn() override;
    void Use(int mode, cObjEntity* activator) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    char* m_szFileName = nullptr; // owned
    float m_fMinDistance = 1.0f;
    int32_t m_nGain = 100;
    uint16_t m_nSoundIndex = 0xFFFF;
    int32_t m_nPlayId = -1;
    int32_t m_bLooped = 0;
};

cObjEntity* CreatecObjSoundSource();
