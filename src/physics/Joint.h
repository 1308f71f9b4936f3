#pragma once
// cJoint: a constraint between physics bodies, held in its manager's joint table. Each joint
// keeps its own slot in that table, which saved games store to name it. The kinds of joints and
// their solving belong to the physics subsystem.

class cJoint
{
public:
    cJoint() = default;
    virtual ~cJoint() = default;

    int m_index = -1; // slot in the manager's joint table; -1 in none
};
