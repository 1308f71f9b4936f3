#pragma once
// cObjFXPSMov ("fx_ps_mov"): a map-placed particle system that travels along a path of way
// points. The server moves the entity and sends it in its snapshots (property 0x10); each
// client's copy carries its live particles along with every move it receives, so the whole plume
// travels instead of leaving a trail.
//
// The way point is kept as an entity id checked by its serial and looked up again at every
// update, never as a pointer across frames. A system whose target names no way point runs as a
// plain particle system on both sides. Main thread only.
//
// The way points are a class of the objects above this layer: the system reads a way point's leg
// speed through g_wayPointLegSpeed, which the objects' class registration fills in.

#include "fx/FXPSSystem.h"

// The speed of the leg that starts at a way point ("info_way_point"); null until the objects'
// classes are registered, and with it no way point exists.
extern float (*g_wayPointLegSpeed)(const cObjEntity* wayPoint);

class cObjFXPSMov : public cObjFXPSSystem
{
public:
    cObjFXPSMov();
    ~cObjFXPSMov() override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Draw() override;
    void Update(float seconds) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    float m_fSpeed;
    // The way point headed for: its slot and serial in the manager, -1 none.
    int32_t m_wayPointId;
    int32_t m_wayPointSerial;
    cVector3 m_lastPos;

private:
    // The server's travel: towards the way point at the speed, on to the next on arrival.
    void UpdateTravel(float seconds);
    // The way point headed for, or null when none (or it left the table).
    cObjEntity* WayPoint() const;
    // Heads for the entity when it is a way point, else for none.
    void HeadFor(cObjEntity* entity);
};

cObjEntity* CreatecObjFXPSMov();
