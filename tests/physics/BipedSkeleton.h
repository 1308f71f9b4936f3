#pragma once
// A biped bone tree built in code for the ragdoll tests: "World", "Bip01" and the sixteen bones
// the ragdoll needs at the rest positions of a 1.8-unit figure standing on y = 0 with its arms
// hanging a little out from its sides, plus a few bones the ragdoll does not use (spine, clavicles, toes,
// a head nub). Every bone is in a skeleton, so each has its skin offset (the inverse of its rest
// transform). Owned by the caller (delete the root).

#include "foundation/math/Vector3.h"

#include <string>

class cBone;

namespace phystest
{
struct tBipedOptions
{
    // "Bip01" above "World" (its rest offset), as character models have it; the other bones keep
    // their places.
    cVector3 m_rootOffset{0.0f, 0.95f, 0.0f};
    // A bone the tree leaves out ("" none).
    std::string m_without;
};

cBone* BuildBiped(const tBipedOptions& options = tBipedOptions());
// The rest (world) position the builder gave a bone.
cVector3 BipedRestPosition(const char* name);
} // namespace phystest
