#pragma once
// cSort<T, N>: a fixed buffer of N places, each a payload and a float key, that sorts itself by
// key with the largest key first.
//
// The places live inside the object: no allocation ever. Add past the last place drops the entry
// and answers 0, so a producer that outruns the buffer loses its surplus instead of writing past
// it. The sort is a Hoare quicksort: records with equal keys may change order, and NaN keys end
// up somewhere but never stop the sort from finishing. Payloads are copied whole; pointer
// payloads keep their full width. One owner, one thread.

#include "foundation/debug/Guard.h"

template <class T, int N>
class cSort
{
    static_assert(N > 0, "cSort needs at least one place");

public:
    struct tPlace
    {
        T m_payload;
        float m_key;
    };

    cSort() : m_count(0) {}
    virtual ~cSort() {}

    // Copies the payload and its key into the next place; 0 (nothing stored) when all places are
    // taken.
    int Add(const T& payload, const float& key)
    {
        if (m_count >= N)
            return 0;
        m_places[m_count].m_payload = payload;
        m_places[m_count].m_key = key;
        ++m_count;
        return 1;
    }
    int Count() const { return m_count; }
    void Reset() { m_count = 0; }
    tPlace* Get(int index) { return &m_places[index]; }
    const tPlace* Get(int index) const { return &m_places[index]; }
    static constexpr int GetCapacity() { return N; }

    // Sorts the places first to last (inclusive) by key, descending; nothing unless first < last.
    // The range is clipped to the places in use.
    void Sort(int first, int last);

private:
    void qSort(int first, int last);

    tPlace m_places[N];
    int m_count;
};

template <class T, int N>
void cSort<T, N>::Sort(int first, int last)
{
    GUARD("cSort::Sort");
    if (first < 0)
        first = 0;
    if (last > m_count - 1)
        last = m_count - 1;
    if (first < last)
        qSort(first, last);
    UNGUARD;
}

template <class T, int N>
void cSort<T, N>::qSort(int first, int last)
{
    GUARD("cSort::qSort");
    const float pivot = m_places[(first + last) >> 1].m_key;
    int i = first;
    int j = last;
    // The scans stop at any key that does not compare past the pivot, NaN included, and the
    // places exchanged behind them bound the next scans, so i and j stay inside first..last.
    while (i <= j)
    {
        while (m_places[i].m_key > pivot)
            ++i;
        while (m_places[j].m_key < pivot)
            --j;
        if (i <= j)
        {
            const tPlace swap = m_places[i];
            m_places[i] = m_places[j];
            m_places[j] = swap;
            ++i;
            --j;
        }
    }
    if (first < j)
        Sort(first, j);
    if (i < last)
        Sort(i, last);
    UNGUARD;
}
