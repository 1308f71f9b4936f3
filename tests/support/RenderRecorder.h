#pragma once
// The recording renderer of the tests: a cRender whose Flush and DrawMesh keep what they were
// given instead of drawing, so that the queue, the primitives and every caller that draws
// (level, models, physics, effects, fonts) can be checked without a device.
//
// While it lives it is the global `render`, and the primitive shader globals hold the slots the
// test gives it (1, 2 and 3 by default: line, wire, triangle); both are restored when it goes.
// Its queue is allocated as the real renderer's Init allocates it. A flush follows the rules
// every implementation keeps: an empty queue or shader -1 draws nothing and changes no
// statistic; a drawn batch adds its triangles (unless its shader is a line shader), vertices,
// indices and one flush; the queue is emptied either way.

#include "render/Render.h"

#include <cstdint>
#include <set>
#include <vector>

namespace zrtest
{
struct tRecordedBatch
{
    int m_shader;
    int m_lightMap;
    int m_space;
    int m_vertexCount;
    int m_vertexBytes;
    std::vector<uint8_t> m_vertices;
    std::vector<uint16_t> m_indices;
    cMatrix4 m_flushMatrix;
    cVector3 m_cameraPos; // the current camera's position when the batch was drawn

    // The vertices read as effect vertices (24 bytes each).
    std::vector<tRenderVertex> RenderVertices() const;
};

struct tRecordedMesh
{
    cMatrix4 m_world;
    std::vector<tMeshVertex> m_vertices;
    std::vector<uint16_t> m_indices;
    int m_shader;
};

class cRenderRecorder : public cRender
{
public:
    explicit cRenderRecorder(int lineShader = 1, int wireShader = 2, int triangleShader = 3);
    ~cRenderRecorder() override;

    void Flush() override;
    // Keeps the camera; a change of view or projection flushes first, as the device does.
    void SetCamera(const cCamera* camera) override;
    void DrawMesh(const cMatrix4& world, const tMeshVertex* vertices, int vertexCount,
                  const uint16_t* indices, int indexCount, int shader) override;

    // The lights and the view port a preview window sets (the menus' model windows) are kept,
    // not drawn with.
    void ClearAllLights() override { m_lightCount = 0; }
    void AddLight(const D3DLIGHT8*) override { ++m_lightCount; }
    void SetAmbient(uint32_t colour) override { m_ambient = colour; }
    void SetViewPortRect(const int32_t* rect) override
    {
        m_viewPortWhole = rect == nullptr;
        if (rect)
            for (int i = 0; i < 4; ++i)
                m_viewPort[i] = rect[i];
    }
    int m_lightCount = 0;
    uint32_t m_ambient = 0;
    int m_viewPortWhole = 1;
    int32_t m_viewPort[4] = {};
    // No device ramp: the stored levels are what a test reads; the calls are counted.
    void ApplyGamma() override { ++m_applyGammaCalls; }
    // Depth clears are counted, with the number of meshes drawn before the last one.
    void ClearZBuffer() override
    {
        ++m_zClears;
        m_meshesAtZClear = m_meshes.size();
    }
    int m_zClears = 0;
    size_t m_meshesAtZClear = 0;
    // The filter modes are only kept.
    void SetFilters(int magFilter, int minFilter, int mipFilter) override
    {
        m_filters[0] = magFilter, m_filters[1] = minFilter, m_filters[2] = mipFilter;
    }

    // Flushes whatever is queued and returns every batch drawn so far; the record is emptied.
    std::vector<tRecordedBatch> TakeBatches();
    // The number of Flush calls, drawn or not.
    int m_flushCalls = 0;
    int m_setCameraCalls = 0;
    int m_applyGammaCalls = 0;
    int m_filters[3] = {-1, -1, -1}; // magnification, minification, mip
    std::vector<tRecordedBatch> m_batches;
    std::vector<tRecordedMesh> m_meshes;
    // Batches of these shaders are line lists: no triangles counted.
    std::set<int> m_lineShaders;

private:
    cRender* m_savedRender;
    int m_savedLine, m_savedWire, m_savedTriangle;
};
} // namespace zrtest
