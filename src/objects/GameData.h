#pragma once
// cGameData: the game's catalogue of levels, characters, weapons and insignia, filled once at
// start-up by the data script "Script\Game\gamedata.lua" and read only afterwards. One instance,
// reached through g_gameData (null before InitGameData and after DoneGameData).
//
// The script runs in a Lua state of the object's own. The script is data a mod may replace, so
// the state is fenced: no file, process or debug functions, text chunks only, a byte cap and an
// instruction budget per run (script/ScriptBudget.h). Its seven commands append records and fill
// their fields by key; no C++ exception ever crosses Lua.
//
// The multiplayer game table (g_mpGameTypes) lives beside it: four working records that the
// menus edit, the game rules read and the profile stores byte for byte, then four defaults. It
// holds the presets from program start; the script's "DefineMPGame" keys write both copies.
//
// Main thread only.

#include "foundation/common/List.h"

#include <cstddef>
#include <cstdint>

struct lua_State;

// One level, in the order of the data script's keys.
struct tGameLevel
{
    char m_name[64];
    char m_shortName[64];
    char m_loading[260]; // loading-screen pictures, one or several separated by ","
    char m_intelligence[260];
    char m_briefing[260];
    char m_short[260];
    char m_bsp[260];      // the map name; every look-up by level name compares with it
    char m_cutscene[260]; // empty: the movie bears the map name
    char m_objectives[260];
    int32_t m_staticAgents;
    int32_t m_protectAgents;
    int32_t m_protect; // character id of the protectee
    int32_t m_noPlanning;
    int32_t m_singlePlayer; // 0: a multiplayer map
    char m_unavailWeapons[1024];
    char m_defaultEquip[1024]; // weapon short names separated by ","
    char m_unavailQVWeapons[1024];
    char m_defaultQVEquip[1024];
    char m_unavailTerroWeapons[1024];
    char m_defaultTerroEquip[1024];
    char m_gameType[128]; // the multiplayer game types the map offers, "1,2,3,4"
    int32_t m_defaultQVSkin;
    int32_t m_defaultTerroSkin;
    int32_t m_defaultSkin;
    int32_t m_skin;
};
static_assert(sizeof(tGameLevel) == 8256);

// One weapon or item, in the order of the data script's keys.
struct tGameWeapon
{
    char m_class[64]; // entity class name of the item
    char m_shortName[64];
    char m_name[64];
    char m_ammo[64];
    char m_shader[260];
    char m_details[260];
    int32_t m_type;
    int32_t m_id;
    int32_t m_shaderTexture;
    char m_shaderWeapon1[260];
    char m_shaderWeapon2[260];
    char m_shaderWeapon3[260];
    int32_t m_available;
    float m_weight;
    int32_t m_crosshair;
    int32_t m_defaultBullets;
    int32_t m_smallpackBullets;
    int32_t m_bigpackBullets;
    int32_t m_packBullets;
    int32_t m_ammoType;
};
static_assert(sizeof(tGameWeapon) == 1600);

// One playable character or multiplayer skin.
struct tGameCharacter
{
    int32_t m_id;
    char m_name[64];
    char m_shortName[64];
    char m_shaderFace[260];
    char m_shaderEquip1[260];
    char m_shaderEquip2[260];
    char m_shaderEquip3[260];
    char m_model[260];
    int32_t m_modelType; // 2: a multiplayer skin
    int32_t m_team;      // of a multiplayer skin: 0 SpecOps, 1 Tango
    char m_stats[260];
    int32_t m_gender;
};
static_assert(sizeof(tGameCharacter) == 1704);

struct tGameInsignia
{
    int32_t m_id;
    char m_shaderFile[260];
};
static_assert(sizeof(tGameInsignia) == 264);

// One multiplayer game definition. The profile stores records 0..3 byte for byte, so the layout
// is fixed. Pairs of the script ("time limit" "15 1") give the value first and the on flag
// second; the flag is stored before the value.
struct tMPGameType
{
    char m_name[128];
    int32_t m_type;     // 1 Survival, 2 Deathmatch, 3 Team Deathmatch, 4 Capture The Flag
    int32_t m_teamMode; // "server": 2 no teams, 3 two teams
    int32_t m_killLimit;
    int32_t m_hasTimeLimit;
    int32_t m_timeLimit; // minutes
    int32_t m_hasRespawnLimit;
    int32_t m_respawnLimit;
    int32_t m_hasRounds;
    int32_t m_rounds;
    int32_t m_suicideScore;
    int32_t m_hasKillScore;
    int32_t m_killScore;
    int32_t m_hasTeamKillScore;
    int32_t m_teamKillScore;
    int32_t m_hasOtherKillScore;
    int32_t m_otherKillScore;
    int32_t m_hasPlayerCaptureScore;
    int32_t m_playerCaptureScore;
    int32_t m_hasPlayerReturnScore;
    int32_t m_playerReturnScore;
    int32_t m_hasTeamCaptureScore;
    int32_t m_teamCaptureScore;
    int32_t m_hasTeamReturnScore;
    int32_t m_teamReturnScore;
    int32_t m_useTimeLimit;    // switched on by the host; the script copies the time-limit flag
    int32_t m_useRespawnLimit; // likewise for the respawn limit
    int32_t m_captureLimit;
    int32_t m_weaponInHand;
    int32_t m_bulletImpactFx;
    int32_t m_emptyShells;
};
static_assert(sizeof(tMPGameType) == 248);
static_assert(
    offsetof(tMPGameType, m_type) == 128 && offsetof(tMPGameType, m_teamMode) == 132 &&
    offsetof(tMPGameType, m_killLimit) == 136 && offsetof(tMPGameType, m_hasTimeLimit) == 140 &&
    offsetof(tMPGameType, m_timeLimit) == 144 && offsetof(tMPGameType, m_hasRespawnLimit) == 148 &&
    offsetof(tMPGameType, m_respawnLimit) == 152 && offsetof(tMPGameType, m_hasRounds) == 156 &&
    offsetof(tMPGameType, m_rounds) == 160 && offsetof(tMPGameType, m_suicideScore) == 164 &&
    offsetof(tMPGameType, m_hasKillScore) == 168 && offsetof(tMPGameType, m_killScore) == 172 &&
    offsetof(tMPGameType, m_hasTeamKillScore) == 176 &&
    offsetof(tMPGameType, m_teamKillScore) == 180 &&
    offsetof(tMPGameType, m_hasOtherKillScore) == 184 &&
    offsetof(tMPGameType, m_otherKillScore) == 188 &&
    offsetof(tMPGameType, m_hasPlayerCaptureScore) == 192 &&
    offsetof(tMPGameType, m_playerCaptureScore) == 196 &&
    offsetof(tMPGameType, m_hasPlayerReturnScore) == 200 &&
    offsetof(tMPGameType, m_playerReturnScore) == 204 &&
    offsetof(tMPGameType, m_hasTeamCaptureScore) == 208 &&
    offsetof(tMPGameType, m_teamCaptureScore) == 212 &&
    offsetof(tMPGameType, m_hasTeamReturnScore) == 216 &&
    offsetof(tMPGameType, m_teamReturnScore) == 220 &&
    offsetof(tMPGameType, m_useTimeLimit) == 224 &&
    offsetof(tMPGameType, m_useRespawnLimit) == 228 &&
    offsetof(tMPGameType, m_captureLimit) == 232 && offsetof(tMPGameType, m_weaponInHand) == 236 &&
    offsetof(tMPGameType, m_bulletImpactFx) == 240 && offsetof(tMPGameType, m_emptyShells) == 244);

inline constexpr int kMPGameTypeCount = 4;
// Records 0..3 are the working definitions, 4..7 the defaults.
extern tMPGameType g_mpGameTypes[2 * kMPGameTypeCount];
// The record the data script's kind-5 keys write (set by "index"); -1 after an invalid index,
// until a valid one arrives.
extern int32_t g_mpGameTypeIndex;
// Puts the presets back into all eight records and the index to 0 (as at program start).
void ResetMPGameTypes();

// Which record the next Set fills.
enum eGameDataKind
{
    GAMEDATA_NONE = 0xFFFF,
    GAMEDATA_LEVEL = 1,
    GAMEDATA_WEAPON = 2,
    GAMEDATA_CHARACTER = 3,
    GAMEDATA_INSIGNIA = 4,
    GAMEDATA_MPGAME = 5,
};

// Limits of the data script's runs.
inline constexpr size_t kGameDataMemoryCap = size_t(64) << 20;
inline constexpr int64_t kGameDataInstructionBudget = 20000000;

class cGameData
{
public:
    cGameData();
    virtual ~cGameData();
    cGameData(const cGameData&) = delete;
    cGameData& operator=(const cGameData&) = delete;

    // Runs a data script through the file manager in the object's state. 1 when the chunk ran, 0
    // when the file could not be opened; a failing chunk raises the script runner's report
    // (records filled before the failure stay).
    int LoadScript(const char* fileName);
    // The same over a text held in memory (tools, tests); the chunk name shows in messages.
    int LoadText(const char* text, size_t length, const char* chunkName);

    // The definition commands: the kind, and a zeroed record appended to its list (none for the
    // multiplayer games).
    void DefineLevel();
    void DefineWeapon();
    void DefineCharacter();
    void DefineInsignia();
    void DefineMPGame();
    // Stores the value under the key into the last record of the current kind.
    void Set(const char* key, const char* value);

    // The loading-screen picture of the level whose "bsp" is the name (letter case ignored) into
    // the buffer (at least 260 characters): one of several chosen by rand(), "" when it has none;
    // the buffer stays untouched for an unknown level.
    void GetLevelLoadingScreen(const char* levelName, char* buffer);
    // The movie to play before the level: its "cutscene", else the name itself; the buffer (at
    // least 260 characters, may be the name) stays untouched for an unknown level.
    void GetCutscene4Level(const char* levelName, char* buffer);

    int GetKind() const { return m_kind; }
    int GetLevelCount() const { return m_levels.Count(); }
    const tGameLevel* GetLevel(int index) const { return m_levels.Get(index); }
    int GetWeaponCount() const { return m_weapons.Count(); }
    const tGameWeapon* GetWeapon(int index) const { return m_weapons.Get(index); }
    int GetCharacterCount() const { return m_characters.Count(); }
    const tGameCharacter* GetCharacter(int index) const { return m_characters.Get(index); }
    int GetInsigniaCount() const { return m_insignia.Count(); }
    const tGameInsignia* GetInsignia(int index) const { return m_insignia.Get(index); }
    // The first level whose "bsp" equals the name, letter case ignored; null when none.
    const tGameLevel* FindLevelByMap(const char* mapName) const;
    lua_State* GetLuaState() const { return m_lua; }

    cList<tGameLevel> m_levels;
    cList<tGameWeapon> m_weapons;
    cList<tGameCharacter> m_characters;
    cList<tGameInsignia> m_insignia;

private:
    void InitScript();
    void DoneScript();
    // Runs a chunk; the runner's result code (0 ran). Budgets a top-level run.
    int RunText(const char* text, size_t length, const char* chunkName);
    // A script file run from inside a running chunk: the runner's result code, -1 when the file
    // could not be opened.
    int RunNestedFile(const char* fileName);
    void SetMPGame(const char* key, const char* value);

    // The seven commands; the object is the closure's one upvalue.
    static int s_LoadScript(lua_State* L);
    static int s_DefineLevel(lua_State* L);
    static int s_DefineCharacter(lua_State* L);
    static int s_DefineWeapon(lua_State* L);
    static int s_DefineInsignia(lua_State* L);
    static int s_DefineMPGame(lua_State* L);
    static int s_Set(lua_State* L);
    static int s_Print(lua_State* L);

    lua_State* m_lua;
    int m_kind;
    int m_runDepth;
};

// Creates g_gameData, runs "Script\Game\gamedata.lua" (a failing script leaves the tables as far
// as they were filled; nothing else reports it) and registers DoneGameData in the shutdown list.
void InitGameData();
// Deletes g_gameData.
void DoneGameData();

inline cGameData* g_gameData = nullptr;
