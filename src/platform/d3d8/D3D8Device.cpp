// The device: Direct3D state, scenes, clears, render targets, swap chains, presentation through
// the gamma ramp, the front buffer and the test read-backs.
#include "platform/d3d8/D3D8Internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const D3DMATRIX kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

uint32_t FloatBits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// A colour surface with a texture of its own: a back buffer.
IDirect3DSurface8* CreateBackBuffer(tD3DGLContext* context, D3DFORMAT format, UINT width, UINT height)
{
    // The caller must have made the context current. The texture has one level and no owning
    // IDirect3DTexture8, so the surface itself carries the GL name; a failed creation gives null,
    // which the swap chain leaves in m_backBuffer for its creator to test.
    const GLuint name = D3DCreateColorTexture(format, width, height, 1);
    if (!name)
        return nullptr;
    auto* s = new IDirect3DSurface8(IDirect3DSurface8::SURFACE_COLOR, format, width, height);
    s->m_glName = name;
    s->m_context = context;
    return s;
}

// Makes a depth surface in GL storage of its own, or null for a format that is no depth format.
// The context has to be current already. The new surface starts with its stencil marked
// STENCIL_UNDEFINED, which Clear later uses to choose a cheaper clear.
IDirect3DSurface8* CreateDepthSurface(tD3DGLContext* context, D3DFORMAT format, UINT width, UINT height)
{
    if (!D3DIsDepthFormat(format))
        return nullptr;
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    // D16 gets sixteen depth bits and no stencil; each other accepted format gets the packed
    // 24-bit depth and 8-bit stencil layout.
    glRenderbufferStorage(GL_RENDERBUFFER, format == D3DFMT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8,
                          GLsizei(width), GLsizei(height));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    auto* s = new IDirect3DSurface8(IDirect3DSurface8::SURFACE_DEPTH, format, width, height);
    s->m_glName = name;
    s->m_context = context;
    return s;
}

// Points a counted slot at another surface, null included. The new value gains its reference
// before the old one loses its own: when both are the same surface and the slot holds its last
// reference, the reverse order would destroy it in between. SetRenderTarget depends on this when a
// null render target means keeping the present one.
void Assign(IDirect3DSurface8*& slot, IDirect3DSurface8* value)
{
    if (value)
        value->AddRef();
    if (slot)
        slot->Release();
    slot = value;
}
} // namespace

// --- state ---

cD3DDeviceState::cD3DDeviceState() { SetDefaults(true); }

// Puts render states, texture stages, matrices, material, lights and vertex format back to their
// starting values and drops the bound textures. The render target, the depth surface and the
// viewport are left alone, so Build and Reset assign those themselves afterwards. The argument
// decides whether depth testing starts on, which both take from EnableAutoDepthStencil.
void cD3DDeviceState::SetDefaults(bool depthEnabled)
{
    // Zero is the starting value of each state not named below, so only the states that begin
    // otherwise are listed. The same holds for the stage states further down.
    memset(m_rs, 0, sizeof m_rs);
    m_rs[D3DRS_ZENABLE] = depthEnabled ? D3DZB_TRUE : D3DZB_FALSE;
    m_rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    m_rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    m_rs[D3DRS_ZWRITEENABLE] = 1;
    m_rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    m_rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    m_rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    m_rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    m_rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Render states are stored as DWORDs, so a float state holds the bits of the float, not its
    // converted value: 1.0f is stored as 0x3F800000, where a plain conversion would store 1.
    m_rs[D3DRS_FOGEND] = FloatBits(1.0f);
    m_rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    m_rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    m_rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    m_rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    m_rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    m_rs[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
    m_rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    m_rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    m_rs[D3DRS_CLIPPING] = 1;
    m_rs[D3DRS_LIGHTING] = 1;
    m_rs[D3DRS_COLORVERTEX] = 1;
    m_rs[D3DRS_LOCALVIEWER] = 1;
    m_rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    m_rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    m_rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    m_rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    m_rs[D3DRS_COLORWRITEENABLE] = 0xF;
    m_rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    for (int s = 0; s < 8; ++s)
    {
        memset(m_tss[s], 0, sizeof m_tss[s]);
        // Stage 0 starts by multiplying the texture with the current colour, which at the first
        // stage is the diffuse colour, and the later stages start disabled. Texturing therefore
        // ends after stage 0 until a caller enables another.
        m_tss[s][D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        m_tss[s][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        m_tss[s][D3DTSS_COLORARG2] = D3DTA_CURRENT;
        m_tss[s][D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        m_tss[s][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        m_tss[s][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage begins with the texture coordinate set of its own number: stage 1 reads set
        // 1.
        m_tss[s][D3DTSS_TEXCOORDINDEX] = DWORD(s);
        m_tss[s][D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        m_tss[s][D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        m_tss[s][D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        m_tss[s][D3DTSS_MINFILTER] = D3DTEXF_POINT;
        m_tss[s][D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        m_tss[s][D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        m_tex[s] = kIdentity;
        // The bound textures are counted references and must be released, not just overwritten.
        // The constructor also comes through here, so m_textures has to be null before its first
        // run.
        if (m_textures[s])
            m_textures[s]->Release();
        m_textures[s] = nullptr;
    }
    m_world = m_view = m_proj = kIdentity;
    memset(&m_material, 0, sizeof m_material);
    memset(m_lights, 0, sizeof m_lights);
    for (BOOL& e : m_lightEnabled)
        e = 0;
    m_fvf = 0;
}

// --- device ---

IDirect3DDevice8::IDirect3DDevice8(IDirect3D8* d3d, UINT adapter, HWND window, const D3DPRESENT_PARAMETERS& pp,
                                   tD3DGLContext* context)
    : m_d3d(d3d), m_adapter(adapter), m_window(window), m_context(context), m_pp(pp)
{
    // The device keeps the Direct3D object alive for its whole life, since GetDeviceCaps and
    // GetDisplayMode forward to it. The destructor gives this reference back as its last step.
    m_d3d->AddRef();
    for (int i = 0; i < 256; ++i)
    {
        // The linear ramp: 257 spreads 0..255 over the full 16 bits, so entry 128 is 32896 and
        // entry 255 is 65535. UpdateRampForm turns these back into 128 and 255 and finds that no
        // correction is needed.
        const WORD v = WORD(i * 257);
        m_ramp.red[i] = m_ramp.green[i] = m_ramp.blue[i] = v;
    }
}

// Second half of construction, kept apart because it can fail. The chain comes first, as its back
// buffer and depth surface become the first render target and depth surface. On an early false
// m_state is still null, which the destructor allows for, so a half-built device can simply be
// released.
bool IDirect3DDevice8::Build()
{
    D3DMakeCurrent(m_context);
    SDL_SetWindowFullscreen(m_context->m_sdl, m_pp.Windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    m_chain = new IDirect3DSwapChain8(this, m_pp);
    if (!m_chain->m_backBuffer || (m_pp.EnableAutoDepthStencil && !m_chain->m_depth))
        return false;
    m_state = new cD3DDeviceState();
    m_state->SetDefaults(m_pp.EnableAutoDepthStencil != 0);
    Assign(m_state->m_renderTarget, m_chain->m_backBuffer);
    Assign(m_state->m_depth, m_chain->m_depth);
    // The viewport begins as the whole back buffer with the full depth range. SetRenderTarget and
    // Reset do the same for their new targets.
    m_state->m_viewport = D3DVIEWPORT8{0, 0, m_pp.BackBufferWidth, m_pp.BackBufferHeight, 0.0f, 1.0f};
    // The GL context can be older than this device, and states set through an earlier one may
    // still be in force. The record of GL states starts afresh, and -1 stands in the sampler
    // entries so that no real setting looks as if it had been sent already.
    m_context->m_mirror = tD3DGLContext::tMirror();
    for (auto& s : m_context->m_mirror.samplerState)
        s[0] = s[1] = s[2] = s[3] = -1;
    return D3DBindTarget(this);
}

// The context is made current first because releasing surfaces, textures and the chain may delete
// GL objects, and those calls act on the current context. The state lets go of its references
// before the chain goes; m_context has to stay usable until then, because the chain's destructor
// reaches it through this device.
IDirect3DDevice8::~IDirect3DDevice8()
{
    D3DMakeCurrent(m_context);
    if (m_state)
    {
        for (IDirect3DTexture8*& t : m_state->m_textures)
            if (t)
                t->Release(), t = nullptr;
        Assign(m_state->m_renderTarget, nullptr);
        Assign(m_state->m_depth, nullptr);
        delete m_state;
    }
    if (m_chain)
        m_chain->Release();
    m_d3d->Release();
}

HRESULT IDirect3DDevice8::TestCooperativeLevel() { return D3DCooperativeLevel(true); }

UINT IDirect3DDevice8::GetAvailableTextureMem() { return D3DTextureMemory(); }

HRESULT IDirect3DDevice8::GetDeviceCaps(D3DCAPS8* caps) { return m_d3d->GetDeviceCaps(m_adapter, D3DDEVTYPE_HAL, caps); }

// In a window the answer is the adapter's own mode; in full screen it is built from the present
// parameters, because the window covers the desktop without a change of video mode. GetFrontBuffer
// takes the size it needs from here.
HRESULT IDirect3DDevice8::GetDisplayMode(D3DDISPLAYMODE* mode)
{
    if (!mode)
        return D3DERR_INVALIDCALL;
    if (m_pp.Windowed)
        return m_d3d->GetAdapterDisplayMode(m_adapter, mode);
    *mode = D3DDISPLAYMODE{m_pp.BackBufferWidth, m_pp.BackBufferHeight, m_pp.FullScreen_RefreshRateInHz,
                           m_pp.BackBufferFormat};
    return D3D_OK;
}

// Makes a further chain that shares this device's context and state. The chain keeps a plain
// pointer to the device without a reference, so the caller must release the chain before the
// device goes.
HRESULT IDirect3DDevice8::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pp, IDirect3DSwapChain8** chain)
{
    if (!pp || !chain || !D3DFindFormat(pp->BackBufferFormat) || pp->BackBufferWidth == 0 ||
        pp->BackBufferHeight == 0)
        return D3DERR_INVALIDCALL;
    D3DMakeCurrent(m_context);
    auto* c = new IDirect3DSwapChain8(this, *pp);
    if (!c->m_backBuffer)
    {
        // A new object starts with a count of one, so Release here destroys it, together with
        // whatever the constructor did manage to create.
        c->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *chain = c;
    return D3D_OK;
}

// Rebuilds the implicit chain and the whole state from new parameters on the same context.
// Everything set before is lost: bound textures, matrices, lights and render states return to
// their defaults, so callers must set them again. The gamma ramp in m_ramp is kept.
HRESULT IDirect3DDevice8::Reset(D3DPRESENT_PARAMETERS* pp)
{
    if (const HRESULT forced = D3DRecordCall(D3DCALL_RESET); FAILED(forced))
        return forced;
    if (!pp || !D3DFindFormat(pp->BackBufferFormat) || pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0)
        return D3DERR_INVALIDCALL;
    // The parameters are checked before the simulated loss ends, so a Reset that is refused for
    // bad parameters leaves the device lost.
    D3DEndDeviceLost();
    D3DMakeCurrent(m_context);
    m_pp = *pp;
    // The old chain goes before the new one is made, so two sets of full-size buffers need not
    // exist at once. Its back buffer may live a little longer through the state's reference, which
    // is dropped just below.
    if (m_chain)
        m_chain->Release();
    for (IDirect3DTexture8*& t : m_state->m_textures)
        if (t)
            t->Release(), t = nullptr;
    Assign(m_state->m_renderTarget, nullptr);
    Assign(m_state->m_depth, nullptr);
    SDL_SetWindowFullscreen(m_context->m_sdl, m_pp.Windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    m_chain = new IDirect3DSwapChain8(this, m_pp);
    if (!m_chain->m_backBuffer)
        return D3DERR_OUTOFVIDEOMEMORY;
    m_state->SetDefaults(m_pp.EnableAutoDepthStencil != 0);
    Assign(m_state->m_renderTarget, m_chain->m_backBuffer);
    Assign(m_state->m_depth, m_chain->m_depth);
    m_state->m_viewport = D3DVIEWPORT8{0, 0, m_pp.BackBufferWidth, m_pp.BackBufferHeight, 0.0f, 1.0f};
    m_context->m_mirror = tD3DGLContext::tMirror();
    for (auto& s : m_context->m_mirror.samplerState)
        s[0] = s[1] = s[2] = s[3] = -1;
    // A scene still open at the Reset is forgotten, so the next BeginScene is accepted.
    m_inScene = 0;
    return D3DBindTarget(this) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice8::Present(const RECT*, const RECT*, HWND destWindowOverride, const void*)
{
    if (const HRESULT forced = D3DRecordCall(D3DCALL_PRESENT); FAILED(forced))
        return forced;
    // Any answer but D3D_OK is reported as D3DERR_DEVICELOST, so a device that is waiting for its
    // Reset also reads as lost here. TestCooperativeLevel is the call that tells the two states
    // apart.
    if (D3DCooperativeLevel(false) != D3D_OK)
        return D3DERR_DEVICELOST;
    return D3DPresentImage(this, m_chain, destWindowOverride ? destWindowOverride : m_window);
}

HRESULT IDirect3DDevice8::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** backBuffer)
{
    return m_chain->GetBackBuffer(index, type, backBuffer);
}

void IDirect3DDevice8::SetGammaRamp(DWORD, const D3DGAMMARAMP* ramp)
{
    D3DRecordCall(D3DCALL_SETGAMMARAMP);
    if (ramp)
        m_ramp = *ramp;
}

void IDirect3DDevice8::GetGammaRamp(D3DGAMMARAMP* ramp)
{
    if (ramp)
        *ramp = m_ramp;
}

// Checks the request against the format table and GL's size limit before making anything. The
// output is set to null early, so a refused call with a valid pointer leaves no stale texture in
// the caller's variable.
HRESULT IDirect3DDevice8::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DTexture8** texture)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    const tD3DFormatInfo* f = D3DFindFormat(format);
    GLint maxSize = 0;
    // The limit is asked of the current context, so this has to come before glGetIntegerv. A usage
    // of render target is accepted only for formats the table marks as renderable.
    D3DMakeCurrent(m_context);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (!f || !f->m_texture || width == 0 || height == 0 || width > UINT(maxSize) || height > UINT(maxSize) ||
        ((usage & D3DUSAGE_RENDERTARGET) && !f->m_renderTarget))
        return D3DERR_INVALIDCALL;
    auto* t = new IDirect3DTexture8(m_context, width, height, levels, usage, format, pool);
    if (!t->m_glName)
    {
        t->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *texture = t;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, UINT,
                                                    IDirect3DSurface8** surface)
{
    if (!surface || width == 0 || height == 0)
        return D3DERR_INVALIDCALL;
    // The multisample argument is ignored. A format that is no depth format gives a null surface,
    // reported below as D3DERR_INVALIDCALL.
    D3DMakeCurrent(m_context);
    *surface = CreateDepthSurface(m_context, format, width, height);
    return *surface ? D3D_OK : D3DERR_INVALIDCALL;
}

// Makes a surface that lives in system memory and needs no GL context. Its bytes start at zero,
// tightly packed: a 640 x 480 image with 4 bytes a texel takes 1,228,800 bytes. The limit of 16384
// a side bounds that allocation.
HRESULT IDirect3DDevice8::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface)
{
    if (const HRESULT forced = D3DRecordCall(D3DCALL_CREATEIMAGESURFACE, width, height, format); FAILED(forced))
        return forced;
    const tD3DFormatInfo* f = D3DFindFormat(format);
    if (!surface || !f || width == 0 || height == 0 || width > 16384 || height > 16384)
        return D3DERR_INVALIDCALL;
    auto* s = new IDirect3DSurface8(IDirect3DSurface8::SURFACE_IMAGE, format, width, height);
    s->m_memory.assign(size_t(width) * size_t(height) * size_t(f->m_bytes), 0);
    *surface = s;
    return D3D_OK;
}

// Composes a picture of the display in an image surface: black, with the last presented image at
// the window's place. The destination must be A8R8G8B8 and at least as large as the display mode.
// The image is taken from the chain's front texture, so it is as it was before the gamma ramp and
// before scaling to the window.
HRESULT IDirect3DDevice8::GetFrontBuffer(IDirect3DSurface8* destination)
{
    if (const HRESULT forced = D3DRecordCall(D3DCALL_GETFRONTBUFFER); FAILED(forced))
        return forced;
    if (!destination || destination->m_kind != IDirect3DSurface8::SURFACE_IMAGE ||
        destination->m_format != D3DFMT_A8R8G8B8)
        return D3DERR_INVALIDCALL;
    D3DDISPLAYMODE mode;
    if (FAILED(GetDisplayMode(&mode)))
        return D3DERR_INVALIDCALL;
    if (destination->m_width < mode.Width || destination->m_height < mode.Height)
        return D3DERR_INVALIDCALL;
    // The display: black, with the last presented image at the window's place.
    std::fill(destination->m_memory.begin(), destination->m_memory.end(), uint8_t(0));
    const IDirect3DSurface8* back = m_chain->m_backBuffer;
    const int w = int(back->m_width), h = int(back->m_height);
    // Starts as zeros, so before the first Present, when no front texture exists, the window's
    // place is black too.
    std::vector<uint8_t> image(size_t(w) * size_t(h) * 4, 0);
    D3DMakeCurrent(m_context);
    if (m_chain->m_frontTexture)
        glGetTextureImage(m_chain->m_frontTexture, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, int(image.size()),
                          image.data());
    // A full-screen image starts at the display's corner; only a windowed device asks for the
    // window's position, which may be negative.
    int x = 0, y = 0;
    if (m_pp.Windowed)
        SDL_GetWindowPosition(m_context->m_sdl, &x, &y);
    // A window partly off the display shows only its part on it.
    const int pitch = int(destination->m_width) * 4;
    // Columns x0 to x1 of the image lie on the display. With a display 1920 wide and a window 800
    // wide at x = -100, x0 is 100 and x1 is 800, so 700 texels go to column 0. Rows are cut the
    // same way by the loop's bounds, which keeps each copy inside the destination.
    const int x0 = std::max(0, -x), x1 = std::min(w, int(mode.Width) - x);
    for (int row = std::max(0, -y); row < h && y + row < int(mode.Height); ++row)
    {
        // A window wholly to the left or right of the display gives an empty or negative span; as
        // a size_t in the copy below, a negative one would become enormous.
        if (x1 <= x0)
            break;
        memcpy(destination->m_memory.data() + size_t(y + row) * size_t(pitch) + size_t(x + x0) * 4,
               image.data() + (size_t(row) * size_t(w) + size_t(x0)) * 4, size_t(x1 - x0) * 4);
    }
    return D3D_OK;
}

// A null render target keeps the present one, while a null depth surface removes the depth
// surface. All checks come before the first assignment, so a refused call leaves the binding as it
// was.
HRESULT IDirect3DDevice8::SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil)
{
    if (const HRESULT forced = D3DRecordCall(D3DCALL_SETRENDERTARGET); FAILED(forced))
        return forced;
    if (renderTarget && renderTarget->m_kind != IDirect3DSurface8::SURFACE_COLOR)
        return D3DERR_INVALIDCALL;
    if (depthStencil && depthStencil->m_kind != IDirect3DSurface8::SURFACE_DEPTH)
        return D3DERR_INVALIDCALL;
    IDirect3DSurface8* target = renderTarget ? renderTarget : m_state->m_renderTarget;
    // The depth surface may be larger than the target but not smaller in either direction. Clear
    // takes account of that when it decides whether a viewport covers the whole depth surface.
    if (depthStencil && (depthStencil->m_width < target->m_width || depthStencil->m_height < target->m_height))
        return D3DERR_INVALIDCALL;
    Assign(m_state->m_renderTarget, target);
    Assign(m_state->m_depth, depthStencil);
    m_state->m_viewport = D3DVIEWPORT8{0, 0, target->m_width, target->m_height, 0.0f, 1.0f};
    return D3DBindTarget(this) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice8::GetRenderTarget(IDirect3DSurface8** renderTarget)
{
    if (!renderTarget)
        return D3DERR_INVALIDCALL;
    *renderTarget = m_state->m_renderTarget;
    // The caller receives a reference of its own and must release it. GetDepthStencilSurface
    // follows the same rule, but answers D3DERR_NOTFOUND with a null output when there is no
    // surface.
    if (*renderTarget)
        (*renderTarget)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetDepthStencilSurface(IDirect3DSurface8** depthStencil)
{
    if (!depthStencil)
        return D3DERR_INVALIDCALL;
    *depthStencil = m_state->m_depth;
    if (!*depthStencil)
        return D3DERR_NOTFOUND;
    (*depthStencil)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice8::BeginScene()
{
    if (const HRESULT forced = D3DRecordCall(D3DCALL_BEGINSCENE); FAILED(forced))
        return forced;
    // Scenes do not nest: a second BeginScene before EndScene is refused, and so is an EndScene
    // without a scene.
    if (m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = 1;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::EndScene()
{
    if (const HRESULT forced = D3DRecordCall(D3DCALL_ENDSCENE); FAILED(forced))
        return forced;
    if (!m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = 0;
    // The scene's draws all reach GL by its end.
    D3DDrawHeld();
    return D3D_OK;
}

// Clears the chosen buffers inside the viewport, with one value each. Lists of rectangles are not
// supported and are refused. Besides clearing, it settles where a presented back buffer's content
// lives and keeps the depth surface's record of a uniform stencil value up to date.
HRESULT IDirect3DDevice8::Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    if (const HRESULT forced = D3DRecordCall(D3DCALL_CLEAR, flags, color, FloatBits(z), stencil); FAILED(forced))
        return forced;
    if (count || rects)
        return D3DERR_INVALIDCALL;
    // A depth or stencil clear needs a depth surface, and a stencil clear needs one that has
    // stencil bits. The code below relies on this when it reads the depth surface's fields without
    // asking again.
    if (((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_state->m_depth) ||
        ((flags & D3DCLEAR_STENCIL) && m_state->m_depth->m_format != D3DFMT_D24S8))
        return D3DERR_INVALIDCALL;
    D3DMakeCurrent(m_context);
    if (!D3DBindTarget(this))
        return D3DERR_INVALIDCALL;
    // glClear takes no notice of the GL viewport but is limited by the scissor box.
    // D3DApplyViewport sets both to the same rectangle, and that is what keeps the clear inside
    // Direct3D's viewport.
    D3DApplyViewport(this);
    tD3DGLContext::tMirror& m = m_context->m_mirror;
    // Clears cover the viewport and ignore the write masks of drawing.
    if (m.colorMask != 0xF)
        ZGL(glColorMask(1, 1, 1, 1)), m.colorMask = 0xF;
    // glClear obeys the depth and stencil write masks, so a mask left off by an earlier draw would
    // make the clear do nothing. The record is changed along with GL, and a later draw that wants
    // the mask off sees the difference and sends it again.
    if (m.depthMask != 1)
        ZGL(glDepthMask(1)), m.depthMask = 1;
    if (m.stencilWriteMask != -1)
        ZGL(glStencilMask(0xFFFFFFFFu)), m.stencilWriteMask = -1;
    GLbitfield bits = 0;
    if (flags & D3DCLEAR_TARGET)
    {
        // A clear of the whole target needs none of what it held.
        IDirect3DSurface8* target = m_state->m_renderTarget;
        // When the viewport covers the target, the pending copy from the front texture is dropped,
        // since each texel is about to be overwritten. With a smaller viewport the old image must
        // be copied back first, or the texels outside it would show whatever the exchanged texture
        // held.
        const D3DVIEWPORT8& v = m_state->m_viewport;
        if (v.X == 0 && v.Y == 0 && v.Width == target->m_width && v.Height == target->m_height)
            target->m_contentIn = 0;
        else
            D3DRestoreContent(target);
        // D3DCOLOR holds alpha in the top byte, then red, green and blue. 0x80FF0000 gives red
        // 1.0, green and blue 0.0 and alpha 128 / 255, about 0.502.
        ZGL(glClearColor(float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                         float(color & 0xFF) / 255.0f, float(color >> 24) / 255.0f));
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER)
    {
        ZGL(glClearDepth(std::clamp(z, 0.0f, 1.0f)));
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    IDirect3DSurface8* depth = m_state->m_depth;
    const D3DVIEWPORT8& v = m_state->m_viewport;
    // Measured against the depth surface, not the render target. With an 800 x 600 target and a
    // 1024 x 768 depth surface, a full viewport still leaves depth texels untouched, so this is
    // false.
    const bool wholeDepth =
        depth && v.X == 0 && v.Y == 0 && v.Width == depth->m_width && v.Height == depth->m_height;
    if (flags & D3DCLEAR_STENCIL)
    {
        ZGL(glClearStencil(GLint(stencil)));
        bits |= GL_STENCIL_BUFFER_BIT;
        // Eight stencil bits are stored, so a value of 0x101 is remembered as 1. A clear of the
        // whole surface makes the stencil uniform. A partial one keeps it uniform only if the
        // surface already held that same value; otherwise it becomes STENCIL_MIXED and the
        // shortcut below is closed until the next whole stencil clear.
        const int value = int(stencil & 0xFF);
        if (wholeDepth)
            depth->m_stencil = value;
        else if (depth->m_stencil != value)
            depth->m_stencil = IDirect3DSurface8::STENCIL_MIXED;
    }
    else if ((flags & D3DCLEAR_ZBUFFER) && wholeDepth && depth->m_format == D3DFMT_D24S8 &&
             depth->m_stencil != IDirect3DSurface8::STENCIL_MIXED)
    {
        // The stencil holds one value everywhere (or nothing defined yet): clearing it to that
        // value with the depth changes nothing, and the driver clears both faster than the
        // depth alone, which must keep the stencil bits of every texel.
        if (depth->m_stencil == IDirect3DSurface8::STENCIL_UNDEFINED)
            depth->m_stencil = 0;
        ZGL(glClearStencil(depth->m_stencil));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (bits)
        ZGL(glClear(bits));
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (const HRESULT forced = D3DRecordCall(D3DCALL_SETTRANSFORM, state); FAILED(forced))
        return forced;
    if (!matrix)
        return D3DERR_INVALIDCALL;
    // Matrices are only stored here and are read back by GetTransform. One world matrix is kept,
    // so world matrices with an index above 0 are refused.
    if (state == D3DTS_VIEW)
        m_state->m_view = *matrix;
    else if (state == D3DTS_PROJECTION)
        m_state->m_proj = *matrix;
    else if (state == D3DTS_WORLDMATRIX(0))
        m_state->m_world = *matrix;
    else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        m_state->m_tex[state - D3DTS_TEXTURE0] = *matrix;
    else
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (!matrix)
        return D3DERR_INVALIDCALL;
    if (state == D3DTS_VIEW)
        *matrix = m_state->m_view;
    else if (state == D3DTS_PROJECTION)
        *matrix = m_state->m_proj;
    else if (state == D3DTS_WORLDMATRIX(0))
        *matrix = m_state->m_world;
    else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        *matrix = m_state->m_tex[state - D3DTS_TEXTURE0];
    else
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetViewport(const D3DVIEWPORT8* viewport)
{
    if (const HRESULT forced = D3DRecordCall(D3DCALL_SETVIEWPORT); FAILED(forced))
        return forced;
    // The viewport must lie inside the current render target, so callers that want another size
    // have to set the target first. SetRenderTarget replaces whatever was set here.
    const IDirect3DSurface8* target = m_state->m_renderTarget;
    // The sums are made in 64 bits because they could wrap in 32: X = 0xFFFFFFFF with Width = 2
    // would come out as 1 and pass. The depth tests are written as negated comparisons so that a
    // NaN fails them, since each comparison with NaN is false.
    if (!viewport || viewport->Width == 0 || viewport->Height == 0 ||
        uint64_t(viewport->X) + viewport->Width > target->m_width ||
        uint64_t(viewport->Y) + viewport->Height > target->m_height || !(viewport->MinZ >= 0.0f) ||
        !(viewport->MaxZ <= 1.0f) || viewport->MinZ > viewport->MaxZ)
        return D3DERR_INVALIDCALL;
    m_state->m_viewport = *viewport;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetViewport(D3DVIEWPORT8* viewport)
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = m_state->m_viewport;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetMaterial(const D3DMATERIAL8* material)
{
    if (const HRESULT forced = D3DRecordCall(D3DCALL_SETMATERIAL); FAILED(forced))
        return forced;
    if (!material)
        return D3DERR_INVALIDCALL;
    m_state->m_material = *material;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetLight(DWORD index, const D3DLIGHT8* light)
{
    if (const HRESULT forced = D3DRecordCall(D3DCALL_SETLIGHT, index); FAILED(forced))
        return forced;
    // Eight lights are held, and the type must be one of point, spot or directional. A refused
    // light leaves the earlier one in place. Setting a light does not switch it on; LightEnable
    // does that on its own flag.
    if (index >= 8 || !light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    m_state->m_lights[index] = *light;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::LightEnable(DWORD index, BOOL enable)
{
    if (const HRESULT forced = D3DRecordCall(D3DCALL_LIGHTENABLE, index, enable ? 1 : 0); FAILED(forced))
        return forced;
    if (index >= 8)
        return D3DERR_INVALIDCALL;
    m_state->m_lightEnabled[index] = enable ? 1 : 0;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (const HRESULT forced = D3DRecordCall(D3DCALL_SETRENDERSTATE, state, value); FAILED(forced))
        return forced;
    if (state >= D3DRS_MAX)
        return D3DERR_INVALIDCALL;
    // The value is kept as given, without a check of its meaning, and no GL call is made here.
    // GetRenderState returns the same bits.
    m_state->m_rs[state] = value;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (state >= D3DRS_MAX || !value)
        return D3DERR_INVALIDCALL;
    *value = m_state->m_rs[state];
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetTexture(DWORD stage, IDirect3DTexture8* texture)
{
    if (const HRESULT forced = D3DRecordCall(D3DCALL_SETTEXTURE, stage, 0, 0, 0, texture); FAILED(forced))
        return forced;
    if (stage >= 8)
        return D3DERR_INVALIDCALL;
    // The new texture is referenced before the old one is released. If the same texture is set
    // again and the device holds its last reference, the other order would destroy it. Null clears
    // the stage.
    if (texture)
        texture->AddRef();
    if (m_state->m_textures[stage])
        m_state->m_textures[stage]->Release();
    m_state->m_textures[stage] = texture;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (const HRESULT forced = D3DRecordCall(D3DCALL_SETTEXTURESTAGESTATE, stage, type, value); FAILED(forced))
        return forced;
    if (stage >= 8 || type >= D3DTSS_MAX)
        return D3DERR_INVALIDCALL;
    m_state->m_tss[stage][type] = value;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (stage >= 8 || type >= D3DTSS_MAX || !value)
        return D3DERR_INVALIDCALL;
    *value = m_state->m_tss[stage][type];
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetVertexShader(DWORD fvf)
{
    if (const HRESULT forced = D3DRecordCall(D3DCALL_SETVERTEXSHADER, fvf); FAILED(forced))
        return forced;
    // Three vertex layouts are accepted: position with diffuse colour and one texture coordinate
    // set, and position with normal and one or two sets. Another layout is refused and the
    // previous one stays in force.
    if (fvf != (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1) && fvf != (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1) &&
        fvf != (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2))
        return D3DERR_INVALIDCALL;
    m_state->m_fvf = fvf;
    return D3D_OK;
}

// --- read-backs ---

HRESULT IDirect3DDevice8::ReadRenderTarget(std::vector<uint8_t>& bgra, int* width, int* height)
{
    IDirect3DSurface8* target = m_state->m_renderTarget;
    const int w = int(target->m_width), h = int(target->m_height);
    bgra.assign(size_t(w) * size_t(h) * 4, 0);
    D3DMakeCurrent(m_context);
    // After a Present the target's own texture is not the one that holds its image. The content is
    // brought back before the read, or the rows returned could be those of an older frame.
    D3DRestoreContent(target);
    // A framebuffer made for this read leaves the drawing framebuffer's attachments and their
    // record untouched. It is bound for reading only, and the rows come out top first because that
    // is how the targets store them.
    GLuint fbo = 0;
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, target->m_glName, target->m_level);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bgra.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    *width = w;
    *height = h;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::ReadPresented(std::vector<uint8_t>& bgra, int* width, int* height)
{
    const int w = m_context->m_windowImageW, h = m_context->m_windowImageH;
    // No window image exists before the first Present, and then there is nothing to read.
    if (!m_context->m_windowImage)
        return D3DERR_INVALIDCALL;
    bgra.assign(size_t(w) * size_t(h) * 4, 0);
    // A direct Present puts off making the window image; the pending one is rendered now from the
    // front texture. Without this step the read would return the image of an earlier Present.
    D3DUpdateWindowImage(m_context);
    D3DMakeCurrent(m_context);
    glGetTextureImage(m_context->m_windowImage, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, int(bgra.size()), bgra.data());
    *width = w;
    *height = h;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::ReadDepth(std::vector<float>& depth, int* width, int* height)
{
    const IDirect3DSurface8* d = m_state->m_depth;
    if (!d)
        return D3DERR_NOTFOUND;
    const int w = int(d->m_width), h = int(d->m_height);
    depth.assign(size_t(w) * size_t(h), 0.0f);
    D3DMakeCurrent(m_context);
    // The depth is read through the drawing framebuffer, so the target and depth surface must be
    // attached and complete first.
    if (!D3DBindTarget(this))
        return D3DERR_INVALIDCALL;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_context->m_drawFbo);
    glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    *width = w;
    *height = h;
    return D3D_OK;
}

// --- render target binding and viewport ---

bool D3DBindTarget(IDirect3DDevice8* device)
{
    tD3DGLContext* c = device->m_context;
    cD3DDeviceState* s = device->m_state;
    // A name of 0 stands for nothing attached. After a Present m_glName is another texture than
    // before, so the comparison below fails and the new texture is attached without any extra
    // signal.
    const uint32_t color = s->m_renderTarget ? s->m_renderTarget->m_glName : 0;
    const uint32_t level = s->m_renderTarget ? uint32_t(s->m_renderTarget->m_level) : 0;
    const uint32_t depth = s->m_depth ? s->m_depth->m_glName : 0;
    if (c->m_mirror.fbo != c->m_drawFbo)
    {
        ZGL(glBindFramebuffer(GL_FRAMEBUFFER, c->m_drawFbo));
        c->m_mirror.fbo = c->m_drawFbo;
    }
    // GL reuses the names of deleted objects: the attachments are trusted only while nothing
    // was deleted since they were made.
    tD3DGLContext::tAttachments& a = c->m_attachments;
    if (a.m_valid && a.m_epoch == g_d3dResourceEpoch && a.m_color == color && a.m_level == level && a.m_depth == depth)
        return true;
    ZGL(glNamedFramebufferTexture(c->m_drawFbo, GL_COLOR_ATTACHMENT0, color, GLint(level)));
    const bool stencil = s->m_depth && s->m_depth->m_format == D3DFMT_D24S8;
    ZGL(glNamedFramebufferRenderbuffer(c->m_drawFbo, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, stencil ? 0 : depth));
    ZGL(glNamedFramebufferRenderbuffer(c->m_drawFbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                       stencil ? depth : 0));
    // An incomplete framebuffer is recorded as not valid, so the next call tries again instead of
    // trusting it. The callers in this file turn false into a failure code before they clear or
    // read.
    const bool complete =
        glCheckNamedFramebufferStatus(c->m_drawFbo, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    a = tD3DGLContext::tAttachments{complete, g_d3dResourceEpoch, color, level, depth};
    return complete;
}

void D3DApplyViewport(IDirect3DDevice8* device)
{
    tD3DGLContext::tMirror& m = device->m_context->m_mirror;
    const D3DVIEWPORT8& v = device->m_state->m_viewport;
    const int r[4] = {int(v.X), int(v.Y), int(v.Width), int(v.Height)};
    // GL is called only when the rectangle differs from the recorded one. The scissor box goes
    // with the viewport because clears are bounded by it.
    if (memcmp(r, m.viewport, sizeof r) != 0)
    {
        // Rows are stored top first, so Direct3D's rectangle is GL's as it stands.
        ZGL(glViewport(r[0], r[1], r[2], r[3]));
        ZGL(glScissor(r[0], r[1], r[2], r[3]));
        memcpy(m.viewport, r, sizeof r);
    }
    if (m.depthRange[0] != v.MinZ || m.depthRange[1] != v.MaxZ)
    {
        ZGL(glDepthRange(v.MinZ, v.MaxZ));
        m.depthRange[0] = v.MinZ;
        m.depthRange[1] = v.MaxZ;
    }
}

// --- presentation ---

namespace
{
// The present pass: the image through the ramp, straight into the window at the image's size
// (rows turned: GL windows count them from the bottom) or scaled into the window image.
const char* kPresentVertex =
    "out vec2 vUv;\n"
    "void main() {\n"
    "  vec2 p = vec2((gl_VertexID & 1) != 0 ? 3.0 : -1.0, (gl_VertexID & 2) != 0 ? 3.0 : -1.0);\n"
    "  vUv = vec2(p.x * 0.5 + 0.5, DIRECT != 0 ? 0.5 - p.y * 0.5 : p.y * 0.5 + 0.5);\n"
    "  gl_Position = vec4(p, 0.0, 1.0);\n"
    "}\n";
// The same filtered read either way (a plain fetch converts some formats otherwise), at the
// texels' centres.
const char* kPresentFragment =
    "in vec2 vUv;\n"
    "layout(binding = 0) uniform sampler2D uImage;\n"
    "out vec4 oColor;\n"
    "#if TABLE\n"
    "uniform vec4 uTable[256];\n"
    "#endif\n"
    "void main() {\n"
    "  vec4 c = texture(uImage, vUv);\n"
    "#if TABLE\n"
    "  ivec3 i = ivec3(clamp(floor(c.rgb * 255.0 + 0.5), 0.0, 255.0));\n"
    "  oColor = vec4(uTable[i.r].r, uTable[i.g].g, uTable[i.b].b, 1.0);\n"
    "#else\n"
    "  RAMP\n"
    "#endif\n"
    "}\n";
// Ramps written as code compare with at most this many thresholds a channel.
constexpr int kMaxRampSteps = 8;
// Each distinct ramp code needs a program for each way of presenting, so a fade that changes the
// ramp frame by frame would otherwise pile programs up without end.
constexpr size_t kMaxPresentPrograms = 8;

GLuint CompilePresentShader(GLenum kind, const std::string& source)
{
    GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// Finds or builds the program for the current ramp code and way of presenting. An empty code
// selects the variant that looks the ramp up in a table, shared by all such ramps. The reference
// returned points into a vector and holds until the next call that adds or removes an entry.
tD3DGLContext::tPresentProgram& PresentProgram(tD3DGLContext* c, bool direct)
{
    const std::string& code = c->m_rampForm.m_code;
    auto& programs = c->m_presentPrograms;
    for (auto& p : programs)
        if (p.m_direct == direct && p.m_code == code)
        {
            p.m_used = c->m_presents;
            return p;
        }
    if (programs.size() >= kMaxPresentPrograms)
    {
        // The entry whose last use lies furthest back makes room. Uses are stamped with the
        // context's count of presents, which D3DPresentImage raises before each pass.
        auto oldest =
            std::min_element(programs.begin(), programs.end(),
                             [](const auto& a, const auto& b) { return a.m_used < b.m_used; });
        glDeleteProgram(oldest->m_program);
        programs.erase(oldest);
    }
    const std::string defines = std::string("#version 450 core\n#define DIRECT ") +
                                (direct ? "1" : "0") + "\n#define TABLE " +
                                (code.empty() ? "1" : "0") + "\n";
    std::string fragment = defines + kPresentFragment;
    // The ramp's statement takes the place of the marker in the fragment source. For the table
    // variant the marker becomes empty text, in the branch the preprocessor drops.
    fragment.replace(fragment.find("RAMP"), 4, code);
    tD3DGLContext::tPresentProgram p;
    p.m_direct = direct;
    p.m_code = code;
    p.m_used = c->m_presents;
    p.m_program = glCreateProgram();
    const GLuint v = CompilePresentShader(GL_VERTEX_SHADER, defines + kPresentVertex);
    const GLuint f = CompilePresentShader(GL_FRAGMENT_SHADER, fragment);
    glAttachShader(p.m_program, v);
    glAttachShader(p.m_program, f);
    glLinkProgram(p.m_program);
    // GL keeps a deleted shader as long as it is attached to a program, so these two go away with
    // the program.
    glDeleteShader(v);
    glDeleteShader(f);
    p.m_table = glGetUniformLocation(p.m_program, "uTable");
    programs.push_back(p);
    return programs.back();
}

// Writes a number as a GLSL float literal. Nine significant digits are enough to give back any
// 32-bit float exactly. A whole number gets a decimal point, so 20 becomes 20.0, while 1e-05 stays
// as it is.
std::string FloatText(double v)
{
    char text[32];
    snprintf(text, sizeof text, "%.9g", v);
    std::string s = text;
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

// The device's ramp as the pass applies it, made again when the ramp changed. The display
// shows an entry e as e / 257 rounded (e / 65535 of full scale in 8 bits).
void UpdateRampForm(tD3DGLContext* c, const D3DGAMMARAMP& ramp)
{
    tD3DGLContext::tRampForm& f = c->m_rampForm;
    std::array<uint16_t, 256 * 3> raw;
    const WORD* channels[3] = {ramp.red, ramp.green, ramp.blue};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 256; ++i)
            raw[size_t(k * 256 + i)] = channels[k][i];
    // An unchanged ramp costs one comparison a present. A change raises m_version, which tells the
    // table variant of the program that its uniform values are out of date.
    if (f.m_valid && raw == f.m_ramp)
        return;
    f.m_ramp = raw;
    f.m_valid = true;
    ++f.m_version;
    // Each channel as the identity moved by an offset that changes at a few thresholds, between
    // the lowest and the highest value it shows: shown(i) = clamp(i + offset(i), low, high).
    int base[3] = {}, low[3] = {}, high[3] = {};
    std::vector<std::pair<int, int>> steps[3];
    size_t count = 0;
    bool fits = true;
    for (int k = 0; k < 3; ++k)
    {
        int shown[256];
        for (int i = 0; i < 256; ++i)
        {
            // Integer rounding of entry / 257: 385 gives 1027 / 514 = 1, and 386 gives 1029 / 514
            // = 2. The table is filled for each new ramp, as it is not known yet whether the ramp
            // can be written as code.
            shown[i] = (2 * int(raw[size_t(k * 256 + i)]) + 257) / 514;
            f.m_table[i * 4 + k] = float(shown[i]) / 255.0f;
        }
        low[k] = *std::min_element(shown, shown + 256);
        high[k] = *std::max_element(shown, shown + 256);
        // The offsets where the channel is not held at its lowest or highest value.
        int first = 0, last = 255;
        // Skips the flat stretch at the bottom, and the loop below the one at the top, as clamping
        // reproduces both. For shown(i) = min(i + 20, 255), first is 1, last is 234 and the base
        // offset is 20, with no steps. For a channel of one value, first stops at 255 and the
        // equal bounds of the clamp give that value everywhere.
        while (first < 255 && shown[first] == low[k])
            ++first;
        while (last > first && shown[last] == high[k])
            --last;
        base[k] = shown[first] - first;
        // A step is a level where the offset changes, stored with the amount of the change. If
        // levels below 100 show as themselves and those from 100 on show one higher, the single
        // step is {100, 1}.
        for (int i = first + 1; i <= last; ++i)
            if (shown[i] - i != shown[i - 1] - (i - 1))
                steps[k].push_back({i, (shown[i] - i) - (shown[i - 1] - (i - 1))});
        count = std::max(count, steps[k].size());
        // Held only where the offsets alone do not give it.
        bool plain = true, held = true;
        int offset = base[k];
        size_t next = 0;
        // Replays the form over all 256 levels and compares it with the ramp itself. A ramp that
        // does not come out exactly, even with the clamp, is sent to the table, so the code path
        // cannot show a wrong level.
        for (int i = 0; i < 256; ++i)
        {
            if (next < steps[k].size() && steps[k][next].first == i)
                offset += steps[k][next++].second;
            plain = plain && i + offset == shown[i];
            held = held && std::clamp(i + offset, low[k], high[k]) == shown[i];
        }
        if (plain)
            low[k] = 0, high[k] = 255;
        fits = fits && held;
    }
    f.m_code.clear();
    // The empty code left here is the sign for the table path, in PresentProgram as well as in
    // PresentStates.
    if (!fits || count > size_t(kMaxRampSteps))
        return;
    // A value v of a channel (k / 255 of an 8-bit one, or of fewer bits) shows as the ramp's
    // entry for round(255 v): v + offset / 255, the offset growing at each threshold t the value
    // reaches, that is 255 v >= t - 0.5 (no value lies on such a boundary), held between the
    // lowest and the highest value shown.
    auto vector = [](const int v[3], double scale)
    {
        return "vec3(" + FloatText(v[0] * scale) + ", " + FloatText(v[1] * scale) + ", " +
               FloatText(v[2] * scale) + ")";
    };
    std::string sum;
    if (base[0] || base[1] || base[2])
        sum = vector(base, 1.0);
    // One term serves all three channels, each with its own threshold and amount, so the number of
    // terms is that of the channel with the most steps. A step at 100 compares with 99.5 / 255,
    // about 0.3902. A channel that has run out of steps gets the threshold 2.0, which no colour
    // reaches, and adds 0.
    for (size_t s = 0; s < count; ++s)
    {
        std::string at, by;
        for (int k = 0; k < 3; ++k)
        {
            const bool has = s < steps[k].size();
            at += (k ? ", " : "") + FloatText(has ? (steps[k][s].first - 0.5) / 255.0 : 2.0);
            by += (k ? ", " : "") + FloatText(has ? steps[k][s].second : 0);
        }
        sum += (sum.empty() ? "" : " + ") + std::string("step(vec3(") + at + "), c.rgb) * vec3(" +
               by + ")";
    }
    std::string value = sum.empty() ? "c.rgb" : "c.rgb + (" + sum + ") * (1.0 / 255.0)";
    // Bounds of 0 and 255 need no clamp in the shader, as a normalised target limits its output to
    // 0..1 anyway. The ramp min(i + 20, 255) does need one, for its lower bound of 20; the linear
    // ramp ends up as plain c.rgb.
    if (low[0] || low[1] || low[2] || high[0] < 255 || high[1] < 255 || high[2] < 255)
        value = "clamp(" + value + ", " + vector(low, 1.0 / 255.0) + ", " +
                vector(high, 1.0 / 255.0) + ")";
    f.m_code = "oColor = vec4(" + value + ", 1.0);";
}

// The present pass's GL states: no blending, depth, culling or stencil, every channel written,
// the whole target; the layer's record of the states is forgotten.
void PresentStates(tD3DGLContext* c, int width, int height, GLuint image, bool direct)
{
    // The calls below go to GL without being entered in the record, so the record is replaced by a
    // fresh one. Later draws and clears compare with it before they call GL, and an old record
    // would let them skip a state they need.
    c->m_mirror = tD3DGLContext::tMirror();
    for (auto& s : c->m_mirror.samplerState)
        s[0] = s[1] = s[2] = s[3] = -1;
    ZGL(glDisable(GL_BLEND));
    ZGL(glDisable(GL_DEPTH_TEST));
    ZGL(glDisable(GL_CULL_FACE));
    ZGL(glDisable(GL_STENCIL_TEST));
    ZGL(glPolygonMode(GL_FRONT_AND_BACK, GL_FILL));
    ZGL(glColorMask(1, 1, 1, 1));
    ZGL(glViewport(0, 0, width, height));
    ZGL(glScissor(0, 0, width, height));
    const tD3DGLContext::tRampForm& f = c->m_rampForm;
    tD3DGLContext::tPresentProgram& p = PresentProgram(c, direct);
    ZGL(glUseProgram(p.m_program));
    // Each program remembers the ramp version it last received, so the 256 entries are sent only
    // after a change. The upload acts on the program in use and so has to follow glUseProgram.
    if (f.m_code.empty() && p.m_rampVersion != f.m_version)
    {
        p.m_rampVersion = f.m_version;
        ZGL(glUniform4fv(p.m_table, 256, f.m_table));
    }
    ZGL(glBindVertexArray(c->m_presentVao));
    // A sampler object bound to the unit would override the texture's own parameters set below, so
    // none may be bound.
    ZGL(glBindSampler(0, 0));
    ZGL(glBindTextureUnit(0, image));
    ZGL(glTextureParameteri(image, GL_TEXTURE_MIN_FILTER, GL_NEAREST));
    ZGL(glTextureParameteri(image, GL_TEXTURE_MAG_FILTER, GL_NEAREST));
    // Reads at texel centres never wrap; clamping costs the sampler less than repeating.
    ZGL(glTextureParameteri(image, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE));
    ZGL(glTextureParameteri(image, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));
}

// The window image of the size given: the image through the ramp, scaled, top row first.
void RenderWindowImage(tD3DGLContext* c, GLuint image, int width, int height)
{
    // The texture is made again only when the size changes. Deleting the old one raises the
    // resource epoch, because GL may give its name to a new texture and D3DBindTarget must then
    // not take an old attachment for the new object.
    if (!c->m_windowImage || c->m_windowImageW != width || c->m_windowImageH != height)
    {
        if (c->m_windowImage)
            glDeleteTextures(1, &c->m_windowImage), ++g_d3dResourceEpoch;
        c->m_windowImage = D3DCreateColorTexture(D3DFMT_A8R8G8B8, UINT(width), UINT(height), 1);
        c->m_windowImageW = width;
        c->m_windowImageH = height;
        glNamedFramebufferTexture(c->m_windowFbo, GL_COLOR_ATTACHMENT0, c->m_windowImage, 0);
    }
    ZGL(glBindFramebuffer(GL_FRAMEBUFFER, c->m_windowFbo));
    PresentStates(c, width, height, image, false);
    // The vertices come from gl_VertexID alone: (-1, -1), (3, -1) and (-1, 3). That one triangle
    // covers the whole target, so no vertex buffer is needed.
    ZGL(glDrawArrays(GL_TRIANGLES, 0, 3));
    ZGL(glBindFramebuffer(GL_FRAMEBUFFER, 0));
    c->m_mirror.fbo = 0;
}
} // namespace

// Copies a presented image back into the surface's own texture when something still needs it
// there. It does nothing for null or for a surface that already holds its content, so it can be
// called before any read or partial write. The copy is of equal size, and the front texture keeps
// its image.
void D3DRestoreContent(IDirect3DSurface8* surface)
{
    if (!surface || !surface->m_contentIn)
        return;
    const GLuint from = surface->m_contentIn;
    surface->m_contentIn = 0;
    D3DMakeCurrent(surface->m_context);
    ZGL(glCopyImageSubData(from, GL_TEXTURE_2D, 0, 0, 0, 0, surface->m_glName, GL_TEXTURE_2D, 0, 0,
                           0, 0, GLsizei(surface->m_width), GLsizei(surface->m_height), 1));
}

// Makes the window image that a direct Present left pending, at the size recorded then. The source
// is cleared first, so a second call does nothing. It must run before the source texture is
// deleted, which is why the swap chain's destructor calls it.
void D3DUpdateWindowImage(tD3DGLContext* c)
{
    if (!c->m_windowImageSource)
        return;
    const GLuint source = c->m_windowImageSource;
    c->m_windowImageSource = 0;
    D3DMakeCurrent(c);
    RenderWindowImage(c, source, c->m_windowImageW, c->m_windowImageH);
}

namespace
{
uint64_t g_presentCalls = 0;
} // namespace

uint64_t D3D8GetPresentCount()
{
    return g_presentCalls;
}

// Shows a chain's back buffer in a window through the device's gamma ramp. The steps are: exchange
// the back and front textures, bring the ramp's form up to date, draw straight into the window or
// by way of the window image, and swap. Both the device's Present and a swap chain's Present end
// here, with the window already chosen.
HRESULT D3DPresentImage(IDirect3DDevice8* device, IDirect3DSwapChain8* chain, HWND window)
{
    ++g_presentCalls;
    tD3DGLContext* c = device->m_context;
    D3DMakeCurrent(c);
    IDirect3DSurface8* back = chain->m_backBuffer;
    // The front buffer keeps the image before the ramp. The presented image becomes it without a
    // copy: the back buffer and the front copy exchange their textures, and the back buffer's
    // content is copied back only if something reads it or draws into part of it before a clear
    // covers it (a frame that begins with a clear never copies). A back buffer presented again
    // before that is still the front copy.
    if (!chain->m_frontTexture)
        chain->m_frontTexture = D3DCreateColorTexture(back->m_format, back->m_width, back->m_height, 1);
    // Say the back buffer draws into texture 5 and the front copy is 7. After the exchange the
    // front is 5, holding the finished frame, the next frame draws into 7, and m_contentIn is 5. A
    // second Present with nothing drawn finds m_contentIn equal to the front and shows 5 again;
    // exchanging once more would bring up the stale 7.
    if (back->m_contentIn != chain->m_frontTexture)
    {
        D3DRestoreContent(back);
        std::swap(back->m_glName, chain->m_frontTexture);
        back->m_contentIn = chain->m_frontTexture;
    }
    const GLuint image = chain->m_frontTexture;

    SDL_Window* sdl = GetSDLWindow(window);
    if (!sdl)
        return D3DERR_INVALIDCALL;
    int ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(sdl, &ww, &wh);
    // A window that reports no drawable size is treated as being the size of the back buffer, so
    // no image of zero size is ever made.
    if (ww <= 0 || wh <= 0)
        ww = int(back->m_width), wh = int(back->m_height);
    UpdateRampForm(c, device->m_ramp);
    ++c->m_presents;

    // At the image's own size the pass goes straight into the window, turned right way up (GL
    // windows count rows from the bottom); the window image waits until it is read. Otherwise
    // the pass scales into the window image, which is copied into the window turned.
    const bool direct = ww == int(back->m_width) && wh == int(back->m_height);
    c->m_windowImageSource = 0;
    if (direct)
    {
        if (!c->m_windowImage || c->m_windowImageW != ww || c->m_windowImageH != wh)
            RenderWindowImage(c, image, ww, wh); // sized once; its content follows on reading
        // Remembers where the window image can be made from if ReadPresented asks for it. The
        // texture stays unchanged until the next exchange, as drawing goes on in the other one.
        c->m_windowImageSource = image;
    }
    else
        RenderWindowImage(c, image, ww, wh);
    // An override or an additional chain may show in a window other than the context's own. The
    // same context is then made current on that window, so that framebuffer 0 means its surface,
    // and is moved back after the swap.
    const bool other = window != c->m_window;
    if (other && !D3DMakeCurrentOn(c, window))
        return D3DERR_INVALIDCALL;
    if (direct)
    {
        ZGL(glBindFramebuffer(GL_FRAMEBUFFER, 0));
        PresentStates(c, ww, wh, image, true);
        ZGL(glDrawArrays(GL_TRIANGLES, 0, 3));
    }
    else
    {
        ZGL(glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0));
        ZGL(glBindFramebuffer(GL_READ_FRAMEBUFFER, c->m_windowFbo));
        // The destination's top and bottom are given in reverse, which turns the image while
        // copying, since its rows are stored top first. The blit is limited by the scissor box,
        // which RenderWindowImage has just set to the full window size.
        ZGL(glBlitFramebuffer(0, 0, ww, wh, 0, wh, ww, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST));
    }
    SDL_GL_SwapWindow(sdl);
    ZGL(glBindFramebuffer(GL_FRAMEBUFFER, 0));
    c->m_mirror.fbo = 0;
    if (other)
        D3DMakeCurrent(c);
    return D3D_OK;
}

// --- swap chains ---

IDirect3DSwapChain8::IDirect3DSwapChain8(IDirect3DDevice8* device, const D3DPRESENT_PARAMETERS& pp)
    : m_device(device), m_pp(pp)
{
    // Either surface may come out null. The constructor cannot report that, so whoever creates a
    // chain has to check m_backBuffer before using it.
    m_backBuffer = CreateBackBuffer(device->m_context, pp.BackBufferFormat, pp.BackBufferWidth, pp.BackBufferHeight);
    if (pp.EnableAutoDepthStencil)
        m_depth = CreateDepthSurface(device->m_context, pp.AutoDepthStencilFormat, pp.BackBufferWidth,
                                     pp.BackBufferHeight);
}

// The order matters: whatever still depends on the front texture is settled before that texture is
// deleted. The device must still exist at this point, since its context is used throughout.
IDirect3DSwapChain8::~IDirect3DSwapChain8()
{
    // The window image may still have to be made from the front copy about to go, and the back
    // buffer (which may outlive the chain) may still keep its content there.
    if (m_frontTexture && m_device->m_context->m_windowImageSource == m_frontTexture)
        D3DUpdateWindowImage(m_device->m_context);
    // The state or a caller may hold a further reference to the back buffer. Copying its content
    // home now lets it outlive the front texture it was relying on.
    if (m_backBuffer)
        D3DRestoreContent(m_backBuffer);
    D3DMakeCurrent(m_device->m_context);
    if (m_backBuffer)
        m_backBuffer->Release();
    if (m_depth)
        m_depth->Release();
    if (m_frontTexture)
        glDeleteTextures(1, &m_frontTexture);
    // The deleted names may be given out again by GL, so the recorded attachments must no longer
    // be trusted.
    ++g_d3dResourceEpoch;
}

HRESULT IDirect3DSwapChain8::Present(const RECT*, const RECT*, HWND destWindowOverride, const void*)
{
    if (const HRESULT forced = D3DRecordCall(D3DCALL_PRESENT, 1); FAILED(forced))
        return forced;
    if (D3DCooperativeLevel(false) != D3D_OK)
        return D3DERR_DEVICELOST;
    // Without an override the image goes to the window named in the chain's own parameters, not to
    // the device's window. The 1 recorded above marks the call as a chain's Present; the device's
    // records no argument.
    return D3DPresentImage(m_device, this, destWindowOverride ? destWindowOverride : m_pp.hDeviceWindow);
}

HRESULT IDirect3DSwapChain8::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface8** backBuffer)
{
    // A chain has one back buffer, so index 0 is the only valid one. The caller gets a reference
    // of its own, which keeps the surface alive even after the chain is gone.
    if (index != 0 || !backBuffer || !m_backBuffer)
        return D3DERR_INVALIDCALL;
    m_backBuffer->AddRef();
    *backBuffer = m_backBuffer;
    return D3D_OK;
}
