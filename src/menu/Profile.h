#pragma once
// cProfile: the current player's profile (name, saved games with their per-level progress,
// options and multiplayer settings). One is current at a time, behind g_profile, from start-up
// to shutdown; null while no profile exists (tests, a dedicated server, before the profiles are
// started). The game server reads the current game's difficulty and writes a completed level's
// results into it; the menus own and edit the rest.
//
// Only what the game reads so far is declared here; the profiles complete the class around it.
// The layouts below are the profile file's, int32 and float fields written whole.

#include <cstdint>

// One character's record of a level: equipment, place in the team, results of the last run.
struct tCharacterProgress
{
    int32_t flag;
    int32_t reserved0;
    int32_t items[5]; // weapon "id" values, -1 = empty
    int32_t reserved1;
    int32_t teamState; // 25 not in the team, 26 placed at a spot, 27 in formation
    int32_t reserved2;
    int32_t position;
    int32_t reserved3;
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
    int32_t planningSlots[32];
};
static_assert(sizeof(tLevelProgress) == 15768, "tLevelProgress is 15768 bytes on disk");

// One saved game.
class cProfileGame
{
public:
    virtual ~cProfileGame() = default;

    char name[256] = {};
    int32_t difficulty = 0; // 1 Easy, 2 Normal, 4 Hard
    tLevelProgress levels[kProfileLevels] = {};
    int32_t currentLevel = 0;
};

class cProfile
{
public:
    virtual ~cProfile() = default;

    // The current saved game, or null when there is none.
    cProfileGame* GetCurrentGame() const
    {
        return games && currentGame >= 0 && currentGame < gameCount ? games[currentGame] : nullptr;
    }

    char fileName[260] = {};
    char displayName[256] = {};
    int32_t gameCount = 0;
    int32_t currentGame = -1;
    cProfileGame** games = nullptr; // gameCount owned entries
    // Options the player commands read: the run key walks and running is the rule; the view
    // sways at low health.
    int32_t alwaysRun = 0;
    int32_t lowHealthDizzy = 0;
};

// The current profile; null until the profiles are started.
inline cProfile* g_profile = nullptr;

// The death style the profile's settings choose: 1 ragdoll deaths, 0 death animations.
inline int g_ragdollDeaths = 1;

// The profile's team-colour setting as the game applies it: on, the bodies of the two teams
// carry their colour mark.
inline int32_t g_teamColorsSetting = 1;
