// The level file: builder levels load into the builder's model, save back byte for byte, scale
// and round-trip; the chunk rules; every kind of bad file fails cleanly.

#include "WorldTestSupport.h"
#include "foundation/file/FileManager.h"
#include "foundation/io/CmdLine.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace worldtest;

namespace
{
// Turns a text description into a finished level in two steps, parse and then build. EXPECT_EQ
// records a parse failure but does not stop, so BuildLevel still runs on whatever was filled in;
// the parser's error text in the failure message tells which line of the description to look at.
tLevel Described(const std::string& text)
{
    tLevelDescription d;
    std::string error;
    EXPECT_EQ(ParseLevelDescription(text, d, error), 1) << error;
    return BuildLevel(d);
}

// Built on the first call and then shared by the tests that ask for it, since it is a
// function-local static. It is handed out as const, so a test that wants a changed level copies it
// into its own tLevel, edits the model and writes the bytes again.
const tLevel& TwoRooms()
{
    static const tLevel level = Described(SmallLevels()[1].second);
    return level;
}

// Saves with the world, map and entity parts together, so the result can be compared with a whole
// level file. The tests also use it as a fingerprint: two trees count as equal when their saved
// bytes are equal.
std::vector<uint8_t> Saved(const cBspTree& tree)
{
    std::vector<uint8_t> out;
    EXPECT_EQ(tree.SaveToMemory(BSP_SAVE_WORLD | BSP_SAVE_MAP | BSP_SAVE_ENTITIES, out), 1);
    return out;
}

template <class T> bool SameBytes(const T* a, const T* b, size_t count)
{
    return count == 0 || std::memcmp(a, b, count * sizeof(T)) == 0;
}

// Every table of the tree against the builder's model, with the fields the loader owns put back.
void ExpectEqualsModel(const cBspTree& tree, const tBuiltLevel& m, bool shaders)
{
    EXPECT_TRUE(SameBytes(&tree.m_info, &m.m_info, 1));
    // The counts are asserted before the bytes are compared, because SameBytes takes its length
    // from the model and would read past a shorter tree table. A failed ASSERT leaves this helper
    // only; the calling test goes on.
    ASSERT_EQ(tree.m_planeCount, (int)m.m_planes.size());
    EXPECT_TRUE(SameBytes(tree.m_planes, m.m_planes.data(), m.m_planes.size()));
    ASSERT_EQ(tree.m_nodeCount, (int)m.m_nodes.size());
    EXPECT_TRUE(SameBytes(tree.m_nodes, m.m_nodes.data(), m.m_nodes.size()));
    ASSERT_EQ(tree.m_leafCount, (int)m.m_leaves.size());
    for (int i = 0; i < tree.m_leafCount; ++i)
    {
        // Works on a copy, so the fields the loader fills can be put back without touching the
        // tree. What remains must match the model's record byte for byte.
        tBspLeaf leaf = tree.m_leaves[i];
        // Rows of visibility data lie one after another in leaf order, so the row offset is the
        // leaf number times the row length: leaf 3 with rows of 2 bytes starts at 6. Without
        // visibility data the loader must store -1, not 0, which would be a real offset.
        ASSERT_EQ(leaf.m_visRow, m.m_vis.empty() ? -1 : i * m.m_visRowLength);
        EXPECT_EQ(std::vector<int32_t>(tree.GetLeafPortals(i),
                                       tree.GetLeafPortals(i) + leaf.m_portalCount),
                  m.m_leafPortals[i]);
        // The model keeps both fields at zero, while the loader sets them to positions in its own
        // tables. They have been checked through the portal list and row offset above, so they are
        // cleared before the byte comparison.
        leaf.m_portalList = 0;
        leaf.m_visRow = 0;
        ASSERT_TRUE(SameBytes(&leaf, &m.m_leaves[i], 1)) << "leaf " << i;
    }
    ASSERT_EQ(tree.m_surfaceCount, (int)m.m_surfaces.size());
    for (int i = 0; i < tree.m_surfaceCount; ++i)
    {
        tBspSurface s = tree.m_surfaces[i];
        EXPECT_TRUE(SameBytes(tree.GetSurfaceVertices(i), m.m_surfaceVertices[i].data(),
                              m.m_surfaceVertices[i].size()));
        EXPECT_TRUE(SameBytes(tree.GetSurfaceIndices(i), m.m_surfaceIndices[i].data(),
                              m.m_surfaceIndices[i].size()));
        // The loader packs the vertices and indices of the surfaces into shared arrays and stores
        // where each surface starts. The model keeps a separate vector per surface and leaves
        // these offsets at zero.
        s.m_firstVertex = s.m_firstIndex = 0;
        // The shader pass rewrites the surface flags and gives visible surfaces a place in the
        // draw order. With the pass on, both are set back to the file's state so that the
        // remaining fields can still be compared.
        if (shaders)
            s.m_flags = m.m_surfaces[i].m_flags, s.m_drawPosition = -1;
        ASSERT_TRUE(SameBytes(&s, &m.m_surfaces[i], 1)) << "surface " << i;
    }
    ASSERT_EQ(tree.m_brushCount, (int)m.m_brushes.size());
    for (int i = 0; i < tree.m_brushCount; ++i)
    {
        tBspBrush b = tree.m_brushes[i];
        // Loading marks the brush as standing, so the flags word no longer matches the file. The
        // mark is checked first, then the whole word is replaced by the model's before the other
        // fields are compared.
        EXPECT_TRUE(b.m_flags & BSP_BRUSH_STANDING);
        b.m_flags = m.m_brushes[i].m_flags;
        EXPECT_TRUE(SameBytes(&b, &m.m_brushes[i], 1)) << "brush " << i;
    }
    EXPECT_TRUE(SameBytes(tree.m_brushSides, m.m_brushSides.data(), m.m_brushSides.size()));
    ASSERT_EQ(tree.m_brushGroupCount, (int)m.m_brushGroups.size());
    for (int i = 0; i < tree.m_brushGroupCount; ++i)
    {
        // The loader widens group bounds by 0.1 on each side: a box from 0 to 1 becomes -0.1 to
        // 1.1. One minimum and one maximum are sampled here. Exact equality holds because the test
        // does the same float operation on the same numbers.
        const tAABB& got = tree.m_brushGroups[i].m_bounds;
        const tAABB& file = m.m_brushGroups[i].m_bounds;
        EXPECT_EQ(got.m_min.x, file.m_min.x - 0.1f);
        EXPECT_EQ(got.m_max.z, file.m_max.z + 0.1f);
        EXPECT_EQ(tree.m_brushGroups[i].m_firstBrush, m.m_brushGroups[i].m_firstBrush);
        EXPECT_EQ(tree.m_brushGroups[i].m_brushCount, m.m_brushGroups[i].m_brushCount);
    }
    ASSERT_EQ(tree.m_portalCount, (int)m.m_portals.size());
    for (int i = 0; i < tree.m_portalCount; ++i)
    {
        // A portal has four corner points in a shared array, and m_firstPoint is the loader's
        // offset into it. The points are reached through GetPortalPoints before the offset is
        // cleared in the copy.
        tBspPortal p = tree.m_portals[i];
        EXPECT_TRUE(SameBytes(tree.GetPortalPoints(i), m.m_portalPoints[i].data(), 4));
        p.m_firstPoint = 0;
        EXPECT_TRUE(SameBytes(&p, &m.m_portals[i], 1));
    }
    ASSERT_EQ(tree.m_shaderCount, (int)m.m_shaders.size());
    for (int i = 0; i < tree.m_shaderCount; ++i)
        EXPECT_STREQ(tree.m_shaders[i].m_name, m.m_shaders[i].m_name);
    ASSERT_EQ(tree.m_zoneCount, (int)m.m_zones.size());
    for (int i = 0; i < tree.m_zoneCount; ++i)
    {
        // The list of portal numbers is compared through the accessor first. Only then is the list
        // offset, which belongs to the loader, zeroed so the record itself can be compared.
        tBspZone z = tree.m_zones[i];
        EXPECT_EQ(std::vector<int32_t>(tree.GetZonePortalList(i),
                                       tree.GetZonePortalList(i) + z.m_portalCount),
                  m.m_zoneLists[i]);
        z.m_portalList = 0;
        EXPECT_TRUE(SameBytes(&z, &m.m_zones[i], 1));
    }
    EXPECT_TRUE(SameBytes(tree.m_pieces, m.m_pieces.data(), m.m_pieces.size()));
    ASSERT_EQ(tree.m_zonePortalCount, (int)m.m_zonePortals.size());
    for (int i = 0; i < tree.m_zonePortalCount; ++i)
    {
        tBspZonePortal p = tree.m_zonePortals[i];
        // The glass pane's portal is closed by the reset after loading.
        EXPECT_EQ(p.m_flags, i == m.m_glassPortal ? 0 : 1);
        // The model stores 1 for the glass portal as well, because closing it is something the
        // reset does and not something the file says. The flag is put back so that the other
        // fields can be compared as bytes.
        p.m_flags = 1;
        EXPECT_TRUE(SameBytes(&p, &m.m_zonePortals[i], 1));
    }
    // With no visibility data the pointer is null and the size is 0. That gives an empty range and
    // an empty vector, which equals the model's empty one, so no separate branch is needed.
    EXPECT_EQ(std::vector<uint8_t>(tree.m_vis, tree.m_vis + tree.m_visSize), m.m_vis);
    ASSERT_EQ(tree.m_lightMapCount, (int)m.m_lightMaps.size());
    EXPECT_TRUE(SameBytes(tree.m_lightMaps, m.m_lightMaps.data(), m.m_lightMaps.size()));
    EXPECT_EQ(tree.m_pageCount, m.m_pageCount);
    EXPECT_TRUE(SameBytes(tree.m_pages, m.m_pages.data(), m.m_pages.size()));
    EXPECT_EQ(
        std::vector<uint8_t>(tree.m_staticLights, tree.m_staticLights + tree.m_staticLightSize),
        m.m_staticLights);
    EXPECT_EQ(std::vector<int32_t>(tree.m_brushPortals, tree.m_brushPortals + tree.m_brushCount),
              m.m_brushPortals);
    if (m.m_entities.empty())
        EXPECT_EQ(tree.m_entityText, nullptr);
    else
    {
        EXPECT_EQ(std::string(tree.m_entityText), m.m_entities);
        // The size counts the text without its end mark. The byte just past it must be zero, since
        // the line above reads the text as a C string and would run on without it.
        EXPECT_EQ(tree.m_entityText[tree.m_entityTextSize], 0);
    }
    EXPECT_EQ(tree.m_soundZoneCount, (int)m.m_soundZones.size());
    EXPECT_EQ(tree.m_rawChunkSize[CHUNK_MAP], (int)m.m_map.size());
    EXPECT_TRUE(SameBytes(tree.m_rawChunk[CHUNK_MAP], m.m_map.data(), m.m_map.size()));
    ASSERT_EQ(tree.m_modelCount, (int)m.m_models.size());
    EXPECT_EQ(tree.m_modelSideCount, (int)m.m_modelSides.size());
    EXPECT_TRUE(SameBytes(tree.m_modelPoints, m.m_modelPoints.data(), m.m_modelPoints.size()));
    EXPECT_TRUE(SameBytes(tree.m_modelNormals, m.m_modelNormals.data(), m.m_modelNormals.size()));
    for (int i = 0; i < tree.m_modelMeshCount; ++i)
    {
        // Meshes share one vertex array and one index array, with a start offset in each mesh
        // record. Adding the offset gives the part to hold against the model's own vector for that
        // mesh.
        const tBspModelMesh& mesh = tree.m_modelMeshes[i];
        EXPECT_TRUE(SameBytes(tree.m_meshVertices + mesh.m_firstVertex, m.m_meshVertices[i].data(),
                              m.m_meshVertices[i].size()));
        EXPECT_TRUE(SameBytes(tree.m_meshIndices + mesh.m_firstIndex, m.m_meshIndices[i].data(),
                              m.m_meshIndices[i].size()));
    }
    EXPECT_EQ(tree.m_sky != nullptr, !m.m_sky.empty());
}
} // namespace

// Runs the small levels and a grid level through a load without rendering, compares the tables
// with the model they were written from, then checks what the loader computes itself: plane sign
// bits, leaf depths, parent links and empty link pools.
TEST(BspLoad, EveryBuilderLevelLoadsIntoTheBuildersModel)
{
    std::vector<tLevel> levels;
    for (const auto& [name, text] : SmallLevels())
        levels.push_back(Described(text));
    levels.push_back(BuildGrid(3));
    for (const tLevel& level : levels)
    {
        cBspTree tree;
        // kNoRender leaves out the shader pass, so no renderer has to be installed and the surface
        // flags stay as the file has them. That is why the helper below is called with false.
        ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
        ExpectEqualsModel(tree, level.m_model, false);
        // Derived state.
        for (int i = 0; i < tree.m_planeCount; ++i)
            EXPECT_EQ(tree.m_planes[i].m_signBits, GetSignBits(tree.m_planes[i].m_normal));
        EXPECT_EQ(std::vector<int32_t>(tree.m_leafDepths, tree.m_leafDepths + tree.m_leafCount),
                  level.m_model.m_leafDepths);
        EXPECT_EQ(tree.m_leafDepthMin, *std::min_element(level.m_model.m_leafDepths.begin(),
                                                         level.m_model.m_leafDepths.end()));
        EXPECT_EQ(tree.m_leafDepthMax, *std::max_element(level.m_model.m_leafDepths.begin(),
                                                         level.m_model.m_leafDepths.end()));
        for (int l = 0; l < tree.m_leafCount; ++l)
        {
            // Every parent chain ends at the root.
            int node = tree.m_leaves[l].m_parent, steps = 0;
            while (node > 0 && steps++ < tree.m_nodeCount)
                node = tree.m_nodeMarks[node * 2 + 1];
            EXPECT_EQ(node, 0);
        }
        for (int kind = 0; kind < 3; ++kind)
            for (int side = 0; side < 2; ++side)
            {
                // Pools are allocated at load with room for one step of links but hold none yet,
                // since nothing has been placed in the level. There are three kinds, each with two
                // sides.
                EXPECT_EQ(tree.GetLinkPool(kind, side).m_capacity, kBspLinkPoolStep);
                EXPECT_EQ(tree.GetLinkPool(kind, side).m_count, 0);
            }
        EXPECT_EQ(tree.m_drawOrder, nullptr); // no shader pass without mask bit 0x1
        EXPECT_EQ(tree.m_brushOffset, 0.0f);
    }
}

// Loads with the shader pass against a renderer that records its calls. The test then checks how
// surfaces and brushes were classed by shader name, how the draw order is split, and that Free
// undoes the references and textures taken at load.
TEST(BspLoad, ShaderPassClassifiesSurfacesAndBrushes)
{
    const tLevel& level = TwoRooms();
    // The order of these locals matters. They are destroyed in reverse, so the tree goes first,
    // while the scope and the recorder it reports to still exist.
    cRecordingRender render;
    cRenderScope scope(&render);
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), BSP_LOAD_ALL), 1);
    EXPECT_EQ(render.m_begin, 1);
    EXPECT_EQ(render.m_end, 1);
    EXPECT_EQ(render.m_texturesLoaded, tree.m_pageCount);
    EXPECT_EQ(render.m_firstTexels[0], tree.GetPage(0)[0]);
    EXPECT_EQ(tree.m_brushOffset, 0.001f);
    // m_index is the number the renderer gave the shader, not its place in the tree's table.
    // Looking it up in the recorder's names proves that the number leads back to the same shader.
    for (int i = 0; i < tree.m_shaderCount; ++i)
        EXPECT_EQ(render.m_names[tree.m_shaders[i].m_index], tree.m_shaders[i].m_name);
    // Draw order: sky first, then opaque, then blended; every listed surface knows its place.
    ASSERT_NE(tree.m_drawOrder, nullptr);
    int sky = 0, water = 0, invisible = 0;
    for (int s = 0; s < tree.m_surfaceCount; ++s)
    {
        const char* name = tree.m_shaders[tree.m_surfaces[s].m_shader].m_name;
        const int flags = tree.m_surfaces[s].m_flags;
        EXPECT_EQ((flags & BSP_SURF_SKY) != 0, strstr(name, "sky") != nullptr);
        EXPECT_EQ((flags & BSP_SURF_WATER) != 0, strstr(name, "water") != nullptr);
        EXPECT_EQ((flags & BSP_SURF_INVISIBLE) != 0, strstr(name, "A_Invisible") != nullptr);
        // The draw order has three ranges: sky from 0 to m_skyEnd, opaque from there to
        // m_opaqueEnd, blended after that. With ends at 2 and 10, a sky surface sits at 0 or 1, a
        // wall at 2 to 9 and glass at 10 or later.
        const int pos = tree.m_surfaces[s].m_drawPosition;
        if (flags & BSP_SURF_INVISIBLE)
        {
            // Invisible surfaces are left out of the draw order, and -1 marks that. The loop must
            // skip them here, because -1 used as an index below would read before the array.
            EXPECT_EQ(pos, -1);
            ++invisible;
            continue;
        }
        ASSERT_GE(pos, 0);
        // The two tables must be inverses: the surface names its position and the position names
        // the surface. As an entry holds one number, this also rules out two surfaces sharing a
        // position.
        EXPECT_EQ(tree.m_drawOrder[pos], s);
        if (flags & BSP_SURF_SKY)
        {
            EXPECT_LT(pos, tree.m_skyEnd);
            ++sky;
        }
        else if (strstr(name, "glass"))
            EXPECT_GE(pos, tree.m_opaqueEnd);
        else
        {
            EXPECT_GE(pos, tree.m_skyEnd);
            EXPECT_LT(pos, tree.m_opaqueEnd);
        }
        water += (flags & BSP_SURF_WATER) != 0;
    }
    // These three counts make sure the level really holds a sky, a water and an invisible surface.
    // Without them the checks in the loop could pass simply because no such surface was met.
    EXPECT_GT(sky, 0);
    EXPECT_GT(water, 0);
    EXPECT_GT(invisible, 0);
    // With 40 surfaces of which 3 are invisible, 37 entries are expected. Together with the
    // position checks this shows that invisible surfaces take up no room in the list.
    EXPECT_EQ(tree.m_drawOrderCount, tree.m_surfaceCount - invisible);
    // Brushes: glass is translucent breakable glass, the clip volume casts no shadow.
    for (int b = 0; b < tree.m_brushCount; ++b)
    {
        const int flags = tree.m_brushes[b].m_flags;
        // The model still has the flags as written in the file, while the tree's flags have been
        // changed by the shader pass. The file's flags pick which rule the brush has to meet.
        const int fileFlags = level.m_model.m_brushes[b].m_flags;
        if (b == level.m_model.m_glassBrush)
            EXPECT_EQ(flags & (BSP_BRUSH_TRANSLUCENT | BSP_BRUSH_GLASS),
                      BSP_BRUSH_TRANSLUCENT | BSP_BRUSH_GLASS);
        else if (fileFlags & BSP_BRUSH_CONTENT_8)
            EXPECT_EQ(flags &
                          (BSP_BRUSH_NO_SHADOW | BSP_BRUSH_NO_SHADOW_COPY | BSP_BRUSH_TRANSLUCENT),
                      BSP_BRUSH_NO_SHADOW | BSP_BRUSH_NO_SHADOW_COPY);
        else
            EXPECT_EQ(flags & (BSP_BRUSH_TRANSLUCENT | BSP_BRUSH_GLASS | BSP_BRUSH_NO_SHADOW), 0);
    }
    // Free gives every shader reference and texture back.
    tree.Free();
    // The recorder keeps a count per shader. Zero means that each reference taken during the load
    // was released again; a count above zero is a leak and one below zero a double release.
    for (int refs : render.m_refs)
        EXPECT_EQ(refs, 0);
    EXPECT_EQ(render.m_texturesDeleted, render.m_texturesLoaded);
    EXPECT_EQ(tree.m_planeCount, 0);
    EXPECT_EQ(tree.m_planes, nullptr);
}

// Loading changes data in memory: group bounds grow, brushes get the standing mark, and the shader
// pass rewrites flags. None of that may show in a saved file, so the test saves straight after
// loading, with and without the shader pass, and expects the original bytes.
TEST(BspLoad, LoadThenSaveIsByteIdenticalPerChunk)
{
    std::vector<tLevel> levels;
    for (const auto& [name, text] : SmallLevels())
        levels.push_back(Described(text));
    levels.push_back(BuildGrid(3));
    cRecordingRender render;
    cRenderScope scope(&render);
    for (const tLevel& level : levels)
        for (int mask : {kNoRender, (int)BSP_LOAD_ALL})
        {
            cBspTree tree;
            ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), mask), 1);
            const std::vector<uint8_t> saved = Saved(tree);
            // Comparing chunk by chunk comes before comparing the whole file so that a failure
            // names the chunk that differs. The whole-file check at the end adds what this cannot
            // see, such as the order of the chunks.
            const auto want = SplitChunks(level.m_bytes), got = SplitChunks(saved);
            EXPECT_EQ(want.size(), got.size());
            for (const auto& [kind, payload] : want)
            {
                // Asserted rather than expected, because the at() on the next line throws if the
                // chunk is not there.
                ASSERT_TRUE(got.count(kind)) << GetBspChunkName(kind);
                EXPECT_TRUE(got.at(kind) == payload) << GetBspChunkName(kind) << " differs";
            }
            EXPECT_TRUE(saved == level.m_bytes);
        }
}

// A scaled tree must still save in the file's own units. So the test scales by 0.01, saves, loads
// the result and scales again: if the save kept world units, the second scaling would leave
// everything a hundred times too small.
TEST(BspLoad, SaveAfterScaleWritesMapUnits)
{
    const tLevel& level = TwoRooms();
    cBspTree scaled;
    ASSERT_EQ(scaled.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
    scaled.Scale(0.01f);
    EXPECT_FLOAT_EQ(scaled.m_worldScale, 0.01f);
    const std::vector<uint8_t> saved = Saved(scaled);
    cBspTree again;
    ASSERT_EQ(again.LoadFromMemory(saved.data(), saved.size(), kNoRender), 1);
    again.Scale(0.01f);
    // Dividing by the scale and multiplying again loses a little float precision, so exact
    // equality is too strict. The tolerance is relative for large values and fixed for small ones:
    // 0.005 for a value of 500, and 0.00001 for anything up to 1.
    auto near = [](float a, float b)
    { return std::fabs(a - b) <= 1e-5f * std::max(1.0f, std::fabs(b)); };
    ASSERT_EQ(again.m_planeCount, scaled.m_planeCount);
    for (int i = 0; i < scaled.m_planeCount; ++i)
        EXPECT_TRUE(near(again.m_planes[i].m_dist, scaled.m_planes[i].m_dist));
    for (int i = 0; i < scaled.m_leafCount; ++i)
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_TRUE(
                near(again.m_leaves[i].m_bounds.m_min[a], scaled.m_leaves[i].m_bounds.m_min[a]));
            EXPECT_TRUE(
                near(again.m_leaves[i].m_bounds.m_max[a], scaled.m_leaves[i].m_bounds.m_max[a]));
        }
    for (int i = 0; i < scaled.m_surfaceVertexCount; ++i)
        for (int a = 0; a < 3; ++a)
            EXPECT_TRUE(
                near(again.m_surfaceVertices[i].m_pos[a], scaled.m_surfaceVertices[i].m_pos[a]));
    for (int i = 0; i < scaled.m_brushGroupCount; ++i)
        for (int a = 0; a < 3; ++a)
            EXPECT_TRUE(near(again.m_brushGroups[i].m_bounds.m_min[a],
                             scaled.m_brushGroups[i].m_bounds.m_min[a]));
    for (int i = 0; i < scaled.m_lightMapCount; ++i)
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_TRUE(near(again.m_lightMaps[i].m_origin[a], scaled.m_lightMaps[i].m_origin[a]));
            EXPECT_TRUE(near(again.m_lightMaps[i].m_axisS[a], scaled.m_lightMaps[i].m_axisS[a]));
        }
    for (int i = 0; i < scaled.m_modelPointCount; ++i)
        EXPECT_TRUE(near(again.m_modelPoints[i].x, scaled.m_modelPoints[i].x));
    EXPECT_TRUE(near(again.m_texelSize, scaled.m_texelSize));
    // The scaled level answers the same queries in world units.
    cBspTree unscaled;
    ASSERT_EQ(unscaled.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
    // A fixed seed gives the same 500 points on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 500; ++i)
    {
        // The point is in map units, so it goes unchanged to the unscaled tree and times 0.01 to
        // the scaled one: x = 300 is asked as 3. Scaling moves planes but does not renumber
        // leaves, so both trees must give the same leaf number.
        const cVector3 p = RandomAirPoint(level.m_model, rng);
        EXPECT_EQ(again.GetLeaf(cVector3(p.x * 0.01f, p.y * 0.01f, p.z * 0.01f), 0),
                  unscaled.GetLeaf(p, 0));
    }
}

TEST(BspLoad, GroupBoundsAreWidenedAtLoadAndScaledWithTheLevel)
{
    tLevel level = TwoRooms();
    level.m_model.m_brushGroups[0].m_bounds = tAABB{{0, 0, 0}, {1, 1, 1}};
    // The loader sees only the bytes, so they must be written again after a change to the model.
    level.m_bytes = WriteLevel(level.m_model);
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
    EXPECT_FLOAT_EQ(tree.m_brushGroups[0].m_bounds.m_min.x, -0.1f);
    EXPECT_FLOAT_EQ(tree.m_brushGroups[0].m_bounds.m_max.y, 1.1f);
    tree.Scale(0.01f);
    EXPECT_FLOAT_EQ(tree.m_brushGroups[0].m_bounds.m_min.x, -0.001f);
    EXPECT_FLOAT_EQ(tree.m_brushGroups[0].m_bounds.m_max.z, 0.011f);
}

// Shows that the loader depends on just a few order rules and passes over kinds it does not know.
// Saving must give the same bytes as the reference, so the order in the source file and the extra
// chunks leave no trace in the tree.
TEST(BspLoad, ChunksInAnyOrderAndUnknownKindsLoadTheSame)
{
    const tLevel& level = TwoRooms();
    cBspTree reference;
    ASSERT_EQ(reference.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
    const std::vector<uint8_t> want = Saved(reference);

    // Reverse order, keeping only the rules: LEAFS before VIS, BRUSHES before EXTRA, SURFS before
    // LIGHT.
    std::vector<std::pair<int, std::vector<uint8_t>>> chunks;
    for (const auto& [kind, payload] : SplitChunks(level.m_bytes))
        chunks.push_back({kind, payload});
    std::reverse(chunks.begin(), chunks.end());
    // Finds the current place of a kind by searching anew on each call, so the answer stays right
    // after a swap. A kind that is absent gives the size of the list.
    auto position = [&](int kind)
    {
        return std::find_if(chunks.begin(), chunks.end(),
                            [&](auto& c) { return c.first == kind; }) -
               chunks.begin();
    };
    // Reversing breaks these three rules wherever the pair was in order before, and a swap
    // restores it. The pairs have no kind in common, so mending one cannot break another.
    for (auto [before, after] :
         {std::pair{CHUNK_LEAFS, CHUNK_VIS}, std::pair{CHUNK_BRUSHES, CHUNK_EXTRA},
          std::pair{CHUNK_SURFS, CHUNK_LIGHT}})
        if (position(before) > position(after))
            std::swap(chunks[position(before)], chunks[position(after)]);
    // The extra chunks go in after the swaps and only push later ones back, so the relative order
    // set above stays. One has an unused positive number and one a negative number, to cover both
    // sides of the valid range.
    chunks.insert(chunks.begin() + 2, {21, {1, 2, 3, 4}});
    chunks.insert(chunks.begin() + 4, {-1, {9, 9}});
    chunks.insert(chunks.begin() + 5, {CHUNK_PATH, {}}); // size 0: skipped
    const std::vector<uint8_t> shuffled = JoinChunks(chunks);
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(shuffled.data(), shuffled.size(), kNoRender), 1);
    EXPECT_TRUE(Saved(tree) == want);
}

// The major number alone decides. Any minor with major 5 loads, even 99, which is above the latest
// 42. Version 4.42 fails although its minor matches, and 6.0 fails although it is newer.
TEST(BspLoad, VersionTable)
{
    struct tCase
    {
        int major, minor, loads;
    };
    const tCase cases[] = {{5, 42, 1}, {5, 0, 1}, {5, 99, 1}, {4, 42, 0}, {6, 0, 0}};
    for (const tCase& c : cases)
    {
        tLevel level = TwoRooms();
        level.m_model.m_info.m_major = c.major;
        level.m_model.m_info.m_minor = c.minor;
        level.m_bytes = WriteLevel(level.m_model);
        cLogCapture log;
        cBspTree tree;
        EXPECT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender),
                  c.loads);
        if (!c.loads)
        {
            char line[128];
            snprintf(line, sizeof(line), "ERROR: wrong map version!!! this %d.%d; latest 5.42\n",
                     c.major, c.minor);
            EXPECT_TRUE(log.Contains(line)) << log.Text();
            EXPECT_EQ(tree.m_planeCount, 0); // nothing of the file stays behind
        }
    }
}

// Loads the same file with different masks and checks that tables left out stay null or zero, and
// that queries on such a tree give a defined answer and do not touch missing tables.
TEST(BspLoad, MaskSelectsTheChunks)
{
    const tLevel& level = TwoRooms();
    cBspTree mapOnly;
    ASSERT_EQ(mapOnly.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), BSP_LOAD_MAP), 1);
    EXPECT_EQ(mapOnly.m_planeCount, 0);
    EXPECT_EQ(mapOnly.m_leafCount, 0);
    EXPECT_EQ(mapOnly.m_nodeMarks, nullptr);
    EXPECT_EQ(mapOnly.m_drawOrder, nullptr);
    EXPECT_EQ(mapOnly.m_entityText, nullptr);
    EXPECT_EQ(mapOnly.m_rawChunkSize[CHUNK_MAP], (int)level.m_model.m_map.size());
    // The info block is read even though the mask asks only for the map chunk; the version check
    // needs it whatever else is wanted.
    EXPECT_EQ(mapOnly.m_info.m_minor, 42);
    // With no nodes loaded there is nothing to walk, and -1 says that the point is in no leaf.
    EXPECT_EQ(mapOnly.GetLeaf(cVector3(1, 1, 1), 0), -1);

    cBspTree noVis;
    ASSERT_EQ(
        noVis.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender & ~BSP_LOAD_VIS),
        1);
    EXPECT_EQ(noVis.m_vis, nullptr);
    EXPECT_EQ(noVis.GetVisRow(0), nullptr);

    cBspTree noModels;
    ASSERT_EQ(noModels.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(),
                                      kNoRender & ~(BSP_LOAD_MODELS | BSP_LOAD_ENTITIES)),
              1);
    EXPECT_EQ(noModels.m_modelCount, 0);
    EXPECT_EQ(noModels.m_entityText, nullptr);
    EXPECT_GT(noModels.m_leafCount, 0);
}

// Covers a light chunk whose header promises pages but has no records. The loader must then ignore
// the page count and read the static light block right after the header; skipping three pages
// first would run past the end of the chunk.
TEST(BspLoad, LightWithoutRecordsHoldsNoPages)
{
    tLevel level = Described("room 0 0 0 256 128 256\nno light\nno sky\n");
    // N = 0 with P = 3: the static light block follows the header directly.
    auto chunks = SplitChunks(level.m_bytes);
    std::vector<uint8_t> light(24, 0);
    // Six 32-bit values fill the 24 bytes. The first is the record count 0, the second the page
    // count 3, and the fifth, 7, must come back as m_lightKept.
    const int32_t header[6] = {0, 3, 16, 16, 7, 0};
    std::memcpy(light.data(), header, sizeof(header));
    // A static light block of its own: the ambient colour and no lights.
    const int32_t blockSize = 20;
    // Appends the four raw bytes of the size. The block that follows has 4 + 16 = 20 bytes,
    // matching it. The size itself is not part of m_staticLights, which is why entry 3 below is
    // the colour byte 4.
    light.insert(light.end(), (const uint8_t*)&blockSize, (const uint8_t*)&blockSize + 4);
    light.insert(light.end(), {1, 2, 3, 4});
    light.insert(light.end(), 16, 0);
    std::vector<std::pair<int, std::vector<uint8_t>>> ordered;
    for (auto& [kind, payload] : chunks)
        ordered.push_back({kind, kind == CHUNK_LIGHT ? light : payload});
    // Puts the INFO chunk at the front. The sort is stable, so the other chunks keep the order
    // they had, including surfaces before light.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](auto& a, auto& b)
                     { return (a.first == CHUNK_INFO) > (b.first == CHUNK_INFO); });
    const std::vector<uint8_t> bytes = JoinChunks(ordered);
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(bytes.data(), bytes.size(), kNoRender), 1);
    EXPECT_EQ(tree.m_lightMapCount, 0);
    EXPECT_EQ(tree.m_pageCount, 0);
    EXPECT_EQ(tree.m_pages, nullptr);
    EXPECT_EQ(tree.m_lightKept, 7);
    ASSERT_EQ(tree.m_staticLightSize, 20);
    EXPECT_EQ(tree.m_staticLights[3], 4);
}

TEST(BspLoad, SoundZonesAreSavedWithTheirOwnCount)
{
    tLevel level = TwoRooms();
    level.m_model.m_soundZones.resize(1); // fewer sound zones than zones
    level.m_bytes = WriteLevel(level.m_model);
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
    // Makes sure the two counts really differ. If the level had a single zone, writing the zone
    // count by mistake would go unnoticed.
    EXPECT_GT(tree.m_zoneCount, 1);
    EXPECT_EQ(tree.m_soundZoneCount, 1);
    const auto chunks = SplitChunks(Saved(tree));
    int32_t z;
    // The count sits 4 bytes into the payload. It is copied out with memcpy because a byte buffer
    // gives no promise about alignment for reading an int in place.
    std::memcpy(&z, chunks.at(CHUNK_EAX).data() + 4, 4);
    EXPECT_EQ(z, 1);
    EXPECT_EQ(chunks.at(CHUNK_EAX).size(), 4u + 4u + sizeof(tBspSoundZone) + 4u);
}

namespace
{
// A level file with one thing broken, and what the log should say.
struct tBadCase
{
    const char* name;
    // Takes the level by value, so a case can change its copy freely while the shared level stays
    // intact for the cases after it.
    std::function<std::vector<uint8_t>(tLevel)> make;
};

// Breaks a level through its model and writes the file anew. Sizes and counts then agree with each
// other, and the fault lies in the one value that was changed. For faults in the raw bytes of a
// chunk, such as a wrong count, WithChunk is used instead.
std::vector<uint8_t> Rewritten(tLevel level, const std::function<void(tBuiltLevel&)>& change)
{
    change(level.m_model);
    return WriteLevel(level.m_model);
}

// Rebuilds the file with one payload replaced and INFO first. The stable sort keeps the others in
// order. If the level has no chunk of that kind, nothing is replaced.
std::vector<uint8_t> WithChunk(const tLevel& level, int kind, const std::vector<uint8_t>& payload)
{
    std::vector<std::pair<int, std::vector<uint8_t>>> chunks;
    for (const auto& [k, p] : SplitChunks(level.m_bytes))
        chunks.push_back({k, k == kind ? payload : p});
    std::stable_sort(chunks.begin(), chunks.end(),
                     [](auto& a, auto& b)
                     { return (a.first == CHUNK_INFO) > (b.first == CHUNK_INFO); });
    return JoinChunks(chunks);
}

std::vector<uint8_t> Appended(std::vector<uint8_t> bytes, const std::vector<uint8_t>& tail)
{
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// A bare chunk header: kind in the first four bytes, size in the next four. No payload follows, so
// the size can claim something untrue, such as -8 or 1000 bytes at the end of the file.
std::vector<uint8_t> Header(int32_t kind, int32_t size)
{
    std::vector<uint8_t> out(8);
    std::memcpy(out.data(), &kind, 4);
    std::memcpy(out.data() + 4, &size, 4);
    return out;
}

// The chunks with one moved to the front (after INFO).
std::vector<uint8_t> MovedFirst(const tLevel& level, int kind)
{
    std::vector<std::pair<int, std::vector<uint8_t>>> chunks;
    for (const auto& [k, p] : SplitChunks(level.m_bytes))
        chunks.push_back({k, p});
    std::stable_sort(chunks.begin(), chunks.end(),
                     [&](auto& a, auto& b)
                     {
                         // Ranks INFO 0, the chosen kind 1 and the rest 2. The stable sort then
                         // moves just those two and leaves the others in order, so the one rule
                         // broken is that the chosen chunk comes before what it depends on.
                         const int ra = a.first == CHUNK_INFO ? 0 : a.first == kind ? 1 : 2;
                         const int rb = b.first == CHUNK_INFO ? 0 : b.first == kind ? 1 : 2;
                         return ra < rb;
                     });
    return JoinChunks(chunks);
}
} // namespace

// Each case breaks one thing in a good level. The load must return 0, log an error and leave the
// tree, which already holds a level, with the same saved bytes as before.
TEST(BspLoad, BadFilesFailCleanlyAndLeaveTheTreeAsItWas)
{
    // Comparisons with a NaN are false, so a range test written as "too small or too large" lets
    // it through. The loader has to look for it separately, which the two "not a number" cases
    // check.
    const float nan = std::nanf("");
    const std::vector<tBadCase> cases = {
        {"empty file", [](tLevel) { return std::vector<uint8_t>{}; }},
        {"no INFO",
         [](tLevel l)
         {
             std::vector<std::pair<int, std::vector<uint8_t>>> chunks;
             for (auto& [k, p] : SplitChunks(l.m_bytes))
                 if (k != CHUNK_INFO)
                     chunks.push_back({k, p});
             return JoinChunks(chunks);
         }},
        {"INFO alone",
         [](tLevel l) {
             return JoinChunks({{CHUNK_INFO, SplitChunks(l.m_bytes)[CHUNK_INFO]}});
         }},
        {"cut chunk header",
         [](tLevel l) {
             // Three bytes are fewer than the eight of a chunk header, so the loader has to check
             // what is left before reading one.
             return Appended(l.m_bytes, {1, 0, 0});
         }},
        {"negative chunk size",
         [](tLevel l) { return Appended(l.m_bytes, Header(CHUNK_PATH, -8)); }},
        {"chunk size beyond the end",
         [](tLevel l) { return Appended(l.m_bytes, Header(CHUNK_PATH, 1000)); }},
        {"repeated chunk",
         [](tLevel l)
         {
             auto c = SplitChunks(l.m_bytes);
             return Appended(l.m_bytes, JoinChunks({{CHUNK_PLANES, c[CHUNK_PLANES]}}));
         }},
        {"VIS before LEAFS", [](tLevel l) { return MovedFirst(l, CHUNK_VIS); }},
        {"EXTRA before BRUSHES", [](tLevel l) { return MovedFirst(l, CHUNK_EXTRA); }},
        {"LIGHT before SURFS", [](tLevel l) { return MovedFirst(l, CHUNK_LIGHT); }},
        {"RAIN before LEAFS",
         [](tLevel l)
         {
             // The RAIN chunk is appended first because MovedFirst can only move a chunk that is
             // present in the bytes. It works from the bytes alone; the model is passed along just
             // to fill the struct.
             return MovedFirst(
                 tLevel{l.m_model, Appended(l.m_bytes, JoinChunks({{CHUNK_RAIN, {1, 2, 3, 4}}}))},
                 CHUNK_RAIN);
         }},
        {"PATHEXTRA without PATH",
         [](tLevel l) {
             return Appended(l.m_bytes, JoinChunks({{CHUNK_PATHEXTRA, {1}}}));
         }},
        {"plane count beyond the chunk",
         [](tLevel l)
         {
             auto c = SplitChunks(l.m_bytes);
             // The largest 32-bit int. Multiplied by the size of a plane it no longer fits in 32
             // bits, so a size check done in plain int could wrap and accept it.
             int32_t n = 0x7fffffff;
             std::memcpy(c[CHUNK_PLANES].data(), &n, 4);
             return WithChunk(l, CHUNK_PLANES, c[CHUNK_PLANES]);
         }},
        {"negative leaf count",
         [](tLevel l)
         {
             auto c = SplitChunks(l.m_bytes);
             int32_t n = -3;
             std::memcpy(c[CHUNK_LEAFS].data(), &n, 4);
             return WithChunk(l, CHUNK_LEAFS, c[CHUNK_LEAFS]);
         }},
        {"VIS too short",
         [](tLevel l)
         {
             auto c = SplitChunks(l.m_bytes);
             c[CHUNK_VIS].resize(c[CHUNK_VIS].size() - 1);
             return WithChunk(l, CHUNK_VIS, c[CHUNK_VIS]);
         }},
        {"node plane out of range",
         [](tLevel l) {
             // The index equals the table size, which is one past the last valid entry. Many cases
             // below use the same edge, since a check written with > in place of >= would miss it.
             return Rewritten(l, [](tBuiltLevel& m)
                              { m.m_nodes[0].m_plane = (int)m.m_planes.size(); });
         }},
        {"node child node out of range",
         [](tLevel l)
         {
             return Rewritten(l, [](tBuiltLevel& m)
                              { m.m_nodes[0].m_children[0] = (int)m.m_nodes.size(); });
         }},
        {"node child leaf out of range",
         [](tLevel l)
         {
             // Negative children stand for leaves and positive ones for nodes. With 10 leaves the
             // value is -11, just past the range that valid leaves can use.
             return Rewritten(l, [](tBuiltLevel& m)
                              { m.m_nodes[0].m_children[1] = -(int)m.m_leaves.size() - 1; });
         }},
        {"node cycle",
         [](tLevel l)
         {
             return Rewritten(l,
                              [](tBuiltLevel& m)
                              {
                                  for (tBspNode& n : m.m_nodes)
                                      for (int32_t& c : n.m_children)
                                          if (c > 0)
                                          {
                                              // Turns the first link to a node into a link back to
                                              // the node that holds it; the pointer difference
                                              // gives that node's index. The return ends the
                                              // search after one change.
                                              c = (int)(&n - m.m_nodes.data());
                                              return;
                                          }
                              });
         }},
        {"node shared by two parents",
         [](tLevel l)
         {
             return Rewritten(l,
                              [](tBuiltLevel& m)
                              {
                                  int first = -1;
                                  for (tBspNode& n : m.m_nodes)
                                      for (int32_t& c : n.m_children)
                                          if (c > 0)
                                          {
                                              if (first < 0)
                                                  first = c;
                                              else
                                              {
                                                  // The second link to a node is made to point at the
                                                  // same node as the first. The loader stores a single
                                                  // parent per node, so a node reached from two places
                                                  // has no correct entry.
                                                  c = first;
                                                  return;
                                              }
                                          }
                              });
         }},
        {"leaf surfaces out of range",
         [](tLevel l)
         {
             // One more than the whole table holds, so the range is too long wherever it starts.
             return Rewritten(l, [](tBuiltLevel& m)
                              { m.m_leaves[1].m_surfaceCount = (int)m.m_surfaces.size() + 1; });
         }},
        {"leaf zone out of range",
         [](tLevel l) {
             return Rewritten(l,
                              [](tBuiltLevel& m) { m.m_leaves[0].m_zone = (int)m.m_zones.size(); });
         }},
        {"leaf portal out of range",
         [](tLevel l) {
             return Rewritten(l, [](tBuiltLevel& m)
                              { m.m_leafPortals[0][0] = (int)m.m_portals.size(); });
         }},
        {"surface shader out of range",
         [](tLevel l)
         {
             return Rewritten(l, [](tBuiltLevel& m)
                              { m.m_surfaces[0].m_shader = (int)m.m_shaders.size(); });
         }},
        {"surface plane out of range", [](tLevel l)
         { return Rewritten(l, [](tBuiltLevel& m) { m.m_surfaces[3].m_plane = -1; }); }},
        {"surface vertex index out of range", [](tLevel l)
         { return Rewritten(l, [](tBuiltLevel& m) { m.m_surfaceIndices[2][4] = 4; }); }},
        {"surface light map out of range",
         [](tLevel l)
         {
             return Rewritten(l, [](tBuiltLevel& m)
                              { m.m_surfaces[2].m_firstLightMap = (int)m.m_lightMaps.size(); });
         }},
        {"surface vertex not a number",
         [nan](tLevel l) {
             return Rewritten(l,
                              [nan](tBuiltLevel& m) { m.m_surfaceVertices[1][2].m_pos.y = nan; });
         }},
        {"plane not a number", [nan](tLevel l)
         { return Rewritten(l, [nan](tBuiltLevel& m) { m.m_planes[4].m_dist = nan; }); }},
        {"brush without sides", [](tLevel l)
         { return Rewritten(l, [](tBuiltLevel& m) { m.m_brushes[0].m_sideCount = 0; }); }},
        {"brush sides out of range", [](tLevel l)
         { return Rewritten(l, [](tBuiltLevel& m) { m.m_brushes.back().m_sideCount += 1; }); }},
        {"brush side surface out of range",
         [](tLevel l)
         {
             return Rewritten(l, [](tBuiltLevel& m)
                              { m.m_brushSides[0].m_surface = (int)m.m_surfaces.size(); });
         }},
        {"brush group out of range",
         [](tLevel l)
         {
             return Rewritten(l, [](tBuiltLevel& m)
                              { m.m_brushGroups[0].m_firstBrush = (int)m.m_brushes.size(); });
         }},
        {"brush portal out of range",
         [](tLevel l)
         {
             return Rewritten(l, [](tBuiltLevel& m)
                              { m.m_brushPortals[0] = (int)m.m_zonePortals.size(); });
         }},
        {"portal leaf out of range",
         [](tLevel l)
         {
             return Rewritten(l, [](tBuiltLevel& m)
                              { m.m_portals[0].m_leaf[1] = (int)m.m_leaves.size(); });
         }},
        {"zone leaves out of range", [](tLevel l)
         { return Rewritten(l, [](tBuiltLevel& m) { m.m_zones.back().m_leafCount += 1; }); }},
        {"zone list out of range",
         [](tLevel l)
         {
             return Rewritten(l, [](tBuiltLevel& m)
                              { m.m_zoneLists[0][0] = (int)m.m_zonePortals.size(); });
         }},
        {"zone portal zone out of range", [](tLevel l)
         { return Rewritten(l, [](tBuiltLevel& m) { m.m_zonePortals[0].m_side[1] = -1; }); }},
        {"zone portal pieces out of range",
         [](tLevel l)
         {
             return Rewritten(l, [](tBuiltLevel& m)
                              { m.m_zonePortals[0].m_pieceCount = (int)m.m_pieces.size() + 1; });
         }},
        {"piece leaf out of range",
         [](tLevel l) {
             return Rewritten(l, [](tBuiltLevel& m)
                              { m.m_pieces[0].m_side[0] = (int)m.m_leaves.size(); });
         }},
        {"light record page out of range", [](tLevel l)
         { return Rewritten(l, [](tBuiltLevel& m) { m.m_lightMaps[0].m_page = m.m_pageCount; }); }},
        {"light record outside its page",
         [](tLevel l) {
             return Rewritten(l, [](tBuiltLevel& m) { m.m_lightMaps[0].m_x1 = m.m_pageWidth + 1; });
         }},
        {"light pages beyond the chunk",
         [](tLevel l) { return Rewritten(l, [](tBuiltLevel& m) { m.m_pageCount = 0x40000; }); }},
        {"unterminated shader name", [](tLevel l)
         { return Rewritten(l, [](tBuiltLevel& m) { memset(m.m_shaders[0].m_name, 'a', 36); }); }},
        {"model side shader out of range", [](tLevel l)
         { return Rewritten(l, [](tBuiltLevel& m) { m.m_modelSides[0].m_shader = 1; }); }},
        {"model mesh index out of range",
         [](tLevel l) { return Rewritten(l, [](tBuiltLevel& m) { m.m_meshIndices[0][0] = 24; }); }},
        {"sky cell index out of range",
         [](tLevel l)
         {
             return Rewritten(l,
                              [](tBuiltLevel& m)
                              {
                                  // Gives the level a sky of six default faces whether it had one
                                  // or not, then sets a single index in one cell to a wrong value.
                                  m.m_sky.assign(6, tBspSkyFace{});
                                  m.m_sky[2].m_cells[5].m_indices[1] = 4;
                              });
         }},
        {"entity script beyond the chunk",
         [](tLevel l)
         {
             auto c = SplitChunks(l.m_bytes);
             // The payload starts with the length of the script, and here that length is set to
             // the size of the whole payload. A payload of 104 bytes then claims 104 bytes of
             // text, though at most 100 follow the count.
             int32_t n = (int32_t)c[CHUNK_ENTITIES].size();
             std::memcpy(c[CHUNK_ENTITIES].data(), &n, 4);
             return WithChunk(l, CHUNK_ENTITIES, c[CHUNK_ENTITIES]);
         }},
        {"sound zone source out of range", [](tLevel l)
         { return Rewritten(l, [](tBuiltLevel& m) { m.m_soundZones[0].m_sourceCount = 1; }); }},
        {"tree deeper than the walkers recurse",
         [](tLevel l)
         {
             return Rewritten(l,
                              [](tBuiltLevel& m)
                              {
                                  // A chain of nodes, each with the next as its front child and
                                  // solid behind.
                                  const int base = (int)m.m_nodes.size();
                                  // Hooks the chain onto the root. The index is valid even though
                                  // the node does not exist yet, because the first pass of the
                                  // loop appends it at exactly this place.
                                  m.m_nodes[0].m_children[1] = base;
                                  for (int i = 0; i < kBspMaxTreeDepth + 10; ++i)
                                  {
                                      // Copying the root gives the new node a valid plane, so
                                      // depth is what this case is about. It is a real copy and
                                      // not a reference, because push_back may move the array.
                                      tBspNode n = m.m_nodes[0];
                                      // With base 40 the nodes link 40 to 41 to 42 and so on. The
                                      // last one gets 0, as there is no next node; linking on
                                      // would point past the table and fail for a different
                                      // reason.
                                      n.m_children[0] =
                                          i + 1 < kBspMaxTreeDepth + 10 ? base + i + 1 : 0;
                                      n.m_children[1] = 0;
                                      m.m_nodes.push_back(n);
                                  }
                              });
         }},
    };
    const tLevel& level = TwoRooms();
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
    // The state every case is held against. The tree is not loaded again between cases, so a case
    // that damaged it would make the later comparisons fail too; the first failure reported is the
    // one to look at.
    const std::vector<uint8_t> before = Saved(tree);
    for (const tBadCase& c : cases)
    {
        const std::vector<uint8_t> bytes = c.make(level);
        cLogCapture log;
        EXPECT_EQ(tree.LoadFromMemory(bytes.data(), bytes.size(), kNoRender), 0) << c.name;
        EXPECT_TRUE(log.Contains("ERROR")) << c.name << ": " << log.Text();
        EXPECT_TRUE(Saved(tree) == before) << c.name << ": the tree changed";
    }
}

// Two rough tests: loading every shorter prefix of a small file, and loading a file with random
// bytes overwritten. Either result of a load is acceptable; what matters is that no load and no
// later query crashes.
TEST(BspLoad, TruncatedAndCorruptedFilesNeverCrash)
{
    // Kept small on purpose. The loop below loads one prefix per byte of the file, so its cost
    // grows with the square of the file size.
    const tLevel small =
        Described("room 0 0 0 256 128 256\nroom 256 0 0 512 128 256\ncrate 10 0 10 20 10 20\n"
                  "no sky\nno light\n");
    cBspTree tree;
    int loaded = 0;
    for (size_t n = 0; n < small.m_bytes.size(); ++n)
        loaded += tree.LoadFromMemory(small.m_bytes.data(), n, kNoRender);
    // Only cuts at chunk boundaries that keep every required chunk can load.
    EXPECT_LT(loaded, 8);
    // The same tree has just been through all the cut files. Loading the full file now shows that
    // the failed attempts left nothing behind that gets in the way.
    EXPECT_EQ(tree.LoadFromMemory(small.m_bytes.data(), small.m_bytes.size(), kNoRender), 1);

    std::mt19937 rng(12345);
    const tLevel& level = TwoRooms();
    int failures = 0;
    for (int i = 0; i < 1500; ++i)
    {
        std::vector<uint8_t> bytes = level.m_bytes;
        // Between 1 and 8 bytes are overwritten. The new value is random and may equal the old
        // one, so a round can end with an unchanged file, which then loads.
        const int flips = 1 + (int)(rng() % 8);
        for (int k = 0; k < flips; ++k)
        {
            const size_t at = rng() % bytes.size();
            bytes[at] = (uint8_t)(rng() & 0xff);
        }
        cBspTree t;
        const int r =
            t.LoadFromMemory(bytes.data(), bytes.size(), BSP_LOAD_ALL & ~BSP_LOAD_SHADERS);
        failures += r == 0;
        if (r == 1)
        {
            // A level that passed the checks answers queries without faults.
            tRayHit hit;
            // The results are not compared with anything, because the level may have been changed
            // in ways that are still valid. The calls are there to walk the nodes, leaves and
            // brushes that passed the checks.
            t.RayHit(cVector3(100, 50, 100), cVector3(0.6f, 0.0f, 0.8f), 2000.0f, &hit, 0xe37);
            t.Point2Point(cVector3(100, 50, 100), cVector3(900, 60, 300), 0x233);
            t.GetLeaf(cVector3(300, 20, 300), 0);
        }
    }
    // If no round failed, the overwritten bytes would not be reaching the loader's checks at all.
    EXPECT_GT(failures, 0);
}

// A name given to Save is taken relative to the save folder and must not lead out of it. The test
// tries names that would, then saves to a proper one, reads it back, and last uses a folder that
// cannot be written to.
TEST(BspLoad, SaveStaysInsideTheSaveFolder)
{
    zrtest::TempDir dir;
    cBspTree::SetSaveFolder(dir.Path().c_str());
    const tLevel& level = TwoRooms();
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
    {
        cLogCapture log;
        // The ways out that are tried are a parent step with a backslash, parent steps hidden
        // behind a normal folder, an absolute path and a drive letter. Each must be refused with a
        // return of 0.
        for (const char* bad :
             {"..\\up.bsp", "Bsp/../../up.bsp", "/tmp/abs.bsp", "C:\\abs.bsp", ""})
            EXPECT_EQ(tree.Save(bad, BSP_SAVE_WORLD), 0) << bad;
        EXPECT_TRUE(log.Contains("ERROR"));
    }
    // The folders Bsp and Sub are not there yet, so Save has to create them, and it has to treat
    // backslashes as separators for the file to appear at the path read below.
    ASSERT_EQ(tree.Save("Bsp\\Sub\\saved.bsp", BSP_SAVE_WORLD | BSP_SAVE_MAP | BSP_SAVE_ENTITIES),
              1);
    const std::string text = zrtest::ReadFileText(dir.File("Bsp/Sub/saved.bsp"));
    EXPECT_TRUE(std::vector<uint8_t>(text.begin(), text.end()) == level.m_bytes);

    // Reading it back from disk, by a name with backslashes.
    cBspTree again;
    // With 0 as the last argument the name is used as a path on disk. The file manager test below
    // passes 1 to go through the manager.
    EXPECT_EQ(again.Load((dir.Path() + "\\Bsp\\Sub\\saved.bsp").c_str(), kNoRender, 0), 1);
    EXPECT_EQ(again.m_leafCount, tree.m_leafCount);
    EXPECT_EQ(again.Load((dir.Path() + "/missing.bsp").c_str(), kNoRender, 0), 0);

    // A save folder that is a file: nothing can be written.
    zrtest::WriteFileText(dir.File("plain"), "x");
    cBspTree::SetSaveFolder(dir.File("plain").c_str());
    {
        cLogCapture log;
        EXPECT_EQ(tree.Save("level.bsp", BSP_SAVE_WORLD), 0);
    }
    // The save folder is static and outlives this test, while the temporary directory does not, so
    // it is cleared for the tests that run later in the same process.
    cBspTree::SetSaveFolder(nullptr);
}

// The report reads the file itself; the tree is never loaded. The description leaves out models
// and paths so that the "not found" lines have something to report.
TEST(BspLoad, CheckReportListsWhatTheFileHolds)
{
    zrtest::TempDir dir;
    const tLevel level = Described("room 0 0 0 256 128 256\nno sky\nno models\npage 32\n");
    const std::string path = dir.File("check.bsp");
    zrtest::WriteFileText(path, std::string(level.m_bytes.begin(), level.m_bytes.end()));
    cLogCapture log;
    cBspTree tree;
    tree.CheckReport(path.c_str());
    EXPECT_TRUE(log.Contains("========= bsp check report ===========\n"));
    EXPECT_TRUE(log.Contains("builder version 5.42\n"));
    EXPECT_TRUE(log.Contains("computer = levelbuild\n"));
    EXPECT_TRUE(log.Contains("bsp time = 0h 0m 0s\n"));
    EXPECT_TRUE(log.Contains("CHUNK_PATH not found !!\n"));
    EXPECT_TRUE(log.Contains("CHUNK_MODELS not found !!\n"));
    EXPECT_FALSE(log.Contains("CHUNK_PLANES not found"));
    // An empty chunk is reported differently from an absent one: EXTRA has a header in this file
    // but no data, while PATH has no header at all.
    EXPECT_TRUE(log.Contains("warning: zero sized chunk (CHUNK_EXTRA)!!!\n"));
}

TEST(BspLoad, ShaderReportOnlyWithTheDebugSwitch)
{
    const tLevel& level = TwoRooms();
    // The command line is a global pointer, aimed here at a local object. The old value is kept
    // and put back at the end, since the pointer would otherwise refer to an object that is gone.
    cCmdLine* saved = g_cmdLine;
    cCmdLine line;
    g_cmdLine = &line;
    {
        cLogCapture log;
        cBspTree tree;
        ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
        EXPECT_FALSE(log.Contains("bsp shaders"));
    }
    line.ReadFromString("game.exe -DEBUG -map x");
    {
        cLogCapture log;
        cBspTree tree;
        ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
        // The heading and the names are matched as one string, so the order of the names counts
        // and nothing may stand between them. The model list below also includes its closing line,
        // which rules out a repeated name at the end.
        EXPECT_TRUE(log.Contains("============= bsp shaders =============\nwall\nfloor\n"));
        // Model shaders once each: "door", "glass", "crate".
        EXPECT_TRUE(log.Contains("============ model shaders "
                                 "============\ndoor\nglass\ncrate\n"
                                 "======================================\n"))
            << log.Text();
    }
    g_cmdLine = saved;
}

// Loads by name through the file manager: a loose file, a file in a zip archive, a missing file,
// and finally a level saved to the user's folder and found by a second manager.
TEST(BspLoad, LevelsComeThroughTheFileManager)
{
    zrtest::TempDir dir;
    const tLevel& level = TwoRooms();
    const std::string bytes(level.m_bytes.begin(), level.m_bytes.end());
    // A loose level in the data home and one inside a zip archive made by the zip tool.
    ASSERT_EQ(zrtest::RunCommand("mkdir -p " + dir.File("data/Bsp") + " " + dir.File("pack/Bsp")),
              0);
    zrtest::WriteFileText(dir.File("data/Bsp/loose.bsp"), bytes);
    zrtest::WriteFileText(dir.File("pack/Bsp/zipped.bsp"), bytes);
    // The command changes into the pack folder first so that names in the archive start with Bsp
    // and not with the temporary path. Skipping here is harmless to other tests, as the global
    // file manager has not been replaced yet.
    if (zrtest::RunCommand("cd " + dir.File("pack") + " && zip -q -r " +
                           dir.File("data/levels.zip") + " Bsp") != 0)
        GTEST_SKIP() << "no zip tool";
    cFileManager manager(".zip", 2, ".kelto");
    // Must come after the files and the archive are in place, because the folder's contents are
    // listed at this moment.
    manager.AddHomeDirectory(dir.File("data").c_str());
    cFileManager* saved = g_fileManager;
    g_fileManager = &manager;
    cBspTree tree;
    EXPECT_EQ(tree.Load("Bsp\\loose.bsp", kNoRender, 1), 1);
    EXPECT_EQ(tree.m_leafCount, (int)level.m_model.m_leaves.size());
    tree.Free();
    // The name differs from the stored Bsp/zipped.bsp in case and uses a forward slash, where the
    // loose file was asked for with a backslash. The manager has to find both.
    EXPECT_EQ(tree.Load("bsp/ZIPPED.bsp", kNoRender, 1), 1);
    EXPECT_TRUE(Saved(tree) == level.m_bytes);
    {
        cLogCapture log;
        EXPECT_EQ(tree.Load("Bsp\\missing.bsp", kNoRender, 1), 0);
    }
    EXPECT_GT(tree.m_leafCount, 0); // a failed load leaves the level as it was

    // Saved levels go to the user's data folder, where the manager finds them first.
    manager.SetUserFolder(dir.File("user").c_str());
    // This test sets no save folder of its own, so the path shows that Save takes it from the
    // current manager: the Data folder below the user folder.
    EXPECT_EQ(std::string(cBspTree::GetSaveFolder()), dir.File("user") + "/Data");
    ASSERT_EQ(tree.Save("Bsp\\mine.bsp", BSP_SAVE_WORLD | BSP_SAVE_MAP | BSP_SAVE_ENTITIES), 1);
    // A manager started afterwards (folders are listed when a home is added) reads it back.
    cFileManager later(".zip", 2, ".kelto");
    later.AddHomeDirectory(dir.File("data").c_str());
    later.SetUserFolder(dir.File("user").c_str());
    g_fileManager = &later;
    cBspTree again;
    EXPECT_EQ(again.Load("Bsp\\mine.bsp", kNoRender, 1), 1);
    EXPECT_TRUE(Saved(again) == level.m_bytes);
    // Both managers are locals of this test, so the global pointer has to be put back before they
    // are destroyed.
    g_fileManager = saved;
}
