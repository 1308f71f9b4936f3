#include "fx/FXManager.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/script/Lua4Compat.h"
#include "foundation/script/ScriptRunner.h"
#include "fx/FXEye.h"
#include "menu/MenuSettings.h"
#include "platform/Crt.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "sound/QVSoundInterface.h"

#include <cstdio>
#include <cstring>
#include <lua.hpp>

cFXManager* g_fxManager = nullptr;

cFXManager::cFXManager()
    : m_pCurrentPS(nullptr), m_pCurrentGE(nullptr), m_nCurrentClass(-1), m_L(nullptr),
      m_nShaders(0), m_nFX(0), m_nSounds(0), m_nTapeCalls(0), m_nTapeArgs(0), m_nTapeText(0),
      m_recordEnvRef(LUA_NOREF), m_bRecording(false), m_bRecordOk(false), m_bReplayFailed(false)
{
    ClearTapes();
    m_replayError[0] = 0;
    for (int32_t& shader : m_shaders)
        shader = -1;
    for (auto& name : m_fxNames)
        name[0] = 0;
    for (int32_t& ref : m_nameRefs)
        ref = LUA_NOREF;
    memset(m_missingLogged, 0, sizeof m_missingLogged);
}

cFXManager::~cFXManager()
{
    GUARD("cFXManager::~cFXManager");
    Destroy();
    UNGUARD;
}

void cFXManager::Destroy()
{
    GUARD("cFXManager::Destroy");
    if (shaderManager)
        for (int i = 0; i < m_nShaders; ++i)
            if (m_shaders[i] >= 0)
                shaderManager->DeleteShader(m_shaders[i]);
    m_nShaders = 0;
    // The sounds the scripts loaded in advance go with the level, so a reload finds the slots
    // where they were.
    if (g_soundInterface)
        for (int i = 0; i < m_nSounds; ++i)
            g_soundInterface->ReleaseSound(m_sounds[i]);
    m_nSounds = 0;
    if (m_L)
        lua_close(m_L);
    m_L = nullptr;
    for (int32_t& ref : m_nameRefs)
        ref = LUA_NOREF;
    ClearTapes();
    m_pCurrentPS = nullptr;
    m_pCurrentGE = nullptr;
    m_nCurrentClass = -1;
    UNGUARD;
}

void cFXManager::ClearTapes()
{
    for (auto& byClass : m_tapes)
        for (tTape& tape : byClass)
            tape = tTape{TAPE_UNKNOWN, 0, 0, LUA_NOREF, LUA_NOREF, 0};
    m_nTapeCalls = 0;
    m_nTapeArgs = 0;
    m_nTapeText = 0;
    m_recordEnvRef = LUA_NOREF;
    m_bRecording = false;
}

namespace
{
// Scripts are data that mods replace: one that runs away is stopped instead of hanging the level
// load (init.fx, 20 million instructions) or the frame that starts an effect (one million).
constexpr int kInstructionsPerHook = 10000;
constexpr int kScriptHooks = 2000;
constexpr int kEffectHooks = 100;
int g_hookCalls = 0;
int g_hookLimit = kScriptHooks;

void CountHook(lua_State* L, lua_Debug*)
{
    if (++g_hookCalls > g_hookLimit)
        luaL_error(L, "the effect script runs too long");
}

void StartBudget(int hooks)
{
    g_hookCalls = 0;
    g_hookLimit = hooks;
}

// The effect state's report of a Lua error: Lua's message with the script line.
int s_ErrorMessage(lua_State* L)
{
    const char* message = lua_tostring(L, 1);
    LogPrintf(LOG_SCRIPT, "%s\n", message ? message : "(error object is not a string)");
    return 0;
}

// The recording environment's reads and writes, both passed on to the globals: a read of
// anything but a command, and any write, make the function one to call at every start.
int s_RecordRead(lua_State* L)
{
    auto* m = static_cast<cFXManager*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_settop(L, 2);
    lua_gettable(L, LUA_GLOBALSINDEX);
    if (m->CommandAt(-1) < 0)
        m->m_bRecordOk = false;
    return 1;
}

int s_RecordWrite(lua_State* L)
{
    auto* m = static_cast<cFXManager*>(lua_touserdata(L, lua_upvalueindex(1)));
    m->m_bRecordOk = false;
    lua_settop(L, 3);
    lua_settable(L, LUA_GLOBALSINDEX);
    return 0;
}

void LogEffectError(const char* message)
{
    LogPrintf(LOG_SCRIPT, "%s\n", message ? message : "(error object is not a string)");
    LogPrintf(LOG_SCRIPT, "Error while running the chunk in script\n");
}
} // namespace

int cFXManager::Init()
{
    GUARD("cFXManager::Init");
    if (!render || !shaderManager)
        return 0;
    Destroy();
    m_L = NewLuaState();
    if (!m_L)
        RAISE_ERROR(LOG_FX, "cFXManager::Init: no Lua state\n");
    lua_checkstack(m_L, 1024);
    lua_sethook(m_L, CountHook, LUA_MASKCOUNT, kInstructionsPerHook);
    KeepOwnBudget(m_L);
    lua_pushnumber(m_L, FXCLASS_PSSYSTEM);
    lua_setglobal(m_L, "FXCLASS_PSSYSTEM");
    lua_pushnumber(m_L, FXCLASS_GESYSTEM);
    lua_setglobal(m_L, "FXCLASS_GESYSTEM");
    RegisterCommands();
    lua_pushcfunction(m_L, s_ErrorMessage);
    lua_setglobal(m_L, "_ERRORMESSAGE");
    lua_newtable(m_L);
    lua_newtable(m_L);
    lua_pushlightuserdata(m_L, this);
    lua_pushcclosure(m_L, s_RecordRead, 1);
    lua_setfield(m_L, -2, "__index");
    lua_pushlightuserdata(m_L, this);
    lua_pushcclosure(m_L, s_RecordWrite, 1);
    lua_setfield(m_L, -2, "__newindex");
    lua_setmetatable(m_L, -2);
    m_recordEnvRef = luaL_ref(m_L, LUA_REGISTRYINDEX);

    char line[64];
    snprintf(line, sizeof line, "bloodcolor = %d \n", int(g_bloodColor));
    shaderManager->ExecuteBuffer(line);
    snprintf(line, sizeof line, "aimstyle = %d \n", g_aimStyle);
    shaderManager->ExecuteBuffer(line);
    lua_pushnumber(m_L, g_bloodWounds ? 1 : 0);
    lua_setglobal(m_L, "bloodwounds");

    // One shader load for everything the scripts load; a faulty script keeps the effects
    // defined before its fault, and the session is closed whatever happened.
    shaderManager->BeginShadersLoad();
    const tBackTraceMark mark = MarkBackTrace();
    StartBudget(kScriptHooks);
    try
    {
        if (!ExecuteScript(m_L, kFXScriptName))
            LogPrintf(LOG_FX, "Effect script '%s' not found\n", kFXScriptName);
    }
    catch (const cBackTraceException&)
    {
        ForgetCaughtFailure(mark);
        LogPrintf(LOG_FX, "Effect script '%s' failed; %d effects defined\n", kFXScriptName, m_nFX);
    }
    shaderManager->EndShadersLoad();
    m_pCurrentPS = nullptr;
    m_pCurrentGE = nullptr;
    m_nCurrentClass = -1;
    return 1;
    UNGUARD;
}

int cFXManager::GetFXIndex(const char* name) const
{
    if (!name)
        return -1;
    for (int i = 0; i < m_nFX; ++i)
        if (_stricmp(m_fxNames[i], name) == 0)
            return i;
    return -1;
}

const char* cFXManager::GetFXName(int index) const
{
    return index >= 0 && index < m_nFX ? m_fxNames[index] : nullptr;
}

int cFXManager::StartPS(cObjFXPSSystem* system, int index)
{
    m_nCurrentClass = FXCLASS_PSSYSTEM;
    m_pCurrentPS = system;
    m_pCurrentGE = nullptr;
    return RunEffect(index, FXCLASS_PSSYSTEM);
}

int cFXManager::StartGE(cObjFXGeSystem* system, int index)
{
    m_nCurrentClass = FXCLASS_GESYSTEM;
    m_pCurrentGE = system;
    m_pCurrentPS = nullptr;
    return RunEffect(index, FXCLASS_GESYSTEM);
}

int cFXManager::RunEffect(int index, int effectClass)
{
    GUARD("cFXManager::RunEffect");
    int ran = 0;
    if (m_L && index >= 0 && index < m_nFX)
    {
        const int top = lua_gettop(m_L);
        // The global of the effect's name, looked up by the name's string kept since its
        // DefineFX: no hashing of the text at every start.
        if (m_nameRefs[index] != LUA_NOREF)
        {
            lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_nameRefs[index]);
            lua_gettable(m_L, LUA_GLOBALSINDEX);
        }
        else
            lua_getglobal(m_L, m_fxNames[index]);
        tTape& tape = m_tapes[index][effectClass];
        if (!lua_isfunction(m_L, -1))
        {
            if (!m_missingLogged[index])
            {
                m_missingLogged[index] = 1;
                LogPrintf(LOG_FX, "Effect '%s' (%d) has no function\n", m_fxNames[index], index);
            }
        }
        else
        {
            if (tape.m_state == TAPE_RECORDED && !TapeStillHolds(tape))
            {
                // The name holds another function now, or a value the function reads through
                // its upvalues changed: it is recorded afresh.
                luaL_unref(m_L, LUA_REGISTRYINDEX, tape.m_functionRef);
                luaL_unref(m_L, LUA_REGISTRYINDEX, tape.m_checksRef);
                tape = tTape{TAPE_UNKNOWN, 0, 0, LUA_NOREF, LUA_NOREF, 0};
            }
            int recorded = -1;
            if (tape.m_state == TAPE_RECORDED)
                ran = Replay(tape);
            else if (tape.m_state == TAPE_UNKNOWN)
                recorded = Record(tape);
            if (recorded >= 0)
                ran = recorded;
            else if (tape.m_state != TAPE_RECORDED)
            {
                tape.m_state = TAPE_LIVE;
                StartBudget(kEffectHooks);
                if (lua_pcall(m_L, 0, 0, 0) == 0)
                    ran = 1;
                else
                    LogEffectError(lua_tostring(m_L, -1));
            }
        }
        lua_settop(m_L, top);
    }
    // A command run later outside an effect function must never reach a system that may be gone.
    m_nCurrentClass = -1;
    m_pCurrentPS = nullptr;
    m_pCurrentGE = nullptr;
    return ran;
    UNGUARD;
}

bool cFXManager::TapeStillHolds(const tTape& tape)
{
    lua_rawgeti(m_L, LUA_REGISTRYINDEX, tape.m_functionRef);
    bool same = lua_rawequal(m_L, -1, -2);
    lua_pop(m_L, 1);
    if (!same || tape.m_nChecks == 0)
        return same;
    lua_rawgeti(m_L, LUA_REGISTRYINDEX, tape.m_checksRef);
    const int checks = lua_gettop(m_L);
    for (int i = 0; i < tape.m_nChecks && same; ++i)
    {
        lua_rawgeti(m_L, checks, 3 * i + 1);
        lua_rawgeti(m_L, checks, 3 * i + 2);
        const int up = int(lua_tointeger(m_L, -1));
        same = lua_getupvalue(m_L, -2, up) != nullptr;
        if (same)
        {
            lua_rawgeti(m_L, checks, 3 * i + 3);
            same = lua_rawequal(m_L, -1, -2);
            lua_pop(m_L, 2);
        }
        lua_pop(m_L, 2);
    }
    lua_pop(m_L, 1);
    return same;
}

int cFXManager::CollectClosures(int functions, int checks)
{
    // Breadth first from the effect function: every Lua function it reaches through upvalues,
    // and each upvalue's value to compare before a replay. Values that cannot change behind a
    // comparison only: nil, booleans, numbers, texts, this manager's commands and such
    // functions. Tables, other C functions and anything else make the function one to call.
    static constexpr int kMaxClosures = 32;
    int count = 1, nChecks = 0;
    for (int i = 1; i <= count; ++i)
    {
        lua_rawgeti(m_L, functions, i);
        const int closure = lua_gettop(m_L);
        lua_getfenv(m_L, closure);
        const bool globals = lua_rawequal(m_L, -1, LUA_GLOBALSINDEX);
        lua_pop(m_L, 1);
        if (!globals)
            return -1;
        for (int up = 1; lua_getupvalue(m_L, closure, up); ++up)
        {
            const int value = lua_gettop(m_L);
            const int type = lua_type(m_L, value);
            bool fits = type == LUA_TNIL || type == LUA_TBOOLEAN || type == LUA_TNUMBER ||
                        type == LUA_TSTRING;
            if (type == LUA_TFUNCTION && lua_iscfunction(m_L, value))
                fits = CommandAt(value) >= 0;
            else if (type == LUA_TFUNCTION)
            {
                fits = true;
                bool known = false;
                for (int j = 1; j <= count && !known; ++j)
                {
                    lua_rawgeti(m_L, functions, j);
                    known = lua_rawequal(m_L, -1, value);
                    lua_pop(m_L, 1);
                }
                if (!known)
                {
                    if (count >= kMaxClosures)
                        return -1;
                    lua_pushvalue(m_L, value);
                    lua_rawseti(m_L, functions, ++count);
                }
            }
            if (!fits)
                return -1;
            lua_pushvalue(m_L, closure);
            lua_rawseti(m_L, checks, 3 * nChecks + 1);
            lua_pushinteger(m_L, up);
            lua_rawseti(m_L, checks, 3 * nChecks + 2);
            lua_rawseti(m_L, checks, 3 * nChecks + 3); // pops the value
            ++nChecks;
        }
        lua_pop(m_L, 1);
    }
    return nChecks;
}

void cFXManager::SetEnvironments(int functions, int environment)
{
    const int count = int(lua_objlen(m_L, functions));
    for (int i = 1; i <= count; ++i)
    {
        lua_rawgeti(m_L, functions, i);
        lua_pushvalue(m_L, environment);
        lua_setfenv(m_L, -2);
        lua_pop(m_L, 1);
    }
}

int cFXManager::Record(tTape& tape)
{
    if (lua_iscfunction(m_L, -1) || m_recordEnvRef == LUA_NOREF)
        return -1;
    const int function = lua_gettop(m_L);
    lua_newtable(m_L);
    const int functions = lua_gettop(m_L);
    lua_pushvalue(m_L, function);
    lua_rawseti(m_L, functions, 1);
    lua_newtable(m_L);
    const int checks = lua_gettop(m_L);
    const int nChecks = CollectClosures(functions, checks);
    lua_settop(m_L, checks);
    if (nChecks < 0)
    {
        lua_settop(m_L, function);
        return -1;
    }
    // The function runs once as it would, with every function it reaches reading and writing
    // the globals through the recording environment; its command calls are kept when it turned
    // out to depend on nothing but them.
    const int32_t calls = m_nTapeCalls, args = m_nTapeArgs, text = m_nTapeText;
    lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_recordEnvRef);
    SetEnvironments(functions, lua_gettop(m_L));
    lua_pop(m_L, 1);
    lua_pushvalue(m_L, function);
    m_bRecording = true;
    m_bRecordOk = true;
    StartBudget(kEffectHooks);
    const int status = lua_pcall(m_L, 0, 0, 0);
    m_bRecording = false;
    if (status != 0)
    {
        LogEffectError(lua_tostring(m_L, -1));
        lua_pop(m_L, 1);
    }
    SetEnvironments(functions, LUA_GLOBALSINDEX);
    tape = tTape{TAPE_RECORDED, calls, m_nTapeCalls - calls, LUA_NOREF, LUA_NOREF, nChecks};
    lua_pushvalue(m_L, function);
    tape.m_functionRef = luaL_ref(m_L, LUA_REGISTRYINDEX);
    lua_pushvalue(m_L, checks);
    tape.m_checksRef = luaL_ref(m_L, LUA_REGISTRYINDEX);
    // A run that changed what its functions hold (a counter in an upvalue) would not repeat.
    lua_pushvalue(m_L, function);
    const bool holds = status == 0 && m_bRecordOk && TapeStillHolds(tape);
    lua_pop(m_L, 1);
    if (!holds)
    {
        luaL_unref(m_L, LUA_REGISTRYINDEX, tape.m_functionRef);
        luaL_unref(m_L, LUA_REGISTRYINDEX, tape.m_checksRef);
        m_nTapeCalls = calls;
        m_nTapeArgs = args;
        m_nTapeText = text;
        tape = tTape{TAPE_LIVE, 0, 0, LUA_NOREF, LUA_NOREF, 0};
    }
    lua_settop(m_L, function);
    return status == 0 ? 1 : 0;
}

int cFXManager::Replay(const tTape& tape)
{
    m_bReplayFailed = false;
    for (int i = 0; i < tape.m_nCalls; ++i)
        if (!ReplayCall(m_tapeCalls[tape.m_firstCall + i]))
        {
            LogEffectError(m_replayError);
            return 0;
        }
    return 1;
}

void cFXManager::RecordCall(int command, bool replayable)
{
    if (!m_bRecordOk)
        return;
    const int count = lua_gettop(m_L);
    const int kept = count < kFXTapeArgs ? count : kFXTapeArgs;
    if (!replayable || m_nTapeCalls >= kTapeCalls || m_nTapeArgs + kept > kTapeArgPool)
    {
        m_bRecordOk = false;
        return;
    }
    m_tapeCalls[m_nTapeCalls++] = tFXTapeCall{command, count, m_nTapeArgs};
    for (int i = 1; i <= kept; ++i)
    {
        tFXTapeArg& arg = m_tapeArgs[m_nTapeArgs++];
        arg.m_number = lua_tonumber(m_L, i);
        arg.m_text = -1;
        if (!lua_isstring(m_L, i))
            continue;
        // A number's text as the command would see it, without turning the argument itself.
        lua_pushvalue(m_L, i);
        const char* value = lua_tostring(m_L, -1);
        const size_t length = strlen(value);
        if (size_t(m_nTapeText) + length + 1 <= size_t(kTapeTextSize))
        {
            memcpy(m_tapeText + m_nTapeText, value, length + 1);
            arg.m_text = m_nTapeText;
            m_nTapeText += int32_t(length + 1);
        }
        else
            m_bRecordOk = false;
        lua_pop(m_L, 1);
    }
}

int cFXManager::FailReplay(const char* message)
{
    snprintf(m_replayError, sizeof m_replayError, "%s", message);
    m_bReplayFailed = true;
    return 0;
}

int InitFX()
{
    GUARD("InitFX");
    if (g_fxManager)
        return 0;
    g_fxManager = SNEW cFXManager();
    if (!g_fxManager->Init())
    {
        SDELETE(g_fxManager);
        g_fxManager = nullptr;
        return 0;
    }
    g_fxEye = SNEW cFXEye();
    return 1;
    UNGUARD;
}

void CloseFX()
{
    GUARD("CloseFX");
    if (g_fxEye)
    {
        cFXEye* eye = g_fxEye;
        g_fxEye = nullptr;
        SDELETE(eye);
    }
    if (g_fxManager)
    {
        cFXManager* manager = g_fxManager;
        g_fxManager = nullptr;
        SDELETE(manager);
    }
    UNGUARD;
}
