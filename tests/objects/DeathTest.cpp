// Character damage, death and statistics: the damage rule, the death moves by hit zone, both
// dying styles on a level with real physics until the death has ended, the pool under the bone
// of the hit, the ten dead bones through a save and a load, the zero-direction blast, and the
// debriefing record.
#include "ObjectsTestSupport.h"
#include "entity/SaveLoad.h"
#include "foundation/math/Matrix4.h"
#include "fx/GameSettings.h"
#include "model/AnimControl.h"
#include "model/Bone.h"
#include "model/ModelData.h"
#include "physics/PhysObj.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace objtest;

namespace
{
const char* const kRoom = "room 0 0 0 1024 512 1024\ncontents 2 1\nno sky\nno light\nvis none\n";

// The death style switch, restored after each use.
class cDeathStyle
{
public:
    explicit cDeathStyle(int ragdoll) : m_saved(g_gameSettings.ragdollDeaths) { g_gameSettings.ragdollDeaths = ragdoll; }
    ~cDeathStyle() { g_gameSettings.ragdollDeaths = m_saved; }

private:
    int m_saved;
};

bool Finite(const cVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

// Type 1 lowers by the amount, type 2 by a percentage of the base health, other types not at all;
// Die runs once, on the transition to 0.
TEST(Death, DamageRule)
{
    cDeathStyle style(0);
    cScene scene(kRoom);
    cObjCharacter* c = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(5, 0, 5));
    ASSERT_NE(c, nullptr);
    const cVector3 at = c->m_pos, dir(0, 0, 1);
    c->Hurt(50, nullptr, nullptr, at, dir, 2);
    EXPECT_EQ(c->m_health, 50.0f);
    c->Hurt(50, nullptr, nullptr, at, dir, 7);
    EXPECT_EQ(c->m_health, 50.0f);
    c->Hurt(20, nullptr, nullptr, at, dir, 1);
    EXPECT_EQ(c->m_health, 30.0f);
    c->m_nLastHitType = 1;
    c->Hurt(30, nullptr, nullptr, cVector3(1, 2, 3), dir, 1);
    EXPECT_EQ(c->m_health, 0.0f);
    EXPECT_EQ(c->m_bDead, 1);
    EXPECT_EQ(c->m_hitPoint.x, 1.0f);
    c->m_hitPoint.Set(9, 9, 9);
    c->Hurt(30, nullptr, nullptr, cVector3(4, 4, 4), dir, 1);
    EXPECT_EQ(c->m_health, 0.0f);
    EXPECT_EQ(c->m_hitPoint.x, 9.0f) << "Die ran twice";
    // A head hit dies by "death_head".
    c->BeginDie();
    EXPECT_EQ(c->GetMoveState(), 67);
    EXPECT_EQ(c->m_angle.x, 0.0f);
}

// The death move of each hit type.
TEST(Death, DeathMoves)
{
    cScene scene(kRoom);
    cObjCharacter* c = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(5, 0, 5));
    ASSERT_NE(c, nullptr);
    const int moves[] = {72, 72, 67, 72, 72, 72, 68, 68, 69, 69, 70, 70, 71, 71};
    for (int type = -1; type <= 12; ++type)
    {
        c->m_nLastHitType = type;
        c->SetDeathMove();
        EXPECT_EQ(c->GetMoveState(), moves[type + 1]) << type;
    }
}

// Both styles come to rest; EndDie freezes the bones; the pool lies 0.1 over the bone of the
// hit zone (the position without one); the ten dead bones survive a save and a load exactly.
TEST(Death, BothStylesEndAndKeepTheirBones)
{
    for (const int ragdoll : {1, 0})
    {
        cDeathStyle style(ragdoll);
        cScene scene(kRoom);
        cObjCharacter* c = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(5, 0, 5));
        ASSERT_NE(c, nullptr);
        scene.Frames(10);
        c->m_nLastHitType = 10; // the left thigh
        c->Hurt(200, nullptr, nullptr, VectorAdd(c->m_pos, cVector3(0, 0.5f, 0)), cVector3(1, 0, 0),
                1);
        ASSERT_EQ(c->m_bDead, 1);
        c->BeginDie();
        EXPECT_EQ((c->m_properties & 0x800) != 0, ragdoll == 1);
        if (!ragdoll)
        {
            EXPECT_EQ(c->GetMoveState(), 70);
        }
        int frames = 0;
        while (!c->IsDeathEnded() && frames < 1200)
        {
            scene.Frame();
            ++frames;
        }
        ASSERT_LT(frames, 1200) << "the death never came to rest, ragdoll " << ragdoll;
        EXPECT_NE(c->m_properties & 0x8000, 0);
        c->EndDie();
        EXPECT_EQ(c->m_physModel, nullptr);
        EXPECT_EQ(c->m_properties & 0x800, 0);
        for (const tRagdollBonePose& b : c->m_deadBones)
        {
            EXPECT_TRUE(Finite(b.m_pos));
            EXPECT_TRUE(std::isfinite(b.m_pitch) && std::isfinite(b.m_yaw) &&
                        std::isfinite(b.m_roll));
        }
        if (ragdoll)
        {
            // The ragdoll lies on the floor: its bones between the floor and knee height.
            for (const tRagdollBonePose& b : c->m_deadBones)
                EXPECT_LT(b.m_pos.y, 0.8f);
        }

        cBone* thigh = c->m_model->GetModel()->FindBone("Bip01_L_Thigh");
        ASSERT_NE(thigh, nullptr);
        const cMatrix4* tm = thigh->GetTM(GetGlobalTime());
        const cVector3 pool = c->GetDeathPoolPosition();
        EXPECT_NEAR(pool.x, tm->m[3][0], 1e-5f);
        EXPECT_NEAR(pool.y, tm->m[3][1] + 0.1f, 1e-5f);
        EXPECT_NEAR(pool.z, tm->m[3][2], 1e-5f);
        c->m_nLastHitType = -1;
        const cVector3 plain = c->GetDeathPoolPosition();
        EXPECT_EQ(plain.x, c->m_pos.x);
        EXPECT_NEAR(plain.y, c->m_pos.y + 0.1f, 1e-6f);

        // Mark every byte of the ten records, then save and load.
        for (int i = 0; i < tRagdollPose::kBones; ++i)
            c->m_deadBones[i].m_roll = 1000.0f + float(i);
        FILE* file = tmpfile();
        ASSERT_NE(file, nullptr);
        // The game's order: the reference list of the manager's entities, the entity's fields,
        // then the references relinked.
        SetSaveLoadManager(&scene.m_manager);
        BuildReferenceList();
        ASSERT_EQ(c->Save(file), 1);
        ClearReferenceList();
        rewind(file);
        cObjCharacter loaded;
        BuildReferenceList();
        const int read = loaded.Load(file);
        RelinkEntityReferences();
        ClearReferenceList();
        SetSaveLoadManager(nullptr);
        fclose(file);
        ASSERT_EQ(read, 1);
        EXPECT_EQ(memcmp(loaded.m_deadBones, c->m_deadBones, sizeof c->m_deadBones), 0);
        EXPECT_EQ(loaded.m_deadBones[9].m_roll, 1009.0f);
        EXPECT_EQ(loaded.GetDeadBonesCount(), c->GetDeadBonesCount());
    }
}

// A blast at the victim's own position (a zero direction) gives a zero impulse, never NaN; with
// no recorded hit the direction becomes 5 x (unit + up).
TEST(Death, ZeroDirections)
{
    cDeathStyle style(1);
    cScene scene(kRoom);
    cObjCharacter* c = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(5, 0, 5));
    ASSERT_NE(c, nullptr);
    scene.Frames(5);
    c->m_nLastHitType = 4;
    cVector3 zero(0, 0, 0);
    c->PhysDeath(c->m_pos, zero);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    scene.Frames(30);
    for (const tRagdollBonePose& b : c->m_deadBones)
        EXPECT_TRUE(Finite(b.m_pos));
    EXPECT_TRUE(Finite(c->m_pos));

    cObjCharacter* d = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(2, 0, 2));
    ASSERT_NE(d, nullptr);
    scene.Frames(5);
    d->m_nLastHitType = -1;
    cVector3 dir(3, 0, 4);
    d->PhysDeath(d->m_pos, dir);
    EXPECT_NEAR(dir.x, 5.0f * 0.6f, 1e-5f);
    EXPECT_NEAR(dir.y, 5.0f, 1e-5f);
    EXPECT_NEAR(dir.z, 5.0f * 0.8f, 1e-5f);
    cVector3 none(0, 0, 0);
    cObjCharacter* e = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(8, 0, 8));
    ASSERT_NE(e, nullptr);
    e->m_nLastHitType = -1;
    e->PhysDeath(e->m_pos, none);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 5.0f);
    scene.Frames(30);
    EXPECT_TRUE(Finite(e->m_pos));
    // A second call on a ragdoll does nothing.
    cPhysicsObject* body = e->m_physModel;
    e->PhysDeath(e->m_pos, none);
    EXPECT_EQ(e->m_physModel, body);
}

// The debriefing record: accuracy 0 without shots, 25 after 4 shots and 1 hit.
TEST(Death, Statistics)
{
    cObjCharacter c;
    tAIStats s{};
    EXPECT_EQ(c.GetAIStats(&s), &cObjCharacter::s_replicator);
    EXPECT_EQ(s.m_accuracy, 0.0f);
    c.m_nShotsFired = 4;
    c.m_nHits = 1;
    c.m_nHitsTaken = 2;
    c.m_nCiviliansKilled = 3;
    c.m_nHostilesNeutralized = 5;
    c.m_nExplosivesUsed = 6;
    c.m_nExplosivesKills = 7;
    c.m_health = 42.0f;
    c.GetAIStats(&s);
    EXPECT_EQ(s.m_accuracy, 25.0f);
    EXPECT_EQ(s.m_shotsFired, 4);
    EXPECT_EQ(s.m_hits, 1);
    EXPECT_EQ(s.m_hitsTaken, 2);
    EXPECT_EQ(s.m_civiliansKilled, 3);
    EXPECT_EQ(s.m_hostilesNeutralized, 5);
    EXPECT_EQ(s.m_explosivesUsed, 6);
    EXPECT_EQ(s.m_explosivesKills, 7);
    EXPECT_EQ(s.m_health, 42.0f);
}
