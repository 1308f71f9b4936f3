/*
 * Manages the single heap block behind a text and the character count kept beside it. Copies from
 * a string or another text go through Assign, which allocates length plus one bytes, while moves
 * hand the block over without allocating. Clear frees the block and returns the object to null
 * with length zero. Comparison rests on the cached length, so the pointer and the length must
 * change together.
 */
#include "foundation/common/Text.h"

#include <cstdint>
#include <cstring>

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"

namespace
{
int CheckedLength(const char* text)
{
    static constexpr const char* kTraceName = "cText::cText";
    const size_t length = text ? std::strlen(text) : 0;
    // The limit leaves room for the terminator: even the longest accepted text has a length plus
    // one that fits an int.
    if (length > static_cast<size_t>(INT32_MAX - 1))
        RAISE_ERROR(LOG_SYSTEM, "cText: text of %zu characters is too long\n", length);
    return static_cast<int>(length);
}
}

cText::cText(const char* text) : m_text(nullptr), m_length(0)
{
    GUARD("cText::cText");
    if (text)
        Assign(text, CheckedLength(text));
    UNGUARD;
}

cText::cText(const cText& other) : m_text(nullptr), m_length(0)
{
    GUARD("cText::cText");
    if (other.m_text)
        Assign(other.m_text, other.m_length);
    UNGUARD;
}

cText::cText(cText&& other) noexcept : m_text(other.m_text), m_length(other.m_length)
{
    // The source must let go of the block, or both destructors would free it.
    other.m_text = nullptr;
    other.m_length = 0;
}

cText::~cText()
{
    GUARD("cText::~cText");
    Clear();
    UNGUARD;
}

// Makes the new copy before letting the old one go, so assigning a text to itself (or from a
// pointer into itself) is safe.
void cText::Assign(const char* text, int length)
{
    GUARD("cText::=");
    char* copy = static_cast<char*>(SMALLOC(static_cast<size_t>(length) + 1));
    std::memcpy(copy, text, static_cast<size_t>(length));
    // Only length characters were copied, so the terminator is written here and the source need
    // not have one at that place.
    copy[length] = 0;
    char* old = m_text;
    m_text = copy;
    m_length = length;
    if (old)
        SFREE(old);
    UNGUARD;
}

cText& cText::operator=(const cText& other)
{
    GUARD("cText::=");
    if (this == &other)
        return *this;
    if (other.m_text)
        Assign(other.m_text, other.m_length);
    else
        Clear();
    return *this;
    UNGUARD;
}

cText& cText::operator=(cText&& other) noexcept
{
    if (this != &other)
    {
        char* old = m_text;
        m_text = other.m_text;
        m_length = other.m_length;
        other.m_text = nullptr;
        other.m_length = 0;
        if (old)
            SFREE(old);
    }
    return *this;
}

cText& cText::operator=(const char* text)
{
    GUARD("cText::=");
    if (text)
        Assign(text, CheckedLength(text));
    else
        Clear();
    return *this;
    UNGUARD;
}

void cText::Clear()
{
    GUARD("cText::Clear");
    if (m_text)
        SFREE(m_text);
    m_text = nullptr;
    m_length = 0;
    UNGUARD;
}

int cText::operator!=(const cText& other) const
{
    GUARD("cText::!=");
    if (m_length != other.m_length)
        return 1;
    // Two empty texts may differ in storage: one made from "" owns a one-byte block, one made from
    // null has none. Answering here keeps a null pointer out of memcmp.
    if (m_length == 0)
        return 0;
    return std::memcmp(m_text, other.m_text, static_cast<size_t>(m_length)) != 0 ? 1 : 0;
    UNGUARD;
}

int cText::operator==(const cText& other) const
{
    GUARD("cText::==");
    return (*this != other) ? 0 : 1;
    UNGUARD;
}

char* sstrdup(const char* text)
{
    GUARD("sstrdup");
    if (!text)
        return nullptr;
    // The size counts the terminator, so the copy brings it along: "abc" takes 4 bytes.
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(SMALLOC(size));
    std::memcpy(copy, text, size);
    return copy;
    UNGUARD;
}
