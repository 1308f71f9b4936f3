#pragma once
// The bots' firing: each weapon class's SmartFire, and the two aiming routines the explosive
// weapons call from theirs before they fire. Server main thread only.

#include "foundation/math/Vector3.h"

class cBspTree;

// The launch pitch in degrees (positive looks down) that throws a body at speed `speed` from P
// to T under the gravity 10: the flatter solution first, the steeper when the flatter is not
// strictly between -90 and 90. The formula takes the horizontal distance (a throw's reach is
// horizontal; the height difference comes in apart). Out of reach: 45 degrees up towards the
// target; straight above or below: straight up or down. Always finite.
float BallisticPitch(const cVector3& from, const cVector3& to, float speed);

// The close-range aim of the launchers: for a target position T (already raised by 0.1) inside
// the blast radius, a ray of the distance from the gun position G towards the point half a unit
// short of T on their horizontal line (mask 0x63d) chooses the target's gun position when
// blocked and T when free.
cVector3 CloseRangeAimPoint(cBspTree* tree, const cVector3& gun, const cVector3& target,
                            const cVector3& targetGun);
