// The game's sound interface on the "No sound" driver, so that only the interface is measured:
// - Refresh3d with 64 and 256 playing 3D loops at random points of a 10 x 10 grid level (half
//   of them culled by distance, beside the level's own placed sounds of the rooms walked
//   through) while the listener walks a corridor on a 16 ms clock, beside a loop making the
//   line-of-sight test for every sound the refresh treats in each frame, listener and sound
//   pairs recorded from the same walk (ratio, target at most 1.5; at most 0.25 ms a refresh at
//   64 sounds). The refresh keeps line-of-sight answers across small listener steps, so it makes
//   fewer tests than the reference; the tests it made a frame are printed beside;
// - LoadEnvSounds with 512 placements (target at most 5 ms);
// - NewSound of a name already loaded with 511 used slots, beside the same scan written as a
//   plain strcmp loop (target at most 5 us and 1.2x);
// and prints sizeof(cQVSoundInterface) (target under 64 KB).
#include "LevelBuilder.h"
#include "foundation/debug/Memory.h"
#include "platform/Time.h"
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

// The demo's grid with 512 placements (five in each room and a few more), or with two in each
// room, which leaves slots for 256 more sounds.
cBspTree* Level(int perRoom = 6)
{
    static cBspTree* trees[7] = {};
    cBspTree*& tree = trees[perRoom];
    if (tree)
        return tree;
    std::string text = "grid 10\nno light\nno models\nno map\n";
    int placed = 0;
    for (int j = 0; j < 10 && placed < 512; ++j)
        for (int i = 0; i < 10; ++i)
            for (int k = 0; k < perRoom && placed < 512; ++k, ++placed)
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

uint32_t g_ticks = 0;
uint32_t BenchTicks()
{
    return g_ticks;
}

constexpr int kWalkFrames = 600;

struct tScene
{
    std::unique_ptr<cQVSoundInterface> m_si;
    std::vector<int> m_sounds;
    int m_frame = 0;
    // For each frame of the walk: the sound positions the refresh treated (the line-of-sight
    // tests the refresh would make without kept answers).
    std::vector<std::vector<cVector3>> m_tests;
    explicit tScene(int count)
    {
        SetTickSource(BenchTicks);
        m_si = NewInterface();
        m_si->SetBSP(Level(2));
        m_si->EnableEnvSound(1);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> coord(0.5f, 73.0f);
        for (int i = 0; i < count; ++i)
        {
            const int s = m_si->NewSound(("Sound\\loop" + std::to_string(i) + ".wav").c_str(), 1, 1, 1, 1);
            if (s < 0)
            {
                fprintf(stderr, "no slot for sound %d\n", i);
                abort();
            }
            const cVector3 p(coord(rng), 1.0f, coord(rng));
            m_si->Set(s, 27, p.x, p.y, p.z);
            m_si->Set(s, 26, 30.0f);
            m_si->Set(s, 1, 1);
            m_si->Set(s, 19, i % 2);
            m_si->Play(s);
            m_sounds.push_back(s);
        }
        // One walk recorded; the refresh's state repeats with the walk from then on.
        for (int f = 0; f < kWalkFrames; ++f)
        {
            std::vector<cVector3> tested;
            for (int i = 0; i < cSoundInterface::kMaxSlots; ++i)
            {
                const tSoundSlot* s = m_si->Slot(i);
                if (s && !s->m_paused && (s->m_playing || (s->m_flags & SLOT_START_PENDING)) &&
                    s->m_is3D && !s->m_headRelative)
                    tested.push_back(s->m_position);
            }
            m_tests.push_back(std::move(tested));
            Frame();
        }
    }
    ~tScene() { SetTickSource(nullptr); }
    void Frame()
    {
        const cVector3 listener = Walk(m_frame++);
        g_ticks += 16;
        m_si->Set(27, listener.x, listener.y, listener.z);
        m_si->Refresh3d();
    }
    void Reference()
    {
        const cVector3 listener = Walk(m_frame);
        const std::vector<cVector3>& tested = m_tests[size_t(m_frame++ % kWalkFrames)];
        int visible = 0;
        for (const cVector3& p : tested)
            visible += Level(2)->Point2Point(listener, p, 0);
        benchmark::DoNotOptimize(visible);
    }
    double TestsPerFrame() const
    {
        size_t total = 0;
        for (const auto& frame : m_tests)
            total += frame.size();
        return double(total) / kWalkFrames;
    }
};

uint64_t LineOfSightCount()
{
    return uint64_t(Level(2)->m_queryCounters[GetBspQueryCategory()][BSP_COUNT_POINT_TO_POINT]);
}

void BM_Refresh3d(benchmark::State& state)
{
    tScene scene(int(state.range(0)));
    const uint64_t before = LineOfSightCount();
    for (auto _ : state)
        scene.Frame();
    state.counters["tests"] = double(LineOfSightCount() - before) / double(state.iterations());
    state.counters["treated"] = scene.TestsPerFrame();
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
        const uint64_t before = LineOfSightCount();
        const double refresh = Best([&] { scene.Frame(); }, kWalkFrames);
        const double tests = double(LineOfSightCount() - before) / (5.0 * kWalkFrames);
        const double reference = Best([&] { scene.Reference(); }, kWalkFrames);
        printf("Refresh3d, %d sounds: %.1f us, refresh / line-of-sight reference = %.3f "
               "(%.1f sounds treated a frame, %.1f line-of-sight tests made)\n",
               count, refresh * 1e6, refresh / reference, scene.TestsPerFrame(), tests);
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
