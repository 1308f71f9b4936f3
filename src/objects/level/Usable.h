#pragma once
// The usable objects of a level, each used once and used for good afterwards.
// cObjUsable ("obj_usable"): a brush without collision that fires its targets ON and flips its
// visibility (shown objects hide, hidden ones show) at its first accepted use; with a target name
// only an activator whose target text contains that name is accepted.
// cObjUsablePannel ("obj_usable_pannel"): a fixed panel with a static body that fires its
// targets with its own use mode at its first use and never breaks.
// Both save their flags. Server main thread only.

#include "objects/level/ObjEntityModel.h"

class cObjUsable : public cObjEntityModel
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    void Precache() override;
    void Spawn() override;
    void Use(int mode, cObjEntity* activator) override;

    // Shown objects are found by the level's ray and box queries (so a use action reaches them).
    void ShowObject();
    void HideObject();

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    // Hidden when the level does not give the key.
    int32_t m_bInitialyVisible = 0;
    int32_t m_bUsed = 0;
};

class cObjUsablePannel : public cObjEntityModel
{
public:
    cObjUsablePannel();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    void Precache() override;
    void Spawn() override;
    void LinkWithPhysics(cPhysManager* manager) override;
    void Use(int mode, cObjEntity* activator) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    int32_t m_bUsed = 0;
    int32_t m_nUseMode2 = 1;
};

// The property bits a usable object switches: hidden point, shown, and found by queries.
inline constexpr uint16_t kPropHidden = 0x0008;
inline constexpr uint16_t kPropShown = 0x0010;
inline constexpr uint16_t kPropQueried = 0x0400;

cObjEntity* CreatecObjUsable();
cObjEntity* CreatecObjUsablePannel();
