/*
 * Turns an aim into a spot in the world by ray casts, for two kinds of bomb entity. Both entry
 * functions narrow the entity with dynamic_cast, get a direction from the angles through FacingOf
 * and take the reach from the bomb's own m_placeRange; a wrong entity type or a null g_world ends
 * them before a ray is cast. ThrowBomb hands the pose back through its pointers and leaves the
 * move to the caller, while Designate writes the marker's position itself.
 */
#include "objects/weapon/BombPlacement.h"

#include "foundation/debug/Guard.h"
#include "foundation/math/MathUtil.h"
#include "model/ModelData.h"
#include "objects/weapon/ExplosivesCommon.h"
#include "objects/weapon/ObjBombs.h"
#include "objects/weapon/Shooting.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspTree.h"

namespace
{
constexpr int kPlaceMask = 0x435;
constexpr int kDesignateMask = 0x633;
constexpr float kFar = 9999999.0f;

// The bomb model's extent along its z axis; 0 without a model.
float ModelDepth(cObjEntityBombe* bomb)
{
    if (!bomb->m_model)
        return 0.0f;
    tAABB bounds;
    bomb->m_model->GetAABB(bounds);
    return bounds.m_max.z - bounds.m_min.z;
}
} // namespace

// *success is written on failure alone, so the caller has to set it to 1 beforehand.
void ThrowBomb(cObjEntity* entity, const cVector3& eye, const cVector3& angles, int* success,
               cVector3* position, cMatrix3* orientation, cVector3* anglesOut)
{
    GUARD("ThrowBomb");
    cObjEntityBombe* bomb = dynamic_cast<cObjEntityBombe*>(entity);
    if (!bomb || !g_world)
    {
        *success = 0;
        return;
    }
    const cVector3 dir = FacingOf(angles);
    const cVector3 origin(eye.x, eye.y + 0.001f, eye.z);
    tRayHit hit{};
    // The downward ray runs when the aimed one finds nothing, and both fill the same hit, so the
    // code below treats wall and floor alike.
    if (g_world->RayHit(origin, dir, bomb->m_placeRange, &hit, kPlaceMask) != 1 &&
        g_world->RayHit(origin, cVector3(0.0f, -1.0f, 0.0f), kFar, &hit, kPlaceMask) != 1)
    {
        *success = 0;
        return;
    }
    const cVector3 n = hit.m_normal;
    // For a model centred on its origin, half the depth brings its back face to the surface: with
    // a depth of 0.2 the position lies 0.1 out and a laser's emitter 0.195 out.
    const float h = ModelDepth(bomb);
    *position = VectorAdd(hit.m_point, VectorScale(n, h * 0.5f));
    DirectionToMatrix(n, *orientation);
    // MatrixToAngles gives roll, pitch, yaw, while the angle vector holds pitch, yaw, roll.
    float roll = 0.0f, pitch = 0.0f, yaw = 0.0f;
    MatrixToAngles(*orientation, roll, pitch, yaw);
    *anglesOut = cVector3(pitch, yaw, roll);
    if (cObjEntityBombeLaser* laser = dynamic_cast<cObjEntityBombeLaser*>(bomb))
        laser->m_p1 = VectorAdd(hit.m_point, VectorScale(n, h - 0.005f));
    UNGUARD;
}

int Designate(cObjEntity* entity, const cVector3& origin, const cVector3& angles)
{
    GUARD("Designate");
    cObjEntityBombePlane* bomb = dynamic_cast<cObjEntityBombePlane*>(entity);
    if (!bomb || !g_world)
        return 0;
    // Its rays are shooting rays in the world's statistics, whoever designates.
    const cShootScope scope;
    const cVector3 dir = FacingOf(angles);
    tRayHit hit{};
    if (g_world->RayHit(origin, dir, bomb->m_placeRange, &hit, kDesignateMask) != 1)
        return 0;
    // A world surface is left by 0.01 along its normal so that the upward ray does not start on
    // it.
    const cVector3 target = hit.m_kind == BSP_HIT_ENTITY
                                ? hit.m_point
                                : VectorAdd(hit.m_point, VectorScale(hit.m_normal, 0.01f));
    tRayHit sky{};
    if (g_world->RayHitLastSky(target, cVector3(0.0f, 1.0f, 0.0f), kFar, &sky) != 1)
    {
        bomb->m_pos = target;
        return 0;
    }
    // Starting 0.01 below the sky point keeps the downward ray from meeting the sky surface
    // itself.
    const cVector3 from(sky.m_point.x, sky.m_point.y - 0.01f, sky.m_point.z);
    tRayHit ground{};
    if (g_world->RayHit(from, cVector3(0.0f, -1.0f, 0.0f), kFar, &ground, kPlaceMask) != 1)
    {
        bomb->m_pos = target;
        return 0;
    }
    bomb->m_pos = VectorAdd(ground.m_point, VectorScale(ground.m_normal, 0.01f));
    bomb->SetValid(1);
    return 1;
    UNGUARD;
}
