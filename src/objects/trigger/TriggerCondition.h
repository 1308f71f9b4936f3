#pragma once
// cObjTriggerCondition ("trigger_condition"): up to eight named inputs combined into one
// activation. Each input is the name ("name" key) of an entity that uses the trigger; the
// trigger fires the counter's activation when any input, all inputs, or all inputs in their
// order are on. The count is the number of activations left (-1 or below: no limit). The inputs
// and their flags are saved. Server main thread only.

#include "objects/trigger/TriggerCounter.h"

inline constexpr int kConditionInputs = 8;

enum
{
    CONDITION_ANY = 0,
    CONDITION_ALL = 1,
    CONDITION_ALL_IN_ORDER = 2,
};

struct tConditionInput
{
    char* input;       // owned; the activator's name
    int32_t activated; // the input is on
};

class cObjTriggerCondition : public cObjTriggerCounter
{
public:
    cObjTriggerCondition();
    ~cObjTriggerCondition() override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    void Spawn() override;
    void Use(int mode, cObjEntity* activator) override;

    void Activate();

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    int32_t m_nConditionType = CONDITION_ANY;
    tConditionInput m_condition[kConditionInputs] = {};
    char* m_inputKey[kConditionInputs] = {}; // owned; the parsed "input1".."input8"
    int32_t m_nInputs = 0;
};

cObjEntity* CreatecObjTriggerCondition();
