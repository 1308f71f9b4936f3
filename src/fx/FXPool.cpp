/*
 * Lays a mark on the surface under a point, lets it spread and fade, then asks for removal. Init
 * takes its values from SetStyle, casts a ray down into m_hit and has Build cut the first
 * polygons; Update then ages the pool and calls Build again as the size changes, and Draw sends
 * the pieces to the renderer. An Init that fails sets the age to the life, which stops Draw at
 * once and makes the next Update set the removal bit.
 */
#include "fx/FXPool.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "fx/GameSettings.h"
#include "platform/Crt.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "world/bsp/BspTree.h"
#include "world/decal/DecalManager.h"

#include <cmath>
#include <cstring>

cEntityReplicator cObjFXPool::s_replicator = {
    "cObjFXPool",
    static_cast<int32_t>(sizeof(cObjFXPool)),
    "fx_pool",
    -1,
    nullptr,
    nullptr,
    1,
    0xFFFFFF,
    "fx_pool",
    "",
};
cEntityClassKeys cObjFXPool::s_classKeys(&cObjFXPool::s_replicator, &cObjEntity::s_classKeys, 1, 1,
                                         1, -1, -1, -1);

// The parts and vertices are not set here: with m_nParts 0 no loop reaches them, and shader -1
// keeps Draw from drawing until Init has run.
cObjFXPool::cObjFXPool()
    : m_nStyle(0), m_fLife(0.0f), m_fGrowTime(0.0f), m_fFadeTime(0.0f), m_fMaxSize(0.0f),
      m_colour(0xFFFFFFFFu), m_fRotation(0.0f), m_nShader(-1), m_texRect{0.0f, 0.0f, 1.0f, 1.0f},
      m_bFlatOnly(0), m_fAge(0.0f), m_fSize(0.0f), m_fBuiltSize(0.0f), m_hit{}, m_nParts(0)
{
}

cEntityReplicator* cObjFXPool::GetReplicator()
{
    return &s_replicator;
}

void cObjFXPool::DumpKeys(FILE* file)
{
    GUARD("cObjFXPool::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjFXPool::ParseKey(const char* key, const char* value)
{
    return cObjEntity::ParseKey(key, value);
}

void cObjFXPool::SetStyle(int style)
{
    GUARD("cObjFXPool::SetStyle");
    const int s = style & 0xFF;
    auto shader = [](const char* name)
    { return shaderManager ? shaderManager->GetShaderIndex(name) : -1; };
    switch (s)
    {
    case 0: // blood pool
        m_fLife = 60.0f;
        m_fGrowTime = 20.0f;
        m_fFadeTime = 20.0f;
        // The remainder adds 0 to just under 0.3: a draw of 1234 gives 12.34, which leaves 0.04
        // and a full size of 0.34.
        m_fMaxSize = 0.3f + float(fmod(rand() * 0.01, 0.3));
        m_fRotation = float(fmod(rand() * 0.01, 360.0));
        m_nShader = g_gameSettings.splashes ? shader("fx_blood") : -1;
        m_texRect[0] = 0.5f, m_texRect[1] = 0.5f, m_texRect[2] = 1.0f, m_texRect[3] = 1.0f;
        m_bFlatOnly = 0;
        break;
    case 1: // large water ring
    case 2: // small water ring
        // Growth and fade both span the whole life, so a ring spreads and fades at once; blood
        // instead rests between seconds 20 and 40.
        m_fLife = s == 1 ? 1.0f : 0.5f;
        m_fGrowTime = m_fLife;
        m_fFadeTime = m_fLife;
        m_fMaxSize = s == 1 ? 1.6f : 0.3f;
        m_fRotation = 0.0f;
        m_nShader = shader("fx_waterring");
        m_texRect[0] = 0.0f, m_texRect[1] = 0.0f, m_texRect[2] = 1.0f, m_texRect[3] = 1.0f;
        m_bFlatOnly = 1;
        break;
    // A new pool of another style keeps the constructor's shader -1, which Init takes as a
    // failure.
    default:
        break;
    }
    m_nStyle = s;
    m_colour = 0xFFFFFFFFu;
    UNGUARD;
}

void cObjFXPool::Build()
{
    SplitRect(g_world, m_hit.m_leaf, m_hit.m_surface, &m_hit.m_point, &m_hit.m_normal, m_nShader,
              m_texRect, m_fSize, m_fRotation, m_colour, &m_nParts, m_parts, m_vertices);
    if (m_nParts <= 0)
        return;
    bool first = true;
    for (int i = 0; i < m_nParts; ++i)
        for (int k = 0; k < m_parts[i].m_vertexCount; ++k)
        {
            const cVector3& v = m_vertices[m_parts[i].m_firstVertex + k].m_pos;
            // The first vertex replaces the old bounds, so nothing of an earlier build remains in
            // them.
            if (first)
            {
                m_bound.m_min = v;
                m_bound.m_max = v;
                first = false;
                continue;
            }
            m_bound.m_min.Set(fminf(m_bound.m_min.x, v.x), fminf(m_bound.m_min.y, v.y),
                              fminf(m_bound.m_min.z, v.z));
            m_bound.m_max.Set(fmaxf(m_bound.m_max.x, v.x), fmaxf(m_bound.m_max.y, v.y),
                              fmaxf(m_bound.m_max.z, v.z));
        }
    // A flat pool has no extent across its surface: give the bounds a thin one.
    for (int a = 0; a < 3; ++a)
        if (m_bound.m_min[a] == m_bound.m_max[a])
        {
            m_bound.m_min[a] -= 0.005f;
            m_bound.m_max[a] += 0.005f;
        }
    // Relies on m_pos, which Init sets before its first Build.
    m_localBound.m_min = VectorSubtract(m_bound.m_min, m_pos);
    m_localBound.m_max = VectorSubtract(m_bound.m_max, m_pos);
}

void cObjFXPool::Init(const cVector3& position, int style)
{
    GUARD("cObjFXPool::Init");
    m_properties |= 0x2000 | 0x4000;
    SetStyle(style);
    if (m_nShader == -1)
    {
        m_fAge = m_fLife;
        return;
    }
    m_fAge = 0.0f;
    m_nParts = 0;
    // The leaf and surface indices are checked here because Build hands them on to SplitRect
    // unchecked.
    if (!g_world || !g_world->RayHit(position, g_axisNegY, 300.0f, &m_hit, 0xC35) ||
        m_hit.m_leaf < 0 || m_hit.m_leaf >= g_world->m_leafCount || m_hit.m_surface < 0 ||
        m_hit.m_surface >= g_world->m_surfaceCount)
    {
        m_fAge = m_fLife;
        return;
    }
    m_pos = m_hit.m_point;
    m_fSize = 0.01f;
    m_fBuiltSize = 0.01f;
    Build();
    if (m_nParts <= 0)
        m_fAge = m_fLife;
    UNGUARD;
}

void cObjFXPool::Update(float seconds)
{
    GUARD("cObjFXPool::Update");
    m_fAge += seconds;
    if (m_fAge >= m_fLife)
    {
        m_flags |= 0x2;
        return;
    }
    // The square root makes the area grow evenly: blood at 5 of its 20 seconds has sqrt(0.25),
    // half its full size. After the grow time the size stays where the last step left it.
    if (m_fGrowTime > 0.0f && m_fAge < m_fGrowTime)
        m_fSize = sqrtf(m_fAge / m_fGrowTime) * m_fMaxSize;
    // Measured against the last size cut, not the last frame's, so small steps add up until they
    // pass 0.001.
    if (fabsf(m_fSize - m_fBuiltSize) > 0.001f)
    {
        m_fBuiltSize = m_fSize;
        if (g_world && m_hit.m_surface >= 0 && m_hit.m_surface < g_world->m_surfaceCount &&
            g_decalManager)
        {
            uint32_t colour = m_colour;
            g_decalManager->GetSurfaceColor(m_hit.m_surface, &m_hit.m_point, &colour);
            m_colour = colour | 0xFF000000u;
        }
        Build();
    }
    // Must follow Build, which fills the vertices anew. With 10 of the blood's 20 fade seconds
    // left, f is 127.5, the level 127 and each vertex colour 0x7F7F7F7F.
    if (m_fFadeTime > 0.0f && m_fLife - m_fAge < m_fFadeTime)
    {
        const float f = (m_fLife - m_fAge) / m_fFadeTime * 255.0f;
        const uint32_t level = f <= 0.0f ? 0u : (f >= 255.0f ? 255u : uint32_t(f));
        for (int i = 0; i < m_nParts; ++i)
            for (int k = 0; k < m_parts[i].m_vertexCount; ++k)
                m_vertices[m_parts[i].m_firstVertex + k].m_colour = level * 0x01010101u;
    }
    UNGUARD;
}

void cObjFXPool::Draw()
{
    GUARD("cObjFXPool::Draw");
    if (m_nShader == -1 || m_fAge >= m_fLife || m_nParts <= 0 || !render)
        return;
    render->SetShader(m_nShader);
    const float height = m_hit.m_point.y;
    for (int i = 0; i < m_nParts; ++i)
    {
        const tDecalVertex* v = m_vertices + m_parts[i].m_firstVertex;
        const int count = m_parts[i].m_vertexCount;
        // One vertex more than 0.016 above or below the hit clears allFlat; one less than 0.2
        // above it clears allHigh, so a blood polygon is left out only when it lies wholly higher.
        bool allFlat = true, allHigh = true;
        for (int k = 0; k < count; ++k)
        {
            if (fabsf(v[k].m_pos.y - height) > 0.016f)
                allFlat = false;
            if (!(v[k].m_pos.y - height >= 0.2f))
                allHigh = false;
        }
        // Water shows only on the water's own plane; blood leaves out what climbs a wall.
        if (m_bFlatOnly ? !allFlat : allHigh)
            continue;
        FXPushPolygonFan(v, count);
    }
    UNGUARD;
}

cObjEntity* CreatecObjFXPool()
{
    GUARD("CreatecObjFXPool");
    return SNEW cObjFXPool;
    UNGUARD;
}
