#pragma once
// Many draws of the game's 15-bit generator at once, for bursts: exactly the values that as many
// calls of rand() would give, in their order, and the generator left where those calls would
// leave it. The generator is a linear congruence, so its state k steps ahead is A_k s + C_k for
// constants of k alone; lanes a fixed number of steps apart then run side by side instead of
// waiting on one chain of multiplications. Same thread rules as rand.

#include <cstdint>

// n draws (n >= 0) into out, as n calls of rand().
void FXRandFill(int32_t* out, int n);
// Moves the generator on by n draws without making them.
void FXRandSkip(uint32_t n);
