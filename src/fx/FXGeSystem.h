#pragma once
// cObjFXGeSystem ("fx_ge_system"): the particle system's twin for solid pieces. Its effect's
// commands name a model bone ("Model") whose copies fly out along a cone, tumble, bounce off the
// level, slow down, settle after 32 slow bounces and fade. Emission, friction, removal and the
// rotation follow the particle system; there is no shader test and no sound.
//
// What it promises: one piece array allocated at the start, nothing allocated per frame; the
// model clone the effect's "Model" command took is handed back to the model manager when the
// system goes (a later "Model" in the same effect gives the earlier clone back first). A system
// placed in a level does nothing: its Spawn is the entity base's. Client side; main thread only.

#include "entity/ObjEntity.h"
#include "fx/FXKeyTrack.h"

#include <cstdint>

class cBone;
class cMeshModel;

struct tFXGePiece
{
    cVector3 pos;
    cVector3 vel;
    cVector3 angles; // degrees: pitch, yaw, roll
    cVector3 scale;
    float fScale;
    cVector3 angVel; // degrees per second
    float fLife, fAge;
    int32_t nBounces;
};

class cObjFXGeSystem : public cObjEntity
{
public:
    cObjFXGeSystem();
    ~cObjFXGeSystem() override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Draw() override;
    void Update(float seconds) override;

    void Init(const cVector3& position, const cVector3& angles, uint8_t count, uint8_t index);
    // The level's Spawn stays the entity base's; this one emits pieces.
    using cObjEntity::Spawn;
    void Spawn(int count, float span);
    int AutoSpawn(float seconds);
    void UpdatePos(float seconds);
    void UpdateOne(tFXGePiece& piece, float seconds);
    void Ellimination();
    void Destroy();
    // The "Model" command: the clone and its named bone (null when either is missing).
    void SetModel(const char* file, const char* bone);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    int32_t m_nMaxParticles;
    float m_fMinLife, m_fMaxLife;
    cMeshModel* m_pModel;
    cBone* m_pBone;
    cVector3 m_force;
    cVector3 m_angularForce;
    float m_fFriction;
    int32_t m_nFrictionType;
    int32_t m_bCollision;
    cFXKeyTrack m_keyDebit, m_keyMinLife, m_keyMaxLife;
    int32_t m_nShape;
    float m_shapeBox[3];
    float m_fSphereA, m_fSphereB;
    int32_t m_nVelocityType;
    cVector3 m_velocityBase, m_velocitySpread;
    float m_fConeAngle, m_fConeMinSpeed, m_fConeMaxSpeed;
    cFXKeyTrack m_keyVelocityMultiplier;
    float m_fMinAngularVelocity, m_fMaxAngularVelocity;
    cFXKeyTrack m_keyMinScale, m_keyMaxScale;
    int32_t m_bRotation;
    cFXKeyTrack m_keySizeX, m_keySizeY, m_keySizeZ;
    cFXColorTrack m_keyAlpha, m_keyRed, m_keyGreen, m_keyBlue;
    int32_t m_bAutoSpawn;
    int32_t m_bAutoRemove;
    float m_fAge, m_fLife, m_fEmitted;
    cVector3 m_prevPos, m_prevAngle;
    int32_t m_nParticles;
    tFXGePiece* m_pParticles;
};

cObjEntity* CreatecObjFXGeSystem();
