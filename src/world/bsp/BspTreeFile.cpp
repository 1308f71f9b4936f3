// cBspTree: what follows a load (derived state, shaders, light maps), Scale, Free, Save and the
// two reports of a level file.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/DiskFile.h"
#include "foundation/file/FileManager.h"
#include "foundation/io/CmdLine.h"
#include "platform/Path.h"
#include "world/bsp/BspChunkWriter.h"
#include "world/bsp/BspServices.h"
#include "world/bsp/BspTree.h"
#include "world/decal/DecalClip.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// Turns a loaded level into one that can be walked and drawn, and brings it back to bytes or to
// nothing. BuildDerivedState allocates the working tables, ShaderPass fills in the renderer's
// slots and the draw order, and InstallLight passes light maps and lights to the services. Scale
// changes lengths in place and keeps the product in m_worldScale; SaveToMemory divides by it again
// and resets run-time fields in copies, so the tree itself stays unchanged. Free hands back slots
// and textures before the arrays that hold them go. The renderer and light services may be null
// throughout.
char cBspTree::s_saveFolder[260] = "";

namespace
{
// "-debug" on the command line turns the shader report on.
bool DebugSwitchOn()
{
    return g_cmdLine && g_cmdLine->Search("-debug", 0) != -1;
}

// Darkens a colour by how far the normal turns from the direction (1, 2, 3), so that neighbouring
// faces can be told apart. The dot product is moved from -1..1 to 0..1 and held between 0.5 and 1.
// For the normal (0, 0, 1) the factor is about 0.90, and a channel of 200 becomes 180. The top
// byte of the result is 0.
uint32_t Shade(uint32_t rgb, const cVector3& n)
{
    const float d = 1.0f / sqrtf(14.0f);
    float s = (n.x * d + n.y * 2.0f * d + n.z * 3.0f * d + 1.0f) * 0.5f;
    // A unit normal gives at most 1; a file's odd normal must not push a channel past a byte.
    if (!(s >= 0.5f))
        s = 0.5f;
    // The negated test above also turns a NaN into 0.5, so the casts below get a number between
    // 0.5 and 1.
    if (s > 1.0f)
        s = 1.0f;
    const uint32_t r = (uint32_t)(((rgb >> 16) & 0xff) * s);
    const uint32_t g = (uint32_t)(((rgb >> 8) & 0xff) * s);
    const uint32_t b = (uint32_t)((rgb & 0xff) * s);
    return r << 16 | g << 8 | b;
}

// Scales about the world origin. The factor has to be positive, or the minimum and maximum would
// change places.
void ScaleBox(tAABB& b, float s)
{
    b.m_min.Set(b.m_min.x * s, b.m_min.y * s, b.m_min.z * s);
    b.m_max.Set(b.m_max.x * s, b.m_max.y * s, b.m_max.z * s);
}
void ScaleVector(cVector3& v, float s)
{
    v.Set(v.x * s, v.y * s, v.z * s);
}
// Undoes ScaleVector by division, up to float rounding; the factor must not be zero.
cVector3 Unscaled(const cVector3& v, float s)
{
    return cVector3(v.x / s, v.y / s, v.z / s);
}
tAABB Unscaled(const tAABB& b, float s)
{
    return tAABB{Unscaled(b.m_min, s), Unscaled(b.m_max, s)};
}

// Accepts a relative path that has no ".." component. Empty paths, a leading slash and a drive
// colon in second place are refused. It splits at forward slashes, so Save converts backslashes
// first.
bool PathIsSafe(const std::string& path)
{
    if (path.empty() || path[0] == '/' || (path.size() > 1 && path[1] == ':'))
        return false;
    size_t start = 0;
    // With a trailing slash, start equals the size once more and an empty component is looked at;
    // after that start is one past the size and the loop ends.
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        // Compares the whole component: "a/../b" is refused, while "a..b/c" passes.
        if (path.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}
} // namespace

// Reads a whole file into bytes, from the file manager or straight from disk, and returns 1 on
// success. After a 0 the contents of bytes must not be used, since a short read leaves them partly
// filled.
int cBspTree::ReadLevelFile(const char* path, int fileManager, std::vector<uint8_t>& bytes)
{
    GUARD("cBspTree::ReadLevelFile");
    cFile* file = nullptr;
    if (fileManager)
    {
        // "Bsp\\level.bsp": the first data home, zip or pack archive that has it.
        if (!g_fileManager)
            return 0;
        file = g_fileManager->Open(path);
    }
    else
    {
        // The disk file object belongs to this function: it is deleted here when it does not open,
        // and after reading otherwise.
        cDiskFile* disk = SNEW cDiskFile;
        if (disk->Open(path, -1))
            file = disk;
        else
            SDELETE(disk);
    }
    if (!file)
        return 0;
    const int size = file->GetSize();
    // A negative size is a failure; cast to size_t for the resize it would ask for an enormous
    // block.
    bool ok = size >= 0;
    if (ok)
    {
        bytes.resize((size_t)size);
        // An empty file counts as read, with no bytes. Anything less than the full size is an
        // error.
        ok = size == 0 || file->Read(bytes.data(), size) == size;
    }
    SDELETE(file);
    if (!ok)
        LogPrintf(LOG_BSP, "ERROR: could not read level file %s\n", path);
    return ok ? 1 : 0;
    UNGUARD;
}

// Tells the light services which map they work for before handing them its static lights, and
// makes one texture for each light-map page. The surface drawing finds the texture through the
// m_page of a light-map record.
void cBspTree::InstallLight()
{
    GUARD("cBspTree::InstallLight");
    if (g_bspLightServices)
        g_bspLightServices->SetMap(this);
    // If one of these is not met no texture table is made here, and surfaces with a light map are
    // drawn with texture -1.
    if ((m_loadMask & BSP_LOAD_LIGHTMAPS) && g_bspRenderServices && m_lightMapCount > 0 &&
        m_pageCount > 0)
    {
        m_pageTextures = static_cast<int32_t*>(SMALLOC((size_t)m_pageCount * 4));
        for (int p = 0; p < m_pageCount; ++p)
            m_pageTextures[p] =
                g_bspRenderServices->LoadLightMap(GetPage(p), m_pageWidth, m_pageHeight);
    }
    if (m_staticLightSize > 0 && g_bspLightServices)
        g_bspLightServices->Load(m_staticLights, m_staticLightSize);
    UNGUARD;
}

// Fills the compact node table and the boxes used for walking the tree. It runs at load and again
// from Scale, because plane distances are copied into it. The arrays are kept on later runs, as
// scaling does not change the counts.
void cBspTree::BuildWalkNodes()
{
    GUARD("cBspTree::BuildWalkNodes");
    if (!m_walkNodes)
        m_walkNodes = static_cast<tBspWalkNode*>(
            SMALLOC((size_t)(m_nodeCount > 0 ? m_nodeCount : 1) * sizeof(tBspWalkNode)));
    for (int i = 0; i < m_nodeCount; ++i)
    {
        const tBspNode& n = m_nodes[i];
        const tBspPlane& p = m_planes[n.m_plane];
        tBspWalkNode& w = m_walkNodes[i];
        w.m_dist = p.m_dist;
        // Planes along an axis keep their type, 0 to 2. Other planes store 3 plus the plane
        // number, so one field tells that the plane is slanted and which it is: plane 7 becomes
        // 10.
        w.m_axis = p.m_type < 3 ? p.m_type : 3 + n.m_plane;
        w.m_children[0] = n.m_children[0];
        w.m_children[1] = n.m_children[1];
    }
    // One array holds both kinds of cell: nodes first, then leaf l at m_nodeCount + l.
    if (!m_walkCells)
        m_walkCells = static_cast<tBspWalkCell*>(
            SMALLOC((size_t)(m_nodeCount + m_leafCount + 1) * sizeof(tBspWalkCell)));
    // Unreached entries (a leaf no node names) hold no point.
    const float inf = std::numeric_limits<float>::infinity();
    // The low ends lie above the high ends, so a test for a point inside fails on any axis.
    const tBspWalkCell empty = {{inf, inf, inf}, {-inf, -inf, -inf}, -1, 0};
    for (int i = 0; i < m_nodeCount + m_leafCount; ++i)
        m_walkCells[i] = empty;
    // The root starts with unbounded space and has no parent.
    if (m_nodeCount > 0)
        BuildWalkCells(0, -1, {{-inf, -inf, -inf}, {inf, inf, inf}, -1, 0});
    UNGUARD;
}

// Depth-first from the root; the depth is bounded by the tree check at load.
void cBspTree::BuildWalkCells(int node, int parent, const tBspWalkCell& cell)
{
    // A negative child is a leaf, coded as -(leaf + 1): -1 is leaf 0 and -5 is leaf 4.
    if (node < 0)
    {
        const int leaf = -(node + 1);
        if (leaf < m_leafCount)
        {
            m_walkCells[m_nodeCount + leaf] = cell;
            m_walkCells[m_nodeCount + leaf].m_parent = parent;
        }
        return;
    }
    if (node >= m_nodeCount)
        return;
    // Stores the node's own box before the planes below it narrow the copies.
    m_walkCells[node] = cell;
    m_walkCells[node].m_parent = parent;
    const tBspWalkNode& w = m_walkNodes[node];
    for (int side = 0; side < 2; ++side)
    {
        // The root is nobody's child, so 0 serves as the mark for no child.
        if (w.m_children[side] == 0)
            continue;
        // Both sides start from the parent's box, so the second must not see the first one's
        // change. For a plane at x = 64, side 0 gets 64 as its low x and side 1 gets it as its
        // high x.
        tBspWalkCell child = cell;
        if (w.m_axis >= 3)
        {
            // Below a slanted plane the box cannot tell the side: no point is inside.
            const float inf = std::numeric_limits<float>::infinity();
            // The empty box stays empty further down: the larger of infinity and a distance is
            // infinity, and likewise for the other end.
            for (int a = 0; a < 3; ++a)
            {
                child.m_lo[a] = inf;
                child.m_hi[a] = -inf;
            }
        }
        else if (side == 0)
            child.m_lo[w.m_axis] = std::max(child.m_lo[w.m_axis], w.m_dist);
        else
            child.m_hi[w.m_axis] = std::min(child.m_hi[w.m_axis], w.m_dist);
        BuildWalkCells(w.m_children[side], node, child);
    }
}

// Allocates and fills the tables that are worked out from the level instead of being read from it.
// The pointers are overwritten, so it must run once for each load, on a tree that Free or Reset
// has emptied. Nodes, leaves, surfaces, planes and zones have to be in place.
void cBspTree::BuildDerivedState()
{
    GUARD("cBspTree::BuildDerivedState");
    BuildWalkNodes();
    // Eight bytes per node are two 32-bit marks, both starting at -1.
    m_nodeMarks = static_cast<int32_t*>(SMALLOC((size_t)m_nodeCount * 8));
    for (int i = 0; i < m_nodeCount * 2; ++i)
        m_nodeMarks[i] = -1;
    m_visibleLeaves = static_cast<int32_t*>(SMALLOC((size_t)m_leafCount * 4));
    SetParents(0, -1);
    m_brushOffset = (m_loadMask & BSP_LOAD_LIGHTMAPS) ? 0.001f : 0.0f;

    const size_t colours = (size_t)(m_surfaceCount > 0 ? m_surfaceCount : 1) * 4;
    m_zoneColours = static_cast<uint32_t*>(SMALLOC(colours));
    m_leafColours = static_cast<uint32_t*>(SMALLOC(colours));
    // A surface that no zone's leaves list keeps colour 0, which the zone drawing shows as black.
    std::memset(m_zoneColours, 0, colours);
    std::memset(m_leafColours, 0, colours);
    m_leafDepths = static_cast<int32_t*>(SMALLOC((size_t)m_leafCount * 4));
    std::memset(m_leafDepths, 0, (size_t)m_leafCount * 4);
    SetLeafDepths(0, 0);
    // Starting values outside the expected depths, so that the first leaf replaces them both.
    m_leafDepthMin = 99999;
    m_leafDepthMax = -99999;
    int64_t sum = 0;
    for (int i = 0; i < m_leafCount; ++i)
    {
        if (m_leafDepths[i] < m_leafDepthMin)
            m_leafDepthMin = m_leafDepths[i];
        if (m_leafDepths[i] > m_leafDepthMax)
            m_leafDepthMax = m_leafDepths[i];
        sum += m_leafDepths[i];
    }
    m_leafDepthMean = (float)sum / (float)m_leafCount;

    // Goes from zone to leaves to surfaces, as the colour is stored per surface. Zone 26 takes
    // palette entry 1.
    for (int z = 0; z < m_zoneCount; ++z)
        for (int l = m_zones[z].m_firstLeaf; l < m_zones[z].m_firstLeaf + m_zones[z].m_leafCount;
             ++l)
            for (int s = m_leaves[l].m_firstSurface;
                 s < m_leaves[l].m_firstSurface + m_leaves[l].m_surfaceCount; ++s)
                m_zoneColours[s] =
                    Shade(g_bspDebugPalette[z % 25], m_planes[m_surfaces[s].m_plane].m_normal);
    // The same by leaf, which makes the borders between leaves visible inside one zone.
    for (int l = 0; l < m_leafCount; ++l)
        for (int s = m_leaves[l].m_firstSurface;
             s < m_leaves[l].m_firstSurface + m_leaves[l].m_surfaceCount; ++s)
            m_leafColours[s] =
                Shade(g_bspDebugPalette[l % 25], m_planes[m_surfaces[s].m_plane].m_normal);

    // Six pools, three kinds with two sides, each starting empty with room for one step of links.
    for (int kind = 0; kind < 3; ++kind)
        for (int side = 0; side < 2; ++side)
        {
            tBspLinkPool& pool = m_pools[kind][side];
            pool.m_links = static_cast<tBspLink*>(SMALLOC(kBspLinkPoolStep * sizeof(tBspLink)));
            pool.m_count = 0;
            pool.m_capacity = kBspLinkPoolStep;
        }
    // One bit per plane, rounded up to whole words: 33 planes take two.
    const size_t words = ((size_t)m_planeCount + 31) / 32;
    m_planeBits = static_cast<uint32_t*>(SMALLOC(words * 4));
    std::memset(m_planeBits, 0, words * 4);
    // Built from this tree, so it comes last, when the tables above are ready. Scale builds it
    // anew.
    m_decalClip = CreateDecalClipData(*this);
    UNGUARD;
}

// Asks the renderer for the shaders by name, flags surfaces by those names, lays out the draw
// order and classes the brushes. The drawing needs m_drawOrder, m_skyEnd and m_opaqueEnd from
// here. Without render services the slots keep the values they had, and no shader counts as
// blended.
void cBspTree::ShaderPass()
{
    GUARD("cBspTree::ShaderPass");
    cBspRenderServices* sv = g_bspRenderServices;
    if (sv)
    {
        // Sky faces, model shaders and level shaders are loaded inside one begin and end pair.
        sv->BeginShadersLoad();
        if (m_sky)
            for (int f = 0; f < 6; ++f)
                m_sky[f].m_shader = sv->LoadShader(m_sky[f].m_shaderName);
        for (int i = 0; i < m_modelShaderCount; ++i)
            m_modelShaders[i].m_index = sv->LoadShader(m_modelShaders[i].m_name);
        for (int i = 0; i < m_shaderCount; ++i)
            m_shaders[i].m_index = sv->LoadShader(m_shaders[i].m_name);
        sv->EndShadersLoad();
    }

    // Asked once per shader and kept, since the two passes below look at it again. A shader
    // without a slot stays at 0, not blended.
    std::vector<int> blend(m_shaderCount, 0);
    for (int i = 0; i < m_shaderCount; ++i)
        if (sv && m_shaders[i].m_index != -1)
            blend[i] = sv->GetBlend(m_shaders[i].m_index);

    for (int s = 0; s < m_surfaceCount; ++s)
    {
        // The names are searched with regard to case: two spellings are looked for, and "WATER"
        // would not match.
        const char* name = m_shaders[m_surfaces[s].m_shader].m_name;
        if (strstr(name, "Water") || strstr(name, "water"))
            m_surfaces[s].m_flags |= BSP_SURF_WATER;
        if (strstr(name, "A_Invisible"))
            m_surfaces[s].m_flags |= BSP_SURF_INVISIBLE;
    }

    // Surfaces bucketed by shader, in surface order within each shader.
    std::vector<int> first(m_shaderCount + 1, 0), bySurface(m_surfaceCount);
    // Counts are stored one place up, so that the running sum turns them into start positions.
    // Surfaces with shaders 1, 0, 1 give the starts 0, 1, 3 and the order 1, 0, 2.
    for (int s = 0; s < m_surfaceCount; ++s)
        ++first[m_surfaces[s].m_shader + 1];
    for (int i = 0; i < m_shaderCount; ++i)
        first[i + 1] += first[i];
    {
        // The copy moves forward as places are filled; first itself must keep the starts for the
        // loops below.
        std::vector<int> fill(first.begin(), first.end() - 1);
        for (int s = 0; s < m_surfaceCount; ++s)
            bySurface[fill[m_surfaces[s].m_shader]++] = s;
    }
    // A surface enters the order at most once, so one entry per surface is enough.
    m_drawOrder =
        static_cast<int32_t*>(SMALLOC((size_t)(m_surfaceCount > 0 ? m_surfaceCount : 1) * 4));
    int count = 0;
    // Sky surfaces come first, which lets Flush leave them out by starting at m_skyEnd. They get a
    // place even without a loaded shader; FlushSurfaces then passes over them.
    for (int i = 0; i < m_shaderCount; ++i)
        if (strstr(m_shaders[i].m_name, "sky"))
            for (int k = first[i]; k < first[i + 1]; ++k)
            {
                const int s = bySurface[k];
                m_surfaces[s].m_flags |= BSP_SURF_SKY;
                m_surfaces[s].m_drawPosition = count;
                m_drawOrder[count++] = s;
            }
    m_skyEnd = count;
    // Pass 0 takes the shaders without blend bit 0x2 and pass 1 those with it. With 2 sky, 5 solid
    // and 3 blended surfaces, m_skyEnd is 2, m_opaqueEnd is 7 and the total is 10.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int i = 0; i < m_shaderCount; ++i)
        {
            const tBspShader& shader = m_shaders[i];
            if (shader.m_index == -1 || strstr(shader.m_name, "sky") ||
                strstr(shader.m_name, "A_Invisible"))
                continue;
            if (((blend[i] & 0x2) != 0) != (pass == 1))
                continue;
            for (int k = first[i]; k < first[i + 1]; ++k)
            {
                const int s = bySurface[k];
                // Shaders named A_Invisible are already out; this test catches surfaces that carry
                // the flag for another reason.
                if (m_surfaces[s].m_flags & BSP_SURF_INVISIBLE)
                    continue;
                m_surfaces[s].m_drawPosition = count;
                m_drawOrder[count++] = s;
            }
        }
        if (pass == 0)
            m_opaqueEnd = count;
    }
    m_drawOrderCount = count;

    // Brush classes from their sides' shaders; sides without a surface or a loaded shader are
    // passed over.
    auto sideShader = [&](const tBspBrushSide& side) -> int
    {
        // The same answer as for a shader without a slot, so the callers need one test for both.
        if (side.m_surface < 0)
            return -1;
        return m_shaders[m_surfaces[side.m_surface].m_shader].m_index;
    };
    for (int b = 0; b < m_brushCount; ++b)
    {
        tBspBrush& brush = m_brushes[b];
        const tBspBrushSide* sides = m_brushSides + brush.m_firstSide;
        // Cleared first and then worked out again, so a value from the file does not survive. A
        // single side with a nonzero blend makes the whole brush translucent.
        brush.m_flags &= ~BSP_BRUSH_TRANSLUCENT;
        for (int k = 0; k < brush.m_sideCount && sv; ++k)
        {
            const int slot = sideShader(sides[k]);
            if (slot != -1 && sv->GetBlend(slot) != 0)
                brush.m_flags |= BSP_BRUSH_TRANSLUCENT;
        }
        // Depends on the translucent flag set just above, so the order matters. One side with
        // material 3 is enough.
        if (!(brush.m_flags & BSP_BRUSH_GLASS) && (brush.m_flags & BSP_BRUSH_SINGLE_POLYGON) &&
            (brush.m_flags & BSP_BRUSH_TRANSLUCENT))
            for (int k = 0; k < brush.m_sideCount && sv; ++k)
            {
                const int slot = sideShader(sides[k]);
                if (slot != -1 && sv->GetMaterial(slot) == 3)
                    brush.m_flags |= BSP_BRUSH_GLASS;
            }
        // One side whose shader casts no shadow takes the shadow from the whole brush.
        brush.m_flags &= ~BSP_BRUSH_NO_SHADOW;
        for (int k = 0; k < brush.m_sideCount && sv; ++k)
        {
            const int slot = sideShader(sides[k]);
            if (slot != -1 && sv->CastShadows(slot) == 0)
                brush.m_flags |= BSP_BRUSH_NO_SHADOW;
        }
        // Keeps the second flag equal to the first in both directions.
        if (brush.m_flags & BSP_BRUSH_NO_SHADOW)
            brush.m_flags |= BSP_BRUSH_NO_SHADOW_COPY;
        else
            brush.m_flags &= ~BSP_BRUSH_NO_SHADOW_COPY;
    }
    for (int m = 0; m < m_modelCount; ++m)
    {
        const tBspModel& model = m_models[m];
        for (int b = model.m_firstBrush; b < model.m_firstBrush + model.m_brushCount; ++b)
        {
            tBspModelBrush& brush = m_modelBrushes[b];
            brush.m_flags &= ~BSP_BRUSH_TRANSLUCENT;
            for (int k = brush.m_firstSide; k < brush.m_firstSide + brush.m_sideCount && sv; ++k)
            {
                const int shader = m_modelSides[k].m_shader;
                if (shader < 0)
                    continue;
                // A model side counts its shaders from the model's own first one: with
                // m_firstShader 12, side shader 3 is entry 15.
                const int slot = m_modelShaders[model.m_firstShader + shader].m_index;
                // Models look at blend bit 0x4 alone, while world brushes above take any nonzero
                // blend.
                if (slot != -1 && (sv->GetBlend(slot) & 0x4))
                    brush.m_flags |= BSP_BRUSH_TRANSLUCENT;
            }
        }
    }
    UNGUARD;
}

void cBspTree::ShaderReport()
{
    GUARD("cBspTree::ShaderReport");
    if (!DebugSwitchOn())
        return;
    LogPrintf(LOG_BSP, "============= bsp shaders =============\n");
    for (int i = 0; i < m_shaderCount; ++i)
        LogPrintf(LOG_BSP, "%s\n", m_shaders[i].m_name);
    LogPrintf(LOG_BSP, "============ model shaders ============\n");
    std::vector<const char*> printed;
    // Several models may name the same shader, so names already printed are passed over. The list
    // stops at 1024 different names, which also bounds the search through it.
    for (int i = 0; i < m_modelShaderCount && printed.size() < 1024; ++i)
    {
        const char* name = m_modelShaders[i].m_name;
        bool seen = false;
        for (const char* p : printed)
            seen = seen || strcmp(p, name) == 0;
        if (!seen)
        {
            printed.push_back(name);
            LogPrintf(LOG_BSP, "%s\n", name);
        }
    }
    LogPrintf(LOG_BSP, "======================================\n");
    UNGUARD;
}

// Walks the chunks of a file on disk without loading the level, then prints its build data and the
// chunks it lacks. It overwrites m_info of this tree with the file's, where the file has that
// chunk in full.
void cBspTree::CheckReport(const char* path)
{
    GUARD("cBspTree::CheckReport");
    std::vector<uint8_t> bytes;
    if (!path || !ReadLevelFile(path, 0, bytes))
        return;
    bool present[CHUNK_COUNT] = {};
    size_t pos = 0;
    // pos stays within the size because a chunk is checked against the remaining bytes before it
    // is skipped, so the subtraction cannot wrap around.
    while (bytes.size() - pos >= 8)
    {
        int32_t kind, size;
        // Copied out byte by byte, as a chunk may start at an address that is not aligned for an
        // integer.
        std::memcpy(&kind, bytes.data() + pos, 4);
        std::memcpy(&size, bytes.data() + pos + 4, 4);
        pos += 8;
        // A size that does not fit ends the walk; the report then covers the chunks up to there.
        if (size < 0 || (size_t)size > bytes.size() - pos)
            break;
        const char* name = GetBspChunkName(kind);
        // An empty chunk gets the warning and is not noted as present, so it also appears among
        // those not found.
        if (size == 0)
            LogPrintf(LOG_BSP, "warning: zero sized chunk (%s)!!!\n", name ? name : "unknown");
        else if (name)
        {
            // Relies on GetBspChunkName giving names just for kinds below CHUNK_COUNT, the size of
            // the array.
            present[kind] = true;
            if (kind == CHUNK_INFO && (size_t)size >= sizeof(tBspInfo))
                std::memcpy(&m_info, bytes.data() + pos, sizeof(tBspInfo));
        }
        pos += (size_t)size;
    }
    LogPrintf(LOG_BSP, "========= bsp check report ===========\n");
    LogPrintf(LOG_BSP, "%s\n", path);
    LogPrintf(LOG_BSP, "builder version %d.%d\n", m_info.m_major, m_info.m_minor);
    // The precision stops the print after 32 characters, even when the field has no terminating
    // zero.
    LogPrintf(LOG_BSP, "computer = %.32s\n", m_info.m_computer);
    LogPrintf(LOG_BSP, "merge = %d\n", m_info.m_merge);
    LogPrintf(LOG_BSP, "tjunc = %d\n", m_info.m_tjunc);
    LogPrintf(LOG_BSP, "flood = %d\n", m_info.m_flood);
    LogPrintf(LOG_BSP, "full vis = %d\n", m_info.m_fullVis);
    LogPrintf(LOG_BSP, "light samples = %d\n", m_info.m_lightSamples);
    LogPrintf(LOG_BSP, "onlyents = %d\n", m_info.m_onlyEnts);
    LogPrintf(LOG_BSP, "onlyshaders = %d\n", m_info.m_onlyShaders);
    const char* const labels[6] = {"bsp", "vis", "light", "path", "map", "eax"};
    const int times[6] = {m_info.m_bspTime,  m_info.m_visTime, m_info.m_lightTime,
                          m_info.m_pathTime, m_info.m_mapTime, m_info.m_eaxTime};
    for (int i = 0; i < 6; ++i)
    {
        const int t = times[i];
        // 3725 seconds are printed as 1h 2m 5s.
        LogPrintf(LOG_BSP, "%s time = %dh %dm %ds\n", labels[i], t / 3600, (t / 60) % 60, t % 60);
    }
    for (int k = 0; k < CHUNK_COUNT; ++k)
        if (!present[k])
            LogPrintf(LOG_BSP, "%s not found !!\n", GetBspChunkName(k));
    LogPrintf(LOG_BSP, "======================================\n");
    UNGUARD;
}

// Multiplies the level's positions, distances and boxes by s, which must be positive. Texture and
// light-map axes take the inverse, so a position times its axis keeps its value: 10 * 0.5 and, at
// s = 2, 20 * 0.25 both give 5.
void cBspTree::Scale(float s)
{
    GUARD("cBspTree::Scale");
    m_contentBoundsOf = -1;
    const float inv = 1.0f / s;
    // The factors multiply up: scaling by 2 and then by 3 leaves 6, which saving divides out in
    // one step.
    m_worldScale *= s;
    m_texelSize *= s;
    ScaleVector(m_origin, s);
    ScaleChunkObjects(s);
    // The light services are asked only if this level's light chunk was read.
    if (g_bspLightServices && (m_chunksRead & (1 << CHUNK_LIGHT)))
        g_bspLightServices->Scale(this, s);
    for (int i = 0; i < m_lightMapCount; ++i)
    {
        ScaleVector(m_lightMaps[i].m_origin, s);
        ScaleVector(m_lightMaps[i].m_axisS, inv);
        ScaleVector(m_lightMaps[i].m_axisT, inv);
    }
    // Normals are directions and stay as they are; the distance alone grows.
    for (int i = 0; i < m_planeCount; ++i)
        m_planes[i].m_dist *= s;
    // The walk nodes hold copies of the plane distances, so this has to follow the plane loop.
    if (m_walkNodes)
        BuildWalkNodes();
    for (int i = 0; i < m_shadowPlaneCount; ++i)
        m_shadowPlanes[i].m_dist *= s;
    for (int i = 0; i < m_nodeCount; ++i)
        ScaleBox(m_nodes[i].m_bounds, s);
    for (int i = 0; i < m_leafCount; ++i)
        ScaleBox(m_leaves[i].m_bounds, s);
    for (int i = 0; i < m_surfaceVertexCount; ++i)
        ScaleVector(m_surfaceVertices[i].m_pos, s);
    for (int i = 0; i < m_surfaceCount; ++i)
        ScaleBox(m_surfaces[i].m_bounds, s);
    for (int i = 0; i < m_brushCount; ++i)
        ScaleBox(m_brushes[i].m_bounds, s);
    for (int i = 0; i < m_brushSideCount; ++i)
    {
        ScaleVector(m_brushSides[i].m_axisS, inv);
        ScaleVector(m_brushSides[i].m_axisT, inv);
    }
    for (int i = 0; i < m_brushGroupCount; ++i)
        ScaleBox(m_brushGroups[i].m_bounds, s);
    for (int i = 0; i < m_modelCount; ++i)
    {
        ScaleVector(m_models[i].m_position, s);
        for (cVector3& p : m_models[i].m_positions)
            ScaleVector(p, s);
        ScaleBox(m_models[i].m_bounds, s);
    }
    for (int i = 0; i < m_modelBrushCount; ++i)
    {
        ScaleVector(m_modelBrushes[i].m_centre, s);
        ScaleVector(m_modelBrushes[i].m_extents, s);
        ScaleBox(m_modelBrushes[i].m_bounds, s);
    }
    for (int i = 0; i < m_modelSideCount; ++i)
    {
        // Model sides carry a plane of their own, apart from the m_planes table scaled above.
        m_modelSides[i].m_plane.m_dist *= s;
        ScaleVector(m_modelSides[i].m_axisS, inv);
        ScaleVector(m_modelSides[i].m_axisT, inv);
    }
    for (int i = 0; i < m_modelPointCount; ++i)
        ScaleVector(m_modelPoints[i], s);
    for (int i = 0; i < m_meshVertexCount; ++i)
        ScaleVector(m_meshVertices[i].m_pos, s);
    for (int i = 0; i < m_portalCount; ++i)
        ScaleBox(m_portals[i].m_bounds, s);
    for (int i = 0; i < m_portalPointCount; ++i)
        ScaleVector(m_portalPoints[i], s);
    for (int i = 0; i < m_zoneCount; ++i)
        ScaleBox(m_zones[i].m_bounds, s);
    // Both tables have the same record type and differ only in their count.
    for (tBspZonePortal* table : {m_pieces, m_zonePortals})
    {
        const int n = table == m_pieces ? m_pieceCount : m_zonePortalCount;
        for (int i = 0; i < n; ++i)
        {
            for (cVector3& c : table[i].m_corners)
                ScaleVector(c, s);
            ScaleBox(table[i].m_bounds, s);
        }
    }
    // The clip data was made from the old geometry. It is made again at the end, once the tree has
    // its new size.
    if (m_decalClip)
    {
        DeleteDecalClipData(m_decalClip);
        m_decalClip = CreateDecalClipData(*this);
    }
    UNGUARD;
}

// Gives the model shaders back to the renderer, then frees the model arrays. The slots stand in
// m_modelShaders, so they must be read before that block goes. Pointers and counts are cleared,
// and a second call finds nothing to free.
void cBspTree::ClearModels()
{
    GUARD("cBspTree::ClearModels");
    if (g_bspRenderServices)
        for (int i = 0; i < m_modelShaderCount; ++i)
            if (m_modelShaders[i].m_index != -1)
                g_bspRenderServices->DeleteShader(m_modelShaders[i].m_index);
    void* blocks[] = {m_modelShaders, m_modelPoints, m_modelNormals, m_modelSides, m_modelBrushes,
                      m_meshVertices, m_meshIndices, m_modelMeshes,  m_models};
    for (void* block : blocks)
        if (block)
            SFREE(block);
    m_modelShaders = nullptr;
    m_modelPoints = m_modelNormals = nullptr;
    m_modelSides = nullptr;
    m_modelBrushes = nullptr;
    m_meshVertices = nullptr;
    m_meshIndices = nullptr;
    m_modelMeshes = nullptr;
    m_models = nullptr;
    m_modelShaderCount = m_modelPointCount = m_modelSideCount = m_modelBrushCount = 0;
    m_meshVertexCount = m_meshIndexCount = m_modelMeshCount = 0;
    m_modelCount = 0;
    UNGUARD;
}

// Takes the tree back to its empty state. What lies outside it, such as shaders, textures and the
// light services' map, is released first, because the slots and counts needed for that are in the
// tree's own arrays. FreeLevel and Reset therefore come last.
void cBspTree::Free()
{
    GUARD("cBspTree::Free");
    m_contentBoundsOf = -1;
    cBspRenderServices* sv = g_bspRenderServices;
    if (sv)
    {
        if (m_sky)
            for (int f = 0; f < 6; ++f)
                if (m_sky[f].m_shader != -1)
                    sv->DeleteShader(m_sky[f].m_shader);
        for (int i = 0; i < m_shaderCount; ++i)
            if (m_shaders[i].m_index != -1)
                sv->DeleteShader(m_shaders[i].m_index);
    }
    for (auto& kind : m_pools)
        for (tBspLinkPool& pool : kind)
        {
            if (pool.m_links)
                SFREE(pool.m_links);
            pool = tBspLinkPool{};
        }
    DeleteChunkObjects();
    ClearModels();
    // Needs the page table and m_pageCount together, so it stands before FreeLevel and Reset.
    if (m_pageTextures && sv)
        for (int p = 0; p < m_pageCount; ++p)
            if (m_pageTextures[p] != -1)
                sv->DeleteTexture(m_pageTextures[p]);
    if (g_bspLightServices && (m_chunksRead & (1 << CHUNK_LIGHT)))
        g_bspLightServices->ReleaseMap(this);
    if (m_visibleSurfaceBits)
        SFREE(m_visibleSurfaceBits);
    DeleteDecalClipData(m_decalClip);
    m_decalClip = nullptr;
    FreeLevel(*this);
    Reset();
    UNGUARD;
}

// A null or empty folder brings back the default choice in GetSaveFolder. Names longer than 259
// characters are cut to fit.
void cBspTree::SetSaveFolder(const char* folder)
{
    snprintf(s_saveFolder, sizeof(s_saveFolder), "%s", folder ? folder : "");
}

// Unless set, levels are written into the user's data folder, the first data home, where the
// file manager finds them again; without a user folder, below the working folder.
const char* cBspTree::GetSaveFolder()
{
    // The returned pointer may refer to this static buffer, which a later call writes again;
    // callers that keep the name should copy it, as Save does.
    static char folder[cFileManager::kPathSize + 8];
    if (s_saveFolder[0])
        return s_saveFolder;
    if (g_fileManager && g_fileManager->GetUserFolder()[0])
    {
        snprintf(folder, sizeof(folder), "%s/Data", g_fileManager->GetUserFolder());
        return folder;
    }
    return ".";
}

// Writes the level below the save folder and returns 1 when every byte reached the file. The bytes
// are made in memory before the file is opened, so a failure to make them leaves an existing file
// untouched.
int cBspTree::Save(const char* path, int flags)
{
    GUARD("cBspTree::Save");
    if (!path)
        return 0;
    std::string relative(path);
    // Must come before the check, which recognises components by forward slashes.
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    if (!PathIsSafe(relative))
    {
        LogPrintf(LOG_BSP,
                  "ERROR: level save refused for '%s': only relative names below the save folder\n",
                  path);
        return 0;
    }
    std::vector<uint8_t> bytes;
    if (!SaveToMemory(flags, bytes))
        return 0;
    const std::string root = GetSaveFolder();
    std::string full = root + "/" + relative;
    // Folders on the way are created below the save folder.
    for (size_t slash = full.find('/', root.size() + 1); slash != std::string::npos;
         slash = full.find('/', slash + 1))
    {
        // The search starts behind the save folder, so with "." and "maps/a.bsp" the one folder
        // made is "./maps".
        const std::string folder = full.substr(0, slash);
        // A folder that exists already is fine. After another error the loop stops, and the
        // attempt to open the file reports the failure.
        if (_mkdir(folder.c_str()) != 0 && errno != EEXIST)
            break;
    }
    FILE* f = PathOpen(full.c_str(), "wb");
    if (!f)
    {
        LogPrintf(LOG_BSP, "ERROR: could not open %s for writing\n", full.c_str());
        return 0;
    }
    const bool written = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing may be what finally writes buffered data, so its result counts too. The file is
    // closed whether or not the write succeeded.
    const bool closed = fclose(f) == 0;
    if (!written || !closed)
    {
        LogPrintf(LOG_BSP, "ERROR: could not write %s\n", full.c_str());
        return 0;
    }
    return 1;
    UNGUARD;
}

// Appends the level to out as chunks, each framed by Begin and End. Records are copied, their
// lengths divided by m_worldScale and their run-time fields reset, then written. The info chunk is
// written whatever the flags say; the flags choose world, entities and map.
int cBspTree::SaveToMemory(int flags, std::vector<uint8_t>& out) const
{
    GUARD("cBspTree::SaveToMemory");
    const float s = m_worldScale;
    cBspChunkWriter w(out);
    w.Begin(CHUNK_INFO);
    w.Record(m_info);
    w.End();
    if (flags & BSP_SAVE_WORLD)
    {
        if (m_sky)
        {
            w.Begin(CHUNK_SKY);
            for (int f = 0; f < 6; ++f)
            {
                // The cells lie inside the face, so this copy can be changed without touching the
                // sky being drawn.
                tBspSkyFace face = m_sky[f];
                face.m_shader = -1;
                for (tBspSkyCell& cell : face.m_cells)
                    cell.m_frame = -1;
                w.Record(face);
            }
            w.End();
        }

        w.Begin(CHUNK_ORIGIN);
        w.Record(Unscaled(m_origin, s));
        w.End();

        // Shared by the pieces and the zone portals. It writes m_flags as 1, whatever the tree
        // holds.
        auto zonePortal = [&](const tBspZonePortal& src)
        {
            tBspZonePortal p = src;
            p.m_flags = 1;
            p.m_frame = -1;
            for (cVector3& c : p.m_corners)
                c = Unscaled(c, s);
            p.m_bounds = Unscaled(p.m_bounds, s);
            w.Record(p);
        };
        w.Begin(CHUNK_ZONES);
        w.Int(m_zoneCount);
        for (int i = 0; i < m_zoneCount; ++i)
        {
            tBspZone z = m_zones[i];
            // A list position means something only in memory. The lists themselves follow the
            // records in zone order, and m_portalCount tells their lengths.
            z.m_portalList = 0;
            z.m_frame = -1;
            z.m_bounds = Unscaled(z.m_bounds, s);
            w.Record(z);
        }
        for (int i = 0; i < m_zoneCount; ++i)
            w.Put(GetZonePortalList(i), (size_t)m_zones[i].m_portalCount * 4);
        w.Int(m_pieceCount);
        for (int i = 0; i < m_pieceCount; ++i)
            zonePortal(m_pieces[i]);
        w.Int(m_zonePortalCount);
        for (int i = 0; i < m_zonePortalCount; ++i)
            zonePortal(m_zonePortals[i]);
        w.End();

        w.Begin(CHUNK_PLANES);
        w.Int(m_planeCount);
        for (int i = 0; i < m_planeCount; ++i)
        {
            tBspPlane p = m_planes[i];
            // The normal has no length unit and is written as it is.
            p.m_dist /= s;
            w.Record(p);
        }
        w.End();

        w.Begin(CHUNK_NODES);
        w.Int(m_nodeCount);
        for (int i = 0; i < m_nodeCount; ++i)
        {
            tBspNode n = m_nodes[i];
            n.m_bounds = Unscaled(n.m_bounds, s);
            w.Record(n);
        }
        w.End();

        w.Begin(CHUNK_LEAFS);
        w.Int(m_leafCount);
        for (int i = 0; i < m_leafCount; ++i)
        {
            tBspLeaf l = m_leaves[i];
            // Portal list, frame, entity links and vis row are states of the running level, so
            // neutral values go out in their place.
            l.m_portalList = 0;
            l.m_frame = -1;
            l.m_linkHead[0] = l.m_linkHead[1] = -1;
            l.m_visRow = 0;
            l.m_bounds = Unscaled(l.m_bounds, s);
            w.Record(l);
        }
        for (int i = 0; i < m_leafCount; ++i)
            w.Put(GetLeafPortals(i), (size_t)m_leaves[i].m_portalCount * 4);
        w.End();

        w.Begin(CHUNK_SURFS);
        w.Int(m_surfaceCount);
        for (int i = 0; i < m_surfaceCount; ++i)
        {
            tBspSurface f = m_surfaces[i];
            f.m_firstVertex = 0;
            f.m_firstIndex = 0;
            f.m_currentVariant = 0;
            f.m_wantedVariant = 0;
            f.m_drawPosition = -1;
            std::memset(f.m_dynamicColour, 0, sizeof(f.m_dynamicColour));
            f.m_bounds = Unscaled(f.m_bounds, s);
            f.m_decalHead = -1;
            f.m_frame = -1;
            f.m_litEntry[0] = f.m_litEntry[1] = -1;
            // ShaderPass and the drawing change m_flags, so the flags kept from the file are
            // written, or 0 when none were kept.
            f.m_flags = m_surfaceFileFlags ? m_surfaceFileFlags[i] : 0;
            w.Record(f);
        }
        // A surface's vertices are followed directly by its 2-byte indices, before the next
        // surface begins.
        for (int i = 0; i < m_surfaceCount; ++i)
        {
            const tBspVertex* v = GetSurfaceVertices(i);
            for (int k = 0; k < m_surfaces[i].m_vertexCount; ++k)
            {
                tBspVertex vertex = v[k];
                vertex.m_pos = Unscaled(vertex.m_pos, s);
                w.Record(vertex);
            }
            w.Put(GetSurfaceIndices(i), (size_t)m_surfaces[i].m_indexCount * 2);
        }
        w.End();

        if (m_brushCount > 0)
        {
            w.Begin(CHUNK_BRUSHES);
            w.Int(m_brushCount);
            for (int i = 0; i < m_brushCount; ++i)
            {
                tBspBrush b = m_brushes[i];
                // ShaderPass works out several brush flags anew, so the file's own are preferred
                // when they were kept.
                b.m_flags = m_brushFileFlags ? m_brushFileFlags[i] : b.m_flags;
                b.m_frame = -1;
                b.m_bounds = Unscaled(b.m_bounds, s);
                w.Record(b);
            }
            w.Int(m_brushSideCount);
            for (int i = 0; i < m_brushSideCount; ++i)
            {
                tBspBrushSide side = m_brushSides[i];
                // Scale multiplied these axes by the inverse, so multiplying by s brings them
                // back.
                ScaleVector(side.m_axisS, s);
                ScaleVector(side.m_axisT, s);
                w.Record(side);
            }
            w.Int(m_brushGroupCount);
            for (int i = 0; i < m_brushGroupCount; ++i)
            {
                // Written without the load widening: the bounds as the file held them.
                tBspBrushGroup g = m_brushGroups[i];
                g.m_frame = -1;
                // Without the kept bounds the steps are undone in reverse, scale first and then
                // the 0.1 margin. At scale 2 a stored minimum of 19.8 becomes 9.9 and then 10.
                if (m_groupFileBounds)
                    g.m_bounds = m_groupFileBounds[i];
                else
                {
                    g.m_bounds = Unscaled(g.m_bounds, s);
                    g.m_bounds.m_min.Set(g.m_bounds.m_min.x + 0.1f, g.m_bounds.m_min.y + 0.1f,
                                         g.m_bounds.m_min.z + 0.1f);
                    g.m_bounds.m_max.Set(g.m_bounds.m_max.x - 0.1f, g.m_bounds.m_max.y - 0.1f,
                                         g.m_bounds.m_max.z - 0.1f);
                }
                w.Record(g);
            }
            w.End();
        }

        if (m_modelCount > 0)
        {
            w.Begin(CHUNK_MODELS);
            w.Int(m_modelCount);
            for (int i = 0; i < m_modelCount; ++i)
            {
                tBspModel m = m_models[i];
                // Start positions in the shared arrays are written as 0; the brushes, sides,
                // points, shaders and meshes follow in array order.
                m.m_firstBrush = m.m_firstShader = m.m_firstMesh = 0;
                m.m_position = Unscaled(m.m_position, s);
                for (cVector3& p : m.m_positions)
                    p = Unscaled(p, s);
                m.m_bounds = Unscaled(m.m_bounds, s);
                w.Record(m);
            }
            for (int i = 0; i < m_modelBrushCount; ++i)
            {
                tBspModelBrush b = m_modelBrushes[i];
                b.m_firstSide = 0;
                b.m_centre = Unscaled(b.m_centre, s);
                b.m_extents = Unscaled(b.m_extents, s);
                b.m_bounds = Unscaled(b.m_bounds, s);
                w.Record(b);
            }
            for (int i = 0; i < m_modelSideCount; ++i)
            {
                tBspModelSide side = m_modelSides[i];
                side.m_plane.m_dist /= s;
                side.m_firstPoint = side.m_firstNormal = 0;
                ScaleVector(side.m_axisS, s);
                ScaleVector(side.m_axisT, s);
                side.m_firstDecal = -1;
                w.Record(side);
            }
            for (int i = 0; i < m_modelPointCount; ++i)
                w.Record(Unscaled(m_modelPoints[i], s));
            // There are as many normals as points. They are directions, so they go out in one
            // block without unscaling.
            w.Put(m_modelNormals, (size_t)m_modelPointCount * sizeof(cVector3));
            for (int i = 0; i < m_modelShaderCount; ++i)
            {
                tBspShader shader = m_modelShaders[i];
                shader.m_index = -1;
                w.Record(shader);
            }
            for (int i = 0; i < m_modelMeshCount; ++i)
            {
                tBspModelMesh mesh = m_modelMeshes[i];
                mesh.m_shader = -1;
                mesh.m_firstVertex = mesh.m_firstIndex = 0;
                w.Record(mesh);
            }
            // Vertices and indices are written mesh by mesh, reached through the mesh's own start
            // positions rather than in array order.
            for (int i = 0; i < m_modelMeshCount; ++i)
            {
                const tBspModelMesh& mesh = m_modelMeshes[i];
                for (int k = 0; k < mesh.m_vertexCount; ++k)
                {
                    tBspMeshVertex v = m_meshVertices[mesh.m_firstVertex + k];
                    v.m_pos = Unscaled(v.m_pos, s);
                    w.Record(v);
                }
                w.Put(m_meshIndices + mesh.m_firstIndex, (size_t)mesh.m_indexCount * 2);
            }
            w.End();
        }

        w.Begin(CHUNK_PORTALS);
        w.Int(m_portalCount);
        for (int i = 0; i < m_portalCount; ++i)
        {
            tBspPortal p = m_portals[i];
            p.m_firstPoint = 0;
            p.m_bounds = Unscaled(p.m_bounds, s);
            w.Record(p);
        }
        for (int i = 0; i < m_portalPointCount; ++i)
            w.Record(Unscaled(m_portalPoints[i], s));
        w.End();

        w.Begin(CHUNK_SHADERS);
        w.Int(m_shaderCount);
        for (int i = 0; i < m_shaderCount; ++i)
        {
            tBspShader shader = m_shaders[i];
            shader.m_index = -1;
            w.Record(shader);
        }
        w.End();

        // The row of the first leaf tells whether the level has vis data; a negative one leaves
        // the chunk out.
        if (m_leafCount > 0 && m_leaves[0].m_visRow >= 0)
        {
            w.Begin(CHUNK_VIS);
            w.Put(m_vis, (size_t)m_visSize);
            w.End();
        }

        w.Begin(CHUNK_LIGHT);
        // The six header values are written even for a level without light maps, because the
        // static lights after them belong to the same chunk.
        w.Int(m_lightMapCount);
        w.Int(m_pageCount);
        w.Int(m_pageWidth);
        w.Int(m_pageHeight);
        w.Int(m_lightKept);
        // Scale treats the texel size as a length, so it is divided back like the positions.
        w.Float(m_texelSize / s);
        if (m_lightMapCount != 0)
        {
            for (int i = 0; i < m_lightMapCount; ++i)
            {
                tLightMapRecord r = m_lightMaps[i];
                r.m_origin = Unscaled(r.m_origin, s);
                ScaleVector(r.m_axisS, s);
                ScaleVector(r.m_axisT, s);
                w.Record(r);
            }
            // Four bytes per texel, multiplied as size_t to leave room for large levels: two pages
            // of 256 by 256 take 524288 bytes.
            w.Put(m_pages, (size_t)m_pageWidth * m_pageHeight * m_pageCount * 4);
        }
        w.Int(m_staticLightSize);
        w.Put(m_staticLights, (size_t)m_staticLightSize);
        w.End();

        // The chunk is left out when there is neither a zone nor a source; with just one kind, the
        // other is written with count 0.
        if (m_soundZoneCount > 0 || m_soundSourceCount > 0)
        {
            w.Begin(CHUNK_EAX);
            w.Int(kBspEaxMarker);
            w.Int(m_soundZoneCount);
            w.Put(m_soundZones, (size_t)m_soundZoneCount * sizeof(tBspSoundZone));
            w.Int(m_soundSourceCount);
            w.Put(m_soundSources, (size_t)m_soundSourceCount * sizeof(tBspSoundSource));
            w.End();
        }

        // The rain and the map are written as they were read (in map units), and only while
        // the tree holds them: a chunk that failed to load is not passed on.
        for (int kind : {CHUNK_PATH, CHUNK_PATHEXTRA, CHUNK_RAIN})
            if (m_rawChunk[kind] && (kind != CHUNK_RAIN || m_rain))
            {
                w.Begin(kind);
                w.Put(m_rawChunk[kind], (size_t)m_rawChunkSize[kind]);
                w.End();
            }

        w.Begin(CHUNK_EXTRA);
        // One 4-byte entry per brush, so the length follows from the brush count and is not
        // written.
        w.Put(m_brushPortals, (size_t)m_brushCount * 4);
        w.End();
    }
    // Entities and map are separate from the world flag, so a save can hold them without the
    // geometry.
    if ((flags & BSP_SAVE_ENTITIES) && m_entityText)
    {
        w.Begin(CHUNK_ENTITIES);
        w.Int(m_entityTextSize);
        w.Put(m_entityText, (size_t)m_entityTextSize);
        w.End();
    }
    // Needs both the bytes as read and the map made from them; a map that did not load is not
    // written.
    if ((flags & BSP_SAVE_MAP) && m_rawChunk[CHUNK_MAP] && m_levelMap)
    {
        w.Begin(CHUNK_MAP);
        w.Put(m_rawChunk[CHUNK_MAP], (size_t)m_rawChunkSize[CHUNK_MAP]);
        w.End();
    }
    return 1;
    UNGUARD;
}
