// The allocator's counters around the effects: a start allocates its entity and its one array;
// the frames of every effect class allocate nothing.

#include "FXTestSupport.h"
#include "foundation/debug/Memory.h"
#include "fx/FXBreakSystem.h"
#include "fx/FXEye.h"
#include "fx/FXGe.h"
#include "fx/FXGeSystem.h"
#include "fx/FXLineSprite.h"
#include "fx/FXManager.h"
#include "fx/FXPSMov.h"
#include "fx/FXPSSystem.h"
#include "fx/FXPool.h"
#include "fx/Shadow.h"
#include "render/Camera.h"
#include "world/brushmodel/BspModel.h"

#include <gtest/gtest.h>

using namespace fxtest;

namespace
{
// Measures how many allocations effects make when they start and while they run. The test checks
// two starts of one particle system, then adds an entity for each further effect, gives most of
// them huge lifetimes, runs one warm-up frame and requires 1000 more frames to leave the counter
// unchanged. Allocations adds up two running counters and subtracts no frees, so even a block
// taken and given back within one frame shows.
int64_t Allocations()
{
    const tMemoryStatistics s = GetMemoryStatistics();
    return s.m_smalloc + s.m_snew;
}
} // namespace

TEST(FXMemory, StartsAllocateTheirArrayAndFramesNothing)
{
    cFXScope scope;
    scope.SetInitScript(
        zrtest::ReadFileText(std::string(ZR_TEST_DATA_DIR) + "/fx/data/params.fx") +
        "LoadShader(\"fx_shadow\") LoadShader(\"fx_trasor1\") LoadShader(\"fx_waterring\")\n");
    ASSERT_EQ(scope.Init(), 1);
    tLevelDescription room = BoxRoom(1024, 512, 1);
    room.m_brushes.push_back(
        tLevelBrush{tAABB{cVector3(64, 0, 64), cVector3(96, 20, 80)}, LEVEL_CRATE});
    cBspTree* tree = scope.LoadLevel(room);
    ASSERT_NE(tree, nullptr);
    cClientEntities client;

    // A burst start: the particle array, beside the entity itself (the effect's first start
    // also keeps the record of its commands); a second start of the same system gives its array
    // back.
    auto* ps = static_cast<cObjFXPSSystem*>(client.CreateEntity("fx_ps_system", 1));
    // Read after CreateEntity, so the entity itself is not in the 2 counted below: those are the
    // particle array and the record of commands.
    int64_t before = Allocations();
    ps->Init(cVector3(2, 1, 2), g_vectorZero, 16, uint8_t(0));
    EXPECT_EQ(Allocations() - before, 2);
    EXPECT_TRUE(g_fxManager->IsReplayed(0));
    EXPECT_STREQ(ps->m_scriptName, "box_burst");
    before = Allocations();
    const int64_t freesBefore = GetMemoryStatistics().m_sfree;
    ps->Init(cVector3(2, 1, 2), g_vectorZero, 16, uint8_t(0));
    // The command record exists by now, so only the new array is counted, and the single free is
    // the old array.
    EXPECT_EQ(Allocations() - before, 1);
    EXPECT_EQ(GetMemoryStatistics().m_sfree - freesBefore, 1);
    // The test runs for about 16 seconds (1001 frames of 0.016), so a life of 1e9 keeps every
    // particle in use throughout.
    for (int i = 0; i < ps->m_nParticles; ++i)
        ps->m_pParticles[i].fLife = 1e9f;
    // From here the client holds the entity; DeleteAllObjects removes it at the end.
    client.AddTempEntity(ps);

    auto* steady = static_cast<cObjFXPSSystem*>(client.CreateEntity("fx_ps_system", 1));
    steady->Init(cVector3(3, 1, 3), g_vectorZero, 0, uint8_t(2));
    steady->m_fLife = 1e9f; // emits for the whole test
    client.AddTempEntity(steady);
    auto* mov = static_cast<cObjFXPSMov*>(client.CreateEntity("fx_ps_mov", 1));
    mov->Init(cVector3(4, 1, 4), g_vectorZero, 0, uint8_t(2));
    mov->m_fLife = 1e9f;
    client.AddTempEntity(mov);
    auto* ge = static_cast<cObjFXGeSystem*>(client.CreateEntity("fx_ge_system", 1));
    ge->Init(cVector3(5, 1, 5), g_vectorZero, 8, 3);
    for (int i = 0; i < ge->m_nParticles; ++i)
        ge->m_pParticles[i].fLife = 1e9f;
    client.AddTempEntity(ge);
    auto* shell = static_cast<cObjFXGe*>(client.CreateEntity("fx_ge", 1));
    shell->Init(cVector3(6, 1, 6), g_vectorZero, 0);
    client.AddTempEntity(shell);
    auto* tracer = static_cast<cObjFXLineSprite*>(client.CreateEntity("fx_line_sprite", 1));
    tracer->Init(cVector3(1, 1, 1), cVector3(2, 0, 0), 0);
    tracer->m_fLife = 1e9f;
    client.AddTempEntity(tracer);
    auto* pool = static_cast<cObjFXPool*>(client.CreateEntity("fx_pool", 1));
    pool->Init(cVector3(7, 1, 7), 1);
    pool->m_fLife = 1e9f;
    pool->m_fGrowTime = 1e9f;
    pool->m_fFadeTime = 1e9f;
    client.AddTempEntity(pool);
    auto* debris = static_cast<cObjFXBreakSystem*>(client.CreateEntity("fx_break_system", 1));
    static constexpr const char* kTraceName = "FXMemory";
    // Init is handed both the array and the models in it; the test frees neither.
    auto** pieces = static_cast<cBspModel**>(SMALLOC(2 * sizeof(cBspModel*)));
    for (int i = 0; i < 2; ++i)
    {
        pieces[i] = SNEW cBspModel(tree, tree->m_brushes[0]);
        pieces[i]->SetPos(8.0f + float(i), 2.0f, 8.0f);
    }
    debris->Init(cVector3(8, 2, 8), cVector3(0, 0, 1), 2, pieces, 4);
    debris->m_fLife = 1e9f;
    client.AddTempEntity(debris);
    cShadow shadow;
    shadow.Spawn();
    cCamera camera;
    g_fxEye->m_bStorm = 1;
    g_fxEye->m_pCamera = &camera;

    // One frame first: anything made once (the storm's first emission) is made.
    auto frame = [&](int i)
    {
        client.Frame(0.016f);
        client.DrawAll();
        // The remainder moves the shadow from x 2.0 to 2.99 and back, so it is not drawn at one
        // fixed spot.
        shadow.Draw(cVector3(2.0f + 0.01f * float(i % 100), 0.5f, 2.0f), float(i));
        g_fxEye->Update();
        g_fxEye->Draw();
        // The test renderer records what is drawn; emptying it each frame keeps the records from
        // piling up over the run.
        scope.Render().TakeBatches();
        scope.Render().m_meshes.clear();
    };
    frame(0);
    // Read after frame 0, so allocations made only once stay out of the comparison.
    before = Allocations();
    for (int i = 1; i <= 1000; ++i)
        frame(i);
    EXPECT_EQ(Allocations(), before);
    // All eight entities are still there, so the frames measured above did not go quiet because
    // effects had ended.
    EXPECT_EQ(client.Live(), 8);
    client.DeleteAllObjects();
    // The camera is a local declared after the scope and is destroyed before it, so the eye must
    // let go of the pointer first.
    g_fxEye->m_pCamera = nullptr;
}
