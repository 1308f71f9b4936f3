// The protectee's debug drawing on llvmpipe: seen straight from above through a parallel
// camera, its three formation markers show as three red boxes of a unit at the point, middle and
// rear places around it, turned with its yaw, and follow it when it turns.
#include "ObjectsTestSupport.h"
#include "objects/ai/ObjProtectee.h"
#include "render/Camera.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "render/dx/RenderDX.h"
#include "support/PixelRenderer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using namespace objtest;

namespace
{
constexpr int kMarkerPicW = 320, kMarkerPicH = 240;
// The view's size in world units: 20 pixels a unit.
constexpr float kMarkerViewW = 16.0f, kMarkerViewH = 12.0f;

// The renderer's own line and solid shaders, as the game's renderer script makes them.
const char* const kMarkerShaders =
    "function LineShader() BeginShader() BufferType(SHADER_FX) Line() FogDisable() BeginStage() "
    "ColorGen(SHADER_VERTEX_COLOR) EndStage() EndShader() end\n"
    "function TriangleShader() BeginShader() BufferType(SHADER_FX) FogDisable() BeginStage() "
    "ColorGen(SHADER_VERTEX_COLOR) EndStage() EndShader() end\n";

// A red pixel: the boxes' edges (full red) or faces (the renderer's darker face colour, where
// drawn).
bool MarkerRed(uint32_t c)
{
    return ((c >> 16) & 0xFF) >= 0x60 && ((c >> 8) & 0xFF) < 0x10 && (c & 0xFF) < 0x10;
}

struct tBlob
{
    int pixels = 0;
    double x = 0.0, y = 0.0;
};

// The picture's 4-connected red areas with their centres.
std::vector<tBlob> RedBlobs(const std::vector<uint32_t>& p)
{
    std::vector<int> seen(p.size(), 0);
    std::vector<tBlob> blobs;
    std::vector<int> stack;
    for (int start = 0; start < int(p.size()); ++start)
    {
        if (seen[size_t(start)] || !MarkerRed(p[size_t(start)]))
            continue;
        tBlob b;
        seen[size_t(start)] = 1;
        stack.push_back(start);
        while (!stack.empty())
        {
            const int i = stack.back();
            stack.pop_back();
            const int x = i % kMarkerPicW, y = i / kMarkerPicW;
            ++b.pixels;
            b.x += x;
            b.y += y;
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : next)
            {
                if (n[0] < 0 || n[0] >= kMarkerPicW || n[1] < 0 || n[1] >= kMarkerPicH)
                    continue;
                const int j = n[1] * kMarkerPicW + n[0];
                if (!seen[size_t(j)] && MarkerRed(p[size_t(j)]))
                {
                    seen[size_t(j)] = 1;
                    stack.push_back(j);
                }
            }
        }
        b.x /= b.pixels;
        b.y /= b.pixels;
        blobs.push_back(b);
    }
    return blobs;
}
} // namespace

TEST(ProtecteeDraw, ThreeRedMarkerBoxesTurnWithIt)
{
    cScene scene((RegisterObjectTestClasses(),
                  "room 0 0 0 4000 512 4000\ncontents 2 1\nno sky\nno light\nvis none\n"));
    ASSERT_TRUE(scene.m_loaded);
    auto* p = scene.SpawnAs<cObjProtectee>("obj_protectee", cVector3(20, 0, 20));
    ASSERT_NE(p, nullptr);
    zrtest::cPixelRenderer r;
    ASSERT_TRUE(r.Open(kMarkerPicW, kMarkerPicH));
    ASSERT_EQ(shaderManager->ExecuteBuffer(kMarkerShaders), 1);
    shaderManager->BeginShadersLoad();
    const int line = shaderManager->LoadShader("LineShader");
    const int triangle = shaderManager->LoadShader("TriangleShader");
    shaderManager->EndShadersLoad();
    ASSERT_GE(line, 0);
    ASSERT_GE(triangle, 0);
    const int savedLine = g_lineShader, savedTriangle = g_triangleShader;
    r->SetLineShader(line);
    r->SetTriangleShader(triangle);

    // The markers' offsets from the gun position before the turn: point, middle, rear.
    const double offsets[3][2] = {{0, 4}, {2, -2}, {0, -4}};
    for (float yaw : {33.0f, 90.0f, 200.0f})
    {
        p->m_angle.y = yaw;
        p->Update(1.0f / 60.0f);
        cVector3 gun;
        p->GetGunPos(gun);
        // Straight down from ten units above the gun, the picture's top towards +z.
        cCamera camera;
        camera.SetParalel(kMarkerViewW, kMarkerViewH, 0.1f, 100.0f);
        camera.SetTarget(cVector3(gun.x, gun.y + 10.0f, gun.z), gun, cVector3(0, 0, 1));
        r->SetCamera(&camera);
        const std::vector<uint32_t> picture = r.Frame(0xFF000000u, [&] { p->Draw(); });
        // The character's own red dart up from its gun shows as a dot in the middle: the
        // markers are the large areas.
        std::vector<tBlob> blobs;
        for (const tBlob& b : RedBlobs(picture))
            if (b.pixels >= 20)
                blobs.push_back(b);
            else
                EXPECT_LT(std::hypot(b.x - kMarkerPicW / 2, b.y - kMarkerPicH / 2), 3.0) << yaw;
        ASSERT_EQ(blobs.size(), 3u) << "yaw " << yaw;
        const double a = double(yaw) * std::numbers::pi / 180.0;
        for (int i = 0; i < 3; ++i)
        {
            // Where the marker's centre lies on the picture, turned here independently.
            const double x = offsets[i][0], z = offsets[i][1];
            const cVector3 rel(float(x * cos(a) + z * sin(a)), 0.0f,
                               float(-x * sin(a) + z * cos(a)));
            const double u = double(DotProduct(rel, camera.m_vRight)) / kMarkerViewW + 0.5;
            const double v = double(DotProduct(rel, camera.m_vUp)) / kMarkerViewH + 0.5;
            const double px = u * kMarkerPicW, py = (1.0 - v) * kMarkerPicH;
            int found = 0;
            for (const tBlob& b : blobs)
                if (std::fabs(b.x - px) < 3.0 && std::fabs(b.y - py) < 3.0)
                {
                    ++found;
                    // A unit box seen from above: its outline of 20 x 20 pixels at least, its
                    // face at most.
                    EXPECT_GE(b.pixels, 76) << "yaw " << yaw << " marker " << i;
                    EXPECT_LT(b.pixels, 500) << "yaw " << yaw << " marker " << i;
                }
            EXPECT_EQ(found, 1) << "yaw " << yaw << " marker " << i << " expected at (" << px
                                << ", " << py << ")";
        }
    }
    g_lineShader = savedLine;
    g_triangleShader = savedTriangle;
}
