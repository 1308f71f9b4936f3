// cDecalManager: the world decal ring, its styles, welding, ageing and colouring.

#include "world/decal/DecalManager.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "platform/Crt.h"
#include "render/Render.h"
#include "world/bsp/BspServices.h"
#include "world/bsp/BspTree.h"
#include "world/decal/MaterialRecord.h"

#include <cmath>
#include <cstdint>
#include <cstring>

cDecalManager* g_decalManager = nullptr;

namespace
{
// Camera flag of night vision.
constexpr int kNightVision = 0x80;

constexpr const char* kDecalShaderNames[kDecalShaderCount] = {
    "fx_decal1", "fx_decalexp", "fx_blood", "fx_decal2",
    "fx_decal1_m", "fx_decalexp_m", "fx_blood_m", "fx_decal2_m"};

// Their slots as last looked up, kept while the services report the same generation of shader
// names: a lookup by name per decal costs more than the rest of choosing its style.
struct tDecalShaderSlots
{
    const cBspRenderServices* m_services = nullptr;
    uint64_t m_generation = 0; // 0: nothing kept
    int m_slot[kDecalShaderCount] = {};
};
tDecalShaderSlots g_decalShaderSlots;
} // namespace

int GetDecalShader(int which)
{
    cBspRenderServices* sv = g_bspRenderServices;
    if (!sv || which < 0 || which >= kDecalShaderCount)
        return -1;
    const uint64_t generation = sv->GetShaderNamesGeneration();
    // Services that keep no generation are asked every time.
    if (generation == 0)
        return sv->GetShaderIndex(kDecalShaderNames[which]);
    tDecalShaderSlots& kept = g_decalShaderSlots;
    if (generation != kept.m_generation || sv != kept.m_services)
    {
        for (int i = 0; i < kDecalShaderCount; ++i)
            kept.m_slot[i] = sv->GetShaderIndex(kDecalShaderNames[i]);
        kept.m_services = sv;
        kept.m_generation = generation;
    }
    return kept.m_slot[which];
}

namespace
{
int LightMapsOn() { return g_bspRenderServices ? (g_bspRenderServices->GetLightMapSwitch() ? 1 : 0) : 1; }

int NightVision()
{
    return g_bspRenderServices ? ((g_bspRenderServices->GetCameraFlags() & kNightVision) ? 1 : 0)
                               : 0;
}

float Distance(const cVector3& a, const cVector3& b) { return VectorSubtract(a, b).Length(); }

void Prefetch(const void* p) { __builtin_prefetch(p); }

} // namespace

// How many of the oldest records the ring's prefetches get ready to let go before the cut: a
// decal has two or three pieces on average.
constexpr int kReleasedAhead = 2;

void cDecalManager::PrefetchRelease(const tDecal& d) const
{
    // What letting a record go reads besides the record: an allocated block's header, its chain
    // neighbours or its surface's head and kept tail.
    if (d.m_vertices && d.m_indicesInBlock != 2)
        Prefetch(reinterpret_cast<const char*>(d.m_vertices) - 16);
    if (d.m_prev >= 0)
        Prefetch(&m_decals[d.m_prev]);
    else if (d.m_surface >= 0 && d.m_surface < m_tree->m_surfaceCount)
        Prefetch(&m_tree->m_surfaces[d.m_surface].m_decalHead);
    if (d.m_next >= 0)
        Prefetch(&m_decals[d.m_next]);
    else if (d.m_surface >= 0 && d.m_surface < m_surfaceTailCount)
        Prefetch(&m_surfaceTails[d.m_surface]);
}

void cDecalManager::PrefetchRing(int surface) const
{
    // The hit surface's chain, which the first piece most often joins.
    if (m_tree && surface >= 0 && surface < m_tree->m_surfaceCount)
    {
        Prefetch(&m_tree->m_surfaces[surface].m_decalHead);
        if (surface < m_surfaceTailCount)
            Prefetch(&m_surfaceTails[surface]);
    }
    // A full ring lets its oldest records go, one for each new piece, and the fade search reads
    // the first record past the fading run. The oldest were asked for when the last decal was
    // laid, so what they point to can be asked for now, before the cut.
    if (m_empty || m_count < m_capacity * 9 / 10)
        return;
    for (int k = 0; k < 3; ++k)
        Prefetch(&m_decals[Wrap(m_tail + k)]);
    const int fading = m_fadingRun < m_count ? m_fadingRun : m_count;
    Prefetch(&m_decals[Wrap(m_tail + fading)]);
    if (m_head == m_tail)
        for (int k = 0; k < kReleasedAhead; ++k)
            PrefetchRelease(m_decals[Wrap(m_tail + k)]);
}

void cDecalManager::PrefetchStore(const tDecalPiece* pieces, int count) const
{
    // The oldest records beyond those PrefetchRing got ready.
    if (!m_empty && m_head == m_tail)
        for (int k = kReleasedAhead; k < count && k < m_count; ++k)
            PrefetchRelease(m_decals[Wrap(m_tail + k)]);
    // What joining a chain reads: the surface's head and the chain's last record.
    for (int p = 0; p < count; ++p)
    {
        const int s = pieces[p].m_surface;
        if (s < 0 || s >= m_tree->m_surfaceCount)
            continue;
        Prefetch(&m_tree->m_surfaces[s].m_decalHead);
        if (s < m_surfaceTailCount && m_surfaceTails[s] >= 0 && m_surfaceTails[s] < m_capacity)
            Prefetch(&m_decals[m_surfaceTails[s]]);
    }
}

cDecalManager::cDecalManager(cBspTree* tree, tMaterial* materials, int polygonBytes)
{
    GUARD("cDecalManager::cDecalManager");
    m_polygonBytes = polygonBytes > 0 ? polygonBytes : 0;
    m_fadeTime = 2.0f;
    m_count = 0;
    m_capacity = kCapacity;
    m_decals = static_cast<tDecal*>(SMALLOC(sizeof(tDecal) * kCapacity));
    memset(m_decals, 0, sizeof(tDecal) * kCapacity);
    m_head = m_tail = 0;
    m_empty = 1;
    m_tree = tree;
    m_materials = materials;
    if (tree && tree->m_surfaceCount > 0)
    {
        m_surfaceTailCount = tree->m_surfaceCount;
        m_surfaceTails =
            static_cast<int32_t*>(SMALLOC(sizeof(int32_t) * (size_t)m_surfaceTailCount));
        for (int i = 0; i < m_surfaceTailCount; ++i)
            m_surfaceTails[i] = -1;
    }
    // The renderer's states as they are now, so the first Update re-colours only on a change.
    m_nightVision = NightVision();
    m_lightMaps = LightMapsOn();
    UNGUARD;
}

cDecalManager::~cDecalManager()
{
    static constexpr const char* kTraceName = "cDecalManager::~cDecalManager";
    DelAllDecals();
    SFREE(m_decals);
    if (m_splitWork)
        SFREE(m_splitWork);
    if (m_polygons)
        SFREE(m_polygons);
    if (m_surfaceTails)
        SFREE(m_surfaceTails);
}

void cDecalManager::SetStyle(int style, float rect[4], int* shader, float* halfSize)
{
    GUARD("cDecalManager::SetStyle");
    int which = -1;
    if (style >= 0 && style <= 15)
    {
        which = kDecalShader1;
        rect[0] = 0.25f * (float)(style % 4);
        rect[1] = 0.25f * (float)(style / 4);
        rect[2] = rect[0] + 0.25f;
        rect[3] = rect[1] + 0.25f;
        const int r = rand();
        if (halfSize)
        {
            *halfSize = (float)(fmod(r * 0.001, 0.06) + 0.12);
            if (style >= 14)
                *halfSize *= 0.6666667f;
        }
    }
    else if (style >= 16 && style <= 19)
    {
        static const float rects[4][4] = {
            {0.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 1.0f, 0.5f}, {0.0f, 0.5f, 0.5f, 1.0f},
            {0.0f, 0.0f, 1.0f, 1.0f}};
        which = style == 19 ? kDecalShaderExp : kDecalShaderBlood;
        memcpy(rect, rects[style - 16], sizeof(float) * 4);
        const int r = rand();
        if (halfSize)
            *halfSize = (float)(fmod(r * 0.001, 0.06) + 0.22);
    }
    else if (style == 20)
    {
        which = kDecalShader2;
        const int k = rand() % 3;
        rect[0] = 0.125f * (float)k;
        rect[1] = 0.25f;
        rect[2] = 0.125f + 0.125f * (float)k;
        rect[3] = 0.375f;
        const int r = rand();
        if (halfSize)
            *halfSize = (float)(fmod(r * 0.001, 0.046) + 0.04);
    }
    *shader = which >= 0 ? GetDecalShader(which) : -1;
    UNGUARD;
}

int cDecalManager::SurfaceMaterial(int surface) const
{
    cBspRenderServices* sv = g_bspRenderServices;
    const int levelShader = m_tree->m_surfaces[surface].m_shader;
    if (!sv || levelShader < 0 || levelShader >= m_tree->m_shaderCount)
        return -1;
    const int slot = m_tree->m_shaders[levelShader].m_index;
    if (slot < 0 || (sv->GetBlend(slot) & 0x2))
        return -1;
    const int material = sv->GetMaterial(slot);
    // A number the shader script set outside the table gives no decal.
    return material >= 0 && material < kMaterialCount ? material : -1;
}

int cDecalManager::SurfaceType(int surface) const
{
    cBspRenderServices* sv = g_bspRenderServices;
    const int levelShader = m_tree->m_surfaces[surface].m_shader;
    if (!sv || levelShader < 0 || levelShader >= m_tree->m_shaderCount)
        return -1;
    const int slot = m_tree->m_shaders[levelShader].m_index;
    return slot < 0 ? -1 : sv->GetMaterial(slot);
}

void cDecalManager::AddDecal(int leaf, int surface, const cVector3* point, const cVector3* normal,
                             int style)
{
    GUARD("cDecalManager::AddDecal");
    PrefetchRing(surface);
    float rect[4], halfSize = 0.0f;
    int shader = -1;
    SetStyle(style, rect, &shader, &halfSize);
    AddStyledDecal(leaf, surface, point, normal, style, shader, rect, halfSize, 0.0f);
    UNGUARD;
}

void cDecalManager::AddDecal(int leaf, int surface, const cVector3* point, const cVector3* normal,
                             int style, float halfSize, float angle)
{
    GUARD("cDecalManager::AddDecal - sized");
    // The cut's first reads are started while the style is worked out.
    if (m_tree && leaf >= 0 && leaf < m_tree->m_leafCount)
        PrefetchSplitLeaf(m_tree, leaf);
    PrefetchRing(surface);
    float rect[4];
    int shader = -1;
    SetStyle(style, rect, &shader, nullptr);
    AddStyledDecal(leaf, surface, point, normal, style, shader, rect, halfSize, angle);
    UNGUARD;
}

void cDecalManager::AddStyledDecal(int leaf, int surface, const cVector3* point,
                                   const cVector3* normal, int style, int shader,
                                   const float rect[4], float halfSize, float angle)
{
    GUARD("cDecalManager::AddStyledDecal");
    if (m_tree != g_world)
        cDebugSystem::AssertHelper("m_tree == g_world", __FILE__, __LINE__);
    if (!m_tree || leaf < 0 || leaf >= m_tree->m_leafCount || surface < 0 ||
        surface >= m_tree->m_surfaceCount || shader < 0)
        return;

    // A surface that takes no decal of the style keeps none of the pieces: nothing to cut.
    const int material = SurfaceMaterial(surface);
    bool allowed = material >= 0;
    if (allowed && m_materials)
        allowed = style < 16 ? m_materials[material].nDecals > 0
                             : m_materials[material].bOtherDecals != 0;
    if (!allowed)
        return;

    uint32_t colour = 0xffffffffu;
    GetSurfaceColor(surface, point, &colour);

    tDecalPiece pieces[kMaxSplitPieces];
    if (!m_splitWork)
        m_splitWork = static_cast<tDecalVertex*>(
            SMALLOC(sizeof(tDecalVertex) * kMaxSplitPieces * kMaxSplitVerts));
    tDecalVertex* vertices = m_splitWork;
    int count = 0;
    SplitRect(m_tree, leaf, surface, point, normal, shader, rect, halfSize, angle, colour, &count,
              pieces, vertices);
    // The records the pieces' storing reads are asked for before the weld.
    PrefetchStore(pieces, count);

    // Weld: vertices of two pieces that nearly meet go to their midpoint.
    for (int a = 0; a < count; ++a)
        for (int b = a + 1; b < count; ++b)
            for (int i = 0; i < pieces[a].m_vertexCount; ++i)
                for (int j = 0; j < pieces[b].m_vertexCount; ++j)
                {
                    cVector3& va = vertices[pieces[a].m_firstVertex + i].m_pos;
                    cVector3& vb = vertices[pieces[b].m_firstVertex + j].m_pos;
                    // Twice the weld distance apart on one axis is surely too far: the
                    // distance itself is not worked out. The three compares are or-ed without
                    // short cuts: which axis is far is random, and one branch, most often taken,
                    // beats three guessed ones.
                    if ((fabsf(va.x - vb.x) > 2.0f * kWeldDistance) |
                        (fabsf(va.y - vb.y) > 2.0f * kWeldDistance) |
                        (fabsf(va.z - vb.z) > 2.0f * kWeldDistance))
                        continue;
                    if (Distance(va, vb) < kWeldDistance)
                    {
                        const cVector3 mid((va.x + vb.x) * 0.5f, (va.y + vb.y) * 0.5f,
                                           (va.z + vb.z) * 0.5f);
                        va = vb = mid;
                    }
                }

    const int hitShader = m_tree->m_surfaces[surface].m_shader;
    for (int p = 0; p < count; ++p)
    {
        const tDecalPiece& piece = pieces[p];
        const int s = piece.m_surface;
        // A piece on a surface of the hit surface's shader has its material.
        if (s < 0 || s >= m_tree->m_surfaceCount ||
            (m_tree->m_surfaces[s].m_shader != hitShader && SurfaceType(s) != material))
            continue;
        // The vertices and their fan in one block of the polygon ring. A full ring of records
        // lets its oldest go first (as storing would), so that its block is free for this one.
        if (!m_empty && m_head == m_tail)
            DelDecal();
        const int n = piece.m_vertexCount;
        const int bytes = (int)(sizeof(tDecalVertex) * n + sizeof(uint16_t) * 3 * (n - 2));
        tDecalVertex* v = static_cast<tDecalVertex*>(TakePolygonRoom(bytes));
        int inBlock = 2;
        if (!v)
        {
            v = static_cast<tDecalVertex*>(SMALLOC((size_t)bytes));
            inBlock = 1;
            ++m_allocatedPolygons;
        }
        else
            ++m_ringPolygons;
        memcpy(v, vertices + piece.m_firstVertex, sizeof(tDecalVertex) * n);
        uint16_t* idx = reinterpret_cast<uint16_t*>(v + n);
        for (int k = 0; k < n - 2; ++k)
        {
            idx[3 * k] = 0;
            idx[3 * k + 1] = (uint16_t)(k + 2);
            idx[3 * k + 2] = (uint16_t)(k + 1);
        }
        StoreDecal(piece.m_leaf, s, shader, v, n, idx, 3 * (n - 2), point, inBlock);
    }
    // The records the next decal lets go, asked for now: it reads where they point before its
    // cut.
    if (!m_empty && m_head == m_tail)
        for (int k = 0; k < kReleasedAhead; ++k)
            Prefetch(&m_decals[Wrap(m_tail + k)]);
    UNGUARD;
}

void cDecalManager::AddDecalData(int leaf, int surface, int shader, tDecalVertex* vertices,
                                 int vertexCount, uint16_t* indices, int indexCount,
                                 const cVector3* point)
{
    StoreDecal(leaf, surface, shader, vertices, vertexCount, indices, indexCount, point, 0);
}

void cDecalManager::StoreDecal(int leaf, int surface, int shader, tDecalVertex* vertices,
                               int vertexCount, uint16_t* indices, int indexCount,
                               const cVector3* point, int indicesInBlock)
{
    GUARD("cDecalManager::StoreDecal");
    if (!m_empty && m_head == m_tail)
        DelDecal();
    tDecal& d = m_decals[m_head];
    d.m_leaf = leaf;
    d.m_surface = surface;
    d.m_indicesInBlock = indicesInBlock;
    d.m_shader = shader;
    d.m_vertexCount = vertexCount;
    d.m_vertices = vertices;
    d.m_indexCount = indexCount;
    d.m_indices = indices;
    d.m_position = *point;
    d.m_life = -1.0f;
    d.m_next = -1;
    d.m_prev = -1;
    int32_t& head = m_tree->m_surfaces[surface].m_decalHead;
    if (head < 0)
        head = m_head;
    else
    {
        const int last = ChainTail(surface, head);
        m_decals[last].m_next = m_head;
        d.m_prev = last;
    }
    if (surface < m_surfaceTailCount)
        m_surfaceTails[surface] = m_head;
    m_head = Wrap(m_head + 1);
    m_empty = 0;
    ++m_count;
    if (m_count > m_capacity * 9 / 10)
    {
        // The oldest permanent decal starts to fade. Only this sets a fade, always on the first
        // permanent one from the tail, so the fading ones are a run from the tail: the search
        // starts behind the run it has already passed.
        if (m_fadingRun > m_count)
            m_fadingRun = m_count;
        int i = Wrap(m_tail + m_fadingRun);
        for (int seen = m_fadingRun; seen < m_count; ++seen, i = Wrap(i + 1))
        {
            const bool permanent = m_decals[i].m_life < 0.0f;
            if (permanent)
                m_decals[i].m_life = m_fadeTime;
            if (m_decals[i].m_life < 0.0f)
                break; // a fade time below 0 keeps it permanent
            ++m_fadingRun;
            if (permanent)
                break;
        }
    }
    UNGUARD;
}

namespace
{
// Blocks of the polygon ring start on 16 bytes.
int PolygonBlockBytes(int bytes) { return (bytes + 15) & ~15; }
} // namespace

void* cDecalManager::TakePolygonRoom(int bytes)
{
    if (!m_polygons)
    {
        if (m_polygonBytes == 0)
            return nullptr;
        m_polygons = static_cast<uint8_t*>(SMALLOC((size_t)m_polygonBytes));
    }
    const int size = PolygonBlockBytes(bytes);
    if (m_polygonBlocks == 0)
        m_polygonHead = m_polygonTail = 0;
    int at = -1;
    if (m_polygonBlocks > 0 && m_polygonHead <= m_polygonTail)
    {
        // Wrapped: the room lies between the newest block and the oldest.
        if (size <= m_polygonTail - m_polygonHead)
            at = m_polygonHead;
    }
    else if (size <= m_polygonBytes - m_polygonHead)
        at = m_polygonHead;
    else if (size <= m_polygonTail)
        at = 0; // the end's rest stays unused until the blocks before it have gone
    if (at < 0)
        return nullptr;
    m_polygonHead = at + size;
    ++m_polygonBlocks;
    return m_polygons + at;
}

void cDecalManager::ReturnPolygonRoom(const tDecal& d)
{
    // The block ends with the fan.
    const uint8_t* end = reinterpret_cast<const uint8_t*>(d.m_indices + d.m_indexCount);
    m_polygonTail = PolygonBlockBytes((int)(end - m_polygons));
    if (--m_polygonBlocks == 0)
        m_polygonHead = m_polygonTail = 0;
}

int cDecalManager::ChainTail(int surface, int head) const
{
    if (surface < m_surfaceTailCount)
    {
        const int tail = m_surfaceTails[surface];
        if (tail >= 0 && tail < m_capacity && m_decals[tail].m_surface == surface &&
            m_decals[tail].m_next < 0)
            return tail;
    }
    int last = head;
    while (m_decals[last].m_next >= 0)
        last = m_decals[last].m_next;
    return last;
}

void cDecalManager::DelDecal()
{
    GUARD("cDecalManager::DelDecal");
    if (m_empty)
        return;
    tDecal& d = m_decals[m_tail];
    if (d.m_indicesInBlock == 2)
        ReturnPolygonRoom(d);
    else if (d.m_vertices)
        SFREE(d.m_vertices);
    if (d.m_indices && !d.m_indicesInBlock)
        SFREE(d.m_indices);
    d.m_vertices = nullptr;
    d.m_indices = nullptr;
    if (d.m_prev >= 0)
        m_decals[d.m_prev].m_next = d.m_next;
    else if (m_tree && d.m_surface >= 0 && d.m_surface < m_tree->m_surfaceCount)
        m_tree->m_surfaces[d.m_surface].m_decalHead = d.m_next;
    if (d.m_next >= 0)
        m_decals[d.m_next].m_prev = d.m_prev;
    else if (d.m_surface >= 0 && d.m_surface < m_surfaceTailCount)
        m_surfaceTails[d.m_surface] = d.m_prev;
    m_tail = Wrap(m_tail + 1);
    if (m_tail == m_head)
        m_empty = 1;
    --m_count;
    if (m_fadingRun > 0)
        --m_fadingRun;
    UNGUARD;
}

void cDecalManager::DelAllDecals()
{
    GUARD("cDecalManager::DelAllDecals");
    while (!m_empty)
        DelDecal();
    UNGUARD;
}

void cDecalManager::Update(float frameTime)
{
    GUARD("cDecalManager::Update");
    if (m_empty)
        return;
    if (m_tree != g_world)
        cDebugSystem::AssertHelper("m_tree == g_world", __FILE__, __LINE__);
    // The fading decals lie at the tail end, before every permanent one.
    int i = m_tail;
    const int places = m_count;
    for (int seen = 0; seen < places && !m_empty; ++seen)
    {
        tDecal& d = m_decals[i];
        if (d.m_life < 0.0f)
            break;
        const int next = Wrap(i + 1);
        d.m_life -= frameTime;
        if (d.m_life > 0.0f)
        {
            const uint32_t alpha = (uint32_t)(int)(d.m_life / m_fadeTime * 255.0f);
            for (int k = 0; k < d.m_vertexCount; ++k)
                d.m_vertices[k].m_colour = (d.m_vertices[k].m_colour & 0x00ffffffu) | alpha << 24;
        }
        else if (i == m_tail)
            DelDecal();
        else
            d.m_life = 0.0f;
        i = next;
    }
    const int lightMaps = LightMapsOn(), nightVision = NightVision();
    if (lightMaps != m_lightMaps || nightVision != m_nightVision)
        ForceUpdateLight();
    m_lightMaps = lightMaps;
    m_nightVision = nightVision;
    UNGUARD;
}

void cDecalManager::GetSurfaceColor(int surface, const cVector3* point, uint32_t* colour)
{
    if (!m_tree || !LightMapsOn() || NightVision())
        return;
    int c = 0;
    m_tree->GetSurfaceColor(surface, *point, &c);
    *colour = (uint32_t)c | 0xff000000u;
}

void cDecalManager::Recolour(tDecal& d)
{
    if (d.m_vertexCount < 1)
        return;
    uint32_t colour = d.m_vertices[0].m_colour;
    GetSurfaceColor(d.m_surface, &d.m_position, &colour);
    for (int k = 0; k < d.m_vertexCount; ++k)
        d.m_vertices[k].m_colour = colour;
}

void cDecalManager::UpdateLightOnSrf(int surface)
{
    GUARD("cDecalManager::UpdateLightOnSrf");
    if (!m_tree || surface < 0 || surface >= m_tree->m_surfaceCount)
        return;
    for (int i = m_tree->m_surfaces[surface].m_decalHead; i >= 0; i = m_decals[i].m_next)
        Recolour(m_decals[i]);
    UNGUARD;
}

void cDecalManager::ForceUpdateLight()
{
    GUARD("cDecalManager::ForceUpdateLight");
    int i = m_tail;
    for (int seen = 0; seen < m_count; ++seen, i = Wrap(i + 1))
        Recolour(m_decals[i]);
    UNGUARD;
}

void cDecalManager::UpdatePosRotOnSrf(int firstDecal, const cVector3& offset,
                                      const cMatrix3& rotation)
{
    GUARD("cDecalManager::UpdatePosRotOnSrf");
    for (int i = firstDecal; i >= 0 && i < m_capacity; i = m_decals[i].m_next)
    {
        tDecal& d = m_decals[i];
        for (int k = 0; k < d.m_vertexCount; ++k)
            d.m_vertices[k].m_pos = VectorAdd(MulVectorMatrix33(d.m_vertices[k].m_pos, rotation), offset);
    }
    UNGUARD;
}

void cDecalManager::Draw()
{
    GUARD("cDecalManager::Draw");
    if (!render)
        return;
    int i = m_tail;
    for (int seen = 0; seen < m_count; ++seen, i = Wrap(i + 1))
    {
        const tDecal& d = m_decals[i];
        if (d.m_shader < 0 || d.m_vertexCount <= 0 || !d.m_vertices)
            continue;
        render->SetShader(d.m_shader);
        render->PushDynamicElements(d.m_vertices, d.m_vertexCount, d.m_indices, d.m_indexCount,
                                    (int)sizeof(tDecalVertex), 0);
    }
    UNGUARD;
}
