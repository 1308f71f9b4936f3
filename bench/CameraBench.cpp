// cCamera::BoxInView (the clip-code overload, all six planes asked) over 1,000,000 random boxes,
// beside the reference: a brute-force test of the 8 corners against the 6 frustum planes with
// GLM. The reference is also the oracle: before timing, every answer is compared. Prints boxes per
// second, the number of disagreements and ours / reference.
#include <benchmark/benchmark.h>

#include "render/Camera.h"

#include <glm/glm.hpp>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr size_t kBoxes = 1000000;

const cCamera& Camera()
{
    static cCamera camera;
    static bool made = false;
    if (!made)
    {
        camera.SetProjection(75.0f, 0.75f, 1.0f, 0.5f, 400.0f);
        camera.SetPosition(cVector3(10, 5, -20));
        camera.SetRotation(15.0f, 30.0f, 0.0f);
        made = true;
    }
    return camera;
}

const std::vector<tAABB>& Boxes()
{
    static std::vector<tAABB> boxes;
    if (boxes.empty())
    {
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> where(-300.0f, 300.0f), size(0.1f, 30.0f);
        boxes.reserve(kBoxes);
        for (size_t i = 0; i < kBoxes; ++i)
        {
            const cVector3 c(where(rng), where(rng) * 0.3f, where(rng));
            const cVector3 h(size(rng), size(rng), size(rng));
            boxes.push_back(tAABB{cVector3(c.x - h.x, c.y - h.y, c.z - h.z), cVector3(c.x + h.x, c.y + h.y, c.z + h.z)});
        }
    }
    return boxes;
}

// The brute force: corners into view space with GLM, each plane asked whether all eight lie out.
struct tBruteForce
{
    explicit tBruteForce(const cCamera& c) : n(c.m_fZNear), f(c.m_fZFar), tx(c.m_fTanX), ty(c.m_fTanY)
    {
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                view[r][k] = c.m_mView.m[r][k]; // glm's column r is our row r: row vectors
    }
    bool Visible(const tAABB& b) const
    {
        glm::vec3 v[8];
        for (int i = 0; i < 8; ++i)
        {
            const glm::vec4 p((i & 1) ? b.m_max.x : b.m_min.x, (i & 2) ? b.m_max.y : b.m_min.y,
                              (i & 4) ? b.m_max.z : b.m_min.z, 1.0f);
            const glm::vec4 q(glm::dot(glm::vec4(view[0][0], view[1][0], view[2][0], view[3][0]), p),
                              glm::dot(glm::vec4(view[0][1], view[1][1], view[2][1], view[3][1]), p),
                              glm::dot(glm::vec4(view[0][2], view[1][2], view[2][2], view[3][2]), p), 1.0f);
            v[i] = glm::vec3(q);
        }
        auto allOut = [&](auto out) {
            for (const glm::vec3& p : v)
                if (!out(p))
                    return false;
            return true;
        };
        return !(allOut([&](const glm::vec3& p) { return p.z < n; }) ||
                 allOut([&](const glm::vec3& p) { return p.z > f; }) ||
                 allOut([&](const glm::vec3& p) { return p.x < -tx * p.z; }) ||
                 allOut([&](const glm::vec3& p) { return p.x > tx * p.z; }) ||
                 allOut([&](const glm::vec3& p) { return p.y < -ty * p.z; }) ||
                 allOut([&](const glm::vec3& p) { return p.y > ty * p.z; }));
    }
    glm::mat4 view;
    float n, f, tx, ty;
};

size_t g_disagreements = 0;
size_t g_visible = 0;

void Ours(benchmark::State& state)
{
    const cCamera& camera = Camera();
    const std::vector<tAABB>& boxes = Boxes();
    for (auto _ : state)
    {
        size_t visible = 0;
        for (const tAABB& b : boxes)
        {
            int clip = CAMERA_CLIP_ALL;
            visible += camera.BoxInView(b, clip);
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBoxes));
}

void Reference(benchmark::State& state)
{
    const tBruteForce brute(Camera());
    const std::vector<tAABB>& boxes = Boxes();
    for (auto _ : state)
    {
        size_t visible = 0;
        for (const tAABB& b : boxes)
            visible += brute.Visible(b);
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBoxes));
}

class cRateReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.counters.count("items_per_second"))
                m_rates[run.benchmark_name()] = double(run.counters.at("items_per_second"));
    }
    std::map<std::string, double> m_rates;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const tBruteForce brute(Camera());
    for (const tAABB& b : Boxes())
    {
        int clip = CAMERA_CLIP_ALL;
        const bool ours = Camera().BoxInView(b, clip);
        g_disagreements += ours != brute.Visible(b);
        g_visible += ours;
    }
    benchmark::RegisterBenchmark("BoxInView/ours", Ours);
    benchmark::RegisterBenchmark("BoxInView/glm-brute-force", Reference);
    cRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.m_rates["BoxInView/ours"], ref = reporter.m_rates["BoxInView/glm-brute-force"];
    printf("\n%zu boxes, %zu visible, %zu disagreements with the brute force\n", kBoxes, g_visible,
           g_disagreements);
    if (ours > 0 && ref > 0)
        printf("ours %.3g boxes/s, reference %.3g boxes/s, ours / reference speed %.2f\n", ours, ref, ours / ref);
    benchmark::Shutdown();
    return g_disagreements == 0 ? 0 : 1;
}
