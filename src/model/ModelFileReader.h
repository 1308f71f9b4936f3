#pragma once
// cModelFileReader: the checked reading of mesh and animation files, in their two forms.
//
// Those files are outside input. Every binary read is checked against the bytes left (a short
// read is "truncated"), every text token must be a whole number of its kind (the "C" number
// syntax, whatever the locale), and counts and names are checked against the fields they go
// into. Any fault raises the error report on the reader's channel with the file's name, what
// was being read and the byte offset (binary) or the token (text). The reader never owns the
// file. Little-endian values are assembled byte by byte, so the host's order does not matter.

#include "foundation/math/Quaternion.h"
#include "foundation/math/Vector3.h"

#include <cstdint>

class cFile;

// Marks a binary file: "BiN" and a zero byte.
inline constexpr char kBinaryTag[4] = {'B', 'i', 'N', 0};

class cModelFileReader
{
public:
    // name is only used in messages and may be null.
    cModelFileReader(cFile* file, const char* name, int channel);

    cFile* GetFile() const { return m_file; }
    const char* GetName() const { return m_name; }
    int GetChannel() const { return m_channel; }
    int GetPos() const;
    // Bytes between the position and the end.
    int64_t BytesLeft() const;
    int AtEnd() const;

    // Reads the first four bytes: 1 (positioned after them) when they are the binary tag,
    // else 0 and back at the start.
    int ReadBinaryTag();

    // --- binary ---
    void ReadBytes(void* destination, int count, const char* what);
    uint8_t ReadU8(const char* what);
    uint16_t ReadU16(const char* what);
    uint32_t ReadU32(const char* what);
    int16_t ReadI16(const char* what);
    int32_t ReadI32(const char* what);
    float ReadF32(const char* what);
    cVector3 ReadVector(const char* what);
    tQuaternion ReadQuaternion(const char* what);
    // A name: a length byte below 128, then that many bytes; more than size - 1 of them is an
    // error. The result is terminated.
    void ReadName(char* destination, int size, const char* what);
    // Raises unless count records of recordSize bytes fit in what is left.
    void CheckFits(uint64_t count, uint64_t recordSize, const char* what);
    // Raises unless that many text tokens (at least a character and a separator each, the last
    // without one) fit in what is left: counts never allocate beyond what the file can hold.
    void CheckTokensFit(uint64_t tokens, const char* what);

    // --- text ---
    // The next white-space delimited token: 1 and the token (cut to size - 1 characters), or 0
    // at the end of the data.
    int TryReadToken(char* destination, int size);
    // A token that must be there; longer than size - 1 characters is an error.
    void ReadToken(char* destination, int size, const char* what);
    int ReadInt(const char* what);
    // An int that must lie in minimum..maximum.
    int ReadIntRange(const char* what, int minimum, int maximum);
    float ReadFloat(const char* what);
    cVector3 ReadTextVector(const char* what);
    tQuaternion ReadTextQuaternion(const char* what);

    // Raises "<file>: <what> (at offset N)" on the reader's channel.
    [[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    cFile* m_file;
    const char* m_name;
    int m_channel;
    char m_token[512];
};
