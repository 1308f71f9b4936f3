#pragma once
// cRender: the abstract renderer. Exactly one instance exists at a time, reached through the
// global `render`; the render interface creates it as the Direct3D 8 renderer, which overrides
// the device-level virtual operations. cRender owns everything that does not depend on the
// graphics API:
// - the draw queue: one vertex buffer (32768 bytes) and one index buffer (10240 16-bit
//   indices) into which every non-mesh primitive of the program is appended, batched by
//   shader, light map and coordinate space, and handed to the virtual Flush whenever the batch
//   key changes or a buffer would overflow. A push never splits and never writes past the
//   buffers: one that cannot fit the empty buffers is refused, logged and counted;
// - the state the rest of the program reads and writes directly: the validated configuration,
//   the adapter capabilities, fog, the light-map switch, the camera, viewport and 2D clipping
//   rectangle, colour levels, the swap-chain table, the frame's lights and statistics;
// - the drawing primitives (lines, bars, sprites, triangles, camera-facing quads and strips,
//   meshes as effects, debug shapes) with 2D clipping;
// - the colour-level arithmetic and the renderer error log "render.log".
// The queue buffers are allocated by the implementation's Init and freed by its Close; a
// renderer without them queues nothing. Everything runs on the main thread.

#include "entity/AABB.h"
#include "foundation/math/Geometry.h"
#include "foundation/math/Matrix4.h"
#include "foundation/math/Vector3.h"
#include "platform/Win.h"
#include "platform/d3d8/D3D8Types.h"
#include "render/Camera.h"

#include <cstdint>

class IDirect3DSwapChain8;
class IDirect3DSurface8;

// --- vertex layouts of the queue ---

// SHADER_FX batches: every primitive of this unit, text, effects, shadows, world decals.
struct tRenderVertex
{
    float x, y, z;
    uint32_t color; // ARGB
    float u, v;
};
static_assert(sizeof(tRenderVertex) == 24, "tRenderVertex is the 24-byte effect vertex");

// SHADER_MESH batches and the input of DrawMesh and DrawMeshAsFX.
struct tMeshVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(tMeshVertex) == 32, "tMeshVertex is the 32-byte mesh vertex");

// SHADER_BSP batches use the level's 40-byte vertex (position, normal, texture and light-map
// coordinates); the level's records check that their tBspVertex is this size.
constexpr int kBspVertexBytes = 40;

// Coordinate space of a batch.
enum : int
{
    RENDER_SPACE_WORLD = 0,
    RENDER_SPACE_SCREEN = 1, // vertices already in view space: the view is the identity
};

// --- pixel formats: the Direct3D 8 format numbers ---
enum : int
{
    PF_R8G8B8 = 20,
    PF_A8R8G8B8 = 21,
    PF_X8R8G8B8 = 22,
    PF_R5G6B5 = 23,
    PF_X1R5G5B5 = 24,
    PF_A1R5G5B5 = 25,
    PF_A4R4G4B4 = 26,
    PF_R3G3B2 = 27,
    PF_A8R3G3B2 = 29,
    PF_X4R4G4B4 = 30,
    PF_D16_LOCKABLE = 70,
    PF_D32 = 71,
    PF_D15S1 = 73,
    PF_D24S8 = 75,
    PF_D24X8 = 77,
    PF_D24X4S4 = 79,
    PF_D16 = 80,
};
inline D3DFORMAT PF2API(int pf) { return D3DFORMAT(pf); }
// "PF_R5G6B5" and so on; "PF_UNKNOWN" for any other number.
const char* GetPFName(int pf);

// The validated display configuration.
struct tRenderConfig
{
    int32_t adapter;
    int32_t nWidth, nHeight;
    int32_t nRefresh;      // of the full-screen mode, 0 in a window
    int32_t bWindowed;
    int32_t pfDisplay;
    int32_t pfZBuffer;
    int32_t pfTexture, pfTextureAlphaTest, pfTextureAlphaBlend;
    int32_t nMinFilter, nMagFilter, nMipFilter; // 0 none, 1 point, 2 linear
    int32_t nTripleBuffer;
    int32_t nGamma, nBrightness, nContrast;     // option levels 0..100
};
static_assert(sizeof(tRenderConfig) == 17 * 4, "tRenderConfig is 17 ints");

// The capabilities of the chosen adapter.
struct tRenderCaps
{
    int32_t bCanRenderWindowed;
    int32_t bHardwareTL;
    int32_t nMaxTextureWidth, nMaxTextureHeight;
    int32_t nMaxTextureAspectRatio;
    int32_t bSquareOnly;
    int32_t bPow2;
    int32_t nMaxTextureBlendStages, nMaxSimultaneousTextures;
    int32_t nMinFilterCaps, nMagFilterCaps, nMipFilterCaps; // 1 point, 2 linear, 4 anisotropic
    int32_t bWBuffer;
    int32_t bFullScreenGamma;
    int32_t bRenderToTexture;
    int32_t bCubeMap;
    uint32_t nTextureMemory;
    uint32_t nAgpMemory;
    int32_t nTextureOpCaps;
};
static_assert(sizeof(tRenderCaps) == 19 * 4, "tRenderCaps is 19 ints");

// One swap chain: a window the renderer draws into. Record 0 is the device's own window.
struct tRenderChain
{
    HWND hwnd;
    IDirect3DSwapChain8* chain; // none for record 0
    IDirect3DSurface8* zbuff;   // none when made without depth
    int32_t width;
    int32_t height;
};

inline constexpr int RENDER_MAX_CHAINS = 32;
inline constexpr int RENDER_MAX_LIGHTS = 8;
inline constexpr int RENDER_MAX_SHADERS = 4096;
inline constexpr int RENDER_VB_SIZE = 0x8000;
inline constexpr int RENDER_IB_SIZE = 10240;
// The 16-bit index arithmetic of a push cannot wrap while the buffer holds fewer vertices.
static_assert(RENDER_VB_SIZE / int(sizeof(tRenderVertex)) < 65536, "queue vertices fit 16-bit indices");

// Argument records of the primitives.
struct tRenderPoint2D
{
    float x, y;
};
struct tRenderRect
{
    float x0, y0, x1, y1; // left, top, right, bottom
};
struct tTextureRect
{
    float uL, vT, uR, vB;
};
struct tRenderSphere
{
    cVector3 center;
    float radius;
};
struct tRenderCylinder
{
    cVector3 center;
    float radius;
    float halfHeight;
};

class cRender
{
public:
    cRender();
    virtual ~cRender();

    // --- device operations, overridden by the implementation ---
    virtual int Init(HWND hwnd);
    virtual void Close();
    virtual int CreateChain(HWND hwnd, int withDepth);
    virtual int DeleteChain(HWND hwnd);
    virtual int SetActiveChain(HWND hwnd);
    virtual void SetFilters(int magFilter, int minFilter, int mipFilter);
    // x0, y0, x1, y1; null for the whole target.
    virtual void SetViewPortRect(const int32_t* rect);
    virtual void SetCamera(const cCamera* camera);
    virtual int SetRenderTarget(int shader, int scriptPass, int texture, int unused);
    virtual void RestoreRenderTarget();
    virtual void Clear(uint32_t flags, float z, uint32_t color, uint32_t stencil);
    virtual void ClearZBuffer();
    virtual void ClearTarget(uint32_t color);
    virtual int BeginFrame(uint32_t color);
    virtual int BeginFrame();
    virtual int EndFrame(int present);
    // 0 when the device had to be reset: the caller rebuilds the renderer.
    virtual int Flip();
    // Draws and empties the queue.
    virtual void Flush();
    virtual void DrawMesh(const cMatrix4& world, const tMeshVertex* vertices, int vertexCount,
                          const uint16_t* indices, int indexCount, int shader) = 0;
    virtual void ClearAllLights();
    virtual void AddLight(const D3DLIGHT8* light);
    virtual void SetAmbient(uint32_t color);
    virtual void SnapShoot();
    // Plays one movie (a disk path; when no file is there, what follows the path's last "Data"
    // folder as a game file of the data homes) stretched onto the rectangle of the window, with
    // its sound, until it ends, a key or the left or right mouse button is released, or the
    // window is asked to close. Needs no renderer: the start-up plays the intro before the
    // device exists. Always 1; a movie that cannot play logs why on channel 5 and shows nothing.
    static int PlayMovie(HWND window, const char* name, const RECT* rect);
    virtual const char* GetRenderError(HRESULT code);
    virtual void ApplyGamma();

    // --- colour levels: only the stored values change; ApplyGamma sends them ---
    virtual void SetGammaI(int level);
    virtual void SetGamma(float red, float green, float blue);
    virtual void SetBrightnessI(int level);
    virtual void SetBrightness(float red, float green, float blue);
    virtual void SetContrastI(int level);
    virtual void SetContrast(float red, float green, float blue);
    virtual void ResetColorLevels();

    // --- the queue ---
    void SetShader(int shader);
    void SetShader(int shader, int lightMap);
    // Appends one primitive group; returns the number of queued indices after the append.
    int PushDynamicElements(const void* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                            int vertexSize, int space);
    // Appends one primitive group as PushDynamicElements does and returns where its vertices were
    // queued, so that a caller can still change them (the same count and layout) before they are
    // drawn; null when the push was refused. The place is valid until the next push, shader change or
    // flush.
    uint8_t* PushDynamicElementsQueued(const void* vertices, int vertexCount, const uint16_t* indices,
                                       int indexCount, int vertexSize, int space);
    // 1 when a push of this size fits the empty buffers.
    static int PushFits(int vertexCount, int indexCount, int vertexSize);

    // The shared primitive shaders; a slot outside 0..4095 or empty turns the family off.
    void SetLineShader(int shader);
    void SetWireShader(int shader);
    void SetTriangleShader(int shader);

    void SetClippingRect(const float* rect);
    void GetViewportRect(int32_t* rect) const;
    int FindChain(HWND hwnd) const;

    // Screen pixels to the camera's 2D plane in view space. Inline: every 2D primitive maps two
    // to four points, and the divisions of consecutive calls then overlap.
    void MapScreen(float px, float py, float& x, float& y, float& z) const
    {
        const float w = float(m_config.nWidth), h = float(m_config.nHeight);
        x = (px - w * 0.5f) * m_camera.m_fPlaneWidth / w;
        y = (h * 0.5f - py) * m_camera.m_fPlaneHeight / h;
        z = m_camera.m_fPlaneDepth;
    }

    // --- drawing primitives ---
    void DrawLine3D(const cVector3& p0, const cVector3& p1, uint32_t color);
    void DrawLine2D(const tRenderPoint2D& p0, const tRenderPoint2D& p1, uint32_t color);
    void DrawLine2D(const tRenderPoint2D& p0, const tRenderPoint2D& p1, uint32_t color0, uint32_t color1);
    void DrawBar(tRenderRect& rect, uint32_t color);
    // The clipped rectangle and texture rectangle are written back.
    void DrawSprite(tRenderRect& rect, tTextureRect& uv, int shader, uint32_t color);
    void DrawTriangle2D(const tRenderPoint2D& p0, const tRenderPoint2D& p1, const tRenderPoint2D& p2,
                        uint32_t color);
    void DrawTriangle3D(const cVector3& p0, const cVector3& p1, const cVector3& p2, uint32_t color);
    // Each point followed by its texture coordinates; -1 when the shader is -1, else the queued
    // index count.
    int DrawTriangle3D(const cVector3& p0, float u0, float v0, const cVector3& p1, float u1, float v1,
                       const cVector3& p2, float u2, float v2, int shader, uint32_t color);
    void DrawPointSprite(const cVector3& pos, float size, float angle, uint32_t color, const tTextureRect& uv,
                         int shader);
    int DrawLineSprite(const cVector3& p0, const cVector3& p1, float width0, float width1, uint32_t color,
                       const tTextureRect& uv, int shader);
    void DrawMeshAsFX(const cMatrix4& world, const tMeshVertex* vertices, int vertexCount, const uint16_t* indices,
                      int indexCount, int shader, uint32_t color);

    // --- debug shapes ---
    void DrawPoint(const cVector3& p, uint32_t color);
    static void DrawRay(const tRay& ray, uint32_t color, float length);
    static void DrawSeg(const cVector3 segment[2], uint32_t color);
    void DrawBox(const tBox& box, uint32_t color);
    void DrawBox(const tAABB& box, uint32_t color);
    void DrawCylinder(const tRenderCylinder& cylinder, int segments, uint32_t color);
    void DrawPlane(const tPlane& plane, uint32_t color, float halfSize);
    void DrawSphere(const tRenderSphere& sphere, uint32_t color);
    void DrawSR(const tRenderSphere& sphere, const cVector3& a, const cVector3& b, const cVector3& c, int depth,
                uint32_t color, int lines);
    void DrawDart(const cVector3& pos, const cVector3& dir, uint32_t color, float length);

    // --- 2D clipping against m_clipRect ---
    int ClipLine2D(tRenderPoint2D& p0, tRenderPoint2D& p1) const;
    // One Sutherland-Hodgman step; 0 (and *outCount 0) when the result would exceed capacity.
    int ClipPolyLeft(const tRenderPoint2D* in, int inCount, tRenderPoint2D* out, int* outCount, int capacity) const;
    int ClipPolyRight(const tRenderPoint2D* in, int inCount, tRenderPoint2D* out, int* outCount, int capacity) const;
    int ClipPolyTop(const tRenderPoint2D* in, int inCount, tRenderPoint2D* out, int* outCount, int capacity) const;
    int ClipPolyBottom(const tRenderPoint2D* in, int inCount, tRenderPoint2D* out, int* outCount,
                       int capacity) const;
    // Clips in place; points holds capacity entries. 0 (nothing left to draw) when a step
    // would exceed the capacity or the polygon vanishes.
    int ClipPoly(tRenderPoint2D* points, int* count, int capacity) const;

    // Appends "text\n" to "render.log"; nothing when the file cannot be opened.
    static void RenderThrowError(const char* text);
    // RenderThrowError of "%s in %s line %d \n%s" with the error name of the code.
    void LogFailedCall(HRESULT code, const char* file, int line, const char* call);

    // --- state read and written by the rest of the program ---
    int32_t m_bFog;
    uint32_t m_fogColor;
    float m_fFogStart;
    float m_fFogEnd;
    int32_t m_bLightMap;
    int32_t m_nApi;
    char m_szName[64];
    tRenderConfig m_config;
    tRenderCaps m_caps;
    int32_t m_nDisplayWidth, m_nDisplayHeight;
    int32_t m_viewport[4];
    float m_clipRect[4];
    cCamera m_camera;
    cMatrix4 m_flushMatrix;
    int32_t m_nShader;
    int32_t m_nLightMap;
    int32_t m_nSpace;
    int32_t m_bClipping;
    int32_t m_nStatVertices, m_nStatIndices, m_nStatTriangles, m_nStatMeshTriangles, m_nStatFlushes;
    int32_t m_nLights;
    D3DLIGHT8 m_lights[RENDER_MAX_LIGHTS];
    char m_szError[256];
    float m_gammaTable[12][256];
    float m_gamma[3];
    float m_contrast[3];
    float m_brightness[3];
    tRenderChain m_Chain[RENDER_MAX_CHAINS];
    int32_t m_nChains;
    int32_t m_nActiveChain;
    int32_t m_nVBSize;
    int32_t m_nVBUsed;
    int32_t m_nVertices;
    uint8_t* m_pVB;
    int32_t m_nIBSize;
    int32_t m_nIndices;
    uint16_t* m_pIB;

    // Pushes refused because they could not fit the empty buffers, and meshes DrawMeshAsFX
    // skipped for an index outside their vertices.
    int32_t m_nRefusedPushes;
    int32_t m_nSkippedMeshes;

protected:
    // The queue buffers and counters, for the implementation's Init and Close.
    void AllocateQueue();
    void FreeQueue();
    // Empties the queue without drawing.
    void DiscardQueue();
    // The queueing of a push: the indices are queued and the place of the vertices returned,
    // null when the push is refused (counted and logged).
    uint8_t* QueueElements(int vertexCount, const uint16_t* indices, int indexCount, int vertexSize, int space,
                           bool withVertices);

private:
    // The queue's place for a small push of vertexCount vertices (vertexSize bytes each) that
    // fits behind what is queued in the same space, with its indices already queued; null when
    // QueueElements must take it (a flush first, or a refusal). The 2D primitives take it first:
    // the interface pushes many sprites and lines a frame.
    uint8_t* QueueInPlace(int vertexCount, const uint16_t* indices, int indexCount, int vertexSize,
                          int space)
    {
        const int bytes = vertexCount * vertexSize;
        if (!m_pVB || !m_pIB || space != m_nSpace || m_nVBUsed + bytes > m_nVBSize ||
            m_nIndices + indexCount > m_nIBSize)
            return nullptr;
        uint16_t* ib = m_pIB + m_nIndices;
        for (int i = 0; i < indexCount; ++i)
            ib[i] = uint16_t(indices[i] + m_nVertices);
        uint8_t* queued = m_pVB + m_nVBUsed;
        m_nVBUsed += bytes;
        m_nVertices += vertexCount;
        m_nIndices += indexCount;
        return queued;
    }
    // The default body of a device operation: reports the missing override.
    [[noreturn]] void PureCall(const char* operation) const;
    // Pushes a 2D or 3D line of two coloured vertices with the line shader.
    void PushLine(const tRenderVertex vertices[2], int space);
};

// The one renderer, null when none exists.
extern cRender* render;
// Shader slots of the line, wireframe and solid primitives; -1 until set.
extern int g_lineShader;
extern int g_wireShader;
extern int g_triangleShader;
// "SHADOW" of render.cfg: 0 none, 1 blob shadows, 2 model shadows.
extern int g_shadowMode;
// Console variables of the debug overlays; a renderer's construction clears them.
extern int rDrawNormals;
extern int rDrawTris;

// The face colour of the debug shapes: alpha / 4, colour / 2.
inline uint32_t RenderFaceColor(uint32_t c) { return ((c >> 26) << 24) | ((c >> 1) & 0x7F7F7Fu); }
