// The commands of the effect script language: 4 that act on the manager and 35 that fill the
// system whose effect function runs. Each is a C closure whose one upvalue is the manager.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/script/ScriptRunner.h"
#include "fx/FXGeSystem.h"
#include "fx/FXManager.h"
#include "fx/FXPSSystem.h"
#include "render/ShaderManager.h"
#include "sound/QVSoundInterface.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <lua.hpp>

namespace
{
cFXManager* Self(lua_State* L)
{
    return static_cast<cFXManager*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Argument i as a number: 0 when missing or not a number (as lua_tonumber answers).
double Number(lua_State* L, int i)
{
    return lua_tonumber(L, i);
}

float Float(lua_State* L, int i)
{
    const double d = Number(L, i);
    if (d > FLT_MAX)
        return INFINITY;
    if (d < -FLT_MAX)
        return -INFINITY;
    return static_cast<float>(d);
}

// A whole number: truncated toward zero, NaN 0, clamped to the int range.
int Int(lua_State* L, int i)
{
    const double d = Number(L, i);
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return INT_MAX;
    if (d <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(d);
}

uint8_t Byte(lua_State* L, int i)
{
    return static_cast<uint8_t>(static_cast<unsigned>(Int(L, i)) & 0xFFu);
}

// Argument i as a text; null when missing or not a text.
const char* Text(lua_State* L, int i)
{
    return lua_isstring(L, i) ? lua_tostring(L, i) : nullptr;
}

// Runs f on the current particle system (class 0); nothing otherwise.
template <class F> int OnPS(lua_State* L, F f)
{
    cFXManager* m = Self(L);
    if (m->m_nCurrentClass == FXCLASS_PSSYSTEM && m->m_pCurrentPS)
        f(*m->m_pCurrentPS);
    return 0;
}

template <class F> int OnGE(lua_State* L, F f)
{
    cFXManager* m = Self(L);
    if (m->m_nCurrentClass == FXCLASS_GESYSTEM && m->m_pCurrentGE)
        f(*m->m_pCurrentGE);
    return 0;
}

// The field names the two system classes share make one body serve both.
template <class F> int OnBoth(lua_State* L, F f)
{
    cFXManager* m = Self(L);
    if (m->m_nCurrentClass == FXCLASS_PSSYSTEM && m->m_pCurrentPS)
        f(*m->m_pCurrentPS);
    else if (m->m_nCurrentClass == FXCLASS_GESYSTEM && m->m_pCurrentGE)
        f(*m->m_pCurrentGE);
    return 0;
}

// A command body that may meet an error report: the report is logged by the guards it passed,
// forgotten here, and becomes a Lua error once no C++ frame is left to unwind.
template <class F> int Guarded(lua_State* L, const char* command, const char* argument, F f)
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
    lua_pushstring(L, message);
    return lua_error(L);
}

// ---- the manager's commands ----

int s_LoadShader(lua_State* L)
{
    cFXManager* m = Self(L);
    const char* name = Text(L, 1);
    if (!name || m->m_nShaders >= cFXManager::kMaxShaders)
        return 0;
    return Guarded(L, "LoadShader", name,
                   [&]
                   {
                       const int slot = shaderManager ? shaderManager->LoadShader(name) : -1;
                       m->m_shaders[m->m_nShaders++] = slot;
                   });
}

int s_LoadScript(lua_State* L)
{
    const char* name = Text(L, 1);
    if (!name)
        return 0;
    char file[260];
    snprintf(file, sizeof file, "%s", name);
    return Guarded(L, "LoadScript", file,
                   [&]
                   {
                       if (!ExecuteScript(L, file))
                           LogPrintf(LOG_FX, "LoadScript : '%s' not found\n", file);
                   });
}

int s_LoadSound(lua_State* L)
{
    cFXManager* m = Self(L);
    const char* name = Text(L, 1);
    if (!name || !g_soundInterface)
        return 0;
    return Guarded(L, "LoadSound", name,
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

int s_DefineFX(lua_State* L)
{
    cFXManager* m = Self(L);
    const char* name = Text(L, 1);
    if (!name || m->m_nFX >= cFXManager::kMaxEffects)
        return 0;
    const size_t length = strlen(name);
    if (length >= cFXManager::kNameSize)
        LogPrintf(LOG_FX, "DefineFX : effect name of %d characters cut to %d ('%.63s')\n",
                  int(length), cFXManager::kNameSize - 1, name);
    snprintf(m->m_fxNames[m->m_nFX], cFXManager::kNameSize, "%s", name);
    m->m_missingLogged[m->m_nFX] = 0;
    lua_pushstring(L, m->m_fxNames[m->m_nFX]);
    m->m_nameRefs[m->m_nFX] = luaL_ref(L, LUA_REGISTRYINDEX);
    ++m->m_nFX;
    return 0;
}

// ---- the system commands ----

int s_MaxParticles(lua_State* L)
{
    int n = Int(L, 1);
    if (n < 0)
        n = 0;
    if (n > kFXMaxParticles)
    {
        LogPrintf(LOG_FX, "MaxParticles : %d cut to %d\n", n, kFXMaxParticles);
        n = kFXMaxParticles;
    }
    return OnBoth(L, [&](auto& s) { s.m_nMaxParticles = n; });
}

int s_FXLife(lua_State* L)
{
    return OnBoth(L,
                  [&](auto& s)
                  {
                      s.m_fMinLife = Float(L, 1);
                      s.m_fMaxLife = Float(L, 2);
                  });
}

int s_Type(lua_State* L)
{
    return OnPS(L, [&](cObjFXPSSystem& s) { s.m_nType = Byte(L, 1); });
}

int s_Shader(lua_State* L)
{
    const char* name = Text(L, 1);
    if (!name)
        return 0;
    return OnPS(L, [&](cObjFXPSSystem& s)
                { s.m_nShader = shaderManager ? shaderManager->GetShaderIndex(name) : -1; });
}

int s_Force(lua_State* L)
{
    return OnBoth(L, [&](auto& s) { s.m_force.Set(Float(L, 1), Float(L, 2), Float(L, 3)); });
}

int s_Friction(lua_State* L)
{
    return OnBoth(L,
                  [&](auto& s)
                  {
                      s.m_nFrictionType = Int(L, 1);
                      s.m_fFriction = Float(L, 2);
                  });
}

int s_KeyDebit(lua_State* L)
{
    return OnBoth(L, [&](auto& s) { s.m_keyDebit.AddKey(Float(L, 1), Float(L, 2)); });
}

int s_KeyMinLife(lua_State* L)
{
    return OnBoth(L, [&](auto& s) { s.m_keyMinLife.AddKey(Float(L, 1), Float(L, 2)); });
}

int s_KeyMaxLife(lua_State* L)
{
    return OnBoth(L, [&](auto& s) { s.m_keyMaxLife.AddKey(Float(L, 1), Float(L, 2)); });
}

int s_ShapeBox(lua_State* L)
{
    return OnBoth(L,
                  [&](auto& s)
                  {
                      s.m_nShape = 0;
                      for (int i = 0; i < 3; ++i)
                          s.m_shapeBox[i] = Float(L, i + 1);
                  });
}

int s_ShapeSphere(lua_State* L)
{
    return OnBoth(L,
                  [&](auto& s)
                  {
                      s.m_nShape = 1;
                      s.m_fSphereA = Float(L, 1);
                      s.m_fSphereB = Float(L, 2);
                  });
}

int s_VelocityBox(lua_State* L)
{
    return OnBoth(L,
                  [&](auto& s)
                  {
                      s.m_nVelocityType = 0;
                      s.m_velocityBase.Set(Float(L, 1), Float(L, 2), Float(L, 3));
                      s.m_velocitySpread.Set(Float(L, 4), Float(L, 5), Float(L, 6));
                  });
}

int s_VelocityCone(lua_State* L)
{
    return OnBoth(L,
                  [&](auto& s)
                  {
                      s.m_nVelocityType = 1;
                      s.m_fConeAngle = Float(L, 1);
                      s.m_fConeMinSpeed = Float(L, 2);
                      s.m_fConeMaxSpeed = Float(L, 3);
                  });
}

int s_VelocityMultiplier(lua_State* L)
{
    return OnBoth(L, [&](auto& s) { s.m_keyVelocityMultiplier.AddKey(Float(L, 1), Float(L, 2)); });
}

int s_KeyMinScale(lua_State* L)
{
    return OnBoth(L, [&](auto& s) { s.m_keyMinScale.AddKey(Float(L, 1), Float(L, 2)); });
}

int s_KeyMaxScale(lua_State* L)
{
    return OnBoth(L, [&](auto& s) { s.m_keyMaxScale.AddKey(Float(L, 1), Float(L, 2)); });
}

int s_Rotation(lua_State* L)
{
    OnPS(L,
         [&](cObjFXPSSystem& s)
         {
             s.m_bRotation = 1;
             s.m_fMinRotation = Float(L, 1);
             s.m_fMaxRotation = Float(L, 2);
         });
    // A geometry effect only turns its pieces; the range is not read.
    return OnGE(L, [&](cObjFXGeSystem& s) { s.m_bRotation = 1; });
}

int s_FlipXY(lua_State* L)
{
    return OnPS(L,
                [&](cObjFXPSSystem& s)
                {
                    const int64_t flip = 2 * int64_t(Int(L, 2)) + Int(L, 1);
                    s.m_nFlip = static_cast<uint8_t>(static_cast<uint64_t>(flip) & 0xFFu);
                });
}

int s_Animation(lua_State* L)
{
    return OnPS(L,
                [&](cObjFXPSSystem& s)
                {
                    s.m_bAnimLoop = Int(L, 1);
                    s.m_bAnimByAge = Int(L, 2);
                });
}

int s_KeyRect(lua_State* L)
{
    return OnPS(L,
                [&](cObjFXPSSystem& s) {
                    s.m_keyRect.AddKey(Float(L, 1),
                                       tFXRect{Float(L, 2), Float(L, 3), Float(L, 4), Float(L, 5)});
                });
}

int s_KeyRotAdd(lua_State* L)
{
    return OnPS(L, [&](cObjFXPSSystem& s) { s.m_keyRotAdd.AddKey(Float(L, 1), Float(L, 2)); });
}

int s_KeySize(lua_State* L)
{
    return OnPS(L, [&](cObjFXPSSystem& s) { s.m_keySize.AddKey(Float(L, 1), Float(L, 2)); });
}

int s_UseLightLevel(lua_State* L)
{
    return OnPS(L, [&](cObjFXPSSystem& s) { s.m_bUseLightLevel = 1; });
}

int s_KeyAlpha(lua_State* L)
{
    return OnBoth(L, [&](auto& s) { s.m_keyAlpha.AddKey(Float(L, 1), Byte(L, 2)); });
}

int s_KeyRed(lua_State* L)
{
    return OnBoth(L, [&](auto& s) { s.m_keyRed.AddKey(Float(L, 1), Byte(L, 2)); });
}

int s_KeyGreen(lua_State* L)
{
    return OnBoth(L, [&](auto& s) { s.m_keyGreen.AddKey(Float(L, 1), Byte(L, 2)); });
}

int s_KeyBlue(lua_State* L)
{
    return OnBoth(L, [&](auto& s) { s.m_keyBlue.AddKey(Float(L, 1), Byte(L, 2)); });
}

int s_Sound(lua_State* L)
{
    cFXManager* m = Self(L);
    const char* name = Text(L, 1);
    if (!name || m->m_nCurrentClass != FXCLASS_PSSYSTEM || !m->m_pCurrentPS)
        return 0;
    cObjFXPSSystem* s = m->m_pCurrentPS;
    const int given = lua_gettop(L);
    return Guarded(L, "Sound", name,
                   [&]
                   {
                       // A second "Sound" in one effect gives the first slot back rather than
                       // losing it.
                       if (s->m_nSound != -1 && g_soundInterface)
                           g_soundInterface->ReleaseSound(s->m_nSound);
                       s->m_nSound =
                           g_soundInterface ? g_soundInterface->NewSound(name, 64, 1, 0, 1) : -1;
                       s->m_bSoundLoop = Int(L, 2);
                       s->m_fSoundMinDistance = Float(L, 3);
                       s->m_fSoundMaxDistance = Float(L, 4);
                       if (given >= 5)
                           s->m_nSoundVolume = Int(L, 5);
                       if (s->m_nSound != -1)
                       {
                           g_soundInterface->Set(s->m_nSound, 25, s->m_fSoundMinDistance);
                           g_soundInterface->Set(s->m_nSound, 26, s->m_fSoundMaxDistance);
                           g_soundInterface->Set(s->m_nSound, 19, 1);
                       }
                   });
}

int s_Model(lua_State* L)
{
    cFXManager* m = Self(L);
    const char* file = Text(L, 1);
    if (!file || m->m_nCurrentClass != FXCLASS_GESYSTEM || !m->m_pCurrentGE)
        return 0;
    cObjFXGeSystem* s = m->m_pCurrentGE;
    const char* bone = Text(L, 2);
    return Guarded(L, "Model", file, [&] { s->SetModel(file, bone); });
}

int s_AForce(lua_State* L)
{
    return OnGE(L, [&](cObjFXGeSystem& s)
                { s.m_angularForce.Set(Float(L, 1), Float(L, 2), Float(L, 3)); });
}

int s_Colision(lua_State* L)
{
    return OnBoth(L, [&](auto& s) { s.m_bCollision = 1; });
}

int s_AVelocity(lua_State* L)
{
    return OnGE(L,
                [&](cObjFXGeSystem& s)
                {
                    s.m_fMinAngularVelocity = Float(L, 1);
                    s.m_fMaxAngularVelocity = Float(L, 2);
                });
}

int s_KeySizeX(lua_State* L)
{
    return OnGE(L, [&](cObjFXGeSystem& s) { s.m_keySizeX.AddKey(Float(L, 1), Float(L, 2)); });
}

int s_KeySizeY(lua_State* L)
{
    return OnGE(L, [&](cObjFXGeSystem& s) { s.m_keySizeY.AddKey(Float(L, 1), Float(L, 2)); });
}

int s_KeySizeZ(lua_State* L)
{
    return OnGE(L, [&](cObjFXGeSystem& s) { s.m_keySizeZ.AddKey(Float(L, 1), Float(L, 2)); });
}

struct tCommand
{
    const char* m_name;
    lua_CFunction m_function;
};

// In the order of registration.
const tCommand kCommands[] = {
    {"LoadShader", s_LoadShader},
    {"LoadScript", s_LoadScript},
    {"LoadSound", s_LoadSound},
    {"DefineFX", s_DefineFX},
    {"MaxParticles", s_MaxParticles},
    {"FXLife", s_FXLife},
    {"Type", s_Type},
    {"Shader", s_Shader},
    {"Force", s_Force},
    {"Friction", s_Friction},
    {"KeyDebit", s_KeyDebit},
    {"KeyMinLife", s_KeyMinLife},
    {"KeyMaxLife", s_KeyMaxLife},
    {"ShapeBox", s_ShapeBox},
    {"ShapeSphere", s_ShapeSphere},
    {"VelocityBox", s_VelocityBox},
    {"VelocityCone", s_VelocityCone},
    {"VelocityMultiplier", s_VelocityMultiplier},
    {"KeyMinScale", s_KeyMinScale},
    {"KeyMaxScale", s_KeyMaxScale},
    {"Rotation", s_Rotation},
    {"FlipXY", s_FlipXY},
    {"Animation", s_Animation},
    {"KeyRect", s_KeyRect},
    {"KeyRotAdd", s_KeyRotAdd},
    {"KeySize", s_KeySize},
    {"UseLightLevel", s_UseLightLevel},
    {"KeyAlpha", s_KeyAlpha},
    {"KeyRed", s_KeyRed},
    {"KeyGreen", s_KeyGreen},
    {"KeyBlue", s_KeyBlue},
    {"Sound", s_Sound},
    {"Model", s_Model},
    {"AForce", s_AForce},
    {"Colision", s_Colision},
    {"AVelocity", s_AVelocity},
    {"KeySizeX", s_KeySizeX},
    {"KeySizeY", s_KeySizeY},
    {"KeySizeZ", s_KeySizeZ},
};
static_assert(sizeof(kCommands) / sizeof(kCommands[0]) == 39,
              "the effect language has 39 commands");
} // namespace

void cFXManager::RegisterCommands()
{
    for (const tCommand& command : kCommands)
    {
        lua_pushlightuserdata(m_L, this);
        lua_pushcclosure(m_L, command.m_function, 1);
        lua_setglobal(m_L, command.m_name);
    }
}

int FXCommandCount()
{
    return int(sizeof(kCommands) / sizeof(kCommands[0]));
}

const char* FXCommandName(int index)
{
    return index >= 0 && index < FXCommandCount() ? kCommands[index].m_name : nullptr;
}
