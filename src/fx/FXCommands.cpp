// The commands of the effect script language: 4 that act on the manager and 35 that fill the
// system whose effect function runs. Each is a native body over converted arguments, reached from
// Lua through an entry, a C closure whose one upvalue is the manager. A played record makes the
// stores of the commands that only store, their arguments converted when it was recorded, and
// calls the other commands' bodies.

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
#include <type_traits>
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

// A command that only stores into the current system is a Convert of its arguments (the numbers
// as the command takes them; false when the call is to be logged, by Report) and an Apply of the
// converted values to a system of either class (nothing where the class has no such field). The
// Lua entry runs both; a recorded call is converted once and played by its Apply alone.
using tPS = cObjFXPSSystem;
using tGE = cObjFXGeSystem;
template <class S> constexpr bool kIsPS = std::is_same_v<S, tPS>;

struct cQuiet
{
    static void Report(const tFXValue*) {}
};

// Arguments 1 to N as floats.
template <int N> bool Floats(const tFXArgs& a, tFXValue* v)
{
    for (int i = 0; i < N; ++i)
        v[i].f = Float(a, i + 1);
    return true;
}

bool NoArguments(const tFXArgs&, tFXValue*)
{
    return true;
}

struct cMaxParticles
{
    static bool Convert(const tFXArgs& a, tFXValue* v)
    {
        int n = Int(a, 1);
        if (n < 0)
            n = 0;
        v[1].i = n;
        v[0].i = n > kFXMaxParticles ? kFXMaxParticles : n;
        return n <= kFXMaxParticles;
    }
    static void Report(const tFXValue* v)
    {
        LogPrintf(LOG_FX, "MaxParticles : %d cut to %d\n", v[1].i, kFXMaxParticles);
    }
    template <class S> static void Apply(S& s, const tFXValue* v) { s.m_nMaxParticles = v[0].i; }
};

struct cFXLife : cQuiet
{
    static constexpr auto Convert = Floats<2>;
    template <class S> static void Apply(S& s, const tFXValue* v)
    {
        s.m_fMinLife = v[0].f;
        s.m_fMaxLife = v[1].f;
    }
};

struct cType : cQuiet
{
    static bool Convert(const tFXArgs& a, tFXValue* v)
    {
        v[0].i = Byte(a, 1);
        return true;
    }
    template <class S> static void Apply(S& s, const tFXValue* v)
    {
        if constexpr (kIsPS<S>)
            s.m_nType = uint8_t(v[0].i);
    }
};

struct cForce : cQuiet
{
    static constexpr auto Convert = Floats<3>;
    template <class S> static void Apply(S& s, const tFXValue* v)
    {
        s.m_force.Set(v[0].f, v[1].f, v[2].f);
    }
};

struct cFriction : cQuiet
{
    static bool Convert(const tFXArgs& a, tFXValue* v)
    {
        v[0].i = Int(a, 1);
        v[1].f = Float(a, 2);
        return true;
    }
    template <class S> static void Apply(S& s, const tFXValue* v)
    {
        s.m_nFrictionType = v[0].i;
        s.m_fFriction = v[1].f;
    }
};

// Of a member in each class, the one of S's.
template <class S, auto kPS, auto kGE> constexpr auto MemberOf()
{
    if constexpr (kIsPS<S>)
        return kPS;
    else
        return kGE;
}

// A key of a float track, the track's member in each class (nullptr: the class has none).
template <auto kPS, auto kGE> struct cKey : cQuiet
{
    static constexpr auto Convert = Floats<2>;
    template <class S> static void Apply(S& s, const tFXValue* v)
    {
        constexpr auto track = MemberOf<S, kPS, kGE>();
        if constexpr (!std::is_null_pointer_v<decltype(track)>)
            (s.*track).AddKey(v[0].f, v[1].f);
    }
};

// A key of a colour track: the time and a byte.
template <auto kPS, auto kGE> struct cByteKey : cQuiet
{
    static bool Convert(const tFXArgs& a, tFXValue* v)
    {
        v[0].f = Float(a, 1);
        v[1].i = Byte(a, 2);
        return true;
    }
    template <class S> static void Apply(S& s, const tFXValue* v)
    {
        (s.*MemberOf<S, kPS, kGE>()).AddKey(v[0].f, uint8_t(v[1].i));
    }
};

using cKeyDebit = cKey<&tPS::m_keyDebit, &tGE::m_keyDebit>;
using cKeyMinLife = cKey<&tPS::m_keyMinLife, &tGE::m_keyMinLife>;
using cKeyMaxLife = cKey<&tPS::m_keyMaxLife, &tGE::m_keyMaxLife>;
using cVelocityMultiplier = cKey<&tPS::m_keyVelocityMultiplier, &tGE::m_keyVelocityMultiplier>;
using cKeyMinScale = cKey<&tPS::m_keyMinScale, &tGE::m_keyMinScale>;
using cKeyMaxScale = cKey<&tPS::m_keyMaxScale, &tGE::m_keyMaxScale>;
using cKeyRotAdd = cKey<&tPS::m_keyRotAdd, nullptr>;
using cKeySize = cKey<&tPS::m_keySize, nullptr>;
using cKeySizeX = cKey<nullptr, &tGE::m_keySizeX>;
using cKeySizeY = cKey<nullptr, &tGE::m_keySizeY>;
using cKeySizeZ = cKey<nullptr, &tGE::m_keySizeZ>;
using cKeyAlpha = cByteKey<&tPS::m_keyAlpha, &tGE::m_keyAlpha>;
using cKeyRed = cByteKey<&tPS::m_keyRed, &tGE::m_keyRed>;
using cKeyGreen = cByteKey<&tPS::m_keyGreen, &tGE::m_keyGreen>;
using cKeyBlue = cByteKey<&tPS::m_keyBlue, &tGE::m_keyBlue>;

struct cShapeBox : cQuiet
{
    static constexpr auto Convert = Floats<3>;
    template <class S> static void Apply(S& s, const tFXValue* v)
    {
        s.m_nShape = 0;
        for (int i = 0; i < 3; ++i)
            s.m_shapeBox[i] = v[i].f;
    }
};

struct cShapeSphere : cQuiet
{
    static constexpr auto Convert = Floats<2>;
    template <class S> static void Apply(S& s, const tFXValue* v)
    {
        s.m_nShape = 1;
        s.m_fSphereA = v[0].f;
        s.m_fSphereB = v[1].f;
    }
};

struct cVelocityBox : cQuiet
{
    static constexpr auto Convert = Floats<6>;
    template <class S> static void Apply(S& s, const tFXValue* v)
    {
        s.m_nVelocityType = 0;
        s.m_velocityBase.Set(v[0].f, v[1].f, v[2].f);
        s.m_velocitySpread.Set(v[3].f, v[4].f, v[5].f);
    }
};

struct cVelocityCone : cQuiet
{
    static constexpr auto Convert = Floats<3>;
    template <class S> static void Apply(S& s, const tFXValue* v)
    {
        s.m_nVelocityType = 1;
        s.m_fConeAngle = v[0].f;
        s.m_fConeMinSpeed = v[1].f;
        s.m_fConeMaxSpeed = v[2].f;
    }
};

struct cRotation : cQuiet
{
    static constexpr auto Convert = Floats<2>;
    template <class S> static void Apply(S& s, const tFXValue* v)
    {
        s.m_bRotation = 1;
        // A geometry effect only turns its pieces; the range is not read.
        if constexpr (kIsPS<S>)
        {
            s.m_fMinRotation = v[0].f;
            s.m_fMaxRotation = v[1].f;
        }
    }
};

struct cFlipXY : cQuiet
{
    static bool Convert(const tFXArgs& a, tFXValue* v)
    {
        const int64_t flip = 2 * int64_t(Int(a, 2)) + Int(a, 1);
        v[0].i = int32_t(static_cast<uint64_t>(flip) & 0xFFu);
        return true;
    }
    template <class S> static void Apply(S& s, const tFXValue* v)
    {
        if constexpr (kIsPS<S>)
            s.m_nFlip = uint8_t(v[0].i);
    }
};

struct cAnimation : cQuiet
{
    static bool Convert(const tFXArgs& a, tFXValue* v)
    {
        v[0].i = Int(a, 1);
        v[1].i = Int(a, 2);
        return true;
    }
    template <class S> static void Apply(S& s, const tFXValue* v)
    {
        if constexpr (kIsPS<S>)
        {
            s.m_bAnimLoop = v[0].i;
            s.m_bAnimByAge = v[1].i;
        }
    }
};

struct cKeyRect : cQuiet
{
    static constexpr auto Convert = Floats<5>;
    template <class S> static void Apply(S& s, const tFXValue* v)
    {
        if constexpr (kIsPS<S>)
            s.m_keyRect.AddKey(v[0].f, tFXRect{v[1].f, v[2].f, v[3].f, v[4].f});
    }
};

struct cUseLightLevel : cQuiet
{
    static constexpr auto Convert = NoArguments;
    template <class S> static void Apply(S& s, const tFXValue*)
    {
        if constexpr (kIsPS<S>)
            s.m_bUseLightLevel = 1;
    }
};

struct cAForce : cQuiet
{
    static constexpr auto Convert = Floats<3>;
    template <class S> static void Apply(S& s, const tFXValue* v)
    {
        if constexpr (!kIsPS<S>)
            s.m_angularForce.Set(v[0].f, v[1].f, v[2].f);
    }
};

struct cColision : cQuiet
{
    static constexpr auto Convert = NoArguments;
    template <class S> static void Apply(S& s, const tFXValue*) { s.m_bCollision = 1; }
};

struct cAVelocity : cQuiet
{
    static constexpr auto Convert = Floats<2>;
    template <class S> static void Apply(S& s, const tFXValue* v)
    {
        if constexpr (!kIsPS<S>)
        {
            s.m_fMinAngularVelocity = v[0].f;
            s.m_fMaxAngularVelocity = v[1].f;
        }
    }
};

// The Lua entry's body of a storing command.
template <class C> int Stores(cFXManager& m, const tFXArgs& a, char*)
{
    tFXValue v[kFXMaxArgs] = {};
    if (!C::Convert(a, v))
        C::Report(v);
    return OnBoth(m, [&](auto& s) { C::Apply(s, v); });
}

// The shader command's store: the slot of its name, looked up again only when the shader names
// may have moved.
void ShaderInto(tPS& s, const tFXArgs& a)
{
    const char* name = Text(a, 1);
    if (!name)
        return;
    if (!shaderManager)
    {
        s.m_nShader = -1;
        return;
    }
    // A generation that did not move since the last look-up leaves every name in its slot
    // (generations are never shared between managers).
    const uint64_t generation = shaderManager->GetNamesGeneration();
    if (generation == 0 || generation != a.lookedUpUnder)
    {
        a.lookedUp = shaderManager->GetShaderIndex(name);
        a.lookedUpUnder = generation;
    }
    s.m_nShader = a.lookedUp;
}

int s_Shader(cFXManager& m, const tFXArgs& a, char*)
{
    return OnPS(m, [&](tPS& s) { ShaderInto(s, a); });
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

struct tCommand
{
    const char* m_name;
    tFXBody m_body;
    int m_texts; // how many leading arguments are read as texts
    bool m_replayable;
};

// The commands by index, in the order of registration.
enum eCommand : int32_t
{
    kLoadShader,
    kLoadScript,
    kLoadSound,
    kDefineFX,
    kMaxParticles,
    kFXLife,
    kType,
    kShader,
    kForce,
    kFriction,
    kKeyDebit,
    kKeyMinLife,
    kKeyMaxLife,
    kShapeBox,
    kShapeSphere,
    kVelocityBox,
    kVelocityCone,
    kVelocityMultiplier,
    kKeyMinScale,
    kKeyMaxScale,
    kRotation,
    kFlipXY,
    kAnimation,
    kKeyRect,
    kKeyRotAdd,
    kKeySize,
    kUseLightLevel,
    kKeyAlpha,
    kKeyRed,
    kKeyGreen,
    kKeyBlue,
    kSound,
    kModel,
    kAForce,
    kColision,
    kAVelocity,
    kKeySizeX,
    kKeySizeY,
    kKeySizeZ,
    kCommandCount
};

// The commands that only store into the current system (each the type c<name>).
#define FX_STORING_COMMANDS(X)                                                                     \
    X(MaxParticles)                                                                                \
    X(FXLife)                                                                                      \
    X(Type)                                                                                        \
    X(Force)                                                                                       \
    X(Friction)                                                                                    \
    X(KeyDebit)                                                                                    \
    X(KeyMinLife)                                                                                  \
    X(KeyMaxLife)                                                                                  \
    X(ShapeBox)                                                                                    \
    X(ShapeSphere)                                                                                 \
    X(VelocityBox)                                                                                 \
    X(VelocityCone)                                                                                \
    X(VelocityMultiplier)                                                                          \
    X(KeyMinScale)                                                                                 \
    X(KeyMaxScale)                                                                                 \
    X(Rotation)                                                                                    \
    X(FlipXY)                                                                                      \
    X(Animation)                                                                                   \
    X(KeyRect)                                                                                     \
    X(KeyRotAdd)                                                                                   \
    X(KeySize)                                                                                     \
    X(UseLightLevel)                                                                               \
    X(KeyAlpha)                                                                                    \
    X(KeyRed)                                                                                      \
    X(KeyGreen)                                                                                    \
    X(KeyBlue)                                                                                     \
    X(AForce)                                                                                      \
    X(Colision)                                                                                    \
    X(AVelocity)                                                                                   \
    X(KeySizeX)                                                                                    \
    X(KeySizeY)                                                                                    \
    X(KeySizeZ)

// In the order of registration.
constexpr tCommand kCommands[] = {
    {"LoadShader", s_LoadShader, 1, true},
    {"LoadScript", s_LoadScript, 1, false},
    {"LoadSound", s_LoadSound, 1, true},
    {"DefineFX", s_DefineFX, 1, false},
    {"MaxParticles", Stores<cMaxParticles>, 0, true},
    {"FXLife", Stores<cFXLife>, 0, true},
    {"Type", Stores<cType>, 0, true},
    {"Shader", s_Shader, 1, true},
    {"Force", Stores<cForce>, 0, true},
    {"Friction", Stores<cFriction>, 0, true},
    {"KeyDebit", Stores<cKeyDebit>, 0, true},
    {"KeyMinLife", Stores<cKeyMinLife>, 0, true},
    {"KeyMaxLife", Stores<cKeyMaxLife>, 0, true},
    {"ShapeBox", Stores<cShapeBox>, 0, true},
    {"ShapeSphere", Stores<cShapeSphere>, 0, true},
    {"VelocityBox", Stores<cVelocityBox>, 0, true},
    {"VelocityCone", Stores<cVelocityCone>, 0, true},
    {"VelocityMultiplier", Stores<cVelocityMultiplier>, 0, true},
    {"KeyMinScale", Stores<cKeyMinScale>, 0, true},
    {"KeyMaxScale", Stores<cKeyMaxScale>, 0, true},
    {"Rotation", Stores<cRotation>, 0, true},
    {"FlipXY", Stores<cFlipXY>, 0, true},
    {"Animation", Stores<cAnimation>, 0, true},
    {"KeyRect", Stores<cKeyRect>, 0, true},
    {"KeyRotAdd", Stores<cKeyRotAdd>, 0, true},
    {"KeySize", Stores<cKeySize>, 0, true},
    {"UseLightLevel", Stores<cUseLightLevel>, 0, true},
    {"KeyAlpha", Stores<cKeyAlpha>, 0, true},
    {"KeyRed", Stores<cKeyRed>, 0, true},
    {"KeyGreen", Stores<cKeyGreen>, 0, true},
    {"KeyBlue", Stores<cKeyBlue>, 0, true},
    {"Sound", s_Sound, 1, true},
    {"Model", s_Model, 2, true},
    {"AForce", Stores<cAForce>, 0, true},
    {"Colision", Stores<cColision>, 0, true},
    {"AVelocity", Stores<cAVelocity>, 0, true},
    {"KeySizeX", Stores<cKeySizeX>, 0, true},
    {"KeySizeY", Stores<cKeySizeY>, 0, true},
    {"KeySizeZ", Stores<cKeySizeZ>, 0, true},
};
static_assert(int(sizeof(kCommands) / sizeof(kCommands[0])) == kCommandCount &&
                  kCommandCount == kFXCommandCount && kFXCommandCount == 39,
              "the effect language has 39 commands");

constexpr bool SameText(const char* a, const char* b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}
#define FX_CHECK_ROW(N)                                                                            \
    static_assert(SameText(kCommands[k##N].m_name, #N) && kCommands[k##N].m_body == Stores<c##N>,  \
                  "the row of " #N);
FX_STORING_COMMANDS(FX_CHECK_ROW)
#undef FX_CHECK_ROW
static_assert(SameText(kCommands[kShader].m_name, "Shader"), "the row of Shader");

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

tFXOp FXCommandOp(int command, const tFXArgs& args, int call)
{
    tFXOp op{};
    op.command = kFXOpByBody;
    op.call = call;
    switch (command)
    {
#define FX_CONVERT(N)                                                                              \
    case k##N:                                                                                     \
        if (c##N::Convert(args, op.value))                                                         \
            op.command = k##N;                                                                     \
        break;
        FX_STORING_COMMANDS(FX_CONVERT)
#undef FX_CONVERT
    case kShader:
        op.command = kShader;
        break;
    default:
        break;
    }
    return op;
}

namespace
{
// The record's ops on a system of class S, which no command body changes. Every op is one of the
// cases, so the switch jumps straight to its case.
template <class S> int PlayOn(cFXManager& m, S& s, const cFXRecording::tRecord& record, char* error)
{
    for (const tFXOp* op = record.ops;; ++op)
    {
        switch (op->command)
        {
#define FX_APPLY(N)                                                                                \
    case k##N:                                                                                     \
        c##N::Apply(s, op->value);                                                                 \
        break;
            FX_STORING_COMMANDS(FX_APPLY)
#undef FX_APPLY
        case kShader:
            if constexpr (kIsPS<S>)
                ShaderInto(s, record.calls[op->call].args);
            break;
        // The commands that are never converted play through their bodies, as any other may.
        case kLoadShader:
        case kLoadScript:
        case kLoadSound:
        case kDefineFX:
        case kSound:
        case kModel:
        case kFXOpByBody:
        {
            const cFXRecording::tCall& call = record.calls[op->call];
            if (call.body(m, call.args, error) != 0)
                return 1;
            break;
        }
        case kFXOpEnd:
            return 0;
        default:
            __builtin_unreachable();
        }
    }
}
// As the Lua path reports the error a command raised.
[[gnu::cold, gnu::noinline]] void ReportFailure(const char* error)
{
    LogPrintf(LOG_SCRIPT, "%s\n", error);
    LogPrintf(LOG_SCRIPT, "Error while running the chunk in script\n");
}
} // namespace

int FXPlay(cFXManager& m, const cFXRecording::tRecord& record)
{
    char error[kFXErrorSize];
    int failed = 0;
    if (m.m_nCurrentClass == FXCLASS_PSSYSTEM && m.m_pCurrentPS)
        failed = PlayOn(m, *m.m_pCurrentPS, record, error);
    else if (m.m_nCurrentClass == FXCLASS_GESYSTEM && m.m_pCurrentGE)
        failed = PlayOn(m, *m.m_pCurrentGE, record, error);
    else
    {
        // No system: only what the bodies do outside one.
        for (int i = 0; i < record.nCalls && !failed; ++i)
        {
            const cFXRecording::tCall& call = record.calls[i];
            failed = call.body(m, call.args, error);
        }
    }
    if (!failed)
        return 1;
    ReportFailure(error);
    return 0;
}
