/*
 * Runs Lua scripts that describe the game's levels, weapons, characters, insignia and multiplayer
 * modes, and keeps the result for look-ups. A script calls a Define command, which appends a
 * zeroed record and makes its kind current, then Set calls, whose key and value go through the key
 * tables below into the newest record of that kind. Multiplayer settings go instead into the
 * global g_mpGameTypes, at the entry the key "index" picked. InitGameData builds the single
 * g_gameData and runs the main script; DoneGameData, registered for shutdown, destroys it. C++
 * failures and Lua errors are kept apart: the command functions turn the one into the other at
 * their boundary.
 */
#include "objects/GameData.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/debug/Shutdown.h"
#include "foundation/io/GameFileBuffer.h"
#include "foundation/script/Lua4Compat.h"
#include "foundation/script/ScriptBudget.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>
#include <strings.h>

// ---------------------------------------------------------------------------------------------
// The multiplayer game table.

namespace
{
// The presets, values in offset order from 128 to 244.
constexpr tMPGameType kMPPresets[kMPGameTypeCount] = {
    {"Deathmatch", 2, 2, 30, 1, 20, 0, 0, 0, 0, -1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0,
     -1,           1, 1, 1},
    {"Team Deathmatch",
     3,
     3,
     20,
     1,
     5,
     1,
     10,
     1,
     20,
     -1,
     0,
     0,
     1,
     -3,
     1,
     1,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     1,
     1,
     -1,
     1,
     1,
     1},
    {"Capture The Flag",
     4,
     3,
     -1,
     1,
     20,
     0,
     0,
     0,
     0,
     -1,
     0,
     0,
     1,
     -3,
     1,
     1,
     1,
     3,
     1,
     1,
     1,
     1,
     1,
     0,
     1,
     0,
     8,
     1,
     1,
     1},
    {"Survival", 1, 2, 30, 1, 20, 1, 2, 0, 0, -1, 1,  1, 0, 0, 0,
     0,          0, 0, 0,  0, 0,  0, 0, 0, 1, 1,  -1, 1, 1, 1},
};
} // namespace

// Constant-initialised: the table holds the presets before any code runs.
tMPGameType g_mpGameTypes[2 * kMPGameTypeCount] = {
    kMPPresets[0], kMPPresets[1], kMPPresets[2], kMPPresets[3],
    kMPPresets[0], kMPPresets[1], kMPPresets[2], kMPPresets[3],
};
// The entry that multiplayer Set calls write to. The script code here gives it 0 to
// kMPGameTypeCount - 1, or -1 after an invalid "index", so a reader has to check it before
// indexing the table.
int32_t g_mpGameTypeIndex = 0;

// Puts the presets back over both halves of the table, dropping whatever scripts stored there.
// InitGameData and DoneGameData do not call it, so multiplayer values outlive the cGameData object
// that wrote them.
void ResetMPGameTypes()
{
    // The first half holds the working records, the second their defaults: with four types, type 2
    // has its working record at entry 2 and its default at entry 6.
    for (int copy = 0; copy < 2; ++copy)
        memcpy(&g_mpGameTypes[copy * kMPGameTypeCount], kMPPresets, sizeof kMPPresets);
    g_mpGameTypeIndex = 0;
}

// ---------------------------------------------------------------------------------------------
// Keys of the records.

namespace
{
// Decides how Set converts the text of a value before storing it in the record.
enum eFieldType
{
    FIELD_TEXT,
    FIELD_INT,
    FIELD_FLOAT,
};

// Ties a script key to a member by byte offset, so one loop in Set can fill any kind of record.
struct tField
{
    const char* m_key;
    size_t m_offset;
    // Limits the copy of a text field only. Number fields are stored as four bytes whatever this
    // says, so ZR_INT and ZR_FLOAT may name only members that are four bytes wide.
    size_t m_size;
    eFieldType m_type;
};

// These three macros take offset and size from the member itself, so the tables follow a change of
// the record's layout without edits.
#define ZR_TEXT(key, T, member)                                                                    \
    {                                                                                              \
        key, offsetof(T, member), sizeof(T::member), FIELD_TEXT                                    \
    }
#define ZR_INT(key, T, member)                                                                     \
    {                                                                                              \
        key, offsetof(T, member), sizeof(T::member), FIELD_INT                                     \
    }
#define ZR_FLOAT(key, T, member)                                                                   \
    {                                                                                              \
        key, offsetof(T, member), sizeof(T::member), FIELD_FLOAT                                   \
    }

// Keys are compared byte for byte, case included: "shortname" is found, "shortName" is logged as
// an invalid token. The order of the rows carries no meaning as long as keys are unique, since the
// first match wins.
const tField kLevelFields[] = {
    ZR_TEXT("name", tGameLevel, m_name),
    ZR_TEXT("shortname", tGameLevel, m_shortName),
    ZR_TEXT("loading", tGameLevel, m_loading),
    ZR_TEXT("intelligence", tGameLevel, m_intelligence),
    ZR_TEXT("briefing", tGameLevel, m_briefing),
    ZR_TEXT("short", tGameLevel, m_short),
    ZR_TEXT("bsp", tGameLevel, m_bsp),
    ZR_TEXT("cutscene", tGameLevel, m_cutscene),
    ZR_TEXT("objectives", tGameLevel, m_objectives),
    ZR_INT("staticagents", tGameLevel, m_staticAgents),
    ZR_INT("protectagents", tGameLevel, m_protectAgents),
    ZR_INT("protect", tGameLevel, m_protect),
    ZR_INT("noplanning", tGameLevel, m_noPlanning),
    ZR_INT("singleplayer", tGameLevel, m_singlePlayer),
    ZR_TEXT("unavailWeapons", tGameLevel, m_unavailWeapons),
    ZR_TEXT("defaultEquip", tGameLevel, m_defaultEquip),
    ZR_TEXT("unavailQVWeapons", tGameLevel, m_unavailQVWeapons),
    ZR_TEXT("defaultQVEquip", tGameLevel, m_defaultQVEquip),
    ZR_TEXT("unavailTerroWeapons", tGameLevel, m_unavailTerroWeapons),
    ZR_TEXT("defaultTerroEquip", tGameLevel, m_defaultTerroEquip),
    ZR_TEXT("gameType", tGameLevel, m_gameType),
    ZR_INT("defaultQVSkin", tGameLevel, m_defaultQVSkin),
    ZR_INT("defaultTerroSkin", tGameLevel, m_defaultTerroSkin),
    ZR_INT("defaultSkin", tGameLevel, m_defaultSkin),
    ZR_INT("skin", tGameLevel, m_skin),
};

// "weight" is the only key in these tables read as a float; as an integer field a value of "2.5"
// would be stored as 2.
const tField kWeaponFields[] = {
    ZR_TEXT("class", tGameWeapon, m_class),
    ZR_TEXT("shortname", tGameWeapon, m_shortName),
    ZR_TEXT("name", tGameWeapon, m_name),
    ZR_TEXT("ammo", tGameWeapon, m_ammo),
    ZR_TEXT("shader", tGameWeapon, m_shader),
    ZR_TEXT("details", tGameWeapon, m_details),
    ZR_INT("type", tGameWeapon, m_type),
    ZR_INT("id", tGameWeapon, m_id),
    ZR_INT("shadertexture", tGameWeapon, m_shaderTexture),
    ZR_TEXT("shaderWeapon1", tGameWeapon, m_shaderWeapon1),
    ZR_TEXT("shaderWeapon2", tGameWeapon, m_shaderWeapon2),
    ZR_TEXT("shaderWeapon3", tGameWeapon, m_shaderWeapon3),
    ZR_INT("available", tGameWeapon, m_available),
    ZR_FLOAT("weight", tGameWeapon, m_weight),
    ZR_INT("crosshair", tGameWeapon, m_crosshair),
    ZR_INT("defaultBullets", tGameWeapon, m_defaultBullets),
    ZR_INT("smallpackBullets", tGameWeapon, m_smallpackBullets),
    ZR_INT("bigpackBullets", tGameWeapon, m_bigpackBullets),
    ZR_INT("packBullets", tGameWeapon, m_packBullets),
    ZR_INT("ammoType", tGameWeapon, m_ammoType),
};

const tField kCharacterFields[] = {
    ZR_INT("id", tGameCharacter, m_id),
    ZR_TEXT("name", tGameCharacter, m_name),
    ZR_TEXT("shortname", tGameCharacter, m_shortName),
    ZR_TEXT("shaderFace", tGameCharacter, m_shaderFace),
    ZR_TEXT("shaderEquip1", tGameCharacter, m_shaderEquip1),
    ZR_TEXT("shaderEquip2", tGameCharacter, m_shaderEquip2),
    ZR_TEXT("shaderEquip3", tGameCharacter, m_shaderEquip3),
    ZR_TEXT("model", tGameCharacter, m_model),
    ZR_INT("modeltype", tGameCharacter, m_modelType),
    ZR_INT("team", tGameCharacter, m_team),
    ZR_TEXT("stats", tGameCharacter, m_stats),
    ZR_INT("gender", tGameCharacter, m_gender),
};

const tField kInsigniaFields[] = {
    ZR_INT("id", tGameInsignia, m_id),
    ZR_TEXT("shaderFile", tGameInsignia, m_shaderFile),
};

// Multiplayer keys of one number.
const tField kMPSingleFields[] = {
    ZR_INT("type", tMPGameType, m_type),
    ZR_INT("server", tMPGameType, m_teamMode),
    ZR_INT("kills limit", tMPGameType, m_killLimit),
    ZR_INT("capture limit", tMPGameType, m_captureLimit),
    ZR_INT("suicide death", tMPGameType, m_suicideScore),
    ZR_INT("weapon in hand", tMPGameType, m_weaponInHand),
    ZR_INT("bullet impact fx", tMPGameType, m_bulletImpactFx),
    ZR_INT("empty shells", tMPGameType, m_emptyShells),
};

#undef ZR_TEXT
#undef ZR_INT
#undef ZR_FLOAT

// Multiplayer keys of two numbers: the value, then its on flag (and where the flag is copied).
struct tMPPairField
{
    const char* m_key;
    size_t m_value;
    size_t m_flag;
    size_t m_flagCopy; // 0: none
};

// A new row whose flag has no second home needs 0 in the last column. That works as a mark because
// the record starts with its name text, so no flag can sit at offset 0.
const tMPPairField kMPPairFields[] = {
    {"time limit", offsetof(tMPGameType, m_timeLimit), offsetof(tMPGameType, m_hasTimeLimit),
     offsetof(tMPGameType, m_useTimeLimit)},
    {"respawn lilit", offsetof(tMPGameType, m_respawnLimit),
     offsetof(tMPGameType, m_hasRespawnLimit), offsetof(tMPGameType, m_useRespawnLimit)},
    {"rounds", offsetof(tMPGameType, m_rounds), offsetof(tMPGameType, m_hasRounds), 0},
    {"kill", offsetof(tMPGameType, m_killScore), offsetof(tMPGameType, m_hasKillScore), 0},
    {"team kill", offsetof(tMPGameType, m_teamKillScore), offsetof(tMPGameType, m_hasTeamKillScore),
     0},
    {"others kill", offsetof(tMPGameType, m_otherKillScore),
     offsetof(tMPGameType, m_hasOtherKillScore), 0},
    {"player flag capture", offsetof(tMPGameType, m_playerCaptureScore),
     offsetof(tMPGameType, m_hasPlayerCaptureScore), 0},
    {"player flag return", offsetof(tMPGameType, m_playerReturnScore),
     offsetof(tMPGameType, m_hasPlayerReturnScore), 0},
    {"team flag capture", offsetof(tMPGameType, m_teamCaptureScore),
     offsetof(tMPGameType, m_hasTeamCaptureScore), 0},
    {"team flag return", offsetof(tMPGameType, m_teamReturnScore),
     offsetof(tMPGameType, m_hasTeamReturnScore), 0},
};

// The record kinds 1..4: their keys and the name their messages carry.
struct tKindTable
{
    const tField* m_fields;
    int m_count;
    const char* m_prefix;
};

// Set indexes this with m_kind - GAMEDATA_LEVEL, so the rows must stay in the order of the kind
// values: level, weapon, character, insignia. A swapped row would write through another record's
// offsets.
const tKindTable kKindTables[] = {
    {kLevelFields, int(sizeof kLevelFields / sizeof *kLevelFields), "DEFINE_LEVEL"},
    {kWeaponFields, int(sizeof kWeaponFields / sizeof *kWeaponFields), "DEFINE_WEAPON"},
    {kCharacterFields, int(sizeof kCharacterFields / sizeof *kCharacterFields), "DEFINE_CHARACTER"},
    {kInsigniaFields, int(sizeof kInsigniaFields / sizeof *kInsigniaFields), "DEFINE_INSIGNIA"},
};

// The C library's text-to-integer, clamped to the int range (atoi's overflow is undefined).
// The end of the number read goes to end; no digits read as 0.
int32_t TextToInt(const char* text, const char** end)
{
    // With no digits strtol sets this to the start of the text, so a caller reading two numbers in
    // a row does not advance past text that is not a number.
    char* stop = nullptr;
    errno = 0;
    long value = strtol(text, &stop, 10);
    // Where long has 64 bits, "3000000000" arrives here intact and becomes 2147483647; a plain
    // cast would have wrapped it to a negative number. Where long has 32 bits, strtol has already
    // clamped.
    if (value > INT32_MAX)
        value = INT32_MAX;
    else if (value < INT32_MIN)
        value = INT32_MIN;
    if (end)
        *end = stop;
    return int32_t(value);
}

// Text-to-double stored as a float; values beyond the float range become its largest.
float TextToFloat(const char* text)
{
    const double value = strtod(text, nullptr);
    // Infinity and NaN pass through as they are: "1e999" overflows in strtod and comes back as
    // infinity, while "1e300" is finite and is cut to FLT_MAX below.
    if (std::isnan(value) || std::isinf(value))
        return float(value);
    // Converting a finite double outside the float range is undefined in C++, so the range is
    // checked before the cast.
    if (value > FLT_MAX)
        return FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return float(value);
}

// Fetches the object from the closure's first upvalue, which InitScript sets for the commands in
// its table. It must not be used in s_Print, which is registered without an upvalue.
cGameData* Self(lua_State* L)
{
    return static_cast<cGameData*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Raises the Lua error with exactly this text. Nothing with a destructor may live in the caller.
int Fail(lua_State* L, const char* text)
{
    // Lua copies the text, so it need not outlive the call. lua_error never returns; the int
    // result only lets a command write "return Fail(...)" and end its path there.
    lua_pushstring(L, text);
    return lua_error(L);
}

// An argument into a fixed buffer, as Lua's tolstring gives it (numbers as text).
void CopyArgument(lua_State* L, int index, char* buffer, size_t size, const char* command,
                  const char* key)
{
    // lua_tolstring turns a number into a string in place on the stack, and gives null for a value
    // that is neither string nor number; that case is copied as an empty text.
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    if (!text)
        text = "", length = 0;
    CopyScriptText(buffer, size, text, length, command, key);
}

const char* const kGameDataScript = "Script\\Game\\gamedata.lua";
} // namespace

// ---------------------------------------------------------------------------------------------
// cGameData

cGameData::cGameData()
    : m_levels(16, 16), m_weapons(16, 16), m_characters(16, 16), m_insignia(16, 16), m_lua(nullptr),
      m_kind(GAMEDATA_NONE), m_runDepth(0)
{
    GUARD("cGameData::cGameData");
    InitScript();
    m_kind = GAMEDATA_NONE;
    UNGUARD;
}

cGameData::~cGameData()
{
    GUARD("cGameData::~cGameData");
    DoneScript();
    UNGUARD;
}

// Builds the script state in a fixed order: libraries first, then the budget's protection, then
// the game's own commands. "print" has to be registered after the libraries, or the base library's
// version would replace the one that writes to the log.
void cGameData::InitScript()
{
    GUARD("cGameData::InitScript");
    m_lua = NewBudgetedLuaState(kGameDataMemoryCap);
    if (!m_lua)
        RAISE_ERROR(LOG_DATA, "The game data's script state could not be made\n");
    // Base (without file loaders, text chunks only), string, mathematics and the old table
    // names. Neither the io names (they bring file writes, removal and the environment) nor the
    // debug library (it can change a command's upvalue).
    OpenLua4Libraries(m_lua, LUALIB_ALL_SAFE);
    ProtectScriptBudget(m_lua);
    lua_register(m_lua, "print", s_Print);
    const struct
    {
        const char* m_name;
        lua_CFunction m_function;
    } commands[] = {
        {"LoadScript", s_LoadScript},
        {"DefineLevel", s_DefineLevel},
        {"DefineCharacter", s_DefineCharacter},
        {"DefineWeapon", s_DefineWeapon},
        {"DefineInsignia", s_DefineInsignia},
        {"DefineMPGame", s_DefineMPGame},
        {"Set", s_Set},
    };
    for (const auto& command : commands)
    {
        // Each command carries the object as a light userdata upvalue, a bare pointer that Lua
        // neither owns nor follows. The object must therefore stay at its address until DoneScript
        // closes the state.
        lua_pushlightuserdata(m_lua, this);
        lua_pushcclosure(m_lua, command.m_function, 1);
        lua_setglobal(m_lua, command.m_name);
    }
    KeepScriptErrorMessage(m_lua);
    UNGUARD;
}

void cGameData::DoneScript()
{
    GUARD("cGameData::DoneScript");
    CloseBudgetedLuaState(m_lua);
    m_lua = nullptr;
    UNGUARD;
}

// Returns 0 for a null name or a file that gives no data, and 1 once the script has run. A script
// that fails does not return at all: LoadText raises an error, which the caller has to catch.
int cGameData::LoadScript(const char* fileName)
{
    GUARD("cGameData::LoadScript");
    if (!fileName)
        return 0;
    cGameFileBuffer file(fileName);
    if (!file.Data())
        return 0;
    char chunkName[300];
    // The leading "@" is Lua's mark for a chunk that comes from a file, so error messages show the
    // file name. A name too long for the buffer is cut, which affects only messages, as the file
    // is already loaded.
    snprintf(chunkName, sizeof chunkName, "@%s", fileName);
    return LoadText(file.Data(), file.Size(), chunkName);
    UNGUARD;
}

// Runs a text as an outermost script and raises an error if the run failed. Nothing is cleared
// beforehand, so several loads add up: records are appended to those already there, and records
// made before a failure stay.
int cGameData::LoadText(const char* text, size_t length, const char* chunkName)
{
    GUARD("cGameData::LoadText");
    if (!text)
        return 0;
    const int result = RunText(text, length, chunkName);
    if (const char* category = GetChunkResultText(result))
        RAISE_ERROR(LOG_SCRIPT, "%s", category);
    return 1;
    UNGUARD;
}

// The shared runner behind LoadText and RunNestedFile. It reports failure through its result code,
// 0 being success, and leaves it to the caller to raise a C++ error or a Lua one.
int cGameData::RunText(const char* text, size_t length, const char* chunkName)
{
    GUARD("cGameData::RunText");
    // One budget for a whole run, the scripts it loads included.
    if (m_runDepth == 0)
        StartScriptBudget(m_lua, kGameDataInstructionBudget);
    // The depth tells an outermost run from one started by the LoadScript command. If main loads A
    // and A loads B, it goes 1, 2, 3 and back, and only the step from 0 starts a new instruction
    // budget, so a script cannot gain instructions by loading further files.
    ++m_runDepth;
    const int result = RunProtectedChunk(m_lua, text, length, chunkName ? chunkName : "=gamedata");
    --m_runDepth;
    // What a run left behind (a failed one may have filled the state to its cap) must not make
    // the next run fail for memory.
    if (m_runDepth == 0)
        lua_gc(m_lua, LUA_GCCOLLECT, 0);
    return result;
    UNGUARD;
}

// Runs a file on behalf of the LoadScript command, in the same Lua state. It returns -1 for a
// missing file, which keeps that apart from the runner's own codes. The current kind is shared
// too: a record the nested script defined last can receive the caller's next Set.
int cGameData::RunNestedFile(const char* fileName)
{
    GUARD("cGameData::RunNestedFile");
    cGameFileBuffer file(fileName);
    if (!file.Data())
        return -1;
    char chunkName[300];
    snprintf(chunkName, sizeof chunkName, "@%s", fileName);
    return RunText(file.Data(), file.Size(), chunkName);
    UNGUARD;
}

// Appends an empty level and makes levels the current kind. Zeroing the record means a key the
// script leaves out reads as an empty text or 0. Duplicates are not looked for; of two levels with
// the same map, FindLevelByMap returns the first.
void cGameData::DefineLevel()
{
    GUARD("cGameData::DefineLevel");
    m_kind = GAMEDATA_LEVEL;
    tGameLevel record;
    memset(&record, 0, sizeof record);
    m_levels.Add(record);
    UNGUARD;
}

void cGameData::DefineWeapon()
{
    GUARD("cGameData::DefineWeapon");
    m_kind = GAMEDATA_WEAPON;
    tGameWeapon record;
    memset(&record, 0, sizeof record);
    m_weapons.Add(record);
    UNGUARD;
}

void cGameData::DefineCharacter()
{
    GUARD("cGameData::DefineCharacter");
    m_kind = GAMEDATA_CHARACTER;
    tGameCharacter record;
    memset(&record, 0, sizeof record);
    m_characters.Add(record);
    UNGUARD;
}

void cGameData::DefineInsignia()
{
    GUARD("cGameData::DefineInsignia");
    m_kind = GAMEDATA_INSIGNIA;
    tGameInsignia record;
    memset(&record, 0, sizeof record);
    m_insignia.Add(record);
    UNGUARD;
}

// Appends nothing, as the multiplayer records already exist. The selected index is also left
// alone, so Set calls before a new "index" key still go to the entry chosen last.
void cGameData::DefineMPGame()
{
    m_kind = GAMEDATA_MPGAME;
}

// Stores one value in the newest record of the current kind, or hands it to SetMPGame. Before the
// first Define command there is no kind and the call is ignored. A key missing from the kind's
// table is logged and skipped, so one bad key does not stop the script.
void cGameData::Set(const char* key, const char* value)
{
    GUARD("cGameData::Set");
    if (!key || !value)
        return;
    if (m_kind == GAMEDATA_MPGAME)
    {
        SetMPGame(key, value);
        return;
    }
    // Looked up again on each call instead of being kept since the Define command, so no pointer
    // is held while the arrays grow.
    uint8_t* record = nullptr;
    switch (m_kind)
    {
    case GAMEDATA_LEVEL:
        record = m_levels.IsEmpty()
                     ? nullptr
                     : reinterpret_cast<uint8_t*>(m_levels.Get(m_levels.Count() - 1));
        break;
    case GAMEDATA_WEAPON:
        record = m_weapons.IsEmpty()
                     ? nullptr
                     : reinterpret_cast<uint8_t*>(m_weapons.Get(m_weapons.Count() - 1));
        break;
    case GAMEDATA_CHARACTER:
        record = m_characters.IsEmpty()
                     ? nullptr
                     : reinterpret_cast<uint8_t*>(m_characters.Get(m_characters.Count() - 1));
        break;
    case GAMEDATA_INSIGNIA:
        record = m_insignia.IsEmpty()
                     ? nullptr
                     : reinterpret_cast<uint8_t*>(m_insignia.Get(m_insignia.Count() - 1));
        break;
    default:
        return; // no definition yet
    }
    if (!record)
        return;
    const tKindTable& table = kKindTables[m_kind - GAMEDATA_LEVEL];
    for (int i = 0; i < table.m_count; ++i)
    {
        const tField& field = table.m_fields[i];
        if (strcmp(field.m_key, key) != 0)
            continue;
        uint8_t* target = record + field.m_offset;
        switch (field.m_type)
        {
        case FIELD_TEXT:
            // The field's size limits the copy; the record's prefix and the key go along to
            // identify the field.
            CopyScriptText(reinterpret_cast<char*>(target), field.m_size, value, strlen(value),
                           table.m_prefix, key);
            break;
        case FIELD_INT:
        {
            const int32_t number = TextToInt(value, nullptr);
            // The record is addressed as raw bytes here, so the number is copied in instead of
            // being written through a cast pointer.
            memcpy(target, &number, sizeof number);
            break;
        }
        case FIELD_FLOAT:
        {
            const float number = TextToFloat(value);
            memcpy(target, &number, sizeof number);
            break;
        }
        }
        return;
    }
    LogPrintf(LOG_DATA, "%s: Invalid token : %s\n", table.m_prefix, key);
    UNGUARD;
}

// Handles the keys of the multiplayer table in three steps: "index" selects the entry, then the
// keys of one number are tried, then those of a value and a flag. A key found in none of them is
// logged.
void cGameData::SetMPGame(const char* key, const char* value)
{
    GUARD("cGameData::SetMPGame");
    if (strcmp(key, "index") == 0)
    {
        const int32_t index = TextToInt(value, nullptr);
        if (index < 0 || index >= kMPGameTypeCount)
        {
            LogPrintf(LOG_DATA, "DEFINE_MPLEVEL: Invalid index : %s\n", value);
            // With -1 selected, the store below drops each value until a valid "index" arrives.
            // Otherwise the settings meant for an unknown type would overwrite the type selected
            // before it.
            g_mpGameTypeIndex = -1;
            return;
        }
        g_mpGameTypeIndex = index;
        return;
    }
    // Every store goes to the working record and to its default.
    auto store = [](size_t offset, int32_t number)
    {
        if (g_mpGameTypeIndex < 0 || g_mpGameTypeIndex >= kMPGameTypeCount)
            return;
        for (int copy = 0; copy < 2; ++copy)
        {
            uint8_t* record = reinterpret_cast<uint8_t*>(
                &g_mpGameTypes[g_mpGameTypeIndex + copy * kMPGameTypeCount]);
            memcpy(record + offset, &number, sizeof number);
        }
    };
    for (const tField& field : kMPSingleFields)
        if (strcmp(field.m_key, key) == 0)
        {
            store(field.m_offset, TextToInt(value, nullptr));
            return;
        }
    for (const tMPPairField& field : kMPPairFields)
        if (strcmp(field.m_key, key) == 0)
        {
            // "%d %d": the value, then the flag; a number that is missing reads as 0.
            const char* rest = value;
            // The text pointer is passed by value, so rest can be both the input and the place for
            // the end. For "time limit" with "20 1" this reads 20 and leaves " 1", from which the
            // flag 1 is read; with just "20" the flag becomes 0.
            const int32_t number = TextToInt(rest, &rest);
            const int32_t flag = TextToInt(rest, nullptr);
            store(field.m_value, number);
            store(field.m_flag, flag);
            // For "20 1" on "time limit", m_timeLimit gets 20 and both m_hasTimeLimit and
            // m_useTimeLimit get 1; "rounds" has no second flag and skips this.
            if (field.m_flagCopy)
                store(field.m_flagCopy, flag);
            return;
        }
    LogPrintf(LOG_DATA, "DEFINE_MPLEVEL: Invalid token : %s\n", key);
    UNGUARD;
}

// Compares without regard to case and returns the first match, or null for a null or unknown name.
// The result points at the stored record, not at a copy.
const tGameLevel* cGameData::FindLevelByMap(const char* mapName) const
{
    if (!mapName)
        return nullptr;
    for (int i = 0; i < m_levels.Count(); ++i)
        if (strcasecmp(m_levels.Get(i)->m_bsp, mapName) == 0)
            return m_levels.Get(i);
    return nullptr;
}

// Writes one loading screen name of the level into the buffer, which needs room for a whole
// m_loading field. For a null or unknown level the buffer is left untouched, so the caller should
// give it a sensible content first.
void cGameData::GetLevelLoadingScreen(const char* levelName, char* buffer)
{
    GUARD("cGameData::GetLevelLoadingScreen");
    if (!levelName || !buffer)
        return;
    const tGameLevel* level = FindLevelByMap(levelName);
    if (!level)
        return;
    const char* loading = level->m_loading;
    int commas = 0;
    for (const char* c = loading; *c; ++c)
        commas += *c == ',';
    if (commas == 0)
    {
        snprintf(buffer, sizeof level->m_loading, "%s", loading);
        return;
    }
    // One of the names, chosen by the game's generator (tests seed it).
    const int pick = rand() % (commas + 1);
    // For "a,b,c" there are 2 commas and pick is 0 to 2; pick 1 moves start past the first comma,
    // and the copy takes "b" up to the next one. As pick is never above the number of commas,
    // strchr always finds one in this loop.
    const char* start = loading;
    for (int skipped = 0; skipped < pick; ++skipped)
        start = strchr(start, ',') + 1;
    const char* stop = strchr(start, ',');
    const size_t length = stop ? size_t(stop - start) : strlen(start);
    memcpy(buffer, start, length);
    buffer[length] = '\0';
    UNGUARD;
}

// Gives the level's cutscene name, or the level name itself when the record has none. The buffer
// must hold a whole m_cutscene field, and it is not written for an unknown level.
void cGameData::GetCutscene4Level(const char* levelName, char* buffer)
{
    GUARD("cGameData::GetCutscene4Level");
    if (!levelName || !buffer)
        return;
    const tGameLevel* level = FindLevelByMap(levelName);
    if (!level)
        return;
    // The name and the buffer may be one: a matching name is no longer than the field.
    const char* source = level->m_cutscene[0] ? level->m_cutscene : levelName;
    // Bounds the copy by the cutscene field even when the source is the caller's own name; memmove
    // is used because source and buffer may overlap.
    const size_t length = strnlen(source, sizeof level->m_cutscene - 1);
    memmove(buffer, source, length);
    buffer[length] = '\0';
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The commands. None lets a C++ exception reach Lua: each turns a failure of its work into a Lua
// error after its try block, with no object alive that Lua's jump would skip.

int cGameData::s_LoadScript(lua_State* L)
{
    if (lua_gettop(L) != 1)
        return Fail(L, "LoadScript : Invalid parameter count (expecting 1 parameter).");
    if (!lua_isstring(L, 1))
        return Fail(L, "LoadScript : First parameter (name) is not a string.");
    cGameData* self = Self(L);
    // A plain array and an int: Fail leaves by Lua's jump, which runs no destructors, so nothing
    // here may own memory. The file buffer lives inside RunNestedFile and is gone by then.
    char name[256];
    int result = 0;
    if (!RunAtLuaBoundary(
            [&]
            {
                CopyArgument(L, 1, name, sizeof name, "LoadScript", "name");
                result = self->RunNestedFile(name);
            }))
        return Fail(L, "LoadScript : the script could not be run");
    // A missing file is not an error of the calling script; a failing one stops it too.
    if (const char* category = result > 0 ? GetChunkResultText(result) : nullptr)
        return Fail(L, category);
    // The script receives 1 when the file ran and 0 when it was missing, so it can test for
    // optional files.
    lua_pushnumber(L, result == 0 ? 1 : 0);
    return 1;
}

// The four record commands share this shape: the work runs inside RunAtLuaBoundary, and the Lua
// error is raised only after it has returned. They do not check the argument count, so surplus
// arguments are ignored.
int cGameData::s_DefineLevel(lua_State* L)
{
    cGameData* self = Self(L);
    if (!RunAtLuaBoundary([&] { self->DefineLevel(); }))
        return Fail(L, "DefineLevel : the record could not be made");
    return 0;
}

int cGameData::s_DefineCharacter(lua_State* L)
{
    cGameData* self = Self(L);
    if (!RunAtLuaBoundary([&] { self->DefineCharacter(); }))
        return Fail(L, "DefineCharacter : the record could not be made");
    return 0;
}

int cGameData::s_DefineWeapon(lua_State* L)
{
    cGameData* self = Self(L);
    if (!RunAtLuaBoundary([&] { self->DefineWeapon(); }))
        return Fail(L, "DefineWeapon : the record could not be made");
    return 0;
}

int cGameData::s_DefineInsignia(lua_State* L)
{
    cGameData* self = Self(L);
    if (!RunAtLuaBoundary([&] { self->DefineInsignia(); }))
        return Fail(L, "DefineInsignia : the record could not be made");
    return 0;
}

// Needs no boundary, since DefineMPGame only assigns the kind and cannot throw.
int cGameData::s_DefineMPGame(lua_State* L)
{
    Self(L)->DefineMPGame();
    return 0;
}

// Takes a key and a value. lua_isstring also accepts numbers, so Set("id", 7) arrives as the text
// "7" and is turned back into an integer by the field's type.
int cGameData::s_Set(lua_State* L)
{
    if (lua_gettop(L) != 2)
        return Fail(L, "Set : Invalid parameter count (expecting 2 parameters).");
    if (!lua_isstring(L, 1))
        return Fail(L, "Set : First parameter (name) is not a string.");
    if (!lua_isstring(L, 2))
        return Fail(L, "Set : Second parameter (value) is not a string.");
    cGameData* self = Self(L);
    char key[256];
    char value[2304];
    if (!RunAtLuaBoundary(
            [&]
            {
                // The key is copied first because the next line passes it on as the name of the
                // value being copied.
                CopyArgument(L, 1, key, sizeof key, "Set", "name");
                CopyArgument(L, 2, value, sizeof value, "Set", key);
                self->Set(key, value);
            }))
        return Fail(L, "Set : the value could not be stored");
    return 0;
}

// print goes to the data channel of the log, the texts separated by tabs as Lua's own.
int cGameData::s_Print(lua_State* L)
{
    // Taken before anything is pushed, so that "tostring" then sits at count + 1. That absolute
    // index stays right while the string buffer keeps entries of its own above it.
    const int count = lua_gettop(L);
    lua_getglobal(L, "tostring");
    luaL_Buffer line;
    luaL_buffinit(L, &line);
    for (int i = 1; i <= count; ++i)
    {
        if (i > 1)
            luaL_addchar(&line, '\t');
        lua_pushvalue(L, count + 1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        // "tostring" is looked up as a global on each call, so a script may have replaced it with
        // a function that returns something else.
        if (!lua_isstring(L, -1))
            return luaL_error(L, "'tostring' must return a string to 'print'");
        luaL_addvalue(&line);
    }
    luaL_pushresult(&line);
    const char* text = lua_tostring(L, -1);
    // The result is ignored on purpose: a log line that cannot be written does not stop the
    // script. The text stays valid because its string is still on the Lua stack.
    RunAtLuaBoundary([&] { LogPrintf(LOG_DATA, "%s\n", text); });
    return 0;
}

// ---------------------------------------------------------------------------------------------

void InitGameData()
{
    GUARD("InitGameData");
    // A second call does nothing, so the script is not run twice on the same object and the
    // shutdown procedure is not added again.
    if (g_gameData)
        return;
    g_gameData = SNEW cGameData();
    // A missing or failing script leaves the tables as far as they were filled; the runner's
    // log lines are all that reports it, and the game goes on.
    const tBackTraceMark mark = MarkBackTrace();
    try
    {
        g_gameData->LoadScript(kGameDataScript);
    }
    catch (const cBackTraceException&)
    {
        ForgetCaughtFailure(mark);
    }
    // Reached after a failed load as well, since the object exists either way and has to be
    // destroyed.
    AddShutdownProcedure(DoneGameData, "DoneGameData");
    UNGUARD;
}

// Does nothing when there is no object, so it may be called directly and again at shutdown.
// InitGameData can build a new one afterwards.
void DoneGameData()
{
    GUARD("DoneGameData");
    if (!g_gameData)
        return;
    cGameData* data = g_gameData;
    // Cleared before the object is deleted, so code that runs during its destruction finds null
    // and not a half-destroyed object.
    g_gameData = nullptr;
    SDELETE(data);
    UNGUARD;
}
