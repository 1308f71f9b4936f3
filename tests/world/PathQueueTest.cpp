// The path finder's containers: heap order and recorded positions under random operations, ties,
// walks, closed-list deletion, and the store growing under the lists.

#include "world/path/PathQueue.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace
{
// A store and a node table sized for the tests; node numbers index the table directly.
struct Fixture
{
    explicit Fixture(int nodes) : table(static_cast<size_t>(nodes)) {}
    cBufList store;
    std::vector<tPathNode> table;

    // The store index goes in as -1, which asks for a new record. Insert writes the index it
    // assigned back into n, and that index is what the queues and closed lists take.
    int Store(double total, int node, int parent = -1)
    {
        tSearchNode n = {total, total, node, -1, parent};
        store.Insert(n);
        return n.m_storeIndex;
    }
};

// Every place holds an element no cheaper than its parent, and every queued node's grid node
// records its place.
void ExpectHeap(const cPathQueue& q, const cBufList& store, const std::vector<tPathNode>& table,
                const tPrimaryNode* primaries = nullptr)
{
    // Places count from 1, so the parent of place p is p / 2 (places 4 and 5 both hang under 2). A
    // failing ASSERT leaves only this helper; the calling test goes on.
    for (int place = 1; place <= q.Count(); ++place)
    {
        int e;
        q.Get(place, e);
        const int node = store.At(e).m_node;
        // In a primary queue m_node numbers a primary node, while the position is still kept in
        // the grid node it lies on, hence the extra lookup.
        const int grid = primaries ? primaries[node].m_gridNode : node;
        ASSERT_EQ(table[static_cast<size_t>(grid)].m_openPos, place) << "node " << node;
        if (place > 1)
        {
            int parent;
            q.Get(place / 2, parent);
            ASSERT_LE(store.At(parent).m_total, store.At(e).m_total) << "place " << place;
        }
    }
}

int IntCompare(const int* a, const int* b)
{
    // Comparing instead of subtracting keeps the sign right for values whose difference would
    // overflow an int.
    return *a < *b ? -1 : (*a > *b ? 1 : 0);
}
} // namespace

// A multiset of costs mirrors the queue: both take the same inserts and removals, and after each
// step the sizes must agree and the whole heap is checked again.
TEST(PathQueue, RandomOperationsKeepOrderAndPositions)
{
    for (int seed = 1; seed <= 5; ++seed)
    {
        // The seed is fixed and the raw generator output is used, so a failing run can be repeated
        // exactly.
        std::mt19937 rng(seed);
        Fixture f(4000);
        cPathQueue q(&f.store, f.table.data(), 8); // small start: growth is exercised too
        std::multiset<double> oracle;
        std::map<int, int> queuedNode; // node -> store index
        int nextNode = 0;
        for (int step = 0; step < 3000; ++step)
        {
            // 0 to 4 inserts, 5 to 7 takes the cheapest, 8 and 9 delete from an arbitrary place.
            // Inserts and removals are equally likely, so the queue also runs empty at times.
            const int op = static_cast<int>(rng() % 10);
            if (op < 5 && nextNode < 4000)
            {
                // Few distinct costs: plenty of ties.
                const double cost = static_cast<double>(rng() % 40);
                const int idx = f.Store(cost, nextNode);
                q.EnQ(idx);
                queuedNode[nextNode++] = idx;
                oracle.insert(cost);
            }
            else if (op < 8)
            {
                int idx = -1;
                const int got = q.DeQ(idx);
                ASSERT_EQ(got, oracle.empty() ? 0 : 1);
                if (got)
                {
                    // Only the cost is compared, because among equal costs the multiset cannot say
                    // which node should come out.
                    ASSERT_EQ(f.store.At(idx).m_total, *oracle.begin());
                    oracle.erase(oracle.begin());
                    // The record is still readable after DeQ: the queue gives up the index, not
                    // the stored node.
                    queuedNode.erase(f.store.At(idx).m_node);
                }
            }
            else if (!queuedNode.empty())
            {
                auto it = queuedNode.begin();
                std::advance(it, static_cast<long>(rng() % queuedNode.size()));
                // Delete takes a place in the heap, not a store index. The place comes from the
                // node table, so a stale m_openPos would remove the wrong element and show up as a
                // mismatch.
                const int place = f.table[static_cast<size_t>(it->first)].m_openPos;
                const double cost = f.store.At(it->second).m_total;
                q.Delete(place);
                // Erasing through the iterator removes a single entry; erasing by value would drop
                // every tie of that cost.
                oracle.erase(oracle.find(cost));
                queuedNode.erase(it);
            }
            ASSERT_EQ(q.Count(), static_cast<int>(oracle.size()));
            ExpectHeap(q, f.store, f.table);
        }
    }
}

TEST(PathQueue, EqualCostsLeaveInArrivalOrder)
{
    Fixture f(4);
    cPathQueue q(&f.store, f.table.data(), 2000);
    const double costs[] = {5, 3, 8, 3};
    for (int i = 0; i < 4; ++i)
        q.EnQ(f.Store(costs[i], i));
    std::vector<std::pair<double, int>> out;
    int idx;
    while (q.DeQ(idx))
        out.emplace_back(f.store.At(idx).m_total, f.store.At(idx).m_node);
    // Nodes 1 and 3 both cost 3, and node 1 was queued first. Comparing node numbers along with
    // costs is what makes the order of the tie count.
    const std::vector<std::pair<double, int>> expected = {{3, 1}, {3, 3}, {5, 0}, {8, 2}};
    EXPECT_EQ(out, expected);
    EXPECT_EQ(q.DeQ(idx), 0);
}

TEST(PathQueue, WalkVisitsPlacesInStorageOrder)
{
    Fixture f(3);
    cPathQueue q(&f.store, f.table.data(), 2000);
    int e = -1;
    // On an empty queue neither starting nor continuing a walk yields an element.
    EXPECT_EQ(q.LFirst(e), 0);
    EXPECT_EQ(q.LNext(e), 0);
    // The heap ends up holding nodes 2, 0, 1 at places 1 to 3: 9 swaps with 10, then 8 enters at
    // place 3 and swaps with 9. That differs from both arrival order and cost order (2, 1, 0), so
    // the walk cannot pass by following either.
    for (int i = 0; i < 3; ++i)
        q.EnQ(f.Store(10.0 - i, i)); // 10, 9, 8: each new one rises
    std::vector<int> walked;
    for (int more = q.LFirst(e); more; more = q.LNext(e))
        walked.push_back(e);
    std::vector<int> places;
    for (int p = 1; p <= 3; ++p)
    {
        q.Get(p, e);
        places.push_back(e);
    }
    EXPECT_EQ(walked, places);
    EXPECT_EQ(q.LNext(e), 0); // the walk has ended
    // Walking only reads; nothing is taken out.
    EXPECT_EQ(q.Count(), 3);
}

TEST(PathQueue, DeletingTheLastPlaceOnlyShortens)
{
    Fixture f(5);
    cPathQueue q(&f.store, f.table.data(), 2000);
    // Rising costs never move up, so node i stays at place i + 1 and place 5 is the last.
    for (int i = 0; i < 5; ++i)
        q.EnQ(f.Store(i, i));
    std::vector<int> before;
    for (int p = 1; p <= 4; ++p)
    {
        int e;
        q.Get(p, e);
        before.push_back(e);
    }
    q.Delete(5);
    ASSERT_EQ(q.Count(), 4);
    for (int p = 1; p <= 4; ++p)
    {
        int e;
        q.Get(p, e);
        EXPECT_EQ(e, before[static_cast<size_t>(p - 1)]);
    }
    ExpectHeap(q, f.store, f.table);
    cPathQueue empty(&f.store, f.table.data(), 2000);
    empty.Delete(1); // nothing to delete, nothing happens
    EXPECT_EQ(empty.Count(), 0);
}

TEST(PathQueue, GenericHeapGrowsAndOrders)
{
    cPQueue<int> q(IntCompare, 2, 3);
    std::vector<int> in = {9, 4, 7, 1, 8, 2, 6, 3, 5, 0};
    for (int v : in)
        q.EnQ(v);
    EXPECT_EQ(q.Count(), 10);
    // Places run from 1 to 10, so an array indexed by place needs 11 slots for ten elements.
    EXPECT_GE(q.GetCapacity(), 11);
    // The last place is a leaf, and which value it holds is left open: the checks below ask only
    // that nine values remain and come out sorted.
    q.Delete(q.Count());
    std::vector<int> out;
    int v;
    while (q.DeQ(v))
        out.push_back(v);
    EXPECT_EQ(out.size(), 9u);
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
    EXPECT_EQ(q.IsEmpty(), 1);
}

TEST(PathQueue, PrimaryQueueRecordsPositionsInGridNodes)
{
    Fixture f(20);
    // Primary node p lies at grid node 19 - p.
    std::vector<tPrimaryNode> primaries(10);
    for (int p = 0; p < 10; ++p)
        primaries[static_cast<size_t>(p)] = {19 - p, 0, 0};
    cPPathQueue q(&f.store, primaries.data(), f.table.data(), 2000);
    // 7 and 10 share no factor, so the costs are 0 to 9 once each, in the order 0, 7, 4, 1, 8, 5,
    // 2, 9, 6, 3.
    for (int p = 0; p < 10; ++p)
        q.EnQ(f.Store((p * 7) % 10, p));
    ExpectHeap(q, f.store, f.table, primaries.data());
    // Primary 3, of cost 1, has its place recorded in grid node 16. Cost 0 stays queued and must
    // still be the first out.
    q.Delete(f.table[19 - 3].m_openPos);
    ExpectHeap(q, f.store, f.table, primaries.data());
    int e;
    q.DeQ(e);
    EXPECT_EQ(f.store.At(e).m_total, 0.0);
    ExpectHeap(q, f.store, f.table, primaries.data());
}

TEST(PathCloseList, DeleteMovesTheLastIntoTheHole)
{
    Fixture f(8);
    cCloseList closed(&f.store, f.table.data(), 2000);
    for (int i = 0; i < 4; ++i)
    {
        closed.Insert(f.Store(i, i));
        // Closed positions are indices from 0, unlike the open queue's places from 1. The test
        // records them itself after each insert.
        f.table[static_cast<size_t>(i)].m_closedPos = closed.Count() - 1;
    }
    closed.Delete(5); // beyond the last index 3
    EXPECT_EQ(closed.Count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.table[static_cast<size_t>(i)].m_closedPos, i);
    // Node 3, the last, moves from index 3 to index 1, and its recorded position must follow.
    closed.Delete(1);
    ASSERT_EQ(closed.Count(), 3);
    EXPECT_EQ(f.store.At(*closed.Get(1)).m_node, 3);
    EXPECT_EQ(f.table[3].m_closedPos, 1);
    closed.Delete(2); // the last one: nothing moves
    EXPECT_EQ(closed.Count(), 2);
    EXPECT_EQ(f.table[3].m_closedPos, 1);

    std::vector<tPrimaryNode> primaries = {{7, 0, 0}, {6, 0, 0}, {5, 0, 0}};
    cPCloseList pclosed(&f.store, primaries.data(), f.table.data(), 2000);
    for (int p = 0; p < 3; ++p)
        pclosed.Insert(f.Store(p, p));
    // Primary 2 fills index 0, and the new position belongs in its grid node, 5, not in table
    // entry 2.
    pclosed.Delete(0);
    EXPECT_EQ(f.table[5].m_closedPos, 0);
    cCloseList empty(&f.store, f.table.data(), 2000);
    empty.Delete(0);
    EXPECT_EQ(empty.Count(), 0);
}

TEST(PathBufList, GrowingStoreKeepsEveryReference)
{
    Fixture f(6001);
    cPathQueue open(&f.store, f.table.data(), 2000);
    cCloseList closed(&f.store, f.table.data(), 2000);
    EXPECT_EQ(f.store.GetCapacity(), 5000);
    // A chain of 4999 records (parents), the odd ones open, the even ones closed.
    for (int i = 0; i < 4999; ++i)
    {
        // Record 0 gets parent -1, the start of the chain; every later one points to the record
        // before it.
        const int idx = f.Store(i % 97, i, i - 1);
        ASSERT_EQ(idx, i);
        if (i % 2)
            open.EnQ(idx);
        else
        {
            closed.Insert(idx);
            f.table[static_cast<size_t>(i)].m_closedPos = closed.Count() - 1;
        }
    }
    const tSearchNode* before = f.store.Get(0);
    const int current = 4998;
    // The 5000th and 5001st inserts: the store is full and moves.
    f.Store(1.5, 4999, current);
    const int last = f.Store(2.5, 5000, current);
    EXPECT_EQ(last, 5000);
    // The store has grown by 1000 records, which makes room for index 5000.
    EXPECT_EQ(f.store.GetCapacity(), 6000);
    (void)before; // may dangle now; only indices are kept
    for (int i = 0; i <= 5000; ++i)
    {
        ASSERT_EQ(f.store.At(i).m_node, i);
        ASSERT_EQ(f.store.At(i).m_storeIndex, i);
    }
    // Record 0 has no parent, and 4999 and 5000 both hang on record 4998, so the loop covers only
    // the chain between them.
    for (int i = 1; i < 4999; ++i)
        ASSERT_EQ(f.store.At(i).m_parent, i - 1);
    EXPECT_EQ(f.store.At(5000).m_parent, current);
    // The queue holds indices and reads the costs through the store, so its order must survive the
    // move.
    ExpectHeap(open, f.store, f.table);
    // The closed list received the even nodes in turn, so index p holds node 2p: index 3 holds
    // node 6.
    for (int p = 0; p < closed.Count(); ++p)
        ASSERT_EQ(f.store.At(*closed.Get(p)).m_node, 2 * p);
}

TEST(PathBufList, StoredNodeIsOverwrittenInPlace)
{
    cBufList store;
    tSearchNode a = {1.0, 1.0, 7, -1, -1};
    tSearchNode* stored = store.Insert(a);
    EXPECT_EQ(a.m_storeIndex, 0);
    EXPECT_EQ(stored->m_storeIndex, 0);
    a.m_total = 9.0;
    // The first insert left index 0 in a, so this one overwrites record 0 instead of adding
    // another, and the count stays at 1.
    store.Insert(a);
    EXPECT_EQ(store.Count(), 1);
    EXPECT_EQ(store.At(0).m_total, 9.0);
    const tSearchNode b = {2.0, 2.0, 8, -1, 0};
    // b is const and keeps its -1, so the assigned index can be read only from the stored record.
    EXPECT_EQ(store.Insert(b)->m_storeIndex, 1);
    EXPECT_EQ(store.Count(), 2);
}
