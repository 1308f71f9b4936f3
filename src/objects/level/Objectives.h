#pragma once
// The mission objectives' flag for the head-up display. An objective trigger sets it to 1 when
// it fires its targets, and its destructor sets it back to 0; the notebook and debriefing
// dialogs clear it as they open; the HUD reads it every update and clears it when its notice
// has run its time while a trigger still stands. Main thread only.

inline int g_objectiveUpdated = 0;
