#pragma once
// cObjTrowed ("obj_trowed"): the base of everything a character throws or a launcher fires as a
// free body that flies, bounces and comes to rest: the grenades derive from it. The thrower
// creates it, spawns it, becomes its parent, adds it to the server (which links the body) and
// calls Init with the start point, the aim angles, its own speed along the aim and the throw
// speed. From then on physics moves the body; each hard enough contact plays a bounce sound
// chosen by the surface that was hit, which the AI hears. The thrower's own body is in the
// thrown body's no-collision list, so a throw never hits its thrower. The thrown item never goes
// off itself: its timer is the grenades'. Server main thread only.

#include "objects/weapon/ObjItem.h"

class cObjTrowed : public cObjEntityItem
{
public:
    cObjTrowed();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Draw() override;
    void Update(float frameTime) override;
    void Precache() override;
    void Spawn() override;
    void LinkWithPhysics(cPhysManager* manager) override;
    void Die(const cVector3& point, const cVector3& direction) override;
    void InisPhysics() override;

    // ---- operations added after the item's, in slot order ----
    // Places the item and gives its body its launch velocity; the body must exist.
    virtual void Init(const cVector3& origin, const cVector3& angles, float carrierSpeed,
                      float throwSpeed);
    virtual void SetExplodeTime(float time);
    virtual float GetExplodeTime();
    // Run after every physics contact of the body: the bounce sound.
    virtual void Collision();

    // The body's collision callback: the item's contact rule, then the entity's Collision.
    static void OnTrowedCollision(void* self, void* other);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    static constexpr int kSolidMask = 0x43D;
    static constexpr int kLineMask = 0x637;
    static constexpr float kBounceThreshold = 0.6f;
    static constexpr float kBounceSpacing = 0.25f;
    static constexpr int kCollisionClass = 208;

    float m_explodeTime = 5.0f;
    float m_throwSpeed = 0.0f;
    int32_t m_bounceSounds[3] = {-1, -1, -1}; // "Hits\gr_m.wav", "Hits\gr_d.wav", "Hits\gr_w.wav"
    float m_bounceTimer = 0.0f;
};

// The volume of a bounce with normal speed w: 60 - trunc((w - 0.8) * -100), at most 100.
int BounceVolume(float normalSpeed);
// The bounce sound slot (0 "gr_m", 1 "gr_d", 2 "gr_w") of a surface type.
int BounceSoundSlot(int surfaceType);

cObjEntity* CreatecObjTrowed();
