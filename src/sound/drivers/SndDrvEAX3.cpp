/*
 * Drives EAX 3.0 hardware on top of the DirectSound driver. Init lists the devices that pass a
 * property probe, and UseDevice opens one, creates the buffer that reaches the listener and runs
 * the script that fills the definitions. LoadEnvironment copies a named definition into a numbered
 * slot, Set5 picks a slot as the target, and Refresh3dSound moves the listener towards it over
 * about 200 ms and turns the reverberation pan with the listener. Per-sound levels live in a block
 * beside each sound; changes to a playing sound are sent deferred and take effect at the commit
 * that ends Refresh3dSound. One key table serves script parsing, range checks and interpolation,
 * so the three stay in step.
 */
#include "sound/drivers/SndDrvEAX3.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/math/Matrix3.h"
#include "platform/Time.h"
#include "sound/drivers/EnvScript.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <lua.hpp>

// Starts from zero, which for the level fields means no attenuation, and then sets the ratios and
// factors whose neutral value is not zero. NewSound gives each new sound its own copy.
EAX30BUFFERPROPERTIES EaxDefaultBuffer3()
{
    EAX30BUFFERPROPERTIES b;
    memset(&b, 0, sizeof b);
    b.flOcclusionLFRatio = 0.25f;
    b.flOcclusionRoomRatio = 1.5f;
    b.flOcclusionDirectRatio = 1.0f;
    b.flExclusionLFRatio = 1.0f;
    b.flAirAbsorptionFactor = 1.0f;
    b.ulFlags = 7;
    return b;
}

namespace
{
// Says how a property is blended between two environments. CheckEAX3LP also uses it to decide
// whether a field is read as an unsigned, a signed or a float value.
enum eRule
{
    RULE_ENVIRONMENT, // 26 while between the ends
    RULE_LINEAR,
    RULE_TRUNCATED, // linear, truncated toward zero (ints)
    RULE_GEOMETRIC,
    RULE_OFFSET, // geometric with offset
    RULE_VECTOR,
    RULE_AND,
};

// One script key and the listener field it fills. The format must suit the type of the field,
// because s_Set scans straight into the block at m_offset, and the rule must suit it too, because
// it picks the type used for reading.
struct tKey3
{
    const char* m_key;
    const char* m_format;
    size_t m_offset;
    eRule m_rule;
    float m_low, m_high;
};

// Takes the offset from the member itself, so a row stays right if the structure's layout changes.
#define K(key, format, member, rule, low, high)                                                  \
    {key, format, offsetof(EAX30LISTENERPROPERTIES, member), rule, low, high}
// The bounds are inclusive. Vector rows have none, and the environment and flag rows use only the
// upper one. A listener field without a row could not be set from the script and would keep its
// start value during a transition.
const tKey3 kKeys3[] = {
    K("dwEnvironment", "%d", ulEnvironment, RULE_ENVIRONMENT, 0, 26),
    K("flEnvironmentSize", "%f", flEnvironmentSize, RULE_GEOMETRIC, 1.0f, 100.0f),
    K("flEnvironmentDiffusion", "%f", flEnvironmentDiffusion, RULE_LINEAR, 0.0f, 1.0f),
    K("lRoom", "%d", lRoom, RULE_TRUNCATED, -10000, 0),
    K("lRoomHF", "%d", lRoomHF, RULE_TRUNCATED, -10000, 0),
    K("lRoomLF", "%d", lRoomLF, RULE_TRUNCATED, -10000, 0),
    K("flDecayTime", "%f", flDecayTime, RULE_GEOMETRIC, 0.1f, 20.0f),
    K("flDecayHFRatio", "%f", flDecayHFRatio, RULE_GEOMETRIC, 0.1f, 2.0f),
    K("flDecayLFRatio", "%f", flDecayLFRatio, RULE_GEOMETRIC, 0.1f, 2.0f),
    K("lReflections", "%d", lReflections, RULE_TRUNCATED, -10000, 1000),
    K("flReflectionsDelay", "%f", flReflectionsDelay, RULE_OFFSET, 0.0f, 0.3f),
    K("vReflectionsPan", "%f %f %f", vReflectionsPan, RULE_VECTOR, 0, 0),
    K("lReverb", "%d", lReverb, RULE_TRUNCATED, -10000, 2000),
    K("flReverbDelay", "%f", flReverbDelay, RULE_OFFSET, 0.0f, 0.1f),
    K("vReverbPan", "%f %f %f", vReverbPan, RULE_VECTOR, 0, 0),
    K("flEchoTime", "%f", flEchoTime, RULE_GEOMETRIC, 0.075f, 0.25f),
    K("flEchoDepth", "%f", flEchoDepth, RULE_LINEAR, 0.0f, 1.0f),
    K("flModulationTime", "%f", flModulationTime, RULE_GEOMETRIC, 0.04f, 4.0f),
    K("flModulationDepth", "%f", flModulationDepth, RULE_LINEAR, 0.0f, 1.0f),
    K("flAirAbsorptionHF", "%f", flAirAbsorptionHF, RULE_LINEAR, -100.0f, 0.0f),
    K("flHFReference", "%f", flHFReference, RULE_GEOMETRIC, 1000.0f, 20000.0f),
    K("flLFReference", "%f", flLFReference, RULE_GEOMETRIC, 20.0f, 1000.0f),
    K("flRoomRolloffFactor", "%f", flRoomRolloffFactor, RULE_LINEAR, 0.0f, 10.0f),
    K("dwFlags", "%d", ulFlags, RULE_AND, 0, 255),
};
#undef K

// T must be the real type of the field at that offset; nothing checks it here.
template <typename T>
T& Field(EAX30LISTENERPROPERTIES* block, size_t offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(block) + offset);
}

template <typename T>
const T& Field(const EAX30LISTENERPROPERTIES* block, size_t offset)
{
    return *reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(block) + offset);
}

// Interpolates on a logarithmic scale, so equal steps of r multiply the value by equal factors:
// from 1 to 4, r = 0.5 gives 2, where a linear blend gives 2.5. Both ends must be above zero for
// the logarithm to exist.
float Geometric(float a, float b, float r)
{
    return expf(logf(a) * (1.0f - r) + logf(b) * r);
}

// The EAX 2.0 commands are present as stubs, so a script that holds both sets of definitions runs
// through. The entry count, 4, is written out in UseDevice and in RunScriptText; change both when
// adding a command.
const tEnvCommandEntry kEax3Commands[] = {
    {"NewEnvironment3", cSndDrvEAX3::s_NewEnvironment},
    {"Set3", cSndDrvEAX3::s_Set},
    {"NewEnvironment2", cSndDrvEAX3::s_NewEnvironment2},
    {"Set2", cSndDrvEAX3::s_Set2},
};
}

// Shortens a vector longer than 1 to unit length and keeps its direction: (3, 0, 4) has length 5
// and becomes (0.6, 0, 0.8). Shorter vectors stay as they are, so a zero vector is never divided
// by its length.
void Clamp(tEaxVector* v)
{
    const float length = sqrtf(v->x * v->x + v->y * v->y + v->z * v->z);
    if (length > 1.0f)
    {
        v->x /= length;
        v->y /= length;
        v->z /= length;
    }
}

// Tests every field with a range in kKeys3 and stops at the first one outside it. Pan vectors are
// passed over, since the interpolation limits their length itself.
bool CheckEAX3LP(const EAX30LISTENERPROPERTIES* block)
{
    for (const tKey3& k : kKeys3)
    {
        if (k.m_rule == RULE_VECTOR)
            continue;
        if (k.m_rule == RULE_ENVIRONMENT || k.m_rule == RULE_AND)
        {
            // Read as unsigned, a negative number becomes a huge one, so the upper bound alone
            // rejects it.
            if (Field<uint32_t>(block, k.m_offset) > uint32_t(k.m_high))
                return false;
            continue;
        }
        const float v = k.m_rule == RULE_TRUNCATED ? float(Field<int32_t>(block, k.m_offset))
                                                   : Field<float>(block, k.m_offset);
        // Written as a negated "inside" test so that a NaN, which fails both comparisons, is
        // rejected as well.
        if (!(v >= k.m_low && v <= k.m_high))
            return false;
    }
    return true;
}

// Blends field by field according to kKeys3. With check set, it returns false and leaves the
// result alone if either end is out of range. The blend is built in a local block, so the result
// may be the same object as either input.
bool EAX3ListenerInterpolate(const EAX30LISTENERPROPERTIES* start,
                             const EAX30LISTENERPROPERTIES* finish, float ratio,
                             EAX30LISTENERPROPERTIES* result, bool check)
{
    if (check && (!CheckEAX3LP(start) || !CheckEAX3LP(finish)))
        return false;
    // A ratio of 1 or more, or a NaN, gives an exact copy of the finish. A completed transition
    // therefore ends on the loaded values with no rounding left over.
    if (!(ratio < 1.0f))
    {
        *result = *finish;
        return true;
    }
    if (ratio <= 0.0f)
    {
        *result = *start;
        return true;
    }
    const float r = ratio;
    EAX30LISTENERPROPERTIES out = *start;
    for (const tKey3& k : kKeys3)
    {
        switch (k.m_rule)
        {
        case RULE_ENVIRONMENT:
        {
            const uint32_t a = Field<uint32_t>(start, k.m_offset), b = Field<uint32_t>(finish, k.m_offset);
            // An environment number cannot be blended: 3 and 3 stay 3, while 3 and 5 give 26 until
            // the finish is copied whole.
            Field<uint32_t>(&out, k.m_offset) = a == b ? a : 26;
            break;
        }
        case RULE_AND:
            // Only flags set at both ends stay set on the way: 63 and 31 give 31.
            Field<uint32_t>(&out, k.m_offset) =
                Field<uint32_t>(start, k.m_offset) & Field<uint32_t>(finish, k.m_offset);
            break;
        case RULE_TRUNCATED:
        {
            const int32_t a = Field<int32_t>(start, k.m_offset), b = Field<int32_t>(finish, k.m_offset);
            // Equal ends skip the trip through float. Otherwise the cast drops the fraction: from
            // -1001 to 0 at 0.5 the blend is -500.5 and the result -500.
            Field<int32_t>(&out, k.m_offset) =
                a == b ? a : int32_t(float(a) * (1.0f - r) + float(b) * r);
            break;
        }
        case RULE_VECTOR:
        {
            // These are copies, so limiting their length leaves the caller's blocks unchanged.
            tEaxVector a = Field<tEaxVector>(start, k.m_offset), b = Field<tEaxVector>(finish, k.m_offset);
            Clamp(&a);
            Clamp(&b);
            const tEaxVector& sa = Field<tEaxVector>(start, k.m_offset);
            const tEaxVector& sb = Field<tEaxVector>(finish, k.m_offset);
            tEaxVector& o = Field<tEaxVector>(&out, k.m_offset);
            o.x = sa.x == sb.x ? sa.x : a.x * (1.0f - r) + b.x * r;
            o.y = sa.y == sb.y ? sa.y : a.y * (1.0f - r) + b.y * r;
            o.z = sa.z == sb.z ? sa.z : a.z * (1.0f - r) + b.z * r;
            break;
        }
        default:
        {
            const float a = Field<float>(start, k.m_offset), b = Field<float>(finish, k.m_offset);
            float v = a;
            // Equal ends keep their exact value, which avoids rounding drift through logf and
            // expf.
            if (a != b)
            {
                if (k.m_rule == RULE_LINEAR)
                    v = a * (1.0f - r) + b * r;
                else if (k.m_rule == RULE_GEOMETRIC)
                    v = Geometric(a, b, r);
                else
                    v = Geometric(a + 0.0001f, b + 0.0001f, r);
            }
            Field<float>(&out, k.m_offset) = v;
            break;
        }
        }
    }
    // The offset rule adds 0.0001 to both ends so that a delay of 0 has a logarithm, and the sum
    // stays in the result. Near the top this can pass the limit: from 0.3 to 0.29 at a ratio of
    // 0.001 it gives about 0.30009, which is cut to 0.3.
    if (out.flReflectionsDelay > 0.3f)
        out.flReflectionsDelay = 0.3f;
    if (out.flReverbDelay > 0.1f)
        out.flReverbDelay = 0.1f;
    *result = out;
    return true;
}

// The current and start blocks begin as the generic environment, so the first transition has a
// complete block to leave from. No environment is chosen (-1), and the identity matrix leaves pans
// unturned until SetListenerMatrix is called.
cSndDrvEAX3::cSndDrvEAX3()
    : m_eaxSounds(nullptr), m_environmentBuffer(nullptr), m_environmentSet(nullptr),
      m_loaded(nullptr), m_loadedDefinition(nullptr), m_loadedCapacity(0),
      m_current(EaxGenericListener3()), m_currentEnvironment(-1), m_transition(0),
      m_start(EaxGenericListener3()), m_fraction(0.0f), m_lastTick(0), m_definitionCount(0)
{
    for (tEAX3EnvironmentDef& d : m_definitions)
    {
        d.m_properties = EaxGenericListener3();
        d.m_name = nullptr;
    }
    m_listenerMatrix.SetIdentity();
    m_driverName = "EAX 3.0";
}

// The tables may still be null if no device was opened, hence the tests. The sounds must go before
// m_eaxSounds is freed, because ReleaseSound looks up each sound's block there.
cSndDrvEAX3::~cSndDrvEAX3()
{
    GUARD("cSndDrvEAX3::~cSndDrvEAX3");
    if (m_environmentSet)
        m_environmentSet->Release();
    if (m_environmentBuffer)
        m_environmentBuffer->Release();
    if (m_loaded)
    {
        for (int i = 0; i < m_loadedCapacity; ++i)
            if (m_loaded[i])
                SDELETE(m_loaded[i]);
        SFREE(m_loaded);
    }
    if (m_loadedDefinition)
        SFREE(m_loadedDefinition);
    for (tEAX3EnvironmentDef& d : m_definitions)
        SndFreeText(d.m_name);
    for (int i = 0; i < kMaxSounds; ++i)
        cSndDrvEAX3::ReleaseSound(i);
    if (m_eaxSounds)
        SFREE(m_eaxSounds);
    UNGUARD;
}

// Called by DirectSound for each device. It opens the device, tries out what the driver needs and
// adds it to the device list if all of it works. TRUE goes on to the next device and FALSE ends
// the enumeration.
BOOL cSndDrvEAX3::EAXEnumCallback(GUID* guid, const char* description, const char*, void* context)
{
    GUARD("cSndDrvEAX3::EAXEnumCallback");
    cSndDrvEAX3* driver = static_cast<cSndDrvEAX3*>(context);
    // DirectSound reports the primary device first with a null GUID; the same hardware comes again
    // under its own GUID.
    if (!guid)
        return TRUE;
    IDirectSound* ds = nullptr;
    if (FAILED(DirectSoundCoCreate(CLSID_DirectSound, IID_IDirectSound, (void**)&ds)) &&
        FAILED(DirectSoundCoCreate(CLSID_DirectSound, IID_IDirectSound, (void**)&ds)))
    {
        LogPrintf(LOG_EAX_3, "Device: %s\n", description);
        LogPrintf(LOG_EAX_3, "Could not initialize Direct Sound: dsound.dll exists ?\n");
        // If the DirectSound object cannot be created even at the second try, the other devices
        // would fail the same way, so the enumeration stops.
        return FALSE;
    }
    IDirectSoundBuffer* buffer = nullptr;
    IKsPropertySet* set = nullptr;
    bool ok = false;
    // A block that runs once: each failure breaks out to the shared releases below, with ok still
    // false.
    do
    {
        if (FAILED(ds->Initialize(guid)))
        {
            LogPrintf(LOG_EAX_3, "Device: %s\n", description);
            break;
        }
        ds->SetCooperativeLevel(driver->m_window, DSSCL_PRIORITY);
        DSCAPS caps;
        memset(&caps, 0, sizeof caps);
        caps.dwSize = sizeof caps;
        if (FAILED(ds->GetCaps(&caps)))
        {
            LogPrintf(LOG_EAX_3, "Device: %s\n", description);
            break;
        }
        // Without hardware 3D buffers there is nothing for EAX to act on, so the device is passed
        // over without a log line.
        if (caps.dwMaxHw3DAllBuffers == 0)
            break;
        WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
        DSBUFFERDESC desc;
        memset(&desc, 0, sizeof desc);
        desc.dwSize = sizeof desc;
        desc.dwFlags = DSBCAPS_CTRL3D | DSBCAPS_STATIC;
        desc.dwBufferBytes = 64;
        desc.lpwfxFormat = &format;
        if (FAILED(ds->CreateSoundBuffer(&desc, &buffer, nullptr)))
        {
            buffer = nullptr;
            LogPrintf(LOG_EAX_3, "Device: %s\n", description);
            LogPrintf(LOG_EAX_3, "Could not create a sound buffer\n");
            break;
        }
        if (FAILED(buffer->QueryInterface(IID_IKsPropertySet, (void**)&set)))
        {
            set = nullptr;
            LogPrintf(LOG_EAX_3, "Device: %s\n", description);
            break;
        }
        // Bits 1 and 2 of the answer mean that a property can be read and written. Each listener
        // and buffer property needs both, and support is cleared before each query so that a
        // failed call counts as unsupported.
        bool supported = true;
        for (ULONG id = 0; id <= DSPROPERTY_EAX30LISTENER_LAST && supported; ++id)
        {
            ULONG support = 0;
            set->QuerySupport(DSPROPSETID_EAX30_ListenerProperties, id, &support);
            supported = (support & 3) == 3;
        }
        for (ULONG id = 0; id <= DSPROPERTY_EAX30BUFFER_LAST && supported; ++id)
        {
            ULONG support = 0;
            set->QuerySupport(DSPROPSETID_EAX30_BufferProperties, id, &support);
            supported = (support & 3) == 3;
        }
        if (!supported)
            break;
        // Last test: a full buffer block must actually be accepted, as some property writes could
        // fail even where support was reported.
        EAX30BUFFERPROPERTIES block;
        memset(&block, 0, sizeof block);
        block.flOcclusionLFRatio = 0.25f;
        block.flOcclusionRoomRatio = 0.5f;
        block.flAirAbsorptionFactor = 1.0f;
        if (FAILED(set->Set(DSPROPSETID_EAX30_BufferProperties,
                            DSPROPERTY_EAX30BUFFER_ALLPARAMETERS | EAX_DEFERRED, nullptr, 0,
                            &block, sizeof block)))
            break;
        ok = true;
    } while (false);
    if (set)
        set->Release();
    if (buffer)
        buffer->Release();
    ds->Release();
    if (!ok)
        return TRUE;
    // The GUID and the description belong to the enumeration, so the list keeps its own copies.
    GUID* copy = static_cast<GUID*>(SMALLOC(sizeof(GUID)));
    *copy = *guid;
    driver->m_deviceGuid[driver->m_deviceCount] = copy;
    driver->m_deviceName[driver->m_deviceCount] = SndCopyText(description);
    ++driver->m_deviceCount;
    LogPrintf(LOG_EAX_3, "\tDevice: %s OK\n", description);
    // Ends the enumeration once the list is full, which keeps the next write to the arrays in
    // range.
    return driver->m_deviceCount < kMaxDevices;
    UNGUARD;
}

// The window must be stored before the enumeration, because the callback runs inside that call and
// needs it for the cooperative level. Returns nonzero if at least one device passed.
int cSndDrvEAX3::Init(HWND window, int bps)
{
    GUARD("cSndDrvEAX3::Init");
    m_window = window;
    m_bps = bps;
    DirectSoundEnumerateA(EAXEnumCallback, this);
    return m_deviceCount > 0;
    UNGUARD;
}

// Opens the device through the base driver, then makes the tables for loaded environments and
// sound blocks. The base call must come first, since it supplies m_directSound.
int cSndDrvEAX3::UseDevice(int device)
{
    GUARD("cSndDrvEAX3::UseDevice");
    m_softwareChannels = 0;
    if (!cSndDrvDS::UseDevice(device))
        return 0;
    m_loadedCapacity = kMaxLoaded;
    m_loaded = static_cast<EAX30LISTENERPROPERTIES**>(
        SMALLOC(sizeof(EAX30LISTENERPROPERTIES*) * kMaxLoaded));
    memset(m_loaded, 0, sizeof(EAX30LISTENERPROPERTIES*) * kMaxLoaded);
    m_loadedDefinition = static_cast<int*>(SMALLOC(sizeof(int) * kMaxLoaded));
    memset(m_loadedDefinition, 0, sizeof(int) * kMaxLoaded);
    m_eaxSounds = static_cast<tEAX3Sound**>(SMALLOC(sizeof(tEAX3Sound*) * kMaxSounds));
    memset(m_eaxSounds, 0, sizeof(tEAX3Sound*) * kMaxSounds);

    // Listener properties are reached through the property set of a secondary 3D buffer, so one is
    // held just for that. Failure here is only logged: the device still opens, and Refresh3dSound
    // leaves out the listener work while m_environmentSet is null.
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 18};
    DSBUFFERDESC desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = 0xB6;
    desc.dwBufferBytes = 4096;
    desc.lpwfxFormat = &format;
    desc.guid3DAlgorithm = DS3DALG_HRTF_FULL;
    if (FAILED(m_directSound->CreateSoundBuffer(&desc, &m_environmentBuffer, nullptr)))
    {
        m_environmentBuffer = nullptr;
        LogPrintf(LOG_EAX, "****Cannot create secondary sound buffer****\n");
    }
    else if (FAILED(m_environmentBuffer->QueryInterface(IID_IKsPropertySet,
                                                         (void**)&m_environmentSet)))
    {
        m_environmentSet = nullptr;
        LogPrintf(LOG_EAX, "****Cannot create secondary sound buffer' property set****\n");
    }
    RunEnvironmentScript(this, kEax3Commands, 4, LOG_EAX_3);
    return 1;
    UNGUARD;
}

// Uses the same commands as the script run by UseDevice. The definitions are stored in the driver
// object itself, so no open device is needed to fill them.
void cSndDrvEAX3::RunScriptText(const char* text, size_t length)
{
    RunEnvironmentText(this, kEax3Commands, 4, LOG_EAX_3, text, length);
}

// Opens a new definition, which the following Set3 calls fill. The count is raised before it is
// used as an index, so named entries run from 1 to 255. Entry 0 never gets a name and so cannot be
// loaded.
int cSndDrvEAX3::s_NewEnvironment(lua_State* L)
{
    cSndDrvEAX3* driver = static_cast<cSndDrvEAX3*>(EnvOwner(L));
    const int n = lua_gettop(L);
    if (n < 1)
        return EnvFail(L, LOG_EAX_3, "Too few parameters in script function NewEnvironment3(STRING)\n");
    if (n > 1)
        return EnvFail(L, LOG_EAX_3, "Too many parameters in script function NewEnvironment3(STRING)\n");
    if (driver->m_definitionCount + 1 > kMaxDefinitions - 1)
        return EnvFail(L, LOG_EAX_3, "Too many environments types (max was supposed to be 256)\n");
    ++driver->m_definitionCount;
    if (!EnvIsText(L, 1))
        return EnvFail(L, LOG_EAX_3, "Invalid parameter in script function NewEnvironment3(STRING)\n");
    char name[256];
    EnvText(L, 1, name);
    char* copy = nullptr;
    // A C++ exception must not pass through Lua's C frames, so it is caught here. The Lua error is
    // raised only after the handler has ended, because luaL_error does not return.
    try
    {
        copy = SndCopyText(name);
    }
    catch (...)
    {
        copy = nullptr;
    }
    if (!copy)
        return luaL_error(L, "out of memory");
    tEAX3EnvironmentDef& d = driver->m_definitions[driver->m_definitionCount];
    SndFreeText(d.m_name);
    d.m_name = copy;
    return 0;
}

// Writes one value into the newest definition. Keys are compared exactly, including case, and an
// unknown key changes no table field.
int cSndDrvEAX3::s_Set(lua_State* L)
{
    cSndDrvEAX3* driver = static_cast<cSndDrvEAX3*>(EnvOwner(L));
    const int n = lua_gettop(L);
    if (n < 2)
        return EnvFail(L, LOG_EAX_3, "Too few parameters in script function Set3(STRING)\n");
    if (n > 2)
        return EnvFail(L, LOG_EAX_3, "Too many parameters in script function Set3(STRING)\n");
    if (!EnvIsText(L, 1) || !EnvIsText(L, 2))
        return EnvFail(L, LOG_EAX_3, "Invalid parameter in script function Set3(STRING)\n");
    char key[256], value[256];
    EnvText(L, 1, key);
    EnvText(L, 2, value);
    EAX30LISTENERPROPERTIES& block = driver->m_definitions[driver->m_definitionCount].m_properties;
    for (const tKey3& k : kKeys3)
        if (strcmp(k.m_key, key) == 0)
        {
            EnvScan(value, k.m_format, reinterpret_cast<uint8_t*>(&block) + k.m_offset);
            break;
        }
    // No definition keeps a reverberation pan of its own: the driver turns it every frame.
    block.vReverbPan = {0.0f, 0.0f, 0.0f};
    return 0;
}

int cSndDrvEAX3::s_NewEnvironment2(lua_State*)
{
    return 0;
}

int cSndDrvEAX3::s_Set2(lua_State*)
{
    return 0;
}

// Returns a slot number to be passed to Set5, or -1 if no device is open, the name is null or
// undefined, or all slots are taken. Each call takes a new slot, even for a name already loaded.
// If two definitions share a name, the first one wins.
int cSndDrvEAX3::LoadEnvironment(const char* name)
{
    GUARD("cSndDrvEAX3::LoadEnvironment");
    if (!m_loaded || !name)
        return -1;
    int free = -1;
    for (int i = 0; i < m_loadedCapacity && free < 0; ++i)
        if (!m_loaded[i])
            free = i;
    if (free < 0)
        return -1;
    for (int i = 0; i < kMaxDefinitions; ++i)
        if (m_definitions[i].m_name && strcmp(m_definitions[i].m_name, name) == 0)
        {
            // The slot holds its own copy, so later changes to the definition do not reach an
            // environment already loaded.
            m_loaded[free] = SNEW EAX30LISTENERPROPERTIES(m_definitions[i].m_properties);
            m_loadedDefinition[free] = i;
            return free;
        }
    LogPrintf(LOG_EAX_3, "The environment '%s' was not defined\n", name);
    return -1;
    UNGUARD;
}

int cSndDrvEAX3::Set5(int id, int value)
{
    GUARD("cSndDrvEAX3::SetDI");
    switch (id)
    {
    case 31:
        return UseDevice(value);
    case 2:
        return cSndDrvDS::Set5(id, value);
    case 8:
        // A transition starts from wherever the listener has got to.
        m_start = m_current;
        // The slot number is not checked here. Refresh3dSound tests it each frame, and the
        // transition stays pending until the number names a loaded environment.
        m_currentEnvironment = value;
        m_transition = 1;
        m_fraction = 0.0f;
        m_lastTick = GetTickCount();
        return 1;
    default:
        return 1;
    }
    UNGUARD;
}

// Keeps a copy for the pan in Refresh3dSound; a null matrix leaves the last one in force.
void cSndDrvEAX3::SetListenerMatrix(const cMatrix4* matrix)
{
    if (matrix)
        m_listenerMatrix = *matrix;
}

// Per-frame step, in a fixed order: the blended listener block, then the turned pan, then the
// commit. The full block carries the unturned pan, so the pan has to be sent after it.
int cSndDrvEAX3::Refresh3dSound()
{
    GUARD("cSndDrvEAX3::Refresh3dSound");
    if (!cSndDrvDS::Refresh3dSound())
        return 0;
    const uint32_t now = GetTickCount();
    const bool loaded = m_loaded && m_currentEnvironment >= 0 &&
                        m_currentEnvironment < m_loadedCapacity && m_loaded[m_currentEnvironment];
    if (m_transition && m_environmentSet && loaded)
    {
        // Milliseconds times 0.005 make a transition last 200 ms: a 16 ms frame adds 0.08, so the
        // thirteenth such frame passes 1, is cut to 1 and ends it.
        m_fraction += float(now - m_lastTick) * 0.005f;
        if (m_fraction >= 1.0f)
        {
            m_fraction = 1.0f;
            m_transition = 0;
        }
        EAX3ListenerInterpolate(&m_start, m_loaded[m_currentEnvironment], m_fraction, &m_current,
                                false);
        m_environmentSet->Set(DSPROPSETID_EAX30_ListenerProperties,
                              DSPROPERTY_EAX30LISTENER_ALLPARAMETERS | EAX_DEFERRED, nullptr, 0,
                              &m_current, sizeof m_current);
    }
    if (m_currentEnvironment != -1 && m_environmentSet)
    {
        cMatrix3 turn;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                turn.m[r][c] = m_listenerMatrix.m[r][c];
        // The turned pan goes into a separate value. Written back to m_current, it would be turned
        // again on the next frame and the rotation would add up.
        const cVector3 pan = MulVectorMatrix33(
            cVector3(m_current.vReverbPan.x, m_current.vReverbPan.y, m_current.vReverbPan.z), turn);
        tEaxVector value = {pan.x, pan.y, pan.z};
        m_environmentSet->Set(DSPROPSETID_EAX30_ListenerProperties,
                              DSPROPERTY_EAX30LISTENER_REVERBPAN | EAX_DEFERRED, nullptr, 0,
                              &value, sizeof value);
    }
    // This write carries no value and no EAX_DEFERRED, so it only commits the deferred settings,
    // including those SetBufferProperty sent since the last frame.
    if (m_environmentSet)
        m_environmentSet->Set(DSPROPSETID_EAX30_ListenerProperties, DSPROPERTY_EAX30LISTENER_NONE,
                              nullptr, 0, nullptr, 0);
    // Updated even with no transition running or while one is waiting for its environment, so idle
    // time is not counted into m_fraction.
    m_lastTick = now;
    return 1;
    UNGUARD;
}

// Gives the slot an entry without a property block. NewSound adds the block afterwards; a sound
// that never gets one, such as a stream, is skipped by the EAX setters.
int cSndDrvEAX3::AllocSound()
{
    GUARD("cSndDrvEAX3::AllocSound");
    const int index = cSndDrvDS::AllocSound();
    if (index >= 0 && m_eaxSounds)
    {
        m_eaxSounds[index] = SNEW tEAX3Sound;
        m_eaxSounds[index]->m_properties = nullptr;
    }
    return index;
    UNGUARD;
}

int cSndDrvEAX3::NewSound(const char* name, int priority, int is3D, int quality)
{
    GUARD("cSndDrvEAX3::NewSound");
    const int index = cSndDrvDS::NewSound(name, priority, is3D, quality);
    if (index >= 0 && m_eaxSounds && m_eaxSounds[index])
        m_eaxSounds[index]->m_properties = SNEW EAX30BUFFERPROPERTIES(EaxDefaultBuffer3());
    return index;
    UNGUARD;
}

// Lets the base driver release the sound first, then frees its block and entry. The entry must end
// up null, because SoundProperties takes a non-null entry for a live one.
void cSndDrvEAX3::ReleaseSound(int index)
{
    GUARD("cSndDrvEAX3::ReleaseSound");
    if (!IsValidSound(index))
        return;
    cSndDrvDS::ReleaseSound(index);
    if (m_eaxSounds && m_eaxSounds[index])
    {
        if (m_eaxSounds[index]->m_properties)
            SDELETE(m_eaxSounds[index]->m_properties);
        SDELETE(m_eaxSounds[index]);
        m_eaxSounds[index] = nullptr;
    }
    UNGUARD;
}

// Sends the sound's whole block to the channel at once, without deferring. This delivers levels
// set while the sound was not playing and replaces what an earlier sound left on the channel.
void cSndDrvEAX3::PlaySetExtensions(int sound, int channel)
{
    GUARD("cSndDrvEAX3::PlaySetExtensions");
    const EAX30BUFFERPROPERTIES* block = SoundProperties(sound);
    if (block && m_channels[channel] && m_channels[channel]->m_propertySet)
        m_channels[channel]->m_propertySet->Set(DSPROPSETID_EAX30_BufferProperties,
                                                DSPROPERTY_EAX30BUFFER_ALLPARAMETERS, nullptr, 0,
                                                const_cast<EAX30BUFFERPROPERTIES*>(block),
                                                sizeof *block);
    UNGUARD;
}

// Sends one changed property if the sound is on a channel now. Otherwise nothing is lost: callers
// store the value in the block first, and PlaySetExtensions sends it at the next start. Returns 1
// in both cases.
int cSndDrvEAX3::SetBufferProperty(int sound, uint32_t id, const void* value, uint32_t size)
{
    if ((SoundState(sound) & 1) && m_channels[m_sounds[sound]->m_channel]->m_propertySet)
        m_channels[m_sounds[sound]->m_channel]->m_propertySet->Set(
            DSPROPSETID_EAX30_BufferProperties, id | EAX_DEFERRED, nullptr, 0,
            const_cast<void*>(value), size);
    return 1;
}

int cSndDrvEAX3::SetOcclusion(int sound, int value)
{
    GUARD("cSndDrvEAX3::SetOcclusion");
    if (!IsValidSound(sound) || !SoundProperties(sound))
        return 0;
    EAX30BUFFERPROPERTIES* block = m_eaxSounds[sound]->m_properties;
    // Levels are in hundredths of a decibel, from -10000 (-100 dB) to 0 (no effect); 500 becomes 0
    // and -20000 becomes -10000.
    block->lOcclusion = std::clamp(value, -10000, 0);
    m_sounds[sound]->m_occlusion = 0;
    return SetBufferProperty(sound, DSPROPERTY_EAX30BUFFER_OCCLUSION, &block->lOcclusion, 4);
    UNGUARD;
}

int cSndDrvEAX3::SetObstruction(int sound, int value)
{
    GUARD("cSndDrvEAX3::SetObstruction");
    if (!IsValidSound(sound) || !SoundProperties(sound))
        return 0;
    EAX30BUFFERPROPERTIES* block = m_eaxSounds[sound]->m_properties;
    block->lObstruction = std::clamp(value, -10000, 0);
    return SetBufferProperty(sound, DSPROPERTY_EAX30BUFFER_OBSTRUCTION, &block->lObstruction, 4);
    UNGUARD;
}

// Sets the sound's own room level, not the listener's environment. Unlike occlusion and
// obstruction it may go above zero, up to 1000, or +10 dB.
int cSndDrvEAX3::SetEnvironment(int sound, int value)
{
    GUARD("cSndDrvEAX3::SetEnvironment");
    if (!IsValidSound(sound) || !SoundProperties(sound))
        return 0;
    EAX30BUFFERPROPERTIES* block = m_eaxSounds[sound]->m_properties;
    block->lRoom = std::clamp(value, -10000, 1000);
    return SetBufferProperty(sound, DSPROPERTY_EAX30BUFFER_ROOM, &block->lRoom, 4);
    UNGUARD;
}

// Ids 10 and 11 set the two occlusion ratios, and 23, 25 and 26 belong to the base driver. Other
// ids, and sounds without a block, are accepted without effect; an invalid sound returns 0.
int cSndDrvEAX3::Set2(int sound, int id, float value)
{
    GUARD("cSndDrvEAX3::SetIDF");
    if (id == 23 || id == 25 || id == 26)
        return cSndDrvDS::Set2(sound, id, value);
    if (!IsValidSound(sound))
        return 0;
    EAX30BUFFERPROPERTIES* block =
        (id == 10 || id == 11) && m_eaxSounds && m_eaxSounds[sound] ? m_eaxSounds[sound]->m_properties
                                                                    : nullptr;
    if (!block)
        return 1;
    if (id == 10)
    {
        block->flOcclusionLFRatio = value;
        return SetBufferProperty(sound, DSPROPERTY_EAX30BUFFER_OCCLUSIONLFRATIO,
                                 &block->flOcclusionLFRatio, 4);
    }
    block->flOcclusionRoomRatio = value;
    return SetBufferProperty(sound, DSPROPERTY_EAX30BUFFER_OCCLUSIONROOMRATIO,
                             &block->flOcclusionRoomRatio, 4);
    UNGUARD;
}

int cSndDrvEAX3::Get1(int sound, int id, int* value)
{
    GUARD("cSndDrvEAX3::GetIDI");
    if (!value)
        return 0;
    if (id == 2)
    {
        if (!IsValidSound(sound))
            return 0;
        *value = m_sounds[sound]->m_volume;
        return 1;
    }
    // For this id the first argument is a slot from LoadEnvironment, not a sound. If the slot is
    // empty or out of range, the value is left untouched and the result is still 1, so the caller
    // should set it beforehand.
    if (id == 13 && m_loaded && sound >= 0 && sound < m_loadedCapacity && m_loaded[sound])
        *value = m_loaded[sound]->lReverb;
    return 1;
    UNGUARD;
}
