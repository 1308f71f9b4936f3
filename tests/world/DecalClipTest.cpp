// Decal clipping on the demo level against an independent convex clipper, and the edge cases of
// the cutting routines.

#include "DecalTestSupport.h"

#include "world/brushmodel/BspModelDecals.h"
#include "world/decal/DecalClip.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>

using namespace worldtest;
using namespace decaltest;

namespace
{
// Loads the demo level once for the whole suite, at a hundredth of its stored size, and gives each
// test its own render scope on the same services. The tree is shared, so a test that changes it,
// such as by swapping m_decalClip, has to put it back before it can return.
class DecalClip : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The scope made here ends with this function, which is why SetUp opens another on the
        // same services for each test. The services stay alive until after the tree is deleted.
        s_services = new cDecalServices;
        cRenderScope scope(s_services);
        s_tree = new cBspTree;
        const tLevel& level = DemoLevel();
        ASSERT_EQ(s_tree->LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(),
                                         BSP_LOAD_ALL & ~BSP_LOAD_LIGHTMAPS),
                  1);
        // All sizes in the fixture's tests, such as a half-width of 0.1 or the lift of 0.008, are
        // in these scaled units.
        s_tree->Scale(0.01f);
        // Which leaf each surface belongs to, and which surfaces a search may take at all.
        s_leafOf.assign(s_tree->m_surfaceCount, -1);
        // The reference clipper cuts only surfaces marked here: those listed by a leaf, plus the
        // sides of the brushes accepted below. Marks are only ever set, so a leaf's surface stays
        // a candidate even if a rejected brush also uses it.
        s_candidate.assign(s_tree->m_surfaceCount, 0);
        for (int l = 0; l < s_tree->m_leafCount; ++l)
        {
            const tBspLeaf& leaf = s_tree->m_leaves[l];
            for (int s = leaf.m_firstSurface; s < leaf.m_firstSurface + leaf.m_surfaceCount; ++s)
            {
                // A surface that no leaf lists keeps -1, and the tests then find a leaf from a
                // point just in front of it.
                s_leafOf[s] = l;
                s_candidate[s] = 1;
            }
        }
        for (int b = 0; b < s_tree->m_brushCount; ++b)
        {
            const tBspBrush& brush = s_tree->m_brushes[b];
            const bool takes =
                (brush.m_flags & BSP_BRUSH_STANDING) && !(brush.m_flags & BSP_BRUSH_CONTENT_8);
            for (int k = 0; k < brush.m_sideCount; ++k)
            {
                const int s = s_tree->m_brushSides[brush.m_firstSide + k].m_surface;
                // A side may have no surface, shown by a negative index, which must not be used to
                // index the array.
                if (s >= 0 && takes)
                    s_candidate[s] = 1;
            }
        }
    }
    static void TearDownTestSuite()
    {
        delete s_tree;
        delete s_services;
        s_tree = nullptr;
        s_services = nullptr;
    }
    void SetUp() override { m_scope = std::make_unique<cRenderScope>(s_services); }
    void TearDown() override { m_scope.reset(); }

    static cBspTree* s_tree;
    static cDecalServices* s_services;
    static std::vector<int> s_leafOf;
    static std::vector<int> s_candidate;
    std::unique_ptr<cRenderScope> m_scope;
};
cBspTree* DecalClip::s_tree = nullptr;
cDecalServices* DecalClip::s_services = nullptr;
std::vector<int> DecalClip::s_leafOf;
std::vector<int> DecalClip::s_candidate;

// Reads at most 32 vertices of the surface, so a longer outline would be cut short here. The
// points are widened to double precision for the reference calculations.
std::vector<tP> Outline(const cBspTree& tree, int surface)
{
    std::vector<tP> out;
    const tBspVertex* v = tree.GetSurfaceVertices(surface);
    for (int i = 0; i < tree.m_surfaces[surface].m_vertexCount && i < 32; ++i)
        out.push_back(P(v[i].m_pos));
    return out;
}

// The square as placed, computed here from the normal's own frame: x along (n.z, 0, -n.x),
// y = n x that, turned by the angle about n.
struct tSquare
{
    tP corner[4];
    float uv[4][2];
};

// Worked example: for the normal (0, 1, 0) at angle 0, e1 is (1, 0, 0) and e2 is (0, 0, -1), so
// corner 0 lies at the point plus (-h, 0, -h) and carries rect[0], rect[1]. Corner 1 follows along
// u and corner 3 along v, an order the texture check in the random test depends on.
tSquare PlaceSquare(const cVector3& point, const cVector3& normal, float h, float angleDeg,
                    const float rect[4])
{
    tP n = P(normal);
    n = Mul(n, 1.0 / Len(n));
    const double hxz = std::sqrt(n.x * n.x + n.z * n.z);
    // A normal pointing straight up or down has no horizontal part, so the division would be by
    // zero; the x axis is used instead.
    const tP e1 = hxz == 0.0 ? tP{1, 0, 0} : tP{n.z / hxz, 0.0, -n.x / hxz};
    const tP e2 = Cross(n, e1);
    const double a = angleDeg * 0.017453292519943295, c = std::cos(a), s = std::sin(a);
    const double local[4][2] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}};
    const float uv[4][2] = {{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]},
                            {rect[0], rect[3]}};
    tSquare sq;
    for (int k = 0; k < 4; ++k)
    {
        const double x = local[k][0] * c - local[k][1] * s, y = local[k][0] * s + local[k][1] * c;
        sq.corner[k] = Add(P(point), Add(Mul(e1, x), Mul(e2, y)));
        sq.uv[k][0] = uv[k][0];
        sq.uv[k][1] = uv[k][1];
    }
    return sq;
}

// Slides each corner along the plane's normal by its signed distance, so a corner 0.3 in front
// moves back by 0.3. This needs a unit normal. A square hit at a slant becomes a parallelogram,
// with corners in the same order.
std::vector<tP> ProjectSquare(const tSquare& sq, const tBspPlane& plane)
{
    std::vector<tP> out;
    const tP n = P(plane.m_normal);
    for (const tP& c : sq.corner)
        out.push_back(Sub(c, Mul(n, Dot(c, n) - plane.m_dist)));
    return out;
}

// The box holds its three minimums first, then its three maximums. The comparisons are strict, so
// bounds that merely touch do not overlap, the same rule BoundsThatOnlyTouchAreNotTaken checks on
// SplitRect.
bool BoxOverlap(const tAABB& b, const float box[6])
{
    return b.m_max.x > box[0] && b.m_min.x < box[3] && b.m_max.y > box[1] && b.m_min.y < box[4] &&
           b.m_max.z > box[2] && b.m_min.z < box[5];
}

struct tHit
{
    int leaf, surface;
    cVector3 point, normal;
};
} // namespace

// Areas are compared plane by plane rather than piece by piece, so the check does not depend on
// the order in which SplitRect returns its pieces. The fixed seed makes a failing hit index
// repeatable.
TEST_F(DecalClip, RandomHitsAgreeWithAnIndependentClipper)
{
    const cBspTree& tree = *s_tree;
    std::mt19937 rng(77);
    // Hits on floors and walls (not sky, water or glass).
    std::vector<int> targets;
    for (int s = 0; s < tree.m_surfaceCount; ++s)
    {
        const tBspSurface& surf = tree.m_surfaces[s];
        const std::string name = s_services->Name(tree.m_shaders[surf.m_shader].m_index);
        if (name == "wall" || name == "floor" || name == "crate")
            targets.push_back(s);
    }
    ASSERT_GT(targets.size(), 1000u);
    tDecalPiece pieces[kMaxSplitPieces];
    // Room for every piece at its largest vertex count, since SplitRect writes all pieces into
    // this one buffer and each piece refers to its part through m_firstVertex.
    std::vector<tDecalVertex> vertices(kMaxSplitPieces * kMaxSplitVerts);
    const float rect[4] = {0.25f, 0.5f, 0.5f, 0.75f};
    int multiPiece = 0;
    for (int hitIndex = 0; hitIndex < 2000; ++hitIndex)
    {
        const int s = targets[rng() % targets.size()];
        const tBspSurface& surf = tree.m_surfaces[s];
        const tBspPlane& plane = tree.m_planes[surf.m_plane];
        cVector3 p;
        // The point comes from the surface's bounding box. For a surface facing along an axis the
        // box is flat, so the point lies on its plane, though it can still fall outside an outline
        // that is not a rectangle.
        for (int a = 0; a < 3; ++a)
            p[a] = std::uniform_real_distribution<float>(surf.m_bounds.m_min[a],
                                                         surf.m_bounds.m_max[a])(rng);
        const float h = std::uniform_real_distribution<float>(0.12f, 0.22f)(rng);
        const float angle = std::uniform_real_distribution<float>(0.0f, 360.0f)(rng);
        // Most hits straight on, some at a slant (the square is then projected at an angle).
        cVector3 n = plane.m_normal;
        if (hitIndex % 3 == 0)
        {
            const cVector3 tilt = RandomDirection(rng);
            n = VectorAdd(n, VectorScale(tilt, 0.5f));
            n.Normalize();
            // Keeps the tilted normal within about 37 degrees of the surface's own. That is inside
            // the 45 degree limit applied below, so the surface that was hit is itself still
            // eligible.
            if (DotProduct(n, plane.m_normal) < 0.8f)
                n = plane.m_normal;
        }
        int leaf = s_leafOf[s];
        // Surfaces that belong only to a brush have no leaf of their own, so the leaf is looked up
        // 0.01 in front of the hit point.
        if (leaf < 0)
            leaf = s_tree->GetLeaf(VectorAdd(p, VectorScale(n, 0.01f)));
        if (leaf < 0) // a crate's face against the floor: nothing can hit it
            continue;
        // Starting at -1 makes the assertion after the call fail if SplitRect leaves the count
        // unwritten.
        int count = -1;
        SplitRect(s_tree, leaf, s, &p, &n, 5, rect, h, angle, 0xff336699u, &count, pieces,
                  vertices.data());
        ASSERT_GE(count, 1) << "hit " << hitIndex;
        const tSquare sq = PlaceSquare(p, n, h, angle, rect);

        // Every piece: on its plane lifted 0.008, inside its outline and the square, with the
        // square's texture mapping; pieces of one surface taken twice are the same.
        std::map<int, double> oursByPlane;
        std::map<int, int> firstPieceOf;
        for (int k = 0; k < count; ++k)
        {
            const tDecalPiece& piece = pieces[k];
            ASSERT_GE(piece.m_vertexCount, 3);
            ASSERT_LE(piece.m_vertexCount, 32);
            const tBspPlane& sp = tree.m_planes[tree.m_surfaces[piece.m_surface].m_plane];
            const tP sn = P(sp.m_normal);
            const std::vector<tP> outline = Outline(tree, piece.m_surface);
            const std::vector<tP> proj = ProjectSquare(sq, sp);
            std::vector<tP> polygon;
            for (int i = 0; i < piece.m_vertexCount; ++i)
            {
                const tDecalVertex& v = vertices[piece.m_firstVertex + i];
                EXPECT_NEAR(DotProduct(v.m_pos, sp.m_normal) - sp.m_dist, 0.008, 1e-4);
                // Takes the lift off again, because the outline and the projected square both lie
                // on the plane itself.
                const tP q = Sub(P(v.m_pos), Mul(sn, 0.008));
                polygon.push_back(q);
                EXPECT_TRUE(InsideConvex(outline, sn, q, 1e-4)) << "hit " << hitIndex;
                EXPECT_TRUE(InsideConvex(proj, sn, q, 1e-4)) << "hit " << hitIndex;
                // Solves w = alpha * a + beta * b by least squares, with a running along u and b
                // along v. The mixed term ab matters for slanted hits, where the two sides need
                // not be perpendicular. With this rect, a vertex half-way along both sides has
                // alpha = beta = 0.5 and must carry u = 0.375 and v = 0.625.
                const tP a = Sub(proj[1], proj[0]), b = Sub(proj[3], proj[0]), w = Sub(q, proj[0]);
                const double aa = Dot(a, a), ab = Dot(a, b), bb = Dot(b, b);
                const double det = aa * bb - ab * ab;
                const double alpha = (Dot(w, a) * bb - Dot(w, b) * ab) / det;
                const double beta = (Dot(w, b) * aa - Dot(w, a) * ab) / det;
                EXPECT_NEAR(v.m_u, rect[0] + alpha * (rect[2] - rect[0]), 1e-4);
                EXPECT_NEAR(v.m_v, rect[1] + beta * (rect[3] - rect[1]), 1e-4);
                EXPECT_EQ(v.m_colour, 0xff336699u);
            }
            // A surface can be returned more than once. The repeat must match the first piece byte
            // for byte, and its area is left out, because the reference visits each surface once
            // and the sum would otherwise be doubled.
            auto first = firstPieceOf.find(piece.m_surface);
            if (first != firstPieceOf.end())
            {
                const tDecalPiece& twin = pieces[first->second];
                ASSERT_EQ(twin.m_vertexCount, piece.m_vertexCount);
                for (int i = 0; i < piece.m_vertexCount; ++i)
                    EXPECT_EQ(memcmp(&vertices[twin.m_firstVertex + i],
                                     &vertices[piece.m_firstVertex + i], sizeof(tDecalVertex)),
                              0);
                continue;
            }
            firstPieceOf[piece.m_surface] = k;
            oursByPlane[tree.m_surfaces[piece.m_surface].m_plane] += Area(polygon, sn);
        }
        // Counts hits that reach at least two different surfaces; repeats of one surface do not
        // count.
        multiPiece += firstPieceOf.size() > 1;

        // The reference: every surface of the level the search could take, cut here.
        const float r = 1.41421356f * h;
        const float box[6] = {p.x - r, p.y - 2 * h, p.z - r, p.x + r, p.y + h, p.z + r};
        std::map<int, double> refByPlane;
        for (int t = 0; t < tree.m_surfaceCount; ++t)
        {
            const tBspSurface& ts = tree.m_surfaces[t];
            if (!s_candidate[t] || !BoxOverlap(ts.m_bounds, box))
                continue;
            const tBspPlane& tp = tree.m_planes[ts.m_plane];
            // The limit is the cosine of 45 degrees: a surface turned further than that from the
            // hit's normal takes no decal, so a floor hit does not spread onto a wall.
            if (DotProduct(tp.m_normal, n) < 0.70710677f)
                continue;
            const std::vector<tP> clipped =
                ClipConvex(ProjectSquare(sq, tp), Outline(tree, t), P(tp.m_normal));
            if (clipped.size() >= 3)
                refByPlane[ts.m_plane] += Area(clipped, P(tp.m_normal));
        }
        const double squareArea = 4.0 * h * h;
        // Indexing the map gives 0 for a plane SplitRect did not return, so a missed plane fails
        // here unless its area is within the tolerance of one ten-thousandth of the square.
        for (const auto& [planeIndex, area] : refByPlane)
            EXPECT_NEAR(oursByPlane[planeIndex], area, 1e-4 * squareArea + 1e-9)
                << "hit " << hitIndex << " plane " << planeIndex;
        // The opposite direction: a plane the reference does not know may appear only as a sliver
        // below the same tolerance.
        for (const auto& [planeIndex, area] : oursByPlane)
            EXPECT_TRUE(refByPlane.count(planeIndex) || area < 1e-4 * squareArea);
    }
    // The hits cross seams and corners often enough to matter.
    EXPECT_GT(multiPiece, 200);
}

TEST_F(DecalClip, EdgeCases)
{
    cBspTree& tree = *s_tree;
    tDecalPiece pieces[kMaxSplitPieces];
    std::vector<tDecalVertex> v(kMaxSplitPieces * kMaxSplitVerts);
    const float rect[4] = {0.0f, 0.0f, 0.25f, 0.25f};
    const cVector3 up(0.0f, 1.0f, 0.0f);
    int count = 0;

    // A floor surface of the first room, away from its edges: one piece of four vertices with
    // the square's texture coordinates.
    int floor = -1;
    // Looks for a floor more than 1 unit wide both ways, so the bounds lie at least 0.5 from the
    // middle and a square of half-width 0.1 stays well clear of them.
    for (int s = 0; s < tree.m_surfaceCount && floor < 0; ++s)
    {
        const tBspSurface& surf = tree.m_surfaces[s];
        if (s_services->Name(tree.m_shaders[surf.m_shader].m_index) == "floor" &&
            surf.m_bounds.m_max.x - surf.m_bounds.m_min.x > 1.0f &&
            surf.m_bounds.m_max.z - surf.m_bounds.m_min.z > 1.0f && s_leafOf[s] >= 0)
            floor = s;
    }
    ASSERT_GE(floor, 0);
    const tAABB& fb = tree.m_surfaces[floor].m_bounds;
    const cVector3 middle((fb.m_min.x + fb.m_max.x) * 0.5f, fb.m_min.y,
                          (fb.m_min.z + fb.m_max.z) * 0.5f);
    SplitRect(&tree, s_leafOf[floor], floor, &middle, &up, 0, rect, 0.1f, 0.0f, 0, &count, pieces,
              v.data());
    ASSERT_EQ(count, 1);
    EXPECT_EQ(pieces[0].m_vertexCount, 4);
    std::set<std::pair<float, float>> uvs;
    // The vertices are read from index 0, where the only piece begins. Collecting them in a set
    // makes the comparison independent of which corner comes first.
    for (int i = 0; i < 4; ++i)
        uvs.insert({v[i].m_u, v[i].m_v});
    EXPECT_EQ(uvs, (std::set<std::pair<float, float>>{{0.0f, 0.0f}, {0.25f, 0.0f}, {0.25f, 0.25f},
                                                       {0.0f, 0.25f}}));

    // At the floor's edge against a wall: floor pieces only.
    const cVector3 corner(fb.m_min.x + 0.02f, fb.m_min.y, middle.z);
    // The centre is 0.02 inside the edge while the square's half-width is 0.2, so it hangs over.
    // The wall is at right angles to the floor and fails the facing limit, so each piece must have
    // a normal pointing straight up.
    SplitRect(&tree, s_leafOf[floor], floor, &corner, &up, 0, rect, 0.2f, 30.0f, 0, &count, pieces,
              v.data());
    ASSERT_GE(count, 1);
    for (int k = 0; k < count; ++k)
        EXPECT_EQ(tree.m_planes[tree.m_surfaces[pieces[k].m_surface].m_plane].m_normal.y, 1.0f);

    // Invalid arguments give nothing.
    SplitRect(nullptr, 0, 0, &middle, &up, 0, rect, 0.1f, 0.0f, 0, &count, pieces, v.data());
    EXPECT_EQ(count, 0);
    // The leaf count, and the surface count in the next call, are each one past the last valid
    // index, the smallest value that has to be refused.
    SplitRect(&tree, tree.m_leafCount, floor, &middle, &up, 0, rect, 0.1f, 0.0f, 0, &count,
              pieces, v.data());
    EXPECT_EQ(count, 0);
    SplitRect(&tree, s_leafOf[floor], tree.m_surfaceCount, &middle, &up, 0, rect, 0.1f, 0.0f, 0,
              &count, pieces, v.data());
    EXPECT_EQ(count, 0);
    // A negative value in the argument after the normal is refused as well, even though the tree,
    // leaf and surface are valid.
    SplitRect(&tree, s_leafOf[floor], floor, &middle, &up, -1, rect, 0.1f, 0.0f, 0, &count, pieces,
              v.data());
    EXPECT_EQ(count, 0);
}

// A crate's top: with the search box reaching exactly down to the floor the floor is not taken;
// one step further it is, and the square's overhang lands on the floor.
TEST_F(DecalClip, BoundsThatOnlyTouchAreNotTaken)
{
    cBspTree& tree = *s_tree;
    int top = -1;
    for (int b = 0; b < tree.m_brushCount && top < 0; ++b)
    {
        // Looks for a brush standing on height 0 with a side facing straight up. Brushes with
        // content flag 8 are passed over, as they are when the fixture marks its candidates.
        const tBspBrush& brush = tree.m_brushes[b];
        if (brush.m_flags & (BSP_BRUSH_SINGLE_POLYGON | BSP_BRUSH_CONTENT_8))
            continue;
        for (int k = 0; k < brush.m_sideCount; ++k)
        {
            const int s = tree.m_brushSides[brush.m_firstSide + k].m_surface;
            if (tree.m_planes[tree.m_surfaces[s].m_plane].m_normal.y == 1.0f &&
                brush.m_bounds.m_min.y == 0.0f)
                top = s;
        }
    }
    ASSERT_GE(top, 0);
    const tAABB& tb = tree.m_surfaces[top].m_bounds;
    // A corner of the top, so that the square hangs over the floor on two sides.
    const cVector3 p(tb.m_min.x, tb.m_max.y, tb.m_min.z);
    const cVector3 up(0.0f, 1.0f, 0.0f);
    // The start leaf is taken slightly above the corner and diagonally outside it, in the open
    // space over the floor.
    const int leaf = tree.GetLeaf(VectorAdd(p, cVector3(-0.01f, 0.01f, -0.01f)));
    ASSERT_GE(leaf, 0);
    // Halving and then doubling a float is exact here, so the lower end of the search box is
    // exactly 0 and not merely close to it. The assertion below confirms this before the touching
    // case relies on it.
    const float h = p.y * 0.5f; // p.y - 2h is exactly the floor's height
    ASSERT_EQ(p.y - 2.0f * h, 0.0f);
    const float rect[4] = {0, 0, 1, 1};
    tDecalPiece pieces[kMaxSplitPieces];
    std::vector<tDecalVertex> v(kMaxSplitPieces * kMaxSplitVerts);
    auto floorPieces = [&](float half)
    {
        int count = 0, onFloor = 0;
        SplitRect(&tree, leaf, top, &p, &up, 0, rect, half, 0.0f, 0, &count, pieces, v.data());
        // A piece counts as floor when the highest point of its surface is at height 0.
        for (int k = 0; k < count; ++k)
            onFloor += tree.m_surfaces[pieces[k].m_surface].m_bounds.m_max.y == 0.0f;
        return onFloor;
    };
    EXPECT_EQ(floorPieces(h), 0);
    // The next larger float is the smallest possible step. If the top were at height 1, the box
    // would end about 0.00000012 below 0, which is already enough for a strict overlap.
    EXPECT_GT(floorPieces(std::nextafter(h, 1.0f)), 0);
}

TEST(DecalCut, DegenerateEdgeIsSkippedAndTheOthersCut)
{
    // The unit square with its second corner doubled; the subject pokes out on every side.
    const float outline[] = {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    tDecalVertex a[32], b[32];
    // A square from -0.5 to 1.5 on both axes, so each edge of the outline that really cuts shows
    // up as one changed limit: x ends up as 0 to 1, and y as -0.5 to 1.
    const float subject[4][2] = {{-0.5f, -0.5f}, {1.5f, -0.5f}, {1.5f, 1.5f}, {-0.5f, 1.5f}};
    for (int i = 0; i < 4; ++i)
        a[i] = tDecalVertex{cVector3(subject[i][0], subject[i][1], 0.0f), 0u, 0.0f, 0.0f};
    int count = 4, out = 0;
    ASSERT_GE(CutPolyByPoly(5, outline, &count, a, &out, b), 3);
    // The starting limits lie beyond all the coordinates, so the checks at the end also fail if no
    // vertex comes out.
    float minX = 9, maxX = -9, minY = 9, maxY = -9;
    for (int i = 0; i < out; ++i)
    {
        minX = std::min(minX, b[i].m_pos.x);
        maxX = std::max(maxX, b[i].m_pos.x);
        minY = std::min(minY, b[i].m_pos.y);
        maxY = std::max(maxY, b[i].m_pos.y);
    }
    // Cut by the right, top and left edges; the edge before the doubled corner (the bottom) has
    // no plane of its own.
    EXPECT_FLOAT_EQ(maxX, 1.0f);
    EXPECT_FLOAT_EQ(maxY, 1.0f);
    EXPECT_FLOAT_EQ(minX, 0.0f);
    EXPECT_FLOAT_EQ(minY, -0.5f);
}

// The two plane cutters (decal vertices with colours, mesh vertices with normals) over the same
// polygons: the same positions and texture coordinates wherever their rules agree.
TEST(DecalCut, BothPlaneCuttersAgree)
{
    struct tCase
    {
        const char* what;
        std::vector<std::array<float, 2>> polygon; // x, y at z 0; u = x, v = y
        int expected;
    };
    // The plane made below is x = 0 facing +x, and the side with x of 0 or more is kept. In the
    // crossing case the square from -1 to 1 becomes the strip from 0 to 1 with four vertices. Two
    // vertices give nothing even when both are in front, as they form no polygon.
    const std::vector<tCase> cases = {
        {"wholly in front", {{1, 0}, {2, 0}, {2, 1}}, 3},
        {"wholly behind", {{-1, 0}, {-2, 0}, {-2, 1}}, 0},
        {"crossing", {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, 4},
        {"one vertex on the plane kept once", {{0, 0}, {1, 0}, {1, 1}, {-1, 1}}, 4},
        {"an edge on the plane", {{0, 0}, {1, 0}, {0, 1}}, 3},
        {"two vertices", {{1, 0}, {2, 0}}, 0},
    };
    tPlane plane;
    MakePlane(cVector3(1, 0, 0), cVector3(0, 0, 0), plane);
    for (const tCase& c : cases)
    {
        tDecalVertex din[32], dout[32];
        tBspMeshVertex min[32], mout[32];
        const int n = (int)c.polygon.size();
        for (int i = 0; i < n; ++i)
        {
            const cVector3 pos(c.polygon[i][0], c.polygon[i][1], 0.0f);
            // The colour's low bits and the mesh normal's z both carry the vertex number, so the
            // outputs can be compared by where each vertex came from. In the crossing case the new
            // vertex between 2 and 3 carries number 2 in both.
            din[i] = tDecalVertex{pos, 0xff000000u + (uint32_t)i, pos.x, pos.y};
            min[i] = tBspMeshVertex{pos, cVector3(0, 0, (float)i), pos.x, pos.y};
        }
        int dn = -1, mn = -1;
        CutPolyByPlane(plane, n, din, &dn, dout);
        CutMeshPolyByPlane(plane, n, min, &mn, mout);
        ASSERT_EQ(dn, c.expected) << c.what;
        ASSERT_EQ(mn, c.expected) << c.what;
        for (int i = 0; i < dn; ++i)
        {
            EXPECT_EQ(dout[i].m_pos.x, mout[i].m_pos.x) << c.what;
            EXPECT_EQ(dout[i].m_pos.y, mout[i].m_pos.y) << c.what;
            EXPECT_EQ(dout[i].m_u, mout[i].m_u) << c.what;
            EXPECT_EQ(dout[i].m_v, mout[i].m_v) << c.what;
            EXPECT_GE(dout[i].m_pos.x, 0.0f);
            // A crossing takes the colour (or normal) of the vertex before it.
            EXPECT_EQ((float)(dout[i].m_colour - 0xff000000u), mout[i].m_normal.z) << c.what;
        }
    }
}

TEST_F(DecalClip, LeafSearchStopsAt64)
{
    cBspTree& tree = *s_tree;
    int leaves[kMaxSplitLeaves];
    int count = 0;
    const tAABB& w = tree.m_nodes[0].m_bounds;
    // The box is the root node's own bounds, so the search stops because of its limit rather than
    // the box. The leaves must start with the start leaf and contain no duplicates.
    GetLeafs(&tree, 0, &count, leaves, w.m_min.x, w.m_min.y, w.m_min.z, w.m_max.x, w.m_max.y,
             w.m_max.z);
    ASSERT_EQ(count, 64);
    EXPECT_EQ(leaves[0], 0);
    EXPECT_EQ(std::set<int>(leaves, leaves + count).size(), 64u);
    // A box around one point only: the start leaf and the leaves sharing a portal inside it.
    GetLeafs(&tree, 0, &count, leaves, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(count, 1);
    // A negative start leaf gives no leaves, and the count of 1 from the call before must be
    // overwritten.
    GetLeafs(&tree, -1, &count, leaves, 0, 0, 0, 1, 1, 1);
    EXPECT_EQ(count, 0);
}

// The tree's compact copy and its records give the same pieces to the bit: hits anywhere on the
// level, straight, slanted or facing away, from small to large squares (many leaves, the piece
// limit).
TEST_F(DecalClip, CompactCopyAndRecordsGiveTheSameBits)
{
    cBspTree& tree = *s_tree;
    // Kept aside because the test switches between two sources by changing this pointer: set,
    // SplitRect and GetLeafs use the compact copy; null, they work from the tree's records.
    tDecalClipData* const data = tree.m_decalClip;
    ASSERT_NE(data, nullptr);
    EXPECT_GT(GetDecalClipDataSize(data), (size_t)tree.m_surfaceCount * 48);
    std::mt19937 rng(2024);
    tDecalPiece pieces[2][kMaxSplitPieces];
    std::vector<tDecalVertex> vertices[2];
    vertices[0].resize(kMaxSplitPieces * kMaxSplitVerts);
    vertices[1].resize(kMaxSplitPieces * kMaxSplitVerts);
    int count[2];
    int cut = 0, several = 0, full = 0, none = 0;
    for (int hit = 0; hit < 3000; ++hit)
    {
        const tSurfaceHit random =
            RandomSurfaceHit(tree, rng, hit % 4 == 1 ? 1 : hit % 4 == 2 ? 2 : 0, 0.6f);
        const int s = random.surface;
        const cVector3 p = random.point, n = random.normal;
        // Every tenth hit uses a half-width of 1 to 10 instead of 0.05 to 0.4, in order to reach
        // the piece limit.
        const float h = hit % 10 == 0 ? std::uniform_real_distribution<float>(1.0f, 10.0f)(rng)
                                      : std::uniform_real_distribution<float>(0.05f, 0.4f)(rng);
        const float angle = std::uniform_real_distribution<float>(0.0f, 360.0f)(rng);
        const float rect[4] = {0.0f, 0.25f, 0.5f, 1.0f};
        int leaf = s_leafOf[s];
        if (leaf < 0)
            leaf = tree.GetLeaf(VectorAdd(p, VectorScale(n, 0.01f)));
        if (leaf < 0)
            continue;
        for (int side = 0; side < 2; ++side)
        {
            tree.m_decalClip = side == 0 ? data : nullptr;
            SplitRect(&tree, leaf, s, &p, &n, 3, rect, h, angle, 0xff102030u, &count[side],
                      pieces[side], vertices[side].data());
        }
        // Restored before the assertions, since a failing ASSERT leaves the function at once and
        // the shared tree would keep a null pointer for the following tests.
        tree.m_decalClip = data;
        ASSERT_EQ(count[0], count[1]) << "hit " << hit;
        ASSERT_EQ(std::memcmp(pieces[0], pieces[1], sizeof(tDecalPiece) * (size_t)count[0]), 0)
            << "hit " << hit;
        int total = 0;
        for (int k = 0; k < count[0]; ++k)
        {
            total += pieces[0][k].m_vertexCount;
            // Counts pieces that do not have four vertices, which shows that an edge changed the
            // square's shape. A piece cut into another four-sided shape is not counted.
            cut += pieces[0][k].m_vertexCount != 4;
        }
        // The pieces' vertices lie one after another from the start of the buffer, so comparing
        // the summed number covers them all and leaves out the unused rest.
        ASSERT_EQ(std::memcmp(vertices[0].data(), vertices[1].data(),
                              sizeof(tDecalVertex) * (size_t)total),
                  0)
            << "hit " << hit;
        several += count[0] > 1;
        full += count[0] == kMaxSplitPieces;
        none += count[0] == 0;

        // The leaf search alone, over the same box and a larger one.
        int found[2][kMaxSplitLeaves], foundCount[2];
        for (int side = 0; side < 2; ++side)
        {
            tree.m_decalClip = side == 0 ? data : nullptr;
            // This box reaches 4h in every direction, further than the square itself, so the two
            // leaf searches are also compared over more leaves than the decal needs.
            GetLeafs(&tree, leaf, &foundCount[side], found[side], p.x - 4 * h, p.y - 4 * h,
                     p.z - 4 * h, p.x + 4 * h, p.y + 4 * h, p.z + 4 * h);
        }
        tree.m_decalClip = data;
        ASSERT_EQ(foundCount[0], foundCount[1]);
        ASSERT_EQ(std::memcmp(found[0], found[1], sizeof(int) * (size_t)foundCount[0]), 0);
    }
    // Every kind of result was met.
    EXPECT_GT(cut, 200);
    EXPECT_GT(several, 200);
    EXPECT_GT(full, 20);
    EXPECT_GT(none, 100);
}

// Load makes the copy, Scale makes it again for the scaled level, Free drops it.
TEST(DecalClipData, FollowsLoadScaleAndFree)
{
    // Declared before the tree, so the services and their scope are still there when the tree is
    // destroyed.
    cDecalServices services;
    cRenderScope scope(&services);
    const tLevel& level = DemoLevel();
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(),
                                  BSP_LOAD_ALL & ~BSP_LOAD_LIGHTMAPS),
              1);
    ASSERT_NE(tree.m_decalClip, nullptr);
    int surface = -1;
    for (int s = 0; s < tree.m_surfaceCount && surface < 0; ++s)
        if (tree.m_planes[tree.m_surfaces[s].m_plane].m_normal.y == 1.0f)
            surface = s;
    ASSERT_GE(surface, 0);
    const float rect[4] = {0, 0, 1, 1};
    // Cuts a square at the middle of the surface's bounds and collects the pieces' vertices in
    // order. Each length is multiplied by the scale, so the half-width of 20 becomes 0.2 on the
    // scaled level and both calls describe the same decal.
    auto split = [&](float scale, std::vector<tDecalVertex>& out)
    {
        const tAABB& b = tree.m_surfaces[surface].m_bounds;
        const cVector3 p = VectorScale(VectorAdd(b.m_min, b.m_max), 0.5f);
        const cVector3 n(0, 1, 0);
        const int leaf = tree.GetLeaf(VectorAdd(p, VectorScale(n, 0.01f * scale)));
        tDecalPiece pieces[kMaxSplitPieces];
        std::vector<tDecalVertex> v(kMaxSplitPieces * kMaxSplitVerts);
        int count = 0;
        SplitRect(&tree, leaf, surface, &p, &n, 0, rect, 20.0f * scale, 0.0f, ~0u, &count,
                  pieces, v.data());
        out.clear();
        for (int k = 0; k < count; ++k)
            out.insert(out.end(), v.begin() + pieces[k].m_firstVertex,
                       v.begin() + pieces[k].m_firstVertex + pieces[k].m_vertexCount);
        return count;
    };
    std::vector<tDecalVertex> before, after;
    const int countBefore = split(1.0f, before);
    ASSERT_GE(countBefore, 1);
    tree.Scale(0.01f);
    ASSERT_NE(tree.m_decalClip, nullptr);
    // The same decal on the scaled level: the same pieces, scaled (the lift is not scaled).
    ASSERT_EQ(split(0.01f, after), countBefore);
    ASSERT_EQ(after.size(), before.size());
    // Height is not compared: the lift is 0.008 at both sizes, so a scaled y would differ by about
    // 0.0079, far over the tolerance. Texture coordinates must stay the same, as they do not
    // depend on size.
    for (size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_NEAR(after[i].m_pos.x, before[i].m_pos.x * 0.01f, 1e-4f);
        EXPECT_NEAR(after[i].m_pos.z, before[i].m_pos.z * 0.01f, 1e-4f);
        EXPECT_NEAR(after[i].m_u, before[i].m_u, 1e-4f);
        EXPECT_NEAR(after[i].m_v, before[i].m_v, 1e-4f);
    }
    tree.Free();
    EXPECT_EQ(tree.m_decalClip, nullptr);
}
