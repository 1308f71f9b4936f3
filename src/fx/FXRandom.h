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

// Lanes of the generator over draws spaced evenly ahead of a state (crt_rand_state(), the
// generator as it stands): lane k (0 to 7) holds the state
// a[k] first + c[k], whose value is the draw offset + k * stride (0 being what the next rand()
// gives), and every lane moves on by 8 * stride draws through s -> stepA s + stepC.
struct tFXRandLanes
{
    uint32_t first;
    const uint32_t* a;
    const uint32_t* c;
    uint32_t stepA, stepC;
};
// 0 (out untouched) when the offset or the stride lies beyond the jumps kept at hand (both up to
// 15 always fit).
int FXRandLanes(uint32_t state, int offset, int stride, tFXRandLanes* out);
// A draw's value from a lane's state.
inline int32_t FXRandValue(uint32_t state)
{
    return int32_t((state >> 16) & 0x7FFF);
}
