#pragma once
// Scripted input (a player's path run without a person): the events a keyboard and a mouse would
// send to a window, queued on SDL's event queue for the next pump, so everything after the queue
// (the input devices, the window messages) is the real path. Main thread only.

#include "platform/Win.h"

// 0 for a key name SDL does not know ("W", "Space", "Insert", "PrintScreen" are known); nothing
// is queued then.
int PostScriptedKey(HWND window, const char* keyName, int down);
int ScriptedKeyKnown(const char* keyName);
void PostScriptedMotion(HWND window, int dx, int dy);
// A mouse button by name ("left", "right", "middle"); 0 for another name. A null window only
// checks the name.
int PostScriptedButton(HWND window, const char* buttonName, int down);
void PostScriptedWheel(HWND window, int notches);
// The window's keyboard focus lost (another window took it) or gained again, as the display
// reports it.
void PostScriptedFocus(HWND window, int gained);
