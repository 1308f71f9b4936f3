#pragma once
// The pair search of a physics step: candidate pairs of bodies come from the level's leaves (two
// entities that can touch share a leaf), are filtered by the manager's test and by bounding boxes
// grown by the bodies' speeds, and go to the narrow test that fits their shapes: oriented boxes
// and the placed brushes of brush models through BoxVsBox, other shapes through the manager's
// TestColision. Every contact is recorded with the manager's AddPhysManagerColisionData, with
// its normal from the active body into the other.
//
// Promises: only the game server's link chains are read; a body whose entity is linked into no
// leaf, a candidate without a physics object or of another manager, is skipped; a pair with a
// brush model is tested once a step (the collided lists); nothing allocates. Main thread only.

class cBspTree;
class cPhysManager;

// The number of active objects visited.
int AskBsp(cPhysManager* manager, cBspTree* tree);
