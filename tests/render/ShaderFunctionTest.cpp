// Shader time functions against closed forms computed in double, key searches against a
// brute-force walk of the key list, sharing, the 128 limit and the degenerate parameters.
#include "render/ShaderFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Functions made by CreateNewFunction outside a manager belong to the caller and are simply
// deleted. Those handed out by a manager's AddFunction are counted and go back through
// DeleteFunction, so they must not be put in this pointer.
struct tFunctionDeleter
{
    void operator()(cShaderFunction* f) const { delete f; }
};
using tFunction = std::unique_ptr<cShaderFunction, tFunctionDeleter>;

// The count passed on is the vector's size, so a list too short for its kind is refused and the
// result is empty. Callers that could meet a refusal check the pointer before using it.
tFunction Make(int kind, std::vector<float> params)
{
    return tFunction(cShaderFunctionManager::CreateNewFunction(kind, params.data(), (int)params.size()));
}

// EvaluateTime returns nothing here; the result is read back from m_fRirar. That suits the kinds
// that depend on time alone, since the position and mapping kinds only note the time in this call.
float At(cShaderFunction* f, float t)
{
    f->EvaluateTime(t);
    return f->m_fRirar;
}

constexpr double kTwoPi = 6.283185307179586;

// The value of a key list at time t, by walking every key from the first (no cached search).
double BruteKeys(const std::vector<float>& p, double t, bool interpolate)
{
    // n counts floats, two per key, so p[n - 2] is the time of the last key, which is also the
    // cycle length. It must be above 0 for the wrap below to mean anything.
    const int n = (int)p.size();
    const double length = p[n - 2];
    // fmod keeps the sign of t, so a negative remainder is moved up by one cycle: with a length of
    // 2, t = -0.5 gives -0.5 and then 1.5.
    double a = fmod(t, length);
    if (a < 0)
        a += length;
    // Stops at the first key later than a. Because of >=, a time exactly on a key counts as having
    // reached it, and of two keys at the same time the later one wins.
    int k = 0;
    while (k < n && a >= p[k])
        k += 2;
    // No key has been reached yet, so there is no earlier key to start from and the first value
    // holds.
    if (k == 0)
        return p[1];
    if (!interpolate)
        return p[k - 1];
    // A tiny negative remainder plus the length can round to the length itself, which sends the
    // walk past the end. Going back to the last key makes the formula below give that key's value.
    if (k > n - 2)
        k = n - 2;
    // With keys {0, 0, 1, 10, 2, 0} and a = 1.5 the walk stops at k = 4, giving 10 + (0 - 10) *
    // (1.5 - 1) / (2 - 1) = 5.
    return p[k - 1] + (p[k + 1] - p[k - 1]) * (a - p[k - 2]) / (p[k] - p[k - 2]);
}
}

TEST(ShaderFunction, WavesMatchTheirClosedForms)
{
    struct Case
    {
        int kind;
        // For the waves the order is base, amplitude, period, phase. The sine takes its phase as a
        // fraction of a cycle, but the sawtooth adds it to the time: {1, 2, 4, 1} at 2 is (2 + 1)
        // / 4 * 2 + 1 = 2.5.
        std::vector<float> params;
        float t;
        double expected;
    } cases[] = {
        {SHADER_FUNC_SIN, {0, 1, 2, 0}, 0.0f, 0.0},
        {SHADER_FUNC_SIN, {0, 1, 2, 0}, 0.5f, 1.0},
        {SHADER_FUNC_SIN, {0, 1, 2, 0}, 1.0f, 0.0},
        {SHADER_FUNC_SIN, {0, 1, 2, 0}, 1.5f, -1.0},
        {SHADER_FUNC_SIN, {0.5f, 0.25f, 3, 0.1f}, 0.7f, sin(kTwoPi / 3 * 0.7 + 0.1 * kTwoPi) * 0.25 + 0.5},
        {SHADER_FUNC_TRIANGLE, {0, 1, 2, 0}, 0.0f, -1.0},
        {SHADER_FUNC_TRIANGLE, {0, 1, 2, 0}, 0.5f, 0.0},
        {SHADER_FUNC_TRIANGLE, {0, 1, 2, 0}, 1.0f, 1.0},
        {SHADER_FUNC_TRIANGLE, {0, 1, 2, 0}, 1.5f, 0.0},
        {SHADER_FUNC_SQUARE, {0, 1, 2, 0}, 0.9f, 1.0},
        {SHADER_FUNC_SQUARE, {0, 1, 2, 0}, 1.0f, -1.0},
        {SHADER_FUNC_SAWTOOTH, {0, 1, 4, 0}, 1.0f, 0.25},
        {SHADER_FUNC_INVSAWTOOTH, {0, 1, 4, 0}, 1.0f, 0.25},
        {SHADER_FUNC_SAWTOOTH, {1, 2, 4, 1}, 2.0f, 2.5},
        {SHADER_FUNC_TIME, {2, 1}, 2.0f, 5.0},
        {SHADER_FUNC_DOUBLESIN, {1, 2, 4, 8, 0.1f, 0.2f}, 0.3f,
         sin(kTwoPi / 4 * 0.3 + 0.1 * kTwoPi) * sin(kTwoPi / 8 * 0.3 + 0.2 * kTwoPi) * 2 + 1},
        // A period of 0 shows the base.
        {SHADER_FUNC_SIN, {0.75f, 1, 0, 0}, 3.0f, 0.75},
        {SHADER_FUNC_TRIANGLE, {0.75f, 1, 0, 0}, 3.0f, 0.75},
        {SHADER_FUNC_SQUARE, {0.75f, 1, 0, 0}, 3.0f, 0.75},
        {SHADER_FUNC_SAWTOOTH, {0.75f, 1, 0, 0}, 3.0f, 0.75},
        {SHADER_FUNC_INVSAWTOOTH, {0.75f, 1, 0, 0}, 3.0f, 0.75},
        {SHADER_FUNC_DOUBLESIN, {0.75f, 1, 2, 0, 0, 0}, 3.0f, 0.75},
        {SHADER_FUNC_DOUBLESIN, {0.75f, 1, 0, 2, 0, 0}, 3.0f, 0.75},
        // Non-finite results are stored as 0.
        {SHADER_FUNC_TIME, {INFINITY, 0}, 0.0f, 0.0},
        {SHADER_FUNC_SIN, {NAN, 1, 2, 0}, 1.0f, 0.0},
    };
    for (const Case& c : cases)
    {
        tFunction f = Make(c.kind, c.params);
        // Ends the test on a refused function, as At would otherwise use a null pointer.
        ASSERT_TRUE(f) << c.kind;
        EXPECT_NEAR(At(f.get(), c.t), c.expected, 1e-5) << f->m_name << " at " << c.t;
        EXPECT_EQ(f->m_nFlags, SHADER_FUNC_TIME_ONLY);
    }
}

TEST(ShaderFunction, PositionAndMappingKindsKeepTheTimeAndEvaluatePerVertex)
{
    // The order is amplitude, period, the weights of x, y and z, and the phase. The position (1,
    // 2, 4) used below delays the time by 1 * 1 + 2 * 0.5 + 4 * 0.25 = 3.
    tFunction wave = Make(SHADER_FUNC_WAVE, {2, 4, 1, 0.5f, 0.25f, 0.1f});
    wave->EvaluateTime(1.5f);
    // The time alone gives no result for this kind: it is stored, and the wave is worked out when
    // a position arrives.
    EXPECT_EQ(wave->m_fRirar, 0.0f);
    EXPECT_EQ(wave->m_fTime, 1.5f);
    wave->EvaluatePosition(cVector3(1, 2, 4));
    EXPECT_NEAR(wave->m_fRirar, sin((1.5 - 1 - 1 - 1) * (kTwoPi / 4) + 0.1 * kTwoPi) * 2, 1e-5);
    wave->EvaluateMapping(5, 5); // ignored by a position kind
    EXPECT_NEAR(wave->m_fRirar, sin((1.5 - 3) * (kTwoPi / 4) + 0.1 * kTwoPi) * 2, 1e-5);

    // Here the order is amplitude, period, the weights of u and v, and the phase. The delay is 0.5
    // * 1 + 0.25 * 2 = 1, so the sine sees a time of -0.75.
    tFunction waveUV = Make(SHADER_FUNC_WAVEUV, {3, 2, 1, 2, 0.5f});
    waveUV->EvaluateTime(0.25f);
    waveUV->EvaluateMapping(0.5f, 0.25f);
    EXPECT_NEAR(waveUV->m_fRirar, sin((0.25 - 0.5 - 0.5) * (kTwoPi / 2) + 0.5 * kTwoPi) * 3, 1e-5);
    EXPECT_EQ(waveUV->m_nFlags, SHADER_FUNC_MAPPING);

    // Dist: the first set bit in the order x, y, z decides; bits 3 use x only.
    tFunction dist = Make(SHADER_FUNC_DIST, {3, 1, 2, 3, 10, 20, 30});
    // The first parameter holds the bits, followed by a centre and a scale for each axis. Bits 3
    // choose x: |4 - 1| * 10 = 30.
    dist->EvaluatePosition(cVector3(4, 10, -5));
    EXPECT_FLOAT_EQ(dist->m_fRirar, 30.0f);
    // Bits 6 name y and z, and y comes first: |10 - 2| * 20 = 160.
    tFunction distY = Make(SHADER_FUNC_DIST, {6, 1, 2, 3, 10, 20, 30});
    distY->EvaluatePosition(cVector3(4, 10, -5));
    EXPECT_FLOAT_EQ(distY->m_fRirar, 160.0f);
    // |-5 - 3| * 30 = 240; the distance has no sign, whichever side of the centre the point is on.
    tFunction distZ = Make(SHADER_FUNC_DIST, {4, 1, 2, 3, 10, 20, 30});
    distZ->EvaluatePosition(cVector3(4, 10, -5));
    EXPECT_FLOAT_EQ(distZ->m_fRirar, 240.0f);
    // 8 sets none of the three axis bits, so no axis is chosen and the result is 0.
    tFunction distNone = Make(SHADER_FUNC_DIST, {8, 1, 2, 3, 10, 20, 30});
    distNone->EvaluatePosition(cVector3(4, 10, -5));
    EXPECT_EQ(distNone->m_fRirar, 0.0f);
    tFunction distHuge = Make(SHADER_FUNC_DIST, {1e30f, 1, 2, 3, 10, 20, 30});
    // The bits arrive as a float, and 1e30 is beyond the range of an int. No result is compared;
    // the call only has to get through.
    distHuge->EvaluatePosition(cVector3(4, 10, -5)); // saturates, no undefined conversion

    // The same layout with two axes: 2 chooses v, so the result is |1 - 0.25| * 4 = 3.
    tFunction distUV = Make(SHADER_FUNC_DISTUV, {2, 0.5f, 0.25f, 2, 4});
    distUV->EvaluateMapping(1, 1);
    EXPECT_FLOAT_EQ(distUV->m_fRirar, 3.0f);

    // A period of 0: the waves without a base give 0.
    tFunction flatWave = Make(SHADER_FUNC_WAVE, {2, 0, 1, 1, 1, 0});
    flatWave->EvaluatePosition(cVector3(1, 2, 3));
    EXPECT_EQ(flatWave->m_fRirar, 0.0f);
    tFunction flatWaveUV = Make(SHADER_FUNC_WAVEUV, {2, 0, 1, 1, 0});
    flatWaveUV->EvaluateMapping(1, 2);
    EXPECT_EQ(flatWaveUV->m_fRirar, 0.0f);
}

TEST(ShaderFunction, KeyFrameAndTableFollowTheirKeys)
{
    // Both kinds get the same pairs of time and value, so the checks below differ only by
    // interpolation. The last time, 2, sets the cycle, and 2.5 therefore reads as 0.5.
    tFunction key = Make(SHADER_FUNC_KEYFRAME, {0, 0, 1, 10, 2, 0});
    tFunction table = Make(SHADER_FUNC_TABLE, {0, 0, 1, 10, 2, 0});
    EXPECT_FLOAT_EQ(At(key.get(), 0.5f), 5.0f);
    EXPECT_FLOAT_EQ(At(key.get(), 1.0f), 10.0f);
    EXPECT_FLOAT_EQ(At(key.get(), 1.5f), 5.0f);
    EXPECT_FLOAT_EQ(At(key.get(), 2.5f), 5.0f);
    // A table holds the value of the last key reached without blending: still 0 at 0.5, and 10
    // from time 1 until the cycle ends.
    EXPECT_FLOAT_EQ(At(table.get(), 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(At(table.get(), 1.5f), 10.0f);

    // A time before the first key shows the first key's value.
    tFunction late = Make(SHADER_FUNC_KEYFRAME, {1, 7, 2, 9, 4, 3});
    EXPECT_FLOAT_EQ(At(late.get(), 0.5f), 7.0f);
    tFunction lateTable = Make(SHADER_FUNC_TABLE, {1, 7, 2, 9, 4, 3});
    EXPECT_FLOAT_EQ(At(lateTable.get(), 0.5f), 7.0f);
}

TEST(ShaderFunction, KeySearchAgreesWithABruteForceWalk)
{
    // A fixed seed makes a failing list and step come up again on the next run.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> step(0.0f, 1.0f), value(-5.0f, 5.0f);
    for (int list = 0; list < 8; ++list)
    {
        std::vector<float> keys;
        float time = list % 2 ? 0.0f : step(rng); // some lists start after 0
        // The lists grow from 2 to 23 keys.
        const int count = 2 + list * 3;
        for (int k = 0; k < count; ++k)
        {
            keys.push_back(time);
            keys.push_back(value(rng));
            time += k == 3 ? 0.0f : 0.05f + step(rng); // one pair of equal times
        }
        for (int kind : {SHADER_FUNC_KEYFRAME, SHADER_FUNC_TABLE})
        {
            // One function answers all 1000 times, so anything it remembers from one search is
            // tried against the next time, which may lie behind it or in another cycle.
            tFunction f = Make(kind, keys);
            ASSERT_TRUE(f);
            float t = -3.0f;
            for (int i = 0; i < 1000; ++i)
            {
                // Mostly forwards, sometimes backwards and across several cycles.
                t += i % 97 == 0 ? -7.0f * step(rng) : 0.3f * step(rng);
                const double expected = BruteKeys(keys, t, kind == SHADER_FUNC_KEYFRAME);
                // The allowance grows with the expected value, because the function's result is a
                // float while the walk computes in double.
                ASSERT_NEAR(At(f.get(), t), expected, 1e-4 * (1 + fabs(expected)))
                    << f->m_name << " list " << list << " step " << i << " t " << t;
            }
        }
    }
}

TEST(ShaderFunction, UnsearchableKeyListsAndBadKindsAreRefused)
{
    struct Case
    {
        int kind;
        std::vector<float> params;
        // Given apart from the vector's size so that a missing count (-1) can be tried as well.
        int count;
    } refused[] = {
        {SHADER_FUNC_KEYFRAME, {0, 1}, 2},             // one key
        {SHADER_FUNC_KEYFRAME, {0, 1, 1, 2}, -1},      // no count
        {SHADER_FUNC_TABLE, {0, 1, 2, 2, 1, 3}, 6},    // descending
        {SHADER_FUNC_KEYFRAME, {-2, 1, 0, 2}, 4},      // last time 0
        {SHADER_FUNC_TABLE, {0, 1, 1, 2, 3}, 5},       // half a key
        {SHADER_FUNC_KEYFRAME, {0, 1, NAN, 2}, 4},     // no time at all
        {SHADER_FUNC_KINDS, {0, 1, 2, 3}, 4},          // unknown kinds
        {-1, {0, 1, 2, 3}, 4},
        {SHADER_FUNC_SIN, {0, 1, 2}, 3},               // too few for the kind
    };
    for (const Case& c : refused)
        EXPECT_EQ(cShaderFunctionManager::CreateNewFunction(c.kind, c.params.data(), c.count), nullptr)
            << c.kind << " " << c.count;
    // Fixed kinds take their own count whatever is given (-1: as many as the kind takes).
    const float params[6] = {1, 2, 3, 4, 5, 6};
    tFunction f(cShaderFunctionManager::CreateNewFunction(SHADER_FUNC_SIN, params, -1));
    ASSERT_TRUE(f);
    // The array holds six floats, yet the sine takes four and the time function below takes two,
    // even when told six.
    EXPECT_EQ(f->m_nParams, 4);
    tFunction g(cShaderFunctionManager::CreateNewFunction(SHADER_FUNC_TIME, params, 6));
    EXPECT_EQ(g->m_nParams, 2);
}

TEST(ShaderFunction, IdenticalFunctionsAreSharedAndCounted)
{
    cShaderFunctionManager manager;
    const float sin1[4] = {0, 1, 2, 0};
    const float sin2[4] = {0, 1, 2, 0.5f};
    // Sharing needs the same kind and the same parameters: c differs from a only in its phase, and
    // d only in its kind, so the four calls leave three functions.
    cShaderFunction* a = manager.AddFunction(SHADER_FUNC_SIN, sin1, 4);
    cShaderFunction* b = manager.AddFunction(SHADER_FUNC_SIN, sin1, 4);
    cShaderFunction* c = manager.AddFunction(SHADER_FUNC_SIN, sin2, 4);
    cShaderFunction* d = manager.AddFunction(SHADER_FUNC_TRIANGLE, sin1, 4);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->m_nRefCount, 2);
    EXPECT_NE(a, c);
    EXPECT_NE(a, d);
    EXPECT_EQ(manager.m_nFunctions, 3);
    EXPECT_EQ(manager.Report(), 3);

    manager.EvaluateTimeFunction(0.5f);
    EXPECT_NEAR(a->m_fRirar, 1.0f, 1e-5);
    EXPECT_EQ(manager.m_fTime, 0.5f);

    cShaderFunction* user = a;
    // The manager takes the address of the user's pointer so that it can clear it. The function
    // itself stays, because b still counts as a user.
    manager.DeleteFunction(&user);
    EXPECT_EQ(user, nullptr);
    EXPECT_EQ(a->m_nRefCount, 1);
    EXPECT_EQ(manager.m_nFunctions, 3);
    user = b;
    // This gives back the last reference, so a and b must not be read from here on; the remaining
    // checks use the manager's own count.
    manager.DeleteFunction(&user);
    EXPECT_EQ(manager.m_nFunctions, 2);

    // A pointer the manager does not hold is left as it was.
    cShaderFunction* stranger = reinterpret_cast<cShaderFunction*>(&manager);
    // The address is no function at all, so the manager may compare it with its entries but must
    // not read through it.
    manager.DeleteFunction(&stranger);
    EXPECT_EQ(stranger, reinterpret_cast<cShaderFunction*>(&manager));
    EXPECT_EQ(manager.m_nFunctions, 2);
}

TEST(ShaderFunction, TheTableHoldsAtMost128DistinctFunctions)
{
    cShaderFunctionManager manager;
    for (int i = 0; i < 128; ++i)
    {
        const float p[2] = {(float)i, 0};
        ASSERT_TRUE(manager.AddFunction(SHADER_FUNC_TIME, p, 2)) << i;
    }
    const float next[2] = {128, 0};
    EXPECT_EQ(manager.AddFunction(SHADER_FUNC_TIME, next, 2), nullptr);
    const float same[2] = {5, 0};
    // A full table still shares: {5, 0} is already held, so it gains a reference and needs no new
    // place.
    cShaderFunction* shared = manager.AddFunction(SHADER_FUNC_TIME, same, 2);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->m_nRefCount, 2);
    EXPECT_EQ(manager.m_nFunctions, 128);
}

TEST(ShaderFunction, ReportTexts)
{
    tFunction f = Make(SHADER_FUNC_SIN, {0, 1, 2, 0});
    char text[256];
    cShaderFunctionManager::GetFunctionText(f.get(), text, sizeof text);
    EXPECT_STREQ(text, "Sin (0.000000, 1.000000, 2.000000, 0.000000)");
    EXPECT_STREQ(cShaderFunctionManager::GetDependencyText(f.get()), "Time depending only");
    tFunction w = Make(SHADER_FUNC_WAVE, {1, 1, 1, 1, 1, 1});
    EXPECT_STREQ(cShaderFunctionManager::GetDependencyText(w.get()), "Time and position depending");
    tFunction m = Make(SHADER_FUNC_DISTUV, {1, 1, 1, 1, 1});
    EXPECT_STREQ(cShaderFunctionManager::GetDependencyText(m.get()), "Time and mapping depending");
    char small[8];
    cShaderFunctionManager::GetFunctionText(f.get(), small, sizeof small);
    // The text is cut to fit: seven characters and the closing zero fill the eight bytes.
    EXPECT_STREQ(small, "Sin (0.");
}
