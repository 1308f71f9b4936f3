#pragma once
// cObjEntityModel ("model_entity"): the base of every entity that shows a model: characters,
// items and weapons, movers, doors, props, flags and the way-point walkers. It owns one model
// instance (a bone tree driven by animations, or a brush model of the level), places and turns
// it every update (characters turn the spine apart from the body), draws it lit by the level's
// lights, hangs up to four item models on bones, poses a dead body from replicated bone data,
// answers ray tests against the model, blocks the path-grid nodes under its bounds and plays the
// death effect.
//
// The model's dynamic lights, the shadows and the hit marks are overrides of entity operations
// that live in their own source files on this header; until they exist the entity base answers
// for them. Runs on the game server and on the client (drawing only on the client). Owns its
// model, its texts, its item holders and its light entities. Main thread only.

#include "entity/ObjEntity.h"
#include "foundation/math/Matrix3.h"
#include "platform/d3d8/D3D8Types.h"

class cBone;
class cModelData;
class cObjLightDynamic;
class cShadow;

// The model entity's item slots (slot 0 is a character's right hand).
inline constexpr int kModelItemSlots = 4;
// The dynamic lights and shadow lights a model entity keeps at most.
inline constexpr int kModelLights = 8;

// m_properties bits of model entities.
inline constexpr uint16_t kPropBrushMaterials = 0x0002; // hits use the brush model's materials
inline constexpr uint16_t kPropCharacter = 0x0040;      // spine pose, blink, fixed bounds
inline constexpr uint16_t kPropRagdoll = 0x0800;        // the body is a ragdoll
inline constexpr uint16_t kPropBlend1 = 0x2000;         // the model's blend class is 6
inline constexpr uint16_t kPropBlend2 = 0x4000;
inline constexpr uint16_t kPropDeathEnded = 0x8000; // the death has come to rest

class cObjEntityModel : public cObjEntity
{
public:
    cObjEntityModel();

    // ---- overrides of the entity's operations, in slot order ----
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    ~cObjEntityModel() override;
    void Draw() override;
    void DrawShadow() override;
    void PrecacheShadow() override;
    void Update(float frameTime) override;
    void UpdatePath(cPathGrid* grid) override;
    void ReleaseNodes() override;
    void Precache() override;
    void Spawn() override;
    void UpdateAABB() override;
    void Die(const cVector3& point, const cVector3& direction) override;
    // Segment form: start, end, entry and exit records, thickness and body part out.
    int RayHit(const cVector3& start, const cVector3& end, tRayHit* entry, tRayHit* exit,
               float* thickness, int* part) override;
    // Ray form: origin and direction; the first record gets the hit point and normal, the
    // second the exit (brush models); out1 the thickness in hundredths, out2 the body part,
    // normal the hit normal, out3 and out4 the surface and brush of a brush-model hit.
    int RayHit(const cVector3& origin, const cVector3& direction, tRayHit* hit1, tRayHit* hit2,
               int* out1, int* out2, cVector3* normal, int* out3, int* out4) override;
    int Point2Point(const cVector3& from, const cVector3& to) override;
    cBone* GetBone(const char* name) override;
    // Poses the ten bones of a dead body from 24-byte records (position, angles in degrees).
    int SetBones(void* records, int count) override;
    // The model's dynamic lights (ObjEntityModelLights.cpp).
    void LightsLink() override;
    void LightsLinkBsp() override;
    void LightsClear() override;
    void LightsUnlinkBsp() override;
    void LightsUpdate() override;
    void LightsSetState(const char* name, int on) override;
    void LightsTurnOn(const char* name) override;
    void LightsTurnOff(const char* name) override;
    void LightsToggle(const char* name) override;
    // Bullet hits and marks (ObjEntityModelMarks.cpp). The surface is (brush << 16) | face;
    // the point is relative to the entity.
    void SendBulletHitEnt(uint32_t surface, cVector3 point, cVector3 origin, uint8_t kind) override;
    void SendBulletOutEnt(uint32_t surface, cVector3 point, cVector3 origin, uint8_t kind) override;
    void BulletHitEnt(uint32_t surface, cVector3 point, cVector3 origin, uint8_t kind) override;
    void BulletOutEnt(uint32_t surface, cVector3 point, cVector3 origin, uint8_t kind) override;
    void AddDecal(const cVector3& point, const cVector3& normal) override;

    // ---- virtual operations added after the entity's, in slot order ----
    virtual void LoadModel(const char* file);
    virtual void SetModel(const char* file);
    virtual const char* GetModelFileName();
    virtual int SetAnim(int animIndex);
    virtual int SetAnim(const char* animName);
    // Hangs an item model on a bone; a null file takes the slot's item down. Slots 0 to 3.
    virtual void SetItem(const char* itemModelFile, int slot);
    virtual void RemoveItem(int slot);
    virtual void DieFx(const cVector3* pos, const cVector3* dir);

    // ---- non-virtual operations ----
    // The glare and beams of the lit model lights (from Draw).
    void DrawLightVisuals();
    // Sets (0), clears (1) or flips (2) the mask bits of the model lights of that name.
    void ChangeLightBits(const char* name, int op);
    // A wound at the point when the model has a bone tree, blood is on and "fx_blood_m"
    // exists: 1 when made.
    int Wound(const cVector3& point);
    // The server's index of the model file name; asked again while the server does not know it.
    int GetSvModelIndex();

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    // ---- fields (the first seven are saved) ----
    char* m_modelName;     // owned; the file last given to SetModel
    int32_t m_bAfterDeath; // the dead pose has been frozen
    cModelData* m_model;   // owned; null without a model
    int32_t m_animIndex;   // kept by derived classes (weapons)
    int32_t m_nBreakStyle; // -1 none, 1 normal break
    int32_t m_nDieFx;      // -1 none, 1 nuke, 2 flame, 3 electric
    // What hangs in the item slots: bare holders made by SetItem (owned), or the carried item a
    // character put into the slot (owned by the character's inventory).
    cObjEntityModel* m_item[kModelItemSlots];
    cShadow* m_shadow; // owned; the client's blob shadow
    cMatrix3 m_rotation;
    cVector3 m_lastAngle;
    float m_blinkTimer;
    // Where Update last placed the model's bones, and whether they still hold it: the watched
    // bones (the root, and the spine of a character) lower the flag on any write by anyone else.
    cVector3 m_placedPos;
    cVector3 m_placedAngle;
    uint8_t m_placed = 0;
    uint8_t m_placedCharacter = 0;

    // Places the model's bones at the entity (position and angles) and watches them; the root
    // bone, or null for a model without a bone tree.
    cBone* PlaceModel(uint8_t character);
    // The rest of Update: the blink, the frozen dead pose and the lights. A null root is looked up
    // only when one of them needs it.
    void UpdateAfterPlacing(float frameTime, cBone* root);
    int32_t m_headIcon; // 0 none, 1 team A, 2 team T
    int32_t m_headIconShader;
    int32_t m_shadowShader[kModelLights];
    D3DLIGHT8 m_shadowLight[kModelLights];
    int32_t m_shadowCount;
    int32_t m_svModelIndex;             // 0xFFFF until the server knew the name
    // Owned dynamic light entities, typed once when made: the lights are fed every frame.
    cObjLightDynamic* m_lights[kModelLights];
    int32_t m_lightActive[kModelLights];
    int32_t m_lightLinked[kModelLights];
    float m_lightOnTime[kModelLights];
    int32_t m_lightCount;
    tAABB m_shadowBound;
    // The byte that travels with the model index in the snapshots.
    uint8_t m_modelByte = 0;

    // The light mask: bit i switches light i of the model on (all eight at construction). It is
    // the entity's light byte.
    uint8_t GetLightMask() const { return m_reserved7; }
    void SetLightMask(uint8_t mask) { m_reserved7 = mask; }
};

// The rotation of entity angles (degrees: x pitch, y yaw, z roll) for row vectors:
// Rz(roll) * Rx(pitch) * Ry(yaw); its third row is the facing direction.
cMatrix3 EntityAnglesToMatrix(const cVector3& angles);

// Creates a bare model entity (the holders of item models).
cObjEntity* CreatecObjEntityModel();
