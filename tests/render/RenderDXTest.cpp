// The Direct3D renderer on llvmpipe: frames, the whole draw path from the queue through Flush
// and SetPass to pixels read back, the fragment rules through the layer's call recorder, the
// state cache, lost devices, chains, render to texture, the gamma ramp, screenshots and the
// error log.
#include "RenderTestSupport.h"
#include "foundation/debug/Guard.h"
#include "platform/MsgBox.h"
#include "platform/d3d8/D3D8.h"
#include "render/Pass.h"
#include "render/RenderInterface.h"
#include "render/ShaderFunction.h"
#include "render/ShaderManager.h"
#include "render/TextureDeformation.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "render/dx/ShaderDX.h"
#include "support/GLWindow.h"
#include "world/bsp/BspRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

using rendertest::cWorkingFolder;

namespace
{
// Textures the tests make in memory, in numbered slots.
class cMemoryTextures : public cTextureManager
{
public:
    // Shut normally releases the textures first and leaves null in their slots, so the null check
    // here keeps a texture from being released twice.
    ~cMemoryTextures() override
    {
        for (IDirect3DTexture8* t : m_textures)
            if (t)
                t->Release();
    }
    // Takes over the caller's reference. The slot is the index in m_textures, which doesn't
    // shrink, so a number handed out stays good: Shut nulls the entries but keeps them, and a
    // later Add goes on counting after them.
    int Add(IDirect3DTexture8* texture)
    {
        m_textures.push_back(texture);
        return int(m_textures.size()) - 1;
    }
    void BeginTextureLoad() override {}
    int EndTextureLoad() override { return 1; }
    void SetLoadMemoryAmount(uint32_t) override {}
    uint32_t GetLoadMemoryAmount() override { return 0; }
    // Nothing is loaded from disk here. The slots come from Add, and a load by name reports
    // failure with -1.
    int LoadTexture(const char*) override { return -1; }
    int CreateRenderIn2Texture(int, int, int) override { return -1; }
    int LoadLightMap(const uint32_t*, int, int) override { return -1; }
    // Hands out the same slot without counting the extra user. That works because Delete does
    // nothing: one user giving up a slot can't take the texture away from another.
    int Duplicate(int slot) override { return slot; }
    void Delete(int) override {}
    // Reports both ends of the alpha range as 255, so a texture counts as fully opaque whatever
    // its texels hold.
    void GetAlphaMinMax(int, int* minimum, int* maximum) override { *minimum = *maximum = 255; }
    const char* GetTextureName(int) override { return nullptr; }
    void SetType(int&, int) override {}
    void SetClamp(int&) override {}
    void SetDetail(int&) override {}
    void SetMipMap(int&) override {}
    void SetNoResize(int&) override {}
    IDirect3DTexture8* GetDXTexture(int slot) override
    {
        // The sign is tested before the cast to size_t, where -1 would become a huge index. -1 and
        // numbers past the end give null, and so does a slot that Shut has emptied.
        return slot >= 0 && slot < int(m_textures.size()) ? m_textures[size_t(slot)] : nullptr;
    }
    void PreReset() override {}
    void Reset() override {}
    void Report() override {}

    // Holds one reference for each entry that isn't null.
    std::vector<IDirect3DTexture8*> m_textures;
};

// A renderer on a hidden window with a shader manager whose shaders the tests build.
class RenderDX : public testing::Test
{
protected:
    void SetUp() override { Open(640, 480); }
    void TearDown() override { Shut(); }

    // Must be paired with Shut. A second Open without it would save the fixture's own managers as
    // the ones to restore, and would lose the previous renderer. The ASSERT returns from Open
    // alone, and in that case the three helper shaders aren't made.
    void Open(int width, int height, int pfDisplay = PF_X8R8G8B8)
    {
        m_window = std::make_unique<zrtest::cGLWindow>(width, height);
        // Saved before the globals are redirected to the fixture's managers, so that Shut can put
        // them back for whatever runs next in the process.
        m_savedManager = shaderManager;
        m_savedTextures = textureManager;
        shaderManager = &m_shaders;
        textureManager = &m_textures;
        m_r = new cRenderDX();
        tRenderConfig& c = m_r->m_config;
        // Filled by position, so the values must keep the order of tRenderConfig's fields. It has
        // to happen before Init, which gets nothing but the window handle as an argument.
        c = tRenderConfig{0, width, height, 0, 1, pfDisplay, PF_D24S8, PF_X8R8G8B8, PF_A8R8G8B8, PF_A8R8G8B8,
                          1, 1, 0, 0, 50, 50, 50};
        tRenderCaps& caps = m_r->m_caps;
        caps.bCanRenderWindowed = 1;
        caps.bHardwareTL = 1;
        // This value doesn't survive Init: InitSetsTheDefaults expects 2 afterwards. Tests that
        // need another stage count therefore set it after Open, and before they call Optimise.
        caps.nMaxSimultaneousTextures = 8;
        caps.bFullScreenGamma = 1;
        render = m_r;
        ASSERT_EQ(m_r->Init(m_window->Handle()), 1) << m_r->m_szError;
        // Line, wire and triangle shaders.
        g_lineShader = MakeShader(1, SHADER_FX, SHADER_FLAG_LINE);
        // The helpers take slots 1 to 3 and the tests use slots from 10 up. MakeShader doesn't
        // look at what a slot held before, so the numbers must not collide.
        g_wireShader = MakeShader(2, SHADER_FX, 0);
        g_triangleShader = MakeShader(3, SHADER_FX, 0);
    }
    // Can run more than once: a null m_r skips the closing and the loops skip empty slots. The
    // screenshot test relies on this, calling Shut and Open for each case before TearDown calls
    // Shut again.
    void Shut()
    {
        if (m_r)
        {
            m_r->Close();
            delete m_r;
            m_r = nullptr;
        }
        render = nullptr;
        // The tests' shaders sit in the slots without the manager's bookkeeping.
        for (cShader*& shader : m_shaders.m_shader)
            if (shader)
                delete shader, shader = nullptr;
        // The loop variable is a reference, so the null lands in the vector itself and the
        // destructor of cMemoryTextures finds nothing left to release.
        for (IDirect3DTexture8*& t : m_textures.m_textures)
            if (t)
                t->Release(), t = nullptr;
        // Put back after the shaders are deleted, so that anything looked up through the globals
        // during their destruction still belongs to the fixture.
        shaderManager = m_savedManager;
        textureManager = m_savedTextures;
        g_lineShader = g_wireShader = g_triangleShader = -1;
        // Last, because the renderer was set up on this window and has to be closed while the
        // window still exists.
        m_window.reset();
    }
    // A vertex-coloured shader of one pass and stage in a slot; textured when a slot is given.
    int MakeShader(int slot, int type, int flags, int texture = -1, int blendOp = 0)
    {
        // The slot holds the raw pointer and Shut deletes it. Storing into an occupied slot would
        // leak the old shader, so tests that reuse a slot delete its content first.
        auto* s = new cShaderDX();
        s->m_nType = type;
        // Fog is switched off for each shader made here, so that the colours read back are the
        // ones the test passed in.
        s->m_nFlags = flags | SHADER_FLAG_FOGDISABLE;
        s->m_nCull = SHADER_NONE;
        // The depth test passes whatever the buffer holds, so drawing order alone decides which
        // colour a pixel ends up with.
        s->m_nZBufferFunction = SHADER_ALWAYS;
        s->AddPass();
        s->AddStage();
        // An effect shader takes its colour from the vertices, which is how the colour argument of
        // DrawSprite and DrawBar reaches the pixels. Other types get no light colour here.
        s->m_pass[0][0]->m_nLightType = type == SHADER_FX ? SHADER_VERTEX_COLOR : SHADER_DISABLE;
        if (texture >= 0)
        {
            s->m_pass[0][0]->m_stage[0].texture[0] = texture;
            s->m_pass[0][0]->m_stage[0].nTextures = 1;
        }
        if (blendOp)
            s->AddOp(blendOp);
        // Comes after the passes, stages and blend operation are in place, because Optimise builds
        // the pass lists that are drawn from them. A pass added later would be missing from those
        // lists.
        s->Optimise();
        m_shaders.m_shader[slot] = s;
        return slot;
    }
    // The texels are 0xAARRGGBB, row by row from the top, and there must be w * h of them. The
    // texture has a single level, so no smaller level can be sampled in its place. The caller owns
    // the returned reference and usually passes it to Add.
    IDirect3DTexture8* MakeTexture(int w, int h, const std::vector<uint32_t>& texels)
    {
        IDirect3DTexture8* t = nullptr;
        EXPECT_EQ(m_r->d3dd->CreateTexture(UINT(w), UINT(h), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
        D3DLOCKED_RECT lr;
        t->LockRect(0, &lr, nullptr, 0);
        // Copied row by row because the locked rectangle's pitch may be larger than w * 4 bytes.
        for (int y = 0; y < h; ++y)
            memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &texels[size_t(y * w)], size_t(w) * 4);
        t->UnlockRect(0);
        return t;
    }
    // Returns the current render target as four bytes a pixel, top row first. The size isn't
    // passed on: Pixel and Coverage take it from m_config, which follows the active chain, so the
    // image must be examined while the chain it was read from is active.
    std::vector<uint8_t> Read()
    {
        std::vector<uint8_t> p;
        int w, h;
        m_r->d3dd->ReadRenderTarget(p, &w, &h);
        return p;
    }
    // In a 640 wide image pixel 5,5 starts at byte (5 * 640 + 5) * 4 = 12820. The bytes lie as
    // blue, green, red, alpha, which a little-endian load turns into 0xAARRGGBB, the form the
    // tests write their colours in.
    uint32_t Pixel(const std::vector<uint8_t>& p, int x, int y) const
    {
        uint32_t v;
        memcpy(&v, &p[(size_t(y) * size_t(m_r->m_config.nWidth) + size_t(x)) * 4], 4);
        return v;
    }
    // The columns and rows a colour covers in the image.
    void Coverage(const std::vector<uint8_t>& p, uint32_t color, int& x0, int& x1, int& y0, int& y1) const
    {
        // The bounds start inside out, so the first match sets all four. If the colour doesn't
        // occur, x1 and y1 stay -1, and that is how a test recognises that nothing was drawn.
        x0 = y0 = 1 << 30;
        x1 = y1 = -1;
        for (int y = 0; y < m_r->m_config.nHeight; ++y)
            for (int x = 0; x < m_r->m_config.nWidth; ++x)
                if (Pixel(p, x, y) == color)
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }

    // Declared first and so destroyed last, after the window and both managers. The error log and
    // the screenshots are written into this folder.
    cWorkingFolder m_folder;
    std::unique_ptr<zrtest::cGLWindow> m_window;
    cShaderManager m_shaders;
    cMemoryTextures m_textures;
    cShaderManager* m_savedManager = nullptr;
    cTextureManager* m_savedTextures = nullptr;
    // Owned by the fixture: created in Open, closed and deleted in Shut, and also reachable
    // through the global render in between.
    cRenderDX* m_r = nullptr;
};

// The recorder keeps the calls of all kinds in one list in the order they were made. The
// comparison adds 1 for a match and 0 otherwise.
int CountCalls(const std::vector<tD3DCall>& calls, int kind)
{
    int n = 0;
    for (const tD3DCall& c : calls)
        n += c.m_call == kind;
    return n;
}
} // namespace

// Open fills the configuration for 640 x 480, so the sizes expected here follow from that: the
// clipping rectangle's right edge is the width, and the camera's aspect is height over width.
TEST_F(RenderDX, InitSetsTheDefaults)
{
    EXPECT_EQ(m_r->m_nApi, 0);
    EXPECT_STREQ(m_r->m_szName, "DX8");
    EXPECT_EQ(m_r->m_nChains, 1);
    EXPECT_EQ(m_r->m_caps.nMaxSimultaneousTextures, 2);
    EXPECT_TRUE(m_r->m_caps.nTextureOpCaps & D3DTEXOPCAPS_MODULATE2X);
    EXPECT_EQ(m_r->m_caps.bRenderToTexture, 1);
    EXPECT_GT(m_r->m_nDisplayWidth, 0);
    EXPECT_EQ(m_r->m_clipRect[2], 640.0f);
    // The start-up camera's aspect is a float: 480 / 640, not 0.
    EXPECT_FLOAT_EQ(m_r->m_camera.m_fAspect, 0.75f);
    EXPECT_GT(m_r->m_camera.m_fPlaneHeight, 0.0f);
    EXPECT_EQ(m_r->m_camera.m_fZNear, 0.01f);
    EXPECT_EQ(m_r->m_nVBSize, 0x8000);
    EXPECT_NE(m_r->m_pVB, nullptr);
}

TEST_F(RenderDX, ClearedFrameReadsBack)
{
    ASSERT_EQ(m_r->BeginFrame(0xFF336699), 1);
    EXPECT_EQ(m_r->EndFrame(1), 1);
    const auto p = Read();
    EXPECT_EQ(Pixel(p, 0, 0), 0xFF336699u);
    // The last pixel of the image, index 479 * 640 + 639 = 307199 of 307200. Together with the
    // first it shows that the clear reached both ends.
    EXPECT_EQ(Pixel(p, 639, 479), 0xFF336699u);
    // ClearTarget leaves the depth buffer alone.
    m_r->Clear(D3DCLEAR_ZBUFFER, 0.25f, 0, 0);
    m_r->ClearTarget(0xFF000000);
    std::vector<float> depth;
    int w, h;
    ASSERT_EQ(m_r->d3dd->ReadDepth(depth, &w, &h), D3D_OK);
    // Index 1000 is column 360 of row 1. Any pixel would do, since the depth clear covers the
    // whole buffer evenly.
    EXPECT_NEAR(depth[1000], 0.25f, 1e-6f);
    m_r->ClearZBuffer();
    m_r->d3dd->ReadDepth(depth, &w, &h);
    EXPECT_NEAR(depth[1000], 1.0f, 1e-6f);
}

TEST_F(RenderDX, SpritesCoverDirect3DPixels)
{
    // Direct3D 8 puts pixel centres at whole coordinates, and a pixel is covered when left <= x <
    // right, likewise for rows. From 10 to 30 that gives 10 to 29. From 10.5 to 30.5 the first
    // whole number inside is 11 and the last is 30, and 10.25 to 30.25 gives the same columns.
    const struct
    {
        tRenderRect rect;
        int x0, x1, y0, y1;
    } cases[] = {{{10, 20, 30, 40}, 10, 29, 20, 39},
                 {{10.5f, 20.5f, 30.5f, 40.5f}, 11, 30, 21, 40},
                 {{10.25f, 20.25f, 30.25f, 40.25f}, 11, 30, 21, 40}};
    for (const auto& c : cases)
    {
        m_r->BeginFrame(0xFF000000);
        tRenderRect rect = c.rect;
        tTextureRect uv{0, 0, 1, 1};
        m_r->DrawSprite(rect, uv, g_triangleShader, 0xFFFF8000);
        m_r->EndFrame(0);
        int x0, x1, y0, y1;
        Coverage(Read(), 0xFFFF8000, x0, x1, y0, y1);
        EXPECT_EQ(x0, c.x0);
        EXPECT_EQ(x1, c.x1);
        EXPECT_EQ(y0, c.y0);
        EXPECT_EQ(y1, c.y1);
    }
    // Clipping and bars through the same path.
    const float clip[4] = {15, 25, 25, 35};
    // The rectangle is left, top, right, bottom. The bar from 10,20 to 30,40 is cut to 15,25 to
    // 25,35, which covers columns 15 to 24 and rows 25 to 34. The line at y 50 lies below the
    // bottom edge of 35 and vanishes completely.
    m_r->SetClippingRect(clip);
    m_r->BeginFrame(0xFF000000);
    tRenderRect bar{10, 20, 30, 40};
    m_r->DrawBar(bar, 0xFF00FF00);
    m_r->DrawLine2D(tRenderPoint2D{0, 50}, tRenderPoint2D{639, 50}, 0xFF0000FF);
    m_r->EndFrame(0);
    int x0, x1, y0, y1;
    const auto p = Read();
    Coverage(p, 0xFF00FF00, x0, x1, y0, y1);
    EXPECT_EQ(x0, 15);
    EXPECT_EQ(x1, 24);
    EXPECT_EQ(y0, 25);
    EXPECT_EQ(y1, 34);
    // The line lies outside the clipping rectangle.
    Coverage(p, 0xFF0000FF, x0, x1, y0, y1);
    EXPECT_EQ(x1, -1);
}

TEST_F(RenderDX, TexturedSpriteSamplesTexelCentres)
{
    // Red rises by 16 from texel to texel while blue falls by 16, so the sixteen colours are
    // distinct and a shifted, mirrored or filtered sample shows up as a wrong value.
    std::vector<uint32_t> texels(16);
    for (int i = 0; i < 16; ++i)
        texels[size_t(i)] = 0xFF000000u | uint32_t(i * 16) << 16 | uint32_t(255 - i * 16);
    const int slot = m_textures.Add(MakeTexture(4, 4, texels));
    const int shader = MakeShader(10, SHADER_FX, 0, slot);
    m_r->BeginFrame(0xFF000000);
    // Half a pixel up and left: Direct3D's integer pixel centres then meet the texel centres.
    tRenderRect rect{99.5f, 99.5f, 103.5f, 103.5f};
    tTextureRect uv{0, 0, 1, 1};
    m_r->DrawSprite(rect, uv, shader, 0xFFFFFFFF);
    m_r->EndFrame(0);
    const auto p = Read();
    // Pixel 100 lies 0.5 into a sprite 4 wide, so u is 0.125, exactly the centre of the first
    // texel. The next pixels give 0.375, 0.625 and 0.875, so the comparison can be exact even if
    // filtering is on.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Pixel(p, 100 + x, 100 + y), texels[size_t(y * 4 + x)]) << x << "," << y;
}

TEST_F(RenderDX, UnchangedViewportAndCameraSendNothing)
{
    // A copy at another address but with equal values. SetCamera has to compare the contents to
    // find that nothing changed.
    const cCamera camera = m_r->m_camera;
    std::vector<tD3DCall> calls;
    // Leaves three vertices in the queue. An unneeded flush by either setter below would empty it,
    // which the vertex count then reveals.
    m_r->DrawTriangle3D(cVector3(0, 0, 1), cVector3(1, 0, 1), cVector3(0, 1, 1), 0xFFFFFFFF);
    D3D8SetCallRecorder(&calls);
    // Checked next to the recorder, because it counts the GL calls beneath the Direct3D layer:
    // neither level may see any traffic.
    const uint64_t gl = D3D8GetGLCallCount();
    m_r->SetViewPortRect(nullptr);
    m_r->SetCamera(&camera);
    D3D8SetCallRecorder(nullptr);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(D3D8GetGLCallCount(), gl);
    EXPECT_EQ(m_r->m_nVertices, 3); // not flushed
    // A changed camera flushes first and sends only the view.
    cCamera moved = camera;
    moved.SetPosition(cVector3(1, 2, 3));
    D3D8SetCallRecorder(&calls);
    m_r->SetCamera(&moved);
    D3D8SetCallRecorder(nullptr);
    EXPECT_EQ(m_r->m_nVertices, 0);
    // View transforms count in the first number and projections in the second. Any other transform
    // selects the second too, but adds 0 to it.
    int views = 0, projections = 0;
    for (const tD3DCall& c : calls)
        if (c.m_call == D3DCALL_SETTRANSFORM)
            (c.m_a == D3DTS_VIEW ? views : projections) += c.m_a == D3DTS_VIEW || c.m_a == D3DTS_PROJECTION;
    EXPECT_EQ(views, 1);
    EXPECT_EQ(projections, 0);
}

// A draw call takes at most 512 primitives. Flush walks through a longer batch in steps of that
// size, moving the start of the vertices for lists without indices and the start of the indices
// for indexed ones.
TEST_F(RenderDX, FlushCutsDrawsIntoFragments)
{
    std::vector<tD3DCall> calls;
    std::vector<tRenderVertex> v(1026, tRenderVertex{0, 0, 1, 0xFFFFFFFF, 0, 0});
    // 1539 indices make 513 triangles, one more than a fragment holds. The remainder keeps each
    // index inside the 1026 vertices.
    std::vector<uint16_t> idx(1539);
    for (size_t i = 0; i < idx.size(); ++i)
        idx[i] = uint16_t(i % 1026);
    // 1025 line vertices make 512 lines and the odd vertex is left over, so one draw is enough.
    // 1026 vertices make 513 lines, cut into 512 and 1, and 1539 indices make 513 triangles, cut
    // the same way.
    const struct
    {
        int shader, vertices, indices;
        std::vector<int> counts;
        int kind;
    } cases[] = {{g_lineShader, 1025, 0, {512}, D3DCALL_DRAWPRIMITIVEUP},
                 {g_lineShader, 1026, 0, {512, 1}, D3DCALL_DRAWPRIMITIVEUP},
                 {g_triangleShader, 1026, 1539, {512, 1}, D3DCALL_DRAWINDEXEDPRIMITIVEUP}};
    for (const auto& c : cases)
    {
        m_r->SetShader(c.shader);
        // The 24 is the size of a vertex in bytes: position, colour and one pair of texture
        // coordinates. The line cases pass an index count of 0, so their index pointer plays no
        // part.
        m_r->PushDynamicElements(v.data(), c.vertices, idx.data(), c.indices, 24, 0);
        calls.clear();
        D3D8SetCallRecorder(&calls);
        m_r->Flush();
        D3D8SetCallRecorder(nullptr);
        std::vector<int> counts;
        std::vector<uintptr_t> starts;
        for (const tD3DCall& call : calls)
            if (call.m_call == c.kind)
            {
                // For both kinds of draw the recorder keeps the primitive count in m_b and the
                // address of the moving data in m_pointer, which is the indices for indexed draws
                // and the vertices otherwise.
                counts.push_back(int(call.m_b));
                starts.push_back(uintptr_t(call.m_pointer));
                if (c.kind == D3DCALL_DRAWINDEXEDPRIMITIVEUP)
                {
                    EXPECT_EQ(call.m_c, 0u);
                    EXPECT_EQ(call.m_d, uint32_t(c.vertices)); // the whole vertex range each time
                }
            }
        EXPECT_EQ(counts, c.counts);
        if (starts.size() == 2)
        {
            // 512 triangles use 1536 indices of two bytes, so the second fragment starts 3072
            // bytes on. 512 lines use 1024 vertices of 24 bytes, which is 24576 bytes.
            EXPECT_EQ(starts[1] - starts[0], c.kind == D3DCALL_DRAWINDEXEDPRIMITIVEUP ? 1536u * 2 : 1024u * 24);
        }
    }
    // The statistics: lines count no triangles.
    EXPECT_EQ(m_r->m_nStatTriangles, 513);
    // One for each batch passed to Flush, not for each fragment: the five draw calls of the three
    // cases count as three. Vertices are likewise counted once a batch.
    EXPECT_EQ(m_r->m_nStatFlushes, 3);
    EXPECT_EQ(m_r->m_nStatVertices, 1025 + 1026 + 1026);
    // The counters run for one frame, and Flip starts them again from zero.
    m_r->Flip();
    EXPECT_EQ(m_r->m_nStatFlushes, 0);
}

TEST_F(RenderDX, PassesAreSetInOrderAndStatesAreCached)
{
    // Three additive passes that do not merge on a device of one stage.
    m_r->m_caps.nMaxSimultaneousTextures = 1;
    auto* s = new cShaderDX();
    s->m_nType = SHADER_FX;
    s->m_nFlags = SHADER_FLAG_FOGDISABLE;
    for (int i = 0; i < 3; ++i)
    {
        s->AddPass();
        s->AddStage();
        s->m_pass[0][i]->m_nLightType = SHADER_VERTEX_COLOR;
        // The first pass gets no blend operation and so replaces what is on the target. The two
        // after it add to that.
        if (i > 0)
            s->AddOp(SHADER_ADD);
    }
    s->Optimise();
    m_shaders.m_shader[20] = s;
    // An ASSERT, because the rest of the test uses the passes by number and expects one draw for
    // each of them.
    ASSERT_EQ(s->m_nActivePasses, 3);
    std::vector<tD3DCall> calls;
    m_r->DrawTriangle3D(cVector3(0, 0, 1), 0, 0, cVector3(1, 0, 1), 1, 0, cVector3(0, 1, 1), 1, 1, 20, 0xFFFFFFFF);
    D3D8SetCallRecorder(&calls);
    m_r->Flush();
    D3D8SetCallRecorder(nullptr);
    EXPECT_EQ(CountCalls(calls, D3DCALL_DRAWINDEXEDPRIMITIVEUP), 3);
    // The second and third pass set blending on, the first left it as the cache had it.
    int blendOn = 0;
    for (const tD3DCall& c : calls)
        if (c.m_call == D3DCALL_SETRENDERSTATE && c.m_a == D3DRS_ALPHABLENDENABLE && c.m_b == 1)
            ++blendOn;
    // One, although two passes blend: the first additive pass switches the state on, and the next
    // finds it already on in the cache, so its request doesn't reach the device.
    EXPECT_EQ(blendOn, 1);

    // The same pass again sends no render or stage state, only the texture transforms.
    s->SetPass(0);
    calls.clear();
    D3D8SetCallRecorder(&calls);
    s->SetPass(0);
    D3D8SetCallRecorder(nullptr);
    EXPECT_EQ(CountCalls(calls, D3DCALL_SETRENDERSTATE), 0);
    EXPECT_EQ(CountCalls(calls, D3DCALL_SETTEXTURESTAGESTATE), 0);
    // The one stage's texture matrix bypasses the cache. Leaving that call out would need a change
    // here as well.
    EXPECT_EQ(CountCalls(calls, D3DCALL_SETTRANSFORM), 1);
    // Pass 1 touches neither z, cull nor stencil.
    calls.clear();
    D3D8SetCallRecorder(&calls);
    s->SetPass(1);
    D3D8SetCallRecorder(nullptr);
    // These states belong to pass 0 and hold for the passes after it, so the passes of a shader
    // have to be set in order, starting with pass 0.
    for (const tD3DCall& c : calls)
        if (c.m_call == D3DCALL_SETRENDERSTATE)
        {
            EXPECT_NE(c.m_a, D3DRS_ZFUNC);
            EXPECT_NE(c.m_a, D3DRS_CULLMODE);
            EXPECT_NE(c.m_a, D3DRS_STENCILENABLE);
        }
    // After ResetState every state is sent again, except the stencil masks.
    ResetState();
    calls.clear();
    D3D8SetCallRecorder(&calls);
    s->SetPass(0);
    D3D8SetCallRecorder(nullptr);
    // Two flags are enough: one for a state that must come again once the cache has been
    // forgotten, one for the stencil mask that must not.
    bool zfunc = false, mask = false;
    for (const tD3DCall& c : calls)
        if (c.m_call == D3DCALL_SETRENDERSTATE)
            zfunc |= c.m_a == D3DRS_ZFUNC, mask |= c.m_a == D3DRS_STENCILMASK;
    EXPECT_TRUE(zfunc);
    EXPECT_FALSE(mask);
}

TEST_F(RenderDX, CustomFactorClampsItsBytes)
{
    auto* s = new cShaderDX();
    s->m_nType = SHADER_FX;
    s->AddPass();
    s->AddStage();
    cPass* pass = s->m_pass[0][0];
    pass->m_nLightType = SHADER_CUSTOM;
    pass->m_diffuse[0] = 1.5f; // alpha beyond 1
    pass->m_diffuse[1] = -0.2f;
    pass->m_diffuse[2] = 0.5f;
    pass->m_diffuse[3] = 1.0f;
    s->Optimise();
    m_shaders.m_shader[21] = s;
    s->SetPass(0);
    // The components are stored as alpha, red, green, blue. 1.5 is cut to 1 and gives FF, -0.2 is
    // cut to 0 and gives 00, 0.5 * 255 = 127.5 is truncated to 7F, and 1 gives FF. Without the
    // clamp the values outside the range would spill into neighbouring bytes.
    EXPECT_EQ(GetCachedRenderState(RS_TEXTUREFACTOR), 0xFF007FFFu);
}

TEST_F(RenderDX, LostDeviceDrawsNothingThenResets)
{
    m_r->BeginFrame(0xFF000000);
    m_r->DrawTriangle3D(cVector3(0, 0, 1), cVector3(1, 0, 1), cVector3(0, 1, 1), 0xFFFFFFFF);
    D3D8SetDeviceLost(2);
    m_r->Flush();
    // The queue is emptied although nothing was drawn, so the geometry doesn't pile up while the
    // device is away. The flush isn't counted in the statistics either.
    EXPECT_EQ(m_r->m_nVertices, 0);
    EXPECT_EQ(m_r->m_nStatFlushes, 0);
    m_r->EndFrame(0);
    // Present fails; the device is still lost: the frame is not shown.
    EXPECT_EQ(m_r->Flip(), 1);
    // Then it can be reset: the caller must rebuild the renderer.
    EXPECT_EQ(m_r->Flip(), 0);
    // The Flip that returned 0 has already reset the device, so it reports itself usable again and
    // the next Flip returns 1 as in a normal frame.
    EXPECT_EQ(m_r->d3dd->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(m_r->Flip(), 1);
}

TEST_F(RenderDX, EmptiedShaderSlotsAreDiscarded)
{
    const int slot = MakeShader(30, SHADER_FX, 0);
    // The queue notes the shader by its slot number, so the shader can disappear between this call
    // and the Flush that looks the slot up.
    m_r->DrawTriangle3D(cVector3(0, 0, 1), 0, 0, cVector3(1, 0, 1), 1, 0, cVector3(0, 1, 1), 1, 1, slot, 0xFFFFFFFF);
    delete m_shaders.m_shader[30];
    // Needed after the delete: a stale pointer would be used by Flush and deleted a second time by
    // Shut.
    m_shaders.m_shader[30] = nullptr;
    m_r->Flush();
    EXPECT_EQ(m_r->m_nDiscardedBatches, 1);
    EXPECT_EQ(m_r->m_nVertices, 0);
    tMeshVertex mesh[3] = {};
    const uint16_t idx[3] = {0, 1, 2};
    // The count rises without a Flush, because DrawMesh doesn't wait in the queue but checks the
    // slot itself. It drops the mesh before counting its triangles.
    m_r->DrawMesh(g_identity44, mesh, 3, idx, 3, 30);
    EXPECT_EQ(m_r->m_nDiscardedBatches, 2);
    EXPECT_EQ(m_r->m_nStatMeshTriangles, 0);
}

TEST_F(RenderDX, FailedCallsGoToTheLog)
{
    m_r->BeginFrame();
    // Makes the next EndScene return this error, so the logging path runs without a real fault in
    // the driver.
    D3D8FailNextCall(D3DCALL_ENDSCENE, D3DERR_DRIVERINTERNALERROR);
    m_r->EndFrame(0);
    const std::string log = m_folder.RenderLog();
    // An entry names the error, then the source file and line, and on the next line the text of
    // the failed call. The pieces are searched for separately, because the folder and the line
    // number between them may change.
    EXPECT_NE(log.find("D3DERR_DRIVERINTERNALERROR in "), std::string::npos) << log;
    EXPECT_NE(log.find("RenderDX.cpp line "), std::string::npos) << log;
    EXPECT_NE(log.find(" \nd3dd->EndScene()\n"), std::string::npos) << log;
    // The names of the table, and the unknown one.
    EXPECT_STREQ(m_r->GetRenderError(D3DERR_DEVICENOTRESET), "D3DERR_DEVICENOTRESET");
    EXPECT_STREQ(m_r->GetRenderError(E_OUTOFMEMORY), "E_OUTOFMEMORY");
    EXPECT_STREQ(m_r->GetRenderError(D3D_OK), "D3D_OK");
    // The trailing blank belongs to the returned text. A code that isn't in the table gives this
    // string and not null.
    EXPECT_STREQ(m_r->GetRenderError(0x12345), "Unknown D3D Error ");
}

TEST_F(RenderDX, GammaRamp)
{
    m_r->SetGamma(1, 1, 1);
    m_r->SetContrast(1, 1, 1);
    m_r->SetBrightness(0, 0, 0);
    m_r->ApplyGamma();
    // With neutral settings entry i is i / 256 * 65535, cut to a whole number: 255.996 gives 255
    // for entry 1, 511.99 gives 511 for entry 2, and entry 255 gives 65279. The divisor is 256, so
    // the neutral ramp doesn't reach 65535.
    EXPECT_EQ(m_r->m_gammaRamp.red[0], 0);
    EXPECT_EQ(m_r->m_gammaRamp.red[1], 255);
    EXPECT_EQ(m_r->m_gammaRamp.green[2], 511);
    EXPECT_EQ(m_r->m_gammaRamp.blue[255], 65279);
    // The formula in double, then float, entry by entry.
    m_r->SetGammaI(20);
    m_r->SetContrastI(70);
    m_r->SetBrightnessI(60);
    m_r->ApplyGamma();
    for (int i = 0; i < 256; ++i)
    {
        // Gamma is applied first, contrast then stretches the result around the middle value 0.5,
        // and brightness shifts it last. With gamma and contrast 1 and brightness 0 the expression
        // gives back i / 256.
        double v = ((pow(i / 256.0, double(m_r->m_gamma[0])) - 0.5) * 2 * double(m_r->m_contrast[0]) + 1) * 0.5 +
                   double(m_r->m_brightness[0]);
        v = v > 1 ? 1 : v < 0 ? 0 : v;
        // The clamped value is narrowed to float before the multiplication and the product is
        // truncated. Doing it all in double could land on the other side of a whole number and
        // differ by one.
        EXPECT_EQ(m_r->m_gammaRamp.red[i], WORD(float(v) * 65535.0f)) << i;
    }
    // A brightness of 0.5 saturates the upper half.
    m_r->SetGamma(1, 1, 1);
    m_r->SetContrast(1, 1, 1);
    m_r->SetBrightness(0.5f, 0.5f, 0.5f);
    m_r->ApplyGamma();
    // 128 / 256 + 0.5 is exactly 1, so this is the first entry at full value. Entry 127 comes to
    // about 0.996 and stays below it.
    EXPECT_EQ(m_r->m_gammaRamp.red[128], 65535);
    EXPECT_EQ(m_r->m_gammaRamp.red[255], 65535);
    EXPECT_LT(m_r->m_gammaRamp.red[127], 65535);
    // Without the capability nothing changes.
    const D3DGAMMARAMP before = m_r->m_gammaRamp;
    m_r->m_caps.bFullScreenGamma = 0;
    m_r->SetBrightness(0, 0, 0);
    m_r->ApplyGamma();
    // The brightness was changed from 0.5 to 0 before this ApplyGamma, so a ramp that had been
    // rebuilt would differ from the saved one.
    EXPECT_EQ(0, memcmp(&before, &m_r->m_gammaRamp, sizeof before));
}

TEST_F(RenderDX, PresentedWindowIsTheRampedBackBuffer)
{
    m_r->SetGammaI(30);
    m_r->SetContrastI(60);
    m_r->SetBrightnessI(55);
    m_r->ApplyGamma();
    m_r->BeginFrame(0xFF000000);
    // Eight bars of 80 columns fill the width of 640. Red runs from 0 to 252, green from 255 down
    // to 45 and blue from 0 to 140, so no component leaves its byte and the three ramps are
    // sampled at different places.
    for (int i = 0; i < 8; ++i)
    {
        tRenderRect rect{float(i * 80), 0, float(i * 80 + 80), 480};
        tTextureRect uv{0, 0, 1, 1};
        m_r->DrawSprite(rect, uv, g_triangleShader, 0xFF000000u | uint32_t(i * 36) << 16 | uint32_t(255 - i * 30) << 8 |
                                                         uint32_t(i * 20));
    }
    m_r->EndFrame(1);
    // The back buffer keeps the colours as they were drawn. The ramp is applied on the way to the
    // window, so the two images differ.
    const auto back = Read();
    std::vector<uint8_t> shown;
    int w, h;
    ASSERT_EQ(m_r->d3dd->ReadPresented(shown, &w, &h), D3D_OK);
    ASSERT_EQ(w, 640);
    for (int i = 0; i < 8; ++i)
    {
        // The middle of bar i on row 240, away from the bar's edges. Offset 2 is red, 1 is green
        // and 0 is blue.
        const size_t at = (size_t(240) * 640 + size_t(i * 80 + 40)) * 4;
        // The drawn byte selects the ramp entry, and dividing by 257 brings its 16 bits back to 8,
        // as 65535 / 257 = 255. The tolerance of 1 allows for rounding in the presentation.
        EXPECT_NEAR(shown[at + 2], m_r->m_gammaRamp.red[back[at + 2]] / 257.0, 1.0);
        EXPECT_NEAR(shown[at + 1], m_r->m_gammaRamp.green[back[at + 1]] / 257.0, 1.0);
        EXPECT_NEAR(shown[at + 0], m_r->m_gammaRamp.blue[back[at + 0]] / 257.0, 1.0);
    }
}

// In a window the shot is the window's client area cut out of the front buffer (the whole
// display): the window's size whatever the display's, with any part off the display black.
TEST_F(RenderDX, ScreenshotIsATgaOfTheWindowOnTheFrontBuffer)
{
    D3DDISPLAYMODE mode;
    m_r->d3dd->GetDisplayMode(&mode);
    const int dw = int(mode.Width), dh = int(mode.Height);
    // The fourth window hangs 150 columns over the right edge and 200 rows over the bottom. The
    // fifth starts 40 columns left of the display and 30 rows above it. These two cover the black
    // filling on both sides.
    struct tCase
    {
        int m_w, m_h, m_x, m_y;
    } cases[] = {{640, 480, 0, 0},
                 {800, 600, 0, 0},
                 {320, 200, 40, 30},
                 {400, 300, dw - 250, dh - 100},
                 {320, 200, -40, -30}};
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.m_w << "x" << c.m_h << " at " << c.m_x << "," << c.m_y);
        Shut();
        Open(c.m_w, c.m_h);
        // SWP_NOSIZE makes the call ignore the two zeros given as the size, so the window is moved
        // and keeps what Open gave it.
        ASSERT_TRUE(SetWindowPos(m_r->d3dpp.hDeviceWindow, nullptr, c.m_x, c.m_y, 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER));
        POINT at{0, 0};
        ClientToScreen(m_r->d3dpp.hDeviceWindow, &at);
        // The expected pixels are counted from the requested position, so the client area has to
        // begin right there, with no border moving it.
        ASSERT_EQ(at.x, c.m_x);
        // The folder outlives Shut and Open, so the shots of the previous case are still there and
        // would spoil the count below.
        for (const auto& e : std::filesystem::directory_iterator(m_folder.Dir().Path()))
            if (e.path().extension() == ".tga")
                std::filesystem::remove(e.path());
        m_r->BeginFrame(0xFF102030);
        tRenderRect rect{0, 0, 10, 5};
        tTextureRect uv{0, 0, 1, 1};
        m_r->DrawSprite(rect, uv, g_triangleShader, 0xFFFF0000);
        m_r->EndFrame(1);
        m_r->SnapShoot();
        m_r->SnapShoot();
        std::vector<std::string> shots;
        for (const auto& e : std::filesystem::directory_iterator(m_folder.Dir().Path()))
            if (e.path().extension() == ".tga")
                shots.push_back(e.path().string());
        ASSERT_EQ(shots.size(), 2u); // the second shot of the same second gets its own name
        // The directory order isn't defined, but both shots show the same frame, so either may be
        // examined.
        const std::string bytes = zrtest::ReadFileText(shots[0]);
        // An 18-byte TGA header, then four bytes a pixel without compression.
        ASSERT_EQ(bytes.size(), 18u + size_t(c.m_w) * size_t(c.m_h) * 4);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data());
        // Image type 2 is uncompressed true colour. Width and height are little-endian 16-bit
        // numbers at bytes 12 and 14, followed by 32 bits a pixel. The descriptor 8 means eight
        // alpha bits with the origin at the bottom left, which is why the rows are stored from the
        // bottom up.
        EXPECT_EQ(b[2], 2);
        EXPECT_EQ(b[12] | b[13] << 8, c.m_w);
        EXPECT_EQ(b[14] | b[15] << 8, c.m_h);
        EXPECT_EQ(b[16], 32);
        EXPECT_EQ(b[17], 8);
        // Rows bottom-up: the window's top-left pixel is in the last row.
        auto pixel = [&](int x, int yFromTop)
        {
            // In a shot 200 high the window's row 0 is stored as row 199 and its row 199 as row 0.
            const size_t row = size_t(c.m_h - 1 - yFromTop);
            uint32_t v;
            memcpy(&v, b + 18 + (row * size_t(c.m_w) + size_t(x)) * 4, 4);
            return v;
        };
        // Every seventh column and row is sampled. Both counts are kept so that a case can't pass
        // without having compared visible pixels, and so that black turns up exactly when the
        // window reaches over an edge.
        int on = 0, black = 0;
        for (int y = 0; y < c.m_h; y += 7)
            for (int x = 0; x < c.m_w; x += 7)
            {
                const int sx = c.m_x + x, sy = c.m_y + y;
                const bool onDisplay = sx >= 0 && sx < dw && sy >= 0 && sy < dh;
                // The red sprite covers the 10 x 5 corner at the window's top left, which the
                // samples at 0,0 and 7,0 hit. The rest is the clear colour. Off the display the
                // alpha byte is masked out of the comparison.
                const uint32_t want = !onDisplay ? 0u : x < 10 && y < 5 ? 0xFFFF0000u : 0xFF102030u;
                ASSERT_EQ(pixel(x, y) & (onDisplay ? 0xFFFFFFFFu : 0xFFFFFFu), want)
                    << x << "," << y;
                (onDisplay ? on : black) += 1;
            }
        EXPECT_GT(on, 0);
        EXPECT_EQ(black > 0, c.m_x < 0 || c.m_y < 0 || c.m_x + c.m_w > dw || c.m_y + c.m_h > dh);

        // netpbm decodes it to the same image, when installed.
        std::string out;
        // A return of 0 means the tool was found. Without it the cross-check is skipped and the
        // test still counts.
        if (zrtest::RunCommand("command -v tgatoppm > /dev/null", &out) == 0)
        {
            std::string ppm;
            ASSERT_EQ(zrtest::RunCommand("tgatoppm '" + shots[0] + "' 2>/dev/null", &ppm), 0);
            // P6 header, then the window's top-left pixel first.
            const size_t data = ppm.find("255\n") + 4;
            ASSERT_NE(data, std::string::npos);
            ASSERT_EQ(ppm.size(), data + size_t(c.m_w) * size_t(c.m_h) * 3);
            for (int y = 0; y < c.m_h; y += 13)
                for (int x = 0; x < c.m_w; x += 13)
                {
                    const uint32_t v = pixel(x, y);
                    // The decoded rows run from the top down with three bytes a pixel, so y is
                    // used directly here, while pixel turns it round for the TGA.
                    const uint8_t* rgb = reinterpret_cast<const uint8_t*>(ppm.data()) + data +
                                         (size_t(y) * size_t(c.m_w) + size_t(x)) * 3;
                    ASSERT_EQ(rgb[0] << 16 | rgb[1] << 8 | rgb[2], int(v & 0xFFFFFF))
                        << x << "," << y;
                }
        }
    }
}

TEST_F(RenderDX, LightsAndAmbient)
{
    D3DLIGHT8 light = {};
    light.Type = D3DLIGHT_POINT;
    light.Range = 10;
    light.Attenuation0 = 1;
    std::vector<tD3DCall> calls;
    D3D8SetCallRecorder(&calls);
    // One more than the eight lights the renderer takes. The ninth isn't sent to the device but
    // counted in m_nIgnoredLights.
    for (int i = 0; i < 9; ++i)
        m_r->AddLight(&light);
    m_r->ClearAllLights();
    m_r->SetAmbient(0xFF112233);
    // The same colour again: the state cache holds it back, so one ambient call is recorded.
    m_r->SetAmbient(0xFF112233);
    D3D8SetCallRecorder(nullptr);
    EXPECT_EQ(m_r->m_nIgnoredLights, 1);
    EXPECT_EQ(m_r->m_nLights, 0);
    EXPECT_EQ(CountCalls(calls, D3DCALL_SETLIGHT), 8);
    int disabled = 0, ambient = 0;
    for (const tD3DCall& c : calls)
    {
        // The second argument of LightEnable is the switch, so a 0 there is a light being turned
        // off. ClearAllLights has to do this for each of the eight lights.
        disabled += c.m_call == D3DCALL_LIGHTENABLE && c.m_b == 0;
        ambient += c.m_call == D3DCALL_SETRENDERSTATE && c.m_a == D3DRS_AMBIENT;
    }
    EXPECT_EQ(disabled, 8);
    EXPECT_EQ(ambient, 1);
}

TEST_F(RenderDX, ChainsAndRenderToTexture)
{
    SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 1); // assertions go on
    zrtest::cGLWindow a(64, 32), b(48, 48);
    ASSERT_EQ(m_r->CreateChain(a.Handle(), 1), 1);
    ASSERT_EQ(m_r->CreateChain(b.Handle(), 0), 1);
    // Entry 0 is the fixture's own window, so the chains created here begin at 1.
    EXPECT_EQ(m_r->m_Chain[1].width, 64);
    EXPECT_EQ(m_r->SetActiveChain(m_window->Handle()), 0); // never chain 0 through this call
    ASSERT_EQ(m_r->SetActiveChain(a.Handle()), 1);
    // m_config takes on the active chain's size, which is also what lets Pixel and Coverage work
    // on it.
    EXPECT_EQ(m_r->m_config.nWidth, 64);
    ASSERT_EQ(m_r->BeginFrame(0xFF00FF00), 1);
    EXPECT_EQ(m_r->EndFrame(1), 1);
    // Deleting the active chain makes chain 0 the target again.
    ASSERT_EQ(m_r->DeleteChain(a.Handle()), 1);
    EXPECT_EQ(m_r->m_nActiveChain, 0);
    EXPECT_EQ(m_r->m_config.nWidth, 640);
    // The table has no gaps: the last entry moves into the one removed. Here b goes from entry 2
    // to entry 1.
    EXPECT_EQ(m_r->m_Chain[1].hwnd, b.Handle()); // the last entry moved into its place
    // Deleting another chain while the moved one is active keeps the index on it.
    zrtest::cGLWindow c(16, 16);
    ASSERT_EQ(m_r->CreateChain(c.Handle(), 0), 1);
    ASSERT_EQ(m_r->SetActiveChain(c.Handle()), 1);
    // b is entry 1 and c, the active one, entry 2. Removing b moves c to entry 1, so
    // m_nActiveChain has to go along or it would point past the table's end.
    ASSERT_EQ(m_r->DeleteChain(b.Handle()), 1);
    EXPECT_EQ(m_r->m_Chain[m_r->m_nActiveChain].hwnd, c.Handle());
    ASSERT_EQ(m_r->DeleteChain(c.Handle()), 1);
    // The table's end: the 33rd chain is refused even when the assertion goes on.
    for (int i = m_r->m_nChains; i < RENDER_MAX_CHAINS; ++i)
        m_r->m_Chain[i].hwnd = reinterpret_cast<HWND>(uintptr_t(0x1000 + i));
    const int saved = m_r->m_nChains;
    // Pretends that the table is full instead of opening the windows it would take. The chain of a
    // was deleted above, so the refusal can't come from its handle being there already.
    m_r->m_nChains = RENDER_MAX_CHAINS;
    EXPECT_EQ(m_r->CreateChain(a.Handle(), 0), 0);
    m_r->m_nChains = saved;
    // The made-up handles have to go before Shut closes the renderer, along with the false count
    // restored above.
    memset(&m_r->m_Chain[saved], 0, sizeof(tRenderChain) * size_t(RENDER_MAX_CHAINS - saved));
    SetMessageBoxPolicy(MSGBOX_POLICY_DEFAULT, -1);

    // Render to texture: a shader whose script pass 0 holds a render target.
    IDirect3DTexture8* target = nullptr;
    // Direct3D 8 allows render targets in the default pool only, so this can't go through
    // MakeTexture, which uses the managed pool.
    ASSERT_EQ(m_r->d3dd->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target),
              D3D_OK);
    const int slot = m_textures.Add(target);
    const int shader = MakeShader(40, SHADER_FX, 0, slot);
    EXPECT_EQ(m_r->SetRenderTarget(shader, 0, 1, 0), 0); // texture index past the stage's
    EXPECT_EQ(m_r->SetRenderTarget(shader, 3, 0, 0), 0); // no such script pass
    EXPECT_EQ(m_r->SetRenderTarget(99, 0, 0, 0), 0);     // empty slot
    ASSERT_EQ(m_r->SetRenderTarget(shader, 0, 0, 0), 1);
    m_r->ClearTarget(0xFF804020);
    // The lock below reads the texture, so the device must be back on its own target first.
    m_r->RestoreRenderTarget();
    D3DLOCKED_RECT lr;
    ASSERT_EQ(target->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(*static_cast<uint32_t*>(lr.pBits), 0xFF804020u);
    target->UnlockRect(0);
    // Back on the back buffer.
    m_r->ClearTarget(0xFF010203);
    EXPECT_EQ(Pixel(Read(), 5, 5), 0xFF010203u);
}

TEST_F(RenderDX, OptimiseBuildsThePassLists)
{
    // A light-mapped shader of three script passes on a device of one stage: nothing merges.
    m_r->m_caps.nMaxSimultaneousTextures = 1;
    auto* s = new cShaderDX();
    s->m_nType = SHADER_BSP;
    s->m_nFlags = SHADER_FLAG_LIGHTMAP;
    for (int i = 0; i < 3; ++i)
    {
        s->AddPass();
        s->AddStage();
        if (i > 0)
            s->AddOp(i == 1 ? SHADER_ADD : SHADER_DETAILOP);
    }
    s->Optimise();
    m_shaders.m_shader[50] = s;
    EXPECT_EQ(s->m_bOptimised, 1);
    // The list number is made of two bits: 1 leaves out the detail passes, 2 puts in the light
    // map. List 2 therefore has the three script passes and the light map, which stands second,
    // right after the base pass.
    ASSERT_EQ(s->m_nPasses[2], 4);
    const cPass* lightMap = s->m_pass[2][1];
    EXPECT_EQ(lightMap->m_stage[0].lightMap, 1);
    EXPECT_EQ(lightMap->m_stage[0].mappingSource, SHADER_LIGHTMAP);
    ASSERT_NE(lightMap->m_blend, nullptr);
    // The source is multiplied by zero and the target by the source colour, so what the first pass
    // drew is multiplied by the light map.
    EXPECT_EQ(lightMap->m_blend->srcCoef, D3DBLEND_ZERO);
    EXPECT_EQ(lightMap->m_blend->destCoef, D3DBLEND_SRCCOLOR);
    EXPECT_EQ(s->m_lightMapPass[2], 1);
    // The lists without detail passes drop the third pass.
    EXPECT_EQ(s->m_nPasses[1], 2);
    EXPECT_EQ(s->m_nPasses[3], 3);
    EXPECT_EQ(s->m_passLocation[0][2].pass, 2);
    // The active list follows the light map.
    s->SetActiveList(7);
    EXPECT_EQ(s->m_nActiveList, 2);
    EXPECT_EQ(s->m_nActivePasses, 4);
    // The light map's slot is written into the list's light map pass when the list is chosen, so
    // SetActiveList has to be called again before drawing with another light map.
    EXPECT_EQ(s->m_pass[2][1]->m_stage[0].currentTexture, 7);
    s->SetActiveList(-1);
    EXPECT_EQ(s->m_nActiveList, 0);
    // A global that SetActiveList reads when it is called, so a change takes effect at the next
    // call. It is set back below because it would outlast the fixture.
    g_noDetailTextures = 1;
    s->SetActiveList(-1);
    EXPECT_EQ(s->m_nActiveList, 1);
    g_noDetailTextures = 0;

    // A shader without passes or light map is left alone.
    cShaderDX empty;
    // Harmless on an empty shader, but m_bOptimised stays 0, so a shader that gets its passes
    // afterwards isn't mistaken for a finished one.
    empty.Optimise();
    EXPECT_EQ(empty.m_bOptimised, 0);
}

TEST_F(RenderDX, MergedPassesDrawTheSameImage)
{
    // A base texture and an additive second texture: two blended passes on a one-stage device,
    // one pass of two stages on a two-stage device.
    std::vector<uint32_t> base(16), glow(16);
    for (int i = 0; i < 16; ++i)
    {
        // The sums stay below 255: red reaches 120 + 32, green 48 + 90 and blue 100 + 16. Nothing
        // saturates, so blending on the target and adding in the stages must agree.
        base[size_t(i)] = 0xFF000000u | uint32_t(i * 8) << 16 | 0x3000u | uint32_t(100 - i * 4);
        glow[size_t(i)] = 0xFF000000u | 0x200000u | uint32_t(i * 6) << 8 | 0x10u;
    }
    const int baseSlot = m_textures.Add(MakeTexture(4, 4, base));
    const int glowSlot = m_textures.Add(MakeTexture(4, 4, glow));
    std::vector<uint8_t> images[2];
    for (int stages : {1, 2})
    {
        // Set before Optimise, which reads it to decide whether the two passes can share one.
        m_r->m_caps.nMaxSimultaneousTextures = stages;
        auto* s = new cShaderDX();
        s->m_nType = SHADER_FX;
        s->m_nFlags = SHADER_FLAG_FOGDISABLE;
        s->m_nCull = SHADER_NONE;
        s->AddPass();
        s->AddStage();
        s->m_pass[0][0]->m_stage[0].texture[0] = baseSlot;
        s->m_pass[0][0]->m_stage[0].nTextures = 1;
        s->AddPass();
        s->AddStage();
        s->m_pass[0][1]->m_stage[0].texture[0] = glowSlot;
        s->m_pass[0][1]->m_stage[0].nTextures = 1;
        s->AddOp(SHADER_ADD);
        s->Optimise();
        EXPECT_EQ(s->m_nActivePasses, stages == 1 ? 2 : 1);
        // In the first round the slot is empty and the delete does nothing. In the second it frees
        // the one-stage shader, whose frame has been drawn and read by then.
        delete m_shaders.m_shader[60];
        m_shaders.m_shader[60] = s;
        m_r->BeginFrame(0xFF000000);
        tRenderRect rect{99.5f, 99.5f, 103.5f, 103.5f};
        tTextureRect uv{0, 0, 1, 1};
        m_r->DrawSprite(rect, uv, 60, 0xFFFFFFFF);
        m_r->EndFrame(0);
        images[stages - 1] = Read();
    }
    for (int y = 100; y < 104; ++y)
        for (int x = 100; x < 104; ++x)
        {
            const uint32_t a = Pixel(images[0], x, y), b = Pixel(images[1], x, y);
            // Compares blue, green and red and leaves alpha out. A difference of 2 is allowed
            // because the two ways round differently.
            for (int c = 0; c < 24; c += 8)
                EXPECT_NEAR(int((a >> c) & 0xFF), int((b >> c) & 0xFF), 2) << x << "," << y;
            const int i = (y - 100) * 4 + (x - 100);
            // Holds the image against the computed green as well, so two images that are wrong in
            // the same way don't pass. The last texel gives 48 + 15 * 6 = 138.
            EXPECT_NEAR(int((a >> 8) & 0xFF), std::min(255, 0x30 + i * 6), 2);
        }
}

TEST_F(RenderDX, FogColoursOfTheBlendKinds)
{
    // An additive pass fogs towards black, a multiplying one towards white, a detail one to
    // 0x807F80; a plain pass towards the renderer's fog colour.
    const struct
    {
        int op;
        uint32_t fog;
    } cases[] = {{0, 0x00FF0000}, {SHADER_ADD, 0}, {SHADER_MODULATE, 0xFFFFFF}, {SHADER_DETAILOP, 0x807F80}};
    for (const auto& c : cases)
    {
        // Built by hand because MakeShader sets SHADER_FLAG_FOGDISABLE, and fog is what is wanted
        // here.
        auto* s = new cShaderDX();
        s->m_nType = SHADER_FX;
        s->AddPass();
        s->AddStage();
        s->m_pass[0][0]->m_nLightType = SHADER_VERTEX_COLOR;
        if (c.op)
            s->AddOp(c.op);
        s->Optimise();
        delete m_shaders.m_shader[70];
        m_shaders.m_shader[70] = s;
        m_r->m_bFog = 1;
        m_r->m_fogColor = 0x00FF0000;
        m_r->m_fFogStart = 0.0f;
        m_r->m_fFogEnd = 1.0f;
        m_r->DrawTriangle3D(cVector3(0, 0, 1), 0, 0, cVector3(1, 0, 1), 1, 0, cVector3(0, 1, 1), 1, 1, 70, 0xFFFFFFFF);
        // Setting the pass leaves the fog colour in the state cache, where it can be read without
        // looking at any pixels.
        m_r->Flush();
        EXPECT_EQ(GetCachedRenderState(RS_FOGCOLOR), c.fog) << c.op;
        EXPECT_EQ(GetCachedRenderState(RS_FOGENABLE), 1u);
    }
    m_r->m_bFog = 0;
}

TEST_F(RenderDX, DebugOverlaysOnlyWithTheirShaders)
{
    const int level = MakeShader(80, SHADER_BSP, 0);
    tBspVertex v[3] = {};
    v[1].m_pos = cVector3(1, 0, 1);
    v[2].m_pos = cVector3(0, 1, 1);
    // The normals overlay draws its lines along these, so they need a direction.
    for (tBspVertex& vertex : v)
        vertex.m_normal = cVector3(0, 0, -1);
    const uint16_t idx[3] = {0, 1, 2};
    // 2 and 1 are the slots Open gave the wire and line shaders, and -1 means there is none. An
    // overlay needs both its switch and its shader: with either missing, the batch is drawn
    // without it.
    const struct
    {
        int tris, normals, wire, line;
        int wireframes, lineDraws;
    } cases[] = {{0, 0, 2, 1, 0, 0}, {1, 0, 2, 1, 1, 0}, {1, 0, -1, 1, 0, 0}, {0, 1, 2, 1, 0, 1}, {0, 1, 2, -1, 0, 0}};
    for (const auto& c : cases)
    {
        rDrawTris = c.tris;
        rDrawNormals = c.normals;
        g_wireShader = c.wire;
        g_lineShader = c.line;
        m_r->SetShader(level);
        m_r->PushDynamicElements(v, 3, idx, 3, sizeof(tBspVertex), 0);
        std::vector<tD3DCall> calls;
        D3D8SetCallRecorder(&calls);
        m_r->Flush();
        D3D8SetCallRecorder(nullptr);
        int wireframes = 0;
        for (const tD3DCall& call : calls)
            wireframes += call.m_call == D3DCALL_SETRENDERSTATE && call.m_a == D3DRS_FILLMODE && call.m_b == D3DFILL_WIREFRAME;
        EXPECT_EQ(wireframes, c.wireframes) << c.tris << c.normals << c.wire << c.line;
        // The level's triangles are drawn with indices and don't count here. Each overlay adds one
        // draw without indices, the wireframe as well as the normals.
        EXPECT_EQ(CountCalls(calls, D3DCALL_DRAWPRIMITIVEUP), c.lineDraws + c.wireframes)
            << c.tris << c.normals << c.wire << c.line;
    }
    // The switches are globals and would reach into the following tests.
    rDrawTris = rDrawNormals = 0;
    g_wireShader = 2;
    g_lineShader = 1;
}

TEST_F(RenderDX, ExtraChainWithoutDepthClearsOnlyItsTarget)
{
    zrtest::cGLWindow withDepth(32, 32), without(48, 40);
    ASSERT_EQ(m_r->CreateChain(withDepth.Handle(), 1), 1);
    ASSERT_EQ(m_r->CreateChain(without.Handle(), 0), 1);
    // The second argument of CreateChain decided whether the chain has a depth buffer, and
    // BeginFrame must ask for a depth clear just where there is one.
    const struct
    {
        HWND window;
        uint32_t flags, color;
    } cases[] = {{without.Handle(), D3DCLEAR_TARGET, 0xFF204060u},
                 {withDepth.Handle(), D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF604020u}};
    for (const auto& c : cases)
    {
        ASSERT_EQ(m_r->SetActiveChain(c.window), 1);
        std::vector<tD3DCall> calls;
        D3D8SetCallRecorder(&calls);
        ASSERT_EQ(m_r->BeginFrame(c.color), 1);
        D3D8SetCallRecorder(nullptr);
        ASSERT_EQ(CountCalls(calls, D3DCALL_CLEAR), 1);
        for (const tD3DCall& call : calls)
            if (call.m_call == D3DCALL_CLEAR)
            {
                EXPECT_EQ(call.m_a, c.flags);
            }
        // A depth clear on a chain without depth would fail and clear nothing.
        const auto p = Read();
        ASSERT_FALSE(p.empty());
        // Looks at the whole image in whatever size was read, so a clear that covers part of the
        // target is noticed too.
        for (size_t i = 0; i < p.size(); i += 4)
        {
            uint32_t v;
            memcpy(&v, &p[i], 4);
            ASSERT_EQ(v, c.color) << i / 4;
        }
        EXPECT_EQ(m_r->EndFrame(1), 1);
    }
    // Failed device calls are logged under their D3DERR names, so a log without one shows that the
    // chains were created, cleared and presented without such an error.
    EXPECT_EQ(m_folder.RenderLog().find("D3DERR"), std::string::npos) << m_folder.RenderLog();
    // The windows are locals of this test, so their chains have to go before they do.
    ASSERT_EQ(m_r->DeleteChain(without.Handle()), 1);
    ASSERT_EQ(m_r->DeleteChain(withDepth.Handle()), 1);
}

TEST_F(RenderDX, MeshesBelow2048VerticesAreDeformedInTheScratch)
{
    // A mesh shader that lifts every vertex by half a unit, and its undeformed twin.
    const int plain = MakeShader(90, SHADER_MESH, 0);
    auto* lifting = new cShaderDX();
    // Set before a deformation function is added below. The shaders from MakeShader do without it,
    // as they deform nothing.
    lifting->SetShaderFunctionManager(m_shaders.GetFunctionManager());
    lifting->m_nType = SHADER_MESH;
    lifting->m_nFlags = SHADER_FLAG_FOGDISABLE;
    lifting->m_nCull = SHADER_NONE;
    lifting->m_nZBufferFunction = SHADER_ALWAYS;
    lifting->AddPass();
    lifting->AddStage();
    ASSERT_EQ(lifting->AddVertexDeformation(), 1);
    const float params[2] = {0.0f, 0.5f};
    ASSERT_EQ(lifting->AddVertexDefFunc(SHADER_COMPONENT_Y, SHADER_FUNC_TIME, params, 2), 1);
    // The value the frame's animation gives the function.
    lifting->m_vertexDef->func[SHADER_COMPONENT_Y][0]->m_fRirar = 0.5f;
    lifting->Optimise();
    m_shaders.m_shader[91] = lifting;

    // A quad in the first four vertices; the rest only count.
    std::vector<tMeshVertex> mesh(RENDER_MESH_SCRATCH, tMeshVertex{0, 0, 4, 0, 0, -1, 0, 0});
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    // The lift moves the vertices themselves, which gives the picture the deforming shader has to
    // match. The count passed to DrawMesh may be 2047 or 2048, yet the indices reach the first
    // four vertices only, so it affects the path taken and not the shape.
    auto image = [&](int shader, int count, float lift)
    {
        std::vector<tMeshVertex> v = mesh;
        for (int i = 0; i < 4; ++i)
            v[size_t(i)].x = corners[i][0], v[size_t(i)].y = corners[i][1] + lift;
        m_r->BeginFrame(0xFF000000);
        m_r->DrawMesh(g_identity44, v.data(), count, idx, 6, shader);
        m_r->EndFrame(0);
        // The caller's vertices stay as they were.
        EXPECT_EQ(v[0].y, -1.0f + lift);
        return Read();
    };
    auto covered = [&](const std::vector<uint8_t>& p)
    {
        int n = 0;
        for (size_t i = 0; i < p.size(); i += 4)
            n += p[i] == 0xFF && p[i + 1] == 0xFF && p[i + 2] == 0xFF;
        return n;
    };
    // The two references, both with the undeformed shader: the quad raised by the caller, and the
    // quad where it is.
    const auto lifted = image(plain, RENDER_MESH_SCRATCH - 1, 0.5f);
    const auto flat = image(plain, RENDER_MESH_SCRATCH, 0.0f);
    // Guards the comparisons below: two empty images would be equal as well, and so would the
    // references if the lift had no visible effect.
    ASSERT_GT(covered(flat), 1000);
    ASSERT_NE(lifted, flat);
    // 2047 vertices fit the scratch and are deformed there; 2048 are drawn as they are.
    EXPECT_TRUE(image(91, RENDER_MESH_SCRATCH - 1, 0.0f) == lifted);
    EXPECT_TRUE(image(91, RENDER_MESH_SCRATCH, 0.0f) == flat);
    // The mesh of 2048 vertices isn't thrown away, it just loses its deformation.
    EXPECT_EQ(m_r->m_nDiscardedBatches, 0);
}

TEST_F(RenderDX, ScreenMappedStageMatchesTheScreenPosition)
{
    // A 4 x 4 texture of distinct texels, mapped by screen position and moved by a translation.
    std::vector<uint32_t> texels(16);
    for (int i = 0; i < 16; ++i)
        texels[size_t(i)] = 0xFF000000u | uint32_t(i * 16 + 8) << 16 | uint32_t(i * 5) << 8 | uint32_t(250 - i * 12);
    const int slot = m_textures.Add(MakeTexture(4, 4, texels));
    // Half a texel and one and a half texels of a texture 4 wide, different in the two directions
    // so that swapped axes are noticed.
    const float tu = 0.125f, tv = 0.375f;
    auto* s = new cShaderDX();
    s->m_nType = SHADER_FX;
    s->m_nFlags = SHADER_FLAG_FOGDISABLE;
    s->m_nCull = SHADER_NONE;
    s->m_nZBufferFunction = SHADER_ALWAYS;
    s->AddPass();
    s->AddStage();
    s->m_pass[0][0]->m_nLightType = SHADER_VERTEX_COLOR;
    tShaderStage& stage = s->m_pass[0][0]->m_stage[0];
    stage.texture[0] = slot;
    stage.nTextures = 1;
    // The coordinates come from the screen position, so the ones given to DrawSprite below have no
    // part in the result.
    stage.mappingSource = SHADER_SCREEN;
    auto* translate = new cTextureDeformation(SHADER_TEXTURE_TRANSLATE);
    translate->m_param[0] = tu;
    translate->m_param[1] = tv;
    stage.deformation[0] = translate;
    stage.nDeformations = 1;
    s->Optimise();
    m_shaders.m_shader[95] = s;

    const int w = m_r->m_config.nWidth, h = m_r->m_config.nHeight;
    m_r->BeginFrame(0xFF000000);
    tRenderRect rect{0, 0, float(w), float(h)};
    tTextureRect uv{0, 0, 1, 1};
    m_r->DrawSprite(rect, uv, 95, 0xFFFFFFFF);
    m_r->EndFrame(0);
    const auto p = Read();
    // The oracle: the pixel's position on the 2D plane over the plane's size, right and up from
    // the screen's centre, plus the translation, wrapped into the texture and point sampled.
    int checked = 0, wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // At the centre, 320,240, u is 0.125 and v is 0.375, which is 0.5 and 1.5 in texels
            // and picks texel 4. At 0,0 u is -0.375, and floor wraps it to 0.625, while v is
            // 0.875, which picks texel 14. v grows upwards, hence h / 2 - y.
            const double u = double(x - w / 2) / w + tu, v = double(h / 2 - y) / h + tv;
            const double fu = (u - std::floor(u)) * 4.0, fv = (v - std::floor(v)) * 4.0;
            // Away from texel edges, where rounding may pick either neighbour.
            if (std::fabs(fu - std::round(fu)) < 1.0 / 64 || std::fabs(fv - std::round(fv)) < 1.0 / 64)
                continue;
            const uint32_t want = texels[size_t(int(fv) * 4 + int(fu))];
            const uint32_t got = Pixel(p, x, y);
            ++checked;
            bool close = true;
            for (int c = 0; c < 24; c += 8)
                close &= std::abs(int((got >> c) & 0xFF) - int((want >> c) & 0xFF)) <= 2;
            // wrong goes up for each bad pixel, but just the first five are reported in full, as a
            // wrong mapping could fail on hundreds of thousands.
            if (!close && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " got " << std::hex << got << " want " << want;
        }
    // The loop skips pixels near texel edges. This makes sure that most of the screen was
    // compared, so the test can't pass by skipping.
    EXPECT_GT(checked, w * h / 2);
    EXPECT_EQ(wrong, 0);
}

TEST_F(RenderDX, AlphaOperationsNobodyReadsShareOneProgram)
{
    // States set around the cache; it forgets them afterwards.
    IDirect3DDevice8* d = m_r->d3dd;
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    d->SetRenderState(D3DRS_LIGHTING, 0);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Ends the chain of stages after stage 0, so what an earlier setup left in the later stages
    // doesn't matter.
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    // The program may exist from an earlier draw or be made here, so both 0 and 1 are accepted. In
    // the calls below 0 means an existing program was found and 1 that a new one was made.
    ASSERT_GE(D3D8PrewarmProgram(d, fvf, 0, 1), 0);
    const int programs = D3D8GetProgramCount();
    // Another alpha operation on an opaque, untested draw into a target without alpha.
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    EXPECT_EQ(D3D8PrewarmProgram(d, fvf, 0, 1), 0);
    // An additive blend reads no source alpha either.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    EXPECT_EQ(D3D8PrewarmProgram(d, fvf, 0, 1), 0);
    EXPECT_EQ(D3D8GetProgramCount(), programs);
    // Blending by source alpha reads it: each alpha operation is its own program.
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(D3D8PrewarmProgram(d, fvf, 0, 1), 1);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // The operation that shared its program above now needs one of its own, because the blend
    // reads the alpha it computes.
    EXPECT_EQ(D3D8PrewarmProgram(d, fvf, 0, 1), 1);
    // So does the alpha test, and a colour argument that replicates the current alpha.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    EXPECT_EQ(D3D8PrewarmProgram(d, fvf, 0, 1), 1);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT | D3DTA_ALPHAREPLICATE);
    EXPECT_EQ(D3D8PrewarmProgram(d, fvf, 0, 1), 1);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    EXPECT_EQ(D3D8PrewarmProgram(d, fvf, 0, 1), 1);
    // The five are the two alpha operations under source alpha blending, the one under the alpha
    // test, and the two with the replicated alpha as colour argument.
    EXPECT_EQ(D3D8GetProgramCount(), programs + 5);
    // The calls above went straight to the device, so the cache no longer matches it. Forgetting
    // it makes the next pass send its states again instead of leaving out ones it believes are
    // set.
    ResetState();
}
