#pragma once
// cPhysHumanSoft: the ragdoll of a dead character. 14 particles at the joints of the model's
// biped skeleton, held by 19 rigid, 16 range and 8 plane links; the manager steps it in two half
// steps per physics step. It meets only the level, through short particle rays and rays along 13
// of its links; never the manager's bodies or other ragdolls. On request it writes world
// transforms into ten bones of the model (so the corpse is drawn as simulated) and returns their
// positions and angles, the pose record the server sends.
//
// Promises:
// - Create refuses a model that lacks any of the sixteen biped bones it needs: it logs the
//   missing name, builds nothing and returns 0; the object then keeps its kind and the manager's
//   AddSoftHuman does not take it. A created ragdoll is kind 9.
// - The ragdoll owns its particles and links; the model belongs to the character. It sets flag
//   4 (placed from outside) on the ten bones it writes and never clears it.
// - No step allocates. A settled ragdoll is put to sleep by the manager and then casts no ray.
// - Main thread only (the game server's physics step).

#include "foundation/common/List.h"
#include "foundation/math/Vector3.h"
#include "physics/PhysicsObject.h"

#include <cstddef>

class cBone;
class cPhysLink;
class cPhysLinkPlanar;
class cPhysParticle;

// One bone of the pose record: its world position, then pitch, yaw and roll in degrees.
struct tRagdollBonePose
{
    cVector3 m_pos;
    float m_pitch;
    float m_yaw;
    float m_roll;
};
static_assert(sizeof(tRagdollBonePose) == 24, "a ragdoll bone entry is 24 bytes");
static_assert(offsetof(tRagdollBonePose, m_pitch) == 12 && offsetof(tRagdollBonePose, m_yaw) == 16 &&
                  offsetof(tRagdollBonePose, m_roll) == 20,
              "position, then pitch, yaw and roll");

// The pose record: pelvis, right upper arm, left upper arm, right forearm, left forearm, right
// thigh, left thigh, right calf, left calf, head.
struct tRagdollPose
{
    static constexpr int kBones = 10;
    tRagdollBonePose m_bones[kBones];
};
static_assert(sizeof(tRagdollPose) == 240, "the ragdoll pose record is 240 bytes");

class cPhysHumanSoft : public cPhysicsObject
{
public:
    static constexpr int kParticles = 14;
    static constexpr int kRigidLinks = 19;  // links 0 to 18
    static constexpr int kRangeLinks = 16;  // links 19 to 34
    static constexpr int kPlaneLinks = 8;   // links 35 to 42
    static constexpr int kLinks = kRigidLinks + kRangeLinks + kPlaneLinks;
    static constexpr int kRelaxedLinks = kRigidLinks + kRangeLinks;
    static constexpr int kColLinks = 13;
    static constexpr int kContentMask = 0x43D;

    cPhysHumanSoft();
    ~cPhysHumanSoft() override;

    // The ragdoll is moved only by its own step and by ApplyImpulse.
    void SetLinearSpeed1(float, float, float) override {}
    void SetAngularSpeed1(float, float, float) override {}
    void SetPosition1(float, float, float) override {}
    void SetPosition(const cVector3&) override {}
    void Draw() override {}
    void ActivateObject() override {}
    void ForceActivateObject() override {}
    void DeactivateObject(int) override {}
    void ForceDeactivateObject(int) override {}
    void AddImpulse1(float, float, float, const cVector3&) override {}
    void AddImpulse(const cVector3&, const cVector3&) override {}
    int IsInActiveList() override { return 0; }
    // Settled: at least 11 particles touch the level, or 7 after 5 s, or 15 s have passed.
    int TestStop() override;
    void SetPhysManager(cPhysManager* manager) override;
    void SetDimensions(const cVector3&) override {}
    void SetDimensions1(float, float, float) override {}
    // Gravity of every particle.
    void ComputeForcesAndTorques() override;
    void Start() override {}
    void Stop() override {}

    void Integrate(float dt) override;
    virtual void TestCollisions();
    virtual void SolveCollisions();
    virtual void ComputeConstraints();
    virtual void ApplyConstraints();
    // One sub-step.
    void Update(float dt) override;
    // Writes the ten bones, then fills the record: 1, or 0 before the first step.
    virtual int MeshBonesGetPos(tRagdollPose* out);
    virtual void MeshUpdate();
    // Builds the ragdoll on the model's bone tree (its root); 1 when built, 0 when refused.
    virtual int Create(cBone* mesh);
    // An impulse of a hit in a body zone (1 head, 5 to 12 the limbs, -1 unknown, others the
    // torso), taken from the particles' old positions.
    virtual void ApplyImpulse(int zone, const cVector3& impulse);

    // The plane links take the torso's present normal; they are rebuilt every sub-step.
    void RefreshPlanes();
    // Plane link k (0 to 7), link 35 + k.
    cPhysLinkPlanar* Plane(int k) const;

    cList<cPhysLink*> m_colLinks;
    int m_nParticles;
    int m_nLinks;
    cPhysParticle** m_particles; // owned
    cPhysLink** m_links;         // owned
    cBone* m_mesh;               // the model's root; the character's
    cBone* m_pelvis;
    cBone* m_lUpperArm;
    cBone* m_rUpperArm;
    cBone* m_lForearm;
    cBone* m_rForearm;
    cBone* m_lHand;
    cBone* m_rHand;
    cBone* m_lThigh;
    cBone* m_rThigh;
    cBone* m_lCalf;
    cBone* m_rCalf;
    cBone* m_lFoot;
    cBone* m_rFoot;
    cBone* m_head;
    float m_time;
    int m_started;
    // Seconds the body has lain still: every particle moved less than kRestSpeed in each sub-step
    // since. A body lying on a floor keeps about half its particles "touching" (a particle held
    // 0.101 off the surface misses with its 0.1 ray every other sub-step and falls back), and one
    // draped over a crate's edge fewer, so the touching count alone let such bodies rest only
    // after 5 or 15 s.
    float m_stillTime = 0.0f;
    static constexpr float kRestSpeed = 0.15f; // units a second
    static constexpr float kRestStill = 0.5f; // seconds
};
