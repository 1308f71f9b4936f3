#pragma once
// cObjProjectile ("obj_projectile"): the rocket of the rocket launcher; cObjAALauncher
// ("obj_aalauncher"): the missile of the AA launcher, which flies the same way with another model
// and sound. Created by the launcher at the muzzle on the game server, a projectile accelerates
// along the fixed direction of its angles without gravity, looks ahead every update with a ray
// through the level, flies through breakable glass, leaves a particle trail on the clients and
// detonates on impact with the launcher's ammunition data, crediting the launcher's holder. Within
// 5 units of its launch point it is a dud; beyond 800 units or into the sky it vanishes.
//
// It stays on its launcher's list until it is destroyed, when it takes itself off. Server main
// thread only.

#include "objects/weapon/ObjItem.h"

class cObjProjectile : public cObjEntityItem
{
public:
    cObjProjectile();
    ~cObjProjectile() override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    void Draw() override;
    void Update(float frameTime) override;
    void Precache() override;
    void Spawn() override;
    void Use(int mode, cObjEntity* activator) override;
    void InisPhysics() override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    static constexpr float kStartSpeed = 0.2f;
    static constexpr float kTopSpeed = 20.0f;
    static constexpr float kDudDistance = 5.0f;
    static constexpr float kRangeLimit = 800.0f;
    static constexpr float kTrailPeriod = 0.1f;
    static constexpr int kRayMask = 0xe37;
    static constexpr uint8_t kTrailEffect = 18;

    // ---- fields, in declaration order; m_velocity follows m_Sound (both saved as "m_Sound") ----
    int32_t m_Sound = -1;
    float m_velocity = 0.0f;
    cVector3 m_oldpos{0.0f, 0.0f, 0.0f};
    cVector3 m_origin{0.0f, 0.0f, 0.0f};
    cVector3 m_direction{0.0f, 0.0f, 0.0f};
    int32_t m_dudSound = -1; // not saved
    float spawnTime = 0.0f;
    cVector3 spawnLastPos{0.0f, 0.0f, 0.0f};
    cVector3 fxPos{0.0f, 0.0f, 0.0f};
    cObjEntity* m_hitEnt = nullptr;

protected:
    // The model and the two sounds of the class.
    void PrecacheFiles(const char* model, const char* blast, const char* dud);

private:
    void Fly(float dt);
    void Impact(const struct tRayHit& hit, cObjEntity* activator);
    void SendTrail(int count);
};

class cObjAALauncher : public cObjProjectile
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Precache() override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

cObjEntity* CreatecObjProjectile();
cObjEntity* CreatecObjAALauncher();
