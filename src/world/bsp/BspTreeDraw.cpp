// cBspTree: handing the marked frame to the renderer. The sky cells, the visible surfaces batched
// by shader and light-map page in draw order, their decals, the entities in their three queues,
// the shadows, the translucent surfaces and the rain; and the debug drawings of the draw mode
// (wire frames, leaf and zone colours, leaf depth, normals).

#include "foundation/console/ConsoleEntries.h"
#include "foundation/debug/Guard.h"
#include "render/Camera.h"
#include "render/Render.h"
#include "world/bsp/BspEntityLink.h"
#include "world/bsp/BspServices.h"
#include "world/bsp/BspTree.h"
#include "world/decal/DecalManager.h"
#include "world/Rain.h"
#include "world/light/LightEngine.h"

#include <cstring>

// Draws whatever carries the current frame's marks: surfaces through a bit set indexed by
// draw-order position, entities through three queues, leaves and portals through the number in
// m_frameCounter. Flush is the centre. It reads m_drawMode and runs the textured frame, the wire
// frame, the normals or one of the filled colourings. FlushSurfaces also gathers the decals of
// what it draws, so DrawDecals has to follow it before the list is restarted. DrawFromLeaf is a
// separate path that marks and draws in one go, without Flush. The console command sets the mode
// that these paths read.
void (*g_bspDrawRain)(cBspTree* tree) = DrawBspRain;

// The level's surfaces go to the renderer as its SHADER_BSP batches.
static_assert(sizeof(tBspVertex) == kBspVertexBytes, "tBspVertex is the renderer's level vertex");

namespace
{
constexpr uint32_t kOpaque = 0xff000000u;
constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kRed = 0xffff0000u;
constexpr uint32_t kGreen = 0xff00ff00u;
constexpr uint32_t kMagenta = 0xffff00ffu;
constexpr uint32_t kOrange = 0xffff7f00u;
constexpr uint32_t kCyan = 0xff00ffffu;
constexpr uint32_t kYellow = 0xffffff00u;

// Folds a zone or leaf number into the 25 debug colours: 27 gives entry 2, and -3 gives entry 3.
uint32_t Palette(int index)
{
    // In C++ the remainder of a negative number is negative or zero, so without this -3 would
    // index in front of the table.
    if (index < 0)
        index = -index;
    return g_bspDebugPalette[index % 25] | kOpaque;
}

void DrawTriangleEdges(const cVector3& a, const cVector3& b, const cVector3& c, uint32_t colour)
{
    render->DrawLine3D(a, b, colour);
    render->DrawLine3D(b, c, colour);
    render->DrawLine3D(c, a, colour);
}
} // namespace

// Follows the surface's chain from m_decalHead through m_next and passes the indices to AddDecal.
// Nothing is drawn here, so the surface batches are not broken up by decal shaders.
void cBspTree::CollectDecals(int surface)
{
    if (!g_decalManager)
        return;
    // Chains belong to the decal manager's ring; a bad link ends the walk.
    int guard = 0;
    // The index is tested before GetDecal uses it. A chain without repeats cannot be longer than
    // the ring, so the step count ends a chain that loops back on itself.
    for (int d = m_surfaces[surface].m_decalHead;
         d >= 0 && d < g_decalManager->m_capacity && guard < g_decalManager->m_capacity;
         d = g_decalManager->GetDecal(d).m_next, ++guard)
        AddDecal(d);
}

// Draws the gathered list but does not empty it. Flush sets m_decalCount to 0 before it gathers
// the next group, or the same decals would be drawn twice.
void cBspTree::DrawDecals()
{
    // Counts what was gathered, including entries that the loop below passes over.
    m_drawCounters[BSP_DRAW_DECALS] += m_decalCount;
    if (!g_decalManager)
        return;
    for (int i = 0; i < m_decalCount; ++i)
    {
        const tDecal& decal = g_decalManager->GetDecal(m_decals[i]);
        if (decal.m_shader < 0 || decal.m_vertexCount <= 0 || !decal.m_vertices)
            continue;
        render->SetShader(decal.m_shader);
        render->PushDynamicElements(decal.m_vertices, decal.m_vertexCount, decal.m_indices,
                                    decal.m_indexCount, (int)sizeof(tDecalVertex), 0);
    }
}

// Draws the queue in the order it finds; any sorting has to be done before the call, as Flush does
// for queue 1.
void cBspTree::QueueEntities(int queue)
{
    cSort<cObjEntity*, 1024>& q = m_drawQueues[queue];
    for (int i = 0; i < q.Count(); ++i)
    {
        cObjEntity* entity = q.Get(i)->m_payload;
        if (rDrawBSPBound)
            render->DrawBox(EntBound(entity), EntLinkColour(entity));
        entity->Draw();
    }
}

// Draws the visible surfaces at draw-order positions from first up to, but not including, end. A
// bit stands for a position in m_drawOrder, not for a surface number, so walking the bits upwards
// keeps the shader grouping that ShaderPass laid down.
void cBspTree::FlushSurfaces(int first, int end)
{
    GUARD("cBspTree::FlushSurfaces");
    if (!render || !m_visibleSurfaceBits || !m_drawOrder)
        return;
    if (first < 0)
        first = 0;
    if (end > m_drawOrderCount)
        end = m_drawOrderCount;
    if (first >= end)
        return;
    // Positions 40 to 70 touch words 1 and 2: the mask for word 1 drops its low 8 bits, the one
    // for word 2 keeps its low 6, which are positions 64 to 69.
    const int firstWord = first >> 5, lastWord = (end - 1) >> 5;
    for (int w = firstWord; w <= lastWord; ++w)
    {
        // The partial first and last words are masked in a copy; the bits themselves stay.
        uint32_t bits = m_visibleSurfaceBits[w];
        if (w == firstWord)
            bits &= ~0u << (first & 31);
        // When end is a multiple of 32 the last word is wanted whole. With end 64 the mask would
        // come out as 0 and lose positions 32 to 63, hence the extra test.
        if (w == lastWord && (end & 31))
            bits &= ~(~0u << (end & 31));
        while (bits)
        {
            // The lowest set bit comes first: bit 3 of word 2 is position 67.
            const int position = (w << 5) + __builtin_ctz(bits);
            // Clears the bit just taken. It has to happen before the continue below, or a surface
            // without a loaded shader would hold the loop forever.
            bits &= bits - 1;
            const int s = m_drawOrder[position];
            tBspSurface& surface = m_surfaces[s];
            // The surface names an entry of the level's shader table; m_index is the renderer's
            // slot for it, negative when there is none.
            const int shader = m_shaders[surface.m_shader].m_index;
            if (shader < 0)
                continue;
            if (surface.m_firstLightMap < 0)
                render->SetShader(shader);
            else
            {
                // Added in 64 bits, so that large values cannot overflow before the range test.
                const int64_t current = (int64_t)surface.m_firstLightMap + surface.m_currentVariant;
                const int64_t wanted = (int64_t)surface.m_firstLightMap + surface.m_wantedVariant;
                // Both records must lie in the table, because both offsets are read. Otherwise the
                // surface keeps its present variant.
                if (surface.m_currentVariant != surface.m_wantedVariant && wanted >= 0 &&
                    wanted < m_lightMapCount && current >= 0 && current < m_lightMapCount)
                {
                    // A variant switch moves the light-map coordinates once, when next drawn.
                    const float du = m_lightMaps[wanted].m_offsetU - m_lightMaps[current].m_offsetU;
                    const float dv = m_lightMaps[wanted].m_offsetV - m_lightMaps[current].m_offsetV;
                    // The vertices hold coordinates that already include the current variant's
                    // offset, so the difference is added: going from offset 0.25 to 0.5 moves u by
                    // 0.25.
                    tBspVertex* v = m_surfaceVertices + surface.m_firstVertex;
                    for (int k = 0; k < surface.m_vertexCount; ++k)
                    {
                        v[k].m_lightUV[0] += du;
                        v[k].m_lightUV[1] += dv;
                    }
                    // Must go with the shift above. If the variant were left as it was, the next
                    // draw would add the same difference again.
                    surface.m_currentVariant = surface.m_wantedVariant;
                }
                // Worked out after the switch, so that the page belongs to the coordinates the
                // vertices now have.
                const int64_t record = (int64_t)surface.m_firstLightMap + surface.m_currentVariant;
                int texture = -1;
                if (record >= 0 && record < m_lightMapCount && m_pageTextures)
                    texture = m_pageTextures[m_lightMaps[record].m_page];
                render->SetShader(shader, texture);
            }
            render->PushDynamicElements(GetSurfaceVertices(s), surface.m_vertexCount,
                                        GetSurfaceIndices(s), surface.m_indexCount,
                                        (int)sizeof(tBspVertex), 0);
            if (surface.m_decalHead != -1)
            {
                CollectDecals(s);
                // The flag is cleared only where the decals really get their new light; a surface
                // without decals, or a frame without a decal manager, leaves it set.
                if ((surface.m_flags & BSP_SURF_LIGHTING_CHANGED) && g_decalManager)
                {
                    g_decalManager->UpdateLightOnSrf(s);
                    surface.m_flags &= ~BSP_SURF_LIGHTING_CHANGED;
                }
            }
            ++m_drawCounters[BSP_DRAW_SURFACES];
        }
    }
    UNGUARD;
}

// Draws the listed cells with the camera moved to the origin, so the sky turns with the view but
// does not come nearer as the eye moves.
void cBspTree::DrawSky()
{
    GUARD("cBspTree::DrawSky");
    if (!render || !m_sky)
        return;
    // A copy is changed and handed back through SetCamera; the eye is kept to restore the position
    // afterwards.
    cCamera camera = render->m_camera;
    const cVector3 eye = camera.m_vPos;
    camera.SetPosition(cVector3(0.0f, 0.0f, 0.0f));
    render->SetCamera(&camera);
    for (int f = 0; f < 6; ++f)
    {
        if (m_skyCellCounts[f] == 0 || m_sky[f].m_shader < 0)
            continue;
        render->SetShader(m_sky[f].m_shader);
        for (int k = 0; k < m_skyCellCounts[f]; ++k)
        {
            const tBspSkyCell& cell = m_sky[f].m_cells[m_skyCellLists[f][k]];
            render->PushDynamicElements(cell.m_corners, 4, cell.m_indices, 6,
                                        (int)sizeof(tBspVertex), 0);
        }
    }
    // The level is drawn next and needs the real eye position.
    camera.SetPosition(eye);
    render->SetCamera(&camera);
    UNGUARD;
}

// Takes the indices in threes, counted from the surface's own first vertex. The k + 2 test leaves
// out an incomplete last triple: 7 indices give two triangles.
void cBspTree::DrawSurfaceEdges(int s, uint32_t colour)
{
    const tBspVertex* v = GetSurfaceVertices(s);
    const uint16_t* idx = GetSurfaceIndices(s);
    for (int k = 0; k + 2 < m_surfaces[s].m_indexCount; k += 3)
        DrawTriangleEdges(v[idx[k]].m_pos, v[idx[k + 1]].m_pos, v[idx[k + 2]].m_pos, colour);
}

void cBspTree::DrawSurfaceFilled(int s, uint32_t colour)
{
    const tBspVertex* v = GetSurfaceVertices(s);
    const uint16_t* idx = GetSurfaceIndices(s);
    for (int k = 0; k + 2 < m_surfaces[s].m_indexCount; k += 3)
        render->DrawTriangle3D(v[idx[k]].m_pos, v[idx[k + 1]].m_pos, v[idx[k + 2]].m_pos, colour);
}

// Draws the marked frame according to m_drawMode. The values 1, 0x10 and 0x40 are tested as bits
// and can be combined, so 0x11 lays the wire frame over the textured level; 4, 8 and 32 count only
// when they are the whole mode.
void cBspTree::Flush()
{
    GUARD("cBspTree::Flush");
    m_decalCount = 0;
    if (!render || m_nodeCount == 0)
        return;
    // Leaves, surfaces, brush groups and zone portals belong to this frame when their m_frame
    // equals this number.
    const int32_t frame = (int32_t)m_frameCounter;
    // Runs ahead of the drawing and in every mode, although DrawShadow is called in the textured
    // mode alone.
    for (int i = 0; i < m_visibleEntityCount; ++i)
        if (EntProperties(m_visibleEntities[i]) & 0x40)
            m_visibleEntities[i]->PrecacheShadow();

    const int mode = m_drawMode;
    if (mode & 1)
    {
        if (m_sky && g_detailedSky && m_skyCellTotal > 0)
            DrawSky();
        // The sky surfaces fill the first m_skyEnd positions. With the detailed sky the cells take
        // their place and drawing starts behind them; otherwise they are drawn like the rest.
        FlushSurfaces(g_detailedSky ? m_skyEnd : 0, m_opaqueEnd);
        DrawDecals();
        QueueEntities(0);
        if (m_sunEntity)
            m_sunEntity->Draw();
        // Closes the solid part before the shadows, and the shadows in turn come before the
        // translucent surfaces, which blend over what is already there.
        render->Flush();
        for (int i = 0; i < m_visibleEntityCount; ++i)
            if (EntProperties(m_visibleEntities[i]) & 0x40)
                m_visibleEntities[i]->DrawShadow();
        // Restarts the list, so that the decals of the solid surfaces are not drawn a second time
        // with those of the translucent ones.
        m_decalCount = 0;
        FlushSurfaces(m_opaqueEnd, m_drawOrderCount);
        DrawDecals();
        render->Flush();
        // Sort takes the last index, not a count. Of the three queues this is the one sorted here,
        // just before it is drawn.
        m_drawQueues[1].Sort(0, m_drawQueues[1].Count() - 1);
        QueueEntities(1);
        QueueEntities(2);
        if (g_bspDrawRain && g_drawRain)
            g_bspDrawRain(this);
    }

    if (mode & 0x10)
    {
        if (m_sky && g_detailedSky && m_skyCellTotal > 0)
        {
            // The same camera move as in DrawSky, needed for the lines to match the cells. The
            // shader is not asked for, so faces without one show up too.
            cCamera camera = render->m_camera;
            const cVector3 eye = camera.m_vPos;
            camera.SetPosition(cVector3(0.0f, 0.0f, 0.0f));
            render->SetCamera(&camera);
            for (int f = 0; f < 6; ++f)
                for (int k = 0; k < m_skyCellCounts[f]; ++k)
                {
                    const tBspSkyCell& cell = m_sky[f].m_cells[m_skyCellLists[f][k]];
                    // Six indices make two triangles, and the mask keeps an index within the four
                    // corners: 5 would read corner 1.
                    for (int t = 0; t < 6; t += 3)
                        DrawTriangleEdges(cell.m_corners[cell.m_indices[t] & 3].m_pos,
                                          cell.m_corners[cell.m_indices[t + 1] & 3].m_pos,
                                          cell.m_corners[cell.m_indices[t + 2] & 3].m_pos, kWhite);
                }
            camera.SetPosition(eye);
            render->SetCamera(&camera);
        }
        // In a combined mode the textured part has left its translucent decals in the list.
        m_decalCount = 0;
        for (int l = 0; l < m_leafCount; ++l)
        {
            const tBspLeaf& leaf = m_leaves[l];
            if (leaf.m_frame != frame)
                continue;
            for (int s = leaf.m_firstSurface; s < leaf.m_firstSurface + leaf.m_surfaceCount; ++s)
            {
                if (m_surfaces[s].m_frame != frame)
                    continue;
                CollectDecals(s);
                ++m_drawCounters[BSP_DRAW_SURFACES];
                DrawSurfaceEdges(s, Palette(leaf.m_zone));
            }
        }
        if (rDrawBSPBound)
            for (int i = 0; i < m_visibleEntityCount; ++i)
                render->DrawBox(EntBound(m_visibleEntities[i]), EntLinkColour(m_visibleEntities[i]));
        // Reaches surfaces through the brush sides. Brushes with BSP_BRUSH_CONTENT_8 show whether
        // marked or not; the others need the mark of this frame.
        for (int b = 0; b < m_brushCount; ++b)
        {
            const tBspBrush& brush = m_brushes[b];
            for (int k = brush.m_firstSide; k < brush.m_firstSide + brush.m_sideCount; ++k)
            {
                const int s = m_brushSides[k].m_surface;
                if (s < 0)
                    continue;
                if (brush.m_flags & BSP_BRUSH_CONTENT_8)
                    DrawSurfaceEdges(s, kMagenta);
                else if (m_surfaces[s].m_frame == frame)
                {
                    CollectDecals(s);
                    ++m_drawCounters[BSP_DRAW_SURFACES];
                    DrawSurfaceEdges(s, (brush.m_flags & BSP_BRUSH_SINGLE_POLYGON) ? kGreen : kRed);
                }
            }
        }
        // The group boxes need bit 0x80 on top of the wire bit: 0x90 shows them, 0x80 alone does
        // not.
        if (mode & 0x80)
            for (int g = 0; g < m_brushGroupCount; ++g)
                if (m_brushGroups[g].m_frame == frame)
                    render->DrawBox(m_brushGroups[g].m_bounds, kOrange);
        m_drawCounters[BSP_DRAW_DECALS] += m_decalCount;
        if (g_decalManager)
            for (int i = 0; i < m_decalCount; ++i)
            {
                const tDecal& decal = g_decalManager->GetDecal(m_decals[i]);
                for (int k = 0; k + 2 < decal.m_indexCount; k += 3)
                {
                    const int a = decal.m_indices[k], b = decal.m_indices[k + 1],
                              c = decal.m_indices[k + 2];
                    // A triangle naming a vertex beyond the decal's count is left out instead of
                    // being read past the array.
                    if (a < decal.m_vertexCount && b < decal.m_vertexCount && c < decal.m_vertexCount)
                        DrawTriangleEdges(decal.m_vertices[a].m_pos, decal.m_vertices[b].m_pos,
                                          decal.m_vertices[c].m_pos, kCyan);
                }
            }
        // The mask closes the four-sided outline: after corner 3 comes corner 0.
        for (int p = 0; p < m_zonePortalCount; ++p)
            if (m_zonePortals[p].m_frame == frame)
                for (int i = 0; i < 4; ++i)
                    render->DrawLine3D(m_zonePortals[p].m_corners[i],
                                       m_zonePortals[p].m_corners[(i + 1) & 3], kYellow);
    }

    if (mode & 0x40)
        for (int s = 0; s < m_surfaceCount; ++s)
        {
            if (m_surfaces[s].m_frame != frame)
                continue;
            const tBspVertex* v = GetSurfaceVertices(s);
            for (int k = 0; k < m_surfaces[s].m_vertexCount; ++k)
                render->DrawLine3D(v[k].m_pos, VectorAdd(v[k].m_pos, VectorScale(v[k].m_normal, 0.5f)),
                                   kYellow);
        }

    if (mode == 4 || mode == 8 || mode == 32)
    {
        // Zero when the leaves all lie equally deep. The plain grey is then used and the division
        // below is not reached.
        const int spread = m_leafDepthMax - m_leafDepthMin;
        for (int l = 0; l < m_leafCount; ++l)
        {
            const tBspLeaf& leaf = m_leaves[l];
            if (mode == 8 && leaf.m_frame != frame)
                continue;
            uint32_t grey = kOpaque | 0x808080u;
            if (mode == 32 && spread > 0 && m_leafDepths)
            {
                // Multiplies first, because whole-number division would otherwise give 0 for
                // nearly every leaf. With depths from 2 to 12, a leaf at 7 gets 5 * 255 / 10 =
                // 127.
                const uint32_t g = (uint32_t)((m_leafDepths[l] - m_leafDepthMin) * 255 / spread);
                grey = kOpaque | g << 16 | g << 8 | g;
            }
            for (int s = leaf.m_firstSurface; s < leaf.m_firstSurface + leaf.m_surfaceCount; ++s)
            {
                if (m_surfaces[s].m_frame != frame)
                    continue;
                if (mode == 4)
                {
                    ++m_drawCounters[BSP_DRAW_SURFACES];
                    // The stored colours come from Shade, which leaves the top byte 0, so the
                    // alpha is added here. Palette stands in when there is no table.
                    DrawSurfaceFilled(s, m_leafColours ? m_leafColours[s] | kOpaque : Palette(l));
                }
                else if (mode == 8)
                    DrawSurfaceFilled(s, m_zoneColours ? m_zoneColours[s] | kOpaque : Palette(leaf.m_zone));
                else
                    DrawSurfaceFilled(s, grey);
            }
        }
        // Leaf portals have no frame test here, so the whole level's are drawn, unlike the zone
        // portals of mode 8.
        if (mode == 4)
            for (int p = 0; p < m_portalCount; ++p)
            {
                const cVector3* points = GetPortalPoints(p);
                const int n = m_portals[p].m_pointCount;
                for (int k = 0; k < n; ++k)
                    render->DrawLine3D(points[k], points[(k + 1) % n], kYellow);
            }
        if (mode == 8)
            for (int p = 0; p < m_zonePortalCount; ++p)
                if (m_zonePortals[p].m_frame == frame)
                    for (int i = 0; i < 4; ++i)
                        render->DrawLine3D(m_zonePortals[p].m_corners[i],
                                           m_zonePortals[p].m_corners[(i + 1) & 3], kYellow);
    }
    UNGUARD;
}

void cBspTree::DrawNode(int)
{
    GUARD("cBspTree::DrawNode");
    // TakeView is asked before the counter moves, so a refused view leaves the frame number
    // unchanged.
    if (m_nodeCount == 0 || !TakeView())
        return;
    BeginMarking();
    ++m_frameCounter;
    // The node walk marks nothing: the frame draws what earlier passes left marked.
    UpdateLightmap();
    Flush();
    UNGUARD;
}

// Marks and draws what the vis row of one leaf lists, in leaf order rather than draw order. No
// view is taken, so nothing is culled by direction, and decals and entities are not drawn. Without
// a renderer the marks are still set.
void cBspTree::DrawFromLeaf(int leafIndex)
{
    GUARD("cBspTree::DrawFromLeaf");
    if (leafIndex < 0 || leafIndex >= m_leafCount)
        return;
    ++m_frameCounter;
    const int32_t frame = (int32_t)m_frameCounter;
    const uint8_t* row = GetVisRow(leafIndex);
    for (int l = 0; l < m_leafCount; ++l)
    {
        // One bit per leaf, lowest first: leaf 10 is bit 2 of byte 1. Without a row every leaf
        // counts as visible.
        if (row && !((row[l >> 3] >> (l & 7)) & 1))
            continue;
        tBspLeaf& leaf = m_leaves[l];
        leaf.m_frame = frame;
        for (int s = leaf.m_firstSurface; s < leaf.m_firstSurface + leaf.m_surfaceCount; ++s)
        {
            m_surfaces[s].m_frame = frame;
            if (!render)
                continue;
            // Compares the whole mode, so combined modes draw nothing here. Surfaces with position
            // -1 have no place in the draw order and are passed over.
            if (m_drawMode == 1 && m_surfaces[s].m_drawPosition != -1)
            {
                const int shader = m_shaders[m_surfaces[s].m_shader].m_index;
                if (shader < 0)
                    continue;
                const tBspSurface& surface = m_surfaces[s];
                // Uses the current variant as it stands; a wanted switch is left for FlushSurfaces
                // to carry out.
                const int64_t record = (int64_t)surface.m_firstLightMap + surface.m_currentVariant;
                int texture = -1;
                if (surface.m_firstLightMap >= 0 && record < m_lightMapCount && m_pageTextures)
                    texture = m_pageTextures[m_lightMaps[record].m_page];
                render->SetShader(shader, texture);
                render->PushDynamicElements(GetSurfaceVertices(s), surface.m_vertexCount,
                                            GetSurfaceIndices(s), surface.m_indexCount,
                                            (int)sizeof(tBspVertex), 0);
            }
            else if (m_drawMode == 4)
                DrawSurfaceFilled(s, Palette(l));
            else if (m_drawMode == 16)
                DrawSurfaceEdges(s, Palette(l));
        }
    }
    UNGUARD;
}

void DrawBspFrame(cBspTree* tree)
{
    GUARD("DrawBspFrame");
    if (!tree)
        return;
    if (rZones)
        tree->DrawZones(1, 1);
    else
        tree->Draw();
    UNGUARD;
}

// Turns the argument, counted from 1, into a mode value and returns the text to show. The two are
// not the same number: argument 3 sets mode 16. A null tree still gets the message, and an
// argument out of range leaves the mode alone.
const char* BspDrawModeCommand(cBspTree* tree, int argument)
{
    static const struct
    {
        int m_mode;
        const char* m_message;
    } modes[4] = {{1, "BSP render mode = _BSPDRAWTEXTURE"},
                  {4, "BSP render mode = _BSPDRAWLEAFS"},
                  {16, "BSP render mode = _BSPDRAWWIRE"},
                  {8, "BSP render mode = _BSPDRAWZONES"}};
    if (argument < 1 || argument > 4)
        return "invalid BSP render mode (valid modes are from 1 to 4)";
    if (tree)
        tree->m_drawMode = modes[argument - 1].m_mode;
    return modes[argument - 1].m_message;
}

namespace
{
// The mode is changed even when there is no console output to print the message on.
void s_DrawBsp(cConsoleEntries* console, int argument)
{
    const char* message = BspDrawModeCommand(g_world, argument);
    if (console && console->GetOutput())
        console->GetOutput()->AddText2Display(0xffffffffu, message);
}
} // namespace

void RegisterBspConsoleEntries(cConsoleEntries& console)
{
    GUARD("RegisterBspConsoleEntries");
    // The console is given the addresses of the globals themselves, which the drawing code reads
    // directly.
    console.AddVariable("rDrawBSPBound", &rDrawBSPBound, CONSOLE_INT);
    console.AddVariable("rZones", &rZones, CONSOLE_INT);
    console.AddVariable("rVis", &rVis, CONSOLE_INT);
    console.AddVariable("rFromServer", &rFromServer, CONSOLE_INT);
    console.AddVariable("rDrawLights", &rDrawLights, CONSOLE_INT);
    console.AddVariable("rUseLights", &rUseLights, CONSOLE_INT);
    console.AddFunctionV2("DrawBsp", s_DrawBsp, &console, CONSOLE_INT, -1);
    UNGUARD;
}
