// The player profiles: real files in a temporary save folder, checked against a writer and reader
// of the file layout written here from the offsets (not from the engine's records), and damaged
// or hostile files.

#include "menu/Profile.h"

#include "app/GameAppFlags.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "foundation/io/GameFileBuffer.h"
#include "game/client/KeyActions.h"
#include "menu/MenuSettings.h"
#include "model/Bone.h"
#include "objects/GameData.h"
#include "objects/weapon/ItemOptions.h"
#include "render/Render.h"
#include "support/TestSupport.h"
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using tProfileBytes = std::vector<uint8_t>;

// Sizes and offsets of the file, from the layout tables.
constexpr size_t kFileGame = 2018568;
constexpr size_t kFileEmpty = 9060;
constexpr size_t kFileLevel = 15768;
constexpr size_t kFileTail = 68 + 2084 + 6644;

// Three levels, five weapons (ids 2: team 1, 3: team 0, 5: both, 99 and 7: team 0), four
// characters (the lead, a skin of each side, a skin of neither).
constexpr const char* kProfileGameData = R"(
DefineLevel() Set("name", "Training Yard") Set("bsp", "yard") Set("singleplayer", "1")
DefineLevel() Set("name", "Harbour") Set("bsp", "harbour") Set("singleplayer", "1")
DefineLevel() Set("name", "Arena") Set("bsp", "arena") Set("singleplayer", "0")
DefineWeapon() Set("shortname", "A") Set("id", "2") Set("type", "11")
DefineWeapon() Set("shortname", "B") Set("id", "3") Set("type", "11")
DefineWeapon() Set("shortname", "C") Set("id", "5") Set("type", "12")
DefineWeapon() Set("shortname", "D") Set("id", "99") Set("type", "14")
DefineWeapon() Set("shortname", "E") Set("id", "7") Set("type", "13")
DefineCharacter() Set("id", "1") Set("name", "Odo Brack") Set("modeltype", "1") Set("team", "0")
DefineCharacter() Set("id", "2") Set("name", "Trooper") Set("modeltype", "2") Set("team", "0")
DefineCharacter() Set("id", "3") Set("name", "Raider") Set("modeltype", "2") Set("team", "1")
DefineCharacter() Set("id", "4") Set("name", "Neutral") Set("modeltype", "2") Set("team", "5")
)";

int32_t WordAt(const tProfileBytes& b, size_t at)
{
    return int32_t(uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
                   uint32_t(b.at(at + 3)) << 24);
}

void PutWord(tProfileBytes& b, size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = uint8_t(uint32_t(v) >> (8 * i));
}

void PutText(tProfileBytes& b, size_t at, const std::string& text)
{
    std::copy(text.begin(), text.end(), b.begin() + long(at));
}

std::string TextAt(const tProfileBytes& b, size_t at, size_t size)
{
    const std::string raw(b.begin() + long(at), b.begin() + long(at + size));
    return raw.substr(0, raw.find('\0'));
}

// The file writer of the test: a profile of `games` games, every byte zero but what the test
// puts; the offsets of the parts.
struct tProfileImage
{
    explicit tProfileImage(int games) : m_games(games), m_bytes(kFileEmpty + games * kFileGame) {}
    size_t Game(int g) const { return 264 + size_t(g) * kFileGame; }
    size_t Level(int g, int l) const { return Game(g) + 260 + size_t(l) * kFileLevel; }
    size_t Character(int g, int l, int c) const { return Level(g, l) + 5400 + size_t(c) * 80; }
    size_t CurrentLevel(int g) const { return Game(g) + kFileGame - 4; }
    size_t Options() const { return Game(m_games); }
    size_t Controls() const { return Options() + 68; }
    size_t Multiplayer() const { return Controls() + 2084; }

    int m_games;
    tProfileBytes m_bytes;
};

tProfileBytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return tProfileBytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const tProfileBytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::string>* g_profileLog = nullptr;

int KeepProfileLog(const char* text)
{
    if (g_profileLog && text)
        g_profileLog->push_back(text);
    return 0;
}

// A save folder of its own, the game data above and the game's settings restored afterwards.
class ProfileStore : public testing::Test
{
protected:
    void SetUp() override
    {
        m_files = new cFileManager(".zip", 2, ".kelto");
        m_files->AddHomeDirectory(m_dir.Path().c_str());
        m_files->SetUserFolder(m_dir.File("user").c_str());
        m_savedFiles = g_fileManager;
        g_fileManager = m_files;
        ASSERT_EQ(m_data.LoadText(kProfileGameData, strlen(kProfileGameData), "profile test"), 1);
        m_savedData = g_gameData;
        g_gameData = &m_data;
        m_savedProfile = g_profile;
        g_profile = nullptr;
        m_saveFolder = m_dir.File("user/Save");
        fs::create_directories(m_saveFolder);
        g_profileLog = &m_log;
        SetLogHook(KeepProfileLog);
        m_savedSettings = {g_ragdollDeaths, g_teamColorsSetting,  g_aimStyle,    g_autoPickWeapons,
                           g_detailedSky,   g_drawRain,           g_playerTired, g_shadowMode,
                           rMinLodLevel,    g_profileListShowFlag};
    }
    void TearDown() override
    {
        SetLogHook(nullptr);
        g_profileLog = nullptr;
        delete g_profile;
        g_profile = m_savedProfile;
        g_gameData = m_savedData;
        g_fileManager = m_savedFiles;
        delete m_files;
        int* settings[] = {&g_ragdollDeaths,      &g_teamColorsSetting, &g_aimStyle,
                           &g_autoPickWeapons,    &g_detailedSky,       &g_drawRain,
                           &g_playerTired,        &g_shadowMode,        &rMinLodLevel,
                           &g_profileListShowFlag};
        for (size_t i = 0; i < m_savedSettings.size(); ++i)
            *settings[i] = m_savedSettings[i];
        memset(g_lastProfileFile, 0, sizeof g_lastProfileFile);
        ResetMPGameTypes();
    }
    std::string SavePath(const std::string& name) const { return m_saveFolder + "/" + name; }
    int LogCount(const std::string& part) const
    {
        int n = 0;
        for (const std::string& line : m_log)
            n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

    zrtest::TempDir m_dir;
    cFileManager* m_files = nullptr;
    cFileManager* m_savedFiles = nullptr;
    cGameData m_data;
    cGameData* m_savedData = nullptr;
    cProfile* m_savedProfile = nullptr;
    std::string m_saveFolder;
    std::vector<std::string> m_log;
    std::vector<int> m_savedSettings;
};

TEST_F(ProfileStore, ANewProfileHasTheDefaultsOfEveryBlockAndSavesTo9060Bytes)
{
    cProfile p;
    ASSERT_EQ(p.Save("save1.profile"), 1);
    const tProfileBytes b = ReadBytes(SavePath("save1.profile"));
    ASSERT_EQ(b.size(), kFileEmpty);
    tProfileImage at(0);
    EXPECT_EQ(TextAt(b, 0, 256), "Profile is NOT INITIALIZED");
    EXPECT_EQ(WordAt(b, 256), 0);
    EXPECT_EQ(WordAt(b, 260), -1);
    const int32_t options[17] = {0, 0, 0, 0, 1, 0, 1, 1, 1, 2, 0, 1, 1, 1, 0, 1, 0};
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(WordAt(b, at.Options() + 4 * i), options[i]) << "option " << i;
    for (int j = 0; j < 256; ++j)
    {
        const int32_t key = j < kKeyActionCount ? GetDefaultKeyAction(j).m_key1 : 0;
        const int32_t alt = j < kKeyActionCount ? GetDefaultKeyAction(j).m_key2 : 0;
        EXPECT_EQ(WordAt(b, at.Controls() + 4 * j), key) << j;
        EXPECT_EQ(WordAt(b, at.Controls() + 1024 + 4 * j), alt) << j;
    }
    EXPECT_EQ(WordAt(b, at.Controls() + 2048 + 16 + 8), 50);
    EXPECT_EQ(WordAt(b, at.Controls() + 2048 + 16 + 12), 50);
    const size_t m = at.Multiplayer();
    EXPECT_EQ(TextAt(b, m + 264, 256), "Pell Arvo");
    EXPECT_EQ(TextAt(b, m + 520, 256), "no_name");
    EXPECT_EQ(WordAt(b, m + 776), 8);
    // Kit rows by weapon: id, allowed, team 0, team 1; the sixth row is empty.
    const int32_t kit[6][4] = {{2, 1, 0, 1},  {3, 1, 1, 0}, {5, 1, 1, 1},
                               {99, 1, 0, 0}, {7, 1, 1, 0}, {0, 0, 0, 0}};
    for (int n = 0; n < 6; ++n)
        for (int w = 0; w < 4; ++w)
            EXPECT_EQ(WordAt(b, m + 1040 + 16 * n + 4 * w), kit[n][w]) << n << "," << w;
    // Model rows only for the three skins: id, index, allowed, team 0, team 1.
    const int32_t models[4][5] = {{2, 1, 1, 1, 0}, {3, 2, 1, 0, 1}, {4, 3, 1, 0, 0}, {}};
    for (int n = 0; n < 4; ++n)
        for (int w = 0; w < 5; ++w)
            EXPECT_EQ(WordAt(b, m + 3088 + 20 * n + 4 * w), models[n][w]) << n << "," << w;
    EXPECT_EQ(WordAt(b, m + 5648), 3);
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(memcmp(b.data() + m + 5652 + 248 * d, &g_mpGameTypes[kMPGameTypeCount + d], 248),
                  0)
            << d;
    EXPECT_EQ(TextAt(b, m + 5652, 128), "Deathmatch");

    cProfile named;
    named.CreateNewProfile(nullptr);
    EXPECT_STREQ(named.displayName, "Default Profile");
    named.CreateNewProfile("Tamsin Vale");
    EXPECT_STREQ(named.displayName, "Tamsin Vale");
    EXPECT_EQ(named.gameCount, 0);
}

// A new profile plays multiplayer games under its own name, which the player may change; a blank
// name is the profile's own again, and a profile nobody made has the game's default name.
TEST_F(ProfileStore, ANewProfileJoinsMultiplayerGamesUnderItsOwnName)
{
    cProfile p;
    EXPECT_STREQ(p.GetMultiplayerName(), "Pell Arvo");
    p.CreateNewProfile("Tamsin Vale");
    EXPECT_STREQ(p.multiplayer.playerName, "Tamsin Vale");
    EXPECT_STREQ(p.GetMultiplayerName(), "Tamsin Vale");
    ASSERT_EQ(p.Save("save1.profile"), 1);
    EXPECT_EQ(TextAt(ReadBytes(SavePath("save1.profile")), tProfileImage(0).Multiplayer() + 264,
                     256),
              "Tamsin Vale");
    snprintf(p.multiplayer.playerName, sizeof p.multiplayer.playerName, "%s", "Odo Brack");
    EXPECT_STREQ(p.GetMultiplayerName(), "Odo Brack");
    snprintf(p.multiplayer.playerName, sizeof p.multiplayer.playerName, "%s", "  ");
    EXPECT_STREQ(p.GetMultiplayerName(), "Tamsin Vale");
}

TEST_F(ProfileStore, ANewGameUnlocksTheFirstTwoLevelsAndHasNoTeam)
{
    cProfile p;
    p.CreateNewGame("");
    ASSERT_EQ(p.gameCount, 1);
    ASSERT_EQ(p.currentGame, 0);
    const cProfileGame& g = *p.GetCurrentGame();
    EXPECT_STREQ(g.name, "Default GAME");
    for (int l = 0; l < kProfileLevels; ++l)
    {
        EXPECT_EQ(g.levels[l].unlocked, l < 2 ? 1 : 0) << l;
        EXPECT_EQ(g.levels[l].levelIndex, l < 3 ? l : -1) << l;
    }
    for (const tLevelProgress& level : g.levels)
    {
        for (const tCharacterProgress& c : level.characters)
        {
            ASSERT_EQ(c.teamState, 25);
            ASSERT_EQ(c.flag, 1);
            ASSERT_EQ(c.position, -1);
            for (int item : c.items)
                ASSERT_EQ(item, -1);
        }
        for (int slot : level.planningSlots)
            ASSERT_EQ(slot, -1);
    }
    p.CreateNewGame("Odo Brack's campaign");
    EXPECT_EQ(p.currentGame, 1);
    EXPECT_STREQ(p.games[1]->name, "Odo Brack's campaign");
    EXPECT_STREQ(p.games[0]->name, "Default GAME");

    // One level in the game data: only level 0 exists and is open.
    cGameData one;
    const char* text = R"(DefineLevel() Set("name", "Yard") Set("bsp", "yard"))";
    ASSERT_EQ(one.LoadText(text, strlen(text), "one level"), 1);
    g_gameData = &one;
    cProfileGame single;
    g_gameData = &m_data;
    EXPECT_EQ(single.levels[0].unlocked, 1);
    EXPECT_EQ(single.levels[1].unlocked, 0);
    EXPECT_EQ(single.levels[1].levelIndex, -1);
}

// Random profiles written by the engine are read back identically, saved again to the same bytes,
// and their bytes sit where the layout puts them.
TEST_F(ProfileStore, TwoGamesRoundTripByteForByteAndMatchTheLayout)
{
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto value = [&] { return int32_t(random() % 200) - 1; };
    cProfile p;
    p.CreateNewProfile("Tamsin Vale");
    p.CreateNewGame("First");
    p.CreateNewGame("Second");
    p.currentGame = 0;
    for (int g = 0; g < 2; ++g)
    {
        cProfileGame& game = *p.games[g];
        game.difficulty = g ? 4 : 1;
        game.currentLevel = 1 + g;
        for (int l = 0; l < 3; ++l)
        {
            tLevelProgress& level = game.levels[l];
            level.resultCount = value();
            level.debriefLineCount = int32_t(random() % 6);
            snprintf(level.debriefLines[0], kProfileDebriefLineSize, "line %d", value());
            snprintf(level.missionTime, sizeof level.missionTime, "Time: %02d:07", l);
            for (tCharacterProgress& c : level.characters)
            {
                c.items[random() % 5] = value();
                c.teamState = 25 + int32_t(random() % 3);
                c.position = value();
                c.shotsFired = value();
                c.accuracy = float(value()) / 3.0f;
                c.hitsReceived = value();
            }
            level.planningSlots[random() % 32] = value();
        }
    }
    p.options.shadows = 1;
    p.options.teamIcons = 1;
    p.controls.primaryKeys[200] = 489;
    p.controls.alwaysRun = 1;
    snprintf(p.multiplayer.serverPassword, sizeof p.multiplayer.serverPassword, "pw");
    p.multiplayer.gameDefinitions[2].m_captureLimit = 12;
    ASSERT_EQ(p.Save(nullptr), 1);
    EXPECT_STREQ(p.fileName, "save1.profile");
    const tProfileBytes b = ReadBytes(SavePath("save1.profile"));
    ASSERT_EQ(b.size(), kFileEmpty + 2 * kFileGame);

    tProfileImage at(2);
    EXPECT_EQ(TextAt(b, 0, 256), "Tamsin Vale");
    EXPECT_EQ(WordAt(b, 256), 2);
    EXPECT_EQ(WordAt(b, 260), 0);
    EXPECT_EQ(TextAt(b, at.Game(1), 256), "Second");
    EXPECT_EQ(WordAt(b, at.Game(1) + 256), 4);
    EXPECT_EQ(WordAt(b, at.CurrentLevel(1)), 2);
    const tLevelProgress& level = p.games[1]->levels[2];
    EXPECT_EQ(WordAt(b, at.Level(1, 2) + 4), level.resultCount);
    EXPECT_EQ(WordAt(b, at.Level(1, 2) + 8), 2);
    EXPECT_EQ(WordAt(b, at.Level(1, 2) + 5140), level.debriefLineCount);
    EXPECT_EQ(TextAt(b, at.Level(1, 2) + 20, 1024), level.debriefLines[0]);
    EXPECT_EQ(TextAt(b, at.Level(1, 2) + 5144, 256), "Time: 02:07");
    const tCharacterProgress& c = level.characters[127];
    EXPECT_EQ(WordAt(b, at.Character(1, 2, 127) + 32), c.teamState);
    EXPECT_EQ(WordAt(b, at.Character(1, 2, 127) + 40), c.position);
    EXPECT_EQ(WordAt(b, at.Character(1, 2, 127) + 76), c.hitsReceived);
    float accuracy;
    const int32_t bits = WordAt(b, at.Character(1, 2, 127) + 56);
    memcpy(&accuracy, &bits, 4);
    EXPECT_EQ(accuracy, c.accuracy);
    EXPECT_EQ(WordAt(b, at.Options() + 56), 1);
    EXPECT_EQ(WordAt(b, at.Options() + 64), 1);
    EXPECT_EQ(WordAt(b, at.Controls() + 800), 489);
    EXPECT_EQ(WordAt(b, at.Controls() + 2080), 1);
    EXPECT_EQ(TextAt(b, at.Multiplayer() + 784, 256), "pw");
    EXPECT_EQ(WordAt(b, at.Multiplayer() + 5652 + 2 * 248 + 232), 12);

    cProfile back;
    ASSERT_EQ(back.Load("save1.profile"), 1);
    EXPECT_STREQ(back.fileName, "save1.profile");
    ASSERT_EQ(back.gameCount, 2);
    EXPECT_EQ(back.currentGame, 0);
    for (int g = 0; g < 2; ++g)
    {
        EXPECT_STREQ(back.games[g]->name, p.games[g]->name);
        EXPECT_EQ(back.games[g]->difficulty, p.games[g]->difficulty);
        EXPECT_EQ(back.games[g]->currentLevel, p.games[g]->currentLevel);
        EXPECT_EQ(memcmp(back.games[g]->levels, p.games[g]->levels, sizeof p.games[g]->levels), 0)
            << g;
    }
    EXPECT_EQ(memcmp(&back.options, &p.options, sizeof p.options), 0);
    EXPECT_EQ(memcmp(&back.controls, &p.controls, sizeof p.controls), 0);
    EXPECT_EQ(memcmp(&back.multiplayer, &p.multiplayer, sizeof p.multiplayer), 0);
    ASSERT_EQ(back.Save("save2.profile"), 1);
    EXPECT_EQ(ReadBytes(SavePath("save2.profile")), b);
    // Its own names given back to it.
    ASSERT_EQ(back.Load(back.fileName), 1);
    EXPECT_STREQ(back.fileName, "save2.profile");
    EXPECT_EQ(back.gameCount, 2);
    back.CreateNewProfile(back.displayName);
    EXPECT_STREQ(back.displayName, "Tamsin Vale");
    // No temporary file is left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_saveFolder), fs::directory_iterator()), 2);
}

// A file of the test's own writer: two games, results in level 0.
TEST_F(ProfileStore, AFileOfTheLayoutLoadsIntoTheFields)
{
    tProfileImage f(2);
    PutText(f.m_bytes, 0, "Odo Brack");
    PutWord(f.m_bytes, 256, 2);
    PutWord(f.m_bytes, 260, 1);
    PutText(f.m_bytes, f.Game(1), "Second run");
    PutWord(f.m_bytes, f.Game(1) + 256, 2);
    PutWord(f.m_bytes, f.Level(1, 0), 1);
    PutWord(f.m_bytes, f.Level(1, 0) + 4, 3);
    PutWord(f.m_bytes, f.Level(1, 0) + 8, 0);
    PutText(f.m_bytes, f.Level(1, 0) + 20 + 1024, "Hostages freed");
    PutWord(f.m_bytes, f.Level(1, 0) + 5140, 2);
    PutText(f.m_bytes, f.Level(1, 0) + 5144, "Time: 12:34");
    PutWord(f.m_bytes, f.Character(1, 0, 0) + 8 + 16, 44);
    PutWord(f.m_bytes, f.Character(1, 0, 0) + 48, 17);
    PutWord(f.m_bytes, f.Character(1, 0, 3) + 32, 27);
    PutWord(f.m_bytes, f.Level(1, 0) + 15640 + 31 * 4, 9);
    PutWord(f.m_bytes, f.CurrentLevel(1), 1);
    PutWord(f.m_bytes, f.Options() + 40, 1);
    PutWord(f.m_bytes, f.Controls() + 4 * 5, 57);
    PutWord(f.m_bytes, f.Controls() + 2048 + 16 + 4, 1);
    PutText(f.m_bytes, f.Multiplayer() + 520, "Harbour night");
    PutWord(f.m_bytes, f.Multiplayer() + 5648, 1);
    PutWord(f.m_bytes, f.Multiplayer() + 3088 + 4, 2);
    WriteBytes(SavePath("two_games.profile"), f.m_bytes);

    cProfile p;
    ASSERT_EQ(p.Load("two_games.profile"), 1);
    EXPECT_STREQ(p.displayName, "Odo Brack");
    ASSERT_EQ(p.gameCount, 2);
    ASSERT_EQ(p.GetCurrentGame(), p.games[1]);
    const cProfileGame& g = *p.games[1];
    EXPECT_STREQ(g.name, "Second run");
    EXPECT_EQ(g.difficulty, 2);
    EXPECT_EQ(g.currentLevel, 1);
    EXPECT_EQ(g.levels[0].resultCount, 3);
    EXPECT_STREQ(g.levels[0].debriefLines[1], "Hostages freed");
    EXPECT_EQ(g.levels[0].debriefLineCount, 2);
    EXPECT_STREQ(g.levels[0].missionTime, "Time: 12:34");
    EXPECT_EQ(g.levels[0].characters[0].items[4], 44);
    EXPECT_EQ(g.levels[0].characters[0].shotsFired, 17);
    EXPECT_EQ(g.levels[0].characters[3].teamState, 27);
    EXPECT_EQ(g.levels[0].planningSlots[31], 9);
    EXPECT_EQ(p.options.painEffects, 1);
    EXPECT_EQ(p.controls.primaryKeys[5], 57);
    EXPECT_EQ(p.controls.invertVerticalAxis, 1);
    EXPECT_STREQ(p.multiplayer.serverName, "Harbour night");
    EXPECT_EQ(p.multiplayer.modelCount, 1);
    EXPECT_EQ(p.multiplayer.modelRestrictions[0].characterIndex, 2);
    // Written back, the engine's file is the same bytes.
    ASSERT_EQ(p.Save(nullptr), 1);
    EXPECT_EQ(ReadBytes(SavePath("two_games.profile")), f.m_bytes);
}

// Damaged and hostile files load within bounds, keep the defaults where they hold nothing whole,
// and are never written.
TEST_F(ProfileStore, DamagedAndHostileFilesLoadWithinBoundsAndStayUntouched)
{
    struct tCase
    {
        const char* m_name;
        tProfileBytes m_bytes;
        int m_games;
        int m_current;
        int m_currentLevel; // of game 0 when there is one
        bool m_tailRead;    // the blocks after the games were read
        std::string m_displayName;
    };
    std::vector<tCase> cases;

    tProfileImage whole(1);
    PutText(whole.m_bytes, 0, "Tamsin Vale");
    PutWord(whole.m_bytes, 256, 1);
    PutWord(whole.m_bytes, 260, 0);
    PutWord(whole.m_bytes, whole.CurrentLevel(0), 4);
    PutWord(whole.m_bytes, whole.Options() + 44, 0); // ragdollDamage: default 1
    // short.profile: cut inside the second level record of the only game.
    tProfileBytes cut(whole.m_bytes.begin(), whole.m_bytes.begin() + long(whole.Level(0, 1) + 100));
    cases.push_back({"short.profile", cut, 0, -1, 0, false, "Tamsin Vale"});
    // hostile_counts.profile: a count of 70000 over one game, a current game and level far out,
    // a level index beyond the game data, key codes outside the input, too many model rows.
    tProfileImage hostile(1);
    PutText(hostile.m_bytes, 0, std::string(256, 'H'));
    PutWord(hostile.m_bytes, 256, 70000);
    PutWord(hostile.m_bytes, 260, 5000);
    PutWord(hostile.m_bytes, hostile.CurrentLevel(0), 900);
    PutWord(hostile.m_bytes, hostile.Level(0, 1) + 8, 3);
    PutWord(hostile.m_bytes, hostile.Level(0, 2) + 8, -9);
    PutWord(hostile.m_bytes, hostile.Level(0, 0) + 8, 2);
    PutWord(hostile.m_bytes, hostile.Level(0, 0) + 5140, 99);
    PutText(hostile.m_bytes, hostile.Level(0, 0) + 20, std::string(1024, 'x'));
    PutWord(hostile.m_bytes, hostile.Options() + 44, 0);
    PutWord(hostile.m_bytes, hostile.Controls() + 0, 490);
    PutWord(hostile.m_bytes, hostile.Controls() + 4, 100000);
    PutWord(hostile.m_bytes, hostile.Controls() + 1024 + 8, -7);
    PutWord(hostile.m_bytes, hostile.Controls() + 12, 489);
    PutWord(hostile.m_bytes, hostile.Controls() + 16, -1);
    PutWord(hostile.m_bytes, hostile.Multiplayer() + 5648, 500);
    PutWord(hostile.m_bytes, hostile.Multiplayer() + 3088 + 4, 200);
    PutWord(hostile.m_bytes, hostile.Multiplayer() + 3088 + 24, -3);
    PutWord(hostile.m_bytes, hostile.Multiplayer() + 3088 + 44, 127);
    cases.push_back(
        {"hostile_counts.profile", hostile.m_bytes, 1, 0, 127, true, std::string(255, 'H')});
    // Negative counts: no games, the blocks right after the header.
    tProfileImage negative(0);
    PutWord(negative.m_bytes, 256, -5);
    PutWord(negative.m_bytes, 260, -20);
    cases.push_back({"negative.profile", negative.m_bytes, 0, -1, 0, true, ""});
    cases.push_back({"empty.profile", {}, 0, -1, 0, false, "Profile is NOT INITIALIZED"});
    cases.push_back({"name_cut.profile", tProfileBytes(100, 'N'), 0, -1, 0, false,
                     "Profile is NOT INITIALIZED"});
    // A whole file cut inside its last block: what is there is read.
    tProfileBytes tailCut(whole.m_bytes.begin(), whole.m_bytes.end() - 5000);
    cases.push_back({"tail_cut.profile", tailCut, 1, 0, 4, true, "Tamsin Vale"});

    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        WriteBytes(SavePath(c.m_name), c.m_bytes);
        cProfile p;
        ASSERT_EQ(p.Load(c.m_name), 1);
        EXPECT_STREQ(p.fileName, c.m_name);
        EXPECT_EQ(p.displayName, c.m_displayName);
        EXPECT_EQ(p.gameCount, c.m_games);
        EXPECT_EQ(p.currentGame, c.m_current);
        EXPECT_EQ(p.games == nullptr, c.m_games == 0);
        if (c.m_games > 0)
        {
            EXPECT_EQ(p.games[0]->currentLevel, c.m_currentLevel);
        }
        EXPECT_EQ(p.options.ragdollDamage, c.m_tailRead ? 0 : 1);
        EXPECT_EQ(ReadBytes(SavePath(c.m_name)), c.m_bytes);
    }

    cProfile p;
    ASSERT_EQ(p.Load("hostile_counts.profile"), 1);
    const tLevelProgress* levels = p.games[0]->levels;
    EXPECT_EQ(levels[0].levelIndex, 2);
    EXPECT_EQ(levels[1].levelIndex, -1);
    EXPECT_EQ(levels[2].levelIndex, -1);
    EXPECT_EQ(levels[0].debriefLineCount, 5);
    EXPECT_EQ(strlen(levels[0].debriefLines[0]), 1023u);
    EXPECT_EQ(p.controls.primaryKeys[0], -1);
    EXPECT_EQ(p.controls.primaryKeys[1], -1);
    EXPECT_EQ(p.controls.secondaryKeys[2], -1);
    EXPECT_EQ(p.controls.primaryKeys[3], 489);
    EXPECT_EQ(p.controls.primaryKeys[4], -1);
    EXPECT_EQ(p.multiplayer.modelCount, 128);
    EXPECT_EQ(p.multiplayer.modelRestrictions[0].characterIndex, -1);
    EXPECT_EQ(p.multiplayer.modelRestrictions[1].characterIndex, -1);
    EXPECT_EQ(p.multiplayer.modelRestrictions[2].characterIndex, 127);
    tRestrictions masks = {};
    p.GetRestrictions(1, &masks);

    // A file that is not there, or a name outside the save folder: nothing changes.
    cProfile kept;
    kept.CreateNewProfile("Odo Brack");
    for (const char* name : {"missing.profile", "../short.profile", "Save/short.profile", ""})
    {
        EXPECT_EQ(kept.Load(name), 0) << name;
        EXPECT_STREQ(kept.displayName, "Odo Brack");
    }
    EXPECT_EQ(kept.Load(nullptr), 0);
}

// One profile loads file after file, as the menus' profile does. Each load gives what a fresh
// profile reads from the same file, with nothing left of the games it held, and a load over as
// many games as the file holds makes no new game.
TEST_F(ProfileStore, LoadingOverHeldGamesGivesWhatAFreshProfileReads)
{
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Every byte after the header random: games, options, controls, multiplayer.
    auto randomFile = [&](int games, int32_t count, size_t cutTo)
    {
        tProfileImage f(games);
        for (size_t i = 264; i < f.m_bytes.size(); ++i)
            f.m_bytes[i] = uint8_t(random());
        PutText(f.m_bytes, 0, "Player " + std::to_string(random() % 1000));
        PutWord(f.m_bytes, 256, count);
        PutWord(f.m_bytes, 260, games - 1);
        if (cutTo)
            f.m_bytes.resize(cutTo);
        return f.m_bytes;
    };
    struct tStep
    {
        const char* m_name;
        tProfileBytes m_bytes;
        int m_games;
    };
    const std::vector<tStep> steps = {
        {"three.profile", randomFile(3, 3, 0), 3},
        {"one.profile", randomFile(1, 1, 0), 1},
        // Two claimed, cut inside the second: the first alone is kept.
        {"cut.profile", randomFile(2, 2, 264 + kFileGame + 300000), 1},
        {"none.profile", randomFile(0, 0, 0), 0},
        {"two.profile", randomFile(2, 2, 0), 2},
        {"more.profile", randomFile(2, 40, 0), 2},
        {"three.profile", {}, 3},
    };
    for (const tStep& step : steps)
        if (!step.m_bytes.empty())
            WriteBytes(SavePath(step.m_name), step.m_bytes);

    cProfile held;
    held.CreateNewProfile("Odo Brack");
    held.CreateNewGame("Held");
    for (const tStep& step : steps)
    {
        SCOPED_TRACE(step.m_name);
        cProfile fresh;
        ASSERT_EQ(fresh.Load(step.m_name), 1);
        ASSERT_EQ(held.Load(step.m_name), 1);
        ASSERT_EQ(held.gameCount, step.m_games);
        ASSERT_EQ(fresh.gameCount, step.m_games);
        EXPECT_STREQ(held.fileName, step.m_name);
        EXPECT_STREQ(held.displayName, fresh.displayName);
        EXPECT_EQ(held.currentGame, fresh.currentGame);
        EXPECT_EQ(held.games == nullptr, step.m_games == 0);
        for (int g = 0; g < step.m_games; ++g)
        {
            const cProfileGame& a = *held.games[g];
            const cProfileGame& b = *fresh.games[g];
            EXPECT_EQ(memcmp(a.name, b.name, sizeof a.name), 0) << g;
            EXPECT_EQ(a.difficulty, b.difficulty) << g;
            EXPECT_EQ(a.currentLevel, b.currentLevel) << g;
            EXPECT_EQ(memcmp(a.levels, b.levels, sizeof a.levels), 0) << g;
        }
        EXPECT_EQ(memcmp(&held.options, &fresh.options, sizeof held.options), 0);
        EXPECT_EQ(memcmp(&held.controls, &fresh.controls, sizeof held.controls), 0);
        EXPECT_EQ(memcmp(&held.multiplayer, &fresh.multiplayer, sizeof held.multiplayer), 0);
    }

    // Holding three games, the three-game file again: only the list of games is made anew.
    SetMemoryStatistics(1);
    const tMemoryStatistics s0 = GetMemoryStatistics();
    ASSERT_EQ(held.Load("three.profile"), 1);
    const tMemoryStatistics s1 = GetMemoryStatistics();
    SetMemoryStatistics(0);
    EXPECT_EQ(held.gameCount, 3);
    EXPECT_EQ(s1.m_snew - s0.m_snew, 1);
    EXPECT_EQ(s1.m_total, s0.m_total);
}

TEST_F(ProfileStore, SavingWithoutANameTakesOneAboveTheHighestNumber)
{
    WriteBytes(SavePath("save1.profile"), tProfileBytes(10, 1));
    WriteBytes(SavePath("save4.profile"), tProfileBytes(10, 4));
    cProfile p;
    ASSERT_EQ(p.Save(nullptr), 1);
    EXPECT_STREQ(p.fileName, "save5.profile");
    EXPECT_EQ(ReadBytes(SavePath("save5.profile")).size(), kFileEmpty);
    // Its own name from then on.
    p.CreateNewGame(nullptr);
    std::string name = p.fileName;
    ASSERT_EQ(p.Save(p.fileName), 1);
    EXPECT_EQ(ReadBytes(SavePath(name)).size(), kFileEmpty + kFileGame);
    EXPECT_EQ(ReadBytes(SavePath("save4.profile")), tProfileBytes(10, 4));
}

// A save that cannot be completed answers 0, logs the file and the reason once, and leaves the
// old file as it was.
TEST_F(ProfileStore, AFailedSaveKeepsTheOldFileAndSaysSo)
{
    cProfile p;
    p.CreateNewProfile("Tamsin Vale");
    p.CreateNewGame(nullptr);
    ASSERT_EQ(p.Save("save1.profile"), 1);
    const tProfileBytes old = ReadBytes(SavePath("save1.profile"));
    p.CreateNewGame(nullptr);

    // The disk fills up: a file size limit makes the writes fail, even for root.
    m_log.clear();
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 1 << 20;
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int answer = p.Save(nullptr);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(ReadBytes(SavePath("save1.profile")), old);
    EXPECT_EQ(LogCount("save1.profile"), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_saveFolder), fs::directory_iterator()), 1);

    // A profile name that is a folder.
    fs::create_directory(SavePath("save7.profile"));
    m_log.clear();
    EXPECT_EQ(p.Save("save7.profile"), 0);
    EXPECT_TRUE(fs::is_directory(SavePath("save7.profile")));
    EXPECT_EQ(LogCount("save7.profile"), 1);

    // A read-only save folder (root writes anyway).
    if (geteuid() != 0)
    {
        m_log.clear();
        fs::permissions(m_saveFolder, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(p.Save("save1.profile"), 0);
        fs::permissions(m_saveFolder, fs::perms::owner_all);
        EXPECT_EQ(ReadBytes(SavePath("save1.profile")), old);
        EXPECT_EQ(LogCount("save1.profile"), 1);
    }
    // Names that would leave the folder are refused.
    m_log.clear();
    EXPECT_EQ(p.Save("../outside.profile"), 0);
    EXPECT_FALSE(fs::exists(m_dir.File("user/outside.profile")));
    EXPECT_EQ(LogCount("outside.profile"), 1);
}

TEST_F(ProfileStore, DeletingAGameMovesTheCurrentOneAsTheRulesSay)
{
    struct tCase
    {
        int m_count, m_current, m_delete, m_newCount, m_newCurrent;
    };
    const tCase cases[] = {
        {4, 2, 2, 3, 1},  // the current game: the one before it
        {4, 0, 0, 3, 0},  // the first and current: stays at 0
        {4, 3, 1, 3, 2},  // beyond the end afterwards: the last one
        {4, 1, 3, 3, 1},  // another game: the current stays
        {1, 0, 0, 0, -1}, // the only game: none
        {3, 1, -1, 3, 1}, // out of range: nothing
        {3, 1, 3, 3, 1},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_count << " games, current " << c.m_current
                                        << ", delete " << c.m_delete);
        cProfile p;
        for (int i = 0; i < c.m_count; ++i)
            p.CreateNewGame(std::to_string(i).c_str());
        p.currentGame = c.m_current;
        p.DeleteGame(c.m_delete);
        EXPECT_EQ(p.gameCount, c.m_newCount);
        EXPECT_EQ(p.currentGame, c.m_newCurrent);
        EXPECT_EQ(p.games == nullptr, c.m_newCount == 0);
        // The others keep their order.
        int expected = 0;
        for (int i = 0; i < p.gameCount; ++i, ++expected)
        {
            if (expected == c.m_delete)
                ++expected;
            EXPECT_EQ(p.games[i]->name, std::to_string(expected));
        }
    }
}

TEST_F(ProfileStore, ANewGameFromAnotherCopiesItsLevelsWithoutTheirResults)
{
    cProfile p;
    p.CreateNewGame("Old");
    cProfileGame& old = *p.games[0];
    old.difficulty = 4;
    for (int l = 0; l < 4; ++l)
    {
        old.levels[l].unlocked = 1;
        old.levels[l].resultCount = 3;
        old.levels[l].characters[1].teamState = 27;
    }
    p.CreateNewGameFrom("New", 0, 2);
    ASSERT_EQ(p.gameCount, 2);
    EXPECT_EQ(p.currentGame, 1);
    const cProfileGame& made = *p.games[1];
    EXPECT_STREQ(made.name, "New");
    EXPECT_EQ(made.difficulty, 4);
    EXPECT_EQ(made.currentLevel, 2);
    for (int l = 0; l < 4; ++l)
    {
        EXPECT_EQ(made.levels[l].unlocked, l < 3 ? 1 : 0) << l;
        EXPECT_EQ(made.levels[l].resultCount, 0) << l;
        EXPECT_EQ(made.levels[l].characters[1].teamState, l < 3 ? 27 : 25) << l;
    }
    for (const auto& [source, last] :
         std::vector<std::pair<int, int>>{{2, 1}, {-1, 1}, {0, 128}, {0, -1}})
    {
        p.CreateNewGameFrom("None", source, last);
        EXPECT_EQ(p.gameCount, 2) << source << "," << last;
    }
}

// The masks against a second computation of the bit rule (most significant bit first).
TEST_F(ProfileStore, RestrictionMasksSetTheBitsOfTheAllowedRecords)
{
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < 20; ++round)
    {
        cProfile p;
        tProfileMultiplayer& m = p.multiplayer;
        for (tKitRestriction& k : m.kitRestrictions)
            k = {0, int32_t(random() % 2), int32_t(random() % 2), int32_t(random() % 2)};
        for (tModelRestriction& r : m.modelRestrictions)
            r = {0, int32_t(random() % 6) - 1, int32_t(random() % 2), int32_t(random() % 2),
                 int32_t(random() % 2)};
        for (int team = 0; team < 2; ++team)
        {
            tRestrictions masks;
            memset(&masks, 0xA5, sizeof masks);
            p.GetRestrictions(team, &masks);
            auto bit = [&](int mask, int n)
            { return (masks.masks[mask][n / 32] >> (31 - n % 32)) & 1u; };
            for (int n = 0; n < 128; ++n)
            {
                const tKitRestriction& k = m.kitRestrictions[n];
                EXPECT_EQ(bit(0, n), uint32_t(team ? k.allowedTeam0 : k.allowed)) << n;
                if (team)
                {
                    EXPECT_EQ(bit(1, n), uint32_t(k.allowedTeam1)) << n;
                }
            }
            // Characters 1..3 are skins; 0 (the lead) and indexes beyond the data never are.
            uint32_t models[3][128] = {};
            for (const tModelRestriction& r : m.modelRestrictions)
                if (r.characterIndex >= 1 && r.characterIndex <= 3)
                {
                    models[0][r.characterIndex] |= uint32_t(r.allowed);
                    models[1][r.characterIndex] |= uint32_t(r.allowedTeam0);
                    models[2][r.characterIndex] |= uint32_t(r.allowedTeam1);
                }
            for (int n = 0; n < 128; ++n)
            {
                EXPECT_EQ(bit(2, n), team ? models[1][n] : models[0][n]) << n;
                if (team)
                {
                    EXPECT_EQ(bit(3, n), models[2][n]) << n;
                }
            }
            if (!team)
                for (int w = 0; w < 4; ++w)
                {
                    EXPECT_EQ(masks.masks[1][w], 0xA5A5A5A5u);
                    EXPECT_EQ(masks.masks[3][w], 0xA5A5A5A5u);
                }
        }
    }
    // Weapon record 0 allowed: the most significant bit of the first word.
    cProfile p;
    for (tKitRestriction& k : p.multiplayer.kitRestrictions)
        k.allowed = 0;
    p.multiplayer.kitRestrictions[0].allowed = 1;
    tRestrictions masks = {};
    p.GetRestrictions(0, &masks);
    EXPECT_EQ(masks.masks[0][0], 0x80000000u);
}

TEST_F(ProfileStore, AFirstStartWritesTheListAndKeepsTheDefaults)
{
    InitGameProfile();
    const tProfileBytes list = ReadBytes(SavePath("profile.cfg"));
    tProfileBytes expected(260, 0);
    expected[0] = 1;
    EXPECT_EQ(list, expected);
    ASSERT_NE(g_profile, nullptr);
    EXPECT_STREQ(g_profile->displayName, "Profile is NOT INITIALIZED");
    EXPECT_EQ(g_profile->gameCount, 0);
    EXPECT_EQ(g_lastProfileFile[0], 0);
    DoneGameProfile();
    EXPECT_EQ(g_profile, nullptr);
}

TEST_F(ProfileStore, TheRememberedProfileIsLoadedAndApplied)
{
    cProfile saved;
    saved.CreateNewProfile("Odo Brack");
    saved.CreateNewGame(nullptr);
    saved.options.ragdollDamage = 0;
    saved.options.painEffects = 1;
    saved.controls.alwaysRun = 1;
    ASSERT_EQ(saved.Save("save3.profile"), 1);
    tProfileBytes list(260, 0);
    list[0] = 2;
    PutText(list, 4, "save3.profile");
    WriteBytes(SavePath("profile.cfg"), list);
    g_ragdollDeaths = 1;

    InitGameProfile();
    ASSERT_NE(g_profile, nullptr);
    EXPECT_STREQ(g_profile->displayName, "Odo Brack");
    EXPECT_EQ(g_profile->gameCount, 1);
    EXPECT_EQ(g_profileListShowFlag, 2);
    EXPECT_STREQ(g_lastProfileFile, "save3.profile");
    EXPECT_EQ(g_ragdollDeaths, 0);
    EXPECT_EQ(g_profile->alwaysRun, 1);
    EXPECT_EQ(g_profile->lowHealthDizzy, 1);
    EXPECT_EQ(ReadBytes(SavePath("profile.cfg")), list);
    DoneGameProfile();
}

// A remembered profile that is gone, or a list whose name has no end: the list is written anew
// without a name and the profile keeps its defaults.
TEST_F(ProfileStore, AListNamingNoReadableProfileIsRewrittenWithoutAName)
{
    for (const tProfileBytes& list : {[]
                                      {
                                          tProfileBytes b(260, 0);
                                          b[0] = 2;
                                          PutText(b, 4, "save9.profile");
                                          return b;
                                      }(),
                                      tProfileBytes(264, 'A')})
    {
        SCOPED_TRACE(list.size());
        WriteBytes(SavePath("profile.cfg"), list);
        ASSERT_EQ(ReadProfileList(), 1);
        EXPECT_LT(strlen(g_lastProfileFile), sizeof g_lastProfileFile);
        InitGameProfile();
        ASSERT_NE(g_profile, nullptr);
        EXPECT_STREQ(g_profile->displayName, "Profile is NOT INITIALIZED");
        EXPECT_EQ(g_lastProfileFile[0], 0);
        const tProfileBytes written = ReadBytes(SavePath("profile.cfg"));
        ASSERT_EQ(written.size(), 260u);
        EXPECT_EQ(WordAt(written, 0), WordAt(list, 0));
        EXPECT_EQ(tProfileBytes(written.begin() + 4, written.end()), tProfileBytes(256, 0));
        DoneGameProfile();
    }
}

TEST_F(ProfileStore, ApplyingTheSettingsSetsTheGameSwitches)
{
    g_profile = new cProfile();
    tProfileOptions& o = g_profile->options;
    struct tSwitch
    {
        int32_t* m_option;
        int* m_setting;
        int32_t m_value;
        int m_expected;
    };
    const tSwitch switches[] = {
        {&o.ragdollDamage, &g_ragdollDeaths, 0, 0},
        {&o.detailedSky, &g_detailedSky, 0, 0},
        {&o.aimingMode, &g_aimStyle, 1, 1},
        {&o.autoPick, &g_autoPickWeapons, 0, 0},
        {&o.rain, &g_drawRain, 0, 0},
        {&o.playerFatigue, &g_playerTired, 0, 0},
        {&o.teamIcons, &g_teamColorsSetting, 1, 1},
        {&o.characterDetail, &rMinLodLevel, 2, 3},
        {&o.shadows, &g_shadowMode, 1, 2},
    };
    for (const tSwitch& s : switches)
    {
        *s.m_option = s.m_value;
        *s.m_setting = -5;
    }
    g_profile->multiplayer.gameDefinitions[3].m_killLimit = 77;
    g_profile->controls.alwaysRun = 1;
    ApplySettings();
    for (const tSwitch& s : switches)
        EXPECT_EQ(*s.m_setting, s.m_expected) << s.m_value;
    EXPECT_EQ(g_mpGameTypes[3].m_killLimit, 77);
    EXPECT_NE(g_mpGameTypes[kMPGameTypeCount + 3].m_killLimit, 77);
    EXPECT_EQ(g_profile->alwaysRun, 1);
    o.shadows = 0;
    ApplySettings();
    EXPECT_EQ(g_shadowMode, 1);
}
} // namespace

#ifdef ZR_DEMO_DATA
namespace
{
// The demo game's levels as its first profiles were saved, before the squad mission came
// between them, with whether each is a mission.
const std::pair<const char*, bool> kEarlierDemoLevels[] = {
    {"Demo", true},        {"Demo arena", false},  {"Harbour Gate", true}, {"Signal Hill", true},
    {"Quarry Road", true}, {"Quarry Yard", false}, {"Arena", false}};
constexpr int kEarlierLevelCount = 7;

int LevelNamed(const cGameData& data, const std::string& name)
{
    for (int i = 0; i < data.GetLevelCount(); ++i)
        if (name == data.GetLevel(i)->m_name)
            return i;
    return -1;
}

std::string LevelName(const cGameData& data, int index)
{
    return index >= 0 && index < data.GetLevelCount() ? data.GetLevel(index)->m_name : "(none)";
}
} // namespace

// A profile saved before the squad mission was put into the demo game's list, after its first
// mission, holds its records in the order of the earlier list. Read with today's game data each
// game goes on in the mission it was in with all its progress, the squad mission opens where the
// mission before it was completed, and the multiplayer map stays the one chosen. Saved again, the
// earlier missions' records lie where they lay (a program of the earlier list reads it as its
// own), the squad mission's in a place of its own; and that file reads back the same.
TEST_F(ProfileStore, AGameSavedBeforeTheSquadMissionKeepsItsMissionsAndProgress)
{
    // The demo data's own list, through a file manager of its own (the save folder stays).
    cGameData demo;
    {
        cFileManager data(".zip", 2, ".kelto");
        data.AddHomeDirectory(ZR_DEMO_DATA);
        g_fileManager = &data;
        // The game data script reads the weapons' script through the game files.
        SetGameFileReader(ReadGameFile);
        const int loaded = demo.LoadScript("Script\\Game\\gamedata.lua");
        g_fileManager = m_files;
        ASSERT_EQ(loaded, 1);
    }
    const int squad = LevelNamed(demo, "Training Block");
    ASSERT_GE(squad, 0);
    for (const auto& [name, mission] : kEarlierDemoLevels)
        ASSERT_GE(LevelNamed(demo, name), 0) << name;

    // The earlier program's file: two games; every record of a level it knew carries its
    // index, the rest "no level".
    tProfileImage old(2);
    PutText(old.m_bytes, 0, "Tamsin Vale");
    PutWord(old.m_bytes, 256, 2);
    PutWord(old.m_bytes, 260, 0);
    for (int g = 0; g < 2; ++g)
    {
        PutText(old.m_bytes, old.Game(g), g ? "Second" : "First");
        PutWord(old.m_bytes, old.Game(g) + 256, 2);
        for (int l = 0; l < kProfileLevels; ++l)
        {
            PutWord(old.m_bytes, old.Level(g, l) + 8, l < kEarlierLevelCount ? l : -1);
            // Each record marked with its level's name, to be followed where it goes.
            if (l < kEarlierLevelCount)
                PutText(old.m_bytes, old.Level(g, l) + 5144,
                        std::string("time of ") + kEarlierDemoLevels[l].first);
        }
        // Demo completed; the first two records open, as a new game has them.
        for (int l : {0, 1})
            PutWord(old.m_bytes, old.Level(g, l), 1);
        PutWord(old.m_bytes, old.Level(g, 0) + 4, 1);
        PutText(old.m_bytes, old.Level(g, 0) + 20, "Demo debriefed");
        PutWord(old.m_bytes, old.Level(g, 0) + 5140, 1);
        PutWord(old.m_bytes, old.Level(g, 2), 1);
    }
    // The first game completed Harbour Gate and is in Signal Hill with a planned kit; the
    // second is in Harbour Gate.
    PutWord(old.m_bytes, old.Level(0, 2) + 4, 1);
    PutWord(old.m_bytes, old.Level(0, 3), 1);
    PutWord(old.m_bytes, old.Character(0, 3, 0) + 8, 7);
    PutWord(old.m_bytes, old.Character(0, 3, 0) + 32, 27);
    PutWord(old.m_bytes, old.CurrentLevel(0), 3);
    PutWord(old.m_bytes, old.CurrentLevel(1), 2);
    // The multiplayer map: Quarry Yard.
    PutWord(old.m_bytes, old.Multiplayer() + 4, 5);
    PutText(old.m_bytes, old.Multiplayer() + 8, "yard");
    WriteBytes(SavePath("earlier.profile"), old.m_bytes);

    g_gameData = &demo;
    cProfile p;
    ASSERT_EQ(p.Load("earlier.profile"), 1);
    ASSERT_EQ(p.gameCount, 2);
    const cProfileGame& first = *p.games[0];
    const cProfileGame& second = *p.games[1];
    EXPECT_EQ(LevelName(demo, first.currentLevel), "Signal Hill");
    EXPECT_EQ(LevelName(demo, second.currentLevel), "Harbour Gate");
    for (const cProfileGame* game : {&first, &second})
    {
        for (int i = 0; i < demo.GetLevelCount(); ++i)
        {
            SCOPED_TRACE(LevelName(demo, i));
            EXPECT_EQ(game->levels[i].levelIndex, i);
            if (i != squad)
            {
                EXPECT_EQ(std::string(game->levels[i].missionTime),
                          "time of " + LevelName(demo, i));
            }
        }
        const tLevelProgress& demoLevel = game->levels[LevelNamed(demo, "Demo")];
        EXPECT_EQ(demoLevel.resultCount, 1);
        EXPECT_EQ(demoLevel.debriefLineCount, 1);
        EXPECT_STREQ(demoLevel.debriefLines[0], "Demo debriefed");
        EXPECT_EQ(game->levels[LevelNamed(demo, "Harbour Gate")].unlocked, 1);
        EXPECT_EQ(game->levels[LevelNamed(demo, "Quarry Road")].unlocked, 0);
        EXPECT_STREQ(game->levels[squad].missionTime, "");
    }
    const tLevelProgress& signal = first.levels[LevelNamed(demo, "Signal Hill")];
    EXPECT_EQ(signal.unlocked, 1);
    EXPECT_EQ(signal.characters[0].items[0], 7);
    EXPECT_EQ(signal.characters[0].teamState, 27);
    EXPECT_EQ(first.levels[LevelNamed(demo, "Harbour Gate")].resultCount, 1);
    EXPECT_EQ(first.levels[squad].unlocked, 1) << "Harbour Gate, before it, was completed";
    EXPECT_EQ(second.levels[squad].unlocked, 0) << "Harbour Gate is still to be won";
    EXPECT_EQ(second.levels[LevelNamed(demo, "Signal Hill")].unlocked, 0);
    EXPECT_EQ(LevelName(demo, p.multiplayer.mapIndex), "Quarry Yard");

    // Saved again: every earlier record where it was, byte for byte; the squad mission's after
    // them with its own index there.
    ASSERT_EQ(p.Save("again.profile"), 1);
    const tProfileBytes again = ReadBytes(SavePath("again.profile"));
    ASSERT_EQ(again.size(), old.m_bytes.size());
    for (int g = 0; g < 2; ++g)
    {
        SCOPED_TRACE(g);
        const size_t from = old.Level(g, 0), to = old.Level(g, kEarlierLevelCount);
        EXPECT_TRUE(std::equal(again.begin() + long(from), again.begin() + long(to),
                               old.m_bytes.begin() + long(from)));
        EXPECT_EQ(WordAt(again, old.CurrentLevel(g)), WordAt(old.m_bytes, old.CurrentLevel(g)));
        EXPECT_EQ(WordAt(again, old.Level(g, kEarlierLevelCount) + 8), kEarlierLevelCount);
        EXPECT_EQ(WordAt(again, old.Level(g, kEarlierLevelCount)), g == 0 ? 1 : 0);
    }
    EXPECT_EQ(WordAt(again, old.Multiplayer() + 4), 5);

    // The earlier program's reading: its own list, its own order.
    cGameData earlier;
    std::string script;
    for (const auto& [name, mission] : kEarlierDemoLevels)
        script += std::string("DefineLevel() Set(\"name\", \"") + name +
                  "\") Set(\"singleplayer\", \"" + (mission ? "1" : "0") + "\")\n";
    ASSERT_EQ(earlier.LoadText(script.c_str(), script.size(), "earlier levels"), 1);
    g_gameData = &earlier;
    cProfile older;
    ASSERT_EQ(older.Load("again.profile"), 1);
    ASSERT_EQ(older.gameCount, 2);
    EXPECT_EQ(LevelName(earlier, older.games[0]->currentLevel), "Signal Hill");
    EXPECT_EQ(older.games[0]->levels[3].characters[0].items[0], 7);
    EXPECT_EQ(older.games[0]->levels[kEarlierLevelCount].levelIndex, -1) << "a level it lacks";
    EXPECT_EQ(LevelName(earlier, older.multiplayer.mapIndex), "Quarry Yard");

    // Today's program reads its own file as it left it, the squad mission's progress with it.
    g_gameData = &demo;
    p.games[1]->levels[squad].unlocked = 1;
    p.games[1]->levels[squad].resultCount = 2;
    snprintf(p.games[1]->levels[squad].missionTime, 256, "time of the squad");
    p.games[1]->currentLevel = squad;
    ASSERT_EQ(p.Save("again.profile"), 1);
    cProfile back;
    ASSERT_EQ(back.Load("again.profile"), 1);
    ASSERT_EQ(back.gameCount, 2);
    for (int g = 0; g < 2; ++g)
    {
        EXPECT_EQ(back.games[g]->currentLevel, p.games[g]->currentLevel) << g;
        EXPECT_EQ(memcmp(back.games[g]->levels, p.games[g]->levels, sizeof p.games[g]->levels), 0)
            << g;
    }
    EXPECT_EQ(back.multiplayer.mapIndex, p.multiplayer.mapIndex);
}
#endif
