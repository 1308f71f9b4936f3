/*
 * Builds a pack file front to back, without seeking back. AddZipArchive, AddFolder and AddStored
 * all end in AddRaw, which writes a scrambled header, the scrambled name and then the data as
 * given. Create has to come first, since AddRaw needs the open m_file. An error that goes through
 * Fail sets m_failed, which stays set until the next Create and makes Finish delete the file, so a
 * caller may check Finish alone.
 */
#include "foundation/file/PackWriter.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/Crc32.h"
#include "foundation/file/DiskArchive.h"
#include "foundation/file/DiskFile.h"
#include "foundation/file/PackArchive.h"
#include "foundation/file/ZipArchive.h"
#include "platform/Path.h"

#include <cstring>
#include <vector>

namespace
{
// Low byte first whatever the host's byte order; bits above 16 are dropped, which Put32 relies on
// to write its low half.
void Put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}
} // namespace

cPackWriter::cPackWriter() : m_file(nullptr), m_seed(0), m_count(0), m_failed(0) {}

cPackWriter::~cPackWriter()
{
    GUARD("cPackWriter::~cPackWriter");
    if (m_file)
        Finish();
    UNGUARD;
}

// Answers 0 so that callers can return the call itself; format takes the one string argument, and
// a null one prints as empty.
int cPackWriter::Fail(const char* format, const char* argument)
{
    LogPrintf(LOG_PAK, format, argument ? argument : "");
    m_failed = 1;
    return 0;
}

int cPackWriter::Create(const char* path, uint32_t seed)
{
    GUARD("cPackWriter::Create");
    // The previous pack is finished while m_path and m_failed still describe it, as Finish uses
    // both.
    if (m_file)
        Finish();
    m_failed = 0;
    m_count = 0;
    m_seed = seed;
    m_path = path ? path : "";
    m_file = path ? PathOpen(path, "wb") : nullptr;
    if (!m_file)
        return Fail("Cannot create pack file '%s'\n", path);
    return 1;
    UNGUARD;
}

int cPackWriter::AddRaw(const char* name, const tZipEntry& facts, const uint8_t* data)
{
    GUARD("cPackWriter::AddRaw");
    if (!m_file)
        return 0;
    const size_t nameLength = name ? strlen(name) : 0;
    if (nameLength == 0 || nameLength > 0xFFFF)
        return Fail("Pack entry name '%s' is empty or too long\n", name);
    if (facts.m_compressedSize > cZipArchive::kMaxEntrySize ||
        facts.m_uncompressedSize > cZipArchive::kMaxEntrySize)
        return Fail("Pack entry '%s' is larger than an archive entry may be\n", name);

    // Each entry its own key and step, from the seed and its number.
    const uint32_t mix =
        (m_seed ^ 0x9E3779B9u) * 2654435761u + uint32_t(m_count) * 40503u + 0x7F4A7C15u;
    const uint8_t key = uint8_t(mix >> 24);
    const uint8_t step = uint8_t(mix >> 16);

    uint8_t header[cZipArchive::kLocalHeaderSize];
    Put32(header, cZipArchive::kLocalSignature);
    header[4] = key;
    header[5] = step;
    // With bit 3 left set the reader's SeekNext would take the next header's bytes for a
    // descriptor; flags 0x0808 are written as 0x0800.
    Put16(header + 6, facts.m_flags & ~8u); // sizes are in the header: no data descriptor
    Put16(header + 8, facts.m_method);
    Put16(header + 10, facts.m_time);
    Put16(header + 12, facts.m_date);
    Put32(header + 14, facts.m_crc);
    Put32(header + 18, uint32_t(facts.m_compressedSize));
    Put32(header + 22, uint32_t(facts.m_uncompressedSize));
    Put16(header + 26, uint32_t(nameLength));
    Put16(header + 28, 0);
    // Scrambled last, once every field is in place; bytes 4 and 5 stay plain because the reader
    // needs them to undo the rest.
    cKeltoArchive::MangleBytes(header, 4, cKeltoArchive::kSignatureKey,
                               cKeltoArchive::kSignatureStep);
    cKeltoArchive::MangleBytes(header + 6, 24, key, step);
    std::vector<uint8_t> scrambledName(name, name + nameLength);
    cKeltoArchive::MangleBytes(scrambledName.data(), int(nameLength), key, step);

    // An empty entry skips the data write, so data may be null then.
    if (fwrite(header, 1, sizeof header, m_file) != sizeof header ||
        fwrite(scrambledName.data(), 1, nameLength, m_file) != nameLength ||
        (facts.m_compressedSize &&
         fwrite(data, 1, size_t(facts.m_compressedSize), m_file) != size_t(facts.m_compressedSize)))
        return Fail("Cannot write pack file '%s'\n", m_path.c_str());
    // Counted only after a full write; the number also feeds the next entry's key and step.
    ++m_count;
    return 1;
    UNGUARD;
}

int cPackWriter::AddStored(const char* name, const void* data, uint64_t size)
{
    GUARD("cPackWriter::AddStored");
    tZipEntry facts;
    facts.m_method = 0;
    facts.m_version = 10;
    facts.m_compressedSize = size;
    facts.m_uncompressedSize = size;
    facts.m_crc = Crc32Update(0, data, size_t(size));
    return AddRaw(name, facts, static_cast<const uint8_t*>(data));
    UNGUARD;
}

int cPackWriter::AddZipArchive(const char* zipPath)
{
    GUARD("cPackWriter::AddZipArchive");
    cZipArchive zip;
    if (!zip.SetHome(zipPath))
        return Fail("Cannot read zip archive '%s'\n", zipPath);
    for (int i = 0; i < zip.GetEntryCount(); ++i)
    {
        const tZipEntry* entry = static_cast<const tZipEntry*>(zip.GetEntry(i));
        uint64_t size = 0;
        uint8_t* data = zip.ReadRawData(entry, &size);
        if (!data)
            return Fail("Cannot read an entry of '%s'\n", zipPath);
        const int written = AddRaw(entry->m_name, *entry, data);
        // The block is this caller's to free, and goes before the result is looked at, so a failed
        // write does not leak it.
        SFREE(data);
        if (!written)
            return 0;
    }
    return 1;
    UNGUARD;
}

int cPackWriter::AddFolder(const char* folder)
{
    GUARD("cPackWriter::AddFolder");
    cDiskArchive disk(cDiskArchive::MODE_DIRECTORY);
    if (!disk.SetHome(folder) || !disk.GetDiskHome()[0])
        return Fail("Cannot read folder '%s'\n", folder);
    for (int i = 0; i < disk.GetEntryCount(); ++i)
    {
        const tFileEntry* entry = disk.GetEntry(i);
        const std::string path = disk.GetEntryDiskPath(entry);
        cDiskFile file;
        if (!file.OpenDiskPath(path.c_str()))
            return Fail("Cannot read '%s'\n", path.c_str());
        const int64_t size = file.GetSize64();
        // A negative size turns into a huge unsigned one, so this test refuses it too.
        if (uint64_t(size) > cZipArchive::kMaxEntrySize)
            return Fail("'%s' is larger than an archive entry may be\n", path.c_str());
        // The spare byte keeps data() non-null for an empty file.
        std::vector<uint8_t> bytes(size_t(size) + 1);
        if (file.Read(bytes.data(), int(size)) != int(size))
            return Fail("Cannot read '%s'\n", path.c_str());
        if (!AddStored(entry->m_name, bytes.data(), uint64_t(size)))
            return 0;
    }
    return 1;
    UNGUARD;
}

int cPackWriter::Finish()
{
    GUARD("cPackWriter::Finish");
    if (!m_file)
        return 0;
    // Buffered bytes may reach the disk only now, so a full disk can first show here.
    const bool closed = fclose(m_file) == 0;
    // Cleared at once, so the destructor or a second Finish does not close it again; that second
    // call answers 0.
    m_file = nullptr;
    if (!closed)
        m_failed = 1;
    if (m_failed)
    {
        DeleteFileA(m_path.c_str());
        return 0;
    }
    return 1;
    UNGUARD;
}
