#pragma once
// The key-bound actions of the game: 39 records in a fixed order that the options menu shows and
// rebinds and the player profile stores. Each has two keys (key codes of the input devices, -1
// for none), the button bits it sets in a player command while held, and its value: 1.0 while
// one of its keys is down, else 0.0. Actions without bits are read through their value by the
// game application and the menus. Main thread only.

#include <cstdint>

struct tKeyAction
{
    char m_name[40];
    int32_t m_key1;
    int32_t m_key2;
    uint32_t m_bits;
    float m_value;
};

inline constexpr int kKeyActionCount = 39;

// The actions by their place in the table.
enum eKeyAction
{
    KEYACTION_FORWARD = 0,
    KEYACTION_BACKWARD = 1,
    KEYACTION_STRAFE_LEFT = 2,
    KEYACTION_STRAFE_RIGHT = 3,
    KEYACTION_ROTATE_LEFT = 4,
    KEYACTION_ROTATE_RIGHT = 5,
    KEYACTION_JUMP = 6,
    KEYACTION_CROUCH = 7,
    KEYACTION_LEAN_LEFT = 8,
    KEYACTION_LEAN_RIGHT = 9,
    KEYACTION_RUN = 10,
    KEYACTION_USE = 11,
    KEYACTION_NOTE_BOOK = 12,
    KEYACTION_FIRE = 13,
    KEYACTION_READY_WEAPON = 14,
    KEYACTION_RELOAD = 15,
    KEYACTION_FIRING_MODE = 16,
    KEYACTION_FLASH_LIGHT = 17,
    KEYACTION_NIGHT_VISION = 18,
    KEYACTION_BINOCULARS = 19,
    KEYACTION_DROP_AMMO = 20,
    KEYACTION_DROP_ITEM = 21,
    KEYACTION_NO_WEAPON = 22,
    KEYACTION_NEXT_WEAPON = 23,
    KEYACTION_PREVIOUS_WEAPON = 24,
    KEYACTION_TOGGLE_PERSON = 25,
    KEYACTION_TOGGLE_HUD = 26,
    KEYACTION_PRIMARY_WEAPON = 27,
    KEYACTION_SECONDARY_WEAPON = 28,
    KEYACTION_KNIFE = 29,
    KEYACTION_EQUIPMENT1 = 30,
    KEYACTION_EQUIPMENT2 = 31,
    KEYACTION_SAY_TEAM = 32,
    KEYACTION_SAY_ALL = 33,
    KEYACTION_STATISTICS = 34,
    KEYACTION_SERVER_INFO = 35,
    KEYACTION_SELECT_TEAM = 36,
    KEYACTION_EQUIP = 37,
    KEYACTION_CHECK_STATUS = 38,
};

extern tKeyAction g_keyActions[kKeyActionCount];

// Puts every action back to its default keys, with value 0.
void ResetKeyActions();
// The action's record as the game starts with it (its default keys); index below
// kKeyActionCount.
const tKeyAction& GetDefaultKeyAction(int index);
