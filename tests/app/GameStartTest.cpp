// The game program's start, run as a child in a scratch folder: data homes, registry keys, the
// folders it needs, the tool switch "-buildai".
#include "GameChild.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace
{
struct tGameRun
{
    int status;
    std::string out;
};

tGameRun RunGame(const zrtest::TempDir& dir, const std::string& arguments)
{
    // "-map" hosts a game on the game port.
    zrtest::GamePortLock port;
    tGameRun run;
    run.status = zrtest::RunCommand("cd '" + dir.Path() + "' && ZR_INSTANCE_LOCK='" + dir.Path() +
                                        "' XDG_DATA_HOME='" + dir.File("user") +
                                        "' ZR_REGISTRY_FILE='" + dir.File("registry.ini") + "' '" +
                                        ZR_GAME_PROGRAM + "' " + arguments + " 2>&1",
                                    &run.out);
    return run;
}

// The frames the renderer drew at the size given, from its closing line; -1 without that line.
int DrawnFrames(const std::string& out, const char* size = "640 x 480")
{
    const std::string mark = "Renderer 'DX8' drew ";
    const size_t at = out.find(mark);
    if (at == std::string::npos)
        return -1;
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    if (line.find(std::string("frame(s) at ") + size) == std::string::npos)
        return -1;
    return atoi(line.c_str() + mark.size());
}
} // namespace

TEST(GameStart, MakesItsFoldersAndRegistryKeysInTheUserFolder)
{
    zrtest::TempDir dir;
    std::filesystem::create_directories(dir.File("work"));
    tGameRun run = RunGame(dir, "-files -nointro -frames 1");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("user/zr/Save")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("user/zr/Data/Library")));
    EXPECT_NE(zrtest::ReadFileText(dir.File("registry.ini")).find("\\Parental]\nLock=sz:"),
              std::string::npos);
    EXPECT_NE(run.out.find("[PAK     ] Used Files"), std::string::npos) << run.out;
    EXPECT_NE(zrtest::ReadFileText(dir.File("debug.log")).find("[SHUTDOWN] < Shutting Down\n"),
              std::string::npos);
}

TEST(GameStart, BuildAiWritesTheClassScriptAndEnds)
{
    zrtest::TempDir dir;
    tGameRun run = RunGame(dir, "-buildai");
    EXPECT_EQ(run.status, 0) << run.out;
    ASSERT_TRUE(std::filesystem::exists(dir.File("ai.lua")));
    EXPECT_EQ(zrtest::RunCommand("luac5.1 -p '" + dir.File("ai.lua") + "'"), 0);
    EXPECT_EQ(run.out.find("Data\\Library"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.File("user/zr/Save")));
}

TEST(GameStart, LoadsTheDemoLevelFromASecondHome)
{
    zrtest::TempDir dir;
    tGameRun run =
        RunGame(dir, std::string("+path '") + ZR_DEMO_DATA + "' -nointro -frames 1 -map demo");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("[APP     ] Level 'demo': "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("path grid of "), std::string::npos) << run.out;
    // A level that is not there: the server's report, and the game ends with a failure status.
    run = RunGame(dir,
                  std::string("+path '") + ZR_DEMO_DATA + "' -nointro -frames 20 -map nosuchlevel");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.out.find("failed to load map 'nosuchlevel'"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("ERROR : SERVER ERROR: '"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("player spawned"), std::string::npos) << run.out;
}

TEST(GameStart, BrokenOrEndlessSettingsFilesLeaveTheDefaults)
{
    // The player's own copies of the settings files, in the first data home (before the demo
    // data), each broken or endless: the start goes on with the defaults.
    const struct
    {
        const char* m_render;
        const char* m_sound;
        const char* m_environment;
    } runs[] = {
        {"WIDTH = 800 HEIGHT = (\n", "Gain = 10\nwhile true do end\n",
         "Environment(0, \"GENERIC\")\nerror(\"boom\")\n"},
        {"WIDTH = 800\nwhile true do end\n", "error(\"boom\")\n", "while true do end\n"},
    };
    for (const auto& r : runs)
    {
        zrtest::TempDir dir;
        const std::string home = dir.File("user/zr/Data");
        std::filesystem::create_directories(home + "/Cfg");
        std::filesystem::create_directories(home + "/Sound");
        zrtest::WriteFileText(home + "/Cfg/render.cfg", r.m_render);
        zrtest::WriteFileText(home + "/Cfg/sound.cfg", r.m_sound);
        zrtest::WriteFileText(home + "/Sound/env.cfg", r.m_environment);
        const tGameRun run =
            RunGame(dir, std::string("+path '") + ZR_DEMO_DATA + "' -nointro -frames 20 -map demo");
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("'Cfg\\render.cfg' could not be run; the defaults apply"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("'Cfg\\sound.cfg' could not be run; the defaults apply"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("Sound\\env.cfg stopped at its first fault"), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("runs too long"), std::string::npos) << run.out;
        // The default display, and the sound settings written anew with their defaults.
        EXPECT_GT(DrawnFrames(run.out), 0) << run.out;
        EXPECT_EQ(zrtest::ReadFileText(home + "/Cfg/sound.cfg").find("BPS = 44100\nGain = "), 0u);
    }
}

// A data home's own game data and sound environment, each ending in a pattern that kept the
// string library busy for minutes inside one call (the start of the game data's run was killed
// after 200 s): each script stops at its budget, and the start goes on to play the level.
TEST(GameStart, AHostilePatternInTheDataScriptsStopsAtItsBudget)
{
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    const std::string home = dir.File("game/user/zr/Data");
    std::filesystem::create_directories(home + "/Script/Game");
    std::filesystem::create_directories(home + "/Sound");
    const std::string gameData =
        zrtest::ReadFileText(std::string(ZR_DEMO_DATA) + "/Script/Game/gamedata.lua");
    ASSERT_FALSE(gameData.empty());
    zrtest::WriteFileText(home + "/Script/Game/gamedata.lua",
                          gameData + "\nlocal s = string.rep(\"a\", 400)\n"
                                     "local i = string.find(s, \".-.-.-.-b\")\n");
    zrtest::WriteFileText(home + "/Sound/env.cfg",
                          "Environment(0, \"GENERIC\")\n"
                          "gsub(strrep(\"a\", 20000), \"%a-%a-%a-%a-b\", \"x\")\n");
    zrtest::cGameChild game(dir.File("game"), std::string("+path '") + ZR_DEMO_DATA +
                                                  "' -nointro -frames 20 -map demo");
    EXPECT_EQ(game.Wait(120.0), 0) << game.Output();
    const std::string out = game.Output();
    EXPECT_NE(out.find("script ran out of its instruction budget"), std::string::npos) << out;
    EXPECT_NE(out.find("runs too long"), std::string::npos) << out;
    EXPECT_NE(out.find("Sound\\env.cfg stopped at its first fault"), std::string::npos) << out;
    EXPECT_NE(out.find("[APP     ] Level 'demo': "), std::string::npos) << out;
    EXPECT_NE(out.find("player spawned"), std::string::npos) << out;
}

TEST(GameStart, ADataHomeMadeOfLinksIsSeenWhole)
{
    // A packaged install's layout: every entry of the second home is a link into the demo data,
    // and one folder links back to the home.
    zrtest::TempDir dir;
    const std::string linked = dir.File("linked");
    std::filesystem::create_directories(linked);
    for (const auto& entry : std::filesystem::directory_iterator(ZR_DEMO_DATA))
        std::filesystem::create_directory_symlink(entry.path(),
                                                  linked + "/" + entry.path().filename().string());
    std::filesystem::create_directory_symlink(linked, linked + "/Loop");
    const tGameRun run = RunGame(dir, "+path '" + linked + "' -nointro -frames 20 -map demo");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("[APP     ] Level 'demo': "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("player spawned"), std::string::npos) << run.out;
    EXPECT_GT(DrawnFrames(run.out), 0) << run.out;
    EXPECT_EQ(run.out.find("could not be loaded"), std::string::npos) << run.out;
}

TEST(GameStart, StartsAndStopsTheSoundSystem)
{
    zrtest::TempDir dir;
    tGameRun run =
        RunGame(dir, std::string("+path '") + ZR_DEMO_DATA + "' -nointro -frames 1 -map demo");
    EXPECT_EQ(run.status, 0) << run.out;
    const size_t init = run.out.find("[SOUND   ] Initializing sound...\n");
    const size_t level = run.out.find("[SOUND   ] Level 'demo': ");
    const size_t destroy = run.out.find("Destroying sound system\n");
    EXPECT_NE(init, std::string::npos) << run.out;
    ASSERT_NE(level, std::string::npos) << run.out;
    // The grid's 100 rooms and 180 corridors, the room upstairs and the two shafts up to it.
    EXPECT_NE(run.out.find("environment sound instances in 283 rooms", level), std::string::npos);
    EXPECT_NE(destroy, std::string::npos);
    EXPECT_NE(run.out.find("Closing sound..."), std::string::npos);
    EXPECT_NE(run.out.find("OK\n", destroy), std::string::npos);
    EXPECT_LT(init, level);
    // The settings, written in the user's data folder.
    const std::string settings = zrtest::ReadFileText(dir.File("user/zr/Data/Cfg/sound.cfg"));
    EXPECT_EQ(settings.find("BPS = 44100\nGain = "), 0u) << settings;
    EXPECT_NE(settings.find("MusicSleepNeeded = 1\n"), std::string::npos);
}

TEST(GameStart, DrawsFramesFromRenderCfgAndTakesAScreenshot)
{
    zrtest::TempDir dir;
    tGameRun run = RunGame(dir, std::string("+path '") + ZR_DEMO_DATA +
                                    "' -nointro -map demo -frames 20 -snapshot");
    EXPECT_EQ(run.status, 0) << run.out;
    // The demo render.cfg: a 640 x 480 window.
    EXPECT_GT(DrawnFrames(run.out), 0) << run.out;
    // Every shader script ran, and the renderer's shaders loaded from them.
    EXPECT_NE(run.out.find("Loading shaders : 'SHADERS\\RENDERER.SCRIPT'"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("could not be loaded"), std::string::npos) << run.out;
    std::string shot;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        if (e.path().extension() == ".tga")
            shot = e.path().string();
    ASSERT_FALSE(shot.empty());
    const std::string bytes = zrtest::ReadFileText(shot);
    ASSERT_GE(bytes.size(), 18u);
    const int width = uint8_t(bytes[12]) | uint8_t(bytes[13]) << 8,
              height = uint8_t(bytes[14]) | uint8_t(bytes[15]) << 8;
    EXPECT_EQ(bytes.size(), 18u + size_t(width) * size_t(height) * 4);
    // An image viewer's decoder reads it, when netpbm is installed.
    if (zrtest::RunCommand("command -v tgatoppm > /dev/null") == 0)
    {
        std::string ppm;
        EXPECT_EQ(zrtest::RunCommand("tgatoppm '" + shot + "' 2>/dev/null | head -c 2", &ppm), 0);
        EXPECT_EQ(ppm, "P6");
    }
    // Without the renderer's configuration the defaults apply; a dedicated server without a
    // level opens the front end, as any start without one does.
    run = RunGame(dir, "-dedicated -frames 3");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("front-end menu opened in mode 3"), std::string::npos) << run.out;
}

namespace
{
// The screenshot of a run's first frame: pixels not black, and up to 64 distinct colours.
void ShotPixels(const zrtest::TempDir& dir, size_t* lit, std::set<uint32_t>* colours)
{
    std::string shot;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        if (e.path().extension() == ".tga")
            shot = e.path().string();
    ASSERT_FALSE(shot.empty());
    const std::string bytes = zrtest::ReadFileText(shot);
    std::filesystem::remove(shot);
    ASSERT_GE(bytes.size(), 18u);
    const size_t width = uint8_t(bytes[12]) | uint8_t(bytes[13]) << 8,
                 height = uint8_t(bytes[14]) | uint8_t(bytes[15]) << 8;
    ASSERT_EQ(bytes.size(), 18u + width * height * 4);
    for (size_t i = 18; i + 4 <= bytes.size(); i += 4)
    {
        const uint32_t bgr =
            uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8 | uint32_t(uint8_t(bytes[i + 2])) << 16;
        *lit += (bgr & 0xf0f0f0) != 0;
        if (colours->size() < 64)
            colours->insert(bgr);
    }
}
} // namespace

TEST(GameStart, DrawsTheLevelGivenByMap)
{
    zrtest::TempDir dir;
    // Without a game the front end shows: its frames are drawn and the first is shot.
    tGameRun run =
        RunGame(dir, std::string("+path '") + ZR_DEMO_DATA + "' -nointro -frames 3 -snapshot");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(DrawnFrames(run.out), 3) << run.out;
    int menuShots = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        if (e.path().extension() == ".tga")
        {
            ++menuShots;
            std::filesystem::remove(e.path());
        }
    EXPECT_EQ(menuShots, 1);
    run = RunGame(dir, std::string("+path '") + ZR_DEMO_DATA +
                           "' -nointro -map demo -frames 20 -snapshot");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("[APP     ] Level 'demo': "), std::string::npos) << run.out;
    // Every shader the level, its light engine and its models load is defined by the demo's
    // scripts.
    EXPECT_EQ(run.out.find("could not be loaded"), std::string::npos) << run.out;
    // The player's first view: the textured, light-mapped room covers most of the frame, in many
    // colours.
    size_t lit = 0;
    std::set<uint32_t> colours;
    ShotPixels(dir, &lit, &colours);
    EXPECT_GT(lit, size_t(640 * 480 / 2));
    EXPECT_GE(colours.size(), 64u);
}
