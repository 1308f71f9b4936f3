// Geometry-effect systems and shells: their draws, their flight and bounces in a box room against
// a second integration in the same order, the shell's sound and light, its drawing colours, and
// the model clones they give back.

#include "fx/FXGe.h"

#include "FXTestSupport.h"
#include "foundation/debug/Memory.h"
#include "fx/FXClientServices.h"
#include "fx/FXGeSystem.h"
#include "fx/FXManager.h"
#include "fx/Material.h"
#include "model/MeshModel.h"
#include "model/ModelManager.h"
#include "platform/Crt.h"
#include "render/Pass.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "world/decal/DecalManager.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace fxtest;

namespace
{
// The sound callback receives no context of its own, so its calls are collected at file scope. The
// list outlives each test, and SetUp empties it.
std::vector<std::pair<int, cVector3>> s_shellSounds;
void RecordShellSound(int material, const cVector3& position)
{
    s_shellSounds.emplace_back(material, position);
}

// Hooks the shell sound service to the recorder above for the length of a test and unhooks it
// afterwards, since the service table is global. The tests drive systems and shells directly,
// without an owner, except where the owner's frame is itself under test.
class FXGeometry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scope.SetInitScript(
            zrtest::ReadFileText(std::string(ZR_TEST_DATA_DIR) + "/fx/data/params.fx"));
        ASSERT_EQ(m_scope.Init(), 1);
        s_shellSounds.clear();
        g_fxClientServices.PlayShellSound = RecordShellSound;
    }
    void TearDown() override { g_fxClientServices.PlayShellSound = nullptr; }
    // Uses the overload of new that takes a file, a line and a tag. The test owns the object and
    // has to end it with Free.
    template <class T> T* New() { return new (__FILE__, __LINE__, "test") T; }
    cFXScope m_scope;
};
} // namespace

TEST_F(FXGeometry, PiecesLeaveAlongTheConeWithWholeDegreeAngles)
{
    srand(21);
    auto* s = New<cObjFXGeSystem>();
    s->Init(cVector3(1, 1, 1), g_vectorZero, 4, 3);
    EXPECT_EQ(s->m_properties & 0x2000, 0x2000);
    ASSERT_EQ(s->m_nParticles, 4);
    ASSERT_NE(s->m_pBone, nullptr);
    srand(21);
    for (int i = 0; i < 4; ++i)
    {
        rand(); // the turn about z, which a cone of angle 0 does not show
        // 180 - rand() % 360 gives whole degrees from -179 to 180, so exact comparison works. The
        // braces matter: an initialiser list is evaluated from left to right, which keeps the
        // three draws in x, y, z order.
        const float angles[3] = {float(180 - rand() % 360), float(180 - rand() % 360),
                                 float(180 - rand() % 360)};
        const tFXGePiece& p = s->m_pParticles[i];
        EXPECT_NEAR(p.vel.x, 0.0f, 1e-6);
        EXPECT_NEAR(p.vel.y, 0.0f, 1e-6);
        EXPECT_NEAR(p.vel.z, 3.0f, 1e-6);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(p.angles[c], angles[c]);
        EXPECT_EQ(p.angVel.x, 90.0f);
        EXPECT_EQ(p.angVel.y, 45.0f);
        EXPECT_FLOAT_EQ(p.angVel.z, 18.0f);
        EXPECT_EQ(p.scale.x, 1.0f);
        EXPECT_EQ(p.scale.y, 2.0f);
        EXPECT_EQ(p.scale.z, 3.0f);
        EXPECT_EQ(p.nBounces, 32);
    }
    // Each piece is one mesh drawn through the effect path, in its track colour.
    m_scope.Render().TakeBatches();
    s->Draw();
    auto batches = m_scope.Render().TakeBatches();
    ASSERT_EQ(batches.size(), 4u);
    for (const auto& b : batches)
    {
        EXPECT_EQ(b.m_vertexCount, 8);
        EXPECT_EQ(b.m_shader, m_scope.Slot("fx_chunk"));
        for (const auto& v : b.RenderVertices())
            EXPECT_EQ(v.color, 0xFFFFFFFFu);
    }
    Free(s);
}

TEST_F(FXGeometry, PiecesBounceKeepingSixTenthsAndSettle)
{
    ASSERT_NE(m_scope.LoadLevel(BoxRoom(512, 256, 0)), nullptr);
    auto* s = New<cObjFXGeSystem>();
    s->Init(cVector3(2.0f, 0.5f, 2.0f), cVector3(90.0f, 0.0f, 0.0f), 1, 3); // straight down
    ASSERT_EQ(s->m_nParticles, 1);
    tFXGePiece& p = s->m_pParticles[0];
    // Keeps the piece alive through the loop's 400 x 0.02 = 8 s, so that only its bounces can
    // bring it to rest.
    p.fLife = 1000.0f;
    double pos = 0.5, vel = -3.0;
    int bounces = 32;
    for (int frame = 0; frame < 400 && bounces > 0; ++frame)
    {
        const double dt = 0.02;
        const double old = pos;
        // The velocity is updated first and the move uses the new value, in the order the system
        // does it. The other order would drift away from the tolerance within a few frames.
        vel += -9.8 * dt;
        pos += vel * dt;
        if (pos <= 0.0)
        {
            // Taking off 1.6 times the velocity turns it round and keeps 0.6 of it: -5 becomes 3.
            // The move into the floor is undone, so the piece stays at its height from before the
            // step.
            vel -= 1.6 * vel;
            pos = old;
            // A bounce uses up the budget of 32 only when the speed left is 1 or less; faster ones
            // cost nothing.
            if (std::fabs(vel) <= 1.0)
                --bounces;
        }
        s->Update(float(dt));
        ASSERT_NEAR(p.pos.y, pos, 2e-3) << frame;
        ASSERT_NEAR(p.vel.y, vel, 2e-3) << frame;
        ASSERT_EQ(p.nBounces, bounces) << frame;
    }
    EXPECT_EQ(p.nBounces, 0);
    // Settled: it no longer moves.
    const cVector3 rest = p.pos;
    s->Update(0.5f);
    EXPECT_EQ(p.pos.y, rest.y);
    Free(s);
}

// The owner's frame rebuilds a system's world bounds from its local ones after its update: they
// must still hold every piece's box then, and a system without pieces is where it stands.
TEST_F(FXGeometry, BoundsFollowThePiecesThroughTheOwnersFrame)
{
    const cVector3 at(1.0f, 1.0f, 1.0f);
    auto* s = New<cObjFXGeSystem>();
    s->Init(at, g_vectorZero, 4, 3);
    ASSERT_EQ(s->m_nParticles, 4);
    for (int frame = 0; frame < 3; ++frame)
    {
        s->Update(0.1f);
        // Called after Update, as the owner does. This rebuild would overwrite world bounds set
        // directly during the update, so the local ones have to be right.
        s->UpdateAABB();
        for (int i = 0; i < s->m_nParticles; ++i)
        {
            const tFXGePiece& p = s->m_pParticles[i];
            for (int c = 0; c < 3; ++c)
            {
                // The scale acts as half the box's size on each axis, so the box spans the
                // position minus and plus the scale.
                EXPECT_LE(s->m_bound.m_min[c], p.pos[c] - p.scale[c]) << frame;
                EXPECT_GE(s->m_bound.m_max[c], p.pos[c] + p.scale[c]) << frame;
            }
        }
    }
    // A life of 0 makes the next update drop every piece, which leaves the system empty but still
    // there.
    for (int i = 0; i < s->m_nParticles; ++i)
        s->m_pParticles[i].fLife = 0.0f;
    s->Update(0.1f);
    s->UpdateAABB();
    ASSERT_EQ(s->m_nParticles, 0);
    for (int c = 0; c < 3; ++c)
    {
        // An empty system's bounds shrink to its own position on both sides, with nothing left
        // over from the last pieces.
        EXPECT_EQ(s->m_bound.m_min[c], at[c]);
        EXPECT_EQ(s->m_bound.m_max[c], at[c]);
    }
    Free(s);
}

TEST_F(FXGeometry, StartsAndRemovalsGiveTheirClonesBack)
{
    cClientEntities client;
    // The first start reads the model file once; after it every start is balanced.
    auto cycle = [&]
    {
        cObjEntity* e = client.CreateEntity("fx_ge_system", 1);
        static_cast<cObjFXGeSystem*>(e)->Init(g_vectorZero, g_vectorZero, 2, 3);
        client.AddTempEntity(e);
        // At most three frames of 3 s. The limit keeps a system that does not end from hanging the
        // test; it shows up in the Live check instead.
        for (int k = 0; k < 3 && client.Live(); ++k)
            client.Frame(3.0f);
    };
    cycle();
    const int clones = m_scope.Models()->GetCloneCount();
    const tMemoryStatistics before = GetMemoryStatistics();
    // Repeated 1000 times so that even one small block or clone kept per start becomes a clear
    // difference.
    for (int i = 0; i < 1000; ++i)
        cycle();
    const tMemoryStatistics after = GetMemoryStatistics();
    EXPECT_EQ(client.Live(), 0);
    EXPECT_EQ(m_scope.Models()->GetCloneCount(), clones);
    EXPECT_EQ(after.m_total, before.m_total);
    // Both counters grow with each cycle, so what has to stay equal is their difference, the
    // blocks still held.
    EXPECT_EQ(after.m_smalloc - after.m_sfree, before.m_smalloc - before.m_sfree);
    EXPECT_EQ(after.m_snew - after.m_sdelete, before.m_snew - before.m_sdelete);
}

TEST_F(FXGeometry, TheDefaultShellLivesTwentyFourToTwentySixSeconds)
{
    for (unsigned seed : {1u, 2u, 3u, 500u})
    {
        srand(seed);
        auto* shell = New<cObjFXGe>();
        shell->Init(g_vectorZero, cVector3(0, 90, 0), 0);
        srand(seed);
        // Draws are replayed in the order of Init: life, tilt, turn, speed, spin. The tilt and
        // turn are not checked, but their calls must stay or the speed and spin would read the
        // wrong draws.
        const double life = 24.0 + std::fmod(rand() * 0.01, double(26.0f - 24.0f));
        rand(); // the tilt
        rand(); // the turn
        // 2.4f - 2.0f is not exactly 0.4, and fmod magnifies the gap over many wraps, so the width
        // is taken in float.
        const double speed = 2.0 + std::fmod(rand() * 0.01, double(2.4f - 2.0f));
        const double spin = 100.0 + std::fmod(rand() * 0.01, 50.0);
        EXPECT_NEAR(shell->m_fLife, life, 1e-4);
        EXPECT_NEAR(shell->m_vel.Length(), speed, 1e-4);
        EXPECT_NEAR(shell->m_angVel.x, spin, 1e-3);
        EXPECT_NEAR(shell->m_angVel.z, 0.2 * spin, 1e-3);
        EXPECT_EQ(shell->m_colour, 0xFFFFFFFFu);
        EXPECT_EQ(shell->m_nSurface, -1);
        ASSERT_NE(shell->m_pBone, nullptr);
        EXPECT_STREQ(shell->m_pBone->GetName(), "Cylinder01");
        Free(shell);
    }
    // Other styles set nothing: no model, a life of 0, gone at the first update.
    for (int style = 1; style < 256; style += 17)
    {
        // Steps of 17 sample fifteen styles from 1 to 239. Draw is called as well, to cover a
        // shell that has no model.
        auto* odd = New<cObjFXGe>();
        odd->Init(g_vectorZero, g_vectorZero, style);
        EXPECT_EQ(odd->m_pModel, nullptr);
        odd->Update(0.01f);
        EXPECT_EQ(odd->m_flags & 0x2, 0x2u);
        odd->Draw();
        Free(odd);
    }
}

TEST_F(FXGeometry, ShellsBounceSoundOnceAndTakeTheFloorsLight)
{
    tLevelDescription room = BoxRoom(512, 256, 0);
    room.m_light = 1;
    room.m_lightBake = 1;
    tLevelLight lamp{
        LEVEL_LIGHT_POINT, cVector3(256, 200, 256), {0.4f, 0.2f, 0.9f}, 600.0f, 0, 1, 0};
    room.m_lights.push_back(lamp);
    cBspTree* tree = m_scope.LoadLevel(room, BSP_LOAD_ALL);
    ASSERT_NE(tree, nullptr);
    SetMaterials();
    // Built on this level's tree, and after SetMaterials, because it is handed the material table.
    // The light lookup further down goes through it.
    g_decalManager = new (__FILE__, __LINE__, "test") cDecalManager(tree, g_materials);

    auto* shell = New<cObjFXGe>();
    shell->Init(cVector3(2.56f, 0.3f, 2.56f), cVector3(-90.0f, 0.0f, 0.0f), 0); // thrown upwards
    // The launch speed is random, so the model starts from the shell's own value instead of a
    // fixed one.
    double y = shell->m_pos.y, vy = shell->m_vel.y;
    int bounces = 32;
    // 2000 x 0.01 s is 20 s at most, below the shortest shell life of 24 s, so the shell cannot
    // expire during the loop.
    for (int frame = 0; frame < 2000 && bounces > 0; ++frame)
    {
        const double dt = 0.01, old = y;
        vy += -9.8 * dt;
        y += vy * dt;
        if (y <= 0.0)
        {
            // A shell keeps only 0.3 of its speed, turned round: -2 becomes 0.6. Unlike the
            // pieces, it uses up one of its 32 bounces on each contact, however fast.
            vy -= 1.3 * vy;
            y = old;
            --bounces;
        }
        shell->Update(float(dt));
        ASSERT_NEAR(shell->m_pos.y, y, 2e-3) << frame;
    }
    EXPECT_EQ(shell->m_nBounces, 0);
    ASSERT_EQ(s_shellSounds.size(), 1u) << "one sound, on the first bounce";
    EXPECT_EQ(s_shellSounds[0].first, 4) << "the floor's material";
    ASSERT_GE(shell->m_nSurface, 0);

    // Its colour is taken from the light map about one draw in four, brightened.
    uint32_t light = 0;
    g_decalManager->GetSurfaceColor(shell->m_nSurface, &shell->m_pos, &light);
    // Brightens by half, rounded down, and goes straight to full from 128 on: 100 gives 150, 127
    // gives 190, 128 gives 255.
    auto bright = [](uint32_t b) { return b >= 128 ? 255u : b * 3 / 2; };
    const uint32_t want =
        bright((light >> 16) & 255) << 16 | bright((light >> 8) & 255) << 8 | bright(light & 255);
    // The shell starts out white, so a white floor colour would make the checks below pass without
    // any light being taken.
    ASSERT_NE(want, 0xFFFFFFu) << "the lamp colours the floor";
    int taken = 0;
    // The 40 draws are foreseen first, then the seed is set again. This counts on Draw calling
    // rand() exactly once each time.
    srand(8);
    std::vector<int> draws;
    for (int i = 0; i < 40; ++i)
        draws.push_back(rand() % 4);
    srand(8);
    for (int i = 0; i < 40; ++i)
    {
        const uint32_t before = shell->m_colour;
        shell->Draw();
        if (draws[i] == 0)
        {
            ++taken;
            EXPECT_EQ(shell->m_colour & 0xFFFFFFu, want);
        }
        else
            EXPECT_EQ(shell->m_colour & 0xFFFFFFu, before & 0xFFFFFFu);
        EXPECT_EQ(shell->m_colour >> 24, 255u);
    }
    EXPECT_GT(taken, 0);
    // The manager was made for this test's level, so it is deleted here and the global cleared,
    // leaving no stale pointer for the next test.
    delete g_decalManager;
    g_decalManager = nullptr;
    Free(shell);
}

TEST_F(FXGeometry, EachShellWritesItsColourRightBeforeItsOwnDraw)
{
    // The shared mesh shader's script pass found where the device's optimisation records it.
    auto* a = New<cObjFXGe>();
    auto* b = New<cObjFXGe>();
    a->Init(g_vectorZero, g_vectorZero, 0);
    b->Init(cVector3(1, 0, 0), g_vectorZero, 0);
    cShader* shader =
        m_scope.Shaders()->GetShader(static_cast<cMeshModel*>(a->m_pBone)->GetShader());
    ASSERT_NE(shader, nullptr);
    // The point of the test: both shells use one shader, so the colours of one overwrite those of
    // the other in the same pass.
    ASSERT_EQ(shader,
              m_scope.Shaders()->GetShader(static_cast<cMeshModel*>(b->m_pBone)->GetShader()));
    ASSERT_EQ(shader->m_nPasses[0], 1);
    cPass& pass = *shader->m_pass[0][0];
    shader->m_passLocation[0][0] = tPassLocation{0, 0};
    // With surface light off the colour comes from the key tracks alone, with no random light
    // lookup in between.
    a->m_bSurfaceLight = 0;
    b->m_bSurfaceLight = 0;
    a->m_keyRed.Clear();
    // 51 / 255 = 0.2 for the red of a, and 102 / 255 = 0.4 for the blue of b. The channels left
    // alone stay at 255 and read as 1.0.
    a->m_keyRed.AddKey(0.0f, 51);
    b->m_keyBlue.Clear();
    b->m_keyBlue.AddKey(0.0f, 102);
    b->m_fAge = 0.9f * b->m_fLife; // alpha half way from 255 to 0
    m_scope.Render().m_meshes.clear();
    a->Draw();
    // Alpha arrives in the first diffuse component and the colour in the emissive ones.
    EXPECT_FLOAT_EQ(pass.m_diffuse[0], 1.0f);
    EXPECT_FLOAT_EQ(pass.m_emissive[0], 0.2f);
    EXPECT_FLOAT_EQ(pass.m_emissive[2], 1.0f);
    b->Draw();
    EXPECT_NEAR(pass.m_diffuse[0], 127.0f / 255.0f, 1.0f / 255.0f);
    EXPECT_EQ(pass.m_diffuse[1], 0.0f);
    // Back at 1.0: the 0.2 that a wrote must not leak into b.
    EXPECT_FLOAT_EQ(pass.m_emissive[0], 1.0f);
    EXPECT_FLOAT_EQ(pass.m_emissive[2], 0.4f);
    // The pass holds one colour at a time, so a draw put off until later would show both shells in
    // the colours of b.
    EXPECT_EQ(m_scope.Render().m_meshes.size(), 2u) << "each shell drew at once";
    shader->m_passLocation[0][0] = tPassLocation{-1, -1};
    Free(a);
    Free(b);
}
