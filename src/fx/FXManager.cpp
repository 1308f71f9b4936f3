#include "fx/FXManager.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/script/Lua4Compat.h"
#include "foundation/script/ScriptMeter.h"
#include "foundation/script/ScriptRunner.h"
#include "fx/FXEye.h"
#include "fx/GameSettings.h"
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
      m_nShaders(0), m_nFX(0), m_nSounds(0), m_bReplay(true), m_pRecording(nullptr),
      m_generation(0), m_recording(nullptr)
{
    for (const void*& writer : m_writers)
        writer = nullptr;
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
    if (m_recording)
        SDELETE(m_recording);
    m_recording = nullptr;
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
    // The records and verdicts were of the closed state.
    for (cFXRecording::tRecord& record : m_records)
        cFXRecording::Free(record);
    for (const void*& writer : m_writers)
        writer = nullptr;
    if (m_recording)
        m_recording->ClearVerdicts();
    ++m_generation;
    m_pRecording = nullptr;
    m_pCurrentPS = nullptr;
    m_pCurrentGE = nullptr;
    m_nCurrentClass = -1;
    UNGUARD;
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
// What the run's state had been given when it started, and when the run must end by: the work
// of the C functions a script calls counts too (foundation/script/ScriptMeter.h).
uint64_t g_bytesAtStart = 0;
int64_t g_deadline = 0;
// The manager whose effect run is being recorded (its state's call events are judged).
cFXManager* g_recorder = nullptr;

// The state's one hook: the instruction budget, and while recording the functions entered.
void Hook(lua_State* L, lua_Debug* ar)
{
    if (ar->event != LUA_HOOKCOUNT)
    {
        if (g_recorder)
            g_recorder->Entered(L, ar);
        return;
    }
    const int64_t bytes =
        int64_t(GetScriptBytesTaken(L) - g_bytesAtStart) / kScriptBytesPerInstruction;
    if (++g_hookCalls + bytes / kInstructionsPerHook > g_hookLimit || ScriptClockMs() > g_deadline)
        luaL_error(L, "the effect script runs too long");
}

int DumpWriter(lua_State*, const void* p, size_t size, void* data)
{
    auto* r = static_cast<cFXRecording*>(data);
    if (size > sizeof r->m_dump - r->m_nDump)
        return 1; // enough: what is missing reads as unreadable
    memcpy(r->m_dump + r->m_nDump, p, size);
    r->m_nDump += size;
    return 0;
}

void StartBudget(lua_State* L, int hooks)
{
    g_hookCalls = 0;
    g_hookLimit = hooks;
    g_bytesAtStart = GetScriptBytesTaken(L);
    g_deadline = ScriptClockMs() + kScriptTimeLimitMs;
}

// The effect state's report of a Lua error: Lua's message with the script line.
int s_ErrorMessage(lua_State* L)
{
    const char* message = lua_tostring(L, 1);
    LogPrintf(LOG_SCRIPT, "%s\n", message ? message : "(error object is not a string)");
    return 0;
}
} // namespace

int cFXManager::Init()
{
    GUARD("cFXManager::Init");
    if (!render || !shaderManager)
        return 0;
    Destroy();
    if (!m_recording)
        m_recording = SNEW cFXRecording();
    m_L = NewLuaState();
    if (!m_L)
        RAISE_ERROR(LOG_FX, "cFXManager::Init: no Lua state\n");
    lua_checkstack(m_L, 1024);
    lua_sethook(m_L, Hook, LUA_MASKCOUNT, kInstructionsPerHook);
    KeepOwnBudget(m_L);
    lua_pushnumber(m_L, FXCLASS_PSSYSTEM);
    lua_setglobal(m_L, "FXCLASS_PSSYSTEM");
    lua_pushnumber(m_L, FXCLASS_GESYSTEM);
    lua_setglobal(m_L, "FXCLASS_GESYSTEM");
    RegisterCommands();
    lua_pushcfunction(m_L, s_ErrorMessage);
    lua_setglobal(m_L, "_ERRORMESSAGE");

    char line[64];
    snprintf(line, sizeof line, "bloodcolor = %d \n", int(g_gameSettings.bloodColor));
    shaderManager->ExecuteBuffer(line);
    snprintf(line, sizeof line, "aimstyle = %d \n", g_gameSettings.aimStyle);
    shaderManager->ExecuteBuffer(line);
    lua_pushnumber(m_L, g_gameSettings.bloodWounds ? 1 : 0);
    lua_setglobal(m_L, "bloodwounds");

    // One shader load for everything the scripts load; a faulty script keeps the effects
    // defined before its fault, and the session is closed whatever happened.
    shaderManager->BeginShadersLoad();
    const tBackTraceMark mark = MarkBackTrace();
    StartBudget(m_L, kScriptHooks);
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
    ++m_generation;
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

int cFXManager::StartPS(cObjFXPSSystem* system, int index)
{
    m_nCurrentClass = FXCLASS_PSSYSTEM;
    m_pCurrentPS = system;
    m_pCurrentGE = nullptr;
    return RunEffect(index);
}

int cFXManager::StartGE(cObjFXGeSystem* system, int index)
{
    m_nCurrentClass = FXCLASS_GESYSTEM;
    m_pCurrentGE = system;
    m_pCurrentPS = nullptr;
    return RunEffect(index);
}

int cFXManager::RunEffect(int index)
{
    GUARD("cFXManager::RunEffect");
    int ran = 0;
    if (m_L && index >= 0 && index < m_nFX)
    {
        const cFXRecording::tRecord& record = m_records[index];
        if (m_bReplay && record.usable && record.generation == m_generation)
            ran = FXPlay(*this, record);
        else
            ran = RunLua(index);
    }
    // A command run later outside an effect function must never reach a system that may be gone.
    m_nCurrentClass = -1;
    m_pCurrentPS = nullptr;
    m_pCurrentGE = nullptr;
    return ran;
    UNGUARD;
}

bool cFXManager::IsReplayed(int index) const
{
    return m_bReplay && index >= 0 && index < m_nFX && m_records[index].usable &&
           m_records[index].generation == m_generation;
}

int cFXManager::RunLua(int index)
{
    int ran = 0;
    const int top = lua_gettop(m_L);
    // The global of the effect's name, looked up by the name's string kept since its DefineFX:
    // no hashing of the text at every start.
    if (m_nameRefs[index] != LUA_NOREF)
    {
        lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_nameRefs[index]);
        lua_gettable(m_L, LUA_GLOBALSINDEX);
    }
    else
        lua_getglobal(m_L, m_fxNames[index]);
    if (!lua_isfunction(m_L, -1))
    {
        if (!m_missingLogged[index])
        {
            m_missingLogged[index] = 1;
            LogPrintf(LOG_FX, "Effect '%s' (%d) has no function\n", m_fxNames[index], index);
        }
        lua_settop(m_L, top);
        return 0;
    }
    const void* function = lua_topointer(m_L, -1);
    // One recording at a time: a start from inside a recorded run runs unrecorded.
    const bool record = m_bReplay && m_recording && !g_recorder && function != m_writers[index];
    if (record)
    {
        m_recording->Begin();
        m_pRecording = m_recording;
        g_recorder = this;
    }
    // Every run starts a whole budget (setting the hook restarts its count), so a recorded run and
    // a plain one stop at the same instruction.
    lua_sethook(m_L, Hook, record ? LUA_MASKCALL | LUA_MASKCOUNT : LUA_MASKCOUNT,
                kInstructionsPerHook);
    StartBudget(m_L, kEffectHooks);
    const int status = lua_pcall(m_L, 0, 0, 0);
    if (record)
    {
        lua_sethook(m_L, Hook, LUA_MASKCOUNT, kInstructionsPerHook);
        m_pRecording = nullptr;
        g_recorder = nullptr;
    }
    if (status == 0)
        ran = 1;
    else
    {
        const char* message = lua_tostring(m_L, -1);
        LogPrintf(LOG_SCRIPT, "%s\n", message ? message : "(error object is not a string)");
        LogPrintf(LOG_SCRIPT, "Error while running the chunk in script\n");
    }
    lua_settop(m_L, top);
    // A run that proved replayable changed nothing an effect function reads; any other may have.
    if (!(record && status == 0 && m_recording->Keep(m_records[index], m_generation)))
    {
        m_records[index].usable = false;
        ++m_generation;
        if (record && m_recording->Verdict(function) == 1)
            m_writers[index] = function;
    }
    return ran;
}

void cFXManager::Entered(lua_State* L, lua_Debug* ar)
{
    cFXRecording* r = m_pRecording;
    if (!r || r->Spoiled())
        return;
    if (!lua_getinfo(L, "f", ar))
    {
        r->Spoil();
        return;
    }
    if (lua_iscfunction(L, -1))
    {
        // The commands record themselves; any other C function may do anything.
        const int command = FXCommandOf(lua_tocfunction(L, -1));
        if (command < 0 || !FXCommandReplayable(command))
            r->Spoil();
    }
    else
    {
        const void* function = lua_topointer(L, -1);
        int writes = r->Verdict(function);
        if (writes < 0)
        {
            r->m_nDump = 0;
            lua_dump(L, DumpWriter, r);
            writes = FXChunkMayWrite(r->m_dump, r->m_nDump);
            if (r->AddVerdict(function, writes))
            {
                lua_pushvalue(L, -1);
                luaL_ref(L, LUA_REGISTRYINDEX);
            }
        }
        if (writes)
            r->Spoil();
    }
    lua_pop(L, 1);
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
