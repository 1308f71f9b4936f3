// Brush-model decals: the ring of 80 in model space, the side cone, cutting, welding, the
// material skip and the styles.

#include "DecalTestSupport.h"

#include "foundation/debug/Memory.h"
#include "fx/Material.h"
#include "world/brushmodel/BspModel.h"
#include "world/brushmodel/BspModelDecals.h"
#include "world/decal/DecalManager.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace worldtest;
using namespace decaltest;

namespace
{
// Checks the decals a brush model keeps in model space, reading them back through the record ring
// and the per-side chains after each AddDecal. The fixture loads the grid level without its light
// maps, scales it by 0.01 and takes the door, so the lengths in the tests are scaled units. Most
// tests shoot at the middle of the door's +z face, while the welding test builds its own roof and
// the style test asks SetStyle directly. The render scope is set up before the load, and the door
// is released before the scope.
class BspModelDecals : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scope = std::make_unique<cRenderScope>(&m_services);
        ASSERT_EQ(m_tree.LoadFromMemory(Grid2().m_bytes.data(), Grid2().m_bytes.size(),
                                        BSP_LOAD_ALL & ~BSP_LOAD_LIGHTMAPS),
                  1);
        m_tree.Scale(0.01f);
        m_door.reset(m_tree.GetModel("~door1"));
        m_door->Update();
        // The brush's extents are half sizes, so the z extent alone reaches from the centre to the
        // face.
        m_front.Set(0.0f, 0.0f, m_door->m_brushes[0].m_extents.z);
    }
    void TearDown() override
    {
        // The door is released while the render scope still stands. The tree is a plain member and
        // outlives both, until the fixture itself is destroyed.
        m_door.reset();
        m_scope.reset();
    }
    cDecalServices m_services;
    std::unique_ptr<cRenderScope> m_scope;
    cBspTree m_tree;
    tModelPtr m_door;
    cVector3 m_front{0, 0, 0}; // the middle of the door's +z face, model space
};

// A prism with a ridge along z: two roof sides 40 degrees apart, a floor and two ends.
tModelPtr Roof()
{
    static constexpr const char* kTraceName = "test";
    tModelPtr m(SNEW cBspModel());
    // Each roof side falls 20 degrees from the horizontal over a half width of 1, so the normals
    // stand 40 degrees apart. The tangent is 0.364, which puts the eaves at y = 0.136.
    const float t = tanf(20.0f * 0.017453292f);
    // Ridge at y = 0.5, eaves at x = +-1, y = 0.5 - t; floor at y = 0.
    const float eave = 0.5f - t;
    const cVector3 pts[6] = {{-1, 0, -1}, {1, 0, -1}, {-1, eave, -1}, {1, eave, -1}, {0, 0.5f, -1},
                             {0, 0.5f, 1}};
    (void)pts;
    struct tFace
    {
        std::vector<cVector3> points;
    };
    auto at = [&](float x, float y, float z) { return cVector3(x, y, z); };
    // The points are wound so that the cross product of the first two edges points outwards. For
    // the right roof (0, 0, 2) x (1, -t, 2) gives (2t, 2, 0), up and to the right. The planes at z
    // = -1 and z = 1 get no side.
    const std::vector<tFace> faces = {
        {{at(0, 0.5f, -1), at(0, 0.5f, 1), at(1, eave, 1), at(1, eave, -1)}},     // right roof
        {{at(0, 0.5f, 1), at(0, 0.5f, -1), at(-1, eave, -1), at(-1, eave, 1)}},   // left roof
        {{at(-1, 0, -1), at(1, 0, -1), at(1, 0, 1), at(-1, 0, 1)}},               // floor
        {{at(1, 0, 1), at(1, 0, -1), at(1, eave, -1), at(1, eave, 1)}},           // +x wall
        {{at(-1, 0, -1), at(-1, 0, 1), at(-1, eave, 1), at(-1, eave, -1)}},       // -x wall
    };
    m->m_brushCount = 1;
    m->m_brushes = static_cast<tModelBrush*>(SMALLOC(sizeof(tModelBrush)));
    tModelBrush& b = m->m_brushes[0];
    // The array comes as raw bytes, so the assignment gives every field a defined value before one
    // is read. The sides below are treated the same way.
    b = tModelBrush{};
    b.m_sideCount = (int)faces.size();
    b.m_sides = static_cast<tModelSide*>(SMALLOC(sizeof(tModelSide) * faces.size()));
    for (size_t k = 0; k < faces.size(); ++k)
    {
        tModelSide& s = b.m_sides[k];
        s = tModelSide{};
        const std::vector<cVector3>& p = faces[k].points;
        cVector3 n = CrossProduct(VectorSubtract(p[1], p[0]), VectorSubtract(p[2], p[0]));
        n.Normalize();
        s.m_plane.m_normal = n;
        s.m_plane.m_dist = DotProduct(n, p[0]);
        s.m_shader = -1;
        s.m_pointCount = (int)p.size();
        s.m_points = static_cast<cVector3*>(SMALLOC(sizeof(cVector3) * p.size()));
        s.m_normals = static_cast<cVector3*>(SMALLOC(sizeof(cVector3) * p.size()));
        for (size_t i = 0; i < p.size(); ++i)
        {
            s.m_points[i] = p[i];
            s.m_normals[i] = n;
        }
        // A value-initialised side would hold 0 here, which is a valid record index, so the empty
        // chain has to be written as -1.
        s.m_firstDecal = -1;
    }
    return m;
}
} // namespace

TEST_F(BspModelDecals, RingOf80ReplacesAndFadesInModelSpace)
{
    cBspModelDecals& d = *m_door->m_decals;
    tModelSide& face = m_door->m_brushes[0].m_sides[4];
    ASSERT_EQ(face.m_plane.m_normal.z, 1.0f);
    for (int i = 1; i <= 80; ++i)
    {
        // AddDecal normalises the normal it is handed in place, so each round passes a fresh one.
        cVector3 n(0.0f, 0.0f, 1.0f);
        d.AddDecal(m_front, n, 3);
        ASSERT_EQ(d.Count(), i);
        // From the 72nd on, the oldest permanent decal starts fading.
        EXPECT_EQ(d.Record(0).m_life, i >= 72 ? 2.0f : -1.0f) << i;
        if (i >= 72)
        {
            // Add number i starts the fade of record i - 72: the 72nd add that of record 0, the
            // 80th that of record 8. A record therefore fades for some adds before the ring comes
            // round to overwrite it.
            EXPECT_EQ(d.Record(i - 72).m_life, 2.0f);
        }
    }
    // The two indices meet when the ring is full, so they can't tell how many records are in use;
    // Count does.
    EXPECT_EQ(d.Head(), d.Tail());
    EXPECT_EQ(face.m_firstDecal, 0);
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(m_door->m_brushes[0].m_sides[s].m_firstDecal, s == 4 ? 0 : -1);
    cVector3 n(0.0f, 0.0f, 1.0f);
    // The 81st decal takes over record 0, the oldest. That record has to leave the front of the
    // side's chain first, which makes record 1 both the tail and the new chain start.
    d.AddDecal(m_front, n, 3);
    EXPECT_EQ(d.Count(), 80);
    EXPECT_EQ(d.Tail(), 1);
    EXPECT_EQ(face.m_firstDecal, 1);
    EXPECT_EQ(d.Record(1).m_prev, -1);
    // The newest sits in record 0 at the end of the chain.
    EXPECT_EQ(d.Record(0).m_prev, 79);
    EXPECT_EQ(d.Record(0).m_next, -1);
    const cBspModelDecals::tRecord& r = d.Record(0);
    // A decal wholly inside the face stays a plain quad of two triangles; cutting at an edge could
    // change the vertex count.
    EXPECT_EQ(r.m_vertexCount, 4);
    EXPECT_EQ(r.m_indexCount, 6);
    EXPECT_EQ(m_services.Name(r.m_shader), "fx_decal1_m");
    for (int i = 0; i < r.m_vertexCount; ++i)
    {
        EXPECT_NEAR(r.m_vertices[i].m_pos.z, m_front.z + 0.008f, 1e-6f); // model space
        EXPECT_EQ(r.m_vertices[i].m_normal.z, 1.0f);
    }
    // Moving the model changes nothing of its decals.
    const cVector3 before = r.m_vertices[2].m_pos;
    m_door->SetPos(5.0f, 6.0f, 7.0f);
    cMatrix3 rot;
    rot.SetRotationDegrees(0.0f, 30.0f, 40.0f);
    m_door->SetRot(rot);
    m_door->Update();
    EXPECT_EQ(memcmp(&before, &d.Record(0).m_vertices[2].m_pos, sizeof(cVector3)), 0);
    // Ageing (nothing calls it): the oldest fades out and goes.
    d.Update(2.5f);
    EXPECT_LT(d.Count(), 80);
}

TEST_F(BspModelDecals, SideConeAndEdges)
{
    cBspModelDecals& d = *m_door->m_decals;
    cVector3 n(1.0f, 1.0f, 1.0f);
    // This normal is 54.7 degrees away from each of the three nearest faces, since its cosine with
    // them is 0.577. That is outside the 49-degree cone, so no side takes a piece.
    d.AddDecal(m_front, n, 3);
    EXPECT_EQ(d.Count(), 0);
    EXPECT_NEAR(n.Length(), 1.0f, 1e-6f); // normalised in place
    // A point further than the half size in front of the face: nothing.
    cVector3 far(0.0f, 0.0f, m_front.z + 0.5f), z(0.0f, 0.0f, 1.0f);
    d.AddDecal(far, z, 3);
    EXPECT_EQ(d.Count(), 0);
    // At the right-angled edge of +z and +x: one piece, cut at the edge.
    const float edge = m_door->m_brushes[0].m_extents.x;
    // The half size of style 3 is at least 0.12, so a point 0.02 from the edge makes the square
    // reach past it. The +x side is 90 degrees off the decal's normal and gets no piece of its
    // own.
    cVector3 nearEdge(edge - 0.02f, 0.0f, m_front.z);
    d.AddDecal(nearEdge, z, 3);
    ASSERT_EQ(d.Count(), 1);
    for (int i = 0; i < d.Record(0).m_vertexCount; ++i)
        EXPECT_LE(d.Record(0).m_vertices[i].m_pos.x, edge + 1e-6f);
    // A style above 20, or one whose shader is not loaded, adds nothing.
    d.AddDecal(m_front, z, 21);
    m_services.m_unloaded = {"fx_blood_m"};
    d.AddDecal(m_front, z, 16);
    EXPECT_EQ(d.Count(), 1);
    // Style 19 uses fx_decalexp_m, which is still loaded, so the missing blood shader doesn't hold
    // it back.
    d.AddDecal(m_front, z, 19);
    EXPECT_EQ(d.Count(), 2);
}

TEST_F(BspModelDecals, SidesLessThan49DegreesApartShareWeldedCorners)
{
    tModelPtr roof = Roof();
    cVector3 up(0.0f, 1.0f, 0.0f);
    // The point lies on the ridge and the normal is 20 degrees from both roof sides, so each takes
    // its own piece and record.
    roof->m_decals->AddDecal(cVector3(0.0f, 0.5f, 0.0f), up, 3);
    cBspModelDecals& d = *roof->m_decals;
    ASSERT_EQ(d.Count(), 2);
    const cBspModelDecals::tRecord &a = d.Record(0), &b = d.Record(1);
    EXPECT_NE(a.m_side, b.m_side);
    int shared = 0;
    for (int i = 0; i < a.m_vertexCount; ++i)
        for (int j = 0; j < b.m_vertexCount; ++j)
        {
            const float dist = VectorSubtract(a.m_vertices[i].m_pos, b.m_vertices[j].m_pos).Length();
            // Corners of the two pieces are either identical to the bit or at least 0.016 apart;
            // anything between would be a pair the welding had missed.
            EXPECT_TRUE(dist == 0.0f || dist >= 0.016f);
            shared += dist == 0.0f;
        }
    // The shared corners are the two ends of the cut along the ridge.
    EXPECT_EQ(shared, 2);
}

TEST_F(BspModelDecals, MaterialWithoutBulletStylesTakesNone)
{
    SetMaterials();
    cDecalManager manager(&m_tree, g_materials);
    cDecalManager* saved = g_decalManager;
    g_decalManager = &manager;
    cVector3 z(0.0f, 0.0f, 1.0f);
    m_services.m_materialOverride = {{"door", 14}};
    m_door->m_decals->AddDecal(m_front, z, 3);
    EXPECT_EQ(m_door->m_decals->Count(), 0);
    m_services.m_materialOverride = {{"door", 77}};
    m_door->m_decals->AddDecal(m_front, z, 16);
    EXPECT_EQ(m_door->m_decals->Count(), 0);
    m_services.m_materialOverride = {{"door", 11}}; // no bullet styles: nothing, whatever the style
    m_door->m_decals->AddDecal(m_front, z, 16);
    EXPECT_EQ(m_door->m_decals->Count(), 0);
    m_services.m_materialOverride.clear();
    m_door->m_decals->AddDecal(m_front, z, 16);
    EXPECT_EQ(m_door->m_decals->Count(), 1);
    // The manager is a local, so the global has to be put back before it is destroyed. Only EXPECT
    // checks stand in between, so a failed one can't return early and skip this.
    g_decalManager = saved;
    // Without a decal manager nothing is skipped.
    m_services.m_materialOverride = {{"door", 14}};
    m_door->m_decals->AddDecal(m_front, z, 3);
    EXPECT_EQ(m_door->m_decals->Count(), 2);
}

TEST_F(BspModelDecals, StyleTable)
{
    for (int style = 0; style <= 21; ++style)
    {
        srand(40 + style);
        const int r1 = rand(), r2 = rand();
        // Seeding again replays the draws just taken, so SetStyle sees r1 and r2 in the same order
        // and its random sizes can be computed here.
        srand(40 + style);
        float rect[4], half = -1.0f;
        // Starts at a value that is neither a shader index nor -1, so the check for style 21
        // proves that SetStyle wrote the -1.
        int shader = -2;
        cBspModelDecals::SetStyle(style, rect, &shader, &half);
        if (style == 21)
        {
            EXPECT_EQ(shader, -1);
            continue;
        }
        if (style <= 15)
        {
            EXPECT_EQ(m_services.Name(shader), "fx_decal1_m");
            // The size lies in [0.12, 0.18). A draw of 12345 gives 12.345, which leaves 0.045
            // after whole multiples of 0.06, so the half size is 0.165.
            EXPECT_FLOAT_EQ(half, (float)(std::fmod(r1 * 0.001, 0.06) + 0.12)) << style;
            EXPECT_EQ(rect[0], 0.25f * (style % 4));
        }
        else if (style <= 19)
        {
            EXPECT_EQ(m_services.Name(shader), style == 19 ? "fx_decalexp_m" : "fx_blood_m");
            EXPECT_FLOAT_EQ(half, (float)(std::fmod(r1 * 0.001, 0.06) + 0.22));
        }
        else
        {
            EXPECT_EQ(m_services.Name(shader), "fx_decal2_m");
            // This style spends its first draw on one of three columns and the second on the size,
            // so the order of the draws matters.
            EXPECT_EQ(rect[0], 0.125f * (r1 % 3));
            EXPECT_FLOAT_EQ(half, (float)(std::fmod(r2 * 0.001, 0.026) + 0.06));
        }
    }
}
