// Bone lights, breathing bones, the light controller and the lip-sync controller.
#include "ModelTestSupport.h"

#include "foundation/debug/Memory.h"
#include "model/AnimKeyFrame.h"
#include "model/AnimLight.h"
#include "model/BoneLight.h"
#include "model/ModelFileReader.h"

#include <gtest/gtest.h>

using namespace modeltest;

namespace
{
// The unique_ptr owns the control while LoadASCII parses the block, so a load that leaves by an
// exception still frees the half-read control. The memory checks in BadBlocks count on that.
template <class T> std::unique_ptr<T> LoadText(const std::string& block)
{
    auto control = std::make_unique<T>(nullptr);
    auto file = MemFile(block);
    control->LoadASCII(file.get());
    return control;
}

// The same path as LoadText, but through LoadBIN: the block is raw bytes, and an exception during
// the load frees the control in the same way.
template <class T> std::unique_ptr<T> LoadBinary(const std::string& block)
{
    auto control = std::make_unique<T>(nullptr);
    auto file = MemFile(block);
    control->LoadBIN(file.get());
    return control;
}

// Passes pos and rot on by reference, so they are input as well as output: what the control does
// not animate keeps the caller's value. The result is Transform's own, 1 while the animation runs
// and 0 once it is over.
int Eval(cAnimControl& control, float t, cBone* bone, cVector3& pos, tQuaternion& rot)
{
    return control.Transform(t, pos, rot, bone);
}
} // namespace

TEST(AnimLightControl, EdgeTable)
{
    // The block holds a name, a duration of 2000 ms and two channels, each with its key count and
    // values. Keys are spread evenly over the duration, so the three Intens keys sit at 0, 1 and 2
    // seconds, and 0.5 s falls half way between 0 and 1.
    auto light = LoadText<cAnimLight>("Lamp01 2000 2  Intens 3 0 1 0  Hotspot 1 45");
    // The length stays 0 in spite of the 2000 ms duration, which is what keeps a light from
    // stretching its animation set; see SetLengthIgnoresLights.
    EXPECT_EQ(light->GetLength(), 0.0f);
    EXPECT_EQ(light->GetControlType(), ANIMCTRL_LIGHT);
    cBoneLight bone;
    // A plain pointer: the unique_ptr keeps ownership, and Transform only clears this field when
    // the animation ends.
    bone.m_control = light.get();
    cVector3 pos{1, 2, 3};
    tQuaternion rot{0, 0, 0, 1};
    EXPECT_EQ(Eval(*light, 0.5f, &bone, pos, rot), 1);
    EXPECT_FLOAT_EQ(bone.m_intensity, 0.5f);
    EXPECT_EQ(bone.m_hotspot, 45.0f) << "one key holds for the whole duration";
    EXPECT_EQ(bone.m_falloff, -1.0f) << "a channel the file lacks is left alone";
    Eval(*light, 1.0f, &bone, pos, rot);
    EXPECT_FLOAT_EQ(bone.m_intensity, 1.0f);
    EXPECT_EQ(pos.x, 1.0f) << "no PosRot channel: position untouched";
    // Preset to a value no key holds, so the 0 read below proves that the last key is written even
    // by the call that returns 0.
    bone.m_intensity = 7.0f;
    EXPECT_EQ(Eval(*light, 2.0f, &bone, pos, rot), 0);
    EXPECT_EQ(bone.m_intensity, 0.0f) << "the last key";
    EXPECT_EQ(bone.m_control, nullptr) << "the light animation ends";
}

TEST(AnimLightControl, PosRotOnlyAndPlainBones)
{
    // A PosRot key is seven numbers, position and then quaternion x y z w. Half way, the position
    // is (1, 2, 3), and the half turn about y has become a quarter turn, whose quaternion has y =
    // sin 45°.
    auto light = LoadText<cAnimLight>("Lamp01 1000 1  PosRot 2  0 0 0 0 0 0 1  2 4 6 0 1 0 0");
    cBoneLight bone;
    cVector3 pos{9, 9, 9};
    tQuaternion rot{0, 0, 0, 1};
    Eval(*light, 0.5f, &bone, pos, rot);
    EXPECT_FLOAT_EQ(pos.x, 1.0f);
    EXPECT_FLOAT_EQ(pos.z, 3.0f);
    EXPECT_NEAR(rot.y, std::sin(glm::radians(45.0f)), 1e-6f);
    EXPECT_EQ(bone.m_intensity, 0.0f);
    EXPECT_EQ(bone.m_color.x, 0.0f);
    EXPECT_EQ(bone.m_falloff, -1.0f);
    // On a plain bone the light values go nowhere; position and rotation still do.
    auto colour = LoadText<cAnimLight>("Lamp01 1000 2  Color 1 1 0.5 0.25  PosRot 1 5 5 5 0 0 0 1");
    cBone plain;
    pos.Set(0, 0, 0);
    Eval(*colour, 0.1f, &plain, pos, rot);
    EXPECT_EQ(pos.x, 5.0f);
    // A null bone is allowed. Nothing is checked after this call; it only has to return.
    Eval(*colour, 0.1f, nullptr, pos, rot);
}

TEST(AnimLightControl, BinaryFormAndRepeatedChannels)
{
    cBytes b;
    // The binary layout is name, 32-bit duration and 16-bit channel count, then for each channel
    // its name, a 16-bit key count and the floats.
    b.Name("Lamp01").U32(2000).U16(3);
    b.Name("Color").U16(1).F32(1).F32(0.5f).F32(0.25f);
    b.Name("Intens").U16(2).F32(9).F32(9);
    // With these keys 0.5 s gives 0.5, while the pair of nines above would give 9, so the
    // intensity check below tells which set was kept.
    b.Name("Intens").U16(3).F32(0).F32(1).F32(0);
    // Taken before the inner block, at whose end the control is freed. Any keys still held after
    // that would show as a higher total.
    const int64_t before = GetMemoryStatistics().m_total;
    {
        auto light = LoadBinary<cAnimLight>(b.Str());
        EXPECT_EQ(light->GetDuration(), 2000);
        EXPECT_EQ(light->GetKeyCount(cAnimLight::CHANNEL_INTENS), 3) << "the second one replaces the first";
        cBoneLight bone;
        cVector3 pos{0, 0, 0};
        tQuaternion rot{0, 0, 0, 1};
        Eval(*light, 0.5f, &bone, pos, rot);
        EXPECT_FLOAT_EQ(bone.m_intensity, 0.5f);
        EXPECT_EQ(bone.m_color.y, 0.5f);
    }
    EXPECT_EQ(GetMemoryStatistics().m_total, before) << "the replaced keys were freed";
}

TEST(AnimLipSyncControl, EdgeTable)
{
    // The name and key count are followed by pairs of time in milliseconds and mouth value. The
    // last time, 200, makes the length 0.2 s.
    auto lips = LoadText<cAnimLipSync>("Bip01_Ponytail1 2  0 0  200 6");
    EXPECT_EQ(lips->GetControlType(), ANIMCTRL_LIPSYNC);
    EXPECT_FLOAT_EQ(lips->GetLength(), 0.2f);
    // A tilted start rotation makes the order of the product matter: with the identity, init * jaw
    // and jaw * init would be equal.
    const glm::quat init = glm::normalize(glm::quat(0.9f, 0.1f, -0.3f, 0.2f));
    cVector3 pos{1, 2, 3};
    tQuaternion rot = FromGlm(init);
    EXPECT_EQ(Eval(*lips, 0.1f, nullptr, pos, rot), 1);
    // The middle of the ramp from value 0 to value 6 is an opening of 4 degrees, half of the 8
    // degrees listed for 6 in the table below. The jaw turns by a negative angle about y, applied
    // on the right of the start rotation.
    const glm::quat expected = init * glm::angleAxis(glm::radians(-4.0f), glm::vec3(0, 1, 0));
    EXPECT_NEAR(rot.x, expected.x, 1e-6f);
    EXPECT_NEAR(rot.y, expected.y, 1e-6f);
    EXPECT_NEAR(rot.z, expected.z, 1e-6f);
    EXPECT_NEAR(rot.w, expected.w, 1e-6f);
    EXPECT_EQ(pos.x, 1.0f) << "the position is not touched";

    rot = FromGlm(init);
    // The last time itself still returns to the first key, so the jaw is shut here and not open by
    // 8 degrees. Only a time past it, as in the next call, ends the animation.
    Eval(*lips, 0.2f, nullptr, pos, rot);
    EXPECT_NEAR(rot.x, init.x, 1e-7f) << "wraps to 0: closed";
    EXPECT_NEAR(rot.w, init.w, 1e-7f);

    // Transform multiplies onto the rotation it is given, so the start value has to be restored
    // before each call.
    rot = FromGlm(init);
    EXPECT_EQ(Eval(*lips, 0.25f, nullptr, pos, rot), 0);
    EXPECT_EQ(rot.x, init.x) << "past the last time nothing changes";

    // The opening table by value.
    const float degrees[] = {0, 1, 3, 4, 6, 7, 8};
    for (int v = 0; v <= 6; ++v)
    {
        const tQuaternion q = cAnimLipSync::JawRotation(v);
        // A turn by angle a about y has y = sin(a/2) and w = cos(a/2). The jaw opens by a negative
        // angle, so y is negated to get a positive one back: value 6 gives 8 degrees, value 2
        // gives 3.
        EXPECT_NEAR(2.0f * std::atan2(-q.y, q.w), glm::radians(degrees[v]), 1e-6f) << v;
    }
}

TEST(AnimLightLipSync, BadBlocks)
{
    // One character more than the longest name accepted, 71.
    const std::string longName(72, 'j');
    const struct
    {
        bool m_light;
        std::string m_text;
        const char* m_expect;
    } cases[] = {
        {false, "Jaw 1  0 3", "at least 2"},
        {false, "Jaw 0", "at least 2"},
        {false, "Jaw 2  0 0  0 1", "last time is 0"},
        {false, "Jaw 2  0 0  100 7", "above 6"},
        {false, longName + " 2  0 0  100 1", "longer than 71"},
        {false, "Jaw 2  0 0  100", "truncated"},
        {true, "Lamp 100 1  Colour 1 1 1 1", "Invalid chunk: Colour"},
        {true, "Lamp -5 0", "outside"},
        {true, "Lamp 100 1  Color 2 1 1 1 1", "truncated"},
        {true, longName + " 100 0", "longer than 71"},
    };
    for (const auto& c : cases)
    {
        // Measured anew for each case, so that a leak is reported against the block that caused
        // it.
        const int64_t before = GetMemoryStatistics().m_total;
        const std::string log = ErrorOf([&] {
            if (c.m_light)
                LoadText<cAnimLight>(c.m_text);
            else
                LoadText<cAnimLipSync>(c.m_text);
        });
        // An empty log fails too, so a bad block that loads without any error is also caught here.
        EXPECT_NE(log.find(c.m_expect), std::string::npos) << c.m_text << "\n" << log;
        EXPECT_EQ(GetMemoryStatistics().m_total, before) << c.m_text;
    }
    cBytes lips;
    lips.Name("Jaw").U16(2).U32(0).U8(0).U32(100).U8(9);
    EXPECT_NE(ErrorOf([&] { LoadBinary<cAnimLipSync>(lips.Str()); }).find("above 6"), std::string::npos);
    cBytes light;
    // All bits set reads as -1 once the duration is taken as signed, which is why the error speaks
    // of a negative duration.
    light.Name("Lamp").U32(0xFFFFFFFFu).U16(0);
    EXPECT_NE(ErrorOf([&] { LoadBinary<cAnimLight>(light.Str()); }).find("negative duration"), std::string::npos);
}

TEST(AnimLightLipSync, SetLengthIgnoresLights)
{
    // The set's length comes from its longest key-frame control, 3500 ms or 3.5 s. The light's
    // 9000 ms would win if its duration counted.
    const std::string text = "3\n"
                             "AnimCtrl_KeyFrame Pos a 2 0 0 0 0 2000 1 1 1\n"
                             "AnimCtrl_Light Lamp01 9000 1 Intens 2 0 1\n"
                             "AnimCtrl_KeyFrame Pos b 2 0 0 0 0 3500 1 1 1\n";
    auto file = MemFile(text);
    cAnimSet* set = cAnimSet::Load(file.get(), "set");
    EXPECT_EQ(set->Count(), 3);
    EXPECT_FLOAT_EQ(set->GetLength(), 3.5f);
    SDELETE(set);
}

TEST(BoneLightTest, OrientationPositionAndClone)
{
    cClockScope clock;
    cBoneLight light;
    light.SetInitRot(g_quaternionIdentity);
    light.SetPos(cVector3(1, 2, 3));
    cVector3 v;
    light.GetOrientation(v);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, -1.0f);
    EXPECT_EQ(v.z, 0.0f);
    light.GetPosition(v);
    EXPECT_EQ(v.z, 3.0f);
    // The fields set here fall into two groups on cloning: the kind comes from the file and is
    // copied, while the animated values go back to their starting state of 0 or -1.
    light.m_lightKind = 2;
    light.m_intensity = 5.0f;
    light.m_falloff = 3.0f;
    cBone* copy = light.Clone(nullptr);
    cBoneLight* copyLight = dynamic_cast<cBoneLight*>(copy);
    ASSERT_NE(copyLight, nullptr);
    EXPECT_EQ(copyLight->m_lightKind, 2);
    EXPECT_EQ(copyLight->m_intensity, 0.0f);
    EXPECT_EQ(copyLight->m_falloff, -1.0f);
    EXPECT_EQ(copyLight->m_hotspot, -1.0f);
    SDELETE(copy);

    // Lights gather depth first, each before the lights below it.
    cBone root;
    cBoneLight* a = SNEW cBoneLight();
    cBoneLight* b = SNEW cBoneLight();
    cBone* plain = SNEW cBone();
    root.AddChild(plain);
    plain->AddChild(a);
    a->AddChild(b);
    cList<cBoneLight*> lights(16, 16);
    // The tree is root, plain, a, b in one line, so the search has to pass through a bone that is
    // no light and also go on below a light.
    root.GatherLights(lights);
    ASSERT_EQ(lights.Count(), 2);
    EXPECT_EQ(*lights.Get(0), a);
    EXPECT_EQ(*lights.Get(1), b);
}

TEST(BreathingBoneTest, CurveScalesAndPhases)
{
    cClockScope clock;
    cBreathingBone chest;
    chest.SetName("Bip01_Spine1");
    chest.CalcBoneCode();
    EXPECT_EQ(chest.m_flags, BONE_VISIBLE | BONE_BREATHING);
    cBone* neck = SNEW cBone();
    // A scale other than 1 shows that breathing replaces the child's scale and does not multiply
    // into it.
    neck->m_scale.Set(2, 2, 2);
    chest.AddChild(neck);
    // Each breathing bone adds its own phase to the time it is given. Taking p off puts the curve
    // at exactly 0.5, 1.5 or 1.6 below, whatever phase this bone drew.
    const float p = chest.GetPhase();
    chest.UpdateAnimation(0.5f - p);
    EXPECT_FLOAT_EQ(chest.m_scale.y, 1.08f);
    EXPECT_FLOAT_EQ(chest.m_scale.z, 1.08f);
    EXPECT_EQ(chest.m_scale.x, 1.0f);
    EXPECT_FLOAT_EQ(neck->m_scale.y, 1.0f / 1.08f) << "whatever scale the child had";
    EXPECT_EQ(neck->m_scale.x, 1.0f);
    // Updated again at the same time: nothing is written again.
    neck->m_scale.Set(3, 3, 3);
    chest.UpdateAnimation(0.5f - p);
    EXPECT_EQ(neck->m_scale.y, 3.0f);
    chest.UpdateAnimation(1.5f - p);
    EXPECT_FLOAT_EQ(chest.m_scale.y, 0.98f) << "index 225";
    chest.UpdateAnimation(1.6f - p);
    EXPECT_FLOAT_EQ(chest.m_scale.y, 0.98f) << "the pause";
    // Far negative and huge times have no expected value here; both calls only have to return.
    chest.UpdateAnimation(-1e9f);
    chest.UpdateAnimation(3e38f);
    // Cleared breathing keeps the last scales.
    chest.UpdateAnimation(0.5f - p);
    chest.EnableBreathing(0);
    // The curve stands at 0.98 at this time, so a scale still at 1.08 shows that the update was
    // skipped.
    chest.UpdateAnimation(1.5f - p);
    EXPECT_FLOAT_EQ(chest.m_scale.y, 1.08f);

    // Clones breathe out of step.
    cBone* c1 = chest.Clone(nullptr);
    cBone* c2 = chest.Clone(nullptr);
    EXPECT_EQ(c1->m_flags, BONE_VISIBLE | BONE_BREATHING);
    EXPECT_NE(static_cast<cBreathingBone*>(c1)->GetPhase(), static_cast<cBreathingBone*>(c2)->GetPhase());
    c1->UpdateAnimation(0.3f);
    c2->UpdateAnimation(0.3f);
    EXPECT_NE(c1->m_scale.y, c2->m_scale.y);
    SDELETE(c1);
    SDELETE(c2);
}

TEST(BreathingBoneTest, ChildRotationsStayAsWithoutBreathing)
{
    cClockScope clock;
    // Gives either kind of chest the same rotations and the same neck, so that any difference
    // between the two trees comes from breathing alone.
    auto build = [&](cBone* chest)
    {
        chest->SetName("Bip01_Spine1");
        chest->SetInitRot(FromGlm(glm::normalize(glm::quat(1.0f, 0.3f, 0.2f, 0.1f))));
        cBone* neck = SNEW cBone();
        neck->SetInitRot(FromGlm(glm::normalize(glm::quat(0.8f, -0.1f, 0.4f, 0.3f))));
        neck->SetPos(cVector3(0.0f, 0.3f, 0.1f));
        chest->AddChild(neck);
        return neck;
    };
    cBreathingBone breathing;
    cBone plain;
    cBone* n1 = build(&breathing);
    cBone* n2 = build(&plain);
    for (float t : {0.1f, 0.37f, 0.9f, 1.3f})
    {
        // Only the breathing chest is updated. The plain one keeps its unit scale and serves as
        // the reference.
        breathing.UpdateAnimation(t);
        const cMatrix4 a = *n1->GetTM(t);
        const cMatrix4 b = *n2->GetTM(t);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f);
        // The translation row is built on the chest's scaled rotation, as the rule gives it.
        glm::mat4 chest = ToGlm(*breathing.GetTM(t));
        // Unlike the neck's rotation, its origin does follow the swell of the chest: the local
        // offset is carried through the chest's scaled matrix.
        const glm::vec4 expected = chest * glm::vec4(0.0f, 0.3f, 0.1f, 1.0f);
        EXPECT_NEAR(a.m[3][0], expected.x, 1e-6f);
        EXPECT_NEAR(a.m[3][1], expected.y, 1e-6f);
        EXPECT_NEAR(a.m[3][2], expected.z, 1e-6f);
    }
}
