// The game's scripts from data:
//  - the demo data script "Script\Game\gamedata.lua" (with the weapons file it loads) through
//    cGameData, state made and closed each time, against the bare Lua run of the same texts in a
//    plain state whose commands do nothing (targets: at most 3 x the reference, at most 5 ms);
//  - a level's entity chunk of 1,024 entities with 6 keys each, created and placed by the game
//    server and then by the game client (a class both make, the tests' recording class), against
//    the same chunk run once in a bare state whose "entity" and "property" do nothing, the Lua
//    floor (targets: at most 4 x the reference, at most 15 ms for both ends);
//  - one overlay frame on llvmpipe: a SplashPostDraw that draws 200 rectangles whose rectangle
//    and colour come from 64 key-frame tracks, the sprite queue flushed; against the same Lua
//    loop calling an empty command plus the same 200 sprites queued from C++ and flushed (target:
//    at most 2 x the sum).
// Each side is timed in thread processor time, alternately in one run; "ratio" is ours / the
// reference's.
#include "CpuClock.h"
#include "foundation/debug/Log.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/Lua4Compat.h"
#include "foundation/script/ScriptRunner.h"
#include "game/client/SplashScreen.h"
#include "objects/GameData.h"
#include "platform/MsgBox.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "support/GLWindow.h"
#include "support/GameTestSupport.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <fstream>
#include <lua.hpp>
#include <memory>
#include <sstream>
#include <string>

namespace
{
using zrbench::tClock;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int Nothing(lua_State*)
{
    return 0;
}

// The reference's LoadScript: the nested text, already in memory, run in the same state.
int RunNested(lua_State* L)
{
    const std::string* text =
        static_cast<const std::string*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (luaL_loadbuffer(L, text->data(), text->size(), "=weapons") == 0)
        lua_call(L, 0, 0);
    return 0;
}

void BM_DemoDataScript(benchmark::State& state)
{
    const std::string home = std::string(ZR_SOURCE_DIR) + "/data";
    const std::string main = ReadText(home + "/Script/Game/gamedata.lua");
    std::string weapons = ReadText(home + "/Script/Game/weapons.lua");
    cFileManager* saved = g_fileManager;
    auto manager = std::make_unique<cFileManager>(".zip", 2, ".kelto");
    manager->AddHomeDirectory(home.c_str());
    g_fileManager = manager.get();
    SetScriptFileReader(ReadGameFile);
    double ours = 0, theirs = 0;
    int weaponsLoaded = 0;
    const double cost = zrbench::TimerCost();
    for (auto _ : state)
    {
        double start = tClock::now();
        {
            cGameData data;
            data.LoadScript("Script\\Game\\gamedata.lua");
            weaponsLoaded = data.GetWeaponCount();
        }
        ours += tClock::now() - start - cost;
        ResetMPGameTypes();

        start = tClock::now();
        lua_State* L = luaL_newstate();
        for (const char* command : {"DefineLevel", "DefineWeapon", "DefineCharacter",
                                    "DefineInsignia", "DefineMPGame", "Set"})
            lua_register(L, command, Nothing);
        lua_pushlightuserdata(L, &weapons);
        lua_pushcclosure(L, RunNested, 1);
        lua_setglobal(L, "LoadScript");
        if (luaL_loadbuffer(L, main.data(), main.size(), "=gamedata") == 0)
            lua_pcall(L, 0, 0, 0);
        lua_close(L);
        theirs += tClock::now() - start - cost;
    }
    g_fileManager = saved;
    SetScriptFileReader(saved ? ReadGameFile : nullptr);
    const double n = double(state.iterations());
    state.counters["weapons"] = weaponsLoaded;
    state.counters["ms"] = ours / n * 1e3;
    state.counters["bare_ms"] = theirs / n * 1e3;
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_DemoDataScript)->Iterations(200)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// A level's entity chunk on both ends.

std::string EntityChunk()
{
    std::string chunk;
    for (int i = 0; i < 1024; ++i)
    {
        chunk += "entity(\"light_point_spot\")\n";
        chunk += "property(\"position\", \"" + std::to_string(i * 16) + " 0 256\")\n";
        chunk += "property(\"angles\", \"0 90 0\")\n";
        chunk += "property(\"targetname\", \"lamp" + std::to_string(i) + "\")\n";
        chunk += "property(\"colour\", \"255 240 200\")\n";
        chunk += "property(\"radius\", \"512\")\n";
        chunk += "property(\"appearance\", \"throb01\")\n";
    }
    return chunk;
}

void BM_EntityChunkBothEnds(benchmark::State& state)
{
    SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 1);
    gametest::RegisterGameTestClasses();
    const std::string chunk = EntityChunk();
    cQVServer server;
    cQVClient client;
    double ours = 0, theirs = 0;
    const double cost = zrbench::TimerCost();
    for (auto _ : state)
    {
        double start = tClock::now();
        server.ExecuteScript(chunk.c_str());
        client.ExecuteScript(chunk.c_str());
        ours += tClock::now() - start - cost;
        if (!server.GetEntity(1023) || !client.GetEntity(1023))
            state.SkipWithError("the chunk did not place its entities");
        server.DeleteAllObjects();
        client.DeleteAllObjects();

        lua_State* L = luaL_newstate();
        lua_register(L, "entity", Nothing);
        lua_register(L, "property", Nothing);
        start = tClock::now();
        if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=entities") == 0)
            lua_pcall(L, 0, 0, 0);
        theirs += tClock::now() - start - cost;
        lua_close(L);
    }
    const double n = double(state.iterations());
    state.counters["ms"] = ours / n * 1e3;
    state.counters["bare_ms"] = theirs / n * 1e3;
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_EntityChunkBothEnds)->Iterations(50)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// One overlay frame on llvmpipe.

// The overlay's frame: 64 tracks, 200 rectangles each taking its rectangle and colour from them.
const char kOverlayScript[] = R"(
tracks = {}
function SplashPrecache()
    bar = RenderLoadShader("bench_bar")
    for i = 0, 63 do
        tracks[i] = KeyFrameLoad(0, {i, i, i + 64, i + 48}, 1, {i + 320, i + 200, i + 400, i + 300},
                                 2, {i, i, i + 64, i + 48}, 1)
    end
end
function SplashPostDraw()
    for i = 0, 199 do
        RenderKeyRectangle(tracks[mod(i, 64)], -1, {255, i, 255 - i, 128}, -1, bar)
    end
end
)";

// The same loop with an empty command.
const char kReferenceScript[] = R"(
tracks = {}
for i = 0, 63 do tracks[i] = i end
function Frame()
    for i = 0, 199 do
        RenderKeyRectangle(tracks[mod(i, 64)], -1, {255, i, 255 - i, 128}, -1, bar)
    end
end
)";

void BM_OverlayFrame(benchmark::State& state)
{
    SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 1);
    zrtest::cGLWindow window(640, 480);
    cRenderDX* r = new cRenderDX();
    r->m_config =
        tRenderConfig{0,           640, 480, 0, 1, PF_X8R8G8B8, PF_D24S8, PF_X8R8G8B8, PF_A8R8G8B8,
                      PF_A8R8G8B8, 1,   1,   0, 0, 50,          50,       50};
    r->m_caps.bCanRenderWindowed = 1;
    r->m_caps.bHardwareTL = 1;
    r->m_caps.nMaxSimultaneousTextures = 8;
    r->m_caps.nMaxTextureBlendStages = 8;
    r->m_caps.nMaxTextureWidth = r->m_caps.nMaxTextureHeight = 4096;
    r->m_caps.nTextureMemory = 256u << 20;
    cRender* savedRender = render;
    render = r;
    if (r->Init(window.Handle()) != 1)
    {
        state.SkipWithError("no renderer");
        render = savedRender;
        delete r;
        return;
    }
    cTextureManager* savedTextures = textureManager;
    textureManager = new cTextureManager();
    cShaderManager* savedShaders = shaderManager;
    shaderManager = new cShaderManager();
    shaderManager->LoadTextures(1);
    shaderManager->ExecuteBuffer(
        "function bench_bar() BeginShader() BufferType(SHADER_FX) ZWriteDisable() "
        "ZFunc(SHADER_ALWAYS) FogDisable() BeginStage() ColorGen(SHADER_VERTEX_COLOR) "
        "EndStage() EndShader() end");
    gametest::cGameHome home;
    SetScriptFileReader(ReadGameFile);
    home.Write("Script\\Splash\\bench.lua",
               std::vector<uint8_t>(kOverlayScript, kOverlayScript + sizeof kOverlayScript - 1));
    home.Mount();
    auto overlay = std::make_unique<cSplashScreen>();
    if (!overlay->Load("Script\\Splash\\bench.lua") || !overlay->Precache())
        state.SkipWithError("the overlay did not load");

    lua_State* L = luaL_newstate();
    OpenLua4MathLibrary(L);
    lua_register(L, "RenderKeyRectangle", Nothing);
    luaL_dostring(L, kReferenceScript);
    int shader = -1;
    for (int slot = 0; slot < cShaderManager::kMaxShaders && shader < 0; ++slot)
        if (overlay->GetShaderReferences(slot))
            shader = slot;
    if (shader < 0)
        state.SkipWithError("the overlay's shader did not load");
    lua_pushnumber(L, shader);
    lua_setglobal(L, "bar");

    double ours = 0, theirs = 0;
    const double cost = zrbench::TimerCost();
    float time = 0;
    for (auto _ : state)
    {
        time += 0.016f;
        overlay->SetTime(time);
        r->BeginFrame(0xFF000000);
        double start = tClock::now();
        overlay->PostDraw();
        r->Flush();
        ours += tClock::now() - start - cost;
        r->EndFrame(0);

        r->BeginFrame(0xFF000000);
        start = tClock::now();
        lua_getglobal(L, "Frame");
        lua_pcall(L, 0, 0, 0);
        for (int i = 0; i < 200; ++i)
        {
            const int t = i % 64;
            const float f = std::fmod(time, 2.0f);
            const float w = f < 1.0f ? f : 2.0f - f;
            tRenderRect rect = {float(t) + 320 * w, float(t) + 200 * w, float(t) + 64 + 336 * w,
                                float(t) + 48 + 252 * w};
            tTextureRect uv = {0, 0, 1, 1};
            render->DrawSprite(rect, uv, shader,
                               0xFF000080u | uint32_t(i) << 16 | uint32_t(255 - i) << 8);
        }
        r->Flush();
        theirs += tClock::now() - start - cost;
        r->EndFrame(0);
    }
    lua_close(L);
    overlay.reset();
    delete shaderManager;
    shaderManager = savedShaders;
    for (int i = 0; i < TEXTUREMANAGER_MAX_TEXTURES; ++i)
        while (textureManager->m_texture[i])
            textureManager->Delete(i);
    delete textureManager;
    textureManager = savedTextures;
    r->Close();
    delete r;
    render = savedRender;
    const double n = double(state.iterations());
    state.counters["ms"] = ours / n * 1e3;
    state.counters["reference_ms"] = theirs / n * 1e3;
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_OverlayFrame)->Iterations(300)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
