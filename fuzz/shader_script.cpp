// Fuzz target: a shader script. The input runs as one text in a fresh shader manager without
// textures; then every function the text defines is loaded in one session, each name once, and
// the shaders are animated, reported, rebuilt and deleted. A Lua error of the text itself is a
// fatal report (an expected outcome); nothing may crash, leak, hang or write files.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>
#include <string>
#include <vector>

namespace
{
// Instructions a text or one definition may run before it is stopped.
constexpr int kHookStep = 10000;
constexpr int kBudgetSteps = 50;
int g_steps = 0;

void Budget(lua_State* L, lua_Debug*)
{
    if (++g_steps < kBudgetSteps)
        return;
    // Stop for good: from now on every instruction fails, also those of a loop that catches
    // the error with pcall.
    lua_sethook(L, Budget, LUA_MASKCOUNT, 1);
    luaL_error(L, "instruction budget spent");
}

void Rearm(lua_State* L)
{
    g_steps = 0;
    lua_sethook(L, Budget, LUA_MASKCOUNT, kHookStep);
}

// The state's memory, limited so that a text cannot ask for gigabytes.
struct tLimit
{
    lua_Alloc m_alloc;
    void* m_ud;
    size_t m_used;
};
constexpr size_t kMemoryLimit = 64u << 20;

void* LimitedAlloc(void* ud, void* block, size_t oldSize, size_t newSize)
{
    tLimit* limit = static_cast<tLimit*>(ud);
    if (newSize > oldSize && limit->m_used + (newSize - oldSize) > kMemoryLimit)
        return nullptr;
    void* result = limit->m_alloc(limit->m_ud, block, oldSize, newSize);
    if (result || newSize == 0)
        limit->m_used = limit->m_used - (block ? oldSize : 0) + newSize;
    return result;
}

// What a shader text must not reach from a fuzzer: files, the process, the hook, bytecode.
const char kSandbox[] = R"(
io = nil os = nil debug = nil
readfrom = nil writeto = nil appendto = nil read = nil write = nil remove = nil rename = nil
loadstring = nil load = nil dostring = nil string.dump = nil
)";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{

    const std::string text(reinterpret_cast<const char*>(data), size);
    cShaderManager* manager = new cShaderManager();
    lua_State* L = manager->GetLuaState();
    tLimit limit{nullptr, nullptr, 0};
    limit.m_alloc = lua_getallocf(L, &limit.m_ud);
    lua_setallocf(L, LimitedAlloc, &limit);
    try
    {
        manager->LoadTextures(0);
        manager->ExecuteBuffer(kSandbox);
        Rearm(L);
        manager->ExecuteBuffer(text.c_str());
    }
    catch (const cBackTraceException&)
    {
    }
    try
    {
        std::vector<std::string> names;
        for (int i = 0; i < manager->m_shaderNameList->Count(); ++i)
            names.push_back(*manager->m_shaderNameList->Get(i));
        manager->BeginShadersLoad();
        std::vector<int> slots;
        for (const std::string& name : names)
        {
            Rearm(L);
            const int slot = manager->LoadShader(name.c_str());
            if (slot >= 0)
            {
                slots.push_back(slot);
                manager->DuplicateBspShader(slot);
            }
        }
        Rearm(L);
        manager->EndShadersLoad();
        manager->Animate(1.25f);
        for (int slot : slots)
            if (cShader* shader = manager->GetShader(slot))
            {
                float vertices[3][10] = {{0, 0, 0, 0, 1, 0, 0, 0}, {1, 2, 3, 0, 0, 1, 0.5f, 0.5f}, {-4, 5, -6, 1, 0, 0, 1, 1}};
                shader->Deform(vertices[0], 40, &vertices[0][6], 40, &vertices[0][3], 40, 3);
                shader->m_bOptimised = 1;
                std::string report;
                shader->Report("  ", report);
            }
        manager->ReportReferences();
        manager->PreReset();
        Rearm(L);
        manager->Reset();
        for (int slot : slots)
            while (manager->GetShader(slot) && manager->DeleteShader(slot))
            {
            }
    }
    catch (const cBackTraceException&)
    {
    }
    lua_sethook(L, nullptr, 0, 0);
    delete manager;
    return 0;
}
