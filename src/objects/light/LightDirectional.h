#pragma once
// cObjLightDirectional ("light_directional"): the entity of the level's sun or moon. It binds to
// the directional light at its position, takes its direction, and each client frame places
// itself on the sky along it so the glare draws a sun or a moon there. It cannot be switched or
// shot out. A sun or moon is the level's sun entity, drawn after the opaque queue; the entity
// takes itself off the level when it goes, so the level never draws through a freed entity.
//
// cObjLightAmbiental ("light_ambiental"): an ambient colour for the level, parsed and kept only.
// Main thread only.

#include "objects/light/LightPointRadial.h"

class cObjLightDirectional : public cObjLightPointRadial
{
public:
    cObjLightDirectional();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    ~cObjLightDirectional() override;
    void Draw() override;
    void Precache() override;
    void Spawn() override;
    void Use(int mode, cObjEntity* activator) override;
    void Die(const cVector3& point, const cVector3& direction) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    cVector3 m_direction{0.0f, -1.0f, 0.0f}; // the way the light shines
    float m_skyDistance = 300.0f;
};

class cObjLightAmbiental : public cObjEntity
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjLightAmbiental() override;
    void Draw() override;
    void Update(float seconds) override;
    void Precache() override;
    void Spawn() override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    uint32_t m_color = 0xFFFFFFFF; // "color"
};

cObjEntity* CreatecObjLightDirectional();
cObjEntity* CreatecObjLightAmbiental();
