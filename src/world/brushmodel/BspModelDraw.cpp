// Drawing of brush models: the meshes with the model's render matrix and draw value, the side
// markers of the rDrawPlanes switch, then the model's own decals.
#include "foundation/console/ConsoleEntries.h"
#include "foundation/debug/Guard.h"
#include "render/Render.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "world/brushmodel/BspModel.h"
#include "world/brushmodel/BspModelDecals.h"

#include <cmath>
#include <cstddef>

int rDrawPlanes = 0;

// The model keeps its mesh vertices in the level's record, drawn as the renderer's mesh vertex.
static_assert(sizeof(tBspMeshVertex) == sizeof(tMeshVertex));
static_assert(offsetof(tBspMeshVertex, m_normal) == offsetof(tMeshVertex, nx));
static_assert(offsetof(tBspMeshVertex, m_u) == offsetof(tMeshVertex, u));

void RegisterBrushModelConsoleVariables(cConsoleEntries& console)
{
    GUARD("RegisterBrushModelConsoleVariables");
    console.AddVariable("rDrawPlanes", &rDrawPlanes, CONSOLE_INT);
    UNGUARD;
}

namespace
{
// A pass that lights or tints with its diffuse colour has a colour stage: its alpha is the
// value, red, green and blue the three further parameters.
bool HasColourStage(const cPass* pass)
{
    return pass && (pass->m_nLightType == SHADER_VERTEX_LIGHT || pass->m_nLightType == SHADER_CUSTOM);
}

// Every pass with a colour stage takes the draw value; its colour follows the first pass's, so
// that a fading piece keeps the tint of its material.
void HandDrawValue(int slot, float value)
{
    cShader* shader = shaderManager ? shaderManager->GetShader(slot) : nullptr;
    if (!shader)
        return;
    for (int list = 0; list < shader->m_nPassLists && list < SHADER_MAX_PASS_LISTS; ++list)
    {
        const cPass* first = shader->m_nPasses[list] > 0 ? shader->m_pass[list][0] : nullptr;
        for (int i = 0; i < shader->m_nPasses[list] && i < SHADER_MAX_PASSES; ++i)
        {
            cPass* pass = shader->m_pass[list][i];
            if (!HasColourStage(pass))
                continue;
            pass->m_diffuse[0] = value;
            if (HasColourStage(first) && pass != first)
                for (int c = 1; c < 4; ++c)
                    pass->m_diffuse[c] = first->m_diffuse[c];
        }
    }
}

// The renderer's world matrix for queued primitives: flushes first when it changes (the
// diagonal and the translation tell).
void TakeWorldMatrix(const cMatrix4& matrix)
{
    const cMatrix4& current = render->m_flushMatrix;
    bool same = true;
    for (int i = 0; i < 4 && same; ++i)
        same = current.m[i][i] == matrix.m[i][i] && current.m[3][i] == matrix.m[3][i];
    if (same)
        return;
    render->Flush();
    render->m_flushMatrix = matrix;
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
        if (mesh.m_shader == -1 || mesh.m_vertexCount <= 0 || mesh.m_indexCount <= 0)
            continue;
        HandDrawValue(mesh.m_shader, m_drawValue);
        render->DrawMesh(m_renderMatrix, reinterpret_cast<const tMeshVertex*>(mesh.m_vertices),
                         mesh.m_vertexCount, mesh.m_indices, mesh.m_indexCount, mesh.m_shader);
    }
    if (rDrawPlanes)
    {
        for (int b = 0; b < m_brushCount; ++b)
        {
            const tModelBrush& brush = m_brushes[b];
            for (int s = 0; s < brush.m_sideCount; ++s)
            {
                const tModelSide& side = brush.m_sides[s];
                if (side.m_pointCount < 1)
                    continue;
                const cVector3 p = VectorAdd(MulVectorMatrix33(side.m_points[0], m_rotation), m_position);
                if (std::fabs(DotProduct(p, side.m_worldNormal) - side.m_worldDist) < 0.01f)
                    render->DrawDart(p, side.m_worldNormal, 0xFFFFFF00u, 0.3f);
            }
        }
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
    TakeWorldMatrix(m_owner->m_renderMatrix);
    // From the oldest to the newest; a full ring has head == tail.
    int index = m_tail;
    for (int n = 0; n < m_count; ++n, index = (index + 1) % m_capacity)
    {
        const tRecord& record = m_records[index];
        if (record.m_shader < 0 || record.m_vertexCount <= 0 || !record.m_vertices || !record.m_indices)
            continue;
        render->SetShader(record.m_shader);
        render->PushDynamicElements(record.m_vertices, record.m_vertexCount, record.m_indices,
                                    record.m_indexCount, int(sizeof(tBspMeshVertex)), RENDER_SPACE_WORLD);
    }
    TakeWorldMatrix(g_identity44);
    UNGUARD;
}
