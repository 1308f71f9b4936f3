// Fuzz target: the zip and pack archive readers, from the directory (end record, central
// directory, Zip64 records, the local-header walk) to the extraction of every entry. Any bytes
// must give a clean result; an entry that opens must hold exactly the size and CRC-32 its
// directory entry declares. The readers take a file, so each input is written to one temporary
// file first.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/file/Crc32.h"
#include "foundation/file/PackArchive.h"
#include "foundation/file/ZipArchive.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
const std::string& InputPath()
{
    static const std::string path = []
    {
        char pattern[] = "/tmp/zr_fuzz_zip_XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0)
            abort();
        close(fd);
        // The archives' complaints are expected here by the thousand; keep them off the terminal.
        AddChannel(LOG_PAK, "PAK");
        OpenChannel(LOG_PAK, 0);
        return std::string(pattern);
    }();
    return path;
}

struct tRemoveAtExit
{
    ~tRemoveAtExit() { unlink(InputPath().c_str()); }
} g_remove;

void Exercise(cZipArchive& archive, const char* path)
{
    if (!archive.SetHome(path))
        return;
    for (int i = 0; i < archive.GetEntryCount(); ++i)
    {
        // The entry a name opens is the first one of that name.
        const tZipEntry* entry =
            static_cast<const tZipEntry*>(archive.FindEntry(tNameKey(archive.GetEntry(i)->m_name)));
        std::unique_ptr<cFile> file(archive.Open(entry->m_name));
        if (!file)
            continue;
        std::string data(size_t(file->GetSize()), '\0');
        if (file->Read(data.data(), int(data.size())) != int(data.size()) ||
            data.size() != entry->m_uncompressedSize ||
            Crc32Update(0, data.data(), data.size()) != entry->m_crc)
            abort();
    }
    const char* found = archive.FindFirst(".");
    while (found)
        found = archive.FindNext();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = InputPath();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    if (size && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);
    const tBackTraceMark mark = MarkBackTrace();
    try
    {
        cZipArchive zip;
        Exercise(zip, path.c_str());
        cKeltoArchive pack;
        Exercise(pack, path.c_str());
    }
    catch (const cBackTraceException&)
    {
        // A failure through the engine's own error path is a clean end.
        ForgetCaughtFailure(mark);
    }
    return 0;
}
