/*
 * Implements DirectSound, its 3D interfaces and the EAX property sets on top of the OpenAL layer.
 * An IDirectSound and the buffers made from it share one counted tDsDevice, which owns the OpenAL
 * device and holds the EAX listener. CreateSoundBuffer gives a secondary buffer a cAlVoice, while
 * a primary buffer has none and stands for the listener. The 3D and property interfaces are thin
 * wrappers from QueryInterface that hold a reference to their buffer and write into its state or
 * the device's. Immediate values go straight to OpenAL; deferred ones wait for CommitDevice.
 * Initialize must succeed before buffers can be created.
 */
#include "platform/DSound.h"

#include "platform/Md5.h"
#include "platform/OpenAL.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Our own identifiers: only equality matters inside the process.
#define ZR_GUID(a, b) {0x5A52D500u + (a), 0x4453, 0x0000 + (b), {0x80, 0, 0, 0, 0, 0, 0, uint8_t(a)}}
// The first macro argument has to be different on each line because it is what keeps the
// identifiers unequal; the second repeats within a group, so it cannot tell two of them apart.
const GUID CLSID_DirectSound = ZR_GUID(1, 1);
const GUID CLSID_DirectSound8 = ZR_GUID(2, 1);
const GUID CLSID_EAXDirectSound = ZR_GUID(3, 1);
const GUID IID_IDirectSound = ZR_GUID(4, 2);
const GUID IID_IDirectSound8 = ZR_GUID(5, 2);
const GUID IID_IDirectSound3DBuffer = ZR_GUID(6, 2);
const GUID IID_IDirectSound3DListener = ZR_GUID(7, 2);
const GUID IID_IKsPropertySet = ZR_GUID(8, 2);
const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// Equal to GUID_NULL, so a buffer that was constructed without a chosen algorithm already compares
// equal to the default one.
const GUID DS3DALG_DEFAULT = GUID_NULL;
const GUID DS3DALG_NO_VIRTUALIZATION = ZR_GUID(9, 3);
const GUID DS3DALG_HRTF_FULL = ZR_GUID(10, 3);
const GUID DS3DALG_HRTF_LIGHT = ZR_GUID(11, 3);
const GUID DSPROPSETID_EAX20_ListenerProperties = ZR_GUID(12, 4);
const GUID DSPROPSETID_EAX20_BufferProperties = ZR_GUID(13, 4);
const GUID DSPROPSETID_EAX30_ListenerProperties = ZR_GUID(14, 4);
const GUID DSPROPSETID_EAX30_BufferProperties = ZR_GUID(15, 4);
#undef ZR_GUID

// The state a device object and its buffers share; freed with the last of them.
struct tDsDevice
{
    // Starts at 1 for the IDirectSound that creates it; each buffer adds one. With two buffers the
    // count is 3, and releasing the IDirectSound first leaves 2, so the OpenAL device stays open.
    int m_refs = 1;
    // Owned. Null until IDirectSound::Initialize succeeds, which is why the methods there test it
    // first. Buffers exist only after that, so code reached through a buffer uses it without a
    // test.
    cAlDevice* m_al = nullptr;
    // Not owned: buffers add themselves in their constructor and remove themselves in their
    // destructor, so CommitDevice can walk the list without meeting a deleted one.
    std::vector<IDirectSoundBuffer*> m_buffers;
    // The last values set, including deferred ones. It is kept in the 3.0 layout whichever version
    // the caller uses; 2.0 calls are converted on the way in and out.
    EAX30LISTENERPROPERTIES m_listener = EaxGenericListener3();
    // True while m_listener has a change that CommitListener has not handled yet.
    bool m_listenerPending = false;
    // What the effect slot holds now: an unchanged block is not loaded again.
    EAX30LISTENERPROPERTIES m_committed{};
    // Needed because m_committed starts as zeros, which must not be mistaken for a block that was
    // really loaded.
    bool m_haveCommitted = false;
};

namespace
{
// Negative means no override. Zero is a real override and makes GetCaps report no hardware
// buffers.
int g_hw3DOverride = -1;

void DeviceAddRef(tDsDevice* device)
{
    ++device->m_refs;
}

// The OpenAL device goes only with the last reference. Voices are made on that device, so a buffer
// deletes its voice before it calls this.
void DeviceRelease(tDsDevice* device)
{
    if (--device->m_refs > 0)
        return;
    delete device->m_al;
    delete device;
}

// Derives a stable identifier from the device name, so that the GUID handed out by enumeration can
// be found again in Initialize by hashing the names anew; no table is kept. The 16 digest bytes
// fill the fields as 4 + 2 + 2 + 8. Devices with equal names get equal GUIDs.
GUID GuidOfName(const std::string& name)
{
    tMD5Context context;
    MD5Init(&context);
    MD5Update(&context, name.data(), name.size());
    uint8_t digest[16];
    MD5Final(digest, &context);
    GUID guid;
    memcpy(&guid.Data1, digest, 4);
    memcpy(&guid.Data2, digest + 4, 2);
    memcpy(&guid.Data3, digest + 6, 2);
    memcpy(guid.Data4, digest + 8, 8);
    return guid;
}

// Everything except DS3D_DEFERRED counts as immediate. The OpenAL layer takes the opposite flag,
// deferred, hence the negation at the calls.
bool ApplyNow(DWORD apply)
{
    return apply != DS3D_DEFERRED;
}

// The EAX listener of the device reaches the effect slot.
void CommitListener(tDsDevice* device)
{
    // Cleared before the comparison, so that a change which ends up at the loaded values also
    // stops being pending.
    device->m_listenerPending = false;
    if (device->m_haveCommitted &&
        memcmp(&device->m_committed, &device->m_listener, sizeof device->m_listener) == 0)
        return;
    const tAlReverb reverb = EaxListenerToReverb(device->m_listener);
    device->m_al->SetReverb(AL_REVERB_EAX, &reverb);
    device->m_committed = device->m_listener;
    device->m_haveCommitted = true;
}

// Every deferred value of the device: buffers' EAX blocks, the EAX listener, the 3D values.
void CommitDevice(tDsDevice* device);

// Has to be checked before LastId, which does not recognise foreign sets.
bool IsEaxSet(REFGUID set)
{
    return set == DSPROPSETID_EAX20_ListenerProperties ||
           set == DSPROPSETID_EAX20_BufferProperties ||
           set == DSPROPSETID_EAX30_ListenerProperties ||
           set == DSPROPSETID_EAX30_BufferProperties;
}

// Highest property number of an EAX set. Whatever is not one of the three sets tested falls
// through to the 3.0 buffer limit, so callers rule out other sets with IsEaxSet first.
ULONG LastId(REFGUID set)
{
    if (set == DSPROPSETID_EAX20_ListenerProperties)
        return DSPROPERTY_EAX20LISTENER_LAST;
    if (set == DSPROPSETID_EAX20_BufferProperties)
        return DSPROPERTY_EAX20BUFFER_LAST;
    if (set == DSPROPSETID_EAX30_ListenerProperties)
        return DSPROPERTY_EAX30LISTENER_LAST;
    return DSPROPERTY_EAX30BUFFER_LAST;
}

// Narrows the stored block for a 2.0 caller. The fields that only 3.0 has, such as lRoomLF and the
// pan vectors, are dropped here, and Set has to put them back after widening.
EAX20LISTENERPROPERTIES Listener3To2(const EAX30LISTENERPROPERTIES& b)
{
    EAX20LISTENERPROPERTIES r;
    r.lRoom = b.lRoom;
    r.lRoomHF = b.lRoomHF;
    r.flRoomRolloffFactor = b.flRoomRolloffFactor;
    r.flDecayTime = b.flDecayTime;
    r.flDecayHFRatio = b.flDecayHFRatio;
    r.lReflections = b.lReflections;
    r.flReflectionsDelay = b.flReflectionsDelay;
    r.lReverb = b.lReverb;
    r.flReverbDelay = b.flReverbDelay;
    r.dwEnvironment = b.ulEnvironment;
    r.flEnvironmentSize = b.flEnvironmentSize;
    r.flEnvironmentDiffusion = b.flEnvironmentDiffusion;
    r.flAirAbsorptionHF = b.flAirAbsorptionHF;
    r.dwFlags = b.ulFlags;
    return r;
}

// Narrows the stored block for a 2.0 caller; flOcclusionDirectRatio and flExclusionLFRatio are
// among the fields that have no place in the result.
EAX20BUFFERPROPERTIES Buffer3To2(const EAX30BUFFERPROPERTIES& b)
{
    EAX20BUFFERPROPERTIES r;
    r.lDirect = b.lDirect;
    r.lDirectHF = b.lDirectHF;
    r.lRoom = b.lRoom;
    r.lRoomHF = b.lRoomHF;
    r.flRoomRolloffFactor = b.flRoomRolloffFactor;
    r.lObstruction = b.lObstruction;
    r.flObstructionLFRatio = b.flObstructionLFRatio;
    r.lOcclusion = b.lOcclusion;
    r.flOcclusionLFRatio = b.flOcclusionLFRatio;
    r.flOcclusionRoomRatio = b.flOcclusionRoomRatio;
    r.lOutsideVolumeHF = b.lOutsideVolumeHF;
    r.flAirAbsorptionFactor = b.flAirAbsorptionFactor;
    r.dwFlags = b.ulFlags;
    return r;
}

EAX30BUFFERPROPERTIES DefaultBuffer()
{
    EAX30BUFFERPROPERTIES b;
    // Levels not named below stay at 0, which means no attenuation, obstruction or occlusion.
    memset(&b, 0, sizeof b);
    b.flOcclusionLFRatio = 0.25f;
    b.flOcclusionRoomRatio = 1.5f;
    b.flOcclusionDirectRatio = 1.0f;
    b.flExclusionLFRatio = 1.0f;
    b.flAirAbsorptionFactor = 1.0f;
    b.ulFlags = 7;
    return b;
}

// Builds the complete OpenAL-side block each time; the mask given to Set3D says which part of it
// has changed.
tAl3D To3D(const DS3DBUFFER& p)
{
    tAl3D r;
    r.m_position[0] = p.vPosition.x;
    r.m_position[1] = p.vPosition.y;
    r.m_position[2] = p.vPosition.z;
    r.m_velocity[0] = p.vVelocity.x;
    r.m_velocity[1] = p.vVelocity.y;
    r.m_velocity[2] = p.vVelocity.z;
    r.m_coneDirection[0] = p.vConeOrientation.x;
    r.m_coneDirection[1] = p.vConeOrientation.y;
    r.m_coneDirection[2] = p.vConeOrientation.z;
    r.m_coneInside = float(p.dwInsideConeAngle);
    r.m_coneOutside = float(p.dwOutsideConeAngle);
    // Goes through the same conversion as the buffer volume in ApplyVolume, since both are
    // DirectSound attenuations in hundredths of a decibel.
    r.m_coneOutsideGain = EaxGain(float(p.lConeOutsideVolume));
    r.m_minDistance = p.flMinDistance;
    r.m_maxDistance = p.flMaxDistance;
    // 1 is head-relative, 2 is 3D processing off, and 0 is the normal mode along with any value
    // not recognised, which SetAllParameters can let through.
    r.m_mode = p.dwMode == DS3DMODE_HEADRELATIVE ? 1 : (p.dwMode == DS3DMODE_DISABLE ? 2 : 0);
    return r;
}
}

// ---------------------------------------------------------------------------------------------
// Enumeration and creation

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context)
{
    if (!callback)
        return DSERR_INVALIDPARAM;
    // The default device comes first, with a null GUID, which Initialize accepts as the default. A
    // callback that returns false ends the enumeration, and that still counts as success.
    if (!callback(nullptr, "Primary Sound Driver", "", context))
        return DS_OK;
    for (const std::string& name : AlListDevices())
    {
        // Lives for one turn of the loop only, so a callback that wants to keep the GUID must copy
        // the value and not the pointer.
        GUID guid = GuidOfName(name);
        if (!callback(&guid, name.c_str(), "", context))
            break;
    }
    return DS_OK;
}

// All three class identifiers give the same kind of object. It has no OpenAL device yet: the
// caller must call Initialize before anything else but reference counting is useful.
HRESULT DirectSoundCoCreate(REFGUID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!(clsid == CLSID_DirectSound || clsid == CLSID_DirectSound8 ||
          clsid == CLSID_EAXDirectSound))
        return HRESULT(0x80040154u); // REGDB_E_CLASSNOTREG
    if (!(iid == IID_IDirectSound || iid == IID_IDirectSound8))
        return E_NOINTERFACE;
    *object = new IDirectSound;
    return DS_OK;
}

void DirectSoundSetLoopback(int rate)
{
    AlSetLoopback(rate);
}

bool DirectSoundRenderLoopback(float* output, int frames)
{
    return AlRenderLoopback(output, frames);
}

void DirectSoundTestSetHw3DBuffers(int count)
{
    g_hw3DOverride = count;
}

void DirectSoundTestSetNoEfx(int on)
{
    AlSetForceNoEfx(on);
}

// ---------------------------------------------------------------------------------------------
// IDirectSound

IDirectSound::IDirectSound() : m_device(new tDsDevice)
{
}

IDirectSound::~IDirectSound()
{
    // Gives up this object's share of the device state; buffers still alive hold their own.
    DeviceRelease(m_device);
}

ULONG IDirectSound::AddRef()
{
    return ++m_refs;
}

// Buffers keep the device itself alive until they are released too.
ULONG IDirectSound::Release()
{
    if (--m_refs > 0)
        return m_refs;
    delete this;
    return 0;
}

cAlDevice* IDirectSound::Device() const
{
    return m_device->m_al;
}

// Opens the OpenAL device, once per object. A null GUID or GUID_NULL leaves the name empty and so
// selects the default device; any other must match the hash of a name in the current device list.
// After a failure m_al is still null, so the call can be repeated.
HRESULT IDirectSound::Initialize(const GUID* guid)
{
    if (m_device->m_al)
        return DSERR_ALREADYINITIALIZED;
    std::string name;
    if (guid && !(*guid == GUID_NULL))
    {
        bool found = false;
        for (const std::string& candidate : AlListDevices())
            if (GuidOfName(candidate) == *guid)
            {
                name = candidate;
                found = true;
                break;
            }
        if (!found)
            return DSERR_NODRIVER;
    }
    m_device->m_al = cAlDevice::Open(name.empty() ? nullptr : name.c_str());
    return m_device->m_al ? DS_OK : DSERR_NODRIVER;
}

HRESULT IDirectSound::SetCooperativeLevel(HWND, DWORD level)
{
    if (!m_device->m_al)
        return DSERR_UNINITIALIZED;
    // Accepts the levels 1 to 4 but stores nothing: the level changes no behaviour here.
    return level >= DSSCL_NORMAL && level <= 4 ? DS_OK : DSERR_INVALIDPARAM;
}

HRESULT IDirectSound::GetCaps(DSCAPS* caps)
{
    if (!caps)
        return DSERR_INVALIDPARAM;
    if (!m_device->m_al)
        return DSERR_UNINITIALIZED;
    // The caller's dwSize is saved across the clearing, since the structure is both input and
    // output.
    const DWORD size = caps->dwSize;
    memset(caps, 0, sizeof *caps);
    caps->dwSize = size;
    // Hardware buffers are a reported figure and not a count of real ones: 16 when the EAX reverb
    // is there, otherwise 0. The test override replaces it, and free always equals maximum.
    DWORD hw = m_device->m_al->HasEaxReverb() ? 16 : 0;
    if (g_hw3DOverride >= 0)
        hw = DWORD(g_hw3DOverride);
    caps->dwMaxHwMixingAllBuffers = caps->dwFreeHwMixingAllBuffers = hw;
    caps->dwMaxHw3DAllBuffers = caps->dwFreeHw3DAllBuffers = hw;
    return DS_OK;
}

// Checks the description, then builds either a primary buffer without a voice or a secondary one
// with a voice of the requested size. The out pointer is null on every failure past the first
// check.
HRESULT IDirectSound::CreateSoundBuffer(const DSBUFFERDESC* description,
                                        IDirectSoundBuffer** buffer, void* outer)
{
    if (!description || !buffer)
        return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (outer)
        return DSERR_NOAGGREGATION;
    if (!m_device->m_al)
        return DSERR_UNINITIALIZED;
    const DWORD flags = description->dwFlags;
    if (flags & DSBCAPS_PRIMARYBUFFER)
    {
        // The primary buffer holds no samples of its own, so a size or a format in its description
        // is an error.
        if (description->dwBufferBytes || description->lpwfxFormat)
            return DSERR_INVALIDPARAM;
        *buffer = new IDirectSoundBuffer(m_device, flags);
        return DS_OK;
    }
    const WAVEFORMATEX* format = description->lpwfxFormat;
    if (!format)
        return DSERR_INVALIDPARAM;
    // Only 8 or 16 bit PCM in mono or stereo passes, and the block size must agree with it: 16 bit
    // stereo needs 2 * 16 / 8 = 4 bytes.
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels < 1 ||
        format->nChannels > 2 || (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) ||
        format->nSamplesPerSec < 100 || format->nSamplesPerSec > 200000 ||
        format->nBlockAlign != format->nChannels * format->wBitsPerSample / 8)
        return DSERR_BADFORMAT;
    // A 3D source is a single point, so it has to be mono.
    if ((flags & DSBCAPS_CTRL3D) && format->nChannels != 1)
        return DSERR_INVALIDPARAM;
    if (description->dwBufferBytes < 4 || description->dwBufferBytes > 0x0FFFFFFF)
        return DSERR_INVALIDPARAM;
    IDirectSoundBuffer* result = new IDirectSoundBuffer(m_device, flags);
    result->m_voice = new cAlVoice(m_device->m_al, *format, description->dwBufferBytes,
                                   (flags & DSBCAPS_CTRL3D) != 0);
    if (!result->m_voice->IsValid())
    {
        // The constructor has already listed the buffer with the device and taken a reference.
        // Going through Release lets the destructor undo both and delete the voice.
        result->Release();
        return DSERR_ALLOCATED;
    }
    // Kept as the base for SetFrequency, which turns a frequency into a pitch relative to it.
    result->m_rate = format->nSamplesPerSec;
    result->m_algorithm = description->guid3DAlgorithm;
    if (flags & DSBCAPS_CTRL3D)
    {
        // The voice gets the constructor's default 3D values at once, not deferred, so it is in
        // step with m_3d before the caller sets anything.
        result->m_voice->Set3D(To3D(result->m_3d), cAlVoice::F_ALL, false);
        result->m_voice->SetSendWanted(true);
    }
    *buffer = result;
    return DS_OK;
}

// ---------------------------------------------------------------------------------------------
// IDirectSoundBuffer

IDirectSoundBuffer::IDirectSoundBuffer(tDsDevice* device, DWORD flags)
    : m_device(device), m_flags(flags), m_algorithm(GUID_NULL), m_eax(DefaultBuffer())
{
    // Paired with DeviceRelease in the destructor; this is what lets a buffer outlive its
    // IDirectSound.
    DeviceAddRef(device);
    device->m_buffers.push_back(this);
    memset(&m_3d, 0, sizeof m_3d);
    m_3d.dwSize = sizeof m_3d;
    // Both cones at 360 degrees make the source sound equally loud in every direction, whatever
    // the orientation.
    m_3d.dwInsideConeAngle = 360;
    m_3d.dwOutsideConeAngle = 360;
    m_3d.vConeOrientation = {0.0f, 0.0f, 1.0f};
    m_3d.flMinDistance = 1.0f;
    m_3d.flMaxDistance = 1e9f;
}

IDirectSoundBuffer::~IDirectSoundBuffer()
{
    // The voice goes first, because DeviceRelease below may delete the OpenAL device it was made
    // on.
    delete m_voice;
    auto& buffers = m_device->m_buffers;
    buffers.erase(std::remove(buffers.begin(), buffers.end(), this), buffers.end());
    DeviceRelease(m_device);
}

ULONG IDirectSoundBuffer::AddRef()
{
    return ++m_refs;
}

ULONG IDirectSoundBuffer::Release()
{
    if (--m_refs > 0)
        return m_refs;
    delete this;
    return 0;
}

// Which interface is offered depends on the creation flags: the listener only on a 3D primary
// buffer, the 3D buffer only on a 3D secondary one, and the property set on any secondary one.
// Each success returns a new wrapper that holds a reference to this buffer and must be released by
// the caller. Two wrappers of one buffer share its state.
HRESULT IDirectSoundBuffer::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    const bool primary = (m_flags & DSBCAPS_PRIMARYBUFFER) != 0;
    if (iid == IID_IDirectSound3DListener && primary && (m_flags & DSBCAPS_CTRL3D))
    {
        *object = new IDirectSound3DListener(this);
        return DS_OK;
    }
    if (iid == IID_IDirectSound3DBuffer && !primary && (m_flags & DSBCAPS_CTRL3D))
    {
        *object = new IDirectSound3DBuffer(this);
        return DS_OK;
    }
    if (iid == IID_IKsPropertySet && !primary)
    {
        *object = new IKsPropertySet(this);
        return DS_OK;
    }
    return E_NOINTERFACE;
}

HRESULT IDirectSoundBuffer::GetVolume(LONG* volume)
{
    if (!volume)
        return DSERR_INVALIDPARAM;
    // The primary buffer is exempt from needing DSBCAPS_CTRLVOLUME.
    if (!(m_flags & (DSBCAPS_CTRLVOLUME | DSBCAPS_PRIMARYBUFFER)))
        return DSERR_CONTROLUNAVAIL;
    *volume = m_volume;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetVolume(LONG volume)
{
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    if (!(m_flags & (DSBCAPS_CTRLVOLUME | DSBCAPS_PRIMARYBUFFER)))
        return DSERR_CONTROLUNAVAIL;
    m_volume = volume;
    ApplyVolume();
    return DS_OK;
}

// Sends the whole EAX block to the voice if something has changed since the last time. m_eax3
// passes on whether the last write used the 3.0 or the 2.0 set.
void IDirectSoundBuffer::CommitEax()
{
    if (!m_eaxPending)
        return;
    m_eaxPending = false;
    if (m_voice)
        EaxApplyBuffer(m_voice, m_eax, m_eax3);
}

// On a primary buffer the volume is the listener's gain and thus affects the whole device; on a
// secondary one it affects its own voice.
void IDirectSoundBuffer::ApplyVolume()
{
    if (m_flags & DSBCAPS_PRIMARYBUFFER)
        m_device->m_al->SetListenerGain(EaxGain(float(m_volume)));
    else if (m_voice)
        m_voice->SetGain(EaxGain(float(m_volume)));
}

// Zero restores the rate the buffer was created with. Otherwise the pitch is a ratio: 44100 on a
// 22050 buffer gives 2.0, and 11025 gives 0.5. The primary buffer has no voice and is refused.
HRESULT IDirectSoundBuffer::SetFrequency(DWORD frequency)
{
    if (!(m_flags & DSBCAPS_CTRLFREQUENCY) || !m_voice)
        return DSERR_CONTROLUNAVAIL;
    if (frequency != 0 && (frequency < 100 || frequency > 200000))
        return DSERR_INVALIDPARAM;
    m_pitch = frequency ? float(frequency) / float(m_rate) : 1.0f;
    m_voice->SetPitch(m_pitch);
    return DS_OK;
}

// The priority arguments are ignored. A primary buffer has nothing to start, so the call just
// succeeds.
HRESULT IDirectSoundBuffer::Play(DWORD, DWORD, DWORD flags)
{
    if (m_voice)
        m_voice->Play((flags & DSBPLAY_LOOPING) != 0);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Stop()
{
    if (m_voice)
        m_voice->Pause();
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetStatus(DWORD* status)
{
    if (!status)
        return DSERR_INVALIDPARAM;
    *status = 0;
    // The primary buffer always reports that it is playing and looping, whatever Play or Stop was
    // called on it.
    if (m_flags & DSBCAPS_PRIMARYBUFFER)
    {
        *status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
        return DS_OK;
    }
    if (m_voice && m_voice->IsPlaying())
        *status = DWORD(DSBSTATUS_PLAYING) | (m_voice->IsLooping() ? DWORD(DSBSTATUS_LOOPING) : 0u);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetCurrentPosition(DWORD position)
{
    if (!m_voice)
        return DSERR_INVALIDCALL;
    // Positions are byte offsets, so the size itself is already out of range: 1000 is refused for
    // a 1000-byte buffer and 999 is the last one allowed.
    if (position >= m_voice->Size())
        return DSERR_INVALIDPARAM;
    m_voice->SetPosition(position);
    return DS_OK;
}

// There is no separate write cursor: both results are the play position, and either pointer may be
// null.
HRESULT IDirectSoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write)
{
    if (!m_voice)
        return DSERR_INVALIDCALL;
    const DWORD position = m_voice->GetPosition();
    if (play)
        *play = position;
    if (write)
        *write = position;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes,
                                 void** second, DWORD* secondBytes, DWORD flags)
{
    if (!m_voice)
        return DSERR_INVALIDCALL;
    // Uses the same position that GetCurrentPosition reports as the write cursor; the caller's
    // offset is then ignored.
    if (flags & DSBLOCK_FROMWRITECURSOR)
        offset = m_voice->GetPosition();
    // The voice always gets valid places for the two lengths, so the caller may pass null for
    // either one.
    uint32_t n1 = 0, n2 = 0;
    if (!m_voice->Lock(offset, bytes, (flags & DSBLOCK_ENTIREBUFFER) != 0, first, &n1, second, &n2))
        return DSERR_INVALIDPARAM;
    if (firstBytes)
        *firstBytes = n1;
    if (secondBytes)
        *secondBytes = n2;
    return DS_OK;
}

// The pointers and lengths are ignored; the voice itself decides whether there is something to
// unlock.
HRESULT IDirectSoundBuffer::Unlock(void*, DWORD, void*, DWORD)
{
    if (!m_voice || !m_voice->Unlock())
        return DSERR_INVALIDPARAM;
    return DS_OK;
}

// ---------------------------------------------------------------------------------------------
// IDirectSound3DListener

IDirectSound3DListener::IDirectSound3DListener(IDirectSoundBuffer* primary) : m_primary(primary)
{
    // Keeps the primary buffer, and through it the device, alive as long as this interface is
    // held.
    primary->AddRef();
}

ULONG IDirectSound3DListener::AddRef()
{
    return ++m_refs;
}

ULONG IDirectSound3DListener::Release()
{
    if (--m_refs > 0)
        return m_refs;
    m_primary->Release();
    delete this;
    return 0;
}

// The listener values go to the OpenAL device and not into this object, so several listener
// interfaces on one device all act on the same listener.
HRESULT IDirectSound3DListener::SetPosition(float x, float y, float z, DWORD apply)
{
    const float v[3] = {x, y, z};
    m_primary->m_device->m_al->SetListenerPosition(v, !ApplyNow(apply));
    return DS_OK;
}

HRESULT IDirectSound3DListener::SetVelocity(float x, float y, float z, DWORD apply)
{
    const float v[3] = {x, y, z};
    m_primary->m_device->m_al->SetListenerVelocity(v, !ApplyNow(apply));
    return DS_OK;
}

HRESULT IDirectSound3DListener::SetOrientation(float fx, float fy, float fz, float tx, float ty,
                                               float tz, DWORD apply)
{
    const float front[3] = {fx, fy, fz}, top[3] = {tx, ty, tz};
    m_primary->m_device->m_al->SetListenerOrientation(front, top, !ApplyNow(apply));
    return DS_OK;
}

HRESULT IDirectSound3DListener::CommitDeferredSettings()
{
    CommitDevice(m_primary->m_device);
    return DS_OK;
}

namespace
{
// Flushes in a fixed order: each buffer's EAX block, then the EAX listener, then the 3D values
// that the OpenAL layer holds back. Blocks without a pending change are skipped. It is reached
// from CommitDeferredSettings and from property 0 of the EAX listener sets.
void CommitDevice(tDsDevice* device)
{
    for (IDirectSoundBuffer* buffer : device->m_buffers)
        buffer->CommitEax();
    if (device->m_listenerPending)
        CommitListener(device);
    device->m_al->Commit();
}
}

// ---------------------------------------------------------------------------------------------
// IDirectSound3DBuffer

IDirectSound3DBuffer::IDirectSound3DBuffer(IDirectSoundBuffer* buffer) : m_buffer(buffer)
{
    buffer->AddRef();
}

ULONG IDirectSound3DBuffer::AddRef()
{
    return ++m_refs;
}

ULONG IDirectSound3DBuffer::Release()
{
    if (--m_refs > 0)
        return m_refs;
    m_buffer->Release();
    delete this;
    return 0;
}

// Returns the stored values, which include deferred ones that have not reached the voice yet.
HRESULT IDirectSound3DBuffer::GetAllParameters(DS3DBUFFER* parameters)
{
    if (!parameters)
        return DSERR_INVALIDPARAM;
    *parameters = m_buffer->m_3d;
    return DS_OK;
}

HRESULT IDirectSound3DBuffer::SetAllParameters(const DS3DBUFFER* parameters, DWORD apply)
{
    if (!parameters)
        return DSERR_INVALIDPARAM;
    m_buffer->m_3d = *parameters;
    // The caller's size is replaced so that GetAllParameters hands back a correct one.
    m_buffer->m_3d.dwSize = sizeof(DS3DBUFFER);
    m_buffer->m_voice->Set3D(To3D(m_buffer->m_3d), cAlVoice::F_ALL, !ApplyNow(apply));
    return DS_OK;
}

// This and the setters below work alike: they change one field of the stored block at once, then
// send the block with a mask naming that field. A deferred call delays only the voice, not the
// stored value.
HRESULT IDirectSound3DBuffer::SetPosition(float x, float y, float z, DWORD apply)
{
    m_buffer->m_3d.vPosition = {x, y, z};
    m_buffer->m_voice->Set3D(To3D(m_buffer->m_3d), cAlVoice::F_POSITION, !ApplyNow(apply));
    return DS_OK;
}

HRESULT IDirectSound3DBuffer::SetVelocity(float x, float y, float z, DWORD apply)
{
    m_buffer->m_3d.vVelocity = {x, y, z};
    m_buffer->m_voice->Set3D(To3D(m_buffer->m_3d), cAlVoice::F_VELOCITY, !ApplyNow(apply));
    return DS_OK;
}

HRESULT IDirectSound3DBuffer::SetMode(DWORD mode, DWORD apply)
{
    if (mode > DS3DMODE_DISABLE)
        return DSERR_INVALIDPARAM;
    m_buffer->m_3d.dwMode = mode;
    m_buffer->m_voice->Set3D(To3D(m_buffer->m_3d), cAlVoice::F_MODE, !ApplyNow(apply));
    return DS_OK;
}

HRESULT IDirectSound3DBuffer::SetMinDistance(float distance, DWORD apply)
{
    m_buffer->m_3d.flMinDistance = distance;
    // Both distances share one mask bit, so changing either of them sends the pair.
    m_buffer->m_voice->Set3D(To3D(m_buffer->m_3d), cAlVoice::F_DISTANCES, !ApplyNow(apply));
    return DS_OK;
}

HRESULT IDirectSound3DBuffer::SetMaxDistance(float distance, DWORD apply)
{
    m_buffer->m_3d.flMaxDistance = distance;
    m_buffer->m_voice->Set3D(To3D(m_buffer->m_3d), cAlVoice::F_DISTANCES, !ApplyNow(apply));
    return DS_OK;
}

// ---------------------------------------------------------------------------------------------
// IKsPropertySet

IKsPropertySet::IKsPropertySet(IDirectSoundBuffer* buffer) : m_buffer(buffer)
{
    buffer->AddRef();
}

ULONG IKsPropertySet::AddRef()
{
    return ++m_refs;
}

ULONG IKsPropertySet::Release()
{
    if (--m_refs > 0)
        return m_refs;
    m_buffer->Release();
    delete this;
    return 0;
}

HRESULT IKsPropertySet::QuerySupport(REFGUID set, ULONG id, ULONG* support)
{
    if (!support)
        return DSERR_INVALIDPARAM;
    *support = 0;
    // The set is tested before LastId is asked. Without the EAX reverb every property is reported
    // as unsupported, though the call itself succeeds.
    if (IsEaxSet(set) && m_buffer->m_device->m_al->HasEaxReverb() && id <= LastId(set))
        *support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    return DS_OK;
}

// Writes one EAX property. The id holds the property number plus an optional EAX_DEFERRED bit,
// which is split off first. Listener properties go to the block shared by the device, no matter
// which buffer the interface came from; buffer properties go to this buffer only. The two unnamed
// instance arguments are ignored.
HRESULT IKsPropertySet::Set(REFGUID set, ULONG id, void*, ULONG, void* data, ULONG dataLength)
{
    tDsDevice* device = m_buffer->m_device;
    const ULONG plain = id & ~EAX_DEFERRED;
    const bool deferred = (id & EAX_DEFERRED) != 0;
    if (!IsEaxSet(set) || !device->m_al->HasEaxReverb() || plain > LastId(set))
        return DSERR_UNSUPPORTED;

    if (set == DSPROPSETID_EAX20_ListenerProperties || set == DSPROPSETID_EAX30_ListenerProperties)
    {
        // Property 0 carries no data: on a listener set it commits everything deferred on the
        // device.
        if (plain == 0)
        {
            CommitDevice(device);
            return DS_OK;
        }
        if (set == DSPROPSETID_EAX30_ListenerProperties)
        {
            if (!EaxSetListener3(device->m_listener, plain, data, dataLength))
                return DSERR_INVALIDPARAM;
        }
        else
        {
            // A 2.0 write goes through a narrowed copy that is edited and widened again, so a
            // refused value leaves the stored listener untouched.
            EAX20LISTENERPROPERTIES block = Listener3To2(device->m_listener);
            if (!EaxSetListener2(block, plain, data, dataLength))
                return DSERR_INVALIDPARAM;
            EAX30LISTENERPROPERTIES wide = EaxListener2To3(block);
            // Widening cannot know the fields that 2.0 lacks. For a single field they are taken
            // from the stored block; a complete 2.0 block replaces everything and keeps the values
            // that EaxListener2To3 supplies.
            if (plain != DSPROPERTY_EAX20LISTENER_ALLPARAMETERS)
            {
                // A single 2.0 field keeps what only 3.0 has.
                const EAX30LISTENERPROPERTIES& old = device->m_listener;
                wide.lRoomLF = old.lRoomLF;
                wide.flDecayLFRatio = old.flDecayLFRatio;
                wide.vReflectionsPan = old.vReflectionsPan;
                wide.vReverbPan = old.vReverbPan;
                wide.flEchoTime = old.flEchoTime;
                wide.flEchoDepth = old.flEchoDepth;
                wide.flModulationTime = old.flModulationTime;
                wide.flModulationDepth = old.flModulationDepth;
                wide.flHFReference = old.flHFReference;
                wide.flLFReference = old.flLFReference;
            }
            device->m_listener = wide;
        }
        device->m_listenerPending = true;
        // An immediate write sends the whole block, so listener values deferred earlier go out
        // with it.
        if (!deferred)
            CommitListener(device);
        return DS_OK;
    }

    // Here property 0 changes nothing and only commits this one buffer, unlike the listener's,
    // which flushes the device.
    if (plain != 0)
    {
        if (set == DSPROPSETID_EAX30_BufferProperties)
        {
            if (!EaxSetBuffer3(m_buffer->m_eax, plain, data, dataLength))
                return DSERR_INVALIDPARAM;
            m_buffer->m_eax3 = true;
        }
        else
        {
            EAX20BUFFERPROPERTIES block = Buffer3To2(m_buffer->m_eax);
            if (!EaxSetBuffer2(block, plain, data, dataLength))
                return DSERR_INVALIDPARAM;
            m_buffer->m_eax = EaxBuffer2To3(block);
            m_buffer->m_eax3 = false;
        }
        m_buffer->m_eaxPending = true;
    }
    // Commits for an immediate write, and for property 0 even when the deferred bit is set.
    if (!deferred || plain == 0)
        m_buffer->CommitEax();
    return DS_OK;
}

HRESULT IKsPropertySet::Get(REFGUID set, ULONG id, void*, ULONG, void* data, ULONG dataLength,
                            ULONG* returned)
{
    tDsDevice* device = m_buffer->m_device;
    const ULONG plain = id & ~EAX_DEFERRED;
    if (returned)
        *returned = 0;
    if (!IsEaxSet(set) || !device->m_al->HasEaxReverb() || plain > LastId(set))
        return DSERR_UNSUPPORTED;
    uint32_t size = 0;
    if (set == DSPROPSETID_EAX30_ListenerProperties)
        size = EaxGetListener3(device->m_listener, plain, data, dataLength);
    else if (set == DSPROPSETID_EAX30_BufferProperties)
        size = EaxGetBuffer3(m_buffer->m_eax, plain, data, dataLength);
    else if (set == DSPROPSETID_EAX20_ListenerProperties && plain == 1 &&
             dataLength >= sizeof(EAX20LISTENERPROPERTIES) && data)
    {
        const EAX20LISTENERPROPERTIES block = Listener3To2(device->m_listener);
        memcpy(data, &block, sizeof block);
        size = sizeof block;
    }
    else if (set == DSPROPSETID_EAX20_BufferProperties && plain == 1 &&
             dataLength >= sizeof(EAX20BUFFERPROPERTIES) && data)
    {
        const EAX20BUFFERPROPERTIES block = Buffer3To2(m_buffer->m_eax);
        memcpy(data, &block, sizeof block);
        size = sizeof block;
    }
    // A size still at 0 means that nothing was copied: the property cannot be read this way or the
    // caller's buffer did not fit.
    if (!size)
        return DSERR_INVALIDPARAM;
    if (returned)
        *returned = size;
    return DS_OK;
}
