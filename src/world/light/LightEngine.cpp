// cLightEngine: lifetime, the static light block, light states and the lights of models. The
// dynamic lights and their light-map writes are in LightEngineDynamic.cpp.

#include "world/light/LightEngine.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "render/Render.h"
#include "world/bsp/BspEntityLink.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightBlock.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Holds the lights of one level and answers which of them reach a model. Load reads the static
// lights from a checked block for the tree given to SetMap, and UpdateLight switches a light when
// its appearance at m_currentTime differs from its state. LightsOnBound collects the strongest
// lights for a box into m_found; GetLight and GatherShadowLights read that result, so it must run
// before them for each model. Light numbers run through the static lights first and go on with the
// dynamic pool. Free drops the level's lights but keeps the tree, the pool and the appearances.
cLightEngine* g_lightEngine = nullptr;
int rDrawLights = 0;
int rUseLights = 1;

// A second call keeps the existing engine. g_bspLightServices gets the same object, so the two
// pointers have to be dropped together, as DeleteLightEngine does.
void CreateLightEngine()
{
    GUARD("CreateLightEngine");
    if (g_lightEngine)
        return;
    g_lightEngine = SNEW cLightEngine();
    g_bspLightServices = g_lightEngine;
    UNGUARD;
}

void DeleteLightEngine()
{
    GUARD("DeleteLightEngine");
    if (!g_lightEngine)
        return;
    // The service pointer goes before the engine is destroyed, and only if it still names this
    // engine, so another object set there stays.
    if (g_bspLightServices == g_lightEngine)
        g_bspLightServices = nullptr;
    SDELETE(g_lightEngine);
    g_lightEngine = nullptr;
    UNGUARD;
}

// The pool lights, the appearances and both lit-surface tables are allocated once here and last
// until the destructor; a change of level only resets the dynamic and lit counts.
cLightEngine::cLightEngine()
    : m_ambient{0.5f, 0.5f, 0.5f, 0.5f}, m_updateCount(0), m_currentTime(0.0f),
      m_dynamicLightsOn(1), m_appearances(nullptr), m_static(nullptr), m_staticCount(0),
      m_directionalCount(0), m_dynamicCount(0), m_litCount{0, 0},
      m_foundMaximum(kFoundLightMaximum), m_foundCount(0), m_weakest(99999.0f),
      m_weakestIndex(-1), m_renderWithShader(-1), m_nextShadowShader(0), m_tree(nullptr),
      m_scale(1.0f)
{
    GUARD("cLightEngine::cLightEngine");
    memset(m_found, 0, sizeof(m_found));
    // -1 marks a slot without a shader. ReleaseShadowShaders deletes from 0 up, so a zero here
    // would delete a shader this engine never loaded.
    for (int32_t& slot : m_shadowShader)
        slot = -1;
    m_appearances = SNEW cLightAppearance();
    m_appearances->LoadBuffer(cLightAppearance::s_builtIn);
    for (cDynamicLight*& light : m_dynamic)
        light = SNEW cDynamicLight();
    for (tLitSurface*& table : m_lit)
    {
        table = static_cast<tLitSurface*>(SMALLOC(sizeof(tLitSurface) * kMaxLitSurfaces));
        memset(table, 0, sizeof(tLitSurface) * kMaxLitSurfaces);
    }
    rUseLights = 1;
    UNGUARD;
}

cLightEngine::~cLightEngine()
{
    GUARD("cLightEngine::~cLightEngine");
    for (tLitSurface*& table : m_lit)
    {
        SFREE(table);
        table = nullptr;
    }
    for (cDynamicLight*& light : m_dynamic)
    {
        SDELETE(light);
        light = nullptr;
    }
    SDELETE(m_appearances);
    m_appearances = nullptr;
    // Free also hands the shadow shaders back, which works only while g_bspRenderServices is set.
    Free();
    UNGUARD;
}

// Must come before Load, which takes its surfaces and light map count from this tree; without a
// tree, a block containing any link is refused. The tree is borrowed and not deleted by the
// engine.
void cLightEngine::SetMap(cBspTree* tree)
{
    GUARD("cLightEngine::SetMap");
    // Lights still held (a level loaded without the previous one freed) belong to the old tree:
    // they go now instead of being dropped with the count.
    if (m_static)
        Free();
    m_ambient[0] = m_ambient[1] = m_ambient[2] = m_ambient[3] = 0.5f;
    m_staticCount = 0;
    m_directionalCount = 0;
    m_dynamicCount = 0;
    m_litCount[0] = m_litCount[1] = 0;
    m_tree = tree;
    UNGUARD;
}

// Each slot is set to -1 as it goes, so a repeated call deletes nothing twice.
void cLightEngine::ReleaseShadowShaders()
{
    GUARD("cLightEngine::ReleaseShadowShaders");
    for (int32_t& slot : m_shadowShader)
    {
        if (slot >= 0 && g_bspRenderServices)
            g_bspRenderServices->DeleteShader(slot);
        slot = -1;
    }
    if (m_renderWithShader >= 0 && g_bspRenderServices)
        g_bspRenderServices->DeleteShader(m_renderWithShader);
    m_renderWithShader = -1;
    UNGUARD;
}

// Works on an empty engine too. m_tree is kept because Load calls this first and then reads the
// tree; ReleaseMap is what lets go of it.
void cLightEngine::Free()
{
    GUARD("cLightEngine::Free");
    ReleaseShadowShaders();
    if (m_static)
    {
        for (int i = 0; i < m_staticCount; ++i)
            if (m_static[i])
                SDELETE(m_static[i]);
        SFREE(m_static);
    }
    m_static = nullptr;
    m_staticCount = 0;
    m_directionalCount = 0;
    m_dynamicCount = 0;
    m_litCount[0] = m_litCount[1] = 0;
    m_scale = 1.0f;
    UNGUARD;
}

void cLightEngine::ReleaseMap(cBspTree* tree)
{
    GUARD("cLightEngine::ReleaseMap");
    // Only the tree the engine lights: its lights go, and no pointer to it stays behind.
    if (tree != m_tree)
        return;
    Free();
    m_tree = nullptr;
    UNGUARD;
}

// Changes the lights in place and multiplies m_scale, so 2 and then 3 leave 6, by which Save
// divides. The negated comparison also refuses NaN.
void cLightEngine::Scale(cBspTree* tree, float s)
{
    GUARD("cLightEngine::Scale");
    if (tree != m_tree || !(s > 0.0f) || !std::isfinite(s))
        return;
    for (int i = 0; i < m_staticCount; ++i)
    {
        cBaseStaticLight* light = m_static[i];
        light->m_position = VectorScale(light->m_position, s);
        light->m_radius *= s;
    }
    m_scale *= s;
    UNGUARD;
}

void cLightEngine::Load(const uint8_t* block, int size)
{
    GUARD("cLightEngine::Load");
    // The old lights go before the check, so a refused block leaves the engine without static
    // lights or shadow shaders.
    Free();
    const tBspSurface* surfaces = m_tree ? m_tree->m_surfaces : nullptr;
    const int surfaceCount = m_tree ? m_tree->m_surfaceCount : 0;
    const int records = m_tree ? m_tree->m_lightMapCount : 0;
    char why[160];
    if (!CheckStaticLightBlock(block, size, surfaces, surfaceCount, records, why, sizeof why))
    {
        LogPrintf(LOG_LIGHTENGINE, "bad static light block: %s\n", why);
        return;
    }
    // UpdateLight in the loop below evaluates the appearances at this time; the clock goes back to
    // 0 after the last light.
    m_currentTime = kLightSettleTime;
    for (int i = 0; i < 4; ++i)
        m_ambient[i] = ReadLightFloat(block + i * 4);
    const int count = ReadLightInt(block + 16);
    m_directionalCount = 0;
    if (count > 0)
    {
        m_static = static_cast<cBaseStaticLight**>(SMALLOC(sizeof(cBaseStaticLight*) * count));
        memset(m_static, 0, sizeof(cBaseStaticLight*) * count);
    }
    const uint8_t* at = block + 20;
    for (int i = 0; i < count; ++i)
    {
        const int type = ReadLightInt(at);
        cBaseStaticLight* light = nullptr;
        if (type == LIGHT_POINT_SPOT)
            light = SNEW cPointSpotLight();
        else if (type == LIGHT_DIRECTIONAL)
        {
            light = SNEW cDirectionalLight();
            ++m_directionalCount;
        }
        else
            light = SNEW cPointRadialLight();
        m_static[i] = light;
        // UpdateLight ignores indices from m_staticCount on, so the count has to include this
        // light before the call below.
        m_staticCount = i + 1;
        light->SetMap(m_tree);
        light->Load(at + 4);
        // The step is the light's own size. It must equal what StaticLightRecordSize gave for the
        // same type and links, or the next type word is read from the wrong place.
        at += 4 + light->GetSize();
        // Without links there is no surface to switch, so the light is on and its appearance is
        // not consulted here.
        if (light->GetLinkCount() == 0)
            light->m_on = 1;
        else
        {
            if (light->m_initialOn)
                light->TurnOff();
            else
                light->TurnOn();
            UpdateLight(i);
        }
    }
    m_currentTime = 0.0f;
    CreateShadowShaders();
    UNGUARD;
}

// Without render-to-texture or a shader service the slots stay -1, and GetShadowShader hands out
// -1.
void cLightEngine::CreateShadowShaders()
{
    GUARD("cLightEngine::CreateShadowShaders");
    if (!render || !render->m_caps.bRenderToTexture || !g_bspRenderServices)
        return;
    for (int n = 0; n < kShadowShaders; ++n)
    {
        // The number in the name gives each slot a shader of its own, from RenderIn2Shader0 up.
        // The definitions are executed first because LoadShader then asks for them by name.
        char text[512];
        snprintf(text, sizeof text,
                 "function RenderIn2Shader%d ()\n"
                 "BeginShader();\n"
                 "ZWriteDisable();\n"
                 "BufferType (SHADER_FX);\n"
                 "BeginStage ();\n"
                 "ColorGen (SHADER_VERTEX_COLOR);\n"
                 "AddressMode (SHADER_CLAMP);\n"
                 "Texture (\"* 64 64 cucu\");\n"
                 "StageOp (SHADER_BLEND);\n"
                 "AlphaSource();\n"
                 "EndStage ();\n"
                 "EndShader();\n"
                 "end\n",
                 n);
        g_bspRenderServices->ExecuteShaderBuffer(text);
    }
    g_bspRenderServices->BeginShadersLoad();
    for (int n = 0; n < kShadowShaders; ++n)
    {
        char name[32];
        snprintf(name, sizeof name, "RenderIn2Shader%d", n);
        m_shadowShader[n] = g_bspRenderServices->LoadShader(name);
    }
    m_renderWithShader = g_bspRenderServices->LoadShader("RenderWithShader");
    g_bspRenderServices->EndShadersLoad();
    UNGUARD;
}

// 24 is 16 bytes of ambient colour, 4 of count and 4 that Save leaves unwritten. Two lights of 100
// and 60 bytes give 24 + 104 + 64 = 192, while Save returns 188; CheckStaticLightBlock accepts
// both lengths.
int cLightEngine::GetSize() const
{
    int size = 24;
    for (int i = 0; i < m_staticCount; ++i)
        size += 4 + m_static[i]->GetSize();
    return size;
}

int cLightEngine::Save(uint8_t* out) const
{
    GUARD("cLightEngine::Save");
    for (int i = 0; i < 4; ++i)
        WriteLightFloat(out + i * 4, m_ambient[i]);
    WriteLightInt(out + 16, m_staticCount);
    uint8_t* at = out + 20;
    for (int i = 0; i < m_staticCount; ++i)
    {
        WriteLightInt(at, m_static[i]->m_type);
        m_static[i]->Save(at + 4);
        // The light has just written its scaled values, so the position, at the start of the
        // record, and the radius, 28 bytes in, are overwritten. A radius of 50 scaled by 2 to 100
        // goes out as 50.
        if (m_scale != 1.0f)
        {
            // Back to the level's units, as the block was read.
            for (int k = 0; k < 3; ++k)
                WriteLightFloat(at + 4 + k * 4, m_static[i]->m_position[k] / m_scale);
            WriteLightFloat(at + 4 + 28, m_static[i]->m_radius / m_scale);
        }
        at += 4 + m_static[i]->GetSize();
    }
    return (int)(at - out);
    UNGUARD;
}

void cLightEngine::ResetLights()
{
    GUARD("cLightEngine::ResetLights");
    // The lights start at 0 but are looked at from kLightSettleTime: a play-once pattern that ends
    // before then already shows its last character.
    m_currentTime = kLightSettleTime;
    for (int i = 0; i < m_staticCount; ++i)
    {
        m_static[i]->SetAppearance(m_static[i]->m_initialAppearance, 0.0f);
        UpdateLight(i);
    }
    m_currentTime = 0.0f;
    if (m_tree)
    {
        // These surfaces lose their dynamic colour and are flagged as changed. Their m_litEntry
        // must go too, as it would otherwise refer to a table whose count is zeroed below.
        for (int i = 0; i < m_litCount[0]; ++i)
        {
            const int s = m_lit[0][i].m_surface;
            if (s < 0 || s >= m_tree->m_surfaceCount)
                continue;
            tBspSurface& surface = m_tree->m_surfaces[s];
            surface.m_flags |= BSP_SURF_LIGHTING_CHANGED;
            memset(surface.m_dynamicColour, 0, 3);
            surface.m_litEntry[0] = -1;
        }
        for (int i = 0; i < m_litCount[1]; ++i)
        {
            const tLitSurface& entry = m_lit[1][i];
            if (entry.m_surface < 0 || entry.m_surface >= m_tree->m_surfaceCount)
                continue;
            tBspSurface& surface = m_tree->m_surfaces[entry.m_surface];
            surface.m_flags |= BSP_SURF_LIGHTING_CHANGED;
            memset(surface.m_dynamicColour, 0, 3);
            surface.m_litEntry[1] = -1;
            // Entries of the second table also name a texture rectangle, restored here; only a
            // successful restore counts as an update.
            if (RestoreTextureRect(entry.m_texture, entry.m_page, entry.m_rect))
                ++m_updateCount;
        }
    }
    m_dynamicCount = 0;
    m_litCount[0] = m_litCount[1] = 0;
    UNGUARD;
}

// --- static light states ---

void cLightEngine::UpdateLight(int light)
{
    GUARD("cLightEngine::UpdateLight");
    if (light < 0 || light >= m_staticCount)
        return;
    cBaseStaticLight* l = m_static[light];
    if (l->m_style == 0)
        return;
    // Starts as the present state because UpdateParams may leave it untouched, as it does for an
    // empty record; then nothing toggles. The colour is passed as a copy, so the light's own stays
    // out of reach.
    int on = l->m_on;
    float colour[4];
    memcpy(colour, l->m_colour, sizeof(colour));
    m_appearances->UpdateParams(l->m_appearance, m_currentTime, l->m_appearanceStart, colour, &on);
    // Toggling only on a difference means repeated calls in the same state do not switch the
    // surfaces again.
    if (on != l->m_on)
        l->Toggle();
    UNGUARD;
}

void cLightEngine::SetAppearance(int light, int appearance)
{
    GUARD("cLightEngine::SetAppearance");
    // The count itself is allowed: with the 16 built-in appearances, 16 names an empty record that
    // leaves the light's state alone, and 17 is refused.
    if (appearance < 0 || appearance > m_appearances->GetCount())
        return;
    if (light < 0 || light >= m_staticCount)
        return;
    m_static[light]->SetAppearance(appearance, m_currentTime);
    UpdateLight(light);
    UNGUARD;
}

// With 100 static lights, 103 asks for dynamic slot 3, and -1 is answered as on. The pool's size
// is the limit here, not m_dynamicCount, since every slot holds a light from the constructor on.
int cLightEngine::GetLightState(int light) const
{
    if (light == -1)
        return 1;
    if (light >= 0 && light < m_staticCount)
        return m_static[light]->IsOn();
    const int dynamic = light - m_staticCount;
    if (dynamic >= 0 && dynamic < kMaxDynamicLights)
        return m_dynamic[dynamic]->m_on;
    return 0;
}

// Takes effect at once but need not last: a later UpdateLight can toggle the light back if its
// pattern says otherwise.
void cLightEngine::TurnOn(int light)
{
    if (light >= 0 && light < m_staticCount)
        m_static[light]->TurnOn();
}

void cLightEngine::TurnOff(int light)
{
    if (light >= 0 && light < m_staticCount)
        m_static[light]->TurnOff();
}

void cLightEngine::Toggle(int light)
{
    if (light >= 0 && light < m_staticCount)
        m_static[light]->Toggle();
}

int cLightEngine::IsOn(int light) const
{
    return light >= 0 && light < m_staticCount ? m_static[light]->IsOn() : 0;
}

int cLightEngine::GetStyle(int light) const
{
    return light >= 0 && light < m_staticCount ? m_static[light]->m_style : 0;
}

void cLightEngine::LoadApperanceScript(const char* fileName)
{
    m_appearances->LoadScript(fileName);
}

// Stricter than SetAppearance: the empty record at the count gives -1 here.
int cLightEngine::GetAppearanceStyle(int appearance) const
{
    if (appearance < 0 || appearance >= m_appearances->GetCount())
        return -1;
    return m_appearances->GetStyle(appearance);
}

int cLightEngine::GetAppearanceStyle(int a, int b) const
{
    const int count = m_appearances->GetCount();
    if (a < 0 || a >= count || b < 0 || b >= count)
        return -1;
    return m_appearances->GetStyle(a, b);
}

// Lights without links are left out in all three state functions, so size and order agree: 3
// linked lights take 15 bytes.
int cLightEngine::GetLightsStatesSize() const
{
    int size = 0;
    for (int i = 0; i < m_staticCount; ++i)
        if (m_static[i]->GetLinkCount() > 0)
            size += 5;
    return size;
}

// *out is null when no light has links; otherwise the caller takes over the SMALLOC block.
void cLightEngine::GetLightsStates(uint8_t** out) const
{
    GUARD("cLightEngine::GetLightsStates");
    *out = nullptr;
    const int size = GetLightsStatesSize();
    if (size == 0)
        return;
    uint8_t* block = static_cast<uint8_t*>(SMALLOC(size));
    uint8_t* at = block;
    for (int i = 0; i < m_staticCount; ++i)
    {
        const cBaseStaticLight* light = m_static[i];
        if (light->GetLinkCount() == 0)
            continue;
        // One byte holds the index, enough because SetAppearance accepts none above 31; the four
        // bytes of the start time follow, unaligned at offset 1.
        at[0] = (uint8_t)(light->m_appearance & 0xff);
        WriteLightFloat(at + 1, light->m_appearanceStart);
        at += 5;
    }
    *out = block;
    UNGUARD;
}

int cLightEngine::SetLightsStates(const uint8_t* block, int size)
{
    GUARD("cLightEngine::SetLightsStates");
    // An equal size means the same number of linked lights, so the loop steps exactly to the end
    // of the block.
    if (!block || size != GetLightsStatesSize())
        return 0;
    const uint8_t* at = block;
    for (int i = 0; i < m_staticCount; ++i)
    {
        cBaseStaticLight* light = m_static[i];
        if (light->GetLinkCount() == 0)
            continue;
        const int appearance = at[0];
        const float start = ReadLightFloat(at + 1);
        // Advances before the entry is judged, so a refused one is skipped without shifting those
        // after it. That light keeps its state, and the result is still 1.
        at += 5;
        if (appearance > m_appearances->GetCount() || !std::isfinite(start))
            continue;
        light->SetAppearance(appearance, start);
        UpdateLight(i);
    }
    return 1;
    UNGUARD;
}

// --- entity lighting ---

void cLightEngine::Offer(const cVector3& sample, const cVector3& lightPosition,
                         const D3DLIGHT8& record, float intensity, int index)
{
    // Stops one short of m_foundMaximum: with 8, seven lights would be kept. m_weakest is 99999 at
    // the start of a search, so the first light below that becomes the weakest.
    if (m_foundCount < m_foundMaximum - 1)
    {
        tFoundLight& f = m_found[m_foundCount];
        f.m_sample = sample;
        f.m_lightPosition = lightPosition;
        f.m_light = record;
        f.m_intensity = intensity;
        f.m_index = index;
        if (intensity < m_weakest)
        {
            m_weakest = intensity;
            m_weakestIndex = m_foundCount;
        }
        ++m_foundCount;
        return;
    }
    // A full list trades its weakest light for a stronger one; an equal or NaN intensity changes
    // nothing. With 0.2, 0.5 and 0.9 held, 0.6 takes the place of 0.2.
    if (!(intensity > m_weakest) || m_weakestIndex < 0)
        return;
    const int placed = m_weakestIndex;
    tFoundLight& f = m_found[placed];
    f.m_sample = sample;
    f.m_lightPosition = lightPosition;
    f.m_light = record;
    f.m_intensity = intensity;
    f.m_index = index;
    // The newcomer is first taken as the weakest, then the scan corrects that, in the same example
    // to 0.5.
    m_weakest = intensity;
    m_weakestIndex = placed;
    for (int i = 0; i < m_foundCount; ++i)
        if (m_found[i].m_intensity < m_weakest)
        {
            m_weakest = m_found[i].m_intensity;
            m_weakestIndex = i;
        }
}

// Refills m_found for one box, first from the directional lights, then from the tree's visible
// lists: static lights in pass 0, dynamic ones in pass 1. A light goes to Offer once it has passed
// its strength and sight tests.
void cLightEngine::LightsOnBound(const tAABB& box)
{
    GUARD("cLightEngine::LightsOnBound");
    m_foundCount = 0;
    m_weakest = 99999.0f;
    m_weakestIndex = -1;
    const float volume = (box.m_max.x - box.m_min.x) * (box.m_max.y - box.m_min.y) *
                         (box.m_max.z - box.m_min.z);
    if (rDrawLights && render)
        render->DrawBox(box, 0xffffffffu);
    // Returning here, ahead of the login, keeps BspQueryLogin and BspQueryLogout paired.
    if (!m_tree)
        return;
    BspQueryLogin(BSP_QUERY_LIGHT);

    const cVector3 corners[8] = {
        cVector3(box.m_max.x, box.m_max.y, box.m_max.z),
        cVector3(box.m_max.x, box.m_max.y, box.m_min.z),
        cVector3(box.m_min.x, box.m_max.y, box.m_min.z),
        cVector3(box.m_min.x, box.m_max.y, box.m_max.z),
        cVector3(box.m_min.x, box.m_min.y, box.m_max.z),
        cVector3(box.m_max.x, box.m_min.y, box.m_max.z),
        cVector3(box.m_max.x, box.m_min.y, box.m_min.z),
        cVector3(box.m_min.x, box.m_min.y, box.m_min.z)};
    cVector3 sample((box.m_min.x + box.m_max.x) * 0.5f, (box.m_min.y + box.m_max.y) * 0.5f,
                    (box.m_min.z + box.m_max.z) * 0.5f);
    // Starts at the centre and moves on to the next corner while the point is in solid; the eighth
    // corner is taken untested.
    for (int c = 0; c < 8 && m_tree->PointInSolid(sample, 1085); ++c)
        sample = corners[c];

    // The sun reaches the box only where the sample point sees the sky against its direction.
    for (int i = 0; i < m_directionalCount && i < m_staticCount; ++i)
    {
        cBaseStaticLight* light = m_static[i];
        cVector3 direction;
        float colour[4];
        const float h = light->GetDirectional(sample, &direction, colour);
        if (h < 0.0f)
            continue;
        cVector3 back = VectorNegate(direction);
        if (!back.Normalize())
            continue;
        tRayHit hit;
        if (m_tree->RayHit(sample, back, 777.0f, &hit, 1059) != 1 || hit.m_kind != BSP_HIT_SKY)
            continue;
        D3DLIGHT8 record;
        light->GetLight(&record);
        Offer(sample, light->m_position, record, h, i);
    }

    for (int pass = 0; pass < 2; ++pass)
    {
        const int count = pass == 0 ? m_tree->m_visibleLightCountA : m_tree->m_visibleLightCountB;
        cObjEntity* const* list = pass == 0 ? m_tree->m_visibleLightsA : m_tree->m_visibleLightsB;
        for (int e = 0; e < count && e < kBspVisibleListSize; ++e)
        {
            cObjEntity* entity = list[e];
            if (!entity || !AABBOverlap(box, EntBound(entity)))
                continue;
            const int index = EntLightObj(entity);
            cBaseLight* light = nullptr;
            if (pass == 0)
            {
                if (index < 0 || index >= m_staticCount || !m_static[index]->IsOn())
                    continue;
                light = m_static[index];
            }
            else
            {
                // Slots from m_dynamicCount on still hold light objects but are not in use, so the
                // pool size would be too wide a limit here.
                if (index < 0 || index >= m_dynamicCount)
                    continue;
                light = m_dynamic[index];
            }
            // Strength is measured at the point PointToAABB finds nearest to the light, so a large
            // box can be lit though its middle is out of range. Sight is still tested from the
            // sample point.
            cVector3 at = sample;
            cVector3 nearest;
            if (PointToAABB(box, light->m_position, &nearest, 0.0f))
                at = nearest;
            cVector3 direction;
            float colour[4] = {0, 0, 0, 1};
            const float h = light->GetDirectional(at, &direction, colour);
            if (!(h > 0.0f) || !m_tree->Point2Point(sample, light->m_position, 1059))
                continue;
            D3DLIGHT8 record;
            // A box of 2 by 2 by 5 has volume 20 and qualifies; 3 by 3 by 3 does not.
            if (pass == 0 && volume <= 20.0f && light->m_type == LIGHT_POINT_RADIAL)
            {
                // A small box is lit from one side, as the sun lights it.
                memset(&record, 0, sizeof(record));
                record.Type = D3DLIGHT_DIRECTIONAL;
                record.Diffuse = D3DCOLORVALUE{colour[0], colour[1], colour[2], 1.0f};
                record.Specular = record.Diffuse;
                record.Direction = D3DVECTOR{direction.x, direction.y, direction.z};
            }
            else
                light->GetLight(&record);
            // Dynamic lights are numbered after the static ones; GetLightState and
            // GatherShadowLights subtract m_staticCount to get back to the slot.
            Offer(sample, light->m_position, record, h, pass == 0 ? index : m_staticCount + index);
        }
    }
    BspQueryLogout(BSP_QUERY_LIGHT);
    UNGUARD;
}

// Reads the result of the last LightsOnBound. Either output may be null, and an index outside the
// list leaves both as they were.
void cLightEngine::GetLight(int index, D3DLIGHT8* light, int* lightIndex)
{
    GUARD("cLightEngine::GetLight");
    if (index < 0 || index >= m_foundCount)
        return;
    const tFoundLight& f = m_found[index];
    if (light)
        *light = f.m_light;
    if (lightIndex)
        *lightIndex = f.m_index;
    if (rDrawLights && render)
    {
        // 0.5 gives 127. Clamping comes before the cast, since converting a float outside the
        // range is undefined; NaN gives 0.
        auto byte = [](float c) -> uint32_t
        { return c > 0.0f ? (c >= 1.0f ? 255u : (uint32_t)(c * 255.0f)) : 0u; };
        const uint32_t colour = 0xff000000u | byte(f.m_light.Specular.r) << 16 |
                                byte(f.m_light.Specular.g) << 8 | byte(f.m_light.Specular.b);
        render->DrawLine3D(f.m_sample, f.m_lightPosition, colour);
    }
    UNGUARD;
}

// Alpha is stored last but goes to the top byte. The default ambient of 0.5 gives 127 in each
// byte, 0x7f7f7f7f.
uint32_t cLightEngine::GetAmbientColor() const
{
    auto byte = [](float c) -> uint32_t
    {
        const float v = c * 255.0f;
        return v > 0.0f ? (v >= 255.0f ? 255u : (uint32_t)v) : 0u;
    };
    return byte(m_ambient[3]) << 24 | byte(m_ambient[0]) << 16 | byte(m_ambient[1]) << 8 |
           byte(m_ambient[2]);
}

void cLightEngine::GatherShadowLights()
{
    GUARD("cLightEngine::GatherShadowLights");
    // With nothing found the previous shadow list stays, because Reset comes after this return.
    if (m_foundCount == 0)
        return;
    m_shadowLights.Reset();
    for (int i = 0; i < m_foundCount; ++i)
    {
        const int index = m_found[i].m_index;
        cBaseLight* light = nullptr;
        if (index >= 0 && index < m_staticCount)
            light = m_static[index];
        else if (index - m_staticCount >= 0 && index - m_staticCount < kMaxDynamicLights)
            light = m_dynamic[index - m_staticCount];
        if (!light)
            continue;
        // The record is made anew and not taken from m_found, where a small box may have had its
        // point light turned into a directional one.
        D3DLIGHT8 record;
        light->GetLight(&record);
        m_shadowLights.Add(record, m_found[i].m_intensity);
    }
    m_shadowLights.Sort(0, m_shadowLights.Count() - 1);
    UNGUARD;
}

// An index outside the sorted list leaves *light unchanged, so the caller must not count on it
// being filled.
void cLightEngine::GetShadowLight(int index, D3DLIGHT8* light) const
{
    if (index >= 0 && index < m_shadowLights.Count() && light)
        *light = m_shadowLights.Get(index)->m_payload;
}

// Hands out the slots in turn, moving m_nextShadowShader on with each call. -1 means no shader:
// another shadow mode, no slot left, or a slot that was never loaded.
int cLightEngine::GetShadowShader()
{
    if (g_shadowMode != 2 || m_nextShadowShader >= kShadowShaders)
        return -1;
    return m_shadowShader[m_nextShadowShader++];
}
