#pragma once
// The effect types of the effect message and of explosions (FXTYPE), and cObjExplosion
// ("obj_explosion"), the map entity that fires one when it is used.
//
// FXTYPE is the last byte of the effect message: one of the built-in kinds below, each of which
// the receiving client turns into a fixed group of particle effects, marks, view effects and
// sounds, or, with bit 0x80 set, the index of any effect of the effect scripts (value - 128),
// started with continuous emission. The effect indices the kinds use are a contract with
// "Fx\Scripts\init.fx".
//
// cObjExplosion lives on the server: it waits until something uses it, then goes off once. It has
// no model, no body and no update; its three members are saved after the entity's own fields.
// Main thread only.

#include "entity/ObjEntity.h"

#include <cstdint>

enum FXTYPE : uint8_t
{
    FXTYPE_NONE = 0,
    FXTYPE_GRENADE_FRAG = 1,
    FXTYPE_GRENADE_SMOKE = 2,
    FXTYPE_GRENADE_FLASH = 3,
    FXTYPE_EXPLOSION_LIGHT = 4,
    FXTYPE_EXPLOSION_ELECTRIC = 5,
    FXTYPE_EXPLOSION_FLAME = 6,
    FXTYPE_SPLASH_LARGE = 7, // a large water ring with its splash
    FXTYPE_RESERVED_8 = 8,   // plays nothing
    FXTYPE_SPLASH_SMALL = 9, // a small water ring, its drops and the hit sound
    FXTYPE_EXPLOSION_BIG = 10,
    FXTYPE_BURST_11 = 11,
    FXTYPE_EXPLOSION_NUKE_BIG = 12,
    FXTYPE_EXPLOSION_NUKE_SMALL = 13,
    // Bit 0x80: the rest is an effect index of the effect scripts.
    FXTYPE_EFFECT_INDEX = 0x80,
};

class cObjExplosion : public cObjEntity
{
public:
    cObjExplosion();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    void Precache() override;
    void Spawn() override;
    // Goes off once; the mode and the activator are not looked at.
    void Use(int mode, cObjEntity* activator) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    int32_t m_fx; // an FXTYPE value
    float m_damageRadius;
    float m_damagePower;
};

cObjEntity* CreatecObjExplosion();
