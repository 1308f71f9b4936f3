#pragma once
// cRenderDX: the Direct3D 8 renderer, the one implementation of cRender. It owns the Direct3D
// object and device, turns the validated configuration into a device, keeps the table of swap
// chains (one per window drawn into), and carries out the frame operations: viewport, camera
// transforms, clears, frames, presentation with recovery from a lost device, rendering into a
// texture, the flush of the draw queue and mesh drawing, lights, the gamma ramp and screenshots.
//
// What it promises:
// - A failed device call is never fatal by itself: the line "%s in %s line %d \n%s" goes to
//   "render.log" and the operation goes on.
// - While the device is lost, Flush and DrawMesh draw nothing (the queue is emptied) and Flip
//   answers 1 until the device could be reset, then 0: the caller rebuilds the renderer.
// - A queued batch or mesh whose shader slot has been emptied since is discarded and counted.
// - The active chain always names a live chain: deleting it makes chain 0 the target again.
// Main thread only. Created by the render interface, which calls Init, then Close and delete.

#include "platform/d3d8/D3D8.h"
#include "render/Render.h"

class cShader;

// RENDER_PRIMITIVE_FRAGMENTS: the largest primitive count of one draw call.
inline constexpr int RENDER_PRIMITIVE_FRAGMENTS = 512;
inline constexpr int RENDER_MESH_SCRATCH = 2048;

// The names of Direct3D result codes; "Unknown D3D Error " for any other code.
const char* GetD3DErrorName(HRESULT code);

class cRenderDX : public cRender
{
public:
    cRenderDX();
    ~cRenderDX() override;

    int Init(HWND hwnd) override;
    void Close() override;
    int CreateChain(HWND hwnd, int withDepth) override;
    int DeleteChain(HWND hwnd) override;
    int SetActiveChain(HWND hwnd) override;
    void SetFilters(int magFilter, int minFilter, int mipFilter) override;
    void SetViewPortRect(const int32_t* rect) override;
    void SetCamera(const cCamera* camera) override;
    int SetRenderTarget(int shader, int scriptPass, int texture, int unused) override;
    void RestoreRenderTarget() override;
    void Clear(uint32_t flags, float z, uint32_t color, uint32_t stencil) override;
    void ClearZBuffer() override;
    void ClearTarget(uint32_t color) override;
    int BeginFrame(uint32_t color) override;
    int BeginFrame() override;
    int EndFrame(int present) override;
    int Flip() override;
    void Flush() override;
    void DrawMesh(const cMatrix4& world, const tMeshVertex* vertices, int vertexCount, const uint16_t* indices,
                  int indexCount, int shader) override;
    void ClearAllLights() override;
    void AddLight(const D3DLIGHT8* light) override;
    void SetAmbient(uint32_t color) override;
    void SnapShoot() override;
    const char* GetRenderError(HRESULT code) override;
    void ApplyGamma() override;

    // Format questions against the configured adapter (nothing in the program asks them).
    int IsZBufferFormatOk(int depthFormat, int adapterFormat, int renderTargetFormat);
    int IsTextureFormatOk(int textureFormat, int adapterFormat);
    // The presentation parameters of the configuration for a window.
    int GetPresentationParameters(HWND hwnd);

    uint32_t m_nLastFVF;
    IDirect3DDevice8* d3dd;
    D3DGAMMARAMP m_gammaRamp;
    IDirect3D8* d3d;
    D3DPRESENT_PARAMETERS d3dpp;
    IDirect3DSurface8* m_oldColorBuffer;
    IDirect3DSurface8* m_oldDepthBuffer;
    tMeshVertex* m_meshScratch;

    // Batches and meshes dropped because their shader slot was empty; lights beyond the eighth;
    // screenshots not written.
    int32_t m_nDiscardedBatches;
    int32_t m_nIgnoredLights;
    int32_t m_nFailedShots;

private:
    IDirect3DSurface8* m_deviceDepth; // the device's own depth surface
    // Logs a failed call; true when it failed.
    bool Check(HRESULT hr, int line, const char* call);
    void SetVertexFormat(uint32_t fvf);
    // The three fragmenting draw routines.
    void DrawIndexedTriangles(const void* vertices, int vertexCount, int stride, const uint16_t* indices,
                              int primitives);
    void DrawLines(const void* vertices, int primitives, int stride);
    void DrawTriangles(const void* vertices, int primitives, int stride);
    // Copies the renderer's fog into the shader unless it disables fog.
    void HandOverFog(cShader* shader);
    // Chain 0 the target again (device back buffer and depth, its size and clip rectangle).
    void MakeDeviceChainActive();
    // The wireframe and normal overlays of a flushed level or mesh batch.
    void DrawNormalsOverlay(const uint8_t* vertices, int count, int stride);
    void DrawWireOverlay(const uint8_t* vertices, int stride, const uint16_t* indices, int indexCount);
};
