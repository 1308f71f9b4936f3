// Fuzz target: the scripts' pattern functions on any subject and pattern (at most 64 KB in all):
// the first byte chooses find, match, gmatch or gsub and a start or a count, and the rest is the
// subject, then the pattern after the first byte 1, then a replacement after the next. A call may
// fail with the pattern's error or end at its budget, but never crash or hang, and a match never
// reaches outside its subject. The matcher alone is also run with a small allowance of steps.
#include "foundation/script/Lua4Compat.h"
#include "foundation/script/PatternMatcher.h"
#include "foundation/script/ScriptRunner.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>
#include <string>

namespace
{
const char kPatternFuzzCall[] = R"(
local kind, s, p, r, n = ...
if kind == 0 then return string.find(s, p, n, n % 2 == 0) end
if kind == 1 then return string.match(s, p, n) end
if kind == 2 then local c = 0 for a, b in string.gmatch(s, p) do c = c + 1 if c > 1000 then break end end return c end
return string.gsub(s, p, r, n)
)";

void CheckMatcher(const std::string& subject, const std::string& pattern)
{
    cPatternMatcher matcher(subject.data(), subject.size(), pattern.data(), pattern.size());
    matcher.SetSteps(100000);
    for (size_t at = 0; at <= subject.size(); ++at)
    {
        const char* end = nullptr;
        const ePatternResult result = matcher.Match(subject.data() + at, matcher.Pattern(), &end);
        if (result == PATTERN_ERROR || result == PATTERN_OUT_OF_STEPS)
            break;
        if (result != PATTERN_MATCH)
            continue;
        if (end < subject.data() + at || end > matcher.SubjectEnd())
            abort();
        for (int i = 0; i < matcher.GetLevel(); ++i)
        {
            const tPatternCapture& capture = matcher.GetCapture(i);
            if (capture.m_init < subject.data() || capture.m_init > matcher.SubjectEnd())
                abort();
            if (capture.m_length >= 0 && capture.m_init + capture.m_length > matcher.SubjectEnd())
                abort();
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t split = input.find('\1');
    const std::string subject = input.substr(0, split);
    const std::string rest = split == std::string::npos ? "" : input.substr(split + 1);
    const size_t split2 = rest.find('\1');
    const std::string pattern = rest.substr(0, split2);
    const std::string replacement = split2 == std::string::npos ? "%0" : rest.substr(split2 + 1);
    CheckMatcher(subject, pattern);

    lua_State* L = NewLuaState();
    if (!L)
        return 0;
    OpenLua4Libraries(L, LUALIB_BASE | LUALIB_STRING);
    if (luaL_loadstring(L, kPatternFuzzCall) != 0)
        abort();
    lua_pushinteger(L, data[0] & 3);
    lua_pushlstring(L, subject.data(), subject.size());
    lua_pushlstring(L, pattern.data(), pattern.size());
    lua_pushlstring(L, replacement.data(), replacement.size());
    lua_pushinteger(L, int(data[0] >> 2) - 32);
    // One run's budget for the whole call, as the runner gives a script.
    CallWithBudget(L, 5, LUA_MULTRET, 0);
    lua_close(L);
    return 0;
}
