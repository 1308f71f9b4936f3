/*
 * Holds the key bindings in two tables of the same shape: constant defaults, and the live
 * g_keyActions that the rest of the game reads and changes. The live table is filled from the
 * defaults during static initialisation, and again whenever ResetKeyActions is called. Rows are
 * found by position, so their order has to match eKeyAction: row 6, "jump", is KEYACTION_JUMP.
 */
#include "game/client/KeyActions.h"

#include <cstring>

namespace
{
// Keys are DirectInput scan codes below 256, mouse buttons from 256, the wheel 264 and 265.
constexpr tKeyAction kDefaults[kKeyActionCount] = {
    {"forward", 17, 200, 0x1, 0},
    {"backward", 31, 208, 0x2, 0},
    {"strafe left", 30, 203, 0x4, 0},
    {"strafe right", 32, 205, 0x8, 0},
    {"rotate left", -1, -1, 0, 0},
    {"rotate right", -1, -1, 0, 0},
    {"jump", 57, 82, 0x10, 0},
    {"crouch", 56, 157, 0x20, 0},
    {"lean left", 16, 211, 0x40, 0},
    {"lean right", 18, 209, 0x80, 0},
    {"run ON/OFF", 42, 54, 0x100, 0},
    {"use/pick up", 22, 28, 0x200, 0},
    {"note book", 23, -1, 0, 0},
    {"fire", 256, -1, 0x400, 0},
    {"ready weapon", 257, -1, 0x8000, 0},
    {"reload", 19, 14, 0x800, 0},
    {"firing mode", 33, 207, 0x1000, 0},
    {"flash light", 38, -1, 0x2000, 0},
    {"night vision", 47, 181, 0x2000000, 0},
    {"binoculars", 48, 55, 0x4000000, 0},
    {"drop ammo", 37, 156, 0x10000000, 0},
    {"drop item", 15, 83, 0x4000, 0},
    {"no weapon", 49, -1, 0x20000, 0},
    {"next weapon", 264, 27, 0x40000, 0},
    {"previous weapon", 265, 26, 0x80000, 0},
    {"toggle 1st\\3rd person", 210, -1, 0, 0},
    {"toggle HUD", 199, -1, 0, 0},
    {"primary weapon", 2, 75, 0x100000, 0},
    {"secondary weapon", 3, 79, 0x200000, 0},
    {"knife", 4, 71, 0x400000, 0},
    {"equipment 1", 5, 80, 0x800000, 0},
    {"equipment 2", 6, 76, 0x1000000, 0},
    {"say team", 20, -1, 0, 0},
    {"say all", 21, -1, 0, 0},
    {"multiplayer statistics", 63, -1, 0, 0},
    {"server info", 64, -1, 0, 0},
    {"select team", 65, -1, 0, 0},
    {"equip", 66, -1, 0, 0},
    {"check status", 46, -1, 0x8000000, 0},
};
} // namespace

// Zero until the initialiser below runs; kDefaults is constexpr, so it is ready before that copy
// is made.
tKeyAction g_keyActions[kKeyActionCount];

namespace
{
// The table starts with the defaults, before anything can read it.
[[maybe_unused]] const bool s_keyActionsSet = (ResetKeyActions(), true);
} // namespace

// Overwrites whole records, so rebound keys are lost and a held action's value drops to 0.
void ResetKeyActions()
{
    memcpy(g_keyActions, kDefaults, sizeof g_keyActions);
}

// The index is not checked and has to be 0 to 38. The reference points into the constant table, so
// rebinding never changes what it shows.
const tKeyAction& GetDefaultKeyAction(int index)
{
    return kDefaults[index];
}
