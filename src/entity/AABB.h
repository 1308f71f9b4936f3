#pragma once
// tAABB: an axis-aligned box, minimum corner then maximum corner (six floats). Entity bounds and
// the world's box queries use it; it is plain data and has no invariants of its own (an empty
// box simply has a minimum above its maximum).

#include "foundation/math/Vector3.h"

struct tAABB
{
    cVector3 m_min;
    cVector3 m_max;
};
static_assert(sizeof(tAABB) == 24, "tAABB is six packed floats");
