// The file manager's look-ups side by side with the brute-force way (a case-insensitive scan of
// every directory entry, then the open by path), on built data:
// - a miss: a name no archive has, over one home with 50 zip archives of 2,000 entries each
//   (target: at most 20 microseconds);
// - a hit: a loose file in a 20,000-file folder tree, opened and closed (target: at most 5
//   microseconds);
// - the walk of that folder tree when its home is added (target: at most 100 ms);
// - a level load: 2,000 deflated entries of 50 KiB opened through the manager, against zlib
//   reading and inflating the same entries (target: at most 0.5 seconds);
// - 1 MB of text lines through a loose file's ReadStr, against fgets (target: under 10 ms).
// The "file not found" line is part of a miss; the log channel is switched off so that the
// terminal's speed is not measured.
#include "foundation/debug/Log.h"
#include "foundation/file/Crc32.h"
#include "foundation/file/DiskArchive.h"
#include "foundation/file/DiskFile.h"
#include "foundation/file/FileManager.h"
#include "platform/Crt.h"
#include "platform/Path.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;

namespace
{
// Changing one of these counts also calls for new labels in main's table, which spells them out:
// 50 x 2000 gives the 100,000 names the miss scan compares, and 20 x 1000 gives the 20,000 loose
// files.
constexpr int kArchives = 50;
constexpr int kEntriesPerArchive = 2000;
constexpr int kFolders = 20;
constexpr int kFilesPerFolder = 1000;
constexpr int kLevelEntries = 2000;
constexpr size_t kLevelEntrySize = 50 * 1024;

// Appends the low 16 bits, low byte first, and drops the rest; Put32 relies on that when it passes
// v unmasked. The value 0x04034B50 comes out as the bytes 50 4B 03 04.
void Put16(std::string& s, uint32_t v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v)
{
    Put16(s, v);
    Put16(s, v >> 16);
}

std::string RawDeflate(const std::string& data)
{
    z_stream z = {};
    // Negative window bits make zlib write bare deflate data without its own header and checksum,
    // which is the form a zip entry holds. LevelLoadReference must inflate with the same -15.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // Asked for after the init, so the bound fits these settings and the single Z_FINISH call
    // below has room for the whole result.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // The buffer was sized for the worst case; this cuts it to the bytes really written, since
    // BuildZip takes the string's size as the entry's compressed size.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct tZipItem
{
    std::string m_name;
    std::string m_plain;
    // True to compress the entry, false to store m_plain as it is.
    bool m_deflate;
};

// A zip archive with a central directory; entries stored or deflated.
std::string BuildZip(const std::vector<tZipItem>& items,
                     std::vector<std::pair<uint32_t, std::string>>* raw = nullptr)
{
    // Local headers and data go straight into out, while the central directory grows alongside in
    // cd and is appended once the last entry is written.
    std::string out, cd;
    for (const tZipItem& item : items)
    {
        const std::string data = item.m_deflate ? RawDeflate(item.m_plain) : item.m_plain;
        // Taken over the plain bytes even for a deflated entry, because a zip checksum covers the
        // uncompressed data.
        const uint32_t crc = Crc32Update(0, item.m_plain.data(), item.m_plain.size());
        // Read before the entry's local header is appended, so it is the position of that header
        // and not of the data.
        const uint32_t offset = uint32_t(out.size());
        // Both headers are written by one pass each over the same code, so the sizes, the method
        // and the checksum cannot differ between them.
        for (std::string* s : {&out, &cd})
        {
            const bool central = s == &cd;
            Put32(*s, central ? 0x02014B50 : 0x04034B50);
            if (central)
                Put16(*s, 20);
            Put16(*s, 20);
            Put16(*s, 0);
            Put16(*s, item.m_deflate ? 8 : 0);
            Put32(*s, 0);
            Put32(*s, crc);
            Put32(*s, uint32_t(data.size()));
            Put32(*s, uint32_t(item.m_plain.size()));
            Put16(*s, uint32_t(item.m_name.size()));
            Put16(*s, 0);
            if (central)
            {
                Put32(*s, 0);
                Put32(*s, 0);
                Put32(*s, 0);
                Put32(*s, offset);
            }
            *s += item.m_name;
        }
        // At this point out ends with the entry's local header and name, so its size is where the
        // data will begin. LevelLoadReference seeks straight there without parsing the archive,
        // which is why this must come before the data is appended.
        if (raw)
            raw->push_back({uint32_t(out.size()), data});
        out += data;
    }
    // Must be read before cd is appended: the end record needs the place where the directory
    // starts.
    const uint32_t cdOffset = uint32_t(out.size());
    out += cd;
    Put32(out, 0x06054B50);
    Put32(out, 0);
    // The count appears twice, for this disk and for the whole archive. Each field has 16 bits, so
    // an archive built here can hold at most 65,535 entries; the largest lists used have 2,000.
    Put16(out, uint32_t(items.size()));
    Put16(out, uint32_t(items.size()));
    Put32(out, uint32_t(cd.size()));
    Put32(out, cdOffset);
    Put16(out, 0);
    return out;
}

// Creates missing parent folders first, so callers can name a path in a home that does not exist
// yet. A file that cannot be opened ends the program, as the benchmarks mean nothing without their
// data.
void WriteFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Builds exactly size bytes of words and line breaks. The same seed gives the same bytes on each
// run, so timings of different runs are over equal data.
std::string TextLike(size_t size, uint32_t seed)
{
    static const char* const kWords[] = {"weapon", "level", "texture", "sound", "door",
                                         "light",  "12",    "-3.5",    "team"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size)
    {
        s += kWords[rng() % 9];
        // One word in nine, on average, ends its line, which keeps lines far shorter than the
        // 256-byte buffers of the ReadStr benchmarks.
        s += rng() % 9 == 0 ? "\r\n" : " ";
    }
    // The loop stops at or past the wanted size; cutting the surplus may split the last word, but
    // LevelLoadOurs compares entry sizes with kLevelEntrySize exactly.
    s.resize(size);
    return s;
}

// Everything the benchmarks need, built once.
struct tWorld
{
    // Temporary folder that holds all the built data; the destructor deletes it.
    std::string m_root;
    // Each benchmark group has a manager with a single home of its own, so the archives of one
    // group do not weigh on the look-ups of another.
    std::unique_ptr<cFileManager> m_missManager;
    std::unique_ptr<cFileManager> m_hitManager;
    std::unique_ptr<cFileManager> m_levelManager;
    std::vector<std::string> m_missNames; // every entry name of the 50 archives, for the scan
    std::vector<std::string> m_hitNames;  // every relative name of the folder tree
    // Shared by the hit and the walk benchmarks, so no other file may be added under it: the walks
    // check for exactly 20,000 files.
    std::string m_hitHome;
    std::string m_levelZip;
    // For each level entry, the offset of its data in the zip and the compressed bytes. The
    // reference uses only their size, and reads the data itself from the file.
    std::vector<std::pair<uint32_t, std::string>> m_levelRaw;
    std::vector<std::string> m_levelNames;
    std::string m_textFile;

    tWorld()
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zr_fmbench_XXXXXX";
        if (!mkdtemp(pattern))
            abort();
        m_root = pattern;
        OpenChannel(LOG_PAK, 0);
        OpenChannel(LOG_APP, 0);

        const std::string missHome = m_root + "/miss";
        for (int a = 0; a < kArchives; ++a)
        {
            std::vector<tZipItem> items;
            for (int e = 0; e < kEntriesPerArchive; ++e)
            {
                // The looked-up name, Textures/Set7/nothing.tga, shares its folder with the
                // entries of archive 7, so the folder alone cannot settle the miss.
                std::string name =
                    "Textures/Set" + std::to_string(a) + "/tex" + std::to_string(e) + ".tga";
                items.push_back({name, "x", false});
                m_missNames.push_back(name);
            }
            char file[32];
            snprintf(file, sizeof file, "/pak%02d.zip", a);
            WriteFile(missHome + file, BuildZip(items));
        }
        m_missManager = std::make_unique<cFileManager>(".zip", 2, ".kelto");
        m_missManager->AddHomeDirectory(missHome.c_str());

        m_hitHome = m_root + "/hit";
        for (int f = 0; f < kFolders; ++f)
        {
            const std::string folder = m_hitHome + "/Folder" + std::to_string(f);
            // fopen does not create folders, so each one has to exist before its files are
            // written.
            fs::create_directories(folder);
            for (int i = 0; i < kFilesPerFolder; ++i)
            {
                const std::string name =
                    "Folder" + std::to_string(f) + "/File" + std::to_string(i) + ".dat";
                FILE* out = fopen((m_hitHome + "/" + name).c_str(), "wb");
                fputs("data", out);
                fclose(out);
                m_hitNames.push_back(name);
            }
        }
        m_hitManager = std::make_unique<cFileManager>(".zip", 2, ".kelto");
        m_hitManager->AddHomeDirectory(m_hitHome.c_str());

        std::vector<tZipItem> level;
        for (int e = 0; e < kLevelEntries; ++e)
        {
            const std::string name = "Models/model" + std::to_string(e) + ".mdl";
            // Seeding with the entry's index gives each entry its own text and so its own
            // compressed size.
            level.push_back({name, TextLike(kLevelEntrySize, uint32_t(e)), true});
            m_levelNames.push_back(name);
        }
        m_levelZip = m_root + "/level/level.zip";
        WriteFile(m_levelZip, BuildZip(level, &m_levelRaw));
        m_levelManager = std::make_unique<cFileManager>(".zip", 2, ".kelto");
        m_levelManager->AddHomeDirectory((m_root + "/level").c_str());

        m_textFile = m_root + "/text.txt";
        WriteFile(m_textFile, TextLike(1 << 20, 99));
    }

    ~tWorld()
    {
        // Members are destroyed only after this body has run, so the managers are released by hand
        // to be gone before their files are deleted.
        m_missManager.reset();
        m_hitManager.reset();
        m_levelManager.reset();
        // The overload with an error code reports a failed delete instead of throwing, and an
        // exception leaving a destructor would end the program.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
};

tWorld& World()
{
    // Built on the first call and shared from then on. main makes that call before any benchmark
    // runs, which keeps the building out of the timings.
    static tWorld world;
    return world;
}

// Nothing is deleted here, because the name is in no archive and there is no file to hand back.
void OpenMissOurs(benchmark::State& state)
{
    cFileManager& manager = *World().m_missManager;
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.Open("Textures/Set7/nothing.tga"));
}

void OpenMissReference(benchmark::State& state)
{
    const auto& names = World().m_missNames;
    for (auto _ : state)
    {
        const char* found = nullptr;
        // With no match the loop passes over all 100,000 names, so every iteration costs the full
        // scan.
        for (const std::string& name : names)
            if (_stricmp(name.c_str(), "Textures/Set7/nothing.tga") == 0)
            {
                found = name.c_str();
                break;
            }
        benchmark::DoNotOptimize(found);
    }
}

void OpenHitOurs(benchmark::State& state)
{
    cFileManager& manager = *World().m_hitManager;
    int i = 0;
    for (auto _ : state)
    {
        char name[64];
        // Upper case and a backslash make the manager match a spelling that differs from the disk:
        // i = 1 asks for FOLDER7\FILE131.DAT, stored as Folder7/File131.dat. The two steps spread
        // the requests over folders and files, and the sequence repeats after 1,000 names.
        snprintf(name, sizeof name, "FOLDER%d\\FILE%d.DAT", (i * 7) % kFolders,
                 (i * 131) % kFilesPerFolder);
        ++i;
        cFile* file = manager.Open(name);
        if (!file)
            state.SkipWithError("not found");
        delete file;
    }
}

void OpenHitReference(benchmark::State& state)
{
    const auto& names = World().m_hitNames;
    const std::string& home = World().m_hitHome;
    int i = 0;
    for (auto _ : state)
    {
        char name[64];
        // Same sequence as OpenHitOurs, so both open the same files. The slash is a forward one
        // here because _stricmp ignores case only and m_hitNames holds forward slashes.
        snprintf(name, sizeof name, "FOLDER%d/FILE%d.DAT", (i * 7) % kFolders,
                 (i * 131) % kFilesPerFolder);
        ++i;
        const std::string* found = nullptr;
        // The cost depends on the position in the list: Folder7/File131.dat is found after 7,132
        // comparisons.
        for (const std::string& n : names)
            if (_stricmp(n.c_str(), name) == 0)
            {
                found = &n;
                break;
            }
        FILE* f = found ? PathOpen((home + "\\" + *found).c_str(), "rb") : nullptr;
        if (!f)
            state.SkipWithError("not found");
        else
            fclose(f);
    }
}

// The walk that builds a home's directory, against a plain recursive listing.
void WalkOurs(benchmark::State& state)
{
    const std::string& home = World().m_hitHome;
    for (auto _ : state)
    {
        // A new archive for each iteration, so no walk can profit from the one before; making and
        // destroying it is part of the time.
        cDiskArchive archive(cDiskArchive::MODE_DIRECTORY);
        archive.SetHome(home.c_str());
        // Only files may count: the 20 folders would bring the total to 20,020 and fail the check.
        if (archive.GetEntryCount() != kFolders * kFilesPerFolder)
            state.SkipWithError("bad walk");
    }
}

void WalkReference(benchmark::State& state)
{
    const std::string& home = World().m_hitHome;
    for (auto _ : state)
    {
        std::vector<std::string> names;
        // The iterator also yields the 20 folders, which the test below leaves out. The paths are
        // stored so that the reference pays for keeping names too.
        for (const auto& entry : fs::recursive_directory_iterator(home))
            if (entry.is_regular_file())
                names.push_back(entry.path().string());
        if (names.size() != size_t(kFolders * kFilesPerFolder))
            state.SkipWithError("bad walk");
    }
}

void LevelLoadOurs(benchmark::State& state)
{
    cFileManager& manager = *World().m_levelManager;
    const auto& names = World().m_levelNames;
    for (auto _ : state)
        for (const std::string& name : names)
        {
            cFile* file = manager.Open(name.c_str());
            // The null test comes first, so GetSize is never called on a missing file. The size
            // must be the inflated one, 51,200 bytes.
            if (!file || file->GetSize() != int(kLevelEntrySize))
                state.SkipWithError("bad entry");
            delete file;
        }
}

void LevelLoadReference(benchmark::State& state)
{
    const tWorld& world = World();
    std::vector<unsigned char> in, out(kLevelEntrySize);
    for (auto _ : state)
        for (const auto& [offset, raw] : world.m_levelRaw)
        {
            // Opened anew for each entry, so one iteration includes 2,000 opens and closes of the
            // archive.
            FILE* f = fopen(world.m_levelZip.c_str(), "rb");
            in.resize(raw.size());
            fseek(f, long(offset), SEEK_SET);
            if (fread(in.data(), 1, in.size(), f) != in.size())
                state.SkipWithError("short read");
            fclose(f);
            z_stream z = {};
            inflateInit2(&z, -15);
            z.next_in = in.data();
            z.avail_in = uInt(in.size());
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            inflate(&z, Z_FINISH);
            // The output buffer is exactly one plain entry long, so any other total means the data
            // did not inflate completely.
            if (z.total_out != kLevelEntrySize)
                state.SkipWithError("bad entry");
            inflateEnd(&z);
        }
}

void ReadStrOurs(benchmark::State& state)
{
    char line[256];
    for (auto _ : state)
    {
        // Opening and closing the file are inside the timed loop, as they are in the fgets
        // version.
        cDiskFile file;
        file.Open(World().m_textFile.c_str(), -1);
        int lines = 0;
        while (!file.Eof())
        {
            file.ReadStr(line, 255);
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
}

void ReadStrReference(benchmark::State& state)
{
    char line[256];
    for (auto _ : state)
    {
        FILE* f = fopen(World().m_textFile.c_str(), "rb");
        int lines = 0;
        // fgets takes at most 255 characters and a terminator into this buffer, the same figure
        // that ReadStrOurs passes.
        while (fgets(line, sizeof line, f))
            ++lines;
        fclose(f);
        benchmark::DoNotOptimize(lines);
    }
}

// Collects each benchmark's time per iteration for the ratio table.
class cTimeReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // The adjusted time is in the benchmark's own unit, so dividing by the unit's multiplier
        // gives seconds: 12 microseconds become 12 / 1e6. A run that failed is left out, and main
        // then finds no time for it.
        for (const Run& run : runs)
            if (run.iterations > 0 && !run.error_occurred)
                m_seconds[run.benchmark_name()] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    std::map<std::string, double> m_seconds;
};
} // namespace

int main(int argc, char** argv)
{
    // Comes before World(), whose constructor switches two of the log channels off.
    RegisterDebugChannels();
    benchmark::Initialize(&argc, argv);
    World();
    // The names are also the keys by which the table below finds the times; a name changed here
    // must be changed in rows too.
    benchmark::RegisterBenchmark("Open/miss/ours", OpenMissOurs)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Open/miss/scan", OpenMissReference)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Open/hit/ours", OpenHitOurs)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Open/hit/scan", OpenHitReference)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Walk/ours", WalkOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Walk/iterator", WalkReference)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LevelLoad/ours", LevelLoadOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LevelLoad/zlib", LevelLoadReference)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadStr1MB/ours", ReadStrOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadStr1MB/fgets", ReadStrReference)
        ->Unit(benchmark::kMillisecond);
    cTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    struct tRow
    {
        const char* m_what;
        const char* m_ours;
        const char* m_reference;
        double m_target; // seconds
    };
    const tRow rows[] = {
        {"miss, 50 x 2000", "Open/miss/ours", "Open/miss/scan", 20e-6},
        {"hit, 20000 files", "Open/hit/ours", "Open/hit/scan", 5e-6},
        {"home walk, 20000 files", "Walk/ours", "Walk/iterator", 0.1},
        {"level load 2000 x 50K", "LevelLoad/ours", "LevelLoad/zlib", 0.5},
        {"ReadStr 1 MB", "ReadStr1MB/ours", "ReadStr1MB/fgets", 10e-3},
    };
    printf("\n%-22s %14s %14s %10s %14s %8s\n", "", "ours", "reference", "ratio", "target", "");
    for (const tRow& row : rows)
    {
        // Gives 0.0 for a benchmark that has no time, for instance because a filter on the command
        // line left it out.
        auto get = [&](const char* name)
        {
            auto it = reporter.m_seconds.find(name);
            return it == reporter.m_seconds.end() ? 0.0 : it->second;
        };
        const double ours = get(row.m_ours), reference = get(row.m_reference);
        // Neither side ran, so there is nothing to print for this row.
        if (ours == 0.0 && reference == 0.0)
            continue;
        // Seconds are printed as microseconds, so the walk's target of 0.1 appears as 100000.000
        // us. The test for ours > 0 keeps a benchmark without a time from counting as met, since 0
        // is below any target.
        printf("%-22s %12.3f us %12.3f us %10.4fx %12.3f us %8s\n", row.m_what, ours * 1e6,
               reference * 1e6, reference > 0 ? ours / reference : 0.0, row.m_target * 1e6,
               ours > 0 && ours <= row.m_target ? "met" : "MISSED");
    }
    benchmark::Shutdown();
    return 0;
}
