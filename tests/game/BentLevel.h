#pragma once
// A level of two rooms joined by a bent corridor: no straight line joins the rooms, so each is
// hidden from the other. The snapshot tests stand entities and viewpoints in its leaves.

#include "LevelBuilder.h"
#include "game/World.h"
#include "world/bsp/BspTree.h"

#include <vector>

namespace gametest
{
inline tAABB MapBox(float x0, float y0, float z0, float x1, float y1, float z1)
{
    tAABB box;
    box.m_min.Set(x0, y0, z0);
    box.m_max.Set(x1, y1, z1);
    return box;
}

inline tLevelDescription BentLevel()
{
    tLevelDescription d;
    d.m_air.push_back({MapBox(0, 0, 0, 512, 256, 512), LEVEL_ROOM, 0});
    d.m_air.push_back({MapBox(512, 0, 192, 1024, 256, 320), LEVEL_CORRIDOR, 0});
    d.m_air.push_back({MapBox(896, 0, 320, 1024, 256, 1024), LEVEL_CORRIDOR, 0});
    d.m_air.push_back({MapBox(512, 0, 1024, 1024, 256, 1536), LEVEL_ROOM, 0});
    d.m_models = 0;
    return d;
}

// The leaf of the loaded level whose bounds hold the point well inside, by scanning every leaf;
// -1 when none.
inline int LeafHolding(const cVector3& p)
{
    for (int leaf = 0; leaf < g_world->m_leafCount; ++leaf)
    {
        const tAABB& b = g_world->m_leaves[leaf].m_bounds;
        if (p.x > b.m_min.x && p.x < b.m_max.x && p.y > b.m_min.y && p.y < b.m_max.y &&
            p.z > b.m_min.z && p.z < b.m_max.z)
            return leaf;
    }
    return -1;
}

// Points well inside the loaded level's leaves with a visibility row (at a quarter and three
// quarters of each leaf's extent), where entities and viewpoints stand.
inline std::vector<cVector3> PointsInLeaves()
{
    std::vector<cVector3> points;
    for (int leaf = 0; leaf < g_world->m_leafCount; ++leaf)
    {
        const tAABB& b = g_world->m_leaves[leaf].m_bounds;
        if (g_world->m_leaves[leaf].m_visRow < 0 || b.m_max.x - b.m_min.x < 0.2f ||
            b.m_max.z - b.m_min.z < 0.2f || b.m_max.y - b.m_min.y < 0.2f)
            continue;
        for (float fx : {0.25f, 0.75f})
            for (float fz : {0.25f, 0.75f})
                points.emplace_back(b.m_min.x + (b.m_max.x - b.m_min.x) * fx,
                                    b.m_min.y + (b.m_max.y - b.m_min.y) * 0.5f,
                                    b.m_min.z + (b.m_max.z - b.m_min.z) * fz);
    }
    return points;
}

// Whether the leaf's bit is set in a visibility row.
inline bool RowHolds(const uint8_t* row, int leaf)
{
    return (row[leaf >> 3] >> (leaf & 7)) & 1;
}
} // namespace gametest
