/*
 * Plays PCM voices through OpenAL, on a real output or on a loopback device that renders into the
 * caller's memory. Each voice edits an image of its bytes through Lock and Unlock; Unlock either
 * reloads that image whole or, for a partial write while playing, turns the voice into a ring of
 * two queued halves that Service keeps fed. The device holds an upper bound of the mix per output
 * channel and lowers its bus gain before a voice gets louder, then lets it recover as time passes.
 * Deferred listener and 3D values wait for Commit. A device must outlive its voices, which
 * unregister themselves when destroyed.
 */
#include "platform/OpenAL.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

namespace
{
// Guards g_loopbackRate and g_loopbacks.
std::mutex g_devicesMutex;
// Zero means real devices; a positive rate makes Open create loopback devices.
int g_loopbackRate = 0;
int g_forceNoEfx = 0;
int g_forceOpenFailure = 0;
std::vector<cAlDevice*> g_loopbacks;

// OpenAL's axes: z points the other way.
void ToAl(const float v[3], float out[3])
{
    out[0] = v[0];
    out[1] = v[1];
    out[2] = -v[2];
}

// Replaces NaN and infinities, so that one bad component does not spoil a whole vector handed to
// OpenAL.
float Finite(float v, float fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// NaN and both infinities give the fallback, not the nearer limit. The test has to come first,
// since comparisons with NaN are false and min and max would not deal with it dependably.
float Clamp(float v, float low, float high, float fallback)
{
    if (!std::isfinite(v))
        return fallback;
    return std::min(std::max(v, low), high);
}

// Seconds on the steady clock, which does not jump when the system time is set; only differences
// between two calls mean anything.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The largest sample of PCM bytes (8-bit unsigned or 16-bit signed little-endian), 0..1.
float PeakOf(const uint8_t* bytes, size_t size, bool eightBit)
{
    // Silence is 128 for 8-bit samples and 0 for 16-bit ones. Dividing by the largest negative
    // swing keeps the result within 1: an 8-bit 0 gives 128 / 128, and a 16-bit -32768 gives 32768
    // / 32768.
    int peak = 0;
    if (eightBit)
    {
        for (size_t i = 0; i < size; ++i)
            peak = std::max(peak, std::abs(int(bytes[i]) - 128));
        return float(peak) / 128.0f;
    }
    // The bound i + 1 < size leaves out an odd last byte, which is no whole sample.
    for (size_t i = 0; i + 1 < size; i += 2)
        peak = std::max(peak, std::abs(int(int16_t(uint16_t(bytes[i] | (bytes[i + 1] << 8))))));
    return float(peak) / 32768.0f;
}

bool EightBit(int format)
{
    return format == AL_FORMAT_MONO8 || format == AL_FORMAT_STEREO8;
}

// OpenAL Soft's stereo panning, bounded from above: the gain a mono source at unit distance
// gives an output channel, by the source direction's component toward that channel's side
// (-1 opposite, 0 ahead or behind, 1 straight at it); measured over every direction, with a
// margin. A stereo source's channels go to their own output channels at full gain.
float PanBound(float side)
{
    // Straight at the channel, 0.65 + 0.65 is cut to 1; ahead or behind gives 0.65; the opposite
    // side gives 0, raised to 0.08.
    return std::min(1.0f, std::max(0.08f, 0.65f + 0.65f * side));
}

// The inverse distance clamped model at rolloff 1, as the voices are set up.
float DistanceGain(const tAl3D& v, const float listener[3])
{
    // Mode 2 has no distance loss. In mode 1 the position is already relative to the listener, so
    // the listener's own position is not taken off.
    if (v.m_mode == 2)
        return 1.0f;
    float d[3];
    for (int i = 0; i < 3; ++i)
        d[i] = v.m_mode == 1 ? v.m_position[i] : v.m_position[i] - listener[i];
    const float reference = Clamp(v.m_minDistance, 0.0f, 1e30f, 1.0f);
    const float maximum = Clamp(v.m_maxDistance, 0.0f, 1e30f, 1e9f);
    float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(reference > 0.0f) || !std::isfinite(distance))
        return 1.0f;
    // The reference is applied last, so it wins when the maximum is smaller, and the gain never
    // exceeds 1. With a minimum of 2, a source at distance 10 gets 2 / 10 = 0.2 and one at
    // distance 1 gets 2 / 2 = 1.
    distance = std::max(std::min(distance, maximum), reference);
    return reference / distance;
}

// Zero stands for a format the voices cannot play: the voice constructor then creates no source,
// and the voice stays silent.
ALenum FormatOf(const WAVEFORMATEX& format)
{
    if (format.wFormatTag != WAVE_FORMAT_PCM)
        return 0;
    if (format.nChannels == 1 && format.wBitsPerSample == 8)
        return AL_FORMAT_MONO8;
    if (format.nChannels == 1 && format.wBitsPerSample == 16)
        return AL_FORMAT_MONO16;
    if (format.nChannels == 2 && format.wBitsPerSample == 8)
        return AL_FORMAT_STEREO8;
    if (format.nChannels == 2 && format.wBitsPerSample == 16)
        return AL_FORMAT_STEREO16;
    return 0;
}
}

// ---------------------------------------------------------------------------------------------
// Devices

std::vector<std::string> AlListDevices()
{
    std::vector<std::string> names;
    if (AlLoopbackRate() > 0)
    {
        names.push_back("Loopback");
        return names;
    }
    // OpenAL returns the names as one block of strings, each ended by a zero byte and the list by
    // an empty string. The loop steps past each terminator until it meets that empty string; a
    // null list gives no names.
    const ALCchar* list = nullptr;
    if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT"))
        list = alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER);
    else
        list = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    while (list && *list)
    {
        names.emplace_back(list);
        list += strlen(list) + 1;
    }
    return names;
}

// Affects devices opened afterwards: Open reads the rate once, and an open device keeps its own.
// Zero or a negative rate goes back to real devices.
void AlSetLoopback(int rate)
{
    std::lock_guard<std::mutex> lock(g_devicesMutex);
    g_loopbackRate = rate > 0 ? rate : 0;
}

int AlLoopbackRate()
{
    std::lock_guard<std::mutex> lock(g_devicesMutex);
    return g_loopbackRate;
}

void AlSetForceOpenFailure(int on)
{
    g_forceOpenFailure = on;
}

void AlSetForceNoEfx(int on)
{
    g_forceNoEfx = on;
}

// Renders the most recently opened loopback device that still exists. Without one, or with no
// frames to render, it returns false and leaves the output untouched.
bool AlRenderLoopback(float* output, int frames)
{
    cAlDevice* device = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_devicesMutex);
        if (!g_loopbacks.empty())
            device = g_loopbacks.back();
    }
    if (!device || frames <= 0)
        return false;
    device->Render(output, frames);
    return true;
}

// A null or empty name means the default device. In loopback mode just that or "Loopback" is
// accepted. On failure the result is null and nothing stays open; otherwise the caller owns the
// device.
cAlDevice* cAlDevice::Open(const char* name)
{
    const int rate = AlLoopbackRate();
    ALCdevice* device = nullptr;
    if (g_forceOpenFailure)
        return nullptr;
    if (rate > 0)
    {
        if (name && *name && strcmp(name, "Loopback") != 0)
            return nullptr;
        device = alcLoopbackOpenDeviceSOFT(nullptr);
    }
    else
        device = alcOpenDevice(name && *name ? name : nullptr);
    if (!device)
        return nullptr;

    // Pairs of attribute and value, ended by the zero pushed below. HRTF is turned off because
    // PanBound's figures describe plain stereo panning, which HRTF would replace. On a loopback
    // device the output limiter is off too, so that the rendered samples come out as mixed.
    std::vector<ALCint> attributes = {ALC_MONO_SOURCES, 240, ALC_STEREO_SOURCES, 16};
    if (alcIsExtensionPresent(device, "ALC_SOFT_HRTF"))
        attributes.insert(attributes.end(), {ALC_HRTF_SOFT, ALC_FALSE});
    if (rate > 0)
    {
        attributes.insert(attributes.end(),
                          {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                           ALC_FLOAT_SOFT, ALC_FREQUENCY, rate});
        if (alcIsExtensionPresent(device, "ALC_SOFT_output_limiter"))
            attributes.insert(attributes.end(), {ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE});
    }
    attributes.push_back(0);
    ALCcontext* context = alcCreateContext(device, attributes.data());
    if (!context)
    {
        alcCloseDevice(device);
        return nullptr;
    }

    cAlDevice* result = new cAlDevice;
    result->m_device = device;
    result->m_context = context;
    result->m_loopback = rate > 0;
    result->m_name = rate > 0 ? "Loopback" : (name && *name ? name : "");
    ALCint frequency = 0;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &frequency);
    // A loopback device uses the rate asked for. A real one reports its own, with 44100 when the
    // query gives nothing usable; Render divides by this rate, so it must not be zero.
    result->m_rate = rate > 0 ? rate : (frequency > 0 ? frequency : 44100);
    result->MakeCurrent();
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    result->m_disconnectExt = alcIsExtensionPresent(device, "ALC_EXT_disconnect") == ALC_TRUE;

    ALCint sends = 0;
    if (!g_forceNoEfx && alcIsExtensionPresent(device, "ALC_EXT_EFX"))
    {
        alcGetIntegerv(device, ALC_MAX_AUXILIARY_SENDS, 1, &sends);
        // Drops any earlier error, so that the check after the two Gen calls speaks for them
        // alone.
        alGetError();
        alGenAuxiliaryEffectSlots(1, &result->m_slot);
        alGenEffects(1, &result->m_effect);
        if (alGetError() == AL_NO_ERROR)
        {
            result->m_efx = true;
            alEffecti(result->m_effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
            // EAX reverb needs both an effect object that accepts the type and at least one
            // auxiliary send. Without it SetReverb treats a request for EAX as no reverb.
            result->m_eaxReverb = alGetError() == AL_NO_ERROR && sends >= 1;
        }
    }
    if (result->m_loopback)
    {
        std::lock_guard<std::mutex> lock(g_devicesMutex);
        g_loopbacks.push_back(result);
    }
    return result;
}

// Asks OpenAL at most once a frame while the device is connected; a lost device is asked again on
// every call. Without the extension a loss cannot be seen, so the device counts as connected.
bool cAlDevice::IsConnected()
{
    if (!m_disconnectExt)
        return true;
    const uint32_t frame = Frame();
    if (m_connected && m_connectedFrame == frame)
        return true;
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(m_device, ALC_CONNECTED, 1, &connected);
    m_connected = connected != ALC_FALSE;
    m_connectedFrame = frame;
    return m_connected;
}

// The device leaves the loopback list first, so that AlRenderLoopback no longer finds it. The slot
// lets go of the effect before either is deleted, and the context is taken off the thread before
// it is destroyed, since a current context may not be.
cAlDevice::~cAlDevice()
{
    {
        std::lock_guard<std::mutex> lock(g_devicesMutex);
        g_loopbacks.erase(std::remove(g_loopbacks.begin(), g_loopbacks.end(), this),
                          g_loopbacks.end());
    }
    MakeCurrent();
    if (m_efx)
    {
        alAuxiliaryEffectSloti(m_slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
        alDeleteAuxiliaryEffectSlots(1, &m_slot);
        alDeleteEffects(1, &m_effect);
    }
    alcMakeContextCurrent(nullptr);
    alcSetThreadContext(nullptr);
    alcDestroyContext(m_context);
    alcCloseDevice(m_device);
}

void cAlDevice::Render(float* output, int frames)
{
    // The bus gain recovers over the frames rendered, as the real output's does over time.
    if (m_busGain < 1.0f)
        UpdateBusGain(double(m_renderedFrames - m_releaseFrames) / double(m_rate));
    // The mark moves to the start of this block, so these frames are counted by the next step and
    // no frame is counted twice. At 48000 Hz, a block of 480 frames lets the next call release for
    // 0.01 s.
    m_releaseFrames = m_renderedFrames;
    m_renderedFrames += uint64_t(std::max(frames, 0));
    alcRenderSamplesSOFT(m_device, output, frames);
    // A rendered block is a new frame: answers cached by frame number, as in IsConnected, expire
    // here.
    m_frame.fetch_add(1, std::memory_order_relaxed);
    RunRenderHook();
}

// Sets the context for the calling thread alone, leaving the process-wide one as it is. Pair it
// with UnbindThread on the same thread.
void cAlDevice::BindThread()
{
    alcSetThreadContext(m_context);
}

void cAlDevice::UnbindThread()
{
    alcSetThreadContext(nullptr);
}

void cAlDevice::MakeCurrent()
{
    if (alcGetCurrentContext() != m_context)
        alcMakeContextCurrent(m_context);
}

// Loads the reverb into the one slot all voices share. A kind of none, null values or EAX on a
// device without it detach the effect.
void cAlDevice::SetReverb(eAlReverbKind kind, const tAlReverb* reverb)
{
    if (!m_efx)
        return;
    MakeCurrent();
    if (kind == AL_REVERB_NONE || !reverb || (kind == AL_REVERB_EAX && !m_eaxReverb))
    {
        alAuxiliaryEffectSloti(m_slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
        // The kind must change before the loop, because each voice's UpdateSend reads it to decide
        // whether to disconnect.
        m_reverbKind = AL_REVERB_NONE;
        for (cAlVoice* voice : m_voices)
            voice->UpdateSend();
        return;
    }
    const tAlReverb& r = *reverb;
    // The same kind with the same bytes is already loaded. After the reverb was off the kind
    // differs, so even equal values are loaded again.
    if (kind == m_reverbKind && memcmp(&r, &m_reverb, sizeof r) == 0)
        return;
    // The effect keeps its values between loads: only what changed is set again.
    const bool sameKind = kind == m_reverbKind;
    const tAlReverb& old = m_reverb;
    if (kind == AL_REVERB_EAX)
    {
        if (!sameKind)
            alEffecti(m_effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
// Compares raw bytes and not floats, so a NaN that stays the same counts as unchanged.
// Out-of-range values are clamped to the limits of the parameter, and non-finite ones become its
// default.
#define EAXF(param, value, NAME)                                                                   \
    if (!sameKind || memcmp(&r.value, &old.value, sizeof r.value) != 0)                              \
    alEffectf(m_effect, param,                                                                     \
              Clamp(r.value, AL_EAXREVERB_MIN_##NAME, AL_EAXREVERB_MAX_##NAME,                     \
                    AL_EAXREVERB_DEFAULT_##NAME))
        EAXF(AL_EAXREVERB_DENSITY, m_density, DENSITY);
        EAXF(AL_EAXREVERB_DIFFUSION, m_diffusion, DIFFUSION);
        EAXF(AL_EAXREVERB_GAIN, m_gain, GAIN);
        EAXF(AL_EAXREVERB_GAINHF, m_gainHF, GAINHF);
        EAXF(AL_EAXREVERB_GAINLF, m_gainLF, GAINLF);
        EAXF(AL_EAXREVERB_DECAY_TIME, m_decayTime, DECAY_TIME);
        EAXF(AL_EAXREVERB_DECAY_HFRATIO, m_decayHFRatio, DECAY_HFRATIO);
        EAXF(AL_EAXREVERB_DECAY_LFRATIO, m_decayLFRatio, DECAY_LFRATIO);
        EAXF(AL_EAXREVERB_REFLECTIONS_GAIN, m_reflectionsGain, REFLECTIONS_GAIN);
        EAXF(AL_EAXREVERB_REFLECTIONS_DELAY, m_reflectionsDelay, REFLECTIONS_DELAY);
        EAXF(AL_EAXREVERB_LATE_REVERB_GAIN, m_lateReverbGain, LATE_REVERB_GAIN);
        EAXF(AL_EAXREVERB_LATE_REVERB_DELAY, m_lateReverbDelay, LATE_REVERB_DELAY);
        EAXF(AL_EAXREVERB_ECHO_TIME, m_echoTime, ECHO_TIME);
        EAXF(AL_EAXREVERB_ECHO_DEPTH, m_echoDepth, ECHO_DEPTH);
        EAXF(AL_EAXREVERB_MODULATION_TIME, m_modulationTime, MODULATION_TIME);
        EAXF(AL_EAXREVERB_MODULATION_DEPTH, m_modulationDepth, MODULATION_DEPTH);
        EAXF(AL_EAXREVERB_AIR_ABSORPTION_GAINHF, m_airAbsorptionGainHF, AIR_ABSORPTION_GAINHF);
        EAXF(AL_EAXREVERB_HFREFERENCE, m_hfReference, HFREFERENCE);
        EAXF(AL_EAXREVERB_LFREFERENCE, m_lfReference, LFREFERENCE);
        EAXF(AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, m_roomRolloffFactor, ROOM_ROLLOFF_FACTOR);
#undef EAXF
        float pan[3], al[3];
        // The pan vectors are compared and set as a whole, after their z is turned to OpenAL's
        // axes.
        if (!sameKind || memcmp(r.m_reflectionsPan, old.m_reflectionsPan, sizeof pan) != 0)
        {
            for (int i = 0; i < 3; ++i)
                pan[i] = Finite(r.m_reflectionsPan[i], 0.0f);
            ToAl(pan, al);
            alEffectfv(m_effect, AL_EAXREVERB_REFLECTIONS_PAN, al);
        }
        if (!sameKind || memcmp(r.m_lateReverbPan, old.m_lateReverbPan, sizeof pan) != 0)
        {
            for (int i = 0; i < 3; ++i)
                pan[i] = Finite(r.m_lateReverbPan[i], 0.0f);
            ToAl(pan, al);
            alEffectfv(m_effect, AL_EAXREVERB_LATE_REVERB_PAN, al);
        }
        if (!sameKind || r.m_decayHFLimit != old.m_decayHFLimit)
            alEffecti(m_effect, AL_EAXREVERB_DECAY_HFLIMIT, r.m_decayHFLimit ? AL_TRUE : AL_FALSE);
    }
    else
    {
        if (!sameKind)
            alEffecti(m_effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
// The standard reverb takes fewer parameters, and they are all set on each load, changed or not.
#define STDF(param, value, NAME)                                                                   \
    alEffectf(m_effect, param,                                                                     \
              Clamp(value, AL_REVERB_MIN_##NAME, AL_REVERB_MAX_##NAME, AL_REVERB_DEFAULT_##NAME))
        STDF(AL_REVERB_DENSITY, r.m_density, DENSITY);
        STDF(AL_REVERB_DIFFUSION, r.m_diffusion, DIFFUSION);
        STDF(AL_REVERB_GAIN, r.m_gain, GAIN);
        STDF(AL_REVERB_GAINHF, r.m_gainHF, GAINHF);
        STDF(AL_REVERB_DECAY_TIME, r.m_decayTime, DECAY_TIME);
        STDF(AL_REVERB_DECAY_HFRATIO, r.m_decayHFRatio, DECAY_HFRATIO);
        STDF(AL_REVERB_REFLECTIONS_GAIN, r.m_reflectionsGain, REFLECTIONS_GAIN);
        STDF(AL_REVERB_REFLECTIONS_DELAY, r.m_reflectionsDelay, REFLECTIONS_DELAY);
        STDF(AL_REVERB_LATE_REVERB_GAIN, r.m_lateReverbGain, LATE_REVERB_GAIN);
        STDF(AL_REVERB_LATE_REVERB_DELAY, r.m_lateReverbDelay, LATE_REVERB_DELAY);
        STDF(AL_REVERB_AIR_ABSORPTION_GAINHF, r.m_airAbsorptionGainHF, AIR_ABSORPTION_GAINHF);
        STDF(AL_REVERB_ROOM_ROLLOFF_FACTOR, r.m_roomRolloffFactor, ROOM_ROLLOFF_FACTOR);
#undef STDF
        alEffecti(m_effect, AL_REVERB_DECAY_HFLIMIT, r.m_decayHFLimit ? AL_TRUE : AL_FALSE);
    }
    // The slot takes a copy of the effect as it stands now.
    alAuxiliaryEffectSloti(m_slot, AL_EFFECTSLOT_EFFECT, m_effect);
    m_reverb = r;
    // Voices only need connecting when the reverb comes on. While it is on they stay tied to the
    // same slot, whose contents have just been replaced.
    const bool wasOff = m_reverbKind == AL_REVERB_NONE;
    m_reverbKind = kind;
    if (!wasOff)
        return;
    for (cAlVoice* voice : m_voices)
        voice->UpdateSend();
}

// The user's volume and the bus gain are kept apart and multiplied in ApplyGain. Here the bus gain
// can only fall; a rise is left to UpdateBusGain.
void cAlDevice::SetListenerGain(float gain)
{
    MakeCurrent();
    m_listenerGain = Clamp(gain, 0.0f, 1.0f, 1.0f);
    m_busGain = std::min(m_busGain, TargetGain());
    ApplyGain();
}

void cAlDevice::ApplyGain()
{
    if (m_listenerGain == m_appliedListenerGain && m_busGain == m_appliedBusGain)
        return;
    MakeCurrent();
    m_appliedListenerGain = m_listenerGain;
    m_appliedBusGain = m_busGain;
    alListenerf(AL_GAIN, m_listenerGain * m_busGain);
}

// Counts every voice afresh and stores each share in the voice, so that Admit and RemoveVoice can
// later take exactly that share off again. Counting also lets PeakWeight notice voices that have
// ended.
tAlWeight cAlDevice::SumWeights()
{
    tAlWeight sum;
    for (cAlVoice* voice : m_voices)
    {
        voice->m_counted = voice->PeakWeight(false);
        sum.m_left += voice->m_counted.m_left;
        sum.m_right += voice->m_counted.m_right;
    }
    return sum;
}

// The gain that brings the bound down to the ceiling: a bound twice the ceiling gives 0.5, and a
// bound at or below it gives 1.
float cAlDevice::TargetGain() const
{
    const float mix = MixBound();
    return mix > kMixCeiling ? kMixCeiling / mix : 1.0f;
}

void cAlDevice::ListenerRight(float right[3]) const
{
    // Left-handed axes: right = up x front.
    const float* u = m_listenerTop;
    const float* f = m_listenerFront;
    // With up (0, 1, 0) and front (0, 0, 1) this gives (1, 0, 0). If the two are parallel, zero or
    // not finite the result is the zero vector, which PeakWeight takes as a source in the middle.
    right[0] = u[1] * f[2] - u[2] * f[1];
    right[1] = u[2] * f[0] - u[0] * f[2];
    right[2] = u[0] * f[1] - u[1] * f[0];
    const float length = std::sqrt(right[0] * right[0] + right[1] * right[1] + right[2] * right[2]);
    for (int i = 0; i < 3; ++i)
        right[i] = length > 0.0f && std::isfinite(length) ? right[i] / length : 0.0f;
}

// Makes room for a voice before it starts or gets louder: call it before the change reaches
// OpenAL. It swaps the voice's share without recounting the others and only ever lowers the bus
// gain. The floor at zero catches rounding below it.
void cAlDevice::Admit(cAlVoice* voice, const tAlWeight& weight)
{
    // The voice's share of the bound, as last counted, gives way to its new one.
    m_bound.m_left = std::max(0.0f, m_bound.m_left + weight.m_left - voice->m_counted.m_left);
    m_bound.m_right = std::max(0.0f, m_bound.m_right + weight.m_right - voice->m_counted.m_right);
    voice->m_counted = weight;
    const float target = TargetGain();
    if (target < m_busGain)
    {
        m_busGain = target;
        ApplyGain();
    }
}

// Recounts the mix, then drops to the target at once or climbs toward it at a limited speed. The
// instant drop keeps the sum under the ceiling, and the slow climb keeps the volume from pumping.
void cAlDevice::UpdateBusGain(double seconds)
{
    MakeCurrent();
    m_bound = SumWeights();
    const float target = TargetGain();
    float gain = m_busGain;
    if (target < gain)
        gain = target;
    else if (gain < target)
    {
        // Decibels to a factor: a release of 6 dB per second over half a second would give
        // 10^(3/20), about 1.41. The time is held to 0..1 s, so a long pause between frames
        // releases one second's worth at most.
        const double step = std::pow(10.0, double(kBusReleaseDbPerSecond) *
                                               std::min(std::max(seconds, 0.0), 1.0) / 20.0);
        gain = std::min(target, float(double(gain) * step));
    }
    // The exact gain is kept even when it is not sent, so small rises add up until they pass the
    // threshold below.
    m_busGain = gain;
    // Every drop reaches OpenAL at once; a rise waits until it is worth a call (0.1 dB) or
    // complete, the output meanwhile a little quieter than it may be.
    if (gain < m_appliedBusGain || gain >= 1.0f || gain > m_appliedBusGain * 1.0116f)
        ApplyGain();
}

// The value is stored at once even when deferred, and only the OpenAL call waits, so the mix's
// bound already works with the coming position. The pending bits are 1 for position, 2 for
// velocity and 4 for orientation.
void cAlDevice::SetListenerPosition(const float v[3], bool deferred)
{
    memcpy(m_listenerPosition, v, sizeof m_listenerPosition);
    if (deferred)
        m_listenerPending |= 1;
    else
        ApplyListener(1);
}

void cAlDevice::SetListenerVelocity(const float v[3], bool deferred)
{
    memcpy(m_listenerVelocity, v, sizeof m_listenerVelocity);
    if (deferred)
        m_listenerPending |= 2;
    else
        ApplyListener(2);
}

void cAlDevice::SetListenerOrientation(const float front[3], const float top[3], bool deferred)
{
    memcpy(m_listenerFront, front, sizeof m_listenerFront);
    memcpy(m_listenerTop, top, sizeof m_listenerTop);
    if (deferred)
        m_listenerPending |= 4;
    else
        ApplyListener(4);
}

// A vector with a NaN or an infinity is not sent, so OpenAL keeps its former value. Its pending
// bit is cleared all the same, and it is not tried again until it is set anew.
void cAlDevice::ApplyListener(int flags)
{
    if (!flags)
        return;
    MakeCurrent();
    float v[3];
    if (flags & 1)
    {
        ToAl(m_listenerPosition, v);
        if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]))
            alListenerfv(AL_POSITION, v);
    }
    if (flags & 2)
    {
        ToAl(m_listenerVelocity, v);
        if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]))
            alListenerfv(AL_VELOCITY, v);
    }
    if (flags & 4)
    {
        // OpenAL takes front and up as one array of six, front first, so a bad value in either
        // holds back both.
        float o[6];
        ToAl(m_listenerFront, o);
        ToAl(m_listenerTop, o + 3);
        bool finite = true;
        for (float f : o)
            finite = finite && std::isfinite(f);
        if (finite)
            alListenerfv(AL_ORIENTATION, o);
    }
    alGetError();
    m_listenerPending &= ~flags;
}

// Ends a frame. The bus gain goes first, so that a needed drop is in place before the listener and
// the voices move; rings are serviced last.
void cAlDevice::Commit()
{
    m_frame.fetch_add(1, std::memory_order_relaxed);
    ReleaseBusGain();
    ApplyListener(m_listenerPending);
    for (cAlVoice* voice : m_voices)
        voice->ApplyDeferred();
    ServiceVoices();
}

// A frame's bound, with the listener and the voices as they will be once committed: a drop
// reaches OpenAL before the values that need it.
void cAlDevice::ReleaseBusGain()
{
    double seconds = 0.0;
    // A loopback device measures time in rendered frames, so the release follows the sound
    // produced and not how fast it was rendered. A real one uses the clock, where a negative mark
    // means no earlier call and gives zero seconds.
    if (m_loopback)
    {
        seconds = double(m_renderedFrames - m_releaseFrames) / double(m_rate);
        m_releaseFrames = m_renderedFrames;
    }
    else
    {
        const double now = Now();
        seconds = m_releaseTime < 0.0 ? 0.0 : now - m_releaseTime;
        m_releaseTime = now;
    }
    UpdateBusGain(seconds);
}

void cAlDevice::ServiceVoices()
{
    for (cAlVoice* voice : m_voices)
        if (voice->IsRing())
            voice->Service();
}

// Holds back source and listener changes until EndBatch, so that they are heard together. Each
// BeginBatch needs its EndBatch, or the changes stay held.
void cAlDevice::BeginBatch()
{
    MakeCurrent();
    alDeferUpdatesSOFT();
}

void cAlDevice::EndBatch()
{
    // The bus gain is updated while changes are still held, so it takes effect together with the
    // batch it was computed for. Unlike Commit, this neither applies deferred values nor services
    // rings.
    m_frame.fetch_add(1, std::memory_order_relaxed);
    ReleaseBusGain();
    MakeCurrent();
    alProcessUpdatesSOFT();
}

void cAlDevice::AddVoice(cAlVoice* voice)
{
    m_voices.push_back(voice);
}

// Takes the voice's last counted share off the bound. The gain that this frees is released by the
// next UpdateBusGain.
void cAlDevice::RemoveVoice(cAlVoice* voice)
{
    m_bound.m_left = std::max(0.0f, m_bound.m_left - voice->m_counted.m_left);
    m_bound.m_right = std::max(0.0f, m_bound.m_right - voice->m_counted.m_right);
    voice->m_counted = tAlWeight();
    m_voices.erase(std::remove(m_voices.begin(), m_voices.end(), voice), m_voices.end());
}

// ---------------------------------------------------------------------------------------------
// Voices

namespace
{
std::atomic<int> g_buffersCreated{0};

// Returns 0, which is no buffer, on failure. The error is cleared first, so that the check is
// about this call alone.
uint32_t GenBuffer()
{
    ALuint buffer = 0;
    alGetError();
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR)
        return 0;
    ++g_buffersCreated;
    return buffer;
}
}

int AlBuffersCreated()
{
    return g_buffersCreated.load();
}

// Starts with an image of silence, which is 128 for unsigned 8-bit samples and 0 for 16-bit ones.
// Nothing is uploaded until the first Play or Unlock. If the format is not playable or no source
// is left, the voice exists without a source and its playing methods do nothing.
cAlVoice::cAlVoice(cAlDevice* device, const WAVEFORMATEX& format, uint32_t bytes, bool positional)
    : m_device(device), m_data(std::make_shared<tAlData>()), m_positional(positional)
{
    m_data->m_format = FormatOf(format);
    m_data->m_rate = int(format.nSamplesPerSec);
    // Bytes per frame: 2 channels of 16 bits give 4. At least 1, because positions and sizes are
    // divided by it.
    m_data->m_blockAlign = std::max(1, format.nChannels * format.wBitsPerSample / 8);
    m_data->m_bytes.assign(bytes, format.wBitsPerSample == 8 ? 0x80 : 0x00);
    // Registered before any early return, so the destructor's RemoveVoice always has its match.
    m_device->AddVoice(this);
    if (!m_data->m_format || m_data->m_rate <= 0)
        return;
    m_device->MakeCurrent();
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        return;
    m_source = source;
    m_data->m_buffer = GenBuffer();
    ApplyMode();
    // A voice without a position must not fade with distance, so its rolloff is zero.
    if (!m_positional)
        alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.0f);
}

// A duplicate shares the bytes and the whole-image buffer, and has its own source, position and
// gain. Writing through either voice therefore changes the bytes of both. While the data is
// shared, Unlock does not turn a voice into a ring.
cAlVoice::cAlVoice(const cAlVoice& other)
    : m_device(other.m_device), m_data(other.m_data), m_positional(other.m_positional)
{
    m_device->AddVoice(this);
    if (!other.m_source)
        return;
    m_device->MakeCurrent();
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        return;
    m_source = source;
    ApplyMode();
    if (!m_positional)
        alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.0f);
    if (m_data->m_uploaded)
        QueueWhole();
}

cAlVoice::~cAlVoice()
{
    m_loopPlaying = false;
    m_sounding.store(false, std::memory_order_relaxed);
    m_device->RemoveVoice(this);
    m_device->MakeCurrent();
    if (m_source)
    {
        // OpenAL refuses to delete a buffer that a source still holds, so the source is stopped,
        // emptied and deleted before any buffer goes.
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        ALuint source = m_source;
        alDeleteSources(1, &source);
    }
    if (m_ring)
        alDeleteBuffers(2, m_ringBuffers);
    if (m_directFilter)
        alDeleteFilters(1, &m_directFilter);
    if (m_sendFilter)
        alDeleteFilters(1, &m_sendFilter);
    // A count of 1 means this voice is the last to hold the data, which is still alive here
    // because members are destroyed after this body. Earlier duplicates leave the buffer to the
    // others.
    if (m_data.use_count() == 1 && m_data->m_buffer)
        alDeleteBuffers(1, &m_data->m_buffer);
    alGetError();
}

int cAlVoice::SourceState()
{
    if (!m_source)
        return AL_INITIAL;
    // A looping whole image that we started and have not touched since cannot stop by itself:
    // the per-frame state questions of the drivers need no query (each one takes AL's locks).
    if (m_loopPlaying)
        return AL_PLAYING;
    ALint state = AL_INITIAL;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    return state;
}

// Hands out the region as up to two pieces, the second wrapping to the start. In an image of 1000
// bytes, 400 bytes at 800 become 200 at 800 and 200 at 0. It fails while another lock is open, for
// an empty region, and for an offset or length beyond the image. The pointers lead into the
// voice's own bytes.
bool cAlVoice::Lock(uint32_t offset, uint32_t bytes, bool whole, void** first,
                    uint32_t* firstBytes, void** second, uint32_t* secondBytes)
{
    const uint32_t size = Size();
    if (whole)
    {
        offset = 0;
        bytes = size;
    }
    if (m_locked || !first || !firstBytes || size == 0 || offset >= size || bytes == 0 ||
        bytes > size)
        return false;
    uint8_t* base = m_data->m_bytes.data();
    const uint32_t n1 = std::min(bytes, size - offset);
    *first = base + offset;
    *firstBytes = n1;
    if (second)
        *second = n1 < bytes ? base : nullptr;
    if (secondBytes)
        *secondBytes = bytes - n1;
    m_locked = true;
    m_lockOffset = offset;
    m_lockBytes = bytes;
    return true;
}

// Brings the written bytes to OpenAL in one of three ways: a ring marks the halves touched, a
// playing voice with a partial write becomes a ring, and everything else is reloaded whole.
bool cAlVoice::Unlock()
{
    if (!m_locked)
        return false;
    m_locked = false;
    if (!m_source)
        return true;
    m_device->MakeCurrent();
    const uint32_t size = Size();
    const uint32_t align = uint32_t(BlockAlign());
    // Both halves must hold whole blocks. With 4 bytes per block the size must be a multiple of 8.
    const bool ringable = size >= 2 * align && size % (2 * align) == 0;
    const uint32_t piece = size / 2;
    bool touched[2] = {false, false};
    if (ringable)
    {
        // The region, wrapped, against each half.
        const uint64_t start = m_lockOffset, end = uint64_t(m_lockOffset) + m_lockBytes;
        // A wrapped region runs past the end, so each half is also tested one image further on.
        // With 1000 bytes and a region of 800..1200, the second half matches at 500..1000 and the
        // first at 1000..1500.
        for (int h = 0; h < 2; ++h)
            for (uint64_t shift : {uint64_t(0), uint64_t(size)})
            {
                const uint64_t lo = uint64_t(h) * piece + shift, hi = lo + piece;
                if (start < hi && end > lo)
                    touched[h] = true;
            }
    }
    if (m_ring)
    {
        for (int h = 0; h < 2; ++h)
            m_dirty[h] = m_dirty[h] || touched[h];
        Service();
        return true;
    }
    const bool partial = m_lockBytes < size;
    if (SourceState() == AL_PLAYING && partial && ringable && m_data.use_count() == 1)
    {
        m_dirty[0] = touched[0];
        m_dirty[1] = touched[1];
        ConvertToRing();
        return true;
    }
    ReloadWhole();
    return true;
}

// Fills the shared buffer, leaving out an incomplete last block, which OpenAL would refuse. The
// source must not hold the buffer at this point, which is why ReloadWhole detaches it first.
void cAlVoice::UploadWhole()
{
    const uint32_t align = uint32_t(BlockAlign());
    const uint32_t usable = Size() - Size() % align;
    alGetError();
    alBufferData(m_data->m_buffer, m_data->m_format, m_data->m_bytes.data(), ALsizei(usable),
                 m_data->m_rate);
    m_data->m_uploaded = alGetError() == AL_NO_ERROR;
    // Each block's largest sample to the end, for the mix's bound.
    const uint32_t blockBytes = tAlData::kPeakFrames * align;
    const uint32_t blocks = (usable + blockBytes - 1) / blockBytes;
    m_data->m_tailPeak.assign(blocks, 0.0f);
    const bool eightBit = EightBit(m_data->m_format);
    for (uint32_t b = 0; b < blocks; ++b)
        m_data->m_tailPeak[b] = PeakOf(m_data->m_bytes.data() + size_t(b) * blockBytes,
                                       std::min(blockBytes, usable - b * blockBytes), eightBit);
    // From the back, each entry takes the maximum of itself and the next, so it tells the loudest
    // sample still to come: 0.2, 0.9, 0.4 becomes 0.9, 0.9, 0.4.
    for (uint32_t b = blocks; b-- > 1;)
        m_data->m_tailPeak[b - 1] = std::max(m_data->m_tailPeak[b - 1], m_data->m_tailPeak[b]);
}

// The source plays a queue (never a static buffer), so that a ring can follow the whole image
// without stopping it.
void cAlVoice::QueueWhole()
{
    // Setting no buffer empties the source's queue, and m_queue must mirror it. The -1 marks the
    // whole image, where QueueHalf puts the index of the half.
    alSourcei(m_source, AL_BUFFER, 0);
    m_queue.clear();
    if (!m_data->m_uploaded)
        return;
    ALuint buffer = m_data->m_buffer;
    alSourceQueueBuffers(m_source, 1, &buffer);
    m_queue.push_back({buffer, 0, Size() - Size() % uint32_t(BlockAlign()), -1});
    alGetError();
}

// Replaces the sound without losing the place: the offset is read, the source emptied and
// refilled, and playback resumed if it was running. A paused voice ends up rewound with its offset
// in m_position, from where Play goes on. One that had ended starts again at 0.
void cAlVoice::ReloadWhole()
{
    m_loopPlaying = false;
    const int state = SourceState();
    uint32_t position = 0;
    const bool resume = state == AL_PLAYING;
    if (state == AL_PLAYING || state == AL_PAUSED)
    {
        ALint offset = 0;
        alGetSourcei(m_source, AL_BYTE_OFFSET, &offset);
        position = uint32_t(std::max(0, offset));
    }
    else if (state == AL_INITIAL)
        position = m_position;
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, 0);
    m_queue.clear();
    UploadWhole();
    QueueWhole();
    alSourceRewind(m_source);
    alGetError();
    m_position = position;
    if (resume)
    {
        alSourcei(m_source, AL_LOOPING, m_looping ? AL_TRUE : AL_FALSE);
        if (position)
            alSourcei(m_source, AL_BYTE_OFFSET, ALint(position));
        alSourcePlay(m_source);
        alGetError();
    }
}

// The half that follows the end of the queue. With halves of 4000 bytes, a tail ending at 4000
// gives half 1. One ending at 8000, be it the second half or the whole image, gives half 0.
int cAlVoice::NextHalf() const
{
    if (m_queue.empty())
        return 0;
    const tSegment& tail = m_queue.back();
    const uint32_t piece = Size() / 2;
    return int(((tail.m_start + tail.m_length) / piece) % 2);
}

// Uploads the half as its bytes stand now, so later writes need it queued again. Its buffer must
// have left the queue, as OpenAL does not refill a buffer in use; halves alternating in a queue of
// at most two entries see to that.
void cAlVoice::QueueHalf(int half)
{
    const uint32_t piece = Size() / 2;
    alBufferData(m_ringBuffers[half], m_data->m_format, m_data->m_bytes.data() + half * piece,
                 ALsizei(piece), m_data->m_rate);
    alSourceQueueBuffers(m_source, 1, &m_ringBuffers[half]);
    m_queue.push_back({m_ringBuffers[half], uint32_t(half) * piece, piece, half});
    m_dirty[half] = false;
    // Counted in the mix's bound from the next frame on, long before this half is heard (a
    // service may run on a watching thread, which leaves the device's bound alone).
    m_halfPeak[half].store(
        PeakOf(m_data->m_bytes.data() + half * piece, piece, EightBit(m_data->m_format)),
        std::memory_order_relaxed);
}

// Moves a playing voice from the whole image to two halves that can be refilled separately. There
// is no way back: the voice stays a ring until it is destroyed.
void cAlVoice::ConvertToRing()
{
    m_loopPlaying = false;
    ALint offset = 0;
    alGetSourcei(m_source, AL_BYTE_OFFSET, &offset);
    m_ringBuffers[0] = GenBuffer();
    m_ringBuffers[1] = GenBuffer();
    for (int h = 0; h < 2; ++h)
        m_halfPeak[h].store(PeakOf(m_data->m_bytes.data() + size_t(h) * (Size() / 2),
                                   Size() / 2, EightBit(m_data->m_format)),
                            std::memory_order_relaxed);
    // Both flags have to be set before Service, which returns at once without them.
    m_ring = true;
    m_ringPlaying = true;
    const uint32_t piece = Size() / 2;
    const uint32_t position = uint32_t(std::max(0, offset));
    if (position >= piece && !m_dirty[1])
    {
        // The whole image plays the rest of the second half, then the queue goes on with the
        // first half: no stop, no seam.
        alSourcei(m_source, AL_LOOPING, AL_FALSE);
        Service();
        return;
    }
    // Either the first half is playing or the second was rewritten, so the old image may not play
    // on to its end. The source restarts as a ring at the same offset.
    StartRing(position, true);
}

void cAlVoice::StartRing(uint32_t position, bool play)
{
    m_loopPlaying = false;
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, 0);
    // Looping would repeat the queue and report no buffer as processed, so Service could never
    // take one out. The ring loops by queueing the halves in turn.
    alSourcei(m_source, AL_LOOPING, AL_FALSE);
    m_queue.clear();
    const uint32_t piece = Size() / 2;
    if (position >= Size())
        position = 0;
    // In an image of 8000 bytes, position 5000 is half 1 and 1000 bytes into it.
    const int h = int(position / piece);
    const uint32_t within = position - uint32_t(h) * piece;
    QueueHalf(h);
    if (within)
        alSourcei(m_source, AL_BYTE_OFFSET, ALint(within));
    m_position = position;
    m_ringPlaying = play;
    if (play)
    {
        alSourcePlay(m_source);
        Service();
    }
    alGetError();
}

// The cursor in the image at a byte offset from the head of the queue.
uint32_t cAlVoice::QueueCursor(int64_t offset) const
{
    // OpenAL counts the offset from the first queued buffer. With half 1 and then half 0 queued,
    // 4000 bytes each, offset 4500 passes the first segment and is 500 into half 0. An offset
    // beyond the queue gives the end of its tail, wrapped to the start.
    for (const tSegment& segment : m_queue)
    {
        if (offset < int64_t(segment.m_length))
            return uint32_t(segment.m_start + uint32_t(offset));
        offset -= segment.m_length;
    }
    if (m_queue.empty())
        return m_position;
    const tSegment& tail = m_queue.back();
    return (tail.m_start + tail.m_length) % Size();
}

// Keeps a playing ring supplied and must be called often enough that the queue does not run dry.
// Anything but a started ring returns at once.
void cAlVoice::Service()
{
    if (!m_ring || !m_source || !m_ringPlaying)
        return;
    m_device->MakeCurrent();
    const uint32_t piece = Size() / 2;
    // What has played leaves the queue.
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    // Buffers leave in the order they were queued, so removing the front of m_queue each time
    // keeps it in step with OpenAL.
    for (; processed > 0 && !m_queue.empty(); --processed)
    {
        ALuint done = 0;
        alSourceUnqueueBuffers(m_source, 1, &done);
        m_queue.erase(m_queue.begin());
    }
    // The next half joins when the game rewrote it, when the half playing nears its end
    // (stale audio, as a ring the game forgot), or when the queue ran dry.
    while (m_queue.size() < 2)
    {
        const int next = NextHalf();
        const bool dry = m_queue.empty() || SourceState() == AL_STOPPED;
        bool due = dry || m_dirty[next];
        if (!due)
        {
            ALint offset = 0;
            alGetSourcei(m_source, AL_BYTE_OFFSET, &offset);
            // One segment is queued here, so its length less the offset is all that is left. With
            // halves of 4000 bytes the next one joins when 1000 or fewer remain, which leaves the
            // game the longest time to rewrite it.
            const int64_t left = int64_t(m_queue.front().m_length) - offset;
            due = left <= int64_t(piece / 4);
        }
        if (!due)
            break;
        QueueHalf(next);
    }
    // The queue ran dry before it was refilled. OpenAL does not resume by itself when buffers are
    // added, so the source is started again and the gap counted.
    if (SourceState() == AL_STOPPED)
    {
        ++m_underruns;
        alSourcePlay(m_source);
    }
    alGetError();
}

// Reads the source without changing the voice. It does not make the context current, so the
// calling thread must already have it, for example through BindThread.
bool cAlVoice::Poll(uint32_t* position) const
{
    if (!m_source)
        return false;
    ALint state = AL_INITIAL, offset = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    alGetSourcei(m_source, AL_BYTE_OFFSET, &offset);
    if (position)
        *position = Size() ? uint32_t(std::max(0, offset)) % Size() : 0;
    return state == AL_PLAYING;
}

// Starts or resumes the voice from where it stands; on one that is already playing it only updates
// the looping. The image is uploaded first, because that also computes the peaks that Admit needs.
void cAlVoice::Play(bool looping)
{
    m_loopPlaying = false;
    if (!m_source)
        return;
    m_device->MakeCurrent();
    m_looping = looping;
    if (!m_ring && !m_data->m_uploaded)
    {
        UploadWhole();
        QueueWhole();
    }
    // The mix makes room before the voice is heard.
    m_device->Admit(this, PeakWeight(true));
    m_sounding.store(true, std::memory_order_relaxed);
    // A ring ignores the looping argument here, as its service repeats it anyway. Paused, it goes
    // on with the buffers still queued; otherwise it is rebuilt from m_position.
    if (m_ring)
    {
        const int state = SourceState();
        if (m_ringPlaying && state == AL_PLAYING)
            return;
        if (state == AL_PAUSED)
        {
            m_ringPlaying = true;
            alSourcePlay(m_source);
        }
        else
            StartRing(m_position, true);
        return;
    }
    if (!m_data->m_uploaded)
    {
        UploadWhole();
        QueueWhole();
    }
    alSourcei(m_source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    const int state = SourceState();
    switch (state)
    {
    case AL_PLAYING:
        break;
    case AL_PAUSED:
        alSourcePlay(m_source);
        break;
    case AL_INITIAL:
        // A rewound source has no offset of its own, so the stored one is set before the start. A
        // source that ended by itself skips this and plays from the beginning.
        if (m_position)
            alSourcei(m_source, AL_BYTE_OFFSET, ALint(m_position));
        alSourcePlay(m_source);
        break;
    default:
        alSourcePlay(m_source);
        break;
    }
    alGetError();
    // A source without data goes straight to stopped: ask once after the start.
    m_loopPlaying = looping && (state == AL_PLAYING || SourceState() == AL_PLAYING);
    // Loops started together are asked on different frames.
    m_stateFrame = m_device->Frame() - m_source % kLoopCheckFrames;
}

void cAlVoice::Pause()
{
    m_loopPlaying = false;
    m_sounding.store(false, std::memory_order_relaxed);
    if (!m_source)
        return;
    m_device->MakeCurrent();
    if (m_ring)
    {
        // The cursor is read while the ring still counts as playing. Clearing the flag then stops
        // Service from feeding or restarting it.
        m_position = GetPosition();
        m_ringPlaying = false;
    }
    if (SourceState() == AL_PLAYING)
        alSourcePause(m_source);
}

bool cAlVoice::IsPlaying()
{
    if (!m_source)
        return false;
    m_device->MakeCurrent();
    if (m_ring)
    {
        // A ring is restarted by its service when it runs dry, so only the device can say it
        // will not play again.
        Service();
        return m_ringPlaying && m_device->IsConnected();
    }
    // Asked of OpenAL, not taken from the voice's own flags alone: a loop left alone stops
    // without us when the device is lost, and the drivers must see that. They ask several
    // times a frame for every voice, so a loop asks the device once a frame and its source
    // only every few frames.
    const uint32_t frame = m_device->Frame();
    if (m_loopPlaying && frame - m_stateFrame < kLoopCheckFrames && m_device->IsConnected())
        return true;
    ALint state = AL_INITIAL;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    // A loop found stopped loses its flag, so later questions go to OpenAL each time.
    m_loopPlaying = m_loopPlaying && state == AL_PLAYING;
    m_stateFrame = frame;
    return state == AL_PLAYING;
}

// The byte offset in the image, rounded down to a whole block: 1003 with 4-byte blocks gives 1000.
// A source that has ended reports 0, and one not started yet its stored position.
uint32_t cAlVoice::GetPosition()
{
    if (!m_source)
        return 0;
    m_device->MakeCurrent();
    const uint32_t align = uint32_t(BlockAlign());
    const int state = SourceState();
    uint32_t position = 0;
    if (m_ring)
    {
        Service();
        if (m_ringPlaying || state == AL_PAUSED)
        {
            ALint offset = 0;
            alGetSourcei(m_source, AL_BYTE_OFFSET, &offset);
            position = QueueCursor(std::max(0, offset));
        }
        else
            position = m_position;
    }
    else if (state == AL_PLAYING || state == AL_PAUSED)
    {
        ALint offset = 0;
        alGetSourcei(m_source, AL_BYTE_OFFSET, &offset);
        position = uint32_t(std::max(0, offset));
    }
    else if (state == AL_INITIAL)
        position = m_position;
    return position - position % align;
}

// A position beyond the image becomes 0, and others are rounded down to a whole block.
void cAlVoice::SetPosition(uint32_t position)
{
    m_loopPlaying = false;
    if (!m_source)
        return;
    m_device->MakeCurrent();
    const uint32_t align = uint32_t(BlockAlign());
    if (position >= Size())
        position = 0;
    position -= position % align;
    const int state = SourceState();
    if (m_ring)
    {
        if (m_ringPlaying && state == AL_PLAYING)
            StartRing(position, true);
        else
        {
            // Stopping matters for a paused ring: Play would otherwise resume the buffers queued
            // at the old position and not rebuild the ring from the new one.
            alSourceStop(m_source);
            m_position = position;
        }
        return;
    }
    if (state == AL_PLAYING || state == AL_PAUSED)
        alSourcei(m_source, AL_BYTE_OFFSET, ALint(position));
    else
    {
        // Rewinding brings an ended source back to its initial state, the one in which Play uses
        // m_position.
        alSourceRewind(m_source);
        m_position = position;
    }
    alGetError();
}

void cAlVoice::SetGain(float gain)
{
    if (!m_source)
        return;
    m_device->MakeCurrent();
    const float old = m_gain;
    m_gain = Clamp(gain, 0.0f, 1.0f, 1.0f);
    // Only a louder voice needs room, and before its new gain is set. A quieter one is picked up
    // by the next recount.
    if (m_gain > old && IsSounding())
        m_device->Admit(this, PeakWeight(false));
    alSourcef(m_source, AL_GAIN, m_gain);
}

// The most this voice can add to the left and right outputs: peak x gain x filter x distance x
// pan. With peak 0.5, gain 0.8, distance gain 0.5 and the source straight to the right, that is
// 0.016 left and 0.2 right. A silent voice counts as zero unless it is about to start.
tAlWeight cAlVoice::PeakWeight(bool starting)
{
    if (!m_source || (!starting && !IsSounding()))
        return tAlWeight();
    float peak = 1.0f;
    if (m_ring)
        peak = std::max(m_halfPeak[0].load(std::memory_order_relaxed),
                        m_halfPeak[1].load(std::memory_order_relaxed));
    else if (!m_data->m_tailPeak.empty())
    {
        const std::vector<float>& tail = m_data->m_tailPeak;
        // A loop comes round to all of its samples, so the peak of the whole image holds wherever
        // it plays, and no query is needed.
        if (m_looping && !starting)
            peak = tail[0];
        else
        {
            uint32_t position = m_position;
            const int state = SourceState();
            if (state == AL_PLAYING || state == AL_PAUSED)
            {
                ALint offset = 0;
                alGetSourcei(m_source, AL_BYTE_OFFSET, &offset);
                position = uint32_t(std::max(0, offset));
            }
            else if (!starting)
            {
                // Ended by itself.
                m_sounding.store(false, std::memory_order_relaxed);
                return tAlWeight();
            }
            // A one-shot counts only what is still to come, so its share shrinks once the loud
            // part has passed; beyond the last block it is zero.
            const size_t block = position / (tAlData::kPeakFrames * uint32_t(BlockAlign()));
            peak = m_looping ? tail[0] : block < tail.size() ? tail[block] : 0.0f;
        }
    }
    // A negative gain means no direct filter has been set, since SetDirectFilter stores 0..1 only.
    const float filter = m_directGain >= 0.0f ? m_directGain : 1.0f;
    const float level = peak * m_gain * filter;
    const int format = m_data->m_format;
    if (format == AL_FORMAT_STEREO8 || format == AL_FORMAT_STEREO16)
        return tAlWeight{level, level};
    if (!m_positional || m_pending.m_mode == 2)
        return tAlWeight{level * PanBound(0.0f), level * PanBound(0.0f)};
    // The pending values are used, not the applied ones, so the bound already covers a move that
    // has yet to be committed. A source relative to the listener keeps the plain x axis as its
    // right side.
    const float* listener = m_device->ListenerPosition();
    float d[3], right[3] = {1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i)
        d[i] =
            m_pending.m_mode == 1 ? m_pending.m_position[i] : m_pending.m_position[i] - listener[i];
    if (m_pending.m_mode != 1)
        m_device->ListenerRight(right);
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    float side = 0.0f;
    if (length > 1e-6f && std::isfinite(length))
        side = std::min(
            1.0f, std::max(-1.0f, (d[0] * right[0] + d[1] * right[1] + d[2] * right[2]) / length));
    const float distance = DistanceGain(m_pending, listener);
    return tAlWeight{level * distance * PanBound(-side), level * distance * PanBound(side)};
}

void cAlVoice::SetPitch(float pitch)
{
    if (!m_source)
        return;
    m_device->MakeCurrent();
    alSourcef(m_source, AL_PITCH, Clamp(pitch, 0.001f, 255.0f, 1.0f));
    alGetError();
}

// Every AL call takes the context's locks: a flag that did not change is not set again.
void cAlVoice::SetRelative(int relative)
{
    if (relative == m_relative)
        return;
    m_relative = relative;
    alSourcei(m_source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
}

// A voice without a position, or in mode 2, is placed on the listener by a relative position of
// zero. A position that is not finite is not sent, and the former one stays.
void cAlVoice::ApplyMode()
{
    if (!m_source)
        return;
    if (!m_positional || m_current.m_mode == 2)
    {
        SetRelative(1);
        alSource3f(m_source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        return;
    }
    SetRelative(m_current.m_mode == 1 ? 1 : 0);
    float v[3];
    ToAl(m_current.m_position, v);
    if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]))
        alSourcefv(m_source, AL_POSITION, v);
}

// Copies only the chosen fields, so several deferred calls add up until Commit. A call that is not
// deferred also applies whatever was waiting.
void cAlVoice::Set3D(const tAl3D& values, int fields, bool deferred)
{
    if (!m_positional)
        return;
    if (fields & F_POSITION)
        memcpy(m_pending.m_position, values.m_position, sizeof m_pending.m_position);
    if (fields & F_VELOCITY)
        memcpy(m_pending.m_velocity, values.m_velocity, sizeof m_pending.m_velocity);
    if (fields & F_DISTANCES)
    {
        m_pending.m_minDistance = values.m_minDistance;
        m_pending.m_maxDistance = values.m_maxDistance;
    }
    if (fields & F_MODE)
        m_pending.m_mode = values.m_mode;
    if (fields & F_CONE)
    {
        memcpy(m_pending.m_coneDirection, values.m_coneDirection,
               sizeof m_pending.m_coneDirection);
        m_pending.m_coneInside = values.m_coneInside;
        m_pending.m_coneOutside = values.m_coneOutside;
        m_pending.m_coneOutsideGain = values.m_coneOutsideGain;
    }
    m_pendingFields |= fields;
    if (!deferred)
    {
        if ((fields & (F_POSITION | F_DISTANCES | F_MODE)) && IsSounding())
            m_device->Admit(this, PeakWeight(false));
        ApplyDeferred();
    }
}

void cAlVoice::ApplyDeferred()
{
    const int fields = m_pendingFields;
    m_pendingFields = 0;
    if (!fields || !m_source)
        return;
    m_device->MakeCurrent();
    // ApplyMode reads m_current, so the copy has to come before it.
    m_current = m_pending;
    if (fields & (F_POSITION | F_MODE))
        ApplyMode();
    float v[3];
    if (fields & F_VELOCITY)
    {
        ToAl(m_current.m_velocity, v);
        if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]))
            alSourcefv(m_source, AL_VELOCITY, v);
    }
    if (fields & F_DISTANCES)
    {
        // These limits and fallbacks match DistanceGain; if they differ, the bound no longer
        // describes what OpenAL plays.
        const float minimum = Clamp(m_current.m_minDistance, 0.0f, 1e30f, 1.0f);
        const float maximum = Clamp(m_current.m_maxDistance, 0.0f, 1e30f, 1e9f);
        alSourcef(m_source, AL_REFERENCE_DISTANCE, minimum);
        alSourcef(m_source, AL_MAX_DISTANCE, maximum);
    }
    if (fields & F_CONE)
    {
        alSourcef(m_source, AL_CONE_INNER_ANGLE, Clamp(m_current.m_coneInside, 0, 360, 360));
        alSourcef(m_source, AL_CONE_OUTER_ANGLE, Clamp(m_current.m_coneOutside, 0, 360, 360));
        alSourcef(m_source, AL_CONE_OUTER_GAIN, Clamp(m_current.m_coneOutsideGain, 0, 1, 1));
        ToAl(m_current.m_coneDirection, v);
        if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]))
            alSourcefv(m_source, AL_DIRECTION, v);
    }
}

// Filters the dry path. When the gain rises, the mix makes room before the filter changes.
void cAlVoice::SetDirectFilter(float gain, float gainHF)
{
    if (!m_source || !m_device->HasEfx())
        return;
    gain = Clamp(gain, 0.0f, 1.0f, 1.0f);
    gainHF = Clamp(gainHF, 0.0f, 1.0f, 1.0f);
    if (gain == m_directGain && gainHF == m_directGainHF)
        return;
    m_device->MakeCurrent();
    const float old = m_directGain >= 0.0f ? m_directGain : 1.0f;
    if (gain > old && IsSounding())
    {
        const float held = m_directGain;
        m_directGain = gain; // the weight with the new gain
        m_device->Admit(this, PeakWeight(false));
        // The old gain is put back because the checks below compare against what the filter object
        // holds.
        m_directGain = held;
    }
    if (!m_directFilter)
    {
        alGenFilters(1, &m_directFilter);
        alFilteri(m_directFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    }
    if (gain != m_directGain)
        alFilterf(m_directFilter, AL_LOWPASS_GAIN, gain);
    if (gainHF != m_directGainHF)
        alFilterf(m_directFilter, AL_LOWPASS_GAINHF, gainHF);
    m_directGain = gain;
    m_directGainHF = gainHF;
    // The source takes a copy of the filter's values.
    alSourcei(m_source, AL_DIRECT_FILTER, ALint(m_directFilter));
}

// Stores the values even while no send is connected; UpdateSend uses them when it connects.
void cAlVoice::SetSendFilter(float gain, float gainHF)
{
    gain = Clamp(gain, 0.0f, 1.0f, 1.0f);
    gainHF = Clamp(gainHF, 0.0f, 1.0f, 1.0f);
    if (gain == m_sendGain && gainHF == m_sendGainHF)
        return;
    m_sendGain = gain;
    m_sendGainHF = gainHF;
    if (m_sendConnected)
    {
        m_sendConnected = false; // reconnect with the new values
        UpdateSend();
    }
}

void cAlVoice::SetSendWanted(bool wanted)
{
    m_sendWanted = wanted;
    UpdateSend();
}

// Connects the voice to the reverb slot only when the voice wants it and a reverb is loaded.
// Calling it again without a change does nothing, so both the voice and SetReverb may call it
// freely.
void cAlVoice::UpdateSend()
{
    if (!m_source || !m_device->HasEfx())
        return;
    const bool want = m_sendWanted && m_device->ReverbKind() != AL_REVERB_NONE;
    if (want == m_sendConnected)
        return;
    m_device->MakeCurrent();
    if (want)
    {
        if (!m_sendFilter)
        {
            alGenFilters(1, &m_sendFilter);
            alFilteri(m_sendFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        }
        // The filter object keeps its values: only what changed is set again.
        if (m_sendGain != m_sendFilterGain)
            alFilterf(m_sendFilter, AL_LOWPASS_GAIN, m_sendGain);
        if (m_sendGainHF != m_sendFilterGainHF)
            alFilterf(m_sendFilter, AL_LOWPASS_GAINHF, m_sendGainHF);
        m_sendFilterGain = m_sendGain;
        m_sendFilterGainHF = m_sendGainHF;
        alSource3i(m_source, AL_AUXILIARY_SEND_FILTER, ALint(m_device->Slot()), 0,
                   ALint(m_sendFilter));
    }
    else
        alSource3i(m_source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
    // Set last, and compared above, so each change reaches OpenAL once.
    m_sendConnected = want;
}

void cAlVoice::SetRoomProperties(float roomRolloff, float airAbsorption, float coneOuterGainHF,
                                 bool directHFAuto, bool roomAuto, bool roomHFAuto)
{
    if (!m_source || !m_device->HasEfx())
        return;
    roomRolloff = Clamp(roomRolloff, 0.0f, 10.0f, 0.0f);
    airAbsorption = Clamp(airAbsorption, 0.0f, 10.0f, 0.0f);
    coneOuterGainHF = Clamp(coneOuterGainHF, 0.0f, 1.0f, 1.0f);
    // Packs the three switches into one number for a single comparison: direct and room HF on with
    // room off gives 1 + 4 = 5. If nothing differs from the last call, six OpenAL calls are saved.
    const int flags = (directHFAuto ? 1 : 0) | (roomAuto ? 2 : 0) | (roomHFAuto ? 4 : 0);
    if (roomRolloff == m_room[0] && airAbsorption == m_room[1] && coneOuterGainHF == m_room[2] &&
        flags == m_roomFlags)
        return;
    m_room[0] = roomRolloff;
    m_room[1] = airAbsorption;
    m_room[2] = coneOuterGainHF;
    m_roomFlags = flags;
    m_device->MakeCurrent();
    alSourcef(m_source, AL_ROOM_ROLLOFF_FACTOR, roomRolloff);
    alSourcef(m_source, AL_AIR_ABSORPTION_FACTOR, airAbsorption);
    alSourcef(m_source, AL_CONE_OUTER_GAINHF, coneOuterGainHF);
    alSourcei(m_source, AL_DIRECT_FILTER_GAINHF_AUTO, directHFAuto ? AL_TRUE : AL_FALSE);
    alSourcei(m_source, AL_AUXILIARY_SEND_FILTER_GAIN_AUTO, roomAuto ? AL_TRUE : AL_FALSE);
    alSourcei(m_source, AL_AUXILIARY_SEND_FILTER_GAINHF_AUTO, roomHFAuto ? AL_TRUE : AL_FALSE);
    alGetError();
}
