#pragma once
// One frame of player input: what the game client builds from the keys and the mouse, sends to
// the server, and the player entity's SetCommand applies. The record is byte-packed in this
// order because SetCommand receives a pointer to the whole of it; on the wire the command is
// written and read field by field (26 bytes), never by copying the struct.

#include "foundation/math/Vector3.h"

#include <cstdint>

#pragma pack(push, 1)
struct PlayerCommand
{
    float m_pitch; // view-angle changes, degrees
    float m_yaw;
    float m_roll;          // never set by the input
    cVector3 m_position;   // the client's camera position
    uint32_t m_buttons;    // ePlayerButton bits, levels: set in every command while held
    uint8_t m_teamCommand; // the HUD's team-command state, 0 without a HUD
    int32_t m_sequence;    // 1 to 65534
    float m_forward;       // movement: drives only a watching client's own camera, not sent
    float m_sideways;      // positive to the right
    float m_upward;        // never set by the input
};
#pragma pack(pop)
static_assert(sizeof(PlayerCommand) == 45, "PlayerCommand is byte-packed");

// Command sequence numbers run 1 to this and start again at 1.
inline constexpr int32_t kMaxCommandSequence = 65534;

class cObjEntity;
// Hands a command to a player entity named "obj_player" that is not built on the player class
// (the tests' stand-in); the server gives a real player its command through SetCommand. Weak:
// a program without such a class defines none.
void HandPlayerCommand(cObjEntity* player, const PlayerCommand* command) __attribute__((weak));
