#pragma once
// cObjTriggerCounter ("trigger_counter"): the base of every trigger of a level. Other entities
// use it; it filters who used it (by target name and by kind of entity), counts the uses, waits
// if told to, then activates: it ends the mission ("win_game", "loose_game"), asks the server for
// another level ("map=..."), or uses the entities its target names with its own use mode, and it
// shows its text and plays its sound once (or every time with flag 1). After an activation run
// by its update it can wait before it lets its body report contacts again.
//
// The activator is kept as an (id, serial) pair and resolved at each use, so an entity removed
// in between reads as none. The trigger owns its three texts. Server main thread only; nothing
// of it is saved.

#include "objects/character/EntityRef.h"
#include "objects/level/ObjEntityModel.h"

// "trigger by type" values.
enum
{
    TRIGGER_BY_EVERYBODY = 1,
    TRIGGER_BY_PLAYER = 2,
    TRIGGER_BY_OTHER_CHARACTERS = 3,
    TRIGGER_BY_PROTECTEE = 4,
};

// "flags" bit: the text is shown (and the sound played) at every activation.
inline constexpr int kTriggerFlagTextEveryTime = 1;

class cObjTriggerCounter : public cObjEntityModel
{
public:
    cObjTriggerCounter();
    ~cObjTriggerCounter() override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Update(float frameTime) override;
    void UpdatePath(cPathGrid* grid) override;
    void BlockNodes(cPathGrid* grid, int block) override;
    void Spawn() override;
    void Use(int mode, cObjEntity* activator) override;

    // ---- added after the model entity's operations ----
    virtual void ActivateTarget();

    // 1 when the entity passes the name and type filters (a missing entity passes the name
    // filter only when there is none, and the type filter only for "Everybody").
    int PassesFilters(cObjEntity* entity) const;
    // The activator, when it still stands in its slot.
    cObjEntity* GetActivator() const { return m_activator.Get(m_owner); }
    void SetActivator(cObjEntity* entity) { m_activator.Set(entity); }

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    // What an idle trigger's update reads comes first, together in 12 bytes.
    float m_fWaitBeforeReactivation = 0.0f;
    int32_t m_bWaitingReactivation = 0;
    int32_t m_bWaitingTrigger = 0;
    float m_fTimer = 0.0f;
    float m_fWaitBeforeTrigger = 0.0f;
    int32_t m_bDisabled = 0;
    int32_t m_nUseMode = 1;
    int32_t m_nCount = 1;
    char* m_displayText = nullptr; // owned
    char* m_playSound = nullptr;   // owned
    float m_fMinDistance = -1.0f;
    int32_t m_bTextDone = 0;
    int32_t m_nFlags = 0;
    char* m_triggerByName = nullptr; // owned
    int32_t m_nTriggerByType = TRIGGER_BY_EVERYBODY;
    tEntityRef m_activator;

protected:
    // The counter's update; derived classes that replace Update call it where it belongs.
    void CounterUpdate(float frameTime);
};

// The counter's "use mode" key, shared by the classes that take the counter's choice.
class cKeyChoiceProperty;
const cKeyChoiceProperty& TriggerUseModeKey();

cObjEntity* CreatecObjTriggerCounter();
