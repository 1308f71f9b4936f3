// Shadow projection onto the level: the light camera, the receivers against a brute-force clip of
// every visible surface, and the edge cases (uncut receivers, the depth limit, parallel walls,
// surfaces that never receive, bending of point lights, leaves listed twice, alpha and uv).

#include "WorldTestSupport.h"
#include "render/Camera.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>

using namespace worldtest;

namespace
{
const tLevel& Grid4()
{
    static const tLevel level = BuildGrid(4);
    return level;
}

using tPolygonKey = std::multiset<std::tuple<long, long, long>>;

tPolygonKey Key(const cVector3* points, int n)
{
    tPolygonKey key;
    for (int i = 0; i < n; ++i)
        key.insert({std::lround(points[i].x * 10), std::lround(points[i].y * 10), std::lround(points[i].z * 10)});
    return key;
}

struct cShadowFixture
{
    cShadowFixture()
    {
        EXPECT_EQ(m_tree.LoadFromMemory(Grid4().m_bytes.data(), Grid4().m_bytes.size(), BSP_LOAD_ALL), 1);
    }
    // Marks the frame from a camera in the first room looking at its floor.
    void Look(const cVector3& eye, const cVector3& at)
    {
        m_camera.SetProjection(90.0f, 0.75f, 1.0f, 1.0f, 20000.0f);
        m_camera.SetTarget(eye, at, fabsf(VectorSubtract(at, eye).y) > 0.99f * VectorSubtract(at, eye).Length() ? g_axisZ : g_axisY);
        m_tree.SetViewCamera(&m_camera);
        m_tree.DrawZones(1, 0);
    }
    cRecordingRender m_services;
    cRenderScope m_scope{&m_services};
    cCamera m_camera;
    cBspTree m_tree;
};

// Brute force: every surface marked this frame (world surfaces and brush sides alike) that may
// receive, clipped against planes 1 to 8 of the volume and culled by plane 0.
std::multiset<tPolygonKey> BruteForce(const cBspTree& tree, const cVector3& L, const cVector3* winding,
                                      float depth, const float* box)
{
    tBspPlane planes[9];
    tPlane p0;
    MakePlane(winding[0], winding[1], winding[2], p0);
    planes[0].m_normal = p0.m_normal;
    planes[0].m_dist = p0.m_dist;
    planes[1].m_normal = VectorNegate(p0.m_normal);
    planes[1].m_dist = depth - p0.m_dist;
    for (int i = 0; i < 4; ++i)
    {
        cVector3 e = VectorSubtract(winding[i], winding[(i + 1) & 3]);
        e.Normalize();
        planes[2 + i].m_normal = CrossProduct(e, L);
        planes[2 + i].m_dist = DotProduct(planes[2 + i].m_normal, winding[i]);
    }
    for (int k = 0; k < 3; ++k)
    {
        cVector3 n(0, 0, 0);
        n[k] = L[k] >= 0.0f ? -1.0f : 1.0f;
        planes[6 + k].m_normal = n;
        planes[6 + k].m_dist = L[k] >= 0.0f ? -box[k] : box[3 + k];
    }
    for (tBspPlane& p : planes)
        p.m_signBits = (uint16_t)GetSignBits(p.m_normal);
    std::set<int> candidates;
    const int32_t frame = (int32_t)tree.m_frameCounter;
    for (int s = 0; s < tree.m_surfaceCount; ++s)
        candidates.insert(s);
    std::multiset<tPolygonKey> out;
    for (int s : candidates)
    {
        const tBspSurface& surface = tree.m_surfaces[s];
        if (surface.m_frame != frame || (surface.m_flags & (1 | 0x10 | 0x20)) ||
            DotProduct(tree.m_planes[surface.m_plane].m_normal, L) > 0.0f)
            continue;
        // Sides of translucent, undrawn or shadowless brushes do not receive.
        bool skip = false;
        for (int b = 0; b < tree.m_brushCount && !skip; ++b)
            for (int k = tree.m_brushes[b].m_firstSide; k < tree.m_brushes[b].m_firstSide + tree.m_brushes[b].m_sideCount; ++k)
                if (tree.m_brushSides[k].m_surface == s &&
                    ((tree.m_brushes[b].m_flags & (0x4 | 0x8 | 0x100)) || tree.m_brushes[b].m_frame != frame))
                    skip = true;
        if (skip)
            continue;
        float sbox[6];
        AABBToFloats(surface.m_bounds, sbox);
        if (BoxOutsidePlane(sbox, &planes[0]))
            continue;
        cVector3 poly[300], next[300];
        int n = surface.m_vertexCount;
        for (int k = 0; k < n; ++k)
            poly[k] = tree.GetSurfaceVertices(s)[k].m_pos;
        for (int p = 1; p < 9 && n >= 3; ++p)
        {
            n = ClipWinding(poly, n, planes[p].m_normal, planes[p].m_dist, next, 300);
            std::copy(next, next + n, poly);
        }
        if (n < 3)
            continue;
        const cVector3 normal = tree.m_planes[surface.m_plane].m_normal;
        for (int k = 0; k < n; ++k)
            poly[k] = VectorAdd(poly[k], VectorScale(normal, 0.01f));
        out.insert(Key(poly, n));
    }
    return out;
}

void Winding(const tShadowProjection& r, cVector3* c)
{
    const cVector3 b = VectorScale(r.m_axisB, r.m_height / 2), a = VectorScale(r.m_axisA, r.m_width / 2);
    c[0] = VectorSubtract(VectorAdd(r.m_eye, b), a);
    c[1] = VectorAdd(VectorAdd(r.m_eye, b), a);
    c[2] = VectorAdd(VectorSubtract(r.m_eye, b), a);
    c[3] = VectorSubtract(VectorSubtract(r.m_eye, b), a);
}
} // namespace

TEST(BspShadow, ReceiversMatchABruteForceClip)
{
    cShadowFixture f;
    const tBspZone& zone = f.m_tree.m_zones[0];
    const tAABB& room = zone.m_bounds;
    const cVector3 centre((room.m_min.x + room.m_max.x) / 2, room.m_min.y, (room.m_min.z + room.m_max.z) / 2);
    f.Look(VectorAdd(centre, cVector3(-150, 180, -150)), centre);
    std::mt19937 rng(118);
    int compared = 0;
    for (int trial = 0; trial < 40; ++trial)
    {
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        cVector3 L(u(rng) * 0.8f, -1.0f, u(rng) * 0.8f);
        L.Normalize();
        const cVector3 c(centre.x + u(rng) * 120, room.m_min.y + 20 + u(rng) * 10, centre.z + u(rng) * 120);
        const float half = 8 + 6 * (u(rng) + 1);
        const float box[6] = {c.x - half, c.y - half, c.z - half, c.x + half, c.y + half, c.z + half};
        tShadowProjection r;
        f.m_tree.DirLightProjectBound(L, 40.0f, 0, box, &r, 1);
        cVector3 winding[4];
        Winding(r, winding);
        tShadowPolygon polygons[256];
        cVector3 points[1024];
        int pc = 256, ptc = 1024;
        f.m_tree.DirProjectWinding(L, winding, 40.0f, box, 1, polygons, points, &pc, &ptc);
        std::set<tPolygonKey> ours;
        for (int p = 0; p < pc; ++p)
            ours.insert(Key(points + polygons[p].m_firstPoint, polygons[p].m_pointCount));
        const std::multiset<tPolygonKey> brute = BruteForce(f.m_tree, L, winding, 40.0f, box);
        const std::set<tPolygonKey> bruteSet(brute.begin(), brute.end());
        EXPECT_EQ(ours, bruteSet) << "trial " << trial;
        compared += (int)ours.size();
        // Alpha inside 0..255, uv inside [0, 1] under the box, fan indices inside the vertices.
        ASSERT_EQ(r.m_vertices, f.m_tree.m_shadowVertices);
        for (int v = 0; v < r.m_vertexCount; ++v)
        {
            EXPECT_EQ(r.m_vertices[v].m_colour & 0xffffff, 0u);
            EXPECT_GE(r.m_vertices[v].m_u, -0.001f);
            EXPECT_LE(r.m_vertices[v].m_u, 1.001f);
            EXPECT_GE(r.m_vertices[v].m_v, -0.001f);
            EXPECT_LE(r.m_vertices[v].m_v, 1.001f);
        }
        for (int k = 0; k < r.m_indexCount; ++k)
            EXPECT_LT(r.m_indices[k], r.m_vertexCount);
    }
    EXPECT_GT(compared, 40);
}

TEST(BspShadow, LightCameraAndEdgeCases)
{
    cShadowFixture f;
    const tAABB& room = f.m_tree.m_zones[0].m_bounds;
    const cVector3 centre((room.m_min.x + room.m_max.x) / 2, room.m_min.y, (room.m_min.z + room.m_max.z) / 2);
    f.Look(VectorAdd(centre, cVector3(-150, 180, -150)), centre);
    const float box[6] = {centre.x - 10, centre.y + 5, centre.z - 10, centre.x + 10, centre.y + 25, centre.z + 10};

    // Straight down: the world x axis stands in for the horizontal part; the eye is on the top.
    tShadowProjection r;
    f.m_tree.DirLightProjectBound(g_axisNegY, 5.0f, 0, box, &r, 0);
    EXPECT_EQ(r.m_vertexCount, 0);
    EXPECT_FLOAT_EQ(r.m_eye.y, centre.y + 25);
    EXPECT_FLOAT_EQ(r.m_width, 20.0f);
    EXPECT_FLOAT_EQ(r.m_height, 20.0f);
    EXPECT_NEAR(fabsf(r.m_axisA.z), 1.0f, 1e-6);

    // Depth 30 below the top reaches the floor 25 below: the floor is cut only by the sides; the
    // walls are parallel to the light and receive where the volume reaches them (it does not).
    f.m_tree.DirLightProjectBound(g_axisNegY, 30.0f, 0, box, &r, 1);
    ASSERT_GT(r.m_vertexCount, 0);
    for (int v = 0; v < r.m_vertexCount; ++v)
    {
        EXPECT_NEAR(r.m_vertices[v].m_pos.y, centre.y + 0.01f, 1e-3);
        // 192 at the top plane falling linearly to 0 at the depth limit.
        const float top = centre.y + 25.0f;
        EXPECT_EQ(r.m_vertices[v].m_colour >> 24,
                  (uint32_t)((r.m_vertices[v].m_pos.y - (top - 30.0f)) * (192.0f / 30.0f)));
    }
    // A depth that ends above the floor receives nothing.
    f.m_tree.DirLightProjectBound(g_axisNegY, 20.0f, 0, box, &r, 1);
    EXPECT_EQ(r.m_vertexCount, 0);

    // A leaf listed twice contributes its receivers twice.
    f.m_tree.DirLightProjectBound(g_axisNegY, 30.0f, 0, box, &r, 1);
    const int once = r.m_vertexCount;
    const int leaf = f.m_tree.GetLeaf(cVector3(centre.x, centre.y + 1, centre.z), 0);
    ASSERT_GE(leaf, 0);
    ASSERT_LT(f.m_tree.m_visibleLeafCount, f.m_tree.m_leafCount);
    f.m_tree.m_visibleLeaves[f.m_tree.m_visibleLeafCount++] = leaf;
    f.m_tree.DirLightProjectBound(g_axisNegY, 30.0f, 0, box, &r, 1);
    EXPECT_GT(r.m_vertexCount, once);
    f.m_tree.m_visibleLeafCount--;

    // A light along a wall (n . L = 0) lets the wall receive: a box against the first room's
    // -x wall with a light along +z, down a little.
    const float wallBox[6] = {room.m_min.x - 5, centre.y + 40, centre.z - 10, room.m_min.x + 15, centre.y + 60, centre.z + 10};
    cVector3 along(0.0f, 0.0f, 1.0f);
    f.Look(cVector3(room.m_min.x + 200, centre.y + 100, centre.z + 200), cVector3(room.m_min.x, centre.y + 50, centre.z + 100));
    f.m_tree.DirLightProjectBound(along, 100.0f, 0, wallBox, &r, 1);
    bool wallReceives = false;
    for (int v = 0; v < r.m_vertexCount; ++v)
        wallReceives |= fabsf(r.m_vertices[v].m_pos.x - (room.m_min.x + 0.01f)) < 1e-3f;
    EXPECT_TRUE(wallReceives);

    // Point lights: below the box by more than 0.3 projects upwards; just below bends; above
    // always falls at least 0.2 per unit step; one at the box centre projects straight down.
    const cVector3 c(centre.x, centre.y + 15, centre.z);
    f.m_tree.PointLightProjectBound(cVector3(c.x + 3, box[1] - 1.0f, c.z), 100.0f, 0, box, &r, 0);
    EXPECT_GT(r.m_direction.y, 0.0f);
    f.m_tree.PointLightProjectBound(cVector3(c.x + 30, box[1] - 0.1f, c.z), 100.0f, 0, box, &r, 0);
    const cVector3 d0 = VectorSubtract(c, cVector3(c.x + 30, box[1] - 0.1f, c.z));
    cVector3 expected = d0;
    expected.Normalize();
    expected.y = (expected.y + 0.2f) * ((box[1] - 0.1f) - box[1]) * -3.3333333f - 0.2f;
    expected.Normalize();
    EXPECT_NEAR(r.m_direction.y, expected.y, 1e-5);
    f.m_tree.PointLightProjectBound(cVector3(c.x + 300, box[4], c.z), 100.0f, 0, box, &r, 0);
    EXPECT_NEAR(r.m_direction.y / sqrtf(r.m_direction.x * r.m_direction.x + r.m_direction.z * r.m_direction.z), -0.2f, 1e-5);
    f.m_tree.PointLightProjectBound(c, 100.0f, 0, box, &r, 0);
    EXPECT_FLOAT_EQ(r.m_direction.y, -1.0f);

    // A point light below the top plane fades from above 255: the alpha is clamped.
    // A tall thin box beside the -x wall, the light one unit off its +x face near its bottom:
    // the bent direction tilts the top plane so that the light lies below it.
    const float thin[6] = {room.m_min.x + 1, centre.y + 5, centre.z - 2, room.m_min.x + 5, centre.y + 45, centre.z + 2};
    const cVector3 low(thin[3] + 1, thin[1] + 1, centre.z);
    f.Look(cVector3(room.m_min.x + 150, centre.y + 60, centre.z + 40), cVector3(room.m_min.x, centre.y + 30, centre.z));
    f.m_tree.PointLightProjectBound(low, 60.0f, 0, thin, &r, 1);
    const cVector3 w = VectorNegate(r.m_direction);
    const float C = DotProduct(w, r.m_eye);
    const float depth = 60.0f - (DotProduct(w, low) - C);
    int clamped = 0;
    ASSERT_GT(r.m_vertexCount, 0);
    for (int v = 0; v < r.m_vertexCount; ++v)
    {
        const float raw = (DotProduct(w, r.m_vertices[v].m_pos) - (C - depth)) * (255.0f / 60.0f);
        const uint32_t want = raw >= 255.0f ? 255u : (raw > 0.0f ? (uint32_t)raw : 0u);
        EXPECT_NEAR((double)(r.m_vertices[v].m_colour >> 24), (double)want, 1.0);
        clamped += raw > 255.0f;
    }
    EXPECT_GT(clamped, 0);

    // Empty outputs and a winding that faces away.
    int pc = 0, ptc = 1024;
    cVector3 winding[4];
    tShadowPolygon polygons[4];
    cVector3 points[1024];
    f.m_tree.DirLightProjectBound(g_axisNegY, 30.0f, 0, box, &r, 0);
    Winding(r, winding);
    f.m_tree.DirProjectWinding(g_axisNegY, winding, 30.0f, box, 1, polygons, points, &pc, &ptc);
    EXPECT_EQ(pc, 0);
    EXPECT_EQ(ptc, 0);
    pc = 4, ptc = 1024;
    f.m_tree.DirProjectWinding(g_axisY, winding, 30.0f, box, 1, polygons, points, &pc, &ptc);
    EXPECT_EQ(pc, 0);
}

TEST(BspShadow, ClipWindingKeepsTheInside)
{
    const cVector3 square[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    cVector3 out[8];
    // x <= 1 keeps half; a point on the plane is emitted once.
    int n = ClipWinding(square, 4, g_axisX, 1.0f, out, 8);
    EXPECT_EQ(n, 4);
    n = ClipWinding(square, 4, g_axisX, 2.0f, out, 8);
    EXPECT_EQ(n, 4);
    n = ClipWinding(square, 4, g_axisX, -1.0f, out, 8);
    EXPECT_EQ(n, 0);
    n = ClipWinding(square, 4, cVector3(1, 1, 0), 1.0f, out, 8);
    EXPECT_EQ(n, 3);
}
