// Breaking brush models: the pieces of radial, random and pane cuts fill exactly the broken
// model, stay in its place, are closed convex brushes, and leave no memory behind.

#include "DecalTestSupport.h"
#include "WorldTestSupport.h"

#include "foundation/debug/Memory.h"
#include "world/brushmodel/BspModel.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <random>

using namespace worldtest;

namespace
{
class BspModelBreak : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_tree.LoadFromMemory(Grid2().m_bytes.data(), Grid2().m_bytes.size(), kNoRender), 1);
        m_tree.Scale(0.01f);
    }
    // The models to break: the level's three and the world's glass pane and first crate.
    std::vector<std::pair<std::string, tModelPtr>> Models()
    {
        static constexpr const char* kTraceName = "test";
        std::vector<std::pair<std::string, tModelPtr>> out;
        for (const char* name : {"~door1", "~pane1", "~crate2"})
            out.emplace_back(name, tModelPtr(m_tree.GetModel(name)));
        out.emplace_back("world glass",
                         tModelPtr(SNEW cBspModel(&m_tree, m_tree.m_brushes[Grid2().m_model.m_glassBrush])));
        out.emplace_back("world crate", tModelPtr(SNEW cBspModel(&m_tree, m_tree.m_brushes[0])));
        return out;
    }
    cBspTree m_tree;
};

double PolygonArea(const tModelSide& side)
{
    double x = 0, y = 0, z = 0;
    for (int i = 1; i + 1 < side.m_pointCount; ++i)
    {
        const cVector3 a = VectorSubtract(side.m_points[i], side.m_points[0]);
        const cVector3 b = VectorSubtract(side.m_points[i + 1], side.m_points[0]);
        const cVector3 c = CrossProduct(a, b);
        x += c.x, y += c.y, z += c.z;
    }
    return 0.5 * std::sqrt(x * x + y * y + z * z);
}

// The divergence theorem over the side polygons, each fanned from its first point.
double BrushVolume(const tModelBrush& brush)
{
    double v = 0.0;
    for (int k = 0; k < brush.m_sideCount; ++k)
    {
        const tModelSide& s = brush.m_sides[k];
        for (int i = 1; i + 1 < s.m_pointCount; ++i)
        {
            const cVector3 &a = s.m_points[0], &b = s.m_points[i], &c = s.m_points[i + 1];
            v += ((double)a.x * ((double)b.y * c.z - (double)b.z * c.y) -
                  (double)a.y * ((double)b.x * c.z - (double)b.z * c.x) +
                  (double)a.z * ((double)b.x * c.y - (double)b.y * c.x)) /
                 6.0;
        }
    }
    return v;
}

cVector3 ToWorld(const cBspModel& m, const cVector3& p)
{
    return VectorAdd(MulVectorMatrix33(p, m.m_rotation), m.m_position);
}

cVector3 ToLocal(const cBspModel& m, const cVector3& w)
{
    cMatrix3 inv;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            inv.m[r][c] = m.m_rotation.m[c][r];
    return MulVectorMatrix33(VectorSubtract(w, m.m_position), inv);
}

float PlaneDistance(const tBspPlane& p, const cVector3& v)
{
    return (DotProduct(p.m_normal, v) - p.m_dist) / p.m_normal.Length();
}

bool InsideOriginal(const cBspModel& original, const cVector3& world, float tol)
{
    const cVector3 p = ToLocal(original, world);
    for (int b = 0; b < original.m_brushCount; ++b)
    {
        const tModelBrush& brush = original.m_brushes[b];
        bool inside = true;
        if (brush.m_flags & MODEL_BRUSH_SINGLE_POLYGON)
        {
            // On the pane's plane and inside its polygon's box.
            const tModelSide& s = brush.m_sides[0];
            inside = std::fabs(PlaneDistance(s.m_plane, p)) <= tol;
            for (int a = 0; a < 3 && inside; ++a)
            {
                float lo = 1e30f, hi = -1e30f;
                for (int i = 0; i < s.m_pointCount; ++i)
                {
                    lo = std::min(lo, s.m_points[i][a]);
                    hi = std::max(hi, s.m_points[i][a]);
                }
                inside = p[a] >= lo - tol && p[a] <= hi + tol;
            }
        }
        else
            for (int k = 0; k < brush.m_sideCount && inside; ++k)
                inside = PlaneDistance(brush.m_sides[k].m_plane, p) <= tol;
        if (inside)
            return true;
    }
    return false;
}

// Every edge of a solid brush's polygons is shared by exactly two of them.
bool Closed(const tModelBrush& brush, float tol)
{
    struct tEdge
    {
        cVector3 a, b;
    };
    std::vector<tEdge> edges;
    for (int k = 0; k < brush.m_sideCount; ++k)
    {
        const tModelSide& s = brush.m_sides[k];
        for (int i = 0; i < s.m_pointCount; ++i)
            edges.push_back({s.m_points[i], s.m_points[(i + 1) % s.m_pointCount]});
    }
    auto same = [&](const cVector3& p, const cVector3& q)
    { return VectorSubtract(p, q).Length() <= tol; };
    for (size_t i = 0; i < edges.size(); ++i)
    {
        if (same(edges[i].a, edges[i].b))
            continue; // a degenerate sliver edge
        int partners = 0;
        for (size_t j = 0; j < edges.size(); ++j)
            if (j != i && same(edges[i].a, edges[j].b) && same(edges[i].b, edges[j].a))
                ++partners;
        if (partners != 1)
            return false;
    }
    return true;
}

double ModelVolume(const cBspModel& m)
{
    double v = 0.0;
    for (int b = 0; b < m.m_brushCount; ++b)
        v += BrushVolume(m.m_brushes[b]);
    return v;
}

double PaneArea(const cBspModel& m)
{
    double a = 0.0;
    for (int b = 0; b < m.m_brushCount; ++b)
        a += PolygonArea(m.m_brushes[b].m_sides[0]);
    return a;
}

void DeletePieces(int count, cBspModel** pieces)
{
    static constexpr const char* kTraceName = "test";
    for (int i = 0; i < count; ++i)
        SDELETE(pieces[i]);
    if (pieces)
        SFREE(pieces);
}
} // namespace

// Hits per model: a short run here; ZR_BREAK_HITS=500 for the long one.
int HitsPerModel()
{
    const char* env = getenv("ZR_BREAK_HITS");
    return env && atoi(env) > 0 ? atoi(env) : 30;
}

// Every piece point lies inside or on the original within this. (Pieces reach past the original
// only by points taken as on a cutting plane, 1e-5 from it.)
constexpr float kExact = 1e-4f;

// The distance by which a world point lies outside the original (0 inside).
float Outside(const cBspModel& original, const cVector3& world)
{
    float lo = 0.0f, hi = 1.0f;
    if (InsideOriginal(original, world, kExact))
        return 0.0f;
    for (int i = 0; i < 20; ++i)
    {
        const float mid = (lo + hi) * 0.5f;
        (InsideOriginal(original, world, mid) ? hi : lo) = mid;
    }
    return hi;
}

TEST_F(BspModelBreak, PiecesFillTheModelExactly)
{
    std::mt19937 rng(21);
    srand(5);
    int cuts = 0, brushes = 0, open = 0, points = 0, off = 0;
    float worst = 0.0f;
    const int hits = HitsPerModel();
    for (auto& [name, model] : Models())
    {
        const bool pane = model->m_brushCount == 1 &&
                          (model->m_brushes[0].m_flags & MODEL_BRUSH_SINGLE_POLYGON);
        int maxPieces = 0;
        for (int hit = 0; hit < hits; ++hit)
        {
            std::uniform_real_distribution<float> shift(-1.0f, 1.0f);
            model->SetPos(model->m_position.x + shift(rng), model->m_position.y + shift(rng),
                          model->m_position.z + shift(rng));
            cMatrix3 r;
            r.SetRotationDegrees(shift(rng) * 180.0f, shift(rng) * 180.0f, shift(rng) * 180.0f);
            model->SetRot(r);
            model->Update();
            // A point inside the model's box and a direction.
            cVector3 point;
            for (int a = 0; a < 3; ++a)
                point[a] = std::uniform_real_distribution<float>(model->m_bounds.m_min[a],
                                                                 model->m_bounds.m_max[a])(rng);
            const cVector3 direction = RandomDirection(rng);
            int count = 0;
            cBspModel** pieces = nullptr;
            model->Break(point, direction, &count, &pieces);
            ASSERT_GE(count, 1) << name;
            maxPieces = std::max(maxPieces, count);
            double volume = 0.0, area = 0.0;
            for (int i = 0; i < count; ++i)
            {
                cBspModel& piece = *pieces[i];
                EXPECT_EQ(piece.m_dirty, MODEL_DIRTY_MOVED | MODEL_DIRTY_ROTATED);
                for (int b = 0; b < piece.m_brushCount; ++b)
                {
                    const tModelBrush& brush = piece.m_brushes[b];
                    volume += BrushVolume(brush);
                    ++brushes;
                    if (!pane && !Closed(brush, 1e-4f))
                        ++open;
                    for (int k = 0; k < brush.m_sideCount; ++k)
                        for (int i2 = 0; i2 < brush.m_sides[k].m_pointCount; ++i2)
                        {
                            const cVector3& p = brush.m_sides[k].m_points[i2];
                            // Convex: behind or on every side of its own brush.
                            float out = Outside(*model, ToWorld(piece, p));
                            if (!pane)
                                for (int j = 0; j < brush.m_sideCount; ++j)
                                    out = std::max(out, PlaneDistance(brush.m_sides[j].m_plane, p));
                            ++points;
                            off += out > kExact;
                            worst = std::max(worst, out);
                        }
                }
                if (pane)
                    area += PaneArea(piece);
                // The meshes are the brushes' polygons in the piece's place.
                for (int mi = 0; mi < piece.m_meshCount; ++mi)
                    for (int v = 0; v < piece.m_meshes[mi].m_vertexCount; ++v)
                        EXPECT_TRUE(InsideOriginal(
                            *model, ToWorld(piece, piece.m_meshes[mi].m_vertices[v].m_pos), kExact))
                            << name << " hit " << hit;
            }
            if (pane)
                EXPECT_NEAR(area, PaneArea(*model), 1e-4 * PaneArea(*model)) << name;
            else
                EXPECT_NEAR(volume, ModelVolume(*model), 1e-4 * ModelVolume(*model)) << name;
            DeletePieces(count, pieces);
            ++cuts;
        }
        EXPECT_GT(maxPieces, 4) << name;
    }
    EXPECT_EQ(cuts, 5 * hits);
    // Every brush closed (each edge shared by two polygons) and convex, every point inside the
    // original. Slivers a tenth of a millimetre thin may pair their edges ambiguously at the
    // closure test's tolerance: one in a thousand brushes at most.
    EXPECT_LT(open, brushes / 1000 + 1) << open << " of " << brushes;
    EXPECT_EQ(off, 0) << off << " of " << points;
    EXPECT_LT(worst, kExact);
    EXPECT_EQ(cBspModel::s_overflowedSplits, 0u);
}

TEST_F(BspModelBreak, PiecesKeepTheirWorldPlaceAndLeaveNoMemory)
{
    tModelPtr door = tModelPtr(m_tree.GetModel("~door1"));
    cMatrix3 r;
    r.SetRotationDegrees(10.0f, 20.0f, 30.0f);
    door->SetRot(r);
    door->Update();
    const tMemoryStatistics before = GetMemoryStatistics();
    int count = 0;
    cBspModel** pieces = nullptr;
    srand(1);
    door->Break(door->m_position, cVector3(0.3f, 0.2f, 1.0f), &count, &pieces);
    ASSERT_GE(count, 10); // radial: up to 18 wedges around the hit
    EXPECT_LE(count, 18);
    // Each piece's position is the middle of its vertices: re-centred.
    for (int i = 0; i < count; ++i)
    {
        cVector3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
        for (int m = 0; m < pieces[i]->m_meshCount; ++m)
            for (int v = 0; v < pieces[i]->m_meshes[m].m_vertexCount; ++v)
            {
                cVector3 box[2] = {lo, hi};
                ExtendAABB(pieces[i]->m_meshes[m].m_vertices[v].m_pos, box);
                lo = box[0], hi = box[1];
            }
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(lo[a] + hi[a], 0.0f, 1e-5f);
        EXPECT_GT(pieces[i]->m_meshCount, 0);
    }
    DeletePieces(count, pieces);
    const tMemoryStatistics after = GetMemoryStatistics();
    EXPECT_EQ(after.m_smalloc - after.m_sfree, before.m_smalloc - before.m_sfree);
    EXPECT_EQ(after.m_snew - after.m_sdelete, before.m_snew - before.m_sdelete);
    EXPECT_EQ(after.m_total, before.m_total);
}

TEST_F(BspModelBreak, AlongYOnAFlatModelGivesOneRecentredPiece)
{
    tModelPtr pane = tModelPtr(m_tree.GetModel("~pane1"));
    // The pane made a two-brush flat model would be cut radially; as a one-brush pane it gets
    // pane cuts. The door flattened: extents (0.32, 0.64, 0) -> radial, and a hit along +Y
    // gives zero normals.
    tModelPtr door = tModelPtr(m_tree.GetModel("~door1"));
    door->m_extents[2] = 0.0f;
    door->Update();
    int count = 0;
    cBspModel** pieces = nullptr;
    door->Break(door->m_position, cVector3(0.0f, 1.0f, 0.0f), &count, &pieces);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(pieces[0]->m_brushCount, 1);
    EXPECT_NEAR(ModelVolume(*pieces[0]), ModelVolume(*door), 1e-6);
    EXPECT_LT(VectorSubtract(pieces[0]->m_position, door->m_position).Length(), 1e-5f);
    DeletePieces(count, pieces);
}

TEST_F(BspModelBreak, SameSeedSamePieces)
{
    tModelPtr crate = tModelPtr(m_tree.GetModel("~crate2"));
    crate->Update();
    auto run = [&]()
    {
        srand(77);
        int count = 0;
        cBspModel** pieces = nullptr;
        crate->Break(crate->m_position, cVector3(1.0f, 0.0f, 0.0f), &count, &pieces);
        std::vector<float> signature;
        for (int i = 0; i < count; ++i)
        {
            signature.push_back(pieces[i]->m_position.x);
            signature.push_back((float)ModelVolume(*pieces[i]));
        }
        DeletePieces(count, pieces);
        return signature;
    };
    const std::vector<float> a = run(), b = run();
    EXPECT_EQ(a, b);
    EXPECT_GT(a.size(), 4u);
}

TEST(BspModelSplit, SidesAndPlanes)
{
    // A unit square side on z = 0 cut by x = 0.25: exact parts, interpolated normals.
    cVector3 points[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    cVector3 normals[4] = {{0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}};
    tModelSide side{};
    side.m_plane.m_normal = g_axisZ;
    side.m_pointCount = 4;
    side.m_points = points;
    side.m_normals = normals;
    side.m_shader = 9;
    tBspPlane cut{};
    cut.m_normal = g_axisX;
    cut.m_dist = 0.25f;
    EXPECT_EQ(cBspModel::SideOnPlane(side, cut), 0);
    tModelSide *front = nullptr, *back = nullptr;
    ASSERT_EQ(cBspModel::SplitSideByPlane(side, cut, &front, &back), 1);
    EXPECT_EQ(front->m_pointCount, 4);
    EXPECT_EQ(back->m_pointCount, 4);
    EXPECT_EQ(front->m_shader, 9);
    EXPECT_EQ(front->m_firstDecal, -1);
    EXPECT_FLOAT_EQ(PolygonArea(*front) + PolygonArea(*back), 1.0f);
    EXPECT_FLOAT_EQ(PolygonArea(*back), 0.25f);
    cBspModel::DeleteSide(front);
    cBspModel::DeleteSide(back);
    // Within 0.001 of a plane counts as in front; a plane through an edge does not cut.
    tBspPlane flat{};
    flat.m_normal = g_axisZ;
    flat.m_dist = 0.0009f;
    EXPECT_EQ(cBspModel::SideOnPlane(side, flat), 1);
    flat.m_dist = 0.0011f;
    EXPECT_EQ(cBspModel::SideOnPlane(side, flat), -1);
    cut.m_dist = 1.0f;
    ASSERT_EQ(cBspModel::SplitSideByPlane(side, cut, &front, &back), 0);
    EXPECT_EQ(front, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_pointCount, 4);
    cBspModel::DeleteSide(back);
    cut.m_dist = 2.0f;
    EXPECT_EQ(cBspModel::SideOnPlane(side, cut), -1);

    struct tType
    {
        cVector3 n;
        int type;
    };
    for (const tType& t : {tType{{0, 0, -1}, 2}, tType{{0.99995f, 0.01f, 0}, 0},
                           tType{{0.6f, 0.8f, 0}, 4}, tType{{0.5f, 0.5f, 0.70710677f}, 5},
                           tType{{-0.6f, 0.6f, 0.1f}, 3}})
    {
        tBspPlane p{};
        p.m_normal = t.n;
        GetPlaneType(p);
        EXPECT_EQ(p.m_type, t.type);
    }
    tModelSide wall{};
    wall.m_plane.m_normal = g_axisNegX;
    wall.m_plane.m_dist = -2.0f;
    GetPlaneType(wall.m_plane);
    TexVecsFromPlane(wall);
    EXPECT_EQ(wall.m_axisS.z, -1.0f / 64.0f);
    EXPECT_EQ(wall.m_axisT.y, -1.0f / 64.0f);
    EXPECT_EQ(wall.m_offsetS, 0.0f);
}

TEST_F(BspModelBreak, BrushSplitsNearTheTolerance)
{
    // The door's box: x within 0.32, y within 0.64, z within 0.04 (model space).
    tModelPtr door = tModelPtr(m_tree.GetModel("~door1"));
    const tModelBrush& box = door->m_brushes[0];
    ASSERT_EQ(box.m_sideCount, 6);
    tModelBrush *front = nullptr, *back = nullptr;

    // A plane 0.0005 below the top face: the top lies on it within the tolerance and the rest
    // behind. The box stays whole behind; no front of the top face alone.
    tBspPlane plane{};
    plane.m_normal = g_axisY;
    plane.m_dist = 0.64f - 0.0005f;
    GetPlaneType(plane);
    const uint32_t kept = cBspModel::s_onPlaneSplitsKept;
    EXPECT_EQ(cBspModel::SplitBrushByPlane(box, plane, &front, &back), 0);
    EXPECT_EQ(front, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_sideCount, 6);
    EXPECT_EQ(cBspModel::s_onPlaneSplitsKept, kept + 1);
    cBspModel::DeleteBrush(back);

    // A slanted cut whose plane passes 0.0005 outside the edge x = 0.32, z = -0.04: the +x face
    // reaches across by less than the tolerance, yet both halves are closed, fill the box and
    // stay inside it.
    plane.m_normal = cVector3(0.70710677f, 0.0f, 0.70710677f);
    plane.m_dist = (0.32f - 0.04f) * 0.70710677f + 0.0005f;
    GetPlaneType(plane);
    ASSERT_EQ(cBspModel::SplitBrushByPlane(box, plane, &front, &back), 1);
    for (const tModelBrush* half : {front, back})
    {
        EXPECT_TRUE(Closed(*half, 1e-5f));
        for (int k = 0; k < half->m_sideCount; ++k)
            for (int i = 0; i < half->m_sides[k].m_pointCount; ++i)
                for (int j = 0; j < box.m_sideCount; ++j)
                    EXPECT_LE(PlaneDistance(box.m_sides[j].m_plane, half->m_sides[k].m_points[i]), 1e-5f);
    }
    EXPECT_NEAR(BrushVolume(*front) + BrushVolume(*back), BrushVolume(box), 1e-6 * BrushVolume(box));
    EXPECT_GT(BrushVolume(*front), 0.0);
    EXPECT_GT(BrushVolume(*back), 0.0);
    cBspModel::DeleteBrush(front);
    cBspModel::DeleteBrush(back);
}

TEST(BspModelBreakDemo, TheDemoLevelsCrateAndGlassAreBreakableAndBreak)
{
    const tLevel& level = decaltest::DemoLevel();
    // The shaders' materials mark the glass (material 3) as breakable.
    decaltest::cDecalServices services;
    cRenderScope scope(&services);
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), BSP_LOAD_ALL & ~BSP_LOAD_LIGHTMAPS), 1);
    tree.Scale(0.01f);
    // The breakable crate of room 2 and the glass in the first room's doorway.
    struct tCase
    {
        const char* name;
        tAABB box;
    };
    for (const tCase& c : {tCase{"crate", {{16.1f, 0.1f, 1.1f}, {16.5f, 0.5f, 1.5f}}},
                           tCase{"glass", {{5.0f, 0.1f, 2.0f}, {5.2f, 1.5f, 3.0f}}}})
    {
        int brushes[8];
        int count = 8;
        tree.BreakableInBound(&c.box, brushes, &count);
        // The glass stands between the room's and the corridor's leaves: listed once for each
        // (the room's side may be more than one leaf, as the level's other boxes cut it).
        if (std::string(c.name) == "glass")
            ASSERT_GE(count, 2) << c.name;
        else
            ASSERT_EQ(count, 1) << c.name;
        for (int k = 1; k < count; ++k)
            EXPECT_EQ(brushes[k], brushes[0]) << c.name;
        static constexpr const char* kTraceName = "test";
        tModelPtr model(SNEW cBspModel(&tree, tree.m_brushes[brushes[0]]));
        model->Update();
        ASSERT_GT(model->m_brushCount, 0) << c.name;
        const bool pane = (model->m_brushes[0].m_flags & MODEL_BRUSH_SINGLE_POLYGON) != 0;
        EXPECT_EQ(pane, std::string(c.name) == "glass");
        srand(7);
        int pieces = 0;
        cBspModel** list = nullptr;
        model->Break(model->m_position, cVector3(0.3f, -0.2f, 1.0f), &pieces, &list);
        ASSERT_GT(pieces, 1) << c.name;
        double total = 0.0;
        for (int i = 0; i < pieces; ++i)
            total += pane ? PaneArea(*list[i]) : ModelVolume(*list[i]);
        const double whole = pane ? PaneArea(*model) : ModelVolume(*model);
        EXPECT_NEAR(total, whole, 1e-4 * whole) << c.name;
        DeletePieces(pieces, list);
    }
}
