#pragma once
// cPhysObj: the rigid body a physics object owns. Only the two fields by which the rest of the
// game names a body are declared here: the slot it holds in its manager's object table and that
// manager's id. The body's dynamics belong to the physics subsystem and are added with it.

class cPhysObj
{
public:
    cPhysObj() = default;
    virtual ~cPhysObj() = default;

    int m_index = -1;     // slot in the manager's object table; -1 in no manager
    int m_managerId = -1; // id of the manager holding the body; -1 in none
};
