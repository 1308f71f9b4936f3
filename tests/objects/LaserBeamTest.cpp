// The laser beam on a built level: its measure at spawn, the crossing test on the server only,
// the 0.05 tolerance, its bounds and its saved fields.
#include "ObjectsTestSupport.h"
#include "entity/SaveLoad.h"
#include "objects/weapon/ObjBeam.h"
#include "support/EntityRegistration.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

using namespace objtest;

namespace
{
// 10.24 x 5.12 x 10.24 world units.
const char* const kRoom = "room 0 0 0 1024 512 1024\ncontents 2 1\nno sky\nno light\nvis none\n";

// The beam's owner: counts its uses and the beam's goodbye.
class cRecordingOwner : public cObjEntity
{
public:
    void Use(int, cObjEntity*) override { ++m_uses; }
    int m_uses = 0;
};

// A manager that answers as a client's does.
class cClientManager : public cSceneManager
{
public:
    int IsServer() override { return 0; }
};

cObjEntityBeam* MakeBeam(cObjManager& manager, const cVector3& pos, const cVector3& angles,
                         cObjEntity* owner)
{
    zrtest::RegisterTestEntityClass(&cObjEntityBeam::s_replicator, &cObjEntityModel::s_replicator,
                                    CreatecObjEntityBeam);
    cObjEntityBeam* beam = static_cast<cObjEntityBeam*>(manager.CreateEntity("beam_entity", 0));
    beam->m_pos = pos;
    beam->m_angle = angles;
    beam->Spawn();
    beam->SetObjParent(owner);
    EXPECT_GE(manager.AddEntity(beam), 0);
    return beam;
}
} // namespace

TEST(LaserBeam, MeasuresToTheWallAlongItsFacing)
{
    cScene scene(kRoom);
    ASSERT_TRUE(scene.m_loaded);
    struct
    {
        cVector3 angles;
        cVector3 end; // expected target
    } cases[] = {
        {{0, 0, 0}, {2.0f, 1.0f, 10.24f - 0.01f}},  // +z
        {{0, 90, 0}, {10.24f - 0.01f, 1.0f, 2.0f}}, // yaw 90: +x
        {{90, 0, 0}, {2.0f, 0.01f, 2.0f}},          // pitch 90: down
        {{0, 180, 30}, {2.0f, 1.0f, 0.01f}},        // roll does not turn the facing
    };
    for (const auto& c : cases)
    {
        cObjEntityBeam* beam = MakeBeam(scene.m_manager, {2, 1, 2}, c.angles, nullptr);
        EXPECT_NEAR(beam->m_beamTarget.x, c.end.x, 1e-3f);
        EXPECT_NEAR(beam->m_beamTarget.y, c.end.y, 1e-3f);
        EXPECT_NEAR(beam->m_beamTarget.z, c.end.z, 1e-3f);
        const cVector3 d = VectorSubtract(c.end, beam->m_pos);
        EXPECT_NEAR(beam->m_distance, d.Length(), 1e-3f);
        EXPECT_NEAR(beam->m_bound.m_min.x, fminf(2.0f, c.end.x), 1e-3f);
        EXPECT_NEAR(beam->m_bound.m_max.z, fmaxf(2.0f, c.end.z), 1e-3f);
        EXPECT_TRUE(beam->m_properties & kPropBeam);
        EXPECT_TRUE(beam->m_properties & kPropBeamSpawned);
        // No "red_laser" among the test shaders: not drawn, still armed.
        EXPECT_EQ(beam->m_nshader, -1);
    }
}

TEST(LaserBeam, TripsOnTheServerWhenTheFirstHitMovesMoreThanTolerance)
{
    cScene scene(kRoom);
    ASSERT_TRUE(scene.m_loaded);
    cRecordingOwner owner;
    cObjEntityBeam* beam = MakeBeam(scene.m_manager, {2, 1, 2}, {0, 0, 0}, &owner);
    scene.Frames(3);
    EXPECT_EQ(owner.m_uses, 0);
    // The measured length drifts by 0.05 at most: quiet; by more: tripped.
    const float measured = beam->m_distance;
    beam->m_distance = measured + 0.05f;
    scene.Frame();
    EXPECT_EQ(owner.m_uses, 0);
    beam->m_distance = measured + 0.06f;
    scene.Frame();
    EXPECT_EQ(owner.m_uses, 1);
    beam->m_distance = measured;

    // A character stepping into the beam trips it in the same frame.
    cObjEntity* walker = scene.Spawn("obj_character", cVector3(2, 0, 6));
    ASSERT_NE(walker, nullptr);
    scene.Frame();
    EXPECT_GE(owner.m_uses, 2);
    beam->SetObjParent(nullptr);
}

TEST(LaserBeam, NeverTripsOnAClientOrWhenShortOrRemoved)
{
    cScene scene(kRoom);
    ASSERT_TRUE(scene.m_loaded);
    cClientManager client;
    cRecordingOwner owner;
    cObjEntityBeam* beam = MakeBeam(client, {2, 1, 2}, {0, 0, 0}, &owner);
    beam->m_distance += 1.0f;
    beam->Update(0.1f);
    EXPECT_EQ(owner.m_uses, 0);
    EXPECT_NEAR(beam->m_lifeTime, 0.1, 1e-6);

    cObjEntityBeam* server = MakeBeam(scene.m_manager, {2, 1, 2}, {0, 0, 0}, &owner);
    server->m_distance = 0.05f; // too short to be tested
    server->Update(0.1f);
    server->m_distance = 3.0f;
    server->m_flags |= kEntityFlagRemove;
    server->Update(0.1f);
    EXPECT_EQ(owner.m_uses, 0);
    server->m_flags &= ~kEntityFlagRemove;
    server->Update(0.1f);
    EXPECT_EQ(owner.m_uses, 1);
    server->SetObjParent(nullptr);
    beam->SetObjParent(nullptr);
    client.DeleteAllObjects();
}

TEST(LaserBeam, FacingAWallThatIsNotThereMeasuresNothing)
{
    cScene scene(kRoom);
    ASSERT_TRUE(scene.m_loaded);
    cRecordingOwner owner;
    // Outside the level the ray finds no surface: never tested, never tripped.
    cObjEntityBeam* beam = MakeBeam(scene.m_manager, {2, 1, 2}, {0, 0, 0}, &owner);
    beam->m_pos = cVector3(5000, 5000, 5000);
    beam->InitTarget();
    EXPECT_EQ(beam->m_distance, 0.0f);
    scene.Frames(2);
    EXPECT_EQ(owner.m_uses, 0);
    beam->SetObjParent(nullptr);
}
