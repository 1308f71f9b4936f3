#pragma once
// Lua states for our scripts: Lua 5.1 with the global library names the data scripts use
// (strfind, strsub, format, gsub, tinsert, getn, sin in degrees, ...). Only what scripts need is
// opened: no process control (no execute, no exit), and file functions only when asked for.
// The string library's pattern functions are our metered ones (ScriptPatterns.h), so no pattern
// outlasts the budget of its run.

struct lua_State;

enum eLuaLibraries
{
    LUALIB_BASE = 1,
    LUALIB_STRING = 2,
    LUALIB_MATH = 4,
    LUALIB_TABLE = 8,     // tinsert, tremove, getn, sort, foreach, foreachi
    LUALIB_IO = 16,       // read/write/readfrom/writeto/appendto on files the script names
    LUALIB_DEBUG = 32,
    LUALIB_ALL_SAFE = LUALIB_BASE | LUALIB_STRING | LUALIB_MATH | LUALIB_TABLE,
};

// A new state with no libraries (the configuration files' kind), its allocator metered with
// the common byte ceiling (ScriptMeter.h); null when out of memory. Close it with lua_close.
lua_State* NewLuaState();
// Opens the asked libraries under their old global names.
void OpenLua4Libraries(lua_State* L, int libraries);
// Opens the math library alone under its old names (trigonometry in degrees): no base library,
// so no loader either.
void OpenLua4MathLibrary(lua_State* L);
