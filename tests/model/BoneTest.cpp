// The bone tree: world transforms against GLM, caches, the tree operations, animation control
// and boxes.
#include "model/Bone.h"

#include "ModelTestSupport.h"
#include "foundation/debug/Memory.h"
#include "model/AnimBlender.h"
#include "model/AnimKeyFrame.h"
#include "model/AnimManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <vector>

using namespace modeltest;

namespace
{
// CalcBoneCode reads the name, so it has to follow SetName; without it the bone would keep its
// default kind and body part. A bone with a parent is deleted along with that parent's tree, while
// a bone made without one must be deleted, or hung on a tree, by the caller.
cBone* NewBone(const char* name, cBone* parent = nullptr)
{
    cBone* bone = SNEW cBone();
    bone->SetName(name);
    bone->CalcBoneCode();
    if (parent)
        parent->AddChild(bone);
    return bone;
}

// Deleting the root takes its children along. The pointer arrives by value, so the caller's own
// copy is not reset and must not be used afterwards.
void DeleteTree(cBone* root)
{
    SDELETE(root);
}

// Deletes the tree even when an ASSERT leaves the test early. It runs at the end of the scope,
// often after the test has deleted its sets, so the tests first make the bones drop their
// controllers with StopAnimation or FinishAnimation.
struct tTree
{
    explicit tTree(cBone* root) : m_root(root) {}
    ~tTree() { DeleteTree(m_root); }
    cBone* m_root;
};

// A set made of the given controllers (the set owns them).
cAnimSet* MakeSet(std::initializer_list<cAnimControl*> controls)
{
    cAnimSet* set = SNEW cAnimSet();
    for (cAnimControl* c : controls)
        set->Add(c);
    return set;
}

// Returns a bare pointer because the result goes into MakeSet, whose set deletes it. Key times in
// the block are milliseconds: 1000 is one second of local time.
cAnimControlKeyFrame* KeyFrames(const std::string& block)
{
    cAnimControlKeyFrame* control = SNEW cAnimControlKeyFrame(nullptr);
    auto file = MemFile(block);
    control->LoadASCII(file.get());
    return control;
}

// No blender is ever twice in the pool.
void ExpectPoolDistinct()
{
    if (!animManager)
        return;
    // A blender pooled twice could be handed out to two bones at once, so the pointers are
    // compared pair by pair.
    for (int i = 0; i < animManager->GetPoolCount(); ++i)
        for (int j = i + 1; j < animManager->GetPoolCount(); ++j)
            EXPECT_NE(animManager->GetPooled(i), animManager->GetPooled(j));
}

// The oracle of GetTM: GLM's parent x local chain (column vectors), the scale applied to the
// rotation columns of the row-vector matrix as the bone does.
glm::mat4 OracleWorld(cBone* bone, const std::function<glm::mat4(cBone*)>& local)
{
    glm::mat4 world = local(bone);
    // An external bone's matrix is already a world matrix, so the walk up the tree stops there.
    // Elsewhere the parent's result, scale included, is multiplied in, which is how scale reaches
    // the children.
    if (bone->m_parent && !(bone->m_flags & BONE_EXTERNAL))
        world = OracleWorld(bone->m_parent, local) * world;
    // GLM's world[i] is row i of the row-vector matrix, so this scales column axis of the upper
    // three rows. Index 3, the translation, is left out: a bone's scale does not move the bone
    // itself.
    for (int axis = 0; axis < 3; ++axis)
        for (int i = 0; i < 3; ++i)
            world[i][axis] *= bone->m_scale[axis];
    return world;
}
} // namespace

TEST(BoneTree, WorldTransformsAgreeWithGlm)
{
    cClockScope clock;
    // A fixed seed makes a failure repeatable.
    std::mt19937 rng(77);
    std::normal_distribution<float> normal;
    std::uniform_real_distribution<float> scale(0.5f, 1.5f);
    for (int round = 0; round < 10; ++round)
    {
        std::vector<cBone*> bones;
        std::vector<glm::quat> rotations;
        std::vector<glm::mat3> extra;
        std::vector<glm::mat4> placed;
        bones.push_back(NewBone("World"));
        tTree tree(bones[0]);
        for (int i = 1; i < 30; ++i)
        {
            // CalcBoneCode gives this name the spine kind, the one for which the oracle below
            // applies an extra rotation.
            const char* name = i == 7 ? "Bip01_Spine1" : "b";
            // The parent is picked among the bones made so far, so the tree cannot contain a
            // cycle.
            bones.push_back(NewBone(name, bones[rng() % bones.size()]));
        }
        for (cBone* b : bones)
        {
            // Not normalised: the rule scales as well as turns.
            const glm::quat q(normal(rng), normal(rng), normal(rng), normal(rng));
            rotations.push_back(q);
            b->SetInitRot(FromGlm(q));
            b->SetPos(cVector3(normal(rng), normal(rng), normal(rng)));
            if (rng() % 3 == 0)
                b->m_scale.Set(scale(rng), scale(rng), scale(rng));
        }
        ASSERT_EQ(bones[7]->m_kind, BONE_KIND_SPINE1);
        // Unlike the initial rotations, the aim is normalised, so it turns without scaling.
        const glm::mat3 aim = glm::mat3_cast(glm::normalize(glm::quat(normal(rng), normal(rng), normal(rng), normal(rng))));
        cMatrix3 aim33;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                aim33.m[r][c] = aim[r][c];
        bones[7]->SetRot(aim33);
        // Bone 11 is driven from outside.
        cMatrix4 driven;
        QuaternionToMatrix(FromGlm(glm::normalize(glm::quat(1.0f, 0.2f, 0.3f, -0.4f))), driven);
        driven.SetTranslation(cVector3(3.0f, -2.0f, 1.0f));
        bones[11]->m_flags |= BONE_EXTERNAL;
        bones[11]->SetTM(driven);

        auto local = [&](cBone* b) -> glm::mat4
        {
            // The lambda finds a bone's place in the vector because rotations are stored by the
            // same index.
            const size_t i = size_t(std::find(bones.begin(), bones.end(), b) - bones.begin());
            glm::mat4 m = i == 11 ? ToGlm(driven) : glm::mat4(glm::mat3_cast(rotations[i]));
            if (b->m_kind == BONE_KIND_SPINE1)
                m = glm::mat4(aim) * m; // rotation x extra rotation, row vectors
            // Replaces the translation for the driven bone too: the expected place is whatever
            // m_pos holds after SetTM.
            m[3] = glm::vec4(b->m_pos.x, b->m_pos.y, b->m_pos.z, 1.0f);
            return m;
        };
        const float t = 0.25f * round;
        for (cBone* b : bones)
        {
            // The tolerance grows with the distance from the origin. Rotations that also scale can
            // carry a deep bone far out, where float steps are larger; within one unit the limit
            // stays at 1e-5.
            const glm::mat4 expected = OracleWorld(b, local);
            EXPECT_LT(MaxDiff(ToGlm(*b->GetTM(t)), expected), 1e-5f * std::max(1.0f, glm::length(expected[3])))
                << b->m_name;
        }
    }
}

TEST(BoneTree, NewBoneIsTheHalfTurn)
{
    cBone bone;
    const cMatrix4* m = bone.GetTM(0.0f);
    // A half turn about y: x and z change sign and y stays. Tests that want plain numbers
    // therefore set the identity first, while others expect a child's x to come out negated under
    // an untouched root.
    const float expected[4][4] = {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m->m[r][c], expected[r][c]) << r << c;
    EXPECT_EQ(bone.m_flags, BONE_VISIBLE);
    EXPECT_EQ(bone.m_kind, 0);
    EXPECT_EQ(bone.m_speed, 1.0f);
}

TEST(BoneTree, ScaleIsInherited)
{
    cBone* root = NewBone("root");
    tTree tree(root);
    cBone* child = NewBone("child", root);
    root->SetInitRot(g_quaternionIdentity);
    child->SetInitRot(g_quaternionIdentity);
    child->SetPos(cVector3(1, 1, 1));
    // Written straight into the field before the first GetTM, so there is no cached matrix to
    // discard yet.
    root->m_scale.Set(1, 2, 1);
    const cMatrix4* m = child->GetTM(0.0f);
    // The child has unit scale, so the 2 comes from the root. Its position (1, 1, 1) passes
    // through the same scaled matrix, which puts y at 1 x 2 = 2.
    EXPECT_EQ(m->m[1][1], 2.0f);
    EXPECT_EQ(m->m[0][0], 1.0f);
    EXPECT_EQ(m->m[3][1], 2.0f) << "built on the parent's scaled rotation";
    root->SetPos(cVector3(0, 3, 0));
    EXPECT_EQ(root->GetTM(1.0f)->m[3][1], 3.0f) << "the own translation row is not scaled";
    child->m_scale.Set(1, 0.5f, 1);
    // m_scale is a plain field, so writing it cannot empty the cache as a setter does. Without
    // this call the matrix already cached for time 0 could be returned. The new value is 2 x 0.5 =
    // 1.
    child->InvalidateTM();
    EXPECT_EQ(child->GetTM(0.0f)->m[1][1], 1.0f) << "its own scale compensates";
}

TEST(BoneTree, FindUnlinkAndAddChild)
{
    cBone* root = NewBone("World");
    tTree tree(root);
    cBone* a = NewBone("A", root);
    cBone* b = NewBone("B", root);
    cBone* c = NewBone("C", root);
    cBone* d = NewBone("D", root);
    // Two bones share this name, so the searches below have to settle which one wins.
    cBone* head1 = NewBone("Bip01_Head", a);
    cBone* head2 = NewBone("Bip01_Head", b);
    EXPECT_EQ(root->FindBone("Bip01_Head"), head1) << "depth first, in list order";
    EXPECT_EQ(root->FindBone("bip01_head"), nullptr) << "case-sensitive";
    EXPECT_EQ(root->FindBone("World"), root);
    EXPECT_EQ(head2->GetRoot(), root);

    // The clone's name index answers as FindBone does, duplicates and misses included; only for
    // its own root while in scope.
    {
        // With the duplicate name the index must keep the first bone in depth-first order, the one
        // under A, or it would disagree with FindBone.
        const cBoneNameIndex index(root);
        for (const char* name : {"Bip01_Head", "World", "A", "B", "C", "D", "bip01_head", "E", ""})
            EXPECT_EQ(index.Find(name), root->FindBone(name)) << name;
        const cBoneNameIndex::cScope scope(&index);
        // Inside the scope the lookup may use the index for this root. Asked of B it has to search
        // B's own subtree and find the second head, which the index of the whole tree would not
        // give.
        EXPECT_EQ(FindBoneIndexed(root, "Bip01_Head"), head1);
        EXPECT_EQ(FindBoneIndexed(b, "Bip01_Head"), head2) << "another root walks its own tree";
        EXPECT_EQ(FindBoneIndexed(nullptr, "A"), nullptr);
    }

    // The last child fills the gap: A, B, C, D becomes A, D, C. Child order is not kept, so an
    // index into the list is not valid across an unlink.
    b->UnlinkFromParent();
    ASSERT_EQ(root->GetChildCount(), 3);
    EXPECT_EQ(root->GetChild(0), a);
    EXPECT_EQ(root->GetChild(1), d);
    EXPECT_EQ(root->GetChild(2), c);
    EXPECT_EQ(b->m_parent, nullptr);
    b->UnlinkFromParent(); // nothing without a parent
    // B is no longer part of the tree and would not be deleted with it; its head goes with it.
    DeleteTree(b);

    // A bone moved under another parent leaves its old list.
    c->AddChild(head1);
    EXPECT_EQ(a->GetChildCount(), 0);
    EXPECT_EQ(c->GetChildCount(), 1);
    EXPECT_EQ(head1->m_parent, c);
}

TEST(BoneTree, CalcBoneCodeTables)
{
    // The columns are name, kind and body part. Names with a kind of their own keep body part 4,
    // which is also the fallback for an unknown name. LOD_1 and LODx show a match on the beginning
    // of the name, and the lower-case thigh shows that case counts.
    const struct
    {
        const char* m_name;
        int m_kind, m_code;
    } cases[] = {{"World", 1, 4},           {"Bip01_Spine1", 2, 4},   {"Bip01", 3, 4},
                 {"LOD_1", 4, 4},           {"LODx", 4, 4},           {"Bip01_Ponytail1", 5, 4},
                 {"Bip01_Neck", 0, 1},      {"Bip01_Head", 0, 1},     {"Bip01_L_UpperArm", 0, 5},
                 {"Bip01_L_Finger1", 0, 6}, {"Bip01_R_Clavicle", 0, 7}, {"Bip01_R_Hand", 0, 8},
                 {"Bip01_L_Toe0", 0, 9},    {"Bip01_L_Thigh", 0, 10}, {"Bip01_R_Calf", 0, 11},
                 {"Bip01_R_Thigh", 0, 12},  {"bip01_r_thigh", 0, 4},  {"Lamp01", 0, 4}};
    for (const auto& c : cases)
    {
        cBone bone;
        bone.SetName(c.m_name);
        bone.CalcBoneCode();
        EXPECT_EQ(bone.m_kind, c.m_kind) << c.m_name;
        EXPECT_EQ(bone.m_bodyPart, c.m_code) << c.m_name;
    }
}

TEST(BoneTree, PosedOncePerTimeValueAndSettersSeenAtOnce)
{
    cClockScope clock;
    cAnimManagerScope manager;
    cBone* root = NewBone("World");
    tTree tree(root);
    cBone* arm = NewBone("arm", root);
    // The control counts its Transform calls, which tells a cached pose from a new evaluation.
    cCountingControl* counter = SNEW cCountingControl("arm", 10.0f);
    cAnimSet* set = MakeSet({counter});
    root->SetAnimation(set, 1, 0.0f, 1.0f);
    EXPECT_EQ(counter->m_calls, 1) << "SetControl poses at time 0";
    // Three updates at one time value add a single call, taking the count from 1 to 2; the later
    // two find the pose already made for 0.5.
    for (int i = 0; i < 3; ++i)
        root->UpdateAnimation(0.5f);
    EXPECT_EQ(counter->m_calls, 2);
    EXPECT_EQ(counter->m_lastTime, 0.5f);
    root->UpdateAnimation(0.75f);
    EXPECT_EQ(counter->m_calls, 3);
    EXPECT_EQ(arm->GetTM(0.75f)->m[3][0], -1.0f) << "under the root's half turn";
    // A setter is seen at the same time value.
    root->SetPos(cVector3(10, 0, 0));
    // The arm's own offset gives -1 under the half turn, and the root now adds 10. A matrix left
    // in the cache would still say -1.
    EXPECT_FLOAT_EQ(arm->GetTM(0.75f)->m[3][0], 9.0f);
    // The set owns the controller, so the bones have to drop it before the set is deleted.
    root->StopAnimation();
    SDELETE(set);
}

// A placement seen at the same time value by every bone whose pose was cached below the placed
// one, however the cache was filled: a transform asked of a deep bone, a box, a subtree that
// cached its poses in another tree and was hung on this one, and a second placement after a
// first one emptied the cache.
TEST(BoneTree, PlacementReachesEveryCachedPoseBelow)
{
    cClockScope clock;
    const float t = 0.5f;
    // GetAABB takes no time argument and works at the global time, so the global time has to equal
    // the t given to GetTM for both to meet the same cache.
    SetGlobalTime(t);
    struct tCase
    {
        const char* name;
        // Builds the tree under the root, fills caches, and answers the bone to read.
        std::function<cBone*(cBone* root)> setUp;
    };
    const tCase cases[] = {
        {"a deep transform",
         [t](cBone* root)
         {
             // The calls nest from the inside out: a hangs on the root, b on a, c on b, and the
             // innermost bone is returned.
             cBone* leaf = NewBone("c", NewBone("b", NewBone("a", root)));
             (void)leaf->GetTM(t);
             return leaf;
         }},
        {"a box only",
         [](cBone* root)
         {
             cBone* leaf = NewBone("a", root);
             leaf->SetAABB(tAABB{{0, 0, 0}, {1, 1, 1}});
             tAABB box;
             // No transform is asked for here: the box query alone has to leave the pose in a
             // state that a later placement can invalidate.
             leaf->GetAABB(box);
             return leaf;
         }},
        {"a subtree cached elsewhere, then hung here",
         [t](cBone* root)
         {
             cBone* hand = NewBone("hand", NewBone("arm", root));
             cBone* gun = NewBone("gun");
             cBone* sight = NewBone("sight", gun);
             (void)sight->GetTM(t);
             // The sight was posed while the gun was still a root. Hanging the gun on the hand
             // changes the world place of both, so their cached poses no longer hold although the
             // time value is the same.
             hand->AddChild(gun);
             return sight;
         }},
        {"a second placement",
         [t](cBone* root)
         {
             cBone* leaf = NewBone("b", NewBone("a", root));
             (void)leaf->GetTM(t);
             // This placement empties the cache and the next GetTM fills it again, so the
             // placement in the loop below must be noticed once more, not just the first time.
             root->SetPos(cVector3(0, 5, 0));
             (void)leaf->GetTM(t);
             return leaf;
         }},
    };
    // The oracle: the same bone asked at another time value, which poses the tree afresh.
    const float fresh = 0.75f;
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cBone* root = NewBone("World");
        tTree tree(root);
        cBone* read = c.setUp(root);
        // Added to the present position, so the last case moves from (0, 5, 0) to (3, 5, 7) and
        // the others to (3, 0, 7).
        root->SetPos(VectorAdd(root->m_pos, cVector3(3, 0, 7)));
        const cVector3 cached = read->GetTM(t)->GetTranslation();
        tAABB cachedBox;
        read->GetAABB(cachedBox);
        // Moves the global time along with the argument of GetTM, so that the expected box is
        // worked out afresh too.
        SetGlobalTime(fresh);
        const cVector3 expected = read->GetTM(fresh)->GetTranslation();
        tAABB expectedBox;
        read->GetAABB(expectedBox);
        // Back to the first time value, so the next case fills its caches under the same
        // conditions.
        SetGlobalTime(t);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_FLOAT_EQ(cached[axis], expected[axis]) << "axis " << axis;
            EXPECT_FLOAT_EQ(cachedBox.m_min[axis], expectedBox.m_min[axis]) << "axis " << axis;
            EXPECT_FLOAT_EQ(cachedBox.m_max[axis], expectedBox.m_max[axis]) << "axis " << axis;
        }
    }
}

TEST(BoneTree, HeightFactorOnAnimatedY)
{
    cClockScope clock;
    cAnimManagerScope manager;
    cBone* bip = NewBone("Bip01");
    tTree tree(bip);
    bip->m_heightFactor = 0.9f;
    bip->SetPos(cVector3(0, 2, 0));
    EXPECT_EQ(bip->m_pos.y, 2.0f) << "a set position is not scaled";
    cCountingControl* counter = SNEW cCountingControl("Bip01", 10.0f);
    // With y = 2 and a factor of 0.9 the animated height is 1.8. The repeated checks guard against
    // applying the factor to an already scaled value, which would give 1.62.
    counter->m_position.Set(1, 2, 3);
    cAnimSet* set = MakeSet({counter});
    bip->SetAnimation(set, 1, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(bip->m_pos.y, 1.8f);
    EXPECT_EQ(bip->m_pos.x, 1.0f);
    bip->UpdateAnimation(1.0f);
    EXPECT_FLOAT_EQ(bip->m_pos.y, 1.8f);
    bip->FinishAnimation();
    EXPECT_FLOAT_EQ(bip->m_pos.y, 1.8f);
    SDELETE(set);
}

TEST(BoneAnimation, NonLoopingEndsAndLoopingGoesOn)
{
    cClockScope clock;
    cAnimManagerScope manager;
    cBone* root = NewBone("World");
    tTree tree(root);
    cAnimSet* set = MakeSet({KeyFrames("Pos World 2  0 0 0 0  1000 10 0 0")});
    root->SetAnimation(set, 0, 0.0f, 1.0f);
    root->UpdateAnimation(0.5f);
    EXPECT_FLOAT_EQ(root->m_pos.x, 5.0f);
    // A pose just before the end, x about 9.9. The update at 1.0 releases the controller without
    // evaluating it, so the bone stays here and does not jump to the last key at 10.
    root->UpdateAnimation(0.99f);
    const float last = root->m_pos.x;
    root->UpdateAnimation(1.0f);
    EXPECT_EQ(root->GetControl(), nullptr) << "released at its length";
    EXPECT_EQ(root->m_pos.x, last) << "keeps the last pose";

    root->SetAnimation(set, 1, 0.0f, 1.0f);
    root->UpdateAnimation(2.5f);
    EXPECT_NE(root->GetControl(), nullptr);
    EXPECT_FLOAT_EQ(root->m_pos.x, 5.0f) << "local time 2.5 s wraps to 0.5 s";
    EXPECT_TRUE(root->m_flags & BONE_LOOP);
    root->StopAnimation();
    SDELETE(set);
}

TEST(BoneAnimation, BlendingRules)
{
    cClockScope clock;
    cAnimManagerScope manager;
    cBone* root = NewBone("World");
    tTree tree(root);
    cAnimSet* walk = MakeSet({KeyFrames("Pos World 2  0 0 0 0  1000 10 0 0")});
    cAnimSet* run = MakeSet({KeyFrames("Pos World 2  0 0 5 0  1000 0 5 0")});
    root->SetAnimation(walk, 1, 0.0f, 1.0f);
    // Get returns a pointer to the slot in the set, hence the dereference. The controller itself
    // is shared with the bone, so pointer equality is the right test.
    cAnimControl* walkControl = *walk->Get(0);
    EXPECT_EQ(root->GetControl(), walkControl) << "blend 0 replaces";
    // The start time of a new animation comes from the global time, not from the argument of
    // UpdateAnimation, so both are moved to 0.5.
    SetGlobalTime(0.5f);
    root->UpdateAnimation(0.5f);
    // A blend of 0.4 at speed 2 lasts 0.4 / 2 = 0.2. The old start stays at 0 and the new start is
    // the present 0.5, so the old controller is read at 0 + 0.5 - 0 = 0.5, where x is 5.
    root->SetAnimation(run, 1, 0.4f, 2.0f);
    ASSERT_EQ(root->GetControl()->GetControlType(), ANIMCTRL_BLENDER);
    cAnimBlender* blender = static_cast<cAnimBlender*>(root->GetControl());
    EXPECT_FLOAT_EQ(blender->m_blendTime, 0.2f) << "blend time / speed";
    EXPECT_EQ(blender->m_old, walkControl);
    EXPECT_EQ(blender->m_new, *run->Get(0));
    EXPECT_EQ(blender->m_oldStart, 0.0f);
    EXPECT_EQ(blender->m_newStart, 0.5f);
    EXPECT_FLOAT_EQ(root->m_pos.x, 5.0f) << "at time 0 of the blend the old pose holds";

    // Starting the same target again keeps the blender; another target restarts from it.
    root->SetAnimation(run, 1, 0.4f, 2.0f);
    EXPECT_EQ(root->GetControl(), blender);
    root->SetAnimation(walk, 1, 0.4f, 1.0f);
    ASSERT_EQ(root->GetControl()->GetControlType(), ANIMCTRL_BLENDER);
    // The new blend starts from the target of the interrupted one, not from the blender itself, so
    // blenders do not nest.
    EXPECT_EQ(static_cast<cAnimBlender*>(root->GetControl())->m_old, *run->Get(0));
    EXPECT_EQ(manager->GetPoolCount(), 0) << "the released blender was handed out again";

    // Local time reaches the blend time: the bone holds the new controller, the blender is pooled.
    root->UpdateAnimation(2.0f);
    // The walk restarted at 0.5, so at time 2 its local time is 1.5, well past the blend time of
    // 0.4.
    EXPECT_EQ(root->GetControl(), walkControl);
    EXPECT_EQ(manager->GetPoolCount(), 1);
    ExpectPoolDistinct();

    // Kinds 4, 6 and 7 never blend.
    for (int type : {ANIMCTRL_TEXTURE, ANIMCTRL_LIPSYNC, ANIMCTRL_LIGHT})
    {
        cCountingControl* special = SNEW cCountingControl("World", 1.0f, type);
        cAnimSet* set = MakeSet({special});
        // Starts from a plain controller with no blend running; the 0.5 in the next call would
        // create a blender if these kinds allowed it.
        root->SetAnimation(walk, 1, 0.0f, 1.0f);
        root->SetAnimation(set, 1, 0.5f, 1.0f);
        EXPECT_EQ(root->GetControl(), special) << type;
        // Takes the special controller off the bone before the set that owns it is deleted.
        root->SetAnimation(walk, 1, 0.0f, 1.0f);
        SDELETE(set);
    }
    root->StopAnimation();
    EXPECT_EQ(root->GetControl(), nullptr);
    SDELETE(walk);
    SDELETE(run);
    ExpectPoolDistinct();
}

TEST(BoneAnimation, StatusLengthFinishStopAndSmoothStart)
{
    cClockScope clock;
    cAnimManagerScope manager;
    cBone* root = NewBone("World");
    tTree tree(root);
    cBone* leg = NewBone("leg", root);
    EXPECT_EQ(leg->GetAnimationStatus(), 1e8f) << "no controller, no children";
    // Lengths differ on purpose, 2 s for the root and 1 s for the leg, so the checks show which
    // length a value was measured against.
    cAnimSet* set = MakeSet({KeyFrames("Pos World 3  0 0 0 0  1000 1 0 0  2000 2 0 0"),
                             KeyFrames("Pos leg 2  0 0 0 0  1000 4 0 0")});
    root->SetAnimation(set, 1, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(root->m_animLength, 2.0f);
    EXPECT_FLOAT_EQ(leg->m_animLength, 1.0f);
    SetGlobalTime(0.5f);
    // After 0.5 s the root is at 0.5 / 2 = 0.25 and the leg at 0.5 / 1 = 0.5. The root answers
    // with the smallest value in its subtree, which here is its own.
    EXPECT_FLOAT_EQ(root->GetAnimationStatus(), 0.25f);
    EXPECT_FLOAT_EQ(leg->GetAnimationStatus(), 0.5f);

    // The smooth start keeps the progress: 0.25 of the 2 s set.
    root->SetSmoothLegAnimation(set, 1, 0.0f, 1.0f);
    // To be a quarter through 2 s at time 0.5, the animation must have started at 0.5 - 0.25 x 2 =
    // 0.
    EXPECT_FLOAT_EQ(root->m_startTime, 0.0f);
    EXPECT_FLOAT_EQ(root->GetAnimationStatus(), 0.25f);

    // Finish: the end pose at 0.95 x length whatever the speed, and no controllers.
    root->SetAnimation(set, 1, 0.0f, 3.0f);
    root->FinishAnimation();
    // The root is read at 0.95 x 2 = 1.9 s. The leg uses its own length: 0.95 s of the way to 4
    // gives 3.8.
    EXPECT_FLOAT_EQ(root->m_pos.x, 1.9f);
    EXPECT_FLOAT_EQ(leg->m_pos.x, 3.8f);
    EXPECT_EQ(root->GetControl(), nullptr);
    EXPECT_EQ(leg->GetControl(), nullptr);

    // Stop freezes the pose of the current time.
    root->SetAnimation(set, 1, 0.0f, 1.0f);
    SetGlobalTime(1.25f);
    root->StopAnimation();
    // Started at 0.5 and stopped at 1.25, so the pose is that of local time 0.75. The later update
    // finds no controller and leaves it alone.
    EXPECT_FLOAT_EQ(root->m_pos.x, 0.75f);
    EXPECT_EQ(root->GetControl(), nullptr);
    root->UpdateAnimation(1.5f);
    EXPECT_FLOAT_EQ(root->m_pos.x, 0.75f);
    SDELETE(set);
}

TEST(BoneAnimation, MissingBonesAreSkipped)
{
    cClockScope clock;
    cAnimManagerScope manager;
    cBone* root = NewBone("World");
    tTree tree(root);
    cBone* arm = NewBone("arm", root);
    // This track is the longer one and names a bone the tree does not have. If it counted, the
    // length below would be 3 instead of 1.
    cAnimSet* set = MakeSet({KeyFrames("Pos nobody 2  0 0 0 0  3000 1 0 0"),
                             KeyFrames("Pos arm 2  0 0 0 0  1000 1 0 0")});
    root->SetAnimation(set, 1, 0.0f, 1.0f);
    EXPECT_NE(arm->GetControl(), nullptr);
    EXPECT_FLOAT_EQ(root->m_animLength, 1.0f);
    root->StopAnimation();
    SDELETE(set);
}

TEST(BoneAnimation, SpeedZeroFreezesWithoutOverflow)
{
    cClockScope clock;
    cAnimManagerScope manager;
    cBone* root = NewBone("World");
    tTree tree(root);
    cAnimSet* a = MakeSet({KeyFrames("Pos World 2  0 0 0 0  1000 1 0 0")});
    cAnimSet* b = MakeSet({KeyFrames("Pos World 2  0 5 0 0  1000 6 0 0")});
    root->SetAnimation(a, 1, 0.0f, 1.0f);
    // Speed 0 makes the blend time 0.3 / 0 and the length 1 / 0, both infinite in float
    // arithmetic. Local time stays 0 however late the update, so the blend time is not reached.
    root->SetAnimation(b, 1, 0.3f, 0.0f);
    for (float t : {1.0f, 100.0f, 1e6f})
        root->UpdateAnimation(t);
    EXPECT_EQ(root->GetControl()->GetControlType(), ANIMCTRL_BLENDER) << "an infinite blend never ends";
    // A finite elapsed time divided by an infinite length is 0, so the animation reports no
    // progress.
    EXPECT_EQ(root->GetAnimationStatus(), 0.0f) << "an infinite length: never done";
    root->StopAnimation();
    SDELETE(a);
    SDELETE(b);
}

TEST(BoneBoxes, OwnBoxesTotalsAndTheSharedCache)
{
    cClockScope clock;
    cBone* root = NewBone("World");
    tTree tree(root);
    root->SetInitRot(g_quaternionIdentity);
    cBone* hidden = NewBone("hidden", root);
    hidden->SetInitRot(g_quaternionIdentity);
    cBone* below = NewBone("below", hidden);
    below->SetInitRot(g_quaternionIdentity);
    cBone* flat = NewBone("flat", root);
    flat->SetInitRot(g_quaternionIdentity);
    // The hidden box is far larger than the others and the flat one has no width in x (-50 to
    // -50), so wrongly including either would show at once in the total.
    root->SetAABB(tAABB{{-1, -1, -1}, {1, 1, 1}});
    hidden->SetAABB(tAABB{{-10, -10, -10}, {10, 10, 10}});
    below->SetAABB(tAABB{{4, 0, 0}, {5, 1, 1}});
    flat->SetAABB(tAABB{{-50, -50, -50}, {-50, 50, 50}});
    hidden->m_flags = 0;
    // Moves the box of this bone from z 0..1 to 2..3, the source of the 3 expected for the total.
    below->SetPos(cVector3(0, 0, 2));

    tAABB own;
    root->GetAABB(own);
    tAABB total;
    root->GetTotalAABB(total);
    EXPECT_EQ(total.m_max.x, 1.0f) << "GetAABB first at this time: the cache holds the own box";

    // A new time value makes the cache stale. At time 0 the total would still be the root's own
    // box.
    SetGlobalTime(1.0f);
    root->GetTotalAABB(total);
    EXPECT_EQ(total.m_min.x, -1.0f) << "hidden bone and zero-width box left out";
    EXPECT_EQ(total.m_max.x, 5.0f) << "the visible child of a hidden bone counts";
    EXPECT_EQ(total.m_max.z, 3.0f);

    cVector3 corners[8];
    // The corners come out in a fixed order: the first has the largest x and z, and number 6 lies
    // on the low y side.
    below->GetOOBB(corners);
    EXPECT_EQ(corners[0].x, 5.0f);
    EXPECT_EQ(corners[0].z, 3.0f);
    EXPECT_EQ(corners[6].y, 0.0f);
}

TEST(BoneClone, CopiesWhatTheCopyOwns)
{
    cClockScope clock;
    cAnimManagerScope manager;
    cBone* root = NewBone("World");
    tTree tree(root);
    cBone* a = NewBone("Bip01_Spine1", root);
    cBone* b = NewBone("Bip01_Head", a);
    a->SetInitRot(tQuaternion{0, 0, 0.6f, 0.8f});
    a->SetPos(cVector3(1, 2, 3));
    a->m_scale.Set(1, 1.1f, 1.2f);
    // Not the default value, so the copy's flags show whether they were carried over. The speed of
    // 2 given below serves the same purpose.
    b->m_flags = 0;
    b->SetAABB(tAABB{{0, 0, 0}, {1, 2, 3}});
    cAnimSet* set = MakeSet({KeyFrames("Pos Bip01_Head 2  0 0 0 0  1000 1 0 0")});
    root->SetAnimation(set, 1, 0.0f, 2.0f);

    cBone* copy = root->Clone(nullptr);
    // The clone has no parent and belongs to the test, so it needs a guard of its own.
    tTree copyTree(copy);
    cBone* ca = copy->FindBone("Bip01_Spine1");
    cBone* cb = copy->FindBone("Bip01_Head");
    ASSERT_TRUE(ca && cb);
    EXPECT_EQ(cb->m_parent, ca);
    EXPECT_EQ(ca->m_kind, BONE_KIND_SPINE1);
    EXPECT_EQ(ca->m_bodyPart, 4);
    EXPECT_EQ(ca->m_initRot.z, 0.6f);
    EXPECT_EQ(ca->m_scale.z, 1.2f);
    // The copy points at the same controller, owned by the set, so the set has to outlive both
    // trees' use of it.
    EXPECT_EQ(cb->GetControl(), b->GetControl()) << "key frames are shared";
    EXPECT_EQ(cb->m_flags, BONE_VISIBLE) << "flags are not copied";
    EXPECT_EQ(cb->m_speed, 1.0f) << "speed is not copied";
    EXPECT_EQ(cb->m_box[0].z, 3.0f);
    EXPECT_EQ(MaxDiff(ToGlm(*ca->GetTM(0.0f)), ToGlm(*a->GetTM(0.0f))), 0.0f);

    // A bone mid-blend: the copy gets a blender of its own.
    cAnimSet* other = MakeSet({KeyFrames("Pos Bip01_Head 2  0 5 0 0  1000 6 0 0")});
    root->SetAnimation(other, 1, 0.5f, 1.0f);
    ASSERT_EQ(b->GetControl()->GetControlType(), ANIMCTRL_BLENDER);
    // A blender is returned to the pool when its bone is done with it. Two bones sharing one would
    // return it twice, which is why the clone needs its own.
    cBone* copy2 = root->Clone(nullptr);
    tTree copy2Tree(copy2);
    cBone* c2b = copy2->FindBone("Bip01_Head");
    ASSERT_EQ(c2b->GetControl()->GetControlType(), ANIMCTRL_BLENDER);
    EXPECT_NE(c2b->GetControl(), b->GetControl());
    // All three trees must stop before the sets go. The first copy holds a plain key frame
    // controller and returns nothing to the pool; the root and the second copy return one blender
    // each, hence the count of 2.
    cb->StopAnimation();
    root->StopAnimation();
    copy2->StopAnimation();
    ExpectPoolDistinct();
    EXPECT_EQ(manager->GetPoolCount(), 2);
    SDELETE(set);
    SDELETE(other);
}

TEST(BoneTree, DeletionReleasesBlendersAndLeaksNothing)
{
    cClockScope clock;
    // Taken before the manager exists. The manager lives in the inner block and is gone, with its
    // pooled blenders, before the totals are compared.
    const int64_t before = GetMemoryStatistics().m_total;
    {
        cAnimManagerScope manager;
        cAnimSet* a = MakeSet({KeyFrames("Pos World 2  0 0 0 0  1000 1 0 0")});
        cAnimSet* b = MakeSet({KeyFrames("Pos World 2  0 5 0 0  1000 6 0 0")});
        cBone* root = NewBone("World");
        NewBone("child", root);
        root->SetAnimation(a, 1, 0.0f, 1.0f);
        root->SetAnimation(b, 1, 0.5f, 1.0f);
        // Deleted in the middle of a blend, without StopAnimation: the deletion itself has to give
        // the blender back. The tree goes before the sets because its bones still refer to their
        // controllers.
        DeleteTree(root);
        EXPECT_EQ(manager->GetPoolCount(), 1);
        SDELETE(a);
        SDELETE(b);
    }
    {
        // Without a manager a released blender is deleted outright.
        cAnimSet* a = MakeSet({KeyFrames("Pos World 2  0 0 0 0  1000 1 0 0")});
        cAnimSet* b = MakeSet({KeyFrames("Pos World 2  0 5 0 0  1000 6 0 0")});
        cBone* root = NewBone("World");
        root->SetAnimation(a, 1, 0.0f, 1.0f);
        root->SetAnimation(b, 1, 0.5f, 1.0f);
        DeleteTree(root);
        SDELETE(a);
        SDELETE(b);
    }
    EXPECT_EQ(GetMemoryStatistics().m_total, before);
}

namespace
{
// The status rule as a walk: a bone's own value (1e8 without a playing controller), then each
// child's answer that is smaller; the oracle of the list-by-place answer.
float StatusWalk(cBone* bone, float now)
{
    float status = 1e8f;
    // Written as not less than, so a length of exactly 0.0001 counts, and so would a length that
    // is not a number.
    if (bone->GetControl() && bone->GetControl()->GetControlType() != ANIMCTRL_TEXTURE &&
        !(bone->m_animLength < 0.0001f))
        status = (now - bone->m_startTime) / bone->m_animLength;
    for (int i = 0; i < bone->GetChildCount(); ++i)
    {
        const float child = StatusWalk(bone->GetChild(i), now);
        // Strictly smaller, so on a tie between +0 and -0 the earlier value keeps its sign. A
        // child that is not a number is passed over, and a bone whose own value is not a number
        // keeps it, since no comparison with it is true.
        if (child < status)
            status = child;
    }
    return status;
}
} // namespace

// The status of random trees, bit for bit as the walk answers: signed zeros in either order,
// values past 1e8, lengths too short to count, texture controllers, infinities and values that
// are not a number (which hide their subtree); asked of the root and of inner bones, again after
// bones were added and taken out.
TEST(BoneAnimation, StatusOfEveryBoneAsTheWalk)
{
    cClockScope clock;
    std::mt19937 rng(23);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float now = 3.0f;
    SetGlobalTime(now);
    // Values on both sides of the 0.0001 limit and the limit itself, plus an infinite length,
    // which turns finite elapsed times into signed zeros.
    const float lengths[] = {0.0f, 0.00005f, 0.0001f, 0.5f, 2.0f, 1e-30f, inf, 1e-38f};
    // Start times giving +0, -0 (a tiny negative over a long length), values past 1e8, infinite
    // and not-a-number values.
    const float starts[] = {now, now - 1.0f, now + 0.5f, now + 1e-6f, -inf, inf, nan, now - 1e9f};
    // These live on the stack and are shared by many bones, so no bone may own one; the pointers
    // are cleared before a tree is deleted.
    cCountingControl keys("k", 1.0f, ANIMCTRL_KEY_POSROT);
    cCountingControl texture("t", 1.0f, ANIMCTRL_TEXTURE);
    int nans = 0, zeros = 0;
    for (int round = 0; round < 400; ++round)
    {
        std::vector<cBone*> bones{NewBone("World")};
        tTree tree(bones[0]);
        const int size = 1 + int(rng() % 24);
        for (int i = 1; i < size; ++i)
            bones.push_back(NewBone("b", bones[rng() % bones.size()]));
        // Gives a bone a random state: one in six has no controller, one in six a texture
        // controller, the rest a key frame controller. A quarter get a special start time and the
        // others one up to 0.99 s ago.
        auto dress = [&](cBone* b)
        {
            const unsigned pick = rng() % 6;
            b->SetControlPointer(pick == 0 ? nullptr : pick == 1 ? &texture : &keys);
            b->m_animLength = lengths[rng() % std::size(lengths)];
            b->m_startTime = (rng() % 4 == 0) ? starts[rng() % std::size(starts)]
                                              : now - float(rng() % 100) * 0.01f;
        };
        for (cBone* b : bones)
            dress(b);
        for (int change = 0; change < 3; ++change)
        {
            for (cBone* asked : {bones[0], bones[rng() % bones.size()]})
            {
                const float want = StatusWalk(asked, now);
                const float got = asked->GetAnimationStatus();
                // Compared as bytes because == would call +0 and -0 equal and would fail for two
                // values that are not a number.
                EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0)
                    << "round " << round << ": " << want << " vs " << got;
                // Counts how often the rare cases came up; the checks at the end fail if the
                // random trees stopped producing them.
                nans += std::isnan(want);
                zeros += want == 0.0f;
            }
            // The tree changes: a bone added somewhere, or one taken out with its subtree.
            if (change == 0)
            {
                bones.push_back(NewBone("b", bones[rng() % bones.size()]));
                dress(bones.back());
            }
            else if (bones.size() > 2)
            {
                // The index starts at 1, so the root, which the guard deletes, is not taken out.
                cBone* out = bones[1 + rng() % (bones.size() - 1)];
                out->UnlinkFromParent();
                // The whole subtree is collected while it still exists: its bones must lose their
                // controllers and leave the vector, or later rounds of the loop would use deleted
                // bones.
                std::vector<cBone*> gone;
                std::function<void(cBone*)> collect = [&](cBone* b)
                {
                    gone.push_back(b);
                    for (int i = 0; i < b->GetChildCount(); ++i)
                        collect(b->GetChild(i));
                };
                collect(out);
                for (cBone* b : gone)
                    b->SetControlPointer(nullptr);
                std::erase_if(bones, [&](cBone* b)
                              { return std::find(gone.begin(), gone.end(), b) != gone.end(); });
                SDELETE(out);
            }
        }
        for (cBone* b : bones)
            b->SetControlPointer(nullptr);
    }
    EXPECT_GT(nans, 0);
    EXPECT_GT(zeros, 0);
}

namespace
{
// The length rule as a walk: each bone the larger of its own (its controller's length over its
// speed) and its longest child's, children first; the oracle of the pass over the list.
float LengthWalk(cBone* bone, std::map<cBone*, float>& out)
{
    // Starting at 0 means that negative lengths and values that are not a number lose the
    // comparison, so neither can come out as a child's longest.
    float longest = 0.0f;
    for (int i = 0; i < bone->GetChildCount(); ++i)
    {
        const float child = LengthWalk(bone->GetChild(i), out);
        if (child > longest)
            longest = child;
    }
    const float own = bone->GetControl() ? bone->GetControl()->GetLength() / bone->m_speed : 0.0f;
    // When own is not a number the comparison is false and the children's longest wins. For
    // example, length 0 at speed 0 gives the longest child, length 1 at speed 0 gives infinity,
    // and length -1 at speed 1 without children gives 0.
    return out[bone] = own > longest ? own : longest;
}
} // namespace

// Every bone's length after the pass, bit for bit as the walk gives it, over random trees with
// lengths and speeds that make NaN, infinities, signed zeros and negative values; again after
// bones were added, taken out and moved (the parents' places follow the tree).
TEST(BoneAnimation, LengthOfEveryBoneAsTheWalk)
{
    std::mt19937 rng(29);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float lengths[] = {0.0f, -0.0f, 1.0f, 2.5f, -1.0f, inf, nan, 1e-30f};
    const float speeds[] = {1.0f, 0.5f, 0.0f, -0.0f, -2.0f, inf, nan, 3.0f};
    // One controller for each length, owned here and outliving the trees of all rounds.
    std::vector<std::unique_ptr<cCountingControl>> controls;
    for (float length : lengths)
        controls.push_back(std::make_unique<cCountingControl>("c", length));
    for (int round = 0; round < 300; ++round)
    {
        std::vector<cBone*> bones{NewBone("World")};
        tTree tree(bones[0]);
        const int size = 1 + int(rng() % 24);
        auto dress = [&](cBone* b)
        {
            b->SetControlPointer(rng() % 4 == 0 ? nullptr
                                                : controls[rng() % controls.size()].get());
            b->m_speed = speeds[rng() % std::size(speeds)];
        };
        for (int i = 1; i < size; ++i)
            bones.push_back(NewBone("b", bones[rng() % bones.size()]));
        for (cBone* b : bones)
            dress(b);
        for (int change = 0; change < 4; ++change)
        {
            // The third pass asks a random bone, often an inner one, to show that a pass started
            // there covers just its own subtree.
            cBone* asked = change == 2 ? bones[rng() % bones.size()] : bones[0];
            for (cBone* b : bones)
                b->m_animLength = -7.0f;
            asked->CalcAnimationLength();
            std::map<cBone*, float> want;
            LengthWalk(asked, want);
            for (cBone* b : bones)
            {
                const auto it = want.find(b);
                // A bone the walk did not visit is expected to keep the marker.
                const float expected = it == want.end() ? -7.0f : it->second;
                EXPECT_EQ(std::memcmp(&expected, &b->m_animLength, sizeof expected), 0)
                    << "round " << round << " change " << change << ": " << expected << " vs "
                    << b->m_animLength;
            }
            if (change == 0)
            {
                // A bone added under a random one.
                bones.push_back(NewBone("b", bones[rng() % bones.size()]));
                dress(bones.back());
            }
            else if (bones.size() > 2)
            {
                // A bone (with its subtree) moved under the root or another bone outside it.
                cBone* moved = bones[1 + rng() % (bones.size() - 1)];
                // The moved bone and everything below it are ruled out as targets; hanging it
                // there would cut the subtree off from the root in a ring.
                std::vector<cBone*> under;
                std::function<void(cBone*)> collect = [&](cBone* b)
                {
                    under.push_back(b);
                    for (int i = 0; i < b->GetChildCount(); ++i)
                        collect(b->GetChild(i));
                };
                collect(moved);
                // The root is the fallback and can never lie in the moved subtree. Each outside
                // bone then replaces the choice with a chance of one in three, so the last one
                // drawn wins.
                cBone* target = bones[0];
                for (cBone* b : bones)
                    if (std::find(under.begin(), under.end(), b) == under.end() && rng() % 3 == 0)
                        target = b;
                // AddChild takes the bone out of its old parent's list itself, so no unlink comes
                // first. The next pass then checks the lengths against the changed tree.
                target->AddChild(moved);
            }
        }
        for (cBone* b : bones)
            b->SetControlPointer(nullptr);
    }
}
