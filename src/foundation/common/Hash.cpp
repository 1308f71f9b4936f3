/*
 * Keeps values under text keys in a fixed number of buckets, each a singly linked chain. Hash
 * picks the bucket, Store adds at the chain's head and Remove unlinks one entry. The table owns
 * its entries, and deleting an entry also deletes those behind it, so a single entry must be
 * detached first.
 */
#include "foundation/common/Hash.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"

// Deletes the chain behind this entry one by one: a long chain must not cost stack depth.
cHashEntry::~cHashEntry()
{
    GUARD("cHashEntry::~cHashEntry");
    cHashEntry* next = m_next;
    m_next = nullptr;
    while (next)
    {
        cHashEntry* after = next->m_next;
        next->m_next = nullptr;
        SDELETE(next);
        next = after;
    }
    m_key.Clear();
    UNGUARD;
}

cHashTable::cHashTable(int bucketCount) : m_buckets(nullptr), m_bucketCount(0)
{
    GUARD("cHashTable::cHashTable");
    // Hash divides by the bucket count, so zero must never get through.
    if (bucketCount < 1)
        RAISE_ERROR(LOG_SYSTEM, "cHashTable: invalid bucket count %d\n", bucketCount);
    m_buckets = static_cast<cHashEntry**>(SMALLOC(sizeof(cHashEntry*) * static_cast<size_t>(bucketCount)));
    for (int i = 0; i < bucketCount; ++i)
        m_buckets[i] = nullptr;
    m_bucketCount = bucketCount;
    UNGUARD;
}

cHashTable::~cHashTable()
{
    GUARD("cHashTable::~cHashTable");
    if (m_buckets)
    {
        for (int i = 0; i < m_bucketCount; ++i)
        {
            if (m_buckets[i])
            {
                cHashEntry* head = m_buckets[i];
                m_buckets[i] = nullptr;
                // Deleting the head takes the whole chain with it.
                SDELETE(head);
            }
        }
        SFREE(m_buckets);
        m_buckets = nullptr;
    }
    UNGUARD;
}

uint32_t cHashTable::Hash(const cText& key) const
{
    // Summed in unsigned arithmetic: the same bits as a 32-bit signed sum, without its overflow,
    // and never a negative bucket.
    uint32_t sum = 0;
    const char* text = key.GetText();
    const int length = key.GetLength();
    for (int i = 0; i < length; ++i)
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
    // With 16 buckets "ab" sums to 97 + 98 = 195 and lands in bucket 3; "ba" lands there too, as
    // order does not count.
    return sum % static_cast<uint32_t>(m_bucketCount);
}

void cHashTable::Store(const cText& key, const tHashValue& value)
{
    GUARD("cHashTable::Store");
    const uint32_t bucket = Hash(key);
    // A key already present keeps its old value; replacing it takes a Remove first.
    for (cHashEntry* entry = m_buckets[bucket]; entry; entry = entry->m_next)
    {
        if (!(entry->m_key != key))
            return;
    }
    cHashEntry* entry = SNEW cHashEntry;
    entry->m_key = key;
    entry->m_value = value;
    entry->m_next = m_buckets[bucket];
    m_buckets[bucket] = entry;
    UNGUARD;
}

void cHashTable::Remove(const cText& key)
{
    GUARD("cHashTable::Remove");
    // The link is the address of the pointer leading to the entry, so the head needs no special
    // case.
    cHashEntry** link = &m_buckets[Hash(key)];
    while (*link)
    {
        cHashEntry* entry = *link;
        if (entry->m_key == key)
        {
            *link = entry->m_next;
            // Otherwise the entry's destructor would delete the rest of the chain, which is still
            // in the table.
            entry->m_next = nullptr;
            SDELETE(entry);
            return;
        }
        link = &entry->m_next;
    }
    UNGUARD;
}
