// The menu host base on the real skin, fonts and sounds of the build's data: the colour table,
// the image sets with their shaders and sizes, the sounds it loads and releases, the fonts, and
// the pointer on the recording renderer and on llvmpipe at two screen sizes.
#include "MenuTestSupport.h"
#include "TexMaker.h"
#include "foundation/common/List.h"
#include "foundation/debug/Memory.h"
#include "render/Font.h"
#include "render/Render.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/dx/RenderDX.h"
#include "sound/QVSoundInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace menutest;

namespace
{
class BaseMenu : public MenuFixture
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartGround()); }
    cBaseMenu* Make()
    {
        Host(new cBaseMenu(nullptr));
        return m_menu;
    }

public:
    uitest::tDrawn DrawnForTest() { return Drawn(); }
};

// Projects a view-space point with the renderer's camera into screen pixels.
void Project(float x, float y, float z, float w, float h, float* px, float* py)
{
    const cCamera& c = render->m_camera;
    *px = (x * c.m_mProj.m[0][0] / z + 1.0f) * w * 0.5f;
    *py = (1.0f - y * c.m_mProj.m[1][1] / z) * h * 0.5f;
}
} // namespace

TEST_F(BaseMenu, SkinColoursFollowTheTable)
{
    cBaseMenu* m = Make();
    EXPECT_EQ(m->GetSkinCount(), 29);
    for (int s = 0; s < 29; ++s)
        EXPECT_EQ(m->GetColor(0, s), 0u) << "skin " << s;
    struct
    {
        int skin, number;
        uint32_t want;
    } const cases[] = {
        {-1, 5, 0xFFFFFFFF}, {0, 1, 0xFFFFFFFF},  {0, 6, 0xFFFFFFFF},  {1, 1, 0xFFA1811E},
        {1, 2, 0xFFE2A313},  {14, 2, 0xFF144070}, {15, 3, 0xFFDF0000}, {28, 3, 0xFF928D4D},
        {7, 4, 0xFFFAFAFA},  {20, 5, 0xFFFFF799}, {12, 6, 0xFF808080}, {29, 1, 0},
        {3, 7, 0},           {3, -1, 0},          {-2, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m->GetColor(c.number, c.skin), c.want) << c.skin << "/" << c.number;

    m->SetCurrentSkin(3);
    EXPECT_EQ(m->GetCurrentSkinNo(), 3);
    EXPECT_EQ(m->GetColor(1, -1), 0xFF007AC1u);
    m->SetCurrentSkin(29); // only 29 skins: the current one stays
    EXPECT_EQ(m->GetCurrentSkinNo(), 3);
    m->SetCurrentSkin(-1);
    EXPECT_EQ(m->GetCurrentSkinNo(), 3);
}

TEST_F(BaseMenu, ImageSetsHoldTheSkinShadersAndSizes)
{
    cBaseMenu* m = Make();
    struct
    {
        int set, state, cell;
        const char* shader; // null: no shader
        int tile;
        float width, height;
    } const cases[] = {
        {1, 0, 0, "slidebarleft", 32, 31, 14},
        {1, 2, 0, "slidebarleft", 32, 31, 14},
        {3, 0, 0, "slidebarcursor", 32, 28, 21},
        {4, 0, 0, "hpipe", 8, 8, 8},
        {7, 0, 0, "scrollbarcursor", 32, 21, 28},
        {11, 0, 0, "checkboxclear", 32, 24, 24},
        {11, 2, 0, "checkboxchecked", 32, 24, 24},
        {12, 1, 8, "radioselect_8", 32, 18, 18},
        {13, 0, 0, "buttoninactive_0", 32, 21, 21},
        {13, 3, 7, "buttoninactive_7", 32, 21, 21},
        {13, 1, 2, "buttonactive_2", 32, 21, 21},
        {14, 2, 1, "smallbuttonactive_1", 32, 32, 32},
        {15, 3, 4, "input_4", 16, 16, 16},
        {15, 2, 5, "inputsel_5", 16, 16, 16},
        {16, 0, 4, "tabinactive_4", 16, 16, 16},
        {16, 2, 0, "tab_0", 16, 16, 16},
        {18, 0, 4, "windowlight_4", 32, 32, 32},
        {19, 0, 8, "windowdark_8", 32, 32, 32},
        {20, 0, 0, "cursor", 32, 32, 32},
        {21, 0, 0, "MenuLaserRay", -1, 0, 0},
        {23, 0, 0, "combosquare", 16, 16, 16},
        {24, 0, 3, "bubble_3", 8, 8, 8},
        {25, 0, 0, nullptr, 256, 256, 256},
        {28, 0, 1, "logo_b", 16, 16, 16},
        {28, 0, 2, "logo_c", 16, 16, 16},
        {31, 0, 0, "speakerhole", 4, 4, 4},
        {33, 0, 0, "vardel", 256, 256, 114},
        {37, 0, 0, "bkgr4", 256, 256, 256},
        {38, 0, 6, "display_6", 32, 21, 21},
        {38, 3, 2, nullptr, 32, 21, 21},
        {39, 0, 1, "input_1", 16, 16, 13},
        {39, 1, 4, "inputsel_4", 16, 16, 16},
        {40, 1, 0, "readybuttonactive_0", 32, 21, 21},
    };
    for (const auto& c : cases)
    {
        const tImageCell& cell = m->GetTex(c.set)->cell[c.state][c.cell];
        SCOPED_TRACE(testing::Message()
                     << "set " << c.set << " state " << c.state << " cell " << c.cell);
        const int want = c.shader ? m_shaders->GetShaderIndex(c.shader) : -1;
        if (c.shader)
        {
            EXPECT_GE(want, 0) << c.shader << " is not loaded";
        }
        EXPECT_EQ(cell.shader, want);
        EXPECT_EQ(cell.texSize, c.tile);
        EXPECT_EQ(cell.width, c.width);
        EXPECT_EQ(cell.height, c.height);
    }
    // Cells and states the table leaves out stay empty.
    const struct
    {
        int set, state, cell;
    } empty[] = {{1, 1, 0},  {1, 0, 1},  {12, 0, 4}, {13, 0, 3}, {14, 0, 6}, {16, 1, 0},
                 {16, 3, 0}, {20, 1, 0}, {28, 0, 3}, {9, 0, 0},  {17, 0, 0}, {22, 0, 0}};
    for (const auto& e : empty)
    {
        const tImageCell& cell = m->GetTex(e.set)->cell[e.state][e.cell];
        EXPECT_EQ(cell.shader, -1) << e.set << "/" << e.state << "/" << e.cell;
        EXPECT_EQ(cell.texSize, -1) << e.set << "/" << e.state << "/" << e.cell;
    }
    // Unknown numbers answer the empty set 0.
    for (int n : {41, -1, 1000})
        EXPECT_EQ(m->GetTex(n), m->GetTex(0)) << n;
    for (int state = 0; state < 4; ++state)
        for (int cell = 0; cell < 9; ++cell)
            EXPECT_EQ(m->GetTex(0)->cell[state][cell].shader, -1);
    // The dimming layer.
    EXPECT_EQ(m->m_darkTex.cell[0][0].shader, m_shaders->GetShaderIndex("menudark"));
    EXPECT_EQ(m->m_darkTex.cell[0][0].texSize, 4);
}

TEST_F(BaseMenu, ASecondHostTakesNoNewShaderReferences)
{
    Make();
    const int slot = m_shaders->GetShaderIndex("windowlight_4");
    ASSERT_GE(slot, 0);
    const int shaders = m_shaders->GetShadersCount();
    const int references = m_shaders->GetShader(slot)->m_nRefCount;
    delete m_menu;
    m_menu = nullptr;
    // The shaders stay loaded after the host has gone, and the next host finds the same slots.
    EXPECT_EQ(m_shaders->GetShaderIndex("windowlight_4"), slot);
    Make();
    EXPECT_EQ(m_menu->GetTex(18)->cell[0][4].shader, slot);
    EXPECT_EQ(m_shaders->GetShadersCount(), shaders);
    EXPECT_EQ(m_shaders->GetShader(slot)->m_nRefCount, references);
}

TEST_F(BaseMenu, TheThirteenSoundsAreLoadedAndReleased)
{
    cBaseMenu* m = Make();
    const std::vector<std::string> calls = SoundCalls();
    std::vector<std::string> loaded;
    for (const std::string& c : calls)
        if (c.rfind("NewSound(", 0) == 0)
            loaded.push_back(c.substr(9, c.find(',') - 9));
    const char* const want[13] = {
        "select_button",    "push_button",   "pick_item", "drop_item", "select_character",
        "assign_character", "select_window", "fail",      "fx",        "weapon",
        "slider",           "combo",         "checkin"};
    ASSERT_EQ(loaded.size(), 13u);
    for (int i = 0; i < 13; ++i)
    {
        EXPECT_NE(loaded[size_t(i)].find(std::string("Menu") + "/" + want[i] + ".wav") ==
                          std::string::npos &&
                      loaded[size_t(i)].find(std::string("Menu\\") + want[i] + ".wav") ==
                          std::string::npos,
                  true)
            << loaded[size_t(i)];
        EXPECT_GE(m->GetSound(i), 0) << i;
    }
    // Locked: the game's release of every sound (a level load) keeps them.
    g_soundInterface->ReleaseAllSounds();
    int slots[13];
    for (int i = 0; i < 13; ++i)
    {
        slots[i] = m->GetSound(i);
        int loaded = 0;
        EXPECT_EQ(g_soundInterface->Geti(slots[i], 18, &loaded), 1) << i;
        EXPECT_EQ(loaded, 1) << i;
    }
    SoundCalls();
    EXPECT_EQ(m->GetSound(13), -1);
    EXPECT_EQ(m->GetSound(-1), -1);
    EXPECT_EQ(m->m_dropSound, m->GetSound(7));

    delete m_menu;
    m_menu = nullptr;
    int released = 0;
    for (const std::string& c : SoundCalls())
        released += c.rfind("ReleaseSound(", 0) == 0;
    EXPECT_EQ(released, 13);
    // The host leaves no slot behind.
    for (int i = 0; i < 13; ++i)
    {
        int loaded = 0;
        EXPECT_EQ(g_soundInterface->Geti(slots[i], 18, &loaded), 0) << i;
    }
}

TEST_F(BaseMenu, FontsAndFontSets)
{
    cBaseMenu* m = Make();
    EXPECT_EQ(m->GetCurrentFontNo(), -1);
    // A font appended by someone else (a chat line) is gone afterwards.
    g_uiFonts->Add(new cFont());
    m->SetCurrentFonts();
    EXPECT_EQ(m->GetCurrentFontNo(), 0);
    ASSERT_EQ(g_uiFonts->Count(), 2);
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_NE(m->GetFont(i), nullptr);
        EXPECT_GT(m->GetFont(i)->m_fCellHeight, 0.0f) << i;
    }
    m->SetCurrentFonts();
    EXPECT_EQ(g_uiFonts->Count(), 2);

    ASSERT_EQ(m->GetFontSetCount(), 2);
    EXPECT_STREQ(m->GetFontSetName(0, 0), "stencilfont10_16");
    EXPECT_STREQ(m->GetFontSetName(0, 1), "stencilfont21_32");
    EXPECT_STREQ(m->GetFontSetName(1, 0), "verdanafont10_16");
    EXPECT_STREQ(m->GetFontSetName(1, 1), "verdanafont21_32");
    for (int i = 0; i < 3; ++i)
        m->AddFontSet("large", "small");
    EXPECT_EQ(m->GetFontSetCount(), 5);
    m->AddFontSet("sixth", "sixth");
    EXPECT_EQ(m->GetFontSetCount(), 5);
    EXPECT_STREQ(m->GetFontSetName(4, 1), "large");
    EXPECT_EQ(m->GetFontSetName(5, 1), nullptr);
}

namespace
{
// The pointer on the recording renderer at a screen size: the ray's near end sits on the
// mouse and its far end beyond the lower right corner; the cursor is 16 frame units square
// around the mouse in the skin's colour 2.
void CheckPointer(MenuFixture* t, cBaseMenu* m, zrtest::cRenderRecorder* recorder, int w, int h,
                  int mx, int my)
{
    const int ray = m->GetTex(21)->cell[0][0].shader;
    const int cursor = m->GetTex(20)->cell[0][0].shader;
    recorder->TakeBatches();
    m->DrawMenu();
    bool sawRay = false, sawCursor = false;
    for (const zrtest::tRecordedBatch& b : recorder->TakeBatches())
    {
        const std::vector<tRenderVertex> v = b.RenderVertices();
        if (b.m_shader == ray)
        {
            sawRay = true;
            ASSERT_EQ(v.size(), 4u);
            EXPECT_EQ(b.m_indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
            float px, py;
            Project((v[0].x + v[1].x) * 0.5f, v[0].y, v[0].z, float(w), float(h), &px, &py);
            EXPECT_NEAR(px, float(mx), 0.01f);
            EXPECT_NEAR(py, float(my), 0.01f);
            Project((v[2].x + v[3].x) * 0.5f, v[2].y, v[2].z, float(w), float(h), &px, &py);
            EXPECT_NEAR(px, 1.5f * float(w), 0.05f);
            EXPECT_NEAR(py, 4.0f * float(h), 0.05f);
            EXPECT_NEAR(v[2].z, render->m_camera.m_fZNear, 1e-6f);
            EXPECT_NEAR(v[0].z, render->m_camera.m_fZNear + 0.05f, 1e-6f);
            // Its width at the mouse end: 20.7 frame units, a little less from the depth step.
            const float z = render->m_camera.m_fZNear;
            float x0, x1, dummy;
            Project(v[0].x, v[0].y, v[0].z, float(w), float(h), &x0, &dummy);
            Project(v[1].x, v[1].y, v[1].z, float(w), float(h), &x1, &dummy);
            EXPECT_NEAR(x1 - x0, 2.0f * 20.7f * g_uiScaleX * z / (z + 0.05f), 0.01f);
            EXPECT_EQ(v[0].color, 0xFF111111u);
            EXPECT_EQ(v[2].color, 0xFF444444u);
            EXPECT_EQ(v[3].u, 0.0f);
            EXPECT_EQ(v[3].v, 1.0f);
        }
        if (b.m_shader == cursor)
            sawCursor = true;
    }
    EXPECT_TRUE(sawRay);
    EXPECT_TRUE(sawCursor);
    // The cursor as the toolkit's tests read sprites.
    m->DrawMenu();
    bool found = false;
    for (const uitest::tQuad& q : static_cast<BaseMenu*>(t)->DrawnForTest().quads)
        if (q.shader == cursor)
        {
            found = true;
            EXPECT_NEAR(q.x0, float(mx) - 8.0f * g_uiScaleX, 0.01f);
            EXPECT_NEAR(q.x1, float(mx) + 8.0f * g_uiScaleX, 0.01f);
            EXPECT_NEAR(q.y0, float(my) - 8.0f * g_uiScaleY, 0.01f);
            EXPECT_NEAR(q.y1, float(my) + 8.0f * g_uiScaleY, 0.01f);
            EXPECT_EQ(q.colour, m->GetColor(2, -1));
        }
    EXPECT_TRUE(found);
}
} // namespace

TEST_F(BaseMenu, ThePointerFollowsTheMouseAt640x480)
{
    cBaseMenu* m = Make();
    PointerTo(200, 150);
    MenuPump();
    ASSERT_EQ(g_uiPointerX, 200);
    CheckPointer(this, m, m_recorder.get(), 640, 480, 200, 150);
    m->SetCurrentSkin(3);
    CheckPointer(this, m, m_recorder.get(), 640, 480, 200, 150);
}

TEST_F(BaseMenu, WithoutThePointerFlagOnlyTheDialogsDraw)
{
    cBaseMenu* m = Make();
    PointerTo(300, 200);
    MenuPump();
    cDialog* d = new cDialog(m);
    d->SetWnd(100, 100, 200, 100, 5);
    d->SetImage(7, m->GetTex(18), 1);
    m->ExecuteDlg(d);
    MenuFrame();
    m_recorder->TakeBatches();
    g_drawMenuPointer = 0;
    m->DrawMenu();
    const uitest::tDrawn drawn = Drawn();
    EXPECT_FALSE(drawn.quads.empty());
    for (const uitest::tQuad& q : drawn.quads)
    {
        EXPECT_NE(q.shader, m->GetTex(20)->cell[0][0].shader);
        EXPECT_NE(q.shader, m->GetTex(21)->cell[0][0].shader);
    }
    g_drawMenuPointer = 1;
    m->DrawMenu();
    int pointerParts = 0;
    for (const uitest::tQuad& q : Drawn().quads)
        pointerParts += q.shader == m->GetTex(20)->cell[0][0].shader ||
                        q.shader == m->GetTex(21)->cell[0][0].shader;
    EXPECT_EQ(pointerParts, 2);
}

namespace
{
class BaseMenuLarge : public BaseMenu
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartGround(1024, 768)); }
};
} // namespace

TEST_F(BaseMenuLarge, ThePointerFollowsTheMouseAt1024x768)
{
    cBaseMenu* m = Make();
    EXPECT_FLOAT_EQ(g_uiScaleX, 1.6f);
    EXPECT_FLOAT_EQ(g_uiScaleY, 1.6f);
    PointerTo(900, 700);
    MenuPump();
    CheckPointer(this, m, m_recorder.get(), 1024, 768, 900, 700);
}

// The pointer as llvmpipe draws it: the cursor's own colour around the mouse, tinted by the
// skin, and the ray's dark band between the mouse and the lower right corner.
class BaseMenuPixels : public MenuFixture, public testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        const int s = GetParam();
        ASSERT_NO_FATAL_FAILURE(StartGround(s == 0 ? 640 : 1024, s == 0 ? 480 : 768, true));
    }
};

TEST_P(BaseMenuPixels, CursorAndRayLandOnTheScreen)
{
    Host(new cBaseMenu(nullptr));
    const int mx = m_width / 3, my = m_height / 3;
    PointerTo(mx, my);
    MenuPump();
    m_menu->SetCurrentSkin(0); // colour 2 white: the cursor shows its own texture
    m_dx->BeginFrame(0xFF000000);
    m_menu->DrawMenu();
    m_dx->Flush();
    std::vector<uint8_t> p = ReadPixels();
    m_dx->EndFrame(0);
    const uint32_t cursor = texmake::MenuSkinTint(texmake::MenuSkinIndex("cursor"));
    EXPECT_TRUE(uitest::Near(Pixel(p, mx, my), cursor, 3)) << std::hex << Pixel(p, mx, my);
    EXPECT_TRUE(
        uitest::Near(Pixel(p, mx - int(6 * g_uiScaleX), my + int(6 * g_uiScaleY)), cursor, 3));
    // Just outside the cursor's square nothing but the ray can be.
    EXPECT_EQ(Pixel(p, mx - int(10 * g_uiScaleX), my - int(10 * g_uiScaleY)) & 0xFFFFFF, 0u);
    // The ray between the cursor and the lower right corner: its colour is the ray texture's
    // tint darkened by the vertex grey (0x11 near the mouse to 0x44 far away).
    const uint32_t rayTint = texmake::MenuSkinTint(texmake::MenuSkinIndex("MenuLaserRay"));
    const float t = 0.1f; // a tenth of the way toward the far end, on screen
    const int rx = int(float(mx) + t * (1.5f * float(m_width) - float(mx)));
    const int ry = int(float(my) + t * (4.0f * float(m_height) - float(my)));
    const uint32_t on = Pixel(p, rx, ry);
    EXPECT_NE(on & 0xFFFFFF, 0u) << "no ray at " << rx << "," << ry;
    for (int shift = 0; shift < 24; shift += 8)
        EXPECT_LE((on >> shift) & 0xFF, ((rayTint >> shift) & 0xFF) * 0x44 / 0xFF + 2)
            << std::hex << on;
    // Far to the side of the ray's line: nothing.
    EXPECT_EQ(Pixel(p, m_width - 5, 5) & 0xFFFFFF, 0u);
    m_dx->BeginFrame(0xFF000000);
    g_drawMenuPointer = 0;
    m_menu->DrawMenu();
    m_dx->Flush();
    p = ReadPixels();
    m_dx->EndFrame(0);
    EXPECT_EQ(Pixel(p, mx, my) & 0xFFFFFF, 0u);
    EXPECT_EQ(Pixel(p, rx, ry) & 0xFFFFFF, 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BaseMenuPixels, testing::Values(0, 1));

// The pixel tests tell the skin's pieces apart by their tints within a few steps, so no two
// pieces may share one (but the background's quarters, which must meet without a seam).
TEST(MenuSkin, EveryPieceHasATintOfItsOwn)
{
    std::vector<std::pair<int, uint32_t>> tints;
    for (int i = 0; texmake::MenuSkinTint(i) != 0; ++i)
        tints.emplace_back(i, texmake::MenuSkinTint(i));
    ASSERT_GT(tints.size(), 40u);
    const int quarters = texmake::MenuSkinIndex("bkgr1");
    auto quarter = [&](int i) { return i >= quarters && i < quarters + 4; };
    for (size_t a = 0; a < tints.size(); ++a)
        for (size_t b = a + 1; b < tints.size(); ++b)
        {
            int apart = 0;
            for (int shift = 0; shift < 24; shift += 8)
                apart = std::max(apart, std::abs(int(tints[a].second >> shift & 0xFF) -
                                                 int(tints[b].second >> shift & 0xFF)));
            if (quarter(tints[a].first) && quarter(tints[b].first))
                EXPECT_EQ(apart, 0) << "background quarters " << a << " and " << b;
            else
                EXPECT_GE(apart, 8) << "pieces " << a << " and " << b;
        }
    EXPECT_EQ(texmake::MenuSkinIndex("no such piece"), -1);
}
