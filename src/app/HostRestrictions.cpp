#include "app/HostRestrictions.h"

#include "objects/GameData.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kRecords = 128;
constexpr int kMaskBytes = 16;
enum eMask
{
    MASK_WEAPONS = 0,
    MASK_WEAPONS_TEAM1 = 1,
    MASK_MODELS = 2,
    MASK_MODELS_TEAM1 = 3,
};

// The sides that carry a weapon by default, by weapon id; other ids belong to neither side.
constexpr int kTeam1Only[] = {2, 8, 29, 46, 56};
constexpr int kTeam0Only[] = {3, 7, 23, 36, 42, 60};
constexpr int kBothTeams[] = {5, 12, 15, 17, 19, 31, 34, 40, 44, 48, 101, 103};

template <size_t N> bool Listed(const int (&ids)[N], int id)
{
    return std::find(ids, ids + N, id) != ids + N;
}

// The highest bit of a mask's first word is record 0.
void Allow(uint8_t* block, int mask, int n)
{
    uint8_t* at = block + mask * kMaskBytes + (n / 32) * 4;
    uint32_t word;
    memcpy(&word, at, 4);
    word |= 1u << (31 - n % 32);
    memcpy(at, &word, 4);
}
} // namespace

void BuildDefaultRestrictions(int teamGame, uint8_t* block)
{
    uint8_t all[2 * kMaskBytes] = {};  // weapons, models
    uint8_t team[4 * kMaskBytes] = {}; // weapons 0, weapons 1, models 0, models 1
    const int weapons = g_gameData ? std::min(g_gameData->GetWeaponCount(), kRecords) : 0;
    for (int n = 0; n < weapons; ++n)
    {
        const int id = g_gameData->GetWeapon(n)->m_id;
        Allow(all, 0, n);
        if (Listed(kTeam0Only, id) || Listed(kBothTeams, id))
            Allow(team, 0, n);
        if (Listed(kTeam1Only, id) || Listed(kBothTeams, id))
            Allow(team, 1, n);
    }
    // One model record per multiplayer character, in list order; its bit is the character's
    // place in the list.
    int records = 0;
    const int characters = g_gameData ? g_gameData->GetCharacterCount() : 0;
    for (int c = 0; c < characters && records < kRecords; ++c)
    {
        const tGameCharacter* character = g_gameData->GetCharacter(c);
        if (character->m_modelType != 2)
            continue;
        ++records;
        if (c >= kRecords)
            continue;
        Allow(all, 1, c);
        if (character->m_team == 0)
            Allow(team, 2, c);
        if (character->m_team == 1)
            Allow(team, 3, c);
    }
    if (teamGame)
        memcpy(block, team, sizeof team);
    else
    {
        memcpy(block + MASK_WEAPONS * kMaskBytes, all, kMaskBytes);
        memcpy(block + MASK_MODELS * kMaskBytes, all + kMaskBytes, kMaskBytes);
    }
}

void BuildHostRestrictions(uint8_t* block)
{
    memset(block, 0, 4 * kMaskBytes);
    const int index =
        g_mpGameTypeIndex >= 0 && g_mpGameTypeIndex < kMPGameTypeCount ? g_mpGameTypeIndex : 0;
    const int teamMode = g_mpGameTypes[index].m_teamMode;
    if (teamMode == 3 || teamMode == 2)
        BuildDefaultRestrictions(teamMode == 3 ? 1 : 0, block);
}
