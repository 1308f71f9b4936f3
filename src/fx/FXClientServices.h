#pragma once
// tFXClientServices: the game client's sounds that the effect entities play. The client installs
// them when it starts and clears them when it goes; a null entry means there is nobody to play
// that sound (no client, or a client without its shell-sound player), and the effect goes on
// silently. Tests install their own. Main thread only.

#include "foundation/math/Vector3.h"

struct tFXClientServices
{
    // The shell-bounce sound chosen for a surface material, at a point (ClPlayShellSound).
    void (*PlayShellSound)(int material, const cVector3& position);
    // The splash of debris falling into water, at a point.
    void (*PlaySplashSound)(const cVector3& position);
};

extern tFXClientServices g_fxClientServices;
