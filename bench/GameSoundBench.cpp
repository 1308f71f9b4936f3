// The game's sound interface on the "No sound" driver, so that only the interface is measured:
// - Refresh3d with 64 and 256 playing 3D loops at random points of a 10 x 10 grid level (half
//   of them culled by distance) while the listener walks a corridor, beside a loop making
//   exactly the line-of-sight tests the refresh makes (ratio, target at most 1.5; at most
//   0.25 ms a refresh at 64 sounds);
// - LoadEnvSounds with 512 placements (target at most 5 ms);
// - NewSound of a name already loaded with 511 used slots, beside the same scan written as a
//   plain strcmp loop (target at most 5 us and 1.2x);
// and prints sizeof(cQVSoundInterface) (target under 64 KB).
#include "LevelBuilder.h"
#include "foundation/debug/Memory.h"
#include "sound/QVSoundInterface.h"
#include "sound/drivers/SndDrvNone.h"
#include "world/bsp/BspTree.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
cSndDrvBase* Silent(int)
{
    const char* kTraceName = "GameSoundBench";
    return SNEW cSndDrvNone;
}

int NoMixer(float*)
{
    return 0;
}

// The demo's grid with 512 placements: five in each room and a few more.
cBspTree* Level()
{
    static cBspTree* tree = nullptr;
    if (tree)
        return tree;
    std::string text = "grid 10\nno light\nno models\nno map\n";
    int placed = 0;
    for (int j = 0; j < 10 && placed < 512; ++j)
        for (int i = 0; i < 10; ++i)
            for (int k = 0; k < 6 && placed < 512; ++k, ++placed)
                text += "sound " + std::to_string(k % 4) + " 70 " + std::to_string(i * 768 + 60 + k * 70) +
                        " 100 " + std::to_string(j * 768 + 60 + k * 60) + "\n";
    tLevelDescription d;
    std::string error;
    tBuiltLevel built;
    cLevelBuilder builder;
    if (!ParseLevelDescription(text, d, error) || !builder.Build(d, built, error))
    {
        fprintf(stderr, "level: %s\n", error.c_str());
        abort();
    }
    const std::vector<uint8_t> bytes = WriteLevel(built);
    tree = new cBspTree;
    tree->LoadFromMemory(bytes.data(), bytes.size(), BSP_LOAD_ALL & ~(BSP_LOAD_SHADERS | BSP_LOAD_LIGHTMAPS));
    tree->Scale(0.01f);
    return tree;
}

const char* const kEnv = "EnvironmentSound(0, \"a.wav\", 0)\nEnvironmentSound(1, \"b.wav\", 1, 2.0)\n"
                         "EnvironmentSound(2, \"c.wav\", 1, 3.0)\nEnvironmentSound(3, \"d.wav\", 1, 5.0)\n";

std::unique_ptr<cQVSoundInterface> NewInterface()
{
    SetSndDriverFactory(Silent);
    SetSoundMixerSource(NoMixer);
    auto si = std::make_unique<cQVSoundInterface>();
    si->Init(nullptr);
    si->UseDriver(1, 0, 44100);
    si->RunEnvText(kEnv, strlen(kEnv));
    return si;
}

// The listener walks the corridors of the first row and back.
cVector3 Walk(int frame)
{
    const float t = float(frame % 600) / 600.0f;
    const float x = (t < 0.5f ? t * 2.0f : 2.0f - t * 2.0f) * 70.0f + 2.56f;
    return cVector3(x, 1.0f, 2.56f);
}

struct tScene
{
    std::unique_ptr<cQVSoundInterface> m_si;
    std::vector<int> m_sounds;
    std::vector<cVector3> m_points;
    int m_frame = 0;
    explicit tScene(int count)
    {
        m_si = NewInterface();
        m_si->SetBSP(Level());
        m_si->EnableEnvSound(1);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> coord(0.5f, 73.0f);
        for (int i = 0; i < count; ++i)
        {
            const int s = m_si->NewSound(("Sound\\loop" + std::to_string(i) + ".wav").c_str(), 1, 1, 1, 1);
            const cVector3 p(coord(rng), 1.0f, coord(rng));
            m_si->Set(s, 27, p.x, p.y, p.z);
            m_si->Set(s, 26, 30.0f);
            m_si->Set(s, 1, 1);
            m_si->Set(s, 19, i % 2);
            m_si->Play(s);
            m_sounds.push_back(s);
            m_points.push_back(p);
        }
    }
    void Frame()
    {
        const cVector3 listener = Walk(m_frame++);
        m_si->Set(27, listener.x, listener.y, listener.z);
        m_si->Refresh3d();
    }
    // The line-of-sight tests one refresh makes.
    void Reference()
    {
        const cVector3 listener = Walk(m_frame++);
        int visible = 0;
        for (const cVector3& p : m_points)
            visible += Level()->Point2Point(listener, p, 0);
        benchmark::DoNotOptimize(visible);
    }
};

void BM_Refresh3d(benchmark::State& state)
{
    tScene scene(int(state.range(0)));
    for (auto _ : state)
        scene.Frame();
}
void BM_Refresh3dReference(benchmark::State& state)
{
    tScene scene(int(state.range(0)));
    for (auto _ : state)
        scene.Reference();
}
BENCHMARK(BM_Refresh3d)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Refresh3dReference)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_LoadEnvSounds(benchmark::State& state)
{
    auto si = NewInterface();
    si->SetBSP(Level());
    for (auto _ : state)
        si->LoadEnvSounds();
    state.counters["instances"] = si->InstanceCount();
}
BENCHMARK(BM_LoadEnvSounds)->Unit(benchmark::kMillisecond);

struct tSlots
{
    std::unique_ptr<cQVSoundInterface> m_si;
    std::vector<std::string> m_names;
    tSlots()
    {
        m_si = NewInterface();
        for (int i = 0; i < 511; ++i)
        {
            m_names.push_back("Sound\\Fx\\sound" + std::to_string(i) + ".wav");
            m_si->NewSound(m_names.back().c_str(), 1, 0, 1, 1);
        }
    }
};

void BM_NewSoundShared(benchmark::State& state)
{
    tSlots slots;
    for (auto _ : state)
        benchmark::DoNotOptimize(slots.m_si->NewSound("Sound\\Fx\\sound510.wav", 1, 0, 1, 0));
}
void BM_NewSoundSharedReference(benchmark::State& state)
{
    tSlots slots;
    for (auto _ : state)
    {
        int found = -1;
        for (int i = 0; i < 511 && found < 0; ++i)
            if (strcmp(slots.m_names[size_t(i)].c_str(), "Sound\\Fx\\sound510.wav") == 0)
                found = i;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_NewSoundShared);
BENCHMARK(BM_NewSoundSharedReference);

double Best(const std::function<void()>& run, int count)
{
    double best = 1e30;
    for (int round = 0; round < 5; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i)
            run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best / count;
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (int count : {64, 256})
    {
        tScene scene(count);
        const double refresh = Best([&] { scene.Frame(); }, 600);
        const double reference = Best([&] { scene.Reference(); }, 600);
        printf("Refresh3d, %d sounds: %.1f us, refresh / line-of-sight reference = %.3f\n", count,
               refresh * 1e6, refresh / reference);
    }
    {
        tSlots slots;
        const double ours = Best([&] { slots.m_si->NewSound("Sound\\Fx\\sound510.wav", 1, 0, 1, 0); }, 20000);
        const double plain = Best(
            [&]
            {
                int found = -1;
                for (int i = 0; i < 511 && found < 0; ++i)
                    if (strcmp(slots.m_names[size_t(i)].c_str(), "Sound\\Fx\\sound510.wav") == 0)
                        found = i;
                benchmark::DoNotOptimize(found);
            },
            20000);
        printf("NewSound of a loaded name, 511 slots: %.2f us, ours / strcmp loop = %.3f\n",
               ours * 1e6, ours / plain);
    }
    printf("sizeof(cQVSoundInterface) = %zu bytes\n", sizeof(cQVSoundInterface));
    benchmark::Shutdown();
    return 0;
}
