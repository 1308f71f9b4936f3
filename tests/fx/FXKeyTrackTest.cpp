// Key tracks against an independent evaluation: a binary search for the interval and a
// double-precision interpolation, with the wrap of the effects (float remainder) and the rule
// for times that are not numbers.

#include "fx/FXKeyTrack.h"

#include "platform/Crt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace
{
float RefTime(const std::vector<float>& times, float t, bool clamp)
{
    const float t0 = times.front(), t1 = times.back();
    if (std::isnan(t))
        return t0;
    if (clamp || times.size() < 2 || t1 == t0)
        return t;
    const float e = std::fmod(t - t0, t1 - t0);
    const float w = e >= 0 ? t0 + e : t1 + e;
    return std::isnan(w) ? t0 : w;
}

double RefValue(const std::vector<float>& times, const std::vector<float>& values, float t,
                bool clamp)
{
    t = RefTime(times, t, clamp);
    if (t <= times.front())
        return values.front();
    if (t >= times.back())
        return values.back();
    const size_t i = size_t(std::lower_bound(times.begin(), times.end(), t) - times.begin());
    const double a = times[i - 1], b = times[i];
    return values[i - 1] + (double(t) - a) / (b - a) * (double(values[i]) - values[i - 1]);
}

struct tCase
{
    std::vector<float> times;
    std::vector<float> values;
};

std::vector<tCase> RandomCases(int count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> keys(1, 64);
    std::uniform_real_distribution<float> step(0.0f, 0.5f), value(-50.0f, 300.0f);
    std::vector<tCase> cases;
    for (int c = 0; c < count; ++c)
    {
        tCase k;
        float t = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
        const int n = keys(rng);
        for (int i = 0; i < n; ++i)
        {
            k.times.push_back(t);
            k.values.push_back(value(rng));
            // Now and then two keys share a time.
            t += (rng() % 5 == 0) ? 0.0f : step(rng);
        }
        cases.push_back(k);
    }
    return cases;
}

std::vector<float> ProbeTimes(const tCase& k, std::mt19937& rng)
{
    std::vector<float> probes = {std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 0.0f,
                                 k.times.front() - 10.0f,
                                 k.times.back() + 10.0f,
                                 k.times.back() * 3.25f + 1.5f};
    for (float t : k.times)
        probes.push_back(t);
    std::uniform_real_distribution<float> span(k.times.front() - 2.0f, k.times.back() + 2.0f);
    for (int i = 0; i < 20; ++i)
        probes.push_back(span(rng));
    return probes;
}
} // namespace

TEST(FXKeyTrack, FloatTracksMatchAnIndependentEvaluation)
{
    std::mt19937 rng(7);
    int compared = 0;
    for (const tCase& k : RandomCases(300, 11))
    {
        cFXKeyTrack track;
        for (size_t i = 0; i < k.times.size(); ++i)
            track.AddKey(k.times[i], k.values[i]);
        for (float t : ProbeTimes(k, rng))
            for (bool clamp : {false, true})
            {
                float got = -12345.0f;
                ASSERT_EQ(track.Get(t, clamp ? 1 : 0, &got), 1);
                const double want = RefValue(k.times, k.values, t, clamp);
                ASSERT_TRUE(std::isfinite(got)) << "t " << t;
                ASSERT_NEAR(got, want, 1e-3 + 1e-5 * std::fabs(want))
                    << "t " << t << " clamp " << clamp;
                ++compared;
            }
    }
    EXPECT_GT(compared, 10000);
}

TEST(FXKeyTrack, ByteTracksTruncateTheInterpolation)
{
    std::mt19937 rng(3);
    for (const tCase& raw : RandomCases(200, 5))
    {
        tCase k = raw;
        cFXColorTrack track;
        for (size_t i = 0; i < k.times.size(); ++i)
        {
            const uint8_t b = uint8_t(int(std::fabs(k.values[i])) % 256);
            k.values[i] = b;
            track.AddKey(k.times[i], b);
        }
        for (float t : ProbeTimes(k, rng))
        {
            uint8_t got = 0;
            ASSERT_EQ(track.Get(t, 0, &got), 1);
            const double want = RefValue(k.times, k.values, t, false);
            // Truncation toward zero; a value a rounding away from a whole number may land either
            // side.
            const double whole = std::floor(want);
            if (want - whole > 1e-4 && whole + 1.0 - want > 1e-4)
                ASSERT_EQ(got, uint8_t(whole)) << "t " << t;
            else
                ASSERT_NEAR(double(got), want, 1.0) << "t " << t;
        }
    }
    cFXColorTrack fade;
    fade.AddKey(0.0f, 255);
    fade.AddKey(1.0f, 0);
    EXPECT_EQ(fade.Get(0.5f, 1, uint8_t(7)), 127); // 127.5 truncated
    EXPECT_EQ(fade.Get(0.999f, 1, uint8_t(7)), 0);
}

TEST(FXKeyTrack, RectanglesStepWithTheLastKeyStrictlyBelow)
{
    cFXRectTrack track;
    for (int i = 0; i < 4; ++i)
        track.AddKey(0.25f * float(i), tFXRect{float(i), 0, 0, 0});
    tFXRect r{};
    const struct
    {
        float t;
        int clamp;
        float want;
    } cases[] = {{0.0f, 1, 0},
                 {0.1f, 1, 0},
                 {0.25f, 1, 0},
                 {0.26f, 1, 1},
                 {0.5f, 1, 1},
                 {0.74f, 1, 2},
                 {0.75f, 1, 2},
                 {0.8f, 1, 3},
                 {9.0f, 1, 3},
                 {-1.0f, 1, 0},
                 // Wrapping over the span of 0.75: 1.3 reads 0.55.
                 {1.3f, 0, 2},
                 {NAN, 0, 0},
                 {NAN, 1, 0}};
    for (const auto& c : cases)
    {
        ASSERT_EQ(track.Get(c.t, c.clamp, &r), 1);
        EXPECT_EQ(r.u0, c.want) << "t " << c.t;
    }
}

TEST(FXKeyTrack, EmptyFullAndDegenerateTracks)
{
    cFXKeyTrack empty;
    float v = 3.0f;
    EXPECT_EQ(empty.Get(0.5f, 0, &v), 0);
    EXPECT_EQ(v, 3.0f);
    EXPECT_EQ(empty.Get(0.5f, 0, 1.0f), 1.0f);

    // 64 keys are kept, a 65th is ignored.
    cFXKeyTrack full;
    for (int i = 0; i < 65; ++i)
        full.AddKey(float(i), float(i * 10));
    EXPECT_EQ(full.Count(), 64);
    EXPECT_EQ(full.Get(100.0f, 1, 0.0f), 630.0f);

    // Keys at one time: no span to wrap into, so any time reads the keyed value (and NaN the
    // first key's, not an undefined one).
    cFXKeyTrack same;
    same.AddKey(0.0f, 2.5f);
    same.AddKey(0.0f, 4.0f);
    EXPECT_EQ(same.Get(0.0f / 0.0f, 0, -1.0f), 2.5f);
    EXPECT_EQ(same.Get(7.0f, 0, -1.0f), 4.0f);
    EXPECT_EQ(same.Get(-7.0f, 0, -1.0f), 2.5f);

    // Keys at 0 and 1 wrap: 1.25 reads 0.25.
    cFXKeyTrack wrap;
    wrap.AddKey(0.0f, 0.0f);
    wrap.AddKey(1.0f, 100.0f);
    EXPECT_FLOAT_EQ(wrap.Get(1.25f, 0, -1.0f), 25.0f);
    EXPECT_FLOAT_EQ(wrap.Get(-0.25f, 0, -1.0f), 75.0f);
    EXPECT_EQ(wrap.Get(1.0f / 0.0f, 0, -1.0f), 0.0f);
}

TEST(FXKeyTrack, RandRangeFollowsTheFifteenBitGenerator)
{
    srand(1234);
    std::vector<int> draws;
    for (int i = 0; i < 5; ++i)
        draws.push_back(rand());
    srand(1234);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(FXRandRange(2.0f, 5.0f), float(2.0 + std::fmod(draws[i] * 0.01, 3.0)));
    // Equal bounds draw nothing.
    srand(99);
    EXPECT_EQ(FXRandRange(4.0f, 4.0f), 4.0f);
    const int next = rand();
    srand(99);
    EXPECT_EQ(rand(), next);
    // A range wider than 327.67 stops at a + 327.67.
    srand(5);
    for (int i = 0; i < 1000; ++i)
        ASSERT_LT(FXRandRange(0.0f, 1000.0f), 327.68f);
}

// Every draw of the generator against the library's remainder, over spans wide and narrow,
// reversed, tiny enough to need the library's own loop, and not finite.
TEST(FXKeyTrack, RangeOfEveryDrawMatchesTheLibraryRemainder)
{
    const float spans[][2] = {{0.0f, 1.0f},       {2.0f, 5.0f},
                              {-0.5f, 0.5f},      {1.0f, 2.0f},
                              {0.3f, 0.6f},       {0.01f, 0.02f},
                              {100.0f, 150.0f},   {0.0f, 360.0f},
                              {0.0f, 327.67f},    {0.0f, 0.01f},
                              {5.0f, -3.0f},      {0.0f, 0.0001f},
                              {0.0f, 1e-30f},     {1e-38f, 2e-38f},
                              {24.0f, 26.0f},     {-1e30f, 1e30f},
                              {0.0f, INFINITY},   {0.0f, -INFINITY},
                              {INFINITY, 1.0f},   {0.0f, NAN},
                              {0.1f, 0.1000001f}, {0.017453292f, 0.0872665f},
                              {0.0f, 1e-5f},      {3.0f, 3.00001f},
                              {0.0f, 1.2e-6f},    {0.0f, 9.99e-6f},
                              {-1e-5f, 0.0f},     {0.0f, 20.0f},
                              {1e30f, -1e30f},    {0.0f, 3e38f}};
    for (const auto& s : spans)
    {
        // The range worked out once for many draws gives the same values.
        const cFXRange range(s[0], s[1]);
        for (int draw = 0; draw <= 0x7FFF; ++draw)
        {
            const float want =
                float(s[0] + std::fmod(draw * 0.01, static_cast<double>(s[1] - s[0])));
            const float got = FXRangeOf(draw, s[0], s[1]);
            const float once = range.Of(draw);
            ASSERT_TRUE(std::memcmp(&got, &want, sizeof got) == 0 ||
                        (std::isnan(got) && std::isnan(want)))
                << "draw " << draw << " in [" << s[0] << ", " << s[1] << "): " << got << " want "
                << want;
            ASSERT_TRUE(std::memcmp(&once, &want, sizeof once) == 0 ||
                        (std::isnan(once) && std::isnan(want)))
                << "draw " << draw << " in [" << s[0] << ", " << s[1] << ") once: " << once
                << " want " << want;
        }
        // Draw takes the generator's next value and gives what Of gives for it.
        srand(unsigned(&s - spans) + 5u);
        int draws[256];
        for (int& d : draws)
            d = rand();
        srand(unsigned(&s - spans) + 5u);
        for (int d : draws)
        {
            const float drawn = range.Draw();
            const float want = range.Of(d);
            ASSERT_TRUE(std::memcmp(&drawn, &want, sizeof drawn) == 0 ||
                        (std::isnan(drawn) && std::isnan(want)))
                << "draw " << d << " in [" << s[0] << ", " << s[1] << "): " << drawn;
        }
    }
    // Draws outside the generator's range take the library's way.
    const cFXRange unit(0.0f, 1.0f);
    for (int draw : {-1, -32768, 32768, 1 << 30})
        EXPECT_EQ(unit.Of(draw), FXRangeOf(draw, 0.0f, 1.0f)) << draw;
    // A range of equal bounds draws nothing, others draw once.
    srand(31);
    const int first = rand(), second = rand();
    srand(31);
    EXPECT_EQ(cFXRange(0.5f, 0.5f).Draw(), 0.5f);
    EXPECT_EQ(cFXRange(2.0f, 5.0f).Draw(), FXRangeOf(first, 2.0f, 5.0f));
    EXPECT_EQ(rand(), second);
}

// The reader of four colour tracks gives each track's own value, whether the tracks share their
// key times (read side by side) or not, for times inside, outside, on keys, NaN, and keys at
// infinite times.
TEST(FXKeyTrack, ColourReaderMatchesTheTracksOneByOne)
{
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> byte(0, 255);
    auto check = [&](const cFXColorTrack(&tracks)[4], const std::vector<float>& probes)
    {
        const cFXColourReader reader(tracks[0], tracks[1], tracks[2], tracks[3]);
        for (float t : probes)
        {
            const uint32_t want = uint32_t(tracks[0].Get(t, 1, uint8_t(255))) << 24 |
                                  uint32_t(tracks[1].Get(t, 1, uint8_t(255))) << 16 |
                                  uint32_t(tracks[2].Get(t, 1, uint8_t(255))) << 8 |
                                  uint32_t(tracks[3].Get(t, 1, uint8_t(255)));
            ASSERT_EQ(reader.At(t), want) << "t " << t;
            ASSERT_EQ(FXTrackColour(tracks[0], tracks[1], tracks[2], tracks[3], t), want);
        }
    };
    int sharedCases = 0;
    for (const tCase& k : RandomCases(200, 23))
    {
        const bool share = rng() % 4 != 0;
        cFXColorTrack tracks[4];
        for (auto& track : tracks)
            for (size_t i = 0; i < k.times.size(); ++i)
                track.AddKey(share ? k.times[i] : k.times[i] + float(rng() % 3) * 0.1f,
                             uint8_t(byte(rng)));
        sharedCases += FXSameTimes(tracks[0], tracks[1], tracks[2], tracks[3]);
        check(tracks, ProbeTimes(k, rng));
    }
    EXPECT_GT(sharedCases, 100);
    // Empty tracks read 255; keys at infinite times read a fraction that is not a number.
    cFXColorTrack empty[4];
    check(empty, {0.0f, 0.5f, NAN});
    cFXColorTrack wide[4];
    for (auto& track : wide)
    {
        track.AddKey(-INFINITY, uint8_t(byte(rng)));
        track.AddKey(0.5f, uint8_t(byte(rng)));
        track.AddKey(INFINITY, uint8_t(byte(rng)));
    }
    check(wide, {-1.0f, 0.0f, 0.5f, 0.75f, 1e30f, INFINITY, -INFINITY, NAN});
}
