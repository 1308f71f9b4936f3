#pragma once
// The player's options that the items read as globals: the profile's settings are copied into
// them whenever they are applied. Main thread only.

// "Auto Pick Weapons/Ammo": a free item that a player touches is picked up (on by default).
inline int g_autoPickWeapons = 1;
