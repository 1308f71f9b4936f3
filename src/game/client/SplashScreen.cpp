/*
 * Runs a Lua script that draws a two-dimensional overlay in a virtual frame of 640 by 480. The
 * constructor opens the Lua state and registers the commands with the overlay as their upvalue;
 * Load runs the script, and CallFunction then calls its functions by name for precaching, drawing
 * and destroying. Commands take plain numbers or the slots of keyframe tracks, which are evaluated
 * at m_time. The draw calls hand that same time to the script as EngineTime, so it must be current
 * before them. Shader references are counted per slot, so the destructor can return what the
 * script kept.
 */
#include "game/client/SplashScreen.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/io/GameFileBuffer.h"
#include "foundation/script/Lua4Compat.h"
#include "foundation/script/ScriptBudget.h"
#include "render/Font.h"
#include "render/Render.h"
#include "render/ShaderManager.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <lua.hpp>

cSplashScreen* g_clientScript = nullptr;

namespace
{
// The virtual frame's size and its scale factors, as the overlay has always used them.
constexpr float kFrameWidth = 640.0f;
constexpr float kFrameHeight = 480.0f;
// These are 1/640 and 1/480: multiplied by the screen size they give the pixels per virtual unit.
constexpr float kScaleX = 0.0015625f;
constexpr float kScaleY = 0.0020833334f;

cSplashScreen* Self(lua_State* L)
{
    // The upvalue is the light userdata bound by the constructor, so this works only inside
    // commands registered there.
    return static_cast<cSplashScreen*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// A script's number truncated to an int: not a number gives 0, and values beyond the int range
// stop at its ends (the plain conversion would be undefined).
int TruncToInt(double value)
{
    if (std::isnan(value))
        return 0;
    // Both ends are tested before the cast. Within them the fraction is dropped toward zero: -3.7
    // gives -3.
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value);
}

// A script's number as a float: beyond the float range it stops at the largest float.
float ToFloat(double value)
{
    // Infinity stops at the largest float as well, but not-a-number fails both comparisons and
    // passes through, so callers test for it where it matters.
    if (value > double(FLT_MAX))
        return FLT_MAX;
    if (value < -double(FLT_MAX))
        return -FLT_MAX;
    return float(value);
}

// Alpha takes the top byte, then red, green and blue: 255, 255, 128, 0 gives 0xFFFF8000. Channels
// wrap rather than stop at 255, so 256 becomes 0 and 300 becomes 44.
uint32_t PackColour(double a, double r, double g, double b)
{
    return uint32_t(TruncToInt(a) & 0xFF) << 24 | uint32_t(TruncToInt(r) & 0xFF) << 16 |
           uint32_t(TruncToInt(g) & 0xFF) << 8 | uint32_t(TruncToInt(b) & 0xFF);
}

uint32_t PackColour(const float argb[4])
{
    return PackColour(argb[0], argb[1], argb[2], argb[3]);
}

// On a screen 1280 wide the factor is 2, so virtual x 320 lands on pixel 640.
float WidthFactor()
{
    return float(render->m_config.nWidth) * kScaleX;
}

float HeightFactor()
{
    return float(render->m_config.nHeight) * kScaleY;
}

bool AllFinite(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

// One rectangle of the virtual frame with its texture rectangle, colour and shader, through the
// sprite queue. Shader -1 draws nothing, and neither does an index that names no shader slot or
// a rectangle that is not finite once scaled.
void DrawRectangle(const float rect[4], const float uv[4], uint32_t colour, int shader)
{
    GUARD("cSplashScreen::DrawRectangle");
    if (!render || shader < 0 || shader >= RENDER_MAX_SHADERS)
        return;
    // The two axes scale separately, so the virtual frame fills the screen whatever its shape.
    const float fx = WidthFactor(), fy = HeightFactor();
    tRenderRect r = {rect[0] * fx, rect[1] * fy, rect[2] * fx, rect[3] * fy};
    tTextureRect t = {uv[0], uv[1], uv[2], uv[3]};
    // Tested after scaling, because a value near the largest float can overflow to infinity here.
    // Each check reads four floats in a row from the first member, so both structures must keep
    // their four floats adjacent.
    if (!AllFinite(&r.x0, 4) || !AllFinite(&t.uL, 4))
        return;
    render->DrawSprite(r, t, shader, colour);
    UNGUARD;
}

// The viewport from a rectangle of the virtual frame: each value scaled, kept on the screen
// before it is truncated, and the corners in order.
void SetViewPort(const float rect[4])
{
    GUARD("cSplashScreen::SetViewPort");
    if (!render)
        return;
    // Worked out in double, so that even the largest float does not overflow when scaled.
    const double width = render->m_config.nWidth, height = render->m_config.nHeight;
    const double fx = WidthFactor(), fy = HeightFactor();
    auto clamp = [](double v, double high)
    {
        // Not-a-number becomes 0 here, because converting it to an integer would be undefined. On
        // a screen 1280 wide, x -10 stops at 0 and x 700, scaled to 1400, stops at 1280.
        if (std::isnan(v) || v < 0.0)
            return 0.0;
        return v > high ? high : v;
    };
    int32_t r[4] = {int32_t(clamp(rect[0] * fx, width)), int32_t(clamp(rect[1] * fy, height)),
                    int32_t(clamp(rect[2] * fx, width)), int32_t(clamp(rect[3] * fy, height))};
    if (r[2] < r[0])
        std::swap(r[0], r[2]);
    if (r[3] < r[1])
        std::swap(r[1], r[3]);
    render->SetViewPortRect(r);
    UNGUARD;
}

// The numbers of Lua arguments first .. first + count - 1 (absent or not numbers read as 0).
void ReadNumbers(lua_State* L, int first, int count, float* out)
{
    for (int i = 0; i < count; ++i)
        out[i] = ToFloat(lua_tonumber(L, first + i));
}

// Elements 1 .. count of the table at a stack index (missing ones read as 0).
void ReadTable(lua_State* L, int index, int count, float* out)
{
    for (int i = 0; i < count; ++i)
    {
        // The raw read runs no metamethod, so a table with an __index cannot run script code or
        // raise an error from here.
        lua_rawgeti(L, index, i + 1);
        out[i] = ToFloat(lua_tonumber(L, -1));
        // Popped each time round, so the stack keeps its height and a relative index would still
        // mean the same table.
        lua_pop(L, 1);
    }
}

// Calls one function of the script, through lua_cpcall so that nothing here can raise past C++.
struct tSplashCall
{
    const char* m_name;
    // When set, m_time is written to the script's EngineTime before the call.
    int m_bSetTime;
    float m_time;
    // The status of the script function's own lua_pcall, kept apart from what lua_cpcall returns
    // for the call around it.
    int m_result;
};

// Hands Lua's message to the state's "_ERRORMESSAGE", which only logs.
int HandOver(lua_State* L)
{
    // Serves as the error handler of CallSplashFunction's lua_pcall, and finds the error message
    // at index 1.
    lua_getglobal(L, "_ERRORMESSAGE");
    if (lua_isfunction(L, -1))
    {
        lua_pushvalue(L, 1);
        // Protected in its turn: an error inside the logging function is popped and dropped
        // instead of hiding the first one.
        if (lua_pcall(L, 1, 0, 0) != 0)
            lua_pop(L, 1);
    }
    else
        lua_pop(L, 1);
    // Both branches leave only the original message on the stack, so it is returned unchanged as
    // the error value.
    return 1;
}

int CallSplashFunction(lua_State* L)
{
    // lua_cpcall passes the pointer as the only argument. It is read before the stack is cleared;
    // the structure itself lives in CallFunction.
    tSplashCall* call = static_cast<tSplashCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    if (call->m_bSetTime)
    {
        lua_pushnumber(L, call->m_time);
        lua_setglobal(L, "EngineTime");
    }
    // On the emptied stack the handler lands at index 1, the number given to lua_pcall as its
    // error function below.
    lua_pushcfunction(L, HandOver);
    lua_getglobal(L, call->m_name);
    // A script need not define all the functions: a missing one counts as success and does
    // nothing.
    if (!lua_isfunction(L, -1))
    {
        call->m_result = 0;
        return 0;
    }
    call->m_result = lua_pcall(L, 0, 0, 1);
    return 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// cKeyFrame

cKeyFrame::~cKeyFrame()
{
    GUARD("cKeyFrame::~cKeyFrame");
    if (m_keyTimes)
        SFREE(m_keyTimes);
    if (m_keyValues)
        SFREE(m_keyValues);
    m_keyTimes = m_keyValues = nullptr;
    UNGUARD;
}

// Takes arguments as time, table, time, table and so on. With 0, {..}, 2, {..}, 1 there are five
// arguments: two keys and the interpolate flag 1. New arrays are filled before the old ones are
// freed, and a 0 return leaves the track as it was.
int cKeyFrame::Load(lua_State* L, int first, int last)
{
    GUARD("cKeyFrame::Load");
    const int arguments = last - first + 1;
    // Pairs of a time and a table of values; an odd last argument is the interpolate flag.
    const int keys = arguments / 2;
    if (keys <= 0)
        return 0;
    // All tables are checked before anything is allocated, so refusing needs no clean-up.
    for (int i = 0; i < keys; ++i)
        if (!lua_istable(L, first + 2 * i + 1))
            return 0;
    // The first key's table sets how many values every key has, at most kSplashValues. Longer
    // later tables are cut to that and shorter ones filled with zeros.
    size_t values = lua_objlen(L, first + 1);
    if (values > size_t(kSplashValues))
        values = kSplashValues;
    float* times = static_cast<float*>(SMALLOC(sizeof(float) * size_t(keys)));
    // Every key takes kSplashValues floats even when fewer are used, so key k starts at
    // kSplashValues * k.
    float* keyValues = static_cast<float*>(SMALLOC(sizeof(float) * kSplashValues * size_t(keys)));
    memset(keyValues, 0, sizeof(float) * kSplashValues * size_t(keys));
    for (int i = 0; i < keys; ++i)
    {
        const float time = ToFloat(lua_tonumber(L, first + 2 * i));
        // Not-a-number would make every comparison in Evaluate false, so such a time becomes 0.
        times[i] = std::isnan(time) ? 0.0f : time;
        ReadTable(L, first + 2 * i + 1, int(values), keyValues + kSplashValues * i);
    }
    if (m_keyTimes)
        SFREE(m_keyTimes);
    if (m_keyValues)
        SFREE(m_keyValues);
    m_keyTimes = times;
    m_keyValues = keyValues;
    m_keyCount = keys;
    m_valueCount = int32_t(values);
    // Evaluate remembers its position here; the new keys have to be searched from the start.
    m_currentKey = 0;
    // Without the odd last argument the flag keeps the value it had.
    if (arguments % 2)
        m_interpolate = TruncToInt(lua_tonumber(L, last));
    return 1;
    UNGUARD;
}

// Fills m_values for a time, repeating with the last key's time as period. With keys at 0, 2 and
// 4, start 10 and time 17, the local time is 7, wrapped to 3; the search stops at key 2, and the
// values lie halfway from key 1 to key 2.
void cKeyFrame::Evaluate(float time)
{
    if (m_keyCount <= 0)
        return;
    float local = time - m_startTime;
    // Kept before wrapping, so it goes on growing past the period.
    m_lastLocalTime = local;
    const int last = m_keyCount - 1;
    const float period = m_keyTimes[last];
    auto take = [this](int key)
    {
        for (int i = 0; i < m_valueCount; ++i)
            m_values[i] = m_keyValues[kSplashValues * key + i];
    };
    // A track without a positive period has nothing to repeat: its first key holds.
    if (!(period > 0.0f))
    {
        m_currentKey = 0;
        take(0);
        return;
    }
    local = std::fmod(local, period);
    // fmod keeps the sign of its first argument, so a negative value means the start time has not
    // come yet.
    if (local < 0.0f)
    {
        take(0);
        return;
    }
    // The search goes on from the last call's key, which saves steps while time moves forward. It
    // restarts when the track has wrapped or time went back.
    if (m_currentKey < 0 || m_currentKey > last || local < m_keyTimes[m_currentKey])
        m_currentKey = 0;
    // Stops at the first key later than the local time, or at the last key, so the key in force is
    // the one before it.
    while (m_currentKey != last && local >= m_keyTimes[m_currentKey])
        ++m_currentKey;
    // Before the first key's time (a first key above 0) the first key holds.
    if (m_currentKey == 0)
    {
        take(0);
        return;
    }
    const int before = m_currentKey - 1;
    take(before);
    const float k0 = m_keyTimes[before], k1 = m_keyTimes[m_currentKey];
    // Unless the flag is 1 the values jump from key to key. Keys with equal or falling times are
    // not blended either, which keeps the division below from having a zero divisor.
    if (m_interpolate != 1 || !(k1 > k0))
        return;
    const float f = (local - k0) / (k1 - k0);
    for (int i = 0; i < m_valueCount; ++i)
    {
        const float w0 = m_keyValues[kSplashValues * before + i];
        const float w1 = m_keyValues[kSplashValues * m_currentKey + i];
        // take(before) has already put w0 in m_values, so only the part of the way to w1 is added.
        m_values[i] += f * (w1 - w0);
    }
}

// ---------------------------------------------------------------------------------------------
// cSplashScreen

cSplashScreen::cSplashScreen()
{
    GUARD("cSplashScreen::cSplashScreen");
    // One counter per shader slot, holding how many references this overlay has taken and must
    // return.
    m_shaderReferences =
        static_cast<int32_t*>(SMALLOC(sizeof(int32_t) * cShaderManager::kMaxShaders));
    memset(m_shaderReferences, 0, sizeof(int32_t) * cShaderManager::kMaxShaders);
    m_lua = NewBudgetedLuaState(kSplashMemoryCap);
    // Without a state the object stays usable but idle: Load returns 0, and CallFunction returns
    // LUA_ERRMEM.
    if (!m_lua)
        return;
    lua_checkstack(m_lua, kSplashStack);
    OpenLua4MathLibrary(m_lua);
    ProtectScriptBudget(m_lua);
    struct tCommand
    {
        const char* m_name;
        lua_CFunction m_function;
    };
    static const tCommand kCommands[] = {
        {"_ERRORMESSAGE", s_ErrorProcessing},
        {"EngineTrace", s_EngineTrace},
        {"RenderLoadShader", s_RenderLoadShader},
        {"RenderDeleteShader", s_RenderDeleteShader},
        {"RenderRectangle", s_RenderRectangle},
        {"RenderKeyRectangle", s_RenderKeyRectangle},
        {"RenderViewPort", s_RenderViewPort},
        {"RenderKeyViewPort", s_RenderKeyViewPort},
        {"KeyFrameLoad", s_KeyFrameLoad},
        {"KeyFrameDelete", s_KeyFrameDelete},
        {"KeyFrameStartTime", s_KeyFrameStartTime},
        {"FontLoad", s_FontLoad},
        {"FontDelete", s_FontDelete},
        {"FontTextOut", s_FontTextOut},
        {"FontKeyTextOut", s_FontKeyTextOut},
    };
    // Every command knows its overlay through its one upvalue; the arguments are the script's.
    for (const tCommand& command : kCommands)
    {
        lua_pushlightuserdata(m_lua, this);
        lua_pushcclosure(m_lua, command.m_function, 1);
        lua_setglobal(m_lua, command.m_name);
    }
    // Defined from the start, so that script code run by Load or SplashPrecache, before any draw
    // call, reads 0 rather than nil.
    lua_pushnumber(m_lua, 0);
    lua_setglobal(m_lua, "EngineTime");
    KeepScriptErrorMessage(m_lua);
    UNGUARD;
}

cSplashScreen::~cSplashScreen()
{
    GUARD("cSplashScreen::~cSplashScreen");
    // Frees the tracks the script never deleted; the slots own them.
    for (cKeyFrame*& track : m_keyFrames)
    {
        if (track)
            SDELETE(track);
        track = nullptr;
    }
    DeleteFont();
    // What the script loaded and never gave back goes back now, so a level's overlay cannot fill
    // the shader slots level after level.
    if (m_shaderReferences)
    {
        for (int slot = 0; slot < cShaderManager::kMaxShaders; ++slot)
            for (; m_shaderReferences[slot] > 0; --m_shaderReferences[slot])
                if (shaderManager)
                    shaderManager->DeleteShader(slot);
        SFREE(m_shaderReferences);
    }
    m_shaderReferences = nullptr;
    CloseBudgetedLuaState(m_lua);
    m_lua = nullptr;
    UNGUARD;
}

// Texts set before Load can already be read by the script's top-level code. A null text is stored
// as an empty string.
void cSplashScreen::SetGlobalText(const char* name, const char* text)
{
    if (!m_lua || !name)
        return;
    lua_pushstring(m_lua, text ? text : "");
    lua_setglobal(m_lua, name);
}

int cSplashScreen::Load(const char* fileName)
{
    GUARD("cSplashScreen::Load");
    if (!m_lua || !fileName)
        return 0;
    cGameFileBuffer file(fileName);
    if (!file.Data())
        return 0;
    char chunkName[300];
    // The leading @ tells Lua that the name is a file, so its messages give file and line instead
    // of quoting the source.
    snprintf(chunkName, sizeof chunkName, "@%s", fileName);
    // Started afresh for each run, here and in CallFunction, so one run does not use up the next
    // one's allowance.
    StartScriptBudget(m_lua, kSplashBudget);
    const int result = RunProtectedChunk(m_lua, file.Data(), file.Size(), chunkName);
    if (result != 0)
    {
        LogPrintf(LOG_SCRIPT, "%s", GetChunkResultText(result));
        return 0;
    }
    return 1;
    UNGUARD;
}

// Returns 0 on success, also when the script has no such function, and otherwise a Lua status.
// Errors do not leave this method, so the callers only have the status to look at.
int cSplashScreen::CallFunction(const char* name, int setTime)
{
    GUARD("cSplashScreen::CallFunction");
    if (!m_lua)
        return LUA_ERRMEM;
    tSplashCall call = {name, setTime, m_time, 0};
    StartScriptBudget(m_lua, kSplashBudget);
    const int base = lua_gettop(m_lua);
    const int status = lua_cpcall(m_lua, CallSplashFunction, &call);
    // Puts the stack back to its height before the call, also after an error left its message
    // there.
    lua_settop(m_lua, base);
    // The outer status covers errors outside the script function's own protected call, such as
    // running out of memory while pushing; the inner one covers the function itself.
    return status != 0 ? status : call.m_result;
    UNGUARD;
}

int cSplashScreen::Precache()
{
    GUARD("cSplashScreen::Precache");
    if (shaderManager)
        shaderManager->BeginShadersLoad();
    const int result = CallFunction("SplashPrecache", 0);
    // Reached even when the script fails, because CallFunction returns a status instead of
    // raising, so the loading bracket is closed.
    if (shaderManager)
        shaderManager->EndShadersLoad();
    // Only a spent budget or a lack of memory counts as failure. An ordinary script error, or no
    // SplashPrecache at all, still gives 1.
    return (m_lua && ScriptBudgetSpent(m_lua)) || result == LUA_ERRMEM ? 0 : 1;
    UNGUARD;
}

// Only tells the script. Tracks, font and shader references that it does not give back stay until
// the destructor.
void cSplashScreen::Destroy()
{
    CallFunction("SplashDestroy", 0);
}

void cSplashScreen::PreDraw()
{
    CallFunction("SplashPreDraw", 1);
}

void cSplashScreen::PostDraw()
{
    CallFunction("SplashPostDraw", 1);
}

// Out-of-range indexes and empty slots both give null, so commands can pass a script's number
// without checking it first.
cKeyFrame* cSplashScreen::GetKeyFrame(int index) const
{
    return index >= 0 && index < kSplashKeyFrames ? m_keyFrames[index] : nullptr;
}

int cSplashScreen::GetShaderReferences(int slot) const
{
    return slot >= 0 && slot < cShaderManager::kMaxShaders && m_shaderReferences
               ? m_shaderReferences[slot]
               : 0;
}

void cSplashScreen::LoadShader(const char* name, int* slot)
{
    GUARD("cSplashScreen::LoadShader");
    *slot = shaderManager ? shaderManager->LoadShader(name) : -1;
    // Only a valid slot is counted; -1 from a failed load leaves the counters alone.
    if (*slot >= 0 && *slot < cShaderManager::kMaxShaders)
        ++m_shaderReferences[*slot];
    UNGUARD;
}

void cSplashScreen::DeleteShader(int slot)
{
    GUARD("cSplashScreen::DeleteShader");
    if (slot == -1)
    {
        LogPrintf(LOG_SYSTEM, "cSplashScreen::s_RenderDeleteShader (invalid -1 index)\n");
        return;
    }
    // Only what the overlay took: the script cannot give back other owners' references.
    if (GetShaderReferences(slot) <= 0)
    {
        LogPrintf(LOG_SYSTEM, "cSplashScreen::s_RenderDeleteShader (index %d not loaded here)\n",
                  slot);
        return;
    }
    // Counted down along with the manager's reference, so the destructor does not return the same
    // one again.
    --m_shaderReferences[slot];
    if (shaderManager)
        shaderManager->DeleteShader(slot);
    UNGUARD;
}

void cSplashScreen::LoadFont(const char* fileName)
{
    GUARD("cSplashScreen::LoadFont");
    // The overlay holds one font at a time, so loading another replaces it.
    DeleteFont();
    m_font = SNEW cFont();
    m_font->Load(fileName);
    UNGUARD;
}

void cSplashScreen::DeleteFont()
{
    GUARD("cSplashScreen::DeleteFont");
    cFont* font = m_font;
    // Cleared before the font is deleted, so the member does not point at a font being destroyed.
    m_font = nullptr;
    if (font)
        SDELETE(font);
    UNGUARD;
}

cKeyFrame* cSplashScreen::TrackFor(int slot, const char* command)
{
    GUARD("cSplashScreen::TrackFor");
    cKeyFrame* track = GetKeyFrame(slot);
    if (!track)
    {
        LogPrintf(LOG_SYSTEM, "%s invalid index", command);
        return nullptr;
    }
    // Evaluated on each use, so the caller reads values for the current m_time. Naming the same
    // track twice in one command gives the same values.
    track->Evaluate(m_time);
    return track;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The commands. None lets a C++ exception reach Lua: whatever may raise runs at the boundary,
// and a command that fails only logs, as the overlay's commands always have.

namespace
{
// "<command> invalid index", without a line end, as the overlay has always written it.
void LogInvalidIndex(const char* command)
{
    RunAtLuaBoundary([&] { LogPrintf(LOG_SYSTEM, "%s invalid index", command); });
}

cKeyFrame* MakeTrack(lua_State* L, int arguments)
{
    GUARD("cSplashScreen::MakeTrack");
    cKeyFrame* track = SNEW cKeyFrame();
    int loaded = 0;
    try
    {
        loaded = track->Load(L, 1, arguments);
    }
    catch (...)
    {
        // The track belongs to nobody yet, so it is freed here before the exception goes on to the
        // boundary.
        SDELETE(track);
        throw;
    }
    if (!loaded)
    {
        SDELETE(track);
        return nullptr;
    }
    return track;
    UNGUARD;
}

void DeleteTrack(cKeyFrame* track)
{
    GUARD("cSplashScreen::DeleteTrack");
    SDELETE(track);
    UNGUARD;
}

// A rectangle, texture rectangle, colour, position or scale argument: a track's current values,
// a table's numbers, or -1 for the defaults (when the argument has any). False (with the log
// line of the command) when it names no track or is neither a number nor a table.
bool ReadKeyArgument(cSplashScreen* self, lua_State* L, int index, int count, const float* defaults,
                     const char* command, float* out)
{
    // A table is read directly and needs no track slot.
    if (lua_istable(L, index))
    {
        ReadTable(L, index, count, out);
        return true;
    }
    // lua_isnumber also accepts a string that reads as a number, so "3" names track 3.
    if (!lua_isnumber(L, index))
    {
        LogInvalidIndex(command);
        return false;
    }
    const int slot = TruncToInt(lua_tonumber(L, index));
    // Without defaults, -1 falls through to TrackFor, which finds no such track and logs it.
    if (slot == -1 && defaults)
    {
        memcpy(out, defaults, sizeof(float) * size_t(count));
        return true;
    }
    cKeyFrame* track = nullptr;
    // If the boundary stops an exception, track is still null and the argument counts as
    // unreadable.
    RunAtLuaBoundary([&] { track = self->TrackFor(slot, command); });
    if (!track)
        return false;
    memcpy(out, track->m_values, sizeof(float) * size_t(count));
    return true;
}

// Copies the text argument, cut at the longest text the overlay draws; false when there is none.
bool ReadText(lua_State* L, int index, char (&text)[kSplashTextSize])
{
    size_t length = 0;
    const char* value = lua_tolstring(L, index, &length);
    if (!value)
        return false;
    // Leaves room for the terminator written below.
    if (length >= sizeof text)
        length = sizeof text - 1;
    memcpy(text, value, length);
    text[length] = '\0';
    return true;
}

// The text in the font at a position of the virtual frame, with scales and a packed colour.
void DrawText(cFont* font, const float position[2], const float scale[2], uint32_t colour,
              const char* text)
{
    GUARD("cSplashScreen::DrawText");
    if (!render || !font)
        return;
    const float fx = WidthFactor(), fy = HeightFactor();
    // Position and scale use the same factors, so text keeps its proportion to the frame: scale 1
    // on a 1280 by 960 screen draws at about 2.
    const float values[4] = {position[0] * fx, position[1] * fy, fx * scale[0], fy * scale[1]};
    if (!AllFinite(values, 4))
        return;
    font->m_fScaleX = values[2];
    font->m_fScaleY = values[3];
    font->m_colour = colour;
    font->Text(values[0], values[1], text);
    UNGUARD;
}

// This and the two arrays below are what -1 stands for in the keyed commands: the full frame, the
// full texture and opaque white.
const float kWholeFrame[4] = {0.0f, 0.0f, kFrameWidth, kFrameHeight};
const float kWholeTexture[4] = {0.0f, 0.0f, 1.0f, 1.0f};
const float kOpaqueWhite[4] = {255.0f, 255.0f, 255.0f, 255.0f};
} // namespace

int cSplashScreen::s_ErrorProcessing(lua_State* L)
{
    const char* message = lua_tostring(L, 1);
    RunAtLuaBoundary(
        [&]
        {
            // The precision limits how much of a long message is logged. An error value that is
            // neither string nor number has no text and logs as empty.
            LogPrintf(LOG_SYSTEM, "cSplashScreen::s_ErrorProcessing message : \"%.1000s\"\n",
                      message ? message : "");
        });
    return 0;
}

int cSplashScreen::s_EngineTrace(lua_State* L)
{
    char line[kSplashTraceSize];
    size_t used = size_t(snprintf(line, sizeof line, "SplashScreenTrace: "));
    const int arguments = lua_gettop(L);
    for (int i = 1; i <= arguments && used < sizeof line - 1; ++i)
    {
        const size_t room = sizeof line - used;
        // Tests the actual type, so the number 12 prints as 12.000000 while the string "12" prints
        // as written.
        if (lua_type(L, i) == LUA_TNUMBER)
        {
            const int written = snprintf(line + used, room, "%f", lua_tonumber(L, i));
            // snprintf returns the length it wanted, not what fitted; the limit keeps used inside
            // the buffer with a place for the terminator.
            used += written < 0 ? 0 : std::min(size_t(written), room - 1);
            continue;
        }
        size_t length = 0;
        const char* text = lua_tolstring(L, i, &length);
        // Booleans, tables and functions have no text in lua_tolstring either, so they print as
        // nil too.
        if (!text)
            text = "nil", length = 3;
        if (length > room - 1)
            length = room - 1;
        memcpy(line + used, text, length);
        used += length;
    }
    line[used] = '\0';
    RunAtLuaBoundary([&] { LogPrintf(LOG_SYSTEM, "%s\n", line); });
    return 0;
}

int cSplashScreen::s_RenderLoadShader(lua_State* L)
{
    cSplashScreen* self = Self(L);
    int slot = -1;
    const char* name = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
    if (name)
        RunAtLuaBoundary([&] { self->LoadShader(name, &slot); });
    // Always pushes a number: -1 for a missing name, a failed load or an exception stopped at the
    // boundary.
    lua_pushnumber(L, slot);
    return 1;
}

int cSplashScreen::s_RenderDeleteShader(lua_State* L)
{
    cSplashScreen* self = Self(L);
    const int slot = TruncToInt(lua_tonumber(L, 1));
    RunAtLuaBoundary([&] { self->DeleteShader(slot); });
    return 0;
}

int cSplashScreen::s_RenderRectangle(lua_State* L)
{
    float rect[4], uv[4], colour[4];
    int shader = -1;
    ReadNumbers(L, 1, 4, rect);
    // Exactly nine arguments mean rectangle, colour and shader with the whole texture. Otherwise
    // the order is rectangle, texture rectangle, colour and shader at 13; with fewer than 13 the
    // shader stays -1 and nothing is drawn.
    if (lua_gettop(L) == 9)
    {
        memcpy(uv, kWholeTexture, sizeof uv);
        ReadNumbers(L, 5, 4, colour);
        shader = TruncToInt(lua_tonumber(L, 9));
    }
    else
    {
        ReadNumbers(L, 5, 4, uv);
        ReadNumbers(L, 9, 4, colour);
        if (lua_gettop(L) >= 13)
            shader = TruncToInt(lua_tonumber(L, 13));
    }
    RunAtLuaBoundary([&] { DrawRectangle(rect, uv, PackColour(colour), shader); });
    return 0;
}

int cSplashScreen::s_RenderKeyRectangle(lua_State* L)
{
    static const char kCommand[] = "cSplashScreen::s_RenderKeyRectangle";
    cSplashScreen* self = Self(L);
    if (!lua_isnumber(L, 4))
    {
        LogInvalidIndex(kCommand);
        return 0;
    }
    int shader = -1;
    const int shaderTrack = TruncToInt(lua_tonumber(L, 4));
    // In argument 4, -1 means that argument 5 is the shader index itself; otherwise argument 4
    // names a track.
    if (shaderTrack == -1)
        shader = lua_gettop(L) >= 5 ? TruncToInt(lua_tonumber(L, 5)) : -1;
    else
    {
        cKeyFrame* track = nullptr;
        RunAtLuaBoundary([&] { track = self->TrackFor(shaderTrack, kCommand); });
        if (!track)
            return 0;
        // The track's first value is the shader index, cut to a whole number, so a track can
        // change the picture over time.
        shader = TruncToInt(track->m_values[0]);
    }
    // Checked before the other arguments, so a rectangle without a shader evaluates no further
    // tracks and logs nothing about them.
    if (shader == -1)
        return 0;
    float rect[4], uv[4], colour[4];
    // Stops at the first argument that cannot be read, so one bad call writes one log line.
    if (!ReadKeyArgument(self, L, 1, 4, kWholeFrame, kCommand, rect) ||
        !ReadKeyArgument(self, L, 2, 4, kWholeTexture, kCommand, uv) ||
        !ReadKeyArgument(self, L, 3, 4, kOpaqueWhite, kCommand, colour))
        return 0;
    RunAtLuaBoundary([&] { DrawRectangle(rect, uv, PackColour(colour), shader); });
    return 0;
}

int cSplashScreen::s_RenderViewPort(lua_State* L)
{
    float rect[4];
    ReadNumbers(L, 1, 4, rect);
    RunAtLuaBoundary([&] { SetViewPort(rect); });
    return 0;
}

int cSplashScreen::s_RenderKeyViewPort(lua_State* L)
{
    float rect[4];
    // Passing -1 sets the viewport back to the whole frame.
    if (!ReadKeyArgument(Self(L), L, 1, 4, kWholeFrame, "cSplashScreen::s_RenderKeyViewPort", rect))
        return 0;
    RunAtLuaBoundary([&] { SetViewPort(rect); });
    return 0;
}

int cSplashScreen::s_KeyFrameLoad(lua_State* L)
{
    cSplashScreen* self = Self(L);
    int slot = 0;
    // Takes the lowest free slot, so deleted ones are used again: with 0 and 2 taken, the next
    // track gets 1.
    while (slot < kSplashKeyFrames && self->m_keyFrames[slot])
        ++slot;
    if (slot == kSplashKeyFrames)
    {
        RunAtLuaBoundary(
            [] { LogPrintf(LOG_SYSTEM, "cSplashScreen::s_KeyFrameLoad too many keyframes\n"); });
        lua_pushnumber(L, -1);
        return 1;
    }
    const int arguments = lua_gettop(L);
    cKeyFrame* made = nullptr;
    RunAtLuaBoundary([&] { made = MakeTrack(L, arguments); });
    // Stored only once loaded; if making the track fails, the slot stays free and the script gets
    // -1.
    if (made)
        self->m_keyFrames[slot] = made;
    lua_pushnumber(L, made ? slot : -1);
    return 1;
}

int cSplashScreen::s_KeyFrameDelete(lua_State* L)
{
    cSplashScreen* self = Self(L);
    const int slot = TruncToInt(lua_tonumber(L, 1));
    // -1 is what a failed KeyFrameLoad returned, so passing it on here gets its own message.
    if (slot == -1)
    {
        RunAtLuaBoundary(
            [] { LogPrintf(LOG_SYSTEM, "cSplashScreen::s_KeyFrameDelete invalid index -1"); });
        return 0;
    }
    cKeyFrame* track = self->GetKeyFrame(slot);
    if (!track)
    {
        LogInvalidIndex("cSplashScreen::s_KeyFrameDelete");
        return 0;
    }
    // The slot is emptied first, so it does not keep a pointer to a deleted track.
    self->m_keyFrames[slot] = nullptr;
    RunAtLuaBoundary([&] { DeleteTrack(track); });
    return 0;
}

int cSplashScreen::s_KeyFrameStartTime(lua_State* L)
{
    cSplashScreen* self = Self(L);
    cKeyFrame* track = self->GetKeyFrame(TruncToInt(lua_tonumber(L, 1)));
    if (!track)
    {
        LogInvalidIndex("cSplashScreen::s_KeyFrameStartTime");
        return 0;
    }
    const float start = ToFloat(lua_tonumber(L, 2));
    // Local time counts from this value, so passing the current EngineTime makes the track start
    // now. Not-a-number would spoil every later evaluation and becomes 0.
    track->m_startTime = std::isnan(start) ? 0.0f : start;
    return 0;
}

int cSplashScreen::s_FontLoad(lua_State* L)
{
    cSplashScreen* self = Self(L);
    const char* name = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
    if (name)
        RunAtLuaBoundary([&] { self->LoadFont(name); });
    return 0;
}

int cSplashScreen::s_FontDelete(lua_State* L)
{
    cSplashScreen* self = Self(L);
    RunAtLuaBoundary([&] { self->DeleteFont(); });
    return 0;
}

int cSplashScreen::s_FontTextOut(lua_State* L)
{
    cSplashScreen* self = Self(L);
    if (!self->m_font)
        return 0;
    // x, y, a, r, g, b, text; or x, y, scale x, scale y, a, r, g, b, text.
    const bool plain = lua_gettop(L) == 7;
    float position[2], scale[2] = {1.0f, 1.0f}, colour[4];
    ReadNumbers(L, 1, 2, position);
    if (!plain)
        ReadNumbers(L, 3, 2, scale);
    ReadNumbers(L, plain ? 3 : 5, 4, colour);
    const uint32_t packed = PackColour(colour);
    // Alpha 0 shows nothing, so the text is not even read. Since channels wrap, an alpha of 256
    // ends here too.
    if ((packed >> 24) == 0)
        return 0;
    char text[kSplashTextSize];
    if (!ReadText(L, plain ? 7 : 9, text))
        return 0;
    cFont* font = self->m_font;
    RunAtLuaBoundary([&] { DrawText(font, position, scale, packed, text); });
    return 0;
}

int cSplashScreen::s_FontKeyTextOut(lua_State* L)
{
    static const char kCommand[] = "cSplashScreen::s_FontKeyTextOut";
    cSplashScreen* self = Self(L);
    if (!self->m_font)
        return 0;
    // The colour first: a transparent text needs neither position nor scale.
    float colour[4], position[2], scale[2];
    // No defaults are given for text, so -1 is refused here and for position and scale. The
    // arguments are position, scale, colour and text.
    if (!ReadKeyArgument(self, L, 3, 4, nullptr, kCommand, colour))
        return 0;
    const uint32_t packed = PackColour(colour);
    if ((packed >> 24) == 0)
        return 0;
    if (!ReadKeyArgument(self, L, 1, 2, nullptr, kCommand, position) ||
        !ReadKeyArgument(self, L, 2, 2, nullptr, kCommand, scale))
        return 0;
    char text[kSplashTextSize];
    if (!ReadText(L, 4, text))
        return 0;
    cFont* font = self->m_font;
    RunAtLuaBoundary([&] { DrawText(font, position, scale, packed, text); });
    return 0;
}
