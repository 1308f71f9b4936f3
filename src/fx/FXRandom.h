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
namespace fx_rand
{
constexpr uint32_t kMul = 214013u, kAdd = 2531011u;

// The step of k draws: s -> a s + c.
struct tJump
{
    uint32_t a, c;
};

// k draws after j draws: s -> a_k (a_j s + c_j) + c_k.
constexpr tJump Then(tJump first, tJump next)
{
    return {next.a * first.a, next.a * first.c + next.c};
}

constexpr int kLanes = 8;
// The jumps of 0 to kReach draws, for lanes spaced evenly ahead.
constexpr int kReach = 128;
struct tJumps
{
    tJump of[kReach + 1];
};
constexpr tJumps MakeJumps()
{
    tJumps t{};
    t.of[0] = {1u, 0u};
    for (int k = 1; k <= kReach; ++k)
        t.of[k] = Then(t.of[k - 1], {kMul, kAdd});
    return t;
}
inline constexpr tJumps kJumps = MakeJumps();
// For strides up to kMaxStride: the jumps of 0, stride, ... 7 stride draws, lane by lane.
constexpr int kMaxStride = kReach / kLanes;
struct tLaneJumps
{
    uint32_t a[kMaxStride + 1][kLanes];
    uint32_t c[kMaxStride + 1][kLanes];
};
constexpr tLaneJumps MakeLaneJumps()
{
    tLaneJumps t{};
    for (int stride = 0; stride <= kMaxStride; ++stride)
        for (int k = 0; k < kLanes; ++k)
        {
            t.a[stride][k] = kJumps.of[k * stride].a;
            t.c[stride][k] = kJumps.of[k * stride].c;
        }
    return t;
}
inline constexpr tLaneJumps kLaneJumps = MakeLaneJumps();
} // namespace fx_rand

// 0 (out untouched) when the offset or the stride lies beyond the jumps kept at hand (both up to
// 15 always fit). Inline with its tables: a burst asks for one per range.
inline int FXRandLanes(uint32_t state, int offset, int stride, tFXRandLanes* out)
{
    using namespace fx_rand;
    // Lane k: the state after draw offset + k * stride, i.e. k * stride steps after the state
    // of draw offset, which is offset + 1 steps ahead.
    if (offset < 0 || offset >= kReach || stride < 0 || stride > kMaxStride)
        return 0;
    const tJump first = kJumps.of[offset + 1];
    out->first = first.a * state + first.c;
    out->a = kLaneJumps.a[stride];
    out->c = kLaneJumps.c[stride];
    out->stepA = kJumps.of[kLanes * stride].a;
    out->stepC = kJumps.of[kLanes * stride].c;
    return 1;
}
// The state whose value is the draw offset ahead of a state (0 <= offset < 128): the first of
// lanes that differ from others of the same stride only in where they start.
inline uint32_t FXRandAhead(uint32_t state, int offset)
{
    const fx_rand::tJump first = fx_rand::kJumps.of[offset + 1];
    return first.a * state + first.c;
}
// A draw's value from a lane's state.
inline int32_t FXRandValue(uint32_t state)
{
    return int32_t((state >> 16) & 0x7FFF);
}
