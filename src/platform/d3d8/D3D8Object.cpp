// The Direct3D object: one adapter backed by the GL driver, its synthesised modes, formats and
// capabilities; the GL contexts of the windows; the layer's hooks and counters.
#include "platform/d3d8/D3D8Internal.h"
#include "platform/VideoQuit.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Raised by the ZGL macro only. The context set-up, probing and deletion below call GL directly,
// so they leave this count unchanged.
uint64_t g_d3dGLCalls = 0;
uint64_t g_d3dResourceEpoch = 0;

namespace
{
// Borrowed from whoever set it: the recorder is appended to but never freed here, so it must
// outlive its use or be set back to null first.
std::vector<tD3DCall>* g_recorder = nullptr;
// The call kind that is to fail once; -1 means no failure is armed.
int g_failCall = -1;
HRESULT g_failCode = D3D_OK;
int g_lostCalls = -1; // -1: not lost
bool g_lost = false;
bool g_failDeviceCreation = false;
uint32_t g_textureMemory = 128u * 1024u * 1024u;
// Counts every context ever made, the probe's own included, and is not lowered when one is
// deleted.
int g_glContextsMade = 0;
int g_glDebugReports = 0;

// What the GL driver says about itself, probed once with a hidden window.
struct tProbe
{
    // Set as soon as a probe starts, not when it succeeds, so a failed probe is not tried again
    // until ReleaseDriver resets the whole struct.
    bool m_done = false;
    bool m_ok = false;
    std::string m_renderer, m_vendor, m_version;
    // Stays at this value when GL could not be asked or gave no positive size.
    int m_maxTexture = 2048;
    UINT m_desktopW = 640, m_desktopH = 480;
} g_probe;

// Owns the contexts, at most one for a window. An entry is added by D3DContextForWindow and goes
// when its window is destroyed.
std::vector<tD3DGLContext*> g_contexts;

// Each row has to describe the same bits on both sides. For A8R8G8B8 the texel 0x80FF0000 is alpha
// 0x80 and full red: GL_BGRA with the reversed packed type takes blue from the lowest byte and
// alpha from the highest. Depth formats have no row here; D3DIsDepthFormat answers for them.
const tD3DFormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, false, true, true},
    {D3DFMT_X8R8G8B8, GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, true, true, true},
    // The textures' 24-bit format keeps four bytes a texel, as the texture code packs it.
    {D3DFMT_R8G8B8, GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, true, true, false},
    {D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, true, true, true},
    {D3DFMT_X1R5G5B5, GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, true, true, true},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false, true, false},
    {D3DFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, true, false},
    {D3DFMT_X4R4G4B4, GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, true, true, false},
    {D3DFMT_R3G3B2, GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, 1, true, true, false},
};

// Each of these is marked as a render target in kFormats, so a format taken from an offered mode
// also passes the display and back-buffer checks below.
const D3DFORMAT kModeFormats[] = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
// The usual 4:3, 5:4, 16:10 and 16:9 sizes; the desktop's own size is offered besides.
const UINT kModeSizes[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},
                              {1280, 800},  {1280, 960},  {1280, 1024}, {1366, 768},  {1440, 900},
                              {1600, 900},  {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200},
                              {2560, 1440}, {2560, 1600}, {3840, 2160}};

// ZR_GL_DEBUG set to anything but 0 asks for GL's debug output (see EnableGLDebug).
bool GLDebugWanted()
{
    // Unset and empty both count as off. Only the exact text "0" turns it off otherwise, so "00"
    // or "no" turns it on.
    const char* wanted = getenv("ZR_GL_DEBUG");
    return wanted && *wanted && strcmp(wanted, "0") != 0;
}

// SDL keeps these attributes globally and reads them when a context is created, so they are set
// again before each creation. Version 4.5 is the first whose core has glClipControl and the
// glCreate functions that InitContextObjects relies on.
void SetContextAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, GLDebugWanted() ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
}

// The driver libraries a GL context pulls in stay loaded for the life of the process. The EGL
// display's teardown would otherwise unload them while threads still have their thread-local
// blocks registered, and anything walking those blocks later (a leak checker at exit, a thread
// ending late) reads unmapped memory. Reloading the driver for the next window costs time too.
void PinDriverLibraries()
{
    // The work is done once in the process, after the first context exists; calls for later
    // contexts return at once.
    static bool pinned = false;
    if (pinned)
        return;
    pinned = true;
    // Names first: dlopen is not called while the loader's list is being walked.
    std::vector<std::string> names;
    // The callback is a plain C function pointer, so the lambda captures nothing and gets the name
    // list through the user pointer. Returning 0 keeps the walk going to the next library.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            // The main program is reported with an empty name, and there is nothing to pin for it.
            if (!info->dlpi_name || !info->dlpi_name[0])
                return 0;
            // Only libraries with a thread-local segment are collected, whether or not they belong
            // to the driver. One such segment is enough, hence the break: a name is listed once
            // for each library.
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_TLS)
                {
                    static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
                    break;
                }
            return 0;
        },
        &names);
    // Never closed: RTLD_NODELETE is what keeps each library mapped.
    for (const std::string& name : names)
        dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// The end of video: the probe's hold on the GL library goes (the EGL display ends with it, and
// the driver's threads with the display), and a later start probes again.
void ReleaseDriver()
{
    // The hook is taken out first; the next successful library load in Probe installs it again.
    SetVideoQuitHook(nullptr);
    SDL_GL_UnloadLibrary();
    // Clearing m_done along with the results is what lets the next Probe run.
    g_probe = tProbe{};
}

// Fills g_probe at first need by making a throwaway context on a hidden window. Whatever reads
// g_probe calls this first, directly or through GetAdapterCount. On an early return m_ok stays
// false, which makes the adapter count 0, while the desktop size may already be known.
void Probe()
{
    if (g_probe.m_done)
        return;
    g_probe.m_done = true;
    if (!InitPlatformVideo())
        return;
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0)
    {
        // Taken before any GL work, so the desktop size is right even where no GL context can be
        // made. If the query fails, 640 by 480 stays.
        g_probe.m_desktopW = UINT(desktop.w);
        g_probe.m_desktopH = UINT(desktop.h);
    }
    // The GL library stays loaded until video ends: unloading it with the last GL window would
    // throw away the driver's state, and loading it again costs time.
    if (SDL_GL_LoadLibrary(nullptr) == 0)
        SetVideoQuitHook(ReleaseDriver);
    // Nothing may be current while the probe's context is made and dropped.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    // Remembered because creating the probe's context makes that one current; the caller's context
    // is put back at the end.
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    SetContextAttributes();
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (!window)
        return;
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (gl)
    {
        // PinDriverLibraries must run while the context exists, since it can only find libraries
        // that are loaded at that moment.
        ++g_glContextsMade;
        PinDriverLibraries();
        auto text = [](GLenum name) {
            const GLubyte* s = glGetString(name);
            // glGetString may return null, from which a std::string must not be built.
            return std::string(s ? reinterpret_cast<const char*>(s) : "");
        };
        g_probe.m_renderer = text(GL_RENDERER);
        g_probe.m_vendor = text(GL_VENDOR);
        g_probe.m_version = text(GL_VERSION);
        GLint major = 0, minor = 0, size = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        if (size > 0)
            g_probe.m_maxTexture = size;
        // Accepts 4.5, 4.6 and any higher major version such as 5.0; 4.4 and 3.3 are refused. The
        // minor number counts only when the major is exactly 4.
        g_probe.m_ok = major > 4 || (major == 4 && minor >= 5);
        // Detached before deletion, so that no deleted context is left current on this thread.
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(gl);
    }
    SDL_DestroyWindow(window);
    if (previousContext)
        SDL_GL_MakeCurrent(previousWindow, previousContext);
}

// Frees the GL objects of a context and then the context itself. GL names belong to a context, so
// this one has to be current while they are deleted. The caller removes the pointer from
// g_contexts, as it dangles afterwards.
void DeleteContext(tD3DGLContext* c)
{
    // This context's held draw is dropped before D3DDrawHeld runs; otherwise it would be drawn for
    // a window that is going away.
    D3DForgetHeld(c);
    D3DDrawHeld(); // another context's
    // Comes after D3DDrawHeld, which may have left the other context current.
    SDL_GL_MakeCurrent(c->m_sdl, c->m_gl);
    for (auto& entry : c->m_programs)
        glDeleteProgram(entry.second.m_program);
    glDeleteVertexArrays(3, c->m_vao);
    D3DDeleteStreamRings(c);
    glDeleteFramebuffers(1, &c->m_drawFbo);
    glDeleteFramebuffers(1, &c->m_readFbo);
    glDeleteFramebuffers(1, &c->m_windowFbo);
    glDeleteSamplers(8, c->m_samplers);
    for (const auto& p : c->m_presentPrograms)
        glDeleteProgram(p.m_program);
    glDeleteVertexArrays(1, &c->m_presentVao);
    // The window image is still 0 if it was never made; GL ignores the name 0 in its delete calls.
    glDeleteTextures(1, &c->m_windowImage);
    glDeleteTextures(1, &c->m_whiteTexture);
    SDL_GL_MakeCurrent(c->m_sdl, nullptr);
    SDL_GL_DeleteContext(c->m_gl);
    delete c;
}

// Installed as the window destroy hook, so a context ends with its window. A window without a
// context matches nothing and is ignored.
void OnWindowDestroyed(HWND window)
{
    for (size_t i = 0; i < g_contexts.size(); ++i)
        if (g_contexts[i]->m_window == window)
        {
            DeleteContext(g_contexts[i]);
            g_contexts.erase(g_contexts.begin() + long(i));
            // The erase shifts the later entries, so the loop must not go on; a window has only
            // one entry anyway.
            return;
        }
}

// GL's own reports of misuse (an error, a size that disagrees with a buffer), asked for with
// ZR_GL_DEBUG=1: printed at the call that caused them (synchronous output), with a count kept.
void GLAPIENTRY ReportGLDebug(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei, const GLchar* message,
                              const void*)
{
    // Notifications are neither printed nor counted.
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION)
        return;
    // Performance and portability remarks are printed, not counted: only misuse is.
    if (type == GL_DEBUG_TYPE_ERROR || type == GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR)
        ++g_glDebugReports;
    fprintf(stderr, "GL debug: source 0x%x type 0x%x id %u severity 0x%x: %s\n", source, type, id, severity,
            message ? message : "");
}

void EnableGLDebug()
{
    if (!GLDebugWanted())
        return;
    glEnable(GL_DEBUG_OUTPUT);
    // Synchronous output makes the driver call back inside the offending GL call, on the same
    // thread, so a breakpoint in ReportGLDebug shows the caller on the stack.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(ReportGLDebug, nullptr);
    // Enables messages of every source, type and severity; ReportGLDebug does the filtering.
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    fprintf(stderr, "GL debug output on\n");
}

// Expects the new context to be current. It makes the objects that need no sizes and sets the GL
// state that stays fixed; programs, stream rings and the window image are left at their empty
// defaults.
void InitContextObjects(tD3DGLContext* c)
{
    // Comes first, so that mistakes in the set-up calls below are reported too.
    EnableGLDebug();
    // Direct3D projections give a clip-space depth from 0 to w, where GL expects -w to w by
    // default. With this setting a Direct3D projection matrix keeps its full depth range without
    // being changed.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glCreateVertexArrays(3, c->m_vao);
    glCreateFramebuffers(1, &c->m_drawFbo);
    glCreateFramebuffers(1, &c->m_readFbo);
    glCreateFramebuffers(1, &c->m_windowFbo);
    glCreateSamplers(8, c->m_samplers);
    // samplerState is the one mirror member without an initialiser. The value -1 matches no real
    // setting, so the first use of each sampler sends its state.
    for (auto& s : c->m_mirror.samplerState)
        s[0] = s[1] = s[2] = s[3] = -1;
    glCreateVertexArrays(1, &c->m_presentVao);
    glGenTextures(1, &c->m_whiteTexture);
    glBindTexture(GL_TEXTURE_2D, c->m_whiteTexture);
    // All bits set reads as opaque white in any channel order.
    const uint32_t white = 0xFFFFFFFFu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Rows in client memory are tightly packed. GL's default alignment of 4 would pad them: a row
    // of 3 texels in R5G6B5 is 6 bytes, but GL would step by 8 and skew the image.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The scissor box limits glClear as well as draws, whereas the viewport does not limit
    // glClear.
    glEnable(GL_SCISSOR_TEST);
}
} // namespace

// --- hooks ---

void D3D8SetTextureMemory(uint32_t bytes) { g_textureMemory = bytes; }
void D3D8SetCallRecorder(std::vector<tD3DCall>* recorder) { g_recorder = recorder; }
// Arms a single failure. Calls of other kinds pass until one of this kind comes; arming again
// before then replaces the earlier request.
void D3D8FailNextCall(int call, HRESULT code)
{
    g_failCall = call;
    g_failCode = code;
}
// With lostCalls at 2, two consuming calls of D3DCooperativeLevel report a lost device and later
// ones report that it can be reset, until D3DEndDeviceLost. With 0 the reset stage starts at once.
void D3D8SetDeviceLost(int lostCalls)
{
    g_lost = true;
    g_lostCalls = lostCalls;
}
void D3D8FailNextDeviceCreation() { g_failDeviceCreation = true; }
uint64_t D3D8GetGLCallCount() { return g_d3dGLCalls; }
uint32_t D3DTextureMemory() { return g_textureMemory; }
uint32_t D3D8GetTextureMemory() { return g_textureMemory; }

int D3D8GetProgramCount()
{
    // Adds up the programs of the living contexts, so the result falls when a window is destroyed.
    size_t n = 0;
    for (const tD3DGLContext* c : g_contexts)
        n += c->m_programs.size();
    return int(n);
}

HRESULT D3DRecordCall(int call, uint32_t a, uint32_t b, uint32_t c, uint32_t d, const void* pointer)
{
    // Recorded before the failure check, so a call that is forced to fail still appears in the
    // record.
    if (g_recorder)
        g_recorder->push_back(tD3DCall{call, a, b, c, d, pointer});
    if (call == g_failCall)
    {
        // Disarmed before returning, so the same kind of call succeeds the next time.
        g_failCall = -1;
        return g_failCode;
    }
    return D3D_OK;
}

HRESULT D3DCooperativeLevel(bool consume)
{
    if (!g_lost)
        return D3D_OK;
    if (g_lostCalls > 0)
    {
        // A call with consume false sees the same answer without moving the countdown on.
        if (consume)
            --g_lostCalls;
        return D3DERR_DEVICELOST;
    }
    return D3DERR_DEVICENOTRESET;
}

void D3DEndDeviceLost()
{
    g_lost = false;
    g_lostCalls = -1;
}

void D3DDesktopMode(UINT* width, UINT* height)
{
    Probe();
    *width = g_probe.m_desktopW;
    *height = g_probe.m_desktopH;
}

// --- formats ---

const tD3DFormatInfo* D3DFindFormat(D3DFORMAT format)
{
    // A linear search of a few rows. The returned pointer is into a static table, so it stays
    // valid and is never freed; null means the format is unknown, which includes the depth
    // formats.
    for (const tD3DFormatInfo& f : kFormats)
        if (f.m_format == format)
            return &f;
    return nullptr;
}

bool D3DIsDepthFormat(D3DFORMAT format) { return format == D3DFMT_D24S8 || format == D3DFMT_D16; }

// --- contexts ---

int D3D8GetGLContextCount()
{
    return g_glContextsMade;
}

int D3D8GetGLDebugReportCount()
{
    return g_glDebugReports;
}

// Finds the window's context or makes it on first use, and leaves it current. The result belongs
// to g_contexts and dies with the window, so callers must not delete it.
tD3DGLContext* D3DContextForWindow(HWND window)
{
    for (tD3DGLContext* c : g_contexts)
        if (c->m_window == window)
        {
            D3DMakeCurrent(c);
            return c;
        }
    SDL_Window* sdl = GetSDLWindow(window);
    // SDL can put a GL context only on a window that was created with the OpenGL flag.
    if (!sdl || !(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL))
        return nullptr;
    SetContextAttributes();
    SDL_GLContext gl = SDL_GL_CreateContext(sdl);
    if (!gl)
        return nullptr;
    ++g_glContextsMade;
    PinDriverLibraries();
    // Buffer swaps do not wait for the display's refresh. The setting applies to the current
    // context, so it has to follow the creation.
    SDL_GL_SetSwapInterval(0);
    auto* c = new tD3DGLContext;
    c->m_window = window;
    c->m_sdl = sdl;
    c->m_gl = gl;
    InitContextObjects(c);
    g_contexts.push_back(c);
    // Setting the same function again for each further context changes nothing.
    SetWindowDestroyHook(OnWindowDestroyed);
    return c;
}

void D3DMakeCurrent(tD3DGLContext* c)
{
    D3DDrawHeld();
    // The window is compared as well as the context: D3DMakeCurrentOn can leave this context
    // current on a swap chain's window, and drawing would then go to the wrong one. Skipping the
    // switch when both match saves a costly call.
    if (SDL_GL_GetCurrentContext() != c->m_gl || SDL_GL_GetCurrentWindow() != c->m_sdl)
        SDL_GL_MakeCurrent(c->m_sdl, c->m_gl);
}

// Leaves the context attached to the other window until the next D3DMakeCurrent brings it back to
// its own.
bool D3DMakeCurrentOn(tD3DGLContext* c, HWND window)
{
    D3DDrawHeld();
    SDL_Window* sdl = GetSDLWindow(window);
    if (!sdl || !(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL))
        return false;
    return SDL_GL_MakeCurrent(sdl, c->m_gl) == 0;
}

// --- the reference count ---

ULONG cD3DUnknown::AddRef() { return ULONG(++m_refCount); }

ULONG cD3DUnknown::Release()
{
    // Kept in a local, because the member is gone once the object has deleted itself.
    const int left = --m_refCount;
    if (left == 0)
        delete this;
    return ULONG(left < 0 ? 0 : left);
}

// --- the Direct3D object ---

IDirect3D8* Direct3DCreate8(UINT sdkVersion)
{
    // Only video is started here; GL is first tried when the adapter count is asked for.
    if (sdkVersion != D3D_SDK_VERSION || !InitPlatformVideo())
        return nullptr;
    return new IDirect3D8();
}

UINT IDirect3D8::GetAdapterCount()
{
    Probe();
    return g_probe.m_ok ? 1 : 0;
}

HRESULT IDirect3D8::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* id)
{
    // GetAdapterCount also runs the probe, so g_probe is filled in before it is read below. The
    // other adapter methods rely on the same effect.
    if (adapter >= GetAdapterCount() || !id)
        return D3DERR_INVALIDCALL;
    memset(id, 0, sizeof *id);
    // snprintf cuts long driver texts to the field and still ends them with a zero.
    snprintf(id->Driver, sizeof id->Driver, "%s %s", g_probe.m_vendor.c_str(), g_probe.m_version.c_str());
    snprintf(id->Description, sizeof id->Description, "%s", g_probe.m_renderer.c_str());
    return D3D_OK;
}

namespace
{
std::vector<D3DDISPLAYMODE> Modes()
{
    Probe();
    return D3DSynthesiseModes(g_probe.m_desktopW, g_probe.m_desktopH);
}
} // namespace

// A wide screen's native size is seldom a usual one: the desktop's own is always offered.
std::vector<D3DDISPLAYMODE> D3DSynthesiseModes(UINT desktopWidth, UINT desktopHeight)
{
    // The modes are grouped by format. On a 3440 by 1440 desktop 16 listed sizes fit and the
    // desktop's own is added, giving 17 for each format and 68 in all. At 1366 by 768 five fit,
    // one of them the desktop itself, so nothing is added and the total is 20.
    std::vector<D3DDISPLAYMODE> modes;
    for (D3DFORMAT format : kModeFormats)
    {
        bool desktop = false;
        for (const auto& size : kModeSizes)
            if (size[0] <= desktopWidth && size[1] <= desktopHeight)
            {
                modes.push_back(D3DDISPLAYMODE{size[0], size[1], 60, format});
                // Notes that the list already held the desktop's size, which keeps it from being
                // offered twice.
                desktop = desktop || (size[0] == desktopWidth && size[1] == desktopHeight);
            }
        if (!desktop)
            modes.push_back(D3DDISPLAYMODE{desktopWidth, desktopHeight, 60, format});
    }
    return modes;
}

UINT IDirect3D8::GetAdapterModeCount(UINT adapter)
{
    return adapter < GetAdapterCount() ? UINT(Modes().size()) : 0;
}

HRESULT IDirect3D8::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode)
{
    // The list is built anew on each call, but from the same probed size, so an index means the
    // same mode as in GetAdapterModeCount.
    const std::vector<D3DDISPLAYMODE> modes = Modes();
    if (adapter >= GetAdapterCount() || mode >= modes.size() || !displayMode)
        return D3DERR_INVALIDCALL;
    *displayMode = modes[mode];
    return D3D_OK;
}

HRESULT IDirect3D8::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode)
{
    if (adapter >= GetAdapterCount() || !displayMode)
        return D3DERR_INVALIDCALL;
    *displayMode = D3DDISPLAYMODE{g_probe.m_desktopW, g_probe.m_desktopH, 60, D3DFMT_X8R8G8B8};
    return D3D_OK;
}

HRESULT IDirect3D8::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    if (adapter >= GetAdapterCount() || type != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    // The display format must itself be usable as a back buffer; A4R4G4B4, for example, is refused
    // here whatever is being checked.
    const tD3DFormatInfo* display = D3DFindFormat(adapterFormat);
    if (!display || !display->m_renderTarget)
        return D3DERR_NOTAVAILABLE;
    // Answered before the table lookup, which would find no row for a depth format.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return D3DIsDepthFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    const tD3DFormatInfo* f = D3DFindFormat(checkFormat);
    if (!f || !f->m_texture)
        return D3DERR_NOTAVAILABLE;
    // A1R5G5B5 passes as a plain texture but is refused with the render-target usage.
    if ((usage & D3DUSAGE_RENDERTARGET) && !f->m_renderTarget)
        return D3DERR_NOTAVAILABLE;
    (void)resourceType;
    return D3D_OK;
}

HRESULT IDirect3D8::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)
{
    if (adapter >= GetAdapterCount() || type != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    const tD3DFormatInfo* target = D3DFindFormat(renderTargetFormat);
    // Any back-buffer format goes with either depth format, so D16 is accepted with a 32-bit
    // target.
    if (!target || !target->m_renderTarget || !D3DIsDepthFormat(depthStencilFormat))
        return D3DERR_NOTAVAILABLE;
    (void)adapterFormat;
    return D3D_OK;
}

HRESULT IDirect3D8::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps)
{
    if (adapter >= GetAdapterCount() || type != D3DDEVTYPE_HAL || !caps)
        return D3DERR_INVALIDCALL;
    // Every capability not set below is thereby reported as absent.
    memset(caps, 0, sizeof *caps);
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->AdapterOrdinal = adapter;
    // The ramp is applied by the present pass, so it works everywhere.
    caps->Caps2 = D3DCAPS2_CANRENDERWINDOWED | D3DCAPS2_FULLSCREENGAMMA;
    caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps->RasterCaps = 0;
    caps->TextureCaps = D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_CUBEMAP;
    caps->TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                              D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFPOINT |
                              D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR |
                              D3DPTFILTERCAPS_MAGFANISOTROPIC;
    caps->MaxTextureWidth = DWORD(g_probe.m_maxTexture);
    caps->MaxTextureHeight = DWORD(g_probe.m_maxTexture);
    caps->MaxTextureAspectRatio = 0;
    caps->TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                          D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X |
                          D3DTEXOPCAPS_ADD | D3DTEXOPCAPS_BLENDFACTORALPHA;
    // These limits match the arrays of eight stages, textures and lights in the device state and
    // the program key; raising one means enlarging those too.
    caps->MaxTextureBlendStages = 8;
    caps->MaxSimultaneousTextures = 8;
    caps->MaxActiveLights = 8;
    return D3D_OK;
}

HRESULT IDirect3D8::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD, D3DPRESENT_PARAMETERS* pp,
                                 IDirect3DDevice8** device)
{
    if (!device || !pp)
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    // Armed by D3D8FailNextDeviceCreation and cleared here, so only one creation fails.
    if (g_failDeviceCreation)
    {
        g_failDeviceCreation = false;
        return D3DERR_NOTAVAILABLE;
    }
    if (adapter >= GetAdapterCount() || type != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    // The presentation parameters' own window wins; the focus window serves when none is given.
    const HWND window = pp->hDeviceWindow ? pp->hDeviceWindow : focusWindow;
    const tD3DFormatInfo* format = D3DFindFormat(pp->BackBufferFormat);
    // A zero size is refused rather than filled in from the window. The upper limit is the probed
    // one, as the adapter check above has already run Probe.
    if (!format || !format->m_renderTarget || pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0 ||
        pp->BackBufferWidth > UINT(g_probe.m_maxTexture) || pp->BackBufferHeight > UINT(g_probe.m_maxTexture) ||
        (pp->EnableAutoDepthStencil && !D3DIsDepthFormat(pp->AutoDepthStencilFormat)))
        return D3DERR_INVALIDCALL;
    tD3DGLContext* context = D3DContextForWindow(window);
    if (!context)
        return D3DERR_NOTAVAILABLE;
    auto* d = new IDirect3DDevice8(this, adapter, window, *pp, context);
    // The constructor cannot return an error, so Build reports it. After a failure the context
    // stays with its window, and a later attempt there finds it again.
    if (!d->Build())
    {
        d->Release();
        return D3DERR_NOTAVAILABLE;
    }
    *device = d;
    return D3D_OK;
}
