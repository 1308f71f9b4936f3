// Decals, brush models and rain on the built demo level, drawn on llvmpipe at 320 x 240 with the
// game's shader scripts and textures: a world decal shows its atlas cell tinted by the light map
// under the hit; two brush models sharing a shader fade by their own draw values in one frame; a
// model's decal moves and turns with the model; the rain of the sky room shows only when it is on.
#include "app/GameApp.h"
#include "RenderStackTeardown.h"
#include "TexMaker.h"
#include "entity/EntityReplicator.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "fx/FXManager.h"
#include "fx/Material.h"
#include "game/GameMessages.h"
#include "game/client/QVClient.h"
#include "render/Camera.h"
#include "world/bsp/RenderBspServices.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "support/GLWindow.h"
#include "support/GameTestSupport.h"
#include "support/TestSupport.h"
#include "world/Rain.h"
#include "world/brushmodel/BspModel.h"
#include "world/brushmodel/BspModelDecals.h"
#include "world/bsp/BspTree.h"
#include "world/decal/DecalManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

extern int g_drawRain;
void DrawBspFrame(cBspTree* tree);

namespace
{
constexpr int kWidth = 320, kHeight = 240;

struct tModelDeleter
{
    void operator()(cBspModel* m) const
    {
        static constexpr const char* kTraceName = "test";
        SDELETE(m);
    }
};
using tModelPtr = std::unique_ptr<cBspModel, tModelDeleter>;

struct tPixels
{
    std::vector<uint8_t> bytes; // B, G, R, A rows from the top
    int width = 0, height = 0;
    const uint8_t* At(int x, int y) const { return &bytes[size_t(y * width + x) * 4]; }
    int Red(int x, int y) const { return At(x, y)[2]; }
    int Green(int x, int y) const { return At(x, y)[1]; }
    int Blue(int x, int y) const { return At(x, y)[0]; }
    bool Same(const tPixels& o, int x, int y) const { return !memcmp(At(x, y), o.At(x, y), 3); }
};

class WorldFxDraw : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenRenderStack(m_dir.Path(), kWidth, kHeight, 1, m_files, m_r, m_window));
        m_app = std::make_unique<cGameApp>();
        m_app->LoadShaderScripts();
        InstallRenderBspServices();
        m_tree = std::make_unique<cBspTree>();
        ASSERT_EQ(m_tree->Load("Bsp\\demo.bsp", BSP_LOAD_ALL, 1), 1);
        m_tree->Scale(0.01f);
        m_tree->m_drawMode = 1; // textured, as "DrawBsp 1" sets it
        m_savedWorld = g_world;
        g_world = m_tree.get();
        // The level's effects, as its load starts them: their script loads the decal shaders.
        ASSERT_EQ(InitFX(), 1);
        SetMaterials();
        g_decalManager = new cDecalManager(m_tree.get(), g_materials);
    }
    void TearDown() override
    {
        if (g_decalManager)
            g_decalManager->DelAllDecals();
        delete g_decalManager;
        g_decalManager = nullptr;
        CloseFX();
        m_models.clear();
        g_world = m_savedWorld;
        if (m_tree)
            m_tree->Free();
        m_tree.reset();
        RemoveRenderBspServices();
        m_app.reset();
        CloseRenderStack(m_files, m_r, m_window);
    }

    static cCamera Camera(const cVector3& eye, const cVector3& target)
    {
        cCamera camera;
        camera.SetProjection(90.0f, 0.75f, 1.0f, 0.05f, 200.0f);
        camera.SetTarget(eye, target, g_axisY);
        return camera;
    }

    // One frame of the level seen by the camera, then whatever the test draws over it.
    tPixels Frame(const cCamera& camera, const std::function<void()>& more = nullptr)
    {
        m_r->BeginFrame(0xFF000000);
        m_r->SetCamera(&camera);
        DrawBspFrame(m_tree.get());
        if (more)
            more();
        m_r->Flush();
        tPixels p;
        m_r->d3dd->ReadRenderTarget(p.bytes, &p.width, &p.height);
        m_r->EndFrame(0);
        return p;
    }

    cBspModel* Model(const char* name)
    {
        m_models.emplace_back(m_tree->GetModel(name));
        return m_models.back().get();
    }

    zrtest::TempDir m_dir;
    std::unique_ptr<zrtest::cGLWindow> m_window;
    cRenderDX* m_r = nullptr;
    cFileManager* m_files = nullptr;
    std::unique_ptr<cGameApp> m_app;
    std::unique_ptr<cBspTree> m_tree;
    cBspTree* m_savedWorld = nullptr;
    std::vector<tModelPtr> m_models;
};
} // namespace

TEST_F(WorldFxDraw, AFloorDecalShowsItsAtlasCellTintedByTheLightMap)
{
    // A free spot of the first room's floor, seen from 1 m up at a slant: it is the screen's
    // middle.
    const cVector3 spot(4.0f, 0.0f, 1.0f);
    tRayHit hit{};
    hit.m_surface = -1;
    for (int i = 0; i < m_tree->m_surfaceCount && hit.m_surface < 0; ++i)
    {
        const tBspSurface& surface = m_tree->m_surfaces[i];
        const tAABB& b = surface.m_bounds;
        if (!strcmp(m_tree->m_shaders[surface.m_shader].m_name, "floor") && b.m_min.x < spot.x &&
            b.m_max.x > spot.x && b.m_min.z < spot.z && b.m_max.z > spot.z && b.m_max.y < 0.01f)
            hit.m_surface = i;
    }
    ASSERT_GE(hit.m_surface, 0);
    hit.m_point = spot;
    hit.m_leaf = m_tree->GetLeaf(cVector3(spot.x, 0.01f, spot.z));
    ASSERT_GE(hit.m_leaf, 0);
    const cCamera camera = Camera(cVector3(spot.x, 1.0f, spot.z + 0.6f), hit.m_point);
    const tPixels before = Frame(camera);

    // Styles 3 and 7 are the floor's bullet holes: atlas cells (3, 0) and (3, 1), whose middles
    // are the holes' opaque cores. The texel there is the mean of the four around the middle.
    texmake::tImage atlas;
    for (const texmake::tMadeTexture& t : texmake::DemoTextures())
        if (t.name == "Textures\\fx_decal1.tga")
            atlas = t.image;
    ASSERT_EQ(atlas.width, 128);
    struct tCase
    {
        int style;
        int red, green, blue; // the cell's texel
    };
    auto middle = [&](int style)
    {
        const int cell = atlas.width / 4, x = (style % 4) * cell + cell / 2,
                  y = (style / 4) * cell + cell / 2;
        tCase c{style, 0, 0, 0};
        for (int dy : {-1, 0})
            for (int dx : {-1, 0})
            {
                const uint32_t t = atlas.texels[size_t(y + dy) * size_t(atlas.width) + size_t(x + dx)];
                EXPECT_EQ(t >> 24, 255u) << "the core is opaque";
                c.red += int(t >> 16 & 0xFF) / 4;
                c.green += int(t >> 8 & 0xFF) / 4;
                c.blue += int(t & 0xFF) / 4;
            }
        return c;
    };
    for (const tCase& c : {middle(3), middle(7)})
    {
        g_decalManager->DelAllDecals();
        const cVector3 up(0.0f, 1.0f, 0.0f);
        g_decalManager->AddDecal(hit.m_leaf, hit.m_surface, &hit.m_point, &up, c.style, 0.1f, 0.0f);
        ASSERT_EQ(g_decalManager->Count(), 1) << c.style;
        const tDecal& decal = g_decalManager->GetDecal(g_decalManager->Tail());
        const uint32_t light = decal.m_vertices[0].m_colour;
        int sampled = 0;
        m_tree->GetSurfaceColor(hit.m_surface, hit.m_point, &sampled);
        EXPECT_EQ(light & 0xffffffu, uint32_t(sampled) & 0xffffffu);

        const tPixels after = Frame(camera);
        const int x = kWidth / 2, y = kHeight / 2;
        EXPECT_GT(m_tree->m_drawCounters[BSP_DRAW_DECALS], 0) << std::hex << light;
        // Texel times the light-map colour; the decal is opaque there.
        EXPECT_NEAR(after.Red(x, y), c.red * int((light >> 16) & 0xff) / 255, 4) << c.style;
        EXPECT_NEAR(after.Green(x, y), c.green * int((light >> 8) & 0xff) / 255, 4) << c.style;
        EXPECT_NEAR(after.Blue(x, y), c.blue * int(light & 0xff) / 255, 4) << c.style;
        EXPECT_FALSE(after.Same(before, x, y));
        // Beyond the decal's square nothing changed.
        for (int px : {20, kWidth - 20})
            EXPECT_TRUE(after.Same(before, px, y)) << px;
    }
}

namespace
{
// The groups of pixels that differ plainly between two frames (by more than 24 in the sum of
// the channels: the faintest edge of a mark aside), a pixel joining a group within two pixels of
// one of it (the grains of a mark's rim stay with their mark), groups of 8 pixels or more: each
// group's pixel count and bounding box.
struct tBlob
{
    int pixels = 0;
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
std::vector<tBlob> ChangedBlobs(const tPixels& before, const tPixels& after)
{
    const int w = after.width, h = after.height;
    auto same = [&](int x, int y)
    {
        int d = 0;
        for (int c = 0; c < 3; ++c)
            d += std::abs(int(after.At(x, y)[c]) - int(before.At(x, y)[c]));
        return d <= 24;
    };
    std::vector<int> seen(size_t(w) * size_t(h), 0);
    std::vector<tBlob> blobs;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            if (seen[size_t(y * w + x)] || same(x, y))
                continue;
            tBlob blob;
            std::vector<std::pair<int, int>> stack{{x, y}};
            seen[size_t(y * w + x)] = 1;
            while (!stack.empty())
            {
                const auto [px, py] = stack.back();
                stack.pop_back();
                ++blob.pixels;
                blob.x0 = std::min(blob.x0, px);
                blob.x1 = std::max(blob.x1, px);
                blob.y0 = std::min(blob.y0, py);
                blob.y1 = std::max(blob.y1, py);
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                    {
                        const int nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[size_t(ny * w + nx)] ||
                            same(nx, ny))
                            continue;
                        seen[size_t(ny * w + nx)] = 1;
                        stack.push_back({nx, ny});
                    }
            }
            // A few grains of a rim further off their mark are no mark.
            if (blob.pixels >= 8)
                blobs.push_back(blob);
        }
    return blobs;
}
} // namespace

// Ten shots into the first room's west wall, as the server reports them to the client: the
// client lays a bullet hole for each with the decal shaders the level's effects loaded, and the
// frame shows ten separate marks, each a round hole (the atlas's alpha leaves the corners of
// the decal's square clear), none of them a flat square.
TEST_F(WorldFxDraw, TenShotsIntoAWallLeaveTenMarks)
{
    RegisterEntityClasses(); // the impacts' particle systems
    cQVClient client;
    cQVClient* savedClient = g_client;
    g_client = &client;
    const cVector3 eye(2.5f, 1.25f, 2.56f);
    const cCamera camera = Camera(eye, cVector3(0.0f, 1.25f, 2.56f));
    const tPixels before = Frame(camera);
    int sent = 0;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 5; ++column)
        {
            const cVector3 aim(0.0f, 0.85f + 0.8f * float(row), 1.16f + 0.7f * float(column));
            cVector3 direction = VectorSubtract(aim, eye);
            direction.Normalize();
            tRayHit hit{};
            ASSERT_EQ(m_tree->RayHit(eye, direction, 5.0f, &hit, 0x435), 1) << row << column;
            ASSERT_NEAR(hit.m_point.x, 0.0f, 0.01f) << "the west wall";
            cByteStream stream;
            cGameMsgWriter out(stream);
            WriteBulletSurfaceMsg(out, SvMsg_BulletHit,
                                  {uint16_t(hit.m_surface), hit.m_point, eye, 0});
            gametest::FeedClient(client, std::vector<uint8_t>(stream.GetBuffer(),
                                                              stream.GetBuffer() + stream.GetLength()));
            ASSERT_EQ(client.ReceiveMessage(), 1);
            client.ParseMessage();
            ++sent;
        }
    const tPixels after = Frame(camera);
    g_client = savedClient;
    EXPECT_GE(g_decalManager->Count(), sent) << "each shot lays a hole (in one piece or more)";

    const std::vector<tBlob> blobs = ChangedBlobs(before, after);
    std::string found;
    for (const tBlob& b : blobs)
        found += " (" + std::to_string(b.x0) + "," + std::to_string(b.y0) + " " +
                 std::to_string(b.x1 - b.x0 + 1) + "x" + std::to_string(b.y1 - b.y0 + 1) + ": " +
                 std::to_string(b.pixels) + ")";
    ASSERT_EQ(blobs.size(), size_t(sent)) << "one mark a shot:" << found;
    // A hole's decal is 0.24 to 0.36 across: 15 to 25 pixels at some 2.5 m on 320 pixels.
    for (const tBlob& b : blobs)
    {
        const int w = b.x1 - b.x0 + 1, h = b.y1 - b.y0 + 1;
        EXPECT_GE(w, 5) << b.x0 << ", " << b.y0;
        EXPECT_LE(w, 30) << b.x0 << ", " << b.y0;
        EXPECT_GE(h, 5) << b.x0 << ", " << b.y0;
        EXPECT_LE(h, 30) << b.x0 << ", " << b.y0;
        // Round, not square: a disc fills some 79 % of its box, up to some 86 % when it is only
        // a dozen pixels across (its edge pixels count whole); a square would fill it all.
        EXPECT_LT(b.pixels * 100, w * h * 90) << b.x0 << ", " << b.y0 << ": " << b.pixels
                                              << " of " << w << " x " << h;
        // A dark core: somewhere in it the wall shows much darker than before.
        int darkest = 0;
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = b.x0; x <= b.x1; ++x)
                darkest = std::min(darkest, after.Red(x, y) + after.Green(x, y) + after.Blue(x, y) -
                                                before.Red(x, y) - before.Green(x, y) - before.Blue(x, y));
        EXPECT_LT(darkest, -90) << b.x0 << ", " << b.y0;
    }
}

TEST_F(WorldFxDraw, ModelsFadeByTheirOwnDrawValuesInOneFrame)
{
    // A custom colour, blended by its alpha: the draw value is the alpha.
    ASSERT_EQ(shaderManager->ExecuteBuffer(R"(
function TestFade()
    BeginShader()
    BufferType(SHADER_MESH)
    FogDisable()
    BeginStage()
    ColorGen(SHADER_CUSTOM)
    MaterialDiffuse(1, 1, 1, 1)
    EndStage()
    BeginBlend(SHADER_BLEND)
    SrcBlend(SHADER_SRCALPHA)
    DestBlend(SHADER_INVSRCALPHA)
    EndBlend()
    EndShader()
end
)"),
              1);
    shaderManager->BeginShadersLoad();
    const int fade = shaderManager->LoadShader("TestFade");
    shaderManager->EndShadersLoad();
    ASSERT_GE(fade, 0);

    // Two copies of the door side by side in front of a camera in the first room, one shader;
    // the faces turned away are culled, so one layer of each shows.
    cBspModel* left = Model("~door1");
    cBspModel* right = Model("~door1");
    ASSERT_NE(left, nullptr);
    for (cBspModel* m : {left, right})
        for (int i = 0; i < m->m_meshCount; ++i)
            m->m_meshes[i].m_shader = fade;
    const cVector3 middle = left->m_position;
    left->SetPos(middle.x - 0.4f, middle.y, middle.z);
    right->SetPos(middle.x + 0.4f, middle.y, middle.z);
    left->SetDrawColor(1.0f);
    right->SetDrawColor(0.25f);
    const cCamera camera = Camera(cVector3(middle.x, middle.y, middle.z - 1.5f), middle);
    const tPixels none = Frame(camera);
    const tPixels both = Frame(camera, [&] {
        left->Draw();
        right->Draw();
    });
    // Along the middle row: the opaque door is white; the faded one is a quarter of white over
    // what was there.
    const int y = kHeight / 2;
    int white = 0, faded = 0;
    for (int x = 0; x < kWidth; ++x)
    {
        if (both.Same(none, x, y))
            continue;
        if (both.Red(x, y) == 255 && both.Green(x, y) == 255 && both.Blue(x, y) == 255)
        {
            ++white;
            continue;
        }
        ++faded;
        for (int channel : {0, 1, 2})
            EXPECT_NEAR(int(both.At(x, y)[channel]), int(none.At(x, y)[channel] * 0.75f + 255 * 0.25f), 3)
                << x << " " << channel;
    }
    // Each door is about 0.64 m wide at 1.5 m: some 68 pixels.
    EXPECT_GT(white, 50);
    EXPECT_GT(faded, 50);
}

TEST_F(WorldFxDraw, AModelsDecalMovesWithTheModel)
{
    cBspModel* door = Model("~door1");
    ASSERT_NE(door, nullptr);
    door->Update();
    m_r->SetAmbient(0xFFFFFFFF);
    // A bullet hole in the middle of the door's -z face, model space.
    cVector3 normal(0.0f, 0.0f, -1.0f);
    door->m_decals->AddDecal(cVector3(0.0f, 0.0f, -0.04f), normal, 3);
    ASSERT_EQ(door->m_decals->Count(), 1);
    const cVector3 start = door->m_position;
    const cCamera camera = Camera(cVector3(start.x, start.y, start.z - 1.5f), start);

    // The decal's pixels: where the door drawn with its decal differs from the bare door.
    auto decalColumns = [&](float dx, int& first, int& last)
    {
        door->SetPos(start.x + dx, start.y, start.z);
        const tPixels with = Frame(camera, [&] { door->Draw(); });
        const int saved = door->m_decals->m_count;
        door->m_decals->m_count = 0;
        door->m_decals->m_empty = 1;
        const tPixels without = Frame(camera, [&] { door->Draw(); });
        door->m_decals->m_count = saved;
        door->m_decals->m_empty = 0;
        first = last = -1;
        for (int x = 0; x < kWidth; ++x)
            if (!with.Same(without, x, kHeight / 2))
            {
                if (first < 0)
                    first = x;
                last = x;
            }
    };
    int a0 = -1, a1 = -1, b0 = -1, b1 = -1;
    decalColumns(0.0f, a0, a1);
    ASSERT_GE(a0, 0) << "the decal shows";
    EXPECT_NEAR((a0 + a1) * 0.5f, kWidth / 2, 3.0f);
    // 0.3 m to the right at 1.5 m: 0.2 of the half width, 32 pixels to the left on screen (the
    // camera looks along +z, so +x is to the screen's right... or left, by the handedness).
    decalColumns(0.3f, b0, b1);
    ASSERT_GE(b0, 0);
    EXPECT_NEAR(std::abs((b0 + b1) * 0.5f - (a0 + a1) * 0.5f), 0.3f / 1.5f * kWidth / 2, 3.0f);
    EXPECT_NEAR(b1 - b0, a1 - a0, 2);
}

TEST_F(WorldFxDraw, AModelsDecalTurnsWithTheModel)
{
    cBspModel* door = Model("~door1");
    ASSERT_NE(door, nullptr);
    door->Update();
    m_r->SetAmbient(0xFFFFFFFF);
    // A bullet hole on the door's -z face, 0.16 m off its middle along the model's x.
    cVector3 normal(0.0f, 0.0f, -1.0f);
    door->m_decals->AddDecal(cVector3(0.16f, 0.0f, -0.04f), normal, 3);
    ASSERT_EQ(door->m_decals->Count(), 1);
    const cVector3 centre = door->m_position;
    const cCamera camera = Camera(cVector3(centre.x, centre.y, centre.z - 1.5f), centre);

    // The door turned about the view axis (its -z face still towards the camera): the middle of
    // the decal's pixels, where the door drawn with its decal differs from the bare door,
    // relative to the screen's middle; the number of those pixels.
    auto decalCentre = [&](float turn, float& dx, float& dy)
    {
        cMatrix3 r;
        r.SetRotationDegrees(turn, 0.0f, 0.0f);
        door->SetRot(r);
        door->Update();
        const tPixels with = Frame(camera, [&] { door->Draw(); });
        const int saved = door->m_decals->m_count;
        door->m_decals->m_count = 0;
        door->m_decals->m_empty = 1;
        const tPixels without = Frame(camera, [&] { door->Draw(); });
        door->m_decals->m_count = saved;
        door->m_decals->m_empty = 0;
        double sx = 0.0, sy = 0.0;
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (!with.Same(without, x, y))
                {
                    sx += x;
                    sy += y;
                    ++n;
                }
        dx = n ? float(sx / n) - kWidth / 2 : 1e9f;
        dy = n ? float(sy / n) - kHeight / 2 : 1e9f;
        return n;
    };
    // 0.16 m at 1.5 m with a 90-degree view across 320 pixels: some 17 pixels off the middle.
    const float offset = 0.16f / 1.5f * kWidth / 2;
    float x0 = 0, y0 = 0, x90 = 0, y90 = 0, x180 = 0, y180 = 0;
    ASSERT_GT(decalCentre(0.0f, x0, y0), 20);
    EXPECT_NEAR(std::abs(x0), offset, 2.0f);
    EXPECT_NEAR(y0, 0.0f, 2.0f);
    // A quarter turn takes it above or below the middle; a half turn to the other side.
    ASSERT_GT(decalCentre(90.0f, x90, y90), 20);
    EXPECT_NEAR(x90, 0.0f, 2.0f);
    EXPECT_NEAR(std::abs(y90), offset, 2.0f);
    ASSERT_GT(decalCentre(180.0f, x180, y180), 20);
    EXPECT_NEAR(x180, -x0, 2.0f);
    EXPECT_NEAR(y180, 0.0f, 2.0f);
}

TEST_F(WorldFxDraw, TheSkyRoomsRainShowsWhenItIsOn)
{
    ASSERT_NE(m_tree->m_rain, nullptr);
    // Room 9 (the sky room) from its corner, looking across.
    const cCamera camera = Camera(cVector3(69.5f, 1.2f, 0.5f), cVector3(73.0f, 0.8f, 4.0f));
    // Streaks 5 cm wide, a few pixels at this distance.
    cBspRain& rain = *m_tree->m_rain;
    rain.m_width = 0.05f;
    ASSERT_GE(rain.m_rainShader, 0);
    g_drawRain = 0;
    const tPixels dry = Frame(camera);
    g_drawRain = 1;
    const tPixels wet = Frame(camera);
    int drawn = 0;
    for (int i = 0; i < rain.StreakCount(); ++i)
        drawn += rain.Streak(i).m_frame == (int32_t)m_tree->m_frameCounter;
    int listed = 0;
    for (int i = 0; i < m_tree->m_visibleLeafCount; ++i)
        listed += rain.LeafList(m_tree->m_visibleLeaves[i]).m_count;
    EXPECT_GT(drawn, 100) << m_tree->m_visibleLeafCount << " leaves, " << listed << " listed, mode "
                          << m_tree->m_drawMode << ", hook " << (g_bspDrawRain != nullptr) << ", started "
                          << rain.m_spawnStarted << ", leaf " << m_tree->GetLeaf(camera.m_vPos);
    int changed = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            changed += !wet.Same(dry, x, y);
    EXPECT_GT(changed, 200);
    EXPECT_GT(m_tree->m_rain->StreakCount(), 0);
}
