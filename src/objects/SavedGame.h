#pragma once
// tSavedGame: a player's saved single-player game as the game server and the entities use it:
// the difficulty, the mission plan of each level (who is in the team, where, carrying what) and
// the results of the last run. The menus' profile keeps the saved games (menu/Profile.h's
// cProfileGame is one, with its file format); the server and the entities reach the current one
// through tSavedGames, which the program fills in at its start (app/LayerServices.cpp) with the
// profile's. The server reads the difficulty and the plan when a level starts and writes a
// completed level's results into it. Main thread only.

#include <cstdint>

// One character's record of a level: equipment, place in the team, results of the last run.
struct tCharacterProgress
{
    int32_t flag; // 1; kept and saved
    int32_t reserved0;
    int32_t items[5]; // weapon "id" values, -1 = empty
    int32_t reserved1;
    int32_t teamState; // 25 not in the team, 26 placed at a spot, 27 in formation
    int32_t reserved2; // -1
    int32_t position;  // formation slot 0..24 (state 27) or spot number (state 26)
    int32_t reserved3; // -1
    int32_t shotsFired;
    int32_t hits;
    float accuracy; // percent
    int32_t reserved4[4];
    int32_t hitsReceived;
};
static_assert(sizeof(tCharacterProgress) == 80, "tCharacterProgress is 80 bytes on disk");

inline constexpr int kProfileLevels = 128;
inline constexpr int kProfileCharacters = 128;
inline constexpr int kProfileDebriefLines = 5;
inline constexpr int kProfileDebriefLineSize = 1024;
inline constexpr int kProfilePlanningSlots = 32;

// One level's record of a saved game.
struct tLevelProgress
{
    int32_t unlocked;
    int32_t resultCount; // times the mission was completed
    int32_t levelIndex;  // game-data level index, -1 = no such level
    int32_t reserved[2];
    char debriefLines[kProfileDebriefLines][kProfileDebriefLineSize];
    int32_t debriefLineCount; // 0..5
    char missionTime[256];
    tCharacterProgress characters[kProfileCharacters];
    int32_t planningSlots[kProfilePlanningSlots]; // kept and saved, nothing reads them
};
static_assert(sizeof(tLevelProgress) == 15768, "tLevelProgress is 15768 bytes on disk");

struct tSavedGame
{
    char name[256] = {};
    int32_t difficulty = 0; // 1 Easy, 2 Normal, 4 Hard
    tLevelProgress levels[kProfileLevels] = {};
    int32_t currentLevel = 0;
};

// The program's saved games. A null function answers as without a profile.
struct tSavedGames
{
    // 1 while a player's profile is loaded, whether or not it has a saved game.
    int (*hasProfile)() = nullptr;
    // The profile's current saved game, or null.
    tSavedGame* (*current)() = nullptr;
};

// Set once by the program.
extern tSavedGames g_savedGames;

// What the server and the entities ask: 1 while a player's profile is loaded; its current saved
// game, or null.
int SavedGamesHaveProfile();
tSavedGame* CurrentSavedGame();
