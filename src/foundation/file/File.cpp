#include "foundation/file/File.h"

#include "foundation/debug/Guard.h"

#include <cstdio>
#include <cstring>
#include <string>

char cFile::GetDrive(const char* path)
{
    if (path && path[0] && path[1] == ':')
        return path[0];
    return 0;
}

void cFile::GetExtension(char* destination, int size, const char* name)
{
    if (!destination || size <= 0)
        return;
    destination[0] = 0;
    if (!name)
        return;
    // Only a dot among the first 260 characters counts, as the name buffers held no more.
    const void* dot = memchr(name, '.', strnlen(name, 260));
    if (!dot)
        return;
    const char* from = static_cast<const char*>(dot) + 1;
    int limit = size - 1 < 9 ? size - 1 : 9;
    int n = 0;
    while (n < limit && from[n])
    {
        destination[n] = from[n];
        ++n;
    }
    destination[n] = 0;
}

int ScanFileToken(const char* token, int length, char format, void* value, int valueSize)
{
    GUARD("ScanFileToken");
    // sscanf wants a terminated text; a copy also keeps it from measuring the rest of a large
    // block on every call.
    char small[128];
    std::string large;
    char* text = small;
    if (length >= int(sizeof small))
    {
        large.assign(token, size_t(length));
        text = large.data();
    }
    else
    {
        memcpy(small, token, size_t(length));
        small[length] = 0;
    }
    if (format == 'd')
        return sscanf(text, "%d", static_cast<int*>(value));
    if (format == 'f')
        return sscanf(text, "%f", static_cast<float*>(value));

    // "%s" into a buffer as long as the token, then as much as the caller's buffer holds.
    std::string word(size_t(length) + 1, '\0');
    int result = sscanf(text, "%s", word.data());
    if (result == 1)
    {
        char* out = static_cast<char*>(value);
        size_t n = strlen(word.c_str());
        if (valueSize <= 0)
            return result;
        if (n > size_t(valueSize - 1))
            n = size_t(valueSize - 1);
        memcpy(out, word.data(), n);
        out[n] = 0;
    }
    return result;
    UNGUARD;
}
