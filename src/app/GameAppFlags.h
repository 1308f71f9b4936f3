#pragma once
// The game application's globals that the rest of the game reads: one home, so every part that
// needs a flag of the application names this header and no other. The application writes
// them; the game server and client, the HUD, the characters and the effects read them. Main
// thread only.

#include "foundation/io/FrameTime.h"

class cFont;
class cGameMenu;
class cHud;

// The launch request the front-end menus fill and the application carries out when the menu
// closes; cleared entirely when the application is made. The application reads at most 32
// characters of the address, name, password and level texts.
struct tMenuStartRequest
{
    int m_bSinglePlayer;
    int m_bJoin;
    int m_bHost;
    int m_bPlayRecord;
    char m_recordFile[1024];
    char m_address[1024];
    char m_playerName[1024];
    char m_password[1024];
    char m_level[1024];
    int m_maxPlayers;
    int m_gameDefinition;
};
extern tMenuStartRequest g_menuStartRequest;
// The open in-game menu, or null (the menus make it).
extern cGameMenu* g_gameMenu;
// What the next menu reads when it initialises: the front-end menu's mode (1 and 4 single
// player, 2 multiplayer, 3 main menu, 5 credits) or the in-game menu's page.
extern int g_menuMode;

// "-legacymenu": the front end opens the older dialog set's main menu instead of its own.
extern int g_legacyMenus;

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
// g_frameTime, the frame time the application's frame limiter sets: foundation/io/FrameTime.h.
// The head-up display; null when there is none (no game, a dedicated server, the tests).
extern cHud* g_hud;
// Makes the head-up display (g_hud) for the level the client has just loaded, replacing any
// before it: single-player flag, the level's map, its start, shown. Nothing without the
// application or a renderer (nothing would draw it).
void CreateHud();
// Deletes the head-up display, if any.
void DeleteHud();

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
// Console variables the HUD, the models, the AI and the rules read.
extern int g_showHealth;         // "showHealth"
extern int g_rModelMaxShadows;   // "rModelMaxShadows" (1)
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
extern float g_ctfFlagReturnTime; // "ctf_flagReturnTime" (45)
extern int g_aiTrace;             // "aiTrace"
// The application's default font, for labels drawn in the world; null without an application.
extern cFont* g_gameFont;
