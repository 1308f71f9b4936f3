/*
 * Finds a body's index by a linear search of the manager's object list, because SetColModel takes
 * an index; a body not yet in the list is left unchanged.
 */
#include "objects/level/BrushColModel.h"

#include "foundation/debug/Guard.h"
#include "model/ModelData.h"
#include "physics/PhysManager.h"

void SetBrushColModel(cPhysManager* manager, cPhysicsObject* body, cModelData* model)
{
    GUARD("SetBrushColModel");
    if (!manager || !body || !model)
        return;
    cBspModel* brush = model->GetBspModel();
    if (!brush)
        return;
    for (int i = 0; i < manager->m_nObjects; ++i)
        if (manager->m_objects[i] == body)
        {
            manager->SetColModel(i, brush);
            return;
        }
    UNGUARD;
}
