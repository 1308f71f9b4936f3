// The game data tables: the demo data script filled into the records field by field (checked
// against a plain Lua run of the same files), the edge cases of the commands, the multiplayer
// table's layout and presets, the level look-ups, and scripts from a hostile mod.

#include "objects/GameData.h"

#include "WorldTestSupport.h"
#include "entity/EntityReplicator.h"
#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/script/ScriptBudget.h"
#include "support/TestSupport.h"

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <lua.hpp>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using worldtest::cDataHome;
using worldtest::cLog;

namespace
{
// ---------------------------------------------------------------------------------------------
// The oracle: what a data script defines, recorded by a bare Lua state whose commands only note
// their calls.

struct tDefinition
{
    std::string m_kind; // "level", "weapon", "character", "insignia", "mp"
    std::vector<std::pair<std::string, std::string>> m_sets;
};

struct tRecorder
{
    std::string m_home;
    std::vector<tDefinition> m_definitions;
};

tRecorder* Recorder(lua_State* L)
{
    return static_cast<tRecorder*>(lua_touserdata(L, lua_upvalueindex(1)));
}

int RecordDefine(lua_State* L)
{
    tRecorder* recorder = Recorder(L);
    recorder->m_definitions.push_back({lua_tostring(L, lua_upvalueindex(2)), {}});
    return 0;
}

int RecordSet(lua_State* L)
{
    tRecorder* recorder = Recorder(L);
    if (!recorder->m_definitions.empty())
        recorder->m_definitions.back().m_sets.emplace_back(lua_tostring(L, 1), lua_tostring(L, 2));
    return 0;
}

void RunRecorded(lua_State* L, tRecorder* recorder, const std::string& name);

int RecordLoadScript(lua_State* L)
{
    RunRecorded(L, Recorder(L), lua_tostring(L, 1));
    return 0;
}

void RunRecorded(lua_State* L, tRecorder* recorder, const std::string& name)
{
    std::string path = name;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    const std::string text = zrtest::ReadFileText(recorder->m_home + "/" + path);
    ASSERT_EQ(luaL_dostring(L, text.c_str()), 0) << lua_tostring(L, -1);
}

tRecorder RecordScript(const std::string& home, const std::string& name)
{
    tRecorder recorder;
    recorder.m_home = home;
    lua_State* L = luaL_newstate();
    const std::pair<const char*, const char*> defines[] = {{"DefineLevel", "level"},
                                                           {"DefineWeapon", "weapon"},
                                                           {"DefineCharacter", "character"},
                                                           {"DefineInsignia", "insignia"},
                                                           {"DefineMPGame", "mp"}};
    for (const auto& [command, kind] : defines)
    {
        lua_pushlightuserdata(L, &recorder);
        lua_pushstring(L, kind);
        lua_pushcclosure(L, RecordDefine, 2);
        lua_setglobal(L, command);
    }
    lua_pushlightuserdata(L, &recorder);
    lua_pushcclosure(L, RecordSet, 1);
    lua_setglobal(L, "Set");
    lua_pushlightuserdata(L, &recorder);
    lua_pushcclosure(L, RecordLoadScript, 1);
    lua_setglobal(L, "LoadScript");
    RunRecorded(L, &recorder, name);
    lua_close(L);
    return recorder;
}

// The records the recorded definitions make, built field by field by the test's own key names.
template <size_t N> void Text(char (&field)[N], const std::string& value)
{
    ASSERT_LT(value.size(), N) << value;
    memcpy(field, value.c_str(), value.size() + 1);
}

template <class R>
using tSetters = std::map<std::string, std::function<void(R&, const std::string&)>>;

#define TEXT(key, member)                                                                          \
    {                                                                                              \
        key, [](auto& r, const std::string& v) { Text(r.member, v); }                              \
    }
#define INT(key, member)                                                                           \
    {                                                                                              \
        key, [](auto& r, const std::string& v) { r.member = atoi(v.c_str()); }                     \
    }

const tSetters<tGameLevel> kLevelSetters = {
    TEXT("name", m_name),
    TEXT("shortname", m_shortName),
    TEXT("loading", m_loading),
    TEXT("intelligence", m_intelligence),
    TEXT("briefing", m_briefing),
    TEXT("short", m_short),
    TEXT("bsp", m_bsp),
    TEXT("cutscene", m_cutscene),
    TEXT("objectives", m_objectives),
    INT("staticagents", m_staticAgents),
    INT("protectagents", m_protectAgents),
    INT("protect", m_protect),
    INT("noplanning", m_noPlanning),
    INT("singleplayer", m_singlePlayer),
    TEXT("unavailWeapons", m_unavailWeapons),
    TEXT("defaultEquip", m_defaultEquip),
    TEXT("unavailQVWeapons", m_unavailQVWeapons),
    TEXT("defaultQVEquip", m_defaultQVEquip),
    TEXT("unavailTerroWeapons", m_unavailTerroWeapons),
    TEXT("defaultTerroEquip", m_defaultTerroEquip),
    TEXT("gameType", m_gameType),
    INT("defaultQVSkin", m_defaultQVSkin),
    INT("defaultTerroSkin", m_defaultTerroSkin),
    INT("defaultSkin", m_defaultSkin),
    INT("skin", m_skin),
};

const tSetters<tGameWeapon> kWeaponSetters = {
    TEXT("class", m_class),
    TEXT("shortname", m_shortName),
    TEXT("name", m_name),
    TEXT("ammo", m_ammo),
    TEXT("shader", m_shader),
    TEXT("details", m_details),
    INT("type", m_type),
    INT("id", m_id),
    INT("shadertexture", m_shaderTexture),
    TEXT("shaderWeapon1", m_shaderWeapon1),
    TEXT("shaderWeapon2", m_shaderWeapon2),
    TEXT("shaderWeapon3", m_shaderWeapon3),
    INT("available", m_available),
    {"weight", [](tGameWeapon& r, const std::string& v) { r.m_weight = float(atof(v.c_str())); }},
    INT("crosshair", m_crosshair),
    INT("defaultBullets", m_defaultBullets),
    INT("smallpackBullets", m_smallpackBullets),
    INT("bigpackBullets", m_bigpackBullets),
    INT("packBullets", m_packBullets),
    INT("ammoType", m_ammoType),
};

const tSetters<tGameCharacter> kCharacterSetters = {
    INT("id", m_id),
    TEXT("name", m_name),
    TEXT("shortname", m_shortName),
    TEXT("shaderFace", m_shaderFace),
    TEXT("shaderEquip1", m_shaderEquip1),
    TEXT("shaderEquip2", m_shaderEquip2),
    TEXT("shaderEquip3", m_shaderEquip3),
    TEXT("model", m_model),
    INT("modeltype", m_modelType),
    INT("team", m_team),
    TEXT("stats", m_stats),
    INT("gender", m_gender),
};

const tSetters<tGameInsignia> kInsigniaSetters = {
    INT("id", m_id),
    TEXT("shaderFile", m_shaderFile),
};

#undef TEXT
#undef INT

template <class R>
std::vector<R> Expected(const tRecorder& recorder, const std::string& kind,
                        const tSetters<R>& setters)
{
    std::vector<R> records;
    for (const tDefinition& definition : recorder.m_definitions)
    {
        if (definition.m_kind != kind)
            continue;
        R record;
        memset(&record, 0, sizeof record);
        for (const auto& [key, value] : definition.m_sets)
        {
            auto setter = setters.find(key);
            EXPECT_NE(setter, setters.end()) << kind << " key " << key;
            if (setter != setters.end())
                setter->second(record, value);
        }
        records.push_back(record);
    }
    return records;
}

template <class R>
void ExpectRecords(const std::vector<R>& expected, int count, const R* (cGameData::*get)(int) const,
                   const char* what)
{
    ASSERT_EQ(count, int(expected.size())) << what;
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(memcmp((g_gameData->*get)(i), &expected[size_t(i)], sizeof(R)), 0)
            << what << " " << i;
}

// A game data object for one test, with the multiplayer table back at its presets around it.
class cGameDataTest : public testing::Test
{
protected:
    cGameDataTest() { ResetMPGameTypes(); }
    ~cGameDataTest() override
    {
        DoneGameData();
        ResetMPGameTypes();
    }

    // Runs a text as the data script; the runner's raise, if any, is caught. true when it ran.
    bool Run(cGameData& data, const std::string& text)
    {
        const tBackTraceMark mark = MarkBackTrace();
        try
        {
            data.LoadText(text.data(), text.size(), "=test");
            return true;
        }
        catch (const cBackTraceException&)
        {
            ForgetCaughtFailure(mark);
            return false;
        }
    }
    const tMPGameType& MP(int record) const { return g_mpGameTypes[record]; }
    int32_t MPAt(int record, size_t offset) const
    {
        int32_t value;
        memcpy(&value, reinterpret_cast<const uint8_t*>(&g_mpGameTypes[record]) + offset, 4);
        return value;
    }
};

// A precompiled chunk of the text, as luac would write it.
std::string Bytecode(const char* text)
{
    lua_State* L = luaL_newstate();
    std::string bytes;
    EXPECT_EQ(luaL_loadstring(L, text), 0);
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t size, void* out)
        {
            static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
            return 0;
        },
        &bytes);
    lua_close(L);
    return bytes;
}
} // namespace

// ---------------------------------------------------------------------------------------------

TEST_F(cGameDataTest, TheDemoScriptFillsExactlyTheRecordsItDefines)
{
    const std::string home = std::string(ZR_SOURCE_DIR) + "/data";
    cDataHome data(home);
    cLog log;
    InitGameData();
    ASSERT_NE(g_gameData, nullptr);
    // Nothing reported: every key of the demo script is known and fits.
    EXPECT_FALSE(log.Has("Invalid")) << log.Text();
    EXPECT_FALSE(log.Has("cut to")) << log.Text();

    const tRecorder recorder = RecordScript(home, "Script\\Game\\gamedata.lua");
    ExpectRecords(Expected(recorder, "level", kLevelSetters), g_gameData->GetLevelCount(),
                  &cGameData::GetLevel, "level");
    ExpectRecords(Expected(recorder, "weapon", kWeaponSetters), g_gameData->GetWeaponCount(),
                  &cGameData::GetWeapon, "weapon");
    ExpectRecords(Expected(recorder, "character", kCharacterSetters),
                  g_gameData->GetCharacterCount(), &cGameData::GetCharacter, "character");
    ExpectRecords(Expected(recorder, "insignia", kInsigniaSetters), g_gameData->GetInsigniaCount(),
                  &cGameData::GetInsignia, "insignia");

    // What the rest of the game relies on in the demo data.
    // The demo level, the arena, the missions of the single-player campaign (Harbour Gate, the
    // squad mission on the squad level, Signal Hill, Quarry Road), the second arena (Deathmatch
    // and Capture The Flag), then the bots' arena level.
    ASSERT_EQ(g_gameData->GetLevelCount(), 8);
    EXPECT_STREQ(g_gameData->GetLevel(3)->m_bsp, "squad");
    EXPECT_EQ(g_gameData->GetLevel(3)->m_singlePlayer, 1);
    EXPECT_EQ(g_gameData->GetLevel(6)->m_singlePlayer, 0);
    EXPECT_STREQ(g_gameData->GetLevel(6)->m_gameType, "1,3");
    EXPECT_STREQ(g_gameData->GetLevel(7)->m_bsp, "arena");
    EXPECT_EQ(g_gameData->GetLevel(7)->m_singlePlayer, 0);
    EXPECT_STREQ(g_gameData->GetLevel(7)->m_gameType, "1,2,3,4");
    EXPECT_STREQ(g_gameData->GetLevel(0)->m_bsp, "demo");
    EXPECT_EQ(g_gameData->GetLevel(0)->m_singlePlayer, 1);
    EXPECT_EQ(g_gameData->GetLevel(1)->m_singlePlayer, 0);
    EXPECT_STREQ(g_gameData->GetLevel(1)->m_gameType, "1,2,3,4");
    // The five equipment records (two primaries, two sidearms, the hand grenade; type 13 is the
    // armour entry), nine more weapons, then the seven bullet calibres whose ids equal their
    // ammunition types.
    ASSERT_EQ(g_gameData->GetWeaponCount(), 40);
    for (int i = 0; i < 5; ++i)
    {
        // The hand grenade takes the id the head-up display marks as a grenade.
        EXPECT_EQ(g_gameData->GetWeapon(i)->m_id, i == 4 ? 30 : i + 1);
        EXPECT_EQ(g_gameData->GetWeapon(i)->m_type, i < 4 ? 11 + i / 2 : 14);
    }
    for (int i = 5; i < 14; ++i)
        EXPECT_EQ(g_gameData->GetWeapon(i)->m_id, i + 4);
    for (int i = 14; i < 21; ++i)
        EXPECT_EQ(g_gameData->GetWeapon(i)->m_id, g_gameData->GetWeapon(i)->m_ammoType);
    // The launchers, charges, detonator and designator, then the explosives' packs.
    for (int i = 21; i < 28; ++i)
        EXPECT_EQ(g_gameData->GetWeapon(i)->m_id, i - 3);
    for (int i = 28; i < 36; ++i)
        EXPECT_EQ(g_gameData->GetWeapon(i)->m_id, g_gameData->GetWeapon(i)->m_ammoType);
    // Last, the menus' thrown and placed items no class makes yet (ids 6 to 8).
    for (int i = 36; i < 39; ++i)
    {
        EXPECT_EQ(g_gameData->GetWeapon(i)->m_id, i - 30);
        EXPECT_EQ(g_gameData->GetWeapon(i)->m_type, 14);
    }
    // After them the armour entry, which no class makes.
    EXPECT_EQ(g_gameData->GetWeapon(39)->m_type, 13);
    EXPECT_STREQ(g_gameData->GetWeapon(39)->m_shortName, "VEST");
    EXPECT_STREQ(g_gameData->GetWeapon(39)->m_class, "");
    EXPECT_GT(g_gameData->GetWeapon(39)->m_packBullets, 0);
    EXPECT_FLOAT_EQ(g_gameData->GetWeapon(1)->m_weight, 2.85f);
    // The lead, four skins, the protectee, then the five agents of the squad.
    ASSERT_EQ(g_gameData->GetCharacterCount(), 11);
    for (int i = 6; i < 11; ++i)
    {
        EXPECT_EQ(g_gameData->GetCharacter(i)->m_modelType, 1);
        EXPECT_EQ(g_gameData->GetCharacter(i)->m_id, i + 5);
    }
    int skins[2][2] = {};
    for (int i = 1; i <= 4; ++i)
    {
        const tGameCharacter* c = g_gameData->GetCharacter(i);
        EXPECT_EQ(c->m_modelType, 2);
        ASSERT_TRUE(c->m_team == 0 || c->m_team == 1);
        ASSERT_TRUE(c->m_gender == 0 || c->m_gender == 1);
        ++skins[c->m_team][c->m_gender];
    }
    EXPECT_EQ(skins[0][0] + skins[0][1], 2);
    EXPECT_EQ(skins[0][0] * skins[0][1] * skins[1][0] * skins[1][1], 1);
    EXPECT_EQ(g_gameData->GetLevel(0)->m_protect, g_gameData->GetCharacter(5)->m_id);
    EXPECT_EQ(g_gameData->GetInsigniaCount(), 7);

    // Every name of the levels' default equipment is a weapon's short name whose class the game
    // can make (armour aside), so that a player given the default is really armed.
    RegisterEntityClasses();
    for (int l = 0; l < g_gameData->GetLevelCount(); ++l)
    {
        const tGameLevel* level = g_gameData->GetLevel(l);
        for (const char* list :
             {level->m_defaultEquip, level->m_defaultQVEquip, level->m_defaultTerroEquip})
        {
            std::stringstream names(list);
            for (std::string name; std::getline(names, name, ',');)
            {
                const tGameWeapon* found = nullptr;
                for (int k = 0; k < g_gameData->GetWeaponCount() && !found; ++k)
                    if (name == g_gameData->GetWeapon(k)->m_shortName)
                        found = g_gameData->GetWeapon(k);
                ASSERT_NE(found, nullptr) << level->m_name << ": " << name;
                if (found->m_type == 13) // armour is worn, not made
                    continue;
                EXPECT_GE(cObjManager::GetClassIdByName(found->m_class), 0)
                    << level->m_name << ": " << name;
            }
        }
    }

    // The host, the lobby and the server lists tell a level by its file's name alone: every
    // level offered to multiplayer has a file of its own, and the build made it.
    std::map<std::string, std::string> fileOf;
    for (int l = 0; l < g_gameData->GetLevelCount(); ++l)
    {
        const tGameLevel* level = g_gameData->GetLevel(l);
        if (level->m_singlePlayer)
            continue;
        const auto [first, added] = fileOf.emplace(level->m_bsp, level->m_name);
        EXPECT_TRUE(added) << level->m_name << " and " << first->second << " share "
                           << level->m_bsp;
        EXPECT_TRUE(std::filesystem::is_regular_file(std::string(ZR_DEMO_DATA) + "/Bsp/" +
                                                     level->m_bsp + ".bsp"))
            << level->m_bsp;
    }
    EXPECT_EQ(fileOf.size(), 3u);

    // The DefineMPGame block: Capture The Flag's time limit, in both copies.
    for (int record : {1, 5})
    {
        EXPECT_EQ(MP(record).m_timeLimit, 15);
        EXPECT_EQ(MP(record).m_hasTimeLimit, 1);
        EXPECT_EQ(MP(record).m_useTimeLimit, 1);
    }
}

TEST_F(cGameDataTest, TheEdgeCasesOfTheCommands)
{
    cDataHome home;
    cGameData data;
    cLog log;
    // Set before any definition: ignored, silently.
    ASSERT_TRUE(Run(data, "Set('bsp', 'nowhere')"));
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(data.GetKind(), GAMEDATA_NONE);
    // Two levels, then "bsp": only the second gets it.
    ASSERT_TRUE(Run(data, "DefineLevel() DefineLevel() Set('bsp', 'second')"));
    ASSERT_EQ(data.GetLevelCount(), 2);
    EXPECT_STREQ(data.GetLevel(0)->m_bsp, "");
    EXPECT_STREQ(data.GetLevel(1)->m_bsp, "second");
    // A key of another kind logs the level's text and stores nothing.
    tGameLevel before = *data.GetLevel(1);
    ASSERT_TRUE(Run(data, "Set('class', 'weapon_m4')"));
    EXPECT_EQ(log.Text(), "DEFINE_LEVEL: Invalid token : class\n");
    EXPECT_EQ(memcmp(data.GetLevel(1), &before, sizeof before), 0);
    // Each kind's own text; keys are compared case-sensitively.
    const std::pair<const char*, const char*> kinds[] = {
        {"DefineWeapon() Set('Class', 'x')", "DEFINE_WEAPON: Invalid token : Class\n"},
        {"DefineCharacter() Set('bsp', 'x')", "DEFINE_CHARACTER: Invalid token : bsp\n"},
        {"DefineInsignia() Set('name', 'x')", "DEFINE_INSIGNIA: Invalid token : name\n"},
        {"DefineMPGame() Set('name', 'x')", "DEFINE_MPLEVEL: Invalid token : name\n"},
    };
    for (const auto& [script, text] : kinds)
    {
        log.Clear();
        ASSERT_TRUE(Run(data, script));
        EXPECT_EQ(log.Text(), text);
    }
    // Numbers as text, numbers as Lua numbers, a float, clamped overflow.
    ASSERT_TRUE(Run(data, "DefineWeapon() Set('id', 7) Set('type', ' -12xyz') Set('weight', '2.5')"
                          " Set('defaultBullets', '99999999999') Set('ammoType', '-99999999999')"
                          " Set('crosshair', 'none')"));
    const tGameWeapon* weapon = data.GetWeapon(data.GetWeaponCount() - 1);
    EXPECT_EQ(weapon->m_id, 7);
    EXPECT_EQ(weapon->m_type, -12);
    EXPECT_FLOAT_EQ(weapon->m_weight, 2.5f);
    EXPECT_EQ(weapon->m_defaultBullets, INT32_MAX);
    EXPECT_EQ(weapon->m_ammoType, INT32_MIN);
    EXPECT_EQ(weapon->m_crosshair, 0);
}

TEST_F(cGameDataTest, MultiplayerKeysWriteTheWorkingRecordAndItsDefault)
{
    cDataHome home;
    cGameData data;
    cLog log;
    ASSERT_TRUE(Run(data, "DefineMPGame() Set('index', '2') Set('time limit', '15 1')"));
    for (int record : {2, 6})
    {
        EXPECT_EQ(MPAt(record, 144), 15);
        EXPECT_EQ(MPAt(record, 140), 1);
        EXPECT_EQ(MPAt(record, 224), 1);
    }
    // Every pair key: the value at its offset, the flag before it; a missing number reads 0.
    const struct
    {
        const char* m_key;
        size_t m_flag, m_value, m_copy;
    } pairs[] = {
        {"time limit", 140, 144, 224},
        {"respawn lilit", 148, 152, 228},
        {"rounds", 156, 160, 0},
        {"kill", 168, 172, 0},
        {"team kill", 176, 180, 0},
        {"others kill", 184, 188, 0},
        {"player flag capture", 192, 196, 0},
        {"player flag return", 200, 204, 0},
        {"team flag capture", 208, 212, 0},
        {"team flag return", 216, 220, 0},
    };
    for (const auto& pair : pairs)
    {
        ASSERT_TRUE(Run(data, std::string("Set('index', 3) Set('") + pair.m_key + "', '-7 9')"));
        EXPECT_EQ(MPAt(3, pair.m_value), -7) << pair.m_key;
        EXPECT_EQ(MPAt(7, pair.m_flag), 9) << pair.m_key;
        if (pair.m_copy)
        {
            EXPECT_EQ(MPAt(7, pair.m_copy), 9) << pair.m_key;
        }
        ASSERT_TRUE(Run(data, std::string("Set('") + pair.m_key + "', '42')"));
        EXPECT_EQ(MPAt(3, pair.m_value), 42) << pair.m_key;
        EXPECT_EQ(MPAt(3, pair.m_flag), 0) << pair.m_key;
    }
    const std::pair<const char*, size_t> singles[] = {
        {"type", 128},
        {"server", 132},
        {"kills limit", 136},
        {"suicide death", 164},
        {"capture limit", 232},
        {"weapon in hand", 236},
        {"bullet impact fx", 240},
        {"empty shells", 244},
    };
    for (const auto& [key, offset] : singles)
    {
        ASSERT_TRUE(Run(data, std::string("Set('index', 0) Set('") + key + "', '-5')"));
        EXPECT_EQ(MPAt(0, offset), -5) << key;
        EXPECT_EQ(MPAt(4, offset), -5) << key;
    }
    EXPECT_EQ(log.Text(), "");
    EXPECT_STREQ(MP(0).m_name, "Deathmatch");

    // An index outside 0..3 is logged, and the stores after it are ignored until a valid one.
    tMPGameType table[8];
    memcpy(table, g_mpGameTypes, sizeof table);
    ASSERT_TRUE(Run(data, "Set('index', '7') Set('kills limit', '99') Set('index', -1)"
                          " Set('type', 9)"));
    EXPECT_EQ(log.Text(),
              "DEFINE_MPLEVEL: Invalid index : 7\nDEFINE_MPLEVEL: Invalid index : -1\n");
    EXPECT_EQ(memcmp(table, g_mpGameTypes, sizeof table), 0);
    ASSERT_TRUE(Run(data, "Set('index', '1') Set('kills limit', '99')"));
    EXPECT_EQ(MP(1).m_killLimit, 99);
    EXPECT_EQ(MP(5).m_killLimit, 99);
}

TEST_F(cGameDataTest, ThePresetsMatchTheirGoldenBytes)
{
    std::ifstream in(std::string(ZR_SOURCE_DIR) + "/tests/game/data/mp_presets.hex");
    ASSERT_TRUE(in);
    std::vector<uint8_t> golden;
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream bytes(line);
        unsigned value;
        while (bytes >> std::hex >> value)
            golden.push_back(uint8_t(value));
    }
    ASSERT_EQ(golden.size(), 4u * 248u);
    EXPECT_EQ(memcmp(golden.data(), &g_mpGameTypes[0], golden.size()), 0);
    EXPECT_EQ(memcmp(golden.data(), &g_mpGameTypes[4], golden.size()), 0);
    EXPECT_EQ(g_mpGameTypeIndex, 0);
}

TEST_F(cGameDataTest, LoadingScreenAndCutsceneByMapName)
{
    cDataHome home;
    cGameData data;
    ASSERT_TRUE(Run(data, "DefineLevel() Set('bsp', 'Three') Set('loading', 'a1,bb2,ccc3')"
                          " Set('cutscene', 'intro')"
                          "DefineLevel() Set('bsp', 'one') Set('loading', 'single')"
                          "DefineLevel() Set('bsp', 'none')"));
    const char* three[] = {"a1", "bb2", "ccc3"};
    for (unsigned seed : {1u, 2u, 7u, 12345u})
    {
        srand(seed);
        const int expected = rand() % 3;
        srand(seed);
        char buffer[260] = "untouched";
        data.GetLevelLoadingScreen("THREE", buffer);
        EXPECT_STREQ(buffer, three[expected]) << seed;
    }
    // No comma: no draw from the generator.
    srand(5);
    const int next = rand();
    srand(5);
    char buffer[260] = "untouched";
    data.GetLevelLoadingScreen("one", buffer);
    EXPECT_STREQ(buffer, "single");
    EXPECT_EQ(rand(), next);
    data.GetLevelLoadingScreen("none", buffer);
    EXPECT_STREQ(buffer, "");
    strcpy(buffer, "untouched");
    data.GetLevelLoadingScreen("unknown", buffer);
    EXPECT_STREQ(buffer, "untouched");
    data.GetLevelLoadingScreen(nullptr, buffer);
    data.GetLevelLoadingScreen("one", nullptr);
    EXPECT_STREQ(buffer, "untouched");

    data.GetCutscene4Level("three", buffer);
    EXPECT_STREQ(buffer, "intro");
    data.GetCutscene4Level("ONE", buffer);
    EXPECT_STREQ(buffer, "ONE");
    strcpy(buffer, "untouched");
    data.GetCutscene4Level("unknown", buffer);
    EXPECT_STREQ(buffer, "untouched");
    // The buffer may hold the name it is asked for.
    strcpy(buffer, "One");
    data.GetCutscene4Level(buffer, buffer);
    EXPECT_STREQ(buffer, "One");
    strcpy(buffer, "three");
    data.GetCutscene4Level(buffer, buffer);
    EXPECT_STREQ(buffer, "intro");
}

TEST_F(cGameDataTest, ArgumentErrorsStopTheScriptWithTheirTextAndKeepTheRecords)
{
    cDataHome home;
    cGameData data;
    const std::pair<const char*, const char*> cases[] = {
        {"LoadScript()", "LoadScript : Invalid parameter count (expecting 1 parameter)."},
        {"LoadScript('a', 'b')", "LoadScript : Invalid parameter count (expecting 1 parameter)."},
        {"LoadScript({})", "LoadScript : First parameter (name) is not a string."},
        {"Set('bsp')", "Set : Invalid parameter count (expecting 2 parameters)."},
        {"Set(nil, 'x')", "Set : First parameter (name) is not a string."},
        {"Set('bsp', {})", "Set : Second parameter (value) is not a string."},
    };
    int levels = 0;
    for (const auto& [call, text] : cases)
    {
        cLog log;
        ++levels;
        const std::string script = "DefineLevel() Set('bsp', 'kept" + std::to_string(levels) +
                                   "') " + call + " DefineLevel()";
        EXPECT_FALSE(Run(data, script)) << call;
        EXPECT_TRUE(log.Has(std::string(text) + "\n")) << log.Text();
        EXPECT_TRUE(log.Has("Error while running the chunk in script\n")) << log.Text();
        ASSERT_EQ(data.GetLevelCount(), levels) << call;
        EXPECT_EQ(std::string(data.GetLevel(levels - 1)->m_bsp), "kept" + std::to_string(levels));
    }
}

TEST_F(cGameDataTest, LongValuesAreCutToTheirFieldWithALogLine)
{
    cDataHome home;
    cGameData data;
    cLog log;
    const std::string value(3000, 'v');
    ASSERT_TRUE(Run(data, "DefineLevel() Set('name', '" + value + "') Set('" +
                              std::string(300, 'k') + "', 'x') Set('gameType', '" +
                              std::string(200, 'g') + "')"));
    const tGameLevel* level = data.GetLevel(0);
    EXPECT_EQ(std::string(level->m_name), std::string(63, 'v'));
    EXPECT_EQ(std::string(level->m_gameType), std::string(127, 'g'));
    EXPECT_TRUE(log.Has("Set: value for 'name' cut to 2303 characters\n")) << log.Text();
    EXPECT_TRUE(log.Has("DEFINE_LEVEL: value for 'name' cut to 63 characters\n")) << log.Text();
    EXPECT_TRUE(log.Has("DEFINE_LEVEL: value for 'gameType' cut to 127 characters\n"));
    EXPECT_TRUE(log.Has("Set: value for 'name' cut to 255 characters\n"));
    EXPECT_TRUE(log.Has("DEFINE_LEVEL: Invalid token : " + std::string(255, 'k') + "\n"));
}

TEST_F(cGameDataTest, NestedScriptsMissingBrokenAndPrecompiled)
{
    cDataHome home;
    home.Write("Script/Game/good.lua", "DefineInsignia() Set('id', 3)");
    home.Write("Script/Game/broken.lua", "DefineInsignia() Set('id', 4) this is not lua");
    home.Write("Script/Game/binary.lua", Bytecode("DefineInsignia() Set('id', 5)"));
    home.Write("Script/Game/nested.lua", "LoadScript('Script\\\\Game\\\\good.lua')");
    home.Rescan();
    cGameData data;
    cLog log;
    // A missing file: the chunk goes on; a nested good file runs in the same state.
    ASSERT_TRUE(Run(data, "LoadScript('Script\\\\Game\\\\none.lua') DefineLevel()"
                          " LoadScript('Script\\\\Game\\\\nested.lua') DefineLevel()"));
    EXPECT_EQ(data.GetLevelCount(), 2);
    ASSERT_EQ(data.GetInsigniaCount(), 1);
    EXPECT_EQ(data.GetInsignia(0)->m_id, 3);
    // A broken one stops the caller with its message.
    log.Clear();
    EXPECT_FALSE(Run(data, "LoadScript('Script\\\\Game\\\\broken.lua') DefineLevel()"));
    EXPECT_EQ(data.GetLevelCount(), 2);
    EXPECT_TRUE(log.Has("Syntax error during pre-compilation in script\n")) << log.Text();
    // A precompiled one is refused and runs nothing.
    log.Clear();
    EXPECT_FALSE(Run(data, "LoadScript('Script\\\\Game\\\\binary.lua') DefineLevel()"));
    EXPECT_EQ(data.GetLevelCount(), 2);
    EXPECT_EQ(data.GetInsigniaCount(), 1);
    EXPECT_TRUE(log.Has("precompiled chunks are not run")) << log.Text();
    // So is a precompiled top-level script.
    const std::string binary = Bytecode("DefineLevel()");
    EXPECT_FALSE(Run(data, binary));
    EXPECT_EQ(data.GetLevelCount(), 2);
    // The script state stays usable after a long run of failures.
    for (int i = 0; i < 300; ++i)
        EXPECT_FALSE(Run(data, i % 3 == 0   ? "Set()"
                               : i % 3 == 1 ? "LoadScript('Script\\\\Game\\\\broken.lua')"
                                            : "error('x')"));
    ASSERT_TRUE(Run(data, "DefineLevel() Set('bsp', 'after')"));
    EXPECT_STREQ(data.GetLevel(data.GetLevelCount() - 1)->m_bsp, "after");
    // A script loading itself ends in Lua's call limit, not in a crash.
    home.Write("Script/Game/self.lua", "DefineWeapon() LoadScript('Script\\\\Game\\\\self.lua')");
    home.Rescan();
    EXPECT_FALSE(Run(data, "LoadScript('Script\\\\Game\\\\self.lua')"));
    EXPECT_GT(data.GetWeaponCount(), 10);
}

TEST_F(cGameDataTest, AHostileModScriptTouchesNoFileAndNeitherHangsNorExhausts)
{
    cDataHome home;
    zrtest::TempDir outside;
    const std::string victim = outside.File("victim.txt");
    zrtest::WriteFileText(victim, "keep");
    const std::string target = outside.File("written.txt");
    home.Write("Script/Game/binary.lua", Bytecode("os = nil"));
    home.Rescan();
    // Each attack with the processor time it may take: filling the state to its cap takes
    // longer than being stopped at once.
    const std::pair<std::string, double> attacks[] = {
        {"writeto('" + target + "') write('x')", 1.0},
        {"remove('" + victim + "')", 1.0},
        {"os.remove('" + victim + "')", 1.0},
        {"io.open('" + target + "', 'w')", 1.0},
        {"debug.setupvalue(Set, 1, 12345) Set('bsp', 'x')", 1.0},
        {"getenv('HOME')", 1.0},
        {"dofile('" + victim + "')", 1.0},
        {"loadfile('" + victim + "')", 1.0},
        {"require('io')", 1.0},
        {"LoadScript('Script\\\\Game\\\\binary.lua')", 1.0},
        {"assert(loadstring(string.dump(function() end)))()", 1.0},
        {"while 1 do end", 1.0},
        {"while 1 do pcall(function() while 1 do end end) end", 1.0},
        {"while 1 do xpcall(function() while 1 do end end, function() while 1 do end end) end",
         1.0},
        {"while 1 do coroutine.resume(coroutine.create(function() while 1 do end end)) end", 1.0},
        {"_ERRORMESSAGE = function() while 1 do end end while 1 do end", 1.0},
        {"rawset(_G, '_ERRORMESSAGE', nil) setmetatable(_G, {__index = function() while 1 do end"
         " end, __newindex = function() while 1 do end end}) while 1 do end",
         1.0},
        {"local p = newproxy(true) getmetatable(p).__gc = function() while 1 do end end", 1.0},
        {"local s = string.rep('x', 200 * 1024 * 1024)", 1.0},
        {"local s = strrep('x', 60 * 1024 * 1024) .. strrep('y', 60 * 1024 * 1024)", 5.0},
        {"local t = {} local i = 1 while 1 do t[i] = {i} i = i + 1 end", 5.0},
        {"local s = 'x' while 1 do s = s .. s end", 5.0},
        // The work is in the C function: each string is longer than the last, so the budget
        // copies a few hundred megabytes before it runs out (about a second under the sanitizers
        // on a loaded machine; a hang would not end at all).
        {"for i = 1, 4/0 do local x = strrep('11', i) end", 3.0},
        {"for i = 1, 4/0 do local x = strrep('11', i) .. 'x' end", 3.0},
    };
    for (const auto& [attack, limit] : attacks)
    {
        cGameData data;
        ASSERT_TRUE(Run(data, "DefineLevel() Set('bsp', 'before')"));
        // Processor time: the machine may be shared.
        const std::clock_t start = std::clock();
        {
            cLog log;
            EXPECT_FALSE(Run(data, attack + " DefineLevel()")) << attack;
        }
        const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
        EXPECT_LT(seconds, limit) << attack;
        ASSERT_EQ(data.GetLevelCount(), 1) << attack;
        EXPECT_STREQ(data.GetLevel(0)->m_bsp, "before") << attack;
        EXPECT_LE(GetScriptMemoryUsed(data.GetLuaState()), kGameDataMemoryCap);
        // The state still runs a good script afterwards.
        ASSERT_TRUE(Run(data, "DefineLevel() Set('bsp', 'after')")) << attack;
        EXPECT_STREQ(data.GetLevel(1)->m_bsp, "after");
    }
    EXPECT_EQ(zrtest::ReadFileText(victim), "keep");
    EXPECT_FALSE(std::filesystem::exists(target));
}

// Patterns that kept the string library busy for minutes inside one call, which no count of
// instructions sees, each through every name a data script reaches the matcher by: each run ends
// with the budget's message, within the processor time of one budget, and the state runs a good
// script after it.
TEST_F(cGameDataTest, HostilePatternsEndAtTheScriptsBudget)
{
    const char* hostile[] = {
        "local s = string.rep('a', 400) local i = string.find(s, '.-.-.-.-b')",
        "local s = strrep('a', 20000) local i = strfind(s, '.-.-.-.-b')",
        "local s = strrep('a', 400) local i = s:match('(.-)(.-)(.-)(.-)b')",
        "local s = strrep('a', 400) gsub(s, '%a-%a-%a-%a-b', 'x')",
        "local s = strrep('a', 400) string.gsub(s, '.-.-.-.-b', function() end)",
        "local s = strrep('a', 400) for a in string.gmatch(s, '.-.-.-.-b') do end",
        "local s = strrep('a', 400) for a in string.gfind(s, '.-.-.-.-b') do end",
        "local s = strrep('a', 40) strfind(s, strrep('a?', 40) .. s)",
        "local s = strrep('(', 200000) strfind(s, '%b()')",
        "local s = strrep('a', 400) while 1 do pcall(strfind, s, '.-.-.-.-b') end",
    };
    for (const char* attack : hostile)
    {
        SCOPED_TRACE(attack);
        cGameData data;
        cLog log;
        const zrtest::ThreadCpuLimit limit(60.0, std::string("data script pattern ") + attack);
        EXPECT_FALSE(Run(data, std::string(attack) + " DefineLevel()"));
        EXPECT_TRUE(log.Has(kScriptBudgetMessage)) << log.Text();
        EXPECT_TRUE(ScriptBudgetSpent(data.GetLuaState()));
        EXPECT_LT(limit.Used(), 10.0);
        EXPECT_EQ(data.GetLevelCount(), 0);
        ASSERT_TRUE(Run(data, "DefineLevel() Set('bsp', (gsub('a-b', '-', '+')))"));
        ASSERT_EQ(data.GetLevelCount(), 1);
        EXPECT_STREQ(data.GetLevel(0)->m_bsp, "a+b");
    }
}

TEST_F(cGameDataTest, PrintGoesToTheDataChannelAndAFailingStartGoesOn)
{
    cDataHome home;
    home.Write("Script/Game/gamedata.lua",
               "DefineLevel() Set('bsp', 'one') print('defined', 1, nil) Set('bsp')");
    home.Rescan();
    cLog log;
    InitGameData();
    ASSERT_NE(g_gameData, nullptr);
    EXPECT_TRUE(log.Has("defined\t1\tnil\n")) << log.Text();
    ASSERT_EQ(g_gameData->GetLevelCount(), 1);
    EXPECT_STREQ(g_gameData->GetLevel(0)->m_bsp, "one");
    // The failure was caught and forgotten: no back-trace collection left running.
    EXPECT_EQ(GetBackTraceCapture(), 0);
    DoneGameData();
    EXPECT_EQ(g_gameData, nullptr);
}
