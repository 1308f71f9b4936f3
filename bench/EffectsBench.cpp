// The effects, each side by side with a reference measured alternately in the same run:
//  - the particle step: cObjFXPSSystem::Update on 4,096 live particles (force, linear friction,
//    spin, a size track of 8 keys, no collision) at most 1.5 times a plain loop of the same Euler
//    step with a std::upper_bound and lerp size track;
//  - the same with collision on in the demo level's first room, at most 1.15 times the bare
//    RayHit calls of the same segments plus the plain step;
//  - drawing 4,096 point sprites with four colour tracks and a rectangle track into the
//    recording renderer, at most 1.3 times DrawPointSprite with precomputed colours and
//    rectangles;
//  - an effect start: Init by index of a 12-command effect with a burst of 16, at most 4 times
//    a protected call of an empty Lua function, one allocation and 16 SpawnOne calls, and at
//    least 20 times faster than loading the effect's source and running it at every start;
//  - a blob shadow: a standing entity's Draw (cached polygons) at most 1.2 times pushing the
//    same fans directly; a moving one at most 1.2 times the bare RayHit and SplitRect.
// Counters: "us" our microseconds of CPU per operation, "ref_us" the reference's, "ratio" ours /
// its, "ratio_median" the median of the ratios of the batch pairs; the effect start adds
// "burst_us", the share of its array and burst.

#include "CpuClock.h"
#include "LevelBuilder.h"
#include "SideBySide.h"
#include "entity/EntityReplicator.h"
#include "foundation/debug/Memory.h"
#include "foundation/script/Lua4Compat.h"
#include "foundation/script/ScriptRunner.h"
#include "fx/FXManager.h"
#include "fx/FXPSSystem.h"
#include "fx/Shadow.h"
#include "platform/Crt.h"
#include "render/ShaderManager.h"
#include "support/RenderRecorder.h"
#include "world/bsp/BspTree.h"
#include "world/bsp/RenderBspServices.h"
#include "world/decal/DecalClip.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <lua.hpp>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
static constexpr const char* kTraceName = "EffectsBench";
using zrbench::Compare;
using zrbench::Seconds;
using zrbench::tClock;

// The effects the benchmark starts. "step": 8 size keys, spin, force, friction, long lives.
const char* const kScript =
    "LoadShader(\"fx_bench\")\n"
    "DefineFX(\"step\")\n"
    "function step()\n"
    "  MaxParticles(4096) Shader(\"fx_bench\") Force(0, -9.8, 0) Friction(1, 0.2)\n"
    "  KeyMinLife(0, 1000000) KeyMaxLife(0, 1000000) VelocityBox(0, 0, 0, 2, 2, 2)\n"
    "  KeyRotAdd(0, 30) KeyRotAdd(1, 90)\n"
    "  for i = 0, 7 do KeySize(i / 7, 0.1 + i * 0.05) end\n"
    "end\n"
    "DefineFX(\"painted\")\n"
    "function painted()\n"
    "  MaxParticles(4096) Shader(\"fx_bench\") KeyMinLife(0, 10) KeyMaxLife(0, 20)\n"
    "  KeySize(0, 0.1) KeyAlpha(0, 255) KeyAlpha(1, 0) KeyRed(0, 255) KeyRed(1, 40)\n"
    "  KeyGreen(0, 200) KeyGreen(1, 20) KeyBlue(0, 100) KeyBlue(1, 0)\n"
    "  KeyRect(0, 0, 0, 0.5, 0.5) KeyRect(0.5, 0.5, 0, 1, 0.5) KeyRect(0.75, 0, 0.5, 0.5, 1)\n"
    "end\n"
    "DefineFX(\"start12\")\n"
    "function start12()\n"
    "  MaxParticles(16) Shader(\"fx_bench\") VelocityCone(40, 1, 2) Force(0, -9.8, 0)\n"
    "  KeyMinLife(0, 1) KeyMaxLife(0, 2) KeySize(0, 0.05) KeySize(1, 0.2)\n"
    "  KeyAlpha(0, 255) KeyAlpha(1, 0) Rotation(0, 360) Friction(1, 0.5)\n"
    "end\n";

const char* const kStartSource =
    "MaxParticles(16) Shader(\"fx_bench\") VelocityCone(40, 1, 2) Force(0, -9.8, 0)\n"
    "KeyMinLife(0, 1) KeyMaxLife(0, 2) KeySize(0, 0.05) KeySize(1, 0.2)\n"
    "KeyAlpha(0, 255) KeyAlpha(1, 0) Rotation(0, 360) Friction(1, 0.5)\n";

char* ReadScript(const char* name, size_t* size)
{
    if (!name || strcmp(name, kFXScriptName) != 0)
        return nullptr;
    const size_t n = strlen(kScript);
    char* copy = static_cast<char*>(SMALLOC(n + 1));
    memcpy(copy, kScript, n + 1);
    if (size)
        *size = n;
    return copy;
}

// The effects' world for the whole run: recorder, shader manager, manager, a room.
struct tWorld
{
    tWorld()
    {
        // The recorder copies every batch it is given; keep the heap from handing those pages
        // back and faulting them in again, which would time the kernel rather than the drawing.
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        RegisterEntityClasses();
        SetScriptFileReader(ReadScript);
        recorder = std::make_unique<zrtest::cRenderRecorder>();
        shaderManager = SNEW cShaderManager();
        shaderManager->LoadTextures(0);
        shaderManager->ExecuteBuffer(
            "function fx_bench() BeginShader() BufferType(SHADER_FX) EndShader() end\n"
            "function fx_shadow() BeginShader() BufferType(SHADER_FX) EndShader() end\n");
        InstallRenderBspServices();
        InitFX();
        shaderManager->BeginShadersLoad();
        shaderManager->LoadShader("fx_shadow");
        shaderManager->EndShadersLoad();
        tLevelDescription d;
        tLevelAirBox room;
        room.m_box.m_min.Set(0.0f, 0.0f, 0.0f);
        room.m_box.m_max.Set(1024.0f, 512.0f, 1024.0f);
        room.m_kind = LEVEL_ROOM;
        room.m_skyCeiling = 0;
        d.m_air.push_back(room);
        d.m_light = 0;
        tBuiltLevel built;
        std::string error;
        cLevelBuilder builder;
        builder.Build(d, built, error);
        const std::vector<uint8_t> bytes = WriteLevel(built);
        tree.LoadFromMemory(bytes.data(), bytes.size(), BSP_LOAD_ALL & ~BSP_LOAD_LIGHTMAPS);
        tree.Scale(0.01f);
        g_world = &tree;
        // The demo level's geometry (its light maps and rain left out: the rays read neither).
        std::ifstream file(std::string(ZR_SOURCE_DIR) + "/tools/levelbuild/demo.lvl");
        const std::string text((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        tLevelDescription demoLevel;
        tBuiltLevel demoBuilt;
        if (text.empty() || !ParseLevelDescription(text, demoLevel, error))
            abort();
        demoLevel.m_light = 0;
        demoLevel.m_rain.clear();
        if (!builder.Build(demoLevel, demoBuilt, error))
            abort();
        const std::vector<uint8_t> demoBytes = WriteLevel(demoBuilt);
        demo.LoadFromMemory(demoBytes.data(), demoBytes.size(), BSP_LOAD_ALL & ~BSP_LOAD_LIGHTMAPS);
        demo.Scale(0.01f);
    }
    std::unique_ptr<zrtest::cRenderRecorder> recorder;
    // A room of 10.24 x 5.12 x 10.24; the demo level, whose first room spans 5.12 x 2.56 x 5.12.
    cBspTree tree;
    cBspTree demo;
};

tWorld& World()
{
    static tWorld world;
    return world;
}

// A system of 4,096 particles of an effect, spread inside the room (or the demo's first room).
cObjFXPSSystem* Particles(const char* effect, int collision, bool demo = false)
{
    World();
    srand(7);
    auto* s = SNEW cObjFXPSSystem();
    s->Init(demo ? cVector3(2.56f, 1.28f, 2.56f) : cVector3(5.12f, 2.5f, 5.12f), g_vectorZero, 0,
            uint8_t(g_fxManager->GetFXIndex(effect)));
    s->m_bAutoSpawn = 0;
    s->m_bCollision = collision;
    s->m_shapeBox[0] = s->m_shapeBox[1] = s->m_shapeBox[2] = 4.0f;
    // The demo's rooms are 2.56 high.
    if (demo)
        s->m_shapeBox[1] = 2.0f;
    s->Spawn(4096, 0.0f);
    return s;
}

// The reference step: the same Euler step, spin and size tracks read with std::upper_bound and a
// lerp, and the same bounds, as a plain loop.
struct tRefTrack
{
    explicit tRefTrack(const cFXKeyTrack& track)
        : times(track.m_times, track.m_times + track.m_nKeys),
          values(track.m_values, track.m_values + track.m_nKeys)
    {
    }
    float At(float t) const
    {
        const auto it = std::upper_bound(times.begin(), times.end(), t);
        if (it == times.begin())
            return values.front();
        if (it == times.end())
            return values.back();
        const size_t i = size_t(it - times.begin());
        return values[i - 1] +
               (t - times[i - 1]) / (times[i] - times[i - 1]) * (values[i] - values[i - 1]);
    }
    std::vector<float> times, values;
};

struct tRefParticles
{
    explicit tRefParticles(const cObjFXPSSystem& s)
        : particles(s.m_pParticles, s.m_pParticles + s.m_nParticles), size(s.m_keySize),
          spin(s.m_keyRotAdd), force(s.m_force), k(s.m_fFriction)
    {
    }
    void Step(float dt)
    {
        tAABB box{};
        for (tFXParticle& p : particles)
            Move(p, dt, box);
    }
    void Move(tFXParticle& p, float dt, tAABB& box)
    {
        p.fAge += dt;
        p.vel.Set(p.vel.x + (force.x - k * p.vel.x) * dt, p.vel.y + (force.y - k * p.vel.y) * dt,
                  p.vel.z + (force.z - k * p.vel.z) * dt);
        p.pos.Set(p.pos.x + p.vel.x * dt, p.pos.y + p.vel.y * dt, p.pos.z + p.vel.z * dt);
        const float t = p.fAge / p.fLife;
        const float w = spin.At(t);
        p.fRotation += p.fRotation > 0.0f ? w * dt : -w * dt;
        p.fSize = size.At(t) * p.fScale;
        box.m_min.Set(std::min(box.m_min.x, p.pos.x - p.fSize),
                      std::min(box.m_min.y, p.pos.y - p.fSize),
                      std::min(box.m_min.z, p.pos.z - p.fSize));
        box.m_max.Set(std::max(box.m_max.x, p.pos.x + p.fSize),
                      std::max(box.m_max.y, p.pos.y + p.fSize),
                      std::max(box.m_max.z, p.pos.z + p.fSize));
    }
    std::vector<tFXParticle> particles;
    tRefTrack size, spin;
    cVector3 force;
    float k;
};

void BM_ParticleStep(benchmark::State& state)
{
    cObjFXPSSystem* s = Particles("step", 0);
    tRefParticles ref(*s);
    Compare(
        state, 20, 20, [&] { s->Update(0.001f); }, [&] { ref.Step(0.001f); });
    s->Release();
}
BENCHMARK(BM_ParticleStep)->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_ParticleCollision(benchmark::State& state)
{
    cObjFXPSSystem* s = Particles("step", 1, true);
    tRefParticles ref(*s);
    cBspTree* tree = &World().demo;
    g_world = tree;
    Compare(
        state, 5, 5, [&] { s->Update(0.01f); },
        [&]
        {
            tAABB box{};
            for (tFXParticle& p : ref.particles)
            {
                const cVector3 old = p.pos;
                ref.Move(p, 0.01f, box);
                cVector3 d = VectorSubtract(p.pos, old);
                const float dist = d.Length();
                tRayHit hit;
                if (dist > 0.0f &&
                    tree->RayHit(old, VectorScale(d, 1.0f / dist), dist, &hit, 0x435))
                    p.pos = old;
            }
        });
    s->Release();
    g_world = &World().tree;
}
BENCHMARK(BM_ParticleCollision)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_ParticleDraw(benchmark::State& state)
{
    cObjFXPSSystem* s = Particles("painted", 0);
    for (int i = 0; i < s->m_nParticles; ++i)
        s->m_pParticles[i].fAge = float(i % 97) * 0.1f;
    zrtest::cRenderRecorder& r = *World().recorder;
    std::vector<uint32_t> colours;
    std::vector<tTextureRect> rects;
    for (int i = 0; i < s->m_nParticles; ++i)
    {
        colours.push_back(0x80FF8040u + uint32_t(i));
        rects.push_back(tTextureRect{0.0f, 0.0f, 0.5f, 0.5f});
    }
    const int shader = s->m_nShader;
    auto drain = [&] { r.m_batches.clear(); };
    Compare(
        state, 2, 2,
        [&]
        {
            s->Draw();
            r.Flush();
            drain();
        },
        [&]
        {
            for (int i = 0; i < s->m_nParticles; ++i)
                r.DrawPointSprite(s->m_pParticles[i].pos, 0.1f, 0.0f, colours[size_t(i)],
                                  rects[size_t(i)], shader);
            r.Flush();
            drain();
        });
    s->Release();
}
BENCHMARK(BM_ParticleDraw)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_EffectStart(benchmark::State& state)
{
    World();
    const uint8_t index = uint8_t(g_fxManager->GetFXIndex("start12"));
    lua_State* L = g_fxManager->m_L;
    // The reference's empty function is a Lua function, as an effect's is.
    const char* const empty = "function empty_effect() end";
    if (luaL_loadbuffer(L, empty, strlen(empty), "=empty") != 0 || lua_pcall(L, 0, 0, 0) != 0)
        abort();
    g_fxManager->ScriptRan();
    const bool reload = state.range(0) == 1;
    // Only the starts are timed: the systems are made before and released after each batch.
    constexpr int kBatch = 200;
    std::vector<cObjFXPSSystem*> systems(kBatch);
    auto make = [&]
    {
        for (auto& s : systems)
            s = SNEW cObjFXPSSystem();
    };
    auto drop = [&]
    {
        for (auto* s : systems)
            s->Release();
    };
    double ourTime = 0.0, refTime = 0.0, burstTime = 0.0;
    std::vector<double> ratios;
    int64_t n = 0;
    for (auto _ : state)
    {
        make();
        auto start = tClock::now();
        for (auto* s : systems)
            s->Init(g_vectorZero, g_vectorZero, 16, index);
        const double ours = Seconds(start);
        drop();
        make();
        start = tClock::now();
        for (auto* s : systems)
        {
            if (reload)
            {
                // The effect's text parsed and run at every start, then the same array and burst.
                g_fxManager->m_nCurrentClass = FXCLASS_PSSYSTEM;
                g_fxManager->m_pCurrentPS = s;
                luaL_loadbuffer(L, kStartSource, strlen(kStartSource), "=start12");
                lua_pcall(L, 0, 0, 0);
                g_fxManager->m_nCurrentClass = -1;
                g_fxManager->m_pCurrentPS = nullptr;
                s->m_pParticles = static_cast<tFXParticle*>(SMALLOC(16 * sizeof(tFXParticle)));
                s->Spawn(16, 0.0f);
            }
            else
            {
                lua_getglobal(L, "empty_effect");
                lua_pcall(L, 0, 0, 0);
                s->m_nMaxParticles = 16;
                s->m_pParticles = static_cast<tFXParticle*>(SMALLOC(16 * sizeof(tFXParticle)));
                for (int i = 0; i < 16; ++i)
                    s->SpawnOne(g_vectorZero, g_vectorZero, 1.0f, 0.0f, 0, 1.0f);
            }
        }
        const double ref = Seconds(start);
        // The reference ran Lua code of its own in the state.
        g_fxManager->ScriptRan();
        drop();
        // Not a target, a breakdown: the array and the burst of 16 alone, the effect's function
        // run untimed before, so that "us" - "burst_us" is the rest of a start (the function, the
        // name, the bookkeeping).
        make();
        for (auto* s : systems)
            g_fxManager->StartPS(s, index);
        start = tClock::now();
        for (auto* s : systems)
        {
            s->m_pParticles = static_cast<tFXParticle*>(SMALLOC(16 * sizeof(tFXParticle)));
            s->Spawn(16, 0.0f);
        }
        burstTime += Seconds(start);
        drop();
        ourTime += ours;
        refTime += ref;
        n += kBatch;
        if (ref > 0.0)
            ratios.push_back(ours / ref);
    }
    state.counters["us"] = 1e6 * ourTime / double(n);
    state.counters["ref_us"] = 1e6 * refTime / double(n);
    state.counters["burst_us"] = 1e6 * burstTime / double(n);
    state.counters["ratio"] = ourTime / refTime;
    zrbench::SetMedianRatio(state, ratios);
    state.SetLabel(reload ? "reference: parse and run at every start (want ratio <= 0.05)"
                          : "reference: empty call, one array, 16 SpawnOne (want ratio <= 4)");
}
BENCHMARK(BM_EffectStart)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMicrosecond);

// The effect's part of a start alone (the burst's random draws left out on both sides): one call
// of the parsed function against parsing the same commands and running them.
void BM_EffectFunction(benchmark::State& state)
{
    World();
    const int index = g_fxManager->GetFXIndex("start12");
    lua_State* L = g_fxManager->m_L;
    auto* s = SNEW cObjFXPSSystem();
    Compare(
        state, 500, 500,
        [&]
        {
            s->m_keySize.Clear();
            s->m_keyAlpha.Clear();
            s->m_keyMinLife.Clear();
            s->m_keyMaxLife.Clear();
            g_fxManager->StartPS(s, index);
        },
        [&]
        {
            s->m_keySize.Clear();
            s->m_keyAlpha.Clear();
            s->m_keyMinLife.Clear();
            s->m_keyMaxLife.Clear();
            g_fxManager->m_nCurrentClass = FXCLASS_PSSYSTEM;
            g_fxManager->m_pCurrentPS = s;
            luaL_loadbuffer(L, kStartSource, strlen(kStartSource), "=start12");
            lua_pcall(L, 0, 0, 0);
            g_fxManager->m_nCurrentClass = -1;
            g_fxManager->m_pCurrentPS = nullptr;
            g_fxManager->ScriptRan();
        });
    s->Release();
    state.SetLabel("reference: parse and run the effect's commands (want ratio <= 0.05)");
}
BENCHMARK(BM_EffectFunction)->Iterations(20)->Unit(benchmark::kMicrosecond);

void BM_BlobShadow(benchmark::State& state)
{
    World();
    cBspTree* tree = &World().tree;
    zrtest::cRenderRecorder& r = *World().recorder;
    cShadow shadow;
    shadow.Spawn();
    const bool moving = state.range(0) == 1;
    cVector3 at(5.0f, 0.3f, 5.0f);
    shadow.Draw(at, 0.0f);
    r.m_batches.clear();
    uint16_t indices[3 * 30];
    float angle = 0.0f;
    tDecalPiece pieces[kMaxSplitPieces];
    static tDecalVertex vertices[kMaxSplitPieces * kMaxSplitVerts];
    const int batch = moving ? 500 : 20000;
    // Both sides walk the same point: the moving case steps it, the standing one keeps it.
    auto step = [&]
    {
        if (moving)
        {
            at.x += 0.01f;
            angle += 1.0f;
            if (at.x > 8.0f)
                at.x = 2.0f;
        }
    };
    Compare(
        state, batch, batch,
        [&]
        {
            step();
            shadow.Draw(at, angle);
            r.m_batches.clear();
        },
        [&]
        {
            step();
            if (moving)
            {
                tRayHit hit;
                tree->RayHit(at, g_axisNegY, 3.0f, &hit, 0x435);
                const float rect[4] = {0, 0, 1, 1};
                int count = 0;
                SplitRect(tree, hit.m_leaf, hit.m_surface, &hit.m_point, &hit.m_normal,
                          shadow.m_nShader, rect, 0.5f, angle + 180.0f, 0x80FFFFFFu, &count, pieces,
                          vertices);
            }
            else
            {
                for (int i = 0; i < shadow.m_nParts; ++i)
                {
                    const int n = shadow.m_parts[i].m_vertexCount;
                    int k = 0;
                    for (int j = 0; j + 2 < n; ++j)
                        indices[k++] = 0, indices[k++] = uint16_t(j + 2),
                        indices[k++] = uint16_t(j + 1);
                    r.SetShader(shadow.m_nShader);
                    r.PushDynamicElements(shadow.m_vertices + shadow.m_parts[i].m_firstVertex, n,
                                          indices, k, 24, RENDER_SPACE_WORLD);
                }
            }
            r.m_batches.clear();
        });
    state.SetLabel(moving ? "moving: reference RayHit + SplitRect (want ratio <= 1.2)"
                          : "standing: reference pushes the fans (want ratio <= 1.2)");
}
BENCHMARK(BM_BlobShadow)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
