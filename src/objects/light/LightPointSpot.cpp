#include "objects/light/LightPointSpot.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "render/ShaderManager.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"
#include "world/light/StaticLights.h"

#include <cmath>
#include <cstring>

cEntityReplicator cObjLightPointSpot::s_replicator = {
    "cObjLightPointSpot",
    static_cast<int32_t>(sizeof(cObjLightPointSpot)),
    "light_point_spot",
    -1,
    nullptr,
    nullptr,
    2,
    0x00FFFF,
    "clasic spot light",
    "color,radius,hot spot,fall off,cone start,cone end,cone radius start,cone radius end,cone "
    "faces,target,options,appearance,visual,spawn flags,target_name,musquitos,turned on "
    "appearance,turned off appearance,use when die",
};
cEntityClassKeys cObjLightPointSpot::s_classKeys(&cObjLightPointSpot::s_replicator,
                                                 &cObjLightPointRadial::s_classKeys, 1.0f, 1.0f,
                                                 1.0f, -1.0f, -1.0f, -1.0f);

namespace
{
cKeyFloatProperty s_keyHotSpot("hot spot", "the brighter circle in the centar of the pull of light",
                               15.0f);
cKeyFloatProperty s_keyFallOff("fall off", "the outer extemity of the light", 30.0f);
cKeyFloatProperty s_keyConeStart("cone start", "distance from origin to where the cone starts",
                                 0.0f);
cKeyFloatProperty s_keyConeEnd("cone end", "distance from origin to the end of the cone", 3.0f);
cKeyFloatProperty s_keyConeRadiusStart("cone radius start", "radius at the top of the cone", 0.25f);
cKeyFloatProperty s_keyConeRadiusEnd("cone radius end", "radius at the end of the cone", 1.5f);
cKeyIntProperty s_keyConeFaces("cone faces", "don't use this (this isn't for the editor)", 24);

int RegisterSpotKeys()
{
    cKeyList& keys = cObjLightPointSpot::s_classKeys.m_keys;
    for (cKeyProperty* key : std::initializer_list<cKeyProperty*>{
             &s_keyHotSpot, &s_keyFallOff, &s_keyConeStart, &s_keyConeEnd, &s_keyConeRadiusStart,
             &s_keyConeRadiusEnd, &s_keyConeFaces})
        keys.Add(key);
    return keys.Count();
}
const int s_spotKeyCount = RegisterSpotKeys();

uint32_t Scaled(uint32_t colour, float k, uint32_t alpha)
{
    const uint32_t r = uint32_t(float((colour >> 16) & 0xFF) * k) & 0xFF;
    const uint32_t g = uint32_t(float((colour >> 8) & 0xFF) * k) & 0xFF;
    const uint32_t b = uint32_t(float(colour & 0xFF) * k) & 0xFF;
    return (alpha << 24) | (r << 16) | (g << 8) | b;
}
} // namespace

cObjEntity* CreatecObjLightPointSpot()
{
    GUARD("CreatecObjLightPointSpot");
    return SNEW cObjLightPointSpot;
    UNGUARD;
}

cObjLightPointSpot::cObjLightPointSpot() {}

cObjLightPointSpot::~cObjLightPointSpot() {}

cEntityReplicator* cObjLightPointSpot::GetReplicator()
{
    return &s_replicator;
}

void cObjLightPointSpot::DumpKeys(FILE* file)
{
    GUARD("cObjLightPointSpot::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjLightPointSpot::ParseKey(const char* key, const char* value)
{
    GUARD("cObjLightPointSpot::ParseKey");
    if (!key)
        return 0;
    const struct
    {
        const cKeyFloatProperty* key;
        float* field;
    } floats[] = {{&s_keyHotSpot, &m_hotSpot},
                  {&s_keyFallOff, &m_fallOff},
                  {&s_keyConeStart, &m_coneStart},
                  {&s_keyConeEnd, &m_coneEnd},
                  {&s_keyConeRadiusStart, &m_coneRadiusStart},
                  {&s_keyConeRadiusEnd, &m_coneRadiusEnd}};
    for (const auto& f : floats)
        if (TextEqualNoCase(key, f.key->m_name))
        {
            *f.field = f.key->Read(value);
            return 1;
        }
    if (TextEqualNoCase(key, s_keyConeFaces.m_name))
    {
        m_nConeFaces = s_keyConeFaces.Read(value);
        return 1;
    }
    return cObjLightPointRadial::ParseKey(key, value);
    UNGUARD;
}

void cObjLightPointSpot::Precache() {}

void cObjLightPointSpot::Spawn()
{
    GUARD("cObjLightPointSpot::Spawn");
    cBaseStaticLight* light = nullptr;
    m_lightObj = FindStaticLight(m_pos, &light);
    const cPointSpotLight* spot = dynamic_cast<const cPointSpotLight*>(light);
    Precache();
    m_health = 1.0f;
    if (spot)
        m_direction = spot->m_direction;
    // The client's bound: the origin and the beam's end, grown by the cone's spread there.
    const cVector3 t = VectorScale(m_direction, m_radius);
    const float o = std::sin((m_fallOff + m_hotSpot) * 0.017453292f) * m_radius;
    const cVector3 a(t.x - o, t.y - o, t.z - o), b(t.x + o, t.y + o, t.z + o);
    tAABB client;
    client.m_min.Set(std::fmin(0.0f, std::fmin(a.x, b.x)), std::fmin(0.0f, std::fmin(a.y, b.y)),
                     std::fmin(0.0f, std::fmin(a.z, b.z)));
    client.m_max.Set(std::fmax(0.0f, std::fmax(a.x, b.x)), std::fmax(0.0f, std::fmax(a.y, b.y)),
                     std::fmax(0.0f, std::fmax(a.z, b.z)));
    SetSideBound(client);
    m_frameTime = m_visTestTimer = 0;
    m_glare = m_glareTarget = 0;
    m_bVisible = 0;
    if (shaderManager)
    {
        m_shaderLight = shaderManager->GetShaderIndex("fx_light");
        m_shaderVolume = shaderManager->GetShaderIndex("fx_lightvolume");
        m_shaderNoTexture = shaderManager->GetShaderIndex("notexture");
        m_shaderGrayDrop = shaderManager->GetShaderIndex("fx_graydrop");
    }
    InitMusquitos();
    UNGUARD;
}

int cObjLightPointSpot::BoundLightOff() const
{
    return !BoundLightOn();
}

void cObjLightPointSpot::UpdateSpotDot(const cVector3& eye, const cVector3& forward)
{
    cVector3 toLight = VectorSubtract(m_pos, eye);
    toLight.Normalize();
    cVector3 view = forward;
    view.Normalize();
    const float c0 = DotProduct(toLight, view);
    cVector3 back = VectorScale(m_direction, -1.0f);
    back.Normalize();
    m_spotDot = DotProduct(toLight, back);
    const float x = std::fabs(c0 + m_spotDot) * 0.5f;
    m_camDot = x >= 0.5f ? (1.0f - x) * 2.0f : 1.0f;
}

void cObjLightPointSpot::Draw()
{
    GUARD("cObjLightPointSpot::Draw");
    // Everything as the point light's but the ray's mask, then the spot's own view cosine.
    const cCamera* view = BeginGlareFrame(0x601);
    if (!view)
        return;
    const cCamera& camera = *view;
    UpdateSpotDot(camera.m_vPos, camera.m_vDir);
    int v = m_nVisual;
    if ((camera.m_nDrawFlags & 0x80) && v == 0)
        v = 1;
    const int mode = camera.m_nDrawFlags & 3;
    if (v > 6 || (mode != 0 && mode != 1))
        return;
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
        DrawFlare(1);
        if (lens)
            DrawLensFlare(0);
        DrawCone(0);
        break;
    case 3:
        DrawCoronas(1);
        DrawFlare(2);
        if (lens)
            DrawLensFlare(1);
        break;
    case 4:
        DrawFlare(1);
        if (lens)
            DrawLensFlare(0);
        DrawCone3D();
        break;
    case 5:
        DrawFlare(lens ? 1 : 3);
        if (lens)
            DrawLensFlare(2);
        DrawCone(1);
        break;
    case 6:
        DrawFlare(1);
        if (lens)
            DrawLensFlare(2);
        else
            DrawFlare(3);
        DrawCone3D();
        break;
    default:
        break;
    }
    UNGUARD;
}

void cObjLightPointSpot::DrawCone(int kind)
{
    GUARD("cObjLightPointSpot::DrawCone");
    if (BoundLightOff() || !render)
        return;
    cVector3 d = m_direction;
    d.Normalize();
    const cVector3 from = VectorAdd(m_pos, VectorScale(d, m_coneStart));
    const cVector3 to = VectorAdd(m_pos, VectorScale(d, m_coneEnd));
    const float width = kind == 0 ? 0.8f : 0.025f;
    const float k = m_camDot * (kind == 0 ? 1.0f : 0.6f);
    if (m_shaderVolume != -1)
        render->DrawLineSprite(from, to, width, width, Scaled(m_color, k, 0xFF),
                               tTextureRect{0.1f, 0.0f, 0.5f, 1.0f}, m_shaderVolume);
    UNGUARD;
}

int cObjLightPointSpot::BuildCone3D(const cVector3& eye)
{
    const int n = m_nConeFaces < 3               ? 3
                  : m_nConeFaces > kMaxConeFaces ? kMaxConeFaces
                                                 : m_nConeFaces;
    const int count = 3 * n;
    // A cone seen again from where it was last built, with nothing of its own changed, is the
    // cone in the arrays already: a still camera redraws it without building it again.
    tConeInputs inputs;
    memset(&inputs, 0, sizeof inputs);
    inputs.m_faces = n;
    inputs.m_pos = m_pos;
    inputs.m_direction = m_direction;
    inputs.m_eye = eye;
    inputs.m_shape[0] = m_coneStart;
    inputs.m_shape[1] = m_coneEnd;
    inputs.m_shape[2] = m_coneRadiusStart;
    inputs.m_shape[3] = m_coneRadiusEnd;
    inputs.m_color = m_color;
    inputs.m_camDot = m_camDot;
    if (m_builtFaces == n && memcmp(&inputs, &m_coneInputs, sizeof inputs) == 0)
        return n;
    // The rotation that turns the cone's +z onto the direction, and the translation.
    const float dx = m_direction.x, dy = m_direction.y, dz = m_direction.z;
    const float L = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float h = std::sqrt(dx * dx + dz * dz);
    float sp = 0.0f, cp = 1.0f, sy = 0.0f, cy = 1.0f;
    if (L > 0.0f)
    {
        sp = -dy / L;
        cp = h / L;
        if (h > 0.0f)
        {
            sy = dx / h;
            cy = dz / h;
        }
    }
    // Rx(pitch) x Ry(yaw) for row vectors.
    const float rx[3][3] = {{1, 0, 0}, {0, cp, sp}, {0, -sp, cp}};
    const float ry[3][3] = {{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}};
    float m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = rx[i][0] * ry[0][j] + rx[i][1] * ry[1][j] + rx[i][2] * ry[2][j];
    const float radius[3] = {m_coneRadiusStart, (m_coneRadiusStart + m_coneRadiusEnd) * 0.5f,
                             m_coneRadiusEnd};
    const float height[3] = {m_coneStart, (m_coneStart + m_coneEnd) * 0.5f, m_coneEnd};
    // The unit circle, the texture coordinates and the indices depend on the face count alone:
    // made again only when it changes.
    if (m_builtFaces != n)
    {
        for (int p = 0; p < n; ++p)
        {
            const float angle = 6.2831853f * float(p) / float(n);
            m_circle[p][0] = std::cos(angle);
            m_circle[p][1] = std::sin(angle);
            for (int r = 0; r < 3; ++r)
            {
                m_coneVertices[3 * p + r].u = 2.0f * float(p) / float(n);
                m_coneVertices[3 * p + r].v = float(r);
            }
            const int b = 3 * p;
            const int tri[12] = {b,     b + 3, b + 4, b,     b + 4, b + 1,
                                 b + 1, b + 4, b + 5, b + 1, b + 5, b + 2};
            for (int i = 0; i < 12; ++i)
                m_coneIndices[12 * p + i] = uint16_t(tri[i] % count);
        }
        m_builtFaces = n;
    }
    // Each ring's centre and its two axes in the world.
    cVector3 centre[3], axisX[3], axisY[3];
    for (int r = 0; r < 3; ++r)
    {
        centre[r].Set(height[r] * m[2][0] + m_pos.x, height[r] * m[2][1] + m_pos.y,
                      height[r] * m[2][2] + m_pos.z);
        axisX[r].Set(radius[r] * m[0][0], radius[r] * m[0][1], radius[r] * m[0][2]);
        axisY[r].Set(radius[r] * m[1][0], radius[r] * m[1][1], radius[r] * m[1][2]);
    }
    for (int p = 0; p < n; ++p)
    {
        const float c = m_circle[p][0], s = m_circle[p][1];
        for (int r = 0; r < 3; ++r)
        {
            tRenderVertex& v = m_coneVertices[3 * p + r];
            v.x = c * axisX[r].x + s * axisY[r].x + centre[r].x;
            v.y = c * axisX[r].y + s * axisY[r].y + centre[r].y;
            v.z = c * axisX[r].z + s * axisY[r].z + centre[r].z;
        }
    }
    // Far-edge distances and whether any face looks at the camera (the sign of the facing test
    // needs no unit vectors).
    float minDist = 1000000.0f, maxDist = -1000000.0f;
    float dist[kMaxConeFaces];
    int anyTurned = 0;
    auto at = [&](int i)
    {
        const tRenderVertex& v = m_coneVertices[i];
        return cVector3(v.x, v.y, v.z);
    };
    for (int p = 0; p < n; ++p)
    {
        const int next = p + 1 == n ? 0 : 3 * p + 3;
        const cVector3 p0 = at(3 * p), p2 = at(3 * p + 2), q2 = at(next + 2);
        const cVector3 mid = VectorScale(VectorAdd(p2, q2), 0.5f);
        dist[p] = VectorSubtract(eye, mid).Length();
        // A distance that is not a number leaves both, as fmin and fmax do (without their call).
        minDist = dist[p] < minDist ? dist[p] : minDist;
        maxDist = dist[p] > maxDist ? dist[p] : maxDist;
        if (!anyTurned)
        {
            const cVector3 normal = CrossProduct(VectorSubtract(q2, p2), VectorSubtract(p0, p2));
            anyTurned = DotProduct(normal, VectorSubtract(eye, p2)) < 0.0f;
        }
    }
    cVector3 toLight = VectorSubtract(m_pos, eye);
    toLight.Normalize();
    const float K = DotProduct(toLight, m_direction);
    const uint32_t alpha = m_color >> 24;
    for (int p = 0; p < n; ++p)
    {
        float b = 1.0f;
        // All turned away, or every far edge equally far: the beam as when turned away.
        if (anyTurned && maxDist > minDist)
        {
            const float q =
                std::fabs(1.0f - (dist[p] - minDist) / (maxDist - minDist) - 0.5f) * 2.0f;
            b = q * q * q;
        }
        if (K > 0.5f)
            b += (K - 0.5f) * 2.0f;
        const float N = m_camDot * (b < 1.0f ? b : 1.0f);
        m_coneVertices[3 * p].color = Scaled(m_color, N * 0.5f, alpha);
        m_coneVertices[3 * p + 1].color = Scaled(m_color, N * 0.25f, alpha);
        m_coneVertices[3 * p + 2].color = 0;
    }
    m_coneInputs = inputs;
    return n;
}

void cObjLightPointSpot::DrawCone3D()
{
    GUARD("cObjLightPointSpot::DrawCone3D");
    if (BoundLightOff() || !render)
        return;
    const int n = BuildCone3D(render->m_camera.m_vPos);
    if (m_shaderNoTexture == -1)
        return;
    render->SetShader(m_shaderNoTexture);
    render->PushDynamicElements(m_coneVertices, 3 * n, m_coneIndices, 12 * n,
                                int(sizeof(tRenderVertex)), RENDER_SPACE_WORLD);
    UNGUARD;
}
