// The Direct3D 8 layer on llvmpipe: enumeration, clears, Direct3D's rasterisation rules against
// an exact reference rasteriser, culling, textures, the present pass through the gamma ramp,
// the lost-device play, the recorder and the index check.
#include "platform/d3d8/D3D8.h"
#include "platform/d3d8/D3D8Internal.h"
#include "support/GLWindow.h"

// Has to stand before the GL headers: glext.h declares functions such as glBindFramebuffer, which
// the gamma test calls directly, only when this macro is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// The memory layout is the one D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1 describes: 12 bytes of
// position, 4 of colour, 8 of texture coordinates, 24 in all. The draws pass its size as the
// stride, so a member added or moved here makes the device read the wrong bytes.
struct tColorVertex
{
    float x, y, z;
    // Packed as 0xAARRGGBB, the same order in which Pixel returns what was drawn.
    uint32_t color;
    float u, v;
};

// A device on a hidden window of the back buffer's size.
class cDevice
{
public:
    // A failure is not reported here: either step can leave m_device null, and so the tests assert
    // on it before anything else. Passing D3DFMT_UNKNOWN as the depth format gives a device
    // without a depth buffer.
    cDevice(int width, int height, D3DFORMAT format = D3DFMT_X8R8G8B8, D3DFORMAT depth = D3DFMT_D24S8)
        : m_window(width, height), m_width(width), m_height(height)
    {
        m_d3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!m_d3d)
            return;
        D3DPRESENT_PARAMETERS pp = {};
        pp.BackBufferWidth = UINT(width);
        pp.BackBufferHeight = UINT(height);
        pp.BackBufferFormat = format;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = m_window.Handle();
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = depth != D3DFMT_UNKNOWN;
        pp.AutoDepthStencilFormat = depth;
        m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window.Handle(), D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &m_device);
        if (m_device)
        {
            // Direct3D starts with lighting on and counter-clockwise triangles culled. These
            // vertices have no normals and the tests draw in either winding, so both are turned
            // off; the lighting and culling tests set their own values again.
            m_device->SetRenderState(D3DRS_LIGHTING, 0);
            m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            m_device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
            // Stage 0 passes the vertex colour and alpha straight through, even while a texture is
            // bound. That lets the tests compare pixels with the exact colour they drew; a test
            // that wants the texel switches D3DTSS_COLORARG1 to D3DTA_TEXTURE.
            m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
            m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        }
    }
    // The device goes before the object that created it. Both are released in the destructor's
    // body, which runs before the members are destroyed, so the window still exists while the
    // device is torn down.
    ~cDevice()
    {
        if (m_device)
            m_device->Release();
        if (m_d3d)
            m_d3d->Release();
    }
    // A vertex at a Direct3D pixel position with the identity transforms.
    tColorVertex At(float px, float py, uint32_t color, float u = 0, float v = 0, float z = 0.5f) const
    {
        // Maps pixels to clip space and turns y over, as clip space points up. On a 64-pixel side
        // 0 becomes -1, 32 becomes 0 and 64 becomes 1 in x. No half pixel is added, so a
        // whole-number position falls on a pixel centre under Direct3D's rule. With no projection
        // set, z is the depth that is stored.
        return tColorVertex{2.0f * px / float(m_width) - 1.0f, 1.0f - 2.0f * py / float(m_height), z, color, u, v};
    }
    // Gives the back buffer as four bytes a pixel in the order blue, green, red, alpha, top row
    // first and without padding between rows. It needs a device that was created.
    std::vector<uint8_t> Read()
    {
        std::vector<uint8_t> pixels;
        int w = 0, h = 0;
        m_device->ReadRenderTarget(pixels, &w, &h);
        return pixels;
    }
    // Four bytes in blue, green, red, alpha order read as a little-endian number give 0xAARRGGBB.
    // On a 64-pixel width, (5, 2) starts at byte (2 * 64 + 5) * 4 = 532. The position is not
    // checked against the size.
    uint32_t Pixel(const std::vector<uint8_t>& p, int x, int y) const
    {
        uint32_t v;
        memcpy(&v, &p[(size_t(y) * size_t(m_width) + size_t(x)) * 4], 4);
        return v;
    }
    // The ASSERT macros return from the function they stand in, which is why this returns void. A
    // failure here ends the helper alone; the calling test is marked as failed but runs on.
    void DrawTriangles(const std::vector<tColorVertex>& v)
    {
        ASSERT_EQ(v.size() % 3, 0u);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(v.size() / 3), v.data(), sizeof(tColorVertex)),
                  D3D_OK);
    }

    // Declared first so that it is built before the constructor's body asks for its handle and
    // destroyed after the destructor's body has released the device.
    zrtest::cGLWindow m_window;
    // At and Pixel both compute with these, so they must stay equal to the back buffer's size; a
    // Reset to another size would need them changed too.
    int m_width, m_height;
    // Both pointers are owned here and stay null when their creation fails, which the destructor
    // allows for.
    IDirect3D8* m_d3d = nullptr;
    IDirect3DDevice8* m_device = nullptr;
};

// Direct3D's rule: pixel centres at integer coordinates; a centre on an edge belongs to the
// triangle when the edge is a top edge (horizontal, the triangle below it) or a left edge.
// Returns 1 covered, 0 not, -1 when the centre is within 1/128 pixel of an edge.
int ReferenceCoverage(const double tri[3][2], double px, double py)
{
    // Starts as covered and is cleared by any edge that has the point on its outer side. The loop
    // goes on after that, because a later edge may still find the point too close to call, and -1
    // takes precedence over 0.
    int inside = 1;
    for (int e = 0; e < 3; ++e)
    {
        const double* a = tri[e];
        const double* b = tri[(e + 1) % 3];
        const double* c = tri[(e + 2) % 3];
        // The normal is the edge turned by a right angle, then flipped if it points away from the
        // third vertex, so the answer does not depend on the winding. For (10,20), (30,20),
        // (10,40) the first edge gives (0, 20), and its product with the way to the third vertex
        // is 400, so it already points inside.
        double nx = -(b[1] - a[1]), ny = b[0] - a[0];
        if (nx * (c[0] - a[0]) + ny * (c[1] - a[1]) < 0)
            nx = -nx, ny = -ny;
        // Dividing by the length makes d a distance in pixels, which the 1/128 limit needs. A
        // length of zero means two vertices coincide: the triangle has no area and covers nothing.
        const double length = std::sqrt(nx * nx + ny * ny);
        if (length == 0)
            return 0;
        const double d = (nx * (px - a[0]) + ny * (py - a[1])) / length;
        // A distance of exactly zero is let through, as that is the tie the fill rule decides. It
        // can be relied on because the tests use coordinates in fractions of a power of two, whose
        // products are exact in double; only a near miss is left undecided.
        if (std::fabs(d) < 1.0 / 128 && d != 0)
            return -1;
        if (d < 0)
            inside = 0;
        else if (d == 0)
        {
            // With y running down, a normal with positive y has the triangle below the edge, and
            // one with positive x has it to the right. In the triangle (10,20), (30,20), (10,40)
            // the pixel (10,20) lies on a top and a left edge and is covered, while (20,30) on the
            // slanted edge has a normal of (-20,-20) and is not.
            const bool top = a[1] == b[1] && ny > 0;
            const bool left = a[1] != b[1] && nx > 0;
            if (!top && !left)
                inside = 0;
        }
    }
    return inside;
}
} // namespace

// Full-screen sizes for a desktop: what fits it, each once a format, and the desktop's own size
// even where it is not a usual one, so that a wide screen can play at its native size.
TEST(D3D8, ModesFitTheDesktopAndOfferItsOwnSize)
{
    // Sizes in present must be offered exactly once in each of the two formats checked; sizes in
    // absent must not be offered at all.
    struct tCase
    {
        UINT w, h;
        std::vector<std::array<UINT, 2>> present, absent;
    };
    // The absent sizes include ones where a single side is too large: 1920x1200 is as wide as the
    // 1920x1080 desktop but too tall, and 1280x800 is narrower than 1366x768 but too tall. A check
    // of the width alone would let them in.
    const tCase cases[] = {
        {1920, 1080, {{1920, 1080}, {1600, 900}, {1280, 720}, {1280, 1024}, {640, 480}}, {{1920, 1200}, {1600, 1200}}},
        {1366, 768, {{1366, 768}, {1280, 720}, {1024, 768}}, {{1280, 800}, {1440, 900}}},
        {1000, 700, {{1000, 700}, {800, 600}}, {{1024, 768}}},
        {640, 480, {{640, 480}}, {{800, 600}}},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Takes the desktop's size as plain numbers and needs no device or window, so desktops of
        // any shape can be tried whatever the screen of the machine is.
        const std::vector<D3DDISPLAYMODE> modes = D3DSynthesiseModes(c.w, c.h);
        for (const D3DDISPLAYMODE& m : modes)
        {
            EXPECT_LE(m.Width, c.w);
            EXPECT_LE(m.Height, c.h);
        }
        // Counts rather than searches, so a size listed twice in one format gives 2 and fails just
        // as a missing one does.
        auto count = [&](const std::array<UINT, 2>& size, D3DFORMAT format) {
            return std::count_if(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& m) {
                return m.Width == size[0] && m.Height == size[1] && m.Format == format;
            });
        };
        for (D3DFORMAT format : {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8})
        {
            for (const auto& size : c.present)
                EXPECT_EQ(count(size, format), 1) << size[0] << "x" << size[1];
            for (const auto& size : c.absent)
                EXPECT_EQ(count(size, format), 0) << size[0] << "x" << size[1];
        }
    }
}

TEST(D3D8, AdapterModesAndCaps)
{
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // An SDK version the layer does not accept gives a null pointer instead of an object.
    EXPECT_EQ(Direct3DCreate8(119), nullptr);
    ASSERT_EQ(d3d->GetAdapterCount(), 1u);
    D3DADAPTER_IDENTIFIER8 id;
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_GT(strlen(id.Description), 0u);
    D3DDISPLAYMODE desktop;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);
    const UINT modes = d3d->GetAdapterModeCount(0);
    ASSERT_GT(modes, 0u);
    // Tallies the modes by format: slot 0 for R5G6B5, 1 for X1R5G5B5, 2 for X8R8G8B8 and 3 for
    // anything else.
    int formats[4] = {};
    for (UINT i = 0; i < modes; ++i)
    {
        D3DDISPLAYMODE m;
        ASSERT_EQ(d3d->EnumAdapterModes(0, i, &m), D3D_OK);
        EXPECT_LE(m.Width, desktop.Width);
        EXPECT_LE(m.Height, desktop.Height);
        EXPECT_EQ(m.RefreshRate, 60u);
        formats[m.Format == D3DFMT_R5G6B5 ? 0 : m.Format == D3DFMT_X1R5G5B5 ? 1 : m.Format == D3DFMT_X8R8G8B8 ? 2 : 3]++;
    }
    // Slots 0 and 2 must match because every size is offered in 16-bit and 32-bit colour alike;
    // together with the next check, neither can be empty.
    EXPECT_EQ(formats[0], formats[2]);
    EXPECT_GE(formats[0], 1);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R3G3B2),
              D3DERR_NOTAVAILABLE);
    // The fourth argument is the usage and decides what is asked: 0 asks whether the format can be
    // sampled as a texture, D3DUSAGE_RENDERTARGET whether it can be drawn into,
    // D3DUSAGE_DEPTHSTENCIL whether it can serve as a depth buffer. A format accepted for one use
    // may be refused for another.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                     D3DFMT_A8R8G8B8),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                     D3DFMT_D32),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_D16), D3D_OK);
    D3DCAPS8 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED);
    EXPECT_TRUE(caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA);
    EXPECT_TRUE(caps.TextureOpCaps & D3DTEXOPCAPS_MODULATE2X);
    EXPECT_FALSE(caps.RasterCaps & D3DPRASTERCAPS_WBUFFER);
    EXPECT_GE(caps.MaxTextureWidth, 2048u);
    d3d->Release();
}

TEST(D3D8, ClearAndReadBack)
{
    cDevice d(64, 48);
    ASSERT_NE(d.m_device, nullptr);
    ASSERT_EQ(d.m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0), D3D_OK);
    auto p = d.Read();
    ASSERT_EQ(p.size(), 64u * 48u * 4u);
    for (int y = 0; y < 48; y += 7)
        for (int x = 0; x < 64; x += 5)
            ASSERT_EQ(d.Pixel(p, x, y), 0xFF336699u) << x << "," << y;
    // A clear covers the viewport only.
    D3DVIEWPORT8 vp = {8, 4, 16, 10, 0.0f, 1.0f};
    // The viewport covers x from 8 to 23 and y from 4 to 13. The pixels checked below are its
    // first and last corner, which must turn black, and the neighbours just past its right and
    // bottom sides, which must keep the first clear's colour.
    ASSERT_EQ(d.m_device->SetViewport(&vp), D3D_OK);
    d.m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    p = d.Read();
    EXPECT_EQ(d.Pixel(p, 8, 4), 0xFF000000u);
    EXPECT_EQ(d.Pixel(p, 23, 13), 0xFF000000u);
    EXPECT_EQ(d.Pixel(p, 24, 13), 0xFF336699u);
    EXPECT_EQ(d.Pixel(p, 8, 14), 0xFF336699u);
    // The depth clear is read back too.
    vp = {0, 0, 64, 48, 0.0f, 1.0f};
    d.m_device->SetViewport(&vp);
    d.m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.25f, 0);
    std::vector<float> depth;
    int w, h;
    ASSERT_EQ(d.m_device->ReadDepth(depth, &w, &h), D3D_OK);
    // Entry 100 is the pixel at x = 36 in the second row. The tolerance is there because a depth
    // buffer stores steps: with 24 bits, 0.25 comes back off by a little over 1e-8.
    EXPECT_NEAR(depth[100], 0.25f, 1e-6f);
}

TEST(D3D8, RasterisationFollowsDirect3DRules)
{
    cDevice d(64, 64);
    ASSERT_NE(d.m_device, nullptr);
    // The fixed seed gives the same triangles on each run, so a mismatch can be reproduced from
    // the printed coordinates.
    std::mt19937 rng(42);
    // From -4 to 68 pixels, so that some triangles cross the sides of the 64-pixel target.
    // Sixteenths survive the way through float and the clip-space mapping unchanged on a side that
    // is a power of two, so the device and the reference work on the same triangle.
    std::uniform_int_distribution<int> coord(-64, 64 * 16 + 64); // sixteenths of a pixel
    std::vector<std::array<double, 6>> cases = {
        {10, 20, 30, 20, 10, 40},           // integer vertices, a top and a left edge
        {30, 20, 30, 40, 10, 40},           // the other half of that square
        {10.5, 20.5, 30.5, 20.5, 10.5, 40.5}, // half-pixel vertices
        {0, 0, 64, 0, 0, 0.0625},           // a sliver along the top
        {5, 5, 60, 33, 12, 59}};
    for (int i = 0; i < 60; ++i)
        cases.push_back({coord(rng) / 16.0, coord(rng) / 16.0, coord(rng) / 16.0, coord(rng) / 16.0,
                         coord(rng) / 16.0, coord(rng) / 16.0});
    int compared = 0;
    for (const auto& t : cases)
    {
        d.m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        d.DrawTriangles({d.At(float(t[0]), float(t[1]), 0xFFFFFFFF), d.At(float(t[2]), float(t[3]), 0xFFFFFFFF),
                         d.At(float(t[4]), float(t[5]), 0xFFFFFFFF)});
        const auto p = d.Read();
        const double tri[3][2] = {{t[0], t[1]}, {t[2], t[3]}, {t[4], t[5]}};
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const int expected = ReferenceCoverage(tri, x, y);
                // Too close to an edge for the reference to demand an answer: a rasteriser that
                // snaps vertices to a fixed grid may put such a centre on either side.
                if (expected < 0)
                    continue;
                ++compared;
                // Stops at the first wrong pixel, as one badly placed edge would otherwise print a
                // message for a whole row of them. The random triangles come in both windings,
                // which is why the culling that cDevice turned off must stay off here.
                ASSERT_EQ(d.Pixel(p, x, y) == 0xFFFFFFFFu, expected == 1)
                    << "pixel " << x << "," << y << " of " << t[0] << " " << t[1] << " " << t[2] << " " << t[3] << " "
                    << t[4] << " " << t[5];
            }
    }
    // Keeps the comparison from passing by skipping. 65 triangles over 4,096 pixels make 266,240
    // comparisons at most, and at least 240,000 of them must have been decided.
    EXPECT_GT(compared, 60 * 4000);
}

TEST(D3D8, SharedEdgesDrawEveryPixelOnce)
{
    cDevice d(64, 64);
    ASSERT_NE(d.m_device, nullptr);
    d.m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Adding source and target makes the pixel count its draws: one triangle leaves 0x10 in each
    // channel, two leave 0x20, a gap leaves 0. Alpha starts at 0xFF and saturates, so it stays the
    // same in each case.
    d.m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d.m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d.m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // The clear above leaves the depth buffer alone, so the depth test must not decide which
    // triangles show.
    d.m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // A fan of triangles around a centre at a fractional position, covering the whole target.
    const float cx = 31.3f, cy = 29.7f;
    // Every ring point lies one pixel outside the target on at least one side, so the fan's outer
    // border is never visible and what the pixels show is the shared edges and the centre.
    const float ring[][2] = {{-1, -1}, {20.25f, -1}, {65, -1}, {65, 40.5f}, {65, 65}, {33, 65}, {-1, 65}, {-1, 17}};
    std::vector<tColorVertex> v;
    for (int i = 0; i < 8; ++i)
    {
        const auto& a = ring[i];
        // The remainder closes the fan: the eighth triangle runs from the last ring point back to
        // the first.
        const auto& b = ring[(i + 1) % 8];
        v.push_back(d.At(cx, cy, 0xFF101010));
        v.push_back(d.At(a[0], a[1], 0xFF101010));
        v.push_back(d.At(b[0], b[1], 0xFF101010));
    }
    d.DrawTriangles(v);
    const auto p = d.Read();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(d.Pixel(p, x, y), 0xFF101010u) << x << "," << y;
}

TEST(D3D8, CullModesFollowScreenWinding)
{
    cDevice d(32, 32);
    ASSERT_NE(d.m_device, nullptr);
    // Clockwise on screen (y down): left-top, right-top, left-bottom.
    const std::vector<tColorVertex> clockwise = {d.At(4, 4, 0xFFFFFFFF), d.At(28, 4, 0xFFFFFFFF), d.At(4, 28, 0xFFFFFFFF)};
    // Swapping the last two vertices reverses the winding and leaves the same area covered.
    const std::vector<tColorVertex> counter = {clockwise[0], clockwise[2], clockwise[1]};
    const struct
    {
        DWORD cull;
        bool cwDrawn, ccwDrawn;
    } cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
    // The mode names the winding that is thrown away, so D3DCULL_CCW keeps the clockwise triangle.
    // Both windings are drawn on a fresh clear, so a leftover from the round before cannot pass
    // for a drawn one.
    for (const auto& c : cases)
    {
        d.m_device->SetRenderState(D3DRS_CULLMODE, c.cull);
        for (int winding = 0; winding < 2; ++winding)
        {
            d.m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            d.DrawTriangles(winding == 0 ? clockwise : counter);
            // Pixel (8, 8) is well inside: the slanted side runs where x + y = 32, so no edge rule
            // plays a part.
            const bool drawn = d.Pixel(d.Read(), 8, 8) == 0xFFFFFFFFu;
            EXPECT_EQ(drawn, winding == 0 ? c.cwDrawn : c.ccwDrawn) << c.cull << " " << winding;
        }
    }
}

TEST(D3D8, PointAndLinearTexturesSampleAtDirect3DCentres)
{
    cDevice d(16, 16);
    ASSERT_NE(d.m_device, nullptr);
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(d.m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Each texel's colour names its place: red is x * 64 and green y * 64, so texel (3, 2) holds
    // 0xFFC08000. Rows are found through the pitch, which counts bytes, not texels.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
                0xFF000000u | uint32_t(x * 64) << 16 | uint32_t(y * 64) << 8;
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    // Cleared to blue, a channel that is 0 in every texel; a pixel that was not drawn can't be
    // mistaken for texel (0, 0), which is black.
    d.m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    d.m_device->SetTexture(0, t);
    d.m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d.m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // One texel to a pixel: the quad covers pixels 0 to 3 on each axis, and its right and bottom
    // edges belong to the next pixels. Since centres are at whole numbers, pixel x samples at u =
    // x / 4, the left border of texel x and not its middle.
    const std::vector<tColorVertex> quad = {d.At(0, 0, 0xFFFFFFFF, 0, 0), d.At(4, 0, 0xFFFFFFFF, 1, 0),
                                            d.At(0, 4, 0xFFFFFFFF, 0, 1), d.At(4, 0, 0xFFFFFFFF, 1, 0),
                                            d.At(4, 4, 0xFFFFFFFF, 1, 1), d.At(0, 4, 0xFFFFFFFF, 0, 1)};
    d.DrawTriangles(quad);
    auto p = d.Read();
    // Point sampling at u = x / 4 gives texel x exactly.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(d.Pixel(p, x, y), 0xFF000000u | uint32_t(x * 64) << 16 | uint32_t(y * 64) << 8) << x << "," << y;
    // Linear sampling at the texel edges blends two texels half and half (x = 2: texels 1 and 2).
    d.m_device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    // At one texel to a pixel the scale is on the line between magnifying and minifying, so both
    // filters are set and it does not matter which one is used.
    d.m_device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    d.m_device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    d.m_device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    d.DrawTriangles(quad);
    p = d.Read();
    // At pixel (2, 2), u = v = 0.5, which is the border of texels 1 and 2. Their values 64 and 128
    // average to 96 in red and green.
    const uint32_t c = d.Pixel(p, 2, 2);
    EXPECT_NEAR(int((c >> 16) & 0xFF), 96, 2);
    EXPECT_NEAR(int((c >> 8) & 0xFF), 96, 2);
    d.m_device->SetTexture(0, nullptr);
    t->Release();
}

TEST(D3D8, TextureLocksKeepWhatWasNotWritten)
{
    cDevice d(8, 8);
    ASSERT_NE(d.m_device, nullptr);
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(d.m_device->CreateTexture(8, 8, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &t), D3D_OK);
    // Asking for 0 levels gives the whole chain down to one texel: 8, 4, 2 and 1.
    EXPECT_EQ(t->GetLevelCount(), 4u);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Eight texels of two bytes each, with no padding. The flat indices used further down, such as
    // 3 * 8 + 2, depend on it.
    EXPECT_EQ(lr.Pitch, 16);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = uint16_t(y * 8 + x);
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL); // locked twice
    t->UnlockRect(0);
    // Left, top, right, bottom, with the right and bottom sides outside the rectangle, so this
    // locks the 2 x 2 texels from (2, 3) to (3, 4). The pointer returned is that of texel (2, 3),
    // not of the level's start.
    const RECT r = {2, 3, 4, 5};
    ASSERT_EQ(t->LockRect(0, &lr, &r, 0), D3D_OK);
    *static_cast<uint16_t*>(lr.pBits) = 0xFC00;
    t->UnlockRect(0);
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint16_t* texels = static_cast<const uint16_t*>(lr.pBits);
    // One texel of the locked rectangle was written. Its neighbour (3, 3) was locked as well but
    // left alone and must still hold 27, so a partial lock has to show the old content, not an
    // empty buffer.
    EXPECT_EQ(texels[3 * 8 + 2], 0xFC00);
    EXPECT_EQ(texels[3 * 8 + 3], 3 * 8 + 3);
    EXPECT_EQ(texels[7 * 8 + 7], 63);
    t->UnlockRect(0);
    // The right and bottom sides of 9 pass the 8-texel level, and the whole lock is refused rather
    // than cut to fit.
    const RECT outside = {6, 6, 9, 9};
    EXPECT_EQ(t->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
    // The chain has levels 0 to 3, so 4 is the first that does not exist.
    EXPECT_EQ(t->LockRect(4, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    t->Release();
}

TEST(D3D8, ListDrawsWithTheSameStatesReachGLAsOneDrawInTheirOrder)
{
    cDevice d(16, 8);
    ASSERT_NE(d.m_device, nullptr);
    IDirect3DTexture8* t = nullptr;
    // A single texel, so the coordinates (0, 0) that column leaves on every vertex are enough to
    // sample it.
    ASSERT_EQ(d.m_device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    auto fill = [&](uint32_t texel)
    {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        *static_cast<uint32_t*>(lr.pBits) = texel;
        ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    };
    // A 2 x 8 column of quad at x.
    auto column = [&](int x, uint32_t colour)
    {
        const float l = float(x), r = float(x + 2);
        d.DrawTriangles({d.At(l, 0, colour), d.At(r, 0, colour), d.At(l, 8, colour), d.At(r, 0, colour),
                         d.At(r, 8, colour), d.At(l, 8, colour)});
    };
    fill(0xFF102030);
    d.m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // The count runs on for the whole process, so only the difference from here says anything
    // about this test.
    const uint64_t drawsBefore = D3D8GetDrawCount();
    // Overlapping draws with the same states: one GL draw, the later one on top.
    column(0, 0xFFFF0000);
    // Lies at the same depth as the red column. Direct3D's default depth test is less-or-equal, so
    // the later draw wins as long as the order is kept when the draws are joined.
    column(0, 0xFF00FF00);
    column(2, 0xFF0000FF);
    auto p = d.Read();
    // Counted after Read, which can't return the right pixels before the gathered draws have been
    // sent to GL. Three calls must have become one draw by then.
    EXPECT_EQ(D3D8GetDrawCount() - drawsBefore, 1u);
    EXPECT_EQ(d.Pixel(p, 1, 4) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(d.Pixel(p, 3, 4) & 0xFFFFFF, 0x0000FFu);
    // A changed state splits them; each draws with its own states.
    d.m_device->SetTexture(0, t);
    d.m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d.m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    column(4, 0xFFFFFFFF);
    // The texture stays bound and only the argument changes. If this draw were joined with the one
    // before, column 6 would show the texel instead of its grey.
    d.m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    column(6, 0xFF808080);
    // A texture written between two draws that read it: the first shows the old texel.
    d.m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    column(8, 0xFFFFFFFF);
    // The draw of column 8 may still be waiting at this point. It has to be sent before the texel
    // is overwritten, or it would show 0x405060 where 0x102030 is expected.
    fill(0xFF405060);
    column(10, 0xFFFFFFFF);
    // A texture made between two draws that read another one on the same stage.
    IDirect3DTexture8* other = nullptr;
    // Creating a texture may change what GL has bound, while the device still has the first
    // texture on stage 0. The next column must go on sampling that one, so it is expected in
    // 0x405060 and not in whatever the new texture holds.
    ASSERT_EQ(d.m_device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &other), D3D_OK);
    column(12, 0xFFFFFFFF);
    p = d.Read();
    EXPECT_EQ(d.Pixel(p, 5, 4) & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(d.Pixel(p, 7, 4) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(d.Pixel(p, 9, 4) & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(d.Pixel(p, 11, 4) & 0xFFFFFF, 0x405060u);
    EXPECT_EQ(d.Pixel(p, 13, 4) & 0xFFFFFF, 0x405060u);
    d.m_device->SetTexture(0, nullptr);
    other->Release();
    t->Release();
}

// Draws stream through rings that wrap many times and grow for a draw larger than a part of
// them; each draw still shows exactly its own vertices.
TEST(D3D8, StreamRingsWrapAndGrow)
{
    cDevice d(32, 16);
    ASSERT_NE(d.m_device, nullptr);
    d.m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // A full-screen pair of triangles after many degenerate ones, indexed and not.
    for (int k = 0; k < 40; ++k)
    {
        // Each round has its own colour, for instance 0xFF788739 would need k = 20 in red alone,
        // as red rises by 6 a round. Vertices left over from an earlier round would therefore
        // show.
        const uint32_t color =
            0xFF000000u | uint32_t(k * 6) << 16 | uint32_t(255 - k * 6) << 8 | uint32_t(k * 3);
        const int filler = k == 20 ? 120000 : 18000; // one draw larger than a part of a ring
        std::vector<tColorVertex> v(size_t(filler), d.At(0, 0, color));
        for (const tColorVertex& c : {d.At(0, 0, color), d.At(32, 0, color), d.At(0, 16, color),
                                      d.At(32, 0, color), d.At(32, 16, color), d.At(0, 16, color)})
            v.push_back(c);
        if (k % 2)
            ASSERT_EQ(d.m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(v.size() / 3), v.data(),
                                                  sizeof(tColorVertex)),
                      D3D_OK);
        else
        {
            // Degenerate triangles again and again, then the two that cover the target.
            const size_t used = std::min<size_t>(v.size(), 65536);
            // 16-bit indices reach 65,536 vertices at most. In round 20 the array holds 120,006,
            // so the six covering vertices are copied from its end to places 65,530 to 65,535,
            // where an index can name them.
            std::copy(v.end() - 6, v.end(), v.begin() + long(used) - 6);
            std::vector<uint16_t> indices(k == 20 ? 240000 : 60000);
            // Runs through the used vertices again and again. The filler ones all lie on one
            // point, and a lap that also meets the covering six draws in the same colour, so the
            // result stays the same.
            for (size_t i = 0; i < indices.size(); ++i)
                indices[i] = uint16_t(i % used);
            // The last two triangles of the list name the six covering vertices, so the colour on
            // screen depends on the very end of the index data having arrived.
            for (int i = 0; i < 6; ++i)
                indices[indices.size() - 6 + size_t(i)] = uint16_t(used - 6 + size_t(i));
            ASSERT_EQ(d.m_device->DrawIndexedPrimitiveUP(
                          D3DPT_TRIANGLELIST, 0, UINT(used), UINT(indices.size() / 3),
                          indices.data(), D3DFMT_INDEX16, v.data(), sizeof(tColorVertex)),
                      D3D_OK);
        }
        // Nothing is cleared between the rounds: each one covers the target at the same depth,
        // which the less-or-equal test lets through. Pixel (31, 15) is the last of the target.
        const auto pixels = d.Read();
        ASSERT_EQ(d.Pixel(pixels, 5, 5), color) << k;
        ASSERT_EQ(d.Pixel(pixels, 31, 15), color) << k;
    }
}

// The draw observer sees every draw the device accepts, before it is drawn, with the vertices
// from vertex 0 and the indices as given; refused draws never reach it.
TEST(D3D8, DrawObserverSeesAcceptedDraws)
{
    cDevice d(8, 8);
    ASSERT_NE(d.m_device, nullptr);
    // Plain copies of what the callback received. The pointers are kept to be compared with the
    // caller's arrays, not to be read through.
    struct tSeen
    {
        int type, primitives, vertexCount, indexCount;
        const void* vertices;
        const uint16_t* indices;
    };
    std::vector<tSeen> seen;
    // The callback captures nothing, so it can be handed over as a plain function with the vector
    // going along as the context. The observer is global to the layer, not tied to this device.
    D3D8SetDrawObserver(
        [](IDirect3DDevice8*, const tD3DDrawSeen& draw, void* context)
        {
            static_cast<std::vector<tSeen>*>(context)->push_back(
                tSeen{int(draw.m_type), int(draw.m_primitives), draw.m_vertexCount,
                      draw.m_indexCount, draw.m_vertices, draw.m_indices});
        },
        &seen);
    const std::vector<tColorVertex> v = {d.At(0, 0, 0xFFFFFFFF), d.At(8, 0, 0xFFFFFFFF),
                                         d.At(0, 8, 0xFFFFFFFF), d.At(8, 8, 0xFFFFFFFF)};
    const uint16_t indices[6] = {1, 2, 3, 1, 3, 2};
    const uint16_t outside[3] = {0, 1, 7};
    EXPECT_EQ(d.m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v.data(), sizeof(tColorVertex)),
              D3D_OK);
    // The arguments 1 and 3 say that the indices lie in vertices 1 to 3. The observer reports 1 +
    // 3 = 4 vertices, because its pointer is to vertex 0 and not to the first one named.
    EXPECT_EQ(d.m_device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 1, 3, 2, indices,
                                                 D3DFMT_INDEX16, v.data(), sizeof(tColorVertex)),
              D3D_OK);
    // The draw declares vertices 0 to 3 and names vertex 7, so it is refused and must not be
    // reported.
    EXPECT_EQ(d.m_device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 1, outside,
                                                 D3DFMT_INDEX16, v.data(), sizeof(tColorVertex)),
              D3DERR_INVALIDCALL);
    // Taken off before the last draw, which is accepted but must no longer be recorded, and before
    // the vector it writes to goes out of scope.
    D3D8SetDrawObserver(nullptr, nullptr);
    EXPECT_EQ(d.m_device->DrawPrimitiveUP(D3DPT_LINELIST, 1, v.data(), sizeof(tColorVertex)),
              D3D_OK);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(seen[0].primitives, 1);
    EXPECT_EQ(seen[0].vertexCount, 3);
    EXPECT_EQ(seen[0].indexCount, 0);
    EXPECT_EQ(seen[0].indices, nullptr);
    // The same address as the caller's array: the observer is shown the data as given, before the
    // layer copies or converts it.
    EXPECT_EQ(seen[0].vertices, v.data());
    EXPECT_EQ(seen[1].primitives, 2);
    EXPECT_EQ(seen[1].vertexCount, 4); // vertices 1 to 3 named, counted from vertex 0
    EXPECT_EQ(seen[1].indexCount, 6);
    EXPECT_EQ(seen[1].indices, indices);
}

TEST(D3D8, IndicesOutsideTheRangeAreRefused)
{
    cDevice d(8, 8);
    ASSERT_NE(d.m_device, nullptr);
    const std::vector<tColorVertex> v = {d.At(0, 0, 0xFFFFFFFF), d.At(8, 0, 0xFFFFFFFF), d.At(0, 8, 0xFFFFFFFF)};
    // With three vertices declared, 2 is the last valid index, so 3 is wrong by the smallest step
    // possible.
    const uint16_t good[3] = {0, 1, 2}, bad[3] = {0, 1, 3};
    d.m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    EXPECT_EQ(d.m_device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, bad, D3DFMT_INDEX16, v.data(),
                                                 sizeof(tColorVertex)),
              D3DERR_INVALIDCALL);
    // The target is still black, so the refused draw left no pixel behind.
    EXPECT_EQ(d.Pixel(d.Read(), 1, 1), 0xFF000000u);
    // The indices are the valid ones; only the format is refused. Three 32-bit indices would take
    // 12 bytes, and the array has 6.
    EXPECT_EQ(d.m_device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, good, D3DFMT_INDEX32, v.data(),
                                                 sizeof(tColorVertex)),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(d.m_device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, good, D3DFMT_INDEX16, v.data(),
                                                 sizeof(tColorVertex)),
              D3D_OK);
    EXPECT_EQ(d.Pixel(d.Read(), 1, 1), 0xFFFFFFFFu);
    // A stride too small for the vertex format.
    EXPECT_EQ(d.m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v.data(), 20), D3DERR_INVALIDCALL);
}

// With ZR_GL_DEBUG set, GL's debug output reports misuse at the call that made it: the layer's
// draws, uploads, read-backs and presents make none, and a call GL refuses is counted.
TEST(D3D8, GLDebugOutputSeesNoMisuseByTheLayer)
{
    // The value is copied because the pointer from getenv may no longer be good once setenv has
    // run. Afterwards the pointer serves only to tell a variable that was not set from one that
    // was set to nothing, so that either state can be restored.
    const char* before = getenv("ZR_GL_DEBUG");
    const std::string kept = before ? before : "";
    // Set before the device is made and put back after the inner block has destroyed it, so the
    // device lives wholly under the setting.
    setenv("ZR_GL_DEBUG", "1", 1);
    {
        cDevice d(32, 16);
        ASSERT_NE(d.m_device, nullptr);
        // The reports are counted for the whole process, so the test compares with the count at
        // its start.
        const int start = D3D8GetGLDebugReportCount();
        d.m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(d.m_device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
        for (UINT level = 0; level < t->GetLevelCount(); ++level)
        {
            D3DLOCKED_RECT lr;
            ASSERT_EQ(t->LockRect(level, &lr, nullptr, 0), D3D_OK);
            // Level n has 8 >> n rows but never fewer than one: 8, 4, 2, 1. The pitch is taken
            // anew from each lock, as it shrinks with the level.
            memset(lr.pBits, 0x7F, size_t(lr.Pitch) * std::max(1u, 8u >> level));
            t->UnlockRect(level);
        }
        // A rectangle of 4 x 5 texels that touches no side of the level, so its upload has to
        // place the data at an offset within the wider rows.
        const RECT part = {1, 2, 5, 7};
        D3DLOCKED_RECT lr;
        ASSERT_EQ(t->LockRect(0, &lr, &part, 0), D3D_OK);
        t->UnlockRect(0);
        d.m_device->SetTexture(0, t);
        d.m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d.DrawTriangles({d.At(0, 0, 0xFFFFFFFF, 0, 0), d.At(32, 0, 0xFFFFFFFF, 1, 0), d.At(0, 16, 0xFFFFFFFF, 0, 1)});
        const std::vector<tColorVertex> quad = {d.At(0, 0, 0xFF00FF00), d.At(32, 0, 0xFF00FF00),
                                                d.At(0, 16, 0xFF00FF00), d.At(32, 16, 0xFF00FF00)};
        const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
        ASSERT_EQ(d.m_device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16,
                                                     quad.data(), sizeof(tColorVertex)),
                  D3D_OK);
        d.m_device->SetTexture(0, nullptr);
        t->Release();
        EXPECT_EQ(d.m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        std::vector<uint8_t> shown;
        int w = 0, h = 0;
        EXPECT_EQ(d.m_device->ReadPresented(shown, &w, &h), D3D_OK);
        std::vector<float> depth;
        EXPECT_EQ(d.m_device->ReadDepth(depth, &w, &h), D3D_OK);
        EXPECT_EQ(d.Read().size(), size_t(32 * 16 * 4));
        EXPECT_EQ(D3D8GetGLDebugReportCount(), start);

        // A call GL refuses is seen (the count above could not stay put by being blind).
        glEnable(GLenum(0xFFFF));
        // Reading the error also clears it from GL's state, so the deliberate mistake can't turn
        // up in a later check.
        EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
        EXPECT_EQ(D3D8GetGLDebugReportCount(), start + 1);
    }
    if (before)
        setenv("ZR_GL_DEBUG", kept.c_str(), 1);
    else
        unsetenv("ZR_GL_DEBUG");
}

TEST(D3D8, PresentGoesThroughTheGammaRamp)
{
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
    {
        cDevice d(32, 16, format);
        ASSERT_NE(d.m_device, nullptr);
        d.m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        // Four colour bands.
        const uint32_t colors[4] = {0xFF204080, 0xFFFFFFFF, 0xFF7F3F1F, 0xFF000000};
        // Each band is 8 pixels wide over the full height, so its middle is clear of any edge.
        for (int i = 0; i < 4; ++i)
            d.DrawTriangles({d.At(float(i * 8), 0, colors[i]), d.At(float(i * 8 + 8), 0, colors[i]),
                             d.At(float(i * 8), 16, colors[i]), d.At(float(i * 8 + 8), 0, colors[i]),
                             d.At(float(i * 8 + 8), 16, colors[i]), d.At(float(i * 8), 16, colors[i])});
        D3DGAMMARAMP ramp;
        for (int i = 0; i < 256; ++i)
        {
            // Three curves of different shape, so that swapped channels show. Red doubles and
            // reaches its ceiling at i = 128, where 128 * 512 = 65,536 would no longer fit 16
            // bits. Green runs backwards from 65,535 to 0, and blue stops at 32,640, about half.
            ramp.red[i] = WORD(std::min(65535, i * 512));
            ramp.green[i] = WORD(65535 - i * 257);
            ramp.blue[i] = WORD(i * 128);
        }
        d.m_device->SetGammaRamp(0, &ramp);
        // Taken before the present: these are the values the ramp is applied to, and the expected
        // output is computed from them. The ramp must not change the back buffer itself.
        const auto back = d.Read();
        ASSERT_EQ(d.m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        std::vector<uint8_t> shown;
        int w = 0, h = 0;
        ASSERT_EQ(d.m_device->ReadPresented(shown, &w, &h), D3D_OK);
        ASSERT_EQ(w, 32);
        ASSERT_EQ(h, 16);
        {
            // The window itself holds the same image, its rows counted from the bottom.
            std::vector<uint8_t> window(shown.size());
            // Framebuffer 0 is the window. The format and type chosen return blue, green, red,
            // alpha in memory on a little-endian machine, so the rows can be compared byte by byte
            // with ReadPresented.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, window.data());
            for (int y = 0; y < h; ++y)
                EXPECT_EQ(0, memcmp(&window[size_t((h - 1 - y) * w) * 4], &shown[size_t(y * w) * 4], size_t(w) * 4))
                    << format << " row " << y;
        }
        for (int i = 0; i < 4; ++i)
        {
            const int x = i * 8 + 4, y = 8;
            const uint8_t* b = &back[size_t(y * 32 + x) * 4];
            const uint8_t* s = &shown[size_t(y * 32 + x) * 4];
            // A ramp entry has 16 bits and 65,535 / 257 is 255, so the division brings it to the
            // display's range. In the first band red is 0x20, its entry 32 * 512 = 16,384, and the
            // screen should show about 63.75.
            EXPECT_NEAR(s[2], ramp.red[b[2]] / 257.0, 1.0) << format << " band " << i;
            EXPECT_NEAR(s[1], ramp.green[b[1]] / 257.0, 1.0) << format << " band " << i;
            EXPECT_NEAR(s[0], ramp.blue[b[0]] / 257.0, 1.0) << format << " band " << i;
            if (format == D3DFMT_R5G6B5)
            {
                // The back buffer holds 5-6-5 colours.
                EXPECT_EQ(b[2], (b[2] >> 5) | ((b[2] >> 3) << 3));
                // Six bits are widened to eight by repeating the top two at the bottom: 0x41
                // passes, since its upper bits 010000 are followed by 01, while 0x40 would not.
                EXPECT_EQ(b[1], (b[1] >> 6) | ((b[1] >> 2) << 2));
            }
        }
        // The front buffer is the image before the ramp, placed on a desktop-sized black surface.
        D3DDISPLAYMODE mode;
        // The surface for the front buffer has to be as large as the desktop, not the window.
        d.m_device->GetDisplayMode(&mode);
        IDirect3DSurface8* front = nullptr;
        ASSERT_EQ(d.m_device->CreateImageSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, &front), D3D_OK);
        ASSERT_EQ(d.m_device->GetFrontBuffer(front), D3D_OK);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(front->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        const uint8_t* f = static_cast<const uint8_t*>(lr.pBits);
        // The window's image starts at the surface's top left corner, so pixel (4, 8) is at the
        // same place in both, with the surface's own pitch between rows. The next check takes the
        // desktop's last row, which the window does not reach.
        EXPECT_EQ(0, memcmp(f + 8 * lr.Pitch + 4 * 4, &back[size_t(8 * 32 + 4) * 4], 4));
        EXPECT_EQ(f[size_t(mode.Height - 1) * size_t(lr.Pitch) + 4], 0);
        front->UnlockRect();
        front->Release();
    }
}

// Every value of every channel leaves the present as the display shows the ramp's 16-bit entry
// for it: entry / 257 rounded. 256 ramps whose entries run through all 65,536 values; the ramps
// of the colour levels (neutral, brighter, darker); ramps that move each channel's identity by
// a few offsets (the pass computes those) and one offset too many; over every back-buffer format.
TEST(D3D8, PresentMapsEveryValueThroughTheRampExactly)
{
    std::vector<D3DGAMMARAMP> ramps;
    // For each i the 256 ramps go through i * 256 to i * 256 + 255, so red meets all 65,536
    // entries. Green meets them in reverse. Blue multiplies by 37, which is odd and so only
    // reorders the values modulo 65,536, giving steep jumps between neighbouring entries.
    for (int k = 0; k < 256; ++k)
    {
        D3DGAMMARAMP r;
        for (int i = 0; i < 256; ++i)
        {
            r.red[i] = WORD(i * 256 + k);
            r.green[i] = WORD(65535 - (i * 256 + k));
            r.blue[i] = WORD((i * 256 + k) * 37 % 65536);
        }
        ramps.push_back(r);
    }
    for (float gamma : {1.0f, 0.6f, 2.2f})
        for (float brightness : {0.0f, 0.1f, -0.2f})
        {
            D3DGAMMARAMP r;
            for (int i = 0; i < 256; ++i)
            {
                // The renderer's formula for contrast 1.
                double v = std::pow(i * 0.00390625, double(gamma)) + double(brightness);
                // Written as a negated comparison so that a value that is not a number becomes 0
                // as well, and not an undefined conversion to WORD.
                v = v > 1.0 ? 1.0 : !(v >= 0.0) ? 0.0 : v;
                r.red[i] = r.green[i] = r.blue[i] = WORD(float(v) * 65535.0f);
            }
            ramps.push_back(r);
        }
    // i * 257 repeats the byte in both halves of the word, so 255 gives 65,535, and dividing by
    // 257 gives back exactly i.
    D3DGAMMARAMP identity;
    for (int i = 0; i < 256; ++i)
        identity.red[i] = identity.green[i] = identity.blue[i] = WORD(i * 257);
    ramps.push_back(identity);
    std::mt19937 rng(33);
    for (int changes : {0, 1, 3, 8, 9})
        for (int k = 0; k < 3; ++k)
        {
            D3DGAMMARAMP r;
            WORD* channel[3] = {r.red, r.green, r.blue};
            for (int c = 0; c < 3; ++c)
            {
                // The channel's own thresholds (the first channel takes all of them).
                std::vector<int> at;
                // The first channel takes the full number of thresholds so that each entry of the
                // list is really reached; the other two take between none and that many.
                const int own = c == 0 ? changes : int(rng() % unsigned(changes + 1));
                for (int n = 0; n < own; ++n)
                    at.push_back(1 + int(rng() % 255u));
                // Between -3 and 3, so that even a ramp without thresholds may be an identity that
                // is moved as a whole.
                int offset = int(rng() % 7u) - 3;
                for (int i = 0; i < 256; ++i)
                {
                    for (int t : at)
                        if (t == i)
                            offset += int(rng() % 5u) - 2 == 0 ? 1 : int(rng() % 5u) - 2;
                    // Clamped so that an offset can't leave the byte range: i = 254 with an offset
                    // of 3 gives 255. The factor 257 makes each entry stand for a whole 8-bit
                    // value.
                    channel[c][i] = WORD(257 * std::clamp(i + offset, 0, 255));
                }
            }
            ramps.push_back(r);
        }
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5})
    {
        // One column for each possible byte value, so a single present shows the result for all of
        // them.
        cDevice d(256, 2, format);
        ASSERT_NE(d.m_device, nullptr);
        // Column x: red x, green 255 - x, blue 7x.
        for (int x = 0; x < 256; ++x)
        {
            // The values are written by clears of a one-pixel-wide viewport, which involve no
            // interpolation. Column 10 holds red 10, green 245 and blue 70. Because 7 is odd, 7x
            // modulo 256 also takes each value once.
            const D3DVIEWPORT8 column{DWORD(x), 0, 1, 2, 0.0f, 1.0f};
            d.m_device->SetViewport(&column);
            d.m_device->Clear(0, nullptr, D3DCLEAR_TARGET,
                              0xFF000000u | uint32_t(x) << 16 | uint32_t(255 - x) << 8 |
                                  uint32_t(x * 7 & 255),
                              1.0f, 0);
        }
        // Read once for all the ramps, which rests on the back buffer keeping its content from one
        // present to the next. It holds what the format really stored, so the narrow formats are
        // judged by their rounded values.
        const auto back = d.Read();
        const bool narrow = format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
        for (size_t k = 0; k < ramps.size(); ++k)
        {
            // The narrow formats once with the level ramps: their values are few.
            if (narrow && k < 256 && k != 3)
                continue;
            const D3DGAMMARAMP& ramp = ramps[k];
            d.m_device->SetGammaRamp(0, &ramp);
            ASSERT_EQ(d.m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            std::vector<uint8_t> shown;
            int w = 0, h = 0;
            ASSERT_EQ(d.m_device->ReadPresented(shown, &w, &h), D3D_OK);
            ASSERT_EQ(w, 256);
            // In the byte order of the pixels, so that c picks the same channel in the ramp, the
            // back buffer and the presented image.
            const WORD* channel[3] = {ramp.blue, ramp.green, ramp.red};
            int wrong = 0;
            for (int x = 0; x < 256; ++x)
                for (int c = 0; c < 3; ++c)
                {
                    const int entry = channel[c][back[size_t(x) * 4 + size_t(c)]];
                    // Rounds entry / 257 in whole numbers by adding half before dividing: 128
                    // gives 513 / 514 = 0 and 129 gives 515 / 514 = 1. As 257 is odd there is
                    // never a tie. The back buffer is read in row 0 and the screen in row 1, which
                    // hold the same columns.
                    wrong += shown[size_t(256 + x) * 4 + size_t(c)] != (2 * entry + 257) / 514;
                }
            // One message for a ramp with its number of wrong values, instead of up to 768
            // separate ones.
            ASSERT_EQ(wrong, 0) << format << " ramp " << k;
        }
    }
}

// A present hands the back buffer's texture to the front copy instead of copying it: the back
// buffer still reads, draws and clears as if it kept its content, a present with nothing drawn
// since shows the same picture, and the front buffer is always the picture last presented.
TEST(D3D8, BackBufferKeepsItsContentAcrossPresents)
{
    cDevice d(32, 16);
    ASSERT_NE(d.m_device, nullptr);
    D3DGAMMARAMP identity;
    for (int i = 0; i < 256; ++i)
        identity.red[i] = identity.green[i] = identity.blue[i] = WORD(i * 257);
    // With the identity ramp the presented bytes equal the back buffer's, so the images can be
    // compared directly.
    d.m_device->SetGammaRamp(0, &identity);
    // Each call presents once more before it reads, so it also moves the device on to the next
    // back buffer. The lambda returns a value and therefore uses EXPECT, as ASSERT would return
    // nothing.
    auto shown = [&d]
    {
        std::vector<uint8_t> pixels;
        int w = 0, h = 0;
        EXPECT_EQ(d.m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(d.m_device->ReadPresented(pixels, &w, &h), D3D_OK);
        return pixels;
    };
    // Cuts the window's 32 x 16 pixels out of the desktop-sized surface, row by row because the
    // surface's pitch is much wider. It presents nothing, so it can be asked at any moment for the
    // picture last shown.
    auto front = [&d]
    {
        D3DDISPLAYMODE mode;
        d.m_device->GetDisplayMode(&mode);
        IDirect3DSurface8* surface = nullptr;
        EXPECT_EQ(
            d.m_device->CreateImageSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, &surface),
            D3D_OK);
        EXPECT_EQ(d.m_device->GetFrontBuffer(surface), D3D_OK);
        D3DLOCKED_RECT lr;
        surface->LockRect(&lr, nullptr, D3DLOCK_READONLY);
        std::vector<uint8_t> pixels(32 * 16 * 4);
        for (int y = 0; y < 16; ++y)
            memcpy(&pixels[size_t(y) * 32 * 4],
                   static_cast<const uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch), 32 * 4);
        surface->UnlockRect();
        surface->Release();
        return pixels;
    };
    auto quad = [&d](float x0, float x1, uint32_t color)
    {
        d.DrawTriangles({d.At(x0, 0, color), d.At(x1, 0, color), d.At(x0, 16, color),
                         d.At(x1, 0, color), d.At(x1, 16, color), d.At(x0, 16, color)});
    };
    d.m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);
    quad(0, 16, 0xFF40C080);
    const auto first = d.Read();
    EXPECT_EQ(shown(), first);
    EXPECT_EQ(front(), first);
    // Read after the present, and presented again with nothing drawn.
    EXPECT_EQ(d.Read(), first);
    EXPECT_EQ(shown(), first);
    EXPECT_EQ(shown(), first);
    // Drawn into after the present without a clear: the rest is still there.
    quad(24, 32, 0xFFFFFF00);
    // The expected picture is edited alongside the drawing: here columns 24 to 31 become
    // 0xFFFFFF00, whose bytes in memory are 00 FF FF FF.
    auto expected = first;
    for (int y = 0; y < 16; ++y)
        for (int x = 24; x < 32; ++x)
            memcpy(&expected[size_t(y * 32 + x) * 4], "\x00\xFF\xFF\xFF", 4);
    EXPECT_EQ(d.Read(), expected);
    EXPECT_EQ(shown(), expected);
    EXPECT_EQ(front(), expected);
    // A clear of part of the target keeps the rest; a clear of the whole target keeps nothing.
    const D3DVIEWPORT8 right{16, 0, 16, 16, 0.0f, 1.0f};
    // Limits the clear to the right half. The left half has to come over from the picture just
    // presented, though nothing draws there again.
    d.m_device->SetViewport(&right);
    d.m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            memcpy(&expected[size_t(y * 32 + x) * 4], "\xFF\x00\x00\xFF", 4);
    EXPECT_EQ(shown(), expected);
    const D3DVIEWPORT8 all{0, 0, 32, 16, 0.0f, 1.0f};
    d.m_device->SetViewport(&all);
    d.m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
    const std::vector<uint8_t> grey(32 * 16 * 4, 0x80);
    auto opaqueGrey = grey;
    // Every fourth byte is alpha, which the clear colour 0xFF808080 sets to 0xFF.
    for (size_t i = 3; i < opaqueGrey.size(); i += 4)
        opaqueGrey[i] = 0xFF;
    EXPECT_EQ(d.Read(), opaqueGrey);
    EXPECT_EQ(front(), expected); // until the next present
    EXPECT_EQ(shown(), opaqueGrey);
    EXPECT_EQ(front(), opaqueGrey);
}

// Clearing the depth alone keeps every stencil value, whatever wrote them: a draw, a whole clear
// of the stencil, a clear of part of it, or nothing yet.
TEST(D3D8, DepthClearsKeepTheStencil)
{
    cDevice d(32, 16);
    ASSERT_NE(d.m_device, nullptr);
    IDirect3DDevice8* dev = d.m_device;
    auto quad = [&d](float x0, float x1, uint32_t color)
    {
        d.DrawTriangles({d.At(x0, 0, color), d.At(x1, 0, color), d.At(x0, 16, color),
                         d.At(x1, 0, color), d.At(x1, 16, color), d.At(x0, 16, color)});
    };
    // Which of the columns 4, 12, 20, 28 hold the stencil value: drawn where equal.
    auto holding = [&](int value)
    {
        // Clears the colour alone, so that asking does not touch the depth or the stencil under
        // test.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->SetRenderState(D3DRS_STENCILENABLE, 1);
        dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        dev->SetRenderState(D3DRS_STENCILREF, DWORD(value));
        // The asking draw keeps the stencil as it is, which allows two calls in a row for
        // different values.
        dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        quad(0, 32, 0xFFFFFFFF);
        dev->SetRenderState(D3DRS_STENCILENABLE, 0);
        const auto pixels = d.Read();
        std::string columns;
        // The target is taken as four columns of 8 pixels, each read in its middle, and the answer
        // has one character for each from left to right.
        for (int x = 4; x < 32; x += 8)
            columns += d.Pixel(pixels, x, 8) == 0xFFFFFFFFu ? '1' : '0';
        return columns;
    };
    const D3DVIEWPORT8 all{0, 0, 32, 16, 0.0f, 1.0f}, left{0, 0, 16, 16, 0.0f, 1.0f};
    // Nothing written yet, then a whole clear of the stencil, then the depth alone.
    dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    dev->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 3);
    // The depth of 0.5 equals that of the quads, which still pass the less-or-equal test. The
    // stencil argument of 0 must be ignored, as the flag for it is missing; otherwise the answer
    // for 3 would be 0000.
    dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0);
    EXPECT_EQ(holding(3), "1111");
    // Part of it cleared to another value.
    dev->SetViewport(&left);
    // Gives the left half 5 and leaves 3 in the right, so after the next depth clear the two
    // halves must still differ.
    dev->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 5);
    dev->SetViewport(&all);
    dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    EXPECT_EQ(holding(5), "1100");
    EXPECT_EQ(holding(3), "0011");
    // Written by a draw.
    dev->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
    dev->SetRenderState(D3DRS_STENCILENABLE, 1);
    // Passes everywhere and replaces the stencil with 7, so the quad marks just the last column,
    // from 24 to 32. The rest keeps the 0 cleared before.
    dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    dev->SetRenderState(D3DRS_STENCILREF, 7);
    dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    quad(24, 32, 0xFF0000FF);
    dev->SetRenderState(D3DRS_STENCILENABLE, 0);
    // Colour and depth go together here, the usual clear at the start of a frame. It also wipes
    // the blue of the marking quad, so what is read afterwards comes from the stencil.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    EXPECT_EQ(holding(7), "0001");
    EXPECT_EQ(holding(0), "1110");
}

TEST(D3D8, LostDevicePlaysAndResets)
{
    cDevice d(16, 16);
    ASSERT_NE(d.m_device, nullptr);
    EXPECT_EQ(d.m_device->TestCooperativeLevel(), D3D_OK);
    // The 2 is how many times TestCooperativeLevel answers that the device is lost before it says
    // that it can be reset. The Present in between fails as well but does not use up one of them.
    D3D8SetDeviceLost(2);
    EXPECT_EQ(d.m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(d.m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(d.m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(d.m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Another depth format than the device was made with, so the Reset has to replace the depth
    // buffer and not merely carry on.
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = 16;
    pp.BackBufferHeight = 16;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.hDeviceWindow = d.m_window.Handle();
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    ASSERT_EQ(d.m_device->Reset(&pp), D3D_OK);
    EXPECT_EQ(d.m_device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(d.m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // A refused device creation.
    D3D8FailNextDeviceCreation();
    IDirect3DDevice8* other = nullptr;
    EXPECT_EQ(d.m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, d.m_window.Handle(), 0, &pp, &other), D3DERR_NOTAVAILABLE);
    // The refused call must not leave a pointer behind that the caller might release.
    EXPECT_EQ(other, nullptr);
}

TEST(D3D8, RecorderAndForcedFailures)
{
    cDevice d(8, 8);
    ASSERT_NE(d.m_device, nullptr);
    std::vector<tD3DCall> calls;
    // The recorder writes into this local vector, so it has to be taken off again before the test
    // ends.
    D3D8SetCallRecorder(&calls);
    d.m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    d.m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    // Applies to one call: the first EndScene returns the error and the second works again.
    // Setting it up is not a device call and is not recorded.
    D3D8FailNextCall(D3DCALL_ENDSCENE, D3DERR_DRIVERINTERNALERROR);
    d.m_device->BeginScene();
    EXPECT_EQ(d.m_device->EndScene(), D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(d.m_device->EndScene(), D3D_OK);
    D3D8SetCallRecorder(nullptr);
    // Two state calls, BeginScene and both EndScenes: a call that is made to fail is recorded like
    // any other.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].m_call, D3DCALL_SETRENDERSTATE);
    EXPECT_EQ(calls[0].m_a, D3DRS_ZFUNC);
    EXPECT_EQ(calls[0].m_b, D3DCMP_ALWAYS);
    // For this call the recorded arguments are stage, state and value in that order, so the
    // operation is the third.
    EXPECT_EQ(calls[1].m_c, D3DTOP_ADD);
    // State calls send nothing to GL; a draw does.
    const uint64_t before = D3D8GetGLCallCount();
    d.m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    const D3DMATRIX m = {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}};
    d.m_device->SetTransform(D3DTS_VIEW, &m);
    EXPECT_EQ(D3D8GetGLCallCount(), before);
}

// --- fixed-function results against the published formulas ---

namespace
{
// Matches D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1: eight floats, 32 bytes, in the order the
// format demands.
struct tMeshV
{
    float x, y, z, nx, ny, nz, u, v;
};
// Matches D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2, 40 bytes. The last two floats are the second
// coordinate set, which a stage reads when its D3DTSS_TEXCOORDINDEX is 1.
struct tLevelV
{
    float x, y, z, nx, ny, nz, u, v, lu, lv;
};

// A shift of 16 takes red, 8 green, 0 blue and 24 alpha, as a fraction of 1: 0x80 gives about
// 0.502.
double Channel(uint32_t c, int shift) { return double((c >> shift) & 0xFF) / 255.0; }

// A quad of two triangles over pixel rectangle (x0, y0)-(x1, y1) at depth z.
template <class V, class Make>
std::vector<V> Quad(const cDevice& d, float x0, float y0, float x1, float y1, Make make)
{
    // The same mapping as cDevice::At, but it hands the two clip-space numbers to the caller's
    // function, which adds depth, normal or coordinates. That way one helper serves all three
    // vertex types.
    auto at = [&](float px, float py) { return make(2.0f * px / float(d.m_width) - 1.0f, 1.0f - 2.0f * py / float(d.m_height)); };
    return {at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y0), at(x1, y1), at(x0, y1)};
}

void ExpectColor(uint32_t pixel, double r, double g, double b, double tolerance, const std::string& what)
{
    // The expected value is limited to 0 to 1, as the target saturates, so callers can pass sums
    // above 1. The tolerance uses the same scale, with 2 / 255 meaning two steps of a byte. Alpha
    // is not compared.
    EXPECT_NEAR(Channel(pixel, 16), std::min(1.0, std::max(0.0, r)), tolerance) << what;
    EXPECT_NEAR(Channel(pixel, 8), std::min(1.0, std::max(0.0, g)), tolerance) << what;
    EXPECT_NEAR(Channel(pixel, 0), std::min(1.0, std::max(0.0, b)), tolerance) << what;
}

struct tVec
{
    double x, y, z;
};
tVec Sub(tVec a, tVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(tVec a, tVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Len(tVec a) { return std::sqrt(Dot(a, a)); }
// Needs a vector that is not zero, since it divides by the length.
tVec Norm(tVec a)
{
    const double l = Len(a);
    return {a.x / l, a.y / l, a.z / l};
}
} // namespace

TEST(D3D8Golden, VertexLightingFollowsTheFormula)
{
    cDevice d(64, 64);
    ASSERT_NE(d.m_device, nullptr);
    IDirect3DDevice8* dev = d.m_device;
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    dev->SetRenderState(D3DRS_LIGHTING, 1);
    dev->SetRenderState(D3DRS_SPECULARENABLE, 1);
    // The mesh vertices carry no colour of their own, so the diffuse colour is taken from the
    // material.
    dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    // The expected value further down uses 0x20 / 255 for this global ambient light; the two must
    // be changed together.
    dev->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    const D3DMATERIAL8 m = {{0.8f, 0.6f, 0.4f, 1.0f}, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0}, {0.05f, 0.02f, 0.0f, 0}, 8.0f};
    dev->SetMaterial(&m);

    D3DLIGHT8 point = {};
    point.Type = D3DLIGHT_POINT;
    point.Diffuse = {1.0f, 0.5f, 0.25f, 1};
    point.Specular = {1, 1, 1, 1};
    point.Ambient = {0.1f, 0.1f, 0.1f, 1};
    point.Position = {0.1f, -0.1f, 0.2f};
    // Short enough to leave the outer vertices unlit. The light stands 0.3 in front of the grid's
    // plane, so it reaches about 0.69 sideways, while the grid extends to 0.875.
    point.Range = 0.75f;
    point.Attenuation0 = 0.5f;
    point.Attenuation1 = 1.0f;
    point.Attenuation2 = 0.5f;
    D3DLIGHT8 spot = point;
    spot.Type = D3DLIGHT_SPOT;
    spot.Position = {0.0f, 0.0f, 0.0f};
    spot.Direction = {0.2f, 0.1f, 1.0f};
    spot.Range = 5;
    // Theta and Phi are whole cone angles, so the formula below takes the cosine of their halves:
    // about 0.989 for the inner cone and 0.900 for the outer.
    spot.Theta = 0.3f;
    spot.Phi = 0.9f;
    spot.Falloff = 1.0f;
    D3DLIGHT8 directional = {};
    directional.Type = D3DLIGHT_DIRECTIONAL;
    directional.Diffuse = {0.2f, 0.4f, 0.6f, 1};
    directional.Specular = {0.5f, 0.5f, 0.5f, 1};
    directional.Direction = {0.3f, -0.2f, 1.0f};

    for (const D3DLIGHT8* light : {&point, &spot, &directional})
    {
        dev->SetLight(0, light);
        dev->LightEnable(0, 1);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // A 9 x 9 grid of vertices on pixel centres, facing the eye at the origin.
        const int n = 9;
        std::vector<tMeshV> grid;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                // Positions 4, 11 and so on to 60. A vertex on a pixel centre gives that pixel its
                // own colour with nothing interpolated, so the read pixel can be compared with the
                // per-vertex formula.
                const float px = 4.0f + 7.0f * float(i), py = 4.0f + 7.0f * float(j);
                grid.push_back(tMeshV{px / 32.0f - 1.0f, 1.0f - py / 32.0f, 0.5f, 0, 0, -1, 0, 0});
            }
        std::vector<uint16_t> idx;
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i)
            {
                const uint16_t a = uint16_t(j * n + i);
                // Two triangles for each cell of the grid, sharing the slanted side: 64 cells make
                // 384 indices.
                idx.insert(idx.end(), {a, uint16_t(a + 1), uint16_t(a + n), uint16_t(a + 1), uint16_t(a + n + 1),
                                       uint16_t(a + n)});
            }
        ASSERT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(grid.size()), UINT(idx.size() / 3),
                                              idx.data(), D3DFMT_INDEX16, grid.data(), sizeof(tMeshV)),
                  D3D_OK);
        const auto p = d.Read();
        // The last row and column lie on the grid's right and bottom edges, which Direct3D
        // leaves to the neighbour.
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i)
            {
                const tMeshV& v = grid[size_t(j * n + i)];
                // Direct3D 8's per-vertex lighting, in view space (identity transforms).
                const tVec P{v.x, v.y, v.z}, N{v.nx, v.ny, v.nz};
                tVec L;
                double att = 1, spotFactor = 1;
                bool lit = true;
                if (light->Type == D3DLIGHT_DIRECTIONAL)
                    L = Norm({-light->Direction.x, -light->Direction.y, -light->Direction.z});
                else
                {
                    const tVec toLight = Sub({light->Position.x, light->Position.y, light->Position.z}, P);
                    const double dist = Len(toLight);
                    // Beyond the range a light gives nothing at all, its ambient part included;
                    // there is no fading towards the limit.
                    lit = dist <= light->Range;
                    L = Norm(toLight);
                    // Not limited to 1: straight under the point light, at a distance of 0.3, it
                    // is 1 / (0.5 + 0.3 + 0.045), about 1.18. Limits are applied later, to the
                    // summed colour.
                    att = 1.0 / (light->Attenuation0 + light->Attenuation1 * dist + light->Attenuation2 * dist * dist);
                    if (light->Type == D3DLIGHT_SPOT)
                    {
                        // L runs from the vertex to the light and the light's direction runs away
                        // from it, so the product is negated to give the cosine of the angle off
                        // the cone's axis.
                        const double rho = -Dot(L, Norm({light->Direction.x, light->Direction.y, light->Direction.z}));
                        const double cosTheta = std::cos(light->Theta / 2), cosPhi = std::cos(light->Phi / 2);
                        // Full strength within the inner cone, none outside the outer one and a
                        // ramp between them, which a falloff of 1 makes linear in the cosine.
                        spotFactor = rho > cosTheta ? 1 : rho <= cosPhi ? 0 : std::pow((rho - cosPhi) / (cosTheta - cosPhi), light->Falloff);
                    }
                }
                double diffuse[3] = {0, 0, 0}, specular[3] = {0, 0, 0}, ambient[3] = {0, 0, 0};
                if (lit)
                {
                    const double ndl = std::max(0.0, Dot(N, L));
                    // The halfway vector between the light and the eye. The eye is at the origin,
                    // so the direction to it is the negated position; it changes from vertex to
                    // vertex, as for a near viewer.
                    const tVec H = Norm({Norm({-P.x, -P.y, -P.z}).x + L.x, Norm({-P.x, -P.y, -P.z}).y + L.y,
                                         Norm({-P.x, -P.y, -P.z}).z + L.z});
                    // A surface turned away from the light gets no highlight, even where the
                    // halfway vector alone would give one.
                    const double spec = ndl > 0 ? std::pow(std::max(0.0, Dot(N, H)), m.Power) : 0;
                    const double lc[3][3] = {{light->Diffuse.r, light->Diffuse.g, light->Diffuse.b},
                                             {light->Specular.r, light->Specular.g, light->Specular.b},
                                             {light->Ambient.r, light->Ambient.g, light->Ambient.b}};
                    for (int c = 0; c < 3; ++c)
                    {
                        diffuse[c] = lc[0][c] * ndl * att * spotFactor;
                        specular[c] = lc[1][c] * spec * att * spotFactor;
                        ambient[c] = lc[2][c] * att * spotFactor;
                    }
                }
                const double md[3] = {m.Diffuse.r, m.Diffuse.g, m.Diffuse.b}, me[3] = {m.Emissive.r, m.Emissive.g, m.Emissive.b};
                const double global = 0x20 / 255.0;
                double out[3];
                for (int c = 0; c < 3; ++c)
                {
                    // Diffuse, ambient and emissive are summed and limited to 1 first; the
                    // specular part is limited by itself and added afterwards. ExpectColor limits
                    // the total. The factor 1.0 is the material's ambient colour.
                    const double color = std::min(1.0, md[c] * diffuse[c] + 1.0 * (global + ambient[c]) + me[c]);
                    out[c] = color + std::min(1.0, m.Specular.r * specular[c]);
                }
                const int px = 4 + 7 * i, py = 4 + 7 * j;
                ExpectColor(d.Pixel(p, px, py), out[0], out[1], out[2], 2.5 / 255.0,
                            "light " + std::to_string(light->Type) + " vertex " + std::to_string(i) + "," + std::to_string(j));
            }
    }
}

TEST(D3D8Golden, FogAlphaTestBlendingAndDepth)
{
    cDevice d(64, 64);
    ASSERT_NE(d.m_device, nullptr);
    IDirect3DDevice8* dev = d.m_device;
    // Returns a function for Quad that keeps the colour and depth and receives each corner's
    // position. Both are captured by value, as the inner function outlives the call.
    auto colored = [](uint32_t c, float z) { return [c, z](float x, float y) { return tColorVertex{x, y, z, c, 0, 0}; }; };

    // Linear vertex fog on the view depth: f = (end - z) / (end - start).
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    dev->SetRenderState(D3DRS_FOGENABLE, 1);
    dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
    float start = 0.2f, end = 0.8f;
    uint32_t bits;
    // Render states are 32-bit integers, and the fog distances are passed as the bit pattern of
    // the float. A plain conversion would turn 0.2 into 0.
    memcpy(&bits, &start, 4);
    dev->SetRenderState(D3DRS_FOGSTART, bits);
    memcpy(&bits, &end, 4);
    dev->SetRenderState(D3DRS_FOGEND, bits);
    for (float z : {0.1f, 0.35f, 0.5f, 0.7f, 0.9f})
    {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        d.DrawTriangles(Quad<tColorVertex>(d, 8, 8, 40, 40, colored(0xFFFF8000, z)));
        // At z = 0.5 this is 0.3 / 0.6 = 0.5, so half of the orange and half of the blue fog
        // colour remain. The depths 0.1 and 0.9 lie outside the two distances and show the limits
        // at 1 and 0.
        const double f = std::min(1.0, std::max(0.0, double(end - z) / double(end - start)));
        ExpectColor(d.Pixel(d.Read(), 20, 20), f * 1.0, f * 0x80 / 255.0, (1 - f) * 1.0, 2.0 / 255, "fog z " + std::to_string(z));
    }
    dev->SetRenderState(D3DRS_FOGENABLE, 0);

    // The alpha test at reference 128 over an alpha ramp from 0 at x = 0 to 255 at x = 64.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    dev->SetRenderState(D3DRS_ALPHAREF, 128);
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    d.DrawTriangles({d.At(0, 0, 0x00FFFFFF), d.At(64, 0, 0xFFFFFFFF), d.At(0, 64, 0x00FFFFFF), d.At(64, 0, 0xFFFFFFFF),
                     d.At(64, 64, 0xFFFFFFFF), d.At(0, 64, 0x00FFFFFF)});
    auto p = d.Read();
    for (int x = 0; x < 64; ++x)
    {
        // Pixel x has its centre at x, so no half pixel is added. Pixel 32 comes to 127.5, right
        // at the reference, and is skipped; its neighbours at about 123.5 and 131.5 are clear of
        // it.
        const double alpha = x / 64.0 * 255.0;
        if (std::fabs(alpha - 127.5) < 1.5)
            continue;
        EXPECT_EQ(d.Pixel(p, x, 30) == 0xFFFFFFFFu, alpha >= 128) << x;
    }
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, 0);

    // The blend factor pairs the shaders use, over a known background.
    const struct
    {
        DWORD src, dst;
    } pairs[] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_ONE, D3DBLEND_ONE}, {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},
                 {D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR}, {D3DBLEND_ONE, D3DBLEND_ZERO}};
    const uint32_t background = 0xFF406080, source = 0x80A04020;
    for (const auto& b : pairs)
    {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        dev->SetRenderState(D3DRS_SRCBLEND, b.src);
        dev->SetRenderState(D3DRS_DESTBLEND, b.dst);
        d.DrawTriangles(Quad<tColorVertex>(d, 0, 0, 64, 64, colored(source, 0.5f)));
        const uint32_t pixel = d.Pixel(d.Read(), 10, 10);
        double out[3];
        for (int c = 0; c < 3; ++c)
        {
            // For c = 0, 1, 2 the shift is 16, 8, 0: red, green, blue. The source's alpha of 0x80
            // is about a half.
            const double s = Channel(source, 16 - 8 * c), t = Channel(background, 16 - 8 * c), sa = Channel(source, 24);
            auto factor = [&](DWORD f) {
                switch (f)
                {
                case D3DBLEND_ZERO: return 0.0;
                case D3DBLEND_ONE: return 1.0;
                case D3DBLEND_SRCCOLOR: return s;
                case D3DBLEND_SRCALPHA: return sa;
                case D3DBLEND_INVSRCALPHA: return 1 - sa;
                case D3DBLEND_DESTCOLOR: return t;
                default: return 0.0;
                }
            };
            // Direct3D's blend sum. For the pair of destination colour and source colour it
            // becomes 2 * s * t: in red, 2 * 0.627 * 0.251, about 0.315.
            out[c] = s * factor(b.src) + t * factor(b.dst);
        }
        ExpectColor(pixel, out[0], out[1], out[2], 2.0 / 255, "blend " + std::to_string(b.src) + "," + std::to_string(b.dst));
    }
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);

    // Depth: a nearer quad drawn without depth writes, then one between the two.
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    d.DrawTriangles(Quad<tColorVertex>(d, 0, 0, 64, 64, colored(0xFFFF0000, 0.3f)));
    // The green quad at 0.2 passes the test, but the buffer keeps the red one's 0.3. That is why
    // the blue quad at 0.25, which lies behind the green, is still drawn over it.
    dev->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    d.DrawTriangles(Quad<tColorVertex>(d, 0, 0, 32, 64, colored(0xFF00FF00, 0.2f)));
    dev->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    d.DrawTriangles(Quad<tColorVertex>(d, 0, 0, 64, 32, colored(0xFF0000FF, 0.25f)));
    // Lies behind every depth stored so far, 0.25 under the blue and 0.3 elsewhere, so it must not
    // show at all.
    d.DrawTriangles(Quad<tColorVertex>(d, 0, 0, 64, 64, colored(0xFFFFFFFF, 0.5f)));
    p = d.Read();
    EXPECT_EQ(d.Pixel(p, 10, 10), 0xFF0000FFu); // over the green, which wrote no depth
    EXPECT_EQ(d.Pixel(p, 10, 50), 0xFF00FF00u);
    EXPECT_EQ(d.Pixel(p, 50, 50), 0xFFFF0000u); // the farthest quad is hidden
}

TEST(D3D8Golden, TextureStagesCoordinatesAndTransforms)
{
    cDevice d(64, 64);
    ASSERT_NE(d.m_device, nullptr);
    IDirect3DDevice8* dev = d.m_device;
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // A 2 x 1 texture: red left, green right (half alpha).
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DLOCKED_RECT lr;
    t->LockRect(0, &lr, nullptr, 0);
    static_cast<uint32_t*>(lr.pBits)[0] = 0xFFC04020;
    static_cast<uint32_t*>(lr.pBits)[1] = 0x8020C040;
    t->UnlockRect(0);
    dev->SetTexture(0, t);
    // Alpha 0x40 and colour FF 80 00; F and Fa below are the same numbers as fractions and must
    // follow any change here.
    dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0x40FF8000);
    auto withUV = [](uint32_t c, float u, float v) { return [=](float x, float y) { return tColorVertex{x, y, 0.5f, c, u, v}; }; };

    // The stage operations of the shaders, on the left texel (u = 0.25) and a diffuse colour.
    const uint32_t diffuse = 0xFF808040;
    // The left texel and the diffuse colour by channel. They have to match the texel written above
    // and the constant passed to the draws.
    const double T[3] = {0xC0 / 255.0, 0x40 / 255.0, 0x20 / 255.0}, D[3] = {0x80 / 255.0, 0x80 / 255.0, 0x40 / 255.0};
    const double F[3] = {1.0, 0x80 / 255.0, 0.0}, Fa = 0x40 / 255.0;
    const struct
    {
        const char* name;
        DWORD op, arg1, arg2;
        std::function<double(int)> expected;
    } ops[] = {
        {"modulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, [&](int c) { return T[c] * D[c]; }},
        {"modulate2x", D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, [&](int c) { return std::min(1.0, 2 * T[c] * D[c]); }},
        {"add", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, [&](int c) { return std::min(1.0, T[c] + D[c]); }},
        {"selectarg1", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, [&](int c) { return T[c]; }},
        {"selectarg2", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, [&](int c) { return D[c]; }},
        {"tfactor", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, [&](int c) { return T[c] * F[c]; }},
        {"blendfactoralpha", D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         [&](int c) { return T[c] * Fa + D[c] * (1 - Fa); }},
    };
    for (const auto& o : ops)
    {
        dev->SetTextureStageState(0, D3DTSS_COLOROP, o.op);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, o.arg1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, o.arg2);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // On a texture two texels wide, u = 0.25 is the middle of the left one, so the result does
        // not hang on how a border is rounded.
        d.DrawTriangles(Quad<tColorVertex>(d, 0, 0, 64, 64, withUV(diffuse, 0.25f, 0.5f)));
        ExpectColor(d.Pixel(d.Read(), 20, 20), o.expected(0), o.expected(1), o.expected(2), 2.0 / 255, o.name);
    }
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);

    // A texture transform of COUNT2 moves u by its row 2: 0.25 + 0.5 is the right texel.
    D3DMATRIX shift = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0.5f, 0, 1, 0}, {0, 0, 0, 1}}};
    // With two coordinates the third row of the matrix is what gets added, not the fourth as for a
    // position, so the 0.5 stands in that row.
    dev->SetTransform(D3DTS_TEXTURE0, &shift);
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    d.DrawTriangles(Quad<tColorVertex>(d, 0, 0, 64, 64, withUV(diffuse, 0.25f, 0.5f)));
    ExpectColor(d.Pixel(d.Read(), 20, 20), 0x20 / 255.0, 0xC0 / 255.0, 0x40 / 255.0, 2.0 / 255, "texture transform");
    const D3DMATRIX identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // Put back, and the transform flag is cleared below, so that the coordinates in the following
    // parts arrive unchanged.
    dev->SetTransform(D3DTS_TEXTURE0, &identity);

    // The light-map pair: stage 0 reads the second coordinates of a level vertex.
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2);
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
    auto level = [](float u, float lu) { return [=](float x, float y) { return tLevelV{x, y, 0.5f, 0, 0, -1, u, 0.5f, lu, 0.5f}; }; };
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    // The two coordinate sets point to different texels: 0.25 would give the red one and 0.75 the
    // green. Green on the screen therefore proves that stage 0 read the second set.
    auto quad = Quad<tLevelV>(d, 0, 0, 64, 64, level(0.25f, 0.75f));
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(tLevelV)), D3D_OK);
    ExpectColor(d.Pixel(d.Read(), 20, 20), 0x20 / 255.0, 0xC0 / 255.0, 0x40 / 255.0, 2.0 / 255, "light-map pair");

    // Generated coordinates: the view-space position, the normal and the reflection vector.
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    // The normal is passed with its length as it is, so a normal x of 0.75 arrives as u = 0.75,
    // the middle of the right texel.
    auto mesh = [](float nx) { return [=](float x, float y) { return tMeshV{x, y, 0.5f, nx, 0, -1, 0, 0}; }; };
    const struct
    {
        const char* name;
        DWORD source;
        float x0, x1, nx;
        bool right;
    } generated[] = {
        {"position left", D3DTSS_TCI_CAMERASPACEPOSITION, 36, 44, 0, false},  // u = x in 0.125..0.375
        {"position right", D3DTSS_TCI_CAMERASPACEPOSITION, 52, 60, 0, true},  // u in 0.625..0.875
        {"normal", D3DTSS_TCI_CAMERASPACENORMAL, 0, 64, 0.75f, true},        // u = 0.75
        {"reflection", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, 46, 50, 0, true}, // R.x about 0.7
    };
    for (const auto& g : generated)
    {
        dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, g.source);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        auto q = Quad<tMeshV>(d, g.x0, 20, g.x1, 40, mesh(g.nx));
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, q.data(), sizeof(tMeshV)), D3D_OK);
        // Read in the middle of the quad. Between 36 and 44 that is pixel 40, where x = 40 / 32 -
        // 1 = 0.25 selects the left texel; between 52 and 60 it is pixel 56 with 0.75, the right
        // one.
        const uint32_t pixel = d.Pixel(d.Read(), int((g.x0 + g.x1) / 2), 30);
        EXPECT_EQ(pixel & 0xFFFFFF, g.right ? 0x20C040u : 0xC04020u) << g.name;
    }
    dev->SetTexture(0, nullptr);
    t->Release();
}
