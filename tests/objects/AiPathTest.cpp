// AIs on a real path grid: two rooms joined by a corridor, built with its grid as the level
// builder writes it and loaded as the game loads a level. Ten AIs ask at once, beyond the grid's
// three searches a frame, and still walk their stretches to a destination each in the
// other room, arriving within its radius (those jammed twice in the doorway fail and are sent
// again); the node buffer holds the grid nodes of the request's path.
#include "LevelBuilder.h"
#include "ObjectsTestSupport.h"
#include "game/World.h"
#include "objects/ai/ObjBaseAI.h"
#include "world/path/PathGrid.h"
#include "world/path/PathGridBuilder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
const char* const kAiPathLevel = "room 0 0 0 1000 256 1000\ncorridor 1000 0 300 1400 192 700\n"
                                 "room 1400 0 0 2400 256 1000\n"
                                 "contents 2 1\nno sky\nno light\nvis none\n";

// The scene's level written with its path grid and loaded as the game's level; the scene's own
// tree stays the world the entities live in (the two are built from the same text).
class cAiGridLevel
{
public:
    explicit cAiGridLevel(objtest::cScene& scene) : m_sceneTree(g_world)
    {
        tLevelDescription d;
        std::string error;
        if (!ParseLevelDescription(kAiPathLevel, d, error))
            return;
        tBuiltLevel level;
        cLevelBuilder builder;
        if (!builder.Build(d, level, error))
            return;
        std::vector<uint8_t> bytes = WriteLevel(level);
        cPathGridBuilder grid;
        for (const tLevelAirBox& air : d.m_air)
            grid.AddFloor(air.m_box.m_min.x, air.m_box.m_min.z, air.m_box.m_max.x,
                          air.m_box.m_max.z, air.m_box.m_min.y);
        grid.AddTouchingDoorways();
        if (!grid.BuildForLevel(bytes))
            return;
        scene.m_files.Write("Bsp/aipath.bsp", std::string(bytes.begin(), bytes.end()));
        scene.m_files.Rescan();
        // The loader releases the world it finds: the scene's tree is not its to release.
        g_world = nullptr;
        const int loaded = WorldLoadMap("aipath");
        if (!loaded)
        {
            g_world = m_sceneTree;
            return;
        }
        m_loaded = g_world;
        g_world = m_sceneTree;
    }
    ~cAiGridLevel()
    {
        if (m_loaded)
        {
            g_world = m_loaded;
            WorldUnLoadMap();
        }
        g_world = m_sceneTree;
    }
    bool Ready() const { return m_loaded && GetWorldPathGrid(); }

private:
    cBspTree* m_sceneTree;
    cBspTree* m_loaded = nullptr;
};
} // namespace

TEST(AiPath, TenAIsBeyondTheSearchBudgetReachTheOtherRoom)
{
    objtest::cScene scene(kAiPathLevel);
    std::vector<cObjBaseAI*> ais;
    for (int i = 0; i < 10; ++i)
    {
        cObjBaseAI* ai = scene.SpawnAs<cObjBaseAI>(
            "obj_baseai", cVector3(1.5f + float(i % 5) * 1.6f, 0, 2.0f + float(i / 5) * 3.0f));
        ASSERT_NE(ai, nullptr);
        ai->m_bDisabled = 1;
        ais.push_back(ai);
    }
    // A goal each, spread over the far room.
    std::vector<cObjEntity*> goals;
    for (int i = 0; i < 10; ++i)
    {
        goals.push_back(scene.Spawn(
            "info_hintnode", cVector3(16.0f + float(i % 5) * 1.8f, 1, 2.0f + float(i / 5) * 4.0f)));
        ASSERT_NE(goals.back(), nullptr);
    }
    scene.Frames(2);
    cAiGridLevel grid(scene);
    ASSERT_TRUE(grid.Ready());
    cPathGrid* pathGrid = GetWorldPathGrid();

    for (size_t k = 0; k < ais.size(); ++k)
        ais[k]->SetCurrentDestination(goals[k], 1.0f);
    std::vector<int> arrivedAt(ais.size(), -1), firstStretch(ais.size(), -1);
    int longest = 0, retries = 0, bumps = 0;
    for (int frame = 0; frame < 1800; ++frame)
    {
        cPathGrid::ResetSearchBudget();
        for (size_t k = 0; k < ais.size(); ++k)
        {
            cObjBaseAI* ai = ais[k];
            if (arrivedAt[k] >= 0)
                continue;
            ai->m_fFrameTime = 1.0f / 60.0f;
            // The update's order: a bumped AI steps aside before it thinks.
            if (ai->m_bMakingWay)
            {
                ++bumps;
                if (ai->MakeWay(ai->m_bMakeWayKeepFacing))
                    continue;
                ai->m_bMakingWay = 0;
                ai->m_bSteppingAside = 0;
            }
            ai->UpdateStuckDetector();
            const int status = ai->GoToDestination(1);
            if (status == -3)
            {
                // Jammed in the doorway twice: the destination failed, as a task would see it,
                // and is set again.
                EXPECT_EQ(ai->m_nStuckCount, 2) << "AI " << k << " failed at frame " << frame;
                ++retries;
                ai->SetCurrentDestination(goals[k], 1.0f);
            }
            if (frame == 0)
            {
                EXPECT_EQ(status, 1);
                firstStretch[k] = ai->m_nPathNodeBufCount;
            }
            if (status == -1)
                arrivedAt[k] = frame;
            // The buffer holds the positions of the request's nodes, in its order.
            for (int n = 0; n < ai->m_nPathNodeBufCount; ++n)
            {
                const cVector3& p = pathGrid->GetNode(ai->m_pathRequest.m_path[n]).m_pos;
                ASSERT_EQ(ai->m_pathNodeBuf[n].x, p.x);
                ASSERT_EQ(ai->m_pathNodeBuf[n].z, p.z);
            }
            longest = std::max(longest, ai->m_nPathNodeBufCount);
        }
        scene.Frame(1.0f / 60.0f);
        bool all = true;
        for (int a : arrivedAt)
            all = all && a >= 0;
        if (all)
            break;
    }
    // Three full searches in the first frame; the others got a one-node stretch and went on.
    int full = 0, single = 0;
    for (int n : firstStretch)
        (n > 1 ? full : single) += 1;
    EXPECT_LE(full, 3);
    EXPECT_GE(single, 7);
    EXPECT_GT(longest, 1);
    EXPECT_LT(retries, 60) << "jams, not a churn";
    EXPECT_GT(bumps, 0) << "they met on the way";
    for (size_t k = 0; k < ais.size(); ++k)
    {
        EXPECT_GE(arrivedAt[k], 0) << "AI " << k;
        const float dx = ais[k]->m_pos.x - goals[k]->m_pos.x;
        const float dz = ais[k]->m_pos.z - goals[k]->m_pos.z;
        EXPECT_LT(std::sqrt(dx * dx + dz * dz), 1.0f) << "AI " << k;
        EXPECT_GT(ais[k]->m_pos.x, 14.0f) << "in the other room";
    }
}
