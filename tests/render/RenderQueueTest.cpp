// The draw queue and the colour levels of cRender, through the recording renderer.
#include "RenderTestSupport.h"
#include "foundation/debug/Guard.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "support/RenderRecorder.h"
#include "world/bsp/BspRecords.h"

#include <gtest/gtest.h>

#include <cstring>

using rendertest::cLogLines;
using rendertest::cWorkingFolder;
using zrtest::cRenderRecorder;
using zrtest::tRecordedBatch;

namespace
{
tRenderRect Rect(float x0, float y0, float x1, float y1) { return tRenderRect{x0, y0, x1, y1}; }
tTextureRect FullUV() { return tTextureRect{0, 0, 1, 1}; }

// A bare renderer: every device operation is the default body.
class cBareRender : public cRender
{
public:
    // An empty body, unlike the inherited defaults, which log an error and throw when called.
    void DrawMesh(const cMatrix4&, const tMeshVertex*, int, const uint16_t*, int, int) override {}
};
} // namespace

// Sprites with equal shader and space are appended to the queued batch, and a change of shader
// closes it. TakeBatches hands over what was drawn, including what was still queued.
TEST(RenderQueue, SameShaderSpritesShareOneBatch)
{
    cWorkingFolder folder;
    cRenderRecorder r;
    tRenderRect a = Rect(10, 10, 20, 20), b = Rect(30, 30, 40, 40);
    tTextureRect ua = FullUV(), ub = FullUV();
    r.DrawSprite(a, ua, 7, 0xFFFFFFFF);
    r.DrawSprite(b, ub, 7, 0xFFFFFFFF);
    auto batches = r.TakeBatches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].m_vertexCount, 8);
    ASSERT_EQ(batches[0].m_indices.size(), 12u);
    // A sprite is four vertices and the two triangles 0 2 3 and 0 1 2. The second sprite's indices
    // are the same six plus 4, the number of vertices already in the batch.
    const uint16_t expected[12] = {0, 2, 3, 0, 1, 2, 4, 6, 7, 4, 5, 6};
    EXPECT_EQ(0, std::memcmp(batches[0].m_indices.data(), expected, sizeof expected));
    EXPECT_EQ(batches[0].m_space, RENDER_SPACE_SCREEN);

    // A line of another shader between them makes three batches.
    a = Rect(10, 10, 20, 20);
    b = Rect(30, 30, 40, 40);
    r.DrawSprite(a, ua, 7, 0xFFFFFFFF);
    // The line draws with g_lineShader, so it closes the first sprite's batch. The second sprite
    // must not be merged back into that batch, or it would be drawn below the line instead of
    // above it.
    r.DrawLine2D(tRenderPoint2D{1, 1}, tRenderPoint2D{50, 50}, 0xFF00FF00);
    r.DrawSprite(b, ub, 7, 0xFFFFFFFF);
    batches = r.TakeBatches();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[1].m_shader, g_lineShader);
    EXPECT_EQ(batches[2].m_shader, 7);
}

TEST(RenderQueue, BatchKeyChangesFlush)
{
    cWorkingFolder folder;
    cRenderRecorder r;
    // 2D then 3D with the same shader: the space differs.
    r.DrawTriangle2D({0, 0}, {10, 0}, {10, 10}, 0xFFFFFFFF);
    r.DrawTriangle3D(cVector3(0, 0, 1), cVector3(1, 0, 1), cVector3(1, 1, 1), 0xFFFFFFFF);
    auto batches = r.TakeBatches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].m_space, RENDER_SPACE_SCREEN);
    EXPECT_EQ(batches[1].m_space, RENDER_SPACE_WORLD);

    // SetShader(s) after SetShader(s, lightmap) flushes and drops the light map.
    r.SetShader(9, 4);
    // This overload is given shader 9 and no light map, so light map 4 set just before does not
    // carry over to the triangle.
    r.DrawTriangle3D(cVector3(0, 0, 1), 0, 0, cVector3(1, 0, 1), 1, 0, cVector3(1, 1, 1), 1, 1, 9, 0xFFFFFFFF);
    EXPECT_EQ(r.m_nLightMap, -1);
    r.SetShader(9, 4);
    // Counted after SetShader(9, 4), which may itself flush the triangle still queued. The
    // difference below then belongs to the push and SetShader(9) alone.
    const int flushes = r.m_flushCalls;
    tBspVertex v[3] = {};
    const uint16_t idx[3] = {0, 1, 2};
    r.PushDynamicElements(v, 3, idx, 3, sizeof(tBspVertex), RENDER_SPACE_WORLD);
    r.SetShader(9);
    EXPECT_EQ(r.m_flushCalls, flushes + 1);
    EXPECT_EQ(r.m_nLightMap, -1);
    batches = r.TakeBatches();
    ASSERT_GE(batches.size(), 2u);
    // The batch keeps the light map it was queued with, 4, although the renderer's current one is
    // already -1.
    EXPECT_EQ(batches.back().m_lightMap, 4);
    // Three tBspVertex records of 40 bytes each.
    EXPECT_EQ(batches.back().m_vertexBytes, 120);

    // The light-map switch and the camera's no-light-map flag store -1.
    r.m_bLightMap = 0;
    r.SetShader(9, 5);
    EXPECT_EQ(r.m_nLightMap, -1);
    r.m_bLightMap = 1;
    r.m_camera.m_nDrawFlags = CAMERA_DRAW_NOLIGHTMAP;
    r.SetShader(9, 5);
    EXPECT_EQ(r.m_nLightMap, -1);
    r.m_camera.m_nDrawFlags = 0;
    // The same call with both switches back to normal stores 5, which shows that the two -1
    // results came from the switches and not from the arguments.
    r.SetShader(9, 5);
    EXPECT_EQ(r.m_nLightMap, 5);
}

TEST(RenderQueue, OverflowFlushStartsAtVertexZero)
{
    cWorkingFolder folder;
    cRenderRecorder r;
    // 1365 vertices of 24 bytes fill the buffer; the next group goes into a new batch.
    std::vector<tRenderVertex> v(1000);
    std::vector<uint16_t> idx(999);
    for (size_t i = 0; i < idx.size(); ++i)
        idx[i] = uint16_t(i);
    r.SetShader(5);
    // The return value is the number of indices queued after the push, not the number pushed: 999
    // here, 999 + 3 = 1002 next, and 3 again once a flush has emptied the queue.
    EXPECT_EQ(r.PushDynamicElements(v.data(), 1000, idx.data(), 999, 24, 0), 999);
    EXPECT_EQ(r.PushDynamicElements(v.data(), 365, idx.data(), 3, 24, 0), 1002);
    // 1365 * 24 = 32760 bytes. Three more vertices would need 32832, which is past the end of the
    // buffer, so the next push has to flush first.
    EXPECT_EQ(r.m_nVBUsed, 32760);
    const uint16_t three[3] = {0, 1, 2};
    EXPECT_EQ(r.PushDynamicElements(v.data(), 3, three, 3, 24, 0), 3);
    // The base added to the indices must restart at 0 together with the vertices. Were it left
    // over from the flushed batch, this index would be 1365 and point outside the new one.
    EXPECT_EQ(r.m_pIB[0], 0);
    EXPECT_EQ(r.m_nVertices, 3);
    auto batches = r.TakeBatches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].m_vertexCount, 1365);
    EXPECT_EQ(batches[0].m_indices[999], 1000); // the second group's index 0 offset by 1000

    // The index buffer overflows the same way.
    r.SetShader(5);
    // Two pushes of 6000 indices make 12000, more than the 10240 the index buffer takes, while
    // their six vertices would easily fit. The flush is therefore caused by the indices alone.
    std::vector<uint16_t> many(6000, 0);
    r.PushDynamicElements(v.data(), 3, many.data(), 6000, 24, 0);
    r.PushDynamicElements(v.data(), 3, many.data(), 6000, 24, 0);
    batches = r.TakeBatches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[1].m_indices.size(), 6000u);
}

TEST(RenderQueue, OversizedPushIsRefused)
{
    cWorkingFolder folder;
    cRenderRecorder r;
    r.SetShader(5);
    std::vector<tRenderVertex> v(1400);
    std::vector<uint16_t> idx(10241, 0);
    const uint16_t three[3] = {0, 1, 2};
    // One small group is queued first, so that the refusals can be seen to leave it alone: they
    // return 3, the index count already queued.
    r.PushDynamicElements(v.data(), 3, three, 3, 24, 0);
    // A group too large for an empty buffer is turned away before any flush, since flushing could
    // not make room for it.
    const int flushes = r.m_flushCalls;
    // 1366 * 24 = 32784 bytes, one vertex more than fits.
    EXPECT_EQ(r.PushDynamicElements(v.data(), 1366, three, 3, 24, 0), 3);
    EXPECT_EQ(r.PushDynamicElements(v.data(), 3, idx.data(), 10241, 24, 0), 3);
    // The vertex limit is in bytes, not in vertices: 820 is far below 1365, but 820 * 40 = 32800
    // bytes is too much.
    EXPECT_EQ(r.PushDynamicElements(v.data(), 820, three, 3, 40, 0), 3);
    EXPECT_EQ(r.PushDynamicElements(v.data(), -1, three, 3, 24, 0), 3);
    EXPECT_EQ(r.m_nRefusedPushes, 4);
    EXPECT_EQ(r.m_nVertices, 3);
    EXPECT_EQ(r.m_flushCalls, flushes);
    EXPECT_NE(folder.RenderLog().find("PushDynamicElements refused: 1366 vertices of 24 bytes and 3 indices\n"),
              std::string::npos);
    // Exactly full buffers are accepted.
    r.Flush();
    // The flush emptied the queue, so both limits are met exactly by one push: 1365 vertices and
    // 10240 indices.
    EXPECT_EQ(r.PushDynamicElements(v.data(), 1365, idx.data(), 10240, 24, 0), 10240);
    EXPECT_EQ(r.m_nRefusedPushes, 4);
}

TEST(RenderQueue, QueuedPushReturnsTheQueuedVertices)
{
    cWorkingFolder folder;
    cRenderRecorder r;
    r.SetShader(5);
    // The second group's vertices differ from one another in position and colour, so a wrong
    // offset or a wrong vertex shows up in the comparisons.
    tRenderVertex first[3] = {}, second[4] = {};
    for (int i = 0; i < 4; ++i)
        second[i] = tRenderVertex{float(i), 2.0f * float(i), 3.0f, 0xFF000000u | uint32_t(i),
                                  0.5f,     float(i)};
    const uint16_t three[3] = {0, 1, 2}, six[6] = {0, 1, 2, 0, 2, 3};
    // Behind another group: the place is the second group's, holding what was pushed, and the
    // indices are queued as a plain push queues them.
    ASSERT_NE(r.PushDynamicElementsQueued(first, 3, three, 3, 24, RENDER_SPACE_WORLD), nullptr);
    uint8_t* queued = r.PushDynamicElementsQueued(second, 4, six, 6, 24, RENDER_SPACE_WORLD);
    // The returned pointer leads into the vertex buffer itself, 3 * 24 = 72 bytes in, right behind
    // the first group.
    ASSERT_EQ(queued, r.m_pVB + 3 * 24);
    EXPECT_EQ(std::memcmp(queued, second, sizeof second), 0);
    EXPECT_EQ(r.m_nIndices, 9);
    // The second group's indices 0 1 2 0 2 3 are stored as 3 4 5 3 5 6 in places 3 to 8, because
    // three vertices were queued before it.
    EXPECT_EQ(r.m_pIB[3], 3);
    EXPECT_EQ(r.m_pIB[8], 6);
    // Written through, the change is what gets drawn.
    const uint32_t red = 0xFFFF0000u;
    // Vertex 2 of the second group is vertex 3 + 2 = 5 of the batch. The write has to come before
    // the flush, which is when the buffer's contents are drawn.
    std::memcpy(queued + 2 * 24 + offsetof(tRenderVertex, color), &red, 4);
    auto batches = r.TakeBatches();
    ASSERT_EQ(batches.size(), 1u);
    const std::vector<tRenderVertex> drawn = batches[0].RenderVertices();
    ASSERT_EQ(drawn.size(), 7u);
    EXPECT_EQ(drawn[5].color, red);
    // The vertices around the changed one keep what was pushed.
    EXPECT_EQ(drawn[4].color, second[1].color);
    EXPECT_EQ(drawn[6].x, second[3].x);

    // A push that starts a new batch (another space) gives the start of the buffer.
    r.SetShader(5);
    ASSERT_NE(r.PushDynamicElementsQueued(first, 3, three, 3, 24, RENDER_SPACE_WORLD), nullptr);
    // The first group is flushed because its space differs, so the place must be worked out after
    // that flush. Worked out before it, the pointer would be 72 bytes too far.
    EXPECT_EQ(r.PushDynamicElementsQueued(second, 4, six, 6, 24, RENDER_SPACE_SCREEN), r.m_pVB);
    EXPECT_EQ(r.TakeBatches().size(), 2u);

    // Refused pushes give no place and queue nothing.
    const struct
    {
        const void* vertices;
        int vertexCount, indexCount, vertexSize;
    } refused[] = {
        {second, 1366, 3, 24}, {second, 820, 3, 40}, {nullptr, 3, 3, 24}, {second, -1, 3, 24}};
    std::vector<uint16_t> indices(3, 0);
    // The cases are 32784 bytes, 32800 bytes, no vertices at all and a negative count. The queue
    // is empty at this point, so m_nVertices staying 0 shows that nothing was stored.
    for (const auto& c : refused)
    {
        EXPECT_EQ(r.PushDynamicElementsQueued(c.vertices, c.vertexCount, indices.data(),
                                              c.indexCount, c.vertexSize, RENDER_SPACE_WORLD),
                  nullptr)
            << c.vertexCount;
        EXPECT_EQ(r.m_nVertices, 0);
    }
    EXPECT_EQ(r.m_nRefusedPushes, 4);
}

TEST(RenderQueue, EmptyOrShaderlessFlushChangesNoStatistic)
{
    cWorkingFolder folder;
    cRenderRecorder r;
    r.Flush();
    EXPECT_EQ(r.m_nStatFlushes, 0);
    // Vertices queued without a shader are discarded.
    tRenderVertex v[3] = {};
    const uint16_t idx[3] = {0, 1, 2};
    // No SetShader came before this push on a new renderer, so the flush has nothing to draw the
    // vertices with. It still empties the queue, and neither the statistics nor the recorded
    // batches see them.
    r.PushDynamicElements(v, 3, idx, 3, 24, 0);
    r.Flush();
    EXPECT_EQ(r.m_nVertices, 0);
    EXPECT_EQ(r.m_nStatFlushes, 0);
    EXPECT_EQ(r.m_nStatVertices, 0);
    EXPECT_TRUE(r.m_batches.empty());
    // A drawn triangle batch counts.
    r.DrawTriangle3D(cVector3(0, 0, 0), cVector3(1, 0, 0), cVector3(0, 1, 0), 0xFFFFFFFF);
    r.Flush();
    EXPECT_EQ(r.m_nStatFlushes, 1);
    EXPECT_EQ(r.m_nStatTriangles, 1);
    EXPECT_EQ(r.m_nStatVertices, 3);
    EXPECT_EQ(r.m_nStatIndices, 3);
    // The key survives a flush.
    EXPECT_EQ(r.m_nShader, g_triangleShader);
}

TEST(RenderQueue, ShaderRangeErrors)
{
    cWorkingFolder folder;
    cRenderRecorder r;
    // 4096 is the first number past the last valid shader, 4095, which is accepted further down.
    for (int bad : {4096, -1, 100000})
    {
        cLogLines log;
        EXPECT_THROW(r.SetShader(bad), cBackTraceException);
        EXPECT_TRUE(log.Contains("invalid shader in setShader " + std::to_string(bad) + "\n")) << log.Text();
        EXPECT_TRUE(log.Contains("in function cRender::SetShader")) << log.Text();
        EXPECT_THROW(r.SetShader(bad, 3), cBackTraceException);
    }
    SetBackTraceCapture(0);
    r.SetShader(4095);
    EXPECT_EQ(r.m_nShader, 4095);

    // The shared shader setters turn a family off instead.
    r.SetLineShader(4096);
    // -1 means that the family is off. The line shader stays off until the end of the test, where
    // DrawLine3D depends on it.
    EXPECT_EQ(g_lineShader, -1);
    r.SetTriangleShader(-5);
    EXPECT_EQ(g_triangleShader, -1);
    // An empty slot of the shader manager counts as out of range.
    r.SetWireShader(12);
    EXPECT_EQ(g_wireShader, -1);
    {
        // The local manager stands in for the global one only inside this block. The pointer is
        // put back before the manager is destroyed, so it never dangles.
        cShaderManager* saved = shaderManager;
        cShaderManager manager;
        shaderManager = &manager;
        manager.m_shader[12] = new cShader();
        r.SetWireShader(12);
        EXPECT_EQ(g_wireShader, 12);
        r.SetWireShader(13);
        EXPECT_EQ(g_wireShader, -1);
        // The shader is deleted by hand and its slot cleared, so the manager's destructor finds no
        // pointer to a deleted shader.
        delete manager.m_shader[12];
        manager.m_shader[12] = nullptr;
        shaderManager = saved;
    }
    // Without a line shader, lines queue nothing.
    r.DrawLine3D(cVector3(0, 0, 0), cVector3(1, 1, 1), 0xFFFFFFFF);
    EXPECT_EQ(r.m_nVertices, 0);
}

TEST(RenderQueue, DefaultBodiesReportTheMissingOverride)
{
    cWorkingFolder folder;
    cBareRender bare;
    const struct
    {
        // The name as the default body logs it. It has to match to the letter, also where it
        // differs from the method called, as cRender::deleteChain does for DeleteChain.
        const char* name;
        void (*call)(cRender&);
    } cases[] = {
        {"cRender::Init", [](cRender& r) { r.Init(nullptr); }},
        {"cRender::deleteChain", [](cRender& r) { r.DeleteChain(nullptr); }},
        {"cRender::GetViewportRect", [](cRender& r) { r.SetViewPortRect(nullptr); }},
        {"cRender::BeginFrame_color", [](cRender& r) { r.BeginFrame(0u); }},
        {"cRender::BeginFrame", [](cRender& r) { r.BeginFrame(); }},
        {"cRender::Flush", [](cRender& r) { r.Flush(); }},
        {"cRender::GetRenderError", [](cRender& r) { r.GetRenderError(0); }},
        {"cRender::ApplyGamma", [](cRender& r) { r.ApplyGamma(); }},
    };
    for (const auto& c : cases)
    {
        cLogLines log;
        EXPECT_THROW(c.call(bare), cBackTraceException) << c.name;
        const std::string line = std::string("PURE virtual function call : ") + c.name + "\n";
        const size_t first = log.Text().find(line);
        // An ASSERT, because the next search starts at first + 1: with npos that would wrap round
        // to 0 and search the text from the start again.
        ASSERT_NE(first, std::string::npos) << log.Text();
        EXPECT_NE(log.Text().find(line, first + 1), std::string::npos) << "the error report repeats it";
    }
    SetBackTraceCapture(0);
}

TEST(RenderQueue, ColourLevels)
{
    cWorkingFolder folder;
    cRenderRecorder r;
    const struct
    {
        // Pointers to members let one loop run every setter against the array of three channels it
        // fills.
        void (cRender::*set)(int);
        int level;
        float (cRender::*field)[3];
        float expected;
    } cases[] = {
        {&cRender::SetGammaI, 0, &cRender::m_gamma, 2.0f},
        {&cRender::SetGammaI, 49, &cRender::m_gamma, float(1.0 / 0.99)},
        {&cRender::SetGammaI, 50, &cRender::m_gamma, 1.0f},
        {&cRender::SetGammaI, 75, &cRender::m_gamma, 0.5f},
        {&cRender::SetGammaI, 100, &cRender::m_gamma, float(1.0 / 6.0)},
        {&cRender::SetGammaI, 130, &cRender::m_gamma, float(1.0 / 6.0)},
        {&cRender::SetGammaI, -4, &cRender::m_gamma, 2.0f},
        {&cRender::SetContrastI, 0, &cRender::m_contrast, -1.0f},
        {&cRender::SetContrastI, 25, &cRender::m_contrast, 0.0f},
        {&cRender::SetContrastI, 50, &cRender::m_contrast, 1.0f},
        {&cRender::SetContrastI, 100, &cRender::m_contrast, 6.0f},
        {&cRender::SetContrastI, 150, &cRender::m_contrast, 6.0f},
        {&cRender::SetBrightnessI, -5, &cRender::m_brightness, -0.5f},
        {&cRender::SetBrightnessI, 50, &cRender::m_brightness, 0.0f},
        {&cRender::SetBrightnessI, 250, &cRender::m_brightness, 1.5f},
    };
    // Level 50 is neutral, and levels outside the range give the value of its end: gamma at 130
    // equals gamma at 100. Gamma is a reciprocal: 1/0.5 at level 0, 1/0.99 at 49, 1/1 at 50, 1/2
    // at 75 and 1/6 at 100.
    for (const auto& c : cases)
    {
        (r.*c.set)(c.level);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ((r.*c.field)[i], c.expected) << c.level;
    }
    r.SetGamma(0.5f, 0.6f, 0.7f);
    EXPECT_EQ(r.m_gamma[2], 0.7f);
    r.ResetColorLevels();
    for (int i = 0; i < 3; ++i)
    {
        // The reset values are those the table gives for level 50: gamma 1, contrast 1, brightness
        // 0.
        EXPECT_EQ(r.m_gamma[i], 1.0f);
        EXPECT_EQ(r.m_contrast[i], 1.0f);
        EXPECT_EQ(r.m_brightness[i], 0.0f);
    }
}

TEST(RenderQueue, RectanglesChainsAndLog)
{
    cWorkingFolder folder;
    // The old log must be written before the recorder is made, because it is the renderer's
    // construction that empties it.
    zrtest::WriteFileText(folder.Dir().File("render.log"), "old failure\n");
    cRenderRecorder r;
    // A new renderer starts a new log.
    EXPECT_EQ(folder.RenderLog(), "");
    r.m_config.nWidth = 800;
    r.m_config.nHeight = 600;
    // Null stands for the whole screen, whose right and bottom edges come from the configured
    // size.
    r.SetClippingRect(nullptr);
    EXPECT_EQ(r.m_clipRect[2], 800.0f);
    EXPECT_EQ(r.m_clipRect[3], 600.0f);
    const float clip[4] = {5, 6, 7, 8};
    r.SetClippingRect(clip);
    EXPECT_EQ(r.m_clipRect[1], 6.0f);
    r.m_viewport[2] = 321;
    int32_t viewport[4];
    r.GetViewportRect(viewport);
    EXPECT_EQ(viewport[2], 321);

    // The handles are made-up values that FindChain only compares. It answers with the chain's
    // index, or -1 for a window without one.
    r.m_Chain[0].hwnd = reinterpret_cast<HWND>(0x10);
    r.m_Chain[1].hwnd = reinterpret_cast<HWND>(0x20);
    r.m_nChains = 2;
    EXPECT_EQ(r.FindChain(reinterpret_cast<HWND>(0x20)), 1);
    EXPECT_EQ(r.FindChain(reinterpret_cast<HWND>(0x30)), -1);

    // Called without an object. Each call appends its text and a line end, so earlier messages
    // stay in the log.
    cRender::RenderThrowError("first");
    cRender::RenderThrowError("second");
    EXPECT_EQ(folder.RenderLog(), "first\nsecond\n");
}

TEST(RenderQueue, RecorderRestoresTheGlobals)
{
    cRender* const before = render;
    const int line = g_lineShader;
    {
        // The first and third arguments become the line and triangle shaders. The inner block ends
        // the recorder's life before the globals are compared; tests that switch shader families
        // off rely on this restoring to leave later tests unaffected.
        cRenderRecorder r(11, 12, 13);
        EXPECT_EQ(render, &r);
        EXPECT_EQ(g_lineShader, 11);
        EXPECT_EQ(g_triangleShader, 13);
    }
    EXPECT_EQ(render, before);
    EXPECT_EQ(g_lineShader, line);
}
