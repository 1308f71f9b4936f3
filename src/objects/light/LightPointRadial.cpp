/*
 * Runs a lamp that belongs to one of the engine's static lights, both its switching and its glare.
 * ParseKey fills the fields, and Spawn then relies on them to find the static light by position,
 * set the bounds and start the insects. Use, Die and the turn methods change the state through
 * SetAppearance, which also sends it out. Update only gathers time; Draw spends it through
 * BeginGlareFrame, which fades the glare and measures the view before the sprites of the chosen
 * visual are drawn.
 */
#include "objects/light/LightPointRadial.h"

#include "entity/WorldEntityServer.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "fx/Explosion.h"
#include "render/ShaderManager.h"
#include "world/bsp/BspTree.h"
#include "world/light/BaseLight.h"
#include "world/light/LightEngine.h"

#include <cmath>

cEntityReplicator cObjLightPointRadial::s_replicator = {
    "cObjLightPointRadial",
    static_cast<int32_t>(sizeof(cObjLightPointRadial)),
    "light_point_radial",
    -1,
    nullptr,
    nullptr,
    2,
    0x00FFFF,
    "clasic omni light",
    "color,radius,options,turned on appearance,turned off appearance,spawn flags,musquitos,visual,"
    "target_name,use when die",
};

cEntityClassKeys cObjLightPointRadial::s_classKeys(&cObjLightPointRadial::s_replicator,
                                                   &cObjEntity::s_classKeys, 1.0f, 1.0f, 1.0f,
                                                   -1.0f, -1.0f, -1.0f);

namespace
{
// Built from the last name to the first, because each new element is given the one that follows
// it; the list then starts at 0. Each call makes a separate list, so the two appearance keys do
// not share one.
tItemListElement* Appearances()
{
    static const char* const kNames[16] = {
        "normal",       "on",           "off",          "throb01",     "throb02",    "throb03",
        "fast_throb01", "fast_throb02", "fast_throb03", "throb_on01",  "throb_on02", "throb_off01",
        "throb_off02",  "fire_thorb01", "fire_thorb02", "fire_thorb03"};
    tItemListElement* list = nullptr;
    for (int i = 15; i >= 0; --i)
        list = NewItemListElement(i, kNames[i], list);
    return list;
}

// The values have gaps, with no 5 or 6, so each label carries its own number instead of using its
// place in the table.
tItemListElement* Visuals()
{
    static const struct
    {
        int value;
        const char* label;
    } kVisuals[] = {{0, "none"},   {1, "bulb"}, {2, "spot"}, {3, "sun"},
                    {4, "spot3d"}, {7, "moon"}, {8, "fire"}, {9, "sunbig"}};
    tItemListElement* list = nullptr;
    for (int i = int(sizeof kVisuals / sizeof kVisuals[0]) - 1; i >= 0; --i)
        list = NewItemListElement(kVisuals[i].value, kVisuals[i].label, list);
    return list;
}

cKeyColorProperty s_keyColor("color", "light's color", 0xFFFFFFFF);
cKeyFloatProperty s_keyRadius("radius", "radius of influence", 1.0f);
cKeyFlagsProperty s_keyRadialOptions("options", "options field", 0,
                               NewItemListElement(1, "use lights appearance", nullptr));
cKeyChoiceProperty s_keyOnAppearance("turned on appearance", "light's behaviour when turned on", 1,
                                     Appearances());
cKeyChoiceProperty s_keyOffAppearance("turned off appearance", "light's behaviour when turned off",
                                      2, Appearances());
cKeyChoiceProperty s_keySpawnFlags("spawn flags", "options for initializing the light", 1,
                                   NewItemListElement(0, "start OFF",
                                                      NewItemListElement(1, "start ON", nullptr)));
cKeyChoiceProperty s_keyMusquitos("musquitos", "some musquitos flying around the light", 0,
                                  NewItemListElement(0, "none",
                                                     NewItemListElement(1, "some", nullptr)));
cKeyChoiceProperty s_keyVisual("visual", "visual effects", 1, Visuals());
cKeyIntProperty s_keyObject("object", "Orva (:)", -1);

int RegisterPointLightKeys()
{
    cKeyList& keys = cObjLightPointRadial::s_classKeys.m_keys;
    for (cKeyProperty* key : std::initializer_list<cKeyProperty*>{
             &s_keyColor, &s_keyRadius, &s_keyRadialOptions, &s_keyOnAppearance, &s_keyOffAppearance,
             &s_keySpawnFlags, &s_keyMusquitos, &s_keyVisual, &s_keyObject})
        keys.Add(key);
    return keys.Count();
}
// Exists to run the registration during static initialisation. It must stay below the class keys
// and the properties, since statics in one source file are built in the order they are written.
const int s_pointLightKeyCount = RegisterPointLightKeys();

enum
{
    USE_ON = 1,
    USE_OFF = 2,
    USE_TOGGLE = 3,
};
} // namespace

cObjEntity* CreatecObjLightPointRadial()
{
    GUARD("CreatecObjLightPointRadial");
    return SNEW cObjLightPointRadial;
    UNGUARD;
}

cObjLightPointRadial::cObjLightPointRadial()
{
    m_lightObj = -1;
    m_properties |= 0x0001 | 0x2000;
}

cObjLightPointRadial::~cObjLightPointRadial()
{
    GUARD("cObjLightPointRadial::~cObjLightPointRadial");
    CloseMusquitos();
    UNGUARD;
}

cEntityReplicator* cObjLightPointRadial::GetReplicator()
{
    return &s_replicator;
}

void cObjLightPointRadial::DumpKeys(FILE* file)
{
    GUARD("cObjLightPointRadial::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

// Returns 1 for a key of this class, 0 for a null key, and otherwise the base class's answer. A
// repeated key overwrites the earlier value.
int cObjLightPointRadial::ParseKey(const char* key, const char* value)
{
    GUARD("cObjLightPointRadial::ParseKey");
    if (!key)
        return 0;
    if (TextEqualNoCase(key, s_keyColor.m_name))
        m_color = s_keyColor.Read(value);
    else if (TextEqualNoCase(key, s_keyRadius.m_name))
        m_radius = s_keyRadius.Read(value);
    else if (TextEqualNoCase(key, s_keyRadialOptions.m_name))
        m_nOptions = s_keyRadialOptions.Read(value);
    else if (TextEqualNoCase(key, s_keyOnAppearance.m_name))
        m_nOnAppearance = s_keyOnAppearance.Read(value);
    else if (TextEqualNoCase(key, s_keyOffAppearance.m_name))
        m_nOffAppearance = s_keyOffAppearance.Read(value);
    else if (TextEqualNoCase(key, s_keySpawnFlags.m_name))
        m_nSpawnFlags = s_keySpawnFlags.Read(value);
    else if (TextEqualNoCase(key, s_keyMusquitos.m_name))
        m_bMusquitos = s_keyMusquitos.Read(value);
    else if (TextEqualNoCase(key, s_keyVisual.m_name))
        m_nVisual = s_keyVisual.Read(value);
    else if (TextEqualNoCase(key, s_keyObject.m_name))
        (void)s_keyObject.Read(value); // the editor's only
    else
        return cObjEntity::ParseKey(key, value);
    return 1;
    UNGUARD;
}

void cObjLightPointRadial::Precache() {}

void cObjLightPointRadial::Spawn()
{
    GUARD("cObjLightPointRadial::Spawn");
    Precache();
    // -1 when no static light sits here; Use then does nothing, and Die does no more than the base
    // class.
    m_lightObj = FindStaticLight(m_pos, nullptr);
    m_health = 1.0f;
    tAABB client;
    client.m_min.Set(-m_radius, -m_radius, -m_radius);
    client.m_max.Set(m_radius, m_radius, m_radius);
    SetSideBound(client);
    m_frameTime = m_visTestTimer = 0;
    m_glare = m_glareTarget = 0;
    m_bVisible = 0;
    if (shaderManager)
    {
        m_shaderLight = shaderManager->GetShaderIndex("fx_light");
        m_shaderLightZ = shaderManager->GetShaderIndex("fx_lightz");
        m_shaderGrayDrop = shaderManager->GetShaderIndex("fx_graydrop");
        m_shaderMoon = shaderManager->GetShaderIndex("fx_moon");
        m_shaderLight2 = shaderManager->GetShaderIndex("fx_light2");
    }
    // The clients learn the lights' states from the game start: nothing is sent here.
    if (m_nOptions & 1)
        m_nAppearance = m_nSpawnFlags == 1 ? m_nOnAppearance : m_nOffAppearance;
    // The insects' first points are placed around m_pos, so the position has to be final by now.
    InitMusquitos();
    UNGUARD;
}

// Returns the index of the first static light within 0.01 of pos on each axis, or -1. The
// tolerance absorbs rounding between the two positions; found is set to null when nothing matches.
int cObjLightPointRadial::FindStaticLight(const cVector3& pos, cBaseStaticLight** found)
{
    GUARD("cObjLightPointRadial::FindStaticLight");
    if (found)
        *found = nullptr;
    if (!g_lightEngine)
        return -1;
    for (int i = 0, n = g_lightEngine->GetStaticLightCount(); i < n; ++i)
    {
        cBaseStaticLight* light = g_lightEngine->GetStaticLight(i);
        if (light && std::fabs(light->m_position.x - pos.x) <= 0.01f &&
            std::fabs(light->m_position.y - pos.y) <= 0.01f &&
            std::fabs(light->m_position.z - pos.z) <= 0.01f)
        {
            if (found)
                *found = light;
            return i;
        }
    }
    return -1;
    UNGUARD;
}

// Side 1 of the BSP gets a fixed box 0.4 across, while the other side gets the box passed in,
// which Spawn sizes by the light's radius. The options must be parsed before this is called.
void cObjLightPointRadial::SetSideBound(const tAABB& clientBound)
{
    if (GetBspSide() == 1)
    {
        m_localBound.m_min.Set(-0.2f, -0.2f, -0.2f);
        m_localBound.m_max.Set(0.2f, 0.2f, 0.2f);
        // Only a switchable lamp stands in the way of shots.
        if (m_nOptions & 1)
            m_properties |= 0x0400;
        else
            m_properties &= uint16_t(~0x0400);
    }
    else
    {
        m_localBound = clientBound;
        m_properties &= uint16_t(~0x0400);
    }
    m_bound.m_min = VectorAdd(m_localBound.m_min, m_pos);
    m_bound.m_max = VectorAdd(m_localBound.m_max, m_pos);
    m_properties |= 0x0200;
}

void cObjLightPointRadial::Update(float seconds)
{
    m_lifeTime += seconds;
    // The last step alone, used for the fade, while m_visTestTimer adds up until UpdateGlareFade
    // takes from it.
    m_frameTime = seconds;
    m_visTestTimer += seconds;
}

// ---------------------------------------------------------------------------------------------
// Switching.

void cObjLightPointRadial::SetAppearance(int appearance)
{
    GUARD("cObjLightPointRadial::SetAppearance");
    // Appearance 0 is refused, and an unchanged one is not sent again. With equal on and off
    // appearances a switch therefore flips m_bTurnedOn without a message.
    if (appearance == 0 || appearance == m_nAppearance)
        return;
    m_nAppearance = appearance;
    // The sender is an optional hook; without it the appearance still changes locally.
    if (g_worldEntityServer.SendLightState)
        g_worldEntityServer.SendLightState(GetObjMgr(), m_lightObj, appearance);
    UNGUARD;
}

void cObjLightPointRadial::TurnOn()
{
    m_bTurnedOn = 1;
    SetAppearance(m_nOnAppearance);
}

void cObjLightPointRadial::TurnOff()
{
    m_bTurnedOn = 0;
    SetAppearance(m_nOffAppearance);
}

void cObjLightPointRadial::Toggle()
{
    if (m_bTurnedOn)
        TurnOff();
    else
        TurnOn();
}

void cObjLightPointRadial::Use(int mode, cObjEntity*)
{
    GUARD("cObjLightPointRadial::Use");
    // Only a light that uses appearances and is tied to a static light can be switched; an unknown
    // mode is ignored.
    if (!(m_nOptions & 1) || m_lightObj == -1)
        return;
    if (mode == USE_ON)
        TurnOn();
    else if (mode == USE_OFF)
        TurnOff();
    else if (mode == USE_TOGGLE)
        Toggle();
    UNGUARD;
}

void cObjLightPointRadial::Die(const cVector3& point, const cVector3& direction)
{
    GUARD("cObjLightPointRadial::Die");
    cObjEntity::Die(point, direction);
    if (!(m_nOptions & 1) || m_lightObj == -1)
        return;
    // The burst is sent only for a lamp that was lit, so this test has to come before m_bTurnedOn
    // is cleared.
    if (m_bTurnedOn && g_worldEntityServer.SendFX)
        g_worldEntityServer.SendFX(GetObjMgr(), m_pos, cVector3(0.0f, 0.0f, 0.0f),
                                   FXTYPE_EXPLOSION_LIGHT);
    // 2 is "off" in the appearance list. The light's own off appearance is not used, as it may be
    // a throb or even "on".
    SetAppearance(2);
    m_bTurnedOn = 0;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Drawing.

float GlareScaleForFov(float fov)
{
    // Two straight lines that meet at 90 degrees: 5.4 at 10 degrees, 1 at 90, then down to 0 near
    // 188. The limit below keeps wider angles from giving a negative size.
    const float scale =
        fov <= 90.0f ? 5.4f - (fov - 10.0f) * 0.0125f * 4.4f : 1.0f - (fov - 90.0f) * 0.010185185f;
    return scale < 0.0f ? 0.0f : scale;
}

// A light with no static counterpart counts as lit, while a bound one counts as dark if the engine
// is gone.
int cObjLightPointRadial::BoundLightOn() const
{
    return m_lightObj == -1 || (g_lightEngine && g_lightEngine->GetLightState(m_lightObj));
}

void cObjLightPointRadial::FadeGlare()
{
    m_glareTarget = m_bVisible && BoundLightOn() ? 1.0f : 0.0f;
    // A full fade takes an eighth of a second. With frames of 0.05 s the step is 0.4, so the glare
    // goes 0, 0.4, 0.8, 1, and it stops at the target without swinging past it.
    const float step = float(8.0 * m_frameTime);
    if (m_glare < m_glareTarget)
        m_glare = m_glare + step >= m_glareTarget ? m_glareTarget : m_glare + step;
    else if (m_glare > m_glareTarget)
        m_glare = m_glare - step <= m_glareTarget ? m_glareTarget : m_glare - step;
}

void cObjLightPointRadial::UpdateGlareFade(const cCamera& camera, cBspTree* tree, int mask)
{
    GUARD("cObjLightPointRadial::UpdateGlareFade");
    // The line of sight is traced about five times a second, and the fade uses the last answer in
    // between. Taking off 0.2 instead of clearing keeps the remainder: 0.25 leaves 0.05. After a
    // long gap each call works off one step.
    if (m_visTestTimer >= 0.2)
    {
        m_visTestTimer -= 0.2;
        const cVector3 eye(camera.m_vPos.x, camera.m_vPos.y + 0.001f, camera.m_vPos.z);
        m_bVisible = tree && tree->Point2Point(eye, m_pos, mask) ? 1 : 0;
    }
    FadeGlare();
    UNGUARD;
}

void cObjLightPointRadial::UpdateGlareView(const cCamera& camera)
{
    cVector3 toLight = VectorSubtract(m_pos, camera.m_vPos);
    // The length must be read before Normalize, which changes the vector in place.
    m_camDistance = toLight.Length();
    toLight.Normalize();
    cVector3 forward = camera.m_vDir;
    forward.Normalize();
    // 1 when the camera looks straight at the light, 0 when it is square to it, negative when the
    // light is behind.
    m_camDot = DotProduct(toLight, forward);
    m_glareScale = GlareScaleForFov(camera.m_fFov);
    // At a distance of 3 the scale grows by 6 and then by 4, so 24 times in all. At 8 the first
    // factor is 1, so there is no jump to the plain 4 beyond it. Visual 7, the moon, is left out.
    if ((camera.m_nDrawFlags & 0x80) && m_nVisual != 7)
    {
        if (m_camDistance <= 8.0f)
            m_glareScale *= 8.0f - m_camDistance + 1.0f;
        m_glareScale *= 4.0f;
    }
}

// Under night vision a light without a visual shows as a bulb, and a fire as a grey bulb. The
// colour is written in the fire case alone, so the caller has to set it up beforehand.
int cObjLightPointRadial::EffectiveVisual(int nightVision, uint32_t* colour) const
{
    int v = m_nVisual;
    if (nightVision && v == 0)
        v = 1;
    if (nightVision && v == 8)
    {
        v = 1;
        *colour = 0xFF808080;
    }
    return v;
}

void cObjLightPointRadial::DrawGlareOfVisual(int v, int mode)
{
    GUARD("cObjLightPointRadial::DrawGlareOfVisual");
    const int lens = mode == 1;
    switch (v)
    {
    case 1:
        DrawCoronas(0);
        DrawFlare(0);
        if (lens)
            DrawLensFlare(0);
        break;
    case 2:
        DrawCoronas(0);
        // The spot's flare changes with the mode: kind 0 goes with the lens flare, kind 1 without
        // it.
        DrawFlare(lens ? 0 : 1);
        if (lens)
            DrawLensFlare(0);
        break;
    // Both suns share their coronas and lens flare and differ only in the flare.
    case 3:
    case 9:
        DrawCoronas(1);
        DrawFlare(v == 3 ? 2 : 5);
        if (lens)
            DrawLensFlare(1);
        break;
    case 7:
        DrawCoronas(2);
        break;
    case 8:
        DrawCoronas(3);
        DrawFlare(4);
        if (lens)
            DrawLensFlare(0);
        break;
    default:
        break;
    }
    UNGUARD;
}

const cCamera* cObjLightPointRadial::BeginGlareFrame(int mask)
{
    GUARD("cObjLightPointRadial::BeginGlareFrame");
    if (!render)
    {
        ::cDebugSystem::AssertHelper("render!=NULL", __FILE__, __LINE__);
        return nullptr;
    }
    if (!g_world)
        return nullptr;
    const cCamera& camera = render->m_camera;
    UpdateGlareFade(camera, g_world, mask);
    // BoundLightOn is also true for an unbound light, hence the separate test for -1. The insects
    // move only in this call, so they stand still while the lamp is dark.
    if (m_lightObj != -1 && BoundLightOn())
        DrawMusquitos();
    // Has to come before any corona or flare is built, since those read the distance, angle and
    // scale set here.
    UpdateGlareView(camera);
    return &camera;
    UNGUARD;
}

void cObjLightPointRadial::Draw()
{
    GUARD("cObjLightPointRadial::Draw");
    const cCamera* view = BeginGlareFrame(0x233);
    if (!view)
        return;
    const cCamera& camera = *view;
    const int nightVision = (camera.m_nDrawFlags & 0x80) ? 1 : 0;
    // EffectiveVisual may write grey straight into m_color, where the sprite colours are read
    // from. Without the restore at the end a fire would stay grey after night vision is switched
    // off.
    const uint32_t savedColour = m_color;
    const int v = EffectiveVisual(nightVision, &m_color);
    const int mode = camera.m_nDrawFlags & 3;
    if (v <= 9 && (mode == 0 || mode == 1))
        DrawGlareOfVisual(v, mode);
    else if (v == 7)
        DrawCoronas(2); // other view modes show only the moon
    m_color = savedColour;
    UNGUARD;
}
