// The shader script language: the manager's Lua state with its constants and 45 commands, the
// nesting checks every command makes, the argument checks, the component arguments, running
// script files and texts, and the context texts of refusals.
#include "foundation/common/Text.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/io/GameFileBuffer.h"
#include "foundation/script/Lua4Compat.h"
#include "foundation/script/ScriptRunner.h"
#include "render/Shader.h"
#include "render/ShaderFunction.h"
#include "render/ShaderManager.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <lua.hpp>
#include <strings.h>

namespace
{
// Texts of a kind name or a texture name of this length or more name nothing.
constexpr size_t kMaxNameLength = 256;

// Script numbers for int fields: truncated toward zero, saturated, NaN as 0.
int ToInt(double value)
{
    // NaN is the one value that is not equal to itself, so this test catches it before the range
    // tests, which it would pass through to the cast.
    if (!(value == value))
        return 0;
    // Casting a double that does not fit into an int is undefined in C++, so both ends are cut off
    // before the cast. 3.9 gives 3, -3.9 gives -3, and 1e12 gives INT_MAX.
    if (value >= 2147483647.0)
        return INT_MAX;
    if (value <= -2147483648.0)
        return INT_MIN;
    return (int)value;
}

// Script numbers for float fields, without an out-of-range conversion.
float ToFloat(double value)
{
    // A double beyond the float range must not reach the cast, so it becomes an infinity of the
    // same sign. NaN fails both comparisons and stays NaN, unlike in ToInt, so float fields can
    // receive infinities and NaN from a script.
    if (value > FLT_MAX)
        return INFINITY;
    if (value < -FLT_MAX)
        return -INFINITY;
    return (float)value;
}

// Finds the manager through upvalue 1 of the running C closure. OpenLuaState stores it there for
// the error handler and for each command, so this works only inside functions registered that way.
cShaderManager* Self(lua_State* L)
{
    return static_cast<cShaderManager*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// One global number that OpenLuaState sets in the Lua state before any script runs.
struct tConstant
{
    const char* m_name;
    double m_value;
};

// The numbers are written out here and not taken from the enumerators in ShaderRecords.h, so a
// changed value has to be changed in both places. PI is pi rounded to single precision, about
// 8.7e-8 above the double value.
const tConstant kConstants[] = {
    {"SHADER_BSP", 0}, {"SHADER_MESH", 1}, {"SHADER_FX", 2},
    {"PI", 3.1415927410125732},
    {"SHADER_NONE", 1}, {"SHADER_CW", 2}, {"SHADER_CCW", 3},
    {"SHADER_NEVER", 1}, {"SHADER_LESS", 2}, {"SHADER_EQUAL", 3}, {"SHADER_LESSEQUAL", 4},
    {"SHADER_GREATER", 5}, {"SHADER_NOTEQUAL", 6}, {"SHADER_GREATEREQUAL", 7}, {"SHADER_ALWAYS", 8},
    {"SHADER_DISABLE", 0}, {"SHADER_VERTEX_LIGHT", 1}, {"SHADER_CUSTOM", 2}, {"SHADER_VERTEX_COLOR", 3},
    {"SHADER_DEFAULT", 0}, {"SHADER_LIGHTMAP", 1}, {"SHADER_ENV", 2}, {"SHADER_PLANAR_ENV", 3},
    {"SHADER_SCREEN", 4},
    {"SHADER_ALPHATEST", 1}, {"SHADER_BLEND", 2},
    {"SHADER_ZERO", 1}, {"SHADER_ONE", 2}, {"SHADER_SRCCOLOR", 3}, {"SHADER_DESTCOLOR", 9},
    {"SHADER_INVSRCCOLOR", 4}, {"SHADER_INVDESTCOLOR", 10}, {"SHADER_SRCALPHA", 5}, {"SHADER_INVSRCALPHA", 6},
    {"SHADER_WRAP", 1}, {"SHADER_CLAMP", 3}, {"SHADER_MIRROR", 2},
    {"SHADER_ADD", 7}, {"SHADER_MODULATE", 4}, {"SHADER_DETAILOP", 5}, {"SHADER_ALPHABLEND", 14},
    {"SHADER_COMPONENT_X", 0}, {"SHADER_COMPONENT_Y", 1}, {"SHADER_COMPONENT_Z", 2},
    {"SHADER_COMPONENT_NORMAL", 3},
    {"SHADER_AXISX", 1}, {"SHADER_AXISY", 2}, {"SHADER_AXISZ", 4},
    {"SHADER_AXISU", 1}, {"SHADER_AXISV", 2},
};

// The wave kinds by name (letter case ignored); any other name is TIME.
const char* const kKindNames[SHADER_FUNC_KINDS] = {"SIN",   "TRIANGLE", "SQUARE", "SAWTOOTH", "INVSAWTOOTH",
                                                   "TIME",  "DOUBLESIN", "KEYFRAME", "TABLE", "WAVE",
                                                   "DIST",  "WAVEUV",   "DISTUV"};

// The index of the matching name is the kind number, so the order of kKindNames has to follow the
// SHADER_FUNC_ numbers. The whole name must match: "sin" finds SIN, while "SINE" falls through to
// TIME without a message, and the arguments after it are then counted as those of TIME.
int KindOf(const char* name)
{
    for (int kind = 0; kind < SHADER_FUNC_KINDS; ++kind)
        if (strcasecmp(name, kKindNames[kind]) == 0)
            return kind;
    return SHADER_FUNC_TIME;
}

// Failure texts of the Lua result codes, for files and for texts.
struct tChunkTexts
{
    const char* m_run;
    const char* m_file;
    const char* m_syntax;
    const char* m_memory;
    const char* m_handler;
};
// The texts are used as format strings with the file name as their one argument, so each needs
// exactly one %s. The same holds for kBufferTexts, where the argument is the script text itself.
const tChunkTexts kScriptTexts = {
    "Error while running the chunk in script: '%s'\n", "Error opening file : '%s'\n",
    "Syntax error during pre-compilation in script: '%s'\n", "Memory allocation error in script: '%s'\n",
    "Error while running _ERRORMESSAGE in script: '%s'\n"};
const tChunkTexts kBufferTexts = {
    "Error while running the chunk in buffer: '%s'\n", "Error opening the buffer: '%s'\n",
    "Syntax error during pre-compilation in buffer: '%s'\n", "Memory allocation error in buffer: '%s'\n",
    "Error while running _ERRORMESSAGE in buffer: '%s'\n"};
}

// The texts of a component command.
struct cShaderManager::tComponentTexts
{
    const char* m_function; // cited name, "MaterialDiffuse()"
    const char* m_parse;    // the function form did not parse
    const char* m_refused;  // the shader operation refused
};

// --- the state's checks and texts ---

void cShaderManager::GetStateString(int state, std::string& text)
{
    // The index is the bit number of the state, so the order here is tied to the SHADER_STATE_
    // values: session 1, shader 2, stage 4, blend 8, vertex deformation 16. State 7 prints the
    // first three lines, indented as a script would nest them, and state 0 prints "No State". The
    // text is appended to what the caller already has.
    static const char* const kBlocks[] = {"\nBeginShadersLoad()", "\n    BeginShader()", "\n        BeginStage()",
                                          "\n        BeginBlend()", "\n        BeginVertexDef()"};
    int any = 0;
    for (int bit = 0; bit < 5; ++bit)
        if (state & (1 << bit))
        {
            text += kBlocks[bit];
            any = 1;
        }
    if (!any)
        text += "\n No State";
    text += "\n";
}

// Composes the context text of a refusal, logs it and returns. It does not stop the script: the
// refused command simply ends and the next one runs. A shader, last shader or wanted state of -1
// leaves its part out. The returned reference is to m_lastErrorText, which the next call
// overwrites.
const std::string& cShaderManager::PostError(int shader, const char* function, const char* message,
                                             int wantedState, int lastShader)
{
    GUARD("cShaderManager::PostError");
    std::string& text = m_lastErrorText;
    text = "Error '";
    text += message ? message : "";
    text += "'. Context:\n";
    const cShader* current = GetShader(shader);
    if (shader != -1 && current)
        text += std::string("Shader: '") + current->m_name + "'\n";
    const cShader* last = GetShader(lastShader);
    if (lastShader != -1 && last)
        text += std::string("Last Shader: '") + last->m_name + "'\n";
    if (function)
        text += std::string("Script Function: '") + function + "'\n";
    // Both states are printed only for nesting errors, the case where CheckState passes the state
    // it wanted. Other refusals pass -1, since the nesting was right and would only add noise.
    if (wantedState != -1)
    {
        text += "Wanted State:";
        GetStateString(wantedState, text);
        text += "Current State:";
        GetStateString(m_nState, text);
    }
    // The text holds shader names and script messages, so it goes in as an argument. Used as the
    // format itself, a percent sign in a name would be read as a conversion.
    LogPrintf(LOG_SHADERMAN, "%s", text.c_str());
    return text;
    UNGUARD;
}

// The state must be equal to the wanted one, not merely contain it. Shader commands want 3
// (session and shader), stage commands 7, blend commands 11 and vertex-deformation commands 19.
// Cull() inside an open stage is therefore refused, because the state is 7 and not 3.
int cShaderManager::CheckState(int wanted, const char* function)
{
    if (m_nState == wanted)
        return 1;
    PostError(m_nCurrentShader, function, "Invalid invalid state for script function", wanted, m_nLastShader);
    return 0;
}

// Opens a block if its parent is the innermost block open. Stage, blend and vertex deformation all
// need exactly state 3, so they can follow one another within a shader but not nest: BeginBlend()
// in an open stage finds 7 and is refused. On refusal the state stays as it was.
int cShaderManager::SetState(int bit, const char* function)
{
    GUARD("cShaderManager::SetState");
    int needed;
    switch (bit)
    {
    case SHADER_STATE_SESSION: needed = 0; break;
    case SHADER_STATE_SHADER: needed = SHADER_STATE_SESSION; break;
    case SHADER_STATE_STAGE:
    case SHADER_STATE_BLEND:
    case SHADER_STATE_VERTEXDEF: needed = SHADER_STATE_SESSION | SHADER_STATE_SHADER; break;
    default:
        // The bit comes from the C++ callers and not from the script, so an unknown one is raised
        // as an internal error instead of being posted as a refusal.
        RAISE_ERROR(LOG_SHADERMAN, "Internal error in cShaderManger::SetState (), invalid state %d from function '%s'\n",
                    bit, function ? function : "");
    }
    if (!CheckState(needed, function))
        return 0;
    m_nState |= bit;
    return 1;
    UNGUARD;
}

// The counterpart of SetState. EndShader() with a stage still open finds state 7 where 3 is
// needed, posts the refusal and leaves both blocks open, so the script can still close the stage
// and then the shader. A bit that names no block returns 0 without a message.
int cShaderManager::ClearState(int bit, const char* function)
{
    if (bit != SHADER_STATE_SESSION && bit != SHADER_STATE_SHADER && bit != SHADER_STATE_STAGE &&
        bit != SHADER_STATE_BLEND && bit != SHADER_STATE_VERTEXDEF)
        return 0;
    // Each block closes only when it is the innermost one open.
    const int needed = bit == SHADER_STATE_SESSION ? SHADER_STATE_SESSION
                       : bit == SHADER_STATE_SHADER ? SHADER_STATE_SESSION | SHADER_STATE_SHADER
                                                    : SHADER_STATE_SESSION | SHADER_STATE_SHADER | bit;
    if (!CheckState(needed, function))
        return 0;
    m_nState &= ~bit;
    return 1;
}

// Checks the first count arguments against kinds, which needs one letter for each: 'n' wants a
// number, 's' wants something that is not a number. Further arguments are not looked at. The first
// mismatch is posted and ends the check.
int cShaderManager::CheckParams(lua_State* L, int count, const char* kinds, const char* function)
{
    char message[64];
    if (lua_gettop(L) < count)
    {
        snprintf(message, sizeof message, "Function need at least '%d' paramaters", count);
        PostError(m_nCurrentShader, function, message, -1, m_nLastShader);
        return 0;
    }
    for (int i = 0; i < count; ++i)
    {
        // lua_isnumber also accepts a string that reads as a number, so "12" passes for 'n' and is
        // refused for 's'. In the other direction, 's' lets tables, booleans and nil through,
        // which is why callers still handle a null from lua_tolstring or test the type.
        const int number = lua_isnumber(L, i + 1);
        if (number && kinds[i] != 'n')
            snprintf(message, sizeof message, "Parameter '%d' is not a string", i + 1);
        else if (!number && kinds[i] != 's')
            snprintf(message, sizeof message, "Parameter '%d' is not a number", i + 1);
        else
            continue;
        PostError(m_nCurrentShader, function, message, -1, m_nLastShader);
        return 0;
    }
    return 1;
}

// Between shaders the index is -1, set by EndShader, so the result can be null. The nesting checks
// look only at the state bits and say nothing about this, so the commands test the pointer as
// well.
cShader* cShaderManager::Current() const
{
    return GetShader(m_nCurrentShader);
}

// --- calling into Lua and back ---

int cShaderManager::RunCommand(lua_State* L, void (*body)(cShaderManager& manager, lua_State* L))
{
    cShaderManager* self = Self(L);
    bool failed = false;
    try
    {
        body(*self, L);
    }
    catch (...)
    {
        self->m_pendingError = std::current_exception();
        failed = true;
    }
    // lua_error may leave by a long jump, which runs no destructors and must not leave from inside
    // a catch block. The flag carries the failure out of the handler first.
    if (!failed)
        return 0;
    // Only plain data lives in this frame now: Lua may unwind it.
    lua_pushstring(L, "error report");
    return lua_error(L);
}

void cShaderManager::RaisePendingError()
{
    if (!m_pendingError)
        return;
    // The member is cleared before the throw. If it stayed set, ErrorMessage would keep silent
    // about later script errors and the next chunk would throw the old exception again.
    std::exception_ptr error = m_pendingError;
    m_pendingError = nullptr;
    std::rethrow_exception(error);
}

void cShaderManager::ErrorMessage(lua_State* L)
{
    // A failure report on its way out is not a script error.
    if (m_pendingError)
        return;
    const char* message = lua_tostring(L, 1);
    // A fixed buffer keeps this frame simple; a message longer than 511 characters is cut. An
    // error object that is neither string nor number gives null from lua_tostring and gets the
    // substitute text.
    char text[512];
    snprintf(text, sizeof text, "%s", message ? message : "(error object is not a string)");
    PostError(m_nCurrentShader, "???", text, -1, m_nLastShader);
}

// The handler that Lua calls with the error object, both as the global _ERRORMESSAGE and by way of
// PushErrorHandler. It leaves exactly one value on the stack and returns it, so the error object
// goes on to whoever made the protected call.
int cShaderManager::s_ErrorMessage(lua_State* L)
{
    cShaderManager* self = Self(L);
    lua_settop(L, 1);
    try
    {
        self->ErrorMessage(L);
    }
    catch (...)
    {
        // Here the exception is only stored and no Lua error is raised, since an error inside an
        // error handler would make Lua replace the original status with LUA_ERRERR.
        // RaisePendingError picks the exception up later.
        self->m_pendingError = std::current_exception();
    }
    return 1;
}

// Fetches the handler by its registry reference and not by its global name, so a script that
// assigns something else to _ERRORMESSAGE does not change what is pushed here.
void cShaderManager::PushErrorHandler()
{
    lua_rawgeti(m_luaState, LUA_REGISTRYINDEX, m_nHandlerRef);
}

// Tells whether the value on top of the stack is a function that a script defined. C functions are
// out at once; a Lua function is looked up in the table of reserved functions that OpenLuaState
// built. The stack is left as it was found.
int cShaderManager::IsScriptFunction()
{
    lua_State* L = m_luaState;
    if (lua_type(L, -1) != LUA_TFUNCTION || lua_iscfunction(L, -1))
        return 0;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_nReservedRef);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        return 1;
    }
    // The function value itself is the key, so a system function is recognised even when a script
    // has stored it under another name. The lookup replaces the copied key by its result, so two
    // values, table and result, are popped afterwards.
    lua_pushvalue(L, -2);
    lua_rawget(L, -2);
    const int reserved = lua_toboolean(L, -1);
    lua_pop(L, 2);
    return !reserved;
}

// Runs one text in the manager's Lua state and reports a failing status. kind chooses the set of
// messages: "script" takes those for files, any other word those for buffers. what is the name or
// text put into the message.
void cShaderManager::RunScriptChunk(const char* text, size_t length, const char* chunkName, int channel,
                                    const char* kind, const char* what)
{
    GUARD("cShaderManager::RunScriptChunk");
    const int status = RunChunk(m_luaState, text, length, chunkName);
    // This comes before the look at the status: a command that threw also ends the chunk with an
    // error status, and the original exception should reach the caller instead of a general
    // message about the chunk.
    RaisePendingError();
    if (status == 0)
        return;
    const tChunkTexts& texts = strcmp(kind, "script") == 0 ? kScriptTexts : kBufferTexts;
    const char* format = texts.m_run;
    switch (status)
    {
    case LUA_ERRSYNTAX: format = texts.m_syntax; break;
    case LUA_ERRMEM: format = texts.m_memory; break;
    case LUA_ERRERR: format = texts.m_handler; break;
    case LUA_ERRFILE: format = texts.m_file; break;
    default: break;
    }
    ErrorReport(__FILE__, __LINE__, kTraceName, channel, format, what);
    UNGUARD;
}

// Returns 0 for a null name or a file without data. The 1 says only that the text was handed to
// Lua, because RunScriptChunk passes no status back.
int cShaderManager::ExecuteScript(const char* fileName)
{
    GUARD("cShaderManager::ExecuteScript");
    if (!fileName)
        return 0;
    cGameFileBuffer file(fileName);
    if (!file.Data())
        return 0;
    // The leading @ is Lua's mark for a chunk that comes from a file: messages then cite the file
    // name and line instead of quoting the source text.
    std::string chunkName = std::string("@") + fileName;
    RunScriptChunk(file.Data(), file.Size(), chunkName.c_str(), LOG_SCRIPT, "script", fileName);
    if (!m_bNoNameList)
        UpdateShadersNameList(file.Data());
    return 1;
    UNGUARD;
}

int cShaderManager::ExecuteBuffer(const char* text)
{
    GUARD("cShaderManager::ExecuteBuffer");
    if (!text)
        return 0;
    const size_t length = strlen(text);
    // The leading = makes Lua cite the chunk name as it stands, so messages read "buffer" and not
    // the start of the text.
    RunScriptChunk(text, length, "=buffer", LOG_SHADERMAN, "buffer", text);
    if (!m_bNoNameList)
    {
        // The name list works on a copy, so the caller's constant text is not handed on. The copy
        // is released on both ways out; the catch block frees it and passes the exception on.
        char* copy = sstrdup(text);
        try
        {
            UpdateShadersNameList(copy);
        }
        catch (...)
        {
            SFREE(copy);
            throw;
        }
        SFREE(copy);
    }
    return 1;
    UNGUARD;
}

// --- component arguments ---

int cShaderManager::ParseFunction(lua_State* L, int* position, int* kind, std::vector<float>& params,
                                  const char* function)
{
    const int top = lua_gettop(L);
    int at = *position;
    if (lua_type(L, at) != LUA_TSTRING)
        return 0;
    size_t length = 0;
    const char* name = lua_tolstring(L, at, &length);
    if (length >= kMaxNameLength)
    {
        PostError(m_nCurrentShader, function, "Function name too long", -1, m_nLastShader);
        return -1;
    }
    *kind = KindOf(name);
    ++at;
    int count = cShaderFunctionManager::GetParamCount(*kind);
    if (count < 0)
    {
        // KEYFRAME and TABLE: a count N, then N keys; the keys are counted before any room is
        // made for them.
        if (at > top || !lua_isnumber(L, at))
            return 0;
        // The count is compared as a double, before any conversion to int. After it, top - at + 1
        // arguments remain and each key takes two numbers. "TABLE", 3 followed by six numbers
        // allows at most 6 / 2 = 3 keys, so it passes and count becomes 6; with five numbers the
        // limit is 2.5 and it is refused. Writing the first test as a negation also refuses NaN.
        const double keys = lua_tonumber(L, at);
        ++at;
        if (!(keys >= 1.0) || keys > (double)(top - at + 1) / 2.0)
            return 0;
        count = 2 * (int)keys;
    }
    params.clear();
    for (int k = 0; k < count; ++k, ++at)
    {
        if (at > top || !lua_isnumber(L, at))
            return 0;
        params.push_back(ToFloat(lua_tonumber(L, at)));
    }
    *position = at;
    return 1;
}

// Walks the arguments from first on and gives each component either a plain number or a function,
// through the two callbacks. With ("TABLE", 2, a, b, c, d, 0.5) component 0 takes arguments 1 to 6
// and component 1 takes the 0.5. Components without an argument are not touched, and arguments
// after the last component are ignored.
int cShaderManager::ParseComponents(lua_State* L, int first, int components, const tComponentTexts& texts,
                                    int (*number)(cShader& shader, int component, float value),
                                    int (*function)(cShader& shader, int component, int kind,
                                                    const float* params, int count))
{
    cShader* shader = Current();
    if (!shader)
        return 0;
    const int top = lua_gettop(L);
    std::vector<float> params;
    int position = first;
    for (int i = 0; i < components && position <= top; ++i)
    {
        // The number test comes first, so a string that reads as a number is taken as a value and
        // not as a kind name.
        if (lua_isnumber(L, position))
        {
            number(*shader, i, ToFloat(lua_tonumber(L, position)));
            ++position;
            continue;
        }
        int kind = 0;
        const int parsed = ParseFunction(L, &position, &kind, params, texts.m_function);
        // Components set before the bad argument keep their new values; only the rest of the call
        // is dropped. For -1 the refusal is already posted, and a second text would overwrite it
        // in m_lastErrorText.
        if (parsed <= 0)
        {
            if (parsed == 0)
                PostError(m_nCurrentShader, texts.m_function, texts.m_parse, -1, m_nLastShader);
            return 0;
        }
        if (!function(*shader, i, kind, params.data(), (int)params.size()))
        {
            PostError(m_nCurrentShader, texts.m_function, texts.m_refused, -1, m_nLastShader);
            return 0;
        }
    }
    return 1;
}

// --- the commands ---

void cShaderManager::BeginShader(lua_State* L)
{
    SetState(SHADER_STATE_SHADER, "BeginShader()");
}

void cShaderManager::BufferType(lua_State* L)
{
    cShader* shader = Current();
    if (CheckState(3, "BufferType()") && CheckParams(L, 1, "n", "BufferType()") && shader)
        shader->m_nType = ToInt(lua_tonumber(L, 1));
}

// Shared by the commands that just switch on one shader flag. The bit is added to those already
// set, so repeating a command changes nothing, and the order of the flag commands does not matter.
void cShaderManager::FlagCommand(lua_State* L, int flag, const char* function)
{
    cShader* shader = Current();
    if (CheckState(3, function) && shader)
        shader->m_nFlags |= flag;
}

void cShaderManager::BackShader(lua_State* L)
{
    cShader* shader = Current();
    if (!CheckState(3, "BackShader()") || !CheckParams(L, 1, "s", "BackShader()") || !shader)
        return;
    // The buffer of SHADER_BACK_NAME_SIZE, 36 bytes, includes the terminating zero, so 35
    // characters is the longest name accepted. A table or nil passes the 's' check but gives a
    // null name here, and is refused with the same text.
    size_t length = 0;
    const char* name = lua_tolstring(L, 1, &length);
    // A cut name would name another shader.
    if (!name || length >= sizeof shader->m_backShaderName)
    {
        PostError(m_nCurrentShader, "BackShader()", "Back shader name too long", -1, m_nLastShader);
        return;
    }
    memcpy(shader->m_backShaderName, name, length + 1);
}

void cShaderManager::Cull(lua_State* L)
{
    cShader* shader = Current();
    if (CheckState(3, "Cull()") && CheckParams(L, 1, "n", "Cull()") && shader)
        shader->m_nCull = ToInt(lua_tonumber(L, 1));
}

void cShaderManager::ZFunc(lua_State* L)
{
    cShader* shader = Current();
    if (CheckState(3, "ZFunc()") && CheckParams(L, 1, "n", "ZFunc()") && shader)
        shader->m_nZBufferFunction = ToInt(lua_tonumber(L, 1));
}

// The argument is read by the binding with lua_tonumber, which gives 0 for a missing or
// non-numeric one, so Material() without an argument selects index 0. TessSize gets its value in
// the same way.
void cShaderManager::Material(int index)
{
    cShader* shader = Current();
    if (CheckState(3, "Material()") && shader)
        shader->SetMaterial(index);
}

void cShaderManager::TessSize(float size)
{
    cShader* shader = Current();
    if (CheckState(3, "TessSize()") && shader)
        shader->SetTessSize(size);
}

void cShaderManager::DontCastShadows(lua_State* L)
{
    cShader* shader = Current();
    if (CheckState(3, "DontCastShadows()") && shader)
        shader->DontCastShadows();
}

void cShaderManager::SkyShaderCommand(lua_State* L)
{
    cShader* shader = Current();
    if (CheckState(3, "SkyShader()") && shader)
        shader->SkyShader();
}

// Each stage block of the script starts a pass of its own in the shader, with one stage in it; the
// commands up to EndStage() then act on that one.
void cShaderManager::BeginStage(lua_State* L)
{
    if (!SetState(SHADER_STATE_STAGE, "BeginStage()"))
        return;
    cShader* shader = Current();
    if (!shader || !shader->AddPass())
    {
        PostError(m_nCurrentShader, "BeginStage()", "Too many stages", -1, m_nLastShader);
        // The block was opened before it was known that the pass fits, so it is closed again. The
        // remaining commands of this stage then find state 3 instead of 7, and each posts a
        // refusal instead of changing the previous stage.
        m_nState &= ~SHADER_STATE_STAGE;
        return;
    }
    shader->AddStage();
}

void cShaderManager::VoidTexture(lua_State* L)
{
    cShader* shader = Current();
    if (!CheckState(7, "VoidTexture()") || !CheckParams(L, 2, "nn", "VoidTexture()") || !shader)
        return;
    if (!shader->VoidTexture(ToInt(lua_tonumber(L, 1)), ToInt(lua_tonumber(L, 2))))
        PostError(m_nCurrentShader, "VoidTexture()", "Can't create a void texture", -1, m_nLastShader);
}

namespace
{
// Adds one texture by name; composes the refusal (a name too long for any file, or one that
// could not be loaded). 1 added.
int AddNamedTexture(cShaderManager& manager, cShader& shader, const char* name, size_t length, int mode,
                    float period, const char* function)
{
    if (length >= kMaxNameLength)
    {
        manager.PostError(manager.m_nCurrentShader, function, "Texture name too long", -1, manager.m_nLastShader);
        return 0;
    }
    if (shader.AddTexture(name, mode, period))
        return 1;
    const std::string message =
        std::string("Texture '") + name + "' was not found or too many textures in one stage";
    manager.PostError(manager.m_nCurrentShader, function, message.c_str(), -1, manager.m_nLastShader);
    return 0;
}
}

void cShaderManager::Texture(lua_State* L)
{
    // Without textures the texture commands do nothing at all.
    if (!m_bLoadTextures)
        return;
    cShader* shader = Current();
    if (!CheckState(7, "Texture()") || !CheckParams(L, 1, "s", "Texture()") || !shader)
        return;
    size_t length = 0;
    const char* name = lua_tolstring(L, 1, &length);
    AddNamedTexture(*this, *shader, name ? name : "", length, SHADER_ANIM_TEXTURE, 1.0f, "Texture()");
}

void cShaderManager::TextureAnim(lua_State* L, int mode, const char* function)
{
    // This exit comes before the nesting and argument checks, as in Texture, so without textures a
    // misplaced command is not reported either.
    if (!m_bLoadTextures)
        return;
    cShader* shader = Current();
    // Demands a period and at least two names, since one picture makes no animation. Only the
    // first two names must not read as numbers; those from the fourth argument on may be numbers.
    if (!CheckState(7, function) || !CheckParams(L, 3, "nss", function) || !shader)
        return;
    const float period = ToFloat(lua_tonumber(L, 1));
    const int top = lua_gettop(L);
    for (int i = 2; i <= top; ++i)
    {
        // CheckParams lets any non-number through for 's', and the arguments after the third have
        // not been checked at all, so the type is tested here. Lua turns a number into its text.
        // Names added before a bad one stay in the stage.
        const int type = lua_type(L, i);
        if (type != LUA_TSTRING && type != LUA_TNUMBER)
        {
            PostError(m_nCurrentShader, function, "Texture name expected.", -1, m_nLastShader);
            return;
        }
        size_t length = 0;
        const char* name = lua_tolstring(L, i, &length);
        if (!AddNamedTexture(*this, *shader, name, length, mode, period, function))
            return;
    }
}

// Shared by three commands that set one number: which is 0 for MappingSource(), 1 for
// AddressMode() and 2 for ColorGen(). The value is passed on as the script gave it, converted to
// int but not checked against the known constants.
void cShaderManager::StageValue(lua_State* L, int which, const char* function)
{
    cShader* shader = Current();
    if (!CheckState(7, function) || !CheckParams(L, 1, "n", function) || !shader)
        return;
    const int value = ToInt(lua_tonumber(L, 1));
    if (which == 0)
        shader->SetMappingSource(value);
    else if (which == 1)
        shader->SetTextureAddressMode(value);
    else
        shader->SetLightType(value);
}

void cShaderManager::StageOp(lua_State* L)
{
    cShader* shader = Current();
    if (!CheckState(7, "StageOp()") || !CheckParams(L, 1, "n", "StageOp()") || !shader)
        return;
    if (!shader->AddOp(ToInt(lua_tonumber(L, 1))))
        PostError(m_nCurrentShader, "StageOp()", "StageOp allready set", -1, m_nLastShader);
}

// Takes no arguments: which is 0 for AlphaSource() and 1 for Noresize(). Both only switch
// something on.
void cShaderManager::StageFlag(lua_State* L, int which, const char* function)
{
    cShader* shader = Current();
    if (!CheckState(7, function) || !shader)
        return;
    if (which == 0)
        shader->SetAlphaSource();
    else
        shader->SetNoresize();
}

// which is the index into kTexts and selects the setters too, so the bindings, the table and the
// switch must agree: 0 diffuse with four components, 1 specular and 2 emissive with three, and 3
// shines with a single one. The lambdas capture nothing, which is what lets them be passed as
// plain function pointers.
void cShaderManager::MaterialColor(lua_State* L, int which)
{
    static const tComponentTexts kTexts[4] = {
        {"MaterialDiffuse()", "Error while parsing in function paramaters",
         "MaterialDiffuse allready set or too many math functions loaded."},
        {"MaterialSpecular()", "Error while parsing in function paramaters",
         "MaterialSpecular allready set or too many math functions loaded"},
        {"MaterialEmissive()", "Error while parsing in function paramaters",
         "MaterialEmissive allready set or too many math functions loaded"},
        {"MaterialShines()", "Error while parsing in function paramaters",
         "MaterialShines allready set or too many math functions loaded"},
    };
    const tComponentTexts& texts = kTexts[which];
    if (!CheckState(7, texts.m_function))
        return;
    switch (which)
    {
    case 0:
        ParseComponents(
            L, 1, 4, texts, [](cShader& s, int i, float v) { return s.SetDiffuseRirar(i, v); },
            [](cShader& s, int i, int k, const float* p, int n) { return s.SetDiffuseFunc(i, k, p, n); });
        break;
    case 1:
        ParseComponents(
            L, 1, 3, texts, [](cShader& s, int i, float v) { return s.SetSpecularRirar(i, v); },
            [](cShader& s, int i, int k, const float* p, int n) { return s.SetSpecularFunc(i, k, p, n); });
        break;
    case 2:
        ParseComponents(
            L, 1, 3, texts, [](cShader& s, int i, float v) { return s.SetEmissiveRirar(i, v); },
            [](cShader& s, int i, int k, const float* p, int n) { return s.SetEmissiveFunc(i, k, p, n); });
        break;
    default:
        ParseComponents(
            L, 1, 1, texts, [](cShader& s, int, float v) { return s.SetShinesRirar(v); },
            [](cShader& s, int, int k, const float* p, int n) { return s.SetShinesFunc(k, p, n); });
        break;
    }
}

void cShaderManager::TextureDeformation(lua_State* L, int type)
{
    const char* function = type == SHADER_TEXTURE_ROTATE  ? "Roate()"
                           : type == SHADER_TEXTURE_SCALE ? "Scale()"
                                                          : "Translate()";
    const tComponentTexts texts = {function, "Error while parsing function parameters",
                                   type == SHADER_TEXTURE_TRANSLATE ? "Too many math functions"
                                                                    : "Too many math functions loaded"};
    cShader* shader = Current();
    if (!CheckState(7, function) || !shader)
        return;
    // The deformation is added first, because the component setters that follow carry no index for
    // it. If an argument then fails to parse, the deformation stays in the stage with the
    // components set so far.
    if (!shader->AddTextureDeformation(type))
    {
        PostError(m_nCurrentShader, function, "Too many texture deformations", -1, m_nLastShader);
        return;
    }
    // The number of arguments that can take effect: three for a rotation, four for a scale and two
    // for a translation. Fewer may be given; the remaining components then keep the values of a
    // new deformation.
    const int components = type == SHADER_TEXTURE_ROTATE ? 3 : type == SHADER_TEXTURE_SCALE ? 4 : 2;
    ParseComponents(
        L, 1, components, texts, [](cShader& s, int i, float v) { return s.SetTextureDefRirar(i, v); },
        [](cShader& s, int i, int k, const float* p, int n) { return s.SetTextureDefParamFunc(i, k, p, n); });
}

// Closes the block first and then looks at the result. The message about a stage with neither
// texture nor ColorGen is only a report: the stage is closed and its pass stays in the shader.
void cShaderManager::EndStage(lua_State* L)
{
    if (!ClearState(SHADER_STATE_STAGE, "EndStage()"))
        return;
    // Without textures loaded no stage has one; there is nothing to tell the script then.
    const cPass* pass = Current() ? Current()->GetCurrentPass() : nullptr;
    if (m_bLoadTextures && pass && pass->m_nLightType == SHADER_DISABLE && pass->m_stage[0].nTextures == 0)
        PostError(m_nCurrentShader, "EndStage()", "Stages must have textures or ColorGen", -1, m_nLastShader);
}

// Checks the nesting, then its argument, then whether the shader accepts a blend. A failure in
// either of the last two closes the block again, so SrcBlend(), DestBlend() and AlphaCompare()
// that follow are refused and cannot alter a blend set earlier.
void cShaderManager::BeginBlend(lua_State* L)
{
    if (!SetState(SHADER_STATE_BLEND, "BeginBlend()"))
        return;
    cShader* shader = Current();
    if (!CheckParams(L, 1, "n", "BeginBlend()") || !shader)
    {
        m_nState &= ~SHADER_STATE_BLEND;
        return;
    }
    if (!shader->AddBlend(ToInt(lua_tonumber(L, 1))))
    {
        PostError(m_nCurrentShader, "BeginBlend()", "Blending was allready set", -1, m_nLastShader);
        m_nState &= ~SHADER_STATE_BLEND;
    }
}

// source is 1 for SrcBlend() and 0 for DestBlend(). The number goes unchecked into the chosen
// coefficient of the shader's blend.
void cShaderManager::BlendFactor(lua_State* L, int source)
{
    const char* function = source ? "SrcBlend()" : "DestBlend()";
    cShader* shader = Current();
    if (!CheckState(11, function) || !CheckParams(L, 1, "n", function) || !shader || !shader->m_blend)
        return;
    (source ? shader->m_blend->srcCoef : shader->m_blend->destCoef) = ToInt(lua_tonumber(L, 1));
}

void cShaderManager::AlphaCompare(lua_State* L)
{
    static const tComponentTexts kTexts = {
        "AlphaCompare()", "Error while parsing in function paramaters",
        "Too many math functions loaded or AlphaCompare allready has a function"};
    if (!CheckState(11, kTexts.m_function))
        return;
    // The reference is kept as an int, so a plain number loses its fraction: 127.9 sets 127. A
    // function argument goes with its float parameters to SetAlphaCompFunc instead.
    ParseComponents(
        L, 1, 1, kTexts, [](cShader& s, int, float v) { return s.SetAlphaCompRirar(ToInt(v)); },
        [](cShader& s, int, int k, const float* p, int n) { return s.SetAlphaCompFunc(k, p, n); });
}

void cShaderManager::EndBlock(lua_State* L, int bit, const char* function)
{
    ClearState(bit, function);
}

// Unlike BeginBlend, the block stays open after a refusal, so the commands up to EndVertexDef()
// still pass their nesting check.
void cShaderManager::BeginVertexDef(lua_State* L)
{
    if (!SetState(SHADER_STATE_VERTEXDEF, "BeginVertexDef()"))
        return;
    cShader* shader = Current();
    // A second block adds to the deformation that exists.
    if (shader && !shader->AddVertexDeformation())
        PostError(m_nCurrentShader, "BeginVertexDef()", "Vertex Deformation was allready set", -1, m_nLastShader);
}

// Adds one function to a component. The arguments are the component, the kind name and the numbers
// of that kind, so parsing starts at argument 2. At least four arguments are demanded before any
// of this.
void cShaderManager::DefFunc(lua_State* L)
{
    static const char kParse[] = "Error while parsing in function paramaters";
    cShader* shader = Current();
    if (!CheckState(19, "DefFunc()") || !CheckParams(L, 4, "nsnn", "DefFunc()") || !shader)
        return;
    const int component = ToInt(lua_tonumber(L, 1));
    int position = 2, kind = 0;
    std::vector<float> params;
    // The component selects a row in arrays of SHADER_MAX_COMPONENTS entries, so it is checked
    // here, before it reaches the shader. ToInt saturates, so a huge number becomes INT_MAX and is
    // refused as well.
    if (component < 0 || component >= SHADER_MAX_COMPONENTS)
    {
        PostError(m_nCurrentShader, "DefFunc()", kParse, -1, m_nLastShader);
        return;
    }
    const int parsed = ParseFunction(L, &position, &kind, params, "DefFunc()");
    if (parsed <= 0)
    {
        if (parsed == 0)
            PostError(m_nCurrentShader, "DefFunc()", kParse, -1, m_nLastShader);
        return;
    }
    if (!shader->AddVertexDefFunc(component, kind, params.data(), (int)params.size()))
        PostError(m_nCurrentShader, "DefFunc()", "Too many deformation functions.", -1, m_nLastShader);
}

// Sets the operation that joins two functions of a component. When the functions are folded, 4
// (SHADER_MODULATE) multiplies and any other number adds, so the value itself is not checked here.
void cShaderManager::DefOp(lua_State* L)
{
    cShader* shader = Current();
    if (!CheckState(19, "DefOp()") || !CheckParams(L, 2, "nn", "DefOp()") || !shader)
        return;
    const int component = ToInt(lua_tonumber(L, 1));
    if (component < 0 || component >= SHADER_MAX_COMPONENTS)
    {
        PostError(m_nCurrentShader, "DefOp()", "Error while parsing in function paramaters", -1, m_nLastShader);
        return;
    }
    if (!shader->AddVertexDefOp(component, ToInt(lua_tonumber(L, 2))))
        PostError(m_nCurrentShader, "DefOp()", "Too many deformation functions.", -1, m_nLastShader);
}

void cShaderManager::EndShader(lua_State* L)
{
    if (!ClearState(SHADER_STATE_SHADER, "EndShader()"))
        return;
    // Remembers the finished shader so that an error between two shaders can still name the "Last
    // Shader" in its context. With the index at -1 the commands no longer reach the finished one.
    m_nLastShader = m_nCurrentShader;
    m_nCurrentShader = -1;
}

// --- bindings ---

#define SHADER_COMMAND(name, statement)                                                            \
    static int s_##name(lua_State* L)                                                              \
    {                                                                                              \
        return cShaderManager::RunCommand(L, [](cShaderManager& m, lua_State* L) { statement; });  \
    }

// The commands as Lua sees them: each a closure over the manager.
struct tShaderCommands
{
    // Each line makes a static function with the signature Lua wants and runs its statement
    // through RunCommand. The statement becomes a lambda without captures, so it may use only m, L
    // and constants. The quoted name is what refusals cite.
    SHADER_COMMAND(BeginShader, m.BeginShader(L))
    SHADER_COMMAND(BufferType, m.BufferType(L))
    SHADER_COMMAND(Line, m.FlagCommand(L, SHADER_FLAG_LINE, "Line()"))
    SHADER_COMMAND(PolygonOffset, m.FlagCommand(L, SHADER_FLAG_POLYGONOFFSET, "PolygonOffset()"))
    SHADER_COMMAND(BackShader, m.BackShader(L))
    SHADER_COMMAND(Cull, m.Cull(L))
    SHADER_COMMAND(NoMipMap, m.FlagCommand(L, SHADER_FLAG_NOMIPMAP, "NoMipMap()"))
    SHADER_COMMAND(Mirror, m.FlagCommand(L, SHADER_FLAG_MIRROR, "Mirror()"))
    SHADER_COMMAND(ZFunc, m.ZFunc(L))
    SHADER_COMMAND(ZWriteDisable, m.FlagCommand(L, SHADER_FLAG_ZWRITEDISABLE, "ZWriteDisable()"))
    SHADER_COMMAND(FogDisable, m.FlagCommand(L, SHADER_FLAG_FOGDISABLE, "FogDisable()"))
    SHADER_COMMAND(LightMap, m.FlagCommand(L, SHADER_FLAG_LIGHTMAP, "LightMap()"))
    SHADER_COMMAND(Material, m.Material(ToInt(lua_tonumber(L, 1))))
    SHADER_COMMAND(TessSize, m.TessSize(ToFloat(lua_tonumber(L, 1))))
    SHADER_COMMAND(DontCastShadows, m.DontCastShadows(L))
    SHADER_COMMAND(SkyShader, m.SkyShaderCommand(L))
    SHADER_COMMAND(BeginStage, m.BeginStage(L))
    SHADER_COMMAND(VoidTexture, m.VoidTexture(L))
    SHADER_COMMAND(Texture, m.Texture(L))
    SHADER_COMMAND(TextureAnim, m.TextureAnim(L, SHADER_ANIM_TEXTURE, "TextureAnim()"))
    SHADER_COMMAND(TextureAnimMirror, m.TextureAnim(L, SHADER_ANIM_TEXTURE_MIRROR, "TextureAnimMirror()"))
    SHADER_COMMAND(MappingSource, m.StageValue(L, 0, "MappingSource()"))
    SHADER_COMMAND(StageOp, m.StageOp(L))
    SHADER_COMMAND(AlphaSource, m.StageFlag(L, 0, "AlphaSource()"))
    SHADER_COMMAND(ColorGen, m.StageValue(L, 2, "ColorGen()"))
    SHADER_COMMAND(MaterialDiffuse, m.MaterialColor(L, 0))
    SHADER_COMMAND(MaterialSpecular, m.MaterialColor(L, 1))
    SHADER_COMMAND(MaterialEmissive, m.MaterialColor(L, 2))
    SHADER_COMMAND(MaterialShines, m.MaterialColor(L, 3))
    SHADER_COMMAND(Rotate, m.TextureDeformation(L, SHADER_TEXTURE_ROTATE))
    SHADER_COMMAND(Scale, m.TextureDeformation(L, SHADER_TEXTURE_SCALE))
    SHADER_COMMAND(Translate, m.TextureDeformation(L, SHADER_TEXTURE_TRANSLATE))
    SHADER_COMMAND(AddressMode, m.StageValue(L, 1, "AddressMode()"))
    SHADER_COMMAND(Noresize, m.StageFlag(L, 1, "Noesize()"))
    SHADER_COMMAND(EndStage, m.EndStage(L))
    SHADER_COMMAND(BeginBlend, m.BeginBlend(L))
    SHADER_COMMAND(SrcBlend, m.BlendFactor(L, 1))
    SHADER_COMMAND(DestBlend, m.BlendFactor(L, 0))
    SHADER_COMMAND(AlphaCompare, m.AlphaCompare(L))
    SHADER_COMMAND(EndBlend, m.EndBlock(L, SHADER_STATE_BLEND, "EndBlend()"))
    SHADER_COMMAND(BeginVertexDef, m.BeginVertexDef(L))
    SHADER_COMMAND(DefFunc, m.DefFunc(L))
    SHADER_COMMAND(DefOp, m.DefOp(L))
    SHADER_COMMAND(EndVertexDef, m.EndBlock(L, SHADER_STATE_VERTEXDEF, "EndVertexDef()"))
    SHADER_COMMAND(EndShader, m.EndShader(L))
};

// Builds both the Lua name and the function from the same word, so a script command and its
// binding cannot drift apart.
#define SHADER_ENTRY(name) {#name, tShaderCommands::s_##name}

namespace
{
const luaL_Reg kCommands[] = {
    SHADER_ENTRY(BeginShader),     SHADER_ENTRY(BufferType),       SHADER_ENTRY(Line),
    SHADER_ENTRY(PolygonOffset),   SHADER_ENTRY(BackShader),       SHADER_ENTRY(Cull),
    SHADER_ENTRY(NoMipMap),        SHADER_ENTRY(Mirror),           SHADER_ENTRY(ZFunc),
    SHADER_ENTRY(ZWriteDisable),   SHADER_ENTRY(FogDisable),       SHADER_ENTRY(LightMap),
    SHADER_ENTRY(Material),        SHADER_ENTRY(TessSize),         SHADER_ENTRY(DontCastShadows),
    SHADER_ENTRY(SkyShader),       SHADER_ENTRY(BeginStage),       SHADER_ENTRY(VoidTexture),
    SHADER_ENTRY(Texture),         SHADER_ENTRY(TextureAnim),      SHADER_ENTRY(TextureAnimMirror),
    SHADER_ENTRY(MappingSource),   SHADER_ENTRY(StageOp),          SHADER_ENTRY(AlphaSource),
    SHADER_ENTRY(ColorGen),        SHADER_ENTRY(MaterialDiffuse),  SHADER_ENTRY(MaterialSpecular),
    SHADER_ENTRY(MaterialEmissive), SHADER_ENTRY(MaterialShines),  SHADER_ENTRY(Rotate),
    SHADER_ENTRY(Scale),           SHADER_ENTRY(Translate),        SHADER_ENTRY(AddressMode),
    SHADER_ENTRY(Noresize),        SHADER_ENTRY(EndStage),         SHADER_ENTRY(BeginBlend),
    SHADER_ENTRY(SrcBlend),        SHADER_ENTRY(DestBlend),        SHADER_ENTRY(AlphaCompare),
    SHADER_ENTRY(EndBlend),        SHADER_ENTRY(BeginVertexDef),   SHADER_ENTRY(DefFunc),
    SHADER_ENTRY(DefOp),           SHADER_ENTRY(EndVertexDef),     SHADER_ENTRY(EndShader),
};
// A command needs a line in tShaderCommands and one in this table. The count catches an entry lost
// or added by accident and has to be raised together with the table.
static_assert(sizeof kCommands / sizeof kCommands[0] == 45);
}

// Builds the Lua state in a fixed order: libraries, constants, error handler, commands, and last
// the table of reserved functions. The closures hold a bare pointer to this manager, so it must
// stay at its address for as long as the state is used.
void cShaderManager::OpenLuaState()
{
    GUARD("cShaderManager::OpenLuaState");
    lua_State* L = NewLuaState();
    if (!L)
        RAISE_ERROR(LOG_SHADERMAN, "Out of memory for the shader scripts\n");
    m_luaState = L;
    OpenLua4Libraries(L, LUALIB_BASE | LUALIB_TABLE | LUALIB_IO | LUALIB_STRING | LUALIB_MATH | LUALIB_DEBUG);
    // After the libraries, whose math names set PI in double precision.
    for (const tConstant& constant : kConstants)
    {
        lua_pushnumber(L, constant.m_value);
        lua_setglobal(L, constant.m_name);
    }
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, s_ErrorMessage, 1);
    // The closure is needed twice. luaL_ref pops the copy and keeps it in the registry for
    // PushErrorHandler, and lua_setglobal then pops the original.
    lua_pushvalue(L, -1);
    m_nHandlerRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_setglobal(L, "_ERRORMESSAGE");
    for (const luaL_Reg& command : kCommands)
    {
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, command.func, 1);
        lua_setglobal(L, command.name);
    }
    // Every function the state has now is the system's own, never a shader definition.
    lua_newtable(L);
    // Collects the functions among the globals, each as a key with the value true, for
    // IsScriptFunction. This must stay after the registration of libraries and commands and before
    // the first script runs, or a script's own definitions would count as reserved.
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX))
    {
        if (lua_type(L, -1) == LUA_TFUNCTION)
        {
            lua_pushvalue(L, -1);
            lua_pushboolean(L, 1);
            // The stack now holds the table, the key, the value, the copy of the function and
            // true, so the table is at -5. The assignment removes the last two.
            lua_rawset(L, -5);
        }
        // Only the value is popped; lua_next needs the key left on top to find the following
        // entry. After the last one it removes the key itself, leaving the table on top for
        // luaL_ref.
        lua_pop(L, 1);
    }
    m_nReservedRef = luaL_ref(L, LUA_REGISTRYINDEX);
    UNGUARD;
}
