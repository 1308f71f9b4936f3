#pragma once
// cObjEntity: the base class of every game object.
//
// It fixes the contract every entity class fulfils: 67 virtual operations in a fixed slot order
// (key parsing, load and save, drawing, update, path-node blocking, spawn, physics link, use,
// damage, death, ray tests, targets, bones, lights, bullet hits, decals, release), the map keys a
// level may set, the fields it saves, its place in an entity manager, its reference count, its
// physics body and its targets. An entity is created with one reference; the manager that stores
// it owns that reference. It owns its texts, its physics body and its blocked-node array. When it
// is destroyed or removed from its manager it leaves the level's leaves and gives back the path
// nodes it blocks. The base class itself is never registered nor placed in a level. Main thread
// only.

#include "entity/AABB.h"
#include "entity/EntityReplicator.h"
#include "entity/KeyProperty.h"
#include "foundation/common/List.h"
#include "foundation/math/Vector3.h"

#include <cstdint>
#include <cstdio>

class cBone;
class cBspTree;
class cByteStream;
class cObjEntity;
class cObjManager;
class cPathGrid;
class cPhysManager;
class cPhysicsObject;
struct tRayHit;
struct tSaveVar;

// The replicated-state hooks' records (net/EntityStates.h); no game class describes a state.
class cEntityAllStates;
struct tEntityStateDesc;

// One result of a sphere query: an entity and its squared distance from the query point.
struct tEntityInSphere
{
    cObjEntity* m_entity;
    float m_dist2;
};

// The editor side of one entity class: its own key descriptors in registration order, the two
// corners of its editor box (the positive corner first) and whether its block of the
// class-definition script has been written in this process.
class cEntityClassKeys
{
public:
    cEntityClassKeys(cEntityReplicator* replicator, cEntityClassKeys* parent, float maxX,
                     float maxY, float maxZ, float minX, float minY, float minZ)
        : m_replicator(replicator), m_parent(parent), m_box{maxX, maxY, maxZ, minX, minY, minZ},
          m_written(0)
    {
    }
    cEntityClassKeys(const cEntityClassKeys&) = delete;
    cEntityClassKeys& operator=(const cEntityClassKeys&) = delete;

    cEntityReplicator* m_replicator;
    cEntityClassKeys* m_parent; // null for the base class
    float m_box[6];
    int m_written;
    cKeyList m_keys;
};

// Writes a class's block of the class-definition script: the comment, the class line and its
// keys. The base class's line has no parent name.
void WriteClassBlock(FILE* file, const cEntityClassKeys& keys);
// The DumpKeys of a derived class: nothing when its block is written; else the blocks of its
// ancestors not yet written, root first, then its own.
void DumpClassKeys(FILE* file, cEntityClassKeys& keys);

// m_flags: the server removes (and releases) the entity right after its update.
inline constexpr uint32_t kEntityFlagRemove = 0x02;

class cObjEntity
{
public:
    cObjEntity();

    // ---- virtual operations, in slot order ----
    virtual cEntityReplicator* GetReplicator();
    virtual void DumpKeys(FILE* file);
    virtual int ParseKey(const char* key, const char* value);
    virtual int ReadState(cByteStream* stream, int stateBit);
    virtual int Load(FILE* file);
    virtual int WriteStates(cEntityAllStates* states);
    virtual int Save(FILE* file);
    virtual void EnumEntities(cList<cObjEntity*>* list);
    virtual void SetTargeter(cObjEntity* targeter);
    virtual void ClearTargeter();
    virtual ~cObjEntity();
    virtual void Draw();
    virtual void DrawShadow();
    virtual void PrecacheShadow();
    virtual void Update(float seconds);
    virtual void UpdatePath(cPathGrid* grid);
    virtual void BlockNodes(cPathGrid* grid, int block);
    virtual void ReleaseNodes();
    virtual void Precache();
    virtual void Spawn();
    virtual void LinkWithPhysics(cPhysManager* manager);
    virtual void UnlinkWithPhysics(int deleteBody);
    virtual int GetStateCount();
    virtual tEntityStateDesc* GetStateTable();
    virtual void SetPos(const cVector3& position);
    virtual cObjEntity* FindNextTarget(cObjEntity* previous);
    virtual void UpdateAABB();
    virtual void OnHit(cObjEntity* other, const cVector3& point, const cVector3& direction);
    virtual void Use(int mode, cObjEntity* activator);
    virtual void Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker,
                      const cVector3& point, const cVector3& direction, int damageType);
    virtual void Impulse(const cVector3& point, const cVector3& direction, float magnitude);
    virtual void Die(const cVector3& point, const cVector3& direction);
    virtual cVector3& GetGunPos(cVector3& out);
    virtual int RayHit(const cVector3& start, const cVector3& end, tRayHit* entry, tRayHit* exit,
                       float* fraction, int* part);
    virtual int RayHit(const cVector3& start, const cVector3& direction, tRayHit* hit1,
                       tRayHit* hit2, int* out1, int* out2, cVector3* normal, int* out3, int* out4);
    virtual int Point2Point(const cVector3& from, const cVector3& to);
    virtual float GetInflictedDamageAmount(int zone, int armor, float speed);
    virtual float GetSpeedLoss(int zone, int material, int unused, float speed, float thickness);
    virtual int GetInflictedDamageType();
    virtual float GetDamageRange();
    virtual int GetArmor();
    virtual int GetBonesCount();
    virtual int GetDeadBonesCount();
    virtual cBone* GetBone(const char* name);
    virtual int GetBones(void* records, int count);
    virtual int GetDeadBones(void* records, int count);
    virtual int SetBones(void* records, int count);
    virtual int ActivateTargets(int mode, const char* names);
    virtual int UpdateLight();
    virtual void LightsLink();
    virtual void LightsLinkBsp();
    virtual void LightsClear();
    virtual void LightsUnlinkBsp();
    virtual void LightsUpdate();
    virtual void LightsSetState(const char* light, int state);
    // The model lights of that name (letter case ignored).
    virtual void LightsTurnOn(const char* light);
    virtual void LightsTurnOff(const char* light);
    virtual void LightsToggle(const char* light);
    virtual int GetLastHitType();
    virtual void SetLastHitType(int type);
    virtual void SendBulletHitEnt(uint32_t detail, cVector3 point, cVector3 direction,
                                  uint8_t flags);
    virtual void SendBulletOutEnt(uint32_t detail, cVector3 point, cVector3 direction,
                                  uint8_t flags);
    virtual void BulletHitEnt(uint32_t detail, cVector3 point, cVector3 direction, uint8_t flags);
    virtual void BulletOutEnt(uint32_t detail, cVector3 point, cVector3 direction, uint8_t flags);
    virtual void AddDecal(const cVector3& point, const cVector3& normal);
    virtual void SetDifficultyLevel(int level);
    virtual int Release();

    // ---- non-virtual operations ----
    void AddRef() { ++m_refCount; }
    // Lowers the count; deletes the entity at 0 and returns what is left. A count below 0 is an
    // error report.
    int InternalRelease();
    int IsEntityKindOf(const char* scriptName);
    int IsClassKindOf(const char* className);
    void SetTargetEntity(const char* target);
    cObjEntity* FindByTargetName(const char* targetName);
    void AcquireTargets();
    int GetEntitiesInSphere(cObjEntity** out, int maximum, float radius, cBspTree* tree);
    int RetEntitiesInSphere(cVector3 point, tEntityInSphere* out, int maximum, float radius,
                            cBspTree* tree);
    // As RetEntitiesInSphere, and on the leaf path the line from the point to each candidate's
    // bound centre must be clear.
    int RetEntitiesInSphere2(cVector3 point, tEntityInSphere* out, int maximum, float radius,
                             cBspTree* tree);
    cObjManager* GetObjMgr() const { return m_owner; }
    // Leaves the level's leaves and gives back the blocked path nodes; run when the entity is
    // removed from its manager and when it is destroyed.
    void UnlinkFromWorld();

    // ---- class data ----
    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;
    // Entities deleted by InternalRelease since the last DeleteAllObjects of any manager.
    static int s_deletedCount;

    // ---- fields ----
    int32_t m_creationKind;
    int32_t m_id;
    int32_t m_serial;
    int32_t m_netId;
    cObjManager* m_owner;
    int32_t m_refCount;
    int32_t m_nMonsterClass;
    int32_t m_nInflictedDamageType;
    float m_fInflictedDamageAmount;
    int32_t m_bDead;
    cList<cObjEntity*> m_targets;
    // How many AIs hold the entity as their target or destination.
    int32_t m_nTargetedCount;
    uint32_t m_flags; // kEntityFlagRemove and class-defined bits
    uint16_t m_properties;
    tAABB m_bound;
    tAABB m_localBound;
    int32_t m_bBoundUpdated;
    double m_lifeTime;
    int32_t m_bOnLadder;
    float m_fLadderTimer;
    int32_t m_nUpdateCount;
    int32_t m_reserved1[2];
    cPhysicsObject* m_physModel;
    int32_t m_collisionType;
    cVector3 m_pos;
    cVector3 m_interpolatePos[2];
    int32_t m_bInterpolatePos;
    cVector3 m_angle;
    cVector3 m_interpolateAngle[2];
    int32_t m_bInterpolateAngle;
    int32_t m_bHasInterpolatedAngle;
    char* m_name;
    char* m_target;
    char* m_targetName;
    char* m_usedObject;
    char* m_activateOnDie;
    float m_health;
    float m_baseHealth;
    int32_t m_nArmor;
    float m_mass;
    int32_t m_nLastHitType;
    int32_t m_deathSoundStyle;
    int32_t m_deathSoundIndex;
    int32_t m_reserved2;
    int32_t m_nBlockedNodes; // path-grid nodes held in m_blockedNodes
    tAABB m_blockBox;        // grid-aligned box of the last blocking
    tAABB m_lastBlockBound;  // m_bound as it was at the last blocking
    int32_t* m_blockedNodes; // 50 node indices, allocated by the path grid; owned
    cPathGrid* m_blockGrid;  // the grid the nodes are blocked in, to give them back
    // 1: the AI never lets this entity block its path-grid nodes as a collider (characters,
    // movers and breakables set it).
    int32_t m_bNoNodeBlock;
    // The world counter (GetWorldRefCount) of the level the entity was linked into; -1 while it
    // is linked into none. Links of a level that is gone are never undone.
    int32_t m_nWorldRef;
    int32_t m_leafLinkHead;  // first element of the entity's leaf-link list; -1 none
    int32_t m_cacheLinkHead; // first element of its leaf-cache list; -1 none
    int32_t m_linkSide;      // the link side the entity's links live on; -1 while it has none
    tAABB m_cacheBox;        // m_bound grown by 5 when the leaf cache was last built
    tAABB m_linkedBox;       // m_bound at the last relink
    uint32_t m_linkColour;   // debug colour of the last relink
    int32_t m_queryMark;     // serial of the last box query that took the entity
    int32_t m_drawFrame;     // the level drawing's frame that last marked the entity
    int32_t m_reserved6;
    int32_t m_lightObj;
    uint8_t m_reserved7;
    // 0 keeps the entity out of the level on the client: it is neither shown nor linked.
    int32_t m_bActive;

private:
    int RetEntitiesInSphereImpl(cVector3 point, tEntityInSphere* out, int maximum, float radius,
                                cBspTree* tree, int lineOfSight, cObjEntity** buffer);
};

// Letter case ignored, ASCII only (the same in every locale); null equals nothing.
int TextEqualNoCase(const char* a, const char* b);
