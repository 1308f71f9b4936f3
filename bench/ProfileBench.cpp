// Saving and loading a one-game player profile (2,027,628 bytes, the temporary file and the
// rename included), beside fwrite and fread of the same bytes to a file of the same folder, with
// the two ratios (ours / plain). Field-by-field writing goes through a buffer: the target is at
// most 1.5 each way.
//
// Also the restriction masks of a hosted game, cProfile::GetRestrictions for a game without teams
// and for a team game, each beside a plain loop setting the 256 bits of two masks from 256 allow
// flags, most significant bit first (BM_RestrictionMasks/0 and /1, counters "ratio" and
// "ratio_median"; target: at most 2).
#include "SideBySide.h"
#include "foundation/file/FileManager.h"
#include "game/GameData.h"
#include "menu/Profile.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{
// A save folder of its own under the temporary folder, with a one-game profile in it.
struct tProfileBenchFolder
{
    tProfileBenchFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zrprofilebench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            abort();
        m_folder = pattern;
        g_fileManager = new cFileManager(".zip", 2, ".kelto");
        g_fileManager->AddHomeDirectory(m_folder.c_str());
        g_fileManager->SetUserFolder((m_folder + "/user").c_str());
        m_save = m_folder + "/user/Save/";
        std::filesystem::create_directories(m_save);
        m_profile.CreateNewProfile("Tamsin Vale");
        m_profile.CreateNewGame("Training Yard");
        if (m_profile.Save("save1.profile") != 1)
            abort();
        FILE* f = fopen((m_save + "save1.profile").c_str(), "rb");
        m_bytes.resize(size_t(kProfileEmptyFileSize + kProfileGameFileSize));
        if (!f || fread(m_bytes.data(), 1, m_bytes.size(), f) != m_bytes.size())
            abort();
        fclose(f);
    }
    ~tProfileBenchFolder()
    {
        delete g_fileManager;
        g_fileManager = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    void Save() { benchmark::DoNotOptimize(m_profile.Save("save1.profile")); }
    void Load() { benchmark::DoNotOptimize(m_profile.Load("save1.profile")); }
    void Write()
    {
        FILE* f = fopen((m_save + "plain.bin").c_str(), "wb");
        benchmark::DoNotOptimize(fwrite(m_bytes.data(), 1, m_bytes.size(), f));
        fclose(f);
    }
    void Read()
    {
        FILE* f = fopen((m_save + "plain.bin").c_str(), "rb");
        benchmark::DoNotOptimize(fread(m_bytes.data(), 1, m_bytes.size(), f));
        fclose(f);
    }

    std::string m_folder;
    std::string m_save;
    cProfile m_profile;
    std::vector<uint8_t> m_bytes;
};

tProfileBenchFolder& Folder()
{
    static tProfileBenchFolder folder;
    return folder;
}

void BM_ProfileSave(benchmark::State& state)
{
    for (auto _ : state)
        Folder().Save();
}
BENCHMARK(BM_ProfileSave)->Unit(benchmark::kMillisecond);

void BM_PlainWrite(benchmark::State& state)
{
    for (auto _ : state)
        Folder().Write();
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

void BM_ProfileLoad(benchmark::State& state)
{
    for (auto _ : state)
        Folder().Load();
}
BENCHMARK(BM_ProfileLoad)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state)
{
    Folder().Write();
    for (auto _ : state)
        Folder().Read();
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

// 128 characters that are all multiplayer models, and a profile whose 128 kit and 128 model rows
// (one per character) allow at random; the same allow flags laid out plainly for the reference.
struct tRestrictionWorld
{
    tRestrictionWorld()
    {
        std::string script;
        for (int i = 0; i < kProfileRestrictions; ++i)
            script += "DefineCharacter() Set(\"id\", \"" + std::to_string(i + 1) +
                      "\") Set(\"name\", \"Trooper " + std::to_string(i) +
                      "\") Set(\"modeltype\", \"2\") Set(\"team\", \"" + std::to_string(i % 2) +
                      "\")\n";
        if (m_data.LoadText(script.c_str(), script.size(), "bench") != 1 ||
            m_data.GetCharacterCount() != kProfileRestrictions)
            abort();
        g_gameData = &m_data;
        std::mt19937 random(63);
        tProfileMultiplayer& m = m_profile.multiplayer;
        for (int n = 0; n < kProfileRestrictions; ++n)
        {
            m.kitRestrictions[n] = {0, int32_t(random() % 2), int32_t(random() % 2),
                                    int32_t(random() % 2)};
            m.modelRestrictions[n] = {0, n, int32_t(random() % 2), int32_t(random() % 2),
                                      int32_t(random() % 2)};
        }
        m.modelCount = kProfileRestrictions;
        for (int n = 0; n < kProfileRestrictions; ++n)
        {
            m_allowed[0][n] = uint8_t(m.kitRestrictions[n].allowed);
            m_allowed[0][n + 128] = uint8_t(m.modelRestrictions[n].allowed);
            m_allowed[1][n] = uint8_t(m.kitRestrictions[n].allowedTeam0);
            m_allowed[1][n + 128] = uint8_t(m.kitRestrictions[n].allowedTeam1);
        }
    }
    ~tRestrictionWorld() { g_gameData = nullptr; }

    cGameData m_data;
    cProfile m_profile;
    uint8_t m_allowed[2][256] = {};
};

// Two 128-bit masks from 256 flags, most significant bit first.
void PlainMasks(const uint8_t* allowed, uint32_t* out)
{
    uint32_t masks[8] = {};
    for (int n = 0; n < 256; ++n)
        if (allowed[n])
            masks[n / 32] |= 1u << (31 - n % 32);
    memcpy(out, masks, sizeof masks);
}

void BM_RestrictionMasks(benchmark::State& state)
{
    const int teamGame = int(state.range(0));
    tRestrictionWorld world;
    tRestrictions ours = {};
    uint32_t plain[8] = {};
    zrbench::Compare(
        state, 256, 256,
        [&]
        {
            world.m_profile.GetRestrictions(teamGame, &ours);
            benchmark::DoNotOptimize(ours);
            benchmark::ClobberMemory();
        },
        [&]
        {
            PlainMasks(world.m_allowed[teamGame], plain);
            benchmark::DoNotOptimize(plain);
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_RestrictionMasks)->Arg(0)->Arg(1)->MinTime(0.5);

// Best of seven rounds of twenty calls.
template <class F> double BestSeconds(F run)
{
    double best = 1e9;
    for (int round = 0; round < 7; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i)
            run();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    tProfileBenchFolder& f = Folder();
    const double save = BestSeconds([&] { f.Save(); });
    const double write = BestSeconds([&] { f.Write(); });
    const double load = BestSeconds([&] { f.Load(); });
    const double read = BestSeconds([&] { f.Read(); });
    printf("Profile of one game: Save / fwrite = %.3f, Load / fread = %.3f\n", save / write,
           load / read);
    benchmark::Shutdown();
    return 0;
}
