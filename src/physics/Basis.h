#pragma once
// cBasis: an orientation matrix for row vectors (v' = v * m_orientation) that sets itself to a
// rotation given as a rotation vector or as an angle about an axis. It is the root of every
// rigid body; the bodies also use temporary bases to turn a rotation vector into a matrix.
//
// Promises: the rotation is re-orthonormalised by columns after it is built, so a basis is
// orthonormal to float precision whatever the axis; a zero axis or rotation gives the identity.
// The constructor leaves the matrix for the derived class to set.

#include "foundation/math/Matrix3.h"
#include "foundation/math/Vector3.h"

class cBasis
{
public:
    cBasis() = default;
    virtual ~cBasis() = default;

    // The rotation of angle |rotVec| about rotVec / |rotVec|; the identity for the zero vector.
    virtual void rotate(const cVector3& rotVec);
    // The rotation of angle (radians, right-hand rule) about the axis, which need not be unit.
    virtual void MakeAnyRotMat(const float& angle, const cVector3& axis);

    cMatrix3 m_orientation;
};
