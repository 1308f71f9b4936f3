#pragma once
// The trigger counter's family: eleven classes for the usual jobs of a level. Once and multiple
// triggers fix the count; the hit trigger (and its hurt and escape-zone forms) is a brush body
// that reports the last body touching it to its next update; the elevator trigger hands a
// button's floor on to the lift; auto and delay triggers fire by themselves after their wait;
// the end-of-cut-scene trigger ends a cut-scene by a use or by Escape; the random trigger passes
// a use on by chance; and the clock ("trigger_always") uses its targets at a fixed period.
//
// Contacts are kept as (id, serial) pairs: a contact whose entity was removed before the update
// does nothing. Server main thread only; none of them saves a field.

#include "objects/trigger/TriggerCounter.h"

class cObjTriggerOnce : public cObjTriggerCounter
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    void Spawn() override;
    void Use(int mode, cObjEntity* activator) override;
    void ActivateTarget() override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    int32_t m_bFired = 0;
};

class cObjTriggerMultiple : public cObjTriggerCounter
{
public:
    cObjTriggerMultiple() { m_nCount = -1; }
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    void Spawn() override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cObjTriggerHit : public cObjTriggerCounter
{
public:
    cObjTriggerHit();
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    void Update(float frameTime) override;
    void LinkWithPhysics(cPhysManager* manager) override;
    void OnHit(cObjEntity* other, const cVector3& point, const cVector3& direction) override;

    // The body's collision callback: the owner trigger and the touching body's entity (null for
    // a body without one).
    static void OnCollision(void* owner, void* other);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    tEntityRef m_contact; // the last contact since the previous update
};

class cObjTriggerHurt : public cObjTriggerHit
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void ActivateTarget() override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    float m_fHurt = 0.0f;
};

class cObjTriggerEscapeZone : public cObjTriggerHit
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cObjTriggerElevator : public cObjTriggerCounter
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    void Use(int mode, cObjEntity* activator) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cObjTriggerAuto : public cObjTriggerCounter
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    void Update(float frameTime) override;
    void Spawn() override;
    void OnHit(cObjEntity* other, const cVector3& point, const cVector3& direction) override;
    void Use(int mode, cObjEntity* activator) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    int32_t m_bStarted = 0;
};

class cObjTriggerDelay : public cObjTriggerAuto
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Update(float frameTime) override;
    void Spawn() override;
    void OnHit(cObjEntity* other, const cVector3& point, const cVector3& direction) override;
    void Use(int mode, cObjEntity* activator) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    // -1 without the key: no limit.
    int32_t m_nTriggerNumber = -1;
};

class cObjTriggerEndCutScene : public cObjTriggerCounter
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Update(float frameTime) override;
    void Spawn() override;
    void Use(int mode, cObjEntity* activator) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    // One press of Escape ends one cut-scene, whichever trigger sees it first.
    static int s_bEscLatch;

    int32_t m_bEscSensitive = 1;
};

class cObjTriggerRandom : public cObjTriggerCounter
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Use(int mode, cObjEntity* activator) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    int32_t m_nProbability = 50;
};

// The clock: a plain entity, not a counter.
class cObjTriggerAlways : public cObjEntity
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Update(float frameTime) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    float m_fDelay = 0.2f;
    int32_t m_nUseMode = 1;
    float m_fTimer = 0.0f;
};

cObjEntity* CreatecObjTriggerOnce();
cObjEntity* CreatecObjTriggerMultiple();
cObjEntity* CreatecObjTriggerHit();
cObjEntity* CreatecObjTriggerHurt();
cObjEntity* CreatecObjTriggerEscapeZone();
cObjEntity* CreatecObjTriggerElevator();
cObjEntity* CreatecObjTriggerAuto();
cObjEntity* CreatecObjTriggerDelay();
cObjEntity* CreatecObjTriggerEndCutScene();
cObjEntity* CreatecObjTriggerRandom();
cObjEntity* CreatecObjTriggerAlways();
