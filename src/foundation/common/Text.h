#pragma once
// cText: an owned heap copy of a C string, the key type of the hash tables.
//
// Null and the empty string both count as the empty text. Copies are deep, assignment is safe
// against itself, and comparisons are exact (case matters), lengths first. The storage comes
// from the accounted allocator.

#include <cstddef>

class cText
{
public:
    cText() : m_text(nullptr), m_length(0) {}
    // A null pointer makes the empty text.
    cText(const char* text);
    cText(const cText& other);
    cText(cText&& other) noexcept;
    virtual ~cText();

    cText& operator=(const cText& other);
    cText& operator=(cText&& other) noexcept;
    cText& operator=(const char* text);

    // Frees the text; the object is then the empty text.
    void Clear();

    // 1 when the texts differ, 0 when they are identical.
    int operator!=(const cText& other) const;
    int operator==(const cText& other) const;

    int GetLength() const { return m_length; }
    // The owned text, or null for the empty text made without one.
    const char* GetText() const { return m_text; }

private:
    void Assign(const char* text, int length);

    char* m_text;
    int m_length;
};

// A copy of a C string through the accounted allocator (null for null); the caller frees it with
// SFREE.
char* sstrdup(const char* text);
