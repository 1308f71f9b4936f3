// Fuzz target: an effect script ("Fx\Scripts\init.fx", at most 64 KB of any text) through a fresh
// effects manager, then every defined effect and every index up to 255 started on a particle
// system and a geometry system, stepped and drawn. A script may fail or run away, but never
// crash, hang, leak or leave a system holding what it should not.
#include "entity/EntityReplicator.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/script/ScriptRunner.h"
#include "fx/FXGeSystem.h"
#include "fx/FXManager.h"
#include "fx/FXPSSystem.h"
#include "platform/Crt.h"
#include "render/Render.h"
#include "render/ShaderManager.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// A renderer without a device or queue: every primitive is refused quietly.
class cNoRender : public cRender
{
public:
    void DrawMesh(const cMatrix4&, const tMeshVertex*, int, const uint16_t*, int, int) override {}
    void ClearAllLights() override {}
    void AddLight(const D3DLIGHT8*) override {}
    void SetAmbient(uint32_t) override {}
    void Flush() override {}
};

// The script reader callback is only given a name, so the input reaches it through this global,
// which each run refills before InitFX.
std::string g_script;

// The one game file there is: the script under its own name.
char* ReadScript(const char* name, size_t* size)
{
    static constexpr const char* kTraceName = "fuzz_fx_script";
    // Any other name, null included, is answered with no data, so the effect script is the only
    // file that can be read.
    if (!name || strcmp(name, kFXScriptName) != 0)
        return nullptr;
    // The extra byte holds the terminator, so even an empty script gets a valid block. The
    // reported size leaves the terminator out, and the input may itself contain zero bytes.
    // Nothing here keeps the pointer: the block passes to the caller.
    char* copy = static_cast<char*>(SMALLOC(g_script.size() + 1));
    memcpy(copy, g_script.data(), g_script.size());
    copy[g_script.size()] = 0;
    if (size)
        *size = g_script.size();
    return copy;
}

// Aborts unless the live count lies between 0 and the system's own capacity, the capacity is
// within the global limit, and a system with capacity has its array.
void Check(const cObjFXPSSystem& s)
{
    if (s.m_nParticles < 0 || s.m_nParticles > s.m_nMaxParticles ||
        s.m_nMaxParticles > kFXMaxParticles || (s.m_nMaxParticles > 0 && !s.m_pParticles))
        abort();
}

void Check(const cObjFXGeSystem& s)
{
    if (s.m_nParticles < 0 || s.m_nParticles > s.m_nMaxParticles ||
        s.m_nMaxParticles > kFXMaxParticles)
        abort();
}
// Compares bits, not values: a NaN matches an identical NaN, while 0.0 and -0.0 differ. Any
// padding in T would be compared too.
template <class T> bool SameBytes(const T& a, const T& b)
{
    return memcmp(&a, &b, sizeof a) == 0;
}

// The key counts are compared first, because a's count then sizes both memcmp calls. Entries past
// the count are ignored.
template <class V> bool SameTrack(const cFXTrackKeys<V>& a, const cFXTrackKeys<V>& b)
{
    return a.m_nKeys == b.m_nKeys &&
           memcmp(a.m_times, b.m_times, sizeof a.m_times[0] * size_t(a.m_nKeys)) == 0 &&
           memcmp(a.m_values, b.m_values, sizeof a.m_values[0] * size_t(a.m_nKeys)) == 0;
}

// What the commands set and the burst drew, bit for bit.
bool SameStart(const cObjFXPSSystem& a, const cObjFXPSSystem& b)
{
    // The particle counts have to match here, since the loop below indexes both arrays by a's
    // count.
    if (!SameBytes(a.m_nMaxParticles, b.m_nMaxParticles) ||
        !SameBytes(a.m_fMinLife, b.m_fMinLife) || !SameBytes(a.m_fMaxLife, b.m_fMaxLife) ||
        !SameBytes(a.m_nType, b.m_nType) || !SameBytes(a.m_nShader, b.m_nShader) ||
        !SameBytes(a.m_force, b.m_force) || !SameBytes(a.m_shapeBox, b.m_shapeBox) ||
        !SameBytes(a.m_velocityBase, b.m_velocityBase) ||
        !SameBytes(a.m_fConeAngle, b.m_fConeAngle) || !SameBytes(a.m_nFlip, b.m_nFlip) ||
        !SameBytes(a.m_nSoundVolume, b.m_nSoundVolume) || a.m_nParticles != b.m_nParticles)
        return false;
    if (!SameTrack(a.m_keyMinLife, b.m_keyMinLife) || !SameTrack(a.m_keySize, b.m_keySize) ||
        !SameTrack(a.m_keyRect, b.m_keyRect) || !SameTrack(a.m_keyAlpha, b.m_keyAlpha))
        return false;
    for (int i = 0; i < a.m_nParticles; ++i)
        if (!SameBytes(a.m_pParticles[i].pos, b.m_pParticles[i].pos) ||
            !SameBytes(a.m_pParticles[i].vel, b.m_pParticles[i].vel) ||
            !SameBytes(a.m_pParticles[i].fLife, b.m_pParticles[i].fLife))
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    static constexpr const char* kTraceName = "fuzz_fx_script";
    g_script.assign(reinterpret_cast<const char*>(data), size);
    SetScriptFileReader(ReadScript);
    RegisterEntityClasses();
    // The renderer, shader manager and effects are built anew for each input, so one script's
    // definitions don't carry over to the next.
    cNoRender* renderer = new cNoRender;
    render = renderer;
    shaderManager = SNEW cShaderManager();
    shaderManager->LoadTextures(0);
    try
    {
        GUARD("fuzz_fx_script");
        // Defines two shaders by name before InitFX, so that effects have something to refer to.
        shaderManager->ExecuteBuffer(
            "function fx_smoke() BeginShader() BufferType(SHADER_FX) EndShader() end\n"
            "function fx_spark() BeginShader() BufferType(SHADER_FX) EndShader() end\n");
        InitFX();
        if (!g_fxManager || g_fxManager->m_nFX < 0 || g_fxManager->m_nFX > 256 ||
            g_fxManager->m_nShaders < 0 || g_fxManager->m_nShaders > 1024)
            abort();
        for (int i = 0; i < g_fxManager->m_nFX; ++i)
            if (strlen(g_fxManager->m_fxNames[i]) > 63)
                abort();
        const cVector3 at(1.0f, 2.0f, 3.0f), angles(10.0f, 20.0f, 30.0f);
        // Runs through every value the uint8_t index can hold, so undefined effects are started
        // too. With 3 effects defined, indices 0 to 2 get three frames and 3 to 255 get one.
        for (int index = 0; index < 256; ++index)
        {
            const bool defined = index < g_fxManager->m_nFX;
            cObjFXPSSystem* ps = SNEW cObjFXPSSystem();
            // Parity picks the third argument: index 6 passes 16, index 7 passes 0.
            ps->Init(at, angles, uint8_t(index & 1 ? 0 : 16), uint8_t(index));
            cObjFXGeSystem* ge = SNEW cObjFXGeSystem();
            ge->Init(at, angles, uint8_t(index & 1 ? 0 : 16), uint8_t(index));
            for (int frame = 0; frame < (defined ? 3 : 1); ++frame)
            {
                ps->Update(0.05f);
                ge->Update(0.05f);
                ps->Draw();
                ge->Draw();
                Check(*ps);
                Check(*ge);
            }
            // The current class must be back at -1 once both systems have run, whether or not the
            // effect's script failed.
            if (g_fxManager->m_nCurrentClass != -1)
                abort();
            ps->Release();
            ge->Release();
        }
        // An effect played from its record leaves a system as its Lua function does.
        for (int index = 0; index < g_fxManager->m_nFX; ++index)
        {
            // This first start, with replay enabled, comes before IsReplayed is asked. Effects
            // that are not replayed are skipped, as there would be no second path to compare.
            g_fxManager->m_bReplay = true;
            cObjFXPSSystem* first = SNEW cObjFXPSSystem();
            first->Init(at, angles, 0, uint8_t(index));
            first->Release();
            if (!g_fxManager->IsReplayed(index))
                continue;
            cObjFXPSSystem* ps[2];
            for (int live = 0; live < 2; ++live)
            {
                // ps[0] starts with replay on and ps[1] with it off, so the second one runs the
                // Lua function.
                g_fxManager->m_bReplay = live == 0;
                // Reseeding before each start gives both the same random sequence; otherwise the
                // burst's positions, velocities and lives could differ for no real reason.
                srand(1);
                ps[live] = SNEW cObjFXPSSystem();
                ps[live]->Init(at, angles, 4, uint8_t(index));
            }
            // Compared straight after Init, before any Update changes the particles.
            if (!SameStart(*ps[0], *ps[1]))
                abort();
            ps[0]->Release();
            ps[1]->Release();
        }
        // Effects are closed while the shader manager and renderer still exist.
        CloseFX();
        UNGUARD;
    }
    catch (...)
    {
        abort(); // a broken script is logged, never raised
    }
    SDELETE(shaderManager);
    shaderManager = nullptr;
    // The global is cleared before the renderer is deleted, so it never points at freed memory.
    render = nullptr;
    delete renderer;
    SetScriptFileReader(nullptr);
    return 0;
}
