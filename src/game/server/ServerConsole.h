#pragma once
// The requests the game server's console commands leave for others: the player's give-all and
// give-ammunition requests ("GiveAll", "GiveAmmo"), which the first player entity to update takes
// and clears, and the skill every bot plays with ("srvSetBotSkill", 0 to 1, 0.5 at start).
// Main thread only.

// Non-zero while a give request waits for a player's update.
extern int g_bGiveAllRequest;
extern int g_bGiveAmmoRequest;
// The bots' skill, 0 to 1.
extern float g_botSkill;
