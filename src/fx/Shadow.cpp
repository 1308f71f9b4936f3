/*
 * Finds the surface below a point with a short downward ray, cuts a shaded square onto it and
 * queues the resulting polygons. The last point and angle are remembered only after a successful
 * cut, so a miss or a wall hit casts again on the next call that reaches DrawMoved.
 */
#include "fx/Shadow.h"

#include "foundation/debug/Guard.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "world/bsp/BspTree.h"

#include <cmath>

cShadow::cShadow()
    : m_lastPos(0.0f, 0.0f, 0.0f), m_fLastAngle(0.0f), m_nShader(-1), m_nParts(0), m_bFirstDraw(1),
      m_nBuilds(0)
{
}

cShadow::~cShadow() = default;

void cShadow::Spawn()
{
    GUARD("cShadow::Spawn");
    m_nParts = 0;
    m_bFirstDraw = 1;
    // With -1 neither Draw nor DrawMoved queues anything until a later Spawn finds the shader.
    m_nShader = shaderManager ? shaderManager->GetShaderIndex("fx_shadow") : -1;
    UNGUARD;
}

void cShadow::DrawMoved(const cVector3& point, float angle)
{
    if (m_nShader == -1)
        return;
    // Moved by more than 0.001 (compared squared: no square root).
    const cVector3 moved = VectorSubtract(point, m_lastPos);
    const float moved2 = moved.x * moved.x + moved.y * moved.y + moved.z * moved.z;
    if ((m_bFirstDraw || moved2 > 0.001f * 0.001f || fabsf(angle - m_fLastAngle) > 0.001f) &&
        !Rebuild(point, angle))
        return;
    PushFans();
}

int cShadow::Rebuild(const cVector3& point, float angle)
{
    GUARD("cShadow::Rebuild");
    tRayHit hit;
    if (!g_world || !g_world->RayHit(point, g_axisNegY, 3.0f, &hit, 0x435) || hit.m_surface < 0 ||
        hit.m_surface >= g_world->m_surfaceCount || hit.m_leaf < 0 ||
        hit.m_leaf >= g_world->m_leafCount)
        return 0;
    // On a wall the old polygons stay.
    if (fabsf(hit.m_normal.y) <= 0.01f)
        return 1;
    // In double, as the constant is: 1.5 units up gives 79.99..., alpha 79.
    const double h = VectorSubtract(point, hit.m_point).Length();
    const double v = h > 3.0 ? 0.0 : (h < 0.0 ? 1.0 : 1.0 - h * 0.33333334);
    // The size grows from 0.4 at the surface through about 0.6 at 1.5 units to 0.8 at 3, while
    // alpha falls from 160 to 0.
    const float size = float(((1.0 - v) + 1.0) * 0.4);
    const uint32_t alpha = uint32_t(int(v * 160.0));
    const float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    SplitRect(g_world, hit.m_leaf, hit.m_surface, &hit.m_point, &hit.m_normal, m_nShader, rect,
              size, angle + 180.0f, alpha << 24 | 0xFFFFFFu, &m_nParts, m_parts, m_vertices);
    m_lastPos = point;
    m_fLastAngle = angle;
    m_bFirstDraw = 0;
    ++m_nBuilds;
    return 1;
    UNGUARD;
}
