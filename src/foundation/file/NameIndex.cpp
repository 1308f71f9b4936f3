/*
 * Maps file names to entry numbers through a hash table, with names brought to one spelling first.
 * tNameKey holds a name in that spelling together with its hash, so one key can serve many
 * lookups. cNameIndex keeps its slots and key pointers in two parallel arrays and steps to the
 * next slot when one is taken. It stores the pointers and not the text, so the keys must outlive
 * the index or its next Clear.
 */
#include "foundation/file/NameIndex.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"

namespace
{
// Only a to z change case; bytes outside ASCII stay as they are. "maps/a.txt" becomes
// "MAPS\A.TXT".
inline char KeyChar(char c)
{
    if (c >= 'a' && c <= 'z')
        return char(c - 'a' + 'A');
    return c == '/' ? '\\' : c;
}
} // namespace

tNameKey::tNameKey(const char* name) : m_text(m_small), m_length(0), m_hash(0)
{
    GUARD("tNameKey::tNameKey");
    if (!name)
        name = "";
    m_length = strlen(name);
    // A name that fits with its terminator stays in the object's own buffer; longer ones go to the
    // heap, and the destructor tells the two apart by the pointer.
    if (m_length >= sizeof m_small)
        m_text = static_cast<char*>(SMALLOC(m_length + 1));
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < m_length; ++i)
    {
        const char c = KeyChar(name[i]);
        m_text[i] = c;
        // The cast keeps bytes above 127 from being sign-extended into the upper bits of the hash.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    m_text[m_length] = 0;
    m_hash = h;
    UNGUARD;
}

tNameKey::~tNameKey()
{
    GUARD("tNameKey::~tNameKey");
    if (m_text != m_small)
        SFREE(m_text);
    UNGUARD;
}

bool tNameKey::Normalize(const char* name, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return false;
    buffer[0] = 0;
    if (!name)
        return true;
    size_t n = strlen(name);
    // A name that does not fit is refused with an empty buffer, never cut short.
    if (n >= size)
        return false;
    for (size_t i = 0; i < n; ++i)
        buffer[i] = KeyChar(name[i]);
    buffer[n] = 0;
    return true;
}

cNameIndex::~cNameIndex()
{
    GUARD("cNameIndex::~cNameIndex");
    Clear();
    UNGUARD;
}

void cNameIndex::Clear()
{
    GUARD("cNameIndex::Clear");
    if (m_slots)
        SFREE(m_slots);
    if (m_keys)
        SFREE(m_keys);
    m_slots = nullptr;
    m_keys = nullptr;
    m_mask = 0;
    m_count = 0;
    UNGUARD;
}

// The size starts at 64 and doubles, so it stays a power of two and m_mask can replace a division.
void cNameIndex::Grow()
{
    GUARD("cNameIndex::Grow");
    const size_t oldSize = m_slots ? m_mask + 1 : 0;
    const size_t newSize = oldSize ? oldSize * 2 : 64;
    tSlot* oldSlots = m_slots;
    const char** oldKeys = m_keys;
    m_slots = static_cast<tSlot*>(SMALLOC(newSize * sizeof(tSlot)));
    m_keys = static_cast<const char**>(SMALLOC(newSize * sizeof(const char*)));
    for (size_t i = 0; i < newSize; ++i)
    {
        m_slots[i].m_tag = 0;
        m_slots[i].m_index = -1;
        m_keys[i] = nullptr;
    }
    m_mask = newSize - 1;
    for (size_t j = 0; j < oldSize; ++j)
    {
        if (oldSlots[j].m_index < 0)
            continue;
        // A slot's place depends on the mask, so each key is hashed again from its text, which
        // must therefore still exist.
        const uint64_t hash = HashNameKey(oldKeys[j], strlen(oldKeys[j]));
        size_t i = size_t(hash) & m_mask;
        while (m_slots[i].m_index >= 0)
            i = (i + 1) & m_mask;
        m_slots[i] = oldSlots[j];
        m_keys[i] = oldKeys[j];
    }
    if (oldSlots)
        SFREE(oldSlots);
    if (oldKeys)
        SFREE(oldKeys);
    UNGUARD;
}

bool cNameIndex::Add(const char* key, int index)
{
    GUARD("cNameIndex::Add");
    if (!key || index < 0)
        return false;
    const size_t length = strlen(key);
    const uint64_t hash = HashNameKey(key, length);
    // A name already present keeps its first index, and the new one is refused.
    if (FindRaw(key, hash) >= 0)
        return false;
    // At most half full, so probes stay short and an empty slot always ends them.
    if (!m_slots || size_t(m_count + 1) * 2 > m_mask + 1)
        Grow();
    // Computed after any growth, because Grow changes the mask. With 64 slots, the 32nd entry
    // still fits (64 is not above 64); the 33rd doubles the table to 128.
    size_t i = size_t(hash) & m_mask;
    while (m_slots[i].m_index >= 0)
        i = (i + 1) & m_mask;
    m_slots[i].m_tag = Tag(hash);
    m_slots[i].m_index = index;
    m_keys[i] = key;
    ++m_count;
    return true;
    UNGUARD;
}
