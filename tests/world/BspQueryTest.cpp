// Leaf, visibility, surface-colour and bound queries, the breakable upkeep, the lighting hand-off
// and the statistics.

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
// Checks the tree's queries against plain scans over its own arrays and against the data the
// generated level was built from. One level is built on first use and shared read-only, while each
// test loads its own tree from those bytes and may change it. Entities take part in a query only
// after UpdateEntity has linked them on the current side, and they are unlinked with ClearEntity
// before they are destroyed. The side, the light services and the query category stack are global,
// so a test has to set them up for itself and leave the last two as it found them.
const tLevel& Grid4()
{
    static const tLevel level = BuildGrid(4);
    return level;
}

// The centre lies in open air but the box may reach through walls, which suits queries that must
// cope with solid space. The largest half size has to be at least 1.
tAABB RandomBox(const tBuiltLevel& level, std::mt19937& rng, float maxHalf)
{
    const cVector3 c = RandomAirPoint(level, rng);
    std::uniform_real_distribution<float> h(1.0f, maxHalf);
    const float hx = h(rng), hy = h(rng), hz = h(rng);
    return tAABB{{c.x - hx, c.y - hy, c.z - hz}, {c.x + hx, c.y + hy, c.z + hz}};
}

// A box inside one zone's air, so that every part of it lies in some leaf.
tAABB RandomAirBox(const tBuiltLevel& level, std::mt19937& rng, float maxHalf)
{
    const tBspZone& zone =
        level.m_zones[std::uniform_int_distribution<int>(0, (int)level.m_zones.size() - 1)(rng)];
    tAABB box;
    for (int a = 0; a < 3; ++a)
    {
        const float lo = zone.m_bounds.m_min[a], hi = zone.m_bounds.m_max[a];
        // The centre keeps a distance of 1 from the zone's walls, so the range for the half size
        // below is never empty. In a zone from 0 to 512 with a centre at 20 and a limit of 60, the
        // half size is at most 20 and the box stays inside.
        const float c = std::uniform_real_distribution<float>(lo + 1.0f, hi - 1.0f)(rng);
        const float h = std::uniform_real_distribution<float>(
            0.5f, std::min(maxHalf, std::min(c - lo, hi - c)))(rng);
        box.m_min[a] = c - h;
        box.m_max[a] = c + h;
    }
    return box;
}

// Writes down each call by name in the order it arrives, so a test can compare whole sequences.
class cRecordingLight : public cBspLightServices
{
public:
    void SetMap(cBspTree* tree) override { m_calls.push_back("SetMap"), m_tree = tree; }
    void Load(const uint8_t* block, int size) override
    {
        m_calls.push_back("Load");
        // The block is copied, so it can be compared later whatever becomes of the loader's
        // buffer.
        m_block.assign(block, block + size);
    }
    void Free() override { m_calls.push_back("Free"); }
    void ClearDynamicLights() override { m_calls.push_back("Clear"); }
    void UpdateLight(int light) override { m_calls.push_back("Update" + std::to_string(light)); }
    void ApplyDynamicLights() override { m_calls.push_back("Apply"); }
    std::vector<std::string> m_calls;
    std::vector<uint8_t> m_block;
    cBspTree* m_tree = nullptr;
};

// Counts its own UpdateLight calls, which shows whether the tree reached an entity that the light
// engine's log wouldn't mention.
class cLightEntity : public cTestEntity
{
public:
    int UpdateLight() override { return ++m_updates; }
    int m_updates = 0;
};
} // namespace

TEST(BspQuery, LeafsInBoundEqualsAScan)
{
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(Grid4().m_bytes.data(), Grid4().m_bytes.size(), kNoRender), 1);
    std::mt19937 rng(8);
    std::vector<int> leaves(tree.m_leafCount);
    for (int i = 0; i < 2000; ++i)
    {
        const tAABB box = RandomBox(Grid4().m_model, rng, 300.0f);
        std::set<int> want;
        // The reference visits every leaf, without using the tree's nodes at all.
        for (int l = 0; l < tree.m_leafCount; ++l)
            if (AABBOverlap(tree.m_leaves[l].m_bounds, box))
                want.insert(l);
        // The count goes in as the capacity of the array and comes back as the number stored, so
        // it has to be set again before every call.
        int count = (int)leaves.size();
        tree.LeafsInBound(box, leaves.data(), &count);
        ASSERT_EQ(std::set<int>(leaves.begin(), leaves.begin() + count), want);
        // The set alone would hide duplicates; an equal count proves that each leaf was listed
        // once.
        ASSERT_EQ(count, (int)want.size());
        // A smaller array takes the first ones and drops the rest.
        int capped = 3;
        tree.LeafsInBound(box, leaves.data(), &capped);
        ASSERT_EQ(capped, std::min(3, (int)want.size()));
    }
    int zero = 0;
    tree.LeafsInBound(tAABB{{0, 0, 0}, {500, 200, 500}}, leaves.data(), &zero);
    EXPECT_EQ(zero, 0);
    // A box touching only a leaf face finds nothing across it: room 0 ends at x 512.
    int count = (int)leaves.size();
    // Overlap is strict: a shared face isn't enough, otherwise neighbours of a room would be found
    // through its wall.
    tree.LeafsInBound(tAABB{{512, 10, 10}, {600, 20, 20}}, leaves.data(), &count);
    EXPECT_EQ(count, 0);
    cLogCapture log;
    // The capacity is not zero, so the null list itself is what gets reported.
    count = 4;
    tree.LeafsInBound(tAABB{{0, 0, 0}, {1, 1, 1}}, nullptr, &count);
    EXPECT_TRUE(log.Contains("LeafsInBound: passed null pointer as list!!!\n"));
}

TEST(BspQuery, VisibilityLists)
{
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(Grid4().m_bytes.data(), Grid4().m_bytes.size(), kNoRender), 1);
    std::vector<int> list(tree.m_leafCount);
    int count = 0;
    // Takes the first leaf, one in between and the last, so both ends of the table are read.
    for (int leaf : {0, 17, tree.m_leafCount - 1})
    {
        tree.MakeVisLeafList(leaf, list.data(), &count, (int)list.size());
        std::vector<int> want;
        // Each leaf has a row of bits, one for each other leaf. Leaf 17 is bit 1 of byte 2 in the
        // row.
        for (int j = 0; j < tree.m_leafCount; ++j)
            if (Grid4().m_model.m_vis[(size_t)leaf * Grid4().m_model.m_visRowLength + j / 8] &
                (1 << (j % 8)))
                want.push_back(j);
        // Compared as vectors, so the leaves also have to come in ascending order.
        EXPECT_EQ(std::vector<int>(list.begin(), list.begin() + count), want);
        EXPECT_LT(count, tree.m_leafCount); // zone visibility culls
    }
    // The capacity is an argument of its own here and the count is output only. Leaves beyond the
    // fifth are left out and added to the dropped counter.
    tree.MakeVisLeafList(0, list.data(), &count, 5);
    EXPECT_EQ(count, 5);
    EXPECT_GT(tree.m_droppedVisLeaves, 0u);
    // The leaf count is the first index out of range. It and -1 give an empty list instead of
    // keeping the old count.
    tree.MakeVisLeafList(tree.m_leafCount, list.data(), &count, (int)list.size());
    EXPECT_EQ(count, 0);
    tree.MakeVisLeafList(-1, list.data(), &count, (int)list.size());
    EXPECT_EQ(count, 0);

    cBspTree noVis;
    ASSERT_EQ(noVis.LoadFromMemory(Grid4().m_bytes.data(), Grid4().m_bytes.size(),
                                   kNoRender & ~BSP_LOAD_VIS),
              1);
    // Without visibility data nothing can be culled, so every leaf is listed, in index order.
    noVis.MakeVisLeafList(3, list.data(), &count, (int)list.size());
    ASSERT_EQ(count, noVis.m_leafCount);
    for (int j = 0; j < count; ++j)
        EXPECT_EQ(list[j], j);
}

TEST(BspQuery, EntitiesSeeEachOtherThroughVisibleLeaves)
{
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(Grid4().m_bytes.data(), Grid4().m_bytes.size(), kNoRender), 1);
    SetBspSide(1);
    cTestEntity a, b, far;
    a.SetBox(tAABB{{240, 90, 240}, {260, 110, 260}}); // room (0,0)
    b.SetBox(
        tAABB{{600, 90, 240}, {620, 110, 260}}); // the corridor to room (1,0): a neighbour zone
    far.SetBox(tAABB{{2540, 90, 2540}, {2560, 110, 2560}}); // room (3,3): not potentially visible
    // EntSeeEnt works from the leaves an entity is linked to, so all three are linked before the
    // first question.
    for (cTestEntity* e : {&a, &b, &far})
        tree.UpdateEntity(e);
    // The counter is kept to show that the far pair is turned down on visibility alone, before the
    // costlier line test.
    const int before = tree.m_queryCounters[BSP_QUERY_ANONYMOUS][BSP_COUNT_POINT_TO_POINT];
    EXPECT_EQ(tree.EntSeeEnt(&a, cVector3(250, 100, 250), &far, cVector3(2550, 100, 2550), 0), 0);
    EXPECT_EQ(tree.m_queryCounters[BSP_QUERY_ANONYMOUS][BSP_COUNT_POINT_TO_POINT],
              before); // no line test
    // Visible leaves: the line decides (the wall between the rooms blocks this one).
    EXPECT_EQ(tree.EntSeeEnt(&a, cVector3(250, 100, 20), &b, cVector3(610, 100, 250), 0), 0);
    // At z = 256 the line runs through the opening into the corridor. The line before starts at z
    // = 20 and would cross x = 512 near z = 187, where the wall stands.
    EXPECT_EQ(tree.EntSeeEnt(&a, cVector3(250, 100, 256), &b, cVector3(610, 100, 256), 0), 1);
    EXPECT_EQ(tree.m_queryCounters[BSP_QUERY_ANONYMOUS][BSP_COUNT_POINT_TO_POINT], before + 2);
    // Every question counts, also the one rejected without a line test, hence 3 here against 2
    // line tests.
    EXPECT_EQ(tree.m_queryCounters[BSP_QUERY_ANONYMOUS][BSP_COUNT_ENT_SEE_ENT], 3);
    // An entity that was never linked has no leaves, so it isn't seen even from its own position.
    cTestEntity unlinked;
    EXPECT_EQ(tree.EntSeeEnt(&a, cVector3(250, 100, 250), &unlinked, cVector3(250, 100, 250), 0),
              0);
    // The entities were declared after the tree and are destroyed before it, so their links have
    // to be taken out first.
    for (cTestEntity* e : {&a, &b, &far})
        tree.ClearEntity(e);
}

TEST(BspQuery, SurfaceColourFromTheLightMap)
{
    const tLevel& level = Grid4();
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
    // At every surface's first vertex nudged inside, the colour is the texel its record names.
    for (int s = 0; s < tree.m_surfaceCount; s += 7)
    {
        const tBspSurface& surface = tree.m_surfaces[s];
        const tBspVertex* v = tree.GetSurfaceVertices(s);
        // Three parts of the first corner and one of the opposite corner give a point well inside
        // the polygon, so rounding can't push it onto a neighbouring texel's record.
        const cVector3 p((v[0].m_pos.x * 3 + v[2].m_pos.x) / 4,
                         (v[0].m_pos.y * 3 + v[2].m_pos.y) / 4,
                         (v[0].m_pos.z * 3 + v[2].m_pos.z) / 4);
        const tLightMapRecord& r = tree.m_lightMaps[surface.m_firstLightMap];
        // The axis turns the offset from the record's origin into a fraction of the page, and the
        // page width turns that into a column. A fraction of 0.3 on a page 256 wide gives 76.8,
        // cut to column 76.
        const int u =
            (int)(DotProduct(cVector3(p.x - r.m_origin.x, p.y - r.m_origin.y, p.z - r.m_origin.z),
                             r.m_axisS) *
                  tree.m_pageWidth);
        const int w =
            (int)(DotProduct(cVector3(p.x - r.m_origin.x, p.y - r.m_origin.y, p.z - r.m_origin.z),
                             r.m_axisT) *
                  tree.m_pageHeight);
        // The record's rectangle is half open: the first column and row belong to it, the last
        // bounds don't.
        ASSERT_GE(u, r.m_x0);
        ASSERT_LT(u, r.m_x1);
        ASSERT_GE(w, r.m_y0);
        ASSERT_LT(w, r.m_y1);
        // The pages lie one after another in a single array. With pages of 4 x 4, page 1, row 2,
        // column 3 is entry (4 + 2) * 4 + 3 = 27.
        const uint32_t texel =
            level.m_model
                .m_pages[((size_t)r.m_page * tree.m_pageHeight + w) * tree.m_pageWidth + u];
        int colour = 0;
        tree.GetSurfaceColor(s, p, &colour);
        // The texel's top byte is not part of the colour.
        EXPECT_EQ(colour, (int)(texel & 0xffffff));
    }
    // A dynamic red of 200 over a texel red of 100 gives 255.
    const int s = 5;
    const tBspVertex* v = tree.GetSurfaceVertices(s);
    const cVector3 p((v[0].m_pos.x + v[2].m_pos.x) / 2, (v[0].m_pos.y + v[2].m_pos.y) / 2,
                     (v[0].m_pos.z + v[2].m_pos.z) / 2);
    const tLightMapRecord& r = tree.m_lightMaps[tree.m_surfaces[s].m_firstLightMap];
    const cVector3 d(p.x - r.m_origin.x, p.y - r.m_origin.y, p.z - r.m_origin.z);
    // Taken by reference, so the known colour is written into the tree's own page where the query
    // will read it.
    uint32_t& texel = tree.GetPage(
        r.m_page)[(size_t)(int)(DotProduct(d, r.m_axisT) * tree.m_pageHeight) * tree.m_pageWidth +
                  (int)(DotProduct(d, r.m_axisS) * tree.m_pageWidth)];
    texel = (100u << 16) | (20u << 8) | 30u;
    tree.m_surfaces[s].m_dynamicColour[0] = 200;
    tree.m_surfaces[s].m_dynamicColour[2] = 5;
    int colour = 0;
    tree.GetSurfaceColor(s, p, &colour);
    // Each channel is added and limited on its own: red 100 + 200 stops at 255, green stays 20,
    // and blue is 30 + 5. Without the limit red would run over into the byte above.
    EXPECT_EQ(colour, (255 << 16) | (20 << 8) | 35);
    // The variant in use picks the record.
    const int switched = level.m_model.m_switchedSurfaces.at(0);
    tree.m_surfaces[switched].m_currentVariant = 1;
    const tBspVertex* sv = tree.GetSurfaceVertices(switched);
    const cVector3 q((sv[0].m_pos.x + sv[2].m_pos.x) / 2, sv[0].m_pos.y,
                     (sv[0].m_pos.z + sv[2].m_pos.z) / 2);
    // A surface's records lie side by side, one for each variant, so variant 1 is the entry after
    // the first.
    const tLightMapRecord& r1 = tree.m_lightMaps[tree.m_surfaces[switched].m_firstLightMap + 1];
    const cVector3 d1(q.x - r1.m_origin.x, q.y - r1.m_origin.y, q.z - r1.m_origin.z);
    const int u1 = (int)(DotProduct(d1, r1.m_axisS) * tree.m_pageWidth),
              w1 = (int)(DotProduct(d1, r1.m_axisT) * tree.m_pageHeight);
    tree.GetSurfaceColor(switched, q, &colour);
    EXPECT_EQ(colour,
              (int)(tree.GetPage(r1.m_page)[(size_t)w1 * tree.m_pageWidth + u1] & 0xffffff));
    // Outside the page, a surface without light map, a bad surface: no colour.
    tree.GetSurfaceColor(s, cVector3(p.x + 1e6f, p.y + 1e6f, p.z + 1e6f), &colour);
    // A real colour uses 24 bits, so -1 can't be mistaken for one.
    EXPECT_EQ(colour, -1);
    tree.m_surfaces[s].m_firstLightMap = -1;
    tree.GetSurfaceColor(s, p, &colour);
    EXPECT_EQ(colour, -1);
    tree.GetSurfaceColor(tree.m_surfaceCount, p, &colour);
    EXPECT_EQ(colour, -1);
}

TEST(BspQuery, BreakablesAndPortals)
{
    const tLevel& level = Grid4();
    // Everything is loaded here, render data included, so the recorder is in place before the
    // load.
    cRecordingRender render;
    cRenderScope scope(&render);
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), BSP_LOAD_ALL), 1);
    const int glass = level.m_model.m_glassBrush, portal = level.m_model.m_glassPortal;
    ASSERT_GE(glass, 0);
    ASSERT_GE(portal, 0);
    EXPECT_EQ(tree.m_zonePortals[portal].m_flags & 1, 0); // the standing glass closes it
    const tAABB& pane = tree.m_brushes[glass].m_bounds;
    // The box is 10 wider than the pane across its thin axis and 10 smaller along the other two,
    // so it crosses the glass but keeps clear of the frame.
    const tAABB around{{pane.m_min.x - 10, pane.m_min.y + 10, pane.m_min.z + 10},
                       {pane.m_max.x + 10, pane.m_max.y - 10, pane.m_max.z - 10}};
    int found[16], count = 16;
    tree.BreakableInBound(&around, found, &count);
    ASSERT_GE(count, 1);
    // The same brush may be listed several times, so a caller that breaks what it finds has to
    // cope with repeats.
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(found[i], glass); // once per leaf whose groups hold it
    // Broken: never listed, its portal opens.
    tree.m_brushes[glass].m_flags &= ~BSP_BRUSH_STANDING;
    tree.SetPortalState(portal, 5);
    // Any caller reads only the lowest bit for open or closed; state 5 leaves it at 1.
    EXPECT_EQ(tree.m_zonePortals[portal].m_flags & 1, 1);
    count = 16;
    tree.BreakableInBound(&around, found, &count);
    EXPECT_EQ(count, 0);
    // The crates are not glass.
    const tAABB room{{0, 0, 0}, {512, 256, 512}};
    // The last call wrote 0 into the count, so the capacity has to be given again. Otherwise the
    // empty result would prove nothing.
    count = 16;
    tree.BreakableInBound(&room, found, &count);
    EXPECT_EQ(count, 0);
    // Reset: standing again, portal closed, surfaces' run state back.
    tree.m_surfaces[3].m_dynamicColour[1] = 9;
    tree.m_surfaces[3].m_flags |= BSP_SURF_LIGHTING_CHANGED;
    tree.m_surfaces[3].m_decalHead = 4;
    tree.ResetBreakables();
    EXPECT_TRUE(tree.m_brushes[glass].m_flags & BSP_BRUSH_STANDING);
    EXPECT_EQ(tree.m_zonePortals[portal].m_flags & 1, 0);
    EXPECT_EQ(tree.m_surfaces[3].m_dynamicColour[1], 0);
    EXPECT_EQ(tree.m_surfaces[3].m_flags & BSP_SURF_LIGHTING_CHANGED, 0);
    EXPECT_EQ(tree.m_surfaces[3].m_decalHead, -1);
    EXPECT_EQ(tree.m_leaves[0].m_frame, -1);
    // The glass stands again, so only the capacity of 0 keeps the list empty.
    count = 0;
    tree.BreakableInBound(&around, found, &count);
    EXPECT_EQ(count, 0);
    tree.SetPortalState(-1, 1); // ignored
    tree.SetPortalState(tree.m_zonePortalCount, 1);
}

TEST(BspQuery, EntsInBoundEqualsAScan)
{
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(Grid4().m_bytes.data(), Grid4().m_bytes.size(), kNoRender), 1);
    SetBspSide(0);
    std::mt19937 rng(77);
    std::vector<std::unique_ptr<cTestEntity>> owned;
    for (int i = 0; i < 300; ++i)
    {
        owned.push_back(std::make_unique<cTestEntity>());
        // Boxes inside a zone's air have every part in some leaf, so the links cover the whole
        // box. A box reaching into solid could overlap the query only there, and the scan would
        // count it while the tree couldn't.
        owned.back()->SetBox(RandomAirBox(Grid4().m_model, rng, 60.0f));
        // Every third entity carries the flag that AIsInBound selects by, 100 of the 300.
        owned.back()->m_flags = i % 3 == 0 ? 0x10 : 0;
        tree.UpdateEntity(owned.back().get());
    }
    // Larger than the number of entities, so the capacity never cuts a result short.
    std::vector<cObjEntity*> out(400);
    for (int q = 0; q < 1500; ++q)
    {
        const tAABB box = RandomBox(Grid4().m_model, rng, 250.0f);
        std::set<cObjEntity*> want, wantAI;
        for (auto& e : owned)
            if (AABBOverlap(EntBound(e.get()), box))
            {
                want.insert(e.get());
                if (e->m_flags & 0x10)
                    wantAI.insert(e.get());
            }
        int count = (int)out.size();
        tree.EntsInBound(&box, out.data(), &count);
        // An entity may be linked into many leaves; the equal count shows that it is still
        // reported once.
        ASSERT_EQ(count, (int)want.size());
        ASSERT_EQ(std::set<cObjEntity*>(out.begin(), out.begin() + count), want); // and each once
        count = (int)out.size();
        tree.AIsInBound(&box, out.data(), &count);
        ASSERT_EQ(std::set<cObjEntity*>(out.begin(), out.begin() + count), wantAI);
        ASSERT_EQ(count, (int)wantAI.size());
        // Capacity 0: nothing stored, every overlapping entity marked.
        count = 0;
        tree.EntsInBound(&box, out.data(), &count);
        ASSERT_EQ(count, 0);
        // Each query takes a new serial and stamps the entities it meets, which is how repeats
        // across leaves are recognised. The stamp is set even when there is no room to store the
        // entity.
        for (cObjEntity* e : want)
            ASSERT_EQ((uint32_t)EntQueryMark(e), tree.m_querySerial);
    }
    // Two EntsInBound calls in each of 1500 rounds; the AIsInBound calls aren't added to this
    // counter.
    EXPECT_EQ(tree.m_queryCounters[BSP_QUERY_ANONYMOUS][BSP_COUNT_ENTS_IN_BOUND], 3000);
    // The serial wraps without losing anyone.
    tree.m_querySerial = 0xfffffffdu;
    for (int q = 0; q < 5; ++q)
    {
        const tAABB box{{0, 0, 0}, {3000, 300, 3000}};
        int count = (int)out.size();
        tree.EntsInBound(&box, out.data(), &count);
        // The five queries run over the end of the 32-bit serial. If an old stamp happened to
        // equal a new serial, that entity would be taken for already seen and the count would fall
        // short.
        EXPECT_EQ(count, 300);
    }
    EXPECT_LT(tree.m_querySerial, 10u);
    // A box touching an entity only along a face finds nothing.
    const tAABB& b0 = EntBound(owned[0].get());
    // The box begins exactly where the entity ends on x, so they share a face but no volume.
    const tAABB touch{{b0.m_max.x, b0.m_min.y, b0.m_min.z},
                      {b0.m_max.x + 1, b0.m_max.y, b0.m_max.z}};
    int count = (int)out.size();
    tree.EntsInBound(&touch, out.data(), &count);
    EXPECT_EQ(std::count(out.begin(), out.begin() + count, owned[0].get()), 0);
    // Only the current side's links.
    SetBspSide(1);
    const tAABB all{{-100, -100, -100}, {3000, 300, 3000}};
    count = (int)out.size();
    tree.EntsInBound(&all, out.data(), &count);
    EXPECT_EQ(count, 0);
    tree.AIsInCone(cVector3(250, 100, 250), 1, 2, 3, out.data(), &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(tree.m_queryCounters[BSP_QUERY_ANONYMOUS][BSP_COUNT_AIS_IN_CONE], 1);
    // The entities were linked on side 0, so the side is set back before their links are removed.
    SetBspSide(0);
    for (auto& e : owned)
        tree.ClearEntity(e.get());
}

TEST(BspQuery, LightingIsHandedToTheLightEngine)
{
    const tLevel& level = Grid4();
    cRecordingLight light;
    // Installed before the tree exists, because loading is what hands over the map and the static
    // lights.
    g_bspLightServices = &light;
    {
        cBspTree tree;
        ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
        ASSERT_GE(light.m_calls.size(), 2u);
        EXPECT_EQ(light.m_calls[0], "SetMap");
        EXPECT_EQ(light.m_calls[1], "Load");
        EXPECT_EQ(light.m_tree, &tree);
        EXPECT_EQ(light.m_block, level.m_model.m_staticLights);
        light.m_calls.clear();
        cLightEntity a, b;
        // Only this entity has a light object. The list also holds one without, which must add no
        // update to the log.
        a.m_lightObj = 7;
        cLightEntity noLight;
        tree.m_visibleLightsA[0] = &a;
        tree.m_visibleLightsA[1] = &noLight;
        tree.m_visibleLightCountA = 2;
        tree.m_visibleLightsB[0] = &b;
        tree.m_visibleLightCountB = 1;
        tree.UpdateLightmap();
        // Old dynamic light is cleared first and the result applied last, so the order matters as
        // much as the calls. The entity in the second list is updated through its own method and
        // doesn't show up here.
        EXPECT_EQ(light.m_calls, (std::vector<std::string>{"Clear", "Update7", "Apply"}));
        EXPECT_EQ(b.m_updates, 1);
        light.m_calls.clear();
    }
    // The tree's end at the closing brace makes the last call, so the recorder is declared outside
    // that block and outlives it.
    EXPECT_EQ(light.m_calls, std::vector<std::string>{"Free"});
    // The recorder is a local, and the global would otherwise point at it after the test.
    g_bspLightServices = nullptr;
}

TEST(BspQuery, ModelsByName)
{
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(Grid4().m_bytes.data(), Grid4().m_bytes.size(), kNoRender), 1);
    // The index follows the order of the models in the level, and a miss is -1 because 0 is a
    // valid model.
    EXPECT_EQ(tree.FindModel("~door1"), 0);
    EXPECT_EQ(tree.FindModel("~pane1"), 1);
    EXPECT_EQ(tree.FindModel("~DOOR1"), -1);
    EXPECT_EQ(tree.FindModel(nullptr), -1);
    tree.ClearModels();
    EXPECT_EQ(tree.m_modelCount, 0);
    EXPECT_EQ(tree.FindModel("~door1"), -1);
}

TEST(BspQuery, StatisticsAndCategories)
{
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(Grid4().m_bytes.data(), Grid4().m_bytes.size(), kNoRender), 1);
    EXPECT_EQ(GetBspQueryCategory(), BSP_QUERY_ANONYMOUS);
    BspQueryLogin(BSP_QUERY_AI);
    BspQueryLogin(BSP_QUERY_SHOOT);
    tree.GetLeaf(cVector3(250, 100, 250), 0);
    // A query is charged to the login on top of the stack only, not to those below it.
    EXPECT_EQ(tree.m_queryCounters[BSP_QUERY_SHOOT][BSP_COUNT_GET_LEAF], 1);
    {
        cLogCapture log;
        BspQueryLogout(BSP_QUERY_AI);
        EXPECT_TRUE(log.Contains("invalid logout attempted by AI; current login SHOOT !!!\n"));
        // A logout that doesn't match the top is logged and ignored, so the depth stays at 2 and
        // later queries are still charged to SHOOT.
        EXPECT_EQ(GetBspQueryDepth(), 2);
    }
    BspQueryLogout(BSP_QUERY_SHOOT);
    EXPECT_EQ(GetBspQueryCategory(), BSP_QUERY_AI);
    tree.GetLeaf(cVector3(250, 100, 250), 0);
    EXPECT_EQ(tree.m_queryCounters[BSP_QUERY_AI][BSP_COUNT_GET_LEAF], 1);
    BspQueryLogout(BSP_QUERY_AI);
    EXPECT_EQ(GetBspQueryCategory(), BSP_QUERY_ANONYMOUS);
    // The stack holds 1024 and refuses more.
    {
        cLogCapture log;
        // Three logins more than fit: those are refused and the depth stays at the limit.
        for (int i = 0; i < kBspCategoryStackSize + 3; ++i)
            BspQueryLogin(BSP_QUERY_PHYSICS);
        EXPECT_EQ(GetBspQueryDepth(), kBspCategoryStackSize);
        EXPECT_TRUE(log.Contains("refused"));
    }
    // One logout for each accepted login, not for each attempt. The stack is global, so it has to
    // be empty again for other tests.
    for (int i = 0; i < kBspCategoryStackSize; ++i)
        BspQueryLogout(BSP_QUERY_PHYSICS);
    EXPECT_EQ(GetBspQueryDepth(), 0);
    tree.ClearStatistics(BSP_QUERY_AI);
    EXPECT_EQ(tree.m_queryCounters[BSP_QUERY_AI][BSP_COUNT_GET_LEAF], 0);
    // Clearing one category leaves the counts of the others alone.
    EXPECT_EQ(tree.m_queryCounters[BSP_QUERY_SHOOT][BSP_COUNT_GET_LEAF], 1);
    EXPECT_STREQ(GetBspQueryCounterName(BSP_COUNT_RAY_HIT_AABB_OFF), "ray hit aabb off");
    EXPECT_STREQ(GetBspQueryCategoryName(BSP_QUERY_PATHFIND), "PATHFIND");
    EXPECT_EQ(tree.ToggleReverseCull(), 1);
    EXPECT_EQ(tree.ToggleReverseCull(), 0);
}

TEST(BspQuery, DebugColoursAndMarks)
{
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(Grid4().m_bytes.data(), Grid4().m_bytes.size(), kNoRender), 1);
    // The checks below read zone 25 and leaves from 50 on, so the level has to be big enough.
    ASSERT_GT(tree.m_zoneCount, 25);
    ASSERT_GT(tree.m_leafCount, 50);
    auto shade = [](uint32_t rgb, const cVector3& n)
    {
        const float d = 1.0f / sqrtf(14.0f);
        // The light comes along (1, 2, 3) / sqrt(14) and the result never falls below half. A
        // normal of (0, 0, 1) gives 0.901, turning a channel of 200 into 180; (0, 0, -1) gives
        // 0.099, raised to 0.5, so 200 becomes 100.
        const float s = std::max(0.5f, (n.x * d + n.y * 2 * d + n.z * 3 * d + 1.0f) * 0.5f);
        return (uint32_t)(((rgb >> 16) & 255) * s) << 16 | (uint32_t)(((rgb >> 8) & 255) * s) << 8 |
               (uint32_t)((rgb & 255) * s);
    };
    const tBspZone& zone = tree.m_zones[25];
    const tBspLeaf& zoneLeaf = tree.m_leaves[zone.m_firstLeaf];
    ASSERT_GT(zoneLeaf.m_surfaceCount, 0);
    const int s = zoneLeaf.m_firstSurface;
    // The palette is used in steps of 25, so zone 25 starts over at entry 0.
    EXPECT_EQ(tree.m_zoneColours[s],
              shade(g_bspDebugPalette[0], tree.m_planes[tree.m_surfaces[s].m_plane].m_normal));
    for (int l = 50; l < tree.m_leafCount; l += 25)
        for (int k = tree.m_leaves[l].m_firstSurface;
             k < tree.m_leaves[l].m_firstSurface + tree.m_leaves[l].m_surfaceCount; ++k)
            EXPECT_EQ(tree.m_leafColours[k],
                      shade(g_bspDebugPalette[(l / 25) * 25 % 25],
                            tree.m_planes[tree.m_surfaces[k].m_plane].m_normal));
    // Marking the visible leaves' parents walks up to the root once.
    tree.m_frameCounter = 3;
    tree.m_visibleLeaves[0] = 0;
    tree.m_visibleLeaves[1] = tree.m_leafCount - 1;
    tree.m_visibleLeafCount = 2;
    // The marks hold the frame number, so a node already marked in this frame ends the walk from
    // the second leaf early.
    tree.MarkLeafParents();
    EXPECT_EQ(tree.m_nodeMarks[0], 3);
    // The marks are indexed by twice the node number; node 0 is the root.
    EXPECT_EQ(tree.m_nodeMarks[tree.m_leaves[0].m_parent * 2], 3);
    tree.ResetMarks();
    // The reset value is -1, which no frame counted from 0 can equal.
    EXPECT_EQ(tree.m_nodeMarks[0], -1);
}
