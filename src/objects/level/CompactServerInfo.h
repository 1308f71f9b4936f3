#pragma once
// tCompactServerInfo: the 23-byte summary of the current multiplayer game (type, limits,
// scoring) that travels in the game-start message and in the answer to a local-network search.
// The game rules fill it; the server copies it on, the client keeps the one it received and the
// HUD and the server browser show it. Its layout is the wire's, byte for byte: little-endian,
// packed.

#include <bit>
#include <cstdint>

#pragma pack(push, 1)
struct tCompactServerInfo
{
    uint8_t m_gameType; // 1 Survival, 2 Deathmatch, 3 Team Deathmatch, 4 Capture The Flag; 255 none
    uint16_t m_killsLimit;   // low 16 bits, -1 as 0xFFFF
    uint16_t m_captureLimit; // low 16 bits
    uint16_t m_timeLimit;    // minutes; 0xFFFF when the game has none
    uint16_t m_respawnLimit; // 0xFFFF when the game has none
    int16_t m_suicideScore;
    uint16_t m_typeFields[6]; // by game type (signed scores, or the round count)
};
#pragma pack(pop)
static_assert(sizeof(tCompactServerInfo) == 23, "tCompactServerInfo is 23 bytes on the wire");
static_assert(std::endian::native == std::endian::little,
              "the record is copied to the wire as it lies");
