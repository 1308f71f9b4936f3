/*
 * Registers the mission objective's two own level keys and drives its state through two flags,
 * shown and completed. Keys it doesn't know go on to the trigger counter, as do updates and uses
 * other than mode 2. ActivateTarget moves the state one step per call and raises the global
 * g_objectiveUpdated whenever a flag changes there.
 */
#include "objects/trigger/TriggerObjective.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "objects/level/Objectives.h"

cEntityReplicator cObjTriggerObjective::s_replicator = {
    "cObjTriggerObjective",
    static_cast<int32_t>(sizeof(cObjTriggerObjective)),
    "trigger_objective",
    -1,
    nullptr,
    nullptr,
    2,
    0xFFFFFF,
    "mission objective trigger",
    "show objective,objective text,target,trigger by name,trigger by type,wait before trigger,use "
    "mode,wait before reactivation,target_name,play sound,min distance,display text,flags",
};

cEntityClassKeys cObjTriggerObjective::s_classKeys(&cObjTriggerObjective::s_replicator,
                                                   &cObjTriggerCounter::s_classKeys, 1.0f, 1.0f,
                                                   1.0f, -1.0f, -1.0f, -1.0f);

namespace
{
cKeyChoiceProperty
    s_keyShowObjective("show objective", "objective is visible at level start", 1,
                       NewItemListElement(0, "hidden", NewItemListElement(1, "visible", nullptr)));
cKeyStringProperty s_keyObjectiveText("objective text", "Text to display in noote book",
                                      "objective");

int RegisterObjectiveKeys()
{
    cKeyList& keys = cObjTriggerObjective::s_classKeys.m_keys;
    keys.Add(&s_keyShowObjective);
    keys.Add(&s_keyObjectiveText);
    return keys.Count();
}
// Initialising this constant is what runs the registration. It must stay below s_classKeys and
// both key objects, since statics of one source file are constructed in order of definition.
const int s_objectiveKeyCount = RegisterObjectiveKeys();
} // namespace

cObjEntity* CreatecObjTriggerObjective()
{
    GUARD("CreatecObjTriggerObjective");
    return SNEW cObjTriggerObjective;
    UNGUARD;
}

cObjTriggerObjective::cObjTriggerObjective() = default;

cObjTriggerObjective::~cObjTriggerObjective()
{
    GUARD("cObjTriggerObjective::~cObjTriggerObjective");
    if (m_objectiveText)
        SFREE(m_objectiveText);
    m_objectiveText = nullptr;
    g_objectiveUpdated = 0;
    UNGUARD;
}

cEntityReplicator* cObjTriggerObjective::GetReplicator()
{
    return &s_replicator;
}

void cObjTriggerObjective::DumpKeys(FILE* file)
{
    GUARD("cObjTriggerObjective::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjTriggerObjective::ParseKey(const char* key, const char* value)
{
    GUARD("cObjTriggerObjective::ParseKey");
    if (!key)
        return 0;
    if (TextEqualNoCase(key, s_keyShowObjective.m_name))
    {
        m_bShowObjective = s_keyShowObjective.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyObjectiveText.m_name))
    {
        // The new text is read before the old one is freed, so a repeated key replaces the text
        // and the last one wins.
        char* copy = s_keyObjectiveText.Read(value);
        if (m_objectiveText)
            SFREE(m_objectiveText);
        m_objectiveText = copy;
        return 1;
    }
    return cObjTriggerCounter::ParseKey(key, value);
    UNGUARD;
}

void cObjTriggerObjective::Update(float frameTime)
{
    GUARD("cObjTriggerObjective::Update");
    cObjTriggerCounter::Update(frameTime);
    UNGUARD;
}

void cObjTriggerObjective::Use(int mode, cObjEntity* activator)
{
    GUARD("cObjTriggerObjective::Use");
    if (mode == 2)
    {
        // Hiding leaves m_bCompleted alone: a completed objective that is hidden and then
        // activated shows again as completed, and the counter's activation doesn't run a second
        // time.
        m_bShowObjective = 0;
        return;
    }
    cObjTriggerCounter::Use(mode, activator);
    UNGUARD;
}

// One call does one step. Starting hidden, the first call only reveals and leaves the counter's
// activation alone, the second runs it and completes, and a third returns with nothing changed. An
// objective visible from the start completes on the first call.
void cObjTriggerObjective::ActivateTarget()
{
    GUARD("cObjTriggerObjective::ActivateTarget");
    if (!m_bShowObjective)
    {
        m_bShowObjective = 1;
        g_objectiveUpdated = 1;
        return;
    }
    if (m_bCompleted)
        return;
    cObjTriggerCounter::ActivateTarget();
    m_bCompleted = 1;
    g_objectiveUpdated = 1;
    UNGUARD;
}
