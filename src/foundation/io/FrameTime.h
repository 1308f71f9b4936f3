#pragma once
// The frame time in seconds that the application's frame limiter set for this frame (0 before
// the first frame; tests set it). It lives with the frame clock (Clock.cpp), below every layer
// that reads it: the effects, the entities, the game. Main thread only.

extern double g_frameTime;
