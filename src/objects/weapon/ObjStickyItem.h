#pragma once
// cObjEntityStickyItem: the base of the bombs: an item a character places on a surface and that
// stays there. It only shapes the body: heavy, meeting the level alone (characters, movers and
// other bodies pass through), and asleep from the moment it is linked. Where it is put is the
// placing weapon's business, how it is held the bomb classes'. Its descriptor carries the item's
// script name; nothing creates it by that name. Server main thread only.

#include "objects/weapon/ObjItem.h"

class cObjEntityStickyItem : public cObjEntityItem
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Precache() override;
    void Spawn() override;
    void LinkWithPhysics(cPhysManager* manager) override;
    void InisPhysics() override;

    // ---- operation added after the item's ----
    virtual void SetStickyWord(int value);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    static constexpr float kMass = 10.0f;

    int32_t m_stickyWord = 0; // stored only
};

cObjEntity* CreatecObjEntityStickyItem();
