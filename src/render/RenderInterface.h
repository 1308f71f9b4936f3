#pragma once
// cRenderInterface: the display configuration and the factory of the renderer. One instance
// exists from start-up (InitRenderInterface) to shutdown ("DoneRenderInterface"). It reads and
// writes "Cfg\render.cfg", enumerates the adapters with their modes, depth and texture formats
// and capabilities, validates a requested configuration against them (correcting, never
// refusing: the corrections are written back into the request), creates the renderer with the
// validated configuration, and re-creates it for new display settings or after a lost device,
// carrying the renderer's state and the current level's light maps across.
//
// What it promises:
// - Validation always yields a usable configuration of a usable adapter; an "API" outside 0
//   and 1 and a negative "ADAPTER" are corrections like any other.
// - A reset that cannot bring back even the previous configuration is a fatal error report
//   carrying the interface's error text: the program never goes on without a renderer.
// Main thread only.

#include "foundation/io/ConfigFile.h"
#include "render/Render.h"

#include <cstdint>

class cBspTree;
class IDirect3D8;

// A requested display configuration: what render.cfg, the options menus and the console
// commands work on.
struct tDisplayConfig
{
    int32_t nAdapter;
    int32_t nWidth;
    int32_t nHeight;
    int32_t bWindowed;
    int32_t nBppDisplay;
    int32_t nBppZBuffer;
    int32_t nBppTexture;
    int32_t nFilter;
    int32_t bTripleBuffer;
    int32_t nGamma;
    int32_t nBrightness;
    int32_t nContrast;
};
static_assert(sizeof(tDisplayConfig) == 12 * 4, "tDisplayConfig is 12 ints");

inline constexpr int RENDER_MAX_MODES = 64;
inline constexpr int RENDER_MAX_ADAPTERS = 4;

// One usable display set of an adapter; pfDisplay 0 marks it unusable.
struct tRenderDisplay
{
    int32_t pfDisplay;
    int32_t nModes;
    int32_t modes[RENDER_MAX_MODES][3]; // width, height, refresh; by width, then height
    int32_t pfZBuffer16, pfZBuffer32;
    int32_t pfTexture16, pfTexture32;
    int32_t pfAlphaTest16, pfAlphaTest32;
    int32_t pfAlphaBlend16, pfAlphaBlend32;
};

struct tRenderAdapter
{
    char szDriver[512];
    char szDescription[512];
    tRenderCaps caps;
    tRenderDisplay windowed;
    tRenderDisplay display16;
    tRenderDisplay display32;
};

struct tRenderApi
{
    int32_t bAvailable;
    char szName[64];
    int32_t nAdapters;
    tRenderAdapter adapters[RENDER_MAX_ADAPTERS];
};

// What an adapter offers before the display sets are chosen: the input of the enumeration,
// so that validation can be tried on hand-made adapters as well as on the device's answer.
struct tAdapterDescription
{
    char szDriver[512];
    char szDescription[512];
    tRenderCaps caps;
    int32_t desktopWidth, desktopHeight, desktopFormat;
    int32_t nModes;
    int32_t modes[256][4]; // width, height, refresh, format, in the adapter's order
    // Formats the device accepts, with the display format they would be used with.
    int (*acceptsDepth)(const void* context, int depthFormat, int displayFormat);
    int (*acceptsTexture)(const void* context, int textureFormat, int displayFormat);
    const void* context;
};

class cRenderInterface
{
public:
    cRenderInterface();
    virtual ~cRenderInterface();

    // Loads the configuration file (its keys fill the API, the display configuration and the
    // shadow mode; a missing or broken file leaves the defaults), then creates the renderer.
    int CreateRender(HWND hwnd, const char* configFile);
    // Loads m_szConfigFile into the bound settings; a file that is missing or does not run
    // leaves the defaults.
    void LoadConfigFile();
    int CreateRender(HWND hwnd, int api, const tDisplayConfig* config);
    void DestroyRender();
    // 1 when the new configuration was applied, 0 when the previous one had to be restored.
    int ResetRender(HWND hwnd, int api, const tDisplayConfig* config, int force);
    // Corrects the API and the configuration in place and fills the renderer's record; 1 when
    // nothing had to be corrected.
    int ValidateConfig(int* api, tDisplayConfig* config, tRenderConfig* out);
    void SetMap(cBspTree* map) { m_pMap = map; }
    void SaveConfig();
    int GetInfoDX(tRenderApi* api);
    int GetInfoGL(tRenderApi* api);
    int IsZBufferDX(int adapter, int depthFormat, int displayFormat, IDirect3D8* d3d);
    int IsTextureDX(int adapter, int textureFormat, int displayFormat, IDirect3D8* d3d);

    // Builds one adapter's record from its description; 1 when at least one set is usable.
    int EnumerateAdapter(const tAdapterDescription& description, int adapterIndex, tRenderAdapter* adapter);

    tRenderApi m_api[2];
    int32_t m_nApi;
    tDisplayConfig m_displayConfig;
    tDisplayConfig m_defaultConfig;
    char m_szError[256];
    cConfigFile* m_configFile;
    // Per bit depth (0: 32, 1: 16) and kind (display, depth, opaque, alpha test, alpha blend),
    // up to 8 formats, 0-terminated, tried in order.
    int32_t m_formats[2][5][8];
    cBspTree* m_pMap;
    char m_szConfigFile[256];

    // Corrections of the last validation, for the tests.
    int m_nCorrections;

private:
    // A renderer for the validated configuration of the chosen adapter; 1 when Init succeeded,
    // else 0 with m_szError set and no renderer.
    int MakeRender(HWND hwnd, const tRenderConfig& config, int adapter);
    void BindKeys();
};

// The render interface, null before InitRenderInterface and after shutdown.
extern cRenderInterface* renderInterface;
// 1 while the "Detail textures" option is off: shaders use their pass lists without detail.
extern int g_noDetailTextures;

// The managers of the layers above that live as long as the render interface (the level's way to
// the shaders, the model and animation managers, the light engine). The program names them once
// at start-up: InitRenderInterface makes them after its shader and texture managers,
// DoneRenderInterface frees them before those. The level's light maps are device textures: while
// the renderer is remade (ResetRender) they are given back before and made again after.
struct tRenderCompanions
{
    void (*Make)();
    void (*Free)();
    void (*ReleaseLightMaps)(cBspTree* level);
    void (*ReloadLightMaps)(cBspTree* level);
};
void SetRenderCompanions(const tRenderCompanions* companions);

// Creates the render interface, the rendering managers that exist and the companions, and
// registers "DoneRenderInterface" on the shutdown list.
void InitRenderInterface();
void DoneRenderInterface();
