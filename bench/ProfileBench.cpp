// Saving and loading a one-game player profile (2,027,628 bytes, the temporary file and the
// rename included), each beside fwrite or fread of the same bytes to or from a file of the same
// folder, one call of each side in turn (BM_ProfileIO/0 save, /1 load; counters "ratio" and
// "ratio_median", in thread CPU time). Field-by-field writing goes through a buffer: the target
// is at most 1.5 each way. The profile loads over the games it already holds, as the menus'
// profile does; the plain read fills a buffer it already holds.
//
// Also the restriction masks of a hosted game, cProfile::GetRestrictions for a game without teams
// and for a team game, each beside a plain loop setting the 256 bits of two masks from 256 allow
// flags, most significant bit first (BM_RestrictionMasks/0 and /1, counters "ratio" and
// "ratio_median"; target: at most 2).
#include "SideBySide.h"
#include "foundation/file/FileManager.h"
#include "menu/Profile.h"
#include "objects/GameData.h"

#include <benchmark/benchmark.h>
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

void BM_ProfileIO(benchmark::State& state)
{
    tProfileBenchFolder& f = Folder();
    if (state.range(0) == 0)
        zrbench::Compare(
            state, 1, 1, [&] { f.Save(); }, [&] { f.Write(); });
    else
    {
        f.Write();
        zrbench::Compare(
            state, 1, 1, [&] { f.Load(); }, [&] { f.Read(); });
    }
}
BENCHMARK(BM_ProfileIO)->Arg(0)->Arg(1)->MinTime(1.0)->Unit(benchmark::kMillisecond);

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

} // namespace

BENCHMARK_MAIN();
