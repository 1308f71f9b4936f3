// Effect functions replayed from their first start: the same systems as calling them, and only
// for functions that depend on nothing but their own commands.

#include "FXTestSupport.h"
#include "fx/FXManager.h"
#include "fx/FXPSSystem.h"
#include "platform/Crt.h"

#include <gtest/gtest.h>
#include <lua.hpp>
#include <string>

using namespace fxtest;

namespace
{
const char* const kScript = R"(
LoadShader("fx_smoke")
LoadShader("fx_spark")
DefineFX("plain")
function plain()
    Shader(7) Shader("fx_smoke") MaxParticles(16) VelocityBox(1, 2, 3, 0.5, 0.25, 0.125)
    local third = 1 / 3
    for i = 0, 3 do KeySize(i * third, 0.1 + i * third) end
    KeyAlpha(0, 300) KeyAlpha(1, -1) KeyRed("12", 5) FlipXY(1, 1) Animation(1, 0)
    KeyRect(0, 0, 0, 0.5, 0.5) KeyRect(0.5, 0.5, 0.5, 1, 1) Rotation(10, 20, 99, 99, 99, 99, 99, 99, 99)
    ShapeBox(0.2, 0.4) FXLife(1, 3) KeyMinLife(0, 1) KeyMaxLife(0, 2) Friction(2.9, 0.5)
    Model("none", "none") AForce(1, 2, 3)
end
DefineFX("counter")
function counter()
    n = (n or 0) + 1
    MaxParticles(n) Shader("fx_smoke")
end
DefineFX("wounds")
function wounds()
    if bloodwounds == 1 then MaxParticles(5) else MaxParticles(6) end
    Shader("fx_smoke")
end
local k = 0
DefineFX("closure")
function closure()
    k = k + 1
    MaxParticles(k) Shader("fx_smoke")
end
function common() MaxParticles(2) end
DefineFX("helper")
function helper()
    common() Shader("fx_smoke")
end
DefineFX("faulty")
function faulty()
    MaxParticles(3) Shader("fx_smoke")
    local t = nil
    t.x = 1
end
local SIZE = 0.5
local function Base(n) MaxParticles(n) Shader("fx_smoke") KeySize(0, SIZE) end
local Max = MaxParticles
DefineFX("based")
function based() Base(7) Max(9) end
function grow() SIZE = 0.75 end
DefineFX("shaderless")
function shaderless()
    MaxParticles(4) Shader("fx_spark") LoadShader("fx_smoke")
end
)";

class FXReplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scope.SetInitScript(kScript);
        ASSERT_EQ(m_scope.Init(), 1);
    }
    // A burst of 4 started on a fresh system with the generator seeded; its description.
    std::string Start(const char* effect, int seed = 3)
    {
        auto* s = new (__FILE__, __LINE__, "test") cObjFXPSSystem;
        srand(unsigned(seed));
        s->Init(cVector3(1, 2, 3), cVector3(10, 20, 30), 4, effect);
        std::string text = DescribePS(*s);
        Free(s);
        return text;
    }
    int State(const char* effect) const
    {
        return g_fxManager->m_tapes[g_fxManager->GetFXIndex(effect)][FXCLASS_PSSYSTEM].m_state;
    }
    void RunLua(const char* text)
    {
        lua_State* L = g_fxManager->m_L;
        ASSERT_EQ(luaL_loadstring(L, text), 0);
        ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
    }
    cFXScope m_scope;
};
} // namespace

TEST_F(FXReplay, ReplayedStartsFillTheSystemAsTheFunctionDoes)
{
    const std::string first = Start("plain");
    EXPECT_EQ(State("plain"), cFXManager::TAPE_RECORDED);
    EXPECT_NE(first.find("shader=0x"), std::string::npos);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Start("plain"), first) << i;
    // A different seed draws differently: the comparison sees the burst.
    EXPECT_NE(Start("plain", 4), first);
    // The name given a new function: that one runs, and is recorded in its turn.
    RunLua("function plain() MaxParticles(3) Shader(\"fx_spark\") end");
    const std::string other = Start("plain");
    EXPECT_NE(other, first);
    EXPECT_NE(other.find("max=0x1.8p+1 "), std::string::npos) << other;
    EXPECT_EQ(Start("plain"), other);
    EXPECT_EQ(State("plain"), cFXManager::TAPE_RECORDED);
}

// Local helpers and constants reached through upvalues are part of the recording; when one of
// them is changed behind the effect's back, the effect is recorded again.
TEST_F(FXReplay, UpvaluesAreComparedBeforeEachReplay)
{
    const std::string first = Start("based");
    EXPECT_EQ(State("based"), cFXManager::TAPE_RECORDED);
    EXPECT_NE(first.find("max=0x1.2p+3 "), std::string::npos) << first;
    EXPECT_NE(first.find("size=0x1p-1 "), std::string::npos) << first;
    EXPECT_EQ(Start("based"), first);
    RunLua("grow()");
    const std::string grown = Start("based");
    EXPECT_NE(grown.find("size=0x1.8p-1 "), std::string::npos) << grown;
    EXPECT_EQ(Start("based"), grown);
    EXPECT_EQ(State("based"), cFXManager::TAPE_RECORDED);
}

TEST_F(FXReplay, FunctionsThatDependOnMoreAreCalledAtEveryStart)
{
    // Globals read and written.
    EXPECT_NE(Start("counter"), Start("counter"));
    EXPECT_EQ(State("counter"), cFXManager::TAPE_LIVE);
    RunLua("bloodwounds = 1");
    const std::string shown = Start("wounds");
    RunLua("bloodwounds = 0");
    EXPECT_NE(Start("wounds"), shown);
    EXPECT_EQ(State("wounds"), cFXManager::TAPE_LIVE);
    // An upvalue.
    EXPECT_NE(Start("closure"), Start("closure"));
    EXPECT_EQ(State("closure"), cFXManager::TAPE_LIVE);
    // Another Lua function called: its new body is seen.
    const std::string before = Start("helper");
    RunLua("function common() MaxParticles(9) end");
    EXPECT_NE(Start("helper"), before);
    EXPECT_EQ(State("helper"), cFXManager::TAPE_LIVE);
    // A manager command inside the function.
    Start("shaderless");
    EXPECT_EQ(State("shaderless"), cFXManager::TAPE_LIVE);
}

TEST_F(FXReplay, FailingFunctionsFailAtEveryStart)
{
    cLogCapture log;
    const std::string first = Start("faulty");
    EXPECT_EQ(Start("faulty"), first);
    EXPECT_EQ(State("faulty"), cFXManager::TAPE_LIVE);
    EXPECT_EQ(log.Count("Error while running the chunk in script"), 2);
    EXPECT_NE(first.find("max=0x1.8p+1 "), std::string::npos);
}

TEST_F(FXReplay, EachClassRecordsItsOwnCallsAndAReloadForgetsThem)
{
    Start("plain");
    const int index = g_fxManager->GetFXIndex("plain");
    EXPECT_EQ(g_fxManager->m_tapes[index][FXCLASS_GESYSTEM].m_state, cFXManager::TAPE_UNKNOWN);
    EXPECT_GT(g_fxManager->m_nTapeCalls, 0);
    m_scope.Close();
    ASSERT_EQ(m_scope.Init(), 1);
    EXPECT_EQ(State("plain"), cFXManager::TAPE_UNKNOWN);
    EXPECT_EQ(g_fxManager->m_nTapeCalls, 0);
    Start("plain");
    EXPECT_EQ(State("plain"), cFXManager::TAPE_RECORDED);
}
