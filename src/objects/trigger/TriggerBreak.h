#pragma once
// cObjTriggerBreak ("trigger_break"): a trigger counter whose activation breaks, once, the
// breakable brushes of the level that touch its own brush (64 at most), tells every client and
// opens the zone portals they closed. Only the broken flag is saved. Server main thread only.

#include "objects/trigger/TriggerCounter.h"

// The most brushes one break trigger breaks.
inline constexpr int kTriggerBreakMax = 64;

class cObjTriggerBreak : public cObjTriggerCounter
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    void ActivateTarget() override;

    void BreakDetails();

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    int32_t m_bAlreadyBreak = 0;
};

cObjEntity* CreatecObjTriggerBreak();
