#pragma once
// The OpenAL Soft core under the DirectSound and A3D stand-ins: devices with their context, the
// reverb slot, the listener, and voices (one AL source each over a byte image of a platform
// buffer). The two facades keep their own shapes; the mixing rules live here once.
//
// Promises:
// - A device opens with 240 mono and 16 stereo sources, HRTF off, the inverse-distance-clamped
//   model and rolloff 1 (the DirectSound 3D curve). While loopback output is selected (tests and
//   tools), the only device is "Loopback": stereo float at the chosen rate, rendered only when
//   AlRenderLoopback asks, so every play cursor moves exactly with the frames rendered.
// - Coordinates come in the game's left-handed form and are turned into OpenAL's right-handed
//   one here (z negated), for positions, velocities, directions and reverb pans alike.
// - A voice's bytes are its own (or shared with the voices duplicated from it). A buffer that is
//   written in part while it plays becomes a ring of two AL buffers of half its size each,
//   queued on the source; a half the game does not rewrite in time is played again, as a
//   DirectSound ring repeats stale audio, and a ring that ran dry restarts (counted).
// - Deferred 3D values wait in the voice or the listener until the device commits them;
//   OpenAL's own global deferral is used only for batches (BeginBatch/EndBatch).
// - Reverb values are clamped to their EFX ranges; a value that is not a number takes the
//   range's default, so one bad value never fails the whole effect.
// - Headroom: the mix never reaches full scale. The device keeps a bound of its output's peak,
//   for each channel the sum over the voices that sound of each one's largest sample still to
//   come times its gains (source, direct filter, distance, OpenAL's panning) and the
//   listener's (the reverb's share is left to the ceiling's margin); while that bound would pass
//   kMixCeiling, a bus gain under the listener's gain holds it there. A voice that starts or
//   grows louder lowers the bus gain before OpenAL hears of it; the gain comes back up by at
//   most kBusReleaseDbPerSecond as the loud sounds end (each frame, and in loopback renders by
//   the frames rendered). Sounds that stay under the ceiling are never touched.
// The main thread drives everything; a voice may also be stopped or read from one other thread
// when its owner serialises the calls on it (each thread binds the context for itself).

#include "platform/MmSystem.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct ALCdevice_struct;
struct ALCcontext_struct;
class cAlVoice;

// Reverb parameters in EFX units (gains linear, times in seconds, pans in the game's axes).
struct tAlReverb
{
    float m_density = 1.0f;
    float m_diffusion = 1.0f;
    float m_gain = 0.32f;
    float m_gainHF = 0.89f;
    float m_gainLF = 1.0f;
    float m_decayTime = 1.49f;
    float m_decayHFRatio = 0.83f;
    float m_decayLFRatio = 1.0f;
    float m_reflectionsGain = 0.05f;
    float m_reflectionsDelay = 0.007f;
    float m_reflectionsPan[3] = {0, 0, 0};
    float m_lateReverbGain = 1.26f;
    float m_lateReverbDelay = 0.011f;
    float m_lateReverbPan[3] = {0, 0, 0};
    float m_echoTime = 0.25f;
    float m_echoDepth = 0.0f;
    float m_modulationTime = 0.25f;
    float m_modulationDepth = 0.0f;
    float m_airAbsorptionGainHF = 0.994f;
    float m_hfReference = 5000.0f;
    float m_lfReference = 250.0f;
    float m_roomRolloffFactor = 0.0f;
    int m_decayHFLimit = 1;
};

enum eAlReverbKind
{
    AL_REVERB_NONE = 0,
    AL_REVERB_EAX = 1,      // AL_EFFECT_EAXREVERB: every field
    AL_REVERB_STANDARD = 2, // AL_EFFECT_REVERB: no LF, pans, echo, modulation or references
};

// What a voice can add to the mix's peak on each output channel.
struct tAlWeight
{
    float m_left = 0.0f;
    float m_right = 0.0f;
};

// 3D values of a voice, in the game's coordinates.
struct tAl3D
{
    float m_position[3] = {0, 0, 0};
    float m_velocity[3] = {0, 0, 0};
    float m_coneDirection[3] = {0, 0, 0};
    float m_coneInside = 360.0f;
    float m_coneOutside = 360.0f;
    float m_coneOutsideGain = 1.0f;
    float m_minDistance = 1.0f;
    float m_maxDistance = 1e9f;
    int m_mode = 0; // 0 world, 1 head-relative, 2 unpositioned (at the listener)
};

class cAlDevice
{
public:
    // Opens the named device (null or "": the default one). Null when it cannot be opened.
    static cAlDevice* Open(const char* name);
    ~cAlDevice();
    cAlDevice(const cAlDevice&) = delete;
    cAlDevice& operator=(const cAlDevice&) = delete;

    void MakeCurrent();
    // Worker threads bind the context for themselves (and unbind it before they end).
    void BindThread();
    static void UnbindThread();
    bool IsLoopback() const { return m_loopback; }
    // EFX with the EAX reverb and at least one auxiliary send.
    bool HasEaxReverb() const { return m_eaxReverb; }
    bool HasEfx() const { return m_efx; }
    const std::string& Name() const { return m_name; }
    // False once OpenAL reports the device lost (ALC_EXT_disconnect); OpenAL then stops every
    // source of it. Devices without the extension count as connected. Asked of OpenAL at most
    // once a frame.
    bool IsConnected();
    // Counts the frames of the game (commits and batches) and the loopback renders: a voice's
    // state asked of OpenAL holds until it changes.
    uint32_t Frame() const { return m_frame.load(std::memory_order_relaxed); }

    // The reverb the sends of positional voices feed; AL_REVERB_NONE switches it off.
    void SetReverb(eAlReverbKind kind, const tAlReverb* reverb);
    eAlReverbKind ReverbKind() const { return m_reverbKind; }
    uint32_t Slot() const { return m_slot; }

    void SetListenerGain(float gain);
    float ListenerGain() const { return m_listenerGain; }

    // The mix's ceiling (-1 dBFS) and how fast the bus gain recovers.
    static constexpr float kMixCeiling = 0.891f;
    static constexpr float kBusReleaseDbPerSecond = 12.0f;
    // The gain under the listener's that keeps the mix below the ceiling (1: none).
    float BusGain() const { return m_busGain; }
    // The bound of the mix's coming peak, listener gain included, as last worked out.
    float MixBound() const { return std::max(m_bound.m_left, m_bound.m_right) * m_listenerGain; }
    // A voice is about to sound (or louder) with this weight: the bus gain drops first when
    // the mix would pass the ceiling.
    void Admit(cAlVoice* voice, const tAlWeight& weight);
    void SetListenerPosition(const float v[3], bool deferred);
    void SetListenerVelocity(const float v[3], bool deferred);
    void SetListenerOrientation(const float front[3], const float top[3], bool deferred);
    // The listener's place and its right-hand axis (game coordinates) as set last, committed or
    // not: the voices' weights are for the frame about to be heard.
    const float* ListenerPosition() const { return m_listenerPosition; }
    void ListenerRight(float right[3]) const;

    // Applies every deferred listener and voice value, and services the rings.
    void Commit();
    void ServiceVoices();
    // OpenAL's batch of every change in the context (the A3D frame).
    void BeginBatch();
    void EndBatch();

    // Loopback devices: renders frames of interleaved stereo float, then runs the render hook.
    void Render(float* output, int frames);
    // Called after each loopback render (position events of the A3D stand-in).
    void SetRenderHook(std::function<void()> hook) { m_renderHook = std::move(hook); }
    void RunRenderHook()
    {
        if (m_renderHook)
            m_renderHook();
    }

    // Voices register themselves.
    void AddVoice(cAlVoice* voice);
    void RemoveVoice(cAlVoice* voice);

private:
    cAlDevice() = default;
    void ApplyListener(int flags);
    void UpdateSends();
    // The bound over every voice that sounds; each voice keeps its share.
    tAlWeight SumWeights();
    // The bus gain that holds the bound at the ceiling (1 when it is below).
    float TargetGain() const;
    // Works the bound out anew; lowers the bus gain at once, raises it by the release over
    // seconds.
    void UpdateBusGain(double seconds);
    // The frame's update: over the time since the last one (loopback: the frames rendered).
    void ReleaseBusGain();
    void ApplyGain();

    ALCdevice_struct* m_device = nullptr;
    ALCcontext_struct* m_context = nullptr;
    std::string m_name;
    bool m_loopback = false;
    bool m_disconnectExt = false;
    bool m_connected = true;
    uint32_t m_connectedFrame = ~0u;
    std::atomic<uint32_t> m_frame{0};
    bool m_efx = false;
    bool m_eaxReverb = false;
    uint32_t m_slot = 0;
    uint32_t m_effect = 0;
    eAlReverbKind m_reverbKind = AL_REVERB_NONE;
    tAlReverb m_reverb; // what the slot holds now
    float m_listenerGain = 1.0f;
    float m_busGain = 1.0f;
    float m_appliedListenerGain = -1.0f; // what OpenAL's listener gain was made of
    float m_appliedBusGain = -1.0f;
    tAlWeight m_bound; // without the listener's gain
    int m_rate = 44100;
    uint64_t m_renderedFrames = 0; // loopback: frames rendered so far
    uint64_t m_releaseFrames = 0;  // loopback: rendered frames already released over
    double m_releaseTime = -1.0;   // real devices: the clock at the last release
    float m_listenerPosition[3] = {0, 0, 0};
    float m_listenerVelocity[3] = {0, 0, 0};
    float m_listenerFront[3] = {0, 0, 1};
    float m_listenerTop[3] = {0, 1, 0};
    int m_listenerPending = 0;
    std::vector<cAlVoice*> m_voices;
    std::function<void()> m_renderHook;
};

// The bytes of a platform buffer, shared by a voice and the voices duplicated from it.
struct tAlData
{
    std::vector<uint8_t> m_bytes;
    uint32_t m_buffer = 0; // AL buffer holding all of the bytes
    bool m_uploaded = false;
    int m_format = 0;      // AL format
    int m_rate = 0;
    int m_blockAlign = 1;
    // Per block of kPeakFrames frames: the largest sample (0..1) from that block to the end,
    // worked out when the bytes are uploaded. Empty: not known yet (taken as full scale).
    static constexpr uint32_t kPeakFrames = 512;
    std::vector<float> m_tailPeak;
};

class cAlVoice
{
public:
    // A voice over a new image of the given size (silence). positional: 3D values apply.
    cAlVoice(cAlDevice* device, const WAVEFORMATEX& format, uint32_t bytes, bool positional);
    // A second voice on the same data (A3D duplicates).
    explicit cAlVoice(const cAlVoice& other);
    ~cAlVoice();
    cAlVoice& operator=(const cAlVoice&) = delete;

    // The format is one OpenAL plays (PCM 8 or 16 bits, 1 or 2 channels) and the source exists.
    bool IsValid() const { return m_source != 0; }
    cAlDevice* Device() const { return m_device; }
    uint32_t Size() const { return uint32_t(m_data->m_bytes.size()); }
    int BlockAlign() const { return m_data->m_blockAlign; }
    bool IsPositional() const { return m_positional; }

    // A region of the image (wrapping at the end); whole: the entire image. False when the
    // region does not fit or a lock is already out. Unlock stores what was written.
    bool Lock(uint32_t offset, uint32_t bytes, bool whole, void** first, uint32_t* firstBytes,
              void** second, uint32_t* secondBytes);
    bool Unlock();

    void Play(bool looping);
    void Pause();
    // The status question: OpenAL's source state. A loop left alone is asked at most every
    // kLoopCheckFrames device frames, and at once when the device is lost (a ring: the
    // facade's state, while the device is connected).
    bool IsPlaying();
    bool IsLooping() const { return m_looping; }
    static constexpr uint32_t kLoopCheckFrames = 8;
    // Byte position of the play cursor, rounded down to the block.
    uint32_t GetPosition();
    void SetPosition(uint32_t position);

    void SetGain(float gain);
    void SetPitch(float pitch);

    // What the voice can still add to each channel's peak (before the listener's gain): its
    // largest sample to come (the whole clip's for a loop, the queued halves' for a ring) times
    // its gain, direct filter, distance gain and OpenAL's panning toward that channel, with the
    // listener as the device holds it; 0 while it does not sound. starting: it is about to start
    // from its kept position. Asks OpenAL for the play offset; a voice found stopped sounds no
    // more.
    tAlWeight PeakWeight(bool starting);
    bool IsSounding() const { return m_sounding.load(std::memory_order_relaxed); }
    // The voice's share of the device's bound as last counted (the device's to keep).
    tAlWeight m_counted;

    // 3D values (positional voices only); deferred ones wait for the device's Commit.
    enum eField
    {
        F_POSITION = 1,
        F_VELOCITY = 2,
        F_DISTANCES = 4,
        F_MODE = 8,
        F_CONE = 16,
        F_ALL = 31,
    };
    void Set3D(const tAl3D& values, int fields, bool deferred);
    const tAl3D& Get3D() const { return m_pending; }
    void ApplyDeferred();

    // EFX paths: the direct low-pass, the send to the reverb with its low-pass, and the source
    // properties of the environment.
    void SetDirectFilter(float gain, float gainHF);
    void SetSendFilter(float gain, float gainHF);
    void SetSendWanted(bool wanted);
    void SetRoomProperties(float roomRolloff, float airAbsorption, float coneOuterGainHF,
                           bool directHFAuto, bool roomAuto, bool roomHFAuto);
    void UpdateSend();

    // The raw play offset (within the image) and whether the source plays, for a watching
    // thread: reads OpenAL only, never the voice's own state.
    bool Poll(uint32_t* position) const;

    // Requeues the halves of a ring that have played; restarts a ring that ran dry.
    void Service();
    int Underruns() const { return m_underruns; }
    bool IsRing() const { return m_ring; }
    uint32_t Source() const { return m_source; }

private:
    // A buffer on the source's queue: which part of the image it holds.
    struct tSegment
    {
        uint32_t m_buffer;
        uint32_t m_start;
        uint32_t m_length;
        int m_half; // -1: the whole image
    };

    int SourceState();
    void UploadWhole();
    void QueueWhole();
    void ReloadWhole();
    void ConvertToRing();
    void StartRing(uint32_t position, bool play);
    void QueueHalf(int half);
    int NextHalf() const;
    uint32_t QueueCursor(int64_t offset) const;
    void ApplyMode();
    void SetRelative(int relative);

    cAlDevice* m_device;
    std::shared_ptr<tAlData> m_data;
    uint32_t m_source = 0;
    bool m_positional = false;
    bool m_looping = false;
    uint32_t m_position = 0; // the cursor kept while the source is not playing
    // The lock out.
    bool m_locked = false;
    uint32_t m_lockOffset = 0;
    uint32_t m_lockBytes = 0;
    // The ring.
    bool m_ring = false;
    bool m_ringPlaying = false;
    uint32_t m_ringBuffers[2] = {0, 0};
    std::vector<tSegment> m_queue; // the source's queue, head first
    bool m_dirty[2] = {false, false}; // rewritten since last queued
    int m_underruns = 0;
    std::atomic<float> m_halfPeak[2] = {1.0f, 1.0f}; // each ring half's largest sample, queued
    // Headroom.
    float m_gain = 1.0f;
    std::atomic<bool> m_sounding{false};
    // 3D.
    tAl3D m_current;
    tAl3D m_pending;
    int m_pendingFields = 0;
    // EFX.
    uint32_t m_directFilter = 0;
    uint32_t m_sendFilter = 0;
    float m_sendGain = 1.0f;
    float m_sendGainHF = 1.0f;
    // What the source has now: unchanged values are not sent again.
    float m_directGain = -1.0f;
    float m_directGainHF = -1.0f;
    float m_room[3] = {-1.0f, -1.0f, -1.0f};
    int m_roomFlags = -1;
    int m_relative = -1; // AL_SOURCE_RELATIVE as last set; -1: not yet
    bool m_loopPlaying = false;       // looping and started by Play, untouched since
    uint32_t m_stateFrame = 0;        // the device frame in which OpenAL was last asked
    float m_sendFilterGain = -1.0f;   // the values the send filter object holds
    float m_sendFilterGainHF = -1.0f;
    bool m_sendWanted = false;
    bool m_sendConnected = false;
};

// Device names of the platform (the loopback device alone while it is selected).
std::vector<std::string> AlListDevices();
// Selects loopback output at the rate (0: real devices again). Devices opened before keep
// their kind.
void AlSetLoopback(int rate);
int AlLoopbackRate();
// Renders frames of interleaved stereo float from the loopback device opened last; false
// when none is open.
bool AlRenderLoopback(float* output, int frames);
// Tests: a device reports no EFX (1), or the platform's own answer (0).
void AlSetForceNoEfx(int on);
// Tests: no device can be opened (1), or the platform's own answer (0).
void AlSetForceOpenFailure(int on);
// AL buffers created so far (tests count them).
int AlBuffersCreated();
