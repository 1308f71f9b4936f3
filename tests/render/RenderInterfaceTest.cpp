// The render interface: enumeration and validation on hand-made adapters and on the layer's
// real answer, render.cfg loading (the documented cases and hostile files), saving, creating and
// resetting the renderer.
#include "RenderTestSupport.h"
#include "ShaderTestSupport.h"
#include "foundation/debug/Guard.h"
#include "foundation/script/ScriptRunner.h"
#include "platform/MsgBox.h"
#include "platform/d3d8/D3D8.h"
#include "render/RenderInterface.h"
#include "render/ShaderManager.h"
#include "render/dx/RenderDX.h"
#include "support/GLWindow.h"
#include "world/bsp/BspServices.h"
#include "world/bsp/BspTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using rendertest::cWorkingFolder;

namespace
{
// Holds the depth and texture formats a hand-made adapter will accept. MakeAdapter hands its
// address to the two callbacks below as their context.
struct tFormats
{
    std::set<int> depth, texture;
};

// Returns 1 when the format is in the set, 0 otherwise. The last argument is ignored, so an answer
// depends on the format alone.
int AcceptDepth(const void* context, int format, int) { return static_cast<const tFormats*>(context)->depth.count(format) > 0; }
int AcceptTexture(const void* context, int format, int)
{
    return static_cast<const tFormats*>(context)->texture.count(format) > 0;
}

// An adapter of the usual sizes in the given display formats.
tAdapterDescription* MakeAdapter(const tFormats& formats, const std::vector<int>& displayFormats,
                                 std::vector<std::array<int, 4>> extra = {})
{
    // The caller owns the result; the tests keep it in a unique_ptr.
    auto* d = new tAdapterDescription();
    // Zeroing matters beyond tidiness: nModes is the running index for the loops below and must
    // start at 0.
    memset(d, 0, sizeof *d);
    strcpy(d->szDescription, "hand-made");
    d->caps.bCanRenderWindowed = 1;
    d->caps.nMinFilterCaps = 3;
    d->caps.nMagFilterCaps = 3;
    d->caps.nMipFilterCaps = 3;
    d->desktopWidth = 1024;
    d->desktopHeight = 768;
    d->desktopFormat = PF_X8R8G8B8;
    // Two sizes are there to be turned down: 1024 x 768 equals the desktop and so is no windowed
    // size, and 300 x 200 is too narrow for any set.
    const int sizes[][2] = {{320, 200}, {640, 480}, {800, 600}, {1024, 768}, {300, 200}};
    for (int f : displayFormats)
        for (const auto& s : sizes)
        {
            // A mode row is width, height, refresh rate and format, in that order.
            int* m = d->modes[d->nModes++];
            m[0] = s[0], m[1] = s[1], m[2] = 60, m[3] = f;
        }
    // Extra modes go in after the regular ones, so a repeated size arrives when its 60 Hz entry
    // has already been listed.
    for (const auto& e : extra)
    {
        int* m = d->modes[d->nModes++];
        m[0] = e[0], m[1] = e[1], m[2] = e[2], m[3] = e[3];
    }
    d->acceptsDepth = AcceptDepth;
    d->acceptsTexture = AcceptTexture;
    // Only the address is kept. The format set must outlive every use of the adapter, which is why
    // callers pass kAll or a local that lives as long as the adapter.
    d->context = &formats;
    return d;
}

const tFormats kAll = {{PF_D16, PF_D24S8}, {PF_X8R8G8B8, PF_A8R8G8B8, PF_R5G6B5, PF_X1R5G5B5, PF_A1R5G5B5, PF_A4R4G4B4}};

// An interface whose API 0 is two hand-made adapters: a full one and a second without
// linear mip filtering; optionally a 16-bit-only first adapter.
void Install(cRenderInterface& ri, bool sixteenOnly = false)
{
    // Clears every API entry, so APIs other than 0 stay unavailable. The "api 1 falls back" case
    // in ValidationCases relies on this.
    memset(&ri.m_api, 0, sizeof ri.m_api);
    std::unique_ptr<tAdapterDescription> a(
        sixteenOnly ? MakeAdapter(kAll, {PF_R5G6B5})
                    : MakeAdapter(kAll, {PF_R5G6B5, PF_X8R8G8B8}, {{800, 600, 100, PF_R5G6B5}, {800, 600, 75, PF_X8R8G8B8}}));
    if (sixteenOnly)
        a->desktopFormat = PF_R5G6B5;
    std::unique_ptr<tAdapterDescription> b(MakeAdapter(kAll, {PF_R5G6B5, PF_X8R8G8B8}));
    // Value 1 in place of 3 takes linear mip filtering away; ValidationCases uses this to see
    // filter 3 lowered to 2 on adapter 1.
    b->caps.nMipFilterCaps = 1;
    // A failed ASSERT here leaves only Install, not the test that called it, so the test would go
    // on with a partly filled interface.
    ASSERT_EQ(ri.EnumerateAdapter(*a, 0, &ri.m_api[0].adapters[0]), 1);
    ASSERT_EQ(ri.EnumerateAdapter(*b, 1, &ri.m_api[0].adapters[1]), 1);
    // EnumerateAdapter is called directly here, so the adapter count and the availability flag are
    // set by hand.
    ri.m_api[0].nAdapters = 2;
    ri.m_api[0].bAvailable = 1;
}

tDisplayConfig Config(int width, int height, int windowed, int bpp)
{
    // Field order: adapter, width, height, windowed, display depth, z-buffer depth, texture depth,
    // filter, triple buffering, gamma, brightness, contrast. Tests that need other values change
    // the returned copy.
    return tDisplayConfig{0, width, height, windowed, bpp, 16, 16, 2, 0, 50, 50, 50};
}
} // namespace

TEST(RenderInterface, EnumerationOfAHandMadeAdapter)
{
    cRenderInterface ri;
    Install(ri);
    const tRenderAdapter& a = ri.m_api[0].adapters[0];
    // Windowed: the desktop's format, sizes smaller than the desktop in both directions.
    EXPECT_EQ(a.windowed.pfDisplay, PF_X8R8G8B8);
    // Five sizes go in, and 1024 x 768 and 300 x 200 drop out. That leaves 320 x 200, 640 x 480
    // and 800 x 600, so index 2 is 800 wide.
    ASSERT_EQ(a.windowed.nModes, 3);
    EXPECT_EQ(a.windowed.modes[0][0], 320);
    EXPECT_EQ(a.windowed.modes[2][0], 800);
    EXPECT_EQ(a.display16.pfDisplay, PF_R5G6B5);
    EXPECT_EQ(a.display32.pfDisplay, PF_X8R8G8B8);
    // 300 x 200 is too narrow; 60 Hz and 100 Hz stay 60, 60 Hz and 75 Hz become 75.
    ASSERT_EQ(a.display16.nModes, 4);
    EXPECT_EQ(a.display16.modes[2][2], 60);
    EXPECT_EQ(a.display32.modes[2][2], 75);
    EXPECT_EQ(a.display16.pfZBuffer16, PF_D16);
    EXPECT_EQ(a.display16.pfZBuffer32, PF_D24S8);
    EXPECT_EQ(a.display16.pfAlphaBlend16, PF_A4R4G4B4);
    EXPECT_EQ(a.display16.pfAlphaTest16, PF_A1R5G5B5);
    // Only the first adapter renders in a window.
    EXPECT_EQ(ri.m_api[0].adapters[1].windowed.pfDisplay, 0);
    // An adapter with no alpha-blended texture format at all is not usable.
    tFormats none = kAll;
    // Works on a copy, so kAll stays whole for the other tests. PF_A1R5G5B5 remains in the set but
    // does not count as an alpha-blended format.
    none.texture.erase(PF_A8R8G8B8);
    none.texture.erase(PF_A4R4G4B4);
    std::unique_ptr<tAdapterDescription> c(MakeAdapter(none, {PF_R5G6B5}));
    tRenderAdapter out;
    EXPECT_EQ(ri.EnumerateAdapter(*c, 0, &out), 0);
}

TEST(RenderInterface, ValidationCases)
{
    cRenderInterface ri;
    Install(ri);
    // Each row gives the request, the expected return value and the corrected output. An unknown
    // size falls to the first mode, 320 x 200, and returns 0, while depth 24 becomes 16 and still
    // returns 1. Filter 2 comes out as min 2, mag 2 and mip 1.
    const struct
    {
        const char* name;
        int api;
        tDisplayConfig in;
        int result;
        int apiOut, width, height, windowed, bpp, filter;
        int minF, magF, mipF;
    } cases[] = {
        {"valid", 0, Config(640, 480, 0, 16), 1, 0, 640, 480, 0, 16, 2, 2, 2, 1},
        {"unknown size", 0, Config(1000, 700, 0, 32), 0, 0, 320, 200, 0, 32, 2, 2, 2, 1},
        {"depth 24", 0, Config(640, 480, 0, 24), 1, 0, 640, 480, 0, 16, 2, 2, 2, 1},
        {"windowed desktop size", 0, Config(1024, 768, 1, 32), 0, 0, 320, 200, 1, 32, 2, 2, 2, 1},
        {"api -7", -7, Config(640, 480, 0, 16), 0, 0, 640, 480, 0, 16, 2, 2, 2, 1},
        {"api 9", 9, Config(640, 480, 0, 16), 0, 0, 640, 480, 0, 16, 2, 2, 2, 1},
        {"api 1 falls back", 1, Config(640, 480, 0, 16), 0, 0, 640, 480, 0, 16, 2, 2, 2, 1},
    };
    for (const auto& c : cases)
    {
        // ValidateConfig writes its corrections through both pointers, so it gets copies of the
        // constant row.
        int api = c.api;
        tDisplayConfig cfg = c.in;
        tRenderConfig out;
        EXPECT_EQ(ri.ValidateConfig(&api, &cfg, &out), c.result) << c.name;
        EXPECT_EQ(api, c.apiOut) << c.name;
        EXPECT_EQ(out.nWidth, c.width) << c.name;
        EXPECT_EQ(cfg.nWidth, c.width) << c.name;
        EXPECT_EQ(out.nHeight, c.height) << c.name;
        EXPECT_EQ(out.bWindowed, c.windowed) << c.name;
        EXPECT_EQ(cfg.nBppDisplay, c.bpp) << c.name;
        EXPECT_EQ(out.nMinFilter, c.minF) << c.name;
        EXPECT_EQ(out.nMagFilter, c.magF) << c.name;
        EXPECT_EQ(out.nMipFilter, c.mipF) << c.name;
        // Formats must be filled in even for rows that return 0: a refused request still yields a
        // configuration that can be used.
        EXPECT_NE(out.pfDisplay, 0) << c.name;
        EXPECT_NE(out.pfZBuffer, 0) << c.name;
        EXPECT_NE(out.pfTextureAlphaBlend, 0) << c.name;
    }

    // Filter 3 without linear mip filtering on adapter 1; filter 7 becomes 0 unmarked.
    int api = 0;
    tDisplayConfig cfg = Config(640, 480, 0, 16);
    cfg.nAdapter = 1;
    cfg.nFilter = 3;
    tRenderConfig out;
    EXPECT_EQ(ri.ValidateConfig(&api, &cfg, &out), 0);
    EXPECT_EQ(cfg.nFilter, 2);
    EXPECT_EQ(out.nMinFilter, 2);
    EXPECT_EQ(out.nMipFilter, 1);
    cfg = Config(640, 480, 0, 16);
    cfg.nFilter = 7;
    EXPECT_EQ(ri.ValidateConfig(&api, &cfg, &out), 1);
    EXPECT_EQ(cfg.nFilter, 0);
    EXPECT_EQ(out.nMinFilter, 0);
    EXPECT_EQ(out.nMagFilter, 1);
    EXPECT_EQ(out.nMipFilter, 0);
    // Windowed on adapter 1 is refused; a negative adapter becomes 0; levels are clamped.
    cfg = Config(640, 480, 1, 16);
    cfg.nAdapter = 1;
    EXPECT_EQ(ri.ValidateConfig(&api, &cfg, &out), 0);
    // The request is turned into full screen on the same adapter, since adapter 1 has no windowed
    // set.
    EXPECT_EQ(cfg.bWindowed, 0);
    cfg = Config(640, 480, 0, 16);
    cfg.nAdapter = -1;
    cfg.nGamma = 130;
    cfg.nContrast = -4;
    // Three corrections happen in one call: adapter -1 to 0, gamma 130 to 100 and contrast -4 to
    // 0. The single 0 returned does not tell which of them caused it.
    EXPECT_EQ(ri.ValidateConfig(&api, &cfg, &out), 0);
    EXPECT_EQ(cfg.nAdapter, 0);
    EXPECT_EQ(out.nGamma, 100);
    EXPECT_EQ(out.nContrast, 0);

    // A 16-bit-only adapter turns 32 into 16.
    cRenderInterface sixteen;
    // Its modes are all PF_R5G6B5, so there is no 32-bit display set to choose from.
    Install(sixteen, true);
    cfg = Config(640, 480, 0, 32);
    EXPECT_EQ(sixteen.ValidateConfig(&api, &cfg, &out), 0);
    EXPECT_EQ(cfg.nBppDisplay, 16);
    EXPECT_EQ(out.pfDisplay, PF_R5G6B5);
}

TEST(RenderInterface, RealAdapterOnLlvmpipe)
{
    cRenderInterface ri;
    ASSERT_EQ(ri.GetInfoDX(&ri.m_api[0]), 1);
    EXPECT_EQ(ri.m_api[0].nAdapters, 1);
    EXPECT_STREQ(ri.m_api[0].szName, "DX8");
    const tRenderAdapter& a = ri.m_api[0].adapters[0];
    EXPECT_NE(a.windowed.pfDisplay, 0);
    EXPECT_NE(a.display16.pfDisplay, 0);
    EXPECT_NE(a.display32.pfDisplay, 0);
    EXPECT_EQ(a.display16.pfZBuffer16, PF_D16);
    EXPECT_EQ(a.display32.pfZBuffer32, PF_D24S8);
    EXPECT_EQ(a.display32.pfAlphaBlend16, PF_A4R4G4B4);
    // The windowed set holds 640 x 480 under a larger desktop.
    bool has640 = false;
    // The place of 640 x 480 in the list depends on what the real adapter reports, so the list is
    // searched instead of indexed.
    for (int i = 0; i < a.windowed.nModes; ++i)
        has640 |= a.windowed.modes[i][0] == 640 && a.windowed.modes[i][1] == 480;
    EXPECT_TRUE(has640);
    EXPECT_EQ(ri.GetInfoGL(&ri.m_api[1]), 0);
}

namespace
{
// Installs the script file reader for tests that load render.cfg. The reader is global, so
// TearDown clears it and later tests do not inherit it.
class RenderInterfaceFiles : public testing::Test
{
protected:
    void SetUp() override { SetScriptFileReader(zrtest::ReadAccountedFile); }
    void TearDown() override { SetScriptFileReader(nullptr); }
    // Built before SetUp and destroyed after TearDown, so the folder exists for as long as the
    // reader is installed.
    cWorkingFolder m_folder;
};
} // namespace

TEST_F(RenderInterfaceFiles, HostileConfigFilesValidateToUsableConfigurations)
{
    const struct
    {
        const char* text;
        int api, adapter, width, height;
    } cases[] = {
        {"", 0, 0, 640, 480},
        {"API = -7\nADAPTER = -1\nWINDOWED = 1\n", 0, 0, 640, 480},
        {"API = 9\nWIDTH = 1e9\nHEIGHT = -5\nWINDOWED = 1\n", 0, 0, 640, 480},
        {"WIDTH = 'wide'\nHEIGHT = {}\nWINDOWED = 1\n", 0, 0, 640, 480},
        {"this is not Lua (((\n", 0, 0, 640, 480},
        {"error('boom')\n", 0, 0, 640, 480},
        {"WIDTH = 800\nHEIGHT = 600\nWINDOWED = 1\nBPP_DISPLAY = 32\nSHADOW = 2\n", 0, 0, 800, 600},
    };
    for (const auto& c : cases)
    {
        zrtest::WriteFileText(m_folder.Dir().File("render.cfg"), c.text);
        cRenderInterface ri;
        snprintf(ri.m_szConfigFile, sizeof ri.m_szConfigFile, "%s", m_folder.Dir().File("render.cfg").c_str());
        ri.LoadConfigFile();
        // Loading leaves the file's raw values in place, such as API -7. The adapters must be
        // enumerated before ValidateConfig, which picks its modes and formats from them.
        ri.m_api[0].bAvailable = ri.GetInfoDX(&ri.m_api[0]);
        tRenderConfig out;
        ri.ValidateConfig(&ri.m_nApi, &ri.m_displayConfig, &out);
        EXPECT_EQ(ri.m_nApi, c.api) << c.text;
        EXPECT_EQ(out.adapter, c.adapter) << c.text;
        EXPECT_GT(out.nWidth, 0) << c.text;
        EXPECT_NE(out.pfDisplay, 0) << c.text;
        // The exact size is compared only for the row asking for 800 x 600; the others need just a
        // positive width and a display format.
        if (c.width == 800)
        {
            EXPECT_EQ(out.nWidth, 800);
            EXPECT_EQ(out.nHeight, 600);
            EXPECT_EQ(g_shadowMode, 2);
        }
    }
    SetBackTraceCapture(0);
    // The SHADOW key of the last row set this global to 2; it goes back to 1 so the value does not
    // reach later tests.
    g_shadowMode = 1;
}

TEST_F(RenderInterfaceFiles, SaveWritesTheKeysInOrder)
{
    cRenderInterface ri;
    snprintf(ri.m_szConfigFile, sizeof ri.m_szConfigFile, "render.cfg");
    ri.m_nApi = 0;
    // Gamma, brightness and contrast differ from each other, so two swapped keys would show in the
    // saved text.
    ri.m_displayConfig = tDisplayConfig{0, 800, 600, 1, 32, 16, 32, 3, 0, 40, 55, 60};
    // SHADOW is written from this global, not from m_displayConfig.
    g_shadowMode = 2;
    const std::string path = m_folder.Dir().File("saved.cfg");
    // Save writes to the path it is given, which here differs from m_szConfigFile.
    ASSERT_EQ(ri.m_configFile->Save(path.c_str()), 1);
    g_shadowMode = 1;
    EXPECT_EQ(zrtest::ReadFileText(path), "API = 0\nADAPTER = 0\nWIDTH = 800\nHEIGHT = 600\nWINDOWED = 1\n"
                                          "BPP_DISPLAY = 32\nBPP_ZBUFFER = 16\nBPP_TEXTURE = 32\nFILTER = 3\n"
                                          "TRIPLEBUFFER = 0\nGAMMA = 40\nBRIGHTNESS = 55\nCONTRAST = 60\nSHADOW = 2\n");
}

namespace
{
// Records the level's light-map traffic during a reset.
class cLightMapRecorder : public cBspRenderServices
{
public:
    void BeginShadersLoad() override {}
    void EndShadersLoad() override {}
    int LoadShader(const char*) override { return -1; }
    int DeleteShader(int) override { return 0; }
    int CastShadows(int) override { return 1; }
    int GetBlend(int) override { return 0; }
    int GetMaterial(int) override { return 0; }
    int LoadLightMap(const uint32_t* texels, int, int) override
    {
        // The first texel stands for the whole page, so the test gives each page a different one.
        m_loaded.push_back(texels[0]);
        // The size is read after the push, so the first page gets slot 201 and the second 202.
        // These cannot be mistaken for the old slots 7 and 8.
        return 200 + int(m_loaded.size());
    }
    void DeleteTexture(int slot) override { m_deleted.push_back(slot); }
    std::vector<uint32_t> m_loaded;
    std::vector<int> m_deleted;
};
} // namespace

TEST_F(RenderInterfaceFiles, CreateAndResetTheRenderer)
{
    zrtest::cGLWindow window(640, 480);
    cShaderManager* savedManager = shaderManager;
    cShaderManager manager;
    // The global points at a local, so it must be restored before the test returns, and after
    // DestroyRender.
    shaderManager = &manager;
    cRenderInterface ri;
    // A missing file gives the defaults: 640 x 480 full screen (the window never changes mode).
    ASSERT_EQ(ri.CreateRender(window.Handle(), "missing.cfg"), 1) << ri.m_szError;
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->m_config.nWidth, 640);
    EXPECT_STREQ(ri.m_szConfigFile, "missing.cfg");
    // These values are set on the renderer before the reset and must be found on it afterwards.
    render->m_bFog = 1;
    render->m_fogColor = 0x123456;
    render->m_fFogEnd = 77.0f;
    g_lineShader = 5;

    // A level with two light-map pages.
    cLightMapRecorder services;
    cBspRenderServices* savedServices = g_bspRenderServices;
    g_bspRenderServices = &services;
    cBspTree tree;
    int32_t slots[2] = {7, 8};
    // Two pages of 2 x 2 texels lie one after the other, so page 1 starts at index 4, where 0xB
    // is.
    uint32_t pages[2 * 4] = {0xA, 0, 0, 0, 0xB, 0, 0, 0};
    tree.m_pageCount = 2;
    tree.m_pageWidth = 2;
    tree.m_pageHeight = 2;
    tree.m_pageTextures = slots;
    tree.m_pages = pages;
    // Gives ResetRender access to the level whose light maps it has to delete and load again.
    ri.SetMap(&tree);

    // An unsupported size with force 0 keeps the old configuration.
    tDisplayConfig request = ri.m_displayConfig;
    request.nWidth = 1000;
    request.nHeight = 700;
    // The 0 reports that the request was refused, yet a working renderer with the old size must
    // exist afterwards.
    EXPECT_EQ(ri.ResetRender(window.Handle(), 0, &request, 0), 0);
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->m_config.nWidth, 640);
    // The fog, the shader globals and the light maps are back.
    EXPECT_EQ(render->m_bFog, 1);
    EXPECT_EQ(render->m_fogColor, 0x123456u);
    EXPECT_EQ(render->m_fFogEnd, 77.0f);
    EXPECT_EQ(g_lineShader, 5);
    // Both old textures are deleted, both pages are loaded again in page order, and the new slots
    // are written back into the tree's array.
    EXPECT_EQ(services.m_deleted, (std::vector<int>{7, 8}));
    EXPECT_EQ(services.m_loaded, (std::vector<uint32_t>{0xA, 0xB}));
    EXPECT_EQ(slots[0], 201);
    EXPECT_EQ(slots[1], 202);
    // With force 1 the corrected size is applied.
    EXPECT_EQ(ri.ResetRender(window.Handle(), 0, &request, 1), 1);
    EXPECT_NE(render->m_config.nWidth, 1000);
    EXPECT_EQ(ri.m_displayConfig.nWidth, render->m_config.nWidth);
    // A renderer that draws works after the reset.
    EXPECT_EQ(render->BeginFrame(0xFF000000), 1);
    EXPECT_EQ(render->EndFrame(1), 1);

    // The interface lets go of the tree before the tree is taken apart.
    ri.SetMap(nullptr);
    // The arrays are locals declared after the tree, so they are gone by the time its destructor
    // runs. It must find no pointers and no pages.
    tree.m_pageTextures = nullptr;
    tree.m_pages = nullptr;
    tree.m_pageCount = 0;
    g_bspRenderServices = savedServices;
    ri.DestroyRender();
    EXPECT_EQ(render, nullptr);
    shaderManager = savedManager;
    g_lineShader = -1;

    // A device that cannot be made: the interface's error, no renderer.
    cRenderInterface failing;
    // Arms a failure for the next device creation, the one CreateRender is about to attempt.
    D3D8FailNextDeviceCreation();
    EXPECT_EQ(failing.CreateRender(window.Handle(), "missing.cfg"), 0);
    EXPECT_EQ(render, nullptr);
    EXPECT_NE(std::string(failing.m_szError).find("device creation failure:\nD3DERR_NOTAVAILABLE"), std::string::npos)
        << failing.m_szError;
}

TEST_F(RenderInterfaceFiles, AFailedFallBackEndsInTheFatalReport)
{
    zrtest::cGLWindow window(640, 480);
    cShaderManager* savedManager = shaderManager;
    cShaderManager manager;
    shaderManager = &manager;
    cRenderInterface ri;
    ASSERT_EQ(ri.CreateRender(window.Handle(), "missing.cfg"), 1) << ri.m_szError;
    // An unsupported size without force falls back to the old configuration, whose device
    // cannot be made again: the program ends through its error path with the interface's text.
    tDisplayConfig request = ri.m_displayConfig;
    request.nWidth = 1000;
    request.nHeight = 700;
    // With force 0 the unsupported size is never tried, so the armed failure hits the attempt to
    // restore the old configuration.
    D3D8FailNextDeviceCreation();
    const std::string fatal = shadertest::Fatal([&] { ri.ResetRender(window.Handle(), 0, &request, 0); });
    EXPECT_NE(fatal.find("device creation failure:\nD3DERR_NOTAVAILABLE"), std::string::npos) << fatal;
    EXPECT_EQ(render, nullptr);
    // Without a renderer a reset is an assertion that may go on, and fails.
    SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 1);
    // Even force 1 does not create a renderer where none exists.
    EXPECT_EQ(ri.ResetRender(window.Handle(), 0, &request, 1), 0);
    SetMessageBoxPolicy(MSGBOX_POLICY_DEFAULT, -1);
    EXPECT_EQ(render, nullptr);
    // A renderer made again works.
    ASSERT_EQ(ri.CreateRender(window.Handle(), "missing.cfg"), 1) << ri.m_szError;
    EXPECT_EQ(render->BeginFrame(0xFF000000), 1);
    EXPECT_EQ(render->EndFrame(1), 1);
    ri.DestroyRender();
    shaderManager = savedManager;
}
