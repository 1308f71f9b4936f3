/*
 * Keeps a sun or moon glare on the sky as the camera moves, and parses an ambient colour. Spawn
 * finds the static light at the entity's placed position and copies its direction; Draw then
 * follows that direction backwards from the camera, looks for the sky, moves the entity there and
 * hands over to the inherited glare methods. Spawn has to come first, since Draw overwrites the
 * position that the lookup depends on.
 */
#include "objects/light/LightDirectional.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "render/ShaderManager.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"
#include "world/light/StaticLights.h"

#include <cmath>

cEntityReplicator cObjLightDirectional::s_replicator = {
    "cObjLightDirectional",
    static_cast<int32_t>(sizeof(cObjLightDirectional)),
    "light_directional",
    -1,
    nullptr,
    nullptr,
    2,
    0x00FFFF,
    "directional light",
    "color,visual,target",
};
cEntityClassKeys cObjLightDirectional::s_classKeys(&cObjLightDirectional::s_replicator,
                                                   &cObjLightPointRadial::s_classKeys, 1.0f, 1.0f,
                                                   1.0f, -1.0f, -1.0f, -1.0f);

cEntityReplicator cObjLightAmbiental::s_replicator = {
    "cObjLightAmbiental",
    static_cast<int32_t>(sizeof(cObjLightAmbiental)),
    "light_ambiental",
    -1,
    nullptr,
    nullptr,
    2,
    0x00FFFF,
    "clasic ambiental light",
    "color",
};
cEntityClassKeys cObjLightAmbiental::s_classKeys(&cObjLightAmbiental::s_replicator,
                                                 &cObjEntity::s_classKeys, 2.0f, 2.0f, 2.0f, -2.0f,
                                                 -2.0f, -2.0f);

namespace
{
cKeyColorProperty s_keyAmbientColor("color", "light's color", 0xFFFFFFFF);
int RegisterAmbientKeys()
{
    cObjLightAmbiental::s_classKeys.m_keys.Add(&s_keyAmbientColor);
    return 1;
}
// Runs the registration during static initialisation, so it has to stay below s_classKeys and the
// key object.
const int s_ambientKeyCount = RegisterAmbientKeys();
} // namespace

cObjEntity* CreatecObjLightDirectional()
{
    GUARD("CreatecObjLightDirectional");
    return SNEW cObjLightDirectional;
    UNGUARD;
}

cObjEntity* CreatecObjLightAmbiental()
{
    GUARD("CreatecObjLightAmbiental");
    return SNEW cObjLightAmbiental;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The directional light.

cObjLightDirectional::cObjLightDirectional() {}

cObjLightDirectional::~cObjLightDirectional()
{
    GUARD("cObjLightDirectional::~cObjLightDirectional");
    // Clears the entry only when it still names this light: if a second sun has taken it since,
    // that one stays in place.
    if (g_world && g_world->m_sunEntity == this)
        g_world->SetSunEntity(nullptr);
    UNGUARD;
}

cEntityReplicator* cObjLightDirectional::GetReplicator()
{
    return &s_replicator;
}

void cObjLightDirectional::DumpKeys(FILE* file)
{
    GUARD("cObjLightDirectional::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

void cObjLightDirectional::Precache() {}

void cObjLightDirectional::Use(int, cObjEntity*) {}

void cObjLightDirectional::Die(const cVector3&, const cVector3&) {}

void cObjLightDirectional::Spawn()
{
    GUARD("cObjLightDirectional::Spawn");
    Precache();
    cBaseStaticLight* light = nullptr;
    m_lightObj = FindStaticLight(m_pos, &light);
    // Gives null both when no light was found and when the light is of another type; m_direction
    // then keeps its value, straight down by default.
    const cDirectionalLight* bound = dynamic_cast<const cDirectionalLight*>(light);
    m_properties &= uint16_t(~0x0400);
    m_localBound.m_min.Set(-0.2f, -0.2f, -0.2f);
    m_localBound.m_max.Set(0.2f, 0.2f, 0.2f);
    m_health = 1.0f;
    // The box reaches 0.2 to either side: at x = 10 it spans 9.8 to 10.2.
    m_bound.m_min = VectorAdd(m_localBound.m_min, m_pos);
    m_bound.m_max = VectorAdd(m_localBound.m_max, m_pos);
    m_frameTime = m_visTestTimer = 0;
    m_glare = m_glareTarget = 0;
    if (shaderManager)
    {
        m_shaderSunFlare = shaderManager->GetShaderIndex("fx_lightnf");
        m_shaderSunHalo = shaderManager->GetShaderIndex("fx_lightznf");
        m_shaderMoon = shaderManager->GetShaderIndex("fx_moon");
    }
    if (bound)
        m_direction = bound->m_direction;
    m_skyDistance = 300.0f;
    if ((m_nVisual == 3 || m_nVisual == 9 || m_nVisual == 7) && g_world)
        g_world->SetSunEntity(this);
    UNGUARD;
}

void cObjLightDirectional::Draw()
{
    GUARD("cObjLightDirectional::Draw");
    if (!render)
    {
        ::cDebugSystem::AssertHelper("render!=NULL", __FILE__, __LINE__);
        return;
    }
    if (!g_world)
        return;
    const cCamera& camera = render->m_camera;
    // Points from the viewer towards the light: (0, -1, 0) becomes (0, 1, 0). It is normalised so
    // that the factors below are true distances.
    cVector3 d = VectorScale(m_direction, -1.0f);
    d.Normalize();
    tRayHit hit;
    const cVector3 start = VectorAdd(camera.m_vPos, VectorScale(d, 0.25f));
    // Only a hit of kind 2 sets the distance; a miss or another kind falls back to 250. The ray
    // starts 0.25 ahead of the camera, but the length is measured from the camera itself.
    if (g_world->RayHit(start, d, 1000.0f, &hit, 0x433) && hit.m_kind == 2)
        m_skyDistance = VectorSubtract(hit.m_point, camera.m_vPos).Length();
    else
        m_skyDistance = 250.0f;
    // Seen from where it stood last frame.
    const cVector3 eye(camera.m_vPos.x, camera.m_vPos.y + 0.001f, camera.m_vPos.z);
    // Has to run before m_pos is replaced below; on the first draw it tests the spawn position.
    m_bVisible = g_world->Point2Point(eye, m_pos, 0x233) ? 1 : 0;
    // With the sky at 250, visual 7 lands at 258, behind it, and the others at 249, just before
    // it.
    const float along = m_nVisual == 7 ? m_skyDistance + 8.0f : m_skyDistance - 1.0f;
    m_pos = VectorAdd(camera.m_vPos, VectorScale(d, along));
    FadeGlare();
    UpdateGlareView(camera);
    const int nightVision = (camera.m_nDrawFlags & 0x80) ? 1 : 0;
    // A local copy is remapped, leaving m_nVisual unchanged: 0 becomes 1 under night vision and 3
    // becomes 9.
    int v = m_nVisual;
    if (nightVision && v == 0)
        v = 1;
    if (v == 3)
        v = 9;
    // The low two bits give 0 to 3. For 2 and 3 only visual 7 draws, through DrawCoronas, and the
    // normal glare is skipped.
    const int mode = camera.m_nDrawFlags & 3;
    if (mode != 0 && mode != 1)
    {
        if (v == 7)
            DrawCoronas(2);
        return;
    }
    // The fire draws nothing here; the others as the point light's.
    if (v != 8 && v <= 9)
        DrawGlareOfVisual(v, mode);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The ambient light.

cObjLightAmbiental::~cObjLightAmbiental() {}

cEntityReplicator* cObjLightAmbiental::GetReplicator()
{
    return &s_replicator;
}

void cObjLightAmbiental::DumpKeys(FILE* file)
{
    GUARD("cObjLightAmbiental::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

// A null name is passed on to the base class, as is a name other than "color".
int cObjLightAmbiental::ParseKey(const char* key, const char* value)
{
    GUARD("cObjLightAmbiental::ParseKey");
    if (key && TextEqualNoCase(key, s_keyAmbientColor.m_name))
    {
        m_color = s_keyAmbientColor.Read(value);
        return 1;
    }
    return cObjEntity::ParseKey(key, value);
    UNGUARD;
}

void cObjLightAmbiental::Draw() {}

void cObjLightAmbiental::Update(float) {}

void cObjLightAmbiental::Precache() {}

void cObjLightAmbiental::Spawn() {}
