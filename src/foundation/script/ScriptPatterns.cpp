#include "foundation/script/ScriptPatterns.h"

#include "foundation/script/PatternMatcher.h"
#include "foundation/script/ScriptMeter.h"
#include "foundation/script/ScriptRunner.h"

#include <cctype>
#include <cstring>
#include <lua.hpp>

// Every function here may end in a Lua error, which unwinds with longjmp: nothing in their frames
// has a destructor (cPatternMatcher and tMeteredRun are plain records).
namespace
{
const char kPatternSpecials[] = "^$*+?.([%-";

// The steps one call of a library function took from the run's budget.
struct tMeteredRun
{
    lua_State* m_L;
    const tScriptWorkMeter* m_meter;
    int64_t m_given;
};

// Gives the matcher what the run may still spend.
void BeginMeteredSteps(tMeteredRun& run, cPatternMatcher& matcher)
{
    const int64_t left = run.m_meter->m_left(run.m_L);
    run.m_given = left > 0 ? left / kScriptMatchStepCost : 0;
    matcher.SetSteps(run.m_given);
}

// Charges what the matcher spent since Begin.
void SettleMeteredSteps(tMeteredRun& run, cPatternMatcher& matcher)
{
    const int64_t left = matcher.GetStepsLeft() > 0 ? matcher.GetStepsLeft() : 0;
    run.m_meter->m_charge(run.m_L, (run.m_given - left) * kScriptMatchStepCost);
    run.m_given = left;
}

tMeteredRun StartMeteredRun(lua_State* L, cPatternMatcher& matcher)
{
    tMeteredRun run = {L, GetScriptWorkMeter(L), 0};
    BeginMeteredSteps(run, matcher);
    return run;
}

// A match that could not go on: the pattern's error, or the budget's once the steps ran out.
int StopMeteredMatch(tMeteredRun& run, cPatternMatcher& matcher)
{
    SettleMeteredSteps(run, matcher);
    if (const char* error = matcher.GetError())
        return luaL_error(run.m_L, "%s", error);
    return run.m_meter->m_raise(run.m_L);
}

ptrdiff_t PatternRelativePosition(ptrdiff_t position, size_t length)
{
    if (position < 0)
        position += ptrdiff_t(length) + 1;
    return position >= 0 ? position : 0;
}

void PushPatternCapture(lua_State* L, const cPatternMatcher& matcher, int index, const char* s,
                        const char* e)
{
    if (index >= matcher.GetLevel())
    {
        if (index != 0)
            luaL_error(L, "invalid capture index");
        // The whole match stands for a pattern without captures.
        lua_pushlstring(L, s, size_t(e - s));
        return;
    }
    const tPatternCapture& capture = matcher.GetCapture(index);
    if (capture.m_length == kCaptureUnfinished)
        luaL_error(L, "unfinished capture");
    if (capture.m_length == kCapturePosition)
        lua_pushinteger(L, capture.m_init - matcher.Subject() + 1);
    else
        lua_pushlstring(L, capture.m_init, size_t(capture.m_length));
}

// The captures, or the whole match (s to e) when there are none and s is given.
int PushPatternCaptures(lua_State* L, const cPatternMatcher& matcher, const char* s, const char* e)
{
    const int count = matcher.GetLevel() == 0 && s ? 1 : matcher.GetLevel();
    luaL_checkstack(L, count, "too many captures");
    for (int i = 0; i < count; ++i)
        PushPatternCapture(L, matcher, i, s, e);
    return count;
}

int ScriptFindOrMatch(lua_State* L, bool find)
{
    size_t subjectLength = 0, patternLength = 0;
    const char* s = luaL_checklstring(L, 1, &subjectLength);
    const char* p = luaL_checklstring(L, 2, &patternLength);
    ptrdiff_t init = PatternRelativePosition(luaL_optinteger(L, 3, 1), subjectLength) - 1;
    if (init < 0)
        init = 0;
    else if (size_t(init) > subjectLength)
        init = ptrdiff_t(subjectLength);
    cPatternMatcher matcher(s, subjectLength, p, patternLength);
    tMeteredRun run = StartMeteredRun(L, matcher);
    // A pattern without special characters (up to its first zero byte) is searched as plain text,
    // all of its bytes.
    if (find && (lua_toboolean(L, 4) || !strpbrk(p, kPatternSpecials)))
    {
        const char* found = matcher.FindPlain(s + init, p, patternLength);
        if (matcher.GetStepsLeft() < 0)
            return StopMeteredMatch(run, matcher);
        SettleMeteredSteps(run, matcher);
        if (found)
        {
            lua_pushinteger(L, found - s + 1);
            lua_pushinteger(L, lua_Integer(found - s + ptrdiff_t(patternLength)));
            return 2;
        }
        lua_pushnil(L);
        return 1;
    }
    const char* pattern = matcher.Pattern();
    const bool anchor = pattern < matcher.PatternEnd() && *pattern == '^';
    if (anchor)
        ++pattern;
    for (const char* at = s + init;; ++at)
    {
        const char* end = nullptr;
        switch (matcher.Match(at, pattern, &end))
        {
        case PATTERN_MATCH:
            SettleMeteredSteps(run, matcher);
            if (!find)
                return PushPatternCaptures(L, matcher, at, end);
            lua_pushinteger(L, at - s + 1);
            lua_pushinteger(L, end - s);
            return PushPatternCaptures(L, matcher, nullptr, nullptr) + 2;
        case PATTERN_NO_MATCH:
            break;
        default:
            return StopMeteredMatch(run, matcher);
        }
        if (anchor || at >= matcher.SubjectEnd())
            break;
    }
    SettleMeteredSteps(run, matcher);
    lua_pushnil(L);
    return 1;
}

int ScriptFind(lua_State* L)
{
    return ScriptFindOrMatch(L, true);
}

int ScriptMatch(lua_State* L)
{
    return ScriptFindOrMatch(L, false);
}

// The iterator of gmatch: its upvalues are the subject, the pattern and where to go on from.
int ScriptGmatchNext(lua_State* L)
{
    size_t subjectLength = 0, patternLength = 0;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &subjectLength);
    const char* p = lua_tolstring(L, lua_upvalueindex(2), &patternLength);
    const lua_Integer from = lua_tointeger(L, lua_upvalueindex(3));
    cPatternMatcher matcher(s, subjectLength, p, patternLength);
    tMeteredRun run = StartMeteredRun(L, matcher);
    for (size_t at = size_t(from); at <= subjectLength; ++at)
    {
        const char* end = nullptr;
        switch (matcher.Match(s + at, matcher.Pattern(), &end))
        {
        case PATTERN_MATCH:
        {
            // An empty match moves on by one, so the next call does not find it again.
            lua_Integer next = end - s;
            if (end == s + at)
                ++next;
            lua_pushinteger(L, next);
            lua_replace(L, lua_upvalueindex(3));
            SettleMeteredSteps(run, matcher);
            return PushPatternCaptures(L, matcher, s + at, end);
        }
        case PATTERN_NO_MATCH:
            break;
        default:
            return StopMeteredMatch(run, matcher);
        }
    }
    SettleMeteredSteps(run, matcher);
    return 0;
}

int ScriptGmatch(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, ScriptGmatchNext, 3);
    return 1;
}

// A replacement text: "%0" the whole match, "%1" to "%9" the captures, "%" before anything else
// that character.
void AddReplacementText(lua_State* L, luaL_Buffer* b, tMeteredRun& run, cPatternMatcher& matcher,
                        const char* s, const char* e)
{
    size_t length = 0;
    const char* text = lua_tolstring(L, 3, &length);
    // Scanning the replacement is work of its own, even where it adds nothing (a text of empty
    // captures over every place of a long subject).
    if (!matcher.TakeSteps(1 + int64_t(length / 16)))
        StopMeteredMatch(run, matcher);
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] != '%')
        {
            luaL_addchar(b, text[i]);
            continue;
        }
        // A "%" at the very end takes the string's terminating zero, as the library did.
        ++i;
        if (!isdigit(static_cast<unsigned char>(text[i])))
            luaL_addchar(b, text[i]);
        else if (text[i] == '0')
            luaL_addlstring(b, s, size_t(e - s));
        else
        {
            PushPatternCapture(L, matcher, text[i] - '1', s, e);
            luaL_addvalue(b);
        }
    }
}

void AddReplacement(lua_State* L, luaL_Buffer* b, tMeteredRun& run, cPatternMatcher& matcher,
                    const char* s, const char* e)
{
    switch (lua_type(L, 3))
    {
    case LUA_TNUMBER:
    case LUA_TSTRING:
        AddReplacementText(L, b, run, matcher, s, e);
        return;
    case LUA_TFUNCTION:
    {
        lua_pushvalue(L, 3);
        const int count = PushPatternCaptures(L, matcher, s, e);
        // The script's function runs under the budget's count: what the matcher spent is
        // charged first, and it goes on with what the function left.
        SettleMeteredSteps(run, matcher);
        lua_call(L, count, 1);
        BeginMeteredSteps(run, matcher);
        break;
    }
    default: // a table (the type was checked)
        PushPatternCapture(L, matcher, 0, s, e);
        SettleMeteredSteps(run, matcher);
        lua_gettable(L, 3);
        BeginMeteredSteps(run, matcher);
        break;
    }
    if (!lua_toboolean(L, -1))
    {
        // nil or false keeps the matched text.
        lua_pop(L, 1);
        lua_pushlstring(L, s, size_t(e - s));
    }
    else if (!lua_isstring(L, -1))
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    luaL_addvalue(b);
}

int ScriptGsub(lua_State* L)
{
    size_t subjectLength = 0;
    const char* src = luaL_checklstring(L, 1, &subjectLength);
    size_t patternLength = 0;
    const char* p = luaL_checklstring(L, 2, &patternLength);
    const int replacementType = lua_type(L, 3);
    const int most = luaL_optint(L, 4, int(subjectLength + 1));
    luaL_argcheck(L,
                  replacementType == LUA_TNUMBER || replacementType == LUA_TSTRING ||
                      replacementType == LUA_TFUNCTION || replacementType == LUA_TTABLE,
                  3, "string/function/table expected");
    cPatternMatcher matcher(src, subjectLength, p, patternLength);
    const char* pattern = matcher.Pattern();
    const bool anchor = pattern < matcher.PatternEnd() && *pattern == '^';
    if (anchor)
        ++pattern;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    tMeteredRun run = StartMeteredRun(L, matcher);
    int count = 0;
    while (count < most)
    {
        const char* end = nullptr;
        const ePatternResult result = matcher.Match(src, pattern, &end);
        if (result == PATTERN_MATCH)
        {
            ++count;
            AddReplacement(L, &b, run, matcher, src, end);
        }
        else if (result != PATTERN_NO_MATCH)
            return StopMeteredMatch(run, matcher);
        if (result == PATTERN_MATCH && end > src)
            src = end;
        else if (src < matcher.SubjectEnd())
            luaL_addchar(&b, *src++);
        else
            break;
        if (anchor)
            break;
    }
    SettleMeteredSteps(run, matcher);
    luaL_addlstring(&b, src, size_t(matcher.SubjectEnd() - src));
    luaL_pushresult(&b);
    lua_pushinteger(L, count);
    return 2;
}
} // namespace

void OpenMeteredPatterns(lua_State* L)
{
    lua_getglobal(L, LUA_STRLIBNAME);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        return;
    }
    const luaL_Reg functions[] = {{"find", ScriptFind},
                                  {"match", ScriptMatch},
                                  {"gmatch", ScriptGmatch},
                                  {"gsub", ScriptGsub}};
    for (const luaL_Reg& function : functions)
    {
        lua_pushcfunction(L, function.func);
        lua_setfield(L, -2, function.name);
    }
    // The old name of gmatch, where the library still has it.
    lua_getfield(L, -1, "gfind");
    const bool hasGfind = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (hasGfind)
    {
        lua_pushcfunction(L, ScriptGmatch);
        lua_setfield(L, -2, "gfind");
    }
    lua_pop(L, 1);
}
