#pragma once
// The menu settings that the rest of the game reads: the parental violence settings and the
// profile's aim style. The menus fill them from the registry's parental key and from the current
// profile; until they do, these are the values of a new installation and a new profile.
// Main thread only.

#include <cstdint>

// Parental blood colour: 0 black, 1 green, 2 red. Given to the shader scripts as "bloodcolor".
inline uint8_t g_bloodColor = 2;
// The profile's aim style: 0 simple cross, 1 and 2 sight pictures. Given to the shader scripts
// as "aimstyle" and read by the sight overlays.
inline int g_aimStyle = 2;
// Parental "Wounds": 1 while wounds and blood are shown (the violence switch). Given to the
// effect scripts as "bloodwounds".
inline int g_bloodWounds = 1;
// Parental "Splashes": 1 while blood splashes are allowed; blood pools obey it.
inline int g_splashes = 1;
