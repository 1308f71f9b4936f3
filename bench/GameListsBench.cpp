// The world lists and the level loader:
//  - GetSoundNameIdx by name over 2,000 listed sounds (the 256-bucket sum hash) against
//    std::unordered_map<std::string, int> over the same names (targets: at least 10 million
//    look-ups a second, at most 3 x the reference's time);
//  - the memory the lists hold for 4,096 models and 2,048 sounds (target: at most 2.5 MiB);
//  - WorldLoadMap of the demo level against a reset in place of the same map (target: the reset
//    at most 1/20 of the full load).
// Each side is timed in thread processor time, alternately in one run; "ratio" is ours / the
// reference's.
#include "CpuClock.h"
#include "foundation/common/Hash.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "game/World.h"
#include "game/WorldLists.h"
#include "world/bsp/BspTree.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
using zrbench::tClock;

// A data home in a temporary folder with empty files of the given names, read by g_fileManager
// while the object lives.
class cHome
{
public:
    explicit cHome(const std::vector<std::string>& files)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zrbench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            abort();
        m_path = pattern;
        for (const std::string& file : files)
        {
            const std::filesystem::path path = std::filesystem::path(m_path) / file;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path).put('\n');
        }
        m_saved = g_fileManager;
        m_manager = std::make_unique<cFileManager>(".zip", 2, ".kelto");
        m_manager->AddHomeDirectory(m_path.c_str());
        g_fileManager = m_manager.get();
    }
    ~cHome()
    {
        g_fileManager = m_saved;
        m_manager.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }

private:
    std::string m_path;
    std::unique_ptr<cFileManager> m_manager;
    cFileManager* m_saved = nullptr;
};

// Sound files as a game's data holds them: folders of weapons, voices, ambience and effects.
std::vector<std::string> SoundFiles(int count)
{
    static const char* const folders[] = {"Sound/Weapons/", "Sound/Voices/Specops/",
                                          "Sound/Voices/Tango/", "Sound/Ambient/", "Sound/FX/"};
    static const char* const stems[] = {"m4_fire", "mp5_reload", "door_open", "step_metal",
                                        "radio",   "explosion",  "glass",     "wind"};
    std::vector<std::string> files;
    char name[128];
    for (int i = 0; int(files.size()) < count; ++i)
    {
        snprintf(name, sizeof name, "%s%s_%03d.wav", folders[i % 5], stems[(i / 5) % 8], i / 40);
        files.push_back(name);
    }
    return files;
}

void BM_SoundNameByName(benchmark::State& state)
{
    cHome home(SoundFiles(2000));
    CreateSoundNameList();
    std::vector<std::string> names;
    std::unordered_map<std::string, int> reference;
    for (int i = 0; i < GetSoundNameCount(); ++i)
    {
        const char* name = nullptr;
        GetSoundNameIdx(i, &name);
        names.push_back(name);
        reference.emplace(name, i);
    }
    double ours = 0, theirs = 0;
    const double cost = zrbench::TimerCost();
    for (auto _ : state)
    {
        double start = tClock::now();
        int sum = 0;
        for (const std::string& name : names)
        {
            int index = 0;
            GetSoundNameIdx(name.c_str(), &index);
            sum += index;
        }
        benchmark::DoNotOptimize(sum);
        ours += tClock::now() - start - cost;
        start = tClock::now();
        for (const std::string& name : names)
            sum += reference.find(name)->second;
        benchmark::DoNotOptimize(sum);
        theirs += tClock::now() - start - cost;
    }
    int longest = 0;
    for (int b = 0; b < g_soundNameList->GetBucketCount(); ++b)
    {
        int length = 0;
        for (const cHashEntry* e = g_soundNameList->GetBucket(b); e; e = e->m_next)
            ++length;
        longest = std::max(longest, length);
    }
    const double lookups = double(state.iterations()) * double(names.size());
    state.counters["names"] = double(names.size());
    state.counters["M_lookups_per_s"] = lookups / ours * 1e-6;
    state.counters["std_M_lookups_per_s"] = lookups / theirs * 1e-6;
    state.counters["ratio"] = ours / theirs;
    state.counters["longest_chain"] = longest;
    DeleteSoundNameList();
}
BENCHMARK(BM_SoundNameByName)->Iterations(2000)->Unit(benchmark::kMillisecond);

void BM_WorldListsMemory(benchmark::State& state)
{
    std::vector<std::string> files = SoundFiles(kMaxSoundFiles);
    char name[128];
    for (int i = 0; i < kMaxWorldModels; ++i)
    {
        snprintf(name, sizeof name, "Objects/Models/Set%02d/model_%04d.model", i / 128, i);
        files.push_back(name);
    }
    cHome home(files);
    double bytes = 0;
    for (auto _ : state)
    {
        SetMemoryStatistics(1);
        const int64_t before = GetMemoryStatistics().m_total;
        BuildWorldModelList();
        CreateSoundNameList();
        const int64_t after = GetMemoryStatistics().m_total;
        SetMemoryStatistics(0);
        // The fixed tables, made once with the program, and what the lists allocate besides.
        bytes = double(sizeof(tWorldModelName) * kMaxWorldModels) +
                double(kMaxSoundFiles * kSoundFileNameSize) + double(after - before);
        DeleteSoundNameList();
    }
    state.counters["models"] = kMaxWorldModels;
    state.counters["sounds"] = kMaxSoundFiles;
    state.counters["MiB"] = bytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_WorldListsMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_WorldLoadMapAgainstReset(benchmark::State& state)
{
    const std::string home = std::string(ZR_DEMO_DATA);
    cFileManager* saved = g_fileManager;
    auto manager = std::make_unique<cFileManager>(".zip", 2, ".kelto");
    manager->AddHomeDirectory(home.c_str());
    g_fileManager = manager.get();
    double full = 0, reset = 0;
    const double cost = zrbench::TimerCost();
    for (auto _ : state)
    {
        WorldAllowMapReset(0);
        double start = tClock::now();
        WorldUnLoadMap();
        if (!WorldLoadMap("demo"))
        {
            state.SkipWithError("the demo level could not be loaded");
            break;
        }
        full += tClock::now() - start - cost;
        WorldAllowMapReset(1);
        start = tClock::now();
        WorldLoadMap("demo");
        reset += tClock::now() - start - cost;
    }
    WorldUnLoadMap();
    WorldAllowMapReset(0);
    g_fileManager = saved;
    const double n = double(state.iterations());
    state.counters["full_ms"] = full / n * 1e3;
    state.counters["reset_ms"] = reset / n * 1e3;
    state.counters["ratio"] = reset / full;
}
BENCHMARK(BM_WorldLoadMapAgainstReset)->Iterations(20)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
