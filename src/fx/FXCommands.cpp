// The commands of the effect script language: 4 that act on the manager and 35 that fill the
// system whose effect function runs. Each is a native body over converted arguments, reached from
// Lua through an entry, a C closure whose one upvalue is the manager; the manager's replay calls
// the bodies directly.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/script/ScriptRunner.h"
#include "fx/FXGeSystem.h"
#include "fx/FXManager.h"
#include "fx/FXPSSystem.h"
#include "fx/FXReplay.h"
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
// Argument i (from 1) as a number: 0 when missing or not a number (as lua_tonumber answers).
double Number(const tFXArgs& a, int i)
{
    return a.number[i - 1];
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

// A text argument; null when missing or not a text.
const char* Text(const tFXArgs& a, int i)
{
    return a.text[i - 1];
}

// Runs f on the current particle system (class 0); nothing otherwise.
template <class F> int OnPS(cFXManager& m, F f)
{
    if (m.m_nCurrentClass == FXCLASS_PSSYSTEM && m.m_pCurrentPS)
        f(*m.m_pCurrentPS);
    return 0;
}

template <class F> int OnGE(cFXManager& m, F f)
{
    if (m.m_nCurrentClass == FXCLASS_GESYSTEM && m.m_pCurrentGE)
        f(*m.m_pCurrentGE);
    return 0;
}

// The field names the two system classes share make one body serve both.
template <class F> int OnBoth(cFXManager& m, F f)
{
    if (m.m_nCurrentClass == FXCLASS_PSSYSTEM && m.m_pCurrentPS)
        f(*m.m_pCurrentPS);
    else if (m.m_nCurrentClass == FXCLASS_GESYSTEM && m.m_pCurrentGE)
        f(*m.m_pCurrentGE);
    return 0;
}

// A command body that may meet an error report: the report is logged by the guards it passed,
// forgotten here, and becomes the command's failure (a Lua error once no C++ frame is left to
// unwind).
template <class F> int Guarded(char* error, const char* command, const char* argument, F f)
{
    const tBackTraceMark mark = MarkBackTrace();
    try
    {
        f();
    }
    catch (...)
    {
        ForgetCaughtFailure(mark);
        snprintf(error, kFXErrorSize, "%s : failed on '%.200s'", command, argument ? argument : "");
        return 1;
    }
    return 0;
}

// ---- the manager's commands ----

int s_LoadShader(cFXManager& m, const tFXArgs& a, char* error)
{
    const char* name = Text(a, 1);
    if (!name || m.m_nShaders >= cFXManager::kMaxShaders)
        return 0;
    return Guarded(error, "LoadShader", name,
                   [&]
                   {
                       const int slot = shaderManager ? shaderManager->LoadShader(name) : -1;
                       m.m_shaders[m.m_nShaders++] = slot;
                   });
}

int s_LoadScript(cFXManager& m, const tFXArgs& a, char* error)
{
    const char* name = Text(a, 1);
    if (!name)
        return 0;
    char file[260];
    snprintf(file, sizeof file, "%s", name);
    return Guarded(error, "LoadScript", file,
                   [&]
                   {
                       if (!ExecuteScript(m.m_L, file))
                           LogPrintf(LOG_FX, "LoadScript : '%s' not found\n", file);
                   });
}

int s_LoadSound(cFXManager& m, const tFXArgs& a, char* error)
{
    const char* name = Text(a, 1);
    if (!name || !g_soundInterface)
        return 0;
    return Guarded(error, "LoadSound", name,
                   [&]
                   {
                       const int slot = g_soundInterface->NewSound(name, 64, 1, 0, 1);
                       if (slot < 0)
                           return;
                       if (m.m_nSounds < cFXManager::kMaxSounds)
                           m.m_sounds[m.m_nSounds++] = slot;
                       else
                           g_soundInterface->ReleaseSound(slot);
                   });
}

int s_DefineFX(cFXManager& m, const tFXArgs& a, char*)
{
    const char* name = Text(a, 1);
    if (!name || m.m_nFX >= cFXManager::kMaxEffects)
        return 0;
    const size_t length = strlen(name);
    if (length >= cFXManager::kNameSize)
        LogPrintf(LOG_FX, "DefineFX : effect name of %d characters cut to %d ('%.63s')\n",
                  int(length), cFXManager::kNameSize - 1, name);
    snprintf(m.m_fxNames[m.m_nFX], cFXManager::kNameSize, "%s", name);
    m.m_missingLogged[m.m_nFX] = 0;
    lua_pushstring(m.m_L, m.m_fxNames[m.m_nFX]);
    m.m_nameRefs[m.m_nFX] = luaL_ref(m.m_L, LUA_REGISTRYINDEX);
    ++m.m_nFX;
    return 0;
}

// ---- the system commands ----

int s_MaxParticles(cFXManager& m, const tFXArgs& a, char*)
{
    int n = Int(a, 1);
    if (n < 0)
        n = 0;
    if (n > kFXMaxParticles)
    {
        LogPrintf(LOG_FX, "MaxParticles : %d cut to %d\n", n, kFXMaxParticles);
        n = kFXMaxParticles;
    }
    return OnBoth(m, [&](auto& s) { s.m_nMaxParticles = n; });
}

int s_FXLife(cFXManager& m, const tFXArgs& a, char*)
{
    return OnBoth(m,
                  [&](auto& s)
                  {
                      s.m_fMinLife = Float(a, 1);
                      s.m_fMaxLife = Float(a, 2);
                  });
}

int s_Type(cFXManager& m, const tFXArgs& a, char*)
{
    return OnPS(m, [&](cObjFXPSSystem& s) { s.m_nType = Byte(a, 1); });
}

int s_Shader(cFXManager& m, const tFXArgs& a, char*)
{
    const char* name = Text(a, 1);
    if (!name)
        return 0;
    return OnPS(m,
                [&](cObjFXPSSystem& s)
                {
                    if (!shaderManager)
                    {
                        s.m_nShader = -1;
                        return;
                    }
                    // A generation that did not move since the last look-up leaves every name
                    // in its slot (generations are never shared between managers).
                    const uint64_t generation = shaderManager->GetNamesGeneration();
                    if (generation == 0 || generation != a.lookedUpUnder)
                    {
                        a.lookedUp = shaderManager->GetShaderIndex(name);
                        a.lookedUpUnder = generation;
                    }
                    s.m_nShader = a.lookedUp;
                });
}

int s_Force(cFXManager& m, const tFXArgs& a, char*)
{
    return OnBoth(m, [&](auto& s) { s.m_force.Set(Float(a, 1), Float(a, 2), Float(a, 3)); });
}

int s_Friction(cFXManager& m, const tFXArgs& a, char*)
{
    return OnBoth(m,
                  [&](auto& s)
                  {
                      s.m_nFrictionType = Int(a, 1);
                      s.m_fFriction = Float(a, 2);
                  });
}

int s_KeyDebit(cFXManager& m, const tFXArgs& a, char*)
{
    return OnBoth(m, [&](auto& s) { s.m_keyDebit.AddKey(Float(a, 1), Float(a, 2)); });
}

int s_KeyMinLife(cFXManager& m, const tFXArgs& a, char*)
{
    return OnBoth(m, [&](auto& s) { s.m_keyMinLife.AddKey(Float(a, 1), Float(a, 2)); });
}

int s_KeyMaxLife(cFXManager& m, const tFXArgs& a, char*)
{
    return OnBoth(m, [&](auto& s) { s.m_keyMaxLife.AddKey(Float(a, 1), Float(a, 2)); });
}

int s_ShapeBox(cFXManager& m, const tFXArgs& a, char*)
{
    return OnBoth(m,
                  [&](auto& s)
                  {
                      s.m_nShape = 0;
                      for (int i = 0; i < 3; ++i)
                          s.m_shapeBox[i] = Float(a, i + 1);
                  });
}

int s_ShapeSphere(cFXManager& m, const tFXArgs& a, char*)
{
    return OnBoth(m,
                  [&](auto& s)
                  {
                      s.m_nShape = 1;
                      s.m_fSphereA = Float(a, 1);
                      s.m_fSphereB = Float(a, 2);
                  });
}

int s_VelocityBox(cFXManager& m, const tFXArgs& a, char*)
{
    return OnBoth(m,
                  [&](auto& s)
                  {
                      s.m_nVelocityType = 0;
                      s.m_velocityBase.Set(Float(a, 1), Float(a, 2), Float(a, 3));
                      s.m_velocitySpread.Set(Float(a, 4), Float(a, 5), Float(a, 6));
                  });
}

int s_VelocityCone(cFXManager& m, const tFXArgs& a, char*)
{
    return OnBoth(m,
                  [&](auto& s)
                  {
                      s.m_nVelocityType = 1;
                      s.m_fConeAngle = Float(a, 1);
                      s.m_fConeMinSpeed = Float(a, 2);
                      s.m_fConeMaxSpeed = Float(a, 3);
                  });
}

int s_VelocityMultiplier(cFXManager& m, const tFXArgs& a, char*)
{
    return OnBoth(m, [&](auto& s) { s.m_keyVelocityMultiplier.AddKey(Float(a, 1), Float(a, 2)); });
}

int s_KeyMinScale(cFXManager& m, const tFXArgs& a, char*)
{
    return OnBoth(m, [&](auto& s) { s.m_keyMinScale.AddKey(Float(a, 1), Float(a, 2)); });
}

int s_KeyMaxScale(cFXManager& m, const tFXArgs& a, char*)
{
    return OnBoth(m, [&](auto& s) { s.m_keyMaxScale.AddKey(Float(a, 1), Float(a, 2)); });
}

int s_Rotation(cFXManager& m, const tFXArgs& a, char*)
{
    OnPS(m,
         [&](cObjFXPSSystem& s)
         {
             s.m_bRotation = 1;
             s.m_fMinRotation = Float(a, 1);
             s.m_fMaxRotation = Float(a, 2);
         });
    // A geometry effect only turns its pieces; the range is not read.
    return OnGE(m, [&](cObjFXGeSystem& s) { s.m_bRotation = 1; });
}

int s_FlipXY(cFXManager& m, const tFXArgs& a, char*)
{
    return OnPS(m,
                [&](cObjFXPSSystem& s)
                {
                    const int64_t flip = 2 * int64_t(Int(a, 2)) + Int(a, 1);
                    s.m_nFlip = static_cast<uint8_t>(static_cast<uint64_t>(flip) & 0xFFu);
                });
}

int s_Animation(cFXManager& m, const tFXArgs& a, char*)
{
    return OnPS(m,
                [&](cObjFXPSSystem& s)
                {
                    s.m_bAnimLoop = Int(a, 1);
                    s.m_bAnimByAge = Int(a, 2);
                });
}

int s_KeyRect(cFXManager& m, const tFXArgs& a, char*)
{
    return OnPS(m,
                [&](cObjFXPSSystem& s) {
                    s.m_keyRect.AddKey(Float(a, 1),
                                       tFXRect{Float(a, 2), Float(a, 3), Float(a, 4), Float(a, 5)});
                });
}

int s_KeyRotAdd(cFXManager& m, const tFXArgs& a, char*)
{
    return OnPS(m, [&](cObjFXPSSystem& s) { s.m_keyRotAdd.AddKey(Float(a, 1), Float(a, 2)); });
}

int s_KeySize(cFXManager& m, const tFXArgs& a, char*)
{
    return OnPS(m, [&](cObjFXPSSystem& s) { s.m_keySize.AddKey(Float(a, 1), Float(a, 2)); });
}

int s_UseLightLevel(cFXManager& m, const tFXArgs&, char*)
{
    return OnPS(m, [&](cObjFXPSSystem& s) { s.m_bUseLightLevel = 1; });
}

int s_KeyAlpha(cFXManager& m, const tFXArgs& a, char*)
{
    return OnBoth(m, [&](auto& s) { s.m_keyAlpha.AddKey(Float(a, 1), Byte(a, 2)); });
}

int s_KeyRed(cFXManager& m, const tFXArgs& a, char*)
{
    return OnBoth(m, [&](auto& s) { s.m_keyRed.AddKey(Float(a, 1), Byte(a, 2)); });
}

int s_KeyGreen(cFXManager& m, const tFXArgs& a, char*)
{
    return OnBoth(m, [&](auto& s) { s.m_keyGreen.AddKey(Float(a, 1), Byte(a, 2)); });
}

int s_KeyBlue(cFXManager& m, const tFXArgs& a, char*)
{
    return OnBoth(m, [&](auto& s) { s.m_keyBlue.AddKey(Float(a, 1), Byte(a, 2)); });
}

int s_Sound(cFXManager& m, const tFXArgs& a, char* error)
{
    const char* name = Text(a, 1);
    if (!name || m.m_nCurrentClass != FXCLASS_PSSYSTEM || !m.m_pCurrentPS)
        return 0;
    cObjFXPSSystem* s = m.m_pCurrentPS;
    const int given = a.count;
    return Guarded(error, "Sound", name,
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

int s_Model(cFXManager& m, const tFXArgs& a, char* error)
{
    const char* file = Text(a, 1);
    if (!file || m.m_nCurrentClass != FXCLASS_GESYSTEM || !m.m_pCurrentGE)
        return 0;
    cObjFXGeSystem* s = m.m_pCurrentGE;
    const char* bone = Text(a, 2);
    return Guarded(error, "Model", file, [&] { s->SetModel(file, bone); });
}

int s_AForce(cFXManager& m, const tFXArgs& a, char*)
{
    return OnGE(m, [&](cObjFXGeSystem& s)
                { s.m_angularForce.Set(Float(a, 1), Float(a, 2), Float(a, 3)); });
}

int s_Colision(cFXManager& m, const tFXArgs&, char*)
{
    return OnBoth(m, [&](auto& s) { s.m_bCollision = 1; });
}

int s_AVelocity(cFXManager& m, const tFXArgs& a, char*)
{
    return OnGE(m,
                [&](cObjFXGeSystem& s)
                {
                    s.m_fMinAngularVelocity = Float(a, 1);
                    s.m_fMaxAngularVelocity = Float(a, 2);
                });
}

int s_KeySizeX(cFXManager& m, const tFXArgs& a, char*)
{
    return OnGE(m, [&](cObjFXGeSystem& s) { s.m_keySizeX.AddKey(Float(a, 1), Float(a, 2)); });
}

int s_KeySizeY(cFXManager& m, const tFXArgs& a, char*)
{
    return OnGE(m, [&](cObjFXGeSystem& s) { s.m_keySizeY.AddKey(Float(a, 1), Float(a, 2)); });
}

int s_KeySizeZ(cFXManager& m, const tFXArgs& a, char*)
{
    return OnGE(m, [&](cObjFXGeSystem& s) { s.m_keySizeZ.AddKey(Float(a, 1), Float(a, 2)); });
}

struct tCommand
{
    const char* m_name;
    tFXBody m_body;
    int m_texts; // how many leading arguments are read as texts
    bool m_replayable;
};

// In the order of registration.
constexpr tCommand kCommands[] = {
    {"LoadShader", s_LoadShader, 1, true},
    {"LoadScript", s_LoadScript, 1, false},
    {"LoadSound", s_LoadSound, 1, true},
    {"DefineFX", s_DefineFX, 1, false},
    {"MaxParticles", s_MaxParticles, 0, true},
    {"FXLife", s_FXLife, 0, true},
    {"Type", s_Type, 0, true},
    {"Shader", s_Shader, 1, true},
    {"Force", s_Force, 0, true},
    {"Friction", s_Friction, 0, true},
    {"KeyDebit", s_KeyDebit, 0, true},
    {"KeyMinLife", s_KeyMinLife, 0, true},
    {"KeyMaxLife", s_KeyMaxLife, 0, true},
    {"ShapeBox", s_ShapeBox, 0, true},
    {"ShapeSphere", s_ShapeSphere, 0, true},
    {"VelocityBox", s_VelocityBox, 0, true},
    {"VelocityCone", s_VelocityCone, 0, true},
    {"VelocityMultiplier", s_VelocityMultiplier, 0, true},
    {"KeyMinScale", s_KeyMinScale, 0, true},
    {"KeyMaxScale", s_KeyMaxScale, 0, true},
    {"Rotation", s_Rotation, 0, true},
    {"FlipXY", s_FlipXY, 0, true},
    {"Animation", s_Animation, 0, true},
    {"KeyRect", s_KeyRect, 0, true},
    {"KeyRotAdd", s_KeyRotAdd, 0, true},
    {"KeySize", s_KeySize, 0, true},
    {"UseLightLevel", s_UseLightLevel, 0, true},
    {"KeyAlpha", s_KeyAlpha, 0, true},
    {"KeyRed", s_KeyRed, 0, true},
    {"KeyGreen", s_KeyGreen, 0, true},
    {"KeyBlue", s_KeyBlue, 0, true},
    {"Sound", s_Sound, 1, true},
    {"Model", s_Model, 2, true},
    {"AForce", s_AForce, 0, true},
    {"Colision", s_Colision, 0, true},
    {"AVelocity", s_AVelocity, 0, true},
    {"KeySizeX", s_KeySizeX, 0, true},
    {"KeySizeY", s_KeySizeY, 0, true},
    {"KeySizeZ", s_KeySizeZ, 0, true},
};
constexpr int kCommandCount = int(sizeof(kCommands) / sizeof(kCommands[0]));
static_assert(kCommandCount == 39, "the effect language has 39 commands");

cFXManager* Self(lua_State* L)
{
    return static_cast<cFXManager*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// The Lua entry of a command: its arguments converted as the body reads them (a number read as a
// text becomes lua_tostring's "%.14g", a numeric text read as a number converts), recorded when
// the manager records, and the body's failure raised as a Lua error.
template <int C> int Entry(lua_State* L)
{
    cFXManager* m = Self(L);
    tFXArgs a;
    a.count = lua_gettop(L);
    const int read = a.count < kFXMaxArgs ? a.count : kFXMaxArgs;
    int i = 0;
    for (; i < read; ++i)
        a.number[i] = lua_tonumber(L, i + 1);
    for (; i < kFXMaxArgs; ++i)
        a.number[i] = 0.0;
    for (i = 0; i < kFXMaxTexts; ++i)
        a.text[i] =
            i < kCommands[C].m_texts && lua_isstring(L, i + 1) ? lua_tostring(L, i + 1) : nullptr;
    a.lookedUpUnder = 0;
    a.lookedUp = -1;
    if (m->m_pRecording)
        m->m_pRecording->Add(C, a);
    char error[kFXErrorSize];
    if (kCommands[C].m_body(*m, a, error) == 0)
        return 0;
    lua_pushstring(L, error);
    return lua_error(L);
}

template <size_t... I> constexpr auto MakeEntries(std::index_sequence<I...>)
{
    return std::array<lua_CFunction, sizeof...(I)>{&Entry<int(I)>...};
}
constexpr auto kEntries = MakeEntries(std::make_index_sequence<kCommandCount>());
} // namespace

void cFXManager::RegisterCommands()
{
    for (int i = 0; i < kCommandCount; ++i)
    {
        lua_pushlightuserdata(m_L, this);
        lua_pushcclosure(m_L, kEntries[i], 1);
        lua_setglobal(m_L, kCommands[i].m_name);
    }
}

int FXCommandCount()
{
    return kCommandCount;
}

const char* FXCommandName(int index)
{
    return index >= 0 && index < kCommandCount ? kCommands[index].m_name : nullptr;
}

tFXBody FXCommandBody(int index)
{
    return index >= 0 && index < kCommandCount ? kCommands[index].m_body : nullptr;
}

int FXCommandOf(lua_CFunction f)
{
    for (int i = 0; i < kCommandCount; ++i)
        if (kEntries[i] == f)
            return i;
    return -1;
}

bool FXCommandReplayable(int index)
{
    return index >= 0 && index < kCommandCount && kCommands[index].m_replayable;
}
