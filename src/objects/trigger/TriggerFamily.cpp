/*
 * Specialises the counter trigger into one-shot, repeating, touch, elevator, timed, cutscene and
 * random variants, and adds a free-running clock whose keys go back to cObjEntity. Macros supply
 * the class data and the plain methods; the written-out code replaces the step where a variant
 * differs. For touch triggers OnCollision records a contact, Update picks it up, and OnHit applies
 * the filters, the count and the waits before ActivateTarget. The automatic and delayed triggers
 * run timers of their own in Update instead of calling CounterUpdate.
 */
#include "objects/trigger/TriggerFamily.h"

#include "entity/WorldEntityServer.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "model/ModelData.h"
#include "objects/level/BrushColModel.h"
#include "physics/PhysManager.h"
#include "physics/PhysicsObject.h"
#include "platform/Crt.h"

#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Class data.

namespace
{
// #cls turns the class name into text, so the name and the sizeof cannot drift apart. The uses
// come after the namespace is closed, because a static member must be defined in a namespace that
// encloses its class.
#define TRIGGER_REPLICATOR(cls, script, kind, description, keys)                                   \
    cEntityReplicator cls::s_replicator = {#cls,        static_cast<int32_t>(sizeof(cls)),         \
                                           script,      -1,                                        \
                                           nullptr,     nullptr,                                   \
                                           kind,        0xFFFFFF,                                  \
                                           description, keys}
} // namespace

TRIGGER_REPLICATOR(cObjTriggerOnce, "trigger_once", 2, "Once Trigger",
                   "name,target,target_name,trigger by name,trigger by type,wait before "
                   "trigger,use mode,play sound,min distance,display text,flags");
TRIGGER_REPLICATOR(cObjTriggerMultiple, "trigger_multiple", 2, "Multiple Trigger",
                   "health,name,target,target_name,trigger by name,trigger by type,wait before "
                   "trigger,use mode,wait before reactivation,play sound,min distance,display "
                   "text,flags");
TRIGGER_REPLICATOR(cObjTriggerHit, "trigger_hit", 4, "Hit Trigger",
                   "count,health,target,trigger by name,trigger by type,wait before trigger,use "
                   "mode,wait before reactivation,play sound,min distance,display text,flags");
TRIGGER_REPLICATOR(cObjTriggerHurt, "trigger_hurt", 4, "Hurt Trigger",
                   "target,trigger by name,trigger by type,wait before trigger,use mode,wait "
                   "before reactivation,hurt,play sound,min distance,display text,flags");
TRIGGER_REPLICATOR(cObjTriggerEscapeZone, "trigger_escape_zone", 4, "escape zone trigger",
                   "health,target,trigger by name,trigger by type,wait before trigger,use "
                   "mode,wait before reactivation,play sound,min distance,display text,flags");
TRIGGER_REPLICATOR(cObjTriggerElevator, "trigger_elevator", 2, "Elevator Trigger",
                   "target,trigger by name,trigger by type,wait before trigger,use mode,wait "
                   "before reactivation,target_name,play sound,min distance,display text,flags");
TRIGGER_REPLICATOR(cObjTriggerAuto, "trigger_auto", 2, "Auto Trigger",
                   "target,wait before trigger,use mode,target_name,play sound,min "
                   "distance,display text,flags");
TRIGGER_REPLICATOR(cObjTriggerDelay, "trigger_delay", 2, "Delay Trigger",
                   "target,wait before trigger,use mode,target_name,trigger number,play sound,min "
                   "distance,display text,flags");
TRIGGER_REPLICATOR(cObjTriggerEndCutScene, "trigger_endcutscene", 2, "Trigger End Cutscene",
                   "target,target_name,ESC sensitive");
TRIGGER_REPLICATOR(cObjTriggerRandom, "trigger_random", 2, "triggers the target with a probability",
                   "target,target_name,probability");
TRIGGER_REPLICATOR(cObjTriggerAlways, "trigger_always", 2, "Trigger always (impulse clock)",
                   "target,delay");

// parent is the class whose keys are inherited and should agree with the ParseKey that cls falls
// back to, as cObjTriggerHurt does with cObjTriggerHit. A parent from this file is listed above
// its child and so is constructed first.
#define TRIGGER_KEYS(cls, parent)                                                                  \
    cEntityClassKeys cls::s_classKeys(&cls::s_replicator, &parent::s_classKeys, 1.0f, 1.0f, 1.0f,  \
                                      -1.0f, -1.0f, -1.0f)

TRIGGER_KEYS(cObjTriggerOnce, cObjTriggerCounter);
TRIGGER_KEYS(cObjTriggerMultiple, cObjTriggerCounter);
TRIGGER_KEYS(cObjTriggerHit, cObjTriggerCounter);
TRIGGER_KEYS(cObjTriggerHurt, cObjTriggerHit);
TRIGGER_KEYS(cObjTriggerEscapeZone, cObjTriggerHit);
TRIGGER_KEYS(cObjTriggerElevator, cObjTriggerCounter);
TRIGGER_KEYS(cObjTriggerAuto, cObjTriggerCounter);
TRIGGER_KEYS(cObjTriggerDelay, cObjTriggerAuto);
TRIGGER_KEYS(cObjTriggerEndCutScene, cObjTriggerCounter);
TRIGGER_KEYS(cObjTriggerRandom, cObjTriggerCounter);
TRIGGER_KEYS(cObjTriggerAlways, cObjEntity);

// One latch for all triggers of this class, so that one press of the key serves one of them.
int cObjTriggerEndCutScene::s_bEscLatch = 0;

namespace
{
cKeyFloatProperty s_keyHurt("hurt", "Inflicted damage when hit", 0.0f);
cKeyIntProperty s_keyTriggerNumber("trigger number", "Number of times to trigger", 1);
cKeyChoiceProperty s_keyEscSensitive("ESC sensitive", "Whether this is triggered by ESC", 1,
                                     NewItemListElement(1, "ON",
                                                        NewItemListElement(0, "OFF", nullptr)));
cKeyIntProperty s_keyProbability("probability", "probability (0..100) to activate the target", 50);
cKeyFloatProperty s_keyDelay("delay", "delay between two activations", 0.2f);
cKeyChoiceProperty s_keyAlwaysUseMode(
    "use mode", "action to be applied on the target", 1,
    NewItemListElement(1, "ON",
                       NewItemListElement(2, "OFF", NewItemListElement(3, "TOGGLE", nullptr))));

// Run through the constant below, once the class keys and key objects above have been constructed.
// The ParseKey of each class reads the values.
int RegisterFamilyKeys()
{
    cObjTriggerHurt::s_classKeys.m_keys.Add(&s_keyHurt);
    cObjTriggerDelay::s_classKeys.m_keys.Add(&s_keyTriggerNumber);
    cObjTriggerEndCutScene::s_classKeys.m_keys.Add(&s_keyEscSensitive);
    cObjTriggerRandom::s_classKeys.m_keys.Add(&s_keyProbability);
    cObjTriggerAlways::s_classKeys.m_keys.Add(&s_keyDelay);
    cObjTriggerAlways::s_classKeys.m_keys.Add(&s_keyAlwaysUseMode);
    return 6;
}
const int s_familyKeyCount = RegisterFamilyKeys();

} // namespace

// Inside these methods s_replicator and s_classKeys mean the class's own statics, which hide the
// inherited ones. A new trigger built this way needs a line for TRIGGER_REPLICATOR, TRIGGER_KEYS
// and TRIGGER_COMMON.
#define TRIGGER_COMMON(cls)                                                                        \
    cObjEntity* Create##cls()                                                                      \
    {                                                                                              \
        GUARD("Create" #cls);                                                                      \
        return SNEW cls;                                                                           \
        UNGUARD;                                                                                   \
    }                                                                                              \
    cEntityReplicator* cls::GetReplicator()                                                        \
    {                                                                                              \
        return &s_replicator;                                                                      \
    }                                                                                              \
    void cls::DumpKeys(FILE* file)                                                                 \
    {                                                                                              \
        GUARD(#cls "::DumpKeys");                                                                  \
        DumpClassKeys(file, s_classKeys);                                                          \
        UNGUARD;                                                                                   \
    }

TRIGGER_COMMON(cObjTriggerOnce)
TRIGGER_COMMON(cObjTriggerMultiple)
TRIGGER_COMMON(cObjTriggerHit)
TRIGGER_COMMON(cObjTriggerHurt)
TRIGGER_COMMON(cObjTriggerEscapeZone)
TRIGGER_COMMON(cObjTriggerElevator)
TRIGGER_COMMON(cObjTriggerAuto)
TRIGGER_COMMON(cObjTriggerDelay)
TRIGGER_COMMON(cObjTriggerEndCutScene)
TRIGGER_COMMON(cObjTriggerRandom)
TRIGGER_COMMON(cObjTriggerAlways)

// ---------------------------------------------------------------------------------------------
// trigger_once and trigger_multiple.

void cObjTriggerOnce::Spawn()
{
    GUARD("cObjTriggerOnce::Spawn");
    cObjTriggerCounter::Spawn();
    // Overwrites a parsed "count", so the first accepted use brings it to 0 and fires.
    m_nCount = 1;
    UNGUARD;
}

void cObjTriggerOnce::Use(int mode, cObjEntity* activator)
{
    GUARD("cObjTriggerOnce::Use");
    // The counter alone would fire again for each accepted use at 0 or below; the latch stops
    // that. Uses during the wait before triggering still pass and restart it, as the latch is not
    // set until the activation.
    if (!m_bFired)
        cObjTriggerCounter::Use(mode, activator);
    UNGUARD;
}

// An activation from Use and one from CounterUpdate after a wait both come through here, so this
// one place can set the latch.
void cObjTriggerOnce::ActivateTarget()
{
    GUARD("cObjTriggerOnce::ActivateTarget");
    cObjTriggerCounter::ActivateTarget();
    m_bFired = 1;
    UNGUARD;
}

void cObjTriggerMultiple::Spawn()
{
    GUARD("cObjTriggerMultiple::Spawn");
    cObjTriggerCounter::Spawn();
    // The counter fires whenever the lowered count is not above 0, so from -1 down each accepted
    // use fires.
    m_nCount = -1;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// trigger_hit, trigger_hurt and trigger_escape_zone.

cObjTriggerHit::cObjTriggerHit()
{
    // Endless by default. This is set before keys are parsed, unlike the -1 of
    // cObjTriggerMultiple, so a "count" key replaces it.
    m_nCount = -1;
    m_physModel = SNEW cPhysicsObject(0.0f, 0);
    m_physModel->m_testColisions = ~7;
    m_physModel->m_solveColisions = ~7;
    m_physModel->m_callbackData = this;
    m_physModel->m_colisionCallback = &cObjTriggerHit::OnCollision;
    m_physModel->m_callbackFlags = 1;
}

// Just notes the contact and leaves the activation to Update. A later contact overwrites an
// earlier one, so an update handles one at most. A contact that brings no entity is recorded with
// the trigger itself as the toucher, so that it still registers.
void cObjTriggerHit::OnCollision(void* owner, void* other)
{
    if (!owner)
        return;
    cObjTriggerHit* trigger = static_cast<cObjTriggerHit*>(owner);
    cObjEntity* toucher = other ? static_cast<cObjEntity*>(other) : trigger;
    trigger->m_contact.Set(toucher);
}

void cObjTriggerHit::LinkWithPhysics(cPhysManager* manager)
{
    GUARD("cObjTriggerHit::LinkWithPhysics");
    cObjEntity::LinkWithPhysics(manager);
    if (!m_physModel)
        return;
    // The shape needs the physics manager, which the constructor does not have.
    SetBrushColModel(manager, m_physModel, m_model);
    m_physModel->m_colFlags = 1;
    UNGUARD;
}

void cObjTriggerHit::Update(float frameTime)
{
    GUARD("cObjTriggerHit::Update");
    // Comes before the contact is looked at: a pause that ends in this update lets the contact
    // through at once, and a wait that is due fires before another can begin.
    CounterUpdate(frameTime);
    if (!m_contact.IsSet() || !m_owner)
        return;
    // A contact whose entity has gone (or whose slot holds another one) stays recorded and does
    // nothing until a new contact replaces it.
    if (cObjEntity* toucher = m_contact.Get(m_owner))
    {
        // Cleared before OnHit, so the contact is handled once and one recorded while the targets
        // run is kept for the next update.
        m_contact.Clear();
        const cVector3 zero(0.0f, 0.0f, 0.0f);
        OnHit(toucher, zero, zero);
    }
    UNGUARD;
}

void cObjTriggerHit::OnHit(cObjEntity* other, const cVector3&, const cVector3&)
{
    GUARD("cObjTriggerHit::OnHit");
    // Contacts during the pause are dropped, not kept for later, since Update has already cleared
    // them.
    if (m_bDisabled || m_bWaitingReactivation)
        return;
    // Contacts by other triggers are filtered too.
    if (!PassesFilters(other))
        return;
    // Exactly -1 means endless here; other numbers take the counted path below.
    if (m_nCount == -1)
    {
        if (m_fWaitBeforeTrigger == 0.0f)
        {
            // CounterUpdate is what starts the pause, so the trigger goes through a wait of zero
            // length: with a pause of 2 seconds, this contact sets the flag, the next update
            // fires, and the 2 seconds begin there.
            if (m_fWaitBeforeReactivation > 0.0f)
            {
                if (!m_bWaitingTrigger)
                {
                    SetActivator(other);
                    m_bWaitingTrigger = 1;
                    m_fTimer = 0.0f;
                }
            }
            else
            {
                SetActivator(other);
                ActivateTarget();
            }
        }
        else if (!m_bWaitingTrigger)
        {
            SetActivator(other);
            m_bWaitingTrigger = 1;
            m_fTimer = 0.0f;
            // Contacts are off while the wait runs. CounterUpdate resumes them after firing, or
            // after the pause if there is one.
            if (m_physModel)
                m_physModel->SuspendColisions();
        }
        return;
    }
    // With a count of 3 the first two contacts stop here, and the third goes on to fire or to
    // start the wait.
    if (--m_nCount > 0)
        return;
    if (m_fWaitBeforeTrigger == 0.0f)
    {
        // Stored before the activation because ActivateTarget may read it, as cObjTriggerHurt's
        // does.
        SetActivator(other);
        ActivateTarget();
    }
    else if (!m_bWaitingTrigger)
    {
        SetActivator(other);
        m_bWaitingTrigger = 1;
        m_fTimer = 0.0f;
    }
    // The last activation is spent. CounterUpdate does not test m_bDisabled before it fires, so a
    // wait begun above still completes, and its check after firing leaves the collisions
    // suspended.
    m_bDisabled = 1;
    if (m_physModel)
        m_physModel->SuspendColisions();
    UNGUARD;
}

int cObjTriggerHurt::ParseKey(const char* key, const char* value)
{
    GUARD("cObjTriggerHurt::ParseKey");
    if (key && TextEqualNoCase(key, s_keyHurt.m_name))
    {
        m_fHurt = s_keyHurt.Read(value);
        return 1;
    }
    return cObjTriggerHit::ParseKey(key, value);
    UNGUARD;
}

// Hurts the entity that OnHit stored as the activator. The counter's version is not called, so no
// targets, text or sound follow.
void cObjTriggerHurt::ActivateTarget()
{
    GUARD("cObjTriggerHurt::ActivateTarget");
    // With the field at 0, CounterUpdate resumes collisions straight after firing, and a later
    // OnHit without a wait before triggering activates directly instead of through the timer.
    m_fWaitBeforeReactivation = 0.0f;
    // The activator may have been removed since the contact: then nobody is hurt.
    if (cObjEntity* victim = GetActivator())
        victim->Hurt(m_fHurt, this, this, m_pos, cVector3(0.0f, 0.0f, 0.0f), 2);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// trigger_elevator.

void cObjTriggerElevator::Use(int mode, cObjEntity* activator)
{
    GUARD("cObjTriggerElevator::Use");
    // The lift's target entity is read from the activator, so a use without one cannot be served.
    // The counter's filters, count and wait are not applied.
    if (!activator)
        return;
    cObjEntity* lift = FindNextTarget(nullptr);
    if (!lift)
        return;
    lift->SetTargetEntity(activator->m_usedObject);
    lift->Use(mode, this);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// trigger_auto and trigger_delay.

void cObjTriggerAuto::Spawn()
{
    GUARD("cObjTriggerAuto::Spawn");
    cObjTriggerCounter::Spawn();
    // A trigger with a target name lies still until something uses it; one without a name is
    // started here, and Update fires it after the wait.
    if (m_targetName && *m_targetName)
    {
        m_bDisabled = 1;
        m_bStarted = 0;
    }
    else
    {
        m_bDisabled = 0;
        m_bStarted = 1;
    }
    UNGUARD;
}

void cObjTriggerAuto::OnHit(cObjEntity*, const cVector3&, const cVector3&) {}

void cObjTriggerAuto::Use(int mode, cObjEntity*)
{
    GUARD("cObjTriggerAuto::Use");
    if (m_bStarted)
        return;
    m_bStarted = 1;
    m_bDisabled = 0;
    m_bWaitingTrigger = 0;
    // Passing itself makes this a use by a trigger, which the counter lets past its filters. With
    // a count of 1 and no wait the targets fire inside this call; with a wait the counter resets
    // the timer, and this class's Update, which does not read m_bWaitingTrigger, does the firing.
    cObjTriggerCounter::Use(mode, this);
    // A use that fired at once is this use's one activation: the update's timer must not fire
    // the targets again.
    if (!m_bWaitingTrigger && m_nCount <= 0)
        m_bDisabled = 1;
    UNGUARD;
}

// Does not call CounterUpdate, so there is no pause and no second round: the trigger fires once
// and disables itself.
void cObjTriggerAuto::Update(float frameTime)
{
    GUARD("cObjTriggerAuto::Update");
    if (m_bDisabled)
        return;
    m_fTimer += frameTime;
    if (m_fTimer < m_fWaitBeforeTrigger)
        return;
    ActivateTarget();
    m_fTimer = 0.0f;
    m_bDisabled = 1;
    UNGUARD;
}

int cObjTriggerDelay::ParseKey(const char* key, const char* value)
{
    GUARD("cObjTriggerDelay::ParseKey");
    if (key && TextEqualNoCase(key, s_keyTriggerNumber.m_name))
    {
        m_nTriggerNumber = s_keyTriggerNumber.Read(value);
        return 1;
    }
    return cObjTriggerAuto::ParseKey(key, value);
    UNGUARD;
}

// Empty in place of cObjTriggerAuto's version, so a missing target name does not start the
// trigger; Use starts the timer.
void cObjTriggerDelay::Spawn() {}

void cObjTriggerDelay::OnHit(cObjEntity*, const cVector3&, const cVector3&) {}

void cObjTriggerDelay::Use(int, cObjEntity*)
{
    // Started means that a wait is running. Uses during it are ignored and, unlike in the counter,
    // do not restart the timer.
    if (m_bStarted)
        return;
    m_fTimer = 0.0f;
    m_bStarted = 1;
}

void cObjTriggerDelay::Update(float frameTime)
{
    GUARD("cObjTriggerDelay::Update");
    if (m_bDisabled || !m_bStarted)
        return;
    m_fTimer += frameTime;
    if (m_fTimer < m_fWaitBeforeTrigger)
        return;
    ActivateTarget();
    m_fTimer = 0.0f;
    // Counts activations, not uses: a number of 2 fires after two separate waits and then disables
    // the trigger, while -1 goes on without limit.
    if (m_nTriggerNumber != -1)
    {
        --m_nTriggerNumber;
        if (m_nTriggerNumber == 0)
            m_bDisabled = 1;
    }
    // Cleared last, so a use that comes back from the targets during the activation is ignored.
    m_bStarted = 0;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// trigger_endcutscene.

int cObjTriggerEndCutScene::ParseKey(const char* key, const char* value)
{
    GUARD("cObjTriggerEndCutScene::ParseKey");
    if (key && TextEqualNoCase(key, s_keyEscSensitive.m_name))
    {
        m_bEscSensitive = s_keyEscSensitive.Read(value);
        return 1;
    }
    return cObjTriggerCounter::ParseKey(key, value);
    UNGUARD;
}

void cObjTriggerEndCutScene::Spawn() {}

// A use by an entity and the key press in Update both end here, and m_bDisabled lets just the
// first through. The target is a bare level name, not the counter's "map=" form.
void cObjTriggerEndCutScene::Use(int, cObjEntity*)
{
    GUARD("cObjTriggerEndCutScene::Use");
    if (m_bDisabled)
        return;
    if (m_target && *m_target)
    {
        if (TextEqualNoCase(m_target, "credits"))
        {
            if (g_worldEntityServer.MenuRequest)
                g_worldEntityServer.MenuRequest(m_owner, 3);
        }
        else if (g_worldEntityServer.RequestNewLevel)
            g_worldEntityServer.RequestNewLevel(m_owner, m_target, 0);
    }
    m_bDisabled = 1;
    UNGUARD;
}

void cObjTriggerEndCutScene::Update(float)
{
    GUARD("cObjTriggerEndCutScene::Update");
    if (m_bDisabled || !m_bEscSensitive || !g_input)
        return;
    // The latch turns a held key into a single press. Being shared, it also keeps a second trigger
    // updated in the same frame from acting on that press, and a key still held when a later
    // trigger takes over does nothing until it is released.
    if (g_input->m_keyStates[1])
    {
        if (!s_bEscLatch)
        {
            s_bEscLatch = 1;
            Use(0, nullptr);
        }
    }
    else if (s_bEscLatch)
        s_bEscLatch = 0;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// trigger_random.

int cObjTriggerRandom::ParseKey(const char* key, const char* value)
{
    GUARD("cObjTriggerRandom::ParseKey");
    if (key && TextEqualNoCase(key, s_keyProbability.m_name))
    {
        m_nProbability = s_keyProbability.Read(value);
        return 1;
    }
    return cObjTriggerCounter::ParseKey(key, value);
    UNGUARD;
}

void cObjTriggerRandom::Use(int mode, cObjEntity* activator)
{
    GUARD("cObjTriggerRandom::Use");
    // The draw is 0..100, so a probability of 50 passes for the values 0..49, and 0 never passes.
    // A failed draw does not reach the counter and leaves its count alone.
    if (rand() % 101 < m_nProbability)
        cObjTriggerCounter::Use(mode, activator);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// trigger_always.

int cObjTriggerAlways::ParseKey(const char* key, const char* value)
{
    GUARD("cObjTriggerAlways::ParseKey");
    if (!key)
        return 0;
    if (TextEqualNoCase(key, s_keyDelay.m_name))
    {
        m_fDelay = s_keyDelay.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyAlwaysUseMode.m_name))
    {
        m_nUseMode = s_keyAlwaysUseMode.Read(value);
        return 1;
    }
    return cObjEntity::ParseKey(key, value);
    UNGUARD;
}

void cObjTriggerAlways::Update(float frameTime)
{
    GUARD("cObjTriggerAlways::Update");
    m_fTimer += frameTime;
    if (m_fTimer < m_fDelay)
        return;
    // Fires once at most in an update: with a period of 0.5 and the timer at 1.25 there is one
    // activation, and 0.25 is carried into the next round.
    ActivateTargets(m_nUseMode, m_target);
    // Has to come before the fmodf below, which gives NaN for a period of 0.
    if (m_fDelay <= 0.0f)
    {
        // A clock without a positive period ticks once in every update.
        m_fTimer = 0.0f;
        return;
    }
    // Periods missed in a long frame are dropped, whatever the length of the frame.
    m_fTimer = fmodf(m_fTimer, m_fDelay);
    UNGUARD;
}
