#pragma once
// cHashTable: a chained hash table from a cText key to one pointer-sized value.
//
// The bucket count is fixed at construction. New entries go to the head of their chain, and
// Store keeps the first value stored under a key: storing a key again changes nothing. Keys
// compare exactly, case included. The table owns its entries and their keys, never what a value
// points to: an owner that stores pointers deletes those objects itself. One owner, one thread.

#include <cstdint>
#include <cstring>

#include "foundation/common/Text.h"

// Wide enough for an index or an object pointer.
typedef uintptr_t tHashValue;

// One entry of a bucket's chain. Deleting an entry deletes the rest of its chain.
class cHashEntry
{
public:
    cHashEntry() : m_value(0), m_next(nullptr) {}
    virtual ~cHashEntry();

    cHashEntry(const cHashEntry&) = delete;
    cHashEntry& operator=(const cHashEntry&) = delete;

    cText m_key;
    tHashValue m_value;
    cHashEntry* m_next;
};

class cHashTable
{
public:
    explicit cHashTable(int bucketCount = 256);
    virtual ~cHashTable();

    cHashTable(const cHashTable&) = delete;
    cHashTable& operator=(const cHashTable&) = delete;

    // The bucket of a key: the sum of its characters as signed bytes, read as an unsigned 32-bit
    // number, modulo the bucket count. Anagrams share a bucket.
    virtual uint32_t Hash(const cText& key) const;

    // Adds the key with its value unless the key is already there.
    void Store(const cText& key, const tHashValue& value);
    // Copies the value of the key out and answers true; false (value untouched) when absent.
    bool Find(const cText& key, tHashValue& value) const
    {
        for (const cHashEntry* entry = m_buckets[Hash(key)]; entry; entry = entry->m_next)
        {
            // The comparison of cText::operator==, inline: lengths first, then the characters.
            const int length = key.GetLength();
            if (entry->m_key.GetLength() == length &&
                (length == 0 || std::memcmp(entry->m_key.GetText(), key.GetText(), size_t(length)) == 0))
            {
                value = entry->m_value;
                return true;
            }
        }
        return false;
    }
    // Unlinks and deletes the key's entry; nothing when it is absent.
    void Remove(const cText& key);

    int GetBucketCount() const { return m_bucketCount; }
    // The head of a bucket's chain (newest entry first), for walks over every entry.
    cHashEntry* GetBucket(int index) const { return m_buckets[index]; }

private:
    cHashEntry** m_buckets;
    int m_bucketCount;
};
