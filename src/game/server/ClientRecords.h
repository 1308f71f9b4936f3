#pragma once
// The server's per-client records by client id, with the operations of an ordered map that the
// server uses. A record is large (its snapshot history alone is tens of kilobytes), so a tree of
// records makes every lookup walk several of them through the cache. Here the ids sit side by
// side in one sorted array (each with its record's address) and the records are held apart: a
// lookup searches a few cache lines of ids and touches only the record it finds.
//
// As with a map: records never move (references stay valid until their own erase), iteration
// runs by ascending id, and an iterator survives the insertion or erasure of other records. An
// iterator keeps its record's id and finds its place again when the table changed under it; one
// whose own record was erased moves on to the next id above.

#include "foundation/debug/Memory.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <vector>

template <class tRecord> class cClientRecords
{
public:
    struct tEntry
    {
        const int first;
        tRecord second;
    };

private:
    template <bool kConst> class tIterator
    {
        using tTable = std::conditional_t<kConst, const cClientRecords, cClientRecords>;

    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = tEntry;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<kConst, const tEntry&, tEntry&>;
        using pointer = std::conditional_t<kConst, const tEntry*, tEntry*>;

        tIterator() = default;
        tIterator(tTable* table, size_t at)
            : m_table(table), m_at(at),
              m_id(at < table->m_slots.size() ? table->m_slots[at].m_id : kEndId)
        {
            if (at >= table->m_slots.size())
                m_at = kEnd;
        }
        // The const form from the other.
        operator tIterator<true>() const
        {
            if (m_at == kEnd || !m_table)
                return tIterator<true>(m_table, kEnd, 0);
            return tIterator<true>(m_table, m_at, m_id);
        }

        reference operator*() const
        {
            Sync();
            return *m_table->m_slots[m_at].m_entry;
        }
        pointer operator->() const { return &**this; }
        tIterator& operator++()
        {
            Sync();
            const std::vector<tSlot>& slots = m_table->m_slots;
            if (m_at < slots.size() && slots[m_at].m_id == m_id)
                ++m_at;
            if (m_at < slots.size())
                m_id = slots[m_at].m_id;
            else
                m_at = kEnd;
            return *this;
        }
        tIterator operator++(int)
        {
            tIterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const tIterator& a, const tIterator& b)
        {
            const bool endA = a.AtEnd(), endB = b.AtEnd();
            return endA || endB ? endA == endB : a.m_at == b.m_at;
        }

    private:
        friend class cClientRecords;
        template <bool> friend class tIterator;
        static constexpr size_t kEnd = ~size_t(0);
        static constexpr int kEndId = 0;
        tIterator(tTable* table, size_t at, int id) : m_table(table), m_at(at), m_id(id) {}

        // The place of the id again, when records came or went before it.
        void Sync() const
        {
            if (m_at == kEnd)
                return;
            const std::vector<tSlot>& slots = m_table->m_slots;
            if (m_at < slots.size() && slots[m_at].m_id == m_id)
                return;
            m_at = m_table->Place(m_id);
        }
        bool AtEnd() const
        {
            if (m_at == kEnd)
                return true;
            Sync();
            return m_at >= m_table->m_slots.size();
        }

        tTable* m_table = nullptr;
        mutable size_t m_at = kEnd;
        int m_id = kEndId;
    };

public:
    using iterator = tIterator<false>;
    using const_iterator = tIterator<true>;

    cClientRecords() = default;
    cClientRecords(const cClientRecords&) = delete;
    cClientRecords& operator=(const cClientRecords&) = delete;
    ~cClientRecords() { clear(); }

    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, iterator::kEnd, 0); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, const_iterator::kEnd, 0); }

    size_t size() const { return m_slots.size(); }
    bool empty() const { return m_slots.empty(); }

    iterator find(int id)
    {
        const size_t at = Place(id);
        return Holds(at, id) ? iterator(this, at) : end();
    }
    const_iterator find(int id) const
    {
        const size_t at = Place(id);
        return Holds(at, id) ? const_iterator(this, at) : end();
    }
    // The record, or null: the lookup without an iterator.
    tRecord* Find(int id)
    {
        const size_t at = Place(id);
        return Holds(at, id) ? &m_slots[at].m_entry->second : nullptr;
    }
    const tRecord* Find(int id) const { return const_cast<cClientRecords*>(this)->Find(id); }
    // The same, trying first the place the caller expects: a walk over the network's client list
    // by index meets the same ids at the same places, the two lists being sorted alike.
    tRecord* Find(int id, size_t place)
    {
        if (Holds(place, id))
            return &m_slots[place].m_entry->second;
        return Find(id);
    }
    size_t count(int id) const { return Find(id) ? 1 : 0; }

    // The record of the id, made (value-initialised) when there is none.
    tRecord& operator[](int id)
    {
        static constexpr const char* kTraceName = "cClientRecords::operator[]";
        const size_t at = Place(id);
        if (Holds(at, id))
            return m_slots[at].m_entry->second;
        tEntry* entry = SNEW tEntry{id, tRecord()};
        m_slots.insert(m_slots.begin() + std::ptrdiff_t(at), tSlot{id, entry});
        return entry->second;
    }

    // Erases the iterator's record; the iterator to the next.
    iterator erase(iterator it)
    {
        it.Sync();
        if (Holds(it.m_at, it.m_id))
            EraseAt(it.m_at);
        return iterator(this, it.m_at == iterator::kEnd ? m_slots.size() : it.m_at);
    }
    size_t erase(int id)
    {
        const size_t at = Place(id);
        if (!Holds(at, id))
            return 0;
        EraseAt(at);
        return 1;
    }
    void clear()
    {
        static constexpr const char* kTraceName = "cClientRecords::clear";
        // Emptied first, so a record's destructor never sees itself still listed.
        std::vector<tSlot> slots;
        slots.swap(m_slots);
        for (const tSlot& slot : slots)
            SDELETE(slot.m_entry);
    }

private:
    // The first place whose id is not below the given one. Without branches on the ids: the
    // ids asked for are unrelated from one call to the next, so a branch would be mispredicted
    // at every other step.
    size_t Place(int id) const
    {
        const tSlot* first = m_slots.data();
        size_t n = m_slots.size();
        if (n == 0)
            return 0;
        const tSlot* base = first;
        while (n > 1)
        {
            const size_t half = n / 2;
            base = base[half].m_id < id ? base + half : base;
            n -= half;
        }
        return size_t(base - first) + (base->m_id < id ? 1 : 0);
    }
    bool Holds(size_t at, int id) const { return at < m_slots.size() && m_slots[at].m_id == id; }
    void EraseAt(size_t at)
    {
        static constexpr const char* kTraceName = "cClientRecords::erase";
        tEntry* entry = m_slots[at].m_entry;
        m_slots.erase(m_slots.begin() + std::ptrdiff_t(at));
        SDELETE(entry);
    }

    // By ascending id; a record's id beside it, so a lookup that finds its place reads one line.
    struct tSlot
    {
        int m_id;
        tEntry* m_entry;
    };
    std::vector<tSlot> m_slots;
};
