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

// The button bits of the key-bound actions. The player entity finds presses by comparing a
// command's bits with the previous command's.
enum ePlayerButton : uint32_t
{
    BUTTON_FORWARD = 0x1,
    BUTTON_BACKWARD = 0x2,
    BUTTON_STRAFE_LEFT = 0x4,
    BUTTON_STRAFE_RIGHT = 0x8,
    BUTTON_JUMP = 0x10,
    BUTTON_CROUCH = 0x20,
    BUTTON_LEAN_LEFT = 0x40,
    BUTTON_LEAN_RIGHT = 0x80,
    BUTTON_RUN = 0x100,
    BUTTON_USE = 0x200,
    BUTTON_FIRE = 0x400,
    BUTTON_RELOAD = 0x800,
    BUTTON_FIRE_MODE = 0x1000,
    BUTTON_FLASH_LIGHT = 0x2000,
    BUTTON_DROP_ITEM = 0x4000,
    BUTTON_READY_WEAPON = 0x8000,
    BUTTON_NO_WEAPON = 0x20000,
    BUTTON_NEXT_WEAPON = 0x40000,
    BUTTON_PREVIOUS_WEAPON = 0x80000,
    BUTTON_PRIMARY_WEAPON = 0x100000,
    BUTTON_SECONDARY_WEAPON = 0x200000,
    BUTTON_KNIFE = 0x400000,
    BUTTON_EQUIPMENT_1 = 0x800000,
    BUTTON_EQUIPMENT_2 = 0x1000000,
    BUTTON_NIGHT_VISION = 0x2000000,
    BUTTON_BINOCULARS = 0x4000000,
    BUTTON_CHECK_STATUS = 0x8000000,
    BUTTON_DROP_AMMO = 0x10000000,
};

// Command sequence numbers run 1 to this and start again at 1.
inline constexpr int32_t kMaxCommandSequence = 65534;
