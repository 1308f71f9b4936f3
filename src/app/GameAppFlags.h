#pragma once
// The game application's globals that the rest of the game reads: one home, so every part that
// needs a flag of the application names this header and no other. The application writes
// them; the game server and client, the HUD, the characters and the effects read them. Main
// thread only.

class cFont;
class cHud;

// 1 while the current game was started as a single-player mission; 0 for hosted, joined and
// played-back games. 1 until the application starts something else.
extern int g_singlePlayer;
// Set by the application's camera step while the view is taken through another entity than the
// local player's eyes: the client then places the local player's sounds and casings as any
// other entity's.
extern int g_otherView;
// Set while the in-game menu is open, and while the chat line is open; the client clears both
// when a level has loaded.
extern int g_gameMenuOpen;
extern int g_chatOpen;
// The frame time in seconds that the application's frame limiter set for this frame (0 before
// the first frame; tests set it).
extern double g_frameTime;
// The head-up display; null when there is none (no game, a dedicated server, the tests).
extern cHud* g_hud;

// Console variables of the game application that the player and the model entities read.
extern int g_noClip;         // "noClip"
extern float g_godTime;      // "godTime": seconds of grace after a player spawns (2.0)
extern int g_god;            // "god"
extern int g_playerTired;    // "playerTired" (1)
extern int g_camThirdPerson; // "camThirdPerson"
extern int g_rDrawPhysModel; // "rDrawPhysModel"
extern int g_rDrawPivot;     // "rDrawPivot"
extern int g_rDrawAABB;      // "rDrawAABB"
extern int g_showModelInfo;  // "showModelInfo"
// The application's default font, for labels drawn in the world; null without an application.
extern cFont* g_gameFont;
