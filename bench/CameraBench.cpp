// The camera's clip-code box test (all planes, mask 0x3F) over 1 M random boxes, side by side
// with a brute-force test of the 8 corners against the 6 frustum planes in GLM (target: 30 M
// boxes a second, at least twice the reference's rate; "ratio" is our time / the reference's).
// Both must give the same answer for every box ("disagreements" counts any that do not).
#include "render/Camera.h"

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>

#include <chrono>
#include <random>
#include <vector>

namespace
{
typedef std::chrono::steady_clock tClock;
double Seconds(tClock::time_point start) { return std::chrono::duration<double>(tClock::now() - start).count(); }

void BM_BoxInView(benchmark::State& state)
{
    cCamera camera;
    camera.SetProjection(75, 0.75f, 1, 0.5f, 500);
    camera.SetRotation(10, 30, 0);
    camera.SetPosition(cVector3(5, 2, -3));
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> coord(-300, 300), size(0.5f, 30);
    const int n = 1 << 20;
    std::vector<tAABB> boxes(n);
    for (tAABB& b : boxes)
    {
        b.m_min = cVector3(coord(rng), coord(rng) * 0.3f, coord(rng));
        b.m_max = cVector3(b.m_min.x + size(rng), b.m_min.y + size(rng), b.m_min.z + size(rng));
    }
    glm::vec4 planes[6];
    for (int i = 0; i < 6; ++i)
        planes[i] = glm::vec4(camera.m_frustumPlane[i].m_normal.x, camera.m_frustumPlane[i].m_normal.y,
                              camera.m_frustumPlane[i].m_normal.z, camera.m_frustumPlane[i].m_dist);
    std::vector<uint8_t> ours(n), reference(n);
    double oursTime = 0, referenceTime = 0;
    for (auto _ : state)
    {
        auto start = tClock::now();
        for (int i = 0; i < n; ++i)
        {
            int clip = CAMERA_CLIP_ALL;
            ours[size_t(i)] = camera.BoxInView(boxes[size_t(i)], clip) ? 1 : 0;
        }
        oursTime += Seconds(start);
        start = tClock::now();
        for (int i = 0; i < n; ++i)
        {
            const tAABB& b = boxes[size_t(i)];
            bool visible = true;
            for (const glm::vec4& p : planes)
            {
                int outside = 0;
                for (int c = 0; c < 8; ++c)
                {
                    const glm::vec3 corner((c & 1) ? b.m_max.x : b.m_min.x, (c & 2) ? b.m_max.y : b.m_min.y,
                                           (c & 4) ? b.m_max.z : b.m_min.z);
                    outside += glm::dot(glm::vec3(p), corner) > p.w;
                }
                if (outside == 8)
                    visible = false;
            }
            reference[size_t(i)] = visible ? 1 : 0;
        }
        referenceTime += Seconds(start);
    }
    int disagreements = 0;
    for (int i = 0; i < n; ++i)
        disagreements += ours[size_t(i)] != reference[size_t(i)];
    state.counters["boxes_per_second"] = double(n) * double(state.iterations()) / oursTime;
    state.counters["ratio"] = oursTime / referenceTime;
    state.counters["disagreements"] = disagreements;
}
BENCHMARK(BM_BoxInView)->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
