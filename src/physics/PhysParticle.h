#pragma once
// The light particle simulation under ragdolls and particle bones: point masses moved by
// position (Verlet) integration, and links that correct positions directly.
//
// cPhysParticle: a point with its own gravity (8 units/s², not the world's setting), a contact
// drag, a strong floor friction, and six short axis rays against the loaded level for contacts.
// cPhysLink: a rigid distance link (one relaxation step per call, both ends moved alike, no
// square root). cPhysLinkSpring: a range link, slack between its limits. cPhysLinkPlanar: keeps
// one particle on one side of, or on, a plane through a penalty acceleration.
//
// Promises:
// - Particles and links are owned by whoever made them (a bone, a mesh, a ragdoll), which also
//   decides the order of their operations in a step. Links never own their particles.
// - No operation allocates or raises; zero vectors are never normalised.
// - A link without its first particle (never bound, or bound with a null one after the
//   assertion "first" was answered with "continue") is dead: every operation of it does nothing.
// - Collision rays go only to the level (g_world, content 0x43D); with no level loaded a
//   particle finds no contact. Main thread only.

#include "foundation/math/Vector3.h"

#include <cstdint>

class cPhysParticle
{
public:
    cPhysParticle();
    virtual ~cPhysParticle() = default;
    cPhysParticle(const cPhysParticle&) = delete;
    cPhysParticle& operator=(const cPhysParticle&) = delete;

    // Puts the particle at rest at p.
    virtual void SetPosition(const cVector3& p);
    // The position before the last integration (links and owners read GetCurrentPosition).
    virtual cVector3* GetPosition(cVector3* out);
    virtual void ComputeForces();
    virtual void Integrate(float dt);
    virtual void TestCollisions();
    virtual void SolveCollisions();
    virtual void AddForce(const cVector3& f);

    cVector3* GetCurrentPosition(cVector3* out) const
    {
        *out = m_pos;
        return out;
    }

    // Rays of a collision test and their length.
    static constexpr int kRays = 6;
    static constexpr float kRayLength = 0.1f;
    static constexpr int kContentMask = 0x43D;

    cVector3 m_force; // an acceleration: multiplied by dt², never divided by the mass
    float m_mass;
    int32_t m_colliding;
    cVector3 m_colNormal;
    cVector3 m_pos;
    cVector3 m_oldPos; // the velocity is m_pos - m_oldPos
    cVector3 m_colPos;
    int32_t m_index; // in the owner's table
};

class cPhysLink
{
public:
    cPhysLink();
    virtual ~cPhysLink() = default;
    cPhysLink(const cPhysLink&) = delete;
    cPhysLink& operator=(const cPhysLink&) = delete;

    // Binds the ends; a rigid or range link takes the present distance as its rest length. A
    // null first particle fails the assertion "first" and leaves the link dead.
    virtual void Link(cPhysParticle* first, cPhysParticle* second);
    virtual void SetSpring(float, float) {}
    virtual void SetLimits(float, float, float) {}
    // The force phase of a step, before integration.
    virtual void ComputeConstraint() {}
    // The position correction, after integration.
    virtual void ApplyConstraint();

    int IsDead() const { return m_first ? 0 : 1; }

    // Links made since the program started; the next link takes this as its id.
    static int s_linkCounter;

    cPhysParticle* m_first;
    cPhysParticle* m_second;
    int32_t m_id;
    float m_restLength;
    int32_t m_active;
};

// A range link: holds the distance of its ends between two limits.
class cPhysLinkSpring : public cPhysLink
{
public:
    cPhysLinkSpring();

    void SetSpring(float stiffness, float damping) override;
    // Lengths; restLength replaces the bound length only when above 0.000001.
    void SetLimits(float minLength, float maxLength, float restLength) override;
    void ComputeConstraint() override {}
    void ApplyConstraint() override;

    float m_stiffness;  // kept, not read by any step
    float m_damping;    // kept, not read by any step
    float m_minLength2; // squares of the limits
    float m_maxLength2;
};

// Holds its first particle on a side of a plane. Bound with Link(particle, null).
class cPhysLinkPlanar : public cPhysLink
{
public:
    enum
    {
        PLANE_POSITIVE = 1, // stays on the positive side
        PLANE_NEGATIVE = 2, // stays on the negative side
        PLANE_ON = 4,       // held on the plane
    };

    cPhysLinkPlanar();

    void ComputeConstraint() override;
    void ApplyConstraint() override {}
    // The normal is made unit (a zero one is kept); the point is a world position.
    virtual void SetPlane(const cVector3& normal, const cVector3& point, int flags);

    int32_t m_flags;
    cVector3 m_normal;
    cVector3 m_point;
};
