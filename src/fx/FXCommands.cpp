// The commands of the effect script language: 4 that act on the manager and 35 that fill the
// system whose effect function runs. Each is a C closure whose one upvalue is the manager. A
// command's body reads its arguments through tFXArgs: from the Lua stack when a script calls it,
// or from a recorded call when the manager replays an effect (FXManager.cpp).

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/script/ScriptRunner.h"
#include "fx/FXGeSystem.h"
#include "fx/FXManager.h"
#include "fx/FXPSSystem.h"
#include "render/ShaderManager.h"
#include "sound/QVSoundInterface.h"

#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <lua.hpp>
#include <utility>

namespace
{
cFXManager* Self(lua_State* L)
{
    return static_cast<cFXManager*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Argument i as a number: 0 when missing or not a number (as lua_tonumber answers).
double Number(const tFXArgs& a, int i)
{
    return a.Number(i);
}

float Float(const tFXArgs& a, int i)
{
    const double d = Number(a, i);
    if (d > FLT_MAX)
        return INFINITY;
    if (d < -FLT_MAX)
        return -INFINITY;
    return static_cast<float>(d);
}

// A whole number: truncated toward zero, NaN 0, clamped to the int range.
int Int(const tFXArgs& a, int i)
{
    const double d = Number(a, i);
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return INT_MAX;
    if (d <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(d);
}

uint8_t Byte(const tFXArgs& a, int i)
{
    return static_cast<uint8_t>(static_cast<unsigned>(Int(a, i)) & 0xFFu);
}

// Argument i as a text; null when missing or not a text.
const char* Text(const tFXArgs& a, int i)
{
    return a.Text(i);
}

// Runs f on the current particle system (class 0); nothing otherwise.
template <class F> int OnPS(const tFXArgs& a, F f)
{
    cFXManager* m = a.m_manager;
    if (m->m_nCurrentClass == FXCLASS_PSSYSTEM && m->m_pCurrentPS)
        f(*m->m_pCurrentPS);
    return 0;
}

template <class F> int OnGE(const tFXArgs& a, F f)
{
    cFXManager* m = a.m_manager;
    if (m->m_nCurrentClass == FXCLASS_GESYSTEM && m->m_pCurrentGE)
        f(*m->m_pCurrentGE);
    return 0;
}

// The field names the two system classes share make one body serve both.
template <class F> int OnBoth(const tFXArgs& a, F f)
{
    cFXManager* m = a.m_manager;
    if (m->m_nCurrentClass == FXCLASS_PSSYSTEM && m->m_pCurrentPS)
        f(*m->m_pCurrentPS);
    else if (m->m_nCurrentClass == FXCLASS_GESYSTEM && m->m_pCurrentGE)
        f(*m->m_pCurrentGE);
    return 0;
}

// A command body that may meet an error report: the report is logged by the guards it passed,
// forgotten here, and becomes a Lua error once no C++ frame is left to unwind (or, in a replay,
// the manager's error to report).
template <class F> int Guarded(const tFXArgs& a, const char* command, const char* argument, F f)
{
    char message[300];
    bool failed = false;
    const tBackTraceMark mark = MarkBackTrace();
    try
    {
        f();
    }
    catch (...)
    {
        ForgetCaughtFailure(mark);
        snprintf(message, sizeof message, "%s : failed on '%.200s'", command,
                 argument ? argument : "");
        failed = true;
    }
    if (!failed)
        return 0;
    if (!a.m_L)
        return a.m_manager->FailReplay(message);
    lua_pushstring(a.m_L, message);
    return lua_error(a.m_L);
}

// ---- the manager's commands ----

int s_LoadShader(const tFXArgs& a)
{
    cFXManager* m = a.m_manager;
    const char* name = Text(a, 1);
    if (!name || m->m_nShaders >= cFXManager::kMaxShaders)
        return 0;
    return Guarded(a, "LoadShader", name,
                   [&]
                   {
                       const int slot = shaderManager ? shaderManager->LoadShader(name) : -1;
                       m->m_shaders[m->m_nShaders++] = slot;
                   });
}

int s_LoadScript(const tFXArgs& a)
{
    const char* name = Text(a, 1);
    if (!name)
        return 0;
    char file[260];
    snprintf(file, sizeof file, "%s", name);
    return Guarded(a, "LoadScript", file,
                   [&]
                   {
                       if (!ExecuteScript(a.m_L, file))
                           LogPrintf(LOG_FX, "LoadScript : '%s' not found\n", file);
                   });
}

int s_LoadSound(const tFXArgs& a)
{
    cFXManager* m = a.m_manager;
    const char* name = Text(a, 1);
    if (!name || !g_soundInterface)
        return 0;
    return Guarded(a, "LoadSound", name,
                   [&]
                   {
                       const int slot = g_soundInterface->NewSound(name, 64, 1, 0, 1);
                       if (slot < 0)
                           return;
                       if (m->m_nSounds < cFXManager::kMaxSounds)
                           m->m_sounds[m->m_nSounds++] = slot;
                       else
                           g_soundInterface->ReleaseSound(slot);
                   });
}

int s_DefineFX(const tFXArgs& a)
{
    cFXManager* m = a.m_manager;
    const char* name = Text(a, 1);
    if (!name || m->m_nFX >= cFXManager::kMaxEffects)
        return 0;
    const size_t length = strlen(name);
    if (length >= cFXManager::kNameSize)
        LogPrintf(LOG_FX, "DefineFX : effect name of %d characters cut to %d ('%.63s')\n",
                  int(length), cFXManager::kNameSize - 1, name);
    snprintf(m->m_fxNames[m->m_nFX], cFXManager::kNameSize, "%s", name);
    m->m_missingLogged[m->m_nFX] = 0;
    lua_pushstring(a.m_L, m->m_fxNames[m->m_nFX]);
    m->m_nameRefs[m->m_nFX] = luaL_ref(a.m_L, LUA_REGISTRYINDEX);
    ++m->m_nFX;
    return 0;
}

// ---- the system commands ----

int s_MaxParticles(const tFXArgs& a)
{
    int n = Int(a, 1);
    if (n < 0)
        n = 0;
    if (n > kFXMaxParticles)
    {
        LogPrintf(LOG_FX, "MaxParticles : %d cut to %d\n", n, kFXMaxParticles);
        n = kFXMaxParticles;
    }
    return OnBoth(a, [&](auto& s) { s.m_nMaxParticles = n; });
}

int s_FXLife(const tFXArgs& a)
{
    return OnBoth(a,
                  [&](auto& s)
                  {
                      s.m_fMinLife = Float(a, 1);
                      s.m_fMaxLife = Float(a, 2);
                  });
}

int s_Type(const tFXArgs& a)
{
    return OnPS(a, [&](cObjFXPSSystem& s) { s.m_nType = Byte(a, 1); });
}

int s_Shader(const tFXArgs& a)
{
    const char* name = Text(a, 1);
    if (!name)
        return 0;
    return OnPS(a, [&](cObjFXPSSystem& s)
                { s.m_nShader = shaderManager ? shaderManager->GetShaderIndex(name) : -1; });
}

int s_Force(const tFXArgs& a)
{
    return OnBoth(a, [&](auto& s) { s.m_force.Set(Float(a, 1), Float(a, 2), Float(a, 3)); });
}

int s_Friction(const tFXArgs& a)
{
    return OnBoth(a,
                  [&](auto& s)
                  {
                      s.m_nFrictionType = Int(a, 1);
                      s.m_fFriction = Float(a, 2);
                  });
}

int s_KeyDebit(const tFXArgs& a)
{
    return OnBoth(a, [&](auto& s) { s.m_keyDebit.AddKey(Float(a, 1), Float(a, 2)); });
}

int s_KeyMinLife(const tFXArgs& a)
{
    return OnBoth(a, [&](auto& s) { s.m_keyMinLife.AddKey(Float(a, 1), Float(a, 2)); });
}

int s_KeyMaxLife(const tFXArgs& a)
{
    return OnBoth(a, [&](auto& s) { s.m_keyMaxLife.AddKey(Float(a, 1), Float(a, 2)); });
}

int s_ShapeBox(const tFXArgs& a)
{
    return OnBoth(a,
                  [&](auto& s)
                  {
                      s.m_nShape = 0;
                      for (int i = 0; i < 3; ++i)
                          s.m_shapeBox[i] = Float(a, i + 1);
                  });
}

int s_ShapeSphere(const tFXArgs& a)
{
    return OnBoth(a,
                  [&](auto& s)
                  {
                      s.m_nShape = 1;
                      s.m_fSphereA = Float(a, 1);
                      s.m_fSphereB = Float(a, 2);
                  });
}

int s_VelocityBox(const tFXArgs& a)
{
    return OnBoth(a,
                  [&](auto& s)
                  {
                      s.m_nVelocityType = 0;
                      s.m_velocityBase.Set(Float(a, 1), Float(a, 2), Float(a, 3));
                      s.m_velocitySpread.Set(Float(a, 4), Float(a, 5), Float(a, 6));
                  });
}

int s_VelocityCone(const tFXArgs& a)
{
    return OnBoth(a,
                  [&](auto& s)
                  {
                      s.m_nVelocityType = 1;
                      s.m_fConeAngle = Float(a, 1);
                      s.m_fConeMinSpeed = Float(a, 2);
                      s.m_fConeMaxSpeed = Float(a, 3);
                  });
}

int s_VelocityMultiplier(const tFXArgs& a)
{
    return OnBoth(a, [&](auto& s) { s.m_keyVelocityMultiplier.AddKey(Float(a, 1), Float(a, 2)); });
}

int s_KeyMinScale(const tFXArgs& a)
{
    return OnBoth(a, [&](auto& s) { s.m_keyMinScale.AddKey(Float(a, 1), Float(a, 2)); });
}

int s_KeyMaxScale(const tFXArgs& a)
{
    return OnBoth(a, [&](auto& s) { s.m_keyMaxScale.AddKey(Float(a, 1), Float(a, 2)); });
}

int s_Rotation(const tFXArgs& a)
{
    OnPS(a,
         [&](cObjFXPSSystem& s)
         {
             s.m_bRotation = 1;
             s.m_fMinRotation = Float(a, 1);
             s.m_fMaxRotation = Float(a, 2);
         });
    // A geometry effect only turns its pieces; the range is not read.
    return OnGE(a, [&](cObjFXGeSystem& s) { s.m_bRotation = 1; });
}

int s_FlipXY(const tFXArgs& a)
{
    return OnPS(a,
                [&](cObjFXPSSystem& s)
                {
                    const int64_t flip = 2 * int64_t(Int(a, 2)) + Int(a, 1);
                    s.m_nFlip = static_cast<uint8_t>(static_cast<uint64_t>(flip) & 0xFFu);
                });
}

int s_Animation(const tFXArgs& a)
{
    return OnPS(a,
                [&](cObjFXPSSystem& s)
                {
                    s.m_bAnimLoop = Int(a, 1);
                    s.m_bAnimByAge = Int(a, 2);
                });
}

int s_KeyRect(const tFXArgs& a)
{
    return OnPS(a,
                [&](cObjFXPSSystem& s) {
                    s.m_keyRect.AddKey(Float(a, 1),
                                       tFXRect{Float(a, 2), Float(a, 3), Float(a, 4), Float(a, 5)});
                });
}

int s_KeyRotAdd(const tFXArgs& a)
{
    return OnPS(a, [&](cObjFXPSSystem& s) { s.m_keyRotAdd.AddKey(Float(a, 1), Float(a, 2)); });
}

int s_KeySize(const tFXArgs& a)
{
    return OnPS(a, [&](cObjFXPSSystem& s) { s.m_keySize.AddKey(Float(a, 1), Float(a, 2)); });
}

int s_UseLightLevel(const tFXArgs& a)
{
    return OnPS(a, [&](cObjFXPSSystem& s) { s.m_bUseLightLevel = 1; });
}

int s_KeyAlpha(const tFXArgs& a)
{
    return OnBoth(a, [&](auto& s) { s.m_keyAlpha.AddKey(Float(a, 1), Byte(a, 2)); });
}

int s_KeyRed(const tFXArgs& a)
{
    return OnBoth(a, [&](auto& s) { s.m_keyRed.AddKey(Float(a, 1), Byte(a, 2)); });
}

int s_KeyGreen(const tFXArgs& a)
{
    return OnBoth(a, [&](auto& s) { s.m_keyGreen.AddKey(Float(a, 1), Byte(a, 2)); });
}

int s_KeyBlue(const tFXArgs& a)
{
    return OnBoth(a, [&](auto& s) { s.m_keyBlue.AddKey(Float(a, 1), Byte(a, 2)); });
}

int s_Sound(const tFXArgs& a)
{
    cFXManager* m = a.m_manager;
    const char* name = Text(a, 1);
    if (!name || m->m_nCurrentClass != FXCLASS_PSSYSTEM || !m->m_pCurrentPS)
        return 0;
    cObjFXPSSystem* s = m->m_pCurrentPS;
    const int given = a.Count();
    return Guarded(a, "Sound", name,
                   [&]
                   {
                       // A second "Sound" in one effect gives the first slot back rather than
                       // losing it.
                       if (s->m_nSound != -1 && g_soundInterface)
                           g_soundInterface->ReleaseSound(s->m_nSound);
                       s->m_nSound =
                           g_soundInterface ? g_soundInterface->NewSound(name, 64, 1, 0, 1) : -1;
                       s->m_bSoundLoop = Int(a, 2);
                       s->m_fSoundMinDistance = Float(a, 3);
                       s->m_fSoundMaxDistance = Float(a, 4);
                       if (given >= 5)
                           s->m_nSoundVolume = Int(a, 5);
                       if (s->m_nSound != -1)
                       {
                           g_soundInterface->Set(s->m_nSound, 25, s->m_fSoundMinDistance);
                           g_soundInterface->Set(s->m_nSound, 26, s->m_fSoundMaxDistance);
                           g_soundInterface->Set(s->m_nSound, 19, 1);
                       }
                   });
}

int s_Model(const tFXArgs& a)
{
    cFXManager* m = a.m_manager;
    const char* file = Text(a, 1);
    if (!file || m->m_nCurrentClass != FXCLASS_GESYSTEM || !m->m_pCurrentGE)
        return 0;
    cObjFXGeSystem* s = m->m_pCurrentGE;
    const char* bone = Text(a, 2);
    return Guarded(a, "Model", file, [&] { s->SetModel(file, bone); });
}

int s_AForce(const tFXArgs& a)
{
    return OnGE(a, [&](cObjFXGeSystem& s)
                { s.m_angularForce.Set(Float(a, 1), Float(a, 2), Float(a, 3)); });
}

int s_Colision(const tFXArgs& a)
{
    return OnBoth(a, [&](auto& s) { s.m_bCollision = 1; });
}

int s_AVelocity(const tFXArgs& a)
{
    return OnGE(a,
                [&](cObjFXGeSystem& s)
                {
                    s.m_fMinAngularVelocity = Float(a, 1);
                    s.m_fMaxAngularVelocity = Float(a, 2);
                });
}

int s_KeySizeX(const tFXArgs& a)
{
    return OnGE(a, [&](cObjFXGeSystem& s) { s.m_keySizeX.AddKey(Float(a, 1), Float(a, 2)); });
}

int s_KeySizeY(const tFXArgs& a)
{
    return OnGE(a, [&](cObjFXGeSystem& s) { s.m_keySizeY.AddKey(Float(a, 1), Float(a, 2)); });
}

int s_KeySizeZ(const tFXArgs& a)
{
    return OnGE(a, [&](cObjFXGeSystem& s) { s.m_keySizeZ.AddKey(Float(a, 1), Float(a, 2)); });
}

struct tCommand
{
    const char* m_name;
    int (*m_body)(const tFXArgs&);
    // A command whose work depends on its arguments and the current system alone, so that a
    // recorded call does the same again. The manager's four (they load files, define names and
    // may run more script) are not.
    bool m_replayable;
};

// In the order of registration.
const tCommand kCommands[] = {
    {"LoadShader", s_LoadShader, false},
    {"LoadScript", s_LoadScript, false},
    {"LoadSound", s_LoadSound, false},
    {"DefineFX", s_DefineFX, false},
    {"MaxParticles", s_MaxParticles, true},
    {"FXLife", s_FXLife, true},
    {"Type", s_Type, true},
    {"Shader", s_Shader, true},
    {"Force", s_Force, true},
    {"Friction", s_Friction, true},
    {"KeyDebit", s_KeyDebit, true},
    {"KeyMinLife", s_KeyMinLife, true},
    {"KeyMaxLife", s_KeyMaxLife, true},
    {"ShapeBox", s_ShapeBox, true},
    {"ShapeSphere", s_ShapeSphere, true},
    {"VelocityBox", s_VelocityBox, true},
    {"VelocityCone", s_VelocityCone, true},
    {"VelocityMultiplier", s_VelocityMultiplier, true},
    {"KeyMinScale", s_KeyMinScale, true},
    {"KeyMaxScale", s_KeyMaxScale, true},
    {"Rotation", s_Rotation, true},
    {"FlipXY", s_FlipXY, true},
    {"Animation", s_Animation, true},
    {"KeyRect", s_KeyRect, true},
    {"KeyRotAdd", s_KeyRotAdd, true},
    {"KeySize", s_KeySize, true},
    {"UseLightLevel", s_UseLightLevel, true},
    {"KeyAlpha", s_KeyAlpha, true},
    {"KeyRed", s_KeyRed, true},
    {"KeyGreen", s_KeyGreen, true},
    {"KeyBlue", s_KeyBlue, true},
    {"Sound", s_Sound, true},
    {"Model", s_Model, true},
    {"AForce", s_AForce, true},
    {"Colision", s_Colision, true},
    {"AVelocity", s_AVelocity, true},
    {"KeySizeX", s_KeySizeX, true},
    {"KeySizeY", s_KeySizeY, true},
    {"KeySizeZ", s_KeySizeZ, true},
};
constexpr int kCommandCount = int(sizeof(kCommands) / sizeof(kCommands[0]));
static_assert(kCommandCount == 39, "the effect language has 39 commands");

// The C function of command kIndex: its arguments from the stack, the call recorded while the
// manager records an effect.
template <int kIndex> int Command(lua_State* L)
{
    cFXManager* m = Self(L);
    if (m->m_bRecording)
        m->RecordCall(kIndex, kCommands[kIndex].m_replayable);
    const tFXArgs a{L, nullptr, m};
    return kCommands[kIndex].m_body(a);
}

template <int... kIndex>
constexpr std::array<lua_CFunction, sizeof...(kIndex)>
CommandFunctions(std::integer_sequence<int, kIndex...>)
{
    return {Command<kIndex>...};
}
constexpr std::array<lua_CFunction, kCommandCount> kFunctions =
    CommandFunctions(std::make_integer_sequence<int, kCommandCount>());
} // namespace

double tFXArgs::Number(int i) const
{
    if (m_L)
        return lua_tonumber(m_L, i);
    return i >= 1 && i <= m_call->m_nArgs && i <= kFXTapeArgs
               ? m_manager->TapeArg(*m_call, i).m_number
               : 0.0;
}

const char* tFXArgs::Text(int i) const
{
    if (m_L)
        return lua_isstring(m_L, i) ? lua_tostring(m_L, i) : nullptr;
    if (i < 1 || i > m_call->m_nArgs || i > kFXTapeArgs)
        return nullptr;
    const int32_t text = m_manager->TapeArg(*m_call, i).m_text;
    return text < 0 ? nullptr : m_manager->m_tapeText + text;
}

int tFXArgs::Count() const
{
    return m_L ? lua_gettop(m_L) : m_call->m_nArgs;
}

void cFXManager::RegisterCommands()
{
    for (int i = 0; i < kCommandCount; ++i)
    {
        lua_pushlightuserdata(m_L, this);
        lua_pushcclosure(m_L, kFunctions[size_t(i)], 1);
        lua_setglobal(m_L, kCommands[i].m_name);
    }
}

int cFXManager::CommandAt(int index) const
{
    lua_CFunction f = lua_tocfunction(m_L, index);
    if (!f)
        return -1;
    for (int i = 0; i < kCommandCount; ++i)
        if (kFunctions[size_t(i)] == f)
        {
            // One of this manager's closures, not a copy bound to another.
            const char* name = lua_getupvalue(m_L, index, 1);
            if (!name)
                return -1;
            const bool ours = lua_touserdata(m_L, -1) == this;
            lua_pop(m_L, 1);
            return ours ? i : -1;
        }
    return -1;
}

int cFXManager::ReplayCall(const tFXTapeCall& call)
{
    const tFXArgs a{nullptr, &call, this};
    kCommands[call.m_command].m_body(a);
    return m_bReplayFailed ? 0 : 1;
}

int FXCommandCount()
{
    return kCommandCount;
}

const char* FXCommandName(int index)
{
    return index >= 0 && index < FXCommandCount() ? kCommands[index].m_name : nullptr;
}
