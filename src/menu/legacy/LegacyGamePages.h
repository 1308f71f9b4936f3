#pragma once
// The older set's in-game pages: while the "-legacymenu" switch is on, the in-game host asks here
// before it opens a page of its own. The in-game menu (in a multiplayer game with the game's
// settings under it), the end-of-game questions (with the score table under them) and the team
// choice open at once; the pick-item and inventory boxes open on the host's first update,
// because the application hands their item lists over right after the host's InitMenu; so does
// the equipment box (in its multiplayer mode), on the host's own equipment command. Main thread
// only.

class cGameMenu;

// Whether the older set has the dialog of this in-game page.
bool LegacyGamePageBuilt(int page);
// Opens the page's dialogs over the host; false when the older set has none for it.
bool OpenLegacyGamePage(cGameMenu* host, int page);
// The host's commands the opener posted to itself; true when the code was one of them.
bool LegacyGameMenuCommand(cGameMenu* host, int code);
