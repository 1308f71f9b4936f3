#pragma once
// What the game server's console commands leave for others besides the player's give requests
// (objects/character/Player.h, defined with the commands): the skill every bot plays with
// ("srvSetBotSkill", 0 to 1, 0.5 at start). Main thread only.

// The bots' skill, 0 to 1.
extern float g_botSkill;
