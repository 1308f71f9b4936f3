// Effects played from their records: every shipped effect leaves the systems exactly as its Lua
// function does; anything that may change what a function reads (a writing effect, a script load,
// an error, code run from outside) makes the next start run the function again; functions that
// write are never played from a record; a command failing in a played record reports as in Lua;
// a played start allocates nothing; a played shader command follows every change of the shader
// names; and a function's code reads as writing when it stores or cannot be read.

#include "fx/FXReplay.h"

#include "FXTestSupport.h"
#include "foundation/debug/Memory.h"
#include "fx/FXGeSystem.h"
#include "fx/FXManager.h"
#include "fx/FXPSSystem.h"
#include "model/ModelManager.h"
#include "platform/Crt.h"
#include "render/ShaderManager.h"
#include "sound/QVSoundInterface.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <lua.hpp>
#include <set>

using namespace fxtest;

namespace
{
// The effect the start benchmark plays.
const char* const kStart12 =
    "\nDefineFX(\"start12\")\nfunction start12()\n"
    "MaxParticles(16) Shader(\"fx_bench\") VelocityCone(40, 1, 2) Force(0, -9.8, 0)\n"
    "KeyMinLife(0, 1) KeyMaxLife(0, 2) KeySize(0, 0.05) KeySize(1, 0.2)\n"
    "KeyAlpha(0, 255) KeyAlpha(1, 0) Rotation(0, 360) Friction(1, 0.5)\nend\n";

template <class T> void Put(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class V> void PutTrack(std::string& out, const cFXTrackKeys<V>& track)
{
    Put(out, track.m_nKeys);
    for (int i = 0; i < track.m_nKeys; ++i)
    {
        Put(out, track.m_times[i]);
        Put(out, track.m_values[i]);
    }
}

// The fields both system classes share, as bytes.
template <class S> void PutShared(std::string& out, const S& s)
{
    Put(out, s.m_nMaxParticles);
    Put(out, s.m_fMinLife);
    Put(out, s.m_fMaxLife);
    Put(out, s.m_force);
    Put(out, s.m_fFriction);
    Put(out, s.m_nFrictionType);
    Put(out, s.m_bCollision);
    for (const auto* t : {&s.m_keyDebit, &s.m_keyMinLife, &s.m_keyMaxLife,
                          &s.m_keyVelocityMultiplier, &s.m_keyMinScale, &s.m_keyMaxScale})
        PutTrack(out, *t);
    Put(out, s.m_nShape);
    Put(out, s.m_shapeBox);
    Put(out, s.m_fSphereA);
    Put(out, s.m_fSphereB);
    Put(out, s.m_nVelocityType);
    Put(out, s.m_velocityBase);
    Put(out, s.m_velocitySpread);
    Put(out, s.m_fConeAngle);
    Put(out, s.m_fConeMinSpeed);
    Put(out, s.m_fConeMaxSpeed);
    Put(out, s.m_bRotation);
    for (const auto* t : {&s.m_keyAlpha, &s.m_keyRed, &s.m_keyGreen, &s.m_keyBlue})
        PutTrack(out, *t);
    Put(out, s.m_fLife);
    Put(out, s.m_bAutoSpawn);
    Put(out, s.m_nParticles);
    Put(out, s.m_bound);
}

std::string Bytes(const cObjFXPSSystem& s)
{
    std::string out;
    PutShared(out, s);
    Put(out, s.m_nType);
    Put(out, s.m_nShader);
    Put(out, s.m_fMinRotation);
    Put(out, s.m_fMaxRotation);
    Put(out, s.m_nFlip);
    Put(out, s.m_bAnimLoop);
    Put(out, s.m_bAnimByAge);
    PutTrack(out, s.m_keyRect);
    PutTrack(out, s.m_keyRotAdd);
    PutTrack(out, s.m_keySize);
    Put(out, s.m_bUseLightLevel);
    Put(out, s.m_nSound);
    Put(out, s.m_bSoundLoop);
    Put(out, s.m_nSoundVolume);
    Put(out, s.m_fSoundMinDistance);
    Put(out, s.m_fSoundMaxDistance);
    // Field by field: the record's padding is whatever the heap held.
    for (int i = 0; i < s.m_nParticles; ++i)
    {
        const tFXParticle& p = s.m_pParticles[i];
        Put(out, p.pos);
        Put(out, p.vel);
        Put(out, p.fRotation);
        Put(out, p.nFlip);
        Put(out, p.fSize);
        Put(out, p.fScale);
        Put(out, p.fLife);
        Put(out, p.fAge);
    }
    return out;
}

std::string Bytes(const cObjFXGeSystem& s)
{
    std::string out;
    PutShared(out, s);
    Put(out, s.m_angularForce);
    Put(out, s.m_fMinAngularVelocity);
    Put(out, s.m_fMaxAngularVelocity);
    for (const auto* t : {&s.m_keySizeX, &s.m_keySizeY, &s.m_keySizeZ})
        PutTrack(out, *t);
    const bool model = s.m_pModel != nullptr, bone = s.m_pBone != nullptr;
    Put(out, model);
    Put(out, bone);
    for (int i = 0; i < s.m_nParticles; ++i)
        Put(out, s.m_pParticles[i]);
    return out;
}

int64_t Allocations()
{
    const tMemoryStatistics s = GetMemoryStatistics();
    return s.m_smalloc + s.m_snew;
}

class FXReplay : public ::testing::Test
{
protected:
    void TearDown() override { m_scope.Close(); }
    template <class S> S* Start(int index, uint8_t count)
    {
        auto* s = new (__FILE__, __LINE__, "test") S;
        s->Init(cVector3(1, 2, 3), cVector3(10, 20, 30), count, uint8_t(index));
        return s;
    }
    // The bytes of every start of every effect, three on each system class, from one seed.
    std::vector<std::string> EveryStart(bool replay, int* replayed)
    {
        std::vector<std::string> states;
        EXPECT_EQ(m_scope.Init(), 1);
        g_fxManager->m_bReplay = replay;
        srand(7);
        *replayed = 0;
        const int clones = m_scope.Models()->GetCloneCount();
        for (int i = 0; i < g_fxManager->m_nFX; ++i)
        {
            for (int n = 0; n < 3; ++n)
            {
                cObjFXPSSystem* ps = Start<cObjFXPSSystem>(i, uint8_t(n * 8));
                states.push_back(Bytes(*ps));
                Free(ps);
                cObjFXGeSystem* ge = Start<cObjFXGeSystem>(i, uint8_t(n * 4));
                states.push_back(Bytes(*ge));
                Free(ge);
                EXPECT_EQ(m_scope.Models()->GetCloneCount(), clones);
            }
            *replayed += g_fxManager->IsReplayed(i);
            if (replay && !g_fxManager->IsReplayed(i))
                printf("run in Lua at every start: %s\n", g_fxManager->GetFXName(i));
        }
        m_scope.Close();
        return states;
    }
    // The scope first: the sound interface reads its settings through the scope's files.
    cFXScope m_scope;
    cSoundScope m_sounds;
};
} // namespace

TEST_F(FXReplay, EveryShippedEffectPlayedFromItsRecordEqualsItsLuaRun)
{
    m_scope.UseShippedEffects(kStart12);
    int replayedLive = 0, replayed = 0;
    const std::vector<std::string> live = EveryStart(false, &replayedLive);
    const std::vector<std::string> played = EveryStart(true, &replayed);
    ASSERT_EQ(live.size(), played.size());
    for (size_t i = 0; i < live.size(); ++i)
    {
        size_t at = 0;
        while (at < live[i].size() && at < played[i].size() && live[i][at] == played[i][at])
            ++at;
        EXPECT_TRUE(live[i] == played[i])
            << "start " << i << " (effect " << i / 6 << "), first byte apart: " << at;
    }
    EXPECT_EQ(replayedLive, 0);
    // The shipped effects are commands over local helpers that only compute: all are played.
    EXPECT_EQ(size_t(replayed) * 6, live.size());
}

namespace
{
// Arguments at the edges of what the commands take: negative, NaN, beyond a float or an int, texts
// read as numbers, missing ones; on both classes' fields.
const char* const kEdges = R"(
local nan, huge = 0 / 0, 1e300
DefineFX("negative") function negative()
  MaxParticles(-5) Type(-1) FlipXY(-1, 0) Friction(-3.7, -0) Animation(-2.9, -1e300)
  KeyAlpha(-1, -1) KeyRed(0, -256.5) ShapeBox(-0, -1e39, -3.5e38)
end
DefineFX("nans") function nans()
  MaxParticles(nan) Type(nan) FlipXY(nan, 1) Friction(nan, nan) KeyAlpha(nan, nan)
  KeySize(nan, nan) Force(nan, 1, 2) Animation(nan, nan) AVelocity(nan, nan) KeySizeX(nan, 1)
end
DefineFX("beyond") function beyond()
  MaxParticles(1e12) Type(1e15) FlipXY(1e10, -1e10) Friction(1e20, huge) KeyAlpha(1e39, huge)
  KeyBlue(-1e39, -huge) VelocityBox(1e39, -1e39, 3.4e38, huge, -huge, 2) Animation(3e9, -3e9)
  AForce(huge, -huge, 3.5e38) KeyRect(huge, -huge, 1e39, -1e39, nan) FlipXY(2147483647, 3)
end
DefineFX("texts") function texts()
  MaxParticles("12") KeySize("0.5", " 3 ") Type("0x10") KeyGreen("1", "257") Friction("2.9", "x")
end
DefineFX("missing") function missing()
  MaxParticles() KeyRect(1) VelocityCone() Rotation() FlipXY(1) KeySizeY() Type()
end
)";
} // namespace

TEST_F(FXReplay, ArgumentsAtTheEdgesOfTheirConversionsPlayAsInLua)
{
    m_scope.SetInitScript(kEdges);
    std::vector<std::string> states[2];
    std::string logs[2];
    int replayed[2] = {0, 0};
    for (int replay = 0; replay < 2; ++replay)
    {
        cLogCapture log;
        states[replay] = EveryStart(replay == 1, &replayed[replay]);
        logs[replay] = log.Text();
    }
    ASSERT_EQ(states[0].size(), 5u * 6u);
    for (size_t i = 0; i < states[0].size(); ++i)
        EXPECT_TRUE(states[0][i] == states[1][i]) << "start " << i << " (effect " << i / 6 << ")";
    EXPECT_EQ(replayed[1], 5);
    // A count cut to the most a system holds is logged at every start, played or not.
    EXPECT_EQ(logs[0], logs[1]);
    size_t cuts = 0;
    for (size_t at = 0;
         (at = logs[1].find("MaxParticles : 2147483647 cut to", at)) != std::string::npos; ++at)
        ++cuts;
    EXPECT_EQ(cuts, 6u);
}

// A start without a system plays what the commands do outside one (here the log of a count cut),
// as the Lua run does.
TEST_F(FXReplay, AStartWithoutASystemDoesWhatTheCommandsDoOutsideOne)
{
    m_scope.SetInitScript("DefineFX(\"cut\") function cut() MaxParticles(1e12) FXLife(1, 2) end\n");
    std::string logs[2];
    for (int replay = 0; replay < 2; ++replay)
    {
        ASSERT_EQ(m_scope.Init(), 1);
        g_fxManager->m_bReplay = replay == 1;
        Free(Start<cObjFXPSSystem>(0, 0));
        EXPECT_EQ(g_fxManager->IsReplayed(0), replay == 1);
        cLogCapture log;
        EXPECT_EQ(g_fxManager->StartPS(nullptr, 0), 1);
        EXPECT_EQ(g_fxManager->StartGE(nullptr, 0), 1);
        logs[replay] = log.Text();
        m_scope.Close();
    }
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_EQ(std::count(logs[1].begin(), logs[1].end(), '\n'), 2) << logs[1];
    EXPECT_NE(logs[1].find("MaxParticles : 2147483647 cut to"), std::string::npos) << logs[1];
}

namespace
{
// Effects over shared state, by index: 0 reads a global through a helper, 1 writes it, 2 counts
// in an upvalue, 3 counts in a table through a helper, 4 fails after a command, 5 loads a script
// that changes the global, 6 replaces a command by a Lua function, 7 calls the command again.
const char* const kSharedState = R"(
level = 1
local function Twice(x) return x * 2 end
DefineFX("reader") function reader() MaxParticles(Twice(level)) end
DefineFX("writer") function writer() level = level + 1 end
local n = 0
DefineFX("counter") function counter() n = n + 1 MaxParticles(n) end
local t = {0}
local function Bump() t[1] = t[1] + 1 return t[1] end
DefineFX("tabled") function tabled() MaxParticles(Bump()) end
DefineFX("failing") function failing() MaxParticles(3) NoSuchCommand() end
DefineFX("loader") function loader() LoadScript("Fx\\Scripts\\more.fx") end
DefineFX("replacer") function replacer() MaxParticles = function(x) FXLife(x, x) end end
)";
} // namespace

TEST_F(FXReplay, AnythingThatMayChangeWhatAFunctionReadsRunsItAgain)
{
    m_scope.Write("Fx/Scripts/more.fx", "level = level + 10\n");
    m_scope.SetInitScript(kSharedState);
    ASSERT_EQ(m_scope.Init(), 1);
    cFXManager& m = *g_fxManager;
    auto max = [&](int index)
    {
        cObjFXPSSystem* s = Start<cObjFXPSSystem>(index, 0);
        const int n = s->m_nMaxParticles;
        Free(s);
        return n;
    };
    // The reader is played from its second start on, and sees every change made between starts.
    EXPECT_EQ(max(0), 2);
    EXPECT_TRUE(m.IsReplayed(0));
    EXPECT_EQ(max(0), 2);
    max(1);
    EXPECT_FALSE(m.IsReplayed(0)) << "a writing effect ran";
    EXPECT_EQ(max(0), 4);
    max(5);
    EXPECT_EQ(max(0), 24) << "a loaded script changed the global";
    EXPECT_TRUE(m.IsReplayed(0));
    lua_pushnumber(m.m_L, 100);
    lua_setglobal(m.m_L, "level");
    m.ScriptRan();
    EXPECT_EQ(max(0), 200) << "code run from outside";
    // Functions that write count on every start, never from a record.
    for (int i = 1; i <= 4; ++i)
    {
        EXPECT_EQ(max(2), i);
        EXPECT_EQ(max(3), i);
        EXPECT_FALSE(m.IsReplayed(2));
        EXPECT_FALSE(m.IsReplayed(3));
    }
    // An error reports at every start, and the command before it is kept each time.
    {
        cLogCapture log;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(max(4), 3);
        EXPECT_EQ(log.Count("Error while running the chunk in script"), 3);
        EXPECT_FALSE(m.IsReplayed(4));
    }
    // A command replaced by a Lua function: the reader, played before, now calls the function.
    EXPECT_EQ(max(0), 200);
    cObjFXPSSystem* s = Start<cObjFXPSSystem>(6, 0);
    Free(s);
    for (int i = 0; i < 2; ++i)
    {
        s = Start<cObjFXPSSystem>(0, 0);
        EXPECT_EQ(s->m_nMaxParticles, 0);
        EXPECT_EQ(s->m_fMinLife, 200.0f);
        Free(s);
    }
    // The function replacing the command writes nothing: played from a record like any other.
    EXPECT_TRUE(m.IsReplayed(0));
}

TEST_F(FXReplay, ACommandFailingInAPlayedRecordReportsAsInLua)
{
    // The model command does nothing on a particle system, so the run recorded there is clean;
    // played on a geometry system it loads a model that fails.
    m_scope.Write("Objects/broken.obj", "this is not a model\n");
    m_scope.SetInitScript("DefineFX(\"shell\") function shell() MaxParticles(5) "
                          "Model(\"Objects\\\\broken.obj\", \"Box\") FXLife(2, 3) end\n");
    std::string lines[2];
    for (int replay = 0; replay < 2; ++replay)
    {
        ASSERT_EQ(m_scope.Init(), 1);
        g_fxManager->m_bReplay = replay == 1;
        Free(Start<cObjFXPSSystem>(0, 0));
        EXPECT_EQ(g_fxManager->IsReplayed(0), replay == 1);
        cLogCapture log;
        cObjFXGeSystem* ge = Start<cObjFXGeSystem>(0, 0);
        EXPECT_EQ(ge->m_nMaxParticles, 5);
        EXPECT_EQ(ge->m_fMinLife, 0.0f) << "the run stops at the failing command";
        Free(ge);
        lines[replay] = log.Text();
        m_scope.Close();
    }
    EXPECT_NE(lines[1].find("Model : failed on 'Objects\\broken.obj'"), std::string::npos)
        << lines[1];
    EXPECT_NE(lines[1].find("Error while running the chunk in script"), std::string::npos);
    EXPECT_EQ(lines[0], lines[1]);
}

TEST_F(FXReplay, APlayedStartAllocatesNothingOfItsOwn)
{
    m_scope.UseShippedEffects(kStart12);
    ASSERT_EQ(m_scope.Init(), 1);
    auto* ps = new (__FILE__, __LINE__, "test") cObjFXPSSystem;
    auto* ge = new (__FILE__, __LINE__, "test") cObjFXGeSystem;
    // Twenty starts on both classes after a first one (which loads what is loaded once); the sound
    // and model commands allocate slots and clones of their own, on either path.
    auto starts = [&](int index, bool replay)
    {
        g_fxManager->m_bReplay = replay;
        g_fxManager->StartPS(ps, index);
        g_fxManager->StartGE(ge, index);
        const int64_t before = Allocations();
        for (int n = 0; n < 20; ++n)
        {
            g_fxManager->StartPS(ps, index);
            g_fxManager->StartGE(ge, index);
        }
        ps->Destroy();
        ge->Destroy();
        return Allocations() - before;
    };
    int played = 0, none = 0;
    for (int i = 0; i < g_fxManager->m_nFX; ++i)
    {
        const int64_t live = starts(i, false);
        const int64_t replayed = starts(i, true);
        if (!g_fxManager->IsReplayed(i))
            continue;
        ++played;
        none += replayed == 0;
        EXPECT_EQ(replayed, live) << g_fxManager->GetFXName(i);
    }
    EXPECT_GT(played, 60);
    EXPECT_GE(none, played - 3);
    Free(ps);
    Free(ge);
}

// A played shader command keeps the slot it found; whatever the shader manager does between
// starts (a shader reloaded, freed, loaded again elsewhere, all freed, another manager or none),
// each start gets the slot a lookup by name gives at that moment, every recorded call its own.
TEST_F(FXReplay, PlayedShaderCommandsFollowEveryChangeOfTheShaderNames)
{
    m_scope.SetInitScript("DefineFX(\"smoke\") function smoke() Shader(\"fx_smoke\") end\n"
                          "DefineFX(\"both\") function both() Shader(\"fx_smoke\") "
                          "MaxParticles(2) Shader(\"fx_spark\") end\n");
    ASSERT_EQ(m_scope.Init(), 1);
    cShaderManager& first = *m_scope.Shaders();
    auto load = [](cShaderManager& m, std::initializer_list<const char*> names)
    {
        m.BeginShadersLoad();
        for (const char* name : names)
            m.LoadShader(name);
        m.EndShadersLoad();
    };
    auto free = [&](const char* name)
    {
        const int slot = first.GetShaderIndex(name);
        while (first.GetShader(slot) && first.DeleteShader(slot) == 1)
        {
        }
    };
    cShaderManager second;
    second.LoadTextures(0);
    ASSERT_EQ(second.ExecuteBuffer("function grid() BeginShader() EndShader() end\n"
                                   "function fx_spark() BeginShader() EndShader() end\n"
                                   "function fx_smoke() BeginShader() EndShader() end\n"),
              1);
    struct tStep
    {
        const char* what;
        std::function<void()> change;
    };
    const tStep steps[] = {
        {"none loaded", [] {}},
        {"first loads",
         [&] {
             load(first, {"fx_smoke", "fx_spark"});
         }},
        {"nothing changed", [] {}},
        {"reloaded", [&] { first.ReloadShaderByName("fx_smoke"); }},
        {"freed", [&] { free("fx_smoke"); }},
        {"loaded again elsewhere",
         [&] {
             load(first, {"grid", "fx_smoke"});
         }},
        {"all freed", [&] { first.DeleteAll(); }},
        {"loaded in another order",
         [&] {
             load(first, {"fx_spark", "wall", "fx_smoke"});
         }},
        {"another manager",
         [&]
         {
             load(second, {"grid", "fx_spark", "fx_smoke"});
             shaderManager = &second;
         }},
        {"no manager", [&] { shaderManager = nullptr; }},
        {"the first again", [&] { shaderManager = &first; }},
    };
    std::set<int> smokeSlots;
    for (const tStep& step : steps)
    {
        step.change();
        auto slot = [](const char* name)
        { return shaderManager ? shaderManager->GetShaderIndex(name) : -1; };
        for (int round = 0; round < 2; ++round)
        {
            cObjFXPSSystem* s = Start<cObjFXPSSystem>(0, 0);
            EXPECT_EQ(s->m_nShader, slot("fx_smoke")) << step.what;
            Free(s);
            s = Start<cObjFXPSSystem>(1, 0);
            EXPECT_EQ(s->m_nShader, slot("fx_spark")) << step.what;
            Free(s);
        }
        EXPECT_TRUE(g_fxManager->IsReplayed(0)) << step.what;
        EXPECT_TRUE(g_fxManager->IsReplayed(1)) << step.what;
        smokeSlots.insert(slot("fx_smoke"));
    }
    shaderManager = &first;
    // The steps moved the name across slots and away.
    EXPECT_GE(smokeSlots.size(), 3u);
}

namespace
{
int Append(lua_State*, const void* p, size_t size, void* out)
{
    static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
    return 0;
}

// The dump of the function a chunk returns.
std::string Dump(lua_State* L, const char* chunk)
{
    std::string out;
    if (luaL_loadstring(L, chunk) == 0 && lua_pcall(L, 0, 1, 0) == 0)
        lua_dump(L, Append, &out);
    lua_settop(L, 0);
    return out;
}
} // namespace

TEST(FXReplayCode, OnlyFunctionsThatStoreNothingReadAsReadOnly)
{
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    const struct
    {
        const char* chunk;
        int mayWrite;
    } cases[] = {
        {"return function() end", 0},
        {"return function(a) local t = g[a] return t and t.x or a * 2 + #b end", 0},
        {"return function() for i = 1, 3 do F(i) end end", 0},
        {"return function() return function() end end", 0}, // a closure made, not stored
        {"return function() g = 1 end", 1},
        {"local n = 0 return function() n = n + 1 end", 1},
        {"return function() t.x = 1 end", 1},
        {"return function() local t = {} t[1] = 2 end", 1},
        {"return function() return {1, 2, 3} end", 1},
        {"return function() local function inner() g = 1 end inner() end", 0}, // judged at its call
    };
    for (const auto& c : cases)
    {
        const std::string chunk = Dump(L, c.chunk);
        ASSERT_FALSE(chunk.empty()) << c.chunk;
        const auto* bytes = reinterpret_cast<const uint8_t*>(chunk.data());
        EXPECT_EQ(FXChunkMayWrite(bytes, chunk.size()), c.mayWrite) << c.chunk;
        if (c.mayWrite)
            continue;
        // Cut before the end of its code, or with a foreign header, a chunk is unreadable; cut
        // after it, it reads the same. The code ends after the header (12 bytes), the source name
        // (a size and its bytes), two line numbers, four byte counts, the code's size and code.
        ASSERT_EQ(sizeof(size_t), 8u);
        uint64_t sourceSize;
        memcpy(&sourceSize, bytes + 12, 8);
        const size_t codeAt = 12 + 8 + size_t(sourceSize) + 4 + 4 + 4;
        int32_t instructions;
        memcpy(&instructions, bytes + codeAt, 4);
        const size_t codeEnd = codeAt + 4 + 4 * size_t(instructions);
        ASSERT_LE(codeEnd, chunk.size());
        for (size_t n = 0; n <= chunk.size(); ++n)
            EXPECT_EQ(FXChunkMayWrite(bytes, n), n < codeEnd ? 1 : 0) << c.chunk << " cut at " << n;
        for (size_t at : {0, 4, 5, 9})
        {
            std::string changed = chunk;
            changed[at] = char(changed[at] ^ 0x40);
            EXPECT_EQ(
                FXChunkMayWrite(reinterpret_cast<const uint8_t*>(changed.data()), changed.size()),
                1)
                << c.chunk << " with byte " << at << " changed";
        }
    }
    EXPECT_EQ(FXChunkMayWrite(nullptr, 0), 1);
    lua_close(L);
}
