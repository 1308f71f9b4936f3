// cRenderDX: the device, the swap chains, viewport and camera transforms, clears, frames,
// presentation with recovery from a lost device, and rendering into a texture.
#include "render/dx/RenderDX.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/ShaderDX.h"

#include <cstdio>
#include <cstring>

// Gives Check the line and the text of the call for the log. The value is true on failure, so a
// condition reads as "if this failed".
#define CHECK(call) Check((call), __LINE__, #call)

cRenderDX::cRenderDX()
    : m_nLastFVF(0), d3dd(nullptr), m_gammaRamp(), d3d(nullptr), d3dpp(), m_oldColorBuffer(nullptr),
      m_oldDepthBuffer(nullptr), m_meshScratch(nullptr), m_nDiscardedBatches(0), m_nIgnoredLights(0),
      m_nFailedShots(0), m_deviceDepth(nullptr)
{
    m_nApi = 0;
    snprintf(m_szName, sizeof m_szName, "DX8");
}

cRenderDX::~cRenderDX() {}

bool cRenderDX::Check(HRESULT hr, int line, const char* call)
{
    if (SUCCEEDED(hr))
        return false;
    LogFailedCall(hr, __FILE__, line, call);
    return true;
}

// Creates the device and then brings the device, the state cache and the chain table to a common
// start. Returns 0 with a message in m_szError when Direct3D or the device cannot be created;
// later failures are only logged or replaced by a default. The order matters: the presentation
// parameters come before the device, and the chain sizes and forgotten viewport before the first
// drawing settings.
int cRenderDX::Init(HWND hwnd)
{
    GUARD("cRenderDX::Init");
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d)
    {
        cDebugSystem::AssertHelper("d3d!=NULL", __FILE__, __LINE__);
        snprintf(m_szError, sizeof m_szError, "device creation failure:\n%s", GetRenderError(D3DERR_NOTAVAILABLE));
        return 0;
    }
    GetPresentationParameters(hwnd);
    const DWORD behaviour =
        m_caps.bHardwareTL ? D3DCREATE_MIXED_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    const HRESULT created =
        d3d->CreateDevice(UINT(m_config.adapter), D3DDEVTYPE_HAL, hwnd, behaviour, &d3dpp, &d3dd);
    if (FAILED(created))
    {
        // The interface is released and both pointers are cleared, so the methods that test d3d or
        // d3dd see that there is no device.
        d3d->Release();
        d3d = nullptr;
        d3dd = nullptr;
        snprintf(m_szError, sizeof m_szError, "device creation failure:\n%s", GetRenderError(created));
        return 0;
    }
    m_caps.bRenderToTexture =
        SUCCEEDED(d3d->CheckDeviceFormat(UINT(m_config.adapter), D3DDEVTYPE_HAL, PF2API(m_config.pfDisplay),
                                         D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8))
            ? 1
            : 0;
    D3DCAPS8 deviceCaps;
    if (!CHECK(d3d->GetDeviceCaps(UINT(m_config.adapter), D3DDEVTYPE_HAL, &deviceCaps)))
        m_caps.nTextureOpCaps = int32_t(deviceCaps.TextureOpCaps);
    D3DDISPLAYMODE dm;
    if (!CHECK(d3d->GetAdapterDisplayMode(0, &dm)))
    {
        m_nDisplayWidth = int32_t(dm.Width);
        m_nDisplayHeight = int32_t(dm.Height);
    }
    m_caps.nTextureMemory = d3dd->GetAvailableTextureMem();
    // Kept to make chain 0 the target again after another chain was drawn into.
    if (FAILED(d3dd->GetDepthStencilSurface(&m_deviceDepth)))
        m_deviceDepth = nullptr;
    // No more than two texture stages are used, even if the card offers more; SetFilters takes its
    // range from this number.
    if (m_caps.nMaxSimultaneousTextures > 2)
        m_caps.nMaxSimultaneousTextures = 2;
    d3dd->SetRenderState(D3DRS_ZENABLE, D3DZB_USEW);
    // A new device holds none of what the cache believes.
    ResetState();

    SetGammaI(m_config.nGamma);
    SetBrightnessI(m_config.nBrightness);
    SetContrastI(m_config.nContrast);
    ApplyGamma();

    // Entry 0 stands for the device's own back buffer. Its chain and zbuff stay null, and Close
    // and DeleteChain leave this entry's surfaces alone; added windows start at index 1.
    memset(m_Chain, 0, sizeof m_Chain);
    m_Chain[0].hwnd = hwnd;
    m_Chain[0].width = m_config.nWidth;
    m_Chain[0].height = m_config.nHeight;
    m_nActiveChain = 0;
    m_nChains = 1;

    SetFilters(m_config.nMagFilter, m_config.nMinFilter, m_config.nMipFilter);
    // The stored rectangle is forgotten so that the first viewport is always set.
    m_viewport[0] = m_viewport[1] = m_viewport[2] = m_viewport[3] = -1;
    SetViewPortRect(nullptr);
    SetClippingRect(nullptr);

    d3dd->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    d3dd->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    d3dd->SetRenderState(D3DRS_FOGENABLE, 1);

    AllocateQueue();
    if (!m_meshScratch)
        m_meshScratch = static_cast<tMeshVertex*>(SMALLOC(sizeof(tMeshVertex) * RENDER_MESH_SCRATCH));

    // The start-up camera; the sizes are floats, in ints the aspect would be 0.
    cCamera camera;
    const float aspect = float(m_config.nHeight) / float(m_config.nWidth);
    // Compares the display's shape with 4:3 to allow for texels that are not square: 640 x 480
    // gives 1, 1280 x 1024 gives 4096 / 3840, about 1.07. Without a known display size 1 is used,
    // which also avoids dividing by zero.
    const float ratio = m_nDisplayWidth > 0 ? float(m_nDisplayHeight * 4) / float(m_nDisplayWidth * 3) : 1.0f;
    camera.SetProjection(90.0f, aspect, ratio, 0.01f, 800.0f);
    // The renderer's own copy differs, so that both transforms are sent.
    m_camera.m_mProj.m[0][0] = -1.0f;
    m_camera.m_mView.m[0][0] = -1.0f;
    SetCamera(&camera);

    m_nLights = 0;
    SetAmbient(0);
    return 1;
    UNGUARD;
}

// Releases what was made from the device first, then the device, then the Direct3D interface.
// Pointers are cleared along the way, so a second call finds nothing left to release.
void cRenderDX::Close()
{
    GUARD("cRenderDX::Close");
    FreeQueue();
    if (m_meshScratch)
        SFREE(m_meshScratch);
    m_meshScratch = nullptr;
    if (m_oldColorBuffer)
        m_oldColorBuffer->Release(), m_oldColorBuffer = nullptr;
    if (m_oldDepthBuffer)
        m_oldDepthBuffer->Release(), m_oldDepthBuffer = nullptr;
    // Starts at 1 because entry 0 owns no chain or depth surface; the device's depth surface is
    // released separately through m_deviceDepth.
    for (int i = 1; i < m_nChains; ++i)
    {
        if (m_Chain[i].chain)
            m_Chain[i].chain->Release();
        if (m_Chain[i].zbuff)
            m_Chain[i].zbuff->Release();
    }
    memset(m_Chain, 0, sizeof m_Chain);
    m_nChains = 0;
    m_nActiveChain = 0;
    if (m_deviceDepth)
        m_deviceDepth->Release(), m_deviceDepth = nullptr;
    if (d3dd)
        d3dd->Release();
    d3dd = nullptr;
    if (d3d)
        d3d->Release();
    d3d = nullptr;
    ResetState();
    UNGUARD;
}

// Fills d3dpp from the configuration. Init creates the device with it, Flip resets the device with
// it, and CreateChain copies it for additional windows.
int cRenderDX::GetPresentationParameters(HWND hwnd)
{
    GUARD("cRenderDX::GetPresentationParameters");
    memset(&d3dpp, 0, sizeof d3dpp);
    d3dpp.BackBufferWidth = UINT(m_config.nWidth);
    d3dpp.BackBufferHeight = UINT(m_config.nHeight);
    d3dpp.BackBufferFormat = PF2API(m_config.pfDisplay);
    d3dpp.BackBufferCount = m_config.nTripleBuffer ? 2 : 1;
    d3dpp.hDeviceWindow = hwnd;
    d3dpp.EnableAutoDepthStencil = 1;
    d3dpp.AutoDepthStencilFormat = PF2API(m_config.pfZBuffer);
    if (!m_config.bWindowed)
    {
        d3dpp.Windowed = 0;
        d3dpp.SwapEffect = D3DSWAPEFFECT_FLIP;
        d3dpp.FullScreen_RefreshRateInHz = UINT(m_config.nRefresh);
        d3dpp.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    }
    else
    {
        // A windowed back buffer shares the desktop's format, so a mismatch is asserted here,
        // ahead of device creation. The refresh rate and interval stay 0 from the memset, as
        // Direct3D 8 expects for a window.
        D3DDISPLAYMODE dm = {};
        if (d3d)
            CHECK(d3d->GetAdapterDisplayMode(0, &dm));
        if (dm.Format != PF2API(m_config.pfDisplay))
            cDebugSystem::AssertHelper("dm.Format==PF2API(m_config.pfDisplay)", __FILE__, __LINE__);
        d3dpp.Windowed = 1;
        d3dpp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    }
    return 1;
    UNGUARD;
}

// Two questions must both be answered with yes: whether the adapter offers the depth format at
// all, and whether it works together with this render target format.
int cRenderDX::IsZBufferFormatOk(int depthFormat, int adapterFormat, int renderTargetFormat)
{
    if (!d3d)
        return 0;
    const UINT a = UINT(m_config.adapter);
    return SUCCEEDED(d3d->CheckDeviceFormat(a, D3DDEVTYPE_HAL, PF2API(adapterFormat), D3DUSAGE_DEPTHSTENCIL,
                                            D3DRTYPE_SURFACE, PF2API(depthFormat))) &&
           SUCCEEDED(d3d->CheckDepthStencilMatch(a, D3DDEVTYPE_HAL, PF2API(adapterFormat),
                                                 PF2API(renderTargetFormat), PF2API(depthFormat)));
}

int cRenderDX::IsTextureFormatOk(int textureFormat, int adapterFormat)
{
    if (!d3d)
        return 0;
    return SUCCEEDED(d3d->CheckDeviceFormat(UINT(m_config.adapter), D3DDEVTYPE_HAL, PF2API(adapterFormat), 0,
                                            D3DRTYPE_TEXTURE, PF2API(textureFormat)));
}

// --- chains ---

int cRenderDX::CreateChain(HWND hwnd, int withDepth)
{
    GUARD("cRenderDX::CreateChain");
    // An assertion that the user continues past must not write past the table or build a
    // chain on a full-screen device.
    if (m_nChains >= RENDER_MAX_CHAINS)
    {
        cDebugSystem::AssertHelper("m_nChains < RENDER_MAX_CHAINS", __FILE__, __LINE__);
        return 0;
    }
    if (d3dpp.Windowed != 1)
    {
        cDebugSystem::AssertHelper("d3dpp.Windowed == TRUE", __FILE__, __LINE__);
        return 0;
    }
    if (!d3dd)
        return 0;
    tRenderChain& entry = m_Chain[m_nChains];
    memset(&entry, 0, sizeof entry);
    entry.hwnd = hwnd;
    RECT client = {0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    // A minimised or empty window has a client area of 0, so each side is raised to at least 1 for
    // the back buffer.
    entry.width = client.right - client.left > 1 ? client.right - client.left : 1;
    entry.height = client.bottom - client.top > 1 ? client.bottom - client.top : 1;
    D3DPRESENT_PARAMETERS pp = d3dpp;
    pp.BackBufferWidth = UINT(entry.width);
    pp.BackBufferHeight = UINT(entry.height);
    // The depth surface of a chain is made below and kept in the entry, where SetActiveChain finds
    // it.
    pp.EnableAutoDepthStencil = 0;
    pp.hDeviceWindow = hwnd;
    char text[256];
    if (FAILED(d3dd->CreateAdditionalSwapChain(&pp, &entry.chain)))
    {
        snprintf(text, sizeof text, "%s - Texture memory: %d", GetRenderError(D3DERR_OUTOFVIDEOMEMORY),
                 int(m_caps.nTextureMemory));
        LogPrintf(21, "%s\n", text);
        memset(&entry, 0, sizeof entry);
        return 0;
    }
    if (withDepth)
    {
        const HRESULT hr = d3dd->CreateDepthStencilSurface(UINT(entry.width), UINT(entry.height),
                                                           d3dpp.AutoDepthStencilFormat, 0, &entry.zbuff);
        if (FAILED(hr))
        {
            snprintf(text, sizeof text, "%s - Texture memory: %d", GetRenderError(hr), int(m_caps.nTextureMemory));
            LogPrintf(21, "%s\n", text);
            // The chain already exists when the depth surface fails, so it is released before its
            // entry is wiped.
            entry.chain->Release();
            memset(&entry, 0, sizeof entry);
            return 0;
        }
    }
    ++m_nChains;
    return 1;
    UNGUARD;
}

// Makes entry 0 the target again. DeleteChain depends on this to move the device off a chain
// before releasing it.
void cRenderDX::MakeDeviceChainActive()
{
    GUARD("cRenderDX::MakeDeviceChainActive");
    m_nActiveChain = 0;
    if (!d3dd)
        return;
    ResetState();
    IDirect3DSurface8* back = nullptr;
    IDirect3DSurface8* depth = nullptr;
    // The device's own back buffer and depth surface.
    if (SUCCEEDED(d3dd->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)))
    {
        // The depth surface saved by Init is used because the device's current one may belong to
        // another chain.
        depth = m_deviceDepth;
        CHECK(d3dd->SetRenderTarget(back, depth));
        // GetBackBuffer added a reference; the device holds its own on the target, so this one is
        // given back at once.
        back->Release();
    }
    // The configured size follows the active chain, as SetViewPortRect takes it for a null
    // rectangle.
    m_config.nWidth = m_Chain[0].width;
    m_config.nHeight = m_Chain[0].height;
    SetClippingRect(nullptr);
    UNGUARD;
}

// Removes a window's chain and closes the gap with the last entry, so the table stays dense but
// its order can change. With entries 0 to 3, deleting 1 moves entry 3 to index 1 and leaves 3
// entries.
int cRenderDX::DeleteChain(HWND hwnd)
{
    GUARD("cRenderDX::DeleteChain");
    const int index = FindChain(hwnd);
    // Index 0 is refused as well, since the device's own chain lives as long as the device.
    if (index <= 0)
        return 0;
    const int last = m_nChains - 1;
    const bool wasActive = m_nActiveChain == index;
    // This runs before the releases below, so the device no longer draws into the surfaces being
    // given up.
    if (wasActive)
        MakeDeviceChainActive();
    tRenderChain& entry = m_Chain[index];
    entry.hwnd = nullptr;
    if (entry.chain)
        entry.chain->Release();
    if (entry.zbuff)
        entry.zbuff->Release();
    m_Chain[index] = m_Chain[last];
    // When index is the last entry, the assignment above copies it onto itself and this line
    // clears it.
    memset(&m_Chain[last], 0, sizeof m_Chain[last]);
    --m_nChains;
    // The moved entry keeps being the active one under its new index.
    if (!wasActive && m_nActiveChain == last)
        m_nActiveChain = index;
    return 1;
    UNGUARD;
}

// Directs drawing to an additional window's chain and takes over its size. Index 0 is refused;
// MakeDeviceChainActive is the way back to the device's own buffer.
int cRenderDX::SetActiveChain(HWND hwnd)
{
    GUARD("cRenderDX::SetActiveChain");
    const int index = FindChain(hwnd);
    if (index <= 0 || !d3dd)
        return 0;
    ResetState();
    d3dd->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    tRenderChain& entry = m_Chain[index];
    if (!entry.chain)
        return 0;
    IDirect3DSurface8* back = nullptr;
    if (FAILED(entry.chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)))
        return 0;
    // zbuff is null for a chain created without depth, and the device then has no depth surface.
    CHECK(d3dd->SetRenderTarget(back, entry.zbuff));
    back->Release();
    m_nActiveChain = index;
    m_config.nWidth = entry.width;
    m_config.nHeight = entry.height;
    SetClippingRect(nullptr);
    return 1;
    UNGUARD;
}

// --- device states of the frame ---

void cRenderDX::SetFilters(int magFilter, int minFilter, int mipFilter)
{
    GUARD("cRenderDX::SetFilters");
    if (!d3dd)
        return;
    // Direct3D 8 has eight texture stages, which bounds the loop apart from the capability value.
    // After Init's limit of two, only stages 0 and 1 are set.
    for (int i = 0; i < m_caps.nMaxSimultaneousTextures && i < 8; ++i)
    {
        d3dd->SetTextureStageState(DWORD(i), D3DTSS_MAGFILTER, DWORD(magFilter));
        d3dd->SetTextureStageState(DWORD(i), D3DTSS_MINFILTER, DWORD(minFilter));
        d3dd->SetTextureStageState(DWORD(i), D3DTSS_MIPFILTER, DWORD(mipFilter));
    }
    UNGUARD;
}

// Takes left, top, right and bottom, or null for the whole configured size, and skips a rectangle
// equal to the stored one. Anything that changes the device's viewport elsewhere must also change
// m_viewport, or a needed call would be skipped.
void cRenderDX::SetViewPortRect(const int32_t* rect)
{
    GUARD("cRenderDX::SetViewPortRect");
    const int32_t r[4] = {rect ? rect[0] : 0, rect ? rect[1] : 0, rect ? rect[2] : m_config.nWidth,
                          rect ? rect[3] : m_config.nHeight};
    if (memcmp(r, m_viewport, sizeof r) == 0)
        return;
    // Flush comes before the change so that waiting geometry is not drawn with the new viewport.
    Flush();
    memcpy(m_viewport, r, sizeof r);
    if (!d3dd)
        return;
    // The device wants a width and height, not a right and bottom edge: {100, 50, 740, 530}
    // becomes 640 x 480 at 100, 50.
    D3DVIEWPORT8 vp8 = {DWORD(r[0]), DWORD(r[1]), DWORD(r[2] - r[0]), DWORD(r[3] - r[1]), 0.0f, 1.0f};
    CHECK(d3dd->SetViewport(&vp8));
    UNGUARD;
}

void cRenderDX::SetCamera(const cCamera* camera)
{
    GUARD("cRenderDX::SetCamera");
    if (!camera)
        return;
    // The matrices are compared byte by byte, so values that are equal but differ in their bits,
    // such as 0 and -0, merely cause an extra send.
    const bool proj = memcmp(&camera->m_mProj, &m_camera.m_mProj, sizeof(cMatrix4)) != 0;
    const bool view = memcmp(&camera->m_mView, &m_camera.m_mView, sizeof(cMatrix4)) != 0;
    if (proj || view)
        Flush();
    if (d3dd)
    {
        if (proj)
            CHECK(d3dd->SetTransform(D3DTS_PROJECTION, (D3DMATRIX*)&camera->m_mProj));
        if (view)
            CHECK(d3dd->SetTransform(D3DTS_VIEW, (D3DMATRIX*)&camera->m_mView));
    }
    // The whole camera is copied even if both matrices match, since its other members may differ.
    m_camera = *camera;
    UNGUARD;
}

// Redirects drawing into a texture, found from the script pass of a shader, until
// RestoreRenderTarget is called. The previous surfaces are kept with a reference each. The last
// parameter is not used.
int cRenderDX::SetRenderTarget(int nShader, int scriptPass, int texture, int)
{
    GUARD("cRenderDX::SetRenderTarget");
    // A target still in force is undone first. Otherwise the texture's surface would be saved as
    // the old one, and the references already held would be lost.
    if (m_oldColorBuffer || m_oldDepthBuffer)
        RestoreRenderTarget();
    if (nShader < 0)
    {
        cDebugSystem::AssertHelper("nShader >= 0", __FILE__, __LINE__);
        return 0;
    }
    // Every step of the look-up is checked: a failure leaves the current target as it was.
    cShader* shader = shaderManager ? shaderManager->GetShader(nShader) : nullptr;
    if (!shader || scriptPass < 0 || scriptPass >= SHADER_MAX_PASSES || !d3dd || !textureManager)
        return 0;
    // The script's pass number is translated into a pass and a stage within it, as several script
    // passes can share one device pass. Each index is checked before it is used.
    const tPassLocation& where = shader->m_passLocation[0][scriptPass];
    if (where.pass < 0 || where.pass >= shader->m_nPasses[0] || where.stage < 0 || where.stage >= SHADER_MAX_STAGES)
        return 0;
    const cPass* pass = shader->m_pass[0][where.pass];
    if (!pass || where.stage >= pass->m_nStages)
        return 0;
    const tShaderStage& stage = pass->m_stage[where.stage];
    if (texture < 0 || texture >= stage.nTextures || texture >= SHADER_MAX_TEXTURES)
        return 0;
    IDirect3DTexture8* target = textureManager->GetDXTexture(stage.texture[texture]);
    if (!target)
        return 0;
    IDirect3DSurface8* surface = nullptr;
    if (CHECK(target->GetSurfaceLevel(0, &surface)))
        return 0;
    if (CHECK(d3dd->GetRenderTarget(&m_oldColorBuffer)))
    {
        surface->Release();
        return 0;
    }
    // Having no depth surface is not a reason to stop; null is then what gets restored.
    if (CHECK(d3dd->GetDepthStencilSurface(&m_oldDepthBuffer)))
        m_oldDepthBuffer = nullptr;
    // The texture is drawn into without a depth surface, so no depth test takes place in it.
    if (CHECK(d3dd->SetRenderTarget(surface, nullptr)))
    {
        surface->Release();
        // The surfaces saved above must be put back and released here, as the caller gets 0 and
        // has no reason to restore.
        RestoreRenderTarget();
        return 0;
    }
    surface->Release();
    return 1;
    UNGUARD;
}

// Without a saved target this does nothing, so an extra call does no harm. The device gets the
// surfaces back before the saved references are released.
void cRenderDX::RestoreRenderTarget()
{
    GUARD("cRenderDX::RestoreRenderTarget");
    if (d3dd && m_oldColorBuffer)
        CHECK(d3dd->SetRenderTarget(m_oldColorBuffer, m_oldDepthBuffer));
    if (m_oldColorBuffer)
        m_oldColorBuffer->Release();
    if (m_oldDepthBuffer)
        m_oldDepthBuffer->Release();
    m_oldColorBuffer = nullptr;
    m_oldDepthBuffer = nullptr;
    UNGUARD;
}

void cRenderDX::Clear(uint32_t flags, float z, uint32_t color, uint32_t stencil)
{
    GUARD("cRenderDX::Clear");
    if (d3dd)
        CHECK(d3dd->Clear (0, NULL, flags, color, z, stencil));
    UNGUARD;
}

void cRenderDX::ClearZBuffer()
{
    GUARD("cRenderDX::ClearZBuffer");
    // Only the depth flag is given, so the 0 for colour and the 0 for stencil have no effect; 1.0
    // is the farthest depth.
    if (d3dd)
        CHECK(d3dd->Clear(0, NULL, D3DCLEAR_ZBUFFER, 0, 1.0f, 0));
    UNGUARD;
}

void cRenderDX::ClearTarget(uint32_t color)
{
    GUARD("cRenderDX::ClearTarget");
    if (d3dd)
        CHECK(d3dd->Clear(0, NULL, D3DCLEAR_TARGET, color, 1.0f, 0));
    UNGUARD;
}

// --- frames ---

int cRenderDX::BeginFrame(uint32_t color)
{
    GUARD("cRenderDX::BeginFrame");
    if (!d3dd || FAILED(d3dd->BeginScene()))
        return 0;
    if (m_nActiveChain == 0)
        CHECK(d3dd->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0));
    else if (m_Chain[m_nActiveChain].zbuff)
        d3dd->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0);
    else
        d3dd->Clear(0, NULL, D3DCLEAR_TARGET, color, 1.0f, 0);
    return 1;
    UNGUARD;
}

// Opens a scene without clearing, which keeps the target's contents.
int cRenderDX::BeginFrame()
{
    GUARD("cRenderDX::BeginFrame");
    return d3dd && SUCCEEDED(d3dd->BeginScene()) ? 1 : 0;
    UNGUARD;
}

int cRenderDX::EndFrame(int present)
{
    GUARD("cRenderDX::EndFrame");
    // Waiting geometry has to be drawn while the scene is still open, so this comes before
    // EndScene.
    Flush();
    if (d3dd)
        CHECK(d3dd->EndScene());
    return present ? Flip() : 1;
    UNGUARD;
}

// Presents the active chain. It returns 0 once a lost device has been found ready and a reset has
// been issued, and 1 otherwise, including while the device is still lost and cannot be reset; a
// later call tries again.
int cRenderDX::Flip()
{
    GUARD("cRenderDX::Flip");
    // The counters restart here and not in EndFrame, so scenes ended without presenting add up
    // until the next flip.
    m_nStatVertices = m_nStatIndices = m_nStatTriangles = m_nStatMeshTriangles = m_nStatFlushes = 0;
    if (!d3dd)
        return 1;
    if (m_nActiveChain == 0)
    {
        if (SUCCEEDED(d3dd->Present(nullptr, nullptr, nullptr, nullptr)))
            return 1;
        if (d3dd->TestCooperativeLevel() == D3DERR_DEVICENOTRESET)
        {
            CHECK(d3dd->Reset(&d3dpp));
            return 0;
        }
        return 1;
    }
    tRenderChain& active = m_Chain[m_nActiveChain];
    if (!active.chain)
        return 1;
    if (SUCCEEDED(active.chain->Present(nullptr, nullptr, active.hwnd, nullptr)))
        return 1;
    if (d3dd->TestCooperativeLevel() != D3DERR_DEVICENOTRESET)
        return 1;
    // Chains hold device objects: they go before the reset and come back in the same order.
    tRenderChain copy[RENDER_MAX_CHAINS];
    memcpy(copy, m_Chain, sizeof copy);
    const int chains = m_nChains;
    // Read before the deletions, because active refers to a table entry that they move or clear.
    const HWND activeWindow = active.hwnd;
    // The loop goes by window from the copy, since DeleteChain reorders the table: with windows at
    // 1 and 2, deleting the first moves the second to index 1. After this only the handles in the
    // copy are usable; its chain and depth pointers have been released.
    for (int i = 1; i < chains; ++i)
        DeleteChain(copy[i].hwnd);
    CHECK(d3dd->Reset(&d3dpp));
    for (int i = 1; i < chains; ++i)
        CreateChain(copy[i].hwnd, 1);
    // Deleting the active chain made the device's chain active, so the earlier window is chosen
    // again, provided its chain could be created.
    const int restored = FindChain(activeWindow);
    if (restored > 0)
        SetActiveChain(activeWindow);
    return 0;
    UNGUARD;
}
