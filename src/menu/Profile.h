#pragma once
// cProfile: one player's profile: the name shown in the menus, the saved single-player games
// with their per-level progress and mission results, the options, the key bindings and mouse,
// and the settings of a hosted multiplayer game. One is current at a time, behind g_profile,
// from start-up (InitGameProfile) to shutdown (DoneGameProfile); null before the profiles are
// started and in tests that run without one. The game server reads the current game's
// difficulty and mission plan and writes a completed level's results into it, through
// objects/SavedGame.h's tSavedGames, which the program fills in; the menus own and edit the
// rest.
//
// A profile is a file of the save folder ("Save\saveN.profile"), a raw little-endian record
// without signature or version, read and written field by field. The file is outside input:
// Load keeps every count, index and key code inside its bounds and never writes the file; Save
// replaces the file whole (a temporary file and a rename) or not at all. Main thread only.

#include "fx/GameSettings.h"
#include "objects/GameData.h"
#include "objects/SavedGame.h"

#include <cstdint>
#include <cstdio>
#include <string>

// The gameplay and display options, 17 words in file order.
struct tProfileOptions
{
    int32_t menuAppearance;       // kept and saved, never shown
    int32_t menuSkin;             // kept and saved, never shown
    int32_t staticMenuBackground; // kept and saved, never shown
    int32_t characterDetail;      // 0..5; the mesh detail level is 5 - this
    int32_t levelLightmap;
    int32_t detailTextures;
    int32_t dynamicLights;
    int32_t detailedSky;
    int32_t usMeasuringUnits; // kept and saved, nothing reads it
    int32_t aimingMode;
    int32_t painEffects;
    int32_t ragdollDamage; // 1 physics deaths, 0 animation only
    int32_t autoPick;
    int32_t rain;
    int32_t shadows; // the shadow mode is 2 when set, else 1
    int32_t playerFatigue;
    int32_t teamIcons;
};
static_assert(sizeof(tProfileOptions) == 68, "tProfileOptions is 68 bytes on disk");

inline constexpr int kProfileKeySlots = 256;
// Key codes of the input (0..489); -1 is "none".
inline constexpr int kProfileKeyCodeLimit = 490;

// Key bindings by key action, and the mouse.
struct tProfileControls
{
    int32_t primaryKeys[kProfileKeySlots];
    int32_t secondaryKeys[kProfileKeySlots];
    int32_t reserved[4];
    int32_t invertMouseButtons;
    int32_t invertVerticalAxis;
    int32_t mouseSensitivityX;
    int32_t mouseSensitivityY;
    int32_t alwaysRun;
};
static_assert(sizeof(tProfileControls) == 2084, "tProfileControls is 2084 bytes on disk");

// Game-data weapon n may be carried in a hosted game: by everybody in a game without teams, by
// each team in a team game.
struct tKitRestriction
{
    int32_t weaponId;
    int32_t allowed;
    int32_t allowedTeam0;
    int32_t allowedTeam1;
};
static_assert(sizeof(tKitRestriction) == 16);

// A multiplayer character model may be worn in a hosted game.
struct tModelRestriction
{
    int32_t characterId;
    int32_t characterIndex; // game-data character index; -1 = an empty row
    int32_t allowed;
    int32_t allowedTeam0;
    int32_t allowedTeam1;
};
static_assert(sizeof(tModelRestriction) == 20);

inline constexpr int kProfileRestrictions = 128;

// The multiplayer game definition as the profile stores it: the game's own table record.
using tMPGameDefinition = tMPGameType;

// The settings of a hosted multiplayer game.
struct tProfileMultiplayer
{
    int32_t gameType; // 0..3, the selected game definition
    int32_t mapIndex; // game-data level index of the selected map
    char mapName[256];
    char playerName[256];
    char serverName[256];
    int32_t maxPlayers; // 1..16
    int32_t locked;     // the hosted server asks for serverPassword
    char serverPassword[256];
    tKitRestriction kitRestrictions[kProfileRestrictions];
    tModelRestriction modelRestrictions[kProfileRestrictions];
    int32_t modelCount; // filled rows of modelRestrictions, 0..128
    tMPGameDefinition gameDefinitions[kMPGameTypeCount];
};
static_assert(sizeof(tProfileMultiplayer) == 6644, "tProfileMultiplayer is 6644 bytes on disk");

// Four 128-bit masks: weapons of team 0 (or of everybody without teams), weapons of team 1,
// models of team 0 (or of everybody), models of team 1. Bit n is bit 31 - n % 32 of word n / 32.
struct tRestrictions
{
    uint32_t masks[4][4];
};
static_assert(sizeof(tRestrictions) == 64);

// Bytes on disk of one saved game, and of a profile without games.
inline constexpr long kProfileGameFileSize = 256 + 4 + kProfileLevels * 15768 + 4;
inline constexpr long kProfileEmptyFileSize = 256 + 4 + 4 + 68 + 2084 + 6644;

// One saved game. A new one starts with levels 0 and 1 unlocked (where the game data has
// them) and no character in the player's team.
class cProfileGame : public tSavedGame
{
public:
    cProfileGame();
    virtual ~cProfileGame() = default;
    cProfileGame(const cProfileGame&) = delete;
    cProfileGame& operator=(const cProfileGame&) = delete;

    // The name, or "Default GAME" for null or "".
    void SetName(const char* text);
    // Reads one game at the file's position: 1 when the whole game was there, else 0 (the
    // object is then partly read; the caller drops it). Counts and indexes are bounded.
    int Load(FILE* file);
    // Writes one game at the file's position: 1, or 0 when the write failed.
    int Save(FILE* file) const;
};

class cProfile
{
public:
    cProfile();
    virtual ~cProfile();
    cProfile(const cProfile&) = delete;
    cProfile& operator=(const cProfile&) = delete;

    // The current saved game, or null when there is none.
    cProfileGame* GetCurrentGame() const
    {
        return games && currentGame >= 0 && currentGame < gameCount ? games[currentGame] : nullptr;
    }

    // Back to a profile nobody made: no name, no games, every block at its defaults.
    void ResetProfile();
    // A fresh profile of that name ("Default Profile" for null), which is also its name in
    // multiplayer games until the player changes it.
    void CreateNewProfile(const char* text);
    // The name the player joins multiplayer games with: the multiplayer name, or the profile's
    // own name while that is blank; a profile nobody made answers the game's default name.
    const char* GetMultiplayerName() const;
    // Reads the save folder's file of that name: 1, or 0 when it cannot be opened (the profile
    // is then unchanged). A short or damaged file keeps the defaults where it has nothing
    // whole to give.
    int Load(const char* file);
    // Writes the profile as the save folder's file of that name (null: its own fileName, or a
    // new "saveN.profile" when it has none): 1, or 0 with a log line when nothing could be
    // written; a failed save leaves the old file whole.
    int Save(const char* file);
    // A new saved game, made current.
    void CreateNewGame(const char* text);
    // Removes a saved game; the current one moves to a neighbour.
    void DeleteGame(int index);
    // A new saved game that copies levels 0 .. lastLevel of the source game (without their
    // completion counts) and the difficulty.
    void CreateNewGameFrom(const char* text, int source, int lastLevel);
    // The restriction masks of a hosted game. Without teams the second and fourth masks of the
    // block are left as they were.
    void GetRestrictions(int teamGame, tRestrictions* out) const;

    char fileName[260] = {};
    char displayName[256] = {};
    int32_t gameCount = 0;
    int32_t currentGame = -1;
    cProfileGame** games = nullptr; // gameCount owned entries
    tProfileOptions options = {};
    tProfileControls controls = {};
    tProfileMultiplayer multiplayer = {};

    // The switches the player commands read, as ApplySettings last set them from the blocks
    // above (not part of the file): the run key walks and running is the rule; the view sways
    // at low health (the pain effects).
    int32_t alwaysRun = 0;
    int32_t lowHealthDizzy = 0;
};

// The name in multiplayer games of a profile nobody made (and of a program without profiles).
inline constexpr const char* kDefaultMultiplayerName = "Pell Arvo";

// The current profile; null until the profiles are started.
inline cProfile* g_profile = nullptr;

// The menus' names for the settings of the game's settings record (fx/GameSettings.h) that
// the profile's options set: the death style (1 ragdoll deaths, 0 death animations) and the
// team-icons setting (on, the bodies of the two teams carry their colour mark).
inline int32_t& g_ragdollDeaths = g_gameSettings.ragdollDeaths;
inline int32_t& g_teamColorsSetting = g_gameSettings.teamColors;

// The profile list "Save\profile.cfg": whether the profile dialog opens at every start (1) or
// only while no profile is remembered (2), and the file name of the last selected profile
// ("" = none). The name keeps one more byte that stays 0.
inline int32_t g_profileListShowFlag = 1;
inline char g_lastProfileFile[261] = {};

// The save folder's path on this disk with a trailing separator; "" without a file manager.
std::string ProfileFolder();

// Reads "profile.cfg" into the two globals: 1, or 0 when it cannot be opened (the globals are
// then unchanged).
int ReadProfileList();
// Writes the two globals as "profile.cfg": 1, or 0 with a log line.
int WriteProfileList();

// Start-up, after the game data: reads or creates the profile list, makes g_profile, loads the
// remembered profile and applies its settings, and registers "DoneGameProfile".
void InitGameProfile();
// Deletes g_profile (nothing is saved).
void DoneGameProfile();

// Copies the current profile's options, always-run switch and game definitions into the game's
// settings. Nothing without a profile.
void ApplySettings();
