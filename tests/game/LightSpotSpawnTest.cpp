// The spot light's spawn on a running server's level with one static spot (shining down): the
// direction taken from the spot it binds to, the server's small bound with the shot bit from
// option bit 0, and the client's bound holding the origin and the beam's end grown by its spread.
#include "objects/light/LightPointSpot.h"
#include "support/GameTestSupport.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace gametest;

namespace
{
class LightSpotSpawn : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGameTestClasses();
        tLevelDescription d = LightsLevel();
        d.m_lights.push_back({LEVEL_LIGHT_SPOT, cVector3(128, 128, 384), {1, 1, 1}, 300, 0, 1, 0});
        ASSERT_TRUE(m_home.WriteLevel("spots", d));
        m_savedSide = GetBspSide();
        g_server = &m_harness.m_server;
        m_madeEngine = g_lightEngine == nullptr;
        if (m_madeEngine)
            CreateLightEngine();
        ASSERT_TRUE(m_harness.Listen(8, nullptr, 0));
        ASSERT_EQ(m_harness.m_server.StartGame("spots"), 1);
        ASSERT_NE(g_lightEngine, nullptr);
        ASSERT_EQ(g_lightEngine->GetStaticLightCount(), 4);
    }
    void TearDown() override
    {
        SetBspSide(m_savedSide);
        g_server = nullptr;
        if (m_madeEngine)
            DeleteLightEngine();
    }
    cObjLightPointSpot* Spot(int side, const cVector3& pos, const char* options)
    {
        cObjLightPointSpot* light = SNEW cObjLightPointSpot;
        light->m_pos = pos;
        EXPECT_EQ(light->ParseKey("options", options), 1);
        EXPECT_EQ(light->ParseKey("radius", "250"), 1);
        EXPECT_EQ(light->ParseKey("hot spot", "20"), 1);
        EXPECT_EQ(light->ParseKey("fall off", "10"), 1);
        EXPECT_GE(m_harness.m_server.AddEntity(light), 0);
        light->m_properties |= 0x0400; // the client clears it whatever it was
        SetBspSide(side);
        light->Spawn();
        return light;
    }
    static void ExpectBox(const cObjLightPointSpot* l, const cVector3& min, const cVector3& max)
    {
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR((&l->m_localBound.m_min.x)[i], (&min.x)[i], 1e-5f) << i;
            EXPECT_NEAR((&l->m_localBound.m_max.x)[i], (&max.x)[i], 1e-5f) << i;
            EXPECT_NEAR((&l->m_bound.m_min.x)[i], (&min.x)[i] + (&l->m_pos.x)[i], 1e-5f) << i;
            EXPECT_NEAR((&l->m_bound.m_max.x)[i], (&max.x)[i] + (&l->m_pos.x)[i], 1e-5f) << i;
        }
    }

    cGameHome m_home;
    cGameHarness m_harness{false};
    int m_savedSide = 0;
    bool m_madeEngine = false;
};
} // namespace

TEST_F(LightSpotSpawn, ServerBoundIsSmallAndShotOnlyWhenSwitchable)
{
    const cVector3 at(1.28f, 1.28f, 3.84f);
    for (const char* options : {"0", "1", "3"})
    {
        cObjLightPointSpot* l = Spot(1, at, options);
        EXPECT_EQ(l->m_lightObj, 3) << options;
        EXPECT_NEAR(l->m_direction.y, -1.0f, 1e-6f);
        ExpectBox(l, cVector3(-0.2f, -0.2f, -0.2f), cVector3(0.2f, 0.2f, 0.2f));
        EXPECT_EQ(l->m_properties & 0x0400, (atoi(options) & 1) ? 0x0400 : 0) << options;
        EXPECT_EQ(l->m_properties & 0x0200, 0x0200);
    }
}

TEST_F(LightSpotSpawn, ClientBoundHoldsTheOriginAndTheSpreadBeamEnd)
{
    // Bound to the level's spot: the beam runs down, T = (0, -r, 0).
    cObjLightPointSpot* down = Spot(0, cVector3(1.28f, 1.28f, 3.84f), "1");
    ASSERT_EQ(down->m_lightObj, 3);
    const float r = down->m_radius;
    ASSERT_GT(r, 0.0f);
    const float o = std::sin(30.0f * 3.14159265f / 180.0f) * r;
    ExpectBox(down, cVector3(-o, -r - o, -o), cVector3(o, 0.0f, o));
    EXPECT_EQ(down->m_properties & 0x0400, 0);
    EXPECT_EQ(down->m_properties & 0x0200, 0x0200);
    // Bound to nothing: the beam keeps its constructed direction, +x.
    cObjLightPointSpot* free = Spot(0, cVector3(5.0f, 2.0f, 5.0f), "1");
    EXPECT_EQ(free->m_lightObj, -1);
    EXPECT_EQ(free->m_direction.x, 1.0f);
    ExpectBox(free, cVector3(0.0f, -o, -o), cVector3(r + o, o, o));
    EXPECT_EQ(free->m_properties & 0x0400, 0);
}
