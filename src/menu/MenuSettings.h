#pragma once
// The menus' names for the settings of the game's settings record (fx/GameSettings.h) that
// they set: the parental violence settings and the profile's aim style. The menus fill them
// from the registry's parental key and from the current profile. Main thread only.

#include "fx/GameSettings.h"

#include <cstdint>

// Parental blood colour: 0 black, 1 green, 2 red.
inline uint8_t& g_bloodColor = g_gameSettings.bloodColor;
// The profile's aim style: 0 simple cross, 1 and 2 sight pictures.
inline int& g_aimStyle = g_gameSettings.aimStyle;
// Parental "Wounds": 1 while wounds and blood are shown (the violence switch).
inline int& g_bloodWounds = g_gameSettings.bloodWounds;
// Parental "Splashes": 1 while blood splashes are allowed.
inline int& g_splashes = g_gameSettings.splashes;
