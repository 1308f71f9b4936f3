// A static point light's hardware record (GetLight) lights a flat mesh on the Direct3D 8
// device (OpenGL on llvmpipe) by Direct3D's rule: diffuse x (n . l) / (a0 + a1 d + a2 d^2), and
// nothing beyond the range. A wrong mapping of the record to the device cannot pass unseen.

#include "LightTestSupport.h"
#include "platform/d3d8/D3D8.h"
#include "support/GLWindow.h"
#include "world/light/StaticLights.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace worldtest;

namespace
{
// Draws a grid of vertices under one point light, then compares pixels at the vertices with the
// same lighting worked out on the CPU. The light goes from a tTestLight through a packed block,
// Load and GetLight into the record given to the device. Range and attenuation for the expected
// values come from that same record, while colour and position come from the tTestLight. The
// vertex fields must keep the order position, normal, texture coordinates, because the device
// reads them as raw bytes by the vertex format.
struct tMeshVertexN
{
    float x, y, z, nx, ny, nz, u, v;
};
} // namespace

TEST(LightDevice, PointRecordLightsAFlatMeshByTheAttenuationRule)
{
    const int size = 64;
    zrtest::cGLWindow window(size, size);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = size;
    pp.BackBufferHeight = size;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window.Handle();
    pp.Windowed = 1;
    IDirect3DDevice8* dev = nullptr;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, window.Handle(), D3DCREATE_MIXED_VERTEXPROCESSING, &pp,
                      &dev);
    ASSERT_NE(dev, nullptr);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    dev->SetRenderState(D3DRS_LIGHTING, 1);
    dev->SetRenderState(D3DRS_AMBIENT, 0);
    // The vertices carry no colour, so the diffuse term comes from the white material and the
    // result shows the light's own colour.
    dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    // Stage 0 passes the lit vertex colour through unchanged, so no texture affects the pixels
    // read back.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    const D3DMATERIAL8 material = {{1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0.0f};
    dev->SetMaterial(&material);

    // The light 0.3 in front of the mesh's centre with a range of 1: the corners lie beyond it.
    tTestLight l;
    l.m_position.Set(0.1f, -0.05f, 0.2f);
    l.m_radius = 1.0f;
    l.m_colour[0] = 1.0f, l.m_colour[1] = 0.8f, l.m_colour[2] = 0.5f;
    const std::vector<uint8_t> block = MakeLightBlock({l});
    cPointRadialLight light;
    // The first light's record starts 24 bytes into the block, after the header.
    light.Load(block.data() + 24);
    D3DLIGHT8 record;
    light.GetLight(&record);
    ASSERT_EQ(dev->SetLight(0, &record), D3D_OK);
    dev->LightEnable(0, 1);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);

    const int n = 9;
    std::vector<tMeshVertexN> grid;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            // Vertices sit on whole pixels, which are pixel centres in Direct3D 8, so a pixel
            // there shows the vertex's colour without interpolation. No transforms are set, so
            // positions are already in clip space: px = 32 gives x = 0.
            const float px = 4.0f + 7.0f * float(i), py = 4.0f + 7.0f * float(j);
            grid.push_back(
                tMeshVertexN{px / 32.0f - 1.0f, 1.0f - py / 32.0f, 0.5f, 0, 0, -1, 0, 0});
        }
    std::vector<uint16_t> indices;
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i)
        {
            const uint16_t a = uint16_t(j * n + i);
            // Two triangles per cell share the diagonal from a + 1 to a + n; the first cell gives
            // 0, 1, 9 and 1, 10, 9.
            indices.insert(indices.end(), {a, uint16_t(a + 1), uint16_t(a + n), uint16_t(a + 1),
                                           uint16_t(a + n + 1), uint16_t(a + n)});
        }
    ASSERT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(grid.size()),
                                          UINT(indices.size() / 3), indices.data(), D3DFMT_INDEX16,
                                          grid.data(), sizeof(tMeshVertexN)),
              D3D_OK);
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    dev->ReadRenderTarget(pixels, &w, &h);
    ASSERT_EQ(w, size);
    int lit = 0, dark = 0;
    // The last row and column are left out: their pixel centres lie on the mesh's right and bottom
    // edges, which the top-left fill rule does not draw.
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i)
        {
            const tMeshVertexN& v = grid[size_t(j * n + i)];
            const double dx = l.m_position.x - v.x, dy = l.m_position.y - v.y,
                         dz = l.m_position.z - v.z;
            const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
            // The normal is (0, 0, -1), so n . l reduces to -dz / d; at the centre vertex d is
            // about 0.32 and the result about 0.94.
            const double ndl = std::max(0.0, -dz / d);
            const double att = d <= record.Range
                                   ? 1.0 / (record.Attenuation0 + record.Attenuation1 * d +
                                            record.Attenuation2 * d * d)
                                   : 0.0;
            uint32_t pixel;
            memcpy(&pixel, &pixels[(size_t(4 + 7 * j) * size_t(size) + size_t(4 + 7 * i)) * 4], 4);
            const double want[3] = {l.m_colour[0] * ndl * att, l.m_colour[1] * ndl * att,
                                    l.m_colour[2] * ndl * att};
            const int shifts[3] = {16, 8, 0};
            // The device saturates each channel at 1, so the expected value is clamped before
            // scaling to 255.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR((double)((pixel >> shifts[c]) & 0xff), std::min(1.0, want[c]) * 255.0,
                            4.0)
                    << "vertex " << i << "," << j << " channel " << c;
            (att > 0 ? lit : dark) += 1;
        }
    // Both counts must be reached, so the comparison cannot pass on a grid that lies wholly inside
    // or wholly outside the range.
    EXPECT_GT(lit, 10);
    EXPECT_GT(dark, 4);
    dev->Release();
    d3d->Release();
}
