// A dead body's ragdoll bones in the snapshots: they go out on the first record after the body
// comes into a client's view, and on no other, checked frame by frame over 500 frames against a
// brute-force visibility oracle (every leaf scanned) on the level whose rooms hide each other.
// Without the ragdoll setting, or for a living entity, no bones go out at all.
#include "BentLevel.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "fx/GameSettings.h"
#include "game/SnapshotRecord.h"
#include "support/EntityRegistration.h"
#include "support/GameTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace gametest;

namespace
{
// The count is shared by the body that supplies the bones and by the check of each entry into
// view, so both change together.
constexpr int kRagdollBones = 12;

// A mirrored body whose dead pose is twelve bones that depend on its slot.
class cTestRagdoll : public cObjEntity
{
public:
    cTestRagdoll() { m_properties = 0x0010 | 0x1000; }
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    // A living body reports no bones, which is what the "alive" case relies on.
    int GetDeadBonesCount() override { return m_bDead ? kRagdollBones : 0; }
    // Fills all twelve records or none: a living body, or a capacity of 11 or less, gives 0 and
    // leaves the buffer untouched. The 1 returned on success is a flag, not the number of bones.
    int GetDeadBones(void* records, int capacity) override
    {
        if (!m_bDead || capacity < kRagdollBones)
            return 0;
        tBoneRecord* bones = static_cast<tBoneRecord*>(records);
        for (int i = 0; i < kRagdollBones; ++i)
            bones[i] = Bone(i);
        return 1;
    }
    // The test calls this again to get the values it expects, so the pose must depend on nothing
    // but the slot and the bone's index. Slot 3, bone 2 gives position (3.5, 0.5, -2) and angles
    // (20, 0, 90); the slot in x tells one body's bones from another's.
    tBoneRecord Bone(int i) const
    {
        tBoneRecord bone;
        bone.m_pos.Set(float(m_id) + 0.5f, float(i) * 0.25f, -float(i));
        bone.m_angles.Set(float(i * 10), 0.0f, 90.0f);
        return bone;
    }
    static cEntityReplicator s_replicator;
};
cEntityReplicator cTestRagdoll::s_replicator = {"cTestRagdoll",
                                                sizeof(cTestRagdoll),
                                                "test_ragdoll",
                                                -1,
                                                nullptr,
                                                nullptr,
                                                2,
                                                0x808080,
                                                "ragdoll",
                                                ""};

cObjEntity* CreateRagdoll()
{
    const char* kTraceName = "CreateRagdoll";
    return SNEW cTestRagdoll;
}

// One run of the 500 frames: the state of the bodies, the setting, and whether an entry into view
// must then carry bones.
struct tCase
{
    const char* m_name;
    int m_dead;
    int m_ragdolls; // the ragdoll-deaths setting
    bool m_bonesOnEntry;
};
} // namespace

// Each frame moves things first, then asks the oracle what is visible, then copies and reads the
// snapshot, and last compares the two. The oracle and the snapshot must see the same positions, so
// nothing may move between them.
TEST(SnapshotRagdoll, DeadBonesGoOutOnTheFirstRecordAfterComingIntoView)
{
    RegisterGameTestClasses();
    ASSERT_GE(zrtest::RegisterTestEntityClass(&cTestRagdoll::s_replicator,
                                              &cObjEntity::s_replicator, CreateRagdoll),
              0);
    cGameHome home;
    ASSERT_TRUE(home.WriteLevel("bent", BentLevel()));
    // The setting is global and each case overwrites it, so the value found here is put back after
    // the last case.
    const int savedRagdolls = g_gameSettings.ragdollDeaths;
    const tCase cases[] = {{"dead, ragdolls on", 1, 1, true},
                           {"dead, ragdolls off", 1, 0, false},
                           {"alive, ragdolls on", 0, 1, false}};
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        ResetSnapshotCounters();
        g_gameSettings.ragdollDeaths = c.m_ragdolls;
        g_networkGame = 0;
        cQVServer s;
        s.m_listenPort = 0;
        ASSERT_EQ(s.StartListen(4, nullptr, 0), 1);
        ASSERT_EQ(s.StartGame("bent"), 1);
        ASSERT_NE(g_world, nullptr);
        const std::vector<cVector3> points = PointsInLeaves();
        ASSERT_GE(points.size(), 16u);

        int id = -1;
        ClientInfo& info = AddObserver(s, &id);

        // Seeding inside the loop restarts the random sequence for each case, so a failing frame
        // can be reached again.
        srand(37);
        auto place = [&](cObjEntity* e, const cVector3& p) { PlaceSmall(s, e, p); };
        // A few bodies, so that the records of one do not hide the bones of another.
        std::vector<cTestRagdoll*> bodies;
        for (int i = 0; i < 4; ++i)
        {
            cObjEntity* e = s.CreateEntity("test_ragdoll", 0);
            ASSERT_NE(e, nullptr);
            ASSERT_GE(s.AddEntity(e), 0);
            e->m_bDead = c.m_dead;
            place(e, points[size_t(rand()) % points.size()]);
            bodies.push_back(static_cast<cTestRagdoll*>(e));
        }

        // Nothing counts as seen before frame 0, so a body visible in that frame is already an
        // entry and must bring its bones if the case has them.
        std::vector<bool> wasVisible(bodies.size(), false);
        int entries = 0, returns = 0, bonesSeen = 0;
        cByteStream stream(kGameStreamGrow);
        std::vector<tBoneRecord> bones(kMaxSnapshotBones);
        tSnapRecordIn record;
        for (int frame = 0; frame < 500; ++frame)
        {
            // The viewpoint jumps 25 times in 500 frames, and each body moves in about one frame
            // of eight, so bodies enter and leave the view both by their own moves and by the
            // viewer's.
            if (frame % 20 == 0)
                info.m_observerPos = points[size_t(rand()) % points.size()];
            for (cTestRagdoll* body : bodies)
                if (rand() % 8 == 0)
                    place(body, points[size_t(rand()) % points.size()]);

            // The oracle: the viewpoint leaf's row, scanned leaf by leaf.
            const int viewLeaf = g_world->GetLeaf(info.m_observerPos, 0);
            ASSERT_GE(viewLeaf, 0);
            const uint8_t* row = g_world->GetVisRow(viewLeaf);
            ASSERT_NE(row, nullptr);
            std::vector<bool> visible(bodies.size());
            for (size_t i = 0; i < bodies.size(); ++i)
            {
                const int leaf = LeafHolding(bodies[i]->m_pos);
                ASSERT_GE(leaf, 0);
                visible[i] = RowHolds(row, leaf);
            }

            CopySnapshot(s, id, info, stream);
            cGameMsgReader reader(stream, GAME_SIDE_CLIENT);
            reader.Attach();
            // Three results are kept apart: -1 for no record, 0 for a record without bones, and
            // above 0 for the number of bones received.
            std::vector<int> boneCounts(bodies.size(), -1); // -1: no record
            while (ReadSnapRecord(reader, record, bones.data()))
                for (size_t i = 0; i < bodies.size(); ++i)
                    if (record.m_slot == bodies[i]->m_id)
                    {
                        boneCounts[i] = (record.m_bits & UPDATE_BONES) ? record.m_boneCount : 0;
                        for (int b = 0; b < record.m_boneCount; ++b)
                        {
                            const tBoneRecord want = bodies[i]->Bone(b);
                            // Positions are compared exactly, so they must come through the
                            // snapshot without rounding.
                            ASSERT_EQ(bones[size_t(b)].m_pos.x, want.m_pos.x);
                            ASSERT_EQ(bones[size_t(b)].m_pos.y, want.m_pos.y);
                            ASSERT_EQ(bones[size_t(b)].m_pos.z, want.m_pos.z);
                            // Angles travel as u16 fractions of a turn.
                            ASSERT_NEAR(bones[size_t(b)].m_angles.x, want.m_angles.x, 0.01f);
                            // One step of such an angle is 360/65536, about 0.0055 degrees, so a
                            // tolerance of 0.01 covers the rounding. The y angle is 0 in every
                            // bone and is not compared.
                            ASSERT_NEAR(bones[size_t(b)].m_angles.z, want.m_angles.z, 0.01f);
                        }
                    }

            for (size_t i = 0; i < bodies.size(); ++i)
            {
                // Only the change from hidden to visible counts: a body hidden, visible, visible,
                // hidden, visible over five frames enters in the second and the fifth.
                const bool entered = visible[i] && !wasVisible[i];
                if (entered)
                {
                    // The first record after coming into view carries every field.
                    ASSERT_GE(boneCounts[i], 0) << "frame " << frame << ", body " << i;
                    ++entries;
                    // Entries in frame 0 are left out; a body that starts hidden has its first
                    // appearance counted here too.
                    returns += frame > 0;
                    EXPECT_EQ(boneCounts[i], c.m_bonesOnEntry ? kRagdollBones : 0)
                        << "frame " << frame;
                }
                else
                {
                    // A body that stays in view may have no record or one without bones; both pass
                    // as 0 or less.
                    EXPECT_LE(boneCounts[i], 0) << "frame " << frame << ", body " << i;
                }
                if (!visible[i])
                {
                    // For a hidden body the rule is stricter: even a record without bones would
                    // fail.
                    EXPECT_EQ(boneCounts[i], -1) << "frame " << frame << ", body " << i;
                }
                bonesSeen += boneCounts[i] > 0;
                // Stored only after the comparison, since the next frame's entry test needs this
                // frame's visibility.
                wasVisible[i] = visible[i];
            }
        }
        // Without enough entries the checks above could pass while hardly testing the rule.
        EXPECT_GE(returns, 20) << "the bodies came back into view too seldom to show the rule";
        // The totals must agree as well: one set of bones for each entry, or none over the whole
        // run.
        EXPECT_EQ(bonesSeen, c.m_bonesOnEntry ? entries : 0);
        // The game is stopped and the map unloaded before the next case starts its own server and
        // loads the level again.
        s.StopGame();
        WorldUnLoadMap();
    }
    g_gameSettings.ragdollDeaths = savedRagdolls;
}
