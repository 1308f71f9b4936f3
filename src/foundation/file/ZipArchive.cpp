#include "foundation/file/ZipArchive.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/Crc32.h"
#include "foundation/file/DiskFile.h"
#include "foundation/file/MemFile.h"
#include "foundation/file/ZipDecoders.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// A stored entry at least this large is mapped rather than read (below it the mapping's own
// cost is more than the copy it saves).
constexpr uint64_t kMapMinimum = 64 * 1024;
} // namespace

// A read-only private mapping of a whole archive file, shared by the archive and the entry files
// it handed out, so that a file may outlive the archive's next look at the disk; the last one
// to let go unmaps it.
struct tArchiveMapping
{
    void* m_base = nullptr;
    size_t m_length = 0;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::atomic<int> m_references{1};
};

namespace
{
void ReleaseMapping(tArchiveMapping* mapping)
{
    if (mapping && mapping->m_references.fetch_sub(1) == 1)
    {
        munmap(mapping->m_base, mapping->m_length);
        SDELETE(mapping);
    }
}

// A stored entry served straight from the archive's mapping.
class cMappedEntryFile : public cMemFile
{
public:
    explicit cMappedEntryFile(tArchiveMapping* mapping) : m_mapping(mapping)
    {
        mapping->m_references.fetch_add(1);
    }
    ~cMappedEntryFile() override { Reset(); }

protected:
    void ReleaseBlock(uint8_t* block) override
    {
        const uint8_t* first = m_mapping ? static_cast<const uint8_t*>(m_mapping->m_base) : nullptr;
        if (first && block >= first && block < first + m_mapping->m_length)
        {
            ReleaseMapping(m_mapping);
            m_mapping = nullptr;
        }
        else
            cMemFile::ReleaseBlock(block);
    }

private:
    tArchiveMapping* m_mapping;
};

constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kDescriptorSignature = 0x08074B50;
constexpr int kCentralHeaderSize = 46;
constexpr int kEndSize = 22;
constexpr int kZip64LocatorSize = 20;
constexpr int kZip64EndSize = 56;
constexpr uint16_t kZip64ExtraId = 0x0001;
// The most output one compressed byte can give, by method, so that a small entry cannot claim a
// huge block: deflate codes at most 258 bytes in 2 bits; reduce and implode at most 385 and 321
// bytes in 8 bits; a shrink code of 9 bits stands for at most one chain of its 8192-entry table.
// A little slack covers headers and tiny entries.
uint64_t MaxExpansion(uint32_t method)
{
    switch (method)
    {
    case 0:
        return 1;
    case 1:
        return 8192;
    case 8:
        return 1032;
    default:
        return 512;
    }
}
constexpr uint64_t kExpansionSlack = 64;
// Longest name the local-header walk keeps (longer entries are skipped, the walk goes on).
constexpr int kWalkNameSize = 4096;

inline uint16_t Get16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t Get64(const uint8_t* p)
{
    return uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32);
}

// The run of fields the central and the local header share, in the same order: version needed,
// flags, method, time, date, crc and the two 32-bit sizes.
template <class T> void GetSharedFields(const uint8_t* p, T& out)
{
    out.m_version = Get16(p);
    out.m_flags = Get16(p + 2);
    out.m_method = Get16(p + 4);
    out.m_time = Get16(p + 6);
    out.m_date = Get16(p + 8);
    out.m_crc = Get32(p + 10);
    out.m_compressedSize = Get32(p + 14);
    out.m_uncompressedSize = Get32(p + 18);
}

// What a header says of how its entry is stored, beyond the sizes and crc.
template <class To, class From> void CopyDescription(To& to, const From& from)
{
    to.m_version = from.m_version;
    to.m_flags = from.m_flags;
    to.m_method = from.m_method;
    to.m_time = from.m_time;
    to.m_date = from.m_date;
}

// The Zip64 extended-information field of an extra block: the 64-bit values stand in, in this
// order, for each 32-bit field that holds 0xFFFFFFFF. Returns false when the block has no such
// field or it is too short for what it must hold.
bool ReadZip64Extra(const uint8_t* extra, size_t length, uint64_t* uncompressed,
                    uint64_t* compressed, uint64_t* offset)
{
    size_t at = 0;
    while (at + 4 <= length)
    {
        const uint16_t id = Get16(extra + at);
        const uint16_t size = Get16(extra + at + 2);
        at += 4;
        if (size > length - at)
            return false;
        if (id == kZip64ExtraId)
        {
            const uint8_t* p = extra + at;
            size_t left = size;
            uint64_t* wanted[3] = {uncompressed, compressed, offset};
            for (uint64_t* value : wanted)
            {
                if (!value || *value != 0xFFFFFFFFu)
                    continue;
                if (left < 8)
                    return false;
                *value = Get64(p);
                p += 8;
                left -= 8;
            }
            return true;
        }
        at += size;
    }
    return false;
}

// The compressed data of one entry, read from the archive file in the blocks the decoders ask
// for.
class cArchiveInput : public cZipInput
{
public:
    explicit cArchiveInput(cDiskFile* file) : m_file(file) {}
    int Read(void* destination, int count) override { return m_file->Read(destination, count); }

private:
    cDiskFile* m_file;
};
} // namespace

cZipArchive::cZipArchive()
    : m_archiveFile(nullptr), m_decoders(nullptr), m_mapping(nullptr), m_fileSize(0), m_walkOffset(0),
      m_dataLimit(0)
{
}

cZipArchive::~cZipArchive()
{
    GUARD("cZipArchive::~cZipArchive");
    Release();
    if (m_decoders)
        SDELETE(m_decoders);
    m_decoders = nullptr;
    UNGUARD;
}

void cZipArchive::Release()
{
    GUARD("cZipArchive::Release");
    cArchive::Release();
    CloseArchiveFile();
    ReleaseMapping(m_mapping);
    m_mapping = nullptr;
    m_fileSize = 0;
    m_walkOffset = 0;
    m_dataLimit = 0;
    m_path[0] = 0;
    UNGUARD;
}

int cZipArchive::OpenArchiveFile()
{
    GUARD("cZipArchive::OpenArchiveFile");
    CloseArchiveFile();
    m_archiveFile = SNEW cDiskFile;
    if (!m_archiveFile->Open(m_path, -1))
    {
        SDELETE(m_archiveFile);
        m_archiveFile = nullptr;
        return 0;
    }
    m_fileSize = uint64_t(m_archiveFile->GetSize64());
    return 1;
    UNGUARD;
}

void cZipArchive::CloseArchiveFile()
{
    GUARD("cZipArchive::CloseArchiveFile");
    if (m_archiveFile)
        SDELETE(m_archiveFile);
    m_archiveFile = nullptr;
    UNGUARD;
}

int cZipArchive::ReadAt(uint64_t offset, void* destination, uint64_t count)
{
    if (!m_archiveFile || offset > m_fileSize || count > m_fileSize - offset)
        return 0;
    if (m_archiveFile->Seek64(int64_t(offset), SEEK_SET) != 0)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    while (count > 0)
    {
        const int step = count > (1u << 30) ? (1 << 30) : int(count);
        if (m_archiveFile->Read(out, step) != step)
            return 0;
        out += step;
        count -= uint64_t(step);
    }
    return 1;
}

int cZipArchive::SetHome(const char* path)
{
    GUARD("cZipArchive::SetHome");
    if (!m_entries)
        return 0;
    if (!cArchive::SetHome(path))
        return 0;
    if (!SetPath(path))
    {
        LogPrintf(LOG_PAK, "Archive path '%s' is too long\n", path ? path : "");
        return 0;
    }
    if (!OpenArchiveFile())
        return 0;
    m_dataLimit = m_fileSize;
    ReadDirectory();
    CloseArchiveFile();
    return 1;
    UNGUARD;
}

void cZipArchive::ReadDirectory()
{
    GUARD("cZipArchive::ReadDirectory");
    if (!ReadCentralDirectory())
        WalkLocalHeaders();
    UNGUARD;
}

void cZipArchive::AddZipEntry(const uint8_t* name, int nameLength, const tZipEntry& facts)
{
    GUARD("cZipArchive::AddZipEntry");
    if (nameLength <= 0)
        return;
    if (memchr(name, 0, size_t(nameLength)))
    {
        LogPrintf(LOG_PAK, "Entry at offset %llu of '%s' has a zero byte in its name; skipped\n",
                  (unsigned long long)facts.m_offset, m_path);
        return;
    }
    // Folder records hold no file.
    if (name[nameLength - 1] == '/' || name[nameLength - 1] == '\\')
        return;

    tZipEntry* entry = SNEW tZipEntry;
    entry->m_offset = facts.m_offset;
    entry->m_compressedSize = facts.m_compressedSize;
    entry->m_uncompressedSize = facts.m_uncompressedSize;
    entry->m_crc = facts.m_crc;
    CopyDescription(*entry, facts);
    entry->m_name = static_cast<char*>(SMALLOC(size_t(nameLength) + 1));
    for (int i = 0; i < nameLength; ++i)
    {
        const char c = char(name[i]);
        entry->m_name[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c == '/' ? '\\' : c;
    }
    entry->m_name[nameLength] = 0;
    cFile::GetExtension(entry->m_extension, sizeof entry->m_extension, entry->m_name);
    AddEntry(entry);
    UNGUARD;
}

int cZipArchive::ReadCentralDirectory()
{
    GUARD("cZipArchive::ReadCentralDirectory");
    if (m_fileSize < uint64_t(kEndSize))
        return 0;

    // The end record lies in the last 22 bytes plus at most a 65535-byte comment; the Zip64
    // locator just before it.
    const uint64_t tailSize = m_fileSize < uint64_t(kEndSize + 65535 + kZip64LocatorSize)
                                  ? m_fileSize
                                  : uint64_t(kEndSize + 65535 + kZip64LocatorSize);
    const uint64_t tailStart = m_fileSize - tailSize;
    std::vector<uint8_t> tail(tailSize);
    if (!ReadAt(tailStart, tail.data(), tailSize))
        return 0;
    int64_t found = -1;
    for (int64_t i = int64_t(tailSize) - kEndSize; i >= 0; --i)
    {
        const uint8_t* p = tail.data() + i;
        if (p[0] != 'P' || p[1] != 'K' || Get32(p) != kEndSignature)
            continue;
        if (uint64_t(i) + kEndSize + Get16(p + 20) <= tailSize)
        {
            found = i;
            break;
        }
    }
    if (found < 0)
        return 0;

    const uint8_t* end = tail.data() + found;
    const uint64_t endOffset = tailStart + uint64_t(found);
    uint64_t count = Get16(end + 10);
    uint64_t cdSize = Get32(end + 12);
    uint64_t cdOffset = Get32(end + 16);
    uint64_t cdEnd = endOffset;
    const bool needs64 = count == 0xFFFF || cdSize == 0xFFFFFFFFu || cdOffset == 0xFFFFFFFFu ||
                         Get16(end + 4) == 0xFFFF || Get16(end + 6) == 0xFFFF;
    // A Zip64 end record, when its locator stands right before the end record, holds the true
    // values, and lies between the directory and the end record.
    bool zip64 = false;
    if (found >= kZip64LocatorSize && Get32(end - kZip64LocatorSize) == kZip64LocatorSignature)
    {
        const uint64_t recordOffset = Get64(end - kZip64LocatorSize + 8);
        uint8_t record[kZip64EndSize];
        if (recordOffset <= endOffset - kZip64LocatorSize &&
            endOffset - kZip64LocatorSize - recordOffset >= uint64_t(kZip64EndSize) &&
            ReadAt(recordOffset, record, sizeof record) && Get32(record) == kZip64EndSignature)
        {
            count = Get64(record + 32);
            cdSize = Get64(record + 40);
            cdOffset = Get64(record + 48);
            cdEnd = recordOffset;
            zip64 = true;
        }
    }
    if (needs64 && !zip64)
    {
        LogPrintf(LOG_PAK, "Archive '%s' has a damaged Zip64 end record\n", m_path);
        return 0;
    }
    if (!zip64 && (Get16(end + 4) != 0 || Get16(end + 6) != 0))
    {
        LogPrintf(LOG_PAK, "Archive '%s' spans several disks; reading its local headers\n", m_path);
        return 0;
    }

    // The directory lies before the end records. Data put ahead of the archive (a
    // self-extracting stub) shifts every offset by the same amount: then the directory is found
    // right before the end records and the difference is applied to every offset.
    if (cdSize > cdEnd || count > cdSize / kCentralHeaderSize)
    {
        LogPrintf(LOG_PAK, "Central directory of '%s' is damaged; reading its local headers\n",
                  m_path);
        return 0;
    }
    uint64_t cdStart = cdEnd - cdSize;
    if (cdOffset <= cdStart)
    {
        uint8_t signature[4] = {};
        if (count == 0 || (ReadAt(cdOffset, signature, 4) && Get32(signature) == kCentralSignature))
            cdStart = cdOffset;
    }
    else
    {
        LogPrintf(LOG_PAK, "Central directory of '%s' is damaged; reading its local headers\n",
                  m_path);
        return 0;
    }
    const uint64_t bias = cdStart - cdOffset;

    uint8_t* cd = static_cast<uint8_t*>(SMALLOC(cdSize ? cdSize : 1));
    if (!ReadAt(cdStart, cd, cdSize))
    {
        SFREE(cd);
        return 0;
    }
    m_dataLimit = cdStart;
    uint64_t at = 0;
    uint64_t records = 0;
    bool damaged = false;
    while (records < count)
    {
        if (cdSize - at < uint64_t(kCentralHeaderSize) || Get32(cd + at) != kCentralSignature)
        {
            damaged = true;
            break;
        }
        const uint8_t* p = cd + at;
        const uint16_t nameLength = Get16(p + 28);
        const uint16_t extraLength = Get16(p + 30);
        const uint16_t commentLength = Get16(p + 32);
        const uint64_t recordSize =
            uint64_t(kCentralHeaderSize) + nameLength + extraLength + commentLength;
        if (recordSize > cdSize - at)
        {
            damaged = true;
            break;
        }
        tZipEntry facts;
        GetSharedFields(p + 6, facts);
        uint64_t offset = Get32(p + 42);
        const uint8_t* name = p + kCentralHeaderSize;
        if (facts.m_compressedSize == 0xFFFFFFFFu || facts.m_uncompressedSize == 0xFFFFFFFFu ||
            offset == 0xFFFFFFFFu)
            ReadZip64Extra(name + nameLength, extraLength, &facts.m_uncompressedSize,
                           &facts.m_compressedSize, &offset);
        at += recordSize;
        ++records;

        offset += bias;
        // The local header and the data must lie before the directory.
        if (offset > cdStart || uint64_t(kLocalHeaderSize) > cdStart - offset ||
            facts.m_compressedSize > cdStart - offset - kLocalHeaderSize)
        {
            LogPrintf(LOG_PAK, "Entry '%.*s' of '%s' lies outside the archive; skipped\n",
                      int(nameLength), reinterpret_cast<const char*>(name), m_path);
            continue;
        }
        facts.m_offset = offset;
        AddZipEntry(name, nameLength, facts);
    }
    SFREE(cd);
    if (damaged)
    {
        LogPrintf(LOG_PAK, "Central directory of '%s' is damaged; reading its local headers\n",
                  m_path);
        cArchive::Release();
        m_dataLimit = m_fileSize;
        return 0;
    }
    return 1;
    UNGUARD;
}

int cZipArchive::ReadLocalHeader(uint64_t offset, tZipLocalHeader& header, char* name, int nameSize)
{
    GUARD("cZipArchive::ReadLocalHeader");
    if (name && nameSize > 0)
        name[0] = 0;
    uint8_t raw[kLocalHeaderSize];
    if (!ReadAt(offset, raw, sizeof raw))
        return 0;
    const int nameKey = UnscrambleHeader(raw);
    header.m_signature = Get32(raw);
    if (header.m_signature != kLocalSignature)
        return 0;
    GetSharedFields(raw + 4, header);
    header.m_nameLength = Get16(raw + 26);
    header.m_extraLength = Get16(raw + 28);
    header.m_zip64 = 0;
    const uint64_t variable = uint64_t(header.m_nameLength) + header.m_extraLength;
    if (offset + kLocalHeaderSize > m_fileSize || variable > m_fileSize - offset - kLocalHeaderSize)
        return 0;
    header.m_dataOffset = offset + kLocalHeaderSize + variable;

    const bool wantsZip64 =
        header.m_compressedSize == 0xFFFFFFFFu || header.m_uncompressedSize == 0xFFFFFFFFu;
    if (!name && !wantsZip64)
        return 1;
    // One byte more than needed, so that the block is never empty.
    std::vector<uint8_t> bytes(variable + 1);
    if (variable && !ReadAt(offset + kLocalHeaderSize, bytes.data(), variable))
        return 0;
    UnscrambleName(bytes.data(), header.m_nameLength, nameKey);
    if (name && nameSize > 0 && header.m_nameLength < nameSize &&
        !memchr(bytes.data(), 0, header.m_nameLength))
    {
        memcpy(name, bytes.data(), header.m_nameLength);
        name[header.m_nameLength] = 0;
    }
    if (wantsZip64 && ReadZip64Extra(bytes.data() + header.m_nameLength, header.m_extraLength,
                                     &header.m_uncompressedSize, &header.m_compressedSize, nullptr))
        header.m_zip64 = 1;
    return 1;
    UNGUARD;
}

int cZipArchive::SeekFirst(char* name, int nameSize, uint64_t* offset)
{
    GUARD("cZipArchive::SeekFirst");
    m_walkOffset = 0;
    return SeekNext(name, nameSize, offset);
    UNGUARD;
}

int cZipArchive::SeekNext(char* name, int nameSize, uint64_t* offset)
{
    GUARD("cZipArchive::SeekNext");
    if (!m_archiveFile)
        return 0;
    const uint64_t at = m_walkOffset;
    tZipLocalHeader header;
    if (!ReadLocalHeader(at, header, name, nameSize))
        return 0;
    if (!header.m_zip64 &&
        (header.m_compressedSize == 0xFFFFFFFFu || header.m_uncompressedSize == 0xFFFFFFFFu))
        return 0; // Zip64 sizes without their field: the next header cannot be found

    uint64_t compressed = header.m_compressedSize;
    uint64_t uncompressed = header.m_uncompressedSize;
    uint32_t crc = header.m_crc;
    const uint64_t dataEnd = header.m_dataOffset + compressed;
    if (compressed > m_fileSize - header.m_dataOffset)
        return 0; // the data runs past the end of the file
    uint64_t next = dataEnd;

    if (header.m_flags & 8)
    {
        // A data descriptor follows the data: CRC-32 and both sizes (8 bytes each with Zip64),
        // perhaps after a signature.
        uint8_t descriptor[28] = {};
        const uint64_t available =
            m_fileSize - dataEnd < sizeof descriptor ? m_fileSize - dataEnd : sizeof descriptor;
        if (!ReadAt(dataEnd, descriptor, available))
            return 0;
        const int sizeBytes = header.m_zip64 ? 8 : 4;
        const int skip = available >= 4 && Get32(descriptor) == kDescriptorSignature ? 4 : 0;
        const uint64_t length = uint64_t(skip) + 4 + 2 * sizeBytes;
        if (length > available)
            return 0;
        const uint8_t* d = descriptor + skip;
        const uint32_t dCrc = Get32(d);
        const uint64_t dCompressed = sizeBytes == 8 ? Get64(d + 4) : Get32(d + 4);
        const uint64_t dUncompressed =
            sizeBytes == 8 ? Get64(d + 4 + sizeBytes) : Get32(d + 4 + sizeBytes);
        if (compressed == 0 && (dCrc != 0 || dCompressed != 0 || dUncompressed != 0))
        {
            // A streamed entry: its length is only in the descriptor after it, which a walk
            // cannot find.
            LogPrintf(LOG_PAK,
                      "Entry at offset %llu of '%s' gives its size only after its data; "
                      "the entries after it are not read\n",
                      (unsigned long long)at, m_path);
            return 0;
        }
        if (dCompressed != compressed)
            return 0;
        crc = dCrc;
        uncompressed = dUncompressed;
        next = dataEnd + length;
    }

    m_walk.m_offset = at;
    m_walk.m_compressedSize = compressed;
    m_walk.m_uncompressedSize = uncompressed;
    m_walk.m_crc = crc;
    CopyDescription(m_walk, header);
    if (offset)
        *offset = at;
    m_walkOffset = next;
    return 1;
    UNGUARD;
}

void cZipArchive::WalkLocalHeaders()
{
    GUARD("cZipArchive::WalkLocalHeaders");
    m_dataLimit = m_fileSize;
    std::vector<char> name(kWalkNameSize);
    uint64_t offset = 0;
    for (int found = SeekFirst(name.data(), kWalkNameSize, &offset); found;
         found = SeekNext(name.data(), kWalkNameSize, &offset))
    {
        const size_t length = strlen(name.data());
        if (!length)
        {
            LogPrintf(LOG_PAK, "Entry at offset %llu of '%s' has an unusable name; skipped\n",
                      (unsigned long long)offset, m_path);
            continue;
        }
        AddZipEntry(reinterpret_cast<const uint8_t*>(name.data()), int(length), m_walk);
    }
    UNGUARD;
}

const tZipEntry* cZipArchive::FindEntryAt(uint64_t offset) const
{
    for (int i = 0; i < GetEntryCount(); ++i)
        if (GetEntry(i)->m_offset == offset)
            return static_cast<const tZipEntry*>(GetEntry(i));
    return nullptr;
}

uint8_t* cZipArchive::ExtractFile(uint64_t offset, uint32_t* size)
{
    GUARD("cZipArchive::ExtractFile");
    if (size)
        *size = 0;
    if (const tZipEntry* entry = FindEntryAt(offset))
        return ExtractEntry(*entry, size);
    // Not a directory entry: take what the local header says.
    if (!OpenArchiveFile())
        return nullptr;
    m_walkOffset = offset;
    const int found = SeekNext(nullptr, 0, nullptr);
    CloseArchiveFile();
    if (!found)
    {
        LogPrintf(LOG_PAK, "No entry at offset %llu of '%s'\n", (unsigned long long)offset, m_path);
        return nullptr;
    }
    return ExtractEntry(m_walk, size);
    UNGUARD;
}

int cZipArchive::BeginEntry(const tZipEntry& entry, uint64_t* dataOffset)
{
    GUARD("cZipArchive::ExtractFile");
    const char* name = entry.m_name ? entry.m_name : "?";
    if (!OpenArchiveFile())
    {
        LogPrintf(LOG_PAK, "Cannot open archive '%s'\n", m_path);
        return 0;
    }
    tZipLocalHeader header;
    if (!ReadLocalHeader(entry.m_offset, header, nullptr, 0))
    {
        LogPrintf(LOG_PAK, "Entry '%s' of '%s' has no sound local header\n", name, m_path);
        CloseArchiveFile();
        return 0;
    }
    if (entry.m_flags & 1)
    {
        // Encrypted: refused without a word, the next archive may have the name.
        CloseArchiveFile();
        return 0;
    }
    if (!cZipDecoders::IsMethodSupported(entry.m_method))
    {
        LogPrintf(LOG_PAK, "PAK: unsupported compression method : %d (0x%x)\n", entry.m_method,
                  entry.m_method);
        LogPrintf(LOG_PAK, "PAK: version needed to extract : %d (0x%x)\n", header.m_version,
                  header.m_version);
        LogPrintf(LOG_PAK, "PAK: bit-flag : %d (0x%x)\n", header.m_flags, header.m_flags);
        CloseArchiveFile();
        return 0;
    }
    const uint64_t limit = m_dataLimit && m_dataLimit <= m_fileSize ? m_dataLimit : m_fileSize;
    if (header.m_dataOffset > limit || entry.m_compressedSize > limit - header.m_dataOffset)
    {
        LogPrintf(LOG_PAK, "Entry '%s' of '%s' runs past the end of its data\n", name, m_path);
        CloseArchiveFile();
        return 0;
    }
    const uint64_t claimed = entry.m_uncompressedSize;
    if (claimed > kMaxEntrySize ||
        claimed > entry.m_compressedSize * MaxExpansion(entry.m_method) + kExpansionSlack)
    {
        LogPrintf(
            LOG_PAK, "Entry '%s' of '%s' claims %llu bytes from %llu compressed bytes; refused\n",
            name, m_path, (unsigned long long)claimed, (unsigned long long)entry.m_compressedSize);
        CloseArchiveFile();
        return 0;
    }
    if (m_archiveFile->Seek64(int64_t(header.m_dataOffset), SEEK_SET) != 0)
    {
        CloseArchiveFile();
        return 0;
    }
    *dataOffset = header.m_dataOffset;
    return 1;
    UNGUARD;
}

uint8_t* cZipArchive::ExtractEntry(const tZipEntry& entry, uint32_t* size)
{
    GUARD("cZipArchive::ExtractFile");
    if (size)
        *size = 0;
    uint64_t dataOffset = 0;
    if (!BeginEntry(entry, &dataOffset))
        return nullptr;
    return DecodeEntry(entry, size);
    UNGUARD;
}

uint8_t* cZipArchive::DecodeEntry(const tZipEntry& entry, uint32_t* size)
{
    GUARD("cZipArchive::ExtractFile");
    const char* name = entry.m_name ? entry.m_name : "?";
    const uint64_t claimed = entry.m_uncompressedSize;
    uint8_t* block = static_cast<uint8_t*>(SMALLOC(size_t(claimed) + 1));
    block[claimed] = 0;
    if (!m_decoders)
        m_decoders = SNEW cZipDecoders;
    tZipEntryInfo info;
    info.m_method = entry.m_method;
    info.m_flags = entry.m_flags;
    info.m_compressedSize = entry.m_compressedSize;
    info.m_uncompressedSize = claimed;
    info.m_crc = entry.m_crc;
    info.m_checkCrc = 1;
    cArchiveInput input(m_archiveFile);
    const eZipResult result = m_decoders->Decode(info, &input, block);
    CloseArchiveFile();
    if (result != ZIP_OK)
    {
        LogPrintf(LOG_PAK, "Cannot extract '%s' from '%s': %s (%s)\n", name, m_path,
                  cZipDecoders::GetResultName(result), m_decoders->GetErrorText());
        SFREE(block);
        return nullptr;
    }
    if (size)
        *size = uint32_t(claimed);
    return block;
    UNGUARD;
}

int cZipArchive::MapStoredEntry(const tZipEntry& entry, uint64_t dataOffset, cFile** file)
{
    GUARD("cZipArchive::MapStoredEntry");
    *file = nullptr;
    const int descriptor = m_archiveFile ? m_archiveFile->GetDescriptor() : -1;
    const uint64_t size = entry.m_uncompressedSize;
    if (descriptor < 0 || size != entry.m_compressedSize)
        return 0;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    // The archive is mapped whole once and kept: mapping and unmapping for each entry would
    // cost about as much as the copy it saves. A file changed on disk since is mapped anew.
    if (m_mapping && (m_mapping->m_device != status.st_dev || m_mapping->m_inode != status.st_ino ||
                      m_mapping->m_length != uint64_t(status.st_size)))
    {
        ReleaseMapping(m_mapping);
        m_mapping = nullptr;
    }
    // The directory was read from an earlier open: the file must still hold the whole entry.
    if (uint64_t(status.st_size) < dataOffset || uint64_t(status.st_size) - dataOffset < size ||
        uint64_t(status.st_size) > uint64_t(SIZE_MAX))
        return 0;
    if (!m_mapping)
    {
        void* base = mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE, descriptor, 0);
        if (base == MAP_FAILED)
            return 0;
        m_mapping = SNEW tArchiveMapping;
        m_mapping->m_base = base;
        m_mapping->m_length = size_t(status.st_size);
        m_mapping->m_device = status.st_dev;
        m_mapping->m_inode = status.st_ino;
    }
    const uint8_t* data = static_cast<const uint8_t*>(m_mapping->m_base) + dataOffset;
#ifdef MADV_POPULATE_READ
    // The CRC pass reads every page: fill the page tables in one call rather than by faults.
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = uintptr_t(data) / page * page;
    madvise(reinterpret_cast<void*>(first), size_t(uintptr_t(data) + size - first), MADV_POPULATE_READ);
#endif
    if (Crc32Update(0, data, size_t(size)) != entry.m_crc)
    {
        LogPrintf(LOG_PAK, "Cannot extract '%s' from '%s': %s (%s)\n",
                  entry.m_name ? entry.m_name : "?", m_path, cZipDecoders::GetResultName(ZIP_BAD_CRC),
                  "CRC-32 of the data differs from the entry's");
        return -1;
    }
    cMappedEntryFile* mapped = SNEW cMappedEntryFile(m_mapping);
    mapped->OpenBlock(const_cast<uint8_t*>(data), uint32_t(size));
    *file = mapped;
    return 1;
    UNGUARD;
}

cFile* cZipArchive::OpenEntry(tFileEntry* entry)
{
    GUARD("cZipArchive::Open");
    const tZipEntry& zipEntry = *static_cast<tZipEntry*>(entry);
    uint32_t size = 0;
    uint8_t* block = nullptr;
    // A large stored entry is served from a mapping of the archive: its bytes reach the reader
    // with one copy, into the reader's own buffer, instead of two.
    if (zipEntry.m_method == 0 && !(zipEntry.m_flags & 1) && zipEntry.m_uncompressedSize >= kMapMinimum &&
        zipEntry.m_uncompressedSize == zipEntry.m_compressedSize)
    {
        uint64_t dataOffset = 0;
        if (!BeginEntry(zipEntry, &dataOffset))
            return nullptr;
        cFile* mapped = nullptr;
        if (MapStoredEntry(zipEntry, dataOffset, &mapped) != 0)
        {
            CloseArchiveFile();
            return mapped;
        }
        // No mapping here (a pipe, a file system without it): read it as any other entry.
        block = DecodeEntry(zipEntry, &size);
    }
    else
        block = ExtractEntry(zipEntry, &size);
    if (!block)
        return nullptr;
    cMemFile* file = SNEW cMemFile;
    file->OpenBlock(block, size);
    return file;
    UNGUARD;
}

uint8_t* cZipArchive::ReadRawData(const tZipEntry* entry, uint64_t* size)
{
    GUARD("cZipArchive::ReadRawData");
    if (size)
        *size = 0;
    if (!entry || !OpenArchiveFile())
        return nullptr;
    tZipLocalHeader header;
    uint8_t* block = nullptr;
    const uint64_t limit = m_dataLimit && m_dataLimit <= m_fileSize ? m_dataLimit : m_fileSize;
    if (ReadLocalHeader(entry->m_offset, header, nullptr, 0) && header.m_dataOffset <= limit &&
        entry->m_compressedSize <= limit - header.m_dataOffset)
    {
        block = static_cast<uint8_t*>(SMALLOC(size_t(entry->m_compressedSize) + 1));
        if (ReadAt(header.m_dataOffset, block, entry->m_compressedSize))
        {
            if (size)
                *size = entry->m_compressedSize;
        }
        else
        {
            SFREE(block);
            block = nullptr;
        }
    }
    CloseArchiveFile();
    return block;
    UNGUARD;
}
