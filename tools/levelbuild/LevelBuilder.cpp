// cLevelBuilder: the cell grid, the BSP, leaves, surfaces, planes, portals, zones, brushes and VIS.
// The light maps, brush models, level map, sky and sound zones are in LevelBuilderExtras.cpp.

#include "LevelBuilder.h"

#include "LevelBuilderInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

namespace levelbuild
{
// Returns the index of the even plane of a pair: the one at the index faces +axis, the one at
// index + 1 faces -axis with a negated distance. Callers pick the side by adding 1. The lookup
// compares the coordinate exactly, so faces at the same coordinate share one pair, and later steps
// may compare plane indices instead of geometry.
int cBuildState::Plane(int axis, float coord)
{
    const auto key = std::make_pair(axis, coord);
    auto it = m_planeIndex.find(key);
    if (it != m_planeIndex.end())
        return it->second;
    tBspPlane even{}, odd{};
    even.m_normal.Set(0.0f, 0.0f, 0.0f);
    even.m_normal[axis] = 1.0f;
    even.m_dist = coord;
    // The type modulo 3 gives the axis for both planes of a pair: for y the even plane has type 1
    // and the odd one type 4. Code further down recovers the axis this way.
    even.m_type = (uint16_t)axis;
    even.m_signBits = 0;
    odd.m_normal.Set(0.0f, 0.0f, 0.0f);
    odd.m_normal[axis] = -1.0f;
    odd.m_dist = -coord;
    odd.m_type = (uint16_t)(3 + axis);
    odd.m_signBits = (uint16_t)(1 << axis);
    const int index = (int)m_level.m_planes.size();
    m_level.m_planes.push_back(even);
    m_level.m_planes.push_back(odd);
    m_planeIndex[key] = index;
    return index;
}

// Adds a plane pair for a slanted face, laid out like those of Plane: even with the given normal,
// odd with the opposite one. The pair is not entered in m_planeIndex, so two calls with equal
// arguments make two pairs. The normal must already have unit length.
int cBuildState::FreePlane(const cVector3& normal, float dist)
{
    // The axis with the largest normal component; the strict comparison keeps the lower axis on a
    // tie, so a 45 degree slope in x and y gets axis 0.
    int major = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(normal[a]) > std::fabs(normal[major]))
            major = a;
    tBspPlane even{}, odd{};
    even.m_normal = normal;
    even.m_dist = dist;
    odd.m_normal.Set(-normal.x, -normal.y, -normal.z);
    odd.m_dist = -dist;
    // Types 3 to 5: not axis-aligned (queries use the full normal), projected on the major axis.
    even.m_type = odd.m_type = (uint16_t)(3 + major);
    for (int a = 0; a < 3; ++a)
    {
        // Bit a is set where the component on axis a is negative. The odd plane tests for a
        // positive component because its own normal is the negated one; a zero component sets the
        // bit in neither.
        even.m_signBits |= (uint16_t)(normal[a] < 0.0f ? 1 << a : 0);
        odd.m_signBits |= (uint16_t)(normal[a] > 0.0f ? 1 << a : 0);
    }
    const int index = (int)m_level.m_planes.size();
    m_level.m_planes.push_back(even);
    m_level.m_planes.push_back(odd);
    return index;
}

// Returns the position of the shader in the level's list and appends it on the first request.
// Surfaces store that position, so the order of first requests fixes the numbering and entries
// must not move afterwards.
int cBuildState::Shader(const char* name)
{
    for (size_t i = 0; i < m_level.m_shaders.size(); ++i)
        if (strcmp(m_level.m_shaders[i].m_name, name) == 0)
            return (int)i;
    tBspShader shader{};
    snprintf(shader.m_name, sizeof(shader.m_name), "%s", name);
    shader.m_index = -1;
    m_level.m_shaders.push_back(shader);
    return (int)m_level.m_shaders.size() - 1;
}

// A quad on the plane axis = coord spanning [lo, hi] on the other two axes, wound
// counter-clockwise about the normal (+axis when positive).
void QuadCorners(int axis, float coord, const float lo[2], const float hi[2], bool positive,
                 cVector3 out[4])
{
    // The other two axes are taken cyclically, which makes b cross c point along +axis. lo and hi
    // must use the same order: for y, element 0 is z and element 1 is x.
    const int b = (axis + 1) % 3, c = (axis + 2) % 3;
    const float uv[4][2] = {{lo[0], lo[1]}, {hi[0], lo[1]}, {hi[0], hi[1]}, {lo[0], hi[1]}};
    for (int k = 0; k < 4; ++k)
    {
        // Reading the corners backwards turns the winding round. For axis 0 at 5 with lo (0, 0)
        // and hi (2, 3), the forward order is (5,0,0), (5,2,0), (5,2,3), (5,0,3), whose first two
        // edges have a cross product along +x.
        const int src = positive ? k : 3 - k;
        out[k].Set(0.0f, 0.0f, 0.0f);
        out[k][axis] = coord;
        out[k][b] = uv[src][0];
        out[k][c] = uv[src][1];
    }
}

// Needs at least one point, since the box starts as the first point and grows over the rest.
// ExtendAABB works on an array of two corners, so the box is copied out and back at each step.
tAABB BoundsOf(const cVector3* points, int count)
{
    tAABB b{points[0], points[0]};
    for (int i = 1; i < count; ++i)
    {
        cVector3 box[2] = {b.m_min, b.m_max};
        ExtendAABB(points[i], box);
        b.m_min = box[0];
        b.m_max = box[1];
    }
    return b;
}

// Appends one four-cornered surface and returns its index. Surfaces, vertex lists and index lists
// grow together, so one index addresses all three. The corners must already wind to match the
// plane's normal, because nothing is reordered here.
int cBuildState::AddSurface(int shader, int plane, const cVector3 corners[4])
{
    tBspSurface s{};
    s.m_shader = shader;
    s.m_plane = plane;
    s.m_vertexCount = 4;
    s.m_indexCount = 6;
    s.m_firstLightMap = -1;
    s.m_drawPosition = -1;
    s.m_bounds = BoundsOf(corners, 4);
    s.m_decalHead = -1;
    s.m_frame = -1;
    s.m_litEntry[0] = s.m_litEntry[1] = -1;
    s.m_flags = 0;
    const tBspPlane& p = m_level.m_planes[plane];
    // Texture coordinates are the world position on the two axes other than the plane's main one,
    // at 64 units per repeat, so neighbouring quads on one plane continue the same pattern. On a
    // slope the texture is projected along the main axis and therefore stretches.
    const int axis = p.m_type % 3, b = (axis + 1) % 3, c = (axis + 2) % 3;
    std::vector<tBspVertex> vertices(4);
    for (int k = 0; k < 4; ++k)
    {
        tBspVertex& v = vertices[k];
        v.m_pos = corners[k];
        v.m_normal = p.m_normal;
        v.m_uv[0] = corners[k][b] / 64.0f;
        v.m_uv[1] = corners[k][c] / 64.0f;
        v.m_lightUV[0] = v.m_lightUV[1] = 0.0f;
    }
    m_level.m_surfaces.push_back(s);
    m_level.m_surfaceVertices.push_back(vertices);
    // Two triangles fanned from corner 0. When the last corner repeats the first, as on a ramp's
    // flank, the second triangle has no area and the surface draws as a single triangle.
    m_level.m_surfaceIndices.push_back({0, 1, 2, 0, 2, 3});
    return (int)m_level.m_surfaces.size() - 1;
}

// Cuts space along every face coordinate of the air boxes and gives each resulting cell a zone and
// a content. It fills the coordinates, cell counts and zone tables that the later steps index; on
// a false return the error text is set and the grid is unusable.
bool cBuildState::MakeGrid(std::string& error)
{
    const auto& air = m_desc.m_air;
    if (air.empty())
    {
        error = "the level has no air box";
        return false;
    }
    tAABB world = air[0].m_box;
    for (const tLevelAirBox& a : air)
    {
        for (int i = 0; i < 3; ++i)
        {
            // Written as a negated less-than so that a NaN coordinate is refused along with flat
            // and inverted boxes.
            if (!(a.m_box.m_min[i] < a.m_box.m_max[i]))
            {
                error = "an air box is empty";
                return false;
            }
            world.m_min[i] = std::min(world.m_min[i], a.m_box.m_min[i]);
            world.m_max[i] = std::max(world.m_max[i], a.m_box.m_max[i]);
        }
    }
    m_level.m_world = world;
    for (int axis = 0; axis < 3; ++axis)
    {
        std::vector<float>& c = m_coords[axis];
        // The shell adds a layer of cells outside the union of the air boxes. No box reaches it,
        // so those cells stay solid and close the level; m_world above is the extent without the
        // shell.
        c.push_back(world.m_min[axis] - m_desc.m_shell);
        c.push_back(world.m_max[axis] + m_desc.m_shell);
        for (const tLevelAirBox& a : air)
        {
            c.push_back(a.m_box.m_min[axis]);
            c.push_back(a.m_box.m_max[axis]);
        }
        std::sort(c.begin(), c.end());
        // Equal coordinates are merged, so every cell has some thickness. With n distinct
        // coordinates left on an axis there are n - 1 cells, and cell i spans coordinates i to i +
        // 1.
        c.erase(std::unique(c.begin(), c.end()), c.end());
        m_cells[axis] = (int)c.size() - 1;
    }
    // Zones: one per room and corridor, in description order.
    std::vector<int> zoneOfBox(air.size(), -1);
    // Water boxes get no zone of their own and keep -1: they only change the content of air that a
    // room or corridor already provides.
    for (size_t i = 0; i < air.size(); ++i)
        if (air[i].m_kind != LEVEL_WATER)
            zoneOfBox[i] = m_zoneCount++;
    m_zoneBox.assign(m_zoneCount, tAABB{});
    for (size_t i = 0; i < air.size(); ++i)
        if (zoneOfBox[i] >= 0)
        {
            m_zoneBox[zoneOfBox[i]] = air[i].m_box;
            m_zoneSky.push_back(air[i].m_skyCeiling);
            m_zoneKind.push_back(air[i].m_kind);
        }
    const size_t total = (size_t)m_cells[0] * m_cells[1] * m_cells[2];
    m_cellZone.assign(total, -1);
    m_cellContent.assign(total, 0);
    m_cellLeaf.assign(total, -1);
    for (int i = 0; i < m_cells[0]; ++i)
        for (int j = 0; j < m_cells[1]; ++j)
            for (int k = 0; k < m_cells[2]; ++k)
            {
                // All box faces lie on grid coordinates, so a cell is wholly inside or wholly
                // outside a given box, and testing its centre settles which without any question
                // of points on a face.
                const cVector3 centre((m_coords[0][i] + m_coords[0][i + 1]) * 0.5f,
                                      (m_coords[1][j] + m_coords[1][j + 1]) * 0.5f,
                                      (m_coords[2][k] + m_coords[2][k + 1]) * 0.5f);
                int zone = -1;
                bool water = false;
                for (size_t b = 0; b < air.size(); ++b)
                {
                    const tAABB& box = air[b].m_box;
                    if (centre.x > box.m_min.x && centre.x < box.m_max.x &&
                        centre.y > box.m_min.y && centre.y < box.m_max.y &&
                        centre.z > box.m_min.z && centre.z < box.m_max.z)
                    {
                        // Where rooms or corridors overlap, the first in description order takes
                        // the cell. Water is noted separately and the loop goes on after a zone is
                        // found, so the order of water boxes relative to rooms does not matter.
                        if (air[b].m_kind == LEVEL_WATER)
                            water = true;
                        else if (zone == -1)
                            zone = zoneOfBox[b];
                    }
                }
                const size_t c = Cell(i, j, k);
                // Water outside every room or corridor leaves the cell solid. A solid cell is one
                // whose zone is -1, and its content stays 0.
                if (zone >= 0)
                {
                    m_cellZone[c] = zone;
                    m_cellContent[c] = water ? m_desc.m_waterContent : m_desc.m_airContent;
                }
            }
    return true;
}

// Builds the subtree for a block of cells and returns a child reference: 0 for solid, a positive
// node index, or -(leaf + 1) for a leaf. Zero is free to mean solid because node 0 is the root,
// which is nobody's child.
int cBuildState::BuildNode(int r[6], int depth, int parent)
{
    // r = i0, i1, j0, j1, k0, k1 (half-open cell ranges)
    int airCount = 0, volume = 0, firstKey = -2;
    bool uniform = true;
    for (int i = r[0]; i < r[1]; ++i)
        for (int j = r[2]; j < r[3]; ++j)
            for (int k = r[4]; k < r[5]; ++k)
            {
                ++volume;
                const size_t c = Cell(i, j, k);
                // Zone and content are packed into one number so a single comparison tells whether
                // two cells belong together. Zone 2 with content 1 gives 9, which unpacks as 9 / 4
                // = 2 and 9 % 4 = 1; this needs contents from 0 to 3. Solid is -1, and -2 means no
                // cell looked at yet.
                const int key = m_cellZone[c] < 0 ? -1 : m_cellZone[c] * 4 + m_cellContent[c];
                if (key >= 0)
                    ++airCount;
                if (firstKey == -2)
                    firstKey = key;
                else if (key != firstKey)
                    uniform = false;
            }
    tAABB bounds;
    bounds.m_min.Set(m_coords[0][r[0]], m_coords[1][r[2]], m_coords[2][r[4]]);
    bounds.m_max.Set(m_coords[0][r[1]], m_coords[1][r[3]], m_coords[2][r[5]]);
    if (airCount == 0)
        return 0;
    // One zone and one content throughout make a convex box with nothing left to separate. Mixed
    // blocks, including air next to solid, are split further.
    if (uniform)
    {
        tBuildLeaf leaf;
        std::copy(r, r + 6, leaf.m_range);
        leaf.m_bounds = bounds;
        leaf.m_zone = firstKey / 4;
        leaf.m_content = firstKey % 4;
        leaf.m_depth = depth;
        leaf.m_parent = parent;
        m_buildLeaves.push_back(leaf);
        // The leaf was just appended, so its index is the size less one and the reference is minus
        // the size: the first leaf returns -1, and -(-1 + 1) gives 0 back.
        return -(int)m_buildLeaves.size();
    }
    // Split the longest axis (by extent) that still has two cells, at its middle coordinate.
    int axis = -1;
    float longest = -1.0f;
    for (int a = 0; a < 3; ++a)
    {
        // A block of a single cell is uniform and has returned by now, so at least one axis passes
        // this test and axis is set when the loop ends.
        if (r[2 * a + 1] - r[2 * a] < 2)
            continue;
        const float extent = m_coords[a][r[2 * a + 1]] - m_coords[a][r[2 * a]];
        if (extent > longest)
        {
            longest = extent;
            axis = a;
        }
    }
    // The middle is taken by cell index, not by distance. A range of 2 to 7 splits at 4 into a
    // back part 2 to 4 and a front part 4 to 7, neither of them empty, which is what ends the
    // recursion.
    const int mid = (r[2 * axis] + r[2 * axis + 1]) / 2;
    // The node takes its place before its children are built, so the first call gets index 0 for
    // the root, and a child can be given its parent's index.
    const int index = (int)m_level.m_nodes.size();
    m_level.m_nodes.push_back(tBspNode{});
    m_nodeParent.push_back(parent);
    int front[6], back[6];
    std::copy(r, r + 6, front);
    std::copy(r, r + 6, back);
    front[2 * axis] = mid;
    back[2 * axis + 1] = mid;
    const int plane = Plane(axis, m_coords[axis][mid]);
    const int frontChild = BuildNode(front, depth + 1, index);
    const int backChild = BuildNode(back, depth + 1, index);
    // The reference is taken only now because the recursive calls append to m_nodes and may move
    // its storage. Child 0 is the front, on the + side of the even plane.
    tBspNode& node = m_level.m_nodes[index];
    node.m_plane = plane;
    node.m_children[0] = frontChild;
    node.m_children[1] = backChild;
    node.m_bounds = bounds;
    return index;
}

// A node's bounds become the union of the leaves below it: the box and entity queries that prune
// by node bounds then skip solid space altogether.
tAABB cBuildState::TightenNodeBounds(int node)
{
    tBspNode& n = m_level.m_nodes[node];
    tAABB bounds{};
    // A node is made only for a block that holds some air, so at least one child is not solid and
    // the bounds below are set from a real box.
    bool any = false;
    for (int side = 0; side < 2; ++side)
    {
        const int child = n.m_children[side];
        if (child == 0)
            continue;
        // Works from the bottom up: a child node is tightened first and returns its new box, while
        // a leaf contributes its own bounds.
        const tAABB b = child > 0 ? TightenNodeBounds(child) : m_buildLeaves[-(child + 1)].m_bounds;
        if (!any)
            bounds = b;
        else
        {
            cVector3 box[2] = {bounds.m_min, bounds.m_max};
            ExtendAABB(b.m_min, box);
            ExtendAABB(b.m_max, box);
            bounds.m_min = box[0];
            bounds.m_max = box[1];
        }
        any = true;
    }
    m_level.m_nodes[node].m_bounds = bounds;
    return bounds;
}

// Renumbers the leaves so that a first index and a count describe a zone, then rewrites everything
// that refers to them. It has to run before surfaces, portals and zones are made, since those
// store leaf indices.
void cBuildState::OrderLeaves()
{
    // A zone's leaves are one range: sort by zone, keeping build order inside a zone.
    const int n = (int)m_buildLeaves.size();
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i)
        order[i] = i;
    // The stable sort keeps the build order among leaves of one zone, so the same description
    // gives the same numbering. Here order maps a new position to the old index.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b)
                     { return m_buildLeaves[a].m_zone < m_buildLeaves[b].m_zone; });
    // The inverse of order: old index to new position. The node children hold old indices and need
    // this direction.
    std::vector<int> newIndex(n);
    for (int i = 0; i < n; ++i)
        newIndex[order[i]] = i;
    std::vector<tBuildLeaf> sorted(n);
    for (int i = 0; i < n; ++i)
        sorted[i] = m_buildLeaves[order[i]];
    m_buildLeaves.swap(sorted);
    // Only negative children name leaves. If old leaf 2 moves to position 0, its reference changes
    // from -3 to -1; node indices and the 0 for solid are left alone.
    for (tBspNode& node : m_level.m_nodes)
        for (int32_t& child : node.m_children)
            if (child < 0)
                child = -(newIndex[-(child + 1)] + 1);
    // The cell to leaf table is filled with the final numbers. Solid cells belong to no leaf's
    // range and keep -1, which MakePortals uses to pass over them.
    for (int l = 0; l < n; ++l)
    {
        const int* r = m_buildLeaves[l].m_range;
        for (int i = r[0]; i < r[1]; ++i)
            for (int j = r[2]; j < r[3]; ++j)
                for (int k = r[4]; k < r[5]; ++k)
                    m_cellLeaf[Cell(i, j, k)] = l;
    }
}

// For every leaf, one quad per cell face on the leaf's boundary whose neighbour is solid or air
// of another content.
void cBuildState::MakeLeafSurfaces()
{
    const int shaderWall = Shader("wall");
    const int shaderFloor = Shader("floor");
    const int shaderSky = Shader("sky_test");
    const int shaderWater = Shader("water_test");
    const int n = (int)m_buildLeaves.size();
    m_level.m_leaves.resize(n);
    m_level.m_leafDepths.resize(n);
    for (int l = 0; l < n; ++l)
    {
        const tBuildLeaf& bl = m_buildLeaves[l];
        tBspLeaf& leaf = m_level.m_leaves[l];
        leaf = tBspLeaf{};
        leaf.m_content = bl.m_content;
        // A leaf's surfaces are appended in one go and counted at the end of the loop, so they
        // form a contiguous range. Anything added in between would end up in that range.
        leaf.m_firstSurface = (int32_t)m_level.m_surfaces.size();
        leaf.m_frame = -1;
        leaf.m_linkHead[0] = leaf.m_linkHead[1] = -1;
        leaf.m_zone = bl.m_zone;
        leaf.m_parent = bl.m_parent;
        leaf.m_bounds = bl.m_bounds;
        m_level.m_leafDepths[l] = bl.m_depth;
        const int* r = bl.m_range;
        for (int axis = 0; axis < 3; ++axis)
            for (int dir = 0; dir < 2; ++dir)
            {
                // dir 0: the face at the range's minimum (normal +axis into the leaf).
                const int layer = dir == 0 ? r[2 * axis] : r[2 * axis + 1] - 1;
                // One step beyond the block on this axis. It can be -1 or the cell count at the
                // edge of the grid; both count as solid below, so the table is not read out of
                // range.
                const int outside = dir == 0 ? layer - 1 : layer + 1;
                const int b = (axis + 1) % 3, c = (axis + 2) % 3;
                for (int u = r[2 * b]; u < r[2 * b + 1]; ++u)
                    for (int v = r[2 * c]; v < r[2 * c + 1]; ++v)
                    {
                        int idx[3], out[3];
                        idx[axis] = layer;
                        idx[b] = u;
                        idx[c] = v;
                        std::copy(idx, idx + 3, out);
                        out[axis] = outside;
                        int outContent = 0;
                        if (out[axis] >= 0 && out[axis] < m_cells[axis])
                        {
                            const size_t oc = Cell(out[0], out[1], out[2]);
                            outContent = m_cellZone[oc] < 0 ? 0 : m_cellContent[oc];
                        }
                        // Equal content draws nothing, even where the neighbour belongs to another
                        // zone: a doorway between two rooms stays open. Where contents differ,
                        // both leaves make a quad on the shared face, each facing into its own
                        // side.
                        if (outContent == bl.m_content)
                            continue;
                        const float coord = m_coords[axis][dir == 0 ? layer : layer + 1];
                        const float lo[2] = {m_coords[b][u], m_coords[c][v]};
                        const float hi[2] = {m_coords[b][u + 1], m_coords[c][v + 1]};
                        cVector3 corners[4];
                        const bool positive = dir == 0;
                        QuadCorners(axis, coord, lo, hi, positive, corners);
                        const int even = Plane(axis, coord);
                        // A border between two kinds of air takes the water shader before the
                        // direction is considered. Against solid, the lower y face is floor, the
                        // upper one is sky if the zone asks for it, and the rest is wall.
                        int shader = shaderWall;
                        if (outContent != 0)
                            shader = shaderWater;
                        else if (axis == 1 && dir == 0)
                            shader = shaderFloor;
                        else if (axis == 1 && dir == 1 && m_zoneSky[bl.m_zone])
                            shader = shaderSky;
                        // The normal points into the leaf: the even plane serves the face at the
                        // leaf's minimum, the odd one the face at its maximum. The winding from
                        // QuadCorners follows the same flag, so the two must change together.
                        const int surface = AddSurface(shader, positive ? even : even + 1, corners);
                        if (shader == shaderFloor && bl.m_zone == 0)
                            m_zeroFloorSurfaces.push_back(surface);
                    }
            }
        leaf.m_surfaceCount = (int32_t)m_level.m_surfaces.size() - leaf.m_firstSurface;
    }
}

// Leaves are separate boxes, so two of them can share area on one plane only, and the union of
// their common cell faces is exactly the shared rectangle. Each pair yields one portal however
// finely the grid cuts it.
void cBuildState::MakePortals()
{
    // Shared rectangles between leaves, from the cell faces between different leaves.
    std::map<std::tuple<int, int, int>, tAABB> shared; // (leaf a < leaf b, axis) -> rectangle
    for (int axis = 0; axis < 3; ++axis)
        for (int i = 0; i < m_cells[0]; ++i)
            for (int j = 0; j < m_cells[1]; ++j)
                for (int k = 0; k < m_cells[2]; ++k)
                {
                    // Looking only at the next cell in the + direction visits each inner face
                    // once.
                    int n[3] = {i, j, k};
                    n[axis] += 1;
                    if (n[axis] >= m_cells[axis])
                        continue;
                    const int a = m_cellLeaf[Cell(i, j, k)], b = m_cellLeaf[Cell(n[0], n[1], n[2])];
                    if (a < 0 || b < 0 || a == b)
                        continue;
                    tAABB face;
                    face.m_min.Set(m_coords[0][i], m_coords[1][j], m_coords[2][k]);
                    face.m_max.Set(m_coords[0][i + 1], m_coords[1][j + 1], m_coords[2][k + 1]);
                    // Flattens the cell's box onto the face between the two cells; n[axis] is the
                    // index of the coordinate they share.
                    face.m_min[axis] = face.m_max[axis] = m_coords[axis][n[axis]];
                    const auto key = std::make_tuple(std::min(a, b), std::max(a, b), axis);
                    auto it = shared.find(key);
                    if (it == shared.end())
                        shared[key] = face;
                    else
                        for (int q = 0; q < 3; ++q)
                        {
                            it->second.m_min[q] = std::min(it->second.m_min[q], face.m_min[q]);
                            it->second.m_max[q] = std::max(it->second.m_max[q], face.m_max[q]);
                        }
                }
    m_level.m_leafPortals.assign(m_level.m_leaves.size(), {});
    // The map is ordered by leaf pair, so portals come out in the same order on each build.
    for (const auto& [key, rect] : shared)
    {
        const auto [a, b, axis] = key;
        const int bAxis = (axis + 1) % 3, cAxis = (axis + 2) % 3;
        const float lo[2] = {rect.m_min[bAxis], rect.m_min[cAxis]};
        const float hi[2] = {rect.m_max[bAxis], rect.m_max[cAxis]};
        std::vector<cVector3> points(4);
        // The corners wind about +axis, that is from m_leaf[0] towards m_leaf[1]. MakeZones copies
        // them into its pieces and relies on that direction.
        QuadCorners(axis, rect.m_min[axis], lo, hi, true, points.data());
        tBspPortal portal{};
        // Leaf A lies on the minus side of the plane, leaf B on the plus side.
        const bool aBelow = m_buildLeaves[a].m_bounds.m_max[axis] <= rect.m_min[axis];
        portal.m_leaf[0] = aBelow ? a : b;
        portal.m_leaf[1] = aBelow ? b : a;
        portal.m_pointCount = 4;
        portal.m_bounds = rect;
        const int index = (int)m_level.m_portals.size();
        m_level.m_portals.push_back(portal);
        m_level.m_portalPoints.push_back(points);
        // Both leaves list the portal, so it can be crossed from either side.
        m_level.m_leafPortals[a].push_back(index);
        m_level.m_leafPortals[b].push_back(index);
        m_portalAxis.push_back(axis);
    }
    for (size_t l = 0; l < m_level.m_leaves.size(); ++l)
        m_level.m_leaves[l].m_portalCount = (int32_t)m_level.m_leafPortals[l].size();
}

// Gathers leaves into zones and joins the portals between zones into zone portals. It needs the
// leaves sorted by zone and MakePortals already run, because it reads the leaf pairs and
// m_portalAxis.
void cBuildState::MakeZones()
{
    const int nz = m_zoneCount;
    m_level.m_zones.assign(nz, tBspZone{});
    m_level.m_zoneLists.assign(nz, {});
    for (int z = 0; z < nz; ++z)
    {
        tBspZone& zone = m_level.m_zones[z];
        zone.m_firstLeaf = -1;
        zone.m_frame = -1;
    }
    for (size_t l = 0; l < m_level.m_leaves.size(); ++l)
    {
        tBspZone& zone = m_level.m_zones[m_level.m_leaves[l].m_zone];
        const tAABB& b = m_level.m_leaves[l].m_bounds;
        // Leaves are visited in ascending order, so the first one met for a zone has its lowest
        // index, and together with the count it names the zone's whole range.
        if (zone.m_leafCount == 0)
        {
            zone.m_firstLeaf = (int32_t)l;
            zone.m_bounds = b;
        }
        else
        {
            cVector3 box[2] = {zone.m_bounds.m_min, zone.m_bounds.m_max};
            ExtendAABB(b.m_min, box);
            ExtendAABB(b.m_max, box);
            zone.m_bounds.m_min = box[0];
            zone.m_bounds.m_max = box[1];
        }
        ++zone.m_leafCount;
    }
    // A room completely covered by earlier ones owns no cell and so no leaf. It becomes an empty
    // range, first leaf 0 with count 0, instead of keeping an index of -1.
    for (tBspZone& zone : m_level.m_zones)
        if (zone.m_firstLeaf < 0)
            zone.m_firstLeaf = 0;

    // Zone portals: the BSP portals between leaves of two zones, grouped by zone pair and plane.
    std::map<std::tuple<int, int, int, float>, std::vector<int>>
        groups; // (zone+, zone-, axis, coord)
    for (size_t p = 0; p < m_level.m_portals.size(); ++p)
    {
        const tBspPortal& portal = m_level.m_portals[p];
        // MakePortals put the leaf on the minus side first, hence below for leaf 0 and above for
        // leaf 1.
        const int below = m_level.m_leaves[portal.m_leaf[0]].m_zone;
        const int above = m_level.m_leaves[portal.m_leaf[1]].m_zone;
        if (below == above)
            continue;
        const int axis = m_portalAxis[p];
        // The axis and coordinate are part of the key, so two zones that meet on two different
        // planes get a zone portal for each.
        groups[std::make_tuple(above, below, axis, portal.m_bounds.m_min[axis])].push_back((int)p);
    }
    for (const auto& [key, portals] : groups)
    {
        const auto [above, below, axis, coord] = key;
        tBspZonePortal zp{};
        zp.m_plane = Plane(axis, coord);
        // Side 0 is the zone in front of the even plane and side 1 the one behind. cZoneFlow
        // depends on this order to know which way a crossing goes.
        zp.m_side[0] = above;
        zp.m_side[1] = below;
        zp.m_firstPiece = (int32_t)m_level.m_pieces.size();
        zp.m_pieceCount = (int32_t)portals.size();
        zp.m_flags = 1;
        zp.m_frame = -1;
        tAABB rect = m_level.m_portals[portals[0]].m_bounds;
        for (int p : portals)
        {
            const tBspPortal& portal = m_level.m_portals[p];
            cVector3 box[2] = {rect.m_min, rect.m_max};
            ExtendAABB(portal.m_bounds.m_min, box);
            ExtendAABB(portal.m_bounds.m_max, box);
            rect.m_min = box[0];
            rect.m_max = box[1];
            tBspZonePortal piece{};
            piece.m_plane = zp.m_plane;
            // A piece uses the same record as a zone portal, but its sides are leaf indices, again
            // with the one in front first.
            piece.m_side[0] = portal.m_leaf[1];
            piece.m_side[1] = portal.m_leaf[0];
            // Readers that take a piece's leaves from its fourth and fifth words find them too.
            piece.m_pieceCount = piece.m_side[0];
            piece.m_firstPiece = piece.m_side[1];
            piece.m_flags = 1;
            piece.m_frame = -1;
            for (int k = 0; k < 4; ++k)
                piece.m_corners[k] = m_level.m_portalPoints[p][k];
            piece.m_bounds = portal.m_bounds;
            m_level.m_pieces.push_back(piece);
        }
        const int b = (axis + 1) % 3, c = (axis + 2) % 3;
        const float lo[2] = {rect.m_min[b], rect.m_min[c]};
        const float hi[2] = {rect.m_max[b], rect.m_max[c]};
        // The zone portal's quad is the rectangle around all its pieces, so it can cover more than
        // the openings themselves when the pieces do not fill it.
        QuadCorners(axis, coord, lo, hi, true, zp.m_corners);
        zp.m_bounds = rect;
        const int index = (int)m_level.m_zonePortals.size();
        m_level.m_zonePortals.push_back(zp);
        m_level.m_zoneLists[above].push_back(index);
        m_level.m_zoneLists[below].push_back(index);
    }
    for (int z = 0; z < nz; ++z)
        m_level.m_zones[z].m_portalCount = (int32_t)m_level.m_zoneLists[z].size();
}

// The five sides of a ramp: its floor, its high end, its two triangular flanks and its slope.
// Surfaces wind counter-clockwise seen from outside, as QuadCorners makes them; a triangle is a
// quad whose last corner repeats the first.
void cBuildState::MakeRamp(const tLevelBrush& d, int shader)
{
    const tAABB& box = d.m_box;
    // Rises 0 and 1 run along x, 2 and 3 along z; an even value climbs towards the plus end. For
    // rise 1, low is the box's maximum x and high its minimum, so the ramp climbs towards -x.
    const int along = d.m_rise < 2 ? 0 : 2, across = along == 0 ? 2 : 0;
    const bool up = d.m_rise % 2 == 0; // rising towards +along
    const float low = up ? box.m_min[along] : box.m_max[along];
    const float high = up ? box.m_max[along] : box.m_min[along];
    const float y0 = box.m_min.y, y1 = box.m_max.y;
    const float c0 = box.m_min[across], c1 = box.m_max[across];
    auto point = [&](float a, float y, float c)
    {
        cVector3 v(0.0f, y, 0.0f);
        v[along] = a;
        v[across] = c;
        return v;
    };
    // Accepts corners in either winding and turns them to agree with the plane's normal, since the
    // direction of low to high would otherwise reverse half of the faces. The array is changed in
    // place, but corner 0 stays where it is.
    auto side = [&](int plane, cVector3 q[4], bool triangle)
    {
        const tBspPlane& p = m_level.m_planes[plane];
        const cVector3 n = CrossProduct(VectorSubtract(q[1], q[0]), VectorSubtract(q[2], q[0]));
        // A quad is reversed by exchanging corners 1 and 3. A triangle exchanges 1 and 2, because
        // its corner 3 must go on repeating corner 0.
        if (DotProduct(n, p.m_normal) < 0.0f)
            std::swap(q[1], q[triangle ? 2 : 3]);
        tBspBrushSide bs{};
        bs.m_plane = plane;
        bs.m_surface = AddSurface(shader, plane, q);
        const int axis = p.m_type % 3;
        bs.m_axisS.Set(0.0f, 0.0f, 0.0f);
        bs.m_axisT.Set(0.0f, 0.0f, 0.0f);
        bs.m_axisS[(axis + 1) % 3] = 1.0f / 64.0f;
        bs.m_axisT[(axis + 2) % 3] = 1.0f / 64.0f;
        m_level.m_brushSides.push_back(bs);
    };
    cVector3 floor[4] = {point(low, y0, c0), point(high, y0, c0), point(high, y0, c1),
                         point(low, y0, c1)};
    // The + 1 picks the plane facing down, out of the solid.
    side(Plane(1, y0) + 1, floor, false);
    cVector3 end[4] = {point(high, y0, c0), point(high, y1, c0), point(high, y1, c1),
                       point(high, y0, c1)};
    // The high end faces the way the ramp climbs: the even plane when it rises towards +along,
    // otherwise the odd one.
    side(Plane(along, high) + (up ? 0 : 1), end, false);
    for (int k = 0; k < 2; ++k)
    {
        const float c = k == 0 ? c1 : c0;
        cVector3 flank[4] = {point(low, y0, c), point(high, y0, c), point(high, y1, c),
                             point(low, y0, c)};
        // The flank at the larger coordinate comes first and takes the even plane; k then selects
        // the odd plane for the other flank.
        side(Plane(across, c) + k, flank, true);
    }
    // The slope's outward normal: up, and back towards the low end.
    cVector3 n(0.0f, high - low, 0.0f);
    n[along] = -(y1 - y0);
    // The vector is perpendicular to the slope but points down when the ramp climbs towards the
    // minus end. From low 64 to high 0 with a height of 64 it starts as (-64, -64) along and up,
    // and turning it round gives (64, 64), facing the low end.
    if (n.y < 0.0f)
        n = VectorScale(n, -1.0f);
    n = VectorScale(n, 1.0f / n.Length());
    cVector3 slope[4] = {point(low, y0, c0), point(high, y1, c0), point(high, y1, c1),
                         point(low, y0, c1)};
    // The distance is taken at floor[0], the lower edge's corner that lies on the slope. It is
    // still valid after the floor was passed to side, which leaves corner 0 in place.
    side(FreePlane(n, DotProduct(n, floor[0])), slope, false);
}

// Brushes with their sides and side surfaces, then the groups of every leaf.
void cBuildState::MakeBrushes(std::string& error)
{
    const int shaderCrate = Shader("crate");
    const int shaderGlass = Shader("glass");
    const int shaderInvisible = Shader("A_Invisible");
    for (const tLevelBrush& d : m_desc.m_brushes)
    {
        tBspBrush brush{};
        // The brush's sides are the ones appended from here until the count is taken at the end of
        // the loop body. MakeRamp appends to the same list, so its five sides are counted as well.
        brush.m_firstSide = (int32_t)m_level.m_brushSides.size();
        brush.m_frame = -1;
        brush.m_bounds = d.m_box;
        // Records an axis on which the box has no thickness at all, by exact comparison. Panes
        // require one, ramps and solid boxes refuse it.
        int flatAxis = -1;
        for (int a = 0; a < 3; ++a)
            if (d.m_box.m_min[a] == d.m_box.m_max[a])
                flatAxis = a;
        // Unlike the ramp's version this does not correct the winding, so the corners and the
        // plane passed in must already face the same way. The texture axes use the same 64 unit
        // scale as the vertices in AddSurface.
        auto addSide = [&](int plane, int shader, const cVector3 corners[4])
        {
            tBspBrushSide side{};
            side.m_plane = plane;
            side.m_surface = AddSurface(shader, plane, corners);
            const int axis = m_level.m_planes[plane].m_type % 3;
            side.m_axisS.Set(0.0f, 0.0f, 0.0f);
            side.m_axisT.Set(0.0f, 0.0f, 0.0f);
            side.m_axisS[(axis + 1) % 3] = 1.0f / 64.0f;
            side.m_axisT[(axis + 2) % 3] = 1.0f / 64.0f;
            m_level.m_brushSides.push_back(side);
        };
        if (d.m_kind == LEVEL_RAMP)
        {
            if (flatAxis >= 0)
            {
                error = "a ramp needs thickness on every axis";
                return;
            }
            brush.m_flags = 0;
            MakeRamp(d, shaderCrate);
        }
        else if (d.m_kind == LEVEL_GLASS || d.m_kind == LEVEL_PANE)
        {
            if (flatAxis < 0)
            {
                error = "a pane needs zero thickness on one axis";
                return;
            }
            brush.m_flags = BSP_BRUSH_SINGLE_POLYGON;
            const int axis = flatAxis, b = (axis + 1) % 3, c = (axis + 2) % 3;
            const float coord = d.m_box.m_min[axis];
            const float lo[2] = {d.m_box.m_min[b], d.m_box.m_min[c]};
            const float hi[2] = {d.m_box.m_max[b], d.m_box.m_max[c]};
            const int even = Plane(axis, coord);
            const int shader = d.m_kind == LEVEL_GLASS ? shaderGlass : shaderCrate;
            cVector3 corners[4];
            QuadCorners(axis, coord, lo, hi, true, corners);
            addSide(even, shader, corners);
            // Glass gets a second side on the opposite plane and so has a surface facing each way;
            // a plain pane has only the one facing +axis.
            if (d.m_kind == LEVEL_GLASS)
            {
                QuadCorners(axis, coord, lo, hi, false, corners);
                addSide(even + 1, shader, corners);
                // The brush is appended further down, so the current size is its future index.
                // With several glass brushes the last one is kept.
                m_level.m_glassBrush = (int32_t)m_level.m_brushes.size();
            }
        }
        else
        {
            if (flatAxis >= 0)
            {
                error = "a solid brush needs thickness on every axis";
                return;
            }
            brush.m_flags = d.m_kind == LEVEL_CLIP        ? BSP_BRUSH_CONTENT_8
                            : d.m_kind == LEVEL_BREAKABLE ? BSP_BRUSH_GLASS
                                                          : 0;
            // A named shader is added when a brush first asks for it, so levels without one
            // keep their shader list.
            const int shader = d.m_kind == LEVEL_CLIP ? shaderInvisible
                               : d.m_shader.empty()   ? shaderCrate
                                                      : Shader(d.m_shader.c_str());
            for (int axis = 0; axis < 3; ++axis)
                for (int dir = 0; dir < 2; ++dir)
                {
                    // dir 0: the + face (outward +axis), dir 1: the - face.
                    const int b = (axis + 1) % 3, c = (axis + 2) % 3;
                    const float coord = dir == 0 ? d.m_box.m_max[axis] : d.m_box.m_min[axis];
                    const float lo[2] = {d.m_box.m_min[b], d.m_box.m_min[c]};
                    const float hi[2] = {d.m_box.m_max[b], d.m_box.m_max[c]};
                    cVector3 corners[4];
                    QuadCorners(axis, coord, lo, hi, dir == 0, corners);
                    const int even = Plane(axis, coord);
                    addSide(dir == 0 ? even : even + 1, shader, corners);
                }
        }
        brush.m_sideCount = (int32_t)m_level.m_brushSides.size() - brush.m_firstSide;
        m_level.m_brushes.push_back(brush);
        // One entry per brush, with -1 for a brush that closes no portal; the search after the
        // loop fills in the glass one.
        m_level.m_brushPortals.push_back(-1);
    }
    // The glass pane closes the zone portal it lies in.
    if (m_level.m_glassBrush >= 0)
    {
        const tAABB& pane = m_level.m_brushes[m_level.m_glassBrush].m_bounds;
        for (size_t i = 0; i < m_level.m_zonePortals.size(); ++i)
        {
            const tBspZonePortal& zp = m_level.m_zonePortals[i];
            const tBspPlane& p = m_level.m_planes[zp.m_plane];
            const int axis = p.m_type % 3;
            // A zone portal stores the even plane, whose distance is the coordinate itself, so it
            // can be compared directly with the pane's position. The box is widened by 0.001 so
            // that a pane exactly filling the doorway passes.
            if (pane.m_min[axis] == p.m_dist && pane.m_max[axis] == p.m_dist &&
                AABBInside(pane, tAABB{{zp.m_bounds.m_min.x - 0.001f, zp.m_bounds.m_min.y - 0.001f,
                                        zp.m_bounds.m_min.z - 0.001f},
                                       {zp.m_bounds.m_max.x + 0.001f, zp.m_bounds.m_max.y + 0.001f,
                                        zp.m_bounds.m_max.z + 0.001f}}))
            {
                m_level.m_brushPortals[m_level.m_glassBrush] = (int32_t)i;
                m_level.m_glassPortal = (int32_t)i;
                break;
            }
        }
    }
    // Groups: per leaf, the brushes touching it, in runs of consecutive brush indices.
    for (tBspLeaf& leaf : m_level.m_leaves)
    {
        // A brush that touches several leaves appears in the groups of each. Touching brushes 2, 3
        // and 5 give two groups: first 2 with count 2, and first 5 with count 1.
        leaf.m_firstGroup = (int32_t)m_level.m_brushGroups.size();
        int runStart = -1, runEnd = -1;
        // Writes the open run as a group with the union of its brushes' bounds and closes it; with
        // no run open it does nothing. The call after the loop is needed for a run that is still
        // open at the last brush.
        auto flush = [&]()
        {
            if (runStart < 0)
                return;
            tBspBrushGroup g{};
            g.m_firstBrush = runStart;
            g.m_brushCount = runEnd - runStart;
            g.m_frame = -1;
            g.m_bounds = m_level.m_brushes[runStart].m_bounds;
            for (int b = runStart + 1; b < runEnd; ++b)
            {
                cVector3 box[2] = {g.m_bounds.m_min, g.m_bounds.m_max};
                ExtendAABB(m_level.m_brushes[b].m_bounds.m_min, box);
                ExtendAABB(m_level.m_brushes[b].m_bounds.m_max, box);
                g.m_bounds.m_min = box[0];
                g.m_bounds.m_max = box[1];
            }
            m_level.m_brushGroups.push_back(g);
            runStart = -1;
        };
        for (int b = 0; b < (int)m_level.m_brushes.size(); ++b)
        {
            const tAABB& bb = m_level.m_brushes[b].m_bounds;
            const tAABB& lb = leaf.m_bounds;
            // The comparisons include equality, so a brush that only lies against the leaf's
            // boundary, such as a pane in a doorway, belongs to the leaves on both sides.
            const bool touches = bb.m_min.x <= lb.m_max.x && bb.m_max.x >= lb.m_min.x &&
                                 bb.m_min.y <= lb.m_max.y && bb.m_max.y >= lb.m_min.y &&
                                 bb.m_min.z <= lb.m_max.z && bb.m_max.z >= lb.m_min.z;
            if (touches)
            {
                if (runStart >= 0 && runEnd == b)
                    runEnd = b + 1;
                else
                {
                    flush();
                    runStart = b;
                    runEnd = b + 1;
                }
            }
        }
        flush();
        leaf.m_groupCount = (int32_t)m_level.m_brushGroups.size() - leaf.m_firstGroup;
    }
}

// --- zone visibility by portal flow ---
//
// A straight line from one zone to another crosses a zone portal at every zone change, so it
// stabs a chain of portals in order, and it crosses each plane at most once. The flow follows
// every such chain from each zone's portals and keeps, at each step, only the part of the next
// portal such a line can still reach: beyond the first and the previous portal's planes, and on
// the far side of the separating planes through an edge of one of the first portal and the
// previous one and a corner of the other. Every cut only removes points no line through the
// chain reaches, so what the flow keeps is a superset of what is seen: rooms down a line of
// doorways stay visible, rooms around a corner drop out.
namespace
{
struct tVec
{
    double x, y, z;
};
tVec Sub(const tVec& a, const tVec& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
tVec Cross(const tVec& a, const tVec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const tVec& a, const tVec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Keeps n . p - d >= 0 (the front).
struct tCut
{
    tVec m_n;
    double m_d;
    double Side(const tVec& p) const { return Dot(m_n, p) - m_d; }
    // The same plane with the other side kept.
    tCut Flipped() const { return {{-m_n.x, -m_n.y, -m_n.z}, -m_d}; }
};

using tWinding = std::vector<tVec>;

// Points within this of a plane count as on it (map units; the builder's coordinates are whole
// numbers, so rounding stays far below it).
constexpr double kOnPlane = 1e-6;
// What a cut keeps behind its plane, for the rounding of long lines through short portals.
constexpr double kKeep = 0.01;

// The part of w in front of the cut (within kKeep); empty when nothing is.
tWinding Chop(const tWinding& w, const tCut& cut)
{
    std::vector<double> d(w.size());
    bool any = false, all = true;
    for (size_t i = 0; i < w.size(); ++i)
    {
        // Distances are shifted by kKeep, so the cut really falls 0.01 behind the plane and a
        // portal that just touches it survives.
        d[i] = cut.Side(w[i]) + kKeep;
        any = any || d[i] >= 0.0;
        all = all && d[i] >= 0.0;
    }
    // An untouched polygon is returned as it is. An empty one also ends here, since all stays true
    // without any point.
    if (all || !any)
        return all ? w : tWinding{};
    tWinding out;
    for (size_t i = 0; i < w.size(); ++i)
    {
        const size_t j = (i + 1) % w.size();
        if (d[i] >= 0.0)
            out.push_back(w[i]);
        if ((d[i] >= 0.0) != (d[j] >= 0.0))
        {
            // The two distances have different signs here, so the divisor is not zero. With 3 and
            // -1, t is 0.75 and the new corner lies three quarters of the way to the next one.
            const double t = d[i] / (d[i] - d[j]);
            out.push_back({w[i].x + t * (w[j].x - w[i].x), w[i].y + t * (w[j].y - w[i].y),
                           w[i].z + t * (w[j].z - w[i].z)});
        }
    }
    // Fewer than three corners enclose no area, so such a rest counts as nothing left.
    return out.size() >= 3 ? out : tWinding{};
}

// Cuts target by every plane through an edge of a and a corner of b that has a wholly behind it
// and b wholly in front: a line through a and then b stays in front beyond b. With flip the
// plane is turned round before it cuts, for the call with the two swapped (the corner on the
// first portal, the edge on the later one): the first then lies behind again.
tWinding ClipToSeparators(const tWinding& a, const tWinding& b, tWinding target, bool flip)
{
    for (size_t i = 0; i < a.size() && !target.empty(); ++i)
    {
        const size_t l = (i + 1) % a.size();
        const tVec edge = Sub(a[l], a[i]);
        for (size_t j = 0; j < b.size() && !target.empty(); ++j)
        {
            tVec n = Cross(edge, Sub(b[j], a[i]));
            const double length = std::sqrt(Dot(n, n));
            // The corner lies on the line of the edge, so the three points define no plane.
            if (length < 1e-9)
                continue;
            // Unit length turns Side into a distance in map units, which kOnPlane and kKeep
            // assume.
            n = {n.x / length, n.y / length, n.z / length};
            tCut cut{n, Dot(n, b[j])};
            // Which side holds a (a convex polygon lies on one side of a plane through its edge).
            int aSide = 0;
            for (size_t k = 0; k < a.size() && aSide == 0; ++k)
            {
                const double d = cut.Side(a[k]);
                aSide = d > kOnPlane ? 1 : d < -kOnPlane ? -1 : 0;
            }
            // All of a lies in the plane, so the plane cannot have a on one side and b on the
            // other.
            if (aSide == 0)
                continue;
            if (aSide > 0)
                cut = cut.Flipped();
            bool separates = true, off = false;
            for (size_t k = 0; k < b.size() && separates; ++k)
            {
                const double d = cut.Side(b[k]);
                separates = d >= -kOnPlane;
                off = off || d > kOnPlane;
            }
            // Some corner of b must lie clearly in front. If b lies entirely in the plane, it
            // gives no side to keep.
            if (!separates || !off)
                continue;
            target = Chop(target, flip ? cut.Flipped() : cut);
        }
    }
    return target;
}

struct tFlowPortal
{
    int m_plane;   // the zone portal's plane (a line crosses it once)
    int m_to;      // the zone beyond
    tCut m_front;  // normal pointing into the zone beyond
    tWinding m_winding;
};

// Follows chains of zone portals from a start zone. Each zone portal is stored twice, once under
// either zone, with a front that points into the zone being entered.
class cZoneFlow
{
public:
    cZoneFlow(const tBuiltLevel& level, int zones) : m_portals(zones), m_seen(zones)
    {
        for (const tBspZonePortal& zp : level.m_zonePortals)
        {
            const tBspPlane& plane = level.m_planes[zp.m_plane];
            const tVec n{plane.m_normal.x, plane.m_normal.y, plane.m_normal.z};
            tWinding w;
            for (const cVector3& c : zp.m_corners)
                w.push_back({c.x, c.y, c.z});
            // Side 0 lies in front of the portal's plane: leaving it goes against the normal.
            tFlowPortal fromFront{zp.m_plane, zp.m_side[1], tCut{n, (double)plane.m_dist}.Flipped(), w};
            tFlowPortal fromBack{zp.m_plane, zp.m_side[0], tCut{n, (double)plane.m_dist}, w};
            m_portals[zp.m_side[0]].push_back(fromFront);
            m_portals[zp.m_side[1]].push_back(fromBack);
        }
    }

    // The zones a line from the zone can reach (itself included).
    const std::vector<uint8_t>& From(int zone)
    {
        // The result is kept in a member and overwritten by the next call, so a caller has to use
        // it before asking for another zone.
        m_seen.assign(m_seen.size(), 0);
        m_seen[zone] = 1;
        for (const tFlowPortal& first : m_portals[zone])
        {
            // The zone behind a direct portal is reachable without any clipping; the flow decides
            // about the ones after it.
            m_seen[first.m_to] = 1;
            m_planes.assign(1, first.m_plane);
            Flow(first.m_to, first, first.m_winding, nullptr, nullptr);
        }
        return m_seen;
    }

private:
    // Extends the chain by one portal. source is what remains of the first portal and pass what
    // remains of the latest one; pass is null on the first step, when the first portal is also the
    // latest. A zone already seen is still entered, since another chain may arrive with a wider
    // view.
    void Flow(int zone, const tFlowPortal& first, const tWinding& source, const tWinding* pass,
              const tCut* passFront)
    {
        for (const tFlowPortal& next : m_portals[zone])
        {
            // A plane used once in the chain is not used again, which also ends the recursion when
            // zones form a loop. Comparing indices works because Plane gives coplanar portals the
            // same index.
            if (std::find(m_planes.begin(), m_planes.end(), next.m_plane) != m_planes.end())
                continue;
            tWinding target = Chop(next.m_winding, first.m_front);
            if (pass && !target.empty())
                target = Chop(target, *passFront);
            // Only the part of the first portal on the near side of the next portal's plane can
            // send a line through it, so the source shrinks along the chain too.
            const tWinding src = target.empty() ? tWinding{} : Chop(source, next.m_front.Flipped());
            if (target.empty() || src.empty())
                continue;
            if (pass)
            {
                // Separators are needed only from the third portal on: between two portals any
                // point of one can be joined to any point of the other. The second call swaps the
                // roles and cuts with the planes through the latest portal's edges.
                target = ClipToSeparators(src, *pass, target, false);
                if (!target.empty())
                    target = ClipToSeparators(*pass, src, target, true);
                if (target.empty())
                    continue;
            }
            m_seen[next.m_to] = 1;
            m_planes.push_back(next.m_plane);
            // target and next outlive the call, so passing their addresses is sound: one is local
            // to this loop pass, the other sits in m_portals, which no longer changes.
            Flow(next.m_to, first, src, &target, &next.m_front);
            m_planes.pop_back();
        }
    }

    std::vector<std::vector<tFlowPortal>> m_portals;
    std::vector<uint8_t> m_seen;
    std::vector<int> m_planes;
};
} // namespace

// Spreads visibility between zones over their leaves as one row of bits per leaf. It needs the
// final leaf order and the zone portals; without visibility requested, the table is left as it
// was.
void cBuildState::MakeVis()
{
    if (m_desc.m_vis == LEVEL_VIS_NONE)
        return;
    const int n = (int)m_level.m_leaves.size();
    // Three bytes more than the bits need: 10 leaves take 2 bytes and the row has 5. Row starts
    // must be computed from m_visRowLength, not from the leaf count.
    const int row = (n + 31) / 8;
    m_level.m_visRowLength = row;
    m_level.m_vis.assign((size_t)row * n, 0);
    std::vector<std::vector<uint8_t>> zoneSees(m_zoneCount, std::vector<uint8_t>(m_zoneCount, 0));
    if (m_desc.m_vis == LEVEL_VIS_ZONES)
    {
        cZoneFlow flow(m_level, m_zoneCount);
        for (int z = 0; z < m_zoneCount; ++z)
        {
            const std::vector<uint8_t>& seen = flow.From(z);
            // Sight goes both ways: a pair either flow keeps stays.
            for (int w = 0; w < m_zoneCount; ++w)
                if (seen[w])
                    zoneSees[z][w] = zoneSees[w][z] = 1;
        }
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            // Leaves of one zone see each other, since a flow marks its own start zone.
            const bool sees = m_desc.m_vis == LEVEL_VIS_ALL ||
                              zoneSees[m_level.m_leaves[i].m_zone][m_level.m_leaves[j].m_zone];
            // Leaf 10 is bit 2 of byte 1 in the row of leaf i.
            if (sees)
                m_level.m_vis[(size_t)i * row + j / 8] |= (uint8_t)(1 << (j % 8));
        }
}
} // namespace levelbuild

// Returns 1 on success, or 0 with the reason in error. The text must be empty on entry, because
// later steps are judged by whether it is still empty. After a failure the level may be partly
// filled and should not be used.
int cLevelBuilder::Build(const tLevelDescription& description, tBuiltLevel& level,
                         std::string& error)
{
    level = tBuiltLevel{};
    levelbuild::cBuildState state(description, level);
    if (!state.MakeGrid(error))
        return 0;
    int range[6] = {0, state.m_cells[0], 0, state.m_cells[1], 0, state.m_cells[2]};
    const int root = state.BuildNode(range, 0, -1);
    // The root must be node 0. A negative result means the whole grid is one leaf with no solid
    // around it, and an empty node list means no split was made.
    if (root != 0 || level.m_nodes.empty())
    {
        error = "the level needs solid space around its air";
        return 0;
    }
    // From here the order matters: leaves get their final numbers first, portals need the cell
    // table filled with them, zones need the portals, and brushes need the zone portals to find
    // the one the glass closes.
    state.OrderLeaves();
    state.TightenNodeBounds(0);
    state.MakeLeafSurfaces();
    state.MakePortals();
    state.MakeZones();
    state.MakeBrushes(error);
    if (!error.empty())
        return 0;
    state.MakeVis();
    state.MakeExtras(error);
    return error.empty() ? 1 : 0;
}
