/*
 * Reads numbers, names, vectors and quaternions from an open file, either as little-endian bytes
 * or as white-space separated words. The binary value readers all end in ReadBytes and the text
 * readers in TryReadToken, which leaves its word in m_token until the next text read replaces it.
 * A fault goes to Fail, which raises and does not return, so a value that comes back needs no
 * further test. ReadBinaryTag is called first and tells which family fits the file.
 */
#include "model/ModelFileReader.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/file/File.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

// Both pointers are kept, not what they point to, so the file and the name must outlive the
// reader.
cModelFileReader::cModelFileReader(cFile* file, const char* name, int channel)
    : m_file(file), m_name(name ? name : "(file)"), m_channel(channel)
{
    m_token[0] = 0;
}

int cModelFileReader::GetPos() const
{
    return m_file->GetPos();
}

// A position past the end counts as 0 left; a negative number would turn huge when CheckFits casts
// it to unsigned.
int64_t cModelFileReader::BytesLeft() const
{
    const int64_t left = int64_t(m_file->GetSize()) - int64_t(m_file->GetPos());
    return left > 0 ? left : 0;
}

int cModelFileReader::AtEnd() const
{
    return m_file->Eof() ? 1 : 0;
}

// A text beyond 399 characters is cut. The offset is the position at the moment of the fault, so
// for a malformed token it lies behind that token.
void cModelFileReader::Fail(const char* format, ...)
{
    GUARD("cModelFileReader::Fail");
    char what[400];
    va_list args;
    va_start(args, format);
    vsnprintf(what, sizeof what, format, args);
    va_end(args);
    RAISE_ERROR(m_channel, "%s: %s (at offset %d)\n", m_name, what, GetPos());
    UNGUARD;
}

// A file of fewer than four bytes counts as text. The bytes tried here may belong to the first
// token, hence the return to offset 0.
int cModelFileReader::ReadBinaryTag()
{
    GUARD("cModelFileReader::ReadBinaryTag");
    char tag[4] = {1, 1, 1, 1};
    if (m_file->Read(tag, 4) == 4 && std::memcmp(tag, kBinaryTag, 4) == 0)
        return 1;
    m_file->Seek(0, 0);
    return 0;
    UNGUARD;
}

void cModelFileReader::ReadBytes(void* destination, int count, const char* what)
{
    GUARD("cModelFileReader::ReadBytes");
    if (count <= 0)
        return;
    if (m_file->Read(destination, count) != count)
        Fail("truncated in %s", what);
    UNGUARD;
}

uint8_t cModelFileReader::ReadU8(const char* what)
{
    uint8_t b;
    ReadBytes(&b, 1, what);
    return b;
}

uint16_t cModelFileReader::ReadU16(const char* what)
{
    uint8_t b[2];
    ReadBytes(b, 2, what);
    return uint16_t(b[0] | (b[1] << 8));
}

uint32_t cModelFileReader::ReadU32(const char* what)
{
    uint8_t b[4];
    ReadBytes(b, 4, what);
    // Each byte is widened before its shift; as an int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

int16_t cModelFileReader::ReadI16(const char* what)
{
    return static_cast<int16_t>(ReadU16(what));
}

int32_t cModelFileReader::ReadI32(const char* what)
{
    return static_cast<int32_t>(ReadU32(what));
}

float cModelFileReader::ReadF32(const char* what)
{
    const uint32_t bits = ReadU32(what);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

cVector3 cModelFileReader::ReadVector(const char* what)
{
    cVector3 v;
    v.x = ReadF32(what);
    v.y = ReadF32(what);
    v.z = ReadF32(what);
    return v;
}

tQuaternion cModelFileReader::ReadQuaternion(const char* what)
{
    tQuaternion q;
    q.x = ReadF32(what);
    q.y = ReadF32(what);
    q.z = ReadF32(what);
    q.w = ReadF32(what);
    return q;
}

void cModelFileReader::ReadName(char* destination, int size, const char* what)
{
    GUARD("cModelFileReader::ReadName");
    const uint8_t length = ReadU8(what);
    if (length >= 128)
        Fail("%s: name length %d is not below 128", what, length);
    // One byte of the destination is kept for the terminator: with size 8, seven characters pass
    // and eight raise, before anything is written.
    if (length > size - 1)
        Fail("%s: name of %d characters is longer than %d", what, length, size - 1);
    ReadBytes(destination, length, what);
    destination[length] = 0;
    UNGUARD;
}

// Two factors below 2^32 cannot overflow the 64-bit product. 1000 records of 12 bytes need 12000
// bytes, so 11999 left raises.
void cModelFileReader::CheckFits(uint64_t count, uint64_t recordSize, const char* what)
{
    GUARD("cModelFileReader::CheckFits");
    if (count * recordSize > uint64_t(BytesLeft()))
        Fail("truncated: %s: %llu records of %llu bytes do not fit in the %lld bytes left", what,
             static_cast<unsigned long long>(count), static_cast<unsigned long long>(recordSize),
             static_cast<long long>(BytesLeft()));
    UNGUARD;
}

void cModelFileReader::CheckTokensFit(uint64_t tokens, const char* what)
{
    GUARD("cModelFileReader::CheckTokensFit");
    // Three tokens need at least five bytes, as in "1 2 3". Zero is tested first because 0 * 2 - 1
    // would wrap to the largest unsigned value.
    if (tokens > 0 && tokens * 2 - 1 > uint64_t(BytesLeft()))
        Fail("truncated: %s: %llu numbers cannot fit in the %lld bytes left", what,
             static_cast<unsigned long long>(tokens), static_cast<long long>(BytesLeft()));
    UNGUARD;
}

// ReadInt and ReadFloat pass no destination and parse m_token itself. Only the copy made here is
// cut silently; ReadToken raises instead.
int cModelFileReader::TryReadToken(char* destination, int size)
{
    GUARD("cModelFileReader::TryReadToken");
    if (m_file->ReadString(m_token, int(sizeof m_token)) != 1)
    {
        m_token[0] = 0;
        return 0;
    }
    if (destination && size > 0)
    {
        size_t n = std::strlen(m_token);
        if (n > size_t(size - 1))
            n = size_t(size - 1);
        std::memcpy(destination, m_token, n);
        destination[n] = 0;
    }
    return 1;
    UNGUARD;
}

void cModelFileReader::ReadToken(char* destination, int size, const char* what)
{
    GUARD("cModelFileReader::ReadToken");
    if (!TryReadToken(nullptr, 0))
        Fail("truncated before %s", what);
    const size_t n = std::strlen(m_token);
    if (n > size_t(size - 1))
        Fail("%s: \"%.64s...\" is longer than %d characters", what, m_token, size - 1);
    std::memcpy(destination, m_token, n + 1);
    UNGUARD;
}

int cModelFileReader::ReadInt(const char* what)
{
    GUARD("cModelFileReader::ReadInt");
    if (!TryReadToken(nullptr, 0))
        Fail("truncated before %s", what);
    const char* first = m_token;
    const char* last = m_token + std::strlen(m_token);
    // std::from_chars takes no leading plus sign, so it is skipped; a lone "+" leaves first ==
    // last and raises.
    if (*first == '+')
        ++first;
    int value = 0;
    const auto result = std::from_chars(first, last, value);
    // The whole token must be used up: "12x" stops at the x and raises, as does a value outside
    // int.
    if (result.ec != std::errc() || result.ptr != last || first == last)
        Fail("%s: \"%.64s\" is not an integer", what, m_token);
    return value;
    UNGUARD;
}

int cModelFileReader::ReadIntRange(const char* what, int minimum, int maximum)
{
    GUARD("cModelFileReader::ReadIntRange");
    const int value = ReadInt(what);
    if (value < minimum || value > maximum)
        Fail("%s: %d is outside %d..%d", what, value, minimum, maximum);
    return value;
    UNGUARD;
}

float cModelFileReader::ReadFloat(const char* what)
{
    GUARD("cModelFileReader::ReadFloat");
    if (!TryReadToken(nullptr, 0))
        Fail("truncated before %s", what);
    const char* first = m_token;
    const char* last = m_token + std::strlen(m_token);
    if (*first == '+')
        ++first;
    float value = 0.0f;
    auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Below the normal floats (a denormal written by "%.9g") or beyond them: the double
        // reading rounds it to the float it stands for (0 or infinity at the far ends).
        double wide = 0.0;
        result = std::from_chars(first, last, wide);
        // A cast from a double beyond the float range is undefined, so those become infinity by
        // hand: "1e39" gives infinity, while "1e-50" is cast to 0. "1e400" does not fit the double
        // either, and the check below raises.
        if (wide > 3.4028234663852886e38)
            value = std::numeric_limits<float>::infinity();
        else if (wide < -3.4028234663852886e38)
            value = -std::numeric_limits<float>::infinity();
        else
            value = static_cast<float>(wide);
    }
    // A number is a number only when all of its token reads.
    if (result.ec != std::errc() || result.ptr != last || first == last)
        Fail("%s: \"%.64s\" is not a number", what, m_token);
    return value;
    UNGUARD;
}

cVector3 cModelFileReader::ReadTextVector(const char* what)
{
    cVector3 v;
    v.x = ReadFloat(what);
    v.y = ReadFloat(what);
    v.z = ReadFloat(what);
    return v;
}

tQuaternion cModelFileReader::ReadTextQuaternion(const char* what)
{
    tQuaternion q;
    q.x = ReadFloat(what);
    q.y = ReadFloat(what);
    q.z = ReadFloat(what);
    q.w = ReadFloat(what);
    return q;
}
