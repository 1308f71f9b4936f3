/*
 * Turns uses by other entities into a filtered, counted and possibly delayed activation. Use
 * checks who used the trigger, lowers the count and, once that is 0 or less, either calls
 * ActivateTarget or raises m_bWaitingTrigger for CounterUpdate to finish later. CounterUpdate also
 * runs the pause before the trigger's body takes contacts again. Both waits share m_fTimer, so
 * whatever starts one resets it to 0. ActivateTarget is virtual: a derived trigger can keep the
 * counting and waiting and change the effect.
 */
#include "objects/trigger/TriggerCounter.h"

#include "entity/WorldEntityServer.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "physics/PhysicsObject.h"

#include <cstring>

cEntityReplicator cObjTriggerCounter::s_replicator = {
    "cObjTriggerCounter",
    static_cast<int32_t>(sizeof(cObjTriggerCounter)),
    "trigger_counter",
    -1,
    nullptr,
    nullptr,
    2,
    0xFFFFFF,
    "Counter Trigger",
    "count,health,name,target,target_name,trigger by name,trigger by type,wait before "
    "trigger,use mode,wait before reactivation,play sound,min distance,display text,flags",
};

cEntityClassKeys cObjTriggerCounter::s_classKeys(&cObjTriggerCounter::s_replicator,
                                                 &cObjEntityModel::s_classKeys, 1.0f, 1.0f, 1.0f,
                                                 -1.0f, -1.0f, -1.0f);

namespace
{
cKeyIntProperty s_keyCount("count", "Number of hits before triggering (-1 always)", 1);
cKeyStringProperty
    s_keyTriggerByName("trigger by name",
                       "Trigger only when hit by the entity with the specified target name", "");
// The numbers must match the TRIGGER_BY_ values that PassesFilters switches on. Protectee (4) is
// listed ahead of Other characters (3), so the position in the list says nothing about the value.
cKeyChoiceProperty s_keyTriggerByType(
    "trigger by type", "Trigger only when hit by entity of this type", 1,
    NewItemListElement(1, "Everybody",
                       NewItemListElement(2, "Player",
                                          NewItemListElement(4, "Protectee",
                                                             NewItemListElement(3,
                                                                                "Other characters",
                                                                                nullptr)))));
cKeyFloatProperty s_keyWaitBeforeTrigger("wait before trigger",
                                         "Number of seconds to wait before triggering", 0.0f);
cKeyFloatProperty s_keyWaitBeforeReactivation("wait before reactivation",
                                              "Number of seconds to wait before re-triggering",
                                              0.0f);
cKeyChoiceProperty s_keyCounterUseMode(
    "use mode", "Action to be applied on the target", 1,
    NewItemListElement(1, "ON",
                       NewItemListElement(2, "OFF", NewItemListElement(3, "TOGGLE", nullptr))));
cKeyFileNameProperty s_keyPlaySound("play sound", "Sound to play when activated", "");
cKeyFloatProperty s_keyCounterMinDistance("min distance", "min dist of sound to play when activated",
                                   -1.0f);
cKeyStringProperty s_keyDisplayText("display text", "Text to display when activated", "");
cKeyFlagsProperty s_keyFlags("flags", "special trigger control flags", 0,
                             NewItemListElement(1, "display text every time", nullptr));

int RegisterCounterKeys()
{
    // A key takes two steps: an Add here, and a row in one of ParseKey's tables, without which its
    // value would be passed on to the model entity.
    cKeyList& keys = cObjTriggerCounter::s_classKeys.m_keys;
    keys.Add(&s_keyCount);
    keys.Add(&s_keyTriggerByName);
    keys.Add(&s_keyTriggerByType);
    keys.Add(&s_keyWaitBeforeTrigger);
    keys.Add(&s_keyWaitBeforeReactivation);
    keys.Add(&s_keyCounterUseMode);
    keys.Add(&s_keyPlaySound);
    keys.Add(&s_keyCounterMinDistance);
    keys.Add(&s_keyDisplayText);
    keys.Add(&s_keyFlags);
    return keys.Count();
}
// Runs the registration during static construction, so the class keys and the key objects must be
// defined above this line.
const int s_counterKeyCount = RegisterCounterKeys();

// Takes over copy and frees what the field held; a null copy just empties the field. copy must not
// be the pointer already in the field, which would then be kept after being freed.
void ReplaceCounterText(char*& field, char* copy)
{
    if (field)
        SFREE(field);
    field = copy;
}

// A debriefing line: the text without a leading "#".
void AddDebriefing(cObjManager* owner, const char* text)
{
    if (!text || !*text || !g_worldEntityServer.AddDebriefMsg)
        return;
    // One "#" is dropped, so "#Done" is sent as "Done". The pointer lies inside the trigger's own
    // text; nothing is allocated.
    g_worldEntityServer.AddDebriefMsg(owner, text[0] == '#' ? text + 1 : text);
}
} // namespace

// Not to be called while static objects are being constructed: the key belongs to this file, and
// the construction order between files is not fixed.
const cKeyChoiceProperty& TriggerUseModeKey()
{
    return s_keyCounterUseMode;
}

cObjEntity* CreatecObjTriggerCounter()
{
    GUARD("CreatecObjTriggerCounter");
    return SNEW cObjTriggerCounter;
    UNGUARD;
}

cObjTriggerCounter::cObjTriggerCounter() = default;

cObjTriggerCounter::~cObjTriggerCounter()
{
    GUARD("cObjTriggerCounter::~cObjTriggerCounter");
    ReplaceCounterText(m_triggerByName, nullptr);
    ReplaceCounterText(m_playSound, nullptr);
    ReplaceCounterText(m_displayText, nullptr);
    UNGUARD;
}

cEntityReplicator* cObjTriggerCounter::GetReplicator()
{
    return &s_replicator;
}

void cObjTriggerCounter::DumpKeys(FILE* file)
{
    GUARD("cObjTriggerCounter::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjTriggerCounter::ParseKey(const char* key, const char* value)
{
    GUARD("cObjTriggerCounter::ParseKey");
    if (!key)
        return 0;
    if (TextEqualNoCase(key, s_keyCount.m_name))
    {
        m_nCount = s_keyCount.Read(value);
        return 1;
    }
    // Each table pairs keys with their fields, one table for each type of value. The flags key can
    // sit among the choices because its class converts to cKeyChoiceProperty.
    const struct
    {
        const cKeyChoiceProperty* key;
        int32_t* field;
    } choices[] = {{&s_keyTriggerByType, &m_nTriggerByType},
                   {&s_keyCounterUseMode, &m_nUseMode},
                   {&s_keyFlags, &m_nFlags}};
    for (const auto& c : choices)
        if (TextEqualNoCase(key, c.key->m_name))
        {
            *c.field = c.key->Read(value);
            return 1;
        }
    const struct
    {
        const cKeyFloatProperty* key;
        float* field;
    } floats[] = {{&s_keyWaitBeforeTrigger, &m_fWaitBeforeTrigger},
                  {&s_keyWaitBeforeReactivation, &m_fWaitBeforeReactivation},
                  {&s_keyCounterMinDistance, &m_fMinDistance}};
    for (const auto& f : floats)
        if (TextEqualNoCase(key, f.key->m_name))
        {
            *f.field = f.key->Read(value);
            return 1;
        }
    const struct
    {
        const cKeyStringProperty* key;
        char** field;
    } texts[] = {{&s_keyTriggerByName, &m_triggerByName},
                 {&s_keyPlaySound, &m_playSound},
                 {&s_keyDisplayText, &m_displayText}};
    for (const auto& t : texts)
        if (TextEqualNoCase(key, t.key->m_name))
        {
            ReplaceCounterText(*t.field, t.key->Read(value));
            return 1;
        }
    return cObjEntityModel::ParseKey(key, value);
    UNGUARD;
}

// Empty overrides of the model entity's operations: a trigger does nothing to the path grid.
void cObjTriggerCounter::UpdatePath(cPathGrid*) {}

void cObjTriggerCounter::BlockNodes(cPathGrid*, int) {}

void cObjTriggerCounter::Spawn()
{
    GUARD("cObjTriggerCounter::Spawn");
    m_properties = 0;
    AcquireTargets();
    UNGUARD;
}

int cObjTriggerCounter::PassesFilters(cObjEntity* entity) const
{
    if (m_triggerByName && *m_triggerByName)
    {
        // Names are compared with case. An entity without a target name fails as soon as a filter
        // name is set.
        if (!entity || !entity->m_targetName || strcmp(entity->m_targetName, m_triggerByName) != 0)
            return 0;
    }
    switch (m_nTriggerByType)
    {
    case TRIGGER_BY_PLAYER:
        return entity && entity->IsEntityKindOf("obj_player");
    case TRIGGER_BY_OTHER_CHARACTERS:
        return entity && entity->IsEntityKindOf("obj_character") &&
               !entity->IsEntityKindOf("obj_player");
    case TRIGGER_BY_PROTECTEE:
        return entity && entity->IsEntityKindOf("obj_protectee");
    default:
        return 1;
    }
}

void cObjTriggerCounter::Use(int, cObjEntity* activator)
{
    GUARD("cObjTriggerCounter::Use");
    // Other triggers and uses without an activator are let through whatever the filters say.
    if (activator && !activator->IsEntityKindOf("trigger_counter") && !PassesFilters(activator))
        return;
    // Refused users were sent back above and do not count. With a count of 3, two uses leave 2 and
    // 1, and the third leaves 0 and fires. A count of -1 becomes -2 and fires at once, as does
    // each accepted use after it.
    if (--m_nCount > 0)
        return;
    // With a wait set, a further use that gets this far puts the timer back to 0, and the wait
    // starts over.
    if (m_fWaitBeforeTrigger > 0.0f)
    {
        m_bWaitingTrigger = 1;
        m_fTimer = 0.0f;
    }
    else
        ActivateTarget();
    UNGUARD;
}

void cObjTriggerCounter::Update(float frameTime)
{
    GUARD("cObjTriggerCounter::Update");
    CounterUpdate(frameTime);
    UNGUARD;
}

void cObjTriggerCounter::CounterUpdate(float frameTime)
{
    GUARD("cObjTriggerCounter::CounterUpdate");
    // Comes first because the timer is shared: while the pause lasts, a pending trigger wait
    // stands still, and it then counts from 0, beginning with this same frame.
    if (m_fWaitBeforeReactivation > 0.0f && m_bWaitingReactivation)
    {
        m_fTimer += frameTime;
        if (m_fTimer < m_fWaitBeforeReactivation)
            return;
        if (m_physModel)
            m_physModel->ResumeColisions();
        m_fTimer = 0.0f;
        m_bWaitingReactivation = 0;
    }
    if (!m_bWaitingTrigger)
        return;
    m_fTimer += frameTime;
    // For a wait of 1.0 and frames of 0.25 the timer reads 0.25, 0.5, 0.75 and 1.0, so the fourth
    // update fires. A wait of 0 fires in the next update, which cObjTriggerHit::OnHit relies on.
    if (m_fTimer < m_fWaitBeforeTrigger)
        return;
    ActivateTarget();
    m_bWaitingTrigger = 0;
    m_fTimer = 0.0f;
    // The trigger has fired for the last time, as when cObjTriggerHit's count ran out with a wait
    // pending; its collisions stay suspended.
    if (m_bDisabled)
        return;
    // Has to be read after ActivateTarget, since cObjTriggerHurt's version sets the field to 0 and
    // so leads to the branch that resumes collisions.
    if (m_fWaitBeforeReactivation > 0.0f)
    {
        m_bWaitingReactivation = 1;
        m_fTimer = 0.0f;
        if (m_physModel)
            m_physModel->SuspendColisions();
    }
    else if (m_physModel)
        m_physModel->ResumeColisions();
    UNGUARD;
}

void cObjTriggerCounter::ActivateTarget()
{
    GUARD("cObjTriggerCounter::ActivateTarget");
    const tWorldEntityServer& server = g_worldEntityServer;
    const int everyTime = (m_nFlags & kTriggerFlagTextEveryTime) != 0;
    if (m_target && *m_target)
    {
        bool ends = false;
        if (strcmp(m_target, "win_game") == 0 || strcmp(m_target, "loose_game") == 0)
        {
            ends = true;
            if (server.GameOver)
                server.GameOver(m_owner, strcmp(m_target, "win_game") == 0 ? 1 : 0);
        }
        else if (strstr(m_target, "map") && strchr(m_target, '='))
        {
            ends = true;
            // What follows the first "=" is the level: "map=harbor" asks for "harbor". A target
            // with "map" but no "=" is treated as an entity name.
            const char* level = strchr(m_target, '=') + 1;
            LogPrintf(LOG_AI, "loading map '%s'\n", level);
            if (server.RequestNewLevel)
                server.RequestNewLevel(m_owner, level, 1);
        }
        // The end of a mission or a change of level uses no entities and plays no sound, and its
        // text goes to the debriefing with or without a "#".
        if (ends)
        {
            if (m_displayText && *m_displayText && !m_bTextDone)
            {
                AddDebriefing(m_owner, m_displayText);
                if (!everyTime)
                    m_bTextDone = 1;
            }
            return;
        }
    }
    ActivateTargets(m_nUseMode, m_target);
    // m_bTextDone holds back the text and the sound alone; the targets above are used at each
    // activation.
    if (m_bTextDone)
        return;
    if (m_displayText && *m_displayText)
    {
        if (m_displayText[0] == '#')
            AddDebriefing(m_owner, m_displayText);
        else if (server.SendText)
            server.SendText(m_owner, m_displayText);
    }
    if (m_playSound && *m_playSound && server.PlayDialog)
    {
        cVector3 position;
        GetGunPos(position);
        server.PlayDialog(m_owner, m_playSound, 255, -1, position, m_fMinDistance, 100, 0);
    }
    if (!everyTime)
        m_bTextDone = 1;
    UNGUARD;
}
