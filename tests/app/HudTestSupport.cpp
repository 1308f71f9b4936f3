/*
 * Puts test versions of the game's global services in place and turns what the recording renderer
 * caught into primitives that can be compared. The scoped objects save or clear a global pointer
 * when they are made and put it back or clear it when they go, so nested ones must end in reverse
 * order. The data home comes first, since it empties the sound pointer that a sound scope then
 * fills. Drawing checks run a test's own calls on a second recorder and compare both lists vertex
 * by vertex.
 */
#include "HudTestSupport.h"

#include "foundation/debug/Log.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "objects/GameData.h"
#include "render/ShaderManager.h"
#include "sound/QVSoundInterface.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>

namespace hudtest
{
std::vector<tPrim> TakePrims(zrtest::cRenderRecorder& r)
{
    std::vector<tPrim> out;
    const double w = r.m_config.nWidth, h = r.m_config.nHeight;
    // View space has its origin at the screen's centre with y upwards, pixels start at the top
    // left. At 640 x 480 the point (-320, 240) becomes pixel (0, 0).
    auto px = [&](float x) { return double(x) + w * 0.5; };
    auto py = [&](float y) { return h * 0.5 - double(y); };
    for (const zrtest::tRecordedBatch& b : r.TakeBatches())
    {
        const std::vector<tRenderVertex> v = b.RenderVertices();
        const bool line = r.m_lineShaders.count(b.m_shader) != 0;
        const size_t step = line ? 2 : 4;
        // A line takes two vertices and a sprite four; a remainder too short for a whole primitive
        // is left out.
        for (size_t i = 0; i + step <= v.size(); i += step)
        {
            // Zeroed because a line fills only two of the four vertices and no texture
            // coordinates, which Describe prints all the same.
            tPrim p{};
            p.m_line = line;
            p.m_shader = b.m_shader;
            for (size_t k = 0; k < step; ++k)
                p.m_v[k] = v[i + k];
            if (line)
            {
                p.m_x0 = px(v[i].x);
                p.m_y0 = py(v[i].y);
                p.m_x1 = px(v[i + 1].x);
                p.m_y1 = py(v[i + 1].y);
                p.m_colour = v[i].color;
                p.m_colour1 = v[i + 1].color;
            }
            else
            {
                p.m_x0 = px(v[i].x);
                p.m_y0 = py(v[i].y);
                // The third vertex is the corner opposite the first, so these two give the whole
                // rectangle.
                p.m_x1 = px(v[i + 2].x);
                p.m_y1 = py(v[i + 2].y);
                p.m_u0 = v[i].u;
                p.m_v0 = v[i].v;
                p.m_u1 = v[i + 2].u;
                p.m_v1 = v[i + 2].v;
                // Only the first corner's colour is kept for the description; SamePrim still
                // compares the colours of all four corners.
                p.m_colour = p.m_colour1 = v[i].color;
            }
            out.push_back(p);
        }
    }
    return out;
}

std::vector<tPrim> DrawnBy(const std::function<void()>& calls)
{
    // The size is read from the current renderer before the new recorder takes its place.
    cRecorder second(render->m_config.nWidth, render->m_config.nHeight);
    calls();
    return TakePrims(second);
}

bool SamePrim(const tPrim& a, const tPrim& b)
{
    if (a.m_line != b.m_line || a.m_shader != b.m_shader)
        return false;
    // A comparison of bytes, so 0.0 and -0.0 count as different. The pixel fields are derived from
    // these vertices and need no check of their own.
    return memcmp(a.m_v, b.m_v, sizeof(tRenderVertex) * (a.m_line ? 2 : 4)) == 0;
}

std::string Describe(const tPrim& p)
{
    char text[256];
    snprintf(text, sizeof text,
             "%s shader %d (%.6f, %.6f)-(%.6f, %.6f) uv (%g, %g)-(%g, %g) colour %08X/%08X",
             p.m_line ? "line" : "sprite", p.m_shader, p.m_x0, p.m_y0, p.m_x1, p.m_y1,
             double(p.m_u0), double(p.m_v0), double(p.m_u1), double(p.m_v1), p.m_colour,
             p.m_colour1);
    return text;
}

void ExpectSamePrims(const std::vector<tPrim>& got, const std::vector<tPrim>& expected,
                     const char* what)
{
    // Not fatal, so lists of unequal length are still compared over their common part and the
    // place where they part is named.
    EXPECT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i)
        if (!SamePrim(got[i], expected[i]))
        {
            ADD_FAILURE() << what << ": primitive " << i << "\n  got      " << Describe(got[i])
                          << "\n  expected " << Describe(expected[i]);
            // Stops at the first difference, because one extra or missing primitive would shift
            // all that follow.
            return;
        }
}

cRecorder::cRecorder(int width, int height)
    : zrtest::cRenderRecorder(kLineShader, kWireShader, kTriangleShader)
{
    Resize(width, height);
}

void cRecorder::Resize(int width, int height)
{
    m_config.nWidth = width;
    m_config.nHeight = height;
    m_camera.m_fPlaneWidth = float(width);
    m_camera.m_fPlaneHeight = float(height);
    m_camera.m_fPlaneDepth = 1.0f;
    SetClippingRect(nullptr); // the whole screen
}

std::string DemoData()
{
    return ZR_DEMO_DATA;
}

// The file manager and the script reader are set before the shader scripts run, and each old
// pointer is saved before it is replaced. The checks are EXPECT because the ASSERT macros cannot
// be used in a constructor.
cHudData::cHudData()
{
    m_savedFiles = g_fileManager;
    m_files = new cFileManager(".zip", 2, ".kelto");
    m_files->AddHomeDirectory(ZR_DEMO_DATA);
    m_files->SetUserFolder(m_dir.File("user").c_str());
    g_fileManager = m_files;
    SetScriptFileReader(ReadGameFile);
    m_savedShaders = shaderManager;
    m_shaders = new cShaderManager();
    m_shaders->LoadTextures(0);
    shaderManager = m_shaders;
    EXPECT_EQ(m_shaders->ExecuteScript("Shaders\\ui.script"), 1);
    EXPECT_EQ(m_shaders->ExecuteScript("Shaders\\hud.script"), 1);
    // Sound only where a test starts it (a test before may have left the game's own running).
    m_savedSound = g_soundInterface;
    g_soundInterface = nullptr;
    m_savedData = g_gameData;
    g_gameData = new cGameData();
    FillTestGameData(*g_gameData);
}

// Undoes the constructor roughly backwards. The file manager goes in this body, while the
// temporary folder that holds its user folder still exists, as members are destroyed only
// afterwards. The script reader is set to null, not to an earlier one.
cHudData::~cHudData()
{
    delete g_gameData;
    g_gameData = m_savedData;
    g_soundInterface = m_savedSound;
    shaderManager = m_savedShaders;
    delete m_shaders;
    SetScriptFileReader(nullptr);
    g_fileManager = m_savedFiles;
    delete m_files;
}

// Has to agree with hud_gamedata.lua, including the order of the two entries with id 3. The list
// is built once and the reference stays valid for the whole program.
const std::vector<tTestWeapon>& TestWeapons()
{
    // One of each cross-hair style, the three grenades, a repeated id (the first counts) and a
    // short name that fills the whole field.
    static const std::vector<tTestWeapon> weapons = {
        {1, "SMG", "9MM FMJ", 0},
        {2, "Rifle", "5.56 NATO", 2},
        {3, "Pistol", ".45 ACP", 3},
        {4, "Scope", "7.62", 1},
        {5, "Shotgun", "12 GA", 0},
        {30, "Frag", "HE", 3},
        {31, "Flash", "FLASH", 3},
        {32, "Smoke", "SMOKE", 3},
        {3, "Pistol copy", "never", 0},
        {40, "Long-name-XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",
         "Long-ammo-YYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYY", 2},
    };
    return weapons;
}

void FillTestGameData(cGameData& data)
{
    const std::string text =
        zrtest::ReadFileText(std::string(ZR_TEST_DATA_DIR) + "/app/data/hud_gamedata.lua");
    // Tells a missing or empty file apart from a table that the reader refuses.
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(data.LoadText(text.data(), text.size(), "=hud_gamedata.lua"), 1);
}

// Reads the tag "SFNT", a name ended by a zero byte, 28 bytes of values and then records of 7
// bytes, with the character code first and its width last. A file that is missing, too short or
// wrongly tagged gives metrics that are all zero.
tFontMetrics ReadFontFile(const std::string& path)
{
    tFontMetrics m;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 5 || bytes.compare(0, 4, "SFNT") != 0)
        return m;
    const size_t nul = bytes.find('\0', 4);
    if (nul == std::string::npos || bytes.size() < nul + 1 + 28)
        return m;
    auto u32 = [&](size_t at)
    {
        // Puts the number together from its lowest byte up, so neither alignment nor the machine's
        // byte order matters. The uint8_t casts keep bytes above 127 from turning negative: 10 01
        // 00 00 in hex gives 272.
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    const size_t values = nul + 1;
    m.m_cellHeight = float(u32(values + 4));
    m.m_spaceWidth = float(u32(values + 8));
    m.m_spacing = float(u32(values + 12));
    for (size_t at = values + 28; at + 7 <= bytes.size(); at += 7)
    {
        const int code = uint8_t(bytes[at]);
        // Keeps the index inside the 128 widths. The space, code 32, is left out here and takes
        // its width from the header values.
        if (code >= 33 && code <= 127)
            m.m_widths[code] = float(uint8_t(bytes[at + 6]));
    }
    m.m_widths[32] = m.m_spaceWidth;
    return m;
}

namespace
{
int NoMixer(float*)
{
    return 0;
}
} // namespace

// The mixer source is set before the interface starts, and the global is filled only after the
// driver has been chosen.
cSoundScope::cSoundScope()
{
    SetSoundMixerSource(NoMixer);
    m_si = new cQVSoundInterface();
    EXPECT_EQ(m_si->Init(nullptr), 1);
    EXPECT_EQ(m_si->UseDriver(2, 0, 44100), 1);
    g_soundInterface = m_si;
}

cSoundScope::~cSoundScope()
{
    // The global is cleared before the object goes, so it never points to a deleted interface; the
    // mixer source is taken away last.
    g_soundInterface = nullptr;
    delete m_si;
    SetSoundMixerSource(nullptr);
}

// These counts run on through the whole program. A cOverlayHook clears only the calls, so a test
// should compare the counts with their values at its start.
int cRecordingStatistics::s_made = 0;
int cRecordingStatistics::s_deleted = 0;
std::vector<std::string> cRecordingStatistics::s_calls;

void cRecordingStatistics::SetColor(uint32_t colour)
{
    char text[32];
    snprintf(text, sizeof text, "SetColor %08X", colour);
    s_calls.push_back(text);
}

void cRecordingStatistics::SetPlayers(int players, const char* message)
{
    // The message must not be null, since it is appended to a std::string.
    s_calls.push_back("SetPlayers " + std::to_string(players) + " " + message);
}

void cRecordingStatistics::SetServerInfo(const char* text)
{
    s_calls.push_back(std::string("SetServerInfo ") + text);
}

namespace
{
cStatistics* NewRecordingStatistics()
{
    return new cRecordingStatistics();
}
} // namespace

// In a cHudTest the saved maker is null, because cNoOverlay has already emptied it, and null is
// what comes back afterwards.
cOverlayHook::cOverlayHook() : m_saved(g_createStatistics)
{
    g_createStatistics = NewRecordingStatistics;
    cRecordingStatistics::s_calls.clear();
}

cOverlayHook::~cOverlayHook()
{
    g_createStatistics = m_saved;
    // The calls are gone once the hook ends, so they have to be read while it lives.
    cRecordingStatistics::s_calls.clear();
}

std::unique_ptr<cHud> MakeHud()
{
    auto hud = std::make_unique<cHud>();
    hud->InitHud();
    return hud;
}
} // namespace hudtest
