/*
 * Runs a Lua text in a fresh state where a driver's commands are globals, and gives those commands
 * their helpers. Both entry points end in RunText: one reads the script through the file manager,
 * the other takes the text from its caller. Each command carries the owner as its first upvalue,
 * which EnvOwner reads back. Commands fetch arguments with EnvText, turn them into numbers with
 * EnvScan and end the run through EnvFail.
 */
#include "sound/drivers/EnvScript.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/Lua4Compat.h"
#include "foundation/script/ScriptRunner.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <cstring>
#include <lua.hpp>

namespace
{
// A runaway script is stopped by the runner's instruction budget like every other.
int RunText(void* owner, const tEnvCommandEntry* commands, int count, int channel,
            const char* text, size_t length, const char* chunkName)
{
    lua_State* L = NewLuaState();
    if (!L)
        return 0;
    OpenLua4Libraries(L, LUALIB_BASE | LUALIB_STRING | LUALIB_MATH);
    for (int i = 0; i < count; ++i)
    {
        lua_pushlightuserdata(L, owner);
        lua_pushcclosure(L, commands[i].m_function, 1);
        lua_setglobal(L, commands[i].m_name);
    }
    try
    {
        ExecuteChunk(L, text, length, chunkName);
    }
    catch (const cBackTraceException&)
    {
        // The script's fault is logged; the definitions made so far stay and the game goes on.
        SetBackTraceCapture(0);
        LogPrintf(channel, "Environment script stopped at its first fault\n");
    }
    // Also reached after a fault caught above, so the state is closed on both paths.
    lua_close(L);
    return 1;
}
}

int RunEnvironmentText(void* owner, const tEnvCommandEntry* commands, int count, int channel,
                       const char* text, size_t length)
{
    GUARD("RunEnvironmentText");
    return RunText(owner, commands, count, channel, text, length, "=env.lua");
    UNGUARD;
}

int RunEnvironmentScript(void* owner, const tEnvCommandEntry* commands, int count, int channel)
{
    GUARD("RunEnvironmentScript");
    cFile* file = g_fileManager ? g_fileManager->Open("Sound\\Env\\env.lua") : nullptr;
    if (!file)
    {
        LogPrintf(channel, "*ERROR*: env.cfg not found. Ignored, but no environmental sound...\n");
        return 0;
    }
    const int size = std::max(0, file->GetSize());
    std::string text(size_t(size), '\0');
    const int got = size ? file->Read(text.data(), size) : 0;
    SDELETE(file);
    // Cuts the text to what was really read, so that a short or failed read does not run a chunk
    // padded with zero bytes.
    text.resize(size_t(std::max(0, got)));
    return RunText(owner, commands, count, channel, text.data(), text.size(),
                   "@Sound\\Env\\env.lua");
    UNGUARD;
}

void* EnvOwner(lua_State* L)
{
    return lua_touserdata(L, lua_upvalueindex(1));
}

bool EnvIsText(lua_State* L, int i)
{
    // Numbers pass as well, because lua_tolstring in EnvText converts them to text; a script may
    // write 1.5 without quotes.
    return lua_type(L, i) == LUA_TSTRING || lua_type(L, i) == LUA_TNUMBER;
}

void EnvText(lua_State* L, int i, char buffer[256])
{
    size_t length = 0;
    const char* text = lua_tolstring(L, i, &length);
    if (!text)
        length = 0;
    if (length > 255)
        length = 255;
    if (length)
        memcpy(buffer, text, length);
    buffer[length] = '\0';
}

int EnvFail(lua_State* L, int channel, const char* text)
{
    // The text goes through %s here and below so that a percent sign in it is not taken for a
    // format.
    LogPrintf(channel, "%s", text);
    return luaL_error(L, "%s", text);
}

void EnvScan(const char* text, const char* format, void* value)
{
    // The format decides the type written, so value must point to an int, to a float or, for any
    // other format, to three floats.
    if (strcmp(format, "%d") == 0)
    {
        int v = 0;
        if (sscanf(text, "%d", &v) != 1)
            v = 0;
        *static_cast<int*>(value) = v;
    }
    else if (strcmp(format, "%f") == 0)
    {
        float v = 0.0f;
        if (sscanf(text, "%f", &v) != 1)
            v = 0.0f;
        *static_cast<float*>(value) = v;
    }
    else
    {
        float v[3] = {0.0f, 0.0f, 0.0f};
        // Components that do not parse keep their zero: the text 1.5 2 gives 1.5, 2 and 0.
        sscanf(text, "%f %f %f", &v[0], &v[1], &v[2]);
        memcpy(value, v, sizeof v);
    }
}
