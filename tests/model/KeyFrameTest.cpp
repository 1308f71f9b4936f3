// The key-frame controller: evaluation against GLM, the edge cases, both file forms and bad
// blocks.
#include "ModelTestSupport.h"
#include "foundation/debug/Memory.h"
#include "model/AnimKeyFrame.h"
#include "model/Bone.h"
#include "model/ModelFileReader.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace modeltest;

namespace
{
// Both the controller and the file sit in smart pointers, so a load that throws gives back what it
// had built; the leak checks further down count on that.
std::unique_ptr<cAnimControlKeyFrame> LoadText(const std::string& block)
{
    auto control = std::make_unique<cAnimControlKeyFrame>(nullptr);
    auto file = MemFile(block);
    control->LoadASCII(file.get());
    return control;
}

// The string is only a byte carrier here: it may hold zero bytes, so callers must build it with an
// explicit length.
std::unique_ptr<cAnimControlKeyFrame> LoadBinary(const std::string& block)
{
    auto control = std::make_unique<cAnimControlKeyFrame>(nullptr);
    auto file = MemFile(block);
    control->LoadBIN(file.get());
    return control;
}

struct tPose
{
    cVector3 m_pos{0.0f, 0.0f, 0.0f};
    tQuaternion m_rot{0.0f, 0.0f, 0.0f, 1.0f};
};

// Seeds the pose with values no test expects from a key (7 8 9 and four halves), so a channel the
// controller leaves unwritten can be told from one it wrote. The bone is optional, since only
// visibility keys need it.
tPose Eval(cAnimControl& control, float t, cBone* bone = nullptr)
{
    tPose pose;
    pose.m_pos.Set(7.0f, 8.0f, 9.0f);
    pose.m_rot = tQuaternion{0.5f, 0.5f, 0.5f, 0.5f};
    control.Transform(t, pose.m_pos, pose.m_rot, bone);
    return pose;
}

// The truncated milliseconds of a time as a wide integer modulo 2^32: the oracle of the wrap.
uint32_t OracleMs(float t)
{
    // The product is rounded in float before it is widened. Multiplying in long double would
    // truncate to a different millisecond for some times.
    const long double ms = std::trunc((long double)(t * 1000.0f));
    // Going through a signed 128-bit integer makes negative times well defined: -5 s is -5000,
    // which becomes 4294962296. Casting a negative float straight to uint32_t would be undefined.
    return uint32_t((unsigned __int128)(__int128)ms & 0xFFFFFFFFu);
}
} // namespace

TEST(KeyFrame, AgreesWithGlmOnEvenlySpacedKeys)
{
    // The fixed seed repeats the same keys and times on each run, so a failure can be reproduced.
    std::mt19937 rng(1234);
    std::normal_distribution<float> normal;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int compared = 0;
    for (int set = 0; set < 20; ++set)
    {
        // Gives 2 to 30 keys, 10 to 100 ms apart. Two is the least that makes a pair and keeps the
        // loop period above zero.
        const int count = 2 + int(rng() % 29);
        const uint32_t step = 10 + rng() % 91;
        std::string text = "PosRot Bone " + std::to_string(count) + "\n";
        std::vector<glm::vec3> positions;
        std::vector<glm::quat> rotations;
        for (int k = 0; k < count; ++k)
        {
            positions.emplace_back(normal(rng) * 5.0f, normal(rng) * 5.0f, normal(rng) * 5.0f);
            glm::quat q;
            // Redraws a rotation that lies within 0.02 radians of the previous one. The absolute
            // dot product treats q and -q as the same rotation, the min keeps rounding from
            // pushing acos out of its domain, and the k > 0 test guards back() on the empty
            // vector.
            do
                q = glm::normalize(glm::quat(normal(rng), normal(rng), normal(rng), normal(rng)));
            while (k > 0 && std::acos(std::min(1.0f, std::fabs(glm::dot(q, rotations.back())))) * 2.0f < 0.02f);
            rotations.push_back(q);
            char line[256];
            // Nine significant digits are enough to bring a float back unchanged, so the text
            // carries the same keys as the arrays. The rotation is written x y z w, although the
            // glm constructor takes w first.
            snprintf(line, sizeof line, "%u %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", unsigned(k * step),
                     positions[k].x, positions[k].y, positions[k].z, q.x, q.y, q.z, q.w);
            text += line;
        }
        auto control = LoadText(text);
        ASSERT_EQ(control->GetKeyCount(), count);
        const uint32_t last = uint32_t(count - 1) * step;
        for (int i = 0; i < 500; ++i)
        {
            float t;
            // Each set of 500 samples gives 100 to each of the five kinds of time. The on-key kind
            // can also pick the last key, whose time wraps to the start of the loop.
            const int kind = i % 5;
            if (kind == 0)
                t = float(rng() % count * step) * 0.001f; // exactly on a key
            else if (kind == 1)
                t = unit(rng) * last * 0.001f;
            else if (kind == 2)
                t = unit(rng) * last * 0.02f; // many loops on
            else if (kind == 3)
                t = -unit(rng) * last * 0.003f; // negative: wraps as the unsigned count
            else
                t = 1000.0f + unit(rng) * 50.0f;
            // The wrap to 32 bits comes before the remainder, so negative times do not mirror
            // positive ones: with a period of 1000 ms, -1 ms is 4294967295 and lands on 295. The
            // result stays below the last key's time.
            const uint32_t ms = OracleMs(t) % last;
            // The pair by search (the keys are even, so search and proportion agree).
            int k = 0;
            // The bound k + 2 < count keeps k + 1 a valid key. With five keys 40 ms apart and ms =
            // 100, k stops at 2 (80 ms) and f is 20 / 40 = 0.5.
            while (k + 2 < count && uint32_t(k + 1) * step <= ms)
                ++k;
            const float f = float(ms - k * step) / float(step);
            const tPose pose = Eval(*control, t);
            const glm::vec3 p = glm::mix(positions[k], positions[k + 1], f);
            // Makes the tolerance relative for positions longer than one unit and absolute for
            // shorter ones.
            const float scale = std::max(1.0f, glm::length(p));
            EXPECT_NEAR(pose.m_pos.x, p.x, 2e-6f * scale) << t;
            EXPECT_NEAR(pose.m_pos.y, p.y, 2e-6f * scale) << t;
            EXPECT_NEAR(pose.m_pos.z, p.z, 2e-6f * scale) << t;
            glm::quat a = rotations[k], b = rotations[k + 1];
            if (glm::dot(a, b) < 0.0f)
                a = -a;
            // Rotations are compared as matrices because q and -q give the same matrix, so the
            // sign of the result cannot fail the test. In glm the first index is the column, so
            // row r of cMatrix4 is matched with column r of glm.
            const glm::mat3 ref = glm::mat3_cast(glm::slerp(a, b, f));
            cMatrix4 ours;
            QuaternionToMatrix(pose.m_rot, ours);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(ours.m[r][c], ref[r][c], 2e-6f) << "t " << t << " key " << k;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 10000);
}

// The comparison is exact, with no tolerance, so even reordering the arithmetic in
// QuaternionToMatrix may fail it.
TEST(KeyFrame, QuaternionRuleIsGlmsMatrix)
{
    std::mt19937 rng(3);
    std::normal_distribution<float> normal;
    for (int i = 0; i < 200; ++i)
    {
        const glm::quat q = glm::normalize(glm::quat(normal(rng), normal(rng), normal(rng), normal(rng)));
        cMatrix4 m;
        QuaternionToMatrix(FromGlm(q), m);
        const glm::mat3 g = glm::mat3_cast(q);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(m.m[r][c], g[r][c]);
    }
}

TEST(KeyFrame, EdgeTable)
{
    // Keys at 0, 1000 and 2000 ms.
    auto even = LoadText("Pos B 3  0 0 0 0  1000 2 4 6  2000 10 10 10");
    EXPECT_FLOAT_EQ(even->GetLength(), 2.0f);
    EXPECT_EQ(even->GetControlType(), ANIMCTRL_KEY_POS);
    tPose mid = Eval(*even, 0.5f);
    EXPECT_FLOAT_EQ(mid.m_pos.x, 1.0f);
    EXPECT_FLOAT_EQ(mid.m_pos.y, 2.0f);
    EXPECT_FLOAT_EQ(mid.m_pos.z, 3.0f);
    EXPECT_EQ(mid.m_rot.w, 0.5f) << "the rotation channel is absent and left alone";
    // 2500 ms modulo the 2000 ms period is 500 ms, the same moment as the sample above.
    tPose wrapped = Eval(*even, 2.5f);
    EXPECT_EQ(wrapped.m_pos.x, mid.m_pos.x);
    EXPECT_EQ(wrapped.m_pos.y, mid.m_pos.y);
    // The end of the track is already the start of the next loop: 2000 modulo 2000 is 0, so the
    // first key is returned and not 10 10 10.
    tPose start = Eval(*even, 2.0f);
    EXPECT_EQ(start.m_pos.x, 0.0f);
    EXPECT_EQ(start.m_pos.z, 0.0f);

    // Uneven keys: 0.3 s takes the pair (0, 100) with f = 3.
    auto uneven = LoadText("Pos B 3  0 0 0 0  100 1 0 0  1000 0 0 0");
    // The pair comes from proportion, not from a search: 300 x 2 / 1000 truncates to 0. Then f =
    // 300 / 100 = 3 extrapolates x to 3. A search would choose the pair (100, 1000) and fail here.
    EXPECT_FLOAT_EQ(Eval(*uneven, 0.3f).m_pos.x, 3.0f);

    // One key: that key at every time.
    auto one = LoadText("PosRot B 1  0 1 2 3 0 0.6 0 0.8");
    // With one key at 0 ms the loop period is zero, so this case cannot go through the usual
    // remainder or pair.
    for (float t : {0.0f, 0.7f, 123.0f, -5.0f})
    {
        const tPose p = Eval(*one, t);
        EXPECT_EQ(p.m_pos.y, 2.0f);
        EXPECT_EQ(p.m_rot.y, 0.6f);
        EXPECT_EQ(p.m_rot.w, 0.8f);
    }

    // q then -q: -q throughout.
    auto flip = LoadText("Rot B 2  0 0.6 0 0 0.8  1000 -0.6 0 0 -0.8");
    EXPECT_EQ(flip->GetControlType(), ANIMCTRL_KEY_ROT);
    // The first key is the one negated when the dot product is negative, so even at time 0 the
    // result is -q, although the key there holds q.
    for (float t : {0.0f, 0.25f, 0.9f})
    {
        const tPose p = Eval(*flip, t);
        EXPECT_FLOAT_EQ(p.m_rot.x, -0.6f);
        EXPECT_FLOAT_EQ(p.m_rot.w, -0.8f);
    }
}

TEST(KeyFrame, VisibilityKeys)
{
    auto control = LoadText("PosVis Helmet 3  0 0 0 0 -1  100 0 0 0 0  200 0 0 0 1");
    EXPECT_EQ(control->GetControlType(), ANIMCTRL_KEY_POS);
    cBone bone;
    // Starts hidden, so the check proves that the flag gets set. Visibility is not blended: the
    // first key of the pair decides, key 0 at 50 ms and key 1 at 150 ms.
    bone.m_flags = 0;
    Eval(*control, 0.05f, &bone);
    EXPECT_TRUE(bone.IsVisible()) << "-1 shows";
    Eval(*control, 0.15f, &bone);
    EXPECT_FALSE(bone.IsVisible()) << "0 hides";
    // Starts visible, so the check below proves that the flag gets cleared.
    bone.m_flags = BONE_VISIBLE;
    auto ones = LoadText("RotVis Helmet 2  0 0 0 0 1 1  100 0 0 0 1 1");
    EXPECT_EQ(ones->GetControlType(), ANIMCTRL_KEY_ROT);
    Eval(*ones, 0.05f, &bone);
    EXPECT_FALSE(bone.IsVisible()) << "1 hides";
    // Without a bone (camera tracks) visibility keys are skipped.
    Eval(*control, 0.05f, nullptr);
}

TEST(KeyFrame, HandComputedBinaryBlock)
{
    // "PosVis" on Bip01, keys (0 ms, 0 0 0, -1) and (1000 ms, 1 2 -1, 0), byte by byte.
    const unsigned char bytes[] = {
        0x06, 'P', 'o', 's', 'V', 'i', 's', 0x05, 'B', 'i', 'p', '0', '1', 0x02, 0x00,
        0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF,
        0xE8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x80, 0xBF,
        0x00, 0x00};
    // The layout is two names, each behind a length byte, a 16-bit count, then per key a 32-bit
    // time, three floats and a 16-bit visibility, low byte first. E8 03 is 1000 and FF FF is -1.
    // The explicit size matters because the block contains zero bytes.
    auto control = LoadBinary(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    EXPECT_STREQ(control->GetName(), "Bip01");
    EXPECT_EQ(control->GetKeyCount(), 2);
    EXPECT_EQ(control->GetControlType(), ANIMCTRL_KEY_POS);
    EXPECT_FLOAT_EQ(control->GetLength(), 1.0f);
    EXPECT_EQ(control->GetTimes()[1], 1000u);
    EXPECT_EQ(control->GetVisibilities()[0], -1);
    cBone bone;
    bone.m_flags = 0;
    const tPose p = Eval(*control, 0.5f, &bone);
    EXPECT_FLOAT_EQ(p.m_pos.x, 0.5f);
    EXPECT_FLOAT_EQ(p.m_pos.y, 1.0f);
    EXPECT_FLOAT_EQ(p.m_pos.z, -0.5f);
    EXPECT_TRUE(bone.IsVisible());
}

TEST(KeyFrame, BadBlocksRaiseAndLeakNothing)
{
    // One character over the longest name accepted.
    const std::string longName(72, 'n');
    const struct
    {
        std::string m_text;
        // A fragment to be found anywhere in the reported error, so the rest of the message may
        // change freely.
        const char* m_expect;
    } cases[] = {
        {"Vis B 1 0 0", "Invalid KeyFrame control type!"},
        {"PosRotVisX B 1 0 0 0 0", "Invalid KeyFrame control type!"},
        {"Vi B 1 0 0", "Invalid KeyFrame control type!"},
        {"pos B 1 0 0 0 0", "Invalid KeyFrame control type!"},
        {"Pos B 0", "no keys"},
        {"Pos B -1", "outside"},
        {"Pos B 70000", "outside"},
        {"Pos " + longName + " 1 0 0 0 0", "longer than 71"},
        {"Pos B 2 0 1 2 3 100 1 2", "truncated"},
        {"Pos B 2 0 1 2 3 100 1 2 x", "not a number"},
        {"PosVis B 1 0 1 2 3 40000", "outside"},
        {"Pos B 1 -5 0 0 0", "outside"},
        {"Pos B", "truncated"},
    };
    for (const auto& c : cases)
    {
        // Measured anew for each case, so a leak is pinned to the block that caused it.
        const int64_t before = GetMemoryStatistics().m_total;
        const std::string log = ErrorOf([&] { LoadText(c.m_text); });
        EXPECT_NE(log.find(c.m_expect), std::string::npos) << c.m_text << "\n" << log;
        EXPECT_EQ(GetMemoryStatistics().m_total, before) << c.m_text;
    }
    // Binary: cut at every byte of a good block.
    cBytes good;
    good.Name("PosRotVis").Name("Bone").U16(2);
    for (int k = 0; k < 2; ++k)
    {
        good.U32(k * 40);
        for (int i = 0; i < 7; ++i)
            good.F32(0.5f * i);
        good.U16(0xFFFF);
    }
    // The whole block must load first; otherwise the failures of the cut ones would prove nothing.
    LoadBinary(good.Str());
    for (size_t cut = 0; cut < good.Str().size(); ++cut)
    {
        const int64_t before = GetMemoryStatistics().m_total;
        const std::string log = ErrorOf([&] { LoadBinary(good.Str().substr(0, cut)); });
        EXPECT_NE(log.find("truncated"), std::string::npos) << cut << "\n" << log;
        EXPECT_EQ(GetMemoryStatistics().m_total, before) << cut;
    }
    // A huge count is refused before anything is allocated for it.
    cBytes huge;
    // Promises 65535 keys but supplies four bytes, so the count has to be checked against the
    // bytes left in the file.
    huge.Name("PosRot").Name("Bone").U16(65535).U32(0);
    EXPECT_NE(ErrorOf([&] { LoadBinary(huge.Str()); }).find("do not fit"), std::string::npos);
    cBytes bigName;
    // No characters follow the length byte, so the limit must be tested before the name is read
    // for this message to appear.
    bigName.Name("Pos").U8(200);
    EXPECT_NE(ErrorOf([&] { LoadBinary(bigName.Str()); }).find("not below 128"), std::string::npos);
}

TEST(KeyFrame, LongTrackPicksTheRightPair)
{
    // Ten minutes at 30 keys a second: ms x (count - 1) passes 2^32.
    const int count = 18001;
    cBytes block;
    block.Name("Pos").Name("Camera").U16(uint16_t(count));
    // Each key's x is its own index, so the evaluated position shows directly which pair was used.
    // Times truncate to 0, 33, 66, 100 ms, hence spacings of 33 or 34 ms.
    for (int k = 0; k < count; ++k)
        block.U32(uint32_t(k) * 100 / 3).F32(float(k)).F32(0.0f).F32(0.0f);
    auto control = LoadBinary(block.Str());
    // 500 s is key 15000 (at 500000 ms exactly).
    EXPECT_NEAR(Eval(*control, 500.0f).m_pos.x, 15000.0f, 0.01f);
    // Key 13501 is at 450033 ms and key 13502 at 450066, so 450050 ms gives about 13501.52. The
    // tolerance also covers a one-millisecond difference from truncation, about 0.03.
    EXPECT_NEAR(Eval(*control, 450.05f).m_pos.x, 13501.5f, 0.05f);
}

// The rotation of every pair is the plain slerp of its keys, bit for bit, and the length the
// last key's time, through what the controller keeps beside its keys; a new load into the same
// controller (other keys and spacing, same count) is played from its own keys.
TEST(KeyFrame, RotationsKeepTheSlerpBitsAcrossLoads)
{
    std::mt19937 rng(77);
    std::normal_distribution<float> normal;
    const int count = 9;
    // Draws fresh keys from the shared generator on each call, and leaves in keys exactly what the
    // returned bytes hold.
    auto block = [&](std::vector<tQuaternion>& keys, uint32_t spacing)
    {
        cBytes b;
        b.Name("Rot").Name("Bip01").U16(uint16_t(count));
        keys.clear();
        for (int k = 0; k < count; ++k)
        {
            const glm::quat q =
                glm::normalize(glm::quat(normal(rng), normal(rng), normal(rng), normal(rng)));
            keys.push_back(FromGlm(q));
            b.U32(uint32_t(k) * spacing).F32(q.x).F32(q.y).F32(q.z).F32(q.w);
        }
        return b.Str();
    };
    std::vector<tQuaternion> keys;
    // Created once, outside the loop: the later loads must replace everything derived from the
    // earlier keys. As the count stays at 9, it cannot reveal that the data changed.
    auto control = std::make_unique<cAnimControlKeyFrame>(nullptr);
    for (int load = 0; load < 3; ++load)
    {
        const uint32_t spacing = load == 1 ? 55u : 40u;
        auto file = MemFile(block(keys, spacing));
        control->LoadBIN(file.get());
        const uint32_t last = spacing * uint32_t(count - 1);
        EXPECT_EQ(control->GetLength(), float(last) * 0.001f) << "load " << load;
        // Runs to 0.332 s, which passes the 320 ms period of the 40 ms spacing and so covers the
        // wrap, but stays inside the 440 ms period of the second load.
        for (int step = 0; step <= 400; ++step)
        {
            const float t = float(step) * 0.00083f;
            const uint32_t ms = AnimTimeToMs(t) % last;
            // Since ms is below the last key's time, i is at most count - 2 and i + 1 is still a
            // key.
            const int i = int(ms / spacing);
            const float f = float(ms - uint32_t(i) * spacing) / float(spacing);
            const tQuaternion want = PlainSlerp(keys[size_t(i)], keys[size_t(i) + 1], f);
            EXPECT_TRUE(SameBits(Eval(*control, t).m_rot, want)) << "load " << load << " t " << t;
        }
    }
}
