/*
 * Plays sounds through A3D, each as a source with a record in m_sounds whose index is the handle.
 * Init lists the usable device; ChooseDevice opens it, builds the gain table and the record array
 * and runs the environment script, and only then can sounds be made. Volume, distances and
 * positions are stored with a flag, and Refresh3dSound sends them between Clear and Flush. Ending
 * a loop starts a watcher thread that uses the same source, so calls during playback take the
 * record's m_lock, and the watcher is joined before its record goes.
 */
#include "sound/drivers/SndDrvA3D.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/File.h"
#include "sound/drivers/EnvScript.h"
#include "sound/drivers/SndDrvDS.h" // SndCopyText

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <lua.hpp>

namespace
{
// Ties a script key to the member it sets: the offset says where in the reverb block, the format
// says how EnvScan reads and writes it.
struct tKeyA3D
{
    const char* m_key;
    const char* m_format;
    size_t m_offset;
};

// Each format must match its member's type, because EnvScan writes through an untyped pointer: %d
// stores an int, %f a float. s_Set searches the table by exact name.
const tKeyA3D kKeys[] = {
    {"lRoom", "%d", offsetof(tA3dReverbProperties, m_room)},
    {"lRoomHF", "%d", offsetof(tA3dReverbProperties, m_roomHF)},
    {"flRoomRolloffFactor", "%f", offsetof(tA3dReverbProperties, m_roomRolloffFactor)},
    {"flDecayTime", "%f", offsetof(tA3dReverbProperties, m_decayTime)},
    {"flDecayHFRatio", "%f", offsetof(tA3dReverbProperties, m_decayHFRatio)},
    {"lReflections", "%d", offsetof(tA3dReverbProperties, m_reflections)},
    {"flReflectionsDelay", "%f", offsetof(tA3dReverbProperties, m_reflectionsDelay)},
    {"lReverb", "%d", offsetof(tA3dReverbProperties, m_reverb)},
    {"flReverbDelay", "%f", offsetof(tA3dReverbProperties, m_reverbDelay)},
    {"flEnvironmentDiffusion", "%f", offsetof(tA3dReverbProperties, m_diffusion)},
};

// The names ending in 3 are bound to commands that do nothing, so a script that calls them runs on
// instead of stopping at an unknown function.
const tEnvCommandEntry kCommands[] = {
    {"NewEnvironment2", cSndDrvA3D::s_NewEnvironment},
    {"Set2", cSndDrvA3D::s_Set},
    {"NewEnvironment3", cSndDrvA3D::s_NewEnvironment3},
    {"Set3", cSndDrvA3D::s_Set3},
};

// The generic environment in the block's units: the value of whatever a script leaves unset.
tA3dReverbProperties GenericReverb()
{
    // The values follow the struct's member order, so a member added in the middle would shift
    // those after it.
    return tA3dReverbProperties{60, 2, 52, -1000, -100, 0.0f, 1.49f, 0.83f, -2602, 0.007f,
                                200, 0.011f, 1.0f, 1.0f, 5000.0f};
}

// Makes a record with defaults that the other methods can work with at once. It is not marked
// used; whoever fills it does that after success.
tA3DSound* NewRecord()
{
    GUARD("NewRecord");
    tA3DSound* s = SNEW tA3DSound;
    s->m_source = nullptr;
    s->m_position.Set(0, 0, 0);
    s->m_positionChanged = 0;
    s->m_name = nullptr;
    s->m_parent = -1;
    s->m_used = 0;
    s->m_loop = 0;
    s->m_playing = 0;
    s->m_dataLength = 0;
    // Positions are rounded with a remainder by this value, so it must not be 0.
    s->m_blockAlign = 1;
    s->m_duration = 0.0f;
    s->m_volume = 0;
    s->m_occlusion = 0;
    s->m_gainChanged = 0;
    s->m_minDistance = 1.0f;
    s->m_maxDistance = 300.0f;
    // Raised from the start so that the first refresh during playback sends the default distances
    // of 1 and 300.
    s->m_distancesChanged = 1;
    s->m_headRelative = 0;
    s->m_priority = 255;
    s->m_watcherEvent = nullptr;
    s->m_watcher = nullptr;
    s->m_watcherId = 0;
    s->m_streaming = 0;
    s->m_dataOffset = 0;
    s->m_previousFraction = 0.0f;
    s->m_readPosition = 0;
    s->m_pieceSize = 0;
    s->m_streamDataLength = 0;
    s->m_streamState = 0;
    memset(&s->m_waveInfo, 0, sizeof s->m_waveInfo);
    s->m_loopCounter = 1;
    s->m_half = 0;
    s->m_streamFile = nullptr;
    s->m_dataBlock = -1;
    s->m_countsBytes = 0;
    s->m_watcherQuit = 0;
    return s;
    UNGUARD;
}
}

// Leaves the driver without a device: the methods that need one test m_a3d, m_sounds or
// m_deviceChosen. An m_savedOutputGain of -1 means that no gain was read, so the destructor has
// none to put back.
cSndDrvA3D::cSndDrvA3D()
    : m_a3d(nullptr), m_listener(nullptr), m_reverb(nullptr), m_reverbAvailable(0),
      m_sounds(nullptr), m_deviceChosen(0), m_window(nullptr), m_bps(0),
      m_listenerPosition(0, 0, 0), m_listenerVelocity(0, 0, 0), m_listenerFront(1, 0, 0),
      m_listenerTop(0, 1, 0), m_savedOutputGain(-1.0f), m_gainTable(nullptr),
      m_definitionCount(0), m_nextDataBlock(0)
{
    memset(m_deviceGuid, 0, sizeof m_deviceGuid);
    for (tA3DEnvironmentDef& d : m_definitions)
    {
        // The generic values go in beforehand, so a key that the script does not set keeps a
        // usable one.
        d.m_properties = GenericReverb();
        d.m_name = nullptr;
    }
    for (int& loaded : m_loadedEnvironment)
        loaded = -1;
    m_driverName = "Aureal Vortex 3D";
}

cSndDrvA3D::~cSndDrvA3D()
{
    GUARD("cSndDrvA3D::~cSndDrvA3D");
    // Sounds go first, because their sources come from m_a3d and a watcher thread may still use
    // it. The qualified name makes plain that this class's own method runs, not an override.
    cSndDrvA3D::ReleaseAllSounds();
    if (m_sounds)
    {
        // ReleaseSound does nothing until m_deviceChosen is set, so records that it left are freed
        // here before the array goes.
        for (int i = 0; i < kMaxSounds; ++i)
            if (m_sounds[i])
                FreeRecord(i);
        SFREE(m_sounds);
        m_sounds = nullptr;
    }
    for (int i = 0; i < kMaxDevices; ++i)
    {
        SndFreeText(m_deviceName[i]);
        m_deviceName[i] = nullptr;
        m_deviceGuid[i] = nullptr;
    }
    for (tA3DEnvironmentDef& d : m_definitions)
        SndFreeText(d.m_name);
    if (m_reverb)
        m_reverb->Release();
    if (m_listener)
        m_listener->Release();
    // The output gain found by ChooseDevice is put back while the interface still exists; the
    // interface itself is released last.
    if (m_a3d && m_savedOutputGain >= 0.0f)
        m_a3d->SetOutputGain(m_savedOutputGain);
    if (m_a3d)
        m_a3d->Release();
    if (m_gainTable)
        SFREE(m_gainTable);
    UNGUARD;
}

bool cSndDrvA3D::IsValid(int handle) const
{
    // True for a record that exists, even one not marked used. Methods that need more test m_used
    // or m_source themselves.
    return m_a3d && m_sounds && handle >= 0 && handle < kMaxSounds && m_sounds[handle];
}

float cSndDrvA3D::Gain(int millibels) const
{
    // The clamp keeps the index within the table's 10001 entries: -2000 reads entry 8000, which is
    // 0.1. Without a table the gain is 0, which is silence.
    millibels = std::clamp(millibels, -10000, 0);
    return m_gainTable ? m_gainTable[millibels + 10000] : 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Devices and environments

BOOL cSndDrvA3D::A3DEnumCallback(GUID* guid, const char* description, const char*, void* context)
{
    GUARD("cSndDrvA3D::A3DEnumCallback");
    cSndDrvA3D* driver = static_cast<cSndDrvA3D*>(context);
    // DirectSound lists its primary device with a null GUID, and only that entry is taken. TRUE
    // asks for the next entry.
    if (guid)
        return TRUE;
    // Opens A3D once as a trial and releases it again, so a device is listed only where Init
    // succeeds. ChooseDevice makes the interface that stays.
    IA3d* a3d = nullptr;
    if (FAILED(A3dCreate(&a3d)))
        return TRUE;
    const bool ok = SUCCEEDED(a3d->Init(nullptr, 0x180, 0));
    a3d->Release();
    if (!ok)
        return TRUE;
    driver->m_deviceGuid[driver->m_deviceCount] = nullptr;
    driver->m_deviceName[driver->m_deviceCount] = SndCopyText(description);
    ++driver->m_deviceCount;
    return driver->m_deviceCount < kMaxDevices;
    UNGUARD;
}

int cSndDrvA3D::Init(HWND window, int bps)
{
    GUARD("cSndDrvA3D::Init");
    m_bps = bps;
    // Once a device is chosen the list is left as it is; only m_bps is updated.
    if (m_deviceChosen)
        return 1;
    m_window = window;
    DirectSoundEnumerateA(A3DEnumCallback, this);
    return m_deviceCount > 0;
    UNGUARD;
}

int cSndDrvA3D::ChooseDevice(int device)
{
    GUARD("cSndDrvA3D::ChooseDevice");
    // A second call gives 1 and keeps the first device. On failure below, what was made so far is
    // released and its pointer cleared, so the call can be repeated and the destructor does not
    // release it twice.
    if (m_deviceChosen)
        return 1;
    if (device < 0 || device >= m_deviceCount)
        return 0;
    if (FAILED(A3dCreate(&m_a3d)))
    {
        m_a3d = nullptr;
        return 0;
    }
    if (FAILED(m_a3d->Init(m_deviceGuid[device], 0x180, 1)))
    {
        m_a3d->Release();
        m_a3d = nullptr;
        return 0;
    }
    if (FAILED(m_a3d->QueryListener(&m_listener)) || FAILED(m_a3d->SetCooperativeLevel(m_window, 1)))
    {
        if (m_listener)
            m_listener->Release();
        m_listener = nullptr;
        m_a3d->Release();
        m_a3d = nullptr;
        return 0;
    }
    // Read now so that the destructor can restore it.
    m_a3d->GetOutputGain(&m_savedOutputGain);
    m_a3d->SetCoordinateSystem(1);
    m_gainTable = static_cast<float*>(SMALLOC(sizeof(float) * 10001));
    // Levels are hundredths of a decibel, and the gain is 10 to the power of level / 2000: 0 gives
    // 1, -2000 gives 0.1. The lowest level is set to an exact 0, where the formula would leave
    // 0.00001.
    for (int level = -10000; level <= 0; ++level)
        m_gainTable[level + 10000] = level == -10000 ? 0.0f : powf(10.0f, float(level) / 2000.0f);
    m_sounds = static_cast<tA3DSound**>(SMALLOC(sizeof(tA3DSound*) * kMaxSounds));
    // A null entry means a free handle, so the array must be cleared before AllocSound searches
    // it.
    memset(m_sounds, 0, sizeof(tA3DSound*) * kMaxSounds);
    // Reverb is optional. If it cannot be made or bound, the driver still works and Set5 skips the
    // environments.
    m_reverbAvailable = 0;
    if (SUCCEEDED(m_a3d->NewReverb(&m_reverb)))
        m_reverbAvailable = SUCCEEDED(m_a3d->BindReverb(m_reverb)) ? 1 : 0;
    else
        m_reverb = nullptr;
    // The result is not used: without a script there are simply no definitions, and
    // LoadEnvironment finds none.
    RunEnvironmentScript(this, kCommands, 4, LOG_A3D);
    m_deviceChosen = 1;
    return 1;
    UNGUARD;
}

void cSndDrvA3D::RunScriptText(const char* text, size_t length)
{
    // The count is not reset, so the definitions made by this text are added to those already
    // held.
    RunEnvironmentText(this, kCommands, 4, LOG_A3D, text, length);
}

int cSndDrvA3D::s_NewEnvironment(lua_State* L)
{
    cSndDrvA3D* driver = static_cast<cSndDrvA3D*>(EnvOwner(L));
    const int n = lua_gettop(L);
    if (n < 1)
        return EnvFail(L, LOG_A3D, "Too few parameters in script function NewEnvironment2(STRING)\n");
    if (n > 1)
        return EnvFail(L, LOG_A3D, "Too many parameters in script function NewEnvironment2(STRING)\n");
    // Entry 0 is not given out, so names go to entries 1 up to kMaxDefinitions - 1.
    if (driver->m_definitionCount + 1 > kMaxDefinitions - 1)
    {
        char text[128];
        snprintf(text, sizeof text, "Too many environments types (max was supposed to be %d)\n",
                 kMaxDefinitions);
        return EnvFail(L, LOG_A3D, text);
    }
    // The count is also the index of the definition being filled, which is where the following
    // Set2 calls write.
    ++driver->m_definitionCount;
    if (!EnvIsText(L, 1))
        return EnvFail(L, LOG_A3D, "Invalid parameter in script function NewEnvironment2(STRING)\n");
    char name[256];
    EnvText(L, 1, name);
    char* copy = nullptr;
    // A C++ exception must not pass through the Lua frames that called this command. It is turned
    // into a null here, and the Lua error is raised only after the handler has been left.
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
    tA3DEnvironmentDef& d = driver->m_definitions[driver->m_definitionCount];
    SndFreeText(d.m_name);
    d.m_name = copy;
    // Only these members are set again; the others hold the generic values from the constructor
    // until Set2 changes them.
    d.m_properties.m_size = 60;
    d.m_properties.m_type = 2;
    d.m_properties.m_innerSize = 52;
    d.m_properties.m_hfReference = 5000.0f;
    return 0;
}

int cSndDrvA3D::s_Set(lua_State* L)
{
    cSndDrvA3D* driver = static_cast<cSndDrvA3D*>(EnvOwner(L));
    const int n = lua_gettop(L);
    if (n < 2)
        return EnvFail(L, LOG_A3D, "Too few parameters in script function Set2(STRING, STRING)\n");
    if (n > 2)
        return EnvFail(L, LOG_A3D, "Too many parameters in script function Set2(STRING, STRING)\n");
    if (!EnvIsText(L, 1) || !EnvIsText(L, 2))
        return EnvFail(L, LOG_A3D, "Invalid parameter in script function Set2(STRING, STRING)\n");
    char key[256], value[256];
    EnvText(L, 1, key);
    EnvText(L, 2, value);
    // Writes to the latest definition. Before the first NewEnvironment2 that is entry 0, which has
    // no name and so cannot be found by LoadEnvironment.
    tA3dReverbProperties& block = driver->m_definitions[driver->m_definitionCount].m_properties;
    // A key that is not in the table is passed over without an error.
    for (const tKeyA3D& k : kKeys)
        if (strcmp(k.m_key, key) == 0)
        {
            EnvScan(value, k.m_format, reinterpret_cast<uint8_t*>(&block) + k.m_offset);
            // The diffusion sets the density as well.
            if (k.m_offset == offsetof(tA3dReverbProperties, m_diffusion))
                block.m_density = block.m_diffusion;
            break;
        }
    return 0;
}

int cSndDrvA3D::s_NewEnvironment3(lua_State*)
{
    // Gives Lua no results and does not look at the arguments, so a call of any shape passes.
    return 0;
}

int cSndDrvA3D::s_Set3(lua_State*)
{
    return 0;
}

int cSndDrvA3D::LoadEnvironment(const char* name)
{
    GUARD("cSndDrvA3D::LoadEnvironment");
    if (!name)
        return -1;
    int free = -1;
    // The handle given out is an index into m_loadedEnvironment, whose entry holds the
    // definition's index. Set5 with id 8 follows the same two steps back to the properties.
    // Loading one name twice takes two entries.
    for (int i = 0; i < kMaxLoaded && free < 0; ++i)
        if (m_loadedEnvironment[i] == -1)
            free = i;
    if (free < 0)
        return -1;
    for (int i = 0; i < kMaxDefinitions; ++i)
        if (m_definitions[i].m_name && strcmp(m_definitions[i].m_name, name) == 0)
        {
            m_loadedEnvironment[free] = i;
            return free;
        }
    LogPrintf(LOG_EAX, "The environment '%s' was not defined\n", name);
    return -1;
    UNGUARD;
}

const char* cSndDrvA3D::GetErrorName(int code)
{
    struct tName
    {
        uint32_t m_code;
        const char* m_name;
    };
    static const tName kNames[] = {
        {0x80040001u, "A3DERROR_MEMORY_ALLOCATION"},
        {0x8004005Du, "A3DERROR_AC3_FALLBACK_REQUIRES_DVD_DRIVE"},
        {0x8000FFFFu, "E_UNEXPECTED"},
        {0x80004001u, "E_NOTIMPL"},
        {0x8007000Eu, "E_OUTOFMEMORY"},
        {0x80070057u, "E_INVALIDARG"},
        {0x80004002u, "E_NOINTERFACE"},
        {0x80004003u, "E_POINTER"},
        {0x80070006u, "E_HANDLE"},
        {0x80004004u, "E_ABORT"},
        {0x80004005u, "E_FAIL"},
        {0x80070005u, "E_ACCESSDENIED"},
        {0x80040154u, "REGDB_E_CLASSNOTREG"},
        {0x800401F0u, "CO_E_NOTINITIALIZED"},
        {0x800401F5u, "CO_E_MSI_ERROR"},
        {0x00000001u, "S_FALSE"},
    };
    // Named codes come first, compared as unsigned because the failure codes are negative as int.
    for (const tName& n : kNames)
        if (n.m_code == uint32_t(code))
            return n.m_name;
    // The codes between the first and the last A3D error are known by number only.
    if (uint32_t(code) > 0x80040001u && uint32_t(code) < 0x8004005Du)
    {
        // The buffer is static, so the text lasts only until the next code without a name:
        // 0x80040005 gives A3DERROR_0x80040005.
        static char text[32];
        snprintf(text, sizeof text, "A3DERROR_0x%08X", uint32_t(code));
        return text;
    }
    return "UNKNOWN ERROR";
}

void cSndDrvA3D::Reserved1()
{
}

int cSndDrvA3D::Reserved2(int, int)
{
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Sounds

int cSndDrvA3D::AllocSound()
{
    GUARD("cSndDrvA3D::AllocSound");
    if (!m_sounds)
        return -1;
    // Takes the first handle that has no record or an unused one. The record is not marked here,
    // so the caller must set m_used or the same handle is given out again. A reused record still
    // has its old fields.
    for (int i = 0; i < kMaxSounds; ++i)
    {
        if (!m_sounds[i])
        {
            m_sounds[i] = NewRecord();
            return i;
        }
        if (!m_sounds[i]->m_used)
            return i;
    }
    return -1;
    UNGUARD;
}

void cSndDrvA3D::FreeRecord(int handle)
{
    GUARD("cSndDrvA3D::FreeRecord");
    tA3DSound* s = m_sounds[handle];
    // The watcher uses the source and the lock inside the record, so it has to be gone before
    // either is released. The caller must pass a handle that has a record.
    StopWatcher(s);
    if (s->m_source)
        s->m_source->Release();
    if (s->m_streamFile)
        SDELETE(s->m_streamFile);
    SndFreeText(s->m_name);
    SDELETE(s);
    m_sounds[handle] = nullptr;
    UNGUARD;
}

int cSndDrvA3D::NewSound(const char* name, int, int is3D, int)
{
    GUARD("cSndDrvA3D::NewSound");
    if (!name || !m_a3d)
        return -1;
    // A name already loaded is not read again: the new sound becomes a duplicate that shares the
    // wave data. DuplicateSound sets no name, so the search meets the sound that loaded the data,
    // or one that has taken over its name.
    for (int i = 0; i < kMaxSounds; ++i)
        if (m_sounds[i] && m_sounds[i]->m_used && m_sounds[i]->m_name &&
            strcmp(m_sounds[i]->m_name, name) == 0)
            return DuplicateSound(i);
    const int handle = AllocSound();
    if (handle < 0)
    {
        LogPrintf(LOG_A3D, "ASSERTION FAILED : EnoughSpaceForSamples\n");
        return -1;
    }
    tA3DSound* s = m_sounds[handle];
    uint8_t* data = nullptr;
    tWaveInfo info;
    memset(&info, 0, sizeof info);
    const int length = LoadWave(name, &data, &info);
    // The steps stop at the first failure, and the block below then cleans up for all of them. A
    // length of 0 or less counts as a failed load.
    bool ok = length > 0 && SUCCEEDED(m_a3d->NewSource(0, &s->m_source)) &&
              SUCCEEDED(s->m_source->SetWaveFormat(&info.wfe)) &&
              SUCCEEDED(s->m_source->AllocateWaveData(length));
    if (ok)
    {
        void *first = nullptr, *second = nullptr;
        DWORD firstBytes = 0, secondBytes = 0;
        ok = SUCCEEDED(s->m_source->Lock(0, DWORD(length), &first, &firstBytes, &second,
                                         &secondBytes, 0));
        if (ok)
        {
            memcpy(first, data, firstBytes);
            ok = SUCCEEDED(s->m_source->Unlock(first, firstBytes, second, secondBytes));
        }
    }
    if (!ok)
    {
        // The loaded bytes belong to this method on both paths; FreeRecord releases the source and
        // clears the handle.
        if (data)
            SFREE(data);
        FreeRecord(handle);
        return -1;
    }
    s->m_name = SndCopyText(name);
    s->m_used = 1;
    s->m_parent = -1;
    s->m_dataLength = length;
    // Bytes per frame: 16 bits in 2 channels give 4. The lower limit of 1 covers formats with less
    // than a byte per frame, such as 4 bits in one channel, where the division gives 0.
    s->m_blockAlign = std::max(1, info.wfe.wBitsPerSample * info.wfe.nChannels / 8);
    // Seconds: 88200 bytes at 44100 bytes per second last 2.0.
    s->m_duration = float(length) / float(info.wfe.nAvgBytesPerSec);
    // Duplicates copy this number, which is how ReleaseSound recognises sounds that share data.
    // m_countsBytes marks the one among them for which m_loadedWaveBytes was raised, so shared
    // data counts once.
    s->m_dataBlock = m_nextDataBlock++;
    s->m_countsBytes = 1;
    m_loadedWaveBytes += length;
    ++m_soundCount;
    SFREE(data);
    if (!is3D)
        s->m_source->SetRenderMode(A3DSOURCE_RENDERMODE_NATIVE);
    return handle;
    UNGUARD;
}

int cSndDrvA3D::DuplicateSound(int handle)
{
    GUARD("cSndDrvA3D::DuplicateSound");
    // Streams are refused, since only a source that holds its whole wave is duplicated here.
    if (!IsValid(handle) || !m_sounds[handle]->m_used || m_sounds[handle]->m_streaming)
        return -1;
    const int copy = AllocSound();
    if (copy < 0)
        return -1;
    tA3DSound* parent = m_sounds[handle];
    tA3DSound* s = m_sounds[copy];
    // A reused record can still hold the source of its former sound, which would leak when the
    // pointer is overwritten.
    if (s->m_source)
    {
        s->m_source->Release();
        s->m_source = nullptr;
    }
    // On failure the record stays but is not marked used, so AllocSound can give it out again.
    if (FAILED(m_a3d->DuplicateSource(parent->m_source, &s->m_source)))
    {
        s->m_source = nullptr;
        return -1;
    }
    s->m_used = 1;
    // Only the facts about the data are copied. Volume, position and distances stay as the record
    // has them, and the copy adds no bytes to the total.
    s->m_parent = handle;
    s->m_dataLength = parent->m_dataLength;
    s->m_duration = parent->m_duration;
    s->m_blockAlign = parent->m_blockAlign;
    s->m_priority = 255;
    s->m_playing = 0;
    s->m_dataBlock = parent->m_dataBlock;
    s->m_countsBytes = 0;
    ++m_soundCount;
    return copy;
    UNGUARD;
}

void cSndDrvA3D::StopWatcher(tA3DSound* s)
{
    GUARD("cSndDrvA3D::StopWatcher");
    if (!s->m_watcher)
        return;
    // The flag must be set before the event: the woken thread reads it and then leaves the source
    // playing. Do not call this with m_lock held, because the thread takes that lock and the join
    // would never return.
    s->m_watcherQuit = 1;
    SetEvent(s->m_watcherEvent);
    s->m_watcher->join();
    delete s->m_watcher;
    s->m_watcher = nullptr;
    // Closed only after the join, since the thread may be waiting on this event until then.
    CloseHandle(s->m_watcherEvent);
    s->m_watcherEvent = nullptr;
    s->m_watcherQuit = 0;
    UNGUARD;
}

void cSndDrvA3D::ReleaseSound(int handle)
{
    GUARD("cSndDrvA3D::ReleaseSound");
    if (!m_deviceChosen || !m_sounds || handle < 0 || handle >= kMaxSounds || !m_sounds[handle])
        return;
    tA3DSound* s = m_sounds[handle];
    bool bytesTaken = false;
    // Direct duplicates become independent: each gets its own copy of the name, so NewSound can
    // still find the data by name, and the first one takes over the byte count.
    for (int i = 0; i < kMaxSounds; ++i)
    {
        tA3DSound* other = m_sounds[i];
        if (i == handle || !other || other->m_parent != handle)
            continue;
        other->m_name = SndCopyText(s->m_name);
        other->m_parent = -1;
        other->m_dataLength = s->m_dataLength;
        if (s->m_countsBytes && !bytesTaken)
        {
            other->m_countsBytes = 1;
            bytesTaken = true;
        }
    }
    // An owner released before its former duplicates hands its bytes to one that shares them.
    if (s->m_countsBytes && !bytesTaken)
        for (int i = 0; i < kMaxSounds && !bytesTaken; ++i)
        {
            tA3DSound* other = m_sounds[i];
            if (i != handle && other && other->m_used && other->m_dataBlock == s->m_dataBlock &&
                s->m_dataBlock >= 0)
            {
                other->m_countsBytes = 1;
                bytesTaken = true;
            }
        }
    // Subtracted only when no other sound shares the data, so the total falls once per loaded
    // wave.
    if (s->m_countsBytes && !bytesTaken)
        m_loadedWaveBytes -= s->m_dataLength;
    if (s->m_used)
        --m_soundCount;
    FreeRecord(handle);
    UNGUARD;
}

void cSndDrvA3D::ReleaseAllSounds()
{
    GUARD("cSndDrvA3D::ReleaseAllSounds");
    for (int i = 0; i < kMaxSounds; ++i)
        ReleaseSound(i);
    UNGUARD;
}

int cSndDrvA3D::Play(int handle, int restart)
{
    GUARD("cSndDrvA3D::Play");
    if (!IsValid(handle) || !m_sounds[handle]->m_source)
        return 0;
    tA3DSound* s = m_sounds[handle];
    if (s->m_streaming)
        return PlayStreaming(handle);
    HRESULT result;
    {
        // The lock ends with this block because Refresh3dSound takes it again for the same sound,
        // and a std::mutex must not be locked twice by one thread.
        std::lock_guard<std::mutex> lock(s->m_lock);
        if (restart)
            s->m_source->Rewind();
        result = s->m_source->Play(s->m_loop ? A3D_LOOPED : A3D_SINGLE);
    }
    if (FAILED(result))
    {
        GetErrorName(int(result));
        return 0;
    }
    // Must be set before the refresh, which passes over sounds not marked as playing. The refresh
    // then sends changes that were waiting while the sound was silent.
    s->m_playing = 1;
    Refresh3dSound();
    return 1;
    UNGUARD;
}

int cSndDrvA3D::Stop(int handle)
{
    GUARD("cSndDrvA3D::Stop");
    if (!IsValid(handle))
        return 0;
    tA3DSound* s = m_sounds[handle];
    // Done before the lock is taken, since the watcher may need it to finish.
    StopWatcher(s);
    if (s->m_source)
    {
        std::lock_guard<std::mutex> lock(s->m_lock);
        s->m_source->Stop();
    }
    s->m_playing = 0;
    return 1;
    UNGUARD;
}

int cSndDrvA3D::SoundState(int handle)
{
    GUARD("cSndDrvA3D::IsPlaying");
    // A sound not marked as playing is answered without asking the source.
    if (!IsValid(handle) || !m_sounds[handle]->m_playing || !m_sounds[handle]->m_source)
        return 0;
    tA3DSound* s = m_sounds[handle];
    DWORD status = 0;
    {
        std::lock_guard<std::mutex> lock(s->m_lock);
        s->m_source->GetStatus(&status);
    }
    // Bit 1 means playing and bit 2 looping, so a looping sound gives 3 and a finished one 0.
    int state = 0;
    if (status & A3DSTATUS_PLAYING)
        state |= 1;
    if (status & A3DSTATUS_LOOPING)
        state |= 2;
    return state;
    UNGUARD;
}

void cSndDrvA3D::StreamProc(tA3DSound* s, IA3d* a3d)
{
    // Body of the watcher thread that Set1 starts when a loop is switched off. It waits for the
    // play position to reach the chosen point and then stops the source.
    a3d->BindCurrentThread();
    DWORD status = 0;
    {
        std::lock_guard<std::mutex> lock(s->m_lock);
        s->m_source->GetStatus(&status);
    }
    // The wait is entered only while the source plays; one that has already ended might not reach
    // the point that sets the event.
    if (status & A3DSTATUS_PLAYING)
    {
        // The lock is not held during the wait, so the main thread can go on using the source. The
        // event comes from the play position or from StopWatcher, and m_watcherQuit tells the two
        // apart.
        WaitForSingleObject(s->m_watcherEvent, INFINITE);
        if (!s->m_watcherQuit)
        {
            std::lock_guard<std::mutex> lock(s->m_lock);
            s->m_source->Stop();
        }
    }
    a3d->UnbindCurrentThread();
}

int cSndDrvA3D::Refresh3dSound()
{
    GUARD("cSndDrvA3D::Refresh3dSound");
    if (!m_a3d)
        return 0;
    // Streams are moved on first and outside the locks taken below.
    for (int i = 0; i < kMaxSounds; ++i)
        if (m_sounds[i] && m_sounds[i]->m_used && m_sounds[i]->m_streaming)
            StreamStep(i);
    m_a3d->Clear();
    for (int i = 0; i < kMaxSounds; ++i)
    {
        tA3DSound* s = m_sounds[i];
        // Values set on a sound that is not playing keep their flags and are sent once it plays.
        if (!s || !s->m_playing || !s->m_source)
            continue;
        std::lock_guard<std::mutex> lock(s->m_lock);
        DWORD status = 0;
        s->m_source->GetStatus(&status);
        if (!(status & A3DSTATUS_PLAYING))
        {
            // This is where a sound that ran out by itself loses its playing mark.
            s->m_playing = 0;
            continue;
        }
        if (s->m_positionChanged)
        {
            s->m_source->SetPosition3f(s->m_position.x, s->m_position.y, s->m_position.z);
            s->m_positionChanged = 0;
        }
        if (s->m_gainChanged)
        {
            // Occlusion lowers the direct gain together with the volume, and Gain limits the sum:
            // -6000 and -5000 give -11000, which counts as -10000 and so as silence.
            s->m_source->SetGain(Gain(s->m_volume + s->m_occlusion));
            s->m_source->SetOcclusionGain(Gain(s->m_occlusion));
        }
        if (s->m_distancesChanged)
        {
            s->m_source->SetMinMaxDistance(s->m_minDistance, s->m_maxDistance, 0);
            s->m_distancesChanged = 0;
        }
    }
    if (m_listener)
    {
        // The listener has no change flags, so its position and both direction vectors go out on
        // every refresh.
        m_listener->SetPosition3f(m_listenerPosition.x, m_listenerPosition.y, m_listenerPosition.z);
        m_listener->SetOrientation6f(m_listenerFront.x, m_listenerFront.y, m_listenerFront.z,
                                     m_listenerTop.x, m_listenerTop.y, m_listenerTop.z);
    }
    m_a3d->Flush();
    return 1;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Parameters

int cSndDrvA3D::Set1(int handle, int id, int value)
{
    GUARD("cSndDrvA3D::Set");
    if (!IsValid(handle) || !m_sounds[handle]->m_source)
        return 0;
    tA3DSound* s = m_sounds[handle];
    switch (id)
    {
    case 1:
        s->m_loop = value;
        // For a sound at rest storing the flag is enough, because Play reads it.
        if (!s->m_playing)
            return 1;
        // An earlier watcher must be gone first, or it would stop the sound although it is to loop
        // again.
        StopWatcher(s);
        if (value)
        {
            {
                std::lock_guard<std::mutex> lock(s->m_lock);
                s->m_source->Play(A3D_LOOPED);
            }
            Refresh3dSound();
            return 1;
        }
        {
            // Let the pass finish: stop 3000 frames before the end of the data.
            const int end = s->m_dataLength - 3000 * s->m_blockAlign;
            // With 100000 bytes at 4 bytes per frame the end point is 88000. At position 90000 the
            // sound stops at once; at 20000 a watcher is started. Data shorter than 3000 frames
            // gives a negative end and also stops at once.
            DWORD position = 0;
            bool stopped = false;
            {
                std::lock_guard<std::mutex> lock(s->m_lock);
                s->m_source->GetWavePosition(&position);
                if (end < 0 || int(position) > end)
                {
                    s->m_source->Stop();
                    stopped = true;
                }
            }
            if (stopped)
            {
                Refresh3dSound();
                return 1;
            }
            // An auto-reset event, not yet set. It is made and given to the source before the
            // thread starts, so the thread has something to wait on.
            s->m_watcherEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
            {
                std::lock_guard<std::mutex> lock(s->m_lock);
                s->m_source->SetPlayEvent(DWORD(end), s->m_watcherEvent);
            }
            s->m_watcherQuit = 0;
            // The thread keeps the bare record pointer, which is why FreeRecord stops the watcher
            // before deleting the record.
            s->m_watcher = new std::thread(StreamProc, s, m_a3d);
            s->m_watcherId = ++m_nextDataBlock;
        }
        Refresh3dSound();
        return 1;
    case 2:
        // Only stored and flagged; the next refresh adds the occlusion and sends the gain.
        s->m_volume = std::clamp(value, -10000, 0);
        s->m_gainChanged = 1;
        return 1;
    case 3:
    {
        s->m_priority = value;
        std::lock_guard<std::mutex> lock(s->m_lock);
        // The whole-number priority is scaled down for A3D: 255 becomes 0.255.
        s->m_source->SetPriority(float(value) * 0.001f);
        return 1;
    }
    case 4:
    {
        s->m_headRelative = value;
        std::lock_guard<std::mutex> lock(s->m_lock);
        s->m_source->SetRenderMode(value ? A3DSOURCE_RENDERMODE_HEADRELATIVE
                                         : A3DSOURCE_RENDERMODE_NORMAL);
        return 1;
    }
    case 8:
    {
        std::lock_guard<std::mutex> lock(s->m_lock);
        s->m_source->SetReverbMix(0.5f, 0.5f);
        return 1;
    }
    case 9:
        s->m_occlusion = std::clamp(value, -10000, 0);
        s->m_gainChanged = 1;
        return 1;
    default:
        return 0;
    }
    UNGUARD;
}

int cSndDrvA3D::Set2(int handle, int id, float value)
{
    GUARD("cSndDrvA3D::SetIDF");
    // Pitch goes straight to the source and is not kept in the record, so it takes effect without
    // a refresh.
    if (id == 5)
    {
        if (IsValid(handle) && m_sounds[handle]->m_source)
        {
            std::lock_guard<std::mutex> lock(m_sounds[handle]->m_lock);
            m_sounds[handle]->m_source->SetPitch(value);
        }
        return 0;
    }
    if (!IsValid(handle))
        return 0;
    tA3DSound* s = m_sounds[handle];
    switch (id)
    {
    case 23:
    {
        // The position is a fraction of the data. NaN, infinity and negative values become 0, and
        // values above 1 become 1, before the conversion to int.
        if (!std::isfinite(value) || value < 0.0f)
            value = 0.0f;
        if (value > 1.0f)
            value = 1.0f;
        const int align = std::max(1, s->m_blockAlign);
        if (s->m_streaming)
        {
            // A stream only moves its read position, rounded down to a whole frame; the source is
            // not touched.
            s->m_readPosition = int(value * float(s->m_streamDataLength));
            s->m_readPosition -= s->m_readPosition % align;
        }
        else if (s->m_source)
        {
            int position = int(value * float(s->m_dataLength));
            // Rounded down to a whole frame, so that playback does not begin inside one: 0.75 of
            // 1002 bytes gives 751, and with 4 bytes per frame 748.
            position -= position % align;
            std::lock_guard<std::mutex> lock(s->m_lock);
            s->m_source->SetWavePosition(DWORD(position));
        }
        return 1;
    }
    case 25:
        // Both distances go out together at the next refresh during playback, so setting one sends
        // the other again unchanged.
        s->m_minDistance = value;
        s->m_distancesChanged = 1;
        return 1;
    case 26:
        s->m_maxDistance = value;
        s->m_distancesChanged = 1;
        return 1;
    default:
        return 1;
    }
    UNGUARD;
}

int cSndDrvA3D::Set3(int handle, int id, const cVector3* value)
{
    if (!value)
        return 0;
    return Set4(handle, id, value->x, value->y, value->z);
}

int cSndDrvA3D::Set4(int handle, int id, float x, float y, float z)
{
    GUARD("cSndDrvA3D::SetID3D");
    // Position is the only vector this driver takes for a sound; others, velocity included, give
    // 0.
    if (!IsValid(handle) || id != 27)
        return 0;
    m_sounds[handle]->m_position.Set(x, y, z);
    m_sounds[handle]->m_positionChanged = 1;
    return 1;
    UNGUARD;
}

int cSndDrvA3D::Set5(int id, int value)
{
    GUARD("cSndDrvA3D::SetDI");
    if (id == 31)
        return ChooseDevice(value);
    if (id != 8)
        return 0;
    // The value is a handle from LoadEnvironment. An empty or out-of-range one, or missing reverb,
    // leaves the present environment in place and still gives 1.
    if (value >= 0 && value < kMaxLoaded && m_loadedEnvironment[value] != -1 &&
        m_reverbAvailable && m_reverb)
    {
        m_reverb->SetAllProperties(&m_definitions[m_loadedEnvironment[value]].m_properties);
        m_a3d->BindReverb(m_reverb);
    }
    return 1;
    UNGUARD;
}

int cSndDrvA3D::Set6(int, float)
{
    return 1;
}

int cSndDrvA3D::Set7(int id, const cVector3* value)
{
    if (!value)
        return 0;
    return Set8(id, value->x, value->y, value->z);
}

int cSndDrvA3D::Set8(int id, float x, float y, float z)
{
    // Only stored here; Refresh3dSound sends position, front and top. An unknown id gives 0.
    switch (id)
    {
    case 27:
        m_listenerPosition.Set(x, y, z);
        return 1;
    case 28:
        m_listenerVelocity.Set(x, y, z);
        return 1;
    case 29:
        m_listenerFront.Set(x, y, z);
        return 1;
    case 30:
        m_listenerTop.Set(x, y, z);
        return 1;
    default:
        return 0;
    }
}

int cSndDrvA3D::Get1(int, int, int*)
{
    // Reports success without writing the output, so callers must set it beforehand, as
    // FillEnvironment does. Get3 behaves the same way.
    return 1;
}

int cSndDrvA3D::Get3(int, int*)
{
    return 1;
}

int cSndDrvA3D::Get2(int handle, int id, float* value)
{
    GUARD("cSndDrvA3D::GetIDF");
    if (!IsValid(handle) || !value)
        return 0;
    tA3DSound* s = m_sounds[handle];
    // The length in seconds comes from the record and needs no source. Ids other than 23 and 24
    // give 1 and leave *value alone.
    if (id == 24)
    {
        *value = s->m_duration;
        return 1;
    }
    if (id != 23)
        return 1;
    // Stays 0 without a source, so the fraction is 0 as well.
    DWORD position = 0;
    if (s->m_source)
    {
        std::lock_guard<std::mutex> lock(s->m_lock);
        s->m_source->GetWavePosition(&position);
    }
    if (s->m_streaming)
    {
        if (int(position) > s->m_pieceSize)
            position -= DWORD(s->m_pieceSize);
        *value = s->m_streamDataLength ? float(position) / float(s->m_streamDataLength) : 0.0f;
    }
    else
        *value = s->m_dataLength ? float(position) / float(s->m_dataLength) : 0.0f;
    // The lengths are tested before dividing, so a sound without data gives 0. Position 25000 in
    // 100000 bytes gives 0.25.
    return 1;
    UNGUARD;
}
