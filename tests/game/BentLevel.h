#pragma once
// A level of two rooms joined by a bent corridor: no straight line joins the rooms, so each is
// hidden from the other. The snapshot tests stand entities and viewpoints in its leaves, and
// read back what the server writes for an observing client.

#include "LevelBuilder.h"
#include "entity/ObjEntity.h"
#include "game/World.h"
#include "support/GameTestSupport.h"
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

// A client without a connection, in the game as an observer: its record.
inline ClientInfo& AddObserver(cQVServer& server, int* id)
{
    *id = server.AddBotClient();
    ClientInfo& info = tServerTestAccess::Clients(server)[*id];
    info.m_state = ClientInfo_GameStarted;
    info.m_viewMode = 0;
    return info;
}

// The entity at the point with a small bound around it, linked.
inline void PlaceSmall(cQVServer& server, cObjEntity* e, const cVector3& p)
{
    e->m_pos = p;
    e->m_bound.m_min.Set(p.x - 0.01f, p.y - 0.01f, p.z - 0.01f);
    e->m_bound.m_max.Set(p.x + 0.01f, p.y + 0.01f, p.z + 0.01f);
    server.LinkEntity(e);
}

// This frame's snapshot records for the client, copied into the stream from its start, for a
// client's reader.
inline void CopySnapshot(cQVServer& server, int id, ClientInfo& info, cByteStream& stream)
{
    server.PrepareSnapshots(1.0f / 30.0f);
    server.StartMessage(0);
    server.WriteSnapshotRecords(id, info);
    stream.Empty();
    stream.Write(server.GetMessageStream().GetBuffer(), server.GetMessageStream().GetLength());
    stream.Seek(0, 0);
}

// Whether the leaf's bit is set in a visibility row.
inline bool RowHolds(const uint8_t* row, int leaf)
{
    return (row[leaf >> 3] >> (leaf & 7)) & 1;
}
} // namespace gametest
