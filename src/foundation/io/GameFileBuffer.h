#pragma once
// The one hook through which the command line and the script runner read whole game files, and
// the buffer that holds such a file while it is used.
//
// The file manager installs the reader when it starts; until then no game file can be opened.
// The hook is shared: SetCmdFileReader and SetScriptFileReader install the same reader.

#include <cstddef>

// Reads a whole game file. Returns a zero-terminated buffer from the accounted allocator (its
// size, without the terminating zero, in *size) or null.
typedef char* (*tGameFileReader)(const char* fileName, size_t* size);
void SetGameFileReader(tGameFileReader reader);

// A game file read whole through the installed reader, freed when the object goes (also when its
// user throws). Data() is null when no reader is installed or the file could not be read.
class cGameFileBuffer
{
public:
    explicit cGameFileBuffer(const char* fileName);
    ~cGameFileBuffer();
    cGameFileBuffer(const cGameFileBuffer&) = delete;
    cGameFileBuffer& operator=(const cGameFileBuffer&) = delete;

    char* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    char* m_data = nullptr;
    size_t m_size = 0;
};
