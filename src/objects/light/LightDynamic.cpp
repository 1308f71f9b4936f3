/*
 * Gives a light a slot in the light engine and marks every drawn surface it reaches. UpdateLight
 * takes the slot, hands over position, colour and angles, then lets WalkSurfaces pass surface
 * indices to one of the two LightSurface overloads. Those filter through Candidate, turn the lit
 * circle into light-map texels and pass it to the engine in 8.8 fixed point. The walk tests
 * against m_bound, so UpdateAABB has to run after the light moves and before UpdateLight.
 * DrawVisual comes last, because it needs the slot left in m_lightObj.
 */
#include "objects/light/LightDynamic.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"

#include <cmath>

cEntityReplicator cObjLightDynamic::s_replicator = {
    "cObjLightDynamic",
    static_cast<int32_t>(sizeof(cObjLightDynamic)),
    "light_dynamic",
    -1,
    nullptr,
    nullptr,
    1,
    0x00FFFF,
    "dynamical light",
    "",
};
cEntityClassKeys cObjLightDynamic::s_classKeys(&cObjLightDynamic::s_replicator,
                                               &cObjLightPointRadial::s_classKeys, 1.0f, 1.0f, 1.0f,
                                               -1.0f, -1.0f, -1.0f);

namespace
{
// Radians per degree: the cone angles are held in degrees, while std::sin takes radians.
constexpr float kDegrees = 0.017453292f;

// Touching boxes count as overlapping, so a flat surface whose bounds have no thickness still
// meets a box that ends exactly on it.
bool Overlap(const tAABB& a, const tAABB& b)
{
    return a.m_min.x <= b.m_max.x && a.m_max.x >= b.m_min.x && a.m_min.y <= b.m_max.y &&
           a.m_max.y >= b.m_min.y && a.m_min.z <= b.m_max.z && a.m_max.z >= b.m_min.z;
}

// Here boxes that merely share a face do not overlap.
bool OverlapStrict(const tAABB& a, const tAABB& b)
{
    return a.m_min.x < b.m_max.x && a.m_max.x > b.m_min.x && a.m_min.y < b.m_max.y &&
           a.m_max.y > b.m_min.y && a.m_min.z < b.m_max.z && a.m_max.z > b.m_min.z;
}

// The light-map record the engine lights for the surface, or null.
const tLightMapRecord* LightMapOf(const cBspTree& tree, const tBspSurface& s)
{
    if (s.m_firstLightMap < 0)
        return nullptr;
    // The sum is made in 64 bits so that a large index plus the variant cannot overflow before the
    // range check.
    const int64_t record = int64_t(s.m_firstLightMap) + s.m_wantedVariant;
    if (record < 0 || record >= tree.m_lightMapCount)
        return nullptr;
    return &tree.m_lightMaps[record];
}

// The point in the page's texel coordinates of the record.
void TexelOf(const cBspTree& tree, const tLightMapRecord& r, const cVector3& p, float* u, float* v)
{
    // The axes give fractions of a page per world unit: a projection of 0.25 on a page 256 texels
    // wide gives u = 64.
    const cVector3 d(p.x - r.m_origin.x, p.y - r.m_origin.y, p.z - r.m_origin.z);
    *u = DotProduct(d, r.m_axisS) * float(tree.m_pageWidth);
    *v = DotProduct(d, r.m_axisT) * float(tree.m_pageHeight);
}

// Tests the square around the disc, so a disc just off a corner of the record can still pass. That
// costs some work but loses no light.
bool DiscOverlaps(const tLightMapRecord& r, float u, float v, float radius)
{
    return u + radius > float(r.m_x0) && u - radius < float(r.m_x1) && v + radius > float(r.m_y0) &&
           v - radius < float(r.m_y1);
}

// The channel's share at that depth, truncated before it goes to 8.8.
int Channel(float reach, int channel, float full)
{
    // With reach 1, channel 255 and full 4 the result is 63, from 63.75. Callers make sure that
    // full is above 0.
    return int(reach * float(channel) / full);
}

// 8.8 fixed point, held inside the int range.
int Fixed(float value)
{
    const float v = value * 256.0f;
    // Written as a negated comparison so that a NaN lands here too and becomes 0. Converting a
    // float outside the int range is undefined, hence the limits; 1.5 becomes 384.
    if (!(v > -2.0e9f))
        return v != v ? 0 : -2000000000;
    return v < 2.0e9f ? int(v) : 2000000000;
}
} // namespace

cObjEntity* CreatecObjLightDynamic()
{
    GUARD("CreatecObjLightDynamic");
    return SNEW cObjLightDynamic;
    UNGUARD;
}

cObjLightDynamic::cObjLightDynamic()
{
    m_nVisual = 0;
    m_frameTime = 0;
    m_visTestTimer = 0;
    m_glare = 0;
    m_glareTarget = 0;
    // -1 means no engine slot, which DrawVisual tests before it shifts the index.
    m_lightObj = -1;
}

cObjLightDynamic::~cObjLightDynamic() {}

cEntityReplicator* cObjLightDynamic::GetReplicator()
{
    return &s_replicator;
}

void cObjLightDynamic::DumpKeys(FILE* file)
{
    GUARD("cObjLightDynamic::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjLightDynamic::ParseKey(const char* key, const char* value)
{
    // The point light's keys: the cone keys of the spot are not read.
    return cObjLightPointRadial::ParseKey(key, value);
}

// Empty so that a plain Draw call shows nothing; DrawVisual calls the spot's Draw by its class
// name instead.
void cObjLightDynamic::Draw() {}

void cObjLightDynamic::Precache()
{
    GUARD("cObjLightDynamic::Precache");
    if (!shaderManager)
        return;
    m_shaderLight = shaderManager->GetShaderIndex("fx_light");
    m_shaderVolume = shaderManager->GetShaderIndex("fx_lightvolume");
    m_shaderNoTexture = shaderManager->GetShaderIndex("notexture");
    UNGUARD;
}

void cObjLightDynamic::Spawn()
{
    GUARD("cObjLightDynamic::Spawn");
    Precache();
    UpdateAABB();
    // The point light's constructor sets these two bits, so they have to be cleared here. The
    // point light's Spawn is not called, which leaves out its search for a static light and its
    // insects.
    m_properties &= uint16_t(~(0x0001 | 0x2000));
    m_properties |= 0x0100;
    UNGUARD;
}

void cObjLightDynamic::UpdateAABB()
{
    // One texel of margin around the reach; without a world there is no texel size and no margin.
    const float e = g_world ? g_world->m_texelSize : 0.0f;
    if (!m_bSpot)
    {
        const float r = m_radius + e;
        m_localBound.m_min.Set(-r, -r, -r);
        m_localBound.m_max.Set(r, r, r);
    }
    else
    {
        // The box holds the light itself, at 0, and a cube around the far end of the beam. With
        // radius 10, direction (1, 0, 0), angles adding to 30 and no margin, t.x is 10 and o is 5,
        // so x runs from 0 to 15 and y and z from -5 to 5. Taking the minimum of both t - o and t
        // + o keeps the box ordered when the sine is negative.
        const cVector3 t = VectorScale(m_direction, m_radius);
        const float o = m_radius * std::sin((m_fallOff + m_hotSpot) * kDegrees) + e;
        m_localBound.m_min.Set(std::fmin(0.0f, std::fmin(t.x - o, t.x + o)),
                               std::fmin(0.0f, std::fmin(t.y - o, t.y + o)),
                               std::fmin(0.0f, std::fmin(t.z - o, t.z + o)));
        m_localBound.m_max.Set(std::fmax(0.0f, std::fmax(t.x - o, t.x + o)),
                               std::fmax(0.0f, std::fmax(t.y - o, t.y + o)),
                               std::fmax(0.0f, std::fmax(t.z - o, t.z + o)));
    }
    m_bound.m_min = VectorAdd(m_localBound.m_min, m_pos);
    m_bound.m_max = VectorAdd(m_localBound.m_max, m_pos);
}

void cObjLightDynamic::DrawVisual()
{
    GUARD("cObjLightDynamic::DrawVisual");
    // The drawn beam uses half the fall-off, so it is narrower than the circle UpdateLight
    // computes from the whole sum. At a hot spot and fall-off of 20 each the sine is 0.5, and a
    // cone end of 4 gets radius 2.
    const float s = std::sin((m_hotSpot + m_fallOff * 0.5f) * kDegrees);
    m_coneRadiusStart = s * m_coneStart;
    m_coneRadiusEnd = s * m_coneEnd;
    // The engine numbers the static lights first: the light's state is read at the sum.
    const int statics = g_lightEngine ? g_lightEngine->GetStaticLightCount() : 0;
    // With 3 static lights, slot 2 is read as 5 during the drawing. The shift is undone afterwards
    // because the surface calls use the bare slot, and -1 is left alone since adding 3 would make
    // it another light's index.
    if (m_lightObj != -1)
        m_lightObj += statics;
    cObjLightPointSpot::Draw();
    if (m_lightObj != -1)
        m_lightObj -= statics;
    UNGUARD;
}

// Calls light for each surface index found and stops at the first 0. A surface can turn up more
// than once, through several leaves or brushes; Candidate turns away the repeats.
template <class F> int cObjLightDynamic::WalkSurfaces(F&& light)
{
    cBspTree* tree = g_world;
    if (!tree || m_linkSide < 0 || m_linkSide > 1)
        return 1;
    // Leaves and groups carry the number of the frame they were last marked in, so comparing with
    // the current one skips what is not drawn now.
    const int32_t frame = int32_t(tree->m_frameCounter);
    const tBspLinkPool& pool = tree->GetLinkPool(BSP_POOL_ENTITY_LEAF, m_linkSide);
    for (int link = BspValidLink(pool, m_leafLinkHead); link != -1;
         link = BspValidLink(pool, pool.m_links[link].m_next))
    {
        const int l = pool.m_links[link].m_leaf;
        if (l < 0 || l >= tree->m_leafCount)
            continue;
        const tBspLeaf& leaf = tree->m_leaves[l];
        if (leaf.m_frame != frame)
            continue;
        for (int s = leaf.m_firstSurface; s < leaf.m_firstSurface + leaf.m_surfaceCount; ++s)
            if (!light(s))
                return 0;
        for (int g = leaf.m_firstGroup; g < leaf.m_firstGroup + leaf.m_groupCount; ++g)
        {
            const tBspBrushGroup& group = tree->m_brushGroups[g];
            if (group.m_frame != frame || !OverlapStrict(group.m_bounds, m_bound))
                continue;
            for (int b = group.m_firstBrush; b < group.m_firstBrush + group.m_brushCount; ++b)
            {
                const tBspBrush& brush = tree->m_brushes[b];
                if (!(brush.m_flags & BSP_BRUSH_STANDING))
                    continue;
                for (int k = brush.m_firstSide; k < brush.m_firstSide + brush.m_sideCount; ++k)
                {
                    // A side may have no valid surface index; it is passed over without ending the
                    // walk.
                    const int s = tree->m_brushSides[k].m_surface;
                    if (s >= 0 && s < tree->m_surfaceCount && !light(s))
                        return 0;
                }
            }
        }
    }
    return 1;
}

int cObjLightDynamic::UpdateLight()
{
    GUARD("cObjLightDynamic::UpdateLight");
    // Cleared first, so a light that is switched off does not keep the slot of an earlier frame.
    m_lightObj = -1;
    if (!m_bTurnedOn || !g_lightEngine)
        return 1;
    m_lightObj = g_lightEngine->AddDynamicLight(m_bSpot);
    if (m_lightObj == -1)
        return 0;
    // The colour is packed as alpha, red, green, blue from the top byte down, and goes out as red,
    // green, blue, alpha from 0 to 1. 0xFFFF8000 gives 1, 0.502, 0, 1.
    const float colour[4] = {float((m_color >> 16) & 0xFF) / 255.0f,
                             float((m_color >> 8) & 0xFF) / 255.0f, float(m_color & 0xFF) / 255.0f,
                             float((m_color >> 24) & 0xFF) / 255.0f};
    if (m_bSpot)
        g_lightEngine->SetDynamicLight(m_lightObj, m_pos, m_radius, colour, m_direction, m_hotSpot,
                                       m_fallOff);
    else
        g_lightEngine->SetDynamicLight(m_lightObj, m_pos, m_radius, colour);
    // Without a renderer the light maps count as on. When they are off the slot is still held, so
    // the result is 1 and the glare can still be drawn.
    const int lightMaps = render ? render->m_bLightMap : 1;
    if (!lightMaps || !g_lightEngine->m_dynamicLightsOn || !g_world)
        return 1;
    // A light without reach (model files are outside input) keeps its slot and lights nothing.
    if (!(m_radius > 0.0f) || !(g_world->m_texelSize > 0.0f))
        return 1;
    if (!m_bSpot)
        return WalkSurfaces([this](int s) { return LightSurface(s); });

    tRayHit hit;
    // A result of 0 means nothing was hit and the circle sits at the end of the reach; -1 lights
    // no surface.
    const int result = g_world->RayHit(m_pos, m_direction, m_radius, &hit, 0x433);
    if (result == -1)
        return 1;
    const cVector3 target =
        result ? hit.m_point : VectorAdd(m_pos, VectorScale(m_direction, m_radius));
    const float spread = std::sin((m_fallOff + m_hotSpot) * kDegrees);
    // The circle grows in step with the distance. With radius 10, a hit at 5 and angles adding to
    // 30 it is 0.5 * 5 = 2.5, which the default upper limit then cuts to 2.
    float outer = VectorSubtract(target, m_pos).Length() / m_radius * (spread * m_radius);
    if (m_minSpotRadius != -1.0f && outer < m_minSpotRadius)
        outer = m_minSpotRadius;
    if (m_maxSpotRadius != -1.0f && outer > m_maxSpotRadius)
        outer = m_maxSpotRadius;
    // A fall-off and hot spot adding to 0 or 180 degrees leave no divisor: no inner circle. The
    // inner circle never reaches past the outer one.
    float inner =
        std::fabs(spread) > 1e-6f ? outer * std::sin(m_hotSpot * kDegrees) / spread : 0.0f;
    inner = inner > 0.0f ? (inner < outer ? inner : outer) : 0.0f;
    const float e = g_world->m_texelSize;
    tAABB box;
    // Surfaces are tested against this cube around the hit, which is tighter than the bound of the
    // whole beam.
    box.m_min.Set(target.x - outer - e, target.y - outer - e, target.z - outer - e);
    box.m_max.Set(target.x + outer + e, target.y + outer + e, target.z + outer + e);
    const int red = (m_color >> 16) & 0xFF, green = (m_color >> 8) & 0xFF, blue = m_color & 0xFF;
    return WalkSurfaces([&](int s)
                        { return LightSurface(s, inner, outer, target, box, red, green, blue); });
    UNGUARD;
}

const tLightMapRecord* cObjLightDynamic::Candidate(int surface, const tAABB& box) const
{
    const cBspTree* tree = g_world;
    if (!tree || !g_lightEngine || surface < 0 || surface >= tree->m_surfaceCount)
        return nullptr;
    const tBspSurface& s = tree->m_surfaces[surface];
    const tLightMapRecord* r = LightMapOf(*tree, s);
    // The test for an earlier entry compares with m_lightObj, so the slot must be taken before any
    // surface is tried.
    if (s.m_frame != int32_t(tree->m_frameCounter) || !r ||
        g_lightEngine->IsSurfaceLightedBy(surface, m_lightObj) || !Overlap(s.m_bounds, box))
        return nullptr;
    return r;
}

int cObjLightDynamic::LightSurface(int surface)
{
    const tLightMapRecord* r = Candidate(surface, m_bound);
    if (!r)
        return 1;
    const cBspTree* tree = g_world;
    const tBspSurface& s = tree->m_surfaces[surface];
    const tBspPlane& plane = tree->m_planes[s.m_plane];
    // Height of the light over the surface's plane. At 0 or below the light is behind the surface,
    // and from the radius on it is out of reach; the check also keeps the square root below from
    // going negative.
    const float h = DotProduct(plane.m_normal, m_pos) - plane.m_dist;
    if (!(h > 0.0f && h < m_radius))
        return 1;
    const float e = tree->m_texelSize;
    float u, v;
    TexelOf(*tree, *r, m_pos, &u, &v);
    // The sphere cut by the plane: radius 5 at height 3 leaves a circle of 4 units, or 8 texels of
    // size 0.5. The brightness falls evenly with height, so a channel of 200 becomes 200 * 2 / 5 =
    // 80.
    const float disc = std::sqrt(m_radius * m_radius - h * h) / e;
    const float reach = m_radius - h;
    const int red = Channel(reach, (m_color >> 16) & 0xFF, m_radius);
    const int green = Channel(reach, (m_color >> 8) & 0xFF, m_radius);
    const int blue = Channel(reach, m_color & 0xFF, m_radius);
    const int top = red > green ? (red > blue ? red : blue) : (green > blue ? green : blue);
    // A light whose strongest channel is 15 or less is too dim to spend a surface entry on.
    if (top <= 15 || !DiscOverlaps(*r, u, v, disc))
        return 1;
    return g_lightEngine->AddLight2Surface(m_lightObj, surface, Fixed(u), Fixed(v), 0, Fixed(disc),
                                           red * 256, green * 256, blue * 256);
}

int cObjLightDynamic::LightSurface(int surface, float inner, float outer, const cVector3& target,
                                   const tAABB& box, int red, int green, int blue)
{
    const tLightMapRecord* r = Candidate(surface, box);
    if (!r)
        return 1;
    const cBspTree* tree = g_world;
    const tBspSurface& s = tree->m_surfaces[surface];
    // A circle without size lights nothing.
    if (!(outer > 0.0f))
        return 1;
    const tBspPlane& plane = tree->m_planes[s.m_plane];
    // The distance is taken without sign, so a target rounded to just behind the plane still
    // lights it.
    const float w = std::fabs(DotProduct(plane.m_normal, target) - plane.m_dist);
    if (w > outer)
        return 1;
    const float e = tree->m_texelSize;
    const float disc = std::sqrt(outer * outer - w * w) / e;
    // The inner circle shrinks by the same ratio as the outer one: inner 1, outer 2 and a disc of
    // 6 texels give 3.
    const float innerTexels = inner / outer * disc;
    float u, v;
    TexelOf(*tree, *r, target, &u, &v);
    if (!DiscOverlaps(*r, u, v, disc))
        return 1;
    // Full colour when the target lies in the plane, fading to 0 at a distance of outer.
    const float reach = outer - w;
    return g_lightEngine->AddLight2Surface(
        m_lightObj, surface, Fixed(u), Fixed(v), Fixed(innerTexels), Fixed(disc),
        Channel(reach, red, outer) * 256, Channel(reach, green, outer) * 256,
        Channel(reach, blue, outer) * 256);
}
