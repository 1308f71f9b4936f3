// cBspTree: what the camera sees. The zone walk from the camera's leaf through the open zone
// portals, each with the frustum narrowed to the portal's edges; the frustum-only marking of
// Draw; the sky cells seen through visible sky surfaces. Nothing is drawn here: the walk leaves
// frame marks and lists that the drawing, the lights and the shadows read in the same frame.

#include "foundation/debug/Guard.h"
#include "render/Camera.h"
#include "render/Render.h"
#include "world/bsp/BspEntityLink.h"
#include "world/bsp/BspServices.h"
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int rZones = 1;
int rVis = 1;
int rDrawBSPBound = 0;
int rFromServer = 0;
int g_bspServerRuns = 0;
int g_detailedSky = 1;
int g_drawRain = 1;

namespace
{
// The plane mask bit of frustum plane i (near, far, left, right, bottom, top).
constexpr int kPlaneBit[6] = {16, 32, 1, 2, 8, 4};
constexpr int kAllPlanes = 63;
// Zones deeper than this along one path are not walked: the recursion stays bounded whatever
// the level's zone graph.
constexpr int kMaxZoneDepth = 4096;

// Nearest (tested for wholly outside) and farthest (wholly inside) corners by sign bits, as
// indices into minimum x, y, z, maximum x, y, z.
constexpr int kNear[8][3] = {{0, 1, 2}, {3, 1, 2}, {0, 4, 2}, {3, 4, 2},
                             {0, 1, 5}, {3, 1, 5}, {0, 4, 5}, {3, 4, 5}};
constexpr int kFar[8][3] = {{3, 4, 5}, {0, 4, 5}, {3, 1, 5}, {0, 1, 5},
                            {3, 4, 2}, {0, 4, 2}, {3, 1, 2}, {0, 1, 2}};

inline bool VisBit(const uint8_t* row, int leaf)
{
    return (row[leaf >> 3] >> (leaf & 7)) & 1;
}

inline bool OutsideAny(const float* box, const tBspPlane* planes, int mask)
{
    for (int i = 0; i < 6; ++i)
        if ((mask & kPlaneBit[i]) && BoxOutsidePlane(box, &planes[i]))
            return true;
    return false;
}

inline int Narrow(const float* box, const tBspPlane* planes, int mask)
{
    for (int i = 0; i < 6; ++i)
        if ((mask & kPlaneBit[i]) && BoxInsidePlane(box, &planes[i]))
            mask &= ~kPlaneBit[i];
    return mask;
}

inline float PlaneDistance(const tBspPlane& p, const cVector3& v)
{
    return DotProduct(p.m_normal, v) - p.m_dist;
}

// Within this much of a portal's plane (relative to the size of the coordinates, a hundred
// float steps) the eye counts as on it: the planes through the eye and the portal's edges then
// lie too close to the portal plane for their orientation to be trusted.
constexpr float kOnPlane = 1e-5f;

bool EyeOnPlane(float distance, const tBspPlane& plane, const cVector3& eye)
{
    const float scale = 1.0f + std::max({std::fabs(plane.m_dist), std::fabs(eye.x),
                                         std::fabs(eye.y), std::fabs(eye.z)});
    return std::fabs(distance) <= kOnPlane * scale;
}

// Whether an eye on a portal's plane lies inside its quad, edges included (with a margin for
// rounding): only then can rays from it pass through the portal at any angle worth drawing.
bool EyeInsideQuad(const tBspZonePortal& portal, const cVector3& normal, const cVector3& eye)
{
    float w[4], total = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        const cVector3 a = VectorSubtract(portal.m_corners[i], eye);
        const cVector3 b = VectorSubtract(portal.m_corners[(i + 1) & 3], eye);
        w[i] = DotProduct(CrossProduct(a, b), normal);
        total += w[i];
    }
    if (total == 0.0f)
        return false; // a quad of no area lets nothing through
    const float margin = 1e-3f * std::fabs(total);
    for (float wi : w)
        if ((total > 0.0f ? wi : -wi) < -margin)
            return false;
    return true;
}
} // namespace

int BoxOutsidePlane(const float* box, const tBspPlane* plane)
{
    const int* c = kNear[plane->m_signBits & 7];
    return plane->m_normal.x * box[c[0]] + plane->m_normal.y * box[c[1]] +
               plane->m_normal.z * box[c[2]] >=
           plane->m_dist;
}

int BoxInsidePlane(const float* box, const tBspPlane* plane)
{
    const int* c = kFar[plane->m_signBits & 7];
    return plane->m_normal.x * box[c[0]] + plane->m_normal.y * box[c[1]] +
               plane->m_normal.z * box[c[2]] <=
           plane->m_dist;
}

void cBspTree::AddVisibleLeaf(int leaf)
{
    if (m_visibleLeaves && m_visibleLeafCount < m_leafCount)
        m_visibleLeaves[m_visibleLeafCount++] = leaf;
    else
        ++m_droppedDrawLeaves;
    m_drawCounters[BSP_DRAW_LEAVES] = m_visibleLeafCount;
}

void cBspTree::AddVisibleEntity(cObjEntity* entity)
{
    if (m_visibleEntityCount < kBspVisibleListSize)
        m_visibleEntities[m_visibleEntityCount++] = entity;
    else
        ++m_droppedDrawEntries;
}

void cBspTree::AddVisibleLight(cObjEntity* entity, int listA)
{
    int32_t& count = listA ? m_visibleLightCountA : m_visibleLightCountB;
    cObjEntity** list = listA ? m_visibleLightsA : m_visibleLightsB;
    if (count < kBspVisibleListSize)
        list[count++] = entity;
    else
        ++m_droppedDrawEntries;
}

void cBspTree::AddDecal(int decal)
{
    if (m_decalCount < kBspDecalListSize)
        m_decals[m_decalCount++] = decal;
    else
        ++m_droppedDecals;
}

int cBspTree::TakeView()
{
    const cCamera* camera = m_viewCamera ? m_viewCamera : (render ? &render->m_camera : nullptr);
    if (!camera)
        return 0;
    m_viewPos = camera->m_vPos;
    m_viewDir = camera->m_vDir;
    for (int i = 0; i < 6; ++i)
        m_viewFrustum[i] = camera->m_frustumPlane[i];
    return 1;
}

void cBspTree::SetViewLeaf(int leaf)
{
    if (m_usePVS)
    {
        if (leaf != m_lastCameraLeaf)
        {
            if (leaf >= 0 && leaf < m_leafCount)
            {
                m_pvsRow = GetVisRow(leaf);
                m_nodeBits = nullptr;
            }
            m_lastCameraLeaf = leaf;
        }
    }
    else
    {
        m_pvsRow = nullptr;
        m_nodeBits = nullptr;
        m_lastCameraLeaf = -1;
    }
}

int cBspTree::MarkVisNodes(int node)
{
    if (node < 0)
    {
        const int leaf = -(node + 1);
        if (leaf >= m_leafCount)
            return 0;
        return !m_pvsRow || VisBit(m_pvsRow, leaf);
    }
    if (node == 0 && m_nodeCount == 0)
        return 0;
    if (node >= m_nodeCount)
        return 0;
    int any = 0;
    for (int side = 0; side < 2; ++side)
    {
        const int child = m_nodes[node].m_children[side];
        if (child != 0 && MarkVisNodes(child))
            any = 1;
    }
    if (any && m_nodeBits)
        m_nodeBits[node >> 5] |= 1u << (node & 31);
    return any;
}

// Empties the lists and counters of a marking pass (the bits are cleared by the caller).
void cBspTree::BeginMarking()
{
    m_visibleEntityCount = 0;
    m_visibleLightCountA = 0;
    m_visibleLightCountB = 0;
    for (cSort<cObjEntity*, 1024>& queue : m_drawQueues)
        queue.Reset();
    m_visibleLeafCount = 0;
    std::memset(m_drawCounters, 0, sizeof(m_drawCounters));
    if (!m_visibleSurfaceBits && m_drawOrderCount > 0)
    {
        GUARD("cBspTree::BeginMarking");
        // Once per level: one bit per draw position.
        m_visibleSurfaceBits =
            static_cast<uint32_t*>(SMALLOC(((size_t)m_drawOrderCount + 31) / 32 * 4));
        UNGUARD;
    }
    if (m_visibleSurfaceBits)
        std::memset(m_visibleSurfaceBits, 0, ((size_t)m_drawOrderCount + 31) / 32 * 4);
}

void cBspTree::MarkZoneRec(int zone, const tBspPlane* frustum, int depth)
{
    ++m_drawCounters[BSP_DRAW_ZONES];
    const int32_t frame = (int32_t)m_frameCounter;
    const cVector3& eye = m_viewPos;
    tBspZone& z = m_zones[zone];
    const int side = GetBspSide();
    const tBspLinkPool& pool = m_pools[BSP_POOL_LEAF_ENTITY][side];

    for (int l = z.m_firstLeaf; l < z.m_firstLeaf + z.m_leafCount; ++l)
    {
        tBspLeaf& leaf = m_leaves[l];
        if (m_pvsRow && !VisBit(m_pvsRow, l))
            continue;
        float box[6];
        AABBToFloats(leaf.m_bounds, box);
        if (OutsideAny(box, frustum, kAllPlanes))
            continue;
        const int mask = Narrow(box, frustum, kAllPlanes);
        AddVisibleLeaf(l);

        for (int s = leaf.m_firstSurface; s < leaf.m_firstSurface + leaf.m_surfaceCount; ++s)
        {
            tBspSurface& surface = m_surfaces[s];
            if (surface.m_frame == frame)
                continue;
            const float e = PlaneDistance(m_planes[surface.m_plane], eye);
            const bool passes =
                m_reverseCull ? ((surface.m_flags & BSP_SURF_SKY) ? e > 0.0f : e < 0.0f) : e > 0.0f;
            if (!passes)
                continue;
            float sbox[6];
            AABBToFloats(surface.m_bounds, sbox);
            if (mask && OutsideAny(sbox, frustum, mask))
                continue;
            surface.m_frame = frame;
            if (surface.m_drawPosition != -1 && m_visibleSurfaceBits)
                m_visibleSurfaceBits[surface.m_drawPosition >> 5] |= 1u << (surface.m_drawPosition & 31);
        }
        leaf.m_frame = frame;

        for (int g = leaf.m_firstGroup; g < leaf.m_firstGroup + leaf.m_groupCount; ++g)
        {
            tBspBrushGroup& group = m_brushGroups[g];
            float gbox[6];
            AABBToFloats(group.m_bounds, gbox);
            int groupMask = mask;
            if (mask)
            {
                if (OutsideAny(gbox, frustum, mask))
                    continue;
                groupMask = Narrow(gbox, frustum, mask);
            }
            group.m_frame = frame;
            for (int b = group.m_firstBrush; b < group.m_firstBrush + group.m_brushCount; ++b)
            {
                tBspBrush& brush = m_brushes[b];
                if (brush.m_frame == frame || !(brush.m_flags & BSP_BRUSH_STANDING) ||
                    (brush.m_flags & BSP_BRUSH_CONTENT_8))
                    continue;
                float bbox[6];
                AABBToFloats(brush.m_bounds, bbox);
                if (groupMask && OutsideAny(bbox, frustum, groupMask))
                    continue;
                brush.m_frame = frame;
                ++m_drawCounters[BSP_DRAW_BRUSHES];
                for (int k = brush.m_firstSide; k < brush.m_firstSide + brush.m_sideCount; ++k)
                {
                    const tBspBrushSide& sideRecord = m_brushSides[k];
                    if (sideRecord.m_surface == -1)
                        continue;
                    const float e = PlaneDistance(m_planes[sideRecord.m_plane], eye);
                    if (m_reverseCull ? !(e < 0.0f) : !(e > 0.0f))
                        continue;
                    tBspSurface& surface = m_surfaces[sideRecord.m_surface];
                    surface.m_frame = frame;
                    if (surface.m_drawPosition != -1 && m_visibleSurfaceBits)
                        m_visibleSurfaceBits[surface.m_drawPosition >> 5] |=
                            1u << (surface.m_drawPosition & 31);
                }
            }
        }

        for (int i = leaf.m_linkHead[side]; i != -1; i = pool.m_links[i].m_next)
        {
            cObjEntity* entity = pool.m_links[i].m_entity;
            if (EntDrawFrame(entity) == frame)
                continue;
            if (mask)
            {
                float ebox[6];
                AABBToFloats(EntBound(entity), ebox);
                if (OutsideAny(ebox, frustum, mask))
                    continue;
            }
            EntDrawFrame(entity) = frame;
            const int properties = EntProperties(entity);
            if (properties & 0x300)
                AddVisibleLight(entity, properties & 0x200);
            AddVisibleEntity(entity);
            const bool translucent = properties & 0x2000;
            const bool sorted = translucent && (properties & 0x4000);
            const float key = sorted ? DotProduct(VectorSubtract(EntPos(entity), eye), m_viewDir) : 0.0f;
            if (!m_drawQueues[!translucent ? 0 : (sorted ? 1 : 2)].Add(entity, key))
                ++m_droppedDrawEntries;
        }
    }
    z.m_frame = frame;

    if (depth < kMaxZoneDepth)
    {
        const int32_t* portals = GetZonePortalList(zone);
        for (int k = 0; k < z.m_portalCount; ++k)
        {
            tBspZonePortal& portal = m_zonePortals[portals[k]];
            if (!(portal.m_flags & 1))
                continue;
            const int s = zone == portal.m_side[0] ? 0 : 1;
            const int other = portal.m_side[s ^ 1];
            if (other < 0 || other >= m_zoneCount || m_zones[other].m_frame == frame)
                continue;
            if (m_pvsRow)
            {
                bool seen = false;
                for (int p = portal.m_firstPiece; p < portal.m_firstPiece + portal.m_pieceCount && !seen; ++p)
                    seen = VisBit(m_pvsRow, m_pieces[p].m_side[0]) && VisBit(m_pvsRow, m_pieces[p].m_side[1]);
                if (!seen)
                    continue;
            }
            const tBspPlane& plane = m_planes[portal.m_plane];
            const float e = (plane.m_type < 3 ? eye[plane.m_type] : DotProduct(plane.m_normal, eye)) - plane.m_dist;
            // An eye on the plane (a player in a doorway) stands in both zones: the portal passes
            // from either side while the eye is inside its quad, and then leaves the frustum's
            // sides as they are, since planes through the eye and the edges would be degenerate.
            const bool onPlane = EyeOnPlane(e, plane, eye);
            if (onPlane ? !EyeInsideQuad(portal, plane.m_normal, eye) : (e < 0.0f) != (s == 1))
                continue;
            // In the camera's own zone plane 0 is the near plane, which an eye closer to the
            // portal than the near distance would find the whole portal in front of. A portal
            // around the eye is in view whatever the frustum: its flat box may even lie in a
            // side plane through the eye, which the box test counts as outside.
            float pbox[6];
            AABBToFloats(portal.m_bounds, pbox);
            if (!onPlane &&
                OutsideAny(pbox, frustum, depth == 0 ? kAllPlanes & ~kPlaneBit[0] : kAllPlanes))
                continue;

            tBspPlane narrowed[6];
            const int twin = portal.m_plane ^ 1;
            if (s == 0)
                narrowed[0] = plane;
            else if (twin < m_planeCount)
                narrowed[0] = m_planes[twin];
            else
            {
                narrowed[0] = plane;
                narrowed[0].m_normal = VectorNegate(plane.m_normal);
                narrowed[0].m_dist = -plane.m_dist;
                narrowed[0].m_signBits = (uint16_t)GetSignBits(narrowed[0].m_normal);
            }
            narrowed[1] = frustum[1];
            for (int i = 0; i < 4 && onPlane; ++i)
                narrowed[2 + i] = frustum[2 + i];
            for (int i = 0; i < 4 && !onPlane; ++i)
            {
                const cVector3 a = VectorSubtract(portal.m_corners[i], eye);
                const cVector3 b = VectorSubtract(portal.m_corners[(i + 1) & 3], eye);
                tBspPlane& edge = narrowed[2 + i];
                edge.m_normal = s == 0 ? CrossProduct(a, b) : CrossProduct(b, a);
                edge.m_dist = DotProduct(edge.m_normal, eye);
                edge.m_type = 3;
                edge.m_signBits = (uint16_t)GetSignBits(edge.m_normal);
            }
            portal.m_frame = frame;
            MarkZoneRec(other, narrowed, depth + 1);
        }
    }
    z.m_frame = frame - 1;
}

void cBspTree::MarkSkyCells()
{
    m_cameraDirection = m_viewDir;
    ++m_skyFrameCounter;
    std::memset(m_skyCellCounts, 0, sizeof(m_skyCellCounts));
    m_skyCellTotal = 0;
    m_skySurfacesSeen = 0;
    if (!m_sky || !g_detailedSky || !m_drawOrder)
        return;
    const int32_t frame = (int32_t)m_frameCounter;
    const int32_t skyFrame = (int32_t)m_skyFrameCounter;
    for (int k = 0; k < m_skyEnd; ++k)
    {
        const int s = m_drawOrder[k];
        const tBspSurface& surface = m_surfaces[s];
        if (surface.m_frame != frame)
            continue;
        ++m_skySurfacesSeen;
        // The edge planes pass through the eye; the sky's boxes are centred on the sky's origin,
        // so the eye stands at the origin for this test. Longer outlines keep their first 32
        // edges, which enclose at least as much.
        tBspPlane planes[32];
        const int n = surface.m_vertexCount;
        const int edges = n > 32 ? 32 : n;
        const tBspVertex* v = GetSurfaceVertices(s);
        for (int i = 0; i < edges; ++i)
        {
            const cVector3 a = VectorSubtract(v[i].m_pos, m_viewPos);
            const cVector3 b = VectorSubtract(v[(i + 1) % n].m_pos, m_viewPos);
            planes[i].m_normal = CrossProduct(a, b);
            planes[i].m_dist = 0.0f;
            planes[i].m_type = 3;
            planes[i].m_signBits = (uint16_t)GetSignBits(planes[i].m_normal);
        }
        auto outside = [&](const tAABB& bounds)
        {
            float box[6];
            AABBToFloats(bounds, box);
            for (int i = 0; i < edges; ++i)
                if (BoxOutsidePlane(box, &planes[i]))
                    return true;
            return false;
        };
        for (int f = 0; f < 6; ++f)
        {
            if (outside(m_skyFaceBounds[f]))
                continue;
            for (int cell = 0; cell < 64; ++cell)
            {
                tBspSkyCell& c = m_sky[f].m_cells[cell];
                if (c.m_frame == skyFrame || outside(m_skyCellBounds[f][cell]))
                    continue;
                c.m_frame = skyFrame;
                m_skyCellLists[f][m_skyCellCounts[f]++] = cell;
                ++m_skyCellTotal;
            }
        }
    }
}

void cBspTree::DrawZones(int update, int sky)
{
    GUARD("cBspTree::DrawZones");
    if (m_nodeCount == 0 || !TakeView())
        return;
    SetBspSide(rFromServer && g_bspServerRuns ? 1 : 0);
    m_usePVS = rVis;
    if (update)
    {
        m_visibleEntityCount = 0;
        m_visibleLightCountA = 0;
        m_visibleLightCountB = 0;
        if (g_bspLightServices)
            g_bspLightServices->ReleaseAllShadowShaders();
        for (cSort<cObjEntity*, 1024>& queue : m_drawQueues)
            queue.Reset();
        const int leaf = GetLeaf(m_viewPos, 0);
        if (leaf == -1)
        {
            BeginMarking();
            // Marks and draws by the visibility row alone; the sky step, the lights and the
            // flush below follow all the same, so this frame is flushed twice.
            Draw();
            ++m_doubleFlushes;
        }
        else
        {
            SetViewLeaf(leaf);
            ++m_frameCounter;
            BeginMarking();
            const int zone = m_leaves[leaf].m_zone;
            if (zone >= 0 && zone < m_zoneCount)
                MarkZoneRec(zone, m_viewFrustum, 0);
        }
    }
    if (sky)
        MarkSkyCells();
    UpdateLightmap();
    Flush();
    UNGUARD;
}

void cBspTree::Draw()
{
    GUARD("cBspTree::Draw");
    if (m_nodeCount == 0 || !TakeView())
        return;
    SetBspSide(rFromServer && g_bspServerRuns ? 1 : 0);
    BeginMarking();
    ++m_frameCounter;
    const int32_t frame = (int32_t)m_frameCounter;
    SetViewLeaf(GetLeaf(m_viewPos, 0));
    std::memset(m_skyCellCounts, 0, sizeof(m_skyCellCounts));
    m_skyCellTotal = 0;
    const int side = GetBspSide();
    const tBspLinkPool& pool = m_pools[BSP_POOL_LEAF_ENTITY][side];
    for (int l = 0; l < m_leafCount; ++l)
    {
        tBspLeaf& leaf = m_leaves[l];
        if (m_pvsRow && !VisBit(m_pvsRow, l))
            continue;
        // Lights of the leaves the row shows, behind the camera too; frame + 1 keeps them out
        // of what counts as visible in this frame.
        for (int i = leaf.m_linkHead[side]; i != -1; i = pool.m_links[i].m_next)
        {
            cObjEntity* entity = pool.m_links[i].m_entity;
            const int properties = EntProperties(entity);
            if (!(properties & 0x300) || EntDrawFrame(entity) == frame + 1)
                continue;
            EntDrawFrame(entity) = frame + 1;
            AddVisibleLight(entity, properties & 0x200);
        }
        float box[6];
        AABBToFloats(leaf.m_bounds, box);
        if (OutsideAny(box, m_viewFrustum, kAllPlanes))
            continue;
        AddVisibleLeaf(l);
        leaf.m_frame = frame;
        for (int s = leaf.m_firstSurface; s < leaf.m_firstSurface + leaf.m_surfaceCount; ++s)
        {
            tBspSurface& surface = m_surfaces[s];
            if (!(PlaneDistance(m_planes[surface.m_plane], m_viewPos) > 0.0f))
                continue;
            surface.m_frame = frame;
            if (surface.m_drawPosition != -1 && m_visibleSurfaceBits)
                m_visibleSurfaceBits[surface.m_drawPosition >> 5] |= 1u << (surface.m_drawPosition & 31);
        }
    }
    UpdateLightmap();
    Flush();
    UNGUARD;
}
