#pragma once
// cNameIndex: the look-up of an archive's directory by whole name. Names are the directory's
// keys: upper-cased, backslash separators. The index maps a key to the first entry that has it
// (later entries of the same key are shadowed, as the first entry of a name wins), with open
// addressing over a power-of-two table, so a look-up costs one hash of the key and a probe or
// two whatever the archive's size.
//
// tNameKey turns a caller's name into such a key once (any case, either slash, any length), so
// that a search over many archives hashes it a single time.
//
// The index does not own the names: they belong to the directory entries, which must outlive
// the index or be released together with it. One owner, one thread.

#include <cstddef>
#include <cstdint>
#include <cstring>

// FNV-1a over the bytes of a key.
inline uint64_t HashNameKey(const char* text, size_t length)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < length; ++i)
    {
        h ^= static_cast<unsigned char>(text[i]);
        h *= 1099511628211ull;
    }
    return h;
}

// A name as a directory key: ASCII letters upper-cased, '/' turned into '\'.
class tNameKey
{
public:
    explicit tNameKey(const char* name);
    ~tNameKey();
    tNameKey(const tNameKey&) = delete;
    tNameKey& operator=(const tNameKey&) = delete;

    const char* GetText() const { return m_text; }
    size_t GetLength() const { return m_length; }
    uint64_t GetHash() const { return m_hash; }

    // The key form of a name written into a buffer of size bytes; false (buffer empty) when the
    // name does not fit.
    static bool Normalize(const char* name, char* buffer, size_t size);

private:
    char m_small[256];
    char* m_text;
    size_t m_length;
    uint64_t m_hash;
};

class cNameIndex
{
public:
    cNameIndex() {}
    ~cNameIndex();
    cNameIndex(const cNameIndex&) = delete;
    cNameIndex& operator=(const cNameIndex&) = delete;

    // Adds entry number index under its key; a key already present keeps its first entry and
    // the call answers false.
    bool Add(const char* key, int index);
    // The entry index of the key, or -1.
    int Find(const tNameKey& key) const { return FindRaw(key.GetText(), key.GetHash()); }
    void Clear();
    int GetCount() const { return m_count; }

private:
    struct tSlot
    {
        uint32_t m_tag;
        int32_t m_index; // -1: empty
    };
    static uint32_t Tag(uint64_t hash) { return uint32_t(hash >> 32); }
    void Grow();
    int FindRaw(const char* key, uint64_t hash) const
    {
        if (!m_slots)
            return -1;
        const uint32_t tag = Tag(hash);
        for (size_t i = size_t(hash) & m_mask;; i = (i + 1) & m_mask)
        {
            const tSlot& slot = m_slots[i];
            if (slot.m_index < 0)
                return -1;
            if (slot.m_tag == tag && strcmp(m_keys[i], key) == 0)
                return slot.m_index;
        }
    }

    tSlot* m_slots = nullptr;
    // The keys by slot (pointers into the entries), for the comparison and for rehashing.
    const char** m_keys = nullptr;
    size_t m_mask = 0;
    int m_count = 0;
};
