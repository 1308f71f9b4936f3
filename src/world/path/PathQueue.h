#pragma once
// The containers of the path finder: a binary min-heap template, the open lists of the detailed
// and the primary search, their closed lists and the store that holds every search node.
//
// Search nodes live by value in one growing store (cBufList). The open and closed lists and the
// parent links hold store indices, never addresses, so the store may grow and move at any time
// without anything to re-point. Each open list records every element's heap place, and each
// closed list every element's position, in the grid node the element stands for; that lets the
// search find and drop a node in place. All of it is owned by one cPathGrid, main thread only.

#include "foundation/common/List.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "world/path/PathRecords.h"

#include <cstdint>

// cPQueue<T>: a binary min-heap of plain elements in places 1 to count (place 0 is never used),
// with removal from any place and a walk over the places in storage order. Among equal elements
// the earlier one stays nearer the top. It grows by its step when full and never shrinks.
template <class T> class cPQueue
{
public:
    // Negative when the first element goes before the second. The path queues pass none and
    // compare costs themselves.
    typedef int (*tCompare)(const T* a, const T* b);

    cPQueue(tCompare compare, int capacity, int step);
    virtual ~cPQueue();

    cPQueue(const cPQueue&) = delete;
    cPQueue& operator=(const cPQueue&) = delete;

    // Appends and sifts up; returns the element's place.
    virtual int EnQ(const T& element);
    // 0 when empty; else copies the top element out, removes it and repairs the heap, 1.
    virtual int DeQ(T& element);
    // Starts a walk at place 1; 0 when empty.
    virtual int LFirst(T& element);
    // The next place of the walk; 0 (and the walk ends) past the last element or without a walk.
    virtual int LNext(T& element);
    // The element at a place (1 to count); the place is the caller's to keep valid.
    virtual void Get(int place, T& element) const;
    // Removes the element at a place (1 to count) and repairs the heap; nothing when empty.
    virtual void Delete(int place);
    virtual void Reset() { m_count = 0; }
    virtual int Count() const { return m_count; }
    virtual int IsEmpty() const { return m_count < 1 ? 1 : 0; }

    int GetCapacity() const { return m_capacity; }

protected:
    // Makes room for one more element: grows by the step when fewer than two places are free.
    void MakeRoom();

    tCompare m_compare;
    int m_count;
    int m_capacity;
    int m_step;
    int m_cursor;
    T* m_elements;
};

// The search store: every search node of the running search by value. Inserting a node that is
// already stored (store index 0 or more) overwrites its record in place; a new node is appended
// and gets its store index. Starts with 5000 places and grows by 1000.
class cBufList : public cList<tSearchNode>
{
public:
    cBufList();

    // Stores the node; returns the stored record. The argument receives the store index too.
    tSearchNode* Insert(tSearchNode& node);
    tSearchNode* Insert(const tSearchNode& node) override;

    tSearchNode& At(int storeIndex) const { return *Get(storeIndex); }
};

// cPathQueue: the open list of the detailed search, a heap of store indices ordered by the total
// cost of their search nodes. Every move is written to the open position of the node's grid node.
// Each place also keeps its element's cost and grid node, so sifting never leaves the heap's own
// arrays.
class cPathQueue : public cPQueue<int>
{
public:
    cPathQueue(const cBufList* store, tPathNode* nodes, int capacity);
    ~cPathQueue() override;

    int EnQ(const int& storeIndex) override;
    int DeQ(int& storeIndex) override;
    void Delete(int place) override;
    // The total cost of the element at a place (1 to count).
    double KeyAt(int place) const { return m_slots[place].key; }

    // After the grid has loaded new node records.
    void SetNodes(tPathNode* nodes) { m_nodes = nodes; }

protected:
    struct tSlot
    {
        double key;
        int32_t grid;
    };

    int GridNodeOf(int storeIndex) const;
    void Put(int place, int element, const tSlot& slot)
    {
        m_elements[place] = element;
        m_slots[place] = slot;
        m_nodes[slot.grid].m_openPos = place;
    }
    void Move(int from, int to) { Put(to, m_elements[from], m_slots[from]); }
    int DoEnQ(int storeIndex);
    int DoDeQ(int& storeIndex);
    void DoDelete(int place);
    // Re-seats a key from the hole downwards; returns the final hole.
    int SiftDown(double key, int hole);

    const cBufList* m_store;
    tPathNode* m_nodes;
    const tPrimaryNode* m_primaries; // set by the primary queue: node numbers are primary nodes
    tSlot* m_slots;
    int m_slotCapacity;
};

// cPPathQueue: the open list of a primary search; node numbers are primary nodes and positions
// go to their grid nodes.
class cPPathQueue : public cPathQueue
{
public:
    cPPathQueue(const cBufList* store, const tPrimaryNode* primaries, tPathNode* nodes,
                int capacity);

    int EnQ(const int& storeIndex) override;
    int DeQ(int& storeIndex) override;
    void Delete(int place) override;

    void SetTables(const tPrimaryNode* primaries, tPathNode* nodes)
    {
        m_primaries = primaries;
        m_nodes = nodes;
    }
};

// cCloseList: the closed list of the detailed search, an unordered list of store indices. The
// caller appends with Insert and records the new last index in the grid node; Delete moves the
// last element into the hole and records its new position.
class cCloseList : public cList<int>
{
public:
    cCloseList(const cBufList* store, tPathNode* nodes, int capacity);

    // Nothing when empty or when the position lies beyond the last element.
    virtual void Delete(int position);
    void Remove(int position) override { Delete(position); }

    void SetNodes(tPathNode* nodes) { m_nodes = nodes; }

protected:
    tPathNode& GridNodeOf(int storeIndex) const;
    void DoDelete(int position);
    const cBufList* m_store;
    tPathNode* m_nodes;
    const tPrimaryNode* m_primaries;
};

// cPCloseList: the closed list of a primary search, reaching grid nodes through primary nodes.
class cPCloseList : public cCloseList
{
public:
    cPCloseList(const cBufList* store, const tPrimaryNode* primaries, tPathNode* nodes,
                int capacity);

    void Delete(int position) override;

    void SetTables(const tPrimaryNode* primaries, tPathNode* nodes)
    {
        m_primaries = primaries;
        m_nodes = nodes;
    }
};

// ---------------------------------------------------------------------------------------------
// cPQueue<T>

template <class T> cPQueue<T>::cPQueue(tCompare compare, int capacity, int step)
{
    GUARD("cPQueue<T>::cPQueue");
    if (capacity < 2 || step < 1)
        RAISE_ERROR(LOG_PATH, "cPQueue: invalid capacity %d or step %d\n", capacity, step);
    m_compare = compare;
    m_count = 0;
    m_capacity = capacity;
    m_step = step;
    m_cursor = -1;
    m_elements = static_cast<T*>(SMALLOC(sizeof(T) * static_cast<size_t>(capacity)));
    UNGUARD;
}

template <class T> cPQueue<T>::~cPQueue()
{
    GUARD("cPQueue<T>::~cPQueue");
    if (m_elements)
        SFREE(m_elements);
    m_elements = nullptr;
    m_capacity = 0;
    m_count = 0;
    m_cursor = -1;
    UNGUARD;
}

template <class T> void cPQueue<T>::MakeRoom()
{
    if (m_capacity - m_count >= 2)
        return;
    if (static_cast<int64_t>(m_capacity) + m_step > INT32_MAX)
        RAISE_ERROR(LOG_PATH, "cPQueue: capacity overflow (%d + %d)\n", m_capacity, m_step);
    T* grown = static_cast<T*>(SMALLOC(sizeof(T) * static_cast<size_t>(m_capacity + m_step)));
    for (int i = 1; i <= m_count; ++i)
        grown[i] = m_elements[i];
    SFREE(m_elements);
    m_elements = grown;
    m_capacity += m_step;
}

template <class T> int cPQueue<T>::EnQ(const T& element)
{
    GUARD("cPQueue<T>::EnQ");
    const T copy = element; // the element may live in the storage that MakeRoom replaces
    MakeRoom();
    int i = ++m_count;
    while (i > 1)
    {
        const int p = i / 2;
        if (m_compare(&copy, &m_elements[p]) >= 0)
            break;
        m_elements[i] = m_elements[p];
        i = p;
    }
    m_elements[i] = copy;
    return i;
    UNGUARD;
}

template <class T> int cPQueue<T>::DeQ(T& element)
{
    GUARD("cPQueue<T>::DeQ");
    if (m_count < 1)
        return 0;
    element = m_elements[1];
    Delete(1);
    return 1;
    UNGUARD;
}

template <class T> int cPQueue<T>::LFirst(T& element)
{
    GUARD("cPQueue<T>::LFirst");
    if (m_count < 1)
    {
        m_cursor = -1;
        return 0;
    }
    element = m_elements[1];
    m_cursor = 1;
    return 1;
    UNGUARD;
}

template <class T> int cPQueue<T>::LNext(T& element)
{
    if (m_cursor < 1)
        return 0;
    ++m_cursor;
    if (m_cursor > m_count)
    {
        m_cursor = -1;
        return 0;
    }
    element = m_elements[m_cursor];
    return 1;
}

template <class T> void cPQueue<T>::Get(int place, T& element) const
{
    element = m_elements[place];
}

template <class T> void cPQueue<T>::Delete(int place)
{
    GUARD("cPQueue<T>::Delete");
    if (m_count < 1 || place < 1 || place > m_count)
        return;
    const T last = m_elements[m_count];
    int hole = place;
    // Up first: the last element may go before the parent of the hole.
    while (hole > 1 && m_compare(&last, &m_elements[hole / 2]) < 0)
    {
        m_elements[hole] = m_elements[hole / 2];
        hole /= 2;
    }
    if (hole == place)
    {
        // Down: children below the count, ties to the left, stop above an equal child.
        int c = 2 * hole;
        while (c < m_count)
        {
            if (c < m_count - 1 && m_compare(&m_elements[c + 1], &m_elements[c]) < 0)
                ++c;
            if (m_compare(&last, &m_elements[c]) <= 0)
                break;
            m_elements[hole] = m_elements[c];
            hole = c;
            c *= 2;
        }
    }
    m_elements[hole] = last;
    --m_count;
    UNGUARD;
}
