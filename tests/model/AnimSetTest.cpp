// Animation sets and the animation manager: the cache, the pool, the file container and bad
// files.
#include "ModelTestSupport.h"

#include "foundation/debug/Memory.h"
#include "model/AnimKeyFrame.h"
#include "model/AnimManager.h"
#include "model/Bone.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <vector>

using namespace modeltest;

namespace
{
// Checks how animation sets are loaded, cached, counted and applied to bone trees, using small
// files built in memory or in a scratch file scope. Sets reached through the manager are shared
// and reference counted, while those from cAnimSet::Load belong to the test, which deletes them
// itself. The later tests apply a set to many trees and compare each bone with a plain FindBone
// look-up, so the remembered name resolutions can't drift from the simple rule. Trees are deleted
// before the sets or the manager, since their bones still point at controllers held there.
const char* const kTwoControllers =
    "2\n"
    "AnimCtrl_KeyFrame Pos Bip01 2  0 0 0 0  2000 1 0 0\n"
    "AnimCtrl_KeyFrame Rot Bip01_Head 3  0 0 0 0 1  1750 0 1 0 0  3500 0 0 0 1\n";

// Builds one binary controller record: three names, a 16-bit key count, then for each key a 32-bit
// time and seven floats, three of position and four of rotation. Both keys hold the same pose, so
// lastMs changes nothing but the length. The keys alone take 2 * (4 + 28) = 64 bytes.
std::string KeyFrameRecord(const std::string& bone, uint32_t lastMs)
{
    cBytes b;
    b.Name("AnimCtrl_KeyFrame").Name("PosRot").Name(bone).U16(2);
    for (uint32_t t : {0u, lastMs})
    {
        b.U32(t);
        for (float f : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f})
            b.F32(f);
    }
    return b.Str();
}
} // namespace

// Follows the count through a whole life: the first GetAnimation leaves 2, one hold for the cache
// and one for the caller, and the second makes it 3. Giving back by pointer and by name brings it
// to 1, which is the cache's own hold. One release more takes that too and drops the entry, after
// which the pointer must not be read.
TEST(AnimManagerCache, ReferenceCountsOneThreeOneGone)
{
    cFileScope files;
    files.Write("anims/walk.anm", kTwoControllers);
    files.Rescan();
    cAnimManagerScope manager;
    cAnimSet* a = manager->GetAnimation("anims/walk.anm");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_refCount, 2);
    cAnimSet* b = manager->GetAnimation("anims/walk.anm");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->m_refCount, 3);
    EXPECT_EQ(a->Count(), 2);
    // The set is as long as its longest controller: 3500 ms in the second against 2000 ms in the
    // first.
    EXPECT_FLOAT_EQ(a->GetLength(), 3.5f);
    // Get answers the address of the slot and not the controller itself, hence the extra
    // dereference here and below.
    EXPECT_EQ((*a->Get(0))->GetOwner(), a);
    manager->RemoveAnimation(a);
    manager->Remove("anims/walk.anm");
    EXPECT_EQ(a->m_refCount, 1);
    EXPECT_EQ(manager->FindAnimation("anims/walk.anm"), a) << "balanced holds keep it cached";
    manager->RemoveAnimation(a);
    EXPECT_EQ(manager->FindAnimation("anims/walk.anm"), nullptr);
    EXPECT_EQ(manager->GetSetCount(), 0);
    EXPECT_EQ(manager->GetAnimation("anims/missing.anm"), nullptr);
    manager->Remove("anims/never.anm"); // nothing cached: nothing happens
}

TEST(AnimManagerCache, NamesAreExactAndLongNamesKeepWhole)
{
    cFileScope files;
    // The path is 6 + 90 + 9 = 105 characters long, which a short fixed name buffer would cut.
    const std::string deep = "anims/" + std::string(90, 'd') + "/walk.anm";
    files.Write(deep, kTwoControllers);
    files.Write("anims/walk.anm", kTwoControllers);
    files.Rescan();
    cAnimManagerScope manager;
    cAnimSet* lower = manager->GetAnimation("anims/walk.anm");
    // No file was written in capitals, so this load works only because the file look-up ignores
    // case while the cache compares names exactly.
    cAnimSet* upper = manager->GetAnimation("ANIMS/WALK.ANM");
    ASSERT_TRUE(lower && upper);
    EXPECT_NE(lower, upper) << "names that differ in case are two entries";
    cAnimSet* longSet = manager->GetAnimation(deep.c_str());
    ASSERT_NE(longSet, nullptr);
    EXPECT_EQ(std::string(longSet->GetFileName().GetText()), deep);
    // The first call gives back the caller's hold and the second the cache's, which evicts the
    // set.
    manager->RemoveAnimation(longSet);
    manager->RemoveAnimation(longSet);
    EXPECT_EQ(manager->FindAnimation(deep.c_str()), nullptr) << "found again by its whole name";
    // The two shorter names still have callers' holds outstanding, and RemoveAll empties the cache
    // regardless of them.
    manager->RemoveAll();
    EXPECT_EQ(manager->GetSetCount(), 0);
}

// Writes the same two controllers once as binary and once as text and compares the loaded arrays
// byte for byte, so a rounding difference or a lost sign of zero in the text reader would show.
TEST(AnimManagerCache, BothFormsLoadTheSameControllers)
{
    cBytes bin;
    bin.Tag().U16(2).Raw(KeyFrameRecord("Bip01", 2000)).Raw(KeyFrameRecord("Bip01_Head", 3500));
    std::string text = "2\n";
    for (const char* bone : {"Bip01", "Bip01_Head"})
        text += std::string("AnimCtrl_KeyFrame PosRot ") + bone + " 2 0 1 2 3 0 0 0 1 " +
                (std::string(bone) == "Bip01" ? "2000" : "3500") + " 1 2 3 0 0 0 1\n";
    auto binFile = MemFile(bin.Str());
    auto textFile = MemFile(text);
    // Loaded past the manager, so neither set is cached and both must be deleted here.
    cAnimSet* a = cAnimSet::Load(binFile.get(), "bin");
    cAnimSet* b = cAnimSet::Load(textFile.get(), "text");
    ASSERT_EQ(a->Count(), b->Count());
    for (int i = 0; i < a->Count(); ++i)
    {
        auto* ka = static_cast<cAnimControlKeyFrame*>(*a->Get(i));
        auto* kb = static_cast<cAnimControlKeyFrame*>(*b->Get(i));
        EXPECT_STREQ(ka->GetName(), kb->GetName());
        ASSERT_EQ(ka->GetKeyCount(), kb->GetKeyCount());
        // The sizes are per key: 4 bytes for a 32-bit time, 12 for three position floats and 16
        // for four rotation floats.
        EXPECT_EQ(std::memcmp(ka->GetTimes(), kb->GetTimes(), 4 * ka->GetKeyCount()), 0);
        EXPECT_EQ(std::memcmp(ka->GetPositions(), kb->GetPositions(), 12 * ka->GetKeyCount()), 0);
        EXPECT_EQ(std::memcmp(ka->GetRotations(), kb->GetRotations(), 16 * ka->GetKeyCount()), 0);
    }
    EXPECT_EQ(a->GetLength(), b->GetLength());
    SDELETE(a);
    SDELETE(b);
}

// The header promises five controllers and three follow. An end exactly on a record boundary is
// accepted as a shorter set, unlike a cut inside a record, which the next test expects to fail.
TEST(AnimManagerCache, FileEndingBetweenControllersGivesAShorterSet)
{
    cBytes bin;
    bin.Tag().U16(5);
    for (int i = 0; i < 3; ++i)
        bin.Raw(KeyFrameRecord("b" + std::to_string(i), 1000));
    auto file = MemFile(bin.Str());
    cAnimSet* set = cAnimSet::Load(file.get(), "short");
    EXPECT_EQ(set->Count(), 3);
    SDELETE(set);
    std::string text = "5\n";
    for (int i = 0; i < 3; ++i)
        text += "AnimCtrl_KeyFrame Pos b" + std::to_string(i) + " 1 0 0 0 0\n";
    // Blank lines after the last controller must count as the end of the file and not as the start
    // of a broken fourth record.
    auto textFile = MemFile(text + "\n\n");
    set = cAnimSet::Load(textFile.get(), "short");
    EXPECT_EQ(set->Count(), 3);
    SDELETE(set);
}

// Runs each broken file through the manager and asks for three things: an error that names the
// problem, no entry left in the cache, and the same memory total as before. A failed load
// therefore has to free the controllers it had already read.
TEST(AnimManagerCache, BadFilesRaiseCacheNothingLeakNothing)
{
    cBytes good;
    good.Tag().U16(2).Raw(KeyFrameRecord("Bip01", 1000)).Raw(KeyFrameRecord("Bip01_Head", 1000));
    const std::string goodText = kTwoControllers;
    struct tCase
    {
        std::string m_bytes;
        std::string m_expect;
    };
    // Type names are matched with their case, so a lower-case "f" or an all lower-case name is
    // unknown. The byte strings are given explicit lengths because they contain zeros, at which a
    // plain literal would end.
    std::vector<tCase> cases = {
        {"1\nAnimCtrl_Keyframe Pos B 1 0 0 0 0\n", "Unknown controller type: AnimCtrl_Keyframe!"},
        {"1\nanimctrl_keyframe Pos B 1 0 0 0 0\n", "Unknown controller type"},
        {"-1\n", "outside"},
        {"70000\n", "outside"},
        {"two\n", "not an integer"},
        {"", "truncated"},
        {std::string("BiN\0", 4), "truncated"},
        {std::string("BiN\0\x01\x00\xC8", 7), "not below 128"},
    };
    // Cut inside the second controller (not at its start): truncated.
    const size_t secondStart = 4 + 2 + KeyFrameRecord("Bip01", 1000).size();
    // Starts one byte into the second record, because a cut exactly at its start would be an end
    // between controllers and load as a set of one.
    for (size_t cut = secondStart + 1; cut < good.Str().size(); cut += 7)
        cases.push_back({good.Str().substr(0, cut), "truncated"});
    // The tag and the count fill 6 bytes, so a cut at 7 leaves the first byte of the first record.
    for (size_t cut = 7; cut < secondStart; cut += 5)
        cases.push_back({good.Str().substr(0, cut), "truncated"});
    const size_t secondText = goodText.find("AnimCtrl_KeyFrame Rot");
    // Cuts of the text are taken only inside a token, never beside a space. The first one leaves
    // the second controller's line as "AnimCtrl_KeyFrame Ro".
    for (size_t cut = secondText + 20; cut < goodText.size() - 2; cut += 6)
        if (goodText[cut - 1] != ' ' && goodText[cut] != ' ')
            cases.push_back({goodText.substr(0, cut), ""});

    cFileScope files;
    for (size_t i = 0; i < cases.size(); ++i)
        files.Write("bad/" + std::to_string(i) + ".anm", cases[i].m_bytes);
    files.Rescan();
    cAnimManagerScope manager;
    // Measured after the files are written and the manager exists, so that their own memory
    // doesn't count and only what the failed loads leave behind can change the total.
    const int64_t before = GetMemoryStatistics().m_total;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const std::string name = "bad/" + std::to_string(i) + ".anm";
        const std::string log = ErrorOf([&] { manager->GetAnimation(name.c_str()); });
        EXPECT_FALSE(log.empty()) << i;
        EXPECT_NE(log.find(cases[i].m_expect), std::string::npos) << i << "\n" << log;
        EXPECT_EQ(manager->FindAnimation(name.c_str()), nullptr) << i;
    }
    EXPECT_EQ(manager->GetSetCount(), 0);
    EXPECT_EQ(GetMemoryStatistics().m_total, before);
    EXPECT_NE(ErrorOf([&] { manager->PrecacheAnimation("bad/nothere.anm"); })
                  .find("Could not precache animation: bad/nothere.anm"),
              std::string::npos);
}

// Shows that ReleaseControl depends on the kind of controller. It clears the caller's pointer in
// either case, but a blender goes into the pool for reuse, while a key-frame controller is left
// alone because somebody else owns it; here that is the unique_ptr, which hands it out again
// further down.
TEST(AnimManagerPool, ReleaseRules)
{
    cAnimManagerScope manager;
    auto keys = std::make_unique<cAnimControlKeyFrame>(nullptr);
    cAnimControl* pointer = keys.get();
    manager->ReleaseControl(pointer);
    EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(manager->GetPoolCount(), 0) << "key frames are neither pooled nor deleted";
    pointer = nullptr;
    manager->ReleaseControl(pointer);

    cAnimBlender* b[3];
    for (auto& blender : b)
        blender = manager->CreateBlender(1.0f, 0.0f, nullptr, 0.0f, nullptr);
    EXPECT_NE(b[0], b[1]);
    for (auto blender : b)
    {
        // ReleaseControl takes a base pointer by reference and clears it, so a copy is passed and
        // the array keeps the addresses for the comparisons that follow.
        cAnimControl* c = blender;
        manager->ReleaseControl(c);
        EXPECT_EQ(c, nullptr);
    }
    EXPECT_EQ(manager->GetPoolCount(), 3);
    // The pool hands out the blender returned last: after b[0], b[1], b[2] go in, b[2] and then
    // b[1] come out, and b[0] is the one left.
    EXPECT_EQ(manager->CreateBlender(0.5f, 1.0f, keys.get(), 2.0f, nullptr), b[2]);
    cAnimBlender* second = manager->CreateBlender(0.5f, 1.0f, keys.get(), 2.0f, nullptr);
    EXPECT_EQ(second, b[1]);
    // A reused blender must carry the new arguments and not the values from its earlier use.
    EXPECT_EQ(second->m_old, keys.get());
    EXPECT_EQ(second->m_blendTime, 0.5f);
    EXPECT_EQ(manager->GetPoolCount(), 1);
    // Both blenders taken out go back before the manager ends, since the test has no other owner
    // for them.
    manager->ReleaseControl(second);
    cAnimBlender* third = b[2];
    manager->ReleaseControl(third);
}

// Controllers are matched to bones by name, and one without a bone is passed over without an
// error.
TEST(AnimSetApply, DrivesTheBonesItFinds)
{
    cClockScope clock;
    cAnimManagerScope manager;
    auto file = MemFile(kTwoControllers);
    cAnimSet* set = cAnimSet::Load(file.get(), "walk");
    cBone* root = SNEW cBone();
    root->SetName("World");
    cBone* head = SNEW cBone();
    head->SetName("Bip01_Head");
    root->AddChild(head);
    set->ApplyTo(1.0f, 0.0f, root, 1, 0.0f);
    EXPECT_EQ(head->GetControl(), *set->Get(1));
    EXPECT_EQ(root->GetControl(), nullptr) << "no bone named Bip01";
    // The length written to the root is that of the whole set, although the root itself is driven
    // by none of its controllers.
    EXPECT_FLOAT_EQ(root->m_animLength, 3.5f);
    // The tree goes before the set, because the head still points at a controller of the set.
    // Deleting the root deletes its children as well.
    SDELETE(root);
    SDELETE(set);
}

// Leaves a bone in the middle of a blend and then tears everything down. The total is taken before
// the manager is made and compared after it is gone, so the sets, the pooled blenders and the tree
// must all have been freed, though the test never calls RemoveAnimation.
TEST(AnimManagerShutdown, ClonesMidBlendWithManagersInOrder)
{
    cClockScope clock;
    cFileScope files;
    files.Write("a.anm", kTwoControllers);
    files.Write("b.anm", "1\nAnimCtrl_KeyFrame Pos Bip01 2  0 5 5 5  1000 6 6 6\n");
    files.Rescan();
    const int64_t before = GetMemoryStatistics().m_total;
    {
        cAnimManagerScope manager;
        cBone* root = SNEW cBone();
        root->SetName("World");
        cBone* bip = SNEW cBone();
        bip->SetName("Bip01");
        root->AddChild(bip);
        root->SetAnimation(manager->GetAnimation("a.anm"), 1, 0.0f, 1.0f);
        root->SetAnimation(manager->GetAnimation("b.anm"), 1, 0.3f, 1.0f);
        // Without a live blender here the memory check at the end would say nothing about the
        // pool.
        ASSERT_EQ(bip->GetControl()->GetControlType(), ANIMCTRL_BLENDER);
        // The trees go first (their blenders back to the pool), then the manager.
        SDELETE(root);
    }
    EXPECT_EQ(GetMemoryStatistics().m_total, before);
}

TEST(AnimFixtures, EdgeCaseSetsFromTheDataFolder)
{
    // The file object ends when the lambda returns, so a loaded set has to hold its own copy of
    // the data it keeps.
    auto load = [](const char* name)
    {
        const std::string bytes = zrtest::ReadFileText(std::string(ZR_TEST_DATA_DIR) + "/model/data/" + name);
        EXPECT_FALSE(bytes.empty()) << name;
        auto file = MemFile(bytes);
        return cAnimSet::Load(file.get(), name);
    };
    cAnimSet* lengths = load("lengths.anm");
    EXPECT_EQ(lengths->Count(), 3);
    EXPECT_FLOAT_EQ(lengths->GetLength(), 3.5f) << "the light's length is 0";
    cAnimSet* shortSet = load("short_count.anm");
    EXPECT_EQ(shortSet->Count(), 3) << "count 5, three controllers";
    cAnimSet* even = load("keyframe_even.anm");
    cVector3 p{0, 0, 0};
    tQuaternion q{0, 0, 0, 1};
    (*even->Get(0))->Transform(2.5f, p, q, nullptr);
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    cAnimSet* uneven = load("keyframe_uneven.anm");
    (*uneven->Get(0))->Transform(0.3f, p, q, nullptr);
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    for (const char* name : {"keyframe_vis.anm", "light_intens.anm", "lipsync_jaw.anm"})
    {
        cAnimSet* set = load(name);
        EXPECT_EQ(set->Count(), 1) << name;
        SDELETE(set);
    }
    for (cAnimSet* set : {lengths, shortSet, even, uneven})
        SDELETE(set);
}

#include "ModelBuilder.h"
#include "model/AnimLight.h"
#include "model/TextureAnim.h"

// Compares the two forms of each demo set controller by controller. The kind is checked first,
// then a chain of casts on the binary side picks the arrays to compare, each with its own element
// size.
TEST(AnimDemoSets, BothFormsOfEverySetLoadBitIdentical)
{
    for (const modelbuild::tAnimForms& forms : modelbuild::DemoAnimations())
    {
        auto binFile = MemFile(forms.m_binary);
        auto textFile = MemFile(forms.m_text);
        cAnimSet* a = cAnimSet::Load(binFile.get(), forms.m_path.c_str());
        cAnimSet* b = cAnimSet::Load(textFile.get(), forms.m_path.c_str());
        ASSERT_EQ(a->Count(), b->Count()) << forms.m_path;
        EXPECT_GT(a->Count(), 0);
        EXPECT_EQ(a->GetLength(), b->GetLength()) << forms.m_path;
        for (int i = 0; i < a->Count(); ++i)
        {
            cAnimControl* ca = *a->Get(i);
            cAnimControl* cb = *b->Get(i);
            EXPECT_STREQ(ca->GetName(), cb->GetName());
            ASSERT_EQ(ca->GetControlType(), cb->GetControlType()) << forms.m_path;
            if (auto* ka = dynamic_cast<cAnimControlKeyFrame*>(ca))
            {
                auto* kb = dynamic_cast<cAnimControlKeyFrame*>(cb);
                const size_t n = size_t(ka->GetKeyCount());
                ASSERT_EQ(n, size_t(kb->GetKeyCount()));
                EXPECT_EQ(std::memcmp(ka->GetTimes(), kb->GetTimes(), 4 * n), 0);
                if (ka->GetPositions())
                {
                    EXPECT_EQ(std::memcmp(ka->GetPositions(), kb->GetPositions(), 12 * n), 0);
                }
                if (ka->GetRotations())
                {
                    EXPECT_EQ(std::memcmp(ka->GetRotations(), kb->GetRotations(), 16 * n), 0);
                }
                if (ka->GetVisibilities())
                {
                    // Visibilities take two bytes a key.
                    EXPECT_EQ(std::memcmp(ka->GetVisibilities(), kb->GetVisibilities(), 2 * n), 0);
                }
            }
            else if (auto* la = dynamic_cast<cAnimLight*>(ca))
            {
                auto* lb = dynamic_cast<cAnimLight*>(cb);
                EXPECT_EQ(la->GetDuration(), lb->GetDuration());
                for (int c = 0; c < cAnimLight::CHANNEL_COUNT; ++c)
                {
                    ASSERT_EQ(la->GetKeyCount(c), lb->GetKeyCount(c));
                    // A channel without keys has nothing to compare, and skipping it keeps a
                    // possibly null array away from memcmp.
                    if (la->GetKeyCount(c) == 0)
                        continue;
                    // A key's size is counted in floats and differs by channel: 5 keys of 3 floats
                    // would be 5 * 3 * 4 = 60 bytes.
                    EXPECT_EQ(std::memcmp(la->GetKeys(c), lb->GetKeys(c),
                                          sizeof(float) * size_t(la->GetKeyCount(c) * cAnimLight::GetKeySize(c))),
                              0);
                }
            }
            else if (auto* sa = dynamic_cast<cAnimLipSync*>(ca))
            {
                auto* sb = dynamic_cast<cAnimLipSync*>(cb);
                const size_t n = size_t(sa->GetEntryCount());
                ASSERT_EQ(n, size_t(sb->GetEntryCount()));
                EXPECT_EQ(std::memcmp(sa->GetTimes(), sb->GetTimes(), 4 * n), 0);
                EXPECT_EQ(std::memcmp(sa->GetValues(), sb->GetValues(), n), 0);
            }
            else if (auto* ta = dynamic_cast<cTextureAnim*>(ca))
            {
                auto* tb = dynamic_cast<cTextureAnim*>(cb);
                ASSERT_EQ(ta->GetKeyCount(), tb->GetKeyCount());
                ASSERT_EQ(ta->GetVertexCount(), tb->GetVertexCount());
                EXPECT_EQ(std::memcmp(ta->GetIndices(), tb->GetIndices(), 2 * size_t(ta->GetVertexCount())), 0);
                // Starting at key 0, one comparison spans all keys, which relies on their
                // coordinates lying end to end: 4 vertices and 3 keys would be 8 * 4 * 3 = 96
                // bytes.
                EXPECT_EQ(std::memcmp(ta->GetKeyCoords(0), tb->GetKeyCoords(0),
                                      8 * size_t(ta->GetVertexCount()) * size_t(ta->GetKeyCount())),
                          0);
            }
            else
            {
                // A controller kind new to the demo sets fails here until a branch comparing its
                // data is added.
                ADD_FAILURE() << "unexpected controller kind " << ca->GetControlType();
            }
        }
        SDELETE(a);
        SDELETE(b);
    }
}

namespace
{
// A tree from (name, parent index) rows, the first row the root.
cBone* BuildTree(std::initializer_list<std::pair<const char*, int>> rows)
{
    // Holds the bones by row so that a later row can name its parent by index. A parent must
    // therefore come before its children, and only the first row may carry -1, since just that
    // bone is returned to the caller.
    std::vector<cBone*> bones;
    for (const auto& [name, parent] : rows)
    {
        cBone* bone = SNEW cBone();
        bone->SetName(name);
        if (parent >= 0)
            bones[size_t(parent)]->AddChild(bone);
        bones.push_back(bone);
    }
    return bones.front();
}

// Visits a bone before its children and the children in order. The tests take this as the order in
// which FindBone searches, so the first of two equal names here is the one it finds.
void Collect(cBone* bone, std::vector<cBone*>& out)
{
    out.push_back(bone);
    for (int i = 0; i < bone->GetChildCount(); ++i)
        Collect(bone->GetChild(i), out);
}

// A missing name is reported but doesn't stop the test, and callers use the result at once, so the
// name has to exist in the tree.
cBone* Named(cBone* root, const char* name)
{
    cBone* bone = root->FindBone(name);
    EXPECT_NE(bone, nullptr) << name;
    return bone;
}

// Applies the set under `root` of a cleared tree and checks every bone of the whole tree against
// the plain rule: each controller in order to root->FindBone(its name), the later one staying
// where two name one bone. Answers how many bones got a controller.
int ExpectAppliedAsFindBone(cAnimSet* set, cBone* root)
{
    // Collected from the top of the tree even when root is a subtree, so that a controller wrongly
    // set outside it is noticed.
    std::vector<cBone*> all;
    Collect(root->GetRoot(), all);
    // Controllers left by an earlier apply would otherwise pass for results of this one.
    for (cBone* bone : all)
        bone->SetControlPointer(nullptr);
    set->ApplyTo(1.0f, 0.0f, root, 1, 0.0f);
    // Assigning again for the same bone overwrites the earlier entry, which is the rule that the
    // later controller stays. The size then counts distinct bones: two controllers on one head
    // count once.
    std::map<cBone*, cAnimControl*> expected;
    for (int i = 0; i < set->Count(); ++i)
        if (cBone* bone = root->FindBone((*set->Get(i))->GetName()))
            expected[bone] = *set->Get(i);
    for (cBone* bone : all)
    {
        const auto it = expected.find(bone);
        EXPECT_EQ(bone->GetControl(), it == expected.end() ? nullptr : it->second)
            << bone->GetName();
    }
    return int(expected.size());
}
} // namespace

// Keeps one set and changes the trees and then the set around it. After each change the apply must
// still agree with FindBone, while GetBoneMapCount shows whether a resolution was added, reused or
// thrown away.
TEST(AnimSetApply, ResolvedBonesFollowEveryTreeAndSetChange)
{
    cClockScope clock;
    cAnimManagerScope manager;
    // Exact names, case included; "Bip01_Head" twice (the second stays), one name no tree has.
    std::string text = "8\n";
    for (const char* bone : {"Bip01", "Bip01_Head", "bip01_head", "Bip01_L_Hand", "Gun",
                             "Bip01_Head", "Nowhere", "Gun2"})
        text += std::string("AnimCtrl_KeyFrame Pos ") + bone + " 2  0 0 0 0  1000 1 0 0\n";
    auto file = MemFile(text);
    cAnimSet* set = cAnimSet::Load(file.get(), "mixed");
    ASSERT_EQ(set->Count(), 8);

    cBone* a = BuildTree(
        {{"World", -1}, {"Bip01", 0}, {"Bip01_Head", 1}, {"Bip01_L_Hand", 1}, {"Gun", 0}});
    // Another layout: the lower-case head, the hand elsewhere, two bones named "Gun" (the deeper
    // one comes first in the walk) and no "Bip01_Head".
    cBone* b = BuildTree({{"World", -1},
                          {"Bip01", 0},
                          {"bip01_head", 1},
                          {"Gun", 1},
                          {"Bip01_Spine", 1},
                          {"Gun", 0},
                          {"Bip01_L_Hand", 0}});
    cBone* missing = BuildTree({{"World", -1}, {"Bip01_L_Hand", 0}});

    // Of the eight controllers the two for "Bip01_Head" share a bone, and "bip01_head", "Nowhere"
    // and "Gun2" find none, which leaves four bones.
    EXPECT_EQ(ExpectAppliedAsFindBone(set, a), 4);
    EXPECT_EQ(Named(a, "Bip01_Head")->GetControl(), *set->Get(5)) << "the later controller stays";
    EXPECT_EQ(ExpectAppliedAsFindBone(set, b), 4);
    EXPECT_EQ(Named(b, "bip01_head")->GetControl(), *set->Get(2));
    EXPECT_EQ(Named(b, "Bip01")->GetChild(1)->GetControl(), *set->Get(4))
        << "the first Gun in the walk";
    // This is the Gun directly under the root, which the walk reaches only after the one under
    // Bip01.
    EXPECT_EQ(b->GetChild(1)->GetControl(), nullptr);
    EXPECT_EQ(ExpectAppliedAsFindBone(set, missing), 1);
    EXPECT_EQ(set->GetBoneMapCount(), 3);

    // A clone shares its source's layout and what the set resolved for it.
    cBone* copy = a->Clone(nullptr);
    EXPECT_EQ(copy->GetLayout(), a->GetLayout());
    EXPECT_EQ(ExpectAppliedAsFindBone(set, copy), 4);
    EXPECT_EQ(set->GetBoneMapCount(), 3);
    // A subtree is a layout of its own.
    EXPECT_EQ(ExpectAppliedAsFindBone(set, Named(a, "Bip01")), 3);
    EXPECT_EQ(Named(a, "Gun")->GetControl(), nullptr) << "outside the subtree";
    EXPECT_EQ(set->GetBoneMapCount(), 4);

    // Tree changes: a renamed bone (case alone), a new bone, a bone taken out.
    const uint64_t before = a->GetLayout();
    Named(a, "Bip01_Head")->SetName("bip01_head");
    EXPECT_NE(a->GetLayout(), before);
    // The clone shared the layout until now; renaming a bone of the source must not touch what the
    // clone refers to.
    EXPECT_NE(copy->GetLayout(), a->GetLayout());
    EXPECT_EQ(ExpectAppliedAsFindBone(set, a), 4);
    EXPECT_EQ(Named(a, "bip01_head")->GetControl(), *set->Get(2));
    EXPECT_EQ(ExpectAppliedAsFindBone(set, copy), 4) << "the clone keeps its own names";
    EXPECT_EQ(Named(copy, "Bip01_Head")->GetControl(), *set->Get(5));
    cBone* added = SNEW cBone();
    added->SetName("Nowhere");
    Named(a, "Bip01_L_Hand")->AddChild(added);
    // The new bone gives the controller for "Nowhere" a target for the first time: 4 + 1 = 5.
    EXPECT_EQ(ExpectAppliedAsFindBone(set, a), 5);
    cBone* hand = Named(a, "Bip01_L_Hand");
    // The hand takes "Nowhere" with it, so the tree drops from five driven bones to three and the
    // hand's own tree has two.
    hand->UnlinkFromParent();
    EXPECT_EQ(ExpectAppliedAsFindBone(set, a), 3);
    EXPECT_EQ(ExpectAppliedAsFindBone(set, hand), 2) << "the bone taken out is a tree of its own";
    // Moved into another tree: both change.
    b->AddChild(hand);
    // The moved hand is a second "Bip01_L_Hand" and adds nothing, but the "Nowhere" below it does:
    // 4 + 1 = 5.
    EXPECT_EQ(ExpectAppliedAsFindBone(set, b), 5);
    EXPECT_EQ(hand->GetControl(), nullptr) << "b's own hand comes first";
    EXPECT_EQ(added->GetControl(), *set->Get(6));

    // Set changes: a controller renamed, one taken out.
    (*set->Get(7))->SetName("Bip01_Spine");
    // A controller's new name makes every remembered resolution stale, so the set drops them all.
    EXPECT_EQ(set->GetBoneMapCount(), 0);
    EXPECT_EQ(ExpectAppliedAsFindBone(set, b), 6);
    EXPECT_EQ(Named(b, "Bip01_Spine")->GetControl(), *set->Get(7));
    cAnimControl* removed = *set->Get(0);
    // Remove takes the controller out without deleting it, so the test keeps the pointer and frees
    // it at the end.
    set->Remove(0);
    // The last controller fills the hole.
    EXPECT_EQ(ExpectAppliedAsFindBone(set, b), 5);
    EXPECT_EQ(Named(b, "Bip01")->GetControl(), nullptr);
    // The renamed controller was the last, at index 7, and now sits at index 0; a resolution kept
    // by index from before would drive the wrong bone.
    EXPECT_EQ(Named(b, "Bip01_Spine")->GetControl(), *set->Get(0));

    // More layouts than the set remembers: each still answers as FindBone.
    for (int round = 0; round < 2; ++round)
        for (cBone* root : {a, b, missing, copy, hand, Named(copy, "Bip01")})
            ExpectAppliedAsFindBone(set, root);
    // Six roots are used in two rounds, so the second round comes back to layouts that may have
    // been pushed out. The number kept stops at the limit instead of growing with each tree.
    EXPECT_EQ(set->GetBoneMapCount(), cAnimSet::kBoneMaps);

    // The hand isn't in this list because it hangs under b and goes with it.
    for (cBone* root : {a, b, missing, copy})
        SDELETE(root);
    SDELETE(removed);
    SDELETE(set);
}

// Trees built apart with the same names in the same order (every character that took a weapon
// into its hand) share what a set resolved; any change of a name, a bone added or taken out, or a
// tree freed and another made in its memory, gives other names and another look-up.
TEST(AnimSetApply, TreesWithTheSameNamesShareOneResolution)
{
    // Two identities are at work: GetLayout differs between trees changed separately, while
    // GetNameLayout is equal when the walk meets the same names in the same order. Resolutions are
    // shared by the second.
    cClockScope clock;
    cAnimManagerScope manager;
    std::string text = "4\n";
    for (const char* bone : {"Bip01", "Bip01_Head", "Gun", "Bip01_L_Hand"})
        text += std::string("AnimCtrl_KeyFrame Pos ") + bone + " 2  0 0 0 0  1000 1 0 0\n";
    auto file = MemFile(text);
    cAnimSet* set = cAnimSet::Load(file.get(), "shared");
    ASSERT_EQ(set->Count(), 4);

    // Only the first row has to spell out the pair type; the rest follow it. The list stays alive
    // for all three trees built from it.
    const auto rows = {std::pair<const char*, int>{"World", -1},
                       {"Bip01", 0},
                       {"Bip01_Head", 1},
                       {"Bip01_L_Hand", 1}};
    std::vector<cBone*> trees;
    for (int i = 0; i < 3; ++i)
    {
        // Each takes a gun into its hand after it was built: a layout stamp of its own.
        cBone* tree = BuildTree(rows);
        cBone* gun = SNEW cBone();
        gun->SetName("Gun");
        Named(tree, "Bip01_L_Hand")->AddChild(gun);
        trees.push_back(tree);
    }
    // The same names in the same order under another shape: the gun under the root.
    cBone* flat = BuildTree(
        {{"World", -1}, {"Bip01", 0}, {"Bip01_Head", 0}, {"Bip01_L_Hand", 0}, {"Gun", 0}});
    EXPECT_NE(trees[0]->GetLayout(), trees[1]->GetLayout());
    // The flat tree matches although its parents differ, because its walk also gives World, Bip01,
    // Bip01_Head, Bip01_L_Hand, Gun.
    for (cBone* tree : {trees[1], trees[2], flat})
        EXPECT_EQ(tree->GetNameLayout(), trees[0]->GetNameLayout());
    for (cBone* tree : {trees[0], trees[1], trees[2], flat})
        EXPECT_EQ(ExpectAppliedAsFindBone(set, tree), 4);
    EXPECT_EQ(set->GetBoneMapCount(), 1) << "one resolution for the four trees";

    // Each change below must give the changed tree names of its own (and answers as FindBone),
    // and leave the others sharing.
    const uint64_t shared = trees[0]->GetNameLayout();
    Named(trees[0], "Gun")->SetName("gun");
    EXPECT_NE(trees[0]->GetNameLayout(), shared);
    // The controller named "Gun" no longer finds a bone, since case counts, so three of four are
    // left.
    EXPECT_EQ(ExpectAppliedAsFindBone(set, trees[0]), 3);
    EXPECT_EQ(set->GetBoneMapCount(), 2);
    Named(trees[0], "gun")->SetName("Gun");
    // Getting the old value back shows that it follows from the names themselves and isn't a stamp
    // that moves on with every change.
    EXPECT_EQ(trees[0]->GetNameLayout(), shared) << "the same names again";
    EXPECT_EQ(ExpectAppliedAsFindBone(set, trees[0]), 4);

    cBone* extra = SNEW cBone();
    extra->SetName("Bip01_Head");
    // Added as the root's last child, the second "Bip01_Head" comes after the first in the walk
    // and must stay without a controller.
    trees[1]->AddChild(extra);
    EXPECT_NE(trees[1]->GetNameLayout(), shared);
    EXPECT_EQ(ExpectAppliedAsFindBone(set, trees[1]), 4);
    EXPECT_EQ(Named(trees[1], "Bip01")->GetChild(0)->GetControl(), *set->Get(1))
        << "the first Bip01_Head in the walk";
    EXPECT_EQ(extra->GetControl(), nullptr);
    // Taken out again: the names are the shared ones, the bones the tree's own.
    extra->UnlinkFromParent();
    EXPECT_EQ(trees[1]->GetNameLayout(), shared);
    EXPECT_EQ(ExpectAppliedAsFindBone(set, trees[1]), 4);
    EXPECT_EQ(extra->GetControl(), nullptr);
    // Once unlinked, the bone belongs to no tree and has to be deleted on its own.
    SDELETE(extra);

    // A bone moved to another place of the walk: the hand before the head.
    cBone* hand = Named(trees[2], "Bip01_L_Hand");
    cBone* head = Named(trees[2], "Bip01_Head");
    head->UnlinkFromParent();
    // Adding the head again puts it after the hand and the gun. The set of names is unchanged but
    // their order isn't, and an old resolution would give the head's controller to the hand.
    Named(trees[2], "Bip01")->AddChild(head);
    EXPECT_NE(trees[2]->GetNameLayout(), shared);
    EXPECT_EQ(ExpectAppliedAsFindBone(set, trees[2]), 4);
    EXPECT_EQ(hand->GetControl(), *set->Get(3));
    EXPECT_EQ(head->GetControl(), *set->Get(1));

    // A tree freed and others made in its memory: each answers for its own names.
    const uint64_t flatNames = flat->GetNameLayout();
    SDELETE(flat);
    for (int i = 0; i < 4; ++i)
    {
        // The walk gives World, Gun, Bip01, Bip01_L_Hand, as Bip01 hangs under the gun. If a new
        // tree lands at the freed address, anything remembered by address would answer with the
        // old places.
        cBone* other = BuildTree({{"World", -1}, {"Gun", 0}, {"Bip01_L_Hand", 0}, {"Bip01", 1}});
        EXPECT_NE(other->GetNameLayout(), flatNames);
        EXPECT_EQ(ExpectAppliedAsFindBone(set, other), 3);
        EXPECT_EQ(Named(other, "Bip01")->GetControl(), *set->Get(0));
        EXPECT_EQ(Named(other, "Gun")->GetControl(), *set->Get(2));
        SDELETE(other);
    }

    for (cBone* tree : trees)
        SDELETE(tree);
    SDELETE(set);
}

// The root's list of its bones by place, which an apply reads instead of walking the tree: the
// walk's order after every change of the tree, and a clone's list holds the clone's own bones.
TEST(BonePlaces, ListFollowsTheTreeInFindBoneOrder)
{
    // Compares GetPlaces with a fresh walk after each kind of change, for whole trees and for
    // subtrees.
    cBone* a = BuildTree(
        {{"World", -1}, {"Bip01", 0}, {"Bip01_Head", 1}, {"Bip01_L_Hand", 1}, {"Gun", 0}});
    auto expectWalkOrder = [](cBone* root)
    {
        std::vector<cBone*> walk;
        Collect(root, walk);
        // Starting at -1 makes the size check fail if GetPlaces doesn't set the count.
        int count = -1;
        cBone* const* places = root->GetPlaces(count);
        ASSERT_EQ(count, int(walk.size()));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(places[i], walk[size_t(i)]) << i;
    };
    expectWalkOrder(a);
    expectWalkOrder(Named(a, "Bip01"));
    cBone* copy = a->Clone(nullptr);
    ASSERT_EQ(copy->GetLayout(), a->GetLayout());
    expectWalkOrder(copy);
    std::vector<cBone*> source;
    // The clone has the same layout as its source, so a list shared by layout alone would hold the
    // source's bones; none of them may appear in it.
    Collect(a, source);
    int count = 0;
    cBone* const* places = copy->GetPlaces(count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(std::find(source.begin(), source.end(), places[i]), source.end()) << i;

    // A bone added deep down, one taken out, one moved to another tree, a rename.
    cBone* added = SNEW cBone();
    added->SetName("Nowhere");
    // The change is made two levels below the root, yet the root's list must take it in.
    Named(a, "Bip01_L_Hand")->AddChild(added);
    expectWalkOrder(a);
    cBone* hand = Named(a, "Bip01_L_Hand");
    // Two bones leave with the hand, so the source's list shrinks from six to four and the hand's
    // list has two.
    hand->UnlinkFromParent();
    expectWalkOrder(a);
    expectWalkOrder(hand);
    // The hand now belongs to the clone, which frees it and the bone below it at the end.
    copy->AddChild(hand);
    expectWalkOrder(copy);
    expectWalkOrder(a);
    // A rename moves no bone, so the order has to stay as it was.
    Named(a, "Gun")->SetName("Gun2");
    expectWalkOrder(a);

    SDELETE(a);
    SDELETE(copy);
}
