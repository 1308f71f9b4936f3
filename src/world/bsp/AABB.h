#pragma once
// tAABB: an axis-aligned box as the level file and the entities store it, the minimum corner
// and then the maximum corner (six floats). Overlap tests on it are strict unless a routine says
// otherwise: boxes that only touch do not overlap.

#include "foundation/math/Vector3.h"

struct tAABB
{
    cVector3 m_min;
    cVector3 m_max;

    // The six floats minimum x, y, z, maximum x, y, z.
    void ToFloats(float out[6]) const
    {
        out[0] = m_min.x;
        out[1] = m_min.y;
        out[2] = m_min.z;
        out[3] = m_max.x;
        out[4] = m_max.y;
        out[5] = m_max.z;
    }
};
static_assert(sizeof(tAABB) == 24, "tAABB is six packed floats");

// a.min < b.max and b.min < a.max on every axis.
inline bool AABBOverlap(const tAABB& a, const tAABB& b)
{
    return a.m_max.x > b.m_min.x && a.m_min.x < b.m_max.x && a.m_max.y > b.m_min.y &&
           a.m_min.y < b.m_max.y && a.m_max.z > b.m_min.z && a.m_min.z < b.m_max.z;
}

// Every minimum of the inner box at or above the outer minimum and every maximum at or below.
inline bool AABBInside(const tAABB& inner, const tAABB& outer)
{
    return inner.m_min.x >= outer.m_min.x && inner.m_min.y >= outer.m_min.y &&
           inner.m_min.z >= outer.m_min.z && inner.m_max.x <= outer.m_max.x &&
           inner.m_max.y <= outer.m_max.y && inner.m_max.z <= outer.m_max.z;
}

inline bool AABBEqual(const tAABB& a, const tAABB& b)
{
    return a.m_min.x == b.m_min.x && a.m_min.y == b.m_min.y && a.m_min.z == b.m_min.z &&
           a.m_max.x == b.m_max.x && a.m_max.y == b.m_max.y && a.m_max.z == b.m_max.z;
}
