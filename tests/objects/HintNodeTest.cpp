// Hint nodes: their keys and defaults, the class script, the schedule list, uses and occupancy,
// an AI that targets one, the cover search against a brute-force reference on a room with a
// pillar, and the demo level's cover nodes.
#include "ObjectsTestSupport.h"
#include "WorldEntityTestSupport.h"
#include "objects/ai/ObjBaseAI.h"
#include "objects/ai/ObjHintNode.h"
#include "platform/Crt.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A room of 60 x 60 units with a pillar of 2 x 2 units at (30, 30), reaching the ceiling.
const char* const kHintPillarRoom = "room 0 0 0 6000 512 6000\ncrate 2900 0 2900 3100 512 3100\n"
                                    "contents 2 1\nno sky\nno light\nvis none\n";

cObjHintNode* HintNodeAt(objtest::cScene& scene, const cVector3& pos,
                         const std::vector<std::pair<std::string, std::string>>& keys = {})
{
    return scene.SpawnAs<cObjHintNode>("info_hintnode", pos, keys);
}
} // namespace

// Absent keys keep the constructor's values (stop radius 0, not the class script's 0.5); given
// keys are read by their kind, names without regard to case; behaviour 7 lists 18, 1, 7.
TEST(HintNode, KeysDefaultsAndScheduleList)
{
    objtest::RegisterObjectTestClasses();
    cObjManager manager;
    cObjHintNode* plain = dynamic_cast<cObjHintNode*>(manager.CreateEntity("info_hintnode", 0));
    ASSERT_NE(plain, nullptr);
    manager.AddEntity(plain);
    plain->Spawn();
    EXPECT_EQ(plain->m_fStopRadius, 0.0f);
    EXPECT_EQ(plain->m_nPlayAnimation, -1);
    EXPECT_EQ(plain->m_nProperties, 0);
    EXPECT_EQ(plain->m_nScheduleCount, 0);
    EXPECT_EQ(plain->GetSchedule(), -1);
    EXPECT_TRUE(plain->m_flags & 0x10);
    EXPECT_TRUE(plain->m_properties & 1);
    EXPECT_FLOAT_EQ(plain->m_bound.m_max.x - plain->m_bound.m_min.x, 0.2f);

    cObjHintNode* n = dynamic_cast<cObjHintNode*>(manager.CreateEntity("info_hintnode", 0));
    const std::pair<const char*, const char*> keys[] = {{"Stop Radius", "1.5"},
                                                        {"turn direction", "1 0 -1"},
                                                        {"minimum wait", "2"},
                                                        {"maximum wait", "4"},
                                                        {"PROPERTIES", "41"},
                                                        {"play animation", "78"},
                                                        {"behaviour", "7"},
                                                        {"crouch", "1"},
                                                        {"run", "1"}};
    for (const auto& [k, v] : keys)
        EXPECT_EQ(n->ParseKey(k, v), 1) << k;
    manager.AddEntity(n);
    n->Spawn();
    EXPECT_FLOAT_EQ(n->m_fStopRadius, 1.5f);
    EXPECT_FLOAT_EQ(n->m_vTurnDirection.x, 1.0f);
    EXPECT_FLOAT_EQ(n->m_vTurnDirection.z, -1.0f);
    EXPECT_FLOAT_EQ(n->m_fMinWait, 2.0f);
    EXPECT_FLOAT_EQ(n->m_fMaxWait, 4.0f);
    EXPECT_EQ(n->m_nProperties, 41);
    EXPECT_EQ(n->m_nPlayAnimation, 78);
    EXPECT_EQ(n->m_nCrouch, 1);
    EXPECT_EQ(n->m_nRun, 1);
    ASSERT_EQ(n->m_nScheduleCount, 3);
    EXPECT_EQ(n->m_nSchedules[0], 18);
    EXPECT_EQ(n->m_nSchedules[1], 1);
    EXPECT_EQ(n->m_nSchedules[2], 7);
    // Each code a third of the time.
    srand(7);
    int counts[3] = {};
    for (int i = 0; i < 30000; ++i)
    {
        const int code = n->GetSchedule();
        counts[code == 18 ? 0 : code == 1 ? 1 : 2] += 1;
    }
    for (int c : counts)
        EXPECT_NEAR(c / 30000.0, 1.0 / 3.0, 0.02);
    manager.DeleteAllObjects();
}

// The class script lists the nine keys in order with their texts, typos and all.
TEST(HintNode, ClassScriptKeys)
{
    objtest::RegisterObjectTestClasses();
    cObjEntity::s_classKeys.m_written = 1;
    cObjHintNode::s_classKeys.m_written = 0;
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    cObjHintNode node;
    node.DumpKeys(file);
    std::string text(size_t(ftell(file)), '\0');
    rewind(file);
    ASSERT_EQ(fread(text.data(), 1, text.size(), file), text.size());
    fclose(file);
    cObjEntity::s_classKeys.m_written = 0;
    cObjHintNode::s_classKeys.m_written = 0;
    const char* const inOrder[] = {
        "info_hintnode",
        "Path hint node used by characters for active idle",
        "Radius around the hint node where the entitity will stop,properties",
        "Direction to face when hint node reached",
        "Minimum time in secs to wait here",
        "Maximum time in secs to wait here",
        "Hint node properties",
        "Animation to play when hintnode reached",
        "Behaviour to randomly select from",
        "Should I crouch or should I not? This is the question!",
        "Should I run or should I not? This is the another question!"};
    size_t at = 0;
    for (const char* piece : inOrder)
    {
        const size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << "\n" << text;
        at = found;
    }
    EXPECT_NE(text.find("Take cover"), std::string::npos);
    EXPECT_NE(text.find("Custom 3"), std::string::npos);
}

// Use clears "Enabled by trigger" and turns "Block here" into the released mark; occupancy
// counts the mark, a chain's texts and a waiting trigger.
TEST(HintNode, UseAndOccupancy)
{
    objtest::RegisterObjectTestClasses();
    cObjManager manager;
    struct tCase
    {
        int properties;
        const char* target;
        const char* targetName;
        int occupiedMark;
        int occupied;
        int afterUse;
        int occupiedAfterUse;
    } cases[] = {
        {0, nullptr, nullptr, 0, 0, 0, 0},       {4, nullptr, nullptr, 0, 1, 0, 0},
        {8, nullptr, nullptr, 0, 0, 0x10, 0},    {12, nullptr, nullptr, 0, 1, 0x10, 0},
        {0x18, nullptr, nullptr, 0, 0, 0x10, 0}, {0x10, nullptr, nullptr, 0, 0, 0x10, 0},
        {0, "next", nullptr, 0, 1, 0, 1},        {0, nullptr, "me", 0, 1, 0, 1},
        {0, nullptr, nullptr, 1, 1, 0, 1},       {33, nullptr, nullptr, 0, 0, 33, 0},
    };
    for (const tCase& c : cases)
    {
        cObjHintNode* n = dynamic_cast<cObjHintNode*>(manager.CreateEntity("info_hintnode", 0));
        n->ParseKey("properties", std::to_string(c.properties).c_str());
        if (c.target)
            n->ParseKey("target", c.target);
        if (c.targetName)
            n->ParseKey("target_name", c.targetName);
        manager.AddEntity(n);
        n->Spawn();
        n->Occupy(c.occupiedMark);
        EXPECT_EQ(n->IsOccupied(), c.occupied) << c.properties;
        n->Use(1, nullptr);
        EXPECT_EQ(n->m_nProperties, c.afterUse) << c.properties;
        EXPECT_EQ(n->IsOccupied(), c.occupiedAfterUse) << c.properties;
        n->Use(1, nullptr);
        EXPECT_EQ(n->m_nProperties, c.afterUse) << "a second use changes nothing";
    }
    manager.DeleteAllObjects();
}

// An AI that targets a node marks it occupied and aims within its stop radius; letting it go
// frees it, and a random pick skips occupied nodes and the previous target.
TEST(HintNode, TargetingMarksTheNode)
{
    objtest::cScene scene(kHintPillarRoom);
    cObjHintNode* node = HintNodeAt(scene, cVector3(10, 1, 10), {{"stop radius", "1.0"}});
    cObjHintNode* other = HintNodeAt(scene, cVector3(12, 1, 10));
    cObjBaseAI* ai = scene.SpawnAs<cObjBaseAI>("obj_baseai", cVector3(11, 0, 14));
    ASSERT_TRUE(node && other && ai);
    ai->m_bDisabled = 1;
    scene.Relink();
    const int refs = node->m_refCount;
    for (int i = 0; i < 200; ++i)
    {
        ai->SetTarget(node);
        EXPECT_EQ(node->m_bOccupied, 1);
        EXPECT_LE(std::fabs(ai->m_vTargetPos.x - node->m_pos.x), 1.0f);
        EXPECT_LE(std::fabs(ai->m_vTargetPos.z - node->m_pos.z), 1.0f);
    }
    EXPECT_EQ(node->m_refCount, refs + 1);
    EXPECT_EQ(node->m_nTargetedCount, 0);
    ai->ResetTarget();
    EXPECT_EQ(node->m_bOccupied, 0);
    EXPECT_EQ(node->m_refCount, refs);

    // Random pick: the current target is the previous one, and the other is taken.
    ai->m_bHintWalker = 1;
    ai->SetTarget(node);
    ai->FindRandomHintNode();
    EXPECT_EQ(ai->m_aiTarget, other);
    EXPECT_EQ(node->m_bOccupied, 0);
    EXPECT_EQ(other->m_bOccupied, 1);
    // With the other one occupied by someone else, nothing is free.
    ai->ResetTarget();
    other->Occupy(1);
    ai->SetTarget(node);
    ai->FindRandomHintNode();
    EXPECT_EQ(ai->m_aiTarget, nullptr);
}

namespace
{
// The reference cover search: every hint node of the table within the maximum of the AI's gun
// position and in its sight, free, within the distances of the point; the farthest hidden one
// (a blocked line to the point), else the farthest.
cObjEntity* CoverByReference(cObjBaseAI* ai, cObjManager& manager, const cVector3& point,
                             float minimum, float maximum)
{
    cVector3 eye;
    ai->GetGunPos(eye);
    cObjEntity *best = nullptr, *hidden = nullptr;
    float bestD = -1, hiddenD = -1;
    for (int i = 0; i < manager.m_nEntities; ++i)
    {
        cObjHintNode* n = dynamic_cast<cObjHintNode*>(manager.GetEntity(i));
        if (!n || n->IsOccupied())
            continue;
        cVector3 g;
        n->GetGunPos(g);
        if (VectorSubtract(g, eye).Length() > maximum || !g_world->EntSeeEnt(ai, eye, n, g, 0x201))
            continue;
        const float d = VectorSubtract(n->m_pos, point).Length();
        if (d < minimum || d > maximum)
            continue;
        if (d >= bestD)
            bestD = d, best = n;
        if (d > hiddenD && g_world->Point2Point(n->m_pos, point, 0x33) == 0)
            hiddenD = d, hidden = n;
    }
    return hidden ? hidden : best;
}
} // namespace

// Cover from a point beside the pillar: a hidden node 10 units away wins over a visible one 28
// away; of two hidden ones the farther wins; without hidden ones the farthest; the distance
// limits count inclusively; the search agrees with the reference for many random layouts.
TEST(HintNode, CoverSearch)
{
    objtest::cScene scene(kHintPillarRoom);
    cObjBaseAI* ai = scene.SpawnAs<cObjBaseAI>("obj_baseai", cVector3(22, 0, 30));
    ASSERT_NE(ai, nullptr);
    ai->m_bDisabled = 1;
    const cVector3 threat(30, 1.6f, 24);
    // Behind the pillar as seen from the threat: hidden; across the room: in its view.
    cObjHintNode* hidden10 = HintNodeAt(scene, cVector3(30, 1, 34));
    cObjHintNode* visible28 = HintNodeAt(scene, cVector3(2, 1, 24));
    scene.Relink();
    EXPECT_EQ(ai->FindCoverHintNode(threat, 3.0f, 50.0f), hidden10);
    cObjHintNode* hidden20 = HintNodeAt(scene, cVector3(30, 1, 44));
    scene.Relink();
    EXPECT_EQ(ai->FindCoverHintNode(threat, 3.0f, 50.0f), hidden20);
    hidden10->Occupy(1);
    hidden20->Occupy(1);
    EXPECT_EQ(ai->FindCoverHintNode(threat, 3.0f, 50.0f), visible28);
    visible28->Occupy(1);
    EXPECT_EQ(ai->FindCoverHintNode(threat, 3.0f, 50.0f), nullptr);
    // Exactly at both limits counts; just inside them does not (the others are taken).
    hidden10->Occupy(0);
    const cVector3 near(33, 1, 34), far(30, 1, 24);
    EXPECT_EQ(ai->FindCoverHintNode(near, 3.0f, 50.0f), hidden10);
    EXPECT_EQ(ai->FindCoverHintNode(near, 3.01f, 50.0f), nullptr);
    EXPECT_EQ(ai->FindCoverHintNode(far, 3.0f, 10.0f), hidden10);
    EXPECT_EQ(ai->FindCoverHintNode(far, 3.0f, 9.99f), nullptr);
    visible28->Occupy(0);
    hidden20->Occupy(0);

    srand(11);
    std::vector<cObjHintNode*> nodes;
    for (int i = 0; i < 40; ++i)
        nodes.push_back(
            HintNodeAt(scene, cVector3(float(2 + rand() % 56), 1.0f, float(2 + rand() % 56))));
    scene.Relink();
    int hiddenAnswers = 0;
    for (int k = 0; k < 60; ++k)
    {
        for (cObjHintNode* n : nodes)
            n->Occupy(rand() % 4 == 0);
        const cVector3 p(float(1 + rand() % 58), 1.0f, float(1 + rand() % 58));
        const float minimum = float(rand() % 10), maximum = float(20 + rand() % 40);
        cObjEntity* expected = CoverByReference(ai, scene.m_manager, p, minimum, maximum);
        cObjEntity* got = ai->FindCoverHintNode(p, minimum, maximum);
        EXPECT_EQ(got, expected) << k;
        if (got && g_world->Point2Point(got->m_pos, p, 0x33) == 0)
            ++hiddenAnswers;
    }
    // The layouts exercise both answers.
    EXPECT_GT(hiddenAnswers, 5);
    EXPECT_LT(hiddenAnswers, 60);
}

// Room 7 of the demo level: from each of the room's three AIs, the cover search against someone
// in the west doorway picks the farther of the two "Take cover" nodes behind the crate, then the
// nearer one once the farther is taken. The crate is what hides them: both have a blocked line to
// the doorway, while the room's other free nodes within the search's distances lie in its view.
TEST(HintNode, DemoRoomSevensCoverNodesHideFromTheWestDoorway)
{
    movertest::cLevelGame game("demo.lvl", true);
    ASSERT_TRUE(game.m_ready);
    // One more frame links every entity on the server's side, whose links sight reads.
    game.m_harness.Frame(1.0f / 60.0f);
    struct ServerSide
    {
        int m_side = GetBspSide();
        ServerSide() { SetBspSide(1); }
        ~ServerSide() { SetBspSide(m_side); }
    } serverSide;
    auto inRoom7 = [](const cObjEntity* e)
    {
        return !(e->m_flags & kEntityFlagRemove) && e->m_pos.x >= 53.76f &&
               e->m_pos.x <= 58.88f && e->m_pos.z >= 0.0f && e->m_pos.z <= 5.12f;
    };
    std::vector<cObjBaseAI*> ais;
    for (int n = 0; cObjEntity* e = game.FindByClass("obj_baseai", n); ++n)
        if (inRoom7(e))
            ais.push_back(static_cast<cObjBaseAI*>(e));
    ASSERT_EQ(ais.size(), 3u);
    std::vector<cObjHintNode*> cover, others;
    for (int n = 0; cObjEntity* e = game.FindByClass("info_hintnode", n); ++n)
        if (inRoom7(e))
        {
            auto* node = static_cast<cObjHintNode*>(e);
            (node->m_nProperties & HINTNODE_TAKE_COVER ? cover : others).push_back(node);
        }
    ASSERT_EQ(cover.size(), 2u);
    cObjHintNode* farther = cover[0];
    cObjHintNode* nearer = cover[1];
    const cVector3 threat(53.76f, 1.6f, 2.56f);
    auto distance = [&](const cObjEntity* e) { return VectorSubtract(e->m_pos, threat).Length(); };
    if (distance(farther) < distance(nearer))
        std::swap(farther, nearer);
    for (cObjHintNode* node : cover)
    {
        EXPECT_GE(distance(node), 3.0f);
        EXPECT_EQ(g_world->Point2Point(node->m_pos, threat, 0x33), 0) << "hidden";
        EXPECT_EQ(node->IsOccupied(), 0);
    }
    for (cObjHintNode* node : others)
        if (distance(node) >= 3.0f && !node->IsOccupied())
        {
            EXPECT_NE(g_world->Point2Point(node->m_pos, threat, 0x33), 0)
                << "in view: " << node->m_pos.x << " " << node->m_pos.z;
        }
    for (cObjBaseAI* ai : ais)
    {
        SCOPED_TRACE(std::to_string(ai->m_pos.x) + " " + std::to_string(ai->m_pos.z));
        EXPECT_EQ(ai->FindCoverHintNode(threat, 3.0f, 50.0f), farther);
        farther->Occupy(1);
        EXPECT_EQ(ai->FindCoverHintNode(threat, 3.0f, 50.0f), nearer);
        farther->Occupy(0);
    }
}
