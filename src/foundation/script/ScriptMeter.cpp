#include "foundation/script/ScriptMeter.h"

#include <cstdlib>
#include <lua.hpp>

namespace
{
struct tScriptMeter
{
    size_t m_held;
    size_t m_cap;
    uint64_t m_taken;
    // While lua_newstate runs: a state that fails half made frees every block, and the meter must
    // outlive that for NewMeteredLuaState to free it.
    bool m_creating;
};

// Lua's allocator contract: size 0 frees; shrinking never fails; growing past the cap answers
// null, which Lua turns into its memory error. The state's main block is the first taken and the
// last given back, so when nothing is held any more the state is gone and so goes the meter.
void* MeteredAlloc(void* ud, void* block, size_t oldSize, size_t newSize)
{
    tScriptMeter* meter = static_cast<tScriptMeter*>(ud);
    if (!block)
        oldSize = 0;
    if (newSize == 0)
    {
        free(block);
        meter->m_held -= oldSize;
        if (block && meter->m_held == 0 && !meter->m_creating)
            free(meter);
        return nullptr;
    }
    if (newSize > oldSize && meter->m_held - oldSize + newSize > meter->m_cap)
        return nullptr;
    void* moved = realloc(block, newSize);
    if (!moved)
        return nullptr;
    meter->m_held = meter->m_held - oldSize + newSize;
    if (newSize > oldSize)
        meter->m_taken += newSize - oldSize;
    return moved;
}

tScriptMeter* MeterOf(lua_State* L)
{
    void* ud = nullptr;
    return L && lua_getallocf(L, &ud) == MeteredAlloc ? static_cast<tScriptMeter*>(ud) : nullptr;
}
} // namespace

lua_State* NewMeteredLuaState(size_t byteCap)
{
    tScriptMeter* meter = static_cast<tScriptMeter*>(calloc(1, sizeof(tScriptMeter)));
    if (!meter)
        return nullptr;
    meter->m_cap = byteCap;
    meter->m_creating = true;
    lua_State* L = lua_newstate(MeteredAlloc, meter);
    if (!L)
    {
        free(meter);
        return nullptr;
    }
    meter->m_creating = false;
    return L;
}

uint64_t GetScriptBytesTaken(lua_State* L)
{
    const tScriptMeter* meter = MeterOf(L);
    return meter ? meter->m_taken : 0;
}

size_t GetScriptBytesCap(lua_State* L)
{
    const tScriptMeter* meter = MeterOf(L);
    return meter ? meter->m_cap : 0;
}

size_t GetScriptBytesHeld(lua_State* L)
{
    const tScriptMeter* meter = MeterOf(L);
    return meter ? meter->m_held : 0;
}
