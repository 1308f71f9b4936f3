#pragma once
// tFXClientServices: the game client's sounds and effects that the effect entities and the model
// entities' hit marks start. The client installs them when it starts; a null entry, or an entry
// called while no client runs, means there is nobody to play that sound or show that effect, and
// the caller goes on silently. Tests install their own. Main thread only.

#include "foundation/math/Vector3.h"

struct tFXClientServices
{
    // The shell-bounce sound chosen for a surface material, at a point (ClPlayShellSound).
    void (*PlayShellSound)(int material, const cVector3& position);
    // The splash of debris falling into water, at a point.
    void (*PlaySplashSound)(const cVector3& position);
    // One sound of the flesh-hit set at a point: a bullet striking a character.
    void (*PlayFleshHitSound)(const cVector3& position);
    // The impact effects and hit sound of a bullet on a surface of that shader (a shader
    // manager slot): the world point, the surface normal, the shot's unit direction.
    void (*BulletImpact)(const cVector3& point, const cVector3& normal, const cVector3& direction,
                         int shader);
    // A line-sprite effect of a style from a point along a vector (a bullet's exit sprite).
    void (*LineSprite)(const cVector3& start, const cVector3& offset, int style);
};

extern tFXClientServices g_fxClientServices;
