#pragma once
// Helpers of the head-up display tests: the demo data served through a file manager, a shader
// manager that knows the interface and HUD scripts (plain shaders: nothing needs a device), the
// recording renderer at a chosen screen size, a hand-written weapon table in g_gameData, log
// capture, a replaceable tick clock, and the recorded batches read back as sprites and lines.

#include "app/hud/Hud.h"
#include "menu/Statistics.h"
#include "render/Render.h"
#include "support/GameTestSupport.h"
#include "support/RenderRecorder.h"
#include "support/TestSupport.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class cFileManager;
class cQVSoundInterface;
class cGameData;
class cShaderManager;

namespace hudtest
{
// One drawn primitive, as the renderer queued it (view-space vertices) and in pixels.
struct tPrim
{
    bool m_line;  // a 2D line, else a sprite (bars are sprites of the triangle shader)
    int m_shader; // the batch's shader
    tRenderVertex m_v[4];
    // Pixels: a sprite's rectangle, a line's two ends.
    double m_x0, m_y0, m_x1, m_y1;
    // A sprite's texture rectangle and colour; a line's two colours in m_colour, m_colour1.
    float m_u0, m_v0, m_u1, m_v1;
    uint32_t m_colour, m_colour1;
};

// Every primitive drawn since the last call, in drawing order.
std::vector<tPrim> TakePrims(zrtest::cRenderRecorder& r);

// The same primitives drawn by the test's own calls on a second recorder of the same screen
// size (it stands in for `render` while the calls run).
std::vector<tPrim> DrawnBy(const std::function<void()>& calls);

// Whether two primitives are the same queue entries, bit for bit.
bool SamePrim(const tPrim& a, const tPrim& b);
// A readable line for failures.
std::string Describe(const tPrim& p);
// Compares two lists; records a failure naming the first difference.
void ExpectSamePrims(const std::vector<tPrim>& got, const std::vector<tPrim>& expected,
                     const char* what);

// The recording renderer at a screen size: its camera's 2D plane is the screen itself, so
// pixels map to the plane without scaling. Its line, wire and triangle shaders take the last
// slots, which the shader manager's own shaders never reach in a test.
inline constexpr int kLineShader = 4093, kWireShader = 4094, kTriangleShader = 4095;
class cRecorder : public zrtest::cRenderRecorder
{
public:
    cRecorder(int width, int height);
    void Resize(int width, int height);
};

// The demo data home, the shader scripts, the weapon table and a log capture for a test.
class cHudData
{
public:
    cHudData();
    ~cHudData();
    cHudData(const cHudData&) = delete;
    cHudData& operator=(const cHudData&) = delete;
    cShaderManager& Shaders() const { return *m_shaders; }
    const zrtest::TempDir& Dir() const { return m_dir; }

private:
    zrtest::TempDir m_dir;
    cFileManager* m_files;
    cFileManager* m_savedFiles;
    cShaderManager* m_shaders;
    cShaderManager* m_savedShaders;
    cGameData* m_savedData;
    cQVSoundInterface* m_savedSound;
};

// Loads the hand-written test table (tests/app/data/hud_gamedata.lua) through the game data's
// reader. TestWeapons lists its weapons as the HUD should find them: ids, short names and
// ammunition names (cut to the game data's 63 characters) and cross-hair styles.
struct tTestWeapon
{
    int m_id;
    const char* m_shortName;
    const char* m_ammo;
    int m_crosshair;
};
const std::vector<tTestWeapon>& TestWeapons();
void FillTestGameData(cGameData& data);

// The log lines and the tick clock of the game tests (their support is linked in).
using gametest::cLogLines;
using gametest::cTicks;
// Sets the game tests' stepped clock to a tick count.
inline void SetTicks(uint32_t now)
{
    cTicks::Advance(now - cTicks::Now());
}

// The glyph table of the demo HUD font, read from its file without cFont.
struct tFontMetrics
{
    float m_cellHeight = 0, m_spaceWidth = 0, m_spacing = 0;
    float m_widths[128] = {};
};
tFontMetrics ReadFontFile(const std::string& path);
// The demo data folder.
std::string DemoData();

// The real sound interface on the DirectSound driver over OpenAL Soft's null device, as
// g_soundInterface while it lives (the data home must be served first).
class cSoundScope
{
public:
    cSoundScope();
    ~cSoundScope();
    cSoundScope(const cSoundScope&) = delete;
    cSoundScope& operator=(const cSoundScope&) = delete;
    cQVSoundInterface* m_si;
};

// The score overlay of the tests: it records its calls (the menus make the real one). While a
// cOverlayHook lives, the HUD's overlays are made as these.
class cRecordingStatistics : public cStatistics
{
public:
    cRecordingStatistics() { ++s_made; }
    ~cRecordingStatistics() override { ++s_deleted; }
    void Init() override { s_calls.push_back("Init"); }
    void SetColor(uint32_t colour) override;
    void SetPlayers(int players, const char* message) override;
    void SetServerInfo(const char* text) override;
    void DrawMenu() override { s_calls.push_back("DrawMenu"); }

    static int s_made, s_deleted;
    static std::vector<std::string> s_calls;
};

// Keeps the menus' score overlay out while it lives: the HUD's tests see the recording overlay
// of a cOverlayHook, or none.
class cNoOverlay
{
public:
    cNoOverlay() : m_saved(g_createStatistics) { g_createStatistics = nullptr; }
    ~cNoOverlay() { g_createStatistics = m_saved; }
    cNoOverlay(const cNoOverlay&) = delete;
    cNoOverlay& operator=(const cNoOverlay&) = delete;

private:
    tCreateStatistics m_saved;
};

class cOverlayHook
{
public:
    cOverlayHook();
    ~cOverlayHook();

private:
    tCreateStatistics m_saved; // the menus' overlay, back when the hook goes
};

// A test with the data home, the shaders and the weapon table, on the recording renderer at
// 640 x 480.
class cHudTest : public testing::Test
{
protected:
    cNoOverlay m_noOverlay;
    cHudData m_data;
    cRecorder m_render{640, 480};
};

// A HUD made and initialised on the current renderer.
std::unique_ptr<cHud> MakeHud();
} // namespace hudtest
