// cRenderDX: the flush of the draw queue and mesh drawing. Both draw straight from system memory
// with the user-pointer calls, every pass of the shader's active list, in fragments of at most
// RENDER_PRIMITIVE_FRAGMENTS primitives, with the optional wireframe and normal overlays.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/dx/RenderDX.h"

#include <cstring>

// Evaluates the call once and hands Check its result, this line and the call's own source text for
// the log; the value is true when the call failed.
#define CHECK(call) Check((call), __LINE__, #call)

namespace
{
// By Direct3D's vertex layout this is position at byte 0, colour at 12 and one texture pair at 16,
// 24 bytes in all, which is the stride Flush uses for effect batches.
constexpr uint32_t kFVFEffect = 0x002 | 0x040 | 0x100; // XYZ, DIFFUSE, TEX1
constexpr uint32_t kFVFMesh = 0x002 | 0x010 | 0x100;   // XYZ, NORMAL, TEX1
// The field order puts the normal at byte 12 and the texture pairs from byte 24, the offsets Flush
// passes to Deform. A change here needs the same change there and in cShaderDX::Prewarm.
constexpr uint32_t kFVFLevel = 0x002 | 0x010 | 0x200;  // XYZ, NORMAL, TEX2
const D3DMATRIX kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Gives null without a shader manager as well, so callers test one pointer for both cases.
cShader* ShaderOf(int slot) { return shaderManager ? shaderManager->GetShader(slot) : nullptr; }
} // namespace

// Skips the device call when the format is already set. m_nLastFVF is updated only after success,
// so a failed call is tried again at the next draw.
void cRenderDX::SetVertexFormat(uint32_t fvf)
{
    if (fvf == m_nLastFVF)
        return;
    const char* text = fvf == kFVFEffect ? "d3dd->SetVertexShader( (0x002 | 0x040 | 0x100) )"
                       : fvf == kFVFLevel ? "d3dd->SetVertexShader( (0x002 | 0x010 | 0x200) )"
                                          : "d3dd->SetVertexShader( (0x002 | 0x010 | 0x100) )";
    if (!Check(d3dd->SetVertexShader(fvf), __LINE__, text))
        m_nLastFVF = fvf;
}

// Must run before the SetPass calls of a draw, since SetPass reads fog from the shader and not
// from the renderer. A shader with SHADER_FLAG_FOGDISABLE keeps the values it already holds.
void cRenderDX::HandOverFog(cShader* shader)
{
    if (shader->m_nFlags & SHADER_FLAG_FOGDISABLE)
        return;
    shader->m_bFog = m_bFog;
    shader->m_fogColor = m_fogColor;
    shader->m_fFogStart = m_fFogStart;
    shader->m_fFogEnd = m_fFogEnd;
}

// Splits a long triangle list into calls of at most 512 primitives. Each call gets the whole
// vertex array, because the indices count from its start; only the index pointer moves on.
void cRenderDX::DrawIndexedTriangles(const void* vertices, int vertexCount, int stride, const uint16_t* indices,
                                     int primitives)
{
    const void* vertexes = vertices;
    const UINT size = UINT(stride);
    const UINT numVertices = UINT(vertexCount);
    if (primitives <= RENDER_PRIMITIVE_FRAGMENTS)
    {
        const UINT nPrimitiveCount = UINT(primitives);
        const uint16_t* indexes = indices;
        CHECK(d3dd->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, numVertices, nPrimitiveCount, indexes, D3DFMT_INDEX16, vertexes, size));
        return;
    }
    const uint16_t* indexes = indices;
    // With 1300 triangles the loop starts at 0, 512 and 1024, reading indices from 0, 1536 and
    // 3072, and the last call draws the remaining 276.
    for (int nStart = 0; nStart < primitives; nStart += RENDER_PRIMITIVE_FRAGMENTS)
    {
        const int nStartIndex = nStart * 3;
        const UINT nPrimitiveCount = UINT(primitives - nStart);
        if (nPrimitiveCount < UINT(RENDER_PRIMITIVE_FRAGMENTS))
            CHECK(d3dd->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, numVertices, nPrimitiveCount, &indexes[nStartIndex], D3DFMT_INDEX16, vertexes, size));
        else
            CHECK(d3dd->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, numVertices, RENDER_PRIMITIVE_FRAGMENTS, &indexes[nStartIndex], D3DFMT_INDEX16, vertexes, size));
    }
}

// Two vertices make a line and there are no indices, so here the vertex pointer moves between
// fragments. 600 lines become 512 and 88, the second call starting at vertex 1024.
void cRenderDX::DrawLines(const void* vertices, int primitives, int stride)
{
    const uint8_t* verts = static_cast<const uint8_t*>(vertices);
    const UINT size = UINT(stride);
    if (primitives <= RENDER_PRIMITIVE_FRAGMENTS)
    {
        const UINT nPrimitiveCount = UINT(primitives);
        CHECK(d3dd->DrawPrimitiveUP (D3DPT_LINELIST, nPrimitiveCount, verts, size));
        return;
    }
    for (int nStartLine = 0; nStartLine < primitives; nStartLine += RENDER_PRIMITIVE_FRAGMENTS)
    {
        const int nStart = nStartLine * 2;
        const UINT nPrimitiveCount = UINT(primitives - nStartLine);
        if (nPrimitiveCount < UINT(RENDER_PRIMITIVE_FRAGMENTS))
            CHECK(d3dd->DrawPrimitiveUP (D3DPT_LINELIST, nPrimitiveCount, &verts[nStart * size], size));
        else
            CHECK(d3dd->DrawPrimitiveUP (D3DPT_LINELIST, RENDER_PRIMITIVE_FRAGMENTS, &verts[nStart * size], size));
    }
}

// The unindexed form with three vertices per triangle: 600 triangles become 512 and 88, the second
// call starting at vertex 1536.
void cRenderDX::DrawTriangles(const void* vertices, int primitives, int stride)
{
    const uint8_t* verts = static_cast<const uint8_t*>(vertices);
    const UINT size = UINT(stride);
    if (primitives <= RENDER_PRIMITIVE_FRAGMENTS)
    {
        const UINT nPrimitiveCount = UINT(primitives);
        CHECK(d3dd->DrawPrimitiveUP (D3DPT_TRIANGLELIST, nPrimitiveCount, verts, size));
        return;
    }
    for (int nStartTriangle = 0; nStartTriangle < primitives; nStartTriangle += RENDER_PRIMITIVE_FRAGMENTS)
    {
        const int nStart = nStartTriangle * 3;
        const UINT nPrimitiveCount = UINT(primitives - nStartTriangle);
        if (nPrimitiveCount < UINT(RENDER_PRIMITIVE_FRAGMENTS))
            CHECK(d3dd->DrawPrimitiveUP (D3DPT_TRIANGLELIST, nPrimitiveCount, &verts[nStart * size], size));
        else
            CHECK(d3dd->DrawPrimitiveUP (D3DPT_TRIANGLELIST, RENDER_PRIMITIVE_FRAGMENTS, &verts[nStart * size], size));
    }
}

// Builds one white line per vertex from its position along its normal. The source must hold
// position and normal as its first six floats, which is true of the level and mesh formats but not
// of the effect format.
void cRenderDX::DrawNormalsOverlay(const uint8_t* vertices, int count, int stride)
{
    GUARD("cRenderDX::DrawNormalsOverlay");
    cShader* line = ShaderOf(g_lineShader);
    if (!line || count <= 0)
        return;
    tRenderVertex* v = static_cast<tRenderVertex*>(SMALLOC(sizeof(tRenderVertex) * size_t(count) * 2));
    if (!v)
        cDebugSystem::AssertHelper("v!=NULL", __FILE__, __LINE__);
    for (int i = 0; i < count; ++i)
    {
        const float* p = reinterpret_cast<const float*>(vertices + size_t(i) * size_t(stride));
        v[i * 2] = tRenderVertex{p[0], p[1], p[2], 0xFFFFFFFFu, 0.0f, 0.0f};
        // The far end lies a tenth of the normal's length away: a vertex at x = 2 with a normal of
        // (1, 0, 0) gives a line from x = 2 to x = 2.1.
        v[i * 2 + 1] = tRenderVertex{p[0] + 0.1f * p[3], p[1] + 0.1f * p[4], p[2] + 0.1f * p[5], 0xFFFFFFFFu, 0.0f, 0.0f};
    }
    SetVertexFormat(kFVFEffect);
    line->SetPass(0);
    DrawLines(v, count, sizeof(tRenderVertex));
    SFREE(v);
    UNGUARD;
}

// Redraws the batch's triangles as white outlines. The vertices are expanded through the indices
// into the effect format, so 6 indices give 6 separate vertices and 2 triangles, even where
// corners were shared.
void cRenderDX::DrawWireOverlay(const uint8_t* vertices, int stride, const uint16_t* indices, int indexCount)
{
    GUARD("cRenderDX::DrawWireOverlay");
    cShader* wire = ShaderOf(g_wireShader);
    if (!wire || indexCount <= 0)
        return;
    tRenderVertex* v = static_cast<tRenderVertex*>(SMALLOC(sizeof(tRenderVertex) * size_t(indexCount)));
    if (!v)
        cDebugSystem::AssertHelper("v!=NULL", __FILE__, __LINE__);
    for (int i = 0; i < indexCount; ++i)
    {
        const float* p = reinterpret_cast<const float*>(vertices + size_t(indices[i]) * size_t(stride));
        v[i] = tRenderVertex{p[0], p[1], p[2], 0xFFFFFFFFu, 0.0f, 0.0f};
    }
    SetVertexFormat(kFVFEffect);
    // The fill mode is not among the states the shader cache tracks, so it is set directly. It has
    // to go back to solid below, or all later draws would come out as outlines.
    CHECK(d3dd->SetRenderState( D3DRS_FILLMODE, D3DFILL_WIREFRAME ));
    wire->SetPass(0);
    DrawTriangles(v, indexCount / 3, sizeof(tRenderVertex));
    CHECK(d3dd->SetRenderState( D3DRS_FILLMODE, D3DFILL_SOLID ));
    SFREE(v);
    UNGUARD;
}

// Draws the queued batch with every active pass of its shader and then empties the queue, whether
// or not anything was drawn. The vertices may be altered in place on the way, by Deform or by the
// outline overlay, because the queue is discarded afterwards.
void cRenderDX::Flush()
{
    GUARD("cRenderDX::Flush");
    try
    {
        cShader* shader = nullptr;
        // The order of the tests matters: the device is asked for its state only when there is a
        // batch with a shader slot and a device to ask.
        const bool drawable = m_nVertices != 0 && m_nShader != -1 && d3dd && d3dd->TestCooperativeLevel() == D3D_OK;
        if (drawable)
        {
            shader = ShaderOf(m_nShader);
            // A slot emptied since the batch was queued (a level unloaded its shaders).
            if (!shader)
                ++m_nDiscardedBatches;
        }
        if (shader)
        {
            CHECK(d3dd->SetTransform(D3DTS_WORLDMATRIX(0), (D3DMATRIX*)&m_flushMatrix));
            const D3DMATRIX i4x4 = kIdentity;
            // With an identity view the vertices are taken as camera-space positions. The camera's
            // view matrix is put back after the draw, so this holds for the current batch only.
            if (m_nSpace)
                CHECK(d3dd->SetTransform( D3DTS_VIEW, (D3DMATRIX*)&i4x4));
            const int triangles = m_nIndices / 3;
            // The stride must agree with the format set below: 32 is position, normal and one
            // texture pair, and 24 is position, colour and one texture pair.
            const int stride = shader->m_nType == SHADER_BSP ? kBspVertexBytes : shader->m_nType == SHADER_MESH ? 32 : 24;
            if (shader->m_nType == SHADER_FX)
            {
                SetVertexFormat(kFVFEffect);
                HandOverFog(shader);
                if (shader->m_nFlags & SHADER_FLAG_LINE)
                {
                    // Line shaders ignore the index buffer and take the vertices in pairs, so 10
                    // vertices give 5 lines. They add nothing to the triangle count.
                    for (int i = 0; i < shader->m_nActivePasses; ++i)
                    {
                        shader->SetPass(i);
                        DrawLines(m_pVB, m_nVertices / 2, stride);
                    }
                }
                else
                {
                    for (int i = 0; i < shader->m_nActivePasses; ++i)
                    {
                        shader->SetPass(i);
                        DrawIndexedTriangles(m_pVB, m_nVertices, stride, m_pIB, triangles);
                    }
                    m_nStatTriangles += triangles;
                    cShader* wire = ShaderOf(g_wireShader);
                    if (rDrawTris && wire)
                    {
                        wire->SetPass(0);
                        // The outlines reuse the queued vertices, so their colours are overwritten
                        // with white. This must come after the normal passes, which still need the
                        // original colours.
                        for (int i = 0; i < m_nVertices; ++i)
                            reinterpret_cast<tRenderVertex*>(m_pVB)[i].color = 0xFFFFFFFFu;
                        CHECK(d3dd->SetRenderState( D3DRS_FILLMODE, D3DFILL_WIREFRAME ));
                        SetVertexFormat(kFVFEffect);
                        DrawIndexedTriangles(m_pVB, m_nVertices, stride, m_pIB, triangles);
                        CHECK(d3dd->SetRenderState( D3DRS_FILLMODE, D3DFILL_SOLID ));
                    }
                }
            }
            else if (shader->m_nType == SHADER_BSP || shader->m_nType == SHADER_MESH)
            {
                const bool level = shader->m_nType == SHADER_BSP;
                SetVertexFormat(level ? kFVFLevel : kFVFMesh);
                if (level)
                {
                    // Works in place on the queued vertices: positions at 0, texture coordinates
                    // at 24, normals at 12. It runs once before the passes, so all of them, and
                    // the overlays, see the same deformed shape.
                    shader->Deform(m_pVB, stride, m_pVB + 24, stride, m_pVB + 12, stride, m_nVertices);
                    // Has to precede the pass loop, because it replaces both the active list and
                    // m_nActivePasses, the loop's limit.
                    if (shader->m_nFlags & SHADER_FLAG_LIGHTMAP)
                        shader->SetActiveList(m_nLightMap);
                }
                HandOverFog(shader);
                for (int i = 0; i < shader->m_nActivePasses; ++i)
                {
                    shader->SetPass(i);
                    DrawIndexedTriangles(m_pVB, m_nVertices, stride, m_pIB, triangles);
                }
                m_nStatTriangles += triangles;
                if (rDrawNormals && ShaderOf(g_wireShader) && ShaderOf(g_lineShader))
                    DrawNormalsOverlay(m_pVB, m_nVertices, stride);
                if (rDrawTris && ShaderOf(g_wireShader))
                    DrawWireOverlay(m_pVB, stride, m_pIB, m_nIndices);
            }
            if (m_nSpace)
                CHECK(d3dd->SetTransform(D3DTS_VIEW, (D3DMATRIX*)&m_camera.m_mView));
            m_nStatVertices += m_nVertices;
            m_nStatIndices += m_nIndices;
            m_nStatFlushes += 1;
        }
    }
    catch (...)
    {
        LogPrintf(0, "shader %d \n", m_nShader);
        // The queue is emptied before the exception travels on, so the failing batch is not drawn
        // again by the next flush.
        DiscardQueue();
        throw;
    }
    DiscardQueue();
    UNGUARD;
}

// Draws a mesh at once, without the queue, through the same passes and fragments as Flush. The
// caller's vertices are never written; a deforming shader works on a copy in m_meshScratch.
void cRenderDX::DrawMesh(const cMatrix4& world, const tMeshVertex* vertices, int vertexCount, const uint16_t* indices,
                         int indexCount, int nShader)
{
    GUARD("cRenderDX::DrawMesh");
    if (!d3dd)
        return;
    d3dd->SetTransform(D3DTS_WORLDMATRIX(0), (const D3DMATRIX*)&world);
    if (d3dd->TestCooperativeLevel() != D3D_OK)
        return;
    cShader* shader = ShaderOf(nShader);
    if (!shader)
    {
        // A slot of -1 means no shader was asked for, so it is not counted as a discarded batch.
        if (nShader != -1)
            ++m_nDiscardedBatches;
        return;
    }
    if (vertexCount <= 0 || indexCount < 3 || !vertices || !indices)
        return;
    // Deformation needs the scratch buffer, so it applies to meshes of up to 2047 vertices; from
    // 2048 on the mesh is drawn in its original shape.
    const bool deform = shader->m_vertexDef && vertexCount < RENDER_MESH_SCRATCH && m_meshScratch;
    SetVertexFormat(kFVFMesh);
    HandOverFog(shader);
    const tMeshVertex* drawn = vertices;
    if (deform)
    {
        memcpy(m_meshScratch, vertices, sizeof(tMeshVertex) * size_t(vertexCount));
        uint8_t* base = reinterpret_cast<uint8_t*>(m_meshScratch);
        // The vertex is 32 bytes: position at 0, normal at 12, texture coordinates at 24. Deform
        // takes the texture coordinates before the normals.
        shader->Deform(base, 32, base + 24, 32, base + 12, 32, vertexCount);
        drawn = m_meshScratch;
    }
    for (int i = 0; i < shader->m_nActivePasses; ++i)
    {
        shader->SetPass(i);
        DrawIndexedTriangles(drawn, vertexCount, 32, indices, indexCount / 3);
    }
    m_nStatMeshTriangles += indexCount / 3;
    if (rDrawNormals && ShaderOf(g_wireShader))
    {
        // Empties the queue first so that the overlay lines don't mix with a batch queued earlier;
        // the flush after the loop ends the overlay's own batch.
        Flush();
        for (int i = 0; i < vertexCount; ++i)
        {
            const tMeshVertex& v = vertices[i];
            cVector3 a, b;
            TransformPoint(cVector3(v.x, v.y, v.z), world, a);
            // Both ends are moved to world space here, because a flush sets its own world matrix
            // and not the mesh's. The far end is offset by 0.025 of the normal before the
            // transform, so the world's scale affects the line's length too.
            TransformPoint(cVector3(v.x + 0.025f * v.nx, v.y + 0.025f * v.ny, v.z + 0.025f * v.nz), world, b);
            DrawLine3D(a, b, 0xFFFFFFFF);
        }
        Flush();
    }
    if (rDrawTris && ShaderOf(g_wireShader))
    {
        Flush();
        // The condition leaves out an incomplete last triangle: with 8 indices, t takes 0 and 3
        // only.
        for (int t = 0; t + 2 < indexCount; t += 3)
        {
            cVector3 c[3];
            for (int k = 0; k < 3; ++k)
            {
                const uint16_t index = indices[t + k];
                if (index >= vertexCount)
                    continue;
                TransformPoint(cVector3(vertices[index].x, vertices[index].y, vertices[index].z), world, c[k]);
            }
            DrawLine3D(c[0], c[1], 0xFFFFFFFF);
            DrawLine3D(c[1], c[2], 0xFFFFFFFF);
            DrawLine3D(c[2], c[0], 0xFFFFFFFF);
        }
        Flush();
    }
    UNGUARD;
}
