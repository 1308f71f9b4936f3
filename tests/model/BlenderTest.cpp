// The animation blender against GLM.
#include "ModelTestSupport.h"

#include "foundation/debug/Memory.h"
#include "model/AnimBlender.h"
#include "model/AnimKeyFrame.h"
#include "model/Bone.h"

#include <gtest/gtest.h>

using namespace modeltest;

namespace
{
// A block names the channels, the bone and the key count; each key is then a time in milliseconds
// followed by its values, the rotation as x, y, z, w. The blender is given raw pointers to these
// controllers, so the returned owner has to stay in scope while a blend uses them.
std::unique_ptr<cAnimControlKeyFrame> KeyFrames(const std::string& block)
{
    auto control = std::make_unique<cAnimControlKeyFrame>(nullptr);
    auto file = MemFile(block);
    control->LoadASCII(file.get());
    return control;
}

// The start values are deliberately not zero or identity: a channel the controller leaves alone
// stays recognisable. The rotation is of unit length, 0.36 + 0.64 = 1.
struct tPose
{
    cVector3 m_pos{0.25f, 0.5f, 0.75f};
    tQuaternion m_rot{0.0f, 0.6f, 0.0f, 0.8f};
};

// Transform writes into the pose passed in, so the defaults of tPose go in as the caller's values.
// Its return value is dropped here; the tests that care about the end of a blend call Transform
// themselves.
tPose Eval(cAnimControl& control, float t, cBone* bone)
{
    tPose pose;
    control.Transform(t, pose.m_pos, pose.m_rot, bone);
    return pose;
}

// Compares matrices because q and -q are the same rotation but differ in every component. GLM
// indexes column first, so its column r lines up with row r of the row-vector matrix and no
// transpose is needed.
void ExpectRotation(const tQuaternion& ours, const glm::quat& ref, float tolerance)
{
    cMatrix4 m;
    QuaternionToMatrix(ours, m);
    const glm::mat3 g = glm::mat3_cast(ref);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m.m[r][c], g[r][c], tolerance) << r << c;
}
} // namespace

TEST(Blender, MixesOldAndNewThenHandsOver)
{
    cClockScope clock;
    cAnimManagerScope manager;
    auto old = KeyFrames("PosRot B 3  0 0 0 0 0 0 0 1  1000 2 0 0 0 0.7071068 0 0.7071068  2000 4 0 0 0 1 0 0");
    auto neu = KeyFrames("PosRot B 2  0 0 10 0 1 0 0 0  2000 0 20 0 0.7071068 0 0 0.7071068");
    cAnimBlender* blender = manager->CreateBlender(1.0f, 0.0f, old.get(), 0.5f, neu.get());
    EXPECT_FLOAT_EQ(blender->GetLength(), 2.0f) << "the new controller's length";
    cBone bone;

    // t = 0: the old controller at 0 + 0.5 - 0.
    const tPose start = Eval(*blender, 0.0f, &bone);
    const tPose oldAt = Eval(*old, 0.5f, nullptr);
    EXPECT_EQ(start.m_pos.x, oldAt.m_pos.x);
    EXPECT_EQ(start.m_rot.y, oldAt.m_rot.y);

    // Half the blend time: GLM's mix and slerp of the two poses.
    const tPose half = Eval(*blender, 0.5f, &bone);
    // Old time is t + 0.5 - 0 = 1.0, exactly on the key (2, 0, 0); the new controller runs at t
    // itself, a quarter of the way from y 10 to 20. The mix is therefore about (1, 6.25, 0).
    const tPose a = Eval(*old, 1.0f, nullptr), b = Eval(*neu, 0.5f, nullptr);
    const glm::vec3 p = glm::mix(ToGlm(a.m_pos), ToGlm(b.m_pos), 0.5f);
    EXPECT_NEAR(half.m_pos.x, p.x, 1e-6f);
    EXPECT_NEAR(half.m_pos.y, p.y, 1e-6f);
    glm::quat qa = ToGlm(a.m_rot);
    const glm::quat qb = ToGlm(b.m_rot);
    // Puts both quaternions in the same half space, so the reference takes the short arc.
    if (glm::dot(qa, qb) < 0.0f)
        qa = -qa;
    ExpectRotation(half.m_rot, glm::slerp(qa, qb, 0.5f), 2e-6f);
    EXPECT_EQ(manager->GetPoolCount(), 0);

    // The blend time: the new pose, the bone holds the new controller, the blender is pooled.
    bone.m_control = blender;
    cVector3 pos{0, 0, 0};
    tQuaternion rot{0, 0, 0, 1};
    EXPECT_EQ(blender->Transform(1.0f, pos, rot, &bone), 0);
    const tPose end = Eval(*neu, 1.0f, nullptr);
    EXPECT_EQ(pos.y, end.m_pos.y);
    EXPECT_EQ(rot.x, end.m_rot.x);
    EXPECT_EQ(bone.m_control, neu.get());
    ASSERT_EQ(manager->GetPoolCount(), 1);
    EXPECT_EQ(manager->GetPooled(0), blender);
    // The controller belongs to the unique_ptr above, so the bone lets go of it before its own
    // destruction.
    bone.m_control = nullptr;
}

TEST(Blender, OppositeSignsBlendWithoutATurn)
{
    cAnimManagerScope manager;
    // The two keys hold one rotation with opposite signs. A mix without a sign correction would
    // cancel to zero at t = 0.5. The reference below lists w first, as GLM's constructor does.
    auto q = KeyFrames("Rot B 1  0 0.2 0.4 0.4 0.8");
    auto minusQ = KeyFrames("Rot B 1  0 -0.2 -0.4 -0.4 -0.8");
    cAnimBlender* blender = manager->CreateBlender(1.0f, 0.0f, q.get(), 0.0f, minusQ.get());
    for (float t : {0.1f, 0.5f, 0.9f})
        ExpectRotation(Eval(*blender, t, nullptr).m_rot, glm::quat(0.8f, 0.2f, 0.4f, 0.4f), 1e-6f);
    // ReleaseControl clears the pointer it is given, so a copy is handed over.
    cAnimBlender* pointer = blender;
    manager->ReleaseControl(pointer);
    EXPECT_EQ(pointer, nullptr);
}

TEST(Blender, ChannelsNeitherAnimatesKeepTheCallersValue)
{
    cAnimManagerScope manager;
    auto a = KeyFrames("Pos B 2  0 0 0 0  1000 1 1 1");
    auto b = KeyFrames("Pos B 2  0 2 2 2  1000 3 3 3");
    cAnimBlender* blender = manager->CreateBlender(1.0f, 0.0f, a.get(), 0.0f, b.get());
    const tPose pose = Eval(*blender, 0.5f, nullptr);
    // Exact equality: the rotation must come back untouched, neither mixed nor renormalised. The
    // position is halfway between 0.5 and 2.5.
    EXPECT_EQ(pose.m_rot.y, 0.6f);
    EXPECT_EQ(pose.m_rot.w, 0.8f);
    EXPECT_FLOAT_EQ(pose.m_pos.x, 1.5f);
    // Without a bone the blender still goes back to the pool at its end.
    cVector3 pos{0, 0, 0};
    tQuaternion rot{0, 0, 0, 1};
    EXPECT_EQ(blender->Transform(1.5f, pos, rot, nullptr), 0);
    EXPECT_EQ(manager->GetPoolCount(), 1);
}

TEST(Blender, NewControllerVisibilityWins)
{
    cAnimManagerScope manager;
    auto hide = KeyFrames("PosVis B 1  0 0 0 0 0");
    auto show = KeyFrames("PosVis B 1  0 0 0 0 -1");
    cAnimBlender* blender = manager->CreateBlender(1.0f, 0.0f, hide.get(), 0.0f, show.get());
    cBone bone;
    // The bone starts hidden, so becoming visible can come only from the new controller's key of
    // -1. At t = 0.2 the old pose still has the larger weight, which shows that visibility is not
    // weighted.
    bone.m_flags = 0;
    Eval(*blender, 0.2f, &bone);
    EXPECT_TRUE(bone.IsVisible());
    cAnimBlender* pointer = blender;
    manager->ReleaseControl(pointer);
}
