#pragma once
// cPackWriter: writes the game's pack files (see cKeltoArchive for the format). Entries come
// from zip archives (their compressed data copied as it is, sizes and CRC-32 taken from the
// zip's directory, so streamed and Zip64-sized entries come out with plain sizes and no data
// descriptor), from folders (every file stored under its relative name), or from memory.
// Each entry gets its own key and step, picked from the seed and the entry's number, so the
// same inputs and seed always give the same bytes.
//
// Failures (unreadable input, entries larger than an archive may hold) are logged on channel 33 and
// make Finish answer 0; the partial file is removed. One writer, one thread.

#include <cstdint>
#include <cstdio>
#include <string>

class tZipEntry;

class cPackWriter
{
public:
    cPackWriter();
    ~cPackWriter();
    cPackWriter(const cPackWriter&) = delete;
    cPackWriter& operator=(const cPackWriter&) = delete;

    // Starts a pack file at the path (replacing one there); 1 when it could be created.
    int Create(const char* path, uint32_t seed);
    // One entry whose data is already in the entry's method: facts.m_compressedSize bytes.
    int AddRaw(const char* name, const tZipEntry& facts, const uint8_t* data);
    // One entry stored as it is.
    int AddStored(const char* name, const void* data, uint64_t size);
    // Every entry of a zip archive, in its directory's order.
    int AddZipArchive(const char* zipPath);
    // Every file below a folder, stored, in the folder archive's order.
    int AddFolder(const char* folder);
    // Closes the file: 1 when every entry was written, else 0 (the file is then removed).
    int Finish();

    int GetEntryCount() const { return m_count; }

private:
    int Fail(const char* format, const char* argument);

    FILE* m_file;
    std::string m_path;
    uint32_t m_seed;
    int m_count;
    int m_failed;
};
