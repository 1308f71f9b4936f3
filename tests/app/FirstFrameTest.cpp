// The first frame of the framework on a real GL context: the demo level's path grid seen from the
// start camera, checked against GLM's projection of the same camera; the status line where the
// font says; and the fly, free and walk cameras moving through the frame with Y held.
#include "PinLibraries.h"
#include "TexMaker.h"
#include "app/FrameWork.h"
#include "app/GameApp.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Shutdown.h"
#include "foundation/file/FileManager.h"
#include "foundation/input/Input.h"
#include "foundation/io/CmdLine.h"
#include "foundation/script/ScriptRunner.h"
#include "objects/GameData.h"
#include "platform/Time.h"
#include "platform/d3d8/D3D8.h"
#include "render/Font.h"
#include "render/Render.h"
#include "render/RenderInterface.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "support/InputTestSupport.h"
#include "support/TestSupport.h"
#include "world/bsp/BspTree.h"
#include "world/path/PathGrid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <lua.hpp>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
uint32_t s_now = 0;
uint32_t TestClock()
{
    return s_now;
}

struct tSegment
{
    cVector3 from, to;
};
std::vector<tSegment>* s_segments = nullptr;
void Record(const cVector3& from, const cVector3& to, uint32_t)
{
    s_segments->push_back({from, to});
}

// The framework started in-process as the entry routine starts it: a 640 x 480 window from a
// render.cfg in the first data home (the smallest size the display list offers), the demo data in the second, no intro.
class FirstFrame : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitPlatformVideo());
        SetLogFileName(m_dir.File("debug.log").c_str());
        std::filesystem::create_directories(m_dir.File("home/Cfg"));
        zrtest::WriteFileText(m_dir.File("home/Cfg/render.cfg"), "WINDOWED = 1\nWIDTH = 640\nHEIGHT = 480\n");
        m_files = new cFileManager(".zip", 2, ".kelto");
        m_files->AddHomeDirectory(m_dir.File("home").c_str());
        m_files->AddHomeDirectory(ZR_DEMO_DATA);
        g_fileManager = m_files;
        SetScriptFileReader(ReadGameFile);
        CmdInit("-nointro");
        SetTickSource(TestClock);
        s_now = 0xFFFFF000u;
        InitRenderInterface();
        m_app = new cGameApp();
        m_app->cFrameWork::InitApp(GetModuleHandleA(nullptr), nullptr, "", SW_SHOW, 0);
        zrtest::PinLoadedLibraries();
        ASSERT_NE(render, nullptr);
        ASSERT_EQ(m_app->LoadLevel("demo"), 1);
        ASSERT_NE(m_app->GetPathGrid(), nullptr);
        // The level's own surfaces have their tests; here the grid lines stand on the clear colour.
        m_app->GetLevel()->m_drawMode = 0;
    }
    void TearDown() override
    {
        if (m_app)
        {
            m_app->Done();
            delete m_app;
        }
        RunShutdownProcedures();
        SetTickSource(nullptr);
        SetScriptFileReader(nullptr);
        g_fileManager = nullptr;
        delete m_files;
        SetLogFileName("/dev/null");
    }

    // The back buffer after one frame, B, G, R, A from the top row down.
    std::vector<uint8_t> Frame(int* w, int* h)
    {
        EXPECT_EQ(m_app->MainLoop(), 1);
        std::vector<uint8_t> pixels;
        static_cast<cRenderDX*>(render)->d3dd->ReadRenderTarget(pixels, w, h);
        return pixels;
    }

    zrtest::TempDir m_dir;
    cFileManager* m_files = nullptr;
    cGameApp* m_app = nullptr;
};

// The camera as GLM sees it: left-handed, depth 0 to 1, horizontal field of view 90 degrees.
struct tProjector
{
    glm::mat4 view, projection;
    float width, height, znear;

    // The segment clipped to the near plane and mapped to pixels; false when nothing is in front.
    bool Project(const tSegment& s, glm::vec2* a, glm::vec2* b) const
    {
        glm::vec4 p = view * glm::vec4(s.from.x, s.from.y, s.from.z, 1.0f);
        glm::vec4 q = view * glm::vec4(s.to.x, s.to.y, s.to.z, 1.0f);
        if (p.z < znear && q.z < znear)
            return false;
        if (p.z < znear)
            p = q + (p - q) * ((q.z - znear) / (q.z - p.z));
        else if (q.z < znear)
            q = p + (q - p) * ((p.z - znear) / (p.z - q.z));
        *a = Pixel(p);
        *b = Pixel(q);
        return true;
    }
    glm::vec2 Pixel(const glm::vec4& v) const
    {
        const glm::vec4 c = projection * v;
        return glm::vec2((c.x / c.w + 1.0f) * 0.5f * width, (1.0f - c.y / c.w) * 0.5f * height);
    }
};

float Distance(glm::vec2 p, glm::vec2 a, glm::vec2 b)
{
    const glm::vec2 ab = b - a;
    const float length = glm::dot(ab, ab);
    const float t = length > 0.0f ? std::clamp(glm::dot(p - a, ab) / length, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + ab * t));
}
} // namespace

TEST_F(FirstFrame, TheGridMatchesGlmsProjectionAndTheStatusLineSitsAtItsPlace)
{
    // The start camera: 5 units up from the origin, looking along +z.
    const cCamera& camera = m_app->m_camera;
    EXPECT_NEAR(camera.m_vPos.x, 0.0f, 1e-5f);
    EXPECT_NEAR(camera.m_vPos.y, 5.0f, 1e-5f);
    EXPECT_NEAR(camera.m_vPos.z, 0.0f, 1e-5f);
    EXPECT_NEAR(camera.m_vDir.z, 1.0f, 1e-5f);
    EXPECT_EQ(render->m_config.nWidth, 640);
    EXPECT_EQ(render->m_config.nHeight, 480);

    int w = 0, h = 0;
    const std::vector<uint8_t> pixels = Frame(&w, &h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    auto at = [&](int x, int y) { return &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4]; };
    auto lit = [&](int x, int y) { return at(x, y)[0] > 40 || at(x, y)[1] > 40 || at(x, y)[2] > 40; };

    // What the grid draws from this camera, as data.
    std::vector<tSegment> segments;
    s_segments = &segments;
    const tPathDrawLine saved = g_pathDrawLine;
    g_pathDrawLine = Record;
    m_app->GetPathGrid()->DrawGrid(camera.m_vPos, 37);
    g_pathDrawLine = saved;
    s_segments = nullptr;
    ASSERT_GT(segments.size(), 20u);

    const float ratio = float(render->m_nDisplayHeight * 4) / float(render->m_nDisplayWidth * 3);
    const float tanX = 1.0f, tanY = tanX * (480.0f / 640.0f) / ratio;
    tProjector glmCamera;
    glmCamera.view = glm::lookAtLH(glm::vec3(0.0f, 5.0f, 0.0f), glm::vec3(0.0f, 5.0f, 1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    glmCamera.projection = glm::perspectiveLH_ZO(2.0f * std::atan(tanY), tanX / tanY, 0.03f, 500.0f);
    glmCamera.width = 640.0f;
    glmCamera.height = 480.0f;
    glmCamera.znear = 0.03f;

    // The status line's rectangle.
    const cFont& font = *m_app->m_pFont;
    char status[64];
    snprintf(status, sizeof status, "%.1f fps  %s", double(m_app->m_fFps), m_app->GetCameraModelName());
    const int right = 4 + int(std::ceil(font.GetTextWidth(status))) + 1;
    const int bottom = 4 + int(std::ceil(font.m_fCellHeight * font.m_fScaleY)) + 1;
    auto inStatusBand = [&](float x, float y) { return x < right + 8 && y < bottom + 8; };

    std::vector<std::pair<glm::vec2, glm::vec2>> projected;
    int checked = 0;
    for (const tSegment& s : segments)
    {
        glm::vec2 a, b;
        if (!glmCamera.Project(s, &a, &b))
            continue;
        projected.push_back({a, b});
        const glm::vec2 mid = (a + b) * 0.5f;
        if (checked >= 20 || mid.x < 2 || mid.y < 2 || mid.x > 637 || mid.y > 477 || inStatusBand(mid.x, mid.y) ||
            glm::length(b - a) < 4.0f)
            continue;
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
            for (int dx = -1; dx <= 1 && !found; ++dx)
                found = lit(int(mid.x) + dx, int(mid.y) + dy);
        EXPECT_TRUE(found) << "link midpoint " << mid.x << ", " << mid.y;
        ++checked;
    }
    EXPECT_EQ(checked, 20);

    // Points far from every line show the clear colour.
    int clear = 0;
    for (int y = 3; y < 480 && clear < 20; y += 31)
        for (int x = 5; x < 640 && clear < 20; x += 41)
        {
            if (inStatusBand(float(x), float(y)))
                continue;
            float nearest = 1e9f;
            for (const auto& line : projected)
                nearest = std::min(nearest, Distance(glm::vec2(x + 0.5f, y + 0.5f), line.first, line.second));
            if (nearest < 6.0f)
                continue;
            EXPECT_FALSE(lit(x, y)) << "clear point " << x << ", " << y;
            ++clear;
        }
    EXPECT_EQ(clear, 20);

    // The status line: white text, all of it inside its rectangle at (4, 4).
    int text = 0, outside = 0;
    for (int y = 0; y < bottom + 8; ++y)
        for (int x = 0; x < right + 8; ++x)
        {
            const uint8_t* p = at(x, y);
            if (p[0] > 100 && p[1] > 100 && p[2] > 100)
            {
                const bool inside = x >= 4 && x < right && y >= 4 && y < bottom;
                text += inside;
                outside += !inside;
            }
        }
    EXPECT_GT(text, 20);
    EXPECT_EQ(outside, 0);
}

TEST_F(FirstFrame, HoldingYMovesEachCameraSixUnitsForwardInOneSecond)
{
    int w = 0, h = 0;
    const std::vector<uint8_t> first = Frame(&w, &h);
    const char* names[] = {"walk", "free", "fly"};
    for (int model : {FW_CAMERA_WALK, FW_CAMERA_FREE, FW_CAMERA_FLY})
    {
        SCOPED_TRACE(names[model]);
        m_app->m_nCameraModel = model;
        const cVector3 start = m_app->m_camera.m_vPos;
        const cVector3 dir = m_app->m_camera.m_vDir;
        g_input->m_keyStates[FW_KEY_Y] = 1;
        for (int i = 0; i < 10; ++i)
        {
            s_now += 100;
            m_app->cFrameWork::MainLoop();
        }
        g_input->m_keyStates[FW_KEY_Y] = 0;
        const cVector3& end = m_app->m_camera.m_vPos;
        const float along = (end.x - start.x) * dir.x + (end.y - start.y) * dir.y + (end.z - start.z) * dir.z;
        EXPECT_NEAR(along, 6.0f, 1e-3f);
        // The clock stands still: the drawn frame adds no step.
        // Below the status line, whose camera name changes anyway.
        const std::vector<uint8_t> moved = Frame(&w, &h);
        const size_t below = size_t(w) * 4u * 30u;
        ASSERT_EQ(moved.size(), first.size());
        EXPECT_FALSE(std::equal(moved.begin() + long(below), moved.end(), first.begin() + long(below)));
    }
}

TEST_F(FirstFrame, TheFrameQueuesEachGridLineInViewOnce)
{
    // Every line the grid gives from the start camera, with its colour.
    struct tLine
    {
        cVector3 from, to;
        uint32_t colour;
    };
    static std::vector<tLine>* s_lines;
    std::vector<tLine> lines;
    s_lines = &lines;
    const tPathDrawLine saved = g_pathDrawLine;
    g_pathDrawLine = [](const cVector3& from, const cVector3& to, uint32_t colour)
    { s_lines->push_back({from, to, colour}); };
    m_app->GetPathGrid()->DrawGrid(m_app->m_camera.m_vPos, 37);
    g_pathDrawLine = saved;
    ASSERT_GT(lines.size(), 100u);

    // GLM's clip space of the same camera: a line with an end well inside surely shows; a line
    // with both ends well beyond one side surely does not.
    const float ratio = float(render->m_nDisplayHeight * 4) / float(render->m_nDisplayWidth * 3);
    const float tanY = (480.0f / 640.0f) / ratio;
    const glm::mat4 clip = glm::perspectiveLH_ZO(2.0f * std::atan(tanY), 1.0f / tanY, 0.03f, 500.0f) *
                           glm::lookAtLH(glm::vec3(0.0f, 5.0f, 0.0f), glm::vec3(0.0f, 5.0f, 1.0f),
                                         glm::vec3(0.0f, 1.0f, 0.0f));
    // Clip w is the view depth.
    auto codes = [&](const cVector3& p, float margin)
    {
        const glm::vec4 c = clip * glm::vec4(p.x, p.y, p.z, 1.0f);
        const float w = std::abs(c.w) * margin;
        return (c.x < -w) | (c.x > w) << 1 | (c.y < -w) << 2 | (c.y > w) << 3 |
               (c.w < (margin < 1.0f ? 0.1f : 0.0f)) << 4 | (c.w > 500.0f * margin) << 5;
    };
    std::set<std::pair<std::array<float, 6>, uint32_t>> all, shown, hidden;
    for (const tLine& l : lines)
    {
        std::array<float, 3> a{l.from.x, l.from.y, l.from.z}, b{l.to.x, l.to.y, l.to.z};
        if (b < a)
            std::swap(a, b);
        const std::pair<std::array<float, 6>, uint32_t> key{{a[0], a[1], a[2], b[0], b[1], b[2]}, l.colour};
        all.insert(key);
        if (codes(l.from, 0.9f) == 0 || codes(l.to, 0.9f) == 0)
            shown.insert(key);
        if (codes(l.from, 1.3f) & codes(l.to, 1.3f))
            hidden.insert(key);
    }
    ASSERT_GT(shown.size(), 20u);
    ASSERT_GT(hidden.size(), 20u);

    EXPECT_EQ(m_app->MainLoop(), 1);
    const size_t queued = size_t(m_app->m_nGridLinesQueued);
    EXPECT_GE(queued, shown.size());
    EXPECT_LE(queued, all.size() - hidden.size());
    EXPECT_LT(all.size(), lines.size()) << "the grid gives its links from both ends";

    // The next frame gets the same lines: the set is not built again and queues the same.
    const int rebuilds = m_app->m_nGridRebuilds;
    EXPECT_EQ(m_app->MainLoop(), 1);
    EXPECT_EQ(m_app->m_nGridRebuilds, rebuilds);
    EXPECT_EQ(size_t(m_app->m_nGridLinesQueued), queued);
    // Other lines (the start marker on another node) build it again, once.
    const int savedStart = rStartNod;
    rStartNod = rStartNod == 1 ? 2 : 1;
    EXPECT_EQ(m_app->MainLoop(), 1);
    EXPECT_EQ(m_app->m_nGridRebuilds, rebuilds + 1);
    EXPECT_EQ(m_app->MainLoop(), 1);
    EXPECT_EQ(m_app->m_nGridRebuilds, rebuilds + 1);
    rStartNod = savedStart;
}

TEST_F(FirstFrame, PrintScreenTakesOneShotAPress)
{
    // The shots go to the working folder: a scratch one.
    std::filesystem::create_directories(m_dir.File("shots"));
    char* saved = getcwd(nullptr, 0);
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(chdir(m_dir.File("shots").c_str()), 0);
    auto shots = [&]
    {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(m_dir.File("shots")))
            n += e.path().extension() == ".tga";
        return n;
    };
    struct tStep
    {
        bool down;
        int frames;
        int shotsAfter;
    } steps[] = {{false, 1, 0}, {true, 3, 1}, {false, 2, 1}, {true, 1, 2}, {false, 1, 2}};
    for (const tStep& step : steps)
    {
        zrtest::PushKey(SDL_SCANCODE_PRINTSCREEN, step.down);
        for (int i = 0; i < step.frames; ++i)
            EXPECT_EQ(m_app->MainLoop(), 1);
        EXPECT_EQ(shots(), step.shotsAfter) << (step.down ? "held" : "released");
    }
    ASSERT_EQ(chdir(saved), 0);
    free(saved);
}

TEST_F(FirstFrame, ALostDeviceIsResetAndTheNextFrameDrawsTheSamePicture)
{
    int w = 0, h = 0;
    const std::vector<uint8_t> before = Frame(&w, &h);
    std::vector<tD3DCall> calls;
    D3D8SetCallRecorder(&calls);
    // Lost at once: the frame's present fails and the device wants a reset.
    D3D8SetDeviceLost(0);
    EXPECT_EQ(m_app->MainLoop(), 1);
    D3D8SetCallRecorder(nullptr);
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const tD3DCall& c) { return c.m_call == D3DCALL_RESET; }));
    const std::vector<uint8_t> after = Frame(&w, &h);
    ASSERT_EQ(after.size(), before.size());
    // Below the status line, whose frame rate may change.
    const size_t below = size_t(w) * 4u * 30u;
    EXPECT_TRUE(std::equal(after.begin() + long(below), after.end(), before.begin() + long(below)));
}

TEST_F(FirstFrame, AppResolutionSwitchesTheRendererToTheNewSize)
{
    std::string log;
    static std::string* s_text;
    s_text = &log;
    SetLogHook([](const char* text) { return (*s_text += text), 1; });
    cFrameWork::s_SetResolution(800, 600);
    cFrameWork::s_Report();
    SetLogHook(nullptr);
    EXPECT_NE(log.find("changing resolution : 800x600\nswitch to 800x600\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("failed"), std::string::npos) << log;
    EXPECT_EQ(renderInterface->m_displayConfig.nWidth, 800);
    EXPECT_EQ(renderInterface->m_displayConfig.nHeight, 600);
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->m_config.nWidth, 800);
    EXPECT_EQ(render->m_config.nHeight, 600);
    // The report counts the renderer's textures now that there are some.
    char textures[64];
    snprintf(textures, sizeof textures, "  textures : %d\n", textureManager->GetTextureCount());
    EXPECT_NE(log.find(textures), std::string::npos) << log;
    int w = 0, h = 0;
    Frame(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
}

// Print Screen on a window of another size than the smallest: the shot is the window's frame
// (its size, the level filling it), not the display around it.
TEST_F(FirstFrame, PrintScreenAtAnotherSizeWritesTheWindowsFrame)
{
    cFrameWork::s_SetResolution(800, 600);
    ASSERT_EQ(render->m_config.nWidth, 800);
    m_app->GetLevel()->m_drawMode = 4;
    // Inside the first room (8 x 4 x 8 units), looking across it.
    m_app->m_camera.m_vAngles = cVector3(10.0f, 30.0f, 0.0f);
    m_app->m_camera.SetPosition(cVector3(4.0f, 2.0f, 4.0f));
    m_app->m_camera.FlyApply();
    render->SetCamera(&m_app->m_camera);
    std::filesystem::create_directories(m_dir.File("shots"));
    char* saved = getcwd(nullptr, 0);
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(chdir(m_dir.File("shots").c_str()), 0);
    int w = 0, h = 0;
    Frame(&w, &h);
    zrtest::PushKey(SDL_SCANCODE_PRINTSCREEN, true);
    const std::vector<uint8_t> back = Frame(&w, &h);
    zrtest::PushKey(SDL_SCANCODE_PRINTSCREEN, false);
    ASSERT_EQ(chdir(saved), 0);
    free(saved);
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    std::string shot;
    for (const auto& e : std::filesystem::directory_iterator(m_dir.File("shots")))
        if (e.path().extension() == ".tga")
            shot = e.path().string();
    ASSERT_FALSE(shot.empty());
    const std::string bytes = zrtest::ReadFileText(shot);
    ASSERT_EQ(bytes.size(), 18u + 800u * 600u * 4u);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(b[12] | b[13] << 8, 800);
    EXPECT_EQ(b[14] | b[15] << 8, 600);
    // Every pixel is the frame's (rows bottom-up in the file), and the level fills the view.
    int black = 0;
    for (int y = 0; y < 600; ++y)
    {
        const uint8_t* row = b + 18 + size_t(599 - y) * 800u * 4u;
        for (int x = 0; x < 800; ++x)
        {
            const uint8_t* p = row + size_t(x) * 4u;
            const uint8_t* q = &back[(size_t(y) * 800u + size_t(x)) * 4u];
            ASSERT_EQ(memcmp(p, q, 3), 0) << x << "," << y;
            black += p[0] < 8 && p[1] < 8 && p[2] < 8;
        }
    }
    EXPECT_LT(black, 800 * 600 / 20);
}

// The exit pictures, as the game shows them when it ends: across the bottom band a line of
// bright words tells the player a key skips them. The words are found as runs of columns holding
// the line's colour, split where the gap is wider than a letter's; their count and widths are
// those of the notice in the picture's 5 x 7 font at twice its size.
TEST_F(FirstFrame, TheExitPicturesSayAKeySkipsThem)
{
    std::vector<int> expected; // each word's width in picture texels
    {
        const std::string notice = texmake::kExitPictureNotice;
        size_t start = 0;
        while (start < notice.size())
        {
            size_t end = notice.find(' ', start);
            if (end == std::string::npos)
                end = notice.size();
            expected.push_back(int(end - start) * 12 - 2);
            start = end + 1;
        }
    }
    ASSERT_EQ(expected.size(), 5u);
    for (const char* picture : {"Textures/Advert/advertising01.tga", "Textures/Advert/advertising02.tga"})
    {
        SCOPED_TRACE(picture);
        int w = 0, h = 0;
        Frame(&w, &h);
        ASSERT_EQ(m_app->DrawLoadingScreenTga(picture, 1), 1);
        std::vector<uint8_t> shown;
        ASSERT_EQ(static_cast<cRenderDX*>(render)->d3dd->ReadPresented(shown, &w, &h), D3D_OK);
        ASSERT_EQ(w, 640);
        // The notice's rows: texels 221 to 234 of 256.
        const int y0 = 221 * h / 256, y1 = 235 * h / 256;
        std::vector<int> lit(size_t(w), 0);
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint8_t* p = &shown[(size_t(y) * size_t(w) + size_t(x)) * 4];
                lit[size_t(x)] += p[2] > 200 && p[1] > 160 && p[0] < 150;
            }
        // Runs of lit columns, joined across gaps narrower than half a letter.
        const double scale = double(w) / 256.0;
        std::vector<std::pair<int, int>> words;
        for (int x = 0; x < w; ++x)
        {
            if (!lit[size_t(x)])
                continue;
            if (!words.empty() && x - words.back().second <= int(6 * scale))
                words.back().second = x;
            else
                words.push_back({x, x});
        }
        ASSERT_EQ(words.size(), expected.size());
        for (size_t i = 0; i < words.size(); ++i)
            EXPECT_NEAR(words[i].second - words[i].first + 1, expected[i] * scale, 2.0 * scale)
                << "word " << i;
        // Centred across the window.
        EXPECT_NEAR((words.front().first + words.back().second) / 2.0, w / 2.0, 3.0 * scale);
    }
}

// A picture file drawn as a whole frame of its own through the shader made for it: the exit
// picture's flat colour over most of the window (its bands and words aside), at the smallest
// size and another; a name that holds a quote is drawn too, and no script text in it runs.
TEST_F(FirstFrame, LoadingPicturesCoverTheWindowInTheirColour)
{
    // A picture whose name would end the string and call a function were it pasted in.
    const char* quoted = "Textures/q\" .. Ran() .. \".tga";
    std::filesystem::create_directories(m_dir.File("extra/Textures"));
    std::filesystem::copy_file(std::string(ZR_DEMO_DATA) + "/Textures/Advert/advertising02.tga",
                               m_dir.File("extra/") + quoted);
    m_files->AddHomeDirectory(m_dir.File("extra").c_str());
    static int s_ran;
    s_ran = 0;
    lua_State* state = shaderManager->GetLuaState();
    ASSERT_NE(state, nullptr);
    // Each picture after a frame of the level (its states left behind in the renderer).
    m_app->GetLevel()->m_drawMode = 4;
    m_app->m_camera.m_vAngles = cVector3(10.0f, 30.0f, 0.0f);
    m_app->m_camera.SetPosition(cVector3(4.0f, 2.0f, 4.0f));
    m_app->m_camera.FlyApply();
    const lua_CFunction ran = [](lua_State*) { return ++s_ran, 0; };
    lua_register(state, "Ran", ran);
    struct tCase
    {
        int m_w, m_h;
        const char* m_file;
        uint8_t m_r, m_g, m_b;
        int m_fog;
    } cases[] = {{640, 480, "Textures/Advert/advertising01.tga", 30, 120, 160, 0},
                 {800, 600, "Textures/Advert/advertising02.tga", 160, 120, 30, 0},
                 {640, 480, quoted, 160, 120, 30, 0},
                 {640, 480, "Textures/Advert/advertising01.tga", 30, 120, 160, 1}};
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.m_file);
        if (render->m_config.nWidth != c.m_w)
            cFrameWork::s_SetResolution(c.m_w, c.m_h);
        ASSERT_EQ(render->m_config.nWidth, c.m_w);
        ASSERT_TRUE(g_fileManager->Exists(c.m_file));
        int fw = 0, fh = 0;
        Frame(&fw, &fh);
        render->m_bFog = c.m_fog;
        render->m_fogColor = 0xFF000000u;
        render->m_fFogStart = 1.0f;
        render->m_fFogEnd = 20.0f;
        ASSERT_EQ(m_app->DrawLoadingScreenTga(c.m_file, 1), 1);
        std::vector<uint8_t> shown;
        int w = 0, h = 0;
        ASSERT_EQ(static_cast<cRenderDX*>(render)->d3dd->ReadPresented(shown, &w, &h), D3D_OK);
        ASSERT_EQ(w, c.m_w);
        ASSERT_EQ(h, c.m_h);
        int off = 0, samples = 0;
        for (int y = 0; y < h; y += 3)
            for (int x = 0; x < w; x += 3)
            {
                const uint8_t* p = &shown[(size_t(y) * size_t(w) + size_t(x)) * 4];
                // Within what a 16-bit texture keeps of the colour.
                off += std::abs(p[2] - c.m_r) > 8 || std::abs(p[1] - c.m_g) > 8 ||
                       std::abs(p[0] - c.m_b) > 8;
                ++samples;
            }
        // The two bands take 112 of the picture's 256 rows; the words between them little.
        EXPECT_LT(off, samples / 2) << int(shown[2]) << "," << int(shown[1]) << "," << int(shown[0]);
        // The first rows, above the top band, are the flat colour across.
        for (int x = 0; x < w; x += 7)
        {
            const uint8_t* p = &shown[(size_t(h / 64) * size_t(w) + size_t(x)) * 4];
            EXPECT_NEAR(p[2], c.m_r, 8) << x;
            EXPECT_NEAR(p[1], c.m_g, 8) << x;
            EXPECT_NEAR(p[0], c.m_b, 8) << x;
        }
        render->m_bFog = 0;
    }
    EXPECT_EQ(s_ran, 0);
    // The demo level's picture, by the level's name: four quadrants over the whole window.
    int w = 0, h = 0;
    Frame(&w, &h);
    InitGameData();
    m_app->SetLevelName("demo");
    m_app->DrawLoadingScreen(1);
    EXPECT_STREQ(m_app->GetLoadingPictureName(), "Textures\\Loading\\demo_loading.tga");
    std::vector<uint8_t> shown;
    ASSERT_EQ(static_cast<cRenderDX*>(render)->d3dd->ReadPresented(shown, &w, &h), D3D_OK);
    static const int kQuadrants[4][3] = {
        {200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 40}};
    for (int q = 0; q < 4; ++q)
    {
        const int x = q & 1 ? w * 3 / 4 : w / 4, y = q & 2 ? h * 3 / 4 : h / 4;
        const uint8_t* p = &shown[(size_t(y) * size_t(w) + size_t(x)) * 4];
        EXPECT_NEAR(p[2], kQuadrants[q][0], 8) << q;
        EXPECT_NEAR(p[1], kQuadrants[q][1], 8) << q;
        EXPECT_NEAR(p[0], kQuadrants[q][2], 8) << q;
    }
}
