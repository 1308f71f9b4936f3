#pragma once
// The joint a mover or hinged door owns: taken out of the physics world it was added to and,
// when asked, deleted (the pointer is then cleared). Main thread only.

class cJoint;

void ReleaseMoverJoint(cJoint*& joint, bool destroy);
