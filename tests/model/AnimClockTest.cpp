// The global animation clock, the controller base and the shared time and slerp helpers.
#include "ModelTestSupport.h"
#include "model/AnimControl.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

using namespace modeltest;

TEST(AnimClock, EdgeTable)
{
    cClockScope clock(1000);
    EXPECT_EQ(GetGlobalTime(), 0.0f) << "zero before MarkTime";
    cAnimControl::MarkTime();
    EXPECT_EQ(GetGlobalTime(), 0.0f);

    g_ticks = 2500;
    UpdateGlobalTime(1);
    EXPECT_FLOAT_EQ(GetGlobalTime(), 1.5f);

    // Run 0 stands still and moves the start tick; the next run counts only the 100 ms after.
    g_ticks = 2800;
    UpdateGlobalTime(0);
    EXPECT_FLOAT_EQ(GetGlobalTime(), 1.5f);
    g_ticks = 2900;
    UpdateGlobalTime(1);
    EXPECT_FLOAT_EQ(GetGlobalTime(), 1.6f);

    // Advancing continues from the stored value; an update replaces the advances.
    SetGlobalTime(1.0f);
    for (int i = 0; i < 3; ++i)
        AdvanceGlobalTime(0.02f);
    EXPECT_EQ(GetGlobalTime(), 1.05999994f);
    g_ticks = 3900;
    UpdateGlobalTime(1);
    EXPECT_FLOAT_EQ(GetGlobalTime(), 2.6f);
}

TEST(AnimClock, KeepsRunningOnALongLivedServer)
{
    cClockScope clock;
    // A float sum would stand still here: a 1/60 s step is below half a unit of 2^19 s.
    for (double start : {3600.0, 131072.0, 524288.0, 4194304.0})
    {
        SetGlobalTime(float(start));
        const float before = GetGlobalTime();
        for (int i = 0; i < 3600; ++i)
            AdvanceGlobalTime(1.0f / 60.0f);
        EXPECT_NEAR(double(GetGlobalTime()) - double(before), 60.0, 0.5) << "from " << start << " s";
    }
    SetGlobalTime(524288.0f);
    for (int i = 0; i < 3600; ++i)
        AdvanceGlobalTime(1.0f / 60.0f);
    EXPECT_NEAR(double(GetGlobalTime()) - 524288.0, 60.0, 0.1);
}

TEST(AnimClock, TickDifferenceAcrossTheWrap)
{
    cClockScope clock(0xFFFFFF00u);
    cAnimControl::MarkTime();
    g_ticks = 0x100; // 512 ms later, past the wrap
    UpdateGlobalTime(1);
    EXPECT_FLOAT_EQ(GetGlobalTime(), 0.512f);
}

TEST(AnimControlBase, AbstractOperationsReport)
{
    cAnimControl base(nullptr);
    EXPECT_EQ(base.GetControlType(), 0);
    const std::string log = ErrorOf([&] { base.GetLength(); });
    EXPECT_NE(log.find("PURE virtual function call : cAnimControl::GetLength"), std::string::npos) << log;
    cVector3 p{0, 0, 0};
    tQuaternion q{0, 0, 0, 1};
    EXPECT_NE(ErrorOf([&] { base.Transform(0.0f, p, q, nullptr); }).find("cAnimControl::Transform"),
              std::string::npos);
    EXPECT_NE(ErrorOf([&] { base.LoadBIN(nullptr); }).find("cAnimControl::LoadBIN"), std::string::npos);
    EXPECT_NE(ErrorOf([&] { base.LoadASCII(nullptr); }).find("cAnimControl::LoadASCII"), std::string::npos);
}

TEST(AnimControlBase, SetNameStaysInItsField)
{
    cAnimControl control(nullptr);
    EXPECT_EQ(control.SetName("Bip01_Head"), 11u);
    EXPECT_STREQ(control.GetName(), "Bip01_Head");
    const std::string longName(100, 'x');
    EXPECT_EQ(control.SetName(longName.c_str()), 72u);
    EXPECT_EQ(std::string(control.GetName()), std::string(71, 'x'));
}

TEST(AnimTime, MillisecondsWrapAsAnUnsignedCount)
{
    // The oracle: the truncated product as a wide integer, reduced modulo 2^32.
    auto expected = [](float seconds)
    {
        const long double ms = std::trunc((long double)(seconds * 1000.0f));
        const __int128 whole = (__int128)ms;
        return uint32_t((unsigned __int128)whole & 0xFFFFFFFFu);
    };
    const float cases[] = {0.0f, 0.5f, 0.04f, 2.0f, 1.9999f, -0.001f, -2.5f, 4294967.5f, 1e10f,
                           -1e10f, 5e15f, 1e16f, -3e17f, 3.4e38f, 1e-30f};
    for (float t : cases)
        EXPECT_EQ(AnimTimeToMs(t), expected(t)) << t;
    EXPECT_EQ(AnimTimeToMs(0.04f), 40u) << "an exact key time stays on its key";
    EXPECT_EQ(AnimTimeToMs(-0.001f), 0xFFFFFFFFu);
    EXPECT_EQ(AnimTimeToMs(std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(AnimTimeToMs(std::numeric_limits<float>::infinity()), 0u);
}

TEST(AnimSlerpTest, MatchesGlmAndTheSignRule)
{
    std::mt19937 rng(5);
    std::normal_distribution<float> n;
    int checked = 0;
    for (int i = 0; i < 2000; ++i)
    {
        glm::quat a = glm::normalize(glm::quat(n(rng), n(rng), n(rng), n(rng)));
        glm::quat b = glm::normalize(glm::quat(n(rng), n(rng), n(rng), n(rng)));
        const float f = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
        const tQuaternion ours = AnimSlerp(FromGlm(a), FromGlm(b), f);
        // GLM's slerp takes the short way the same way: flip the first when the dot is negative.
        if (glm::dot(a, b) < 0.0f)
            a = -a;
        if (std::acos(std::min(1.0f, glm::dot(a, b))) < 0.01f)
            continue;
        const glm::quat ref = glm::slerp(a, b, f);
        EXPECT_NEAR(ours.x, ref.x, 2e-6f);
        EXPECT_NEAR(ours.y, ref.y, 2e-6f);
        EXPECT_NEAR(ours.z, ref.z, 2e-6f);
        EXPECT_NEAR(ours.w, ref.w, 2e-6f);
        ++checked;
    }
    EXPECT_GT(checked, 1900);
    // q and -q: the first is flipped onto the second, the angle is 0, the result is -q.
    const tQuaternion q{0.1f, 0.7f, -0.1f, 0.7f};
    const tQuaternion r = AnimSlerp(q, tQuaternion{-q.x, -q.y, -q.z, -q.w}, 0.3f);
    EXPECT_EQ(r.x, -q.x);
    EXPECT_EQ(r.w, -q.w);
}

// The slerp's shortcuts (the pair prepared once, the weights at f = +0) give the plain rule's
// bits: signed zeros, the flipped first quaternion and the degenerate pairs included.
TEST(AnimSlerpTest, ShortcutsKeepEveryBit)
{
    std::mt19937 rng(17);
    std::normal_distribution<float> n;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<std::pair<tQuaternion, tQuaternion>> pairs = {
        {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},    // dot exactly 1
        {{-0.0f, 0.0f, -0.0f, 1.0f}, {0.0f, -0.0f, 0.0f, 1.0f}}, // signed zeros
        {{-0.0f, 0.6f, -0.0f, 0.8f}, {0.0f, 0.8f, -0.0f, 0.6f}},
        {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, -1.0f}}, // opposite: flipped onto it
        {{0.6f, 0.0f, 0.0f, 0.8f}, {-0.6f, -0.0f, 0.0f, -0.8f}},
        {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}},             // dot 0: a right angle
        {{0.0f, 0.0f, -0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, -0.0f}},           // dot -0
        {{0.0f, 0.0f, 0.0f, 1.0000001f}, {0.0f, 0.0f, 0.0f, 1.0000001f}}, // dot above 1
        {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.99999994f}},      // dot just below 1
        {{0.0f, 0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 0.0f, 0.99999994f}},
        {{0.0f, 0.0f, 1e-4f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}, // dot 1, different
        {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},  // zero quaternions
        {{nan, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
        {{0.0f, 0.0f, 0.0f, 1.0f}, {inf, 0.0f, 0.0f, 1.0f}},
        {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, -inf}},
    };
    for (int i = 0; i < 3000; ++i)
    {
        glm::quat a = glm::normalize(glm::quat(n(rng), n(rng), n(rng), n(rng)));
        glm::quat b = glm::normalize(glm::quat(n(rng), n(rng), n(rng), n(rng)));
        if (i % 3 == 0)
            b = glm::normalize(a + 0.001f * b); // neighbouring keys
        pairs.push_back({FromGlm(a), FromGlm(b)});
    }
    const float fixed[] = {0.0f, -0.0f, 1.0f, 0.5f, 1e-30f, -1e-30f, -0.25f, 1.5f, 1e-7f};
    for (const auto& [q0, q1] : pairs)
    {
        tSlerpPair pair;
        pair.m_state = kSlerpUnprepared;
        AnimSlerpPrepare(q0, q1, pair);
        EXPECT_NE(pair.m_state, kSlerpUnprepared);
        std::vector<float> fs(std::begin(fixed), std::end(fixed));
        for (int k = 0; k < 4; ++k)
            fs.push_back(unit(rng));
        for (float f : fs)
        {
            const tQuaternion want = PlainSlerp(q0, q1, f);
            const tQuaternion whole = AnimSlerp(q0, q1, f);
            const tQuaternion prepared = AnimSlerpPrepared(q0, q1, f, pair);
            EXPECT_TRUE(SameBits(whole, want)) << f << " " << q0.x << " " << q1.x;
            EXPECT_TRUE(SameBits(prepared, want)) << f << " " << q0.x << " " << q1.x;
        }
    }
    // At +0 the answer is not always the first quaternion's bits: a -0 next to a +0 of the
    // second becomes +0, next to a -0 it stays.
    const tQuaternion r = AnimSlerp({-0.0f, 0.6f, -0.0f, 0.8f}, {0.0f, 0.8f, -0.0f, 0.6f}, 0.0f);
    EXPECT_FALSE(std::signbit(r.x));
    EXPECT_TRUE(std::signbit(r.z));
}
