#pragma once
// cList<T>: the growable array every subsystem keeps its collections in.
//
// Elements are plain data: they are copied bit for bit, never destroyed, and a list of pointers
// never owns what they point to. Appending grows the storage by the fixed step when the list is
// full; Remove fills the hole with the last element, so the order is kept only by appends. The
// storage never shrinks before the destructor. Addresses handed out by Insert and Get stay valid
// only until the next growth. One owner, one thread.

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"

template <class T>
class cList
{
    // Growth and Remove move elements with memcpy; that is only sound for such types.
    static_assert(std::is_trivially_copyable_v<T>, "cList holds plain data only");

public:
    cList(int capacity, int step);
    virtual ~cList();

    cList(const cList&) = delete;
    cList& operator=(const cList&) = delete;

    // Appends a copy; returns the address of the new element inside the storage.
    virtual T* Insert(const T& element);
    // Appends a copy; returns the new element's index.
    virtual int Add(const T& element);
    // Removes an element without keeping the order: the last element takes its place.
    virtual void Remove(int index);

    // No bounds check in release builds: 0 <= index < Count() is the caller's to keep.
    T* Get(int index) const
    {
#ifndef NDEBUG
        ASSERT(index >= 0 && index <= m_lastIndex);
#endif
        return &m_elements[index];
    }
    int Count() const { return m_lastIndex + 1; }
    void Reset() { m_lastIndex = -1; }
    int IsEmpty() const { return m_lastIndex < 0 ? 1 : 0; }

    int GetCapacity() const { return m_capacity; }
    int GetStep() const { return m_step; }

private:
    int m_lastIndex;
    int m_step;
    int m_capacity;
    T* m_elements;
};

template <class T>
cList<T>::cList(int capacity, int step)
{
    GUARD("cList<T>::cList");
    if (capacity < 0)
        RAISE_ERROR(LOG_SYSTEM, "cList: invalid capacity %d\n", capacity);
    m_lastIndex = -1;
    m_step = step;
    m_capacity = capacity;
    m_elements = nullptr;
    if (capacity > 0)
    {
        m_elements = static_cast<T*>(SMALLOC(sizeof(T) * static_cast<size_t>(capacity)));
        for (int i = 0; i < capacity; ++i)
            new (&m_elements[i]) T;
    }
    UNGUARD;
}

template <class T>
cList<T>::~cList()
{
    GUARD("cList<T>::~cList");
    if (m_elements)
        SFREE(m_elements);
    m_elements = nullptr;
    m_capacity = 0;
    m_lastIndex = -1;
    UNGUARD;
}

template <class T>
T* cList<T>::Insert(const T& element)
{
    GUARD("cList<T>::Insert");
    if (m_capacity - m_lastIndex < 2)
    {
        // The element may live inside this list; keep a copy across the move.
        alignas(T) unsigned char copy[sizeof(T)];
        std::memcpy(copy, &element, sizeof(T));
        if (m_step < 1)
            RAISE_ERROR(LOG_SYSTEM, "cList: list of %d elements is full and cannot grow (step %d)\n",
                        m_capacity, m_step);
        const int64_t newCapacity = static_cast<int64_t>(m_capacity) + m_step;
        if (newCapacity > INT32_MAX)
            RAISE_ERROR(LOG_SYSTEM, "cList: capacity overflow (%d + %d)\n", m_capacity, m_step);
        // realloc moves the block without an element-wise copy where the heap can, which keeps a
        // long list built in small steps from going quadratic. Bitwise moves are what the list
        // promises its elements anyway.
        T* grown = static_cast<T*>(SREALLOC(sizeof(T) * static_cast<size_t>(newCapacity), m_elements));
        for (int64_t i = m_capacity; i < newCapacity; ++i)
            new (&grown[i]) T;
        m_elements = grown;
        m_capacity = static_cast<int>(newCapacity);
        ++m_lastIndex;
        std::memcpy(static_cast<void*>(&m_elements[m_lastIndex]), copy, sizeof(T));
        return &m_elements[m_lastIndex];
    }
    ++m_lastIndex;
    std::memcpy(static_cast<void*>(&m_elements[m_lastIndex]), &element, sizeof(T));
    return &m_elements[m_lastIndex];
    UNGUARD;
}

template <class T>
int cList<T>::Add(const T& element)
{
    GUARD("cList<T>::Add");
    cList<T>::Insert(element);
    return m_lastIndex;
    UNGUARD;
}

template <class T>
void cList<T>::Remove(int index)
{
#ifndef NDEBUG
    ASSERT(index >= 0 && index <= m_lastIndex);
#endif
    if (index < 0 || index > m_lastIndex)
        return;
    if (index < m_lastIndex)
        std::memcpy(static_cast<void*>(&m_elements[index]), &m_elements[m_lastIndex], sizeof(T));
    --m_lastIndex;
}
