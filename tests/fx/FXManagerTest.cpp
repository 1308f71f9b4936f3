// The effects manager on real scripts: its state, its commands, its limits, its errors and a
// level reload.

#include "fx/FXManager.h"

#include "FXTestSupport.h"
#include "foundation/debug/Memory.h"
#include "fx/FXEye.h"
#include "fx/FXGeSystem.h"
#include "fx/FXPSSystem.h"
#include "fx/GameSettings.h"
#include "model/ModelManager.h"
#include "render/ShaderManager.h"

#include <gtest/gtest.h>
#include <lua.hpp>

using namespace fxtest;

// Runs Lua effect scripts through cFXScope, then reads the manager's tables, its Lua state and the
// systems started from it. The fixture only installs a script; each test calls Init itself, so it
// can first replace the script or take away a global. An effect's index is the position of its
// DefineFX call, which ties the numbers passed to StartPS to the order of definitions in
// params.fx. A successful Init publishes the manager as g_fxManager and Close clears it, so a
// system's start depends on that global.
int FXCommandCount();
const char* FXCommandName(int index);

namespace
{
std::string TestScript(const char* name)
{
    return zrtest::ReadFileText(std::string(ZR_TEST_DATA_DIR) + "/fx/data/" + name);
}

// SetUp installs params.fx without running it. A test that calls SetInitScript again before Init
// gets its own script instead.
class FXManager : public ::testing::Test
{
protected:
    void SetUp() override { m_scope.SetInitScript(TestScript("params.fx")); }
    // No entity list takes the system, so the caller has to Free it. The cast to uint8_t picks the
    // Init overload that takes an index, not the one that takes a name.
    cObjFXPSSystem* StartPS(int index, uint8_t count = 1)
    {
        auto* s = new (__FILE__, __LINE__, "test") cObjFXPSSystem;
        s->Init(g_vectorZero, g_vectorZero, count, uint8_t(index));
        return s;
    }
    cFXScope m_scope;
};

// Pops what it pushed, so the Lua stack stays level between calls. lua_tonumber gives 0 for a
// value that is not a number.
double LuaNumber(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
}
} // namespace

TEST_F(FXManager, InitRunsTheScriptInAFreshStateAndCloseGivesEverythingBack)
{
    // Set before Init, which passes the settings on to the scripts. All three values differ from
    // those put back at the end.
    g_gameSettings.bloodColor = 1;
    g_gameSettings.aimStyle = 0;
    g_gameSettings.bloodWounds = 0;
    ASSERT_EQ(m_scope.Init(), 1);
    EXPECT_EQ(m_scope.Init(), 0) << "a second InitFX keeps the first manager";
    ASSERT_NE(g_fxManager, nullptr);
    ASSERT_NE(g_fxEye, nullptr);
    cFXManager& m = *g_fxManager;
    // Both counts follow the contents of params.fx and change with each effect or shader load
    // added there.
    EXPECT_EQ(m.m_nFX, 20);
    EXPECT_EQ(m.m_nShaders, 8);
    // The failed load still takes its place in the table and is counted: eight entries, this one
    // at index 7.
    EXPECT_EQ(m.m_shaders[7], -1) << "an unknown shader is stored as -1";
    // Classes are numbered from 0, so -1 can mean that no effect is being started.
    EXPECT_EQ(m.m_nCurrentClass, -1);
    // The scripts' shader loads hold the one reference of each shader.
    const int smoke = m_scope.Slot("fx_smoke");
    // Slot gives -1 for a shader that is not loaded, which is no slot to ask Refs about.
    ASSERT_GE(smoke, 0);
    EXPECT_EQ(m_scope.Refs(smoke), 1);
    EXPECT_EQ(LuaNumber(m.m_L, "FXCLASS_PSSYSTEM"), 0.0);
    EXPECT_EQ(LuaNumber(m.m_L, "FXCLASS_GESYSTEM"), 1.0);
    EXPECT_EQ(LuaNumber(m.m_L, "bloodwounds"), 0.0);
    // The two settings went to the shader scripts' state.
    EXPECT_EQ(LuaNumber(m_scope.Shaders()->GetLuaState(), "bloodcolor"), 1.0);
    EXPECT_EQ(LuaNumber(m_scope.Shaders()->GetLuaState(), "aimstyle"), 0.0);
    // No library is opened: only the commands, in the order of the language.
    lua_getglobal(m.m_L, "print");
    // print belongs to Lua's base library, so nil shows that library was not opened. The nil takes
    // a stack place too and has to be popped.
    EXPECT_TRUE(lua_isnil(m.m_L, -1));
    lua_pop(m.m_L, 1);
    // An ASSERT, because the loop below reads exactly 39 entries.
    ASSERT_EQ(FXCommandCount(), 39);
    const char* expected[] = {"LoadShader",  "LoadScript",   "LoadSound",
                              "DefineFX",    "MaxParticles", "FXLife",
                              "Type",        "Shader",       "Force",
                              "Friction",    "KeyDebit",     "KeyMinLife",
                              "KeyMaxLife",  "ShapeBox",     "ShapeSphere",
                              "VelocityBox", "VelocityCone", "VelocityMultiplier",
                              "KeyMinScale", "KeyMaxScale",  "Rotation",
                              "FlipXY",      "Animation",    "KeyRect",
                              "KeyRotAdd",   "KeySize",      "UseLightLevel",
                              "KeyAlpha",    "KeyRed",       "KeyGreen",
                              "KeyBlue",     "Sound",        "Model",
                              "AForce",      "Colision",     "AVelocity",
                              "KeySizeX",    "KeySizeY",     "KeySizeZ"};
    for (int i = 0; i < 39; ++i)
    {
        // Each name is checked for its place in the command table, then for being a C function in
        // the Lua state.
        EXPECT_STREQ(FXCommandName(i), expected[i]);
        lua_getglobal(m.m_L, expected[i]);
        EXPECT_TRUE(lua_iscfunction(m.m_L, -1)) << expected[i];
        lua_pop(m.m_L, 1);
    }
    // The reference m is dead from here on.
    m_scope.Close();
    EXPECT_EQ(g_fxManager, nullptr);
    EXPECT_EQ(g_fxEye, nullptr);
    // Read through the slot number saved earlier, since looking up the name now gives -1.
    EXPECT_EQ(m_scope.Refs(smoke), 0);
    EXPECT_EQ(m_scope.Slot("fx_smoke"), -1);
    // The settings are globals outside the scope; tests run later in the same process see these
    // values.
    g_gameSettings.bloodColor = 2;
    g_gameSettings.aimStyle = 2;
    g_gameSettings.bloodWounds = 1;
}

TEST_F(FXManager, NamesAreFoundLetterCaseIgnoredFirstWins)
{
    ASSERT_EQ(m_scope.Init(), 1);
    EXPECT_EQ(g_fxManager->GetFXIndex("box_burst"), 0);
    EXPECT_EQ(g_fxManager->GetFXIndex("BOX_BURST"), 0);
    // Two effects are called twin, at 13 and 14; the lookup gives the lower index.
    EXPECT_EQ(g_fxManager->GetFXIndex("twin"), 13);
    EXPECT_EQ(g_fxManager->GetFXIndex("TWIN"), 13);
    EXPECT_EQ(g_fxManager->GetFXIndex("nothing"), -1);
    EXPECT_EQ(g_fxManager->GetFXIndex(nullptr), -1);
    // By name the first one wins; by index the second keeps its own function.
    cObjFXPSSystem* byName = new (__FILE__, __LINE__, "test") cObjFXPSSystem;
    byName->Init(g_vectorZero, g_vectorZero, 1, "twin");
    // The particle limit tells which twin ran: 1 for the first, 2 for the second.
    EXPECT_EQ(byName->m_nMaxParticles, 1);
    cObjFXPSSystem* byIndex = StartPS(14);
    EXPECT_EQ(byIndex->m_nMaxParticles, 2);
    EXPECT_STREQ(byIndex->m_scriptName, "twin");
    Free(byName);
    Free(byIndex);
}

TEST_F(FXManager, TopLevelCommandsAndForeignCommandsChangeNothing)
{
    ASSERT_EQ(m_scope.Init(), 1);
    // "mixed" in a particle system: only its particle commands count.
    cObjFXPSSystem* ps = StartPS(17, 0);
    EXPECT_EQ(ps->m_nType, 1);
    EXPECT_EQ(ps->m_nFlip, 3);
    EXPECT_EQ(ps->m_bAnimLoop, 1);
    EXPECT_EQ(ps->m_bUseLightLevel, 1);
    EXPECT_EQ(ps->m_keyRotAdd.Count(), 1);
    EXPECT_EQ(ps->m_nMaxParticles, 2);
    // In a geometry system only the shared and geometry commands count.
    const int clones = m_scope.Models()->GetCloneCount();
    cObjFXGeSystem* ge = new (__FILE__, __LINE__, "test") cObjFXGeSystem;
    // The same effect 17 now runs for the other class, so a different part of its commands takes
    // hold.
    ge->Init(g_vectorZero, g_vectorZero, 0, 17);
    EXPECT_EQ(ge->m_angularForce.z, 3.0f);
    EXPECT_EQ(ge->m_fMaxAngularVelocity, 5.0f);
    EXPECT_EQ(ge->m_keySizeZ.Count(), 1);
    ASSERT_NE(ge->m_pBone, nullptr);
    EXPECT_EQ(m_scope.Models()->GetCloneCount(), clones + 1);
    Free(ge);
    EXPECT_EQ(m_scope.Models()->GetCloneCount(), clones) << "the clone goes back with the system";
    // After a start nothing stays current.
    EXPECT_EQ(g_fxManager->m_nCurrentClass, -1);
    EXPECT_EQ(g_fxManager->m_pCurrentPS, nullptr);
    Free(ps);
}

TEST_F(FXManager, SoundVolumeDefaultsToFiftyWithFourArguments)
{
    ASSERT_EQ(m_scope.Init(), 1);
    cObjFXPSSystem* four = StartPS(15);
    cObjFXPSSystem* five = StartPS(16);
    EXPECT_EQ(four->m_nSoundVolume, 50);
    EXPECT_EQ(four->m_fSoundMinDistance, 2.0f);
    EXPECT_EQ(four->m_fSoundMaxDistance, 40.0f);
    // 80 is not the default of 50, so it shows that the given volume is used.
    EXPECT_EQ(five->m_nSoundVolume, 80);
    EXPECT_EQ(five->m_bSoundLoop, 1);
    Free(four);
    Free(five);
}

TEST_F(FXManager, ErrorsInsideEffectsAreContained)
{
    ASSERT_EQ(m_scope.Init(), 1);
    cLogCapture log;
    // The commands before the error filled the system.
    cObjFXPSSystem* faulty = StartPS(11);
    EXPECT_EQ(faulty->m_nMaxParticles, 3);
    EXPECT_EQ(faulty->m_nShader, m_scope.Slot("fx_smoke"));
    // No size key arrived: the function ended at the error and did not go on with its next
    // command.
    EXPECT_EQ(faulty->m_keySize.Count(), 0);
    EXPECT_TRUE(log.Contains("Error while running the chunk in script"));
    // This is Lua's own wording passed on to the log, so the check depends on the library's
    // messages.
    EXPECT_TRUE(log.Contains("attempt to index"));
    // A name without a function: logged once, nothing runs.
    cObjFXPSSystem* a = StartPS(12);
    cObjFXPSSystem* b = StartPS(12);
    // Two starts and one message: the manager remembers that it has reported this effect.
    EXPECT_EQ(log.Count("Effect 'nameless' (12) has no function"), 1);
    EXPECT_EQ(a->m_nShader, -1);
    // Unknown indices and names start nothing.
    cObjFXPSSystem* beyond = StartPS(200);
    EXPECT_EQ(beyond->m_scriptName, nullptr);
    EXPECT_EQ(g_fxManager->m_nCurrentClass, -1);
    for (cObjFXPSSystem* s : {faulty, a, b, beyond})
        Free(s);
}

TEST_F(FXManager, LimitsOfNamesShadersAndDefinitions)
{
    std::string script;
    // 300 definitions, the first with a name of 200 characters; 1,100 shader loads.
    script += "DefineFX(\"" + std::string(200, 'x') + "\")\n";
    // With the long name this makes 300 definitions. The table keeps 256, at indices 0 to 255, so
    // fx255 is the last one found.
    script += "for i = 1, 299 do DefineFX(\"fx\" .. i) end\n";
    script += "for i = 1, 1100 do LoadShader(\"fx_smoke\") end\n";
    // Calls without arguments have to be survived; Shader also has no current system here.
    script += "DefineFX() LoadShader() LoadScript() LoadSound() Shader()\n";
    m_scope.SetInitScript(script);
    cLogCapture log;
    ASSERT_EQ(m_scope.Init(), 1);
    const int smoke = m_scope.Slot("fx_smoke");
    EXPECT_EQ(g_fxManager->m_nFX, 256);
    // A strlen of 63 also shows that the cut name is still terminated.
    EXPECT_EQ(strlen(g_fxManager->m_fxNames[0]), 63u);
    EXPECT_TRUE(log.Contains("effect name of 200 characters cut to 63"));
    // The index still counts: the next name keeps its place.
    EXPECT_EQ(g_fxManager->GetFXIndex("fx1"), 1);
    EXPECT_EQ(g_fxManager->GetFXIndex("fx255"), 255);
    EXPECT_EQ(g_fxManager->GetFXIndex("fx256"), -1);
    EXPECT_EQ(g_fxManager->m_nShaders, 1024);
    // The 76 loads beyond the table hold no reference. Otherwise Close, which works from 1024
    // entries, could not bring the count to 0.
    EXPECT_EQ(m_scope.Refs(smoke), 1024);
    m_scope.Close();
    EXPECT_EQ(m_scope.Refs(smoke), 0);
}

TEST_F(FXManager, FaultyMissingAndSelfLoadingScriptsKeepWhatWasDefined)
{
    {
        // error_here is an undefined global, so calling it fails at run time: a and b are already
        // defined, c is never reached.
        m_scope.SetInitScript("DefineFX(\"a\")\nDefineFX(\"b\")\nerror_here()\nDefineFX(\"c\")\n");
        cLogCapture log;
        // Init returns 1 even though the script failed; the result tells that a manager exists.
        ASSERT_EQ(m_scope.Init(), 1);
        EXPECT_EQ(g_fxManager->m_nFX, 2);
        EXPECT_TRUE(log.Contains("Error while running the chunk in script"));
        m_scope.Close();
    }
    {
        // The four backslashes become two in the Lua source and one in the path, which names the
        // init script itself.
        m_scope.SetInitScript("DefineFX(\"me\")\nLoadScript(\"Fx\\\\Scripts\\\\init.fx\")\n");
        cLogCapture log;
        ASSERT_EQ(m_scope.Init(), 1);
        // Each nested load defines "me" again until the stack runs out, so the exact count depends
        // on the depth reached.
        EXPECT_GE(g_fxManager->m_nFX, 1);
        EXPECT_TRUE(log.Contains("stack overflow") || log.Contains("C stack overflow"))
            << log.Text().substr(0, 2000);
        m_scope.Close();
    }
    {
        // A syntax error stops the script before its first statement runs, so no effect is
        // defined.
        m_scope.SetInitScript("syntax error here (");
        cLogCapture log;
        ASSERT_EQ(m_scope.Init(), 1);
        EXPECT_EQ(g_fxManager->m_nFX, 0);
        EXPECT_TRUE(log.Contains("Syntax error during pre-compilation in script"));
        m_scope.Close();
    }
}

TEST_F(FXManager, ScriptsThatRunAwayAreStopped)
{
    // The script runs away in two places: inside the effect's function, and at top level after two
    // definitions.
    m_scope.SetInitScript("DefineFX(\"loop\") function loop() MaxParticles(2) while 1 do end end\n"
                          "DefineFX(\"after\")\n"
                          "while 1 do end\n"
                          "DefineFX(\"never\")\n");
    cLogCapture log;
    ASSERT_EQ(m_scope.Init(), 1);
    EXPECT_TRUE(log.Contains("the effect script runs too long"));
    EXPECT_EQ(g_fxManager->m_nFX, 2);
    // Cleared so that the message from Init cannot satisfy the check after the start.
    log.Clear();
    cObjFXPSSystem* s = StartPS(0);
    EXPECT_EQ(s->m_nMaxParticles, 2);
    EXPECT_TRUE(log.Contains("the effect script runs too long"));
    Free(s);
}

TEST_F(FXManager, WithoutRendererOrShaderManagerNoManagerRemains)
{
    cShaderManager* saved = shaderManager;
    shaderManager = nullptr;
    EXPECT_EQ(m_scope.Init(), 0);
    EXPECT_EQ(g_fxManager, nullptr);
    EXPECT_EQ(g_fxEye, nullptr);
    // Only EXPECTs stand before this line, because a failing ASSERT would return with the global
    // still null.
    shaderManager = saved;
    // Starts find no manager and do nothing.
    cObjFXPSSystem* s = StartPS(0);
    EXPECT_EQ(s->m_nShader, -1);
    EXPECT_EQ(s->m_pParticles, nullptr);
    Free(s);
}

TEST_F(FXManager, ReloadingGivesTheSameIndicesAndBalancedReferences)
{
    std::vector<std::string> names;
    for (int load = 0; load < 3; ++load)
    {
        ASSERT_EQ(m_scope.Init(), 1);
        std::vector<std::string> now;
        // Names are collected in index order, so equal lists mean equal indices.
        for (int i = 0; i < g_fxManager->m_nFX; ++i)
            now.push_back(g_fxManager->m_fxNames[i]);
        if (load == 0)
            names = now;
        EXPECT_EQ(now, names);
        const int smoke = m_scope.Slot("fx_smoke");
        // A reference left over from the round before would show here as 2.
        EXPECT_EQ(m_scope.Refs(smoke), 1);
        m_scope.Close();
        EXPECT_EQ(m_scope.Refs(smoke), 0);
    }
}
