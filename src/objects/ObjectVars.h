#pragma once
// The console variables the game's entities read: the cheats and the view switch the player
// reads, the debug drawing of the models, the AI's tuning and switches, the flag's return time.
// They live here, with their readers; the program names them on the console at its start
// (app/GameAppConsole.cpp) and sets g_gameFont. Main thread only.

class cFont;

// The player.
extern int g_noClip;         // "noClip"
extern float g_godTime;      // "godTime": seconds of grace after a player spawns (2.0)
extern int g_god;            // "god"
extern int g_playerTired;    // "playerTired" (1); the profile's fatigue option sets it too
extern int g_camThirdPerson; // "camThirdPerson": the view is taken from behind the player
// The models' debug drawing.
extern int g_rDrawPhysModel;   // "rDrawPhysModel"
extern int g_rDrawPivot;       // "rDrawPivot"
extern int g_rDrawAABB;        // "rDrawAABB"
extern int g_showModelInfo;    // "showModelInfo"
extern int g_rModelMaxShadows; // "rModelMaxShadows" (1)
// The AI.
extern int g_aiDisable;          // "aiDisable"
extern int g_aiUsePathFinding;   // "aiUsePathFinding" (1)
extern int g_aiHollowMan;        // "aiHollowMan"
extern int g_aiGodMode;          // "aiGodMode"
extern int g_aiProtectProtectee; // "aiProtectProtectee"
extern int g_aiDisableEyes;      // "aiDisableEyes"
extern int g_aiDisableEars;      // "aiDisableEars"
// By difficulty: easy, medium, hard.
extern float g_aiHearRange[3];    // "aiHearRangeE/M/H" (30, 40, 50)
extern float g_aiPlayerDamage[3]; // "aiPlayerDamageE/M/H" (20, 7, 3)
extern float g_aiLookDelay[3];    // "aiLookDelayE/M/H" (0.3, 0.2, 0.1)
extern float g_aiGunSpread[3];    // "aiGunSpreadE/M/H" (4, 2.5, 1)
extern float g_aiFov;             // "aiFov" (-0.5)
extern float g_aiDarkSpread;      // "aiDarkSpread" (3)
extern int g_aiTrace;             // "aiTrace"
// The rules.
extern float g_ctfFlagReturnTime; // "ctf_flagReturnTime" (45)
// The program's default font, for labels drawn in the world; null without the program.
extern cFont* g_gameFont;
