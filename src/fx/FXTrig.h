#pragma once
// The sine and cosine of the effects' bursts: float angles in radians, evaluated in double and
// rounded once, so each result lies within one unit in the last place of the true value. Made
// here rather than by the C library so that one particle's directions and a run's, made side by
// side in SIMD lanes, are the same bits: the lanes run the scalar form's operations in its order
// (no fused multiply-add in either). Angles beyond +-2^20 (and infinities and NaN) take the double
// functions of the C library, rounded to float, in both forms. Pure functions; any thread.

// The sine and cosine of x.
void FXSinCos(float x, float* sine, float* cosine);
// FXSinCos of n angles (n >= 0), bit for bit: SSE2 lanes, or AVX2 lanes where the processor has
// them.
void FXSinCosMany(const float* x, float* sine, float* cosine, int n);
// The lane width of the bursts' lanes of doubles (FXSinCosMany, cFXRange::OfMany): 2 with SSE2,
// 4 with AVX2; tests set it to try both. FXRandFill takes the AVX2 form at 4 too.
extern int g_fxTrigLanes;
