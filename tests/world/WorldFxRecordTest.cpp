// What the decals and brush models hand the renderer, against the recording renderer (a file of
// its own: the renderer's records and the level's share names): a model's meshes with its render
// matrix, the side darts of rDrawPlanes, its decals under its world matrix; the world decal
// manager's own drawing, oldest first; the forced re-colouring; a model's blend.

#include "DecalTestSupport.h"
#include "foundation/debug/Memory.h"
#include "fx/Material.h"
#include "support/RenderRecorder.h"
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
class WorldFxRecord : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scope = std::make_unique<cRenderScope>(&m_services);
        ASSERT_EQ(m_tree.LoadFromMemory(Grid2().m_bytes.data(), Grid2().m_bytes.size(),
                                        BSP_LOAD_ALL & ~BSP_LOAD_LIGHTMAPS),
                  1);
        m_tree.Scale(0.01f);
        m_savedPlanes = rDrawPlanes;
    }
    void TearDown() override
    {
        rDrawPlanes = m_savedPlanes;
        m_scope.reset();
    }
    cDecalServices m_services;
    std::unique_ptr<cRenderScope> m_scope;
    cBspTree m_tree;
    int m_savedPlanes = 0;
};

float PlaneDistance(const cVector3& p, const cVector3& n, float d)
{
    return DotProduct(p, n) - d;
}
} // namespace

TEST_F(WorldFxRecord, ABrushModelDrawsItsMeshesDartsAndDecals)
{
    tModelPtr door(m_tree.GetModel("~door1"));
    ASSERT_NE(door, nullptr);
    cMatrix3 r;
    r.SetRotationDegrees(20.0f, 10.0f, 35.0f);
    door->SetRot(r);
    door->SetPos(door->m_position.x + 0.5f, door->m_position.y, door->m_position.z - 0.25f);
    cVector3 normal(0.0f, 0.0f, -1.0f);
    door->m_decals->AddDecal(cVector3(0.1f, 0.2f, -door->m_brushes[0].m_extents.z), normal, 3);
    ASSERT_EQ(door->m_decals->Count(), 1);
    zrtest::cRenderRecorder recorder;

    // Without the switch: the mesh with the render matrix (Draw updates first), then the decal
    // in model space under the model's world matrix, the identity back after it.
    rDrawPlanes = 0;
    door->Draw();
    EXPECT_EQ(door->m_dirty, 0);
    ASSERT_EQ(recorder.m_meshes.size(), (size_t)door->m_meshCount);
    EXPECT_EQ(memcmp(&recorder.m_meshes[0].m_world, &door->m_renderMatrix, sizeof(cMatrix4)), 0);
    EXPECT_EQ(recorder.m_meshes[0].m_vertices.size(), (size_t)door->m_meshes[0].m_vertexCount);
    std::vector<zrtest::tRecordedBatch> batches = recorder.TakeBatches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].m_vertexBytes, batches[0].m_vertexCount * (int)sizeof(tBspMeshVertex));
    EXPECT_EQ(memcmp(&batches[0].m_flushMatrix, &door->m_renderMatrix, sizeof(cMatrix4)), 0);
    EXPECT_EQ(memcmp(&recorder.m_flushMatrix, &g_identity44, sizeof(cMatrix4)), 0);
    EXPECT_EQ(m_services.Name(batches[0].m_shader), "fx_decal1_m");
    recorder.m_meshes.clear();

    // With it: a dart on every side, from the side's first point along its world normal.
    rDrawPlanes = 1;
    door->Draw();
    std::vector<cVector3> lines;
    for (const zrtest::tRecordedBatch& b : recorder.TakeBatches())
        if (b.m_shader == g_lineShader)
        {
            const std::vector<tRenderVertex> v = b.RenderVertices();
            for (uint16_t i : b.m_indices)
                lines.push_back(cVector3(v[i].x, v[i].y, v[i].z));
        }
    const tModelBrush& brush = door->m_brushes[0];
    ASSERT_EQ(lines.size(), (size_t)brush.m_sideCount * 5 * 2); // five lines a dart
    for (int s = 0; s < brush.m_sideCount; ++s)
    {
        const tModelSide& side = brush.m_sides[s];
        const cVector3& from = lines[(size_t)s * 10];
        const cVector3& tip = lines[(size_t)s * 10 + 1];
        EXPECT_NEAR(PlaneDistance(from, side.m_worldNormal, side.m_worldDist), 0.0f, 1e-4f) << s;
        const cVector3 shaft = VectorSubtract(tip, from);
        EXPECT_NEAR(shaft.Length(), 0.3f, 1e-4f) << s;
        EXPECT_NEAR(DotProduct(shaft, side.m_worldNormal), 0.3f, 1e-4f) << s;
        const cVector3 first =
            VectorAdd(MulVectorMatrix33(side.m_points[0], door->m_rotation), door->m_position);
        EXPECT_LT(VectorSubtract(from, first).Length(), 1e-5f) << s;
    }
}

TEST_F(WorldFxRecord, OpaqueIsTheBlendOfTheModelsShaders)
{
    tModelPtr door(m_tree.GetModel("~door1")), pane(m_tree.GetModel("~pane1"));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(door->Opaque(), 0);
    EXPECT_EQ(pane->Opaque(), 2); // glass blends
    // No shader service: nothing can be said to blend.
    cRenderScope none(nullptr);
    EXPECT_EQ(pane->Opaque(), 0);
}

TEST_F(WorldFxRecord, TheDecalManagersOwnDrawingAndForcedRecolouring)
{
    cBspTree* savedWorld = g_world;
    g_world = &m_tree;
    SetMaterials();
    {
        cDecalManager manager(&m_tree, g_materials);
        // Two decals on two floor surfaces, the older in the middle of the first.
        std::vector<int> floors;
        for (int s = 0; s < m_tree.m_surfaceCount && floors.size() < 2; ++s)
        {
            const tBspSurface& surf = m_tree.m_surfaces[s];
            const tAABB& b = surf.m_bounds;
            if (m_services.Name(m_tree.m_shaders[surf.m_shader].m_index) == "floor" &&
                b.m_max.x - b.m_min.x > 0.5f && b.m_max.z - b.m_min.z > 0.5f)
                floors.push_back(s);
        }
        ASSERT_EQ(floors.size(), 2u);
        const cVector3 up(0.0f, 1.0f, 0.0f);
        for (int s : floors)
        {
            const tAABB& b = m_tree.m_surfaces[s].m_bounds;
            const cVector3 p((b.m_min.x + b.m_max.x) * 0.5f, b.m_min.y,
                             (b.m_min.z + b.m_max.z) * 0.5f);
            manager.AddDecal(m_tree.GetLeaf(VectorAdd(p, VectorScale(up, 0.01f))), s, &p, &up, 3,
                             0.05f, 0.0f);
        }
        ASSERT_EQ(manager.Count(), 2);

        zrtest::cRenderRecorder recorder;
        manager.Draw();
        std::vector<zrtest::tRecordedBatch> batches = recorder.TakeBatches();
        // One shader: one batch holding the older decal's vertices first.
        ASSERT_EQ(batches.size(), 1u);
        EXPECT_EQ(batches[0].m_shader, manager.GetDecal(manager.Tail()).m_shader);
        const tDecal& older = manager.GetDecal(manager.Tail());
        const tDecal& newer = manager.GetDecal((manager.Tail() + 1) % manager.m_capacity);
        ASSERT_EQ(batches[0].m_vertexCount, older.m_vertexCount + newer.m_vertexCount);
        EXPECT_EQ(memcmp(batches[0].m_vertices.data(), older.m_vertices,
                         sizeof(tDecalVertex) * (size_t)older.m_vertexCount),
                  0);

        // Re-coloured from the light map at once, switch or not.
        for (int k : {manager.Tail(), (manager.Tail() + 1) % manager.m_capacity})
            for (int i = 0; i < manager.GetDecal(k).m_vertexCount; ++i)
                manager.GetDecal(k).m_vertices[i].m_colour = 0xff010203u;
        manager.ForceUpdateLight();
        for (int n = 0; n < 2; ++n)
        {
            const tDecal& d = manager.GetDecal((manager.Tail() + n) % manager.m_capacity);
            int colour = 0;
            m_tree.GetSurfaceColor(d.m_surface, d.m_position, &colour);
            for (int i = 0; i < d.m_vertexCount; ++i)
                EXPECT_EQ(d.m_vertices[i].m_colour, (uint32_t)colour | 0xff000000u) << n;
        }
        manager.DelAllDecals();
    }
    g_world = savedWorld;
}
