/*
 * Takes a joint out of the manager that holds it before any delete, so that manager never keeps a
 * deleted joint; null is accepted.
 */
#include "objects/mover/MoverJoint.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "physics/Joint.h"
#include "physics/PhysManager.h"

void ReleaseMoverJoint(cJoint*& joint, bool destroy)
{
    GUARD("ReleaseMoverJoint");
    if (!joint)
        return;
    if (cPhysManager* manager = joint->GetPhysManager())
        manager->RemoveJoint(joint, 0);
    if (destroy)
    {
        SDELETE(joint);
        joint = nullptr;
    }
    UNGUARD;
}
