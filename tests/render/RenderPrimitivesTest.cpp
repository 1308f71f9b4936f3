// The drawing primitives: vertex records against hand-computed ones, the debug shapes' counts,
// and the 2D clipping against brute-force references on random input.
#include "RenderTestSupport.h"
#include "foundation/math/MathUtil.h"
#include "support/RenderRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using rendertest::cWorkingFolder;
using zrtest::cRenderRecorder;
using zrtest::tRecordedBatch;

namespace
{
// The screen-to-plane mapping of an 800 x 600 screen with the default camera.
void ExpectMapped(const cRender& r, const tRenderVertex& v, float px, float py)
{
    const float w = float(r.m_config.nWidth), h = float(r.m_config.nHeight);
    EXPECT_FLOAT_EQ(v.x, (px - w * 0.5f) * r.m_camera.m_fPlaneWidth / w);
    EXPECT_FLOAT_EQ(v.y, (h * 0.5f - py) * r.m_camera.m_fPlaneHeight / h);
    EXPECT_FLOAT_EQ(v.z, r.m_camera.m_fPlaneDepth);
}

int CountShader(const std::vector<tRecordedBatch>& batches, int shader, bool vertices)
{
    int n = 0;
    for (const auto& b : batches)
        if (b.m_shader == shader)
            n += vertices ? b.m_vertexCount : int(b.m_indices.size());
    return n;
}

void ExpectNear3(const tRenderVertex& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}
} // namespace

TEST(RenderPrimitives, LinesAndTriangles)
{
    cWorkingFolder folder;
    cRenderRecorder r;
    r.m_config.nWidth = 800;
    r.m_config.nHeight = 600;
    r.SetClippingRect(nullptr);

    r.DrawLine3D(cVector3(1, 2, 3), cVector3(4, 5, 6), 0x80112233);
    auto b = r.TakeBatches();
    ASSERT_EQ(b.size(), 1u);
    auto v = b[0].RenderVertices();
    ASSERT_EQ(v.size(), 2u);
    ExpectNear3(v[0], 1, 2, 3, 0);
    EXPECT_EQ(v[1].u, 1.0f);
    EXPECT_EQ(v[1].v, 1.0f);
    EXPECT_EQ(v[0].color, 0x80112233u);
    EXPECT_EQ(b[0].m_space, RENDER_SPACE_WORLD);

    r.DrawLine2D({100, 50}, {300, 450}, 0xFF000001, 0xFF000002);
    b = r.TakeBatches();
    v = b[0].RenderVertices();
    ExpectMapped(r, v[0], 100, 50);
    ExpectMapped(r, v[1], 300, 450);
    EXPECT_EQ(v[1].color, 0xFF000002u);
    EXPECT_EQ(v[1].u, 0.0f);
    EXPECT_EQ(b[0].m_space, RENDER_SPACE_SCREEN);

    r.DrawTriangle2D({0, 0}, {800, 0}, {800, 600}, 0xFFFFFFFF);
    b = r.TakeBatches();
    v = b[0].RenderVertices();
    ExpectMapped(r, v[2], 800, 600);
    EXPECT_EQ(v[1].u, 1.0f);
    EXPECT_EQ(v[1].v, 0.0f);
    EXPECT_EQ(v[2].v, 1.0f);

    EXPECT_EQ(r.DrawTriangle3D(cVector3(0, 0, 0), 0.25f, 0.5f, cVector3(1, 0, 0), 0.75f, 0.5f, cVector3(0, 1, 0), 0, 1,
                               44, 0xFF0000FF),
              3);
    EXPECT_EQ(r.DrawTriangle3D(cVector3(0, 0, 0), 0, 0, cVector3(1, 0, 0), 0, 0, cVector3(0, 1, 0), 0, 0, -1, 0), -1);
    b = r.TakeBatches();
    v = b[0].RenderVertices();
    EXPECT_EQ(b[0].m_shader, 44);
    EXPECT_EQ(v[0].u, 0.25f);
    EXPECT_EQ(v[1].u, 0.75f);
}

TEST(RenderPrimitives, SpriteVerticesAndClipping)
{
    cWorkingFolder folder;
    cRenderRecorder r;
    r.m_config.nWidth = 640;
    r.m_config.nHeight = 480;
    r.SetClippingRect(nullptr);

    tRenderRect rect{10, 20, 30, 40};
    tTextureRect uv{0.1f, 0.2f, 0.9f, 0.8f};
    r.DrawSprite(rect, uv, 6, 0xFFABCDEF);
    auto b = r.TakeBatches();
    auto v = b[0].RenderVertices();
    ASSERT_EQ(v.size(), 4u);
    ExpectMapped(r, v[0], 10, 20);
    ExpectMapped(r, v[1], 30, 20);
    ExpectMapped(r, v[2], 30, 40);
    ExpectMapped(r, v[3], 10, 40);
    EXPECT_EQ(v[1].u, 0.9f);
    EXPECT_EQ(v[1].v, 0.2f);
    EXPECT_EQ(v[3].u, 0.1f);
    EXPECT_EQ(v[3].v, 0.8f);

    // Entirely left of the clipping rectangle: nothing.
    const float clip[4] = {100, 100, 200, 200};
    r.SetClippingRect(clip);
    rect = {10, 120, 90, 140};
    uv = {0, 0, 1, 1};
    r.DrawSprite(rect, uv, 6, 0xFFFFFFFF);
    EXPECT_EQ(r.m_nVertices, 0);
    // Half outside on the left: cut at the edge, uL moves by the same fraction; the caller sees it.
    rect = {80, 120, 120, 140};
    r.DrawSprite(rect, uv, 6, 0xFFFFFFFF);
    EXPECT_EQ(rect.x0, 100.0f);
    EXPECT_FLOAT_EQ(uv.uL, 0.5f);
    EXPECT_EQ(uv.uR, 1.0f);
    // Every side at once, each ratio from the unclipped rectangle.
    rect = {50, 50, 250, 250};
    uv = {0, 0, 1, 1};
    r.DrawSprite(rect, uv, 6, 0xFFFFFFFF);
    EXPECT_EQ(rect.x0, 100.0f);
    EXPECT_EQ(rect.y1, 200.0f);
    EXPECT_FLOAT_EQ(uv.uL, 0.25f);
    EXPECT_FLOAT_EQ(uv.uR, 0.75f);
    EXPECT_FLOAT_EQ(uv.vT, 0.25f);
    EXPECT_FLOAT_EQ(uv.vB, 0.75f);
    // Clipping off: neither clipped nor dropped.
    r.m_bClipping = 0;
    rect = {10, 120, 90, 140};
    uv = {0, 0, 1, 1};
    r.DrawSprite(rect, uv, 6, 0xFFFFFFFF);
    EXPECT_EQ(rect.x0, 10.0f);
    r.DrawLine2D({0, 0}, {50, 50}, 0xFFFFFFFF);
    r.m_bClipping = 1;
    b = r.TakeBatches();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].m_vertexCount, 12);
    EXPECT_EQ(b[1].m_vertexCount, 2);

    // DrawBar clips the caller's rectangle and samples the top-left quarter of the texture.
    rect = {150, 150, 300, 170};
    r.DrawBar(rect, 0xFF00FF00);
    EXPECT_EQ(rect.x1, 200.0f);
    b = r.TakeBatches();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].m_shader, g_triangleShader);
    v = b[0].RenderVertices();
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_FLOAT_EQ(v[1].u, 0.5f * 50.0f / 150.0f);
    EXPECT_EQ(v[2].v, 0.5f);
}

TEST(RenderPrimitives, SpriteClippingAgreesWithSampling)
{
    cWorkingFolder folder;
    cRenderRecorder r;
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> coord(-100, 400), extent(1, 200);
    int clipped = 0;
    for (int i = 0; i < 2000; ++i)
    {
        const float clip[4] = {coord(rng), coord(rng), 0, 0};
        const float c[4] = {clip[0], clip[1], clip[0] + extent(rng), clip[1] + extent(rng)};
        r.SetClippingRect(c);
        const float x0 = coord(rng), y0 = coord(rng);
        tRenderRect rect{x0, y0, x0 + extent(rng), y0 + extent(rng)};
        const tRenderRect original = rect;
        tTextureRect uv{0.0f, 0.0f, 1.0f, 1.0f};
        r.DrawSprite(rect, uv, 6, 0xFFFFFFFF);
        const bool drawn = r.m_nVertices > 0;
        r.Flush();

        // Dense samples of the sprite: the ones inside the clipping rectangle span the result.
        const int N = 200;
        float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
        std::vector<float> xs = {c[0], c[2]}, ys = {c[1], c[3]};
        for (int s = 0; s <= N; ++s)
        {
            xs.push_back(original.x0 + (original.x1 - original.x0) * s / N);
            ys.push_back(original.y0 + (original.y1 - original.y0) * s / N);
        }
        for (float x : xs)
            if (x >= original.x0 && x <= original.x1 && x >= c[0] && x <= c[2])
                minX = std::min(minX, x), maxX = std::max(maxX, x);
        for (float y : ys)
            if (y >= original.y0 && y <= original.y1 && y >= c[1] && y <= c[3])
                minY = std::min(minY, y), maxY = std::max(maxY, y);
        const bool inside = minX <= maxX && minY <= maxY;
        ASSERT_EQ(drawn, inside) << i;
        if (!inside)
            continue;
        ++clipped;
        const float tx = (original.x1 - original.x0) / N + 1e-3f, ty = (original.y1 - original.y0) / N + 1e-3f;
        EXPECT_NEAR(rect.x0, minX, tx);
        EXPECT_NEAR(rect.x1, maxX, tx);
        EXPECT_NEAR(rect.y0, minY, ty);
        EXPECT_NEAR(rect.y1, maxY, ty);
        // The texture rectangle is the same fraction of the sprite.
        EXPECT_NEAR(uv.uL, (rect.x0 - original.x0) / (original.x1 - original.x0), 1e-4f);
        EXPECT_NEAR(uv.uR, (rect.x1 - original.x0) / (original.x1 - original.x0), 1e-4f);
        EXPECT_NEAR(uv.vT, (rect.y0 - original.y0) / (original.y1 - original.y0), 1e-4f);
        EXPECT_NEAR(uv.vB, (rect.y1 - original.y0) / (original.y1 - original.y0), 1e-4f);
    }
    EXPECT_GT(clipped, 200);
}

TEST(RenderPrimitives, LineClipping)
{
    cWorkingFolder folder;
    cRenderRecorder r;
    const float clip[4] = {10, 20, 110, 220};
    r.SetClippingRect(clip);
    // A vertical line crossing the top keeps its x and ends at the top.
    tRenderPoint2D a{50, 0}, b{50.0005f, 100};
    ASSERT_EQ(r.ClipLine2D(a, b), 1);
    EXPECT_EQ(a.x, 50.0f);
    EXPECT_EQ(a.y, 20.0f);
    EXPECT_EQ(b.y, 100.0f);
    // An end exactly on the right edge counts as outside and is moved onto the edge.
    a = {60, 100};
    b = {110, 150};
    ASSERT_EQ(r.ClipLine2D(a, b), 1);
    EXPECT_EQ(b.x, 110.0f);
    EXPECT_FLOAT_EQ(b.y, 150.0f);
    // Points given right to left come back in their order.
    a = {200, 100};
    b = {50, 100};
    ASSERT_EQ(r.ClipLine2D(a, b), 1);
    EXPECT_EQ(a.x, 110.0f);
    EXPECT_EQ(b.x, 50.0f);
    // Both outside on one side.
    a = {0, 0};
    b = {5, 300};
    EXPECT_EQ(r.ClipLine2D(a, b), 0);

    // Random segments against dense samples: a kept segment lies inside the rectangle and on
    // the original line, and every sample well inside the rectangle is kept.
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> coord(-50, 300);
    int kept = 0;
    for (int i = 0; i < 5000; ++i)
    {
        const tRenderPoint2D p0{coord(rng), coord(rng)}, p1{coord(rng), coord(rng)};
        tRenderPoint2D q0 = p0, q1 = p1;
        const int result = r.ClipLine2D(q0, q1);
        const float dx = p1.x - p0.x, dy = p1.y - p0.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length < 1.0f)
            continue;
        const float margin = 0.05f;
        bool wellInside = false;
        for (int s = 0; s <= 400; ++s)
        {
            const float x = p0.x + dx * s / 400, y = p0.y + dy * s / 400;
            if (x > clip[0] + margin && x < clip[2] - margin && y > clip[1] + margin && y < clip[3] - margin)
                wellInside = true;
        }
        if (wellInside)
        {
            ASSERT_EQ(result, 1) << i;
        }
        if (result != 1)
            continue;
        ++kept;
        for (const tRenderPoint2D& q : {q0, q1})
        {
            EXPECT_GE(q.x, clip[0] - 0.01f) << i;
            EXPECT_LE(q.x, clip[2] + 0.01f) << i;
            EXPECT_GE(q.y, clip[1] - 0.01f) << i;
            EXPECT_LE(q.y, clip[3] + 0.01f) << i;
            // On the original line.
            EXPECT_NEAR((q.x - p0.x) * dy - (q.y - p0.y) * dx, 0.0f, 0.02f * length) << i;
        }
    }
    EXPECT_GT(kept, 1000);
}

TEST(RenderPrimitives, PolygonClipping)
{
    cWorkingFolder folder;
    cRenderRecorder r;
    const float clip[4] = {0, 0, 10, 10};
    r.SetClippingRect(clip);
    // A square overlapping the right half.
    tRenderPoint2D poly[16] = {{5, 2}, {15, 2}, {15, 8}, {5, 8}};
    int count = 4;
    ASSERT_EQ(r.ClipPoly(poly, &count, 16), 1);
    ASSERT_EQ(count, 4);
    float maxX = 0;
    for (int i = 0; i < count; ++i)
        maxX = std::max(maxX, poly[i].x);
    EXPECT_EQ(maxX, 10.0f);
    // A diamond around the rectangle grows to eight points after four steps.
    tRenderPoint2D diamond[16] = {{5, -3}, {13, 5}, {5, 13}, {-3, 5}};
    count = 4;
    ASSERT_EQ(r.ClipPoly(diamond, &count, 16), 1);
    EXPECT_EQ(count, 8);
    // A pentagon that needs nine points fails instead of overflowing an array of eight.
    // Each step cuts one corner off and adds a point.
    tRenderPoint2D pentagon[9] = {{5, -1}, {11, 5}, {9.5f, 9.5f}, {5, 11}, {-1, 5}};
    count = 5;
    EXPECT_EQ(r.ClipPoly(pentagon, &count, 8), 0);
    EXPECT_EQ(count, 0);
    tRenderPoint2D roomy[9] = {{5, -1}, {11, 5}, {9.5f, 9.5f}, {5, 11}, {-1, 5}};
    count = 5;
    EXPECT_EQ(r.ClipPoly(roomy, &count, 9), 1);
    EXPECT_EQ(count, 9);
    // Wholly outside: nothing left.
    tRenderPoint2D outside[8] = {{20, 20}, {30, 20}, {30, 30}};
    count = 3;
    EXPECT_EQ(r.ClipPoly(outside, &count, 8), 0);
    EXPECT_EQ(count, 0);
}

TEST(RenderPrimitives, CameraFacingQuads)
{
    cWorkingFolder folder;
    cRenderRecorder r;
    // Angle 0 and size 1 around a point in view space.
    r.DrawPointSprite(cVector3(2, 3, 10), 1, 0, 0xFFFFFFFF, tTextureRect{0, 0, 1, 1}, 8);
    auto b = r.TakeBatches();
    auto v = b[0].RenderVertices();
    ASSERT_EQ(v.size(), 4u);
    const float k = 0.70710678f;
    ExpectNear3(v[0], 2 - k, 3 + k, 10);
    ExpectNear3(v[1], 2 + k, 3 + k, 10);
    ExpectNear3(v[2], 2 + k, 3 - k, 10);
    ExpectNear3(v[3], 2 - k, 3 - k, 10);
    EXPECT_EQ(b[0].m_indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

    // With a turned camera the corners still lie in the plane facing it.
    cCamera cam;
    cam.SetRotation(20, 70, 0);
    cam.SetPosition(cVector3(1, 1, 1));
    r.m_camera = cam;
    r.DrawPointSprite(cVector3(5, 2, 9), 2, 30, 0xFFFFFFFF, tTextureRect{0, 0, 1, 1}, 8);
    v = r.TakeBatches()[0].RenderVertices();
    cVector3 centre(5, 2, 9), inView;
    TransformPoint(centre, cam.m_mView, inView);
    for (const auto& vert : v)
    {
        cVector3 q;
        TransformPoint(cVector3(vert.x, vert.y, vert.z), cam.m_mView, q);
        EXPECT_NEAR(q.z, inView.z, 1e-4f);
        EXPECT_NEAR(std::hypot(q.x - inView.x, q.y - inView.y), 2.0f, 1e-4f);
    }

    // A line sprite across the view: a strip of the two widths; along the view: degenerate.
    r.m_camera = cCamera();
    EXPECT_EQ(r.DrawLineSprite(cVector3(0, 0, 10), cVector3(4, 0, 10), 1, 2, 0xFFFFFFFF, tTextureRect{0, 0, 1, 1}, 9), 6);
    v = r.TakeBatches()[0].RenderVertices();
    EXPECT_NEAR(std::fabs(v[0].y), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(v[1].y), 2.0f, 1e-5f);
    EXPECT_NEAR(v[1].x, 4.0f, 1e-5f);
    r.DrawLineSprite(cVector3(0, 0, 5), cVector3(0, 0, 10), 1, 1, 0xFFFFFFFF, tTextureRect{0, 0, 1, 1}, 9);
    v = r.TakeBatches()[0].RenderVertices();
    ExpectNear3(v[0], 0, 0, 5);
    ExpectNear3(v[3], 0, 0, 5);
    EXPECT_EQ(r.DrawLineSprite(cVector3(), cVector3(), 1, 1, 0, tTextureRect{}, -1), -1);
}

TEST(RenderPrimitives, MeshAsEffect)
{
    cWorkingFolder folder;
    cRenderRecorder r;
    std::vector<tMeshVertex> mesh(4);
    for (int i = 0; i < 4; ++i)
        mesh[i] = tMeshVertex{float(i), 0, 0, 0, 1, 0, 0.25f * i, 0.5f};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    cMatrix4 world = g_identity44;
    world.SetTranslation(cVector3(0, 10, 0));

    // Shader -1 still flushes what was queued.
    r.DrawLine3D(cVector3(0, 0, 0), cVector3(1, 0, 0), 0xFFFFFFFF);
    r.DrawMeshAsFX(world, mesh.data(), 4, idx, 6, -1, 0xFF00FF00);
    EXPECT_EQ(r.m_batches.size(), 1u);
    EXPECT_EQ(r.m_nVertices, 0);

    r.DrawMeshAsFX(world, mesh.data(), 4, idx, 6, 12, 0xFF00FF00);
    auto b = r.TakeBatches();
    ASSERT_EQ(b.size(), 2u);
    auto v = b[1].RenderVertices();
    ASSERT_EQ(v.size(), 4u);
    ExpectNear3(v[3], 3, 10, 0, 0);
    EXPECT_EQ(v[3].u, 0.75f);
    EXPECT_EQ(v[3].color, 0xFF00FF00u);
    EXPECT_EQ(b[1].m_indices, std::vector<uint16_t>(idx, idx + 6));
    EXPECT_EQ(b[1].m_space, RENDER_SPACE_WORLD);

    // Too many vertices, or an index past them: nothing drawn.
    std::vector<tMeshVertex> big(2000);
    r.DrawMeshAsFX(world, big.data(), 2000, idx, 6, 12, 0xFFFFFFFF);
    const uint16_t bad[3] = {0, 1, 4};
    r.DrawMeshAsFX(world, mesh.data(), 4, bad, 3, 12, 0xFFFFFFFF);
    EXPECT_EQ(r.m_nSkippedMeshes, 1);
    EXPECT_TRUE(r.TakeBatches().empty());
}

TEST(RenderPrimitives, DebugShapes)
{
    cWorkingFolder folder;
    cRenderRecorder r(1, 2, 3);
    const int line = 1, tri = 3;
    EXPECT_EQ(RenderFaceColor(0xFFFFFFFF), 0x3F7F7F7Fu);
    EXPECT_EQ(RenderFaceColor(0x80402010), 0x20201008u);

    const struct
    {
        const char* name;
        void (*draw)(cRender&);
        int triangles, lines;
    } shapes[] = {
        {"sphere", [](cRender& d) { d.DrawSphere(tRenderSphere{cVector3(1, 2, 3), 2}, 0xFFFFFFFF); }, 96, 288},
        {"box", [](cRender& d) {
             tBox box;
             MakeBox(1, 2, 3, box);
             d.DrawBox(box, 0xFFFFFFFF);
         }, 12, 12},
        {"aabb", [](cRender& d) { d.DrawBox(tAABB{cVector3(0, 0, 0), cVector3(1, 1, 1)}, 0xFFFFFFFF); }, 0, 12},
        {"cylinder", [](cRender& d) { d.DrawCylinder(tRenderCylinder{cVector3(0, 0, 0), 1, 2}, 8, 0xFFFFFFFF); }, 32, 24},
        {"plane", [](cRender& d) { d.DrawPlane(tPlane{cVector3(0, 1, 0), 2, 3, 0}, 0xFFFFFFFF, 8); }, 2, 8},
        {"point", [](cRender& d) { d.DrawPoint(cVector3(1, 1, 1), 0xFFFFFFFF); }, 0, 3},
        {"dart", [](cRender& d) { d.DrawDart(cVector3(0, 0, 0), cVector3(1, 1, 0), 0xFFFFFFFF, 2); }, 0, 5},
        {"ray", [](cRender&) { cRender::DrawRay(tRay{cVector3(0, 0, 0), cVector3(0, 0, 1)}, 0xFFFFFFFF, 3); }, 0, 1},
        {"frustum", [](cRender& d) { cCamera().DrawFrustum(0xFFFFFFFF); }, 0, 12},
    };
    for (const auto& s : shapes)
    {
        s.draw(r);
        auto b = r.TakeBatches();
        EXPECT_EQ(CountShader(b, tri, false) / 3, s.triangles) << s.name;
        EXPECT_EQ(CountShader(b, line, false) / 2, s.lines) << s.name;
        for (const auto& batch : b)
            if (batch.m_shader == tri)
            {
                EXPECT_EQ(batch.RenderVertices()[0].color, 0x3F7F7F7Fu) << s.name;
            }
    }
    // Without a triangle shader a sphere is lines only.
    g_triangleShader = -1;
    r.DrawSphere(tRenderSphere{cVector3(0, 0, 0), 1}, 0xFFFFFFFF);
    auto b = r.TakeBatches();
    EXPECT_EQ(CountShader(b, line, false) / 2, 288);
    EXPECT_EQ(b.size(), 1u);

    // Every sphere vertex lies on the sphere.
    g_triangleShader = tri;
    r.DrawSphere(tRenderSphere{cVector3(1, 2, 3), 2}, 0xFFFFFFFF);
    for (const auto& batch : r.TakeBatches())
        for (const auto& v : batch.RenderVertices())
            EXPECT_NEAR(std::sqrt((v.x - 1) * (v.x - 1) + (v.y - 2) * (v.y - 2) + (v.z - 3) * (v.z - 3)), 2.0f, 1e-4f);

    // A dart without a direction points along +Z; with one it points along it.
    r.DrawDart(cVector3(1, 1, 1), cVector3(0, 0, 0), 0xFFFFFFFF, 2);
    auto v = r.TakeBatches()[0].RenderVertices();
    ExpectNear3(v[1], 1, 1, 3);
    ExpectNear3(v[3], 0.8f, 1, 2.6f);
    r.DrawDart(cVector3(0, 0, 0), cVector3(3, 0, 0), 0xFFFFFFFF, 2);
    v = r.TakeBatches()[0].RenderVertices();
    ExpectNear3(v[1], 2, 0, 0);
    // The barbs keep the local X axis horizontal.
    for (int i = 3; i < 10; i += 2)
        EXPECT_NEAR(v[i].x, 1.6f, 1e-5f);

    // A ray runs from origin + d * length to origin - d * length.
    cRender::DrawRay(tRay{cVector3(1, 0, 0), cVector3(0, 1, 0)}, 0xFFFFFFFF, 3);
    v = r.TakeBatches()[0].RenderVertices();
    ExpectNear3(v[0], 1, 3, 0);
    ExpectNear3(v[1], 1, -3, 0);
    // A plane of infinite size draws nothing rather than never finishing.
    r.DrawPlane(tPlane{cVector3(0, 1, 0), 0, 3, 0}, 0xFFFFFFFF, INFINITY);
    EXPECT_TRUE(r.TakeBatches().empty());
}
