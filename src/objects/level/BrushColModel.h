#pragma once
// Gives a brush entity's body the collision model of its level brush model, once the body is in
// a physics manager: what triggers, panels and movers do when they link with the physics.

class cModelData;
class cPhysManager;
class cPhysicsObject;

// Nothing without a manager, a body in it or a brush model.
void SetBrushColModel(cPhysManager* manager, cPhysicsObject* body, cModelData* model);
