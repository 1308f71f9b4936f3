#pragma once
// Our Direct3D 8 subset on OpenGL 4.5 (compatibility profile, Mesa) through SDL2: the Direct3D
// object with one adapter, the device, surfaces, textures and additional swap chains, with only
// the methods the renderer calls and Direct3D's numbers, records and result codes.
//
// What it promises:
// - Direct3D 8's rasterisation and fixed-function results: row-vector matrices, depth 0..1,
//   pixel centres at integer coordinates with the top-left fill rule, screen-space culling
//   with y down, the published lighting, fog and texture-stage formulas. The whole current
//   state is translated at draw time into a GLSL program chosen by a key of what changes the
//   code; everything else is uniforms.
// - Every swap chain renders into a framebuffer object of its configured size and format;
//   Present draws it into its window through the gamma ramp (in a window too), scaled, and
//   swaps. The window never changes its video mode.
// - One GL context per window, made with the first device on it and kept until the window
//   is destroyed: managed textures survive a device release and re-creation on that window,
//   default-pool ones are made again empty by their owners.
// - DrawPrimitiveUP and DrawIndexedPrimitiveUP copy the range they name into a streaming
//   buffer; an index outside its vertex range fails with D3DERR_INVALIDCALL and draws
//   nothing.
// - Objects are reference counted (AddRef/Release); a device keeps the objects it holds
//   (render target, depth surface, bound textures) referenced.
// - Test hooks: a recorder of device calls, forced failures, a lost device that plays
//   D3DERR_DEVICELOST then D3DERR_DEVICENOTRESET, a refused device creation, counters of GL
//   calls and program compiles, and read-backs of the back buffer and the presented window.
// Main thread only.

#include "platform/Win.h"
#include "platform/d3d8/D3D8Types.h"

#include <cstdint>
#include <vector>

typedef uint32_t D3DCOLOR;

class IDirect3DDevice8;
class cD3DDeviceState;
struct tD3DGLContext;

// --- the common base: a reference count ---
class cD3DUnknown
{
public:
    ULONG AddRef();
    ULONG Release();

protected:
    cD3DUnknown() = default;
    virtual ~cD3DUnknown() = default;

private:
    int m_refCount = 1;
};

// --- surfaces: a back buffer, a depth surface, a texture level or a system-memory image ---
class IDirect3DSurface8 : public cD3DUnknown
{
public:
    HRESULT GetDesc(D3DSURFACE_DESC* desc);
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect();

    // Layer internals.
    enum eKind
    {
        SURFACE_COLOR,   // a colour texture level (back buffers and render targets included)
        SURFACE_DEPTH,   // a depth-stencil renderbuffer
        SURFACE_IMAGE,   // system memory only
    };
    IDirect3DSurface8(eKind kind, D3DFORMAT format, UINT width, UINT height);
    ~IDirect3DSurface8() override;

    eKind m_kind;
    D3DFORMAT m_format;
    UINT m_width, m_height;
    uint32_t m_glName = 0;        // texture or renderbuffer
    int m_level = 0;
    class IDirect3DTexture8* m_owner = nullptr; // a texture level keeps its texture alive
    tD3DGLContext* m_context = nullptr;
    std::vector<uint8_t> m_memory; // image surfaces; the lock copy of the others
    int m_locked = 0;
    // A presented back buffer: its content is in this texture (its chain's front copy) until
    // it is read or partly written; 0 when m_glName holds it.
    uint32_t m_contentIn = 0;
    // A depth surface with stencil: the value all its stencil texels hold; STENCIL_UNDEFINED
    // before anything wrote them, STENCIL_MIXED once a draw may have.
    enum
    {
        STENCIL_UNDEFINED = -2,
        STENCIL_MIXED = -1,
    };
    int m_stencil = STENCIL_UNDEFINED;
};

class IDirect3DTexture8 : public cD3DUnknown
{
public:
    UINT GetLevelCount();
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc);
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect(UINT level);
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface);

    // Layer internals.
    IDirect3DTexture8(tD3DGLContext* context, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                      D3DPOOL pool);
    ~IDirect3DTexture8() override;
    tD3DGLContext* m_context;
    uint32_t m_glName = 0;
    UINT m_width, m_height, m_levels;
    DWORD m_usage;
    D3DFORMAT m_format;
    D3DPOOL m_pool;
    // The lock copy of each level while it is locked.
    std::vector<std::vector<uint8_t>> m_lockCopy;
    std::vector<RECT> m_lockRect;
    std::vector<int> m_lockFlags;
    // Levels written since creation; a fresh level's content is undefined, so its first lock
    // does not read it back. Render targets are always read back (GL draws into them).
    std::vector<int> m_levelWritten;
    // The level surfaces handed out (one per level, made on demand, not referenced by us).
    std::vector<IDirect3DSurface8*> m_surfaces;
};

class IDirect3DSwapChain8 : public cD3DUnknown
{
public:
    HRESULT Present(const RECT* source, const RECT* dest, HWND destWindowOverride, const void* dirtyRegion);
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** backBuffer);

    // Layer internals.
    IDirect3DSwapChain8(IDirect3DDevice8* device, const D3DPRESENT_PARAMETERS& pp);
    ~IDirect3DSwapChain8() override;
    IDirect3DDevice8* m_device;
    D3DPRESENT_PARAMETERS m_pp;
    IDirect3DSurface8* m_backBuffer = nullptr;
    IDirect3DSurface8* m_depth = nullptr;      // the automatic depth-stencil surface, if any
    uint32_t m_frontTexture = 0;               // the last presented image, before the ramp
};

class IDirect3DDevice8 : public cD3DUnknown
{
public:
    HRESULT TestCooperativeLevel();
    UINT GetAvailableTextureMem();
    HRESULT GetDeviceCaps(D3DCAPS8* caps);
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode);
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pp, IDirect3DSwapChain8** chain);
    HRESULT Reset(D3DPRESENT_PARAMETERS* pp);
    HRESULT Present(const RECT* source, const RECT* dest, HWND destWindowOverride, const void* dirtyRegion);
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** backBuffer);
    void SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp);
    void GetGammaRamp(D3DGAMMARAMP* ramp);
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture);
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, UINT multiSample,
                                      IDirect3DSurface8** surface);
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface);
    HRESULT GetFrontBuffer(IDirect3DSurface8* destination);
    HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil);
    HRESULT GetRenderTarget(IDirect3DSurface8** renderTarget);
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** depthStencil);
    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix);
    HRESULT SetViewport(const D3DVIEWPORT8* viewport);
    HRESULT GetViewport(D3DVIEWPORT8* viewport);
    HRESULT SetMaterial(const D3DMATERIAL8* material);
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light);
    HRESULT LightEnable(DWORD index, BOOL enable);
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value);
    HRESULT SetTexture(DWORD stage, IDirect3DTexture8* texture);
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value);
    HRESULT SetVertexShader(DWORD fvf);
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride);
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT primitiveCount,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices, UINT stride);

    // --- read-back for tests: top-down rows of B, G, R, A bytes ---
    // The current render target as drawn.
    HRESULT ReadRenderTarget(std::vector<uint8_t>& bgra, int* width, int* height);
    // The device window as presented (after the gamma ramp), at the window's size.
    HRESULT ReadPresented(std::vector<uint8_t>& bgra, int* width, int* height);
    // The depth values of the current depth surface, top-down.
    HRESULT ReadDepth(std::vector<float>& depth, int* width, int* height);

    // Layer internals.
    IDirect3DDevice8(class IDirect3D8* d3d, UINT adapter, HWND window, const D3DPRESENT_PARAMETERS& pp,
                     tD3DGLContext* context);
    ~IDirect3DDevice8() override;
    bool Build(); // the implicit swap chain and the default state; false when the FBO fails
    class IDirect3D8* m_d3d;
    UINT m_adapter;
    HWND m_window;
    tD3DGLContext* m_context;
    D3DPRESENT_PARAMETERS m_pp;
    IDirect3DSwapChain8* m_chain = nullptr;       // the implicit swap chain
    cD3DDeviceState* m_state = nullptr;
    int m_inScene = 0;
    D3DGAMMARAMP m_ramp;
};

class IDirect3D8 : public cD3DUnknown
{
public:
    UINT GetAdapterCount();
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier);
    UINT GetAdapterModeCount(UINT adapter);
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode);
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode);
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat);
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat);
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps);
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* pp, IDirect3DDevice8** device);

    IDirect3D8() = default;
    ~IDirect3D8() override = default;
};

// The Direct3D object, or null when no display or no GL 4.5 context can be had.
IDirect3D8* Direct3DCreate8(UINT sdkVersion);

// --- the layer's own settings and test hooks ---

// Texture memory the adapter reports (default 128 MiB).
void D3D8SetTextureMemory(uint32_t bytes);
uint32_t D3D8GetTextureMemory();

// Device calls, recorded while a recorder is installed.
enum eD3DCall
{
    D3DCALL_SETRENDERSTATE,
    D3DCALL_SETTEXTURESTAGESTATE,
    D3DCALL_SETTEXTURE,
    D3DCALL_SETTRANSFORM,
    D3DCALL_SETMATERIAL,
    D3DCALL_SETLIGHT,
    D3DCALL_LIGHTENABLE,
    D3DCALL_SETVERTEXSHADER,
    D3DCALL_SETVIEWPORT,
    D3DCALL_SETRENDERTARGET,
    D3DCALL_CLEAR,
    D3DCALL_BEGINSCENE,
    D3DCALL_ENDSCENE,
    D3DCALL_PRESENT,
    D3DCALL_RESET,
    D3DCALL_SETGAMMARAMP,
    D3DCALL_DRAWPRIMITIVEUP,
    D3DCALL_DRAWINDEXEDPRIMITIVEUP,
    D3DCALL_GETFRONTBUFFER,
    D3DCALL_CREATEIMAGESURFACE,
    D3DCALL_COUNT,
};
struct tD3DCall
{
    int m_call;       // eD3DCall
    uint32_t m_a, m_b, m_c, m_d; // the call's arguments (for draws: type, count, start offset, vertices)
    const void* m_pointer;       // the data pointer of a draw
};
// Null stops recording.
void D3D8SetCallRecorder(std::vector<tD3DCall>* recorder);
// The next call of that kind fails with the code (and changes nothing).
void D3D8FailNextCall(int call, HRESULT code);
// TestCooperativeLevel answers D3DERR_DEVICELOST for the next lostCalls calls, then
// D3DERR_DEVICENOTRESET until the device is Reset; Present fails meanwhile.
void D3D8SetDeviceLost(int lostCalls);
// The next CreateDevice fails with D3DERR_NOTAVAILABLE.
void D3D8FailNextDeviceCreation();
// GL calls the layer made (state, draws, clears, presents) and GLSL programs it built.
uint64_t D3D8GetGLCallCount();
int D3D8GetProgramCompileCount();
// Draw calls sent to GL so far (benchmarks report them per frame).
uint64_t D3D8GetDrawCount();
// Images presented to a window so far (every call of the present path, failed ones too), and GL
// contexts made (the probe's too): what a program that must show nothing can be held to.
uint64_t D3D8GetPresentCount();
int D3D8GetGLContextCount();
// GL's reports of misuse (errors and undefined behaviour, from its debug output) in contexts
// made while ZR_GL_DEBUG was set to anything but 0; every report but a notification is printed
// on standard error at the call that caused it.
int D3D8GetGLDebugReportCount();
// Builds the program a draw with the device's current states would use, with the vertex format,
// fog (0 off, 1 on, -1 as the states say) and the stages holding a texture (one bit a stage)
// given instead of the current ones, so that the draws that need it later compile nothing.
// 1 when a program was built, 0 when it existed, -1 on failure.
int D3D8PrewarmProgram(IDirect3DDevice8* device, DWORD fvf, int fog, DWORD texturedStages);
// Programs built so far for distinct state keys.
int D3D8GetProgramCount();
// A draw the device accepted, shown to an observer before GL sees it (benchmarks capture whole
// frames with it and read the device's states at that moment).
struct tD3DDrawSeen
{
    D3DPRIMITIVETYPE m_type;
    UINT m_primitives;
    const void* m_vertices; // vertex 0
    int m_vertexCount;      // from vertex 0: every vertex the draw may read
    UINT m_stride;
    const uint16_t* m_indices; // null for an unindexed draw
    int m_indexCount;
};
typedef void (*tD3DDrawObserver)(IDirect3DDevice8* device, const tD3DDrawSeen& draw, void* context);
// Null stops observing.
void D3D8SetDrawObserver(tD3DDrawObserver observer, void* context);
