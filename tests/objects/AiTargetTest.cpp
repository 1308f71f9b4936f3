// The AI's target services on a built level: the reference slots and their counts (setting the
// held entity again after the server removed it, release of everything), the random decisions'
// frequencies and think-time boundaries, the aiming spread formula, grenade avoidance at its
// boundary, following and walking without the path grid, and the pain table.
#include "ObjectsTestSupport.h"
#include "objects/ObjectVars.h"
#include "objects/ai/ObjBaseAI.h"
#include "objects/ai/ObjHintNode.h"
#include "platform/Crt.h"
#include "support/EntityRegistration.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
const char* const kTargetRoom =
    "room 0 0 0 4000 512 4000\ncontents 2 1\nno sky\nno light\nvis none\n";
// Two rooms with a wall between them (x 20 to 22).
const char* const kTargetTwoRooms = "room 0 0 0 2000 512 2000\nroom 2200 0 0 4200 512 2000\n"
                                    "contents 2 1\nno sky\nno light\nvis none\n";
constexpr float kTargetDt = 1.0f / 60.0f;

// A small thing with a blast range of 5 units, for the avoidance.
cEntityReplicator s_testBlast = {
    "cTestBlast", 0, "test_blast", -1, nullptr, nullptr, 2, 0, "a thing with a blast range", ""};
class cTestBlast : public cObjEntity
{
public:
    cTestBlast()
    {
        m_flags |= 0x10;
        m_localBound.m_min.Set(-0.1f, -0.1f, -0.1f);
        m_localBound.m_max.Set(0.1f, 0.1f, 0.1f);
    }
    cEntityReplicator* GetReplicator() override { return &s_testBlast; }
    float GetDamageRange() override { return 5.0f; }
    void Spawn() override { UpdateAABB(); }
};
cObjEntity* CreateTestBlast()
{
    static constexpr const char* kTraceName = "CreateTestBlast";
    return SNEW cTestBlast;
}

void RegisterTargetTestClasses()
{
    objtest::RegisterObjectTestClasses();
    static const int once =
        zrtest::RegisterTestEntityClass(&s_testBlast, &cObjEntity::s_replicator, CreateTestBlast);
    (void)once;
}

cObjBaseAI* QuietTargetAI(objtest::cScene& scene, const cVector3& pos)
{
    cObjBaseAI* ai = scene.SpawnAs<cObjBaseAI>("obj_baseai", pos);
    if (ai)
    {
        ai->m_bDisabled = 1;
        ai->m_angle.Set(0, 0, 0);
    }
    return ai;
}

struct tPathFindingScope
{
    tPathFindingScope() : m_saved(g_aiUsePathFinding) {}
    ~tPathFindingScope() { g_aiUsePathFinding = m_saved; }
    int m_saved;
};
} // namespace

// A character removed from the manager, held only by an AI's spotted slot and target, is set
// again through both: it survives, with the counts the model gives (1 held by the slot, 2 with
// the target) and one targeting AI.
TEST(AiTargets, SettingTheHeldEntityAgainAfterRemoval)
{
    RegisterTargetTestClasses();
    objtest::cScene scene(kTargetRoom);
    cObjBaseAI* ai = QuietTargetAI(scene, cVector3(10, 0, 10));
    cObjEntity* man = scene.Spawn("obj_character", cVector3(14, 0, 10));
    ASSERT_TRUE(ai && man);
    ai->SetSpotedTarget(man);
    man->m_flags |= kEntityFlagRemove;
    scene.Frame(kTargetDt);
    ASSERT_LT(man->m_id, 0);
    ASSERT_EQ(man->m_refCount, 1);
    ai->SetSpotedTarget(man);
    EXPECT_EQ(man->m_refCount, 1);
    ai->SetTarget(man);
    ai->SetTarget(man);
    EXPECT_EQ(man->m_refCount, 2);
    EXPECT_EQ(man->m_nTargetedCount, 1);
    ai->ResetTarget();
    EXPECT_EQ(man->m_nTargetedCount, 0);
    ai->SetSpotedTarget(nullptr);
    EXPECT_EQ(ai->m_pSpotedTarget, nullptr);
}

// Random sequences of setters, clearers, releases and removals over entities and AIs: every
// entity's count equals the holders a model of the slots computes, and each entity is freed
// exactly when the model's count drops to zero.
TEST(AiTargets, ReferenceCountsAgainstAModel)
{
    RegisterTargetTestClasses();
    objtest::cScene scene(kTargetRoom);
    constexpr int kAis = 10, kThings = 50, kSlots = 6;
    std::vector<cObjBaseAI*> ais;
    std::vector<cObjEntity*> things;
    for (int i = 0; i < kAis; ++i)
        ais.push_back(QuietTargetAI(scene, cVector3(2.0f + 3.0f * float(i), 0, 5)));
    for (int i = 0; i < kThings; ++i)
        things.push_back(scene.Spawn(
            "test_blast", cVector3(1.0f + float(i % 10) * 3.5f, 1, 15.0f + float(i / 10) * 3.0f)));
    // model[ai][slot]: the thing index held, -1 none; inManager[thing].
    std::vector<std::vector<int>> model(kAis, std::vector<int>(kSlots, -1));
    std::vector<bool> inManager(kThings, true), freed(kThings, false);
    const int deletedBefore = cObjEntity::s_deletedCount;
    int expectedDeleted = 0;
    auto holders = [&](int t)
    {
        int n = inManager[t] ? 1 : 0;
        for (const auto& row : model)
            for (int h : row)
                n += h == t;
        return n;
    };
    srand(3);
    for (int step = 0; step < 3000; ++step)
    {
        const int a = rand() % kAis, slot = rand() % kSlots, op = rand() % 10;
        cObjBaseAI* ai = ais[size_t(a)];
        std::vector<int> before(kThings);
        for (int t = 0; t < kThings; ++t)
            before[size_t(t)] = freed[size_t(t)] ? 0 : holders(t);
        if (op < 6)
        {
            // Set the slot to a live thing (or null now and then).
            int t = rand() % (kThings + 1);
            if (t < kThings && freed[size_t(t)])
                t = kThings;
            cObjEntity* e = t < kThings ? things[size_t(t)] : nullptr;
            switch (slot)
            {
            case 0:
                ai->SetLastTarget(e);
                break;
            case 1:
                ai->SetDamageInflictor(e);
                break;
            case 2:
                ai->SetSpotedTarget(e);
                break;
            case 3:
                ai->SetUserEntity(e);
                break;
            case 4:
                ai->SetDeadEntity(e);
                break;
            default:
                ai->SetFiringEntity(e);
                break;
            }
            model[size_t(a)][size_t(slot)] = t < kThings ? t : -1;
        }
        else if (op < 8)
        {
            switch (slot)
            {
            case 0:
                ai->ClearLastTarget();
                break;
            case 1:
                ai->ClearDamageInflictor();
                break;
            case 2:
                ai->ClearSpotedTarget();
                break;
            case 3:
                ai->ClearUserEntity();
                break;
            case 4:
                ai->ClearDeadEntity();
                break;
            default:
                ai->ClearFiringEntity();
                break;
            }
            model[size_t(a)][size_t(slot)] = -1;
        }
        else if (op == 8)
        {
            ai->ReleaseReferencedEntities();
            for (int& h : model[size_t(a)])
                h = -1;
        }
        else
        {
            // The server removes a thing still in its manager.
            const int t = rand() % kThings;
            if (inManager[size_t(t)])
            {
                scene.m_manager.RemoveEntity2(things[size_t(t)], 1);
                inManager[size_t(t)] = false;
            }
        }
        for (int t = 0; t < kThings; ++t)
        {
            if (freed[size_t(t)])
                continue;
            const int n = holders(t);
            if (n == 0)
            {
                freed[size_t(t)] = true;
                ++expectedDeleted;
            }
            else
                ASSERT_EQ(things[size_t(t)]->m_refCount, n) << "step " << step << " thing " << t;
        }
        ASSERT_EQ(cObjEntity::s_deletedCount - deletedBefore, expectedDeleted) << step;
    }
    for (cObjBaseAI* ai : ais)
        ai->ReleaseReferencedEntities();
}

// Release gives up everything an AI holds (target, destination, collider, all six slots and 20
// seen entities) before its own reference; the seen list keeps its count with empty entries.
TEST(AiTargets, ReleaseGivesUpEveryReference)
{
    RegisterTargetTestClasses();
    objtest::cScene scene(kTargetRoom);
    cObjBaseAI* ai = QuietTargetAI(scene, cVector3(10, 0, 10));
    std::vector<cObjEntity*> things;
    for (int i = 0; i < 30; ++i)
        things.push_back(scene.Spawn("test_blast", cVector3(2.0f + float(i), 1, 20)));
    for (int i = 0; i < 20; ++i)
    {
        things[size_t(i)]->AddRef();
        ai->m_seenEntities[i] = things[size_t(i)];
    }
    ai->m_nSeenEntities = 20;
    ai->SetTarget(things[20]);
    ai->SetCurrentDestination(things[21], 1.0f);
    ai->SetCollider(things[22]);
    ai->SetLastTarget(things[23]);
    ai->SetDamageInflictor(things[24]);
    ai->SetSpotedTarget(things[25]);
    ai->SetUserEntity(things[26]);
    ai->SetDeadEntity(things[27]);
    ai->SetFiringEntity(things[28]);
    for (int i = 0; i < 29; ++i)
        EXPECT_EQ(things[size_t(i)]->m_refCount, 2) << i;
    ai->AddRef();
    EXPECT_EQ(ai->Release(), 1);
    for (int i = 0; i < 29; ++i)
        EXPECT_EQ(things[size_t(i)]->m_refCount, 1) << i;
    EXPECT_EQ(things[20]->m_nTargetedCount, 0);
    EXPECT_EQ(things[21]->m_nTargetedCount, 0);
    EXPECT_EQ(ai->m_nSeenEntities, 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(ai->m_seenEntities[i], nullptr);
    // The last-target slot skips the count for the point target.
    ai->SetLastTarget(&ai->m_pointTarget);
    ai->ClearLastTarget();
    EXPECT_EQ(ai->m_pLastTarget, nullptr);
}

// ShouldStrafe, ShouldWalk and RandomBoolean answer yes 50, 62.5 and 75 % of the time at the
// three difficulties (100,000 seeded calls, within 1 %).
TEST(AiTargets, RandomDecisionFrequencies)
{
    RegisterTargetTestClasses();
    objtest::cScene scene(kTargetRoom);
    cObjBaseAI* ai = QuietTargetAI(scene, cVector3(10, 0, 10));
    ASSERT_NE(ai, nullptr);
    const double expected[3] = {0.5, 0.625, 0.75};
    for (int level = 0; level < 3; ++level)
    {
        ai->m_nDifficulty = level;
        srand(unsigned(level + 1));
        int yes[3] = {};
        for (int i = 0; i < 100000; ++i)
        {
            yes[0] += ai->ShouldStrafe();
            yes[1] += ai->ShouldWalk();
            yes[2] += ai->RandomBoolean();
        }
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(yes[k] / 100000.0, expected[level], 0.01) << level << " " << k;
    }
}

// ShouldCrouch by think time: a crouched AI 1 up to 2000 ms, random up to 4000, then 0; a
// standing one 0 up to 4000 ms, then random.
TEST(AiTargets, ShouldCrouchBoundaries)
{
    RegisterTargetTestClasses();
    objtest::cScene scene(kTargetRoom);
    cObjBaseAI* ai = QuietTargetAI(scene, cVector3(10, 0, 10));
    ASSERT_NE(ai, nullptr);
    auto share = [&](int crouched, float time)
    {
        ai->m_bCrouch = crouched;
        ai->m_fThinkTime = time;
        int yes = 0;
        for (int i = 0; i < 2000; ++i)
            yes += ai->ShouldCrouch();
        return yes / 2000.0;
    };
    srand(5);
    ai->m_nDifficulty = 0;
    EXPECT_EQ(share(1, 2000.0f), 1.0);
    EXPECT_NEAR(share(1, 2000.5f), 0.5, 0.05);
    EXPECT_NEAR(share(1, 4000.0f), 0.5, 0.05);
    EXPECT_EQ(share(1, 4000.5f), 0.0);
    EXPECT_EQ(share(0, 0.0f), 0.0);
    EXPECT_EQ(share(0, 4000.0f), 0.0);
    EXPECT_NEAR(share(0, 4000.5f), 0.5, 0.05);
    ai->m_bCrouch = 0;
}

// The spread: the difficulty's base, plus the darkness share of "aiDarkSpread" − 1, plus a tenth
// of the distance from the gun position, over a grid of points, distances and difficulties.
TEST(AiTargets, GunSpreadFormula)
{
    RegisterTargetTestClasses();
    objtest::cScene scene(kTargetRoom);
    cObjBaseAI* ai = QuietTargetAI(scene, cVector3(10, 0, 10));
    ASSERT_NE(ai, nullptr);
    const float savedDark = g_aiDarkSpread;
    cVector3 gun;
    ai->GetGunPos(gun);
    for (float dark : {3.0f, 1.0f, 5.0f})
    {
        g_aiDarkSpread = dark;
        for (int level = 0; level < 3; ++level)
        {
            ai->m_nDifficulty = level;
            for (float d : {0.0f, 1.0f, 10.0f, 25.0f})
            {
                const cVector3 p(gun.x + d * 0.6f, gun.y, gun.z + d * 0.8f);
                const float light = GetLightOnPoint(p);
                const float expected =
                    g_aiGunSpread[level] + (1.0f - light) * (dark - 1.0f) + 0.1f * d;
                EXPECT_NEAR(ai->GetGunSpread(p), expected, 1e-4)
                    << dark << " " << level << " " << d;
            }
        }
    }
    g_aiDarkSpread = savedDark;
    // The worked example: difficulty 0, darkness, 10 units: 4 + 2 + 1.
    if (GetLightOnPoint(VectorAdd(gun, cVector3(0, 0, 10))) == 0.0f)
    {
        ai->m_nDifficulty = 0;
        EXPECT_NEAR(ai->GetGunSpread(VectorAdd(gun, cVector3(0, 0, 10))), 7.0f, 1e-4);
    }
}

// A grenade at 1.2 blast ranges (± 0.001) from the gun position: avoided just inside, not at or
// beyond; not when hidden; and while a dodge runs no second move starts.
TEST(AiTargets, GrenadeAvoidanceBoundary)
{
    RegisterTargetTestClasses();
    objtest::cScene scene(kTargetTwoRooms);
    cObjBaseAI* ai = QuietTargetAI(scene, cVector3(10, 0, 10));
    cObjEntity* blast = scene.Spawn("test_blast", cVector3(10, 0, 16));
    ASSERT_TRUE(ai && blast);
    scene.Frames(2, kTargetDt);
    cVector3 gun;
    ai->GetGunPos(gun);
    struct tCase
    {
        float distance;
        int avoiding;
    } cases[] = {{6.0f - 0.001f, 1}, {6.0f, 0}, {6.0f + 0.001f, 0}, {2.0f, 1}};
    for (const tCase& c : cases)
    {
        blast->m_pos = cVector3(gun.x, gun.y, gun.z + c.distance);
        blast->UpdateAABB();
        scene.Relink();
        ai->Stop(1);
        ai->m_bDodging = 0;
        ai->SetTarget(blast);
        ai->AvoidGrenade();
        EXPECT_EQ(ai->m_bAvoidingGrenade, c.avoiding) << c.distance;
        EXPECT_EQ(ai->m_bDodging, c.avoiding) << c.distance;
        if (c.avoiding)
        {
            EXPECT_EQ(ai->m_nWalkFlags & WALK_MOVING, WALK_BACKWARD) << "backward comes first";
        }
    }
    // A dodge already running: still avoiding, no new move.
    ai->Stop(1);
    ai->m_bDodging = 1;
    ai->AvoidGrenade();
    EXPECT_EQ(ai->m_bAvoidingGrenade, 1);
    EXPECT_EQ(ai->m_nWalkFlags & WALK_MOVING, 0);
    // Behind the wall: not seen, not avoided.
    blast->m_pos = cVector3(23, 1.6f, gun.z);
    blast->UpdateAABB();
    ai->SetPos(cVector3(19, 0, 10));
    scene.Relink();
    ai->m_bDodging = 0;
    ai->AvoidGrenade();
    EXPECT_EQ(ai->m_bAvoidingGrenade, 0);
    ai->ResetTarget();
}

// Following without the path grid: standing within the restart distance of a visible target the
// AI stays and faces it; beyond it, it walks (its body untouched: it only animates); modes 1 and
// 2 end within 4 units whatever the distance; mode 3 counts its time-out down per call.
TEST(AiTargets, FollowWithoutPathFinding)
{
    RegisterTargetTestClasses();
    tPathFindingScope scope;
    g_aiUsePathFinding = 0;
    objtest::cScene scene(kTargetRoom);
    cObjBaseAI* ai = QuietTargetAI(scene, cVector3(10, 0, 10));
    cObjEntity* man = scene.Spawn("obj_character", cVector3(15, 0, 10));
    ASSERT_TRUE(ai && man);
    scene.Frames(2, kTargetDt);
    ai->SetTarget(man);
    EXPECT_EQ(ai->StartTargetFollow(1.0f), 1);
    EXPECT_EQ(ai->RunFollowTarget(1.0f, 4.0f, 8.0f, 7.0f, 0), 0);
    EXPECT_NEAR(ai->m_angle.y, 90.0f, 0.5f) << "faces the target";
    EXPECT_EQ(ai->m_nWalkFlags & WALK_MOVING, 0);
    man->SetPos(cVector3(19, 0, 10));
    scene.Frames(2, kTargetDt);
    const cVector3 before = ai->m_pos;
    EXPECT_EQ(ai->RunFollowTarget(1.0f, 4.0f, 8.0f, 7.0f, 0), 0);
    EXPECT_EQ(ai->m_nWalkFlags & WALK_MOVING, WALK_FORWARD);
    scene.Frames(10, kTargetDt);
    EXPECT_NEAR(ai->m_pos.x, before.x, 0.01f) << "the body does not move without a path";

    // IsFollowEnded: modes 1 and 2 by 4 units from the AI's position, whatever is passed.
    ai->m_vTargetPos = VectorAdd(ai->m_pos, cVector3(4.0f, 0, 0));
    EXPECT_EQ(ai->IsFollowEnded(1.0f, 0.0f, 1), 1);
    EXPECT_EQ(ai->IsFollowEnded(2.7f, 100.0f, 0), 1);
    ai->m_vTargetPos = VectorAdd(ai->m_pos, cVector3(4.01f, 0, 0));
    EXPECT_EQ(ai->IsFollowEnded(1.0f, 100.0f, 1), 0);
    // Mode 5 with use distance 0 never ends; with it, by the distance.
    EXPECT_EQ(ai->IsFollowEnded(5.0f, 100.0f, 0), 0);
    EXPECT_EQ(ai->IsFollowEnded(5.0f, 4.02f, 1), 1);
    // Mode 3: each call counts the frame time down.
    ai->m_fFrameTime = 0.25f;
    ai->m_fFollowTimeOut = 0.5f;
    EXPECT_EQ(ai->IsFollowEnded(3.0f, 0.0f, 0), 0);
    EXPECT_EQ(ai->IsFollowEnded(3.0f, 0.0f, 0), 1);
    EXPECT_FLOAT_EQ(ai->m_fFollowTimeOut, 0.0f);
    // Mode 3 with the time-out already out answers 2 before moving.
    EXPECT_EQ(ai->RunFollowTarget(3.0f, 4.0f, 8.0f, 7.0f, 0), 2);
    ai->ResetTarget();
    EXPECT_EQ(ai->RunFollowTarget(1.0f, 4.0f, 8.0f, 7.0f, 0), 2);
    EXPECT_EQ(ai->StartWalkToTarget(1.0f), 0);
    EXPECT_EQ(ai->RunWalkToTarget(1.0f, 0, 0.5f), 0);
}

// Walking to a hint node arrives within the arrival distance plus its stop radius; without the
// path grid a walk that gains too little stops with 2.
TEST(AiTargets, WalkToHintNodeArrival)
{
    RegisterTargetTestClasses();
    tPathFindingScope scope;
    g_aiUsePathFinding = 0;
    objtest::cScene scene(kTargetRoom);
    cObjBaseAI* ai = QuietTargetAI(scene, cVector3(10, 0, 10));
    cObjHintNode* node =
        scene.SpawnAs<cObjHintNode>("info_hintnode", cVector3(10, 1, 12), {{"stop radius", "1.0"}});
    ASSERT_TRUE(ai && node);
    scene.Frames(2, kTargetDt);
    cVector3 gun;
    ai->GetGunPos(gun);
    ai->SetTarget(node);
    for (float d : {1.49f, 1.51f})
    {
        ai->m_vTargetPos = cVector3(gun.x, gun.y, gun.z + d);
        ai->m_fClosestDist = 100.0f;
        EXPECT_EQ(ai->RunWalkToTarget(1.0f, 0, 0.5f), d < 1.5f ? 2 : 1) << d;
    }
    // Progress below 0.0008 a frame stops the walk.
    ai->m_vTargetPos = cVector3(gun.x, gun.y, gun.z + 5.0f);
    ai->m_fClosestDist = 5.0005f;
    EXPECT_EQ(ai->RunWalkToTarget(1.0f, 0, 0.5f), 2);
    ai->ResetTarget();
}

// Pain: a head hit is over at once; a spine hit plays "shoot_torso" and then the loop for the
// loop count drawn from (2, 3); the nine zones' hit moves.
TEST(AiTargets, PainTable)
{
    RegisterTargetTestClasses();
    objtest::cScene scene(kTargetRoom);
    cObjBaseAI* ai = QuietTargetAI(scene, cVector3(10, 0, 10));
    ASSERT_NE(ai, nullptr);
    scene.Frames(2, kTargetDt);
    ai->m_nLastHitType = 1;
    ai->m_nPainState = -1;
    EXPECT_EQ(ai->Pain(), 0);
    EXPECT_EQ(ai->m_nPainState, -1);
    const int hitMoves[9] = {57, 49, 51, 50, 52, 53, 55, 54, 56};
    for (int zone = 4; zone <= 12; ++zone)
    {
        ai->m_nLastHitType = zone;
        ai->m_nPainState = -1;
        EXPECT_EQ(ai->Pain(), 1) << zone;
        EXPECT_EQ(ai->m_nPainState, 0);
        EXPECT_EQ(ai->m_moveState & ~kMoveIdKeepBit, hitMoves[zone - 4]) << zone;
        EXPECT_EQ(ai->m_nPainLoops, 2) << "(2, 3) gives 2 + rand() % 1";
    }
    ai->m_nLastHitType = 13;
    ai->m_nPainState = -1;
    EXPECT_EQ(ai->Pain(), 0);
    // Equal bounds take the minimum without a draw.
    ai->m_nPainLoopsMin = ai->m_nPainLoopsMax = 4;
    ai->m_nLastHitType = 4;
    ai->m_nPainState = -1;
    srand(9);
    EXPECT_EQ(ai->Pain(), 1);
    EXPECT_EQ(ai->m_nPainLoops, 4);
    const int next = rand();
    srand(9);
    EXPECT_EQ(next, rand()) << "no draw was made";
}
