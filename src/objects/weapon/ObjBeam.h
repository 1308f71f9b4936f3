#pragma once
// cObjEntityBeam ("beam_entity"): the visible laser of an armed laser bomb and its trip wire. A
// straight strip from the beam's position to the first solid surface along its facing, measured
// once when it spawns. On the game server it casts the same ray every frame; a first hit that
// moved by more than 0.05 units means something crossed it, and the owning bomb is used (the bomb
// then marks the beam for removal). Clients only draw it: dark red, white under night vision.
//
// The beam holds its owner as a plain entity pointer (saved as an entity reference); the owner
// clears it through RemoveBeam before it goes, and the beam's destructor tells the owner when the
// beam goes first. Main thread only.

#include "objects/level/ObjEntityModel.h"

// m_properties bits the beam sets: 0x2000 at construction, 0x1000 at spawn.
inline constexpr uint16_t kPropBeam = 0x2000;
inline constexpr uint16_t kPropBeamSpawned = 0x1000;

// What the beam needs of its owner: to be forgotten when the beam goes first.
class cBeamOwner
{
public:
    virtual ~cBeamOwner() = default;
    virtual void RemoveBeam() = 0;
};

class cObjEntityBeam : public cObjEntityModel
{
public:
    cObjEntityBeam();
    ~cObjEntityBeam() override;

    // ---- overrides, in slot order ----
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    void Draw() override;
    void Update(float frameTime) override;
    void UpdatePath(cPathGrid* grid) override;
    void Precache() override;
    void Spawn() override;
    void UpdateAABB() override;

    // ---- operations added after the model entity's, in slot order ----
    // Measures the beam along the facing of m_angle from m_pos.
    virtual void InitTarget();
    virtual void SetTarget(const cVector3& target, const cVector3& direction);
    virtual void SetShader(int shader);
    virtual void SetSrc(float u0, float v0, float u1, float v1);
    virtual void SetScale(float start, float end);
    virtual void SetObjParent(cObjEntity* parent);
    virtual void SetColor(int color);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    // The ray of the measure and of the crossing test.
    static constexpr float kRayLength = 1000000.0f;
    static constexpr int kRayMask = 0x637;
    // A first hit that moves by more than this trips the beam.
    static constexpr float kTripTolerance = 0.05f;
    static constexpr uint32_t kColourRed = 0xFF400000u;
    static constexpr uint32_t kColourNightVision = 0xFFFFFFFFu;

    // ---- fields, in save order ----
    int32_t m_autoReset = 0;                 // saved only
    int32_t m_hit = 0;                       // saved only
    cVector3 m_beamTarget{0.0f, 0.0f, 0.0f}; // end of the strip: the hit pulled back 0.01
    cVector3 m_targetDir{0.0f, 0.0f, 0.0f};
    float m_scale1 = 0.02f;
    float m_distance = 0.0f; // measured length; 0 when nothing was hit
    float m_scale2 = 0.02f;
    int32_t m_color = static_cast<int32_t>(kColourRed);
    float m_src[4] = {0.2f, 0.0f, 0.3f, 0.5f};
    int32_t m_nshader = -1;
    int32_t m_nshader2 = -1; // saved only
    cObjEntity* m_parent = nullptr;
};

cObjEntity* CreatecObjEntityBeam();
