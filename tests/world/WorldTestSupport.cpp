/*
 * Builds test levels from descriptions and gives the world tests simple means to check the loaded
 * tree. A description goes through the builder into a model and then into level bytes, which can
 * be split into chunks, altered and joined again. The oracles answer ray, leaf and portal queries
 * by trying every candidate in turn rather than walking the tree, so their answers do not rest on
 * its nodes. The recording renderer and the log capture keep what the code under test passes them.
 * Log captures share one static pointer and must therefore end in the reverse order of their
 * creation.
 */
#include "WorldTestSupport.h"

#include "foundation/debug/Log.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace worldtest
{
// A failed build is reported as a non-fatal test failure, and the model is still written as far as
// it got. The caller gets a level in either case and the test runs on.
tLevel BuildLevel(const tLevelDescription& description)
{
    tLevel level;
    std::string error;
    cLevelBuilder builder;
    if (!builder.Build(description, level.m_model, error))
        ADD_FAILURE() << "build failed: " << error;
    level.m_bytes = WriteLevel(level.m_model);
    return level;
}

tLevel BuildGrid(int rooms)
{
    return BuildLevel(MakeGridLevel(rooms));
}

const tLevel& Grid2()
{
    // Built on the first call and shared by later callers, so the cost of building is paid once
    // per process.
    static const tLevel level = BuildGrid(2);
    return level;
}

const std::vector<std::pair<std::string, std::string>>& SmallLevels()
{
    // Each pair is a short name and the level's description text. The glass and pane boxes have no
    // thickness along one axis.
    static const std::vector<std::pair<std::string, std::string>> levels = {
        {"one_room", "room 0 0 0 256 128 256\nno sky\npage 32\ntexel 32\n"},
        {"two_rooms",
         "room 0 0 0 512 256 512\nroom 768 0 0 1280 256 512 sky\ncorridor 512 0 192 768 192 320\n"
         "crate 64 0 64 128 64 128\nglass 512 0 192 512 192 320\npane 256 0 400 384 128 400\n"
         "clip 900 0 300 1000 200 400\nwater 896 0 128 1152 64 384\nno sky\npage 64\ntexel 32\n"
         "entity world_properties\nentity info_spawn_point\nproperty position 256 0 256\nproperty "
         "team 3\n"},
        {"l_shape",
         "room 0 0 0 384 192 384\ncorridor 384 0 128 640 128 256\nroom 640 0 0 1024 256 384\n"
         "corridor 768 0 384 896 128 768\nroom 640 0 768 1024 256 1152 sky\n"
         "crate 700 0 800 760 48 860\nvis all\nno models\npage 64\ntexel 32\n"},
        {"grid2", "grid 2\nno sky\npage 128\ntexel 64\n"},
    };
    return levels;
}

// Walks the chunks, each an 8-byte header of kind and payload size followed by the payload. Fewer
// than 8 bytes left at the end are ignored, and a bad size ends the walk with the chunks found so
// far.
std::map<int, std::vector<uint8_t>> SplitChunks(const std::vector<uint8_t>& bytes)
{
    std::map<int, std::vector<uint8_t>> chunks;
    size_t pos = 0;
    while (pos + 8 <= bytes.size())
    {
        int32_t kind, size;
        // Copied rather than cast, as a header after a payload of odd size is not aligned.
        std::memcpy(&kind, &bytes[pos], 4);
        std::memcpy(&size, &bytes[pos + 4], 4);
        pos += 8;
        // The loop condition keeps pos within the data, so the subtraction cannot wrap, whereas a
        // huge size added to pos could mislead. The sign is tested first because the cast would
        // turn a negative size into a large one.
        if (size < 0 || (size_t)size > bytes.size() - pos)
            break;
        // The first chunk of a kind wins; a later duplicate is stepped over.
        if (!chunks.count(kind))
            chunks[kind] = std::vector<uint8_t>(bytes.begin() + pos, bytes.begin() + pos + size);
        pos += size;
    }
    return chunks;
}

// Writes the layout SplitChunks reads. It takes a list rather than a map so that a test can choose
// the order and repeat a kind.
std::vector<uint8_t> JoinChunks(const std::vector<std::pair<int, std::vector<uint8_t>>>& chunks)
{
    std::vector<uint8_t> out;
    for (const auto& [kind, payload] : chunks)
    {
        const int32_t k = kind, size = (int32_t)payload.size();
        out.insert(out.end(), (const uint8_t*)&k, (const uint8_t*)&k + 4);
        out.insert(out.end(), (const uint8_t*)&size, (const uint8_t*)&size + 4);
        out.insert(out.end(), payload.begin(), payload.end());
    }
    return out;
}

// The slot is the index of the name. A name seen before gets its old slot and one more reference,
// even if its count had dropped to zero, so slot numbers stay stable.
int cRecordingRender::LoadShader(const char* name)
{
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name)
        {
            ++m_refs[i];
            return (int)i;
        }
    m_names.push_back(name);
    m_refs.push_back(1);
    return (int)m_names.size() - 1;
}

// Drops one reference but keeps the name and slot. A slot out of range or with no references left
// returns 0 and changes nothing.
int cRecordingRender::DeleteShader(int slot)
{
    if (slot < 0 || slot >= (int)m_refs.size() || m_refs[slot] == 0)
        return 0;
    --m_refs[slot];
    return 1;
}

int cRecordingRender::CastShadows(int slot)
{
    // Shader traits are derived from parts of the name, so a test picks them by naming its shader.
    // The slot is not range-checked in these three queries.
    return m_names[slot].find("A_Invisible") == std::string::npos;
}
int cRecordingRender::GetBlend(int slot)
{
    return m_names[slot].find("glass") != std::string::npos ? 0x2 : 0;
}
int cRecordingRender::GetMaterial(int slot)
{
    return m_names[slot].find("glass") != std::string::npos ? 3 : 0;
}

int cRecordingRender::LoadLightMap(const uint32_t* texels, int width, int height)
{
    // Keeps the first texel of each light map so that a test can tell which one was loaded; there
    // must be at least one. The handles count upwards from 100 plus the current count.
    m_firstTexels.push_back(texels[0]);
    return 100 + m_texturesLoaded++;
}

namespace
{
// Points at the text of the innermost live cLogCapture and does not own it; null while none is
// active.
std::string* s_captured = nullptr;
int CaptureHook(const char* text)
{
    if (s_captured)
        *s_captured += text;
    return 1;
}
} // namespace

// The outer target is saved before the body replaces it. While a nested capture lives, new log
// text goes to it alone and the outer one gets none.
cLogCapture::cLogCapture() : m_outer(s_captured)
{
    s_captured = &m_text;
    SetLogHook(CaptureHook);
}

cLogCapture::~cLogCapture()
{
    s_captured = m_outer;
    // Only the outermost capture removes the hook. Doing so in a nested one would cut off the
    // capture it has just restored.
    if (!m_outer)
        SetLogHook(nullptr);
}

bool cLogCapture::Contains(const std::string& text) const
{
    return m_text.find(text) != std::string::npos;
}
std::string cLogCapture::Text() const
{
    return m_text;
}

cTestEntity::cTestEntity()
{
    // OracleRay passes over an entity without this property.
    m_properties = kEntityRayVisible;
    m_bound = tAABB{{0, 0, 0}, {1, 1, 1}};
}

int cTestEntity::Point2Point(const cVector3& a, const cVector3& b)
{
    ++m_point2PointCalls;
    if (m_reenter)
    {
        // A query from inside a walk: it must not disturb the walk that called us.
        tRayHit hit;
        const cVector3 d(b.x - a.x, b.y - a.y, b.z - a.z);
        const float length = d.Length();
        // A zero length would divide by zero, so the nested ray is left out for it, while the leaf
        // query still runs.
        if (length > 0.0f)
            m_reenter->RayHit(a, cVector3(d.x / length, d.y / length, d.z / length), length, &hit,
                              0x401);
        m_reenter->GetLeaf(a, 0);
    }
    return m_blocks ? 0 : 1;
}

namespace
{
// Tests only the two axes across the plane. Along the plane's own axis the point already lies on
// it, and rounding there should not reject it. This holds for axis-aligned quads only.
bool InQuad(const tAABB& bounds, int axis, const cVector3& p, float eps)
{
    for (int a = 0; a < 3; ++a)
        if (a != axis && (p[a] < bounds.m_min[a] - eps || p[a] > bounds.m_max[a] + eps))
            return false;
    return true;
}

// Slab test: entry t of the segment into the box, -1 when it starts strictly inside, -2 miss.
float SlabEntry(const tAABB& box, const cVector3& s, const cVector3& d, float length)
{
    // The interval [t0, t1] starts as the whole segment, and each axis narrows it. For a box from
    // 2 to 4 on x, a start at 0 and direction +x, it becomes [2, 4] and the entry is 2.
    float t0 = 0.0f, t1 = length;
    bool inside = true;
    for (int a = 0; a < 3; ++a)
    {
        if (!(s[a] > box.m_min[a] && s[a] < box.m_max[a]))
            inside = false;
        // Parallel to this slab: dividing would give infinities or NaN, so the start alone
        // decides. A start on the face still counts as within.
        if (d[a] == 0.0f)
        {
            if (s[a] < box.m_min[a] || s[a] > box.m_max[a])
                return -2.0f;
            continue;
        }
        float ta = (box.m_min[a] - s[a]) / d[a], tb = (box.m_max[a] - s[a]) / d[a];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        // The strict comparison keeps a mere touch as a hit: a start on a face that heads away
        // leaves t0 = t1 = 0 and returns 0, not a miss.
        if (t0 > t1)
            return -2.0f;
    }
    if (inside)
        return -1.0f;
    return t0;
}
} // namespace

// Finds the nearest hit by testing every surface, then the brushes and entities the mask asks for.
// The direction must have unit length for the distances to be true ones. A kind of -2 means
// nothing was hit, and -1 that the ray started inside a solid brush.
tOracleHit OracleRay(const cBspTree& tree, const cVector3& start, const cVector3& direction,
                     float length, int mask, const std::vector<cObjEntity*>& entities)
{
    tOracleHit best;
    // Lies beyond any accepted distance, as candidates past length are dropped first.
    best.m_t = length + 1.0f;
    auto consider = [&](float t, int kind, int surface, int brush, cObjEntity* entity)
    {
        // On a tie the earlier candidate stays, so world comes before brushes and brushes before
        // entities.
        if (t < best.m_t)
        {
            best.m_t = t;
            best.m_kind = kind;
            best.m_surface = surface;
            best.m_brush = brush;
            best.m_entity = entity;
        }
    };
    // World: the nearest front-facing solid-bordering surface of any leaf.
    for (int l = 0; l < tree.m_leafCount; ++l)
    {
        const tBspLeaf& leaf = tree.m_leaves[l];
        for (int s = leaf.m_firstSurface; s < leaf.m_firstSurface + leaf.m_surfaceCount; ++s)
        {
            const tBspSurface& surface = tree.m_surfaces[s];
            // Rays pass through water surfaces.
            if (strstr(tree.m_shaders[surface.m_shader].m_name, "water"))
                continue;
            const tBspPlane& p = tree.m_planes[surface.m_plane];
            const float denom = DotProduct(p.m_normal, direction);
            // Parallel or seen from behind. For a floor with normal +y at 0, a ray down from y = 5
            // has denom -1 and t = (0 - 5) / -1 = 5.
            if (denom >= 0.0f)
                continue;
            const float t = (p.m_dist - DotProduct(p.m_normal, start)) / denom;
            if (t < 0.0f || t > length)
                continue;
            const cVector3 hit(start.x + direction.x * t, start.y + direction.y * t,
                               start.z + direction.z * t);
            // The small slack keeps rounding from losing hits on the seam between neighbouring
            // surfaces.
            if (InQuad(surface.m_bounds, p.m_type % 3, hit, 1e-3f))
                consider(t, (surface.m_flags & BSP_SURF_SKY) ? BSP_HIT_SKY : BSP_HIT_WORLD, s, -1,
                         nullptr);
        }
    }
    if (mask & BSP_MASK_BRUSHES)
        for (int b = 0; b < tree.m_brushCount; ++b)
        {
            const tBspBrush& brush = tree.m_brushes[b];
            // A brush counts only if all its content bits are in the mask: with bits 0x3 and mask
            // 0x1, 0x2 is left over and the brush is skipped.
            if (!(brush.m_flags & BSP_BRUSH_STANDING) ||
                (brush.m_flags & BSP_BRUSH_CONTENT_BITS & ~mask))
                continue;
            if (!(brush.m_flags & BSP_BRUSH_SINGLE_POLYGON))
            {
                const float t = SlabEntry(brush.m_bounds, start, direction, length);
                // Starting strictly inside a solid brush overrides any world hit already found and
                // ends the query before the entities.
                if (t == -1.0f)
                {
                    best.m_kind = -1;
                    best.m_t = -1.0f;
                    return best;
                }
                if (t >= 0.0f)
                    consider(t, BSP_HIT_BRUSH, -1, b, nullptr);
                continue;
            }
            const tBspPlane& p = tree.m_planes[tree.m_brushSides[brush.m_firstSide].m_plane];
            const float ds = DotProduct(p.m_normal, start) - p.m_dist;
            const float denom = DotProduct(p.m_normal, direction);
            // A brush with one side is hit only from in front of its plane, with more sides from
            // either direction. A ray parallel to the plane would divide by zero.
            if ((brush.m_sideCount == 1 && ds <= 0.0f) || denom == 0.0f)
                continue;
            const float t = -ds / denom;
            if (t < 0.0f || t > length)
                continue;
            const cVector3 hit(start.x + direction.x * t, start.y + direction.y * t,
                               start.z + direction.z * t);
            if (InQuad(brush.m_bounds, p.m_type % 3, hit, 0.0f))
                consider(t, BSP_HIT_BRUSH, -1, b, nullptr);
        }
    if (mask & BSP_MASK_ENTITIES)
        for (cObjEntity* e : entities)
        {
            if (!(EntProperties(e) & kEntityRayVisible))
                continue;
            const float t = SlabEntry(EntBound(e), start, direction, length);
            // A start inside an entity is a hit at distance 0 if the mask asks for it, and is
            // otherwise ignored.
            if (t == -1.0f && (mask & BSP_MASK_START_INSIDE))
                consider(0.0f, BSP_HIT_ENTITY, -1, -1, e);
            else if (t >= 0.0f)
                consider(t, BSP_HIT_ENTITY, -1, -1, e);
        }
    // After a miss m_t still holds length + 1, which is no real hit distance, so no point is
    // computed.
    if (best.m_kind != -2)
        best.m_point.Set(start.x + direction.x * best.m_t, start.y + direction.y * best.m_t,
                         start.z + direction.z * best.m_t);
    return best;
}

// Draws until a point keeps half a unit from the zone's box and from every brush. The level needs
// at least one zone, zones more than one unit wide on each axis, and some free space, or the loop
// does not end.
cVector3 RandomAirPoint(const tBuiltLevel& level, std::mt19937& rng)
{
    // Rooms and corridors are the zone boxes; pick one, then a point inside it clear of brushes.
    for (;;)
    {
        const tBspZone& zone =
            level
                .m_zones[std::uniform_int_distribution<int>(0, (int)level.m_zones.size() - 1)(rng)];
        const tAABB& b = zone.m_bounds;
        cVector3 p;
        for (int a = 0; a < 3; ++a)
            p[a] = std::uniform_real_distribution<float>(b.m_min[a] + 0.5f, b.m_max[a] - 0.5f)(rng);
        bool clear = true;
        for (const tBspBrush& brush : level.m_brushes)
        {
            const tAABB& bb = brush.m_bounds;
            if (p.x >= bb.m_min.x - 0.5f && p.x <= bb.m_max.x + 0.5f && p.y >= bb.m_min.y - 0.5f &&
                p.y <= bb.m_max.y + 0.5f && p.z >= bb.m_min.z - 0.5f && p.z <= bb.m_max.z + 0.5f)
                clear = false;
        }
        if (clear)
            return p;
    }
}

cVector3 RandomDirection(std::mt19937& rng)
{
    // Independent normal components favour no direction, whereas points drawn evenly from a cube
    // would crowd towards its corners. A vector that cannot be normalised is drawn again.
    std::normal_distribution<float> n(0.0f, 1.0f);
    for (;;)
    {
        cVector3 d(n(rng), n(rng), n(rng));
        if (d.Normalize())
            return d;
    }
}

// Takes the first leaf whose box strictly contains the point. A point exactly on a shared face is
// in neither box and gives -1.
int OracleLeaf(const cBspTree& tree, const cVector3& p)
{
    for (int l = 0; l < tree.m_leafCount; ++l)
    {
        const tAABB& b = tree.m_leaves[l].m_bounds;
        if (p.x > b.m_min.x && p.x < b.m_max.x && p.y > b.m_min.y && p.y < b.m_max.y &&
            p.z > b.m_min.z && p.z < b.m_max.z)
            return l;
    }
    return -1;
}
// Tells whether the segment from eye to eye + dir * t passes a portal whose flag bit 0 is clear.
bool CrossesClosedPortal(const cBspTree& tree, const cVector3& eye, const cVector3& dir, float t)
{
    for (int p = 0; p < tree.m_zonePortalCount; ++p)
    {
        const tBspZonePortal& portal = tree.m_zonePortals[p];
        if (portal.m_flags & 1)
            continue;
        const tBspPlane& plane = tree.m_planes[portal.m_plane];
        const float dn = DotProduct(plane.m_normal, dir);
        // Nearly parallel to the portal's plane: the division below would give a huge or undefined
        // distance.
        if (std::fabs(dn) < 1e-6f)
            continue;
        const float s = (plane.m_dist - DotProduct(plane.m_normal, eye)) / dn;
        if (s < 0.0f || s > t)
            continue;
        const cVector3 q = VectorAdd(eye, VectorScale(dir, s));
        const tAABB& b = portal.m_bounds;
        // The half unit of slack also covers the axis on which the portal's box may be flat, where
        // an exact test could fail by rounding.
        if (q.x >= b.m_min.x - 0.5f && q.x <= b.m_max.x + 0.5f && q.y >= b.m_min.y - 0.5f &&
            q.y <= b.m_max.y + 0.5f && q.z >= b.m_min.z - 0.5f && q.z <= b.m_max.z + 0.5f)
            return true;
    }
    return false;
}

} // namespace worldtest
