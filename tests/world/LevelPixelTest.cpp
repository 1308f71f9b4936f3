// The demo level drawn on the real renderer (llvmpipe, 640 x 480, point filtering) against a
// ray-cast oracle: for a pixel's sample point, the ray from the eye gives the surface and the
// point; the expected colour is the base texel of the surface's texture (read from the same TGA
// file) times the light-map texel of the variant in use, or in the debug modes the leaf or zone
// colour shaded by the surface's normal and the leaf-depth grey. Switching the switchable lamp
// and moving a dynamic light change the pixels the oracle predicts.

#include "LightTestSupport.h"
#include "WorldTestSupport.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "render/Camera.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "render/Texture.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "support/PixelRenderer.h"
#include "world/bsp/RenderBspServices.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <sstream>

using namespace worldtest;

namespace
{
constexpr int kWidth = 640, kHeight = 480;

// A base texture as the file holds it.
struct tImage
{
    int m_width = 0, m_height = 0;
    std::vector<uint32_t> m_texels;
};

// The demo description with its light item replaced.
std::string DemoDescription(const char* lightMode)
{
    std::ifstream in(ZR_DEMO_DESCRIPTION);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    const size_t at = s.find("light bake\n");
    if (at != std::string::npos)
        s.replace(at, 11, std::string("light ") + lightMode + "\n");
    return s;
}

const tLevel& DemoLevel(const char* lightMode)
{
    static std::map<std::string, tLevel> levels;
    auto it = levels.find(lightMode);
    if (it == levels.end())
    {
        tLevelDescription d;
        std::string error;
        EXPECT_EQ(ParseLevelDescription(DemoDescription(lightMode), d, error), 1) << error;
        it = levels.emplace(lightMode, BuildLevel(d)).first;
    }
    return it->second;
}

// The renderer on a hidden window, the demo data's file home, its textures and the level
// shaders, the render and light services: what the game has when it draws a level.
class LevelPixels : public testing::Test
{
protected:
    void SetUp() override
    {
        m_savedFiles = g_fileManager;
        m_files = std::make_unique<cFileManager>(".zip", 2, ".kelto");
        m_files->AddHomeDirectory(ZR_DEMO_DATA);
        g_fileManager = m_files.get();
        SetScriptFileReader(ReadGameFile);

        // Point filtering without mipmaps: a pixel is the product of two texels.
        m_savedScale = textureLoadScale;
        textureLoadScale = 0.0f;
        ASSERT_TRUE(m_r.Open(kWidth, kHeight));
        shaderManager->LoadTextures(1);
        // Rain falls between frames; these pixel oracles compare whole frames of the lit level.
        m_savedRain = g_drawRain;
        g_drawRain = 0;
        for (const char* script : {"Shaders\\renderer.script", "Shaders\\level.script", "Shaders\\decals.script"})
            ASSERT_EQ(shaderManager->ExecuteScript(script), 1) << script;
        shaderManager->BeginShadersLoad();
        const int line = shaderManager->LoadShader("LineShader");
        const int triangle = shaderManager->LoadShader("TriangleShader");
        const int wire = shaderManager->LoadShader("WireShader");
        shaderManager->EndShadersLoad();
        m_r->SetLineShader(line);
        m_r->SetTriangleShader(triangle);
        m_r->SetWireShader(wire);
        InstallRenderBspServices();
        m_engine = std::make_unique<cEngineScope>();
    }
    void TearDown() override
    {
        if (m_tree)
            m_tree->Free();
        m_tree.reset();
        m_engine.reset();
        RemoveRenderBspServices();
        m_r.Close();
        textureLoadScale = m_savedScale;
        g_drawRain = m_savedRain;
        SetScriptFileReader(nullptr);
        g_fileManager = m_savedFiles;
    }

    void LoadLevel(const char* lightMode)
    {
        const tLevel& level = DemoLevel(lightMode);
        m_tree = std::make_unique<cBspTree>();
        ASSERT_EQ(m_tree->LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), BSP_LOAD_ALL),
                  1);
        // A new tree draws leaf colours; the game asks for the textured drawing.
        EXPECT_EQ(m_tree->m_drawMode, 4);
        m_tree->m_drawMode = 1;
        m_level = &level;
    }

    static cCamera MakeCamera(const cVector3& pos, float pitch, float yaw)
    {
        cCamera camera;
        camera.SetProjection(90.0f, 0.75f, 1.0f, 4.0f, 20000.0f);
        camera.SetRotation(pitch, yaw, 0.0f);
        camera.SetPosition(pos);
        return camera;
    }

    // One frame of the level from the camera; the pixels, top row first, 0x00RRGGBB.
    std::vector<uint32_t> DrawFrame(const cCamera& camera)
    {
        m_r->SetCamera(&camera);
        m_r->BeginFrame(0xFF000000);
        m_tree->DrawZones(1, 1);
        m_r->EndFrame(0);
        std::vector<uint8_t> bytes;
        int w = 0, h = 0;
        m_r->d3dd->ReadRenderTarget(bytes, &w, &h);
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kHeight);
        std::vector<uint32_t> pixels((size_t)kWidth * kHeight);
        for (size_t i = 0; i < pixels.size() && i * 4 + 3 < bytes.size(); ++i)
        {
            uint32_t p;
            memcpy(&p, &bytes[i * 4], 4);
            pixels[i] = p & 0xffffff;
        }
        return pixels;
    }

    const tImage& Image(const std::string& name)
    {
        auto it = m_images.find(name);
        if (it != m_images.end())
            return it->second;
        tImage image;
        cTexture reader;
        uint32_t* texels = reader.LoadTga(name.c_str());
        EXPECT_NE(texels, nullptr) << name;
        if (texels)
        {
            const int w = reader.m_nOriginalWidth, h = reader.m_nOriginalHeight;
            image.m_width = w;
            image.m_height = h;
            image.m_texels.assign(texels, texels + (size_t)w * h);
            SFREE(texels);
        }
        return m_images.emplace(name, image).first->second;
    }

    struct tSample
    {
        int m_surface = -1;
        int m_leaf = -1;
        cVector3 m_point;
    };

    // The world surface a pixel centre's ray hits first; -1 when it hits nothing, a brush or an
    // entity, grazes its surface, or ends beyond the far plane.
    tSample Cast(const cCamera& camera, float px, float py)
    {
        tSample out;
        // Direct3D samples a pixel at its integer coordinates: the viewport's left and top
        // edges pass through the centres of the first column and row.
        const float point[2] = {px / kWidth, 1.0f - py / kHeight};
        cVector3 dir;
        camera.GetRay(point, dir);
        tRayHit hit;
        if (m_tree->RayHit(camera.m_vPos, dir, 19000.0f, &hit,
                           BSP_MASK_SURFACE | BSP_MASK_BRUSHES) != 1 ||
            hit.m_kind != BSP_HIT_WORLD || hit.m_surface < 0)
            return out;
        const tBspSurface& s = m_tree->m_surfaces[hit.m_surface];
        if (std::fabs(DotProduct(m_tree->m_planes[s.m_plane].m_normal, dir)) < 0.05f ||
            worldtest::CrossesClosedPortal(*m_tree, camera.m_vPos, dir,
                                           VectorSubtract(hit.m_point, camera.m_vPos).Length()))
            return out;
        out.m_surface = hit.m_surface;
        out.m_leaf = hit.m_leaf;
        out.m_point = hit.m_point;
        return out;
    }

    // The vertex attribute of the surface at the point, by the barycentric weights of the first
    // triangle (the builder's surfaces are planar with attributes linear in the position).
    void Interpolate(int surface, const cVector3& p, float uv[2], float lightUV[2]) const
    {
        const tBspVertex* v = m_tree->GetSurfaceVertices(surface);
        const uint16_t* idx = m_tree->GetSurfaceIndices(surface);
        const tBspVertex &a = v[idx[0]], &b = v[idx[1]], &c = v[idx[2]];
        const cVector3 e0 = VectorSubtract(b.m_pos, a.m_pos), e1 = VectorSubtract(c.m_pos, a.m_pos),
                       e2 = VectorSubtract(p, a.m_pos);
        const float d00 = DotProduct(e0, e0), d01 = DotProduct(e0, e1), d11 = DotProduct(e1, e1);
        const float d20 = DotProduct(e2, e0), d21 = DotProduct(e2, e1);
        const float den = d00 * d11 - d01 * d01;
        const float wb = (d11 * d20 - d01 * d21) / den, wc = (d00 * d21 - d01 * d20) / den,
                    wa = 1.0f - wb - wc;
        for (int k = 0; k < 2; ++k)
        {
            uv[k] = wa * a.m_uv[k] + wb * b.m_uv[k] + wc * c.m_uv[k];
            lightUV[k] = wa * a.m_lightUV[k] + wb * b.m_lightUV[k] + wc * c.m_lightUV[k];
        }
    }

    // Position inside a texel grid: the texel, or -1 when the sample lies within 0.3 texel of
    // a texel edge.
    static int TexelOf(float coordinate, int size, bool wrap)
    {
        float t = coordinate * (float)size;
        if (wrap)
            t -= std::floor(coordinate) * (float)size;
        const float f = t - std::floor(t);
        if (f < 0.3f || f > 0.7f)
            return -1;
        const int i = (int)std::floor(t);
        return i >= 0 && i < size ? i : -1;
    }

    // The light-map texel of the variant in use at the point, found from its record (not from
    // the vertices' coordinates); -1 when the point lies near a texel edge.
    int64_t LightTexel(int surface, const cVector3& p) const
    {
        const tBspSurface& s = m_tree->m_surfaces[surface];
        if (s.m_firstLightMap < 0)
            return -1;
        const tLightMapRecord& r = m_tree->m_lightMaps[s.m_firstLightMap + s.m_currentVariant];
        const cVector3 d = VectorSubtract(p, r.m_origin);
        const int x = TexelOf(DotProduct(d, r.m_axisS), m_tree->m_pageWidth, false);
        const int y = TexelOf(DotProduct(d, r.m_axisT), m_tree->m_pageHeight, false);
        if (x < 0 || y < 0)
            return -1;
        return m_tree->GetPage(r.m_page)[(size_t)y * m_tree->m_pageWidth + x] & 0xffffff;
    }

    // The expected colour of a pixel in draw mode 1, -1 when the oracle does not judge it.
    int64_t Expected(const cCamera& camera, int px, int py)
    {
        const tSample centre = Cast(camera, (float)px, (float)py);
        if (centre.m_surface < 0)
            return -1;
        const char* shader =
            m_tree->m_shaders[m_tree->m_surfaces[centre.m_surface].m_shader].m_name;
        static const std::map<std::string, std::string> textures = {
            {"wall", "Textures\\wall.tga"},
            {"floor", "Textures\\floor.tga"},
            {"crate", "Textures\\crate.tga"},
            {"door", "Textures\\door.tga"}};
        const auto texture = textures.find(shader);
        if (texture == textures.end())
            return -1;
        const tImage& image = Image(texture->second);
        if (image.m_width == 0)
            return -1;
        float uv[2], lightUV[2];
        Interpolate(centre.m_surface, centre.m_point, uv, lightUV);
        const int tx = TexelOf(uv[0], image.m_width, true),
                  ty = TexelOf(uv[1], image.m_height, true);
        const int64_t light = LightTexel(centre.m_surface, centre.m_point);
        if (tx < 0 || ty < 0 || light < 0 || !OneSurfaceAround(camera, px, py, centre.m_surface))
            return -1;
        const uint32_t base = image.m_texels[(size_t)ty * image.m_width + tx];
        uint32_t out = 0;
        for (int shift = 16; shift >= 0; shift -= 8)
        {
            const uint32_t b = (base >> shift) & 0xff, l = ((uint32_t)light >> shift) & 0xff;
            out |= (b * l + 127) / 255 << shift;
        }
        return out;
    }

    // The pixels one step around hit the same surface: the pixel lies off the surface's edges.
    bool OneSurfaceAround(const cCamera& camera, int px, int py, int surface)
    {
        static const int around[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& d : around)
            if (Cast(camera, (float)(px + d[0]), (float)(py + d[1])).m_surface != surface)
                return false;
        return true;
    }

    static bool Near(uint32_t a, uint32_t b, int tolerance)
    {
        for (int shift = 0; shift <= 16; shift += 8)
            if (std::abs((int)((a >> shift) & 0xff) - (int)((b >> shift) & 0xff)) > tolerance)
                return false;
        return true;
    }

    // The fixed cameras: points in the level's air, looking level or a little down or up.
    std::vector<cCamera> Cameras(int count, unsigned seed) const
    {
        std::mt19937 rng(seed);
        std::vector<cCamera> cameras;
        while ((int)cameras.size() < count)
        {
            const cVector3 eye = RandomAirPoint(m_level->m_model, rng);
            const float pitch = std::uniform_real_distribution<float>(-30, 30)(rng);
            const float yaw = std::uniform_real_distribution<float>(0, 360)(rng);
            cameras.push_back(MakeCamera(eye, pitch, yaw));
        }
        return cameras;
    }

    struct tScore
    {
        int m_judged = 0, m_matched = 0;
        std::string m_firstMiss;
    };

    // Judges every stride-th pixel of a frame in mode 1.
    void Score(const cCamera& camera, const std::vector<uint32_t>& pixels, tScore& score,
               int stride)
    {
        for (int py = stride / 2; py < kHeight; py += stride)
            for (int px = stride / 2; px < kWidth; px += stride)
            {
                const int64_t want = Expected(camera, px, py);
                if (want < 0)
                    continue;
                ++score.m_judged;
                const uint32_t got = pixels[(size_t)py * kWidth + px];
                if (Near(got, (uint32_t)want, 3))
                    ++score.m_matched;
                else if (score.m_firstMiss.empty())
                {
                    char text[160];
                    snprintf(text, sizeof text, "pixel %d,%d: drawn %06x, expected %06x", px, py,
                             got, (uint32_t)want);
                    score.m_firstMiss = text;
                }
            }
    }

    std::unique_ptr<cFileManager> m_files;
    cFileManager* m_savedFiles = nullptr;
    zrtest::cPixelRenderer m_r;
    float m_savedScale = 0.0f;
    int m_savedRain = 1;
    std::unique_ptr<cEngineScope> m_engine;
    std::unique_ptr<cBspTree> m_tree;
    const tLevel* m_level = nullptr;
    std::map<std::string, tImage> m_images;
};
} // namespace

TEST_F(LevelPixels, TexturedAndLightMappedAgainstTheRayOracle)
{
    for (const char* mode : {"pattern", "bake"})
    {
        LoadLevel(mode);
        tScore score;
        for (const cCamera& camera : Cameras(10, 7))
        {
            const std::vector<uint32_t> pixels = DrawFrame(camera);
            Score(camera, pixels, score, 4);
        }
        EXPECT_GT(score.m_judged, 3000) << mode;
        EXPECT_GE(score.m_matched, score.m_judged * 99 / 100)
            << mode << ": " << score.m_matched << " of " << score.m_judged << "; "
            << score.m_firstMiss;
        m_tree->Free();
        m_tree.reset();
    }
}

namespace
{
// A dynamic point light entity: each frame it is seen, it takes a light of the pool and passes
// it to the surfaces of its list as a light entity does (the record in use, the disc of the
// light on the plane, the colour faded by the height over the plane).
class cPointLightEntity : public cTestEntity
{
public:
    int UpdateLight() override
    {
        cLightEngine* engine = g_lightEngine;
        const int light = engine->AddDynamicLight(0);
        if (light < 0)
            return 0;
        const float colour[4] = {m_colour[0] / 255.0f, m_colour[1] / 255.0f, m_colour[2] / 255.0f,
                                 1.0f};
        engine->SetDynamicLight(light, m_pos, m_radius, colour);
        for (int s : m_surfaces)
        {
            tLitLight l;
            if (Passes(*m_tree, s, l))
                m_added += engine->AddLight2Surface(light, s, l.m_s, l.m_t, l.m_inner, l.m_outer,
                                                    l.m_red, l.m_green, l.m_blue);
        }
        return 1;
    }

    // The arguments for one surface, false when the light is not added to it.
    bool Passes(const cBspTree& tree, int surface, tLitLight& out) const
    {
        const tBspSurface& s = tree.m_surfaces[surface];
        const tBspPlane& plane = tree.m_planes[s.m_plane];
        const float h = DotProduct(plane.m_normal, m_pos) - plane.m_dist;
        if (s.m_firstLightMap < 0 || h < 0.0f || h > m_radius)
            return false;
        const tLightMapRecord& r = tree.m_lightMaps[s.m_firstLightMap + s.m_wantedVariant];
        const cVector3 d = VectorSubtract(m_pos, r.m_origin);
        out.m_s = (int)(DotProduct(d, r.m_axisS) * (float)tree.m_pageWidth * 256.0f);
        out.m_t = (int)(DotProduct(d, r.m_axisT) * (float)tree.m_pageHeight * 256.0f);
        out.m_inner = 0;
        out.m_outer = (int)(std::sqrt(m_radius * m_radius - h * h) / tree.m_texelSize * 256.0f);
        const float fade = (m_radius - h) / m_radius;
        out.m_red = (int)(fade * m_colour[0] * 256.0f);
        out.m_green = (int)(fade * m_colour[1] * 256.0f);
        out.m_blue = (int)(fade * m_colour[2] * 256.0f);
        return std::max({out.m_red, out.m_green, out.m_blue}) >= 16 * 256;
    }

    const cBspTree* m_tree = nullptr;
    float m_radius = 0.0f;
    float m_colour[3] = {0, 0, 0};
    std::vector<int> m_surfaces;
    int m_added = 0;
};

// The texel a frame should write, from the base texel and the lights passed to the surface.
uint32_t LitTexel(uint32_t base, int x, int y, const std::vector<tLitLight>& lights)
{
    int64_t sum[3] = {(int64_t)((base >> 16) & 255) * 256, (int64_t)((base >> 8) & 255) * 256,
                      (int64_t)(base & 255) * 256};
    for (const tLitLight& l : lights)
    {
        const int64_t dx = std::abs((int64_t)l.m_s - 256 * x),
                      dy = std::abs((int64_t)l.m_t - 256 * y);
        const int64_t d = std::max(dx, dy) + std::min(dx, dy) - std::min(dx, dy) / 2;
        if (d >= l.m_outer)
            continue;
        const int c[3] = {l.m_red, l.m_green, l.m_blue};
        for (int k = 0; k < 3; ++k)
            sum[k] += d < l.m_inner
                          ? c[k]
                          : (int64_t)((float)c[k] * (1.0f - (float)(d - l.m_inner) /
                                                                (float)(l.m_outer - l.m_inner)));
    }
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k)
        out = out << 8 | (uint32_t)std::min<int64_t>(255, sum[k] >> 8);
    return out;
}

// The second room of the demo: its floor under the switchable lamp at (896, 200, 256).
cCamera LampCamera()
{
    cCamera camera;
    camera.SetProjection(90.0f, 0.75f, 1.0f, 4.0f, 20000.0f);
    camera.SetTarget(cVector3(1180.0f, 220.0f, 470.0f), cVector3(896.0f, 0.0f, 256.0f),
                     cVector3(0, 1, 0));
    return camera;
}
} // namespace

TEST_F(LevelPixels, SwitchingTheLampShowsItsVariantsWhenNextDrawn)
{
    LoadLevel("bake");
    cLightEngine& engine = m_engine->m_engine;
    // The builder writes suns first: the sun, the steady lamp, then the switchable one.
    const int lamp = 2;
    ASSERT_EQ(engine.GetStyle(lamp), 1);
    const cCamera camera = LampCamera();
    auto frame = [&](int wantedBit, std::vector<uint32_t>* out)
    {
        const std::vector<uint32_t> pixels = DrawFrame(camera);
        tScore score;
        Score(camera, pixels, score, 3);
        EXPECT_GT(score.m_judged, 500);
        EXPECT_GE(score.m_matched, score.m_judged * 99 / 100)
            << score.m_matched << " of " << score.m_judged << "; " << score.m_firstMiss;
        // Every visible surface the lamp reaches shows the variant asked for.
        int seen = 0;
        for (int s = 0; s < m_tree->m_surfaceCount; ++s)
        {
            const tBspSurface& surface = m_tree->m_surfaces[s];
            if (surface.m_frame != (int32_t)m_tree->m_frameCounter || surface.m_firstLightMap < 0 ||
                m_tree->m_lightMapCount <= surface.m_firstLightMap + 1)
                continue;
            EXPECT_EQ(surface.m_currentVariant, surface.m_wantedVariant) << "surface " << s;
            seen += surface.m_wantedVariant != 0;
        }
        if (wantedBit == 1)
        {
            EXPECT_GT(seen, 0);
        }
        *out = pixels;
    };
    // The lamp's entity: the frame updates its light by the game time while it is seen.
    cTestEntity lampEntity;
    lampEntity.SetBox(tAABB{{886, 190, 246}, {906, 210, 266}});
    lampEntity.m_lightObj = lamp;
    lampEntity.m_properties = 0x200;
    SetBspSide(0);
    m_tree->UpdateEntity(&lampEntity);
    std::vector<uint32_t> off, on, offAgain;
    engine.SetAppearance(lamp, 2); // "off"
    EXPECT_EQ(engine.IsOn(lamp), 0);
    frame(0, &off);
    engine.SetAppearance(lamp, 1); // "on"
    EXPECT_EQ(engine.IsOn(lamp), 1);
    frame(1, &on);
    engine.SetAppearance(lamp, 2);
    frame(0, &offAgain);
    EXPECT_EQ(off, offAgain);
    // The switch changes the floor under the lamp and nothing outside its reach.
    int changed = 0, changedElsewhere = 0;
    for (int py = 2; py < kHeight; py += 4)
        for (int px = 2; px < kWidth; px += 4)
        {
            const size_t i = (size_t)py * kWidth + px;
            if (Near(off[i], on[i], 1))
                continue;
            ++changed;
            const tSample hit = Cast(camera, (float)px, (float)py);
            // Pixels the ray oracle cannot place (seen through the clip volume or glass, grazing)
            // are not judged.
            if (hit.m_surface < 0)
                continue;
            if (VectorSubtract(hit.m_point, cVector3(896.0f, 200.0f, 256.0f)).Length() > 460.0f)
                ++changedElsewhere;
        }
    EXPECT_GT(changed, 500);
    EXPECT_LE(changedElsewhere, changed / 100);

    // "throb01" alternates on and off; each drawn frame shows the state of its time.
    engine.m_currentTime = 100.0f;
    engine.SetAppearance(lamp, 3);
    int states[2] = {0, 0};
    for (int k = 0; k < 4; ++k)
    {
        engine.m_currentTime = 100.0f + (0.5f + (float)k) / 7.0f;
        std::vector<uint32_t> pixels;
        frame(-1, &pixels);
        // "10" at seven characters a second: on in the first seventh, off in the next.
        const int isOn = engine.IsOn(lamp);
        EXPECT_EQ(isOn, k % 2 == 0 ? 1 : 0) << "at step " << k;
        ++states[isOn];
        EXPECT_EQ(pixels, isOn ? on : off) << "at step " << k;
    }
    EXPECT_EQ(states[0], 2);
    EXPECT_EQ(states[1], 2);
    m_tree->ClearEntity(&lampEntity);
}

TEST_F(LevelPixels, ADynamicLightLightsTheFloorAndGoesAgain)
{
    LoadLevel("bake");
    cLightEngine& engine = m_engine->m_engine;
    engine.SetAppearance(2, 2); // the lamp off: the floor keeps its variant
    const cCamera camera = LampCamera();
    const std::vector<uint32_t> before = DrawFrame(camera);

    cPointLightEntity light;
    light.m_tree = m_tree.get();
    light.m_pos.Set(940.0f, 96.0f, 300.0f);
    light.m_radius = 220.0f;
    light.m_colour[0] = 40.0f, light.m_colour[1] = 120.0f, light.m_colour[2] = 255.0f;
    light.SetBox(tAABB{{920, 76, 280}, {960, 116, 320}});
    light.m_properties = 0x100;
    for (int s = 0; s < m_tree->m_surfaceCount; ++s)
    {
        const tBspSurface& surface = m_tree->m_surfaces[s];
        if (m_tree->m_planes[surface.m_plane].m_normal.y > 0.5f &&
            surface.m_bounds.m_min.x < 1280.0f && surface.m_bounds.m_max.x > 768.0f &&
            surface.m_bounds.m_min.z < 512.0f && surface.m_bounds.m_min.y < 1.0f &&
            surface.m_bounds.m_max.y < 1.0f)
            light.m_surfaces.push_back(s);
    }
    ASSERT_FALSE(light.m_surfaces.empty());
    SetBspSide(0);
    m_tree->UpdateEntity(&light);
    const std::vector<uint32_t> lit = DrawFrame(camera);
    EXPECT_GT(light.m_added, 0);

    // The light-map textures hold the formula's texels; the pixels show them.
    int checked = 0, brighter = 0;
    for (int s : light.m_surfaces)
    {
        tLitLight l;
        if (!light.Passes(*m_tree, s, l))
            continue;
        const tBspSurface& surface = m_tree->m_surfaces[s];
        const tLightMapRecord& r =
            m_tree->m_lightMaps[surface.m_firstLightMap + surface.m_currentVariant];
        cTexture* texture = textureManager->GetTexture(m_tree->m_pageTextures[r.m_page]);
        ASSERT_NE(texture, nullptr);
        void* bits = nullptr;
        int pitch = 0;
        ASSERT_EQ(texture->Lock(nullptr, &bits, &pitch), 1);
        const uint32_t* page = m_tree->GetPage(r.m_page);
        for (int y = r.m_y0; y < r.m_y1; ++y)
            for (int x = r.m_x0; x < r.m_x1; ++x)
            {
                const uint32_t base = page[(size_t)y * m_tree->m_pageWidth + x] & 0xffffff;
                const uint32_t want = LitTexel(base, x, y, {l});
                const uint32_t got = reinterpret_cast<const uint32_t*>(
                                         static_cast<const uint8_t*>(bits) + (size_t)y * pitch)[x] &
                                     0xffffff;
                EXPECT_EQ(got, want) << "surface " << s << " texel " << x << ", " << y;
                ++checked;
                brighter += want != base;
            }
        texture->Unlock();
    }
    EXPECT_GT(brighter, 4);
    // The oracle reads the written texels through the page: copy them in for this frame.
    tScore score;
    {
        std::vector<std::vector<uint32_t>> saved;
        for (int p = 0; p < m_tree->m_pageCount; ++p)
        {
            uint32_t* page = m_tree->GetPage(p);
            saved.emplace_back(page, page + (size_t)m_tree->m_pageWidth * m_tree->m_pageHeight);
            cTexture* texture = textureManager->GetTexture(m_tree->m_pageTextures[p]);
            void* bits = nullptr;
            int pitch = 0;
            ASSERT_EQ(texture->Lock(nullptr, &bits, &pitch), 1);
            for (int y = 0; y < m_tree->m_pageHeight; ++y)
                memcpy(page + (size_t)y * m_tree->m_pageWidth,
                       static_cast<uint8_t*>(bits) + (size_t)y * pitch,
                       (size_t)m_tree->m_pageWidth * 4);
            texture->Unlock();
        }
        Score(camera, lit, score, 2);
        for (int p = 0; p < m_tree->m_pageCount; ++p)
            std::copy(saved[p].begin(), saved[p].end(), m_tree->GetPage(p));
    }
    EXPECT_GT(score.m_judged, 1000);
    EXPECT_GE(score.m_matched, score.m_judged * 99 / 100)
        << score.m_matched << " of " << score.m_judged << "; " << score.m_firstMiss;
    int changed = 0;
    for (size_t i = 0; i < lit.size(); ++i)
        changed += !Near(lit[i], before[i], 1);
    EXPECT_GT(changed, 1000);

    // Gone: the next frame shows the base texels again.
    m_tree->ClearEntity(&light);
    const std::vector<uint32_t> after = DrawFrame(camera);
    EXPECT_EQ(after, before);
}

TEST_F(LevelPixels, DebugModesShowLeafZoneAndDepthColours)
{
    LoadLevel("pattern");
    // The leaf and zone of every surface, from the records.
    std::vector<int> leafOf(m_tree->m_surfaceCount, -1), zoneOf(m_tree->m_surfaceCount, -1);
    for (int l = 0; l < m_tree->m_leafCount; ++l)
        for (int s = m_tree->m_leaves[l].m_firstSurface;
             s < m_tree->m_leaves[l].m_firstSurface + m_tree->m_leaves[l].m_surfaceCount; ++s)
            leafOf[s] = l, zoneOf[s] = m_tree->m_leaves[l].m_zone;
    auto shade = [](uint32_t rgb, const cVector3& n)
    {
        const float f =
            std::max(0.5f, (DotProduct(n, cVector3(1, 2, 3)) / std::sqrt(14.0f) + 1.0f) / 2.0f);
        uint32_t out = 0;
        for (int shift = 16; shift >= 0; shift -= 8)
            out |= (uint32_t)((float)((rgb >> shift) & 0xff) * f) << shift;
        return out;
    };
    const int spread = m_tree->m_leafDepthMax - m_tree->m_leafDepthMin;
    ASSERT_GT(spread, 0);
    for (int mode : {4, 8, 32})
    {
        m_tree->m_drawMode = mode;
        int judged = 0, matched = 0;
        std::string firstMiss;
        for (const cCamera& camera : Cameras(4, 11))
        {
            const std::vector<uint32_t> pixels = DrawFrame(camera);
            for (int py = 4; py < kHeight; py += 8)
                for (int px = 4; px < kWidth; px += 8)
                {
                    const tSample hit = Cast(camera, (float)px, (float)py);
                    if (hit.m_surface < 0 || leafOf[hit.m_surface] < 0 ||
                        !OneSurfaceAround(camera, px, py, hit.m_surface))
                        continue;
                    const int s = hit.m_surface, l = leafOf[s];
                    const cVector3& n = m_tree->m_planes[m_tree->m_surfaces[s].m_plane].m_normal;
                    uint32_t want;
                    if (mode == 4)
                        want = shade(g_bspDebugPalette[l % 25], n);
                    else if (mode == 8)
                        want = shade(g_bspDebugPalette[zoneOf[s] % 25], n);
                    else
                    {
                        const uint32_t g =
                            (uint32_t)((m_tree->m_leafDepths[l] - m_tree->m_leafDepthMin) * 255 /
                                       spread);
                        want = g << 16 | g << 8 | g;
                    }
                    ++judged;
                    const uint32_t got = pixels[(size_t)py * kWidth + px];
                    if (Near(got, want, 3))
                        ++matched;
                    else if (firstMiss.empty())
                    {
                        char text[160];
                        snprintf(text, sizeof text, "pixel %d,%d: drawn %06x, expected %06x", px,
                                 py, got, want);
                        firstMiss = text;
                    }
                }
        }
        EXPECT_GT(judged, 1000) << "mode " << mode;
        EXPECT_GE(matched, judged * 99 / 100)
            << "mode " << mode << ": " << matched << " of " << judged << "; " << firstMiss;
    }
    m_tree->m_drawMode = 1;
}
