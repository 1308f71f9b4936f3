/*
 * Turns the render queue into a list of batches that tests can inspect. Queued geometry waits in
 * the base class until Flush copies it out, which a changed camera matrix or TakeBatches also
 * brings about, while DrawMesh records at once. Nested recorders must be destroyed in reverse
 * order, since each restores the globals it found.
 */
#include "support/RenderRecorder.h"

#include <cstring>

namespace zrtest
{
std::vector<tRenderVertex> tRecordedBatch::RenderVertices() const
{
    // Only whole vertices are returned: at 24 bytes each, 50 bytes give 2.
    std::vector<tRenderVertex> out(m_vertices.size() / sizeof(tRenderVertex));
    if (!out.empty())
        std::memcpy(out.data(), m_vertices.data(), out.size() * sizeof(tRenderVertex));
    return out;
}

cRenderRecorder::cRenderRecorder(int lineShader, int wireShader, int triangleShader)
    : m_savedRender(render), m_savedLine(g_lineShader), m_savedWire(g_wireShader),
      m_savedTriangle(g_triangleShader)
{
    AllocateQueue();
    SetClippingRect(nullptr);
    render = this;
    g_lineShader = lineShader;
    g_wireShader = wireShader;
    g_triangleShader = triangleShader;
    // The wire shader is not added, so its batches count as triangles.
    m_lineShaders.insert(lineShader);
}

cRenderRecorder::~cRenderRecorder()
{
    render = m_savedRender;
    g_lineShader = m_savedLine;
    g_wireShader = m_savedWire;
    g_triangleShader = m_savedTriangle;
    FreeQueue();
}

void cRenderRecorder::Flush()
{
    ++m_flushCalls;
    if (m_nVertices == 0 || m_nShader == -1)
    {
        DiscardQueue();
        return;
    }
    tRecordedBatch b;
    b.m_shader = m_nShader;
    b.m_lightMap = m_nLightMap;
    b.m_space = m_nSpace;
    b.m_vertexCount = m_nVertices;
    b.m_vertexBytes = m_nVBUsed;
    b.m_vertices.assign(m_pVB, m_pVB + m_nVBUsed);
    b.m_indices.assign(m_pIB, m_pIB + m_nIndices);
    b.m_flushMatrix = m_flushMatrix;
    b.m_cameraPos = m_camera.m_vPos;
    m_batches.push_back(std::move(b));
    // A batch of 12 indices adds 4 triangles, or none with a line shader.
    if (!m_lineShaders.count(m_nShader))
        m_nStatTriangles += m_nIndices / 3;
    m_nStatVertices += m_nVertices;
    m_nStatIndices += m_nIndices;
    m_nStatFlushes += 1;
    DiscardQueue();
}

void cRenderRecorder::SetCamera(const cCamera* camera)
{
    ++m_setCameraCalls;
    if (!camera)
        return;
    // Queued vertices belong to the old camera, so they are flushed before it is replaced. A new
    // position with both matrices unchanged does not flush, and the pending batch then records the
    // new position.
    if (std::memcmp(&camera->m_mProj, &m_camera.m_mProj, sizeof(cMatrix4)) != 0 ||
        std::memcmp(&camera->m_mView, &m_camera.m_mView, sizeof(cMatrix4)) != 0)
        Flush();
    m_camera = *camera;
}

void cRenderRecorder::DrawMesh(const cMatrix4& world, const tMeshVertex* vertices, int vertexCount,
                               const uint16_t* indices, int indexCount, int shader)
{
    tRecordedMesh m;
    m.m_world = world;
    m.m_vertices.assign(vertices, vertices + vertexCount);
    m.m_indices.assign(indices, indices + indexCount);
    m.m_shader = shader;
    m_meshes.push_back(std::move(m));
    m_nStatMeshTriangles += indexCount / 3;
}

std::vector<tRecordedBatch> cRenderRecorder::TakeBatches()
{
    Flush();
    std::vector<tRecordedBatch> out;
    // The swap empties the batch list alone; meshes, counters and statistics carry on.
    out.swap(m_batches);
    return out;
}
} // namespace zrtest
