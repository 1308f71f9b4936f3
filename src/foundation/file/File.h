#pragma once
// cFile: an opened game file, whatever it lies in. The file manager hands out a cDiskFile for a
// loose file and a cMemFile for an entry taken whole out of a zip or pack archive; readers call
// the operations below without knowing which one they hold.
//
// Both kinds read text by one set of rules, so that a data file reads the same from a folder and
// from an archive:
// - ReadStr(buffer, max) takes the rest of the line up to and including its line feed, but never
//   more than max characters nor more than is left in the file; the text is terminated and cut
//   at its first carriage return, line feed or zero byte; the result is its length. The buffer
//   holds max + 1 bytes.
// - ReadInt, ReadFloat and ReadString skip tabs, line feeds, carriage returns and blanks, take
//   the token up to the next of those (consuming all of it), and scan the token with sscanf
//   "%d", "%f" or "%s": 1 when a value was stored, 0 when the token does not fit, -1 when only
//   separators were left, 0 at the end or when closed. ReadString writes at most size - 1
//   characters and always terminates.
// - Read returns the number of bytes copied; a short count means the end came first.
//
// Every operation is safe on a closed file. The caller that opened a file owns it and deletes it.
// Main thread only (one owner).

#include <cstdint>

class cFile
{
public:
    cFile() : m_size(0), m_position(0) {}
    virtual ~cFile() {}

    cFile(const cFile&) = delete;
    cFile& operator=(const cFile&) = delete;

    // The operations in the order every reader reaches them. The base does nothing: Eof answers
    // 1, the rest 0.
    virtual void Close() {}
    virtual int ReadStr(char* buffer, int max) { return 0; }
    // cDiskFile: (file name, ignored: callers pass -1). cMemFile: (block, size); see there.
    virtual int Open(const void* source, int argument) { return 0; }
    // origin 0 start, 1 current, 2 end; 0 done, non-zero failed.
    virtual int Seek(int offset, int origin) { return 0; }
    virtual int GetPos() { return 0; }
    virtual int GetSize() { return 0; }
    virtual int Eof() { return 1; }
    virtual int Read(void* destination, int count) { return 0; }
    virtual int ReadInt(int* value) { return 0; }
    virtual int ReadFloat(float* value) { return 0; }
    virtual int ReadString(char* destination, int size) { return 0; }
    virtual void Reset() {}

    // The drive letter of a path ("d:..." gives 'd'), or 0.
    static char GetDrive(const char* path);
    // The characters after the first dot of the name (the dot must lie in its first 260
    // characters), at most 9 of them and never more than size - 1, always terminated; empty
    // without a dot. "a.b.tga" gives "b.tga".
    static void GetExtension(char* destination, int size, const char* name);

    // Size of the extension buffers of the directory records.
    static constexpr int kExtensionSize = 12;

protected:
    uint32_t m_size;
    uint32_t m_position;
};

// The token rule shared by both kinds, in one place: scans an already separated token (length
// bytes at token, not terminated) with the given sscanf format into value. For "%s", value is a
// char buffer of valueSize bytes that receives at most valueSize - 1 characters.
int ScanFileToken(const char* token, int length, char format, void* value, int valueSize);

// The separators of the token rule: tab, line feed, carriage return, blank.
inline bool IsFileTokenSeparator(int c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}
