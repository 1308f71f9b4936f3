#pragma once
// Internals of the Direct3D 8 layer shared by its source files: the GL context of a window,
// the device's Direct3D state, the format table, the call recorder and the GL call counter.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include "platform/d3d8/D3D8.h"

#include <array>
#include <map>
#include <string>
#include <vector>

// Every GL call of the state, draw, clear and present paths goes through this, so that tests
// can tell that an unchanged state sends nothing.
extern uint64_t g_d3dGLCalls;
// Grows whenever a GL texture or renderbuffer is deleted (its name may come back).
extern uint64_t g_d3dResourceEpoch;
uint32_t D3DTextureMemory();
#define ZGL(call) (++g_d3dGLCalls, call)

// A recorded call: returns the forced failure for this call kind, else D3D_OK.
HRESULT D3DRecordCall(int call, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0,
                      const void* pointer = nullptr);

// The GL counterpart of a Direct3D pixel format.
struct tD3DFormatInfo
{
    D3DFORMAT m_format;
    GLenum m_internal;    // texture internal format
    GLenum m_glFormat;    // client format of the packed texels
    GLenum m_glType;      // client type of the packed texels
    int m_bytes;          // bytes per texel
    bool m_forceOpaque;   // an X format: alpha reads as 1
    bool m_texture;       // offered as a texture format
    bool m_renderTarget;  // offered as a back-buffer format
};
const tD3DFormatInfo* D3DFindFormat(D3DFORMAT format);
bool D3DIsDepthFormat(D3DFORMAT format);

// The key of a generated program: everything that changes its code.
struct tD3DProgramKey
{
    uint8_t m_fvf;          // 0 = 0x142, 1 = 0x112, 2 = 0x212
    uint8_t m_lighting;
    uint8_t m_specular;
    uint8_t m_fog;
    uint8_t m_alphaFunc;    // 0 alpha test off, else the compare function
    uint8_t m_vertexDiffuse;// the diffuse colour comes from the vertex
    uint8_t m_stages;       // active stages
    struct tStage
    {
        uint8_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
        uint8_t coordSource;  // 0 a vertex pair, 1 normal, 2 position, 3 reflection
        uint8_t coordIndex;   // the vertex pair
        uint8_t transform;    // COUNT2
        uint8_t textured;     // a texture is bound
    } m_stage[8];
    bool operator<(const tD3DProgramKey& o) const;
};

// One generated program with its uniform locations.
struct tD3DProgram
{
    GLuint m_program = 0;
    GLint m_world = -1, m_view = -1, m_proj = -1, m_normalMatrix = -1, m_pixelShift = -1;
    GLint m_texMatrix = -1, m_tfactor = -1, m_alphaRef = -1, m_fogColor = -1, m_fogParams = -1;
    GLint m_ambient = -1, m_material = -1, m_lights = -1, m_lightCount = -1;
    // The values last sent to the program: a uniform is sent only when it changed. A program
    // keeps its uniforms while others are in use, so the copy stays true across switches.
    struct tSent
    {
        bool m_valid = false;
        float m_world[16], m_view[16], m_proj[16], m_normal[9], m_shift[2], m_tex[8 * 16];
        float m_tfactor[4], m_alphaRef, m_fogColor[3], m_fogParams[2], m_ambient[4], m_material[20];
        float m_lights[56 * 4];
        int m_lightCount;
    };
    tSent m_sent;
};

// The GL objects of one window's context; they live as long as the window.
struct tD3DGLContext
{
    HWND m_window = nullptr;
    SDL_Window* m_sdl = nullptr;
    SDL_GLContext m_gl = nullptr;
    GLuint m_vao[3] = {};
    bool m_vaoReady[3] = {};
    // The stream rings of vertices and indices: buffers mapped once for good, each draw written
    // after what earlier draws used. A ring is cut into parts; leaving a part leaves a fence, and
    // a part is written again only after the fence of its last use has passed (long since, as a
    // part holds several frames' worth). A ring too small for a draw is made again larger.
    struct tStreamRing
    {
        enum
        {
            PARTS = 4,
        };
        GLuint m_buffer = 0;
        uint8_t* m_map = nullptr;
        int m_size = 0, m_head = 0, m_part = 0;
        GLsync m_fences[PARTS] = {};
    };
    tStreamRing m_vertexRing, m_indexRing;
    GLuint m_vaoIndexBuffer[3] = {}; // the index ring each array was given
    GLuint m_drawFbo = 0, m_readFbo = 0;
    GLuint m_samplers[8] = {};
    GLuint m_presentVao = 0;
    // The present pass applies the ramp to 8-bit values, as the display shows it. A ramp that is
    // every channel's identity moved by a few constant offsets (the neutral colour levels give
    // one: 128 and above show one lower) is written into the pass's code as compares with
    // constants; any other is a table the pass reads.
    struct tRampForm
    {
        std::array<uint16_t, 256 * 3> m_ramp = {}; // the device ramp it was made from
        bool m_valid = false;
        uint64_t m_version = 0;
        std::string m_code;          // the GLSL that maps c.rgb to oColor; empty: the table
        float m_table[256 * 4] = {}; // the outputs / 255, a value each
    } m_rampForm;
    // The present programs made: straight into the window at the image's size (rows turned) or
    // scaled into the window image, each with a ramp's code or the table; the table is sent when
    // the ramp changed since. The least recently used go beyond a few.
    struct tPresentProgram
    {
        GLuint m_program = 0;
        bool m_direct = false;
        std::string m_code;
        GLint m_table = -1;
        uint64_t m_rampVersion = 0, m_used = 0;
    };
    std::vector<tPresentProgram> m_presentPrograms;
    uint64_t m_presents = 0;
    GLuint m_windowImage = 0, m_windowFbo = 0; // the presented image at the window's size
    int m_windowImageW = 0, m_windowImageH = 0;
    // A present at the image's own size goes straight into the window; the window image is then
    // made from this front copy only when it is read. 0: the window image is up to date.
    GLuint m_windowImageSource = 0;
    GLuint m_whiteTexture = 0;
    std::map<tD3DProgramKey, tD3DProgram> m_programs;
    // The GL state mirror: only differences are sent.
    struct tMirror
    {
        int valid = 0;
        GLuint program = 0, fbo = ~0u, vao = ~0u;
        int blend = -1, blendSrc = -1, blendDst = -1, depthTest = -1, depthFunc = -1, depthMask = -1;
        int cull = -1, frontFace = -1, polygonMode = -1, stencil = -1, colorMask = -1;
        int stencilFunc = -1, stencilRef = -1, stencilMask = -1, stencilWriteMask = -1;
        int stencilFail = -1, stencilZFail = -1, stencilPass = -1;
        GLuint textures[8] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
        int samplerState[8][4];
        int viewport[4] = {-1, -1, -1, -1};
        float depthRange[2] = {-1, -1};
    } m_mirror;
    // What the draw framebuffer has attached.
    struct tAttachments
    {
        bool m_valid = false;
        uint64_t m_epoch = 0;
        uint32_t m_color = 0, m_level = 0, m_depth = 0;
    } m_attachments;
};

// Makes the window's context current; null when the window cannot carry one.
tD3DGLContext* D3DContextForWindow(HWND window);
void D3DMakeCurrent(tD3DGLContext* context);
// Makes the context current on another window (an additional swap chain); false when that
// window carries no GL.
bool D3DMakeCurrentOn(tD3DGLContext* context, HWND window);

// The Direct3D state of a device.
class cD3DDeviceState
{
public:
    cD3DDeviceState();
    void SetDefaults(bool depthEnabled);

    DWORD m_rs[D3DRS_MAX];
    DWORD m_tss[8][D3DTSS_MAX];
    IDirect3DTexture8* m_textures[8] = {};
    D3DMATRIX m_world, m_view, m_proj, m_tex[8];
    D3DVIEWPORT8 m_viewport;
    D3DMATERIAL8 m_material;
    D3DLIGHT8 m_lights[8];
    BOOL m_lightEnabled[8];
    DWORD m_fvf = 0;
    IDirect3DSurface8* m_renderTarget = nullptr;
    IDirect3DSurface8* m_depth = nullptr;
};

// Deletes a context's stream rings (Draw.cpp).
void D3DDeleteStreamRings(tD3DGLContext* context);
// Draws a list draw held back for joining, if any (Draw.cpp). Making a context current does it
// first, so every other GL work comes after it.
void D3DDrawHeld();
// Drops a held draw of a context about to be deleted.
void D3DForgetHeld(const tD3DGLContext* context);
// Draws the given vertices with the device's current state (Draw.cpp).
HRESULT D3DDraw(IDirect3DDevice8* device, GLenum mode, int count, const void* vertices, int vertexCount, UINT stride,
                const uint16_t* indices, int indexCount);
// Binds the device's render target and depth surface to the draw framebuffer; false when the
// combination is incomplete.
bool D3DBindTarget(IDirect3DDevice8* device);
// Sets the GL viewport and depth range from the Direct3D viewport.
void D3DApplyViewport(IDirect3DDevice8* device);

// Presents a back buffer through the ramp into a window (Device.cpp).
HRESULT D3DPresentImage(IDirect3DDevice8* device, IDirect3DSwapChain8* chain, HWND window);
// Makes the window image of the last present when it was left to be made on reading.
void D3DUpdateWindowImage(tD3DGLContext* context);
// Copies a presented back buffer's content back from the front copy, if it is still there.
void D3DRestoreContent(IDirect3DSurface8* surface);

// Texture helpers (Resource.cpp).
GLuint D3DCreateColorTexture(D3DFORMAT format, UINT width, UINT height, UINT levels);
// Packed texels of a whole level read back into memory of the format's layout (top-down).
void D3DReadTextureLevel(GLuint texture, D3DFORMAT format, int level, int width, int height, uint8_t* out);

// Desktop mode of the display (probed once).
void D3DDesktopMode(UINT* width, UINT* height);
// The full-screen modes offered on a desktop of the size: the usual sizes that fit it and the
// desktop's own, in four formats at 60 Hz.
std::vector<D3DDISPLAYMODE> D3DSynthesiseModes(UINT desktopWidth, UINT desktopHeight);
// Whether the layer's lost-device play is on, and its state machine.
HRESULT D3DCooperativeLevel(bool consume);
void D3DEndDeviceLost();
