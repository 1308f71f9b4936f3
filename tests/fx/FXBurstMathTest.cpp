// The arithmetic of particle bursts made in lanes: the sine and cosine against the library's long
// double functions, and their lanes, the generator's draws and the random ranges made many at a
// time against the one-at-a-time forms, bit for bit.

#include "FXTestSupport.h"
#include "fx/FXKeyTrack.h"
#include "fx/FXPSSystem.h"
#include "fx/FXRandom.h"
#include "fx/FXTrig.h"
#include "platform/Crt.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <utility>
#include <vector>

namespace
{
uint32_t Bits(float x)
{
    uint32_t b;
    memcpy(&b, &x, sizeof b);
    return b;
}

using fxtest::LaneWidths;

float FromBits(uint32_t b)
{
    float x;
    memcpy(&x, &b, sizeof x);
    return x;
}

// Whether a float lies within one unit in the last place of the true value: it is the nearest
// float or the neighbour on the true value's other side.
bool Faithful(float got, long double truth)
{
    if (std::isnan(truth))
        return std::isnan(got);
    const float nearest = static_cast<float>(truth);
    if (got == nearest)
        return true;
    if (static_cast<long double>(nearest) < truth)
        return got == std::nextafter(nearest, INFINITY);
    return got == std::nextafter(nearest, -INFINITY);
}

// Angles of every kind: small and large, near the multiples of pi/2, beyond the reduction's
// limit, any bit pattern (NaN, infinities and subnormals among them), and the edges.
std::vector<float> Angles()
{
    std::mt19937 random(2024);
    std::vector<float> x;
    std::uniform_real_distribution<float> small(-7.0f, 7.0f), wide(-1048576.0f, 1048576.0f);
    for (int i = 0; i < 200000; ++i)
    {
        x.push_back(small(random));
        x.push_back(wide(random));
        x.push_back(FromBits(uint32_t(random())));
    }
    for (int k = -2000; k <= 2000; ++k)
    {
        const float m = static_cast<float>(k * 1.5707963267948966);
        x.push_back(m);
        x.push_back(std::nextafter(m, INFINITY));
        x.push_back(std::nextafter(m, -INFINITY));
    }
    for (float v :
         {0.0f, -0.0f, INFINITY, -INFINITY, NAN, 1e-45f, -1e-45f, 1e-30f, 1048576.0f, -1048576.0f,
          std::nextafter(1048576.0f, INFINITY), 3.4e38f, -3.4e38f, 0.7853982f, 102940.0f, 1.0e6f})
        x.push_back(v);
    return x;
}
} // namespace

TEST(FXBurstMath, SineAndCosineLieWithinOneUnitOfTheTrueValues)
{
    const std::vector<float> x = Angles();
    int wrong = 0;
    size_t rounded = 0;
    for (const float v : x)
    {
        float s, c;
        FXSinCos(v, &s, &c);
        const long double l = v;
        const bool ok = Faithful(s, std::sin(l)) && Faithful(c, std::cos(l));
        rounded += (Bits(s) == Bits(static_cast<float>(std::sin(l))) || std::isnan(s)) +
                   (Bits(c) == Bits(static_cast<float>(std::cos(l))) || std::isnan(c));
        if (!ok && ++wrong <= 5)
            ADD_FAILURE() << "angle " << v << " (0x" << std::hex << Bits(v) << std::dec
                          << "): sine " << s << " cosine " << c;
    }
    EXPECT_EQ(wrong, 0);
    // Evaluated in double, all but a few in a million round to the nearest float; a series cut
    // short (still within one unit) would miss far more.
    EXPECT_GE(rounded, 2 * x.size() - 2 * x.size() / 100000) << 2 * x.size() - rounded;
    // The sign of a zero angle's sine is kept.
    float s, c;
    FXSinCos(-0.0f, &s, &c);
    EXPECT_EQ(Bits(s), Bits(-0.0f));
    EXPECT_EQ(c, 1.0f);
}

TEST(FXBurstMath, LanesGiveTheScalarBits)
{
    const std::vector<float> x = Angles();
    const int saved = g_fxTrigLanes;
    const std::vector<int> widths = LaneWidths();
    for (const int lanes : widths)
    {
        g_fxTrigLanes = lanes;
        // Runs of every length up to a few vectors and one long run: tails and all.
        for (const int n : {0, 1, 2, 3, 4, 5, 7, 9, 31, int(x.size()) - 1})
        {
            std::vector<float> s(size_t(n) + 1, 7.0f), c(size_t(n) + 1, 7.0f);
            FXSinCosMany(x.data(), s.data(), c.data(), n);
            for (int i = 0; i < n; ++i)
            {
                float ws, wc;
                FXSinCos(x[size_t(i)], &ws, &wc);
                ASSERT_EQ(Bits(s[size_t(i)]), Bits(ws)) << lanes << " " << x[size_t(i)];
                ASSERT_EQ(Bits(c[size_t(i)]), Bits(wc)) << lanes << " " << x[size_t(i)];
            }
            // Nothing written past the run.
            EXPECT_EQ(s[size_t(n)], 7.0f);
            EXPECT_EQ(c[size_t(n)], 7.0f);
        }
    }
    g_fxTrigLanes = saved;
}

TEST(FXBurstMath, ManyDrawsAreTheGeneratorsNextDraws)
{
    const int saved = g_fxTrigLanes;
    const std::vector<int> widths = LaneWidths();
    for (const int lanes : widths)
        for (const unsigned seed : {0u, 1u, 12345u, 0xFFFFFFFFu})
            for (const int n : {0, 1, 7, 8, 9, 15, 16, 17, 100, 1003})
            {
                g_fxTrigLanes = lanes;
                srand(seed);
                std::vector<int32_t> got(size_t(n) + 1, -1);
                FXRandFill(got.data(), n);
                const int after = rand();
                srand(seed);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(got[size_t(i)], rand())
                        << lanes << " " << seed << " " << n << " " << i;
                EXPECT_EQ(got[size_t(n)], -1);
                EXPECT_EQ(after, rand()) << lanes << " " << seed << " " << n;
            }
    g_fxTrigLanes = saved;
    for (const uint32_t n : {0u, 1u, 2u, 9u, 128u, 129u, 1000u, 1048579u})
    {
        srand(77);
        FXRandSkip(n);
        const int got = rand();
        srand(77);
        for (uint32_t i = 0; i < n; ++i)
            rand();
        EXPECT_EQ(got, rand()) << n;
    }
}

TEST(FXBurstMath, RangesMadeManyAtATimeGiveTheSingleValues)
{
    const struct
    {
        float a, b;
    } ranges[] = {{0.0f, 20.0f},    {0.0f, 360.0f}, {1.0f, 2.0f},    {-0.5f, 0.5f},
                  {10.0f, 50.0f},   {3.0f, -4.0f},  {0.0f, 1e-3f},   {0.0f, 1e-7f},
                  {0.0f, INFINITY}, {0.0f, NAN},    {-1e30f, 1e30f}, {2.0f, 2.0f},
                  {0.0f, 327.67f},  {0.0f, 400.0f}};
    std::vector<int32_t> draws(3 * 32768);
    for (int i = 0; i < 32768; ++i)
        draws[size_t(3 * i)] = i;
    const int saved = g_fxTrigLanes;
    const std::vector<int> widths = LaneWidths();
    for (const int lanes : widths)
        for (const auto& r : ranges)
        {
            g_fxTrigLanes = lanes;
            const cFXRange range(r.a, r.b);
            for (const int n : {32768, 5, 6, 3})
            {
                std::vector<float> got(static_cast<size_t>(n), 0.0f);
                range.OfMany(draws.data(), 3, got.data(), n);
                for (int i = 0; i < n; ++i)
                {
                    // The rule itself, with the library's remainder.
                    const float want =
                        r.a == r.b ? r.a : float(r.a + std::fmod(i * 0.01, double(r.b - r.a)));
                    ASSERT_EQ(Bits(got[size_t(i)]), Bits(range.Of(i)))
                        << r.a << " " << r.b << " " << i;
                    if (r.a != r.b)
                    {
                        ASSERT_EQ(Bits(got[size_t(i)]), Bits(want))
                            << r.a << " " << r.b << " " << i;
                    }
                }
            }
        }
    g_fxTrigLanes = saved;
}

// Ranges fed straight from generator lanes one particle apart give the values of the draws those
// lanes stand for, and leave the generator where it was; ranges or processors without the lanes
// refuse, as do lanes beyond the jumps kept at hand.
TEST(FXBurstMath, RangesFromGeneratorLanesAreTheRangesOfTheDraws)
{
    const int saved = g_fxTrigLanes;
    const std::vector<int> widths = LaneWidths();
    const float bounds[][2] = {{0.0f, 360.0f}, {-0.5f, 0.5f},   {0.0f, 1e-7f},
                               {2.0f, 2.0f},   {0.0f, 327.69f}, {-200.0f, 200.0f}};
    tFXRandLanes lanes;
    for (const int width : widths)
        for (const auto& b : bounds)
            for (const unsigned seed : {3u, 0xFFFFFFFFu})
                for (const int stride : {1, 5, 11, 16})
                    for (const int offset : {0, 4, stride - 1})
                        for (const int n : {1, 7, 8, 16, 17, 32})
                        {
                            g_fxTrigLanes = width;
                            const cFXRange range(b[0], b[1]);
                            srand(seed);
                            std::vector<int32_t> draws(size_t(offset + n * stride));
                            for (int32_t& d : draws)
                                d = rand();
                            srand(seed);
                            // Lanes of one stride, moved to start at the offset, are the
                            // lanes asked for at that offset.
                            const uint32_t state = crt_rand_state();
                            ASSERT_EQ(FXRandLanes(state, offset, stride, &lanes), 1);
                            const uint32_t first = lanes.first;
                            ASSERT_EQ(FXRandLanes(state, 0, stride, &lanes), 1);
                            lanes.first = FXRandAhead(state, offset);
                            ASSERT_EQ(lanes.first, first);
                            float out[32];
                            const cFXRange* const one[] = {&range};
                            float* const outs[] = {out};
                            const int made =
                                cFXRange::OfLanes(one, &lanes.first, outs, 1, lanes, n);
                            EXPECT_EQ(made, width == 4 && range.Draws() && b[1] - b[0] > 1e-5f);
                            for (int i = 0; i < n && made; ++i)
                                ASSERT_EQ(Bits(out[i]),
                                          Bits(range.Of(draws[size_t(offset + i * stride)])))
                                    << width << " " << b[0] << " " << seed << " " << stride << " "
                                    << offset << " " << n << " " << i;
                            EXPECT_EQ(rand(), draws[0]);
                        }
    // Several ranges in one call, each from its own offset into its own values; one range
    // without the lanes makes the whole call refuse.
    const cFXRange spin(0.0f, 360.0f), unit(-0.5f, 0.5f), speed(1.0f, 2.0f), tiny(0.0f, 1e-7f);
    for (const int width : widths)
        for (const int stride : {3, 7, 16})
            for (const int n : {1, 9, 16, 32})
            {
                g_fxTrigLanes = width;
                srand(41u + unsigned(stride));
                std::vector<int32_t> draws(size_t(n * stride));
                for (int32_t& d : draws)
                    d = rand();
                srand(41u + unsigned(stride));
                const uint32_t state = crt_rand_state();
                ASSERT_EQ(FXRandLanes(state, 0, stride, &lanes), 1);
                const cFXRange* ranges[] = {&spin, &unit, &speed, &tiny};
                const int offsets[] = {0, stride - 1, stride / 2, 1};
                uint32_t firsts[4];
                for (int r = 0; r < 4; ++r)
                    firsts[r] = FXRandAhead(state, offsets[r]);
                float out[4][32];
                float* const outs[] = {out[0], out[1], out[2], out[3]};
                EXPECT_EQ(cFXRange::OfLanes(ranges, firsts, outs, 4, lanes, n), 0);
                // The ranges in another order, none refusing.
                ranges[3] = &spin;
                std::swap(ranges[0], ranges[2]);
                const int made = cFXRange::OfLanes(ranges, firsts, outs, 4, lanes, n);
                EXPECT_EQ(made, width == 4);
                for (int r = 0; r < 4 && made; ++r)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ(Bits(out[r][i]),
                                  Bits(ranges[r]->Of(draws[size_t(offsets[r] + i * stride)])))
                            << stride << " " << n << " " << r << " " << i;
                EXPECT_EQ(rand(), draws[0]);
            }
    g_fxTrigLanes = saved;
    EXPECT_EQ(FXRandLanes(1, 128, 1, &lanes), 0);
    EXPECT_EQ(FXRandLanes(1, 0, 17, &lanes), 0);
    EXPECT_EQ(FXRandLanes(1, -1, 1, &lanes), 0);
}

TEST(FXBurstMath, BoundsGrownManyAtATimeAreTheOneByOneBounds)
{
    // Values drawn from a few, so that ties (zeros of both signs among them), NaN, points without
    // size and repeated points come up often, from empty, grown and NaN bounds.
    const float pool[] = {0.0f,  -0.0f, 1.0f, -1.0f, 0.5f,  -2.5f,  NAN,
                          1e-9f, 3e38f, 0.0f, -0.0f, 0.25f, 1e-30f, -1e-30f};
    const float halves[] = {0.0f, 0.0f, -0.0f, 0.5f, 1.0f, 1e-30f, NAN};
    std::mt19937 random(7);
    auto pick = [&](const auto& from) { return from[random() % (sizeof from / sizeof from[0])]; };
    for (int trial = 0; trial < 200000; ++trial)
    {
        const int n = int(random() % 21);
        float x[20], y[20], z[20], h[20];
        for (int i = 0; i < n; ++i)
        {
            x[i] = pick(pool);
            y[i] = pick(pool);
            z[i] = pick(pool);
            h[i] = pick(halves);
        }
        tAABB start{};
        switch (trial % 3)
        {
        case 1:
            start = {cVector3(pick(pool), -0.0f, pick(pool)), cVector3(0.0f, pick(pool), 1.0f)};
            break;
        case 2:
            start = {cVector3(NAN, -1.0f, 0.0f), cVector3(NAN, 1.0f, -0.0f)};
            break;
        default:
            break;
        }
        tAABB want = start, got = start;
        for (int i = 0; i < n; ++i)
            FXWidenBounds(want, cVector3(x[i], y[i], z[i]), cVector3(h[i], h[i], h[i]));
        FXWidenBoundsMany(got, x, y, z, h, n);
        const float w[6] = {want.m_min.x, want.m_min.y, want.m_min.z,
                            want.m_max.x, want.m_max.y, want.m_max.z};
        const float g[6] = {got.m_min.x, got.m_min.y, got.m_min.z,
                            got.m_max.x, got.m_max.y, got.m_max.z};
        for (int k = 0; k < 6; ++k)
            ASSERT_EQ(Bits(g[k]), Bits(w[k])) << "trial " << trial << " end " << k;
    }
}
