#pragma once
// cObjFXGe ("fx_ge"): one piece of model geometry thrown out by the client, the spent cartridge
// case a weapon ejects. Its parameters come from a fixed style (only style 0 exists): it flies
// under gravity, tumbles, bounces off the level with a surface sound on its first bounce, takes
// on the light of the surface it lands on, fades out at the end of its life and asks for its
// removal. It owns its model clone and gives it back to the model manager when it goes.
//
// All shells share their bone mesh's shader: each draw writes the shell's colour into the
// shader's passes right before drawing the mesh, which draws at once, so shells of different
// colours never mix. A style without a model draws nothing. Client side; main thread only.

#include "entity/ObjEntity.h"
#include "fx/FXKeyTrack.h"

#include <cstdint>

class cBone;
class cMeshModel;

class cObjFXGe : public cObjEntity
{
public:
    cObjFXGe();
    ~cObjFXGe() override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Draw() override;
    void Update(float seconds) override;
    // The first operation after the entity's own: the bone's world box scaled by the size.
    virtual void UpdataAABB();

    void Init(const cVector3& position, const cVector3& angles, int style);
    void SetStyle(uint8_t style);
    void Destroy();

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    cVector3 m_prevPos;
    cVector3 m_vel;
    cVector3 m_angVel;
    float m_fLife, m_fAge;
    float m_fSize;
    int32_t m_bSurfaceLight;
    int32_t m_nBounces;
    float m_fSpread, m_fMinSpeed, m_fMaxSpeed, m_fMinSpin, m_fMaxSpin, m_fMinLife, m_fMaxLife;
    cVector3 m_force;
    cVector3 m_styleVector; // set by the style, read by nothing
    float m_fFriction;
    int32_t m_bCollision;
    cFXColorTrack m_keyAlpha, m_keyRed, m_keyGreen, m_keyBlue;
    cFXKeyTrack m_keySize;
    cMeshModel* m_pModel;
    cBone* m_pBone;
    uint32_t m_colour;
    int32_t m_nSurface;
};

cObjEntity* CreatecObjFXGe();
