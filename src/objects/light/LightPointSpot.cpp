/*
 * Runs a spot light entity: reads its cone keys, takes its direction from the static light at its
 * position, and draws glare plus a beam that is either one line sprite or a mesh of three rings.
 * Draw gets the camera from the radial light's BeginGlareFrame, works out m_camDot, then picks the
 * calls by visual. The mesh lives in the entity in two stages: positions are rebuilt when the spot
 * changes, colours when the eye, the light's colour or m_camDot changes as well. The order is
 * shape, measure, colour, write, and a bit mask of changed faces limits the vertices rewritten.
 */
#include "objects/light/LightPointSpot.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "platform/Simd.h"
#include "render/ShaderManager.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"
#include "world/light/StaticLights.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <immintrin.h>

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

// Runs during static initialisation, through s_spotKeyCount below. It relies on s_classKeys and
// the key objects standing earlier in this file, since objects of one source file are constructed
// in the order of their definitions.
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

// Tries the spot's own keys first, without regard to case, and hands any other name to the radial
// light. Returns 1 once a key is taken and 0 for a null key; otherwise the result is the radial
// light's answer.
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

// Deliberately does no work in place of the radial light's version; Spawn looks up the shaders the
// spot needs itself.
void cObjLightPointSpot::Precache() {}

void cObjLightPointSpot::Spawn()
{
    GUARD("cObjLightPointSpot::Spawn");
    cBaseStaticLight* light = nullptr;
    // Binds by position, so m_pos must be final here. With no match the index is -1 and light
    // stays null, which the dynamic_cast turns into a null spot.
    m_lightObj = FindStaticLight(m_pos, &light);
    const cPointSpotLight* spot = dynamic_cast<const cPointSpotLight*>(light);
    Precache();
    m_health = 1.0f;
    // Only a bound light that really is a spot supplies the direction; otherwise m_direction keeps
    // the value it had. This has to come before the bound below, which is laid out along the
    // direction.
    if (spot)
        m_direction = spot->m_direction;
    // The client's bound: the origin and the beam's end, grown by the cone's spread there.
    const cVector3 t = VectorScale(m_direction, m_radius);
    // The factor turns degrees into radians. With fall off 30, hot spot 15 and radius 100, o is
    // sin(45 degrees) x 100, about 70.7; for direction (0, 0, -1) the box becomes (-70.7, -70.7,
    // -170.7) to (70.7, 70.7, 0).
    const float o = std::sin((m_fallOff + m_hotSpot) * 0.017453292f) * m_radius;
    const cVector3 a(t.x - o, t.y - o, t.z - o), b(t.x + o, t.y + o, t.z + o);
    tAABB client;
    // Taking the minimum over both corners keeps the box ordered even when the sine, and so o, is
    // negative. The zero brings the light's own origin into the box.
    client.m_min.Set(std::fmin(0.0f, std::fmin(a.x, b.x)), std::fmin(0.0f, std::fmin(a.y, b.y)),
                     std::fmin(0.0f, std::fmin(a.z, b.z)));
    client.m_max.Set(std::fmax(0.0f, std::fmax(a.x, b.x)), std::fmax(0.0f, std::fmax(a.y, b.y)),
                     std::fmax(0.0f, std::fmax(a.z, b.z)));
    SetSideBound(client);
    // Glare starts from nothing, so a new light fades in: FadeGlare moves by 8 x the frame time,
    // which reaches a target of 1 in 0.125 seconds.
    m_frameTime = m_visTestTimer = 0;
    m_glare = m_glareTarget = 0;
    m_bVisible = 0;
    // Without a shader manager the indices keep their earlier values, -1 on a fresh entity.
    // DrawCone then queues no sprite, and DrawCone3D builds its arrays without pushing them.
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
    // An unbound spot (the common case) decides without the call.
    return m_lightObj != -1 && !BoundLightOn();
}

// Sets m_spotDot, which is 1 when the eye sits on the beam's axis in front of the light, and
// replaces m_camDot with a factor that dims the beam when it is seen end on. It must run before
// the cone is drawn, because DrawCone scales its colour by m_camDot and the mesh compares it to
// decide on recolouring.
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
    // Averages the two cosines. Looking straight at the light from the side gives (1 + 0) / 2 =
    // 0.5 and a full factor of 1; from 60 degrees off the axis (1 + 0.5) / 2 = 0.75 gives 0.5;
    // looking straight up the beam gives 1 and a factor of 0. Both branches meet at 1 when x is
    // 0.5, so there is no jump.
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
    // Draw flag 0x80 makes a spot of visual 0, which otherwise draws nothing, draw as visual 1.
    // Other visuals are not affected.
    if ((camera.m_nDrawFlags & 0x80) && v == 0)
        v = 1;
    // The low two bits give a mode from 0 to 3, and modes 2 and 3 draw nothing here. Lens flares
    // are added in mode 1 only.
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
        // Outside mode 1 this visual draws flare 3 alone, where visual 6 draws flares 1 and 3. In
        // mode 1 both draw flare 1 and lens flare 2, and differ only in the beam.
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

// Draws the beam as a single line sprite along the axis from the cone's start to its end. Kind 0
// is wide and at full strength; kind 1 is thin and at 0.6 of it.
void cObjLightPointSpot::DrawCone(int kind)
{
    GUARD("cObjLightPointSpot::DrawCone");
    if (BoundLightOff() || !render)
        return;
    cVector3 d = m_direction;
    // The direction need not have unit length; normalising it makes the cone's start and end plain
    // distances from the light.
    d.Normalize();
    const cVector3 from = VectorAdd(m_pos, VectorScale(d, m_coneStart));
    const cVector3 to = VectorAdd(m_pos, VectorScale(d, m_coneEnd));
    const float width = kind == 0 ? 0.8f : 0.025f;
    // The strength scales the colour channels while alpha stays 0xFF. For a white light of kind 1
    // with m_camDot 0.5, k is 0.3 and each channel becomes 76, the truncated 76.5.
    const float k = m_camDot * (kind == 0 ? 1.0f : 0.6f);
    if (m_shaderVolume != -1)
        render->DrawLineSprite(from, to, width, width, ScaledColour(m_color, k, 0xFF),
                               tTextureRect{0.1f, 0.0f, 0.5f, 1.0f}, m_shaderVolume);
    UNGUARD;
}

// Fewer than three faces cannot close a ring, and more than kMaxConeFaces would overrun the
// per-face arrays. The mesh code takes its count from here and not from m_nConeFaces, which holds
// whatever the map gave.
int cObjLightPointSpot::ConeFaces() const
{
    return m_nConeFaces < 3 ? 3 : m_nConeFaces > kMaxConeFaces ? kMaxConeFaces : m_nConeFaces;
}

// The positions hang on the spot alone, the colours on the camera too: a cone seen again from
// where it was last coloured is the cone in the arrays already, and a moving camera colours the
// faces of the positions it has. Compared bit for bit (a value that is not a number is itself).
static bool SameBits(const void* a, const void* b, size_t size)
{
    // Zero and negative zero count as different here, which costs no more than a needless rebuild.
    return memcmp(a, b, size) == 0;
}

// Compares the stored key with the values BuildConeShape reads. A new input to that method has to
// join this test, tConeShape and the assignment in PrepareCone, or a stale mesh would be kept.
bool cObjLightPointSpot::ConeShapeBuilt(int n) const
{
    const tConeShape& built = m_coneShape;
    const float shape[4] = {m_coneStart, m_coneEnd, m_coneRadiusStart, m_coneRadiusEnd};
    return m_builtFaces == n && SameBits(&built.m_pos, &m_pos, sizeof m_pos) &&
           SameBits(&built.m_direction, &m_direction, sizeof m_direction) &&
           SameBits(built.m_shape, shape, sizeof shape);
}

// Says whether the last colouring used the same eye, light colour and m_camDot. It is meaningful
// only while the shape is unchanged, so PrepareCone asks it after ConeShapeBuilt.
bool cObjLightPointSpot::ConeColouredFrom(const cVector3& eye) const
{
    return SameBits(&m_coneView.m_eye, &eye, sizeof eye) && m_coneView.m_color == m_color &&
           SameBits(&m_coneView.m_camDot, &m_camDot, sizeof m_camDot);
}

// Builds the positions when the spot changed; true when the colours in the arrays are this
// camera's too.
bool cObjLightPointSpot::PrepareCone(int n, const cVector3& eye)
{
    if (ConeShapeBuilt(n))
        return ConeColouredFrom(eye);
    // A rebuild moves the faces, so the answer is false even for an unmoved camera and the caller
    // must colour again. The key is stored after the build, since it describes what the arrays now
    // hold.
    BuildConeShape(n);
    m_coneShape = {
        m_pos, m_direction, {m_coneStart, m_coneEnd, m_coneRadiusStart, m_coneRadiusEnd}};
    return false;
}

// Brings the mesh arrays up to date for an eye position without queueing anything, and returns the
// face count used. The null passed to WriteConeColours means there is no queued copy to patch.
int cObjLightPointSpot::BuildCone3D(const cVector3& eye)
{
    const int n = ConeFaces();
    if (!PrepareCone(n, eye))
    {
        tConeMeasure measure;
        MeasureCone(n, eye, measure);
        uint64_t changed[kConeWords] = {};
        ColourCone(n, measure, changed);
        WriteConeColours(changed, nullptr);
        m_coneView = {eye, m_color, m_camDot};
    }
    return n;
}

// Fills the three rings of vertices (near, middle, far) and the per-face data for the colouring.
// Vertex 3 x p + r is point p of ring r. Positions are redone on each call, while the circle,
// texture coordinates and indices are kept until the face count changes.
void cObjLightPointSpot::BuildConeShape(int n)
{
    const int count = 3 * n;
    // The rotation that turns the cone's +z onto the direction, and the translation.
    const float dx = m_direction.x, dy = m_direction.y, dz = m_direction.z;
    const float L = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float h = std::sqrt(dx * dx + dz * dz);
    // These defaults are the identity rotation, so a zero direction leaves the cone along +z and
    // avoids a division by zero.
    float sp = 0.0f, cp = 1.0f, sy = 0.0f, cy = 1.0f;
    if (L > 0.0f)
    {
        sp = -dy / L;
        cp = h / L;
        // A vertical direction has no yaw, and dividing by h would fail. For (0, -1, 0), sp is 1
        // and cp is 0, and the product's third row comes out as (0, -1, 0), the direction itself.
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
    // The middle ring lies halfway in both radius and height. Radii 0.25 and 1.5 with heights 0
    // and 3 put it at radius 0.875 and height 1.5.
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
                // Around the circle u climbs from 0 towards 2, and v is the ring number. With 24
                // faces, point 6 has u = 0.5.
                m_coneVertices[3 * p + r].u = 2.0f * float(p) / float(n);
                m_coneVertices[3 * p + r].v = float(r);
            }
            for (int r = 0; r < 3; ++r)
                m_coneVertices[3 * p + r].color = 0;
            const int b = 3 * p;
            // Four triangles per face: two between the near and middle rings, two between the
            // middle and far rings. The modulo joins the last face to the first: with 24 faces, b
            // is 69 and b + 3, b + 4 and b + 5 become 0, 1 and 2.
            const int tri[12] = {b,     b + 3, b + 4, b,     b + 4, b + 1,
                                 b + 1, b + 4, b + 5, b + 1, b + 5, b + 2};
            for (int i = 0; i < 12; ++i)
                m_coneIndices[12 * p + i] = uint16_t(tri[i] % count);
        }
        // The colours the vertices hold, as the colouring keeps them (lanes past the last face
        // included).
        memset(m_nearColour, 0, sizeof m_nearColour);
        memset(m_middleColour, 0, sizeof m_middleColour);
        m_middleFollows = true;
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
    // The far points stay in the entity, while the near ones are needed just for the normals
    // below.
    float(&farPoint)[3][kConeLanes] = m_farPoint;
    // The aligned store below requires a 16-byte boundary; the fourth lane is padding and is
    // dropped.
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
        // The last face ends at point 0, as the indices do.
        const int q = p + 1 == n ? 0 : p + 1;
        const cVector3 p0(nearPoint[0][p], nearPoint[1][p], nearPoint[2][p]),
            p2(farPoint[0][p], farPoint[1][p], farPoint[2][p]),
            q2(farPoint[0][q], farPoint[1][q], farPoint[2][q]);
        m_farMid[0][p] = (p2.x + q2.x) * 0.5f;
        m_farMid[1][p] = (p2.y + q2.y) * 0.5f;
        m_farMid[2][p] = (p2.z + q2.z) * 0.5f;
        // With the cone along +z this normal points inwards, which matters to whoever tests its
        // sign. For four faces, near radius 1 at height 0 and far radius 2 at height 3, face 0 has
        // edges (-2, 2, 0) and (-1, 0, -3), and their product is (-6, -6, 2).
        const cVector3 normal = CrossProduct(VectorSubtract(q2, p2), VectorSubtract(p0, p2));
        m_faceNormal[0][p] = normal.x;
        m_faceNormal[1][p] = normal.y;
        m_faceNormal[2][p] = normal.z;
    }
    // The lanes past the last face repeat the first face's middle (a distance that changes
    // neither the nearest nor the farthest) and have no normal (never turned to the camera).
    m_turnedFace = 0;
    // The count is rounded up to a multiple of eight, so whole groups can be loaded at either
    // width: 20 faces fill lanes 20 to 23, and 24 faces need no filling.
    for (int p = n; p < (n + 7) / 8 * 8; ++p)
        for (int a = 0; a < 3; ++a)
        {
            m_farMid[a][p] = m_farMid[a][0];
            m_farPoint[a][p] = m_faceNormal[a][p] = 0.0f;
        }
}

// The colouring at four lanes (SSE2, always there) and at eight (AVX2, when the processor has
// it); both give the same bits.

namespace cone4
{
// Wraps the SSE intrinsics under neutral names for the colouring source included below. The
// eight-lane struct offers the same names, so an operation added to one must be added to the
// other, with the same result per lane. Loads and stores here need 16-byte alignment.
struct tLanes
{
    using F = __m128;
    using I = __m128i;
    static constexpr int W = 4;
    static F Set(float x) { return _mm_set1_ps(x); }
    static I SetInt(int x) { return _mm_set1_epi32(x); }
    static F Load(const float* p) { return _mm_load_ps(p); }
    static I LoadInt(const uint32_t* p) { return _mm_load_si128(reinterpret_cast<const I*>(p)); }
    static void Store(float* p, F x) { _mm_store_ps(p, x); }
    static void StoreInt(uint32_t* p, I x) { _mm_store_si128(reinterpret_cast<I*>(p), x); }
    static F Add(F a, F b) { return _mm_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F Div(F a, F b) { return _mm_div_ps(a, b); }
    static F Sqrt(F a) { return _mm_sqrt_ps(a); }
    static F Min(F a, F b) { return _mm_min_ps(a, b); }
    static F Max(F a, F b) { return _mm_max_ps(a, b); }
    // Clears the sign bit, the only bit set in -0.0f.
    static F Abs(F a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
    // Rounds towards zero. A lane that is not a number or is out of range becomes 0x80000000,
    // whose low byte is 0, in line with the rule of ScaledColour.
    static I Truncate(F a) { return _mm_cvttps_epi32(a); }
    static I And(I a, I b) { return _mm_and_si128(a, b); }
    static I Or(I a, I b) { return _mm_or_si128(a, b); }
    template <int k> static I ShiftLeft(I a) { return _mm_slli_epi32(a, k); }
    template <int k> static I ShiftRight(I a) { return _mm_srli_epi32(a, k); }
    // One bit per lane, the first lane in bit 0. A lane that is not a number compares false and
    // leaves its bit clear.
    static int Negative(F a, F zero) { return _mm_movemask_ps(_mm_cmplt_ps(a, zero)); }
    static unsigned Same(I a, I b)
    {
        return unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b))));
    }
    // Sets a lane's bit when either of its two values changed. If lanes 0 and 2 changed, the equal
    // mask is 1010 in binary, and inverting it gives 0101; the final mask removes the high bits
    // that the inversion sets.
    static unsigned Differ(I a, I aOld, I b, I bOld)
    {
        const I same = _mm_and_si128(_mm_cmpeq_epi32(a, aOld), _mm_cmpeq_epi32(b, bOld));
        return ~unsigned(_mm_movemask_ps(_mm_castsi128_ps(same))) & 15u;
    }
    // The smallest and the largest lane (no lane is not a number).
    static float Lowest(F a)
    {
        // Folds the halves together, then the neighbours. For (4, 1, 3, 2) the first step leaves
        // (3, 1, 3, 1) and the second leaves 1 in the first lane.
        a = _mm_min_ps(a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 0, 3, 2)));
        return _mm_cvtss_f32(_mm_min_ps(a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1))));
    }
    static float Highest(F a)
    {
        a = _mm_max_ps(a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 0, 3, 2)));
        return _mm_cvtss_f32(_mm_max_ps(a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1))));
    }
};
#include "objects/light/LightConeColour.inc"
} // namespace cone4

namespace cone8
{
// The same operations at eight lanes. They use AVX2 instructions, so this code may run only where
// s_coneLanes is 8.
struct tLanes
{
    using F = __m256;
    using I = __m256i;
    static constexpr int W = 8;
    // Unaligned loads and stores: the entity's arrays are kept at 16 bytes.
    ZR_AVX2 static F Set(float x) { return _mm256_set1_ps(x); }
    ZR_AVX2 static I SetInt(int x) { return _mm256_set1_epi32(x); }
    ZR_AVX2 static F Load(const float* p) { return _mm256_loadu_ps(p); }
    ZR_AVX2 static I LoadInt(const uint32_t* p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const I*>(p));
    }
    ZR_AVX2 static void Store(float* p, F x) { _mm256_storeu_ps(p, x); }
    ZR_AVX2 static void StoreInt(uint32_t* p, I x)
    {
        _mm256_storeu_si256(reinterpret_cast<I*>(p), x);
    }
    ZR_AVX2 static F Add(F a, F b) { return _mm256_add_ps(a, b); }
    ZR_AVX2 static F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
    ZR_AVX2 static F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
    ZR_AVX2 static F Div(F a, F b) { return _mm256_div_ps(a, b); }
    ZR_AVX2 static F Sqrt(F a) { return _mm256_sqrt_ps(a); }
    ZR_AVX2 static F Min(F a, F b) { return _mm256_min_ps(a, b); }
    ZR_AVX2 static F Max(F a, F b) { return _mm256_max_ps(a, b); }
    ZR_AVX2 static F Abs(F a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }
    ZR_AVX2 static I Truncate(F a) { return _mm256_cvttps_epi32(a); }
    ZR_AVX2 static I And(I a, I b) { return _mm256_and_si256(a, b); }
    ZR_AVX2 static I Or(I a, I b) { return _mm256_or_si256(a, b); }
    template <int k> ZR_AVX2 static I ShiftLeft(I a) { return _mm256_slli_epi32(a, k); }
    template <int k> ZR_AVX2 static I ShiftRight(I a) { return _mm256_srli_epi32(a, k); }
    ZR_AVX2 static int Negative(F a, F zero)
    {
        // The ordered compare is false for a lane that is not a number, as in the four-lane
        // version.
        return _mm256_movemask_ps(_mm256_cmp_ps(a, zero, _CMP_LT_OQ));
    }
    ZR_AVX2 static unsigned Same(I a, I b)
    {
        return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(a, b))));
    }
    ZR_AVX2 static unsigned Differ(I a, I aOld, I b, I bOld)
    {
        const I same = _mm256_and_si256(_mm256_cmpeq_epi32(a, aOld), _mm256_cmpeq_epi32(b, bOld));
        return ~unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(same))) & 255u;
    }
    ZR_AVX2 static float Lowest(F a)
    {
        // Reduces the two halves to four lanes and leaves the rest to the narrower version.
        return cone4::tLanes::Lowest(
            _mm_min_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1)));
    }
    ZR_AVX2 static float Highest(F a)
    {
        return cone4::tLanes::Highest(
            _mm_max_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1)));
    }
};
// The same source is included a second time, now where tLanes means the eight-lane struct, with
// its functions marked for AVX2.
#define ZR_CONE_LANES ZR_AVX2
#include "objects/light/LightConeColour.inc"
} // namespace cone8

// Chosen once at start-up from what the processor supports.
int cObjLightPointSpot::s_coneLanes = __builtin_cpu_supports("avx2") ? 8 : 4;

void cObjLightPointSpot::MeasureCone(int n, const cVector3& eye, tConeMeasure& out)
{
    if (s_coneLanes == 8)
        cone8::MeasureFaces(*this, n, eye, out);
    else
        cone4::MeasureFaces(*this, n, eye, out);
}

// Calls the colouring function carried in the measure, so MeasureCone must have filled it first.
// One bit is set in changed for each face whose colours differ from those held, and the caller
// passes the mask in zeroed.
void cObjLightPointSpot::ColourCone(int n, const tConeMeasure& measure, uint64_t* changed)
{
    measure.m_colour(*this, n, measure, changed);
}

// Copies the new colours of the marked faces into the vertex array and, when queued is not null,
// to the same places in the renderer's copy. The far ring is skipped because its colour is
// constant.
void cObjLightPointSpot::WriteConeColours(const uint64_t* changed, uint8_t* queued)
{
    constexpr size_t kColour = offsetof(tRenderVertex, color), kSize = sizeof(tRenderVertex);
    for (int word = 0; word < kConeWords; ++word)
        for (uint64_t bits = changed[word]; bits; bits &= bits - 1)
        {
            // Bit 3 of word 1 is face 67, whose near and middle vertices are 201 and 202.
            const int face = 64 * word + std::countr_zero(bits);
            m_coneVertices[3 * face].color = m_nearColour[face];
            m_coneVertices[3 * face + 1].color = m_middleColour[face];
            if (queued)
            {
                memcpy(queued + 3 * face * kSize + kColour, &m_nearColour[face], 4);
                memcpy(queued + (3 * face + 1) * kSize + kColour, &m_middleColour[face], 4);
            }
        }
}

void cObjLightPointSpot::DrawCone3D()
{
    GUARD("cObjLightPointSpot::DrawCone3D");
    if (BoundLightOff() || !render)
        return;
    const cVector3& eye = render->m_camera.m_vPos;
    if (m_shaderNoTexture == -1)
    {
        // With no shader to draw with, the arrays are still kept current for this eye.
        BuildCone3D(eye);
        return;
    }
    const int n = ConeFaces();
    const bool coloured = PrepareCone(n, eye);
    render->SetShader(m_shaderNoTexture);
    const int count = 3 * n;
    // The distances are measured before the push and the faces coloured after it, into the
    // per-face arrays; only the vertices whose colours changed are written then, into the
    // queued copy as well as the arrays. The measuring runs beside the copy, and the copy never
    // reads colours still on their way to memory. A refused push keeps no copy.
    tConeMeasure measure;
    // An unchanged cone seen from the same view needs neither measuring nor colouring, and its
    // arrays are pushed as they are.
    if (!coloured)
        MeasureCone(n, eye, measure);
    // For 24 faces this pushes 72 vertices and 288 indices. When the cone still has to be
    // coloured, the copy holds the previous colours until WriteConeColours patches it below.
    uint8_t* queued =
        render->PushDynamicElementsQueued(m_coneVertices, count, m_coneIndices, 12 * n,
                                          int(sizeof(tRenderVertex)), RENDER_SPACE_WORLD);
    if (coloured)
        return;
    uint64_t changed[kConeWords] = {};
    ColourCone(n, measure, changed);
    if (changed[0] | changed[1])
        WriteConeColours(changed, queued);
    // Recorded even if the push was refused, because the entity's own arrays have been brought up
    // to date either way.
    m_coneView = {eye, m_color, m_camDot};
    UNGUARD;
}
