// The client's effect receivers on a built level with the real effect classes, decal manager
// and view effects: the effect table by type, blast decals by distance, the flash check, the own
// casing, breaking brushes, and the trail message's trailing byte.
#include "app/FirstPersonGun.h"
#include "entity/ObjEntity.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "fx/FXEye.h"
#include "fx/FXGe.h"
#include "fx/FXManager.h"
#include "fx/FXPSSystem.h"
#include "game/GameMessages.h"
#include "game/World.h"
#include "game/client/QVClient.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "support/GameTestSupport.h"
#include "support/RenderRecorder.h"
#include "world/bsp/BspTree.h"
#include "world/bsp/RenderBspServices.h"
#include "world/decal/DecalClip.h"
#include "world/decal/DecalManager.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

using namespace gametest;

namespace
{
// Copies the written bytes out, so the client is fed from storage that doesn't depend on the
// stream staying alive.
std::vector<uint8_t> Bytes(const cByteStream& stream)
{
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetLength());
}

// An effect script of 83 effects "e0" .. "e82", each a small particle system.
std::string EffectScript()
{
    // One definition per line, such as "function e51() MaxParticles(8) end DefineFX("e51")". The
    // number in the name is what Systems later reads back as the effect index.
    std::string text;
    // The 83 here must agree with the effect count that SetUp expects after the level is loaded.
    for (int i = 0; i < 83; ++i)
        text += "function e" + std::to_string(i) + "() MaxParticles(8) end DefineFX(\"e" +
                std::to_string(i) + "\")\n";
    return text;
}

// Each test runs on a loaded level with its own renderer, shader manager and client. Messages go
// through Send or FX, which write, feed and parse one message. Tests then compare the client's
// temporary table against a mark taken beforehand, or look through the decal manager. SetUp swaps
// process-wide globals, so TearDown has to put them back in the opposite order.
class ClientEffects : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGameTestClasses();
        // The refusal counters are global and outlive a test, so they start from zero here and a
        // test can expect an exact count.
        ResetGameMsgCounters();
        const std::string script = EffectScript();
        // The script has to be on disk before WorldLoadMap, because the effect count is checked
        // right after that load.
        m_home.Write("Fx\\Scripts\\init.fx", std::vector<uint8_t>(script.begin(), script.end()));
        tLevelDescription level = BreakableLevel(2);
        ASSERT_TRUE(m_home.WriteLevel("fx", level));
        // The effects need a renderer and shaders.
        m_savedRender = render;
        // The old pointer is kept because other tests in the same process share this global. The
        // recorder is also held by its own type, so tests can move its camera.
        render = m_render = new zrtest::cRenderRecorder();
        m_savedShaders = shaderManager;
        shaderManager = m_shaders = new cShaderManager();
        m_shaders->LoadTextures(0);
        // The decal shaders the blast and bullet-hole styles draw with.
        for (const char* name : {"fx_decalexp", "fx_decal1", "fx_decal2"})
            ASSERT_EQ(m_shaders->ExecuteBuffer((std::string("function ") + name +
                                                "() BeginShader() BufferType(SHADER_FX) "
                                                "EndShader() end")
                                                   .c_str()),
                      1);
        // The level's own shaders give its surfaces their materials ("wall" 2, "floor" 1).
        std::ifstream shaders(std::string(ZR_DEMO_DATA) + "/Shaders/level.script");
        // A file that can't be opened yields an empty string, so the check below stops at the
        // cause instead of at some later missing material.
        const std::string text((std::istreambuf_iterator<char>(shaders)),
                               std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty());
        ASSERT_EQ(m_shaders->ExecuteBuffer(text.c_str()), 1);
        // Executing the scripts only defined the shaders. Loading them by name happens between the
        // begin and end calls, and each must give a valid index of 0 or more.
        m_shaders->BeginShadersLoad();
        for (const char* name : {"fx_decalexp", "fx_decal1", "fx_decal2"})
            ASSERT_GE(m_shaders->LoadShader(name), 0);
        m_shaders->EndShadersLoad();
        InstallRenderBspServices();
        // The reader and the BSP render services are in place before the level load, and TearDown
        // removes them only after the level is unloaded.
        SetScriptFileReader(ReadGameFile);
        ASSERT_EQ(WorldLoadMap("fx"), 1);
        ASSERT_NE(g_fxManager, nullptr);
        ASSERT_EQ(g_fxManager->m_nFX, 83);
        // The client comes last, when the world, the effect manager and the shaders it works with
        // already exist.
        m_client = new cQVClient();
    }
    void TearDown() override
    {
        // The client goes first, while the world, shaders and renderer that its entities may refer
        // to are still there.
        delete m_client;
        WorldUnLoadMap();
        SetScriptFileReader(nullptr);
        RemoveRenderBspServices();
        // The global gets its old value back before the object is deleted, so it never points at
        // freed memory. The renderer below follows the same order.
        shaderManager = m_savedShaders;
        delete m_shaders;
        render = m_savedRender;
        delete m_render;
    }
    // Takes a callable that writes exactly one message, then runs the client's normal receive and
    // parse path on it. It returns void because the ASSERT macros can only be used in such a
    // function. A failed ASSERT leaves Send but not the test that called it.
    template <typename F> void Send(F write)
    {
        cByteStream stream;
        cGameMsgWriter out(stream);
        write(out);
        FeedClient(*m_client, Bytes(stream));
        ASSERT_EQ(m_client->ReceiveMessage(), 1);
        m_client->ParseMessage();
    }
    // Sends an effect message with a fixed rotation of -90 about x. The type travels as one byte,
    // so values up to 255 fit.
    void FX(const cVector3& at, int type)
    {
        Send(
            [&](cGameMsgWriter& out) {
                WriteFXMsg(out, {at, cVector3(-90, 0, 0), uint8_t(type)});
            });
    }
    // The (effect index, burst) of every particle system made since the mark.
    std::vector<std::pair<int, int>> Systems(int from) const
    {
        // The mark is the table's count before the message. New effects are expected at the end of
        // the table, so the entries from the mark up to the present count are the new ones, in the
        // order they were made.
        std::vector<std::pair<int, int>> made;
        for (int i = from; i < m_client->m_nTempEntities; ++i)
        {
            const cObjEntity* e = m_client->GetTempEntity(i);
            const cObjFXPSSystem* s = dynamic_cast<const cObjFXPSSystem*>(e);
            // Other kinds of temporary entity, such as the pool of type 7, fail the cast and are
            // left out. The result can therefore be shorter than the growth of the table.
            if (!s || !s->m_scriptName)
                continue;
            // Skipping the leading "e" turns "e51" into 51. A system that spawns by itself reports
            // burst 0, and any other reports the particles it holds now.
            made.push_back({atoi(s->m_scriptName + 1), s->m_bAutoSpawn ? 0 : int(s->m_nParticles)});
        }
        return made;
    }
    // Decals laid on the wall x = 0, and the span of the last one in y.
    int WallDecals(float* span) const
    {
        int count = 0;
        // Walks the manager's whole capacity, since decals may sit in any slot. The count covers
        // everything laid so far in the test, not just the last message.
        for (int i = 0; i < cDecalManager::kCapacity; ++i)
        {
            const tDecal& d = g_decalManager->GetDecal(i);
            // A slot without vertices is empty. The wall lies at x = 0, and 0.01 allows for
            // rounding or a small offset of the decal from it.
            if (d.m_vertexCount <= 0 || fabsf(d.m_position.x) > 0.01f)
                continue;
            ++count;
            // The limits start far outside the level, so the first vertex replaces both. With no
            // wall decal the caller's span is left as it was.
            float low = 1e9f, high = -1e9f;
            for (int v = 0; v < d.m_vertexCount; ++v)
            {
                low = std::min(low, d.m_vertices[v].m_pos.y);
                high = std::max(high, d.m_vertices[v].m_pos.y);
            }
            *span = high - low;
        }
        return count;
    }

    cGameHome m_home;
    cRender* m_savedRender = nullptr;
    zrtest::cRenderRecorder* m_render = nullptr;
    cShaderManager* m_savedShaders = nullptr;
    cShaderManager* m_shaders = nullptr;
    cQVClient* m_client = nullptr;
};
} // namespace

TEST_F(ClientEffects, TheEffectTableByType)
{
    int mark = m_client->m_nTempEntities;
    FX(cVector3(2.56f, 1.28f, 2.56f), 179);
    // Type 179 starts the single system "e51". It spawns by itself, so its burst reads 0.
    EXPECT_EQ(Systems(mark), (std::vector<std::pair<int, int>>{{51, 0}}));
    EXPECT_EQ(m_client->m_nTempEntities, mark + 1);
    // These types must add nothing at all. The type is streamed on failure because the loop shares
    // one expectation.
    for (int type : {8, 14, 60, 127})
    {
        mark = m_client->m_nTempEntities;
        FX(cVector3(2.56f, 1.28f, 2.56f), type);
        EXPECT_EQ(m_client->m_nTempEntities, mark) << type;
    }
    mark = m_client->m_nTempEntities;
    FX(cVector3(2.56f, 1.28f, 2.56f), 0);
    EXPECT_EQ(Systems(mark),
              (std::vector<std::pair<int, int>>{{19, 8}, {1, 1}})); // 32 capped by the pool of 8
    mark = m_client->m_nTempEntities;
    FX(cVector3(2.56f, 1.28f, 2.56f), 10);
    const std::vector<std::pair<int, int>> big = Systems(mark);
    // Stops here on a wrong size, since the lines below index the first and the sixth element.
    ASSERT_EQ(big.size(), 6u);
    EXPECT_EQ(big[0].first, 52);
    EXPECT_EQ(big[5].first, 57);
    // A pool and its two systems for type 7.
    mark = m_client->m_nTempEntities;
    FX(cVector3(2.56f, 1.28f, 2.56f), 7);
    // The pool is made first and sits at the mark, with its two systems after it.
    EXPECT_EQ(m_client->m_nTempEntities, mark + 3);
    EXPECT_TRUE(m_client->GetTempEntity(mark)->IsEntityKindOf("fx_pool"));
}

TEST_F(ClientEffects, BlastDecalsReachTwoUnitsAndShrinkWithDistance)
{
    float span = 0;
    // At 2.1 units from the wall the blast is just past its reach of two. No decal is laid, which
    // is why the later count of 1 belongs to the second blast alone.
    FX(cVector3(2.1f, 1.28f, 2.56f), 1);
    EXPECT_EQ(WallDecals(&span), 0);
    FX(cVector3(1.5f, 1.28f, 2.56f), 1);
    ASSERT_EQ(WallDecals(&span), 1);
    // Half size 1 - 1.5 / 2 = 0.25: a square of side 0.5, turned by its random angle, spans
    // between its side and its diagonal.
    EXPECT_GE(span, 0.5f - 0.01f);
    // The upper bound is the diagonal, 0.5 x 1.4143 = 0.707, with the same 0.01 of slack as the
    // lower one.
    EXPECT_LE(span, 0.5f * 1.4143f + 0.01f);
}

TEST_F(ClientEffects, AFlashBlindsOnlyInViewAndInRange)
{
    ASSERT_NE(g_fxEye, nullptr);
    struct tCase
    {
        cVector3 m_camera;
        cVector3 m_forward;
        int m_blind;
    };
    // The room is 5.12 long: the far case stands the camera outside it.
    const cVector3 flash(0.2f, 1.28f, 2.56f);
    // Both cases share one position and differ only in where the camera looks, so the view
    // direction alone decides the result.
    const tCase cases[] = {
        {cVector3(4.9f, 1.28f, 2.56f), cVector3(-1, 0, 0), 1}, // 4.7 units in front
        {cVector3(4.9f, 1.28f, 2.56f), cVector3(1, 0, 0), 0},  // behind
    };
    for (const tCase& c : cases)
    {
        // The blindness stays set once a flash has caused it, so each case clears it first.
        // Otherwise the second case would read the result of the first.
        g_fxEye->m_bBlind = 0;
        m_render->m_camera.SetPosition(c.m_camera);
        // A yaw of -90 looks along negative x, towards the flash, and +90 looks away from it.
        m_render->m_camera.SetRotation(0.0f, c.m_forward.x < 0 ? -90.0f : 90.0f, 0.0f);
        FX(flash, 3);
        EXPECT_EQ(g_fxEye->m_bBlind, c.m_blind) << c.m_forward.x;
    }
    // Beyond 15 units nothing blinds, whatever the view (the camera stands outside the room).
    g_fxEye->m_bBlind = 0;
    // The flash is at x = 0.2, so the distance is 16.1. The camera faces it, which leaves range as
    // the only reason not to blind.
    m_render->m_camera.SetPosition(cVector3(16.3f, 1.28f, 2.56f));
    m_render->m_camera.SetRotation(0.0f, -90.0f, 0.0f);
    FX(flash, 3);
    EXPECT_EQ(g_fxEye->m_bBlind, 0);
}

TEST_F(ClientEffects, TheOwnCasingLeavesTheGunAtFullSpeed)
{
    cFirstPersonGun gun;
    cFirstPersonGun* saved = g_firstPersonGun;
    // The global points at a local object for the length of the test and is restored before that
    // object goes out of scope.
    g_firstPersonGun = &gun;
    gun.SetOwnerId(7);
    // Sends a casing at (3, 1, 3) with speed scale 0 for the given owner and returns the new
    // entity. The cast gives null if it is of another class, which the callers check.
    auto shell = [&](uint16_t owner)
    {
        const int mark = m_client->m_nTempEntities;
        Send(
            [&](cGameMsgWriter& out) {
                WriteBulletShellMsg(out, {cVector3(3, 1, 3), cVector3(0, 0, 0), 0.0f, 0, owner});
            });
        EXPECT_EQ(m_client->m_nTempEntities, mark + 1);
        return dynamic_cast<const cObjFXGe*>(m_client->GetTempEntity(mark));
    };
    // Owner 8 is not the gun's owner 7, so the casing keeps the message's position and its zero
    // speed scale.
    const cObjFXGe* other = shell(8);
    ASSERT_NE(other, nullptr);
    EXPECT_FLOAT_EQ(other->m_pos.x, 3.0f);
    EXPECT_EQ(other->m_vel.Length(), 0.0f); // speed scale 0
    const cObjFXGe* own = shell(7);
    ASSERT_NE(own, nullptr);
    // For the gun's own owner the position comes from the gun's exhaust and the (3, 1, 3) in the
    // message is ignored.
    EXPECT_FLOAT_EQ(own->m_pos.x, gun.GetExhaustPos().x);
    EXPECT_FLOAT_EQ(own->m_pos.z, gun.GetExhaustPos().z);
    g_firstPersonGun = saved;
}

TEST_F(ClientEffects, BreakingBrushesAndTheTrailsTrailingByte)
{
    // Brushes 0 and 1 are both written to below, so the level must have at least two.
    ASSERT_GE(g_world->m_brushCount, 2);
    // Flag 0x80: gone without debris.
    g_world->m_brushes[0].m_flags |= 0x80;
    // The standing bit is set by hand so that its clearing by the message can be seen.
    g_world->m_brushes[0].m_flags |= BSP_BRUSH_STANDING;
    int mark = m_client->m_nTempEntities;
    Send(
        [&](cGameMsgWriter& out) {
            WriteBreakMsg(out, SvMsg_BreakBsp,
                          {0, cVector3(0.5f, 0.2f, 0.8f), cVector3(1, 0, 0), 1});
        });
    EXPECT_EQ(g_world->m_brushes[0].m_flags & BSP_BRUSH_STANDING, 0);
    EXPECT_EQ(m_client->m_nTempEntities, mark);
    // A brush beyond the level is refused.
    Send(
        [&](cGameMsgWriter& out) {
            // The index goes far past the brush count. It must be rejected before it is used to
            // reach into the brush array.
            WriteBreakMsg(out, SvMsg_BreakBsp, {999, cVector3(0, 0, 0), cVector3(1, 0, 0), 1});
        });
    EXPECT_EQ(m_client->m_nTempEntities, mark);
    // A plain brush breaks into debris.
    g_world->m_brushes[1].m_flags |= BSP_BRUSH_STANDING;
    Send(
        [&](cGameMsgWriter& out) {
            WriteBreakMsg(out, SvMsg_BreakBsp,
                          {1, cVector3(1.1f, 0.2f, 0.8f), cVector3(1, 0, 0), 1});
        });
    EXPECT_EQ(g_world->m_brushes[1].m_flags & BSP_BRUSH_STANDING, 0);
    EXPECT_EQ(m_client->m_nTempEntities, mark + 1);
    EXPECT_TRUE(m_client->GetTempEntity(mark)->IsEntityKindOf("fx_break_system"));

    // A trail, then a pause message in the same stream: the pause is read as its own message.
    mark = m_client->m_nTempEntities;
    // Send handles one message at a time, so the stream is built by hand to hold two in a row and
    // is parsed in a single call.
    cByteStream stream;
    cGameMsgWriter out(stream);
    WriteParticleTrailMsg(out, {cVector3(1, 1, 1), cVector3(2, 1, 1), 0});
    out.WriteU8(SvMsg_Pause);
    out.WriteU8(1);
    FeedClient(*m_client, Bytes(stream));
    ASSERT_EQ(m_client->ReceiveMessage(), 1);
    m_client->ParseMessage();
    EXPECT_EQ(Systems(mark), (std::vector<std::pair<int, int>>{{17, 5}}));
    // Had the trail's last byte been left unread, it would have been taken as the next message id
    // and the pause would not have been applied.
    EXPECT_EQ(m_client->IsPaused(), 1);
}

TEST_F(ClientEffects, ABulletHitWithFlagsExactly0x40LaysOnlyItsDecal)
{
    tRayHit hit;
    // The ray starts 1.5 units from the wall at x = 0 and is 2 long, so it reaches the wall and
    // gives a real surface index and point for the messages.
    ASSERT_EQ(g_world->RayHit(cVector3(1.5f, 1.28f, 2.56f), g_axisNegX, 2.0f, &hit, 0x435), 1);
    // The index is cast to an unsigned 16-bit value below, where a negative one would turn into a
    // large number.
    ASSERT_GE(hit.m_surface, 0);
    // Counts only decals drawn with "fx_decal2", so blast or other decals can't satisfy the check.
    auto decals = [&]
    {
        int count = 0;
        for (int i = 0; i < cDecalManager::kCapacity; ++i)
            count += g_decalManager->GetDecal(i).m_vertexCount > 0 &&
                     g_decalManager->GetDecal(i).m_shader == m_shaders->GetShaderIndex("fx_decal2");
        return count;
    };
    const int mark = m_client->m_nTempEntities;
    Send(
        [&](cGameMsgWriter& out)
        {
            WriteBulletSurfaceMsg(
                out, SvMsg_BulletHit,
                {uint16_t(hit.m_surface), hit.m_point, cVector3(3, 1.28f, 2.56f), 0x40});
        });
    EXPECT_EQ(decals(), 1);
    // With flags 0x40 the decal is laid but no temporary entity is made. The mark therefore still
    // holds for the full impact that follows.
    EXPECT_EQ(m_client->m_nTempEntities, mark);
    // The full impact: the material's effects as well; a surface beyond the level, nothing.
    Send(
        [&](cGameMsgWriter& out)
        {
            WriteBulletSurfaceMsg(
                out, SvMsg_BulletHit,
                {uint16_t(hit.m_surface), hit.m_point, cVector3(3, 1.28f, 2.56f), 0});
        });
    EXPECT_GT(m_client->m_nTempEntities, mark);
    const int after = m_client->m_nTempEntities;
    Send(
        [&](cGameMsgWriter& out) {
            // Surface 60000 fits the 16-bit field but not the level, so the client has to check it
            // against the world and count the refusal.
            WriteBulletSurfaceMsg(out, SvMsg_BulletHit, {60000, hit.m_point, cVector3(3, 1, 2), 0});
        });
    EXPECT_EQ(m_client->m_nTempEntities, after);
    EXPECT_EQ(c_gameMsgRefused[GAME_SIDE_CLIENT][GAME_REFUSED_SURFACE_INDEX], 1);
}
