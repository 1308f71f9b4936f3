/*
 * Holds the part of the renderer that needs no device: the queue of vertices and indices, the
 * current shader and light map, the colour levels, the clipping rectangle and the error log.
 * Pushed geometry gathers in the queue until a change of shader, light map or space, or a lack of
 * room, calls Flush. Flush and the other device operations have bodies here that only report an
 * error, so a device renderer must override the ones it is used with. AllocateQueue has to run
 * before the first push; without buffers a push is refused and logged.
 */
#include "render/Render.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "platform/Path.h"
#include "render/ShaderManager.h"

#include <cstdio>
#include <cstring>

// Null while there is no renderer; cFont tests it before drawing.
cRender* render = nullptr;
// For these three slots -1 means that the primitive family is switched off.
int g_lineShader = -1;
int g_wireShader = -1;
int g_triangleShader = -1;
int g_shadowMode = 1;
int rDrawNormals = 0;
int rDrawTris = 0;

static const char* const kRenderLogName = "render.log";

// The names are string literals, so the result stays valid and must not be freed. A value outside
// the list gives "PF_UNKNOWN".
const char* GetPFName(int pf)
{
    switch (pf)
    {
    case PF_R8G8B8: return "PF_R8G8B8";
    case PF_A8R8G8B8: return "PF_A8R8G8B8";
    case PF_X8R8G8B8: return "PF_X8R8G8B8";
    case PF_R5G6B5: return "PF_R5G6B5";
    case PF_X1R5G5B5: return "PF_X1R5G5B5";
    case PF_A1R5G5B5: return "PF_A1R5G5B5";
    case PF_A4R4G4B4: return "PF_A4R4G4B4";
    case PF_R3G3B2: return "PF_R3G3B2";
    case PF_A8R3G3B2: return "PF_A8R3G3B2";
    case PF_X4R4G4B4: return "PF_X4R4G4B4";
    case PF_D16_LOCKABLE: return "PF_D16_LOCKABLE";
    case PF_D32: return "PF_D32";
    case PF_D15S1: return "PF_D15S1";
    case PF_D24S8: return "PF_D24S8";
    case PF_D24X8: return "PF_D24X8";
    case PF_D24X4S4: return "PF_D24X4S4";
    case PF_D16: return "PF_D16";
    default: return "PF_UNKNOWN";
    }
}

cRender::cRender()
    : m_bFog(0), m_fogColor(0x00FFFFFF), m_fFogStart(0.0f), m_fFogEnd(300.0f), m_bLightMap(1), m_nApi(0),
      m_szName(), m_config(), m_caps(), m_nDisplayWidth(0), m_nDisplayHeight(0), m_viewport(), m_clipRect(),
      m_camera(), m_flushMatrix(g_identity44), m_nShader(-1), m_nLightMap(-1), m_nSpace(0), m_bClipping(1),
      m_nStatVertices(0), m_nStatIndices(0), m_nStatTriangles(0), m_nStatMeshTriangles(0), m_nStatFlushes(0),
      m_nLights(0), m_lights(), m_szError(), m_gammaTable(), m_gamma{1.0f, 1.0f, 1.0f},
      m_contrast{1.0f, 1.0f, 1.0f}, m_brightness{0.0f, 0.0f, 0.0f}, m_Chain(), m_nChains(0),
      m_nActiveChain(0), m_nVBSize(RENDER_VB_SIZE), m_nVBUsed(0), m_nVertices(0), m_pVB(nullptr),
      m_nIBSize(RENDER_IB_SIZE), m_nIndices(0), m_pIB(nullptr), m_nRefusedPushes(0), m_nSkippedMeshes(0)
{
    // Replaces the zeros of the cleared configuration, so a default clipping rectangle has a size
    // even before a mode is set.
    m_config.nWidth = 640;
    m_config.nHeight = 480;
    rDrawNormals = 0;
    rDrawTris = 0;
    // The log holds the failures of this renderer only.
    DeleteFileA(kRenderLogName);
}

cRender::~cRender()
{
    // An implementation's Close frees the queue; a renderer that never had one frees nothing.
    FreeQueue();
}

// --- default bodies of the device operations ---

void cRender::PureCall(const char* operation) const
{
    // Written to the general log first, so the operation's name is kept whatever the error report
    // does next.
    LogPrintf(0, "PURE virtual function call : %s\n", operation);
    ErrorReport(__FILE__, __LINE__, operation, 9, "PURE virtual function call : %s\n", operation);
}

// The bodies below that should give a value have no return statement, so PureCall must not come
// back to them.
int cRender::Init(HWND) { PureCall("cRender::Init"); }
void cRender::Close() { PureCall("cRender::Close"); }
int cRender::CreateChain(HWND, int) { PureCall("cRender::CreateChain"); }
int cRender::DeleteChain(HWND) { PureCall("cRender::deleteChain"); }
int cRender::SetActiveChain(HWND) { PureCall("cRender::SetActiveChain"); }
void cRender::SetFilters(int, int, int) { PureCall("cRender::SetFilters"); }
void cRender::SetViewPortRect(const int32_t*) { PureCall("cRender::GetViewportRect"); }
void cRender::SetCamera(const cCamera*) { PureCall("cRender::SetCamera"); }
int cRender::SetRenderTarget(int, int, int, int) { PureCall("cRender::SetRenderTarget"); }
void cRender::RestoreRenderTarget() { PureCall("cRender::RestoreRenderTarget"); }
void cRender::Clear(uint32_t, float, uint32_t, uint32_t) { PureCall("cRender::Clear"); }
void cRender::ClearZBuffer() { PureCall("cRender::ClearZBuffer"); }
void cRender::ClearTarget(uint32_t) { PureCall("cRender::ClearTarget"); }
int cRender::BeginFrame(uint32_t) { PureCall("cRender::BeginFrame_color"); }
int cRender::BeginFrame() { PureCall("cRender::BeginFrame"); }
int cRender::EndFrame(int) { PureCall("cRender::EndFrame"); }
int cRender::Flip() { PureCall("cRender::Flip"); }
void cRender::Flush() { PureCall("cRender::Flush"); }
void cRender::ClearAllLights() { PureCall("cRender::ClearAllLights"); }
void cRender::AddLight(const D3DLIGHT8*) { PureCall("cRender::AddLight"); }
void cRender::SetAmbient(uint32_t) { PureCall("cRender::SetAmbient"); }
void cRender::SnapShoot() { PureCall("cRender::SnapShoot"); }
const char* cRender::GetRenderError(HRESULT) { PureCall("cRender::GetRenderError"); }
void cRender::ApplyGamma() { PureCall("cRender::ApplyGamma"); }

// --- colour levels ---

void cRender::SetGammaI(int level)
{
    if (level > 100)
        level = 100;
    if (level < 0)
        level = 0;
    // Three straight pieces that meet at 50 and 75: level 0 gives f 0.5, 50 gives 1.0, 75 gives
    // 2.0 and 100 gives 6.0. The exponent is the reciprocal, so these levels become 2.0, 1.0, 0.5
    // and about 0.17. As f never falls below 0.5, the division is always defined.
    double f;
    if (level < 50)
        f = 0.5 + 0.01 * level;
    else if (level <= 75)
        f = (level - 25) * 0.04;
    else
        f = 2.0 + (level - 75) * 0.16;
    const float g = float(1.0 / f);
    SetGamma(g, g, g);
}

// Only stores the values; neither this nor the contrast and brightness setters call ApplyGamma.
void cRender::SetGamma(float red, float green, float blue)
{
    m_gamma[0] = red;
    m_gamma[1] = green;
    m_gamma[2] = blue;
}

void cRender::SetBrightnessI(int level)
{
    // The range goes to 200 here, not to 100 as for gamma and contrast. Level 50 is neutral: 0
    // gives -0.5, 100 gives 0.5 and 200 gives 1.5.
    if (level > 200)
        level = 200;
    if (level < 0)
        level = 0;
    const float b = float((level - 50) * 0.01);
    SetBrightness(b, b, b);
}

void cRender::SetBrightness(float red, float green, float blue)
{
    m_brightness[0] = red;
    m_brightness[1] = green;
    m_brightness[2] = blue;
}

void cRender::SetContrastI(int level)
{
    // Level 25 gives 0.0, 50 the neutral 1.0, 75 gives 2.0 and 100 gives 6.0.
    if (level > 100)
        level = 100;
    if (level < 0)
        level = 0;
    // No branch of its own below 50: level 0 gives -1.0, which the options never reach.
    const double c = level > 75 ? 2.0 + (level - 75) * 0.16 : (level - 25) * 0.04;
    SetContrast(float(c), float(c), float(c));
}

void cRender::SetContrast(float red, float green, float blue)
{
    m_contrast[0] = red;
    m_contrast[1] = green;
    m_contrast[2] = blue;
}

void cRender::ResetColorLevels()
{
    // Neutral levels: a brightness offset of 1.0 would turn the whole ramp white.
    SetGamma(1.0f, 1.0f, 1.0f);
    SetContrast(1.0f, 1.0f, 1.0f);
    SetBrightness(0.0f, 0.0f, 0.0f);
}

// --- the queue ---

void cRender::AllocateQueue()
{
    GUARD("cRender::AllocateQueue");
    // Makes a repeated call replace the buffers instead of leaking them.
    FreeQueue();
    m_nVBSize = RENDER_VB_SIZE;
    m_nIBSize = RENDER_IB_SIZE;
    m_pVB = static_cast<uint8_t*>(SMALLOC(size_t(m_nVBSize)));
    m_pIB = static_cast<uint16_t*>(SMALLOC(size_t(m_nIBSize) * sizeof(uint16_t)));
    m_nVBUsed = 0;
    m_nVertices = 0;
    m_nIndices = 0;
    // No valid shader number equals -1, so the next SetShader sees a change.
    m_nShader = -1;
    m_nLightMap = -1;
    UNGUARD;
}

void cRender::FreeQueue()
{
    GUARD("cRender::FreeQueue");
    if (m_pVB)
        SFREE(m_pVB);
    if (m_pIB)
        SFREE(m_pIB);
    m_pVB = nullptr;
    m_pIB = nullptr;
    // The counters must not go on describing memory that has been freed.
    DiscardQueue();
    UNGUARD;
}

// Drops what is queued without drawing it. The buffers, the shader and the space stay as they are.
void cRender::DiscardQueue()
{
    m_nVBUsed = 0;
    m_nVertices = 0;
    m_nIndices = 0;
}

void cRender::SetShader(int shader)
{
    GUARD("cRender::SetShader");
    if (shader < 0 || shader >= RENDER_MAX_SHADERS)
        RAISE_ERROR(0, "invalid shader in setShader %d\n", shader);
    // The queued geometry belongs to the old shader, so the flush must come before the members
    // change. A light map still set counts as a change too, since this overload draws without one.
    if (shader != m_nShader || m_nLightMap != -1)
        Flush();
    m_nShader = shader;
    m_nLightMap = -1;
    UNGUARD;
}

void cRender::SetShader(int shader, int lightMap)
{
    GUARD("cRender::SetShader");
    if (shader < 0 || shader >= RENDER_MAX_SHADERS)
        RAISE_ERROR(0, "invalid shader in setShader %d\n", shader);
    // Settled before the comparison: with light maps off, two surfaces that differ only in their
    // light map stay in one batch.
    if (!m_bLightMap || (m_camera.m_nDrawFlags & CAMERA_DRAW_NOLIGHTMAP))
        lightMap = -1;
    if (shader != m_nShader || lightMap != m_nLightMap)
        Flush();
    m_nShader = shader;
    m_nLightMap = lightMap;
    UNGUARD;
}

int cRender::PushFits(int vertexCount, int indexCount, int vertexSize)
{
    if (vertexCount < 0 || indexCount < 0 || vertexSize <= 0)
        return 0;
    // Multiplied in 64 bits, because 70,000,000 vertices of 32 bytes make 2,240,000,000, more than
    // an int holds. The test is against the empty buffers, not against the room left now.
    return int64_t(vertexCount) * vertexSize <= RENDER_VB_SIZE && indexCount <= RENDER_IB_SIZE;
}

uint8_t* cRender::QueueElements(int vertexCount, const uint16_t* indices, int indexCount, int vertexSize, int space,
                                bool withVertices)
{
    // Empty groups are allowed, but a count above zero needs its data.
    if (!m_pVB || !m_pIB || !PushFits(vertexCount, indexCount, vertexSize) || (vertexCount && !withVertices) ||
        (indexCount && !indices))
    {
        // A group that cannot fit the empty buffers would be written past them.
        ++m_nRefusedPushes;
        char text[160];
        snprintf(text, sizeof text, "PushDynamicElements refused: %d vertices of %d bytes and %d indices", vertexCount,
                 vertexSize, indexCount);
        RenderThrowError(text);
        return nullptr;
    }
    // Cannot overflow, as PushFits has already bounded the product by the buffer size.
    const int bytes = vertexCount * vertexSize;
    // One batch has one space, so a change of space ends it even when there is room. m_nSpace is
    // still the old one during this flush.
    if (m_nVBUsed + bytes > m_nVBSize || m_nIndices + indexCount > m_nIBSize || space != m_nSpace)
        Flush();
    // A flush always empties the queue; should it not have, nothing is written past the end.
    if (m_nVBUsed + bytes > m_nVBSize || m_nIndices + indexCount > m_nIBSize)
        DiscardQueue();
    // Taken after the flush, which may have moved the write position back to the start.
    uint8_t* queued = m_pVB + m_nVBUsed;
    // The caller's indices count from its own first vertex. With 4 vertices already queued, 0, 1,
    // 2 are stored as 4, 5, 6. This must happen before m_nVertices grows.
    for (int i = 0; i < indexCount; ++i)
        m_pIB[m_nIndices + i] = uint16_t(indices[i] + m_nVertices);
    m_nSpace = space;
    m_nVBUsed += bytes;
    m_nVertices += vertexCount;
    m_nIndices += indexCount;
    return queued;
}

int cRender::PushDynamicElements(const void* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                                 int vertexSize, int space)
{
    GUARD("cRender::PushDynamicElements");
    PushDynamicElementsQueued(vertices, vertexCount, indices, indexCount, vertexSize, space);
    // The number of indices now in the queue, not the number added; a refused push returns the
    // total unchanged.
    return m_nIndices;
    UNGUARD;
}

uint8_t* cRender::PushDynamicElementsQueued(const void* vertices, int vertexCount, const uint16_t* indices,
                                            int indexCount, int vertexSize, int space)
{
    GUARD("cRender::PushDynamicElementsQueued");
    uint8_t* queued = QueueElements(vertexCount, indices, indexCount, vertexSize, space, vertices != nullptr);
    // The space is already reserved and the indices written; only the vertex bytes are still to
    // come. The pointer returned refers to the queue, so its contents last only until the queue is
    // emptied and refilled.
    if (queued && vertexCount)
        memcpy(queued, vertices, size_t(vertexCount) * size_t(vertexSize));
    return queued;
    UNGUARD;
}

// --- shared primitive shaders ---

// An empty slot turns the primitive family off as an index out of range does.
static int CheckedShaderSlot(int shader)
{
    // The range is tested first, so GetShader is asked only about numbers within the table.
    if (shader < 0 || shader >= RENDER_MAX_SHADERS || !shaderManager || !shaderManager->GetShader(shader))
        return -1;
    return shader;
}

void cRender::SetLineShader(int shader) { g_lineShader = CheckedShaderSlot(shader); }
void cRender::SetWireShader(int shader) { g_wireShader = CheckedShaderSlot(shader); }
void cRender::SetTriangleShader(int shader) { g_triangleShader = CheckedShaderSlot(shader); }

// --- rectangles and chains ---

void cRender::SetClippingRect(const float* rect)
{
    if (rect)
    {
        for (int i = 0; i < 4; ++i)
            m_clipRect[i] = rect[i];
        return;
    }
    // A null rectangle means the whole configured screen: 0, 0, 640, 480 with the constructor's
    // values. The size is copied, so call this again after the configuration changes.
    m_clipRect[0] = 0.0f;
    m_clipRect[1] = 0.0f;
    m_clipRect[2] = float(m_config.nWidth);
    m_clipRect[3] = float(m_config.nHeight);
}

void cRender::GetViewportRect(int32_t* rect) const
{
    for (int i = 0; i < 4; ++i)
        rect[i] = m_viewport[i];
}

int cRender::FindChain(HWND hwnd) const
{
    for (int i = 0; i < m_nChains; ++i)
        if (m_Chain[i].hwnd == hwnd)
            return i;
    return -1;
}

// --- error log ---

void cRender::RenderThrowError(const char* text)
{
    // Opened and closed for each message, so a line is handed to the system before the call
    // returns. If the log cannot be opened the message is dropped, and the caller goes on either
    // way.
    FILE* f = PathOpen(kRenderLogName, "a");
    if (!f)
        return;
    fprintf(f, "%s\n", text);
    fclose(f);
}

void cRender::LogFailedCall(HRESULT code, const char* file, int line, const char* call)
{
    char text[1024];
    // A longer text is cut at 1023 characters. GetRenderError is a device operation, so this needs
    // a renderer that overrides it.
    snprintf(text, sizeof text, "%s in %s line %d \n%s", GetRenderError(code), file, line, call);
    RenderThrowError(text);
}
