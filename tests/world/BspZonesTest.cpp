// The zone walk: sound against rays from random cameras, tight against a reference that clips
// each portal exactly, and the walk's edge cases (closed portals, the portal plane, cycles,
// entities in several leaves, the vis switch, the sky cells).

#include "WorldTestSupport.h"
#include "render/Camera.h"
#include "world/bsp/BspShadow.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <set>

using namespace worldtest;

namespace
{
const tLevel& Grid(int n)
{
    static std::map<int, tLevel> levels;
    auto it = levels.find(n);
    if (it == levels.end())
        it = levels.emplace(n, BuildGrid(n)).first;
    return it->second;
}

cCamera MakeCamera(const cVector3& pos, float pitch, float yaw)
{
    cCamera camera;
    camera.SetProjection(90.0f, 0.75f, 1.0f, 1.0f, 20000.0f);
    camera.SetRotation(pitch, yaw, 0.0f);
    camera.SetPosition(pos);
    return camera;
}


// Reference walk: the same zone graph, each portal's quad clipped exactly against the
// accumulated frustum, the next frustum narrowed by the clipped polygon's edges.
struct cReferenceWalk
{
    const cBspTree& tree;
    cVector3 eye;
    const uint8_t* row;
    std::set<int> zones;
    int calls = 0;
    std::vector<int> onPath;

    void Walk(int zone, const std::vector<tBspPlane>& frustum)
    {
        ++calls;
        zones.insert(zone);
        onPath.push_back(zone);
        const tBspZone& z = tree.m_zones[zone];
        const int32_t* list = tree.GetZonePortalList(zone);
        for (int k = 0; k < z.m_portalCount; ++k)
        {
            const tBspZonePortal& portal = tree.m_zonePortals[list[k]];
            if (!(portal.m_flags & 1))
                continue;
            const int s = zone == portal.m_side[0] ? 0 : 1;
            const int other = portal.m_side[s ^ 1];
            if (std::find(onPath.begin(), onPath.end(), other) != onPath.end())
                continue;
            if (row)
            {
                bool seen = false;
                for (int p = portal.m_firstPiece; p < portal.m_firstPiece + portal.m_pieceCount; ++p)
                {
                    const int a = tree.m_pieces[p].m_side[0], b = tree.m_pieces[p].m_side[1];
                    seen |= ((row[a >> 3] >> (a & 7)) & 1) && ((row[b >> 3] >> (b & 7)) & 1);
                }
                if (!seen)
                    continue;
            }
            const tBspPlane& plane = tree.m_planes[portal.m_plane];
            const float e = DotProduct(plane.m_normal, eye) - plane.m_dist;
            if ((e < 0.0f) != (s == 1))
                continue;
            cVector3 poly[64], out[64];
            int n = 4;
            for (int i = 0; i < 4; ++i)
                poly[i] = portal.m_corners[i];
            for (const tBspPlane& f : frustum)
            {
                // Inside is n . p < d; ClipWinding keeps n . p - d <= 0.
                n = ClipWinding(poly, n, f.m_normal, f.m_dist, out, 64);
                std::copy(out, out + n, poly);
                if (n < 3)
                    break;
            }
            if (n < 3)
                continue;
            std::vector<tBspPlane> next;
            tBspPlane p0 = plane;
            if (s == 1)
                p0 = tree.m_planes[portal.m_plane ^ 1];
            next.push_back(p0);
            next.push_back(frustum[1]);
            for (int i = 0; i < n; ++i)
            {
                const cVector3 a = VectorSubtract(poly[i], eye), b = VectorSubtract(poly[(i + 1) % n], eye);
                tBspPlane edge{};
                edge.m_normal = s == 0 ? CrossProduct(a, b) : CrossProduct(b, a);
                edge.m_dist = DotProduct(edge.m_normal, eye);
                edge.m_signBits = (uint16_t)GetSignBits(edge.m_normal);
                next.push_back(edge);
            }
            Walk(other, next);
        }
        onPath.pop_back();
    }
};

struct tRayCount
{
    int m_rays = 0;
    int m_misses = 0;
};

// Eye rays through a grid of the view, against the frame's marks: each surface a ray hits beyond
// the near plane must be marked, unless the ray grazes it, hits it near an edge or passes a
// closed portal first.
void CountEyeRays(cBspTree& tree, const cCamera& camera, int columns, int rows, tRayCount& count)
{
    const cVector3& eye = camera.m_vPos;
    for (int gy = 0; gy < rows; ++gy)
        for (int gx = 0; gx < columns; ++gx)
        {
            const float point[2] = {(gx + 0.5f) / float(columns), (gy + 0.5f) / float(rows)};
            cVector3 dir;
            camera.GetRay(point, dir);
            tRayHit hit;
            // A ray along a face may hit no surface the tree can name; nothing to check then.
            if (tree.RayHit(eye, dir, 20000.0f, &hit, BSP_MASK_SURFACE) != 1 || hit.m_surface < 0)
                continue;
            const float t = VectorSubtract(hit.m_point, eye).Length();
            if (DotProduct(VectorSubtract(hit.m_point, eye), camera.m_vDir) <= camera.m_fZNear)
                continue;
            const tBspSurface& s = tree.m_surfaces[hit.m_surface];
            if (std::fabs(DotProduct(tree.m_planes[s.m_plane].m_normal, dir)) < 0.01f)
                continue;
            bool nearEdge = false;
            for (int a = 0; a < 3; ++a)
                if (s.m_bounds.m_max[a] - s.m_bounds.m_min[a] > 0.0f &&
                    (hit.m_point[a] - s.m_bounds.m_min[a] < 0.5f ||
                     s.m_bounds.m_max[a] - hit.m_point[a] < 0.5f))
                    nearEdge = true;
            if (nearEdge || worldtest::CrossesClosedPortal(tree, eye, dir, t))
                continue;
            ++count.m_rays;
            if (s.m_frame != (int32_t)tree.m_frameCounter)
                ++count.m_misses;
        }
}

int WalkedZones(const cBspTree& tree, std::set<int>* out)
{
    int count = 0;
    for (int z = 0; z < tree.m_zoneCount; ++z)
        if (tree.m_zones[z].m_frame == (int32_t)tree.m_frameCounter - 1)
        {
            ++count;
            if (out)
                out->insert(z);
        }
    return count;
}
} // namespace

TEST(BspZones, SoundAgainstRays)
{
    const tLevel& level = Grid(10);
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
    std::mt19937 rng(16);
    tRayCount count;
    // The walk together with the builder's "vis zones" rows.
    for (int c = 0; c < 120; ++c)
    {
        const cVector3 eye = RandomAirPoint(level.m_model, rng);
        const cCamera camera =
            MakeCamera(eye, std::uniform_real_distribution<float>(-60, 60)(rng),
                       std::uniform_real_distribution<float>(0, 360)(rng));
        tree.SetViewCamera(&camera);
        tree.DrawZones(1, 1);
        CountEyeRays(tree, camera, 32, 24, count);
    }
    EXPECT_GT(count.m_rays, 20000);
    EXPECT_EQ(count.m_misses, 0) << "of " << count.m_rays << " rays";
}

TEST(BspZones, EyesOnPortalPlanesSeeThroughThem)
{
    // Every open portal of a grid and of an L-shaped run of rooms and corridors: eyes at its
    // centre and near its corners (the corridor's corners), exactly on its plane and a quarter
    // of the near distance to either side, looking into either zone, along the plane and across
    // it at 45 degrees.
    const tLevel shape = []
    {
        tLevelDescription d;
        std::string error;
        EXPECT_EQ(ParseLevelDescription(SmallLevels()[2].second, d, error), 1) << error;
        return BuildLevel(d);
    }();
    for (const tLevel* level : {&Grid(3), &shape})
    {
        cBspTree tree;
        ASSERT_EQ(tree.LoadFromMemory(level->m_bytes.data(), level->m_bytes.size(), kNoRender), 1);
        tRayCount count;
        int onPlane = 0;
        for (int p = 0; p < tree.m_zonePortalCount; ++p)
        {
            const tBspZonePortal& portal = tree.m_zonePortals[p];
            const tBspPlane& plane = tree.m_planes[portal.m_plane];
            ASSERT_LT(plane.m_type, 3);
            const int axis = plane.m_type, b = (axis + 1) % 3, c = (axis + 2) % 3;
            cVector3 centre(0, 0, 0);
            for (const cVector3& corner : portal.m_corners)
                centre = VectorAdd(centre, VectorScale(corner, 0.25f));
            std::vector<cVector3> eyes = {centre};
            for (const cVector3& corner : portal.m_corners)
            {
                cVector3 eye = corner;
                eye[b] += centre[b] > corner[b] ? 2.0f : -2.0f;
                eye[c] += centre[c] > corner[c] ? 2.0f : -2.0f;
                eyes.push_back(eye);
            }
            cVector3 across(0, 0, 0), along(0, 0, 0);
            across[axis] = 1.0f;
            along[b == 1 ? c : b] = 1.0f;
            const cVector3 looks[8] = {across,
                                       VectorNegate(across),
                                       along,
                                       VectorNegate(along),
                                       VectorAdd(across, along),
                                       VectorSubtract(across, along),
                                       VectorAdd(VectorNegate(across), along),
                                       VectorSubtract(VectorNegate(across), along)};
            for (cVector3 eye : eyes)
                for (float offset : {0.0f, 0.25f, -0.25f})
                {
                    eye[axis] = plane.m_dist + offset;
                    onPlane += offset == 0.0f && DotProduct(plane.m_normal, eye) == plane.m_dist;
                    for (const cVector3& look : looks)
                    {
                        cCamera camera;
                        camera.SetProjection(90.0f, 0.75f, 1.0f, 1.0f, 20000.0f);
                        camera.SetTarget(eye, VectorAdd(eye, look),
                                         fabsf(look.y) > 0.5f ? g_axisZ : g_axisY);
                        tree.SetViewCamera(&camera);
                        tree.DrawZones(1, 0);
                        CountEyeRays(tree, camera, 16, 12, count);
                    }
                }
        }
        EXPECT_EQ(onPlane, tree.m_zonePortalCount * 5);
        EXPECT_GT(count.m_rays, tree.m_zonePortalCount * 5000);
        EXPECT_EQ(count.m_misses, 0) << "of " << count.m_rays << " rays";
    }
}

TEST(BspZones, TightAgainstExactClipping)
{
    for (int grid : {4, 10})
    {
        const tLevel& level = Grid(grid);
        cBspTree tree;
        ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
        std::mt19937 rng(1600 + grid);
        int64_t walkCalls = 0, referenceCalls = 0;
        for (int c = 0; c < 300; ++c)
        {
            const cVector3 eye = RandomAirPoint(level.m_model, rng);
            const cCamera camera =
                MakeCamera(eye, std::uniform_real_distribution<float>(-45, 45)(rng),
                           std::uniform_real_distribution<float>(0, 360)(rng));
            tree.SetViewCamera(&camera);
            tree.DrawZones(1, 0);
            const int leaf = tree.GetLeaf(eye, 0);
            ASSERT_GE(leaf, 0);
            cReferenceWalk reference{tree, eye, tree.GetVisRow(leaf)};
            std::vector<tBspPlane> frustum(camera.m_frustumPlane, camera.m_frustumPlane + 6);
            reference.Walk(tree.m_leaves[leaf].m_zone, frustum);
            std::set<int> walked;
            WalkedZones(tree, &walked);
            for (int z : reference.zones)
                EXPECT_TRUE(walked.count(z)) << "zone " << z << " camera " << c;
            walkCalls += tree.m_drawCounters[BSP_DRAW_ZONES];
            referenceCalls += reference.calls;
            EXPECT_LE(tree.m_drawCounters[BSP_DRAW_ZONES], tree.m_zoneCount);
        }
        EXPECT_LE(walkCalls, referenceCalls * 5 / 2) << "grid " << grid;
    }
}

TEST(BspZones, ClosedPortalsThePortalPlaneAndTheVisSwitch)
{
    const tLevel& level = Grid(4);
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
    // Pick an open portal and look straight through it from side A.
    int chosen = -1;
    for (int p = 0; p < tree.m_zonePortalCount && chosen < 0; ++p)
        if (tree.m_zonePortals[p].m_flags & 1)
            chosen = p;
    ASSERT_GE(chosen, 0);
    tBspZonePortal& portal = tree.m_zonePortals[chosen];
    const tBspPlane& plane = tree.m_planes[portal.m_plane];
    cVector3 centre(0, 0, 0);
    for (const cVector3& c : portal.m_corners)
        centre = VectorAdd(centre, VectorScale(c, 0.25f));
    // The camera looks along -n from the front (side A) of the plane.
    const cVector3 back = VectorNegate(plane.m_normal);
    auto look = [&](const cVector3& eye, const cVector3& forward)
    {
        cCamera camera;
        camera.SetProjection(90.0f, 0.75f, 1.0f, 1.0f, 20000.0f);
        camera.SetTarget(eye, VectorAdd(eye, forward), fabsf(forward.y) > 0.9f ? g_axisZ : g_axisY);
        return camera;
    };
    const int sideA = portal.m_side[0], sideB = portal.m_side[1];
    {
        const cCamera camera = look(VectorAdd(centre, VectorScale(plane.m_normal, 20.0f)), back);
        tree.SetViewCamera(&camera);
        tree.DrawZones(1, 0);
        std::set<int> walked;
        WalkedZones(tree, &walked);
        ASSERT_TRUE(walked.count(sideA));
        EXPECT_TRUE(walked.count(sideB));
        // Closed, the zone behind it is hidden though the camera looks straight at it.
        tree.SetPortalState(chosen, 0);
        tree.DrawZones(1, 0);
        walked.clear();
        WalkedZones(tree, &walked);
        EXPECT_FALSE(walked.count(sideB));
        tree.SetPortalState(chosen, 1);
    }
    {
        // On the plane, in zone A's leaf: the portal passes from side A.
        const cVector3 eye = VectorAdd(centre, VectorScale(plane.m_normal, 0.0f));
        if (tree.GetLeaf(eye, 0) >= 0 && tree.m_leaves[tree.GetLeaf(eye, 0)].m_zone == sideA)
        {
            const cCamera camera = look(eye, back);
            tree.SetViewCamera(&camera);
            tree.DrawZones(1, 0);
            std::set<int> walked;
            WalkedZones(tree, &walked);
            EXPECT_TRUE(walked.count(sideB));
        }
    }
    {
        // With the vis switch off, no row is in force; a level without VIS data the same.
        const cCamera camera = look(VectorAdd(centre, VectorScale(plane.m_normal, 20.0f)), back);
        tree.SetViewCamera(&camera);
        rVis = 0;
        tree.DrawZones(1, 0);
        EXPECT_EQ(tree.m_pvsRow, nullptr);
        const int offLeaves = tree.m_visibleLeafCount;
        rVis = 1;
        tree.DrawZones(1, 0);
        EXPECT_NE(tree.m_pvsRow, nullptr);
        EXPECT_GE(offLeaves, tree.m_visibleLeafCount);
        cBspTree noVis;
        ASSERT_EQ(noVis.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender & ~BSP_LOAD_VIS), 1);
        noVis.SetViewCamera(&camera);
        noVis.DrawZones(1, 0);
        EXPECT_EQ(noVis.m_pvsRow, nullptr);
        EXPECT_EQ(noVis.m_visibleLeafCount, offLeaves);
    }
}

TEST(BspZones, EntitiesAreQueuedOnceAndByKind)
{
    const tLevel& level = Grid(4);
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
    SetBspSide(0);
    const tBspZone& zone = tree.m_zones[0];
    const cVector3 eye(zone.m_bounds.m_min.x + 20, (zone.m_bounds.m_min.y + zone.m_bounds.m_max.y) / 2,
                       zone.m_bounds.m_min.z + 20);
    const cCamera camera = MakeCamera(eye, 0.0f, 45.0f);
    const cVector3 ahead = VectorAdd(eye, VectorScale(camera.m_vDir, 120.0f));
    cTestEntity big, near, far, plain, light, light2;
    // Spans many leaves of the room.
    big.SetBox(tAABB{{zone.m_bounds.m_min.x + 1, zone.m_bounds.m_min.y + 1, zone.m_bounds.m_min.z + 1},
                     {zone.m_bounds.m_max.x - 1, zone.m_bounds.m_min.y + 30, zone.m_bounds.m_max.z - 1}});
    auto around = [](const cVector3& p) { return tAABB{{p.x - 4, p.y - 4, p.z - 4}, {p.x + 4, p.y + 4, p.z + 4}}; };
    near.SetBox(around(ahead));
    near.m_pos = ahead;
    near.m_properties = 0x2000 | 0x4000;
    const cVector3 further = VectorAdd(eye, VectorScale(camera.m_vDir, 200.0f));
    far.SetBox(around(further));
    far.m_pos = further;
    far.m_properties = 0x2000 | 0x4000;
    plain.SetBox(around(ahead));
    plain.m_properties = 0x2000;
    light.SetBox(around(ahead));
    light.m_properties = 0x200;
    light2.SetBox(around(ahead));
    light2.m_properties = 0x100;
    for (cTestEntity* e : {&big, &near, &far, &plain, &light, &light2})
        tree.UpdateEntity(e);
    tree.SetViewCamera(&camera);
    tree.DrawZones(1, 0);
    EXPECT_EQ(tree.m_visibleEntityCount, 6);
    EXPECT_EQ(tree.m_drawQueues[0].Count(), 3); // big and the two lights
    ASSERT_EQ(tree.m_drawQueues[1].Count(), 2);
    EXPECT_EQ(tree.m_drawQueues[2].Count(), 1);
    EXPECT_EQ(tree.m_visibleLightCountA, 1);
    EXPECT_EQ(tree.m_visibleLightCountB, 1);
    // Keys along the view axis; the queue is sorted only when drawn.
    const float k0 = tree.m_drawQueues[1].Get(0)->m_key, k1 = tree.m_drawQueues[1].Get(1)->m_key;
    EXPECT_NEAR(std::min(k0, k1), 120.0f, 0.01f);
    EXPECT_NEAR(std::max(k0, k1), 200.0f, 0.01f);
    for (cTestEntity* e : {&big, &near, &far, &plain, &light, &light2})
        tree.ClearEntity(e);
}

TEST(BspZones, SkyCellsThroughSkySurfaces)
{
    cRecordingRender services;
    cRenderScope scope(&services);
    const tLevel& level = Grid(4);
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), BSP_LOAD_ALL), 1);
    ASSERT_NE(tree.m_sky, nullptr);
    ASSERT_GT(tree.m_skyEnd, 0);
    // Under a sky surface looking up.
    const tBspSurface& sky = tree.m_surfaces[tree.m_drawOrder[0]];
    const cVector3 under((sky.m_bounds.m_min.x + sky.m_bounds.m_max.x) / 2, sky.m_bounds.m_min.y - 100,
                         (sky.m_bounds.m_min.z + sky.m_bounds.m_max.z) / 2);
    ASSERT_GE(tree.GetLeaf(under, 0), 0);
    cCamera up;
    up.SetProjection(90.0f, 0.75f, 1.0f, 1.0f, 20000.0f);
    up.SetTarget(under, VectorAdd(under, g_axisY), g_axisZ);
    tree.SetViewCamera(&up);
    tree.DrawZones(1, 1);
    EXPECT_GT(tree.m_skySurfacesSeen, 0);
    EXPECT_GT(tree.m_skyCellTotal, 0);
    EXPECT_GT(tree.m_skyCellCounts[2] + tree.m_skyCellCounts[3] + tree.m_skyCellCounts[0] +
                  tree.m_skyCellCounts[1] + tree.m_skyCellCounts[4] + tree.m_skyCellCounts[5],
              0);
    const int total = tree.m_skyCellTotal;
    EXPECT_LT(total, 6 * 64);
    // "Detailed Sky" off: no cell.
    g_detailedSky = 0;
    tree.DrawZones(1, 1);
    EXPECT_EQ(tree.m_skyCellTotal, 0);
    g_detailedSky = 1;
    // Looking down at the floor no sky surface is seen.
    cCamera down;
    down.SetProjection(90.0f, 0.75f, 1.0f, 1.0f, 20000.0f);
    down.SetTarget(under, VectorSubtract(under, g_axisY), g_axisZ);
    tree.SetViewCamera(&down);
    tree.DrawZones(1, 1);
    EXPECT_EQ(tree.m_skySurfacesSeen, 0);
    EXPECT_EQ(tree.m_skyCellTotal, 0);
}

// The sky is drawn around the eye with the game's own camera, whose far plane is 500 units away:
// a built level's sky box must lie inside it, or the sky rooms show black.
TEST(BspZones, TheBuiltSkyBoxLiesInsideTheGameCamerasFarPlane)
{
    cRecordingRender services;
    cRenderScope scope(&services);
    cBspTree tree;
    const tLevel& level = Grid(4);
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), BSP_LOAD_ALL), 1);
    ASSERT_NE(tree.m_sky, nullptr);
    const float far = 500.0f;
    float farthest = 0.0f;
    for (int f = 0; f < 6; ++f)
        for (const tBspSkyCell& cell : tree.m_sky[f].m_cells)
            for (const tBspVertex& v : cell.m_corners)
                farthest = std::max(farthest, v.m_pos.Length());
    EXPECT_GT(farthest, 10.0f) << "a sky box that small would cut into the level";
    EXPECT_LT(farthest, far);
}

TEST(BspZones, VisRowsFollowLinesOfDoorways)
{
    // Four rooms in a row joined by corridors, so the last one shows from the first only through
    // three doorways and rooms in a row; a fifth room off the second one's side wall, around a
    // corner from the first.
    tLevelDescription d;
    std::string error;
    ASSERT_EQ(ParseLevelDescription(
                  "room 0 0 0 512 256 512\ncorridor 512 0 192 768 192 320\n"
                  "room 768 0 0 1280 256 512\ncorridor 1280 0 192 1536 192 320\n"
                  "room 1536 0 0 2048 256 512\ncorridor 2048 0 192 2304 192 320\n"
                  "room 2304 0 0 2816 256 512\ncorridor 960 0 512 1088 192 768\n"
                  "room 768 0 768 1280 256 1280\nvis zones\nno sky\nno models\npage 64\ntexel 32\n",
                  d, error),
              1)
        << error;
    const tLevel level = BuildLevel(d);
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
    auto leafAt = [&](const cVector3& p) { return tree.GetLeaf(p, 0); };
    auto sees = [&](int from, int to)
    {
        const uint8_t* row = tree.GetVisRow(from);
        return row && (row[to >> 3] >> (to & 7) & 1) != 0;
    };
    const int first = leafAt(cVector3(100, 100, 256)), last = leafAt(cVector3(2700, 100, 256));
    const int side = leafAt(cVector3(1024, 100, 1200));
    ASSERT_GE(first, 0);
    ASSERT_GE(last, 0);
    ASSERT_GE(side, 0);
    ASSERT_EQ(tree.Point2Point(cVector3(100, 100, 256), cVector3(2700, 100, 256), BSP_MASK_SURFACE), 1);
    EXPECT_TRUE(sees(first, last));
    EXPECT_TRUE(sees(last, first));
    EXPECT_FALSE(sees(first, side));
    EXPECT_FALSE(sees(side, first));

    // Ray oracle: every point a ray from an air point passes before it hits the level lies in a
    // leaf of the start leaf's row.
    std::mt19937 rng(1616);
    int checked = 0, misses = 0;
    for (int r = 0; r < 6000; ++r)
    {
        const cVector3 eye = RandomAirPoint(level.m_model, rng);
        const cVector3 dir = RandomDirection(rng);
        tRayHit hit;
        if (tree.RayHit(eye, dir, 20000.0f, &hit, BSP_MASK_SURFACE) != 1)
            continue;
        const int from = leafAt(eye);
        const float t = VectorSubtract(hit.m_point, eye).Length() - 0.5f;
        for (int k = 1; k <= 16 && from >= 0; ++k)
        {
            const int to = leafAt(VectorAdd(eye, VectorScale(dir, t * k / 16.0f)));
            if (to < 0)
                continue;
            ++checked;
            misses += !sees(from, to);
        }
    }
    EXPECT_GT(checked, 50000);
    EXPECT_EQ(misses, 0) << "of " << checked;

    // The rows cull: fewer pairs than every leaf seeing every leaf.
    size_t pairs = 0;
    for (int i = 0; i < tree.m_leafCount; ++i)
        for (int j = 0; j < tree.m_leafCount; ++j)
            pairs += sees(i, j);
    EXPECT_LT(pairs, (size_t)tree.m_leafCount * tree.m_leafCount);
}
