// AIs on a real path grid: two rooms joined by a corridor, built with its grid as the level
// builder writes it and loaded as the game loads a level. Ten AIs ask at once, beyond the grid's
// three searches a frame, and still walk their stretches to a destination each in the
// other room, arriving within its radius (those jammed twice in the doorway fail and are sent
// again); the node buffer holds the grid nodes of the request's path.
#include "LevelBuilder.h"
#include "ObjectsTestSupport.h"
#include "game/World.h"
#include "foundation/debug/Memory.h"
#include "objects/ai/ObjBaseAI.h"
#include "world/path/PathGrid.h"
#include "world/path/PathGridBuilder.h"

#include <cmath>
#include <cstdio>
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

// 64 AIs on the grid for 1,000 frames, sent back and forth between the rooms: they walk their
// stretches, meet in the corridor and step aside, jam (most of them) and are sent again, and
// dodge where they stand. Their locomotion (stepping aside, the stuck window, the destination and the walk)
// allocates nothing of its own: a call that allocates either asked the grid (whose request
// arrays are the grid's own), changed the character's move (the model's animation blend) or
// grew the node buffer past its high-water mark.
TEST(AiMemory, SixtyFourAIsWalkWithoutAllocating)
{
    objtest::cScene scene(kAiPathLevel);
    std::vector<cObjBaseAI*> ais;
    std::vector<cObjEntity*> goals;
    for (int i = 0; i < 64; ++i)
    {
        const int side = i % 2;
        const int k = i / 2;
        const float x = (side ? 15.0f : 1.5f) + float(k % 8) * 1.0f;
        cObjBaseAI* ai =
            scene.SpawnAs<cObjBaseAI>("obj_baseai", cVector3(x, 0, 1.5f + float(k / 8) * 2.0f));
        ASSERT_NE(ai, nullptr);
        ai->m_bDisabled = 1;
        ais.push_back(ai);
        goals.push_back(scene.Spawn(
            "info_hintnode",
            cVector3((side ? 2.0f : 16.0f) + float(k % 8), 1, 1.5f + float(k / 8) * 2.2f)));
        ASSERT_NE(goals.back(), nullptr);
    }
    // Each AI's goal is in the other room; the way back is the spawn point's mirror.
    std::vector<cObjEntity*> homes;
    for (int i = 0; i < 64; ++i)
    {
        homes.push_back(scene.Spawn("info_hintnode", VectorAdd(ais[i]->m_pos, cVector3(0, 1, 0))));
        ASSERT_NE(homes.back(), nullptr);
    }
    scene.Frames(2);
    cAiGridLevel grid(scene);
    ASSERT_TRUE(grid.Ready());

    std::vector<int> leg(64, 0), restUntil(64, -1);
    for (int i = 0; i < 64; ++i)
        ais[i]->SetCurrentDestination(goals[i], 1.0f);
    auto counted = [] { return GetMemoryStatistics().m_smalloc + GetMemoryStatistics().m_snew; };
    struct tRequestMark
    {
        int32_t* m_path;
        int32_t* m_primary;
        int32_t m_pathCount, m_primaryCount, m_leg, m_searches;
        cVector3 m_start, m_goal;
        bool operator==(const tRequestMark& o) const
        {
            return m_path == o.m_path && m_primary == o.m_primary &&
                   m_pathCount == o.m_pathCount && m_primaryCount == o.m_primaryCount &&
                   m_leg == o.m_leg && m_searches == o.m_searches && m_start.x == o.m_start.x &&
                   m_start.y == o.m_start.y && m_start.z == o.m_start.z &&
                   m_goal.x == o.m_goal.x && m_goal.y == o.m_goal.y && m_goal.z == o.m_goal.z;
        }
    };
    auto mark = [](cObjBaseAI* ai)
    {
        const tPathRequest& r = ai->m_pathRequest;
        return tRequestMark{r.m_path,         r.m_primaryPath, r.m_pathCount,
                            r.m_primaryCount, r.m_legIndex,    cPathGrid::GetSearchesThisFrame(),
                            r.m_start,        r.m_goal};
    };
    int64_t unexplained = 0, clean = 0, gridCalls = 0, growths = 0, moveChanges = 0;
    int bumps = 0, dodges = 0, arrivals = 0, jams = 0;
    // One locomotion call of an AI, its allocations accounted.
    auto call = [&](cObjBaseAI* ai, auto&& step)
    {
        // A waiting AI (a stand-still stretch beyond the frame's searches) asks the grid again,
        // which may hand back arrays at the same addresses.
        const bool waiting = ai->m_bPathWaiting != 0;
        const tRequestMark before = mark(ai);
        const int32_t size = ai->m_nPathNodeBufSize;
        // A new move starts the model's blend of animations, which is the model layer's own.
        const int move = ai->m_moveState;
        // A new path resets the closest distance (which these calls do not read): a re-plan
        // from the same spot may get the same request back.
        // Every new request sets its height to -1 (sizes unset) before the search, even one that
        // fails: another negative height marks the calls that did not ask.
        const float closest = ai->m_fClosestDist;
        const float height = ai->m_pathRequest.m_height;
        ai->m_fClosestDist = -1.0f;
        ai->m_pathRequest.m_height = -2.0f;
        const int64_t allocations = counted();
        auto result = step();
        const int64_t made = counted() - allocations;
        const bool planned =
            ai->m_fClosestDist == 9999999.0f || ai->m_pathRequest.m_height != -2.0f;
        if (ai->m_fClosestDist == -1.0f)
            ai->m_fClosestDist = closest;
        if (ai->m_pathRequest.m_height == -2.0f)
            ai->m_pathRequest.m_height = height;
        const bool grew = ai->m_nPathNodeBufSize > size;
        growths += grew;
        if (waiting || planned || !(mark(ai) == before))
            ++gridCalls;
        else if (ai->m_moveState != move)
            ++moveChanges;
        else if (made != (grew ? 1 : 0))
            unexplained += made;
        else
            ++clean;
        return result;
    };
    SetMemoryStatistics(1);
    for (int frame = 0; frame < 1000; ++frame)
    {
        cPathGrid::ResetSearchBudget();
        for (int i = 0; i < 64; ++i)
        {
            cObjBaseAI* ai = ais[i];
            ai->m_fFrameTime = 1.0f / 60.0f;
            if (ai->m_bDodging && ai->m_physModel && ai->m_physModel->m_movementDone)
                ai->m_bDodging = 0;
            if (restUntil[i] >= 0)
            {
                // Standing at a goal: a dodge now and then, then the way back.
                if (frame % 20 == i % 20 && !ai->m_bDodging)
                {
                    call(ai, [&] { ai->Strafe(); return 0; });
                    dodges += ai->m_bDodging;
                }
                if (frame >= restUntil[i])
                {
                    restUntil[i] = -1;
                    leg[i] ^= 1;
                    ai->SetCurrentDestination(leg[i] ? homes[i] : goals[i], 1.0f);
                }
                continue;
            }
            if (ai->m_bMakingWay)
            {
                ++bumps;
                if (call(ai, [&] { return ai->MakeWay(ai->m_bMakeWayKeepFacing); }))
                    continue;
                ai->m_bMakingWay = 0;
                ai->m_bSteppingAside = 0;
            }
            call(ai, [&] { ai->UpdateStuckDetector(); return 0; });
            const int status = call(ai, [&] { return ai->GoToDestination(1); });
            if (status == -3 || status == -4)
            {
                ++jams;
                ai->SetCurrentDestination(leg[i] ? homes[i] : goals[i], 1.0f);
            }
            else if (status == -1)
            {
                ++arrivals;
                restUntil[i] = frame + 90;
            }
        }
        scene.Frame(1.0f / 60.0f);
    }
    SetMemoryStatistics(0);
    EXPECT_EQ(unexplained, 0);
    // They did all of it, mostly without the grid.
    EXPECT_GT(clean, 30000);
    EXPECT_GT(gridCalls, 64);
    EXPECT_GT(bumps, 0);
    EXPECT_GT(dodges, 0);
    EXPECT_GT(arrivals, 0);
    std::printf("clean %lld, grid %lld, moves %lld, growths %lld, bumps %d, dodges %d, "
                "arrivals %d, jams %d\n",
                (long long)clean, (long long)gridCalls, (long long)moveChanges,
                (long long)growths, bumps, dodges, arrivals, jams);
}
