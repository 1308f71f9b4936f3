// Entity-leaf links: consistency under random moves, the cache, the sides, and the box tests.

#include "WorldTestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <set>

using namespace worldtest;

namespace
{
// Built on the first call and then shared by the tests below. They load their own trees from its
// bytes, so nothing a test does to a tree reaches the next one.
const tLevel& Grid3()
{
    static const tLevel level = BuildGrid(3);
    return level;
}

// Follows the entity's own list from its head until the -1 that ends it. Heads and links are plain
// indices into one side's pool, so the side the entity was linked on must be current, or the walk
// would read another side's elements.
std::set<int> EntityLeaves(const cBspTree& tree, cObjEntity* e)
{
    std::set<int> out;
    const tBspLinkPool& pool = tree.GetLinkPool(BSP_POOL_ENTITY_LEAF, GetBspSide());
    for (int i = EntLeafHead(e); i != -1; i = pool.m_links[i].m_next)
        EXPECT_TRUE(out.insert(pool.m_links[i].m_leaf).second) << "leaf listed twice";
    return out;
}

// The same relation read from the other end: it scans the lists of the leaves and never uses the
// entity's heads. That lets it still find an element left behind after ClearEntity has set those
// heads to -1.
std::set<int> LeavesHolding(const cBspTree& tree, cObjEntity* e)
{
    std::set<int> out;
    const tBspLinkPool& pool = tree.GetLinkPool(BSP_POOL_LEAF_ENTITY, GetBspSide());
    for (int l = 0; l < tree.m_leafCount; ++l)
        for (int i = tree.m_leaves[l].m_linkHead[GetBspSide()]; i != -1; i = pool.m_links[i].m_next)
            if (pool.m_links[i].m_entity == e)
            {
                EXPECT_TRUE(out.insert(l).second) << "entity listed twice in leaf " << l;
            }
    return out;
}

// The expected answer, worked out from the boxes alone with no tree walk, links or cache, so it
// can't share an error with the code under test.
std::set<int> OverlappedLeaves(const cBspTree& tree, cObjEntity* e)
{
    std::set<int> out;
    for (int l = 0; l < tree.m_leafCount; ++l)
        if (AABBOverlap(EntBound(e), tree.m_leaves[l].m_bounds))
            out.insert(l);
    return out;
}

// Every list of a pool walked from its heads covers the pool's elements exactly once.
int ListedElements(const cBspTree& tree, int kind, const std::vector<cObjEntity*>& entities)
{
    // The leaf pool is reached through the leaves' heads, the other two through the entities'
    // heads. For those two the caller must pass every entity linked on the current side, or the
    // count falls short of the pool's.
    const int side = GetBspSide();
    const tBspLinkPool& pool = tree.GetLinkPool(kind, side);
    int n = 0;
    if (kind == BSP_POOL_LEAF_ENTITY)
    {
        for (int l = 0; l < tree.m_leafCount; ++l)
            for (int i = tree.m_leaves[l].m_linkHead[side]; i != -1; i = pool.m_links[i].m_next)
                ++n;
    }
    else
        for (cObjEntity* e : entities)
            for (int i = kind == BSP_POOL_ENTITY_LEAF ? EntLeafHead(e) : EntCacheHead(e); i != -1;
                 i = pool.m_links[i].m_next)
                ++n;
    return n;
}

// The second argument is half the edge length: centre (250,100,250) with 20 gives x 230 to 270, y
// 80 to 120 and z 230 to 270.
tAABB BoxAt(const cVector3& c, float half)
{
    return tAABB{{c.x - half, c.y - half, c.z - half}, {c.x + half, c.y + half, c.z + half}};
}
} // namespace

TEST(BspLink, TwoHundredEntitiesMovingAtRandomStayConsistent)
{
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(Grid3().m_bytes.data(), Grid3().m_bytes.size(), kNoRender), 1);
    // Links go to the side that is current when UpdateEntity runs, so this stands before the first
    // update. The pool checks below name side 1 outright and depend on it.
    SetBspSide(1);
    std::mt19937 rng(42);
    std::vector<std::unique_ptr<cTestEntity>> owned;
    std::vector<cObjEntity*> entities;
    for (int i = 0; i < 200; ++i)
    {
        // The entities live behind unique_ptr so that their addresses hold while the vector grows;
        // the raw pointers in the second vector and in the links rely on that.
        owned.push_back(std::make_unique<cTestEntity>());
        owned.back()->SetBox(
            BoxAt(RandomAirPoint(Grid3().m_model, rng), 10.0f + (float)(rng() % 60)));
        entities.push_back(owned.back().get());
        tree.UpdateEntity(entities.back());
    }
    std::uniform_real_distribution<float> step(-40.0f, 40.0f);
    for (int round = 0; round < 30; ++round)
    {
        for (cObjEntity* e : entities)
        {
            tAABB b = EntBound(e);
            // Up to 40 units along x and z but only 10 along y.
            const cVector3 d(step(rng), step(rng) * 0.25f, step(rng));
            if (rng() % 10 == 0)
            {
                // About one move in ten is a jump to an unrelated place with a new size, half edge
                // 5 to 84, so old and new leaves may have nothing in common.
                b = BoxAt(RandomAirPoint(Grid3().m_model, rng), 5.0f + (float)(rng() % 80));
            }
            else
            {
                b.m_min.Set(b.m_min.x + d.x, b.m_min.y + d.y, b.m_min.z + d.z);
                b.m_max.Set(b.m_max.x + d.x, b.m_max.y + d.y, b.m_max.z + d.z);
            }
            static_cast<cTestEntity*>(e)->SetBox(b);
            tree.UpdateEntity(e);
            // Three independent views must agree after each single move: the entity's list, the
            // leaves' lists and the plain box overlap. Checking here rather than once per round
            // stops the test at the move that broke them.
            const std::set<int> listed = EntityLeaves(tree, e);
            ASSERT_EQ(listed, LeavesHolding(tree, e));
            ASSERT_EQ(listed, OverlappedLeaves(tree, e));
        }
        // No holes: the pools hold exactly what the lists reach.
        for (int kind = 0; kind < 3; ++kind)
            ASSERT_EQ(tree.GetLinkPool(kind, 1).m_count, ListedElements(tree, kind, entities))
                << kind;
        // Every leaf of an entity's list is in its cache.
        for (cObjEntity* e : entities)
        {
            std::set<int> cache;
            // Only a subset is asked for: the cache is gathered for a box larger than the
            // entity's, so it may name leaves the entity doesn't touch now.
            const tBspLinkPool& pool = tree.GetLinkPool(BSP_POOL_ENTITY_CACHE, 1);
            for (int i = EntCacheHead(e); i != -1; i = pool.m_links[i].m_next)
                cache.insert(pool.m_links[i].m_leaf);
            for (int l : EntityLeaves(tree, e))
                ASSERT_TRUE(cache.count(l));
        }
    }
    // With 200 entities, more than 200 elements means that at least one stands in several leaves;
    // otherwise the test would never exercise lists longer than one.
    EXPECT_GT(tree.GetLinkPool(BSP_POOL_LEAF_ENTITY, 1).m_count, 200);
    EXPECT_EQ(tree.GetLinkPool(BSP_POOL_LEAF_ENTITY, 0).m_count, 0);
    // Clearing takes each out of every list; the pools end empty.
    for (cObjEntity* e : entities)
    {
        tree.ClearEntity(e);
        EXPECT_EQ(EntLeafHead(e), -1);
        EXPECT_EQ(EntCacheHead(e), -1);
        EXPECT_TRUE(LeavesHolding(tree, e).empty());
    }
    for (int kind = 0; kind < 3; ++kind)
        EXPECT_EQ(tree.GetLinkPool(kind, 1).m_count, 0);
}

// A brute-force model of the leaf lists: a relink takes the entity out of every leaf's list,
// the others keeping their order, and pushes it at the head of each leaf its box overlaps.
// Crowded leaves (half the entities start in one room) and a lone RemEntFromLeaf between
// relinks are included; the server walkers must meet the entities in the model's order, and
// every pair of twin elements must name each other.
TEST(BspLink, LeafListsFollowABruteForceModelInOrder)
{
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(Grid3().m_bytes.data(), Grid3().m_bytes.size(), kNoRender), 1);
    SetBspSide(kBspServerSide);
    std::mt19937 rng(7);
    constexpr int kEntities = 300;
    std::vector<std::unique_ptr<cTestEntity>> owned;
    std::vector<cObjEntity*> entities;
    // One list per leaf, front element first, in the order the server walk should meet them.
    std::vector<std::vector<cObjEntity*>> model(size_t(tree.m_leafCount));
    std::vector<bool> linked(kEntities, false);
    const auto unlinkInModel = [&](cObjEntity* e)
    {
        // std::remove keeps the remaining entities in their order, which the comparison in check()
        // depends on.
        for (auto& list : model)
            list.erase(std::remove(list.begin(), list.end(), e), list.end());
    };
    const auto relink = [&](int k, const tAABB& box)
    {
        cObjEntity* e = entities[size_t(k)];
        static_cast<cTestEntity*>(e)->SetBox(box);
        // An equal box must leave the model alone, since moving the entity to the front would
        // disagree with a tree that did nothing. The flag is tested too because a cleared entity
        // needs linking even if its box is the same. The comparison comes before UpdateEntity,
        // while the linked box is still the old one.
        if (linked[size_t(k)] && AABBEqual(box, EntLinkedBox(e)))
        {
            tree.UpdateEntity(e); // unchanged: no relink
            return;
        }
        tree.UpdateEntity(e);
        // Removal first, then insertion at the front: a leaf holding a, b, c reads b, a, c after b
        // is relinked there, and just a, c if b has moved away.
        unlinkInModel(e);
        for (int l : OverlappedLeaves(tree, e))
            model[size_t(l)].insert(model[size_t(l)].begin(), e);
        linked[size_t(k)] = true;
    };
    // An ASSERT that fails in here returns from this lambda only; the test itself goes on.
    const auto check = [&]()
    {
        const tBspLinkPool& leafPool = tree.GetLinkPool(BSP_POOL_LEAF_ENTITY, kBspServerSide);
        const tBspLinkPool& entPool = tree.GetLinkPool(BSP_POOL_ENTITY_LEAF, kBspServerSide);
        int walked = 0;
        for (int l = 0; l < tree.m_leafCount; ++l)
        {
            std::vector<cObjEntity*> met;
            cObjEntity* e = nullptr;
            // The walkers return the element's index and hand the entity back through the pointer;
            // -1 ends the leaf.
            for (int i = tree.FirstServerEntityIn(l, &e); i != -1;
                 i = tree.NextServerEntityIn(i, &e))
            {
                met.push_back(e);
                ASSERT_LT(i, leafPool.m_count);
                EXPECT_EQ(leafPool.m_links[i].m_leaf, l);
                // The pair field is an index into the opposite pool, so whenever an element
                // changes its place there, this one must be updated as well. Both directions are
                // compared, with entity and leaf, to catch a pair that points at a valid but wrong
                // element.
                const int twin = leafPool.m_links[i].m_pair;
                ASSERT_TRUE(twin >= 0 && twin < entPool.m_count) << "leaf element without twin";
                EXPECT_EQ(entPool.m_links[twin].m_pair, i);
                EXPECT_EQ(entPool.m_links[twin].m_entity, e);
                EXPECT_EQ(entPool.m_links[twin].m_leaf, l);
                ++walked;
            }
            // Vectors, not sets: a wrong order fails as well as a missing or doubled entity.
            ASSERT_EQ(met, model[size_t(l)]) << "leaf " << l;
        }
        // No element is left behind in the leaf pool.
        EXPECT_EQ(walked, leafPool.m_count);
        // An entity element's twin, when it has one, names it back.
        for (int i = 0; i < entPool.m_count; ++i)
        {
            const int twin = entPool.m_links[i].m_pair;
            if (twin != -1)
            {
                ASSERT_LT(twin, leafPool.m_count);
                EXPECT_EQ(leafPool.m_links[twin].m_pair, i);
            }
        }
        EXPECT_EQ(ListedElements(tree, BSP_POOL_ENTITY_LEAF, entities), entPool.m_count);
    };
    const cVector3 crowd = RandomAirPoint(Grid3().m_model, rng);
    for (int k = 0; k < kEntities; ++k)
    {
        owned.push_back(std::make_unique<cTestEntity>());
        entities.push_back(owned.back().get());
        const cVector3 at = k % 2 ? crowd : RandomAirPoint(Grid3().m_model, rng);
        relink(k, BoxAt(at, 1.0f + float(rng() % 40)));
    }
    // Checked once before the random operations, so that a fault in first-time linking isn't
    // blamed on them.
    check();
    std::uniform_real_distribution<float> step(-30.0f, 30.0f);
    for (int op = 0; op < 3000; ++op)
    {
        const int k = int(rng() % kEntities);
        cObjEntity* e = entities[size_t(k)];
        // Of twenty values, 0 clears, 1 takes out a single leaf, 2 repeats the present box and the
        // rest move the entity. When 0 or 1 meets an entity that isn't linked, it falls through to
        // the move, which is one way cleared entities come back.
        const int what = int(rng() % 20);
        if (what == 0 && linked[size_t(k)])
        {
            tree.ClearEntity(e);
            unlinkInModel(e);
            linked[size_t(k)] = false;
            EXPECT_EQ(EntLeafHead(e), -1);
        }
        else if (what == 1 && linked[size_t(k)] && EntLeafHead(e) != -1)
        {
            // One leaf alone: the entity keeps the leaf in its own list until it relinks.
            const int leaf = *EntityLeaves(tree, e).begin();
            // The set is ordered, so this is the lowest leaf number in the entity's list; the test
            // for a head other than -1 guarantees there is one. Only that leaf's list loses the
            // entity, in the tree and in the model.
            tree.RemEntFromLeaf(e, leaf);
            auto& list = model[size_t(leaf)];
            list.erase(std::remove(list.begin(), list.end(), e), list.end());
            // The entity's element lost its twin and is no longer counted by check(): relink it
            // at once so the leaf and entity lists agree again.
            relink(k, BoxAt(crowd, 2.0f + float(rng() % 30)));
        }
        else if (what == 2)
            relink(k, linked[size_t(k)] ? EntBound(e) : BoxAt(crowd, 3.0f));
        else
        {
            // Two times in three the new place is near the crowd, which keeps the lists there long
            // and the removals in their middle frequent.
            const cVector3 c = rng() % 3 ? crowd : RandomAirPoint(Grid3().m_model, rng);
            relink(k, BoxAt(cVector3(c.x + step(rng), c.y, c.z + step(rng)),
                            1.0f + float(rng() % 50)));
        }
        // Runs after operations 99, 199 and so on up to 2999, thirty times, because a check walks
        // the whole of both pools.
        if (op % 100 == 99)
            check();
    }
    check();
    for (cObjEntity* e : entities)
        tree.ClearEntity(e);
    for (int kind = 0; kind < 3; ++kind)
        EXPECT_EQ(tree.GetLinkPool(kind, kBspServerSide).m_count, 0);
}

TEST(BspLink, TheCacheSavesTheTreeWalk)
{
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(Grid3().m_bytes.data(), Grid3().m_bytes.size(), kNoRender), 1);
    SetBspSide(0);
    cTestEntity e;
    e.SetBox(BoxAt(cVector3(250, 100, 250), 20));
    tree.UpdateEntity(&e);
    // The colour tells which path the update took, and is how this test sees whether the cache was
    // used.
    EXPECT_EQ(EntLinkColour(&e), kBspLinkColourRebuilt);
    const int cacheSize = tree.GetLinkPool(BSP_POOL_ENTITY_CACHE, 0).m_count;
    // Unchanged: stops at the first compare.
    tree.UpdateEntity(&e);
    // An unchanged box shows the same colour as a relink from the cache, so the colour alone
    // doesn't tell these two apart.
    EXPECT_EQ(EntLinkColour(&e), kBspLinkColourRelink);
    // 4 units: relinked from the cache.
    e.SetBox(BoxAt(cVector3(254, 100, 250), 20));
    tree.UpdateEntity(&e);
    // The cache box reaches 5 units past the entity's box. First linked at x 230 to 270, it allows
    // 225 to 275, and the moved box at 234 to 274 still fits. The cache pool therefore keeps its
    // size.
    EXPECT_EQ(EntLinkColour(&e), kBspLinkColourRelink);
    EXPECT_EQ(tree.GetLinkPool(BSP_POOL_ENTITY_CACHE, 0).m_count, cacheSize);
    // 6 more units: out of the cache box, rebuilt.
    e.SetBox(BoxAt(cVector3(260, 100, 250), 20));
    tree.UpdateEntity(&e);
    // The box now spans x 240 to 280 and passes 275. What counts is the distance from where the
    // cache was built, 10 units, not the length of the last step.
    EXPECT_EQ(EntLinkColour(&e), kBspLinkColourRebuilt);
    // The new cache box is laid around the new position: 260 - 20 - 5 = 235.
    EXPECT_EQ(EntCacheBox(&e).m_min.x, 260.0f - 20.0f - 5.0f);
    tree.ClearEntity(&e);
}

TEST(BspLink, TouchingALeafFaceIsNoLink)
{
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(Grid3().m_bytes.data(), Grid3().m_bytes.size(), kNoRender), 1);
    SetBspSide(0);
    cTestEntity e;
    // Room 0 spans x 0..512: a box ending exactly at its wall touches the solid beyond only.
    e.SetBox(tAABB{{400, 100, 20}, {512, 150, 60}});
    tree.UpdateEntity(&e);
    for (int l : EntityLeaves(tree, &e))
        EXPECT_LT(tree.m_leaves[l].m_bounds.m_min.x, 512.0f);
    // The brute-force overlap has to treat a shared face as no overlap too, or the two sets would
    // differ here.
    EXPECT_EQ(EntityLeaves(tree, &e), OverlappedLeaves(tree, &e));
    tree.ClearEntity(&e);
}

TEST(BspLink, SidesAreKeptApart)
{
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(Grid3().m_bytes.data(), Grid3().m_bytes.size(), kNoRender), 1);
    cTestEntity server, client;
    SetBspSide(1);
    server.SetBox(BoxAt(cVector3(250, 100, 250), 20));
    tree.UpdateEntity(&server);
    SetBspSide(0);
    client.SetBox(BoxAt(cVector3(250, 100, 250), 20));
    tree.UpdateEntity(&client);
    // The entity remembers the side it was linked on; the current side has already changed to 0 by
    // now.
    EXPECT_EQ(EntLinkSide(&server), 1);
    EXPECT_EQ(EntLinkSide(&client), 0);
    tAABB box = BoxAt(cVector3(250, 100, 250), 50);
    cObjEntity* found[8];
    // Goes in as the room in the array and comes back as the number found. The server's entity
    // stands in the same place, yet only the current side's one is returned.
    int count = 8;
    tree.EntsInBound(&box, found, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(found[0], &client);
    // Moving the server's entity with the client's side current is an error report, and nothing
    // of either side is touched.
    server.SetBox(BoxAt(cVector3(300, 100, 250), 20));
    // Taken before the refused update, so that the comparison afterwards shows it stopped before
    // changing a link on either side.
    const int before0 = tree.GetLinkPool(BSP_POOL_LEAF_ENTITY, 0).m_count;
    const int before1 = tree.GetLinkPool(BSP_POOL_LEAF_ENTITY, 1).m_count;
    {
        // The capture has to exist before the call, as the message is logged on the way to the
        // exception.
        cLogCapture log;
        EXPECT_THROW(tree.UpdateEntity(&server), cBackTraceException);
        EXPECT_TRUE(log.Contains("entity linked on side 1 used on side 0"));
    }
    EXPECT_EQ(tree.GetLinkPool(BSP_POOL_LEAF_ENTITY, 0).m_count, before0);
    EXPECT_EQ(tree.GetLinkPool(BSP_POOL_LEAF_ENTITY, 1).m_count, before1);
    // Clearing works whatever side is current.
    tree.ClearEntity(&server);
    // Side 0 is current, so ClearEntity must have used the side stored in the entity, and it
    // leaves the current side as it was.
    EXPECT_EQ(tree.GetLinkPool(BSP_POOL_LEAF_ENTITY, 1).m_count, 0);
    EXPECT_EQ(GetBspSide(), 0);
    tree.ClearEntity(&client);
    // The return value is the side now in force, not the previous one: 3 gives 1 and 2 gives 0, as
    // if only the lowest bit were kept.
    EXPECT_EQ(SetBspSide(3), 1);
    EXPECT_EQ(SetBspSide(2), 0);
}

TEST(BspLink, LinksOfAnEarlierLevelAreDroppedAndDestroyedEntitiesLeave)
{
    InstallBspEntityServices();
    auto tree = std::make_unique<cBspTree>();
    ASSERT_EQ(tree->LoadFromMemory(Grid3().m_bytes.data(), Grid3().m_bytes.size(), kNoRender), 1);
    // Entities are destroyed below without a call to ClearEntity; with the services installed and
    // the global set to this tree, destruction alone has to unlink them.
    g_world = tree.get();
    SetBspSide(0);
    auto survivor = std::make_unique<cTestEntity>();
    survivor->SetBox(BoxAt(cVector3(250, 100, 250), 20));
    tree->UpdateEntity(survivor.get());
    {
        cTestEntity shortLived;
        shortLived.SetBox(BoxAt(cVector3(250, 100, 250), 30));
        tree->UpdateEntity(&shortLived);
        // Confirms that the second entity really was linked; without this the equality after its
        // destruction would prove nothing.
        EXPECT_GT(tree->GetLinkPool(BSP_POOL_LEAF_ENTITY, 0).m_count,
                  EntityLeaves(*tree, survivor.get()).size());
    }
    // The destroyed entity left every list.
    EXPECT_EQ(tree->GetLinkPool(BSP_POOL_LEAF_ENTITY, 0).m_count,
              (int)EntityLeaves(*tree, survivor.get()).size());
    // A level change: the survivor's heads point into the old pools.
    tree->Free();
    ASSERT_EQ(tree->LoadFromMemory(Grid3().m_bytes.data(), Grid3().m_bytes.size(), kNoRender), 1);
    survivor->SetBox(BoxAt(cVector3(260, 100, 250), 20));
    // The same level is loaded again, so the stale indices could look plausible. The update must
    // drop them instead of following them into the new pools.
    tree->UpdateEntity(survivor.get());
    EXPECT_EQ(EntityLeaves(*tree, survivor.get()), OverlappedLeaves(*tree, survivor.get()));
    survivor.reset();
    EXPECT_EQ(tree->GetLinkPool(BSP_POOL_LEAF_ENTITY, 0).m_count, 0);
    // Done after the last entity is gone and before the tree is destroyed, so the global never
    // points at a dead tree.
    g_world = nullptr;
}

TEST(BspLink, BoxTests)
{
    tBspPlane px{}, nx{}, general{};
    px.m_normal = cVector3(1, 0, 0);
    px.m_dist = 5.0f;
    px.m_type = 0;
    // The same plane as the first, x = 5, but facing the other way. It has the same type, so the
    // expected sides below swap only if the sign of the normal is taken into account.
    nx.m_normal = cVector3(-1, 0, 0);
    nx.m_dist = -5.0f;
    nx.m_type = 0;
    general.m_normal = cVector3(0.6f, 0.8f, 0.0f);
    general.m_dist = 0.0f;
    general.m_type = 4;
    general.m_signBits = 0;
    struct tCase
    {
        // Three minimum coordinates, then three maximum ones. The side is a pair of bits: 1 for in
        // front, 2 for behind, 3 for both.
        float box[6];
        const tBspPlane* plane;
        int side;
    };
    // A box that only touches the plane isn't split by it: x 5 to 6 counts as in front of x = 5,
    // and 0 to 5 as behind. For the sloped plane, the box from (1,1) to (2,2) has its nearest
    // corner at 0.6 + 0.8 = 1.4, in front; from (-1,-1) to (1,1) the corners run from -1.4 to 1.4,
    // so both bits are set.
    const tCase cases[] = {
        {{6, 0, 0, 8, 1, 1}, &px, 1},        {{0, 0, 0, 4, 1, 1}, &px, 2},
        {{0, 0, 0, 6, 1, 1}, &px, 3},        {{5, 0, 0, 6, 1, 1}, &px, 1},
        {{0, 0, 0, 5, 1, 1}, &px, 2},        {{6, 0, 0, 8, 1, 1}, &nx, 2},
        {{0, 0, 0, 4, 1, 1}, &nx, 1},        {{0, 0, 0, 6, 1, 1}, &nx, 3},
        {{1, 1, 0, 2, 2, 1}, &general, 1},   {{-2, -2, 0, -1, -1, 1}, &general, 2},
        {{-1, -1, 0, 1, 1, 1}, &general, 3},
    };
    for (const tCase& c : cases)
    {
        EXPECT_EQ(BoxOnPlaneSide(c.box, c.plane), c.side);
        if (c.plane == &general)
        {
            // The sloped plane is also sent straight to the general routine, which must give the
            // same answer as the common entry.
            EXPECT_EQ(BoxOnPlaneSideGeneral(c.box, c.plane), c.side);
        }
    }
    const float box[6] = {0, 0, 0, 6, 1, 1};
    // The offset thickens the plane. The box reaches 1 unit past x = 5: more than 0.5, so it is on
    // both sides, but less than 2, so only the back bit remains.
    EXPECT_EQ(BoxOnPlaneSideOff(box, &px, 0.5f), 0x3);
    EXPECT_EQ(BoxOnPlaneSideOff(box, &px, 2.0f), 0x2);

    const tAABB b{{0, 0, 0}, {10, 10, 10}};
    cVector3 out;
    EXPECT_EQ(PointToAABB(b, cVector3(5, 5, 5), &out, 0.0f), 0);
    EXPECT_EQ(out.x, 5.0f);
    // Outside, the result is 1 and the point is clamped axis by axis: 13 becomes 10, 5 stays and
    // -2 becomes 0.
    EXPECT_EQ(PointToAABB(b, cVector3(13, 5, -2), &out, 0.0f), 1);
    EXPECT_EQ(out.x, 10.0f);
    EXPECT_EQ(out.y, 5.0f);
    EXPECT_EQ(out.z, 0.0f);
    // Inside gives -1 rather than 0, so a caller must test for a negative value before using the
    // result as a length.
    EXPECT_EQ(DistToAABB(b, cVector3(5, 5, 5), 0.0f), -1.0f);
    EXPECT_EQ(DistToAABB(b, cVector3(13, 5, 5), 0.0f), 3.0f);
    // Off an edge the distance is the straight line: 3 units out on x and on y give the root of
    // 18.
    EXPECT_FLOAT_EQ(DistToAABB(b, cVector3(13, 13, 5), 0.0f), 3.0f * sqrtf(2.0f));
    EXPECT_EQ(DistToAABB(b, cVector3(10.5f, 5, 5), 1.0f), -1.0f); // inside within the tolerance
}
