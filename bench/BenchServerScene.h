#pragma once
// Adds an entity to a game server's table and links it into a scene's level tree, as the
// benchmarks whose entities live in the server's table (beside the tests' scene) make them.

#include "entity/ObjEntity.h"
#include "foundation/math/Vector3.h"
#include "game/server/QVServer.h"
#include "world/bsp/BspTree.h"

namespace zrbench
{
// Made by the server's class list, placed at pos facing yaw (degrees), added, spawned and
// linked; null (nothing left behind) when the class is unknown or the table is full.
inline cObjEntity* AddToServerAndScene(cQVServer& server, cBspTree& tree, const char* scriptName,
                                       const cVector3& pos, float yaw)
{
    cObjEntity* e = server.CreateEntity(scriptName, 0);
    if (!e)
        return nullptr;
    e->m_pos = pos;
    e->m_angle.y = yaw;
    if (server.AddEntity(e) < 0)
    {
        e->InternalRelease();
        return nullptr;
    }
    e->Spawn();
    e->UpdateAABB();
    tree.UpdateEntity(e);
    return e;
}
} // namespace zrbench
