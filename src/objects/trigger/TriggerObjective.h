#pragma once
// cObjTriggerObjective ("trigger_objective"): one mission objective. It is hidden or shown in the
// notebook and completed or not; a use with OFF hides it, an activation reveals a hidden one and
// completes a shown one (running the counter's activation once). The notebook, the debriefing
// and the head-up display read it through the three accessors. Nothing of it is saved. Server
// main thread only.

#include "objects/trigger/TriggerCounter.h"

class cObjTriggerObjective : public cObjTriggerCounter
{
public:
    cObjTriggerObjective();
    ~cObjTriggerObjective() override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Update(float frameTime) override;
    void Use(int mode, cObjEntity* activator) override;
    void ActivateTarget() override;

    int ShowObjective() const { return m_bShowObjective; }
    int ObjectiveCompleted() const { return m_bCompleted; }
    // The objective's text; an empty text, never null, when the level gave none. It stays the
    // trigger's.
    const char* GetObjectiveDescription() const { return m_objectiveText ? m_objectiveText : ""; }

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    int32_t m_bShowObjective = 1;
    int32_t m_bCompleted = 0;
    char* m_objectiveText = nullptr; // owned
};

cObjEntity* CreatecObjTriggerObjective();
