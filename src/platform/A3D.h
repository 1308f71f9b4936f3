#pragma once
// The A3D 3.0 interface as the A3D driver uses it, on the same OpenAL core as the DirectSound
// stand-in: the A3D object (device, output gain, coordinate system, frames), sources (wave data,
// play and stop, position, distances, gain, occlusion, pitch, render mode, reverb mix, status,
// an event at a play position), the listener and the I3DL2 reverb. No COM runtime.
//
// What it promises:
// - Only the default device: Init opens OpenAL's default device (the loopback device while
//   loopback output is selected) and fails only when that cannot be opened.
// - Coordinate system 1 is the game's left-handed one (z negated for OpenAL). Render mode 32
//   plays a source at the listener (2D), 1 relative to the listener's head, 0 in the world.
// - Gains are linear; the occlusion gain is the direct path's high-frequency gain; the reverb
//   mix is the send to the reverb. Pitch really changes the pitch (AL_PITCH).
// - A frame (Clear .. Flush) is batched with OpenAL's own deferral.
// - A duplicate is a new source on the same wave data; the data lives while any source uses it.
// - Source streaming uses the core's ring: a wave written in halves while it plays.
// - The position event is signalled once, when the play position reaches the byte given (or the
//   source stops): checked by a polling thread of the A3D object every 2 ms, and at once after
//   each loopback render.
// The main thread drives everything; a source may be stopped from one other thread when the
// caller serialises the calls on it.

#include "platform/DInput.h" // GUID, ULONG
#include "platform/MmSystem.h"
#include "platform/Sync.h"
#include "platform/Win.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class cAlDevice;
class cAlVoice;

// Results: A3D_OK, the A3D error range 0x80040001 to 0x8004005D (the stand-in returns its first
// code when memory or the device fails), and the standard COM codes (E_INVALIDARG, E_FAIL, ...).
inline constexpr HRESULT A3D_OK = 0;
inline constexpr HRESULT A3DERROR_MEMORY_ALLOCATION = HRESULT(0x80040001u);
inline constexpr HRESULT A3DERROR_AC3_FALLBACK_REQUIRES_DVD_DRIVE = HRESULT(0x8004005Du);

enum : DWORD
{
    A3DSTATUS_PLAYING = 0x1,
    A3DSTATUS_LOOPING = 0x4,
    A3D_SINGLE = 0,
    A3D_LOOPED = 1,
    A3DSOURCE_RENDERMODE_NORMAL = 0,
    A3DSOURCE_RENDERMODE_HEADRELATIVE = 1,
    A3DSOURCE_RENDERMODE_NATIVE = 32, // unpositioned: the 2D sound
    A3DSOURCE_TYPESTREAMED = 4,
    A3DSOURCE_TYPE2D = 1,
};

// The I3DL2 listener block behind its size and type: 60 bytes.
struct tA3dReverbProperties
{
    uint32_t m_size;      // 60
    uint32_t m_type;      // 2
    uint32_t m_innerSize; // 52
    int32_t m_room;
    int32_t m_roomHF;
    float m_roomRolloffFactor;
    float m_decayTime;
    float m_decayHFRatio;
    int32_t m_reflections;
    float m_reflectionsDelay;
    int32_t m_reverb;
    float m_reverbDelay;
    float m_diffusion;
    float m_density;
    float m_hfReference;
};
static_assert(sizeof(tA3dReverbProperties) == 60);

class IA3d;

class IA3dSource
{
public:
    ULONG Release();
    HRESULT SetWaveFormat(const WAVEFORMATEX* format);
    HRESULT AllocateWaveData(int bytes);
    HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                 DWORD* secondBytes, DWORD flags);
    HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes);
    HRESULT Play(DWORD mode);
    HRESULT Stop();
    HRESULT Rewind();
    HRESULT GetWavePosition(DWORD* position);
    HRESULT SetWavePosition(DWORD position);
    HRESULT SetPosition3f(float x, float y, float z);
    HRESULT SetMinMaxDistance(float minimum, float maximum, DWORD mode);
    HRESULT SetGain(float gain);
    HRESULT SetOcclusionGain(float gain);
    HRESULT SetPitch(float pitch);
    HRESULT SetPriority(float priority);
    HRESULT SetRenderMode(DWORD mode);
    HRESULT SetReverbMix(float original, float reverb);
    HRESULT GetStatus(DWORD* status);
    // Signals the event (once) when the play position reaches the byte, or the source stops.
    HRESULT SetPlayEvent(DWORD position, HANDLE event);

    // Of this stand-in.
    cAlVoice* Voice() const { return m_voice; }
    float Priority() const { return m_priority; }

private:
    friend class IA3d;
    IA3dSource(IA3d* owner, DWORD type);
    ~IA3dSource();
    void ApplyMode();

    IA3d* m_owner;
    DWORD m_type;
    WAVEFORMATEX m_format{};
    bool m_haveFormat = false;
    cAlVoice* m_voice = nullptr;
    DWORD m_renderMode = A3DSOURCE_RENDERMODE_NORMAL;
    float m_priority = 0.0f;
    float m_position[3] = {0, 0, 0};
};

class IA3dListener
{
public:
    ULONG Release();
    HRESULT SetPosition3f(float x, float y, float z);
    HRESULT SetOrientation6f(float frontX, float frontY, float frontZ, float topX, float topY,
                             float topZ);

private:
    friend class IA3d;
    explicit IA3dListener(IA3d* owner) : m_owner(owner) {}
    IA3d* m_owner;
};

class IA3dReverb
{
public:
    ULONG Release();
    HRESULT SetAllProperties(const tA3dReverbProperties* properties);
    const tA3dReverbProperties& Properties() const { return m_properties; }

private:
    friend class IA3d;
    explicit IA3dReverb(IA3d* owner) : m_owner(owner) {}
    IA3d* m_owner;
    tA3dReverbProperties m_properties{60, 2, 52, -10000, 0, 0, 1.49f, 0.83f, -10000, 0.007f,
                                      -10000, 0.011f, 1.0f, 1.0f, 5000.0f};
};

class IA3d
{
public:
    ULONG Release();
    // device: null for the default one. The feature flags and mode are recorded.
    HRESULT Init(const GUID* device, DWORD features, DWORD mode);
    HRESULT SetCooperativeLevel(HWND window, DWORD level);
    HRESULT GetOutputGain(float* gain);
    HRESULT SetOutputGain(float gain);
    HRESULT SetCoordinateSystem(DWORD system);
    HRESULT NewSource(DWORD type, IA3dSource** source);
    HRESULT DuplicateSource(IA3dSource* original, IA3dSource** duplicate);
    HRESULT QueryListener(IA3dListener** listener);
    HRESULT NewReverb(IA3dReverb** reverb);
    HRESULT BindReverb(IA3dReverb* reverb);
    HRESULT Clear();
    HRESULT Flush();

    // Of this stand-in: the device, and binding a worker thread to it.
    cAlDevice* Device() const { return m_device; }
    void BindCurrentThread();
    void UnbindCurrentThread();

private:
    friend HRESULT A3dCreate(IA3d** object);
    friend class IA3dSource;
    friend class IA3dListener;
    IA3d() = default;
    ~IA3d();
    void CheckEvents();
    void PollEvents();

    struct tPlayEvent
    {
        IA3dSource* m_source;
        DWORD m_position;
        HANDLE m_event;
        DWORD m_last;
    };

    cAlDevice* m_device = nullptr;
    std::mutex m_eventsLock;
    std::vector<tPlayEvent> m_events;
    std::thread m_poller;
    std::atomic<bool> m_stopPoller{false};
    bool m_inFrame = false;
};

// The stand-in for CoCreateInstance of CLSID_A3dApi.
HRESULT A3dCreate(IA3d** object);
