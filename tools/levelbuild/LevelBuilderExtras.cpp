// cLevelBuilder: INFO, light maps and static lights, brush models, the level map, the sky, the
// sound zones and the entity script.

#include "LevelBuilderInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace levelbuild
{
namespace
{
// Appends the object's bytes as they lie in memory, so T must be trivially copyable and the byte
// order is the host's. The argument's type sets the width in the file: callers cast to int32_t or
// pass floats on purpose, and changing a variable's type would change the layout.
template <class T> void PutBytes(std::vector<uint8_t>& out, const T& value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

// The known texels of the light-map pages: blue in the low byte, then green, red, spare 0.
uint32_t Texel(int x, int y, int page)
{
    // Each channel follows a different formula, so a texel read from the wrong column, row or page
    // gives a different colour. For x 3, y 5, page 1: red 3 + 10 + 31 = 44, green 9 + 5 = 14, blue
    // 3 ^ 5 ^ 1 = 7, so the value is 0x2c0e07.
    const uint32_t r = (uint32_t)(x + y * 2 + page * 31) & 0xff;
    const uint32_t g = (uint32_t)(x * 3 + y) & 0xff;
    const uint32_t b = (uint32_t)(x ^ y ^ page) & 0xff;
    return r << 16 | g << 8 | b;
}

// Filtering at a patch's edge reaches half a texel past it: the texels next to a baked patch that
// no patch covers take a covered neighbour's light, so the page's fill pattern does not show as
// coloured seams along the surfaces' edges.
void BleedPatchEdges(tBuiltLevel& lv)
{
    const int W = lv.m_pageWidth, H = lv.m_pageHeight;
    // One flag per texel, indexed like the pages: these lie one after another, so a row is page *
    // H + y. The rectangles are half-open; x1 and y1 are already outside the patch.
    std::vector<char> covered(lv.m_pages.size(), 0);
    for (const tLightMapRecord& r : lv.m_lightMaps)
        for (int y = r.m_y0; y < r.m_y1; ++y)
            for (int x = r.m_x0; x < r.m_x1; ++x)
                covered[((size_t)r.m_page * H + y) * W + x] = 1;
    // The sides before the corners.
    static const int kNear[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    // The result goes to a copy while the neighbours are read from the unchanged pages. This and
    // the covered flags keep the bleed to exactly one texel.
    std::vector<uint32_t> bled = lv.m_pages;
    for (int p = 0; p < lv.m_pageCount; ++p)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
            {
                const size_t at = ((size_t)p * H + y) * W + x;
                if (covered[at])
                    continue;
                // The first covered neighbour in table order wins, so between two patches the
                // texel takes the light of the one on its left. A texel with no covered neighbour
                // keeps its value.
                for (const auto& d : kNear)
                {
                    const int nx = x + d[0], ny = y + d[1];
                    // With nx or ny at -1 this unsigned index can wrap to a huge value. That does
                    // no harm as long as the range tests stay before covered[near] in the
                    // condition below. They also keep the search from running into the next row or
                    // page.
                    const size_t near = ((size_t)p * H + ny) * W + nx;
                    if (nx >= 0 && nx < W && ny >= 0 && ny < H && covered[near])
                    {
                        bled[at] = lv.m_pages[near];
                        break;
                    }
                }
            }
    lv.m_pages.swap(bled);
}

// One light record of the static light block (position .. links); the caller adds the type
// before it and the class's extra fields after it. The reserved word is written as 0.
void PutLightRecord(std::vector<uint8_t>& out, const cVector3& pos, const float colour[4],
                    float radius, int style, int on, int appearance,
                    const std::vector<std::pair<int32_t, int32_t>>& links)
{
    // The order and width of these writes are the record's layout. The links come last, preceded
    // by their count, because their number varies from light to light.
    PutBytes(out, pos);
    for (int i = 0; i < 4; ++i)
        PutBytes(out, colour[i]);
    PutBytes(out, radius);
    PutBytes(out, (int32_t)style);
    PutBytes(out, (int32_t)on);
    PutBytes(out, (int32_t)appearance);
    PutBytes(out, (int32_t)0); // reserved
    PutBytes(out, (int32_t)links.size());
    for (auto [surface, bit] : links)
    {
        PutBytes(out, surface);
        PutBytes(out, bit);
    }
}

// A surface's switchable lights: at most this many bits of the wanted variant.
constexpr int kMaxSwitchBits = 4;
// In degrees. The bake adds the two for the outer angle, 30 + 15 = 45, while the static block
// stores them as two separate values.
constexpr float kSpotHotspot = 30.0f, kSpotFalloff = 15.0f;
} // namespace

// Works in steps that depend on each other: the light list, the links of switchable lights to
// surfaces, the placement of one patch per variant, the page texels, then the static block. The
// links must be complete before the placement because they set the number of variants. Surfaces,
// planes, leaves and zones must already be built, and the surface vertices get their light-map
// coordinates here.
void cBuildState::MakeLight()
{
    tBuiltLevel& lv = m_level;
    const int W = m_desc.m_pageSize, H = m_desc.m_pageSize;
    const float texel = m_desc.m_texelSize;
    lv.m_hasLight = 1;
    lv.m_pageWidth = W;
    lv.m_pageHeight = H;
    lv.m_texelSize = texel;

    // The lights: the description's (suns first, as the engine reads the block), or a sun and
    // a switchable lamp over the first room's floor.
    std::vector<tLevelLight> lights;
    const bool custom = !m_desc.m_lights.empty();
    // Two passes put the suns first and keep the description's order within each group. From here
    // on a light's index means its place in this sorted list, not in the description.
    if (custom)
    {
        for (const tLevelLight& l : m_desc.m_lights)
            if (l.m_type == LEVEL_LIGHT_SUN)
                lights.push_back(l);
        for (const tLevelLight& l : m_desc.m_lights)
            if (l.m_type != LEVEL_LIGHT_SUN)
                lights.push_back(l);
    }
    else
    {
        // Needs at least one zone. The lamp hangs 16 units below the ceiling in the middle of the
        // room; its style 1 makes it switchable and its on word is 0.
        const tAABB& room = m_zoneBox[0];
        lights.push_back(tLevelLight{LEVEL_LIGHT_SUN, cVector3(0.3f, -0.9f, 0.3f), {1.0f, 0.95f, 0.8f}, 0.0f, 0, 0, 0});
        lights.push_back(tLevelLight{LEVEL_LIGHT_POINT,
                                     cVector3((room.m_min.x + room.m_max.x) * 0.5f, room.m_max.y - 16.0f,
                                              (room.m_min.z + room.m_max.z) * 0.5f),
                                     {1.0f, 0.9f, 0.7f},
                                     500.0f,
                                     1,
                                     0,
                                     0});
    }
    // The bake uses the first three values; all four are written at the head of the static block.
    const float ambient[4] = {0.25f, 0.25f, 0.3f, 1.0f};

    // The zone of every leaf surface (brush sides have none); suns light the sky rooms.
    std::vector<int> surfaceZone(lv.m_surfaces.size(), -1);
    // Leaves name their surfaces as a range, so the zone is spread over that range. Surfaces in no
    // leaf keep -1, which the bake must test before it uses the value as an index.
    for (const tBspLeaf& leaf : lv.m_leaves)
        for (int s = leaf.m_firstSurface; s < leaf.m_firstSurface + leaf.m_surfaceCount; ++s)
            surfaceZone[s] = leaf.m_zone;

    // Links of the switchable lights: per surface, (light, bit) in the order found.
    std::vector<std::vector<std::pair<int, int>>> links(lv.m_surfaces.size());
    // The same links seen from the light, as (surface, bit). This side goes into the file; the
    // per-surface side sets the variant count and steers the bake. Both must be filled together.
    std::vector<std::vector<std::pair<int32_t, int32_t>>> lightLinks(lights.size());
    for (size_t li = 0; li < lights.size(); ++li)
    {
        const tLevelLight& l = lights[li];
        // A sun gets no links even with style 1, so it adds no variants and shines in every
        // variant of a surface.
        if (l.m_style != 1 || l.m_type == LEVEL_LIGHT_SUN)
            continue;
        std::vector<int> reached;
        if (!custom)
            reached = m_zeroFloorSurfaces;
        else
            for (size_t s = 0; s < lv.m_surfaces.size(); ++s)
            {
                const tBspSurface& surface = lv.m_surfaces[s];
                const tBspPlane& plane = lv.m_planes[surface.m_plane];
                // A surface is skipped when the light lies behind it or exactly in its plane,
                // since it could receive nothing from there.
                if (DotProduct(plane.m_normal, l.m_pos) - plane.m_dist <= 0.0f)
                    continue;
                // The nearest point of the surface's bounds within the radius.
                float d2 = 0.0f;
                // Clamping the light's position to the bounds gives their nearest point, and
                // squared distances avoid a root. A lamp at height 240 straight above a floor at 0
                // gives 57600, under 500 * 500 = 250000, so that floor is linked. Walls in between
                // are not considered.
                for (int a = 0; a < 3; ++a)
                {
                    const float v = std::max(surface.m_bounds.m_min[a], std::min(l.m_pos[a], surface.m_bounds.m_max[a]));
                    d2 += (v - l.m_pos[a]) * (v - l.m_pos[a]);
                }
                if (d2 < l.m_radius * l.m_radius)
                    reached.push_back((int)s);
            }
        // The bit is the light's place among the links of this one surface, so the same light can
        // have bit 0 on one surface and bit 1 on another. A surface that already has four links
        // takes no more; a further light gets no bit there, and the bake then leaves it out of
        // that surface.
        for (int s : reached)
            if ((int)links[s].size() < kMaxSwitchBits)
            {
                const int bit = (int)links[s].size();
                links[s].emplace_back((int)li, bit);
                lightLinks[li].emplace_back(s, bit);
            }
        // Records the surfaces of the first switchable light that reached anything; later lights
        // find the list filled and leave it alone.
        if (lv.m_switchedSurfaces.empty())
            for (auto [s, bit] : lightLinks[li])
                lv.m_switchedSurfaces.push_back(s);
    }

    // Patches are packed in shelves: left to right, with the next shelf starting below the tallest
    // patch of the current one. At page width 256, patches 34 wide fit seven to a shelf (238); the
    // eighth would end at 272 and starts a new shelf.
    int page = 0, x = 0, y = 0, shelf = 0;
    auto place = [&](int w, int h, int& px, int& py, int& pp)
    {
        if (x + w > W)
        {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        // Tested after the possible change of shelf, as y may just have grown. Earlier pages are
        // not revisited, so their leftover space stays free. The caller limits w and h to the page
        // size; a larger patch would not fit even on a new page.
        if (y + h > H)
        {
            ++page;
            x = y = shelf = 0;
        }
        px = x;
        py = y;
        pp = page;
        x += w;
        shelf = std::max(shelf, h);
    };
    // The variant of every record: (surface, variant).
    std::vector<std::pair<int, int>> recordOwner;
    for (size_t s = 0; s < lv.m_surfaces.size(); ++s)
    {
        tBspSurface& surface = lv.m_surfaces[s];
        const tBspPlane& plane = lv.m_planes[surface.m_plane];
        // Plane types 0 to 2 are the positive axes and 3 to 5 the negative ones, so the remainder
        // is the axis. The other two follow in cyclic order: for a floor (axis 1) b is z and c is
        // x, so the light map's S runs along z.
        const int axis = plane.m_type % 3, b = (axis + 1) % 3, c = (axis + 2) % 3;
        const float extentB = surface.m_bounds.m_max[b] - surface.m_bounds.m_min[b];
        const float extentC = surface.m_bounds.m_max[c] - surface.m_bounds.m_min[c];
        // Rounded up so that the patch covers the whole surface: 512 units at 16 a texel give 32,
        // 520 give 33. The lower limit keeps a thin surface from getting an empty patch, the upper
        // one keeps the patch on a page.
        const int w = std::min(W, std::max(1, (int)std::ceil(extentB / texel)));
        const int h = std::min(H, std::max(1, (int)std::ceil(extentC / texel)));
        surface.m_firstLightMap = (int32_t)lv.m_lightMaps.size();
        // One record per on/off combination of the linked lights, stored in a row: variant v is
        // record m_firstLightMap + v, and bit k of v says whether the light with bit k shines. Two
        // links make four records; variant 0 has all of them off.
        const int variants = 1 << links[s].size();
        for (int v = 0; v < variants; ++v)
        {
            // A ring of one texel round every chart, which the bleed below fills with the
            // chart's own edge: bilinear filtering at a chart's edge reads half a texel past it,
            // and a neighbouring chart's light there (another surface, lit otherwise) shows as a
            // streak along the surface's edge.
            int px, py, pp;
            // A 32 x 32 chart reserves 34 x 34 and moves in by one texel. A chart too large for a
            // ring on an axis stays at the start of its place on that axis, which is why the shift
            // is tested for width and height separately.
            place(std::min(W, w + 2), std::min(H, h + 2), px, py, pp);
            if (w + 2 <= W)
                ++px;
            if (h + 2 <= H)
                ++py;
            tLightMapRecord r{};
            r.m_page = pp;
            r.m_offsetU = (float)px / (float)W;
            r.m_offsetV = (float)py / (float)H;
            r.m_x0 = px;
            r.m_y0 = py;
            r.m_x1 = px + w;
            r.m_y1 = py + h;
            // The origin is the point that falls on the page's corner, not on the patch's, so the
            // axes give page coordinates directly. With the surface starting at 0, px 1, texel 16
            // and W 256, the origin is -16: a vertex at 0 gets 16 / 4096 = 1/256, and one at 512
            // gets 528 / 4096 = 33/256, the patch's two edges.
            r.m_origin.Set(0.0f, 0.0f, 0.0f);
            r.m_origin[axis] = surface.m_bounds.m_min[axis];
            r.m_origin[b] = surface.m_bounds.m_min[b] - (float)px * texel;
            r.m_origin[c] = surface.m_bounds.m_min[c] - (float)py * texel;
            r.m_axisS.Set(0.0f, 0.0f, 0.0f);
            r.m_axisT.Set(0.0f, 0.0f, 0.0f);
            r.m_axisS[b] = 1.0f / ((float)W * texel);
            r.m_axisT[c] = 1.0f / ((float)H * texel);
            lv.m_lightMaps.push_back(r);
            recordOwner.emplace_back((int)s, v);
        }
        // The vertices carry the coordinates of variant 0. The other variants have the same axes
        // and size and differ in page, offset, rectangle and origin, so their position has to come
        // from their own records.
        const tLightMapRecord& r0 = lv.m_lightMaps[surface.m_firstLightMap];
        for (tBspVertex& v : lv.m_surfaceVertices[s])
        {
            const cVector3 d(v.m_pos.x - r0.m_origin.x, v.m_pos.y - r0.m_origin.y,
                             v.m_pos.z - r0.m_origin.z);
            v.m_lightUV[0] = DotProduct(d, r0.m_axisS);
            v.m_lightUV[1] = DotProduct(d, r0.m_axisT);
        }
    }
    lv.m_pageCount = lv.m_lightMaps.empty() ? 0 : page + 1;
    // The cast makes the product size_t before the multiplication, so large page counts do not
    // overflow int. With no records there are no pages.
    lv.m_pages.resize((size_t)lv.m_pageCount * W * H);
    // Every texel gets the pattern first. Without a bake this is the final content; with one, the
    // patches and the ring round them are overwritten and the rest of the page keeps the pattern.
    for (int p = 0; p < lv.m_pageCount; ++p)
        for (int yy = 0; yy < H; ++yy)
            for (int xx = 0; xx < W; ++xx)
                lv.m_pages[((size_t)p * H + yy) * W + xx] = Texel(xx, yy, p);
    if (m_desc.m_lightBake)
        for (size_t k = 0; k < lv.m_lightMaps.size(); ++k)
        {
            // recordOwner was filled in step with m_lightMaps, so the same index gives the
            // record's surface and variant.
            const auto [s, variant] = recordOwner[k];
            const tBspSurface& surface = lv.m_surfaces[s];
            const cVector3& n = lv.m_planes[surface.m_plane].m_normal;
            const int axis = lv.m_planes[surface.m_plane].m_type % 3, b = (axis + 1) % 3, c = (axis + 2) % 3;
            const tLightMapRecord& r = lv.m_lightMaps[k];
            for (int yy = r.m_y0; yy < r.m_y1; ++yy)
                for (int xx = r.m_x0; xx < r.m_x1; ++xx)
                {
                    // The texel's centre on the surface's plane.
                    cVector3 p;
                    // The origin was not shifted along the normal's axis, so it holds the
                    // surface's own coordinate there. On the other two, xx and yy count from the
                    // page's corner as the origin does: with px 1 and texel 16, column 1 gives -16
                    // + 24 = 8, half a texel inside the surface.
                    p[axis] = r.m_origin[axis];
                    p[b] = r.m_origin[b] + ((float)xx + 0.5f) * texel;
                    p[c] = r.m_origin[c] + ((float)yy + 0.5f) * texel;
                    // Light is summed on the 0 to 255 scale without a limit and clamped once when
                    // packed, so the order of the lights changes nothing beyond float rounding.
                    float sum[3] = {ambient[0] * 255.0f, ambient[1] * 255.0f, ambient[2] * 255.0f};
                    for (size_t li = 0; li < lights.size(); ++li)
                    {
                        const tLevelLight& l = lights[li];
                        float f = 0.0f;
                        if (l.m_type == LEVEL_LIGHT_SUN)
                        {
                            // A sun's m_pos is the direction its light travels, so the negated
                            // vector points to the sun. The default (0.3, -0.9, 0.3) has length
                            // 0.995 and gives an upward floor 0.9 / 0.995 = 0.90.
                            cVector3 toSun = VectorNegate(l.m_pos);
                            // The zone test has to stay first, since -1 must not index m_zoneSky.
                            if (surfaceZone[s] < 0 || !m_zoneSky[surfaceZone[s]] || !toSun.Normalize())
                                continue;
                            f = std::max(0.0f, DotProduct(n, toSun));
                        }
                        else
                        {
                            if (l.m_style == 1)
                            {
                                // A switchable light lights only the variants with its bit.
                                int bit = -1;
                                for (auto [light, linkBit] : links[s])
                                    if (light == (int)li)
                                        bit = linkBit;
                                // With bit 1 of two, the light shines in variants 2 and 3 and is
                                // left out of 0 and 1. A light without a link to this surface
                                // contributes to none of its variants.
                                if (bit < 0 || !(variant & (1 << bit)))
                                    continue;
                            }
                            cVector3 d = VectorSubtract(l.m_pos, p);
                            const float dist = d.Length();
                            // Keeps both divisions below valid: a zero distance has no direction,
                            // and a radius of 0 fails the comparison for every distance. Written
                            // as a negation, it also drops a distance that is not a number.
                            if (!(dist < l.m_radius) || dist == 0.0f)
                                continue;
                            d = VectorScale(d, 1.0f / dist);
                            // Falls off linearly with distance: at 240 of radius 500 the factor is
                            // 1 - 0.48 = 0.52, before the angle to the surface is counted.
                            // Surfaces turned away give 0, not negative light.
                            f = (1.0f - dist / l.m_radius) * std::max(0.0f, DotProduct(n, d));
                            if (l.m_type == LEVEL_LIGHT_SPOT)
                            {
                                const float cone = -d.y; // the spot shines straight down
                                const float cosOut = std::cos((kSpotHotspot + kSpotFalloff) * 0.017453292f);
                                const float cosIn = std::cos(kSpotHotspot * 0.017453292f);
                                f *= cone >= cosIn ? 1.0f : cone <= cosOut ? 0.0f : (cone - cosOut) / (cosIn - cosOut);
                            }
                        }
                        for (int ch = 0; ch < 3; ++ch)
                            sum[ch] += l.m_colour[ch] * 255.0f * f;
                    }
                    // Red is shifted in first and ends in bits 16 to 23, the same layout as Texel.
                    // The clamp must come before the cast, as converting a negative or too large
                    // float to an unsigned integer is undefined. Sums of 300, 127.5 and 63.75
                    // become 255, 127 and 63, or 0xff7f3f.
                    uint32_t texelValue = 0;
                    for (int ch = 0; ch < 3; ++ch)
                        texelValue = texelValue << 8 | (uint32_t)std::min(255.0f, std::max(0.0f, sum[ch]));
                    lv.m_pages[((size_t)r.m_page * H + yy) * W + xx] = texelValue;
                }
        }
    // Runs after all patches are baked, because it copies finished texels. Without a bake it is
    // left out, so the pattern stays as Texel defines it.
    if (m_desc.m_lightBake)
        BleedPatchEdges(lv);

    // The static light block.
    std::vector<uint8_t>& block = lv.m_staticLights;
    // The block is the ambient colour, the number of lights, then for each light its type, the
    // common record and the fields of its type. The type comes first because it tells a reader
    // which extra fields follow.
    for (float a : ambient)
        PutBytes(block, a);
    PutBytes(block, (int32_t)lights.size());
    for (size_t li = 0; li < lights.size(); ++li)
    {
        const tLevelLight& l = lights[li];
        const float colour[4] = {l.m_colour[0], l.m_colour[1], l.m_colour[2], 1.0f};
        PutBytes(block, (int32_t)l.m_type);
        if (l.m_type == LEVEL_LIGHT_SUN)
        {
            // A sun's position and radius are written as 0 with no links; its direction follows
            // the record instead.
            PutLightRecord(block, cVector3(0.0f, 0.0f, 0.0f), colour, 0.0f, l.m_style, l.m_on, l.m_appearance, {});
            PutBytes(block, l.m_pos);
        }
        else
        {
            PutLightRecord(block, l.m_pos, colour, l.m_radius, l.m_style, l.m_on, l.m_appearance, lightLinks[li]);
            if (l.m_type == LEVEL_LIGHT_SPOT)
            {
                PutBytes(block, kSpotHotspot);
                PutBytes(block, kSpotFalloff);
                PutBytes(block, cVector3(0.0f, -1.0f, 0.0f));
            }
        }
    }
}

// Appends each model to flat lists shared by all models. The records hold counts and no start
// positions, so brushes, sides, points, shaders and meshes must stay in the order of the models.
// The fixed models stand around the middle of the first zone's floor, so one zone must exist; the
// description's models follow them. Brush geometry is relative to the model's position.
void cBuildState::MakeModels()
{
    tBuiltLevel& lv = m_level;
    const tAABB& room = m_zoneBox[0];
    const cVector3 centre((room.m_min.x + room.m_max.x) * 0.5f, room.m_min.y,
                          (room.m_min.z + room.m_max.z) * 0.5f);

    // One brush of a model: its centre in model space, half-sizes, shader, and whether it is a
    // single polygon (flat on z).
    struct tPart
    {
        cVector3 centre;
        cVector3 extents;
        // A borrowed pointer, as is the model's name below: the text must outlive the list of
        // definitions.
        const char* shader;
        int pane;
    };
    struct tModelDef
    {
        const char* name;
        cVector3 position;
        std::vector<tPart> parts;
    };
    // Each position is raised by the model's half height so that it stands on the floor. For
    // ~crate2 that is 48: its lower box spans -48 to 0 and its upper one 0 to 48.
    const std::vector<tModelDef> defs = {
        {"~door1", cVector3(centre.x - 96.0f, centre.y + 64.0f, centre.z),
         {{cVector3(0.0f, 0.0f, 0.0f), cVector3(32.0f, 64.0f, 4.0f), "door", 0}}},
        {"~pane1", cVector3(centre.x + 96.0f, centre.y + 48.0f, centre.z),
         {{cVector3(0.0f, 0.0f, 0.0f), cVector3(32.0f, 48.0f, 0.0f), "glass", 1}}},
        // A box on a box, one shader each.
        {"~crate2", cVector3(centre.x, centre.y + 48.0f, centre.z + 128.0f),
         {{cVector3(0.0f, -24.0f, 0.0f), cVector3(32.0f, 24.0f, 32.0f), "crate", 0},
          {cVector3(0.0f, 24.0f, 0.0f), cVector3(16.0f, 24.0f, 16.0f), "door", 0}}},
    };
    // The description's named boxes, each one brush around its box's centre.
    std::vector<std::string> namedKeep;
    std::vector<tModelDef> all = defs;
    for (const tLevelModel& named : m_desc.m_namedModels)
    {
        namedKeep.push_back("~" + named.m_name);
        const cVector3 c((named.m_box.m_min.x + named.m_box.m_max.x) * 0.5f,
                         (named.m_box.m_min.y + named.m_box.m_max.y) * 0.5f,
                         (named.m_box.m_min.z + named.m_box.m_max.z) * 0.5f);
        const cVector3 half = VectorSubtract(named.m_box.m_max, c);
        // Name and shader stay null here and are filled in by the next loop; nothing may read them
        // in between.
        all.push_back({nullptr, c, {{cVector3(0.0f, 0.0f, 0.0f), half, nullptr, 0}}});
    }
    // Pointers into namedKeep are taken only once it has stopped growing. A push_back can move its
    // strings, and the pointers taken earlier would then dangle. The shader names live in the
    // description, which has to stay unchanged while this runs.
    for (size_t k = 0; k < m_desc.m_namedModels.size(); ++k)
    {
        tModelDef& def = all[defs.size() + k];
        def.name = namedKeep[k].c_str();
        def.parts[0].shader = m_desc.m_namedModels[k].m_shader.c_str();
    }
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const tModelDef& def : all)
    {
        tBspModel m{};
        snprintf(m.m_name, sizeof(m.m_name), "%s", def.name);
        m.m_brushCount = (int32_t)def.parts.size();
        m.m_position = def.position;
        std::memcpy(m.m_matrix, identity, sizeof(identity));
        // The model's box: the union of its brushes, around the model's origin.
        cVector3 lo(0.0f, 0.0f, 0.0f), hi(0.0f, 0.0f, 0.0f);
        for (size_t k = 0; k < def.parts.size(); ++k)
            for (int a = 0; a < 3; ++a)
            {
                const float l = def.parts[k].centre[a] - def.parts[k].extents[a];
                const float h = def.parts[k].centre[a] + def.parts[k].extents[a];
                // The first brush replaces the zero start values instead of being merged with
                // them, so a model whose brushes lie to one side of its origin does not get a box
                // stretched to the origin.
                lo[a] = k == 0 ? l : std::min(lo[a], l);
                hi[a] = k == 0 ? h : std::max(hi[a], h);
            }
        m.m_bounds.m_min = cVector3(def.position.x + lo.x, def.position.y + lo.y,
                                    def.position.z + lo.z);
        m.m_bounds.m_max = cVector3(def.position.x + hi.x, def.position.y + hi.y,
                                    def.position.z + hi.z);
        // On each axis the farthest reach from the origin to either side: with lo -10 and hi 30 it
        // is 30. A box of these half-sizes around the position encloses the model even when it is
        // off centre.
        m.m_positions[0].Set(std::max(-lo.x, hi.x), 0.0f, 0.0f);
        m.m_positions[1].Set(0.0f, std::max(-lo.y, hi.y), 0.0f);
        m.m_positions[2].Set(0.0f, 0.0f, std::max(-lo.z, hi.z));

        // One shader (and one mesh) per distinct shader name, in order of first use.
        std::vector<std::string> shaders;
        // The comparison is by text, not by pointer, because the list holds std::string. Equal
        // names from different parts therefore share a shader and a mesh.
        for (const tPart& part : def.parts)
            if (std::find(shaders.begin(), shaders.end(), part.shader) == shaders.end())
                shaders.push_back(part.shader);
        m.m_shaderCount = (int32_t)shaders.size();
        lv.m_models.push_back(m);
        std::vector<std::vector<tBspMeshVertex>> vertices(shaders.size());
        std::vector<std::vector<uint16_t>> indices(shaders.size());
        for (const std::string& name : shaders)
        {
            tBspShader shader{};
            snprintf(shader.m_name, sizeof(shader.m_name), "%s", name.c_str());
            shader.m_index = -1;
            lv.m_modelShaders.push_back(shader);
        }

        for (const tPart& part : def.parts)
        {
            // Counts within this model, not in m_modelShaders: 0 is the model's own first shader.
            const int shaderIndex =
                (int)(std::find(shaders.begin(), shaders.end(), part.shader) - shaders.begin());
            tBspModelBrush brush{};
            brush.m_flags = part.pane ? BSP_BRUSH_SINGLE_POLYGON : 0;
            brush.m_centre = part.centre;
            for (int i = 0; i < 9; ++i)
                brush.m_axes[i] = identity[i];
            brush.m_extents = part.extents;
            brush.m_bounds.m_min.Set(part.centre.x - part.extents.x, part.centre.y - part.extents.y,
                                     part.centre.z - part.extents.z);
            brush.m_bounds.m_max.Set(part.centre.x + part.extents.x, part.centre.y + part.extents.y,
                                     part.centre.z + part.extents.z);
            // Sides: (axis, positive) pairs; a pane has the two faces of its flat z axis.
            std::vector<std::pair<int, int>> faces;
            // A pane has zero extent on z, so its two faces lie in one plane with opposite
            // normals.
            if (part.pane)
                faces = {{2, 1}, {2, 0}};
            else
                for (int axis = 0; axis < 3; ++axis)
                {
                    faces.push_back({axis, 1});
                    faces.push_back({axis, 0});
                }
            std::vector<tBspMeshVertex>& mv = vertices[shaderIndex];
            std::vector<uint16_t>& mi = indices[shaderIndex];
            for (const auto& [axis, positive] : faces)
            {
                const int b = (axis + 1) % 3, c = (axis + 2) % 3;
                tBspModelSide side{};
                side.m_plane.m_normal.Set(0.0f, 0.0f, 0.0f);
                side.m_plane.m_normal[axis] = positive ? 1.0f : -1.0f;
                const float coord = positive ? part.centre[axis] + part.extents[axis]
                                             : part.centre[axis] - part.extents[axis];
                // Points on the plane satisfy normal . p = dist, so a negative face stores its
                // coordinate negated: the face at -32 has normal -1 and distance 32. Its type is
                // the axis plus 3 and its sign bit is set for that axis, for example type 5 and
                // bits 4 for -z.
                side.m_plane.m_dist = positive ? coord : -coord;
                side.m_plane.m_type = (uint16_t)(positive ? axis : 3 + axis);
                side.m_plane.m_signBits = (uint16_t)(positive ? 0 : 1 << axis);
                side.m_shader = shaderIndex;
                side.m_pointCount = 4;
                side.m_axisS.Set(0.0f, 0.0f, 0.0f);
                side.m_axisT.Set(0.0f, 0.0f, 0.0f);
                // The texture repeats every 64 units in model space. The mesh coordinates below
                // use the same scale and the same axes b and c, so side and mesh agree.
                side.m_axisS[b] = 1.0f / 64.0f;
                side.m_axisT[c] = 1.0f / 64.0f;
                side.m_worldNormal = side.m_plane.m_normal;
                // Moving the plane adds normal . position; this holds because the matrix is the
                // identity. For a model at x 100 a +x face with distance 32 gets 132, and a -x
                // face with distance 32 gets -68, which is the plane x = 68.
                side.m_worldDist =
                    side.m_plane.m_dist + DotProduct(side.m_plane.m_normal, def.position);
                side.m_firstDecal = -1;
                const float flo[2] = {part.centre[b] - part.extents[b],
                                      part.centre[c] - part.extents[c]};
                const float fhi[2] = {part.centre[b] + part.extents[b],
                                      part.centre[c] + part.extents[c]};
                cVector3 corners[4];
                QuadCorners(axis, coord, flo, fhi, positive != 0, corners);
                // Taken before the corners are added, so it is the number of the face's first
                // vertex in the mesh of this shader. Indices are 16 bits wide, so one mesh can
                // address 65536 vertices; a box takes 24.
                const uint16_t base = (uint16_t)mv.size();
                for (const cVector3& corner : corners)
                {
                    lv.m_modelPoints.push_back(corner);
                    lv.m_modelNormals.push_back(side.m_plane.m_normal);
                    tBspMeshVertex v{};
                    v.m_pos = corner;
                    v.m_normal = side.m_plane.m_normal;
                    v.m_u = corner[b] / 64.0f;
                    v.m_v = corner[c] / 64.0f;
                    mv.push_back(v);
                }
                // Two triangles share the diagonal from corner 0 to corner 2. The second face of a
                // mesh has base 4 and gives 4, 5, 6 and 4, 6, 7.
                for (uint16_t k : {0, 1, 2, 0, 2, 3})
                    mi.push_back((uint16_t)(base + k));
                lv.m_modelSides.push_back(side);
            }
            brush.m_sideCount = (int32_t)faces.size();
            lv.m_modelBrushes.push_back(brush);
        }
        // One mesh per shader in the shaders' order, so the mesh's place tells which of the
        // model's shaders it uses. The three lists grow together and must keep the same length.
        for (size_t k = 0; k < shaders.size(); ++k)
        {
            tBspModelMesh mesh{};
            mesh.m_shader = -1;
            mesh.m_vertexCount = (int32_t)vertices[k].size();
            mesh.m_indexCount = (int32_t)indices[k].size();
            lv.m_modelMeshes.push_back(mesh);
            lv.m_meshVertices.push_back(vertices[k]);
            lv.m_meshIndices.push_back(indices[k]);
        }
    }
}

// The level map: rooms standing at the same height make a floor (lowest first), each room's
// outline its four points and lines; the agents stand in the first room, information points mark
// the first room, the first sky room and each upper floor, and two exits lie in the last room of
// the ground floor and in the first room of the top floor (the ground floor's second room when
// there is one floor).
void cBuildState::MakeMap()
{
    // Heights are compared exactly, so rooms at 0 and 0.5 make two floors. Corridors and water add
    // no floor.
    std::vector<float> heights;
    for (int z = 0; z < m_zoneCount; ++z)
        if (m_zoneKind[z] == LEVEL_ROOM &&
            std::find(heights.begin(), heights.end(), m_zoneBox[z].m_min.y) == heights.end())
            heights.push_back(m_zoneBox[z].m_min.y);
    std::sort(heights.begin(), heights.end());
    const tAABB& world = m_level.m_world;
    const int F = (int)heights.size();
    auto middle = [](const tAABB& b)
    { return cVector3((b.m_min.x + b.m_max.x) * 0.5f, b.m_min.y, (b.m_min.z + b.m_max.z) * 0.5f); };

    struct tInfo
    {
        std::string text;
        cVector3 pos;
    };
    struct tExit
    {
        tAABB box;
    };
    std::vector<cVector3> points, agents;
    std::vector<int32_t> lineEnds, firstLines;
    std::vector<uint8_t> lineCounts;
    std::vector<tInfo> infos;
    std::vector<tExit> exits;
    std::vector<int32_t> floorFirst, floorCount, floorRanges;
    std::vector<float> floorHeights;
    for (int f = 0; f < F; ++f)
    {
        std::vector<int> rooms;
        for (int z = 0; z < m_zoneCount; ++z)
            if (m_zoneKind[z] == LEVEL_ROOM && m_zoneBox[z].m_min.y == heights[f])
                rooms.push_back(z);
        // Taken before the floor's points are added; the count is the difference afterwards, so a
        // floor's points must stay in one run.
        floorFirst.push_back((int32_t)points.size());
        for (int z : rooms)
        {
            const tAABB& b = m_zoneBox[z];
            const int base = (int)points.size();
            points.push_back(cVector3(b.m_min.x, b.m_min.y, b.m_min.z));
            points.push_back(cVector3(b.m_max.x, b.m_min.y, b.m_min.z));
            points.push_back(cVector3(b.m_max.x, b.m_min.y, b.m_max.z));
            points.push_back(cVector3(b.m_min.x, b.m_min.y, b.m_max.z));
            for (int k = 0; k < 4; ++k)
            {
                firstLines.push_back((int32_t)lineEnds.size());
                lineCounts.push_back(2);
                // Each corner stores its two neighbours in the outline: corner 0 links to 3 and 1,
                // corner 1 to 0 and 2. An edge is thus held twice, once from either end. The
                // numbers count through all floors, as base is the position in the common list.
                lineEnds.push_back(base + (k + 3) % 4);
                lineEnds.push_back(base + (k + 1) % 4);
            }
        }
        floorCount.push_back((int32_t)points.size() - floorFirst.back());
        // A height belongs to the floor when lower < h < upper.
        floorHeights.push_back(heights[f] - 1.0f);
        floorHeights.push_back(f + 1 < F ? heights[f + 1] - 1.0f : world.m_max.y + 1.0f);

        // Remembered before anything is added for this floor, so that its agents, infos and exits
        // form one run each and can be written as first and count.
        const int firstAgent = (int)agents.size(), firstInfo = (int)infos.size(),
                  firstExit = (int)exits.size();
        // rooms is not empty here, because every height was taken from a room and the same exact
        // comparison finds that room again.
        const cVector3 start = middle(m_zoneBox[rooms[0]]);
        if (f == 0)
        {
            for (float dx : {-64.0f, 64.0f})
                for (float dz : {-64.0f, 64.0f})
                    agents.push_back(cVector3(start.x + dx, start.y, start.z + dz));
            infos.push_back({"Start area", start});
            for (int z : rooms)
                if (m_zoneSky[z])
                {
                    infos.push_back({"Open sky: rain", middle(m_zoneBox[z])});
                    break;
                }
            exits.push_back({m_zoneBox[rooms.back()]});
            if (F == 1 && rooms.size() > 1)
                exits.push_back({m_zoneBox[rooms[1]]});
        }
        else
            infos.push_back({"Upper floor " + std::to_string(f), start});
        if (f > 0 && f == F - 1)
            exits.push_back({m_zoneBox[rooms[0]]});
        // The description's own points of this floor.
        const float lower = floorHeights[floorHeights.size() - 2];
        const float upper = floorHeights.back();
        for (const tLevelMapPoint& p : m_desc.m_mapPoints)
        {
            // The lowest floor has no lower limit and the highest no upper one, so points outside
            // the world's height still land on a floor. In between, one floor's upper limit is the
            // next one's lower limit, and the half-open test puts each point on a single floor:
            // with floors at 0 and 256, height 254 is on the first and 255 on the second.
            const bool here = (f == 0 || p.m_pos.y >= lower) && (f == F - 1 || p.m_pos.y < upper);
            if (!here)
                continue;
            if (p.m_kind == LEVEL_MAP_AGENT)
                agents.push_back(p.m_pos);
            else if (p.m_kind == LEVEL_MAP_INFO)
                infos.push_back({p.m_name, p.m_pos});
            else
                exits.push_back({tAABB{cVector3(p.m_pos.x - 64.0f, p.m_pos.y, p.m_pos.z - 64.0f),
                                       cVector3(p.m_pos.x + 64.0f, p.m_pos.y + 128.0f,
                                                p.m_pos.z + 64.0f)}});
        }
        // Six numbers a floor: first and count of its agents, infos and exits, in that order.
        for (int32_t v : {firstAgent, (int)agents.size() - firstAgent, firstInfo,
                          (int)infos.size() - firstInfo, firstExit, (int)exits.size() - firstExit})
            floorRanges.push_back(v);
    }

    std::vector<uint8_t>& out = m_level.m_map;
    // The counts go first since the arrays after them carry no lengths of their own. The order of
    // the writes from here to the end is the map's layout.
    const int32_t P = (int32_t)points.size(), L = (int32_t)lineEnds.size();
    for (int32_t v : {P, L, (int32_t)F, (int32_t)agents.size(), (int32_t)infos.size(),
                      (int32_t)exits.size()})
        PutBytes(out, v);
    PutBytes(out, world);
    PutBytes(out, world.m_max.x - world.m_min.x);
    PutBytes(out, world.m_max.z - world.m_min.z);
    PutBytes(out, 0.0f);
    PutBytes(out, 0.0f);
    for (const cVector3& p : points)
        PutBytes(out, p);
    out.insert(out.end(), lineCounts.begin(), lineCounts.end());
    for (int32_t f : firstLines)
        PutBytes(out, f);
    for (int32_t e : lineEnds)
        PutBytes(out, e);
    // One zero byte per line end, as many as the L entries written just before.
    out.insert(out.end(), (size_t)L, 0);
    for (int32_t v : floorFirst)
        PutBytes(out, v);
    for (int32_t v : floorCount)
        PutBytes(out, v);
    for (float v : floorHeights)
        PutBytes(out, v);
    for (int32_t v : floorRanges)
        PutBytes(out, v);
    for (const cVector3& a : agents)
        PutBytes(out, a);
    for (const tInfo& info : infos)
    {
        // Cleared in full because all 260 bytes go into the map; the rest after a short name must
        // be zeros and not leftovers of the stack. snprintf cuts longer names and keeps the final
        // zero.
        char text[260] = {};
        snprintf(text, sizeof(text), "%s", info.text.c_str());
        out.insert(out.end(), text, text + sizeof(text));
        PutBytes(out, info.pos);
    }
    for (const tExit& e : exits)
    {
        PutBytes(out, e.box.m_min);
        PutBytes(out, e.box.m_max);
        // The point written after the box lies in its middle on x and z, but at its floor on y.
        PutBytes(out, middle(e.box));
    }
}

// Builds six faces of 8 x 8 cells. Face f lies on axis f % 3, the positive sides first, which must
// match the order of the names.
void cBuildState::MakeSky()
{
    static const char* const names[6] = {"sky_test_px", "sky_test_py", "sky_test_pz",
                                         "sky_test_nx", "sky_test_ny", "sky_test_nz"};
    // The sky is drawn around the eye inside the game camera's far plane (500 units): a box
    // of half size 250 keeps even its corners (433 away) in view.
    const float size = 250.0f;
    m_level.m_sky.assign(6, tBspSkyFace{});
    for (int f = 0; f < 6; ++f)
    {
        tBspSkyFace& face = m_level.m_sky[f];
        snprintf(face.m_shaderName, sizeof(face.m_shaderName), "%s", names[f]);
        face.m_shader = -1;
        const int axis = f % 3, b = (axis + 1) % 3, c = (axis + 2) % 3;
        const bool positive = f < 3;
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
            {
                tBspSkyCell& cell = face.m_cells[row * 8 + col];
                // A cell is 500 / 8 = 62.5 units wide: column 0 spans -250 to -187.5, column 7
                // ends at 250. Columns run along b and rows along c.
                const float lo[2] = {-size + col * (2 * size / 8), -size + row * (2 * size / 8)};
                const float hi[2] = {lo[0] + 2 * size / 8, lo[1] + 2 * size / 8};
                cVector3 corners[4];
                // Seen from inside the box: wound about the inward normal.
                QuadCorners(axis, positive ? size : -size, lo, hi, !positive, corners);
                for (int k = 0; k < 4; ++k)
                {
                    tBspVertex& v = cell.m_corners[k];
                    v = tBspVertex{};
                    v.m_pos = corners[k];
                    v.m_normal.Set(0.0f, 0.0f, 0.0f);
                    v.m_normal[axis] = positive ? -1.0f : 1.0f;
                    // The texture spans the whole face once, not each cell: the corner at -187.5
                    // gets 62.5 / 500 = 0.125. Neighbouring cells compute the same value at their
                    // shared edge, so the picture has no break there.
                    v.m_uv[0] = (corners[k][b] + size) / (2 * size);
                    v.m_uv[1] = (corners[k][c] + size) / (2 * size);
                }
                const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
                std::memcpy(cell.m_indices, idx, sizeof(idx));
                cell.m_frame = -1;
            }
    }
}

// The RAIN chunk: version 3.14, the streaks, strip width 0.01, one list per leaf of the streaks
// whose segment passes through the leaf, the two shader names and a spare word.
bool cBuildState::MakeRain(std::string& error)
{
    tBuiltLevel& lv = m_level;
    struct tStreak
    {
        cVector3 top, bottom;
        int surface;
    };
    std::vector<tStreak> streaks;
    // Streaks stand in the middle of the grid squares: a box from 0 to 64 with step 32 gets 16 and
    // 48. The step must be greater than 0, as the loops advance by it.
    for (const auto& [box, step] : m_desc.m_rain)
        for (float x = box.m_min.x + step * 0.5f; x < box.m_max.x; x += step)
            for (float z = box.m_min.z + step * 0.5f; z < box.m_max.z; z += step)
            {
                // The highest up-facing surface under the point at or below the top.
                tStreak s{cVector3(x, box.m_max.y, z), cVector3(x, box.m_min.y, z), -1};
                float best = -1e30f;
                for (size_t k = 0; k < lv.m_surfaces.size(); ++k)
                {
                    const tBspSurface& surface = lv.m_surfaces[k];
                    // Keeps nearly level surfaces that face up, so ceilings and walls do not stop
                    // a streak.
                    if (lv.m_planes[surface.m_plane].m_normal.y < 0.99f)
                        continue;
                    const tAABB& b = surface.m_bounds;
                    const float y = b.m_max.y;
                    // There is no lower limit at the box's bottom, so a streak may end on a floor
                    // below the box. If nothing lies under the point, it ends at the box's bottom
                    // with surface -1. Of two surfaces at the same height the first one stays.
                    if (x < b.m_min.x || x > b.m_max.x || z < b.m_min.z || z > b.m_max.z ||
                        y > box.m_max.y || y <= best)
                        continue;
                    best = y;
                    s.bottom.y = y;
                    s.surface = (int)k;
                }
                streaks.push_back(s);
            }
    // The leaf lists below store streak numbers in 16 bits, which reach 65535, so 65536 streaks is
    // the limit. No streaks at all is an error too, for instance when the box is no wider than
    // half a step.
    if (streaks.empty() || streaks.size() > 65536)
    {
        error = "rain makes " + std::to_string(streaks.size()) +
                " streaks; it takes 1 to 65536";
        return false;
    }
    std::vector<uint8_t>& out = lv.m_rain;
    PutBytes(out, 3.14f);
    PutBytes(out, (int32_t)streaks.size());
    for (size_t i = 0; i < streaks.size(); ++i)
    {
        const tStreak& s = streaks[i];
        tBspVertex top{}, bottom{};
        top.m_pos = s.top;
        bottom.m_pos = s.bottom;
        top.m_normal.Set(0.0f, 1.0f, 0.0f);
        bottom.m_normal.Set(0.0f, 1.0f, 0.0f);
        top.m_uv[1] = 0.0f;
        bottom.m_uv[1] = 1.0f;
        PutBytes(out, top);
        PutBytes(out, bottom);
        PutBytes(out, (int32_t)0);                // frame mark
        PutBytes(out, 0.0f);                      // splash time
        PutBytes(out, (int32_t)(i % 2 == 0));     // every other streak splashes
        PutBytes(out, (int32_t)s.surface);
    }
    PutBytes(out, 0.01f);
    // The lists follow the order of the leaves, and a leaf without streaks still writes its count
    // of 0, so that a reader can match them by position.
    for (const tBspLeaf& leaf : lv.m_leaves)
    {
        std::vector<uint16_t> list;
        const tAABB& b = leaf.m_bounds;
        for (size_t i = 0; i < streaks.size(); ++i)
        {
            const tStreak& s = streaks[i];
            // Streaks are vertical, so one x and z serves for the whole segment. The sides count
            // as inside, and a streak on the border of two leaves goes into both; in height,
            // merely touching the top or bottom is not enough.
            if (s.top.x >= b.m_min.x && s.top.x <= b.m_max.x && s.top.z >= b.m_min.z &&
                s.top.z <= b.m_max.z && s.bottom.y < b.m_max.y && s.top.y > b.m_min.y)
                list.push_back((uint16_t)i);
        }
        PutBytes(out, (int32_t)list.size());
        for (uint16_t index : list)
            PutBytes(out, index);
    }
    // Both names are written as whole 256-byte fields, so they are cleared first and no stray
    // bytes reach the file.
    char names[2][256] = {};
    snprintf(names[0], sizeof(names[0]), "DefaultRainShader");
    out.insert(out.end(), &names[0][0], &names[0][0] + sizeof(names));
    PutBytes(out, (int32_t)0);
    return true;
}

// Needs the finished geometry and zones, since the steps read surfaces, leaves and zone boxes. It
// returns nothing: a failure shows in the error text, which the caller has to look at, and the
// level is then only partly filled.
void cBuildState::MakeExtras(std::string& error)
{
    tBuiltLevel& lv = m_level;
    lv.m_info = tBspInfo{};
    lv.m_info.m_major = kBspMajorVersion;
    lv.m_info.m_minor = kBspMinorVersion;
    snprintf(lv.m_info.m_computer, sizeof(lv.m_info.m_computer), "levelbuild");
    lv.m_origin.Set(0.0f, 0.0f, 0.0f);
    if (m_desc.m_light)
        MakeLight();
    if (m_desc.m_models)
        MakeModels();
    if (m_desc.m_map)
        MakeMap();
    if (m_desc.m_sky)
        MakeSky();
    if (!m_desc.m_rain.empty() && !MakeRain(error))
        return;
    // With this option off, the sound placements and environments of the description are neither
    // written nor checked.
    if (m_desc.m_eax)
    {
        lv.m_hasEax = 1;
        for (int z = 0; z < m_zoneCount; ++z)
        {
            tBspSoundZone zone{};
            // Each zone gets a record whose place is the zone's number; zone 27 starts with
            // environment 1.
            zone.m_environment = z % 26;
            lv.m_soundZones.push_back(zone);
        }
        // Runs after the defaults are in place and overwrites them; if a zone is named twice, the
        // last entry wins.
        for (const auto& environment : m_desc.m_soundEnvironments)
        {
            if (environment.first < 0 || environment.first >= m_zoneCount)
            {
                error = "soundenv names room " + std::to_string(environment.first) +
                        ", the level has " + std::to_string(m_zoneCount);
                return;
            }
            lv.m_soundZones[size_t(environment.first)].m_environment = environment.second;
        }
        for (const tLevelSound& sound : m_desc.m_sounds)
        {
            int zone = -1;
            // Stops at the first zone that holds the point. The borders count as inside, so a
            // point on the face between two zones goes to the lower number.
            for (int z = 0; z < m_zoneCount && zone < 0; ++z)
            {
                const tAABB& b = m_zoneBox[size_t(z)];
                if (sound.m_pos.x >= b.m_min.x && sound.m_pos.x <= b.m_max.x &&
                    sound.m_pos.y >= b.m_min.y && sound.m_pos.y <= b.m_max.y &&
                    sound.m_pos.z >= b.m_min.z && sound.m_pos.z <= b.m_max.z)
                    zone = z;
            }
            if (zone < 0)
            {
                error = "a sound placement lies in no room";
                return;
            }
            tBspSoundZone& record = lv.m_soundZones[size_t(zone)];
            // Tested before the write below, which uses the count as the next free slot of
            // m_sources.
            if (record.m_sourceCount >= 32)
            {
                error = "room " + std::to_string(zone) + " has more than 32 sound placements";
                return;
            }
            // The source's number is the list's size before it is added, so this line must come
            // before the push_back.
            record.m_sources[record.m_sourceCount++] = int32_t(lv.m_soundSources.size());
            tBspSoundSource source{};
            source.m_value[0] = sound.m_type;
            source.m_value[1] = sound.m_number;
            source.m_pos = sound.m_pos;
            lv.m_soundSources.push_back(source);
        }
    }
    lv.m_entities = m_desc.m_entities;
}
} // namespace levelbuild
