#pragma once
// The debugger output. Nothing listens by default, so text is dropped; setting the environment
// variable ZR_DEBUG_OUTPUT to a file name appends everything to that file instead.

void OutputDebugStringA(const char* text);
