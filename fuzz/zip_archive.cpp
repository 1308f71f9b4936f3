// Fuzz target: the zip and pack archive readers, from the directory (end record, central
// directory, Zip64 records, the local-header walk) to the extraction of every entry. Any bytes
// must give a clean result; an entry that opens must hold exactly the size and CRC-32 its
// directory entry declares. The readers take a file, so each input is written to a temporary
// file first, removed after the run.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/file/Crc32.h"
#include "foundation/file/PackArchive.h"
#include "foundation/file/ZipArchive.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
// The input as a file of its own, removed again when the object goes: nothing is left behind,
// whichever way the run ends (a harness-wide file removed at exit would stay after a crash).
class cInputFile
{
public:
    cInputFile(const uint8_t* data, size_t size)
        : m_path((std::filesystem::temp_directory_path() / "zr_fuzz_zip_XXXXXX").string())
    {
        const int fd = mkstemp(m_path.data());
        if (fd < 0)
            abort();
        const bool written = size == 0 || write(fd, data, size) == ssize_t(size);
        close(fd);
        if (!written)
        {
            unlink(m_path.c_str());
            abort();
        }
    }
    ~cInputFile() { unlink(m_path.c_str()); }
    cInputFile(const cInputFile&) = delete;
    cInputFile& operator=(const cInputFile&) = delete;
    const char* Path() const { return m_path.c_str(); }

private:
    std::string m_path;
};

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
    const cInputFile input(data, size);
    const tBackTraceMark mark = MarkBackTrace();
    try
    {
        cZipArchive zip;
        Exercise(zip, input.Path());
        cKeltoArchive pack;
        Exercise(pack, input.Path());
    }
    catch (const cBackTraceException&)
    {
        // A failure through the engine's own error path is a clean end.
        ForgetCaughtFailure(mark);
    }
    return 0;
}
