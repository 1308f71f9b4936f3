/*
 * Stores search records by index and keeps those indices in a heap or an unordered list. A record
 * goes into the store first, because queueing its index reads the total and node from there. From
 * then on the heap sorts by its own copy of the key, so a record whose total changes has to be
 * deleted from the heap and queued again. Moves inside either container are written back to the
 * grid node concerned, and the primary variants differ in translating a primary node to its grid
 * node first.
 */
#include "world/path/PathQueue.h"

// ---------------------------------------------------------------------------------------------
// cBufList

cBufList::cBufList() : cList<tSearchNode>(5000, 1000) {}

tSearchNode* cBufList::Insert(tSearchNode& node)
{
    GUARD("cBufList::Insert");
    // An index of 0 or more names an existing record. It is overwritten where it stands, so the
    // indices held by the lists and parent links keep naming it.
    if (node.m_storeIndex >= 0)
    {
        if (node.m_storeIndex >= Count())
            RAISE_ERROR(LOG_PATH, "cBufList: store index %d beyond the %d stored nodes\n",
                        node.m_storeIndex, Count());
        tSearchNode* stored = Get(node.m_storeIndex);
        *stored = node;
        return stored;
    }
    node.m_storeIndex = Count();
    return cList<tSearchNode>::Insert(node);
    UNGUARD;
}

tSearchNode* cBufList::Insert(const tSearchNode& node)
{
    // Works on a copy because the argument cannot take the index; the caller finds it in the
    // returned record.
    tSearchNode copy = node;
    return Insert(copy);
}

// ---------------------------------------------------------------------------------------------
// cPathQueue, cPPathQueue

cPathQueue::cPathQueue(const cBufList* store, tPathNode* nodes, int capacity)
    : cPQueue<int>(nullptr, capacity, 16), m_store(store), m_nodes(nodes), m_primaries(nullptr),
      m_slots(nullptr), m_slotCapacity(0)
{
}

cPathQueue::~cPathQueue()
{
    GUARD("cPathQueue::~cPathQueue");
    if (m_slots)
        SFREE(m_slots);
    m_slots = nullptr;
    UNGUARD;
}

int cPathQueue::GridNodeOf(int storeIndex) const
{
    const int node = m_store->At(storeIndex).m_node;
    return m_primaries ? m_primaries[node].m_gridNode : node;
}

int cPathQueue::DoEnQ(int storeIndex)
{
    MakeRoom();
    // MakeRoom replaces only m_elements, so the slots are resized here to match before place
    // m_count + 1 is written.
    if (m_slotCapacity != m_capacity)
    {
        m_slots =
            static_cast<tSlot*>(SREALLOC(sizeof(tSlot) * static_cast<size_t>(m_capacity), m_slots));
        m_slotCapacity = m_capacity;
    }
    const tSlot slot = {m_store->At(storeIndex).m_total, GridNodeOf(storeIndex)};
    int i = ++m_count;
    while (i > 1)
    {
        const int p = i / 2;
        // Strictly cheaper only: among equal costs the earlier element stays on top.
        if (!(slot.key < m_slots[p].key))
            break;
        Move(p, i);
        i = p;
    }
    Put(i, storeIndex, slot);
    return i;
}

int cPathQueue::SiftDown(double key, int hole)
{
    int c = 2 * hole;
    // The last place still holds the element being re-seated, so only children below m_count take
    // part; the caller lowers the count afterwards.
    while (c < m_count)
    {
        if (c < m_count - 1 && m_slots[c + 1].key < m_slots[c].key)
            ++c;
        if (!(key > m_slots[c].key))
            break;
        Move(c, hole);
        hole = c;
        c *= 2;
    }
    return hole;
}

int cPathQueue::DoDeQ(int& storeIndex)
{
    if (m_count < 1)
        return 0;
    storeIndex = m_elements[1];
    // The removed node keeps the open position it had; the search clears its open mark.
    const int last = m_elements[m_count];
    const tSlot slot = m_slots[m_count];
    const int hole = SiftDown(slot.key, 1);
    Put(hole, last, slot);
    --m_count;
    return 1;
}

void cPathQueue::DoDelete(int place)
{
    if (m_count < 1)
        return;
    if (place < 1 || place > m_count)
        RAISE_ERROR(LOG_PATH, "cPathQueue: place %d outside the %d queued nodes\n", place, m_count);
    const int last = m_elements[m_count];
    const tSlot slot = m_slots[m_count];
    int hole = place;
    // The last element can come from another branch and be cheaper than the hole's parent. With
    // keys 1, 10, 2, 11, 12, 3, deleting place 4 moves 10 down to it and puts 3 at place 2.
    while (hole > 1 && slot.key < m_slots[hole / 2].key)
    {
        Move(hole / 2, hole);
        hole /= 2;
    }
    if (hole == place)
        hole = SiftDown(slot.key, hole);
    Put(hole, last, slot);
    --m_count;
}

int cPathQueue::EnQ(const int& storeIndex)
{
    GUARD("cPathQueue::EnQ");
    return DoEnQ(storeIndex);
    UNGUARD;
}

int cPathQueue::DeQ(int& storeIndex)
{
    GUARD("cPathQueue::DeQ");
    return DoDeQ(storeIndex);
    UNGUARD;
}

void cPathQueue::Delete(int place)
{
    GUARD("cPathQueue::Delete");
    DoDelete(place);
    UNGUARD;
}

cPPathQueue::cPPathQueue(const cBufList* store, const tPrimaryNode* primaries, tPathNode* nodes,
                         int capacity)
    : cPathQueue(store, nodes, capacity)
{
    m_primaries = primaries;
}

int cPPathQueue::EnQ(const int& storeIndex)
{
    GUARD("cPPathQueue::EnQ");
    return DoEnQ(storeIndex);
    UNGUARD;
}

int cPPathQueue::DeQ(int& storeIndex)
{
    GUARD("cPPathQueue::DeQ");
    return DoDeQ(storeIndex);
    UNGUARD;
}

void cPPathQueue::Delete(int place)
{
    GUARD("cPPathQueue::Delete");
    DoDelete(place);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cCloseList, cPCloseList

cCloseList::cCloseList(const cBufList* store, tPathNode* nodes, int capacity)
    : cList<int>(capacity, 100), m_store(store), m_nodes(nodes), m_primaries(nullptr)
{
}

tPathNode& cCloseList::GridNodeOf(int storeIndex) const
{
    const int node = m_store->At(storeIndex).m_node;
    return m_nodes[m_primaries ? m_primaries[node].m_gridNode : node];
}

void cCloseList::DoDelete(int position)
{
    const int last = Count() - 1;
    if (last < 0 || position < 0 || position > last)
        return;
    if (position < last)
    {
        // Fills the hole with the last element, so no other index shifts. Of five entries,
        // deleting position 1 sends entry 4 there, and its grid node then records 1.
        const int moved = *Get(last);
        *Get(position) = moved;
        GridNodeOf(moved).m_closedPos = position;
    }
    cList<int>::Remove(last);
}

void cCloseList::Delete(int position)
{
    GUARD("cCloseList::Delete");
    DoDelete(position);
    UNGUARD;
}

cPCloseList::cPCloseList(const cBufList* store, const tPrimaryNode* primaries, tPathNode* nodes,
                         int capacity)
    : cCloseList(store, nodes, capacity)
{
    m_primaries = primaries;
}

void cPCloseList::Delete(int position)
{
    GUARD("cPCloseList::Delete");
    DoDelete(position);
    UNGUARD;
}
