#pragma once
// cObjNonHumanActor ("obj_nonhuman_actor"): a model (an animal, a vehicle, any scripted prop)
// that plays "idle" and, once used, walks its way points with its model placed at the walker's
// position and turned by its angles (roll, then pitch, then yaw). It keeps its last pose when
// the path ends. Main thread only.

#include "objects/character/PathWalker.h"

class cObjNonHumanActor : public cObjPathWalker
{
public:
    cObjNonHumanActor();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjNonHumanActor() override;
    void Draw() override;
    void Update(float frameTime) override;
    void Spawn() override;
    void Use(int mode, cObjEntity* activator) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

cObjEntity* CreatecObjNonHumanActor();
