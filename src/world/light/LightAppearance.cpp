// cLightAppearance: the appearance records, their script commands and the on flag over time.

#include "world/light/LightAppearance.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/script/Lua4Compat.h"
#include "foundation/script/ScriptRunner.h"

// Turns a Lua definition text into a table of light appearances and works out from it whether a
// light is on at a given time. LoadBuffer or LoadScript empties the table and runs the text;
// CreateAppearance then opens a record and makes it m_current, and the other commands fill in that
// record, so their order in the text matters. After loading, m_current is -1 and the table is only
// read: GetStyle classes a record, and UpdateParams picks a pattern character from the elapsed
// time. The static command functions reach their object through a closure upvalue.
extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

#include <cmath>
#include <cstring>

// The order of this text fixes the indices: "normal" is 0, "on" 1, "off" 2, up to "fire_throb03"
// at 15. An entry inserted in the middle would shift those after it under the lights that carry
// them. "normal" has no pattern and leaves a light's flag alone. The throb_on and throb_off
// entries play once and end in 1 and 0, the state they then hold.
const char* const cLightAppearance::s_builtIn =
    "CreateAppearance (\"normal\");\n"
    "CreateAppearance (\"on\");\n"
    "AppearanceSwitch (1, \"1\");\n"
    "CreateAppearance (\"off\");\n"
    "AppearanceSwitch (1, \"0\");\n"
    "CreateAppearance (\"throb01\");\n"
    "AppearanceSwitch (7, \"10\");\n"
    "AppearanceType (APPEARANCE_REPEAT);\n"
    "CreateAppearance (\"throb02\");\n"
    "AppearanceSwitch (7, \"1010000\");\n"
    "AppearanceType (APPEARANCE_REPEAT);\n"
    "CreateAppearance (\"throb03\");\n"
    "AppearanceSwitch (7, \"0101111\");\n"
    "AppearanceType (APPEARANCE_REPEAT);\n"
    "CreateAppearance (\"fast_throb01\");\n"
    "AppearanceSwitch (14, \"10\");\n"
    "AppearanceType (APPEARANCE_REPEAT);\n"
    "CreateAppearance (\"fast_throb02\");\n"
    "AppearanceSwitch (14, \"10100000000000\");\n"
    "AppearanceType (APPEARANCE_REPEAT);\n"
    "CreateAppearance (\"fast_throb03\");\n"
    "AppearanceSwitch (14, \"01011111111111\");\n"
    "AppearanceType (APPEARANCE_REPEAT);\n"
    "CreateAppearance (\"throb_on01\");\n"
    "AppearanceSwitch (14, \"10100001\");\n"
    "CreateAppearance (\"throb_on02\");\n"
    "AppearanceSwitch (14, \"11101011110101\");\n"
    "CreateAppearance (\"throb_off01\");\n"
    "AppearanceSwitch (14, \"0101010\");\n"
    "CreateAppearance (\"throb_off02\");\n"
    "AppearanceSwitch (14, \"000100010\");\n"
    "CreateAppearance (\"fire_throb01\");\n"
    "AppearanceSwitch (14, \"001101001\");\n"
    "AppearanceType (APPEARANCE_REPEAT);\n"
    "CreateAppearance (\"fire_throb02\");\n"
    "AppearanceSwitch (14, \"011001001010011\");\n"
    "AppearanceType (APPEARANCE_REPEAT);\n"
    "CreateAppearance (\"fire_throb03\");\n"
    "AppearanceSwitch (14, \"1100110101000110001010100\");\n"
    "AppearanceType (APPEARANCE_REPEAT);\n";

namespace
{
// The terminating zero is copied too, so "on" takes 3 bytes. text must not be null, which the
// callers check; the record that receives the copy owns it until SFREE.
char* CopyText(const char* text)
{
    GUARD("CopyText");
    const size_t length = strlen(text);
    char* copy = static_cast<char*>(SMALLOC(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
    UNGUARD;
}

// Steady: no pattern, or one that never changes between on and off.
int PatternSwitches(const tLightAppearance& a)
{
    if (!a.m_pattern)
        return 0;
    // One pass notes which kinds of character occur: "10" sets both flags and switches, "111" sets
    // one and is steady, and an empty pattern sets neither.
    bool on = false, off = false;
    for (int i = 0; i < a.m_patternLength; ++i)
        (a.m_pattern[i] == '1' ? on : off) = true;
    return on && off;
}
} // namespace

cLightAppearance::cLightAppearance() : m_count(0), m_lua(nullptr), m_current(-1)
{
    GUARD("cLightAppearance::cLightAppearance");
    // ClearRecord frees every pointer that is not null, so the records must be zero before the
    // first load.
    memset(m_records, 0, sizeof(m_records));
    m_lua = NewLuaState();
    if (!m_lua)
        RAISE_ERROR(LOG_LIGHTENGINE, "cLightAppearance: no Lua state\n");
    OpenLua4Libraries(m_lua, LUALIB_ALL_SAFE);
    lua_checkstack(m_lua, 1024);
    lua_pushnumber(m_lua, APPEARANCE_NORMAL);
    lua_setglobal(m_lua, "APPEARANCE_NORMAL");
    lua_pushnumber(m_lua, APPEARANCE_REPEAT);
    lua_setglobal(m_lua, "APPEARANCE_REPEAT");
    const struct
    {
        const char* m_name;
        lua_CFunction m_function;
    } commands[] = {{"CreateAppearance", s_CreateAppearance},
                    {"AppearanceSwitch", s_AppearanceSwitch},
                    {"AppearanceColor", s_AppearanceColor},
                    {"AppearanceType", s_AppearanceType},
                    {"_ERRORMESSAGE", s_ErrorMessage}};
    // Each command is a closure whose single upvalue is this object, which Self reads back. The
    // Lua state thus holds a raw pointer, and the object must stay at its address while the state
    // lives.
    for (const auto& c : commands)
    {
        lua_pushlightuserdata(m_lua, this);
        lua_pushcclosure(m_lua, c.m_function, 1);
        lua_setglobal(m_lua, c.m_name);
    }
    UNGUARD;
}

cLightAppearance::~cLightAppearance()
{
    GUARD("cLightAppearance::~cLightAppearance");
    for (tLightAppearance& record : m_records)
        ClearRecord(record);
    m_count = 0;
    if (m_lua)
        lua_close(m_lua);
    m_lua = nullptr;
    UNGUARD;
}

// Leaves the record all zero, so a second call finds nothing to free. Zero is also
// APPEARANCE_NORMAL, which is why an appearance without an AppearanceType command plays once.
void cLightAppearance::ClearRecord(tLightAppearance& record)
{
    GUARD("cLightAppearance::ClearRecord");
    if (record.m_name)
        SFREE(record.m_name);
    if (record.m_pattern)
        SFREE(record.m_pattern);
    if (record.m_colourKeys)
        SFREE(record.m_colourKeys);
    memset(&record, 0, sizeof(record));
    UNGUARD;
}

cLightAppearance* cLightAppearance::Self(lua_State* L)
{
    return static_cast<cLightAppearance*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Null while m_current is -1, which makes the commands after a refused CreateAppearance do nothing
// instead of changing the record before it.
tLightAppearance* cLightAppearance::Current()
{
    return m_current >= 0 && m_current < kLightAppearanceSlots ? &m_records[m_current] : nullptr;
}

int cLightAppearance::s_CreateAppearance(lua_State* L)
{
    if (lua_gettop(L) != 1)
        return luaL_error(L, "CreateAppearance need one parameter");
    cLightAppearance* self = Self(L);
    const char* name = lua_tostring(L, 1);
    // With 31 appearances defined the 32nd is refused, which keeps the last slot empty.
    if (!name || self->m_count >= kLightAppearanceMax)
    {
        self->m_current = -1;
        return 0;
    }
    tLightAppearance& record = self->m_records[self->m_count];
    return ScriptCommand(L, "CreateAppearance : out of memory",
                         [&]
                         {
                             // A redefinition overwrites the earlier record: give its texts back
                             // first.
                             ClearRecord(record);
                             record.m_name = CopyText(name);
                             // The count grows only after the name is copied, so a failed copy
                             // adds no appearance.
                             self->m_current = self->m_count++;
                             return 0;
                         });
}

int cLightAppearance::s_AppearanceSwitch(lua_State* L)
{
    cLightAppearance* self = Self(L);
    tLightAppearance* record = self->Current();
    if (lua_gettop(L) != 2 || !record)
        return 0;
    const char* pattern = lua_tostring(L, 2);
    if (!pattern)
        return 0;
    return ScriptCommand(L, "AppearanceSwitch : out of memory",
                         [&]
                         {
                             // Pointer and length are cleared before the new copy is made: if
                             // CopyText fails, the record is left without a pattern and not with a
                             // pointer to freed memory. A second AppearanceSwitch for the same
                             // appearance replaces the first.
                             if (record->m_pattern)
                                 SFREE(record->m_pattern);
                             record->m_pattern = nullptr;
                             record->m_patternLength = 0;
                             record->m_switchRate = (float)lua_tonumber(L, 1);
                             record->m_pattern = CopyText(pattern);
                             record->m_patternLength = (int32_t)strlen(pattern);
                             return 0;
                         });
}

// Takes a rate, then red, green and blue for each key, with at least two keys. Fewer arguments
// leave the record as it was.
int cLightAppearance::s_AppearanceColor(lua_State* L)
{
    cLightAppearance* self = Self(L);
    tLightAppearance* record = self->Current();
    const int arguments = lua_gettop(L);
    if (arguments < 7 || !record)
        return 0;
    // Seven arguments make 2 keys and ten make 3; with nine, the division drops the two left over.
    const int keys = (arguments - 1) / 3;
    return ScriptCommand(L, "AppearanceColor : out of memory",
                         [&]
                         {
                             if (record->m_colourKeys)
                                 SFREE(record->m_colourKeys);
                             record->m_colourKeys = nullptr;
                             record->m_colourKeyCount = 0;
                             float* colours =
                                 static_cast<float*>(SMALLOC((size_t)keys * 4 * sizeof(float)));
                             for (int k = 0; k < keys; ++k)
                             {
                                 // Lua arguments count from 1 and the rate is the first, so the
                                 // green of key 1 is argument 2 + 3 + 1 = 6 and goes to float 5.
                                 for (int c = 0; c < 3; ++c)
                                     colours[k * 4 + c] = (float)lua_tonumber(L, 2 + k * 3 + c);
                                 colours[k * 4 + 3] = 0.0f;
                             }
                             record->m_colourKeys = colours;
                             record->m_colourRate = (float)lua_tonumber(L, 1);
                             record->m_colourKeyCount = keys;
                             return 0;
                         });
}

int cLightAppearance::s_AppearanceType(lua_State* L)
{
    cLightAppearance* self = Self(L);
    tLightAppearance* record = self->Current();
    if (lua_gettop(L) < 1 || !record)
        return 0;
    // 1.9 becomes 1. NaN fails the comparisons and gives -1, for which UpdateParams has no branch,
    // so a switching pattern then leaves the flag as it is.
    const double type = lua_tonumber(L, 1);
    // Truncation of a number outside the int range is undefined; such a type plays as nothing.
    record->m_playType = (type > -2147483648.0 && type < 2147483648.0) ? (int32_t)type : -1;
    return 0;
}

// Does nothing with the message: LoadBuffer reports from the code RunChunk returns.
int cLightAppearance::s_ErrorMessage(lua_State*)
{
    return 0;
}

void cLightAppearance::LoadBuffer(const char* text)
{
    GUARD("cLightAppearance::LoadBuffer");
    // The new text numbers its appearances from 0; the earlier ones go, texts and all.
    for (tLightAppearance& record : m_records)
        ClearRecord(record);
    m_count = 0;
    m_current = -1;
    // Code 2 stands for a null text, for which nothing is run. Code 0 ends without a report, and a
    // RunChunk result not listed below counts as 1, an error while running.
    int code = 2;
    if (text)
    {
        switch (RunChunk(m_lua, text, strlen(text), "=buffer"))
        {
        case 0:
            code = 0;
            break;
        case LUA_ERRSYNTAX:
            code = 3;
            break;
        case LUA_ERRMEM:
            code = 4;
            break;
        case LUA_ERRERR:
            code = 5;
            break;
        default:
            code = 1;
            break;
        }
    }
    // A command run on this Lua state outside a load would otherwise still write to the last
    // record.
    m_current = -1;
    const char* format = nullptr;
    switch (code)
    {
    case 1:
        format = "Error while running the chunk in buffer: '%s'\n";
        break;
    case 2:
        format = "Error opening the buffer: '%s'\n";
        break;
    case 3:
        format = "Syntax error during pre-compilation in buffer: '%s'\n";
        break;
    case 4:
        format = "Memory allocation error in buffer: '%s'\n";
        break;
    case 5:
        format = "Error while running _ERRORMESSAGE in buffer: '%s'\n";
        break;
    default:
        return;
    }
    // The report names the light engine's source, where appearances have always been reported.
    ErrorReport("Src\\GAME\\CORE\\Src\\Engine\\LightEngine", __LINE__, kTraceName,
                LOG_LIGHTENGINE, format, text ? text : "");
    UNGUARD;
}

// The table is cleared before the script runs, so a script that fails leaves at most the
// appearances it had already defined; the built-in ones do not come back.
void cLightAppearance::LoadScript(const char* fileName)
{
    GUARD("cLightAppearance::LoadScript");
    for (tLightAppearance& record : m_records)
        ClearRecord(record);
    m_count = 0;
    m_current = -1;
    ExecuteScript(m_lua, fileName);
    m_current = -1;
    UNGUARD;
}

int cLightAppearance::Find(const char* name) const
{
    if (!name)
        return -1;
    for (int i = 0; i < m_count; ++i)
        if (m_records[i].m_name && strcmp(m_records[i].m_name, name) == 0)
            return i;
    return -1;
}

// Colour keys outrank the pattern, so a record with both is class 2. An index from the count up to
// 31 is accepted and names an empty record, class 0.
int cLightAppearance::GetStyle(int index) const
{
    if (index < 0 || index >= kLightAppearanceSlots)
        return 0;
    const tLightAppearance& a = m_records[index];
    if (a.m_colourKeys)
        return 2;
    return PatternSwitches(a);
}

// Argument order matters. An appearance without a pattern defers to the other one. Otherwise a
// switching first gives 1 whatever the second is, and a first with colour keys gives 2 only beside
// a switching second. The steady pair "1" and "0" gives 1 because they disagree; "1" and "1" give
// 0.
int cLightAppearance::GetStyle(int a, int b) const
{
    if (a < 0 || a >= kLightAppearanceSlots || b < 0 || b >= kLightAppearanceSlots)
        return 0;
    const tLightAppearance& ra = m_records[a];
    const tLightAppearance& rb = m_records[b];
    const int ca = GetStyle(a), cb = GetStyle(b);
    if (!ra.m_pattern)
        return cb;
    if (!rb.m_pattern)
        return ca;
    if (ca == 1)
        return 1;
    if (ca == 2)
        return cb == 1 ? 2 : 0;
    if (cb != 0)
        return 0;
    // Both steady: they differ when one is on and the other off somewhere.
    for (int i = 0; i < ra.m_patternLength; ++i)
        for (int j = 0; j < rb.m_patternLength; ++j)
            if ((ra.m_pattern[i] == '1') != (rb.m_pattern[j] == '1'))
                return 1;
    return 0;
}

void cLightAppearance::UpdateParams(int index, float time, float startTime, float* /*colour*/,
                                    int* onFlag) const
{
    if (!onFlag || index < 0 || index >= kLightAppearanceSlots)
        return;
    const tLightAppearance& a = m_records[index];
    const int style = GetStyle(index);
    if (style == 0)
    {
        // A steady pattern needs no clock: its characters all agree on or off, so the first one
        // decides.
        if (a.m_pattern && a.m_patternLength > 0)
            *onFlag = a.m_pattern[0] == '1';
        return;
    }
    // Colour keys without a pattern have no character to read: the flag stays.
    if (!a.m_pattern || a.m_patternLength <= 0)
        return;
    float elapsed = time - startTime;
    // A start time after the current time (or no time at all) plays from the beginning.
    if (!(elapsed > 0.0f))
        elapsed = 0.0f;
    const float length = (float)a.m_patternLength;
    if (a.m_playType == APPEARANCE_NORMAL)
    {
        // At rate 14, "10100001" stands at position 4.2 after 0.3, and character 4 gives off; from
        // 0.5 on, character 7 holds the light on.
        float position = elapsed * a.m_switchRate;
        if (!(position >= 0.0f)) // a negative rate, or infinity times 0
            position = 0.0f;
        // The end is tested before the cast, because a float too large for an int has no defined
        // conversion.
        const int i = position >= length ? a.m_patternLength - 1 : (int)position;
        *onFlag = a.m_pattern[i] == '1';
    }
    else if (a.m_playType == APPEARANCE_REPEAT)
    {
        // length / m_switchRate is the duration of one loop. "10" at rate 7 loops every 0.286, so
        // 0.5 leaves 0.214, position 1.5, and character 1 gives off. A rate of 0 makes the loop
        // infinite and the product 0, which holds the first character.
        float position = fmodf(elapsed, length / a.m_switchRate) * a.m_switchRate;
        if (!(position >= 0.0f))
            position = 0.0f;
        // Rounding in the product can bring position up to length, one past the last character;
        // the flag then stays for this call.
        if (position < length)
            *onFlag = a.m_pattern[(int)position] == '1';
    }
}
