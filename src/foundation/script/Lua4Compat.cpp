#include "foundation/script/Lua4Compat.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/script/ScriptMeter.h"
#include "foundation/script/ScriptPatterns.h"

#include <cstdio>
#include <cstring>
#include <lua.hpp>

namespace
{
void OpenOne(lua_State* L, lua_CFunction open, const char* name)
{
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);   // opening a standard library only fails on memory
}

// The old names over the 5.1 libraries. The trigonometry of the old math library works in
// degrees, so the wrappers convert.
const char kBaseNames[] = R"(
call = function(f, args) return f(unpack(args or {})) end
dostring = function(s) local f, e = loadstring(s) if not f then return nil, e end return f() end
getglobal = function(n) return _G[n] end
setglobal = function(n, v) _G[n] = v end
globals = function() return _G end
rawgettable = rawget
rawsettable = rawset
dofile = nil
loadfile = nil
)";

const char kStringNames[] = R"(
strfind = string.find
strsub = string.sub
strlen = string.len
strlower = string.lower
strupper = string.upper
strchar = string.char
strrep = string.rep
strbyte = string.byte
ascii = string.byte
format = string.format
gsub = string.gsub
)";

const char kTableNames[] = R"(
tinsert = table.insert
tremove = table.remove
getn = table.getn
sort = table.sort
foreach = table.foreach
foreachi = table.foreachi
)";

const char kMathNames[] = R"(
abs = math.abs
ceil = math.ceil
floor = math.floor
sqrt = math.sqrt
exp = math.exp
log = math.log
log10 = math.log10
mod = math.fmod
min = math.min
max = math.max
deg = math.deg
rad = math.rad
frexp = math.frexp
ldexp = math.ldexp
random = math.random
randomseed = math.randomseed
PI = math.pi
sin = function(x) return math.sin(math.rad(x)) end
cos = function(x) return math.cos(math.rad(x)) end
tan = function(x) return math.tan(math.rad(x)) end
asin = function(x) return math.deg(math.asin(x)) end
acos = function(x) return math.deg(math.acos(x)) end
atan = function(x) return math.deg(math.atan(x)) end
atan2 = function(y, x) return math.deg(math.atan2(y, x)) end
)";

const char kIoNames[] = R"(
readfrom = function(name) if name then io.input(name) else io.input(io.stdin) end return io.input() end
writeto = function(name) if name then io.output(name) else io.output(io.stdout) end return io.output() end
appendto = function(name) io.output(io.open(name, "a")) return io.output() end
read = function(...) return io.read(...) end
write = function(...) return io.write(...) end
remove = os.remove
rename = os.rename
date = os.date
clock = os.clock
getenv = os.getenv
os.execute = nil
os.exit = nil
io.popen = nil
)";

// loadstring and load as the base library has them, for text only: Lua 5.1 runs a precompiled
// chunk unverified, and a script could build one in a string and load it.
// Pushes the loaded function, or nil and the message.
int LoadText(lua_State* L, const char* text, size_t length, const char* name)
{
    if (length > 0 && text[0] == LUA_SIGNATURE[0])
    {
        lua_pushnil(L);
        lua_pushstring(L, "precompiled chunks are not run");
        return 2;
    }
    if (luaL_loadbuffer(L, text, length, name) == 0)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int TextLoadString(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    return LoadText(L, text, length, luaL_optstring(L, 2, text));
}

// load gathers the pieces the script's function returns into one text first, so that the check
// sees the chunk's first byte; a failing function gives nil and its message, as in 5.1.
int TextLoad(lua_State* L)
{
    const char* name = luaL_optstring(L, 2, "=(load)");
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 2);
    luaL_Buffer pieces;
    luaL_buffinit(L, &pieces);
    for (;;)
    {
        lua_pushvalue(L, 1);
        if (lua_pcall(L, 0, 1, 0) != 0)
        {
            lua_pushnil(L);
            lua_insert(L, -2);
            return 2;
        }
        if (lua_isnil(L, -1))
            break;
        if (!lua_isstring(L, -1))
        {
            lua_pushnil(L);
            lua_pushstring(L, "reader function must return a string");
            return 2;
        }
        luaL_addvalue(&pieces);
    }
    lua_pop(L, 1);
    luaL_pushresult(&pieces);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    return LoadText(L, text, length, name);
}

void RunPrelude(lua_State* L, const char* text, const char* name)
{
    if (luaL_loadbuffer(L, text, strlen(text), name) != 0 || lua_pcall(L, 0, 0, 0) != 0)
    {
        LogPrintf(32, "Lua library names: %s\n", lua_tostring(L, -1));
        lua_pop(L, 1);
    }
}

// Each library with the old names laid over it, in the order they are opened and named. The
// names are laid only once every library is open (the io names reach into os).
struct tLibrary
{
    int m_wanted; // the eLuaLibraries bit; 0: always (every prelude needs unpack, loadstring)
    lua_CFunction m_open;
    const char* m_name;
    const char* m_prelude; // null: no old names
    const char* m_preludeName;
};

const tLibrary kLibraries[] = {
    {0, luaopen_base, "", kBaseNames, "=base names"},
    {LUALIB_STRING, luaopen_string, LUA_STRLIBNAME, kStringNames, "=string names"},
    {LUALIB_TABLE, luaopen_table, LUA_TABLIBNAME, kTableNames, "=table names"},
    {LUALIB_MATH, luaopen_math, LUA_MATHLIBNAME, kMathNames, "=math names"},
    {LUALIB_IO, luaopen_io, LUA_IOLIBNAME, kIoNames, "=io names"},
    {LUALIB_IO, luaopen_os, LUA_OSLIBNAME, nullptr, nullptr},
    {LUALIB_DEBUG, luaopen_debug, LUA_DBLIBNAME, nullptr, nullptr},
};
} // namespace

namespace
{
// An error outside any protected call: Lua ends the process after this; say why first.
int PanicMessage(lua_State* L)
{
    const char* message = lua_tostring(L, -1);
    fprintf(stderr, "unprotected error in a script state: %s\n",
            message ? message : "(no message)");
    return 0;
}
} // namespace

lua_State* NewLuaState()
{
    lua_State* L = NewMeteredLuaState(kScriptMemoryCap);
    if (L)
        lua_atpanic(L, PanicMessage);
    return L;
}

// string.rep (and strrep after it) refuses at once a result larger than the state's ceiling,
// instead of growing its buffer up to the ceiling first.
static int CappedRep(lua_State* L)
{
    size_t length = 0;
    luaL_checklstring(L, 1, &length);
    const lua_Number count = luaL_checknumber(L, 2);
    const size_t cap = GetScriptBytesCap(L);
    if (cap && count > 0 && double(length) * count > double(cap))
        return luaL_error(L, "not enough memory");
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

static void CapStringRep(lua_State* L)
{
    lua_getglobal(L, LUA_STRLIBNAME);
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "rep");
        if (lua_isfunction(L, -1))
        {
            lua_pushcclosure(L, CappedRep, 1);
            lua_setfield(L, -2, "rep");
        }
        else
            lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

void OpenLua4Libraries(lua_State* L, int libraries)
{
    GUARD("OpenLua4Libraries");
    if (!L)
        return;
    auto wanted = [libraries](const tLibrary& library)
    { return !library.m_wanted || (libraries & library.m_wanted); };
    for (const tLibrary& library : kLibraries)
        if (wanted(library))
            OpenOne(L, library.m_open, library.m_name);
    if (libraries & LUALIB_STRING)
    {
        CapStringRep(L);
        OpenMeteredPatterns(L);
    }
    lua_register(L, "loadstring", TextLoadString);
    lua_register(L, "load", TextLoad);
    for (const tLibrary& library : kLibraries)
        if (wanted(library) && library.m_prelude)
            RunPrelude(L, library.m_prelude, library.m_preludeName);
    UNGUARD;
}

void OpenLua4MathLibrary(lua_State* L)
{
    GUARD("OpenLua4MathLibrary");
    if (!L)
        return;
    OpenOne(L, luaopen_math, LUA_MATHLIBNAME);
    RunPrelude(L, kMathNames, "=math names");
    UNGUARD;
}
