#pragma once
// tGameSettings: the player's settings that the effects, the entities, the game server and the
// client read: the parental violence settings, the aim style, the death style, the team marks,
// and the player commands' switches. It lives with its lowest reader, the effects. The menus
// set it from the registry's parental key and the current profile (ApplySettings, the parental
// pages) as the player changes a setting; until they do, these are the values of a new
// installation and a new profile. The current saved game is objects/SavedGame.h's.
// Main thread only.

#include <cstdint>

struct tGameSettings
{
    // Parental blood colour: 0 black, 1 green, 2 red. Given to the effect scripts as
    // "bloodcolor".
    uint8_t bloodColor = 2;
    // Parental "Wounds": 1 while wounds and blood are shown (the violence switch). Given to the
    // effect scripts as "bloodwounds".
    int bloodWounds = 1;
    // Parental "Splashes": 1 while blood splashes are allowed; blood pools obey it.
    int splashes = 1;
    // The profile's aim style: 0 simple cross, 1 and 2 sight pictures. Given to the shader
    // scripts as "aimstyle" and read by the sight overlays.
    int aimStyle = 2;
    // The death style: 1 ragdoll deaths, 0 death animations.
    int32_t ragdollDeaths = 1;
    // The team-icons setting: on, the bodies of the two teams carry their colour mark.
    int32_t teamColors = 1;
    // The player commands' switches: the run key walks and running is the rule; the view sways
    // at low health (the pain effects). Off without a profile.
    int32_t alwaysRun = 0;
    int32_t lowHealthDizzy = 0;
};

inline tGameSettings g_gameSettings;
