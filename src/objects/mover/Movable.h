#pragma once
// cObjBaseMovable ("obj_movable"): a loose brush prop (crate, barrel, plank) as a free box body:
// it falls, rolls, knocks the world with a volume that follows the impact, splashes when it
// crosses a water surface, swings when shot, is carried and thrown by a player and breaks at 0
// health. A player picks it up through PickBy (only a player, only while it is free) and holds
// its body with a picker joint; DropBy makes it free again. The carrier is kept as an (id,
// serial) pair: a carrier that has gone is nobody.
// cObjBreakable ("obj_breakable"): the same prop fixed in place; it only breaks.
// Impact sounds need 0.3 s since the last test and 5 s of the entity clock; the 200 ms gap
// between splash sounds is one stamp shared by every prop. Server main thread only.

#include "objects/character/EntityRef.h"
#include "objects/level/ObjEntityModel.h"

class cObjBaseMovable : public cObjEntityModel
{
public:
    cObjBaseMovable();
    ~cObjBaseMovable() override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    void Update(float frameTime) override;
    void Precache() override;
    void Spawn() override;
    void LinkWithPhysics(cPhysManager* manager) override;
    void UnlinkWithPhysics(int deleteBody) override;
    void OnHit(cObjEntity* other, const cVector3& point, const cVector3& direction) override;
    void Impulse(const cVector3& point, const cVector3& direction, float strength) override;
    void Die(const cVector3& point, const cVector3& direction) override;

    // ---- virtual operations added after the model entity's, in slot order ----
    // The carrier (when there is one) drops the object; then nobody carries it.
    virtual void PickerDropObject();
    // The carrier let go: no carrier, free again.
    virtual void DropBy(cObjEntity* picker);
    // 1 and the picker recorded as carrier when the picker is an "obj_player" and the object is
    // free; else 0.
    virtual int PickBy(cObjEntity* picker);
    // A contact of the body with the world: the impact sound.
    virtual void Collision();

    // The body's collision callback (the prop, null for the world).
    static void OnCollision(void* owner, void* other);
    // The carrying player, or null when nobody (or somebody gone) carries it.
    cObjEntity* GetPicker();

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;
    // Tick count of the last splash sound of any prop.
    static uint32_t s_lastSplashTick;

    // What every update reads comes first, together.
    // The save field of the carrier: written just before a save, read by a load, and turned
    // into m_picker at the next update.
    cObjEntity* m_pPicker = nullptr;
    float m_fCollisionTime = 0.0f;
    int32_t m_bColiding = 0;
    // The body's contact flag, copied here by the body at each change while the prop owns it
    // (0 without a body), so the update does not walk to the body for it.
    int32_t m_bodyColliding = 0;
    cVector3 m_lastWaterPos{0.0f, 0.0f, 0.0f};
    int32_t m_lastContents = 0xFFFF;
    // The leaf of the last test's probe (-1 none), where the crossing ray begins its walk.
    int32_t m_lastLeaf = -1;
    tEntityRef m_picker;
    int32_t m_splashSound[3] = {-1, -1, -1};
    int32_t m_collSoundIndex[4] = {-1, -1, -1, -1};
    int32_t m_bCanBePicked = 1;

private:
    // Points the body's contact flag copy at m_bodyColliding (on) or nowhere; without a body
    // the copy reads 0.
    void CopyBodyContact(bool on);
    // The splash of a move of d (at least 0.1) since the last water test that went into or
    // out of water: the ray from the last probe finds the surface.
    [[gnu::noinline]] void WaterCrossing(float d);
};

class cObjBreakable : public cObjBaseMovable
{
public:
    cObjBreakable();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    void LinkWithPhysics(cPhysManager* manager) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

cObjEntity* CreatecObjBaseMovable();
cObjEntity* CreatecObjBreakable();
