#pragma once
// A player's input read from a file ("-inputscript FILE"): keys, mouse buttons and motion, wheel
// notches and console lines, each given the number of frames the game has shown before it goes
// out. A run with it plays a player's path without a person (tests, CI); the events enter through
// the same window event queue as a real keyboard and mouse, so everything after the queue is the
// game's own input handling.
//
// Lines, '#' starting a comment:
//   FRAME key NAME down|up     a key by its SDL name ("W", "Space", "Insert", "PrintScreen")
//   FRAME button NAME down|up  a mouse button: left, right, middle
//   FRAME move DX DY           relative mouse motion
//   FRAME wheel N              N wheel notches, up when N > 0
//   FRAME console TEXT         a console command line, as typed
// Lines go out in frame order, those of one frame in the order of the file. One script per
// program, owned here; main thread only.

#include "platform/ScriptedInput.h"

#include <string>

// Reads and checks the whole script. 0 with the reason in "error" (the line number and what is
// wrong) when the file cannot be read or a line is malformed; nothing is kept then.
int LoadInputScript(const char* path, std::string& error);
// Sends every line whose frame has come (FRAME <= framesShown) and was not sent yet.
void StepInputScript(HWND window, int framesShown);
// Whether a script is loaded and lines are left.
int InputScriptPending();
void FreeInputScript();
