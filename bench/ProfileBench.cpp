// Saving and loading a one-game player profile (2,027,628 bytes, the temporary file and the
// rename included), beside fwrite and fread of the same bytes to a file of the same folder, with
// the two ratios (ours / plain). Field-by-field writing goes through a buffer: the target is at
// most 1.5 each way.
#include "foundation/file/FileManager.h"
#include "menu/Profile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
            best,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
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
