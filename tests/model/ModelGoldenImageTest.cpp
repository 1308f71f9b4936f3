// The demo character drawn by the Direct3D renderer on llvmpipe in two poses of "walk": the
// pixels the device covers agree with a CPU rasterisation of the triangles the recording
// renderer captured for the same camera and the same pose. Only a few pixels on the edge of the
// CPU coverage may differ (the fill rule for pixel centres on an edge); everything inside and
// outside must agree, and the two poses must cover different pixels.
#include "ModelTestSupport.h"
#include "foundation/debug/Memory.h"
#include "render/Camera.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "support/PixelRenderer.h"
#include "support/RenderRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace modeltest;
using namespace modelbuild;

namespace
{
constexpr int kWidth = 320, kHeight = 240;
constexpr uint32_t kClear = 0xFF203040u;

// One flat colour from the emissive term, both faces drawn, for every shader the character uses.
const char* const kShaders =
    "function flat_mesh() BeginShader() BufferType(SHADER_MESH) Cull(SHADER_NONE) FogDisable() "
    "BeginStage() "
    "ColorGen(SHADER_VERTEX_LIGHT) MaterialEmissive(1, 1, 1) EndStage() EndShader() end\n"
    "demo_skin = flat_mesh\ndemo_helmet = flat_mesh\ndemo_visor = flat_mesh\n";

typedef std::vector<uint8_t> tMask;

// The pixels whose centres lie in a triangle (either winding, edges included). Direct3D puts a
// pixel's centre on its integer coordinates.
void Rasterise(const float (*p)[2], tMask& mask)
{
    const float area =
        (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]);
    if (area == 0.0f)
        return;
    const float sign = area > 0.0f ? 1.0f : -1.0f;
    const int x0 = std::max(0, int(std::floor(std::min({p[0][0], p[1][0], p[2][0]}))));
    const int x1 = std::min(kWidth - 1, int(std::ceil(std::max({p[0][0], p[1][0], p[2][0]}))));
    const int y0 = std::max(0, int(std::floor(std::min({p[0][1], p[1][1], p[2][1]}))));
    const int y1 = std::min(kHeight - 1, int(std::ceil(std::max({p[0][1], p[1][1], p[2][1]}))));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            const float cx = float(x), cy = float(y);
            bool in = true;
            for (int e = 0; e < 3 && in; ++e)
            {
                const float* a = p[e];
                const float* b = p[(e + 1) % 3];
                in = sign * ((b[0] - a[0]) * (cy - a[1]) - (b[1] - a[1]) * (cx - a[0])) >= 0.0f;
            }
            if (in)
                mask[size_t(y * kWidth + x)] = 1;
        }
}

// The recorded meshes through the camera's view and projection (row vectors), as the viewport
// maps them: x from -1..1 to 0..width, y from 1..-1 to 0..height.
tMask CpuCoverage(const std::vector<zrtest::tRecordedMesh>& meshes, const cCamera& camera)
{
    tMask mask(size_t(kWidth * kHeight), 0);
    const glm::mat4 viewProj = ToGlm(camera.m_mProj) * ToGlm(camera.m_mView);
    for (const auto& mesh : meshes)
    {
        const glm::mat4 m = viewProj * ToGlm(mesh.m_world);
        for (size_t t = 0; t + 2 < mesh.m_indices.size(); t += 3)
        {
            float screen[3][2];
            bool front = true;
            for (int k = 0; k < 3; ++k)
            {
                const tMeshVertex& v = mesh.m_vertices[mesh.m_indices[t + size_t(k)]];
                const glm::vec4 clip = m * glm::vec4(v.x, v.y, v.z, 1.0f);
                front = front && clip.w > camera.m_fZNear * 0.5f;
                screen[k][0] = (clip.x / clip.w + 1.0f) * 0.5f * float(kWidth);
                screen[k][1] = (1.0f - clip.y / clip.w) * 0.5f * float(kHeight);
            }
            if (front)
                Rasterise(screen, mask);
        }
    }
    return mask;
}

class ModelGoldenImage : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(chdir(m_dir.Path().c_str()), 0); // render.log lands here
        zrtest::tPixelCaps caps;
        caps.textures = 2;
        caps.blendStages = 0;
        caps.textureMemory = 0;
        ASSERT_TRUE(m_r.Open(kWidth, kHeight, caps));
        shaderManager->ExecuteBuffer(kShaders);
    }
    void TearDown() override
    {
        m_r.Close();
        ASSERT_EQ(chdir("/"), 0);
    }

    // The device's coverage: every pixel that is not the clear colour.
    tMask DeviceCoverage(cMeshModel* model, const cCamera& camera)
    {
        const std::vector<uint32_t> pixels = m_r.Frame(kClear,
                                                       [&]
                                                       {
                                                           m_r->SetCamera(&camera);
                                                           model->DrawModel();
                                                       });
        tMask mask(pixels.size(), 0);
        for (size_t i = 0; i < mask.size(); ++i)
            mask[i] = (pixels[i] & 0x00FFFFFFu) != (kClear & 0x00FFFFFFu);
        return mask;
    }

    zrtest::TempDir m_dir;
    zrtest::cPixelRenderer m_r;
};
} // namespace

TEST_F(ModelGoldenImage, DeviceCoverageMatchesTheRecordedTrianglesInTwoPoses)
{
    cClockScope clock;
    cAnimManagerScope anims;
    const tWalkingDemo demo;
    cMeshModel* model = demo.m_model;
    ASSERT_GE(shaderManager->GetShaderIndex("demo_skin"), 0);

    cCamera camera;
    camera.SetProjection(60.0f, 0.75f, 1.0f, 0.1f, 50.0f);
    camera.SetTarget(cVector3(1.2f, 1.1f, -2.2f), cVector3(0.0f, 0.9f, 0.0f),
                     cVector3(0.0f, 1.0f, 0.0f));

    tMask poses[2];
    const float times[2] = {0.2f, 0.68f};
    for (int pose = 0; pose < 2; ++pose)
    {
        SCOPED_TRACE(pose);
        SetGlobalTime(times[pose]);
        model->UpdateAnimation(times[pose]);
        std::vector<zrtest::tRecordedMesh> meshes;
        {
            zrtest::cRenderRecorder recorder;
            recorder.SetCamera(&camera);
            model->DrawModel(); // the level of detail for this eye takes effect at the next draw
            recorder.m_meshes.clear();
            model->DrawModel();
            meshes = recorder.m_meshes;
        }
        ASSERT_EQ(meshes.size(), 3u) << "visor, helmet and one level of detail";
        const tMask cpu = CpuCoverage(meshes, camera);
        const tMask gpu = DeviceCoverage(model, camera);
        int covered = 0, edge = 0, edgeMismatch = 0, mismatch = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const size_t i = size_t(y * kWidth + x);
                covered += cpu[i];
                bool onEdge = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const int nx = std::clamp(x + dx, 0, kWidth - 1),
                                  ny = std::clamp(y + dy, 0, kHeight - 1);
                        onEdge = onEdge || cpu[size_t(ny * kWidth + nx)] != cpu[i];
                    }
                edge += onEdge;
                if (cpu[i] != gpu[i])
                    (onEdge ? edgeMismatch : mismatch) += 1;
            }
        EXPECT_GT(covered, 3000) << "the character fills a good part of the view";
        EXPECT_LT(covered, kWidth * kHeight / 2);
        EXPECT_EQ(mismatch, 0) << "pixels away from the edge of the triangles differ";
        // Measured: 2 of about 2,000 edge pixels (tie-breaking on shared edges).
        EXPECT_LE(edgeMismatch, edge / 100) << "edge pixels: " << edge;
        poses[pose] = cpu;
    }
    int changed = 0;
    for (size_t i = 0; i < poses[0].size(); ++i)
        changed += poses[0][i] != poses[1][i];
    EXPECT_GT(changed, 300) << "the second pose covers other pixels";
}
