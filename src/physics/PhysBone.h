#pragma once
// cPhysBone: a rigid body made of particles: four particles at the corners of a tetrahedron held
// by six rigid links, from which a position, an orientation and a transform are read back.
// cPhysMesh: a fixed figure of nine such bones that share particles where they are jointed.
//
// Promises:
// - A bone makes and owns its four particles and six links; a particle or link put in its table
//   from outside (SetParticles, SetLinks, a mesh joint) stays its giver's. A particle replaced
//   by a shared one is no longer stepped by the bone but still goes with it.
// - Null particles, links or bones fail the assertions "p1" to "p4", "l1" to "l6", "bone1" and
//   "bone2"; answered with "continue", the call changes nothing, so nothing null is stepped.
// - No step allocates. Main thread only. Nothing in the game makes either; they stand alone.

#include "foundation/math/Matrix3.h"
#include "foundation/math/Matrix4.h"
#include "foundation/math/Vector3.h"

#include <cstdint>

class cPhysLink;
class cPhysParticle;

class cPhysBone
{
public:
    static constexpr int kParticles = 4;
    static constexpr int kLinks = 6;

    cPhysBone();
    virtual ~cPhysBone();
    cPhysBone(const cPhysBone&) = delete;
    cPhysBone& operator=(const cPhysBone&) = delete;

    virtual void SetPosition(const cVector3& p);
    virtual void SetOrientation(const cMatrix3& m);
    // Length A of the apex above the base along the bone's x axis, and size B of the base.
    virtual void SetSize(float length, float width);
    virtual void SetTM(const cMatrix4& m);
    // Places the particles and binds the links.
    virtual void Create();
    virtual float GetSize();
    // The centre of the base triangle (also kept in m_pos).
    virtual cVector3* GetPosition(cVector3* out);
    virtual cMatrix3* GetOrientation(cMatrix3* out);
    // Rows x, z, y of the read-back frame with the translation in the fourth column.
    virtual cMatrix4* GetTM(cMatrix4* out);
    virtual void SetParticles(cPhysParticle* p1, cPhysParticle* p2, cPhysParticle* p3,
                              cPhysParticle* p4);
    virtual void SetLinks(cPhysLink* l1, cPhysLink* l2, cPhysLink* l3, cPhysLink* l4,
                          cPhysLink* l5, cPhysLink* l6);
    virtual void Update(float dt);

    cPhysParticle* m_particles[kParticles];
    cPhysLink* m_links[kLinks];
    float m_length;
    float m_width;
    cMatrix3 m_orientation;
    cVector3 m_pos;

private:
    cPhysParticle* m_ownParticles[kParticles];
    cPhysLink* m_ownLinks[kLinks];
};

class cPhysMesh
{
public:
    static constexpr int kBones = 9;

    cPhysMesh();
    virtual ~cPhysMesh();
    cPhysMesh(const cPhysMesh&) = delete;
    cPhysMesh& operator=(const cPhysMesh&) = delete;

    // Builds the figure.
    virtual void Create();
    virtual void Update(float dt);
    // bone2's particles 2 and 3 become bone1's.
    virtual int MakeHinge(cPhysBone* bone1, cPhysBone* bone2);
    // bone2's particle 1 becomes bone1's.
    virtual int MakeBallAndSocket(cPhysBone* bone1, cPhysBone* bone2);
    // bone2's particles 1, 2 and 3 become bone1's.
    virtual int MakeWeld(cPhysBone* bone1, cPhysBone* bone2);
    // Type 4 shares one particle (bone2's indices2[0] = bone1's indices1[0]), 5 two, 6 three;
    // 1 then, 0 for another type.
    virtual int MakeJoint(int type, cPhysBone* bone1, cPhysBone* bone2, const int* indices1,
                          const int* indices2);

    int32_t m_nBones;
    cPhysBone** m_bones;
};
