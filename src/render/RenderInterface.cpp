/*
 * Turns the display settings of a configuration file into a running Direct3D 8 renderer, and
 * replaces that renderer when the settings change. GetInfoDX describes each adapter to
 * EnumerateAdapter, which reduces it to three display sets (windowed, 16-bit, 32-bit);
 * ValidateConfig then bends a requested configuration to what these sets offer, and MakeRender
 * builds the renderer from the result. The outcome lives in the global render, with the text of a
 * failure in m_szError. CreateRender must have filled m_api before ResetRender can validate
 * anything. InitRenderInterface and DoneRenderInterface make and free the interface and the
 * managers around it.
 */
#include "render/RenderInterface.h"

#include "foundation/app/Application.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/debug/Shutdown.h"
#include "foundation/file/FileManager.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// The managers of the layers above, named by the program at start-up.
const tRenderCompanions* g_renderCompanions = nullptr;
} // namespace

// Made by InitRenderInterface and freed last by DoneRenderInterface; null outside that span.
cRenderInterface* renderInterface = nullptr;
// ResetRender saves this value before the old renderer goes and puts it back once a new one
// stands.
int g_noDetailTextures = 0;

namespace
{
// Second index of kFormatTable and m_formats, so the order here must stay that of the rows in the
// table.
enum
{
    KIND_DISPLAY,
    KIND_DEPTH,
    KIND_OPAQUE,
    KIND_ALPHATEST,
    KIND_ALPHABLEND,
};

// Serves three times: as the start value of the requested configuration, as the configuration kept
// in m_defaultConfig, and as the fallback of the display keys in BindKeys.
const tDisplayConfig kDefaultConfig = {0, 640, 480, 0, 16, 16, 16, 2, 0, 50, 50, 50};

// Indexed by depth (0 is 32-bit, 1 is 16-bit), by kind, then by preference: the first format the
// adapter accepts wins, so order matters. Unfilled entries are 0 and end a list. For a 16-bit
// depth buffer, for example, PF_D16_LOCKABLE is tried only after PF_D16 was refused.
const int kFormatTable[2][5][8] = {
    // 32-bit
    {{PF_X8R8G8B8, PF_A8R8G8B8},
     {PF_D24S8, PF_D32, PF_D24X8},
     {PF_X8R8G8B8, PF_A8R8G8B8},
     {PF_A8R8G8B8},
     {PF_A8R8G8B8}},
    // 16-bit
    {{PF_R5G6B5, PF_X1R5G5B5},
     {PF_D16, PF_D16_LOCKABLE},
     {PF_R5G6B5, PF_X1R5G5B5},
     {PF_A1R5G5B5, PF_A4R4G4B4},
     {PF_A4R4G4B4, PF_A8R3G3B2}},
};

bool InList(const int32_t* list, int format)
{
    // The list ends at the first 0, so format 0 is never found; a desktop whose format could not
    // be read therefore gets no windowed set.
    for (int i = 0; i < 8 && list[i]; ++i)
        if (list[i] == format)
            return true;
    return false;
}

int Clamp100(int v) { return v < 0 ? 0 : v > 100 ? 100 : v; }

// The device's answers for the enumeration of the real adapter.
struct tDeviceQuery
{
    // Passed as the untyped context of the two callbacks below, which lets EnumerateAdapter ask
    // about formats without knowing Direct3D. The pointers are borrowed: GetInfoDX keeps the
    // record on its stack and releases the Direct3D object itself.
    cRenderInterface* m_interface;
    IDirect3D8* m_d3d;
    int m_adapter;
};

int AcceptsDepth(const void* context, int depth, int display)
{
    const auto* q = static_cast<const tDeviceQuery*>(context);
    return q->m_interface->IsZBufferDX(q->m_adapter, depth, display, q->m_d3d);
}

int AcceptsTexture(const void* context, int texture, int display)
{
    const auto* q = static_cast<const tDeviceQuery*>(context);
    return q->m_interface->IsTextureDX(q->m_adapter, texture, display, q->m_d3d);
}
} // namespace

cRenderInterface::cRenderInterface()
    : m_api(), m_nApi(0), m_displayConfig(kDefaultConfig), m_defaultConfig(kDefaultConfig), m_szError(),
      m_configFile(nullptr), m_formats(), m_pMap(nullptr), m_szConfigFile(), m_nCorrections(0)
{
    GUARD("cRenderInterface::cRenderInterface");
    // The byte count comes from the destination, so m_formats must keep the shape of kFormatTable.
    memcpy(m_formats, kFormatTable, sizeof m_formats);
    m_configFile = SNEW cConfigFile();
    // Needs the configuration file object, so it follows its creation.
    BindKeys();
    UNGUARD;
}

cRenderInterface::~cRenderInterface()
{
    GUARD("cRenderInterface::~cRenderInterface");
    if (m_configFile)
        SDELETE(m_configFile);
    UNGUARD;
}

// Hands the addresses of the members to the configuration file. ValidateConfig corrects these same
// members in place, so after a correction the bound variables hold the values really in use rather
// than those first asked for.
void cRenderInterface::BindKeys()
{
    // The order of the file's lines.
    m_configFile->DeclareInt("API", &m_nApi, 0);
    m_configFile->DeclareInt("ADAPTER", &m_displayConfig.nAdapter, kDefaultConfig.nAdapter);
    m_configFile->DeclareInt("WIDTH", &m_displayConfig.nWidth, kDefaultConfig.nWidth);
    m_configFile->DeclareInt("HEIGHT", &m_displayConfig.nHeight, kDefaultConfig.nHeight);
    m_configFile->DeclareInt("WINDOWED", &m_displayConfig.bWindowed, kDefaultConfig.bWindowed);
    m_configFile->DeclareInt("BPP_DISPLAY", &m_displayConfig.nBppDisplay, kDefaultConfig.nBppDisplay);
    m_configFile->DeclareInt("BPP_ZBUFFER", &m_displayConfig.nBppZBuffer, kDefaultConfig.nBppZBuffer);
    m_configFile->DeclareInt("BPP_TEXTURE", &m_displayConfig.nBppTexture, kDefaultConfig.nBppTexture);
    m_configFile->DeclareInt("FILTER", &m_displayConfig.nFilter, kDefaultConfig.nFilter);
    m_configFile->DeclareInt("TRIPLEBUFFER", &m_displayConfig.bTripleBuffer, kDefaultConfig.bTripleBuffer);
    m_configFile->DeclareInt("GAMMA", &m_displayConfig.nGamma, kDefaultConfig.nGamma);
    m_configFile->DeclareInt("BRIGHTNESS", &m_displayConfig.nBrightness, kDefaultConfig.nBrightness);
    m_configFile->DeclareInt("CONTRAST", &m_displayConfig.nContrast, kDefaultConfig.nContrast);
    // Bound to a global instead of a member, so ValidateConfig neither checks nor corrects it. The
    // default 1 means blob shadows.
    m_configFile->DeclareInt("SHADOW", &g_shadowMode, 1);
}

// --- enumeration ---

int cRenderInterface::IsZBufferDX(int adapter, int depthFormat, int displayFormat, IDirect3D8* d3d)
{
    if (!d3d)
        return 0;
    // Both answers are needed: the first says that the depth format exists as a depth-stencil
    // surface in this display mode, the second that it can be paired with a render target. The
    // display format is passed twice because the target has the same format as the display.
    return SUCCEEDED(d3d->CheckDeviceFormat(UINT(adapter), D3DDEVTYPE_HAL, PF2API(displayFormat), D3DUSAGE_DEPTHSTENCIL,
                                            D3DRTYPE_SURFACE, PF2API(depthFormat))) &&
           SUCCEEDED(d3d->CheckDepthStencilMatch(UINT(adapter), D3DDEVTYPE_HAL, PF2API(displayFormat),
                                                 PF2API(displayFormat), PF2API(depthFormat)));
}

int cRenderInterface::IsTextureDX(int adapter, int textureFormat, int displayFormat, IDirect3D8* d3d)
{
    if (!d3d)
        return 0;
    // Usage 0 asks for a plain texture, not a render target or a depth surface.
    return SUCCEEDED(d3d->CheckDeviceFormat(UINT(adapter), D3DDEVTYPE_HAL, PF2API(displayFormat), 0,
                                            D3DRTYPE_TEXTURE, PF2API(textureFormat)));
}

// Fills one adapter record from a description and returns nonzero when at least one of its three
// sets is usable. The description carries its own callbacks for format questions, so nothing here
// touches a device. In the result, pfDisplay 0 marks a set as unusable, and ValidateConfig relies
// on that mark.
int cRenderInterface::EnumerateAdapter(const tAdapterDescription& d, int adapterIndex, tRenderAdapter* adapter)
{
    GUARD("cRenderInterface::EnumerateAdapter");
    memset(adapter, 0, sizeof *adapter);
    snprintf(adapter->szDriver, sizeof adapter->szDriver, "%s", d.szDriver);
    snprintf(adapter->szDescription, sizeof adapter->szDescription, "%s", d.szDescription);
    adapter->caps = d.caps;
    // Only the first adapter renders in a window.
    if (adapterIndex != 0)
        adapter->caps.bCanRenderWindowed = 0;

    // Modes of at least 320 x 200, one per size and format, by width then height.
    struct tMode
    {
        int w, h, refresh, format;
    };
    // Merges modes that differ only in refresh rate. The first one seen supplies the rate, and
    // later ones raise it only up to 85: rates of 60, 75 and 100 in that order give 75.
    std::vector<tMode> modes;
    for (int i = 0; i < d.nModes && i < 256; ++i)
    {
        const tMode m{d.modes[i][0], d.modes[i][1], d.modes[i][2], d.modes[i][3]};
        if (m.w <= 319 || m.h <= 199)
            continue;
        auto same = std::find_if(modes.begin(), modes.end(),
                                 [&](const tMode& o) { return o.w == m.w && o.h == m.h && o.format == m.format; });
        if (same == modes.end())
            modes.push_back(m);
        else if (m.refresh > same->refresh && m.refresh <= 85)
            same->refresh = m.refresh;
    }
    // ValidateConfig falls back to entry 0 of a set when the wanted size is missing, so this order
    // makes the narrowest mode, and the lowest among equals, the fallback.
    std::stable_sort(modes.begin(), modes.end(),
                     [](const tMode& a, const tMode& b) { return a.w != b.w ? a.w < b.w : a.h < b.h; });

    // Fills one set for a display format: its modes, then the best depth and texture formats of
    // both depths. Format 0 leaves the set empty, the rest of it being zero from the memset above.
    auto fillSet = [&](tRenderDisplay& set, int format, bool windowed) {
        set.pfDisplay = format;
        if (!format)
            return;
        for (const tMode& m : modes)
        {
            if (m.format != format || set.nModes >= RENDER_MAX_MODES)
                continue;
            // A windowed size must be smaller than the desktop in both directions. On a 1024 x 768
            // desktop, 800 x 600 stays while 1024 x 768 is dropped.
            if (windowed && (m.w >= d.desktopWidth || m.h >= d.desktopHeight))
                continue;
            set.modes[set.nModes][0] = m.w;
            set.modes[set.nModes][1] = m.h;
            set.modes[set.nModes][2] = m.refresh;
            ++set.nModes;
        }
        // Returns the first accepted format of a table row, or 0 when none is. A missing callback
        // counts as a refusal.
        auto first = [&](int depth, int kind) {
            for (int i = 0; i < 8 && m_formats[depth][kind][i]; ++i)
            {
                const int f = m_formats[depth][kind][i];
                const int ok = kind == KIND_DEPTH ? (d.acceptsDepth ? d.acceptsDepth(d.context, f, format) : 0)
                                                  : (d.acceptsTexture ? d.acceptsTexture(d.context, f, format) : 0);
                if (ok)
                    return f;
            }
            return 0;
        };
        set.pfZBuffer32 = first(0, KIND_DEPTH);
        set.pfZBuffer16 = first(1, KIND_DEPTH);
        set.pfTexture32 = first(0, KIND_OPAQUE);
        set.pfTexture16 = first(1, KIND_OPAQUE);
        set.pfAlphaTest32 = first(0, KIND_ALPHATEST);
        set.pfAlphaTest16 = first(1, KIND_ALPHATEST);
        set.pfAlphaBlend32 = first(0, KIND_ALPHABLEND);
        set.pfAlphaBlend16 = first(1, KIND_ALPHABLEND);
        // One depth per kind is enough, since ValidateConfig switches to the other depth when the
        // wanted one is 0. If both were 0 for some kind, that switch would have nothing to land
        // on, so the set is withdrawn.
        const bool kinds = (set.pfZBuffer16 || set.pfZBuffer32) && (set.pfTexture16 || set.pfTexture32) &&
                           (set.pfAlphaTest16 || set.pfAlphaTest32) && (set.pfAlphaBlend16 || set.pfAlphaBlend32);
        if (set.nModes == 0 || !kinds)
            set.pfDisplay = 0;
    };

    int windowedFormat = 0;
    if (adapter->caps.bCanRenderWindowed)
    {
        // A window shares the desktop's format, so there is no choice to make here: either the
        // desktop has one of the known display formats or the adapter gets no windowed set.
        if (InList(m_formats[1][KIND_DISPLAY], d.desktopFormat) || InList(m_formats[0][KIND_DISPLAY], d.desktopFormat))
            windowedFormat = d.desktopFormat;
    }
    // The table is the outer loop, so its preference beats the order of the modes: an adapter with
    // modes in both PF_X1R5G5B5 and PF_R5G6B5 gets PF_R5G6B5 as its 16-bit format.
    auto firstDisplay = [&](int depth) {
        for (int i = 0; i < 8 && m_formats[depth][KIND_DISPLAY][i]; ++i)
            for (const tMode& m : modes)
                if (m.format == m_formats[depth][KIND_DISPLAY][i])
                    return m.format;
        return 0;
    };
    fillSet(adapter->windowed, windowedFormat, true);
    fillSet(adapter->display16, firstDisplay(1), false);
    fillSet(adapter->display32, firstDisplay(0), false);
    return adapter->windowed.pfDisplay || adapter->display16.pfDisplay || adapter->display32.pfDisplay;
    UNGUARD;
}

// Builds the adapter list by asking Direct3D about each adapter and passing the answers to
// EnumerateAdapter. The Direct3D object made here serves the queries only and is released before
// returning. Returns 1 when at least one adapter has a usable set.
int cRenderInterface::GetInfoDX(tRenderApi* api)
{
    GUARD("cRenderInterface::GetInfoDX");
    memset(api, 0, sizeof *api);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d)
        return 0;
    snprintf(api->szName, sizeof api->szName, "DX8");
    // Zeroed first, so a failed query leaves size and format 0, which rules out windowed sets but
    // not full-screen ones. The mode is that of adapter 0, which suffices because no other adapter
    // may render in a window.
    D3DDISPLAYMODE desktop = {};
    if (FAILED(d3d->GetAdapterDisplayMode(0, &desktop)))
        cRender::RenderThrowError("d3d->GetAdapterDisplayMode (0, &desktop) failed");
    const UINT count = d3d->GetAdapterCount();
    for (UINT a = 0; a < count && api->nAdapters < RENDER_MAX_ADAPTERS; ++a)
    {
        // Belongs to one pass of the loop and has to be freed on each way out of it, including the
        // early continue below.
        auto* desc = static_cast<tAdapterDescription*>(SMALLOC(sizeof(tAdapterDescription)));
        memset(desc, 0, sizeof *desc);
        D3DADAPTER_IDENTIFIER8 id;
        if (SUCCEEDED(d3d->GetAdapterIdentifier(a, 0, &id)))
        {
            snprintf(desc->szDriver, sizeof desc->szDriver, "%s", id.Driver);
            snprintf(desc->szDescription, sizeof desc->szDescription, "%s", id.Description);
        }
        D3DCAPS8 caps;
        if (FAILED(d3d->GetDeviceCaps(a, D3DDEVTYPE_HAL, &caps)))
        {
            cRender::RenderThrowError("d3d->GetDeviceCaps (a, D3DDEVTYPE_HAL, &caps) failed");
            SFREE(desc);
            continue;
        }
        tRenderCaps& c = desc->caps;
        c.bCanRenderWindowed = (caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED) && a == 0;
        c.bHardwareTL = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? 1 : 0;
        c.nMaxTextureWidth = int32_t(caps.MaxTextureWidth);
        c.nMaxTextureHeight = int32_t(caps.MaxTextureHeight);
        c.nMaxTextureAspectRatio = int32_t(caps.MaxTextureAspectRatio);
        c.bSquareOnly = (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) ? 1 : 0;
        c.bPow2 = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) ? 1 : 0;
        c.nMaxTextureBlendStages = int32_t(caps.MaxTextureBlendStages);
        c.nMaxSimultaneousTextures = int32_t(caps.MaxSimultaneousTextures);
        const DWORD f = caps.TextureFilterCaps;
        c.nMinFilterCaps = ((f & D3DPTFILTERCAPS_MINFPOINT) ? 1 : 0) | ((f & D3DPTFILTERCAPS_MINFLINEAR) ? 2 : 0) |
                           ((f & D3DPTFILTERCAPS_MINFANISOTROPIC) ? 4 : 0);
        c.nMagFilterCaps = ((f & D3DPTFILTERCAPS_MAGFPOINT) ? 1 : 0) | ((f & D3DPTFILTERCAPS_MAGFLINEAR) ? 2 : 0) |
                           ((f & D3DPTFILTERCAPS_MAGFANISOTROPIC) ? 4 : 0);
        c.nMipFilterCaps = ((f & D3DPTFILTERCAPS_MIPFPOINT) ? 1 : 0) | ((f & D3DPTFILTERCAPS_MIPFLINEAR) ? 2 : 0);
        c.bWBuffer = (caps.RasterCaps & D3DPRASTERCAPS_WBUFFER) ? 1 : 0;
        c.bFullScreenGamma = (caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA) ? 1 : 0;
        c.bRenderToTexture = 0;
        c.bCubeMap = (caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) ? 1 : 0;
        // No DirectDraw here: the layer's configured figure stands for both memories.
        c.nTextureMemory = D3D8GetTextureMemory();
        c.nAgpMemory = D3D8GetTextureMemory();
        c.nTextureOpCaps = 0;
        desc->desktopWidth = int32_t(desktop.Width);
        desc->desktopHeight = int32_t(desktop.Height);
        desc->desktopFormat = int32_t(desktop.Format);
        const UINT modes = d3d->GetAdapterModeCount(a);
        for (UINT m = 0; m < modes && desc->nModes < 256; ++m)
        {
            D3DDISPLAYMODE dm;
            if (SUCCEEDED(d3d->EnumAdapterModes(a, m, &dm)))
            {
                // The count grows only for a mode that was read, so a failed query leaves no gap
                // in the list.
                int32_t* out = desc->modes[desc->nModes++];
                out[0] = int32_t(dm.Width), out[1] = int32_t(dm.Height), out[2] = int32_t(dm.RefreshRate),
                out[3] = int32_t(dm.Format);
            }
        }
        // Lives until the end of this pass, so the callbacks may be used only during the
        // EnumerateAdapter call below.
        tDeviceQuery query{this, d3d, int(a)};
        desc->acceptsDepth = AcceptsDepth;
        desc->acceptsTexture = AcceptsTexture;
        desc->context = &query;
        // The count moves on only for a usable adapter. The slot of a rejected one is cleared and
        // filled again by the next.
        if (EnumerateAdapter(*desc, int(a), &api->adapters[api->nAdapters]))
            ++api->nAdapters;
        SFREE(desc);
    }
    d3d->Release();
    api->bAvailable = api->nAdapters > 0 ? 1 : 0;
    return api->bAvailable;
    UNGUARD;
}

int cRenderInterface::GetInfoGL(tRenderApi* api)
{
    // Always reports the second API as absent, so ValidateConfig turns a configured API of 1 into
    // 0.
    memset(api, 0, sizeof *api);
    return 0;
}

// --- validation ---

int cRenderInterface::ValidateConfig(int* apiIndex, tDisplayConfig* config, tRenderConfig* out)
{
    // Corrects the request in place and writes the matching renderer configuration to out. Returns
    // 1 only when nothing had to be counted as a correction, with the count in m_nCorrections.
    // Some repairs are not counted: a bit depth other than 16 or 32, an unknown filter and colour
    // levels out of range. The order matters: API, adapter and window mode select the set on which
    // all later checks depend.
    GUARD("cRenderInterface::ValidateConfig");
    memset(out, 0, sizeof *out);
    int corrections = 0;
    // Only 0 and 1 name an API.
    if (*apiIndex != 0 && *apiIndex != 1)
        *apiIndex = 0, ++corrections;
    // Steps to the other of the two APIs: with API 1 absent, (1 + 1) % 2 gives 0 and one
    // correction.
    if (!m_api[*apiIndex].bAvailable)
        *apiIndex = (*apiIndex + 1) % 2, ++corrections;
    const tRenderApi& api = m_api[*apiIndex];
    if (config->nAdapter < 0 || config->nAdapter >= api.nAdapters)
        config->nAdapter = 0, ++corrections;
    const tRenderAdapter& adapter = api.adapters[config->nAdapter];
    out->adapter = config->nAdapter;

    if (config->bWindowed)
    {
        config->bWindowed = 1;
        if (!adapter.windowed.pfDisplay)
            config->bWindowed = 0, ++corrections;
    }
    if (config->nBppDisplay != 16 && config->nBppDisplay != 32)
        config->nBppDisplay = 16;
    // The two tests form a chain. If only the 32-bit set exists, 16 becomes 32 with one
    // correction; if neither exists, 16 becomes 32 and then 16 again, with two. They also run for
    // a window, although the windowed set is then chosen regardless of this depth.
    if (config->nBppDisplay == 16 && !adapter.display16.pfDisplay)
        config->nBppDisplay = 32, ++corrections;
    if (config->nBppDisplay == 32 && !adapter.display32.pfDisplay)
        config->nBppDisplay = 16, ++corrections;
    const tRenderDisplay& set = config->bWindowed ? adapter.windowed
                                : config->nBppDisplay == 16 ? adapter.display16
                                                            : adapter.display32;
    out->bWindowed = config->bWindowed;
    out->pfDisplay = set.pfDisplay;

    // Only the size is matched; the refresh rate follows from the mode found, and is 0 in a
    // window.
    int mode = -1;
    for (int i = 0; i < set.nModes; ++i)
        if (set.modes[i][0] == config->nWidth && set.modes[i][1] == config->nHeight)
        {
            mode = i;
            break;
        }
    if (mode < 0)
        mode = 0, ++corrections;
    if (set.nModes > 0)
    {
        config->nWidth = set.modes[mode][0];
        config->nHeight = set.modes[mode][1];
        out->nRefresh = config->bWindowed ? 0 : set.modes[mode][2];
    }
    out->nWidth = config->nWidth;
    out->nHeight = config->nHeight;

    if (config->nBppZBuffer != 16 && config->nBppZBuffer != 32)
        config->nBppZBuffer = 16;
    // A usable set has at least one of the two depth formats, so after this pair of tests the
    // chosen one is not 0.
    if (config->nBppZBuffer == 16 && !set.pfZBuffer16)
        config->nBppZBuffer = 32, ++corrections;
    if (config->nBppZBuffer == 32 && !set.pfZBuffer32)
        config->nBppZBuffer = 16, ++corrections;
    out->pfZBuffer = config->nBppZBuffer == 16 ? set.pfZBuffer16 : set.pfZBuffer32;

    if (config->nBppTexture != 16 && config->nBppTexture != 32)
        config->nBppTexture = 16;
    if (config->nBppTexture == 16 && !set.pfTexture16)
        config->nBppTexture = 32, ++corrections;
    if (config->nBppTexture == 32 && !set.pfTexture32)
        config->nBppTexture = 16, ++corrections;
    if (config->nBppTexture == 16)
    {
        out->pfTexture = set.pfTexture16;
        // The alpha formats prefer the chosen depth but borrow the other when it has none. This is
        // not counted, so a mixed result alone does not make the configuration invalid.
        out->pfTextureAlphaTest = set.pfAlphaTest16 ? set.pfAlphaTest16 : set.pfAlphaTest32;
        out->pfTextureAlphaBlend = set.pfAlphaBlend16 ? set.pfAlphaBlend16 : set.pfAlphaBlend32;
    }
    else
    {
        out->pfTexture = set.pfTexture32;
        out->pfTextureAlphaTest = set.pfAlphaTest32 ? set.pfAlphaTest32 : set.pfAlphaTest16;
        out->pfTextureAlphaBlend = set.pfAlphaBlend32 ? set.pfAlphaBlend32 : set.pfAlphaBlend16;
    }

    const tRenderCaps& caps = adapter.caps;
    const bool linear = (caps.nMinFilterCaps & 2) && (caps.nMagFilterCaps & 2);
    // Each level falls to the next when the adapter lacks a filter it needs, and several steps may
    // follow each other. With linear minifying and magnifying but only point mip filtering, 3
    // becomes 2 and stays there, which counts one correction.
    if (config->nFilter == 3 && !(linear && (caps.nMipFilterCaps & 2)))
        config->nFilter = 2, ++corrections;
    if (config->nFilter == 2 && !(linear && (caps.nMipFilterCaps & 1)))
        config->nFilter = 1, ++corrections;
    if (config->nFilter == 1 && !((caps.nMinFilterCaps & 1) && (caps.nMagFilterCaps & 1) && (caps.nMipFilterCaps & 1)))
        config->nFilter = 0, ++corrections;
    switch (config->nFilter)
    {
    case 3: out->nMinFilter = 2, out->nMagFilter = 2, out->nMipFilter = 2; break;
    case 2: out->nMinFilter = 2, out->nMagFilter = 2, out->nMipFilter = 1; break;
    case 1: out->nMinFilter = 1, out->nMagFilter = 1, out->nMipFilter = 1; break;
    default:
        // Reached by 0 and by numbers that name no level. Magnification still gets point
        // filtering, as only the other two can be switched off.
        config->nFilter = 0;
        out->nMinFilter = 0, out->nMagFilter = 1, out->nMipFilter = 0;
        break;
    }

    out->nTripleBuffer = config->bTripleBuffer;
    config->nGamma = Clamp100(config->nGamma);
    config->nBrightness = Clamp100(config->nBrightness);
    config->nContrast = Clamp100(config->nContrast);
    out->nGamma = config->nGamma;
    out->nBrightness = config->nBrightness;
    out->nContrast = config->nContrast;
    m_nCorrections = corrections;
    return corrections == 0 ? 1 : 0;
    UNGUARD;
}

// --- the renderer's life ---

void cRenderInterface::LoadConfigFile()
{
    GUARD("cRenderInterface::LoadConfigFile");
    // A file that does not run as Lua is a file without settings: every key gets its default.
    m_configFile->Load(m_szConfigFile);
    UNGUARD;
}

int cRenderInterface::MakeRender(HWND hwnd, const tRenderConfig& config, int adapter)
{
    GUARD("cRenderInterface::MakeRender");
    // The global is set before Init, so code that Init reaches already finds the renderer.
    // Configuration, capabilities and window size are also in place by then.
    auto* r = SNEW cRenderDX();
    render = r;
    r->m_config = config;
    r->m_caps = m_api[0].adapters[adapter >= 0 && adapter < RENDER_MAX_ADAPTERS ? adapter : 0].caps;
    cApplication::SetWindowSize(config.nWidth, config.nHeight);
    if (r->Init(hwnd))
        return 1;
    // The text is copied first because it lies inside the renderer deleted below. Clearing the
    // global then leaves no dangling pointer, and callers see the failure as a null render.
    snprintf(m_szError, sizeof m_szError, "%s", r->m_szError);
    r->Close();
    SDELETE(r);
    render = nullptr;
    return 0;
    UNGUARD;
}

int cRenderInterface::CreateRender(HWND hwnd, const char* configFile)
{
    GUARD("cRenderInterface::CreateRender");
    // The name is kept because SaveConfig writes to the same file later.
    snprintf(m_szConfigFile, sizeof m_szConfigFile, "%s", configFile ? configFile : "");
    LoadConfigFile();
    const tDisplayConfig requested = m_displayConfig;
    return CreateRender(hwnd, m_nApi, &requested);
    UNGUARD;
}

int cRenderInterface::CreateRender(HWND hwnd, int api, const tDisplayConfig* config)
{
    GUARD("cRenderInterface::CreateRender");
    m_nApi = api;
    m_displayConfig = *config;
    // Enumerates afresh at each creation; ResetRender reuses these results without asking the
    // device again.
    m_api[0].bAvailable = GetInfoDX(&m_api[0]);
    m_api[1].bAvailable = GetInfoGL(&m_api[1]);
    if (!m_api[0].bAvailable && !m_api[1].bAvailable)
    {
        snprintf(m_szError, sizeof m_szError, "no apis (DX/GL) found valides.");
        return 0;
    }
    int defaultApi = 0;
    tRenderConfig scratch;
    // The defaults go first, since each validation overwrites m_nCorrections and the count that
    // remains should be that of the requested configuration. Neither return value is tested: a
    // corrected configuration still starts the renderer.
    ValidateConfig(&defaultApi, &m_defaultConfig, &scratch);
    tRenderConfig out;
    ValidateConfig(&m_nApi, &m_displayConfig, &out);
    if (m_nApi != 0)
        return 1;
    return MakeRender(hwnd, out, m_displayConfig.nAdapter);
    UNGUARD;
}

void cRenderInterface::DestroyRender()
{
    GUARD("cRenderInterface::DestroyRender");
    // The shaders go while the device still exists, before Close ends it.
    if (shaderManager)
        shaderManager->DeleteAll();
    if (render)
    {
        render->Close();
        SDELETE(render);
        render = nullptr;
    }
    UNGUARD;
}

// Replaces the renderer by one with new settings and carries the visible state across. Returns 1
// when the new settings are in use, and 0 when the old ones were restored or no renderer existed.
// Without force, a single counted correction is enough to reject the request; with force, the
// corrected configuration is used.
int cRenderInterface::ResetRender(HWND hwnd, int api, const tDisplayConfig* config, int force)
{
    GUARD("cRenderInterface::ResetRender");
    if (!render)
    {
        cDebugSystem::AssertHelper("render!=NULL", __FILE__, __LINE__);
        return 0;
    }
    // Everything needed later is copied now, because the renderer that holds the configuration,
    // camera and fog is deleted below.
    const tDisplayConfig request = *config;
    const int savedApi = m_nApi;
    const tDisplayConfig savedDisplay = m_displayConfig;
    const tRenderConfig savedConfig = render->m_config;
    const cCamera savedCamera = render->m_camera;
    const int fog = render->m_bFog;
    const uint32_t fogColor = render->m_fogColor;
    const float fogStart = render->m_fFogStart, fogEnd = render->m_fFogEnd;
    const int lightMap = render->m_bLightMap, clipping = render->m_bClipping;
    const int drawNormals = rDrawNormals, drawTris = rDrawTris;
    const int lineShader = g_lineShader, wireShader = g_wireShader, triangleShader = g_triangleShader;
    const int noDetail = g_noDetailTextures;

    // The level's light maps are device textures: they go first and come back last.
    if (m_pMap && g_renderCompanions)
        g_renderCompanions->ReleaseLightMaps(m_pMap);
    // Pairs with the Reset near the end; the shaders must let go of the old device before Close.
    if (shaderManager)
        shaderManager->PreReset();
    render->Close();
    SDELETE(render);
    render = nullptr;

    m_nApi = api;
    m_displayConfig = request;
    tRenderConfig out;
    const int valid = ValidateConfig(&m_nApi, &m_displayConfig, &out);
    int result = 1;
    // Returns to the saved settings without validating them again, since the previous renderer ran
    // with them. If even that renderer cannot be made, error 22 is raised with the reason left by
    // MakeRender.
    auto fallBack = [&]() {
        m_nApi = savedApi;
        m_displayConfig = savedDisplay;
        if (m_api[m_nApi].bAvailable && !MakeRender(hwnd, savedConfig, savedConfig.adapter))
            RAISE_ERROR(22, "%s\n", m_szError);
        result = 0;
    };
    if (!valid && !force)
        fallBack();
    else if (m_api[m_nApi].bAvailable && !MakeRender(hwnd, out, out.adapter))
        fallBack();

    if (render)
    {
        // The construction of a renderer clears the debug switches, so these values can only be
        // put back after MakeRender.
        g_noDetailTextures = noDetail;
        render->m_bLightMap = lightMap;
        render->m_bClipping = clipping;
        rDrawNormals = drawNormals;
        rDrawTris = drawTris;
        g_lineShader = lineShader;
        g_wireShader = wireShader;
        g_triangleShader = triangleShader;
        // With fog off before the reset, the new renderer keeps its own fog state.
        if (fog)
        {
            // Primitives already queued must be drawn with the fog they were queued under, so a
            // change of any fog value empties the queue first.
            if (render->m_bFog != fog || render->m_fogColor != fogColor || render->m_fFogStart != fogStart ||
                render->m_fFogEnd != fogEnd)
                render->Flush();
            render->m_bFog = 1;
            render->m_fogColor = fogColor;
            render->m_fFogStart = fogStart;
            render->m_fFogEnd = fogEnd;
        }
        render->SetCamera(&savedCamera);
    }
    if (shaderManager)
        shaderManager->Reset();
    if (m_pMap && g_renderCompanions)
        g_renderCompanions->ReloadLightMaps(m_pMap);
    return result;
    UNGUARD;
}

void cRenderInterface::SaveConfig()
{
    GUARD("cRenderInterface::SaveConfig");
    // Without a file name there is nowhere to write, as when the renderer was created directly
    // from a configuration record.
    if (!m_szConfigFile[0] || !g_fileManager)
        return;
    char name[300];
    snprintf(name, sizeof name, "Data\\%s", m_szConfigFile);
    m_configFile->Save(g_fileManager->GetInstallPath(name));
    UNGUARD;
}

// --- start and stop ---

void SetRenderCompanions(const tRenderCompanions* companions)
{
    // Keeps the pointer, not a copy, so the record must live until DoneRenderInterface has run. It
    // has to be set before InitRenderInterface, or the companions are not made.
    g_renderCompanions = companions;
}

void InitRenderInterface()
{
    GUARD("InitRenderInterface");
    renderInterface = SNEW cRenderInterface();
    // Managers that already exist are kept, and the companions are made after them because they
    // build on both.
    if (!shaderManager)
        shaderManager = SNEW cShaderManager();
    if (!textureManager)
        textureManager = SNEW cTextureManager();
    // The level's way to the shaders, the model and animation managers and the light engine.
    if (g_renderCompanions)
        g_renderCompanions->Make();
    // Registers the counterpart that undoes everything made here.
    AddShutdownProcedure(DoneRenderInterface, "DoneRenderInterface");
    UNGUARD;
}

void DoneRenderInterface()
{
    GUARD("DoneRenderInterface");
    // Before the shaders and the textures, which their models and light maps give back.
    if (g_renderCompanions)
        g_renderCompanions->Free();
    if (shaderManager)
    {
        SDELETE(shaderManager);
        shaderManager = nullptr;
    }
    // After the shaders, which give their textures back.
    if (textureManager)
    {
        SDELETE(textureManager);
        textureManager = nullptr;
    }
    // Frees the interface and its configuration file only; the renderer itself is the business of
    // DestroyRender.
    if (renderInterface)
    {
        SDELETE(renderInterface);
        renderInterface = nullptr;
    }
    UNGUARD;
}
