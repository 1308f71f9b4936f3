#pragma once
// cObjRain ("info_rain"): the map entity through which a level states its rain: drop size,
// density, the shaders of the drops and of their splashes, and whether the splashes show. It
// declares these keys (for the class-definition output and the level editor) and holds their
// values; the rain the player sees is drawn from the level file's rain chunk, not from this
// entity. Not drawn, no body, nothing when used or killed, nothing saved beyond the entity's own
// fields. It owns its two texts. Main thread only.

#include "entity/ObjEntity.h"

class cObjRain : public cObjEntity
{
public:
    cObjRain();
    ~cObjRain() override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Draw() override;
    void Update(float seconds) override;
    void Precache() override;
    void Spawn() override;
    void Use(int mode, cObjEntity* activator) override;
    void Die(const cVector3& point, const cVector3& direction) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    float m_fDropSize;
    float m_fDensity;
    char* m_rainShaderName; // null when the key was not given
    char* m_slopShaderName;
    int32_t m_options; // bit 1: the splash effect is on
};

cObjEntity* CreatecObjRain();
