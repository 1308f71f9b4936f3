// packwrite: makes the game's pack files (".kelto").
//
//     packwrite [-s seed] output.kelto input...
//
// Each input is a zip archive (every entry is copied with its compressed data as it is) or a
// folder (every file below it is stored under its relative name). The seed (default 1) picks
// the entries' scrambling keys; the same inputs and seed always give the same file. Exits 0 on
// success, 1 on any failure (the output is then removed), 2 on a usage error.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/file/PackWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace
{
int Usage()
{
    fprintf(stderr, "usage: packwrite [-s seed] output.kelto input.zip|folder...\n");
    return 2;
}

bool IsFolder(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

int main(int argc, char** argv)
{
    RegisterDebugChannels();
    int at = 1;
    unsigned long seed = 1;
    if (at + 1 < argc && strcmp(argv[at], "-s") == 0)
    {
        char* end = nullptr;
        seed = strtoul(argv[at + 1], &end, 0);
        if (!end || *end)
            return Usage();
        at += 2;
    }
    if (argc - at < 2)
        return Usage();
    const char* output = argv[at++];
    try
    {
        cPackWriter writer;
        if (!writer.Create(output, uint32_t(seed)))
            return 1;
        bool ok = true;
        for (; at < argc && ok; ++at)
            ok = IsFolder(argv[at]) ? writer.AddFolder(argv[at]) : writer.AddZipArchive(argv[at]);
        const int entries = writer.GetEntryCount();
        if (!writer.Finish() || !ok)
        {
            fprintf(stderr, "packwrite: %s not written\n", output);
            return 1;
        }
        printf("packwrite: %s: %d entries\n", output, entries);
        return 0;
    }
    catch (const cBackTraceException&)
    {
        fprintf(stderr, "packwrite: failed\n");
        return 1;
    }
}
