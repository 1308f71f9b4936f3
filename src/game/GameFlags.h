#pragma once
// The program's state that the game's client and server read: what kind of game runs and what
// the player's view shows. They live here, with their readers; the program sets them (the
// start of a game, the camera step, the in-game menu and the chat line). Main thread only.
// The third-person switch ("camThirdPerson") is the entities' too: objects/ObjectVars.h.

// 1 while the current game was started as a single-player mission; 0 for hosted, joined and
// played-back games. 1 until the program starts something else.
extern int g_singlePlayer;
// Set by the program's camera step while the view is taken through another entity than the
// local player's eyes: the client then places the local player's sounds and casings as any
// other entity's.
extern int g_otherView;
// Set while the in-game menu is open, and while the chat line is open: the player's movement
// keys then move nothing. The client clears both when a level has loaded.
extern int g_gameMenuOpen;
extern int g_chatOpen;
