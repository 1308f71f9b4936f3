#pragma once
// The plain records the game server, the game client, the HUD and the menus share: the teams,
// one frame of player input, the equipment choice of a client and one record of the client's
// player list. Plain data, copied by value.

#include "foundation/math/Vector3.h"
#include "objects/character/PlayerCommand.h"

#include <cstdint>

// Teams, as the server, the agent teams, the rules, the HUD and the menus number them.
enum tTeamIndex
{
    TEAM_SPECOPS = 0,
    TEAM_TANGO = 1,
    TEAM_OBSERVERS = 2,
    TEAM_GAME = 3, // no team: single player and games without teams
    TEAM_NONE = 4,
};

// The equipment choice of one client: the character (skin) id and five item ids (-1 none), a
// text kept locally, and two values the equipment dialog chooses, which the server stores and
// echoes.
struct tRespawnEquipment
{
    uint16_t m_slots[6];
    char m_text[64];
    uint16_t m_value;
    uint32_t m_value2;
};
static_assert(sizeof(tRespawnEquipment) == 84, "the equipment choice is 84 bytes in memory");

// One item of the pick, inventory and equipment dialogs, copied as is on the wire and in
// memory. The padding bytes are not set by the server and travel unchanged.
struct tItemInfo
{
    uint8_t m_ammoKind;
    uint8_t m_pad[3];
    int32_t m_amount; // shots or count
    uint8_t m_type;   // item type code
    uint8_t m_class;  // item class
    uint8_t m_side;   // 1 the player, 0 the container
    uint8_t m_pad2;
};
static_assert(sizeof(tItemInfo) == 12, "an item record is 12 bytes on the wire");

// The equipment as it travels (messages 64 and 65): six slots, the u16 and the u32.
inline constexpr int kEquipmentWireSize = 18;

// One record of the client's player list.
struct tJoinedClient
{
    int32_t m_clientId;
    char m_name[32];
    int32_t m_kills;
    int32_t m_deaths;
    int32_t m_team; // tTeamIndex
    int32_t m_score;
    int32_t m_teamAScore;
    int32_t m_teamTScore;
    int32_t m_ready;
};
