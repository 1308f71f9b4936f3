#pragma once
// cObjLadder ("func_ladder"): a brush that characters climb. Its body's collision callback sets
// the touching entity's m_bOnLadder and zeroes its m_fLadderTimer while they touch; the
// character's movement climbs while m_bOnLadder is set and leaves the ladder by its own timer.
// Server main thread only.
//
// Declared here with the operations the characters rely on; the ladder's own source gives their
// bodies.

#include "objects/level/ObjEntityModel.h"

class cObjLadder : public cObjEntityModel
{
public:
    // The body's collision callback (owner, the touching body's owner).
    static void OnCollision(void* owner, void* other);

    static cEntityReplicator s_replicator;
};
