// Shader manager and model costs, each side by side with its reference in the same run; every
// "ratio" counter is our time / the reference's time, measured alternately, as the median of the
// samples' ratios (a shared machine's spikes hit single samples, not the median):
//  - LoadShader of a name that is loaded already, with 4,000 shaders loaded (target: median
//    1 µs at most, and 10 times faster than the reference). Reference: a scan of the 4,096 slots
//    in order with exact compares, the way the lookup was first specified.
//  - Loading 2,000 script-defined shaders of 12 commands each in one session, without textures
//    (target: 20 ms at most in all, 3 times the reference at most). Reference: a bare Lua 5.1
//    state calling the same 2,000 definitions against commands that do nothing.
//  - Animate with 128 distinct time functions and 256 shaders with texture animations (target:
//    20 µs a frame at most, twice the reference at most). Reference: the same 128 evaluations
//    as one plain inline loop.
//  - cShader::Deform over 40-byte vertices with one WAVE function on Y and a NORMAL scale
//    (target: 20 million vertices a second at least, 3 times the reference at most). Reference:
//    a hand-written loop computing the same sine offsets.
#include "foundation/debug/Log.h"
#include "render/Shader.h"
#include "render/ShaderFunction.h"
#include "render/ShaderManager.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <lua.hpp>
#include <random>
#include <string>
#include <vector>

namespace
{
typedef std::chrono::steady_clock tClock;

double Seconds(tClock::time_point start)
{
    return std::chrono::duration<double>(tClock::now() - start).count();
}

double Median(std::vector<double>& values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The log stays quiet: refusals are not what is measured.
void Quiet()
{
    static const bool done = []
    {
        SetLogFileName("/dev/null");
        for (int channel : {LOG_SYSTEM, LOG_SHADERMAN, LOG_SCRIPT})
        {
            AddChannel(channel, "BENCH");
            OpenChannel(channel, 0);
        }
        return true;
    }();
    (void)done;
}

std::string ShaderName(int i)
{
    char name[64];
    snprintf(name, sizeof name, "textures_level_surface_%04d", i);
    return name;
}

// A definition of 12 commands, as a level's surface shader has.
std::string Definitions(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "function " + ShaderName(i) +
                "()\n BeginShader()\n BufferType(SHADER_BSP)\n Cull(SHADER_CCW)\n BeginStage()\n"
                " ColorGen(SHADER_VERTEX_LIGHT)\n MaterialDiffuse(1, 0.5, 0.5, " +
                std::to_string(i % 10) +
                ")\n AddressMode(SHADER_WRAP)\n EndStage()\n BeginBlend(SHADER_BLEND)\n SrcBlend(SHADER_ONE)\n"
                " EndBlend()\n EndShader()\nend\n";
    return text;
}

// The slot of a name as a scan of every slot with exact compares finds it.
int ScanForName(const cShaderManager& manager, const char* name)
{
    for (int slot = 0; slot < cShaderManager::kMaxShaders; ++slot)
    {
        const cShader* shader = manager.m_shader[slot];
        if (shader && strcmp(shader->m_name, name) == 0)
            return slot;
    }
    return -1;
}

void BM_LoadLoadedShader(benchmark::State& state)
{
    Quiet();
    cShaderManager manager;
    manager.LoadTextures(0);
    manager.m_bNoNameList = 1;
    constexpr int kShaders = 4000;
    manager.ExecuteBuffer(Definitions(kShaders).c_str());
    manager.BeginShadersLoad();
    for (int i = 0; i < kShaders; ++i)
        manager.LoadShader(ShaderName(i).c_str());
    std::vector<std::string> names;
    std::mt19937 rng(7);
    for (int i = 0; i < 1024; ++i)
        names.push_back(ShaderName(std::uniform_int_distribution<int>(0, kShaders - 1)(rng)));
    std::vector<double> ours, reference;
    constexpr int kBatch = 64;
    size_t next = 0;
    for (auto _ : state)
    {
        auto begin = tClock::now();
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(manager.LoadShader(names[(next + i) % names.size()].c_str()));
        ours.push_back(Seconds(begin) / kBatch);
        begin = tClock::now();
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(ScanForName(manager, names[(next + i) % names.size()].c_str()));
        reference.push_back(Seconds(begin) / kBatch);
        next += kBatch;
    }
    manager.m_nState = SHADER_STATE_SESSION;
    manager.EndShadersLoad();
    const double medianOurs = Median(ours), medianReference = Median(reference);
    state.counters["median_us"] = medianOurs * 1e6;
    state.counters["scan_median_us"] = medianReference * 1e6;
    state.counters["ratio"] = medianOurs / medianReference;
    state.counters["speedup"] = medianReference / medianOurs;
}
BENCHMARK(BM_LoadLoadedShader)->Iterations(400)->Unit(benchmark::kMicrosecond);

// Commands that do nothing, for the reference state.
int NoCommand(lua_State*)
{
    return 0;
}

void BM_LoadScriptShaders(benchmark::State& state)
{
    Quiet();
    constexpr int kShaders = 2000;
    const std::string text = Definitions(kShaders);
    cShaderManager manager;
    manager.LoadTextures(0);
    manager.m_bNoNameList = 1;
    manager.ExecuteBuffer(text.c_str());

    // The reference: the same definitions against commands that do nothing.
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    for (const char* name : {"BeginShader", "BufferType", "Cull", "BeginStage", "ColorGen", "MaterialDiffuse",
                             "AddressMode", "EndStage", "BeginBlend", "SrcBlend", "EndBlend", "EndShader"})
        lua_register(L, name, NoCommand);
    for (const char* name : {"SHADER_BSP", "SHADER_CCW", "SHADER_VERTEX_LIGHT", "SHADER_WRAP", "SHADER_BLEND", "SHADER_ONE"})
    {
        lua_pushnumber(L, 1);
        lua_setglobal(L, name);
    }
    luaL_dostring(L, text.c_str());
    std::vector<std::string> names;
    for (int i = 0; i < kShaders; ++i)
        names.push_back(ShaderName(i));

    std::vector<double> ours, reference, ratios;
    int loaded = 0;
    for (auto _ : state)
    {
        auto begin = tClock::now();
        manager.BeginShadersLoad();
        for (const std::string& name : names)
            loaded += manager.LoadShader(name.c_str()) >= 0;
        manager.EndShadersLoad();
        ours.push_back(Seconds(begin));
        state.PauseTiming();
        manager.DeleteAll();
        state.ResumeTiming();
        begin = tClock::now();
        for (const std::string& name : names)
        {
            lua_getglobal(L, name.c_str());
            lua_pcall(L, 0, 0, 0);
        }
        reference.push_back(Seconds(begin));
        ratios.push_back(ours.back() / reference.back());
    }
    lua_close(L);
    const double n = double(state.iterations());
    const double session = Median(ours);
    state.counters["ms_per_session"] = session * 1e3;
    state.counters["us_per_shader"] = session / kShaders * 1e6;
    state.counters["bare_lua_ms"] = Median(reference) * 1e3;
    state.counters["ratio"] = Median(ratios);
    state.counters["loaded"] = double(loaded) / n;
}
BENCHMARK(BM_LoadScriptShaders)->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_Animate(benchmark::State& state)
{
    Quiet();
    constexpr int kFunctions = 128, kShaders = 256;
    cShaderManager manager;
    manager.LoadTextures(0);
    manager.m_bNoNameList = 1;
    std::string text;
    std::vector<std::vector<float>> params;
    for (int f = 0; f < kFunctions; ++f)
    {
        params.push_back({0.5f, 0.5f, 1.0f + f * 0.01f, f * 0.003f});
        char line[256];
        snprintf(line, sizeof line,
                 "function F%03d() BeginShader() BeginStage() ColorGen(2) MaterialDiffuse(1, 'SIN', %.9g, %.9g, "
                 "%.9g, %.9g) EndStage() EndShader() end\n",
                 f, params[f][0], params[f][1], params[f][2], params[f][3]);
        text += line;
    }
    manager.ExecuteBuffer(text.c_str());
    manager.ExecuteBuffer("function Plain() BeginShader() BeginStage() ColorGen(1) EndStage() EndShader() end");
    // 128 shaders with a function each, and 128 plain ones under their own names.
    std::vector<int> slots;
    manager.BeginShadersLoad();
    for (int s = 0; s < kFunctions; ++s)
    {
        char name[16];
        snprintf(name, sizeof name, "F%03d", s);
        slots.push_back(manager.LoadShader(name));
    }
    manager.EndShadersLoad();
    for (int s = 0; s < kShaders - kFunctions; ++s)
    {
        char definition[128];
        snprintf(definition, sizeof definition, "function P%03d() Plain() end", s);
        manager.ExecuteBuffer(definition);
        snprintf(definition, sizeof definition, "P%03d", s);
        manager.BeginShadersLoad();
        slots.push_back(manager.LoadShader(definition));
        manager.EndShadersLoad();
    }
    manager.m_nAnimatedShaders = 0;
    for (int slot : slots)
    {
        tShaderStage& stage = manager.GetShader(slot)->m_pass[0][0]->m_stage[0];
        // Varied cycles, as a level's animations have.
        stage.nTextures = 2 + slot % 5;
        for (int t = 0; t < stage.nTextures; ++t)
            stage.texture[t] = t;
        stage.animPeriod = 0.5f + (slot % 16) * 0.1f;
        stage.animMode = slot & 1;
        manager.m_animatedShaders[manager.m_nAnimatedShaders++] = slot;
    }
    std::vector<float> values(kFunctions);
    std::vector<double> ours, reference, ratios;
    float time = 0.0f;
    constexpr int kFrames = 100; // frames per sample
    for (auto _ : state)
    {
        const float start = time;
        auto begin = tClock::now();
        for (int frame = 0; frame < kFrames; ++frame)
            manager.Animate(time += 0.016f);
        ours.push_back(Seconds(begin) / kFrames);
        time = start;
        begin = tClock::now();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            time += 0.016f;
            for (int f = 0; f < kFunctions; ++f)
            {
                const float* p = params[f].data();
                values[f] = sinf(6.2831855f / p[2] * time + p[3] * 6.2831855f) * p[1] + p[0];
            }
            benchmark::DoNotOptimize(values.data());
        }
        reference.push_back(Seconds(begin) / kFrames);
        ratios.push_back(ours.back() / reference.back());
    }
    state.counters["us_per_frame"] = Median(ours) * 1e6;
    state.counters["inline_us"] = Median(reference) * 1e6;
    state.counters["ratio"] = Median(ratios);
    state.counters["functions"] = manager.GetFunctionManager()->GetFunctionCount();
    state.counters["animated"] = manager.m_nAnimatedShaders;
}
BENCHMARK(BM_Animate)->Iterations(400)->Unit(benchmark::kMicrosecond);

struct tVertex40
{
    float x, y, z, nx, ny, nz, u, v, lu, lv;
};

void BM_Deform(benchmark::State& state)
{
    cShaderFunctionManager functions;
    cShader shader;
    shader.SetShaderFunctionManager(&functions);
    shader.AddVertexDeformation();
    const float wave[6] = {0.25f, 2.0f, 0.5f, 0.0f, 0.25f, 0.1f};
    const float scale[2] = {0.0f, 0.05f};
    shader.AddVertexDefFunc(SHADER_COMPONENT_Y, SHADER_FUNC_WAVE, wave, 6);
    shader.AddVertexDefFunc(SHADER_COMPONENT_NORMAL, SHADER_FUNC_TIME, scale, 2);
    constexpr int kVertices = 2047;
    std::vector<tVertex40> source(kVertices), ours(kVertices), reference(kVertices);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> any(-50.0f, 50.0f);
    for (tVertex40& v : source)
        v = {any(rng), any(rng), any(rng), 0.0f, 1.0f, 0.0f, any(rng), any(rng), 0.0f, 0.0f};
    std::vector<double> oursTimes, referenceTimes, ratios;
    float time = 0.0f;
    for (auto _ : state)
    {
        time += 0.016f;
        functions.EvaluateTimeFunction(time);
        ours = source;
        reference = source;
        auto begin = tClock::now();
        shader.Deform(&ours[0].x, 40, &ours[0].u, 40, &ours[0].nx, 40, kVertices);
        oursTimes.push_back(Seconds(begin));
        benchmark::DoNotOptimize(ours.data());
        begin = tClock::now();
        const float s = scale[1];
        const float k = 6.2831855f / wave[1], phase = wave[5] * 6.2831855f;
        for (tVertex40& v : reference)
        {
            const float w = sinf((time - wave[2] * v.x - wave[3] * v.y - wave[4] * v.z) * k + phase) * wave[0];
            v.x += s * v.nx;
            v.y += w + s * v.ny;
            v.z += s * v.nz;
        }
        referenceTimes.push_back(Seconds(begin));
        benchmark::DoNotOptimize(reference.data());
        ratios.push_back(oursTimes.back() / referenceTimes.back());
    }
    state.counters["Mvertices_per_s"] = kVertices / Median(oursTimes) / 1e6;
    state.counters["loop_Mvertices_per_s"] = kVertices / Median(referenceTimes) / 1e6;
    state.counters["ratio"] = Median(ratios);
    state.counters["max_difference"] = [&]
    {
        float worst = 0.0f;
        for (int i = 0; i < kVertices; ++i)
            worst = std::max(worst, std::fabs(ours[i].y - reference[i].y));
        return worst;
    }();
}
BENCHMARK(BM_Deform)->Iterations(3000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
