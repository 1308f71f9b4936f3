#pragma once
// The end of the platform's video: what InitPlatformVideo (Win.h) and the input layer started.

// Ends the windows left, the GL driver the renderer's layer holds (the driver's own threads end
// here, while the program still runs, not in the exit handlers) and every SDL subsystem. Video
// can be started again afterwards.
void QuitPlatformVideo();

// Called by QuitPlatformVideo once the windows are gone, before SDL ends: the renderer's layer
// lets go of the GL driver it keeps loaded. One hook; null removes it.
typedef void (*tVideoQuitHook)();
void SetVideoQuitHook(tVideoQuitHook hook);
