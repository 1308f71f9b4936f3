#pragma once
// Bodies against the loaded level: short probe rays from a box's centre through the level's
// solid content, and the merging of near-duplicate contacts. Also the wake-up of the bodies
// linked into one leaf, which weapons call where a shot hits the world.
//
// Promises: nothing allocates (the merge works on a stack copy of at most 14 contacts); a null
// tree means no level (no contact, nothing woken); a ray that starts inside solid geometry makes
// the test return 2 with no contact. Main thread only.

#include "physics/ColisionTests.h"

class cBspTree;

// Level-collision flags of a physics object (m_colFlags) read here.
enum
{
    PHYS_LEVEL_MERGE = 0x01,        // merge the contacts, report the unmerged points
    PHYS_LEVEL_SHORT_BOX = 0x08,    // AABoxOnBsp: the corner test on a shortened box
    PHYS_LEVEL_MERGE2 = 0x10,       // as 0x01
    PHYS_LEVEL_FACES = 0x40,        // six face-centre probes, depth capped at 0.1
    PHYS_LEVEL_CONTENT_1079 = 0x80, // the content mask 1079 instead of 1085
};

inline constexpr int kPhysProbeContacts = 14;

// The corner (and face-centre) probes of an oriented box; the box's corners are re-derived.
// 2 embedded, 1 hit, 0 free. The unmerged outputs receive the kept contacts' points before the
// merge (unmergedPoints may be null; it needs room for 14).
int BABoxOnBsp(cBspTree* tree, tBox* box, const cVector3& motion, int* count,
               tColisionInfo* contacts, int* unmergedCount, cVector3* unmergedPoints, int flags);
// A ball against the level: the probes of its bounding cube find the level's surfaces, and each
// surface found gives the ball's own contact with its plane (depth = radius - the centre's
// distance to the plane, point = the ball's lowest point towards it), so a ball touches a slope
// with its surface, not with its cube's corners. One contact per surface; same results and
// outputs as BABoxOnBsp.
int SphereOnBsp(cBspTree* tree, const tSphere& sphere, int* count, tColisionInfo* contacts,
                int* unmergedCount, cVector3* unmergedPoints, int flags);
// The axis rays of an upright character box, with the corner test on a shortened box under
// flag 0x08.
int AABoxOnBsp(cBspTree* tree, tBox* box, int* count, tColisionInfo* contacts, int flags);
// Merges contacts with nearly parallel normals and nearly coplanar points into one at their mean
// point with the group's greatest depth.
void CheckCollisions(int* count, tColisionInfo* contacts);
// Wakes every physics object linked (server side) into the leaf; a null tree or a leaf outside
// the tree does nothing.
void ActivatePhysObjectsInLeaf(cBspTree* tree, int leaf);
