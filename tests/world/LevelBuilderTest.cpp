// The level builder: the geometric promises its levels keep and the levelbuild program.

#include "WorldTestSupport.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace worldtest;

namespace
{
// Shared by the geometry tests below, which just read its model; a change made by one would reach
// the others.
const tLevel& Level()
{
    static const tLevel level = BuildGrid(3);
    return level;
}

// A description of tools/levelbuild, parsed into d.
::testing::AssertionResult ShippedDescription(const char* file, tLevelDescription& d)
{
    // Read from the source tree, so the tests check the description as it stands there. The
    // AssertionResult carries the file name and the parser's message into the output of
    // ASSERT_TRUE.
    const std::string text =
        zrtest::ReadFileText(std::string(ZR_SOURCE_DIR) + "/tools/levelbuild/" + file);
    std::string error;
    if (ParseLevelDescription(text, d, error) != 1)
        return ::testing::AssertionFailure() << file << ": " << error;
    return ::testing::AssertionSuccess();
}

cVector3 Sub(const cVector3& a, const cVector3& b)
{
    return cVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}
} // namespace

// Planes are stored as facing pairs, so index ^ 1 turns a plane round. A wall at x = 64 is type 0,
// normal (1, 0, 0), distance 64, and its twin is type 3, normal (-1, 0, 0), distance -64.
TEST(LevelBuilder, PlanesComeInTwinPairs)
{
    const tBuiltLevel& m = Level().m_model;
    // Fatal, because with an odd count p ^ 1 would read past the end for the last plane.
    ASSERT_EQ(m.m_planes.size() % 2, 0u);
    for (size_t p = 0; p < m.m_planes.size(); p += 2)
    {
        const tBspPlane& even = m.m_planes[p];
        const tBspPlane& odd = m.m_planes[p ^ 1];
        // Fatal as well, since the type serves as an axis index in the checks that follow.
        ASSERT_LT(even.m_type, 3);
        EXPECT_EQ(even.m_normal[even.m_type], 1.0f);
        EXPECT_EQ(odd.m_type, 3 + even.m_type);
        EXPECT_EQ(odd.m_normal[even.m_type], -1.0f);
        EXPECT_EQ(odd.m_dist, -even.m_dist);
        EXPECT_EQ(odd.m_signBits, GetSignBits(odd.m_normal));
    }
    // Node and zone-portal planes are the even ones: their type-coordinate test needs a + normal.
    for (const tBspNode& n : m.m_nodes)
        EXPECT_EQ(n.m_plane % 2, 0);
    for (const tBspZonePortal& zp : m.m_zonePortals)
        EXPECT_EQ(zp.m_plane % 2, 0);
}

TEST(LevelBuilder, SurfacesAreWoundAboutTheirPlaneFacingTheirLeaf)
{
    const tBuiltLevel& m = Level().m_model;
    for (size_t l = 0; l < m.m_leaves.size(); ++l)
    {
        const tBspLeaf& leaf = m.m_leaves[l];
        // A leaf is a box, so its centre lies strictly inside and can tell which side of a
        // surface's plane the leaf is on.
        const cVector3 centre((leaf.m_bounds.m_min.x + leaf.m_bounds.m_max.x) / 2,
                              (leaf.m_bounds.m_min.y + leaf.m_bounds.m_max.y) / 2,
                              (leaf.m_bounds.m_min.z + leaf.m_bounds.m_max.z) / 2);
        for (int s = leaf.m_firstSurface; s < leaf.m_firstSurface + leaf.m_surfaceCount; ++s)
        {
            const tBspPlane& p = m.m_planes[m.m_surfaces[s].m_plane];
            const auto& v = m.m_surfaceVertices[s];
            // Fatal, because the turn is taken from the first three vertices and the index list at
            // the end expects a quad.
            ASSERT_EQ(v.size(), 4u);
            // The cross product of two edges in a row points along the normal when the winding is
            // counter-clockwise about it: (0,0,0), (1,0,0), (1,1,0) give (0,0,1).
            const cVector3 turn =
                CrossProduct(Sub(v[1].m_pos, v[0].m_pos), Sub(v[2].m_pos, v[1].m_pos));
            EXPECT_GT(DotProduct(turn, p.m_normal), 0.0f);
            EXPECT_GT(DotProduct(p.m_normal, centre) - p.m_dist,
                      0.0f); // the normal points into the leaf
            for (const tBspVertex& vertex : v)
                EXPECT_NEAR(DotProduct(p.m_normal, vertex.m_pos) - p.m_dist, 0.0f, 1e-3f);
            // A fan of two triangles. The indices count from the surface's own first vertex, which
            // is why the list is the same for all surfaces.
            EXPECT_EQ(m.m_surfaceIndices[s], (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
        }
    }
}

TEST(LevelBuilder, LeavesAreOrderedByZoneAndPortalsJoinNeighbours)
{
    const tBuiltLevel& m = Level().m_model;
    // Zones name their leaves by a first leaf and a count, which works only while the leaves of a
    // zone are stored side by side.
    for (size_t l = 1; l < m.m_leaves.size(); ++l)
        EXPECT_LE(m.m_leaves[l - 1].m_zone, m.m_leaves[l].m_zone);
    for (size_t z = 0; z < m.m_zones.size(); ++z)
        for (int l = m.m_zones[z].m_firstLeaf;
             l < m.m_zones[z].m_firstLeaf + m.m_zones[z].m_leafCount; ++l)
            EXPECT_EQ(m.m_leaves[l].m_zone, (int)z);
    for (size_t p = 0; p < m.m_portals.size(); ++p)
    {
        const tBspPortal& portal = m.m_portals[p];
        const tAABB& a = m.m_leaves[portal.m_leaf[0]].m_bounds;
        const tAABB& b = m.m_leaves[portal.m_leaf[1]].m_bounds;
        // The rectangle lies in both leaves' closed boxes and is flat on one axis.
        int flat = 0;
        for (int axis = 0; axis < 3; ++axis)
        {
            // The larger minimum and the smaller maximum bound the part common to both boxes, so
            // the portal may touch that part's border but not leave it.
            EXPECT_GE(portal.m_bounds.m_min[axis], std::max(a.m_min[axis], b.m_min[axis]));
            EXPECT_LE(portal.m_bounds.m_max[axis], std::min(a.m_max[axis], b.m_max[axis]));
            // Counts the axes without extent. Boxes that meet at x = 64 share a portal with x from
            // 64 to 64 and real extent in y and z; a count of 2 would be a line, and 0 a solid
            // box.
            flat += portal.m_bounds.m_min[axis] == portal.m_bounds.m_max[axis];
        }
        EXPECT_EQ(flat, 1);
        for (int side = 0; side < 2; ++side)
        {
            // The portal must be listed by both of its leaves, so that it can be found from either
            // side.
            const auto& list = m.m_leafPortals[portal.m_leaf[side]];
            EXPECT_NE(std::find(list.begin(), list.end(), (int)p), list.end());
        }
    }
}

// The zone-portal test of the zone walk: from side A the edge planes (ci - eye) x (cj - eye)
// through the eye keep a point seen through the portal inside; from side B the reversed ones.
TEST(LevelBuilder, ZonePortalCornersKeepThePyramidInside)
{
    const tBuiltLevel& m = Level().m_model;
    // Without zone portals the loop would check nothing and the test would pass.
    ASSERT_FALSE(m.m_zonePortals.empty());
    for (const tBspZonePortal& zp : m.m_zonePortals)
    {
        const tBspPlane& p = m.m_planes[zp.m_plane];
        cVector3 centre(0, 0, 0);
        for (const cVector3& c : zp.m_corners)
            centre.Set(centre.x + c.x / 4, centre.y + c.y / 4, centre.z + c.z / 4);
        for (int fromA = 0; fromA < 2; ++fromA)
        {
            // Puts the eye 50 units in front of the plane for side A and 50 behind it for side B;
            // the point beyond mirrors it through the portal's centre.
            const float s = fromA ? 1.0f : -1.0f;
            const cVector3 eye(centre.x + p.m_normal.x * 50 * s, centre.y + p.m_normal.y * 50 * s,
                               centre.z + p.m_normal.z * 50 * s);
            const cVector3 beyond(centre.x - p.m_normal.x * 50 * s,
                                  centre.y - p.m_normal.y * 50 * s,
                                  centre.z - p.m_normal.z * 50 * s);
            for (int i = 0; i < 4; ++i)
            {
                const cVector3 ci = Sub(zp.m_corners[i], eye),
                               cj = Sub(zp.m_corners[(i + 1) % 4], eye);
                // Swapping the operands reverses the normal, which makes up for the corners
                // appearing in the opposite turn from side B. The inside is therefore negative in
                // both cases.
                const cVector3 n = fromA ? CrossProduct(ci, cj) : CrossProduct(cj, ci);
                // The plane passes through the eye, so n . eye is its distance. With the eye at
                // (50,0,0), the point beyond at (-50,0,0) and the edge from (0,-1,1) to (0,-1,-1),
                // n is (2,-100,0) and the result is -200.
                EXPECT_LT(DotProduct(n, beyond) - DotProduct(n, eye), 0.0f);
            }
        }
        // Side A is the zone on the side the normal points to.
        EXPECT_GT(DotProduct(p.m_normal, m.m_zones[zp.m_side[0]].m_bounds.m_max) - p.m_dist, 0.0f);
        // Pieces use the same record as zone portals, but their sides are leaf numbers where a
        // zone portal has zone numbers. Each leaf must belong to the zone on its side.
        for (int k = zp.m_firstPiece; k < zp.m_firstPiece + zp.m_pieceCount; ++k)
        {
            const tBspZonePortal& piece = m.m_pieces[k];
            EXPECT_EQ(m.m_leaves[piece.m_side[0]].m_zone, zp.m_side[0]);
            EXPECT_EQ(m.m_leaves[piece.m_side[1]].m_zone, zp.m_side[1]);
            // In a piece these two fields hold leaves, not a range of further pieces, so code must
            // not walk them as it does for a zone portal.
            EXPECT_EQ(piece.m_pieceCount,
                      piece.m_side[0]); // the leaves again in the 4th and 5th words
            EXPECT_EQ(piece.m_firstPiece, piece.m_side[1]);
            EXPECT_EQ(piece.m_flags, 1);
        }
    }
}

TEST(LevelBuilder, GroupsCoverEveryBrushTouchingALeaf)
{
    const tBuiltLevel& m = Level().m_model;
    for (const tBspLeaf& leaf : m.m_leaves)
    {
        // A set, so a brush that appears in more than one of the leaf's groups counts once.
        std::set<int> inGroups;
        for (int g = leaf.m_firstGroup; g < leaf.m_firstGroup + leaf.m_groupCount; ++g)
            for (int b = m.m_brushGroups[g].m_firstBrush;
                 b < m.m_brushGroups[g].m_firstBrush + m.m_brushGroups[g].m_brushCount; ++b)
                inGroups.insert(b);
        for (size_t b = 0; b < m.m_brushes.size(); ++b)
        {
            const tAABB& bb = m.m_brushes[b].m_bounds;
            const tAABB& lb = leaf.m_bounds;
            // Closed boxes: a brush that shares just a face, an edge or a corner with the leaf
            // counts as touching. A brush ending at x = 10 touches a leaf that starts there.
            const bool touches = bb.m_min.x <= lb.m_max.x && bb.m_max.x >= lb.m_min.x &&
                                 bb.m_min.y <= lb.m_max.y && bb.m_max.y >= lb.m_min.y &&
                                 bb.m_min.z <= lb.m_max.z && bb.m_max.z >= lb.m_min.z;
            // Checks both directions: no touching brush may be missing, and no other brush may be
            // listed.
            EXPECT_EQ(inGroups.count((int)b) == 1, touches);
        }
    }
    // The glass pane closes the zone portal of the doorway it stands in.
    ASSERT_GE(m.m_glassBrush, 0);
    EXPECT_EQ(m.m_brushPortals[m.m_glassBrush], m.m_glassPortal);
    EXPECT_EQ(m.m_brushes[m.m_glassBrush].m_flags, BSP_BRUSH_SINGLE_POLYGON);
    EXPECT_EQ(m.m_brushes[m.m_glassBrush].m_sideCount, 2);
}

// Pins the exact messages. An error in an item starts with its line, counted from 1; one about the
// description as a whole has no line.
TEST(LevelBuilder, DescriptionErrorsNameTheLine)
{
    tLevelDescription d;
    std::string error;
    EXPECT_EQ(ParseLevelDescription("room 0 0 0 10 10 10\nbox 1 2 3\n", d, error), 0);
    EXPECT_EQ(error, "line 2: unknown item 'box'");
    EXPECT_EQ(ParseLevelDescription("room 0 0 0 10 ten 10\n", d, error), 0);
    EXPECT_EQ(error, "line 1: expected six coordinates");
    EXPECT_EQ(ParseLevelDescription("# nothing\n", d, error), 0);
    EXPECT_EQ(error, "the description has no room");
    // A property needs an entity before it. Just the refusal is checked here, not the message.
    EXPECT_EQ(ParseLevelDescription("property a b\nroom 0 0 0 1 1 1\n", d, error), 0);
    const struct
    {
        const char* item;
        const char* error;
    } lightErrors[] = {
        {"light flood 0 0 0 1 1 1 10", "line 2: light takes bake, pattern, point, spot or sun"},
        {"light point 0 0 0 1 1 1", "line 2: light needs a point, a colour and a radius"},
        {"light point 0 0 0 1 1 1 10 1 0", "line 2: light needs its style, on word and appearance together"},
        {"light spot 0 0 0 1 1 1 0", "line 2: light needs a positive radius"},
    };
    for (const auto& c : lightErrors)
    {
        EXPECT_EQ(ParseLevelDescription(std::string("room 0 0 0 64 64 64\n") + c.item + "\n", d, error), 0) << c.item;
        EXPECT_EQ(error, c.error);
    }
    tLevelDescription lit;
    // The sun is accepted with radius 0, which the spot above was refused for. The line "light
    // bake" sets the switch without adding a light, so two lights remain. The spot's last four
    // numbers are radius 100, style 1, on 1 and appearance 3.
    ASSERT_EQ(ParseLevelDescription("room 0 0 0 64 64 64\nlight bake\nlight sun 0 -1 0 1 1 1 0\n"
                                    "light spot 8 60 8 1 0.5 0 100 1 1 3\n",
                                    lit, error),
              1)
        << error;
    EXPECT_EQ(lit.m_lightBake, 1);
    ASSERT_EQ(lit.m_lights.size(), 2u);
    EXPECT_EQ(lit.m_lights[0].m_type, LEVEL_LIGHT_SUN);
    EXPECT_EQ(lit.m_lights[1].m_type, LEVEL_LIGHT_SPOT);
    EXPECT_EQ(lit.m_lights[1].m_style, 1);
    EXPECT_EQ(lit.m_lights[1].m_on, 1);
    EXPECT_EQ(lit.m_lights[1].m_appearance, 3);
    EXPECT_FLOAT_EQ(lit.m_lights[1].m_radius, 100.0f);
    tLevelDescription ok;
    ASSERT_EQ(ParseLevelDescription(
                  "room 0 0 0 64 64 64 # a room\nentity info \"x\"\nproperty name a \"b\"  \n", ok,
                  error),
              1);
    // The comment after the room and the text after the entity's name are dropped. A property's
    // value runs to the end of the line without the trailing blanks, and its quotes are escaped,
    // not removed.
    EXPECT_EQ(ok.m_entities, "entity(\"info\")\nproperty(\"name\", \"a \\\"b\\\"\")\n");
    tBuiltLevel level;
    cLevelBuilder builder;
    tLevelDescription flat;
    // Filled in directly, past the parser, to reach the builder's own check: the box runs from y =
    // 0 to y = 0 and encloses nothing.
    flat.m_air.push_back({tAABB{{0, 0, 0}, {10, 0, 10}}, LEVEL_ROOM, 0});
    EXPECT_EQ(builder.Build(flat, level, error), 0);
    EXPECT_EQ(error, "an air box is empty");
}

// Runs the real executable and loads its files with the engine, so the writer and the loader are
// checked against each other.
TEST(LevelBuilder, TheProgramWritesALevelTheEngineLoads)
{
    zrtest::TempDir dir;
    zrtest::WriteFileText(dir.File("small.lvl"),
                          "room 0 0 0 256 128 256\ncrate 10 0 10 50 40 50\nno sky\n");
    std::string output;
    ASSERT_EQ(zrtest::RunCommand(std::string(ZR_LEVELBUILD_EXE) + " " + dir.File("small.lvl") +
                                     " " + dir.File("small.bsp"),
                                 &output),
              0);
    EXPECT_NE(output.find("1 brushes"), std::string::npos) << output;
    cBspTree tree;
    EXPECT_EQ(tree.Load(dir.File("small.bsp").c_str(), BSP_LOAD_ALL & ~BSP_LOAD_SHADERS, 0), 1);
    EXPECT_EQ(tree.m_brushCount, 1);
    ASSERT_EQ(zrtest::RunCommand(
                  std::string(ZR_LEVELBUILD_EXE) + " --grid 2 " + dir.File("grid.bsp"), &output),
              0);
    // Loads into the same tree as before; the zone count below shows that the new level has
    // replaced the old one.
    EXPECT_EQ(tree.Load(dir.File("grid.bsp").c_str(), BSP_LOAD_ALL & ~BSP_LOAD_SHADERS, 0), 1);
    // A grid of n x n rooms has 2n(n - 1) corridors between neighbours, which is 4 for n = 2.
    EXPECT_EQ(tree.m_zoneCount, 8); // four rooms, four corridors
    // Failures: a bad description, a missing file, no arguments.
    zrtest::WriteFileText(dir.File("bad.lvl"), "room 1 2\n");
    // The message goes to the error stream, so that is joined to the output for the check below.
    EXPECT_EQ(zrtest::RunCommand(std::string(ZR_LEVELBUILD_EXE) + " " + dir.File("bad.lvl") + " " +
                                     dir.File("x.bsp") + " 2>&1",
                                 &output),
              1);
    EXPECT_NE(output.find("line 1: expected six coordinates"), std::string::npos) << output;
    EXPECT_EQ(zrtest::RunCommand(std::string(ZR_LEVELBUILD_EXE) + " " + dir.File("none.lvl") + " " +
                                 dir.File("x.bsp") + " 2>/dev/null"),
              1);
    // Exit code 2 is for wrong usage, while 1 stands for input that could not be read or parsed.
    EXPECT_EQ(zrtest::RunCommand(std::string(ZR_LEVELBUILD_EXE) + " 2>/dev/null"), 2);
}

TEST(LevelBuilder, TheDemoDescriptionBuilds)
{
    tLevelDescription d;
    ASSERT_TRUE(ShippedDescription("demo.lvl", d));
    const tLevel level = BuildLevel(d);
    // The grid's rooms and corridors, the room upstairs and the lift's and the ladder's shafts.
    EXPECT_EQ(level.m_model.m_zones.size(), 100u + 180u + 1u + 2u);
    // A lower bound, so the level may gain surfaces without failing here.
    EXPECT_GT(level.m_model.m_surfaces.size(), 6000u);
    EXPECT_NE(level.m_model.m_entities.find("entity(\"info_spawn_point\")"), std::string::npos);
    cBspTree tree;
    EXPECT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(),
                                  BSP_LOAD_ALL & ~BSP_LOAD_SHADERS),
              1);
}

// A baked level's light-map pages: filtering at a patch's edge reaches half a texel past it, so
// every texel next to a patch that no patch covers carries the light of a covered neighbour, not
// the page's fill (which drew coloured lines along the arena's walls and ceilings).
TEST(LevelBuilder, BakedLightMapsCarryTheirLightPastThePatchEdges)
{
    tLevelDescription d;
    ASSERT_TRUE(ShippedDescription("arena.lvl", d));
    // The test is about baked light, so a description without the bake switch must stop it here.
    ASSERT_EQ(d.m_lightBake, 1);
    const tLevel level = BuildLevel(d);
    const tBuiltLevel& lv = level.m_model;
    const int W = lv.m_pageWidth, H = lv.m_pageHeight;
    ASSERT_GT(lv.m_pageCount, 0);
    // One flag per texel of all pages, laid out like m_pages: (page * H + y) * W + x. With W and H
    // at 128, page 1, y 2, x 3 is 130 * 128 + 3 = 16643.
    std::vector<char> covered(lv.m_pages.size(), 0);
    for (const tLightMapRecord& r : lv.m_lightMaps)
        for (int y = r.m_y0; y < r.m_y1; ++y)
            for (int x = r.m_x0; x < r.m_x1; ++x)
                covered[(size_t(r.m_page) * H + y) * W + x] = 1;
    int edges = 0, unlit = 0;
    for (int p = 0; p < lv.m_pageCount; ++p)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
            {
                const size_t at = (size_t(p) * H + y) * W + x;
                if (covered[at])
                    continue;
                bool nextToPatch = false, sameAsNeighbour = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const int nx = x + dx, ny = y + dy;
                        // Without this a neighbour past the border would land in the next row or
                        // on another page and be compared with unrelated texels.
                        if (nx < 0 || nx >= W || ny < 0 || ny >= H)
                            continue;
                        const size_t near = (size_t(p) * H + ny) * W + nx;
                        // Also skips the texel itself at dx = dy = 0, since it is known to be
                        // uncovered.
                        if (!covered[near])
                            continue;
                        nextToPatch = true;
                        // One equal covered neighbour is enough, diagonals included. Where two
                        // patches meet at a gap, the texel may take its light from either.
                        sameAsNeighbour = sameAsNeighbour || lv.m_pages[near] == lv.m_pages[at];
                    }
                edges += nextToPatch;
                unlit += nextToPatch && !sameAsNeighbour;
            }
    // Guards against an empty result: with no texel beside a patch, unlit would be 0 without
    // anything having been compared.
    EXPECT_GT(edges, 0);
    EXPECT_EQ(unlit, 0) << "of " << edges << " texels next to a patch";
}
