#pragma once
// cZipArchive: a zip file as an archive. The directory comes from the central directory (so
// entries written with data descriptors, Zip64 sizes, or after an entry in an unknown method are
// all found and sized right); an archive without a usable end record is read by walking its
// local headers from the start instead, as far as they are sound. Opening an entry decodes it
// whole, with our own decoders, into a cMemFile; a large stored entry is instead mapped from the
// archive file and checked in place, so its bytes are copied once, into the reader's buffer.
//
// Archive data is outside input, so:
// - every offset and size is checked against the file before it is used;
// - an entry may claim at most kMaxEntrySize bytes, and no more than its method can expand its
//   compressed size to (deflate 1032 to 1, the older methods likewise bounded), so a small
//   entry never makes a large block; stored entries must have equal sizes;
// - the CRC-32 is checked: a damaged, truncated or lying entry is refused, logged on channel 33
//   (PAK), and Open returns null, never a block of zeros;
// - encrypted entries are refused without a word; other methods with the three "PAK:" lines.
// The archive file is opened for the directory and for each extraction, read in large blocks,
// and closed in between. One archive extracts one entry at a time; main thread only.

#include "foundation/file/Archive.h"

#include <cstdint>
#include <cstdio>

class cDiskFile;
class cZipDecoders;
struct tArchiveMapping;

// A directory entry of a zip or pack archive: what extraction needs, from the central directory
// (or from the local header and its data descriptor in a walk).
class tZipEntry : public tFileEntry
{
public:
    uint64_t m_compressedSize = 0;
    uint64_t m_uncompressedSize = 0;
    uint32_t m_crc = 0;
    uint16_t m_version = 0;
    uint16_t m_flags = 0;
    uint16_t m_method = 0;
    uint16_t m_time = 0;
    uint16_t m_date = 0;
};

// A local header as read, field by field (30 bytes on disk), with the sizes already taken from
// its Zip64 extra field when the 32-bit fields say so.
struct tZipLocalHeader
{
    uint32_t m_signature = 0;
    uint16_t m_version = 0;
    uint16_t m_flags = 0;
    uint16_t m_method = 0;
    uint16_t m_time = 0;
    uint16_t m_date = 0;
    uint32_t m_crc = 0;
    uint64_t m_compressedSize = 0;
    uint64_t m_uncompressedSize = 0;
    uint16_t m_nameLength = 0;
    uint16_t m_extraLength = 0;
    uint8_t m_zip64 = 0;       // the sizes came from a Zip64 extra field
    uint64_t m_dataOffset = 0; // where the entry's data begins
};

class cZipArchive : public cArchive
{
public:
    static constexpr uint32_t kLocalSignature = 0x04034B50;
    static constexpr int kLocalHeaderSize = 30;
    // The most an entry may claim to hold.
    static constexpr uint64_t kMaxEntrySize = uint64_t(1) << 30;

    cZipArchive();
    ~cZipArchive() override;

    void Release() override;
    // Opens the archive file at the path (at most 259 characters) and reads its directory;
    // 1 also when no entry was found, 0 when the file cannot be opened.
    int SetHome(const char* path) override;

    // The entry whose local header lies at offset, decoded whole: a block of size + 1 bytes (the
    // last one zero) from the accounted allocator, or null (logged on channel 33 unless the
    // entry is encrypted).
    virtual uint8_t* ExtractFile(uint64_t offset, uint32_t* size);
    // The local-header walk: the header at the walk's position. name receives the entry's name
    // (nameSize bytes, terminated; empty when it does not fit); offset the header's offset; the
    // header's facts are in GetWalkEntry(). 1 found, 0 at the end of the walk.
    virtual int SeekNext(char* name, int nameSize, uint64_t* offset);
    // Starts the walk at the beginning of the file and returns SeekNext.
    virtual int SeekFirst(char* name, int nameSize, uint64_t* offset);
    const tZipEntry& GetWalkEntry() const { return m_walk; }

    // The entry's compressed bytes as stored, for the pack writer: a block of *size bytes from
    // the accounted allocator (the caller frees it with SFREE), or null.
    uint8_t* ReadRawData(const tZipEntry* entry, uint64_t* size);
    // The entry whose local header lies at offset, or null.
    const tZipEntry* FindEntryAt(uint64_t offset) const;

protected:
    cFile* OpenEntry(tFileEntry* entry) override;
    // Builds the directory from the open archive file.
    virtual void ReadDirectory();
    // Undoes a pack file's scrambling of the 30 header bytes; returns what UnscrambleName needs.
    virtual int UnscrambleHeader(uint8_t* header) { return 0; }
    virtual void UnscrambleName(uint8_t* name, int length, int nameKey) {}

    // 1 when an end record was found and the central directory read; 0 when the archive has no
    // end record (or a damaged central directory): then the caller walks the local headers.
    int ReadCentralDirectory();
    void WalkLocalHeaders();
    // Reads the local header at offset (and its name into name when given, nameSize bytes,
    // terminated, empty when too long). 0 when it is not a sound local header.
    int ReadLocalHeader(uint64_t offset, tZipLocalHeader& header, char* name, int nameSize);
    uint8_t* ExtractEntry(const tZipEntry& entry, uint32_t* size);
    // ExtractEntry's two halves: the checks, which leave the archive file open at the entry's
    // data (its offset in *dataOffset; 0 logged and closed when refused), and the decoding from
    // there, which closes it.
    int BeginEntry(const tZipEntry& entry, uint64_t* dataOffset);
    uint8_t* DecodeEntry(const tZipEntry& entry, uint32_t* size);
    // A stored entry, checked by its CRC-32, as a file over a mapping of the archive: 1 with the
    // file in *file; 0 when no mapping can be made (the caller then reads the entry); -1 when
    // the mapped bytes fail the CRC (logged; *file null).
    int MapStoredEntry(const tZipEntry& entry, uint64_t dataOffset, cFile** file);
    // Seeks and reads exactly count bytes.
    int ReadAt(uint64_t offset, void* destination, uint64_t count);
    int OpenArchiveFile();
    void CloseArchiveFile();
    // Appends a directory entry made from a name and the facts; skips folders and bad names.
    void AddZipEntry(const uint8_t* name, int nameLength, const tZipEntry& facts);

    cDiskFile* m_archiveFile;
    cZipDecoders* m_decoders;
    // The archive file mapped whole, once a large stored entry was opened (else null).
    tArchiveMapping* m_mapping;
    uint64_t m_fileSize;
    uint64_t m_walkOffset;
    // Where the archive's entry data must end: the central directory's start, or the file size.
    uint64_t m_dataLimit;
    tZipEntry m_walk;
};
