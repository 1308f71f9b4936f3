// Break debris: the pushes of styles 4 and 0 against their closed forms, pieces at the break
// point and without power, the settle on the floor against a second integration, the fade and
// the removal, splashes in water (pools, sprays, one sound per 200 ms), the lights of its
// drawing, and the piece lists it cannot use.

#include "FXTestSupport.h"
#include "foundation/debug/Memory.h"
#include "fx/FXBreakSystem.h"
#include "fx/FXClientServices.h"
#include "fx/FXManager.h"
#include "fx/FXPSSystem.h"
#include "fx/FXPool.h"
#include "platform/Crt.h"
#include "platform/Time.h"
#include "world/brushmodel/BspModel.h"
#include "world/light/LightEngine.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace fxtest;

namespace
{
// Drops crate copies as break debris into a small level and steps them by hand, so each push,
// bounce, fade and splash can be checked against numbers worked out here. The fixture loads the
// level, finds the crate's brush and puts a hand-driven clock and a recording splash callback in
// place of the real ones. Tests build debris through the fixture, then call Update or Draw
// directly, or run a whole client frame. The clock value and the splash list are shared by all the
// tests; only the list is emptied for each.
uint32_t s_tick = 1000;
uint32_t Tick()
{
    return s_tick;
}
std::vector<cVector3> s_splashes;
void RecordSplash(const cVector3& at)
{
    s_splashes.push_back(at);
}

// A room 10.24 across with a pool of water in its middle (surface at y 1.28) and a crate whose
// brush makes the pieces.
tLevelDescription DebrisRoom()
{
    // Brush coordinates are in level units, a hundred to one world unit: the crate's top at 20
    // becomes 0.2 once loaded, which is how SetUp finds it again.
    tLevelDescription d = PoolRoom();
    d.m_brushes.push_back(
        tLevelBrush{tAABB{cVector3(64, 0, 64), cVector3(96, 20, 80)}, LEVEL_CRATE});
    return d;
}

class FXDebris : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Effects 21 to 24 are the splash's sprays.
        std::string script = "LoadShader(\"fx_waterring\") LoadShader(\"fx_spark\")\n";
        // The count must stay above 24, so that the effects with indexes 21 to 24 exist.
        for (int i = 0; i < 25; ++i)
        {
            const std::string name = "e" + std::to_string(i);
            script += "DefineFX(\"" + name + "\") function " + name +
                      "() MaxParticles(64) Shader(\"fx_spark\") KeyMinLife(0, 1) "
                      "KeyMaxLife(0, 1) end\n";
        }
        m_scope.SetInitScript(script);
        ASSERT_EQ(m_scope.Init(), 1);
        m_tree = m_scope.LoadLevel(DebrisRoom());
        ASSERT_NE(m_tree, nullptr);
        // The brush order of the loaded tree is not relied on. The crate is known by its top at
        // 0.2 alone, so another brush of that height in the room could be taken for it.
        for (int i = 0; i < m_tree->m_brushCount; ++i)
            if (std::fabs(m_tree->m_brushes[i].m_bounds.m_max.y - 0.2f) < 1e-4f)
                m_crate = i;
        ASSERT_GE(m_crate, 0);
        s_splashes.clear();
        // The tick value runs on from one test to the next, so the splash clock is reset for a
        // test's first splash not to depend on the one before.
        ResetFXSplashClock();
        SetTickSource(Tick);
        g_fxClientServices.PlaySplashSound = RecordSplash;
    }
    void TearDown() override
    {
        // Both hooks are global and would otherwise go on serving later tests.
        g_fxClientServices.PlaySplashSound = nullptr;
        SetTickSource(nullptr);
    }
    // A plain allocated array of crate copies centred at the points.
    cBspModel** Pieces(const std::vector<cVector3>& at)
    {
        static constexpr const char* kTraceName = "FXDebris";
        auto** pieces = static_cast<cBspModel**>(SMALLOC(at.size() * sizeof(cBspModel*)));
        for (size_t i = 0; i < at.size(); ++i)
        {
            pieces[i] = SNEW cBspModel(m_tree, m_tree->m_brushes[m_crate]);
            pieces[i]->SetPos(at[i].x, at[i].y, at[i].z);
        }
        return pieces;
    }
    // The owner holds the entity from AddTempEntity on, so a test removes it through
    // DeleteAllObjects or a frame, never by freeing the returned pointer.
    cObjFXBreakSystem* Debris(cObjManager& owner, const cVector3& point, const cVector3& dir,
                              const std::vector<cVector3>& at, int style)
    {
        auto* e = static_cast<cObjFXBreakSystem*>(owner.CreateEntity("fx_break_system", 1));
        owner.AddTempEntity(e);
        e->Init(point, dir, int(at.size()), Pieces(at), style);
        return e;
    }
    cFXScope m_scope;
    cBspTree* m_tree = nullptr;
    int m_crate = -1;
    // Declared after the scope, so it is destroyed first, while the level its debris was made from
    // still exists.
    cClientEntities m_client;
};
} // namespace

TEST_F(FXDebris, RadialAndDirectedPushesFollowTheirClosedForms)
{
    const cVector3 P(5.0f, 2.0f, 5.0f);
    const float radial[] = {0.0f, 2.0f, 5.0f, 9.0f};
    std::vector<cVector3> at;
    // The offsets 0.6 and 0.8 form a unit vector, so d is the true distance from the break point:
    // 5 gives (3, 0, 4).
    for (float d : radial)
        at.push_back(cVector3(P.x + d * 0.6f, P.y, P.z + d * 0.8f));
    auto* four = Debris(m_client, P, cVector3(1, 0, 0), at, 4);
    ASSERT_EQ(four->m_nPieces, 4);
    EXPECT_EQ(four->m_bDirectedPush, 0);
    EXPECT_EQ(four->m_fLife, 10.0f);
    for (int i = 0; i < 4; ++i)
    {
        const tFXBreakPiece& p = four->m_pieces[i];
        // The push falls linearly to nothing at 8 units: distance 2 gives 7.5, 5 gives 3.75 and 9
        // gives 0.
        const float want = radial[i] <= 8.0f ? (1.0f - radial[i] / 8.0f) * 10.0f : 0.0f;
        // The piece at the break point has no way out: it stays at rest, finite.
        EXPECT_NEAR(p.velocity.Length(), i == 0 ? 0.0f : want, 1e-4) << i;
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_TRUE(std::isfinite(p.velocity[c]));
            EXPECT_TRUE(std::isfinite(p.spin[c]));
        }
    }
    EXPECT_EQ(four->m_pieces[0].spin.Length(), 0.0f);

    const cVector3 dir(0.0f, 0.0f, 1.0f);
    auto* zero =
        Debris(m_client, P, dir,
               {VectorAdd(P, cVector3(0.5f, 0, 0)), VectorAdd(P, cVector3(3.0f, 0, 0))}, 0);
    EXPECT_EQ(zero->m_bDirectedPush, 1);
    EXPECT_NEAR(zero->m_pieces[0].velocity.Length(), 8.0f, 1e-4) << "within 1 unit: the full push";
    EXPECT_LT(zero->m_pieces[1].velocity.Length(), 1.0f) << "outside: a random 0 to 1";

    // Style 3 has no power: its pieces stay at rest.
    auto* three =
        Debris(m_client, P, dir,
               {P, VectorAdd(P, cVector3(0.1f, 0, 0)), VectorAdd(P, cVector3(2, 0, 0))}, 3);
    // Only the two pieces close to the break point must be exactly at rest; the third, 2 units
    // away, is only required to be finite.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(three->m_pieces[i].velocity.Length(), 0.0f);
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(std::isfinite(three->m_pieces[i].velocity[c]));
    m_client.DeleteAllObjects();
}

TEST_F(FXDebris, APieceSettlesOnTheFloorAfterThirtyTwoSlowBounces)
{
    const cVector3 start(2.0f, 0.5f, 2.0f);
    // Style 3: no scatter after a bounce, so the fall is a second integration's to check.
    auto* e = Debris(m_client, cVector3(0, 0, 0), cVector3(0, 0, 0), {start}, 3);
    tFXBreakPiece& p = e->m_pieces[0];
    // Mass is the model's volume times 1000. It matters to the fall because the drag below is
    // divided by it, while gravity is not affected.
    const double mass = 1000.0 * cObjFXBreakSystem::MassVolume(*p.model);
    double y = start.y, vy = 0.0;
    int settle = 32;
    int frame = 0;
    for (; frame < 5000 && settle > 0; ++frame)
    {
        const double dt = 0.004, prev = y;
        // The order is part of the check: acceleration from the old velocity, then the velocity,
        // then the position from the new velocity. Another order would drift from the debris' own
        // steps.
        const double a = (-9.81 * mass - 1.0 * vy) / mass;
        vy += a * dt;
        y += vy * dt;
        if (y <= 0.0)
        {
            // Taking away 1.2 times the velocity reverses it and keeps a fifth: -3 becomes 0.6.
            vy -= 1.2 * vy;
            // The step into the floor is undone, so the piece bounces from its last height above
            // it. Only the last counted bounce puts it at 0.008.
            y = prev;
            if (std::fabs(vy) <= 10.0 && --settle == 0)
                y = 0.008;
        }
        e->m_fTime = 0.0f; // the life is not what this follows
        e->Update(float(dt));
        ASSERT_NEAR(p.position.y, y, 2e-3) << frame;
        ASSERT_EQ(p.settle, settle) << frame;
    }
    EXPECT_EQ(p.settle, 0);
    EXPECT_NEAR(p.position.y, 0.008f, 1e-6);
    e->Update(0.5f);
    EXPECT_NEAR(p.position.y, 0.008f, 1e-6) << "settled for good";
    m_client.DeleteAllObjects();
}

TEST_F(FXDebris, TheSecondHalfOfItsLifeFadesItAndTheEndRemovesIt)
{
    auto* e = Debris(m_client, cVector3(2, 1, 2), cVector3(0, 0, 1), {cVector3(2, 1, 2)}, 4);
    cLightEngine* saved = g_lightEngine;
    cLightEngine engine;
    // The engine is a local object, so the global pointer must be put back before the test
    // returns. The checks in between are all EXPECT, which never leave early.
    g_lightEngine = &engine;
    const int useLights = rUseLights;
    rUseLights = 1;
    const int clears = m_scope.Render().m_clears;
    e->m_fTime = 2.0f;
    e->Draw();
    EXPECT_EQ(e->m_pieces[0].model->m_drawValue, 1.0f);
    EXPECT_EQ(m_scope.Render().m_clears, clears + 1);
    EXPECT_EQ(m_scope.Render().m_ambient, engine.GetAmbientColor());
    // With a life of 10 the fade runs from 5 to 10: at 7.5 half of it is left, (10 - 7.5) / 5 =
    // 0.5.
    e->m_fTime = 7.5f;
    e->Draw();
    EXPECT_FLOAT_EQ(e->m_pieces[0].model->m_drawValue, 0.5f);
    rUseLights = useLights;
    g_lightEngine = saved;
    m_scope.Render().TakeBatches();
    // One frame of 0.1 brings the time to exactly the life of 10.
    e->m_fTime = 9.9f;
    m_client.Frame(0.1f);
    EXPECT_EQ(m_client.Live(), 0) << "gone at the end of its life";
}

TEST_F(FXDebris, PiecesSplashInWaterByTheirVolumeWithOneSoundPerFifthOfASecond)
{
    // Two large pieces over the pool fall in at once; a small one beside them.
    auto* big = Debris(m_client, cVector3(5, 3, 5), cVector3(0, 0, 0),
                       {cVector3(5.0f, 1.5f, 5.0f), cVector3(5.5f, 1.5f, 5.0f)}, 3);
    // All pieces copy the same crate, so their sizes are overwritten here to make two large ones
    // and a small one.
    for (int i = 0; i < 2; ++i)
    {
        big->m_pieces[i].model->m_extents[0] = 0.2f;
        big->m_pieces[i].model->m_extents[1] = 0.2f;
        big->m_pieces[i].model->m_extents[2] = 0.2f;
    }
    auto* small =
        Debris(m_client, cVector3(5, 3, 5), cVector3(0, 0, 0), {cVector3(4.5f, 1.5f, 5.0f)}, 3);
    small->m_pieces[0].model->m_extents[0] = 0.05f;
    small->m_pieces[0].model->m_extents[1] = 0.05f;
    small->m_pieces[0].model->m_extents[2] = 0.05f;
    // Falling from 1.5 to the surface at 1.28 takes about 0.21 seconds, some 21 frames, well
    // within the limit. The clock moves 10 ms a frame to match the time step.
    for (int frame = 0; frame < 100 && s_splashes.size() < 1; ++frame)
    {
        s_tick += 10;
        big->Update(0.01f);
        small->Update(0.01f);
    }
    // Both large pieces crossed the surface in one frame: one sound.
    ASSERT_EQ(s_splashes.size(), 1u);
    EXPECT_NEAR(s_splashes[0].y, 1.28f + 0.5f, 1e-3);
    const auto pools = m_client.Of("fx_pool");
    const auto sprays = m_client.Of("fx_ps_system");
    ASSERT_EQ(pools.size(), 3u);
    int large = 0;
    for (cObjEntity* p : pools)
        large += static_cast<cObjFXPool*>(p)->m_nStyle == 1;
    EXPECT_EQ(large, 2);
    ASSERT_EQ(sprays.size(), 6u);
    // Counts the sprays by burst size. The totals fit 32 and 8 for each large piece, and 8 and 4
    // for the small one.
    int bursts[64] = {};
    for (cObjEntity* s : sprays)
        ++bursts[static_cast<cObjFXPSSystem*>(s)->m_nParticles];
    EXPECT_EQ(bursts[32], 2);
    EXPECT_EQ(bursts[8], 3);
    EXPECT_EQ(bursts[4], 1);
    EXPECT_EQ(static_cast<cObjFXPSSystem*>(sprays[0])->m_angle.x, -90.0f);

    // A later splash within 200 ms plays nothing; after it, one more.
    big->m_pieces[0].position.y = 1.5f;
    big->m_pieces[0].velocity.Set(0, 0, 0);
    // The clock stands still during the 40 frames, so wherever in those 0.4 seconds the piece
    // lands, its splash comes about 100 ms after the first sound.
    s_tick += 100;
    for (int f = 0; f < 40; ++f)
        big->Update(0.01f);
    EXPECT_EQ(s_splashes.size(), 1u);
    big->m_pieces[0].position.y = 1.5f;
    big->m_pieces[0].velocity.Set(0, 0, 0);
    // Now 300 ms after the sound that played and 200 ms after the silent splash.
    s_tick += 200;
    for (int f = 0; f < 40; ++f)
        big->Update(0.01f);
    EXPECT_EQ(s_splashes.size(), 2u);
    m_client.DeleteAllObjects();
}

TEST_F(FXDebris, PieceListsItCannotUseAreFreedAndEveryStyleEnds)
{
    // Taken before anything is allocated, so the totals match again only if the arrays, the models
    // and both entities are all gone.
    const tMemoryStatistics before = GetMemoryStatistics();
    {
        static constexpr const char* kTraceName = "FXDebris";
        cBspModel** pieces = Pieces({cVector3(1, 1, 1), cVector3(2, 1, 1), cVector3(3, 1, 1)});
        SDELETE(pieces[1]);
        pieces[1] = SNEW cBspModel(); // no brushes
        auto* e = static_cast<cObjFXBreakSystem*>(m_client.CreateEntity("fx_break_system", 1));
        e->Init(cVector3(1, 1, 1), cVector3(0, 0, 1), 3, pieces, 0);
        EXPECT_EQ(e->m_nPieces, 0);
        // This entity was never added to the client, so the test frees it itself.
        Free(e);
        cBspModel** withNull = Pieces({cVector3(1, 1, 1)});
        // Grows the array to two entries, keeping the valid first piece, so that the null comes
        // after a usable one.
        auto** grown = static_cast<cBspModel**>(SREALLOC(2 * sizeof(cBspModel*), withNull));
        grown[1] = nullptr;
        auto* n = static_cast<cObjFXBreakSystem*>(m_client.CreateEntity("fx_break_system", 1));
        n->Init(cVector3(1, 1, 1), cVector3(0, 0, 1), 2, grown, 0);
        EXPECT_EQ(n->m_nPieces, 0);
        Free(n);
    }
    const tMemoryStatistics after = GetMemoryStatistics();
    EXPECT_EQ(after.m_total, before.m_total);
    for (int style = 0; style < 256; ++style)
    {
        auto* e = static_cast<cObjFXBreakSystem*>(m_client.CreateEntity("fx_break_system", 1));
        m_client.AddTempEntity(e);
        e->Init(cVector3(1, 1, 1), cVector3(0, 0, 1), 0, nullptr, style);
        // Styles 0, 2, 3 and 4 get a life of 10. The others, 1 among them, get 0.
        const bool known = style == 0 || (style >= 2 && style <= 4);
        EXPECT_EQ(e->m_fLife, known ? 10.0f : 0.0f) << style;
    }
    // One short frame removes the 252 entities without a life. The four others stay, although they
    // have no pieces.
    m_client.Frame(0.001f);
    EXPECT_EQ(m_client.Live(), 4);
    m_client.DeleteAllObjects();
}
