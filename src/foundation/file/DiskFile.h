#pragma once
// cDiskFile: a loose file read through the C standard input-output library. Names are Windows
// names of the game ("Bsp\level.bsp"); they are opened through the path resolver, so case and
// slashes do not matter. A path already found on this disk (by a folder walk) can be opened as
// it stands with OpenDiskPath.
//
// Reads follow the shared rules of cFile. Large archive files are reached with Seek64 and
// GetSize64. The stream is closed by Close, Reset, a new Open or the destructor.

#include "foundation/file/File.h"

#include <cstdint>
#include <cstdio>

class cDiskFile : public cFile
{
public:
    cDiskFile();
    ~cDiskFile() override;

    void Close() override;
    int ReadStr(char* buffer, int max) override;
    // (file name, ignored): 1 opened, 0 failed. An open stream is closed first.
    int Open(const void* fileName, int unused) override;
    // Closed: 0 and nothing happens; else fseek's result.
    int Seek(int offset, int origin) override;
    // Closed: -1.
    int GetPos() override;
    // The length on disk now (0 when closed).
    int GetSize() override;
    // Closed: non-zero. Else 1 at or past the length the file had when opened, else the
    // stream's end-of-file indicator.
    int Eof() override;
    int Read(void* destination, int count) override;
    int ReadInt(int* value) override;
    int ReadFloat(float* value) override;
    int ReadString(char* destination, int size) override;
    void Reset() override;

    // Opens a path of this disk exactly as given (no resolution): 1 opened, 0 failed.
    int OpenDiskPath(const char* path);
    // 64-bit positions: 0 done, non-zero failed (also when closed).
    int Seek64(int64_t offset, int origin);
    // The length when opened (0 when closed).
    int64_t GetSize64() const { return m_stream ? m_length : 0; }
    int IsOpen() const { return m_stream != nullptr; }
    // The descriptor under the stream, for mapping (-1 when closed).
    int GetDescriptor() const { return m_stream ? fileno(m_stream) : -1; }

private:
    int Attach(FILE* stream);
    int ScanToken(char format, void* value, int valueSize);

    FILE* m_stream;
    int64_t m_length;
    // The stream's position, kept here so that line reads and end tests need no call to ftell.
    int64_t m_offset;
};
