// The game's scripts from data:
//  - the demo data script "Script\Game\gamedata.lua" (with the weapons file it loads) through
//    cGameData, state made and closed each time, against the bare Lua run of the same texts in a
//    plain state whose commands do nothing (targets: at most 3 x the reference, at most 5 ms).
// Each side is timed in thread processor time, alternately in one run; "ratio" is ours / the
// reference's.
#include "CpuClock.h"
#include "foundation/debug/Log.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "game/GameData.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <fstream>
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
    const std::string* text = static_cast<const std::string*>(lua_touserdata(L, lua_upvalueindex(1)));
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
} // namespace

BENCHMARK_MAIN();
