#pragma once
// DirectSound 8 as the sound drivers use it, on OpenAL Soft: device enumeration, the device
// object, the primary buffer with the 3D listener, secondary and 3D buffers, and the property
// set that carries EAX 2.0 and 3.0 (rendered on EFX, see Eax.h). No COM runtime: the creation
// call hands out our own objects; Release frees them when their count reaches 0. Result codes
// are the published DirectSound values.
//
// What it promises (the rules the drivers rely on):
// - Enumeration reports the default device first with a null GUID, then every OpenAL device
//   with a GUID made from the MD5 of its name (stable from run to run). Initialize opens the
//   device; one that cannot be opened fails there (DSERR_NODRIVER).
// - A secondary buffer is one AL source over its own copy of the bytes; Lock hands out that
//   copy, Unlock stores it. Volume in hundredths of a decibel becomes 10^(mB/2000) (-10000 is
//   silence); the primary buffer's volume is the listener's gain. Stop keeps the position
//   (a pause); positions are bytes rounded down to the block. Status: PLAYING and LOOPING,
//   never TERMINATED.
// - 3D: minimum and maximum distance on the inverse-distance-clamped curve, head-relative
//   mode, cones, the listener; values passed as deferred wait for CommitDeferredSettings.
//   A 3D buffer of a stereo format is refused (DSERR_INVALIDPARAM). The 3D algorithm is
//   recorded per buffer; devices run without HRTF.
// - Capabilities: 16 free and 16 maximum "hardware" 3D buffers when the device offers EFX with
//   the EAX reverb, else 0 ("hardware" is a label only).
// - The property set answers get-and-set support for the EAX 2.0 listener ids 0 to 15 and
//   buffer ids 0 to 14 and the EAX 3.0 listener ids 0 to 25 and buffer ids 0 to 22 when the
//   device offers the EAX reverb, and none otherwise. Deferred values wait; listener id 0
//   commits them.
// Main thread only.

#include "platform/DInput.h" // GUID
#include "platform/Eax.h"
#include "platform/MmSystem.h"
#include "platform/Win.h"

#include <cstdint>

class cAlDevice;
class cAlVoice;

// Result codes.
inline constexpr HRESULT DS_OK = 0;
inline constexpr HRESULT DS_NO_VIRTUALIZATION = HRESULT(0x0878000Au);
inline constexpr HRESULT DS_INCOMPLETE = HRESULT(0x08780014u);
inline constexpr HRESULT DSERR_UNSUPPORTED = HRESULT(0x80004001u);
inline constexpr HRESULT DSERR_NOINTERFACE = HRESULT(0x80004002u);
inline constexpr HRESULT DSERR_GENERIC = HRESULT(0x80004005u);
inline constexpr HRESULT DSERR_NOAGGREGATION = HRESULT(0x80040110u);
inline constexpr HRESULT DSERR_ACCESSDENIED = HRESULT(0x80070005u);
inline constexpr HRESULT DSERR_OUTOFMEMORY = HRESULT(0x8007000Eu);
inline constexpr HRESULT DSERR_INVALIDPARAM = HRESULT(0x80070057u);
inline constexpr HRESULT DSERR_ALLOCATED = HRESULT(0x8878000Au);
inline constexpr HRESULT DSERR_CONTROLUNAVAIL = HRESULT(0x8878001Eu);
inline constexpr HRESULT DSERR_INVALIDCALL = HRESULT(0x88780032u);
inline constexpr HRESULT DSERR_PRIOLEVELNEEDED = HRESULT(0x88780046u);
inline constexpr HRESULT DSERR_BADFORMAT = HRESULT(0x88780064u);
inline constexpr HRESULT DSERR_NODRIVER = HRESULT(0x88780078u);
inline constexpr HRESULT DSERR_ALREADYINITIALIZED = HRESULT(0x88780082u);
inline constexpr HRESULT DSERR_BUFFERLOST = HRESULT(0x88780096u);
inline constexpr HRESULT DSERR_OTHERAPPHASPRIO = HRESULT(0x887800A0u);
inline constexpr HRESULT DSERR_UNINITIALIZED = HRESULT(0x887800AAu);
inline constexpr HRESULT DSERR_BUFFERTOOSMALL = HRESULT(0x887800B4u);
inline constexpr HRESULT DSERR_DS8_REQUIRED = HRESULT(0x887800BEu);
inline constexpr HRESULT DSERR_OBJECTNOTFOUND = HRESULT(0x88781161u);

// Buffer capabilities.
enum : DWORD
{
    DSBCAPS_PRIMARYBUFFER = 0x1,
    DSBCAPS_STATIC = 0x2,
    DSBCAPS_LOCHARDWARE = 0x4,
    DSBCAPS_LOCSOFTWARE = 0x8,
    DSBCAPS_CTRL3D = 0x10,
    DSBCAPS_CTRLFREQUENCY = 0x20,
    DSBCAPS_CTRLPAN = 0x40,
    DSBCAPS_CTRLVOLUME = 0x80,
    DSBCAPS_GETCURRENTPOSITION2 = 0x10000,
};
enum : DWORD
{
    DSBPLAY_LOOPING = 1,
    DSBSTATUS_PLAYING = 1,
    DSBSTATUS_BUFFERLOST = 2,
    DSBSTATUS_LOOPING = 4,
    DSBSTATUS_TERMINATED = 0x20,
    DSBLOCK_FROMWRITECURSOR = 1,
    DSBLOCK_ENTIREBUFFER = 2,
    DSSCL_NORMAL = 1,
    DSSCL_PRIORITY = 2,
    DS3D_IMMEDIATE = 0,
    DS3D_DEFERRED = 1,
    DS3DMODE_NORMAL = 0,
    DS3DMODE_HEADRELATIVE = 1,
    DS3DMODE_DISABLE = 2,
    KSPROPERTY_SUPPORT_GET = 1,
    KSPROPERTY_SUPPORT_SET = 2,
};
inline constexpr LONG DSBVOLUME_MIN = -10000;
inline constexpr LONG DSBVOLUME_MAX = 0;

// The same record as the renderer's stand-in (d3d8/D3D8Types.h): one definition wherever both
// are included.
#ifndef ZR_D3DVECTOR_DEFINED
#define ZR_D3DVECTOR_DEFINED
struct D3DVECTOR
{
    float x, y, z;
};
#endif

struct DSCAPS
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMaxHwMixingAllBuffers;
    DWORD dwFreeHwMixingAllBuffers;
    DWORD dwMaxHw3DAllBuffers;
    DWORD dwFreeHw3DAllBuffers;
};

struct DSBUFFERDESC
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    GUID guid3DAlgorithm;
};

struct DS3DBUFFER
{
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    LONG lConeOutsideVolume;
    float flMinDistance;
    float flMaxDistance;
    DWORD dwMode;
};

// Class, interface, algorithm and property-set identifiers of this stand-in.
extern const GUID CLSID_DirectSound;
extern const GUID CLSID_DirectSound8;
extern const GUID CLSID_EAXDirectSound;
extern const GUID IID_IDirectSound;
extern const GUID IID_IDirectSound8;
extern const GUID IID_IDirectSound3DBuffer;
extern const GUID IID_IDirectSound3DListener;
extern const GUID IID_IKsPropertySet;
extern const GUID GUID_NULL;
extern const GUID DS3DALG_DEFAULT;
extern const GUID DS3DALG_NO_VIRTUALIZATION;
extern const GUID DS3DALG_HRTF_FULL;
extern const GUID DS3DALG_HRTF_LIGHT;
extern const GUID DSPROPSETID_EAX20_ListenerProperties;
extern const GUID DSPROPSETID_EAX20_BufferProperties;
extern const GUID DSPROPSETID_EAX30_ListenerProperties;
extern const GUID DSPROPSETID_EAX30_BufferProperties;

class IDirectSoundBuffer;
struct tDsDevice;

class IDirectSound3DListener
{
public:
    ULONG AddRef();
    ULONG Release();
    HRESULT SetPosition(float x, float y, float z, DWORD apply);
    HRESULT SetVelocity(float x, float y, float z, DWORD apply);
    HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY,
                           float topZ, DWORD apply);
    HRESULT CommitDeferredSettings();

private:
    friend class IDirectSoundBuffer;
    explicit IDirectSound3DListener(IDirectSoundBuffer* primary);
    IDirectSoundBuffer* m_primary;
    ULONG m_refs = 1;
};

class IDirectSound3DBuffer
{
public:
    ULONG AddRef();
    ULONG Release();
    HRESULT GetAllParameters(DS3DBUFFER* parameters);
    HRESULT SetAllParameters(const DS3DBUFFER* parameters, DWORD apply);
    HRESULT SetPosition(float x, float y, float z, DWORD apply);
    HRESULT SetVelocity(float x, float y, float z, DWORD apply);
    HRESULT SetMode(DWORD mode, DWORD apply);
    HRESULT SetMinDistance(float distance, DWORD apply);
    HRESULT SetMaxDistance(float distance, DWORD apply);

private:
    friend class IDirectSoundBuffer;
    explicit IDirectSound3DBuffer(IDirectSoundBuffer* buffer);
    IDirectSoundBuffer* m_buffer;
    ULONG m_refs = 1;
};

class IKsPropertySet
{
public:
    ULONG AddRef();
    ULONG Release();
    HRESULT Get(REFGUID set, ULONG id, void* instance, ULONG instanceLength, void* data,
                ULONG dataLength, ULONG* returned);
    HRESULT Set(REFGUID set, ULONG id, void* instance, ULONG instanceLength, void* data,
                ULONG dataLength);
    HRESULT QuerySupport(REFGUID set, ULONG id, ULONG* support);

private:
    friend class IDirectSoundBuffer;
    explicit IKsPropertySet(IDirectSoundBuffer* buffer);
    IDirectSoundBuffer* m_buffer;
    ULONG m_refs = 1;
};

class IDirectSoundBuffer
{
public:
    ULONG AddRef();
    ULONG Release();
    HRESULT QueryInterface(REFIID iid, void** object);
    HRESULT GetVolume(LONG* volume);
    HRESULT SetVolume(LONG volume);
    HRESULT SetFrequency(DWORD frequency);
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags);
    HRESULT Stop();
    HRESULT GetStatus(DWORD* status);
    HRESULT SetCurrentPosition(DWORD position);
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write);
    HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                 DWORD* secondBytes, DWORD flags);
    HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes);

    // Of this stand-in: the voice under the buffer (tests and the A3D layer's checks).
    cAlVoice* Voice() const { return m_voice; }
    const GUID& Algorithm() const { return m_algorithm; }
    // Applies this buffer's deferred EAX block.
    void CommitEax();

private:
    friend class IDirectSound;
    friend class IDirectSound3DListener;
    friend class IDirectSound3DBuffer;
    friend class IKsPropertySet;
    IDirectSoundBuffer(tDsDevice* device, DWORD flags);
    ~IDirectSoundBuffer();
    void ApplyVolume();

    tDsDevice* m_device;
    DWORD m_flags;
    cAlVoice* m_voice = nullptr;
    ULONG m_refs = 1;
    LONG m_volume = 0;
    float m_pitch = 1.0f;
    DWORD m_rate = 0;
    GUID m_algorithm;
    DS3DBUFFER m_3d;
    // EAX blocks of this buffer (3.0 form) and of the device listener it reaches.
    EAX30BUFFERPROPERTIES m_eax;
    bool m_eax3 = false;
    bool m_eaxPending = false;
};

typedef BOOL (*LPDSENUMCALLBACKA)(GUID* guid, const char* description, const char* module,
                                  void* context);

class IDirectSound
{
public:
    ULONG AddRef();
    ULONG Release();
    HRESULT Initialize(const GUID* device);
    HRESULT SetCooperativeLevel(HWND window, DWORD level);
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer,
                              void* outer);
    HRESULT GetCaps(DSCAPS* caps);

    // Of this stand-in: the OpenAL device (null before Initialize).
    cAlDevice* Device() const;

private:
    friend HRESULT DirectSoundCoCreate(REFGUID, REFIID, void**);
    IDirectSound();
    ~IDirectSound();
    tDsDevice* m_device;
    ULONG m_refs = 1;
};

// The stand-in for CoCreateInstance of the DirectSound classes (DirectSound, DirectSound8,
// EAXDirectSound) with IID_IDirectSound or IID_IDirectSound8.
HRESULT DirectSoundCoCreate(REFGUID clsid, REFIID iid, void** object);
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context);

// Tests and tools: loopback output at a rate (0 off) and its rendering (interleaved stereo
// float of the loopback device opened last).
void DirectSoundSetLoopback(int rate);
bool DirectSoundRenderLoopback(float* output, int frames);
// Tests: the free and maximum hardware 3D buffers reported (-1: the platform's answer), and a
// device without EFX.
void DirectSoundTestSetHw3DBuffers(int count);
void DirectSoundTestSetNoEfx(int on);
