/*
 * Plays sounds through DirectSound from tables of devices, shared waves, sounds and channels. Init
 * lists the devices, then UseDevice opens one and allocates the other tables; until then no sound
 * can be created. A sound holds the indices of its wave and channel, and the channel holds the
 * index of its sound, so a release has to clear both sides. Play reuses the sound's channel or
 * gets one from AllocChannel, fills its buffer from the wave and starts it in PlayChannel.
 * Refresh3dSound has to be called regularly to commit 3D changes and feed the streams.
 */
#include "sound/drivers/SndDrvDS.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"

#include <algorithm>
#include <cstring>

// A null text gives null; any other result is a new block to be released with SndFreeText. A
// maximum of 0 means no limit, while abcdef with a maximum of 4 becomes abcd.
char* SndCopyText(const char* text, size_t maximum)
{
    GUARD("SndCopyText");
    if (!text)
        return nullptr;
    size_t length = strlen(text);
    if (maximum && length > maximum)
        length = maximum;
    char* copy = static_cast<char*>(SMALLOC(length + 1));
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
    UNGUARD;
}

void SndFreeText(char* text)
{
    GUARD("SndFreeText");
    if (text)
        SFREE(text);
    UNGUARD;
}

cSndDrvDS::cSndDrvDS()
    : m_channels(nullptr), m_sounds(nullptr), m_waves(nullptr), m_softwareChannels(kMaxChannels),
      m_hardwareChannels(0), m_directSound(nullptr), m_primary(nullptr), m_listener(nullptr),
      m_listenerPosition(0, 0, 0), m_listenerVelocity(0, 0, 0), m_listenerFront(0, 0, 0),
      m_listenerTop(0, 0, 0), m_window(nullptr), m_bps(0), m_savedPrimaryVolume(0),
      m_masterVolume(0)
{
    memset(m_deviceGuid, 0, sizeof m_deviceGuid);
    m_driverName = "Direct Sound 8";
}

cSndDrvDS::~cSndDrvDS()
{
    GUARD("cSndDrvDS::~cSndDrvDS");
    // Sounds go first, because releasing them needs the tables and gives back channel buffers that
    // belong to the device released below. Overrides in a derived driver are already out of reach
    // inside this destructor.
    cSndDrvDS::ReleaseAllSounds();
    if (m_sounds)
        SFREE(m_sounds);
    if (m_waves)
        SFREE(m_waves);
    if (m_channels)
        SFREE(m_channels);
    m_sounds = nullptr;
    m_waves = nullptr;
    m_channels = nullptr;
    m_softwareChannels = 0;
    if (m_listener)
        m_listener->Release();
    if (m_primary)
    {
        m_primary->SetVolume(m_savedPrimaryVolume);
        m_primary->Release();
    }
    if (m_directSound)
        m_directSound->Release();
    for (int i = 0; i < kMaxDevices; ++i)
    {
        if (m_deviceGuid[i])
            SFREE(m_deviceGuid[i]);
        SndFreeText(m_deviceName[i]);
        m_deviceGuid[i] = nullptr;
        m_deviceName[i] = nullptr;
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Devices

BOOL cSndDrvDS::DSEnumCallback(GUID* guid, const char* description, const char*, void* context)
{
    GUARD("cSndDrvDS::DSEnumCallback");
    cSndDrvDS* driver = static_cast<cSndDrvDS*>(context);
    // The enumeration reports the default device with a null GUID. There is nothing to copy for
    // it, so it is passed over and the enumeration goes on.
    if (!guid)
        return TRUE;
    // This temporary object tries the device out. Failure to create it ends the enumeration, while
    // failure to initialize it skips just this device.
    IDirectSound* ds = nullptr;
    if (FAILED(DirectSoundCoCreate(CLSID_DirectSound8, IID_IDirectSound8, (void**)&ds)))
        return FALSE;
    if (FAILED(ds->Initialize(guid)))
    {
        ds->Release();
        return TRUE;
    }
    DSCAPS caps;
    memset(&caps, 0, sizeof caps);
    caps.dwSize = sizeof caps;
    ds->GetCaps(&caps);
    ds->Release();
    // The GUID and the name are copied to the same index, which is the number UseDevice takes; the
    // destructor frees both copies.
    GUID* copy = static_cast<GUID*>(SMALLOC(sizeof(GUID)));
    *copy = *guid;
    driver->m_deviceGuid[driver->m_deviceCount] = copy;
    driver->m_deviceName[driver->m_deviceCount] = SndCopyText(description);
    ++driver->m_deviceCount;
    return driver->m_deviceCount < kMaxDevices;
    UNGUARD;
}

int cSndDrvDS::Init(HWND window, int bps)
{
    GUARD("cSndDrvDS::Init");
    m_window = window;
    m_bps = bps;
    DirectSoundEnumerateA(DSEnumCallback, this);
    return m_deviceCount > 0;
    UNGUARD;
}

// Opens a listed device step by step. A failing step releases what was opened before it and sets
// the pointers back to null, so a later call can try again; while a device is open, further calls
// are refused.
int cSndDrvDS::UseDevice(int device)
{
    GUARD("cSndDrvDS::UseDevice");
    if (device < 0 || device >= m_deviceCount || m_directSound)
        return 0;
    if (FAILED(DirectSoundCoCreate(CLSID_DirectSound, IID_IDirectSound, (void**)&m_directSound)))
    {
        m_directSound = nullptr;
        LogPrintf(LOG_DS, "Could not initialize Direct Sound: dsound.dll exists ?\n");
        return 0;
    }
    if (FAILED(m_directSound->Initialize(m_deviceGuid[device])))
    {
        LogPrintf(LOG_DS, "Invalid device\n");
        m_directSound->Release();
        m_directSound = nullptr;
        return 0;
    }
    m_directSound->SetCooperativeLevel(m_window, DSSCL_PRIORITY);
    DSBUFFERDESC desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME;
    if (FAILED(m_directSound->CreateSoundBuffer(&desc, &m_primary, nullptr)))
    {
        LogPrintf(LOG_DS, "Could not create primary sound buffer\n");
        m_primary = nullptr;
        m_directSound->Release();
        m_directSound = nullptr;
        return 0;
    }
    m_primary->GetVolume(&m_savedPrimaryVolume);
    m_primary->SetVolume(m_masterVolume);
    // Looping the primary buffer keeps the mixer running while no sound plays.
    m_primary->Play(0, 0, DSBPLAY_LOOPING);
    if (FAILED(m_primary->QueryInterface(IID_IDirectSound3DListener, (void**)&m_listener)))
    {
        LogPrintf(LOG_DS, "Could not create 3d Listener\n");
        m_listener = nullptr;
        m_primary->Release();
        m_primary = nullptr;
        m_directSound->Release();
        m_directSound = nullptr;
        return 0;
    }
    m_sounds = static_cast<tDSSound**>(SMALLOC(sizeof(tDSSound*) * kMaxSounds));
    memset(m_sounds, 0, sizeof(tDSSound*) * kMaxSounds);
    DSCAPS caps;
    memset(&caps, 0, sizeof caps);
    caps.dwSize = sizeof caps;
    m_directSound->GetCaps(&caps);
    // Channels become all hardware or all software. With 64 free hardware 3D buffers there are 16
    // hardware channels, with 4 there are only 4 in all, and with 0 the 16 software channels stay.
    m_hardwareChannels = int(std::min<DWORD>(caps.dwFreeHw3DAllBuffers, kMaxChannels));
    if (m_hardwareChannels > 0)
        m_softwareChannels = 0;
    const int count = std::max(1, ChannelCount());
    m_channels = static_cast<tDSChannel**>(SMALLOC(sizeof(tDSChannel*) * size_t(count)));
    memset(m_channels, 0, sizeof(tDSChannel*) * size_t(count));
    m_waves = static_cast<tDSWave**>(SMALLOC(sizeof(tDSWave*) * kMaxWaves));
    memset(m_waves, 0, sizeof(tDSWave*) * kMaxWaves);
    return 1;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Waves and sounds

int cSndDrvDS::LoadWave(const char* name)
{
    GUARD("cSndDrvDS::LoadWave");
    if (!m_waves || !name)
        return -1;
    int free = -1;
    // One pass looks for the name and remembers the first free slot. It cannot stop at that slot,
    // because the name may sit further on; a hit adds a reference that WaveRelease must give back.
    for (int i = 0; i < kMaxWaves; ++i)
    {
        if (m_waves[i] && strcmp(m_waves[i]->m_name, name) == 0)
        {
            ++m_waves[i]->m_references;
            return i;
        }
        if (!m_waves[i] && free < 0)
            free = i;
    }
    if (free < 0)
        return -1;
    tDSWave* wave = SNEW tDSWave;
    memset(wave, 0, sizeof *wave);
    wave->m_info = SNEW tWaveInfo;
    memset(wave->m_info, 0, sizeof *wave->m_info);
    wave->m_name = SndCopyText(name);
    // The qualified name reaches the base class's static loader, which this class's LoadWave
    // hides. A length of 0 means failure, and the record is undone before the table or the byte
    // count is touched.
    wave->m_length = cSndDrvBase::LoadWave(name, &wave->m_data, wave->m_info);
    if (wave->m_length == 0)
    {
        if (wave->m_data)
            SFREE(wave->m_data);
        SDELETE(wave->m_info);
        SndFreeText(wave->m_name);
        SDELETE(wave);
        return -1;
    }
    // Seconds of sound: 88200 bytes at 44100 bytes per second give 2.0.
    wave->m_duration = float(wave->m_length) / float(wave->m_info->wfe.nAvgBytesPerSec);
    wave->m_references = 1;
    m_loadedWaveBytes += wave->m_length;
    m_waves[free] = wave;
    return free;
    UNGUARD;
}

// Returns the references left, so 0 means that the wave was freed and -1 that the index held none.
// A streaming sound's wave index of -1 ends here without effect.
int cSndDrvDS::WaveRelease(int index)
{
    GUARD("cSndDrvDS::WaveRelease");
    if (!m_waves || index < 0 || index >= kMaxWaves || !m_waves[index])
        return -1;
    tDSWave* wave = m_waves[index];
    if (--wave->m_references > 0)
        return wave->m_references;
    m_loadedWaveBytes -= wave->m_length;
    if (wave->m_data)
        SFREE(wave->m_data);
    SndFreeText(wave->m_name);
    SDELETE(wave->m_info);
    SDELETE(wave);
    m_waves[index] = nullptr;
    return 0;
    UNGUARD;
}

// Takes the first empty slot, so the handle of a released sound can come back for a new one. Every
// field is set by hand because the record is not cleared beforehand.
int cSndDrvDS::AllocSound()
{
    GUARD("cSndDrvDS::AllocSound");
    if (!m_sounds)
        return -1;
    for (int i = 0; i < kMaxSounds; ++i)
        if (!m_sounds[i])
        {
            tDSSound* sound = SNEW tDSSound;
            sound->m_wave = -1;
            sound->m_looping = 0;
            sound->m_priority = 0;
            sound->m_volume = 0;
            sound->m_occlusion = 0;
            sound->m_3d = nullptr;
            sound->m_channel = -1;
            sound->m_startPosition = 0.0f;
            sound->m_terminated = 0;
            sound->m_quality = 1;
            sound->m_streaming = 0;
            sound->m_name = nullptr;
            m_sounds[i] = sound;
            return i;
        }
    return -1;
    UNGUARD;
}

bool cSndDrvDS::IsValidSound(int sound)
{
    return IsValidIndex(sound) && m_sounds[sound] != nullptr;
}

bool cSndDrvDS::IsValidChannel(int channel)
{
    return m_channels && channel >= 0 && channel < ChannelCount() && m_channels[channel] &&
           m_channels[channel]->m_buffer;
}

namespace
{
DS3DBUFFER* NewDefault3D()
{
    GUARD("NewDefault3D");
    DS3DBUFFER* p = SNEW DS3DBUFFER;
    memset(p, 0, sizeof *p);
    p->dwSize = sizeof *p;
    p->dwInsideConeAngle = 360;
    p->dwOutsideConeAngle = 360;
    p->vConeOrientation = {1.0f, 0.0f, 0.0f};
    p->lConeOutsideVolume = 0;
    p->flMinDistance = 1.0f;
    p->flMaxDistance = 300.0f;
    p->dwMode = DS3DMODE_NORMAL;
    return p;
    UNGUARD;
}
}

int cSndDrvDS::NewSound(const char* name, int priority, int is3D, int quality)
{
    GUARD("cSndDrvDS::NewSound");
    const int wave = LoadWave(name);
    if (wave < 0)
        return -1;
    const int index = AllocSound();
    if (index < 0)
    {
        // Gives back the reference LoadWave just took; otherwise the wave would stay loaded with
        // no sound to release it.
        WaveRelease(wave);
        LogPrintf(LOG_DS, "****---Could not load sound: '%s'\n", name);
        return -1;
    }
    tDSSound* sound = m_sounds[index];
    sound->m_wave = wave;
    sound->m_priority = priority;
    // Borrowed from the wave, which lives while this sound holds its reference; ReleaseSound
    // therefore frees the name only for streaming sounds.
    sound->m_name = m_waves[wave]->m_name;
    if (is3D)
    {
        sound->m_3d = NewDefault3D();
        sound->m_quality = quality;
    }
    ++m_soundCount;
    return index;
    UNGUARD;
}

int cSndDrvDS::NewStreamingSound(const char* name, int is3D, int)
{
    GUARD("cSndDrvDS::NewStreamingSound");
    // Opened only to find out whether the file exists; no sound data is read here.
    cFile* file = (name && g_fileManager) ? g_fileManager->Open(name) : nullptr;
    if (!file)
    {
        LogPrintf(LOG_DS, "**** file not found: '%s'\n", name ? name : "");
        return -1;
    }
    SDELETE(file);
    const int index = AllocSound();
    if (index < 0)
    {
        LogPrintf(LOG_DS, "**** no space for streaming sound: '%s'\n", name);
        return -1;
    }
    tDSSound* sound = m_sounds[index];
    sound->m_wave = -1;
    sound->m_streaming = 1;
    sound->m_name = SndCopyText(name);
    if (is3D)
        sound->m_3d = NewDefault3D();
    ++m_soundCount;
    return index;
    UNGUARD;
}

void cSndDrvDS::ReleaseSound(int index)
{
    GUARD("cSndDrvDS::ReleaseSound");
    if (!IsValidSound(index))
        return;
    tDSSound* sound = m_sounds[index];
    // The channel has to go while the sound's record still exists, because ReleaseChannel reads
    // and clears its m_channel. Both calls accept -1, for a sound without a channel or a wave.
    ReleaseChannel(sound->m_channel);
    WaveRelease(sound->m_wave);
    if (sound->m_3d)
        SDELETE(sound->m_3d);
    if (sound->m_streaming)
        SndFreeText(sound->m_name);
    --m_soundCount;
    SDELETE(sound);
    m_sounds[index] = nullptr;
    UNGUARD;
}

void cSndDrvDS::ReleaseAllSounds()
{
    GUARD("cSndDrvDS::ReleaseAllSounds");
    for (int i = 0; i < kMaxSounds; ++i)
        ReleaseSound(i);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Channels

int cSndDrvDS::AllocChannel(int sound, int first, int end)
{
    GUARD("cSndDrvDS::AllocChannel");
    if (!m_channels)
        return -1;
    // The search covers first up to but not including end, and the slot returned is empty for the
    // caller to fill. An unused slot is taken at once.
    for (int c = first; c < end; ++c)
        if (!m_channels[c])
            return c;
    // Two candidates are tracked: the least important sound of all and the least important one
    // that is not playing. The strict comparisons keep the earlier channel on a tie, and a
    // priority of 65535 or more is never picked.
    int lowest = 65535, lowestChannel = -1;
    int idle = 65535, idleChannel = -1;
    for (int c = first; c < end; ++c)
    {
        tDSChannel* channel = m_channels[c];
        if (channel->m_streaming || !IsValidSound(channel->m_sound) ||
            m_sounds[channel->m_sound]->m_streaming)
            continue;
        const int priority = m_sounds[channel->m_sound]->m_priority;
        if (priority < lowest)
        {
            lowest = priority;
            lowestChannel = c;
        }
        DWORD status = 0;
        if (channel->m_buffer)
            channel->m_buffer->GetStatus(&status);
        if (!(status & DSBSTATUS_PLAYING) && priority < idle)
        {
            idle = priority;
            idleChannel = c;
        }
    }
    // An idle channel is given up whatever the new sound's priority; its sound was already silent
    // and is not marked terminated.
    if (idleChannel >= 0)
    {
        ReleaseChannel(idleChannel);
        return idleChannel;
    }
    // A playing sound yields to an equal or higher priority. With priorities 5, 3 and 9 playing, a
    // new sound of priority 3 takes the second channel and one of priority 2 gets -1. The mark is
    // set before ReleaseChannel deletes the record that names the sound.
    if (lowestChannel >= 0 && IsValidSound(sound) && m_sounds[sound]->m_priority >= lowest)
    {
        m_sounds[m_channels[lowestChannel]->m_sound]->m_terminated = 1;
        ReleaseChannel(lowestChannel);
        return lowestChannel;
    }
    return -1;
    UNGUARD;
}

void cSndDrvDS::ReleaseChannel(int index)
{
    GUARD("cSndDrvDS::ReleaseChannel");
    if (!m_channels || index < 0 || index >= ChannelCount() || !m_channels[index])
        return;
    tDSChannel* channel = m_channels[index];
    if (channel->m_propertySet)
        channel->m_propertySet->Release();
    if (channel->m_buffer3D)
        channel->m_buffer3D->Release();
    if (channel->m_streaming)
        SDELETE(channel->m_streaming);
    // The link is cleared only if the sound still points at this channel, so a sound that has
    // moved to another one keeps it.
    if (IsValidSound(channel->m_sound) && m_sounds[channel->m_sound]->m_channel == index)
        m_sounds[channel->m_sound]->m_channel = -1;
    if (channel->m_buffer)
        channel->m_buffer->Release();
    SDELETE(channel);
    m_channels[index] = nullptr;
    UNGUARD;
}

// Needs a channel record at index and a sound with a wave, so not a streaming one. On failure the
// record is freed and its slot emptied, leaving Play nothing to clean up.
int cSndDrvDS::CreatePlayBuffer(int index, int soundIndex)
{
    GUARD("cSndDrvDS::CreatePlayBuffer");
    ASSERT(m_channels[index]);
    tDSSound* sound = m_sounds[soundIndex];
    tDSWave* wave = m_waves[sound->m_wave];
    DSBUFFERDESC desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwBufferBytes = DWORD(wave->m_length);
    desc.lpwfxFormat = &wave->m_info->wfe;
    const bool hardware = index < m_hardwareChannels;
    if (hardware)
    {
        desc.dwFlags = sound->m_3d ? 0x96 : 0x86;
        // Fixed when the buffer is made: a kept channel is not rebuilt if m_looping or m_quality
        // changes later.
        desc.guid3DAlgorithm = sound->m_quality && !sound->m_looping ? DS3DALG_HRTF_FULL
                                                                     : DS3DALG_NO_VIRTUALIZATION;
    }
    else
    {
        desc.dwFlags = sound->m_3d ? 0x98 : 0x88;
        desc.guid3DAlgorithm = DS3DALG_NO_VIRTUALIZATION;
    }
    if (FAILED(m_directSound->CreateSoundBuffer(&desc, &m_channels[index]->m_buffer, nullptr)))
    {
        SDELETE(m_channels[index]);
        m_channels[index] = nullptr;
        return 0;
    }
    void* block = nullptr;
    DWORD bytes = 0;
    if (FAILED(m_channels[index]->m_buffer->Lock(0, 0, &block, &bytes, nullptr, nullptr,
                                                  DSBLOCK_ENTIREBUFFER)))
    {
        ReleaseChannel(index);
        return 0;
    }
    memcpy(block, wave->m_data, std::min<size_t>(bytes, size_t(wave->m_length)));
    m_channels[index]->m_buffer->Unlock(block, bytes, nullptr, 0);
    return 1;
    UNGUARD;
}

bool cSndDrvDS::Obtain3D(int index, int soundIndex)
{
    GUARD("cSndDrvDS::Obtain3D");
    tDSChannel* channel = m_channels[index];
    if (SUCCEEDED(channel->m_buffer->QueryInterface(IID_IDirectSound3DBuffer,
                                                    (void**)&channel->m_buffer3D)) &&
        SUCCEEDED(channel->m_buffer->QueryInterface(IID_IKsPropertySet,
                                                    (void**)&channel->m_propertySet)))
        return true;
    if (channel->m_buffer3D)
        channel->m_buffer3D->Release();
    if (channel->m_propertySet)
        channel->m_propertySet->Release();
    channel->m_buffer->Release();
    if (channel->m_streaming)
        SDELETE(channel->m_streaming);
    SDELETE(channel);
    m_channels[index] = nullptr;
    m_sounds[soundIndex]->m_channel = -1;
    return false;
    UNGUARD;
}

int cSndDrvDS::PlayChannel(int index, int soundIndex, int restart)
{
    GUARD("cSndDrvDS::PlayChannel");
    tDSChannel* channel = m_channels[index];
    tDSSound* sound = m_sounds[soundIndex];
    channel->m_sound = soundIndex;
    // -10000 is the lowest volume DirectSound accepts: a volume of -9000 with an occlusion of
    // -2000 adds up to -11000 and is raised to -10000.
    channel->m_buffer->SetVolume(std::max(-10000, sound->m_volume + sound->m_occlusion));
    if (sound->m_3d && channel->m_buffer3D)
    {
        // Applied at once, not deferred, so that the sound does not start with the 3D values of an
        // earlier play. Refresh3dSound then commits waiting listener changes before the start.
        channel->m_buffer3D->SetAllParameters(sound->m_3d, DS3D_IMMEDIATE);
        PlaySetExtensions(soundIndex, index);
        Refresh3dSound();
    }
    if (restart)
    {
        channel->m_buffer->Stop();
        sound->m_startPosition = 0.0f;
    }
    channel->m_buffer->Stop();
    const tDSWave* wave = m_waves[sound->m_wave];
    int position = int(float(wave->m_length) * sound->m_startPosition);
    // Rounds down to a whole sample frame: 1004 bytes with a start of 0.25 give 251, which becomes
    // 248 for 4-byte frames. The max avoids a division by zero if the block size is 0.
    position -= position % std::max<int>(1, wave->m_info->wfe.nBlockAlign);
    channel->m_buffer->SetCurrentPosition(DWORD(position));
    channel->m_buffer->Play(0, 0, sound->m_looping ? DWORD(DSBPLAY_LOOPING) : 0u);
    sound->m_channel = index;
    sound->m_terminated = 0;
    return 1;
    UNGUARD;
}

int cSndDrvDS::Play(int soundIndex, int restart)
{
    GUARD("cSndDrvDS::Play");
    if (!IsValidSound(soundIndex))
        return 0;
    tDSSound* sound = m_sounds[soundIndex];
    if (sound->m_streaming)
    {
        PlayStreaming(soundIndex, restart);
        return 1;
    }
    const int held = sound->m_channel;
    // The back link is checked too, since the kept index is good only while the channel still
    // belongs to this sound. A match reuses the filled buffer and skips allocation and copying.
    if (IsValidChannel(held) && m_channels[held]->m_sound == soundIndex)
        return PlayChannel(held, soundIndex, restart);
    const int index = AllocChannel(soundIndex, 0, ChannelCount());
    if (index < 0)
        return 0;
    tDSChannel* channel = SNEW tDSChannel;
    // The release code tests the interface pointers for null, so the record must start zeroed. It
    // goes into the table before the buffer is made, because CreatePlayBuffer works through the
    // slot.
    memset(channel, 0, sizeof *channel);
    channel->m_sound = soundIndex;
    m_channels[index] = channel;
    if (!CreatePlayBuffer(index, soundIndex))
        return 0;
    if (sound->m_3d && !Obtain3D(index, soundIndex))
        return 0;
    return PlayChannel(index, soundIndex, restart);
    UNGUARD;
}

// Returns 1 for a valid sound even if nothing was playing. A normal sound keeps its channel, so
// the next Play needs no new buffer; a stream gives its channel back.
int cSndDrvDS::Stop(int soundIndex)
{
    GUARD("cSndDrvDS::Stop");
    if (!IsValidSound(soundIndex))
        return 0;
    tDSSound* sound = m_sounds[soundIndex];
    const int index = sound->m_channel;
    if (sound->m_streaming)
    {
        if (m_channels && index >= 0 && index < ChannelCount() && m_channels[index])
        {
            if (m_channels[index]->m_buffer)
                m_channels[index]->m_buffer->Stop();
            ReleaseChannel(index);
        }
    }
    else if (IsValidChannel(index))
        m_channels[index]->m_buffer->Stop();
    return 1;
    UNGUARD;
}

// The result combines bits, so a sound playing in a loop gives 3. Without a channel, 4 tells that
// another sound took it over and 0 that the sound is just silent.
int cSndDrvDS::SoundState(int soundIndex)
{
    GUARD("cSndDrvDS::SoundState");
    if (!IsValidSound(soundIndex))
        return 0;
    tDSSound* sound = m_sounds[soundIndex];
    if (IsValidChannel(sound->m_channel))
    {
        DWORD status = 0;
        m_channels[sound->m_channel]->m_buffer->GetStatus(&status);
        int state = 0;
        if (status & DSBSTATUS_PLAYING)
            state |= 1;
        if (status & DSBSTATUS_LOOPING)
            state |= 2;
        if (status & DSBSTATUS_TERMINATED)
            state |= 4;
        return state;
    }
    return sound->m_terminated ? 4 : 0;
    UNGUARD;
}

int cSndDrvDS::Refresh3dSound()
{
    GUARD("cSndDrvDS::Refresh3dSound");
    if (m_listener)
        m_listener->CommitDeferredSettings();
    if (m_channels)
        for (int c = 0; c < ChannelCount(); ++c)
            if (m_channels[c] && m_channels[c]->m_streaming)
                ServiceStream(c);
    return 1;
    UNGUARD;
}

// PlayChannel calls this for 3D sounds just before the start, so a derived driver can set its
// extension properties on the channel.
void cSndDrvDS::PlaySetExtensions(int, int)
{
}

// Replaces the raising version of the base, so asking this driver for an environment fails quietly
// with 0.
int cSndDrvDS::LoadEnvironment(const char*)
{
    return 0;
}
