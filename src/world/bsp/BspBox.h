#pragma once
// Tests on axis-aligned boxes as the level and the entities store them (tAABB: minimum corner,
// then maximum corner). Overlap is strict: boxes that only touch do not overlap.

#include "entity/AABB.h"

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

// The six floats minimum x, y, z, maximum x, y, z, as the box-on-plane tests take them.
inline void AABBToFloats(const tAABB& box, float out[6])
{
    out[0] = box.m_min.x;
    out[1] = box.m_min.y;
    out[2] = box.m_min.z;
    out[3] = box.m_max.x;
    out[4] = box.m_max.y;
    out[5] = box.m_max.z;
}
