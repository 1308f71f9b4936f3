/*
 * Adds EAX 2.0 reverb, occlusion and obstruction to the DirectSound driver. Init lists the devices
 * that pass a trial of the EAX properties, and UseDevice opens one, creates a buffer through which
 * the listener properties are reached, and runs a Lua script that fills the table of named
 * environments. LoadEnvironment copies a named entry into a slot; Set5 selects a slot, and
 * Refresh3dSound sends it to the device and commits what was deferred. Each sound also has its own
 * block of buffer properties, which the setters change and which is sent whole when the sound
 * starts.
 */
#include "sound/drivers/SndDrvEAX.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "sound/drivers/EnvScript.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <lua.hpp>

// Fields not named here stay zero. The same block serves as the trial write in EAXEnumCallback and
// as the starting state of each sound in NewSound.
EAX20BUFFERPROPERTIES EaxDefaultBuffer2()
{
    EAX20BUFFERPROPERTIES b;
    memset(&b, 0, sizeof b);
    b.flOcclusionLFRatio = 0.25f;
    b.flOcclusionRoomRatio = 0.5f;
    b.flAirAbsorptionFactor = 1.0f;
    b.dwFlags = 7;
    return b;
}

namespace
{
// Ties a key of the script's Set2 command to a field of the listener block, so that s_Set needs no
// branch for each property.
struct tKey2
{
    const char* m_key;
    // Must fit the type of the field, because EnvScan receives a bare address: %d for the 32-bit
    // long and DWORD fields, %f for the floats. A mismatch would store the wrong bit pattern
    // without any error.
    const char* m_format;
    size_t m_offset;
};

const tKey2 kKeys2[] = {
    {"lRoom", "%d", offsetof(EAX20LISTENERPROPERTIES, lRoom)},
    {"lRoomHF", "%d", offsetof(EAX20LISTENERPROPERTIES, lRoomHF)},
    {"flRoomRolloffFactor", "%f", offsetof(EAX20LISTENERPROPERTIES, flRoomRolloffFactor)},
    {"flDecayTime", "%f", offsetof(EAX20LISTENERPROPERTIES, flDecayTime)},
    {"flDecayHFRatio", "%f", offsetof(EAX20LISTENERPROPERTIES, flDecayHFRatio)},
    {"lReflections", "%d", offsetof(EAX20LISTENERPROPERTIES, lReflections)},
    {"flReflectionsDelay", "%f", offsetof(EAX20LISTENERPROPERTIES, flReflectionsDelay)},
    {"lReverb", "%d", offsetof(EAX20LISTENERPROPERTIES, lReverb)},
    {"flReverbDelay", "%f", offsetof(EAX20LISTENERPROPERTIES, flReverbDelay)},
    {"dwEnvironment", "%d", offsetof(EAX20LISTENERPROPERTIES, dwEnvironment)},
    {"flEnvironmentSize", "%f", offsetof(EAX20LISTENERPROPERTIES, flEnvironmentSize)},
    {"flEnvironmentDiffusion", "%f", offsetof(EAX20LISTENERPROPERTIES, flEnvironmentDiffusion)},
    {"flAirAbsorptionHF", "%f", offsetof(EAX20LISTENERPROPERTIES, flAirAbsorptionHF)},
    {"dwFlags", "%d", offsetof(EAX20LISTENERPROPERTIES, dwFlags)},
};

// Gives the commands for version 3 a body that does nothing, so a script that also describes such
// environments can run here. The 0 tells Lua that there are no results.
int Ignore(lua_State*)
{
    return 0;
}

// UseDevice and RunScriptText pass the number of rows as a literal 4, so both must change when a
// row is added or removed.
const tEnvCommandEntry kCommands[] = {
    {"NewEnvironment2", cSndDrvEAX::s_NewEnvironment},
    {"Set2", cSndDrvEAX::s_Set},
    {"NewEnvironment3", Ignore},
    {"Set3", Ignore},
};
}

cSndDrvEAX::cSndDrvEAX()
    : m_eaxSounds(nullptr), m_environmentBuffer(nullptr), m_environmentSet(nullptr),
      m_loaded(nullptr), m_loadedCapacity(kMaxLoaded), m_currentEnvironment(-1),
      m_environmentChanged(0), m_definitionCount(0)
{
    // Each definition starts from the generic preset, so a script need only set the values in
    // which its environment differs.
    for (tEnvironmentDef& d : m_definitions)
    {
        d.m_properties = EaxGenericListener2();
        d.m_name = nullptr;
    }
    m_driverName = "EAX 2.0";
}

cSndDrvEAX::~cSndDrvEAX()
{
    GUARD("cSndDrvEAX::~cSndDrvEAX");
    // The property set and the buffer are two COM references, and each needs its own Release.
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
    for (tEnvironmentDef& d : m_definitions)
        SndFreeText(d.m_name);
    // ReleaseSound ignores indices without a sound, so the loop may run over the full range. It
    // still reads m_eaxSounds, which is why that array is freed only afterwards.
    for (int i = 0; i < kMaxSounds; ++i)
        cSndDrvEAX::ReleaseSound(i);
    if (m_eaxSounds)
        SFREE(m_eaxSounds);
    UNGUARD;
}

// Called by DirectSound once for each device. TRUE asks for the next device and FALSE ends the
// enumeration, so a device that fails the trial still returns TRUE. Nothing opened for the trial
// is kept: only the GUID and the name go into the driver's lists.
BOOL cSndDrvEAX::EAXEnumCallback(GUID* guid, const char* description, const char*, void* context)
{
    GUARD("cSndDrvEAX::EAXEnumCallback");
    cSndDrvEAX* driver = static_cast<cSndDrvEAX*>(context);
    // DirectSound reports the primary device with a null GUID. It is passed over, since the same
    // hardware is listed again under its own GUID.
    if (!guid)
        return TRUE;
    IDirectSound* ds = nullptr;
    // The EAX class is tried first and plain DirectSound second. If neither can be created, the
    // other devices would fare no better, so the enumeration ends.
    if (FAILED(DirectSoundCoCreate(CLSID_EAXDirectSound, IID_IDirectSound, (void**)&ds)) &&
        FAILED(DirectSoundCoCreate(CLSID_DirectSound, IID_IDirectSound, (void**)&ds)))
    {
        LogPrintf(LOG_EAX, "Device: %s\n", description);
        LogPrintf(LOG_EAX, "Could not initialize Direct Sound: dsound.dll exists ?\n");
        return FALSE;
    }
    IDirectSoundBuffer* buffer = nullptr;
    IKsPropertySet* set = nullptr;
    bool ok = false;
    // The loop runs once and serves only to let each failed step break to the common release code
    // below.
    do
    {
        if (FAILED(ds->Initialize(guid)))
        {
            LogPrintf(LOG_EAX, "Device: %s\n", description);
            break;
        }
        // DirectSound wants the cooperative level set before buffers are created. The window comes
        // from Init, which stores it before it starts the enumeration.
        ds->SetCooperativeLevel(driver->m_window, DSSCL_PRIORITY);
        DSCAPS caps;
        memset(&caps, 0, sizeof caps);
        caps.dwSize = sizeof caps;
        if (FAILED(ds->GetCaps(&caps)))
        {
            LogPrintf(LOG_EAX, "Device: %s\n", description);
            break;
        }
        if (caps.dwMaxHw3DAllBuffers == 0)
            break;
        // 16-bit mono at 22050 Hz: 2 bytes per frame and 44100 bytes per second. The buffer is
        // never played, so 64 bytes, or 32 samples, are enough.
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
            LogPrintf(LOG_EAX, "Device: %s\n", description);
            LogPrintf(LOG_EAX, "Could not create a sound buffer\n");
            break;
        }
        if (FAILED(buffer->QueryInterface(IID_IKsPropertySet, (void**)&set)))
        {
            set = nullptr;
            LogPrintf(LOG_EAX, "Device: %s\n", description);
            break;
        }
        // Every listener and buffer property must be both readable and writable: bit 1 stands for
        // get and bit 2 for set, so the mask must give 3. The first property that falls short ends
        // both loops, and support starts at 0 so that an unanswered query does not count as a yes.
        bool supported = true;
        for (ULONG id = 0; id <= DSPROPERTY_EAX20LISTENER_LAST && supported; ++id)
        {
            ULONG support = 0;
            set->QuerySupport(DSPROPSETID_EAX20_ListenerProperties, id, &support);
            supported = (support & 3) == 3;
        }
        for (ULONG id = 0; id <= DSPROPERTY_EAX20BUFFER_LAST && supported; ++id)
        {
            ULONG support = 0;
            set->QuerySupport(DSPROPSETID_EAX20_BufferProperties, id, &support);
            supported = (support & 3) == 3;
        }
        if (!supported)
            break;
        // Support that is merely reported is not enough; a real write of a full block must succeed
        // too.
        EAX20BUFFERPROPERTIES block = EaxDefaultBuffer2();
        if (FAILED(set->Set(DSPROPSETID_EAX20_BufferProperties,
                            DSPROPERTY_EAX20BUFFER_ALLPARAMETERS | EAX_DEFERRED, nullptr, 0,
                            &block, sizeof block)))
            break;
        ok = true;
    } while (false);
    // Either pointer may be null here, because the steps that create them reset them on failure.
    if (set)
        set->Release();
    if (buffer)
        buffer->Release();
    ds->Release();
    if (!ok)
        return TRUE;
    // The GUID and the description belong to DirectSound and need not outlive the callback, so
    // both are copied.
    GUID* copy = static_cast<GUID*>(SMALLOC(sizeof(GUID)));
    *copy = *guid;
    driver->m_deviceGuid[driver->m_deviceCount] = copy;
    driver->m_deviceName[driver->m_deviceCount] = SndCopyText(description);
    ++driver->m_deviceCount;
    LogPrintf(LOG_EAX, "\tDevice: %s OK\n", description);
    // Stops once the lists are full; another call would write one past their end.
    return driver->m_deviceCount < kMaxDevices;
    UNGUARD;
}

// Only finds devices; none is opened until UseDevice. The enumeration finishes before
// DirectSoundEnumerateA returns, so the count is final here, and 0 means that no EAX 2.0 device
// was found.
int cSndDrvEAX::Init(HWND window, int bps)
{
    GUARD("cSndDrvEAX::Init");
    m_window = window;
    m_bps = bps;
    DirectSoundEnumerateA(EAXEnumCallback, this);
    return m_deviceCount > 0;
    UNGUARD;
}

int cSndDrvEAX::UseDevice(int device)
{
    GUARD("cSndDrvEAX::UseDevice");
    // Cleared before the base class opens the device, so that the base call already finds no
    // software channels.
    m_softwareChannels = 0;
    if (!cSndDrvDS::UseDevice(device))
        return 0;
    m_loaded = static_cast<EAX20LISTENERPROPERTIES**>(
        SMALLOC(sizeof(EAX20LISTENERPROPERTIES*) * kMaxLoaded));
    // A null pointer marks a free slot. LoadEnvironment searches for one, and the destructor
    // deletes whatever is not null, so the array must not hold leftover memory.
    memset(m_loaded, 0, sizeof(EAX20LISTENERPROPERTIES*) * kMaxLoaded);
    m_loadedCapacity = kMaxLoaded;
    m_eaxSounds = static_cast<tEAXSound**>(SMALLOC(sizeof(tEAXSound*) * kMaxSounds));
    memset(m_eaxSounds, 0, sizeof(tEAXSound*) * kMaxSounds);

    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 18};
    DSBUFFERDESC desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = 0xB6;
    desc.dwBufferBytes = 4096;
    desc.lpwfxFormat = &format;
    desc.guid3DAlgorithm = DS3DALG_HRTF_FULL;
    // Failure here does not fail the device. Without a property set Refresh3dSound leaves out the
    // listener properties, and the call still returns 1.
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
    // Fills m_definitions, so LoadEnvironment can find the script's names only after this point.
    RunEnvironmentScript(this, kCommands, 4, LOG_EAX);
    return 1;
    UNGUARD;
}

// Runs the same commands on text held in memory. New definitions are added after those already
// present.
void cSndDrvEAX::RunScriptText(const char* text, size_t length)
{
    RunEnvironmentText(this, kCommands, 4, LOG_EAX, text, length);
}

// Opens a new definition, which the following Set2 calls then fill. The count is raised before it
// is used as an index, so the first environment lands in entry 1 and the last possible one in
// kMaxDefinitions - 1.
int cSndDrvEAX::s_NewEnvironment(lua_State* L)
{
    cSndDrvEAX* driver = static_cast<cSndDrvEAX*>(EnvOwner(L));
    const int n = lua_gettop(L);
    if (n < 1)
        return EnvFail(L, LOG_EAX, "Too few parameters in script function NewEnvironment2(STRING)\n");
    if (n > 1)
        return EnvFail(L, LOG_EAX, "Too many parameters in script function NewEnvironment2(STRING)\n");
    if (driver->m_definitionCount + 1 > kMaxDefinitions - 1)
        return EnvFail(L, LOG_EAX, "Too many environments types (max was supposed to be 256)\n");
    ++driver->m_definitionCount;
    if (!EnvIsText(L, 1))
        return EnvFail(L, LOG_EAX, "Invalid parameter in script function NewEnvironment2(STRING)\n");
    char name[256];
    EnvText(L, 1, name);
    tEnvironmentDef& d = driver->m_definitions[driver->m_definitionCount];
    char* copy = nullptr;
    // No C++ exception may pass through Lua's C frames, so a failed allocation becomes a null
    // pointer here and a Lua error below, raised outside the try block.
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
    // The old name is freed only once the new copy exists, so running out of memory leaves the
    // entry as it was.
    SndFreeText(d.m_name);
    d.m_name = copy;
    return 0;
}

int cSndDrvEAX::s_Set(lua_State* L)
{
    cSndDrvEAX* driver = static_cast<cSndDrvEAX*>(EnvOwner(L));
    const int n = lua_gettop(L);
    if (n < 2)
        return EnvFail(L, LOG_EAX, "Too few parameters in script function Set2(STRING, STRING)\n");
    if (n > 2)
        return EnvFail(L, LOG_EAX, "Too many parameters in script function Set2(STRING, STRING)\n");
    if (!EnvIsText(L, 1) || !EnvIsText(L, 2))
        return EnvFail(L, LOG_EAX, "Invalid parameter in script function Set2(STRING, STRING)\n");
    char key[256], value[256];
    EnvText(L, 1, key);
    EnvText(L, 2, value);
    // Writes to the definition opened last. Before any NewEnvironment2 this is entry 0, which gets
    // no name from the script and so cannot be found by LoadEnvironment.
    EAX20LISTENERPROPERTIES& block = driver->m_definitions[driver->m_definitionCount].m_properties;
    // Set2("flDecayTime", "1.5") finds the row with %f and stores the float 1.5 at that field's
    // offset. Keys must match exactly, and an unknown key is skipped without a message.
    for (const tKey2& k : kKeys2)
        if (strcmp(k.m_key, key) == 0)
        {
            EnvScan(value, k.m_format, reinterpret_cast<uint8_t*>(&block) + k.m_offset);
            break;
        }
    return 0;
}

// Returns the slot number that Set5 takes for id 8 and Get1 for id 13, or -1 when there is no
// name, no free slot or no such definition. Each successful call takes a new slot, even for a name
// already loaded.
int cSndDrvEAX::LoadEnvironment(const char* name)
{
    GUARD("cSndDrvEAX::LoadEnvironment");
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
            // The slot owns a copy, so definitions changed by a later script do not alter
            // environments already loaded.
            m_loaded[free] = SNEW EAX20LISTENERPROPERTIES(m_definitions[i].m_properties);
            return free;
        }
    LogPrintf(LOG_EAX, "The environment '%s' was not defined\n", name);
    return -1;
    UNGUARD;
}

int cSndDrvEAX::Set5(int id, int value)
{
    GUARD("cSndDrvEAX::SetDI");
    switch (id)
    {
    case 31:
        return UseDevice(value);
    case 2:
        return cSndDrvDS::Set5(id, value);
    case 8:
        // Only notes the choice; Refresh3dSound sends it. The number is not checked here, and one
        // without a loaded environment is passed over there, leaving the previous reverb in force.
        m_currentEnvironment = value;
        m_environmentChanged = 1;
        return 1;
    default:
        return 1;
    }
    UNGUARD;
}

int cSndDrvEAX::Refresh3dSound()
{
    GUARD("cSndDrvEAX::Refresh3dSound");
    cSndDrvDS::Refresh3dSound();
    if (m_environmentChanged && m_environmentSet && m_loaded && m_currentEnvironment >= 0 &&
        m_currentEnvironment < m_loadedCapacity && m_loaded[m_currentEnvironment])
    {
        // The flag is cleared only on success, so a failed write is tried again at the next
        // refresh.
        if (SUCCEEDED(m_environmentSet->Set(DSPROPSETID_EAX20_ListenerProperties,
                                            DSPROPERTY_EAX20LISTENER_ALLPARAMETERS | EAX_DEFERRED,
                                            nullptr, 0, m_loaded[m_currentEnvironment],
                                            sizeof(EAX20LISTENERPROPERTIES))))
            m_environmentChanged = 0;
    }
    // Writing the NONE property without the deferred flag commits all deferred EAX settings. It is
    // done even when the environment is unchanged, because SetBufferProperty defers its writes as
    // well.
    if (m_environmentSet)
        m_environmentSet->Set(DSPROPSETID_EAX20_ListenerProperties, DSPROPERTY_EAX20LISTENER_NONE,
                              nullptr, 0, nullptr, 0);
    return 1;
    UNGUARD;
}

int cSndDrvEAX::AllocSound()
{
    GUARD("cSndDrvEAX::AllocSound");
    const int index = cSndDrvDS::AllocSound();
    if (index >= 0 && m_eaxSounds)
    {
        // The record starts without a property block, which NewSound adds once the base class has
        // made the sound. Before UseDevice there is no array, and the sound goes without a record.
        m_eaxSounds[index] = SNEW tEAXSound;
        m_eaxSounds[index]->m_properties = nullptr;
    }
    return index;
    UNGUARD;
}

int cSndDrvEAX::NewSound(const char* name, int priority, int is3D, int quality)
{
    GUARD("cSndDrvEAX::NewSound");
    const int index = cSndDrvDS::NewSound(name, priority, is3D, quality);
    if (index >= 0 && m_eaxSounds && m_eaxSounds[index])
        m_eaxSounds[index]->m_properties = SNEW EAX20BUFFERPROPERTIES(EaxDefaultBuffer2());
    return index;
    UNGUARD;
}

void cSndDrvEAX::ReleaseSound(int index)
{
    GUARD("cSndDrvEAX::ReleaseSound");
    // Checked before the base class lets go of the sound, since the index may no longer count as
    // valid afterwards. The EAX record is freed last.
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

// PlayStreaming calls this after the 3D buffer is obtained and before Play. The whole block is
// written without the deferred flag, so the sound starts with all the values set while it was
// silent.
void cSndDrvEAX::PlaySetExtensions(int sound, int channel)
{
    GUARD("cSndDrvEAX::PlaySetExtensions");
    const EAX20BUFFERPROPERTIES* block = SoundProperties(sound);
    if (block && m_channels[channel] && m_channels[channel]->m_propertySet)
        m_channels[channel]->m_propertySet->Set(DSPROPSETID_EAX20_BufferProperties,
                                                DSPROPERTY_EAX20BUFFER_ALLPARAMETERS, nullptr, 0,
                                                const_cast<EAX20BUFFERPROPERTIES*>(block),
                                                sizeof *block);
    UNGUARD;
}

// Callers change the sound's block first and then pass the field's address. If the sound is not
// playing nothing is sent, and nothing is lost, because PlaySetExtensions sends the block at the
// next start. The 1 does not tell whether the device took the value.
int cSndDrvEAX::SetBufferProperty(int sound, uint32_t id, const void* value, uint32_t size)
{
    if ((SoundState(sound) & 1) && m_channels[m_sounds[sound]->m_channel]->m_propertySet)
        m_channels[m_sounds[sound]->m_channel]->m_propertySet->Set(
            DSPROPSETID_EAX20_BufferProperties, id | EAX_DEFERRED, nullptr, 0,
            const_cast<void*>(value), size);
    return 1;
}

int cSndDrvEAX::SetOcclusion(int sound, int value)
{
    GUARD("cSndDrvEAX::SetOcclusion");
    if (!IsValidSound(sound) || !SoundProperties(sound))
        return 0;
    EAX20BUFFERPROPERTIES* block = m_eaxSounds[sound]->m_properties;
    block->lOcclusion = std::clamp(value, -10000, 0);
    // The card does the occlusion here. A value left in m_occlusion would also be added to the
    // volume by the base driver, and the sound would be damped twice.
    m_sounds[sound]->m_occlusion = 0;
    return SetBufferProperty(sound, DSPROPERTY_EAX20BUFFER_OCCLUSION, &block->lOcclusion, 4);
    UNGUARD;
}

int cSndDrvEAX::SetObstruction(int sound, int value)
{
    GUARD("cSndDrvEAX::SetObstruction");
    if (!IsValidSound(sound) || !SoundProperties(sound))
        return 0;
    EAX20BUFFERPROPERTIES* block = m_eaxSounds[sound]->m_properties;
    block->lObstruction = std::clamp(value, -10000, 0);
    return SetBufferProperty(sound, DSPROPERTY_EAX20BUFFER_OBSTRUCTION, &block->lObstruction, 4);
    UNGUARD;
}

int cSndDrvEAX::SetEnvironment(int sound, int value)
{
    GUARD("cSndDrvEAX::SetEnvironment");
    if (!IsValidSound(sound) || !SoundProperties(sound))
        return 0;
    EAX20BUFFERPROPERTIES* block = m_eaxSounds[sound]->m_properties;
    // Unlike occlusion and obstruction, the room level may be positive: 1500 becomes 1000, while
    // -12000 becomes -10000.
    block->lRoom = std::clamp(value, -10000, 1000);
    return SetBufferProperty(sound, DSPROPERTY_EAX20BUFFER_ROOM, &block->lRoom, 4);
    UNGUARD;
}

int cSndDrvEAX::Set2(int sound, int id, float value)
{
    GUARD("cSndDrvEAX::SetIDF");
    // Start position and the two distances need nothing from EAX, so the base class handles them
    // along with its own check of the sound.
    if (id == 23 || id == 25 || id == 26)
        return cSndDrvDS::Set2(sound, id, value);
    if (!IsValidSound(sound))
        return 0;
    if (id != 10 && id != 11)
        return 1;
    EAX20BUFFERPROPERTIES* block = m_eaxSounds ? m_eaxSounds[sound] ? m_eaxSounds[sound]->m_properties : nullptr : nullptr;
    // A sound without a block accepts the ratios silently with 1, whereas SetOcclusion and its
    // neighbours return 0 in that case.
    if (!block)
        return 1;
    if (id == 10)
    {
        block->flOcclusionLFRatio = value;
        return SetBufferProperty(sound, DSPROPERTY_EAX20BUFFER_OCCLUSIONLFRATIO,
                                 &block->flOcclusionLFRatio, 4);
    }
    block->flOcclusionRoomRatio = value;
    return SetBufferProperty(sound, DSPROPERTY_EAX20BUFFER_OCCLUSIONROOMRATIO,
                             &block->flOcclusionRoomRatio, 4);
    UNGUARD;
}

int cSndDrvEAX::Get1(int sound, int id, int* value)
{
    GUARD("cSndDrvEAX::GetIDI");
    if (!value)
        return 0;
    if (id == 2)
    {
        if (!IsValidSound(sound))
            return 0;
        *value = m_sounds[sound]->m_volume;
        return 1;
    }
    // For this id the first argument is a slot from LoadEnvironment and not a sound. An empty or
    // invalid slot still returns 1 but leaves the target as it was.
    if (id == 13 && m_loaded && sound >= 0 && sound < m_loadedCapacity && m_loaded[sound])
        *value = m_loaded[sound]->lReverb;
    return 1;
    UNGUARD;
}
