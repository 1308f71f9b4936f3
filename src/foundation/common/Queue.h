#pragma once
// cQueue<T>: a fixed-capacity ring queue of plain records.
//
// The capacity is set once; the queue never grows, and EnQ on a full queue drops the new element
// without a word (a caller that wants the newest elements takes the oldest out first). Besides
// taking elements out at the front, a caller can walk the queued elements with First and Next
// without removing them; the walk cursor is an offset from the head, so a DeQ during a walk moves
// the walk one element on. DeQ on an empty queue hands out nothing: the pointer form answers null,
// the copying form leaves its argument alone. One owner, one thread.

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"

template <class T>
class cQueue
{
    static_assert(std::is_trivially_copyable_v<T>, "cQueue holds plain data only");

public:
    explicit cQueue(int capacity);
    virtual ~cQueue();

    cQueue(const cQueue&) = delete;
    cQueue& operator=(const cQueue&) = delete;

    // Appends a copy at the back; does nothing when the queue is full.
    void EnQ(const T& element);
    // Takes the place at the back and returns it for the caller to fill; null when the queue is
    // full. Its contents are what the place last held.
    T* Append()
    {
        if (IsFull())
            return nullptr;
        ++m_lastOffset;
        return &m_elements[Place(m_lastOffset)];
    }
    // Takes the head element out and returns its place, which keeps its contents until a later
    // EnQ reuses it; null when the queue is empty.
    T* DeQ();
    // Copies the head element out and removes it; on an empty queue the argument is untouched.
    void DeQ(T& element);
    // Starts a walk: copies the head element out and answers 1; 0 when empty.
    int First(T& element);
    // Continues the walk: copies the next element out and answers 1; 0 once past the end.
    int Next(T& element);

    int IsFull() const { return m_capacity - m_lastOffset < 2 ? 1 : 0; }
    // The client's name for the full test: no place left for another element.
    int IsLastElement() const { return IsFull(); }
    int IsEmpty() const { return m_lastOffset < 0 ? 1 : 0; }
    void Reset()
    {
        m_head = 0;
        m_lastOffset = -1;
    }

    int Count() const { return m_lastOffset + 1; }
    int GetCapacity() const { return m_capacity; }

private:
    // The head and an offset are each below the capacity: one wrap at most, without a division
    // (the event queue takes two places per command posted).
    int Place(int offset) const
    {
        const int place = m_head + offset;
        return place >= m_capacity ? place - m_capacity : place;
    }

    int m_capacity;
    int m_head;
    int m_lastOffset;
    int m_cursor;
    T* m_elements;
};

template <class T>
cQueue<T>::cQueue(int capacity)
{
    GUARD("cQueue<T>::cQueue");
    if (capacity < 0)
        RAISE_ERROR(LOG_SYSTEM, "cQueue: invalid capacity %d\n", capacity);
    m_capacity = capacity;
    m_head = 0;
    m_lastOffset = -1;
    m_cursor = -1;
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
cQueue<T>::~cQueue()
{
    GUARD("cQueue<T>::~cQueue");
    if (m_elements)
        SFREE(m_elements);
    m_elements = nullptr;
    m_capacity = 0;
    m_head = 0;
    m_lastOffset = -1;
    UNGUARD;
}

template <class T>
void cQueue<T>::EnQ(const T& element)
{
    GUARD("cQueue<T>::EnQ");
    if (IsFull())
        return;
    ++m_lastOffset;
    std::memcpy(static_cast<void*>(&m_elements[Place(m_lastOffset)]), &element, sizeof(T));
    UNGUARD;
}

template <class T>
T* cQueue<T>::DeQ()
{
    GUARD("cQueue<T>::DeQ");
    if (IsEmpty())
        return nullptr;
    T* head = &m_elements[m_head];
    m_head = Place(1);
    --m_lastOffset;
    return head;
    UNGUARD;
}

template <class T>
void cQueue<T>::DeQ(T& element)
{
    GUARD("cQueue<T>::DeQ");
    if (IsEmpty())
        return;
    std::memcpy(static_cast<void*>(&element), &m_elements[m_head], sizeof(T));
    --m_lastOffset;
    m_head = Place(1);
    UNGUARD;
}

template <class T>
int cQueue<T>::First(T& element)
{
    GUARD("cQueue<T>::DeQ");
    if (IsEmpty())
        return 0;
    std::memcpy(static_cast<void*>(&element), &m_elements[m_head], sizeof(T));
    m_cursor = 0;
    return 1;
    UNGUARD;
}

template <class T>
int cQueue<T>::Next(T& element)
{
    GUARD("cQueue<T>::DeQ");
    if (IsEmpty())
        return 0;
    // The cursor runs on past the end, so an element queued after the end is seen only by a new
    // walk. It saturates instead of wrapping round.
    if (m_cursor < INT32_MAX)
        ++m_cursor;
    if (m_cursor > m_lastOffset)
        return 0;
    std::memcpy(static_cast<void*>(&element), &m_elements[Place(m_cursor)], sizeof(T));
    return 1;
    UNGUARD;
}
