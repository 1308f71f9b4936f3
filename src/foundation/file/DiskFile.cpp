/*
 * Reads a loose file through a stdio stream while keeping its own count of the position. Open and
 * OpenDiskPath differ only in how they get the stream; both call Reset first and leave the checks
 * to Attach. Reads add the bytes they consumed to m_offset and seeks take it afresh from the
 * stream, so any new operation that moves the stream must update it too, or Eof and ReadStr go
 * wrong. ReadInt, ReadFloat and ReadString share ScanToken, which cuts out one token and hands it
 * to ScanFileToken.
 */
#include "foundation/file/DiskFile.h"

#include "foundation/debug/Guard.h"
#include "platform/Path.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

cDiskFile::cDiskFile() : m_stream(nullptr), m_length(0), m_offset(0) {}

cDiskFile::~cDiskFile()
{
    GUARD("cDiskFile::~cDiskFile");
    Reset();
    UNGUARD;
}

void cDiskFile::Reset()
{
    if (m_stream)
        fclose(m_stream);
    m_stream = nullptr;
    m_length = 0;
    m_offset = 0;
    m_size = 0;
    m_position = 0;
}

void cDiskFile::Close()
{
    GUARD("cDiskFile::Close");
    Reset();
    UNGUARD;
}

// Takes over the stream: it is either kept or closed here. The caller must have called Reset,
// since m_stream is overwritten without being closed.
int cDiskFile::Attach(FILE* stream)
{
    if (!stream)
        return 0;
    struct stat st;
    if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode))
    {
        // A folder opens for reading on Linux; it is no file of the game.
        fclose(stream);
        return 0;
    }
    m_stream = stream;
    // Taken once at opening; Eof and ReadStr go by this value even if the file grows later, while
    // GetSize asks the disk again.
    m_length = st.st_size;
    m_offset = 0;
    // Longer files are held at the largest 32-bit value, where a plain cast would wrap to a small
    // size.
    m_size = m_length > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(m_length);
    return 1;
}

int cDiskFile::Open(const void* fileName, int unused)
{
    GUARD("cDiskFile::Open");
    Reset();
    if (!fileName)
        return 0;
    return Attach(PathOpen(static_cast<const char*>(fileName), "rb"));
    UNGUARD;
}

int cDiskFile::OpenDiskPath(const char* path)
{
    GUARD("cDiskFile::OpenDiskPath");
    Reset();
    if (!path)
        return 0;
    return Attach(fopen(path, "rb"));
    UNGUARD;
}

int cDiskFile::Seek(int offset, int origin)
{
    if (!m_stream)
        return 0;
    const int result = fseek(m_stream, offset, origin);
    // Asked of the stream even after a failed seek, so the count matches wherever it really
    // stands.
    m_offset = ftello(m_stream);
    return result;
}

int cDiskFile::Seek64(int64_t offset, int origin)
{
    if (!m_stream)
        return -1;
    const int result = fseeko(m_stream, off_t(offset), origin);
    m_offset = ftello(m_stream);
    return result;
}

int cDiskFile::GetPos()
{
    if (!m_stream)
        return -1;
    return int(m_offset);
}

int cDiskFile::GetSize()
{
    if (!m_stream)
        return 0;
    return int(_filelength(fileno(m_stream)));
}

int cDiskFile::Eof()
{
    // This value is negative, so callers should test for non-zero and not for 1.
    if (!m_stream)
        return int(0x80004005u);
    // True as soon as the last byte is consumed, whereas feof turns true only after a read has run
    // into the end. An empty file is at its end at once.
    if (m_offset >= m_length)
        return 1;
    return feof(m_stream) ? 1 : 0;
}

int cDiskFile::Read(void* destination, int count)
{
    if (!destination || !m_stream || count <= 0)
        return 0;
    // The bytes actually read, as a memory file answers; a short count means the end came first.
    const size_t n = fread(destination, 1, size_t(count), m_stream);
    m_offset += int64_t(n);
    return int(n);
}

int cDiskFile::ReadStr(char* buffer, int max)
{
    GUARD("cDiskFile::ReadStr");
    if (!buffer || !m_stream)
        return 0;
    if (max < 0)
        max = 0;
    const int64_t left = m_length > m_offset ? m_length - m_offset : 0;
    const int limit = left < max ? int(left) : max;
    // What fgets(buffer, limit + 1) does, counting the characters taken.
    int taken = 0;
    int c = 0;
    while (taken < limit && (c = getc_unlocked(m_stream)) != EOF)
    {
        buffer[taken++] = char(c);
        if (c == '\n')
            break;
    }
    // Counts the line ending too, though it is cut from the text: "ab\r\n" moves the position by 4
    // and returns 2. An empty line returns 0 just as the end does, so only Eof tells them apart.
    m_offset += taken;
    buffer[taken] = 0;
    if (taken == 0)
        return 0;
    // The line ends at its first carriage return, line feed or zero byte.
    const size_t n = strcspn(buffer, "\r\n");
    buffer[n] = 0;
    return int(n);
    UNGUARD;
}

int cDiskFile::ScanToken(char format, void* value, int valueSize)
{
    if (!value || !m_stream)
        return 0;
    if (Eof())
        return 0;
    int c = getc_unlocked(m_stream);
    // Counts bytes taken from the stream, never EOF. With "  12 7" five are read, the blank after
    // 12 is put back, and the position moves by 4.
    int64_t consumed = c != EOF ? 1 : 0;
    while (c != EOF && IsFileTokenSeparator(c))
    {
        c = getc_unlocked(m_stream);
        consumed += c != EOF ? 1 : 0;
    }
    char small[256];
    std::string large;
    int length = 0;
    while (c != EOF && !IsFileTokenSeparator(c))
    {
        if (length < int(sizeof small))
            small[length] = char(c);
        else
        {
            // Reached first by character 257, when the full small buffer is copied over; later
            // characters are only appended.
            if (large.empty())
                large.assign(small, sizeof small);
            large.push_back(char(c));
        }
        ++length;
        c = getc_unlocked(m_stream);
        consumed += c != EOF ? 1 : 0;
    }
    // The position stops on the separator, as a memory file's does.
    if (c != EOF)
    {
        ungetc(c, m_stream);
        --consumed;
    }
    m_offset += consumed;
    // After trailing separators alone, length is 0 and the scan answers -1; the Eof test above
    // answers 0 when nothing at all was left.
    return ScanFileToken(large.empty() ? small : large.data(), length, format, value, valueSize);
}

int cDiskFile::ReadInt(int* value)
{
    GUARD("cDiskFile::ReadInt");
    // The whole token is consumed even if only its start is a number: "12abc" gives 12 and the
    // next read begins after "abc".
    return ScanToken('d', value, 0);
    UNGUARD;
}

int cDiskFile::ReadFloat(float* value)
{
    GUARD("cDiskFile::ReadFloat");
    return ScanToken('f', value, 0);
    UNGUARD;
}

int cDiskFile::ReadString(char* destination, int size)
{
    GUARD("cDiskFile::ReadString");
    return ScanToken('s', destination, size);
    UNGUARD;
}
