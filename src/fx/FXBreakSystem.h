#pragma once
// cObjFXBreakSystem ("fx_break_system"): the debris of a broken brush or model on the client. It
// takes over the piece models the break cut, pushes them away from the break (radially, or along
// the break's direction), moves them under gravity and air drag, bounces them off the level,
// lets them splash in water (pools, spray and one splash sound per 200 ms across all debris),
// settles each after 32 slow bounces, draws them lit by the level's lights and fades them over
// the second half of their life, then asks for its removal.
//
// It owns the pieces (deleted with it); pieces it cannot use (a null list, no count, a null or
// empty model) are deleted at once and leave the entity empty until its life ends. Client
// temporary entity; nothing saved or sent. Main thread only.

#include "entity/ObjEntity.h"

#include <cstdint>

class cBspModel;

struct tFXBreakPiece
{
    cVector3 position;
    cVector3 velocity;
    cVector3 angles; // pitch, yaw, roll in degrees
    cVector3 spin;   // degrees per second
    int32_t settle;  // moves while above 0
    tAABB bounds;
    cBspModel* model; // owned
};

class cObjFXBreakSystem : public cObjEntity
{
public:
    cObjFXBreakSystem();
    ~cObjFXBreakSystem() override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Draw() override;
    void Update(float seconds) override;
    void Precache() override;

    // pieces is a plain allocated array of count models from cBspModel::Break: the models are
    // taken over and the array is freed.
    void Init(const cVector3& point, const cVector3& direction, int count, cBspModel** pieces,
              int style);
    void SetStyle(int style);
    void Push(const cVector3& point);
    void Push(const cVector3& point, const cVector3& direction);
    void UpdatePos(float seconds);
    void UpdateOne(tFXBreakPiece& piece, float seconds);
    void Destroy();

    // The mass volume of a model: its three sizes multiplied (0 counted as 0.02), at least 0.1.
    static float MassVolume(const cBspModel& model);
    // The angles (degrees) of a model's rotation: yaw and pitch from its forward row, roll from
    // its up row turned back by them.
    static cVector3 AnglesOf(const float rows[3][3]);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    float m_fLife;
    int32_t m_bDirectedPush;
    int32_t m_bTumble;
    float m_fPushRadius;
    float m_fPushPower;
    float m_fDensity;
    float m_fDrag;
    cVector3 m_vScatter;
    int32_t m_bCollide;
    float m_fBounce;
    cVector3 m_vBounceScatter;
    float m_fTime;
    int32_t m_nPieces;
    tFXBreakPiece* m_pieces;
    tAABB m_piecesBound;

private:
    // The flight direction spread by the scatter, keeping the speed; a piece at rest stays.
    void Scatter(cVector3& velocity) const;
    void Splash(const tFXBreakPiece& piece, const cVector3& point);
};

cObjEntity* CreatecObjFXBreakSystem();

// The tick of the last splash sound of any debris, and whether there was one: at most one a
// 200 ms. Tests reset it.
void ResetFXSplashClock();
