// The shader manager without textures: slots and references, sessions, failed definitions,
// back shaders, mesh copies, rebuilding, reloading, texture animation frames and the mended
// faults of calling names that are not definitions.
#include "ShaderTestSupport.h"

#include "render/ShaderFunction.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <lua.hpp>

using namespace shadertest;

namespace
{
// Besides two whole shaders, the script holds the ways a definition can go wrong: one that never
// ends, one that raises an error after its end and one that opens a second block. Bsp sets the
// light map, culling and alpha test that a mesh copy has to change, and the last two name back
// shaders.
const char kShaders[] = R"(
function Plain()
    BeginShader()
    BufferType(SHADER_FX)
    BeginStage() ColorGen(SHADER_VERTEX_COLOR) EndStage()
    EndShader()
end
function Bsp()
    BeginShader()
    LightMap()
    Cull(SHADER_NONE)
    BeginStage() ColorGen(SHADER_DISABLE) MaterialDiffuse(1, "SIN", 0.5, 0.5, 1, 0) EndStage()
    BeginBlend(SHADER_ALPHATEST) AlphaCompare("TIME", 1, 0) EndBlend()
    EndShader()
end
function Unfinished()
    BeginShader()
    BeginStage() ColorGen(1)
end
function FailsLate()
    BeginShader()
    EndShader()
    error("after the end")
end
function Reopens()
    BeginShader()
    EndShader()
    BeginShader()
    BeginStage()
end
function WithBack()
    BeginShader()
    BackShader("Plain")
    EndShader()
end
function Self()
    BeginShader()
    BackShader("Self")
    EndShader()
end
)";
}

TEST(ShaderManager, ReferencesAndSlots)
{
    cManagerScope manager;
    // Running the script only defines Lua functions; a shader takes a slot when its name is
    // loaded.
    manager.Define(kShaders);
    EXPECT_EQ(manager->LoadShader("Plain"), -1); // no session

    manager->BeginShadersLoad();
    const int plain = manager->LoadShader("Plain");
    const int bsp = manager->LoadShader("Bsp");
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(bsp, 1);
    // Loading a name that is already present gives back its slot and adds a reference instead of
    // running the definition into a second slot.
    EXPECT_EQ(manager->LoadShader("Plain"), plain);
    EXPECT_EQ(manager->GetShader(plain)->m_nRefCount, 2);
    manager->EndShadersLoad();
    EXPECT_EQ(manager->GetState(), 0);
    EXPECT_EQ(manager->GetShadersCount(), 2);
    EXPECT_EQ(manager->LoadShader("Plain"), -1); // loaded, but no session
    // The refused load must not count, or its caller would hold a reference without having been
    // given a slot to release.
    EXPECT_EQ(manager->GetShader(plain)->m_nRefCount, 2);
    EXPECT_EQ(manager->GetShaderIndex("Bsp"), bsp);
    EXPECT_EQ(manager->GetShaderIndex("bsp"), -1); // names are exact

    // 1 means a reference was given back, not that the shader is gone. Of the two references one
    // remains, so the slot stays filled until the delete by name below.
    EXPECT_EQ(manager->DeleteShader(plain), 1);
    ASSERT_NE(manager->GetShader(plain), nullptr);
    EXPECT_EQ(manager->DeleteShaderByName("Plain"), 1);
    EXPECT_EQ(manager->GetShader(plain), nullptr);
    EXPECT_EQ(manager->DeleteShader(plain), 0);
    EXPECT_EQ(manager->DeleteShaderByName("Plain"), 0);
    EXPECT_EQ(manager->GetShadersCount(), 1);
    // The lowest free slot is taken again.
    EXPECT_EQ(manager.Load("Plain"), plain);

    // kMaxShaders is one past the last slot. A slot out of range is fatal, unlike an empty slot
    // within it, which just returned 0 above.
    const std::string fatal = Fatal([&] { manager->DeleteShader(cShaderManager::kMaxShaders); });
    EXPECT_NE(fatal.find("[SYSTEM  ] Delete shader error\n"), std::string::npos) << fatal;
    EXPECT_NE(Fatal([&] { manager->DeleteShader(-1); }), "");

    // Queries of the flags.
    manager.Define("function Sky() BeginShader() SkyShader() DontCastShadows() EndShader() end");
    const int sky = manager.Load("Sky");
    // The answer is the flag bit itself and not 1, so callers should test it against 0.
    EXPECT_EQ(manager->SkyShader(sky), 0x100);
    EXPECT_EQ(manager->CastShadows(sky), 0);
    EXPECT_EQ(manager->SkyShader(bsp), 0);
    EXPECT_EQ(manager->CastShadows(bsp), 1);
    EXPECT_EQ(manager->GetBaseTexture(bsp), nullptr);
}

TEST(ShaderManager, FailedDefinitionsFreeTheirSlotAndTheSessionGoesOn)
{
    cManagerScope manager;
    manager.Define(kShaders);
    cLogCapture log;
    manager->BeginShadersLoad();
    // The definition stops inside an open stage and never reaches EndShader. Its half-built shader
    // is dropped and the state falls back to the plain session, which lets the next load take slot
    // 0.
    EXPECT_EQ(manager->LoadShader("Unfinished"), -1);
    EXPECT_TRUE(log.Contains("Shader Unfinished could not be loaded !!!\n"));
    EXPECT_EQ(manager->GetShader(0), nullptr);
    EXPECT_EQ(manager->GetState(), SHADER_STATE_SESSION);
    EXPECT_EQ(manager->LoadShader("Plain"), 0);
    EXPECT_EQ(manager->LoadShader("Missing"), -1);
    EXPECT_TRUE(log.Contains("Shader Missing could not be loaded !!!\n"));

    // An error after EndShader: the definition reached its end, so the shader is loaded.
    const int late = manager->LoadShader("FailsLate");
    EXPECT_EQ(late, 1);
    EXPECT_TRUE(log.Contains("after the end"));
    EXPECT_FALSE(log.Contains("Shader FailsLate could not be loaded"));

    // A definition that opens a second shader block does not block later loads.
    const int reopens = manager->LoadShader("Reopens");
    EXPECT_EQ(reopens, 2);
    EXPECT_EQ(manager->GetState(), SHADER_STATE_SESSION);
    EXPECT_EQ(manager->LoadShader("Bsp"), 3);
    manager->EndShadersLoad();
    EXPECT_EQ(manager->GetState(), 0);
    // Plain, FailsLate, Reopens and Bsp are counted; the two failed names left nothing in the
    // table.
    EXPECT_EQ(manager->GetShadersCount(), 4);
    // Neither the failed calls nor the error may leave values on the Lua stack, where they would
    // pile up load after load.
    EXPECT_EQ(lua_gettop(manager->GetLuaState()), 0);
}

TEST(ShaderManager, NamesThatAreNotDefinitionsFailAtOnce)
{
    cManagerScope manager;
    manager.Define(kShaders);
    // A global that exists but is a number, so finding the name in Lua is not enough to make it a
    // definition.
    manager.Define("NotAFunction = 5");
    // Standard input held open with nothing to read: a read of it would block for ever.
    int fds[2];
    // The write end stays open in this process, so a read would wait for data instead of seeing
    // the end of the input.
    ASSERT_EQ(pipe(fds), 0);
    // Keeps a second descriptor for the real standard input, because dup2 on the next line closes
    // descriptor 0 before reusing it.
    const int savedInput = dup(0);
    dup2(fds[0], 0);
    cLogCapture log;
    manager->BeginShadersLoad();
    // The list mixes Lua library functions, shader commands and names with no function behind
    // them. Calling BeginShader as a definition, for instance, would open a shader block in the
    // middle of a load, which is why the state is checked after each name.
    for (const char* name : {"dofile", "read", "readfrom", "print", "EndShader", "BeginShader", "_ERRORMESSAGE",
                             "NotAFunction", "sin", "dostring", "loadstring"})
    {
        EXPECT_EQ(manager->LoadShader(name), -1) << name;
        EXPECT_TRUE(log.Contains(std::string("Shader ") + name + " could not be loaded !!!\n")) << name;
        EXPECT_EQ(manager->GetState(), SHADER_STATE_SESSION);
    }
    // Slot 0 is still free, so none of the refused names kept one.
    EXPECT_EQ(manager->LoadShader("Plain"), 0);
    manager->EndShadersLoad();
    // Standard input is put back before the pipe is closed, so later tests find descriptor 0 as it
    // was.
    dup2(savedInput, 0);
    close(savedInput);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(manager->GetShadersCount(), 1);

    // A script may still define a shader whose name a library function had.
    manager.Define("function read() BeginShader() EndShader() end");
    EXPECT_GE(manager.Load("read"), 0);
}

TEST(ShaderManager, NestedSessionsCloseOnce)
{
    cManagerScope manager;
    manager.Define(kShaders);
    cLogCapture log;
    manager->BeginShadersLoad();
    manager->BeginShadersLoad();
    // Sessions are counted, and only the end that brings the count back to 0 closes the session.
    // After the inner end the count is 1 and loading still works.
    EXPECT_EQ(manager->m_nLoadSessions, 2);
    const int plain = manager->LoadShader("Plain");
    manager->EndShadersLoad();
    EXPECT_EQ(manager->GetState(), SHADER_STATE_SESSION);
    EXPECT_EQ(manager->LoadShader("Plain"), plain);
    manager->EndShadersLoad();
    EXPECT_EQ(manager->GetState(), 0);
    EXPECT_FALSE(log.Contains("Invalid invalid state")) << log.Text();
    // An end without a begin is harmless.
    manager->EndShadersLoad();
    // The count stops at 0. If it went to -1, the next begin would only bring it back to 0 and its
    // session would not be counted as open.
    EXPECT_EQ(manager->m_nLoadSessions, 0);
    manager->BeginShadersLoad();
    EXPECT_EQ(manager->GetState(), SHADER_STATE_SESSION);
    manager->EndShadersLoad();

    // LoadTextures only between sessions.
    manager->BeginShadersLoad();
    manager->LoadTextures(1);
    // Inside a session the call is turned down: the setting keeps its old value and the log names
    // the function.
    EXPECT_EQ(manager->m_bLoadTextures, 0);
    EXPECT_TRUE(log.Contains("Script Function: 'LoadTextures'"));
    manager->EndShadersLoad();
}

TEST(ShaderManager, EveryOutermostCloseTakesAReferenceOnTheBackShader)
{
    cManagerScope manager;
    manager.Define(kShaders);
    // Only the front is loaded by name. Its back shader is found and loaded by the time the
    // session has closed, and the front's hold on it is the one reference counted below.
    const int front = manager.Load("WithBack");
    const int back = manager->GetShaderIndex("Plain");
    ASSERT_GE(back, 0);
    EXPECT_EQ(manager->GetShader(front)->m_nBackShader, back);
    EXPECT_EQ(manager->GetShader(back)->m_nRefCount, 1);
    // An empty session still goes through the back shaders when it closes, which raises the count
    // from 1 to 2.
    manager->BeginShadersLoad();
    manager->EndShadersLoad();
    EXPECT_EQ(manager->GetShader(back)->m_nRefCount, 2);
    // Two sessions, one inside the other, add a single reference, since the inner end does not do
    // the closing work: 2 becomes 3, not 4.
    manager->BeginShadersLoad();
    manager->BeginShadersLoad();
    manager->EndShadersLoad();
    manager->EndShadersLoad();
    EXPECT_EQ(manager->GetShader(back)->m_nRefCount, 3);
    // The front's last reference gives one back.
    EXPECT_EQ(manager->DeleteShader(front), 1);
    EXPECT_EQ(manager->GetShader(back)->m_nRefCount, 2);

    // A shader that is its own back shader is removed without coming round again.
    const int self = manager.Load("Self");
    // One reference comes from the load and one from the close, where the shader is found as its
    // own back shader.
    EXPECT_EQ(manager->GetShader(self)->m_nRefCount, 2);
    EXPECT_EQ(manager->DeleteShader(self), 1);
    // Removing the last reference also gives back the one held on the back shader, which here is
    // the shader being removed. The removal has to be under way in a form that stops the second
    // visit.
    EXPECT_EQ(manager->DeleteShader(self), 1);
    EXPECT_EQ(manager->GetShader(self), nullptr);

    // Two shaders that name each other.
    manager.Define(R"(
        function Ping() BeginShader() BackShader("Pong") EndShader() end
        function Pong() BeginShader() BackShader("Ping") EndShader() end)");
    const int ping = manager.Load("Ping");
    const int pong = manager->GetShaderIndex("Pong");
    // Each close may have added references, so the number of deletes needed is not written down.
    // The limit of 8 ends the loop if the count never runs out, and the check below then fails.
    for (int i = 0; i < 8 && manager->GetShader(ping); ++i)
        manager->DeleteShader(ping);
    EXPECT_EQ(manager->GetShader(ping), nullptr);
    EXPECT_EQ(manager->GetShader(pong), nullptr);
}

TEST(ShaderManager, MeshCopies)
{
    cManagerScope manager;
    manager.Define(kShaders);
    manager->BeginShadersLoad();
    const int bsp = manager->LoadShader("Bsp");
    const int fx = manager->LoadShader("Plain");
    // Plain is of type SHADER_FX, which needs no mesh version, so the call returns the slot it was
    // given.
    EXPECT_EQ(manager->DuplicateBspShader(fx), fx);
    const int copy = manager->DuplicateBspShader(bsp);
    // Asking again gives the copy already made; a BSP shader has at most this one, recorded in
    // m_nMeshCopy.
    EXPECT_EQ(manager->DuplicateBspShader(bsp), copy);
    manager->EndShadersLoad();
    ASSERT_GE(copy, 0);
    EXPECT_NE(copy, bsp);
    const cShader* c = manager->GetShader(copy);
    EXPECT_STREQ(c->m_name, "Bsp_MeshCopy");
    // The link runs both ways: the copy knows its source and the source knows its copy. Deleting
    // and rebuilding must keep the two ends in step.
    EXPECT_EQ(c->m_nBspSource, bsp);
    EXPECT_EQ(manager->GetShader(bsp)->m_nMeshCopy, copy);
    EXPECT_EQ(c->m_nType, SHADER_MESH);
    // From here the copy differs from the script. The light map is dropped, the culling goes from
    // SHADER_NONE to SHADER_CCW, the pass uses vertex light and the alpha test becomes plain
    // blending, which has no use for the alpha function.
    EXPECT_EQ(c->m_nFlags & SHADER_FLAG_LIGHTMAP, 0);
    EXPECT_EQ(c->m_nCull, SHADER_CCW);
    EXPECT_EQ(c->m_pass[0][0]->m_nLightType, SHADER_VERTEX_LIGHT);
    ASSERT_NE(c->m_blend, nullptr);
    EXPECT_EQ(c->m_blend->flags, SHADER_BLEND);
    EXPECT_EQ(c->m_blend->alphaFunc, nullptr);
    // The copy's own alpha function went back: only the BSP shader holds it.
    EXPECT_EQ(manager->GetShader(bsp)->m_blend->alphaFunc->m_nRefCount, 1);
    // Outside a session no copy can be made.
    manager.Define("function Bsp2() BeginShader() EndShader() end");
    const int bsp2 = manager.Load("Bsp2");
    // The source is loaded, but making a copy also needs an open session, and the refusal must
    // leave the state at 0.
    EXPECT_EQ(manager->DuplicateBspShader(bsp2), -1);
    EXPECT_EQ(manager->GetState(), 0);

    // A copy cannot be deleted by itself, as its source would go on naming an empty slot. It goes
    // when the source does, and making the copy took no reference on the source, so one delete is
    // enough for both.
    EXPECT_EQ(manager->DeleteShader(copy), 0);
    EXPECT_NE(manager->GetShader(copy), nullptr);
    EXPECT_EQ(manager->DeleteShader(bsp), 1);
    EXPECT_EQ(manager->GetShader(bsp), nullptr);
    EXPECT_EQ(manager->GetShader(copy), nullptr);
}

TEST(ShaderManager, RebuildKeepsSlotsReferencesAndMeshCopies)
{
    cManagerScope manager;
    // 60 letters, to see that a name is saved and restored at full length.
    const std::string longName(60, 'L');
    manager.Define(std::string(kShaders) + "function " + longName + "() BeginShader() Cull(2) EndShader() end");
    manager->BeginShadersLoad();
    // The order of loading fixes the slots: Plain 0, Bsp 1, its copy 2 and the long name 3. Bsp
    // ends with three references and the long name with two.
    const int gap = manager->LoadShader("Plain");
    const int bsp = manager->LoadShader("Bsp");
    const int copy = manager->DuplicateBspShader(bsp);
    const int named = manager->LoadShader(longName.c_str());
    manager->LoadShader(longName.c_str());
    manager->LoadShader("Bsp");
    manager->LoadShader("Bsp");
    manager->EndShadersLoad();
    // With slot 0 empty, a rebuild that took the lowest free slot would move Bsp from 1 to 0, and
    // every slot number held outside the manager would then be wrong.
    manager->DeleteShader(gap); // a hole below the rebuilt slots
    // Plain shaders have no device state; mark the ones that would have been optimised.
    for (int slot : {bsp, copy, named})
        manager->GetShader(slot)->m_bOptimised = 1;

    manager->PreReset();
    // Two are saved although three are marked: the mesh copy is not saved by itself but made again
    // from Bsp.
    EXPECT_EQ(manager->m_nSavedShaders, 2);
    // Between PreReset and Reset the table is empty, so slot numbers from before lead to nothing
    // until the rebuild is done.
    EXPECT_EQ(manager->GetShadersCount(), 0);
    manager->Reset();
    EXPECT_EQ(manager->GetState(), 0);
    ASSERT_NE(manager->GetShader(bsp), nullptr);
    EXPECT_STREQ(manager->GetShader(bsp)->m_name, "Bsp");
    EXPECT_EQ(manager->GetShader(bsp)->m_nRefCount, 3);
    EXPECT_EQ(manager->GetShader(bsp)->m_nMeshCopy, copy);
    ASSERT_NE(manager->GetShader(copy), nullptr);
    EXPECT_EQ(manager->GetShader(copy)->m_nBspSource, bsp);
    EXPECT_STREQ(manager->GetShader(copy)->m_name, "Bsp_MeshCopy");
    ASSERT_NE(manager->GetShader(named), nullptr);
    EXPECT_EQ(manager->GetShader(named)->m_name, longName);
    EXPECT_EQ(manager->GetShader(named)->m_nRefCount, 2);
    EXPECT_EQ(manager->GetShader(named)->m_nCull, 2);
    EXPECT_EQ(manager->GetShader(gap), nullptr);
    EXPECT_EQ(manager->GetShaderIndex(longName.c_str()), named);

    // A shader whose script is gone stays away after the rebuild; a reset inside an open
    // session rebuilds inside it.
    manager->GetShader(named)->m_bOptimised = 1;
    // Clearing the global takes the definition away while the shader is still loaded, so PreReset
    // saves a name that Reset can no longer build.
    manager.Define("_G['" + longName + "'] = nil");
    manager->PreReset();
    manager->BeginShadersLoad();
    manager->Reset();
    // Reset found a session already open and must leave it open for the caller who began it.
    EXPECT_EQ(manager->GetState(), SHADER_STATE_SESSION);
    manager->EndShadersLoad();
    EXPECT_EQ(manager->GetShader(named), nullptr);
}

TEST(ShaderManager, ReloadBuildsTheShaderAgainFromItsScript)
{
    cManagerScope manager;
    manager.Define(kShaders);
    const int plain = manager.Load("Plain");
    manager.Load("Plain");
    // Replacing the Lua function does not touch the loaded shader; the new type shows only after a
    // reload.
    manager.Define("function Plain() BeginShader() BufferType(SHADER_MESH) EndShader() end");
    manager->BeginShadersLoad();
    manager->ReloadShader(plain); // inside a session: nothing
    manager->ReloadShaderByName("Plain");
    EXPECT_EQ(manager->GetShader(plain)->m_nType, SHADER_FX);
    manager->EndShadersLoad();
    manager->ReloadShaderByName("Plain");
    EXPECT_EQ(manager->GetShader(plain)->m_nType, SHADER_MESH);
    // Both references survive the reload, because their holders know nothing of it and will each
    // give one back later.
    EXPECT_EQ(manager->GetShader(plain)->m_nRefCount, 2);
    EXPECT_EQ(manager->GetState(), 0);
    // A reload whose definition fails leaves the session closed.
    manager.Define("function Plain() BeginShader() BeginStage() end");
    manager->ReloadShader(plain);
    EXPECT_EQ(manager->GetState(), 0);
    EXPECT_EQ(manager->m_nLoadSessions, 0);
}

TEST(ShaderManager, TextureAnimationFrames)
{
    cManagerScope manager;
    manager.Define(kShaders);
    const int loop = manager.Load("Bsp");
    manager.Define("function Mirror2() BeginShader() BeginStage() ColorGen(1) EndStage() EndShader() end");
    const int mirror = manager.Load("Mirror2");
    // Four texture slots per stage, as the texture commands would have made them.
    auto fill = [&](int slot, int mode, float period)
    {
        // The stage is filled by hand, so no texture files are needed. The numbers 10 to 13 make
        // the chosen frame easy to read as currentTexture - 10.
        tShaderStage& stage = manager->GetShader(slot)->m_pass[0][0]->m_stage[0];
        stage.nTextures = 4;
        for (int i = 0; i < 4; ++i)
            stage.texture[i] = 10 + i;
        stage.animMode = mode;
        stage.animPeriod = period;
        // Animate works from this list, so a shader that is not on it would keep its first
        // texture. Deleting the shader has to take the entry out again.
        manager->m_animatedShaders[manager->m_nAnimatedShaders++] = slot;
        return &stage;
    };
    tShaderStage* a = fill(loop, SHADER_ANIM_TEXTURE, 2.0f);
    tShaderStage* b = fill(mirror, SHADER_ANIM_TEXTURE_MIRROR, 2.0f);
    struct Frame
    {
        // The loop splits its period of 2 into four steps of 0.5, so 0.6 is frame 1. The mirror
        // runs 0, 1, 2, 3, 2, 1, six steps of a third: 1.4 is in the fifth step and shows frame 2.
        // A time of -0.1 wraps to 1.9 and gives frames 3 and 1.
        float t;
        int loop, mirror;
    } frames[] = {{0.1f, 0, 0}, {0.4f, 0, 1}, {0.6f, 1, 1}, {0.8f, 1, 2}, {1.0f, 2, 3}, {1.2f, 2, 3},
                  {1.4f, 2, 2}, {1.7f, 3, 1}, {1.9f, 3, 1}, {2.1f, 0, 0}, {-0.1f, 3, 1}};
    for (const Frame& f : frames)
    {
        manager->Animate(f.t);
        EXPECT_EQ(a->currentTexture, 10 + f.loop) << f.t;
        EXPECT_EQ(b->currentTexture, 10 + f.mirror) << f.t;
    }
    // Hours of play with a short period stay exact.
    manager->Animate(10000.1f);
    // 10000.1 leaves 0.1 after whole periods of 2, which is the first frame again.
    EXPECT_EQ(a->currentTexture, 10);
    // A period of 0 shows the first frame.
    a->animPeriod = 0.0f;
    // A negative period is treated like 0, so neither can reach a division or an index out of
    // range.
    b->animPeriod = -1.0f;
    manager->Animate(1.5f);
    EXPECT_EQ(a->currentTexture, 10);
    EXPECT_EQ(b->currentTexture, 10);
    // The time functions are evaluated with the frame.
    manager->Animate(0.25f);
    // Bsp's sine has base 0.5, amplitude 0.5 and period 1, so a quarter of a second gives 0.5 +
    // 0.5 * 1 = 1.
    EXPECT_NEAR(manager->GetShader(loop)->m_pass[0][0]->m_diffuseFunc[1]->m_fRirar, 1.0f, 1e-5);
    EXPECT_EQ(manager->m_fTime, 0.25f);
    // Deleting an animated shader takes it off the list.
    manager->DeleteShader(loop);
    EXPECT_EQ(manager->m_nAnimatedShaders, 1);
    EXPECT_EQ(manager->m_animatedShaders[0], mirror);
}

TEST(ShaderManager, Reports)
{
    cManagerScope manager;
    manager.Define(kShaders);
    manager.Load("Plain");
    manager.Load("Bsp");
    manager.Load("Bsp");
    cLogCapture log;
    manager->ReportReferences();
    EXPECT_TRUE(log.Contains("Shader Name \"Plain\". Reference 1\n"));
    EXPECT_TRUE(log.Contains("Shader Name \"Bsp\". Reference 2\n"));
    // The count is of shaders, not references: Bsp was loaded twice but fills one slot.
    EXPECT_TRUE(log.Contains("Shaders count 2\n"));
    // Cleared so that the checks below can be met only by what Report writes.
    log.Clear();
    manager->Report();
    EXPECT_TRUE(log.Contains("        Shader 'Bsp'"));
    EXPECT_TRUE(log.Contains("Sin (0.500000, 0.500000, 1.000000, 0.000000) Time depending only"));
}

TEST(ShaderManager, TooManyShadersIsFatal)
{
    cManagerScope manager;
    manager->m_bNoNameList = 1;
    manager.Define("function One() BeginShader() EndShader() end");
    manager->BeginShadersLoad();
    int last = -1;
    // The fatal error breaks off the load before its result is assigned, so last keeps the slot of
    // the load before it.
    const std::string fatal = Fatal(
        [&]
        {
            // The <= asks for one shader more than there are slots.
            for (int i = 0; i <= cShaderManager::kMaxShaders; ++i)
            {
                // Distinct names through mesh copies would do too; a fresh name per shader is plainer.
                const std::string name = "S" + std::to_string(i);
                // Each name is a small function that calls One, so the shader is built by the same
                // commands but found under its own name and takes its own slot.
                manager.Define("function " + name + "() One() end");
                last = manager->LoadShader(name.c_str());
            }
        });
    EXPECT_EQ(last, cShaderManager::kMaxShaders - 1);
    EXPECT_NE(fatal.find("[SHADERMAN] Too many shader. Not enogth room\n"), std::string::npos);
    // The failed load was broken off partway and could not put the state back itself. It is set by
    // hand so that the session can be closed normally.
    manager->m_nState = SHADER_STATE_SESSION;
    manager->EndShadersLoad();
}

// The names' generation: after every operation, an unchanged generation means every name is at
// the slot it was at; a generation once left is never seen again (not even from another
// manager); lookups and more references of loaded names keep it.
TEST(ShaderManager, NamesGenerationMovesWithEveryChangeOfTheNames)
{
    cManagerScope manager;
    manager.Define(kShaders);
    cManagerScope other;
    other.Define(kShaders);
    // Two of the names are special: Bsp_MeshCopy has no definition and can appear only through a
    // copy of Bsp, and Unfinished fails whenever it is loaded.
    const char* const names[] = {"Plain", "Bsp", "WithBack", "Self", "Bsp_MeshCopy", "Unfinished"};
    // Takes the slot of each name in a fixed order, with -1 for a name that is not loaded, so two
    // snapshots can be compared directly.
    auto slots = [&](const cShaderManager& m)
    {
        std::vector<int> s;
        for (const char* name : names)
            s.push_back(m.GetShaderIndex(name));
        return s;
    };
    const uint64_t initial = manager->GetNamesGeneration();
    std::set<uint64_t> left;
    std::vector<int> lastSlots = slots(*manager);
    uint64_t last = initial;
    std::mt19937 rng(5);
    int changes = 0;
    for (int step = 0; step < 400; ++step)
    {
        cShaderManager& m = *manager;
        const char* name = names[rng() % 6];
        const int op = (int)(rng() % 8);
        const int slot = m.GetShaderIndex(name);
        // Set only for operations that cannot change a name. The rest may or may not change one, a
        // delete for instance often just drops a reference, so either outcome is accepted for
        // them.
        bool mustKeep = false;
        switch (op)
        {
        case 0:
        case 1: // a first load, or one more reference
            mustKeep = slot != -1;
            manager.Load(name);
            break;
        case 2:
            // A slot is looked up first because DeleteShader takes a slot, and -1 would be fatal.
            if (slot != -1)
                m.DeleteShader(slot);
            break;
        case 3:
            m.ReloadShaderByName(name);
            break;
        case 4:
            if (slot != -1 && rng() % 4 == 0)
            {
                m.BeginShadersLoad();
                m.DuplicateBspShader(slot);
                m.EndShadersLoad();
            }
            break;
        case 5:
            if (rng() % 10 == 0)
                m.DeleteAll();
            break;
        case 6:
            // Marks about half of the loaded shaders, so PreReset and Reset take away and rebuild
            // a different mix on each visit.
            for (int s = 0; s < cShaderManager::kMaxShaders; ++s)
                if (m.GetShader(s) && rng() % 2)
                    m.GetShader(s)->m_bOptimised = 1;
            m.PreReset();
            m.Reset();
            break;
        // Only op 7 comes here. Both managers draw from the same generations, so changes made in
        // the other one must not disturb this one's.
        default: // the other manager changes meanwhile
            other.Load(name);
            other->DeleteShaderByName(names[rng() % 6]);
            mustKeep = true;
            break;
        }
        const uint64_t now = manager->GetNamesGeneration();
        const std::vector<int> nowSlots = slots(*manager);
        // The rule is tested in one direction: same generation, same slots. A new generation with
        // unchanged slots is allowed, and costs a holder of remembered slots no more than a fresh
        // lookup.
        if (now == last)
            EXPECT_EQ(nowSlots, lastSlots) << "step " << step << " op " << op << " " << name;
        else
        {
            ++changes;
            EXPECT_FALSE(mustKeep) << "step " << step << " op " << op << " " << name;
            left.insert(last);
            // If an old generation came back, someone who remembered slots under it would take
            // them for current after the names had moved.
            EXPECT_EQ(left.count(now), 0u) << "step " << step;
            EXPECT_NE(now, other->GetNamesGeneration());
        }
        last = now;
        lastSlots = nowSlots;
    }
    // Guards against a run in which hardly anything changed and the checks above had little to
    // compare.
    EXPECT_GT(changes, 50);
    EXPECT_EQ(initial, 0u);
}
