// cLightEngine: the dynamic light pool, the lit-surface tables and the light-map writes.
//
// The texel loop is fixed point with 8 fraction bits and an octagonal distance (the larger
// difference plus half the smaller), so no square root is taken per texel; only the ramp
// between the two radii divides.

#include "world/light/LightEngine.h"

#include "foundation/debug/Guard.h"
#include "world/bsp/BspTree.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Octagonal distance between two points in texels x 256.
inline int64_t OctagonalDistance(int64_t dx, int64_t dy)
{
    dx = dx < 0 ? -dx : dx;
    dy = dy < 0 ? -dy : dy;
    const int64_t smaller = dx < dy ? dx : dy;
    // dx + dy minus half the smaller equals the larger plus half the smaller. For differences of
    // 768 and -1024 (3 and 4 texels) this gives 1792 - 384 = 1408, or 5.5 texels where the true
    // distance is 5.
    return dx + dy - smaller / 2;
}

// Drops the 8 fraction bits and clamps to a byte: a sum of 70000 becomes 273 and then 255, and a
// negative sum becomes 0.
inline uint32_t Channel(int64_t sum)
{
    sum >>= 8;
    return sum < 0 ? 0u : (sum > 255 ? 255u : (uint32_t)sum);
}

// Writes one texel in the texture's format: 16 bits 5-6-5 from the top bits, 32 bits with the
// top byte 0 (the light-map textures have no alpha).
inline void PutTexel(uint8_t* row, int x, int bits, uint32_t r, uint32_t g, uint32_t b)
{
    if (bits == 16)
    {
        // Keeps the top 5, 6 and 5 bits: 255, 128, 64 becomes 31, 32, 8, packed as 0xFC08.
        const uint16_t texel = (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
        memcpy(row + x * 2, &texel, 2);
    }
    else
    {
        const uint32_t texel = r << 16 | g << 8 | b;
        memcpy(row + x * 4, &texel, 4);
    }
}
} // namespace

// Starts a frame's collection. ApplyDynamicLights leaves the older table's count in slot 0 after
// its swap, so this must run before lights are added again, or new entries would be appended
// behind the old ones. m_litCount[1] stays, because the next apply still needs last frame's
// entries to restore their texels.
void cLightEngine::ClearDynamicLights()
{
    m_dynamicCount = 0;
    m_litCount[0] = 0;
    m_updateCount = 0;
}

// Returns the pool index of the light, or -1 when all 256 are taken. Pool objects are reused and
// only the type is set here, so the other fields keep their previous values until SetDynamicLight
// fills them.
int cLightEngine::AddDynamicLight(int type)
{
    if (m_dynamicCount >= kMaxDynamicLights)
        return -1;
    cDynamicLight* light = m_dynamic[m_dynamicCount];
    light->m_type = type;
    return m_dynamicCount++;
}

// The index is tested against the pool size, not the number of lights placed this frame. A null
// colour keeps the colour already in the slot.
void cLightEngine::SetDynamicLight(int index, const cVector3& position, float radius,
                                   const float* colour)
{
    if (index < 0 || index >= kMaxDynamicLights)
        return;
    cDynamicLight* light = m_dynamic[index];
    light->m_position = position;
    light->m_radius = radius;
    if (colour)
        memcpy(light->m_colour, colour, sizeof(light->m_colour));
}

void cLightEngine::SetDynamicLight(int index, const cVector3& position, float radius,
                                   const float* colour, const cVector3& direction, float hotspot,
                                   float falloff)
{
    if (index < 0 || index >= kMaxDynamicLights)
        return;
    SetDynamicLight(index, position, radius, colour);
    cDynamicLight* light = m_dynamic[index];
    light->m_direction = direction;
    light->m_hotspot = hotspot;
    light->m_falloff = falloff;
}

// Answers from this frame's table only, so it is meaningful between AddLight2Surface and
// ApplyDynamicLights, which clears the bits and the entry index. Light 70, for example, is bit 6
// of mask word 2.
int cLightEngine::IsSurfaceLightedBy(int surface, int light) const
{
    if (light < 0 || light >= kMaxDynamicLights || !m_tree || surface < 0 ||
        surface >= m_tree->m_surfaceCount)
        return 0;
    const int entry = m_tree->m_surfaces[surface].m_litEntry[0];
    if (entry < 0 || entry >= m_litCount[0])
        return 0;
    return (m_lit[0][entry].m_mask[light >> 5] >> (light & 31)) & 1;
}

int cLightEngine::AddLight2Surface(int light, int surface, int s, int t, int inner, int outer,
                                   int red, int green, int blue)
{
    // The light indexes the 256-bit mask; the surface must have a light-map record in use.
    if (light < 0 || light >= kMaxDynamicLights || !m_tree || surface < 0 ||
        surface >= m_tree->m_surfaceCount)
        return 0;
    tBspSurface& srf = m_tree->m_surfaces[surface];
    if (srf.m_firstLightMap < 0)
        return 0;
    int entry = srf.m_litEntry[0];
    // The surface's first light of the frame opens its table entry; later lights find it through
    // m_litEntry[0]. An index at or past the current count is treated as no entry.
    if (entry < 0 || entry >= m_litCount[0])
    {
        // The wanted variant selects one of the surface's light-map records. The sum is made in 64
        // bits so that it cannot overflow before the range test.
        const int64_t record = (int64_t)srf.m_firstLightMap + srf.m_wantedVariant;
        if (record < 0 || record >= m_tree->m_lightMapCount)
            return 0;
        if (m_litCount[0] >= kMaxLitSurfaces)
            return 0;
        // The slot is taken only after the tests above have passed, so a refused surface uses no
        // table room.
        entry = m_litCount[0]++;
        srf.m_litEntry[0] = entry;
        const tLightMapRecord& r = m_tree->m_lightMaps[record];
        tLitSurface& e = m_lit[0][entry];
        e.m_surface = surface;
        e.m_page = r.m_page;
        e.m_texture = m_tree->m_pageTextures && r.m_page >= 0 && r.m_page < m_tree->m_pageCount
                          ? m_tree->m_pageTextures[r.m_page]
                          : -1;
        e.m_rect[0] = r.m_x0;
        e.m_rect[1] = r.m_y0;
        e.m_rect[2] = r.m_x1;
        e.m_rect[3] = r.m_y1;
        memset(e.m_mask, 0, sizeof(e.m_mask));
        e.m_lightCount = 0;
    }
    tLitSurface& e = m_lit[0][entry];
    // A full surface refuses the light before its mask bit is set, so the mask names only lights
    // that are really in the list.
    if (e.m_lightCount >= kMaxLightsPerSurface)
        return 0;
    e.m_lights[e.m_lightCount++] = tLitLight{light, s, t, inner, outer, red, green, blue};
    e.m_mask[light >> 5] |= 1u << (light & 31);
    return 1;
}

// Rebuilds the entry's whole rectangle from the tree's unlit-by-dynamics page plus this frame's
// lights. Starting from the page rather than the texture keeps light from piling up from frame to
// frame.
int cLightEngine::WriteLitSurface(const tLitSurface& e)
{
    if (!g_bspRenderServices || !m_tree || e.m_page < 0 || e.m_page >= m_tree->m_pageCount)
        return 0;
    const int bits = g_bspRenderServices->GetLightMapBits(e.m_texture);
    uint8_t* texels = nullptr;
    int pitch = 0;
    if ((bits != 16 && bits != 32) ||
        !g_bspRenderServices->LockLightMap(e.m_texture, e.m_rect, &texels, &pitch) || !texels)
        return 0;
    const uint32_t* base = m_tree->GetPage(e.m_page);
    const int width = m_tree->m_pageWidth;
    for (int y = e.m_rect[1]; y < e.m_rect[3]; ++y)
    {
        // The locked pointer addresses the rectangle's top left corner, so rows and columns are
        // taken relative to it, while the source page is indexed with absolute coordinates. Pitch
        // counts bytes; width counts texels.
        uint8_t* row = texels + (size_t)(y - e.m_rect[1]) * pitch;
        const uint32_t* source = base + (size_t)y * width;
        for (int x = e.m_rect[0]; x < e.m_rect[2]; ++x)
        {
            const uint32_t texel = source[x];
            // Raised to x 256 to match the scale of the light colours added below.
            int64_t r = (int64_t)((texel >> 16) & 0xff) << 8;
            int64_t g = (int64_t)((texel >> 8) & 0xff) << 8;
            int64_t b = (int64_t)(texel & 0xff) << 8;
            for (int l = 0; l < e.m_lightCount; ++l)
            {
                const tLitLight& light = e.m_lights[l];
                const int64_t d = OctagonalDistance((int64_t)light.m_s - 256 * (int64_t)x,
                                                    (int64_t)light.m_t - 256 * (int64_t)y);
                // Past this test d is below the outer radius, so in the ramp branch, where d is at
                // least the inner radius, the divisor is always above zero.
                if (d >= light.m_outer)
                    continue;
                if (d < light.m_inner)
                {
                    r += light.m_red;
                    g += light.m_green;
                    b += light.m_blue;
                }
                else
                {
                    // Falls from 1 at the inner radius to 0 at the outer. With inner 512, outer
                    // 1536 and d 1024, f is 0.5, so a red of 25600 adds 12800, which is 50 in the
                    // final channel.
                    const float f = 1.0f - (float)(d - light.m_inner) /
                                               (float)((int64_t)light.m_outer - light.m_inner);
                    r += (int64_t)((float)light.m_red * f);
                    g += (int64_t)((float)light.m_green * f);
                    b += (int64_t)((float)light.m_blue * f);
                }
            }
            // Clamping waits until all lights are summed, so the result does not depend on
            // clipping between one light and the next.
            PutTexel(row, x - e.m_rect[0], bits, Channel(r), Channel(g), Channel(b));
        }
    }
    g_bspRenderServices->UnlockLightMap(e.m_texture);
    return 1;
}

// Puts back the page's own texels, without dynamic lights, over a rectangle whose right and bottom
// edges are exclusive. Returns 1 when written.
int cLightEngine::RestoreTextureRect(int texture, int page, const int32_t* rect)
{
    GUARD("cLightEngine::RestoreTextureRect");
    if (!g_bspRenderServices || !m_tree || !rect || page < 0 || page >= m_tree->m_pageCount)
        return 0;
    const int bits = g_bspRenderServices->GetLightMapBits(texture);
    uint8_t* texels = nullptr;
    int pitch = 0;
    if ((bits != 16 && bits != 32) ||
        !g_bspRenderServices->LockLightMap(texture, rect, &texels, &pitch) || !texels)
        return 0;
    const uint32_t* base = m_tree->GetPage(page);
    const int width = m_tree->m_pageWidth;
    for (int y = rect[1]; y < rect[3]; ++y)
    {
        uint8_t* row = texels + (size_t)(y - rect[1]) * pitch;
        const uint32_t* source = base + (size_t)y * width;
        for (int x = rect[0]; x < rect[2]; ++x)
        {
            const uint32_t texel = source[x];
            PutTexel(row, x - rect[0], bits, (texel >> 16) & 0xff, (texel >> 8) & 0xff,
                     texel & 0xff);
        }
    }
    g_bspRenderServices->UnlockLightMap(texture);
    return 1;
    UNGUARD;
}

// Works in three passes whose order matters: write this frame's surfaces, restore those lit last
// frame but not rewritten, then set the surface colours and hand the entries over to the next
// frame.
void cLightEngine::ApplyDynamicLights()
{
    GUARD("cLightEngine::ApplyDynamicLights");
    if (!m_tree)
    {
        m_litCount[0] = m_litCount[1] = 0;
        return;
    }
    tBspSurface* surfaces = m_tree->m_surfaces;
    for (int i = 0; i < m_litCount[0]; ++i)
    {
        const tLitSurface& e = m_lit[0][i];
        tBspSurface& surface = surfaces[e.m_surface];
        // Index into last frame's table. If the surface now uses another texture or corner, the
        // index is left in place and the second pass restores the old rectangle.
        const int previous = surface.m_litEntry[1];
        // Rewritten whole this frame: last frame's rectangle needs no restoring.
        if (previous >= 0 && previous < m_litCount[1] && m_lit[1][previous].m_texture == e.m_texture &&
            m_lit[1][previous].m_rect[0] == e.m_rect[0] && m_lit[1][previous].m_rect[1] == e.m_rect[1])
            surface.m_litEntry[1] = -1;
        if (WriteLitSurface(e))
            ++m_updateCount;
    }
    for (int i = 0; i < m_litCount[1]; ++i)
    {
        const tLitSurface& p = m_lit[1][i];
        tBspSurface& surface = surfaces[p.m_surface];
        surface.m_flags |= BSP_SURF_LIGHTING_CHANGED;
        // Reset for every surface lit last frame. The third pass must come later, since it sets
        // the colour again for surfaces that are still lit.
        memset(surface.m_dynamicColour, 0, 3);
        if (surface.m_litEntry[1] != -1)
        {
            surface.m_litEntry[1] = -1;
            if (RestoreTextureRect(p.m_texture, p.m_page, p.m_rect))
                ++m_updateCount;
        }
    }
    for (int i = 0; i < m_litCount[0]; ++i)
    {
        tLitSurface& e = m_lit[0][i];
        tBspSurface& surface = surfaces[e.m_surface];
        surface.m_flags |= BSP_SURF_LIGHTING_CHANGED;
        // The rectangle's centre in texels x 256: half the edge sum times 256 is the sum times
        // 128. Edges 8 and 24 give 4096, which is texel 16.
        const int64_t sc = ((int64_t)e.m_rect[0] + e.m_rect[2]) * 128;
        const int64_t tc = ((int64_t)e.m_rect[1] + e.m_rect[3]) * 128;
        int64_t r = 0, g = 0, b = 0;
        for (int l = 0; l < e.m_lightCount; ++l)
        {
            const tLitLight& light = e.m_lights[l];
            const int64_t d = OctagonalDistance(light.m_s - sc, light.m_t - tc);
            if (d >= light.m_outer)
                continue;
            // One colour for the whole surface, taken at its centre with a ramp that starts at the
            // light's centre and ignores the inner radius: d 512 with outer 2048 gives 0.75.
            const float f = 1.0f - (float)d / (float)light.m_outer;
            r += (int64_t)((float)light.m_red * f);
            g += (int64_t)((float)light.m_green * f);
            b += (int64_t)((float)light.m_blue * f);
        }
        for (int l = 0; l < e.m_lightCount; ++l)
            e.m_mask[e.m_lights[l].m_index >> 5] &= ~(1u << (e.m_lights[l].m_index & 31));
        surface.m_dynamicColour[0] = (uint8_t)Channel(r);
        surface.m_dynamicColour[1] = (uint8_t)Channel(g);
        surface.m_dynamicColour[2] = (uint8_t)Channel(b);
        // The entry number stays valid because the whole tables are swapped below. Setting slot 0
        // to -1 makes the surface's next light open a new entry.
        surface.m_litEntry[1] = surface.m_litEntry[0];
        surface.m_litEntry[0] = -1;
    }
    // Swapping pointers and counts together turns this frame's table into last frame's without
    // copying entries.
    tLitSurface* table = m_lit[0];
    m_lit[0] = m_lit[1];
    m_lit[1] = table;
    const int count = m_litCount[0];
    m_litCount[0] = m_litCount[1];
    m_litCount[1] = count;
    UNGUARD;
}
