// The HUD over a cleared frame on llvmpipe at two sizes: the cross-hair pieces, the frame
// pieces and the status icon show their own flat colours where the layout puts them. And the
// HUD's texture files of the build are the texture maker's bytes.
#include "HudTestSupport.h"
#include "RenderStackTeardown.h"
#include "TexMaker.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "game/client/QVClient.h"
#include "objects/GameData.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "sound/QVSoundInterface.h"
#include "support/GLWindow.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace hudtest;

namespace
{
class HudPixels : public testing::TestWithParam<std::pair<int, int>>
{
protected:
    void SetUp() override
    {
        const auto [w, h] = GetParam();
        ASSERT_NO_FATAL_FAILURE(OpenRenderStack(m_dir.Path(), w, h, 0, m_files, m_r, m_window));
        ASSERT_EQ(shaderManager->ExecuteScript("Shaders\\ui.script"), 1);
        ASSERT_EQ(shaderManager->ExecuteScript("Shaders\\hud.script"), 1);
        g_gameData = new cGameData();
        FillTestGameData(*g_gameData);
        m_savedSound = g_soundInterface;
        g_soundInterface = nullptr;
    }
    void TearDown() override
    {
        g_soundInterface = m_savedSound;
        delete g_gameData;
        g_gameData = nullptr;
        CloseRenderStack(m_files, m_r, m_window);
    }

    // One frame of the HUD over black; the pixels, blue-green-red-alpha.
    std::vector<uint8_t> Frame(cHud& hud)
    {
        m_r->BeginFrame(0xFF000000);
        hud.DrawHud();
        m_r->Flush();
        std::vector<uint8_t> pixels;
        int w = 0, h = 0;
        m_r->d3dd->ReadRenderTarget(pixels, &w, &h);
        m_r->EndFrame(0);
        EXPECT_EQ(w, GetParam().first);
        EXPECT_EQ(h, GetParam().second);
        return pixels;
    }

    // The pixel at (x, y) is the colour within a small tolerance.
    void ExpectColour(const std::vector<uint8_t>& pixels, double x, double y, uint32_t argb,
                      const std::string& what)
    {
        const int w = GetParam().first;
        const uint8_t* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
        const int r = int(argb >> 16 & 0xFF), g = int(argb >> 8 & 0xFF), b = int(argb & 0xFF);
        EXPECT_LE(std::abs(p[2] - r), 6) << what << " at " << x << ", " << y;
        EXPECT_LE(std::abs(p[1] - g), 6) << what << " at " << x << ", " << y;
        EXPECT_LE(std::abs(p[0] - b), 6) << what << " at " << x << ", " << y;
    }

    zrtest::TempDir m_dir;
    std::unique_ptr<zrtest::cGLWindow> m_window;
    cRenderDX* m_r = nullptr;
    cFileManager* m_files = nullptr;
    cQVSoundInterface* m_savedSound = nullptr;
};

// A colour modulated by a vertex colour, channel by channel.
uint32_t Modulate(uint32_t texel, uint32_t vertex)
{
    uint32_t out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((texel >> shift & 0xFF) * (vertex >> shift & 0xFF) / 255) << shift;
    return out;
}
} // namespace

TEST_P(HudPixels, PiecesShowTheirColoursWhereTheLayoutPutsThem)
{
    const auto [W, H] = GetParam();
    std::unique_ptr<cHud> hud = MakeHud();
    ASSERT_NE(hud->m_nCrossHairShader, -1);
    const double sx = float(W) * 0.0015625f, sy = float(H) * 0.0020833334f;

    // No weapon (the application's setters every frame): style 3, four corner pieces of 12 x 12
    // around the centre, 8 apart.
    hud->SetWeapon(255);
    const std::vector<uint8_t> pixels = Frame(*hud);
    const double left = (W - 32 * sx) / 2, top = (H - 32 * sy) / 2;
    const double corners[4][2] = {
        {left, top}, {left + 20 * sx, top}, {left + 20 * sx, top + 20 * sy}, {left, top + 20 * sy}};
    // Each corner's outer edges: sample one virtual unit inside the outer corner.
    for (int piece = 0; piece < 4; ++piece)
    {
        const bool onLeft = piece == 0 || piece == 3, onTop = piece == 0 || piece == 1;
        const double x = onLeft ? corners[piece][0] + 1.0 * sx : corners[piece][0] + 11.0 * sx;
        const double y = onTop ? corners[piece][1] + 1.0 * sy : corners[piece][1] + 11.0 * sy;
        ExpectColour(pixels, x, y, Modulate(texmake::CrossHairPieceColour(3, piece), 0xFF88FF66),
                     "cross-hair piece " + std::to_string(piece));
    }
    // The middle of the cross-hair stays black.
    ExpectColour(pixels, W / 2.0, H / 2.0, 0xFF000000, "centre");

    // The panel: 113 x 60 units in the lower right corner, framed by its nine pieces (corners
    // of 21 x 21 units for their 32 texels). Along each side, two texels in, the rim; at each
    // corner the outermost pixel is clear (the corner is rounded); the middle is the see-through
    // fill over the black frame. Samples stay where nothing else draws over the panel.
    const double pw = sx * 113, ph = sy * 60, px = W - pw - 1, py = H - ph - 1;
    const double texel = 21.0 / 32.0;
    const uint32_t rim = texmake::HudPanelRimColour();
    const double in = 2.0 * texel;
    const double sides[4][2] = {{56, in}, {40, 60 - in}, {in, 30}, {113 - in, 30}};
    for (const auto& at : sides)
        ExpectColour(pixels, px + at[0] * sx, py + at[1] * sy, rim,
                     "rim at " + std::to_string(at[0]) + ", " + std::to_string(at[1]));
    // Each corner along its diagonal, from the outer corner in, a pixel at a time: clear first,
    // then the rim, then the fill.
    const uint32_t fill = texmake::HudPanelFillColour();
    const uint32_t fillOverBlack = Modulate(fill | 0xFF000000u, 0xFF000000u | (fill >> 24) * 0x010101u);
    auto looks = [&](int x, int y, uint32_t argb)
    {
        const uint8_t* p = &pixels[(size_t(y) * size_t(W) + size_t(x)) * 4];
        return std::abs(p[2] - int(argb >> 16 & 0xFF)) <= 6 && std::abs(p[1] - int(argb >> 8 & 0xFF)) <= 6 &&
               std::abs(p[0] - int(argb & 0xFF)) <= 6;
    };
    for (int corner = 0; corner < 4; ++corner)
    {
        const bool right = corner == 1 || corner == 2, bottom = corner >= 2;
        const int x0 = int(right ? px + pw - 1 : px), y0 = int(bottom ? py + ph - 1 : py);
        const int dx = right ? -1 : 1, dy = bottom ? -1 : 1;
        const int steps = int(12.0 * texel * sx);
        int rimAt = -1;
        for (int k = 0; k <= steps && rimAt < 0; ++k)
            if (looks(x0 + k * dx, y0 + k * dy, rim))
                rimAt = k;
        EXPECT_TRUE(looks(x0, y0, 0xFF000000)) << "the outer corner is clear: corner " << corner;
        EXPECT_GT(rimAt, 0) << "the rim crosses the diagonal: corner " << corner;
        EXPECT_TRUE(looks(x0 + steps * dx, y0 + steps * dy, fillOverBlack)) << "fill inside corner " << corner;
    }
    ExpectColour(pixels, px + 30 * sx, py + 30 * sy, fillOverBlack, "the panel's fill over black");

    // The status icon's torso, green at full health; red at 10.
    const double ix = px + 80 * sx, iy = py + 8 * sy;
    ExpectColour(pixels, ix + 8 * sx, iy + 15 * sy, 0xFF00FF00, "status icon at 100");
    hud->SetHealth(10.0f);
    hud->SetWeapon(2); // style 2 from here on: different colours at other places
    const std::vector<uint8_t> hurt = Frame(*hud);
    ExpectColour(hurt, ix + 8 * sx, iy + 15 * sy, 0xFFFF3300, "status icon at 10");
    const double left2 = (W - 38 * sx) / 2, top2 = (H - 38 * sy) / 2;
    ExpectColour(hurt, left2 + 2 * sx, top2 + 2 * sy,
                 Modulate(texmake::CrossHairPieceColour(2, 0), 0xFF88FF66), "style 2 upper-left");

    // Hidden: black where the pieces were.
    hud->ShowHud(0);
    const std::vector<uint8_t> hidden = Frame(*hud);
    ExpectColour(hidden, px + 30 * sx, py + 30 * sy, 0xFF000000, "hidden panel");
    ExpectColour(hidden, left2 + 2 * sx, top2 + 2 * sy, 0xFF000000, "hidden cross-hair");
}

TEST_P(HudPixels, CaptureTheFlagIconsFaceTheirWays)
{
    const auto [W, H] = GetParam();
    cQVClient client;
    gametest::JoinGameType(client, 4);
    ASSERT_EQ(client.GetGameType(), 4);
    client.SetGameScores(1, 1, 1); // team 1's flag carried
    g_client = &client;
    std::unique_ptr<cHud> hud = MakeHud();
    const std::vector<uint8_t> pixels = Frame(*hud);
    g_client = nullptr;
    const double sx = float(W) * 0.0015625f, sy = float(H) * 0.0020833334f;
    // The icons are flags on a pole: the pole at texels 4 to 7, the cloth at 7 to 28 and rows 3
    // to 16. Samples keep clear of the scores written over the middle of each icon.
    ExpectColour(pixels, 5.5 * sx, 20 * sy, 0xFFC8C8C8, "team 0 pole on the left");
    ExpectColour(pixels, 25.5 * sx, 9.5 * sy, 0xFF3CAA1E, "team 0 cloth");
    // Team 1's carrier: white tinted 0xFF3DA614, mirrored, two units to the left; its pole is
    // on the right, and where an unmirrored pole would stand there is cloth.
    const double x1 = 30 * sx, w = 32 * sx;
    ExpectColour(pixels, x1 + w * (1.0 - 5.5 / 32), 20 * sy, Modulate(0xFFC8C8C8, 0xFF3DA614),
                 "team 1 pole on the right");
    ExpectColour(pixels, x1 + w * (1.0 - 25.5 / 32), 9.5 * sy, 0xFF3DA614, "team 1 cloth");
    ExpectColour(pixels, x1 + 5.5 * sx, 20 * sy, 0xFF000000, "no pole on team 1's left");
}

INSTANTIATE_TEST_SUITE_P(Sizes, HudPixels,
                         testing::Values(std::pair{640, 480}, std::pair{1024, 768}));

TEST(HudTextures, TheBuiltFilesAreTheMakersBytes)
{
    const std::vector<texmake::tMadeTexture> made = texmake::HudTextures();
    ASSERT_EQ(made.size(), 21u);
    for (const texmake::tMadeTexture& t : made)
    {
        std::string relative = t.name;
        for (char& c : relative)
            if (c == '\\')
                c = '/';
        const std::string bytes = zrtest::ReadFileText(std::string(ZR_DEMO_DATA) + "/" + relative);
        const std::vector<uint8_t> encoded = texmake::EncodeTga(t.image, t.layout);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), encoded) << relative;
    }
}
