#include "objects/light/LightPointSpot.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "render/ShaderManager.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"
#include "world/light/StaticLights.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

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
    // The positions hang on the spot alone, the colours on the camera too: a cone seen again
    // from where it was last coloured is the cone in the arrays already, and a moving camera
    // colours the faces of the positions it has. Compared bit for bit and value by value (a
    // value that is not a number is itself; a wider load over values just stored would wait).
    auto same = [](float a, float b)
    { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); };
    auto sameVector = [&](const cVector3& a, const cVector3& b)
    { return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z); };
    const tConeShape& built = m_coneShape;
    const bool shaped = m_builtFaces == n && sameVector(built.m_pos, m_pos) &&
                        sameVector(built.m_direction, m_direction) &&
                        same(built.m_shape[0], m_coneStart) && same(built.m_shape[1], m_coneEnd) &&
                        same(built.m_shape[2], m_coneRadiusStart) &&
                        same(built.m_shape[3], m_coneRadiusEnd);
    if (shaped && sameVector(m_coneView.m_eye, eye) && m_coneView.m_color == m_color &&
        same(m_coneView.m_camDot, m_camDot))
        return n;
    if (!shaped)
    {
        BuildConeShape(n);
        m_coneShape = {
            m_pos, m_direction, {m_coneStart, m_coneEnd, m_coneRadiusStart, m_coneRadiusEnd}};
    }
    ColourCone(n, eye);
    m_coneView = {eye, m_color, m_camDot};
    return n;
}

void cObjLightPointSpot::BuildConeShape(int n)
{
    const int count = 3 * n;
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
    // The unit circle, the texture coordinates, the far ring's colour (always transparent black)
    // and the indices depend on the face count alone: made again only when it changes.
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
            m_coneVertices[3 * p + 2].color = 0;
            const int b = 3 * p;
            const int tri[12] = {b,     b + 3, b + 4, b,     b + 4, b + 1,
                                 b + 1, b + 4, b + 5, b + 1, b + 5, b + 2};
            for (int i = 0; i < 12; ++i)
                m_coneIndices[12 * p + i] = uint16_t(tri[i] % count);
        }
        m_builtFaces = n;
    }
    // Each ring's centre and its two axes in the world, as (x, y, z, 0) lanes: a vertex is
    // c x axisX + s x axisY + centre, lane by lane in the order of the scalar sum.
    __m128 centre[3], axisX[3], axisY[3];
    for (int r = 0; r < 3; ++r)
    {
        centre[r] = _mm_setr_ps(height[r] * m[2][0] + m_pos.x, height[r] * m[2][1] + m_pos.y,
                                height[r] * m[2][2] + m_pos.z, 0.0f);
        axisX[r] = _mm_setr_ps(radius[r] * m[0][0], radius[r] * m[0][1], radius[r] * m[0][2], 0.0f);
        axisY[r] = _mm_setr_ps(radius[r] * m[1][0], radius[r] * m[1][1], radius[r] * m[1][2], 0.0f);
    }
    // The near and far rings' points, one array per axis.
    float nearPoint[3][kMaxConeFaces];
    float(&farPoint)[3][kConeLanes] = m_farPoint;
    alignas(16) float point[3][4];
    for (int p = 0; p < n; ++p)
    {
        const __m128 c = _mm_set1_ps(m_circle[p][0]), s = _mm_set1_ps(m_circle[p][1]);
        for (int r = 0; r < 3; ++r)
        {
            const __m128 v =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(c, axisX[r]), _mm_mul_ps(s, axisY[r])), centre[r]);
            _mm_store_ps(point[r], v);
            tRenderVertex& out = m_coneVertices[3 * p + r];
            out.x = point[r][0];
            out.y = point[r][1];
            out.z = point[r][2];
        }
        for (int a = 0; a < 3; ++a)
        {
            nearPoint[a][p] = point[0][a];
            farPoint[a][p] = point[2][a];
        }
    }
    // Per face: the middle of its far edge, and the normal of (Q2 - P2) x (P0 - P2) whose sign
    // against the camera tells whether the face looks at it (no unit vectors needed for a sign).
    for (int p = 0; p < n; ++p)
    {
        const int q = p + 1 == n ? 0 : p + 1;
        const cVector3 p0(nearPoint[0][p], nearPoint[1][p], nearPoint[2][p]),
            p2(farPoint[0][p], farPoint[1][p], farPoint[2][p]),
            q2(farPoint[0][q], farPoint[1][q], farPoint[2][q]);
        m_farMid[0][p] = (p2.x + q2.x) * 0.5f;
        m_farMid[1][p] = (p2.y + q2.y) * 0.5f;
        m_farMid[2][p] = (p2.z + q2.z) * 0.5f;
        const cVector3 normal = CrossProduct(VectorSubtract(q2, p2), VectorSubtract(p0, p2));
        m_faceNormal[0][p] = normal.x;
        m_faceNormal[1][p] = normal.y;
        m_faceNormal[2][p] = normal.z;
    }
    // The lanes past the last face repeat the first face's middle (a distance that changes
    // neither the nearest nor the farthest) and have no normal (never turned to the camera).
    for (int p = n; p < (n + 3) / 4 * 4; ++p)
        for (int a = 0; a < 3; ++a)
        {
            m_farMid[a][p] = m_farMid[a][0];
            m_farPoint[a][p] = m_faceNormal[a][p] = 0.0f;
        }
}

void cObjLightPointSpot::ColourCone(int n, const cVector3& eye)
{
    const int lanes = (n + 3) / 4 * 4;
    // Far-edge distances from the camera, four faces at a time, and the nearest and farthest of
    // them (a distance that is not a number leaves both, as fmin and fmax do).
    alignas(16) float dist[kConeLanes];
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 ex = _mm_set1_ps(eye.x), ey = _mm_set1_ps(eye.y), ez = _mm_set1_ps(eye.z);
    __m128 lowest4 = _mm_set1_ps(1000000.0f), highest4 = _mm_set1_ps(-1000000.0f);
    for (int p = 0; p < lanes; p += 4)
    {
        const __m128 dx = _mm_sub_ps(ex, _mm_load_ps(m_farMid[0] + p));
        const __m128 dy = _mm_sub_ps(ey, _mm_load_ps(m_farMid[1] + p));
        const __m128 dz = _mm_sub_ps(ez, _mm_load_ps(m_farMid[2] + p));
        const __m128 squared =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        const __m128 d = _mm_sqrt_ps(squared);
        _mm_store_ps(dist + p, d);
        // The distance first: a lane that is not a number keeps the second operand.
        lowest4 = _mm_min_ps(d, lowest4);
        highest4 = _mm_max_ps(d, highest4);
    }
    // Across the lanes (none is not a number), the result in every lane.
    lowest4 = _mm_min_ps(lowest4, _mm_shuffle_ps(lowest4, lowest4, _MM_SHUFFLE(1, 0, 3, 2)));
    lowest4 = _mm_min_ps(lowest4, _mm_shuffle_ps(lowest4, lowest4, _MM_SHUFFLE(2, 3, 0, 1)));
    highest4 = _mm_max_ps(highest4, _mm_shuffle_ps(highest4, highest4, _MM_SHUFFLE(1, 0, 3, 2)));
    highest4 = _mm_max_ps(highest4, _mm_shuffle_ps(highest4, highest4, _MM_SHUFFLE(2, 3, 0, 1)));
    const float minDist = _mm_cvtss_f32(lowest4), maxDist = _mm_cvtss_f32(highest4);
    // Whether any face looks at the camera, four faces at a time.
    int anyTurned = 0;
    const __m128 zero = _mm_setzero_ps();
    for (int p = 0; p < lanes && !anyTurned; p += 4)
    {
        const __m128 dx = _mm_sub_ps(ex, _mm_load_ps(m_farPoint[0] + p));
        const __m128 dy = _mm_sub_ps(ey, _mm_load_ps(m_farPoint[1] + p));
        const __m128 dz = _mm_sub_ps(ez, _mm_load_ps(m_farPoint[2] + p));
        const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(m_faceNormal[0] + p), dx),
                                                 _mm_mul_ps(_mm_load_ps(m_faceNormal[1] + p), dy)),
                                      _mm_mul_ps(_mm_load_ps(m_faceNormal[2] + p), dz));
        anyTurned = _mm_movemask_ps(_mm_cmplt_ps(dot, zero));
    }
    cVector3 toLight = VectorSubtract(m_pos, eye);
    toLight.Normalize();
    const float K = DotProduct(toLight, m_direction);
    // Each face's brightness N, four faces at a time in the scalar order of operations: b from
    // where its far edge lies between the nearest and the farthest (all turned away, or every
    // far edge equally far: the beam as when turned away, b = 1), raised when the camera looks
    // down the beam, capped at 1, times the view cosine. Then its near and middle rings'
    // colours: each channel times N x 0.5 and N x 0.25, truncated to its byte.
    const bool shaped = anyTurned && maxDist > minDist;
    const __m128 one = _mm_set1_ps(1.0f), lowest = lowest4;
    const __m128 span = _mm_sub_ps(highest4, lowest4), sign = _mm_set1_ps(-0.0f);
    const __m128 lift = _mm_set1_ps((K - 0.5f) * 2.0f), camDot = _mm_set1_ps(m_camDot);
    const __m128 quarter = _mm_set1_ps(0.25f);
    const __m128 red = _mm_set1_ps(float((m_color >> 16) & 0xFF));
    const __m128 green = _mm_set1_ps(float((m_color >> 8) & 0xFF));
    const __m128 blue = _mm_set1_ps(float(m_color & 0xFF));
    const __m128i alpha = _mm_set1_epi32(int(m_color & 0xFF000000u)), byte = _mm_set1_epi32(0xFF);
    // The truncations of a float to its byte: the conversion's low eight bits, as the scalar
    // conversion through 64 bits leaves them for every value (0 for those out of range).
    auto colour = [&](__m128 k)
    {
        const __m128i r = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(red, k)), byte);
        const __m128i g = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(green, k)), byte);
        const __m128i b = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(blue, k)), byte);
        return _mm_or_si128(_mm_or_si128(alpha, _mm_slli_epi32(r, 16)),
                            _mm_or_si128(_mm_slli_epi32(g, 8), b));
    };
    // A view cosine within 0 .. 1 keeps N there: each channel x N x 0.5 truncates within
    // 0 .. 127, and x N x 0.25 is exactly half that product, so the middle ring's channels are
    // the near ring's halved.
    const bool unitCamDot = m_camDot >= 0.0f && m_camDot <= 1.0f;
    const __m128i halvable = _mm_set1_epi32(0x00FEFEFE);
    alignas(16) uint32_t nearColour[kConeLanes], middleColour[kConeLanes];
    for (int p = 0; p < lanes; p += 4)
    {
        __m128 b = one;
        if (shaped)
        {
            const __m128 t = _mm_sub_ps(
                _mm_sub_ps(one, _mm_div_ps(_mm_sub_ps(_mm_load_ps(dist + p), lowest), span)), half);
            const __m128 q = _mm_mul_ps(_mm_andnot_ps(sign, t), _mm_set1_ps(2.0f));
            b = _mm_mul_ps(_mm_mul_ps(q, q), q);
        }
        if (K > 0.5f)
            b = _mm_add_ps(b, lift);
        const __m128 N = _mm_mul_ps(camDot, _mm_min_ps(b, one));
        __m128i nearRing, middleRing;
        if (unitCamDot)
        {
            const __m128 k = _mm_mul_ps(N, half);
            const __m128i r = _mm_cvttps_epi32(_mm_mul_ps(red, k));
            const __m128i g = _mm_cvttps_epi32(_mm_mul_ps(green, k));
            const __m128i rgb =
                _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(g, 8)),
                             _mm_cvttps_epi32(_mm_mul_ps(blue, k)));
            nearRing = _mm_or_si128(rgb, alpha);
            middleRing = _mm_or_si128(_mm_srli_epi32(_mm_and_si128(rgb, halvable), 1), alpha);
        }
        else
        {
            nearRing = colour(_mm_mul_ps(N, half));
            middleRing = colour(_mm_mul_ps(N, quarter));
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(nearColour + p), nearRing);
        _mm_store_si128(reinterpret_cast<__m128i*>(middleColour + p), middleRing);
    }
    for (int p = 0; p < n; ++p)
    {
        m_coneVertices[3 * p].color = nearColour[p];
        m_coneVertices[3 * p + 1].color = middleColour[p];
    }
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
