// cBspModel, cBspModelDecals and cDecalManager: drawing. A model draws one mesh per shader at
// once (DrawMesh), its fade value written into the mesh shader right before, so two models
// sharing a shader can fade differently in one frame; its decals go through the renderer's
// queue with the model's render matrix as the world matrix.

#include "foundation/debug/Guard.h"
#include "render/Render.h"
#include "world/brushmodel/BspModel.h"
#include "world/brushmodel/BspModelDecals.h"
#include "world/bsp/BspServices.h"
#include "world/decal/DecalManager.h"

int rDrawPlanes = 0;

namespace
{
// The renderer's queued primitives are drawn with its current world matrix; a different matrix
// first draws what is queued. Only the rotation's diagonal and the translation are compared.
void UseWorldMatrix(const cMatrix4& matrix)
{
    cMatrix4& current = render->m_flushMatrix;
    bool same = true;
    for (int i = 0; i < 3 && same; ++i)
        same = current.m[i][i] == matrix.m[i][i] && current.m[3][i] == matrix.m[3][i];
    if (same)
        return;
    render->Flush();
    current = matrix;
}
} // namespace

void cBspModel::Draw()
{
    GUARD("cBspModel::Draw");
    if (m_dirty)
        Update();
    if (!render)
        return;
    for (int i = 0; i < m_meshCount; ++i)
    {
        const tModelMesh& mesh = m_meshes[i];
        if (mesh.m_shader == -1 || mesh.m_vertexCount <= 0)
            continue;
        if (g_bspRenderServices)
            g_bspRenderServices->SetDrawValue(mesh.m_shader, m_drawValue);
        render->DrawMesh(m_renderMatrix, reinterpret_cast<const tMeshVertex*>(mesh.m_vertices),
                         mesh.m_vertexCount, mesh.m_indices, mesh.m_indexCount, mesh.m_shader);
    }
    if (rDrawPlanes)
        for (int b = 0; b < m_brushCount; ++b)
            for (int k = 0; k < m_brushes[b].m_sideCount; ++k)
            {
                const tModelSide& side = m_brushes[b].m_sides[k];
                if (side.m_pointCount < 1)
                    continue;
                const cVector3 p = VectorAdd(MulVectorMatrix33(side.m_points[0], m_rotation), m_position);
                if (fabsf(DotProduct(p, side.m_worldNormal) - side.m_worldDist) < 0.01f)
                    render->DrawDart(p, side.m_worldNormal, 0xFFFFFF00u, 0.3f);
            }
    if (m_decals)
        m_decals->Draw();
    UNGUARD;
}

void cBspModelDecals::Draw()
{
    GUARD("cBspModelDecals::Draw");
    if (m_empty || !render || !m_owner)
        return;
    UseWorldMatrix(m_owner->m_renderMatrix);
    int i = m_tail;
    for (int seen = 0; seen < m_count; ++seen, i = (i + 1) % m_capacity)
    {
        const tRecord& r = m_records[i];
        if (r.m_shader < 0 || r.m_vertexCount <= 0 || !r.m_vertices)
            continue;
        render->SetShader(r.m_shader);
        render->PushDynamicElements(r.m_vertices, r.m_vertexCount, r.m_indices, r.m_indexCount,
                                    (int)sizeof(tBspMeshVertex), 0);
    }
    UseWorldMatrix(g_identity44);
    UNGUARD;
}

void cDecalManager::Draw()
{
    GUARD("cDecalManager::Draw");
    if (!render)
        return;
    int i = m_tail;
    for (int seen = 0; seen < m_count; ++seen, i = (i + 1) % m_capacity)
    {
        const tDecal& d = m_decals[i];
        if (d.m_shader < 0 || d.m_vertexCount <= 0 || !d.m_vertices)
            continue;
        render->SetShader(d.m_shader);
        render->PushDynamicElements(d.m_vertices, d.m_vertexCount, d.m_indices, d.m_indexCount,
                                    (int)sizeof(tDecalVertex), 0);
    }
    UNGUARD;
}
