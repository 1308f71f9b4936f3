#pragma once
// cPhysParalelipiped: a box body (kind 4), a full rigid body with the mass properties of its
// half-sizes. It otherwise behaves exactly as the base body.

#include "physics/PhysObj.h"

class cPhysParalelipiped : public cPhysObj
{
public:
    cPhysParalelipiped();
    explicit cPhysParalelipiped(float mass);
    cPhysParalelipiped(float mass, float hx, float hy, float hz);
    cPhysParalelipiped(float mass, float hx, float hy, float hz, const cVector3& pos);
    ~cPhysParalelipiped() override = default;

    // Inertia diag(m (hy^2 + hz^2) / 12, ...) with half-sizes (the value the game is tuned with),
    // the weight and the zero user force; kind 4.
    void Init() override;

    cVector3 m_halfSize;
};
