#pragma once
// The program's globals: its own (the in-game menu, the head-up display) and, through the
// headers of the layers that read them, those it sets for the layers below: the client's and
// the server's game and view flags (game/GameFlags.h), the front end's state (menu/MenuState.h),
// the entities' console variables (objects/ObjectVars.h) and the frame time
// (foundation/io/FrameTime.h). The program writes them. Main thread only.

#include "foundation/io/FrameTime.h"
#include "game/GameFlags.h"
#include "menu/MenuState.h"
#include "objects/ObjectVars.h"

class cGameMenu;
class cHud;

// The open in-game menu, or null (the menus make it).
extern cGameMenu* g_gameMenu;
// The head-up display; null when there is none (no game, a dedicated server, the tests).
extern cHud* g_hud;
// Makes the head-up display (g_hud) for the level the client has just loaded, replacing any
// before it: single-player flag, the level's map, its start, shown. Nothing without the
// application or a renderer (nothing would draw it).
void CreateHud();
// Deletes the head-up display, if any.
void DeleteHud();

// Console variables of the program that only the program reads.
extern int g_showHealth; // "showHealth"
