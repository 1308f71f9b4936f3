#pragma once
// The compact server record as the text the server browser, the HUD's server information and the
// server's rules set-up show: the game type, the limits and the scoring, one per line.

#include "objects/level/CompactServerInfo.h"

#include <cstddef>

// Writes the record into the buffer of size bytes. Types 1 to 4 replace the buffer's text; 0
// and 255 (no game) replace it with "Server not configured!\n"; any other type appends its
// lines to the text already there. Nothing is written past the buffer: a text that does not fit
// is cut at the last character that does, and the buffer stays terminated.
void VerboseServerInfo(const tCompactServerInfo* info, char* text, size_t size);
