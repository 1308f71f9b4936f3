/*
 * Supplies runtime and Windows text functions with fixed behaviour: a random generator with one
 * state per thread, ASCII-only case handling, and conversion between UTF-16 and Windows-1252 or
 * UTF-8. Each conversion builds its whole result in a temporary string before looking at the
 * caller's buffer, so the destination receives everything or nothing. Failures return 0 and set
 * the last error.
 */
#include "platform/Crt.h"

#include "platform/Sync.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Starting at 1 gives an unseeded thread the sequence of srand(1), as the C standard asks. Seeding
// one thread leaves the others alone.
thread_local uint32_t t_randState = 1;

// Changes only A to Z, whatever the locale; accented Windows-1252 letters and UTF-8 bytes stay as
// they are.
int Lower(int c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

int Upper(int c)
{
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

// Windows-1252 bytes 0x80..0x9F; the five unassigned ones map to the C1 controls of the same
// number, as Windows does.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Codes below 0x80 and from 0xA0 to 0xFF are their own byte. The rest are searched in the table,
// where the index gives the byte: U+20AC at index 0 becomes 0x80. On false, out is not written.
bool EncodeCp1252(char32_t code, char* out)
{
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
    {
        *out = char(code);
        return true;
    }
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == code)
        {
            *out = char(0x80 + i);
            return true;
        }
    return false;
}

// Decodes UTF-8 into code points; invalid or truncated sequences become U+FFFD.
void DecodeUtf8(const unsigned char* s, size_t n, std::u32string& out)
{
    size_t i = 0;
    while (i < n)
    {
        const unsigned char c = s[i];
        int extra = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if (c < 0x80)
        {
            out.push_back(c);
            ++i;
            continue;
        }
        // The lead byte gives the number of continuation bytes, the first bits of the code and the
        // smallest code that needs this length. A stray continuation byte or a lead of 0xF8 and
        // above costs one U+FFFD and one byte.
        if ((c & 0xE0) == 0xC0)
            extra = 1, code = c & 0x1F, minimum = 0x80;
        else if ((c & 0xF0) == 0xE0)
            extra = 2, code = c & 0x0F, minimum = 0x800;
        else if ((c & 0xF8) == 0xF0)
            extra = 3, code = c & 0x07, minimum = 0x10000;
        else
        {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // j counts the bytes accepted, lead included. For E2 82 AC the code grows from 0x2 to 0x82
        // to 0x20AC, and j ends at 3.
        size_t j = 1;
        for (; j <= size_t(extra); ++j)
        {
            if (i + j >= n || (s[i + j] & 0xC0) != 0x80)
                break;
            code = (code << 6) | (s[i + j] & 0x3F);
        }
        // j <= extra means the sequence broke off early. The minimum rejects overlong forms: C0 80
        // decodes to 0, which is below 0x80. Surrogates are not valid in UTF-8 either.
        if (j <= size_t(extra) || code < minimum || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
        {
            out.push_back(0xFFFD);
            i += j; // skip the lead byte and the continuation bytes that were valid
            continue;
        }
        out.push_back(code);
        i += j;
    }
}

// Decodes UTF-16; an unpaired surrogate becomes U+FFFD.
void DecodeUtf16(const char16_t* s, size_t n, std::u32string& out)
{
    for (size_t i = 0; i < n; ++i)
    {
        const char16_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
        {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The
            // extra step of i skips the low half.
            out.push_back(0x10000 + ((char32_t(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
            out.push_back(0xFFFD);
        else
            out.push_back(c);
    }
}
} // namespace

extern "C" int crt_rand(void) noexcept
{
    // The state wraps modulo 2^32, and bits 16 to 30 form a result from 0 to 32767. From state 1
    // the next state is 2745024, which returns 41.
    t_randState = t_randState * 214013u + 2531011u;
    return int((t_randState >> 16) & 0x7FFF);
}

extern "C" void crt_srand(unsigned int seed) noexcept
{
    t_randState = seed;
}

// The seed is stored unchanged, so passing this value to crt_srand later resumes the sequence at
// the same point.
extern "C" uint32_t crt_rand_state(void) noexcept
{
    return t_randState;
}

// The program-wide rand and srand (see the header): hidden, so they bind every call inside the
// program and none from shared libraries.
extern "C" __attribute__((visibility("hidden"))) int rand(void) noexcept
{
    return crt_rand();
}

extern "C" __attribute__((visibility("hidden"))) void srand(unsigned int seed) noexcept
{
    crt_srand(seed);
}

int _stricmp(const char* a, const char* b)
{
    // A null argument never compares equal, not even to another null.
    if (!a || !b)
        return 0x7FFFFFFF;
    for (;; ++a, ++b)
    {
        // The unsigned cast makes bytes from 0x80 up sort after ASCII rather than as negative
        // values.
        const int ca = Lower(static_cast<unsigned char>(*a));
        const int cb = Lower(static_cast<unsigned char>(*b));
        // Also ends at a shared terminator with 0; a shorter string meets its terminator first and
        // sorts lower. "abc" against "ABD" gives 'c' - 'd' = -1.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

int _strnicmp(const char* a, const char* b, size_t count)
{
    if (!a || !b)
        return 0x7FFFFFFF;
    // A count of 0 makes two non-null strings equal, and nothing after a terminator is read.
    for (size_t i = 0; i < count; ++i)
    {
        const int ca = Lower(static_cast<unsigned char>(a[i]));
        const int cb = Lower(static_cast<unsigned char>(b[i]));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

char* _strupr(char* text)
{
    // Converts in place, so the text must be writable; null is simply handed back.
    if (text)
        for (char* p = text; *p; ++p)
            *p = char(Upper(static_cast<unsigned char>(*p)));
    return text;
}

char* _strlwr(char* text)
{
    if (text)
        for (char* p = text; *p; ++p)
            *p = char(Lower(static_cast<unsigned char>(*p)));
    return text;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* source, int sourceLength,
                        WCHAR* destination, int destinationLength)
{
    if (!source || sourceLength < -1 || destinationLength < 0 ||
        (codePage != CP_ACP && codePage != CP_UTF8))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted and counted too. With an explicit length the output is
    // terminated only if the source range holds a zero.
    const size_t n = sourceLength == -1 ? strlen(source) + 1 : size_t(sourceLength);
    const auto* bytes = reinterpret_cast<const unsigned char*>(source);
    std::u16string wide;
    if (codePage == CP_ACP)
    {
        // One byte gives exactly one unit here; only 0x80 to 0x9F need the table.
        for (size_t i = 0; i < n; ++i)
            wide.push_back(bytes[i] >= 0x80 && bytes[i] < 0xA0 ? kCp1252High[bytes[i] - 0x80]
                                                               : char16_t(bytes[i]));
    }
    else
    {
        std::u32string codes;
        DecodeUtf8(bytes, n, codes);
        for (char32_t c : codes)
        {
            if (c >= 0x10000)
            {
                // Codes above 0xFFFF take two units: U+1F600 less 0x10000 is 0xF600, whose upper
                // bits give D83D and lower ten DE00.
                wide.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
                wide.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
            }
            else
                wide.push_back(char16_t(c));
        }
    }
    if (wide.size() > 0x7FFFFFFF)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A length of 0 asks for the size needed, so it is answered before the destination is checked,
    // which may then be null.
    if (destinationLength == 0)
        return int(wide.size());
    if (!destination || size_t(destinationLength) < wide.size())
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(wide.begin(), wide.end(), destination);
    return int(wide.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* source, int sourceLength,
                        char* destination, int destinationLength, const char* defaultChar,
                        BOOL* usedDefault)
{
    if (!source || sourceLength < -1 || destinationLength < 0 ||
        (codePage != CP_ACP && codePage != CP_UTF8))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = 0;
    if (sourceLength == -1)
    {
        while (source[n])
            ++n;
        // Counts the terminator, so that it is converted as well.
        ++n;
    }
    else
        n = size_t(sourceLength);
    std::u32string codes;
    DecodeUtf16(source, n, codes);
    std::string bytes;
    bool defaulted = false;
    for (char32_t c : codes)
    {
        if (codePage == CP_ACP)
        {
            char out;
            if (!EncodeCp1252(c, &out))
            {
                // An unpaired surrogate ends up here too, since DecodeUtf16 has made it U+FFFD,
                // which Windows-1252 lacks. UTF-8 can hold every decoded code, so defaulted stays
                // false there.
                out = defaultChar ? *defaultChar : '?';
                defaulted = true;
            }
            bytes.push_back(out);
        }
        else if (c < 0x80)
            bytes.push_back(char(c));
        else if (c < 0x800)
        {
            bytes.push_back(char(0xC0 | (c >> 6)));
            bytes.push_back(char(0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
            bytes.push_back(char(0xE0 | (c >> 12)));
            bytes.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(char(0x80 | (c & 0x3F)));
        }
        else
        {
            bytes.push_back(char(0xF0 | (c >> 18)));
            bytes.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            bytes.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    // Set before the size checks, so the caller also gets it from a size query or when the buffer
    // is too small.
    if (usedDefault)
        *usedDefault = defaulted;
    if (bytes.size() > 0x7FFFFFFF)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (destinationLength == 0)
        return int(bytes.size());
    if (!destination || size_t(destinationLength) < bytes.size())
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(bytes.begin(), bytes.end(), destination);
    return int(bytes.size());
}
