#pragma once
// cObjMusicSource ("obj_music"): starts and stops a music track on every client when it is used
// (a trigger naming it, a way point's command). It runs on the game server and keeps only the
// play id the server gave the track it started last; a saved game forgets it. Main thread only.

#include "entity/ObjEntity.h"

class cObjMusicSource : public cObjEntity
{
public:
    cObjMusicSource();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjMusicSource() override;
    void Use(int mode, cObjEntity* activator) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    int32_t m_nTrack = 0;  // "track_number": only the low 8 bits travel
    int32_t m_bLooped = 1; // "looped": a map without the key gets a looping track
    int32_t m_hMusic = -1; // the play id of the track started last; -1 none
};

cObjEntity* CreatecObjMusicSource();
